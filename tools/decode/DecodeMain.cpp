// tunpak-decode: shows a track's properties or decodes it through the player's frame feeding.
//   tunpak-decode --info FILE
//   tunpak-decode FILE -o OUT.wav [--seek-frame N] [--no-gapless]
//                                      (-o - writes raw s16le PCM to stdout)
//   tunpak-decode --play FILE
#include "source/ContainerTrailer.h"
#include "source/FileOpen.h"
#include "source/TrackSource.h"
#include "tools/common/ToolArguments.h"
#include "tools/decode/TrackInfo.h"
#include "tools/decode/WavWriter.h"

#ifdef TUNPAK_HAVE_CONSOLE_PLAY
#include "tools/console/ConsolePlay.h"
#endif

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

const char* const kUsage =
    "usage: tunpak-decode --info FILE [--no-gapless]\n"
    "       tunpak-decode FILE -o OUT.wav [--seek-frame N] [--no-gapless]\n"
    "       tunpak-decode FILE -o - [--seek-frame N] [--no-gapless]   (raw s16le PCM)\n"
    "       tunpak-decode --play FILE\n"
    "Output is what the player plays: a LAME-encoded track without its Xing/Info frame and\n"
    "without the encoder's delay and padding. --no-gapless gives every frame as decoded.\n";

// Exit code 2 marks a wrong command line; a failed open, decode or write gives 1.
int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// Reports its own failure on stderr, so callers need only return 1.
bool openTrack(TrackSource& source, const char* path, bool gapless) {
    source.setGapless(gapless);
    if (source.open(path)) {
        return true;
    }
    std::fprintf(stderr, "tunpak-decode: %s: %s\n", path, openErrorText(source.lastOpenError()));
    return false;
}

int showInfo(const char* path, bool gapless) {
    auto source = std::make_unique<TrackSource>();
    if (!openTrack(*source, path, gapless)) {
        return 1;
    }
    // Asked of the handle the source already holds, so the path is not opened again here.
    const bool wrapped = isWrappedPlayerFile(source->trackFile().handle());
    std::fputs(describeTrack(*source, wrapped).c_str(), stdout);
    return 0;
}

int decodeToFile(const char* path, const char* outPath, long seekFrame, bool gapless) {
    auto source = std::make_unique<TrackSource>();
    if (!openTrack(*source, path, gapless)) {
        return 1;
    }
    // Frame 0 is a real seek; only the default of -1 leaves the source where open() put it.
    if (seekFrame >= 0) {
        // As the player repositions: seek, then restart the decoder for the new position.
        source->seekToFrame(std::uint32_t(seekFrame));
        source->restartDecoder();
    }
    const OutputFormat format = source->outputFormat();
    const bool toStdout = std::strcmp(outPath, "-") == 0;
    std::FILE* out = toStdout ? stdout : openFile(outPath, "wb");
#ifdef _WIN32
    // Windows' stdout is a text stream, which would turn every 0x0A byte into two.
    if (toStdout) {
        _setmode(_fileno(stdout), _O_BINARY);
    }
#endif
    if (!out) {
        std::fprintf(stderr, "tunpak-decode: cannot create %s\n", outPath);
        return 1;
    }
    WavWriter writer;
    // At least 1, as the sample count below divides by it.
    const int channels = format.channelCount > 0 ? format.channelCount : 1;
    bool ok = writer.open(out, toStdout, channels, format.sampleRate);
    // Room for the largest frame, counted in 16-bit samples rather than bytes.
    std::int16_t pcm[kMaxFramePcmBytes / 2];
    unsigned long frames = 0;
    unsigned long long bytes = 0;
    DecodedFrame frame;
    // Ends with `ok` false when the writer fails, or with `ok` true and a status other than Pcm
    // when the decoder has no more to give; the checks below rely on that difference.
    while (ok) {
        frame = source->decodeNextFrame(pcm);
        if (frame.status != DecodeStatus::Pcm) {
            break;
        }
        ++frames;
        bytes += std::uint64_t(frame.bytes);
        ok = writer.write(pcm, std::size_t(frame.bytes));
    }
    // finish() stands first so that it runs even after a failed write; with `ok` in front, &&
    // would skip it. The same goes for fclose(), which can itself report a late write error.
    ok = writer.finish() && ok;
    if (!toStdout) {
        ok = std::fclose(out) == 0 && ok;
    }
    // The summary goes to stderr, as stdout may be carrying the PCM. Samples are counted per
    // channel: 4608 bytes in stereo are 2304 16-bit values, so 1152 samples.
    std::fprintf(stderr, "frames=%lu samples=%llu channels=%d sample_rate=%d\n", frames,
                 bytes / 2 / std::uint64_t(channels), channels, format.sampleRate);
    if (!ok) {
        std::fprintf(stderr, "tunpak-decode: write error on %s\n", outPath);
        return 1;
    }
    // Output cut short by the stream is no success, whatever was written before.
    if (frame.status != DecodeStatus::EndOfStream) {
        std::fprintf(stderr, "tunpak-decode: %s: %s\n", path, decodeStatusText(frame.status));
        return 1;
    }
    return 0;
}

int play(const char* path) {
#ifdef TUNPAK_HAVE_CONSOLE_PLAY
    return runConsolePlay(path);
#else
    (void)path;
    std::fputs("tunpak-decode: --play is unavailable in this build (no console player)\n", stderr);
    return 1;
#endif
}

} // namespace

// Parses the options in any order, then picks one mode: --info wins over --play, and both win over
// decoding, which alone needs -o. A repeated option takes its last value, while a second input
// file is refused.
int main(int argc, char** argv) {
    // `input` and `output` point into the strings of this object, so it must last until main()
    // returns.
    ToolArguments arguments(argc, argv);
    argc = arguments.count();
    argv = arguments.argv();
    const char* input = nullptr;
    const char* output = nullptr;
    long seekFrame = -1;
    bool info = false;
    bool playMode = false;
    bool gapless = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--info") {
            info = true;
        } else if (arg == "--no-gapless") {
            gapless = false;
        } else if (arg == "--play") {
            playMode = true;
        } else if (arg == "-o" && i + 1 < argc) {
            // Taking the value here lets a lone - through as the output. An -o with nothing after
            // it falls to the unknown-option case and gets the usage text.
            output = argv[++i];
        } else if (arg == "--seek-frame" && i + 1 < argc) {
            char* end = nullptr;
            seekFrame = std::strtol(argv[++i], &end, 10);
            // `12x` stops at the x, and -5 parses but is negative: both are refused.
            if (*end != '\0' || seekFrame < 0) {
                return usage();
            }
        } else if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            return usage();
        } else if (!input) {
            input = argv[i];
        } else {
            return usage();
        }
    }
    if (!input) {
        return usage();
    }
    if (info) {
        return showInfo(input, gapless);
    }
    if (playMode) {
        return play(input);
    }
    if (!output) {
        return usage();
    }
    return decodeToFile(input, output, seekFrame, gapless);
}
