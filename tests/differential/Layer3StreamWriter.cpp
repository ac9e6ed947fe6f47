/*
 * Turns Layer III frame content into a byte stream, including main data that starts in the slots
 * of earlier frames. For each frame, append validates the header and every coded channel, encodes
 * scale factors and Huffman data, and places the result in mainStream, a run of main data without
 * headers or side info. The frame's head is kept apart with the position of its slot, and finish
 * weaves heads and slots together. Frames must be appended in stream order, since each placement
 * depends on where the previous data and slots ended. scaleFactorWidths and regionStarts serve
 * checking, encoding and content generation alike, which keeps them in agreement.
 */
#include "tests/differential/Layer3StreamWriter.h"

#include "decoder/layer3/Layer3Internal.h"
#include "tests/differential/HuffmanCodebook.h"

#include <algorithm>
#include <cstdlib>

namespace {

// MPEG-1 (slen1, slen2) by scalefac_compress.
constexpr int kMpeg1Slen[16][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {3, 0}, {1, 1}, {1, 2}, {1, 3},
                                   {2, 1}, {2, 2}, {2, 3}, {3, 1}, {3, 2}, {3, 3}, {4, 2}, {4, 3}};

// MPEG-2 scale factors per group, as the standard counts them: [table][block kind][group] with
// block kinds long, short, mixed; short counts are values (three per band), and a mixed row's
// first group is the 6 long bands followed by short bands.
constexpr int kLsfValuesPerGroup[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},
    {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}},
    {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},
    {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}},
};

// Unpacked scalefac_compress outside MPEG-1: `slen` holds the bit width for each of four groups
// and `table` the row of kLsfValuesPerGroup that says how many values each group has.
struct LsfSlen {
    int table = 0;
    std::array<int, 4> slen{};
    bool preflag = false;
};

// Splits the 9-bit scalefac_compress, whose ranges pack the widths in mixed radix. `c` must be
// 0..511.
LsfSlen lsfSlen(int c, bool intensityRight) {
    LsfSlen s;
    if (!intensityRight) {
        if (c < 400) {
            // Two base-5 digits above two 2-bit fields: 213 has 213 >> 4 = 13, giving 2 and 3, and
            // low bits 0101, giving 1 and 1.
            s.slen = {(c >> 4) / 5, (c >> 4) % 5, (c & 15) >> 2, c & 3};
            s.table = 0;
        } else if (c < 500) {
            // Here the offset packs two base-5 digits and one 2-bit field: 450 leaves 50, so 50 >>
            // 2 = 12 gives 2 and 2, and the low bits give 2.
            const int d = c - 400;
            s.slen = {(d >> 2) / 5, (d >> 2) % 5, d & 3, 0};
            s.table = 1;
        } else {
            const int d = c - 500;
            s.slen = {d / 3, d % 3, 0, 0};
            s.table = 2;
            s.preflag = true;
        }
        return s;
    }
    // The lowest bit selects the intensity scale and says nothing about widths, so values 200 and
    // 201 both give e = 100 and the widths 2, 4 and 4.
    const int e = c >> 1;
    if (e < 180) {
        s.slen = {e / 36, (e % 36) / 6, (e % 36) % 6, 0};
        s.table = 3;
    } else if (e < 244) {
        const int d = e - 180;
        s.slen = {d >> 4, (d >> 2) & 3, d & 3, 0};
        s.table = 4;
    } else {
        const int d = e - 244;
        s.slen = {d / 3, d % 3, 0, 0};
        s.table = 5;
    }
    return s;
}

int boundaryRow(const MpegHeaderFields& h) {
    // The boundary tables hold three sampling rates per version in the order MPEG-2, MPEG-1,
    // MPEG-2.5; MPEG-1 with samplingIndex 2 is row 5.
    const int v = h.version == MpegVersion::Mpeg2 ? 0 : (h.version == MpegVersion::Mpeg1 ? 1 : 2);
    return h.samplingIndex + 3 * v;
}

} // namespace

const std::int16_t* longBandBoundaries(const MpegHeaderFields& h) {
    return kLongBandBoundaries[boundaryRow(h)];
}

// The entries count lines within one window; in the whole spectrum a band starts at three times
// its entry.
const std::int16_t* shortBandBoundaries(const MpegHeaderFields& h) {
    return kShortBandBoundaries[boundaryRow(h)];
}

