#include "ui/skin/WrappedText.h"

#include "source/text/OutsideText.h"

std::string decodeWrappedText(std::string_view bytes) {
    std::string text;
    if (isValidUtf8(bytes)) {
        constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
        if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
            bytes.remove_prefix(kByteOrderMark.size());
        }
        text = bytes;
    } else {
        text = decodeWindows1252(bytes);
    }
    // One pass: a megabyte of short lines must not cost a move of the rest per line.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            text[kept++] = text[i];
        }
    }
    text.resize(kept);
    return text;
}
