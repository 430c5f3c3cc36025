#include "accounting/Charge.h"

#include "app/RasMainForm.h"

namespace tollgate {

std::int32_t Charge::ComputeCharge(const Settings& s, std::int32_t totalSeconds) {
    // The month is rounded up to whole minutes once, not each connection. Minute counts
    // are 16 bits wide, which no billing month can exceed.
    std::uint16_t billed = static_cast<std::uint16_t>(totalSeconds / 60);
    if (totalSeconds % 60 != 0) {
        ++billed;
    }
    std::int64_t charge = s.FixAmount;
    if (billed > s.FixTimeMinute && s.FixTimeOverMinute != 0) {
        const std::int64_t over = static_cast<std::int64_t>(billed) - s.FixTimeMinute;
        std::uint16_t blocks = static_cast<std::uint16_t>(over / s.FixTimeOverMinute);
        if (over % s.FixTimeOverMinute != 0) {
            ++blocks; // every started block counts
        }
        charge += static_cast<std::int64_t>(blocks) * s.FixTimeOverAmount;
    }
    if (s.MaxAmount != 0 && charge >= s.MaxAmount) {
        charge = s.MaxAmount;
    }
    return static_cast<std::int32_t>(charge);
}

void Charge::UpdateChargeDisplay() {
    const std::uint32_t connectSeconds = f.ConnectElapsedMs / 1000;
    const auto total =
        static_cast<std::int32_t>(connectSeconds + static_cast<std::uint32_t>(f.MonthTotalSeconds));
    const std::string text = std::to_string(ComputeCharge(f.settings, total)) + "円";
    if (text != shownText_) {
        shownText_ = text;
        f.sv.view.SetChargeText(text);
    }
}

void Charge::ShowFixedFeeWarning() {
    const Settings& s = f.settings;
    if (s.OverSignalDisplay != 1 || s.FixTimeMinute == 0) {
        return;
    }
    // Whole minutes, truncated: the warning comes once the included minutes are reached,
    // while the charge still rounds the month up.
    if (s.FixTimeMinute < f.MonthTotalSeconds / 60 + 1) {
        f.sv.view.ShowMessageBox("固定料金時間を越えました", "Tolgate 警告ﾒｯｾｰｼﾞ");
    }
}

} // namespace tollgate
