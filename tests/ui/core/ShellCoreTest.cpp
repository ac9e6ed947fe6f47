/*
 * Drives the shell core through its public calls and commands, with a real player on a fake device
 * and a fake view. A test puts files in the fixture's folder, adds them to the play list, sends
 * commands or lets the device play, and then reads the result from the player, the list and what
 * the view recorded. Answers to the view's dialogs have to be set before the command that asks for
 * them. The view's records add up over a test unless it clears them.
 */
#include "tests/ui/core/ShellCoreTestSupport.h"
#include "ui/core/CommandId.h"

#include <filesystem>

TEST_F(ShellCoreTest, ATrackAddedWhileNothingPlaysPlaysAndLaterOnesAreAppended) {
    const std::vector<std::string> paths = plainTracks(2);
    ASSERT_TRUE(core.addToPlayList(paths[0]));
    EXPECT_EQ(player.state(), PlayerState::Playing);
    EXPECT_EQ(view.tracksShown, 1);
    EXPECT_EQ(view.title, "a.mp3");
    // The call succeeds again, but this time the track is only appended: the player stays on the
    // first path. Adding it once more returns false without a failure report.
    ASSERT_TRUE(core.addToPlayList(paths[1]));
    EXPECT_STREQ(player.path(), paths[0].c_str());
    EXPECT_EQ(core.playList().trackCount(), 2);
    EXPECT_FALSE(core.addToPlayList(paths[1])) << "listed once";
    EXPECT_TRUE(view.failures.empty());
}

TEST_F(ShellCoreTest, ATrackThatCannotPlayIsReportedOnceAndDroppedOrMarked) {
    const std::string broken = brokenTrack("broken.mp3");
    // The wrapper itself is well formed; only its MP3 region, 8000 zero bytes, cannot be played.
    // That separates this case from the plain broken file, which is dropped from the list.
    const std::string brokenWrapped = wrappedTrack("wrapped", std::vector<unsigned char>(8000, 0));
    struct Case {
        const char* name;
        bool whilePlaying;
        std::string path;
        bool listed; // afterwards
    } cases[] = {
        {"plain, opened at once", false, broken, false},
        {"plain, tried while another plays", true, broken, false},
        {"wrapped: stays for its MP3 region", false, brokenWrapped, true},
    };
    const std::string playable = plainTracks(1)[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        if (c.whilePlaying) {
            ASSERT_TRUE(core.addToPlayList(playable));
        }
        // startOver leaves the view's records alone, so the failure of the previous row has to go
        // before the count of one means anything.
        view.failures.clear();
        EXPECT_FALSE(core.addToPlayList(c.path));
        ASSERT_EQ(view.failures.size(), 1u);
        EXPECT_EQ(view.failures[0].kind, ShellFailure::Kind::CannotPlay);
        EXPECT_EQ(view.failures[0].path, c.path);
        EXPECT_NE(view.failures[0].openError, OpenError::None);
        const std::optional<int> at = core.playList().indexOf(c.path);
        EXPECT_EQ(at.has_value(), c.listed);
        if (at) {
            EXPECT_TRUE(core.playList().isUnplayable(*at));
        }
        // A failed add must neither stop the track that is playing nor leave the player running
        // when nothing was.
        EXPECT_EQ(player.state() == PlayerState::Playing, c.whilePlaying);
    }
}

TEST_F(ShellCoreTest, NextPassesOverATrackThatHasStoppedPlaying) {
    const std::vector<std::string> paths = plainTracks(3);
    for (const std::string& p : paths) {
        ASSERT_TRUE(core.addToPlayList(p));
    }
    // The track was playable when added, so it has a place in the list. Next from index 0 tries
    // index 1, reports it once, drops it and goes on to the third file, which then stands at index
    // 1.
    writeFile(paths[1], std::vector<unsigned char>(8000, 0x55)); // spoilt since it was added
    EXPECT_TRUE(core.onCommand(command::kNext));
    EXPECT_STREQ(player.path(), paths[2].c_str());
    EXPECT_EQ(player.state(), PlayerState::Playing);
    EXPECT_EQ(view.failures.size(), 1u);
    EXPECT_FALSE(core.playList().indexOf(paths[1]));
}

