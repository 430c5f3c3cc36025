/*
 * Works out the executable's path and directory and the per-user configuration and runtime
 * folders, falling back from the environment to paths under the home directory or /tmp.
 */
#include "platform/ProgramDirectory.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace tollgate {

std::string DirectoryOfPath(std::string_view path) {
    // ":" counts as a separator, so a drive prefix ends the directory; e.g. "C:app.exe" gives
    // "C:".
    const auto last = path.find_last_of("\\/:");
    if (last == std::string_view::npos)
        return {};
    std::string_view dir = path.substr(0, last + 1);
    if (dir.back() == '\\' || dir.back() == '/')
        dir.remove_suffix(1);
    return std::string(dir);
}

std::string ExecutablePath() {
    std::string buf(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    // readlink adds no NUL and truncates silently, so a result filling the whole buffer is treated
    // as unknown.
    if (n <= 0 || static_cast<std::size_t>(n) >= buf.size())
        return {};
    buf.resize(static_cast<std::size_t>(n));
    return buf;
}

namespace {

void MakeDirectories(const std::string& dir) {
    // Creates each prefix that ends before a "/" and then the whole path, ignoring failures such
    // as existing folders; e.g. "/a/b" tries "/a" then "/a/b".
    for (std::size_t i = 1; i <= dir.size(); ++i) {
        if (i == dir.size() || dir[i] == '/')
            mkdir(dir.substr(0, i).c_str(), 0700);
    }
}

std::string HomeDirectory() {
    const char* home = std::getenv("HOME");
    // Only an absolute HOME is accepted.
    return home && *home == '/' ? home : "/tmp";
}

} // namespace

std::string ProgramDirectory() {
    std::string dir = DirectoryOfPath(ExecutablePath());
    // An executable directly under "/" gives an empty directory, so "/" is what is tested for
    // writability.
    if (!ExecutablePath().empty() && access(dir.empty() ? "/" : dir.c_str(), W_OK) == 0)
        return dir;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string config = xdg && *xdg == '/' ? xdg : HomeDirectory() + "/.config";
    std::string ours = config + "/tollgate";
    MakeDirectories(ours);
    return ours;
}

std::string RuntimeDirectory() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && *xdg == '/')
        return xdg;
    // A folder of our own that only we can use: refuse one that someone else made.
    const std::string dir = "/tmp/tollgate-" + std::to_string(getuid());
    // mkdir failing because the folder exists is fine; the lstat check decides whether it may be
    // used.
    mkdir(dir.c_str(), 0700);
    struct stat st {};
    // lstat does not follow a symbolic link, so a link at this path fails the directory test.
    if (lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
        (st.st_mode & 077) == 0)
        return dir;
    return HomeDirectory();
}

} // namespace tollgate
