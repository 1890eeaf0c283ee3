// PickerRuntime.cpp — application scope, parent window and failure box of
// the picker libraries.
#include "PickerRuntime.hpp"

#include "hwt/Ui.hpp"

#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <stdexcept>

namespace hwt::pickers {
namespace {

// QApplication keeps references to argc and argv for its whole life.
int g_argc = 1;
char g_arg0[] = "picker";
char *g_argv[] = {g_arg0, nullptr};

} // namespace

ApplicationScope::ApplicationScope()
{
    QCoreApplication *existing = QCoreApplication::instance();
    if (!existing) {
        owned_ = std::make_unique<QApplication>(g_argc, g_argv);
        return;
    }
    if (!qobject_cast<QApplication *>(existing))
        throw std::runtime_error("The picker needs a desktop application; this process runs without one.");
}

ApplicationScope::~ApplicationScope() = default;

QWidget *pickerParent()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) return nullptr;
    if (QWidget *modal = QApplication::activeModalWidget()) return modal;
    return QApplication::activeWindow();
}

void reportFailure(const QString &what, const QString &why) noexcept
{
    try {
        QString text = what;
        if (!why.isEmpty()) text += QStringLiteral("\n") + why;
        hwt::ui::showMessage(pickerParent(), hwt::ui::MessageKind::Error, hwt::ui::Buttons::Ok, text);
    } catch (...) {
        // Not even a box could be shown; the text goes where an operator looks.
        std::fprintf(stderr, "%s\n", what.toLocal8Bit().constData());
    }
}

} // namespace hwt::pickers
