/*
 * Runs the mpg123 program through the shell, collects what it writes to stdout and joins the bytes
 * into 16-bit samples; a pipe that cannot be opened gives an empty vector.
 */
#include "tests/support/Mpg123Oracle.h"

#include <cstdio>
#include <cstdlib>

bool haveMpg123() {
    return std::system("mpg123 --version > /dev/null 2>&1") == 0;
}

std::vector<std::int16_t> decodeWithMpg123(const std::string& path, Mpg123Gapless gapless) {
    std::vector<std::int16_t> samples;
    const std::string command = std::string("mpg123 ") +
                                (gapless == Mpg123Gapless::Off ? "--no-gapless " : "") + "-q -s '" +
                                path + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return samples;
    }
    // Bytes, not samples, so that an odd count split across reads cannot shift the stream.
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[8192];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    pclose(pipe);
    samples.resize(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Low byte first: 0xFF 0xFF gives 65535, which the cast turns into -1. Halving the size
        // dropped an odd last byte, so 2 * i + 1 stays in range.
        samples[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return samples;
}