// False for MPEG-1 even when intensity stereo is on, because only the lower sampling rate versions
// read scalefac_compress differently for the right channel.
bool isIntensityRight(const Layer3Frame& f, int channel) {
    return channel == 1 && f.header.version != MpegVersion::Mpeg1 && f.header.mode == 1 &&
           (f.header.modeExtension & 1);
}

ScaleFactorWidths scaleFactorWidths(const Layer3Frame& f, int granule, int channel) {
    ScaleFactorWidths w;
    // -1 marks a band whose scale factor is not sent; 0 marks one that belongs to a group but
    // takes no bits, so its value has to be 0. The top bands, long 21 and short 12, stay at -1.
    w.longBands.fill(-1);
    w.shortBands.fill(-1);
    const Layer3Channel& c =
        f.granules[static_cast<std::size_t>(granule)][static_cast<std::size_t>(channel)];
    const bool shortBlock = c.block_type == 2;
    if (f.header.version == MpegVersion::Mpeg1) {
        // Indexes the table directly, so scalefac_compress must be 0..15 here. checkChannel tests
        // that before it calls this function.
        const int slen1 = kMpeg1Slen[c.scalefac_compress][0];
        const int slen2 = kMpeg1Slen[c.scalefac_compress][1];
        if (shortBlock) {
            const int firstShort = c.mixed_block_flag ? 3 : 0;
            // The 8 long bands of a mixed block use slen1, as do its short bands 3..5; short bands
            // 6..11 use slen2.
            for (int b = 0; c.mixed_block_flag && b < 8; ++b)
                w.longBands[static_cast<std::size_t>(b)] = slen1;
            for (int b = firstShort; b < 12; ++b)
                w.shortBands[static_cast<std::size_t>(b)] = b < 6 ? slen1 : slen2;
            return w;
        }
        static constexpr int kGroupStart[5] = {0, 6, 11, 16, 21};
        const int scfsi = granule == 1 ? f.scfsi[static_cast<std::size_t>(channel)] : 0;
        for (int g = 0; g < 4; ++g) {
            // The highest scfsi bit belongs to the lowest group: scfsi 10 (binary 1010) leaves out
            // bands 0..5 and 11..15, which granule 1 takes over from granule 0.
            if (scfsi & (8 >> g))
                continue;
            for (int b = kGroupStart[g]; b < kGroupStart[g + 1]; ++b)
                w.longBands[static_cast<std::size_t>(b)] = b < 11 ? slen1 : slen2;
        }
        return w;
    }
    const LsfSlen s = lsfSlen(c.scalefac_compress, isIntensityRight(f, channel));
    const int kind = shortBlock ? (c.mixed_block_flag ? 2 : 1) : 0;
    int longBand = 0;
    int shortBand = c.mixed_block_flag && shortBlock ? 3 : 0;
    for (int g = 0; g < 4; ++g) {
        int values = kLsfValuesPerGroup[s.table][kind][g];
        // Takes the 6 long bands out of a mixed block's first group; the rest are short values,
        // three per band. Row {15, 18, 0, 0} gives 6 long bands, then 9 / 3 = 3 short bands (3..5)
        // and 18 / 3 = 6 more (6..11).
        if (kind == 2 && g == 0) {
            for (; longBand < 6; ++longBand)
                w.longBands[static_cast<std::size_t>(longBand)] = s.slen[0];
            values -= 6;
        }
        if (kind == 0) {
            for (int i = 0; i < values; ++i)
                w.longBands[static_cast<std::size_t>(longBand++)] =
                    s.slen[static_cast<std::size_t>(g)];
        } else {
            for (int i = 0; i < values / 3; ++i)
                w.shortBands[static_cast<std::size_t>(shortBand++)] =
                    s.slen[static_cast<std::size_t>(g)];
        }
    }
    return w;
}

