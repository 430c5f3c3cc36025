#include "connection/ForcedDisconnection.h"

#include "app/RasMainForm.h"
#include "platform/SystemClock.h"

#include <string>

namespace tollgate {

namespace {

struct CallTime {
    int minutes;     // whole minutes of the call, hours included
    int minutesPart; // 0-59, the minutes of hh:mm:ss
    int seconds;     // 0-59
};

CallTime SplitCallTime(std::uint32_t ms) {
    const HoursMinutesSeconds t = SplitMilliseconds(ms);
    return CallTime{t.hours * 60 + t.minutes, t.minutes, t.seconds};
}

} // namespace

int ForcedDisconnection::CurrentCutInterval() {
    const int hour = DecodeDateTime(f.sv.clock.now()).hour;
    return (hour >= 8 && hour <= 22) ? f.settings.cRasStopCompCount : f.settings.cRasStopCompCount2;
}

void ForcedDisconnection::RequestCut() {
    // No redial may follow a forced disconnection.
    f.RedialCount = 0;
    f.sv.poster.PostAppMessage(WM_APP_HANGUP, 0, 0);
}

int ForcedDisconnection::CheckClockCut() {
    if (f.settings.tRasStopComp == 0 || f.TimeCutState != CutArmed) {
        return 0;
    }
    const auto now = DecodeDateTime(f.sv.clock.now());
    // The whole minute counts: every tick in it repeats the request while the line is up.
    if (now.hour == f.settings.tRasStopCompHour &&
        now.minute == f.settings.tRasStopCompHourMinute) {
        RequestCut();
        return 1;
    }
    return 0;
}

int ForcedDisconnection::CheckIntervalCut() {
    if (f.settings.cRasStopComp == 0 || f.IntervalCutState != CutArmed) {
        return 0;
    }
    const CallTime t = SplitCallTime(f.TelElapsedMs);
    const int a = CurrentCutInterval();
    // The first half minute of the call, and of every whole hour of call time, never cuts.
    if (t.minutesPart == 0 && t.seconds <= 30) {
        return 0;
    }
    // A negative length can only come from a hand-edited file; it switches the cut off
    // like 0 does.
    if (a <= 0) {
        return 0;
    }
    if (t.minutes % a == a - 1 && t.seconds >= 55) {
        RequestCut();
        return 1;
    }
    // Seconds 55-59 may have passed without a tick (the warning sound blocks the thread):
    // catch the cut at the start of the next unit. Second 1 is deliberately not among them.
    if (t.minutes % a == 0 && (t.seconds == 0 || t.seconds == 2 || t.seconds == 3)) {
        RequestCut();
        return 1;
    }
    return 0;
}

int ForcedDisconnection::CheckIntervalWarning() {
    if (f.settings.cRasStopComp == 0) {
        return 0;
    }
    const CallTime t = SplitCallTime(f.TelElapsedMs);
    const int a = CurrentCutInterval();
    if (a <= 0 || t.minutes % a != a - 1 || t.seconds < 45) {
        return 0;
    }
    if (f.IntervalCutState != CutCancelled) {
        ShowCutCountdown(59 - t.seconds);
        f.IntervalCutState = CutArmed;
    }
    // A cancelled countdown stays silent but still keeps the tick from going quiet.
    return 1;
}

int ForcedDisconnection::CheckClockWarning() {
    if (f.settings.tRasStopComp == 0) {
        return 0;
    }
    int minute = f.settings.tRasStopCompHourMinute - 1;
    int hour = f.settings.tRasStopCompHour;
    if (minute < 0) {
        minute = 59;
        --hour;
        if (hour < 0) {
            hour = 23;
        }
    }
    const auto now = DecodeDateTime(f.sv.clock.now());
    if (now.hour != hour || now.minute != minute || now.second <= 45) {
        return 0;
    }
    if (f.TimeCutState != CutCancelled) {
        ShowCutCountdown(59 - now.second);
        f.TimeCutState = CutArmed;
    }
    return 1;
}

void ForcedDisconnection::ShowCutCountdown(int n) {
    MainView& view = f.sv.view;
    if (!view.IsCountdownButtonVisible()) {
        SetFrontDisplay(true);
        // The button comes up with the caption it had last; the new count follows the sound.
        view.ShowCountdownButton(caption_);
        f.sv.pump.ProcessMessages();
        if (f.sv.sound != nullptr) {
            try {
                f.sv.sound->PlaySync(f.settings.WavFilePath);
            } catch (...) {
                // A sound that cannot be played must never stop the countdown.
            }
        }
    }
    caption_ = "切断前-" + std::to_string(n) + "秒 :(解除)";
    view.ShowCountdownButton(caption_);
}

void ForcedDisconnection::SetFrontDisplay(bool front) {
    MainView& view = f.sv.view;
    if (!view.IsWindowVisible() || f.settings.FixFrontDisplay_15 != 1) {
        return;
    }
    if (front) {
        view.RestoreWindow();
        view.SetStaysOnTop(true);
    } else {
        view.SetStaysOnTop(false);
    }
}

void ForcedDisconnection::OffLineStopClick() {
    f.sv.view.HideCountdownButton();
    SetFrontDisplay(false);
    f.IntervalCutState = CutCancelled;
    f.TimeCutState = CutCancelled;
}

} // namespace tollgate
