#include "ui/skin/SkinText.h"
#include "ui/skin/SkinDrawing.h"
#include "ui/skin/SkinSurfaces.h"

#include "SkinTestFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr Pixel kInk = 0xFF123456;

// Text pixels: those in the ink colour. Fails on any other colour than ink or white: the text
// is drawn without smoothing.
int inkPixels(const Surface& strip) {
    int count = 0;
    for (int y = 0; y < strip.height(); ++y) {
        for (int x = 0; x < strip.width(); ++x) {
            const Pixel p = strip.pixel(x, y);
            EXPECT_TRUE(p == kInk || p == kSkinWhite) << "smoothed pixel at " << x << "," << y;
            count += p == kInk;
        }
    }
    return count;
}

int lineHeight() {
    return wrappedTextHeight("Xg", 240);
}

// Underscores and descenders lie below the baseline; in the 12-pixel title strip they must show,
// so a line drawn in the strip holds every pixel it holds in a strip with room to spare.
TEST(DrawTextLine, GlyphsFitTheTwelvePixelStrip) {
    for (const char* text : {"_", "my_song_name.mp3", "gjpqy|", "Tunpak Player", "0:00"}) {
        const int width = textLineWidth(text) + 2;
        Surface strip = makeSurface(width, 12);
        Surface roomy = makeSurface(width, 40);
        drawTextLine(strip, text, kInk, LineAlign::Left);
        drawTextLine(roomy, text, kInk, LineAlign::Left);
        const int shown = inkPixels(strip);
        EXPECT_GT(shown, 0) << text;
        EXPECT_EQ(shown, inkPixels(roomy)) << text << ": some of it was cut";
    }
}

TEST(DrawTextLine, UnderscoresShowInTheTitle) {
    SkinTrackInfo track;
    track.path = "/music/my_song_(live).mp3";
    track.durationSeconds = 61;
    track.sampleRateText = "44.1";
    track.bitrateText = "128";
    SkinSurfaces skin;
    prepareSkin(skin, track);
    const std::string title = titleLine(track);
    Surface roomy = makeSurface(skin.titleRect.width, 40);
    drawTextLine(roomy, title, skin.titleTextColor, LineAlign::Left);
    auto count = [&](const Surface& s) {
        int n = 0;
        for (int y = 0; y < s.height(); ++y) {
            for (int x = 0; x < s.width(); ++x) {
                n += s.pixel(x, y) == skin.titleTextColor;
            }
        }
        return n;
    };
    EXPECT_EQ(count(skin.titleStrip), count(roomy)) << "underscores or descenders cut";
}

TEST(DrawTextLine, LeftAndRightAlignment) {
    const std::string text = "12:34";
    Surface left = makeSurface(80, 12);
    Surface right = makeSurface(80, 12);
    drawTextLine(left, text, kInk, LineAlign::Left);
    drawTextLine(right, text, kInk, LineAlign::Right);
    auto columns = [](const Surface& s) {
        int first = s.width(), last = -1;
        for (int y = 0; y < s.height(); ++y) {
            for (int x = 0; x < s.width(); ++x) {
                if (s.pixel(x, y) == kInk) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
            }
        }
        return std::pair(first, last);
    };
    const auto [leftFirst, leftLast] = columns(left);
    const auto [rightFirst, rightLast] = columns(right);
    EXPECT_LE(leftFirst, 2);
    EXPECT_GE(rightLast, 77);
    EXPECT_EQ(rightLast - rightFirst, leftLast - leftFirst) << "the same text, moved";
    EXPECT_LT(leftLast, rightFirst);
}

TEST(DrawTextLine, LineBreaksShowAsSpaces) {
    EXPECT_EQ(textLineWidth("a\nb"), textLineWidth("a b"));
    Surface broken = makeSurface(40, 12);
    Surface spaced = makeSurface(40, 12);
    drawTextLine(broken, "a\r\nb", kInk, LineAlign::Left);
    drawTextLine(spaced, "a  b", kInk, LineAlign::Left);
    EXPECT_TRUE(broken == spaced);
}

// Text is laid out by one layout kept for the whole program: what wrapped text set on it must
// not change a line drawn or measured afterwards.
TEST(DrawTextLine, WrappedTextBeforeLeavesNoTrace) {
    const std::string line = "12:34 gone before the wrap, the same after it";
    const int width = textLineWidth(line);
    Surface first = makeSurface(240, 12);
    drawTextLine(first, line, kInk, LineAlign::Right);
    Surface narrow = makeSurface(30, 80);
    drawWrappedText(narrow, "words wrapped into a narrow column", kInk);
    ASSERT_GT(wrappedTextHeight("words wrapped into a narrow column", 30), lineHeight());
    EXPECT_EQ(textLineWidth(line), width);
    Surface again = makeSurface(240, 12);
    drawTextLine(again, line, kInk, LineAlign::Right);
    EXPECT_TRUE(first == again);
}

TEST(WrappedText, BreaksBetweenWordsAndAtLineEnds) {
    const int line = lineHeight();
    ASSERT_GE(line, 11);
    const std::string word = "abcdefghijklmnopqrstuvwxyz";
    ASSERT_LT(textLineWidth(word), 240);
    ASSERT_GT(textLineWidth(word + " " + word), 240);
    struct Case {
        std::string text;
        int lines;
    };
    const Case cases[] = {
        {"", 0},
        {"one line", 1},
        {"two\nlines", 2},
        {"an\n\nempty line between", 3},
        {word + " " + word, 2},
        {word + " " + word + " " + word, 3},
        // A word wider than the line is not broken: it runs past the edge on a line of its own.
        {std::string(100, 'x'), 1},
        {"ab " + std::string(100, 'x') + " cd", 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wrappedTextHeight(c.text, 240), c.lines * line) << c.text;
    }
}

TEST(WrappedText, DrawsEveryLineInItsHeight) {
    const std::string text =
        "Greetings to everyone who listens. Thanks for the music and the code!\n"
        "Second_paragraph, with descenders: gjpqy.";
    const int height = wrappedTextHeight(text, 240);
    Surface strip = makeSurface(240, height);
    Surface roomy = makeSurface(240, height + 30);
    drawWrappedText(strip, text, kInk);
    drawWrappedText(roomy, text, kInk);
    const int shown = inkPixels(strip);
    EXPECT_GT(shown, 0);
    EXPECT_EQ(shown, inkPixels(roomy)) << "the last line was cut";
}

} // namespace
