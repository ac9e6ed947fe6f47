/*
 * Builds complete wrapped files and checks how the trailer encoder, the track source and the MP3
 * extraction handle them. sampleContents gives a valid set of parts and writeWrapped puts it on
 * disk. Tests of bad input read those bytes back, change some of them, usually one trailer number
 * through forged, and write the result under another name before opening it. The expected offsets
 * and lengths follow from the layout: the player comes first, the MP3 region right behind it, and
 * a 76-byte trailer ends the file.
 */
#include "source/ContainerTrailer.h"
#include "source/Mp3Extraction.h"
#include "source/TrackSource.h"
#include "source/WrappedFileWriter.h"
#include "tests/source/StreamBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

Bytes fakePlayer() {
    // Tests below use this size as the literal 3000 when they work out where the MP3 region
    // starts, so change both together.
    Bytes player(3000);
    for (std::size_t i = 0; i < player.size(); ++i) {
        player[i] = std::uint8_t(i * 7 + 3); // no frame syncs: 0xFF is never followed by 0xE?/0xF?
    }
    return player;
}

WrappedFileContents sampleContents() {
    WrappedFileContents c;
    c.player = fakePlayer();
    // The 40 frames are what the tests expect from frameCount, so the count also shows that
    // decoding stops at the region's end and starts at its beginning.
    const Bytes mp3 = makeStream(kMpeg1L3Header, 40);
    c.mp3.assign(mp3.begin(), mp3.end());
    const Bytes bg = makeBmp(0x11), ctl = makeBmp(0x22);
    c.backgroundBitmap.assign(bg.begin(), bg.end());
    c.controlSheetBitmap.assign(ctl.begin(), ctl.end());
    c.scrollText = "Scrolling along";
    c.infoText = "About this track";
    c.linkText = "https://www.debian.org";
    return c;
}

std::string writeWrapped(const std::string& name, const WrappedFileContents& c) {
    const std::vector<unsigned char> bytes = buildWrappedFile(c);
    return writeTempFile(name, Bytes(bytes.begin(), bytes.end()));
}

// The trailer numbers of a wrapped file, to be forged one at a time.
enum Field {
    // The order is that of the numbers in the trailer, because forged uses the value as an index.
    // LinkLength is 11, which puts it at 8 + 4 * 11 = 52, the byte where the encoding test finds
    // linkLength.
    Mp3Offset,
    Mp3Length,
    BackgroundOffset,
    BackgroundSize,
    ControlSheetOffset,
    ControlSheetSize,
    ScrollOffset,
    ScrollLength,
    InfoOffset,
    InfoLength,
    LinkOffset,
    LinkLength
};

Bytes forged(Bytes file, Field field, std::uint32_t value) {
    // The trailer is the last 76 bytes: 8 of magic, then twelve 32-bit numbers. The file must be
    // at least that long, or the unsigned subtraction wraps. It is taken by value, so the caller's
    // good copy stays unchanged and can be forged again.
    putLittleEndian32(file, file.size() - 76 + 8 + 4 * std::size_t(field), value);
    return file;
}

TEST(ContainerTrailer, EncodesLittleEndianAfterTheMagic) {
    ContainerTrailer t;
    t.mp3Offset = 0x01020304;
    t.linkLength = 0xA0B0C0D0;
    std::uint8_t bytes[ContainerTrailer::kSize];
    encodeContainerTrailer(t, bytes);
    EXPECT_EQ(std::memcmp(bytes, "TunpakV2", 8), 0);
    // The first number starts right behind the magic, lowest byte first: 0x01020304 is stored as
    // 04 03 02 01 in bytes 8 to 11. The last of the twelve fills bytes 52 to 55.
    EXPECT_EQ(bytes[8], 0x04);
    EXPECT_EQ(bytes[11], 0x01);
    EXPECT_EQ(bytes[52], 0xD0);
    EXPECT_EQ(bytes[55], 0xA0);
}

