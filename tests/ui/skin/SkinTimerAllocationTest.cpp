// The window's timer repaints ten times a second for as long as the player runs: its picture
// work must use the memory prepareSkin set up, and allocate nothing itself.
#include "ui/skin/SkinLayout.h"
#include "ui/skin/SkinSurfaces.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <new>
#include <string>

namespace {

bool countingAllocations = false;
int allocations = 0;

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

    countingAllocations = true;
    int changedRects = 0;
    for (int tick = 0; tick < 60; ++tick) {
        for (std::size_t i = 0; i < levels.size(); ++i) {
            levels[i] = int((i * 7 + std::size_t(tick) * 5) % 64);
            peaks[i] = levels[i] + 1;
        }
        scrollTitle(skin);
        changedRects += paintSpectrumPicture(skin, levels, peaks, tick).count;
    }
    countingAllocations = false;
    EXPECT_EQ(allocations, 0);
    EXPECT_GT(changedRects, 0); // the ticks did draw
}

} // namespace

void* operator new(std::size_t size) {
    if (countingAllocations) {
        ++allocations;
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

// GCC sees the replaced operator new's malloc only as "new" and takes the free below for a
// mismatch; the pair is this file's own and matches.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
