#pragma once

#include <string>

namespace tollgate {

class RasMainForm;

// Modes of SetTrayIcon.
constexpr int TrayRemove = 0;
constexpr int TrayAdd = 1;
constexpr int TrayConnected = 2;
constexpr int TrayIdle = 3;

// Kinds of time handed to ShowTimeInTitle (the values of TaskBarOnTimeControl).
constexpr int TitleConnectTime = 0;
constexpr int TitleMonthTotal = 1;
constexpr int TitleTelTime = 2;

// The tray icon, the window states and the time in the window title.
class Presentation {
public:
    explicit Presentation(RasMainForm& form) : f(form) {}

    void SetTrayIcon(int mode);
    // Text of a time label just written, and which time it is.
    void ShowTimeInTitle(const std::string& text, int kind);
    // Last step of EnterOnlineState: OnLineMinimize / OnLineMinimizeAtTray.
    void ApplyOnLineWindowRule();
    // Last step of EndSession: OffLineMinimize.
    void ApplyOffLineWindowRule();

private:
    [[maybe_unused]] RasMainForm& f;
};

} // namespace tollgate
