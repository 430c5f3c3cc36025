/*
 * Checks that dates encode as a day count from 1899-12-30 with the time of day as a fraction, that
 * encoding then decoding returns the same fields, and that the tick counter moves forward only a
 * little between two readings.
 */
#include "platform/SystemClock.h"

#include <gtest/gtest.h>

using namespace tollgate;

TEST(DateTime, EncodesDaysSince1899_12_30AndRoundTrips) {
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 30), 0.0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(1900, 1, 1), 2.0);
    // Noon adds half a day, 0.5, to the day count.
    EXPECT_DOUBLE_EQ(EncodeDateTime(2026, 12, 16, 12, 0, 0), 46372.5);

    struct Case {
        int y, mo, d, h, mi, s;
    };
    // The cases include a leap day and the last second of a day, where a rounding slip in the
    // fraction would move the decoded second or day.
    for (const Case c : {Case{2026, 12, 31, 23, 59, 59}, Case{2024, 2, 29, 0, 0, 0},
                         Case{2000, 3, 1, 8, 0, 1}, Case{1999, 12, 31, 22, 59, 30}}) {
        const auto p = DecodeDateTime(EncodeDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s));
        EXPECT_EQ(p.year, c.y);
        EXPECT_EQ(p.month, c.mo);
        EXPECT_EQ(p.day, c.d);
        EXPECT_EQ(p.hour, c.h);
        EXPECT_EQ(p.minute, c.mi);
        EXPECT_EQ(p.second, c.s);
    }
}

TEST(SystemClock, TickCountIsMonotonic) {
    SystemClock clock;
    const auto a = clock.tickCount();
    const auto b = clock.tickCount();
    // The difference is cast to 32 bits, so a counter that wraps between the two readings still
    // gives a small value.
    EXPECT_LE(static_cast<std::uint32_t>(b - a), 1000u);
}
