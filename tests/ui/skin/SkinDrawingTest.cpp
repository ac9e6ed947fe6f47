/*
 * Checks the pixel operations the skin is drawn with: averaging blend, keyed copy, plain copy,
 * bevelled panels and reads beyond a surface's edge. Tests build tiny surfaces, make the call and
 * compare single pixels with values worked out by hand or by a simple per-pixel rule. White is the
 * key colour: pixels left unset after makeSurface have no effect when blended or copied with the
 * key, so a test sets just the ones that matter. No state passes from one test to another.
 */
#include "ui/skin/SkinDrawing.h"

#include <gtest/gtest.h>

namespace {

Surface filled(int w, int h, Pixel color) {
    Surface image = makeSurface(w, h);
    image.fill(color);
    return image;
}

Pixel rgb(int r, int g, int b) {
    return rgbPixel(r, g, b);
}

TEST(BlendOnto, PureWhiteIsTransparentAndAlmostWhiteAverages) {
    Surface base = filled(2, 1, rgb(10, 20, 31));
    Surface overlay = makeSurface(2, 1);
    overlay.setPixel(0, 0, rgb(255, 255, 255));
    // One step below white in a single channel already counts as a colour, so the key test must
    // look at all three channels.
    overlay.setPixel(1, 0, rgb(255, 255, 254));
    blendOnto(base, 0, 0, 2, 1, overlay, 0, 0);
    EXPECT_EQ(base.pixel(0, 0), rgb(10, 20, 31));
    EXPECT_EQ(base.pixel(1, 0), rgb(132, 137, 142)); // (255+10)/2, (255+20)/2, (254+31)/2
}

TEST(BlendOnto, RoundsDownPerChannel) {
    // Red gives (1+0)/2 = 0, green (0+1)/2 = 0 and blue (3+0)/2 = 1; the odd value sits once in
    // the base and once in the overlay.
    Surface base = filled(1, 1, rgb(1, 0, 3));
    Surface overlay = filled(1, 1, rgb(0, 1, 0));
    blendOnto(base, 0, 0, 1, 1, overlay, 0, 0);
    EXPECT_EQ(base.pixel(0, 0), rgb(0, 0, 1));
}

TEST(BlendOnto, UsesTheOverlayOffsetAndClipsAtTheEdges) {
    Surface base = filled(3, 3, rgb(100, 100, 100));
    Surface overlay = makeSurface(4, 4);
    // The other fifteen overlay pixels stay key, so a wrong offset would leave base (2, 2) at 100
    // instead of (100+0)/2 = 50.
    overlay.setPixel(3, 3, rgb(0, 0, 0));
    // Only base pixel (2, 2) lies under overlay (3, 3); the rest of the rectangle is outside.
    blendOnto(base, 2, 2, 5, 5, overlay, 3, 3);
    EXPECT_EQ(base.pixel(2, 2), rgb(50, 50, 50));
    EXPECT_EQ(base.pixel(1, 1), rgb(100, 100, 100));
    blendOnto(base, -10, -10, 5, 5, overlay, 0, 0); // wholly outside: nothing
    EXPECT_EQ(base.pixel(0, 0), rgb(100, 100, 100));
}

TEST(TransparentCopy, KeepsTheDestinationUnderKeyPixels) {
    Surface destination = filled(3, 1, rgb(1, 2, 3));
    Surface source = makeSurface(4, 1);
    source.setPixel(1, 0, rgb(200, 100, 50));
    source.setPixel(3, 0, rgb(255, 255, 254));
    // Source offset 1 maps destination 0, 1, 2 to source 1, 2, 3. Source 2 was never set and stays
    // key, so destination 1 keeps its colour, while source 3 is just off white and is copied.
    transparentCopy(destination, 0, 0, 3, 1, source, 1, 0);
    EXPECT_EQ(destination.pixel(0, 0), rgb(200, 100, 50));
    EXPECT_EQ(destination.pixel(1, 0), rgb(1, 2, 3));
    EXPECT_EQ(destination.pixel(2, 0), rgb(255, 255, 254));
}

TEST(TransparentCopy, KeyMatchesWhateverTheAlphaAndCopiesAreOpaque) {
    // Rows of several widths, around those of a vector register, of key only (under any alpha)
    // or with one other pixel at the start, in the middle or at the end: a row is skipped
    // only when no pixel of it is to be copied.
    constexpr Pixel kUnder = 0x80010203; // the destination's alpha shows it was left alone
    constexpr Pixel kInk = 0x00C8643C;   // a colour with no alpha of its own
    for (const int width : {1, 3, 4, 5, 8, 17, 37}) {
        for (const int at : {-1, 0, width / 2, width - 1}) {
            Surface destination(width, 2, kUnder);
            Surface source(width, 1);
            // Cycles through different alphas over the same white, so a key test that compared all
            // 32 bits would miss at least one of them.
            for (int x = 0; x < width; ++x) {
                source.setPixel(x, 0,
                                x % 3 == 0   ? 0x00FFFFFF
                                : x % 3 == 1 ? 0x7FFFFFFF
                                             : kSkinWhite);
            }
            if (at >= 0) {
                source.setPixel(at, 0, kInk);
            }
            transparentCopy(destination, 0, 1, width, 1, source, 0, 0);
            for (int x = 0; x < width; ++x) {
                EXPECT_EQ(destination.pixel(x, 0), kUnder) << "row outside the rectangle";
                // A copied pixel gains full alpha, 0x00C8643C becoming 0xFFC8643C; a skipped one
                // must not be written at all, not even with its own colour made opaque.
                EXPECT_EQ(destination.pixel(x, 1), x == at ? (kInk | 0xFF000000) : kUnder)
                    << "width " << width << ", other pixel at " << at << ", pixel " << x;
            }
        }
    }
}

TEST(CopyRect, EveryWidthCopiesExactlyTheClippedRectangle) {
    // Narrow columns take their own path: widths on both sides of it, inside, clipped at every
    // edge, and within one surface where the rectangles overlap.
    struct Case {
        int x, y, width, height, sx, sy;
        bool sameSurface;
    };
    const Case cases[] = {
        {3, 2, 1, 4, 0, 0, false},  {3, 2, 2, 4, 5, 1, false}, {3, 2, 3, 4, 1, 1, false},
        {3, 2, 4, 4, 2, 3, false},  {3, 2, 5, 4, 0, 0, false}, {0, 0, 9, 7, 0, 0, false},
        {-1, 2, 2, 3, 0, 0, false}, {8, 5, 2, 9, 4, 1, false}, {2, -3, 3, 6, 1, 1, false},
        {1, 1, 2, 3, -1, 0, false}, {2, 1, 2, 4, 3, 2, true},  {1, 1, 6, 4, 2, 2, true},
        {4, 4, 2, 2, 0, 0, false},  {0, 0, 0, 3, 0, 0, false}, {20, 0, 2, 2, 0, 0, false},
    };
    for (const Case& c : cases) {
        Surface source = makeSurface(9, 7);
        for (int y = 0; y < 7; ++y) {
            for (int x = 0; x < 9; ++x) {
                // On the 9 x 7 grid the products reach at most 160 and 180, so no channel
                // overflows and each pixel has its own colour: a read one column or row off shows.
                source.setPixel(x, y, rgb(x * 20, y * 30, 7));
            }
        }
        Surface destination = c.sameSurface ? source.copy(0, 0, 9, 7) : filled(9, 7, rgb(1, 2, 3));
        // An overlapping copy overwrites its own source: going from (3, 2) to (2, 1), pixel (3, 2)
        // is read for (2, 1) and also written from (4, 3). The expected values therefore come from
        // this snapshot.
        const Surface before = destination.copy(0, 0, 9, 7);
        const Surface& from = c.sameSurface ? before : source;
        copyRect(destination, c.x, c.y, c.width, c.height, c.sameSurface ? destination : source,
                 c.sx, c.sy);
        for (int y = 0; y < 7; ++y) {
            for (int x = 0; x < 9; ++x) {
                // Clipping at the left or top must advance the source too: with c.x = -1 and sx =
                // 0, destination column 0 expects source column 0 + 1 + 0 = 1.
                const int fx = x - c.x + c.sx;
                const int fy = y - c.y + c.sy;
                const bool inside = x >= c.x && x < c.x + c.width && y >= c.y &&
                                    y < c.y + c.height && fx >= 0 && fx < 9 && fy >= 0 && fy < 7;
                const Pixel want = inside ? from.pixel(fx, fy) : before.pixel(x, y);
                ASSERT_EQ(destination.pixel(x, y), want)
                    << "case at " << c.x << "," << c.y << " width " << c.width << " pixel " << x
                    << "," << y;
            }
        }
    }
}

TEST(DrawPanel, BevelCornersFillAndWhiteFill) {
    // Column 2 of a tiny sheet: text (row 10), fill (row 11), light (12) and dark (13) edges.
    Surface sheet = makeSurface(3, 14);
    sheet.setPixel(2, 11, rgb(40, 40, 40));
    sheet.setPixel(2, 12, rgb(200, 0, 0));
    sheet.setPixel(2, 13, rgb(0, 0, 200));
    Surface target = filled(8, 6, rgb(100, 100, 100));
    // The panel spans x 1 to 5 and y 1 to 4. Over a base of 100 the first edge colour becomes
    // (150, 50, 50), the second (50, 50, 150) and the fill (70, 70, 70).
    drawPanel(target, 1, 1, 5, 4, target, 1, 1, sheet, 2, 11);
    auto blended = [](Pixel c) {
        return rgbPixel((pixelRed(c) + 100) / 2, (pixelGreen(c) + 100) / 2,
                        (pixelBlue(c) + 100) / 2);
    };
    EXPECT_EQ(target.pixel(1, 4), blended(rgb(200, 0, 0))) << "bottom-left corner: first colour";
    EXPECT_EQ(target.pixel(1, 1), blended(rgb(200, 0, 0))) << "top-left";
    EXPECT_EQ(target.pixel(5, 1), blended(rgb(0, 0, 200))) << "top-right corner: second colour";
    EXPECT_EQ(target.pixel(5, 4), blended(rgb(0, 0, 200))) << "bottom-right";
    EXPECT_EQ(target.pixel(3, 2), blended(rgb(40, 40, 40))) << "inside: the fill";
    EXPECT_EQ(target.pixel(0, 0), rgb(100, 100, 100)) << "outside the panel";

    Surface bevelOnly = filled(8, 6, rgb(100, 100, 100));
    // Row 14 lies just past the 14-row sheet. The left edge still takes its colour from row 12, so
    // the edge rows do not move with the fill row.
    drawPanel(bevelOnly, 1, 1, 5, 4, bevelOnly, 1, 1, sheet, 2, 14);
    EXPECT_EQ(bevelOnly.pixel(3, 2), rgb(100, 100, 100)) << "row 14: no fill";
    EXPECT_EQ(bevelOnly.pixel(1, 2), blended(rgb(200, 0, 0)));
}

TEST(DrawPanel, PartlyOutsideTheDestinationIsClipped) {
    Surface sheet = makeSurface(3, 14);
    sheet.setPixel(2, 12, rgb(0, 0, 0));
    sheet.setPixel(2, 13, rgb(0, 0, 0));
    sheet.setPixel(2, 11, rgb(0, 200, 0));
    Surface source = filled(6, 6, rgb(0, 0, 100));
    Surface target = filled(4, 4, rgb(9, 9, 9));
    // Starting at -1 with size 6, the panel has its edges at -1 and 4, outside the 4 x 4 target.
    // The fill averages with the source picture, giving (0, 200/2, 100/2), and not with the 9s
    // already in the target.
    drawPanel(target, -1, -1, 6, 6, source, 0, 0, sheet, 2, 11);
    // Everything visible is the fill; the edges fell outside.
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(target.pixel(x, y), rgb(0, 100, 50)) << x << "," << y;
        }
    }
}

