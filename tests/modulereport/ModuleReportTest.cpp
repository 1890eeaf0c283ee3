// The report actions of the window: what frxReport1GetValue answers, what
// preview and design do with and without a roster, and the installed
// roster template over a generated roster. The window starts against a
// scripted application server that knows the rights query, the company
// settings, the schedule and the roster statement.
#include "MainFormUnit.hpp"
#include "ScriptedServer.hpp"
#include "TextPacket.hpp"
#include "WindowTestSupport.hpp"
#include "hwt/report/DesignerWindow.hpp"
#include "hwt/report/PreviewWindow.hpp"
#include "hwt/report/Template.hpp"

#include <QTreeWidget>

using namespace redo13;
using hwt::Variant;
using hwt::remote::Reply;
using hwt::remote::Request;

namespace {

// The roster's 26 columns in the order the scripted server returns them. The designer test expects
// this same count of fields.
const std::vector<std::string> kRosterFields{"SI0", "SI1", "SI2", "SI8", "SI9", "SI5", "SI11", "SI3", "SI4",
                                             "SI7", "SI10", "SI6", "SI19", "SI12", "SI13", "SI14", "SI15", "SI16",
                                             "SI17", "SI20", "SI21", "SI22", "SI18", "SI23", "II", "SI24"};

// SI0 and SI17 get the number, SI1 the name and SI3 the department. Every other column gets
// "<field>-<number>", such as "SI2-E003", so each cell can be traced to its row.
TextRow rosterRow(const std::string &number, const std::string &name, const std::string &dept)
{
    TextRow row;
    for (const std::string &f : kRosterFields) {
        if (f == "SI0" || f == "SI17") row.emplace_back(number);
        else if (f == "SI1") row.emplace_back(name);
        else if (f == "SI3") row.emplace_back(dept);
        else row.emplace_back(f + "-" + number);
    }
    return row;
}

// The reply echoes the request's arguments and replaces only args[2]. The rights call is
// recognised by its method name and every other call by a table name in the SQL text. Any
// statement that names none of CMSML, QEVTD or QEVMK gets the roster.
Reply answer(const Request &request)
{
    Reply r{true, "", request.args};
    if (request.method == "GetUserProgramLevel") {
        // The rights query always gets this fixed nine-element answer.
        r.args[2] = Variant::arrayOf({std::string("Y"), std::string("1"), std::string("2"), std::string("3"), std::string("4"),
                                      std::string("5"), std::string("6"), std::string("7"), std::string("8")});
        return r;
    }
    const std::string sql = request.args[1].textAt(2);
    if (sql.find("CMSML") != std::string::npos) {
        r.args[2] = TextPacket({"ML003", "MA001", "MA002", "MA011"}, {{"Example Co", "1", "x", "y"}});
    } else if (sql.find("QEVTD") != std::string::npos) {
        // The schedule columns are TD001 and TD002 followed by one column per day, numbered day+2
        // and padded to three digits: day 1 gives TD003, day 31 gives TD033. The reply has no
        // rows.
        std::vector<std::string> names{"TD001", "TD002"};
        for (int day = 1; day <= 31; ++day)
            names.push_back(QStringLiteral("TD%1").arg(day + 2, 3, 10, QLatin1Char('0')).toStdString());
        r.args[2] = TextPacket(names, {});
    } else if (sql.find("QEVMK") != std::string::npos) {
        r.args[2] = TextPacket({"MK001", "MK027"}, {});
    } else {
        // Out of number order: the report must show the roster's index order.
        r.args[2] = TextPacket(kRosterFields, {rosterRow("E003", "王五", "Sales"), rosterRow("E001", "張三", "Admin"),
                                               rosterRow("E002", "李四", "Admin")});
    }
    return r;
}

// Written as the language file in SetUp. Spaced and BlankKey test how quoted values and blank
// values come back from frxReport1GetValue.
const char *kLanguage = "[message]\n"
                        "cmbProper=在職,入廠,全部,離職\n"
                        "cmbOrderBy=工號,部門,姓名,職等\n"
                        "cmbOK=全部,在職\n"
                        "MYID005=離職人員名冊\n"
                        "MYID006=在職人員名冊\n"
                        "MYID008=工號\n"
                        "ID0018=資料產生完成\n"
                        "Spaced=\"  有空白  \"\n" // the quotes keep the blanks in the text
                        "BlankKey=   \n";

class ModuleReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The recording backend is installed for each test and removed last in TearDown.
        hwt::ui::setBackend(&ui);
        // Start-up reads the server address from this file, so it must exist before start() runs.
        root.write(QStringLiteral("c_dsbin/HWTClient.Ini"),
                   QStringLiteral("[ServerInformation]\nComputerName=127.0.0.1\nServerPort=%1\n").arg(server.port()).toUtf8());
        root.write(QStringLiteral("Language/REDO13_set.ini"), kLanguage);
        // Preview and design dialogs never block: the runner records each dialog's class, lets
        // onDialog inspect it, and returns Rejected. The previous runner is put back in TearDown.
        previousRunner = hwt::report::Report::setModalRunner([this](QDialog &dialog) {
            dialogs << dialog.metaObject()->className();
            if (onDialog)
                onDialog(dialog);
            return int(QDialog::Rejected);
        });
    }
    void TearDown() override
    {
        hwt::report::Report::setModalRunner(previousRunner);
        // Teardown runs in reverse order of setup: the form first, then the module, then the
        // backend.
        form.reset();
        windowtest::releaseModule();
        hwt::ui::setBackend(nullptr);
    }
    void start()
    {
        form = std::make_unique<TfrmMain>();
        ASSERT_TRUE(form->startupSucceeded());
    }
    void installTemplate()
    {
        // The template installed with the program is read from the source tree named by
        // HWT_SOURCE_DIR. It is copied to c_rpt in the fake root, where start-up looks for it.
        QFile f(qEnvironmentVariable("HWT_SOURCE_DIR") + QStringLiteral("/install/c_rpt/REDO13.fr3"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        root.write(QStringLiteral("c_rpt/REDO13.fr3"), f.readAll());
    }
    // The value starts out as the name itself. frxReport1GetValue replaces it only for names it
    // knows, so unknown names come back unchanged.
    QString ask(const QString &name)
    {
        QVariant value(name);
        form->frxReport1GetValue(name, value);
        return value.toString();
    }

    hwt::ui::RecordingBackend ui;
    windowtest::FakeRoot root;
    // As a member, the server is built before SetUp runs, so its port is already known when the
    // client settings are written.
    ScriptedServer server{answer};
    std::unique_ptr<TfrmMain> form;
    QStringList dialogs;
    std::function<void(QDialog &)> onDialog;
    hwt::report::Report::ModalRunner previousRunner;
};

} // namespace

