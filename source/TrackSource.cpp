#include "source/TrackSource.h"

#include "source/ContainerTrailer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr int kId3HeaderBytes = 10;
constexpr int kId3SkippedVersion = 3; // only ID3v2.3 tags are stepped over here

// Reads up to `limit` bytes at `offset` as a NUL-terminated text into `out` (room for limit + 1),
// never past the end of the file.
void readText(std::FILE* file, long long fileSize, std::uint32_t offset, std::uint32_t length,
              char* out, std::uint32_t limit) {
    std::uint32_t count = std::min(length, limit);
    const long long available = fileSize - (long long)offset;
    if (available <= 0) {
        count = 0;
    } else if ((long long)count > available) {
        count = std::uint32_t(available);
    }
    std::size_t read = 0;
    if (count > 0 && std::fseek(file, long(offset), SEEK_SET) == 0) {
        read = std::fread(out, 1, count, file);
    }
    out[read] = '\0';
}

} // namespace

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

const char* decodeStatusText(DecodeStatus status) {
    switch (status) {
    case DecodeStatus::Pcm:
        return "decoded";
    case DecodeStatus::NoPcm:
        return "a frame gave no PCM: the decoder is not configured for the stream";
    case DecodeStatus::EndOfStream:
        return "end of the stream";
    case DecodeStatus::ReadFailed:
        return "the file ended or could not be read before the end of its MP3 data";
    }
    return "unknown status";
}

TrackSource::TrackSource() {
    resetDecoder(decoder);
}

TrackSource::~TrackSource() {
    closeFile();
}

void TrackSource::closeFile() {
    if (file) {
        std::fclose(file);
        file = nullptr;
    }
    position_ = 0;
    readAhead.invalidate(); // its bytes belong to this file
}

long long TrackSource::position() const {
    return file ? position_ : -1;
}

bool TrackSource::open(const char* trackPath) {
    path[0] = '\0';
    closeFile();
    lastOpenError = OpenError::None;
    readFailed_ = false;
    file = openRegularFile(trackPath);
    if (!file) {
        lastOpenError = OpenError::CannotOpenFile;
        return false;
    }
    // The stream is read a window at a time into readAhead; a stdio buffer under it would only
    // add a read of its own to every refill.
    std::setvbuf(file, nullptr, _IONBF, 0);
    std::strncpy(path, trackPath, kPathCapacity - 1);
    path[kPathCapacity - 1] = '\0';

    probeContainer();
    xing.reset();
    resetDecoder(decoder);
    rewind();
    if (!scanFirstFrames()) {
        return false;
    }
    computeStreamProperties();
    rewind();
    frameIndex = 0;
    const DecoderStatus configured = configureDecoder(decoder, header, frameLength);
    if (configured != DecoderStatus::Ok) {
        lastOpenError = configured == DecoderStatus::BitrateNotAllowedForMode
                            ? OpenError::BitrateNotAllowedForMode
                            : OpenError::NotDecodable;
        return false;
    }
    return true;
}

