#pragma once

#include <cstdint>

namespace tollgate {

// The program's private messages, delivered to the message router (AppWindow).
constexpr unsigned WM_APP_HANGUP = 1025;
constexpr unsigned WM_APP_NOTIFY = 1026;
// Action codes in the lParam of WM_APP_NOTIFY.
constexpr std::intptr_t NOTIFY_LBUTTONDOWN = 513;
constexpr std::intptr_t NOTIFY_RBUTTONDOWN = 516;
constexpr std::intptr_t NOTIFY_HIDE_TO_TRAY = 1027;
constexpr std::intptr_t NOTIFY_STARTUP = 1028;

// Posts a message to the router; it is handled later from the event loop, never inside
// the caller. Tests use a queue they drain by hand.
class MessagePoster {
public:
    virtual ~MessagePoster() = default;
    virtual void PostAppMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
};

// Runs the pending events of the program once (timer ticks, posted messages, painting);
// used by waits that must keep the program responsive.
class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void ProcessMessages() = 0;
};

} // namespace tollgate