TEST_F(ModuleReport, VariablesFollowTheControlsTheConditionsAndTheLanguageFiles)
{
    start();
    // A generation is needed first, because exp3 returns the conditions of the last generation.
    form->btDataBringClick();
    ASSERT_TRUE(DM->cdsResu1.active());
    ASSERT_FALSE(form->conditionText().isEmpty());
    const QString cEx = form->conditionText();

    // The controls are changed after the generation. exp1 and exp2 follow the current controls,
    // while exp3 keeps the generation's text.
    form->cmbProper->setCurrentIndex(3);
    form->cmbOrderBy->setCurrentIndex(1);
    const struct {
        const char *name;
        QString expected;
    } cases[] = {
        {"CompanyName", QStringLiteral("Example Co")}, // no language text for the key
        {"exp1", QStringLiteral("離職人員名冊")},        // leaving-date roster
        {"exp2", QStringLiteral("Y")},                  // ordered by department
        {"exp3", cEx},                                  // the last generation's conditions
        {"ID0018", QStringLiteral("資料產生完成")},
        {"Spaced", QStringLiteral("  有空白  ")},        // given untrimmed
        {"BlankKey", QStringLiteral("BlankKey")},      // blank text: left as passed
        {"NoSuchKey", QStringLiteral("NoSuchKey")},
        {"companyname", QStringLiteral("companyname")}, // names compare with their case
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ask(QString::fromUtf8(c.name)), c.expected);
    }

    // Order index 2 is not the department order, so exp2 turns to "N". Only index 1 gives "Y".
    form->cmbProper->setCurrentIndex(0);
    form->cmbOrderBy->setCurrentIndex(2);
    EXPECT_EQ(ask(QStringLiteral("exp1")), QStringLiteral("在職人員名冊"));
    EXPECT_EQ(ask(QStringLiteral("exp2")), QStringLiteral("N"));
    EXPECT_EQ(ask(QStringLiteral("exp3")), cEx); // the controls changed, the conditions did not

    // A language text for the key CompanyName wins over the company's name.
    root.write(QStringLiteral("Language/REDO13_set.ini"), QByteArray(kLanguage) + "CompanyName=語言公司\n");
    // The file is rewritten after start-up and the new text is returned, so the language file is
    // read again at each lookup.
    EXPECT_EQ(ask(QStringLiteral("CompanyName")), QStringLiteral("語言公司"));
}

