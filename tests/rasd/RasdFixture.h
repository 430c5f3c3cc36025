/*
 * Builds a private rasd for each test. SetUp makes a temporary folder, points XDG_RUNTIME_DIR and
 * XDG_CONFIG_HOME into it, writes the phone book and an owner-only password file, then spawns rasd
 * and polls its socket until a connection succeeds. TearDown sends SIGTERM, reaps the child and
 * deletes the folder. A derived fixture can clear writePhoneBook_ or startService_ before SetUp
 * runs, so that the book is missing or the test starts the service itself. Recorder collects dial
 * notifications under a mutex so the test thread can wait on them, and the static helpers wrap
 * RasApi calls with their size fields already filled in.
 */
#pragma once

// A private dial-up service for one test: temporary runtime and configuration folders
// (through XDG_RUNTIME_DIR and XDG_CONFIG_HOME), a phone book of fast simulated lines, and
// a real rasd serving them.

#include "connection/RasRecords.h"
#include "connection/RasdClient.h"
#include "rasd/PhoneBook.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Passed to posix_spawn so that rasd inherits the XDG variables that SetUp has just set.
extern char** environ;

namespace tollgate::test {

inline std::string BinDir() {
    const char* d = std::getenv("TOLLGATE_BIN_DIR");
    // Without TOLLGATE_BIN_DIR, programs are looked for in "bin" relative to the working
    // directory.
    return d ? d : "bin";
}

// Every test line answers within milliseconds.
inline const char* kTestPhoneBook =
    "[Answer]\nPhoneNumber=1111\nAreaCode=03\nUserName=ann\n"
    "StageMs=1\nRingMs=2\n"
    "[Busy2]\nPhoneNumber=2222\nAreaCode=06\nBusyCalls=2\n"
    "StageMs=1\nRingMs=2\n"
    "[Secret]\nPhoneNumber=3333\nAreaCode=045\nUserName=sue\n"
    "StageMs=1\nRingMs=2\n"
    "[Refuser]\nPhoneNumber=4444\nAreaCode=011\n"
    "Line=refusepassword\nStageMs=1\nRingMs=2\n"
    "[Silent]\nPhoneNumber=5555\nLine=noanswer\nStageMs=1\nRingMs=2\n"
    "[NoTone]\nPhoneNumber=6666\nLine=nodialtone\nStageMs=1\n"
    "[Slow]\nPhoneNumber=7777\nStageMs=40\nRingMs=40\n"
    "[東京]\nPhoneNumber=8888\nAreaCode=03\nStageMs=1\nRingMs=2\n";
// Only the Secret entry has a stored password.
inline const char* kTestPasswords = "[Secret]\nPassword=pw\n";

// Collects one dial's notifications (they arrive on the client's thread).
class Recorder {
public:
    RasDialFunc1 func() {
        // Each notification appends its state and error code, then wakes every waiter. The handle
        // and the last argument are ignored.
        return [this](HRASCONN, unsigned, RASCONNSTATE s, DWORD e, DWORD) {
            std::lock_guard lock(mu_);
            seen_.push_back({s, e});
            cv_.notify_all();
        };
    }
    // Waits until a notification satisfies `done`; false on timeout.
    bool waitFor(const std::function<bool(const DialStep&)>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::unique_lock lock(mu_);
        // The whole history is scanned on each wake-up, so a step recorded before the wait began
        // still counts.
        return cv_.wait_for(lock, limit, [&] {
            for (const auto& s : seen_)
                if (done(s))
                    return true;
            return false;
        });
    }
    bool waitForEnd() {
        return waitFor([](const DialStep& s) {
            // A dial counts as ended on any error code, on reaching Connected, or on Disconnected.
            return s.error != 0 || s.state == RASCS_Connected || s.state == RASCS_Disconnected;
        });
    }
    // Returns a copy taken under the lock, so the caller can read it while more notifications
    // arrive.
    std::vector<DialStep> seen() {
        std::lock_guard lock(mu_);
        return seen_;
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<DialStep> seen_;
};

class RasdFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the XXXXXX in place, so tmpl then names the folder it created.
        char tmpl[] = "/tmp/rasd-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        std::filesystem::create_directories(root_ + "/run");
        std::filesystem::create_directories(root_ + "/cfg/rasd");
        // These must be set before startRasd, because rasd takes the environment as it is at spawn
        // time.
        setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ + "/cfg").c_str(), 1);
        if (writePhoneBook_) {
            // The text is passed through rasd::Utf8ToPhoneBook before it is written, so entries
            // such as 東京 reach the file in the form rasd reads.
            WriteFile(root_ + "/cfg/rasd/phonebook.ini", rasd::Utf8ToPhoneBook(kTestPhoneBook));
            WriteFile(root_ + "/cfg/rasd/passwords.ini", kTestPasswords);
            chmod((root_ + "/cfg/rasd/passwords.ini").c_str(), 0600);
        }
        if (startService_)
            startRasd();
    }

    void TearDown() override {
        // The service is stopped first, so it is no longer running when its folder is deleted.
        stopRasd();
        std::error_code ec;
        // The error_code overload is used so that a failed removal sets ec instead of throwing out
        // of TearDown.
        std::filesystem::remove_all(root_, ec);
    }

    static void WriteFile(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }

    void startRasd() {
        const std::string prog = BinDir() + "/rasd";
        const std::string log = root_ + "/rasd.log";
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // rasd's stderr is appended to rasd.log inside the temporary folder.
        posix_spawn_file_actions_addopen(&fa, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        char a0[] = "rasd", a1[] = "--hangup-linger-ms", a2[] = "20";
        // The arguments are writable char arrays because posix_spawn takes a non-const argv.
        char* argv[] = {a0, a1, a2, nullptr};
        ASSERT_EQ(posix_spawn(&rasdPid_, prog.c_str(), &fa, nullptr, argv, environ), 0) << prog;
        posix_spawn_file_actions_destroy(&fa);
        // Up to 500 tries, 10 ms apart (about 5 s in all), until the socket accepts a connection.
        for (int i = 0; i < 500; ++i) {
            const int fd = rawConnect();
            if (fd >= 0) {
                close(fd);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // FAIL leaves only this function. The failure is recorded, but SetUp and the test go on
        // running.
        FAIL() << "rasd did not come up";
    }

    void stopRasd() {
        if (rasdPid_ > 0) {
            // rasdPid_ is reset after the blocking waitpid, so a second call does nothing.
            kill(rasdPid_, SIGTERM);
            int st = 0;
            waitpid(rasdPid_, &st, 0);
            rasdPid_ = -1;
        }
    }

    // With WNOHANG, waitpid returns 0 while the child is still running. If the child has already
    // exited, this call reaps it.
    bool rasdAlive() const { return rasdPid_ > 0 && waitpid(rasdPid_, nullptr, WNOHANG) == 0; }

    std::string socketPath() const { return root_ + "/run/rasd/socket"; }

    int rawConnect() const {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // snprintf cuts off a path longer than sun_path instead of writing past it.
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath().c_str());
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // On failure the descriptor is closed and -1 is returned, so the caller has nothing to
        // close.
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }

    // A client that never starts a service of its own.
    static RasdClient::Options NoStart() {
        RasdClient::Options o;
        o.startService = false;
        return o;
    }

    // Fills in dwSize and the entry name, and reads the stored dial parameters when ras is given.
    // The number given here then overwrites the stored one even when it is empty, while a stored
    // password is overwritten only when password is non-null.
    static RASDIALPARAMSA Params(const std::string& entry, const std::string& number = "",
                                 const char* password = nullptr, RasApi* ras = nullptr) {
        RASDIALPARAMSA p{};
        p.dwSize = sizeof p;
        CopyField(p.szEntryName, entry);
        int has = 0;
        if (ras)
            ras->RasGetEntryDialParamsA(&p, &has);
        CopyField(p.szPhoneNumber, number);
        if (password)
            CopyField(p.szPassword, password);
        return p;
    }

    static std::vector<RASCONNA> List(RasApi& ras) {
        // The size field is set only in the first element, as RasEnumConnections expects. The
        // vector is then cut down to the count n the call reports.
        std::vector<RASCONNA> buf(30);
        buf[0].dwSize = sizeof(RASCONNA);
        DWORD cb = 30 * sizeof(RASCONNA), n = 0;
        EXPECT_EQ(ras.RasEnumConnectionsA(buf.data(), &cb, &n), ERROR_SUCCESS);
        buf.resize(n);
        return buf;
    }

    static DWORD Status(RasApi& ras, HRASCONN h, RASCONNSTATE* state = nullptr) {
        RASCONNSTATUSA st{};
        st.dwSize = sizeof st;
        const DWORD r = ras.RasGetConnectStatusA(h, &st);
        if (state)
            *state = st.rasconnstate;
        return r;
    }

    // Polls until the handle is unknown; false if it stays known for `limit`.
    static bool WaitUntilForgotten(RasApi& ras, HRASCONN h,
                                   std::chrono::milliseconds limit = std::chrono::seconds(3)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            // ERROR_INVALID_HANDLE means the service no longer knows the handle. Otherwise the
            // loop checks again every 2 ms until the limit.
            if (Status(ras, h) == ERROR_INVALID_HANDLE)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    std::string root_;
    pid_t rasdPid_ = -1;
    bool writePhoneBook_ = true;
    bool startService_ = true;
};

} // namespace tollgate::test