TEST(Surface, CopyKeepsWhatLiesInsideAndFillsTheRest) {
    Surface source(3, 2, rgb(1, 1, 1));
    source.setPixel(2, 1, rgb(9, 9, 9));
    // Part pixel (x, y) is source pixel (x + 1, y), so columns 0 and 1 and rows 0 and 1 have a
    // source; the requested size is kept regardless.
    Surface part = source.copy(1, 0, 4, 3);
    ASSERT_EQ(part.width(), 4);
    ASSERT_EQ(part.height(), 3);
    EXPECT_EQ(part.pixel(0, 0), rgb(1, 1, 1));
    EXPECT_EQ(part.pixel(1, 1), rgb(9, 9, 9));
    EXPECT_EQ(part.pixel(2, 0), kSkinWhite) << "right of the source";
    EXPECT_EQ(part.pixel(0, 2), kSkinWhite) << "below the source";
    EXPECT_EQ(source.copy(-5, -5, 2, 2), Surface(2, 2, kSkinWhite)) << "wholly outside";
    EXPECT_TRUE(Surface(0, 5).isNull());
    EXPECT_TRUE(Surface(5, -1).isNull());
}

TEST(SheetPixel, OutsideTheSheetIsWhite) {
    Surface sheet = filled(2, 2, rgb(1, 1, 1));
    EXPECT_EQ(sheetPixel(sheet, 1, 1), rgb(1, 1, 1));
    EXPECT_EQ(sheetPixel(sheet, 2, 0), kSkinWhite);
    EXPECT_EQ(sheetPixel(sheet, -1, 0), kSkinWhite);
    EXPECT_EQ(sheetPixel(Surface(), 0, 0), kSkinWhite);
}

} // namespace
