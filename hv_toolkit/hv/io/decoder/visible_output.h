#pragma once
// A session's output as it reaches the program's console: its printable
// text as it came, line feeds and tabs included, and every other byte shown
// as \xNN: the C0 and C1 controls and delete, the characters that change how
// text around them reads or where a line ends (bidi and other format
// controls, the line and paragraph separators, code points not assigned),
// and every byte that is no part of well-formed UTF-8. A session can then
// neither move the cursor, clear the screen, set the window's title nor write
// the terminal's clipboard, and no line it writes reads otherwise than its
// bytes.
#include <cstddef>
#include <string>

namespace hv::decoder {

// One pipe's output, read after read.
class visible_output {
public:
    // Appends the visible text of the bytes read next to out, whole
    // characters and escapes only and at most room bytes of it; false when
    // some were left out for want of room. A UTF-8 sequence cut at the end
    // of the bytes is held until the rest of it arrives.
    bool append(char const* bytes, std::size_t size, std::string& out, std::size_t room);
    // The same for what is still held when the output ends: a sequence that
    // never ended is shown byte by byte.
    bool finish(std::string& out, std::size_t room);

private:
    bool pass(std::string const& bytes, bool ended, std::string& out, std::size_t room);

    std::string held;
};

} // namespace hv::decoder
