// RosterJob.cpp — RunRosterJob, the headless roster job of REDO13.so.
//
// A job does what a user does in the window, in the same window object and
// through the same handlers, so a job's workbook and PDF hold exactly what
// the window would have written for the same criteria:
//
//   1. the window is built as CallProgram builds it (same start-up, server,
//      language files and template) but never shown;
//   2. the controls are set as a user sets them: cmbProper and its change
//      handler, the other lists, the text and date fields, then the three
//      range groups are left, so their range checks run;
//   3. the generate button, then the export button with the save dialog
//      answered by the job's path, then the report prepared as the preview
//      prepares it and exported to PDF.
//
// The desktop seams are answered by the job's own ui backend: every message
// box goes to the job's log (an error box is a failed step), the save dialog
// returns the job's path, nothing waits for a person. A step that fails ends
// the job; the result says which step, and the log holds the texts the
// window would have shown. Success means every requested file exists and is
// not empty after its step.
#include "CallProgram.h"
#include "MainFormUnit.hpp"
#include "RosterJobSpec.hpp"

#include "DMUnit.hpp"
#include "HostArray.hpp"
#include "PublicUnit.hpp"
#include "hwt/Ui.hpp"
#include "hwt/Variant.hpp"
#include "hwt/report/Report.hpp"
#include "hwt/winmsg.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <tuple>

namespace {

using namespace redo13;

std::string g_log;

class JobLog {
public:
    void add(const QString &line)
    {
        g_log += line.toStdString();
        g_log += '\n';
    }
};

const char *kindName(hwt::ui::MessageKind kind)
{
    switch (kind) {
    case hwt::ui::MessageKind::Information: return "information";
    case hwt::ui::MessageKind::Warning: return "warning";
    case hwt::ui::MessageKind::Error: return "error";
    case hwt::ui::MessageKind::Confirmation: return "confirmation";
    }
    return "message";
}

// The desktop as a job sees it: boxes are written down, not shown; the save
// dialog answers with the job's file.
class JobBackend : public hwt::ui::Backend {
public:
    explicit JobBackend(JobLog &log) : log_(log) {}

    QString saveAnswer; // empty: the dialog is cancelled
    int errorBoxes = 0;

