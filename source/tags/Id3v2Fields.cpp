/*
 * Turns the bodies of one tag's frames into the fields of a TrackTags. kindOf sorts a frame by its
 * id, and take hands the body to the matching parser, which reads the encoding byte first and
 * drops the frame when that byte is unknown. Results gather in `found`, while the two possible
 * dates wait in members of their own until finish chooses between them and moves everything out.
 */
#include "source/tags/Id3v2Fields.h"

#include "source/tags/Genres.h"
#include "source/tags/TagText.h"

#include <algorithm>
#include <cstring>

namespace {

// Picture type of a front cover (APIC/PIC).
constexpr std::uint8_t kFrontCover = 3;

struct FrameName {
    const char* v22;
    const char* v23;
};
// The frames kept, by the names each version gives them (TDRC is 2.4's TYER).
enum Field { Title, Artists, Album, AlbumArtists, Track, Disc, Year, RecordingTime, Genre, Length };
// The rows must stay in the order of Field: textField returns a row's index and takeText casts it
// to a Field. A null name means that version has no such frame.
constexpr FrameName kTextFrames[] = {
    {"TT2", "TIT2"}, {"TP1", "TPE1"}, {"TAL", "TALB"},   {"TP2", "TPE2"}, {"TRK", "TRCK"},
    {"TPA", "TPOS"}, {"TYE", "TYER"}, {nullptr, "TDRC"}, {"TCO", "TCON"}, {"TLE", "TLEN"},
};

// The id's length picks the column: three characters are compared with the v22 names, other
// lengths with the v23 ones. The result is the Field's number, or -1 for an id that is not a kept
// text frame.
int textField(std::string_view id) {
    for (int i = 0; i < int(std::size(kTextFrames)); ++i) {
        const char* name = id.size() == 3 ? kTextFrames[i].v22 : kTextFrames[i].v23;
        if (name && id == name) {
            return i;
        }
    }
    return -1;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return out;
}

std::string sniffedMimeType(std::span<const std::uint8_t> b) {
    // The size is checked before the comparison, so data shorter than a signature cannot match it.
    // Measuring with strlen works because none of the signatures holds a zero byte.
    const auto starts = [b](const char* magic, std::size_t at = 0) {
        const std::size_t n = std::strlen(magic);
        return b.size() >= at + n && std::memcmp(b.data() + at, magic, n) == 0;
    };
    if (starts("\xFF\xD8\xFF")) {
        return "image/jpeg";
    }
    if (starts("\x89PNG\r\n\x1A\n")) {
        return "image/png";
    }
    if (starts("GIF87a") || starts("GIF89a")) {
        return "image/gif";
    }
    // Four bytes of length lie between "RIFF" and the form name, hence offset 8.
    if (starts("RIFF") && starts("WEBP", 8)) {
        return "image/webp";
    }
    if (starts("BM")) {
        return "image/bmp";
    }
    return {};
}

std::uint32_t parseMilliseconds(std::string_view text) {
    std::uint64_t ms = 0;
    for (char c : text) {
        // Testing `ms` before each further digit keeps the 64-bit product from overflowing. A
        // value that passes the limit on its last digit, such as 4294967296, is caught by the
        // check after the loop; both ways give 0, which takeText treats as no length.
        if (c < '0' || c > '9' || ms > 0xFFFFFFFFu) {
            return 0;
        }
        ms = ms * 10 + std::uint64_t(c - '0');
    }
    return ms <= 0xFFFFFFFFu ? std::uint32_t(ms) : 0;
}

} // namespace

std::string pictureMimeType(std::string_view declared, std::span<const std::uint8_t> bytes) {
    std::string mime = lower(declared);
    if (mime == "jpg" || mime == "jpeg" || mime == "image/jpg") {
        return "image/jpeg";
    }
    if (mime == "png" || mime == "gif" || mime == "bmp" || mime == "webp") {
        return "image/" + mime;
    }
    // Other declared types are kept only in the form "image/" plus at least one character, all
    // from a small set. Anything else, "image/x y" for instance, falls through to the picture's
    // own first bytes.
    if (mime.size() > 6 && mime.compare(0, 6, "image/") == 0 &&
        std::all_of(mime.begin(), mime.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
                   c == '+' || c == '-';
        })) {
        return mime;
    }
    mime = sniffedMimeType(bytes);
    return mime.empty() ? "application/octet-stream" : mime;
}

Id3v2Fields::Kind Id3v2Fields::kindOf(std::string_view id) const {
    if (id == "COMM" || id == "COM") {
        return Kind::Comment;
    }
    if (id == "APIC" || id == "PIC") {
        return Kind::Picture;
    }
    return textField(id) >= 0 ? Kind::Text : Kind::None;
}

void Id3v2Fields::take(std::string_view id, std::span<const std::uint8_t> body) {
    switch (kindOf(id)) {
    case Kind::Text:
        takeText(id, body);
        break;
    case Kind::Comment:
        takeComment(body);
        break;
    case Kind::Picture:
        takePicture(body);
        break;
    case Kind::None:
        break;
    }
}

