#pragma once

// The wire protocol between rasd and its clients, over a per-user Unix stream socket.
//
// Every message is a frame: a 32-bit little-endian body length, then the body. A body starts
// with one byte naming the message; the rest is its fields in order: numbers as 32-bit
// little-endian values, texts as a 16-bit little-endian length and that many bytes of UTF-8
// (no NUL inside, each text with the limit of the record field it fills).
//
//   requests                       replies (kind | 0x80), each starting with the result
//   1 EnumConnections              count, then per connection: handle, entry, device type,
//                                  device name, state, error
//   2 GetConnectStatus  handle     state, error, device type, device name
//   3 Dial  entry phone callback   handle; afterwards, on the same socket, one Notify per
//           user password domain   state change or error, and the socket is closed after
//                                  the last one
//   4 GetEntryDialParams  entry    user, password, domain, callback, has-password (0/1)
//   5 GetEntryProperties  entry    area code, local number, country code, device type, name
//   6 HangUp  handle               -
//   7 EnumEntries                  count, then the names
//   8 DropLine  entry              - (the far end drops that entry's line now)
//
//   0xC0 Notify: handle, state, error (sent by the service, never a reply)
//   0xFF Error: result (the answer to a request that is malformed, oversized or unknown)
//
// A request frame longer than kMaxRequestBody is refused with an Error and the connection
// closed, since the service cannot tell where the next frame would start.

#include "connection/RasApi.h"
#include "connection/RasRecords.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tollgate::rasd {

enum class Kind : std::uint8_t {
    EnumConnections = 1,
    GetConnectStatus = 2,
    Dial = 3,
    GetEntryDialParams = 4,
    GetEntryProperties = 5,
    HangUp = 6,
    EnumEntries = 7,
    DropLine = 8,
    Notify = 0xC0,
    Error = 0xFF,
};
constexpr std::uint8_t kReplyBit = 0x80;

constexpr std::size_t kMaxRequestBody = 4096;
constexpr std::size_t kMaxReplyBody = 1 << 20;
// Bounds on what one reply lists, so that every reply fits in kMaxReplyBody.
constexpr std::size_t kMaxConnections = 256;
constexpr std::size_t kMaxEntries = 1000;

// Field limits in bytes (the record fields less their NUL).
constexpr std::size_t kMaxEntryName = RAS_MaxEntryName;
constexpr std::size_t kMaxPhoneNumber = RAS_MaxPhoneNumber;
constexpr std::size_t kMaxUserName = UNLEN;
constexpr std::size_t kMaxPassword = PWLEN;
constexpr std::size_t kMaxDomain = DNLEN;
constexpr std::size_t kMaxAreaCode = RAS_MaxAreaCode;
constexpr std::size_t kMaxDeviceType = RAS_MaxDeviceType;
constexpr std::size_t kMaxDeviceName = RAS_MaxDeviceName;

struct Request {
    Kind kind = Kind::EnumConnections;
    HRASCONN handle = 0;
    std::string entry;
    std::string phoneNumber;
    std::string callbackNumber;
    std::string userName;
    std::string password;
    std::string domain;
};

// One reply or notification; which fields count depends on the kind.
struct Reply {
    Kind kind = Kind::Error; // the request's kind (without the reply bit), Notify or Error
    DWORD result = ERROR_SUCCESS;
    HRASCONN handle = 0;
    DWORD state = 0;
    DWORD error = 0;
    std::vector<RasConnInfo> connections;
    std::vector<std::string> names;
    RasEntryInfo entry;   // properties; userName/domain for dial params
    std::string password; // dial params only
    std::string callbackNumber;
    bool hasPassword = false;
    std::string deviceType; // status
    std::string deviceName;
};

inline Reply ErrorReply(DWORD result) {
    Reply r;
    r.kind = Kind::Error;
    r.result = result;
    return r;
}

// Bodies (without the length prefix).
std::string EncodeRequest(const Request& r);
std::string EncodeReply(const Reply& r);

// nullopt when the body is malformed: too short, too long, a text over its limit or with a
// NUL inside, an unknown kind, bytes left over. `error` then says why, for the Error reply.
std::optional<Request> DecodeRequest(std::string_view body, DWORD* error = nullptr);
// The same checks for what the service sends.
std::optional<Reply> DecodeReply(std::string_view body);

// A whole frame: length prefix and body.
std::string Frame(std::string_view body);

// Splits a byte stream into frame bodies.
class FrameReader {
public:
    explicit FrameReader(std::size_t maxBody) : maxBody_(maxBody) {}
    void append(const char* data, std::size_t n) { buf_.append(data, n); }
    enum class Status { Frame, NeedMore, Oversized };
    // On Frame, `body` holds the next frame's body.
    Status next(std::string& body);
    std::size_t buffered() const { return buf_.size() - pos_; }

private:
    std::size_t maxBody_;
    std::string buf_;
    std::size_t pos_ = 0;
};

// A readable name for a state ("Connected") and a short text for an error number.
const char* StateName(DWORD state);
const char* ErrorText(DWORD error);

} // namespace tollgate::rasd
