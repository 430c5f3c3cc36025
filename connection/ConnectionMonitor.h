#pragma once

#include "connection/RasApi.h"

#include <vector>

namespace tollgate {

class RasMainForm;

// Polls the dial-up service for connections, whoever made them. Offline, OnCheckTimer
// (900 ms) looks for a connection and runs a pending redial; online, OffCheckTimer
// (800 ms) follows the connection's state, runs the counters, the charge and the schedule
// checks, and notices the end of the connection. Exactly one of the timers runs.
class ConnectionMonitor {
public:
    static constexpr int OnCheckIntervalMs = 900;
    static constexpr int OffCheckIntervalMs = 800;

    explicit ConnectionMonitor(RasMainForm& form);

    // Number of listed connections, or 0. ConnectedEntry becomes the last one listed.
    // remember 1 takes its name as the watched entry; remember 0 answers 0 when the last
    // listed entry is no longer the watched one (compared without regard to case).
    int ProbeConnection(int remember);
    // 1 when some connection is in a state beyond threshold other than RASCS_Disconnected.
    int ConnectionPastState(DWORD threshold);
    // 0 when some connection reports RASCS_Disconnected, else 1.
    int ConnectionsIntact();

    void EnterOnlineState();
    void EndSession();

    void EnableConnectCommands(bool on);
    void EnableDisconnectCommands(bool on);
    void EnableSettingCommands(bool on);

    void OnCheckTimerTimer();
    void OffCheckTimerTimer();

    // Lists the connections into `connections` and returns their number (never more than
    // the records written).
    DWORD EnumerateConnections(std::vector<RASCONNA>& connections);

private:
    void TakeUpConnection();
    // The schedule step of the online tick; returns true when a check acted.
    bool RunChecks();

    RasMainForm& f;
    std::vector<RASCONNA> connections_;
};

} // namespace tollgate
