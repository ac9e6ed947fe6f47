/*
 * Shows the skin's surfaces through Qt. A Surface is wrapped as a QImage over its own pixels, and
 * the two painting functions draw such an image with smoothing off: one a control composed for the
 * call, the other a part of the window's stored picture. Both do nothing until the skin is
 * prepared.
 */
#include "ui/SkinQt.h"

#include <QPainter>

QRegion toQRegion(const std::vector<skin_layout::Rect>& rects) {
    QRegion region;
    for (const skin_layout::Rect& r : rects) {
        region += toQRect(r);
    }
    return region;
}

QImage surfaceImage(const Surface& surface) {
    if (surface.isNull()) {
        return {};
    }
    // The stride is passed because rows need not follow each other without a gap. The pointer to
    // const bytes makes QImage copy the pixels before any write to them.
    return QImage(surface.bytes(), surface.width(), surface.height(), surface.stride(),
                  QImage::Format_RGB32);
}

namespace {

// Skin pixels become solid blocks at any device pixel ratio: no smoothing when scaled.
void drawCrisp(QPainter& painter, const QRect& target, const QImage& image, const QRect& source) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, image, source);
}

skin_layout::Rect toRect(const QRect& r) {
    return {r.x(), r.y(), r.width(), r.height()};
}

} // namespace

void drawControl(const SkinSurfaces& skin, QPainter& painter, const QRect& controlRect, int sheetX,
                 bool pressed) {
    if (!skin.prepared) {
        return;
    }
    // Kept in a named variable because `image` only borrows its pixels: the surface must live
    // until the drawing is done.
    const Surface control = composeControl(skin, toRect(controlRect), sheetX, pressed);
    const QImage image = surfaceImage(control);
    drawCrisp(painter, QRect(0, 0, controlRect.width(), controlRect.height()), image, image.rect());
}

void paintFromBackBuffer(const SkinSurfaces& skin, QPainter& painter, const QRect& updateRect) {
    if (!skin.prepared) {
        return;
    }
    const QImage picture = surfaceImage(skin.windowPicture);
    // Cut to the picture so that source and target stay the same rectangle inside it, and nothing
    // is scaled.
    QRect area = updateRect.intersected(picture.rect());
    if (!area.isEmpty()) {
        drawCrisp(painter, area, picture, area);
    }
}
