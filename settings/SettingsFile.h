#pragma once

#include "settings/ProfileFile.h"
#include "settings/Settings.h"

#include <cstdint>
#include <span>
#include <string>

namespace tollgate {

class RasMainForm;

// Modes of LoadSettings.
constexpr int FullRead = 0;  // the main settings file: also RasEntryName, then the status
constexpr int EntryRead = 1; // an entry's settings file over the record; RasEntryName kept

// One settings key: its section, its name, and the record field with its default.
// Exactly one of the three field pointers is set.
struct SettingsKey {
    const char* section;
    const char* key;
    std::string Settings::*text = nullptr;
    std::int32_t Settings::*integer = nullptr;
    bool Settings::*flag = nullptr; // stored as an integer, true when non-zero
    std::int32_t defaultValue = 0;  // integers and bools; texts default to empty
};

// The 39 keys, RasEntryName first, in the order of the settings record.
std::span<const SettingsKey> SettingsKeys();

// The settings files: Tollgate.Ini (IniFilePath) and one EntrySettingsFile per phone-book
// entry, both in the program directory, and the main window's position in Tollgate.Ini.
class SettingsFile {
public:
    explicit SettingsFile(RasMainForm& form) : f(form) {}

    // Fills the settings record from the file (missing file, section or key: defaults).
    void LoadSettings(int mode, const ProfileFile& file);
    void LoadSettings(int mode, const std::string& path) { LoadSettings(mode, ProfileFile(path)); }

    // Ready or no-entry status, and the connect commands, after RasEntryName.
    void UpdateEntryReadiness();

    // The main window's Top and Left from / to [WINDOW] of Tollgate.Ini. Saving raises
    // ProfileWriteError when the file cannot be written.
    void LoadWindowPosition();
    void SaveWindowPosition();

    // The entry's settings file, "<program directory>/<entry>.ini". An entry name comes
    // from the phone book, so a name that could reach outside the program directory or
    // is no file name at all (empty, "/", "\", "..", control characters) has no file:
    // reads give the defaults and writes are refused with the usual error.
    ProfileFile EntrySettingsFile(const std::string& entryName) const;
    std::string EntrySettingsPath(const std::string& entryName) const;
    static bool IsUsableEntryName(const std::string& entryName);

private:
    RasMainForm& f;
};

} // namespace tollgate
