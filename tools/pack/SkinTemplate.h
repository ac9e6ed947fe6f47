#pragma once

#include <string>

// tunpak-pack --skin-template DIR: the built-in skin's two pictures to paint over
// (background.png and controls.png; BMP files where the build writes no PNG) and skin-map.md, a
// table of every cell of the control sheet: each button's normal and active image, the knobs,
// the spectrum gradient and each colour cell with what it colours. Returns the exit status;
// `message` says what was written or why not.
int writeSkinTemplate(const std::string& dir, std::string& message);

// The map of the control sheet, as Markdown (also in the README).
std::string skinMapText();
