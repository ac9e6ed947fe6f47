#include "ui/skin/SkinDrawing.h"
#include "ui/skin/SkinLayout.h"
#include "ui/skin/SkinSurfaces.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>

using namespace skin_layout;

namespace {

constexpr int kWidth = kSpectrumArea.width;
constexpr int kRows = kSpectrumArea.height;

// Bars per rectangle of the changed region: each rectangle costs the display connection a
// request and the window a copy of its pixels, so a handful of wider ones beat one per bar.
constexpr int kBandsPerSpan = 4;
constexpr int kSpanWidth = kBandsPerSpan * kBarPitch;
constexpr int kSpanCount = kWidth / kSpanWidth;
static_assert(kWidth % kSpanWidth == 0 && kSpanCount <= SpectrumChanges::kCapacity);

// The picture is composed a row at a time over the back buffer's row, and goes into the window
// picture only where it differs. What each row holds: the bars sorted by the row they start at,
// so that row y lights the first `litUpTo[y]` of them, and the peak markers sorted by their row,
// row y holding `markerX[markersFrom[y] .. markersFrom[y + 1])`. A tick's work is then its lit
// bar rows, not a test of every band in every row.
struct RowPlan {
    std::array<std::uint8_t, kBandCount> barX{};
    std::array<std::uint8_t, kRows> litUpTo{};
    std::array<std::uint8_t, kBandCount> markerX{};
    std::array<std::uint8_t, kRows + 1> markersFrom{};
};
static_assert(kBandCount * kBarPitch <= 256 && kBandCount <= 255);

// Counting sorts of the bands by the row their bar starts at and their marker's row; a band
// without a bar or a marker sorts after the last row.
RowPlan planRows(std::span<const int> bandLevel, std::span<const int> peakLevel) {
    const std::size_t bands =
        std::min({bandLevel.size(), peakLevel.size(), std::size_t(kBandCount)});
    std::array<std::uint8_t, kBandCount> barTop;
    std::array<std::uint8_t, kBandCount> markerRow;
    std::array<int, kRows + 1> barsFrom{};
    std::array<int, kRows + 1> markersFrom{};
    for (std::size_t i = 0; i < std::size_t(kBandCount); ++i) {
        const int level = i < bands ? std::clamp(bandLevel[i], 0, kBarHeight) : 0;
        // A peak of 0 (before the first tick) has no marker inside the area.
        const int peak = i < bands ? std::min(peakLevel[i], kRows) : 0;
        barTop[i] = std::uint8_t(kRows - level);
        markerRow[i] = std::uint8_t(peak >= 1 ? kRows - peak : kRows);
        ++barsFrom[barTop[i]];
        ++markersFrom[markerRow[i]];
    }
    // Counts to first places.
    int bars = 0;
    int markers = 0;
    for (int row = 0; row <= kRows; ++row) {
        bars += std::exchange(barsFrom[std::size_t(row)], bars);
        markers += std::exchange(markersFrom[std::size_t(row)], markers);
    }
    RowPlan plan;
    for (int row = 0; row < kRows; ++row) {
        plan.litUpTo[std::size_t(row)] = std::uint8_t(barsFrom[std::size_t(row) + 1]);
        plan.markersFrom[std::size_t(row)] = std::uint8_t(markersFrom[std::size_t(row)]);
    }
    plan.markersFrom[kRows] = std::uint8_t(markersFrom[kRows]);
    for (std::size_t i = 0; i < std::size_t(kBandCount); ++i) {
        const auto x = std::uint8_t(int(i) * kBarPitch);
        plan.barX[std::size_t(barsFrom[barTop[i]]++)] = x;
        plan.markerX[std::size_t(markersFrom[markerRow[i]]++)] = x;
    }
    return plan;
}

// The two pixels of a bar in one row, as one 8-byte move.
void copyBarRow(Pixel* to, const Pixel* from) {
    std::memcpy(to, from, kBarWidth * sizeof(Pixel));
}

// Where the scroll text lies over the area: its strip's first shown row, and how many rows.
struct TextRows {
    const Surface* strip = nullptr;
    int first = 0;
    int rows = 0;
    int width = 0;
};

TextRows shownText(const SkinSurfaces& skin, std::int32_t positionTenths) {
    if (!skin.hasScrollText || skin.scrollStrip.isNull()) {
        return {};
    }
    const int offset = scrollTextOffset(skin, positionTenths);
    const int rows =
        std::min({skin.scrollRect.height - offset, skin.scrollStrip.height() - offset, kRows});
    return {&skin.scrollStrip, offset, std::max(rows, 0),
            std::min(skin.scrollStrip.width(), kWidth)};
}

// The layers are read without clipping: they must be what prepareSkin makes.
bool layersFitTheArea(const SkinSurfaces& skin) {
    auto hasSize = [](const Surface& s, int width, int height) {
        return s.width() == width && s.height() == height;
    };
    return hasSize(skin.spectrumLit, kWidth, kRows) && hasSize(skin.spectrumPeak, kWidth, kRows) &&
           hasSize(skin.windowPicture, kWindowWidth, kWindowHeight) &&
           hasSize(skin.backBuffer, kWindowWidth, kWindowHeight);
}

// Row `row` of the spectrum picture: the back buffer's row with the bars, markers and text of
// that row over it, composed in `buffer`; or the back buffer's row itself when nothing lies
// over it (the rows above the bars and markers, without text).
const Pixel* composeRow(const SkinSurfaces& skin, const RowPlan& plan, const TextRows& text,
                        int row, std::array<Pixel, kWidth>& buffer) {
    const Pixel* back = skin.backBuffer.row(kSpectrumArea.y + row) + kSpectrumArea.x;
    const int lit = plan.litUpTo[std::size_t(row)];
    const int markers = plan.markersFrom[std::size_t(row)];
    const int markersEnd = plan.markersFrom[std::size_t(row) + 1];
    if (lit == 0 && markers == markersEnd && row >= text.rows) {
        return back;
    }
    std::copy_n(back, kWidth, buffer.data());
    const Pixel* litRow = skin.spectrumLit.row(row);
    for (int k = 0; k < lit; ++k) {
        const int x = plan.barX[std::size_t(k)];
        copyBarRow(buffer.data() + x, litRow + x);
    }
    const Pixel* markerRow = skin.spectrumPeak.row(row);
    for (int k = markers; k < markersEnd; ++k) {
        const int x = plan.markerX[std::size_t(k)];
        copyBarRow(buffer.data() + x, markerRow + x);
    }
    if (row < text.rows) {
        transparentCopyRow(buffer.data(), text.strip->row(text.first + row), text.width);
    }
    return buffer.data();
}

} // namespace

