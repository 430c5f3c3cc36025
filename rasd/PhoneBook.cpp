/*
 * Loads the service's phone book and its separate password file from the configuration directory,
 * turning CP932 INI text into PhoneBookEntry records. refresh() checks each file's stat stamp,
 * writes a demo book on a first start, reads both files and hands their text to Parse. Parse
 * splits each file with ParseIni, matches passwords to entries by lower-cased section name, and
 * collects warnings. find and findByNumber then search the entries_ vector that the last
 * successful refresh built.
 */
#include "rasd/PhoneBook.h"

#include "platform/Cp932.h"
#include "rasd/Protocol.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace tollgate::rasd {

namespace {

// Strips spaces and tabs at both ends; a trailing '\r' is also dropped so that files with CRLF
// line ends parse like LF files.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Lowers ASCII letters only; bytes of multi-byte characters are 0x80 or above and pass through
// unchanged.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return out;
}

// Sections in file order, each a map of lower-cased keys to values.
struct Section {
    std::string name;
    std::map<std::string, std::string> values;
};

// Comment lines start with ';' or '#'. Key lines before any header, or after a header without ']',
// are ignored. A repeated key keeps its first value, while a repeated section name gives a second
// Section that Parse deals with.
std::vector<Section> ParseIni(std::string_view text) {
    std::vector<Section> out;
    Section* cur = nullptr;
    std::size_t pos = 0;
    // The test is <= so that a last line without '\n' is still read; setting pos to size()+1 ends
    // the loop after it.
    while (pos <= text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::string_view line = Trim(
            text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos));
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            std::size_t close = line.rfind(']');
            // A header without ']' clears cur so that its keys are not filed under the previous
            // section.
            if (close == std::string_view::npos || close == 0) {
                cur = nullptr;
                continue;
            }
            out.push_back({std::string(Trim(line.substr(1, close - 1))), {}});
            cur = &out.back();
            continue;
        }
        std::size_t eq = line.find('=');
        // A line without '=' inside a section is skipped silently.
        if (!cur || eq == std::string_view::npos)
            continue;
        std::string key = Lower(Trim(line.substr(0, eq)));
        if (!cur->values.count(key))
            cur->values[key] = std::string(Trim(line.substr(eq + 1)));
    }
    return out;
}

// The whole string must be a number: "12abc" and "+5" both fail, and for an unsigned T so does
// "-1".
template <typename T> bool ParseNumber(const std::string& s, T& v) {
    const char* b = s.data();
    const char* e = b + s.size();
    auto r = std::from_chars(b, e, v);
    return r.ec == std::errc() && r.ptr == e;
}

// Keeps only the ASCII digits, so "03-5555 0100" becomes "0355550100".
std::string Digits(std::string_view s) {
    std::string d;
    for (char c : s)
        if (c >= '0' && c <= '9')
            d.push_back(c);
    return d;
}

// Writes a new file whole or not at all, and never over one that exists (EEXIST then).
bool CreateFileWhole(const std::string& path, const std::string& data, mode_t mode,
                     std::string& why) {
    // The data goes to "<path>.tmp" first and reaches the final name only through link(), which
    // fails with EEXIST when that name is already taken.
    std::string tmp = path + ".tmp";
    // Clears a temporary file left over from an earlier failed attempt; without this, O_EXCL below
    // would fail.
    unlink(tmp.c_str());
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        why = tmp + ": " + std::strerror(errno);
        return false;
    }
    // A short write counts as a failure. fsync makes sure the data is on disk before the name
    // appears.
    bool ok = write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (!ok || link(tmp.c_str(), path.c_str()) != 0) {
        // errno is saved before unlink can change it, so the caller can still tell EEXIST from a
        // real error.
        const int e = errno;
        why = path + ": " + std::strerror(e);
        unlink(tmp.c_str());
        errno = e;
        return false;
    }
    unlink(tmp.c_str());
    return true;
}

