// Decodes arbitrary files to their end through the track source: frame feeding, rejected
// frames, restarts and resynchronisation, with the whole decoder behind it.
#include "fuzz/FuzzHarness.h"
#include "source/TrackSource.h"

#include <memory>

void fuzzOne(fuzz::Bytes input) {
    const char* path = fuzz::writeInputFile(input);
    auto source = std::make_unique<TrackSource>();
    if (!source->open(path)) {
        return;
    }
    const OutputFormat format = source->outputFormat();
    const long long regionEnd =
        (long long)source->trackFile().regionOffset() + source->trackFile().regionLength();
    // Exactly one frame's room, so that any PCM written past it is caught.
    auto pcm = std::make_unique<std::int16_t[]>(kMaxFramePcmBytes / 2);
    for (int frame = 0; frame < fuzz::kMaxFramesPerInput; ++frame) {
        const std::uint32_t index = source->frameIndex();
        const int bytes = source->decodeNextFrame(pcm.get()).bytes;
        fuzz::expect(bytes >= 0 && bytes <= kMaxFramePcmBytes, "PCM fits its room");
        if (bytes == 0) {
            break;
        }
        if (source->stream().trimsGaplessly()) {
            // LAME trimming: part of a frame, after any frames wholly inside the delay.
            fuzz::expect(bytes <= 2 * format.totalSamplesPerFrame &&
                             bytes % (2 * format.channelCount) == 0,
                         "a trimmed frame is whole samples of one frame");
            fuzz::expect(source->frameIndex() > index, "decoded frames count");
        } else {
            fuzz::expect(bytes == 2 * format.totalSamplesPerFrame, "a frame is one frame of PCM");
            fuzz::expect(source->frameIndex() == index + 1, "each decoded frame counts once");
        }
        const long long at = source->trackFile().position();
        fuzz::expect(at >= (long long)source->trackFile().regionOffset() && at <= regionEnd,
                     "decoding stays inside the MP3 region");
    }
}