TEST_F(ShellCoreTest, CanGoNextAndPreviousAnswerAsTheCommandsWouldMove) {
    struct Case {
        const char* name;
        int count;
        int current;
        bool loop;
        bool canNext;
        bool canPrevious;
    } cases[] = {
        {"first of three", 3, 0, false, true, false},
        {"last of three", 3, 2, false, false, true},
        {"last of three, loop", 3, 2, true, true, true},
        {"only track, loop: nowhere else to go", 1, 0, true, false, false},
        {"current track removed", 3, -1, true, false, false},
    };
    const std::vector<std::string> paths = plainTracks(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        for (int i = 0; i < c.count; ++i) {
            ASSERT_TRUE(core.addToPlayList(paths[std::size_t(i)]));
        }
        if (c.current >= 0) {
            core.playList().selectForItemMenu(c.current);
            core.onCommand(command::kPlayThisItem);
            ASSERT_EQ(current(), c.current);
        } else {
            // The first track added is the one playing, so removing index 0 leaves the player on a
            // path the list no longer has. That is how the row with current -1 comes about.
            core.playList().selectForItemMenu(0);
            core.playList().removeSelected();
        }
        core.setLoopEnabled(c.loop);
        // A single track with loop has itself as its next in PlayList, yet the answer here is
        // false, because the step would not lead to another track.
        EXPECT_EQ(core.canGoNext(), c.canNext);
        EXPECT_EQ(core.canGoPrevious(), c.canPrevious);
    }
}

TEST_F(ShellCoreTest, TheGaplessHandOverAsksForTheTrackNextWouldPlay) {
    const std::vector<std::string> paths = plainTracks(2);
    for (const std::string& p : paths) {
        ASSERT_TRUE(core.addToPlayList(p));
    }
    char next[kPathCapacity];
    ASSERT_TRUE(core.trackAfter(paths[0].c_str(), next, sizeof next));
    EXPECT_EQ(std::string(next), paths[1]);
    EXPECT_FALSE(core.trackAfter(paths[1].c_str(), next, sizeof next));
    // The size given equals the path's length, which leaves no byte for the terminating null, so
    // the call has to refuse.
    EXPECT_FALSE(core.trackAfter(paths[0].c_str(), next, paths[1].size())) << "no room";
    core.setLoopEnabled(true);
    ASSERT_TRUE(core.trackAfter(paths[1].c_str(), next, sizeof next));
    EXPECT_EQ(std::string(next), paths[0]);

    // Both tracks have one format: the second joins the first's stream, the view is told.
    core.setLoopEnabled(false);
    // Loop is off by now, since with it the second track would hand over to the first again. One
    // device open for two tracks shows that the stream was not reopened, and the second showTrack
    // call comes from the hand-over.
    device.playAll();
    EXPECT_EQ(device.opens, 1);
    EXPECT_STREQ(player.path(), paths[1].c_str());
    EXPECT_EQ(view.tracksShown, 2);
}

TEST_F(ShellCoreTest, TheVolumeIsOneValueForTheDeviceTheIndicatorAndMpris) {
    struct Case {
        int level;
        // Both 16-bit halves of the word carry the level, one per channel: 32768 is 0x8000 and
        // gives 0x80008000. The indicator spans 161 to 231, so half the level adds 35 of the 70
        // steps and gives 196. Levels outside 0 to 65535 are clamped first.
        std::uint32_t deviceWord;
        int indicatorX;
    } cases[] = {
        {0, 0x00000000, 161},  {65535, 0xFFFFFFFF, 231}, {32768, 0x80008000, 196},
        {-5, 0x00000000, 161}, {70000, 0xFFFFFFFF, 231},
    };
    for (const Case& c : cases) {
        core.setVolumeLevel(c.level);
        EXPECT_EQ(device.volume, c.deviceWord) << c.level;
        EXPECT_EQ(core.input().volumeX(), c.indicatorX) << c.level;
        EXPECT_EQ(core.volumeLevel(), std::clamp(c.level, 0, 65535)) << c.level;
    }
    // Writing to the device directly shows that volumeLevel reads the device's word and not a
    // remembered level: 0x4000 and 0x8000 average to 0x6000.
    device.volume = 0x40008000; // channels apart (set by another program): their average
    EXPECT_EQ(core.volumeLevel(), 0x6000);
}

