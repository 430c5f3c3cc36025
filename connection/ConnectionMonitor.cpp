/*
 * Follows dial-up connections by polling the service's connection list and shares its results with
 * the other routines through the form's fields. The offline tick adopts the last listed connection
 * through TakeUpConnection, which swaps the timers through EnterOnlineState. The online tick then
 * starts the telephone counter and then the connect counter, at most one per tick, and after that
 * refreshes the counters and the charge and runs the schedule checks. When the watched entry
 * vanishes, EndSession writes the usage record, restores the full settings and swaps the timers
 * back.
 */
#include "connection/ConnectionMonitor.h"

#include "app/RasMainForm.h"

#include <cwctype>
#include <string_view>

namespace tollgate {

namespace {

// Records in the enumeration buffer at first and at least; EnumerateConnections never leaves it
// smaller.
constexpr DWORD EnumBufferEntries = 30;
// Beyond this the service's answer is not believed.
constexpr DWORD MaxEnumEntries = 4096;

// Next code point of UTF-8 text; a byte that does not start a valid sequence stands for
// itself, so any text compares without error.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte fixes the count of continuation bytes: 0xC3 gives 1 and 0xE3 gives 2, while
    // ASCII, stray continuation bytes and 0xF8 and above give 0.
    int extra = b >= 0xF0 && b < 0xF8   ? 3
                : b >= 0xE0 && b < 0xF0 ? 2
                : b >= 0xC0 && b < 0xE0 ? 1
                                        : 0;
    // A sequence that would run past the end of the text is read as its lone lead byte.
    if (i + extra >= s.size()) {
        extra = 0;
    }
    // Keeps the lead byte's payload bits: for extra 1 the mask is 0x7F >> 2 = 0x1F, so 0xC3 0xA9
    // becomes (0x03 << 6) | 0x29 = 0xE9.
    char32_t cp = extra == 0 ? b : b & (0x7F >> (extra + 1));
    for (int k = 1; k <= extra; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        // A byte that is not a continuation ends the sequence early: only the lead byte is
        // consumed and returned raw, and the next call starts at the byte after it.
        if ((c & 0xC0) != 0x80) {
            ++i;
            return b;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    i += 1 + extra;
    return cp;
}

// Entry names that differ only in letter case are the same entry.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const auto ca = static_cast<wint_t>(NextCodePoint(a, i));
        const auto cb = static_cast<wint_t>(NextCodePoint(b, j));
        if (ca != cb && std::towlower(ca) != std::towlower(cb)) {
            return false;
        }
    }
    // Both texts must be used up together, so a name that is only a prefix of the other does not
    // match.
    return i == a.size() && j == b.size();
}

} // namespace

ConnectionMonitor::ConnectionMonitor(RasMainForm& form)
    : f(form), connections_(EnumBufferEntries, RASCONNA{}) {}

DWORD ConnectionMonitor::EnumerateConnections(std::vector<RASCONNA>& connections) {
    if (connections.size() < EnumBufferEntries) {
        connections.resize(EnumBufferEntries);
    }
    for (int attempt = 0;; ++attempt) {
        // The service reads the record size from the first element, so it is set before every
        // attempt, including the one after a resize.
        connections[0].dwSize = sizeof(RASCONNA);
        DWORD cb = static_cast<DWORD>(connections.size() * sizeof(RASCONNA));
        DWORD count = 0;
        const DWORD result = f.sv.ras.RasEnumConnectionsA(connections.data(), &cb, &count);
        // More connections than the buffer holds: grow once to the size asked for, so that
        // the last one listed (the one followed) is really the last.
        if (result == ERROR_BUFFER_TOO_SMALL && attempt == 0 &&
            cb / sizeof(RASCONNA) > connections.size() && cb / sizeof(RASCONNA) <= MaxEnumEntries) {
            // One spare record over the size asked for: a cb of 35 records gives 36, and the loop
            // tries once more.
            connections.resize(cb / sizeof(RASCONNA) + 1);
            continue;
        }
        // Still too small on the retry, or an answer above MaxEnumEntries or no larger than the
        // buffer: report no connections.
        if (result == ERROR_BUFFER_TOO_SMALL) {
            return 0;
        }
        // Never report more records than the buffer holds.
        if (count > connections.size()) {
            count = static_cast<DWORD>(connections.size());
        }
        for (DWORD i = 0; i < count; ++i) {
            // Forces each listed name to end inside its field, so copying it into ConnectedEntry
            // stops there.
            connections[i].szEntryName[RAS_MaxEntryName] = '\0';
        }
        return count;
    }
}

