#include "source/ContainerTrailer.h"
#include "ui/skin/PackedDib.h"
#include "ui/skin/SkinControls.h"
#include "ui/skin/SkinDrawing.h"
#include "ui/skin/SkinLayout.h"
#include "ui/skin/SkinSurfaces.h"
#include "ui/skin/WindowPreview.h"

#include "SkinTestFiles.h"

#include <QPainter>
#include <QWidget>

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
int differingPixels(const QImage& a, const QImage& b) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 8 || std::abs(qGreen(p) - qGreen(q)) > 8 ||
                std::abs(qBlue(p) - qBlue(q)) > 8) {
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
    ASSERT_EQ(renderWindowPreview(nullptr, actualPath.c_str()), 0);
    QImage actual(QString::fromStdString(actualPath));
    ASSERT_EQ(actual.size(), QSize(256, 128));
    QImage reference(QString::fromStdString(kReference));
    ASSERT_FALSE(reference.isNull()) << "missing " << kReference << "; got " << actualPath;
    reference = reference.convertToFormat(QImage::Format_RGB32);
    actual = actual.convertToFormat(QImage::Format_RGB32);
    int differing = differingPixels(actual, reference);
    EXPECT_LE(differing, kTextTolerancePixels) << "the picture we got is in " << actualPath;
    if (differing == 0) {
        std::remove(actualPath.c_str());
    }
}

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
    trailer.mp3Offset = std::uint32_t(file.size());
    trailer.mp3Length = 10;
    file.insert(file.end(), 10, 0);
    trailer.skin1Offset = std::uint32_t(file.size());
    trailer.skin1Size = std::uint32_t(bmp.size());
    file.insert(file.end(), bmp.begin(), bmp.end());
    std::string scroll = "Hello from the wrapped file";
    trailer.scrollOffset = std::uint32_t(file.size());
    trailer.scrollLength = std::uint32_t(scroll.size());
    file.insert(file.end(), scroll.begin(), scroll.end());
    std::uint8_t tail[ContainerTrailer::kSize];
    encodeContainerTrailer(trailer, tail);
    file.insert(file.end(), tail, tail + ContainerTrailer::kSize);
    std::string wrapped = outputPath("skin_preview_wrapped.exe");
    std::ofstream(wrapped, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));

    std::string png = outputPath("skin_preview_wrapped.png");
    ASSERT_EQ(renderWindowPreview(wrapped.c_str(), png.c_str()), 0);
    QImage picture = QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
    int i = (3 / 4 + (60 / 4) * 64) % 256;
    EXPECT_EQ(picture.pixel(3, 60), qRgb(i, (i * 7) % 256, 255 - i));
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
    QImage control = composeControl(skin, rect, 0, true);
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
    QRect rect(26, 107, 20, 14);
    QImage normal = composeControl(skin, rect, 20, false);
    QImage pressed = composeControl(skin, rect, 20, true);
    auto expect = [&](const QImage& image, int x, int y, int sheetX, int sheetY) {
        QRgb sheet = skin.controlSheet.pixel(sheetX, sheetY);
        QRgb under = skin.backBuffer.pixel(rect.x() + x, rect.y() + y);
        QRgb want = sheet == kSkinWhite
                        ? under
                        : qRgb((qRed(sheet) + qRed(under)) / 2, (qGreen(sheet) + qGreen(under)) / 2,
                               (qBlue(sheet) + qBlue(under)) / 2);
        EXPECT_EQ(image.pixel(x, y), want) << x << "," << y;
    };
    for (auto [x, y] : {std::pair{0, 0}, std::pair{5, 5}, std::pair{19, 13}, std::pair{10, 1}}) {
        expect(normal, x, y, 20 + x, y);
    }
    for (auto [x, y] : {std::pair{1, 1}, std::pair{6, 6}, std::pair{19, 13}, std::pair{11, 2}}) {
        expect(pressed, x, y, 20 + x - 1, y - 1);
    }
    EXPECT_EQ(pressed.pixel(0, 5), skin.backBuffer.pixel(26, 112)) << "uncovered left column";
    EXPECT_NE(normal, pressed);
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
    EXPECT_EQ(painted, composeControl(skin, play->geometry(), 40, false));
    play->setDown(true);
    painted = play->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(painted, composeControl(skin, play->geometry(), 40, true));

    controls.seekIndicator->moveTo(100, 90);
    EXPECT_EQ(controls.seekIndicator->pos(), QPoint(100, 90));
    painted = controls.seekIndicator->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(painted, composeControl(skin, QRect(100, 90, 16, 12), 244, false));
}

} // namespace
