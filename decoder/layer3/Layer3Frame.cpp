// Layer III configuration, side information, bit reservoir and the per-granule pipeline.
#include "decoder/layer3/Layer3.h"
#include "decoder/layer3/Layer3BitReader.h"
#include "decoder/layer3/Layer3Internal.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::int32_t kMaxBigValues = 288;
// Header and CRC bytes: enough for the longest header + CRC + side information (38 bytes).
constexpr std::int32_t kLongestSideInfo = 38;
constexpr std::int32_t kHeaderBytes = 4;

// Side-information bytes after the header and CRC.
int layer3SideInfoBytes(bool lsf, bool mono) {
    if (lsf) {
        return mono ? 9 : 17;
    }
    return mono ? 17 : 32;
}

// The frame's own header fields that its decoding uses. Its layer bits are ignored: the frame
// is measured as the configured stream's Layer III. A free-format frame keeps the configured
// length.
void takeFrameHeader(Layer3State& l3, const FrameHeader& frameHeader) {
    FrameHeader header = frameHeader;
    header.layer = Layer::III;
    l3.isMpeg1 = header.ID;
    l3.sampleRateIndex = header.sampling_frequency;
    l3.padding = header.padding_bit;
    l3.mode = header.mode;
    l3.mode_extension = l3.mode == 1 ? header.mode_extension : 0;
    l3.msStereo = (l3.mode_extension >> 1) & 1;
    l3.intensityStereo = l3.mode_extension & 1;
    l3.crcBytes = header.protection_bit == 0 ? 2 : 0;
    if (header.bitrate_index > 0) {
        l3.frameBytes = tableFrameLength(header);
    }
    l3.channels = l3.mode == 3 ? 1 : 2;
}

// One granule's side information for one channel. False when it cannot be decoded.
bool readGranuleInfo(Layer3BitReader& r, GranuleInfo& gi, bool lsf, bool msStereo) {
    gi.part2_3_length = static_cast<std::int32_t>(readerGetBits(r, 12));
    gi.big_values = static_cast<std::int32_t>(readerGetBits(r, 9));
    if (gi.big_values > kMaxBigValues)
        return false;
    gi.global_gain = static_cast<std::int32_t>(readerGetBits(r, 8));
    if (msStereo)
        gi.global_gain -= 2;
    gi.scalefac_compress = static_cast<std::int32_t>(readerGetBits(r, lsf ? 9 : 4));
    gi.window_switching_flag = static_cast<std::int32_t>(readerGetBits(r, 1));
    if (gi.window_switching_flag) {
        gi.block_type = static_cast<std::int32_t>(readerGetBits(r, 2));
        gi.mixed_block_flag = static_cast<std::int32_t>(readerGetBits(r, 1));
        gi.table_select[0] = static_cast<std::int32_t>(readerGetBits(r, 5));
        gi.table_select[1] = static_cast<std::int32_t>(readerGetBits(r, 5));
        gi.table_select[2] = 0;
        for (int w = 0; w < 3; ++w) {
            gi.subblock_gain[w] = static_cast<std::int32_t>(readerGetBits(r, 3));
        }
        if (lsf && gi.block_type == 2) {
            gi.region0_count = 5;
            gi.region1_count = 15;
        } else {
            gi.region0_count = 7;
            gi.region1_count = 13;
        }
    } else {
        gi.block_type = 0;
        gi.mixed_block_flag = 0;
        for (int i = 0; i < 3; ++i) {
            gi.table_select[i] = static_cast<std::int32_t>(readerGetBits(r, 5));
            gi.subblock_gain[i] = 0;
        }
        gi.region0_count = static_cast<std::int32_t>(readerGetBits(r, 4));
        gi.region1_count = static_cast<std::int32_t>(readerGetBits(r, 3));
    }
    gi.preflag = lsf ? 0 : static_cast<std::int32_t>(readerGetBits(r, 1));
    gi.scalefac_scale = static_cast<std::int32_t>(readerGetBits(r, 1));
    gi.count1table_select = static_cast<std::int32_t>(readerGetBits(r, 1));
    return true;
}

