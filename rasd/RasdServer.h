#pragma once

// rasd's socket side: one thread, one poll loop. It accepts peers of its own user id only,
// splits their byte streams into frames, answers each request from the RasService and
// carries dial notifications back to the dialling socket.

#include "rasd/RasService.h"

#include <map>
#include <string>

namespace tollgate::rasd {

struct ServerOptions {
    std::string socketPath;
    std::string configDirectory;
    ServiceOptions service;
};

class RasdServer final : public NotificationSink {
public:
    explicit RasdServer(ServerOptions options);
    ~RasdServer() override;

    // Binds the socket (the caller holds the service lock). False with `why` on failure.
    bool listen(std::string& why);
    // Serves until stop() is called (or a signal handler writes to stopFd()).
    void run();
    int stopFd() const { return stopPipe_[1]; }

    void notify(int client, HRASCONN h, DWORD state, DWORD error) override;
    void release(int client) override;

private:
    struct Client {
        int fd = -1;
        FrameReader in{kMaxRequestBody};
        std::string out;
        bool closeAfterFlush = false;
        bool dialling = false;
    };

    void accept();
    void readFrom(int id, Client& c);
    void handle(int id, Client& c, const std::string& body);
    void send(Client& c, const Reply& r);
    void flush(Client& c);
    void close(int id);
    static void Log(const std::string& line);

    ServerOptions opt_;
    PhoneBook book_;
    RasService service_;
    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    int nextClient_ = 1;
    std::map<int, Client> clients_;
};

} // namespace tollgate::rasd
