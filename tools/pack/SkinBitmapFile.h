#pragma once

#include <cstdint>
#include <vector>

// A skin picture as the player reads it: a BMP file, bottom-up, 8 bits a pixel with a palette
// when the picture has at most 256 colours (smaller, and exact), 24 bits otherwise. `rgb` holds
// width x height pixels as 0xRRGGBB, top row first.
//
//   bmpFileFromPixels(256, 128, pixels) -> "BM" ... 1078 + 256 * 128 bytes for a 200-colour picture
std::vector<unsigned char> bmpFileFromPixels(int width, int height,
                                             const std::vector<std::uint32_t>& rgb);
