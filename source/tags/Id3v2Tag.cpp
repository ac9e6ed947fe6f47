#include "source/tags/Id3v2Tag.h"

#include "source/tags/Id3v2Fields.h"
#include "source/tags/TagCursor.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

// Frames a tag may hold before the rest is ignored: real tags hold dozens.
constexpr int kMaxFrames = 4096;
// Bytes of a text or comment frame read; what lies beyond is not read.
constexpr std::size_t kMaxTextFrameBytes = 64 * 1024;
// Room in a picture frame for its type, MIME type and description beside the picture.
constexpr std::size_t kPictureHeaderRoom = 64 * 1024;

// ID3v2.3 frame flags (second byte).
constexpr std::uint8_t kV23Compressed = 0x80;
constexpr std::uint8_t kV23Encrypted = 0x40;
constexpr std::uint8_t kV23Grouped = 0x20;
// ID3v2.4 frame flags (second byte).
constexpr std::uint8_t kV24Grouped = 0x40;
constexpr std::uint8_t kV24Compressed = 0x08;
constexpr std::uint8_t kV24Encrypted = 0x04;
constexpr std::uint8_t kV24Unsynchronised = 0x02;
constexpr std::uint8_t kV24DataLength = 0x01;

std::uint32_t synchsafe(const std::uint8_t* b) {
    return std::uint32_t(b[0] & 0x7F) << 21 | std::uint32_t(b[1] & 0x7F) << 14 |
           std::uint32_t(b[2] & 0x7F) << 7 | std::uint32_t(b[3] & 0x7F);
}

std::uint32_t bigEndian(const std::uint8_t* b, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = value << 8 | b[i];
    }
    return value;
}

bool isFrameIdByte(std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isFrameId(const std::uint8_t* id, int length) {
    return std::all_of(id, id + length, isFrameIdByte);
}

// Drops the zero the writer put after every 0xFF of an ID3v2.4 frame.
void removeUnsynchronisation(std::vector<std::uint8_t>& bytes) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (!(bytes[i] == 0 && i > 0 && bytes[i - 1] == 0xFF)) {
            bytes[kept++] = bytes[i];
        }
    }
    bytes.resize(kept);
}

class FrameReader {
  public:
    FrameReader(TagInput& tagInput, const Id3v2Header& tagHeader, std::uint64_t end)
        : input(tagInput), header(tagHeader), bodyEnd(end),
          cursor(tagInput, kId3v2HeaderBytes, end,
                 tagHeader.version < 4 && (tagHeader.flags & Id3v2Header::kUnsynchronised)),
          fields(tagHeader.version) {}

    void read(TrackTags& tags) {
        if (skipExtendedHeader()) {
            for (int frames = 0; frames < kMaxFrames && readFrame(); ++frames) {
            }
        }
        fields.finish(tags);
    }

  private:
    int idBytes() const { return header.version == 2 ? 3 : 4; }
    int headerBytes() const { return header.version == 2 ? 6 : 10; }

    bool skipExtendedHeader() {
        if (header.version == 2 || !(header.flags & Id3v2Header::kExtendedHeader)) {
            return true;
        }
        std::uint8_t size[4];
        if (cursor.read(size, 4) != 4) {
            return false;
        }
        // ID3v2.3 counts the bytes after the size; ID3v2.4 the whole extended header.
        if (header.version == 3) {
            return cursor.skip(bigEndian(size, 4));
        }
        const std::uint32_t whole = synchsafe(size);
        return whole >= 6 && cursor.skip(whole - 4);
    }

    // Whether a frame header, padding or the tag's end lies at `offset` of the input.
    bool frameBoundaryAt(std::uint64_t offset) {
        if (offset == bodyEnd) {
            return true;
        }
        std::uint8_t id[4];
        if (offset > bodyEnd || bodyEnd - offset < 4 || input.readAt(offset, id, 4) != 4) {
            return false;
        }
        return id[0] == 0 || isFrameId(id, 4);
    }

    // ID3v2.4 sizes are synchsafe, but some writers put plain big-endian numbers there: those
    // are taken when the synchsafe reading cannot be one or leads nowhere and theirs does.
    std::uint32_t v24FrameSize(const std::uint8_t* size) {
        const std::uint32_t plain = bigEndian(size, 4);
        if ((size[0] | size[1] | size[2] | size[3]) & 0x80) {
            return plain;
        }
        const std::uint32_t safe = synchsafe(size);
        if (safe != plain && !frameBoundaryAt(cursor.position() + safe) &&
            frameBoundaryAt(cursor.position() + plain)) {
            return plain;
        }
        return safe;
    }

