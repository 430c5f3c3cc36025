#pragma once

#include "platform/Clock.h"
#include "platform/SystemClock.h"

#include <cstdint>

namespace tollgate::test {

// A clock that moves only when the test says so. advance() moves the tick count and the
// wall clock together; setNow() changes the wall clock alone (a user setting the clock).
class FakeClock final : public Clock {
public:
    explicit FakeClock(double start = EncodeDateTime(2026, 12, 1, 12, 0, 0),
                       std::uint32_t tick = 1000)
        : now_(start), tick_(tick) {}

    std::uint32_t tickCount() const override { return tick_; }
    double now() const override { return now_; }

    void advance(std::uint32_t ms) {
        tick_ += ms;
        now_ += ms / 86400000.0;
    }
    void setNow(double dateTime) { now_ = dateTime; }
    void setTick(std::uint32_t tick) { tick_ = tick; }

private:
    double now_;
    std::uint32_t tick_;
};

} // namespace tollgate::test
