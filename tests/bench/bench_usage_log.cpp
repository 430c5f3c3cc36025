// Writing a record into, and reading the total from, a month file that already holds
// 10,000 records of one entry (about 300 KB).

#include "accounting/UsageLog.h"

#include "tests/support/MainFormHarness.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

using namespace tollgate;
using namespace tollgate::test;
namespace fs = std::filesystem;

namespace {

// Each process gets its own temporary folder. BuildLogFilePath derives LogFilePath from the folder
// and the clock. The file is then filled with 10,000 Office records of 01:02:03 each, on days 1 to
// 28 from i % 28 + 1.
struct MonthFile {
    MonthFile() {
        dir = fs::temp_directory_path() / ("tollgate-bench-" + std::to_string(getpid()));
        fs::create_directories(dir);
        h.form.ProgramDirectory = dir.string();
        h.form.settings.SumStartDay = 1;
        h.form.usageLog.BuildLogFilePath();
        std::ofstream out(h.form.LogFilePath, std::ios::binary);
        out << "[Office]\r\nMONTH=12\r\nConnectNumber=10000\r\nConnectTotal=12345678\r\n";
        for (int i = 1; i <= 10000; ++i)
            out << "Connect" << i << "=\"10:00:00,01:02:03," << (i % 28 + 1) << "\"\r\n";
        h.form.ConnectedEntry = "Office";
    }
    // Deletes the folder and the month file inside it.
    ~MonthFile() { fs::remove_all(dir); }

    fs::path dir;
    // Members are built before the constructor body runs, so the harness and its clock exist
    // before LogFilePath is built.
    MainFormHarness h{EncodeDateTime(2026, 12, 5, 10, 0, 0)};
};

// Each iteration adds one Office record lasting 754000 ms, or 00:12:34, starting at the clock's
// time. The file therefore grows with every iteration, and Iterations(200) bounds that growth.
void BM_WriteConnectRecord(benchmark::State& state) {
    MonthFile m;
    RasMainForm& f = m.h.form;
    for (auto _ : state) {
        f.ConnectStartTime = m.h.clock.now();
        f.ConnectElapsedMs = 754000;
        f.ConnectCounting = 1;
        f.usageLog.WriteConnectRecord();
    }
    state.counters["file_bytes"] = static_cast<double>(fs::file_size(f.LogFilePath));
}
BENCHMARK(BM_WriteConnectRecord)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_ReadMonthTotal(benchmark::State& state) {
    MonthFile m;
    RasMainForm& f = m.h.form;
    for (auto _ : state) {
        f.usageLog.ReadMonthTotal("Office");
        // DoNotOptimize keeps the total that was read from being optimised away.
        benchmark::DoNotOptimize(f.MonthTotalSeconds);
    }
}
BENCHMARK(BM_ReadMonthTotal)->Unit(benchmark::kMillisecond);

} // namespace
