#pragma once

// The main form's logic with a fake clock, a fake dial-up service and a view that records
// what the window would show, driven like the real program: the enabled timer fires when
// its interval has passed, posted messages and work for the GUI thread run from the event
// loop, and waits that pump the loop move the clock on.

#include "app/RasMainForm.h"
#include "support/FakeClock.h"
#include "support/FakeRas.h"
#include "support/TempDir.h"

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace tollgate::test {

// A phone-book entry of the fake service.
inline RasEntryInfo Entry(std::string name, std::string areaCode = {}, std::string localNumber = {},
                          std::string userName = {}) {
    RasEntryInfo e;
    e.name = std::move(name);
    e.areaCode = std::move(areaCode);
    e.localNumber = std::move(localNumber);
    e.userName = std::move(userName);
    return e;
}

class RecordingView final : public MainView {
public:
    std::string status1 = "接続できます～～", status2, hint = "接続開始";
    bool connectOn = true, disconnectOn = false, settingsOn = true;
    bool onTimer = true, offTimer = false;
    std::string connectTime = "00:00:00", telTime = "00:00:00", monthTotal = "00:00:00";
    std::string charge = "0円";
    bool countdown = false;
    int monthTotalWrites = 0;

    void SetStatusTexts(const std::string& l1, const std::string& l2) override {
        status1 = l1;
        status2 = l2;
    }
    void SetOnLineButtonHint(const std::string& h) override { hint = h; }
    void EnableConnectCommands(bool on) override { connectOn = on; }
    void EnableDisconnectCommands(bool on) override { disconnectOn = on; }
    void EnableSettingCommands(bool on) override { settingsOn = on; }
    void SetOnCheckTimerEnabled(bool on) override { onTimer = on; }
    void SetOffCheckTimerEnabled(bool on) override { offTimer = on; }
    void SetConnectTimeText(const std::string& t) override { connectTime = t; }
    void SetTelTimeText(const std::string& t) override { telTime = t; }
    void SetMonthTotalText(const std::string& t) override {
        monthTotal = t;
        ++monthTotalWrites;
    }
    void SetChargeText(const std::string& t) override { charge = t; }
    void ShowCountdownButton(const std::string&) override { countdown = true; }
    void HideCountdownButton() override { countdown = false; }
    bool IsCountdownButtonVisible() const override { return countdown; }
    bool AskYesNo(const std::string& text, const std::string& caption) override {
        questions.push_back(caption + ": " + text);
        return answerYes;
    }
    std::vector<std::string> questions;
    bool answerYes = false;
    int WindowLeft() const override { return 0; }
    int WindowTop() const override { return 0; }
    void MoveWindow(int, int) override {}
};

// Answers the password prompt as the test says and remembers what it was shown.
class ScriptedPrompt final : public PasswordPrompt {
public:
    std::string answer;
    std::vector<std::string> shownUserNames;
    std::function<void()> whileOpen; // runs while the prompt is "open"

    std::size_t AskPassword(const std::string& userName, char* out, std::size_t capacity) override {
        shownUserNames.push_back(userName);
        if (whileOpen) {
            whileOpen();
        }
        const std::size_t n = answer.size() < capacity ? answer.size() : capacity - 1;
        std::memcpy(out, answer.data(), n);
        out[n] = '\0';
        return n;
    }
};

class SupervisionRig final : public MessagePoster, public EventPump, public GuiThread {
public:
    FakeClock clock;
    FakeRas ras;
    RecordingView view;
    ScriptedPrompt prompt;
    RasMainForm form{MainServices{.clock = clock,
                                  .ras = ras,
                                  .poster = *this,
                                  .pump = *this,
                                  .view = view,
                                  .gui = this,
                                  .passwordPrompt = &prompt}};

    std::deque<unsigned> posted;
    std::deque<std::function<void()>> guiTasks;
    int hangUpsRun = 0;
    std::uint32_t pumpStepMs = 5;

    TempDir dir;

    // The program directory is a fresh folder whose Tollgate.Ini names `entry`.
    explicit SupervisionRig(std::string entry = "Office") : entry_(std::move(entry)) {
        form.ProgramDirectory = dir.path();
        form.IniFilePath = dir.file("Tollgate.Ini");
        UseMainSettings("");
    }

    // Rewrites Tollgate.Ini with the entry and `more` (whole sections) and reads it.
    void UseMainSettings(const std::string& more) {
        WriteBytes(form.IniFilePath, "[Property]\nRasEntryName=" + entry_ + "\n" + more);
        form.settingsFile.LoadSettings(FullRead, form.IniFilePath);
    }

    // --- the services --------------------------------------------------------------
    void PostAppMessage(unsigned message, std::uintptr_t, std::intptr_t) override {
        posted.push_back(message);
    }
    void RunOnGuiThread(std::function<void()> task) override {
        guiTasks.push_back(std::move(task));
    }
    void ProcessMessages() override {
        clock.advance(pumpStepMs);
        FireDueTimer();
        DrainEvents();
    }

    // --- driving -------------------------------------------------------------------
    // Runs the queued work of the event loop: dial notifications handed to the GUI
    // thread, then posted messages (WM_APP_HANGUP runs HangUp).
    void DrainEvents() {
        ras.deliverPendingNotifications();
        while (!guiTasks.empty() || !posted.empty()) {
            if (!guiTasks.empty()) {
                auto task = std::move(guiTasks.front());
                guiTasks.pop_front();
                task();
                ras.deliverPendingNotifications();
                continue;
            }
            const unsigned message = posted.front();
            posted.pop_front();
            if (message == WM_APP_HANGUP) {
                ++hangUpsRun;
                form.hangUp.HangUp();
                ras.deliverPendingNotifications();
            }
        }
    }

    // Lets one interval of the enabled timer pass, fires it and runs the event loop.
    void Tick() {
        clock.advance(view.offTimer ? ConnectionMonitor::OffCheckIntervalMs
                                    : ConnectionMonitor::OnCheckIntervalMs);
        lastFire_ = clock.tickCount();
        Fire();
        DrainEvents();
    }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) {
            Tick();
        }
    }
    // Ticks until `done` holds, at most `limit` ticks; false if it never did.
    bool TickUntil(const std::function<bool()>& done, int limit = 100) {
        for (int i = 0; i < limit; ++i) {
            if (done()) {
                return true;
            }
            Tick();
        }
        return done();
    }

    bool Online() const { return view.offTimer && !view.onTimer; }
    bool Offline() const { return view.onTimer && !view.offTimer; }

private:
    void Fire() {
        if (view.offTimer) {
            form.monitor.OffCheckTimerTimer();
        } else if (view.onTimer) {
            form.monitor.OnCheckTimerTimer();
        }
    }
    // During a wait that pumps, the timers keep firing.
    void FireDueTimer() {
        const std::uint32_t interval = view.offTimer ? ConnectionMonitor::OffCheckIntervalMs
                                                     : ConnectionMonitor::OnCheckIntervalMs;
        if (clock.tickCount() - lastFire_ >= interval) {
            lastFire_ = clock.tickCount();
            Fire();
        }
    }

    std::uint32_t lastFire_ = 0;
    std::string entry_;
};

} // namespace tollgate::test
