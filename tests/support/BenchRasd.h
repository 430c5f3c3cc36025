#pragma once

// A private rasd for a benchmark run: its own runtime and config folders (so it never
// touches a user's service), a phone book with one instant "Bench" line, and the service
// started from the build's bin/ folder beside bench/.

#include "connection/RasApi.h"
#include "connection/RasRecords.h"
#include "support/TempDir.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tollgate::test {

class BenchRasd {
public:
    BenchRasd() {
        std::filesystem::create_directories(dir.file("run"));
        std::filesystem::create_directories(dir.file("cfg/rasd"));
        setenv("XDG_RUNTIME_DIR", dir.file("run").c_str(), 1);
        setenv("XDG_CONFIG_HOME", dir.file("cfg").c_str(), 1);
        std::ofstream(dir.file("cfg/rasd/phonebook.ini"))
            << "[Bench]\nPhoneNumber=1234\nAreaCode=03\nStageMs=0\nRingMs=0\n";
        char exe[4096] = {};
        (void)!readlink("/proc/self/exe", exe, sizeof exe - 1);
        const std::string prog =
            std::filesystem::path(exe).parent_path().parent_path() / "bin" / "rasd";
        char a0[] = "rasd";
        char* argv[] = {a0, nullptr};
        if (posix_spawn(&pid_, prog.c_str(), nullptr, nullptr, argv, environ) != 0) {
            std::fprintf(stderr, "cannot start %s\n", prog.c_str());
            std::exit(1);
        }
    }
    ~BenchRasd() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    BenchRasd(const BenchRasd&) = delete;
    BenchRasd& operator=(const BenchRasd&) = delete;

    // Dials the Bench line, retrying while the service is still starting; 0 on failure.
    static HRASCONN DialBench(RasApi& ras) {
        RASDIALPARAMSA p{};
        p.dwSize = sizeof p;
        CopyField(p.szEntryName, "Bench");
        HRASCONN handle = 0;
        for (int i = 0; i < 500 && ras.RasDialA(&p, nullptr, &handle) != ERROR_SUCCESS; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return handle;
    }

    TempDir dir;

private:
    pid_t pid_ = -1;
};

} // namespace tollgate::test
