// The designer, offscreen, driven through its actions and gestures: add,
// move, resize, delete, undo and redo, page setup, save and reload.
#include "ReportFixture.hpp"
#include "hwt/report/DesignCanvas.hpp"
#include "hwt/report/DesignerWindow.hpp"
#include "hwt/report/TemplateFile.hpp"

#include <QAction>
#include <QComboBox>
#include <QMessageBox>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace hwt::report;

// Drives one designer session through the modal runner: add bands and texts, move, resize, undo
// and redo, delete, drop, page setup, save-as and new. Afterwards the report must hold what was
// saved, and a fresh Report must load and prepare the same file.
TEST(Designer, BuildsATemplateThatSavesAndReloads)
{
    fixture::ensureApp();
    auto source = fixture::roster(5);
    Report report;
    // The data set and the variable names are registered before design so the field tree can list
    // them.
    report.registerDataSet(QStringLiteral("frxDBDataset1"), &source);
    report.setVariableNames({QStringLiteral("CompanyName"), QStringLiteral("exp1"), QStringLiteral("exp2"), QStringLiteral("exp3")});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("designed"));
    Template saved;
    // Counts designer dialogs, so the test knows drive ran exactly once. saved receives the
    // model's template right after the save.
    int designers = 0;

    // drive runs inside the modal runner while design is blocked. It ends with reject so that
    // design can return.
    auto drive = [&](DesignerWindow *d) {
        d->show();
        DesignModel *m = d->model();
        // The field list offers the data set's fields and the variables.
        const QTreeWidget *tree = d->dataTree();
        // The tree has two top-level entries: the data set with its three fields, then the
        // variables, in which exp1 comes second after CompanyName.
        ASSERT_EQ(tree->topLevelItemCount(), 2);
        EXPECT_EQ(tree->topLevelItem(0)->childCount(), 3);
        EXPECT_EQ(tree->topLevelItem(1)->child(1)->text(0), QStringLiteral("exp1"));

        // The page footer is added before the master data band, yet bands are kept in report
        // order. So index 0 is MasterData and index 1 is the footer.
        d->action(QStringLiteral("actAddBand_pageFooter"))->trigger();
        d->action(QStringLiteral("actAddBand_masterData"))->trigger();
        ASSERT_EQ(m->tpl().bands.size(), 2u);
        EXPECT_EQ(m->tpl().bands[0].kind, BandKind::MasterData); // report order, not order of adding
        // insertExpression creates the text holding the expression as object 0 of band 0.
        // actAddText then appends a default text as object 1.
        d->insertExpression(QStringLiteral("[frxDBDataset1.\"SI0\"]"));
        d->action(QStringLiteral("actAddText"))->trigger();
        ASSERT_EQ(m->tpl().bands[0].objects.size(), 2u);
        // A copy taken before any edit, compared against after the undos.
        const ReportObject added = m->tpl().bands[0].objects[1];
        EXPECT_EQ(added.font, Font{}); // Arial 13 px
        EXPECT_EQ(m->tpl().bands[0].objects[0].text, QStringLiteral("[frxDBDataset1.\"SI0\"]"));

        // Two finishMove calls on the same object with no other edit between them merge into one
        // undo step, and the resize is a separate step. So the first undo restores the width and
        // the second restores the position.
        d->canvas()->finishMove(0, 1, QPointF(60, 1));
        d->canvas()->finishMove(0, 1, QPointF(70, 2)); // one drag: merges
        d->canvas()->finishResize(0, 1, QSizeF(25, 5.5));
        EXPECT_DOUBLE_EQ(m->tpl().bands[0].objects[1].left, 70);
        EXPECT_DOUBLE_EQ(m->tpl().bands[0].objects[1].width, 25);
        d->action(QStringLiteral("actUndo"))->trigger();
        EXPECT_DOUBLE_EQ(m->tpl().bands[0].objects[1].width, added.width);
        d->action(QStringLiteral("actUndo"))->trigger();
        EXPECT_DOUBLE_EQ(m->tpl().bands[0].objects[1].left, added.left);
        // The two redos reapply the merged move and then the resize. A top of 2 shows that the
        // second move's y survived the merge.
        d->action(QStringLiteral("actRedo"))->trigger();
        d->action(QStringLiteral("actRedo"))->trigger();
        EXPECT_DOUBLE_EQ(m->tpl().bands[0].objects[1].top, 2);

        // Selects band 0, object 0: the expression text.
        d->canvas()->select({0, 0});
        d->action(QStringLiteral("actDelete"))->trigger();
        EXPECT_EQ(m->tpl().bands[0].objects.size(), 1u);
        d->action(QStringLiteral("actUndo"))->trigger();
        EXPECT_EQ(m->tpl().bands[0].objects.size(), 2u);

        // A drop of a variable on the footer band's body.
        const QRectF footer = d->canvas()->bandBodyRect(1);
        // bandBodyRect is in scene coordinates, so the drop lands 40 by 5 scene units inside the
        // footer body. The new text belongs to band 1.
        d->canvas()->dropExpression(QStringLiteral("[exp3]"), footer.topLeft() + QPointF(40, 5));
        ASSERT_EQ(m->tpl().bands[1].objects.size(), 1u);
        EXPECT_EQ(m->tpl().bands[1].objects[0].text, QStringLiteral("[exp3]"));

        // The runner answers the page setup dialog by choosing orientation index 1, which gives
        // Landscape. The paper size is left unchanged.
        d->action(QStringLiteral("actPageSetup"))->trigger();
        EXPECT_EQ(m->tpl().page.orientation, Orientation::Landscape);
        EXPECT_EQ(m->tpl().page.paperSize, 9);

        // The stub returns path without an extension; the file is written as path plus .fr3, as
        // the checks after design confirm.
        d->setFileChooser([&](QWidget *, const QString &) { return path; });
        d->action(QStringLiteral("actSaveAs"))->trigger();
        EXPECT_FALSE(m->isModified());
        // The template as saved. It is compared later with the report's template and with the
        // reloaded one.
        saved = m->tpl();
        // New empties the model and resets the page, and it can itself be undone. Undoing it
        // returns to the saved state, so the model reads as unmodified.
        d->action(QStringLiteral("actNew"))->trigger();
        EXPECT_TRUE(m->tpl().bands.empty());
        EXPECT_EQ(m->tpl().page, PageSetup()); // A4 portrait, 10 mm margins
        d->action(QStringLiteral("actUndo"))->trigger();
        EXPECT_FALSE(m->isModified());
        d->reject();
    };
    // setModalRunner returns the runner it replaces, which is restored after design. The runner
    // here sees every dialog: page setup is answered, a designer is driven, and anything else is
    // rejected.
    auto previous = Report::setModalRunner([&](QDialog &dialog) -> int {
        if (auto *setup = qobject_cast<PageSetupDialog *>(&dialog)) {
            setup->findChild<QComboBox *>(QStringLiteral("orientation"))->setCurrentIndex(1);
            return QDialog::Accepted;
        }
        auto *d = qobject_cast<DesignerWindow *>(&dialog);
        if (!d)
            return QDialog::Rejected;
        ++designers;
        drive(d);
        return QDialog::Rejected;
    });
    report.design(nullptr);
    Report::setModalRunner(previous);

    // The designer closed by reject, yet the report keeps the file name and the template that were
    // saved. Preparing the reloaded file with the same roster must put E0001 first on page 1.
    ASSERT_EQ(designers, 1);
    EXPECT_EQ(report.fileName(), path + QStringLiteral(".fr3"));
    EXPECT_EQ(report.reportTemplate(), saved);
    Report reloaded;
    ASSERT_TRUE(reloaded.loadFromFile(path + QStringLiteral(".fr3")));
    EXPECT_EQ(reloaded.reportTemplate(), saved);
    reloaded.registerDataSet(QStringLiteral("frxDBDataset1"), &source);
    reloaded.prepare();
    EXPECT_TRUE(reloaded.pageText(0).startsWith(QStringLiteral("E0001\n"))) << qPrintable(reloaded.pageText(0));
}

