/*
 * Tests HV_ASSERT and assert_check. A true condition does nothing, and a false one throws a
 * std::string that does not derive from std::exception. The text reads: assert "expr" failed at
 * file:line in function. Source files are named relative to the build folder. The tests also check
 * that hv::exception writes its message to std::cerr once, when it is constructed, and can be
 * caught as std::exception.
 */
#include "hv/core/assert.h"
#include "hv/core/simd_availability.h"
#include "support/stream_capture.h"

#include <gtest/gtest.h>
#include <iostream>

namespace {

// Records the function text and the line of the assertion below, so the caller can build the exact
// expected message. The assertion must stay directly after the line assignment.
std::string failing_check(int value, int& line, std::string& function)
{
    function = __PRETTY_FUNCTION__;
    line = __LINE__ + 1;
    HV_ASSERT(value == 4 || value == 8);
    return {};
}

} // namespace

TEST(assert_check, true_condition_returns_without_effect)
{
    // Even a 10000-character file name throws nothing when the condition holds.
    EXPECT_NO_THROW(hv::assert_check(true, std::string(10000, 'f').c_str(), 1, "fn", "x"));
    EXPECT_NO_THROW(HV_ASSERT(1 + 1 == 2));
}

TEST(assert_check, macro_throws_string_with_exact_text)
{
    int line = 0;
    std::string function;
    try {
        failing_check(3, line, function);
        FAIL() << "no throw";
    } catch (std::string const& text) {
        EXPECT_EQ(text, "assert \"value == 4 || value == 8\" failed at " + std::string(__FILE__) + ":" +
                            std::to_string(line) + " in " + function + "\n");
    }
}

TEST(assert_check, text_for_edge_values)
{
    struct row {
        const char* expression;
        int line;
        const char* expected;
    };
    row const rows[] = {
        {"", 7, "assert \"\" failed at f.cpp:7 in void g()\n"},
        {"false", 0, "assert \"false\" failed at f.cpp:0 in void g()\n"},
        {"bpp==4||bpp==8", -1, "assert \"bpp==4||bpp==8\" failed at f.cpp:-1 in void g()\n"},
    };
    for (auto const& r : rows) {
        try {
            hv::assert_check(false, "f.cpp", r.line, "void g()", r.expression);
            ADD_FAILURE() << "no throw";
        } catch (std::string const& text) {
            EXPECT_EQ(text, r.expected);
        }
    }
}

// Source files are named as the build spells them, relative to the build
// folder, whatever folder the checkout sits in.
TEST(assert_check, names_files_relative_to_the_build_folder)
{
    EXPECT_STREQ(__FILE__, "../tests/hv/core/assert_test.cpp");
    // Building the record first makes force_baseline's own assertion fail. Only the prefix is
    // compared because the line number varies.
    simd_availability::instance();
    try {
        simd_availability::force_baseline();
        FAIL() << "no throw";
    } catch (std::string const& text) {
        std::string const start = "assert \"!record_built\" failed at ../hv_toolkit/hv/core/simd_availability.cpp:";
        EXPECT_EQ(text.substr(0, start.size()), start) << text;
    }
}

TEST(assert_check, is_not_a_std_exception)
{
    bool seen_as_std_exception = false;
    bool seen_as_string = false;
    // The inner catch must not see the string; only the outer one should.
    try {
        try {
            hv::assert_check(false, "f", 1, "g", "e");
        } catch (std::exception const&) {
            seen_as_std_exception = true;
        }
    } catch (std::string) {
        seen_as_string = true;
    }
    EXPECT_FALSE(seen_as_std_exception);
    EXPECT_TRUE(seen_as_string);
}

TEST(exception, writes_message_once_on_construction)
{
    tw_test::stream_capture capture(std::cerr);
    {
        hv::exception e("unsupported pixel format");
        // The copy must not write again: the captured text holds a single line.
        hv::exception copy = e;
        EXPECT_STREQ(copy.what(), "unsupported pixel format");
    }
    EXPECT_EQ(capture.text.str(), "unsupported pixel format\n");
}

TEST(exception, empty_message_writes_empty_line)
{
    tw_test::stream_capture capture(std::cerr);
    hv::exception e("");
    EXPECT_STREQ(e.what(), "");
    EXPECT_EQ(capture.text.str(), "\n");
}

TEST(exception, caught_as_std_exception)
{
    tw_test::stream_capture capture(std::cerr);
    try {
        throw hv::exception("wrong LUT size");
    } catch (std::exception const& e) {
        EXPECT_STREQ(e.what(), "wrong LUT size");
    }
    EXPECT_EQ(capture.text.str(), "wrong LUT size\n");
}
