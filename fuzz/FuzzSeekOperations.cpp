// Drives the track source as the player does, by a sequence of operations read from the input:
// open, decode, seek (to any index, inside the track, near its end), restart the decoder,
// rewind. Whatever the order, decoding stays inside the MP3 region and PCM inside its room.
//
// Input: an operation script (FuzzHarness.h) of at most kMaxOperations, then the file.
#include "fuzz/FuzzHarness.h"
#include "source/TrackSource.h"

#include <algorithm>
#include <memory>

namespace {

constexpr int kMaxOperations = 32;
// Frames one decode operation asks for at most.
constexpr std::uint32_t kMaxFramesPerOperation = 64;

enum Operation : std::uint8_t {
    Open,
    Decode,       // argument % 64 + 1 frames
    SeekAnywhere, // the argument as the frame index
    SeekInside,   // argument % (frameCount + 2)
    SeekNearEnd,  // frameCount - argument % 8
    RestartDecoder,
    Rewind,
    DecodeToEnd, // until no frame comes, within the budget
    OperationCount
};

struct Driver {
    TrackSource source;
    const char* path = nullptr;
    bool opened = false;
    int framesLeft = fuzz::kMaxFramesPerInput;
    std::unique_ptr<std::int16_t[]> pcm = std::make_unique<std::int16_t[]>(kMaxFramePcmBytes / 2);

    void decode(std::uint32_t frames) {
        if (!opened) {
            return; // the player decodes only from an opened track
        }
        const long long regionEnd =
            (long long)source.trackFile().regionOffset() + source.trackFile().regionLength();
        const std::int32_t frameBytes = 2 * source.outputFormat().totalSamplesPerFrame;
        for (std::uint32_t i = 0; i < frames && framesLeft > 0; ++i, --framesLeft) {
            const std::uint32_t index = source.frameIndex();
            const int bytes = source.decodeNextFrame(pcm.get()).bytes;
            fuzz::expect(bytes >= 0 && bytes <= kMaxFramePcmBytes, "PCM fits its room");
            if (bytes == 0) {
                return;
            }
            if (source.stream().trimsGaplessly()) {
                // LAME trimming: part of a frame, after any frames wholly inside the delay.
                fuzz::expect(bytes <= frameBytes, "a trimmed frame is part of one frame");
                fuzz::expect(source.frameIndex() > index, "decoded frames count");
            } else {
                fuzz::expect(bytes == frameBytes, "a frame is one frame of PCM");
                fuzz::expect(source.frameIndex() == index + 1, "each decoded frame counts once");
            }
            const long long at = source.trackFile().position();
            fuzz::expect(at >= (long long)source.trackFile().regionOffset() && at <= regionEnd,
                         "decoding stays inside the MP3 region");
        }
    }

    void run(std::uint8_t code, std::uint32_t argument) {
        const auto frameCount = std::uint32_t(std::max(source.stream().frameCount(), 0));
        switch (code % OperationCount) {
        case Open:
            opened = source.open(path);
            break;
        case Decode:
            decode(argument % kMaxFramesPerOperation + 1);
            break;
        case SeekAnywhere:
            source.seekToFrame(argument);
            break;
        case SeekInside:
            source.seekToFrame(argument % (frameCount + 2));
            break;
        case SeekNearEnd:
            source.seekToFrame(frameCount - std::min(frameCount, argument % 8));
            break;
        case RestartDecoder:
            if (opened) {
                source.restartDecoder();
            }
            break;
        case Rewind:
            source.rewind();
            break;
        default:
            decode(std::uint32_t(fuzz::kMaxFramesPerInput));
            break;
        }
    }
};

} // namespace

void fuzzOne(fuzz::Bytes input) {
    if (input.empty()) {
        return;
    }
    const fuzz::OperationScript script = fuzz::splitOperationScript(input, kMaxOperations);
    auto driver = std::make_unique<Driver>();
    driver->path = fuzz::writeInputFile(script.file);
    driver->opened = driver->source.open(driver->path);
    for (std::size_t i = 0; i < script.count; ++i) {
        const fuzz::OperationScript::Operation op = script.at(i);
        driver->run(op.code, op.argument);
    }
}
