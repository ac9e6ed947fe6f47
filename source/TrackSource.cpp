#include "source/TrackSource.h"

#include "source/ContainerTrailer.h"
#include "source/RegionTagInput.h"
#include "source/tags/TagReading.h"

#include <algorithm>
#include <cstring>
#include <limits>

bool TrackSource::open(const char* trackPath) {
    lastOpenError_ = OpenError::None;
    tags_.clear();
    if (!file_.open(trackPath)) {
        lastOpenError_ = OpenError::CannotOpenFile;
        return false;
    }
    probeContainer();
    // Read once, here: tags at the region's end are no audio, so frames, length and seeking stop
    // before them.
    RegionTagInput tagInput(file_);
    const TagExtents tags = readsTags_ ? readTrackTags(tagInput, tags_) : findTags(tagInput);
    file_.setTrailingTagBytes(std::uint32_t(tags.trailingBytes));
    feeder_.reset();
    rewind();
    lastOpenError_ = stream_.scan(file_);
    if (lastOpenError_ != OpenError::None) {
        return false;
    }
    stream_.compute(file_, gapless_);
    rewind();
    const DecoderStatus configured = feeder_.configure(stream_.header(), stream_.frameLength());
    if (configured != DecoderStatus::Ok) {
        lastOpenError_ = configured == DecoderStatus::BitrateNotAllowedForMode
                             ? OpenError::BitrateNotAllowedForMode
                             : OpenError::NotDecodable;
        return false;
    }
    return true;
}

void TrackSource::probeContainer() {
    extras_.dropScrollText();
    std::FILE* file = file_.handle();
    const long long fileSize = fileSizeOf(file);
    ContainerTrailer trailer;
    if (fileSize < 0 || !readContainerTrailer(file, trailer)) {
        return; // a plain file: the region is the whole file
    }
    // The trailer comes from outside: the region is kept inside the file, so that no read
    // through it reaches past the file's end.
    if ((long long)trailer.mp3Offset >= fileSize) {
        file_.setRegion(std::uint32_t(fileSize), 0);
    } else {
        file_.setRegion(trailer.mp3Offset,
                        std::uint32_t(std::min<long long>(
                            trailer.mp3Length, fileSize - (long long)trailer.mp3Offset)));
    }
    extras_.read(file, trailer, fileSize);
}

void TrackSource::rewind() {
    frameIndex_ = 0;
    file_.rewind();
}

DecodedFrame TrackSource::decodeNextFrame(std::int16_t* pcm) {
    for (;;) {
        const DecodedFrame frame = feeder_.decodeWholeFrame(file_, stream_, pcm);
        if (frame.status != DecodeStatus::Pcm && frame.status != DecodeStatus::NoPcm) {
            return frame;
        }
        ++frameIndex_;
        const std::uint64_t leadingSkip = stream_.leadingSkip();
        const std::uint64_t playEnd = stream_.playEnd();
        if (frame.status == DecodeStatus::NoPcm || !stream_.trimsGaplessly()) {
            return frame; // nothing to trim: no LAME tag, or gapless playback off
        }
        const int channels = std::max(feeder_.outputFormat().channelCount, 1);
        const auto frameSamples = std::uint64_t(frame.bytes / (2 * channels));
        const std::uint64_t first =
            std::uint64_t(frameIndex_ - 1) * std::uint64_t(stream_.samplesPerFrame());
        const std::uint64_t last = first + frameSamples;
        if (first >= playEnd) {
            return {}; // the encoder's padding and anything behind it: the end
        }
        if (last <= leadingSkip) {
            continue; // wholly inside the encoder's and the decoder's delay
        }
        const std::uint64_t from = leadingSkip > first ? leadingSkip - first : 0;
        const std::uint64_t to = std::min(last, playEnd) - first;
        if (from == 0 && to == frameSamples) {
            return frame;
        }
        const std::size_t keptSamples = std::size_t(to - from) * std::size_t(channels);
        std::memmove(pcm, pcm + from * std::uint64_t(channels), keptSamples * sizeof *pcm);
        return {DecodeStatus::Pcm, int(keptSamples * sizeof *pcm)};
    }
}

void TrackSource::seekToFrame(std::uint32_t index) {
    frameIndex_ = index;
    file_.moveTo(stream_.frameOffset(index));
}

void TrackSource::seekToSample(std::uint64_t sample) {
    const std::int32_t samplesPerFrame = stream_.samplesPerFrame();
    if (samplesPerFrame <= 0) {
        return;
    }
    const std::uint64_t frame = (sample + stream_.leadingSkip()) / std::uint64_t(samplesPerFrame);
    seekToFrame(
        std::uint32_t(std::min<std::uint64_t>(frame, std::numeric_limits<std::uint32_t>::max())));
}

std::uint64_t TrackSource::playedSamples() const {
    const std::uint64_t decoded =
        std::uint64_t(frameIndex_) * std::uint64_t(std::max(stream_.samplesPerFrame(), 0));
    const std::uint64_t leadingSkip = stream_.leadingSkip();
    return std::clamp(decoded, leadingSkip, std::max(stream_.playEnd(), leadingSkip)) - leadingSkip;
}