TEST(ContainerTrailer, WrappedIsDecidedByTheMagicAlone) {
    const WrappedFileContents c = sampleContents();
    // The name does not matter: a wrapped file called .mp3 is still wrapped.
    EXPECT_TRUE(isWrappedPlayerFile(writeWrapped("named.mp3", c).c_str()));
    Bytes bytes = readFile(writeWrapped("w.exe", c));
    // Index 7 is the last character of the magic, so "TunpakV2" becomes "TunpakV3" and everything
    // else still matches a wrapped file.
    bytes[bytes.size() - 76 + 7] = '3';
    EXPECT_FALSE(isWrappedPlayerFile(writeTempFile("magic3.exe", bytes).c_str()));
    EXPECT_FALSE(isWrappedPlayerFile(writeTempFile("tiny", Bytes{'T', 'u'}).c_str()));
    EXPECT_FALSE(isWrappedPlayerFile("/nonexistent/file"));
}

TEST(ContainerProbe, ReadsRegionSkinsAndTexts) {
    const WrappedFileContents c = sampleContents();
    auto source = std::make_unique<TrackSource>();
    ASSERT_TRUE(source->open(writeWrapped("full.exe", c).c_str()));
    EXPECT_EQ(source->trackFile().regionOffset(), c.player.size());
    EXPECT_EQ(source->trackFile().regionLength(), c.mp3.size());
    EXPECT_EQ(source->trackFile().position(), (long long)c.player.size());
    // The bitmap is kept without its 14-byte BMP file header, so the comparison starts behind it.
    EXPECT_EQ(source->extras().backgroundBitmap(),
              Bytes(c.backgroundBitmap.begin() + 14, c.backgroundBitmap.end()));
    EXPECT_EQ(source->extras().controlSheetBitmap(),
              Bytes(c.controlSheetBitmap.begin() + 14, c.controlSheetBitmap.end()));
    ASSERT_NE(source->extras().scrollText(), nullptr);
    EXPECT_STREQ(source->extras().scrollText(), "Scrolling along");
    EXPECT_STREQ(source->extras().infoText(), "About this track");
    EXPECT_STREQ(source->extras().linkText(), "https://www.debian.org");
    EXPECT_EQ(source->stream().frameCount(), 40);
}

TEST(ContainerProbe, EmptyTextsAndNoSkins) {
    WrappedFileContents c = sampleContents();
    c.backgroundBitmap.clear();
    c.controlSheetBitmap.clear();
    c.scrollText.clear();
    c.infoText.clear();
    c.linkText.clear();
    auto source = std::make_unique<TrackSource>();
    ASSERT_TRUE(source->open(writeWrapped("bare.exe", c).c_str()));
    EXPECT_TRUE(source->extras().backgroundBitmap().empty());
    EXPECT_TRUE(source->extras().controlSheetBitmap().empty());
    ASSERT_NE(source->extras().scrollText(), nullptr); // empty, not none
    EXPECT_STREQ(source->extras().scrollText(), "");
    EXPECT_STREQ(source->extras().infoText(), "");
    EXPECT_STREQ(source->extras().linkText(), "");
}

TEST(ContainerProbe, PlainFileKeepsSkinsAndAboutTextsButHasNoScrollText) {
    auto source = std::make_unique<TrackSource>();
    ASSERT_TRUE(source->open(writeWrapped("first.exe", sampleContents()).c_str()));
    const std::string plain = writeTempFile("plain.mp3", makeStream(kMpeg1L3Header, 20));
    // The same source object opens the second file; a new one would have no skins or texts to keep
    // from the first.
    ASSERT_TRUE(source->open(plain.c_str()));
    EXPECT_EQ(source->trackFile().regionOffset(), 0u);
    EXPECT_EQ(source->trackFile().regionLength(), 20u * 417);
    EXPECT_FALSE(source->extras().backgroundBitmap().empty());
    EXPECT_FALSE(source->extras().controlSheetBitmap().empty());
    EXPECT_STREQ(source->extras().infoText(), "About this track");
    EXPECT_EQ(source->extras().scrollText(), nullptr);
}

TEST(ContainerProbe, SkinWithoutBmHeaderIsNoneAndTheRestIsRead) {
    WrappedFileContents c = sampleContents();
    c.backgroundBitmap[0] = 'X';
    auto source = std::make_unique<TrackSource>();
    ASSERT_TRUE(source->open(writeWrapped("badskin.exe", c).c_str()));
    EXPECT_TRUE(source->extras().backgroundBitmap().empty());
    EXPECT_FALSE(source->extras().controlSheetBitmap().empty());
    EXPECT_STREQ(source->extras().linkText(), "https://www.debian.org");
}

