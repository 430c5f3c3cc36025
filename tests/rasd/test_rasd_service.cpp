// The RAS client against a real rasd on a private socket.
#include "RasdFixture.h"

#include "rasd/Protocol.h"

#include <pwd.h>
#include <sys/stat.h>

using namespace tollgate;
using namespace tollgate::test;

namespace {

// Gives the full expected sequence of states and errors for a line outcome, for comparing against
// what the callback recorded.
std::vector<DialStep> Steps(LineOutcome o) {
    return DialSteps(o);
}

} // namespace

using RasdService = RasdFixture;

TEST_F(RasdService, TwoClientsSeeTheSameConnectionAndTheStatesArriveInOrder) {
    RasdClient a(NoStart()), b(NoStart());
    Recorder rec;
    HRASCONN h = 0;
    auto p = Params("Answer", "", nullptr, &a);
    ASSERT_EQ(a.RasDialA(&p, rec.func(), &h), ERROR_SUCCESS);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(rec.waitForEnd());
    // The 20 ms pause catches any notification that arrives after the final one.
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // nothing more may follow
    EXPECT_EQ(rec.seen(), Steps(LineOutcome::Answer));

    auto list = List(b);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].hrasconn, h);
    EXPECT_STREQ(list[0].szEntryName, "Answer");
    RASCONNSTATE st{};
    EXPECT_EQ(Status(b, h, &st), ERROR_SUCCESS);
    EXPECT_EQ(st, RASCS_Connected);

    // The other client hangs it up: both see it gone, and the handle becomes unknown.
    EXPECT_EQ(b.RasHangUpA(h), ERROR_SUCCESS);
    EXPECT_TRUE(List(a).empty());
    EXPECT_TRUE(WaitUntilForgotten(a, h));
    EXPECT_EQ(b.RasHangUpA(h), ERROR_INVALID_HANDLE);
}

TEST_F(RasdService, AStatusFromTheEnumerationIsGivenOnceAndNeverAfterAHangUp) {
    RasdClient a(NoStart()), b(NoStart());
    Recorder rec;
    HRASCONN h = 0;
    auto p = Params("Answer", "", nullptr, &a);
    ASSERT_EQ(a.RasDialA(&p, rec.func(), &h), ERROR_SUCCESS);
    ASSERT_TRUE(rec.waitFor([](const DialStep& s) { return s.state == RASCS_Connected; }));

    ASSERT_EQ(List(b).size(), 1u);
    ASSERT_EQ(List(a).size(), 1u);
    EXPECT_EQ(a.RasHangUpA(h), ERROR_SUCCESS);
    RASCONNSTATE st = RASCS_Connected;
    // After its own hang-up, a must never again report the line as connected.
    EXPECT_FALSE(Status(a, h, &st) == ERROR_SUCCESS && st == RASCS_Connected);
    // Another program's hang-up: at most the one answer from b's enumeration is old.
    Status(b, h);
    st = RASCS_Connected;
    EXPECT_FALSE(Status(b, h, &st) == ERROR_SUCCESS && st == RASCS_Connected);
}

