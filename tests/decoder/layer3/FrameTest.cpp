// The frame level: side information, the bit reservoir, and safety against damaged frames.
#include "decoder/Decoder.h"
#include "decoder/layer3/Layer3Internal.h"
#include "tests/support/BitWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {

// The bytes after a frame that callers keep readable (the frame window's margin).
constexpr std::size_t kMargin = 16;

// One set of side-information values that makeFrame writes unchanged for each granule and channel.
// block_type and mixed reach the frame only with window_switching set; the region counts and the
// third table only without it.
struct GranuleFields {
    int part2_3_length = 0;
    int big_values = 0;
    int global_gain = 150;
    int scalefac_compress = 0;
    int window_switching = 0;
    int block_type = 0;
    int mixed = 0;
    int table_select[3] = {1, 1, 1};
    int region0_count = 0;
    int region1_count = 0;
    int count1table_select = 0;
};

// Describes one frame for makeFrame, frameLength and headerOf, so the three agree on its layout.
// mpeg25 needs lsf set as well: frameLength looks at it only on the LSF path, and makeFrame takes
// the ID bit from lsf alone.
struct FrameRecipe {
    bool lsf = false;     // MPEG-2 (22.05 kHz) instead of MPEG-1 (44.1 kHz)
    bool mpeg25 = false;  // MPEG-2.5 sync (11.025 kHz)
    int bitrateIndex = 9; // 128 kbit/s (MPEG-1) / 80 kbit/s (LSF)
    int mode = 1;         // joint stereo
    int modeExtension = 0;
    bool crc = false;
    int mainDataBegin = 0;
    GranuleFields granule;
    std::uint32_t mainDataSeed = 0; // 0: zero main data, else random bytes from this seed
};

// Mode 3 is single channel; the other three modes carry two channels.
int channelsOf(const FrameRecipe& s) {
    return s.mode == 3 ? 1 : 2;
}

// Frame length in bytes without padding for the recipe's rate.
int frameLength(const FrameRecipe& s) {
    // Indexes 0 (free format) and 15 hold 0, so the computed length is 0 for them.
    static const int mpeg1Rates[16] = {0,   32,  40,  48,  56,  64,  80,  96,
                                       112, 128, 160, 192, 224, 256, 320, 0};
    static const int lsfRates[16] = {0,  8,  16, 24,  32,  40,  48,  56,
                                     64, 80, 96, 112, 128, 144, 160, 0};
    if (!s.lsf)
        return 144 * mpeg1Rates[s.bitrateIndex] * 1000 / 44100;
    const int rate = s.mpeg25 ? 11025 : 22050;
    // The factor is half the MPEG-1 one because an LSF frame holds 576 samples per channel instead
    // of 1152. Integer division drops the fraction: index 9 at 22.05 kHz gives 72 * 80000 / 22050
    // = 261.
    return 72 * lsfRates[s.bitrateIndex] * 1000 / rate;
}

