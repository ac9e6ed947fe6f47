#include "decoder/Layer2.h"

#include "Layer2TestSupport.h"
#include "decoder/Decoder.h"
#include "decoder/Layer2Tables.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using namespace layer2test;

struct SelectionCase {
    const char* name;
    HeaderFields header;
    char table;        // '-' for none
    int groupSizes[4]; // entries per group after configuration
    int entryCount;
};

class Layer2TableSelectionTest : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(Layer2TableSelectionTest, ChoosesTableAndGroups) {
    const SelectionCase& c = GetParam();
    const FrameHeader h = headerOf(c.header);
    const Layer2AllocationTable* table =
        selectLayer2Table(h.ID, h.sampling_frequency, h.bitrate_index, h.mode);
    auto state = newDecoder();
    const bool configured = configureDecoder(*state, h, 400) == DecoderStatus::Ok;
    if (c.table == '-') {
        EXPECT_EQ(table, nullptr);
        EXPECT_FALSE(configured);
        EXPECT_EQ(state->entryCount, 0);
        return;
    }
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->name, c.table);
    ASSERT_TRUE(configured);
    for (int g = 0; g < 4; ++g) {
        EXPECT_EQ(state->groupSize[g], c.groupSizes[g]) << g;
    }
    EXPECT_EQ(state->entryCount, c.entryCount);
}

