/*
 * Replays scripted moves, skips, peeks and seeks on an opened TrackSource and compares the bytes
 * and the position after each step with an in-memory copy of the file. The tables aim at the edges
 * of the read-ahead window, of the MP3 region and of the file itself. Steps of one case share one
 * source, so the window a peek leaves behind decides whether the next one is served from memory or
 * refills. Two tests change the file on disk behind or between opens, and the last drives
 * ReadAheadFile directly to check which reads move its window.
 */
#include "source/ReadAheadFile.h"
#include "source/TrackSource.h"
#include "source/WrappedFileWriter.h"
#include "tests/source/StreamBuilder.h"
#include "tests/source/TrackSourceTestPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr long long kWindow = kReadAheadBytes;
// Ten below the largest offset, so adding a skip of 100 or a peek of 1441 bytes would overflow a
// long long. The cases using it expect the position to stay and the peek to return 0.
constexpr long long kFar = std::numeric_limits<long long>::max() - 10;
// True where long has 64 bits. With a 32-bit long, the cast in the Skip step would cut -kFar down
// to another number, so the table then returns to 0 by MoveTo instead.
constexpr bool kLongSpansFar = std::numeric_limits<long>::max() >= kFar;

// Bytes that differ from their neighbours far around, so that a read from the wrong offset
// shows; the first twelve frames are a plain Layer III stream, so that the file opens.
Bytes patternedTrack(std::size_t size) {
    // `size` must be at least 12 * 417 = 5004 bytes, or copying the frames in would write past the
    // end.
    Bytes file(size);
    for (std::size_t i = 0; i < size; ++i) {
        // The unsigned product wraps modulo 2^32, which is well defined, and the byte kept is bits
        // 13 to 20 of it. Taking the low byte instead would repeat the pattern every 256 bytes and
        // hide a read that is off by a multiple of that.
        const std::uint32_t mixed = std::uint32_t(i) * 2654435761u;
        file[i] = std::uint8_t(mixed >> 13);
    }
    const Bytes start = makeStream(kMpeg1L3Header, 12);
    std::copy(start.begin(), start.end(), file.begin());
    return file;
}

// One step on an opened source and what it must give.
struct Step {
    enum Kind {
        MoveTo,    // moveTo(argument)
        Skip,      // skip(argument)
        Peek,      // peek(argument bytes), returning `returned`, the file's bytes there
        SeekFrame, // seekToFrame(argument)
        Rewind,    // rewind()
        TouchFile, // moves and reads the FILE directly, as the container probe does
    } kind;
    long long argument;
    // An absolute file offset, also in a wrapped file: 1000 is the first byte of a region that
    // lies behind a 1000-byte player. Peek and TouchFile must leave it as the step before did.
    long long position; // position() afterwards
    // A peek that would pass the region's end is refused whole: asking for 1442 bytes with 1441
    // left gives 0, not 1441.
    int returned = 0;   // for Peek
};

// The order of the steps matters, since the position and the window carry over from one to the
// next.
struct WindowCase {
    const char* what;
    std::vector<Step> steps;
};