// The side information behind the header and CRC: the reservoir offset, the scale-factor
// selection (MPEG-1) and the granules' information (both of MPEG-1, the slot's one of MPEG-2).
// False when a granule's cannot be decoded.
bool readSideInfo(Layer3State& l3, Layer3BitReader& r, bool lsf, int slot) {
    const bool mono = l3.channels == 1;
    l3.main_data_begin = static_cast<std::int32_t>(readerGetBits(r, lsf ? 8 : 9));
    if (lsf) {
        readerGetBits(r, mono ? 1 : 2); // private bits
        l3.scfsi[0] = l3.scfsi[1] = 0;
    } else {
        readerGetBits(r, mono ? 5 : 3); // private bits
        for (int ch = 0; ch < l3.channels; ++ch) {
            l3.scfsi[ch] = static_cast<std::int32_t>(readerGetBits(r, 4));
        }
    }
    const int firstSlot = lsf ? slot : 0;
    const int slotEnd = lsf ? slot + 1 : 2;
    for (int g = firstSlot; g < slotEnd; ++g) {
        for (int ch = 0; ch < l3.channels; ++ch) {
            if (!readGranuleInfo(r, l3.granule[g][ch], lsf, l3.msStereo != 0))
                return false;
        }
    }
    return true;
}

// Shared frame body of both versions.
FrameResult decodeFrame(DecoderState& state, const std::uint8_t* frame, std::int32_t available,
                        std::int16_t* pcm, bool lsf) {
    Layer3State& l3 = state.layer3;
    if (frame == nullptr || available < kLongestSideInfo)
        return {};
    FrameHeader header;
    // MPEG-1 has the twelve-bit sync only; MPEG-2 takes MPEG-2.5's eleven bits too.
    if (!readFrameHeaderFields(frame, header) || (!lsf && header.syncKind != 1))
        return {};
    if (lsf)
        l3.isMpeg25 = header.syncKind == 2 ? 1 : 0;
    takeFrameHeader(l3, header);
    Layer3BitReader r{};
    readerStart(r, frame, available, kHeaderBytes + l3.crcBytes);
    const int slot = l3.lsfGranuleSlot & 1;
    if (!readSideInfo(l3, r, lsf, slot))
        return {};
    // Counted with the header; the CRC comes on top.
    const int sideInfoBytes = kHeaderBytes + layer3SideInfoBytes(lsf, l3.channels == 1);
    l3.paddedFrameBytes = l3.frameBytes + l3.padding;
    l3.mainDataStart = l3.mainDataFill - l3.main_data_begin;
    if (l3.mainDataFill > kLayer3ReservoirMoveThreshold) {
        std::memmove(l3.mainData, l3.mainData + l3.mainDataStart,
                     static_cast<std::size_t>(l3.main_data_begin));
        l3.mainDataStart = 0;
        l3.mainDataFill = l3.main_data_begin;
    }
    const std::int32_t mainBytes = l3.paddedFrameBytes - l3.crcBytes - sideInfoBytes;
    // A frame whose bytes are not all readable, or whose main data would not fit behind the
    // reservoir, cannot be decoded: reject it rather than read or write outside the buffers.
    if (mainBytes < 0 || mainBytes > kLayer3ReservoirBytes || l3.paddedFrameBytes > available ||
        l3.mainDataFill + mainBytes > kLayer3ReservoirBytes) {
        return {};
    }
    std::memcpy(l3.mainData + l3.mainDataFill, frame + sideInfoBytes + l3.crcBytes,
                static_cast<std::size_t>(mainBytes));
    l3.mainDataFill += mainBytes;

    if (l3.mainDataStart >= 0) {
        l3.mainBitPos = 8 * l3.mainDataStart;
        if (lsf) {
            decodeGranule(state, pcm, slot);
        } else {
            decodeGranule(state, pcm, 0);
            decodeGranule(state, pcm + l3.halfOutBytes / 2, 1);
        }
    } else {
        std::memset(pcm, 0, static_cast<std::size_t>(l3.outBytes));
    }
    if (lsf)
        l3.lsfGranuleSlot ^= 1;
    return {l3.paddedFrameBytes, l3.outBytes};
}

} // namespace

FrameResult decodeFrameMpeg1(DecoderState& state, const std::uint8_t* frame, std::int32_t available,
                             std::int16_t* pcm) {
    return decodeFrame(state, frame, available, pcm, false);
}

FrameResult decodeFrameLsf(DecoderState& state, const std::uint8_t* frame, std::int32_t available,
                           std::int16_t* pcm) {
    return decodeFrame(state, frame, available, pcm, true);
}

FrameResult decodeLayer3Frame(DecoderState& state, const std::uint8_t* frame,
                              std::int32_t available, std::int16_t* pcm) {
    if (state.layer3.frameDecoder == nullptr)
        return {};
    return state.layer3.frameDecoder(state, frame, available, pcm);
}

