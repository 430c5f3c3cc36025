/*
 * Converts between CP932 bytes and UTF-8 through the lookup tables. Decoding maps ASCII, halfwidth
 * katakana and table-found double-byte codes to code points, and carries any other byte through as
 * a private-use escape character. Encoding checks each UTF-8 sequence, turns those escapes back
 * into their bytes, maps halfwidth katakana arithmetically and finds other BMP characters by
 * binary search in the encode table. Both directions rely on the lead-byte row numbering of the
 * decode table.
 */
#include "platform/Cp932.h"

#include "platform/Cp932Table.h"

#include <algorithm>
#include <cstdint>

namespace tollgate {

namespace {

constexpr char32_t kEscapeBase = 0xF780; // U+F780..U+F7FF stand for raw bytes 0x80..0xFF

int LeadRow(unsigned char lead) {
    // e.g. lead 0x88 is row 7 and lead 0xE0 is row 31.
    return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
}

// At most three bytes are written, enough for every value passed here: table entries are 16-bit
// and escapes and katakana lie in the BMP.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void AppendEscaped(std::string& out, unsigned char b) {
    AppendUtf8(out, kEscapeBase + (b - 0x80));
}

// Decodes one UTF-8 sequence at text[i]; returns its length, or 0 when it is not valid
// (bad lead, bad continuation, overlong, surrogate, beyond U+10FFFF).
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    std::size_t len;
    char32_t min;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        // 0xC0 and 0xC1 are left out because they can only begin overlong two-byte forms.
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text is invalid.
    if (i + len > text.size())
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // e.g. E0 80 80 builds 0, below the 0x800 minimum, so it is rejected as overlong.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

} // namespace

std::string Cp932ToUtf8(std::string_view in) {
    std::string out;
    out.reserve(in.size() + in.size() / 2);
    for (std::size_t i = 0; i < in.size();) {
        const auto b = static_cast<unsigned char>(in[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
        } else if (b >= 0xA1 && b <= 0xDF) {
            // Bytes 0xA1..0xDF are halfwidth katakana mapped in order onto U+FF61..U+FF9F; e.g.
            // 0xB1 gives U+FF71.
            AppendUtf8(out, 0xFF61 + (b - 0xA1));
            ++i;
        } else if (Cp932CharLength(in, i) == 2) {
            const auto t = static_cast<unsigned char>(in[i + 1]);
            const std::uint16_t cp = cp932::kDecode[LeadRow(b)][t];
            // A zero table entry marks an unassigned code.
            if (cp != 0) {
                AppendUtf8(out, cp);
            } else {
                // An unassigned code: keep both bytes; a second byte below 0x80 is plain ASCII.
                AppendEscaped(out, b);
                if (t < 0x80)
                    out += static_cast<char>(t);
                else
                    AppendEscaped(out, t);
            }
            i += 2;
        } else {
            // Stray bytes become escapes; e.g. 0x80 gives U+F780 and 0xFD gives U+F7FD.
            AppendEscaped(out, b);
            ++i;
        }
    }
    return out;
}

std::string Utf8ToCp932(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size();) {
        char32_t cp = 0;
        const std::size_t len = DecodeUtf8(in, i, cp);
        if (len == 0) {
            // Each bad byte yields one "?" and scanning resumes at the next byte, so one broken
            // sequence can give several.
            out += '?';
            ++i;
            continue;
        }
        i += len;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp >= 0xFF61 && cp <= 0xFF9F) {
            out += static_cast<char>(0xA1 + (cp - 0xFF61));
        } else if (cp >= kEscapeBase && cp <= kEscapeBase + 0x7F) {
            out += static_cast<char>(0x80 + (cp - kEscapeBase));
        } else if (cp <= 0xFFFF) {
            const auto* end = cp932::kEncode + cp932::kEncodeCount;
            // lower_bound needs kEncode sorted by its unicode field.
            const auto* it = std::lower_bound(
                cp932::kEncode, end, cp,
                [](const cp932::EncodePair& p, char32_t c) { return p.unicode < c; });
            if (it != end && it->unicode == cp) {
                // The high byte of the code is the lead byte and goes first.
                out += static_cast<char>(it->code >> 8);
                out += static_cast<char>(it->code & 0xFF);
            } else {
                out += '?';
            }
        } else {
            // Characters above U+FFFF cannot appear in the 16-bit encode table.
            out += '?';
        }
    }
    return out;
}

} // namespace tollgate
