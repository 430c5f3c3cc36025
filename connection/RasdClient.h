#pragma once

// The RAS interface served by rasd over its per-user Unix socket.
//
// Requests go over one socket, one at a time (any thread may call; calls are serialised).
// Each RasDialA opens a socket of its own that carries that dial's notifications; a thread
// of this client reads them and calls the notifier there, so the notifier must hand them
// to its own thread. When no service answers, the client starts rasd (found beside the
// running program, else in PATH) and waits for it; two programs doing so at once end up
// with one service.

#include "connection/RasApi.h"

#include <memory>
#include <string>

namespace tollgate {

class RasdClient final : public RasApi {
public:
    struct Options {
        std::string rasdProgram;  // empty: "rasd" beside this executable, else in PATH
        bool startService = true; // start rasd when none answers
        int startTimeoutMs = 5000;
        // A status query that follows an enumeration within a moment is answered from the
        // states the enumeration brought along (once per connection), so that a polling tick
        // (enumerate, then ask each connection's state) costs one round trip, not two.
        bool statusFromEnumeration = true;
    };

    RasdClient();
    explicit RasdClient(Options options);
    // Stops the notification thread; must not be called from a notifier.
    ~RasdClient() override;
    RasdClient(const RasdClient&) = delete;
    RasdClient& operator=(const RasdClient&) = delete;

    DWORD RasEnumConnectionsA(RASCONNA* lprasconn, DWORD* lpcb, DWORD* lpcConnections) override;
    DWORD RasGetConnectStatusA(HRASCONN hrasconn, RASCONNSTATUSA* lprasconnstatus) override;
    DWORD RasDialA(const RASDIALPARAMSA* lpRasDialParams, RasDialFunc1 notifier,
                   HRASCONN* lphRasConn) override;
    DWORD RasGetEntryDialParamsA(RASDIALPARAMSA* lpRasDialParams, int* lpfPassword) override;
    DWORD RasGetEntryPropertiesA(const char* lpszEntry, RASENTRYA* lpRasEntry,
                                 DWORD* lpdwEntryInfoSize) override;
    DWORD RasHangUpA(HRASCONN hrasconn) override;
    DWORD RasEnumEntriesA(RASENTRYNAMEA* lprasentryname, DWORD* lpcb, DWORD* lpcEntries) override;

    // Not a RAS operation: the far end of every connection of `entry` drops the line now
    // (for demonstrations and tests). ERROR_NO_CONNECTION when the entry has none.
    DWORD DropLine(const char* entry);

    const std::string& socketPath() const { return socketPath_; }

private:
    struct Impl;
    std::string socketPath_;
    std::unique_ptr<Impl> d_;
};

} // namespace tollgate
