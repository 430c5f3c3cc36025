/*
 * Tests SettingsFile and DialStatus through MainFormHarness, whose view and poster members record
 * what the form did. The fixture points ProgramDirectory at a temporary directory, so Tollgate.Ini
 * lives there; FormCreate loads the settings and FormClose saves the window position. The tests
 * cover a start with no file, how stored text becomes values, and entry reads that lay a second
 * file over some settings. They also cover the refusal of entry names that leave the program
 * directory, recovery from damaged or unusable files, and the status texts shown for each kind.
 */
#include "settings/SettingsFile.h"

#include "support/MainFormHarness.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tollgate;
using namespace tollgate::test;

namespace {

// Members are built in declaration order: dir, then h, then s, which binds to h.form.settings. The
// constructor body runs after all three, so ProgramDirectory is set before any test calls
// FormCreate.
struct SettingsFixture : ::testing::Test {
    SettingsFixture() { h.form.ProgramDirectory = dir.path(); }
    std::string ini() const { return dir.file("Tollgate.Ini"); }
    TempDir dir;
    MainFormHarness h;
    Settings& s = h.form.settings;
};

} // namespace

TEST_F(SettingsFixture, FirstStartWithoutSettingsFile) {
    h.form.FormCreate();
    EXPECT_EQ(h.form.IniFilePath, ini());
    EXPECT_EQ(h.view.status1, "- DialUp先未指定 -");
    EXPECT_EQ(h.view.status2, "接続できません");
    EXPECT_FALSE(h.view.connectEnabled);
    EXPECT_EQ(h.view.left, 1);
    EXPECT_EQ(h.view.top, 1);
    EXPECT_EQ(h.poster.Count(WM_APP_NOTIFY), 1);
    EXPECT_EQ(h.poster.queue.back().lParam, NOTIFY_STARTUP);
    EXPECT_FALSE(std::filesystem::exists(ini())); // a load writes nothing

    // Each SettingsKey points at one kind of Settings member: text if set, else integer, else a
    // flag. With no file, texts are empty, integers take the key's defaultValue and flags are
    // false.
    for (const SettingsKey& k : SettingsKeys()) {
        if (k.text)
            EXPECT_EQ(s.*k.text, "") << k.key;
        else if (k.integer)
            EXPECT_EQ(s.*k.integer, k.defaultValue) << k.key;
        else
            EXPECT_FALSE(s.*k.flag) << k.key;
    }
    // These defaults are not zero, so a load that zeroed every integer would fail here.
    EXPECT_EQ(s.cRasStopCompCount, 3);
    EXPECT_EQ(s.cRasStopCompCount2, 5);
    EXPECT_EQ(s.tRasStopCompHour, 8);
    EXPECT_EQ(s.FixFrontDisplay_15, 1);
    EXPECT_EQ(s.FixTimeOverMinute, 1);
    EXPECT_EQ(s.SumStartDay, 1);
    EXPECT_EQ(s.TaskBarOnTimeControl, 1);

    // Closing writes only the window position.
    h.view.MoveWindow(30, 40);
    EXPECT_TRUE(h.form.FormClose());
    EXPECT_EQ(ReadBytes(ini()), "[WINDOW]\r\nMainTop=40\r\nMainLeft=30\r\n");
}

// Each value tests one rule. 0x0A is 10, "10min" falls back to its default of 5, and $64 is 100.
// The quoted path keeps its blanks and the unquoted one is trimmed. 2 sets a flag and 0x0 clears
// it. The window coordinates are used as stored, with no range check.
TEST_F(SettingsFixture, StoredValuesAreTakenAsTheRulesSay) {
    WriteBytes(ini(), "[Property]\r\n"
                      "RasEntryName=Office\r\n"
                      "cRasStopCompCount=0x0A\r\n"
                      "cRasStopCompCount2=10min\r\n"
                      "[OHTER]\r\n"
                      "ReDial=2\r\n"
                      "WavFilePath=\"  /snd/a b.wav  \"\r\n"
                      "[pamount]\r\n"
                      "FixAmount=$64\r\n"
                      "SumStartDay=0\r\n"
                      "[ApplicationProperty]\r\n"
                      "OnLineMinimize=2\r\n"
                      "OnLineMinimizeAtTray=0x0\r\n"
                      "ApplicationName=  /usr/bin/x  \r\n"
                      "[WINDOW]\r\n"
                      "MainLeft=99999\r\n"
                      "MainTop=-20\r\n");
    h.form.FormCreate();
    EXPECT_EQ(s.RasEntryName, "Office");
    EXPECT_EQ(s.cRasStopCompCount, 10);
    EXPECT_EQ(s.cRasStopCompCount2, 5);
    EXPECT_EQ(s.ReDial, 2);
    EXPECT_EQ(s.WavFilePath, "  /snd/a b.wav  ");
    EXPECT_EQ(s.FixAmount, 100);
    EXPECT_EQ(s.SumStartDay, 0); // never clamped by the reader
    EXPECT_TRUE(s.OnLineMinimize);
    EXPECT_FALSE(s.OnLineMinimizeAtTray);
    EXPECT_EQ(s.ApplicationName, "/usr/bin/x");
    EXPECT_EQ(h.view.left, 99999);
    EXPECT_EQ(h.view.top, -20);
    EXPECT_EQ(h.view.status1, "接続できます～～");
    EXPECT_EQ(h.view.status2, "Office");
    EXPECT_EQ(h.view.onLineHint, "(Office)に接続開始");
    EXPECT_TRUE(h.view.connectEnabled);
}