DecoderStatus configureLayer3(DecoderState& state, const FrameHeader& header,
                              std::int32_t frameLength, std::int32_t cutoffHz) {
    Layer3State& l3 = state.layer3;
    l3.mainDataStart = 0;
    l3.mainDataFill = 0;
    if (header.layer != Layer::III) {
        return DecoderStatus::UnsupportedLayer;
    }
    if (header.sampling_frequency < 0 || header.sampling_frequency > 2) {
        return DecoderStatus::ReservedSampleRate;
    }
    const int id = header.ID == 1 ? 1 : 0;
    const bool mpeg25 = header.syncKind == 2;
    l3.mixedLongBands = id == 1 ? 8 : 6;
    const std::int32_t rate = sampleRateHz(header);

    const std::int32_t cutoff = std::max(cutoffHz, 1000);
    const std::int32_t subbands = std::min((cutoff * 64 + rate / 2) / rate, 31);
    const int row = header.sampling_frequency + 3 * (mpeg25 ? 2 : id);
    const std::int16_t* longB = kLongBandBoundaries[row];
    const std::int16_t* shortB = kShortBandBoundaries[row];
    const std::int32_t longEnd = id == 1 ? longB[22] : longB[21];
    const std::int32_t shortEnd = 3 * (id == 1 ? shortB[13] : shortB[12]);
    l3.bandLimit = std::min(longEnd + 8, 18 * subbands);
    l3.bandLimitLong = std::min(longEnd, l3.bandLimit);
    l3.bandLimitShort = std::min(shortEnd, l3.bandLimit);
    l3.bandLimitSubbands = (l3.bandLimit + 17) / 18;

    const std::int32_t channels = header.mode == 3 ? 1 : 2;
    l3.configuredChannels = channels;
    l3.outValues = (id == 1 ? 1152 : 576) * channels;
    l3.outBytes = 2 * l3.outValues;
    l3.halfOutBytes = l3.outBytes / 2;
    l3.synthesisEntry = channels == 1 ? synthesizeGranuleMono : synthesizeGranuleStereo;
    l3.granuleHandler = channels == 1 ? outputGranuleMono : outputGranuleStereo;
    state.output = OutputFormat{channels, l3.outValues, rate, 16, frameLength, 0};
    l3.frameBytes = frameLength;

    for (int b = 0; b < 22; ++b) {
        l3.longBandEnd[b] = longB[b + 1];
        l3.longBandWidth[b] = longB[b + 1] - longB[b];
    }
    for (int b = 0; b < 13; ++b) {
        l3.shortBandEnd3[b] = 3 * shortB[b + 1];
        l3.shortBandWidth[b] = shortB[b + 1] - shortB[b];
    }
    initRequantTables(l3);
    largePowerTable();
    prepareHuffmanDecoding();
    resetSynthesis(state);
    std::memset(l3.hybridOut, 0, sizeof l3.hybridOut);
    std::memset(l3.spectrum, 0, sizeof l3.spectrum);
    std::memset(l3.nonzeroLines, 0, sizeof l3.nonzeroLines);
    l3.frameDecoder = id == 1 ? decodeFrameMpeg1 : decodeFrameLsf;
    return DecoderStatus::Ok;
}