void TrackSource::probeContainer() {
    scrollText.reset();
    const long long fileSize = fileSizeOf(file);
    ContainerTrailer trailer;
    if (fileSize < 0 || !readContainerTrailer(file, trailer)) {
        regionOffset = 0;
        // Plain files beyond 4 GiB are cut to what the 32-bit region length can say.
        regionLength = std::uint32_t(std::clamp<long long>(fileSize, 0, 0xFFFFFFFFll));
        return;
    }
    // The trailer comes from outside: the region is kept inside the file, so that no read
    // through it reaches past the file's end.
    if ((long long)trailer.mp3Offset >= fileSize) {
        regionOffset = std::uint32_t(fileSize);
        regionLength = 0;
    } else {
        regionOffset = trailer.mp3Offset;
        regionLength = std::uint32_t(
            std::min<long long>(trailer.mp3Length, fileSize - (long long)trailer.mp3Offset));
    }

    skinBitmap1 = readSkinBitmap(file, trailer.skin1Offset, trailer.skin1Size, fileSize);
    skinBitmap2 = readSkinBitmap(file, trailer.skin2Offset, trailer.skin2Size, fileSize);

    // The scroll text has no field of its own: the file size bounds it.
    const long long scrollAvailable = std::max(0ll, fileSize - (long long)trailer.scrollOffset);
    const auto scrollBytes =
        std::uint32_t(std::min<long long>(trailer.scrollLength, scrollAvailable));
    scrollText = std::make_unique<char[]>(std::size_t(scrollBytes) + 1);
    readText(file, fileSize, trailer.scrollOffset, scrollBytes, scrollText.get(), scrollBytes);
    readText(file, fileSize, trailer.infoOffset, trailer.infoLength, infoText,
             kInfoTextCapacity - 1);
    readText(file, fileSize, trailer.linkOffset, trailer.linkLength, linkText,
             kLinkTextCapacity - 1);
}

void TrackSource::rewind() {
    frameIndex = 0;
    if (!file) {
        return;
    }
    // The tag header is read whatever the region's length, as far as the file goes; when it is
    // cut short, decoding starts behind the bytes there were.
    std::uint8_t tag[kId3HeaderBytes];
    const std::size_t read = readAhead.read(file, regionOffset, tag, kId3HeaderBytes);
    position_ = (long long)regionOffset + (long long)read;
    if (read != kId3HeaderBytes) {
        return;
    }
    if (std::memcmp(tag, "ID3", 3) != 0) {
        position_ = regionOffset;
        return;
    }
    // Tags of other versions stay in front of the scan, which steps over their bodies.
    if (tag[3] != kId3SkippedVersion) {
        return;
    }
    const long size = (long(tag[6] & 0x7F) << 21) | (long(tag[7] & 0x7F) << 14) |
                      (long(tag[8] & 0x7F) << 7) | long(tag[9] & 0x7F);
    skip(size);
}

int TrackSource::peek(std::uint8_t* buffer, int count) {
    if (!file || count <= 0) {
        return 0;
    }
    const long long regionEnd = (long long)regionOffset + regionLength;
    if (position_ < (long long)regionOffset || count > regionEnd - position_) {
        return 0;
    }
    // Fewer bytes than asked only when the file has become shorter than its region or cannot
    // be read: the stream is cut short, which decoding reports.
    const int read = int(readAhead.read(file, position_, buffer, std::size_t(count)));
    readFailed_ = readFailed_ || read < count;
    return read;
}

void TrackSource::skip(long count) {
    if (file && (count <= 0 || position_ <= std::numeric_limits<long long>::max() - count)) {
        moveTo(position_ + count);
    }
}

void TrackSource::moveTo(long long offset) {
    // As a file position: nothing before the start, anything after the end.
    if (file && offset >= 0) {
        position_ = offset;
    }
}

bool TrackSource::resync() {
    const long long regionEnd = (long long)regionOffset + regionLength;
    for (;;) {
        const long long base = position();
        // Near the region's end the window is what is left of it: frames there count too.
        const int count = int(std::clamp<long long>(regionEnd - base, 0, kFrameWindowBytes));
        if (count < 2 || peek(resyncWindow, count) < count) {
            return false;
        }
        // A candidate right after the current byte is passed over with it, and the search goes
        // on from the byte after it, as from a new window there. The bytes already read serve
        // that search up to their end, so a run of sync-like bytes costs one read per window,
        // not one per byte.
        int passed = 0; // bytes passed over since the window was read
        for (int j = 1; j < count - 1; ++j) {
            const std::uint8_t high = resyncWindow[j + 1] & 0xF0;
            if (resyncWindow[j] != 0xFF || (high != 0xF0 && high != 0xE0)) {
                continue;
            }
            if (j - passed >= 2) {
                skip(j);
                return true;
            }
            passed = j;
        }
        if (count < kFrameWindowBytes) {
            skip(count); // the region ends inside this window
            return false;
        }
        skip(passed > 0 ? passed : kFrameWindowBytes);
    }
}

