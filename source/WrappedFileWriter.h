#pragma once

#include <string>
#include <vector>

// What goes into a wrapped player file: the player's executable, then the blocks in this
// order, then the 76-byte trailer. Empty skins are left out (offset and size 0).
struct WrappedFileContents {
    std::vector<unsigned char> player;           // the executable image
    std::vector<unsigned char> mp3;              // the MP3 region
    std::vector<unsigned char> backgroundBitmap; // whole BMP files ("BM" header included), or empty
    std::vector<unsigned char> controlSheetBitmap;
    std::string scrollText;
    std::string infoText;
    std::string linkText;
};

// The bytes of the wrapped player file; empty when it would not fit the 32-bit offsets.
std::vector<unsigned char> buildWrappedFile(const WrappedFileContents& contents);

// Writes the wrapped player file to `path`; false with a reason in `error` on failure.
bool writeWrappedFile(const WrappedFileContents& contents, const char* path, std::string& error);
