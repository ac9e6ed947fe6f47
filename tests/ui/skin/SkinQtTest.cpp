/*
 * Checks the Qt side of the skin against the toolkit-free surfaces it shows. Surfaces are prepared
 * with prepareSkin, painted through a QPainter or grabbed from a widget, and compared pixel by
 * pixel with windowPicture or with composeControl's result for the same rectangle. The control
 * tests also click the buttons and follow their ids back through the callback. Painting needs a
 * running QApplication, and prepareSkin has to come before any drawing.
 */
#include "ui/SkinQt.h"
#include "ui/SkinControls.h"
#include "ui/skin/SkinLayout.h"
#include "ui/skin/SkinSurfaces.h"

#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

// The Qt shell's view of the skin: pictures shown without a copy, pixel-exact at any device
// pixel ratio, and the control widgets.
namespace {

using namespace skin_layout;

Rect rectOf(const QRect& r) {
    return {r.x(), r.y(), r.width(), r.height()};
}

TEST(SurfaceImage, SharesTheSurfacesPixels) {
    Surface surface(3, 2, rgbPixel(1, 2, 3));
    surface.setPixel(2, 1, rgbPixel(200, 100, 50));
    const QImage image = surfaceImage(surface);
    ASSERT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    // The image borrows the surface's memory, so the surface must outlive it. constBits is used
    // because bits could detach the image and give it a copy of its own.
    EXPECT_EQ(image.constBits(), surface.bytes()) << "no copy";
    EXPECT_EQ(image.pixel(2, 1), qRgb(200, 100, 50));
    EXPECT_EQ(image.pixel(0, 0), qRgb(1, 2, 3));
    EXPECT_TRUE(surfaceImage(Surface()).isNull());
}

TEST(ToQRegion, CoversEveryRectangle) {
    // The rectangles cover x 7 to 36, y 20 to 24 and x 37 to 66, y 22 to 31. Point (40, 20) is
    // inside their common bounds but in neither, so a bounding box would fail.
    const QRegion region = toQRegion({Rect{7, 20, 30, 5}, Rect{37, 22, 30, 10}});
    EXPECT_TRUE(region.contains(QPoint(7, 20)));
    EXPECT_TRUE(region.contains(QPoint(66, 31)));
    EXPECT_FALSE(region.contains(QPoint(40, 20)));
    EXPECT_TRUE(toQRegion({}).isEmpty());
}

TEST(CrispScaling, EverySkinPixelIsASolidBlockAtRatioTwo) {
    SkinSurfaces skin;
    prepareSkin(skin, SkinTrackInfo{});
    scrollTitle(skin);
    for (int ratio : {2, 3}) {
        QImage target(256 * ratio, 128 * ratio, QImage::Format_RGB32);
        target.setDevicePixelRatio(ratio);
        target.fill(Qt::black);
        {
            QPainter painter(&target);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true); // must be overridden
            // The painter works in logical units, 256 x 128 at either ratio, and the enclosing
            // block ends it before the pixels are read.
            paintFromBackBuffer(skin, painter, QRect(0, 0, 256, 128));
        }
        for (int y = 0; y < target.height(); ++y) {
            for (int x = 0; x < target.width(); ++x) {
                ASSERT_EQ(target.pixel(x, y), skin.windowPicture.pixel(x / ratio, y / ratio))
                    << "ratio " << ratio << " at " << x << "," << y;
            }
        }
    }
}

TEST(CrispScaling, ControlsAreSolidBlocksAtRatioTwo) {
    SkinSurfaces skin;
    prepareSkin(skin, SkinTrackInfo{});
    QRect rect(6, 107, 20, 14);
    const Surface control = composeControl(skin, rectOf(rect), 0, true);
    // Just the control's own size, 20 x 14 doubled: drawControl paints at the painter's origin,
    // while the rectangle's position tells which part of the window lies behind the control.
    QImage target(40, 28, QImage::Format_RGB32);
    target.setDevicePixelRatio(2);
    {
        QPainter painter(&target);
        drawControl(skin, painter, rect, 0, true);
    }
    for (int y = 0; y < 28; ++y) {
        for (int x = 0; x < 40; ++x) {
            ASSERT_EQ(target.pixel(x, y), control.pixel(x / 2, y / 2)) << x << "," << y;
        }
    }
}

TEST(SkinControls, ButtonsSendTheirIdsAndCarryTheirTooltips) {
    SkinSurfaces skin;
    prepareSkin(skin, SkinTrackInfo{});
    QWidget window;
    window.resize(256, 128);
    std::vector<int> sent;
    ControlLook look{PlayerState::Playing, true};
    SkinControls controls = createControls(
        &window, skin, [&](int id) { sent.push_back(id); }, [&] { return look; }, 0xFFFFFFFF);
    std::vector<int> expectedIds;
    for (const ControlSpec& spec : kControls) {
        if (!spec.isButton) {
            continue;
        }
        SkinnedButton* button = controls.button(spec.id);
        ASSERT_NE(button, nullptr) << spec.id;
        EXPECT_EQ(button->toolTip(), QString::fromLatin1(spec.text));
        EXPECT_EQ(button->geometry(), toQRect(spec.rect));
        // click delivers its signal before returning, so the ids arrive in the order of kControls
        // and the two lists can be compared as they stand.
        button->click();
        expectedIds.push_back(spec.id);
    }
    EXPECT_EQ(sent, expectedIds);
    EXPECT_EQ(controls.volumeIndicator->geometry(), QRect(233, 108, 16, 12));
    EXPECT_EQ(controls.seekIndicator->geometry(), QRect(7, 90, 16, 12));
    EXPECT_TRUE(controls.seekIndicator->testAttribute(Qt::WA_TransparentForMouseEvents));

    // A button paints exactly what composeControl gives for the current look.
    SkinnedButton* play = controls.button(kPlay);
    QImage painted = play->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The composed surface is a temporary that lives until this comparison ends; keeping the image
    // in a variable would leave it pointing at freed pixels. Both sides are RGB32 because images
    // of different formats do not compare equal.
    EXPECT_EQ(painted, surfaceImage(composeControl(skin, rectOf(play->geometry()), 40, false)));
    play->setDown(true);
    painted = play->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(painted, surfaceImage(composeControl(skin, rectOf(play->geometry()), 40, true)));

    controls.seekIndicator->moveTo(100, 90);
    EXPECT_EQ(controls.seekIndicator->pos(), QPoint(100, 90));
    painted = controls.seekIndicator->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // After the move the indicator must be composed for its new place, since the background
    // showing through it differs from that at (7, 90).
    EXPECT_EQ(painted, surfaceImage(composeControl(skin, Rect{100, 90, 16, 12}, 244, false)));
}

} // namespace
