/*
 * Measures time from construction and records labelled marks, each with a clock reading. On
 * destruction, if printing was asked for, it writes a report to standard output: the total time
 * and, with a byte count, the throughput, then each mark's time since the previous mark, then the
 * rest up to the end. The injected clock function is read at the start, at each mark and during
 * the report.
 */
#include "hv/core/timer.h"

#include <iostream>

namespace hv {

namespace {

// Whole microseconds (truncated) expressed in seconds.
double elapsed_seconds(timer::clock::time_point a, timer::clock::time_point b)
{
    auto const ns = std::chrono::duration_cast<std::chrono::nanoseconds>(b - a).count();
    // Integer division drops the sub-microsecond part first: 1,999,999 ns becomes 1999 µs,
    // reported as 0.001999 s.
    return static_cast<double>(ns / 1000) / 1000000.0;
}

double gigabytes_per_second(double bytes, double seconds)
{
    // Scaling by 2^-10 three times counts a gigabyte as 1024^3 bytes: 2^30 bytes over 0.5 s give 2
    // GB/s.
    return bytes / seconds * 0.0009765625 * 0.0009765625 * 0.0009765625;
}

} // namespace

timer::timer(std::string name_, bool print_, uint64_t bytes_, clock_function now_)
    : name(std::move(name_))
    , print(print_)
    , bytes(bytes_)
    , now(now_)
    , start(now_())
{
}

timer::~timer()
{
    if (print)
        report();
}

void timer::mark(std::string const& text, int bytes_)
{
    std::string label = std::to_string(marks.size());
    if (!text.empty()) {
        label += ' ';
        label += text;
    }
    clock::time_point const time = now();
    marks.push_back({std::move(label), time, bytes_});
}

void timer::report() const
{
    std::ostream& out = std::cout;
    double const total = elapsed_seconds(start, now());
    if (name.empty()) {
        out << "timer time: " << total << std::endl;
    } else {
        out << total << " \t<- " << name;
        // A total under one microsecond reads as 0, and the throughput is then left out rather
        // than divided by zero.
        if (bytes != 0 && total > 0)
            out << " \t" << gigabytes_per_second(static_cast<double>(bytes), total) << " GB/s";
        out << std::endl;
    }
    if (marks.empty())
        return;
    clock::time_point previous = start;
    for (auto const& m : marks) {
        double const delta = elapsed_seconds(previous, m.time);
        out << "  " << delta << " \t<- " << m.label;
        if (m.bytes != 0 && delta > 0)
            out << " \t" << gigabytes_per_second(m.bytes, delta) << " GB/s";
        out << std::endl;
        previous = m.time;
    }
    out << "  " << elapsed_seconds(previous, now()) << " to end" << std::endl;
}

} // namespace hv
