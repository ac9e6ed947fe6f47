#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <elf.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct CommandResult {
    int exitCode = -1;
    std::string output; // stdout and stderr together
};

CommandResult run(const std::string& command) {
    CommandResult result;
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        return result;
    }
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        result.output.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string fixture(const char* name) {
    return std::string(TUNPAK_FIXTURES_DIR) + "/" + name;
}
std::string temp(const char* name) {
    // Unique per test process: the tests run in parallel.
    static const std::string run = std::to_string(std::random_device{}());
    return testing::TempDir() + "tunpak-tools-" + run + "-" + name;
}
std::string quoted(const std::string& s) {
    return "'" + s + "'";
}

std::vector<char> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeAll(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Names of the sections of the 64-bit ELF image at the start of `bytes`; empty when there is none.
// Bytes after the image, such as a wrapped file's blocks, do not matter.
std::vector<std::string> sectionNames(const std::vector<char>& bytes) {
    Elf64_Ehdr header{};
    if (bytes.size() < sizeof header) {
        return {};
    }
    std::memcpy(&header, bytes.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64) {
        return {};
    }
    auto section = [&](std::size_t index, Elf64_Shdr& out) {
        const std::size_t at = header.e_shoff + index * header.e_shentsize;
        if (at + sizeof out > bytes.size()) {
            return false;
        }
        std::memcpy(&out, bytes.data() + at, sizeof out);
        return true;
    };
    Elf64_Shdr names{};
    if (!section(header.e_shstrndx, names)) {
        return {};
    }
    std::vector<std::string> result;
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr s{};
        const std::size_t at = names.sh_offset + (section(i, s) ? s.sh_name : bytes.size());
        if (at >= bytes.size()) {
            return {};
        }
        result.emplace_back(bytes.data() + at, ::strnlen(bytes.data() + at, bytes.size() - at));
    }
    return result;
}

bool hasDebugSections(const std::vector<std::string>& sections) {
    for (const std::string& name : sections) {
        if (name.rfind(".debug", 0) == 0) {
            return true;
        }
    }
    return false;
}

std::uint32_t le32(const std::vector<char>& bytes, std::size_t at) {
    return std::uint32_t(std::uint8_t(bytes[at])) |
           std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 |
           std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
}

std::string info(const std::string& path) {
    const CommandResult r = run(quoted(TUNPAK_DECODE_TOOL) + " --info " + quoted(path));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return r.output;
}

class Tools : public testing::Test {
  protected:
    void SetUp() override {
        // The fixtures are committed: without them the checkout is broken, not the test moot.
        ASSERT_TRUE(fs::exists(fixture("l3-m1-44100-js-128-cbr.mp3")))
            << "committed fixtures missing from " << TUNPAK_FIXTURES_DIR;
    }
};

TEST_F(Tools, InfoOfAConstantRateStream) {
    const std::string out = info(fixture("l3-m1-44100-js-128-cbr.mp3"));
    const auto size = fs::file_size(fixture("l3-m1-44100-js-128-cbr.mp3"));
    const std::string expected = "wrapped=0\n"
                                 "region_offset=0\n"
                                 "region_length=" +
                                 std::to_string(size) +
                                 "\n"
                                 "layer=3\n"
                                 "version=1\n"
                                 "mode=joint_stereo\n"
                                 "sample_rate=44100\n"
                                 "bitrate=128000\n"
                                 "bitrate_text=128\n"
                                 "frame_length=417\n"
                                 "frame_duration_ms=26.122\n"
                                 "frame_count=47\n"
                                 "samples=54144\n" // 47 x 1152
                                 "length=estimated\n"
                                 "duration_seconds=1.228\n";
    EXPECT_EQ(out.substr(0, expected.size()), expected);
    EXPECT_NE(out.find("\nxing_flags=none\n"), std::string::npos) << out;
}

