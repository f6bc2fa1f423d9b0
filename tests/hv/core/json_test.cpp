/*
 * Tests the hv::json value type, its writer to_json and its reader interpret. The helpers write
 * compactly with "%f" and read from a std::string, so most checks compare one text against
 * another. Reader tests feed malformed, truncated and deeply nested input and pin the reader's
 * exact, lenient results. Some tests copy text into heap buffers of exact size so that a sanitizer
 * build catches reads past the end. Others check cost by thread CPU time and check behaviour under
 * a German locale.
 */
#include "hv/core/json.h"

#include "hv/core/misc.h"
#include "support/german_locale.h"

#include <algorithm>
#include <clocale>
#include <ctime>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <thread>

using hv::json::value;
using hv::json::value_type;

namespace {

// Compact output has no line breaks and formats floats through "%f", which gives six decimals, so
// 0.5 is written as 0.500000.
std::string compact(value const& v) { return v.to_json(false, 0, "%f"); }

value read(std::string const& text) { return hv::json::interpret(hv::string(text)); }

} // namespace

TEST(json_value, construction_kinds_and_deep_copies)
{
    EXPECT_EQ(value().kind, value_type::null);
    EXPECT_EQ(value(value()).kind, value_type::null);
    EXPECT_EQ(value(-7).integer_value, -7);
    // 4294967295u must arrive in integer_value unchanged, not narrowed to a negative 32-bit int.
    EXPECT_EQ(value(4294967295u).integer_value, 4294967295);
    EXPECT_EQ(value(0.25f).kind, value_type::floating);
    EXPECT_EQ(value("x").kind, value_type::string);

    value outer;
    outer.clear_as_array();
    value inner;
    inner.clear_as_array();
    inner.push_back_values(0.5f, 1.0f);
    outer.push_back(inner);
    // The copy owns its own nested arrays, so changing its innermost element leaves outer at 0.5.
    value copy = outer;
    copy.elements[0].elements[0].floating_value = 9.0;
    EXPECT_EQ(outer.elements[0].elements[0].floating_value, 0.5);
    EXPECT_EQ(compact(outer), "[[0.500000,1.000000]]");

    value empty;
    empty.clear_as_array();
    EXPECT_EQ(value(empty).elements.size(), 0u);
}

TEST(json_value, objects_keep_order_and_repeated_keys)
{
    value object = hv::json::make_object(std::string("name"), std::string("n"), "uuid", std::string("u"), "title",
        std::string("t"), "program_name", std::string("p"), "author_name", std::string("a"), "edge_length", 17u);
    // insert appends even when the key is already present, so both "k" members stay in order: 6
    // from make_object plus 2 gives 8.
    object.insert("k", "1");
    object.insert("k", value(2));
    ASSERT_EQ(object.members.size(), 8u);
    EXPECT_EQ(object.members[5].first, "edge_length");
    EXPECT_EQ(object.members[5].second.kind, value_type::integer);
    EXPECT_EQ(compact(object),
        R"({"name":"n","uuid":"u","title":"t","program_name":"p","author_name":"a","edge_length":17,"k":"1","k":2})");
}

TEST(json_value, deep_nesting_is_released)
{
    value root;
    root.clear_as_array();
    value* level = &root;
    // Each round appends an object whose only member "next" is an empty array, then moves the
    // pointer down into that array. That gives 200 levels of array, object, array.
    for (int i = 0; i < 200; ++i) {
        value child;
        child.clear_as_object();
        level->push_back(child);
        level->elements.back().insert("next", value());
        level->elements.back().members.back().second.clear_as_array();
        level = &level->elements.back().members.back().second;
    }
    value copy = root;
    // Move-assigning over a deep copy makes the old tree be released and root's be taken over,
    // both at depth 200.
    copy = std::move(root);
    EXPECT_EQ(copy.elements.size(), 1u);
}

