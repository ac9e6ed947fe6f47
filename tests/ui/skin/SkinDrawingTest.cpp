#include "ui/skin/SkinDrawing.h"

#include <gtest/gtest.h>

namespace {

QImage filled(int w, int h, QRgb color) {
    QImage image = makeSurface(w, h);
    image.fill(color);
    return image;
}

QRgb rgb(int r, int g, int b) {
    return qRgb(r, g, b);
}

TEST(BlendOnto, PureWhiteIsTransparentAndAlmostWhiteAverages) {
    QImage base = filled(2, 1, rgb(10, 20, 31));
    QImage overlay = makeSurface(2, 1);
    overlay.setPixel(0, 0, rgb(255, 255, 255));
    overlay.setPixel(1, 0, rgb(255, 255, 254));
    blendOnto(base, 0, 0, 2, 1, overlay, 0, 0);
    EXPECT_EQ(base.pixel(0, 0), rgb(10, 20, 31));
    EXPECT_EQ(base.pixel(1, 0), rgb(132, 137, 142)); // (255+10)/2, (255+20)/2, (254+31)/2
}

TEST(BlendOnto, RoundsDownPerChannel) {
    QImage base = filled(1, 1, rgb(1, 0, 3));
    QImage overlay = filled(1, 1, rgb(0, 1, 0));
    blendOnto(base, 0, 0, 1, 1, overlay, 0, 0);
    EXPECT_EQ(base.pixel(0, 0), rgb(0, 0, 1));
}

TEST(BlendOnto, UsesTheOverlayOffsetAndClipsAtTheEdges) {
    QImage base = filled(3, 3, rgb(100, 100, 100));
    QImage overlay = makeSurface(4, 4);
    overlay.setPixel(3, 3, rgb(0, 0, 0));
    // Only base pixel (2, 2) lies under overlay (3, 3); the rest of the rectangle is outside.
    blendOnto(base, 2, 2, 5, 5, overlay, 3, 3);
    EXPECT_EQ(base.pixel(2, 2), rgb(50, 50, 50));
    EXPECT_EQ(base.pixel(1, 1), rgb(100, 100, 100));
    blendOnto(base, -10, -10, 5, 5, overlay, 0, 0); // wholly outside: nothing
    EXPECT_EQ(base.pixel(0, 0), rgb(100, 100, 100));
}

TEST(TransparentCopy, KeepsTheDestinationUnderKeyPixels) {
    QImage destination = filled(3, 1, rgb(1, 2, 3));
    QImage source = makeSurface(4, 1);
    source.setPixel(1, 0, rgb(200, 100, 50));
    source.setPixel(3, 0, rgb(255, 255, 254));
    transparentCopy(destination, 0, 0, 3, 1, source, 1, 0);
    EXPECT_EQ(destination.pixel(0, 0), rgb(200, 100, 50));
    EXPECT_EQ(destination.pixel(1, 0), rgb(1, 2, 3));
    EXPECT_EQ(destination.pixel(2, 0), rgb(255, 255, 254));
}

TEST(DrawPanel, BevelCornersFillAndWhiteFill) {
    // Column 2 of a tiny sheet: text (row 10), fill (row 11), light (12) and dark (13) edges.
    QImage sheet = makeSurface(3, 14);
    sheet.setPixel(2, 11, rgb(40, 40, 40));
    sheet.setPixel(2, 12, rgb(200, 0, 0));
    sheet.setPixel(2, 13, rgb(0, 0, 200));
    QImage target = filled(8, 6, rgb(100, 100, 100));
    drawPanel(target, 1, 1, 5, 4, target, 1, 1, sheet, 2, 11);
    auto blended = [](QRgb c) {
        return qRgb((qRed(c) + 100) / 2, (qGreen(c) + 100) / 2, (qBlue(c) + 100) / 2);
    };
    EXPECT_EQ(target.pixel(1, 4), blended(rgb(200, 0, 0))) << "bottom-left corner: first colour";
    EXPECT_EQ(target.pixel(1, 1), blended(rgb(200, 0, 0))) << "top-left";
    EXPECT_EQ(target.pixel(5, 1), blended(rgb(0, 0, 200))) << "top-right corner: second colour";
    EXPECT_EQ(target.pixel(5, 4), blended(rgb(0, 0, 200))) << "bottom-right";
    EXPECT_EQ(target.pixel(3, 2), blended(rgb(40, 40, 40))) << "inside: the fill";
    EXPECT_EQ(target.pixel(0, 0), rgb(100, 100, 100)) << "outside the panel";

    QImage bevelOnly = filled(8, 6, rgb(100, 100, 100));
    drawPanel(bevelOnly, 1, 1, 5, 4, bevelOnly, 1, 1, sheet, 2, 14);
    EXPECT_EQ(bevelOnly.pixel(3, 2), rgb(100, 100, 100)) << "row 14: no fill";
    EXPECT_EQ(bevelOnly.pixel(1, 2), blended(rgb(200, 0, 0)));
}

TEST(DrawPanel, PartlyOutsideTheDestinationIsClipped) {
    QImage sheet = makeSurface(3, 14);
    sheet.setPixel(2, 12, rgb(0, 0, 0));
    sheet.setPixel(2, 13, rgb(0, 0, 0));
    sheet.setPixel(2, 11, rgb(0, 200, 0));
    QImage source = filled(6, 6, rgb(0, 0, 100));
    QImage target = filled(4, 4, rgb(9, 9, 9));
    drawPanel(target, -1, -1, 6, 6, source, 0, 0, sheet, 2, 11);
    // Everything visible is the fill; the edges fell outside.
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(target.pixel(x, y), rgb(0, 100, 50)) << x << "," << y;
        }
    }
}

TEST(SheetPixel, OutsideTheSheetIsWhite) {
    QImage sheet = filled(2, 2, rgb(1, 1, 1));
    EXPECT_EQ(sheetPixel(sheet, 1, 1), rgb(1, 1, 1));
    EXPECT_EQ(sheetPixel(sheet, 2, 0), kSkinWhite);
    EXPECT_EQ(sheetPixel(sheet, -1, 0), kSkinWhite);
    EXPECT_EQ(sheetPixel(QImage(), 0, 0), kSkinWhite);
}

} // namespace
