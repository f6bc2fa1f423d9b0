#pragma once
// The toolkit's string class: a std::string, kept as a type of its own so that
// toolkit interfaces that edit a private copy of a text can say so.
#include <string>

namespace hv {

class string : public std::string {
public:
    using std::string::string;
    string() = default;
    string(std::string const& s)
        : std::string(s)
    {
    }
    string(std::string&& s)
        : std::string(std::move(s))
    {
    }
};

} // namespace hv
