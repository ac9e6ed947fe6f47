/*
 * Checks a WM_COPYDATA record and converts it to UTF-8 in one pass, refusing the whole record at
 * the first broken rule instead of repairing it.
 */
#include "ui/win32/CopyDataPath.h"

#include "source/text/OutsideText.h"

std::optional<std::string> pathFromCopyData(const void* data, std::size_t byteCount,
                                            std::uintptr_t declaredBytes) {
    if (data == nullptr || byteCount % 2 != 0 || declaredBytes != byteCount) {
        return std::nullopt;
    }
    const std::size_t units = byteCount / 2;
    if (units < 2 || units > kMaxCopyDataPathUnits) {
        return std::nullopt;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    const auto unitAt = [bytes](std::size_t i) {
        return char16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    };
    if (unitAt(units - 1) != 0) {
        return std::nullopt;
    }
    std::string path;
    path.reserve(units);
    for (std::size_t i = 0; i + 1 < units; ++i) {
        const char16_t unit = unitAt(i);
        if (unit == 0) {
            return std::nullopt; // a zero inside: not one path
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // At worst this reads the final zero, which is no low surrogate, so a high one at the
            // end is refused.
            const char16_t low = unitAt(i + 1);
            if (low < 0xDC00 || low > 0xDFFF) {
                return std::nullopt;
            }
            // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the extra ++i
            // skips the low half.
            appendUtf8(path, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (low - 0xDC00));
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return std::nullopt;
        } else {
            appendUtf8(path, unit);
        }
    }
    return path;
}
