#include "ui/skin/WrappedText.h"

#include <gtest/gtest.h>

namespace {

TEST(DecodeWrappedText, Utf8WhenValidElseWindows1252) {
    struct Case {
        std::string_view bytes;
        QString expected;
    };
    const Case cases[] = {
        {"plain ASCII", QStringLiteral("plain ASCII")},
        {"Caf\xC3\xA9 \xE2\x82\xAC", QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC")},
        // Not UTF-8: 0xE9 is e-acute and 0x80 the euro sign in Windows-1252.
        {"Caf\xE9 \x80", QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC")},
        {"\x93quoted\x94 \x85", QString::fromUtf8("\xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x80\xA6")},
        // One invalid byte anywhere sends the whole text through Windows-1252.
        {"\xC3\xA9 and \xFF", QString::fromUtf8("\xC3\x83\xC2\xA9 and \xC3\xBF")},
        {"line one\r\nline two", QStringLiteral("line one\nline two")},
        {"", QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodeWrappedText(c.bytes), c.expected) << c.bytes;
    }
}

} // namespace
