// What the connection monitor's ticks cost against a real rasd: the online tick (every
// 800 ms while a connection is up) with one connected line, and the offline tick (every
// 900 ms) with none.
//
//   build/bench/bench_online_tick --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "app/RasMainForm.h"
#include "connection/RasRecords.h"
#include "connection/RasdClient.h"
#include "platform/SystemClock.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace tollgate;

namespace {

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
    bool onTimer = true, offTimer = false;
};

class NoMessages final : public MessagePoster, public EventPump {
public:
    void PostAppMessage(unsigned, std::uintptr_t, std::intptr_t) override {}
    void ProcessMessages() override {}
};

// A private rasd for the whole run.
class Service {
public:
    Service() {
        std::filesystem::create_directories(dir.file("run"));
        std::filesystem::create_directories(dir.file("cfg/rasd"));
        std::filesystem::create_directories(dir.file("prog"));
        setenv("XDG_RUNTIME_DIR", dir.file("run").c_str(), 1);
        setenv("XDG_CONFIG_HOME", dir.file("cfg").c_str(), 1);
        std::ofstream(dir.file("cfg/rasd/phonebook.ini"))
            << "[Bench]\nPhoneNumber=1234\nAreaCode=03\nStageMs=0\nRingMs=0\n";
        char exe[4096] = {};
        (void)!readlink("/proc/self/exe", exe, sizeof exe - 1);
        const std::string prog =
            std::filesystem::path(exe).parent_path().parent_path() / "bin" / "rasd";
        char a0[] = "rasd";
        char* argv[] = {a0, nullptr};
        if (posix_spawn(&pid_, prog.c_str(), nullptr, nullptr, argv, environ) != 0) {
            std::fprintf(stderr, "cannot start %s\n", prog.c_str());
            std::exit(1);
        }
    }
    ~Service() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    test::TempDir dir;

private:
    pid_t pid_ = -1;
};

Service& TheService() {
    static Service s;
    return s;
}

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

    Program() {
        form.ProgramDirectory = TheService().dir.file("prog");
        form.IniFilePath = form.ProgramDirectory + "/Tollgate.Ini";
        std::ofstream(form.IniFilePath) << "[Property]\nRasEntryName=Bench\n";
        form.settingsFile.LoadSettings(FullRead, form.IniFilePath);
    }
};

void BM_OnlineTick(benchmark::State& state) {
    Service& service = TheService();
    (void)service;
    Program p;
    HRASCONN h = 0;
    RASDIALPARAMSA params{};
    params.dwSize = sizeof params;
    CopyField(params.szEntryName, "Bench");
    for (int i = 0; i < 500 && p.ras.RasDialA(&params, nullptr, &h) != ERROR_SUCCESS; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Take the connection up and let both counters start.
    for (int i = 0; i < 200 && p.form.ConnectCounting == 0; ++i) {
        p.view.offTimer ? p.form.monitor.OffCheckTimerTimer() : p.form.monitor.OnCheckTimerTimer();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (p.form.ConnectCounting == 0) {
        state.SkipWithError("the connection did not come up");
        return;
    }
    for (auto _ : state) {
        p.form.monitor.OffCheckTimerTimer();
    }
    if (!p.view.offTimer)
        state.SkipWithError("the connection ended during the run");
    p.ras.RasHangUpA(h);
}
BENCHMARK(BM_OnlineTick)->Unit(benchmark::kMicrosecond);

void BM_OfflineTick(benchmark::State& state) {
    TheService();
    Program p;
    for (auto _ : state) {
        p.form.monitor.OnCheckTimerTimer();
    }
    if (!p.view.onTimer)
        state.SkipWithError("a connection turned up");
}
BENCHMARK(BM_OfflineTick)->Unit(benchmark::kMicrosecond);

} // namespace
