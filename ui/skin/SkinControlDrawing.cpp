#include "ui/skin/SkinDrawing.h"
#include "ui/skin/SkinLayout.h"
#include "ui/skin/SkinSurfaces.h"

#include <QPainter>

using namespace skin_layout;

int sheetXForControl(int controlId, PlayerState playerState, bool loopEnabled) {
    const ControlSpec* spec = controlSpec(controlId);
    if (spec == nullptr) {
        return 0;
    }
    bool active = false;
    switch (controlId) {
    case kPlay:
        active = playerState == PlayerState::Playing;
        break;
    case kPause:
        active = playerState == PlayerState::Paused;
        break;
    case kStop:
        active = playerState == PlayerState::Stopped;
        break;
    case kLoop:
        active = loopEnabled;
        break;
    default:
        break;
    }
    return active ? spec->activeSheetX : spec->sheetX;
}

QImage composeControl(const SkinSurfaces& skin, const QRect& controlRect, int sheetX,
                      bool pressed) {
    QImage image = makeSurface(controlRect.width(), controlRect.height());
    if (!skin.prepared) {
        return image;
    }
    copyRect(image, 0, 0, controlRect.width(), controlRect.height(), skin.backBuffer,
             controlRect.x(), controlRect.y());
    int shift = pressed ? 1 : 0;
    blendOnto(image, shift, shift, controlRect.width(), controlRect.height(), skin.controlSheet,
              sheetX, 0);
    return image;
}

namespace {

// Skin pixels become solid blocks at any device pixel ratio: no smoothing when scaled.
void drawCrisp(QPainter& painter, const QRect& target, const QImage& image, const QRect& source) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, image, source);
}

} // namespace

void drawControl(const SkinSurfaces& skin, QPainter& painter, const QRect& controlRect, int sheetX,
                 bool pressed) {
    if (!skin.prepared) {
        return;
    }
    QImage image = composeControl(skin, controlRect, sheetX, pressed);
    drawCrisp(painter, QRect(0, 0, controlRect.width(), controlRect.height()), image, image.rect());
}

void paintFromBackBuffer(const SkinSurfaces& skin, QPainter& painter, const QRect& updateRect) {
    if (!skin.prepared) {
        return;
    }
    QRect area = updateRect.intersected(skin.windowPicture.rect());
    if (!area.isEmpty()) {
        drawCrisp(painter, area, skin.windowPicture, area);
    }
}

QImage composeWindow(const SkinSurfaces& skin, const ControlLook& look, int seekX, int volumeX) {
    if (!skin.prepared) {
        return makeSurface(kWindowWidth, kWindowHeight);
    }
    QImage window = skin.windowPicture.copy();
    for (const ControlSpec& spec : kControls) {
        QRect rect = toQRect(spec.rect);
        if (spec.id == kSeekIndicator) {
            rect.moveLeft(seekX);
        } else if (spec.id == kVolumeIndicator) {
            rect.moveLeft(volumeX);
        }
        QImage control = composeControl(
            skin, rect, sheetXForControl(spec.id, look.playerState, look.loopEnabled), false);
        copyRect(window, rect.x(), rect.y(), rect.width(), rect.height(), control, 0, 0);
    }
    return window;
}
