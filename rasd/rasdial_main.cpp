// rasdial: a command-line client of rasd. It lists connections and entries, dials, hangs
// up, and can make the far end of a line hang up (for demonstrations and tests). Output is
// UTF-8.

#include "connection/RasRecords.h"
#include "connection/RasdClient.h"
#include "rasd/Protocol.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

using namespace tollgate;

namespace {

// These are the exit statuses documented in Usage(); main() and every command function return one
// of them.
enum Exit {
    ExitOk = 0,
    ExitUsage = 1,
    ExitNoService = 2,
    ExitNoEntry = 3,
    ExitDialFailed = 4,
    ExitNoConnection = 5,
};

void Usage(FILE* to) {
    std::fputs(
        "Usage:\n"
        "  rasdial                             list the connections (entry, handle, state)\n"
        "  rasdial ENTRY [USER [PASSWORD]]     dial ENTRY and wait until it is connected;\n"
        "                                      without USER/PASSWORD the stored ones are used,\n"
        "                                      PASSWORD \"*\" asks for it\n"
        "  rasdial ENTRY /DISCONNECT           hang up ENTRY's connection (also /D)\n"
        "  rasdial /DISCONNECT                 hang up every connection\n"
        "  rasdial ENTRY /DROP                 make the far end of ENTRY's line hang up now\n"
        "  rasdial /ENTRIES                    list the phone book\n"
        "  rasdial --help                      this text\n"
        "\n"
        "Exit status: 0 done, 1 wrong arguments, 2 the dial-up service cannot be reached,\n"
        "3 no such phone-book entry, 4 the dial failed, 5 the entry has no connection.\n",
        to);
}

// Only `a` is upper-cased, so `name` must be given in upper case. "/disconnect" and "/Disconnect"
// both match "/DISCONNECT", and the lengths are compared first so a prefix never matches.
bool IsOption(const std::string& a, const char* name) {
    if (a.size() != std::strlen(name))
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != name[i])
            return false;
    return true;
}

