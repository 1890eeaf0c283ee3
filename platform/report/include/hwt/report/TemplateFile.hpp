// TemplateFile.hpp — the template file format (.fr3): XML, written by
// QXmlStreamWriter in a fixed order of elements and attributes, so saving
// the same template twice gives the same bytes. docs/report-template.md
// describes the format.
#pragma once

#include "hwt/report/Report.hpp"
#include "hwt/report/Template.hpp"

#include <QByteArray>
#include <QString>

namespace hwt::report {

QByteArray writeTemplate(const Template &tpl);
// Throws ReportError naming the line and column of the first fault.
Template readTemplate(const QByteArray &bytes);

// Files: writing goes through a temporary file renamed over the target, so
// a failed save never leaves half a template behind.
Template readTemplateFile(const QString &path);
void writeTemplateFile(const QString &path, const Template &tpl);

} // namespace hwt::report
