/*
 * Tests timestamp_conversion in both directions and sleep_double under fixed time zones. The
 * in_zone fixture sets TZ to UTC for each test and restores the earlier value afterwards. Date
 * text is read as 01:00 local standard time, and timestamps are formatted in local time.
 */
#include "hv/core/date_time.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// Every expectation below is written for one fixed zone.
class in_zone : public testing::Test {
protected:
    void SetUp() override { use_zone("UTC"); }
    void TearDown() override
    {
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    void use_zone(char const* zone)
    {
        setenv("TZ", zone, 1);
        tzset();
    }

private:
    // Captured when the fixture is constructed, before SetUp changes TZ. It is null when TZ was
    // unset, so TearDown can unset it again.
    std::unique_ptr<std::string> old_ = std::getenv("TZ") ? std::make_unique<std::string>(std::getenv("TZ")) : nullptr;
};

constexpr long new_years_eve_2024 = 1735606800; // 2024-12-31 01:00 UTC

} // namespace

using date_text = in_zone;
using timestamp_text = in_zone;

TEST_F(date_text, every_layout_reads_as_one_am)
{
    struct row {
        char const* text;
        long stamp;
    };
    // Two-digit years 69 and below read as 20xx, and 70 and above as 19xx. Day 0 of January 2000
    // normalises to 31 December 1999.
    row const rows[] = {
        { "24-12-31", new_years_eve_2024 },
        { "31.12.24", new_years_eve_2024 },
        { "12/31/24", new_years_eve_2024 },
        { "2024-12-31", new_years_eve_2024 },
        { "31.12.2024", new_years_eve_2024 },
        { "12/31/2024", new_years_eve_2024 },
        { "69-01-01", 3124227600 }, // 2069-01-01
        { "70-01-01", 3600 }, // 1970-01-01
        { "99-12-31", 946602000 }, // 1999-12-31
        { "00.01.00", 946602000 }, // day 0 of January 2000
        { "2024-1x-3a", 1704243600 }, // fields "1 " and "3 ": 2024-01-03
        { "abcdefgh", 943923600 }, // no layout, 8 characters: 1999-11-30
        { "2024/12/31", -62169980400 }, // no layout: year 0, month 0, day 0
        { "", -62169980400 },
    };
    for (auto const& r : rows)
        EXPECT_EQ(hv::timestamp_conversion(std::string(r.text)), r.stamp) << r.text;
}

TEST_F(date_text, reads_standard_time_in_summer)
{
    use_zone("EST5EDT,M3.2.0,M11.1.0");
    // 01:00 at UTC-5 is 06:00 UTC; daylight time would give 05:00.
    EXPECT_EQ(hv::timestamp_conversion(std::string("2024-07-01")), 1719813600); // 06:00 UTC
}

TEST_F(date_text, minus_without_digit_throws)
{
    EXPECT_THROW(hv::timestamp_conversion(std::string("2024-12--x")), std::invalid_argument);
}

TEST_F(timestamp_text, formats_in_local_time)
{
    EXPECT_EQ(hv::timestamp_conversion(new_years_eve_2024, "%Y-%m-%d %H:%M:%S"), "2024-12-31 01:00:00");
    // CET-1 is one hour ahead of UTC, so 01:00 UTC shows as 02:00.
    use_zone("CET-1");
    EXPECT_EQ(hv::timestamp_conversion(new_years_eve_2024, "%Y-%m-%d %H:%M"), "2024-12-31 02:00");
}

TEST_F(timestamp_text, zero_stands_for_now)
{
    std::time_t const now = std::time(nullptr);
    std::tm fields {};
    gmtime_r(&now, &fields);
    std::string const year = hv::timestamp_conversion(0L, "%Y");
    // A run across midnight of New Year's Eve may see the next year.
    EXPECT_TRUE(year == std::to_string(1900 + fields.tm_year) || year == std::to_string(1901 + fields.tm_year))
        << year;
}

TEST_F(timestamp_text, text_that_does_not_fit_or_stamp_without_date_is_empty)
{
    // A 99-character result comes back whole, but 100 characters give an empty string. A stamp
    // with no calendar date also gives an empty string.
    EXPECT_EQ(hv::timestamp_conversion(new_years_eve_2024, std::string(99, 'x')), std::string(99, 'x'));
    EXPECT_EQ(hv::timestamp_conversion(new_years_eve_2024, std::string(100, 'x')), "");
    EXPECT_EQ(hv::timestamp_conversion(std::numeric_limits<long>::max(), "%Y"), "");
}

TEST(sleep_double, whole_seconds_only)
{
    using clock = std::chrono::steady_clock;
    auto start = clock::now();
    // Fractions below one second, zero, negative values, minus infinity and NaN must together take
    // less than 500 ms.
    for (double seconds : { 0.5, 0.0, -3.0, 0.999, -std::numeric_limits<double>::infinity(), std::nan("") })
        hv::sleep_double(seconds);
    EXPECT_LT(clock::now() - start, std::chrono::milliseconds(500));

    start = clock::now();
    // 1.9 sleeps for at least one whole second.
    hv::sleep_double(1.9);
    EXPECT_GE(clock::now() - start, std::chrono::seconds(1));
}
