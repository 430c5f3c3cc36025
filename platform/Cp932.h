#pragma once

#include <string>
#include <string_view>

namespace tollgate {

// CP932, the Microsoft variant of Shift-JIS that the settings, entry and usage files are
// written in ("～" is 0x81 0x60). Text in memory is UTF-8.
//
// Bytes that are not valid CP932 decode to U+F780 + (byte - 0x80) (a private-use range that
// CP932 never produces) and encode back to the same byte, so a value read from a damaged
// file and written again keeps its bytes. Characters CP932 cannot hold, and bytes that are
// not valid UTF-8, encode as "?".

std::string Cp932ToUtf8(std::string_view cp932);
std::string Utf8ToCp932(std::string_view utf8);

// Lead and second bytes of double-byte characters.
constexpr bool IsCp932LeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
constexpr bool IsCp932TrailByte(unsigned char b) {
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

// Length in bytes of the character starting at text[i]: 2 for a lead byte followed by a
// second byte, else 1. Scanning with this never mistakes a second byte for a "\" or a
// letter.
inline std::size_t Cp932CharLength(std::string_view text, std::size_t i) {
    return (IsCp932LeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() &&
            IsCp932TrailByte(static_cast<unsigned char>(text[i + 1])))
               ? 2
               : 1;
}

} // namespace tollgate
