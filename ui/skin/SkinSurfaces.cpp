#include "ui/skin/SkinSurfaces.h"

#include "playback/TrackTitle.h"
#include "ui/skin/BuiltInSkin.h"
#include "ui/skin/PackedDib.h"
#include "ui/skin/SkinDrawing.h"
#include "ui/skin/SkinLayout.h"
#include "ui/skin/WrappedText.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace skin_layout;

namespace {

// A scroll text taller than this is cut: it bounds the strip's memory (240 x 16384 x 4 bytes).
constexpr int kMaxScrollHeight = 16384;
// Room to measure the word-wrapped scroll text in.
constexpr int kScrollMeasureHeight = 1 << 24;
constexpr int kUiFontPixels = 11;

QImage decodeOr(std::span<const std::uint8_t> dib, std::span<const std::uint8_t> fallback) {
    QImage image = dib.empty() ? QImage() : bitmapFromPackedDib(dib);
    return image.isNull() ? bitmapFromPackedDib(fallback) : image;
}

// The background repeated from the window's origin.
void tile(QImage& target, const QImage& pattern) {
    if (pattern.isNull()) {
        target.fill(qRgb(0, 0, 0));
        return;
    }
    for (int y = 0; y < target.height(); y += pattern.height()) {
        for (int x = 0; x < target.width(); x += pattern.width()) {
            copyRect(target, x, y, pattern.width(), pattern.height(), pattern, 0, 0);
        }
    }
}

QImage textStrip(const QFont& font, QRgb color, int width, int height, int flags,
                 const QString& text) {
    QImage strip = makeSurface(width, height);
    QPainter painter(&strip);
    painter.setFont(font);
    painter.setPen(QColor::fromRgb(color));
    painter.drawText(QRect(0, 0, width, height), flags, text);
    return strip;
}

// The sheet's horizontal bar gradient turned upright, its left end at the bottom.
QImage uprightBarGradient(const QImage& sheet) {
    QImage strip = makeSurface(kBarWidth, kBarHeight);
    for (int i = 0; i < kBarHeight; ++i) {
        for (int j = 0; j < kBarWidth; ++j) {
            strip.setPixel(j, kBarHeight - 1 - i,
                           sheetPixel(sheet, kGradientX + i, kGradientY + j));
        }
    }
    return strip;
}

// The background tiled from the window's origin, and the panels over it.
void drawBackBuffer(SkinSurfaces& skin, const QImage& background) {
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
    const QImage bar = uprightBarGradient(skin.controlSheet);
    skin.spectrumLit = skin.backBuffer.copy(toQRect(area));
    for (int x = 0; x <= area.width - kBarPitch; x += kBarPitch) {
        blendOnto(skin.spectrumLit, x, 1, kBarWidth, kBarHeight, bar, 0, 0);
    }
    // The panel is one pixel larger all round, so that its bevel falls outside the area.
    const Rect panel = area.grown(1);
    skin.spectrumPeak = skin.backBuffer.copy(toQRect(area));
    drawPanel(skin.spectrumPeak, -1, -1, panel.width, panel.height, skin.backBuffer, panel.x,
              panel.y, skin.controlSheet, kPeakColumn, kEdgeLightRow);
    skin.spectrumCanvas = makeSurface(area.width, area.height);
}

void drawTitleStrip(SkinSurfaces& skin, const SkinTrackInfo& track) {
    const QString title = titleLine(track);
    const int width = std::max(QFontMetrics(skin.uiFont).horizontalAdvance(title), kTitleMinWidth);
    skin.titleRect = QRect(0, 0, width, kTitleArea.height);
    skin.titleOffset = 0;
    skin.titleTextColor = sheetPixel(skin.controlSheet, kTitleColumn, kTextRow);
    skin.titleStrip = textStrip(skin.uiFont, skin.titleTextColor, width, kTitleArea.height,
                                Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, title);
}

// The scroll text word-wrapped to the spectrum's width; it scrolls by its height over the track.
void drawScrollStrip(SkinSurfaces& skin, const SkinTrackInfo& track) {
    skin.scrollTextColor = sheetPixel(skin.controlSheet, kSpectrumColumn, kTextRow);
    skin.hasScrollText = track.scrollText.has_value();
    skin.scrollRate = 0;
    if (!skin.hasScrollText) {
        skin.scrollRect = QRect(0, 0, kScrollWidth, 0);
        skin.scrollStrip = makeSurface(kScrollWidth, 1);
        return;
    }
    const QString text = decodeWrappedText(*track.scrollText);
    constexpr int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    int height = text.isEmpty() ? 0
                                : QFontMetrics(skin.uiFont)
                                      .boundingRect(QRect(0, 0, kScrollWidth, kScrollMeasureHeight),
                                                    flags, text)
                                      .height();
    height = std::clamp(height, 0, kMaxScrollHeight);
    skin.scrollRect = QRect(0, 0, kScrollWidth, height);
    // A track shorter than a tenth of a second keeps the text still rather than dividing by 0.
    if (track.durationSeconds > 0) {
        skin.scrollRate = height / (track.durationSeconds * 10);
    }
    skin.scrollStrip = textStrip(skin.uiFont, skin.scrollTextColor, kScrollWidth,
                                 std::max(height, 1), flags, text);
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

QFont makeUiFont() {
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(kUiFontPixels);
    font.setWeight(QFont::Normal);
    font.setStyleStrategy(QFont::NoAntialias);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

QString titleLine(const SkinTrackInfo& track) {
    if (track.path.empty()) {
        return QStringLiteral("    Tunpak Player    ");
    }
    // Whole seconds, truncated; an empty region's duration of -1 shows as 0:00.
    int seconds = std::max(0, int(std::clamp(track.durationSeconds, -1.0, 2147483647.0)));
    return QStringLiteral("    ") + decodeWrappedText(trackTitle(track.path)) +
           QString::asprintf("  <%d:%02d> ", seconds / 60, seconds % 60) +
           decodeWrappedText(track.sampleRateText) + QStringLiteral("kHz ") +
           decodeWrappedText(track.bitrateText) + QStringLiteral("kbps    ");
}

void releaseSkin(SkinSurfaces& skin) {
    QFont font = skin.uiFont;
    int step = skin.titleStep;
    skin = SkinSurfaces{};
    skin.uiFont = font;
    skin.titleStep = step;
}

void prepareSkin(SkinSurfaces& skin, const SkinTrackInfo& track) {
    if (skin.uiFont.pixelSize() != kUiFontPixels) {
        skin.uiFont = makeUiFont();
    }
    // A missing or undecodable bitmap is replaced by the built-in one.
    const QImage background = decodeOr(track.backgroundDib, builtInBackgroundDib());
    skin.controlSheet = decodeOr(track.controlSheetDib, builtInControlSheetDib());
    drawBackBuffer(skin, background);
    drawSpectrumLayers(skin);
    drawTitleStrip(skin, track);
    drawScrollStrip(skin, track);
    prepareTimeStrip(skin);
    drawFrame(skin);
    skin.windowPicture = skin.backBuffer.copy();
    skin.prepared = true;
}
