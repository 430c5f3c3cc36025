#pragma once

#include <cstdint>
#include <string>

namespace tollgate {

class RasMainForm;

// Values of IntervalCutState and TimeCutState.
constexpr std::int32_t CutIdle = 0;
constexpr std::int32_t CutArmed = 1;      // a countdown was shown (or the program just started)
constexpr std::int32_t CutCancelled = 99; // the user pressed the countdown button

// The forced disconnection schedule: the interval cut on the call time, the clock cut on
// the wall clock, and the countdown shown before each.
class ForcedDisconnection {
public:
    explicit ForcedDisconnection(RasMainForm& form) : f(form) {}

    // Each returns 1 when it acted (a cut requested, or a countdown window open).
    int CheckClockCut();
    int CheckIntervalCut();
    int CheckIntervalWarning();
    int CheckClockWarning();

    // Interval in minutes for the present wall-clock hour (day or night length).
    int CurrentCutInterval();

    // Keeps the main window in front of all others (true) or puts it back (false); does
    // nothing while the window is hidden or FixFrontDisplay_15 is not 1.
    void SetFrontDisplay(bool front);
    // Shows or refreshes the countdown button with n seconds left.
    void ShowCutCountdown(int n);
    // The countdown button was pressed: cancels the pending cut of both kinds.
    void OffLineStopClick();

private:
    void RequestCut();

    RasMainForm& f;
    // The button's caption as last set (the form's design caption at first).
    std::string caption_ = "切断前-12秒(解除)";
};

} // namespace tollgate
