#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The text encodings of ID3v2 (the byte before a text) and how their strings end.
enum class TextEncoding {
    Latin1 = 0,         // ISO-8859-1 by the standard; read by the texts rule (UTF-8, else 1252)
    Utf16 = 1,          // UTF-16 with a byte-order mark (without one: guessed from the zeros)
    Utf16BigEndian = 2, // UTF-16BE without a mark
    Utf8 = 3,
};
// The encoding byte's meaning; false for an unknown one.
bool textEncodingFromByte(std::uint8_t byte, TextEncoding& encoding);

// Splits `bytes` at the first terminator of `encoding` (one zero byte, or two at an even offset
// for UTF-16): the string before it, and what follows the terminator (empty when there is none).
struct TerminatedSplit {
    std::span<const std::uint8_t> text;
    std::span<const std::uint8_t> rest;
};
TerminatedSplit splitAtTerminator(TextEncoding encoding, std::span<const std::uint8_t> bytes);

// The strings of a text field: each value as UTF-8 without its terminator, empty values left
// out; at most kMaxTextValues, each at most kMaxTextBytes. A UTF-16 value without a byte-order
// mark takes the order of the value before it.
std::vector<std::string> decodeTextValues(TextEncoding encoding,
                                          std::span<const std::uint8_t> bytes);
// The first value alone (empty when there is none).
std::string decodeText(TextEncoding encoding, std::span<const std::uint8_t> bytes);

// A fixed-width legacy field (ID3v1, APE): up to the first zero byte, trailing spaces dropped,
// by the texts rule; cut to kMaxTextBytes.
std::string legacyText(std::string_view bytes);

// `text` cut to at most `limit` bytes without splitting a UTF-8 character.
void cutUtf8(std::string& text, std::size_t limit);

// "3/12" as 3 of 12, "07" as 7 of unknown (0): the number before a '/' and the count after it,
// spaces around them allowed. 0 for what is not a number from 1 to 999999.
void parsePosition(std::string_view text, int& number, int& count);
