// Layer III intensity stereo against mpg123, above all the MPEG-2 and MPEG-2.5 form. Encoders do
// not write intensity stereo, so these streams are generated: joint stereo frames whose right
// channel stops at a random band (per window for short blocks, up to the last band that has a
// scale factor) and carries intensity positions above it, with and without mid/side, in long,
// short and (MPEG-1) mixed blocks and with both intensity scales. MPEG-2 positions include the
// illegal one (7, whatever the band's width) and the largest value of each width (an ordinary
// position, except for 3-bit bands); MPEG-1 positions are 0..7.
//
// MPEG-2 mixed blocks are left out: with intensity stereo in a mixed block mpg123 and ffmpeg
// disagree with each other (and MPEG-2.5 mixed blocks differ between them even without it).
#include "tests/differential/Layer3Content.h"
#include "tests/differential/Layer3StreamWriter.h"
#include "tests/differential/StreamDecoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

namespace {

constexpr double kMaxPassBandRms = 0.8;
constexpr int kFrames = 48;
constexpr double kTargetRms = 1500;
constexpr int kIllegalPosition = 7;

enum class Blocks { Long, Short, Mixed, Switching };

struct IntensityCase {
    const char* name;
    MpegVersion version;
    int samplingIndex;
    bool midSide;
    Blocks blocks;
    int intensityScale;
    std::uint64_t seed;
};

constexpr IntensityCase kCases[] = {
    {"Mpeg1_44100_Long", MpegVersion::Mpeg1, 0, false, Blocks::Long, 0, 11},
    {"Mpeg1_48000_ShortMidSide", MpegVersion::Mpeg1, 1, true, Blocks::Short, 0, 12},
    {"Mpeg1_32000_Mixed", MpegVersion::Mpeg1, 2, false, Blocks::Mixed, 0, 13},
    {"Mpeg2_22050_Long", MpegVersion::Mpeg2, 0, false, Blocks::Long, 0, 1},
    {"Mpeg2_22050_LongMidSide", MpegVersion::Mpeg2, 0, true, Blocks::Long, 1, 2},
    {"Mpeg2_22050_Short", MpegVersion::Mpeg2, 0, false, Blocks::Short, 1, 3},
    {"Mpeg2_22050_ShortMidSide", MpegVersion::Mpeg2, 0, true, Blocks::Short, 0, 4},
    {"Mpeg2_24000_SwitchingMidSide", MpegVersion::Mpeg2, 1, true, Blocks::Switching, 0, 5},
    {"Mpeg2_16000_Switching", MpegVersion::Mpeg2, 2, false, Blocks::Switching, 1, 6},
    {"Mpeg25_11025_LongMidSide", MpegVersion::Mpeg25, 0, true, Blocks::Long, 0, 7},
    {"Mpeg25_12000_Short", MpegVersion::Mpeg25, 1, false, Blocks::Short, 1, 8},
    {"Mpeg25_8000_Long", MpegVersion::Mpeg25, 2, false, Blocks::Long, 1, 9},
    {"Mpeg25_8000_ShortMidSide", MpegVersion::Mpeg25, 2, true, Blocks::Short, 0, 10},
};

// What a stream exercises: bands of the right channel above its last value (intensity
// positions), how many of them hold the illegal position, and how many the largest value of a
// width other than 3 bits.
struct Coverage {
    int intensityBands = 0;
    int illegalBands = 0;
    int largestBands = 0;
    void count(int position, int width) {
        ++intensityBands;
        illegalBands += position == kIllegalPosition ? 1 : 0;
        largestBands += width != 3 && position == (1 << width) - 1 ? 1 : 0;
    }
};

void setBlock(Layer3Channel& c, Blocks blocks, int frame) {
    switch (blocks) {
    case Blocks::Long:
        c.block_type = 0;
        return;
    case Blocks::Short:
        c.block_type = 2;
        return;
    case Blocks::Mixed:
        c.block_type = 2;
        c.mixed_block_flag = true;
        return;
    case Blocks::Switching:
        // Long, start, short, short, stop.
        static constexpr int kTypes[5] = {0, 1, 2, 2, 3};
        c.block_type = kTypes[frame % 5];
        return;
    }
}

void countCoverage(const Layer3Frame& f, Coverage& coverage) {
    const Layer3Channel& right = f.granules[0][1];
    const ScaleFactorWidths widths = scaleFactorWidths(f, 0, 1);
    const int limit = contentLineLimit(f.header);
    auto lineHasValue = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            if (right.values[static_cast<std::size_t>(i)] != 0)
                return true;
        }
        return false;
    };
    if (right.block_type != 2) {
        const std::int16_t* longB = longBandBoundaries(f.header);
        int last = -1;
        for (int b = 0; b < 21; ++b) {
            if (lineHasValue(longB[b], longB[b + 1]))
                last = b;
        }
        for (int b = last + 1; b < 21 && longB[b] < limit; ++b) {
            coverage.count(right.sf.longBands[static_cast<std::size_t>(b)],
                           widths.longBands[static_cast<std::size_t>(b)]);
        }
        return;
    }
    const std::int16_t* shortB = shortBandBoundaries(f.header);
    for (int w = 0; w < 3; ++w) {
        int last = -1;
        for (int b = 0; b < 12; ++b) {
            const int start = shortBandStart(f.header, right, b) + w * (shortB[b + 1] - shortB[b]);
            if (lineHasValue(start, start + shortB[b + 1] - shortB[b]))
                last = b;
        }
        for (int b = last + 1; b < 12 && 3 * shortB[b] < limit; ++b) {
            coverage.count(
                right.sf.shortBands[static_cast<std::size_t>(w)][static_cast<std::size_t>(b)],
                widths.shortBands[static_cast<std::size_t>(b)]);
        }
    }
}

