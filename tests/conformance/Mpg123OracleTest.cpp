// The committed fixture streams, decoded as the player decodes them and compared with Debian's
// mpg123, which reads the LAME tag as the player does. Two tests per fixture, skipped when mpg123
// is not installed:
// - every frame (`--no-gapless` on both sides), aligned on the first frame mpg123 gives;
// - as played (mpg123's default gapless output): the same number of samples, compared from the
//   first sample with no offset.
#include "tests/support/Mpg123Oracle.h"
#include "tests/support/PcmCompare.h"
#include "tests/support/TrackDecoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr double kMaxPassBandRms = 0.8;
// Fixtures that the player refuses by design, with the reason.
struct Refused {
    const char* name;
    const char* reason;
};
constexpr Refused kRefused[] = {
    {"l2-m1-48000-mono-224-forbidden.mp2", "a bit rate Layer II forbids with a single channel"},
};

// Fixtures mpg123 does not decode, with the reason; tests/source/FixtureTest.cpp checks them
// against the streams they were cut from.
constexpr Refused kNotForMpg123[] = {
    {"short-1-frames-id3v23.mp3", "mpg123 plays no stream of a single frame"},
};

const char* notForMpg123(const std::string& name) {
    for (const Refused& r : kNotForMpg123) {
        if (name == r.name)
            return r.reason;
    }
    return nullptr;
}

const char* refusalReason(const std::string& name) {
    for (const Refused& r : kRefused) {
        if (name == r.name)
            return r.reason;
    }
    return nullptr;
}

std::vector<std::string> fixtureNames() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(TUNPAK_FIXTURES_DIR, error)) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".mp3" || ext == ".mp2")
            names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    if (names.empty())
        names.push_back("none");
    return names;
}

class Mpg123OracleTest : public testing::TestWithParam<std::string> {};

TEST_P(Mpg123OracleTest, MatchesMpg123) {
    const std::string name = GetParam();
    if (name == "none")
        FAIL() << "committed fixtures missing from " << TUNPAK_FIXTURES_DIR;
    if (!haveMpg123())
        GTEST_SKIP() << "mpg123 is not installed";
    if (const char* reason = notForMpg123(name))
        GTEST_SKIP() << name << ": " << reason;
    const std::string path = std::string(TUNPAK_FIXTURES_DIR) + "/" + name;

    const DecodedTrack track = decodeTrack(path, false);
    if (const char* reason = refusalReason(name)) {
        EXPECT_FALSE(track.opened) << name << " should be refused: " << reason;
        std::cout << "[ figures  ] " << name << ": refused as expected (" << reason << ")"
                  << std::endl;
        return;
    }
    ASSERT_TRUE(track.opened) << name << ": " << track.error;
    const std::vector<std::int16_t> reference = decodeWithMpg123(path, Mpg123Gapless::Off);
    ASSERT_FALSE(reference.empty()) << "mpg123 produced nothing for " << name;

    std::size_t skipped = 0;
    const PcmComparison c = compareWithReference(track, reference, skipped);
    std::cout << "[ figures  ] " << name << " (" << track.format.sampleRate << " Hz, "
              << track.format.channelCount << " ch, pass band " << track.passBandFraction
              << " of Nyquist, our first " << skipped << " frame(s) left out): " << describe(c)
              << std::endl;
    EXPECT_GT(c.comparedSamples, reference.size() / 2);
    EXPECT_LE(c.passBandRms, kMaxPassBandRms);
}

// As played: the Xing/Info frame left out, the encoder's delay and padding dropped (when the
// stream has a LAME tag), every complete frame to the end of the file decoded.
TEST_P(Mpg123OracleTest, PlaysAsMpg123Gapless) {
    const std::string name = GetParam();
    if (name == "none")
        FAIL() << "committed fixtures missing from " << TUNPAK_FIXTURES_DIR;
    if (!haveMpg123())
        GTEST_SKIP() << "mpg123 is not installed";
    if (const char* reason = notForMpg123(name))
        GTEST_SKIP() << name << ": " << reason;
    if (refusalReason(name) != nullptr)
        GTEST_SKIP() << name << " is refused (see MatchesMpg123)";
    const std::string path = std::string(TUNPAK_FIXTURES_DIR) + "/" + name;

    const DecodedTrack track = decodeTrack(path);
    ASSERT_TRUE(track.opened) << name << ": " << track.error;
    std::vector<std::int16_t> reference = decodeWithMpg123(path);
    ASSERT_FALSE(reference.empty()) << "mpg123 produced nothing for " << name;
    if (track.hasVbri) {
        // mpg123 does not read VBRI headers: it plays the VBRI frame as a frame of silence and
        // trims nothing. As played, the frame and the decoder's delay are left out, as for a
        // Xing header without a LAME tag.
        const std::size_t lead =
            std::size_t(track.samplesPerFrame + 529) * std::size_t(track.format.channelCount);
        reference = decodeWithMpg123(path, Mpg123Gapless::Off);
        ASSERT_GT(reference.size(), lead) << name;
        reference.erase(reference.begin(), reference.begin() + std::ptrdiff_t(lead));
    }

    PcmCompareOptions options;
    options.channels = track.format.channelCount;
    options.passBandFraction = track.passBandFraction;
    const PcmComparison c = comparePcm(reference, track.pcm, options);
    std::cout << "[ figures  ] " << name
              << (track.trimmed ? " (LAME delay and padding dropped)" : "") << ": " << describe(c)
              << std::endl;
    EXPECT_EQ(track.pcm.size(), reference.size()) << name;
    EXPECT_EQ(track.totalSamples * std::uint64_t(track.format.channelCount), reference.size())
        << name << ": the announced length is not what is played";
    EXPECT_LE(c.passBandRms, kMaxPassBandRms) << name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Mpg123OracleTest, testing::ValuesIn(fixtureNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             }
                             return name;
                         });

} // namespace
