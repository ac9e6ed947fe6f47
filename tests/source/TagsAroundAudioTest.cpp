// Tags are not audio: an ID3v2 tag of any version in front of a stream, APE and ID3v1 tags
// behind it, change neither its length, its sample count, its PCM nor where a seek lands, even
// when their bytes look like frames. And the track source reads them at open.
#include "source/TrackSource.h"
#include "tests/source/StreamBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::string fixture(const std::string& name) {
    return std::string(TUNPAK_FIXTURES_DIR) + "/" + name;
}

struct Decoded {
    bool opened = false;
    std::int32_t frameCount = 0;
    std::uint64_t totalSamples = 0;
    float durationSeconds = 0;
    std::vector<std::int16_t> pcm;
    std::vector<std::int16_t> afterSeek; // decoded from a seek to kSeekSample on
};

constexpr std::uint64_t kSeekSample = 5 * 1152 + 300;

Decoded decode(const std::string& path, bool gapless) {
    static std::int16_t pcm[kMaxFramePcmBytes / 2];
    Decoded d;
    auto source = std::make_unique<TrackSource>();
    source->setGapless(gapless);
    d.opened = source->open(path.c_str());
    if (!d.opened) {
        return d;
    }
    d.frameCount = source->stream().frameCount();
    d.totalSamples = source->stream().totalSamples();
    d.durationSeconds = source->stream().durationSeconds();
    while (const int bytes = source->decodeNextFrame(pcm).bytes) {
        d.pcm.insert(d.pcm.end(), pcm, pcm + bytes / 2);
    }
    // As the player seeks: move, then restart the decoder.
    source->seekToSample(kSeekSample);
    source->restartDecoder();
    while (const int bytes = source->decodeNextFrame(pcm).bytes) {
        d.afterSeek.insert(d.afterSeek.end(), pcm, pcm + bytes / 2);
    }
    return d;
}

void expectSameAudio(const Decoded& tagged, const Decoded& plain, const std::string& what) {
    ASSERT_TRUE(tagged.opened) << what;
    EXPECT_EQ(tagged.frameCount, plain.frameCount) << what;
    EXPECT_EQ(tagged.totalSamples, plain.totalSamples) << what;
    EXPECT_EQ(tagged.durationSeconds, plain.durationSeconds) << what;
    EXPECT_EQ(tagged.pcm.size(), plain.pcm.size()) << what << ": samples";
    EXPECT_TRUE(tagged.pcm == plain.pcm) << what << ": PCM";
    EXPECT_EQ(tagged.afterSeek.size(), plain.afterSeek.size()) << what << ": samples after a seek";
    EXPECT_TRUE(tagged.afterSeek == plain.afterSeek) << what << ": PCM after a seek";
}

// The tagged fixtures hold the same twelve frames as tag-none.mp3.
class TaggedFixture : public testing::TestWithParam<const char*> {};