TEST(ContainerProbe, UninterpretedTrailerBytesChangeNothing) {
    Bytes bytes = readFile(writeWrapped("spare.exe", sampleContents()));
    // The magic and the twelve numbers take 8 + 48 = 56 of the 76 bytes, which leaves these last
    // 20 without a meaning.
    for (std::size_t i = bytes.size() - 20; i < bytes.size(); ++i) {
        bytes[i] = 0xFF;
    }
    auto source = std::make_unique<TrackSource>();
    ASSERT_TRUE(source->open(writeTempFile("spare2.exe", bytes).c_str()));
    EXPECT_EQ(source->stream().frameCount(), 40);
    EXPECT_STREQ(source->extras().infoText(), "About this track");
}

TEST(ContainerProbe, LongTextsAreCutToTheirFields) {
    WrappedFileContents c = sampleContents();
    c.infoText.assign(5000, 'i');
    c.linkText.assign(2000, 'l');
    // 70000 is more than 16 bits can count (65535), so a length narrowed on the way would show up.
    // The scroll text is expected whole, unlike the other two.
    c.scrollText.assign(70000, 's');
    auto source = std::make_unique<TrackSource>();
    ASSERT_TRUE(source->open(writeWrapped("long.exe", c).c_str()));
    EXPECT_EQ(std::strlen(source->extras().infoText()), 1023u);
    EXPECT_EQ(std::strlen(source->extras().linkText()), 511u);
    EXPECT_EQ(std::strlen(source->extras().scrollText()), 70000u);
}

// A trailer comes from outside: offsets and sizes beyond the file must stay harmless.
struct ForgeCase {
    const char* what;
    Field field;
    std::uint32_t value;
};

// Each of these must still open, since the MP3 region keeps a valid start; a forged Mp3Offset
// makes open fail and has its own test. The values near 4 GiB wrap when added to an offset in 32
// bits, and 0xFFFFFFF0 read as signed is -16, while 0x7FFFFFF0 stays positive.
const ForgeCase kForgeCases[] = {
    {"skin size near 4 GiB", BackgroundSize, 0xFFFFFFF0u},
    {"skin offset near 4 GiB", ControlSheetOffset, 0xFFFFFF00u},
    {"skin size below its header", BackgroundSize, 5},
    {"scroll length near 4 GiB", ScrollLength, 0xFFFFFFFFu},
    {"scroll offset beyond the file", ScrollOffset, 0x7FFFFFF0u},
    {"info length near 4 GiB", InfoLength, 0xFFFFFFFFu},
    {"info offset beyond the file", InfoOffset, 0xFFFFFFF0u},
    {"link length near 4 GiB", LinkLength, 0xFFFFFFFFu},
    {"mp3 length near 4 GiB", Mp3Length, 0xFFFFFFFFu},
};

TEST(ContainerProbe, ForgedTrailersReadNothingOutsideTheFile) {
    const Bytes good = readFile(writeWrapped("good.exe", sampleContents()));
    for (const ForgeCase& f : kForgeCases) {
        const std::string path = writeTempFile("forged.exe", forged(good, f.field, f.value));
        auto source = std::make_unique<TrackSource>();
        const bool opened = source->open(path.c_str());
        EXPECT_TRUE(opened) << f.what;
        // Widened before adding, so that a sum beyond 32 bits can't wrap round to a small number
        // and pass.
        EXPECT_LE((long long)source->trackFile().regionOffset() +
                      source->trackFile().regionLength(),
                  (long long)good.size())
            << f.what;
        // A forged scroll text may be given as none, and strlen must not get a null pointer.
        if (source->extras().scrollText()) {
            EXPECT_LE(std::strlen(source->extras().scrollText()), good.size()) << f.what;
        }
    }
}

TEST(ContainerProbe, ForgedSkinSizesGiveNoBitmap) {
    const Bytes good = readFile(writeWrapped("good2.exe", sampleContents()));
    auto source = std::make_unique<TrackSource>();
    ASSERT_TRUE(
        source->open(writeTempFile("f1.exe", forged(good, BackgroundSize, 0xFFFFFFF0u)).c_str()));
    EXPECT_TRUE(source->extras().backgroundBitmap().empty());
    EXPECT_FALSE(source->extras().controlSheetBitmap().empty());
}