int ConnectionMonitor::ProbeConnection(int remember) {
    const DWORD count = EnumerateConnections(connections_);
    if (count == 0) {
        // With no connection the watched entry is forgotten, so a later remember 0 probe cannot
        // match a stale name.
        f.RememberedEntryName.clear();
        return 0;
    }
    // The last listed connection is the one followed.
    f.ConnectedEntry = connections_[count - 1].szEntryName;
    if (remember == 1) {
        f.RememberedEntryName = f.ConnectedEntry;
        return static_cast<int>(count);
    }
    // With remember 0, a different last entry counts as no connection, and the online tick then
    // ends the session.
    if (!EqualIgnoringCase(f.RememberedEntryName, f.ConnectedEntry)) {
        return 0;
    }
    return static_cast<int>(count);
}

int ConnectionMonitor::ConnectionPastState(DWORD threshold) {
    const DWORD count = EnumerateConnections(connections_);
    for (DWORD i = 0; i < count; ++i) {
        RASCONNSTATUSA status{};
        status.dwSize = sizeof(RASCONNSTATUSA);
        // A connection whose status cannot be read is skipped and counts neither way.
        if (f.sv.ras.RasGetConnectStatusA(connections_[i].hrasconn, &status) != ERROR_SUCCESS) {
            continue;
        }
        // The state must lie strictly past the threshold, and a disconnected connection never
        // counts as progress.
        if (status.rasconnstate > threshold && status.rasconnstate != RASCS_Disconnected) {
            return 1;
        }
    }
    return 0;
}

int ConnectionMonitor::ConnectionsIntact() {
    const DWORD count = EnumerateConnections(connections_);
    for (DWORD i = 0; i < count; ++i) {
        RASCONNSTATUSA status{};
        status.dwSize = sizeof(RASCONNSTATUSA);
        if (f.sv.ras.RasGetConnectStatusA(connections_[i].hrasconn, &status) != ERROR_SUCCESS) {
            continue;
        }
        if (status.rasconnstate == RASCS_Disconnected) {
            return 0;
        }
    }
    // An empty list, or one whose statuses could not be read, is reported intact.
    return 1;
}

void ConnectionMonitor::EnableConnectCommands(bool on) {
    f.sv.view.EnableConnectCommands(on);
}

void ConnectionMonitor::EnableDisconnectCommands(bool on) {
    f.sv.view.EnableDisconnectCommands(on);
}

void ConnectionMonitor::EnableSettingCommands(bool on) {
    f.sv.view.EnableSettingCommands(on);
}

// Sets the online layout and swaps the timers, so that from here only OffCheckTimer runs.
void ConnectionMonitor::EnterOnlineState() {
    f.forcedCut.SetFrontDisplay(false);
    EnableConnectCommands(false);
    EnableDisconnectCommands(true);
    EnableSettingCommands(false);
    f.presentation.SetTrayIcon(TrayConnected);
    f.sv.view.HideCountdownButton();
    f.sv.view.SetOnCheckTimerEnabled(false);
    f.sv.view.SetOffCheckTimerEnabled(true);
    f.presentation.ApplyOnLineWindowRule();
}

void ConnectionMonitor::TakeUpConnection() {
    EnterOnlineState();
    f.ConnectElapsedMs = 0;
    if (f.RasConnHandle == 0) {
        // Made by another program: supervise it with its entry's own settings.
        f.settingsFile.LoadSettings(EntryRead, f.settingsFile.EntrySettingsFile(f.ConnectedEntry));
        f.dialStatus.ShowDialStatus(StatusDetected);
    }
    f.usageLog.BuildLogFilePath();
    f.usageLog.ReadMonthTotal(f.ConnectedEntry);
    f.ConnectStartTime = f.sv.clock.now();
    // The telephone and connect ticks start from the same instant, and the displays below are
    // refreshed from these fresh starts.
    f.ConnectStartTick = f.TelStartTick = f.sv.clock.tickCount();
    f.counters.UpdateConnectTime();
    f.counters.UpdateTelTime();
    f.counters.UpdateMonthTotalDisplay();
    f.charge.UpdateChargeDisplay();
    // Clearing both flags makes the online tick begin with the telephone phase.
    f.TelCounting = 0;
    f.ConnectCounting = 0;
}

void ConnectionMonitor::OnCheckTimerTimer() {
    // Remember 1 adopts whatever entry is listed last, including one made by another program.
    if (ProbeConnection(1) == 0) {
        // No redial while the password prompt of a dial the user started is open: the
        // user's dial is to replace the pending redial, not to follow it.
        if (f.settings.ReDial == 1 && f.RedialCount != 0 && !f.dialer.IsPrompting()) {
            // A nonzero RedialCount, raised by busy reports in the dialer, marks a redial as
            // pending.
            f.dialer.DialEntry(1);
        }
        return;
    }
    TakeUpConnection();
}

