// One frame's decode per layer and mode, through the player's frame feeding. Each case decodes
// a committed fixture frame after frame and starts it again at its end.
#include "source/TrackSource.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// Times one decoded frame per iteration; opening the fixture happens before the loop and so stays
// out of the measurement.
void decodeFrames(benchmark::State& state, const char* fixture) {
    auto source = std::make_unique<TrackSource>();
    const std::string path = std::string(TUNPAK_FIXTURES_DIR) + "/" + fixture;
    if (!source->open(path.c_str())) {
        // SkipWithError only marks the case as failed, so the explicit return is needed to leave
        // before decoding.
        state.SkipWithError("cannot open the fixture");
        return;
    }
    // The constant counts bytes, hence half as many 16-bit samples.
    static std::int16_t pcm[kMaxFramePcmBytes / 2];
    for (auto _ : state) {
        int bytes = source->decodeNextFrame(pcm).bytes;
        // Zero bytes is taken as the end of the fixture. The rewind and restart run with the clock
        // stopped, then a second decode gives this iteration its frame.
        if (bytes == 0) {
            state.PauseTiming();
            source->rewind();
            source->restartDecoder();
            state.ResumeTiming();
            bytes = source->decodeNextFrame(pcm).bytes;
        }
        benchmark::DoNotOptimize(bytes);
        benchmark::DoNotOptimize(pcm[0]);
    }
    // One item per iteration makes the reported items per second read as frames per second.
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK_CAPTURE(decodeFrames, layer3_mpeg1_joint_stereo_128k, "l3-m1-44100-js-128-cbr.mp3");
BENCHMARK_CAPTURE(decodeFrames, layer3_mpeg1_stereo_96k, "l3-m1-44100-st-96-cbr.mp3");
BENCHMARK_CAPTURE(decodeFrames, layer3_mpeg1_mono_64k, "l3-m1-44100-mono-64-cbr.mp3");
BENCHMARK_CAPTURE(decodeFrames, layer3_mpeg2_joint_stereo_64k, "l3-m2-22050-js-64-cbr.mp3");
BENCHMARK_CAPTURE(decodeFrames, layer3_mpeg25_stereo_32k, "l3-m25-12000-st-32-cbr.mp3");
BENCHMARK_CAPTURE(decodeFrames, layer2_mpeg1_stereo_192k, "l2-m1-44100-st-192.mp2");
BENCHMARK_CAPTURE(decodeFrames, layer2_mpeg1_joint_stereo_128k, "l2-m1-48000-js-128.mp2");
BENCHMARK_CAPTURE(decodeFrames, layer2_mpeg1_mono_64k, "l2-m1-44100-mono-64.mp2");

BENCHMARK_MAIN();
