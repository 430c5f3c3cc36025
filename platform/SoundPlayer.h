#pragma once

#include <string>

namespace tollgate {

// Plays a sound file once and returns when it has finished (the caller's thread waits).
// An empty path plays the desktop's default alert sound, or nothing when there is none.
// No audio device, a missing or an unreadable file: nothing is played and nothing is
// reported; the caller goes on as if the sound had been played.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void PlaySync(const std::string& path) = 0;
};

} // namespace tollgate