// Reads the whole file into out. False when the file cannot be opened or read, or when it grows
// beyond 16 MiB.
bool ReadFile(const std::string& path, std::string& out) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    out.clear();
    char buf[8192];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        // A read interrupted by a signal is simply retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            close(fd);
            return n == 0;
        }
        out.append(buf, static_cast<std::size_t>(n));
        if (out.size() > (16u << 20)) {
            close(fd);
            return false;
        }
    }
}

} // namespace

std::string PhoneBookToUtf8(std::string_view cp932) {
    return Cp932ToUtf8(cp932);
}
std::string Utf8ToPhoneBook(std::string_view utf8) {
    return Utf8ToCp932(utf8);
}

// The device and inode numbers count as well, so a file that was replaced counts as changed even
// when its size and mtime match.
bool PhoneBook::Stamp::operator==(const Stamp& o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
           mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
}

// A missing file gives a stamp with exists false and zero fields, so two missing files compare
// equal.
PhoneBook::Stamp PhoneBook::StampOf(const std::string& path) {
    Stamp s;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        s.exists = true;
        s.dev = st.st_dev;
        s.ino = st.st_ino;
        s.size = st.st_size;
        s.mtime = st.st_mtim;
    }
    return s;
}

PhoneBook::PhoneBook(std::string directory) : dir_(std::move(directory)) {}

// Passwords are read first into pw; then each phone-book section becomes an entry, and a value
// that fails its checks keeps the field's default.
std::vector<PhoneBookEntry> PhoneBook::Parse(std::string_view phoneBook, std::string_view passwords,
                                             std::vector<std::string>* warnings) {
    auto warn = [&](std::string w) {
        if (warnings)
            warnings->push_back(std::move(w));
    };
    std::map<std::string, std::string> pw; // lower-cased entry name -> password
    // When a name has several password sections, the first one counts; the password is cut to
    // kMaxPassword bytes.
    for (const Section& s : ParseIni(PhoneBookToUtf8(passwords))) {
        auto it = s.values.find("password");
        if (it != s.values.end() && !pw.count(Lower(s.name)))
            pw[Lower(s.name)] = it->second.substr(0, kMaxPassword);
    }

    std::vector<PhoneBookEntry> out;
    for (const Section& s : ParseIni(PhoneBookToUtf8(phoneBook))) {
        // The checks run in this order: name, duplicate, count. A duplicate found after 1000
        // entries is therefore reported as a duplicate and does not stop the loop.
        if (s.name.empty() || s.name.size() > kMaxEntryName) {
            warn("entry name empty or longer than 256 bytes: skipped");
            continue;
        }
        // Names are compared with SameEntryName against the entries already kept, so a later
        // section with a matching name is dropped.
        bool dup = false;
        for (const auto& e : out)
            dup = dup || SameEntryName(e.info.name, s.name);
        if (dup) {
            warn("entry \"" + s.name + "\" appears twice: the first one counts");
            continue;
        }
        if (out.size() >= kMaxEntries) {
            warn("more than 1000 entries: the rest are skipped");
            break;
        }
        PhoneBookEntry e;
        e.info.name = s.name;
        // A missing key leaves the field as it is; a value that is too long is cut to the limit,
        // and a warning is added.
        auto text = [&](const char* key, std::string& field, std::size_t limit) {
            auto it = s.values.find(key);
            if (it == s.values.end())
                return;
            if (it->second.size() > limit)
                warn("entry \"" + s.name + "\": " + key + " is too long and was cut");
            field = it->second.substr(0, limit);
        };
        text("phonenumber", e.info.localNumber, kMaxPhoneNumber);
        text("areacode", e.info.areaCode, kMaxAreaCode);
        text("device", e.info.deviceName, kMaxDeviceName);
        text("devicetype", e.info.deviceType, kMaxDeviceType);
        text("username", e.info.userName, kMaxUserName);
        text("domain", e.info.domain, kMaxDomain);
        // An empty value keeps the default without a warning. The parsed type comes from the
        // field, so "BusyCalls=-3" parses as int, fails lo=0, and leaves busyCalls at 0 with a
        // warning.
        auto number = [&](const char* key, auto& field, auto lo, auto hi) {
            auto it = s.values.find(key);
            if (it == s.values.end() || it->second.empty())
                return;
            std::remove_reference_t<decltype(field)> v{};
            if (ParseNumber(it->second, v) && v >= lo && v <= hi)
                field = v;
            else
                warn("entry \"" + s.name + "\": " + key + "=" + it->second +
                     " is not a valid value; the default is used");
        };
        number("countrycode", e.info.countryCode, 0u, 9999u);
        number("busycalls", e.line.busyCalls, 0, 1000000);
        number("stagems", e.line.stageMs, 0, 600000);
        number("ringms", e.line.ringMs, 0, 600000);
        number("dropafterseconds", e.line.dropAfterSeconds, 0.0, 31536000.0);
        if (auto it = s.values.find("line"); it != s.values.end()) {
            // Line is matched without regard to case, so "Busy" and "BUSY" both select
            // LineOutcome::Busy.
            const std::string v = Lower(it->second);
            if (v == "answer")
                e.line.outcome = LineOutcome::Answer;
            else if (v == "busy")
                e.line.outcome = LineOutcome::Busy;
            else if (v == "noanswer")
                e.line.outcome = LineOutcome::NoAnswer;
            else if (v == "nodialtone")
                e.line.outcome = LineOutcome::NoDialTone;
            else if (v == "refusepassword")
                e.line.outcome = LineOutcome::RefusePassword;
            else
                warn("entry \"" + s.name + "\": Line=" + it->second +
                     " is not one of answer, busy, noanswer, nodialtone, refusepassword; "
                     "answer is used");
        }
        // A password section with an empty Password leaves hasPassword false.
        if (auto it = pw.find(Lower(s.name)); it != pw.end()) {
            e.password = it->second;
            e.hasPassword = !e.password.empty();
        }
        out.push_back(std::move(e));
    }
    return out;
}