// A failed ASSERT leaves only this function, so the calling loop still goes on to its next case.
// The trace names the case and the step index, which the shared line numbers here could not tell
// apart.
void runSteps(TrackSource& source, const Bytes& file, const WindowCase& c) {
    std::vector<std::uint8_t> buffer;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& s = c.steps[i];
        SCOPED_TRACE(std::string(c.what) + ", step " + std::to_string(i));
        switch (s.kind) {
        case Step::MoveTo:
            TrackSourceTestPeer::file(source).moveTo(s.argument);
            break;
        case Step::Skip:
            TrackSourceTestPeer::file(source).skip(long(s.argument));
            break;
        case Step::Peek: {
            // Taken before the peek, as this is the offset the bytes must come from; the position
            // check at the end of the loop then shows that the peek did not move it.
            const long long at = source.trackFile().position();
            // One byte more than asked for, as a guard. After a peek of 1441 that succeeds,
            // buffer[1441] must still be 0xA5; after a refused one, buffer[0] must be.
            buffer.assign(std::size_t(s.argument) + 1, 0xA5);
            ASSERT_EQ(TrackSourceTestPeer::file(source).peek(buffer.data(), int(s.argument)),
                      s.returned);
            // A refused peek may stand far past the end of `file`, at kFar for example, where even
            // forming the iterator `file.begin() + at` would be undefined.
            if (s.returned > 0) {
                EXPECT_TRUE(
                    std::equal(buffer.begin(), buffer.begin() + s.returned, file.begin() + at))
                    << "bytes at " << at;
            }
            EXPECT_EQ(buffer[std::size_t(s.returned)], 0xA5) << "written past what was read";
            break;
        }
        case Step::SeekFrame:
            source.seekToFrame(std::uint32_t(s.argument));
            break;
        case Step::Rewind:
            source.rewind();
            break;
        case Step::TouchFile: {
            std::uint8_t scratch[100];
            // Moves the offset of the very FILE the source reads from. The source keeps its own
            // position, so a later refill has to seek first and cannot rely on where the last read
            // stopped. The full 100 bytes must be there, so a step's offset has to leave that much
            // of the file behind it.
            std::fseek(source.trackFile().handle(), long(s.argument), SEEK_SET);
            EXPECT_EQ(std::fread(scratch, 1, sizeof scratch, source.trackFile().handle()),
                      sizeof scratch);
            break;
        }
        }
        EXPECT_EQ(source.trackFile().position(), s.position);
    }
}

using K = Step::Kind;

