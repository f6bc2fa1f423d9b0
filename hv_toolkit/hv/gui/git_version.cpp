/*
 * Exposes the component commit ids that the build supplies as macros, as one id, as a map or as
 * printable text.
 */
#include "hv/gui/git_version.h"

#include "hv/gui/build_info.h"

#include <sstream>

// A std::map keeps its keys sorted, which gives versions_formatted its name order.
std::map<std::string, std::string> const git_version::_versions = {
    { "application", TW_GIT_APPLICATION },
    { "hv_infrastructure", TW_GIT_HV_INFRASTRUCTURE },
    { "hv_toolkit", TW_GIT_HV_TOOLKIT },
};

std::string git_version::version() { return TW_GIT_APPLICATION; }

std::map<std::string, std::string> git_version::versions() { return _versions; }

std::string git_version::versions_formatted()
{
    std::stringstream out;
    for (auto const& component : _versions)
        out << "Component: " << component.first << "\tVersion: " << component.second << std::endl;
    return out.str();
}