TEST_F(Tools, InfoOfOtherStreams) {
    struct Case {
        const char* name;
        std::vector<const char*> lines;
    } cases[] = {
        {"l3-m1-44100-js-v2-vbr.mp3", {"bitrate_text=VBR", "xing_flags=15"}},
        {"l3-m25-11025-js-32-cbr.mp3",
         {"version=2.5", "sample_rate=11025", "frame_duration_ms=52.245"}},
        {"l3-m2-22050-js-64-cbr.mp3",
         {"version=2", "frame_length=208", "frame_duration_ms=26.122"}},
        {"l2-m2-22050-st-64.mp2", {"layer=2", "frame_duration_ms=52.245", "mode=stereo"}},
        {"l2-m1-32000-dual-192.mp2", {"mode=dual_channel", "frame_length=864"}},
        {"l3-m1-44100-mono-64-cbr.mp3", {"mode=single_channel", "bitrate_text=64"}},
        // The tag's bytes are no frames.
        {"l3-m1-44100-js-128-id3v23-4096.mp3",
         {"region_offset=0", "frame_count=47", "audio_offset=4106"}},
        // Constant rate with lame's Info frame: 1.2 s of signal, 52920 samples, once the
        // encoder's delay and padding are dropped.
        {"l3-m1-44100-js-128-cbr-info.mp3",
         {"bitrate_text=128", "xing_flags=15", "encoder_delay=576", "encoder_padding=648",
          "samples=52920", "length=exact", "duration_seconds=1.200"}},
        // ffmpeg's Xing frame in stereo before joint-stereo music: read all the same.
        {"ff-m1-44100-js-v4-vbr.mp3",
         {"mode=joint_stereo", "bitrate_text=VBR", "vbr_header=xing", "samples=52920",
          "length=exact", "duration_seconds=1.200", "audio_offset=20"}},
        // Fraunhofer's VBRI header: 47 frames less the decoder's delay.
        {"l3-m1-44100-js-v2-vbri.mp3",
         {"bitrate_text=VBR", "vbr_header=vbri", "xing_flags=none", "frame_count=47",
          "samples=53615", "length=exact"}},
        // Three frames behind an Info frame: a 50 ms notification sound.
        {"short-lame-44100-js-128-info.mp3",
         {"frame_count=3", "samples=2205", "length=exact", "duration_seconds=0.050"}},
    };
    for (const Case& c : cases) {
        const std::string out = "\n" + info(fixture(c.name));
        for (const char* line : c.lines) {
            EXPECT_NE(out.find("\n" + std::string(line) + "\n"), std::string::npos)
                << c.name << " lacks " << line << ":" << out;
        }
    }
}

// What the tags say follows the stream's lines, in UTF-8, one line a field; a file without
// tags has none of them.
TEST_F(Tools, InfoPrintsTheTagsFields) {
    const struct {
        const char* name;
        std::string tagLines;
    } cases[] = {
        {"tag-none.mp3", ""},
        {"l3-m1-44100-js-128-id3v23.mp3", "title=Fixture\n"},
        {"tag-v22-pic.mp3", "title=Twenty-Two\nartist=Old Writer\nalbum=Early Tags\ntrack=2/9\n"
                            "date=1999\ngenre=Pop\ncover=image/png 132\n"},
        {"tag-v24-footer.mp3", "title=Vier \u2013 4\nartist=Alpha, Beta\nalbum=Album 2.4\n"
                               "album_artist=Band\ntrack=4/4\ndisc=2\ndate=2024-05-17\n"
                               "genre=Pop, Remix\ncover=image/png 132\n"},
        {"tag-id3v1-cp1252.mp3", "title=Caf\u00e9 \u20ac \u201cFa\u00e7ade\u201d\n"
                                 "artist=Plain Artist\nalbum=Version One\ntrack=5\n"
                                 "date=1987\ngenre=Jazz\n"},
        {"tag-ape-header-id3v1.mp3", "title=APE Title\nartist=APE Artist, Second Artist\n"
                                     "album=APE Album\nalbum_artist=APE Band\ntrack=3/10\n"
                                     "disc=1/1\ndate=2011\ngenre=Jazz\ncover=image/png 132\n"},
    };
    for (const auto& c : cases) {
        const std::string out = info(fixture(c.name));
        const std::size_t stream = out.find("\naudio_offset=");
        ASSERT_NE(stream, std::string::npos) << c.name << ":" << out;
        const std::size_t tags = out.find('\n', stream + 1) + 1;
        EXPECT_EQ(out.substr(tags), c.tagLines) << c.name;
    }
}

