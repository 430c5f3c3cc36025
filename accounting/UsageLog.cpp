#include "accounting/UsageLog.h"

#include "app/RasMainForm.h"
#include "platform/SystemClock.h"
#include "settings/ProfileFile.h"

#include <cstdint>
#include <cstdio>

namespace tollgate {

UsageLog::YearMonth UsageLog::BillingMonth(int year, int month, int day, int sumStartDay) {
    if (day < sumStartDay) {
        if (--month == 0) {
            month = 12;
            --year;
        }
    }
    return YearMonth{year, month};
}

std::string UsageLog::LogFileName(YearMonth m) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "RasLog-%04d%02d.log", m.year, m.month);
    return buf;
}

std::string UsageLog::ConnectRecord(double startTime, std::uint32_t elapsedMs) {
    const auto start = DecodeDateTime(startTime);
    const std::uint32_t total = elapsedMs / 1000;
    char buf[64];
    std::snprintf(buf, sizeof buf, "\"%02d:%02d:%02d,%02u:%02u:%02u,%d\"", start.hour, start.minute,
                  start.second, total / 3600, total % 3600 / 60, total % 60, start.day);
    return buf;
}

void UsageLog::BuildLogFilePath() {
    const auto now = DecodeDateTime(f.sv.clock.now());
    const YearMonth m = BillingMonth(now.year, now.month, now.day, f.settings.SumStartDay);
    std::string dir = f.ProgramDirectory;
    if (!dir.empty() && dir.back() != '/') {
        dir += '/';
    }
    f.LogFilePath = dir + LogFileName(m);
}

void UsageLog::ReadMonthTotal(const std::string& entry) {
    f.MonthTotalSeconds = 0;
    // The entry name is only ever a section name here; the path is the program's own.
    const ProfileFile file(f.LogFilePath);
    f.MonthTotalSeconds = file.ReadInteger(entry, "ConnectTotal", 0);
}

void UsageLog::AddConnectionToMonthTotal() {
    const HoursMinutesSeconds t = SplitMilliseconds(f.ConnectElapsedMs);
    const std::uint32_t seconds = t.hours * 3600u + t.minutes * 60u + t.seconds;
    f.MonthTotalSeconds =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(f.MonthTotalSeconds) + seconds);
}

void UsageLog::WriteConnectRecord() {
    if (f.ConnectCounting != 1) {
        return;
    }
    const std::string record = ConnectRecord(f.ConnectStartTime, f.ConnectElapsedMs);
    AddConnectionToMonthTotal();

    const std::string& entry = f.ConnectedEntry;
    try {
        ProfileFile file(f.LogFilePath);
        std::int32_t n = file.ReadInteger(entry, "ConnectNumber", 0);
        // A damaged count must not make the new record overwrite the ones already kept:
        // go on from the first record number that is still free.
        if (n < 0) {
            n = 0;
        }
        while (n < INT32_MAX && file.KeyExists(entry, "Connect" + std::to_string(n + 1))) {
            ++n;
        }
        if (n == INT32_MAX) {
            return;
        }
        const std::string month = std::to_string(DecodeDateTime(f.ConnectStartTime).month);
        const std::string number = std::to_string(n + 1);
        const std::string total = std::to_string(f.MonthTotalSeconds);
        // One replacement of the file: a crash leaves either the whole record or none of it.
        file.WriteStrings(entry, {{"MONTH", month},
                                  {"ConnectNumber", number},
                                  {"ConnectTotal", total},
                                  {"Connect" + number, record}});
    } catch (const ProfileWriteError&) {
        // The record is lost, the total in memory stays until the next read.
    }
}

int UsageLog::CheckDayChange() {
    const double now = f.sv.clock.now();
    const std::uint32_t tick = f.sv.clock.tickCount();
    const int today = DecodeDateTime(now).day;
    // Only the day numbers are compared; after a split the start day is today, so the
    // split is not repeated.
    if (today == DecodeDateTime(f.ConnectStartTime).day || today != f.settings.SumStartDay) {
        return 0;
    }
    WriteConnectRecord();
    f.ConnectStartTime = now;
    f.ConnectStartTick = tick;
    f.counters.UpdateConnectTime();
    BuildLogFilePath();
    ReadMonthTotal(f.ConnectedEntry);
    return 1;
}

} // namespace tollgate
