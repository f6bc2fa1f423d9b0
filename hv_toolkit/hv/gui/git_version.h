#pragma once
// Which commits the program was built from: the short commit id of each source
// component, fixed by the build system when the program is built.
#include <map>
#include <string>

class git_version {
public:
    // The application's commit id.
    static std::string version();
    // Component name ("application", "hv_infrastructure", "hv_toolkit") to id.
    static std::map<std::string, std::string> versions();
    // "Component: <name>\tVersion: <id>" and a line end per component, in name
    // order.
    static std::string versions_formatted();

    static std::map<std::string, std::string> const _versions;
};