TEST_F(Tools, InfoSaysWhyATrackDoesNotOpen) {
    // One whole frame and part of a second: fewer frames than the proof needs.
    const std::vector<char> stream = readAll(fixture("l3-m1-44100-js-128-cbr.mp3"));
    writeAll(temp("short.mp3"), std::vector<char>(stream.begin(), stream.begin() + 600));
    writeAll(temp("nosync.mp3"), std::vector<char>(10000, 0));
    // Layer I: 312-byte frames at 288 kbit/s and 44.1 kHz, which the player does not decode.
    std::vector<char> layer1;
    for (int i = 0; i < 40; ++i) {
        const char header[4] = {char(0xFF), char(0xFF), char(0x90), char(0x44)};
        layer1.insert(layer1.end(), header, header + 4);
        layer1.resize(layer1.size() + 308, 0);
    }
    writeAll(temp("layer1.mp3"), layer1);
    struct Case {
        std::string path;
        const char* reason;
    } cases[] = {
        {"/nonexistent/x.mp3", "cannot open the file"},
        {temp("layer1.mp3"), "no three consistent Layer II/III frames"},
        {temp("short.mp3"), "too short"},
        {temp("nosync.mp3"), "no frame sync"},
        {fixture("l2-m1-48000-mono-224-forbidden.mp2"), "does not allow this bit rate"},
    };
    for (const Case& c : cases) {
        const CommandResult r = run(quoted(TUNPAK_DECODE_TOOL) + " --info " + quoted(c.path));
        EXPECT_EQ(r.exitCode, 1) << c.path;
        EXPECT_NE(r.output.find(c.reason), std::string::npos) << c.path << ": " << r.output;
        EXPECT_EQ(r.output.find("wrapped="), std::string::npos) << c.path;
    }
}

