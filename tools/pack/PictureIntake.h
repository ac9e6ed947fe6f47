#pragma once

#include <string>
#include <vector>

// Skin pictures in the formats people have (PNG, JPEG, GIF: its first frame), read with the
// platform's own picture library and written as the BMP file the player reads. Pure white stays
// the skin's transparent colour; pixels a picture marks transparent (alpha below one half) are
// written as pure white.
struct ConvertedPicture {
    std::vector<unsigned char> bmp; // the BMP file; empty when the picture could not be read
    int width = 0;
    int height = 0;
    bool hadTransparentPixels = false;
    std::string error; // why it could not be read
};

class Surface;

// Whether this build reads pictures other than BMP files.
bool picturesConvertible();
// `bytes` is the picture file; its format comes from its contents.
ConvertedPicture convertPicture(const std::vector<unsigned char>& bytes);

// Writes `picture` as a PNG file at `path` (UTF-8); false with `error` where the build writes no
// PNG or the file cannot be written.
bool savePicturePng(const Surface& picture, const std::string& path, std::string& error);
