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
    xing_.reset();
    FrameHeader firstHeader;
    long long firstHeaderAt = -1;
    for (int attempt = 0;;) {
        if (file.peek(scanWindow_, kScanWindowBytes) < kScanWindowBytes) {
            return attempt == 0 ? OpenError::TooShort : OpenError::NoConsistentFrames;
        }
        const long long windowAt = file.position();
        std::int32_t pos = 0;
        std::int32_t firstFrame = 0;
        Layer layer = Layer::Reserved;
        std::int32_t id = 0, samplingFrequency = 0, mode = 0, bitrateIndex = 0;
        bool found = true;
        scannedBytes_ = 0;
        scannedConstantRate_ = true;
        scannedPadding_ = false;
        for (int k = 0; k < 3; ++k) {
            std::int32_t skipped = 0;
            if (pos >= kScanWindowBytes) {
                found = false;
                break;
            }
            frameLength_ = findFrameHeader(scanWindow_ + pos, kScanWindowBytes - pos, header_,
                                           bitrate_, skipped);
            if (frameLength_ <= 0) {
                found = false;
                break;
            }
            if (k == 0) {
                firstFrame = pos + skipped;
                infoFrameBytes_ = frameLength_ + header_.padding_bit;
                if (attempt == 0) {
                    firstHeader = header_;
                    firstHeaderAt = windowAt + firstFrame;
                }
            } else if (frameLength_ > kFrameWindowBytes - 1 ||
                       (header_.layer != Layer::II && header_.layer != Layer::III) ||
                       header_.sampling_frequency != samplingFrequency || header_.layer != layer ||
                       header_.ID != id || header_.mode != mode) {
                found = false;
                break;
            }
            scannedConstantRate_ = scannedConstantRate_ && header_.bitrate_index != 0 &&
                                   (k == 0 || header_.bitrate_index == bitrateIndex);
            scannedPadding_ = scannedPadding_ || header_.padding_bit != 0;
            layer = header_.layer;
            id = header_.ID;
            samplingFrequency = header_.sampling_frequency;
            mode = header_.mode;
            bitrateIndex = header_.bitrate_index;
            scannedBytes_ += frameLength_ + header_.padding_bit;
            pos += skipped + frameLength_ + header_.padding_bit;
        }
        if (found) {
            // The Xing/Info frame is the first of the three frames; without one the stream
            // starts at the first window's first frame when that belongs to it.
            audioStart_ = windowAt + firstFrame;
            XingInfo info;
            // The header and its LAME tag lie inside their own frame, never in the next one.
            const std::int32_t xingBytes =
                std::min(kScanWindowBytes - firstFrame, std::max(infoFrameBytes_, 0));
            if (readXingHeader(scanWindow_ + firstFrame, xingBytes, info)) {
                xing_ = info;
            } else {
                xing_.reset();
                infoFrameBytes_ = 0;
                const bool sameStream =
                    firstHeader.layer == header_.layer && firstHeader.ID == header_.ID &&
                    firstHeader.syncKind == header_.syncKind &&
                    firstHeader.sampling_frequency == header_.sampling_frequency;
                if (firstHeaderAt >= 0 && firstHeaderAt < audioStart_ && sameStream) {
                    audioStart_ = firstHeaderAt;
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
    gapless_ = gapless;
    audioEnd_ = file.audioEnd();
    sampleRate_ = std::uint32_t(sampleRateHz(header_));
    samplesPerFrame_ = (header_.layer == Layer::III && header_.ID == 0) ? 576 : 1152;
    frameDurationMs_ = float(samplesPerFrame_ * 1000.0 / double(sampleRate_));
    leadingSkip_ = 0;
    playEnd_ = UINT64_MAX;
    bytesDecoded_ = 0;
    framesDecoded_ = 0;
    variableRate_ = false;
    walkedFrames_ = 0;
    exactLength_ = false;
    encoderDelay_ = 0;
    encoderPadding_ = 0;
    if (scannedConstantRate_ && scannedPadding_) {
        // A padded constant-rate stream averages bit rate x frame time, padding and all:
        // 417.96 bytes at 128 kbit/s and 44.1 kHz.
        averageFrameBytes_ = double(bitrate_) * samplesPerFrame_ / 8.0 / double(sampleRate_);
    } else {
        averageFrameBytes_ = scannedBytes_ / 3.0;
    }
    if (file.regionLength() == 0) {
        frameCount_ = -1;
        totalSamples_ = 0;
        durationSeconds_ = -1.0f;
        return;
    }
    // A Xing count beyond what a frame count holds comes from a damaged header: the region
    // gives the estimate then, as without one.
    if (xing_ && (xing_->flags & XingInfo::kFramesFlag) &&
        xing_->frames <= std::uint32_t(std::numeric_limits<std::int32_t>::max() - 1)) {
        exactLength_ = true;
        const std::uint64_t decoded =
            std::uint64_t(xing_->frames) * std::uint64_t(samplesPerFrame_);
        const LameTag& lame = xing_->lame;
        // The decoder's delay is Layer III's; a tag whose figures leave nothing to play is
        // ignored as damaged.
        const std::uint64_t skip = std::uint64_t(lame.encoderDelay) + kLayer3DecoderDelay;
        const std::uint64_t end =
            decoded + kLayer3DecoderDelay - std::min<std::uint64_t>(decoded, lame.encoderPadding);
        if (gapless && lame.present && header_.layer == Layer::III && end > skip) {
            encoderDelay_ = lame.encoderDelay;
            encoderPadding_ = lame.encoderPadding;
            leadingSkip_ = skip;
            playEnd_ = end;
            totalSamples_ = std::min(end, decoded) - skip;
        } else {
            totalSamples_ = decoded;
        }
        frameCount_ = std::int32_t(xing_->frames);
        if (!gapless) {
            // The Xing/Info frame is given too, as a frame of silence.
            ++frameCount_;
            totalSamples_ += std::uint64_t(samplesPerFrame_);
        }
        durationSeconds_ = float(double(totalSamples_) / double(sampleRate_));
        return;
    }
    walkFrameHeaders(file);
    setEstimatedLength(averageFrameBytes_);
}

void StreamProperties::walkFrameHeaders(TrackFile& file) {
    // Free-format frames have no length in their header; the scanned ones must do.
    if (header_.bitrate_index == 0) {
        return;
    }
    long long at = audioStart_ + (gapless_ ? infoFrameBytes_ : 0);
    const long long limit = std::min(audioEnd_, at + kLengthWalkBytes);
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
        if (length <= 0 || h.bitrate_index == 0 || h.layer != header_.layer || h.ID != header_.ID ||
            h.syncKind != header_.syncKind || h.sampling_frequency != header_.sampling_frequency) {
            break;
        }
        variable = variable || h.bitrate_index != header_.bitrate_index;
        bytes += length + h.padding_bit;
        ++frames;
        at += length + h.padding_bit;
    }
    // A constant rate keeps the exact average the scan gave; frames of several rates, walked
    // far enough to say more than the scan's three, give theirs.
    if (variable && frames >= kRefineAfterFrames) {
        averageFrameBytes_ = double(bytes) / double(frames);
        variableRate_ = true;
        walkedFrames_ = frames;
    }
}

void StreamProperties::setEstimatedLength(double frameBytes) {
    long long audioBytes = audioEnd_ - audioStart_;
    if (gapless_) {
        audioBytes -= infoFrameBytes_;
    }
    const double frames =
        frameBytes > 0 ? std::floor(double(std::max(0ll, audioBytes)) / frameBytes + 0.5) : 0.0;
    frameCount_ = std::int32_t(std::min(frames, double(std::numeric_limits<std::int32_t>::max())));
    totalSamples_ = std::uint64_t(frameCount_) * std::uint64_t(samplesPerFrame_);
    durationSeconds_ = float(double(totalSamples_) / double(sampleRate_));
}

void StreamProperties::noteDecodedFrame(std::int32_t bytes, std::int32_t bitrateIndex) {
    bytesDecoded_ += std::uint64_t(bytes);
    ++framesDecoded_;
    // A frame of another bit rate than the scanned ones: the length estimate follows the frames
    // decoded, once they are more than the open's walk averaged.
    variableRate_ = variableRate_ || bitrateIndex != header_.bitrate_index;
    if (variableRate_ && !exactLength_ &&
        framesDecoded_ >= std::max(kRefineAfterFrames, walkedFrames_ + 1)) {
        setEstimatedLength(double(bytesDecoded_) / double(framesDecoded_));
    }
}

long long StreamProperties::frameOffset(std::uint32_t index) const {
    if (xing_ && (xing_->flags & XingInfo::kFramesFlag) && (xing_->flags & XingInfo::kTocFlag) &&
        xing_->frames > 0) {
        // The table covers the stream from its Xing/Info frame on: the byte count the header
        // gives, or the audio's bytes from there.
        const long long streamBytes = audioEnd_ - audioStart_;
        std::uint32_t bytes = std::uint32_t(std::clamp<long long>(streamBytes, 0, 0xFFFFFFFFll));
        if ((xing_->flags & XingInfo::kBytesFlag) && xing_->bytes > 0 &&
            (long long)xing_->bytes <= streamBytes) {
            bytes = xing_->bytes;
        }
        const float percent = float(double(index) * 100.0 / double(xing_->frames));
        return audioStart_ + xingSeekOffset(xing_->toc.data(), bytes, percent);
    }
    const long long first = audioStart_ + (gapless_ ? infoFrameBytes_ : 0);
    return first + (long long)std::llround(double(index) * averageFrameBytes_);
}
