// rasd: the per-user dial-up service. Serves the RAS operations over a Unix socket in the
// user's runtime directory, with a phone book of simulated lines.

#include "rasd/RasdPaths.h"
#include "rasd/RasdServer.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Holds the write end of the server's stop pipe once the server exists; while it is still -1, a
// signal that arrives early writes nothing.
int g_stopFd = -1;

// Does nothing but one write() of a single byte, a call that may be made inside a signal handler;
// the byte on stopFd() is what makes run() return, and the write's result is thrown away on
// purpose.
void OnSignal(int) {
    if (g_stopFd >= 0) {
        const char c = 1;
        (void)!write(g_stopFd, &c, 1);
    }
}

void Usage(FILE* to) {
    std::fputs("Usage: rasd [--detach] [--hangup-linger-ms N]\n"
               "\n"
               "The dial-up service of this user. It listens on\n"
               "  $XDG_RUNTIME_DIR/rasd/socket   (or /tmp/rasd-UID/socket)\n"
               "and keeps its phone book in\n"
               "  $XDG_CONFIG_HOME/rasd/phonebook.ini and passwords.ini (default ~/.config)\n"
               "writing a demo phone book on the first start. Programs start it on demand;\n"
               "a second rasd for the same user exits at once. It logs to stderr. The file\n"
               "lock beside the socket holds the process id of the serving rasd.\n"
               "\n"
               "  --detach               run in the background, in a session of its own\n"
               "  --hangup-linger-ms N   how long a hung-up handle stays known (default 100)\n"
               "  --help                 this text\n",
               to);
}

} // namespace

int main(int argc, char** argv) {
    using namespace tollgate::rasd;
    bool detach = false;
    ServerOptions opt;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            Usage(stdout);
            return 0;
        }
        if (a == "--detach") {
            detach = true;
        } else if (a == "--hangup-linger-ms" && i + 1 < argc) {
            char* end = nullptr;
            const long v = std::strtol(argv[++i], &end, 10);
            // The value must be all digits: *end has to be the closing NUL, so "100ms" is refused.
            // The range allows up to 600000 ms, which is ten minutes.
            if (!end || *end || v < 0 || v > 600000) {
                std::fprintf(stderr, "rasd: --hangup-linger-ms wants 0..600000 ms\n");
                return 2;
            }
            opt.service.hangUpLingerMs = v;
        } else {
            std::fprintf(stderr, "rasd: unknown argument \"%s\" (see --help)\n", argv[i]);
            return 2;
        }
    }

    if (detach) {
        // In detached mode the parent exits with 0 at once, and setsid() gives the child a session
        // of its own, with no controlling terminal.
        const pid_t pid = fork();
        if (pid < 0) {
            std::perror("rasd: fork");
            return 1;
        }
        if (pid > 0)
            return 0; // the starter reaps this at once; the service lives on in the child
        setsid();
    }

    std::string why;
    if (!PrepareRuntimeDirectory(why)) {
        std::fprintf(stderr, "rasd: %s\n", why.c_str());
        return 1;
    }
    const std::string lockPath = LockPath();
    const int lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0) {
        std::fprintf(stderr, "rasd: %s: %s\n", lockPath.c_str(), std::strerror(errno));
        return 1;
    }
    // LOCK_NB makes a second rasd fail at once instead of waiting. lockFd is never closed, so the
    // lock lasts for this process's lifetime. The exit status is 0 because a serving rasd is what
    // the starter wanted.
    if (flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        // Another rasd of this user serves already (or is starting): one is enough.
        std::fprintf(stderr, "rasd: another rasd serves %s already\n", SocketPath().c_str());
        return 0;
    }
    // The lock file names the serving process, so scripts and tests can stop it.
    const std::string pid = std::to_string(getpid()) + "\n";
    // Truncating first keeps a shorter process id from leaving digits of an older, longer one. A
    // failure here is only logged, since the lock itself still holds.
    if (ftruncate(lockFd, 0) != 0 || pwrite(lockFd, pid.data(), pid.size(), 0) < 0)
        std::fprintf(stderr, "rasd: %s: cannot write the process id\n", lockPath.c_str());

    opt.socketPath = SocketPath();
    opt.configDirectory = ConfigDirectory();
    RasdServer server(opt);
    // The stop pipe is published before the handlers are installed, so any signal that is caught
    // finds somewhere to write.
    g_stopFd = server.stopFd();
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // With SIGPIPE ignored, writing to a peer that has gone away gives EPIPE from the write
    // instead of ending the process.
    signal(SIGPIPE, SIG_IGN);

    // listen() runs only after the lock is held, which is the precondition stated for it.
    if (!server.listen(why)) {
        std::fprintf(stderr, "rasd: %s\n", why.c_str());
        return 1;
    }
    server.run();
    return 0;
}
