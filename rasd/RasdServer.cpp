/*
 * A single-threaded poll loop that owns the listening socket, the connected clients and the
 * RasService, and serves as the service's NotificationSink. Each pass waits on the stop pipe, the
 * listener and every client, reads and answers whole request frames, runs the service's due work,
 * then flushes output and closes the clients that are finished. notify() queues Notify frames onto
 * a client's output, and release() marks the client to be closed once that output is flushed.
 * Clients are kept by id, and the same id is the client number the service sees.
 */
#include "rasd/RasdServer.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace tollgate::rasd {

namespace {

constexpr std::size_t kMaxClients = 256;
// A client that stops reading its notifications is dropped rather than buffered for ever.
constexpr std::size_t kMaxPendingOutput = 4u << 20;

// A steady clock, so changes to the wall clock do not move the service's due times.
Millis Now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

// Replacing every byte below 0x20 and DEL with '?' means a newline in an entry name cannot start a
// fake log line.
void RasdServer::Log(const std::string& line) {
    // Names come from clients and files: no control character reaches the log.
    std::string clean = "rasd: ";
    for (char ch : line)
        clean.push_back(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F ? '?' : ch);
    clean.push_back('\n');
    (void)!write(STDERR_FILENO, clean.data(), clean.size());
}

RasdServer::RasdServer(ServerOptions options)
    : opt_(std::move(options)), book_(opt_.configDirectory),
      service_(book_, *this, &RasdServer::Log, opt_.service) {
    // With both ends set to -1, poll ignores the stop entry.
    if (pipe2(stopPipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        stopPipe_[0] = stopPipe_[1] = -1;
}

RasdServer::~RasdServer() {
    for (auto& [id, c] : clients_)
        ::close(c.fd);
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        unlink(opt_.socketPath.c_str());
    }
    for (int fd : stopPipe_)
        if (fd >= 0)
            ::close(fd);
}

bool RasdServer::listen(std::string& why) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path and its terminating NUL must both fit in sun_path.
    if (opt_.socketPath.size() >= sizeof addr.sun_path) {
        why = opt_.socketPath + ": path too long for a socket";
        return false;
    }
    std::memcpy(addr.sun_path, opt_.socketPath.c_str(), opt_.socketPath.size() + 1);
    listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd_ < 0) {
        why = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    // We hold the service lock, so a socket file left here is a dead service's.
    unlink(opt_.socketPath.c_str());
    // A umask of 077 during bind makes the socket file owner-only; the old mask is restored
    // straight after.
    const mode_t old = umask(077);
    const int rc = bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    umask(old);
    if (rc != 0 || ::listen(listenFd_, 64) != 0) {
        why = opt_.socketPath + ": " + std::strerror(errno);
        return false;
    }
    Log("serving " + opt_.socketPath + ", phone book " + book_.phoneBookPath());
    service_.entryNames(); // read (or create) the phone book now, so problems show at start
    return true;
}

void RasdServer::run() {
    std::vector<pollfd> fds;
    std::vector<int> ids;
    for (;;) {
        fds.clear();
        ids.clear();
        fds.push_back({stopPipe_[0], POLLIN, 0});
        fds.push_back({listenFd_, POLLIN, 0});
        for (auto& [id, c] : clients_) {
            // A client marked to close is no longer read from, only flushed.
            short ev = c.closeAfterFlush ? 0 : POLLIN;
            if (!c.out.empty())
                ev |= POLLOUT;
            fds.push_back({c.fd, ev, 0});
            ids.push_back(id);
        }
        int timeout = -1;
        if (auto due = service_.nextDue()) {
            const Millis wait = *due - Now();
            // Waits until the next due step, e.g. 150 ms ahead gives 150, an overdue one gives 0,
            // capped at 60000 ms; with nothing due, it blocks.
            timeout = wait <= 0 ? 0 : static_cast<int>(wait < 60000 ? wait : 60000);
        }
        const int n = poll(fds.data(), fds.size(), timeout);
        if (n < 0 && errno != EINTR) {
            Log(std::string("poll: ") + std::strerror(errno));
            return;
        }
        if (n > 0 && (fds[0].revents & POLLIN)) {
            Log("stopping");
            return;
        }
        if (n > 0 && (fds[1].revents & POLLIN))
            accept();
        for (std::size_t i = 0; n > 0 && i < ids.size(); ++i) {
            // Client i is at fds[i + 2], behind the stop pipe and the listener.
            const short re = fds[i + 2].revents;
            auto it = clients_.find(ids[i]);
            if (!re || it == clients_.end())
                continue;
            if (re & (POLLIN | POLLHUP | POLLERR))
                readFrom(ids[i], it->second);
            it = clients_.find(ids[i]);
            if (it != clients_.end() && (re & POLLOUT))
                flush(it->second);
        }
        // Runs after the requests were handled, so a new dial's reply is queued before its first
        // Notify, which is due at once.
        service_.runDue(Now());
        // Flush what the handled requests and due steps produced; close what is finished.
        for (auto it = clients_.begin(); it != clients_.end();) {
            Client& c = it->second;
            const int id = it->first;
            // Advanced before close(), which erases the current entry.
            ++it;
            if (!c.out.empty())
                flush(c);
            // Closes a client whose socket has failed, one that has finished and flushed, or one
            // with more than 4 MiB of output still unsent.
            if (c.fd < 0 || (c.closeAfterFlush && c.out.empty()) ||
                c.out.size() > kMaxPendingOutput)
                close(id);
        }
    }
}

void RasdServer::accept() {
    // Accepts until accept4 fails, which on the non-blocking listener ends the loop once the queue
    // is empty.
    for (;;) {
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        ucred cred{};
        socklen_t len = sizeof cred;
        // Only peers running as this server's user are served; a refused peer gets one Error
        // frame, sent on a best-effort basis.
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) {
            Log("refused a peer of user id " + std::to_string(cred.uid) + " (pid " +
                std::to_string(cred.pid) + ")");
            const std::string f = Frame(EncodeReply(ErrorReply(ERROR_ACCESS_DENIED)));
            (void)!::write(fd, f.data(), f.size());
            ::close(fd);
            continue;
        }
        if (clients_.size() >= kMaxClients) {
            Log("too many clients; refused one");
            ::close(fd);
            continue;
        }
        Client c;
        c.fd = fd;
        clients_.emplace(nextClient_++, std::move(c));
    }
}