// Builds header, optional CRC word and side information bit by bit, then fills up to the frame
// length with main data and appends the margin. The result is kMargin bytes longer than the frame
// itself, so tests must take the length from frameLength, not from size().
std::vector<std::uint8_t> makeFrame(const FrameRecipe& s) {
    BitWriter w;
    w.put(s.mpeg25 ? 0xFFE : 0xFFF, 12);
    w.put(s.lsf ? 0 : 1, 1);
    w.put(1, 2); // Layer III
    w.put(s.crc ? 0 : 1, 1);
    w.put(static_cast<std::uint32_t>(s.bitrateIndex), 4);
    w.put(0, 2); // 44.1 / 22.05 / 11.025 kHz
    w.put(0, 1); // no padding
    w.put(0, 1);
    w.put(static_cast<std::uint32_t>(s.mode), 2);
    w.put(static_cast<std::uint32_t>(s.modeExtension), 2);
    w.put(0, 4);
    // The word is fixed, not computed from the frame. The CRC cases still expect the frame to be
    // consumed; what they measure is the two-byte shift of everything behind it.
    if (s.crc)
        w.put(0xBEEF, 16);
    const int channels = channelsOf(s);
    w.put(static_cast<std::uint32_t>(s.mainDataBegin), s.lsf ? 8 : 9);
    // The private bits round the side information up to whole bytes. For MPEG-1 stereo, 9 + 3 + 8
    // bits plus four granule blocks of 59 bits make 256 bits, or 32 bytes.
    w.put(0, s.lsf ? (channels == 1 ? 1 : 2) : (channels == 1 ? 5 : 3));
    // Zero scfsi bits: the second granule takes no scale factors over from the first.
    if (!s.lsf)
        w.put(0, 4 * channels);
    const int granules = s.lsf ? 1 : 2;
    const GranuleFields& g = s.granule;
    for (int gr = 0; gr < granules; ++gr) {
        for (int ch = 0; ch < channels; ++ch) {
            w.put(static_cast<std::uint32_t>(g.part2_3_length), 12);
            w.put(static_cast<std::uint32_t>(g.big_values), 9);
            w.put(static_cast<std::uint32_t>(g.global_gain), 8);
            w.put(static_cast<std::uint32_t>(g.scalefac_compress), s.lsf ? 9 : 4);
            w.put(static_cast<std::uint32_t>(g.window_switching), 1);
            // Both branches write 22 bits, so window switching never moves the start of the main
            // data.
            if (g.window_switching) {
                w.put(static_cast<std::uint32_t>(g.block_type), 2);
                w.put(static_cast<std::uint32_t>(g.mixed), 1);
                w.put(static_cast<std::uint32_t>(g.table_select[0]), 5);
                w.put(static_cast<std::uint32_t>(g.table_select[1]), 5);
                // The three 3-bit subblock gains, all zero.
                w.put(0, 9);
            } else {
                for (int t : g.table_select)
                    w.put(static_cast<std::uint32_t>(t), 5);
                w.put(static_cast<std::uint32_t>(g.region0_count), 4);
                w.put(static_cast<std::uint32_t>(g.region1_count), 3);
            }
            if (!s.lsf)
                w.put(0, 1); // preflag
            w.put(0, 1);     // scalefac_scale
            w.put(static_cast<std::uint32_t>(g.count1table_select), 1);
        }
    }
    std::vector<std::uint8_t> frame = w.bytes();
    const std::size_t length = static_cast<std::size_t>(frameLength(s));
    // The standard fixes the output of mt19937, so a given seed yields the same main data on every
    // platform.
    std::mt19937 rng(s.mainDataSeed);
    while (frame.size() < length) {
        frame.push_back(s.mainDataSeed != 0 ? static_cast<std::uint8_t>(rng()) : 0);
    }
    // The margin is zero even when the main data is random.
    frame.resize(length + kMargin, 0);
    return frame;
}

// The header fields for configureDecoder, filled in directly instead of being parsed from the
// frame. They must match the bits makeFrame writes; fields without a counterpart in the recipe
// keep their defaults.
FrameHeader headerOf(const FrameRecipe& s) {
    FrameHeader h;
    h.syncKind = s.mpeg25 ? 2 : 1;
    h.ID = s.lsf ? 0 : 1;
    h.layer = Layer::III;
    h.protection_bit = s.crc ? 0 : 1;
    h.bitrate_index = s.bitrateIndex;
    h.mode = s.mode;
    h.mode_extension = s.modeExtension;
    return h;
}

