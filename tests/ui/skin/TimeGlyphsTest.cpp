#include "ui/skin/TimeGlyphs.h"
#include "ui/skin/SkinDrawing.h"
#include "ui/skin/SkinLayout.h"
#include "ui/skin/SkinSurfaces.h"
#include "ui/skin/SkinText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr Pixel kInk = 0xFF123456;

// A strip of the time's size over a background that is not the masks' white paper: the time is
// drawn over the skin's panel.
Surface panelStrip() {
    Surface strip(skin_layout::kTimeArea.width, skin_layout::kTimeArea.height);
    for (int y = 0; y < strip.height(); ++y) {
        for (int x = 0; x < strip.width(); ++x) {
            strip.setPixel(x, y, rgbPixel(40 + 5 * x, 90 + 7 * y, 200));
        }
    }
    return strip;
}

TEST(TimeGlyphs, EveryTimeOfUpToAHundredMinutesIsWhatTheTextWouldBe) {
    const TimeGlyphs glyphs = TimeGlyphs::make(skin_layout::kTimeArea.height);
    // Debian's DejaVu Sans (the stand-in for Verdana) neither kerns nor joins these characters.
    ASSERT_TRUE(glyphs.usable()) << "the font's digits could not be drawn from masks";
    for (std::uint32_t seconds = 0; seconds < 6000; ++seconds) {
        const std::string text = timeText(seconds * 10);
        Surface fromMasks = panelStrip();
        Surface asText = panelStrip();
        ASSERT_TRUE(glyphs.draw(fromMasks, text, kInk));
        drawTextLine(asText, text, kInk, LineAlign::Right);
        ASSERT_EQ(fromMasks, asText) << "\"" << text << "\"";
    }
}

TEST(TimeGlyphs, LeavesToTheTextWhatTheMasksCannotDraw) {
    const TimeGlyphs glyphs = TimeGlyphs::make(skin_layout::kTimeArea.height);
    ASSERT_TRUE(glyphs.usable());
    struct Case {
        const char* what;
        std::string text;
        int height;
    };
    const Case cases[] = {
        {"another character", "1:2a", skin_layout::kTimeArea.height},
        {"a space", "1: 2", skin_layout::kTimeArea.height},
        {"a strip of another height", "1:23", skin_layout::kTimeArea.height + 1},
    };
    for (const Case& c : cases) {
        Surface strip(skin_layout::kTimeArea.width, c.height, kInk);
        const Surface before = strip;
        EXPECT_FALSE(glyphs.draw(strip, c.text, 0xFF000000u)) << c.what;
        EXPECT_EQ(strip, before) << c.what << ": drawn all the same";
    }
    Surface null;
    EXPECT_FALSE(glyphs.draw(null, "1:23", kInk));
    // Lines no mask fits are never drawn from masks.
    for (const int height : {0, -3, TimeGlyphs::kMaxRows + 1}) {
        EXPECT_FALSE(TimeGlyphs::make(height).usable()) << height;
    }
}

} // namespace
