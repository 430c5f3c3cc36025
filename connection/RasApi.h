#pragma once

// The dial-up service interface: the records, connection states, error numbers and the
// operations the program uses. The record layouts and sizes are those of the classic RAS
// A-functions (4-byte packing; a connection handle is 32 bits) so that they keep their
// sizes on 64-bit Linux. Text fields hold UTF-8, NUL-terminated.
//
// Implementations: RasdClient (talks to rasd over its socket) and, in tests, FakeRas.

#include <cstdint>
#include <functional>

namespace tollgate {

using DWORD = std::uint32_t;
using HRASCONN = std::uint32_t; // 0 is "no connection"

constexpr int RAS_MaxEntryName = 256;
constexpr int RAS_MaxDeviceType = 16;
constexpr int RAS_MaxDeviceName = 128;
constexpr int RAS_MaxPhoneNumber = 128;
constexpr int RAS_MaxCallbackNumber = 128;
constexpr int RAS_MaxAreaCode = 10;
constexpr int RAS_MaxPadType = 32;
constexpr int RAS_MaxX25Address = 200;
constexpr int RAS_MaxFacilities = 200;
constexpr int RAS_MaxUserData = 200;
constexpr int UNLEN = 256;
constexpr int PWLEN = 256;
constexpr int DNLEN = 15;
constexpr int MAX_PATH = 260;

// Connection states (RASCONNSTATE).
enum RASCONNSTATE : DWORD {
    RASCS_OpenPort = 0,
    RASCS_PortOpened = 1,
    RASCS_ConnectDevice = 2,
    RASCS_DeviceConnected = 3,
    RASCS_AllDevicesConnected = 4,
    RASCS_Authenticate = 5,
    RASCS_AuthNotify = 6,
    RASCS_AuthRetry = 7,
    RASCS_AuthCallback = 8,
    RASCS_AuthChangePassword = 9,
    RASCS_AuthProject = 10,
    RASCS_AuthLinkSpeed = 11,
    RASCS_AuthAck = 12,
    RASCS_ReAuthenticate = 13,
    RASCS_Authenticated = 14,
    RASCS_Connected = 8192,
    RASCS_Disconnected = 8193,
};

// Error numbers.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_FUNCTION = 1;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_BUFFER_TOO_SMALL = 603;
constexpr DWORD ERROR_CANNOT_FIND_PHONEBOOK_ENTRY = 623;
constexpr DWORD ERROR_REMOTE_DISCONNECTION = 629;
constexpr DWORD ERROR_USER_DISCONNECTION = 631;
constexpr DWORD ERROR_INVALID_SIZE = 632;
constexpr DWORD ERROR_PORT_NOT_AVAILABLE = 633;
constexpr DWORD ERROR_NO_CONNECTION = 668;
constexpr DWORD ERROR_LINE_BUSY = 676;
constexpr DWORD ERROR_NO_ANSWER = 678;
constexpr DWORD ERROR_NO_DIALTONE = 680;
constexpr DWORD ERROR_AUTHENTICATION_FAILURE = 691;
constexpr DWORD ERROR_DIAL_ALREADY_IN_PROGRESS = 756;
// The service cannot be reached at all (no rasd and none could be started).
constexpr DWORD ERROR_SERVICE_UNAVAILABLE = 711; // ERROR_RASMAN_CANNOT_INITIALIZE

struct RASCONNA {
    DWORD dwSize;
    HRASCONN hrasconn;
    char szEntryName[RAS_MaxEntryName + 1];
    char szDeviceType[RAS_MaxDeviceType + 1];
    char szDeviceName[RAS_MaxDeviceName + 1];
};
static_assert(sizeof(RASCONNA) == 412);

struct RASCONNSTATUSA {
    DWORD dwSize;
    RASCONNSTATE rasconnstate;
    DWORD dwError;
    char szDeviceType[RAS_MaxDeviceType + 1];
    char szDeviceName[RAS_MaxDeviceName + 1];
};
static_assert(sizeof(RASCONNSTATUSA) == 160);

struct RASDIALPARAMSA {
    DWORD dwSize;
    char szEntryName[RAS_MaxEntryName + 1];
    char szPhoneNumber[RAS_MaxPhoneNumber + 1];
    char szCallbackNumber[RAS_MaxCallbackNumber + 1];
    char szUserName[UNLEN + 1];
    char szPassword[PWLEN + 1];
    char szDomain[DNLEN + 1];
};
static_assert(sizeof(RASDIALPARAMSA) == 1052);

struct RASIPADDR {
    std::uint8_t a, b, c, d;
};

struct RASENTRYA {
    DWORD dwSize;
    DWORD dwfOptions;
    DWORD dwCountryID;
    DWORD dwCountryCode;
    char szAreaCode[RAS_MaxAreaCode + 1];
    char szLocalPhoneNumber[RAS_MaxPhoneNumber + 1];
    DWORD dwAlternateOffset;
    RASIPADDR ipaddr;
    RASIPADDR ipaddrDns;
    RASIPADDR ipaddrDnsAlt;
    RASIPADDR ipaddrWins;
    RASIPADDR ipaddrWinsAlt;
    DWORD dwFrameSize;
    DWORD dwfNetProtocols;
    DWORD dwFramingProtocol;
    char szScript[MAX_PATH];
    char szAutodialDll[MAX_PATH];
    char szAutodialFunc[MAX_PATH];
    char szDeviceType[RAS_MaxDeviceType + 1];
    char szDeviceName[RAS_MaxDeviceName + 1];
    char szX25PadType[RAS_MaxPadType + 1];
    char szX25Address[RAS_MaxX25Address + 1];
    char szX25Facilities[RAS_MaxFacilities + 1];
    char szX25UserData[RAS_MaxUserData + 1];
    DWORD dwChannels;
    DWORD dwReserved1;
    DWORD dwReserved2;
};
static_assert(sizeof(RASENTRYA) == 1768);

struct RASENTRYNAMEA {
    DWORD dwSize;
    char szEntryName[RAS_MaxEntryName + 1];
};
static_assert(sizeof(RASENTRYNAMEA) == 264);

// The dial notification (the five-argument form): connection handle, message, state,
// error, extended error. It may be called on a thread of the implementation; the receiver
// must hand it to its own thread before touching any state.
using RasDialFunc1 = std::function<void(HRASCONN, unsigned, RASCONNSTATE, DWORD, DWORD)>;

// The seven operations. Sizes and counts work as the A-functions define them: *lpcb is the
// buffer size in bytes (the size needed on ERROR_BUFFER_TOO_SMALL), *lpcConnections /
// *lpcEntries the number of records written. Every record passed in carries its dwSize.
class RasApi {
public:
    virtual ~RasApi() = default;

    virtual DWORD RasEnumConnectionsA(RASCONNA* lprasconn, DWORD* lpcb, DWORD* lpcConnections) = 0;
    virtual DWORD RasGetConnectStatusA(HRASCONN hrasconn, RASCONNSTATUSA* lprasconnstatus) = 0;
    // Returns at once with *lphRasConn written; afterwards one notification per state change
    // or error.
    virtual DWORD RasDialA(const RASDIALPARAMSA* lpRasDialParams, RasDialFunc1 notifier,
                           HRASCONN* lphRasConn) = 0;
    // Fills user name, stored password and domain for lpRasDialParams->szEntryName.
    virtual DWORD RasGetEntryDialParamsA(RASDIALPARAMSA* lpRasDialParams, int* lpfPassword) = 0;
    virtual DWORD RasGetEntryPropertiesA(const char* lpszEntry, RASENTRYA* lpRasEntry,
                                         DWORD* lpdwEntryInfoSize) = 0;
    virtual DWORD RasHangUpA(HRASCONN hrasconn) = 0;
    virtual DWORD RasEnumEntriesA(RASENTRYNAMEA* lprasentryname, DWORD* lpcb,
                                  DWORD* lpcEntries) = 0;
};

} // namespace tollgate
