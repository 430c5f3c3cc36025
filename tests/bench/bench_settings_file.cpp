// A full LoadSettings of a settings file holding all 39 keys, and writing one key into a
// 1 MB profile file (the whole file is rewritten through a temporary file and renamed).

#include "settings/SettingsFile.h"

#include "tests/support/MainFormHarness.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

using namespace tollgate;
using namespace tollgate::test;

namespace {

std::string FullSettingsFile() {
    std::string out;
    std::string section;
    int i = 0;
    for (const SettingsKey& k : SettingsKeys()) {
        if (section != k.section) {
            section = k.section;
            out += (out.empty() ? "[" : "\r\n[") + section + "]\r\n";
        }
        out += std::string(k.key) + "=" +
               (k.text ? "\"C:\\Program Files\\App" + std::to_string(i) + "\\app.exe\""
                       : std::to_string(i % 7)) +
               "\r\n";
        ++i;
    }
    return out + "\r\n[WINDOW]\r\nMainTop=120\r\nMainLeft=300\r\n";
}

void BM_LoadSettingsFullRead(benchmark::State& state) {
    TempDir dir;
    MainFormHarness h;
    h.form.ProgramDirectory = dir.path();
    const std::string path = dir.file("Tollgate.Ini");
    WriteBytes(path, FullSettingsFile());
    for (auto _ : state)
        h.form.settingsFile.LoadSettings(FullRead, path);
    state.counters["file_bytes"] = static_cast<double>(ReadBytes(path).size());
}
BENCHMARK(BM_LoadSettingsFullRead)->Unit(benchmark::kMicrosecond);

void BM_WriteOneKeyInto1MBFile(benchmark::State& state) {
    TempDir dir;
    const std::string path = dir.file("big.ini");
    std::string content;
    for (int s = 0; content.size() < 1024 * 1024; ++s) {
        content += "[Section" + std::to_string(s) + "]\r\n";
        for (int k = 0; k < 20; ++k)
            content += "Key" + std::to_string(k) + "=\"value " + std::to_string(s * 20 + k) +
                       " of some length\"\r\n";
    }
    WriteBytes(path, content);
    int n = 0;
    for (auto _ : state) {
        ProfileFile file(path);
        // A key in the middle of the file, so the scan and the rewrite are both whole.
        file.WriteInteger("Section1000", "Key10", ++n);
    }
    state.counters["file_bytes"] = static_cast<double>(content.size());
}
BENCHMARK(BM_WriteOneKeyInto1MBFile)->Unit(benchmark::kMillisecond);

} // namespace
