// Reading the service's phone book: values it cannot use keep their defaults and say so,
// and dial strings find the line behind an entry's number.
#include "rasd/PhoneBook.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace tollgate;
using namespace tollgate::rasd;

// The first [東京] section expects the following results. The trailing space is trimmed from the
// number. Line=busy, BusyCalls and a fractional DropAfterSeconds are accepted. The negative
// StageMs and the non-numeric RingMs fall back to their defaults. The repeated [東京] and the empty
// [] name are rejected, which leaves two entries.
TEST(PhoneBook, UnusableValuesKeepTheirDefaultsWithAWarning) {
    const std::string book = Utf8ToPhoneBook("[東京]\n"
                                             "PhoneNumber = 1234 \n"
                                             "Line=busy\n"
                                             "StageMs=-5\n"
                                             "RingMs=ten\n"
                                             "BusyCalls=2\n"
                                             "DropAfterSeconds=1.5\n"
                                             "[Odd]\n"
                                             "Line=sometimes\n"
                                             "CountryCode=99999\n"
                                             "[東京]\n"
                                             "PhoneNumber=9\n"
                                             "[]\n");
    std::vector<std::string> warnings;
    // The password section is written "[odd]" in lower case, yet it must attach to the entry Odd.
    const auto entries = PhoneBook::Parse(book, "[odd]\nPassword=s3\n", &warnings);
    ASSERT_EQ(entries.size(), 2u);
    const auto& tokyo = entries[0];
    EXPECT_EQ(tokyo.info.name, "東京");
    EXPECT_EQ(tokyo.info.localNumber, "1234");
    EXPECT_EQ(tokyo.line.outcome, LineOutcome::Busy);
    EXPECT_EQ(tokyo.line.stageMs, LineSettings{}.stageMs);
    EXPECT_EQ(tokyo.line.ringMs, LineSettings{}.ringMs);
    EXPECT_EQ(tokyo.line.busyCalls, 2);
    EXPECT_DOUBLE_EQ(tokyo.line.dropAfterSeconds, 1.5);
    EXPECT_FALSE(tokyo.hasPassword);
    const auto& odd = entries[1];
    EXPECT_EQ(odd.line.outcome, LineOutcome::Answer);
    // CountryCode=99999 is refused, so the default of 81 stays.
    EXPECT_EQ(odd.info.countryCode, 81u);
    EXPECT_EQ(odd.password, "s3"); // entry names match without regard to ASCII case
    // StageMs, RingMs, Line, CountryCode, the second [東京], the empty name.
    EXPECT_EQ(warnings.size(), 6u);
    // No warning may echo the password text, even though every section and line is reported.
    for (const auto& w : warnings)
        EXPECT_EQ(w.find("s3"), std::string::npos);
}

TEST(PhoneBook, DialStringsFindTheLineBehindTheNumber) {
    // mkdtemp fills in the X's of tmpl in place. The directory it names is removed at the end.
    char tmpl[] = "/tmp/rasd-pb-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    std::ofstream(dir + "/phonebook.ini") << "[A]\nAreaCode=03\nPhoneNumber=1234\n"
                                             "[B]\nAreaCode=06\nPhoneNumber=12-34-5\n"
                                             "[C]\nPhoneNumber=777\n";
    std::ofstream(dir + "/passwords.ini") << "[A]\nPassword=x\n";
    // The passwords file is made readable by everyone before the refresh, so the 0600 mode checked
    // afterwards must come from refresh() itself.
    chmod((dir + "/passwords.ini").c_str(), 0644);
    PhoneBook pb(dir);
    ASSERT_TRUE(pb.refresh());
    struct stat st {};
    stat((dir + "/passwords.ini").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u); // stored passwords are closed to others again
    // The cases show the rules for matching a dial string. A leading T or P is ignored, and so is
    // one trailing redial digit. Spaces and dashes are ignored as well. A local number alone still
    // matches. Strings that are too short, empty, or that match no number give no line.
    struct Case {
        const char* dial;
        const char* entry; // nullptr: no line
    } cases[] = {
        {"031234", "A"}, {"T0312341", "A"}, {"P0312349", "A"},  {"t 03-1234", "A"},
        {"1234", "A"},   {"0612345", "B"},  {"T06123452", "B"}, {"7771", "C"},
        {"T7", nullptr}, {"", nullptr},     {"T", nullptr},     {"0399", nullptr},
    };
    for (const Case& c : cases) {
        const PhoneBookEntry* e = pb.findByNumber(c.dial);
        EXPECT_EQ(e ? e->info.name : "-", c.entry ? c.entry : "-") << c.dial;
    }
    std::filesystem::remove_all(dir);
}

// The directory holds only a passwords file and no phone book. refresh() must write the demo
// entries and still keep the stored password for Office.
TEST(PhoneBook, TheDemoNeverReplacesStoredPasswords) {
    char tmpl[] = "/tmp/rasd-pb-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    std::ofstream(dir + "/passwords.ini") << "[Office]\nPassword=mine\n";
    chmod((dir + "/passwords.ini").c_str(), 0600);
    PhoneBook pb(dir);
    ASSERT_TRUE(pb.refresh());
    ASSERT_GE(pb.entries().size(), 3u); // the demo phone book was written
    ASSERT_NE(pb.find("Office"), nullptr);
    EXPECT_EQ(pb.find("Office")->password, "mine");
    EXPECT_NE(pb.find("ダイヤルアップ東京"), nullptr);
    std::filesystem::remove_all(dir);
}
