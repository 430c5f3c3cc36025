/*
 * Encodes and decodes the request and reply messages exchanged with the dial-up service, and
 * splits a byte stream into length-prefixed frames. Each message starts with a kind byte. Replies
 * to a request set kReplyBit in it, while Notify and Error replies carry their kind as it is. The
 * fields that follow are little-endian 32-bit numbers and strings with a 16-bit length prefix.
 * Writer and Reader share the field limits, so anything the encoder writes stays within what the
 * decoder accepts.
 */
#include "rasd/Protocol.h"

#include <cstring>

namespace tollgate::rasd {

namespace {

// Builds a message in memory: the kind byte goes in first, and each call appends one field and
// returns *this so calls can be chained.
class Writer {
public:
    explicit Writer(Kind k) { out_.push_back(static_cast<char>(k)); }
    Writer& u8(std::uint8_t v) {
        out_.push_back(static_cast<char>(v));
        return *this;
    }
    // Appends the value in little-endian order: 0x01020304 becomes the bytes 04 03 02 01.
    Writer& u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return *this;
    }
    // Texts longer than their field are cut here, so the reader's limits always hold.
    Writer& str(std::string_view s, std::size_t limit) {
        if (s.size() > limit)
            s = s.substr(0, limit);
        if (auto nul = s.find('\0'); nul != std::string_view::npos)
            s = s.substr(0, nul);
        // The length goes out as two bytes, low byte first: a 300-byte string is prefixed with 2C
        // 01.
        out_.push_back(static_cast<char>(s.size() & 0xFF));
        out_.push_back(static_cast<char>((s.size() >> 8) & 0xFF));
        out_.append(s);
        return *this;
    }
    std::string take() { return std::move(out_); }

private:
    std::string out_;
};

// Reads fields in order from a message body. The first failure clears ok_ and returns false, so a
// chain of && stops at the first bad field.
class Reader {
public:
    explicit Reader(std::string_view b) : b_(b) {}
    bool u8(std::uint8_t& v) {
        // The size()-pos_ form is safe because pos_ never passes size().
        if (b_.size() - pos_ < 1)
            return fail();
        v = static_cast<std::uint8_t>(b_[pos_++]);
        return true;
    }
    bool u32(std::uint32_t& v) {
        if (b_.size() - pos_ < 4)
            return fail();
        v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b_[pos_ + i])) << (8 * i);
        pos_ += 4;
        return true;
    }
    // Rejects a string longer than limit, one cut off by the end of the body, or one containing a
    // NUL byte.
    bool str(std::string& s, std::size_t limit) {
        if (b_.size() - pos_ < 2)
            return fail();
        std::size_t n = static_cast<unsigned char>(b_[pos_]) |
                        (static_cast<std::size_t>(static_cast<unsigned char>(b_[pos_ + 1])) << 8);
        pos_ += 2;
        if (n > limit || b_.size() - pos_ < n)
            return fail();
        std::string_view v = b_.substr(pos_, n);
        if (v.find('\0') != std::string_view::npos)
            return fail();
        s.assign(v);
        pos_ += n;
        return true;
    }
    // True only when every read succeeded and every byte was used; trailing bytes make a message
    // invalid.
    bool done() const { return ok_ && pos_ == b_.size(); }
    bool ok() const { return ok_; }

private:
    bool fail() {
        ok_ = false;
        return false;
    }
    std::string_view b_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

} // namespace

// Kinds not listed here, such as EnumConnections and EnumEntries, consist of the kind byte alone.
std::string EncodeRequest(const Request& r) {
    Writer w(r.kind);
    switch (r.kind) {
    case Kind::GetConnectStatus:
    case Kind::HangUp:
        w.u32(r.handle);
        break;
    case Kind::Dial:
        w.str(r.entry, kMaxEntryName)
            .str(r.phoneNumber, kMaxPhoneNumber)
            .str(r.callbackNumber, kMaxPhoneNumber)
            .str(r.userName, kMaxUserName)
            .str(r.password, kMaxPassword)
            .str(r.domain, kMaxDomain);
        break;
    case Kind::GetEntryDialParams:
    case Kind::GetEntryProperties:
    case Kind::DropLine:
        w.str(r.entry, kMaxEntryName);
        break;
    default:
        break;
    }
    return w.take();
}

