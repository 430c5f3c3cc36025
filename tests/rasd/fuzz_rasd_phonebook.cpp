// The phone book and password files as the service reads them, from arbitrary bytes. The
// input is split at its first 0x00 byte: phone book before, passwords after.
#include "rasd/PhoneBook.h"

#include <cstdint>
#include <string_view>

using namespace tollgate::rasd;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = all.find('\0');
    const std::string_view book = all.substr(0, cut);
    const std::string_view pass = cut == std::string_view::npos ? "" : all.substr(cut + 1);
    std::vector<std::string> warnings;
    PhoneBook::Parse(book, pass, &warnings);
    return 0;
}
