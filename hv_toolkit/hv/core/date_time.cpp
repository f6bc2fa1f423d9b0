/*
 * Sleeps by whole seconds and converts dates between text and time stamps. Text is matched against
 * a table of layouts by its length and the characters at both separator positions, its fields read
 * by date_field and passed to mktime; the other direction goes through localtime_r and strftime.
 */
#include "hv/core/date_time.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
#include <thread>

namespace hv {

void sleep_double(double seconds)
{
    double const whole = std::trunc(seconds);
    // Also returns on NaN, since every comparison with NaN is false.
    if (!(whole > 0))
        return;
    // Converting a double beyond the 64-bit range is undefined: the longest
    // sleep is decided in double before the conversion.
    constexpr int64_t longest = std::numeric_limits<int64_t>::max();
    double const nanoseconds = whole * 1e9;
    // For 2.7 seconds: whole 2, 2e9 ns; 1e300 seconds is clamped to the int64 maximum.
    std::this_thread::sleep_for(
        std::chrono::nanoseconds(nanoseconds >= double(longest) ? longest : int64_t(nanoseconds)));
}

namespace {

struct date_layout {
    size_t length;
    char separator;
    size_t first_separator;
    size_t second_separator;
    size_t day_at, month_at, year_at, year_digits;
};

// Length, separator, both separator positions, then where day, month and year start and the year's
// digit count. "12/31/99" matches the third row: month at 0, day at 3, year 99 at 6.
date_layout const date_layouts[] = {
    { 8, '-', 2, 5, 6, 3, 0, 2 },
    { 8, '.', 2, 5, 0, 3, 6, 2 },
    { 8, '/', 2, 5, 3, 0, 6, 2 },
    { 10, '-', 4, 7, 8, 5, 0, 4 },
    { 10, '.', 2, 5, 0, 3, 6, 4 },
    { 10, '/', 2, 5, 3, 0, 6, 4 },
};

// Anything but '-' and digits is blanked so that std::stoi skips or stops at
// it; a field with neither reads as 0.
int date_field(std::string const& date, size_t at, size_t digits)
{
    std::string field = date.substr(at, digits);
    bool usable = false;
    for (char& c : field) {
        if (c == '-' || (c >= '0' && c <= '9'))
            usable = true;
        else
            c = ' ';
    }
    return usable ? std::stoi(field, nullptr, 10) : 0;
}

} // namespace

long timestamp_conversion(std::string const& date)
{
    // A text matching no layout keeps this year: 2000 for 8 characters, 0 otherwise.
    int year = date.size() == 8 ? 2000 : 0;
    int month = 0;
    int day = 0;
    for (auto const& layout : date_layouts) {
        if (date.size() != layout.length || date[layout.first_separator] != layout.separator
            || date[layout.second_separator] != layout.separator)
            continue;
        day = date_field(date, layout.day_at, 2);
        month = date_field(date, layout.month_at, 2);
        year = date_field(date, layout.year_at, layout.year_digits);
        if (layout.year_digits == 2)
            year += year < 70 ? 2000 : 1900;
        break;
    }
    std::tm fields {};
    fields.tm_sec = 0;
    fields.tm_min = 0;
    // mktime normalises out-of-range fields, so day 0 becomes the last day of the month before.
    fields.tm_hour = 1;
    fields.tm_mday = day;
    fields.tm_mon = month - 1;
    fields.tm_year = year - 1900;
    fields.tm_isdst = 0;
    return long(std::mktime(&fields));
}

std::string timestamp_conversion(long const& timestamp, std::string const& format)
{
    std::time_t const when = timestamp == 0 ? std::time(nullptr) : std::time_t(timestamp);
    std::tm fields {};
    if (!localtime_r(&when, &fields))
        return {};
    char text[100];
    // strftime returns 0 when the result does not fit in 100 bytes, which yields the empty string.
    size_t const length = std::strftime(text, sizeof text, format.c_str(), &fields);
    return std::string(text, length);
}

} // namespace hv