// Sets *error to ERROR_SUCCESS on success, ERROR_INVALID_FUNCTION for an unknown kind, and
// ERROR_INVALID_PARAMETER for any other failure, including an empty or oversized body.
std::optional<Request> DecodeRequest(std::string_view body, DWORD* error) {
    if (error)
        *error = ERROR_INVALID_PARAMETER;
    if (body.empty() || body.size() > kMaxRequestBody)
        return std::nullopt;
    // body[0] is the kind; the Reader sees only the fields that follow it.
    Reader rd(body.substr(1));
    Request r;
    r.kind = static_cast<Kind>(static_cast<unsigned char>(body[0]));
    switch (r.kind) {
    case Kind::EnumConnections:
    case Kind::EnumEntries:
        break;
    case Kind::GetConnectStatus:
    case Kind::HangUp:
        rd.u32(r.handle);
        break;
    case Kind::Dial:
        // The result of the chain is not checked here; a failure leaves ok_ false, which done()
        // below catches.
        rd.str(r.entry, kMaxEntryName) && rd.str(r.phoneNumber, kMaxPhoneNumber) &&
            rd.str(r.callbackNumber, kMaxPhoneNumber) && rd.str(r.userName, kMaxUserName) &&
            rd.str(r.password, kMaxPassword) && rd.str(r.domain, kMaxDomain);
        break;
    case Kind::GetEntryDialParams:
    case Kind::GetEntryProperties:
    case Kind::DropLine:
        rd.str(r.entry, kMaxEntryName);
        break;
    default:
        if (error)
            *error = ERROR_INVALID_FUNCTION;
        return std::nullopt;
    }
    // This catches short fields and leftover bytes alike; for kinds without fields, any extra byte
    // is an error.
    if (!rd.done())
        return std::nullopt;
    if (error)
        *error = ERROR_SUCCESS;
    return r;
}

// The counts of connections and names are capped at the same limits that DecodeReply enforces.
std::string EncodeReply(const Reply& r) {
    // Notify and Error go out under their own kind bytes, without kReplyBit.
    if (r.kind == Kind::Notify) {
        Writer w(Kind::Notify);
        w.u32(r.handle).u32(r.state).u32(r.error);
        return w.take();
    }
    if (r.kind == Kind::Error) {
        Writer w(Kind::Error);
        w.u32(r.result);
        return w.take();
    }
    // All other kinds send result first and then the fields of that kind; a kind without fields
    // sends result alone.
    Writer w(static_cast<Kind>(static_cast<std::uint8_t>(r.kind) | kReplyBit));
    w.u32(r.result);
    switch (r.kind) {
    case Kind::EnumConnections: {
        std::size_t n =
            r.connections.size() < kMaxConnections ? r.connections.size() : kMaxConnections;
        w.u32(static_cast<std::uint32_t>(n));
        for (std::size_t i = 0; i < n; ++i) {
            const auto& c = r.connections[i];
            w.u32(c.handle)
                .str(c.entryName, kMaxEntryName)
                .str(c.deviceType, kMaxDeviceType)
                .str(c.deviceName, kMaxDeviceName)
                .u32(c.state)
                .u32(c.error);
        }
        break;
    }
    case Kind::GetConnectStatus:
        w.u32(r.state)
            .u32(r.error)
            .str(r.deviceType, kMaxDeviceType)
            .str(r.deviceName, kMaxDeviceName);
        break;
    case Kind::Dial:
        w.u32(r.handle);
        break;
    case Kind::GetEntryDialParams:
        w.str(r.entry.userName, kMaxUserName)
            .str(r.password, kMaxPassword)
            .str(r.entry.domain, kMaxDomain)
            .str(r.callbackNumber, kMaxPhoneNumber)
            .u8(r.hasPassword ? 1 : 0);
        break;
    case Kind::GetEntryProperties:
        w.str(r.entry.areaCode, kMaxAreaCode)
            .str(r.entry.localNumber, kMaxPhoneNumber)
            .u32(r.entry.countryCode)
            .str(r.entry.deviceType, kMaxDeviceType)
            .str(r.entry.deviceName, kMaxDeviceName);
        break;
    case Kind::EnumEntries: {
        std::size_t n = r.names.size() < kMaxEntries ? r.names.size() : kMaxEntries;
        w.u32(static_cast<std::uint32_t>(n));
        for (std::size_t i = 0; i < n; ++i)
            w.str(r.names[i], kMaxEntryName);
        break;
    }
    default:
        break;
    }
    return w.take();
}