// Holds one decoder for the whole test, so reservoir and granule slot carry over from one decode()
// call to the next.
class Layer3FrameTest : public testing::Test {
  protected:
    FrameResult decode(const FrameRecipe& recipe, const std::vector<std::uint8_t>& frame) {
        // Reconfigures only on the first call or when lsf or mode changes. A change of bit rate,
        // CRC or damage keeps the state, which the multi-frame reservoir tests depend on.
        if (!configuredFor || !(recipe.lsf == lastLsf && recipe.mode == lastMode)) {
            resetDecoder(*state);
            configureDecoder(*state, headerOf(recipe), frameLength(recipe));
            configuredFor = true;
            lastLsf = recipe.lsf;
            lastMode = recipe.mode;
        }
        // The pattern makes untouched samples visible: a zero afterwards was really written by
        // this call, and a surviving 0x5555 was not.
        std::fill(pcm.begin(), pcm.end(), std::int16_t{0x5555});
        return decodeFrame(*state, frame.data(), static_cast<std::int32_t>(frame.size()),
                           pcm.data());
    }
    std::unique_ptr<DecoderState> state = std::make_unique<DecoderState>();
    // 2304 samples are the largest frame (1152 per channel, two channels); the 64 behind them show
    // writes past the end.
    std::vector<std::int16_t> pcm = std::vector<std::int16_t>(2304 + 64);
    bool configuredFor = false;
    bool lastLsf = false;
    int lastMode = -1;
};

TEST_F(Layer3FrameTest, SilentFrameDecodesToSilence) {
    FrameRecipe recipe;
    const FrameResult r = decode(recipe, makeFrame(recipe));
    // 144 * 128000 / 44100 = 417.96, cut to 417. The PCM size is in bytes: 1152 samples * 2
    // channels * 2 bytes = 4608.
    EXPECT_EQ(r.consumed, 417);
    EXPECT_EQ(r.pcmBytes, 4608);
    for (int i = 0; i < 2304; ++i)
        ASSERT_EQ(pcm[i], 0) << i;
    EXPECT_EQ(pcm[2304], 0x5555) << "nothing written past the frame's PCM";
}

struct MainDataStartCase {
    bool lsf;
    int mode;
    bool crc;
    int sideInfoEnd; // byte where the main data begins
};

class MainDataStartTest : public Layer3FrameTest,
                          public testing::WithParamInterface<MainDataStartCase> {};

// On a freshly reset decoder with main_data_begin 0, the reservoir holds exactly what this frame
// brought. Its fill therefore reveals where the decoder took the main data to start: MPEG-1 stereo
// without CRC gives 417 - 36 = 381.
TEST_P(MainDataStartTest, MainDataFollowsTheSideInformation) {
    const MainDataStartCase c = GetParam();
    FrameRecipe recipe;
    recipe.lsf = c.lsf;
    recipe.mode = c.mode;
    recipe.crc = c.crc;
    const FrameResult r = decode(recipe, makeFrame(recipe));
    EXPECT_EQ(r.consumed, frameLength(recipe));
    EXPECT_EQ(state->layer3.mainDataFill, frameLength(recipe) - c.sideInfoEnd);
}

// Serves as the GoogleTest parameter name too, so it must stay alphanumeric and differ for each
// case.
std::string caseName(const MainDataStartCase& c) {
    return std::string(c.lsf ? "Lsf" : "Mpeg1") + (c.mode == 3 ? "Mono" : "Stereo") +
           (c.crc ? "Crc" : "");
}

// GoogleTest lists and reports a case by this instead of the bytes of the struct.
void PrintTo(const MainDataStartCase& c, std::ostream* os) {
    *os << caseName(c);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, MainDataStartTest,
    testing::Values(MainDataStartCase{false, 1, false, 36}, MainDataStartCase{false, 1, true, 38},
                    MainDataStartCase{false, 3, false, 21}, MainDataStartCase{false, 3, true, 23},
                    MainDataStartCase{true, 1, false, 21}, MainDataStartCase{true, 1, true, 23},
                    MainDataStartCase{true, 3, false, 13}, MainDataStartCase{true, 3, true, 15}),
    [](const auto& info) { return caseName(info.param); });

