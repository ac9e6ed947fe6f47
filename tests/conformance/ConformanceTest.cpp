// The MPEG audio conformance streams, decoded as the player decodes them and compared with the
// reference decoder's output. One test per stream; skipped when ../shared is absent.
#include "tests/support/PcmCompare.h"
#include "tests/support/SharedData.h"
#include "tests/support/TrackDecoding.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <ostream>

namespace {

// Pass-band RMS difference allowed against the reference. Truncating instead of rounding alone
// costs about 0.7 LSB.
constexpr double kMaxPassBandRms = 0.8;

struct Vector {
    const char* name;
    bool bounded; // false: must decode without fault; its figures are reported only
    // The reference has two channels where the player, configured from a single-channel first
    // frame, outputs one: compare with the reference's left channel.
    bool leftOfStereo = false;
};

const Vector kVectors[] = {
    {"l3-compl", true},          {"l3-he_32khz", true},
    {"l3-he_44khz", true},       {"l3-he_48khz", true},
    {"l3-he_free", true},        {"l3-si", true},
    {"l3-si_block", true},       {"l3-si_huff", true},
    {"M2L3_compl24", true},      {"M2L3_bitrate_22_all", true},
    {"l3-he_mode", false, true}, {"l3-sin1k0db", false},
    {"l3-test45", false},        {"l2-fl10", true},
    {"l2-fl11", true},           {"l2-fl12", true},
    {"l2-fl13", true},           {"l2-fl16", true},
};

// Names the stream in test listings instead of the struct's bytes.
void PrintTo(const Vector& v, std::ostream* os) {
    *os << v.name;
}

class ConformanceTest : public testing::TestWithParam<Vector> {};

TEST_P(ConformanceTest, MatchesReference) {
    if (!sharedDataPresent()) {
        GTEST_SKIP() << sharedAbsentMessage();
    }
    const std::filesystem::path dir = TUNPAK_VECTORS_DIR;
    const Vector& v = GetParam();
    const std::string stream = (dir / (std::string(v.name) + ".bit")).string();
    const std::vector<std::int16_t> reference =
        readPcmS16le((dir / (std::string(v.name) + ".pcm")).string());
    ASSERT_FALSE(reference.empty()) << "no reference PCM for " << v.name;

    const DecodedTrack track = decodeTrack(stream);
    ASSERT_TRUE(track.opened) << v.name << ": " << track.error;
    ASSERT_GT(track.frames, 0u);

    std::vector<std::int16_t> expected = reference;
    if (v.leftOfStereo) {
        expected.clear();
        for (std::size_t i = 0; i < reference.size(); i += 2)
            expected.push_back(reference[i]);
    }
    std::size_t skipped = 0;
    const PcmComparison c = compareWithReference(track, expected, skipped);
    if (skipped > 0) {
        std::cout << "[ figures  ] " << v.name << ": the reference leaves out our " << skipped
                  << " leading silent frame(s) (bit reservoir before the stream start)"
                  << std::endl;
    }
    std::cout << "[ figures  ] " << v.name << " (" << track.format.sampleRate << " Hz, "
              << track.format.channelCount << " ch, pass band " << track.passBandFraction
              << " of Nyquist" << (v.leftOfStereo ? ", vs reference left channel" : "")
              << "): " << describe(c) << std::endl;
    RecordProperty("passBandRms", std::to_string(c.passBandRms));
    RecordProperty("fullBandRms", std::to_string(c.fullBandRms));
    RecordProperty("maxAbsDifference", c.maxAbsDifference);
    EXPECT_GT(c.comparedSamples, expected.size() / 2) << "most of the stream must decode";
    if (v.bounded) {
        EXPECT_LE(c.passBandRms, kMaxPassBandRms);
    }
}

INSTANTIATE_TEST_SUITE_P(Vectors, ConformanceTest, testing::ValuesIn(kVectors),
                         [](const testing::TestParamInfo<Vector>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             }
                             return name;
                         });

} // namespace
