/*
 * Tests ProfileFile, the INI-style reader and writer, against raw bytes on disk. Each case writes
 * exact bytes to a file in a temporary directory, opens a new ProfileFile on it, and compares
 * ReadString or ReadInteger, or the bytes left after a write. The cases fix the lookup rules:
 * names in any case, the first match wins, one pair of quotes is removed, and a 2047-byte cap
 * respects CP932 double-byte characters. They also cover integer parsing that falls back to the
 * default, edits that keep every other line, and the ProfileWriteError raised when a write would
 * lose content.
 */
#include "settings/ProfileFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tollgate;
using tollgate::test::ReadBytes;
using tollgate::test::TempDir;
using tollgate::test::WriteBytes;

TEST(ProfileFile, ReadsStringsByTheRules) {
    struct Case {
        const char* name;
        std::string file, section, key, expected;
    };
    // 3000 bytes is past the 2047-byte cap, so the expected value is its first 2047 bytes.
    const std::string longValue(3000, 'x');
    const std::string longKanji = [] {
        std::string s = "a"; // puts the 2047-byte cut in the middle of a double-byte character
        for (int i = 0; i < 1500; ++i)
            s += "\x8A\xBF"; // 漢
        return s;
    }();
    // A case expects "default" only where no line matches. In "first section counts", the second
    // [S] header is never searched, so its K is not found.
    const Case cases[] = {
        {"plain", "[Property]\r\nRasEntryName=Office\r\n", "Property", "RasEntryName", "Office"},
        {"section and key in any case", "[pamount]\nfixamount=5\n", "pAmount", "FixAmount", "5"},
        {"blanks around names and value", "  [ Property ]  \n  Key  =  v a l  \n", "Property",
         "Key", "v a l"},
        {"double quotes keep blanks", "[S]\nK=\"  two  \"\n", "S", "K", "  two  "},
        {"single quotes", "[S]\nK='x'\n", "S", "K", "x"},
        {"only one pair removed", "[S]\nK=\"\"x\"\"\n", "S", "K", "\"x\""},
        {"unmatched quotes stay", "[S]\nK=\"x'\n", "S", "K", "\"x'"},
        {"lone quote stays", "[S]\nK=\"\n", "S", "K", "\""},
        {"first section counts", "[S]\nA=1\n[S]\nK=2\n", "S", "K", "default"},
        {"first key counts", "[S]\nK=1\nk=2\n", "S", "K", "1"},
        {"key in another section", "[T]\nK=1\n", "S", "K", "default"},
        {"key before any section", "K=1\n[S]\n", "S", "K", "default"},
        {"empty value is not the default", "[S]\nK=\n", "S", "K", ""},
        {"missing file section key", "", "S", "K", "default"},
        {"value up to the first =", "[S]\nK=a=b\n", "S", "K", "a=b"},
        {"comment line is no key", "[S]\n;K=1\nK=2\n", "S", "K", "2"},
        {"header without ] is no section", "[S\nK=1\n", "S", "K", "default"},
        {"CP932 value", "[S]\nK=\x90\xDA\x91\xB1\x81\x60\n", "S", "K", "接続～"},
        {"no trailing line break", "[S]\nK=last", "S", "K", "last"},
        {"capped at 2047 bytes", "[S]\nK=" + longValue + "\n", "S", "K", longValue.substr(0, 2047)},
        {"cap never splits a character", "[S]\nK=" + longKanji + "\n", "S", "K",
         "a" +
             [] {
                 // The expected text is "a" and the first 1023 of the 1500 characters, which is 1
                 // + 2 × 1023 = 2047 bytes in CP932. It is compared as the UTF-8 text that
                 // ReadString returns, like the other CP932 cases.
                 std::string s;
                 for (int i = 0; i < 1023; ++i)
                     s += "漢";
                 return s;
             }()},
        // 0x8A 0x5A is "鎧" (second byte "Z"), 0x8A 0x7A is "額" (second byte "z").
        {"second byte never folded", "[S]\n\x8A\x7A=2\n\x8A\x5A=1\n", "S", "鎧", "1"},
        {"section name with 0x5D second byte", "[\x83\x5D]\nK=1\n", "S", "K", "default"},
    };
    // Every case overwrites the same p.ini and opens a new ProfileFile, so each case reads only
    // the bytes it wrote.
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.file("p.ini");
        WriteBytes(path, c.file);
        EXPECT_EQ(ProfileFile(path).ReadString(c.section, c.key, "default"), c.expected) << c.name;
    }
    // In the table, looking up "S" in this file gives the default. Looked up by its own name, the
    // section is found, so the 0x5D trail byte is read as part of the character and not as the
    // closing bracket.
    WriteBytes(dir.file("p.ini"), "[\x83\x5D]\nK=1\n"); // ゾ has 0x5D = "]" as second byte
    EXPECT_EQ(ProfileFile(dir.file("p.ini")).ReadString("ゾ", "K", "d"), "1");
}

