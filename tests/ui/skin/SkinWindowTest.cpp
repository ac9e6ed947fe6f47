/*
 * Checks the complete window picture, the choice of image for each control and the blending of a
 * control over the panel. The preview tests let renderWindowPreview write a PNG file, read it back
 * through cairo into a Surface and compare it with a reference picture or a computed colour. One
 * of them first assembles a wrapped file whose trailer tells where its parts lie. The control
 * tests need no files and compare sheet positions and single pixels.
 */
#include "source/ContainerTrailer.h"
#include "ui/skin/PackedDib.h"
#include "ui/skin/SkinDrawing.h"
#include "ui/skin/SkinLayout.h"
#include "ui/skin/SkinSurfaces.h"
#include "ui/skin/WindowPreview.h"

#include "SkinTestFiles.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

using namespace skin_layout;

const std::string kReference = std::string(TUNPAK_SKIN_TEST_DIR) + "/reference/builtin_window.png";

std::string outputPath(const char* name) {
    return std::string(TUNPAK_BINARY_DIR) + "/" + name;
}

// Pixels differing by more than a few levels in some channel.
// A PNG file as a surface; null when it does not load.
Surface readPng(const std::string& path) {
    // On failure cairo returns a surface in an error state, not a null pointer, so the status
    // decides whether there are pixels to read.
    cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
    Surface picture;
    if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
        // Cairo asks for a flush before its pixel memory is read directly.
        cairo_surface_flush(image);
        const int width = cairo_image_surface_get_width(image);
        const int height = cairo_image_surface_get_height(image);
        const unsigned char* data = cairo_image_surface_get_data(image);
        const int stride = cairo_image_surface_get_stride(image);
        picture = Surface(width, height);
        for (int y = 0; y < height; ++y) {
            // Rows are found by the stride in bytes, which may be larger than width * 4. The
            // multiplication is done in ptrdiff_t so that it does not overflow int.
            const auto* row = reinterpret_cast<const Pixel*>(data + std::ptrdiff_t{y} * stride);
            for (int x = 0; x < width; ++x) {
                picture.setPixel(x, y, row[x] | 0xFF000000); // RGB24 leaves the top byte unset
            }
        }
    }
    // Needed on both paths, as an error surface is released in the same way. The returned picture
    // holds its own pixels by now.
    cairo_surface_destroy(image);
    return picture;
}

// A pixel counts once if any colour channel is more than 8 levels apart: 100 against 108 passes,
// 100 against 109 counts. Alpha is ignored. The loops follow the size of the first surface, so
// callers make sure beforehand that both have the same size.
int differingPixels(const Surface& a, const Surface& b) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            Pixel p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(pixelRed(p) - pixelRed(q)) > 8 ||
                std::abs(pixelGreen(p) - pixelGreen(q)) > 8 ||
                std::abs(pixelBlue(p) - pixelBlue(q)) > 8) {
                ++count;
            }
        }
    }
    return count;
}

// Font rendering may differ slightly between machines; the title and time texts cover a few
// hundred pixels at most.
constexpr int kTextTolerancePixels = 400;

TEST(WindowPreview, BuiltInSkinMatchesTheReferencePicture) {
    std::string actualPath = outputPath("skin_builtin_window_actual.png");
    // A null file asks for the built-in skin, and 0 means the picture was written.
    ASSERT_EQ(renderWindowPreview(nullptr, actualPath.c_str()), 0);
    const Surface actual = readPng(actualPath);
    ASSERT_EQ(sizeOf(actual), std::pair(256, 128));
    const Surface reference = readPng(kReference);
    ASSERT_EQ(sizeOf(reference), std::pair(256, 128))
        << "missing " << kReference << "; got " << actualPath;
    int differing = differingPixels(actual, reference);
    EXPECT_LE(differing, kTextTolerancePixels) << "the picture we got is in " << actualPath;
    // Only an exact match removes the picture. A run that passes within the tolerance keeps it, so
    // the small differences can be looked at.
    if (differing == 0) {
        std::remove(actualPath.c_str());
    }
}

// The two results tell the failing side: 1 when the input cannot be read, 2 when the picture
// cannot be written.
TEST(WindowPreview, UnreadableFileAndUnwritablePicture) {
    EXPECT_EQ(renderWindowPreview("/nonexistent/file.exe", outputPath("x.png").c_str()), 1);
    EXPECT_EQ(renderWindowPreview(nullptr, "/nonexistent/dir/x.png"), 2);
}

