/*
 * Decodes whole Layer II streams and measures how far the PCM lies from a reference: the .pcm
 * files of the conformance vectors, or the output of mpg123 for the fixtures. Both tests pass the
 * two sample sequences to compare with a sign of -1 and judge the RMS difference in the pass band,
 * while the full-band figures are just printed. Absent shared data or an absent mpg123 skips a
 * test, but a single vector missing from present data is a failure.
 */
#include "Layer2TestSupport.h"
#include "tests/support/Mpg123Oracle.h"
#include "tests/support/SharedData.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using namespace layer2test;

constexpr double passBandEdge = 30.0 / 32.0; // the top subband is left out by design
constexpr double passBandRmsLimit = 0.8;     // LSB

// Prints the figures for passing streams too, so that a drift below the limit can be seen. ours
// and reference count the samples of all channels together, compared those of one channel.
void printComparison(const std::string& name, const Comparison& c, std::size_t ours,
                     std::size_t reference) {
    std::printf("%-12s pass-band RMS %.3f LSB, full-band RMS %.3f LSB, max |diff| %d, "
                "samples ours %zu / reference %zu, compared %zu per channel\n",
                name.c_str(), c.passBandRms, c.fullBandRms, c.maxAbs, ours, reference, c.compared);
}

// One test per conformance stream of Layer II; our PCM is the negation of the reference.
class Layer2ConformanceTest : public ::testing::TestWithParam<const char*> {};

TEST_P(Layer2ConformanceTest, MatchesReferenceInPassBand) {
    if (!sharedDataPresent()) {
        GTEST_SKIP() << sharedAbsentMessage();
    }
    const std::string base = std::string(TUNPAK_VECTORS_DIR) + "/" + GetParam();
    ASSERT_TRUE(std::filesystem::exists(base + ".bit")) << base << ".bit is missing";
    const DecodedStream decoded = decodeLayer2Stream(readFile(base + ".bit"));
    const std::vector<std::int16_t> reference = readPcm(base + ".pcm");
    // Stops here when nothing was decoded, before the channel count of the format is used as a
    // divisor below.
    ASSERT_GT(decoded.frames, 0);
    EXPECT_EQ(decoded.rejected, 0);
    const int channels = decoded.format.channelCount;
    const Comparison c = compare(decoded.pcm, reference, channels, -1, passBandEdge);
    printComparison(GetParam(), c, decoded.pcm.size(), reference.size());
    EXPECT_LE(c.passBandRms, passBandRmsLimit);
    // The reference files are padded to a power of two; every sample we produce is compared.
    EXPECT_EQ(c.compared, decoded.pcm.size() / channels);
}

INSTANTIATE_TEST_SUITE_P(Vectors, Layer2ConformanceTest,
                         ::testing::Values("l2-fl10", "l2-fl11", "l2-fl12", "l2-fl13", "l2-fl16"),
                         [](const auto& info) {
                             std::string name = info.param;
                             // GoogleTest allows only letters, digits and underscores in a name,
                             // so l2-fl10 becomes l2fl10. A new vector's name must contain a
                             // hyphen: without one find returns npos and erase throws.
                             name.erase(name.find('-'), 1);
                             return name;
                         });

// Layer II fixtures against mpg123 as an independent decoder.
class Layer2FixtureTest : public ::testing::TestWithParam<std::string> {};

TEST_P(Layer2FixtureTest, MatchesMpg123InPassBand) {
    const std::string path = std::string(TUNPAK_FIXTURES_DIR) + "/" + GetParam();
    if (!haveMpg123()) {
        GTEST_SKIP() << "mpg123 not installed";
    }
    const DecodedStream decoded = decodeLayer2Stream(readFile(path));
    const std::vector<std::int16_t> reference = decodeWithMpg123(path);
    ASSERT_GT(decoded.frames, 0);
    // An empty reference leaves nothing to compare, and a small RMS would then prove nothing.
    ASSERT_FALSE(reference.empty());
    const int channels = decoded.format.channelCount;
    const Comparison c = compare(decoded.pcm, reference, channels, -1, passBandEdge);
    printComparison(GetParam(), c, decoded.pcm.size(), reference.size());
    EXPECT_LE(c.passBandRms, passBandRmsLimit);
}

std::vector<std::string> layer2Fixtures() {
    std::vector<std::string> names;
    std::error_code error;
    // With the error_code argument a missing directory yields an empty list and no exception,
    // which matters because this runs while the tests are being registered.
    for (const auto& entry : std::filesystem::directory_iterator(TUNPAK_FIXTURES_DIR, error)) {
        const std::string name = entry.path().filename().string();
        // Streams made to be refused or cut short are tested where their fault is.
        if (name.rfind("l2-", 0) == 0 && entry.path().extension() == ".mp2" &&
            name.find("toolong") == std::string::npos &&
            name.find("forbidden") == std::string::npos) {
            names.push_back(name);
        }
    }
    // The order of directory entries is unspecified; sorting keeps the order of the tests the same
    // from run to run.
    std::sort(names.begin(), names.end());
    return names;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Layer2FixtureTest, ::testing::ValuesIn(layer2Fixtures()),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& ch : name) {
                                 // The cast is required because isalnum is undefined for negative
                                 // char values. l2-m1-44100-st-192.mp2 becomes
                                 // l2_m1_44100_st_192_mp2; two fixtures that differ only in
                                 // replaced characters would clash, as GoogleTest needs unique
                                 // names.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

} // namespace
