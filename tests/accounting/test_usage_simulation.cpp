// Thirty days of connections on the fake clock, ticked as the program ticks them: the
// program's own dials and other programs' connections, ended by the user, by the far end,
// by the other program and by forced cuts, over a change of billing month. Afterwards the
// month files must account for every second the program counted, once.

#include "accounting/UsageLog.h"

#include "connection/SupervisionRig.h"
#include "settings/ProfileFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>

using namespace tollgate;
using namespace tollgate::test;
namespace fs = std::filesystem;

namespace {

const std::string kSettings = "cRasStopComp=1\ncRasStopCompCount=45\ncRasStopCompCount2=30\n"
                              "tRasStopComp=1\ntRasStopCompHour=3\ntRasStopCompHourMinute=0\n"
                              "[OHTER]\nFixFrontDisplay_15=1\n"
                              "[pAmount]\nSumStartDay=1\nFixAmount=2000\nFixTimeMinute=600\n"
                              "FixTimeOverAmount=10\nFixTimeOverMinute=3\n";

struct Totals {
    long long seconds = 0;
    int records = 0;
    std::map<std::string, int> recordsPerFile;
};

// Every month file parses; each section's total is the sum of its records.
Totals CheckMonthFiles(const std::string& dir, const std::vector<std::string>& entries) {
    Totals t;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("RasLog-", 0) != 0)
            continue;
        const ProfileFile file(e.path().string());
        for (const std::string& entry : entries) {
            const int n = file.ReadInteger(entry, "ConnectNumber", 0);
            long long sum = 0;
            for (int k = 1; k <= n; ++k) {
                const std::string v = file.ReadString(entry, "Connect" + std::to_string(k), "");
                int sh, sm, ss, dh, dm, ds, day, end = 0;
                const bool whole = std::sscanf(v.c_str(), "%2d:%2d:%2d,%d:%2d:%2d,%d%n", &sh, &sm,
                                               &ss, &dh, &dm, &ds, &day, &end) == 7 &&
                                   end == static_cast<int>(v.size());
                EXPECT_TRUE(whole) << name << " " << entry << " Connect" << k << "=" << v;
                sum += (dh * 60LL + dm) * 60 + ds;
            }
            EXPECT_FALSE(file.KeyExists(entry, "Connect" + std::to_string(n + 1)));
            EXPECT_EQ(file.ReadInteger(entry, "ConnectTotal", 0), sum) << name << " " << entry;
            t.seconds += sum;
            t.records += n;
            t.recordsPerFile[name] += n;
        }
    }
    return t;
}