bool TrackSource::scanFirstFrames() {
    // The first frame of the first window: where the stream starts even when the frames behind
    // it disagree with it (an encoder's first frame may be coded in another mode).
    FrameHeader firstHeader;
    long long firstHeaderAt = -1;
    for (int attempt = 0;;) {
        if (peek(scanWindow, kScanWindowBytes) < kScanWindowBytes) {
            lastOpenError = attempt == 0 ? OpenError::TooShort : OpenError::NoConsistentFrames;
            return false;
        }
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
            frameLength =
                findFrameHeader(scanWindow + pos, kScanWindowBytes - pos, header, bitrate, skipped);
            if (frameLength <= 0) {
                found = false;
                break;
            }
            if (k == 0) {
                firstFrame = pos + skipped;
                infoFrameBytes_ = frameLength + header.padding_bit;
                if (attempt == 0) {
                    firstHeader = header;
                    firstHeaderAt = position_ + firstFrame;
                }
            } else if (frameLength > kFrameWindowBytes - 1 ||
                       (header.layer != Layer::II && header.layer != Layer::III) ||
                       header.sampling_frequency != samplingFrequency || header.layer != layer ||
                       header.ID != id || header.mode != mode) {
                found = false;
                break;
            }
            scannedConstantRate_ = scannedConstantRate_ && header.bitrate_index != 0 &&
                                   (k == 0 || header.bitrate_index == bitrateIndex);
            scannedPadding_ = scannedPadding_ || header.padding_bit != 0;
            layer = header.layer;
            id = header.ID;
            samplingFrequency = header.sampling_frequency;
            mode = header.mode;
            bitrateIndex = header.bitrate_index;
            scannedBytes_ += frameLength + header.padding_bit;
            pos += skipped + frameLength + header.padding_bit;
        }
        if (found) {
            // The Xing/Info frame is the first of the three frames; without one the stream
            // starts at the first window's first frame when that belongs to it.
            audioStart_ = position_ + firstFrame;
            XingInfo info;
            // The header and its LAME tag lie inside their own frame, never in the next one.
            const std::int32_t xingBytes =
                std::min(kScanWindowBytes - firstFrame, std::max(infoFrameBytes_, 0));
            if (readXingHeader(scanWindow + firstFrame, xingBytes, info)) {
                xing = info;
            } else {
                xing.reset();
                infoFrameBytes_ = 0;
                const bool sameStream = firstHeader.layer == header.layer &&
                                        firstHeader.ID == header.ID &&
                                        firstHeader.syncKind == header.syncKind &&
                                        firstHeader.sampling_frequency == header.sampling_frequency;
                if (firstHeaderAt >= 0 && firstHeaderAt < audioStart_ && sameStream) {
                    audioStart_ = firstHeaderAt;
                }
            }
            return true;
        }
        if (!resync()) {
            if (messages) {
                messages->showMessage("Fail to GoToNextFrame!", "error");
            }
            lastOpenError = OpenError::NoFrameSync;
            return false;
        }
        if (++attempt >= kScanAttempts) {
            lastOpenError = OpenError::NoConsistentFrames;
            return false;
        }
    }
}

