// Scale-factor reading, MPEG-1 and LSF.
#include "decoder/layer3/Layer3BitReader.h"
#include "decoder/layer3/Layer3Internal.h"
#include "tests/support/BitWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Checks where scale-factor reading stores its values and exactly how many bits it takes. A test
// fills the side information and a BitWriter, hands the writer to start, which points the state's
// reader at those bits, and then calls the MPEG-1 or LSF reading function. The bytes are kept in
// the fixture because the reader goes on using them after start returns. Calling start again
// replaces the data and begins a new bit count, so one test can read twice.
class ScaleFactorTest : public testing::Test {
  protected:
    void start(const BitWriter& w) {
        bytes = w.bytes();
        bytes.resize(bytes.size() + 8, 0);
        readerStart(l3->reader, bytes.data(), static_cast<std::int32_t>(bytes.size()), 0);
        l3->reader.end = static_cast<std::int32_t>(bytes.size());
    }
    std::unique_ptr<Layer3State> l3 = std::make_unique<Layer3State>();
    std::vector<std::uint8_t> bytes;
    GranuleInfo gi{};
    ScaleFactors sf{};
    ScaleFactors granule0{};
};

TEST_F(ScaleFactorTest, Mpeg1LongBlockReadsTwoWidths) {
    gi.scalefac_compress = 13; // slen 3, 3
    BitWriter w;
    for (int b = 0; b < 21; ++b)
        w.put(static_cast<std::uint32_t>(b % 8), 3);
    start(w);
    readScaleFactorsMpeg1(*l3, sf, gi, 0, 0, granule0);
    for (int b = 0; b < 21; ++b)
        EXPECT_EQ(sf.longBands[b], b % 8) << b;
    // Only 21 long bands are transmitted. The entry after them takes no bits and must be 0.
    EXPECT_EQ(sf.longBands[21], 0);
    EXPECT_EQ(readerBitsUsed(l3->reader), 63);
}

TEST_F(ScaleFactorTest, Mpeg1ScfsiCopiesGroupsFromGranuleZero) {
    gi.scalefac_compress = 15; // slen 4, 3
    for (int b = 0; b < 21; ++b)
        granule0.longBands[b] = 9;
    BitWriter w;
    w.put(0xFFFF, 16);
    start(w);
    // Each scfsi bit copies one group of bands from granule 0, the highest bit standing for the
    // lowest bands. All four bits together leave nothing to read, so the ones in the stream must
    // stay unused.
    readScaleFactorsMpeg1(*l3, sf, gi, 0xF, 1, granule0);
    EXPECT_EQ(readerBitsUsed(l3->reader), 0) << "scfsi 1111 reads nothing";
    for (int b = 0; b < 21; ++b)
        EXPECT_EQ(sf.longBands[b], 9);

    // Only the third group (bands 11..15) copied.
    ScaleFactors second{};
    BitWriter w2;
    // Bits for bands 11 to 15 are left out: the stream goes straight from the 4-bit values to the
    // 3-bit ones. Reading the copied group anyway would spoil band 16.
    for (int b = 0; b < 11; ++b)
        w2.put(1, 4);
    for (int b = 16; b < 21; ++b)
        w2.put(2, 3);
    start(w2);
    readScaleFactorsMpeg1(*l3, second, gi, 0x2, 1, granule0);
    EXPECT_EQ(second.longBands[10], 1);
    EXPECT_EQ(second.longBands[11], 9);
    EXPECT_EQ(second.longBands[16], 2);
}

TEST_F(ScaleFactorTest, Mpeg1MixedBlockLeavesTheFirstShortBandsUntouched) {
    gi.block_type = 2;
    gi.mixed_block_flag = 1;
    gi.scalefac_compress = 5; // slen 1, 1
    for (int w = 0; w < 3; ++w) {
        for (int b = 0; b < 3; ++b)
            sf.shortBands[w][b] = 5;
    }
    BitWriter w;
    for (int i = 0; i < 8 + 27; ++i)
        w.putBit(1);
    start(w);
    readScaleFactorsMpeg1(*l3, sf, gi, 0, 0, granule0);
    // Eight long bands, then short bands 3 to 5 with the first width and 6 to 11 with the second,
    // three windows each: 8 + 9 + 18 = 35 bits.
    EXPECT_EQ(readerBitsUsed(l3->reader), 8 + 3 * 3 + 6 * 3);
    for (int win = 0; win < 3; ++win) {
        for (int b = 0; b < 3; ++b)
            EXPECT_EQ(sf.shortBands[win][b], 5);
        for (int b = 3; b < 12; ++b)
            EXPECT_EQ(sf.shortBands[win][b], 1);
        EXPECT_EQ(sf.shortBands[win][12], 0);
    }
}

