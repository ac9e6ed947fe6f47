/*
 * Draws the dotted focus frame straight into a control's image and takes its colour from the
 * control sheet.
 */
#include "ui/skin/FocusMark.h"

#include "ui/skin/SkinDrawing.h"
#include "ui/skin/SkinLayout.h"
#include "ui/skin/SkinSurfaces.h"

void drawFocusMark(Surface& controlImage, Pixel colour) {
    const int width = controlImage.width();
    const int height = controlImage.height();
    if (width <= 0 || height <= 0) {
        return;
    }
    // The parity of x + y decides, so edges agree at shared corners: in a 4 x 3 image the right
    // column gets only (3, 1).
    const auto dot = [&](int x, int y) {
        if ((x + y) % 2 == 0) {
            controlImage.setPixel(x, y, colour);
        }
    };
    for (int x = 0; x < width; ++x) {
        dot(x, 0);
        dot(x, height - 1);
    }
    for (int y = 0; y < height; ++y) {
        dot(0, y);
        dot(width - 1, y);
    }
}

Pixel focusMarkColour(const SkinSurfaces& skin) {
    const Pixel text =
        sheetPixel(skin.controlSheet, skin_layout::kTitleColumn, skin_layout::kTextRow);
    return skin.prepared ? text : rgbPixel(0, 0, 0);
}
