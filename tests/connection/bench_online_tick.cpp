// What the connection monitor's ticks cost against a real rasd: the online tick (every
// 800 ms while a connection is up) with one connected line, and the offline tick (every
// 900 ms) with none.
//
//   build/bench/bench_online_tick --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "app/RasMainForm.h"
#include "connection/RasRecords.h"
#include "connection/RasdClient.h"
#include "platform/SystemClock.h"
#include "support/BenchRasd.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace tollgate;

namespace {

// A MainView that drops every display call and keeps only the two timer switches. The benchmarks
// read those switches to see which tick the form has asked for next.
class QuietView final : public MainView {
public:
    void SetStatusTexts(const std::string&, const std::string&) override {}
    void SetOnLineButtonHint(const std::string&) override {}
    void EnableConnectCommands(bool) override {}
    void EnableDisconnectCommands(bool) override {}
    void EnableSettingCommands(bool) override {}
    void SetOnCheckTimerEnabled(bool on) override { onTimer = on; }
    void SetOffCheckTimerEnabled(bool on) override { offTimer = on; }
    void SetConnectTimeText(const std::string&) override {}
    void SetTelTimeText(const std::string&) override {}
    void SetMonthTotalText(const std::string&) override {}
    void SetChargeText(const std::string&) override {}
    void ShowCountdownButton(const std::string&) override {}
    void HideCountdownButton() override {}
    bool IsCountdownButtonVisible() const override { return false; }
    int WindowLeft() const override { return 0; }
    int WindowTop() const override { return 0; }
    void MoveWindow(int, int) override {}
    // Starts as with no connection: the timer behind OnCheckTimerTimer, the handler BM_OfflineTick
    // drives, is on, and the other is off.
    bool onTimer = true, offTimer = false;
};

// Posted app messages are dropped and pumping does nothing, so any request the ticks post, such as
// a hang-up, never runs during a measurement.
class NoMessages final : public MessagePoster, public EventPump {
public:
    void PostAppMessage(unsigned, std::uintptr_t, std::intptr_t) override {}
    void ProcessMessages() override {}
};

using Service = test::BenchRasd;

// A function-local static: one BenchRasd for the whole process. It is made on the first call and
// shared by both benchmarks and all their repetitions.
Service& TheService() {
    static Service s;
    return s;
}

// Member order matters: clock, ras, view and messages are declared before form, so they exist when
// MainServices takes references to them.
struct Program {
    SystemClock clock;
    RasdClient ras{[] {
        RasdClient::Options o;
        o.startService = false;
        return o;
    }()};
    QuietView view;
    NoMessages messages;
    RasMainForm form{MainServices{
        .clock = clock, .ras = ras, .poster = messages, .pump = messages, .view = view}};

    // Writes a settings file that names only the entry Bench, in a "prog" directory under the
    // service's directory, and loads it. Each Program therefore starts from the same minimal
    // settings.
    Program() {
        form.ProgramDirectory = TheService().dir.file("prog");
        std::filesystem::create_directories(form.ProgramDirectory);
        form.IniFilePath = form.ProgramDirectory + "/Tollgate.Ini";
        std::ofstream(form.IniFilePath) << "[Property]\nRasEntryName=Bench\n";
        form.settingsFile.LoadSettings(FullRead, form.IniFilePath);
    }
};

void BM_OnlineTick(benchmark::State& state) {
    Service& service = TheService();
    (void)service;
    Program p;
    const HRASCONN h = test::BenchRasd::DialBench(p.ras);
    // Take the connection up and let both counters start.
    for (int i = 0; i < 200 && p.form.ConnectCounting == 0; ++i) {
        p.view.offTimer ? p.form.monitor.OffCheckTimerTimer() : p.form.monitor.OnCheckTimerTimer();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (p.form.ConnectCounting == 0) {
        state.SkipWithError("the connection did not come up");
        return;
    }
    // Only the timed loop counts: every iteration is one OffCheckTimerTimer call with the line up.
    for (auto _ : state) {
        p.form.monitor.OffCheckTimerTimer();
    }
    // If the off-check timer went off, the form switched to the other tick mid-run, and the
    // timings would mix the two ticks.
    if (!p.view.offTimer)
        state.SkipWithError("the connection ended during the run");
    // Each repetition dials its own line, so it is hung up here before the next Program dials
    // again.
    p.ras.RasHangUpA(h);
}
BENCHMARK(BM_OnlineTick)->Unit(benchmark::kMicrosecond);

void BM_OfflineTick(benchmark::State& state) {
    // Called for the service's construction alone: this benchmark dials nothing.
    TheService();
    Program p;
    for (auto _ : state) {
        p.form.monitor.OnCheckTimerTimer();
    }
    // The on-check timer switching off means the offline tick found a connection, so the run
    // measured more than the idle case.
    if (!p.view.onTimer)
        state.SkipWithError("a connection turned up");
}
BENCHMARK(BM_OfflineTick)->Unit(benchmark::kMicrosecond);

} // namespace
