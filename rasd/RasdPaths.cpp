/*
 * Derives the per-user runtime and configuration directories from the XDG variables, with
 * /tmp/rasd-<uid> and the home directory as fallbacks, and names the socket, lock and log files
 * inside the runtime directory. PrepareRuntimeDirectory() is the only function here that touches
 * the file system: it creates the runtime directory and checks it.
 */
#include "rasd/RasdPaths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tollgate::rasd {

namespace {

// A relative value is treated as if the variable were unset.
std::string AbsoluteEnv(const char* name) {
    const char* v = std::getenv(name);
    return (v && v[0] == '/') ? std::string(v) : std::string();
}

// Falls back from $HOME to the password database, and finally to "/".
std::string HomeDirectory() {
    std::string home = AbsoluteEnv("HOME");
    if (!home.empty())
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

// Creates `dir` with mode 0700 if missing; accepts it only as a directory of ours that
// nobody else can enter.
bool PrivateDirectory(const std::string& dir, std::string& why) {
    // An existing path is accepted here and is checked below.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        why = dir + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // lstat does not follow a symlink, so a link in place of the directory fails the S_ISDIR test.
    if (lstat(dir.c_str(), &st) != 0) {
        why = dir + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
        why = dir + ": not a directory owned by this user";
        return false;
    }
    // Only clears group and other access bits on a directory that is already owned by this user.
    if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0) {
        why = dir + ": cannot make it private";
        return false;
    }
    return true;
}

} // namespace

std::string RuntimeDirectory() {
    std::string base = AbsoluteEnv("XDG_RUNTIME_DIR");
    if (base.empty())
        return "/tmp/rasd-" + std::to_string(getuid());
    return base + "/rasd";
}

std::string ConfigDirectory() {
    std::string base = AbsoluteEnv("XDG_CONFIG_HOME");
    if (base.empty())
        base = HomeDirectory() + "/.config";
    return base + "/rasd";
}

std::string SocketPath() {
    return RuntimeDirectory() + "/socket";
}
std::string LockPath() {
    return RuntimeDirectory() + "/lock";
}
std::string LogPath() {
    return RuntimeDirectory() + "/rasd.log";
}

bool PrepareRuntimeDirectory(std::string& why) {
    return PrivateDirectory(RuntimeDirectory(), why);
}

} // namespace tollgate::rasd