// Uses real mouse events on the canvas viewport. Pressing at 25,2.5 and releasing at 35,7.5 moves
// the text by 10 and 5 mm, so left and top end near 20 and 5. Pressing its grip and dragging about
// 10.5 and 5 mm further should give a size near 40 by 10 with left unchanged. The tolerances
// absorb pixel rounding.
TEST(Designer, AMouseDragMovesAndTheGripResizes)
{
    fixture::ensureApp();
    Report report;
    Template t;
    t.bands.push_back(fixture::band(BandKind::ReportTitle, QStringLiteral("Title"), 20, {fixture::text(QStringLiteral("x"), 10, 30)}));
    report.setTemplate(t);
    auto previous = Report::setModalRunner([&](QDialog &dialog) -> int {
        auto *d = qobject_cast<DesignerWindow *>(&dialog);
        d->resize(1000, 700);
        d->show();
        // processEvents lets the show and resize settle before positions are mapped, so
        // mapFromScene uses the final view.
        QApplication::processEvents();
        QWidget *viewport = d->canvas()->viewport();
        const QRectF body = d->canvas()->bandBodyRect(0);
        // Converts millimetres, measured from the band body's top-left corner, to viewport pixels
        // through kPxPerMm and mapFromScene.
        auto at = [&](double xMm, double yMm) {
            return d->canvas()->mapFromScene(body.topLeft() + QPointF(xMm * kPxPerMm, yMm * kPxPerMm));
        };
        // Drag the text by its middle 10 mm to the right and 5 mm down.
        QTest::mousePress(viewport, Qt::LeftButton, {}, at(25, 2.5));
        QTest::mouseMove(viewport, at(30, 5));
        QTest::mouseMove(viewport, at(35, 7.5));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, at(35, 7.5));
        QApplication::processEvents();
        const ReportObject &moved = d->model()->tpl().bands[0].objects[0];
        EXPECT_NEAR(moved.left, 20, 0.5);
        EXPECT_NEAR(moved.top, 5, 0.5);
        // The selected text's grip sits at its lower-right corner.
        QTest::mousePress(viewport, Qt::LeftButton, {}, at(49.5, 9.5));
        QTest::mouseMove(viewport, at(55, 12));
        QTest::mouseMove(viewport, at(60, 14.5));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, at(60, 14.5));
        QApplication::processEvents();
        const ReportObject &resized = d->model()->tpl().bands[0].objects[0];
        EXPECT_NEAR(resized.width, 40, 1);
        EXPECT_NEAR(resized.height, 10, 1);
        EXPECT_NEAR(resized.left, 20, 0.5);
        // Marks the model as saved so that reject closes without asking to save.
        d->model()->setSaved();
        d->reject();
        return QDialog::Rejected;
    });
    report.design(nullptr);
    Report::setModalRunner(previous);
}

// The first reject with an unsaved band raises a message box answered Cancel, and the window stays
// open. The second is answered Discard and the window closes. The band then remains in the report,
// but no file name is set.
TEST(Designer, ClosingWithUnsavedChangesAsksAndCanCancel)
{
    fixture::ensureApp();
    Report report;
    int asked = 0;
    auto previous = Report::setModalRunner([&](QDialog &dialog) -> int {
        if (qobject_cast<QMessageBox *>(&dialog)) {
            ++asked;
            return asked == 1 ? QMessageBox::Cancel : QMessageBox::Discard;
        }
        auto *d = qobject_cast<DesignerWindow *>(&dialog);
        d->show();
        d->action(QStringLiteral("actAddBand_reportTitle"))->trigger();
        d->reject(); // cancelled: stays open
        EXPECT_TRUE(d->isVisible());
        d->reject(); // discarded: closes, the report keeps the edit in memory
        EXPECT_FALSE(d->isVisible());
        return QDialog::Rejected;
    });
    report.design(nullptr);
    Report::setModalRunner(previous);
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(report.reportTemplate().bands.size(), 1u);
    EXPECT_TRUE(report.fileName().isEmpty());
}