// Each text becomes K's value, read with default 3. Only a whole decimal number, or hex after 0x,
// 0X or $, that fits in a signed 32-bit value is accepted; quotes and outer blanks are removed
// first. A sign before hex, a value past the range in either base, a fraction, full-width digits
// or trailing text all give 3.
TEST(ProfileFile, ReadsIntegersByTheRules) {
    struct Case {
        std::string text;
        std::int32_t expected; // default is 3
    };
    for (const Case& c : {
             Case{"10", 10},
             Case{"0x0A", 10},
             Case{"0X0a", 10},
             Case{"$1F", 31},
             Case{"-7", -7},
             Case{"+7", 7},
             Case{"\"12\"", 12},
             Case{" 12 ", 12},
             Case{"2147483647", 2147483647},
             Case{"-2147483648", INT32_MIN},
             Case{"0x7FFFFFFF", 2147483647},
             Case{"10min", 3},
             Case{"", 3},
             Case{"2147483648", 3},
             Case{"-2147483649", 3},
             Case{"0x80000000", 3},
             Case{"99999999999999999999", 3},
             Case{"0x", 3},
             Case{"$", 3},
             Case{"-", 3},
             Case{"1 2", 3},
             Case{"-0x10", 3},
             Case{"1.5", 3},
             Case{"０", 3},
             Case{"0xG", 3},
         }) {
        // A new directory for each case, so no file is left from the one before.
        TempDir dir;
        WriteBytes(dir.file("p.ini"), "[S]\nK=" + c.text + "\n");
        EXPECT_EQ(ProfileFile(dir.file("p.ini")).ReadInteger("S", "K", 3), c.expected)
            << "'" << c.text << "'";
    }
}

