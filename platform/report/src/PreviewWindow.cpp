// PreviewWindow.cpp — page view, navigation, zoom, find, print, PDF.
#include "hwt/report/PreviewWindow.hpp"
#include "hwt/report/Layout.hpp"
#include "hwt/report/Output.hpp"
#include "hwt/report/PagePainter.hpp"
#include "hwt/report/Template.hpp"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>

namespace hwt::report {

namespace {
constexpr double kGapPx = 16;    // between pages and around them, at any zoom
// Bounds for both fixed and fitted zoom.
constexpr double kMinZoom = 0.1;
constexpr double kMaxZoom = 8.0;
} // namespace

// Pages are drawn by hand in paintEvent, and the scroll bars only carry the position, set in
// updateScrollBars.
PageView::PageView(const Report &report, QWidget *parent) : QAbstractScrollArea(parent), report_(report)
{
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setSingleStep(40);
}

// Gives the size of one page at zoom 1 in pixels. The prepared page setup wins over the current
// template's, because the pages were laid out on it.
QSizeF PageView::pageSizePx() const
{
    const PageSetup &p = report_.reportTemplate().page;
    if (const PreparedReport *r = report_.prepared())
        return {r->tpl.page.width() * kPxPerMm, r->tpl.page.height() * kPxPerMm};
    return {p.width() * kPxPerMm, p.height() * kPxPerMm};
}

// Gives the distance from one page's top to the next at the current zoom. For example, a 1122 px
// page at zoom 0.5 gives 561 + 16 = 577.
double PageView::pageStride() const { return pageSizePx().height() * zoom_ + kGapPx; }

// The current page is read before the zoom changes and scrolled to afterwards, because the same
// scroll value points at a different page once the zoom changes.
void PageView::setZoom(double factor)
{
    mode_ = ZoomMode::Fixed;
    const int page = currentPage();
    zoom_ = std::clamp(factor, kMinZoom, kMaxZoom);
    updateScrollBars();
    goToPage(page);
}

void PageView::setZoomMode(ZoomMode mode)
{
    const int page = currentPage();
    mode_ = mode;
    applyFit();
    updateScrollBars();
    goToPage(page);
}

// Fit width makes the page plus a gap on each side fill the viewport's width; fit page also limits
// by height. Fixed mode leaves zoom_ as it is. For example, an 832 px viewport and an 800 px page
// give (832 - 32) / 800 = 1.0.
void PageView::applyFit()
{
    const QSizeF page = pageSizePx();
    const QSize area = viewport()->size();
    if (mode_ == ZoomMode::FitWidth)
        zoom_ = std::clamp((area.width() - 2 * kGapPx) / page.width(), kMinZoom, kMaxZoom);
    else if (mode_ == ZoomMode::FitPage)
        zoom_ = std::clamp(std::min((area.width() - 2 * kGapPx) / page.width(), (area.height() - 2 * kGapPx) / page.height()),
                           kMinZoom, kMaxZoom);
}

// Content height is one stride per page plus the gap above the first page. Each range is the
// content minus the viewport, never below 0. An empty report is sized as one page.
void PageView::updateScrollBars()
{
    const QSizeF page = pageSizePx() * zoom_;
    const int pages = std::max(1, report_.pageCount());
    const double total = pages * pageStride() + kGapPx;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(total)) - viewport()->height()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(page.width() + 2 * kGapPx)) - viewport()->width()));
    viewport()->update();
}

// Refits the zoom and resizes the scroll bars, for a newly prepared report.
void PageView::reload()
{
    applyFit();
    updateScrollBars();
}

void PageView::setHighlight(const QString &text)
{
    highlight_ = text;
    viewport()->update();
}

// Puts the page's stride start at the top of the view. setValue reaches scrollContentsBy only when
// the value changes, so the signal is also sent here, and lastCurrent_ keeps it to one emission
// per change. Near the end of the range the scroll bar stops short, so the page reported can
// differ from the one requested.
void PageView::goToPage(int page)
{
    page = std::clamp(page, 0, std::max(0, report_.pageCount() - 1));
    verticalScrollBar()->setValue(int(std::round(page * pageStride())));
    viewport()->update();
    const int now = currentPage();
    if (now != lastCurrent_) {
        lastCurrent_ = now;
        emit currentPageChanged(now);
    }
}