// A plain file of three and a half windows: peeks anywhere in it, across the window's edges.
TEST(ReadAheadWindow, PeeksAndSkipsAcrossRefills) {
    const Bytes file = patternedTrack(std::size_t(3 * kWindow + kWindow / 2));
    const long long size = (long long)file.size();
    // Offsets are chosen so that an earlier peek fixes the window. In the second case the one-byte
    // peek at kWindow + 1000 starts a window there, ending at 2 * kWindow + 1000. The 1441 bytes
    // before that end fit exactly, and after a skip of 1 the same peek needs one byte more than
    // the window holds. In the last case the final skip of kWindow leaves any window that held
    // offset 5417, which forces a refill after the FILE was moved.
    const WindowCase cases[] = {
        {"peeks inside the window opened at the start",
         {{K::Peek, 1441, 0, 1441}, {K::Skip, 417, 417}, {K::Peek, 1441, 417, 1441}}},
        {"a peek ending exactly at the window's end, then one straddling it by a byte",
         {{K::MoveTo, kWindow + 1000, kWindow + 1000}, // outside the window open() read
          {K::Peek, 1, kWindow + 1000, 1},
          {K::MoveTo, 2 * kWindow + 1000 - 1441, 2 * kWindow + 1000 - 1441},
          {K::Peek, 1441, 2 * kWindow + 1000 - 1441, 1441},
          {K::Skip, 1, 2 * kWindow + 1000 - 1440},
          {K::Peek, 1441, 2 * kWindow + 1000 - 1440, 1441}}},
        {"a peek straddling the window's start",
         {{K::MoveTo, kWindow, kWindow},
          {K::Peek, 10, kWindow, 10},
          {K::Skip, -5, kWindow - 5},
          {K::Peek, 10, kWindow - 5, 10}}},
        {"forwards across a refill, then back before the new window",
         {{K::Peek, 4323, 0, 4323},
          {K::Skip, kWindow - 100, kWindow - 100},
          {K::Peek, 1441, kWindow - 100, 1441},
          {K::Skip, -(kWindow - 200), 100},
          {K::Peek, 1441, 100, 1441},
          {K::Skip, 2 * kWindow, 2 * kWindow + 100},
          {K::Peek, 1441, 2 * kWindow + 100, 1441}}},
        {"frame by frame over two window edges",
         {{K::MoveTo, kWindow - 3 * 417, kWindow - 3 * 417},
          {K::Peek, 1441, kWindow - 3 * 417, 1441},
          {K::Skip, 417, kWindow - 2 * 417},
          {K::Peek, 1441, kWindow - 2 * 417, 1441},
          {K::Skip, 417, kWindow - 417},
          {K::Peek, 1441, kWindow - 417, 1441},
          {K::Skip, kWindow, 2 * kWindow - 417},
          {K::Peek, 1441, 2 * kWindow - 417, 1441}}},
        {"a peek larger than the window",
         {{K::MoveTo, 3, 3}, {K::Peek, kWindow + 7, 3, int(kWindow + 7)}}},
        {"the last bytes of the file and one more",
         {{K::MoveTo, size - 1441, size - 1441},
          {K::Peek, 1441, size - 1441, 1441},
          {K::Peek, 1442, size - 1441, 0},
          {K::MoveTo, size, size},
          {K::Peek, 1, size, 0},
          {K::MoveTo, size + 5000, size + 5000},
          {K::Peek, 1, size + 5000, 0}}},
        {"a window ending exactly at the end of the file",
         {{K::MoveTo, size - kWindow, size - kWindow},
          {K::Peek, 1, size - kWindow, 1},
          {K::MoveTo, size - 10, size - 10},
          {K::Peek, 10, size - 10, 10},
          {K::Peek, 11, size - 10, 0}}},
        {"a skip before the file's start moves nothing",
         {{K::MoveTo, 300, 300}, {K::Skip, -301, 300}, {K::Skip, -300, 0}, {K::Peek, 4, 0, 4}}},
        {"offsets no file reaches",
         {{K::MoveTo, kFar, kFar},
          {K::Peek, 1441, kFar, 0},
          {K::Skip, 100, kFar}, // would pass the largest offset: not moved
          // skip() takes a long, which cannot span kFar where it has 32 bits (Windows).
          kLongSpansFar ? Step{K::Skip, -kFar, 0} : Step{K::MoveTo, 0, 0},
          {K::Peek, 1441, 0, 1441}}},
        {"seeks after partial reads",
         {{K::Peek, 1441, 0, 1441},
          {K::Skip, 700, 700},
          {K::SeekFrame, 200, 200 * 417},
          {K::Peek, 1441, 200 * 417, 1441},
          {K::Skip, 333, 200 * 417 + 333},
          {K::SeekFrame, 3, 3 * 417},
          {K::Peek, 1441, 3 * 417, 1441},
          {K::Rewind, 0, 0},
          {K::Peek, 4323, 0, 4323}}},
        {"reading the file directly between peeks",
         {{K::MoveTo, 5000, 5000},
          {K::Peek, 1441, 5000, 1441},
          {K::TouchFile, 170000, 5000},
          {K::Skip, 417, 5417},
          {K::Peek, 1441, 5417, 1441},
          {K::TouchFile, 0, 5417},
          {K::Skip, kWindow, 5417 + kWindow},
          {K::Peek, 1441, 5417 + kWindow, 1441}}},
    };
    const std::string path = writeTempFile("window.mp3", file);
    for (const WindowCase& c : cases) {
        // A new source per case, so no window or position is left over from the case before; the
        // file on disk is shared because no step writes to it.
        auto source = std::make_unique<TrackSource>();
        ASSERT_TRUE(source->open(path.c_str())) << c.what;
        ASSERT_EQ(source->trackFile().position(), 0) << c.what;
        runSteps(*source, file, c);
    }
}

