#include "source/StreamProperties.h"

#include "decoder/Decoder.h"

#include <algorithm>
#include <cmath>
#include <limits>

const char* openErrorText(OpenError error) {
    switch (error) {
    case OpenError::None:
        return "no error";
    case OpenError::CannotOpenFile:
        return "cannot open the file";
    case OpenError::TooShort:
        return "too short: the MP3 data is shorter than one scan window (4323 bytes)";
    case OpenError::NoConsistentFrames:
        return "no three consistent Layer II/III frames near the start";
    case OpenError::NoFrameSync:
        return "no frame sync before the end of the MP3 data";
    case OpenError::BitrateNotAllowedForMode:
        return decoderStatusText(DecoderStatus::BitrateNotAllowedForMode);
    case OpenError::NotDecodable:
        return "the decoder cannot play this stream";
    }
    return "unknown error";
}

OpenError StreamProperties::scan(TrackFile& file) {
    // The first frame of the first window: where the stream starts even when the frames behind
    // it disagree with it (an encoder's first frame may be coded in another mode).
    xingHeader.reset();
    FrameHeader firstHeader;
    long long firstHeaderAt = -1;
    for (int attempt = 0;;) {
        if (file.peek(scanWindow, kScanWindowBytes) < kScanWindowBytes) {
            return attempt == 0 ? OpenError::TooShort : OpenError::NoConsistentFrames;
        }
        const long long windowAt = file.position();
        std::int32_t pos = 0;
        std::int32_t firstFrame = 0;
        Layer layer = Layer::Reserved;
        std::int32_t id = 0, samplingFrequency = 0, mode = 0, bitrateIndex = 0;
        bool found = true;
        scannedBytes = 0;
        scannedConstantRate = true;
        scannedPadding = false;
        for (int k = 0; k < 3; ++k) {
            std::int32_t skipped = 0;
            if (pos >= kScanWindowBytes) {
                found = false;
                break;
            }
            scannedFrameLength = findFrameHeader(scanWindow + pos, kScanWindowBytes - pos,
                                                 lastHeader, scannedBitrate, skipped);
            if (scannedFrameLength <= 0) {
                found = false;
                break;
            }
            if (k == 0) {
                firstFrame = pos + skipped;
                infoFrameLength = scannedFrameLength + lastHeader.padding_bit;
                if (attempt == 0) {
                    firstHeader = lastHeader;
                    firstHeaderAt = windowAt + firstFrame;
                }
            } else if (scannedFrameLength > kFrameWindowBytes - 1 ||
                       (lastHeader.layer != Layer::II && lastHeader.layer != Layer::III) ||
                       lastHeader.sampling_frequency != samplingFrequency ||
                       lastHeader.layer != layer || lastHeader.ID != id ||
                       lastHeader.mode != mode) {
                found = false;
                break;
            }
            scannedConstantRate = scannedConstantRate && lastHeader.bitrate_index != 0 &&
                                  (k == 0 || lastHeader.bitrate_index == bitrateIndex);
            scannedPadding = scannedPadding || lastHeader.padding_bit != 0;
            layer = lastHeader.layer;
            id = lastHeader.ID;
            samplingFrequency = lastHeader.sampling_frequency;
            mode = lastHeader.mode;
            bitrateIndex = lastHeader.bitrate_index;
            scannedBytes += scannedFrameLength + lastHeader.padding_bit;
            pos += skipped + scannedFrameLength + lastHeader.padding_bit;
        }
        if (found) {
            // The Xing/Info frame is the first of the three frames; without one the stream
            // starts at the first window's first frame when that belongs to it.
            firstFrameOffset = windowAt + firstFrame;
            XingInfo info;
            // The header and its LAME tag lie inside their own frame, never in the next one.
            const std::int32_t xingBytes =
                std::min(kScanWindowBytes - firstFrame, std::max(infoFrameLength, 0));
            if (readXingHeader(scanWindow + firstFrame, xingBytes, info)) {
                xingHeader = info;
            } else {
                xingHeader.reset();
                infoFrameLength = 0;
                const bool sameStream =
                    firstHeader.layer == lastHeader.layer && firstHeader.ID == lastHeader.ID &&
                    firstHeader.syncKind == lastHeader.syncKind &&
                    firstHeader.sampling_frequency == lastHeader.sampling_frequency;
                if (firstHeaderAt >= 0 && firstHeaderAt < firstFrameOffset && sameStream) {
                    firstFrameOffset = firstHeaderAt;
                }
            }
            return OpenError::None;
        }
        if (!file.resync()) {
            return OpenError::NoFrameSync;
        }
        if (++attempt >= kScanAttempts) {
            return OpenError::NoConsistentFrames;
        }
    }
}