TEST_F(RasdService, LinesEndAsTheirPhoneBookSays) {
    RasdClient ras(NoStart());
    struct Case {
        const char* entry;
        const char* number;
        const char* password; // nullptr: the stored one
        DialStep last;
    } cases[] = {
        {"Busy2", "", nullptr, {RASCS_ConnectDevice, ERROR_LINE_BUSY}},
        {"Busy2", "", nullptr, {RASCS_ConnectDevice, ERROR_LINE_BUSY}},
        {"Busy2", "", nullptr, {RASCS_Connected, 0}}, // busy twice, then it answers
        {"Busy2", "", nullptr, {RASCS_ConnectDevice, ERROR_LINE_BUSY}}, // a new series
        {"Secret", "", nullptr, {RASCS_Connected, 0}},
        {"Secret", "", "wrong", {RASCS_AuthNotify, ERROR_AUTHENTICATION_FAILURE}},
        {"Refuser", "", nullptr, {RASCS_AuthNotify, ERROR_AUTHENTICATION_FAILURE}},
        {"Silent", "", nullptr, {RASCS_ConnectDevice, ERROR_NO_ANSWER}},
        {"NoTone", "", nullptr, {RASCS_ConnectDevice, ERROR_NO_DIALTONE}},
        {"Missing", "", nullptr, {RASCS_OpenPort, ERROR_CANNOT_FIND_PHONEBOOK_ENTRY}},
        {"東京", "", nullptr, {RASCS_Connected, 0}},
        // A redial's number: "T"/"P", area code, local number, redial digit. The number,
        // not the entry name, decides which line is reached.
        {"Answer",
         "T0114444"
         "3",
         nullptr,
         {RASCS_AuthNotify, ERROR_AUTHENTICATION_FAILURE}},
        {"Answer",
         "P0114444"
         "9",
         nullptr,
         {RASCS_AuthNotify, ERROR_AUTHENTICATION_FAILURE}},
        {"Refuser", "T0311111", nullptr, {RASCS_Connected, 0}},
        {"Answer", "T0399991", nullptr, {RASCS_ConnectDevice, ERROR_NO_ANSWER}},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(i++) + " " + c.entry + " " + c.number);
        Recorder rec;
        HRASCONN h = 0;
        auto p = Params(c.entry, c.number, c.password, &ras);
        ASSERT_EQ(ras.RasDialA(&p, rec.func(), &h), ERROR_SUCCESS);
        ASSERT_TRUE(rec.waitForEnd());
        const auto seen = rec.seen();
        EXPECT_EQ(seen.back(), c.last);
        // Every state up to the last one came, in order, each once.
        for (std::size_t k = 0; k + 1 < seen.size(); ++k) {
            EXPECT_EQ(seen[k].error, 0u);
            EXPECT_EQ(seen[k].state, k < 15 ? static_cast<RASCONNSTATE>(k) : RASCS_Connected);
        }
        // A failed dial stays listed with its error until it is hung up.
        if (c.last.error) {
            RASCONNSTATUSA st{};
            st.dwSize = sizeof st;
            ASSERT_EQ(ras.RasGetConnectStatusA(h, &st), ERROR_SUCCESS);
            EXPECT_EQ(st.dwError, c.last.error);
        }
        // Each case ends by hanging up and waiting until the handle is forgotten, so the next case
        // starts with no connection left over.
        ras.RasHangUpA(h);
        ASSERT_TRUE(WaitUntilForgotten(ras, h));
    }
}

