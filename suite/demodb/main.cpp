// hwt-demo-db — creates a demo company database and its rights database.
//
//   hwt-demo-db --out DIR [--name DEMO] [--employees N] [--seed S] [--month yyyymm]
//               [--server-config FILE --guid {...} [--port P]]
//               [--postgres CONNINFO [--schema S] [--reader ROLE]]
//
// Writes DIR/NAME.sqlite and DIR/rights.sqlite; with --server-config also
// an hwt-appserver config serving them. The default month is the current
// one, so the demo shows today's schedule. With --postgres the same rows
// are also copied into schema S (default: NAME in lower case) of that
// PostgreSQL database, with a role ROLE (default hwt_reader) that may only
// read them (PgCompany.hpp), and the server config serves the schema.
#include "DemoCompany.hpp"
#include "PgCompany.hpp"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

using namespace hwt::demodb;

int main(int argc, char **argv)
{
    DemoOptions o;
    std::string serverConfig, guid, port = "211";
    PgProvisionOptions pg;
    auto usage = [] {
        std::fprintf(stderr, "usage: hwt-demo-db --out DIR [--name DEMO] [--employees N] [--seed S] [--month yyyymm]\n"
                             "                   [--server-config FILE --guid {GUID} [--port P]]\n"
                             "                   [--postgres CONNINFO [--schema S] [--reader ROLE]]\n");
        return 2;
    };
    try {
        for (int i = 1; i < argc; ++i) {
            std::string a = argv[i];
            if (i + 1 >= argc) return usage();
            std::string v = argv[++i];
            if (a == "--out") o.dir = v;
            else if (a == "--name") o.name = v;
            else if (a == "--employees") o.employees = std::stoi(v);
            else if (a == "--seed") o.seed = std::stoull(v);
            else if (a == "--month") o.month = v;
            else if (a == "--server-config") serverConfig = v;
            else if (a == "--guid") guid = v;
            else if (a == "--port") port = v;
            else if (a == "--postgres") pg.adminConninfo = v;
            else if (a == "--schema") pg.schema = v;
            else if (a == "--reader") pg.readerRole = v;
            else return usage();
        }
        if (o.dir.empty() || (!serverConfig.empty() && guid.empty())) return usage();
        std::string company = makeDemoCompany(o);
        std::string rights = o.dir + "/rights.sqlite";
        makeRightsDatabase(rights, demoUsers());
        std::printf("%s\n%s\n", company.c_str(), rights.c_str());
        if (!pg.adminConninfo.empty()) {
            if (pg.schema.empty())
                for (char c : o.name) pg.schema += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
            copyCompanyToPostgres(company, pg);
            std::printf("postgresql schema %s\n", pg.schema.c_str());
        }
        if (!serverConfig.empty()) {
            std::ofstream out(serverConfig, std::ios::trunc);
            out << "[server]\nlisten = 127.0.0.1\nport = " << port << "\nguid = " << guid << "\nworkers = 4\n"
                << "rights = " << rights << "\n\n[database " << o.name << "]\n";
            if (pg.adminConninfo.empty())
                out << "type = sqlite\npath = " << company << "\n";
            else
                out << "type = postgresql\nconninfo = " << readerConninfo(pg.adminConninfo, pg.readerRole)
                    << "\nschema = " << pg.schema << "\n";
            if (!out) throw std::runtime_error("Cannot write " + serverConfig);
            std::printf("%s\n", serverConfig.c_str());
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "hwt-demo-db: %s\n", e.what());
        return 1;
    }
    return 0;
}