void StreamProperties::compute(TrackFile& file, bool gapless) {
    playsGaplessly = gapless;
    audioEnd = file.audioEnd();
    rateHz = std::uint32_t(sampleRateHz(lastHeader));
    frameSamples = (lastHeader.layer == Layer::III && lastHeader.ID == 0) ? 576 : 1152;
    frameMs = float(frameSamples * 1000.0 / double(rateHz));
    skipSamples = 0;
    endSample = UINT64_MAX;
    bytesDecoded = 0;
    framesDecoded = 0;
    variableRate = false;
    walkedFrames = 0;
    lengthIsExact = false;
    lameDelay = 0;
    lamePadding = 0;
    if (scannedConstantRate && scannedPadding) {
        // A padded constant-rate stream averages bit rate x frame time, padding and all:
        // 417.96 bytes at 128 kbit/s and 44.1 kHz.
        averageFrameBytes = double(scannedBitrate) * frameSamples / 8.0 / double(rateHz);
    } else {
        averageFrameBytes = scannedBytes / 3.0;
    }
    if (file.regionLength() == 0) {
        audioFrames = -1;
        lengthSamples = 0;
        lengthSeconds = -1.0f;
        return;
    }
    // A Xing count beyond what a frame count holds comes from a damaged header: the region
    // gives the estimate then, as without one.
    if (xingHeader && (xingHeader->flags & XingInfo::kFramesFlag) &&
        xingHeader->frames <= std::uint32_t(std::numeric_limits<std::int32_t>::max() - 1)) {
        lengthIsExact = true;
        const std::uint64_t decoded =
            std::uint64_t(xingHeader->frames) * std::uint64_t(frameSamples);
        const LameTag& lame = xingHeader->lame;
        // The decoder's delay is Layer III's; a tag whose figures leave nothing to play is
        // ignored as damaged.
        const std::uint64_t skip = std::uint64_t(lame.encoderDelay) + kLayer3DecoderDelay;
        const std::uint64_t end =
            decoded + kLayer3DecoderDelay - std::min<std::uint64_t>(decoded, lame.encoderPadding);
        if (gapless && lame.present && lastHeader.layer == Layer::III && end > skip) {
            lameDelay = lame.encoderDelay;
            lamePadding = lame.encoderPadding;
            skipSamples = skip;
            endSample = end;
            lengthSamples = std::min(end, decoded) - skip;
        } else {
            lengthSamples = decoded;
        }
        audioFrames = std::int32_t(xingHeader->frames);
        if (!gapless) {
            // The Xing/Info frame is given too, as a frame of silence.
            ++audioFrames;
            lengthSamples += std::uint64_t(frameSamples);
        }
        lengthSeconds = float(double(lengthSamples) / double(rateHz));
        return;
    }
    walkFrameHeaders(file);
    setEstimatedLength(averageFrameBytes);
}

void StreamProperties::walkFrameHeaders(TrackFile& file) {
    // Free-format frames have no length in their header; the scanned ones must do.
    if (lastHeader.bitrate_index == 0) {
        return;
    }
    long long at = firstFrameOffset + (playsGaplessly ? infoFrameLength : 0);
    const long long limit = std::min(audioEnd, at + kLengthWalkBytes);
    long long bytes = 0;
    std::uint32_t frames = 0;
    bool variable = false;
    while (at + 4 <= limit) {
        std::uint8_t bits[4];
        FrameHeader h;
        if (file.readAt(at, bits, 4) != 4) {
            break;
        }
        const std::int32_t length = parseFrameHeader(bits, 4, h);
        // Only frames of this stream count; the walk ends at anything else (damage, a tag).
        if (length <= 0 || h.bitrate_index == 0 || h.layer != lastHeader.layer ||
            h.ID != lastHeader.ID || h.syncKind != lastHeader.syncKind ||
            h.sampling_frequency != lastHeader.sampling_frequency) {
            break;
        }
        variable = variable || h.bitrate_index != lastHeader.bitrate_index;
        bytes += length + h.padding_bit;
        ++frames;
        at += length + h.padding_bit;
    }
    // A constant rate keeps the exact average the scan gave; frames of several rates, walked
    // far enough to say more than the scan's three, give theirs.
    if (variable && frames >= kRefineAfterFrames) {
        averageFrameBytes = double(bytes) / double(frames);
        variableRate = true;
        walkedFrames = frames;
    }
}

void StreamProperties::setEstimatedLength(double frameBytes) {
    long long audioBytes = audioEnd - firstFrameOffset;
    if (playsGaplessly) {
        audioBytes -= infoFrameLength;
    }
    const double frames =
        frameBytes > 0 ? std::floor(double(std::max(0ll, audioBytes)) / frameBytes + 0.5) : 0.0;
    audioFrames = std::int32_t(std::min(frames, double(std::numeric_limits<std::int32_t>::max())));
    lengthSamples = std::uint64_t(audioFrames) * std::uint64_t(frameSamples);
    lengthSeconds = float(double(lengthSamples) / double(rateHz));
}

void StreamProperties::noteDecodedFrame(std::int32_t bytes, std::int32_t bitrateIndex) {
    bytesDecoded += std::uint64_t(bytes);
    ++framesDecoded;
    // A frame of another bit rate than the scanned ones: the length estimate follows the frames
    // decoded, once they are more than the open's walk averaged.
    variableRate = variableRate || bitrateIndex != lastHeader.bitrate_index;
    if (variableRate && !lengthIsExact &&
        framesDecoded >= std::max(kRefineAfterFrames, walkedFrames + 1)) {
        setEstimatedLength(double(bytesDecoded) / double(framesDecoded));
    }
}

long long StreamProperties::frameOffset(std::uint32_t index) const {
    if (xingHeader && (xingHeader->flags & XingInfo::kFramesFlag) &&
        (xingHeader->flags & XingInfo::kTocFlag) && xingHeader->frames > 0) {
        // The table covers the stream from its Xing/Info frame on: the byte count the header
        // gives, or the audio's bytes from there.
        const long long streamBytes = audioEnd - firstFrameOffset;
        std::uint32_t bytes = std::uint32_t(std::clamp<long long>(streamBytes, 0, 0xFFFFFFFFll));
        if ((xingHeader->flags & XingInfo::kBytesFlag) && xingHeader->bytes > 0 &&
            (long long)xingHeader->bytes <= streamBytes) {
            bytes = xingHeader->bytes;
        }
        const float percent = float(double(index) * 100.0 / double(xingHeader->frames));
        return firstFrameOffset + xingSeekOffset(xingHeader->toc.data(), bytes, percent);
    }
    const long long first = firstFrameOffset + (playsGaplessly ? infoFrameLength : 0);
    return first + (long long)std::llround(double(index) * averageFrameBytes);
}
