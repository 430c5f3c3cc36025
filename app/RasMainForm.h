#pragma once

// The state owner of the program: the settings record, the runtime fields of the connection
// watcher and the services the routines use. It has no Qt in it; the Qt main window binds
// to it through MainView and drives it with its two timers and the message router.
//
// The routines live in one class per subsystem (ConnectionMonitor, Dialer, HangUp,
// TimeCounters, UsageLog, ...), each holding a reference to this form and reaching the
// others through it, so that every routine reads its options from `settings` at the moment
// it acts.

#include "accounting/Charge.h"
#include "accounting/UsageLog.h"
#include "accounting/TimeCounters.h"
#include "app/AppMessages.h"
#include "app/GuiThread.h"
#include "app/MainView.h"
#include "companions/Companions.h"
#include "connection/ConnectionMonitor.h"
#include "connection/DialStatus.h"
#include "connection/Dialer.h"
#include "connection/ForcedDisconnection.h"
#include "connection/LineHangUp.h"
#include "connection/RasApi.h"
#include "dialogs/PasswordPrompt.h"
#include "platform/Clock.h"
#include "platform/SoundPlayer.h"
#include "presentation/Presentation.h"
#include "settings/Settings.h"
#include "settings/SettingsFile.h"

#include <cstdint>
#include <string>

namespace tollgate {

// Everything outside the logic that the routines use. All references stay valid for the
// life of the form.
struct MainServices {
    Clock& clock;
    RasApi& ras;
    MessagePoster& poster;
    EventPump& pump;
    MainView& view;
    // The warning sound before a forced cut; none means silence.
    SoundPlayer* sound = nullptr;
    // Carries the dial notifications over to the GUI thread; none: they run where they
    // arrive (only for a service that notifies on the caller's thread).
    GuiThread* gui = nullptr;
    // Asks for the password when ConnectPass is set; none: such a dial is not made.
    PasswordPrompt* passwordPrompt = nullptr;
};

class RasMainForm {
public:
    explicit RasMainForm(MainServices services);

    // The main window's life. FormCreate runs once the window exists (ProgramDirectory
    // set): it reads the settings and the window position and posts NOTIFY_STARTUP.
    void FormCreate();
    // Closing the main window; returns false when the close is turned into hiding the
    // window in the notification area. A failed save of the window position is reported
    // and never stops the close.
    bool FormClose();
    // The tray menu's quit command.
    void PopupEndClick();
    // The message router: the program's private messages, posted through sv.poster.
    void AppWindowProc(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    // The session is ending (the program is about to be closed by the desktop).
    void QueryEndSession();
    // Whether the notification-area icon is shown.
    bool TrayIconShown() const;
    // FormClose's question whether to drop a line that is still up (and the hang-up).
    void AskHangUpOnClose();

    MainServices sv;

    // The settings record.
    Settings settings;

    // Runtime fields of the connection watcher.
    std::int32_t ConnectCounting = 0;
    double ConnectStartTime = 0;
    std::uint32_t ConnectStartTick = 0;
    std::uint32_t ConnectElapsedMs = 0;
    std::int32_t TelCounting = 0;
    std::uint32_t TelStartTick = 0;
    std::uint32_t TelElapsedMs = 0;
    std::int32_t IntervalCutState = 1;
    std::int32_t TimeCutState = 1;
    std::string LogFilePath;
    std::int32_t MonthTotalSeconds = 0;
    HRASCONN RasConnHandle = 0;
    std::string ConnectedEntry;
    std::string IniFilePath;
    std::int32_t RedialCount = 0;
    std::string RememberedEntryName;
    // The program directory (where Tollgate.Ini, the entry settings and usage files live).
    std::string ProgramDirectory;

    // The routines, one object per subsystem.
    SettingsFile settingsFile{*this};
    DialStatus dialStatus{*this};
    UsageLog usageLog{*this};
    Charge charge{*this};
    ForcedDisconnection forcedCut{*this};
    TimeCounters counters{*this};
    ConnectionMonitor monitor{*this};
    Dialer dialer{*this};
    LineHangUp hangUp{*this};
    // Hooks of the tray icon, window states and companion programs.
    Presentation presentation{*this};
    Companions companions{*this};
};

} // namespace tollgate
