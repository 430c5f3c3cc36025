#pragma once

// Helpers shared by every RasApi implementation: filling the fixed-size text fields and the
// caller's record buffers the way the A-functions define it (size checks, needed size on a
// buffer that is too small, record count), so that the real client and the test fake answer
// alike.

#include "connection/RasApi.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tollgate {

// Copies text into a fixed field, NUL-terminated. Text that does not fit is cut at the last
// whole UTF-8 character that fits, never in the middle of one.
template <std::size_t N> inline void CopyField(char (&dst)[N], std::string_view src) {
    std::size_t n = src.size() < N - 1 ? src.size() : N - 1;
    if (n < src.size()) {
        // Step back over continuation bytes to the start of the cut character.
        std::size_t k = n;
        while (k > 0 && (static_cast<unsigned char>(src[k]) & 0xC0) == 0x80)
            --k;
        n = k;
    }
    std::memcpy(dst, src.data(), n);
    std::memset(dst + n, 0, N - n);
}

// The text of a fixed field up to its first NUL (or the whole field when it has none).
template <std::size_t N> inline std::string FieldText(const char (&src)[N]) {
    const void* end = std::memchr(src, 0, N);
    return std::string(src, end ? static_cast<const char*>(end) - src : N);
}

// One listed connection as the enumeration reports it.
struct RasConnInfo {
    HRASCONN handle = 0;
    std::string entryName;
    std::string deviceType;
    std::string deviceName;
    // The connection's status at the time of the enumeration (not part of RASCONNA).
    DWORD state = RASCS_OpenPort;
    DWORD error = ERROR_SUCCESS;
};

// RasEnumConnectionsA's contract on a list already fetched.
inline DWORD FillConnections(const std::vector<RasConnInfo>& list, RASCONNA* buf, DWORD* lpcb,
                             DWORD* lpcConnections) {
    if (!lpcb || !lpcConnections)
        return ERROR_INVALID_PARAMETER;
    if (buf && buf->dwSize != sizeof(RASCONNA))
        return ERROR_INVALID_SIZE;
    const DWORD needed = static_cast<DWORD>(list.size() * sizeof(RASCONNA));
    if (!buf || *lpcb < needed) {
        *lpcb = needed;
        *lpcConnections = static_cast<DWORD>(list.size());
        return list.empty() ? ERROR_SUCCESS : ERROR_BUFFER_TOO_SMALL;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        RASCONNA& r = buf[i];
        r.dwSize = sizeof(RASCONNA);
        r.hrasconn = list[i].handle;
        CopyField(r.szEntryName, list[i].entryName);
        CopyField(r.szDeviceType, list[i].deviceType);
        CopyField(r.szDeviceName, list[i].deviceName);
    }
    *lpcb = needed;
    *lpcConnections = static_cast<DWORD>(list.size());
    return ERROR_SUCCESS;
}

// RasEnumEntriesA's contract on a list of names already fetched.
inline DWORD FillEntryNames(const std::vector<std::string>& names, RASENTRYNAMEA* buf, DWORD* lpcb,
                            DWORD* lpcEntries) {
    if (!lpcb || !lpcEntries)
        return ERROR_INVALID_PARAMETER;
    if (buf && buf->dwSize != sizeof(RASENTRYNAMEA))
        return ERROR_INVALID_SIZE;
    const DWORD needed = static_cast<DWORD>(names.size() * sizeof(RASENTRYNAMEA));
    if (!buf || *lpcb < needed) {
        *lpcb = needed;
        *lpcEntries = static_cast<DWORD>(names.size());
        return names.empty() ? ERROR_SUCCESS : ERROR_BUFFER_TOO_SMALL;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        buf[i].dwSize = sizeof(RASENTRYNAMEA);
        CopyField(buf[i].szEntryName, names[i]);
    }
    *lpcb = needed;
    *lpcEntries = static_cast<DWORD>(names.size());
    return ERROR_SUCCESS;
}

// The properties of a phone-book entry that the service keeps.
struct RasEntryInfo {
    std::string name;
    std::string areaCode;
    std::string localNumber;
    DWORD countryCode = 81;
    std::string deviceType = "modem";
    std::string deviceName = "Simulated Modem";
    std::string userName;
    std::string domain;
};

// RasGetEntryPropertiesA's contract for one entry.
inline DWORD FillEntryProperties(const RasEntryInfo& e, RASENTRYA* rec, DWORD* lpdwSize) {
    if (!lpdwSize)
        return ERROR_INVALID_PARAMETER;
    if (!rec || *lpdwSize < sizeof(RASENTRYA)) {
        *lpdwSize = sizeof(RASENTRYA);
        return ERROR_BUFFER_TOO_SMALL;
    }
    if (rec->dwSize != sizeof(RASENTRYA))
        return ERROR_INVALID_SIZE;
    std::memset(rec, 0, sizeof(RASENTRYA));
    rec->dwSize = sizeof(RASENTRYA);
    rec->dwCountryID = e.countryCode;
    rec->dwCountryCode = e.countryCode;
    CopyField(rec->szAreaCode, e.areaCode);
    CopyField(rec->szLocalPhoneNumber, e.localNumber);
    CopyField(rec->szDeviceType, e.deviceType);
    CopyField(rec->szDeviceName, e.deviceName);
    *lpdwSize = sizeof(RASENTRYA);
    return ERROR_SUCCESS;
}

// ASCII-only case folding, as entry names are compared (a byte of a multi-byte character is
// never folded).
inline bool SameEntryName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

// What the far end of a line does when it is called.
enum class LineOutcome { Answer, Busy, NoAnswer, NoDialTone, RefusePassword };

// One dial notification: the state reached, or the error that ended the dial in that state.
struct DialStep {
    RASCONNSTATE state;
    DWORD error;
    friend bool operator==(const DialStep&, const DialStep&) = default;
};

// The notifications a dial sends, in order, for each outcome: every state from OpenPort up
// to Connected, or the states up to where the line fails and then that state with the error.
inline std::vector<DialStep> DialSteps(LineOutcome outcome) {
    std::vector<DialStep> steps;
    auto upTo = [&](DWORD last) {
        for (DWORD s = RASCS_OpenPort; s <= last; ++s)
            steps.push_back({static_cast<RASCONNSTATE>(s), ERROR_SUCCESS});
    };
    switch (outcome) {
    case LineOutcome::Answer:
        upTo(RASCS_Authenticated);
        steps.push_back({RASCS_Connected, ERROR_SUCCESS});
        break;
    case LineOutcome::Busy:
        upTo(RASCS_ConnectDevice);
        steps.push_back({RASCS_ConnectDevice, ERROR_LINE_BUSY});
        break;
    case LineOutcome::NoAnswer:
        upTo(RASCS_ConnectDevice);
        steps.push_back({RASCS_ConnectDevice, ERROR_NO_ANSWER});
        break;
    case LineOutcome::NoDialTone:
        upTo(RASCS_ConnectDevice);
        steps.push_back({RASCS_ConnectDevice, ERROR_NO_DIALTONE});
        break;
    case LineOutcome::RefusePassword:
        upTo(RASCS_Authenticate);
        steps.push_back({RASCS_AuthNotify, ERROR_AUTHENTICATION_FAILURE});
        break;
    }
    return steps;
}

} // namespace tollgate
