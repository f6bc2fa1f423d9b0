#pragma once
// The working directory and directory listings.
#include <string>
#include <vector>

namespace hv {

struct directory_entry {
    std::string name; // as the directory returns it
    std::string path; // the listed path, "/" and the name, backslashes turned into '/'
    bool is_directory = false; // symbolic links followed
};

// Empty when the path cannot be had (1024 characters or more, a removed
// directory).
std::string current_working_dir();

// The entries in the directory's own order, without "." and "..". One
// trailing '/' of `path` is dropped. A directory that cannot be opened lists
// as empty; an entry whose status cannot be taken is reported on standard
// error and listed as no directory.
std::vector<directory_entry> read_dir(std::string path);

} // namespace hv
