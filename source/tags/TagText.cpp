/*
 * Converts the raw bytes of tag texts to bounded UTF-8 strings and parses "number/count"
 * positions. Frame texts are cut at their terminator by splitAtTerminator and converted by
 * decodeOne, with decodeTextValues repeating the two for lists. The byte order found for one
 * UTF-16 value is handed on to the next through a reference, so values must be decoded in order.
 */
#include "source/tags/TagText.h"

#include "source/tags/TrackTags.h"
#include "source/text/OutsideText.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isUtf16(TextEncoding encoding) {
    return encoding == TextEncoding::Utf16 || encoding == TextEncoding::Utf16BigEndian;
}

// A UTF-16 string without a mark: the byte order whose high bytes hold more zeros (Latin
// letters are 00 xx big-endian, xx 00 little-endian); big-endian when they tie, as UTF-16 is
// without a mark.
bool guessBigEndian(std::span<const std::uint8_t> bytes) {
    // The letter A stored as 00 41 adds to `evenZeros` and points to big-endian; 41 00 adds to
    // `oddZeros`.
    std::size_t evenZeros = 0;
    std::size_t oddZeros = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        evenZeros += bytes[i] == 0;
        oddZeros += bytes[i + 1] == 0;
    }
    return evenZeros >= oddZeros;
}

// One UTF-16 string (no terminator); `bigEndian` is the order it was found in and is updated by
// a mark at its start.
std::string decodeUtf16(std::span<const std::uint8_t> bytes, bool& bigEndian, bool markedOnly) {
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        bigEndian = true;
        bytes = bytes.subspan(2);
    } else if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        bigEndian = false;
        bytes = bytes.subspan(2);
    } else if (!markedOnly) {
        bigEndian = guessBigEndian(bytes);
    }
    std::string text;
    const auto unit = [&](std::size_t i) {
        return bigEndian ? char16_t(bytes[i] << 8 | bytes[i + 1])
                         : char16_t(bytes[i + 1] << 8 | bytes[i]);
    };
    // An odd byte at the end is ignored. The size test stops the work early on long input, but the
    // last character may pass the limit, which decodeOne then trims.
    for (std::size_t i = 0; i + 1 < bytes.size() && text.size() < kMaxTextBytes; i += 2) {
        const char16_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const char16_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // A surrogate pair joins into one code point: D83D DE00 gives 0x10000 + (0x3D <<
                // 10) + 0x200 = 0x1F600. The pair uses four bytes, hence the extra step.
                appendUtf8(text, 0x10000 + (char32_t(u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // A surrogate without its partner has no valid UTF-8 form and becomes U+FFFD.
        appendUtf8(text, u >= 0xD800 && u <= 0xDFFF ? kReplacement : char32_t(u));
    }
    return text;
}

std::string decodeOne(TextEncoding encoding, std::span<const std::uint8_t> bytes, bool& bigEndian,
                      bool first) {
    std::string text;
    switch (encoding) {
    case TextEncoding::Latin1:
    case TextEncoding::Utf8: {
        std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        constexpr std::string_view kMark = "\xEF\xBB\xBF";
        if (encoding == TextEncoding::Utf8 && view.substr(0, kMark.size()) == kMark) {
            view.remove_prefix(kMark.size());
        }
        text = displayText(view);
        break;
    }
    case TextEncoding::Utf16:
        // Only the first value guesses; later ones without a mark follow it.
        text = decodeUtf16(bytes, bigEndian, !first);
        break;
    case TextEncoding::Utf16BigEndian:
        // The order is given by the encoding, so nothing is guessed, though a mark at the start
        // still overrides it.
        text = decodeUtf16(bytes, bigEndian, true);
        break;
    }
    cutUtf8(text, kMaxTextBytes);
    return text;
}

} // namespace

bool textEncodingFromByte(std::uint8_t byte, TextEncoding& encoding) {
    if (byte > 3) {
        return false;
    }
    // The byte is cast as it stands, so the enumerators must carry the numbers 0 to 3 that frames
    // use.
    encoding = TextEncoding(byte);
    return true;
}

TerminatedSplit splitAtTerminator(TextEncoding encoding, std::span<const std::uint8_t> bytes) {
    if (isUtf16(encoding)) {
        // Stepping by whole units keeps zeros of two neighbours from passing for a terminator: in
        // 41 00 00 01 the pair at offset 1 is not one.
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            if (bytes[i] == 0 && bytes[i + 1] == 0) {
                return {bytes.first(i), bytes.subspan(i + 2)};
            }
        }
        return {bytes, {}};
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == 0) {
            return {bytes.first(i), bytes.subspan(i + 1)};
        }
    }
    return {bytes, {}};
}

std::vector<std::string> decodeTextValues(TextEncoding encoding,
                                          std::span<const std::uint8_t> bytes) {
    std::vector<std::string> values;
    bool bigEndian = encoding == TextEncoding::Utf16BigEndian;
    bool first = true;
    // Each round consumes a value or a terminator, so the loop ends. Empty values are left out of
    // the list and do not count towards its limit.
    while (!bytes.empty() && values.size() < kMaxTextValues) {
        const TerminatedSplit split = splitAtTerminator(encoding, bytes);
        std::string value = decodeOne(encoding, split.text, bigEndian, first);
        first = false;
        if (!value.empty()) {
            values.push_back(std::move(value));
        }
        bytes = split.rest;
    }
    return values;
}

std::string decodeText(TextEncoding encoding, std::span<const std::uint8_t> bytes) {
    bool bigEndian = encoding == TextEncoding::Utf16BigEndian;
    return decodeOne(encoding, splitAtTerminator(encoding, bytes).text, bigEndian, true);
}

std::string legacyText(std::string_view bytes) {
    // When there is no zero, find gives npos and the whole field is kept. Padding spaces are
    // stripped only after this cut, so those before the zero go too.
    bytes = bytes.substr(0, bytes.find('\0'));
    while (!bytes.empty() && bytes.back() == ' ') {
        bytes.remove_suffix(1);
    }
    std::string text = displayText(bytes);
    cutUtf8(text, kMaxTextBytes);
    return text;
}

void cutUtf8(std::string& text, std::size_t limit) {
    if (text.size() <= limit) {
        return;
    }
    std::size_t end = limit;
    // `text[end]` is the first byte to be dropped. While it is a continuation byte, the cut would
    // split a character, so it moves back to the lead byte: 61 C3 A9 with limit 2 is cut to 61.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    text.resize(end);
}

namespace {

constexpr int kMaxPosition = 999999;

int parseSmallNumber(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    // Six digits at most keep the sum well inside an int. The length is taken after trimming, so
    // spaces around the number do not count, while leading zeros do.
    if (text.empty() || text.size() > 6) {
        return 0;
    }
    int number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return 0;
        }
        number = number * 10 + (c - '0');
    }
    return number <= kMaxPosition ? number : 0;
}

} // namespace

void parsePosition(std::string_view text, int& number, int& count) {
    const std::size_t slash = text.find('/');
    number = parseSmallNumber(text.substr(0, slash));
    // "3/12" gives 3 and 12, "3" gives 3 and 0, and "/12" gives 0 and 0, since a count without a
    // number is dropped. The npos test must come first: `slash + 1` would wrap to 0 and parse the
    // whole text as the count.
    count = slash == std::string_view::npos || number == 0
                ? 0
                : parseSmallNumber(text.substr(slash + 1));
}
