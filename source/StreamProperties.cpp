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
        return "too short: fewer than three frames, and they do not end where the MP3 data ends";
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

namespace {

// Frames of one stream: the same layer, version and sampling frequency.
bool sameStream(const FrameHeader& a, const FrameHeader& b) {
    return a.layer == b.layer && a.ID == b.ID && a.syncKind == b.syncKind &&
           a.sampling_frequency == b.sampling_frequency;
}

// Stereo, joint stereo and dual channel frames may follow each other in one stream (encoders
// switch between the first two frame by frame); a single channel may not change into two.
bool sameChannelCount(const FrameHeader& a, const FrameHeader& b) {
    return (a.mode == 3) == (b.mode == 3);
}

// The longest frame the standard allows a layer, padding left out: Layer II at 384 kbit/s and
// 32 kHz, Layer III at 320 kbit/s and 32 kHz. Free format may go no further.
std::int32_t longestFrame(Layer layer) {
    return layer == Layer::II ? kMaxFrameBytes : 1440;
}

} // namespace

StreamProperties::WindowProof StreamProperties::proveWindow(std::int32_t bytes, bool reachesEnd) {
    WindowProof proof;
    FrameHeader header;
    std::int32_t bitrate = 0;
    std::int32_t skipped = -1; // stays -1 when the window holds no sync at all
    std::int32_t length = findFrameHeader(scanWindow, bytes, header, bitrate, skipped);
    proof.sawSync = skipped >= 0;
    if (length <= 0) {
        return proof;
    }
    proof.firstFrame = skipped;
    proof.firstHeader = header;
    std::int32_t pos = skipped;

    // A Xing, Info or VBRI header makes its frame the stream's tag frame, whatever mode and
    // padding it declares (muxers write it as plain stereo in front of joint-stereo music): it
    // holds no audio and is not one of the frames that prove the stream.
    xingHeader.reset();
    vbriHeader.reset();
    infoFrameLength = 0;
    // The header and its LAME tag lie inside their own frame, never in the next one.
    const std::int32_t tagBytes = std::min(bytes - pos, length + header.padding_bit);
    if (!readXingHeader(scanWindow + pos, tagBytes, xingHeader.emplace())) {
        xingHeader.reset();
        if (!readVbriHeader(scanWindow + pos, tagBytes, vbriHeader.emplace())) {
            vbriHeader.reset();
        }
    }
    bool tagged = xingHeader.has_value() || vbriHeader.has_value();
    if (tagged) {
        infoFrameLength = length + header.padding_bit;
        pos += infoFrameLength;
    }

    // Three consistent frames prove the stream; so does a shorter whole stream: consistent
    // frames from here to the end of the audio, the last ending exactly there.
    scannedBytes = 0;
    scannedConstantRate = true;
    scannedPadding = false;
    FrameHeader previous;
    std::int32_t frames = 0;
    while (frames < 3) {
        if (pos >= bytes) {
            if (reachesEnd && pos == bytes && frames > 0) {
                break;
            }
            return proof;
        }
        length =
            findFrameHeader(scanWindow + pos, bytes - pos, lastHeader, scannedBitrate, skipped);
        if (length <= 0 || (lastHeader.layer != Layer::II && lastHeader.layer != Layer::III) ||
            length > longestFrame(lastHeader.layer) ||
            (frames > 0 &&
             !(sameStream(lastHeader, previous) && sameChannelCount(lastHeader, previous)))) {
            return proof;
        }
        if (frames == 0) {
            proof.musicFrame = pos + skipped;
        }
        scannedFrameLength = length;
        scannedConstantRate = scannedConstantRate && lastHeader.bitrate_index != 0 &&
                              (frames == 0 || lastHeader.bitrate_index == previous.bitrate_index);
        scannedPadding = scannedPadding || lastHeader.padding_bit != 0;
        scannedBytes += length + lastHeader.padding_bit;
        pos += skipped + length + lastHeader.padding_bit;
        previous = lastHeader;
        ++frames;
    }
    proof.frames = frames;
    if (tagged && !sameStream(header, lastHeader)) {
        // A tag frame of another stream says nothing about this one.
        xingHeader.reset();
        vbriHeader.reset();
        infoFrameLength = 0;
        tagged = false;
    }
    proof.tagFrame = tagged ? proof.firstFrame : -1;
    return proof;
}