// The counts are stored one less than the number of long bands in a region: counts 3 and 2 start
// region 1 at band 4 and region 2 at band 7.
std::array<int, 2> regionStarts(const Layer3Frame& f, const Layer3Channel& c) {
    const std::int16_t* longB = longBandBoundaries(f.header);
    int r0 = c.region0_count;
    int r1 = c.region1_count;
    // Other block types do not send the counts and use fixed ones. Both pairs add up to 20, so the
    // second start is boundary 22 and region 2 is empty. Long boundaries are used even for short
    // blocks, as the regions count coded lines.
    if (c.block_type != 0) {
        const bool lsfShort = f.header.version != MpegVersion::Mpeg1 && c.block_type == 2;
        r0 = lsfShort ? 5 : 7;
        r1 = lsfShort ? 15 : 13;
    }
    return {longB[std::min(r0 + 1, 22)], longB[std::min(r0 + r1 + 2, 22)]};
}

namespace {

std::string channelName(int granule, int channel) {
    return "granule " + std::to_string(granule) + " channel " + std::to_string(channel);
}

// Why the content of one granule and channel cannot be written, or empty.
std::string checkChannel(const Layer3Frame& f, int granule, int channel) {
    const Layer3Channel& c =
        f.granules[static_cast<std::size_t>(granule)][static_cast<std::size_t>(channel)];
    const std::string at = channelName(granule, channel) + ": ";
    const bool mpeg1 = f.header.version == MpegVersion::Mpeg1;
    if (c.global_gain < 0 || c.global_gain > 255)
        return at + "global_gain out of range";
    // Must come before scaleFactorWidths below, which uses the value as a table index for MPEG-1.
    if (c.scalefac_compress < 0 || c.scalefac_compress >= (mpeg1 ? 16 : 512))
        return at + "scalefac_compress out of range";
    if (c.block_type < 0 || c.block_type > 3 || (c.mixed_block_flag && c.block_type != 2))
        return at + "block type";
    // Keeps the pairs and quadruples within the 576 values, so encodeChannel can read them without
    // checks of its own.
    if (c.bigValues < 0 || c.bigValues > 288 || c.count1Quads < 0 ||
        2 * c.bigValues + 4 * c.count1Quads > 576)
        return at + "region sizes";
    if (c.block_type == 0 &&
        (c.region0_count > 15 || c.region1_count > 7 || c.region0_count + c.region1_count > 20))
        return at + "region counts";
    if (!mpeg1 && c.preflag)
        return at + "preflag is implied in MPEG-2";
    const std::array<int, 2> starts = regionStarts(f, c);
    const int n = 2 * c.bigValues;
    for (int i = 0; i < 576; ++i) {
        const int v = std::abs(c.values[static_cast<std::size_t>(i)]);
        // Lines after the last quadruple are not coded and would decode as zero, so a value there
        // would be lost silently.
        if (i >= n + 4 * c.count1Quads) {
            if (v != 0)
                return at + "value beyond the coded regions at line " + std::to_string(i);
            continue;
        }
        if (i >= n) {
            if (v > 1)
                return at + "count-1 value above 1 at line " + std::to_string(i);
            continue;
        }
        const int region = i < starts[0] ? 0 : (i < starts[1] ? 1 : 2);
        const int table = c.table_select[static_cast<std::size_t>(region)];
        // Tables 4 and 14 are undefined in the standard. The table is tested even where the values
        // are zero, because encodeChannel looks up a code for zero pairs too, unless the table is
        // 0.
        if (table == 4 || table == 14 || table < 0 || table > 31)
            return at + "table " + std::to_string(table) + " does not exist";
        const int max = huffmanTableMaxValue(table) == 15
                            ? 15 + (1 << huffmanTableLinbits(table)) - 1
                            : huffmanTableMaxValue(table);
        if (v > max)
            return at + "value " + std::to_string(v) + " too big for table " +
                   std::to_string(table) + " at line " + std::to_string(i);
    }
    const ScaleFactorWidths widths = scaleFactorWidths(f, granule, channel);
    for (int b = 0; b < 22; ++b) {
        const int v = c.sf.longBands[static_cast<std::size_t>(b)];
        const int w = widths.longBands[static_cast<std::size_t>(b)];
        // Bands with width -1 are skipped because their values are not written; scale factors
        // copied from granule 0 may therefore stand there. Width 0 accepts only 0, as 1 << 0 is 1.
        if (w >= 0 && (v < 0 || v >= (1 << w)))
            return at + "long scale factor " + std::to_string(b) + " too wide";
    }
    for (int b = 0; b < 13; ++b) {
        const int w = widths.shortBands[static_cast<std::size_t>(b)];
        for (int win = 0; win < 3 && w >= 0; ++win) {
            const int v =
                c.sf.shortBands[static_cast<std::size_t>(win)][static_cast<std::size_t>(b)];
            if (v < 0 || v >= (1 << w))
                return at + "short scale factor " + std::to_string(b) + " too wide";
        }
    }
    // scfsi shares groups of long bands, so both granules need long-band scale factors.
    if (mpeg1 && granule == 1 && f.scfsi[static_cast<std::size_t>(channel)] != 0) {
        if (c.block_type == 2 || f.granules[0][static_cast<std::size_t>(channel)].block_type == 2)
            return at + "scfsi with short blocks";
    }
    return {};
}

// Writes one big-value pair: the code word, then escape bits and sign of x, then those of y. With
// 4 linbits, (-20, 3) uses the code for (15, 3), then 5 in 4 bits, sign 1, and for y only sign 0.
// A magnitude of exactly 15 still writes escape bits of zero in such a table. checkChannel has
// made sure the excess fits.
void putPair(BitWriter& w, int table, int x, int y) {
    const int linbits = huffmanTableLinbits(table);
    const int ax = std::abs(x);
    const int ay = std::abs(y);
    const HuffmanCode code = huffmanPairCode(table, std::min(ax, 15), std::min(ay, 15));
    w.put(code.bits, code.length);
    if (linbits > 0 && ax >= 15)
        w.put(static_cast<std::uint32_t>(ax - 15), linbits);
    if (ax != 0)
        w.put(x < 0 ? 1 : 0, 1);
    if (linbits > 0 && ay >= 15)
        w.put(static_cast<std::uint32_t>(ay - 15), linbits);
    if (ay != 0)
        w.put(y < 0 ? 1 : 0, 1);
}

// Part 2 (scale factors) and part 3 (Huffman data) of one granule and channel.
BitWriter encodeChannel(const Layer3Frame& f, int granule, int channel) {
    // Relies on checkChannel having passed. The bit count of the result becomes part2_3_length, so
    // nothing is padded here.
    BitWriter w;
    const Layer3Channel& c =
        f.granules[static_cast<std::size_t>(granule)][static_cast<std::size_t>(channel)];
    const ScaleFactorWidths widths = scaleFactorWidths(f, granule, channel);
    // Long bands first (a mixed block's long part precedes its short part), then short bands
    // window by window.
    for (int b = 0; b < 22; ++b) {
        const int width = widths.longBands[static_cast<std::size_t>(b)];
        if (width > 0)
            w.put(static_cast<std::uint32_t>(c.sf.longBands[static_cast<std::size_t>(b)]), width);
    }
    for (int b = 0; b < 13; ++b) {
        const int width = widths.shortBands[static_cast<std::size_t>(b)];
        // The three windows of a band are written together before the next band. Widths of 0 and
        // -1 both write nothing.
        for (int win = 0; win < 3 && width > 0; ++win) {
            w.put(static_cast<std::uint32_t>(
                      c.sf.shortBands[static_cast<std::size_t>(win)][static_cast<std::size_t>(b)]),
                  width);
        }
    }
    const std::array<int, 2> starts = regionStarts(f, c);
    const int n = 2 * c.bigValues;
    for (int i = 0; i < n; i += 2) {
        const int region = i < starts[0] ? 0 : (i < starts[1] ? 1 : 2);
        const int table = c.table_select[static_cast<std::size_t>(region)];
        // Table 0 has no code words: its pairs cost no bits and decode as zeros.
        if (table != 0)
            putPair(w, table, c.values[static_cast<std::size_t>(i)],
                    c.values[static_cast<std::size_t>(i + 1)]);
    }
    for (int q = 0; q < c.count1Quads; ++q) {
        const int* v = c.values.data() + n + 4 * q;
        int pattern = 0;
        // The first of the four values is the highest bit: 0, -1, 0, 1 gives pattern 0101 = 5, and
        // after the code word come sign bits 1 and 0.
        for (int j = 0; j < 4; ++j)
            pattern |= (v[j] != 0 ? 1 : 0) << (3 - j);
        const HuffmanCode code = count1Code(c.count1TableB, pattern);
        w.put(code.bits, code.length);
        for (int j = 0; j < 4; ++j) {
            if (v[j] != 0)
                w.put(v[j] < 0 ? 1 : 0, 1);
        }
    }
    return w;
}

// The field order is fixed by the format, and the fields fill whole bytes exactly. Each channel of
// a granule takes 59 bits in MPEG-1, so mono is 9 + 5 + 4 + 2 * 59 = 136 bits, the 17 bytes that
// append reserves.
void writeSideInfo(BitWriter& w, const Layer3Frame& f, int mainDataBegin,
                   const std::array<std::array<int, 2>, 2>& part23) {
    const bool mpeg1 = f.header.version == MpegVersion::Mpeg1;
    const int channels = channelCount(f.header);
    w.put(static_cast<std::uint32_t>(mainDataBegin), mpeg1 ? 9 : 8);
    // Private bits; their number varies so that the side info ends on a byte boundary.
    w.put(0, mpeg1 ? (channels == 1 ? 5 : 3) : (channels == 1 ? 1 : 2));
    if (mpeg1) {
        for (int ch = 0; ch < channels; ++ch)
            w.put(static_cast<std::uint32_t>(f.scfsi[static_cast<std::size_t>(ch)]), 4);
    }
    for (int gr = 0; gr < granuleCount(f); ++gr) {
        for (int ch = 0; ch < channels; ++ch) {
            const Layer3Channel& c =
                f.granules[static_cast<std::size_t>(gr)][static_cast<std::size_t>(ch)];
            w.put(static_cast<std::uint32_t>(
                      part23[static_cast<std::size_t>(gr)][static_cast<std::size_t>(ch)]),
                  12);
            w.put(static_cast<std::uint32_t>(c.bigValues), 9);
            w.put(static_cast<std::uint32_t>(c.global_gain), 8);
            w.put(static_cast<std::uint32_t>(c.scalefac_compress), mpeg1 ? 4 : 9);
            w.put(c.block_type != 0 ? 1 : 0, 1);
            // Both branches take 22 bits, so the side info size does not depend on the block type.
            // This one has two tables and the subblock gains in place of the third table and the
            // region counts.
            if (c.block_type != 0) {
                w.put(static_cast<std::uint32_t>(c.block_type), 2);
                w.put(c.mixed_block_flag ? 1 : 0, 1);
                for (int i = 0; i < 2; ++i)
                    w.put(static_cast<std::uint32_t>(c.table_select[static_cast<std::size_t>(i)]),
                          5);
                for (int i = 0; i < 3; ++i)
                    w.put(static_cast<std::uint32_t>(c.subblock_gain[static_cast<std::size_t>(i)]),
                          3);
            } else {
                for (int i = 0; i < 3; ++i)
                    w.put(static_cast<std::uint32_t>(c.table_select[static_cast<std::size_t>(i)]),
                          5);
                w.put(static_cast<std::uint32_t>(c.region0_count), 4);
                w.put(static_cast<std::uint32_t>(c.region1_count), 3);
            }
            // The lower sampling rate versions have no preflag bit; a scalefac_compress of 500 or
            // more implies it there, except for an intensity right channel.
            if (mpeg1)
                w.put(c.preflag ? 1 : 0, 1);
            w.put(static_cast<std::uint32_t>(c.scalefac_scale), 1);
            w.put(c.count1TableB ? 1 : 0, 1);
        }
    }
}

} // namespace

