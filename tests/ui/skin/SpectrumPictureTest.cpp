/*
 * Checks paintSpectrumPicture against a plain composition of the same area. referenceArea builds
 * the expected picture anew from the skin's layers, while the function under test works on
 * windowPicture and returns the rectangles it changed. In the random run both get the same levels,
 * peaks and position, and each tick starts from the picture the last one left, so leftovers of
 * earlier ticks show up as differences. A second test spoils one layer at a time and expects
 * neither drawing nor rectangles.
 */
#include "ui/skin/SkinLayout.h"
#include "ui/skin/SkinSurfaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <span>
#include <string>

namespace {

using namespace skin_layout;

// The spectrum area as the timer's work describes it, composed the plain way: the back buffer,
// each bar's rows from the lit layer, each peak marker's row from the marker layer, then the
// scroll text's non-white pixels, made opaque.
Surface referenceArea(const SkinSurfaces& skin, std::span<const int> levels,
                      std::span<const int> peaks, std::int32_t positionTenths) {
    const Rect& area = kSpectrumArea;
    Surface picture = skin.backBuffer.copy(area.x, area.y, area.width, area.height);
    // The shorter list decides. Bands beyond it are not drawn and stay bare panel.
    const std::size_t bands = std::min({levels.size(), peaks.size(), std::size_t(kBandCount)});
    for (std::size_t i = 0; i < bands; ++i) {
        const int x = int(i) * kBarPitch;
        const int level = std::clamp(levels[i], 0, kBarHeight);
        // Level 0 starts at the area's height, so the loop does not run. With 64 rows, level 10
        // fills rows 54 to 63.
        for (int y = area.height - level; y < area.height; ++y) {
            for (int c = 0; c < kBarWidth; ++c) {
                picture.setPixel(x + c, y, skin.spectrumLit.pixel(x + c, y));
            }
        }
        // Peaks are limited only from above, as anything below 1 means no marker. A peak equal to
        // the height falls in row 0. The marker is set after the bar and so wins where both share
        // a row.
        const int peak = std::min(peaks[i], area.height);
        if (peak >= 1) {
            for (int c = 0; c < kBarWidth; ++c) {
                const int y = area.height - peak;
                picture.setPixel(x + c, y, skin.spectrumPeak.pixel(x + c, y));
            }
        }
    }
    // The text comes last because it lies over bars and markers. The second loop condition stops
    // at the strip's end, so an offset equal to its height draws nothing.
    if (skin.hasScrollText) {
        const int offset = scrollTextOffset(skin, positionTenths);
        for (int y = 0; y < area.height && offset + y < skin.scrollRect.height; ++y) {
            for (int x = 0; x < area.width; ++x) {
                const Pixel text = skin.scrollStrip.pixel(x, offset + y);
                // The top byte is masked out so that white is recognised whatever its alpha.
                if ((text & 0xFFFFFF) != 0xFFFFFF) {
                    picture.setPixel(x, y, text | 0xFF000000);
                }
            }
        }
    }
    return picture;
}

class SpectrumPictureTicks : public testing::Test {
  protected:
    void SetUp() override {
        std::string text;
        for (int line = 0; line < 30; ++line) {
            text += "Words of line " + std::to_string(line) + " wrapped over the bars. ";
        }
        SkinTrackInfo track;
        track.path = "x.mp3";
        track.durationSeconds = 20;
        track.scrollText = std::string_view(text);
        prepareSkin(skin, track);
        // The text has to be longer than two areas, so that it can fill the area at many different
        // offsets during the run.
        ASSERT_GT(skin.scrollRect.height, 2 * kSpectrumArea.height);
    }
    SkinSurfaces skin;
};

TEST_F(SpectrumPictureTicks, RandomTicksMatchThePlainCompositionAndReportEveryChange) {
    // The fixed seed repeats the same ticks on every run with the same standard library, so a tick
    // number in a failure message can be reached again.
    std::mt19937 random(12345);
    auto between = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    std::array<int, kBandCount> levels{};
    std::array<int, kBandCount> peaks{};
    std::int32_t position = 0;
    for (int tick = 0; tick < 400; ++tick) {
        // Mostly playing (bars a few rows up or down, peaks falling or pushed up, the text
        // moving on), now and then a jump: a new track, a seek, values out of range, a short
        // list of bands, the text switched off.
        const bool jump = between(0, 9) == 0;
        for (std::size_t i = 0; i < levels.size(); ++i) {
            // An ordinary tick moves a level by at most 4 rows. The peak falls by up to 2 but
            // stays above its bar: with level 10, a peak of 12 falling by 2 is lifted back to 11.
            levels[i] = jump ? between(-5, 70) : std::clamp(levels[i] + between(-4, 4), 0, 63);
            peaks[i] =
                jump ? between(-2, 70) : std::max({peaks[i] - between(0, 2), levels[i] + 1, 1});
        }
        // The 20 s track is 200 tenths long, so a jump can land before its start or past its end.
        position = jump ? between(-20, 260) : position + between(0, 3);
        // The text is off for ticks 80 to 99 of every hundred and in about half of the jumps, so
        // both switching it off and bringing it back are covered.
        skin.hasScrollText = !(jump && between(0, 1) == 0) && tick % 100 < 80;
        // About one jump in four passes only the first 0 to 79 levels while peaks still has 80
        // entries, so the two lists differ in length.
        const std::size_t bands = jump && between(0, 3) == 0 ? std::size_t(between(0, 79)) : 80;
        const std::span<const int> shownLevels(levels.data(), bands);

        const Surface before = skin.windowPicture;
        const SpectrumChanges changed = paintSpectrumPicture(skin, shownLevels, peaks, position);

        const Surface expected = referenceArea(skin, shownLevels, peaks, position);
        ASSERT_LE(changed.count, SpectrumChanges::kCapacity);
        for (int y = 0; y < kWindowHeight; ++y) {
            for (int x = 0; x < kWindowWidth; ++x) {
                const Pixel now = skin.windowPicture.pixel(x, y);
                const bool inArea = kSpectrumArea.contains(x, y);
                // Outside the area the old pixel is the expected one, so a paint that spills over
                // fails here too.
                const Pixel want = inArea ? expected.pixel(x - kSpectrumArea.x, y - kSpectrumArea.y)
                                          : before.pixel(x, y);
                ASSERT_EQ(now, want) << "tick " << tick << " pixel " << x << "," << y;
                if (now != before.pixel(x, y)) {
                    ASSERT_TRUE(std::any_of(changed.begin(), changed.end(),
                                            [&](const Rect& r) { return r.contains(x, y); }))
                        << "tick " << tick << ": changed pixel " << x << "," << y
                        << " outside every rectangle";
                }
            }
        }
        // Each rectangle is as short as its changes: its top and bottom rows hold one.
        for (const Rect& r : changed) {
            ASSERT_TRUE(kSpectrumArea.contains(r.x, r.y) &&
                        kSpectrumArea.contains(r.x + r.width - 1, r.y + r.height - 1));
            // In a rectangle one row high both entries name the same row. Only the rows are tested
            // for tightness; a rectangle may include unchanged columns.
            for (const int y : {r.y, r.y + r.height - 1}) {
                bool differs = false;
                for (int x = r.x; x < r.x + r.width; ++x) {
                    differs = differs || skin.windowPicture.pixel(x, y) != before.pixel(x, y);
                }
                ASSERT_TRUE(differs) << "tick " << tick << ": row " << y << " of a rectangle "
                                     << "at x " << r.x << " holds no change";
            }
        }
    }
}

TEST_F(SpectrumPictureTicks, NothingDrawnWithoutTheSkinsLayers) {
    // A skin released, or one whose layers are not the area's size, paints nothing at all.
    std::array<int, kBandCount> levels;
    levels.fill(40);
    struct Case {
        const char* what;
        void (*spoil)(SkinSurfaces&);
    };
    // The marker layer is one row short of 64. The back buffer ends at column 199, while the area
    // reaches column 7 + 240 - 1 = 246.
    const Case cases[] = {
        {"not prepared", [](SkinSurfaces& s) { s.prepared = false; }},
        {"no lit layer", [](SkinSurfaces& s) { s.spectrumLit = Surface(); }},
        {"short marker layer", [](SkinSurfaces& s) { s.spectrumPeak = Surface(240, 63); }},
        {"narrow back buffer", [](SkinSurfaces& s) { s.backBuffer = Surface(200, 128); }},
    };
    for (const Case& c : cases) {
        // Each case spoils its own copy, so the damage does not carry over to the next one.
        SkinSurfaces spoilt = skin;
        c.spoil(spoilt);
        const Surface before = spoilt.windowPicture;
        // The levels serve as peaks too. At 40 they would leave visible bars, so an unchanged
        // picture shows that nothing was painted.
        EXPECT_TRUE(paintSpectrumPicture(spoilt, levels, levels, 10).empty()) << c.what;
        EXPECT_EQ(spoilt.windowPicture, before) << c.what;
    }
}

} // namespace
