#pragma once

#include <cstddef>
#include <string>

namespace tollgate {

// Asks for the dial-up password of one dial. The answer is written into `out` (at most
// capacity - 1 bytes of UTF-8, cut at a character boundary, NUL-terminated) and its
// length returned; 0 means the user backed out or typed nothing. The prompt keeps no copy.
class PasswordPrompt {
public:
    virtual ~PasswordPrompt() = default;
    virtual std::size_t AskPassword(const std::string& userName, char* out,
                                    std::size_t capacity) = 0;
};

} // namespace tollgate
