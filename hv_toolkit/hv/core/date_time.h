#pragma once
// Sleeping by whole seconds, and dates between text and time stamps (local
// time).
#include <string>

namespace hv {

// Sleeps the whole seconds of `seconds` (truncated toward zero); zero or less
// returns at once.
void sleep_double(double seconds);

// Reads yy-mm-dd, dd.mm.yy, mm/dd/yy, yyyy-mm-dd, dd.mm.yyyy or mm/dd/yyyy as
// 01:00 local standard time of that day. Two-digit years 00-69 are 2000-2069.
// A text of another layout reads as year 2000 (8 characters) or year 0, month
// 0, day 0, which mktime normalises. A field holding '-' but no digit throws
// std::invalid_argument.
long timestamp_conversion(std::string const& date);

// The time stamp (0: now) in local time, formatted by strftime; empty when the
// text needs 100 bytes or more, or the stamp has no local time.
std::string timestamp_conversion(long const& timestamp, std::string const& format);

} // namespace hv
