#pragma once

#include "ui/skin/Surface.h"

#include <string_view>

// The skin's text, drawn with Pango on a cairo image surface over a Surface's memory: no display
// needed. One font: "Verdana" at 11 pixels, normal weight (fontconfig substitutes DejaVu Sans
// where Verdana is missing), rendered without anti-aliasing so that text on the white-keyed
// strips has no blended edges. Texts are UTF-8. UI thread only (Pango's font map is per thread).

inline constexpr int kUiFontPixels = 11;

// Width in pixels of `text` set on one line (line breaks count as spaces).
int textLineWidth(std::string_view text);

// Height in pixels of `text` word-wrapped to `width` pixels: lines break at word boundaries, a
// word wider than the whole line breaks inside, and "\n" starts a new line. 0 for no text.
int wrappedTextHeight(std::string_view text, int width);

// Draws `text` on one line into `target`, left- or right-aligned. The line's box sits on the
// bottom row, so descenders and underscores show however short the strip is; what does not fit
// is cut at the top and the far side. In the 12-pixel strips that is only the top row or two of
// an accent over a capital: the font's full height is 14 pixels, and a file name's underscores
// matter more than the tip of an accent.
enum class LineAlign { Left, Right };
void drawTextLine(Surface& target, std::string_view text, Pixel color, LineAlign align);

// Draws `text` word-wrapped to the target's width (see wrappedTextHeight) from its top row.
void drawWrappedText(Surface& target, std::string_view text, Pixel color);
