// Skin bitmaps from wrapped player files: the reader that cuts a packed bitmap out of a BMP file
// stored in the file, and the decoder that turns the packed bitmap into a surface.
//
// Input starting with "BM": a BMP file, read as a skin block of the whole file, then decoded.
// Any other input: a packed bitmap (info header first), decoded directly.
#include "fuzz/FuzzHarness.h"
#include "source/ContainerTrailer.h"
#include "ui/skin/PackedDib.h"

#include <cstdio>
#include <vector>

namespace {

// The decoder refuses larger pictures rather than allocating them.
constexpr int kMaxDimension = 4096;

void decodePackedBitmap(fuzz::Bytes dib) {
    // An exact copy: the sanitizer sees the block's true end.
    const std::vector<std::uint8_t> block(dib.begin(), dib.end());
    const Surface image = bitmapFromPackedDib(block);
    if (!image.isNull()) {
        fuzz::expect(image.width() <= kMaxDimension && image.height() <= kMaxDimension,
                     "pictures stay within the largest accepted size");
        // Rows of the picture come from the block: it cannot hold more pixels than bits.
        fuzz::expect((unsigned long long)image.width() * image.height() <= 8ull * block.size(),
                     "no more pixels than the block has bits");
    }
}

} // namespace

void fuzzOne(fuzz::Bytes input) {
    if (input.size() >= 2 && input[0] == 'B' && input[1] == 'M') {
        std::FILE* file = std::fopen(fuzz::writeInputFile(input), "rb");
        fuzz::expect(file != nullptr, "cannot reopen the scratch file");
        const auto size = std::uint32_t(input.size());
        // The block as the trailer names it, and one that claims more than the file holds.
        const std::vector<std::uint8_t> dib = readSkinBitmap(file, 0, size, size);
        fuzz::expect(dib.empty() || dib.size() == size - 14, "the block minus the file header");
        fuzz::expect(readSkinBitmap(file, 0, size + 1, size).empty(), "a block past the end");
        fuzz::expect(readSkinBitmap(file, 1, 0xFFFFFFFFu, size).empty(), "a block near 4 GiB");
        std::fclose(file);
        decodePackedBitmap(dib);
        return;
    }
    decodePackedBitmap(input);
}
