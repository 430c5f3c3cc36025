#include "accounting/UsageLog.h"

#include "app/RasMainForm.h"

namespace tollgate {

void UsageLog::BuildLogFilePath() {}

void UsageLog::ReadMonthTotal(const std::string& entry) {}

void UsageLog::AddConnectionToMonthTotal() {}

void UsageLog::WriteConnectRecord() {}

int UsageLog::CheckDayChange() {
    return 0;
}

} // namespace tollgate
