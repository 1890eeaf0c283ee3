// HostOptions.cpp — the host's settings file and command line.
#include "HostOptions.hpp"

#include "hwt/Profile.hpp"

#include <utility>

namespace host {

namespace {

// Pairs an option's spelling with the HostOptions member it fills, so one loop in parseHostOptions
// handles every string option.
struct OptionField {
    const char *name;
    std::string HostOptions::*field;
};

const OptionField kOptions[] = {
    {"--company", &HostOptions::company},     {"--database", &HostOptions::database},
    {"--item3", &HostOptions::item3},         {"--user-name", &HostOptions::userName},
    {"--user-id", &HostOptions::userID},
};

} // namespace

void loadHostIni(const std::string &path, HostOptions &options)
{
    const auto ini = hwt::profile::ProfileFile::open(path);
    // Each key of section [Host] maps to the member it fills; a key the file lacks leaves that
    // member untouched, so values set before this call survive.
    const std::pair<const char *, std::string HostOptions::*> keys[] = {
        {"Company", &HostOptions::company},   {"Database", &HostOptions::database}, {"HostItem3", &HostOptions::item3},
        {"UserName", &HostOptions::userName}, {"UserID", &HostOptions::userID},
    };
    for (const auto &[key, field] : keys) {
        if (auto value = ini.value("Host", key)) options.*field = *value;
    }
}

std::optional<std::string> parseHostOptions(const std::vector<std::string> &args, HostOptions &options)
{
    // Arguments are read left to right, so a repeated option keeps its last value; help only sets
    // a flag and parsing goes on.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        bool known = false;
        for (const OptionField &option : kOptions) {
            const std::string name = option.name;
            if (arg == name) {
                if (i + 1 >= args.size()) return "option " + name + " needs a value";
                options.*option.field = args[++i];
                known = true;
                break;
            }
            // The "--name=value" form: for "--user-id=42" the prefix "--user-id=" is 10
            // characters, leaving "42"; "--company=" gives an empty value, which is accepted.
            if (arg.rfind(name + "=", 0) == 0) {
                options.*option.field = arg.substr(name.size() + 1);
                known = true;
                break;
            }
        }
        // Stops at the first argument that matches no option, with the fields of earlier arguments
        // already set.
        if (!known) return "unknown option " + arg;
    }
    return std::nullopt;
}

std::string usageText(const std::string &program)
{
    return "Usage: " + program +
           " [--company NAME] [--database DB] [--item3 TEXT] [--user-name NAME] [--user-id ID]\n"
           "Opens the roster report module (REDO13.so beside this program) for the\n"
           "given company and user. Defaults come from Host.ini beside this program,\n"
           "section [Host], keys Company, Database, HostItem3, UserName, UserID.\n";
}

} // namespace host
