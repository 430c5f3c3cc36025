#pragma once

#include "platform/Clock.h"

namespace tollgate {

// The real clock: CLOCK_MONOTONIC for the tick count, the local wall clock for now().
class SystemClock final : public Clock {
public:
    std::uint32_t tickCount() const override;
    double now() const override;
};

// Local date-time <-> days since 1899-12-30 (the date-time double).
double EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                      int millisecond = 0);
struct DateTimeParts {
    int year, month, day, hour, minute, second, millisecond;
};
DateTimeParts DecodeDateTime(double dateTime);

} // namespace tollgate
