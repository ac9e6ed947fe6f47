// Damaged and hostile files, made at test time from the fixtures: each one either plays or is
// refused cleanly. "Cleanly" means: open answers, decoding ends, every call writes at most one
// frame of PCM, the number of frames decoded is bounded by the file's size, decoding the same
// file twice gives the same PCM, and local damage leaves the rest of the stream playing.
#include "decoder/Decoder.h"
#include "decoder/FrameHeader.h"
#include "source/ContainerTrailer.h"
#include "source/Mp3Extraction.h"
#include "source/TrackSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#endif
#include <unistd.h>

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Shorter than any frame a stream can have (24 bytes: MPEG-2 Layer III at 8 kbit/s and 24 kHz;
// 23 for a padded free-format frame): a bound on the frames a file of n bytes can hold.
constexpr std::size_t kShortestFrameBytes = 20;

Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes fixture(const char* name) {
    const Bytes bytes = readFile(fs::path(TUNPAK_FIXTURES_DIR) / name);
    EXPECT_FALSE(bytes.empty()) << "missing fixture " << name;
    return bytes;
}

Bytes demoTrack() {
    return readFile(fs::path(TUNPAK_FIXTURES_DIR) / ".." / ".." / "resources" / "demo" /
                    "demo.mp3");
}

// Start offsets of the frames of a clean stream without tag, found by stepping from header to
// header.
std::vector<std::size_t> frameStarts(const Bytes& s) {
    std::vector<std::size_t> starts;
    std::size_t at = 0;
    while (at + 4 <= s.size()) {
        FrameHeader h;
        const std::int32_t length = parseFrameHeader(
            s.data() + at, std::int32_t(std::min<std::size_t>(s.size() - at, 20000)), h);
        if (length <= 0) {
            break;
        }
        starts.push_back(at);
        at += std::size_t(length + h.padding_bit);
    }
    return starts;
}

// Writes `value` as `bits` bits, most significant first, at bit `bitOffset` from `at`.
void putBits(Bytes& s, std::size_t at, std::size_t bitOffset, int bits, std::uint32_t value) {
    for (int i = 0; i < bits; ++i) {
        const std::size_t bit = bitOffset + std::size_t(i);
        std::uint8_t& byte = s.at(at + bit / 8);
        const auto mask = std::uint8_t(0x80 >> (bit % 8));
        if ((value >> (bits - 1 - i)) & 1) {
            byte |= mask;
        } else {
            byte &= std::uint8_t(~mask);
        }
    }
}

// Bit offsets in an MPEG-1 two-channel Layer III frame without CRC (side information from byte 4).
constexpr std::size_t kMainDataBeginBit = 32;            // 9 bits
constexpr std::size_t kFirstGranuleBit = 32 + 9 + 3 + 8; // part2_3_length (12), then big_values (9)
constexpr std::size_t kGranuleChannelBits = 59;

// What a case expects from open.
enum class Expect { Plays, Refused, Either };

struct DamageCase {
    const char* name;
    std::function<Bytes()> make;
    Expect expect;
    // With Plays: at least this many of the clean stream's frames still decode (the damage
    // costs only the frames around it).
    int minFrames = 0;
};

Bytes clean() {
    return fixture("l3-m1-44100-js-128-cbr.mp3");
}

Bytes withEachFrame(Bytes s, std::size_t first, std::size_t count,
                    const std::function<void(Bytes&, std::size_t)>& damage) {
    const std::vector<std::size_t> starts = frameStarts(s);
    for (std::size_t i = first; i < first + count && i < starts.size(); ++i) {
        damage(s, starts[i]);
    }
    return s;
}

Bytes insertAt(Bytes s, std::size_t frame, const Bytes& garbage) {
    const std::size_t at = frameStarts(s).at(frame);
    s.insert(s.begin() + std::ptrdiff_t(at), garbage.begin(), garbage.end());
    return s;
}

// A stream of identical free-format MPEG-1 Layer III frames of `length` bytes whose side
// information is all zero (silence).
Bytes freeFormatStream(std::size_t length, std::size_t frames) {
    Bytes s;
    for (std::size_t i = 0; i < frames; ++i) {
        Bytes frame(length, 0);
        frame[0] = 0xFF;
        frame[1] = 0xFB;
        frame[2] = 0x00; // free format, 44.1 kHz, no padding
        frame[3] = 0x44; // joint stereo
        s.insert(s.end(), frame.begin(), frame.end());
    }
    return s;
}

// A stream of the shortest frames there are: MPEG-2 Layer III, 8 kbit/s, 24 kHz, single
// channel, 24 bytes each, side information all zero (silence).
Bytes tinyFrameStream(std::size_t frames) {
    Bytes s;
    for (std::size_t i = 0; i < frames; ++i) {
        const Bytes frame = {0xFF, 0xF3, 0x14, 0xC4};
        s.insert(s.end(), frame.begin(), frame.end());
        s.resize(s.size() + 20, 0);
    }
    return s;
}

Bytes id3v2Tag(std::uint8_t version, std::uint32_t size) {
    return {'I',
            'D',
            '3',
            version,
            0,
            0,
            std::uint8_t((size >> 21) & 0x7F),
            std::uint8_t((size >> 14) & 0x7F),
            std::uint8_t((size >> 7) & 0x7F),
            std::uint8_t(size & 0x7F)};
}

// A wrapped player file around `mp3`, with trailer numbers edited by `edit`.
Bytes wrapped(const Bytes& mp3, const std::function<void(ContainerTrailer&, std::uint32_t)>& edit) {
    Bytes s(64, 0x90); // a stand-in for the executable
    ContainerTrailer t;
    auto append = [&](const Bytes& block, std::uint32_t& offset, std::uint32_t& size) {
        offset = std::uint32_t(s.size());
        size = std::uint32_t(block.size());
        s.insert(s.end(), block.begin(), block.end());
    };
    Bytes bmp = {'B', 'M'};
    bmp.resize(14 + 40 + 16, 0);
    append(mp3, t.mp3Offset, t.mp3Length);
    append(bmp, t.backgroundOffset, t.backgroundSize);
    append(bmp, t.controlSheetOffset, t.controlSheetSize);
    append(Bytes{'s', 'c', 'r', 'o', 'l', 'l'}, t.scrollOffset, t.scrollLength);
    append(Bytes{'i', 'n', 'f', 'o'}, t.infoOffset, t.infoLength);
    append(Bytes{'l', 'i', 'n', 'k'}, t.linkOffset, t.linkLength);
    edit(t, std::uint32_t(s.size() + ContainerTrailer::kSize));
    std::uint8_t trailer[ContainerTrailer::kSize];
    encodeContainerTrailer(t, trailer);
    s.insert(s.end(), std::begin(trailer), std::end(trailer));
    return s;
}

constexpr std::uint32_t kNear4GiB = 0xFFFFFFF0u;

const std::vector<DamageCase>& damageCases() {
    static const std::vector<DamageCase> cases = {
        {"clean stream", [] { return clean(); }, Expect::Plays, 40},
        {"truncated in the middle of a frame",
         [] {
             Bytes s = clean();
             s.resize(s.size() / 2 + 123);
             return s;
         },
         Expect::Plays, 15},
        {"truncated to one byte short of a scan window",
         [] {
             Bytes s = clean();
             s.resize(4322);
             return s;
         },
         Expect::Plays, 9},
        {"truncated inside the first header",
         [] {
             Bytes s = clean();
             s.resize(3);
             return s;
         },
         Expect::Refused},
        {"three garbage bytes between frames",
         [] {
             return insertAt(clean(), 10, {0x12, 0xFF, 0x00});
         },
         Expect::Plays, 40},
        {"garbage full of false syncs between frames",
         [] {
             Bytes garbage;
             for (int i = 0; i < 700; ++i) {
                 garbage.push_back(i % 5 == 0 ? 0xFF : std::uint8_t(0xE0 + i % 32));
             }
             return insertAt(clean(), 10, garbage);
         },
         Expect::Plays, 30},
        {"flipped bits in the side information",
         [] {
             return withEachFrame(clean(), 5, 20, [](Bytes& s, std::size_t at) {
                 for (std::size_t byte = 4; byte < 36; byte += 3) {
                     s[at + byte] ^= std::uint8_t(1u << (byte % 8));
                 }
             });
         },
         Expect::Plays, 40},
        {"big_values above 288",
         [] {
             return withEachFrame(clean(), 5, 10, [](Bytes& s, std::size_t at) {
                 putBits(s, at, kFirstGranuleBit + 12, 9, 511);
             });
         },
         Expect::Plays, 30},
        {"part2_3_length 0",
         [] {
             return withEachFrame(clean(), 5, 10, [](Bytes& s, std::size_t at) {
                 for (std::size_t g = 0; g < 4; ++g) {
                     putBits(s, at, kFirstGranuleBit + g * kGranuleChannelBits, 12, 0);
                 }
             });
         },
         Expect::Plays, 40},
        {"part2_3_length maximal",
         [] {
             return withEachFrame(clean(), 5, 10, [](Bytes& s, std::size_t at) {
                 for (std::size_t g = 0; g < 4; ++g) {
                     putBits(s, at, kFirstGranuleBit + g * kGranuleChannelBits, 12, 4095);
                 }
             });
         },
         Expect::Plays, 40},
        {"main_data_begin reaching before the stream",
         [] {
             return withEachFrame(clean(), 0, 3, [](Bytes& s, std::size_t at) {
                 putBits(s, at, kMainDataBeginBit, 9, 511);
             });
         },
         Expect::Plays, 40},
        {"Layer II: flipped bits in allocations, scale factors and samples",
         [] {
             return withEachFrame(fixture("l2-m1-44100-st-192.mp2"), 5, 20,
                                  [](Bytes& s, std::size_t at) {
                                      for (std::size_t byte = 4; byte < 400; byte += 7) {
                                          s[at + byte] ^= std::uint8_t(0x81 >> (byte % 8));
                                      }
                                  });
         },
         Expect::Plays, 40},
        {"Layer II: frames truncated and the stream cut mid-frame",
         [] {
             Bytes s = fixture("l2-m2-22050-st-64.mp2");
             const std::size_t at = frameStarts(s).at(6);
             s.erase(s.begin() + std::ptrdiff_t(at + 50), s.begin() + std::ptrdiff_t(at + 150));
             s.resize(s.size() - 77);
             return s;
         },
         Expect::Plays, 15},
        {"MPEG-2.5: flipped bits in the side information",
         [] {
             return withEachFrame(fixture("l3-m25-11025-js-32-cbr.mp3"), 4, 8,
                                  [](Bytes& s, std::size_t at) {
                                      for (std::size_t byte = 4; byte < 21; byte += 2) {
                                          s[at + byte] ^= std::uint8_t(1u << (byte % 8));
                                      }
                                  });
         },
         Expect::Plays, 15},
        {"single-channel frames inside a joint-stereo stream",
         [] {
             return withEachFrame(clean(), 10, 10,
                                  [](Bytes& s, std::size_t at) { s[at + 3] |= 0xC0; });
         },
         Expect::Plays, 32},
        {"two-channel frames inside a single-channel stream",
         [] {
             return withEachFrame(fixture("l3-m1-44100-mono-64-cbr.mp3"), 10, 10,
                                  [](Bytes& s, std::size_t at) { s[at + 3] &= 0x3F; });
         },
         Expect::Plays, 28},
        {"MPEG-1 frames inside an MPEG-2 stream",
         [] {
             return withEachFrame(fixture("l3-m2-22050-js-64-cbr.mp3"), 10, 10,
                                  [](Bytes& s, std::size_t at) { s[at + 1] |= 0x08; });
         },
         Expect::Plays, 29},
        {"MPEG-2 frames inside an MPEG-1 stream",
         [] {
             return withEachFrame(clean(), 10, 10,
                                  [](Bytes& s, std::size_t at) { s[at + 1] &= 0xF7; });
         },
         Expect::Plays, 32},
        {"sample rate, bit rate and padding changing frame by frame",
         [] {
             return withEachFrame(clean(), 10, 20, [](Bytes& s, std::size_t at) {
                 s[at + 2] = std::uint8_t(s[at + 2] + 0x26 * (at % 7)); // includes free format
             });
         },
         Expect::Plays, 22},
        {"free-format frames of 1439 bytes (the longest that open)",
         [] { return freeFormatStream(1439, 12); }, Expect::Plays, 6},
        {"free-format frames with the reserved sampling frequency",
         [] {
             Bytes s = freeFormatStream(600, 20);
             for (std::size_t at = 0; at < s.size(); at += 600) {
                 s[at + 2] = 0x0C;
             }
             return s;
         },
         Expect::Refused},
        {"free-format frames longer than 1500 bytes", [] { return freeFormatStream(1600, 12); },
         Expect::Refused},
        {"Xing header claiming a table of contents the frame is too short for",
         [] {
             // 24-byte MPEG-2 frames (8 kbit/s, 24 kHz, single channel): the tag fits at byte 13,
             // the counts and the table run on into the following frames.
             Bytes s = tinyFrameStream(400);
             const Bytes tag = {'X', 'i', 'n', 'g', 0, 0, 0, 0x0F};
             std::copy(tag.begin(), tag.end(), s.begin() + 13);
             return s;
         },
         Expect::Plays, 300},
        {"Xing header with a frame count of zero and a table",
         [] {
             Bytes s = fixture("l3-m1-44100-js-v2-vbr.mp3");
             putBits(s, 36 + 8, 0, 32, 0); // the frame count follows "Xing" and the flags
             return s;
         },
         Expect::Plays, 20},
        {"Xing header with a frame count beyond 2^31",
         [] {
             Bytes s = fixture("l3-m1-44100-js-v2-vbr.mp3");
             putBits(s, 36 + 8, 0, 32, 0x90000000u);
             return s;
         },
         Expect::Plays, 20},
        {"wrapped: MP3 region beyond the file",
         [] {
             return wrapped(
                 clean(), [](ContainerTrailer& t, std::uint32_t size) { t.mp3Offset = size + 10; });
         },
         Expect::Refused},
        {"wrapped: MP3 length near 4 GiB",
         [] {
             return wrapped(clean(),
                            [](ContainerTrailer& t, std::uint32_t) { t.mp3Length = kNear4GiB; });
         },
         Expect::Plays, 40},
        {"wrapped: MP3 offset near 4 GiB",
         [] {
             return wrapped(clean(),
                            [](ContainerTrailer& t, std::uint32_t) { t.mp3Offset = kNear4GiB; });
         },
         Expect::Refused},
        {"wrapped: MP3 region overlapping the trailer",
         [] {
             return wrapped(clean(), [](ContainerTrailer& t, std::uint32_t size) {
                 t.mp3Length = size - t.mp3Offset;
             });
         },
         Expect::Plays, 40},
        {"wrapped: skins and texts beyond the file and near 4 GiB",
         [] {
             return wrapped(clean(), [](ContainerTrailer& t, std::uint32_t size) {
                 t.backgroundOffset = size - 20;
                 t.controlSheetSize = kNear4GiB;
                 t.scrollLength = kNear4GiB;
                 t.infoOffset = kNear4GiB;
                 t.infoLength = kNear4GiB;
                 t.linkOffset = size + 1;
             });
         },
         Expect::Plays, 40},
        {"wrapped: texts longer than the About dialog holds",
         [] {
             // The MP3 region ends in 3000 letters; all three texts point at them.
             Bytes mp3 = clean();
             const auto letters = std::uint32_t(mp3.size());
             mp3.resize(mp3.size() + 3000, 'A');
             return wrapped(mp3, [letters](ContainerTrailer& t, std::uint32_t) {
                 t.infoOffset = t.linkOffset = t.scrollOffset = t.mp3Offset + letters;
                 t.infoLength = t.linkLength = t.scrollLength = 3000;
             });
         },
         Expect::Plays, 40},
        {"wrapped: every number near 4 GiB",
         [] {
             return wrapped(clean(), [](ContainerTrailer& t, std::uint32_t) {
                 for (std::uint32_t* n :
                      {&t.mp3Offset, &t.mp3Length, &t.backgroundOffset, &t.backgroundSize,
                       &t.controlSheetOffset, &t.controlSheetSize, &t.scrollOffset, &t.scrollLength,
                       &t.infoOffset, &t.infoLength, &t.linkOffset, &t.linkLength}) {
                     *n = kNear4GiB;
                 }
             });
         },
         Expect::Refused},
        {"only a trailer", [] { return wrapped({}, [](ContainerTrailer&, std::uint32_t) {}); },
         Expect::Refused},
        {"ID3v2.3 size pointing past the file end (only its header is skipped)",
         [] {
             Bytes s = id3v2Tag(3, 0x0FFFFFFF);
             const Bytes c = clean();
             s.insert(s.end(), c.begin(), c.end());
             return s;
         },
         Expect::Plays, 40},
        {"ID3v2.4 size pointing past the file end (only its header is skipped)",
         [] {
             Bytes s = id3v2Tag(4, 0x0FFFFFFF);
             const Bytes c = clean();
             s.insert(s.end(), c.begin(), c.end());
             return s;
         },
         Expect::Plays, 40},
        {"a lone ID3v2.3 header", [] { return id3v2Tag(3, 0); }, Expect::Refused},
        {"0-byte file", [] { return Bytes{}; }, Expect::Refused},
        {"sync bytes only", [] { return Bytes(20000, 0xFF); }, Expect::Either},
        {"demo track cut after 64 KiB",
         [] {
             Bytes s = demoTrack();
             s.resize(std::min<std::size_t>(s.size(), 65536));
             return s;
         },
         Expect::Plays, 100},
    };
    return cases;
}

struct PlayResult {
    bool opened = false;
    int frames = 0;
    std::vector<std::int16_t> pcm;
};

// Opens `path` and decodes to the end, checking what every call must hold.
PlayResult play(TrackSource& source, const char* path, std::size_t fileBytes) {
    PlayResult result;
    result.opened = source.open(path);
    if (!result.opened) {
        return result;
    }
    EXPECT_LE((unsigned long long)source.trackFile().regionOffset() +
                  source.trackFile().regionLength(),
              fileBytes);
    // A track that plays has a length: no frame count or duration below zero.
    EXPECT_GE(source.stream().frameCount(), 0);
    EXPECT_GE(source.stream().durationSeconds(), 0.0f);
    // Texts and skins are cut to their fields and to what the file holds.
    EXPECT_LT(std::strlen(source.extras().infoText()), std::size_t(kInfoTextCapacity));
    EXPECT_LT(std::strlen(source.extras().linkText()), std::size_t(kLinkTextCapacity));
    EXPECT_LE(source.extras().backgroundBitmap().size() +
                  source.extras().controlSheetBitmap().size(),
              fileBytes);
    if (source.extras().scrollText()) {
        EXPECT_LE(std::strlen(source.extras().scrollText()), fileBytes);
    }
    const int frameBytes = 2 * source.outputFormat().totalSamplesPerFrame;
    // One frame's room exactly, on the heap, so that a sanitizer build sees any overrun.
    auto pcm = std::make_unique<std::int16_t[]>(kMaxFramePcmBytes / 2);
    const std::size_t maxFrames = fileBytes / kShortestFrameBytes + 1;
    for (;;) {
        const int bytes = source.decodeNextFrame(pcm.get()).bytes;
        if (bytes == 0) {
            break;
        }
        EXPECT_EQ(bytes, frameBytes);
        if (bytes != frameBytes || std::size_t(++result.frames) > maxFrames) {
            ADD_FAILURE() << "more frames than the file can hold, or a frame of the wrong size";
            break;
        }
        result.pcm.insert(result.pcm.end(), pcm.get(), pcm.get() + bytes / 2);
    }
    return result;
}

class ScratchFile {
  public:
    // CTest runs the cases of this program in parallel processes: each process has its own
    // files.
    explicit ScratchFile(const std::string& name)
        : scratchPath(fs::path(TUNPAK_BINARY_DIR) / "damage-scratch" /
                      (std::to_string(::getpid()) + "-" + name)) {
        fs::create_directories(scratchPath.parent_path());
        fs::remove_all(scratchPath);
    }
    ~ScratchFile() {
        std::error_code ignored;
        fs::remove_all(scratchPath, ignored);
    }
    const fs::path& path() const { return scratchPath; }
    // The path as the core takes it.
    std::string utf8() const {
        const std::u8string bytes = scratchPath.u8string();
        return std::string(bytes.begin(), bytes.end());
    }
    void write(const Bytes& bytes) const {
        std::ofstream out(scratchPath, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

  private:
    fs::path scratchPath;
};

class DamagedStream : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedStream, PlaysOrIsRefusedCleanly) {
    const DamageCase& c = GetParam();
    const Bytes bytes = c.make();
    ScratchFile file("damaged.bin");
    file.write(bytes);
    auto source = std::make_unique<TrackSource>();

    const PlayResult first = play(*source, file.utf8().c_str(), bytes.size());
    RecordProperty("frames", first.frames);
    RecordProperty("opened", first.opened ? 1 : 0);
    if (c.expect == Expect::Plays) {
        ASSERT_TRUE(first.opened) << openErrorText(source->lastOpenError());
        EXPECT_GE(first.frames, c.minFrames);
    } else if (c.expect == Expect::Refused) {
        EXPECT_FALSE(first.opened);
        EXPECT_NE(source->lastOpenError(), OpenError::None);
    }
    if (!first.opened) {
        return;
    }
    // The same file again, through the same source, as the player replays a track: the same
    // frames and the same PCM, whatever the damage left in the decoder the first time.
    const PlayResult second = play(*source, file.utf8().c_str(), bytes.size());
    EXPECT_EQ(second.frames, first.frames);
    EXPECT_TRUE(second.pcm == first.pcm) << "decoding the same damaged file twice differs";
}

// GoogleTest lists and reports a case by this instead of the bytes of the struct.
void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

std::string caseName(const testing::TestParamInfo<DamageCase>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedStream, testing::ValuesIn(damageCases()), caseName);

// Seeking around in a damaged file, as the seek bar does: every position decodes or ends.
TEST(DamagedStreamSeek, SeeksAnywhereInADamagedFileAndDecodesOrEnds) {
    const Bytes bytes = insertAt(withEachFrame(clean(), 5, 20,
                                               [](Bytes& s, std::size_t at) {
                                                   putBits(s, at, kFirstGranuleBit + 12, 9, 400);
                                               }),
                                 30, Bytes(333, 0xFF));
    ScratchFile file("seek.bin");
    file.write(bytes);
    auto source = std::make_unique<TrackSource>();
    ASSERT_TRUE(source->open(file.utf8().c_str()));
    auto pcm = std::make_unique<std::int16_t[]>(kMaxFramePcmBytes / 2);
    const auto count = std::uint32_t(source->stream().frameCount());
    for (std::uint32_t index : {0u, 1u, 7u, count / 2, count - 1, count, count + 1, 0xFFFFFFFFu}) {
        source->seekToFrame(index);
        source->restartDecoder();
        int frames = 0;
        while (source->decodeNextFrame(pcm.get()).bytes > 0) {
            ASSERT_LE(std::size_t(++frames), bytes.size() / kShortestFrameBytes) << index;
        }
        EXPECT_LE(std::uint64_t(frames), std::uint64_t(count) + 1) << "seek to " << index;
    }
}

// A free-format frame whose main data would run past the bit reservoir: the decoder refuses it
// or decodes it, and never writes outside its buffers (fed directly: the track source never
// hands over more than 1441 bytes).
TEST(DamagedStreamDecoder, FreeFormatFramesLongerThan1500BytesStayInsideTheReservoir) {
    const std::size_t length = 1600;
    const Bytes stream = freeFormatStream(length, 16);
    const DecoderStatePtr decoder = createDecoderState();
    FrameHeader header;
    parseFrameHeader(stream.data(), 4, header);
    configureDecoder(*decoder, header, std::int32_t(length));
    auto pcm = std::make_unique<std::int16_t[]>(kMaxFramePcmBytes / 2);
    Bytes window(length + 16, 0);
    for (std::size_t at = 0; at + length <= stream.size(); at += length) {
        std::copy(stream.begin() + std::ptrdiff_t(at), stream.begin() + std::ptrdiff_t(at + length),
                  window.begin());
        const FrameResult r = decodeFrame(*decoder, window.data(), std::int32_t(length), pcm.get());
        EXPECT_TRUE(r.consumed == 0 || r.consumed == std::int32_t(length)) << r.consumed;
        EXPECT_LE(r.pcmBytes, kMaxFramePcmBytes);
    }
}

// "Save to original mp3" on wrapped files whose trailer lies: the copy ends where the file ends
// and holds exactly the bytes the file has there.
struct ExtractionCase {
    const char* name;
    std::function<void(ContainerTrailer&, std::uint32_t fileSize)> edit;
};

class DamagedWrappedExtraction : public testing::TestWithParam<ExtractionCase> {};

TEST_P(DamagedWrappedExtraction, CopiesWhatTheFileHoldsAndStops) {
    const Bytes bytes = wrapped(clean(), GetParam().edit);
    // The two numbers after the magic, little-endian.
    const auto number = [&](std::size_t field) {
        const std::uint8_t* p =
            bytes.data() + bytes.size() - ContainerTrailer::kSize + 8 + 4 * field;
        return std::uint32_t(p[0] | p[1] << 8 | p[2] << 16) | std::uint32_t(p[3]) << 24;
    };
    const std::uint32_t mp3Offset = number(0);
    const std::uint32_t mp3Length = number(1);
    ScratchFile in("extract-in.exe");
    in.write(bytes);
    ScratchFile out("extract-out.mp3");
    EXPECT_EQ(extractMp3Region(in.utf8().c_str(), out.utf8().c_str()), ExtractResult::Done);
    const Bytes copy = readFile(out.path());
    const std::size_t from = std::min<std::size_t>(mp3Offset, bytes.size());
    const std::size_t count = std::min<std::size_t>(mp3Length, bytes.size() - from);
    EXPECT_EQ(copy, Bytes(bytes.begin() + std::ptrdiff_t(from),
                          bytes.begin() + std::ptrdiff_t(from + count)));
}

void PrintTo(const ExtractionCase& c, std::ostream* os) {
    *os << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedWrappedExtraction,
    testing::Values(
        ExtractionCase{"Intact", [](ContainerTrailer&, std::uint32_t) {}},
        ExtractionCase{"LengthNear4GiB",
                       [](ContainerTrailer& t, std::uint32_t) { t.mp3Length = kNear4GiB; }},
        ExtractionCase{"OffsetBeyondTheFile",
                       [](ContainerTrailer& t, std::uint32_t size) { t.mp3Offset = size + 100; }},
        ExtractionCase{"OffsetAndLengthNear4GiB",
                       [](ContainerTrailer& t, std::uint32_t) {
                           t.mp3Offset = kNear4GiB;
                           t.mp3Length = kNear4GiB;
                       }}),
    [](const testing::TestParamInfo<ExtractionCase>& info) {
        return std::string(info.param.name);
    });

// Things that are not files: refused, and opening them does not wait for anything.
TEST(DamagedStreamNotAFile, DirectoryIsRefused) {
    ScratchFile dir("a-directory.mp3");
    fs::create_directories(dir.path());
    auto source = std::make_unique<TrackSource>();
    EXPECT_FALSE(source->open(dir.utf8().c_str()));
}

TEST(DamagedStreamNotAFile, MissingFileIsRefused) {
    ScratchFile missing("missing.mp3");
    auto source = std::make_unique<TrackSource>();
    EXPECT_FALSE(source->open(missing.utf8().c_str()));
    EXPECT_EQ(source->lastOpenError(), OpenError::CannotOpenFile);
}

#ifndef _WIN32 // Windows has no FIFOs in its file system
// A FIFO: refused without being opened, since opening one waits for a writer and reading one
// waits for data. A writer thread is always there, so that a source that does open the FIFO
// cannot wait forever; once open() has answered, the test opens the FIFO itself to release the
// writer if nobody else did. The writer notes whether that release is what let it in.
TEST(DamagedStreamNotAFile, FifoIsRefusedWithoutBeingOpened) {
    ScratchFile fifo("a-fifo.mp3");
    ASSERT_EQ(::mkfifo(fifo.utf8().c_str(), 0600), 0);
    const Bytes stream = clean();
    const Bytes start(stream.begin(), stream.begin() + 8000);
    // The writer must survive a reader that leaves before it writes.
    std::signal(SIGPIPE, SIG_IGN);
    std::atomic<bool> released{false};
    bool sourceLetWriterIn = false;
    std::thread writer([&] {
        const int fd = ::open(fifo.utf8().c_str(), O_WRONLY); // waits for a reader
        sourceLetWriterIn = !released.load();
        if (fd >= 0) {
            // A reader that goes away makes the write fail; that is fine.
            [[maybe_unused]] const ssize_t written = ::write(fd, start.data(), start.size());
            ::close(fd);
        }
    });
    auto source = std::make_unique<TrackSource>();
    const bool opened = source->open(fifo.utf8().c_str());
    released = true;
    const int release = ::open(fifo.utf8().c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    if (release >= 0) {
        ::close(release);
    }
    EXPECT_FALSE(opened);
    EXPECT_EQ(source->lastOpenError(), OpenError::CannotOpenFile);
    EXPECT_FALSE(sourceLetWriterIn) << "the source opened the FIFO";
}

#endif

} // namespace
