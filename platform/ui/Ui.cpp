#include "hwt/Ui.hpp"

#include <QCoreApplication>
#include <QDialog>
#include <QMessageBox>

namespace hwt::ui {

namespace {
class QtBackend : public Backend {
public:
    Answer showMessage(QWidget *, MessageKind, Buttons, const QString &) override { return Answer::Ok; }
    SaveResult runSaveDialog(QWidget *, const SaveRequest &) override { return {}; }
    void processMessages() override { QCoreApplication::processEvents(); }
};
Backend *g_backend = nullptr;
} // namespace

Backend &qtBackend()
{
    static QtBackend instance;
    return instance;
}
Backend *setBackend(Backend *b)
{
    Backend *previous = g_backend;
    g_backend = b;
    return previous;
}
Backend &backend() { return g_backend ? *g_backend : qtBackend(); }
Answer showMessage(QWidget *p, MessageKind k, Buttons b, const QString &t) { return backend().showMessage(p, k, b, t); }
SaveResult runSaveDialog(QWidget *p, const SaveRequest &r) { return backend().runSaveDialog(p, r); }
void processMessages() { backend().processMessages(); }
int execModal(QDialog &dialog) { return dialog.exec(); }
void guarded(QWidget *parent, const std::function<void()> &handler)
{
    try {
        handler();
    } catch (...) {
        showMessage(parent, MessageKind::Error, Buttons::Ok, describe(std::current_exception()));
    }
}
QString describe(std::exception_ptr) { return QString(); }

Answer RecordingBackend::showMessage(QWidget *, MessageKind kind, Buttons buttons, const QString &text)
{
    messages.push_back({kind, buttons, text});
    if (messageAnswers.empty()) return Answer::Ok;
    Answer a = messageAnswers.front();
    messageAnswers.erase(messageAnswers.begin());
    return a;
}
SaveResult RecordingBackend::runSaveDialog(QWidget *, const SaveRequest &request)
{
    saveRequests.push_back(request);
    if (saveAnswers.empty()) return {};
    SaveResult r = saveAnswers.front();
    saveAnswers.erase(saveAnswers.begin());
    return r;
}
void RecordingBackend::processMessages()
{
    ++processCalls;
    if (onProcessMessages) onProcessMessages();
}

} // namespace hwt::ui
