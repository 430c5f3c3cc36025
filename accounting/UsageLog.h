#pragma once

#include <cstdint>
#include <string>

namespace tollgate {

class RasMainForm;

// The monthly usage file: one file per billing month in the program directory, one
// section per dial-up entry with the month's total and one record per connection.
class UsageLog {
public:
    explicit UsageLog(RasMainForm& form) : f(form) {}

    struct YearMonth {
        int year;
        int month;
    };
    // The billing month a date belongs to: the month in which its billing month began.
    static YearMonth BillingMonth(int year, int month, int day, int sumStartDay);
    // "RasLog-YYYYMM.log".
    static std::string LogFileName(YearMonth billingMonth);
    // The quoted record of a connection: "hh:nn:ss,<duration>,<day of month>".
    static std::string ConnectRecord(double startTime, std::uint32_t elapsedMs);

    // LogFilePath for the billing month of the present date.
    void BuildLogFilePath();
    // MonthTotalSeconds = ConnectTotal of the entry's section in LogFilePath (0 if missing).
    void ReadMonthTotal(const std::string& entry);
    // MonthTotalSeconds += the whole seconds of ConnectElapsedMs.
    void AddConnectionToMonthTotal();
    // Appends the running connection to LogFilePath (only once connection time counts).
    void WriteConnectRecord();
    // Splits the connection at the midnight that begins a billing month. Returns 1 when it
    // split; the caller goes on with the tick either way.
    int CheckDayChange();

private:
    RasMainForm& f;
};

} // namespace tollgate
