/*
 * Implements the dial-up interface by talking to the rasd service over a Unix socket. Ordinary
 * requests share one request socket that Impl::call uses under a mutex and reconnects once when it
 * breaks. Each dial opens a socket of its own, and one background thread polls all of those
 * sockets plus an eventfd and calls the dial notifiers on that thread. When no socket answers, the
 * service is spawned, and after a failed start further attempts fail fast for ten seconds. An
 * enumeration leaves a snapshot of connection states that RasGetConnectStatusA can use for two
 * milliseconds; dialing, hanging up and dropping a line discard it.
 */
#include "connection/RasdClient.h"

#include "connection/RasRecords.h"
#include "rasd/Protocol.h"
#include "rasd/RasdPaths.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Passed to posix_spawn so that the service inherits this program's environment.
extern char** environ;

namespace tollgate {

using namespace rasd;

namespace {

// Returns a connected socket, or -1 with errno describing the failure.
int ConnectTo(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The copy includes the NUL, so a path exactly as long as sun_path is rejected too.
    if (path.size() >= sizeof addr.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // close may change errno; it is saved so that the caller sees the error from connect.
        const int e = errno;
        close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

// MSG_NOSIGNAL makes a peer that has closed the socket show up as a failed send rather than a
// SIGPIPE that would end the program. An interrupted send is retried; zero or an error returns
// false.
bool WriteAll(int fd, const std::string& data) {
    std::size_t off = 0;
    while (off < data.size()) {
        const ssize_t n = send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        off += static_cast<std::size_t>(n);
    }
    return true;
}

// Loops over short reads; returns false on end of file before n bytes arrive, or on any error
// other than EINTR.
bool ReadExactly(int fd, char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t r = read(fd, p, n);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

// Reads exactly one frame, so that nothing that follows it (a dial's notifications) is
// taken from the socket.
std::optional<Reply> ReadReply(int fd) {
    // The prefix is a 4-byte little-endian body length, so the bytes 10 00 00 00 announce a
    // 16-byte body.
    unsigned char len[4];
    if (!ReadExactly(fd, reinterpret_cast<char*>(len), 4))
        return std::nullopt;
    const std::uint32_t n =
        len[0] | (len[1] << 8) | (len[2] << 16) | (static_cast<std::uint32_t>(len[3]) << 24);
    // An empty or over-long body is refused before anything is allocated for it.
    if (n == 0 || n > kMaxReplyBody)
        return std::nullopt;
    std::string body(n, '\0');
    if (!ReadExactly(fd, body.data(), n))
        return std::nullopt;
    return DecodeReply(body);
}

// Returns the directory of the running binary, or empty when the link cannot be read or has no
// slash. readlink does not NUL-terminate, so its returned length is used.
std::string ExecutableDirectory() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    std::string p(buf, static_cast<std::size_t>(n));
    const auto slash = p.rfind('/');
    return slash == std::string::npos ? std::string() : p.substr(0, slash);
}

// explicit_bzero zeroes the bytes in a way the compiler may not remove, then the string is
// emptied.
void Wipe(std::string& s) {
    if (!s.empty())
        explicit_bzero(s.data(), s.size());
    s.clear();
}

} // namespace

// Holds all connection state behind the pimpl, so the header exposes none of these types.
struct RasdClient::Impl {
    Options opt;
    std::string socketPath;

    // Serializes whole request/reply exchanges on fd, so replies cannot be matched to the wrong
    // caller.
    std::mutex reqMu;
    int fd = -1;
    // Nothing but replies comes over the request socket, so it is read in whole chunks.
    std::unique_ptr<FrameReader> replies;

    // The states the last enumeration brought along; see Options::statusFromEnumeration.
    std::mutex snapMu;
    // Each snapshot entry answers one status query, and only within kSnapValid of the enumeration.
    // For example, enumerating at t and querying a listed handle at t+1 ms is answered locally. A
    // second query for that handle goes to the service.
    std::chrono::steady_clock::time_point snapAt{};
    std::vector<RasConnInfo> snap;
    std::vector<bool> snapUsed;
    static constexpr auto kSnapValid = std::chrono::milliseconds(2);

    void keepSnapshot(const std::vector<RasConnInfo>& conns) {
        std::lock_guard lock(snapMu);
        snap = conns;
        snapUsed.assign(conns.size(), false);
        snapAt = std::chrono::steady_clock::now();
    }
    void dropSnapshot() {
        std::lock_guard lock(snapMu);
        snap.clear();
        snapUsed.clear();
    }
    // Returns false when the option is off, the snapshot is stale, or no unused entry matches h;
    // the caller then asks the service.
    bool fromSnapshot(HRASCONN h, RASCONNSTATUSA* st) {
        if (!opt.statusFromEnumeration)
            return false;
        std::lock_guard lock(snapMu);
        if (std::chrono::steady_clock::now() - snapAt > kSnapValid)
            return false;
        for (std::size_t i = 0; i < snap.size(); ++i) {
            if (snap[i].handle != h || snapUsed[i])
                continue;
            snapUsed[i] = true;
            st->rasconnstate = static_cast<RASCONNSTATE>(snap[i].state);
            st->dwError = snap[i].error;
            CopyField(st->szDeviceType, snap[i].deviceType);
            CopyField(st->szDeviceName, snap[i].deviceName);
            return true;
        }
        return false;
    }

    // Dial notification streams, read by one thread.
    struct Stream {
        // The stream owns fd. in collects partial frames between reads.
        int fd;
        RasDialFunc1 notifier;
        FrameReader in{kMaxReplyBody};
    };
    std::mutex streamMu;
    std::vector<Stream*> added;
    std::thread thread;
    // An eventfd written to wake the poll loop when a stream is added or shutdown begins.
    int wakeFd = -1;
    std::atomic<bool> stopping{false};

    // Setting stopping and writing the eventfd makes poll return, so join does not hang. Streams
    // still in added were never taken by the thread and are closed here; the thread closes its own
    // streams.
    ~Impl() {
        if (thread.joinable()) {
            stopping = true;
            const std::uint64_t one = 1;
            (void)!write(wakeFd, &one, sizeof one);
            thread.join();
        }
        for (Stream* s : added) {
            close(s->fd);
            delete s;
        }
        if (wakeFd >= 0)
            close(wakeFd);
        if (fd >= 0)
            close(fd);
    }

    // Returns true once the process was spawned, not once the service answers. The program comes
    // from the options; otherwise an executable rasd beside this binary is used, else a PATH
    // search for rasd.
    bool startService() {
        std::string why;
        if (!PrepareRuntimeDirectory(why))
            return false;
        std::string program = opt.rasdProgram;
        if (program.empty()) {
            const std::string beside = ExecutableDirectory() + "/rasd";
            program = access(beside.c_str(), X_OK) == 0 ? beside : "rasd";
        }
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        // The service outlives this program: its log must not hold our stderr (a pipe of
        // whoever started us) open.
        const std::string log = LogPath();
        posix_spawn_file_actions_addopen(&fa, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        char arg0[] = "rasd";
        char arg1[] = "--detach";
        char* argv[] = {arg0, arg1, nullptr};
        pid_t pid = 0;
        // posix_spawnp searches PATH and is used only for a bare name with no slash.
        const int rc = program.find('/') == std::string::npos
                           ? posix_spawnp(&pid, program.c_str(), &fa, nullptr, argv, environ)
                           : posix_spawn(&pid, program.c_str(), &fa, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0)
            return false;
        // Waits for the spawned process itself to end, retrying on EINTR, so it does not linger
        // unreaped.
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return true;
    }

    // After a start that brought no service, callers (a GUI thread polling every second)
    // get a quick failure for a while instead of another wait.
    std::mutex startMu;
    // Set ten seconds ahead after a start that brought no service; until then connectOrStart fails
    // at once.
    std::chrono::steady_clock::time_point noStartBefore{};

    // A socket to the service, starting it when none answers.
    int connectOrStart() {
        int s = ConnectTo(socketPath);
        if (s >= 0 || !opt.startService)
            return s;
        using Clock = std::chrono::steady_clock;
        // Only one thread starts the service at a time. startAndConnect tries to connect once more
        // first, because another thread may have started it while this one waited for the lock.
        std::lock_guard startLock(startMu);
        if (Clock::now() < noStartBefore)
            return -1;
        s = startAndConnect();
        if (s < 0)
            noStartBefore = Clock::now() + std::chrono::seconds(10);
        return s;
    }

    int startAndConnect() {
        using Clock = std::chrono::steady_clock;
        int s = ConnectTo(socketPath);
        if (s >= 0)
            return s;
        const auto deadline = Clock::now() + std::chrono::milliseconds(opt.startTimeoutMs);
        auto nextStart = Clock::now();
        // The pause doubles until it passes 50, then stays at 50: the sleeps are 2, 4, 8, 16, 32,
        // 64, 50, 50 ms and so on until opt.startTimeoutMs runs out.
        int pause = 2;
        while (Clock::now() < deadline) {
            if (Clock::now() >= nextStart) {
                // A spawn that fails ends the attempt immediately; a spawn that succeeds is
                // repeated at most once a second.
                if (!startService())
                    return -1;
                // Another starter may win the race, or a service may be on its way out:
                // try again now and then until one answers.
                nextStart = Clock::now() + std::chrono::seconds(1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
            pause = pause < 50 ? pause * 2 : 50;
            s = ConnectTo(socketPath);
            if (s >= 0)
                return s;
        }
        return -1;
    }

    // One request and its reply over the request socket. A broken socket (a restarted
    // service) is reconnected once, except after a dial was sent.
    std::optional<Reply> call(const Request& r) {
        std::lock_guard lock(reqMu);
        const std::string frame = Frame(EncodeRequest(r));
        // The first attempt uses the existing socket. A failed write, an unreadable reply or a
        // reply of the wrong kind closes it, and the second attempt connects afresh. A new
        // FrameReader comes with each new socket, so bytes left from the old one are never read.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (fd < 0) {
                fd = connectOrStart();
                replies = std::make_unique<FrameReader>(kMaxReplyBody);
            }
            if (fd < 0)
                return std::nullopt;
            if (WriteAll(fd, frame)) {
                if (auto rep = readReply();
                    rep && (rep->kind == r.kind || rep->kind == Kind::Error))
                    return rep;
            }
            close(fd);
            fd = -1;
        }
        return std::nullopt;
    }

    // A frame already buffered is returned before any further read. An oversized frame, end of
    // file or a read error gives nullopt.
    std::optional<Reply> readReply() {
        std::string body;
        for (;;) {
            switch (replies->next(body)) {
            case FrameReader::Status::Frame:
                return DecodeReply(body);
            case FrameReader::Status::Oversized:
                return std::nullopt;
            case FrameReader::Status::NeedMore:
                break;
            }
            char buf[16384];
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return std::nullopt;
            replies->append(buf, static_cast<std::size_t>(n));
        }
    }

    // The notification thread and its eventfd are created by the first dial. The eventfd write
    // makes the running poll pick up the new stream. The raw Stream pointer is owned by the thread
    // from then on.
    void addStream(int s, RasDialFunc1 notifier) {
        std::lock_guard lock(streamMu);
        if (!thread.joinable()) {
            wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            thread = std::thread([this] { runNotifications(); });
        }
        added.push_back(new Stream{s, std::move(notifier)});
        const std::uint64_t one = 1;
        (void)!write(wakeFd, &one, sizeof one);
    }

    // Runs on its own thread until stopping is set. Each pass adopts newly added streams, polls
    // without a timeout, and delivers every complete Notify frame to that stream's notifier on
    // this thread.
    void runNotifications() {
        std::vector<Stream*> streams;
        std::vector<pollfd> fds;
        while (!stopping) {
            {
                std::lock_guard lock(streamMu);
                streams.insert(streams.end(), added.begin(), added.end());
                added.clear();
            }
            // Slot 0 is the eventfd, so stream i is polled in slot i+1.
            fds.assign(1, pollfd{wakeFd, POLLIN, 0});
            for (Stream* s : streams)
                fds.push_back({s->fd, POLLIN, 0});
            if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
                break;
            // The eventfd is non-blocking, so draining its counter never blocks the loop.
            if (fds[0].revents & POLLIN) {
                std::uint64_t v;
                (void)!read(wakeFd, &v, sizeof v);
            }
            for (std::size_t i = 0; i < streams.size(); ++i) {
                if (!fds[i + 1].revents)
                    continue;
                Stream* s = streams[i];
                char buf[4096];
                const ssize_t n = read(s->fd, buf, sizeof buf);
                // A hangup or error flag makes read return 0 or fail, which ends the stream.
                bool done = n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN);
                if (n > 0) {
                    s->in.append(buf, static_cast<std::size_t>(n));
                    std::string body;
                    for (;;) {
                        const auto st = s->in.next(body);
                        if (st == FrameReader::Status::NeedMore)
                            break;
                        if (st == FrameReader::Status::Oversized) {
                            done = true;
                            break;
                        }
                        auto rep = DecodeReply(body);
                        if (rep && rep->kind == Kind::Notify && s->notifier && !stopping)
                            s->notifier(rep->handle, 0, static_cast<RASCONNSTATE>(rep->state),
                                        rep->error, 0);
                    }
                }
                // Finished streams are set to nullptr first and erased only after the loop, so
                // stream indices stay aligned with fds during the pass.
                if (done) {
                    close(s->fd);
                    delete s;
                    streams[i] = nullptr;
                }
            }
            std::erase(streams, nullptr);
        }
        for (Stream* s : streams) {
            close(s->fd);
            delete s;
        }
    }
};

RasdClient::RasdClient() : RasdClient(Options{}) {}

RasdClient::RasdClient(Options options) : d_(std::make_unique<Impl>()) {
    d_->opt = std::move(options);
    // The socket path is fixed when the object is built.
    d_->socketPath = socketPath_ = SocketPath();
}

RasdClient::~RasdClient() = default;

// Arguments are checked before any contact with the service. No reply at all becomes
// ERROR_SERVICE_UNAVAILABLE.
DWORD RasdClient::RasEnumConnectionsA(RASCONNA* buf, DWORD* lpcb, DWORD* lpc) {
    if (!lpcb || !lpc)
        return ERROR_INVALID_PARAMETER;
    if (buf && buf->dwSize != sizeof(RASCONNA))
        return ERROR_INVALID_SIZE;
    Request r;
    r.kind = Kind::EnumConnections;
    auto rep = d_->call(r);
    if (!rep)
        return ERROR_SERVICE_UNAVAILABLE;
    if (rep->result != ERROR_SUCCESS)
        return rep->result;
    // The snapshot is kept on every successful reply, even a size-only call with a null buffer.
    d_->keepSnapshot(rep->connections);
    return FillConnections(rep->connections, buf, lpcb, lpc);
}

// Checks dwSize, then tries the snapshot, and only then asks the service.
DWORD RasdClient::RasGetConnectStatusA(HRASCONN h, RASCONNSTATUSA* st) {
    if (!st)
        return ERROR_INVALID_PARAMETER;
    if (st->dwSize != sizeof(RASCONNSTATUSA))
        return ERROR_INVALID_SIZE;
    if (d_->fromSnapshot(h, st))
        return ERROR_SUCCESS;
    Request r;
    r.kind = Kind::GetConnectStatus;
    r.handle = h;
    auto rep = d_->call(r);
    if (!rep)
        return ERROR_SERVICE_UNAVAILABLE;
    if (rep->result != ERROR_SUCCESS)
        return rep->result;
    st->rasconnstate = static_cast<RASCONNSTATE>(rep->state);
    st->dwError = rep->error;
    CopyField(st->szDeviceType, rep->deviceType);
    CopyField(st->szDeviceName, rep->deviceName);
    return ERROR_SUCCESS;
}

// The password leaves memory as soon as the frame is built, and the frame is wiped on every path
// after sending. The dial uses its own socket and is never resent.
DWORD RasdClient::RasDialA(const RASDIALPARAMSA* p, RasDialFunc1 notifier, HRASCONN* lph) {
    if (!p || !lph)
        return ERROR_INVALID_PARAMETER;
    if (p->dwSize != sizeof(RASDIALPARAMSA))
        return ERROR_INVALID_SIZE;
    Request r;
    r.kind = Kind::Dial;
    r.entry = FieldText(p->szEntryName);
    r.phoneNumber = FieldText(p->szPhoneNumber);
    r.callbackNumber = FieldText(p->szCallbackNumber);
    r.userName = FieldText(p->szUserName);
    r.password = FieldText(p->szPassword);
    r.domain = FieldText(p->szDomain);
    std::string frame = Frame(EncodeRequest(r));
    Wipe(r.password);
    d_->dropSnapshot();

    // Each dial gets a socket of its own: after the reply it carries the notifications.
    const int s = d_->connectOrStart();
    if (s < 0) {
        Wipe(frame);
        return ERROR_SERVICE_UNAVAILABLE;
    }
    const bool sent = WriteAll(s, frame);
    Wipe(frame);
    std::optional<Reply> rep;
    // ReadReply takes exactly one frame, so the notifications that follow stay in the socket for
    // the notification thread.
    if (sent)
        rep = ReadReply(s);
    // A missing reply or one of another kind counts as an unreachable service.
    if (!rep || (rep->kind != Kind::Dial && rep->kind != Kind::Error)) {
        close(s);
        return ERROR_SERVICE_UNAVAILABLE;
    }
    if (rep->kind == Kind::Error || rep->result != ERROR_SUCCESS) {
        close(s);
        return rep->result;
    }
    *lph = rep->handle;
    // On success *lph is written and the socket passes to the notification thread. That thread
    // calls the notifier with message 0 and extended error 0.
    d_->addStream(s, std::move(notifier));
    return ERROR_SUCCESS;
}

// Whether the call succeeds or fails, the password is wiped from the reply after use.
DWORD RasdClient::RasGetEntryDialParamsA(RASDIALPARAMSA* p, int* lpfPassword) {
    if (!p || !lpfPassword)
        return ERROR_INVALID_PARAMETER;
    if (p->dwSize != sizeof(RASDIALPARAMSA))
        return ERROR_INVALID_SIZE;
    Request r;
    r.kind = Kind::GetEntryDialParams;
    r.entry = FieldText(p->szEntryName);
    auto rep = d_->call(r);
    if (!rep)
        return ERROR_SERVICE_UNAVAILABLE;
    if (rep->result != ERROR_SUCCESS) {
        Wipe(rep->password);
        return rep->result;
    }
    CopyField(p->szUserName, rep->entry.userName);
    CopyField(p->szPassword, rep->password);
    CopyField(p->szDomain, rep->entry.domain);
    CopyField(p->szCallbackNumber, rep->callbackNumber);
    *lpfPassword = rep->hasPassword ? 1 : 0;
    Wipe(rep->password);
    return ERROR_SUCCESS;
}

// The buffer check comes before the dwSize check, as in FillEntryProperties, so a null record
// still learns the size it needs. A null entry name is sent as an empty one.
DWORD RasdClient::RasGetEntryPropertiesA(const char* entry, RASENTRYA* rec, DWORD* lpSize) {
    if (!lpSize)
        return ERROR_INVALID_PARAMETER;
    if (!rec || *lpSize < sizeof(RASENTRYA)) {
        *lpSize = sizeof(RASENTRYA);
        return ERROR_BUFFER_TOO_SMALL;
    }
    if (rec->dwSize != sizeof(RASENTRYA))
        return ERROR_INVALID_SIZE;
    Request r;
    r.kind = Kind::GetEntryProperties;
    r.entry = entry ? entry : "";
    auto rep = d_->call(r);
    if (!rep)
        return ERROR_SERVICE_UNAVAILABLE;
    if (rep->result != ERROR_SUCCESS)
        return rep->result;
    return FillEntryProperties(rep->entry, rec, lpSize);
}

// Discarding the snapshot keeps a status query right after the hang-up from reporting the state
// from before it.
DWORD RasdClient::RasHangUpA(HRASCONN h) {
    d_->dropSnapshot();
    Request r;
    r.kind = Kind::HangUp;
    r.handle = h;
    auto rep = d_->call(r);
    return rep ? rep->result : ERROR_SERVICE_UNAVAILABLE;
}

DWORD RasdClient::RasEnumEntriesA(RASENTRYNAMEA* buf, DWORD* lpcb, DWORD* lpc) {
    if (!lpcb || !lpc)
        return ERROR_INVALID_PARAMETER;
    if (buf && buf->dwSize != sizeof(RASENTRYNAMEA))
        return ERROR_INVALID_SIZE;
    Request r;
    r.kind = Kind::EnumEntries;
    auto rep = d_->call(r);
    if (!rep)
        return ERROR_SERVICE_UNAVAILABLE;
    if (rep->result != ERROR_SUCCESS)
        return rep->result;
    return FillEntryNames(rep->names, buf, lpcb, lpc);
}

// Not one of the RasApi operations. It asks the service to drop the line of the named entry, with
// a null name sent as empty.
DWORD RasdClient::DropLine(const char* entry) {
    d_->dropSnapshot();
    Request r;
    r.kind = Kind::DropLine;
    r.entry = entry ? entry : "";
    auto rep = d_->call(r);
    return rep ? rep->result : ERROR_SERVICE_UNAVAILABLE;
}

} // namespace tollgate
