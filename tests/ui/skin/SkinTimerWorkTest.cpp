/*
 * Checks what a running player window redraws again and again: the bouncing title, the time with
 * its seek indicator, and the spectrum under its scroll text. The drawing tests prepare a
 * SkinSurfaces, call one drawing function and compare windowPicture with backBuffer and the
 * prepared layers, so the expected pixels come from the skin itself and not from stored pictures.
 * The spectrum tests share a fixture that holds the band values and converts area coordinates to
 * window coordinates. Time texts and indicator positions are plain arithmetic and are checked
 * against worked values.
 */
#include "ui/skin/SkinDrawing.h"
#include "ui/skin/SkinLayout.h"
#include "ui/skin/SkinSurfaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace {

using namespace skin_layout;

// The strip is 190 pixels wide and the view 158, so 32 columns are hidden at offset 0. The offset
// climbs to 30, turns there and comes back to 0.
TEST(ScrollTitle, A190PixelTitleBouncesBetweenBothEnds) {
    SkinSurfaces skin;
    prepareSkin(skin, SkinTrackInfo{});
    ASSERT_EQ(skin.titleRect.width, 190);
    std::vector<int> offsets;
    for (int tick = 0; tick < 64; ++tick) {
        // Read before the call, so the first entry is the offset prepareSkin left, and entry n is
        // the result of n calls.
        offsets.push_back(skin.titleOffset);
        EXPECT_EQ(scrollTitle(skin), Rect(69, 3, 158, 12));
    }
    std::vector<int> expected;
    for (int i = 0; i <= 30; ++i) {
        expected.push_back(i); // 0, 1, ..., 30
    }
    for (int i = 29; i >= 0; --i) {
        expected.push_back(i); // 29, ..., 0
    }
    // 31 values up, 30 down and these 3 make the 64 ticks. They show that 0 appears once at the
    // turn, like 30 at the other end.
    expected.push_back(1);
    expected.push_back(2);
    expected.push_back(3);
    EXPECT_EQ(offsets, expected);
}

TEST(ScrollTitle, DrawsTheVisiblePartOfTheTitleOverThePanel) {
    SkinSurfaces skin;
    prepareSkin(skin, SkinTrackInfo{});
    // scrollTitle has to draw with the offset it finds and move it afterwards: the comparison
    // below reads the strip at x + 5, not x + 6.
    skin.titleOffset = 5;
    scrollTitle(skin);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 158; ++x) {
            Pixel title = skin.titleStrip.pixel(x + 5, y);
            // White in the strip counts as transparent, so the panel from the back buffer must
            // show through there.
            Pixel expected = title == kSkinWhite ? skin.backBuffer.pixel(69 + x, 3 + y) : title;
            ASSERT_EQ(skin.windowPicture.pixel(69 + x, 3 + y), expected) << x << "," << y;
        }
    }
}

TEST(TimeText, MinutesAndSeconds) {
    // The argument is in tenths of a second and the fraction is dropped: 12345 is 1234 s, which is
    // 20 minutes and 34 seconds.
    EXPECT_EQ(timeText(12345), std::string("20:34"));
    EXPECT_EQ(timeText(600), std::string("1:00"));
    EXPECT_EQ(timeText(5), std::string("0:00"));
    EXPECT_EQ(timeText(0), std::string("0:00"));
    // Minutes are not folded into hours: the largest 32-bit value is 429496729 s, or 7158278
    // minutes and 49 seconds.
    EXPECT_EQ(timeText(4294967295u), std::string("7158278:49"));
}

