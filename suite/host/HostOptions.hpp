// HostOptions.hpp — what the host hands the module, from its settings file
// Bin/Host.ini (section [Host]) and its command line, the command line
// winning.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace host {

struct HostOptions {
    std::string company;   // host array element 1
    std::string database;  // element 2
    std::string item3;     // element 3, passed on to the rights query
    std::string userName;  // element 4
    std::string userID;    // element 5
    bool help = false;
};

// Keys Company, Database, HostItem3, UserName, UserID of section [Host];
// a missing file or key leaves the field as it is.
void loadHostIni(const std::string &path, HostOptions &options);

// Parses --company, --database, --item3, --user-name, --user-id (each as
// "--name value" or "--name=value") and --help over `options`. Returns an
// error text for an unknown option or a missing value.
std::optional<std::string> parseHostOptions(const std::vector<std::string> &args, HostOptions &options);

std::string usageText(const std::string &program);

} // namespace host
