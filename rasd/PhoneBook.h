#pragma once

// The service's phone book: phonebook.ini (CP932, one section per entry) and, apart from it,
// passwords.ini (mode 0600) in the service's configuration directory.
//
//   [Office]
//   PhoneNumber=55550200       local number
//   AreaCode=06
//   CountryCode=81
//   Device=Simulated Modem
//   UserName=hanako
//   Domain=
//   ; the simulated far end
//   Line=answer                answer | busy | noanswer | nodialtone | refusepassword
//   BusyCalls=2                the first N calls of a series find the line busy
//   StageMs=150                time between two dial states
//   RingMs=1500                time the far end takes to answer (or to be found busy)
//   DropAfterSeconds=0         the far end hangs up this long after Connected; 0 never
//
// A value that cannot be read keeps its default and is reported in warnings().

#include "connection/RasRecords.h"

#include <ctime>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace tollgate::rasd {

struct LineSettings {
    LineOutcome outcome = LineOutcome::Answer;
    int busyCalls = 0;
    int stageMs = 150;
    int ringMs = 1500;
    double dropAfterSeconds = 0;
};

struct PhoneBookEntry {
    RasEntryInfo info;
    LineSettings line;
    std::string password;
    bool hasPassword = false;
};

class PhoneBook {
public:
    explicit PhoneBook(std::string directory);

    // Reads the files again when they changed since the last read. On the very first start
    // (no phonebook.ini yet) a demo phone book is written first. False when the phone book
    // exists but cannot be read; the entries read before stay.
    bool refresh();

    const std::vector<PhoneBookEntry>& entries() const { return entries_; }
    const PhoneBookEntry* find(std::string_view name) const;
    // The entry whose line a dial string reaches: the digits of area code and local number
    // (or the local number alone), with a leading "T" or "P" and one trailing redial digit
    // allowed. nullptr when no line has that number.
    const PhoneBookEntry* findByNumber(std::string_view dialString) const;

    // Problems met by the last refresh (never containing a password).
    const std::vector<std::string>& warnings() const { return warnings_; }

    std::string phoneBookPath() const { return dir_ + "/phonebook.ini"; }
    std::string passwordsPath() const { return dir_ + "/passwords.ini"; }

    // Writes the demo phone book and its passwords. False with `why` on failure.
    bool writeDemo(std::string& why) const;

    // Parses the phone book and password files' text (CP932 bytes); for tests and fuzzing.
    static std::vector<PhoneBookEntry> Parse(std::string_view phoneBook, std::string_view passwords,
                                             std::vector<std::string>* warnings);

private:
    struct Stamp {
        bool exists = false;
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        timespec mtime{};
        bool operator==(const Stamp& o) const;
    };
    static Stamp StampOf(const std::string& path);

    std::string dir_;
    std::vector<PhoneBookEntry> entries_;
    std::vector<std::string> warnings_;
    Stamp bookStamp_, passStamp_;
    bool loaded_ = false;
};

// The phone book's text encoding on disk (CP932) and in memory (UTF-8).
std::string PhoneBookToUtf8(std::string_view cp932);
std::string Utf8ToPhoneBook(std::string_view utf8);

} // namespace tollgate::rasd
