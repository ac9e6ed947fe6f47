// The Win32 shell's checks of outside input, under Wine: the hand-over's WM_COPYDATA record,
// the About dialog's link, the open dialog's selection buffer, and the GDI text's placement.
#include "platform/windows/WideText.h"
#include "ui/skin/SkinText.h"
#include "ui/skin/Surface.h"
#include "ui/win32/HandOver.h"
#include "ui/win32/Win32Dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <optional>
#include <string>
#include <vector>

namespace {

struct CopyDataCase {
    const char* name;
    std::wstring units;          // the record's data, terminator included where it has one
    std::optional<DWORD> dwData; // none: the byte count
    std::optional<DWORD> cbData; // none: the data's size in bytes
    std::optional<std::string> path;
};

TEST(HandOverPayload, OnlyAWellFormedRecordGivesAPath) {
    const std::wstring longest(hand_over::kMaxPathUnits - 1, L'a');
    const std::vector<CopyDataCase> cases = {
        {"plain path", std::wstring(L"C:\\m\\a.mp3") + L'\0', {}, {}, "C:\\m\\a.mp3"},
        {"non-ASCII name",
         std::wstring(L"C:\\m\\\u00e9t\u00e9 \u97f3.mp3") + L'\0',
         {},
         {},
         "C:\\m\\\xc3\xa9t\xc3\xa9 \xe9\x9f\xb3.mp3"},
        {"longest path", longest + L'\0', {}, {}, std::string(longest.size(), 'a')},
        {"one unit too long", longest + L'a' + L'\0', {}, {}, std::nullopt},
        {"no terminator", L"C:\\a.mp3", {}, {}, std::nullopt},
        {"a pair of surrogates",
         std::wstring(L"C:\\\xd83c\xdfb5.mp3") + L'\0',
         {},
         {},
         "C:\\\xf0\x9f\x8e\xb5.mp3"},
        {"unpaired high surrogate", std::wstring(L"C:\\\xd83c.mp3") + L'\0', {}, {}, std::nullopt},
        {"unpaired low surrogate", std::wstring(L"C:\\\xdfb5.mp3") + L'\0', {}, {}, std::nullopt},
        {"zero inside", std::wstring(L"C:\\a") + L'\0' + L"b.mp3" + L'\0', {}, {}, std::nullopt},
        {"empty path", std::wstring(1, L'\0'), {}, {}, std::nullopt},
        {"odd byte count", std::wstring(L"C:\\a.mp3") + L'\0', 17, 17, std::nullopt},
        {"dwData not the length", std::wstring(L"C:\\a.mp3") + L'\0', 4, {}, std::nullopt},
        {"byte count short of the terminator", std::wstring(L"ab") + L'\0', {}, 2, std::nullopt},
    };
    for (const CopyDataCase& c : cases) {
        std::wstring units = c.units;
        const DWORD bytes = c.cbData.value_or(DWORD(units.size() * sizeof(wchar_t)));
        COPYDATASTRUCT data{c.dwData.value_or(bytes), bytes, units.data()};
        EXPECT_EQ(hand_over::receivedPath(&data), c.path) << c.name;
    }
    COPYDATASTRUCT noData{2, 2, nullptr};
    EXPECT_EQ(hand_over::receivedPath(&noData), std::nullopt);
    EXPECT_EQ(hand_over::receivedPath(nullptr), std::nullopt);
}

TEST(OpenDialogSelection, OnePathOrAFolderAndItsNamesInOrder) {
    using win32_dialogs::selectedPaths;
    using Paths = std::vector<std::string>;
    const std::wstring one = std::wstring(L"C:\\m\\a.mp3") + L'\0' + L'\0';
    EXPECT_EQ(selectedPaths(one, 5), Paths({"C:\\m\\a.mp3"}));
    const std::wstring several =
        std::wstring(L"C:\\m") + L'\0' + L"b.mp3" + L'\0' + L"\u00e9.exe" + L'\0' + L'\0';
    EXPECT_EQ(selectedPaths(several, 5), Paths({"C:\\m\\b.mp3", "C:\\m\\\xc3\xa9.exe"}));
    // A drive's root already ends with its separator.
    const std::wstring root = std::wstring(L"D:\\") + L'\0' + L"x.mp3" + L'\0' + L'\0';
    EXPECT_EQ(selectedPaths(root, 4), Paths({"D:\\x.mp3"}));
    // A list cut short by the buffer's end still gives the names it holds.
    const std::wstring cut = std::wstring(L"C:\\m") + L'\0' + L"b.mp3" + L'\0' + L"c.mp";
    EXPECT_EQ(selectedPaths(cut, 5), Paths({"C:\\m\\b.mp3", "C:\\m\\c.mp"}));
    EXPECT_EQ(selectedPaths(std::wstring(4, L'\0'), 0), Paths());
}

// The columns and rows of `surface` that hold a pixel other than `background`.
struct InkBox {
    int left = -1, top = -1, right = -1, bottom = -1;
};
InkBox inkOf(const Surface& surface, Pixel background) {
    InkBox box;
    for (int y = 0; y < surface.height(); ++y) {
        for (int x = 0; x < surface.width(); ++x) {
            if (surface.pixel(x, y) != background) {
                box.left = box.left < 0 ? x : std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = box.top < 0 ? y : box.top;
                box.bottom = y;
            }
        }
    }
    return box;
}

TEST(GdiSkinText, LinesSitOnTheBottomRowAndAlignToTheirSide) {
    const Pixel white = 0xFFFFFFFFu;
    const Pixel ink = rgbPixel(0, 0, 255);
    Surface left(60, 12, white);
    drawTextLine(left, "g_0:42", ink, LineAlign::Left);
    const InkBox l = inkOf(left, white);
    ASSERT_GE(l.left, 0) << "nothing drawn";
    EXPECT_LE(l.left, 1);
    // Descenders and underscores show in a 12-pixel strip.
    EXPECT_GE(l.bottom, 10);
    Surface right(34, 12, white);
    drawTextLine(right, "0:42", ink, LineAlign::Right);
    const InkBox r = inkOf(right, white);
    ASSERT_GE(r.right, 0) << "nothing drawn";
    EXPECT_GE(r.right, 31);
    // Only the text's colour and the background: no anti-aliased edge, and every pixel opaque.
    for (const Surface* s : {&left, &right}) {
        for (int y = 0; y < s->height(); ++y) {
            for (int x = 0; x < s->width(); ++x) {
                const Pixel p = s->pixel(x, y);
                EXPECT_TRUE(p == white || p == ink) << x << "," << y << ": " << std::hex << p;
            }
        }
    }
    // The measured width is the drawn one, give or take the glyphs' side bearings.
    EXPECT_NEAR(textLineWidth("0:42"), r.right - r.left + 1, 2);
    EXPECT_GT(textLineWidth("0:42 0:42"), textLineWidth("0:42"));
}

TEST(GdiSkinText, WrappedTextBreaksAtWordsAndAtLineEnds) {
    const int lineHeight = wrappedTextHeight("x", 240);
    ASSERT_GT(lineHeight, 0);
    EXPECT_EQ(wrappedTextHeight("", 240), 0);
    EXPECT_EQ(wrappedTextHeight("one\ntwo\nthree", 240), 3 * lineHeight);
    EXPECT_EQ(wrappedTextHeight("one\r\ntwo", 240), 2 * lineHeight);
    const std::string words = "a few words that cannot fit on one line of sixty pixels";
    EXPECT_GE(wrappedTextHeight(words, 60), 3 * lineHeight);
    // A word wider than the line breaks inside instead of running past its end.
    const std::string word(80, 'm');
    EXPECT_GE(wrappedTextHeight(word, 60), 2 * lineHeight);
    Surface strip(60, wrappedTextHeight(word, 60), 0xFFFFFFFFu);
    drawWrappedText(strip, word, rgbPixel(0, 0, 0));
    EXPECT_GE(inkOf(strip, 0xFFFFFFFFu).bottom, lineHeight);
}

} // namespace
