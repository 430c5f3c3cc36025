#pragma once

#include <cstddef>
#include <cstdint>

namespace tollgate::cp932 {

// Lead bytes 0x81-0x9F map to rows 0-30, 0xE0-0xFC to rows 31-59.
constexpr int kLeadCount = 60;
extern const std::uint16_t kDecode[kLeadCount][256];

struct EncodePair {
    std::uint16_t unicode;
    std::uint16_t code;
};
extern const EncodePair kEncode[];
extern const std::size_t kEncodeCount;

} // namespace tollgate::cp932
