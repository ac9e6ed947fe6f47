#include "ui/skin/SkinDrawing.h"
#include "ui/skin/SkinLayout.h"
#include "ui/skin/SkinSurfaces.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace skin_layout;

QRect scrollTitle(SkinSurfaces& skin) {
    QRect area(kTitleX, kTitleY, kTitleViewWidth, kTitleHeight);
    if (!skin.prepared) {
        return {};
    }
    copyRect(skin.windowPicture, kTitleX, kTitleY, kTitleViewWidth, kTitleHeight, skin.backBuffer,
             kTitleX, kTitleY);
    transparentCopy(skin.windowPicture, kTitleX, kTitleY, kTitleViewWidth, kTitleHeight,
                    skin.titleStrip, skin.titleOffset, 0);
    if (skin.titleOffset + kTitleBounceWidth >= skin.titleRect.width()) {
        skin.titleStep = -1;
    } else if (skin.titleOffset <= 0) {
        skin.titleStep = 1;
    }
    skin.titleOffset += skin.titleStep;
    return area;
}

QString timeText(std::uint32_t positionTenths) {
    return QString::asprintf("%u:%02u", positionTenths / 600, positionTenths / 10 % 60);
}

std::optional<int> seekIndicatorX(std::uint32_t positionTenths, double durationSeconds) {
    if (!(durationSeconds >= 1)) {
        return std::nullopt;
    }
    double x = std::trunc(double(positionTenths / 10) * kSeekTravel / durationSeconds + kSeekMinX);
    return int(std::clamp(x, double(kSeekMinX), double(kSeekMaxX)));
}

int volumeIndicatorX(std::uint32_t deviceVolume) {
    std::uint32_t average = ((deviceVolume & 0xFFFF) + (deviceVolume >> 16)) / 2;
    return kVolumeMinX + int(average * kVolumeToPixels);
}

TimeAndSeekUpdate updateTimeAndSeek(SkinSurfaces& skin, std::uint32_t positionTenths,
                                    double durationSeconds) {
    TimeAndSeekUpdate update;
    if (!skin.prepared) {
        return update;
    }
    update.seekX = seekIndicatorX(positionTenths, durationSeconds);
    // The text changes once a second; drawing it is the dearest part of the tick.
    const std::int64_t seconds = positionTenths / 10;
    if (seconds == skin.shownTimeSeconds) {
        return update;
    }
    skin.shownTimeSeconds = seconds;
    copyRect(skin.timeStrip, 0, 0, kTimeWidth, kTimeHeight, skin.backBuffer, kTimeX, kTimeY);
    {
        QPainter painter(&skin.timeStrip);
        painter.setFont(skin.uiFont);
        painter.setPen(QColor::fromRgb(skin.timeTextColor));
        painter.drawText(QRect(0, 0, kTimeWidth, kTimeHeight),
                         Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine,
                         timeText(positionTenths));
    }
    copyRect(skin.windowPicture, kTimeX, kTimeY, kTimeWidth, kTimeHeight, skin.timeStrip, 0, 0);
    update.timeRect = QRect(kTimeX, kTimeY, kTimeWidth, kTimeHeight);
    return update;
}
