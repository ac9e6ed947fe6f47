/*
 * Exercises displayText, which turns bytes of unknown encoding into text the toolkit can show:
 * valid UTF-8 comes back unchanged, anything else is read as Windows-1252. A fixed table pins down
 * the borderline sequences, a sweep compares single high bytes with GLib's converter, and random
 * strings probe the combinations nobody listed. The tests share no state, so they can run in any
 * order.
 */
#include "ui/skin/WrappedText.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

TEST(DisplayText, Utf8AsItIsElseWindows1252) {
    struct Case {
        const char* what;
        // A std::string, not a C string, so that a case can hold a zero byte; such a case must
        // pass its length, as the controls case does with 8.
        std::string bytes;
        std::string shown; // UTF-8
    };
    // In the fallback each input byte becomes one character. For "ab\xE2\x82", 0xE2 is U+00E2 (C3
    // A2) and 0x82 is U+201A (E2 80 9A), while the ASCII letters stay as they are.
    const Case cases[] = {
        {"empty", "", ""},
        {"ASCII", "Track 01 - Intro.mp3", "Track 01 - Intro.mp3"},
        {"ASCII controls", std::string("a\tb\r\nc\0d", 8), std::string("a\tb\r\nc\0d", 8)},
        {"two-byte UTF-8", "Caf\xC3\xA9", "Caf\xC3\xA9"},
        {"three-byte UTF-8", "\xE2\x82\xAC 5", "\xE2\x82\xAC 5"},
        {"four-byte UTF-8", "\xF0\x9F\x8E\xB5", "\xF0\x9F\x8E\xB5"},
        {"highest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"Latin-1 letter", "Caf\xE9", "Caf\xC3\xA9"},
        {"no-break space and y-diaeresis", "\xA0\xFF", "\xC2\xA0\xC3\xBF"},
        {"euro and quotes", "\x80 \x93q\x94", "\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D"},
        {"last of the range", "\x9F", "\xC5\xB8"},
        // As Windows reads them: their C1 code points.
        {"unassigned bytes", "\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        // One bad byte anywhere sends the whole text through Windows-1252.
        {"valid UTF-8 beside a bad byte", "\xC3\xA9\xE9", "\xC3\x83\xC2\xA9\xC3\xA9"},
        {"truncated two-byte", "ab\xC3", "ab\xC3\x83"},
        {"truncated three-byte", "ab\xE2\x82", "ab\xC3\xA2\xE2\x80\x9A"},
        {"truncated four-byte", "\xF0\x9F\x8E", "\xC3\xB0\xC5\xB8\xC5\xBD"},
        {"lone continuation byte", "\xA9", "\xC2\xA9"},
        {"overlong two-byte", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"overlong three-byte", "\xE0\x80\xAF", "\xC3\xA0\xE2\x82\xAC\xC2\xAF"},
        {"overlong four-byte", "\xF0\x80\x80\xAF", "\xC3\xB0\xE2\x82\xAC\xE2\x82\xAC\xC2\xAF"},
        {"high surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        {"low surrogate", "\xED\xBF\xBF", "\xC3\xAD\xC2\xBF\xC2\xBF"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},
        {"five-byte lead", "\xF8\x88\x80\x80\x80",
         "\xC3\xB8\xCB\x86\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        // EXPECT rather than ASSERT, so one failing case does not hide those after it.
        EXPECT_EQ(displayText(c.bytes), c.shown) << c.what;
    }
}

// Every byte from 0x80 up, alone, against the C library's Windows-1252 converter; bytes it
// leaves unassigned keep their C1 code points.
TEST(DisplayText, HighBytesMatchTheSystemsWindows1252) {
    // No byte in this range is valid UTF-8 by itself, so each one must take the fallback. The
    // counter is an int because an 8-bit one could never pass 0xFF and end the loop.
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        const std::string one(1, static_cast<char>(byte));
        gchar* converted =
            g_convert(one.data(), 1, "UTF-8", "WINDOWS-1252", nullptr, nullptr, nullptr);
        // A null result means the converter has no mapping. U+0080 to U+009F are encoded as C2
        // followed by the same byte, so 0x81 is expected as C2 81. The text is copied here, before
        // the buffer is freed.
        const std::string expected =
            converted != nullptr ? converted : std::string{'\xC2', static_cast<char>(byte)};
        // g_free accepts null, so the unassigned bytes need no branch.
        g_free(converted);
        EXPECT_EQ(displayText(one), expected) << "byte 0x" << std::hex << byte;
    }
}

// Whatever the bytes, the toolkit is handed valid UTF-8.
TEST(DisplayText, AlwaysGivesValidUtf8) {
    // Kept in a variable and printed on failure, so that a failing run can be repeated with the
    // same seed.
    const auto seed = std::random_device{}();
    std::mt19937 random(seed);
    // Mostly high bytes, so that near-UTF-8 sequences of every kind come up.
    std::uniform_int_distribution<int> pick(0x60, 0xFF);
    for (int round = 0; round < 2000; ++round) {
        // Lengths cycle through 0 to 8: the empty string is covered, and two four-byte sequences
        // fit.
        std::string bytes(static_cast<std::size_t>(round % 9), '\0');
        for (char& c : bytes) {
            c = static_cast<char>(pick(random));
        }
        const std::string shown = displayText(bytes);
        ASSERT_TRUE(g_utf8_validate(shown.data(), static_cast<gssize>(shown.size()), nullptr))
            << "seed " << seed << ", round " << round;
        // Without this half, a function that returned some fixed valid text would pass. Given a
        // length, g_utf8_validate rejects zero bytes, but the bytes drawn start at 0x60, so none
        // occur.
        if (g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) {
            ASSERT_EQ(shown, bytes) << "seed " << seed << ", round " << round;
        }
    }
}

} // namespace
