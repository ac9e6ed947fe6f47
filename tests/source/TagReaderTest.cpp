// The tag reader on the tagged fixtures (tests/fixtures/make-tag-fixtures.py writes them byte by
// byte) and on hostile tags made here.
#include "source/tags/ApeTag.h"
#include "source/tags/Id3v2Tag.h"
#include "source/tags/TagReading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

// The largest single allocation while `gTrackAllocations` is set: hostile sizes must not reach
// operator new. (GCC takes the replacement's free for a mismatch where it inlines library code.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace {
// Constant-initialised, so it can already be read when operator new runs during static
// initialisation, before main. It is set only around the call under test, which keeps building the
// cases and gtest's own messages out of the count.
std::atomic<bool> gTrackAllocations{false};
// A maximum, not a sum: many small allocations leave it small. It is set back to 0 before each
// hostile case.
std::atomic<std::size_t> gLargestAllocation{0};
} // namespace

// Replaces the global operator new for the whole test program, so the allocations that std::vector
// and std::string make through the default allocator pass through here. The memory comes from
// malloc, which is why the deletes below must be replaced as well and call free.
void* operator new(std::size_t size) {
    if (gTrackAllocations && size > gLargestAllocation) {
        gLargestAllocation = size;
    }
    // malloc(0) may return null, which would look like a failure here; operator new has to give a
    // non-null pointer even for size 0.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
// Compilers may call this sized form when they know the object's size. It has to end in free just
// like the unsized one, or memory from malloc would go back to another allocator.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using Bytes = std::vector<std::uint8_t>;
using Values = std::vector<std::string>;

// A file that cannot be opened gives an empty vector and no error, so a caller has to check for
// emptiness itself. Binary mode keeps the bytes from being translated on platforms that alter line
// ends.
Bytes fixtureBytes(const std::string& name) {
    std::ifstream in(std::string(TUNPAK_FIXTURES_DIR) + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// One row of expectations, filled by position: reordering or inserting a member shifts the values
// in each row of the table below. An empty string, an empty list or 0 means that the reader should
// leave that field unset.
struct TagFixture {
    const char* name;
    std::string title;
    Values artists;
    std::string album;
    Values albumArtists;
    int track, trackCount, disc, discCount;
    std::string date;
    Values genres;
    std::string comment;
    bool cover;       // the fixtures' PNG, as image/png
    unsigned kinds;   // TagKind bits
    int id3v2Version; // 0 without
    // Bytes between the audio and the trailing tags that are no tag (a footer claiming more
    // bytes than the file).
    std::size_t strayBytes = 0;
};

// Where a file has several tags, the expected fields are a mix. In tag-all-three.mp3 the title
// comes from ID3v2, the album from APE and the comment from ID3v1, so a field that one tag lacks
// is filled from another, while `kinds` names all three.
const TagFixture kTagFixtures[] = {
    {"tag-none.mp3", "", {}, "", {}, 0, 0, 0, 0, "", {}, "", false, 0, 0},
    {"tag-v22-pic.mp3",
     "Twenty-Two",
     {"Old Writer"},
     "Early Tags",
     {},
     2,
     9,
     0,
     0,
     "1999",
     {"Pop"},
     "Short comment",
     true,
     kTagId3v2,
     2},
    {"tag-v23-unsync-ext.mp3",
     "\u00dcnsynced \u266a",
     {"\u00c4rtist"},
     "Album 2.3",
     {"Various"},
     7,
     0,
     1,
     2,
     "2003",
     {"Rock", "Hard Rock"},
     "",
     true,
     kTagId3v2,
     3},
    {"tag-v23-utf16-nobom.mp3",
     "No BOM Title",
     {"Marked"},
     "",
     {},
     0,
     0,
     0,
     0,
     "",
     {},
     "Plain comment",
     false,
     kTagId3v2,
     3},
    {"tag-v24-footer.mp3",
     "Vier \u2013 4",
     {"Alpha", "Beta"},
     "Album 2.4",
     {"Band"},
     4,
     4,
     2,
     0,
     "2024-05-17",
     {"Pop", "Remix"},
     "",
     true,
     kTagId3v2,
     4},
    {"tag-id3v1-cp1252.mp3",
     "Caf\u00e9 \u20ac \u201cFa\u00e7ade\u201d",
     {"Plain Artist"},
     "Version One",
     {},
     5,
     0,
     0,
     0,
     "1987",
     {"Jazz"},
     "\u00ff\u00fb\u00e0D\u0090D sync",
     false,
     kTagId3v1,
     0},
    {"tag-ape-header-id3v1.mp3",
     "APE Title",
     {"APE Artist", "Second Artist"},
     "APE Album",
     {"APE Band"},
     3,
     10,
     1,
     1,
     "2011",
     {"Jazz"},
     "APE comment",
     true,
     kTagApe | kTagId3v1,
     0},
    {"tag-ape-noheader.mp3",
     "Footer Only",
     {"Caf\u00e9 \u00ff\u00fb\u00e0D"},
     "",
     {},
     0,
     0,
     0,
     0,
     "",
     {},
     "",
     false,
     kTagApe,
     0},
    {"tag-all-three.mp3",
     "ID3v2 Title",
     {"ID3v2 Artist"},
     "APE Album",
     {},
     0,
     0,
     0,
     0,
     "1980",
     {"Rock"},
     "ID3v1 comment",
     false,
     kTagId3v2 | kTagApe | kTagId3v1,
     3},
    {"tag-overlong.mp3", "Overlong", {}, "", {}, 0, 0, 0, 0, "", {}, "", false, kTagId3v2, 3, 32},
};

class TagFixtures : public testing::TestWithParam<TagFixture> {};

TEST_P(TagFixtures, FieldsAndWhereTheAudioLies) {
    const TagFixture& f = GetParam();
    const Bytes file = fixtureBytes(f.name);
    // Stops at a missing fixture, which would otherwise show up as a row of puzzling field
    // mismatches.
    ASSERT_FALSE(file.empty()) << f.name;
    MemoryTagInput input(file);
    TrackTags tags;
    const TagExtents extents = readTrackTags(input, tags);
    EXPECT_EQ(tags.title, f.title);
    EXPECT_EQ(tags.artists, f.artists);
    EXPECT_EQ(tags.album, f.album);
    EXPECT_EQ(tags.albumArtists, f.albumArtists);
    EXPECT_EQ(tags.trackNumber, f.track);
    EXPECT_EQ(tags.trackCount, f.trackCount);
    EXPECT_EQ(tags.discNumber, f.disc);
    EXPECT_EQ(tags.discCount, f.discCount);
    EXPECT_EQ(tags.date, f.date);
    EXPECT_EQ(tags.genres, f.genres);
    EXPECT_EQ(tags.comment, f.comment);
    EXPECT_EQ(tags.kinds, f.kinds);
    EXPECT_EQ(tags.id3v2Version, f.id3v2Version);
    if (f.cover) {
        EXPECT_EQ(tags.cover.mimeType, "image/png");
        EXPECT_EQ(tags.cover.bytes, fixtureBytes("tag-cover.png"));
    } else {
        EXPECT_TRUE(tags.cover.bytes.empty());
        EXPECT_TRUE(tags.cover.mimeType.empty());
    }

    // Between the tags lie exactly the untagged file's bytes.
    const Bytes audio = fixtureBytes("tag-none.mp3");
    // Has to be an ASSERT: if the two extents overlapped, the begin iterator below would lie past
    // the end iterator and building the vector would be undefined.
    ASSERT_LE(extents.leadingBytes + extents.trailingBytes, file.size());
    const Bytes between(file.begin() + std::ptrdiff_t(extents.leadingBytes),
                        file.end() - std::ptrdiff_t(extents.trailingBytes));
    // Also an ASSERT, because std::equal below reads audio.size() bytes from `between` without
    // checking its end. For tag-overlong.mp3 the length is the audio's plus 32.
    ASSERT_EQ(between.size(), audio.size() + f.strayBytes);
    // Compares only the audio's length from the front, so stray bytes are expected behind the
    // audio and their content is not checked.
    EXPECT_TRUE(std::equal(audio.begin(), audio.end(), between.begin()));

    // Finding the tags alone gives the same extents.
    const TagExtents found = findTags(input);
    // findTags ran on the input that readTrackTags had already used, so its result must not depend
    // on where that reading stopped.
    EXPECT_EQ(found.leadingBytes, extents.leadingBytes);
    EXPECT_EQ(found.trailingBytes, extents.trailingBytes);
}

INSTANTIATE_TEST_SUITE_P(Files, TagFixtures, testing::ValuesIn(kTagFixtures),
                         [](const testing::TestParamInfo<TagFixture>& info) {
                             std::string name = info.param.name;
                             // Drops four characters at each end: "tag-v22-pic.mp3" has 15, so
                             // substr(4, 7) leaves "v22-pic", which the loop turns into "v22_pic".
                             // A fixture name without that prefix and suffix would be cut wrongly.
                             name = name.substr(4, name.size() - 8); // "tag-" ... ".mp3"
                             for (char& c : name) {
                                 // gtest accepts only letters, digits and underscores in a
                                 // parameter name. The cast is needed because std::isalnum is
                                 // undefined for negative char values.
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

// Separate from the table because TagFixture has no member for the length. As a plain TEST it runs
// under "TagFixtures", apart from the parameterised "Files/TagFixtures".
TEST(TagFixtures, TheLengthFrame) {
    const Bytes file = fixtureBytes("tag-v24-footer.mp3");
    MemoryTagInput input(file);
    TrackTags tags;
    readTrackTags(input, tags);
    EXPECT_EQ(tags.lengthMs, 1234u);
}

// The joined text needs both a title and at least one artist; with either missing the result is
// empty, not half a line. Several artists are joined by a comma and a space.
TEST(TrackTagsText, ArtistAndTitle) {
    TrackTags tags;
    tags.title = "Blue";
    EXPECT_EQ(artistAndTitle(tags), "");
    tags.artists = {"Nina"};
    EXPECT_EQ(artistAndTitle(tags), "Nina \u2013 Blue");
    tags.artists.push_back("Band");
    EXPECT_EQ(artistAndTitle(tags), "Nina, Band \u2013 Blue");
    tags.title.clear();
    EXPECT_EQ(artistAndTitle(tags), "");
}

// Tags built here, byte by byte.
Bytes synchsafe(std::uint32_t n) {
    // Seven bits per byte with the high bit clear, most significant first: 300 = 2 * 128 + 44
    // gives {0, 0, 2, 44}. Only 28 bits fit, so 0x0FFFFFFF is the largest value that survives.
    return {std::uint8_t(n >> 21 & 0x7F), std::uint8_t(n >> 14 & 0x7F), std::uint8_t(n >> 7 & 0x7F),
            std::uint8_t(n & 0x7F)};
}

// Each cast keeps the low eight bits, so 300 gives {0, 0, 1, 44}. For values below 128 this and
// synchsafe() give the same bytes.
Bytes bigEndian(std::uint32_t n) {
    return {std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)};
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Adds no terminator, so an ID takes exactly its own letters; a zero byte has to be appended where
// the layout wants one.
Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// An ID3v2 tag header claiming `size` bytes of body.
Bytes id3Header(int version, std::uint8_t flags, std::uint32_t size) {
    // Ten bytes: the mark, major version, revision 0, flags and the size. The size leaves out
    // these ten bytes, which is why the tests expect extents of 10 + body.size(). It is not
    // checked against a body, so a test can claim whatever it likes.
    return Bytes{'I', 'D', '3', std::uint8_t(version), 0, flags} + synchsafe(size);
}

// A frame whose header says `sizeField` (4 bytes as given).
Bytes frame(const std::string& id, const Bytes& sizeField, const Bytes& body) {
    // The layout of versions 3 and 4: four letters, four size bytes, two flag bytes, body. The
    // caller picks the size's encoding and may make it disagree with the body. Version 2 has
    // three-letter IDs, three size bytes and no flags, so its case below is written out by hand.
    return text(id) + sizeField + Bytes{0, 0} + body;
}

// The leading 0 is the encoding byte for Latin-1 and counts towards the frame's size: "Hi" needs a
// size of 3.
Bytes latinText(const std::string& s) {
    return Bytes{0} + text(s);
}

TrackTags readBytes(const Bytes& bytes, TagExtents* extents = nullptr) {
    MemoryTagInput input(bytes);
    TrackTags tags;
    const TagExtents found = readTrackTags(input, tags);
    if (extents) {
        *extents = found;
    }
    return tags;
}

TEST(Id3v2Hostile, ClaimedSizesAllocateNothingBeyondTheBytesThereAre) {
    // A tag claiming 256 MiB, a picture frame claiming 200 MiB, a text frame claiming 60 KiB,
    // each in a file of a few hundred bytes; and an APE tag whose cover item claims 4 GiB.
    const Bytes picture = frame("APIC", bigEndian(200u << 20), latinText("image/png") + Bytes(64));
    const Bytes title = frame("TIT2", bigEndian(60000), latinText("T"));
    // The size is little-endian. Flag value 2 marks a binary item, and the first of the 200 zero
    // bytes ends the key.
    const Bytes item =
        Bytes{0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0} + text("Cover Art (Front)") + Bytes(200);
    // An APE tag's size counts the items and the 32-byte footer. Here that is 8 + 17 + 200 + 32 =
    // 257, or bytes 1 and 1, so the footer below needs the second size byte too.
    const auto apeSize = std::uint32_t(item.size() + 32);
    const Bytes ape = item + text("APETAGEX") + Bytes{0xD0, 0x07, 0, 0} +
                      Bytes{std::uint8_t(apeSize), std::uint8_t(apeSize >> 8), 0, 0} +
                      Bytes{1, 0, 0, 0} + Bytes(12);
    const Bytes cases[] = {
        id3Header(3, 0, 0x0FFFFFFF) + picture,
        id3Header(3, 0x80, 0x0FFFFFFF) + picture, // unsynchronised: sizes read through the cursor
        id3Header(4, 0, 0x0FFFFFFF) + title,
        id3Header(2, 0, 0x0FFFFFFF) + text("PIC") + Bytes{0xFF, 0xFF, 0xFF} + Bytes(100),
        Bytes(300) + ape,
    };
    for (const Bytes& bytes : cases) {
        gLargestAllocation = 0;
        // Set only after all cases are built and the maximum is reset, and cleared before the
        // first EXPECT, so that just the reader and its small wrapper are measured.
        gTrackAllocations = true;
        TagExtents extents;
        const TrackTags tags = readBytes(bytes, &extents);
        gTrackAllocations = false;
        // The bound leaves room for a copy of the file plus 64 KiB of buffers, far below the 200
        // MiB that the picture frame claims.
        EXPECT_LT(gLargestAllocation.load(), 64u * 1024 + bytes.size());
        EXPECT_TRUE(tags.cover.bytes.empty());
        EXPECT_TRUE(tags.title.empty());
        EXPECT_EQ(extents.leadingBytes, 0u); // a tag claiming more than the file: only its header
    }
}

TEST(Id3v2Hostile, AFrameCutShortEndsTheTagAndKeepsTheFramesBefore) {
    // The tag header's size is true here; it is the second frame that claims 50 bytes where only 4
    // are left. The title before it must survive, and no partial artist may be kept.
    const Bytes body = frame("TIT2", bigEndian(3), latinText("Hi")) +
                       frame("TPE1", bigEndian(50), latinText("cut"));
    const Bytes tag = id3Header(3, 0, std::uint32_t(body.size())) + body;
    const TrackTags tags = readBytes(tag);
    EXPECT_EQ(tags.title, "Hi");
    EXPECT_TRUE(tags.artists.empty());
}

TEST(Id3v2Layout, UnreadableVersionsAreSteppedOver) {
    // Version 2 with flag 0x40 means a compressed tag, and version 5 is unknown. The body holds a
    // well-formed title frame, so a reader that went on regardless would show it.
    for (const auto& [version, flags] : {std::pair{2, 0x40}, std::pair{5, 0}}) {
        const Bytes body = frame("TIT2", bigEndian(3), latinText("Hi")) + Bytes(20);
        TagExtents extents;
        const TrackTags tags = readBytes(
            id3Header(version, std::uint8_t(flags), std::uint32_t(body.size())) + body, &extents);
        // empty() must hold although `kinds` is set: a tag that was found but gave no fields still
        // counts as empty.
        EXPECT_TRUE(tags.empty()) << version;
        EXPECT_EQ(tags.kinds, unsigned(kTagId3v2)) << version;
        // The whole tag is passed, so that its bytes are not taken for audio: 10 for the header,
        // 13 for the frame and 20 of padding make 43.
        EXPECT_EQ(extents.leadingBytes, 10 + body.size()) << version;
    }
}

TEST(Id3v2Layout, NotATag) {
    for (const Bytes& bytes : {text("ID3") + Bytes{3, 0, 0, 0, 0, 0x80, 0}, // size not synchsafe
                               text("ID3") + Bytes{0xFF, 0, 0, 0, 0, 1, 0}, // version 0xFF
                               text("ID3") + Bytes{3, 0, 0},                // cut header
                               text("TAG")}) {
        TagExtents extents;
        const TrackTags tags = readBytes(bytes, &extents);
        // A rejected header sets no kind bit and takes no leading bytes, so what it holds is left
        // to the audio side.
        EXPECT_EQ(tags.kinds, 0u);
        EXPECT_EQ(extents.leadingBytes, 0u);
    }
}

// ID3v2.4 sizes written as plain numbers by some writers: 128 has its high bit in the size's
// last byte; 300 reads as synchsafe 172, where no frame follows.
TEST(Id3v2Layout, PlainSizesInAVersion4Tag) {
    for (std::uint32_t length : {128u, 300u}) {
        // The encoding byte and length - 1 letters make a body of exactly `length` bytes.
        const Bytes first =
            frame("TIT2", bigEndian(length), latinText(std::string(length - 1, 'x')));
        // This second frame shows that reading went on at the right place: a wrong length for the
        // first would miss the artist. Its own size, 4, reads the same in both encodings.
        const Bytes body = first + frame("TPE1", synchsafe(4), latinText("Art")) + Bytes(10);
        const TrackTags tags = readBytes(id3Header(4, 0, std::uint32_t(body.size())) + body);
        EXPECT_EQ(tags.title, std::string(length - 1, 'x')) << length;
        EXPECT_EQ(tags.artists, Values{"Art"}) << length;
    }
}

TEST(Id3v2Layout, TheFirstFrameOfAKindWinsButAFrontCoverReplacesAnotherPicture) {
    const auto apic = [](std::uint8_t type, std::uint8_t fill) {
        // After the encoding byte and the MIME type come the zero that ends the type, the picture
        // type, and a zero for an empty description. The 8 fill bytes tell the pictures apart.
        const Bytes body = latinText("image/jpeg") + Bytes{0, type, 0} + Bytes(8, fill);
        return frame("APIC", bigEndian(std::uint32_t(body.size())), body);
    };
    // Type 3 is the front cover. 0xAA (type 0) is taken first and 0xBB replaces it; 0xCC is a
    // second front cover and 0xDD (type 4) is no front cover, so neither replaces 0xBB.
    const Bytes body = frame("TIT2", bigEndian(6), latinText("First")) +
                       frame("TIT2", bigEndian(7), latinText("Second")) + apic(0, 0xAA) +
                       apic(3, 0xBB) + apic(3, 0xCC) + apic(4, 0xDD);
    const TrackTags tags = readBytes(id3Header(3, 0, std::uint32_t(body.size())) + body);
    EXPECT_EQ(tags.title, "First");
    EXPECT_EQ(tags.cover.bytes, Bytes(8, 0xBB));
    EXPECT_EQ(tags.cover.mimeType, "image/jpeg");
}

TEST(Id3v2Layout, Version4ExtendedHeaderAndTagWideUnsynchronisation) {
    // Extended header of 6 bytes (its size counts itself); the tag-wide flag makes every frame
    // unsynchronised even without its own flag.
    const Bytes extended = synchsafe(6) + Bytes{1, 0};
    // The zero after 0xFF is the byte that unsynchronisation inserts, and it must vanish from the
    // title. The frame's size, 5, counts the bytes as stored, with that zero.
    const Bytes title = latinText("A") + Bytes{0xFF, 0x00, 0xE0};
    const Bytes body = extended + frame("TIT2", synchsafe(std::uint32_t(title.size())), title);
    // 0xC0 joins 0x80, unsynchronisation, with 0x40, an extended header.
    const TrackTags tags = readBytes(id3Header(4, 0xC0, std::uint32_t(body.size())) + body);
    EXPECT_EQ(tags.title, "A\u00ff\u00e0");
}

TEST(ApeLayout, ItemsBeyondTheTagEndTheReading) {
    // `size` is passed apart from the value so that an item can claim more than it holds. Only its
    // low 16 bits are written, enough for 9999.
    const auto item = [](const std::string& key, const std::string& value, std::uint32_t size) {
        return Bytes{std::uint8_t(size), std::uint8_t(size >> 8), 0, 0, 0, 0, 0, 0} + text(key) +
               Bytes{0} + text(value);
    };
    // Empty values (a text and a binary cover) are stepped over; the size beyond the tag ends it.
    Bytes emptyCover = item("Cover Art (Front)", "", 0);
    // Byte 4 is the lowest byte of the item's flags, after the four size bytes; 2 makes the item
    // binary.
    emptyCover[4] = 2;
    const Bytes items = item("Title", "Good", 4) + item("Comment", "", 0) + emptyCover +
                        item("Artist", "Bad", 9999);
    const auto size = std::uint32_t(items.size() + 32);
    // The last flag byte, 0x80, is bit 31 of a little-endian number: the claim that a header
    // exists.
    const Bytes footer = text("APETAGEX") + Bytes{0xD0, 0x07, 0, 0} +
                         Bytes{std::uint8_t(size), std::uint8_t(size >> 8), 0, 0} +
                         Bytes{4, 0, 0, 0} + Bytes{0, 0, 0, 0x80} + Bytes(8);
    TagExtents extents;
    // The footer says there is a header, but there is none: the tag is the items and footer.
    const TrackTags tags = readBytes(Bytes(100, 0x11) + items + footer, &extents);
    EXPECT_EQ(tags.title, "Good");
    EXPECT_TRUE(tags.artists.empty());
    // Trusting the header flag would give size + 32 and take 32 bytes of the filler in front for
    // part of the tag.
    EXPECT_EQ(extents.trailingBytes, size);
}

} // namespace
