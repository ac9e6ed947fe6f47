/*
 * Finds an APE tag by its footer and copies its items into a TrackTags. Both public functions go
 * through the same locating step, so they agree on whether a tag exists and how long it is.
 * Reading then walks the items from the front, sends text values and the front cover to their own
 * handlers, and stops at the first item that does not fit. Fields filled before that point are
 * kept.
 */
#include "source/tags/ApeTag.h"

#include "source/tags/Genres.h"
#include "source/tags/Id3v2Fields.h"
#include "source/tags/TagText.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::uint32_t kHasHeader = 0x80000000u;
// Marks a block as the tag's header. One found where the footer should be is refused.
constexpr std::uint32_t kIsHeader = 0x20000000u;
constexpr std::uint32_t kItemKind = 0x6; // bits 1-2: 0 text, 1 binary, 2 link
constexpr std::uint32_t kBinaryItem = 0x2;
// Items read at most, bytes of a key, bytes of a text value read.
constexpr std::uint32_t kMaxItems = 1024;
constexpr std::size_t kMaxKeyBytes = 255;
constexpr std::size_t kMaxTextValueBytes = 64 * 1024;
// Room in the cover item for the file name in front of the picture.
constexpr std::size_t kCoverNameRoom = 4096;

std::uint32_t littleEndian(const std::uint8_t* b) {
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
           std::uint32_t(b[3]) << 24;
}

struct ApeLayout {
    std::uint64_t itemsStart = 0; // first item
    std::uint64_t itemsEnd = 0;   // the footer
    std::uint32_t itemCount = 0;
    std::uint64_t totalBytes = 0; // 0: no tag
};

// Works back from the footer, whose size field counts the items and the footer but not the header.
// With end 1000, size 232 and floor 0, the items run from 768 to 968. A header at 736 raises
// totalBytes from 232 to 264.
ApeLayout locate(TagInput& input, std::uint64_t end, std::uint64_t floor) {
    ApeLayout layout;
    std::uint8_t footer[kApeFooterBytes];
    // The room is tested before the read, because end - kApeFooterBytes is unsigned and would wrap
    // for a small end.
    if (end > input.size() || end < floor + kApeFooterBytes ||
        input.readAt(end - kApeFooterBytes, footer, kApeFooterBytes) != kApeFooterBytes ||
        std::memcmp(footer, "APETAGEX", 8) != 0) {
        return layout;
    }
    const std::uint32_t version = littleEndian(footer + 8);
    const std::uint32_t size = littleEndian(footer + 12);
    const std::uint32_t flags = littleEndian(footer + 20);
    // A size that leaves no room for the footer, or claims more bytes than there are, is no tag.
    if ((version != 1000 && version != 2000) || (flags & kIsHeader) || size < kApeFooterBytes ||
        size > end - floor) {
        return layout;
    }
    layout.itemsStart = end - size;
    layout.itemsEnd = end - kApeFooterBytes;
    layout.itemCount = littleEndian(footer + 16);
    layout.totalBytes = size;
    std::uint8_t header[kApeFooterBytes];
    // The flag alone is not enough: the header is counted only when it lies above the floor and
    // carries the signature. Otherwise the tag is still accepted, without those 32 bytes.
    if ((flags & kHasHeader) && layout.itemsStart >= floor + kApeFooterBytes &&
        input.readAt(layout.itemsStart - kApeFooterBytes, header, kApeFooterBytes) ==
            kApeFooterBytes &&
        std::memcmp(header, "APETAGEX", 8) == 0) {
        layout.totalBytes += kApeFooterBytes;
    }
    return layout;
}

// Compares without regard to ASCII case. Only `key` is folded, so `name` must be given in lower
// case.
bool sameKey(std::string_view key, std::string_view name) {
    if (key.size() != name.size()) {
        return false;
    }
    for (std::size_t i = 0; i < key.size(); ++i) {
        const char a = key[i] >= 'A' && key[i] <= 'Z' ? char(key[i] - 'A' + 'a') : key[i];
        if (a != name[i]) {
            return false;
        }
    }
    return true;
}

// Splits at zero bytes and drops pieces that come out empty, so "A", zero, zero, "B" gives two
// values. The cap counts the values kept, not the pieces looked at.
std::vector<std::string> textValues(std::string_view value) {
    std::vector<std::string> values;
    while (values.size() < kMaxTextValues) {
        const std::size_t zero = value.find('\0');
        if (std::string text = legacyText(value.substr(0, zero)); !text.empty()) {
            values.push_back(std::move(text));
        }
        if (zero == std::string_view::npos) {
            break;
        }
        value.remove_prefix(zero + 1);
    }
    return values;
}

