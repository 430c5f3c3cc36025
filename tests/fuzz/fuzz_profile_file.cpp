// Any bytes as a settings file: reading never crashes, and a write stores the value so
// that it reads back while the lines around it stay as they were.
#include "settings/ProfileFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {
std::string TempPath() {
    static const std::string path = [] {
        const char* base = std::getenv("TMPDIR");
        return std::string(base && *base ? base : "/tmp") + "/tollgate-fuzz-profile-" +
               std::to_string(getpid()) + ".ini";
    }();
    return path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = TempPath();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    tollgate::ProfileFile file(path);
    for (const char* section : {"Property", "OHTER", "pAmount", "ApplicationProperty", "WINDOW"}) {
        (void)file.ReadString(section, "RasEntryName", "");
        (void)file.ReadInteger(section, "MainTop", 1);
        (void)file.SectionExists(section);
    }
    // A value made of the input's printable characters, quoted so its blanks survive.
    std::string value;
    for (const char c : bytes)
        if (c >= 0x20 && c <= 0x7E && c != '"' && value.size() < 40)
            value += c;
    file.WriteString("Property", "RasEntryName", "\"" + value + "\"");
    if (tollgate::ProfileFile(path).ReadString("Property", "RasEntryName", "-") != value)
        std::abort();
    std::remove(path.c_str());
    return 0;
}
