// Decodes whole tracks exactly as the player does (TrackSource::open, then decodeNextFrame until
// the end) and reports the CPU time spent decoding, for comparison with other decoders.
//
//   tunpak-bench-decode track.mp3 [--repeat N] [--pcm]
//   track.mp3: 11484 frames, 300.0 s of audio, best of 3: 0.291 s CPU (1031x realtime)
//
// --pcm writes the PCM of the last repetition to standard output, so that a run can be timed
// from outside like any decoder writing to /dev/null.
#include "source/TrackSource.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

int main(int argc, char** argv) {
    const char* path = nullptr;
    int repeat = 1;
    bool writePcm = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--pcm") == 0) {
            writePcm = true;
        } else {
            path = argv[i];
        }
    }
    if (path == nullptr) {
        std::fprintf(stderr, "usage: tunpak-bench-decode FILE [--repeat N] [--pcm]\n");
        return 2;
    }
    auto source = std::make_unique<TrackSource>();
    if (!source->open(path)) {
        std::fprintf(stderr, "%s: %s\n", path, openErrorText(source->lastOpenError()));
        return 1;
    }
    static std::int16_t pcm[kMaxFramePcmBytes / 2];
    double best = -1.0;
    long frames = 0;
    long long samples = 0;
    for (int run = 0; run < repeat; ++run) {
        source->rewind();
        source->restartDecoder();
        const bool write = writePcm && run == repeat - 1;
        frames = 0;
        samples = 0;
        const std::clock_t start = std::clock();
        while (const int bytes = source->decodeNextFrame(pcm).bytes) {
            ++frames;
            samples += bytes / 2;
            if (write)
                std::fwrite(pcm, 1, static_cast<std::size_t>(bytes), stdout);
        }
        const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
        if (best < 0.0 || seconds < best)
            best = seconds;
    }
    const OutputFormat format = source->outputFormat();
    const double audioSeconds =
        format.sampleRate > 0 && format.channelCount > 0
            ? static_cast<double>(samples) / format.channelCount / format.sampleRate
            : 0.0;
    std::fprintf(stderr,
                 "%s: %ld frames, %.1f s of audio, best of %d: %.3f s CPU (%.0fx realtime)\n", path,
                 frames, audioSeconds, repeat, best, best > 0 ? audioSeconds / best : 0.0);
    return 0;
}