int PageView::currentPage() const
{
    // The page whose band holds the middle of the top third of the view.
    const double y = verticalScrollBar()->value() + viewport()->height() / 6.0;
    // For example, scroll 0 and a 600 px viewport give y 100, which at stride 577 is page 0.
    const int page = int(y / pageStride());
    return std::clamp(page, 0, std::max(0, report_.pageCount() - 1));
}

void PageView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The page is read before the fit changes the zoom; in fixed mode the scroll position is left
    // where the scroll area puts it.
    const int page = currentPage();
    applyFit();
    updateScrollBars();
    if (mode_ != ZoomMode::Fixed)
        goToPage(page);
}

// The offsets are ignored because paintEvent draws from the scroll bar values.
void PageView::scrollContentsBy(int, int)
{
    viewport()->update();
    const int now = currentPage();
    if (now != lastCurrent_) {
        lastCurrent_ = now;
        emit currentPageChanged(now);
    }
}

// Draws only the pages in view: it starts at the page under the top edge and stops at the first
// page that begins below the viewport. A sheet narrower than the view is centred, otherwise it is
// placed at the gap minus the horizontal scroll. lastPainted_ counts the pages drawn.
void PageView::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    const QSizeF size = pageSizePx() * zoom_;
    const double stride = pageStride();
    const double scrollY = verticalScrollBar()->value();
    const double x = std::max(kGapPx, (viewport()->width() - size.width()) / 2) - horizontalScrollBar()->value();
    const int pages = report_.pageCount();
    const int first = std::max(0, int((scrollY - kGapPx) / stride));
    lastPainted_ = 0;
    for (int page = first; page < pages; ++page) {
        const double top = kGapPx + page * stride - scrollY;
        if (top > viewport()->height())
            break;
        const QRectF sheet(x, top, size.width(), size.height());
        // A translucent copy offset by 3 px serves as the sheet's shadow.
        p.fillRect(sheet.translated(3, 3), QColor(0, 0, 0, 80));
        p.fillRect(sheet, Qt::white);
        p.save();
        p.translate(sheet.topLeft());
        p.scale(zoom_, zoom_);
        // The clip keeps content that reaches past the page out of the gaps.
        p.setClipRect(QRectF(QPointF(0, 0), pageSizePx()));
        report_.paintPage(page, p);
        // Highlights are drawn after the content, in the same page-pixel coordinates under the
        // same scale.
        if (!highlight_.isEmpty() && report_.prepared())
            for (const QRectF &box : findTextBoxes(*report_.prepared(), page, highlight_))
                p.fillRect(box, QColor(255, 210, 0, 90));
        p.restore();
        ++lastPainted_;
    }
}

