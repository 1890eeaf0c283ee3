// The server's INI config: defaults, paths relative to the file, and
// errors that name the line instead of falling back silently.
#include "ServerConfig.hpp"

#include <gtest/gtest.h>

using namespace hwt::appserver;

// The test parses INI text against the folder "/srv/app" and checks that relative paths are joined
// onto it, so "rights = rights.sqlite" becomes "/srv/app/rights.sqlite". The section and key names
// here are mixed case ("[Server]", "GUID"), while the error test below uses lower case, so both
// spellings are accepted. No listen key is given, so the listen address comes from the default.
TEST(ServerConfig, ReadsSectionsAndResolvesPaths)
{
    ServerConfig c = ServerConfig::parse("; comment\n[Server]\nGUID = {6B1F3A52-9C4E-4D7A-8E21-3F5C7B9D0A14}\n"
                                         "port = 0\nworkers = 8\nrights = rights.sqlite\ntime_limit_ms = 500\n"
                                         "[database DEMO]\ntype = sqlite\npath = data/DEMO.sqlite\n"
                                         "[database HR2]\ntype = postgresql\nschema = hr2\n",
                                         "/srv/app", "test.ini");
    EXPECT_EQ(c.listen, "127.0.0.1");
    EXPECT_EQ(c.port, 0);
    EXPECT_EQ(c.workers, 8);
    EXPECT_EQ(c.timeLimit.count(), 500);
    EXPECT_EQ(c.rightsPath, "/srv/app/rights.sqlite");
    // Databases come back in the order of their sections. The extra schema key, which is neither
    // type nor path, is kept in the options map.
    ASSERT_EQ(c.databases.size(), 2u);
    EXPECT_EQ(c.databases[0].path, "/srv/app/data/DEMO.sqlite");
    EXPECT_EQ(c.databases[1].type, "postgresql");
    EXPECT_EQ(c.databases[1].options.at("schema"), "hr2");
}

TEST(ServerConfig, ErrorsNameTheProblem)
{
    const std::string head = "[server]\nguid = {6B1F3A52-9C4E-4D7A-8E21-3F5C7B9D0A14}\nrights = r.sqlite\n";
    const std::string db = "[database DEMO]\ntype = sqlite\npath = d.sqlite\n";
    // Each case is a working head and database section with one thing broken, and the message must
    // contain the needle. The misspelled "prot" is refused rather than ignored. A config with no
    // database section is an error. Database names collide without regard to case, as DEMO and
    // demo show.
    struct Case { std::string text, needle; } cases[] = {
        {head + "prot = 1\n" + db, "unknown key"},
        {head + "port = 70000\n" + db, "port must be"},
        {head + "workers = many\n" + db, "workers must be"},
        {"[server]\nguid = 1234\nrights = r\n" + db, "guid"},
        {head, "no [database"},
        {head + "[database DE-MO]\ntype = sqlite\npath = x\n", "letters, digits"},
        {head + "[database DEMO]\npath = x\n", "no type"},
        {head + db + "[database demo]\ntype = sqlite\npath = y\n", "listed twice"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.needle);
        try {
            ServerConfig::parse(c.text, "/x", "t.ini");
            // This is reached only when parse returns normally. An exception other than
            // ConfigError is not caught here, so it fails the test on its own.
            ADD_FAILURE() << "accepted";
        } catch (const ConfigError &e) {
            EXPECT_NE(std::string(e.what()).find(c.needle), std::string::npos) << e.what();
        }
    }
}