// The frame points 100 bytes back while the reservoir is still empty, as after a seek into a
// stream. It must count as consumed with full-length silence, and its own 381 bytes must be stored
// so that later frames can refer to them.
TEST_F(Layer3FrameTest, ReservoirBeforeTheStreamStartGivesSilenceAndKeepsTheData) {
    FrameRecipe recipe;
    recipe.mainDataBegin = 100;
    recipe.granule.part2_3_length = 500;
    recipe.granule.big_values = 50;
    recipe.mainDataSeed = 7;
    const FrameResult r = decode(recipe, makeFrame(recipe));
    EXPECT_EQ(r.consumed, 417);
    EXPECT_EQ(r.pcmBytes, 4608);
    for (int i = 0; i < 2304; ++i)
        ASSERT_EQ(pcm[i], 0) << i;
    EXPECT_EQ(state->layer3.mainDataFill, 417 - 36);
}

// big_values counts pairs of lines: 288 pairs fill all 576 lines of a granule, and one more would
// run past them. The second call reuses the configured decoder, so only the field's value can
// cause the rejection.
TEST_F(Layer3FrameTest, BigValuesAbove288RejectTheFrame) {
    FrameRecipe recipe;
    recipe.granule.big_values = 288;
    EXPECT_EQ(decode(recipe, makeFrame(recipe)).consumed, 417);
    recipe.granule.big_values = 289;
    const FrameResult r = decode(recipe, makeFrame(recipe));
    EXPECT_EQ(r.consumed, 0);
    EXPECT_EQ(r.pcmBytes, 0);
}

TEST_F(Layer3FrameTest, WrongSyncIsRejected) {
    FrameRecipe recipe;
    std::vector<std::uint8_t> frame = makeFrame(recipe);
    // Clears the last of the twelve sync bits and leaves the ID bit at MPEG-1.
    frame[1] &= 0xEF; // 0xFFE: the MPEG-2.5 sync, which MPEG-1 does not accept
    EXPECT_EQ(decode(recipe, frame).consumed, 0);
}

TEST_F(Layer3FrameTest, Mpeg25SyncIsAcceptedByTheLsfDecoder) {
    FrameRecipe recipe;
    recipe.lsf = true;
    recipe.mpeg25 = true;
    recipe.bitrateIndex = 4; // 32 kbit/s at 11.025 kHz: 208 bytes
    const FrameResult r = decode(recipe, makeFrame(recipe));
    EXPECT_EQ(r.consumed, 208);
    // One granule: 576 samples * 2 channels * 2 bytes.
    EXPECT_EQ(r.pcmBytes, 2304);
    EXPECT_EQ(state->layer3.isMpeg25, 1);
}

// An LSF frame carries a single granule, so consecutive frames have to switch slots. Only the
// change is checked, not which slot comes first.
TEST_F(Layer3FrameTest, LsfFramesAlternateGranuleSlots) {
    FrameRecipe recipe;
    recipe.lsf = true;
    const std::vector<std::uint8_t> frame = makeFrame(recipe);
    decode(recipe, frame);
    const int first = state->layer3.lsfGranuleSlot;
    decode(recipe, frame);
    EXPECT_EQ(state->layer3.lsfGranuleSlot, first ^ 1);
}

// Calls decodeFrame directly because decode() always passes the full buffer. With 300 bytes the
// header and the 36 bytes up to the main data fit but the frame does not; with 20 even the side
// information is cut off.
TEST_F(Layer3FrameTest, FrameLongerThanTheReadableBytesIsRejected) {
    FrameRecipe recipe;
    const std::vector<std::uint8_t> frame = makeFrame(recipe);
    resetDecoder(*state);
    configureDecoder(*state, headerOf(recipe), 417);
    EXPECT_EQ(decodeFrame(*state, frame.data(), 300, pcm.data()).consumed, 0);
    EXPECT_EQ(decodeFrame(*state, frame.data(), 20, pcm.data()).consumed, 0);
}