TEST(json_writer, scalars)
{
    struct row {
        value v;
        const char* text;
    };
    // The escape row shows the writer's rule: backslash, both quotes and \n \r \v \b \f each get a
    // backslash form, while the tab is written as is.
    row const rows[] = {
        { value(), "null" },
        { value(true), "true" },
        { value(false), "false" },
        { value(0), "0" },
        { value(-5), "-5" },
        { value(std::numeric_limits<long long>::max()), "9223372036854775807" },
        { value(std::numeric_limits<long long>::min()), "-9223372036854775808" },
        { value(0.5), "0.500000" },
        { value(""), "\"\"" },
        { value("\\'\"\n\r\v\b\f\t"), "\"\\\\\\'\\\"\\n\\r\\v\\b\\f\t\"" },
    };
    for (auto const& r : rows)
        EXPECT_EQ(compact(r.v), r.text);
}

TEST(json_writer, long_numbers_are_not_cut)
{
    // 1e300 under "%f" is 301 integer digits plus ".000000", 308 characters in all, and the test
    // expects the whole text with nothing cut.
    std::string const text = value(1e300).to_json(false, 0, "%f");
    EXPECT_EQ(text.size(), 308u);
    EXPECT_EQ(text.substr(301), ".000000");
    // With a size hint of 2, hv::snprintf still returns the full 9-character result.
    EXPECT_EQ(hv::snprintf(2, "%s-%d", "abcdef", 42), "abcdef-42");
    EXPECT_EQ(hv::snprintf(0, "%s", ""), "");
}

TEST(json_writer, pretty_and_compact_documents)
{
    value c;
    c.clear_as_object();
    c.insert("d", value());
    value b;
    b.clear_as_array();
    b.push_back(value(1.5));
    b.push_back(value("x"));
    value doc;
    doc.clear_as_object();
    doc.insert("a", value(1));
    doc.insert("b", b);
    doc.insert("c", c);

    // Pretty output keeps array elements on one line, but puts a nested object on its own lines
    // after the key.
    EXPECT_EQ(doc.to_json(true, 0, "%f"),
        "{\n"
        "    \"a\": 1,\n"
        "    \"b\": [1.500000, \"x\"],\n"
        "    \"c\": \n"
        "    {\n"
        "        \"d\": null\n"
        "    }\n"
        "}");
    // In compact mode the nested object still carries four spaces before its closing brace, and
    // this exact text is pinned.
    EXPECT_EQ(compact(doc), R"({"a":1,"b":[1.500000,"x"],"c":{"d":null    }})");

    value empty;
    empty.clear_as_object();
    EXPECT_EQ(empty.to_json(true, 0, "%f"), "{\n}");
    EXPECT_EQ(compact(empty), "{}");
    value key_with_quote;
    key_with_quote.clear_as_object();
    key_with_quote.insert("a\"b", value(1));
    // Keys are written without escaping, unlike string values, so the quote inside the key appears
    // bare.
    EXPECT_EQ(compact(key_with_quote), "{\"a\"b\":1}");
}

TEST(json_reader, table_of_texts)
{
    struct row {
        const char* text;
        const char* value;
    };
    // These rows pin lenient results. Spaces inside a number are skipped, so "1 2" gives 12. An
    // integer stops at the exponent, so "1e5" gives 1. A lone minus gives 0. A semicolon works as
    // a member separator. A member with no colon is dropped.
    row const rows[] = {
        { "", "null" },
        { "null", "null" },
        { "nul", "null" },
        { "xyz", "null" },
        { "+5", "null" },
        { "true", "true" },
        { "false", "false" },
        { "tr", "null" },
        { "12", "12" },
        { "-3.5", "-3.500000" },
        { "-", "0" },
        { ".5", "null" },
        { "1 2", "12" },
        { "1e5", "1" },
        { "[1.5e3]", "[1500.000000,3]" },
        { "9223372036854775807", "9223372036854775807" },
        { "[1,2]", "[1,2]" },
        { "[ 1 , 2 ]", "[1,2]" },
        { "[]", "[]" },
        { "[[1,2],[3]]", "[[1,2],[3]]" },
        { "[true,false]", "[true,false]" },
        { R"({"a":1,"a":2})", R"({"a":1,"a":2})" },
        { R"({"a":1;"b":2})", R"({"a":1,"b":2})" },
        { R"({ "a" : [ 1 ] , "b" : { "c" : "x y" } })", R"({"a":[1],"b":{"c":"x y"    }})" },
        { R"(["a]",1])", R"(["a]"])" },
        { R"(["\u0041"])", R"(["\\u0041"])" },
        { R"({"a"1})", "{}" },
    };
    for (auto const& r : rows)
        EXPECT_EQ(compact(read(r.text)), r.value) << r.text;
    EXPECT_EQ(read(R"(["\u0041"])").elements.at(0).string_value.size(), 6u);
}

