// FormControls.cpp — the small controls of the window that Qt lacks in the
// form the window needs: a group box that reports when the focus leaves it,
// a status bar of fixed-width panels, and the save dialog of the export.
#include "MainFormUnit.hpp"

#include "hwt/Ui.hpp"

#include <QHBoxLayout>

namespace redo13 {

TGroupBox::TGroupBox(const QString &caption, QWidget *parent) : QGroupBox(caption, parent)
{
    setProperty("vclClass", QStringLiteral("TGroupBox"));
}

TStatusBar::TStatusBar(QWidget *parent) : QWidget(parent)
{
    setProperty("vclClass", QStringLiteral("TStatusBar"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (int i = 0; i < 3; ++i) {
        panels_[i] = new QLabel(this);
        panels_[i]->setFrameShape(QFrame::Panel);
        panels_[i]->setFrameShadow(QFrame::Sunken);
        panels_[i]->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i));
        // The last panel runs to the right edge, as a status bar's last
        // panel does; its width is the least it takes.
        layout->addWidget(panels_[i], i == 2 ? 1 : 0);
    }
}

QString TStatusBar::panelText(int index) const
{
    if (index < 0 || index > 2) return {};
    return panels_[index]->text();
}

void TStatusBar::setPanelText(int index, const QString &text)
{
    if (index < 0 || index > 2) return;
    panels_[index]->setText(text);
}

int TStatusBar::panelWidth(int index) const
{
    if (index < 0 || index > 2) return 0;
    return panels_[index]->property("panelWidth").toInt();
}

void TStatusBar::setPanelWidth(int index, int width)
{
    if (index < 0 || index > 2) return;
    panels_[index]->setProperty("panelWidth", width);
    if (index == 2) panels_[index]->setMinimumWidth(qMax(0, width));
    else panels_[index]->setFixedWidth(qMax(0, width));
}

bool TSaveDialog::Execute(QWidget *parent)
{
    hwt::ui::SaveRequest request;
    request.filter = Filter;
    request.fileName = FileName;
    const hwt::ui::SaveResult result = hwt::ui::runSaveDialog(parent, request);
    if (!result.accepted) return false;
    FileName = result.fileName;
    return true;
}

} // namespace redo13