// Columns a UTF-8 text takes on a terminal (East Asian wide characters take two).
std::size_t Columns(const std::string& s) {
    // Each lead byte gives the sequence length and its payload bits; each continuation byte adds 6
    // more bits. Example: "あ" is E3 81 82, giving 0x3, then 0xC1, then 0x3042, which falls in the
    // wide range and counts 2 columns. A stray continuation byte counts as one column of its own.
    std::size_t cols = 0;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::uint32_t cp = c;
        std::size_t len = 1;
        if (c >= 0xF0)
            len = 4, cp = c & 0x07;
        else if (c >= 0xE0)
            len = 3, cp = c & 0x0F;
        else if (c >= 0xC0)
            len = 2, cp = c & 0x1F;
        // The bound stops at the end of the text, so a cut-off sequence is decoded from the bytes
        // present; i may then pass s.size(), which ends the outer loop.
        for (std::size_t k = 1; k < len && i + k < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += len;
        // Every code point from 0x20000 upward counts as wide, along with the listed ranges;
        // everything else, control characters included, counts as one column.
        const bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
                          (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                          (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                          (cp >= 0xFFE0 && cp <= 0xFFE6) || cp >= 0x20000;
        cols += wide ? 2 : 1;
    }
    return cols;
}

// Pads by terminal columns rather than bytes, so names with wide characters still line up. Text
// already at or past the width comes back unchanged, never cut.
std::string Pad(const std::string& s, std::size_t width) {
    const std::size_t c = Columns(s);
    return c >= width ? s : s + std::string(width - c, ' ');
}

// "0x" plus eight hex digits plus the NUL is 11 bytes, which fits in 16.
std::string Hex(HRASCONN h) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", h);
    return b;
}

// Only two errors get their own status. Everything else, including a failure while listing, exits
// with ExitDialFailed (4).
int Fail(DWORD err, const std::string& what) {
    std::fprintf(stderr, "rasdial: %s: error %u, %s.\n", what.c_str(), err, rasd::ErrorText(err));
    if (err == ERROR_SERVICE_UNAVAILABLE) {
        std::fprintf(stderr, "rasdial: rasd is started on demand from beside rasdial or from "
                             "PATH; its log is in $XDG_RUNTIME_DIR/rasd/rasd.log.\n");
        return ExitNoService;
    }
    if (err == ERROR_CANNOT_FIND_PHONEBOOK_ENTRY)
        return ExitNoEntry;
    return ExitDialFailed;
}

// Only the first element gets dwSize, as RasEnumConnections expects. On ERROR_BUFFER_TOO_SMALL, cb
// holds the bytes needed, and one spare slot is added: 31 records needed gives 32. There is one
// retry only. The result is trimmed to count, or emptied on any error.
std::vector<RASCONNA> Connections(RasdClient& ras, DWORD& err) {
    std::vector<RASCONNA> buf(30);
    buf[0].dwSize = sizeof(RASCONNA);
    DWORD cb = static_cast<DWORD>(buf.size() * sizeof(RASCONNA)), count = 0;
    err = ras.RasEnumConnectionsA(buf.data(), &cb, &count);
    if (err == ERROR_BUFFER_TOO_SMALL) {
        buf.assign(cb / sizeof(RASCONNA) + 1, RASCONNA{});
        buf[0].dwSize = sizeof(RASCONNA);
        cb = static_cast<DWORD>(buf.size() * sizeof(RASCONNA));
        err = ras.RasEnumConnectionsA(buf.data(), &cb, &count);
    }
    buf.resize(err == ERROR_SUCCESS ? count : 0);
    return buf;
}

// The ENTRY column is as wide as the widest name, never narrower than the header. A handle that
// disappears between the listing and its status query is shown as "gone".
int ListConnections(RasdClient& ras) {
    DWORD err = 0;
    auto conns = Connections(ras, err);
    if (err != ERROR_SUCCESS)
        return Fail(err, "listing the connections");
    if (conns.empty()) {
        std::puts("No connections.");
        return ExitOk;
    }
    std::size_t w = Columns("ENTRY");
    for (const auto& c : conns)
        w = std::max(w, Columns(c.szEntryName));
    std::printf("%s  %-10s  %s\n", Pad("ENTRY", w).c_str(), "HANDLE", "STATE");
    for (const auto& c : conns) {
        RASCONNSTATUSA st{};
        st.dwSize = sizeof st;
        std::string state;
        if (ras.RasGetConnectStatusA(c.hrasconn, &st) == ERROR_SUCCESS) {
            state = std::string(rasd::StateName(st.rasconnstate)) + " (" +
                    std::to_string(st.rasconnstate) + ")";
            if (st.dwError)
                state += ", error " + std::to_string(st.dwError);
        } else {
            state = "gone";
        }
        std::printf("%s  %-10s  %s\n", Pad(c.szEntryName, w).c_str(), Hex(c.hrasconn).c_str(),
                    state.c_str());
    }
    return ExitOk;
}

// One call with room for 1000 entries, and no retry; any error goes to Fail().
int ListEntries(RasdClient& ras) {
    std::vector<RASENTRYNAMEA> buf(1000);
    buf[0].dwSize = sizeof(RASENTRYNAMEA);
    DWORD cb = static_cast<DWORD>(buf.size() * sizeof(RASENTRYNAMEA)), count = 0;
    const DWORD err = ras.RasEnumEntriesA(buf.data(), &cb, &count);
    if (err != ERROR_SUCCESS)
        return Fail(err, "listing the phone book");
    if (count == 0) {
        std::puts("The phone book has no entries.");
        return ExitOk;
    }
    std::size_t w = Columns("ENTRY");
    for (DWORD i = 0; i < count; ++i)
        w = std::max(w, Columns(buf[i].szEntryName));
    std::printf("%s  %-20s  %s\n", Pad("ENTRY", w).c_str(), "NUMBER", "USER");
    for (DWORD i = 0; i < count; ++i) {
        RASENTRYA e{};
        e.dwSize = sizeof e;
        DWORD size = sizeof e;
        std::string number;
        // The number is shown as area code, "-", local number, with the "-" only when there is an
        // area code: "03" and "1234" give "03-1234". If the lookup fails, the column is empty.
        if (ras.RasGetEntryPropertiesA(buf[i].szEntryName, &e, &size) == ERROR_SUCCESS)
            number =
                std::string(e.szAreaCode) + (e.szAreaCode[0] ? "-" : "") + e.szLocalPhoneNumber;
        RASDIALPARAMSA p{};
        p.dwSize = sizeof p;
        CopyField(p.szEntryName, buf[i].szEntryName);
        int hasPassword = 0;
        // The result is not checked: on failure the zeroed record leaves the user column empty.
        // Only the user name is wanted, so the password is wiped at once.
        ras.RasGetEntryDialParamsA(&p, &hasPassword);
        explicit_bzero(p.szPassword, sizeof p.szPassword);
        std::printf("%s  %-20s  %s\n", Pad(buf[i].szEntryName, w).c_str(), number.c_str(),
                    p.szUserName);
    }
    return ExitOk;
}

// Prefers /dev/tty, so the prompt works even when stdin or stdout is redirected; without it, the
// password is read from stdin and the prompt goes to stderr.
std::string AskPassword() {
    std::FILE* tty = std::fopen("/dev/tty", "r+");
    std::FILE* in = tty ? tty : stdin;
    std::fputs("Password: ", tty ? tty : stderr);
    std::fflush(tty ? tty : stderr);
    termios old{};
    const bool term = tcgetattr(fileno(in), &old) == 0;
    // Echo is turned off only when the input really is a terminal. TCSAFLUSH also discards
    // anything typed before the prompt, and the old settings are put back after the read.
    if (term) {
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(fileno(in), TCSAFLUSH, &quiet);
    }
    // PWLEN + 2 leaves room for PWLEN characters, the newline and the NUL. Longer input is cut off
    // by fgets.
    char buf[PWLEN + 2] = {};
    const bool ok = std::fgets(buf, sizeof buf, in) != nullptr;
    if (term)
        tcsetattr(fileno(in), TCSAFLUSH, &old);
    // With echo off, the user's Enter was never shown, so the newline is written here.
    std::fputs("\n", tty ? tty : stderr);
    if (tty)
        std::fclose(tty);
    std::string pw = ok ? buf : "";
    while (!pw.empty() && (pw.back() == '\n' || pw.back() == '\r'))
        pw.pop_back();
    explicit_bzero(buf, sizeof buf);
    return pw;
}

// The stored parameters are fetched first, so USER and PASSWORD left off the command line fall
// back to the stored ones. An unknown entry exits with 3 before any dial starts.
int Dial(RasdClient& ras, const std::string& entry, const std::vector<std::string>& rest) {
    RASDIALPARAMSA p{};
    p.dwSize = sizeof p;
    CopyField(p.szEntryName, entry);
    int hasPassword = 0;
    const DWORD perr = ras.RasGetEntryDialParamsA(&p, &hasPassword);
    if (perr == ERROR_SERVICE_UNAVAILABLE)
        return Fail(perr, "dialling " + entry);
    if (perr == ERROR_CANNOT_FIND_PHONEBOOK_ENTRY) {
        std::fprintf(stderr,
                     "rasdial: the phone book has no entry \"%s\" (see rasdial /ENTRIES).\n",
                     entry.c_str());
        return ExitNoEntry;
    }
    if (!rest.empty())
        CopyField(p.szUserName, rest[0]);
    if (rest.size() > 1) {
        // A password of "*" is asked for interactively; the plain copy is wiped once it is in the
        // record.
        std::string pw = rest[1] == "*" ? AskPassword() : rest[1];
        CopyField(p.szPassword, pw);
        explicit_bzero(pw.data(), pw.size());
    }

    std::mutex mu;
    std::condition_variable cv;
    std::deque<std::pair<RASCONNSTATE, DWORD>> events;
    HRASCONN h = 0;
    std::printf("Dialling %s...\n", entry.c_str());
    std::fflush(stdout);
    // The callback only queues (state, error) under mu and wakes the loop below, which does all
    // the work.
    const DWORD err = ras.RasDialA(
        &p,
        [&](HRASCONN, unsigned, RASCONNSTATE s, DWORD e, DWORD) {
            std::lock_guard lock(mu);
            events.push_back({s, e});
            cv.notify_one();
        },
        &h);
    explicit_bzero(p.szPassword, sizeof p.szPassword);
    if (err != ERROR_SUCCESS)
        return Fail(err, "dialling " + entry);

    std::unique_lock lock(mu);
    for (;;) {
        // After one second with no event, the status is polled without holding the lock, so the
        // callback can still queue events meanwhile. The dial fails only if the poll errs and no
        // event arrived during it, so a final event is never lost.
        if (!cv.wait_for(lock, std::chrono::seconds(1), [&] { return !events.empty(); })) {
            // No news for a while: make sure the connection (and the service) still exist.
            lock.unlock();
            RASCONNSTATUSA st{};
            st.dwSize = sizeof st;
            const DWORD serr = ras.RasGetConnectStatusA(h, &st);
            lock.lock();
            if (serr != ERROR_SUCCESS && events.empty())
                return Fail(serr, "dialling " + entry);
            continue;
        }
        const auto [state, error] = events.front();
        events.pop_front();
        // An error in any state hangs the handle up, so a failed dial does not stay listed. The
        // lock is released first.
        if (error != ERROR_SUCCESS) {
            lock.unlock();
            ras.RasHangUpA(h);
            std::fprintf(stderr, "rasdial: dialling %s failed in %s: error %u, %s.\n",
                         entry.c_str(), rasd::StateName(state), error, rasd::ErrorText(error));
            return error == ERROR_CANNOT_FIND_PHONEBOOK_ENTRY ? ExitNoEntry : ExitDialFailed;
        }
        std::printf("  %s (%u)\n", rasd::StateName(state), static_cast<unsigned>(state));
        std::fflush(stdout);
        // The loop ends only on Connected (exit 0), on Disconnected (exit 4), on an error event,
        // or on a failed status poll; other states are printed and the wait goes on.
        if (state == RASCS_Connected) {
            std::printf("Connected to %s (handle %s).\n", entry.c_str(), Hex(h).c_str());
            return ExitOk;
        }
        if (state == RASCS_Disconnected) {
            std::fprintf(stderr, "rasdial: the far end of %s hung up.\n", entry.c_str());
            return ExitDialFailed;
        }
    }
}

// A null entry hangs up every connection. ERROR_INVALID_HANDLE is accepted, because a connection
// may end between the listing and the hang-up.
int Disconnect(RasdClient& ras, const std::string* entry) {
    DWORD err = 0;
    auto conns = Connections(ras, err);
    if (err != ERROR_SUCCESS)
        return Fail(err, "listing the connections");
    int done = 0;
    for (const auto& c : conns) {
        if (entry && !SameEntryName(c.szEntryName, *entry))
            continue;
        const DWORD herr = ras.RasHangUpA(c.hrasconn);
        if (herr != ERROR_SUCCESS && herr != ERROR_INVALID_HANDLE)
            return Fail(herr, std::string("hanging up ") + c.szEntryName);
        // Wait (briefly) until the service has let the handle go.
        RASCONNSTATUSA st{};
        st.dwSize = sizeof st;
        // Polls up to 500 times, every 10 ms (at most 5 s), until the status query stops
        // succeeding. The line is printed even when that wait runs out.
        for (int i = 0; i < 500 && ras.RasGetConnectStatusA(c.hrasconn, &st) == ERROR_SUCCESS; ++i)
            usleep(10000);
        std::printf("Disconnected %s (handle %s).\n", c.szEntryName, Hex(c.hrasconn).c_str());
        ++done;
    }
    if (done == 0) {
        if (entry)
            std::fprintf(stderr, "rasdial: %s has no connection.\n", entry->c_str());
        else
            std::fprintf(stderr, "rasdial: there is no connection.\n");
        return ExitNoConnection;
    }
    return ExitOk;
}

// ERROR_NO_CONNECTION gets exit 5; any other error goes through Fail().
int Drop(RasdClient& ras, const std::string& entry) {
    const DWORD err = ras.DropLine(entry.c_str());
    if (err == ERROR_NO_CONNECTION) {
        std::fprintf(stderr, "rasdial: %s has no connection.\n", entry.c_str());
        return ExitNoConnection;
    }
    if (err != ERROR_SUCCESS)
        return Fail(err, "dropping " + entry);
    std::printf("The far end of %s hung up; the connection stays listed as Disconnected until "
                "it is hung up.\n",
                entry.c_str());
    return ExitOk;
}

} // namespace

