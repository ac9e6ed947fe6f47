#pragma once

// Renders the player window offscreen as it looks right after opening `wrappedPathOrNull`
// (stopped at position 0; the built-in skin when the path is null or the file gives no skin) and
// writes it as a 256 x 128 PNG to `pngPath`. Needs no display. Returns 0 on success, 1 when the
// file opens neither as a track nor as a wrapped file, 2 when the PNG cannot be written.
int renderWindowPreview(const char* wrappedPathOrNull, const char* pngPath);