TEST_P(TaggedFixture, DecodesAsTheUntaggedAudio) {
    for (bool gapless : {true, false}) {
        const Decoded plain = decode(fixture("tag-none.mp3"), gapless);
        ASSERT_TRUE(plain.opened);
        ASSERT_EQ(plain.frameCount, 12);
        expectSameAudio(decode(fixture(GetParam()), gapless), plain,
                        std::string(GetParam()) + (gapless ? "" : " (gapless off)"));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, TaggedFixture,
                         testing::Values("tag-v22-pic.mp3", "tag-v23-unsync-ext.mp3",
                                         "tag-v23-utf16-nobom.mp3", "tag-v24-footer.mp3",
                                         "tag-id3v1-cp1252.mp3", "tag-ape-header-id3v1.mp3",
                                         "tag-ape-noheader.mp3", "tag-all-three.mp3"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             name = name.substr(4, name.size() - 8);
                             for (char& c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

// Tags made here around encoder-made streams: each holds a whole frame of the stream's own kind
// (32 kbit/s, 104 bytes, empty side information), which a decoder that read it would play.
Bytes falseFrame() {
    return makeFrame(0xFFFB1044, 104);
}

Bytes id3v1WithFrameInTitle() {
    Bytes tag = {'T', 'A', 'G'};
    append(tag, falseFrame());
    tag.resize(125, 0);
    append(tag, {0, 7, 17}); // ID3v1.1: track 7, Rock
    return tag;
}

Bytes apeTag(bool header) {
    Bytes item = {104, 0, 0, 0, 2, 0, 0, 0, 'J', 'u', 'n', 'k', 0};
    append(item, falseFrame());
    const auto size = std::uint32_t(item.size() + 32);
    const auto block = [size](std::uint32_t flags) {
        Bytes b = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
        b.resize(32, 0);
        putLittleEndian32(b, 8, 2000);
        putLittleEndian32(b, 12, size);
        putLittleEndian32(b, 16, 1);
        putLittleEndian32(b, 20, flags);
        return b;
    };
    Bytes tag = header ? block(0xA0000000u) : Bytes{};
    append(tag, item);
    append(tag, block(header ? 0x80000000u : 0));
    return tag;
}

// An ID3v2 tag of `version` whose body ends in a false frame (padding, as far as the tag goes).
Bytes id3v2WithFrameInside(int version, bool footer) {
    Bytes body(200, 0);
    append(body, falseFrame());
    Bytes tag = makeId3Tag(version, std::uint32_t(body.size()));
    std::copy(body.begin(), body.end(), tag.begin() + 10);
    if (footer) {
        tag[5] = 0x10;
        Bytes end(tag.begin(), tag.begin() + 10);
        end[0] = '3', end[1] = 'D', end[2] = 'I';
        append(tag, end);
    }
    return tag;
}

struct Wrapping {
    const char* what;
    Bytes before;
    Bytes after;
};

TEST(TagsAroundAudio, AddingTagsChangesNeitherTheSamplesNorThePcm) {
    const std::vector<Wrapping> wrappings = {
        {"ID3v1 with a frame in its title", {}, id3v1WithFrameInTitle()},
        {"APE with header, then ID3v1",
         {},
         [] {
             Bytes b = apeTag(true);
             append(b, id3v1WithFrameInTitle());
             return b;
         }()},
        {"APE without header", {}, apeTag(false)},
        {"ID3v2.2 in front", id3v2WithFrameInside(2, false), {}},
        {"ID3v2.3 in front", id3v2WithFrameInside(3, false), {}},
        {"ID3v2.4 with a footer in front", id3v2WithFrameInside(4, true), {}},
        {"ID3v2.4 in front, APE and ID3v1 behind", id3v2WithFrameInside(4, false),
         [] {
             Bytes b = apeTag(true);
             append(b, id3v1WithFrameInTitle());
             return b;
         }()},
    };
    // Constant rate without a header, constant rate with a LAME tag (gapless), variable rate
    // with a Xing table, and Layer II.
    for (const char* name : {"l3-m1-44100-js-128-cbr.mp3", "l3-m1-44100-js-128-cbr-info.mp3",
                             "l3-m1-44100-js-v2-vbr.mp3", "l2-m1-44100-st-192.mp2"}) {
        const Bytes stream = readFile(fixture(name));
        for (bool gapless : {true, false}) {
            const Decoded plain = decode(fixture(name), gapless);
            ASSERT_TRUE(plain.opened) << name;
            for (const Wrapping& w : wrappings) {
                Bytes file = w.before;
                append(file, stream);
                append(file, w.after);
                expectSameAudio(decode(writeTempFile("tagged.mp3", file), gapless), plain,
                                std::string(name) + ", " + w.what +
                                    (gapless ? "" : ", gapless off"));
            }
        }
    }
}

// A tag that claims more bytes than the file: only its header is passed, and the frames behind
// its real bytes still play.
TEST(TagsAroundAudio, ATagClaimingMoreThanTheFileHasOnlyItsHeaderPassed) {
    for (int version : {2, 3, 4}) {
        Bytes file = makeId3Tag(version, 100);
        file[6] = 0x7F; // 0x0FE00064 bytes claimed
        append(file, makeStream(kMpeg1L3Header, 30));
        auto source = std::make_unique<TrackSource>();
        ASSERT_TRUE(source->open(writeTempFile("claiming.mp3", file).c_str())) << version;
        EXPECT_EQ(source->trackFile().position(), 10) << version;
        EXPECT_EQ(source->stream().audioStart(), 110) << version;
    }
}

// In a wrapped player file the tags lie inside the MP3 region: its end, not the file's, is
// where they end.
TEST(TagsAroundAudio, InsideAWrappedFilesRegion) {
    const Decoded plain = decode(fixture("tag-none.mp3"), true);
    const Bytes tagged = readFile(fixture("tag-all-three.mp3"));
    Bytes wrapped(3000, 0x11);
    append(wrapped, tagged);
    Bytes trailer = {'T', 'u', 'n', 'p', 'a', 'k', 'V', '2'};
    trailer.resize(76, 0);
    putLittleEndian32(trailer, 8, 3000);
    putLittleEndian32(trailer, 12, std::uint32_t(tagged.size()));
    append(wrapped, trailer);
    const std::string path = writeTempFile("wrapped-tags", wrapped);
    expectSameAudio(decode(path, true), plain, "wrapped");

    // The tags are read there too: ID3v2 at the region's start, APE and ID3v1 at its end.
    auto source = std::make_unique<TrackSource>();
    ASSERT_TRUE(source->open(path.c_str()));
    EXPECT_EQ(source->tags().title, "ID3v2 Title");
    EXPECT_EQ(source->tags().album, "APE Album");
    EXPECT_EQ(source->tags().date, "1980");
    EXPECT_EQ(source->tags().kinds, unsigned(kTagId3v2 | kTagApe | kTagId3v1));
}

TEST(TagsAroundAudio, ReadOnlyWhenAsked) {
    auto source = std::make_unique<TrackSource>();
    ASSERT_TRUE(source->open(fixture("tag-all-three.mp3").c_str()));
    EXPECT_EQ(source->tags().title, "ID3v2 Title");
    // A source that only checks the format finds the tags' bytes but keeps none of their fields.
    source->setReadsTags(false);
    ASSERT_TRUE(source->open(fixture("tag-all-three.mp3").c_str()));
    EXPECT_TRUE(source->tags().empty());
    EXPECT_EQ(source->stream().frameCount(), 12);
    // A file that cannot be opened leaves no tags of the one before.
    source->setReadsTags(true);
    ASSERT_TRUE(source->open(fixture("tag-all-three.mp3").c_str()));
    EXPECT_FALSE(source->open(fixture("no-such-file.mp3").c_str()));
    EXPECT_TRUE(source->tags().empty());
}

} // namespace