bool ConnectionMonitor::RunChecks() {
    const Settings& s = f.settings;
    // The checks run in order, and the first that acts ends them: companion ends, then the clock
    // and interval cuts, the interval warning, the day change and last the clock warning.
    if (f.companions.CheckCompanionAppEnd(s.ApplicationName, 1) == 1 ||
        f.companions.CheckCompanionAppEnd(s.ApplicationName2, 2) == 1 ||
        f.companions.CheckCompanionAppEnd(s.ApplicationName3, 3) == 1) {
        return true;
    }
    if (f.forcedCut.CheckClockCut() == 1 || f.forcedCut.CheckIntervalCut() == 1) {
        return true;
    }
    if (f.forcedCut.CheckIntervalWarning() == 1) {
        return true;
    }
    // The day change is looked at only on ticks where no cut and no interval warning acted.
    f.usageLog.CheckDayChange();
    return f.forcedCut.CheckClockWarning() == 1;
}

void ConnectionMonitor::OffCheckTimerTimer() {
    if (ProbeConnection(0) == 0) {
        // Stops its own timer before EndSession, which then starts the offline one.
        f.sv.view.SetOffCheckTimerEnabled(false);
        // Only a connection this program dialed clears the redial counter here; EndSession clears
        // it again when ReDial is 0.
        if (f.RasConnHandle != 0) {
            f.RedialCount = 0;
        }
        EndSession();
        return;
    }
    // At most one phase advances per tick: the telephone phase waits for a state past
    // RASCS_DeviceConnected and the connect phase for one past RASCS_Authenticate, and either way
    // the tick ends there.
    if (f.TelCounting == 0) {
        if (ConnectionPastState(RASCS_DeviceConnected) == 1) {
            f.counters.StartTelTime();
        }
        return;
    }
    f.counters.UpdateTelTime();
    if (f.ConnectCounting == 0) {
        if (ConnectionPastState(RASCS_Authenticate) == 1) {
            f.counters.StartConnectTime();
        }
        return;
    }
    // A reported disconnection is hung up through a posted WM_APP_HANGUP, which the form's message
    // router hands to the hang-up routine on a later turn of the event loop.
    if (ConnectionsIntact() == 0) {
        f.RedialCount = 0;
        f.sv.poster.PostAppMessage(WM_APP_HANGUP, 0, 0);
        return;
    }
    f.counters.UpdateConnectTime();
    f.counters.UpdateMonthTotalDisplay();
    f.charge.UpdateChargeDisplay();
    if (RunChecks()) {
        return;
    }
    // This is reached only when no check acted: any countdown button and pending cut states are
    // cleared, and the view is touched only if one of them was set.
    if (f.sv.view.IsCountdownButtonVisible() || f.IntervalCutState != 0 || f.TimeCutState != 0) {
        f.sv.view.HideCountdownButton();
        f.forcedCut.SetFrontDisplay(false);
        f.IntervalCutState = 0;
        f.TimeCutState = 0;
    }
}

void ConnectionMonitor::EndSession() {
    const Settings& s = f.settings;
    // The record is written first, while ConnectedEntry and the start times still describe the
    // ending session.
    f.usageLog.WriteConnectRecord();
    f.forcedCut.SetFrontDisplay(false);
    f.charge.ShowFixedFeeWarning();
    // Back to the user's own settings, whatever the connection ran with.
    f.settingsFile.LoadSettings(FullRead, f.IniFilePath);
    EnableConnectCommands(true);
    EnableDisconnectCommands(false);
    EnableSettingCommands(true);
    f.presentation.SetTrayIcon(TrayIdle);
    f.sv.view.HideCountdownButton();
    f.dialStatus.ShowDialStatus(StatusReady);
    f.ConnectStartTime = f.sv.clock.now();
    f.ConnectStartTick = f.TelStartTick = f.sv.clock.tickCount();
    f.TelCounting = 0;
    f.ConnectCounting = 0;
    f.ConnectedEntry.clear();
    f.RasConnHandle = 0;
    // s refers to f.settings, so these stop flags come from the reloaded user settings, not from
    // the connection's.
    f.companions.CloseCompanionApp(s.ApplicationName, 1, s.offLineAppStop);
    f.companions.CloseCompanionApp(s.ApplicationName2, 2, s.offLineAppStop2);
    // With OffLineRun 1 the third program is started below instead of closed.
    if (s.OffLineRun == 0) {
        f.companions.CloseCompanionApp(s.ApplicationName3, 3, s.offLineAppStop3);
    }
    if (s.ReDial == 0) {
        f.RedialCount = 0;
    }
    f.sv.view.SetOffCheckTimerEnabled(false);
    f.sv.view.SetOnCheckTimerEnabled(true);
    if (s.OffLineRun == 1) {
        f.companions.LaunchCompanionApp(s.ApplicationName3, s.ApplicationOpt3, 3);
    }
    f.presentation.ApplyOffLineWindowRule();
}

} // namespace tollgate