// A stream the decoder refuses is no success with an empty file: one line says why, and no
// output is left behind.
TEST_F(Tools, DecodingAForbiddenLayer2StreamFails) {
    const std::string out = temp("forbidden.wav");
    fs::remove(out);
    const CommandResult r =
        run(quoted(TUNPAK_DECODE_TOOL) + " " +
            quoted(fixture("l2-m1-48000-mono-224-forbidden.mp2")) + " -o " + quoted(out));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("Layer II does not allow this bit rate with this channel mode\n"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(Tools, PackInfoAndExtractRoundTrip) {
    std::vector<char> player(5000);
    for (std::size_t i = 0; i < player.size(); ++i) {
        player[i] = char(i * 7 + 3);
    }
    writeAll(temp("player"), player);
    const std::string mp3 = fixture("l3-m1-44100-js-128-cbr.mp3");
    const CommandResult pack =
        run(quoted(TUNPAK_PACK_TOOL) + " --player " + quoted(temp("player")) + " --mp3 " +
            quoted(mp3) + " --keep-debug --scroll 'Hello' --info 'About' --link " +
            "'https://www.debian.org' -o " + quoted(temp("wrapped")));
    ASSERT_EQ(pack.exitCode, 0) << pack.output;
    const std::vector<char> wrapped = readAll(temp("wrapped"));
    const std::vector<char> audio = readAll(mp3);
    ASSERT_EQ(wrapped.size(), player.size() + audio.size() + 5 + 5 + 22 + 76);
    EXPECT_EQ(std::string(wrapped.end() - 76, wrapped.end() - 68), "TunpakV2");

    const std::string out = info(temp("wrapped"));
    EXPECT_NE(out.find("wrapped=1\nregion_offset=5000\nregion_length=" +
                       std::to_string(audio.size()) + "\n"),
              std::string::npos)
        << out;

    const CommandResult extract =
        run(quoted(TUNPAK_PACK_TOOL) + " --extract " + quoted(temp("wrapped")) + " -o " +
            quoted(temp("extracted.mp3")));
    ASSERT_EQ(extract.exitCode, 0) << extract.output;
    EXPECT_EQ(readAll(temp("extracted.mp3")), audio);

    const CommandResult plain = run(quoted(TUNPAK_PACK_TOOL) + " --extract " + quoted(mp3) +
                                    " -o " + quoted(temp("never.mp3")));
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_NE(plain.output.find("not a wrapped player file"), std::string::npos);
}

// The player goes in without its debug sections and symbol table unless --keep-debug is given;
// either way the
// wrapped file still runs as the player and gives its MP3 back.
TEST_F(Tools, PackLeavesThePlayersDebugSectionsOutUnlessKept) {
    const std::vector<char> player = readAll(TUNPAK_PACK_TEST_PLAYER);
    ASSERT_TRUE(hasDebugSections(sectionNames(player))) << "the stand-in player has no debug info";
    const std::string mp3 = fixture("l3-m1-44100-js-128-cbr.mp3");
    const std::vector<char> audio = readAll(mp3);
    struct Case {
        const char* name;
        const char* option;
        bool debugKept;
    } cases[] = {{"stripped", "", false}, {"kept", "--keep-debug", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string wrapped = temp(c.name);
        const CommandResult pack =
            run(quoted(TUNPAK_PACK_TOOL) + " --player " + quoted(TUNPAK_PACK_TEST_PLAYER) + " " +
                c.option + " --mp3 " + quoted(mp3) + " --scroll 'Hello' -o " + quoted(wrapped));
        ASSERT_EQ(pack.exitCode, 0) << pack.output;
        const std::vector<char> bytes = readAll(wrapped);
        ASSERT_GT(bytes.size(), 76u);
        const std::uint32_t playerSize = le32(bytes, bytes.size() - 76 + 8); // the MP3's offset
        ASSERT_LE(playerSize, bytes.size());
        const std::vector<char> packedPlayer(bytes.begin(), bytes.begin() + playerSize);
        const std::vector<std::string> sections = sectionNames(packedPlayer);
        ASSERT_FALSE(sections.empty()) << "the packed player is no ELF image";
        EXPECT_EQ(hasDebugSections(sections), c.debugKept);
        // The symbol table goes with them: nothing reads it at run time.
        EXPECT_EQ(std::find(sections.begin(), sections.end(), ".symtab") != sections.end(),
                  c.debugKept);
        if (c.debugKept) {
            EXPECT_EQ(packedPlayer, player);
        } else {
            EXPECT_LT(packedPlayer.size(), player.size());
        }

        const CommandResult started = run(quoted(wrapped));
        EXPECT_EQ(started.exitCode, 0) << started.output;
        EXPECT_EQ(started.output, "the packed player runs\n");
        const CommandResult extract = run(quoted(TUNPAK_PACK_TOOL) + " --extract " +
                                          quoted(wrapped) + " -o " + quoted(wrapped + ".mp3"));
        ASSERT_EQ(extract.exitCode, 0) << extract.output;
        EXPECT_EQ(readAll(wrapped + ".mp3"), audio);
    }
}

std::string skinResource(const char* name) {
    return std::string(TUNPAK_FIXTURES_DIR) + "/../../resources/skin/" + name;
}

// tunpak-pack with `arguments`, wrapping a stand-in player as it is into `out`.
CommandResult packWithStandIn(const std::string& arguments, const std::string& out) {
    writeAll(temp("stand-in-player"), std::vector<char>(3000, 'p'));
    return run(quoted(TUNPAK_PACK_TOOL) + " --keep-debug --player " +
               quoted(temp("stand-in-player")) + " " + arguments + " -o " + quoted(out));
}

// The window's preview (PNG bytes) after packing a short song with these two skin pictures, in
// a folder of its own under `name`: the file's name is the same every time, since the title
// shows it.
std::string windowWithSkin(const std::string& background, const std::string& controls,
                           const char* name) {
    const std::string dir = temp(name);
    fs::create_directories(dir);
    const CommandResult pack =
        packWithStandIn("--mp3 " + quoted(fixture("short-2-frames-id3v23.mp3")) + " --background " +
                            quoted(background) + " --controls " + quoted(controls),
                        dir + "/song");
    EXPECT_EQ(pack.exitCode, 0) << pack.output;
    const CommandResult preview = run(quoted(TUNPAK_PACK_TOOL) + " --preview " +
                                      quoted(dir + "/song") + " -o " + quoted(dir + "/window.png"));
    EXPECT_EQ(preview.exitCode, 0) << preview.output;
    const std::vector<char> png = readAll(dir + "/window.png");
    return std::string(png.begin(), png.end());
}

// Inputs that could never play as given are refused with the reason, and nothing is written.
TEST_F(Tools, PackRefusesWhatWillNotPlay) {
    const std::string textLine = "This is a text file named like a track.\n";
    writeAll(temp("notes.mp3"), std::vector<char>(textLine.begin(), textLine.end()));
    const std::vector<char> background = readAll(skinResource("background.bmp"));
    writeAll(temp("cut.bmp"), std::vector<char>(background.begin(), background.begin() + 100));
    writeAll(temp("photo.jpg"), {char(0xFF), char(0xD8), char(0xFF), char(0xE0), 0, 16, 'J'});
    writeAll(temp("anim.gif"), {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0});
    writeAll(temp("noise.bin"), std::vector<char>(500, 0x33));
    const std::string song = quoted(fixture("short-2-frames-id3v23.mp3"));
    // A wrapped file made here: a whole player file is no MP3 to wrap again.
    ASSERT_EQ(packWithStandIn("--mp3 " + song, temp("already-wrapped")).exitCode, 0);
    const std::string longInfo(2000, 'i');
    const std::string longLink = "https://example.org/" + std::string(600, 'l');
    struct Case {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"--mp3 " + quoted(temp("notes.mp3")),
         "cannot be played: no frame sync before the end of the MP3 data"},
        {"--mp3 " + quoted(fixture("tag-cover.png")), "tag-cover.png cannot be played: too short"},
        {"--mp3 " + quoted(temp("already-wrapped")),
         "is a wrapped player file, not an MP3; take its MP3 out first with tunpak-pack "
         "--extract"},
        {"--mp3 " + song + " --background " + quoted(fixture("tag-cover.png")),
         "tag-cover.png is 2 x 2 pixels; the background must be 256 x 128"},
        {"--mp3 " + song + " --controls " + quoted(temp("photo.jpg")),
         "is a JPEG picture the packer cannot read ("},
        {"--mp3 " + song + " --background " + quoted(temp("anim.gif")),
         "is a GIF picture the packer cannot read ("},
        {"--mp3 " + song + " --background " + quoted(temp("noise.bin")),
         "is not a picture the player reads (a BMP file)"},
        {"--mp3 " + song + " --background " + quoted(temp("cut.bmp")),
         "is a BMP file the player cannot read"},
        {"--mp3 " + song + " --background " + quoted(skinResource("controls.bmp")),
         "controls.bmp is 328 x 14 pixels; the background must be 256 x 128"},
        {"--mp3 " + song + " --controls " + quoted(skinResource("background.bmp")),
         "background.bmp is 256 x 128 pixels; the control sheet must be at least 328 x 14"},
        {"--mp3 " + song + " --info " + quoted(longInfo),
         "the information text is 2000 bytes; the player shows 1023: shorten it, or give "
         "--cut-texts"},
        {"--mp3 " + song + " --link " + quoted(longLink),
         "the link is 620 bytes; the player shows 511"},
        {"--mp3 " + song + " --link 'file:///etc/passwd'",
         "the link \"file:///etc/passwd\" is not one the player opens; give an http://, "
         "https:// or mailto: link"},
        {"--mp3 " + song + " --link 'javascript:alert(1)'", "is not one the player opens"},
    };
    for (const Case& c : cases) {
        fs::remove(temp("refused"));
        const CommandResult r = packWithStandIn(c.arguments, temp("refused"));
        EXPECT_EQ(r.exitCode, 1) << c.arguments << ": " << r.output;
        EXPECT_NE(r.output.find("tunpak-pack: "), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.arguments << ": " << r.output;
        EXPECT_FALSE(fs::exists(temp("refused"))) << c.arguments;
    }
}

// PNG, JPEG and GIF skins are converted to the bitmaps the player reads: the window shows the
// same pixels as from the same picture given as a BMP file. The pictures are made here with
// ImageMagick (from the built-in skin, and back to BMP for the reference).
TEST_F(Tools, PackTakesThePicturesPeopleHave) {
    if (run("convert -version").exitCode != 0) {
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    }
    const std::string song = quoted(fixture("short-2-frames-id3v23.mp3"));
    // Uncompressed: the player reads no run-length-coded bitmaps.
    const auto convert = [](const std::string& from, const std::string& to) {
        ASSERT_EQ(run("convert " + quoted(from) + " -compress None " + quoted(to)).exitCode, 0)
            << to;
    };
    // Each picture beside the BMP file ImageMagick reads it as (GIF has 256 colours at most).
    struct Case {
        const char* background;
        const char* controls;
    } cases[] = {{"bg.png", "ctl.png"}, {"bg.gif", "ctl.gif"}, {"bg.png", "ctl.gif"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.background) + " " + c.controls);
        convert(skinResource("background.bmp"), temp(c.background));
        convert(skinResource("controls.bmp"), temp(c.controls));
        convert(temp(c.background), "BMP3:" + temp("bg-reference.bmp"));
        convert(temp(c.controls), "BMP3:" + temp("ctl-reference.bmp"));
        const std::string fromPictures =
            windowWithSkin(temp(c.background), temp(c.controls), "pictures");
        EXPECT_FALSE(fromPictures.empty());
        EXPECT_EQ(fromPictures,
                  windowWithSkin(temp("bg-reference.bmp"), temp("ctl-reference.bmp"), "bitmaps"))
            << "the window differs from the bitmaps'";
    }

    // A JPEG is taken (its pixels are the decoder's); transparent pixels become white, said once.
    convert(skinResource("background.bmp"), temp("bg.jpg"));
    ASSERT_EQ(run("convert -size 256x128 xc:none -fill red -draw 'rectangle 8,8 99,99' " +
                  quoted(temp("alpha.png")))
                  .exitCode,
              0);
    const CommandResult jpeg = packWithStandIn(
        "--mp3 " + song + " --background " + quoted(temp("bg.jpg")), temp("jpeg-song"));
    EXPECT_EQ(jpeg.exitCode, 0) << jpeg.output;
    const CommandResult alpha = packWithStandIn(
        "--mp3 " + song + " --background " + quoted(temp("alpha.png")), temp("alpha-song"));
    EXPECT_EQ(alpha.exitCode, 0) << alpha.output;
    EXPECT_NE(alpha.output.find("alpha.png has transparent pixels: they are written as pure "
                                "white, the skin's transparent colour"),
              std::string::npos)
        << alpha.output;
    // A picture of the wrong size is refused with its size, converted or not.
    convert(skinResource("controls.bmp"), temp("small.png"));
    const CommandResult small = packWithStandIn(
        "--mp3 " + song + " --background " + quoted(temp("small.png")), temp("small-song"));
    EXPECT_EQ(small.exitCode, 1);
    EXPECT_NE(small.output.find("small.png is 328 x 14 pixels; the background must be 256 x 128"),
              std::string::npos)
        << small.output;
}

// The skin template is the built-in skin as PNG pictures and a map of the sheet: packed as it
// is, it shows the window the built-in bitmaps show.
TEST_F(Tools, PackWritesASkinTemplateThatPacksBackToTheBuiltInSkin) {
    const std::string dir = temp("template");
    const CommandResult made = run(quoted(TUNPAK_PACK_TOOL) + " --skin-template " + quoted(dir));
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const std::vector<char> map = readAll(dir + "/skin-map.md");
    const std::string mapText(map.begin(), map.end());
    for (const char* line :
         {"| Play button, active | 40, 0 | 20 x 14 |", "| Volume knob | 260, 0 | 16 x 12 |",
          "| colour: time text | 312, 10 | 1 x 1 |"}) {
        EXPECT_NE(mapText.find(line), std::string::npos) << line << " in\n" << mapText;
    }
    const std::string fromTemplate =
        windowWithSkin(dir + "/background.png", dir + "/controls.png", "from-template");
    EXPECT_FALSE(fromTemplate.empty());
    EXPECT_EQ(fromTemplate, windowWithSkin(skinResource("background.bmp"),
                                           skinResource("controls.bmp"), "from-bitmaps"));
}

// The preview at a scale is the same picture with bigger pixels; --playing shows the track's bars
// and position half way through this 1.2 s track, the same on every run.
TEST_F(Tools, PackPreviewScalesAndShowsTheWindowPlaying) {
    const CommandResult pack = packWithStandIn(
        "--mp3 " + quoted(fixture("ff-m1-44100-js-v4-vbr.mp3")), temp("preview-song"));
    ASSERT_EQ(pack.exitCode, 0) << pack.output;
    const auto preview = [](const std::string& options, const char* name) {
        const CommandResult r =
            run(quoted(TUNPAK_PACK_TOOL) + " --preview " + quoted(temp("preview-song")) + " " +
                options + " -o " + quoted(temp(name)));
        EXPECT_EQ(r.exitCode, 0) << options << ": " << r.output;
        return readAll(temp(name));
    };
    // PNG's header: width and height, big-endian, at bytes 16 and 20.
    const auto size = [](const std::vector<char>& png) {
        const auto be32 = [&png](std::size_t at) {
            return std::uint32_t(std::uint8_t(png[at])) << 24 |
                   std::uint32_t(std::uint8_t(png[at + 1])) << 16 |
                   std::uint32_t(std::uint8_t(png[at + 2])) << 8 | std::uint8_t(png[at + 3]);
        };
        return png.size() > 24 ? std::make_pair(be32(16), be32(20)) : std::make_pair(0u, 0u);
    };
    const std::vector<char> still = preview("", "still.png");
    EXPECT_EQ(size(still), std::make_pair(256u, 128u));
    EXPECT_EQ(size(preview("--scale 3", "scaled.png")), std::make_pair(768u, 384u));
    const std::vector<char> playing = preview("--playing", "playing.png");
    EXPECT_EQ(size(playing), std::make_pair(256u, 128u));
    EXPECT_NE(playing, still);
    EXPECT_EQ(preview("--playing", "playing-again.png"), playing);
    const CommandResult badScale =
        run(quoted(TUNPAK_PACK_TOOL) + " --preview --scale 0 -o " + quoted(temp("never.png")));
    EXPECT_EQ(badScale.exitCode, 2) << badScale.output;
}

// --cut-texts cuts a text longer than the player shows, on a character boundary, and says so.
TEST_F(Tools, PackCutsLongTextsWhenAsked) {
    // 1022 ASCII bytes, then a two-byte character across the 1023-byte limit.
    const std::string info = std::string(1022, 'i') + "\xC3\xA9" + std::string(10, 'j');
    const CommandResult r =
        packWithStandIn("--mp3 " + quoted(fixture("short-1-frames-id3v23.mp3")) + " --info " +
                            quoted(info) + " --cut-texts",
                        temp("cut-texts"));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("note: the information text is 1034 bytes; the player shows 1023: "
                            "cut to 1022"),
              std::string::npos)
        << r.output;
    const std::vector<char> wrapped = readAll(temp("cut-texts"));
    const std::string tail(wrapped.end() - 76 - 1022, wrapped.end() - 76);
    EXPECT_EQ(tail, std::string(1022, 'i'));
}

// A player objcopy cannot take apart is refused, not packed whole behind the user's back.
TEST_F(Tools, PackRefusesAPlayerItCannotStrip) {
    writeAll(temp("not-elf"), std::vector<char>(5000, 'x'));
    const CommandResult pack =
        run(quoted(TUNPAK_PACK_TOOL) + " --player " + quoted(temp("not-elf")) + " --mp3 " +
            quoted(fixture("l3-m1-44100-js-128-cbr.mp3")) + " -o " + quoted(temp("refused")));
    EXPECT_EQ(pack.exitCode, 1);
    EXPECT_NE(pack.output.find("cannot take the debug sections out of"), std::string::npos)
        << pack.output;
    EXPECT_NE(pack.output.find("--keep-debug"), std::string::npos) << pack.output;
    EXPECT_FALSE(fs::exists(temp("refused")));
}

TEST_F(Tools, DecodeToWavAndRaw) {
    const std::string mp3 = fixture("l3-m1-44100-js-128-cbr.mp3");
    const CommandResult wav =
        run(quoted(TUNPAK_DECODE_TOOL) + " " + quoted(mp3) + " -o " + quoted(temp("out.wav")));
    ASSERT_EQ(wav.exitCode, 0) << wav.output;
    const std::vector<char> bytes = readAll(temp("out.wav"));
    ASSERT_GE(bytes.size(), 44u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    auto le32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(bytes[at])) |
               std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 |
               std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
    };
    EXPECT_EQ(le32(24), 44100u);
    EXPECT_EQ(le32(40), bytes.size() - 44);
    if (wav.output.find("frames=0 ") == std::string::npos) {
        // Whole frames of 1152 stereo samples.
        EXPECT_EQ((bytes.size() - 44) % 4608, 0u);
        EXPECT_NE(wav.output.find("samples=" + std::to_string((bytes.size() - 44) / 4)),
                  std::string::npos)
            << wav.output;
    }
    // Only the PCM goes to stdout; the counts go to stderr.
    const CommandResult raw = run("(" + quoted(TUNPAK_DECODE_TOOL) + " " + quoted(mp3) +
                                  " -o - > " + quoted(temp("out.raw")) + ")");
    ASSERT_EQ(raw.exitCode, 0) << raw.output;
    EXPECT_EQ(readAll(temp("out.raw")), std::vector<char>(bytes.begin() + 44, bytes.end()));
}

