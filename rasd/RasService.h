#pragma once

// The dial-up service's state without any socket: the connections, the simulated lines that
// walk them through the dial states, hang-ups and far-end drops. Time is passed in as
// milliseconds of a monotonic clock; the server runs due work with runDue().

#include "rasd/PhoneBook.h"
#include "rasd/Protocol.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tollgate::rasd {

using Millis = std::int64_t;

// Where the service sends dial notifications: `client` is the connection of the dialling
// program. release() says that no more notifications will follow for that dial.
class NotificationSink {
public:
    virtual ~NotificationSink() = default;
    virtual void notify(int client, HRASCONN h, DWORD state, DWORD error) = 0;
    virtual void release(int client) = 0;
};

struct ServiceOptions {
    // How long a hung-up handle still answers status queries (as RASCS_Disconnected)
    // before it is unknown.
    Millis hangUpLingerMs = 100;
};

class RasService {
public:
    using Log = std::function<void(const std::string&)>;
    RasService(PhoneBook& book, NotificationSink& sink, Log log, ServiceOptions options = {});

    std::vector<RasConnInfo> enumConnections() const;
    DWORD status(HRASCONN h, Reply& out) const;
    // Starts a dial for `client` (its first notification is due at once) and writes the
    // handle.
    DWORD dial(const Request& r, int client, Millis now, HRASCONN& handle);
    DWORD entryDialParams(const std::string& entry, Reply& out);
    DWORD entryProperties(const std::string& entry, Reply& out);
    DWORD hangUp(HRASCONN h, Millis now);
    std::vector<std::string> entryNames();
    // The far end of every listed connection of `entry` drops the line now.
    DWORD dropLine(const std::string& entry);

    // The dialling program went away: its connections stay, their notifications stop.
    void clientGone(int client);

    void runDue(Millis now);
    std::optional<Millis> nextDue() const;

    std::size_t connectionCount() const { return conns_.size(); }

private:
    struct Conn {
        HRASCONN handle = 0;
        std::string entry;
        std::string deviceType, deviceName;
        DWORD state = RASCS_OpenPort;
        DWORD error = ERROR_SUCCESS;
        bool listed = true;
        bool dialling = true;
        std::vector<DialStep> steps;
        std::size_t next = 0; // index of the next step
        Millis due = -1;      // when the next step (or drop, or forgetting) is due
        enum class Due { None, Step, Drop, Forget } dueKind = Due::None;
        LineSettings line;
        int client = -1;
    };

    Conn* find(HRASCONN h);
    const Conn* find(HRASCONN h) const;
    void step(Conn& c, Millis now);
    void endNotifications(Conn& c);
    void refreshBook();

    PhoneBook& book_;
    NotificationSink& sink_;
    Log log_;
    ServiceOptions opt_;
    std::vector<Conn> conns_;
    std::map<std::string, int> busySoFar_; // per line (entry name): busy calls in this series
    HRASCONN nextHandle_ = 0x1001;
};

} // namespace tollgate::rasd
