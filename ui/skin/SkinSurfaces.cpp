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

struct PanelSpec {
    int x, y, width, height, column;
};
// Drawn onto the back buffer in this order.
constexpr PanelSpec kPanels[] = {
    {160, 107, 88, 14, kVolumeColumn}, {6, 89, 203, 14, kSeekColumn},
    {68, 2, 160, 14, kTitleColumn},    {6, 19, 242, 66, kSpectrumColumn},
    {212, 89, 36, 14, kSeekColumn},
};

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
    // 1. The two bitmaps; a missing or undecodable one is replaced by the built-in one.
    QImage background = decodeOr(track.backgroundDib, builtInBackgroundDib());
    skin.controlSheet = decodeOr(track.controlSheetDib, builtInControlSheetDib());
    const QImage& sheet = skin.controlSheet;

    // 2. The bar gradient turned upright, its left end at the bottom.
    QImage barStrip = makeSurface(kBarWidth, kBarHeight);
    for (int i = 0; i < kBarHeight; ++i) {
        for (int j = 0; j < kBarWidth; ++j) {
            barStrip.setPixel(j, kBarHeight - 1 - i,
                              sheetPixel(sheet, kGradientX + i, kGradientY + j));
        }
    }

    // 3. Background and panels.
    skin.backBuffer = makeSurface(kWindowWidth, kWindowHeight);
    tile(skin.backBuffer, background);
    for (const PanelSpec& p : kPanels) {
        drawPanel(skin.backBuffer, p.x, p.y, p.width, p.height, skin.backBuffer, p.x, p.y, sheet,
                  p.column, kFillRow);
    }

    // 4.
    skin.titleOffset = 0;

    // 5. Every bar lit.
    skin.spectrumLit =
        skin.backBuffer.copy(kSpectrumX, kSpectrumY, kSpectrumWidth, kSpectrumHeight);
    for (int x = 0; x <= kSpectrumWidth - kBarPitch; x += kBarPitch) {
        blendOnto(skin.spectrumLit, x, 1, kBarWidth, kBarHeight, barStrip, 0, 0);
    }

    // 6. The peak-marker colour over the whole area.
    skin.spectrumPeak =
        skin.backBuffer.copy(kSpectrumX, kSpectrumY, kSpectrumWidth, kSpectrumHeight);
    drawPanel(skin.spectrumPeak, -1, -1, kSpectrumWidth + 2, kSpectrumHeight + 2, skin.backBuffer,
              kSpectrumX - 1, kSpectrumY - 1, sheet, kPeakColumn, kEdgeLightRow);

    // 7.
    skin.spectrumCanvas = makeSurface(kSpectrumWidth, kSpectrumHeight);

    // 8. Title line, at least 190 pixels wide.
    QFontMetrics metrics(skin.uiFont);
    QString title = titleLine(track);
    skin.titleRect =
        QRect(0, 0, std::max(metrics.horizontalAdvance(title), kTitleMinWidth), kTitleHeight);
    skin.titleTextColor = sheetPixel(sheet, kTitleColumn, kTextRow);
    skin.titleStrip =
        textStrip(skin.uiFont, skin.titleTextColor, skin.titleRect.width(), kTitleHeight,
                  Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, title);

    // 9. Scroll text, word-wrapped to 240 pixels; it scrolls by its height over the track.
    skin.scrollTextColor = sheetPixel(sheet, kSpectrumColumn, kTextRow);
    skin.hasScrollText = track.scrollText.has_value();
    skin.scrollRate = 0;
    if (skin.hasScrollText) {
        QString text = decodeWrappedText(*track.scrollText);
        constexpr int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
        int height =
            text.isEmpty()
                ? 0
                : metrics.boundingRect(QRect(0, 0, kScrollWidth, kScrollMeasureHeight), flags, text)
                      .height();
        height = std::clamp(height, 0, kMaxScrollHeight);
        skin.scrollRect = QRect(0, 0, kScrollWidth, height);
        // A track shorter than a tenth of a second keeps the text still rather than dividing by 0.
        if (track.durationSeconds > 0) {
            skin.scrollRate = height / (track.durationSeconds * 10);
        }
        skin.scrollStrip = textStrip(skin.uiFont, skin.scrollTextColor, kScrollWidth,
                                     std::max(height, 1), flags, text);
    } else {
        skin.scrollRect = QRect(0, 0, kScrollWidth, 0);
        skin.scrollStrip = makeSurface(kScrollWidth, 1);
    }

    // 10.
    skin.timeStrip = makeSurface(kTimeWidth, kTimeHeight);
    skin.shownTimeSeconds = -1;
    skin.timeTextColor = sheetPixel(sheet, kTimeTextColumn, kTextRow);

    // 11. The window frame: two blended bevels.
    drawPanel(skin.backBuffer, 0, 0, kWindowWidth, kWindowHeight, skin.backBuffer, 0, 0, sheet,
              kFrameColumn, kWhiteFillRow);
    drawPanel(skin.backBuffer, 1, 1, kWindowWidth - 2, kWindowHeight - 2, skin.backBuffer, 1, 1,
              sheet, kFrameColumn, kWhiteFillRow);

    skin.windowPicture = skin.backBuffer.copy();
    skin.prepared = true;
}
