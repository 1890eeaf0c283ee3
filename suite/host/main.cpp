// main.cpp — the suite's host application: opens the roster report module.
#include "HostOptions.hpp"
#include "HostRun.hpp"

#include <iostream>

int main(int argc, char **argv)
{
    const std::string folder = host::executableFolder();
    host::HostOptions options;
    host::loadHostIni(folder + "/Host.ini", options);
    if (auto error = host::parseHostOptions(std::vector<std::string>(argv + 1, argv + argc), options)) {
        std::cerr << "Host: " << *error << "\n" << host::usageText(argv[0]);
        return 2;
    }
    if (options.help) {
        std::cout << host::usageText(argv[0]);
        return 0;
    }
    return host::runModule(folder + "/REDO13.so", options, std::cout, std::cerr);
}
