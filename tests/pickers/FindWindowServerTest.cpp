// FindWindow.DLL against a real application server: the list comes from the
// company database through GetDataSet as the user the caller names, the
// user filters and chooses, or cancels.
#include "QtTestEnvironment.hpp"

#include "hwt/DynamicLibrary.hpp"
#include "hwt/Ui.hpp"
#include "hwt/Variant.hpp"
#include "hwt/test/Support.hpp"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <memory>
#include <ostream>

// PrintTo is declared inside Qt's namespace so that gtest finds it by argument-dependent lookup
// and prints a QString in failure messages as quoted text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// Registers the Qt environment once, during static initialisation; the pointer is stored only so
// that the call runs.
const auto *const qtEnvironment = ::testing::AddGlobalTestEnvironment(new pickertest::QtEnvironment);

using F2WindowsFn = void (*)(HwtVariant *, const HwtVariant *, const HwtVariant *, const HwtVariant *);

class FindWindowServer : public ::testing::Test {
protected:
    // Runs once for the suite. It fills company HWT01 with four ADMMA rows, creates a rights
    // database that knows only user U001 (wang), starts the server on both databases, and writes a
    // client settings file into "root" holding the server's port and guid.
    static void SetUpTestSuite()
    {
        dir = std::make_unique<hwt::test::TempDir>();
        const std::string company = hwt::test::makeEmptyCompany(dir->path(), "HWT01");
        hwt::test::runSql(company, "INSERT INTO ADMMA(MA001,MA002) VALUES"
                                   " ('A001','Sales'),('A002','Stores'),('B100','Accounts'),('B200','Sales support');");
        const std::string rights = hwt::test::makeRightsDb(dir->file("rights.sqlite"), {{"U001", "wang", true, false}});
        server = std::make_unique<hwt::test::AppServerProcess>(hwt::test::AppServerProcess::Options{
            .dir = dir->path(), .rights = rights, .databases = {{"HWT01", company}}});
        hwt::test::writeClientIni(dir->file("root"), server->port(), server->guid());
    }
    // Stops the server before deleting its directory, reversing the order of setup.
    static void TearDownTestSuite()
    {
        server.reset();
        dir.reset();
    }

    // Calls F2Windows as the module does, with `act` playing the user.
    hwt::Variant pick(const std::string &userID, const std::string &current, std::function<void(QWidget *)> act)
    {
        // The library is loaded again for each call and unloaded when `library` goes out of scope.
        hwt::DynamicLibrary library(FINDWINDOW_PATH);
        EXPECT_TRUE(library.loaded()) << library.error();
        auto entry = library.entry<F2WindowsFn>("F2Windows");
        hwt::Variant result;
        // A missing entry point has no expectation here of its own, so the test sees an empty
        // result.
        if (!entry) return result;
        // The third element is the directory that holds the client settings file, with a trailing
        // slash.
        const hwt::Variant context = hwt::Variant::arrayOf({"wang", userID, dir->file("root") + "/", int32_t(7)});
        // The statement uses the T-SQL form TOP 10 on HWT01.dbo, so it goes through the server's
        // rewrite. The second element names the code column, and the third is the text to
        // preselect.
        const hwt::Variant query = hwt::Variant::arrayOf(
            {"select distinct TOP 10 MA001,MA002 FROM HWT01.dbo.ADMMA", "MA001", current, ""});
        const hwt::Variant titles = hwt::Variant::arrayOf({"部门代码", "部门名称"});
        // The action is registered before the call, because the entry does not return until its
        // modal window is closed; with no action, no window is expected.
        if (act) pickertest::whenModal(act);
        entry(result.raw(), context.raw(), query.raw(), titles.raw());
        return result;
    }

    // These are shared by every test in the suite, so the server and the company data are set up
    // only once.
    static std::unique_ptr<hwt::test::TempDir> dir;
    static std::unique_ptr<hwt::test::AppServerProcess> server;
};

std::unique_ptr<hwt::test::TempDir> FindWindowServer::dir;
std::unique_ptr<hwt::test::AppServerProcess> FindWindowServer::server;

// TOP 10 is larger than the four rows, so all four are listed. The header comes from the titles
// argument, and typing "ACC" then Return leaves and accepts only B100.
TEST_F(FindWindowServer, ListsTheRowsFiltersAndReturnsTheChosenCode)
{
    int listed = -1;
    QString preselected, header;
    const hwt::Variant result = pick("U001", "A002", [&](QWidget *window) {
        auto *table = window->findChild<QTableView *>("candidateTable");
        auto *filter = window->findChild<QLineEdit *>("filterEdit");
        ASSERT_TRUE(table && filter);
        listed = table->model()->rowCount();
        header = table->model()->headerData(0, Qt::Horizontal).toString();
        preselected = table->currentIndex().data().toString();
        QTest::keyClicks(filter, "ACC");
        QTest::keyClick(filter, Qt::Key_Return);
    });
    EXPECT_EQ(listed, 4);
    EXPECT_EQ(header, QString::fromUtf8("部门代码"));
    EXPECT_EQ(preselected, "A002");
    // The result is an array holding the chosen code at index 0 and its name at index 1.
    ASSERT_TRUE(result.isArray());
    EXPECT_EQ(result.textAt(0), "B100");
    EXPECT_EQ(result.textAt(1), "Accounts");
}

TEST_F(FindWindowServer, CancelReturnsNothing)
{
    const hwt::Variant result = pick("U001", "", [](QWidget *window) {
        window->findChild<QDialogButtonBox *>("buttons")->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_TRUE(result.isEmpty());
}

TEST_F(FindWindowServer, AUserTheServerDoesNotKnowGetsAnErrorBoxAndNoWindow)
{
    // Message boxes are recorded instead of shown for as long as `scope` lives.
    hwt::ui::RecordingBackend boxes;
    hwt::ui::ScopedBackend scope(boxes);
    // INTRUDER is not in the rights database, so the call has to fail before any window opens; a
    // null action means nothing plays the user.
    const hwt::Variant result = pick("INTRUDER", "", nullptr);
    EXPECT_TRUE(result.isEmpty());
    ASSERT_EQ(boxes.messages.size(), 1u);
    EXPECT_TRUE(boxes.messages[0].text.startsWith("The lookup list could not be shown.")) << boxes.messages[0].text.toStdString();
}

} // namespace