TEST_F(ModuleReport, PreviewAndDesignDoNothingBeforeAGeneration)
{
    start();
    // With no roster yet, both buttons return without opening a dialog or showing a message.
    form->btPreviewClick();
    form->btDesignClick();
    EXPECT_TRUE(dialogs.isEmpty());
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ModuleReport, WithoutATemplateThePreviewIsOneEmptyPage)
{
    start();
    form->btDataBringClick();
    form->btPreviewClick();
    EXPECT_EQ(dialogs, QStringList{QStringLiteral("hwt::report::PreviewWindow")});
    EXPECT_EQ(form->frxReport1->pageCount(), 1);
    EXPECT_TRUE(form->frxReport1->pageText(0).isEmpty());
    // The designer's Save as proposes the template the start-up looks for.
    EXPECT_TRUE(form->frxReport1->fileName().isEmpty());
    // With no template loaded, fileName is empty, but the Save as suggestion points at the path
    // start-up reads.
    EXPECT_EQ(form->frxReport1->suggestedFileName(), root.path() + QStringLiteral("c_rpt/REDO13.fr3"));
}

TEST_F(ModuleReport, TheInstalledTemplatePrintsTheRosterInIndexOrder)
{
    installTemplate();
    start();
    form->btDataBringClick();
    // The server sent E003 first. With order index 0 the page must still list E001, E002 and E003
    // in that order.
    form->cmbOrderBy->setCurrentIndex(0);
    form->btPreviewClick();
    ASSERT_EQ(dialogs.size(), 1);
    const QString page = form->frxReport1->pageText(0);
    EXPECT_TRUE(page.startsWith(QStringLiteral("Example Co\n在職人員名冊\n") + form->conditionText() + QStringLiteral("\n工號\n")))
        << qPrintable(page);
    EXPECT_LT(page.indexOf(QStringLiteral("E001\n張三")), page.indexOf(QStringLiteral("E002\n李四")));
    EXPECT_LT(page.indexOf(QStringLiteral("E002\n李四")), page.indexOf(QStringLiteral("E003\n王五")));
    EXPECT_FALSE(page.contains(QStringLiteral("\nAdmin\n"))); // not grouped by department
    EXPECT_TRUE(page.contains(QStringLiteral("第 1 頁 / 共 1 頁")));
    // The roster stays open after the preview, so the next reader can still use it.
    EXPECT_TRUE(DM->cdsResu1.active()); // the roster stays open for the next reader

    // Ordered by department: the department groups show, prepared anew.
    form->cmbOrderBy->setCurrentIndex(1);
    // With order index 1 the report is prepared again, and the department header Admin now comes
    // before E001.
    form->btPreviewClick();
    EXPECT_TRUE(form->frxReport1->pageText(0).contains(QStringLiteral("\nAdmin\nE001\n")));
}

TEST_F(ModuleReport, TheDesignerOpensOnTheRosterFieldsAndVariables)
{
    installTemplate();
    start();
    form->btDataBringClick();
    int fields = 0;
    QStringList variables;
    onDialog = [&](QDialog &dialog) {
        // An ASSERT inside the lambda returns only from the lambda. The checks after btDesignClick
        // still run.
        auto *designer = qobject_cast<hwt::report::DesignerWindow *>(&dialog);
        ASSERT_NE(designer, nullptr);
        EXPECT_EQ(designer->model()->tpl().page.orientation, hwt::report::Orientation::Landscape);
        const QTreeWidget *tree = designer->dataTree();
        // Top-level item 0 of the data tree holds the roster fields and item 1 holds the
        // variables.
        fields = tree->topLevelItem(0)->childCount();
        for (int i = 0; i < tree->topLevelItem(1)->childCount(); ++i)
            variables << tree->topLevelItem(1)->child(i)->text(0);
    };
    form->btDesignClick();
    EXPECT_EQ(dialogs, QStringList{QStringLiteral("hwt::report::DesignerWindow")});
    EXPECT_EQ(fields, 26);
    EXPECT_EQ(variables.mid(0, 4), (QStringList{QStringLiteral("CompanyName"), QStringLiteral("exp1"),
                                                QStringLiteral("exp2"), QStringLiteral("exp3")}));
}

TEST_F(ModuleReport, AnUnreadableTemplateFailsTheStartUp)
{
    // A band of an unknown kind makes the template unreadable, and start-up then fails without a
    // message box.
    root.write(QStringLiteral("c_rpt/REDO13.fr3"), "<report><page><band kind='bogus'/></page></report>");
    form = std::make_unique<TfrmMain>();
    EXPECT_FALSE(form->startupSucceeded());
    EXPECT_TRUE(ui.messages.empty());
}

int main(int argc, char **argv)
{
    // One QApplication per process, made before any test starts a window.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