namespace {

// Scale factors, Huffman decoding and requantisation of one channel of granule slot g: its
// part 2/3 bits start where the previous channel's ended.
void decodeChannelSpectrum(Layer3State& l3, int g, int ch) {
    Layer3BitReader& r = l3.reader;
    GranuleInfo& gi = l3.granule[g][ch];
    const std::int32_t startBit = l3.mainBitPos;
    readerStart(r, l3.mainData, kLayer3ReservoirBytes, startBit / 8);
    const std::int32_t k = startBit % 8;
    if (k > 0)
        readerGetBits(r, k);
    l3.mainBitPos += gi.part2_3_length;
    r.end = (l3.mainBitPos + 39) / 8;

    ScaleFactors& sf = l3.scaleFactors[g][ch];
    if (l3.isMpeg1) {
        readScaleFactorsMpeg1(l3, sf, gi, l3.scfsi[ch], g, l3.scaleFactors[0][ch]);
    } else {
        readScaleFactorsLsf(l3, sf, gi, ch == 1 ? l3.intensityStereo : 0, l3.lsfIntensity);
    }

    std::int32_t* q = l3.quantized;
    const int n = std::min(2 * gi.big_values, l3.bandLimit);
    const int boundary2 = std::min(gi.region0_count + gi.region1_count + 1, 21);
    const int a = std::min(l3.longBandEnd[gi.region0_count], n);
    const int b = std::min(l3.longBandEnd[boundary2], n);
    decodeBigValues(r, q, a, gi.table_select[0]);
    decodeBigValues(r, q + a, b - a, gi.table_select[1]);
    decodeBigValues(r, q + b, n - b, gi.table_select[2]);
    const int budget = gi.part2_3_length + k - readerBitsUsed(r);
    const int count1 = decodeCount1(r, q + n, l3.bandLimit - n, budget, gi.count1table_select, n);
    std::int32_t& nonzero = l3.nonzeroLines[g][ch];
    nonzero = n + count1;
    const int limit = gi.block_type == 2 ? l3.bandLimitShort : l3.bandLimitLong;
    const int zeroFrom = std::min(nonzero, limit);
    std::memset(q + zeroFrom, 0, sizeof(std::int32_t) * static_cast<std::size_t>(576 - zeroFrom));
    if (readerOverrun(r))
        std::memset(q, 0, sizeof(std::int32_t) * 576);

    // Each channel's integers are converted as soon as they are complete; the conversion needs
    // nothing from the other channel.
    dequantize(l3, q, l3.spectrum[ch][g], nonzero, sf, gi, l3.bandInfo[g][ch], l3.mixedLongBands);
}

// Mid/side and intensity stereo of granule slot g; afterwards both channels count the larger
// number of non-zero lines when any joint coding was on.
void decodeJointStereo(Layer3State& l3, int g) {
    float* left = l3.spectrum[0][g];
    float* right = l3.spectrum[1][g];
    const BandInfo* bandInfo = l3.bandInfo[g];
    if (l3.msStereo) {
        int m = std::max(l3.nonzeroLines[g][0], l3.nonzeroLines[g][1]);
        if (l3.intensityStereo) {
            const BandInfo& bi = bandInfo[1];
            if (bi.maxBand < 0) {
                m = 0;
            } else {
                m = bi.isShort ? l3.shortBandEnd3[bi.maxBand] : l3.longBandEnd[bi.maxBand];
            }
        }
        midSide(left, right, std::min(m, kLayer3Lines));
    }
    if (l3.intensityStereo) {
        if (l3.isMpeg1) {
            intensityMpeg1(l3, left, right, l3.scaleFactors[g][1], bandInfo, l3.nonzeroLines[g][0],
                           l3.msStereo);
        } else {
            intensityLsf(l3, left, right, l3.scaleFactors[g][1], bandInfo, l3.lsfIntensity,
                         l3.nonzeroLines[g][0], l3.msStereo);
        }
    }
    if (l3.mode_extension != 0) {
        const std::int32_t larger = std::max(l3.nonzeroLines[g][0], l3.nonzeroLines[g][1]);
        l3.nonzeroLines[g][0] = l3.nonzeroLines[g][1] = larger;
    }
}

// The alias-reduction butterflies of every channel with long bands in granule slot g.
void reduceAliases(Layer3State& l3, int g) {
    for (int ch = 0; ch < l3.channels; ++ch) {
        if (l3.bandInfo[g][ch].longBandCount == 0)
            continue;
        std::int32_t& nonzero = l3.nonzeroLines[g][ch];
        // Only a mixed short block limits the butterflies to its first boundary; the mixed flag
        // on a start or stop block (types 1, 3) changes nothing.
        const GranuleInfo& gi = l3.granule[g][ch];
        const bool mixedShort = gi.block_type == 2 && gi.mixed_block_flag;
        const int boundaries = mixedShort ? 1 : std::min((nonzero + 7) / 18, 31);
        antialias(l3, l3.spectrum[ch][g], boundaries);
        nonzero = std::max(nonzero, 18 * boundaries + 8);
    }
}

} // namespace

void decodeGranule(DecoderState& state, std::int16_t* pcm, int g) {
    Layer3State& l3 = state.layer3;
    for (int ch = 0; ch < l3.channels; ++ch) {
        decodeChannelSpectrum(l3, g, ch);
    }
    if (l3.channels == 2) {
        decodeJointStereo(l3, g);
    }
    reduceAliases(l3, g);
    l3.granuleHandler(state, pcm, g);
}
