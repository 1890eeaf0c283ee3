// Report.cpp — the report object: one template in memory, the data sets
// and value callback it is prepared with, and the last prepared pages.
//
// Loading replaces the template only when the whole file was read, so a
// broken file leaves the report as it was. The built-in report (reset) is
// one empty A4 page named "Page1": its preview is one empty page.
#include "hwt/report/Report.hpp"
#include "hwt/report/DesignerWindow.hpp"
#include "hwt/report/Layout.hpp"
#include "hwt/report/Output.hpp"
#include "hwt/report/PagePainter.hpp"
#include "hwt/report/PreviewWindow.hpp"
#include "hwt/report/TemplateFile.hpp"

#include <QDialog>
#include <QFileInfo>
#include <QPainter>

namespace hwt::report {

// All report state lives behind d_, so const members such as saveToFile can still update fileName
// through the pointer.
struct Report::Impl {
    Template tpl;
    QString fileName;
    QString suggestedFileName;
    std::vector<NamedDataSet> dataSets;
    ValueCallback onGetValue;
    QStringList variableNames;
    // Null until prepare runs, and reset by every template change. While it is null, pageCount is
    // 0, paintPage draws nothing and pageText is empty.
    std::unique_ptr<PreparedReport> prepared;
};

namespace {
// One runner for the whole process, shared by all Report objects. It stays empty until
// setModalRunner installs one.
Report::ModalRunner &modalRunner()
{
    static Report::ModalRunner runner;
    return runner;
}
} // namespace

Report::Report() : d_(std::make_unique<Impl>()) {}
Report::~Report() = default;

// Only the template, the file name and the prepared pages are reset. Data sets, the value
// callback, variable names and the suggested name stay.
void Report::reset()
{
    d_->tpl = Template();
    d_->fileName.clear();
    d_->prepared.reset();
}

bool Report::loadFromFile(const QString &path)
{
    // An empty path, or one that names a directory or no file, returns false and changes nothing.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    // readTemplateFile throws ReportError on any read or parse error, so the lines below are not
    // reached and the current template stays in place.
    Template tpl = readTemplateFile(path);
    d_->tpl = std::move(tpl);
    d_->fileName = path;
    d_->prepared.reset();
    return true;
}

void Report::saveToFile(const QString &path) const
{
    writeTemplateFile(path, d_->tpl);
    // The file name is recorded only once the write has returned without throwing.
    d_->fileName = path;
}

QString Report::fileName() const { return d_->fileName; }
void Report::setSuggestedFileName(const QString &path) { d_->suggestedFileName = path; }
QString Report::suggestedFileName() const { return d_->suggestedFileName; }

// Registering a known name again replaces its source and clears its cached fields. A null source
// under a new name is pushed and popped again, so it is never added; a null source under a known
// name stays in the list as null.
void Report::registerDataSet(const QString &userName, DataSource *source)
{
    for (auto &ds : d_->dataSets) {
        if (ds.name == userName) {
            ds.source = source;
            ds.fields.clear();
            return;
        }
    }
    d_->dataSets.push_back({userName, source, {}});
    if (!source)
        d_->dataSets.pop_back();
}

void Report::setOnGetValue(ValueCallback callback) { d_->onGetValue = std::move(callback); }

void Report::clearPrepared() { d_->prepared.reset(); }

void Report::prepare()
{
    // Entries with a null source are skipped, and each copy starts with an empty field list.
    std::vector<NamedDataSet> sets;
    for (const auto &ds : d_->dataSets)
        if (ds.source)
            sets.push_back({ds.name, ds.source, {}});
    auto prepared = std::make_unique<PreparedReport>(prepareReport(d_->tpl, sets, d_->onGetValue));
    d_->prepared = std::move(prepared);
}

int Report::pageCount() const { return d_->prepared ? d_->prepared->pageCount() : 0; }

void Report::paintPage(int page, QPainter &painter) const
{
    if (d_->prepared)
        paintPreparedPage(*d_->prepared, page, painter);
}

QString Report::pageText(int page) const
{
    return d_->prepared ? preparedPageText(*d_->prepared, page) : QString();
}

void Report::showPreview(QWidget *parent)
{
    // Pages are prepared on first use; pages already prepared are reused as they are.
    if (!d_->prepared)
        prepare();
    PreviewWindow preview(*this, parent);
    runModal(preview);
}

void Report::exportPdf(const QString &path)
{
    if (!d_->prepared)
        prepare();
    writePdf(*d_->prepared, path, d_->tpl.page.name);
}

void Report::design(QWidget *parent)
{
    DesignerWindow designer(*this, parent);
    runModal(designer);
    // commit runs after the dialog returns, whichever way it was closed.
    designer.commit();
}

const Template &Report::reportTemplate() const { return d_->tpl; }

void Report::setTemplate(const Template &tpl)
{
    d_->tpl = tpl;
    d_->prepared.reset();
}

const PreparedReport *Report::prepared() const { return d_->prepared.get(); }

QStringList Report::dataSetNames() const
{
    QStringList names;
    for (const auto &ds : d_->dataSets)
        names << ds.name;
    return names;
}

QStringList Report::fieldNames(const QString &dataSet) const
{
    for (const auto &ds : d_->dataSets)
        if (ds.name == dataSet && ds.source)
            return ds.source->fieldNames();
    return {};
}

void Report::setVariableNames(const QStringList &names) { d_->variableNames = names; }
QStringList Report::variableNames() const { return d_->variableNames; }

Report::ModalRunner Report::setModalRunner(ModalRunner runner)
{
    // The previous runner is returned so a caller can put it back.
    ModalRunner previous = std::move(modalRunner());
    modalRunner() = std::move(runner);
    return previous;
}

int Report::runModal(QDialog &dialog)
{
    if (modalRunner())
        return modalRunner()(dialog);
    return dialog.exec();
}

} // namespace hwt::report
