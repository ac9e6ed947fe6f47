// Texts and messages from outside that the shell turns into something it shows or acts on: a
// file's texts and paths made displayable (UTF-8 as is, else Windows-1252), and the hand-over
// message a later start sends through the local socket, in the pieces a stream delivers, and the
// Windows player's WM_COPYDATA record of a later start's path (UTF-16).
//
// Byte 0 sets where the input is cut into pieces for the hand-over reader; the rest is the text.
#include "fuzz/FuzzHarness.h"
#include "platform/instance/HandOverReader.h"
#include "ui/skin/WrappedText.h"
#include "ui/win32/CopyDataPath.h"

#include <optional>
#include <string>
#include <string_view>

namespace {

// Well-formed UTF-8 (no overlong forms, surrogates, code points past U+10FFFF, cut sequences).
bool wellFormedUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto lead = static_cast<unsigned char>(s[i]);
        std::size_t length = lead < 0x80   ? 1
                             : lead < 0xC2 ? 0
                             : lead < 0xE0 ? 2
                             : lead < 0xF0 ? 3
                             : lead < 0xF5 ? 4
                                           : 0;
        if (length == 0 || i + length > s.size()) {
            return false;
        }
        const auto second = static_cast<unsigned char>(length > 1 ? s[i + 1] : 0x80);
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
            (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

void checkDisplayText(std::string_view bytes) {
    const std::string shown = displayText(bytes);
    fuzz::expect(wellFormedUtf8(shown), "displayed text is well-formed UTF-8");
    if (wellFormedUtf8(bytes)) {
        fuzz::expect(shown == bytes, "UTF-8 is shown as it is");
    } else {
        // Windows-1252 gives every byte one character of at most three bytes.
        fuzz::expect(shown.size() <= 3 * bytes.size(), "one character per byte");
    }
    const std::string wrapped = decodeWrappedText(bytes);
    fuzz::expect(wellFormedUtf8(wrapped), "a wrapped file's text is well-formed UTF-8");
    fuzz::expect(wrapped.size() <= shown.size(), "line ends and the mark only shrink the text");
}

void checkHandOver(std::string_view bytes, std::size_t piece) {
    HandOverReader reader;
    HandOverReader::Status status = HandOverReader::Status::Incomplete;
    std::size_t fed = 0;
    while (fed < bytes.size() && status == HandOverReader::Status::Incomplete) {
        const std::size_t size = std::min(piece, bytes.size() - fed);
        status = reader.append(bytes.data() + fed, size);
        fed += size;
        fuzz::expect(reader.path().size() < kMaxHandOverBytes, "the reader holds a bounded path");
    }
    if (status == HandOverReader::Status::Complete) {
        // A complete message is exactly the path and its terminator, with nothing after it.
        const std::string& path = reader.path();
        fuzz::expect(path.find('\0') == std::string::npos, "the path holds no zero byte");
        fuzz::expect(bytes.size() > path.size() && bytes.substr(0, path.size()) == path &&
                         bytes[path.size()] == '\0',
                     "the path is the bytes before the terminator");
        fuzz::expect(fed == path.size() + 1, "the message ends at its terminator");
    }
}

void checkCopyData(std::string_view bytes) {
    const std::optional<std::string> path =
        pathFromCopyData(bytes.data(), bytes.size(), bytes.size());
    if (path) {
        fuzz::expect(!path->empty() && wellFormedUtf8(*path), "a handed path is well-formed UTF-8");
        fuzz::expect(path->find('\0') == std::string::npos, "a handed path holds no zero");
        fuzz::expect(bytes.size() >= 4 && bytes[bytes.size() - 1] == 0 &&
                         bytes[bytes.size() - 2] == 0,
                     "a handed path ends with its terminator");
    }
    fuzz::expect(!pathFromCopyData(bytes.data(), bytes.size(), bytes.size() + 2),
                 "a record whose dwData is not its size gives no path");
}

} // namespace

void fuzzOne(fuzz::Bytes input) {
    if (input.empty()) {
        return;
    }
    const std::size_t piece = std::size_t(input[0] % 64) + 1;
    const std::string_view bytes(reinterpret_cast<const char*>(input.data()) + 1, input.size() - 1);
    checkDisplayText(bytes);
    checkHandOver(bytes, piece);
    checkCopyData(bytes);
}
