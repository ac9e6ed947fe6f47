/*
 * Writes a Layer II frame description out as the bytes of one frame. The header selects an
 * allocation table, which decides how many subbands there are, how wide their allocation fields
 * are and which class of quantiser a value stands for. writeLayer2Frame first checks the
 * description against that table, then joins header, optional CRC, protected part and the rest,
 * and pads to the frame's length. layer2ContentBits runs the same two content writers without the
 * checks, to measure how much room a frame needs.
 */
#include "tests/differential/Layer2StreamWriter.h"

#include "decoder/Layer2Tables.h"

#include <algorithm>

namespace {

// In these classes three samples share one code, which saves bits because 3, 5 and 9 levels are
// not close to a power of two. The 27, 125 and 729 combinations fit in 5, 7 and 10 bits.
bool grouped(int cls) {
    return cls == 1 || cls == 2 || cls == 4;
}

int sampleBits(int cls) {
    switch (cls) {
    case 1:
        return 5; // three samples per code
    case 2:
        return 7;
    case 3:
        return 3;
    case 4:
        return 10;
    default:
        // Class 5 takes 4 bits for its 15 levels. Class 0 has no samples and must be skipped
        // before asking.
        return cls - 1;
    }
}

// Channels whose samples and allocation subband sb codes on its own.
int codedChannels(const MpegHeaderFields& h, int sb, int bound) {
    if (channelCount(h) == 1)
        return 1;
    return sb < bound ? 2 : 1;
}

// Visits both channels of a stereo frame even from the bound upwards, where the samples are
// shared, because selections and scale factors are still written per channel.
template <typename Fn> void forEachAllocated(const Layer2Frame& f, int subbands, Fn fn) {
    for (int sb = 0; sb < subbands; ++sb) {
        for (int ch = 0; ch < channelCount(f.header); ++ch) {
            if (f.allocation[static_cast<std::size_t>(sb)][static_cast<std::size_t>(ch)] != 0)
                fn(sb, ch);
        }
    }
}

} // namespace

const Layer2AllocationTable* layer2TableFor(const MpegHeaderFields& h) {
    return selectLayer2Table(h.version == MpegVersion::Mpeg1 ? 1 : 0, h.samplingIndex,
                             h.bitrateIndex, h.mode);
}

int layer2Subbands(const Layer2AllocationTable& table) {
    return table.subbands[0] + table.subbands[1] + table.subbands[2] + table.subbands[3];
}

namespace {

// Finds the group by adding up the group sizes. With sizes 3, 8, 12 and 7, subband 10 is in group
// 1, as 10 is below 3 + 8. A subband past the end counts as group 3.
int groupOf(const Layer2AllocationTable& table, int subband) {
    int end = 0;
    for (int g = 0; g < 4; ++g) {
        end += table.subbands[g];
        if (subband < end)
            return g;
    }
    return 3;
}

} // namespace

int layer2AllocationWidth(const Layer2AllocationTable& table, int subband) {
    return layer2AllocationBits[groupOf(table, subband)];
}

int layer2Class(const Layer2AllocationTable& table, int subband, int value) {
    return table.classes[groupOf(table, subband)][value];
}

int layer2Levels(int cls) {
    static constexpr int kGroupedLevels[5] = {0, 3, 5, 7, 9};
    return cls <= 4 ? kGroupedLevels[cls] : (1 << (cls - 1)) - 1;
}

// First subband whose samples both channels share. Without joint stereo there is none, so the
// result is the subband count. Mode extension 2 gives 12, or 8 if the table has just 8 subbands.
int layer2Bound(const MpegHeaderFields& h, int subbands) {
    if (h.mode != 1)
        return subbands;
    return std::min(4 * (h.modeExtension + 1), subbands);
}

namespace {

// Allocation and scale-factor selection: the bits the CRC protects.
void writeProtectedPart(BitWriter& w, const Layer2Frame& f, const Layer2AllocationTable& table) {
    const int subbands = layer2Subbands(table);
    const int bound = layer2Bound(f.header, subbands);
    for (int sb = 0; sb < subbands; ++sb) {
        for (int ch = 0; ch < codedChannels(f.header, sb, bound); ++ch)
            w.put(static_cast<std::uint32_t>(
                      f.allocation[static_cast<std::size_t>(sb)][static_cast<std::size_t>(ch)]),
                  layer2AllocationWidth(table, sb));
    }
    forEachAllocated(f, subbands, [&](int sb, int ch) {
        w.put(static_cast<std::uint32_t>(
                  f.scfsi[static_cast<std::size_t>(sb)][static_cast<std::size_t>(ch)]),
              2);
    });
}

// Scale factors come first, then 12 rounds of three samples for the subbands that have an
// allocation, 36 samples in all per coded channel. A decoder reads in this same order, so the
// loops cannot be swapped.
void writeRest(BitWriter& w, const Layer2Frame& f, const Layer2AllocationTable& table) {
    const int subbands = layer2Subbands(table);
    const int bound = layer2Bound(f.header, subbands);
    forEachAllocated(f, subbands, [&](int sb, int ch) {
        const auto& sf = f.scaleFactors[static_cast<std::size_t>(sb)][static_cast<std::size_t>(ch)];
        switch (f.scfsi[static_cast<std::size_t>(sb)][static_cast<std::size_t>(ch)]) {
        case 0:
            w.put(static_cast<std::uint32_t>(sf[0]), 6);
            w.put(static_cast<std::uint32_t>(sf[1]), 6);
            w.put(static_cast<std::uint32_t>(sf[2]), 6);
            break;
        case 1: // the first two parts share one
            w.put(static_cast<std::uint32_t>(sf[0]), 6);
            w.put(static_cast<std::uint32_t>(sf[2]), 6);
            break;
        case 3: // the last two parts share one
            w.put(static_cast<std::uint32_t>(sf[0]), 6);
            w.put(static_cast<std::uint32_t>(sf[1]), 6);
            break;
        // Selection 2: one scale factor serves all three parts.
        default:
            w.put(static_cast<std::uint32_t>(sf[0]), 6);
            break;
        }
    });
    for (int gr = 0; gr < 12; ++gr) {
        for (int sb = 0; sb < subbands; ++sb) {
            for (int ch = 0; ch < codedChannels(f.header, sb, bound); ++ch) {
                const int value =
                    f.allocation[static_cast<std::size_t>(sb)][static_cast<std::size_t>(ch)];
                const int cls = layer2Class(table, sb, value);
                if (cls == 0)
                    continue;
                const auto& s =
                    f.samples[static_cast<std::size_t>(sb)][static_cast<std::size_t>(ch)];
                const std::size_t at = static_cast<std::size_t>(3 * gr);
                if (grouped(cls)) {
                    const int levels = layer2Levels(cls);
                    // The first sample is the lowest digit in base levels: 2, 0, 1 with 3 levels
                    // give 2 + 3 * (0 + 3 * 1) = 11. A sample must stay below levels, or it would
                    // carry into the next digit.
                    const int code = s[at] + levels * (s[at + 1] + levels * s[at + 2]);
                    w.put(static_cast<std::uint32_t>(code), sampleBits(cls));
                } else {
                    for (int j = 0; j < 3; ++j)
                        w.put(static_cast<std::uint32_t>(s[at + static_cast<std::size_t>(j)]),
                              sampleBits(cls));
                }
            }
        }
    }
}

} // namespace

