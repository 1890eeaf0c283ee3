// Ui.hpp — the seams between the module and the desktop that a test must be
// able to answer without a person: message boxes, the save dialog, letting
// the window process pending events, and the modal display.
//
// By default each call goes to Qt. A test (or a headless job) installs a
// Backend that records what would have been shown and answers from a script,
// so nothing ever blocks. Every event handler of a window runs through
// guarded(): a failure that escapes a handler is shown as a message box with
// its text, the way the desktop platform reports failures in handlers, and
// never crosses Qt's event loop as an exception.
#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QDialog;
class QWidget;

namespace hwt::ui {

enum class MessageKind { Information, Warning, Error, Confirmation };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
enum class Answer { Ok, Cancel, Yes, No };

struct SaveRequest {
    QString filter;   // "Excel|*.xls" form: description|mask[|description|mask...]
    QString fileName; // initial name
    QString title;
};
struct SaveResult {
    bool accepted = false;
    QString fileName;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual Answer showMessage(QWidget *parent, MessageKind kind, Buttons buttons, const QString &text) = 0;
    virtual SaveResult runSaveDialog(QWidget *parent, const SaveRequest &request) = 0;
    virtual void processMessages() = 0;
};

// The Qt implementation (the default).
Backend &qtBackend();
// Replaces the backend for the process; nullptr restores Qt. Returns the
// previous one.
Backend *setBackend(Backend *backend);
Backend &backend();

Answer showMessage(QWidget *parent, MessageKind kind, Buttons buttons, const QString &text);
SaveResult runSaveDialog(QWidget *parent, const SaveRequest &request);
void processMessages();

// "Excel|*.xls|All files|*.*" -> "Excel (*.xls);;All files (*.*)": the
// filter form of the suite's save dialogs in the form Qt's dialogs take.
// Several masks of one entry ("*.xls;*.xlsx") become one space-separated list.
QString qtFileFilter(const QString &pipeFilter);

// Shows `dialog` modally and returns its result code (QDialog::Rejected when
// a quit request ended it). Registers the loop with the quit request of
// hwt/winmsg.h, so a quit posted before the loop starts ends it at once.
int execModal(QDialog &dialog);

// Runs an event handler; a failure it raises is shown in an error box.
void guarded(QWidget *parent, const std::function<void()> &handler);
QString describe(std::exception_ptr failure);

// A backend that never blocks: records every message and save request and
// answers from queues set up by the test (Ok / not accepted when empty).
class RecordingBackend : public Backend {
public:
    struct Message {
        MessageKind kind;
        Buttons buttons;
        QString text;
    };
    std::vector<Message> messages;
    std::vector<SaveRequest> saveRequests;
    std::vector<SaveResult> saveAnswers; // consumed front first
    std::vector<Answer> messageAnswers;  // consumed front first
    int processCalls = 0;
    std::function<void()> onProcessMessages; // optional hook

    Answer showMessage(QWidget *parent, MessageKind kind, Buttons buttons, const QString &text) override;
    SaveResult runSaveDialog(QWidget *parent, const SaveRequest &request) override;
    void processMessages() override;
};

// Installs a backend for a scope and restores the previous one.
class ScopedBackend {
public:
    explicit ScopedBackend(Backend &b) : previous_(setBackend(&b)) {}
    ~ScopedBackend() { setBackend(previous_); }
    ScopedBackend(const ScopedBackend &) = delete;
    ScopedBackend &operator=(const ScopedBackend &) = delete;

private:
    Backend *previous_;
};

} // namespace hwt::ui
