#include "source/LameTag.h"

#include <cstring>

namespace {

// Field positions inside the extension: a 9-byte encoder name, then revision, low-pass, peak,
// two replay gains, flags and bit rate; the delay and padding are two 12-bit numbers there.
constexpr std::int32_t kDelayPaddingAt = 21;

// Encoders known to write the extension in this layout (the first four name bytes).
constexpr const char* kKnownEncoders[] = {"LAME", "Lavc", "Lavf"};

} // namespace

bool readLameTag(const std::uint8_t* bytes, std::int32_t available, LameTag& tag) {
    tag = LameTag{};
    if (bytes == nullptr || available < kLameTagBytes) {
        return false;
    }
    bool known = false;
    for (const char* name : kKnownEncoders) {
        known = known || std::memcmp(bytes, name, 4) == 0;
    }
    if (!known) {
        return false;
    }
    const std::uint8_t* p = bytes + kDelayPaddingAt;
    tag.present = true;
    tag.encoderDelay = (std::int32_t(p[0]) << 4) | (p[1] >> 4);
    tag.encoderPadding = (std::int32_t(p[1] & 0x0F) << 8) | p[2];
    return true;
}