// Each case starts from c.before, or from no file when that is empty, makes one WriteString and
// compares the whole file. The expected texts show the rules: only the text after '=' on the
// matched line changes. A new key goes after the section's last key line, and a new section goes
// at the end after a blank line. The file's own line endings are used, with CRLF for a new file.
TEST(ProfileFile, WritesInPlaceAndKeepsEveryOtherLine) {
    struct Case {
        const char* name;
        std::string before, section, key, value, after;
    };
    const Case cases[] = {
        {"replace where it stands", "; mine\r\n[S]\r\nA=1\r\nK=old\r\nB=2\r\n", "S", "K", "new",
         "; mine\r\n[S]\r\nA=1\r\nK=new\r\nB=2\r\n"},
        {"key spelled as in the file", "[s]\n  kEy = old\n", "S", "KEY", "v", "[s]\n  kEy =v\n"},
        {"add key at end of section", "[S]\r\nA=1\r\n\r\n[T]\r\nB=2\r\n", "S", "K", "v",
         "[S]\r\nA=1\r\nK=v\r\n\r\n[T]\r\nB=2\r\n"},
        {"add key to last section without line break", "[S]\nA=1", "S", "K", "v",
         "[S]\nA=1\nK=v\n"},
        {"add section at end", "[S]\r\nA=1\r\n", "T", "K", "v", "[S]\r\nA=1\r\n\r\n[T]\r\nK=v\r\n"},
        {"create file", "", "WINDOW", "MainTop", "1", "[WINDOW]\r\nMainTop=1\r\n"},
        {"invalid bytes and odd lines kept", "\xFF\xFE garbage\n[S]\nK=old\n\x81\n=novalue\n", "S",
         "K", "new", "\xFF\xFE garbage\n[S]\nK=new\n\x81\n=novalue\n"},
        {"line breaks in a value become blanks", "[S]\nK=1\n", "S", "K", "a\r\nb", "[S]\nK=a  b\n"},
        {"CP932 on disk", "", "ゾ", "K", "接続～", "[\x83\x5D]\r\nK=\x90\xDA\x91\xB1\x81\x60\r\n"},
        {"first of two sections", "[S]\nA=1\n[s]\nK=1\n", "S", "K", "2",
         "[S]\nA=1\nK=2\n[s]\nK=1\n"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.file("w.ini");
        // Deleting the file first makes the empty-before cases start with no file, not with the
        // last case's output.
        std::remove(path.c_str());
        if (!c.before.empty())
            WriteBytes(path, c.before);
        ProfileFile(path).WriteString(c.section, c.key, c.value);
        EXPECT_EQ(ReadBytes(path), c.after) << c.name;
    }
}

// Bytes that are not valid CP932, read from K and written to L, arrive on disk as the same bytes.
TEST(ProfileFile, AValueOfInvalidBytesIsWrittenBackUnchanged) {
    TempDir dir;
    const std::string path = dir.file("w.ini");
    WriteBytes(path, "[S]\nK=\x80\x81\xFF\x85\x40\nL=1\n");
    ProfileFile file(path);
    file.WriteString("S", "L", file.ReadString("S", "K", ""));
    EXPECT_EQ(ReadBytes(path), "[S]\nK=\x80\x81\xFF\x85\x40\nL=\x80\x81\xFF\x85\x40\n");
}

TEST(ProfileFile, ARefusedWriteNamesTheFileAndKeepsWhatIsThere) {
    TempDir dir;
    // A directory where the file should be: reads give defaults, writes are refused.
    const std::string asDir = dir.file("Tollgate.Ini");
    // A directory stands at the file's path. The read returns its default, and the write throws an
    // error that carries the path and names it in its message.
    mkdir(asDir.c_str(), 0755);
    ProfileFile d(asDir);
    EXPECT_EQ(d.ReadInteger("WINDOW", "MainTop", 1), 1);
    try {
        d.WriteInteger("WINDOW", "MainTop", 5);
        FAIL() << "no error";
    } catch (const ProfileWriteError& e) {
        EXPECT_EQ(e.Path(), asDir);
        EXPECT_EQ(std::string(e.what()), asDir + " に書き込めません");
    }

    // Refused gives a ProfileFile that reads only defaults and throws on write, here for a path
    // that leaves the directory.
    ProfileFile refused = ProfileFile::Refused(dir.file("../x.ini"));
    EXPECT_EQ(refused.ReadString("S", "K", "d"), "d");
    EXPECT_THROW(refused.WriteString("S", "K", "v"), ProfileWriteError);

    // Names that cannot be one line are refused rather than written broken.
    const std::string path = dir.file("n.ini");
    WriteBytes(path, "[S]\nK=1\n");
    // A section holding "]" or a key holding "=" with a line break would split into extra lines.
    // Each write throws, and the file keeps its bytes.
    EXPECT_THROW(ProfileFile(path).WriteString("S]\n[T", "K", "v"), ProfileWriteError);
    EXPECT_THROW(ProfileFile(path).WriteString("S", "K=\nX", "v"), ProfileWriteError);
    EXPECT_EQ(ReadBytes(path), "[S]\nK=1\n");

    // A file that is there but cannot be read is never rewritten (its lines would be lost).
    const std::string loop = dir.file("loop.ini");
    // A symlink to itself exists as a name but can never be opened. A write must throw rather than
    // replace it with a file holding only the new line.
    symlink(loop.c_str(), loop.c_str());
    EXPECT_THROW(ProfileFile(loop).WriteString("S", "K", "v"), ProfileWriteError);
    if (geteuid() != 0) { // root reads everything
        const std::string locked = dir.file("locked.ini");
        WriteBytes(locked, "[S]\nK=1\n");
        // With mode 0200 the file exists but cannot be read. Read permission is given back after
        // the throw so ReadBytes can check that nothing changed.
        chmod(locked.c_str(), 0200);
        EXPECT_THROW(ProfileFile(locked).WriteString("S", "L", "v"), ProfileWriteError);
        chmod(locked.c_str(), 0600);
        EXPECT_EQ(ReadBytes(locked), "[S]\nK=1\n");
    }

    if (geteuid() != 0) { // root writes anywhere
        const std::string ro = dir.file("ro");
        // The directory has no write permission, so creating x.ini inside it is refused.
        mkdir(ro.c_str(), 0555);
        EXPECT_THROW(ProfileFile(ro + "/x.ini").WriteString("S", "K", "v"), ProfileWriteError);
    }
}

// Two writes go through one ProfileFile, and the second keeps the first's change. The mode 0600
// set beforehand survives the replacement. Afterwards w.ini is the only entry in the directory, so
// no temporary file is left behind.
TEST(ProfileFile, WritesReplaceTheFileAndLeaveNoTemporaryFiles) {
    TempDir dir;
    const std::string path = dir.file("w.ini");
    WriteBytes(path, "[S]\nK=1\n");
    chmod(path.c_str(), 0600);
    ProfileFile file(path);
    file.WriteInteger("S", "K", 2);
    file.WriteInteger("S", "L", -3);
    EXPECT_EQ(file.ReadInteger("S", "L", 0), -3);
    EXPECT_EQ(ReadBytes(path), "[S]\nK=2\nL=-3\n");
    struct stat st {};
    stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}
