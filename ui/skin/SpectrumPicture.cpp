#include "ui/skin/SkinDrawing.h"
#include "ui/skin/SkinLayout.h"
#include "ui/skin/SkinSurfaces.h"

#include <algorithm>
#include <cmath>

using namespace skin_layout;

namespace {

// Bars per rectangle of the changed region: each rectangle costs the display connection a
// request and the window a copy of its pixels, so a handful of wider ones beat one per bar.
constexpr int kBandsPerSpan = 4;

// Where `canvas` differs from the window picture's spectrum area: per group of bar columns, the
// rows from the first to the last changed pixel. Between two ticks bars move by a few rows and
// peaks by one, so the window sends the display a few kilobytes instead of the whole area.
SpectrumChanges changedColumns(const Surface& canvas, const Surface& windowPicture) {
    constexpr int kSpanWidth = kBandsPerSpan * kBarPitch;
    static_assert((kSpectrumArea.width + kSpanWidth - 1) / kSpanWidth <=
                  SpectrumChanges::kCapacity);
    SpectrumChanges region;
    for (int x = 0; x < kSpectrumArea.width; x += kSpanWidth) {
        const int width = std::min(kSpanWidth, kSpectrumArea.width - x);
        int first = -1;
        int last = -1;
        for (int row = 0; row < kSpectrumArea.height; ++row) {
            const Pixel* now = canvas.row(row) + x;
            const Pixel* shown = windowPicture.row(kSpectrumArea.y + row) + kSpectrumArea.x + x;
            if (!std::equal(now, now + width, shown)) {
                first = first < 0 ? row : first;
                last = row;
            }
        }
        if (first >= 0) {
            region.rects[std::size_t(region.count++)] =
                Rect{kSpectrumArea.x + x, kSpectrumArea.y + first, width, last - first + 1};
        }
    }
    return region;
}

} // namespace

int scrollTextOffset(const SkinSurfaces& skin, std::int32_t positionTenths) {
    double rows = std::trunc(std::max(positionTenths, 0) * skin.scrollRate);
    return int(std::clamp(rows, 0.0, double(skin.scrollRect.height)));
}

SpectrumChanges paintSpectrumPicture(SkinSurfaces& skin, std::span<const int> bandLevel,
                                     std::span<const int> peakLevel, std::int32_t positionTenths) {
    if (!skin.prepared) {
        return {};
    }
    Surface& canvas = skin.spectrumCanvas;
    copyRect(canvas, 0, 0, kSpectrumArea.width, kSpectrumArea.height, skin.backBuffer,
             kSpectrumArea.x, kSpectrumArea.y);
    std::size_t bands = std::min({bandLevel.size(), peakLevel.size(), std::size_t(kBandCount)});
    for (std::size_t i = 0; i < bands; ++i) {
        int x = int(i) * kBarPitch;
        int level = std::clamp(bandLevel[i], 0, kBarHeight);
        if (level > 0) {
            int top = kSpectrumArea.height - level;
            copyRect(canvas, x, top, kBarWidth, level, skin.spectrumLit, x, top);
        }
        // A peak of 0 (before the first tick) has no marker inside the area.
        int peak = std::min(peakLevel[i], kSpectrumArea.height);
        if (peak >= 1) {
            int row = kSpectrumArea.height - peak;
            copyRect(canvas, x, row, kBarWidth, 1, skin.spectrumPeak, x, row);
        }
    }
    if (skin.hasScrollText) {
        int offset = scrollTextOffset(skin, positionTenths);
        int rows = skin.scrollRect.height - offset;
        if (rows > 0) {
            transparentCopy(canvas, 0, 0, kSpectrumArea.width, rows, skin.scrollStrip, 0, offset);
        }
    }
    // Only what changed goes back into the window picture.
    const SpectrumChanges changed = changedColumns(canvas, skin.windowPicture);
    for (const Rect& r : changed) {
        copyRect(skin.windowPicture, r.x, r.y, r.width, r.height, canvas, r.x - kSpectrumArea.x,
                 r.y - kSpectrumArea.y);
    }
    return changed;
}
