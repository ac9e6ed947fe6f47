#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

struct ContainerTrailer;

// About dialog texts of a wrapped file, terminator included; longer texts are cut.
inline constexpr int kInfoTextCapacity = 1024;
inline constexpr int kLinkTextCapacity = 512;

// The skin bitmaps and texts of the last wrapped player file opened. Opening a plain file
// drops only the scroll text; the rest stays what the last wrapped file gave.
class WrappedExtras {
  public:
    // Reads everything the trailer points at, each kept inside the file's `fileSize` bytes.
    void read(std::FILE* file, const ContainerTrailer& trailer, long long fileSize);
    void dropScrollText() { storedScrollText.reset(); }

    // Packed DIBs (what follows the 14-byte BMP file header); empty = none.
    const std::vector<std::uint8_t>& backgroundBitmap() const { return storedBackgroundBitmap; }
    const std::vector<std::uint8_t>& controlSheetBitmap() const { return storedControlSheetBitmap; }
    // NUL-terminated; null for a plain file.
    const char* scrollText() const { return storedScrollText.get(); }
    const char* infoText() const { return storedInfoText; }
    const char* linkText() const { return storedLinkText; }

  private:
    std::vector<std::uint8_t> storedBackgroundBitmap;
    std::vector<std::uint8_t> storedControlSheetBitmap;
    std::unique_ptr<char[]> storedScrollText;
    char storedInfoText[kInfoTextCapacity] = {};
    char storedLinkText[kLinkTextCapacity] = {};
};
