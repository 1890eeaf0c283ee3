// Report.hpp — the report object as its users see it: load a template,
// give it data sets and a value callback, prepare, preview, print, export
// to PDF, design.
//
// (Contract between the engine and the module; the engine's own headers
// beside this one hold the template model, the layout and the painter.)
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <stdexcept>

class QDialog;
class QPainter;
class QWidget;

namespace hwt::report {

struct Template;
struct PreparedReport;

class ReportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Rows a master-data band walks, in the order it should print them.
class DataSource {
public:
    virtual ~DataSource() = default;
    virtual QStringList fieldNames() const = 0;
    virtual int rowCount() const = 0;
    virtual QString value(int row, int field) const = 0;
};

class Report {
public:
    Report();
    ~Report();
    Report(const Report &) = delete;
    Report &operator=(const Report &) = delete;

    // The built-in report: one empty A4 page "Page1", no bands.
    void reset();
    // Loads a template; a missing file leaves the report as it is and
    // returns false; an unreadable or malformed file throws ReportError.
    bool loadFromFile(const QString &path);
    void saveToFile(const QString &path) const; // throws ReportError
    QString fileName() const;
    // Where Save as proposes to put a template that came from no file.
    void setSuggestedFileName(const QString &path);
    QString suggestedFileName() const;

    // The data set a template names as `userName` (e.g. "frxDBDataset1").
    void registerDataSet(const QString &userName, DataSource *source);
    // Asked for every name the engine cannot resolve; `value` arrives
    // holding the name as passed and is left alone when nobody knows it.
    using ValueCallback = std::function<void(const QString &name, QVariant &value)>;
    void setOnGetValue(ValueCallback callback);

    void clearPrepared();
    void prepare();          // lays out pages; throws ReportError
    int pageCount() const;   // of the last prepare
    void paintPage(int page, QPainter &painter) const; // page is 0-based
    QString pageText(int page) const; // the texts of a prepared page, for find and tests

    void showPreview(QWidget *parent);  // modal preview window (prepares first)
    void exportPdf(const QString &path); // prepares when needed; throws ReportError
    void design(QWidget *parent);        // modal designer on this report

    // The template in memory (the designer edits it; the layout reads it).
    const Template &reportTemplate() const;
    void setTemplate(const Template &tpl); // clears the prepared pages
    // The last prepare, or nullptr.
    const PreparedReport *prepared() const;
    // The prepared report's page setup and the registered data sets' field
    // names, for the designer's field list.
    QStringList dataSetNames() const;
    QStringList fieldNames(const QString &dataSet) const;
    // Names the designer offers as variables to drop in.
    void setVariableNames(const QStringList &names);
    QStringList variableNames() const;

    // How the preview and the designer are shown: by default exec(); a test
    // or a headless run installs its own runner, which gets the dialog set
    // up and returns its result. Returns the previous runner.
    using ModalRunner = std::function<int(QDialog &dialog)>;
    static ModalRunner setModalRunner(ModalRunner runner);
    static int runModal(QDialog &dialog);

    struct Impl;
    Impl &impl() { return *d_; }

private:
    std::unique_ptr<Impl> d_;
};

} // namespace hwt::report
