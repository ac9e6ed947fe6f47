/*
 * Turns a path into trimmed PCM. Opening narrows the file to its MP3 region, cuts trailing tags
 * off it, scans and measures the stream, then configures the feeder from the result. Decoding and
 * seeking share nextFrame, which numbers frames in the untrimmed stream; the trim in
 * decodeNextFrame and the clock in playedSamples are both worked out from it, so it has to move
 * together with the file position.
 */
#include "source/TrackSource.h"

#include "source/ContainerTrailer.h"
#include "source/RegionTagInput.h"
#include "source/tags/TagReading.h"

#include <algorithm>
#include <cstring>
#include <limits>

bool TrackSource::open(const char* trackPath) {
    openError = OpenError::None;
    trackTags.clear();
    if (!file.open(trackPath)) {
        openError = OpenError::CannotOpenFile;
        return false;
    }
    // Must come before the tag search: setRegion clears the trailing tag bytes, so a region set
    // later would let tags count as audio again.
    probeContainer();
    // Read once, here: tags at the region's end are no audio, so frames, length and seeking stop
    // before them.
    RegionTagInput tagInput(file);
    const TagExtents tags = readsTags ? readTrackTags(tagInput, trackTags) : findTags(tagInput);
    file.setTrailingTagBytes(std::uint32_t(tags.trailingBytes));
    feeder.reset();
    rewind();
    openError = properties.scan(file);
    if (openError != OpenError::None) {
        return false;
    }
    properties.compute(file, playsGaplessly);
    // Decoding starts from the region's start again, wherever scan and compute left the position.
    rewind();
    const DecoderStatus configured =
        feeder.configure(properties.header(), properties.frameLength());
    if (configured != DecoderStatus::Ok) {
        openError = configured == DecoderStatus::BitrateNotAllowedForMode
                        ? OpenError::BitrateNotAllowedForMode
                        : OpenError::NotDecodable;
        return false;
    }
    return true;
}

void TrackSource::probeContainer() {
    wrappedExtras.dropScrollText();
    std::FILE* handle = file.handle();
    const long long fileSize = fileSizeOf(handle);
    ContainerTrailer trailer;
    if (fileSize < 0 || !readContainerTrailer(handle, trailer)) {
        return; // a plain file: the region is the whole file
    }
    // The trailer comes from outside: the region is kept inside the file, so that no read
    // through it reaches past the file's end.
    if ((long long)trailer.mp3Offset >= fileSize) {
        file.setRegion(std::uint32_t(fileSize), 0);
    } else {
        // With an offset of 1000, a claimed length of 5000 and a file of 4000 bytes, the region is
        // 3000 bytes long.
        file.setRegion(trailer.mp3Offset,
                       std::uint32_t(std::min<long long>(trailer.mp3Length,
                                                         fileSize - (long long)trailer.mp3Offset)));
    }
    wrappedExtras.read(handle, trailer, fileSize);
}

void TrackSource::rewind() {
    nextFrame = 0;
    file.rewind();
}

DecodedFrame TrackSource::decodeNextFrame(std::int16_t* pcm) {
    for (;;) {
        const DecodedFrame frame = feeder.decodeWholeFrame(file, properties, pcm);
        if (frame.status != DecodeStatus::Pcm && frame.status != DecodeStatus::NoPcm) {
            return frame;
        }
        // Counted before any trimming, so frames without PCM and frames dropped whole still
        // advance the clock.
        ++nextFrame;
        const std::uint64_t leadingSkip = properties.leadingSkip();
        const std::uint64_t playEnd = properties.playEnd();
        if (frame.status == DecodeStatus::NoPcm || !properties.trimsGaplessly()) {
            return frame; // nothing to trim: no LAME tag, or gapless playback off
        }
        const int channels = std::max(feeder.outputFormat().channelCount, 1);
        const auto frameSamples = std::uint64_t(frame.bytes / (2 * channels));
        const std::uint64_t first =
            std::uint64_t(nextFrame - 1) * std::uint64_t(properties.samplesPerFrame());
        const std::uint64_t last = first + frameSamples;
        if (first >= playEnd) {
            return {}; // the encoder's padding and anything behind it: the end
        }
        if (last <= leadingSkip) {
            continue; // wholly inside the encoder's and the decoder's delay
        }
        // With a leadingSkip of 1105, frame 0 of 1152 samples gives from = 1105 and to = 1152: 47
        // samples are kept, 188 bytes in stereo.
        const std::uint64_t from = leadingSkip > first ? leadingSkip - first : 0;
        const std::uint64_t to = std::min(last, playEnd) - first;
        if (from == 0 && to == frameSamples) {
            return frame;
        }
        const std::size_t keptSamples = std::size_t(to - from) * std::size_t(channels);
        // The kept samples may overlap their new place at the front of pcm, which memcpy does not
        // allow.
        std::memmove(pcm, pcm + from * std::uint64_t(channels), keptSamples * sizeof *pcm);
        return {DecodeStatus::Pcm, int(keptSamples * sizeof *pcm)};
    }
}

void TrackSource::seekToFrame(std::uint32_t index) {
    // The index is taken as exact even where frameOffset estimates; the feeder is not reset here.
    nextFrame = index;
    file.moveTo(properties.frameOffset(index, file));
}

void TrackSource::seekToSample(std::uint64_t sample) {
    const std::int32_t samplesPerFrame = properties.samplesPerFrame();
    if (samplesPerFrame <= 0) {
        return;
    }
    // Rounds down to a frame start: sample 44100 with a leadingSkip of 1105 gives 45205 / 1152,
    // frame 39.
    const std::uint64_t frame =
        (sample + properties.leadingSkip()) / std::uint64_t(samplesPerFrame);
    seekToFrame(
        std::uint32_t(std::min<std::uint64_t>(frame, std::numeric_limits<std::uint32_t>::max())));
}

std::uint64_t TrackSource::playedSamples() const {
    const std::uint64_t decoded =
        std::uint64_t(nextFrame) * std::uint64_t(std::max(properties.samplesPerFrame(), 0));
    const std::uint64_t leadingSkip = properties.leadingSkip();
    // Stays 0 through the leading skip and stops at playEnd; the inner max keeps the upper bound
    // from falling below the lower, which std::clamp requires.
    return std::clamp(decoded, leadingSkip, std::max(properties.playEnd(), leadingSkip)) -
           leadingSkip;
}
