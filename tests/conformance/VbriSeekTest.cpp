// Seeking in a VBRI stream lands where mpg123 lands when it skips to the same frame: on every
// frame, those the table of contents gives (the start of each segment of four frames) and those
// between them, found by their headers.
//
// mpg123 does not read VBRI headers, so it counts the VBRI frame as frame 0; the player does the
// same with gapless playback off, which is how the positions are compared here.
#include "source/TrackSource.h"
#include "tests/support/Mpg123Oracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string kVbriFixture = std::string(TUNPAK_FIXTURES_DIR) + "/l3-m1-44100-js-v2-vbri.mp3";
constexpr std::size_t kFrameSamples = 2 * 1152; // stereo
constexpr int kDecodedAfterSeek = 5;

// RMS difference between our frame (negated: our PCM is the reference's negation) and the
// reference's frame `index`.
double frameDifference(const std::int16_t* ours, const std::vector<std::int16_t>& reference,
                       std::size_t index) {
    double sum = 0;
    for (std::size_t i = 0; i < kFrameSamples; ++i) {
        const double d = -double(ours[i]) - double(reference[index * kFrameSamples + i]);
        sum += d * d;
    }
    return std::sqrt(sum / double(kFrameSamples));
}

TEST(VbriSeek, LandsWhereMpg123Lands) {
    if (!haveMpg123()) {
        GTEST_SKIP() << "mpg123 is not installed";
    }
    const std::vector<std::int16_t> reference = decodeWithMpg123(kVbriFixture, Mpg123Gapless::Off);
    const std::size_t referenceFrames = reference.size() / kFrameSamples;
    ASSERT_EQ(referenceFrames, 48u); // the VBRI frame and 47 audio frames

    auto source = std::make_unique<TrackSource>();
    source->setGapless(false);
    ASSERT_TRUE(source->open(kVbriFixture.c_str()));
    ASSERT_TRUE(source->stream().vbri().has_value());
    std::int16_t pcm[kMaxFramePcmBytes / 2];
    for (std::uint32_t target = 2; target + kDecodedAfterSeek < referenceFrames; ++target) {
        source->restartDecoder();
        source->seekToFrame(target);
        // The first frames after a seek reach back into a reservoir the decoder never saw (up
        // to 511 bytes, more than a short frame: the first is silence, the next may be partly
        // wrong); the fifth is whole. Find which reference frame it is.
        for (int decoded = 0; decoded < kDecodedAfterSeek; ++decoded) {
            ASSERT_EQ(source->decodeNextFrame(pcm).bytes, int(kFrameSamples * 2)) << target;
        }
        std::size_t landed = 0;
        double best = 1e30;
        for (std::size_t r = 0; r < referenceFrames; ++r) {
            const double d = frameDifference(pcm, reference, r);
            if (d < best) {
                best = d;
                landed = r;
            }
        }
        EXPECT_LT(best, 2.0) << "frame " << target << " matches no frame of mpg123's (landed "
                             << landed << ")";
        const long long offBy = (long long)landed - (kDecodedAfterSeek - 1) - (long long)target;
        EXPECT_EQ(offBy, 0) << "seek to frame " << target;
    }
}

} // namespace
