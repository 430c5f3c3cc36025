/*
 * Supplies the program's time sources: a wrapping millisecond tick from the monotonic clock and
 * the local wall-clock time as days since 1899-12-30 with the time of day as a fraction.
 * EncodeDateTime and DecodeDateTime convert between that form and calendar fields by way of day
 * counts from 1970-01-01, using the era-based civil-date conversions here.
 */
#include "platform/SystemClock.h"

#include <cmath>
#include <ctime>

namespace tollgate {

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // Years are counted from March so the leap day falls last; a January or February date belongs
    // to the previous year.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year counted from March 1; e.g. March 1 gives 0 and January 1 gives 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The subtraction makes 1970-01-01 day 0: that date gives 719468 before it.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& year, int& month, int& day) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

// e.g. 1970-01-01 00:00 encodes as 25569.0.
constexpr long long kEpochOffsetDays = 25569; // 1899-12-30 .. 1970-01-01

} // namespace

std::uint32_t SystemClock::tickCount() const {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const auto ms = static_cast<unsigned long long>(ts.tv_sec) * 1000ULL +
                    static_cast<unsigned long long>(ts.tv_nsec / 1000000);
    // Truncating to 32 bits makes the tick wrap, so elapsed times must be taken as unsigned
    // differences.
    return static_cast<std::uint32_t>(ms);
}

double SystemClock::now() const {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    const time_t secs = ts.tv_sec;
    // localtime_r applies the local time zone, so now() is local, not UTC.
    localtime_r(&secs, &local);
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                          local.tm_min, local.tm_sec, static_cast<int>(ts.tv_nsec / 1000000));
}

double EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                      int millisecond) {
    const long long days =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
        kEpochOffsetDays;
    const double fraction =
        (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond) / 86400000.0;
    return static_cast<double>(days) + fraction;
}

DateTimeParts DecodeDateTime(double dateTime) {
    // Round to the millisecond first so that 0.5 days does not decode as 11:59:59.999.
    const long long totalMs = std::llround(dateTime * 86400000.0);
    long long days = totalMs / 86400000;
    // Division truncates toward zero, so a negative total leaves a negative remainder that is
    // moved into the previous day: -0.25 days gives day -1 at 18:00.
    long long msOfDay = totalMs % 86400000;
    if (msOfDay < 0) {
        msOfDay += 86400000;
        --days;
    }
    DateTimeParts p{};
    // Taking off the offset turns the 1899-based count back into days since 1970 for the civil
    // conversion.
    CivilFromDays(days - kEpochOffsetDays, p.year, p.month, p.day);
    p.hour = static_cast<int>(msOfDay / 3600000);
    p.minute = static_cast<int>(msOfDay / 60000 % 60);
    p.second = static_cast<int>(msOfDay / 1000 % 60);
    p.millisecond = static_cast<int>(msOfDay % 1000);
    return p;
}

} // namespace tollgate
