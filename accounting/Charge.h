#pragma once

#include <cstdint>
#include <string>

namespace tollgate {

class RasMainForm;
struct Settings;

// The provider charge of the billing month and the fixed-fee warning.
class Charge {
public:
    explicit Charge(RasMainForm& form) : f(form) {}

    // The charge in yen for a month of totalSeconds under the plan in the settings.
    static std::int32_t ComputeCharge(const Settings& s, std::int32_t totalSeconds);

    // SumAmountLabel: the month's charge including the running connection, e.g. "2010円".
    void UpdateChargeDisplay();
    // At the end of a connection: the message box when the month has reached the
    // minutes included in the fixed fee.
    void ShowFixedFeeWarning();

private:
    RasMainForm& f;
    std::string shownText_;
};

} // namespace tollgate
