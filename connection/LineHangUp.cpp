#include "connection/LineHangUp.h"

#include "app/RasMainForm.h"

#include <vector>

namespace tollgate {

void LineHangUp::HangUp() {
    f.sv.view.HideCountdownButton();
    if (f.RasConnHandle != 0) {
        const HRASCONN own = f.RasConnHandle;
        f.sv.ras.RasHangUpA(own);
        WaitForHangUp(own);
    }
    HangUpAll();
}

void LineHangUp::HangUpAll() {
    // A list of its own: the waits below run the timer ticks, which enumerate too.
    std::vector<RASCONNA> connections;
    const DWORD count = f.monitor.EnumerateConnections(connections);
    for (DWORD i = 0; i < count; ++i) {
        f.sv.ras.RasHangUpA(connections[i].hrasconn);
        WaitForHangUp(connections[i].hrasconn);
    }
    f.RasConnHandle = 0;
    f.dialStatus.ShowDialStatus(StatusReady);
}

bool LineHangUp::WaitForHangUp(HRASCONN handle) {
    const std::uint32_t start = f.sv.clock.tickCount();
    for (;;) {
        RASCONNSTATUSA status{};
        status.dwSize = sizeof(RASCONNSTATUSA);
        if (f.sv.ras.RasGetConnectStatusA(handle, &status) == ERROR_INVALID_HANDLE) {
            return true;
        }
        // A service that never lets go of a handle must not hold the program for ever.
        if (f.sv.clock.tickCount() - start >= WaitLimitMs) {
            return false;
        }
        f.sv.pump.ProcessMessages();
    }
}

} // namespace tollgate
