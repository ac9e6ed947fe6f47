/*
 * Supplies tracks to playback tests as file paths and as raw bytes. Input comes from the fixtures
 * folder through readFile, is joined in memory by repeated, and goes back to disk through
 * writeTemp, whose path decodeAll can open. A file that can't be read gives an empty vector, not
 * an error.
 */
#include "tests/playback/TestTracks.h"

#include "source/TrackSource.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>

namespace testtracks {

std::string fixture(const char* name) {
    return std::string(TUNPAK_FIXTURES_DIR) + "/" + name;
}

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string writeTemp(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    // Unique per test process, so parallel test runs do not share files.
    static const unsigned run = std::random_device{}();
    const auto path = std::filesystem::temp_directory_path() /
                      ("tunpak-playback-" + std::to_string(run) + "-" + name);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // The stream is closed by its destructor on return, so the caller finds the bytes flushed. A
    // second call with the same name overwrites the file.
    return path.string();
}

std::string repeated(const char* fixtureName, int copies, const std::string& between) {
    const std::vector<std::uint8_t> one = readFile(fixture(fixtureName));
    std::vector<std::uint8_t> all;
    for (int i = 0; i < copies; ++i) {
        all.insert(all.end(), one.begin(), one.end());
        if (i + 1 < copies) {
            all.insert(all.end(), between.begin(), between.end());
        }
    }
    return writeTemp(
        std::to_string(copies) + "x" + std::to_string(between.size()) + "-" + fixtureName, all);
}

std::vector<std::uint8_t> decodeAll(const std::string& path) {
    auto source = std::make_unique<TrackSource>();
    std::vector<std::uint8_t> pcm;
    if (!source->open(path.c_str())) {
        return pcm;
    }
    std::int16_t frame[kMaxFramePcmBytes / 2];
    // Zero bytes end the loop whatever the status, so a track that fails midway returns the PCM
    // decoded up to there.
    while (const int bytes = source->decodeNextFrame(frame).bytes) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(frame);
        pcm.insert(pcm.end(), p, p + bytes);
    }
    return pcm;
}

} // namespace testtracks
