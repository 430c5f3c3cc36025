#pragma once

#include "app/MainView.h"
#include "app/RasMainForm.h"
#include "dialogs/PassInputPrompt.h"

#include <QWidget>

#include <memory>
#include <string>

class QMenu;
class QTimer;
namespace Ui {
class RasMainForm;
}

namespace tollgate {

// The services of the form other than the view (the window is the view).
struct WindowServices {
    Clock& clock;
    RasApi& ras;
    MessagePoster& poster;
    EventPump& pump;
    SoundPlayer* sound = nullptr;
    // Carries the dial notifications to the GUI thread.
    GuiThread* gui = nullptr;
};

// The main window: the form layout of resources/RasMainForm.ui bound to the logic's
// RasMainForm. It owns the two polling timers and the tray popup menu.
class MainWindow : public QWidget, public MainView {
    Q_OBJECT
public:
    static constexpr int kOnCheckIntervalMs = 900;  // offline polling
    static constexpr int kOffCheckIntervalMs = 800; // online polling

    // Builds the window and the form; the form is not created (no settings read) until
    // FormCreate() is called.
    MainWindow(WindowServices services, std::string programDirectory, QWidget* parent = nullptr);
    ~MainWindow() override;

    RasMainForm& form() { return form_; }
    QTimer* OnCheckTimer() const { return onCheckTimer_; }
    QTimer* OffCheckTimer() const { return offCheckTimer_; }
    QMenu* PopupTrayMenu() const { return popupTrayMenu_; }

    // Reads the settings and the window position (RasMainForm::FormCreate).
    void FormCreate();
    // Brings the window to the front; asked for by a second start of the program.
    void RaiseFromOtherInstance();

    // MainView
    void SetStatusTexts(const std::string& line1, const std::string& line2) override;
    void SetOnLineButtonHint(const std::string& hint) override;
    void EnableConnectCommands(bool on) override;
    void EnableDisconnectCommands(bool on) override;
    void EnableSettingCommands(bool on) override;
    void SetOnCheckTimerEnabled(bool on) override;
    void SetOffCheckTimerEnabled(bool on) override;
    void SetConnectTimeText(const std::string& text) override;
    void SetTelTimeText(const std::string& text) override;
    void SetMonthTotalText(const std::string& text) override;
    void SetChargeText(const std::string& text) override;
    void ShowCountdownButton(const std::string& caption) override;
    void HideCountdownButton() override;
    bool IsCountdownButtonVisible() const override;
    bool IsWindowVisible() const override;
    void RestoreWindow() override;
    void SetStaysOnTop(bool on) override;
    void ShowMessageBox(const std::string& text, const std::string& caption) override;
    bool AskYesNo(const std::string& text, const std::string& caption) override;
    void CloseWindow() override;
    int WindowLeft() const override;
    int WindowTop() const override;
    void MoveWindow(int left, int top) override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    // The timers' handlers: the connection monitor's offline and online ticks.
    void OnCheckTimerTimer();
    void OffCheckTimerTimer();
    // The buttons (dial, hang up, settings) and the quit item of the tray menu.
    void OnLineButtonClick();
    void OffLineButtonClick();
    void SetButtonClick();
    void OffLineStopClick();
    void PopupEndClick();
    // Enables or disables every control and menu item with one of these object names.
    void SetEnabledByName(std::initializer_list<const char*> names, bool on);

    std::unique_ptr<Ui::RasMainForm> ui;
    PassInputPrompt passwordPrompt_{this};
    RasMainForm form_;
    QTimer* onCheckTimer_;
    QTimer* offCheckTimer_;
    QMenu* popupTrayMenu_;
};

} // namespace tollgate
