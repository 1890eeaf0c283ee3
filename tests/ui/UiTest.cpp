// The desktop seams: failures of handlers shown in an error box, the modal
// display and the quit request, and the Qt boxes and dialogs themselves,
// driven from a timer inside their own loops (offscreen Qt).
#include "hwt/DynamicLibrary.hpp"
#include "hwt/Ui.hpp"
#include "hwt/winmsg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <stdexcept>

using namespace hwt::ui;

namespace {

// One widget application for the whole test program.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "ui_test";
        static char *argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
    }
    // The single QApplication is deleted after the last test.
    void TearDown() override { delete app_; }

private:
    QApplication *app_ = nullptr;
};
// Registered during static initialisation, so gtest runs SetUp before the first test and takes
// ownership of the environment. The variable exists only to make the call at namespace scope.
const auto *const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Runs `act` on the first modal widget of type T once it is up. A timer that
// gives up after a few seconds ends the loop so a failing test cannot hang.
template <class T> void whenModal(std::function<void(T *)> act)
{
    // The timer and counter live on the heap because whenModal returns before the modal call
    // starts, and the lambda fires inside that call's own loop. Both exits stop the timer,
    // schedule its deletion and free the counter.
    auto *poll = new QTimer;
    auto *tries = new int(0);
    QObject::connect(poll, &QTimer::timeout, [poll, tries, act] {
        // A null result, or a modal widget of another type, fails the cast, and polling continues.
        T *widget = qobject_cast<T *>(QApplication::activeModalWidget());
        if (widget) {
            // Cleanup happens before act, so the action runs exactly once even if it spins a
            // nested loop.
            poll->stop();
            poll->deleteLater();
            delete tries;
            act(widget);
        } else if (++*tries > 500) {
            poll->stop();
            poll->deleteLater();
            delete tries;
            ADD_FAILURE() << "no modal widget of the expected kind appeared";
            if (auto *any = qobject_cast<QDialog *>(QApplication::activeModalWidget())) any->done(-99);
        }
    });
    // The first poll can only fire once an event loop runs, which is the modal call the test makes
    // next.
    poll->start(10);
}

// ---- guarded ---------------------------------------------------------------

struct Custom {}; // a failure that is no std::exception

TEST(Guarded, ShowsTheFailureInOneErrorBox)
{
    struct Case {
        const char *why;
        std::function<void()> handler;
        // The number of error boxes the recording backend must have received; zero means no box at
        // all.
        int boxes;
        QString text;
    } cases[] = {
        {"no failure, no box", [] {}, 0, {}},
        {"std::exception shows its text", [] { throw std::runtime_error("Socket error: connection refused"); }, 1,
         "Socket error: connection refused"},
        {"UTF-8 text stays readable", [] { throw std::runtime_error("\xE8\xB3\x87\xE6\x96\x99"); }, 1,
         QString::fromUtf8("\xE8\xB3\x87\xE6\x96\x99")},
        {"an empty text is still explained", [] { throw std::runtime_error(""); }, 1,
         "The action failed for a reason that was not reported."},
        {"anything else is caught too", [] { throw Custom{}; }, 1, "The action failed for a reason that was not reported."},
        {"an empty handler does nothing", nullptr, 0, {}},
    };
    // Each case gets a fresh recording backend, so messages from one case are not counted in the
    // next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        RecordingBackend rec;
        ScopedBackend scope(rec);
        // guarded must swallow every failure: std::exception, any other thrown type, and a null
        // handler.
        EXPECT_NO_THROW(guarded(nullptr, c.handler));
        ASSERT_EQ(static_cast<int>(rec.messages.size()), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(rec.messages[0].kind, MessageKind::Error);
            EXPECT_EQ(rec.messages[0].buttons, Buttons::Ok);
            EXPECT_EQ(rec.messages[0].text, c.text);
        }
    }
}

TEST(Guarded, AFailingBoxDoesNotEscapeEither)
{
    struct Throwing : RecordingBackend {
        Answer showMessage(QWidget *, MessageKind, Buttons, const QString &) override { throw std::runtime_error("no display"); }
    } broken;
    ScopedBackend scope(broken);
    // The error box itself throws here, and guarded must still let nothing escape.
    EXPECT_NO_THROW(guarded(nullptr, [] { throw std::runtime_error("first"); }));
}

