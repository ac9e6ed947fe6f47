// Runs the random-stream grammar against mpg123 for as many seeds as asked:
//   tunpak-differential <streams> [first seed] [frames] [layer 2|3|both] [directory to keep
//   differing streams in]
// Prints each differing stream and a summary; exits 1 when any differed.
#include "tests/differential/RandomStreams.h"
#include "tests/differential/StreamDecoding.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s streams [first-seed] [frames] [2|3|both] [keep-dir]\n",
                     argv[0]);
        return 2;
    }
    if (!haveMpg123()) {
        std::fprintf(stderr, "mpg123 is not installed\n");
        // Status 2 means that nothing was compared, which keeps it apart from 1 for differing
        // streams.
        return 2;
    }
    const long streams = std::strtol(argv[1], nullptr, 10);
    const std::uint64_t first = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    const int frames = argc > 3 ? std::atoi(argv[3]) : 24;
    const std::string layers = argc > 4 ? argv[4] : "both";
    const std::string keep = argc > 5 ? argv[5] : "";
    int differing = 0;
    int run = 0;
    // The upper end is excluded: first seed 5 with 3 streams runs seeds 5, 6 and 7.
    for (std::uint64_t seed = first; seed < first + static_cast<std::uint64_t>(streams); ++seed) {
        // With "both", a seed gives two streams, so run counts streams and not seeds: 100 seeds
        // make 200.
        for (int layer : {3, 2}) {
            if (layers != "both" && layers != std::to_string(layer))
                continue;
            const GeneratedStream stream =
                layer == 3 ? randomLayer3Stream(seed, frames) : randomLayer2Stream(seed, frames);
            ++run;
            // An empty string means that the two decoders agree; otherwise it is the text to
            // print.
            const std::string difference = differenceFromMpg123(stream, seed);
            if (difference.empty())
                continue;
            ++differing;
            std::printf("DIFFERS %s\n", difference.c_str());
            if (!keep.empty()) {
                // Layer 3 with seed 7 and directory "out" gives out/layer3-seed7.mp3. The
                // directory must exist beforehand, since ofstream does not create it.
                const std::string path = keep + "/layer" + std::to_string(layer) + "-seed" +
                                         std::to_string(seed) + (layer == 3 ? ".mp3" : ".mp2");
                std::ofstream(path, std::ios::binary)
                    .write(reinterpret_cast<const char*>(stream.bytes.data()),
                           static_cast<std::streamsize>(stream.bytes.size()));
            }
        }
    }
    std::printf("%d of %d streams differ from mpg123 (seeds %llu..%llu, %d frames each)\n",
                differing, run, static_cast<unsigned long long>(first),
                static_cast<unsigned long long>(first + static_cast<std::uint64_t>(streams) - 1),
                frames);
    return differing == 0 ? 0 : 1;
}
