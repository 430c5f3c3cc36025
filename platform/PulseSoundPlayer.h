#pragma once

#include "platform/SoundPlayer.h"

namespace tollgate {

// Plays sound files (WAV and whatever else libsndfile reads) through the PulseAudio server
// of the session, blocking until the server has played the last sample.
class PulseSoundPlayer final : public SoundPlayer {
public:
    void PlaySync(const std::string& path) override;
};

} // namespace tollgate