// A wrapped file whose MP3 region ends where a window read from the region's start ends, with
// the skins and texts behind it: the window holds bytes past the region that peek must refuse.
TEST(ReadAheadWindow, RegionEndAtTheWindowsEdge) {
    const Bytes mp3 = patternedTrack(std::size_t(2 * kWindow));
    WrappedFileContents c;
    c.player.assign(1000, 0x11);
    c.mp3.assign(mp3.begin(), mp3.end());
    // These bytes follow the region in the file. Without them a peek past the region would also
    // run into the end of the file, and a missing region check would be harder to see.
    c.scrollText.assign(5000, 'x');
    c.infoText = "About";
    const std::vector<unsigned char> wrapped = buildWrappedFile(c);
    const Bytes file(wrapped.begin(), wrapped.end());
    const long long end = 1000 + 2 * kWindow; // the region's end
    // In the second case the window starts at end - 2000 and runs on into the scroll text. A peek
    // of 2001 bytes must still give 0 though the file holds them, and a skip of 1 leaves 1999 to
    // peek. The third case stands on the player's last byte, 999, which exists but lies before the
    // region.
    const WindowCase cases[] = {
        {"the window ends with the region",
         {{K::MoveTo, end - kWindow, end - kWindow},
          {K::Peek, 1, end - kWindow, 1},
          {K::MoveTo, end - 1441, end - 1441},
          {K::Peek, 1441, end - 1441, 1441},
          {K::Peek, 1442, end - 1441, 0},
          {K::Skip, 1441, end},
          {K::Peek, 1, end, 0}}},
        {"the window reaches past the region",
         {{K::MoveTo, end - 2000, end - 2000},
          {K::Peek, 2000, end - 2000, 2000},
          {K::Peek, 2001, end - 2000, 0},
          {K::Skip, 1, end - 1999},
          {K::Peek, 2000, end - 1999, 0},
          {K::Peek, 1999, end - 1999, 1999}}},
        {"before the region",
         {{K::MoveTo, 999, 999}, {K::Peek, 1, 999, 0}, {K::Skip, 1, 1000}, {K::Peek, 1, 1000, 1}}},
    };
    const std::string path = writeTempFile("window.exe", file);
    for (const WindowCase& w : cases) {
        auto source = std::make_unique<TrackSource>();
        ASSERT_TRUE(source->open(path.c_str())) << w.what;
        // The steps count on these two values; if the wrapper were not recognised, every offset
        // derived from `end` would test something else.
        ASSERT_EQ(source->trackFile().regionOffset(), 1000u);
        ASSERT_EQ(source->trackFile().regionLength(), std::uint32_t(2 * kWindow));
        runSteps(*source, file, w);
    }
}

// A file cut short after it was opened: a peek inside the region reads what the file still
// holds and says so.
TEST(ReadAheadWindow, FileShorterThanItsRegionGivesShortPeeks) {
    const Bytes file = patternedTrack(std::size_t(3 * kWindow));
    const std::string path = writeTempFile("cut.mp3", file);
    auto source = std::make_unique<TrackSource>();
    ASSERT_TRUE(source->open(path.c_str()));
    const long long cut = 2 * kWindow + 500;
    // The source keeps the region length it found on opening, 3 * kWindow, so the peek below
    // passes the region check and only the read comes up short. The offset lies more than two
    // windows in, where a window read from the file's start cannot hold the old bytes.
    std::filesystem::resize_file(path, std::uintmax_t(cut));
    std::uint8_t buffer[1441];
    TrackSourceTestPeer::file(*source).moveTo(cut - 100);
    EXPECT_EQ(TrackSourceTestPeer::file(*source).peek(buffer, 1441), 100);
    EXPECT_TRUE(std::equal(buffer, buffer + 100, file.begin() + (cut - 100)));
    EXPECT_EQ(source->trackFile().position(), cut - 100);
    TrackSourceTestPeer::file(*source).moveTo(cut);
    EXPECT_EQ(TrackSourceTestPeer::file(*source).peek(buffer, 1441), 0);
}

