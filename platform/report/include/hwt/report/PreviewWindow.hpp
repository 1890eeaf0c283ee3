// PreviewWindow.hpp — the preview of a prepared report.
//
// Pages stand one under the other in a scroll area; only the pages inside
// the viewport are painted, so a preview of thousands of pages opens as
// fast as one of a single page. Navigation, zoom, find, print and PDF
// export are actions (objectNames "actFirst", "actPrevious", "actNext",
// "actLast", "actZoomIn", "actZoomOut", "actFitWidth", "actFitPage",
// "actFind", "actPrint", "actExportPdf")
// so a test drives the window through the same entry points as a user.
#pragma once

#include "hwt/report/Report.hpp"

#include <QAbstractScrollArea>
#include <QDialog>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QPrinter;

namespace hwt::report {

class PageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class ZoomMode { Fixed, FitWidth, FitPage };
    explicit PageView(const Report &report, QWidget *parent = nullptr);

    void setZoom(double factor); // 1.0 = 100 %
    void setZoomMode(ZoomMode mode);
    double zoom() const { return zoom_; }
    ZoomMode zoomMode() const { return mode_; }
    void goToPage(int page); // 0-based
    int currentPage() const;
    // Pages painted by the last paint event, for tests of the lazy paint.
    int lastPaintedPages() const { return lastPainted_; }
    void reload();
    // Marks the texts holding `text` on every page painted (empty: none).
    void setHighlight(const QString &text);

signals:
    void currentPageChanged(int page);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QSizeF pageSizePx() const; // at 100 %
    double pageStride() const;
    void updateScrollBars();
    void applyFit();

    const Report &report_;
    double zoom_ = 1.0;
    ZoomMode mode_ = ZoomMode::Fixed;
    int lastPainted_ = 0;
    int lastCurrent_ = -1;
    QString highlight_;
};

class PreviewWindow : public QDialog {
    Q_OBJECT
public:
    explicit PreviewWindow(Report &report, QWidget *parent = nullptr);

    PageView *view() const { return view_; }
    QAction *action(const char *objectName) const;
    QSpinBox *pageBox() const { return pageBox_; }
    QComboBox *zoomBox() const { return zoomBox_; }
    QLineEdit *findBox() const { return findBox_; }

    // Seams for the file dialog and the print dialog: by default the Qt
    // dialogs; a test answers without a person. The print chooser sets up
    // the printer and gives the 0-based page range; false cancels.
    using FileChooser = std::function<QString(QWidget *parent, const QString &suggested)>;
    using PrintChooser = std::function<bool(QWidget *parent, QPrinter &printer, int &from, int &to)>;
    void setFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }
    void setPrintChooser(PrintChooser chooser) { choosePrint_ = std::move(chooser); }

    // Finds the next page at or after `from` (wrapping) whose text holds
    // `text`, case-insensitive; -1 when none.
    int findPage(const QString &text, int from) const;

    void exportPdf();
    void print();
    void findNext();

private:
    void updatePageControls(int page);
    void showError(const QString &text);
    void applyZoomText(const QString &text);

    Report &report_;
    PageView *view_;
    QSpinBox *pageBox_;
    QLabel *pageCountLabel_;
    QComboBox *zoomBox_;
    QLineEdit *findBox_;
    QLabel *statusLabel_;
    FileChooser chooseFile_;
    PrintChooser choosePrint_;
};

} // namespace hwt::report
