// Opens arbitrary files as tracks: the container probe (plain or wrapped player file, trailer
// numbers from anywhere), the tags and where the audio ends, the ID3v2 skip, the first-frame
// scan, the Xing header and the stream properties, then decodes the first frames.
#include "fuzz/FuzzHarness.h"
#include "source/TrackSource.h"

#include <cstring>
#include <memory>

namespace {

// Frames decoded after a successful open: the start of the stream, where the Xing frame is.
constexpr int kFramesAfterOpen = 8;

void checkContainer(const TrackSource& source, std::size_t fileSize) {
    fuzz::expect((unsigned long long)source.trackFile().regionOffset() +
                         source.trackFile().regionLength() <=
                     fileSize,
                 "the MP3 region lies inside the file");
    fuzz::expect(source.extras().backgroundBitmap().size() <= fileSize &&
                     source.extras().controlSheetBitmap().size() <= fileSize,
                 "skin bitmaps are no larger than the file");
    fuzz::expect(std::strlen(source.extras().infoText()) < std::size_t(kInfoTextCapacity),
                 "info text terminated");
    fuzz::expect(std::strlen(source.extras().linkText()) < std::size_t(kLinkTextCapacity),
                 "link text terminated");
    fuzz::expect(source.tags().cover.bytes.size() <= fileSize, "a cover comes from the file");
    if (source.extras().scrollText()) {
        fuzz::expect(std::strlen(source.extras().scrollText()) <= fileSize,
                     "scroll text from the file");
    }
}

void checkStream(const TrackSource& source) {
    fuzz::expect(source.stream().frameLength() > 0 &&
                     source.stream().frameLength() < kFrameWindowBytes,
                 "an opened stream's frame fits the frame window");
    fuzz::expect(source.stream().header().layer == Layer::III ||
                     source.stream().header().layer == Layer::II,
                 "only Layer II and III open");
    fuzz::expect(source.stream().sampleRate() >= 8000 && source.stream().sampleRate() <= 48000,
                 "a real sample rate");
    fuzz::expect(source.stream().frameDurationMs() > 0, "frames take time");
    fuzz::expect(source.stream().frameCount() >= -1, "frame count -1 or more");
    const OutputFormat format = source.outputFormat();
    fuzz::expect(format.channelCount == 1 || format.channelCount == 2 || format.channelCount == 0,
                 "one or two channels (none after a failed configuration)");
    fuzz::expect(format.totalSamplesPerFrame * 2 <= kMaxFramePcmBytes, "a frame fits the PCM room");
}

} // namespace

void fuzzOne(fuzz::Bytes input) {
    const char* path = fuzz::writeInputFile(input);
    auto source = std::make_unique<TrackSource>();
    const bool opened = source->open(path);
    checkContainer(*source, input.size());
    if (!opened) {
        return;
    }
    checkStream(*source);
    auto pcm = std::make_unique<std::int16_t[]>(kMaxFramePcmBytes / 2);
    for (int i = 0; i < kFramesAfterOpen; ++i) {
        const int bytes = source->decodeNextFrame(pcm.get()).bytes;
        fuzz::expect(bytes >= 0 && bytes <= kMaxFramePcmBytes, "PCM fits its room");
        if (bytes == 0) {
            break;
        }
    }
}