// A wrapped file whose music does not open still lends the preview its skins: here the 8-bit
// test background with the built-in sheet's slot left empty.
TEST(WindowPreview, WrappedFileSkinReplacesTheBuiltInBackground) {
    std::vector<std::uint8_t> file(100, 'x'); // stands for the executable
    std::vector<std::uint8_t> bmp =
        readTestFile(std::string(TUNPAK_SKIN_TEST_DIR) + "/fixtures/background8.bmp");
    ASSERT_FALSE(bmp.empty());
    ContainerTrailer trailer;
    // Each offset is the file's size just before its part is appended, so it has to be stored
    // before the insert. The music begins at 100 and, being 10 bytes long, puts the background at
    // 110.
    trailer.mp3Offset = std::uint32_t(file.size());
    trailer.mp3Length = 10;
    file.insert(file.end(), 10, 0);
    trailer.backgroundOffset = std::uint32_t(file.size());
    trailer.backgroundSize = std::uint32_t(bmp.size());
    file.insert(file.end(), bmp.begin(), bmp.end());
    std::string scroll = "Hello from the wrapped file";
    trailer.scrollOffset = std::uint32_t(file.size());
    trailer.scrollLength = std::uint32_t(scroll.size());
    file.insert(file.end(), scroll.begin(), scroll.end());
    std::uint8_t tail[ContainerTrailer::kSize];
    // Encoded once all offsets are known, and appended as the last bytes of the file.
    encodeContainerTrailer(trailer, tail);
    file.insert(file.end(), tail, tail + ContainerTrailer::kSize);
    std::string wrapped = outputPath("skin_preview_wrapped.exe");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the preview opens it.
    std::ofstream(wrapped, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));

    std::string png = outputPath("skin_preview_wrapped.png");
    ASSERT_EQ(renderWindowPreview(wrapped.c_str(), png.c_str()), 0);
    const Surface picture = readPng(png);
    ASSERT_EQ(sizeOf(picture), std::pair(256, 128));
    // Integer division puts the pixel in a 4 by 4 cell: 3 / 4 is 0 and 60 / 4 is 15, so i is 960 %
    // 256 = 192. The expected colour is then (192, 64, 63).
    int i = (3 / 4 + (60 / 4) * 64) % 256;
    EXPECT_EQ(picture.pixel(3, 60), rgbPixel(i, (i * 7) % 256, 255 - i));
}

// Play, pause and stop use the image 20 pixels further right while the player is in their own
// state. The loop button moves by 16, from 276 to 292, with the flag alone, even without a track.
TEST(SheetXForControl, ImagesFollowPlayerStateAndLoopFlag) {
    struct Case {
        int id;
        PlayerState state;
        bool loop;
        int x;
    };
    const Case cases[] = {
        {kPlay, PlayerState::Playing, false, 40},
        {kPlay, PlayerState::Paused, false, 20},
        {kPause, PlayerState::Paused, false, 80},
        {kPause, PlayerState::Playing, false, 60},
        {kStop, PlayerState::Stopped, false, 120},
        {kStop, PlayerState::NoTrack, false, 100},
        {kLoop, PlayerState::NoTrack, true, 292},
        {kLoop, PlayerState::Playing, false, 276},
        {kPrevious, PlayerState::Playing, true, 0},
        {kNext, PlayerState::Playing, true, 140},
        {kOpen, PlayerState::Stopped, false, 160},
        {kAbout, PlayerState::Stopped, false, 180},
        {kMinimize, PlayerState::Stopped, false, 308},
        {kExit, PlayerState::Stopped, false, 318},
        {kSeekIndicator, PlayerState::Playing, false, 244},
        {kVolumeIndicator, PlayerState::Playing, false, 260},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sheetXForControl(c.id, c.state, c.loop), c.x)
            << c.id << " state " << int(c.state);
    }
}

TEST(ComposeControl, PressedImageIsShiftedOnePixelRightAndDown) {
    SkinSurfaces skin;
    prepareSkin(skin, SkinTrackInfo{});
    const Rect rect{26, 107, 20, 14};
    const Surface normal = composeControl(skin, rect, 20, false);
    const Surface pressed = composeControl(skin, rect, 20, true);
    auto expect = [&](const Surface& image, int x, int y, int sheetX, int sheetY) {
        Pixel sheet = skin.controlSheet.pixel(sheetX, sheetY);
        Pixel under = skin.backBuffer.pixel(rect.x + x, rect.y + y);
        // White on the sheet lets the panel through. Other colours are mixed half and half with
        // it, rounding down: 101 over 200 gives 150.
        Pixel want = sheet == kSkinWhite ? under
                                         : rgbPixel((pixelRed(sheet) + pixelRed(under)) / 2,
                                                    (pixelGreen(sheet) + pixelGreen(under)) / 2,
                                                    (pixelBlue(sheet) + pixelBlue(under)) / 2);
        EXPECT_EQ(image.pixel(x, y), want) << x << "," << y;
    };
    for (auto [x, y] : {std::pair{0, 0}, std::pair{5, 5}, std::pair{19, 13}, std::pair{10, 1}}) {
        expect(normal, x, y, 20 + x, y);
    }
    for (auto [x, y] : {std::pair{1, 1}, std::pair{6, 6}, std::pair{19, 13}, std::pair{11, 2}}) {
        // Pressed, the pixel at (x, y) shows the sheet from one column left and one row up, so (1,
        // 1) takes the image's corner at (20, 0).
        expect(pressed, x, y, 20 + x - 1, y - 1);
    }
    // The shift leaves column 0 without an image, so the panel appears unmixed; row 5 of the
    // control is window row 107 + 5 = 112.
    EXPECT_EQ(pressed.pixel(0, 5), skin.backBuffer.pixel(26, 112)) << "uncovered left column";
    // Single samples could agree by chance in a flat part of the image, so the two pictures must
    // also differ as a whole.
    EXPECT_FALSE(normal == pressed);
}

} // namespace
