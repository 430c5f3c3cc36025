#include "accounting/Charge.h"

#include "app/RasMainForm.h"

namespace tollgate {

std::int32_t Charge::ComputeCharge(const Settings& s, std::int32_t totalSeconds) {
    return 0;
}

void Charge::UpdateChargeDisplay() {}

void Charge::ShowFixedFeeWarning() {}

} // namespace tollgate