TEST_F(Tools, SeekFrameStartsLater) {
    const std::string mp3 = fixture("l3-m1-44100-js-128-cbr.mp3");
    const CommandResult whole =
        run(quoted(TUNPAK_DECODE_TOOL) + " " + quoted(mp3) + " -o " + quoted(temp("whole.wav")));
    const CommandResult later = run(quoted(TUNPAK_DECODE_TOOL) + " " + quoted(mp3) +
                                    " --seek-frame 10 -o " + quoted(temp("later.wav")));
    ASSERT_EQ(whole.exitCode, 0);
    ASSERT_EQ(later.exitCode, 0);
    const auto wholeSize = fs::file_size(temp("whole.wav"));
    const auto laterSize = fs::file_size(temp("later.wav"));
    if (wholeSize > 44) {
        // Padded frames put frame 10 a little after 10 x 417: the seek lands inside frame 9
        // and the frame feeding resynchronises to the next frame start.
        EXPECT_GE(wholeSize - laterSize, 10u * 4608) << later.output;
        EXPECT_LE(wholeSize - laterSize, 11u * 4608) << later.output;
    }
}

TEST_F(Tools, BadArgumentsShowUsage) {
    for (const char* args : {"", "--bogus", "a.mp3", "a.mp3 --seek-frame x -o b.wav"}) {
        const CommandResult r = run(quoted(TUNPAK_DECODE_TOOL) + " " + args);
        EXPECT_EQ(r.exitCode, 2) << args;
        EXPECT_NE(r.output.find("usage:"), std::string::npos) << args;
    }
    const CommandResult r = run(quoted(TUNPAK_PACK_TOOL) + " --mp3 x.mp3");
    EXPECT_EQ(r.exitCode, 2);
    // The player takes files; an option it does not know is refused before anything starts.
    const CommandResult player = run(quoted(TUNPAK_PLAYER_PROGRAM) + " a.mp3 --bogus");
    EXPECT_EQ(player.exitCode, 2);
    EXPECT_NE(player.output.find("unknown option --bogus"), std::string::npos) << player.output;
    EXPECT_NE(player.output.find("usage: tunpak-player"), std::string::npos) << player.output;
}

