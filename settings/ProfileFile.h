#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tollgate {

// A write to a settings or usage file that the system refused. The message is the one the
// user sees: "<path> に書き込めません".
class ProfileWriteError : public std::runtime_error {
public:
    explicit ProfileWriteError(const std::string& path);
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// An INI-layout file in CP932, read and written one key at a time with the rules the
// settings, entry and usage files rely on:
//  - section and key names match without regard to ASCII case (never folding the second
//    byte of a double-byte character); the first matching section, and in it the first
//    matching key, counts;
//  - blanks around names and values are dropped; one pair of matching quotes around a
//    value is removed; a value reads back as at most 2047 bytes;
//  - integers are decimal with an optional sign, or hexadecimal after "0x", "0X" or "$";
//    anything else, or a number outside the signed 32-bit range, gives the default;
//  - a write replaces the value where it stands, adds a missing key at the end of its
//    section and a missing section (with the key) at the end of the file, creates a
//    missing file, and keeps every other line byte for byte. Each write replaces the file
//    atomically (a temporary file beside it, then rename).
// Names and values are UTF-8 here and CP932 on disk.
//
// An object stands for one opening of the file by one routine: the file is read at the
// first access and that copy is kept (and updated by the writes) while the object lives.
class ProfileFile {
public:
    explicit ProfileFile(std::string path);

    // A file that must not be touched: reads give the defaults, writes raise
    // ProfileWriteError naming `shownPath`. Nothing at that path is ever opened.
    static ProfileFile Refused(std::string shownPath);

    const std::string& Path() const { return path_; }

    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    std::int32_t ReadInteger(std::string_view section, std::string_view key,
                             std::int32_t defaultValue) const;
    bool SectionExists(std::string_view section) const;
    bool KeyExists(std::string_view section, std::string_view key) const;

    // Raise ProfileWriteError when the file cannot be written.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
    // Several keys of one section in one replacement of the file: after a crash either all
    // of them are on disk or none is.
    void
    WriteStrings(std::string_view section,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> keyValues);

    // The longest value a read returns, in CP932 bytes.
    static constexpr std::size_t kMaxValueBytes = 2047;

    // The integer rule on its own (text already trimmed and unquoted, UTF-8 or CP932).
    static std::int32_t ParseInteger(std::string_view text, std::int32_t defaultValue);

private:
    struct Line {
        std::string text;   // the bytes of the line, without its ending
        std::string ending; // "\r\n", "\n", "\r" or empty for a last line without one
    };
    struct Located {
        std::ptrdiff_t section = -1;    // index of the section's header line
        std::ptrdiff_t sectionEnd = -1; // index one past the section's last line
        std::ptrdiff_t key = -1;        // index of the key's line
    };

    void Load() const;
    Located Locate(std::string_view sectionCp932, std::string_view keyCp932) const;
    std::string NewLineEnding() const;
    void Save() const;

    std::string path_;
    bool refused_ = false;
    mutable bool loaded_ = false;
    // The file is there but could not be read whole: rewriting it would lose lines.
    mutable bool unreadable_ = false;
    mutable std::vector<Line> lines_;
};

} // namespace tollgate