// Notify and Error are checked before the kReplyBit test because they are written without it. Any
// other kind byte without kReplyBit is rejected.
std::optional<Reply> DecodeReply(std::string_view body) {
    if (body.empty() || body.size() > kMaxReplyBody)
        return std::nullopt;
    const auto k = static_cast<std::uint8_t>(body[0]);
    Reader rd(body.substr(1));
    Reply r;
    if (k == static_cast<std::uint8_t>(Kind::Notify)) {
        r.kind = Kind::Notify;
        rd.u32(r.handle) && rd.u32(r.state) && rd.u32(r.error);
        return rd.done() ? std::optional<Reply>(r) : std::nullopt;
    }
    if (k == static_cast<std::uint8_t>(Kind::Error)) {
        r.kind = Kind::Error;
        rd.u32(r.result);
        return rd.done() ? std::optional<Reply>(r) : std::nullopt;
    }
    if (!(k & kReplyBit))
        return std::nullopt;
    r.kind = static_cast<Kind>(k & ~kReplyBit);
    if (!rd.u32(r.result))
        return std::nullopt;
    switch (r.kind) {
    case Kind::EnumConnections: {
        std::uint32_t n = 0;
        if (!rd.u32(n) || n > kMaxConnections)
            return std::nullopt;
        // A count above the limit is rejected before any record is read. The loop stops at the
        // first bad record, and done() then rejects the partial list.
        for (std::uint32_t i = 0; i < n && rd.ok(); ++i) {
            RasConnInfo c;
            rd.u32(c.handle) && rd.str(c.entryName, kMaxEntryName) &&
                rd.str(c.deviceType, kMaxDeviceType) && rd.str(c.deviceName, kMaxDeviceName) &&
                rd.u32(c.state) && rd.u32(c.error);
            r.connections.push_back(std::move(c));
        }
        break;
    }
    case Kind::GetConnectStatus:
        rd.u32(r.state) && rd.u32(r.error) && rd.str(r.deviceType, kMaxDeviceType) &&
            rd.str(r.deviceName, kMaxDeviceName);
        break;
    case Kind::Dial:
        rd.u32(r.handle);
        break;
    case Kind::GetEntryDialParams: {
        std::uint8_t has = 0;
        rd.str(r.entry.userName, kMaxUserName) && rd.str(r.password, kMaxPassword) &&
            rd.str(r.entry.domain, kMaxDomain) && rd.str(r.callbackNumber, kMaxPhoneNumber) &&
            rd.u8(has);
        r.hasPassword = has != 0;
        break;
    }
    case Kind::GetEntryProperties:
        rd.str(r.entry.areaCode, kMaxAreaCode) && rd.str(r.entry.localNumber, kMaxPhoneNumber) &&
            rd.u32(r.entry.countryCode) && rd.str(r.entry.deviceType, kMaxDeviceType) &&
            rd.str(r.entry.deviceName, kMaxDeviceName);
        break;
    case Kind::EnumEntries: {
        std::uint32_t n = 0;
        if (!rd.u32(n) || n > kMaxEntries)
            return std::nullopt;
        // Each name is pushed even when reading it failed; that can only happen on a failed read,
        // which done() then rejects.
        for (std::uint32_t i = 0; i < n && rd.ok(); ++i) {
            std::string s;
            rd.str(s, kMaxEntryName);
            r.names.push_back(std::move(s));
        }
        break;
    }
    case Kind::HangUp:
    case Kind::DropLine:
        break;
    default:
        return std::nullopt;
    }
    return rd.done() ? std::optional<Reply>(std::move(r)) : std::nullopt;
}

