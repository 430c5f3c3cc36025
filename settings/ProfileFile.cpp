/*
 * Reads and writes an INI-style profile kept on disk in CP932, while callers pass and get UTF-8.
 * Load() reads the whole file once into lines_, keeping each line's own ending. Locate() finds a
 * section and key by name, ignoring ASCII case, and the readers parse only the matching line. A
 * write clears loaded_ so the disk is re-read, edits lines_, then Save() writes every line to a
 * temporary file and renames it over the target. loaded_ is cleared whenever the copy may no
 * longer match the disk, and a Refused() instance throws on every write.
 */
#include "settings/ProfileFile.h"

#include "platform/Cp932.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tollgate {

namespace {

// Only space and tab count as blanks; a CR left inside a line stays part of its text.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// ASCII letters folded to lower case; the second byte of a double-byte character is kept.
std::string FoldName(std::string_view cp932) {
    std::string out(cp932);
    for (std::size_t i = 0; i < out.size();) {
        const std::size_t len = Cp932CharLength(out, i);
        if (len == 1 && out[i] >= 'A' && out[i] <= 'Z')
            out[i] = static_cast<char>(out[i] - 'A' + 'a');
        i += len;
    }
    return out;
}

// What a line is: a section header, a key line, or anything else (blank, comment, junk).
struct ParsedLine {
    enum Kind { Other, Section, Key } kind = Other;
    std::string_view name;      // trimmed section or key name
    std::size_t valueStart = 0; // key lines: offset just after the "="
};

// Steps by Cp932CharLength, so the second byte of a double-byte character is never taken for "]"
// or "=". A "[" line without "]" is Other even if it holds "=", and text after "]" is ignored.
// Example: "  Port = 80" gives name "Port" and valueStart 8.
ParsedLine Parse(std::string_view line) {
    ParsedLine p;
    std::size_t i = 0;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    if (i < line.size() && line[i] == '[') {
        for (std::size_t j = i + 1; j < line.size(); j += Cp932CharLength(line, j)) {
            if (line[j] == ']') {
                p.kind = ParsedLine::Section;
                p.name = Trim(line.substr(i + 1, j - i - 1));
                return p;
            }
        }
        return p;
    }
    for (std::size_t j = i; j < line.size(); j += Cp932CharLength(line, j)) {
        if (line[j] == '=') {
            p.name = Trim(line.substr(i, j - i));
            if (!p.name.empty()) {
                p.kind = ParsedLine::Key;
                p.valueStart = j + 1;
            }
            return p;
        }
    }
    return p;
}

// The value as a reader sees it: up to a NUL, blanks dropped, one pair of matching quotes
// removed, at most kMaxValueBytes bytes without splitting a double-byte character.
std::string_view ValueOf(std::string_view raw) {
    if (const auto nul = raw.find('\0'); nul != std::string_view::npos)
        raw = raw.substr(0, nul);
    raw = Trim(raw);
    if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') &&
        raw.back() == raw.front()) {
        raw = raw.substr(1, raw.size() - 2);
    }
    if (raw.size() > ProfileFile::kMaxValueBytes) {
        std::size_t end = 0;
        while (end < raw.size()) {
            const std::size_t len = Cp932CharLength(raw, end);
            if (end + len > ProfileFile::kMaxValueBytes)
                break;
            end += len;
        }
        raw = raw.substr(0, end);
    }
    return raw;
}

bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// stat() follows links, so a link to a regular file passes. Any stat error other than ENOENT, such
// as a permission error, gives false.
bool IsRegularOrMissing(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    return S_ISREG(st.st_mode);
}

} // namespace

ProfileWriteError::ProfileWriteError(const std::string& path)
    : std::runtime_error(path + " に書き込めません"), path_(path) {}

ProfileFile::ProfileFile(std::string path) : path_(std::move(path)) {}

// Marked loaded with no lines, so reads return their defaults without touching the disk, while
// every write throws.
ProfileFile ProfileFile::Refused(std::string shownPath) {
    ProfileFile f(std::move(shownPath));
    f.refused_ = true;
    f.loaded_ = true;
    return f;
}

