// Any bytes as CP932 and as UTF-8: conversion never crashes, and text decoded once is
// stable under a further encode and decode.
#include "platform/Cp932.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = tollgate::Cp932ToUtf8(bytes);
    if (tollgate::Cp932ToUtf8(tollgate::Utf8ToCp932(text)) != text)
        std::abort();
    const std::string encoded = tollgate::Utf8ToCp932(bytes);
    for (const char c : encoded)
        if (c == '\0' && bytes.find('\0') == std::string::npos)
            std::abort(); // encoding never invents a NUL
    return 0;
}