// Prefixes the body with its length as four little-endian bytes: a 3-byte body becomes 03 00 00 00
// followed by the body.
std::string Frame(std::string_view body) {
    std::string f;
    f.reserve(4 + body.size());
    const auto n = static_cast<std::uint32_t>(body.size());
    for (int i = 0; i < 4; ++i)
        f.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    f.append(body);
    return f;
}

// Returns NeedMore until the 4-byte length and the whole body are buffered.
FrameReader::Status FrameReader::next(std::string& body) {
    if (buf_.size() - pos_ < 4)
        return Status::NeedMore;
    std::uint32_t n = 0;
    for (int i = 0; i < 4; ++i)
        n |= static_cast<std::uint32_t>(static_cast<unsigned char>(buf_[pos_ + i])) << (8 * i);
    // A zero length is rejected as Oversized, since every body has at least its kind byte.
    if (n == 0 || n > maxBody_)
        return Status::Oversized;
    if (buf_.size() - pos_ - 4 < n)
        return Status::NeedMore;
    body.assign(buf_, pos_ + 4, n);
    pos_ += 4 + n;
    // Consumed bytes are not erased after every frame: the buffer is emptied when fully read, or
    // compacted once more than 64 KiB has been consumed.
    if (pos_ == buf_.size()) {
        buf_.clear();
        pos_ = 0;
    } else if (pos_ > 65536) {
        buf_.erase(0, pos_);
        pos_ = 0;
    }
    return Status::Frame;
}

// Any state outside this list gives "Unknown".
const char* StateName(DWORD state) {
    switch (state) {
    case RASCS_OpenPort:
        return "OpenPort";
    case RASCS_PortOpened:
        return "PortOpened";
    case RASCS_ConnectDevice:
        return "ConnectDevice";
    case RASCS_DeviceConnected:
        return "DeviceConnected";
    case RASCS_AllDevicesConnected:
        return "AllDevicesConnected";
    case RASCS_Authenticate:
        return "Authenticate";
    case RASCS_AuthNotify:
        return "AuthNotify";
    case RASCS_AuthRetry:
        return "AuthRetry";
    case RASCS_AuthCallback:
        return "AuthCallback";
    case RASCS_AuthChangePassword:
        return "AuthChangePassword";
    case RASCS_AuthProject:
        return "AuthProject";
    case RASCS_AuthLinkSpeed:
        return "AuthLinkSpeed";
    case RASCS_AuthAck:
        return "AuthAck";
    case RASCS_ReAuthenticate:
        return "ReAuthenticate";
    case RASCS_Authenticated:
        return "Authenticated";
    case RASCS_Connected:
        return "Connected";
    case RASCS_Disconnected:
        return "Disconnected";
    default:
        return "Unknown";
    }
}

// Codes not listed here all give the plain text "error".
const char* ErrorText(DWORD error) {
    switch (error) {
    case ERROR_SUCCESS:
        return "success";
    case ERROR_INVALID_FUNCTION:
        return "unknown request";
    case ERROR_ACCESS_DENIED:
        return "access denied";
    case ERROR_INVALID_HANDLE:
        return "the connection handle is not known";
    case ERROR_INVALID_PARAMETER:
        return "malformed request";
    case ERROR_BUFFER_TOO_SMALL:
        return "the buffer is too small";
    case ERROR_CANNOT_FIND_PHONEBOOK_ENTRY:
        return "the phone-book entry does not exist";
    case ERROR_USER_DISCONNECTION:
        return "the connection was hung up";
    case ERROR_INVALID_SIZE:
        return "a record has the wrong size";
    case ERROR_LINE_BUSY:
        return "the line is busy";
    case ERROR_NO_ANSWER:
        return "the remote computer did not answer";
    case ERROR_NO_DIALTONE:
        return "no dial tone";
    case ERROR_AUTHENTICATION_FAILURE:
        return "the user name or password was refused";
    case ERROR_SERVICE_UNAVAILABLE:
        return "the dial-up service cannot be reached";
    default:
        return "error";
    }
}

} // namespace tollgate::rasd
