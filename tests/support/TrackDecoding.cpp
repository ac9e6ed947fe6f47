/*
 * Decodes a track to memory and lines it up with a reference decoding. decodeTrack opens a
 * TrackSource, copies what the stream's headers say, works out the pass band and then collects
 * frames; compareWithReference takes the format, pass band and header flags from that result and
 * tries several start offsets through comparePcm.
 */
#include "tests/support/TrackDecoding.h"

#include "decoder/DecoderState.h"
#include "source/TrackSource.h"
#include "tests/support/PcmCompare.h"

#include <algorithm>
#include <memory>

namespace {
// Far more frames than any test stream has: stops a decoder that never reports the end.
constexpr std::size_t kMaxFrames = 200000;
} // namespace

// 576 kept lines give 0.96875, capped to 0.9375; 288 give 0.5 - 0.03125 = 0.46875. The cap applies
// from 558 lines up.
double passBandFraction(int keptLines) {
    return std::min(30.0 / 32.0, keptLines / 576.0 - 1.0 / 32.0);
}

DecodedTrack decodeTrack(const std::string& path, bool gapless) {
    DecodedTrack track;
    auto source = std::make_unique<TrackSource>();
    source->setGapless(gapless);
    if (!source->open(path.c_str())) {
        track.error = openErrorText(source->lastOpenError());
        return track;
    }
    track.opened = true;
    track.format = source->outputFormat();
    track.layer = source->stream().header().layer;
    track.hasXing = source->stream().xing().has_value();
    track.hasVbri = source->stream().vbri().has_value();
    track.samplesPerFrame = source->stream().samplesPerFrame();
    track.trimmed = source->stream().trimsGaplessly();
    track.totalSamples = source->stream().totalSamples();
    if (track.layer == Layer::III) {
        // The band limits come with the configuration: a decoder of our own, configured as the
        // source's, shows them.
        const DecoderStatePtr configured = createDecoderState();
        configureDecoder(*configured, source->stream().header(), source->stream().frameLength());
        const Layer3State& l3 = configured->layer3;
        // The lower limit counts, so that the band is complete for long and short blocks alike.
        track.passBandFraction = passBandFraction(std::min(l3.bandLimitLong, l3.bandLimitShort));
    } else {
        track.passBandFraction = 30.0 / 32.0;
    }
    std::int16_t pcm[kMaxFramePcmBytes / 2];
    while (track.frames < kMaxFrames) {
        const int bytes = source->decodeNextFrame(pcm).bytes;
        if (bytes <= 0)
            break;
        track.pcm.insert(track.pcm.end(), pcm, pcm + std::min(bytes / 2, kMaxFramePcmBytes / 2));
        ++track.frames;
    }
    return track;
}

PcmComparison compareWithReference(const DecodedTrack& track,
                                   const std::vector<std::int16_t>& reference,
                                   std::size_t& skippedFrames) {
    PcmCompareOptions options;
    options.channels = track.format.channelCount;
    options.passBandFraction = track.passBandFraction;
    const std::size_t frameSamples = static_cast<std::size_t>(track.format.totalSamplesPerFrame);
    std::size_t silentFrames = 0;
    // The test for frameSamples > 0 also keeps the loop finite: with 0 the range would be empty,
    // and all_of holds for an empty range.
    while (frameSamples > 0 && (silentFrames + 1) * frameSamples <= track.pcm.size() &&
           std::all_of(track.pcm.begin() + static_cast<std::ptrdiff_t>(silentFrames * frameSamples),
                       track.pcm.begin() +
                           static_cast<std::ptrdiff_t>((silentFrames + 1) * frameSamples),
                       [](std::int16_t s) { return s == 0; })) {
        ++silentFrames;
    }
    skippedFrames = 0;
    PcmComparison best = comparePcm(reference, track.pcm, options);
    const std::size_t candidates[] = {1, silentFrames, silentFrames + 1};
    for (std::size_t frames : candidates) {
        // One frame beyond the silent ones may be dropped only when the track has a Xing or VBRI
        // header: 3 silent frames allow 1, 3 and 4 with it, 1 and 3 without.
        if (frames == 0 || frames > silentFrames + (track.hasXing || track.hasVbri ? 1 : 0))
            continue;
        options.skipOurSamples = frames * frameSamples;
        const PcmComparison c = comparePcm(reference, track.pcm, options);
        // A comparison without samples has an RMS of 0 and would win, so it is ruled out; on a tie
        // the earlier alignment stays.
        if (c.comparedSamples > 0 && c.fullBandRms < best.fullBandRms) {
            best = c;
            skippedFrames = frames;
        }
    }
    return best;
}
