#pragma once

#include <cstdint>

namespace tollgate {

// Every source of time in the program. Elapsed times are differences of tickCount()
// (unsigned 32-bit milliseconds, wrapping after 49.7 days); now() gives the local
// date-time as days since 1899-12-30 with the time of day as the fraction, and is
// used only for start times, the hour of day and clock-time decisions.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::uint32_t tickCount() const = 0;
    virtual double now() const = 0;
};

} // namespace tollgate
