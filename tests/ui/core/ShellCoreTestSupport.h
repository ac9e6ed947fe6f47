#pragma once

#include "tests/support/FakeWaveOut.h"
#include "tests/ui/core/FakeShellView.h"
#include "ui/core/ShellCore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The shell core over a real player on a fake device, with a fake view, and a private folder of
// tracks removed at the end of the test.
class ShellCoreTest : public ::testing::Test {
  protected:
    ShellCoreTest();
    ~ShellCoreTest() override;

    // Playable copies named a.mp3, b.mp3, ... (all of one format, so that tracks follow each
    // other on the open device).
    std::vector<std::string> plainTracks(int count);
    // A file that is named like an MP3 but holds no stream.
    std::string brokenTrack(const std::string& name);
    // A wrapped player file holding `mp3` as its MP3 region.
    std::string wrappedTrack(const std::string& name, const std::vector<unsigned char>& mp3);
    std::string path(const std::string& name) const { return folder + "/" + name; }
    // Back to an empty play list and a stopped player, for the next case of a table.
    void startOver();
    // The index of the player's track in the play list, -1 when it is not there.
    int current() const;

    std::string folder;
    FakeWaveOut device;
    FakeShellView view;
    Player player{device, core};
    ShellCore core{player, view, {}};
};

// The bytes of a committed fixture stream.
std::vector<unsigned char> fixtureBytes(const char* name);
void writeFile(const std::string& path, const std::vector<unsigned char>& bytes);
