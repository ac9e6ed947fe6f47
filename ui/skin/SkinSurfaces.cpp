#include "ui/skin/SkinSurfaces.h"

#include "playback/TrackTitle.h"
#include "ui/skin/BuiltInSkin.h"
#include "ui/skin/PackedDib.h"
#include "ui/skin/SkinDrawing.h"
#include "ui/skin/SkinLayout.h"
#include "ui/skin/SkinText.h"
#include "ui/skin/WrappedText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace skin_layout;

namespace {

// A scroll text taller than this is cut: it bounds the strip's memory (240 x 16384 x 4 bytes).
constexpr int kMaxScrollHeight = 16384;

Surface decodeOr(std::span<const std::uint8_t> dib, std::span<const std::uint8_t> fallback) {
    Surface image = dib.empty() ? Surface() : bitmapFromPackedDib(dib);
    return image.isNull() ? bitmapFromPackedDib(fallback) : image;
}

// The background repeated from the window's origin.
void tile(Surface& target, const Surface& pattern) {
    if (pattern.isNull()) {
        target.fill(rgbPixel(0, 0, 0));
        return;
    }
    for (int y = 0; y < target.height(); y += pattern.height()) {
        for (int x = 0; x < target.width(); x += pattern.width()) {
            copyRect(target, x, y, pattern.width(), pattern.height(), pattern, 0, 0);
        }
    }
}

// The sheet's horizontal bar gradient turned upright, its left end at the bottom.
Surface uprightBarGradient(const Surface& sheet) {
    Surface strip = makeSurface(kBarWidth, kBarHeight);
    for (int i = 0; i < kBarHeight; ++i) {
        for (int j = 0; j < kBarWidth; ++j) {
            strip.setPixel(j, kBarHeight - 1 - i,
                           sheetPixel(sheet, kGradientX + i, kGradientY + j));
        }
    }
    return strip;
}

// The background tiled from the window's origin, and the panels over it.
void drawBackBuffer(SkinSurfaces& skin, const Surface& background) {
    skin.backBuffer = makeSurface(kWindowWidth, kWindowHeight);
    tile(skin.backBuffer, background);
    for (const PanelSpec& panel : kPanels) {
        const Rect r = panel.area.grown(1);
        drawPanel(skin.backBuffer, r.x, r.y, r.width, r.height, skin.backBuffer, r.x, r.y,
                  skin.controlSheet, panel.column, kFillRow);
    }
}

// The spectrum area twice over the back buffer, once with every bar lit and once all in the
// peak-marker colour; the painter copies bars and peaks out of them.
void drawSpectrumLayers(SkinSurfaces& skin) {
    const Rect& area = kSpectrumArea;
    const Surface bar = uprightBarGradient(skin.controlSheet);
    skin.spectrumLit = skin.backBuffer.copy(area.x, area.y, area.width, area.height);
    for (int x = 0; x <= area.width - kBarPitch; x += kBarPitch) {
        blendOnto(skin.spectrumLit, x, 1, kBarWidth, kBarHeight, bar, 0, 0);
    }
    // The panel is one pixel larger all round, so that its bevel falls outside the area.
    const Rect panel = area.grown(1);
    skin.spectrumPeak = skin.backBuffer.copy(area.x, area.y, area.width, area.height);
    drawPanel(skin.spectrumPeak, -1, -1, panel.width, panel.height, skin.backBuffer, panel.x,
              panel.y, skin.controlSheet, kPeakColumn, kEdgeLightRow);
}

void drawTitleStrip(SkinSurfaces& skin, const SkinTrackInfo& track) {
    const std::string title = titleLine(track);
    const int width = std::max(textLineWidth(title), kTitleMinWidth);
    skin.titleRect = Rect{0, 0, width, kTitleArea.height};
    skin.titleOffset = 0;
    skin.titleTextColor = sheetPixel(skin.controlSheet, kTitleColumn, kTextRow);
    skin.titleStrip = makeSurface(width, kTitleArea.height);
    drawTextLine(skin.titleStrip, title, skin.titleTextColor, LineAlign::Left);
}

// The scroll text word-wrapped to the spectrum's width; it scrolls by its height over the track.
void drawScrollStrip(SkinSurfaces& skin, const SkinTrackInfo& track) {
    skin.scrollTextColor = sheetPixel(skin.controlSheet, kSpectrumColumn, kTextRow);
    skin.hasScrollText = track.scrollText.has_value();
    skin.scrollRate = 0;
    if (!skin.hasScrollText) {
        skin.scrollRect = Rect{0, 0, kScrollWidth, 0};
        skin.scrollStrip = makeSurface(kScrollWidth, 1);
        return;
    }
    const std::string text = decodeWrappedText(*track.scrollText);
    const int height = std::clamp(wrappedTextHeight(text, kScrollWidth), 0, kMaxScrollHeight);
    skin.scrollRect = Rect{0, 0, kScrollWidth, height};
    // A track shorter than a tenth of a second keeps the text still rather than dividing by 0.
    if (track.durationSeconds > 0) {
        skin.scrollRate = height / (track.durationSeconds * 10);
    }
    skin.scrollStrip = makeSurface(kScrollWidth, height);
    drawWrappedText(skin.scrollStrip, text, skin.scrollTextColor);
}

// Empty until the first tick draws the time.
void prepareTimeStrip(SkinSurfaces& skin) {
    skin.timeStrip = makeSurface(kTimeArea.width, kTimeArea.height);
    skin.shownTimeSeconds = -1;
    skin.timeTextColor = sheetPixel(skin.controlSheet, kTimeTextColumn, kTextRow);
}

// The window frame: two blended bevels, drawn last so that they lie over the panels.
void drawFrame(SkinSurfaces& skin) {
    constexpr Rect kWindow{0, 0, kWindowWidth, kWindowHeight};
    for (const Rect r : {kWindow, kWindow.grown(-1)}) {
        drawPanel(skin.backBuffer, r.x, r.y, r.width, r.height, skin.backBuffer, r.x, r.y,
                  skin.controlSheet, kFrameColumn, kWhiteFillRow);
    }
}

} // namespace

