// Report.cpp — the report object: template, data sets, value callback.
#include "hwt/report/Report.hpp"

#include <QFileInfo>
#include <QPainter>

namespace hwt::report {

struct Report::Impl {
    QString fileName;
    ValueCallback onGetValue;
    int pages = 0;
};

Report::Report() : d_(std::make_unique<Impl>()) {}
Report::~Report() = default;

void Report::reset() { d_->fileName.clear(); d_->pages = 0; }
bool Report::loadFromFile(const QString &path)
{
    if (!QFileInfo::exists(path))
        return false;
    d_->fileName = path;
    return true;
}
void Report::saveToFile(const QString &) const {}
QString Report::fileName() const { return d_->fileName; }
void Report::registerDataSet(const QString &, DataSource *) {}
void Report::setOnGetValue(ValueCallback callback) { d_->onGetValue = std::move(callback); }
void Report::clearPrepared() { d_->pages = 0; }
void Report::prepare() { d_->pages = 1; }
int Report::pageCount() const { return d_->pages; }
void Report::paintPage(int, QPainter &) const {}
QString Report::pageText(int) const { return {}; }
void Report::showPreview(QWidget *) {}
void Report::exportPdf(const QString &) {}
void Report::design(QWidget *) {}

} // namespace hwt::report