// The first item that fills a field wins, and later ones with the same key are ignored. For track
// and disc, a number of 0 counts as not filled yet.
void takeText(std::string_view key, std::string_view value, TrackTags& tags) {
    std::vector<std::string> values = textValues(value);
    if (values.empty()) {
        return;
    }
    if (sameKey(key, "title") && tags.title.empty()) {
        tags.title = values[0];
    } else if (sameKey(key, "artist") && tags.artists.empty()) {
        tags.artists = std::move(values);
    } else if (sameKey(key, "album") && tags.album.empty()) {
        tags.album = values[0];
    } else if ((sameKey(key, "album artist") || sameKey(key, "albumartist")) &&
               tags.albumArtists.empty()) {
        tags.albumArtists = std::move(values);
    } else if (sameKey(key, "track") && tags.trackNumber == 0) {
        parsePosition(values[0], tags.trackNumber, tags.trackCount);
    } else if (sameKey(key, "disc") && tags.discNumber == 0) {
        parsePosition(values[0], tags.discNumber, tags.discCount);
    } else if (sameKey(key, "year") && tags.date.empty()) {
        tags.date = values[0];
    } else if (sameKey(key, "genre") && tags.genres.empty()) {
        tags.genres = resolveGenres(values);
    } else if (sameKey(key, "comment") && tags.comment.empty()) {
        tags.comment = values[0];
    }
}

void takeCover(const std::vector<std::uint8_t>& value, TrackTags& tags) {
    const auto* zero = static_cast<const std::uint8_t*>(
        std::memchr(value.data(), 0, std::min(value.size(), kCoverNameRoom)));
    // A zero in the last byte means a name with no picture behind it.
    if (!zero || zero + 1 == value.data() + value.size()) {
        return;
    }
    const std::string_view name(reinterpret_cast<const char*>(value.data()),
                                std::size_t(zero - value.data()));
    const std::size_t dot = name.rfind('.');
    const std::span<const std::uint8_t> picture(zero + 1, value.data() + value.size());
    if (picture.size() > kMaxPictureBytes) {
        return;
    }
    tags.cover.mimeType =
        pictureMimeType(dot == std::string_view::npos ? "" : name.substr(dot + 1), picture);
    tags.cover.bytes.assign(picture.begin(), picture.end());
}

// Keeps `at` at or below itemsEnd throughout: every step forward has been checked against the
// bytes left. The unsigned subtractions from itemsEnd rely on this.
void readItems(TagInput& input, const ApeLayout& layout, TrackTags& tags) {
    std::uint64_t at = layout.itemsStart;
    std::vector<std::uint8_t> value;
    for (std::uint32_t i = 0; i < std::min(layout.itemCount, kMaxItems); ++i) {
        // Value size, flags, then the key up to its zero byte, then the value.
        std::uint8_t head[8 + kMaxKeyBytes + 1];
        if (layout.itemsEnd - at < 8 + 2) {
            return;
        }
        const std::size_t got = input.readAt(
            at, head, std::size_t(std::min<std::uint64_t>(sizeof head, layout.itemsEnd - at)));
        // The zero must lie within the bytes read, which also limits the key to kMaxKeyBytes. It
        // puts valueAt no further than itemsEnd, so the size check below cannot wrap.
        const auto* keyEnd =
            got > 8 ? static_cast<const std::uint8_t*>(std::memchr(head + 8, 0, got - 8)) : nullptr;
        if (!keyEnd) {
            return;
        }
        const std::uint32_t valueSize = littleEndian(head);
        const std::uint32_t flags = littleEndian(head + 4);
        const std::string_view key(reinterpret_cast<const char*>(head + 8),
                                   std::size_t(keyEnd - (head + 8)));
        const std::uint64_t valueAt = at + 8 + key.size() + 1;
        if (key.size() < 2 || valueSize > layout.itemsEnd - valueAt) {
            return; // a size beyond the tag: nothing after it can be found
        }
        const bool cover = sameKey(key, "cover art (front)") && (flags & kItemKind) == kBinaryItem;
        const bool text = (flags & kItemKind) == 0;
        // The limits act differently: a text beyond its limit is cut to it, while a cover beyond
        // its limit is skipped, as a cut picture would be of no use.
        const std::size_t limit = cover ? kMaxPictureBytes + kCoverNameRoom : kMaxTextValueBytes;
        // An empty value says nothing (and gives no bytes to read into).
        if (valueSize > 0 && ((cover && valueSize <= limit && tags.cover.bytes.empty()) || text)) {
            // Checked against the tag's bytes and the cap: no allocation beyond both.
            value.resize(std::min<std::size_t>(valueSize, limit));
            if (input.readAt(valueAt, value.data(), value.size()) != value.size()) {
                return;
            }
            if (cover) {
                takeCover(value, tags);
            } else {
                takeText(key, {reinterpret_cast<const char*>(value.data()), value.size()}, tags);
            }
        }
        // Advances by the stored size, not by what was read, so cut and skipped values are stepped
        // over whole. An item at 100 with a 5-byte key and a 10-byte value has its value at 114
        // and the next item at 124.
        at = valueAt + valueSize;
    }
}

} // namespace

std::uint64_t findApeTag(TagInput& input, std::uint64_t end, std::uint64_t floor) {
    return locate(input, end, floor).totalBytes;
}

std::uint64_t readApeTag(TagInput& input, std::uint64_t end, std::uint64_t floor, TrackTags& tags) {
    // Cleared before the search, so the caller gets empty tags, not old ones, when there is no
    // tag.
    tags.clear();
    const ApeLayout layout = locate(input, end, floor);
    if (layout.totalBytes == 0) {
        return 0;
    }
    tags.kinds = kTagApe;
    readItems(input, layout, tags);
    return layout.totalBytes;
}
