/*
 * Decodes a stream once with our decoder and once with mpg123 and measures how far the two outputs
 * differ. The result of decodeWithOurDecoder also carries the channel count, frame size and pass
 * band that compareFrameByFrame needs to cut up both outputs. Failures come back as data: a
 * refused configuration in the error text, a refused frame as its index, and an mpg123 run without
 * output as an empty vector.
 */
#include "tests/differential/StreamDecoding.h"

#include "decoder/Decoder.h"
#include "decoder/DecoderState.h"
#include "decoder/FrameHeader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

// Bytes past a frame that the caller keeps readable, as the frame window's margin does.
constexpr std::size_t kMargin = 64;
constexpr int kMaxPcmSamples = 2304;

double passBandOf(const DecoderState& state) {
    const Layer3State& l3 = state.layer3;
    if (state.frameDecoder == nullptr || l3.frameDecoder == nullptr)
        return 30.0 / 32.0;
    // Takes the lower of the two line limits and stays one more subband of 32 below it: a limit of
    // 288 gives 0.5 - 0.03125 = 0.46875. From 558 lines up the cap of 30/32 applies.
    const int kept = std::min(l3.bandLimitLong, l3.bandLimitShort);
    return std::min(30.0 / 32.0, kept / 576.0 - 1.0 / 32.0);
}

} // namespace

OurDecoding decodeWithOurDecoder(const std::vector<std::uint8_t>& stream) {
    OurDecoding out;
    std::vector<std::uint8_t> bytes(stream);
    bytes.resize(bytes.size() + kMargin, 0);
    const std::int32_t size = static_cast<std::int32_t>(stream.size());
    FrameHeader first;
    const std::int32_t firstLength =
        parseFrameHeader(bytes.data(), static_cast<std::int32_t>(bytes.size()), first);
    if (firstLength <= 0) {
        out.error = "no frame header at the start";
        return out;
    }
    DecoderStatePtr state = createDecoderState();
    const DecoderStatus status = configureDecoder(*state, first, firstLength);
    if (status != DecoderStatus::Ok) {
        out.error = decoderStatusText(status);
        return out;
    }
    const OutputFormat format = copyOutputFormat(*state);
    out.channels = format.channelCount;
    out.samplesPerFrame = format.totalSamplesPerFrame / std::max(format.channelCount, 1);
    if (first.layer == Layer::III)
        out.passBandFraction = passBandOf(*state);
    std::int16_t pcm[kMaxPcmSamples];
    std::int32_t at = 0;
    while (at < size) {
        FrameHeader header;
        // The header parser is given only the true remaining length, while decodeFrame below is
        // also given the zeroed margin.
        const std::int32_t length = parseFrameHeader(bytes.data() + at, size - at, header);
        if (length <= 0)
            break;
        const std::int32_t available = static_cast<std::int32_t>(bytes.size()) - at;
        const FrameResult r = decodeFrame(*state, bytes.data() + at, available, pcm);
        if (r.consumed <= 0) {
            // The count covers only the frames decoded so far, so it is also the index of the
            // refused one.
            if (out.rejectedFrame < 0)
                out.rejectedFrame = out.frames;
            break;
        }
        out.pcm.insert(out.pcm.end(), pcm, pcm + std::min(r.pcmBytes / 2, kMaxPcmSamples));
        ++out.frames;
        // The parsed length leaves out the padding byte, so it is added here to reach the next
        // header.
        at += length + header.padding_bit;
    }
    return out;
}

std::vector<std::int16_t> decodeBytesWithMpg123(const std::vector<std::uint8_t>& stream) {
    // A name of its own for each call: tests run in parallel.
    std::random_device random;
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("tunpak-diff-" + std::to_string(random()) + "-" + std::to_string(random()) + ".mp3");
    std::vector<std::int16_t> samples;
    {
        // The inner scope closes the file, and so writes out its buffer, before mpg123 opens it.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(stream.data()),
                  static_cast<std::streamsize>(stream.size()));
        if (!out) {
            return samples;
        }
    }
    // With gapless handling off no encoder delay is trimmed, so the output stays aligned to whole
    // frames.
    samples = decodeWithMpg123(path.string(), Mpg123Gapless::Off);
    // The error_code overload does not throw on a failed removal, so the samples are still
    // returned.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return samples;
}

FrameByFrame compareFrameByFrame(const std::vector<std::int16_t>& reference,
                                 const OurDecoding& ours) {
    FrameByFrame c;
    PcmCompareOptions options;
    options.channels = std::max(ours.channels, 1);
    options.passBandFraction = ours.passBandFraction;
    c.whole = comparePcm(reference, ours.pcm, options);
    const std::size_t channels = static_cast<std::size_t>(options.channels);
    const std::size_t frameSamples = static_cast<std::size_t>(ours.samplesPerFrame) * channels;
    for (std::int16_t s : reference) {
        if (s == 32767 || s == -32768)
            ++c.clippedReferenceSamples;
    }
    // The frame size is zero when our decoder never got configured; the divisions below need a
    // real one.
    if (frameSamples == 0)
        return c;
    c.referenceFrames = static_cast<int>(reference.size() / frameSamples);
    const std::size_t frames = std::min(reference.size(), ours.pcm.size()) / frameSamples;
    for (std::size_t f = 0; f < frames; ++f) {
        double sum[2] = {0, 0};
        int max[2] = {0, 0};
        for (std::size_t i = 0; i < frameSamples; ++i) {
            const std::size_t at = f * frameSamples + i;
            // For reference 100 and ours -99 the sum is 1.
            const int d = reference[at] + ours.pcm[at]; // ours is the negation
            const std::size_t ch = i % channels;
            sum[ch] += static_cast<double>(d) * d;
            max[ch] = std::max(max[ch], std::abs(d));
        }
        const double perChannel = static_cast<double>(frameSamples / channels);
        const int worse = sum[1] > sum[0] ? 1 : 0;
        const double rms = std::sqrt(sum[worse] / perChannel);
        // Either limit alone marks the frame: one sample off by 7 among 1152 has an RMS of only
        // about 0.21 but exceeds the maximum of 6. That maximum is taken over both channels, so it
        // need not come from the channel reported as worse.
        if (rms > kFrameRmsTolerance || std::max(max[0], max[1]) > kFrameMaxTolerance) {
            if (c.firstBadFrame < 0) {
                c.firstBadFrame = static_cast<int>(f);
                c.badFrameRms = rms;
                c.badFrameMax = std::max(max[0], max[1]);
                c.badFrameChannel = worse;
            }
            ++c.badFrames;
        }
    }
    return c;
}

// The text built here starts with a semicolon because it is appended to the whole-stream figures;
// a first frame of -1 means that none was beyond tolerance.
std::string describe(const FrameByFrame& c) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "; %d frame(s) beyond tolerance, first %d (RMS %.1f LSB, max %d, channel %d); "
                  "%d reference samples at full scale",
                  c.badFrames, c.firstBadFrame, c.badFrameRms, c.badFrameMax, c.badFrameChannel,
                  c.clippedReferenceSamples);
    return describe(c.whole) + text;
}
