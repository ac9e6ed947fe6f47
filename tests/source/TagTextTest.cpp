// Tag texts: the encodings ID3v2 names, legacy fields by the texts rule, genre references and
// track positions.
#include "source/tags/TagText.h"
#include "source/tags/Genres.h"
#include "source/tags/TrackTags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Values = std::vector<std::string>;

// Zero bytes are kept, since the range runs over the string's whole length. The braces pick the
// iterator constructor, as string iterators cannot become byte values.
std::vector<std::uint8_t> bytesOf(const std::string& s) {
    return {s.begin(), s.end()};
}

// `bytes` is a std::string so that it can hold zeros, but a literal with zeros inside needs the s
// suffix; without it the text would end at the first one.
struct TextCase {
    const char* what;
    TextEncoding encoding;
    std::string bytes;
    Values values;
};

TEST(TagText, EncodingsGiveUtf8Values) {
    using namespace std::string_literals;
    // The surrogate case reads as 0xD83C 0xDFB5, which makes U+1F3B5; a lone half becomes U+FFFD
    // and the next character is still read. In the odd-offset case the bytes 01 00 00 41 hold two
    // adjacent zeros, but they belong to different units, so nothing is split. One literal is
    // broken after \xfe because the A behind it would be read as a hex digit.
    const TextCase cases[] = {
        {"Latin-1 as Windows-1252", TextEncoding::Latin1, "Caf\xe9 \x80", {"Caf\u00e9 \u20ac"}},
        {"Latin-1 field that is valid UTF-8", TextEncoding::Latin1, "Caf\xc3\xa9", {"Caf\u00e9"}},
        {"UTF-16 little-endian with its mark", TextEncoding::Utf16, "\xff\xfeH\0i\0"s, {"Hi"}},
        {"UTF-16 big-endian with its mark", TextEncoding::Utf16, "\xfe\xff\0H\0i"s, {"Hi"}},
        {"UTF-16 without a mark, little-endian", TextEncoding::Utf16, "N\0o\0"s, {"No"}},
        {"UTF-16 without a mark, big-endian", TextEncoding::Utf16, "\0N\0o"s, {"No"}},
        {"UTF-16BE", TextEncoding::Utf16BigEndian, "\0\xe9\x26\x6a"s, {"\u00e9\u266a"}},
        {"UTF-16 surrogate pair", TextEncoding::Utf16, "\xff\xfe\x3c\xd8\xb5\xdf"s, {"\U0001F3B5"}},
        {"UTF-16 lone surrogate", TextEncoding::Utf16, "\xff\xfe\x3c\xd8\x41\0"s, {"\uFFFDA"}},
        {"UTF-8 with a mark",
         TextEncoding::Utf8,
         "\xef\xbb\xbf\xc3\xa9t\xc3\xa9",
         {"\u00e9t\u00e9"}},
        {"UTF-8 that is not", TextEncoding::Utf8, "\xe9t\xe9", {"\u00e9t\u00e9"}},
        {"values split at terminators, empty ones left out",
         TextEncoding::Utf8,
         "A\0\0B\0"s,
         {"A", "B"}},
        {"UTF-16 values, the second without its own mark",
         TextEncoding::Utf16,
         "\xfe\xff\0A\0\0\0B"s,
         {"A", "B"}},
        {"UTF-16 values, each with its own mark",
         TextEncoding::Utf16,
         "\xff\xfe"
         "A\0\0\0\xfe\xff\0B"s,
         {"A", "B"}},
        {"a terminator at an odd offset is a character",
         TextEncoding::Utf16BigEndian,
         "\x01\0\0A"s,
         {"\u0100A"}},
        {"nothing", TextEncoding::Utf8, "", {}},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(decodeTextValues(c.encoding, bytesOf(c.bytes)), c.values) << c.what;
    }
}

