#pragma once

#include "ui/skin/Surface.h"

struct SkinSurfaces;

// The keyboard focus on a control: a dotted one-pixel frame along the edges of the control's
// image (every other pixel, starting at the top-left corner), drawn into the image so that every
// way of putting a control on screen shows it.
void drawFocusMark(Surface& controlImage, Pixel colour);

// The skin's own colour for the mark: the title text's (black without a skin).
Pixel focusMarkColour(const SkinSurfaces& skin);
