/*
 * Checks that PulseSoundPlayer::PlaySync returns for each file it is given: a short valid WAV
 * written with libsndfile, a file holding only a RIFF header and junk, a copy cut to 60 bytes, a
 * path that does not exist, a directory and an empty path.
 */
#include "platform/PulseSoundPlayer.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

#include <unistd.h>

using namespace tollgate;

namespace {

// The process id in the name keeps concurrent test runs from sharing files.
std::string TempPath(const char* name) {
    return "/tmp/tollgate-sound-" + std::to_string(getpid()) + "-" + name;
}

// Whatever the file or the machine, playing returns and the caller carries on.
TEST(PulseSoundPlayer, ReturnsQuietlyOnMissingBrokenOrUnplayableFiles) {
    const std::string wav = TempPath("beep.wav");
    {
        SF_INFO info{};
        info.samplerate = 8000;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(wav.c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        // 800 samples at 8000 Hz last a tenth of a second, so real playback ends quickly.
        std::vector<short> samples(800);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<short>(8000 * std::sin(i * 0.3));
        sf_write_short(f, samples.data(), static_cast<sf_count_t>(samples.size()));
        sf_close(f);
    }
    const std::string broken = TempPath("broken.wav");
    std::ofstream(broken) << "RIFF\x10\0\0\0WAVEfmt garbage that is not a sound";
    const std::string truncated = TempPath("truncated.wav");
    {
        std::ifstream in(wav, std::ios::binary);
        // Only the first 60 bytes are copied, so the header promises far more sample data than the
        // file holds.
        std::vector<char> bytes(60);
        in.read(bytes.data(), 60);
        std::ofstream(truncated, std::ios::binary).write(bytes.data(), 60);
    }

    PulseSoundPlayer player;
    for (const std::string& path :
         {wav, broken, truncated, TempPath("missing.wav"), std::string("/tmp"), std::string()}) {
        player.PlaySync(path); // a device may or may not be there: either way it returns
    }
    // missing.wav was never created, so only the three written files are removed.
    for (const std::string& p : {wav, broken, truncated})
        std::remove(p.c_str());
}

} // namespace
