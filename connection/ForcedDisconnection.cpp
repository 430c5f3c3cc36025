#include "connection/ForcedDisconnection.h"

#include "app/RasMainForm.h"

namespace tollgate {

int ForcedDisconnection::CheckClockCut() {
    return 0;
}

int ForcedDisconnection::CheckIntervalCut() {
    return 0;
}

int ForcedDisconnection::CheckIntervalWarning() {
    return 0;
}

int ForcedDisconnection::CheckClockWarning() {
    return 0;
}

int ForcedDisconnection::CurrentCutInterval() {
    return 0;
}

void ForcedDisconnection::SetFrontDisplay(bool front) {}

void ForcedDisconnection::ShowCutCountdown(int n) {}

void ForcedDisconnection::OffLineStopClick() {}

void ForcedDisconnection::RequestCut() {}

} // namespace tollgate