TEST(json_reader, strings_read_back_what_the_writer_was_given)
{
    std::string const original = "q\"uote \\ back\\slash\\\nLF\rCR\vVT\bBS\fFF'apos\ttab \\";
    value array;
    array.clear_as_array();
    array.push_back(value(original));
    // The value is written in pretty form and read back, so each escape the writer produces must
    // be undone exactly, trailing backslash included.
    value const back = read(array.to_json(true, 0, "%f"));
    ASSERT_EQ(back.kind, value_type::array);
    ASSERT_EQ(back.elements.size(), 1u);
    EXPECT_EQ(back.elements[0].string_value, original);
}

TEST(json_reader, truncated_and_malformed_texts_end_without_reading_outside)
{
    // Every prefix of a real document, and texts that end inside a construct;
    // the sanitizer build checks that no read leaves the text.
    value doc = hv::json::make_object("name", std::string("a \"b\" \\"), "edge", 2);
    value values;
    values.clear_as_array();
    values.push_back_values(0.5f, 1.0f, 0.25f, 1.0f);
    doc.insert("values", values);
    std::string const full = doc.to_json(true, 0, "%f");
    // n goes up to full.size() inclusive, so both the empty prefix and the whole text are read.
    for (size_t n = 0; n <= full.size(); ++n) {
        // A heap copy of exactly n bytes, so that reading past it is caught.
        std::unique_ptr<char[]> bytes(new char[n]);
        std::memcpy(bytes.get(), full.data(), n);
        size_t position = 0;
        // The view form reads from the exact-size heap copy and advances position. read() goes
        // through std::string, so each prefix is read both ways.
        hv::json::interpret_value(hv::view<char>(bytes.get(), n), position);
        read(full.substr(0, n));
    }
    for (const char* text : { "\"abc", "\"abc\\", "[\"abc", "{\"a\":[1,2", "{\"a", "{\"a\"", "{\"a\":", "[1,", "[", "{",
             "\"", "\\", "{{\"a\":1", "[{\"a\":\"", "t", "f", "-", "1." }) {
        size_t const n = std::strlen(text);
        std::unique_ptr<char[]> bytes(new char[n]);
        std::memcpy(bytes.get(), text, n);
        size_t position = 0;
        hv::json::interpret_value(hv::view<char>(bytes.get(), n), position);
        // For any non-empty text the position must move by at least one byte, so a caller that
        // loops on position never stalls.
        EXPECT_GE(position, n > 0 ? size_t(1) : size_t(0)) << text;
    }
    EXPECT_EQ(read("\"abc").string_value, "abc");
    EXPECT_EQ(read("\"abc\\").string_value, "abc\\");
    // An object cut off inside a member drops that member, while an unclosed array keeps every
    // element read so far.
    EXPECT_EQ(compact(read("{\"a\":[1,2")), "{}");
    EXPECT_EQ(compact(read("[1,[2")), "[1,[2]]");
}

