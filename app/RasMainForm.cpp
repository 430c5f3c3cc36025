#include "app/RasMainForm.h"

#include <cstdio>

namespace tollgate {

RasMainForm::RasMainForm(MainServices services) : sv(services) {
    const std::uint32_t tick = sv.clock.tickCount();
    ConnectStartTime = sv.clock.now();
    ConnectStartTick = tick;
    ConnectElapsedMs = tick;
    TelStartTick = tick;
    TelElapsedMs = tick;
}

void RasMainForm::FormCreate() {
    IniFilePath = ProgramDirectory + "/Tollgate.Ini";
    settingsFile.LoadSettings(FullRead, IniFilePath);
    settingsFile.LoadWindowPosition();
    if (settings.appCreateRun == 1) {
        // Companion program 1 starts with the program: LaunchCompanionApp(ApplicationName,
        // ApplicationOpt, slot 1) once the companion programs exist.
    }
    sv.poster.PostAppMessage(WM_APP_NOTIFY, 0, NOTIFY_STARTUP);
}

bool RasMainForm::FormClose() {
    if (TrayIconShown()) {
        sv.view.RestoreWindow();
        sv.poster.PostAppMessage(WM_APP_NOTIFY, 0, NOTIFY_HIDE_TO_TRAY);
        return false;
    }
    AskHangUpOnClose();
    try {
        settingsFile.SaveWindowPosition();
    } catch (const ProfileWriteError& e) {
        // Closing goes on: the position is only a convenience.
        std::fprintf(stderr, "tollgate: %s\n", e.what());
    }
    return true;
}

void RasMainForm::PopupEndClick() {
    if (TrayIconShown()) {
        // SetTrayIcon(TrayRemove) once the tray icon exists.
    }
    sv.view.CloseWindow();
}

void RasMainForm::AppWindowProc(unsigned message, std::uintptr_t /*wParam*/, std::intptr_t lParam) {
    if (message == WM_APP_HANGUP) {
        hangUp.HangUp();
        return;
    }
    if (message != WM_APP_NOTIFY)
        return;
    switch (lParam) {
    case NOTIFY_LBUTTONDOWN:
        // ShowAndRestore, then bring the window to the front: with the window states.
        break;
    case NOTIFY_RBUTTONDOWN:
        // ShowTrayMenu: with the tray menu.
        break;
    case NOTIFY_HIDE_TO_TRAY:
        // HideToTray: with the window states.
        break;
    case NOTIFY_STARTUP:
        // ApplyStartupOption: with the window states.
        break;
    default:
        break; // mouse moves, button releases, double clicks
    }
}

void RasMainForm::QueryEndSession() {
    if (TrayIconShown()) {
        // SetTrayIcon(TrayRemove) once the tray icon exists.
    }
}

bool RasMainForm::TrayIconShown() const {
    // The tray icon record arrives with the tray icon; until then no icon is shown.
    return false;
}

void RasMainForm::AskHangUpOnClose() {
    if (monitor.ProbeConnection(1) > 0 &&
        sv.view.AskYesNo("切断しますか？", "Tollgate - まだ接続されています")) {
        hangUp.HangUp(); // returns once the lines are down
    }
}

} // namespace tollgate