// The entry read loads Other.ini over the settings but keeps RasEntryName. ApplicationName2 drops
// to empty, ApplicationOpt2 keeps the main file's value, and ApplicationOpt3 takes the entry
// file's value.
TEST_F(SettingsFixture, EntryReadKeepsTheEntryNameAndTheCompanionOptions) {
    WriteBytes(ini(), "[Property]\nRasEntryName=Mine\n[ApplicationProperty]\n"
                      "ApplicationName2=/bin/two\nApplicationOpt2=-main\nApplicationOpt3=-three\n");
    h.form.FormCreate();
    WriteBytes(dir.file("Other.ini"), "[Property]\nRasEntryName=Other\ncRasStopComp=1\n"
                                      "[ApplicationProperty]\nApplicationOpt3=-other\n");
    const std::string before1 = h.view.status1;
    h.form.settingsFile.LoadSettings(EntryRead, h.form.settingsFile.EntrySettingsFile("Other"));
    EXPECT_EQ(s.RasEntryName, "Mine");
    EXPECT_EQ(s.cRasStopComp, 1);
    EXPECT_EQ(s.ApplicationName2, "");
    EXPECT_EQ(s.ApplicationOpt2, "-main");
    EXPECT_EQ(s.ApplicationOpt3, "-other");
    EXPECT_EQ(h.view.status1, before1); // an entry read sets no status

    // A missing entry file: defaults, except the options.
    h.form.settingsFile.LoadSettings(EntryRead, h.form.settingsFile.EntrySettingsFile("None"));
    EXPECT_EQ(s.cRasStopComp, 0);
    EXPECT_EQ(s.ApplicationOpt2, "-main");
    EXPECT_EQ(s.ApplicationOpt3, "-other");

    // The end of the connection puts the main file back.
    h.form.settingsFile.LoadSettings(FullRead, h.form.IniFilePath);
    EXPECT_EQ(s.ApplicationName2, "/bin/two");
    EXPECT_EQ(s.ApplicationOpt3, "-three");
}