TEST(Backend, ScopedBackendRoutesAndRestores)
{
    Backend *before = &backend();
    // Outside any ScopedBackend, backend() is the Qt backend. A ScopedBackend routes calls to its
    // backend only for its own scope.
    EXPECT_EQ(before, &qtBackend());
    {
        RecordingBackend rec;
        // Queued answers are consumed in order. Once the queue is empty, showMessage answers Ok
        // and runSaveDialog returns a not-accepted result, as the checks below show.
        rec.messageAnswers = {Answer::Yes, Answer::Cancel};
        rec.saveAnswers = {SaveResult{true, "/tmp/x.xls"}};
        int hook = 0;
        rec.onProcessMessages = [&] { hook++; };
        ScopedBackend scope(rec);
        EXPECT_EQ(showMessage(nullptr, MessageKind::Confirmation, Buttons::YesNo, "a"), Answer::Yes);
        EXPECT_EQ(showMessage(nullptr, MessageKind::Confirmation, Buttons::YesNoCancel, "b"), Answer::Cancel);
        EXPECT_EQ(showMessage(nullptr, MessageKind::Information, Buttons::Ok, "c"), Answer::Ok); // queue empty
        SaveResult first = runSaveDialog(nullptr, SaveRequest{"Excel|*.xls", "REDO13", "Save"});
        EXPECT_TRUE(first.accepted);
        EXPECT_EQ(first.fileName, "/tmp/x.xls");
        EXPECT_FALSE(runSaveDialog(nullptr, SaveRequest{}).accepted); // queue empty: cancelled
        ASSERT_EQ(rec.saveRequests.size(), 2u);
        EXPECT_EQ(rec.saveRequests[0].filter, "Excel|*.xls");
        processMessages();
        processMessages();
        EXPECT_EQ(rec.processCalls, 2);
        EXPECT_EQ(hook, 2);
        // The message answered by default is recorded too, making three.
        EXPECT_EQ(rec.messages.size(), 3u);
    }
    EXPECT_EQ(&backend(), before);
}

TEST(Backend, OneBackendForEveryLibraryOfTheProcess)
{
    // The module and the pickers are libraries loaded into the host; a box
    // they show must reach the backend the host (or a test) installed.
    RecordingBackend rec;
    ScopedBackend scope(rec);
    // The loaded library's SampleFailingHandler throws inside guarded. Its box must land in rec,
    // installed from this executable, which shows the library and the host share one backend.
    hwt::DynamicLibrary lib(UI_SAMPLE_LIBRARY);
    ASSERT_TRUE(lib.loaded()) << lib.error();
    auto handler = lib.entry<void (*)()>("SampleFailingHandler");
    ASSERT_NE(handler, nullptr) << lib.error();
    handler();
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].text, "FindWindow Load Faild!");
}

// ---- execModal and the quit request --------------------------------------

class Modal : public ::testing::Test {
protected:
    // Clears a quit request a test may leave pending, so it cannot end the next test's dialog.
    void TearDown() override { hwt_quit_reset(); }
    // A dialog that a late timer ends with 42, so a test that expects the
    // quit request to end it sees the difference instead of hanging.
    static void failSafe(QDialog &dialog) { QTimer::singleShot(5000, &dialog, [&dialog] { dialog.done(42); }); }
};

TEST_F(Modal, QuitPostedBeforeTheLoopEndsItAtOnce)
{
    QDialog dialog;
    failSafe(dialog);
    hwt_post_quit();
    // A request posted before the loop starts ends it at once with Rejected, consumes the request,
    // and leaves the dialog hidden.
    EXPECT_EQ(execModal(dialog), QDialog::Rejected);
    EXPECT_FALSE(hwt_quit_pending());
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(Modal, QuitPostedDuringTheLoopEndsIt)
{
    QDialog dialog;
    failSafe(dialog);
    QTimer::singleShot(20, &dialog, [] { hwt_post_quit(); });
    EXPECT_EQ(execModal(dialog), QDialog::Rejected);
    EXPECT_FALSE(hwt_quit_pending());
}

TEST_F(Modal, AnOrdinaryCloseLeavesNoLoopBehind)
{
    QDialog dialog;
    failSafe(dialog);
    // A zero-delay timer accepts the dialog as soon as its loop runs.
    QTimer::singleShot(0, &dialog, &QDialog::accept);
    EXPECT_EQ(execModal(dialog), QDialog::Accepted);
    // The loop is gone: a quit request now waits for the next one.
    hwt_post_quit();
    EXPECT_TRUE(hwt_quit_pending());
}

TEST_F(Modal, QuitInANestedDialogEndsOnlyThatOne)
{
    QDialog outer;
    failSafe(outer);
    int innerResult = -1;
    // The inner dialog runs from a timer inside the outer loop. If the quit request leaked
    // outward, execModal(outer) would return Rejected instead of Accepted.
    QTimer::singleShot(0, &outer, [&] {
        QDialog inner(&outer);
        failSafe(inner);
        QTimer::singleShot(0, &inner, [] { hwt_post_quit(); });
        innerResult = execModal(inner);
        outer.accept();
    });
    EXPECT_EQ(execModal(outer), QDialog::Accepted);
    EXPECT_EQ(innerResult, QDialog::Rejected);
}

// ---- the Qt backend ------------------------------------------------------

TEST(QtBackend, MessageBoxHasTheKindsIconAndTheButtonsAsked)
{
    struct Case {
        MessageKind kind;
        Buttons buttons;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons shown;
        QMessageBox::StandardButton press; // NoButton: close with Escape
        Answer answer;
    } cases[] = {
        {MessageKind::Error, Buttons::Ok, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok, Answer::Ok},
        {MessageKind::Information, Buttons::Ok, QMessageBox::Information, QMessageBox::Ok, QMessageBox::NoButton, Answer::Ok},
        {MessageKind::Warning, Buttons::OkCancel, QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel,
         QMessageBox::NoButton, Answer::Cancel},
        {MessageKind::Confirmation, Buttons::YesNo, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
         QMessageBox::No, Answer::No},
        {MessageKind::Confirmation, Buttons::YesNoCancel, QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes, Answer::Yes},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.icon));
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons shown;
        Qt::TextFormat format = Qt::AutoText;
        // The box is inspected and answered inside showMessage's own loop.
        whenModal<QMessageBox>([&](QMessageBox *box) {
            icon = box->icon();
            shown = box->standardButtons();
            format = box->textFormat();
            // reject stands in for Escape. The expected answers show how Escape maps: Ok when only
            // Ok is offered, Cancel with OkCancel.
            if (c.press == QMessageBox::NoButton) box->reject();
            else box->button(c.press)->click();
        });
        // The markup-like text checks that the box shows its text as plain text rather than
        // rendering it.
        EXPECT_EQ(qtBackend().showMessage(nullptr, c.kind, c.buttons, "<b>not markup</b>"), c.answer);
        EXPECT_EQ(icon, c.icon);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(format, Qt::PlainText);
    }
}

