/*
 * Creates a uniquely named empty directory and deletes it with its contents when the object is
 * destroyed; the two helpers write and read whole files as raw bytes.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <stdlib.h>

namespace tollgate::test {

// A fresh directory under $TMPDIR (or /tmp) removed with everything in it at the end.
class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        // An unset or empty TMPDIR falls back to /tmp; mkdtemp replaces the trailing XXXXXX.
        std::string templ = std::string(base && *base ? base : "/tmp") + "/tollgate-test-XXXXXX";
        path_ = mkdtemp(templ.data());
    }
    ~TempDir() {
        std::error_code ec;
        // Grants owner access first so remove_all can enter directories a test made read-only;
        // errors land in ec so the destructor never throws.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    // Copying is deleted so two objects cannot remove the same directory.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reading a missing file yields an empty string.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace tollgate::test
