#pragma once

#include "connection/RasApi.h"

#include <cstdint>

namespace tollgate {

class RasMainForm;

// Drops the line: the program's own connection first, then every listed one, waiting each
// time until the service has let go of it. Runs from the message router on WM_APP_HANGUP
// (and directly from the close question); the offline switch follows from the next online
// tick.
class LineHangUp {
public:
    // How long WaitForHangUp waits for the service to forget a handle before it gives up.
    static constexpr std::uint32_t WaitLimitMs = 10000;

    explicit LineHangUp(RasMainForm& form) : f(form) {}

    void HangUp();
    void HangUpAll();
    // Pumps the program's events until the service no longer knows the handle; returns
    // false when WaitLimitMs passed first.
    bool WaitForHangUp(HRASCONN handle);

private:
    RasMainForm& f;
};

} // namespace tollgate
