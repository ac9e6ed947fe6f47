#pragma once

// How the preview shows the window: `scale` pixels a skin pixel (1 to 8); `playing`: as if the
// track played at 30 s (half way through a track shorter than a minute), with the bars of its
// sound there, the seek indicator and the time, instead of stopped at its start.
struct PreviewOptions {
    int scale = 1;
    bool playing = false;
};
inline constexpr int kMaxPreviewScale = 8;
inline constexpr double kPlayingPreviewSeconds = 30.0;

// Renders the player window offscreen as it looks right after opening `wrappedPathOrNull`
// (stopped at position 0; the built-in skin when the path is null or the file gives no skin) and
// writes it as a PNG of 256 x 128 pixels times the scale to `pngPath`. Needs no display. Returns
// 0 on success, 1 when the file opens neither as a track nor as a wrapped file, 2 when the PNG
// cannot be written.
int renderWindowPreview(const char* wrappedPathOrNull, const char* pngPath,
                        const PreviewOptions& options = {});