TEST(TagText, LongTextsAreCutAtACharacter) {
    std::string many;
    for (int i = 0; i < 3000; ++i) {
        many += "\xc3\xa9"; // 6000 bytes of UTF-8
    }
    const std::string text = decodeText(TextEncoding::Utf8, bytesOf(many));
    // Equality works because the limit is a multiple of two, the size of each character here; it
    // would fail if kMaxTextBytes became odd.
    EXPECT_EQ(text.size(), kMaxTextBytes);
    EXPECT_EQ(text, many.substr(0, kMaxTextBytes));

    std::string wide = "\xff\xfe";
    for (int i = 0; i < 3000; ++i) {
        wide += "\xac\x20"; // the euro sign, three bytes of UTF-8 each
    }
    const std::string euros = decodeText(TextEncoding::Utf16, bytesOf(wide));
    // With three-byte characters the limit need not fall on a boundary, so the text may end a
    // little below it. The remainder of 0 shows that no character was cut in half.
    EXPECT_LE(euros.size(), kMaxTextBytes);
    EXPECT_EQ(euros.size() % 3, 0u);

    std::string lots;
    for (int i = 0; i < 40; ++i) {
        // Forty terminated values, "v0" to "v9" repeated; those past kMaxTextValues are dropped,
        // and the first ones stay.
        lots += std::string("v") + char('0' + i % 10) + '\0';
    }
    EXPECT_EQ(decodeTextValues(TextEncoding::Latin1, bytesOf(lots)).size(), kMaxTextValues);
}

TEST(TagText, LegacyFields) {
    using namespace std::string_literals;
    // The first zero ends the text, whatever follows it, and then the trailing spaces go, so a
    // field of spaces alone gives an empty string.
    EXPECT_EQ(legacyText("Title   \0\0\0"s), "Title");
    EXPECT_EQ(legacyText("A\0junk after the zero"s), "A");
    EXPECT_EQ(legacyText("\x93Quoted\x94"), "\u201cQuoted\u201d");
    EXPECT_EQ(legacyText("   "), "");
}

TEST(TagText, Positions) {
    // A bad count costs only the count ("1/x" gives 1 and 0), but a bad number discards both
    // ("x/5" gives 0 and 0). 999999 is still accepted, while 9999999 is treated as no number.
    const struct {
        const char* text;
        int number, count;
    } cases[] = {
        {"3/12", 3, 12},   {"07", 7, 0}, {" 4 / 5 ", 4, 5},     {"1/x", 1, 0},
        {"x/5", 0, 0},     {"0", 0, 0},  {"-3", 0, 0},          {"", 0, 0},
        {"9999999", 0, 0}, {"2/", 2, 0}, {"999999", 999999, 0},
    };
    for (const auto& c : cases) {
        // Starting from -1 shows that parsePosition writes both outputs even when the text is
        // empty or malformed.
        int number = -1, count = -1;
        parsePosition(c.text, number, count);
        EXPECT_EQ(number, c.number) << c.text;
        EXPECT_EQ(count, c.count) << c.text;
    }
}

TEST(TagText, GenreReferences) {
    // Text after a reference replaces it, as "(4)Eurodisco" shows, and a doubled parenthesis
    // stands for a literal one. References that are unknown or unclosed stay as written, and a
    // name reached twice, as through "13" and "Pop", is listed once.
    const struct {
        Values written;
        Values names;
    } cases[] = {
        {{"(13)"}, {"Pop"}},
        {{"13"}, {"Pop"}},
        {{"(13)(17)"}, {"Pop", "Rock"}},
        {{"(13)Pop"}, {"Pop"}},
        {{"(4)Eurodisco"}, {"Eurodisco"}},
        {{"((Round)"}, {"(Round)"}},
        {{"(RX)"}, {"Remix"}},
        {{"CR"}, {"Cover"}},
        {{"Trip-Hop"}, {"Trip-Hop"}},
        {{"(191)"}, {"Psybient"}},
        {{"(192)"}, {"(192)"}},
        {{"(13"}, {"(13"}},
        {{"13", "RX", "Pop"}, {"Pop", "Remix"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolveGenres(c.written), c.names) << c.written[0];
    }
    EXPECT_STREQ(id3v1GenreName(0), "Blues");
    EXPECT_STREQ(id3v1GenreName(79), "Hard Rock");
    // 191 is the last genre in the table, so 192 is the first index outside it. Callers have to
    // handle the null pointer.
    EXPECT_EQ(id3v1GenreName(192), nullptr);
    EXPECT_EQ(id3v1GenreName(255), nullptr);
}

} // namespace
