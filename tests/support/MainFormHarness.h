/*
 * Builds a RasMainForm whose every service is a test double that the test can inspect or steer,
 * all owned by one MainFormHarness. The harness declares the temporary directory, clock, dial-up
 * fake, poster, pump, view and sound before the form, so each exists before the form is built from
 * references to them. FakeSound holds the same clock the form reads, so a play pushes back the
 * form's own sense of time. Posted messages stay in QueuePoster's queue, and CountingPump only
 * counts pump calls, so nothing posted is handled unless a test does it.
 */
#pragma once

// A RasMainForm wired to fakes: a fake clock, a recording view, a message queue drained by
// hand, a sound player that takes as long as the test says, a scriptable dial-up service
// (empty at first) and a fresh program directory. Tests of the routines that act on the main window
// build on it.

#include "app/RasMainForm.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeRas.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace tollgate::test {

// Remembers what the routines did to the main window.
class RecordingMainView : public MainView {
public:
    void SetStatusTexts(const std::string& a, const std::string& b) override {
        status1 = a;
        status2 = b;
    }
    void SetOnLineButtonHint(const std::string& h) override { onLineHint = h; }
    void EnableConnectCommands(bool on) override { connectEnabled = on; }
    void EnableDisconnectCommands(bool on) override { disconnectEnabled = on; }
    void EnableSettingCommands(bool on) override { settingEnabled = on; }
    void SetOnCheckTimerEnabled(bool on) override { onTimer = on; }
    void SetOffCheckTimerEnabled(bool on) override { offTimer = on; }
    void SetConnectTimeText(const std::string& t) override { connectTime = t; }
    void SetTelTimeText(const std::string& t) override { telTime = t; }
    void SetMonthTotalText(const std::string& t) override { monthTotal = t; }
    // chargeSets counts every call, so a test can tell a rewrite of the same text from no write at
    // all.
    void SetChargeText(const std::string& t) override {
        charge = t;
        ++chargeSets;
    }
    void ShowCountdownButton(const std::string& caption) override {
        countdownVisible = true;
        countdownCaption = caption;
        // captions keeps every caption in order, repeats included, while countdownCaption holds
        // only the latest.
        captions.push_back(caption);
    }
    void HideCountdownButton() override { countdownVisible = false; }
    // Reports what the last Show or Hide call set, so the form sees its own changes.
    bool IsCountdownButtonVisible() const override { return countdownVisible; }
    // Only the test changes windowVisible; RestoreWindow just counts calls.
    bool IsWindowVisible() const override { return windowVisible; }
    void RestoreWindow() override { ++restores; }
    void SetStaysOnTop(bool on) override { staysOnTop = on; }
    void ShowMessageBox(const std::string& text, const std::string& caption) override {
        messageBoxes.push_back(caption + ": " + text);
    }
    // Records the question as "caption: text" and gives answerYes, which starts false, so
    // questions are declined unless the test says otherwise.
    bool AskYesNo(const std::string& text, const std::string& caption) override {
        questions.push_back(caption + ": " + text);
        return answerYes;
    }
    void CloseWindow() override { ++closes; }
    int WindowLeft() const override { return left; }
    int WindowTop() const override { return top; }
    void MoveWindow(int l, int t) override {
        left = l;
        top = t;
    }

    std::string status1, status2, connectTime, telTime, monthTotal, charge;
    int chargeSets = 0;
    bool connectEnabled = false, disconnectEnabled = false, settingEnabled = false;
    // The on-check timer starts enabled and the off-check timer disabled.
    bool onTimer = true, offTimer = false;
    bool countdownVisible = false;
    std::string countdownCaption;
    std::vector<std::string> captions;
    bool windowVisible = true;
    bool staysOnTop = false;
    int restores = 0;
    std::vector<std::string> messageBoxes;
    std::string onLineHint = "接続開始";
    int left = 0, top = 0;
    std::vector<std::string> questions;
    bool answerYes = false;
    int closes = 0;
};

struct PostedMessage {
    unsigned message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
};

class QueuePoster : public MessagePoster {
public:
    void PostAppMessage(unsigned m, std::uintptr_t w, std::intptr_t l) override {
        queue.push_back({m, w, l});
    }
    // Scans the whole queue, which nothing here drains, so the count covers every post since the
    // harness was built; two hang-up posts give 2.
    int Count(unsigned m) const {
        int n = 0;
        for (const auto& p : queue)
            n += p.message == m ? 1 : 0;
        return n;
    }
    std::deque<PostedMessage> queue;
};

class CountingPump : public EventPump {
public:
    // Dispatches nothing, so posted messages stay queued.
    void ProcessMessages() override { ++calls; }
    int calls = 0;
};

// Each play records the path and moves the fake clock on by the sound's length.
class FakeSound : public SoundPlayer {
public:
    explicit FakeSound(FakeClock& clock) : clock_(clock) {}
    void PlaySync(const std::string& path) override {
        plays.push_back(path);
        // With the default lengthMs of 0 a play takes no time.
        clock_.advance(lengthMs);
    }
    std::uint32_t lengthMs = 0;
    std::vector<std::string> plays;

private:
    // A reference, so the clock must outlive this object; the harness declares clock before sound.
    FakeClock& clock_;
};

// A dial-up service with nothing in it.
class EmptyRas : public RasApi {
public:
    // Ignores the buffer and reports zero connections as success.
    DWORD RasEnumConnectionsA(RASCONNA*, DWORD*, DWORD* count) override {
        *count = 0;
        return 0;
    }
    // Status and hang-up fail as for a bad handle; dialing and entry lookups fail as for a missing
    // phonebook entry.
    DWORD RasGetConnectStatusA(HRASCONN, RASCONNSTATUSA*) override { return ERROR_INVALID_HANDLE; }
    DWORD RasDialA(const RASDIALPARAMSA*, RasDialFunc1, HRASCONN*) override {
        return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    }
    DWORD RasGetEntryDialParamsA(RASDIALPARAMSA*, int*) override {
        return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    }
    DWORD RasGetEntryPropertiesA(const char*, RASENTRYA*, DWORD*) override {
        return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    }
    DWORD RasHangUpA(HRASCONN) override { return ERROR_INVALID_HANDLE; }
    DWORD RasEnumEntriesA(RASENTRYNAMEA*, DWORD*, DWORD* count) override {
        *count = 0;
        return 0;
    }
};

struct MainFormHarness {
    explicit MainFormHarness(double start = EncodeDateTime(2026, 12, 1, 10, 0, 0))
        : clock(start), sound(clock) {
        // Points the program directory and ini path into the temporary directory; the ini file
        // itself is not created here.
        form.ProgramDirectory = dir.path();
        form.IniFilePath = dir.file("Tollgate.Ini");
    }

    TempDir dir;
    FakeClock clock;
    FakeRas ras;
    QueuePoster poster;
    CountingPump pump;
    RecordingMainView view;
    FakeSound sound;
    // Built last because MainServices takes the members above by reference and the sound by
    // pointer.
    RasMainForm form{MainServices{clock, ras, poster, pump, view, &sound}};
};

} // namespace tollgate::test