TEST_F(ShellCoreTest, TheTickPaintsTitleSpectrumAndTimeAndMovesTheSeekIndicator) {
    // Four copies of the fixture are joined into one track, so that playback can pass position 20
    // and later 35 within it.
    std::vector<unsigned char> longer;
    for (int i = 0; i < 4; ++i) {
        const std::vector<unsigned char> part = fixtureBytes("l3-m1-44100-js-128-cbr.mp3");
        longer.insert(longer.end(), part.begin(), part.end());
    }
    writeFile(path("long.mp3"), longer);
    ASSERT_TRUE(core.addToPlayList(path("long.mp3")));
    while (player.position() < 20 && device.playOne()) {
    }
    core.tick();
    EXPECT_EQ(view.painted, (std::vector<std::string>{"title", "spectrum", "time"}));
    const int moved = core.input().seekX();
    EXPECT_GT(moved, skin_layout::kSeekTrack.minX());

    // While the indicator is dragged the tick leaves the time and the indicator alone.
    view.painted.clear();
    // The press lands on the indicator where the tick left it and starts the drag. There is no
    // release, so the second tick comes in mid-drag, after playback has moved on and would
    // otherwise have shifted the indicator.
    core.input().press(PointerButton::Left, moved + skin_layout::kGripOffset, 95);
    while (player.position() < 35 && device.playOne()) {
    }
    core.tick();
    EXPECT_EQ(view.painted, (std::vector<std::string>{"title", "spectrum"}));
    EXPECT_EQ(core.input().seekX(), moved);
}

TEST_F(ShellCoreTest, WindowCommandsReachTheView) {
    core.onCommand(command::kOpen);
    ASSERT_EQ(view.menus.size(), 1u);
    EXPECT_EQ(view.menus[0], skin_layout::controlSpec(command::kOpen)->rect);
    core.onCommand(command::kAbout);
    core.onCommand(command::kMinimize);
    core.onCommand(command::kExit);
    EXPECT_EQ(view.abouts, 1);
    EXPECT_EQ(view.minimizes, 1);
    EXPECT_EQ(view.closes, 1);
    core.onCommand(command::kLoop);
    EXPECT_TRUE(core.loopEnabled());
    // Open, About, Minimize, Exit and Loop make the five.
    EXPECT_EQ(view.fullRedraws, 5) << "every command but Next redraws the window";

    view.filesToOpen = plainTracks(2);
    core.onCommand(command::kOpenFiles);
    EXPECT_EQ(core.playList().trackCount(), 2);
    EXPECT_STREQ(player.path(), view.filesToOpen[0].c_str());
}

TEST_F(ShellCoreTest, SavingTheOriginalMp3ReportsWhatFailsAsAValue) {
    const std::vector<unsigned char> mp3 = fixtureBytes("l3-m1-44100-js-128-cbr.mp3");
    const std::string wrapped = wrappedTrack("song", mp3);
    const std::string plain = plainTracks(1)[0];
    ASSERT_TRUE(core.addToPlayList(wrapped));
    ASSERT_TRUE(core.addToPlayList(plain));

    core.playList().selectForItemMenu(0);
    view.saveAs = path("out.mp3");
    core.onCommand(command::kSaveOriginalMp3);
    std::vector<unsigned char> written(std::filesystem::file_size(path("out.mp3")));
    EXPECT_EQ(written.size(), mp3.size());
    EXPECT_TRUE(view.failures.empty());

    // Index 0 is still selected, so the same track is saved again. The parent folder does not
    // exist, so the output file cannot be created.
    view.saveAs = path("no-such-folder/out.mp3");
    core.onCommand(command::kSaveOriginalMp3);
    ASSERT_EQ(view.failures.size(), 1u);
    EXPECT_EQ(view.failures[0].kind, ShellFailure::Kind::CannotCreate);
    EXPECT_EQ(view.failures[0].path, *view.saveAs);

    core.playList().selectForItemMenu(1); // a plain file: nothing to extract, nothing to say
    core.onCommand(command::kSaveOriginalMp3);
    EXPECT_EQ(view.failures.size(), 1u);
}