// Makes the illegal position and the largest value of each width more frequent among the right
// channel's scale factors (its intensity positions above its last value).
void favourSpecialPositions(Rng& rng, Layer3Frame& f) {
    const ScaleFactorWidths widths = scaleFactorWidths(f, 0, 1);
    Layer3ScaleFactors& sf = f.granules[0][1].sf;
    auto favour = [&rng](int& value, int width) {
        const int pick = rng.below(4);
        if (pick == 0 && width >= 3)
            value = kIllegalPosition;
        else if (pick == 1 && width >= 0)
            value = (1 << width) - 1;
    };
    for (int b = 0; b < 22; ++b)
        favour(sf.longBands[static_cast<std::size_t>(b)],
               widths.longBands[static_cast<std::size_t>(b)]);
    for (int b = 0; b < 13; ++b) {
        for (auto& window : sf.shortBands)
            favour(window[static_cast<std::size_t>(b)],
                   widths.shortBands[static_cast<std::size_t>(b)]);
    }
}

// MPEG-1 positions run from 0 to 7 (the illegal one); wider scale factors would say more.
void limitMpeg1Positions(Layer3ScaleFactors& sf) {
    for (int& v : sf.longBands)
        v = std::min(v, kIllegalPosition);
    for (auto& window : sf.shortBands) {
        for (int& v : window)
            v = std::min(v, kIllegalPosition);
    }
}