// Positions are tenths of a second, durations are seconds. The indicator starts at x 7 and travels
// 185 pixels over the duration, so the exact end gives 7 + 185 = 192, while later positions may
// reach 194 and no further.
TEST(SeekIndicatorX, FollowsThePositionAndStopsAtTheEnd) {
    struct Case {
        std::uint32_t position;
        double duration;
        std::optional<int> x;
    };
    const Case cases[] = {
        {0, 100, 7},
        {500, 100, 7 + 92}, // 50 s of 100: 92.5 -> 92
        {1000, 100, 192},   // at the duration
        {1009, 100, 192},   // tenths are dropped first
        {1100, 100, 194},   // beyond the duration: pinned at 194
        {4294967295u, 100, 194},
        {30, 0.99, std::nullopt}, // shorter than a second: not moved
        {30, -1, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(skin_layout::seekIndicatorX(c.position, c.duration), c.x)
            << c.position << " of " << c.duration;
    }
}

// The value packs two 16-bit channel volumes, and their average is scaled to 72 pixels from x 161,
// rounding down. An average of 32767 gives 32767 * 72 / 65535, just under 36, hence 35; 32768 is
// just over and gives 36.
TEST(VolumeIndicatorX, SeventyTwoPixelsForTheWholeRange) {
    EXPECT_EQ(skin_layout::volumeIndicatorX(0), 161);
    EXPECT_EQ(skin_layout::volumeIndicatorX(0xFFFFFFFF), 233);
    EXPECT_EQ(skin_layout::volumeIndicatorX(0x0000FFFF), 161 + 35); // left only: average 32767
    EXPECT_EQ(skin_layout::volumeIndicatorX(0x80008000), 161 + 36);
}

TEST(UpdateTimeAndSeek, DrawsTheTimeAndReportsTheIndicator) {
    SkinSurfaces skin;
    prepareSkin(skin, SkinTrackInfo{});
    TimeAndSeekUpdate update = updateTimeAndSeek(skin, 12345, 3000);
    EXPECT_EQ(update.timeRect, Rect(213, 90, 34, 12));
    // Whole seconds enter the scale: 12345 tenths become 1234 s, and 1234 * 185 / 3000 is 76, so
    // the indicator goes to x 83.
    EXPECT_EQ(update.seekX, 7 + 1234 * 185 / 3000);
    int textPixels = 0;
    for (int y = 90; y < 102; ++y) {
        for (int x = 213; x < 247; ++x) {
            Pixel p = skin.windowPicture.pixel(x, y);
            textPixels += p == skin.timeTextColor;
            // Only the pure text colour or the untouched panel is accepted, so a glyph edge
            // blended with the background fails here.
            ASSERT_TRUE(p == skin.timeTextColor || p == skin.backBuffer.pixel(x, y));
        }
    }
    EXPECT_GT(textPixels, 10);
    // Right-aligned: the rightmost column of text is near the strip's right edge.
    int rightmost = 0;
    for (int y = 90; y < 102; ++y) {
        for (int x = 213; x < 247; ++x) {
            if (skin.windowPicture.pixel(x, y) == skin.timeTextColor) {
                rightmost = std::max(rightmost, x);
            }
        }
    }
    // The strip's last column is 213 + 34 - 1 = 246, which leaves up to three blank columns after
    // the last digit.
    EXPECT_GE(rightmost, 243);
    EXPECT_FALSE(updateTimeAndSeek(skin, 5, 0.5).seekX.has_value());
}

// GoogleTest builds a new fixture object for each test, so levels, peaks and flags changed in one
// test do not reach the next.
class SpectrumPicture : public testing::Test {
  protected:
    // The text must be there when prepareSkin runs, since that is when the scroll strip is made.
    // Clearing the flag afterwards only hides it, and a test can set the flag again without
    // preparing anew.
    void SetUp() override {
        SkinTrackInfo track;
        track.path = "x.exe";
        track.durationSeconds = 10;
        track.scrollText = std::string_view("Scroll scroll scroll scroll scroll scroll scroll "
                                            "scroll scroll scroll scroll scroll scroll");
        prepareSkin(skin, track);
        skin.hasScrollText = false; // bars first, without the text over them
    }
    // The spectrum area begins at (7, 20) in the window. The lit and peak layers are indexed in
    // area coordinates, without this shift.
    Pixel back(int x, int y) const { return skin.backBuffer.pixel(7 + x, 20 + y); }
    Pixel shown(int x, int y) const { return skin.windowPicture.pixel(7 + x, 20 + y); }
    SkinSurfaces skin;
    std::array<int, 80> levels{};
    std::array<int, 80> peaks{};
};

// Level n lights the lowest n of the 64 rows, and peak p marks the single row 64 - p, so peak 20
// is row 44. Bands start every 3 pixels: two columns of bar, then a gap.
TEST_F(SpectrumPicture, BarsAndPeaksAtTheirLevels) {
    levels[0] = 10;
    peaks[0] = 11;
    levels[1] = 0;
    peaks[1] = 20;
    levels[79] = 63;
    peaks[79] = 64;
    paintSpectrumPicture(skin, levels, peaks, 0);
    // Band 0: rows 54..63 lit, its peak in row 53, nothing above.
    EXPECT_EQ(shown(0, 63), skin.spectrumLit.pixel(0, 63));
    EXPECT_EQ(shown(1, 54), skin.spectrumLit.pixel(1, 54));
    EXPECT_EQ(shown(0, 53), skin.spectrumPeak.pixel(0, 53));
    EXPECT_EQ(shown(0, 52), back(0, 52));
    EXPECT_EQ(shown(2, 60), back(2, 60)) << "gap column";
    // Band 1 (x 3): no bar, a peak in row 44.
    EXPECT_EQ(shown(3, 63), back(3, 63));
    EXPECT_EQ(shown(4, 44), skin.spectrumPeak.pixel(4, 44));
    EXPECT_EQ(shown(3, 45), back(3, 45));
    // Band 79 (x 237): full bar, its peak in row 0.
    EXPECT_EQ(shown(237, 1), skin.spectrumLit.pixel(237, 1));
    EXPECT_EQ(shown(238, 0), skin.spectrumPeak.pixel(238, 0));
    // A band with nothing: the empty panel.
    EXPECT_EQ(shown(30, 63), back(30, 63));
}

TEST_F(SpectrumPicture, ReportsEveryChangedPixelAndLittleMore) {
    // What the window sends to the display: a pixel changed outside the returned region would
    // stay stale on screen until something else repaints it.
    skin.hasScrollText = true;
    struct Step {
        int levelFrom, peakFrom, levelTo, peakTo;
        std::int32_t positionFrom, positionTo;
        // Upper limit for the summed area of the reported rectangles. A fall from level 30 to 27
        // clears rows 34 to 36, three rows across 240 columns.
        std::int64_t maxArea; // the whole width (moving bars everywhere), the changed rows
    };
    const Step steps[] = {
        {0, 0, 30, 31, 0, 0, 240 * 31},   // bars rise from nothing: rows 33..63
        {30, 31, 27, 31, 0, 0, 240 * 3},  // bars fall three rows, peaks hold
        {27, 31, 27, 31, 0, 0, 0},        // nothing moves
        {27, 31, 27, 31, 0, 5, 240 * 64}, // only the scroll text moves (0.5 s of 10 s)
        {40, 64, 0, 0, 5, 5, 240 * 64},   // everything drops to nothing
    };
    for (const Step& step : steps) {
        for (int i = 0; i < 80; ++i) {
            // Every other band moves, so that unchanged columns sit between changed ones.
            levels[i] = i % 2 == 0 ? step.levelFrom : 5;
            peaks[i] = i % 2 == 0 ? step.peakFrom : 6;
        }
        paintSpectrumPicture(skin, levels, peaks, step.positionFrom);
        // Taken after the first paint, so that the differences found below come from the step's
        // second paint alone.
        const Surface before = skin.windowPicture;
        for (int i = 0; i < 80; i += 2) {
            levels[i] = step.levelTo;
            peaks[i] = step.peakTo;
        }
        const SpectrumChanges changed = paintSpectrumPicture(skin, levels, peaks, step.positionTo);
        // The whole window is searched, not just the spectrum, so a stray pixel elsewhere also has
        // to be reported, and the check on the rectangles' bounds below would then fail.
        for (int y = 0; y < 128; ++y) {
            for (int x = 0; x < 256; ++x) {
                if (before.pixel(x, y) != skin.windowPicture.pixel(x, y)) {
                    ASSERT_TRUE(std::any_of(changed.begin(), changed.end(),
                                            [&](const Rect& r) { return r.contains(x, y); }))
                        << x << "," << y;
                }
            }
        }
        std::int64_t area = 0;
        for (const Rect& r : changed) {
            // Side by side, never overlapping (the area would count twice), inside the spectrum.
            for (const Rect& other : changed) {
                // Rectangles must be apart horizontally. Two that share a column fail even when
                // their rows differ.
                EXPECT_TRUE(&r == &other || r.x + r.width <= other.x ||
                            other.x + other.width <= r.x);
            }
            EXPECT_TRUE(kSpectrumArea.contains(r.x, r.y) &&
                        kSpectrumArea.contains(r.x + r.width - 1, r.y + r.height - 1));
            area += std::int64_t{r.width} * r.height;
        }
        // For the step in which nothing moves the limit is 0, so repainting an unchanged picture
        // must report no area.
        EXPECT_LE(area, step.maxArea) << step.levelFrom << " -> " << step.levelTo;
    }
}

// A level is limited to 63 rows, which leaves row 0 unlit at level 1000. A peak may reach 64, so
// 500 lands in row 0, and negative values draw nothing.
TEST_F(SpectrumPicture, OutOfRangeLevelsStayInsideTheArea) {
    levels.fill(1000);
    peaks.fill(-5);
    paintSpectrumPicture(skin, levels, peaks, 0);
    EXPECT_EQ(shown(0, 1), skin.spectrumLit.pixel(0, 1));
    EXPECT_EQ(shown(0, 0), back(0, 0));
    levels.fill(-3);
    peaks.fill(500);
    paintSpectrumPicture(skin, levels, peaks, 0);
    EXPECT_EQ(shown(0, 0), skin.spectrumPeak.pixel(0, 0));
    EXPECT_EQ(shown(0, 63), back(0, 63));
}

TEST_F(SpectrumPicture, ScrollTextMovesUpWithThePosition) {
    skin.hasScrollText = true;
    int height = skin.scrollRect.height;
    ASSERT_GT(height, 12);
    // The rate is in pixels per tenth of a second: the 10 s track has 100 tenths, and by its end
    // the text has moved up by its full height.
    EXPECT_DOUBLE_EQ(skin.scrollRate, height / 100.0);
    EXPECT_EQ(scrollTextOffset(skin, 0), 0);
    EXPECT_EQ(scrollTextOffset(skin, 50), int(50 * (height / 100.0)));
    EXPECT_EQ(scrollTextOffset(skin, 100), height);
    EXPECT_EQ(scrollTextOffset(skin, 5000), height) << "past the end: nothing left to draw";
    EXPECT_EQ(scrollTextOffset(skin, -7), 0);

    std::int32_t position = 50;
    int offset = scrollTextOffset(skin, position);
    paintSpectrumPicture(skin, levels, peaks, position);
    int textPixels = 0;
    // The strip runs out after height - offset rows. Reading further would go past its last row.
    for (int y = 0; y < height - offset && y < 64; ++y) {
        for (int x = 0; x < 240; ++x) {
            Pixel text = skin.scrollStrip.pixel(x, y + offset);
            Pixel expected = text == kSkinWhite ? back(x, y) : text;
            ASSERT_EQ(shown(x, y), expected) << x << "," << y;
            textPixels += text != kSkinWhite;
        }
    }
    EXPECT_GT(textPixels, 0);
    paintSpectrumPicture(skin, levels, peaks, 100);
    // Levels and peaks are all zero and the text has scrolled out, so the bare panel must return.
    // This also shows that the text painted at position 50 was wiped.
    EXPECT_EQ(skin.windowPicture.copy(7, 20, 240, 64), skin.backBuffer.copy(7, 20, 240, 64));
}

} // namespace