TEST_F(Layer3FrameTest, FreeFormatKeepsTheConfiguredLengthAndAddsPadding) {
    FrameRecipe recipe;
    std::vector<std::uint8_t> frame = makeFrame(recipe);
    // The bit-rate index is the high nibble of the third header byte; the low nibble keeps sample
    // rate and padding.
    frame[2] &= 0x0F; // bit-rate index 0: free format
    resetDecoder(*state);
    FrameHeader header = headerOf(recipe);
    header.bitrate_index = 0;
    // With index 0 the length can't be computed from the header, so 400 has to come from here. It
    // differs from the usual 417 so that a length taken from the bit-rate table would show.
    configureDecoder(*state, header, 400);
    const auto available = static_cast<std::int32_t>(frame.size());
    EXPECT_EQ(decodeFrame(*state, frame.data(), available, pcm.data()).consumed, 400);
    frame[2] |= 0x02; // padding
    EXPECT_EQ(decodeFrame(*state, frame.data(), available, pcm.data()).consumed, 401);
}

// Mode extension 2 turns mid/side on. A global_gain step is a factor of 2^(1/4), so lowering it by
// 2 scales by 1/sqrt(2), the normalisation mid/side decoding needs.
TEST_F(Layer3FrameTest, MidSideLowersTheGlobalGainByTwo) {
    FrameRecipe recipe;
    recipe.modeExtension = 2;
    recipe.granule.global_gain = 150;
    decode(recipe, makeFrame(recipe));
    EXPECT_EQ(state->layer3.granule[0][0].global_gain, 148);
    EXPECT_EQ(state->layer3.granule[1][1].global_gain, 148);
}

// Damaged side information must never make the decoder read or write outside its buffers (the
// sanitizer builds check this) and always gives a clear result.
struct DamageCase {
    // Also the source of the test name, so the texts must still differ once other characters have
    // become underscores.
    const char* what;
    FrameRecipe recipe;
};

// Fills in extreme but writable values. Tables 24 and 31 use escape bits for large values, and
// scalefac_compress has all bits of its field set (9 for LSF, 4 for MPEG-1).
FrameRecipe damaged(int part2_3, int bigValues, int region0, int region1, int windowSwitching,
                    int blockType, int mixed, int mainDataBegin, bool lsf = false) {
    FrameRecipe s;
    s.lsf = lsf;
    s.mainDataBegin = mainDataBegin;
    s.granule.part2_3_length = part2_3;
    s.granule.big_values = bigValues;
    s.granule.region0_count = region0;
    s.granule.region1_count = region1;
    s.granule.window_switching = windowSwitching;
    s.granule.block_type = blockType;
    s.granule.mixed = mixed;
    s.granule.table_select[0] = 24;
    s.granule.table_select[1] = 31;
    s.granule.table_select[2] = 13;
    s.granule.scalefac_compress = lsf ? 511 : 15;
    s.mainDataSeed = 99;
    return s;
}

class DamageTest : public Layer3FrameTest, public testing::WithParamInterface<DamageCase> {};

// A frame is either refused or consumed whole, never in part. The repetition matters for large
// back references: with main_data_begin 511 and 381 new bytes per frame, only the third frame
// finds enough earlier data (762 bytes).
TEST_P(DamageTest, DecodesSafely) {
    const DamageCase c = GetParam();
    const std::vector<std::uint8_t> frame = makeFrame(c.recipe);
    // Several frames, so that the reservoir fills and reaches back.
    for (int i = 0; i < 40; ++i) {
        const FrameResult r = decode(c.recipe, frame);
        EXPECT_TRUE(r.consumed == 0 || r.consumed == frameLength(c.recipe)) << c.what;
        EXPECT_LE(state->layer3.mainDataFill, kLayer3ReservoirBytes);
        for (int g = 0; g < 2; ++g) {
            for (int ch = 0; ch < 2; ++ch) {
                EXPECT_LE(state->layer3.nonzeroLines[g][ch], 576) << c.what;
            }
        }
    }
}

