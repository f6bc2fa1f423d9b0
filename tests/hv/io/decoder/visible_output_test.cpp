// A session's output as it reaches the program's console: printable text,
// line feeds, tabs and UTF-8 pass as they came; every other byte shows as
// \xNN: controls a terminal obeys (C0, delete, C1 as raw bytes or as UTF-8),
// characters that reorder text or break lines, and bytes outside
// well-formed UTF-8, also where a read cuts a sequence in two; the room given
// holds whole characters and escapes.
#include "hv/io/decoder/visible_output.h"

#include <gtest/gtest.h>

#include <string>

namespace decoder = hv::decoder;

namespace {

std::string shown(std::string const& bytes)
{
    decoder::visible_output output;
    std::string out;
    EXPECT_TRUE(output.append(bytes.data(), bytes.size(), out, SIZE_MAX));
    EXPECT_TRUE(output.finish(out, SIZE_MAX));
    return out;
}

} // namespace

TEST(visible_output, controls_show_as_escapes_and_the_rest_as_it_came)
{
    struct case_ {
        std::string bytes;
        std::string shown;
    };
    for (case_ const& c : {
             case_ { "FreeImage Error: bad\tCRC\n", "FreeImage Error: bad\tCRC\n" },
             // The window's title, the terminal's clipboard, a cleared screen.
             case_ { "\x1b]0;title\x07", "\\x1b]0;title\\x07" },
             case_ { "\x1b]52;c;cGFzdGU=\x1b\\", "\\x1b]52;c;cGFzdGU=\\x1b\\" },
             case_ { "\x1b[2J\r\x7f", "\\x1b[2J\\x0d\\x7f" },
             case_ { std::string("a\0b", 3), "a\\x00b" },
             // C1 controls as raw bytes (CSI, OSC) and as UTF-8 (U+009B).
             case_ { "\x9b"
                     "2J\x9d",
                 "\\x9b2J\\x9d" },
             case_ { "\xc2\x9b"
                     "2J\xc2\x80",
                 "\\xc2\\x9b2J\\xc2\\x80" },
             // Printable text in UTF-8.
             case_ { "Gr\xc3\xbc\xc3\x9f\x65 \xe2\x82\xac \xf0\x9f\x98\x80 \xe4\xb8\xad",
                 "Gr\xc3\xbc\xc3\x9f\x65 \xe2\x82\xac \xf0\x9f\x98\x80 \xe4\xb8\xad" },
             // Characters that turn the text around them (U+202E, U+2066,
             // U+200F, U+061C), hide themselves (U+200B, U+FEFF) or end a
             // line where no line feed is (U+2028, U+2029, U+0085).
             case_ { "a\xe2\x80\xaegnp.exe", "a\\xe2\\x80\\xaegnp.exe" },
             case_ { "\xe2\x81\xa6\xe2\x80\x8f\xd8\x9c", "\\xe2\\x81\\xa6\\xe2\\x80\\x8f\\xd8\\x9c" },
             case_ { "\xe2\x80\x8b\xef\xbb\xbf", "\\xe2\\x80\\x8b\\xef\\xbb\\xbf" },
             case_ { "a\xe2\x80\xa8"
                     "b\xe2\x80\xa9"
                     "c\xc2\x85",
                 "a\\xe2\\x80\\xa8b\\xe2\\x80\\xa9c\\xc2\\x85" },
             // Code points never assigned: U+FFFF, U+10FFFF.
             case_ { "\xef\xbf\xbf\xf4\x8f\xbf\xbf", "\\xef\\xbf\\xbf\\xf4\\x8f\\xbf\\xbf" },
             // Bytes outside well-formed UTF-8: overlong forms, a surrogate,
             // bytes no sequence has, lone continuations, a lead byte whose
             // sequence breaks off or never ends.
             case_ { "\xc0\xaf\xe0\x80\xaf", "\\xc0\\xaf\\xe0\\x80\\xaf" },
             case_ { "\xed\xa0\x80", "\\xed\\xa0\\x80" },
             case_ { "\xfe\xff\xf5\x80", "\\xfe\\xff\\xf5\\x80" },
             case_ { "a\x80"
                     "b\xbf",
                 "a\\x80b\\xbf" },
             case_ { "\xe2\x9b", "\\xe2\\x9b" },
             case_ { "\xe2\x82x", "\\xe2\\x82x" },
             case_ { "\xc2", "\\xc2" },
         }) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(shown(c.bytes), c.shown);
    }
}

TEST(visible_output, a_sequence_cut_by_a_read_is_held_until_its_rest_arrives)
{
    // U+009B, a C1 control, and U+20AC, a euro sign, each cut after every
    // byte.
    for (std::string const& bytes : { std::string("<\xc2\x9b>"), std::string("<\xe2\x82\xac>") })
        for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
            SCOPED_TRACE(cut);
            decoder::visible_output output;
            std::string out;
            EXPECT_TRUE(output.append(bytes.data(), cut, out, SIZE_MAX));
            EXPECT_TRUE(output.append(bytes.data() + cut, bytes.size() - cut, out, SIZE_MAX));
            EXPECT_EQ(out, bytes[1] == '\xc2' ? std::string("<\\xc2\\x9b>") : bytes);
        }
    // A sequence that never ends is shown at the end as the bytes it has.
    decoder::visible_output output;
    std::string out;
    EXPECT_TRUE(output.append("x\xc2", 2, out, SIZE_MAX));
    EXPECT_EQ(out, "x");
    EXPECT_TRUE(output.finish(out, SIZE_MAX));
    EXPECT_EQ(out, "x\\xc2");
}

TEST(visible_output, the_room_holds_whole_characters_and_escapes_only)
{
    std::string const bytes = "ab\x1b\xe2\x82\xac";
    struct case_ {
        std::size_t room;
        std::string shown;
    };
    for (case_ const& c : { case_ { 2, "ab" }, case_ { 5, "ab" }, case_ { 6, "ab\\x1b" }, case_ { 8, "ab\\x1b" },
             case_ { 9, "ab\\x1b\xe2\x82\xac" } }) {
        SCOPED_TRACE(c.room);
        decoder::visible_output output;
        std::string out;
        EXPECT_EQ(output.append(bytes.data(), bytes.size(), out, c.room), c.room == 9);
        EXPECT_EQ(out, c.shown);
    }
}
