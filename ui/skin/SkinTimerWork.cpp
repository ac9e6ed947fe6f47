/*
 * Does the skin work that a timer tick repeats: moving the title, and refreshing the time and the
 * seek position. Both updates restore the background from the back buffer, draw over it into the
 * window picture and return what changed, leaving the display to the caller. An unprepared skin is
 * left untouched and gives a default result.
 */
#include "ui/skin/SkinDrawing.h"
#include "ui/skin/SkinLayout.h"
#include "ui/skin/SkinSurfaces.h"

#include "ui/skin/SkinText.h"
#include "ui/skin/TimeGlyphs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace skin_layout;

Rect scrollTitle(SkinSurfaces& skin) {
    const Rect& area = kTitleArea;
    if (!skin.prepared) {
        return {};
    }
    copyRect(skin.windowPicture, area.x, area.y, area.width, area.height, skin.backBuffer, area.x,
             area.y);
    transparentCopy(skin.windowPicture, area.x, area.y, area.width, area.height, skin.titleStrip,
                    skin.titleOffset, 0);
    // The turn is decided after drawing and applies to the step below; between the two ends
    // neither branch runs and the title keeps its direction.
    if (skin.titleOffset + kTitleBounceWidth >= skin.titleRect.width) {
        skin.titleStep = -1;
    } else if (skin.titleOffset <= 0) {
        skin.titleStep = 1;
    }
    skin.titleOffset += skin.titleStep;
    return area;
}

std::string timeText(std::uint32_t positionTenths) {
    char text[32];
    // Minutes are not folded into hours: 754 tenths give 1:15, and 36000 give 60:00.
    std::snprintf(text, sizeof text, "%u:%02u", positionTenths / 600, positionTenths / 10 % 60);
    return text;
}

TimeAndSeekUpdate updateTimeAndSeek(SkinSurfaces& skin, std::uint32_t positionTenths,
                                    double durationSeconds) {
    TimeAndSeekUpdate update;
    if (!skin.prepared) {
        return update;
    }
    update.seekX = seekIndicatorX(positionTenths, durationSeconds);
    // The text changes once a second; drawing it was the dearest part of the tick.
    const std::int64_t seconds = positionTenths / 10;
    if (seconds == skin.shownTimeSeconds) {
        return update;
    }
    skin.shownTimeSeconds = seconds;
    const Rect& area = kTimeArea;
    // The strip still holds the previous time and the masks write only inked pixels, so the
    // background has to come back first.
    copyRect(skin.timeStrip, 0, 0, area.width, area.height, skin.backBuffer, area.x, area.y);
    // The font does not change while the program runs: its masks are made once.
    static const TimeGlyphs glyphs = TimeGlyphs::make(area.height);
    const std::string text = timeText(positionTenths);
    if (!glyphs.draw(skin.timeStrip, text, skin.timeTextColor)) {
        drawTextLine(skin.timeStrip, text, skin.timeTextColor, LineAlign::Right);
    }
    copyRect(skin.windowPicture, area.x, area.y, area.width, area.height, skin.timeStrip, 0, 0);
    update.timeRect = area;
    return update;
}