OpenError StreamProperties::scan(TrackFile& file) {
    // The first frame of the first window: where the stream starts even when the frames behind
    // it disagree with it (an encoder's first frame may be coded in another mode).
    FrameHeader firstHeader;
    long long firstHeaderAt = -1;
    // The first window held the whole stream, and a frame: a failure is then a stream too short
    // (or too damaged) for the proof.
    bool shortStream = false;
    bool sawSync = false; // some window held a frame sync

    for (int attempt = 0;;) {
        const long long windowAt = file.position();
        const long long left = file.audioEnd() - windowAt;
        const std::int32_t windowBytes =
            std::int32_t(std::clamp<long long>(left, 0, kScanWindowBytes));
        if (windowBytes < 4 || file.peek(scanWindow, windowBytes) < windowBytes) {
            return attempt == 0 || shortStream ? OpenError::TooShort
                                               : OpenError::NoConsistentFrames;
        }
        const bool reachesEnd = left <= kScanWindowBytes;
        const WindowProof proof = proveWindow(windowBytes, reachesEnd);
        sawSync = sawSync || proof.sawSync;
        if (attempt == 0 && proof.firstFrame >= 0) {
            firstHeader = proof.firstHeader;
            firstHeaderAt = windowAt + proof.firstFrame;
            shortStream = reachesEnd;
        }
        if (proof.frames > 0) {
            provenFrames = proof.frames;
            if (proof.tagFrame >= 0) {
                firstFrameOffset = windowAt + proof.tagFrame;
            } else {
                // Without a tag frame the stream starts at the first window's first frame when
                // that belongs to it.
                firstFrameOffset = windowAt + proof.musicFrame;
                if (firstHeaderAt >= 0 && firstHeaderAt < firstFrameOffset &&
                    sameStream(firstHeader, lastHeader)) {
                    firstFrameOffset = firstHeaderAt;
                }
            }
            return OpenError::None;
        }
        if (!file.resync()) {
            // Windows were tried to the audio's end: there were syncs, but no proof.
            return shortStream             ? OpenError::TooShort
                   : reachesEnd && sawSync ? OpenError::NoConsistentFrames
                                           : OpenError::NoFrameSync;
        }
        if (++attempt >= kScanAttempts) {
            return shortStream ? OpenError::TooShort : OpenError::NoConsistentFrames;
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
        averageFrameBytes = double(scannedBytes) / double(std::max(provenFrames, 1));
    }
    if (file.regionLength() == 0) {
        audioFrames = -1;
        lengthSamples = 0;
        lengthSeconds = -1.0f;
        return;
    }
    // A count beyond what a frame count holds comes from a damaged header: the region gives the
    // estimate then, as without one.
    constexpr std::uint32_t kMaxCount = std::uint32_t(std::numeric_limits<std::int32_t>::max() - 1);
    if (xingHeader && (xingHeader->flags & XingInfo::kFramesFlag) &&
        xingHeader->frames <= kMaxCount) {
        setCountedLength(xingHeader->frames, xingHeader->lame);
        return;
    }
    if (vbriHeader && vbriHeader->frames > 0 && vbriHeader->frames <= kMaxCount) {
        setCountedLength(vbriHeader->frames, LameTag{});
        return;
    }
    walkFrameHeaders(file);
    setEstimatedLength(averageFrameBytes);
}

void StreamProperties::setCountedLength(std::uint32_t frames, const LameTag& lame) {
    lengthIsExact = true;
    const std::uint64_t decoded = std::uint64_t(frames) * std::uint64_t(frameSamples);
    // Layer III's decoder delay goes whether or not a LAME tag adds the encoder's delay and
    // padding to it; a tag whose figures leave nothing to play is ignored as damaged.
    const std::uint64_t skip = std::uint64_t(lame.encoderDelay) + kLayer3DecoderDelay;
    const std::uint64_t end =
        decoded + kLayer3DecoderDelay - std::min<std::uint64_t>(decoded, lame.encoderPadding);
    if (playsGaplessly && lastHeader.layer == Layer::III && end > skip) {
        lameDelay = lame.encoderDelay;
        lamePadding = lame.encoderPadding;
        skipSamples = skip;
        endSample = end;
        lengthSamples = std::min(end, decoded) - skip;
    } else {
        lengthSamples = decoded;
    }
    audioFrames = std::int32_t(frames);
    if (!playsGaplessly) {
        // The tag frame is given too, as a frame of silence.
        ++audioFrames;
        lengthSamples += std::uint64_t(frameSamples);
    }
    lengthSeconds = float(double(lengthSamples) / double(rateHz));
}

std::int32_t StreamProperties::streamFrameAt(TrackFile& file, long long at,
                                             FrameHeader& header) const {
    std::uint8_t bits[4];
    if (file.readAt(at, bits, 4) != 4) {
        return 0;
    }
    const std::int32_t length = parseFrameHeader(bits, 4, header);
    if (length <= 0 || header.bitrate_index == 0 || !sameStream(header, lastHeader)) {
        return 0;
    }
    return length + header.padding_bit;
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
    FrameHeader h;
    while (at + 4 <= limit) {
        // Only frames of this stream count; the walk ends at anything else (damage, a tag).
        const std::int32_t length = streamFrameAt(file, at, h);
        if (length <= 0) {
            break;
        }
        variable = variable || h.bitrate_index != lastHeader.bitrate_index;
        bytes += length;
        ++frames;
        at += length;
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

long long StreamProperties::vbriFrameStart(std::uint32_t index, TrackFile& file) const {
    // The table is exact at the start of each segment; inside one, the frames' own headers say
    // where the next begins, and the even spread of the segment's bytes serves only when they
    // do not (damage, or a segment too long to walk at once).
    const VbriInfo& vbri = *vbriHeader;
    const std::uint32_t inSegment = index % vbri.framesPerEntry;
    long long at = vbriFrameOffset(vbri, index - inSegment);
    if (inSegment > kMaxSegmentWalk) {
        return vbriFrameOffset(vbri, index);
    }
    const long long audioStart = firstFrameOffset + infoFrameLength;
    FrameHeader h;
    for (std::uint32_t n = 0; n < inSegment; ++n) {
        const std::int32_t length = streamFrameAt(file, audioStart + at, h);
        if (length <= 0) {
            return vbriFrameOffset(vbri, index);
        }
        at += length;
    }
    return at;
}

long long StreamProperties::frameOffset(std::uint32_t index, TrackFile& file) const {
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
    if (vbriHeader && vbriHeader->entryCount > 0) {
        // The table covers the audio frames behind the VBRI frame; without gapless playback
        // frame 0 is the VBRI frame itself.
        if (!playsGaplessly && index == 0) {
            return firstFrameOffset;
        }
        return firstFrameOffset + infoFrameLength +
               vbriFrameStart(playsGaplessly ? index : index - 1, file);
    }
    const long long first = firstFrameOffset + (playsGaplessly ? infoFrameLength : 0);
    return first + (long long)std::llround(double(index) * averageFrameBytes);
}