TEST(ContainerProbe, RegionBeyondTheFileDoesNotOpen) {
    const Bytes good = readFile(writeWrapped("good3.exe", sampleContents()));
    auto source = std::make_unique<TrackSource>();
    EXPECT_FALSE(
        source->open(writeTempFile("f2.exe", forged(good, Mp3Offset, 0xFFFFFF00u)).c_str()));
    EXPECT_EQ(source->lastOpenError(), OpenError::TooShort);
    EXPECT_EQ(source->trackFile().regionLength(), 0u);
    // The null buffer is allowed here because after a failed open nothing is decoded, so nothing
    // is written to it.
    EXPECT_EQ(source->decodeNextFrame(nullptr).bytes, 0);
}

TEST(ContainerProbe, RegionLengthIsCutToTheFile) {
    const Bytes good = readFile(writeWrapped("good4.exe", sampleContents()));
    auto source = std::make_unique<TrackSource>();
    ASSERT_TRUE(
        source->open(writeTempFile("f3.exe", forged(good, Mp3Length, 0xFFFFFFFFu)).c_str()));
    // The region runs from the end of the 3000-byte player to the end of the file, so it now takes
    // in the skins, texts and trailer as well.
    EXPECT_EQ(source->trackFile().regionLength(), good.size() - 3000);
}

TEST(Extraction, CopiesTheRegionByteForByte) {
    WrappedFileContents c = sampleContents();
    c.mp3.resize(2500); // three chunks: 1024, 1024, 452
    for (std::size_t i = 0; i < c.mp3.size(); ++i) {
        // i * 13 alone repeats every 256 bytes, which would make all 1024-byte chunks alike.
        // Adding i / 256 tells them apart: byte 0 is 0 and byte 1024 is 4, so a repeated or
        // swapped chunk is noticed.
        c.mp3[i] = std::uint8_t(i * 13 + i / 256);
    }
    const std::string out = tempPath("extracted.mp3");
    ASSERT_EQ(extractMp3Region(writeWrapped("x.exe", c).c_str(), out.c_str()), ExtractResult::Done);
    EXPECT_EQ(readFile(out), Bytes(c.mp3.begin(), c.mp3.end()));
}

TEST(Extraction, RegionOfWholeChunksAndEmptyRegion) {
    // The longest comes first and all three write to the same output path, so the empty region
    // also shows that an existing file is cut to nothing: leftovers would give 2048.
    for (std::size_t length : {std::size_t(2048), std::size_t(0), std::size_t(1)}) {
        WrappedFileContents c = sampleContents();
        c.mp3.assign(length, 0x5A);
        const std::string out = tempPath("extracted2.mp3");
        ASSERT_EQ(extractMp3Region(writeWrapped("x2.exe", c).c_str(), out.c_str()),
                  ExtractResult::Done);
        EXPECT_EQ(readFile(out).size(), length);
    }
}

TEST(Extraction, RegionClaimedBeyondTheFileGivesWhatIsThere) {
    Bytes bytes = readFile(writeWrapped("x3.exe", sampleContents()));
    bytes = forged(bytes, Mp3Length, 0xFFFFFFFFu);
    const std::string out = tempPath("extracted3.mp3");
    ASSERT_EQ(extractMp3Region(writeTempFile("x4.exe", bytes).c_str(), out.c_str()),
              ExtractResult::Done);
    // Forging changes a number in place, so the size is still that of the wrapped file, and all of
    // it behind the player is copied.
    EXPECT_EQ(readFile(out).size(), bytes.size() - 3000);
}

TEST(Extraction, Failures) {
    const std::string wrapped = writeWrapped("x5.exe", sampleContents());
    const std::string plain = writeTempFile("x5.mp3", makeStream(kMpeg1L3Header, 12));
    const std::string out = tempPath("extracted4.mp3");
    EXPECT_EQ(extractMp3Region("/nonexistent/a.exe", out.c_str()), ExtractResult::SourceUnreadable);
    EXPECT_EQ(extractMp3Region(plain.c_str(), out.c_str()), ExtractResult::NotWrapped);
    EXPECT_EQ(extractMp3Region(wrapped.c_str(), "/nonexistent/dir/out.mp3"),
              ExtractResult::CannotCreate);
    // On Linux this device opens normally but fails writes as if the disk were full, which
    // separates WriteFailed from CannotCreate. Where it can't be opened, the check is skipped.
    if (FILE* full = std::fopen("/dev/full", "wb")) {
        std::fclose(full);
        EXPECT_EQ(extractMp3Region(wrapped.c_str(), "/dev/full"), ExtractResult::WriteFailed);
    }
}

} // namespace