// ProgramDirectory moves one level down, so "../evil" would reach evil.ini in the parent. That
// file sets a value that would show if it were read.
TEST_F(SettingsFixture, AnEntryNameNeverReachesOutsideTheProgramDirectory) {
    const std::string inner = dir.file("in");
    mkdir(inner.c_str(), 0755);
    h.form.ProgramDirectory = inner;
    WriteBytes(dir.file("evil.ini"), "[Property]\ncRasStopComp=1\n");
    SettingsFile& sf = h.form.settingsFile;
    for (const std::string& name :
         std::vector<std::string>{"../evil", "..", "a/b", "a\\b", "", "x\ny", "tab\t",
                                  std::string("nul\0x", 5), "..hidden"}) {
        EXPECT_FALSE(SettingsFile::IsUsableEntryName(name)) << name;
        // An unusable name gives a file that reads nothing, so cRasStopComp stays 0, and that
        // throws on write.
        sf.LoadSettings(EntryRead, sf.EntrySettingsFile(name));
        EXPECT_EQ(s.cRasStopComp, 0) << name;
        EXPECT_THROW(sf.EntrySettingsFile(name).WriteInteger("Property", "cRasStopComp", 1),
                     ProfileWriteError)
            << name;
    }
    // The parent's file keeps its bytes, and the program directory stays empty.
    EXPECT_EQ(ReadBytes(dir.file("evil.ini")), "[Property]\ncRasStopComp=1\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(inner), {}), 0);

    // Blanks, a dot inside the name, a leading dash and non-ASCII text are allowed. Each name maps
    // to name + ".ini" directly in the program directory.
    for (const std::string name : {"Office", "プロバイダ 1", "a.b", "-x", "表"}) {
        EXPECT_TRUE(SettingsFile::IsUsableEntryName(name)) << name;
        EXPECT_EQ(sf.EntrySettingsFile(name).Path(), inner + "/" + name + ".ini");
    }
}

// Three damaged files: 4096 bytes of mixed values, an entry name of 100 KiB with an integer too
// large for 32 bits, and invalid CP932 in names and values. Each must load with the default 3 and
// window 1,1, and a save must change only the window keys.
TEST_F(SettingsFixture, DamagedSettingsFileStartsWithTheRuleValuesAndKeepsItsLines) {
    std::string garbage;
    for (int i = 0; i < 4096; ++i)
        garbage += static_cast<char>((i * 7919) & 0xFF);
    const std::string longLine = "[Property]\r\nRasEntryName=" + std::string(100 * 1024, 'A') +
                                 "\r\ncRasStopCompCount=99999999999\r\n";
    const std::string invalid = "[\x80\xFF]\r\nK=\x81\r\n[Property]\r\nRasEntryName=\x85\x40x\r\n"
                                "[WINDOW]\r\nMainLeft=1e9\r\nMainTop=\x82\x4F\r\n";
    for (const std::string& content : {garbage, longLine, invalid}) {
        WriteBytes(ini(), content);
        MainFormHarness fresh;
        fresh.form.ProgramDirectory = dir.path();
        fresh.form.FormCreate();
        EXPECT_EQ(fresh.form.settings.cRasStopCompCount, 3);
        EXPECT_EQ(fresh.view.left, 1);
        EXPECT_EQ(fresh.view.top, 1);
        // The bound allows each of the 2047 kept bytes to grow to three bytes when converted.
        EXPECT_LE(fresh.form.settings.RasEntryName.size(), 2047u * 3);

        fresh.view.MoveWindow(5, 6);
        ASSERT_TRUE(fresh.form.FormClose());
        // Every line the save did not change is still there, byte for byte.
        const std::string after = ReadBytes(ini());
        // Each original line, without its line ending, must be found in the saved file at or after
        // the place the previous line was found, so order is kept. The MainLeft and MainTop lines
        // are skipped because the save rewrites them.
        std::size_t pos = 0;
        for (std::size_t start = 0; start < content.size();) {
            std::size_t end = content.find('\n', start);
            end = end == std::string::npos ? content.size() : end + 1;
            const std::string line = content.substr(start, end - start);
            start = end;
            if (line.starts_with("MainLeft=") || line.starts_with("MainTop="))
                continue;
            const auto found = after.find(line.substr(0, line.find_last_not_of("\r\n") + 1), pos);
            ASSERT_NE(found, std::string::npos);
            pos = found;
        }
        // The saved MainLeft reads back as 5 despite the damaged lines around it.
        EXPECT_EQ(ProfileFile(ini()).ReadInteger("WINDOW", "MainLeft", 0), 5);
    }
}

// Tollgate.Ini is a directory, so the load finds no entry. FormClose still returns true, while a
// direct SaveWindowPosition throws the error that FormClose does not let stop the close.
TEST_F(SettingsFixture, ADirectoryInPlaceOfTheFileNeverStopsTheProgram) {
    mkdir(ini().c_str(), 0755);
    h.form.FormCreate();
    EXPECT_EQ(h.view.status1, "- DialUp先未指定 -");
    EXPECT_TRUE(h.form.FormClose()); // the failed save is reported, the close goes on
    EXPECT_THROW(h.form.settingsFile.SaveWindowPosition(), ProfileWriteError);
}

// Started, detected and redialing show ConnectedEntry, and ready shows RasEntryName. Any kind
// outside the named ones, such as 0 or 6, shows the redialing texts.
TEST(DialStatus, ShowsTheTextsOfEachKind) {
    MainFormHarness h;
    h.form.settings.RasEntryName = "Mine";
    h.form.ConnectedEntry = "Other";
    struct Case {
        int kind;
        std::string line1, line2;
    };
    for (const Case& c : {Case{StatusDialStarted, "- DialUp開始 -", "Other"},
                          Case{StatusReady, "接続できます～～", "Mine"},
                          Case{StatusDetected, "- DialUp検知 -", "Other"},
                          Case{StatusNoEntry, "- DialUp先未指定 -", "接続できません"},
                          Case{StatusRedialing, "- ﾘﾀﾞｲﾔﾙ中 -", "Other"},
                          Case{0, "- ﾘﾀﾞｲﾔﾙ中 -", "Other"}, Case{6, "- ﾘﾀﾞｲﾔﾙ中 -", "Other"}}) {
        h.form.dialStatus.ShowDialStatus(c.kind);
        EXPECT_EQ(h.view.status1, c.line1) << c.kind;
        EXPECT_EQ(h.view.status2, c.line2) << c.kind;
    }
    // After every kind has been shown, the hint names RasEntryName, not ConnectedEntry.
    EXPECT_EQ(h.view.onLineHint, "(Mine)に接続開始");
}
