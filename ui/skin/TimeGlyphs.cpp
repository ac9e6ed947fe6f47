/*
 * Turns each character into one bit mask per row, then proves the masks against the text renderer
 * before allowing their use. make() draws and scans the characters, composes a test line with
 * put() and compares it with the same line drawn as text; draw() refuses until that comparison has
 * succeeded. Callers therefore need a fallback for false.
 */
#include "ui/skin/TimeGlyphs.h"

#include "ui/skin/SkinText.h"

#include <bit>
#include <string>

namespace {

constexpr Pixel kPaper = 0xFFFFFFFFu;
constexpr Pixel kInk = 0xFF000000u;

} // namespace

int TimeGlyphs::indexOf(char c) {
    const std::size_t at = kCharacters.find(c);
    return at == std::string_view::npos ? -1 : int(at);
}

TimeGlyphs TimeGlyphs::make(int height) {
    TimeGlyphs made;
    if (height <= 0 || height > kMaxRows) {
        return made;
    }
    made.rows = height;
    for (std::size_t i = 0; i < kCharacters.size(); ++i) {
        const std::string_view character = kCharacters.substr(i, 1);
        Glyph& glyph = made.glyphs[i];
        glyph.advance = textLineWidth(character);
        // Returning early leaves isUsable false, so draw() declines every line.
        if (glyph.advance <= 0 || glyph.advance > kMaxColumns) {
            return made;
        }
        Surface cell(kMaxColumns, height, kPaper);
        drawTextLine(cell, character, kInk, LineAlign::Left);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < kMaxColumns; ++x) {
                if (cell.pixel(x, y) != kPaper) {
                    // Any shade other than paper counts as full ink, so a blended edge becomes
                    // solid here and makes the final comparison fail. The cell is 32 columns wide,
                    // which keeps the shift within the 32-bit mask.
                    glyph.columns[std::size_t(y)] |= std::uint32_t{1} << x;
                }
            }
        }
    }
    // Every ordered pair, each of them once side by side: what a kerning or joining font would
    // draw differently from the characters one by one.
    std::string pairs;
    for (const char first : kCharacters) {
        for (const char second : kCharacters) {
            pairs += first;
            pairs += second;
        }
    }
    const int width = made.lineWidth(pairs);
    // Kerning that changes the total width shows up here, before any pixels are compared.
    if (textLineWidth(pairs) != width) {
        return made;
    }
    // A margin on the left shows a character drawn beyond the line's start.
    Surface drawn(width + kMaxColumns, height, kPaper);
    drawTextLine(drawn, pairs, kInk, LineAlign::Right);
    Surface put(width + kMaxColumns, height, kPaper);
    made.put(put, pairs, kInk);
    made.isUsable = drawn == put;
    return made;
}

int TimeGlyphs::lineWidth(std::string_view text) const {
    int width = 0;
    for (const char c : text) {
        const int index = indexOf(c);
        if (index < 0) {
            return -1;
        }
        width += glyphs[std::size_t(index)].advance;
    }
    return width;
}

void TimeGlyphs::put(Surface& target, std::string_view text, Pixel color) const {
    // Right-aligned: a line wider than the target starts at a negative origin, and the test on x
    // below cuts off its left part.
    int origin = target.width() - lineWidth(text);
    for (const char c : text) {
        const Glyph& glyph = glyphs[std::size_t(indexOf(c))];
        for (int y = 0; y < rows; ++y) {
            Pixel* row = target.row(y);
            // Visits only the inked columns, lowest first, clearing one bit a turn: 0b1010 gives
            // column 1, then 3.
            for (std::uint32_t bits = glyph.columns[std::size_t(y)]; bits != 0; bits &= bits - 1) {
                const int x = origin + std::countr_zero(bits);
                if (x >= 0 && x < target.width()) {
                    row[x] = color;
                }
            }
        }
        origin += glyph.advance;
    }
}

bool TimeGlyphs::draw(Surface& target, std::string_view text, Pixel color) const {
    // put() checks neither the row count nor the characters, so both must be settled here: an
    // unknown character would index glyphs with -1.
    if (!isUsable || target.isNull() || target.height() != rows || lineWidth(text) < 0) {
        return false;
    }
    put(target, text, color);
    return true;
}