// Stamps decide whether anything is read. If the phone book exists but cannot be read, the call
// returns false and leaves entries_ and the stamps unchanged, so the next call tries again.
bool PhoneBook::refresh() {
    const std::string book = phoneBookPath();
    const std::string pass = passwordsPath();
    Stamp b = StampOf(book);
    std::vector<std::string> w;
    // The demo is written only when no phone book exists and nothing has been loaded yet; a book
    // deleted later just gives an empty list.
    if (!b.exists && !loaded_) {
        // First start: give a new user something to dial.
        std::string why;
        // Creates each ancestor directory of dir_ and then dir_ itself, with mode 0700, stopping
        // at every '/'. Failures are ignored, since writeDemo reports them. Starting at 1 skips
        // the empty prefix before a leading '/'.
        for (std::size_t i = 1; i <= dir_.size(); ++i)
            if (i == dir_.size() || dir_[i] == '/')
                mkdir(dir_.substr(0, i).c_str(), 0700);
        // If the book appeared in the meantime, or writeDemo failed without giving a reason, no
        // warning is added.
        if (StampOf(book).exists || !writeDemo(why)) {
            if (!why.empty())
                w.push_back("cannot write the demo phone book: " + why);
        } else {
            w.push_back("wrote a demo phone book to " + book);
        }
        b = StampOf(book);
    }
    Stamp p = StampOf(pass);
    // When nothing changed, the warnings are cleared, because they describe only what this refresh
    // met.
    if (loaded_ && b == bookStamp_ && p == passStamp_) {
        warnings_.clear();
        return true;
    }
    std::string bookText, passText;
    if (b.exists && !ReadFile(book, bookText)) {
        warnings_ = {book + ": cannot be read: " + std::strerror(errno)};
        return false;
    }
    // If the password file cannot be read, the phone book still loads, without any passwords.
    if (p.exists) {
        struct stat st {};
        // Checks whether any group or other permission bit is set.
        if (stat(pass.c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
            // Stored passwords are for this user's eyes only.
            chmod(pass.c_str(), 0600);
            w.push_back(pass + " was readable by others; its mode is now 0600");
        }
        if (!ReadFile(pass, passText))
            w.push_back(pass + ": cannot be read; no stored passwords");
    }
    entries_ = Parse(bookText, passText, &w);
    warnings_ = std::move(w);
    bookStamp_ = b;
    // The password stamp is taken anew after the chmod above, so the next call compares against
    // the file as it now is.
    passStamp_ = StampOf(pass);
    loaded_ = true;
    return true;
}

// Returns the first entry that SameEntryName matches, or nullptr. The pointer stays valid only
// until the next refresh that rebuilds entries_.
const PhoneBookEntry* PhoneBook::find(std::string_view name) const {
    for (const auto& e : entries_)
        if (SameEntryName(e.info.name, name))
            return &e;
    return nullptr;
}

// Leading blanks and one 'T'/'t' or 'P'/'p' are dropped first, and only the digits of what remains
// are compared.
const PhoneBookEntry* PhoneBook::findByNumber(std::string_view dial) const {
    while (!dial.empty() && (dial.front() == ' ' || dial.front() == '\t'))
        dial.remove_prefix(1);
    if (!dial.empty() &&
        (dial.front() == 'T' || dial.front() == 't' || dial.front() == 'P' || dial.front() == 'p'))
        dial.remove_prefix(1);
    const std::string digits = Digits(dial);
    if (digits.empty())
        return nullptr;
    // Example: "T035555010077" gives "035555010077". It matches no entry, but the shorter
    // "03555501007" is tried next. A dial string of one digit gives an empty shorter string, which
    // is skipped.
    const std::string shorter = digits.substr(0, digits.size() - 1);
    for (const std::string* d : {&digits, &shorter}) {
        if (d->empty())
            continue;
        // Entries without a local number are skipped, so an area code alone never matches. Area
        // code plus local number is tried before the local number alone, for each candidate in
        // turn.
        for (const auto& e : entries_)
            if (!Digits(e.info.localNumber).empty() &&
                Digits(e.info.areaCode) + Digits(e.info.localNumber) == *d)
                return &e;
        for (const auto& e : entries_)
            if (!Digits(e.info.localNumber).empty() && Digits(e.info.localNumber) == *d)
                return &e;
    }
    return nullptr;
}

// The password file is written before the phone book. refresh writes the demo only while
// phonebook.ini is missing, so a failure part-way is retried on the next start.
bool PhoneBook::writeDemo(std::string& why) const {
    const std::string book = "; rasd phone book (CP932). One section per entry.\n"
                             "; Line = answer | busy | noanswer | nodialtone | refusepassword\n"
                             "\n"
                             "[ダイヤルアップ東京]\n"
                             "PhoneNumber=55550100\n"
                             "AreaCode=03\n"
                             "CountryCode=81\n"
                             "Device=Simulated Modem\n"
                             "UserName=taro\n"
                             "Line=answer\n"
                             "\n"
                             "[Office]\n"
                             "PhoneNumber=55550200\n"
                             "AreaCode=06\n"
                             "CountryCode=81\n"
                             "Device=Simulated Modem\n"
                             "UserName=hanako\n"
                             "Line=answer\n"
                             "BusyCalls=2\n"
                             "\n"
                             "[認証エラー]\n"
                             "PhoneNumber=55550300\n"
                             "AreaCode=045\n"
                             "CountryCode=81\n"
                             "Device=Simulated Modem\n"
                             "UserName=guest\n"
                             "Line=refusepassword\n"
                             "\n"
                             "[Night Line]\n"
                             "PhoneNumber=55550400\n"
                             "AreaCode=011\n"
                             "CountryCode=81\n"
                             "Device=Simulated Modem\n"
                             "UserName=yoru\n"
                             "Line=answer\n"
                             "DropAfterSeconds=600\n";
    const std::string pass = "[ダイヤルアップ東京]\nPassword=demo\n"
                             "[Office]\nPassword=demo\n"
                             "[認証エラー]\nPassword=demo\n"
                             "[Night Line]\nPassword=demo\n";
    // Passwords the user stored already stay as they are.
    if (!CreateFileWhole(passwordsPath(), Utf8ToPhoneBook(pass), 0600, why) && errno != EEXIST)
        return false;
    // A tolerated EEXIST left a message in why; it is cleared so that it does not show up as the
    // book's failure.
    why.clear();
    return CreateFileWhole(phoneBookPath(), Utf8ToPhoneBook(book), 0644, why);
}

} // namespace tollgate::rasd