// One frame: a full left channel, a right channel that stops early.
Layer3Frame intensityFrame(const IntensityCase& k, Rng& rng, int index, double density) {
    Layer3Frame f;
    f.header.version = k.version;
    f.header.samplingIndex = k.samplingIndex;
    f.header.bitrateIndex = 14;
    f.header.mode = 1;
    f.header.modeExtension = 1 | (k.midSide ? 2 : 0);
    f.header.crc = index % 4 == 1;
    const int limit = contentLineLimit(f.header);
    const bool mpeg1 = k.version == MpegVersion::Mpeg1;
    for (int gr = 0; gr < granuleCount(f); ++gr) {
        for (int ch = 0; ch < 2; ++ch) {
            Layer3Channel& c =
                f.granules[static_cast<std::size_t>(gr)][static_cast<std::size_t>(ch)];
            setBlock(c, k.blocks, 2 * index + gr);
            c.scalefac_scale = rng.below(2);
            c.subblock_gain = {rng.below(3), rng.below(3), rng.below(3)};
            // MPEG-2: the right channel's scalefac_compress carries the intensity scale in its
            // lowest bit.
            c.scalefac_compress = mpeg1     ? rng.below(16)
                                  : ch == 0 ? rng.below(512)
                                            : 2 * rng.below(256) + k.intensityScale;
            fillValues(rng, f.header, c, limit, density, 60);
            if (ch == 1) {
                // A mixed block's right channel may also end in its long part.
                const int first = c.mixed_block_flag ? (rng.chance(0.3) ? 2 : 3) : -1;
                if (c.block_type != 2) {
                    silenceFrom(c, longBandBoundaries(f.header)[rng.range(0, 21)]);
                } else {
                    const int last[3] = {rng.range(first, 11), rng.range(first, 11),
                                         rng.range(first, 11)};
                    silenceShortWindows(f.header, c, last);
                    if (last[0] == 2 && last[1] == 2 && last[2] == 2)
                        silenceFrom(c, rng.range(0, firstShortLine(f.header, c)));
                }
                if (mpeg1)
                    keepOneValue(c);
            }
            randomScaleFactors(rng, f, gr, ch);
            if (ch == 1 && mpeg1)
                limitMpeg1Positions(f.granules[static_cast<std::size_t>(gr)][1].sf);
            else if (ch == 1)
                favourSpecialPositions(rng, f);
            codeValues(rng, f, c);
            chooseGain(f, gr, ch, kTargetRms);
        }
    }
    return f;
}

std::vector<std::uint8_t> intensityStream(const IntensityCase& k, std::uint64_t seed,
                                          Coverage& coverage) {
    Rng rng(seed);
    Layer3StreamWriter writer;
    for (int i = 0; i < kFrames; ++i) {
        double density = 0.5;
        for (;;) {
            const Layer3Frame f = intensityFrame(k, rng, i, density);
            if (writer.append(f)) {
                if (k.version != MpegVersion::Mpeg1)
                    countCoverage(f, coverage);
                break;
            }
            if (density < 0.01) {
                ADD_FAILURE() << "frame " << i << " cannot be written: " << writer.lastError();
                return {};
            }
            density *= 0.7;
        }
    }
    return writer.finish();
}

void PrintTo(const IntensityCase& k, std::ostream* os) {
    *os << k.name;
}

class IntensityStereoTest : public testing::TestWithParam<IntensityCase> {};

TEST_P(IntensityStereoTest, MatchesMpg123) {
    const IntensityCase& k = GetParam();
    if (!haveMpg123())
        GTEST_SKIP() << "mpg123 is not installed";
    Coverage coverage;
    const std::vector<std::uint8_t> stream = intensityStream(k, k.seed, coverage);
    ASSERT_FALSE(stream.empty());
    if (k.version != MpegVersion::Mpeg1) {
        EXPECT_GT(coverage.intensityBands, 0);
        EXPECT_GT(coverage.illegalBands, 0);
        EXPECT_GT(coverage.largestBands, 0);
    }

    const OurDecoding ours = decodeWithOurDecoder(stream);
    ASSERT_TRUE(ours.error.empty()) << ours.error;
    EXPECT_EQ(ours.rejectedFrame, -1);
    EXPECT_EQ(ours.frames, kFrames);
    const std::vector<std::int16_t> reference = decodeBytesWithMpg123(stream);
    ASSERT_FALSE(reference.empty()) << "mpg123 decoded nothing";
    const FrameByFrame c = compareFrameByFrame(reference, ours);
    std::cout << "[ figures  ] " << k.name << ": " << coverage.intensityBands
              << " intensity bands, " << coverage.illegalBands << " at the illegal position, "
              << coverage.largestBands << " at their width's largest; " << describe(c) << std::endl;
    EXPECT_EQ(c.referenceFrames, kFrames);
    EXPECT_EQ(c.clippedReferenceSamples, 0);
    EXPECT_LE(c.whole.passBandRms, kMaxPassBandRms) << "first differing frame " << c.firstBadFrame;
}

INSTANTIATE_TEST_SUITE_P(Streams, IntensityStereoTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<IntensityCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
