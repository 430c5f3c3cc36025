// A writer killed at any moment leaves a usage file that parses and holds whole records.

#include "accounting/UsageLog.h"

#include "settings/ProfileFile.h"
#include "tests/support/MainFormHarness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

using namespace tollgate;
using namespace tollgate::test;
namespace fs = std::filesystem;

namespace {

// The writer alternates between a plain ASCII section and one whose name needs CP932 conversion.
const char* const kEntries[] = {"Office", "自宅"};

// This runs in the forked child until it is killed. The harness clock is set to a day in December
// 2026, and every pass rebuilds the path from it.
[[noreturn]] void WriteRecordsForever(const fs::path& dir) {
    MainFormHarness h(EncodeDateTime(2026, 12, 5, 10, 0, 0));
    h.form.ProgramDirectory = dir.string();
    h.form.settings.SumStartDay = 1;
    for (unsigned i = 0;; ++i) {
        const char* entry = kEntries[i % 2];
        h.form.usageLog.BuildLogFilePath();
        h.form.ConnectedEntry = entry;
        h.form.usageLog.ReadMonthTotal(entry);
        h.form.ConnectStartTime = h.clock.now();
        // Durations run from 1.5 s to 5000.5 s and repeat every 5000 records, so the hour and
        // minute fields vary.
        h.form.ConnectElapsedMs = (i % 5000 + 1) * 1000 + 500;
        h.form.ConnectCounting = 1;
        // Counting stays on and is never reset, so every pass writes a record.
        h.form.usageLog.WriteConnectRecord();
    }
}

// Checks one section; returns its record count.
int CheckSection(const ProfileFile& file, const std::string& entry) {
    // A missing count reads as 0, and then the loop checks nothing.
    const int n = file.ReadInteger(entry, "ConnectNumber", 0);
    long long sum = 0;
    for (int k = 1; k <= n; ++k) {
        // hh:nn:ss,hh:mm:ss,d and nothing after it
        const std::string value = file.ReadString(entry, "Connect" + std::to_string(k), "");
        int sh, sm, ss, dh, dm, ds, day, end = 0;
        // %n gives the number of characters consumed, so comparing it with the length rejects
        // trailing bytes. The value[8] test demands a comma right after an eight-character start
        // time, and it is reached only once the length already matches.
        const bool whole = std::sscanf(value.c_str(), "%2d:%2d:%2d,%d:%2d:%2d,%d%n", &sh, &sm, &ss,
                                       &dh, &dm, &ds, &day, &end) == 7 &&
                           end == static_cast<int>(value.size()) && value[8] == ',';
        EXPECT_TRUE(whole) << entry << " Connect" << k << "=" << value;
        if (whole)
            sum += (dh * 60 + dm) * 60 + ds;
    }
    // A record past ConnectNumber would mean the count and the records reached disk in different
    // states.
    EXPECT_FALSE(file.KeyExists(entry, "Connect" + std::to_string(n + 1))) << entry;
    // The total must equal the sum of the durations. With no records the key must be absent and
    // read the -1 default.
    EXPECT_EQ(file.ReadInteger(entry, "ConnectTotal", -1), n == 0 ? -1 : sum) << entry;
    if (n > 0) {
        EXPECT_EQ(file.ReadInteger(entry, "MONTH", 0), 12);
    }
    return n;
}

TEST(UsageLogCrash, KilledWriterLeavesOnlyWholeRecords) {
    const fs::path dir = fs::temp_directory_path() / ("tollgate-crash-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path log = dir / "RasLog-202612.log";

    // A fixed seed repeats the same kill delays on every run.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> wait(0, 40000); // microseconds
    int kills = 0, lastTotal = 0;
    for (int round = 0; round < 60; ++round) {
        // Each round forks a fresh writer and kills it after 0 to 40 ms, catching it at a random
        // point of a write.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            WriteRecordsForever(dir);
        }
        usleep(static_cast<useconds_t>(wait(rng)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        // Only deaths by signal are counted, so a child that exited on its own fails the check at
        // the end.
        kills += WIFSIGNALED(status) ? 1 : 0;

        // A kill before the first write finished leaves no file, and the round is skipped.
        if (!fs::exists(log))
            continue;
        std::ifstream in(log, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        const std::string text = bytes.str();
        // A writer cut short must never leave part of a line, so a non-empty file must end in
        // CRLF.
        ASSERT_TRUE(text.empty() || text.ends_with("\r\n")) << "a half line at the end";
        const ProfileFile file(log.string());
        int total = 0;
        for (const char* entry : kEntries)
            total += CheckSection(file, entry);
        // Records only ever grow: nothing written before a kill is lost afterwards.
        EXPECT_GE(total, lastTotal);
        lastTotal = total;
        // The rounds end at the first failure, so one break is not reported 60 times.
        if (::testing::Test::HasFailure())
            break;
    }
    EXPECT_EQ(kills, 60);
    // More than 10 records in all shows that writes actually completed between kills.
    EXPECT_GT(lastTotal, 10); // the writer got somewhere
    RecordProperty("records", lastTotal);

    // The temporary files of writes cut short are all the killed writers can leave beside it.
    int temporaries = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        // A name that starts with a dot followed by the log file's name counts as a temporary
        // file; any other name beside the log fails.
        const bool temporary = name.rfind(".RasLog-202612.log.", 0) == 0;
        EXPECT_TRUE(name == "RasLog-202612.log" || temporary) << name;
        temporaries += temporary ? 1 : 0;
    }
    RecordProperty("temporaries", temporaries);
    fs::remove_all(dir);
}

} // namespace
