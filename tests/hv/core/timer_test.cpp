/*
 * Drives hv::timer with an injected clock that hands out a scripted list of nanosecond readings,
 * and compares what the timer prints to std::cout with exact text. The report is printed when the
 * timer leaves its scope, so each test closes an inner block before reading the capture. Counting
 * the readings consumed also checks how often the timer reads its clock.
 */
#include "hv/core/timer.h"
#include "support/stream_capture.h"

#include <gtest/gtest.h>
#include <iostream>

namespace {

// Each reading of the fake clock returns the next of these nanosecond values.
std::vector<long long> readings;
std::size_t next_reading = 0;

hv::timer::clock::time_point fake_now()
{
    // Reading past the script fails the test but still returns 0 rather than indexing beyond the
    // vector.
    EXPECT_LT(next_reading, readings.size()) << "clock read more often than expected";
    long long const ns = next_reading < readings.size() ? readings[next_reading++] : 0;
    return hv::timer::clock::time_point(std::chrono::nanoseconds(ns));
}

void set_readings(std::vector<long long> values)
{
    readings = std::move(values);
    // Rewinding lets each test or table row start its timer at the first reading.
    next_reading = 0;
}

} // namespace

TEST(timer, report_with_marks_bytes_and_throughput)
{
    // start, mark 0, mark 1, total, end
    set_readings({0, 2000000, 3000999, 4000000, 4250999});
    tw_test::stream_capture capture(std::cout);
    {
        hv::timer t("export LUTs", true, uint64_t(1) << 30, &fake_now);
        t.mark("save 3dl", 1 << 30);
        t.mark("");
        ASSERT_EQ(t.get_marks().size(), 2u);
        EXPECT_EQ(t.get_marks()[0].label, "0 save 3dl");
        EXPECT_EQ(t.get_marks()[1].label, "1");
    }
    // Traced: the total of 4000000 ns prints as 0.004, and 2^30 bytes over it gives 250 GB/s. Mark
    // 1 spans 1000999 ns yet prints 0.001, so only whole microseconds count. "to end" runs from
    // the last mark: 4250999 - 3000999 gives 0.00125.
    EXPECT_EQ(capture.text.str(), "0.004 \t<- export LUTs \t250 GB/s\n"
                                  "  0.002 \t<- 0 save 3dl \t500 GB/s\n"
                                  "  0.001 \t<- 1\n"
                                  "  0.00125 to end\n");
    EXPECT_EQ(next_reading, readings.size());
}

TEST(timer, report_forms_without_marks_or_time)
{
    struct row {
        const char* name;
        uint64_t bytes;
        std::vector<long long> readings;
        std::vector<int> mark_bytes;
        const char* expected;
    };
    row const rows[] = {
        // No marks: the summary line alone.
        {"image_to_lut", 0, {0, 1500000000}, {}, "1.5 \t<- image_to_lut\n"},
        // Empty name: never a throughput; small times in scientific notation.
        {"", 1000, {0, 15000}, {}, "timer time: 1.5e-05\n"},
        // Below one microsecond counts as zero seconds: no GB/s on that line.
        {"rows", 4096, {0, 999, 999, 1999}, {4096}, "0 \t<- rows\n  0 \t<- 0\n  1e-06 to end\n"},
    };
    for (auto const& r : rows) {
        set_readings(r.readings);
        tw_test::stream_capture capture(std::cout);
        {
            // In the last row the readings serve start, mark, total and end: 999 ns print as 0,
            // and end minus mark, 1999 - 999 = 1000 ns, prints 1e-06.
            hv::timer t(r.name, true, r.bytes, &fake_now);
            for (int b : r.mark_bytes)
                t.mark("", b);
        }
        EXPECT_EQ(capture.text.str(), r.expected) << r.name;
    }
}

TEST(timer, silent_timer_prints_nothing_and_reads_no_clock_at_the_end)
{
    set_readings({0, 10, 20});
    tw_test::stream_capture capture(std::cout);
    {
        hv::timer t("blur_box_bpp1 total blur", false, 640 * 480 * 2, &fake_now);
        t.mark("rows", 100);
        t.mark("columns", 100);
    }
    EXPECT_EQ(capture.text.str(), "");
    // The start and the two marks used all three readings, and destruction read none.
    EXPECT_EQ(next_reading, 3u);
}
