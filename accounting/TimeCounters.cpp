/*
 * Shows the call time, the connection time and the month's total on the main window and in the
 * title. Each Start method records a start tick that its Update method later subtracts, so an
 * Update is only meaningful after its Start. The connection's elapsed milliseconds that
 * UpdateConnectTime stores are also read by Charge and UsageLog.
 */
#include "accounting/TimeCounters.h"

#include "app/RasMainForm.h"

#include <cstdio>

namespace tollgate {

HoursMinutesSeconds SplitMilliseconds(std::uint32_t ms) {
    // Whole seconds first, then split; for example 3,725,999 ms gives 3725 s, which is 1 h, 2 min,
    // 5 s.
    const std::uint32_t total = ms / 1000;
    return {static_cast<std::uint16_t>(total / 3600),
            static_cast<std::uint16_t>((total % 3600) / 60),
            static_cast<std::uint16_t>(total % 60)};
}

std::string FormatElapsed(std::uint32_t ms, char separator) {
    const HoursMinutesSeconds t = SplitMilliseconds(ms);
    char text[32];
    // The fields are promoted to int for %02d; hours above 99 simply print wider.
    std::snprintf(text, sizeof text, "%02d%c%02d%c%02d", t.hours, separator, t.minutes, separator,
                  t.seconds);
    return text;
}

void TimeCounters::StartTelTime() {
    // UpdateTelTime subtracts this tick, so the call time counts from here.
    f.TelStartTick = f.sv.clock.tickCount();
    f.TelCounting = 1;
    f.sv.view.SetTelTimeText("00:00:00");
    f.presentation.ShowTimeInTitle("00:00:00", TitleTelTime);
}

void TimeCounters::StartConnectTime() {
    f.ConnectStartTime = f.sv.clock.now();
    f.ConnectStartTick = f.sv.clock.tickCount();
    f.sv.view.SetConnectTimeText("00:00:00");
    f.ConnectCounting = 1;
    // Companion programs start only for a real dial-up connection; the third one also needs
    // OffLineRun to be 0.
    if (f.RasConnHandle != 0) {
        const Settings& s = f.settings;
        f.companions.LaunchCompanionApp(s.ApplicationName, s.ApplicationOpt, 1);
        f.companions.LaunchCompanionApp(f.settings.ApplicationName2, f.settings.ApplicationOpt2, 2);
        if (f.settings.OffLineRun == 0) {
            f.companions.LaunchCompanionApp(f.settings.ApplicationName3, f.settings.ApplicationOpt3,
                                            3);
        }
    }
    f.presentation.ShowTimeInTitle("00:00:00", TitleConnectTime);
}

void TimeCounters::UpdateTelTime() {
    f.TelElapsedMs = f.sv.clock.tickCount() - f.TelStartTick;
    const std::string text = FormatElapsed(f.TelElapsedMs, ':');
    f.sv.view.SetTelTimeText(text);
    f.presentation.ShowTimeInTitle(text, TitleTelTime);
}

void TimeCounters::UpdateConnectTime() {
    // Charge::UpdateChargeDisplay, UpdateMonthTotalDisplay and UsageLog::WriteConnectRecord read
    // this value, so they see the time as of the last call here.
    f.ConnectElapsedMs = f.sv.clock.tickCount() - f.ConnectStartTick;
    const std::string text = FormatElapsed(f.ConnectElapsedMs, ':');
    f.sv.view.SetConnectTimeText(text);
    f.presentation.ShowTimeInTitle(text, TitleConnectTime);
}

void TimeCounters::UpdateMonthTotalDisplay() {
    // The running connection counts in whole seconds, as AddConnectionToMonthTotal adds it: 90,500
    // ms plus a MonthTotalSeconds of 3600 gives 3690 s, shown as "01:01:30".
    const HoursMinutesSeconds t = SplitMilliseconds(f.ConnectElapsedMs);
    const std::int32_t total =
        static_cast<std::int32_t>(t.hours * 3600 + t.minutes * 60 + t.seconds) +
        f.MonthTotalSeconds;
    // The minutes are held in 16 bits, as the usage file's totals have always been shown.
    const std::uint16_t totalMinutes = static_cast<std::uint16_t>(total / 60);
    const int seconds = total % 60;
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", totalMinutes / 60, totalMinutes % 60,
                  seconds);
    // Only digits and colons: a plain comparison is the case-blind one.
    if (monthTotalText_ != text) {
        monthTotalText_ = text;
        f.sv.view.SetMonthTotalText(monthTotalText_);
    }
    // The title is refreshed on every call, even when the label text is unchanged.
    f.presentation.ShowTimeInTitle(monthTotalText_, TitleMonthTotal);
}

} // namespace tollgate
