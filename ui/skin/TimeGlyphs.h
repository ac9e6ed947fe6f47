#pragma once

#include "ui/skin/Surface.h"

#include <array>
#include <cstdint>
#include <string_view>

// The elapsed time's characters, "0" to "9" and ":", drawn once as masks. The timer draws the
// time every second, and laying the text out again each time (shaping with caches gone cold
// between seconds) cost some hundreds of microseconds where placing a few masks costs one or two.
//
// The masks are used only when a line of these characters put together from them is, pixel for
// pixel, what drawTextLine draws: checked once on a line that holds every pair of them, so that
// a font that kerns or joins them, or draws with blended edges, keeps being drawn as text.
//
//   static const TimeGlyphs glyphs = TimeGlyphs::make(strip.height());
//   if (!glyphs.draw(strip, "12:34", color))
//       drawTextLine(strip, "12:34", color, LineAlign::Right);
class TimeGlyphs {
  public:
    static constexpr std::string_view kCharacters = "0123456789:";
    static constexpr int kMaxRows = 32;    // taller lines are left to drawTextLine
    static constexpr int kMaxColumns = 32; // a wider character is left to drawTextLine

    // Masks for lines `height` rows high (drawn with the skin's text functions).
    static TimeGlyphs make(int height);

    bool usable() const { return isUsable; }
    // drawTextLine(target, text, color, LineAlign::Right) from the masks. False, and nothing
    // drawn, when the masks are not usable, `target` is not as high as they were made for, or
    // `text` holds another character.
    bool draw(Surface& target, std::string_view text, Pixel color) const;

  private:
    struct Glyph {
        int advance = 0;                               // pixels to the next character
        std::array<std::uint32_t, kMaxRows> columns{}; // per row, bit c: column c is inked
    };
    // Index into glyphs, or -1 for another character.
    static int indexOf(char c);
    // The line's width from the masks; -1 when a character has none.
    int lineWidth(std::string_view text) const;
    void put(Surface& target, std::string_view text, Pixel color) const;

    std::array<Glyph, kCharacters.size()> glyphs{};
    int rows = 0;
    bool isUsable = false;
};