void Id3v2Fields::takeText(std::string_view id, std::span<const std::uint8_t> body) {
    TextEncoding encoding;
    if (body.empty() || !textEncodingFromByte(body[0], encoding)) {
        return;
    }
    std::vector<std::string> values = decodeTextValues(encoding, body.subspan(1));
    if (values.empty()) {
        return;
    }
    // Only ID3v2.4 separates values by terminators; before it, what follows one is ignored.
    if (version < 4) {
        // Shrinking to one is valid because an empty list has already returned.
        values.resize(1);
    }
    // Fills a field only while it is empty, so a frame that yielded nothing, such as a genre that
    // resolves to no name, leaves room for a later one.
    const auto keep = [](auto& field, auto value) {
        if (field.empty()) {
            field = std::move(value);
        }
    };
    // The index cannot be -1 here: take calls this method only for ids that kindOf found in the
    // table.
    switch (Field(textField(id))) {
    case Title:
        keep(found.title, values[0]);
        break;
    case Artists:
        keep(found.artists, values);
        break;
    case Album:
        keep(found.album, values[0]);
        break;
    case AlbumArtists:
        keep(found.albumArtists, values);
        break;
    case Track:
        // Zero stands for "not set", so a frame whose number does not parse leaves the next one
        // its chance. The count is taken from the same frame as the number.
        if (found.trackNumber == 0) {
            parsePosition(values[0], found.trackNumber, found.trackCount);
        }
        break;
    case Disc:
        if (found.discNumber == 0) {
            parsePosition(values[0], found.discNumber, found.discCount);
        }
        break;
    case Year:
        keep(year, values[0]);
        break;
    case RecordingTime:
        keep(recordingTime, values[0]);
        break;
    case Genre:
        keep(found.genres, resolveGenres(values));
        break;
    case Length:
        if (found.lengthMs == 0) {
            found.lengthMs = parseMilliseconds(values[0]);
        }
        break;
    }
}

void Id3v2Fields::takeComment(std::span<const std::uint8_t> body) {
    // Encoding, a three-letter language, a short description, the text.
    TextEncoding encoding;
    // Four bytes are the encoding and the language; the description starts at offset 4.
    if (body.size() < 4 || !textEncodingFromByte(body[0], encoding)) {
        return;
    }
    const TerminatedSplit description = splitAtTerminator(encoding, body.subspan(4));
    const bool described = !description.text.empty();
    // Players keep their own numbers in described comments ("iTunNORM", "iTunSMPB"): only an
    // undescribed comment is the listener's, and a described one serves only without it.
    if (!found.comment.empty() && (described || !commentDescribed)) {
        return;
    }
    if (described && decodeText(encoding, description.text).rfind("iTun", 0) == 0) {
        return;
    }
    // Empty text changes neither the comment nor its flag, so a blank undescribed comment does not
    // displace a described one.
    std::string text = decodeText(encoding, description.rest);
    if (!text.empty()) {
        found.comment = std::move(text);
        commentDescribed = described;
    }
}

void Id3v2Fields::takePicture(std::span<const std::uint8_t> body) {
    // APIC: encoding, MIME type (Latin-1, terminated), picture type, description, data.
    // PIC (ID3v2.2): encoding, a three-letter image format, picture type, description, data.
    TextEncoding encoding;
    if (body.size() < 2 || !textEncodingFromByte(body[0], encoding)) {
        return;
    }
    std::string_view format;
    std::span<const std::uint8_t> rest;
    if (version == 2) {
        // One byte of encoding, three of format and one of picture type make five, so `rest` below
        // holds at least the type.
        if (body.size() < 5) {
            return;
        }
        format = std::string_view(reinterpret_cast<const char*>(body.data()) + 1, 3);
        rest = body.subspan(4);
    } else {
        // The MIME type is split as Latin-1 whatever the encoding byte says; that byte governs
        // only the description further on.
        const TerminatedSplit mime = splitAtTerminator(TextEncoding::Latin1, body.subspan(1));
        format =
            std::string_view(reinterpret_cast<const char*>(mime.text.data()), mime.text.size());
        rest = mime.rest;
    }
    if (rest.empty() || format == "-->") { // "-->": the data is a link, not a picture
        return;
    }
    const std::uint8_t type = rest[0];
    // Without a terminator after the description, `rest` comes back empty and the frame is
    // dropped, as there is no telling where the picture begins.
    const std::span<const std::uint8_t> data = splitAtTerminator(encoding, rest.subspan(1)).rest;
    if (data.empty() || data.size() > kMaxPictureBytes) {
        return;
    }
    const bool front = type == kFrontCover;
    // A kept front cover is final, and a kept picture of another type gives way only to a front
    // cover.
    if (!found.cover.bytes.empty() && (frontCover || !front)) {
        return;
    }
    found.cover.mimeType = pictureMimeType(format, data);
    found.cover.bytes.assign(data.begin(), data.end());
    frontCover = front;
}

// Call once, after the last frame: `year`, `recordingTime` and the two flags are not reset, so an
// object serves one tag. `found` is cleared because a moved-from value has no defined content.
void Id3v2Fields::finish(TrackTags& tags) {
    found.date = !recordingTime.empty() ? recordingTime : year;
    found.kinds |= kTagId3v2;
    found.id3v2Version = version;
    tags = std::move(found);
    found.clear();
}
