#include "ui/skin/SkinDrawing.h"
#include "ui/skin/SkinLayout.h"
#include "ui/skin/SkinSurfaces.h"

#include <algorithm>
#include <cmath>

using namespace skin_layout;

int scrollTextOffset(const SkinSurfaces& skin, std::int32_t positionTenths) {
    double rows = std::trunc(std::max(positionTenths, 0) * skin.scrollRate);
    return int(std::clamp(rows, 0.0, double(skin.scrollRect.height())));
}

QRect paintSpectrumPicture(SkinSurfaces& skin, std::span<const int> bandLevel,
                           std::span<const int> peakLevel, std::int32_t positionTenths) {
    if (!skin.prepared) {
        return {};
    }
    QImage& canvas = skin.spectrumCanvas;
    copyRect(canvas, 0, 0, kSpectrumWidth, kSpectrumHeight, skin.backBuffer, kSpectrumX,
             kSpectrumY);
    std::size_t bands = std::min({bandLevel.size(), peakLevel.size(), std::size_t(kBandCount)});
    for (std::size_t i = 0; i < bands; ++i) {
        int x = int(i) * kBarPitch;
        int level = std::clamp(bandLevel[i], 0, kBarHeight);
        if (level > 0) {
            int top = kSpectrumHeight - level;
            copyRect(canvas, x, top, kBarWidth, level, skin.spectrumLit, x, top);
        }
        // A peak of 0 (before the first tick) has no marker inside the area.
        int peak = std::min(peakLevel[i], kSpectrumHeight);
        if (peak >= 1) {
            int row = kSpectrumHeight - peak;
            copyRect(canvas, x, row, kBarWidth, 1, skin.spectrumPeak, x, row);
        }
    }
    if (skin.hasScrollText) {
        int offset = scrollTextOffset(skin, positionTenths);
        int rows = skin.scrollRect.height() - offset;
        if (rows > 0) {
            transparentCopy(canvas, 0, 0, kSpectrumWidth, rows, skin.scrollStrip, 0, offset);
        }
    }
    copyRect(skin.windowPicture, kSpectrumX, kSpectrumY, kSpectrumWidth, kSpectrumHeight, canvas, 0,
             0);
    return QRect(kSpectrumX, kSpectrumY, kSpectrumWidth, kSpectrumHeight);
}