TEST(UsageSimulation, ThirtyDaysOfConnectionsAddUpInTheMonthFiles) {
    SupervisionRig rig;
    const std::vector<std::string> others = {"Provider", "自宅"};
    rig.UseMainSettings(kSettings); // goes on the [Property] section that names the entry
    for (const std::string& entry : others)
        WriteBytes(rig.dir.file(entry + ".ini"), "[Property]\n" + kSettings);
    RasEntryInfo office;
    office.name = "Office";
    rig.ras.addEntry(office);
    rig.form.settingsFile.LoadSettings(FullRead, rig.form.IniFilePath);
    ASSERT_EQ(rig.form.settings.cRasStopCompCount, 45);

    const double start = EncodeDateTime(2026, 12, 17, 0, 0, 0);
    const double end = start + 30;
    rig.clock.setNow(start);
    std::mt19937 rng(20261217);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

    long long countedMs = 0; // what the program saw of each connection, tick to tick
    int connections = 0, counted = 0, cuts = 0, cancels = 0, spanning = 0;
    bool acrossNewYear = false;
    while (rig.clock.now() < end) {
        // Offline: nothing to see until the next connection, so let the time pass at once.
        ASSERT_TRUE(rig.Offline());
        std::uint32_t gapMs = static_cast<std::uint32_t>(uniform(60, 8 * 3600)) * 1000u;
        int plannedSeconds = uniform(0, 9) == 0 ? uniform(3 * 3600, 6 * 3600) : uniform(5, 90 * 60);
        // One connection over the midnight that begins a billing month, for sure.
        const double at = EncodeDateTime(2026, 12, 31, 23, 40, 0);
        if (!acrossNewYear && rig.clock.now() + gapMs / 86400000.0 >= at) {
            acrossNewYear = true;
            gapMs = rig.clock.now() < at
                        ? static_cast<std::uint32_t>((at - rig.clock.now()) * 86400000.0)
                        : 0;
            plannedSeconds = 40 * 60;
        }
        rig.clock.advance(gapMs);
        rig.Tick();

        // A connection: ours (dialled from the window) or another program's.
        const int kind = uniform(0, 2);
        HRASCONN h = 0;
        if (kind == 0) {
            rig.form.dialer.OnLineButtonClick();
            h = rig.ras.handleOf("Office");
            ASSERT_NE(h, 0u);
            rig.ras.runDial(h);
        } else {
            h = rig.ras.addConnection(others[static_cast<std::size_t>(kind - 1)], RASCS_OpenPort);
        }
        const int howItEnds = uniform(0, 2); // user, far end, other program
        const std::uint32_t begun = rig.clock.tickCount();
        std::uint32_t countingFrom = 0, lastCounted = 0;
        bool counting = false;
        const int startDay = DecodeDateTime(rig.clock.now()).day;
        ++connections;
        for (int ticks = 0; !rig.Offline() || ticks == 0; ++ticks) {
            ASSERT_LT(ticks, 100000);
            // Another program's connection comes up a step per tick.
            if (kind != 0 && !rig.ras.connections().empty()) {
                const RASCONNSTATE s = rig.ras.connections().front().state;
                if (s == RASCS_OpenPort)
                    rig.ras.setState(h, RASCS_DeviceConnected);
                else if (s == RASCS_DeviceConnected)
                    rig.ras.setState(h, RASCS_Authenticate);
                else if (s == RASCS_Authenticate)
                    rig.ras.setState(h, RASCS_Connected);
            }
            // Sometimes the user cancels a countdown.
            if (rig.view.countdown && uniform(0, 40) == 0) {
                rig.form.forcedCut.OffLineStopClick();
                ++cancels;
            }
            const bool due =
                static_cast<int>(rig.clock.tickCount() - begun) >= plannedSeconds * 1000;
            if (due && !rig.ras.connections().empty()) {
                if (howItEnds == 0) {
                    rig.form.dialer.OffLineButtonClick();
                    rig.DrainEvents();
                } else if (howItEnds == 1) {
                    rig.ras.drop(h);
                } else {
                    rig.ras.forget(h);
                }
            }
            // Did this tick refresh the connection time? Only a connected line that is still
            // listed and intact is counted.
            const bool intact = !rig.ras.connections().empty() &&
                                rig.ras.connections().front().state != RASCS_Disconnected;
            const bool wasCounting = rig.form.ConnectCounting == 1 && rig.Online();
            const int hangUps = rig.hangUpsRun;
            // The moment the timer fires (a hang-up after it moves the clock on).
            const std::uint32_t firedAt = rig.clock.tickCount() + (rig.view.offTimer ? 800 : 900);
            rig.Tick();
            if (wasCounting && intact) {
                lastCounted = firedAt;
            }
            if (!counting && rig.form.ConnectCounting == 1) {
                counting = true;
                countingFrom = lastCounted = firedAt;
            }
            if (rig.hangUpsRun > hangUps && !due)
                ++cuts;
        }
        if (counting) {
            ++counted;
            countedMs += lastCounted - countingFrom;
            if (DecodeDateTime(rig.clock.now()).day != startDay)
                ++spanning;
        }
    }

    Totals t = CheckMonthFiles(rig.dir.path(), {"Office", "Provider", "自宅"});
    // Each record drops the milliseconds of its duration, and nothing else is lost.
    EXPECT_LE(t.seconds * 1000, countedMs);
    EXPECT_LT(countedMs - t.seconds * 1000, t.records * 1000LL);
    // One record per counted connection, two for one split at a billing month's midnight.
    EXPECT_GE(t.records, counted);
    EXPECT_LE(t.records, counted + spanning);
    // Both billing months have their own file, and the new one started from zero.
    EXPECT_GT(t.recordsPerFile["RasLog-202612.log"], 0);
    EXPECT_GT(t.recordsPerFile["RasLog-202701.log"], 0);
    EXPECT_EQ(t.recordsPerFile.size(), 2u);
    EXPECT_GT(cuts, 5);
    EXPECT_GT(cancels, 0);
    RecordProperty("connections", connections);
    RecordProperty("counted_connections", counted);
    RecordProperty("records", t.records);
    RecordProperty("forced_cuts", cuts);
    RecordProperty("counted_seconds", static_cast<int>(countedMs / 1000));

    // The connection over New Year's midnight: split into the two month files.
    const ProfileFile january(rig.dir.file("RasLog-202701.log"));
    bool splitFound = false;
    for (const std::string& entry :
         {std::string("Office"), std::string("Provider"), std::string("自宅")}) {
        const std::string first = january.ReadString(entry, "Connect1", "");
        splitFound = splitFound || first.rfind("00:00:0", 0) == 0;
    }
    EXPECT_TRUE(splitFound);
}

} // namespace