// A help option anywhere wins. After that the order is: no arguments lists the connections;
// /ENTRIES (or /E) and /DISCONNECT (or /D) must stand alone; any other leading "/" is refused;
// ENTRY with /D or /DROP must be exactly two arguments; then every further "/" argument is
// refused, and more than three arguments is a usage error.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const auto& a : args)
        if (a == "--help" || a == "-h" || a == "/?" || IsOption(a, "/HELP")) {
            Usage(stdout);
            return ExitOk;
        }
    RasdClient ras;
    if (args.empty())
        return ListConnections(ras);
    if (IsOption(args[0], "/ENTRIES") || IsOption(args[0], "/E")) {
        if (args.size() != 1) {
            Usage(stderr);
            return ExitUsage;
        }
        return ListEntries(ras);
    }
    if (IsOption(args[0], "/DISCONNECT") || IsOption(args[0], "/D")) {
        if (args.size() != 1) {
            Usage(stderr);
            return ExitUsage;
        }
        return Disconnect(ras, nullptr);
    }
    if (!args[0].empty() && args[0][0] == '/') {
        std::fprintf(stderr, "rasdial: unknown option %s (see rasdial --help)\n", args[0].c_str());
        return ExitUsage;
    }
    const std::string entry = args[0];
    if (args.size() == 2 && (IsOption(args[1], "/DISCONNECT") || IsOption(args[1], "/D")))
        return Disconnect(ras, &entry);
    if (args.size() == 2 && IsOption(args[1], "/DROP"))
        return Drop(ras, entry);
    for (std::size_t i = 1; i < args.size(); ++i)
        if (!args[i].empty() && args[i][0] == '/') {
            std::fprintf(stderr, "rasdial: unknown option %s (see rasdial --help)\n",
                         args[i].c_str());
            return ExitUsage;
        }
    if (args.size() > 3) {
        Usage(stderr);
        return ExitUsage;
    }
    return Dial(ras, entry, std::vector<std::string>(args.begin() + 1, args.end()));
}
