// The host's settings file and command line.
#include "HostOptions.hpp"
#include "hwt/test/Support.hpp"

#include <gtest/gtest.h>

using host::HostOptions;

// The settings file mixes key spellings (company, Database) under a lower-case [host] section, and
// every field is expected to be read, so section and key lookup must not depend on case.
TEST(HostOptions, SettingsFileThenCommandLine)
{
    hwt::test::TempDir dir;
    hwt::test::writeFile(dir.file("Host.ini"), "[host]\ncompany=Example Co\nDatabase=DEMO\nHostItem3=x\nUserName=王\nUserID=ADMIN\n");
    HostOptions o;
    host::loadHostIni(dir.file("Host.ini"), o);
    EXPECT_EQ(o.company, "Example Co");
    EXPECT_EQ(o.database, "DEMO");
    EXPECT_EQ(o.item3, "x");
    EXPECT_EQ(o.userName, "王");
    EXPECT_EQ(o.userID, "ADMIN");

    // Both "--name value" and "--name=value" are taken, and an empty value in either form
    // overwrites what the file gave; a successful parse returns an empty optional, which is why it
    // is checked with EXPECT_FALSE.
    EXPECT_FALSE(host::parseHostOptions({"--company", "Other", "--user-id=HR01", "--database=", "--item3", ""}, o));
    EXPECT_EQ(o.company, "Other");
    EXPECT_EQ(o.userID, "HR01");
    EXPECT_EQ(o.database, "");
    EXPECT_EQ(o.item3, "");
    EXPECT_EQ(o.userName, "王") << "what the command line does not name stays";

    // A settings file that does not exist is not an error here: the options keep their defaults.
    HostOptions missing;
    host::loadHostIni(dir.file("none.ini"), missing);
    EXPECT_EQ(missing.company, "");
}

TEST(HostOptions, BadCommandLines)
{
    struct Case {
        std::vector<std::string> args;
        const char *error;
    } cases[] = {
        {{"--company"}, "needs a value"},
        {{"--colour", "red"}, "unknown option --colour"},
        {{"DEMO"}, "unknown option DEMO"},
    };
    // Each bad line must yield a message containing its fragment; a bare word such as DEMO is
    // rejected as an unknown option, not taken as a positional argument.
    for (const Case &c : cases) {
        HostOptions o;
        auto error = host::parseHostOptions(c.args, o);
        ASSERT_TRUE(error.has_value());
        EXPECT_NE(error->find(c.error), std::string::npos) << *error;
    }
    HostOptions o;
    // --help is not an error: it only sets the help flag.
    EXPECT_FALSE(host::parseHostOptions({"--help"}, o));
    EXPECT_TRUE(o.help);
}
