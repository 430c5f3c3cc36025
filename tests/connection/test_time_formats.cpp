/*
 * Checks that FormatElapsed turns milliseconds into hours, minutes and seconds, dropping leftover
 * milliseconds, letting hours run past 24 without wrapping to days, and joining the fields with
 * the given separator.
 */
#include "accounting/TimeCounters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tollgate {
namespace {

// 3723999 ms is 3723 s, which is 1 h, 2 min and 3 s, with the 999 ms dropped; the largest 32-bit
// count, 4294967295 ms, gives 4294967 s, which is 1193 h, 2 min and 47 s.
TEST(TimeFormats, ElapsedMillisecondsAsHoursMinutesSeconds) {
    const struct {
        std::uint32_t ms;
        const char* text;
    } cases[] = {
        {0, "00:00:00"},          {999, "00:00:00"},           {59999, "00:00:59"},
        {60000, "00:01:00"},      {3723999, "01:02:03"},       {86400000, "24:00:00"},
        {360000000, "100:00:00"}, {0xFFFFFFFFu, "1193:02:47"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatElapsed(c.ms, ':'), c.text) << c.ms;
    }
    EXPECT_EQ(FormatElapsed(3723999, '-'), "01-02-03");
}

} // namespace
} // namespace tollgate
