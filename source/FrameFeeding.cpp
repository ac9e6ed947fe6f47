#include "source/TrackSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

void TrackSource::restartDecoder() {
    resetDecoder(decoder);
    configureDecoder(decoder, header, frameLength);
}

int TrackSource::fillFrameWindow() {
    const long long regionEnd = (long long)regionOffset + regionLength;
    const int wanted = int(std::clamp<long long>(regionEnd - position_, 0, kFrameWindowBytes));
    const int read = wanted > 0 ? peek(frameWindow, wanted) : 0;
    // Behind the bytes read (the region's or the file's end), and in the margin, the window
    // holds zeros, never the bytes of an earlier frame.
    std::memset(frameWindow + read, 0, sizeof frameWindow - std::size_t(read));
    return read;
}

DecodedFrame TrackSource::decodeWholeFrame(std::int16_t* pcm) {
    // Whatever ends the stream, a short read on the way makes it a failure.
    const auto ended = [this] {
        return DecodedFrame{readFailed_ ? DecodeStatus::ReadFailed : DecodeStatus::EndOfStream, 0};
    };
    // After a restarted decoder accepted a rejected window once, a second rejection of the same
    // window goes to resync, so damaged data cannot keep the loop turning.
    bool retried = false;
    for (;;) {
        const int bytes = fillFrameWindow();
        if (bytes <= 0) {
            return ended();
        }
        if (gapless && infoFrameBytes_ > 0 && position_ == audioStart_) {
            skip(infoFrameBytes_); // the Xing/Info frame holds no audio
            continue;
        }
        // Behind the bytes there are the window holds zeros, so a short last frame (24 bytes at
        // 8 kbit/s) decodes whole; one that the region's end cuts off is dropped, whatever the
        // decoder made of the zeros.
        const FrameResult r = decodeFrame(decoder, frameWindow, kFrameWindowBytes, pcm);
        if (r.consumed > bytes) {
            return ended();
        }
        if (r.consumed > 0) {
            skip(r.consumed);
            ++frameIndex;
            bytesDecoded_ += std::uint64_t(r.consumed);
            ++framesDecoded_;
            // A frame of another bit rate than the scanned ones: the length estimate follows
            // the frames decoded, once they are more than the open's walk averaged.
            variableRate_ = variableRate_ || ((frameWindow[2] >> 4) != header.bitrate_index);
            if (variableRate_ && !exactLength &&
                framesDecoded_ >= std::max(kRefineAfterFrames, walkedFrames_ + 1)) {
                setEstimatedLength(double(bytesDecoded_) / double(framesDecoded_));
            }
            if (r.pcmBytes <= 0) {
                return {DecodeStatus::NoPcm, 0};
            }
            return {DecodeStatus::Pcm, r.pcmBytes};
        }
        restartDecoder();
        if (!retried) {
            const FrameResult test = decodeFrame(decoder, frameWindow, kFrameWindowBytes, pcm);
            if (test.consumed > 0 && test.consumed <= bytes) {
                retried = true;
                continue;
            }
        }
        if (!resync()) {
            return ended();
        }
        restartDecoder();
        retried = false;
    }
}

DecodedFrame TrackSource::decodeNextFrame(std::int16_t* pcm) {
    for (;;) {
        const DecodedFrame frame = decodeWholeFrame(pcm);
        if (frame.status != DecodeStatus::Pcm) {
            return frame;
        }
        const int bytes = frame.bytes;
        if (leadingSkip_ == 0 && playEnd_ == UINT64_MAX) {
            return frame; // nothing to trim: no LAME tag, or gapless playback off
        }
        const OutputFormat format = copyOutputFormat(decoder);
        const int channels = std::max(format.channelCount, 1);
        const auto frameSamples = std::uint64_t(bytes / (2 * channels));
        const std::uint64_t first = std::uint64_t(frameIndex - 1) * std::uint64_t(samplesPerFrame);
        const std::uint64_t last = first + frameSamples;
        if (first >= playEnd_) {
            return {}; // the encoder's padding and anything behind it: the end
        }
        if (last <= leadingSkip_) {
            continue; // wholly inside the encoder's and the decoder's delay
        }
        const std::uint64_t from = leadingSkip_ > first ? leadingSkip_ - first : 0;
        const std::uint64_t to = std::min(last, playEnd_) - first;
        if (from == 0 && to == frameSamples) {
            return frame;
        }
        const std::size_t keptSamples = std::size_t(to - from) * std::size_t(channels);
        std::memmove(pcm, pcm + from * std::uint64_t(channels), keptSamples * sizeof *pcm);
        return {DecodeStatus::Pcm, int(keptSamples * sizeof *pcm)};
    }
}

void TrackSource::seekToFrame(std::uint32_t index) {
    frameIndex = index;
    const long long regionEnd = (long long)regionOffset + regionLength;
    long long offset;
    if (xing && (xing->flags & XingInfo::kFramesFlag) && (xing->flags & XingInfo::kTocFlag) &&
        xing->frames > 0) {
        // The table covers the stream from its Xing/Info frame on: the byte count the header
        // gives, or what the region holds from there.
        const long long streamBytes = regionEnd - audioStart_;
        std::uint32_t bytes = std::uint32_t(std::clamp<long long>(streamBytes, 0, 0xFFFFFFFFll));
        if ((xing->flags & XingInfo::kBytesFlag) && xing->bytes > 0 &&
            (long long)xing->bytes <= streamBytes) {
            bytes = xing->bytes;
        }
        const float percent = float(double(index) * 100.0 / double(xing->frames));
        offset = audioStart_ + xingSeekOffset(xing->toc.data(), bytes, percent);
    } else {
        const long long first = audioStart_ + (gapless ? infoFrameBytes_ : 0);
        offset = first + (long long)std::llround(double(index) * averageFrameBytes_);
    }
    moveTo(offset);
}

void TrackSource::seekToSample(std::uint64_t sample) {
    if (samplesPerFrame <= 0) {
        return;
    }
    const std::uint64_t frame = (sample + leadingSkip_) / std::uint64_t(samplesPerFrame);
    seekToFrame(
        std::uint32_t(std::min<std::uint64_t>(frame, std::numeric_limits<std::uint32_t>::max())));
}

std::uint64_t TrackSource::playedSamples() const {
    const std::uint64_t decoded =
        std::uint64_t(frameIndex) * std::uint64_t(std::max(samplesPerFrame, 0));
    return std::clamp(decoded, leadingSkip_, std::max(playEnd_, leadingSkip_)) - leadingSkip_;
}