TEST(json_reader, deep_nesting_is_cut_off_instead_of_exhausting_the_stack)
{
    // The test expects the reader to stop descending at 512 nested arrays, rather than recursing
    // 200000 times.
    std::string const deep = std::string(200000, '[') + "1" + std::string(200000, ']');
    value v = read(deep);
    int depth = 0;
    for (value const* level = &v; level->kind == value_type::array; level = &level->elements.at(0))
        ++depth;
    EXPECT_EQ(depth, 512);
    EXPECT_EQ(compact(read("[[[1],2],{\"a\":[3]}]")), R"([[[1],2],{"a":[3]}])");
}

// Brackets that never close, nested as deep as the reader goes, before 8 MB
// of text cost about what one such bracket costs: every closing bracket is
// found in one pass over the text, where a scan to the end at each level
// costs hundreds of times as much. Processor time of this thread, the least
// of three readings each, so that other work on the machine does not count.
TEST(json_reader, unclosed_nesting_is_read_in_one_pass)
{
    // The text opens `levels` arrays, then an object key with no colon, then 8 MB of filler. The
    // trailing 511 - levels bytes make every text the same length, so only the depth differs.
    auto const cost = [](int levels) {
        std::string const text = std::string(size_t(levels), '[') + "{\"k\"" + std::string(8 << 20, 'x')
            + std::string(size_t(511 - levels), 'x');
        double least = 0.0;
        for (int run = 0; run < 3; ++run) {
            timespec start;
            timespec end;
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
            value const v = read(text);
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
            double const seconds = double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) * 1e-9;
            least = run == 0 ? seconds : std::min(least, seconds);
            int depth = 0;
            value const* level = &v;
            for (; level->kind == value_type::array; level = &level->elements.at(0))
                ++depth;
            EXPECT_EQ(depth, levels);
            EXPECT_EQ(level->kind, value_type::object);
        }
        return least;
    };
    double const one = cost(1);
    double const deepest = cost(511);
    // Reading 511 open levels must cost less than four times reading one.
    EXPECT_LT(deepest, 4 * one) << deepest << " s for 511 levels, " << one << " s for one";
}

// Brackets of the other kind and brackets inside strings count as the
// matching rule has them count; a bracket after a line break that a
// backslash kept is matched from that bracket on.
TEST(json_reader, brackets_match_as_counted_without_regard_to_quotes_or_kind)
{
    EXPECT_EQ(compact(read("[{\"a\":[1,{\"b\":2}]},[3]]")), R"([{"a":[1,{"b":2    }]},[3]])");
    // The bracket inside the string is counted as the inner close, so the expected result loses 2
    // and 3 and has null as the outer array's second element.
    EXPECT_EQ(compact(read(R"([[1,"]",2],3])")), R"([[1,"]"],null])");
    EXPECT_EQ(compact(read(R"({"a":"}","b":1})")), R"({"a":"}"})");
    EXPECT_EQ(compact(read("[1\\\n[2],3]")), "[1,[[2]],3]");
}

TEST(json, numbers_use_a_point_under_a_german_locale)
{
    // The scope switches to a German locale, where printf writes a decimal comma. The test is
    // skipped when that locale cannot be built.
    tw_test::german_locale_scope german;
    if (!german.active())
        GTEST_SKIP() << "de_DE.UTF-8 could not be built";
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.1f", 0.5);
    ASSERT_STREQ(buffer, "0,5");

    value array;
    array.clear_as_array();
    array.push_back_values(0.5f, 1.25f);
    // Under that locale the writer must still emit points and the reader must still parse them.
    EXPECT_EQ(compact(array), "[0.500000,1.250000]");
    value const back = read("[0.5,1.25]");
    EXPECT_EQ(back.elements.at(0).floating_value, 0.5);
    EXPECT_EQ(back.elements.at(1).floating_value, 1.25);

    // The caller's locale is back afterwards, on this thread and on others.
    std::snprintf(buffer, sizeof buffer, "%.1f", 0.5);
    EXPECT_STREQ(buffer, "0,5");
    std::thread other([&] { std::snprintf(buffer, sizeof buffer, "%.1f", 0.5); });
    other.join();
    EXPECT_STREQ(buffer, "0,5");
}
