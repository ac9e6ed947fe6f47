/*
 * Builds the surroundings of the shell core tests: a temporary folder, playable, broken and
 * wrapped tracks in it, and a way back to an empty list between table rows. The track makers write
 * under that folder and return the full path, ready for addToPlayList.
 */
#include "tests/ui/core/ShellCoreTestSupport.h"

#include "source/WrappedFileWriter.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

std::vector<unsigned char> fixtureBytes(const char* name) {
    std::ifstream in(std::string(TUNPAK_FIXTURES_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

ShellCoreTest::ShellCoreTest() {
    // mkdtemp writes the generated name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/tunpak-shell-XXXXXX";
    if (mkdtemp(pattern) != nullptr) {
        folder = pattern;
    }
}

ShellCoreTest::~ShellCoreTest() {
    // The core is shut down while the player, view and device still exist, and before the tracks
    // are deleted.
    core.shutDown();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

std::vector<std::string> ShellCoreTest::plainTracks(int count) {
    std::vector<std::string> paths;
    const std::vector<unsigned char> stream = fixtureBytes("l3-m1-44100-js-128-cbr.mp3");
    for (int i = 0; i < count; ++i) {
        paths.push_back(path(std::string(1, char('a' + i)) + ".mp3"));
        writeFile(paths.back(), stream);
    }
    return paths;
}

std::string ShellCoreTest::brokenTrack(const std::string& name) {
    writeFile(path(name), std::vector<unsigned char>(8000, 0x55));
    return path(name);
}

std::string ShellCoreTest::wrappedTrack(const std::string& name,
                                        const std::vector<unsigned char>& mp3) {
    WrappedFileContents contents;
    contents.player = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0};
    contents.mp3 = mp3;
    std::string error;
    // This is EXPECT and not ASSERT because the function returns a value, and ASSERT needs a void
    // one.
    EXPECT_TRUE(writeWrappedFile(contents, path(name).c_str(), error)) << error;
    return path(name);
}

void ShellCoreTest::startOver() {
    // Removing the selected track works for the last one too, although the item menu disables
    // that, so the loop ends.
    while (core.playList().trackCount() > 0) {
        core.playList().selectForItemMenu(0);
        core.playList().removeSelected();
    }
    player.stop();
}

int ShellCoreTest::current() const {
    return core.playList().indexOf(player.path()).value_or(-1);
}
