// Random valid streams from a seeded grammar, decoded by our decoder and by mpg123 and compared
// frame by frame. A fixed set of seeds runs here; bench/differential-vs-mpg123.sh runs more.
#include "tests/differential/RandomStreams.h"
#include "tests/differential/StreamDecoding.h"

#include <gtest/gtest.h>

namespace {

constexpr int kStreams = 40;
constexpr int kFrames = 16;
constexpr std::uint64_t kFirstSeed = 1;
// Stops after this many differing streams: the first ones say enough.
constexpr int kReported = 3;

void expectStreamsMatch(GeneratedStream (*generate)(std::uint64_t, int)) {
    if (!haveMpg123())
        GTEST_SKIP() << "mpg123 is not installed";
    int failures = 0;
    for (std::uint64_t seed = kFirstSeed; seed < kFirstSeed + kStreams && failures < kReported;
         ++seed) {
        const std::string difference = differenceFromMpg123(generate(seed, kFrames), seed);
        if (!difference.empty()) {
            ADD_FAILURE() << difference;
            ++failures;
        }
    }
}

TEST(DifferentialTest, Layer3StreamsMatchMpg123) {
    expectStreamsMatch(randomLayer3Stream);
}

TEST(DifferentialTest, Layer2StreamsMatchMpg123) {
    expectStreamsMatch(randomLayer2Stream);
}

} // namespace