// GoogleTest lists and reports a case by this instead of the bytes of the struct.
void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.what;
}

// Region counts are stored as bands minus one, so 15 and 7 ask for 16 + 8 = 24 bands where long
// blocks have 22. The back references 511 and 255 are the largest that fit their 9-bit and 8-bit
// fields.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamageTest,
    testing::Values(DamageCase{"part2_3_length 0", damaged(0, 288, 15, 7, 0, 0, 0, 0)},
                    DamageCase{"part2_3_length maximal", damaged(4095, 288, 15, 7, 0, 0, 0, 0)},
                    DamageCase{"main_data_begin maximal", damaged(4095, 200, 3, 3, 0, 0, 0, 511)},
                    DamageCase{"regions beyond the bands", damaged(3000, 288, 15, 7, 0, 0, 0, 40)},
                    DamageCase{"short blocks", damaged(4095, 288, 0, 0, 1, 2, 0, 300)},
                    DamageCase{"mixed blocks", damaged(4095, 288, 0, 0, 1, 2, 1, 300)},
                    DamageCase{"start block with mixed flag", damaged(4095, 288, 0, 0, 1, 1, 1, 3)},
                    DamageCase{"LSF maximal", damaged(4095, 288, 15, 7, 0, 0, 0, 255, true)},
                    DamageCase{"LSF short", damaged(4095, 288, 0, 0, 1, 2, 0, 255, true)},
                    DamageCase{"LSF mixed", damaged(4095, 288, 0, 0, 1, 2, 1, 255, true)}),
    [](const testing::TestParamInfo<DamageCase>& info) {
        std::string name = info.param.what;
        for (char& ch : name) {
            // GoogleTest accepts only letters, digits and underscores in parameter names. The cast
            // is needed because isalnum is undefined for negative char values.
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        }
        return name;
    });

// State is kept between the trials of one layout, so a damaged frame also meets a reservoir full
// of earlier random bytes. decode() resets the decoder when lsf or mode changes.
TEST_F(Layer3FrameTest, RandomBytesBehindAValidHeaderDecodeSafely) {
    const std::uint32_t seed = 20261215;
    std::mt19937 rng(seed);
    for (int lsf = 0; lsf < 2; ++lsf) {
        for (int mode : {1, 3}) {
            FrameRecipe recipe;
            recipe.lsf = lsf == 1;
            recipe.mode = mode;
            std::vector<std::uint8_t> frame = makeFrame(recipe);
            for (int trial = 0; trial < 400; ++trial) {
                // Starts behind the four header bytes, so sync and frame length stay valid while
                // side information and main data are random.
                for (std::size_t i = 4; i < frame.size() - kMargin; ++i) {
                    frame[i] = static_cast<std::uint8_t>(rng());
                }
                const FrameResult r = decode(recipe, frame);
                ASSERT_TRUE(r.consumed == 0 || r.consumed == frameLength(recipe))
                    << "seed " << seed << " trial " << trial;
            }
        }
    }
}

// Each frame adds 1044 - 36 = 1008 bytes and refers to none before it. The fill can fall between
// two calls only if older data was dropped, which is how a move is recognised.
TEST_F(Layer3FrameTest, ReservoirMovesToTheFrontWhenNearlyFull) {
    FrameRecipe recipe;
    recipe.bitrateIndex = 14; // 320 kbit/s: 1044-byte frames
    recipe.mainDataBegin = 0;
    const std::vector<std::uint8_t> frame = makeFrame(recipe);
    int moves = 0;
    for (int i = 0; i < 30; ++i) {
        const int before = state->layer3.mainDataFill;
        decode(recipe, frame);
        if (state->layer3.mainDataFill < before)
            ++moves;
        EXPECT_LE(state->layer3.mainDataFill, kLayer3ReservoirBytes);
    }
    EXPECT_GT(moves, 0);
}

} // namespace
