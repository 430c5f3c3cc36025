/*
 * Maps each settings key to its section, record field and default in one table, and fills the
 * settings record from a profile file by walking that table. LoadSettings reads RasEntryName on
 * its own and only in FullRead mode, then reads the other 38 keys in table order. After a full
 * read it sets the status and connect commands from the entry name. The window position goes to
 * and from the main settings file. Per-entry settings files are built from the program directory
 * and an entry name, and refused when IsUsableEntryName rejects the name.
 */
#include "settings/SettingsFile.h"

#include "app/RasMainForm.h"
#include "connection/DialStatus.h"

namespace tollgate {

namespace {

// Each macro builds one SettingsKey with exactly one field pointer set, and #name turns the field
// name into the key name, so a key on disk and its field always share a spelling.
#define TEXT(section, name)                                                                        \
    SettingsKey {                                                                                  \
        section, #name, &Settings::name, nullptr, nullptr, 0                                       \
    }
#define INT(section, name, def)                                                                    \
    SettingsKey {                                                                                  \
        section, #name, nullptr, &Settings::name, nullptr, def                                     \
    }
#define BOOL(section, name)                                                                        \
    SettingsKey {                                                                                  \
        section, #name, nullptr, nullptr, &Settings::name, 0                                       \
    }

// These section names are the ones written to and matched on disk; the short aliases keep the
// table at one row per key.
constexpr const char* P = "Property";
constexpr const char* O = "OHTER";
constexpr const char* A = "pAmount";
constexpr const char* X = "ApplicationProperty";

// LoadSettings reads in this row order and SettingsKeys hands out the rows unchanged. WavFilePath
// and CreateOption sit among the ApplicationProperty rows but are read from O.
const SettingsKey kKeys[] = {
    TEXT(P, RasEntryName),
    INT(P, cRasStopComp, 0),
    INT(P, cRasStopCompCount, 3),
    INT(P, cRasStopCompCount2, 5),
    INT(P, tRasStopComp, 0),
    INT(P, tRasStopCompHour, 8),
    INT(P, tRasStopCompHourMinute, 0),
    INT(O, FixFrontDisplay_15, 1),
    INT(O, ConnectPass, 0),
    INT(O, ReDial, 0),
    INT(O, DialSpec, 0),
    INT(A, FixAmount, 0),
    INT(A, MaxAmount, 0),
    INT(A, FixTimeMinute, 0),
    INT(A, FixTimeOverAmount, 0),
    INT(A, FixTimeOverMinute, 1),
    INT(A, SumStartDay, 1),
    INT(A, OverSignalDisplay, 0),
    TEXT(X, ApplicationName),
    TEXT(X, ApplicationName2),
    TEXT(X, ApplicationName3),
    TEXT(X, ApplicationOpt),
    TEXT(X, ApplicationOpt2),
    TEXT(X, ApplicationOpt3),
    TEXT(O, WavFilePath),
    INT(X, offLineAppStop, 0),
    INT(X, offLineAppStop2, 0),
    INT(X, offLineAppStop3, 0),
    INT(X, ApplicationEndHangup, 0),
    INT(X, appCreateRun, 0),
    INT(X, OffLineRun, 0),
    INT(X, ApplicationRun, 0),
    INT(X, ApplicationAtWait, 0),
    INT(X, TaskBarOnTime, 0),
    INT(X, TaskBarOnTimeControl, 1),
    INT(O, CreateOption, 0),
    BOOL(X, OnLineMinimize),
    BOOL(X, OnLineMinimizeAtTray),
    INT(X, OffLineMinimize, 0),
};
// Ties the table to the count of 39 promised by SettingsKeys, so adding or dropping a row fails
// the build until both agree.
static_assert(sizeof(kKeys) / sizeof(kKeys[0]) == 39);

#undef TEXT
#undef INT
#undef BOOL

// The companion programs' options keep their value when the key is absent.
bool KeepsValueWhenAbsent(const SettingsKey& k) {
    // The test compares member pointers, so only these three fields match, whatever their section
    // or key name.
    return k.text == &Settings::ApplicationOpt || k.text == &Settings::ApplicationOpt2 ||
           k.text == &Settings::ApplicationOpt3;
}

} // namespace

// The array converts to a span over all 39 rows, and its static storage keeps the span valid for
// the program's life.
std::span<const SettingsKey> SettingsKeys() {
    return kKeys;
}

void SettingsFile::LoadSettings(int mode, const ProfileFile& file) {
    Settings& s = f.settings;
    // Only a full read touches the entry name. In EntryRead the loop below skips it, so the name
    // already chosen is kept.
    if (mode == FullRead) {
        s.RasEntryName.clear();
        s.RasEntryName = file.ReadString("Property", "RasEntryName", "");
    }
    // Each key is reset before its read, so a missing key or unparsable value leaves the default:
    // empty for texts, the table value for integers and false for flags.
    for (const SettingsKey& k : kKeys) {
        if (k.text == &Settings::RasEntryName)
            continue;
        if (k.text) {
            if (!KeepsValueWhenAbsent(k))
                s.*k.text = std::string();
            // For the three companion options the read default is the value already in the record.
            // An entry file without such a key therefore keeps what the main file gave, while
            // other texts fall back to empty.
            s.*k.text = file.ReadString(k.section, k.key, s.*k.text);
        } else if (k.integer) {
            s.*k.integer = k.defaultValue;
            // For example, from an empty file tRasStopCompHour reads 8 and FixFrontDisplay_15
            // reads 1.
            s.*k.integer = file.ReadInteger(k.section, k.key, k.defaultValue);
        } else {
            s.*k.flag = false;
            // Any non-zero integer turns the flag on, including -1 or a hex value such as $1,
            // while text that is not a number reads as 0 and gives false.
            s.*k.flag = file.ReadInteger(k.section, k.key, 0) != 0;
        }
    }
    // Only a full read can have changed RasEntryName, so only then is the readiness refreshed.
    if (mode == FullRead)
        UpdateEntryReadiness();
}

void SettingsFile::UpdateEntryReadiness() {
    // An empty name gives the no-entry status and disables the connect commands. Any non-empty
    // name enables them without checking that the entry exists.
    if (f.settings.RasEntryName.empty()) {
        f.dialStatus.ShowDialStatus(StatusNoEntry);
        f.sv.view.EnableConnectCommands(false);
    } else {
        f.dialStatus.ShowDialStatus(StatusReady);
        f.sv.view.EnableConnectCommands(true);
    }
}

void SettingsFile::LoadWindowPosition() {
    const ProfileFile file(f.IniFilePath);
    // Each coordinate defaults to 1 when the file or key is missing; MoveWindow takes left before
    // top.
    const int top = file.ReadInteger("WINDOW", "MainTop", 1);
    const int left = file.ReadInteger("WINDOW", "MainLeft", 1);
    f.sv.view.MoveWindow(left, top);
}

void SettingsFile::SaveWindowPosition() {
    // These are two separate writes, each an atomic replacement of the file. If the second one
    // throws ProfileWriteError, MainTop is already saved and MainLeft is not.
    ProfileFile file(f.IniFilePath);
    file.WriteInteger("WINDOW", "MainTop", f.sv.view.WindowTop());
    file.WriteInteger("WINDOW", "MainLeft", f.sv.view.WindowLeft());
}

bool SettingsFile::IsUsableEntryName(const std::string& name) {
    // Any ".." anywhere is refused, so "a..b" fails as well as a parent reference.
    if (name.empty() || name.find("..") != std::string::npos)
        return false;
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        // The byte is tested as unsigned, so bytes of 0x80 and above, as in non-ASCII names, pass;
        // only the two separators, control bytes below 0x20 and 0x7F fail.
        if (c == '/' || c == '\\' || b < 0x20 || b == 0x7F)
            return false;
    }
    return true;
}

std::string SettingsFile::EntrySettingsPath(const std::string& entryName) const {
    // This is plain concatenation with no check of its own, which is why EntrySettingsFile can
    // also use it for the shown path of a refused name.
    return f.ProgramDirectory + "/" + entryName + ".ini";
}

ProfileFile SettingsFile::EntrySettingsFile(const std::string& entryName) const {
    // A refused name still yields a ProfileFile, so callers need no separate branch: reads give
    // defaults and writes throw naming this path.
    if (!IsUsableEntryName(entryName))
        return ProfileFile::Refused(EntrySettingsPath(entryName));
    return ProfileFile(EntrySettingsPath(entryName));
}

} // namespace tollgate