// Adds one frame, or returns false with `error` set. Placement state changes only after the last
// check, so a rejected frame leaves the stream as it was and the caller may append another.
bool Layer3StreamWriter::append(const Layer3Frame& frame) {
    const MpegHeaderFields& h = frame.header;
    // Bit rate index 0 (free format) and 15 (forbidden) are refused, as the slot size is computed
    // from the index. The mode extension has a meaning only in joint stereo, mode 1.
    if (h.layer != 3 || h.bitrateIndex < 1 || h.bitrateIndex > 14 || h.samplingIndex < 0 ||
        h.samplingIndex > 2 || h.mode < 0 || h.mode > 3 || (h.mode != 1 && h.modeExtension != 0)) {
        error = "header fields out of range: " + describe(h);
        return false;
    }
    const bool mpeg1 = h.version == MpegVersion::Mpeg1;
    const int channels = channelCount(h);
    BitWriter main;
    std::array<std::array<int, 2>, 2> part23{};
    for (int gr = 0; gr < granuleCount(frame); ++gr) {
        for (int ch = 0; ch < channels; ++ch) {
            error = checkChannel(frame, gr, ch);
            if (!error.empty())
                return false;
            const BitWriter bits = encodeChannel(frame, gr, ch);
            // part2_3_length is a 12-bit field and counts scale factors and Huffman data together.
            if (bits.bitCount() > 4095) {
                error = channelName(gr, ch) + ": part2_3_length above 4095 bits";
                return false;
            }
            part23[static_cast<std::size_t>(gr)][static_cast<std::size_t>(ch)] =
                static_cast<int>(bits.bitCount());
            appendBits(main, bits.bytes(), bits.bitCount());
        }
    }
    // Channels and granules follow each other without padding. Only the end of the frame's data is
    // aligned, because main_data_begin counts whole bytes.
    main.align();

    const int sideInfoBytes = mpeg1 ? (channels == 1 ? 17 : 32) : (channels == 1 ? 9 : 17);
    const int headBytes = 4 + (h.crc ? 2 : 0) + sideInfoBytes;
    const int slotBytes = frameBytes(h) - headBytes;
    const int mainBytes = static_cast<int>(main.bytes().size());
    const int maxBegin = mpeg1 ? 511 : 255;
    const int dataEnd = static_cast<int>(mainStream.size());
    // With the reservoir on, data starts right after the previous frame's, but no further back
    // than main_data_begin can express. For MPEG-1 with slotsEnd 1000, a dataEnd of 900 gives
    // start 900 and a distance of 100; a dataEnd of 400 gives start 489 and the maximum, 511.
    const int start = reservoir ? std::max(dataEnd, slotsEnd - maxBegin) : slotsEnd;
    // Data may reach back into earlier slots but must end within this frame's own slot. That also
    // keeps the next frame's dataEnd from passing slotsEnd, so main_data_begin cannot become
    // negative. slotBytes is negative when the frame is too short even for its head.
    if (slotBytes < 0 || start + mainBytes > slotsEnd + slotBytes) {
        error = "main data of " + std::to_string(mainBytes) + " bytes does not fit the frame (" +
                std::to_string(slotsEnd + slotBytes - start) + " bytes available)";
        return false;
    }
    const int mainDataBegin = slotsEnd - start;

    BitWriter header;
    writeHeader(header, h);
    BitWriter side;
    writeSideInfo(side, frame, mainDataBegin, part23);
    Pending p;
    p.head = header.bytes();
    if (h.crc) {
        // The CRC covers header and side info but stands between them, so both are built first. It
        // is stored high byte first.
        const std::uint16_t crc = frameCrc(header.bytes(), side.bytes(), side.bitCount());
        p.head.push_back(static_cast<std::uint8_t>(crc >> 8));
        p.head.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    }
    p.head.insert(p.head.end(), side.bytes().begin(), side.bytes().end());
    // Positions count main data bytes only, without heads, just as main_data_begin does.
    p.slotStart = slotsEnd;
    p.slotBytes = slotBytes;
    frames.push_back(std::move(p));
    begins.push_back(mainDataBegin);

    // Fills slot bytes that no frame uses with zeros up to the start. It never cuts data off,
    // since start is not before the old end.
    mainStream.resize(static_cast<std::size_t>(start), 0);
    mainStream.insert(mainStream.end(), main.bytes().begin(), main.bytes().end());
    slotsEnd += slotBytes;
    return true;
}

// Output waits until here because a later frame's data may lie in an earlier frame's slot. It
// changes no state, so more frames can be appended afterwards and the stream built again.
std::vector<std::uint8_t> Layer3StreamWriter::finish() const {
    std::vector<std::uint8_t> out;
    for (const Pending& p : frames) {
        out.insert(out.end(), p.head.begin(), p.head.end());
        for (int i = 0; i < p.slotBytes; ++i) {
            const std::size_t at = static_cast<std::size_t>(p.slotStart + i);
            // Slots beyond the last main data byte are filled with zeros, so each frame keeps its
            // full length.
            out.push_back(at < mainStream.size() ? mainStream[at] : 0);
        }
    }
    return out;
}
