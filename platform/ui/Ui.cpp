// Ui.cpp — the Qt side of the desktop seams, the backend switch and the
// recording backend of tests.
//
// The backend pointer lives in this shared library so that the host, the
// module and the picker libraries of one process all answer to the backend a
// test installed, whichever of them shows the box.
#include "hwt/Ui.hpp"

#include "hwt/winmsg.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QMetaObject>
#include <QStringList>

#include <atomic>
#include <cstdio>

namespace hwt::ui {
namespace {

std::atomic<Backend *> g_backend{nullptr};

QMessageBox::Icon iconOf(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Information: return QMessageBox::Information;
    case MessageKind::Warning: return QMessageBox::Warning;
    case MessageKind::Error: return QMessageBox::Critical;
    case MessageKind::Confirmation: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

QString titleOf(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Information: return QStringLiteral("Information");
    case MessageKind::Warning: return QStringLiteral("Warning");
    case MessageKind::Error: return QStringLiteral("Error");
    case MessageKind::Confirmation: return QStringLiteral("Confirm");
    }
    return {};
}

QMessageBox::StandardButtons buttonsOf(Buttons buttons)
{
    switch (buttons) {
    case Buttons::Ok: return QMessageBox::Ok;
    case Buttons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case Buttons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case Buttons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

// What closing the box without a button (Escape, the title bar) means: the
// most cautious answer the box offers.
Answer dismissAnswer(Buttons buttons)
{
    switch (buttons) {
    case Buttons::Ok: return Answer::Ok;
    case Buttons::OkCancel:
    case Buttons::YesNoCancel: return Answer::Cancel;
    case Buttons::YesNo: return Answer::No;
    }
    return Answer::Cancel;
}

class QtBackend : public Backend {
public:
    Answer showMessage(QWidget *parent, MessageKind kind, Buttons buttons, const QString &text) override
    {
        // A process without a widget application (a headless job that did not
        // install its own backend) cannot show a box; the text must not be lost.
        if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(titleOf(kind)), text.toLocal8Bit().constData());
            return dismissAnswer(buttons);
        }
        QMessageBox box(iconOf(kind), titleOf(kind), text, buttonsOf(buttons), parent);
        // Failure texts come from servers and files: never read them as markup.
        box.setTextFormat(Qt::PlainText);
        switch (box.exec()) {
        case QMessageBox::Ok: return Answer::Ok;
        case QMessageBox::Cancel: return Answer::Cancel;
        case QMessageBox::Yes: return Answer::Yes;
        case QMessageBox::No: return Answer::No;
        default: return dismissAnswer(buttons);
        }
    }

    SaveResult runSaveDialog(QWidget *parent, const SaveRequest &request) override
    {
        QFileDialog dialog(parent, request.title);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The caller takes the name as chosen: it asks nothing about an
        // existing file and adds no suffix of its own.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        dialog.setDefaultSuffix(QString());
        const QString filter = qtFileFilter(request.filter);
        if (!filter.isEmpty()) dialog.setNameFilters(filter.split(QStringLiteral(";;")));
        if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
        if (dialog.exec() != QDialog::Accepted) return {};
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty() || chosen.first().isEmpty()) return {};
        return SaveResult{true, chosen.first()};
    }

    void processMessages() override
    {
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
    }
};

// Called by the quit request while the dialog's loop runs (or at once when a
// quit was pending). Queued, so the dialog ends from inside its own loop even
// when the request comes before exec() has started it.
void endModalDialog(void *ctx)
{
    auto *dialog = static_cast<QDialog *>(ctx);
    QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
}

void showFailure(QWidget *parent, const QString &text)
{
    try {
        showMessage(parent, MessageKind::Error, Buttons::Ok, text);
    } catch (...) {
        // The box itself failed; the text goes to the console rather than
        // letting a second failure cross the event loop.
        std::fprintf(stderr, "Error: %s\n", text.toLocal8Bit().constData());
    }
}

template <class T> T takeFront(std::vector<T> &queue, T fallback)
{
    if (queue.empty()) return fallback;
    T front = std::move(queue.front());
    queue.erase(queue.begin());
    return front;
}

} // namespace

Backend &qtBackend()
{
    static QtBackend instance;
    return instance;
}

Backend *setBackend(Backend *replacement)
{
    Backend *previous = g_backend.exchange(replacement);
    return previous;
}

Backend &backend()
{
    Backend *b = g_backend.load();
    return b ? *b : qtBackend();
}

Answer showMessage(QWidget *parent, MessageKind kind, Buttons buttons, const QString &text)
{
    return backend().showMessage(parent, kind, buttons, text);
}

SaveResult runSaveDialog(QWidget *parent, const SaveRequest &request)
{
    return backend().runSaveDialog(parent, request);
}

void processMessages() { backend().processMessages(); }

QString qtFileFilter(const QString &pipeFilter)
{
    const QStringList parts = pipeFilter.split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        QStringList masks = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &m : masks) m = m.trimmed();
        masks.removeAll(QString());
        if (masks.isEmpty()) continue;
        entries << QStringLiteral("%1 (%2)").arg(description, masks.join(QLatin1Char(' ')));
    }
    return entries.join(QStringLiteral(";;"));
}

int execModal(QDialog &dialog)
{
    hwt_modal_enter(endModalDialog, &dialog);
    struct Leave {
        ~Leave() { hwt_modal_leave(); }
    } leave;
    return dialog.exec();
}

void guarded(QWidget *parent, const std::function<void()> &handler)
{
    try {
        if (handler) handler();
    } catch (...) {
        showFailure(parent, describe(std::current_exception()));
    }
}

QString describe(std::exception_ptr failure)
{
    if (!failure) return {};
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        if (!text.isEmpty()) return text;
    } catch (...) {
    }
    return QStringLiteral("The action failed for a reason that was not reported.");
}

Answer RecordingBackend::showMessage(QWidget *, MessageKind kind, Buttons buttons, const QString &text)
{
    messages.push_back(Message{kind, buttons, text});
    return takeFront(messageAnswers, Answer::Ok);
}

SaveResult RecordingBackend::runSaveDialog(QWidget *, const SaveRequest &request)
{
    saveRequests.push_back(request);
    return takeFront(saveAnswers, SaveResult{});
}

void RecordingBackend::processMessages()
{
    ++processCalls;
    if (onProcessMessages) onProcessMessages();
}

} // namespace hwt::ui
