#pragma once

#include "ui/skin/Surface.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

// Fixtures made by resources/skin/make_builtin_skin.py --fixtures tests/ui/skin/fixtures.
inline std::vector<std::uint8_t> readTestFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A BMP file's packed DIB: what follows its 14-byte file header.
inline std::vector<std::uint8_t> packedDibOf(const std::string& name) {
    std::vector<std::uint8_t> file =
        readTestFile(std::string(TUNPAK_SKIN_TEST_DIR) + "/fixtures/" + name);
    if (file.size() <= 14) {
        return {};
    }
    return {file.begin() + 14, file.end()};
}

// Width and height, to compare in one expectation.
inline std::pair<int, int> sizeOf(const Surface& surface) {
    return {surface.width(), surface.height()};
}
