/*
 * Composes the pictures of single controls and of the whole window from the skin's surfaces. The
 * control's state selects a column of the control sheet, which is blended over the back buffer,
 * and the window pastes each result over its picture.
 */
#include "ui/skin/SkinDrawing.h"
#include "ui/skin/SkinLayout.h"
#include "ui/skin/SkinSurfaces.h"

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

Surface composeControl(const SkinSurfaces& skin, const Rect& controlRect, int sheetX,
                       bool pressed) {
    Surface image = makeSurface(controlRect.width, controlRect.height);
    if (!skin.prepared) {
        return image;
    }
    // The background must be in place before the blend, which averages with it and leaves it bare
    // under white sheet pixels.
    copyRect(image, 0, 0, controlRect.width, controlRect.height, skin.backBuffer, controlRect.x,
             controlRect.y);
    // A pressed face moves one pixel right and down; clipping drops its last column and row, and
    // the background shows in column 0 and row 0.
    int shift = pressed ? 1 : 0;
    blendOnto(image, shift, shift, controlRect.width, controlRect.height, skin.controlSheet, sheetX,
              0);
    return image;
}

Surface composeWindow(const SkinSurfaces& skin, const ControlLook& look, int seekX, int volumeX) {
    if (!skin.prepared) {
        return makeSurface(kWindowWidth, kWindowHeight);
    }
    Surface window = skin.windowPicture;
    for (const ControlSpec& spec : kControls) {
        Rect rect = spec.rect;
        if (spec.id == kSeekIndicator) {
            rect.x = seekX;
        } else if (spec.id == kVolumeIndicator) {
            rect.x = volumeX;
        }
        // Composed after the indicators are moved, so each blends with the background at its
        // current place.
        Surface control = composeControl(
            skin, rect, sheetXForControl(spec.id, look.playerState, look.loopEnabled), false);
        copyRect(window, rect.x, rect.y, rect.width, rect.height, control, 0, 0);
    }
    return window;
}