std::string titleLine(const SkinTrackInfo& track) {
    if (track.path.empty()) {
        return "    Tunpak Player    ";
    }
    // Whole seconds, truncated; an empty region's duration of -1 shows as 0:00.
    int seconds = std::max(0, int(std::clamp(track.durationSeconds, -1.0, 2147483647.0)));
    char duration[32];
    std::snprintf(duration, sizeof duration, "  <%d:%02d> ", seconds / 60, seconds % 60);
    return "    " + decodeWrappedText(trackTitle(track.path)) + duration +
           decodeWrappedText(track.sampleRateText) + "kHz " + decodeWrappedText(track.bitrateText) +
           "kbps    ";
}

void releaseSkin(SkinSurfaces& skin) {
    int step = skin.titleStep;
    skin = SkinSurfaces{};
    skin.titleStep = step;
}

void prepareSkin(SkinSurfaces& skin, const SkinTrackInfo& track) {
    // A missing or undecodable bitmap is replaced by the built-in one.
    const Surface background = decodeOr(track.backgroundBitmap, builtInBackgroundDib());
    skin.controlSheet = decodeOr(track.controlSheetBitmap, builtInControlSheetDib());
    drawBackBuffer(skin, background);
    drawSpectrumLayers(skin);
    drawTitleStrip(skin, track);
    drawScrollStrip(skin, track);
    prepareTimeStrip(skin);
    drawFrame(skin);
    skin.windowPicture = skin.backBuffer;
    skin.prepared = true;
}

SkinTrackInfo skinTrackInfo(const Player& player) {
    SkinTrackInfo info;
    info.path = player.path();
    info.durationSeconds = player.durationSeconds();
    info.sampleRateText = player.sampleRateText();
    info.bitrateText = player.bitrateText();
    if (const char* scrollText = player.scrollText()) {
        info.scrollText = std::string_view(scrollText);
    }
    info.backgroundBitmap = player.backgroundBitmap();
    info.controlSheetBitmap = player.controlSheetBitmap();
    return info;
}
