#pragma once

#include <string>

namespace tollgate {

// What the logic may do to the main window (and the tray menu items paired with its
// buttons). The Qt main window implements it; tests record the calls.
// Add a method here when a routine needs a new effect on screen; keep it narrow.
class MainView {
public:
    virtual ~MainView() = default;

    // The status group box.
    virtual void SetStatusTexts(const std::string& line1, const std::string& line2) = 0;
    virtual void SetOnLineButtonHint(const std::string& hint) = 0;

    // Buttons and their tray menu items, enabled in pairs.
    virtual void EnableConnectCommands(bool on) = 0;    // OnLineButton, PopupConnect
    virtual void EnableDisconnectCommands(bool on) = 0; // OffLineButton, PopupDisconnect
    virtual void EnableSettingCommands(bool on) = 0;    // SetButton, PopupSetting, PopupDialChange

    // The two polling timers; exactly one runs at a time.
    virtual void SetOnCheckTimerEnabled(bool on) = 0;
    virtual void SetOffCheckTimerEnabled(bool on) = 0;

    // The value labels.
    virtual void SetConnectTimeText(const std::string& text) = 0; // OnLineTime
    virtual void SetTelTimeText(const std::string& text) = 0;     // TelTimeLabel
    virtual void SetMonthTotalText(const std::string& text) = 0;  // OnLineTimeSum
    virtual void SetChargeText(const std::string& text) = 0;      // SumAmountLabel

    // The countdown button OffLineStop.
    virtual void ShowCountdownButton(const std::string& caption) = 0;
    virtual void HideCountdownButton() = 0;
    virtual bool IsCountdownButtonVisible() const = 0;

    // Keeping the window in front while a forced-cut countdown shows. The view may not
    // support it (defaults: visible, nothing done).
    virtual bool IsWindowVisible() const { return true; }
    virtual void RestoreWindow() {} // show normal, as after a minimise
    virtual void SetStaysOnTop(bool /*on*/) {}
    // A modal message box with an OK button; returns when the user has closed it.
    virtual void ShowMessageBox(const std::string& /*text*/, const std::string& /*caption*/) {}

    // A modal Yes/No question; true for Yes.
    virtual bool AskYesNo(const std::string& /*text*/, const std::string& /*caption*/) {
        return false;
    }
    // Closes the main window (which ends the program, through FormClose).
    virtual void CloseWindow() {}

    // Window position (the main form's Left/Top).
    virtual int WindowLeft() const = 0;
    virtual int WindowTop() const = 0;
    virtual void MoveWindow(int left, int top) = 0;
};

} // namespace tollgate
