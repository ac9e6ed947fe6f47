#include "ui/skin/WrappedText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DecodeWrappedText, Utf8WhenValidElseWindows1252) {
    struct Case {
        std::string_view bytes;
        std::string expected; // UTF-8
    };
    const Case cases[] = {
        {"plain ASCII", "plain ASCII"},
        {"Caf\xC3\xA9 \xE2\x82\xAC", "Caf\xC3\xA9 \xE2\x82\xAC"},
        {"\xF0\x9F\x8E\xB5 four bytes", "\xF0\x9F\x8E\xB5 four bytes"},
        // Not UTF-8: 0xE9 is e-acute and 0x80 the euro sign in Windows-1252.
        {"Caf\xE9 \x80", "Caf\xC3\xA9 \xE2\x82\xAC"},
        {"\x93quoted\x94 \x85", "\xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x80\xA6"},
        // One invalid byte anywhere sends the whole text through Windows-1252.
        {"\xC3\xA9 and \xFF", "\xC3\x83\xC2\xA9 and \xC3\xBF"},
        // Malformed UTF-8 is not UTF-8: an overlong '/', a surrogate, a sequence cut short.
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        {"ab\xE2\x82", "ab\xC3\xA2\xE2\x80\x9A"},
        // The unassigned bytes keep their C1 code points.
        {"\x81\x9D", "\xC2\x81\xC2\x9D"},
        {"\xEF\xBB\xBFmarked", "marked"},
        {"line one\r\nline two\r\n\r", "line one\nline two\n\r"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodeWrappedText(c.bytes), c.expected) << c.bytes;
    }
}

} // namespace
