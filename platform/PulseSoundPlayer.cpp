/*
 * Plays one file by reading it with libsndfile as native-endian 16-bit samples and writing them in
 * blocks to a PulseAudio simple playback stream, then draining so the call returns after playback.
 * Failing to find, open or describe the file, or to connect or write, returns quietly, and the
 * unique_ptr deleters close the file and free the stream on every path.
 */
#include "platform/PulseSoundPlayer.h"

#include <pulse/error.h>
#include <pulse/simple.h>
#include <sndfile.h>

#include <memory>
#include <vector>

#include <unistd.h>

namespace tollgate {

namespace {

struct SndFileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
struct PulseCloser {
    void operator()(pa_simple* s) const { pa_simple_free(s); }
};

// The desktop's alert sound from the freedesktop sound theme, when one is installed.
std::string DefaultAlertSound() {
    // The first readable theme file in this order is used.
    for (const char* candidate : {"/usr/share/sounds/freedesktop/stereo/dialog-warning.oga",
                                  "/usr/share/sounds/freedesktop/stereo/bell.oga",
                                  "/usr/share/sounds/freedesktop/stereo/message.oga"}) {
        if (access(candidate, R_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

} // namespace

void PulseSoundPlayer::PlaySync(const std::string& requested) {
    const std::string path = requested.empty() ? DefaultAlertSound() : requested;
    if (path.empty()) {
        return;
    }
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndFileCloser> file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) {
        return;
    }
    pa_sample_spec sample{};
    sample.format = PA_SAMPLE_S16NE;
    // A non-positive rate or an out-of-range channel count becomes 0, which pa_sample_spec_valid
    // rejects.
    sample.rate = info.samplerate > 0 ? static_cast<std::uint32_t>(info.samplerate) : 0;
    sample.channels = info.channels > 0 && info.channels <= static_cast<int>(PA_CHANNELS_MAX)
                          ? static_cast<std::uint8_t>(info.channels)
                          : 0;
    if (pa_sample_spec_valid(&sample) == 0) {
        return;
    }
    int error = 0;
    std::unique_ptr<pa_simple, PulseCloser> stream(
        pa_simple_new(nullptr, "Tollgate", PA_STREAM_PLAYBACK, nullptr,
                      "forced disconnection warning", &sample, nullptr, nullptr, &error));
    if (!stream) {
        return; // no sound server or no device
    }
    constexpr sf_count_t kFrames = 4096;
    // Holds kFrames interleaved frames; e.g. a stereo file needs 8192 shorts.
    std::vector<short> buffer(static_cast<std::size_t>(kFrames) * sample.channels);
    for (;;) {
        // sf_readf_short converts whatever the file stores into 16-bit samples, matching
        // PA_SAMPLE_S16NE.
        const sf_count_t frames = sf_readf_short(file.get(), buffer.data(), kFrames);
        if (frames <= 0) {
            break;
        }
        const std::size_t bytes =
            static_cast<std::size_t>(frames) * sample.channels * sizeof(short);
        if (pa_simple_write(stream.get(), buffer.data(), bytes, &error) < 0) {
            return;
        }
    }
    // Draining waits until the server has played everything written, which is what makes the call
    // synchronous.
    pa_simple_drain(stream.get(), &error);
}

} // namespace tollgate