PreviewWindow::PreviewWindow(Report &report, QWidget *parent) : QDialog(parent), report_(report)
{
    setWindowTitle(tr("Preview"));
    setObjectName(QStringLiteral("ReportPreview"));
    resize(900, 700);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    view_ = new PageView(report_, this);
    auto *bar = new QToolBar(this);
    // Creates a toolbar action with an object name, so that action() can find it, and an optional
    // shortcut, then connects it to slot.
    auto add = [&](const char *name, const QString &text, const QKeySequence &key, auto slot) {
        QAction *a = bar->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add("actPrint", tr("Print"), QKeySequence::Print, [this] { print(); });
    add("actExportPdf", tr("PDF"), QKeySequence(), [this] { exportPdf(); });
    bar->addSeparator();
    add("actFirst", tr("|<"), QKeySequence(Qt::CTRL | Qt::Key_Home), [this] { view_->goToPage(0); });
    add("actPrevious", tr("<"), QKeySequence(Qt::Key_PageUp), [this] { view_->goToPage(view_->currentPage() - 1); });
    pageBox_ = new QSpinBox(this);
    pageBox_->setObjectName(QStringLiteral("pageBox"));
    // With keyboard tracking off, valueChanged fires on Enter or focus loss instead of on each
    // digit.
    pageBox_->setKeyboardTracking(false);
    bar->addWidget(pageBox_);
    pageCountLabel_ = new QLabel(this);
    bar->addWidget(pageCountLabel_);
    add("actNext", tr(">"), QKeySequence(Qt::Key_PageDown), [this] { view_->goToPage(view_->currentPage() + 1); });
    add("actLast", tr(">|"), QKeySequence(Qt::CTRL | Qt::Key_End), [this] { view_->goToPage(report_.pageCount() - 1); });
    bar->addSeparator();
    add("actZoomOut", tr("-"), QKeySequence::ZoomOut, [this] { view_->setZoom(view_->zoom() / 1.25); updatePageControls(view_->currentPage()); });
    zoomBox_ = new QComboBox(this);
    zoomBox_->setObjectName(QStringLiteral("zoomBox"));
    zoomBox_->setEditable(true);
    zoomBox_->addItems({tr("Fit width"), tr("Fit page"), QStringLiteral("50%"), QStringLiteral("75%"),
                        QStringLiteral("100%"), QStringLiteral("150%"), QStringLiteral("200%")});
    zoomBox_->setCurrentText(QStringLiteral("100%"));
    bar->addWidget(zoomBox_);
    add("actZoomIn", tr("+"), QKeySequence::ZoomIn, [this] { view_->setZoom(view_->zoom() * 1.25); updatePageControls(view_->currentPage()); });
    add("actFitWidth", tr("Width"), QKeySequence(), [this] { view_->setZoomMode(PageView::ZoomMode::FitWidth); updatePageControls(view_->currentPage()); });
    add("actFitPage", tr("Page"), QKeySequence(), [this] { view_->setZoomMode(PageView::ZoomMode::FitPage); updatePageControls(view_->currentPage()); });
    bar->addSeparator();
    findBox_ = new QLineEdit(this);
    findBox_->setObjectName(QStringLiteral("findBox"));
    findBox_->setPlaceholderText(tr("Find"));
    findBox_->setMaximumWidth(160);
    bar->addWidget(findBox_);
    add("actFind", tr("Find next"), QKeySequence::FindNext, [this] { findNext(); });
    connect(findBox_, &QLineEdit::returnPressed, this, &PreviewWindow::findNext);
    bar->addSeparator();
    add("actClose", tr("Close"), QKeySequence(), [this] { reject(); });

    statusLabel_ = new QLabel(this);
    statusLabel_->setObjectName(QStringLiteral("statusLabel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(view_, 1);
    layout->addWidget(statusLabel_);

    // The page range and the count label are set once, from the page count when the window opens.
    pageBox_->setRange(1, std::max(1, report_.pageCount()));
    pageCountLabel_->setText(QStringLiteral(" / %1 ").arg(report_.pageCount()));
    // The box shows one-based numbers; entering the page already in view does not scroll.
    connect(pageBox_, &QSpinBox::valueChanged, this, [this](int v) {
        if (v - 1 != view_->currentPage())
            view_->goToPage(v - 1);
    });
    connect(view_, &PageView::currentPageChanged, this, &PreviewWindow::updatePageControls);
    connect(zoomBox_, &QComboBox::textActivated, this, &PreviewWindow::applyZoomText);
    view_->reload();
    updatePageControls(0);

    // The save-file and print dialogs are reached through these members, and exportPdf and print
    // stop when the member is empty or the user cancels.
    chooseFile_ = [](QWidget *parent, const QString &suggested) {
        return QFileDialog::getSaveFileName(parent, tr("Export to PDF"), suggested, tr("PDF files (*.pdf)"));
    };
    choosePrint_ = [](QWidget *parent, QPrinter &printer, int &from, int &to) {
        QPrintDialog dialog(&printer, parent);
        // The dialog shows one-based pages; from and to become zero-based again only when the user
        // picks a range, otherwise the full range is kept.
        dialog.setMinMax(from + 1, to + 1);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        if (printer.printRange() == QPrinter::PageRange) {
            from = printer.fromPage() - 1;
            to = printer.toPage() - 1;
        }
        return true;
    };
}

QAction *PreviewWindow::action(const char *objectName) const
{
    return findChild<QAction *>(QString::fromLatin1(objectName));
}

// Signals are blocked so setting the controls does not call back into goToPage or applyZoomText. A
// fixed zoom shows as a rounded percentage, for example 0.8 as "80%".
void PreviewWindow::updatePageControls(int page)
{
    const QSignalBlocker block(pageBox_);
    pageBox_->setValue(page + 1);
    const QSignalBlocker blockZoom(zoomBox_);
    switch (view_->zoomMode()) {
    case PageView::ZoomMode::FitWidth: zoomBox_->setCurrentIndex(0); break;
    case PageView::ZoomMode::FitPage: zoomBox_->setCurrentIndex(1); break;
    case PageView::ZoomMode::Fixed: zoomBox_->setCurrentText(QStringLiteral("%1%").arg(std::lround(view_->zoom() * 100))); break;
    }
}

// Any text other than the two fit entries is read as a percentage, with the % sign optional: "150
// %" gives 1.5. Invalid or non-positive text leaves the zoom unchanged, and the controls are then
// reset to the actual zoom.
void PreviewWindow::applyZoomText(const QString &text)
{
    if (text == tr("Fit width")) {
        view_->setZoomMode(PageView::ZoomMode::FitWidth);
        updatePageControls(view_->currentPage());
        return;
    }
    if (text == tr("Fit page")) {
        view_->setZoomMode(PageView::ZoomMode::FitPage);
        updatePageControls(view_->currentPage());
        return;
    }
    QString digits = text;
    digits.remove(QLatin1Char('%'));
    bool ok = false;
    const double percent = digits.trimmed().toDouble(&ok);
    if (ok && percent > 0)
        view_->setZoom(percent / 100.0);
    updatePageControls(view_->currentPage());
}

// Searches each page once, wrapping round from from, which may equal pageCount and then wraps to
// 0. Each test evaluates a page's texts through pageText. Returns -1 for empty text, an empty
// report, or no match.
int PreviewWindow::findPage(const QString &text, int from) const
{
    const int pages = report_.pageCount();
    if (text.isEmpty() || pages == 0)
        return -1;
    for (int i = 0; i < pages; ++i) {
        const int page = (from + i) % pages;
        if (report_.pageText(page).contains(text, Qt::CaseInsensitive))
            return page;
    }
    return -1;
}

void PreviewWindow::findNext()
{
    const QString text = findBox_->text();
    if (text.isEmpty())
        return;
    // Starting after the current page makes repeated finds walk on.
    const int page = findPage(text, view_->currentPage() + 1);
    // A failed search clears the old highlight so no stale boxes stay on screen.
    if (page < 0) {
        view_->setHighlight(QString());
        statusLabel_->setText(tr("\"%1\" not found").arg(text));
        return;
    }
    view_->setHighlight(text);
    statusLabel_->setText(tr("\"%1\" found on page %2").arg(text).arg(page + 1));
    view_->goToPage(page);
}

void PreviewWindow::exportPdf()
{
    // A PDF is a document of its own: named after the template, it goes
    // where the dialog starts, not beside the template.
    const QString base = QFileInfo(report_.fileName()).completeBaseName();
    const QString suggested = (base.isEmpty() ? QStringLiteral("report") : base) + QStringLiteral(".pdf");
    const QString path = chooseFile_ ? chooseFile_(this, suggested) : QString();
    if (path.isEmpty())
        return;
    try {
        writePdf(*report_.prepared(), path, report_.reportTemplate().page.name);
        statusLabel_->setText(tr("Exported to %1").arg(path));
    } catch (const std::exception &e) {
        showError(QString::fromStdString(e.what()));
    }
}

// Nothing happens without prepared pages. The report's paper is set before the dialog opens, so
// the dialog starts with it.
void PreviewWindow::print()
{
    if (!report_.prepared() || report_.pageCount() == 0)
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(pageLayoutOf(report_.prepared()->tpl.page));
    int from = 0, to = report_.pageCount() - 1;
    if (!choosePrint_ || !choosePrint_(this, printer, from, to))
        return;
    try {
        printPages(*report_.prepared(), printer, from, to);
        statusLabel_->setText(tr("Printed pages %1 to %2").arg(from + 1).arg(to + 1));
    } catch (const std::exception &e) {
        showError(QString::fromStdString(e.what()));
    }
}

// Shows the error both in the status line and in a modal warning box.
void PreviewWindow::showError(const QString &text)
{
    statusLabel_->setText(text);
    QMessageBox box(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("previewError"));
    Report::runModal(box);
}

} // namespace hwt::report