void RasdServer::readFrom(int id, Client& c) {
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(c.fd, buf, sizeof buf);
        if (n > 0) {
            c.in.append(buf, static_cast<std::size_t>(n));
            std::string body;
            for (;;) {
                const auto st = c.in.next(body);
                if (st == FrameReader::Status::NeedMore)
                    break;
                // After an oversized frame the rest of the stream cannot be framed, so the Error
                // is the last reply on that socket.
                if (st == FrameReader::Status::Oversized) {
                    Log("client " + std::to_string(id) + ": oversized frame; closing it");
                    send(c, ErrorReply(ERROR_INVALID_PARAMETER));
                    c.closeAfterFlush = true;
                    return;
                }
                handle(id, c, body);
            }
            // A short read is taken to mean the socket is drained for now; poll reports any more
            // later.
            if (static_cast<std::size_t>(n) < sizeof buf)
                return;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (n == 0) {
            // The client has finished sending: answer what it asked, then let it go. Its
            // dials go on without it.
            c.closeAfterFlush = true;
            return;
        }
        ::close(c.fd);
        c.fd = -1;
        c.out.clear();
        return;
    }
}

void RasdServer::send(Client& c, const Reply& r) {
    c.out += Frame(EncodeReply(r));
}

void RasdServer::handle(int id, Client& c, const std::string& body) {
    DWORD why = ERROR_SUCCESS;
    const std::optional<Request> req = DecodeRequest(body, &why);
    // A malformed body still had a valid frame length, so the connection stays open after the
    // Error reply.
    if (!req) {
        Log("client " + std::to_string(id) + ": " + ErrorText(why));
        send(c, ErrorReply(why));
        return;
    }
    Reply r;
    r.kind = req->kind;
    const Millis now = Now();
    switch (req->kind) {
    case Kind::EnumConnections:
        r.connections = service_.enumConnections();
        break;
    case Kind::GetConnectStatus:
        r.result = service_.status(req->handle, r);
        break;
    case Kind::Dial:
        if (c.dialling)
            r.result = ERROR_DIAL_ALREADY_IN_PROGRESS;
        else
            r.result = service_.dial(*req, id, now, r.handle);
        // Once a dial has succeeded, every further Dial on this socket is refused; release() then
        // closes the socket after that dial's last notification.
        c.dialling = c.dialling || r.result == ERROR_SUCCESS;
        break;
    case Kind::GetEntryDialParams:
        r.result = service_.entryDialParams(req->entry, r);
        break;
    case Kind::GetEntryProperties:
        r.result = service_.entryProperties(req->entry, r);
        break;
    case Kind::HangUp:
        r.result = service_.hangUp(req->handle, now);
        break;
    case Kind::EnumEntries:
        r.names = service_.entryNames();
        break;
    case Kind::DropLine:
        r.result = service_.dropLine(req->entry);
        break;
    default:
        r = ErrorReply(ERROR_INVALID_FUNCTION);
        break;
    }
    send(c, r);
}

void RasdServer::notify(int client, HRASCONN h, DWORD state, DWORD error) {
    auto it = clients_.find(client);
    // Notifications for a client that is gone or has lost its socket are dropped.
    if (it == clients_.end() || it->second.fd < 0)
        return;
    Reply r;
    r.kind = Kind::Notify;
    r.handle = h;
    r.state = state;
    r.error = error;
    send(it->second, r);
}

void RasdServer::release(int client) {
    auto it = clients_.find(client);
    if (it != clients_.end())
        it->second.closeAfterFlush = true;
}

void RasdServer::flush(Client& c) {
    while (c.fd >= 0 && !c.out.empty()) {
        // MSG_NOSIGNAL turns a peer that has gone into an EPIPE error instead of a SIGPIPE; a
        // partial send keeps the unsent rest for later.
        const ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
        if (n > 0) {
            c.out.erase(0, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        ::close(c.fd);
        c.fd = -1;
        c.out.clear();
    }
}

void RasdServer::close(int id) {
    auto it = clients_.find(id);
    if (it == clients_.end())
        return;
    if (it->second.fd >= 0)
        ::close(it->second.fd);
    clients_.erase(it);
    // Tells the service, so it sends no more notifications to this id.
    service_.clientGone(id);
}

} // namespace tollgate::rasd
