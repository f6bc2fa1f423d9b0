/*
 * Reads the working directory with getcwd and lists a directory with opendir, readdir and stat,
 * turning each entry into a name, a joined path and a directory flag.
 */
#include "hv/core/directory.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hv {

std::string current_working_dir()
{
    char text[1024];
    if (!getcwd(text, sizeof text))
        return {};
    return text;
}

std::vector<directory_entry> read_dir(std::string path)
{
    // Only one slash is dropped: "a//" becomes "a/", and its entries get paths like "a//x".
    if (!path.empty() && path.back() == '/')
        path.pop_back();
    std::vector<directory_entry> entries;
    DIR* directory = opendir(path.c_str());
    if (!directory)
        return entries;
    while (dirent const* found = readdir(directory)) {
        std::string const name = found->d_name;
        if (name == "." || name == "..")
            continue;
        directory_entry entry;
        entry.name = name;
        entry.path = path + "/" + name;
        struct stat status;
        // stat follows symbolic links, so a link to a directory is marked as one; on failure
        // is_directory stays false.
        if (stat(entry.path.c_str(), &status) == 0)
            entry.is_directory = S_ISDIR(status.st_mode);
        else
            std::perror(("The following error occurred with " + entry.path).c_str());
        // Done after stat, so stat saw the path with its original backslashes.
        std::replace(entry.path.begin(), entry.path.end(), '\\', '/');
        entries.push_back(std::move(entry));
    }
    closedir(directory);
    return entries;
}

} // namespace hv