// Reads lazily, once until loaded_ is cleared; the const method fills the cached members.
// O_NONBLOCK keeps a FIFO from blocking the open, and a non-regular file reads as empty rather
// than unreadable. A missing file or directory also gives an empty, readable profile.
void ProfileFile::Load() const {
    if (loaded_)
        return;
    loaded_ = true;
    unreadable_ = false;
    lines_.clear();
    if (path_.empty())
        return;
    const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        unreadable_ = errno != ENOENT && errno != ENOTDIR;
        return;
    }
    std::string bytes;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        bytes.reserve(static_cast<std::size_t>(st.st_size));
        char buf[65536];
        for (;;) {
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n > 0) {
                bytes.append(buf, static_cast<std::size_t>(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                // A read error marks the profile unreadable, but the bytes read so far are still
                // split into lines.
                unreadable_ = n < 0;
                break;
            }
        }
    }
    close(fd);

    // Each line keeps its own ending, "\r\n", "\n", or empty for a last line without one, so
    // Save() writes the endings back as they were.
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t nl = bytes.find('\n', start);
        Line line;
        if (nl == std::string::npos) {
            line.text = bytes.substr(start);
            start = bytes.size();
        } else {
            std::size_t end = nl;
            if (end > start && bytes[end - 1] == '\r') {
                --end;
                line.ending = "\r\n";
            } else {
                line.ending = "\n";
            }
            line.text = bytes.substr(start, end - start);
            start = nl + 1;
        }
        lines_.push_back(std::move(line));
    }
}

// The first matching header is the section, and scanning stops at the next header, so a later
// duplicate section is ignored. sectionEnd lies one past the section's last non-blank line. For
// "[a]", "x=1", "", "[b]" it is 2, so new keys go before the blank line. The first matching key
// wins; an empty key never matches.
ProfileFile::Located ProfileFile::Locate(std::string_view sectionCp932,
                                         std::string_view keyCp932) const {
    Load();
    Located at;
    const std::string section = FoldName(Trim(sectionCp932));
    const std::string key = FoldName(Trim(keyCp932));
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const ParsedLine p = Parse(lines_[i].text);
        if (at.section < 0) {
            if (p.kind == ParsedLine::Section && FoldName(p.name) == section) {
                at.section = static_cast<std::ptrdiff_t>(i);
                at.sectionEnd = at.section + 1;
            }
            continue;
        }
        if (p.kind == ParsedLine::Section)
            break;
        if (!Trim(lines_[i].text).empty())
            at.sectionEnd = static_cast<std::ptrdiff_t>(i) + 1;
        if (at.key < 0 && p.kind == ParsedLine::Key && !key.empty() && FoldName(p.name) == key)
            at.key = static_cast<std::ptrdiff_t>(i);
    }
    return at;
}

std::string ProfileFile::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
    // Names are converted to CP932 so they compare with the file's bytes, and the value is
    // converted back to UTF-8.
    const Located at = Locate(Utf8ToCp932(section), Utf8ToCp932(key));
    if (at.key < 0)
        return std::string(defaultValue);
    const std::string& text = lines_[static_cast<std::size_t>(at.key)].text;
    const ParsedLine p = Parse(text);
    return Cp932ToUtf8(ValueOf(std::string_view(text).substr(p.valueStart)));
}

std::int32_t ProfileFile::ReadInteger(std::string_view section, std::string_view key,
                                      std::int32_t defaultValue) const {
    const Located at = Locate(Utf8ToCp932(section), Utf8ToCp932(key));
    if (at.key < 0)
        return defaultValue;
    const std::string& text = lines_[static_cast<std::size_t>(at.key)].text;
    const ParsedLine p = Parse(text);
    return ParseInteger(ValueOf(std::string_view(text).substr(p.valueStart)), defaultValue);
}

bool ProfileFile::SectionExists(std::string_view section) const {
    return Locate(Utf8ToCp932(section), {}).section >= 0;
}

bool ProfileFile::KeyExists(std::string_view section, std::string_view key) const {
    return Locate(Utf8ToCp932(section), Utf8ToCp932(key)).key >= 0;
}

// Hex takes "0x", "0X" or "$", with no sign, up to INT32_MAX: "$1F" is 31, while "0xFFFFFFFF"
// gives the default, not -1. Decimal allows a magnitude up to 2147483648 so that "-2147483648"
// parses; the same value with "+" fails the final range check. Any other character, inner blanks
// included, gives the default.
std::int32_t ProfileFile::ParseInteger(std::string_view s, std::int32_t defaultValue) {
    long long value = 0;
    if (s.starts_with("0x") || s.starts_with("0X") || s.starts_with("$")) {
        s.remove_prefix(s[0] == '$' ? 1 : 2);
        if (s.empty())
            return defaultValue;
        for (const char c : s) {
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return defaultValue;
            value = value * 16 + digit;
            if (value > INT32_MAX)
                return defaultValue;
        }
        return static_cast<std::int32_t>(value);
    }
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty())
        return defaultValue;
    for (const char c : s) {
        if (c < '0' || c > '9')
            return defaultValue;
        value = value * 10 + (c - '0');
        if (value > static_cast<long long>(INT32_MAX) + 1)
            return defaultValue;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX || value < INT32_MIN)
        return defaultValue;
    return static_cast<std::int32_t>(value);
}

// Any CRLF line makes CRLF the ending; otherwise LF if any line has one. A file with no line
// endings at all gets CRLF.
std::string ProfileFile::NewLineEnding() const {
    bool lf = false;
    for (const Line& l : lines_) {
        if (l.ending == "\r\n")
            return "\r\n";
        if (l.ending == "\n")
            lf = true;
    }
    return lf ? "\n" : "\r\n";
}