TEST_F(Tools, HelpShowsUsageAndSucceeds) {
    const struct {
        const char* tool;
        const char* args;
    } cases[] = {
        {TUNPAK_DECODE_TOOL, "--help"},
        {TUNPAK_DECODE_TOOL, "-h"},
        {TUNPAK_DECODE_TOOL, "--info missing.mp3 --help"},
        {TUNPAK_PACK_TOOL, "--help"},
        {TUNPAK_PACK_TOOL, "-h"},
        {TUNPAK_PACK_TOOL, "--mp3 missing.mp3 -h"},
        {TUNPAK_PLAYER_PROGRAM, "--help"},
        {TUNPAK_PLAYER_PROGRAM, "a.mp3 -h"},
    };
    for (const auto& c : cases) {
        const std::string command = quoted(c.tool) + " " + c.args;
        // Help asked for goes to stdout, and is no error.
        std::FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            out.append(buffer, n);
        }
        const int status = ::pclose(pipe);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
        EXPECT_EQ(out.rfind("usage: ", 0), 0u) << command << "\n" << out;
    }
}

TEST_F(Tools, PackWrapsThePlayerBesideItFirst) {
    // An installed tunpak-pack sits in bin/ beside tunpak-player; it must wrap that one even when
    // the build tree's player exists too. The stand-in player beside it shows which was taken.
    const fs::path bin = temp("beside-bin");
    fs::create_directories(bin);
    fs::copy_file(TUNPAK_PACK_TOOL, bin / "tunpak-pack", fs::copy_options::overwrite_existing);
    fs::copy_file(TUNPAK_PACK_TEST_PLAYER, bin / "tunpak-player",
                  fs::copy_options::overwrite_existing);
    const std::string wrapped = temp("beside.wrapped");
    const CommandResult packed =
        run(quoted((bin / "tunpak-pack").string()) + " --mp3 " +
            quoted(fixture("l3-m1-44100-js-128-cbr.mp3")) + " -o " + quoted(wrapped));
    ASSERT_EQ(packed.exitCode, 0) << packed.output;
    const CommandResult ran = run(quoted(wrapped));
    EXPECT_EQ(ran.exitCode, 0);
    EXPECT_EQ(ran.output, "the packed player runs\n");
    fs::remove_all(bin);
    fs::remove(wrapped);
}

} // namespace
