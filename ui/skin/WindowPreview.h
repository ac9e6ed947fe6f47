#pragma once

// Renders the player window offscreen as it looks right after opening `wrappedPathOrNull`
// (stopped at position 0; the built-in skin when the path is null or the file gives no skin) and
// writes it as a 256 x 128 PNG to `pngPath`. Creates an offscreen QGuiApplication when none
// exists. Returns 0 on success, 1 when the file opens neither as a
// track nor as a wrapped file, 2 when the PNG cannot be written,
// 3 when the process runs a non-GUI QCoreApplication (no fonts).
int renderWindowPreview(const char* wrappedPathOrNull, const char* pngPath);
