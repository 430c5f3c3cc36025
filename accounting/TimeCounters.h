#pragma once

#include <cstdint>
#include <string>

namespace tollgate {

class RasMainForm;

struct HoursMinutesSeconds {
    std::uint16_t hours;
    std::uint16_t minutes;
    std::uint16_t seconds;
};

// Whole seconds of ms as hours, minutes and seconds; the milliseconds are cut, never
// rounded, and the hours are not reduced modulo 24.
HoursMinutesSeconds SplitMilliseconds(std::uint32_t ms);
// "hh<sep>mm<sep>ss", each at least two digits.
std::string FormatElapsed(std::uint32_t ms, char separator);

// The call time, the connection time and the month's total on the main window. Every
// elapsed time is a difference of two tick counts (unsigned, so a wrap of the tick count
// still gives the true time); the wall clock only stamps the start of a connection.
class TimeCounters {
public:
    explicit TimeCounters(RasMainForm& form) : f(form) {}

    void StartTelTime();
    void StartConnectTime();
    void UpdateTelTime();
    void UpdateConnectTime();
    void UpdateMonthTotalDisplay();

    // The text OnLineTimeSum shows.
    const std::string& MonthTotalText() const { return monthTotalText_; }

private:
    RasMainForm& f;
    std::string monthTotalText_ = "00:00:00";
};

} // namespace tollgate