void ProfileFile::WriteString(std::string_view section, std::string_view key,
                              std::string_view value) {
    WriteStrings(section, {{key, value}});
}

void ProfileFile::WriteStrings(
    std::string_view section,
    std::initializer_list<std::pair<std::string_view, std::string_view>> keyValues) {
    // A name with a line break (or a "]" in a section name) cannot be stored as one line;
    // refuse it rather than write a file that reads back differently.
    if (refused_ || HasLineBreak(section) || section.find(']') != std::string_view::npos)
        throw ProfileWriteError(path_);
    // Every pair is checked before anything changes, so one bad key leaves the file untouched.
    // Values are not refused; their CR and LF become spaces below.
    for (const auto& [key, value] : keyValues) {
        if (HasLineBreak(key) || key.find('=') != std::string_view::npos || Trim(key).empty())
            throw ProfileWriteError(path_);
    }

    // Re-read what is on disk now, so that a write never puts back an older copy.
    loaded_ = false;
    if (!IsRegularOrMissing(path_))
        throw ProfileWriteError(path_);
    Load();
    // loaded_ is cleared again so the next access retries the read instead of trusting a partial
    // copy.
    if (unreadable_) {
        loaded_ = false;
        throw ProfileWriteError(path_); // rewriting it would lose its lines
    }

    const std::string sectionCp = Utf8ToCp932(Trim(section));
    for (const auto& [key, value] : keyValues) {
        const std::string keyCp = Utf8ToCp932(Trim(key));
        std::string valueCp = Utf8ToCp932(value);
        for (char& c : valueCp)
            if (c == '\r' || c == '\n')
                c = ' ';

        // Each pass calls Locate() on lines_ as changed by the pass before, so the second key for
        // a new section finds the header the first key added.
        const Located at = Locate(sectionCp, keyCp);
        const std::string ending = NewLineEnding();
        // A new line placed after a last line with no ending first gives that line the file's
        // ending, so the two do not join.
        auto insertAt = [&](std::size_t index, std::string text) {
            if (index > 0 && lines_[index - 1].ending.empty())
                lines_[index - 1].ending = ending;
            lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index),
                          Line{std::move(text), ending});
        };
        if (at.key >= 0) {
            Line& line = lines_[static_cast<std::size_t>(at.key)];
            // Everything up to and including "=" is kept and the rest replaced: "Key = old"
            // becomes "Key =new".
            line.text = line.text.substr(0, Parse(line.text).valueStart) + valueCp;
        } else if (at.section >= 0) {
            insertAt(static_cast<std::size_t>(at.sectionEnd), keyCp + "=" + valueCp);
        } else {
            // A new section is set off by a blank line unless the file already ends blank or is
            // empty.
            if (!lines_.empty() && !Trim(lines_.back().text).empty()) {
                insertAt(lines_.size(), std::string());
            }
            insertAt(lines_.size(), "[" + sectionCp + "]");
            insertAt(lines_.size(), keyCp + "=" + valueCp);
        }
    }
    try {
        Save();
    } catch (...) {
        // After a failed save, lines_ holds edits that never reached the disk, so the next read
        // reloads the file.
        loaded_ = false; // the copy no longer matches the disk
        throw;
    }
}

void ProfileFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void ProfileFile::Save() const {
    std::string bytes;
    std::size_t total = 0;
    for (const Line& l : lines_)
        total += l.text.size() + l.ending.size();
    bytes.reserve(total);
    for (const Line& l : lines_) {
        bytes += l.text;
        bytes += l.ending;
    }

    // Write through a symbolic link to the file it names, so the link stays a link.
    std::string target = path_;
    // If realpath() fails, for example because the file does not exist yet, path_ is used as it
    // stands.
    if (char* real = realpath(path_.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    const auto slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // The temporary file sits in the target's own directory, so rename() replaces the target in
    // one step on the same file system. With no "/" at all, it is created in the current
    // directory.
    std::string temp = (slash == std::string::npos ? std::string() : dir) + "." + base + ".XXXXXX";

    mode_t mode = 0644;
    struct stat st {};
    // An existing file keeps its permission bits; a new file gets 0644. fchmod() is needed because
    // mkostemp() creates the file as 0600.
    if (stat(target.c_str(), &st) == 0)
        mode = st.st_mode & 07777;

    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        throw ProfileWriteError(path_);
    bool ok = fchmod(fd, mode) == 0;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (!(n < 0 && errno == EINTR))
            ok = false;
    }
    // The data is synced before the rename, and close() is checked as well. On any failure the
    // temporary file is removed and the target stays as it was.
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        unlink(temp.c_str());
        throw ProfileWriteError(path_);
    }
}

} // namespace tollgate