TEST_F(RasdService, DroppedLineStaysListedAsDisconnectedUntilHungUp) {
    RasdClient ras(NoStart());
    Recorder rec;
    HRASCONN h = 0;
    auto p = Params("Answer", "", nullptr, &ras);
    ASSERT_EQ(ras.RasDialA(&p, rec.func(), &h), ERROR_SUCCESS);
    ASSERT_TRUE(rec.waitFor([](const DialStep& s) { return s.state == RASCS_Connected; }));

    // DropLine ends the connected line from the service side. The callback's last state is then
    // RASCS_Disconnected with error 0.
    EXPECT_EQ(ras.DropLine("answer"), ERROR_SUCCESS); // entry names ignore ASCII case
    ASSERT_TRUE(rec.waitFor([](const DialStep& s) { return s.state == RASCS_Disconnected; }));
    EXPECT_EQ(rec.seen().back(), (DialStep{RASCS_Disconnected, 0}));
    // Three polls 30 ms apart check that the dropped line stays listed as disconnected and is not
    // removed after a while.
    for (int i = 0; i < 3; ++i) {
        auto list = List(ras);
        ASSERT_EQ(list.size(), 1u);
        RASCONNSTATE st{};
        EXPECT_EQ(Status(ras, h, &st), ERROR_SUCCESS);
        EXPECT_EQ(st, RASCS_Disconnected);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    // A line that is already dropped cannot be dropped again. Only the hang-up removes it from the
    // list.
    EXPECT_EQ(ras.DropLine("Answer"), ERROR_NO_CONNECTION);
    EXPECT_EQ(ras.RasHangUpA(h), ERROR_SUCCESS);
    EXPECT_TRUE(List(ras).empty());
    EXPECT_TRUE(WaitUntilForgotten(ras, h));
}

TEST_F(RasdService, HangUpDuringADialSends631AndADiallerLeavingDoesNotStopTheDial) {
    RasdClient watcher(NoStart());
    {
        RasdClient ras(NoStart());
        Recorder rec;
        HRASCONN h = 0;
        auto p = Params("Slow", "", nullptr, &ras);
        ASSERT_EQ(ras.RasDialA(&p, rec.func(), &h), ERROR_SUCCESS);
        ASSERT_TRUE(rec.waitFor([](const DialStep& s) { return s.state == RASCS_PortOpened; }));
        // The hang-up comes from a different client than the one dialling, while the Slow dial is
        // only at RASCS_PortOpened.
        ASSERT_EQ(watcher.RasHangUpA(h), ERROR_SUCCESS);
        ASSERT_TRUE(rec.waitForEnd());
        EXPECT_EQ(rec.seen().back().error, ERROR_USER_DISCONNECTION);
    }
    HRASCONN h = 0;
    {
        RasdClient ras(NoStart());
        auto p = Params("Slow", "", nullptr, &ras);
        ASSERT_EQ(ras.RasDialA(
                      &p, [](HRASCONN, unsigned, RASCONNSTATE, DWORD, DWORD) {}, &h),
                  ERROR_SUCCESS);
    } // the dialling program ends in the middle of its dial
    // The loop ends on the five-second limit, on a failed status query, or once the abandoned dial
    // reaches RASCS_Connected.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    RASCONNSTATE st{};
    while (std::chrono::steady_clock::now() < end && Status(watcher, h, &st) == ERROR_SUCCESS &&
           st != RASCS_Connected)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(st, RASCS_Connected);
    EXPECT_TRUE(rasdAlive());
}

TEST_F(RasdService, EntryQueriesFollowTheRecordRules) {
    RasdClient ras(NoStart());
    std::vector<RASENTRYNAMEA> names(30);
    names[0].dwSize = sizeof(RASENTRYNAMEA);
    // 7920 bytes offer room for 30 records of 264 bytes each. The refusal below shows the record
    // size: cb = 264 fits one record, and the required size comes back as 8 * 264.
    DWORD cb = 7920, n = 0;
    ASSERT_EQ(ras.RasEnumEntriesA(names.data(), &cb, &n), ERROR_SUCCESS);
    ASSERT_EQ(n, 8u);
    EXPECT_STREQ(names[0].szEntryName, "Answer");
    EXPECT_STREQ(names[7].szEntryName, "東京"); // CP932 on disk, UTF-8 here
    cb = 264;
    EXPECT_EQ(ras.RasEnumEntriesA(names.data(), &cb, &n), ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(cb, 8 * 264u);

    RASENTRYA e{};
    e.dwSize = sizeof e;
    DWORD size = sizeof e;
    ASSERT_EQ(ras.RasGetEntryPropertiesA("Secret", &e, &size), ERROR_SUCCESS);
    EXPECT_STREQ(e.szAreaCode, "045");
    EXPECT_STREQ(e.szLocalPhoneNumber, "3333");
    EXPECT_EQ(ras.RasGetEntryPropertiesA("Nope", &e, &size), ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);

    RASDIALPARAMSA p{};
    p.dwSize = sizeof p;
    // The entry name is given in lower case and still finds Secret. has is set to 1 because a
    // password is stored for it, and to 0 for Answer.
    CopyField(p.szEntryName, "secret");
    int has = -1;
    ASSERT_EQ(ras.RasGetEntryDialParamsA(&p, &has), ERROR_SUCCESS);
    EXPECT_STREQ(p.szUserName, "sue");
    EXPECT_STREQ(p.szPassword, "pw");
    EXPECT_EQ(has, 1);
    CopyField(p.szEntryName, "Answer");
    ASSERT_EQ(ras.RasGetEntryDialParamsA(&p, &has), ERROR_SUCCESS);
    EXPECT_STREQ(p.szPassword, "");
    EXPECT_EQ(has, 0);

    // Passwords never reach the log.
    std::ifstream log(root_ + "/rasd.log");
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("pw"), std::string::npos);
}

TEST_F(RasdService, GarbageGetsErrorRepliesAndDisturbsNoOne) {
    RasdClient ras(NoStart());
    Recorder rec;
    HRASCONN h = 0;
    auto p = Params("Slow", "", nullptr, &ras);
    ASSERT_EQ(ras.RasDialA(&p, rec.func(), &h), ERROR_SUCCESS);

    // Each exchange uses its own raw connection. Shutting the write side lets the service see the
    // end of input. Reading stops only when the service closes, so a reply is also checked for
    // having nothing extra after it.
    auto exchange = [&](const std::string& bytes) {
        const int fd = rawConnect();
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        shutdown(fd, SHUT_WR);
        std::string got;
        char buf[256];
        for (ssize_t k; (k = read(fd, buf, sizeof buf)) > 0;)
            got.append(buf, static_cast<std::size_t>(k));
        close(fd);
        return got;
    };
    // Malformed requests are expected to get error 87, and an unknown request kind error 1. Each
    // reply is a complete framed reply.
    const std::string error87 = rasd::Frame(rasd::EncodeReply(rasd::ErrorReply(87)));
    const std::string error1 = rasd::Frame(rasd::EncodeReply(rasd::ErrorReply(1)));
    // This is a well-formed status request body. The truncated case and the case with bytes left
    // over are built from it, so they differ from a valid request only in length.
    const std::string statusReq = std::string("\x02", 1) + "\x01\x10\x00\x00";
    struct Case {
        std::string bytes;
        std::string reply;
    } cases[] = {
        {std::string("\xff\xff\xff\x7f", 4) + "xxxx", error87}, // oversized
        {std::string("\x01\x00\x00\x00\x63", 5), error1},       // unknown kind
        {rasd::Frame(statusReq.substr(0, 3)), error87},         // truncated
        {rasd::Frame(statusReq + "z"), error87},                // bytes left over
        {rasd::Frame(std::string("\x04\x01\x01", 3) + std::string(257, 'a')), error87},
        {rasd::Frame(std::string("\x08\x03\x00"
                                 "a\0b",
                                 6)),
         error87},                                     // NUL in a text
        {std::string("\x05\x00\x00", 3), ""},          // cut-off header
        {std::string("\x00\x00\x00\x00", 4), error87}, // empty body
    };
    for (const Case& c : cases)
        EXPECT_EQ(exchange(c.bytes), c.reply);
    // These 5,000 bytes follow a fixed pattern, so every run sends the same noise. Its reply is
    // not checked; only that the service survives it.
    std::string noise;
    for (int i = 0; i < 5000; ++i)
        noise.push_back(static_cast<char>((i * 7919) % 251));
    exchange(noise);

    EXPECT_TRUE(rasdAlive());
    // The Slow dial started before all the garbage must still finish connected and stay the only
    // listed line.
    ASSERT_TRUE(rec.waitForEnd());
    EXPECT_EQ(rec.seen().back(), (DialStep{RASCS_Connected, 0}));
    EXPECT_EQ(List(ras).size(), 1u);
}

TEST_F(RasdService, PeerOfAnotherUserIsRefused) {
    // Running as another user needs root, because the child calls setuid.
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // Open the path so that only the service's own check stands in the way.
    chmod((root_ + "/run/rasd").c_str(), 0755);
    chmod(root_.c_str(), 0755);
    chmod((root_ + "/run").c_str(), 0755);
    chmod(socketPath().c_str(), 0777);
    // The child's exit codes show which step failed: 10 for setuid, 11 for connecting, 12 for a
    // reply that is not exactly the access-denied frame.
    const pid_t child = fork();
    if (child == 0) {
        if (setuid(nobody->pw_uid) != 0)
            _exit(10);
        const int fd = rawConnect();
        if (fd < 0)
            _exit(11);
        const std::string req = rasd::Frame(std::string("\x01", 1));
        // The service may have refused us before this arrives.
        (void)!send(fd, req.data(), req.size(), MSG_NOSIGNAL);
        std::string got;
        char buf[64];
        for (ssize_t k; (k = read(fd, buf, sizeof buf)) > 0;)
            got.append(buf, static_cast<std::size_t>(k));
        _exit(got == rasd::Frame(rasd::EncodeReply(rasd::ErrorReply(ERROR_ACCESS_DENIED))) ? 0
                                                                                           : 12);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    RasdClient ras(NoStart());
    // The refused peer must not have created or changed any connection.
    EXPECT_TRUE(List(ras).empty());
}

// No service yet and no phone book: two programs at once start one rasd between them, and
// it writes the demo phone book.
class RasdStart : public RasdFixture {
protected:
    // This fixture neither writes a phone book nor starts a service, so the clients in its tests
    // have to start the service themselves.
    RasdStart() {
        writePhoneBook_ = false;
        startService_ = false;
    }
    // The service here was started by the clients rather than by the fixture, so every process
    // holding the lock file is sent SIGTERM before the usual teardown.
    void TearDown() override {
        for (pid_t pid : LockHolders())
            kill(pid, SIGTERM);
        RasdFixture::TearDown();
    }
    // Scans /proc/<pid>/fd for descriptors whose link target is the lock path. Entries whose names
    // are not numbers are skipped. The error_code keeps processes that vanish or cannot be read
    // from throwing.
    std::vector<pid_t> LockHolders() const {
        std::vector<pid_t> out;
        const std::string lock = root_ + "/run/rasd/lock";
        for (const auto& p : std::filesystem::directory_iterator("/proc")) {
            const std::string name = p.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::error_code ec;
            for (const auto& fd : std::filesystem::directory_iterator(p.path() / "fd", ec))
                if (std::filesystem::read_symlink(fd.path(), ec) == lock)
                    out.push_back(std::stoi(name));
        }
        return out;
    }
};

TEST_F(RasdStart, TwoRacersEndWithOneServiceAndADemoPhoneBook) {
    RasdClient::Options o;
    o.rasdProgram = BinDir() + "/rasd";
    // The results start at 99, so a racer that never finished cannot pass as ERROR_SUCCESS.
    DWORD results[2] = {99, 99};
    DWORD counts[2] = {0, 0};
    std::vector<std::thread> racers;
    for (int i = 0; i < 2; ++i)
        racers.emplace_back([&, i] {
            RasdClient ras(o);
            std::vector<RASENTRYNAMEA> names(30);
            names[0].dwSize = sizeof(RASENTRYNAMEA);
            DWORD cb = 7920;
            results[i] = ras.RasEnumEntriesA(names.data(), &cb, &counts[i]);
        });
    for (auto& t : racers)
        t.join();
    EXPECT_EQ(results[0], ERROR_SUCCESS);
    EXPECT_EQ(results[1], ERROR_SUCCESS);
    EXPECT_GE(counts[0], 3u);
    EXPECT_EQ(counts[0], counts[1]);
    // Exactly one process holding the lock means the two racers ended up sharing one service.
    EXPECT_EQ(LockHolders().size(), 1u);
    struct stat st {};
    ASSERT_EQ(stat((root_ + "/cfg/rasd/passwords.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The cases share one service and run in order. The dial of Answer is then listed as connected,
// dropped, listed as disconnected, and hung up. After that, /D finds no connection.
TEST_F(RasdService, RasdialDialsListsDropsAndHangsUp) {
    struct Case {
        std::string args;
        int exit;
        std::string shows; // in stdout and stderr together
    } cases[] = {
        {"", 0, "No connections."},
        {"/ENTRIES", 0, "\nRefuser  011-4444 "},
        {"/ENTRIES", 0, "\n東京     03-8888 "}, // wide characters take two columns
        {"Busy2", 4, "error 676, the line is busy"},
        {"Missing", 3, "no entry \"Missing\""},
        {"Answer", 0, "  Authenticated (14)\n  Connected (8192)\nConnected to Answer"},
        {"", 0, "Connected (8192)"},
        {"answer /DROP", 0, "hung up"},
        {"", 0, "Answer  0x"},
        {"", 0, "Disconnected (8193)"},
        {"Answer /DISCONNECT", 0, "Disconnected Answer"},
        {"Answer /D", 5, "Answer has no connection"},
        {"Secret sue wrong", 4, "error 691"},
        {"/bogus", 1, "unknown option /bogus"},
    };
    for (const Case& c : cases) {
        const std::string cmd = BinDir() + "/rasdial " + c.args + " 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        char buf[512];
        for (std::size_t k; (k = fread(buf, 1, sizeof buf, p)) > 0;)
            out.append(buf, k);
        // pclose returns the wait status of the shell, which WEXITSTATUS turns into rasdial's exit
        // code.
        const int status = pclose(p);
        EXPECT_EQ(WEXITSTATUS(status), c.exit) << c.args << "\n" << out;
        EXPECT_NE(out.find(c.shows), std::string::npos) << c.args << "\n" << out;
    }
}