    hwt::ui::Answer showMessage(QWidget *, hwt::ui::MessageKind kind, hwt::ui::Buttons buttons,
                                const QString &text) override
    {
        log_.add(QStringLiteral("%1 box: %2").arg(QLatin1String(kindName(kind)), text));
        if (kind == hwt::ui::MessageKind::Error) ++errorBoxes;
        // Nobody can answer a question: take the cautious choice, as closing
        // the box would.
        switch (buttons) {
        case hwt::ui::Buttons::Ok: return hwt::ui::Answer::Ok;
        case hwt::ui::Buttons::YesNo: return hwt::ui::Answer::No;
        default: return hwt::ui::Answer::Cancel;
        }
    }
    hwt::ui::SaveResult runSaveDialog(QWidget *, const hwt::ui::SaveRequest &) override
    {
        if (saveAnswer.isEmpty()) return {};
        return {true, saveAnswer};
    }
    // The window is never shown: there is nothing to repaint between rows.
    void processMessages() override {}

private:
    JobLog &log_;
};

JobPairs readJobPairs(const HwtVariant &raw)
{
    const hwt::Variant &array = hwt::Variant::view(&raw);
    if (!array.isArray()) throw hwt::VariantError(std::string("the job is not an array but ") + array.typeName());
    JobPairs pairs;
    for (int32_t i = array.lowBound(); i <= array.highBound(); ++i) {
        const hwt::Variant &pair = array.at(i);
        if (!pair.isArray() || pair.count() != 2)
            throw hwt::VariantError("job element " + std::to_string(i) + " is not a [name, value] pair");
        pairs.emplace_back(QString::fromStdString(pair.textAt(pair.lowBound())),
                           QString::fromStdString(pair.textAt(pair.lowBound() + 1)));
    }
    return pairs;
}

// The job's outputs as absolute paths: a relative one is relative to the
// folder the process runs in.
QString absolutePath(const QString &path)
{
    return path.isEmpty() ? path : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Chooses the item of `list` that the job names, as a user picks it.
QString chooseItem(QComboBox *list, const char *key, const std::optional<QString> &choice)
{
    if (!choice) return {};
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
    const auto resolved = resolveListChoice(QLatin1String(key), *choice, items);
    if (const QString *reason = std::get_if<QString>(&resolved)) return *reason;
    list->setCurrentIndex(std::get<int>(resolved));
    return {};
}

void setText(QLineEdit *field, const std::optional<QString> &value)
{
    if (value) field->setText(*value);
}

void setDate(TMaskEdit *field, const std::optional<QString> &value)
{
    if (value) field->SetText(*value);
}

// Sets the criteria page as the job says; returns the reason a list choice
// names no item, or empty.
QString applyCriteria(TfrmMain &form, const RosterJobSpec &job)
{
    // The attribute first and its change handler at once: it shows the date
    // group and enables or disables the status list as a user's pick does.
    if (QString reason = chooseItem(form.cmbProper, "Proper", job.proper); !reason.isEmpty()) return reason;
    if (job.proper) hwt::ui::guarded(&form, [&] { form.cmbProperChange(); });
    for (auto [list, key, choice] : {std::tuple{form.cmbOrderBy, "OrderBy", &job.orderBy},
                                     std::tuple{form.cmbOK, "Status", &job.status},
                                     std::tuple{form.wcbMH006, "NativePlace", &job.nativePlace}}) {
        if (QString reason = chooseItem(list, key, *choice); !reason.isEmpty()) return reason;
    }
    setText(form.ed1, job.unitFrom);
    setText(form.ed2, job.unitTo);
    setText(form.edtDeptb, job.deptFrom);
    setText(form.edtDepte, job.deptTo);
    setDate(form.meDate1, job.entryFrom);
    setDate(form.meDate2, job.entryTo);
    setText(form.edtUserNoB, job.employeeFrom);
    setText(form.edtUserNoE, job.employeeTo);
    setDate(form.meDate3, job.leaveFrom);
    setDate(form.meDate4, job.leaveTo);
    setText(form.Edit2, job.jobTitle);
    // The focus passes through every group once: each range check runs.
    hwt::ui::guarded(&form, [&] { form.GroupBox4Exit(); });
    hwt::ui::guarded(&form, [&] { form.GroupBox2Exit(); });
    hwt::ui::guarded(&form, [&] { form.GroupBox3Exit(); });
    return {};
}

// The criteria as the window holds them when the roster is generated.
QString describeCriteria(const TfrmMain &f)
{
    const bool leaving = !f.gpbdate2->isHidden();
    // Captions and items come from the language files: joined, never used
    // as a format, so a "%" in them stays as it is.
    auto list = [](const QLabel *label, const QComboBox *box) {
        return label->text() + QLatin1Char(' ') + box->currentText() + QStringLiteral(" [") +
               QString::number(box->currentIndex()) + QLatin1Char(']');
    };
    QString text = QStringLiteral("criteria: ") + list(f.Label1, f.cmbProper) + QStringLiteral("; ") +
                   list(f.Label2, f.cmbOrderBy) + QStringLiteral("; ") + list(f.Label5, f.cmbOK);
    if (!f.cmbOK->isEnabled()) text += QStringLiteral(" (not used for this attribute)");
    auto range = [](const QString &caption, const QString &from, const QString &to) {
        return QStringLiteral("; ") + caption + QLatin1Char(' ') + from + QLatin1Char('~') + to;
    };
    text += range(f.GroupBox4->title(), f.ed1->text(), f.ed2->text());
    text += range(f.GroupBox2->title(), f.edtDeptb->text(), f.edtDepte->text());
    text += leaving ? range(f.gpbdate2->title(), f.meDate3->Text(), f.meDate4->Text())
                    : range(f.gpbdate->title(), f.meDate1->Text(), f.meDate2->Text());
    text += range(f.GroupBox3->title(), f.edtUserNoB->text(), f.edtUserNoE->text());
    text += QStringLiteral("; ") + f.Label14->text() + QLatin1Char(' ') +
            (f.wcbMH006->currentIndex() < 0 ? QStringLiteral("-") : f.wcbMH006->currentText()) + QStringLiteral("; ") +
            f.Label15->text() + QLatin1Char(' ') +
            (f.Edit2->text().trimmed().isEmpty() ? QStringLiteral("-") : f.Edit2->text());
    return text;
}

// Rows and the schedule status (SI17) of each, counted per status text.
void logRoster(JobLog &log)
{
    const hwt::remote::ClientDataSet &roster = DM->cdsResu1;
    log.add(QStringLiteral("rows: %1").arg(roster.recordCount()));
    int statusColumn = -1;
    const auto &defs = roster.fieldDefs();
    for (size_t i = 0; i < defs.size(); ++i)
        if (defs[i].name == "SI17") statusColumn = int(i);
    if (statusColumn < 0) return;
    std::map<std::string, int> counts;
    for (int row = 0; row < roster.recordCount(); ++row) ++counts[std::string(roster.cellText(row, statusColumn))];
    for (const auto &[status, count] : counts)
        log.add(QStringLiteral("status %1: %2")
                    .arg(status.empty() ? QStringLiteral("(none)") : QString::fromStdString(status),
                         QString::number(count)));
}

// When a file was last written, if it exists: a file of an earlier run
// that a step left alone must not pass for this run's output.
std::optional<std::filesystem::file_time_type> lastWritten(const QString &path)
{
    std::error_code ec;
    const auto time = std::filesystem::last_write_time(path.toStdString(), ec);
    if (ec) return std::nullopt;
    return time;
}

// A requested file counts as written when it exists, holds something, and
// is not the file that stood there before the step.
bool fileWritten(const QString &path, const std::optional<std::filesystem::file_time_type> &before, JobLog &log,
                 const QString &detail = QString())
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() <= 0 || (before && lastWritten(path) == before)) {
        log.add(QStringLiteral("not written: %1").arg(path));
        return false;
    }
    log.add(QStringLiteral("written: %1 (%2 bytes%3)").arg(path, QString::number(info.size()), detail));
    return true;
}

