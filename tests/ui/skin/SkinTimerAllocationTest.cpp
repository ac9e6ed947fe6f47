// The window's timer repaints ten times a second for as long as the player runs: its picture
// work must use the memory prepareSkin set up, and allocate nothing itself.
#include "ui/skin/SkinLayout.h"
#include "ui/skin/SkinSurfaces.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

TEST(SkinTimerWork, TicksAllocateNothing) {
    std::string text;
    for (int line = 0; line < 20; ++line) {
        text += "Scroll text line " + std::to_string(line) + ". ";
    }
    SkinTrackInfo track;
    track.path = "x.mp3";
    track.durationSeconds = 5;
    track.scrollText = std::string_view(text);
    SkinSurfaces skin;
    prepareSkin(skin, track);
    std::array<int, skin_layout::kBandCount> levels{};
    std::array<int, skin_layout::kBandCount> peaks{};

    startCountingAllocations();
    int changedRects = 0;
    for (int tick = 0; tick < 60; ++tick) {
        for (std::size_t i = 0; i < levels.size(); ++i) {
            levels[i] = int((i * 7 + std::size_t(tick) * 5) % 64);
            peaks[i] = levels[i] + 1;
        }
        scrollTitle(skin);
        changedRects += paintSpectrumPicture(skin, levels, peaks, tick).count;
    }
    EXPECT_EQ(stopCountingAllocations(), 0);
    EXPECT_GT(changedRects, 0); // the ticks did draw
}

} // namespace