    // One frame; false at padding, the end, or a frame that cannot be followed past.
    bool readFrame() {
        std::uint8_t head[10];
        const int headBytes = headerBytes();
        if (cursor.read(head, std::size_t(headBytes)) != std::size_t(headBytes) ||
            !isFrameId(head, idBytes())) {
            return false; // the end, padding (zeros) or damage
        }
        const std::string_view id(reinterpret_cast<const char*>(head), std::size_t(idBytes()));
        std::uint32_t size = 0;
        std::uint8_t flags = 0;
        if (header.version == 2) {
            size = bigEndian(head + 3, 3);
        } else if (header.version == 3) {
            size = bigEndian(head + 4, 4);
            flags = head[9];
        } else {
            size = v24FrameSize(head + 4);
            flags = head[9];
        }
        // A size beyond what is left cannot be stepped over: nothing after it can be found.
        if (size > cursor.rawRemaining()) {
            return false;
        }
        const Id3v2Fields::Kind kind = fields.kindOf(id);
        const bool skipped = kind == Id3v2Fields::Kind::None ||
                             (header.version == 3 && (flags & (kV23Compressed | kV23Encrypted))) ||
                             (header.version == 4 && (flags & (kV24Compressed | kV24Encrypted)));
        const std::size_t limit = kind == Id3v2Fields::Kind::Picture
                                      ? kMaxPictureBytes + kPictureHeaderRoom
                                      : kMaxTextFrameBytes;
        if (skipped || (kind == Id3v2Fields::Kind::Picture && size > limit)) {
            return cursor.skip(size);
        }
        // Checked against the bytes there are and against the cap: no allocation beyond both.
        const std::size_t wanted = std::min<std::size_t>(size, limit);
        body.resize(wanted);
        if (cursor.read(body.data(), wanted) != wanted || !cursor.skip(size - wanted)) {
            return false; // cut short by the input's end
        }
        std::size_t start = 0;
        if (header.version == 3 && (flags & kV23Grouped)) {
            start = 1;
        } else if (header.version == 4) {
            start = (flags & kV24Grouped ? 1 : 0) + (flags & kV24DataLength ? 4 : 0);
        }
        if (start > body.size()) {
            return true;
        }
        body.erase(body.begin(), body.begin() + std::ptrdiff_t(start));
        if (header.version == 4 &&
            ((flags & kV24Unsynchronised) || (header.flags & Id3v2Header::kUnsynchronised))) {
            removeUnsynchronisation(body);
        }
        fields.take(id, body);
        return true;
    }

    TagInput& input;
    const Id3v2Header& header;
    std::uint64_t bodyEnd;
    TagCursor cursor;
    Id3v2Fields fields;
    std::vector<std::uint8_t> body;
};

} // namespace

std::uint64_t Id3v2Header::totalBytes() const {
    return kId3v2HeaderBytes + std::uint64_t(size) + (version >= 4 && (flags & kFooter) ? 10 : 0);
}

bool parseId3v2Header(const std::uint8_t* bytes, std::size_t count, Id3v2Header& header) {
    if (count < std::size_t(kId3v2HeaderBytes) || bytes[0] != 'I' || bytes[1] != 'D' ||
        bytes[2] != '3' || bytes[3] == 0xFF || bytes[4] == 0xFF ||
        ((bytes[6] | bytes[7] | bytes[8] | bytes[9]) & 0x80)) {
        return false;
    }
    header.version = bytes[3];
    header.flags = bytes[5];
    header.size = synchsafe(bytes + 6);
    return true;
}

std::uint64_t readId3v2Tag(TagInput& input, TrackTags& tags) {
    tags.clear();
    std::uint8_t bytes[kId3v2HeaderBytes];
    Id3v2Header header;
    if (!parseId3v2Header(bytes, input.readAt(0, bytes, sizeof bytes), header)) {
        return 0;
    }
    // Versions yet to come may be laid out otherwise, and a compressed ID3v2.2 tag has no
    // defined compression: their bytes are stepped over unread.
    const bool readable = header.version >= 2 && header.version <= 4 &&
                          !(header.version == 2 && (header.flags & Id3v2Header::kExtendedHeader));
    if (readable) {
        const std::uint64_t bodyEnd =
            std::min<std::uint64_t>(kId3v2HeaderBytes + std::uint64_t(header.size), input.size());
        FrameReader(input, header, bodyEnd).read(tags);
    } else {
        tags.kinds = kTagId3v2;
        tags.id3v2Version = header.version;
    }
    return header.totalBytes();
}
