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
    void dropScrollText() { scrollText_.reset(); }

    // Packed DIBs (what follows the 14-byte BMP file header); empty = none.
    const std::vector<std::uint8_t>& background() const { return background_; }
    const std::vector<std::uint8_t>& controlSheet() const { return controlSheet_; }
    // NUL-terminated; null for a plain file.
    const char* scrollText() const { return scrollText_.get(); }
    const char* infoText() const { return infoText_; }
    const char* linkText() const { return linkText_; }

  private:
    std::vector<std::uint8_t> background_;
    std::vector<std::uint8_t> controlSheet_;
    std::unique_ptr<char[]> scrollText_;
    char infoText_[kInfoTextCapacity] = {};
    char linkText_[kLinkTextCapacity] = {};
};