// Bits of allocation, selection, scale factors and samples; header and CRC are not counted.
// Without a table for the header the result is 0.
int layer2ContentBits(const Layer2Frame& f) {
    const Layer2AllocationTable* table = layer2TableFor(f.header);
    if (table == nullptr)
        return 0;
    BitWriter w;
    writeProtectedPart(w, f, *table);
    writeRest(w, f, *table);
    return static_cast<int>(w.bitCount());
}

// On failure returns no bytes and says why in error; on success error is left as it was.
std::vector<std::uint8_t> writeLayer2Frame(const Layer2Frame& f, std::string& error) {
    const Layer2AllocationTable* table = layer2TableFor(f.header);
    if (table == nullptr || f.header.layer != 2) {
        error = "no Layer II allocation table for " + describe(f.header);
        return {};
    }
    const int subbands = layer2Subbands(*table);
    const int bound = layer2Bound(f.header, subbands);
    // Looks at all 32 subbands and both channels, so that an allocation beyond the table or in the
    // absent channel of a mono frame is refused instead of silently dropped.
    for (int sb = 0; sb < 32; ++sb) {
        for (int ch = 0; ch < 2; ++ch) {
            const int value =
                f.allocation[static_cast<std::size_t>(sb)][static_cast<std::size_t>(ch)];
            if (value == 0)
                continue;
            // A shared subband has its allocation written once, from channel 0, so channel 1 must
            // hold the same value.
            const bool shared = ch == 1 && sb >= bound;
            // The order matters: layer2Class uses value as an index, so the range tests have to
            // come before it.
            if (sb >= subbands || ch >= channelCount(f.header) ||
                value >= (1 << layer2AllocationWidth(*table, sb)) ||
                layer2Class(*table, sb, value) == 0 ||
                (shared && value != f.allocation[static_cast<std::size_t>(sb)][0])) {
                error = "allocation of subband " + std::to_string(sb) + " channel " +
                        std::to_string(ch) + " is not valid";
                return {};
            }
            const auto& sf =
                f.scaleFactors[static_cast<std::size_t>(sb)][static_cast<std::size_t>(ch)];
            const int scfsi = f.scfsi[static_cast<std::size_t>(sb)][static_cast<std::size_t>(ch)];
            // Parts left out of the stream must equal the one that replaces them. Selection 1
            // writes sf[0] and sf[2], so 10, 10, 20 passes and 10, 12, 20 does not.
            const bool consistent = (scfsi != 1 || sf[1] == sf[0]) &&
                                    (scfsi != 2 || (sf[1] == sf[0] && sf[2] == sf[0])) &&
                                    (scfsi != 3 || sf[2] == sf[1]);
            // 63 would fit the 6-bit field but is refused as well.
            if (!consistent || sf[0] > 62 || sf[1] > 62 || sf[2] > 62) {
                error = "scale factors of subband " + std::to_string(sb) + " channel " +
                        std::to_string(ch) + " do not match their selection";
                return {};
            }
        }
    }
    // Header and protected part are written separately because the CRC is computed over both yet
    // stands between them in the frame.
    BitWriter header;
    writeHeader(header, f.header);
    BitWriter protectedPart;
    writeProtectedPart(protectedPart, f, *table);
    BitWriter w;
    appendBits(w, header.bytes(), header.bitCount());
    if (f.header.crc) {
        const std::uint16_t crc =
            frameCrc(header.bytes(), protectedPart.bytes(), protectedPart.bitCount());
        w.put(crc, 16);
    }
    appendBits(w, protectedPart.bytes(), protectedPart.bitCount());
    writeRest(w, f, *table);
    const std::size_t bytes = static_cast<std::size_t>(frameBytes(f.header));
    if (w.bitCount() > 8 * bytes) {
        error = "content of " + std::to_string(w.bitCount()) + " bits does not fit " +
                std::to_string(bytes) + " bytes";
        return {};
    }
    // Zero bits fill the frame to the length its header implies, where a decoder looks for the
    // next header.
    while (w.bitCount() < 8 * bytes)
        w.putBit(0);
    return w.bytes();
}