struct LsfCase {
    int scalefacCompress;
    int intensityRight;
    int preflag;
    int bits; // bits read for a long block
};

// The base fixture takes no parameter, so the parameter interface is added beside it.
class LsfScaleFactorTest : public ScaleFactorTest, public testing::WithParamInterface<LsfCase> {};

TEST_P(LsfScaleFactorTest, WidthsAndPreflagFollowScalefacCompress) {
    const LsfCase c = GetParam();
    gi.scalefac_compress = c.scalefacCompress;
    BitWriter w;
    // The values do not matter here, only the count; 80 bits are more than the largest case, which
    // takes 74.
    w.put(0, 20);
    w.put(0, 20);
    w.put(0, 20);
    w.put(0, 20);
    start(w);
    LsfIntensityInfo info{};
    readScaleFactorsLsf(*l3, sf, gi, c.intensityRight, info);
    // In LSF streams preflag is not transmitted: the reading function derives it and writes it
    // into gi.
    EXPECT_EQ(gi.preflag, c.preflag);
    EXPECT_EQ(readerBitsUsed(l3->reader), c.bits);
}

std::string caseName(const LsfCase& c) {
    return "Compress" + std::to_string(c.scalefacCompress) +
           (c.intensityRight ? "IntensityRight" : "");
}

// GoogleTest lists and reports a case by this instead of the bytes of the struct.
void PrintTo(const LsfCase& c, std::ostream* os) {
    *os << caseName(c);
}

// The widths follow from the code by division. For 399, 399 / 16 = 24 splits into 24 / 5 = 4 and
// 24 % 5 = 4, and the remainder 15 into 15 / 4 = 3 and 15 % 4 = 3. For 511, 511 - 500 = 11 gives
// 11 / 3 = 3 and 11 % 3 = 2.
INSTANTIATE_TEST_SUITE_P(Cases, LsfScaleFactorTest,
                         testing::Values(LsfCase{0, 0, 0, 0},
                                         // c = 399: slen (4, 4, 3, 3) over groups (6, 5, 5, 5)
                                         LsfCase{399, 0, 0, 6 * 4 + 5 * 4 + 5 * 3 + 5 * 3},
                                         // c = 500: slen (0, 0): preflag set
                                         LsfCase{500, 0, 1, 0},
                                         // c = 511: d = 11: slen (3, 2) over groups (11, 10)
                                         LsfCase{511, 0, 1, 11 * 3 + 10 * 2},
                                         // the right channel of intensity stereo never sets
                                         // preflag: e = 255, slen (3, 2) over
                                         // groups (8, 8)
                                         LsfCase{511, 1, 0, 8 * 3 + 8 * 2}),
                         [](const auto& info) { return caseName(info.param); });

TEST_F(ScaleFactorTest, LsfIntensityRightRecordsTheGroups) {
    // The lowest bit is the intensity scale and the rest is e. For 40 the widths are 40 / 36 = 1,
    // then 4 / 6 = 0 and 4 % 6 = 4 from the remainder 4.
    gi.scalefac_compress = 2 * 40 + 1; // intensity scale 1, e = 40: slen (1, 0, 4)
    BitWriter w;
    w.put(0, 20);
    w.put(0, 20);
    start(w);
    LsfIntensityInfo info{};
    readScaleFactorsLsf(*l3, sf, gi, 1, info);
    EXPECT_EQ(info.intensityScale, 1);
    EXPECT_EQ(info.slen[0], 1);
    EXPECT_EQ(info.slen[1], 0);
    EXPECT_EQ(info.slen[2], 4);
    EXPECT_EQ(info.bandCount[0], 7);
    EXPECT_EQ(info.bandCount[2], 7);
}

} // namespace