int32_t fail(JobLog &log, int32_t code, const QString &reason)
{
    log.add(QStringLiteral("the roster job failed: %1").arg(reason));
    return code;
}

// The steps after the host context is set, with a Qt application running.
int32_t runJob(JobLog &log, const RosterJobSpec &job)
{
    JobBackend ui(log);
    hwt::ui::ScopedBackend scoped(ui);

    std::unique_ptr<TfrmMain> form;
    try {
        form = std::make_unique<TfrmMain>(nullptr);
    } catch (...) {
        return fail(log, ROSTER_JOB_STARTUP_FAILED,
                    QStringLiteral("the window could not be created: ") + hwt::ui::describe(std::current_exception()));
    }
    struct Release {
        std::unique_ptr<TfrmMain> &form;
        ~Release()
        {
            // As CallProgram: the data module first, the window last.
            delete DM;
            DM = nullptr;
            form.reset();
        }
    } release{form};

    if (!form->startupSucceeded())
        return fail(log, ROSTER_JOB_STARTUP_FAILED,
                    QStringLiteral("the window's start-up failed: ") + form->startupFailure());

    if (QString reason = applyCriteria(*form, job); !reason.isEmpty())
        return fail(log, ROSTER_JOB_BAD_REQUEST, reason);
    log.add(describeCriteria(*form));
    if (ui.errorBoxes) return fail(log, ROSTER_JOB_BAD_REQUEST, QStringLiteral("the criteria could not be set"));

    hwt::ui::guarded(form.get(), [&] { form->btDataBringClick(); });
    if (ui.errorBoxes || !DM || !DM->cdsResu1.active())
        return fail(log, ROSTER_JOB_GENERATION_FAILED, QStringLiteral("the roster was not generated"));
    logRoster(log);

    QStringList missing;
    if (!job.xlsx.isEmpty()) {
        const auto before = lastWritten(job.xlsx);
        ui.saveAnswer = job.xlsx;
        hwt::ui::guarded(form.get(), [&] { form->btExportExcelClick(); });
        ui.saveAnswer.clear();
        if (ui.errorBoxes || !fileWritten(job.xlsx, before, log)) missing << job.xlsx;
    }
    if (!job.pdf.isEmpty()) {
        const int errorsBefore = ui.errorBoxes;
        const auto before = lastWritten(job.pdf);
        int pages = 0;
        // As the preview button: the last prepared report is dropped, the
        // template is prepared over this roster, then written as PDF.
        hwt::ui::guarded(form.get(), [&] {
            form->frxReport1->clearPrepared();
            form->frxReport1->exportPdf(job.pdf);
            pages = form->frxReport1->pageCount();
        });
        if (ui.errorBoxes > errorsBefore || !fileWritten(job.pdf, before, log, QStringLiteral(", %1 pages").arg(pages)))
            missing << job.pdf;
    }
    if (!missing.isEmpty())
        return fail(log, ROSTER_JOB_OUTPUT_FAILED,
                    QStringLiteral("not written: %1").arg(missing.join(QStringLiteral(", "))));
    log.add(QStringLiteral("the roster job succeeded"));
    return ROSTER_JOB_SUCCEEDED;
}

} // namespace