// GoogleTest lists and reports a case by this instead of the bytes of the struct.
void PrintTo(const SelectionCase& c, std::ostream* os) {
    *os << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Streams, Layer2TableSelectionTest,
    ::testing::Values(
        SelectionCase{"Stereo44100At128", {1, 2, 1, 8, 0, 0, 0, 0}, 'A', {6, 16, 24, 8}, 54},
        SelectionCase{"Stereo44100At192", {1, 2, 1, 10, 0, 0, 0, 0}, 'B', {6, 16, 24, 14}, 60},
        SelectionCase{"Stereo44100At56", {1, 2, 1, 3, 0, 0, 0, 0}, '-', {}, 0},
        SelectionCase{"Stereo44100At80", {1, 2, 1, 5, 0, 0, 0, 0}, '-', {}, 0},
        SelectionCase{"Joint44100At64", {1, 2, 1, 4, 0, 0, 1, 0}, 'C', {4, 0, 12, 0}, 16},
        SelectionCase{"Stereo44100FreeFormat", {1, 2, 1, 0, 0, 0, 0, 0}, 'B', {6, 16, 24, 14}, 60},
        SelectionCase{"Stereo48000At384", {1, 2, 1, 14, 1, 0, 0, 0}, 'A', {6, 16, 24, 8}, 54},
        SelectionCase{"Stereo32000At96", {1, 2, 1, 6, 2, 0, 0, 0}, 'D', {4, 0, 20, 0}, 24},
        SelectionCase{"Dual32000At224", {1, 2, 1, 11, 2, 0, 2, 0}, 'B', {6, 16, 24, 14}, 60},
        SelectionCase{"Mono48000At32", {1, 2, 1, 1, 1, 0, 3, 0}, 'C', {2, 0, 6, 0}, 8},
        SelectionCase{"Mono32000At48", {1, 2, 1, 2, 2, 0, 3, 0}, 'D', {2, 0, 10, 0}, 12},
        SelectionCase{"Mono44100At64", {1, 2, 1, 4, 0, 0, 3, 0}, 'A', {3, 8, 12, 4}, 27},
        SelectionCase{"Mono44100At112", {1, 2, 1, 7, 0, 0, 3, 0}, 'B', {3, 8, 12, 7}, 30},
        SelectionCase{"Mono44100At256", {1, 2, 1, 12, 0, 0, 3, 0}, '-', {}, 0},
        SelectionCase{"Mpeg2Stereo22050", {0, 2, 1, 8, 0, 0, 0, 0}, 'E', {8, 0, 14, 38}, 60},
        SelectionCase{"Mpeg2Mono16000At8", {0, 2, 1, 1, 2, 0, 3, 0}, 'E', {4, 0, 7, 19}, 30},
        SelectionCase{"Mpeg2Joint24000At160", {0, 2, 1, 14, 1, 0, 1, 3}, 'E', {8, 0, 14, 38}, 60}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Layer2JointStereoBoundTest, BoundByModeAndExtension) {
    const struct {
        int mode;
        int extension;
        int bound;
    } cases[] = {{0, 0, 64}, {0, 3, 64}, {1, 0, 8},  {1, 1, 16}, {1, 2, 24},
                 {1, 3, 32}, {2, 1, 64}, {3, 0, 32}, {3, 3, 32}};
    for (const auto& c : cases) {
        auto state = newDecoder();
        BitWriter w;
        putHeader(w, {1, 2, 1, 8, 0, 0, c.mode, c.extension});
        const auto frame = w.padded(8);
        ASSERT_TRUE(readHeaderBits(*state, frame.data(), 8));
        EXPECT_EQ(state->jointStereoBound, c.bound) << c.mode << " " << c.extension;
    }
}

// Builds one frame: the header (and CRC word when protected), then whatever `body` writes.
template <typename Body>
std::vector<std::uint8_t> buildFrame(const HeaderFields& f, std::size_t length, Body body) {
    BitWriter w;
    putHeader(w, f);
    if (f.protection == 0) {
        w.put(0xBEEF, 16); // never verified
    }
    body(w);
    return w.padded(length);
}

struct Decoded {
    std::unique_ptr<DecoderState> state;
    FrameResult result;
    std::vector<std::int16_t> pcm;
};

Decoded decodeOne(const HeaderFields& f, std::int32_t length,
                  const std::vector<std::uint8_t>& frame) {
    Decoded d{newDecoder(), {}, std::vector<std::int16_t>(2304)};
    EXPECT_EQ(configureDecoder(*d.state, headerOf(f), length), DecoderStatus::Ok);
    d.result =
        decodeFrame(*d.state, frame.data(), static_cast<std::int32_t>(frame.size()), d.pcm.data());
    return d;
}

float sample(const DecoderState& s, int slot, int entry) {
    return s.subbandSamples[64 * slot + entry];
}

// Table C, single channel: a grouped class with scale-factor selection 1, an ungrouped class
// with selection 2, subbands above the eight coded ones left at 0.
class Layer2MonoFrameTest : public ::testing::TestWithParam<int> {};

TEST_P(Layer2MonoFrameTest, DequantisesGroupedAndUngroupedSamples) {
    const HeaderFields f{1, 2, GetParam(), 1, 1, 0, 3, 0}; // 48 kHz, 32 kbit/s, mono
    const std::int32_t length = 96;
    const auto frame = buildFrame(f, length, [](BitWriter& w) {
        w.put(1, 4); // subband 0: class 1 (3 levels, grouped)
        w.put(4, 4); // subband 1: class 5 (15 levels)
        for (int sb = 2; sb < 8; ++sb) {
            w.put(0, 3);
        }
        w.put(1, 2); // scfsi subband 0: parts 0 and 1 share
        w.put(2, 2); // scfsi subband 1: one for all parts
        w.put(3, 6);
        w.put(6, 6);
        w.put(0, 6);
        for (int g = 0; g < 12; ++g) {
            w.put(g == 0 ? 26 : g == 1 ? 13 : g == 2 ? 0 : 26, 5);
            w.put(14, 4); // +7
            w.put(0, 4);  // -7
            w.put(15, 4); // +8: the all-ones code, beyond the nominal range, is not rejected
        }
    });
    const Decoded d = decodeOne(f, length, frame);
    EXPECT_EQ(d.result.consumed, 96);
    EXPECT_EQ(d.result.pcmBytes, 2304);
    const DecoderState& s = *d.state;
    EXPECT_FLOAT_EQ(s.multiplier[0][0], 21845.334f);
    EXPECT_FLOAT_EQ(s.multiplier[1][0], 21845.334f);
    EXPECT_FLOAT_EQ(s.multiplier[2][0], 10922.667f);
    const float m1 = 65536.0f * static_cast<float>(2.0 / 15.0);
    for (int g = 0; g < 12; ++g) {
        const float m0 = s.multiplier[g / 4][0];
        const float w0 = g == 0 ? 1.0f : g == 1 ? 0.0f : g == 2 ? -1.0f : 1.0f;
        for (int j = 0; j < 3; ++j) {
            const int slot = 3 * g + j;
            EXPECT_EQ(sample(s, slot, 0), w0 * m0) << slot;
        }
        EXPECT_EQ(sample(s, 3 * g, 1), 7.0f * m1);
        EXPECT_EQ(sample(s, 3 * g + 1, 1), -7.0f * m1);
        EXPECT_EQ(sample(s, 3 * g + 2, 1), 8.0f * m1);
        for (int j = 0; j < 3; ++j) {
            for (int e = 2; e < 64; ++e) {
                ASSERT_EQ(sample(s, 3 * g + j, e), 0.0f) << e;
            }
        }
    }
    EXPECT_NE(std::count(d.pcm.begin(), d.pcm.end(), 0), 1152);
}

// With and without the CRC word (never verified).
INSTANTIATE_TEST_SUITE_P(Protection, Layer2MonoFrameTest, ::testing::Values(1, 0),
                         [](const auto& info) { return info.param ? "WithoutCrc" : "WithCrc"; });

// Table A, joint stereo with bound 8: entries 8..53 come in shared pairs that read one
// allocation and one set of samples but two scale-factor selections and their own scale factors.
TEST(Layer2JointStereoTest, SharedPairsReadSamplesOnce) {
    const HeaderFields f{1, 2, 1, 8, 0, 0, 1, 0}; // 44.1 kHz, 128 kbit/s, joint, extension 0
    const std::int32_t length = 417;
    const auto frame = buildFrame(f, length, [](BitWriter& w) {
        w.put(0, 4); // entry 0
        w.put(1, 4); // entry 1 (subband 0, right): class 1
        for (int e = 2; e < 6; ++e) {
            w.put(0, 4);
        }
        w.put(0, 4); // entries 6, 7: subband 3, still independent
        w.put(0, 4);
        w.put(0, 4); // subband 4: pair, no allocation
        w.put(3, 4); // subband 5: pair of class 3 (7 levels)
        for (int sb = 6; sb <= 10; ++sb) {
            w.put(0, 4);
        }
        for (int sb = 11; sb <= 22; ++sb) {
            w.put(0, 3);
        }
        for (int sb = 23; sb <= 26; ++sb) {
            w.put(0, 2);
        }
        w.put(2, 2); // scfsi entry 1
        w.put(0, 2); // scfsi entry 10
        w.put(3, 2); // scfsi entry 11
        w.put(0, 6); // entry 1
        w.put(3, 6); // entry 10, parts 0, 1, 2
        w.put(4, 6);
        w.put(5, 6);
        w.put(6, 6); // entry 11, part 0
        w.put(9, 6); // entry 11, parts 1 and 2
        for (int g = 0; g < 12; ++g) {
            w.put(26, 5); // entry 1: +1 +1 +1
            w.put(7, 3);  // pair: +4
            w.put(0, 3);  //       -3
            w.put(3, 3);  //        0
        }
    });
    const Decoded d = decodeOne(f, length, frame);
    const DecoderState& s = *d.state;
    EXPECT_EQ(d.result.consumed, 417);
    EXPECT_EQ(s.jointStereoBound, 8);
    EXPECT_EQ(s.dispatchCode[8], 18);
    EXPECT_EQ(s.dispatchCode[9], 18);
    EXPECT_EQ(s.dispatchCode[10], 21);
    EXPECT_EQ(s.dispatchCode[11], 21);
    EXPECT_EQ(s.entryClass[11], 3);
    EXPECT_EQ(s.dispatchCode[54], 36);
    EXPECT_EQ(s.scfsi[0], 4);
    EXPECT_EQ(s.scfsi[11], 3);
    EXPECT_EQ(s.scfsi[54], 5);

    const float scale7 = static_cast<float>(2.0 / 7.0);
    const float* sf = s.scaleFactorTable;
    const float left[3] = {sf[3] * scale7, sf[4] * scale7, sf[5] * scale7};
    const float right[3] = {sf[6] * scale7, sf[9] * scale7, sf[9] * scale7};
    const float w[3] = {4.0f, -3.0f, 0.0f};
    for (int g = 0; g < 12; ++g) {
        for (int j = 0; j < 3; ++j) {
            const int slot = 3 * g + j;
            EXPECT_EQ(sample(s, slot, 1), sf[0] * static_cast<float>(2.0 / 3.0));
            EXPECT_EQ(sample(s, slot, 10), w[j] * left[g / 4]) << slot;
            EXPECT_EQ(sample(s, slot, 11), w[j] * right[g / 4]) << slot;
            EXPECT_EQ(sample(s, slot, 8), 0.0f);
            EXPECT_EQ(sample(s, slot, 0), 0.0f);
        }
    }
}

// Table A stereo reads 6 x 4 + 16 x 4 + 24 x 3 + 8 x 2 = 176 allocation bits; the last one is
// entry 53 (subband 26, right).
TEST(Layer2StereoTest, LastEntryFollowsAll176AllocationBits) {
    const HeaderFields f{1, 2, 1, 8, 0, 1, 0, 0}; // 44.1 kHz, 128 kbit/s, stereo, padded
    const std::int32_t length = 417;
    const auto frame = buildFrame(f, length + 1, [](BitWriter& w) {
        w.put(0, 176 - 2);
        w.put(1, 2); // entry 53: class 1
        w.put(2, 2); // scfsi
        w.put(3, 6);
        for (int g = 0; g < 12; ++g) {
            w.put(0, 5); // -1 -1 -1
        }
    });
    const Decoded d = decodeOne(f, length, frame);
    EXPECT_EQ(d.result.consumed, 418);
    EXPECT_EQ(d.result.pcmBytes, 4608);
    const float expected = -(32768.0f * static_cast<float>(2.0 / 3.0));
    for (int slot = 0; slot < 36; ++slot) {
        EXPECT_EQ(sample(*d.state, slot, 53), expected) << slot;
        EXPECT_EQ(sample(*d.state, slot, 52), 0.0f) << slot;
    }
}

// A single-channel stream whose later frame claims joint stereo must still end its dispatch
// list where the configuration says.
TEST(Layer2RobustnessTest, ModeChangeAfterMonoConfigurationStaysInBounds) {
    const HeaderFields mono{1, 2, 1, 4, 0, 0, 3, 0}; // 44.1 kHz, 64 kbit/s: table A, 27 entries
    const std::int32_t length = 208;
    auto state = newDecoder();
    ASSERT_EQ(configureDecoder(*state, headerOf(mono), length), DecoderStatus::Ok);
    HeaderFields joint = mono;
    joint.mode = 1;
    std::vector<std::uint8_t> frame = buildFrame(joint, length, [](BitWriter& w) {
        for (int i = 0; i < 400; ++i) {
            w.put(0x5A, 8); // arbitrary allocations and samples
        }
    });
    frame.resize(length);
    std::vector<std::int16_t> pcm(2304);
    const FrameResult r = decodeFrame(*state, frame.data(), length, pcm.data());
    EXPECT_EQ(r.consumed, length);
    EXPECT_EQ(r.pcmBytes, 2304);
    EXPECT_EQ(state->dispatchCode[27], 36);
}

// Frames of random bytes behind a valid header: whatever they claim, decoding stays inside the
// frame and the state's arrays.
TEST(Layer2RobustnessTest, RandomFrameBodiesDecode) {
    const unsigned seed = 2026;
    std::mt19937 rng(seed);
    const HeaderFields kinds[] = {{1, 2, 1, 8, 0, 0, 1, 0},
                                  {1, 2, 0, 10, 0, 0, 0, 0},
                                  {1, 2, 1, 4, 0, 0, 3, 0},
                                  {0, 2, 1, 8, 1, 0, 1, 1}};
    for (const HeaderFields& f : kinds) {
        const std::int32_t length = layer2FrameLength(headerOf(f));
        auto state = newDecoder();
        ASSERT_EQ(configureDecoder(*state, headerOf(f), length), DecoderStatus::Ok);
        std::vector<std::int16_t> pcm(2304);
        for (int trial = 0; trial < 50; ++trial) {
            std::vector<std::uint8_t> frame = buildFrame(f, 0, [](BitWriter&) {});
            const std::int32_t size = 4 + static_cast<std::int32_t>(rng() % length);
            while (static_cast<std::int32_t>(frame.size()) < size) {
                frame.push_back(static_cast<std::uint8_t>(rng()));
            }
            frame[3] = static_cast<std::uint8_t>((frame[3] & 0x0F) | (rng() & 0xF0)); // any mode
            const FrameResult r = decodeFrame(*state, frame.data(), size, pcm.data());
            ASSERT_EQ(r.consumed, length + ((frame[2] >> 1) & 1)) << "seed " << seed;
        }
    }
}

} // namespace