TEST(ReadAheadWindow, ReopeningForgetsTheOldFilesBytes) {
    const Bytes first = patternedTrack(std::size_t(kWindow));
    Bytes second = first;
    // The twelve frames in the first 5004 bytes stay, so the second file opens too. Each byte
    // after them is inverted and so differs from the first file's, which covers the range 6000 to
    // 7440 that is peeked.
    for (std::size_t i = 5004; i < second.size(); ++i) {
        second[i] = std::uint8_t(~second[i]);
    }
    auto source = std::make_unique<TrackSource>();
    ASSERT_TRUE(source->open(writeTempFile("first.mp3", first).c_str()));
    std::uint8_t buffer[1441];
    TrackSourceTestPeer::file(*source).moveTo(6000);
    ASSERT_EQ(TrackSourceTestPeer::file(*source).peek(buffer, 1441), 1441);
    // The same name, other bytes: what the window held must not be served.
    ASSERT_TRUE(source->open(writeTempFile("first.mp3", second).c_str()));
    TrackSourceTestPeer::file(*source).moveTo(6000);
    ASSERT_EQ(TrackSourceTestPeer::file(*source).peek(buffer, 1441), 1441);
    EXPECT_TRUE(std::equal(buffer, buffer + 1441, second.begin() + 6000));
}

// The window on its own: which reads come from it and which refill it.
TEST(ReadAheadFile, RefillsOnlyWhenTheRangeIsOutside) {
    const Bytes bytes = patternedTrack(std::size_t(2 * kWindow + 300));
    const long long size = (long long)bytes.size();
    std::FILE* file = std::fopen(writeTempFile("ahead.bin", bytes).c_str(), "rb");
    ASSERT_NE(file, nullptr);
    struct Read {
        long long at;
        std::size_t count;
        std::size_t returned;
        // The rows run on one ReadAheadFile, so these are also the starting state of the next row.
        // A negative offset, a count of 0 and a read larger than the window leave both as they
        // were, while a read at or past the file's end moves the window there and empties it.
        long long windowStart; // afterwards
        std::size_t windowBytes;
    } reads[] = {
        {0, 1441, 1441, 0, std::size_t(kWindow)},
        {kWindow - 1441, 1441, 1441, 0, std::size_t(kWindow)}, // ends at the edge: kept
        {kWindow - 1440, 1441, 1441, kWindow - 1440, std::size_t(kWindow)}, // straddles
        {kWindow - 1440, 1, 1, kWindow - 1440, std::size_t(kWindow)},
        {kWindow - 1441, 1, 1, kWindow - 1441, std::size_t(kWindow)}, // one byte before it
        {size - 100, 100, 100, size - 100, 100}, // the last bytes: a short window
        {size - 100, 101, 100, size - 100, 100}, // the file ends first
        {size - 50, 50, 50, size - 100, 100},
        {size, 1, 0, size, 0},           // at the end
        {size + 10, 1, 0, size + 10, 0}, // beyond it
        {-1, 1, 0, size + 10, 0},        // before the start: nothing
        {5, 0, 0, size + 10, 0},         // nothing asked
        {7, std::size_t(kWindow) + 1, std::size_t(kWindow) + 1, size + 10, 0}, // straight
    };
    ReadAheadFile ahead;
    // The largest read in the table is kWindow + 1 bytes, which goes into this buffer directly.
    std::vector<std::uint8_t> out(std::size_t(kWindow) + 2);
    for (const Read& r : reads) {
        SCOPED_TRACE("read of " + std::to_string(r.count) + " at " + std::to_string(r.at));
        EXPECT_EQ(ahead.read(file, r.at, out.data(), r.count), r.returned);
        // Offsets such as -1 and size + 10 return nothing and give no valid iterator into `bytes`.
        if (r.returned > 0) {
            EXPECT_TRUE(
                std::equal(out.begin(), out.begin() + long(r.returned), bytes.begin() + r.at));
        }
        EXPECT_EQ(ahead.windowStart(), r.windowStart);
        EXPECT_EQ(ahead.windowBytes(), r.windowBytes);
    }
    // With the window emptied, nothing in memory can answer the read without a FILE, which must
    // return 0.
    ahead.invalidate();
    EXPECT_EQ(ahead.windowBytes(), 0u);
    EXPECT_EQ(ahead.read(nullptr, 0, out.data(), 1), 0u);
    std::fclose(file);
}

} // namespace