TEST(QtBackend, FileFilterForm)
{
    // Each "description|masks" pair becomes "description (masks)", pairs are joined by ";;", and
    // semicolons inside masks become spaces. A description with no masks yields "".
    struct Case { const char *in, *out; } cases[] = {
        {"Excel|*.xls", "Excel (*.xls)"},
        {"Excel|*.xls|All files|*.*", "Excel (*.xls);;All files (*.*)"},
        {"Workbooks|*.xls;*.xlsx", "Workbooks (*.xls *.xlsx)"},
        {"", ""},
        {"Excel", ""},      // a description without masks offers nothing
        {"Excel|", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(qtFileFilter(c.in), c.out);
    }
}

TEST(QtBackend, SaveDialogTakesTheNameAsChosen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString existing = dir.filePath("roster.xls");
    // Opening for writing creates an empty file, so the "existing file" case meets a real file.
    QFile(existing).open(QIODevice::WriteOnly);

    struct Case { const char *why; QString choose; bool accept; SaveResult expected; } cases[] = {
        // No suffix is added to a name typed without one.
        {"a new name without suffix", dir.filePath("roster"), true, {true, dir.filePath("roster")}},
        // No question about an existing file: the caller decides.
        {"an existing file", existing, true, {true, existing}},
        {"cancelled", dir.filePath("x.xls"), false, {false, {}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        QStringList filters;
        QString title, suffix;
        bool confirms = true;
        whenModal<QFileDialog>([&](QFileDialog *d) {
            filters = d->nameFilters();
            title = d->windowTitle();
            suffix = d->defaultSuffix();
            confirms = !d->testOption(QFileDialog::DontConfirmOverwrite);
            d->selectFile(c.choose);
            // QFileDialog::accept is protected, so it is called by name through the meta-object
            // system.
            if (c.accept) QMetaObject::invokeMethod(d, "accept"); // a protected slot
            else d->reject();
        });
        // The same request in every case; the checks confirm that the filter is converted, the
        // title comes from the request's third field, no default suffix is set, and overwrite
        // confirmation is off.
        SaveResult r = qtBackend().runSaveDialog(nullptr, SaveRequest{"Excel|*.xls", "REDO13", "Save roster"});
        EXPECT_EQ(r.accepted, c.expected.accepted);
        EXPECT_EQ(r.fileName, c.expected.fileName);
        EXPECT_EQ(filters, QStringList{"Excel (*.xls)"});
        EXPECT_EQ(title, "Save roster");
        EXPECT_TRUE(suffix.isEmpty());
        EXPECT_FALSE(confirms);
    }
}

TEST(QtBackend, ProcessMessagesRunsPendingEvents)
{
    bool ran = false;
    // The zero-delay timer is only queued; processMessages must dispatch it, within at most 50
    // rounds.
    QTimer::singleShot(0, [&] { ran = true; });
    for (int i = 0; i < 50 && !ran; i++) processMessages();
    EXPECT_TRUE(ran);
}

} // namespace
