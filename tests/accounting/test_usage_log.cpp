/*
 * Tests UsageLog against real files in a per-test temporary directory. It covers which monthly
 * file a date falls into, what a finished connection writes, how totals read back, and how
 * damaged, unwritable or hostile input is handled. FormAt builds a form whose clock and program
 * directory point at the test. Record replays a connection's calls in their required order:
 * BuildLogFilePath, ReadMonthTotal for the entry, then WriteConnectRecord with counting on. The
 * last test drives a whole call across midnight with ScheduleDriver.
 */
#include "accounting/UsageLog.h"

#include "platform/Cp932.h"
#include "settings/ProfileFile.h"
#include "tests/support/ScheduleDriver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace tollgate;
using namespace tollgate::test;
namespace fs = std::filesystem;

namespace {

// Every CR is dropped, so expectations can be written with bare newlines whatever ending the
// writer used.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string s = ss.str();
    std::string out;
    for (char c : s)
        if (c != '\r')
            out += c;
    return out;
}

struct UsageLogTest : ::testing::Test {
    UsageLogTest() {
        // The process id and test name keep parallel runs and separate tests out of each other's
        // directories, and leftovers are cleared before the directory is created.
        dir = fs::temp_directory_path() /
              ("tollgate-usage-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~UsageLogTest() override { fs::remove_all(dir); }

    // A form whose clock stands at the given moment, with its files in `dir`.
    std::unique_ptr<MainFormHarness> FormAt(double when, int sumStartDay = 1) {
        auto h = std::make_unique<MainFormHarness>(when);
        h->form.ProgramDirectory = dir.string();
        h->form.settings.SumStartDay = sumStartDay;
        // A one-minute block is the default that LoadSettings gives this key.
        h->form.settings.FixTimeOverMinute = 1;
        return h;
    }
    // One whole connection written the way EndSession writes it.
    void Record(MainFormHarness& h, const std::string& entry, double start,
                std::uint32_t elapsedMs) {
        // The clock moves to the start first, so BuildLogFilePath picks the file by the
        // connection's own date.
        h.clock.setNow(start);
        h.form.usageLog.BuildLogFilePath();
        h.form.ConnectedEntry = entry;
        // The read must precede the write: WriteConnectRecord adds the elapsed seconds to the
        // total loaded here, as 754 + 3776 = 4530 below shows.
        h.form.usageLog.ReadMonthTotal(entry);
        h.form.ConnectStartTime = start;
        h.form.ConnectElapsedMs = elapsedMs;
        // With counting off nothing is written, as the test below checks.
        h.form.ConnectCounting = 1;
        h.form.usageLog.WriteConnectRecord();
        h.form.ConnectCounting = 0;
    }

    fs::path dir;
};

TEST_F(UsageLogTest, BillingMonthNamesTheFile) {
    struct Case {
        int sumStartDay;
        int y, m, d;
        const char* file;
    };
    // With start day 16, the 15th still belongs to the billing month that began on the 16th of the
    // month before. So 2026-03-15 goes to 202602, and January 15 goes to December of the year
    // before.
    const Case cases[] = {
        {1, 2026, 3, 15, "RasLog-202603.log"},
        {1, 2026, 1, 1, "RasLog-202601.log"},
        {16, 2026, 3, 15, "RasLog-202602.log"},
        {16, 2026, 3, 16, "RasLog-202603.log"},
        {16, 2026, 1, 15, "RasLog-202512.log"},
        {2, 2001, 1, 1, "RasLog-200012.log"},
        {2, 2001, 1, 2, "RasLog-200101.log"},
        {31, 2026, 12, 31, "RasLog-202612.log"},
        {31, 2026, 12, 30, "RasLog-202611.log"},
        // A month of 30 days with the start day 31 belongs wholly to the month before.
        {31, 2026, 4, 1, "RasLog-202603.log"},
        {31, 2026, 4, 30, "RasLog-202603.log"},
        {31, 2026, 5, 1, "RasLog-202604.log"},
        // 0 (only from a hand-edited file): the calendar month.
        {0, 2026, 3, 1, "RasLog-202603.log"},
        {0, 2026, 3, 31, "RasLog-202603.log"},
    };
    for (const Case& c : cases) {
        auto h = FormAt(EncodeDateTime(c.y, c.m, c.d, 12, 0, 0), c.sumStartDay);
        h->form.usageLog.BuildLogFilePath();
        EXPECT_EQ(h->form.LogFilePath, (dir / c.file).string())
            << c.sumStartDay << " " << c.y << "-" << c.m << "-" << c.d;
    }
}

TEST_F(UsageLogTest, WritesTheMonthFileAndReadsItsTotalBack) {
    auto h = FormAt(EncodeDateTime(2000, 2, 6, 21, 0, 0));
    // 12:34.999 is stored as 754 seconds, with the fraction dropped rather than rounded.
    Record(*h, "Office", EncodeDateTime(2000, 2, 6, 21, 3, 15), (12 * 60 + 34) * 1000 + 999);
    EXPECT_EQ(h->form.MonthTotalSeconds, 754);
    Record(*h, "Office", EncodeDateTime(2000, 2, 6, 22, 40, 0), (3600 + 2 * 60 + 56) * 1000);
    EXPECT_EQ(h->form.MonthTotalSeconds, 4530);
    // Each record holds the start time, the duration and the day of month; MONTH has no leading
    // zero.
    EXPECT_EQ(ReadAll(dir / "RasLog-200002.log"), "[Office]\n"
                                                  "MONTH=2\n"
                                                  "ConnectNumber=2\n"
                                                  "ConnectTotal=4530\n"
                                                  "Connect1=\"21:03:15,00:12:34,6\"\n"
                                                  "Connect2=\"22:40:00,01:02:56,6\"\n");

    // Another entry gets its own section and total; a new form reads each back.
    Record(*h, "ダイヤル～２", EncodeDateTime(2000, 2, 7, 9, 5, 7), 100 * 3600 * 1000);
    auto again = FormAt(EncodeDateTime(2000, 2, 20, 8, 0, 0));
    again->form.usageLog.BuildLogFilePath();
    again->form.usageLog.ReadMonthTotal("office"); // section names ignore ASCII case
    EXPECT_EQ(again->form.MonthTotalSeconds, 4530);
    again->form.usageLog.ReadMonthTotal("ダイヤル～２");
    EXPECT_EQ(again->form.MonthTotalSeconds, 360000);
    again->form.usageLog.ReadMonthTotal("Nobody");
    EXPECT_EQ(again->form.MonthTotalSeconds, 0);
    const std::string bytes = ReadAll(dir / "RasLog-200002.log");
    // The section name is stored in CP932, so the text searched for is converted first.
    EXPECT_NE(bytes.find(Utf8ToCp932("[ダイヤル～２]")), std::string::npos);
    // 100 hours is 360000 s, and the hours field widens to three digits instead of wrapping.
    EXPECT_NE(bytes.find("Connect1=\"09:05:07,100:00:00,7\""), std::string::npos);

    // No file for the month yet: 0.
    auto later = FormAt(EncodeDateTime(2000, 3, 1, 0, 0, 0));
    // The stale 99 makes the reset visible: a missing file must set 0, not leave the old total.
    later->form.MonthTotalSeconds = 99;
    later->form.usageLog.BuildLogFilePath();
    later->form.usageLog.ReadMonthTotal("Office");
    EXPECT_EQ(later->form.MonthTotalSeconds, 0);
}

TEST_F(UsageLogTest, NothingIsWrittenBeforeConnectionTimeCounts) {
    auto h = FormAt(EncodeDateTime(2026, 12, 1, 10, 0, 0));
    h->form.usageLog.BuildLogFilePath();
    h->form.ConnectedEntry = "Office";
    h->form.ConnectElapsedMs = 50000;
    h->form.ConnectCounting = 0;
    // The 50 s elapsed are ignored because counting is off: no file is created and the total stays
    // 0.
    h->form.usageLog.WriteConnectRecord();
    EXPECT_FALSE(fs::exists(h->form.LogFilePath));
    EXPECT_EQ(h->form.MonthTotalSeconds, 0);
}

TEST_F(UsageLogTest, DamagedValuesNeverCostAKeptRecord) {
    {
        std::ofstream out(dir / "RasLog-202612.log", std::ios::binary);
        // The CRLF file has a count and a total that are not numbers, two records already in place
        // and another section after them.
        out << "[Office]\r\nMONTH=12\r\nConnectNumber=zwei\r\nConnectTotal=lots\r\n"
               "Connect1=\"10:00:00,00:01:00,1\"\r\nConnect2=\"11:00:00,00:02:00,1\"\r\n"
               "[Other]\r\nConnectNumber=1\r\n";
    }
    auto h = FormAt(EncodeDateTime(2026, 12, 3, 10, 0, 0));
    // The unreadable count does not restart numbering: the new record becomes Connect3 after the
    // kept ones, and the count becomes 3.
    Record(*h, "Office", EncodeDateTime(2026, 12, 3, 10, 0, 0), 5000);
    EXPECT_EQ(h->form.MonthTotalSeconds, 5); // the unreadable total counts as 0
    const ProfileFile file((dir / "RasLog-202612.log").string());
    EXPECT_EQ(file.ReadString("Office", "Connect1", ""), "10:00:00,00:01:00,1");
    EXPECT_EQ(file.ReadString("Office", "Connect2", ""), "11:00:00,00:02:00,1");
    EXPECT_EQ(file.ReadString("Office", "Connect3", ""), "10:00:00,00:00:05,3");
    EXPECT_EQ(file.ReadInteger("Office", "ConnectNumber", 0), 3);
    EXPECT_EQ(file.ReadInteger("Other", "ConnectNumber", 0), 1);
}

TEST_F(UsageLogTest, AnUnwritableFileKeepsTheTotalInMemory) {
    auto h = FormAt(EncodeDateTime(2026, 12, 3, 10, 0, 0));
    // The write fails because the directory does not exist, yet the in-memory total still gains 65
    // s and no directory is created.
    h->form.ProgramDirectory = (dir / "missing" / "deeper").string();
    Record(*h, "Office", EncodeDateTime(2026, 12, 3, 10, 0, 0), 65000);
    EXPECT_EQ(h->form.MonthTotalSeconds, 65);
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST_F(UsageLogTest, EntryNamesStayInsideTheFile) {
    auto h = FormAt(EncodeDateTime(2026, 12, 3, 10, 0, 0));
    // None of these names may create or reach another file: a path, a bracket, a newline, an
    // equals sign and the empty name.
    for (const char* name : {"../../etc/passwd", "/tmp/x", "a]b", "a\nb", "=x", ""}) {
        Record(*h, name, EncodeDateTime(2026, 12, 3, 10, 0, 0), 1000);
    }
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(dir))
        files.push_back(e.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"RasLog-202612.log"});
    const ProfileFile file((dir / "RasLog-202612.log").string());
    // The path-like name is only a section inside the month file, holding the one second recorded.
    EXPECT_EQ(file.ReadInteger("../../etc/passwd", "ConnectTotal", 0), 1);
}

// A connection from 23:50 to 0:20, ticked as the program ticks it and ended by the line
// going away.
struct DayChangeCase {
    int sumStartDay;
    int y, m, d;                                              // the day it starts
    // These are the expected (file, Connect1) pairs; a single pair means the connection was not
    // split.
    std::vector<std::pair<std::string, std::string>> records; // file, record
};

TEST_F(UsageLogTest, MidnightSplitsOnlyWhereABillingMonthBegins) {
    const DayChangeCase cases[] = {
        // An ordinary midnight: one record under the start day.
        {1, 2026, 1, 14, {{"RasLog-202601.log", "23:50:00,00:30:00,14"}}},
        // The midnight that begins February: one record per month file.
        {1,
         2026,
         1,
         31,
         {{"RasLog-202601.log", "23:50:00,00:10:00,31"},
          {"RasLog-202602.log", "00:00:00,00:20:00,1"}}},
        {16,
         2026,
         3,
         15,
         {{"RasLog-202602.log", "23:50:00,00:10:00,15"},
          {"RasLog-202603.log", "00:00:00,00:20:00,16"}}},
        // Start day 31 after a month of 30 days: the new billing month is not split off.
        {31, 2026, 4, 30, {{"RasLog-202603.log", "23:50:00,00:30:00,30"}}},
        {0, 2026, 1, 31, {{"RasLog-202601.log", "23:50:00,00:30:00,31"}}},
    };
    for (const DayChangeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sumStartDay << " " << c.m << "-" << c.d);
        // Each case starts from an empty directory, so the file count below sees only this case's
        // files.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The call time starts at 23:49:59.2, the connection time one tick later at 23:50.
        auto h = FormAt(EncodeDateTime(c.y, c.m, c.d, 23, 49, 59, 200), c.sumStartDay);
        ScheduleDriver drv(*h);
        drv.StartCall("Office");
        drv.Run(1.6);
        // The times checked below depend on the connection time having started, so the case stops
        // here if it has not.
        ASSERT_EQ(h->form.ConnectCounting, 1);
        // 600 s more brings the clock to midnight, so the time shown then tells whether the count
        // restarted.
        drv.Run(600);
        const std::string atMidnight = h->view.connectTime;
        drv.Run(1200);
        drv.EndCall();
        // The extra 0.8 s lets the program notice that the line is gone and end the session.
        drv.Run(0.8);
        ASSERT_EQ(h->form.ConnectedEntry, ""); // the session ended

        std::size_t found = 0;
        for (const auto& e : fs::directory_iterator(dir))
            found += e.path().filename().string().rfind("RasLog-", 0) == 0 ? 1 : 0;
        EXPECT_EQ(found, c.records.size());
        for (const auto& [name, record] : c.records) {
            const ProfileFile file((dir / name).string());
            EXPECT_EQ(file.ReadInteger("Office", "ConnectNumber", 0), 1) << name;
            EXPECT_EQ(file.ReadString("Office", "Connect1", ""), record) << name;
        }
        if (c.records.size() == 2) {
            // The connection time shown started again at midnight, and the new month's
            // total holds only the time after it.
            EXPECT_EQ(atMidnight, "00:00:00");
            // 20 minutes, or 1200 s, is the part after midnight and the only time in the new
            // month's file.
            EXPECT_EQ(h->form.MonthTotalSeconds, 20 * 60);
        } else {
            EXPECT_EQ(atMidnight, "00:10:00");
        }
    }
}

} // namespace