void TrackSource::computeStreamProperties() {
    sampleRate = std::uint32_t(sampleRateHz(header));
    samplesPerFrame = (header.layer == Layer::III && header.ID == 0) ? 576 : 1152;
    frameDurationMs = float(samplesPerFrame * 1000.0 / double(sampleRate));
    leadingSkip_ = 0;
    playEnd_ = UINT64_MAX;
    bytesDecoded_ = 0;
    framesDecoded_ = 0;
    variableRate_ = false;
    walkedFrames_ = 0;
    exactLength = false;
    encoderDelay = 0;
    encoderPadding = 0;
    if (scannedConstantRate_ && scannedPadding_) {
        // A padded constant-rate stream averages bit rate x frame time, padding and all:
        // 417.96 bytes at 128 kbit/s and 44.1 kHz.
        averageFrameBytes_ = double(bitrate) * samplesPerFrame / 8.0 / double(sampleRate);
    } else {
        averageFrameBytes_ = scannedBytes_ / 3.0;
    }
    if (regionLength == 0) {
        frameCount = -1;
        totalSamples = 0;
        durationSeconds = -1.0f;
        return;
    }
    // A Xing count beyond what a frame count holds comes from a damaged header: the region
    // gives the estimate then, as without one.
    if (xing && (xing->flags & XingInfo::kFramesFlag) &&
        xing->frames <= std::uint32_t(std::numeric_limits<std::int32_t>::max() - 1)) {
        exactLength = true;
        const std::uint64_t decoded = std::uint64_t(xing->frames) * std::uint64_t(samplesPerFrame);
        const LameTag& lame = xing->lame;
        // The decoder's delay is Layer III's; a tag whose figures leave nothing to play is
        // ignored as damaged.
        const std::uint64_t skip = std::uint64_t(lame.encoderDelay) + kLayer3DecoderDelay;
        const std::uint64_t end =
            decoded + kLayer3DecoderDelay - std::min<std::uint64_t>(decoded, lame.encoderPadding);
        if (gapless && lame.present && header.layer == Layer::III && end > skip) {
            encoderDelay = lame.encoderDelay;
            encoderPadding = lame.encoderPadding;
            leadingSkip_ = skip;
            playEnd_ = end;
            totalSamples = std::min(end, decoded) - skip;
        } else {
            totalSamples = decoded;
        }
        frameCount = std::int32_t(xing->frames);
        if (!gapless) {
            // The Xing/Info frame is given too, as a frame of silence.
            ++frameCount;
            totalSamples += std::uint64_t(samplesPerFrame);
        }
        durationSeconds = float(double(totalSamples) / double(sampleRate));
        return;
    }
    walkFrameHeaders();
    setEstimatedLength(averageFrameBytes_);
}

void TrackSource::walkFrameHeaders() {
    // Free-format frames have no length in their header; the scanned ones must do.
    if (header.bitrate_index == 0) {
        return;
    }
    const long long regionEnd = (long long)regionOffset + regionLength;
    long long at = audioStart_ + (gapless ? infoFrameBytes_ : 0);
    const long long limit = std::min(regionEnd, at + kLengthWalkBytes);
    long long bytes = 0;
    std::uint32_t frames = 0;
    bool variable = false;
    while (at + 4 <= limit) {
        std::uint8_t bits[4];
        FrameHeader h;
        if (readAhead.read(file, at, bits, 4) != 4) {
            break;
        }
        const std::int32_t length = parseFrameHeader(bits, 4, h);
        // Only frames of this stream count; the walk ends at anything else (damage, a tag).
        if (length <= 0 || h.bitrate_index == 0 || h.layer != header.layer || h.ID != header.ID ||
            h.syncKind != header.syncKind || h.sampling_frequency != header.sampling_frequency) {
            break;
        }
        variable = variable || h.bitrate_index != header.bitrate_index;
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

void TrackSource::setEstimatedLength(double frameBytes) {
    const long long regionEnd = (long long)regionOffset + regionLength;
    long long audioBytes = regionEnd - audioStart_;
    if (gapless) {
        audioBytes -= infoFrameBytes_;
    }
    const double frames =
        frameBytes > 0 ? std::floor(double(std::max(0ll, audioBytes)) / frameBytes + 0.5) : 0.0;
    frameCount = std::int32_t(std::min(frames, double(std::numeric_limits<std::int32_t>::max())));
    totalSamples = std::uint64_t(frameCount) * std::uint64_t(samplesPerFrame);
    durationSeconds = float(double(totalSamples) / double(sampleRate));
}