int scrollTextOffset(const SkinSurfaces& skin, std::int32_t positionTenths) {
    double rows = std::trunc(std::max(positionTenths, 0) * skin.scrollRate);
    return int(std::clamp(rows, 0.0, double(skin.scrollRect.height)));
}

SpectrumChanges paintSpectrumPicture(SkinSurfaces& skin, std::span<const int> bandLevel,
                                     std::span<const int> peakLevel, std::int32_t positionTenths) {
    if (!skin.prepared || !layersFitTheArea(skin)) {
        return {};
    }
    const RowPlan plan = planRows(bandLevel, peakLevel);
    const TextRows text = shownText(skin, positionTenths);
    // Per group of bar columns, the first and last row that changed.
    std::array<int, kSpanCount> first;
    std::array<int, kSpanCount> last;
    first.fill(-1);
    last.fill(-1);
    std::array<Pixel, kWidth> composed;
    for (int row = 0; row < kRows; ++row) {
        const Pixel* now = composeRow(skin, plan, text, row, composed);
        // Only what changed goes back into the window picture.
        Pixel* shown = skin.windowPicture.row(kSpectrumArea.y + row) + kSpectrumArea.x;
        for (int span = 0; span < kSpanCount; ++span) {
            const int x = span * kSpanWidth;
            if (!std::equal(now + x, now + x + kSpanWidth, shown + x)) {
                std::memcpy(shown + x, now + x, kSpanWidth * sizeof(Pixel));
                int& top = first[std::size_t(span)];
                top = top < 0 ? row : top;
                last[std::size_t(span)] = row;
            }
        }
    }
    // Per group, the rows from the first to the last changed pixel: between two ticks bars move
    // by a few rows and peaks by one, so the window sends the display a few kilobytes instead of
    // the whole area. The unchanged rows inside are equal already.
    SpectrumChanges region;
    for (int span = 0; span < kSpanCount; ++span) {
        const int top = first[std::size_t(span)];
        if (top >= 0) {
            region.rects[std::size_t(region.count++)] =
                Rect{kSpectrumArea.x + span * kSpanWidth, kSpectrumArea.y + top, kSpanWidth,
                     last[std::size_t(span)] - top + 1};
        }
    }
    return region;
}