extern "C" __attribute__((visibility("default"))) const char *LastRosterJobLog(void) { return g_log.c_str(); }

extern "C" __attribute__((visibility("default"))) int32_t RunRosterJob(int32_t unused, HwtVariant hostArray,
                                                                       HwtVariant job)
{
    (void)unused;
    g_log.clear();
    JobLog log;

    // The host window of the array goes unused: a job opens none, so it is
    // told nothing.
    HostArray host;
    RosterJobParse parsed;
    try {
        host = ReadHostArray(hwt::Variant::view(&hostArray));
        parsed = parseRosterJob(readJobPairs(job));
    } catch (...) {
        return fail(log, ROSTER_JOB_BAD_REQUEST, hwt::ui::describe(std::current_exception()));
    }
    if (!parsed.job) return fail(log, ROSTER_JOB_BAD_REQUEST, parsed.error);
    RosterJobSpec spec = *parsed.job;
    spec.xlsx = absolutePath(spec.xlsx);
    spec.pdf = absolutePath(spec.pdf);
    if (!spec.xlsx.isEmpty() && spec.xlsx == spec.pdf)
        return fail(log, ROSTER_JOB_BAD_REQUEST, QStringLiteral("Xlsx and Pdf name the same file %1").arg(spec.xlsx));

    // A process without a Qt application gets one for the call. It needs no
    // display: nothing is shown, so the offscreen platform serves, unless the
    // environment names a platform.
    static int argc = 3;
    static char name[] = "REDO13", option[] = "-platform", platform[] = "offscreen";
    static char *argvOffscreen[] = {name, option, platform, nullptr};
    static int argcPlain = 1;
    static char *argvPlain[] = {name, nullptr};
    std::unique_ptr<QApplication> ownApplication;
    if (!QCoreApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            ownApplication = std::make_unique<QApplication>(argc, argvOffscreen);
        else
            ownApplication = std::make_unique<QApplication>(argcPlain, argvPlain);
    } else if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        return fail(log, ROSTER_JOB_BAD_REQUEST,
                    QStringLiteral("the host runs a Qt application without widgets; the window cannot be built"));
    }

    sCompanyName = host.company;
    sDBName = host.database;
    sHostItem3 = host.item3;
    sUserName = host.userName;
    sUserID = host.userID;

    // A quit request left by an earlier failed start-up must not touch this
    // job, and a failed start-up of this job must not touch the next call.
    hwt_quit_reset();
    int32_t result = ROSTER_JOB_STARTUP_FAILED;
    try {
        result = runJob(log, spec);
    } catch (...) {
        // Every handler runs guarded; what still escapes stopped the job
        // between steps, before any file was confirmed.
        result = fail(log, ROSTER_JOB_OUTPUT_FAILED,
                      QStringLiteral("the job stopped: ") + hwt::ui::describe(std::current_exception()));
    }
    hwt_quit_reset();
    return result;
}
