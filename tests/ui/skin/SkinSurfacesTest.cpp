/*
 * Checks how prepareSkin turns a background, a control sheet and the track's details into the
 * surfaces the window shows. The fixture prepares the built-in skin anew for each of its tests and
 * decodes both bitmaps separately, so expected colours are computed from the originals with
 * blended. The other tests vary titles, durations and bitmaps, and compare the result with the
 * built-in skin, a formula or a fixed value.
 */
#include "ui/skin/SkinSurfaces.h"
#include "ui/skin/BuiltInSkin.h"
#include "ui/skin/PackedDib.h"
#include "ui/skin/SkinDrawing.h"
#include "ui/skin/SkinLayout.h"

#include "SkinTestFiles.h"

#include <gtest/gtest.h>

namespace {

using namespace skin_layout;

// Repeats the per-channel average, rounded down, but not the rule that white is transparent, so it
// predicts a drawn pixel only where the overlay colour is not pure white.
Pixel blended(Pixel overlay, Pixel base) {
    return rgbPixel((pixelRed(overlay) + pixelRed(base)) / 2,
                    (pixelGreen(overlay) + pixelGreen(base)) / 2,
                    (pixelBlue(overlay) + pixelBlue(base)) / 2);
}

class PreparedSkin : public testing::Test {
  protected:
    // A failed assertion here keeps the test body from running, so the fixed coordinates below are
    // used only with bitmaps of the expected size. The duration has a fraction to show that it is
    // cut, not rounded: 184.9 s becomes 3:04.
    void SetUp() override {
        background = bitmapFromPackedDib(builtInBackgroundDib());
        sheet = bitmapFromPackedDib(builtInControlSheetDib());
        ASSERT_EQ(sizeOf(background), std::pair(256, 128));
        ASSERT_EQ(sizeOf(sheet), std::pair(kSheetWidth, kSheetHeight));
        info.path = "/music/Artist - Song.mp3";
        info.durationSeconds = 184.9;
        info.sampleRateText = "44.1";
        info.bitrateText = "128";
        prepareSkin(skin, info);
    }
    Surface background, sheet;
    SkinTrackInfo info;
    SkinSurfaces skin;
};

TEST_F(PreparedSkin, BackBufferHasBackgroundPanelsAndFrame) {
    ASSERT_TRUE(skin.prepared);
    const Surface& back = skin.backBuffer;
    ASSERT_EQ(sizeOf(back), std::pair(256, 128));
    EXPECT_EQ(back.pixel(3, 60), background.pixel(3, 60)) << "no panel there";
    EXPECT_EQ(back.pixel(100, 50), blended(sheet.pixel(310, 11), background.pixel(100, 50)))
        << "spectrum panel fill";
    // The panel's corners (6, 19) and (247, 84) lie one pixel outside the spectrum area, which is
    // therefore 240 x 64 starting at (7, 20).
    EXPECT_EQ(back.pixel(6, 19), blended(sheet.pixel(310, 12), background.pixel(6, 19)))
        << "spectrum panel top-left edge";
    EXPECT_EQ(back.pixel(247, 84), blended(sheet.pixel(310, 13), background.pixel(247, 84)))
        << "spectrum panel bottom-right edge";
    EXPECT_EQ(back.pixel(200, 110), blended(sheet.pixel(313, 11), background.pixel(200, 110)))
        << "volume panel";
    EXPECT_EQ(back.pixel(0, 127), blended(sheet.pixel(308, 12), background.pixel(0, 127)))
        << "outer frame, bottom-left corner";
    EXPECT_EQ(back.pixel(255, 0), blended(sheet.pixel(308, 13), background.pixel(255, 0)))
        << "outer frame, top-right corner";
    EXPECT_EQ(back.pixel(1, 64), blended(sheet.pixel(308, 12), background.pixel(1, 64)))
        << "inner frame, left";
    EXPECT_EQ(skin.windowPicture, skin.backBuffer);
}

// Lit pixel (x, y) lies over back buffer pixel (x + 7, y + 20). A bar's colour at row y comes from
// sheet column 244 + 63 - y: row 63 uses 244, row 32 uses 275 and row 1 uses 306. A bar is two
// pixels wide, its first column taken from sheet row 12 and its second from row 13, followed by a
// gap of one.
TEST_F(PreparedSkin, BarStripStandsUprightInTheLitSurface) {
    const Surface& lit = skin.spectrumLit;
    const Surface& back = skin.backBuffer;
    ASSERT_EQ(sizeOf(lit), std::pair(240, 64));
    // The gradient's left end is the bottom of every bar; its right end the top (row 1).
    EXPECT_EQ(lit.pixel(0, 63), blended(sheet.pixel(244, 12), back.pixel(7, 83)));
    EXPECT_EQ(lit.pixel(1, 63), blended(sheet.pixel(244, 13), back.pixel(8, 83)));
    EXPECT_EQ(lit.pixel(237, 1), blended(sheet.pixel(306, 12), back.pixel(244, 21)));
    EXPECT_EQ(lit.pixel(3, 32), blended(sheet.pixel(244 + 31, 12), back.pixel(10, 52)));
    EXPECT_EQ(lit.pixel(0, 0), back.pixel(7, 20)) << "row 0 stays unlit";
    EXPECT_EQ(lit.pixel(2, 40), back.pixel(9, 60)) << "gap between bars";
    EXPECT_EQ(lit.pixel(239, 40), back.pixel(246, 60)) << "right of the last bar";
}

TEST_F(PreparedSkin, PeakSurfaceIsThePeakColourOverTheArea) {
    EXPECT_EQ(skin.spectrumPeak.pixel(0, 0),
              blended(sheet.pixel(307, 12), skin.backBuffer.pixel(7, 20)));
    EXPECT_EQ(skin.spectrumPeak.pixel(239, 63),
              blended(sheet.pixel(307, 12), skin.backBuffer.pixel(246, 83)));
}

TEST_F(PreparedSkin, TitleStripHoldsTheTitleInItsColourOnWhite) {
    EXPECT_EQ(titleLine(info), std::string("    Artist - Song.mp3  <3:04> 44.1kHz 128kbps    "));
    EXPECT_GE(skin.titleRect.width, kTitleMinWidth);
    EXPECT_EQ(skin.titleRect.height, 12);
    EXPECT_EQ(sizeOf(skin.titleStrip), std::pair(skin.titleRect.width, skin.titleRect.height));
    int textPixels = 0;
    for (int y = 0; y < skin.titleStrip.height(); ++y) {
        for (int x = 0; x < skin.titleStrip.width(); ++x) {
            Pixel p = skin.titleStrip.pixel(x, y);
            // The strip may hold just these two colours: a smoothed edge would be neither the text
            // colour nor the white key, and would show as a fringe when the strip is drawn with
            // the key.
            ASSERT_TRUE(p == kSkinWhite || p == sheet.pixel(309, 10)) << "no smoothed edges";
            textPixels += p != kSkinWhite;
        }
    }
    EXPECT_GT(textPixels, 50);
    EXPECT_EQ(skin.titleOffset, 0);
    EXPECT_FALSE(skin.hasScrollText);
}

TEST_F(PreparedSkin, TitleOffsetRestartsAndDirectionIsKeptForTheNextTrack) {
    skin.titleOffset = 12;
    skin.titleStep = -1;
    // Releasing must not reset titleStep: the scrolling direction carries over to the next track
    // while the offset starts again from 0.
    releaseSkin(skin);
    EXPECT_FALSE(skin.prepared);
    prepareSkin(skin, info);
    EXPECT_EQ(skin.titleOffset, 0);
    EXPECT_EQ(skin.titleStep, -1);
}

TEST(TitleLine, NamesAndDurations) {
    struct Case {
        const char* path;
        double duration;
        const char* expected;
    };
    // Fractions of a second are dropped (59.99 gives 0:59), minutes do not roll over into hours at
    // 600 s, and a negative duration counts as 0. Slash, backslash and a drive's colon all end the
    // folder part. An empty path gives the player's name alone, without duration or rates.
    const Case cases[] = {
        {"song.mp3", 59.99, "    song.mp3  <0:59> 48.0kHz VBRkbps    "},
        {"C:\\Music\\a.mp3", 600, "    a.mp3  <10:00> 48.0kHz VBRkbps    "},
        {"D:b.mp3", 0.5, "    b.mp3  <0:00> 48.0kHz VBRkbps    "},
        {"/x/y/c.exe", -1, "    c.exe  <0:00> 48.0kHz VBRkbps    "},
        {"", 10, "    Tunpak Player    "},
    };
    for (const Case& c : cases) {
        SkinTrackInfo track;
        track.path = c.path;
        track.durationSeconds = c.duration;
        track.sampleRateText = "48.0";
        track.bitrateText = "VBR";
        EXPECT_EQ(titleLine(track), std::string(c.expected)) << c.path;
    }
}

TEST(PrepareSkin, ShortTitleGetsA190PixelStrip) {
    SkinSurfaces skin;
    // The default track has no path, so the title is just the player's name, and the strip is
    // wider than that short text needs.
    prepareSkin(skin, SkinTrackInfo{});
    EXPECT_EQ(skin.titleRect, Rect(0, 0, 190, 12));
}

TEST(PrepareSkin, ScrollTextStripAndRate) {
    SkinSurfaces skin;
    SkinTrackInfo track;
    track.path = "a.exe";
    track.durationSeconds = 20;
    track.scrollText =
        std::string_view("Greetings to everyone who listens. Thanks for the music and "
                         "the code!\r\nSecond paragraph.");
    prepareSkin(skin, track);
    ASSERT_TRUE(skin.hasScrollText);
    int height = skin.scrollRect.height;
    EXPECT_GE(height, 3 * 11) << "wrapped to several lines";
    EXPECT_EQ(skin.scrollRect.width, 240);
    // The rate is in pixels per timer tick: at ten ticks a second, 20 s make 200 ticks, in which
    // the text moves by its whole height. A height of 44 would give 0.22.
    EXPECT_DOUBLE_EQ(skin.scrollRate, height / 200.0);
    EXPECT_EQ(sizeOf(skin.scrollStrip), std::pair(240, height));

    track.durationSeconds = 0; // no division by zero: the text stays put
    // Prepares the same skin again without releasing it first, so values left from the previous
    // track must be replaced.
    prepareSkin(skin, track);
    EXPECT_EQ(skin.scrollRate, 0);
    EXPECT_EQ(scrollTextOffset(skin, 1000), 0);
}

// The same picture as an 8-bit palette bitmap (colours in scrambled table order) must give the
// same surfaces as the built-in 24-bit sheet.
TEST(PrepareSkin, EightBitPaletteSheetMatchesTheBuiltInSheet) {
    std::vector<std::uint8_t> sheet8 = packedDibOf("controls8.bmp");
    // An empty bitmap would fall back to the built-in sheet, and the comparisons below would then
    // pass without testing the palette at all.
    ASSERT_FALSE(sheet8.empty());
    SkinSurfaces builtIn, paletted;
    prepareSkin(builtIn, SkinTrackInfo{});
    SkinTrackInfo track;
    track.controlSheetBitmap = sheet8;
    prepareSkin(paletted, track);
    EXPECT_EQ(paletted.controlSheet, builtIn.controlSheet);
    EXPECT_EQ(paletted.backBuffer, builtIn.backBuffer);
    EXPECT_EQ(paletted.spectrumLit, builtIn.spectrumLit);
}

TEST(PrepareSkin, SmallBackgroundTilesFromTheOrigin) {
    std::vector<std::uint8_t> tile = packedDibOf("tile24.bmp");
    Surface tileImage = bitmapFromPackedDib(tile);
    ASSERT_EQ(sizeOf(tileImage), std::pair(23, 10));
    SkinSurfaces skin;
    SkinTrackInfo track;
    track.backgroundBitmap = tile;
    prepareSkin(skin, track);
    // The points avoid the panels and frames, where the tile would be blended. For example, (50,
    // 105) takes tile pixel (50 % 23, 105 % 10) = (4, 5).
    for (auto [x, y] :
         {std::pair{3, 60}, std::pair{50, 105}, std::pair{120, 16}, std::pair{4, 4}}) {
        EXPECT_EQ(skin.backBuffer.pixel(x, y), tileImage.pixel(x % 23, y % 10)) << x << "," << y;
    }
}

TEST(PrepareSkin, EightBitBackgroundThroughItsPalette) {
    std::vector<std::uint8_t> background8 = packedDibOf("background8.bmp");
    SkinSurfaces skin;
    SkinTrackInfo track;
    track.backgroundBitmap = background8;
    prepareSkin(skin, track);
    // The picture has 4 x 4 pixel cells, 64 to a row, whose palette index counts up and wraps at
    // 256. Point (3, 60) is cell 0 + 15 * 64 = 960, so i = 192 and the colour is (192, 64, 63).
    int i = (3 / 4 + (60 / 4) * 64) % 256;
    EXPECT_EQ(skin.backBuffer.pixel(3, 60), rgbPixel(i, (i * 7) % 256, 255 - i));
}

TEST(PrepareSkin, MissingOrBrokenBitmapsFallBackToTheBuiltInSkin) {
    SkinSurfaces builtIn, fallback;
    prepareSkin(builtIn, SkinTrackInfo{});
    // Longer than a 40-byte bitmap header, so the data has to be refused for its contents and not
    // merely for being short. The sheet is left unset, which covers the missing case.
    std::vector<std::uint8_t> broken(60, 0xFF);
    SkinTrackInfo track;
    track.backgroundBitmap = broken;
    prepareSkin(fallback, track);
    EXPECT_EQ(fallback.backBuffer, builtIn.backBuffer);
    EXPECT_EQ(fallback.controlSheet, builtIn.controlSheet);
}

TEST(PrepareSkin, SheetSmallerThanTheLayoutDrawsWithoutReadingOutside) {
    std::vector<std::uint8_t> tile = packedDibOf("tile24.bmp"); // 23 x 10 as a control sheet
    SkinSurfaces skin;
    SkinTrackInfo track;
    track.controlSheetBitmap = tile;
    prepareSkin(skin, track);
    ASSERT_TRUE(skin.prepared);
    // Colour cells outside the sheet read as white: no panels, no bars.
    EXPECT_EQ(skin.spectrumLit, skin.backBuffer.copy(7, 20, 240, 64));
    // Only the size is checked: a control keeps its requested dimensions however little of the
    // sheet exists.
    Surface control = composeControl(skin, Rect(26, 107, 20, 14), 20, false);
    EXPECT_EQ(sizeOf(control), std::pair(20, 14));
}

} // namespace
