#include "AppTestSupport.h"

#include "ui/core/CommandId.h"

#include <sys/stat.h>

namespace {

void addAll(ShellCore& core, const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        ASSERT_TRUE(core.addToPlayList(path)) << path;
    }
}

} // namespace

TEST_F(WindowTest, StartsAsABorderlessCentredWindowWithEmptyList) {
    makeWindow();
    window->show();
    runPending();
    GtkAllocation size{};
    gtk_widget_get_allocation(GTK_WIDGET(window->gtkWindow()), &size);
    EXPECT_EQ(size.width, 256);
    EXPECT_EQ(size.height, 128);
    EXPECT_FALSE(gtk_window_get_decorated(window->gtkWindow()));
    EXPECT_FALSE(gtk_window_get_resizable(window->gtkWindow()));
    EXPECT_EQ(window->windowTitle(), "Tunpak Player");
    GdkRectangle screen{};
    gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), 0), &screen);
    int x = 0;
    int y = 0;
    gtk_window_get_position(window->gtkWindow(), &x, &y);
    EXPECT_EQ(x, screen.x + (screen.width - 256) / 2);
    EXPECT_EQ(y, screen.y + (screen.height - 128) / 2);
    EXPECT_EQ(playList().trackCount(), 0);
    EXPECT_EQ(player().state(), PlayerState::NoTrack);
    EXPECT_FALSE(window->shell().loopEnabled());
}

TEST_F(WindowTest, AWrappedExecutablePlaysItselfAndAPlainOneIsRefused) {
    const std::string wrapped = writeWrapped(folder.path("song"), readBytes(playableFixture()));
    // The application starts a wrapped file's sound before the window; the window then shows
    // the same as when it opens the file itself, and the stream is opened once.
    for (const bool playFirst : {false, true}) {
        SCOPED_TRACE(playFirst ? "played before the window" : "opened by the window");
        const int opensBefore = device.opens;
        makeWindow(wrapped, playFirst);
        EXPECT_EQ(tracks(), (std::vector<std::string>{wrapped}));
        EXPECT_EQ(player().state(), PlayerState::Playing);
        EXPECT_EQ(window->windowTitle(), "song");
        EXPECT_EQ(device.opens, opensBefore + 1);
        EXPECT_TRUE(dialogs.boxes.empty());
    }

    const std::string plain = copyFile(playableFixture(), folder.path("tunpak-player"));
    makeWindow(plain);
    EXPECT_EQ(playList().trackCount(), 0);
    EXPECT_EQ(player().state(), PlayerState::NoTrack);
}

TEST_F(WindowTest, ADeviceThatFailsBeforeTheWindowIsReportedOnce) {
    const std::string wrapped = writeWrapped(folder.path("song"), readBytes(playableFixture()));
    device.openResult = WaveStatus::NoDevice;
    makeWindow(wrapped, true);
    runPending(); // the box is shown from the main loop
    EXPECT_EQ(tracks(), (std::vector<std::string>{wrapped}));
    EXPECT_EQ(player().state(), PlayerState::Stopped);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, waveStatusText(WaveStatus::NoDevice));

    device.openResult = WaveStatus::Ok; // Play works once the device is back
    EXPECT_EQ(window->shell().onCommand(command::kPlay), 0);
    EXPECT_EQ(player().state(), PlayerState::Playing);
}

TEST_F(WindowTest, TransportCommandsDriveThePlayer) {
    makeWindow();
    addAll(shell(), plainTracks(1));
    ASSERT_EQ(player().state(), PlayerState::Playing);
    EXPECT_EQ(device.openedFormat.samplesPerSecond, 44100u);

    EXPECT_EQ(window->shell().onCommand(command::kPause), 0);
    EXPECT_EQ(player().state(), PlayerState::Paused);
    EXPECT_TRUE(device.paused);
    EXPECT_EQ(window->shell().onCommand(command::kPlay), 0); // resumes
    EXPECT_EQ(player().state(), PlayerState::Playing);
    EXPECT_FALSE(device.paused);
    EXPECT_EQ(window->shell().onCommand(command::kStop), 0);
    EXPECT_EQ(player().state(), PlayerState::Stopped);
    EXPECT_FALSE(device.isOpen);
    EXPECT_EQ(window->shell().onCommand(command::kPlay), 0);
    EXPECT_EQ(player().state(), PlayerState::Playing);
    EXPECT_EQ(device.opens, 2);

    EXPECT_EQ(window->shell().onCommand(command::kLoop), 0);
    EXPECT_TRUE(window->shell().loopEnabled());
    EXPECT_EQ(window->shell().onCommand(command::kLoop), 0);
    EXPECT_FALSE(window->shell().loopEnabled());
    EXPECT_EQ(window->shell().onCommand(9999), 0); // an unknown id only redraws
}

TEST_F(WindowTest, WindowCommandsMinimiseCloseAndShowTheLists) {
    makeWindow();
    window->show();
    int closed = 0;
    window->setClosedHandler([&closed] { ++closed; });
    // Minimise and Exit are posted: the command returns first.
    EXPECT_EQ(window->shell().onCommand(command::kMinimize), 0);
    EXPECT_EQ(window->minimizeRequests, 0);
    runPending();
    EXPECT_EQ(window->minimizeRequests, 1);

    // The play list opens above the Open button: its bottom-left corner at the button's top-left.
    addAll(shell(), plainTracks(2));
    EXPECT_EQ(window->shell().onCommand(command::kOpen), 0);
    ASSERT_NE(window->poppedMenu, nullptr);
    EXPECT_EQ(window->poppedMenu, window->lastMenu());
    EXPECT_EQ(window->popupAnchor, (skin_layout::Rect{112, 107, 20, 14}));
    EXPECT_EQ(menuEntries(window->poppedMenu).size(), 4u); // two tracks, separator, Open File(s)
    // The right button opens it at the cursor.
    mouse(*window, GDK_BUTTON_PRESS, 150, 40, 3);
    EXPECT_EQ(window->popupAnchor, (skin_layout::Rect{150, 40, 1, 1}));

    EXPECT_EQ(window->shell().onCommand(command::kExit), 0);
    EXPECT_EQ(closed, 0);
    runPending();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window->gtkWindow())));

    // The desktop's close box ends the player the same way.
    window->show();
    GdkEvent* close = gdk_event_new(GDK_DELETE);
    close->any.window =
        GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window->gtkWindow()))));
    gtk_main_do_event(close);
    gdk_event_free(close);
    EXPECT_EQ(closed, 2);
}

TEST_F(WindowTest, AboutShowsTheLastWrappedFilesTexts) {
    makeWindow();
    window->shell().onCommand(command::kAbout);
    EXPECT_EQ(dialogs.abouts, 1);
    EXPECT_EQ(dialogs.aboutInfo, "");
    EXPECT_EQ(dialogs.aboutLink, "");

    const std::string wrapped = writeWrapped(folder.path("w"), readBytes(playableFixture()),
                                             "About this song", "https://tunpak.example/s");
    addAll(shell(), {wrapped, plainTracks(1)[0]});
    window->shell().onCommand(command::kNext); // the plain file keeps the wrapped file's texts
    window->shell().onCommand(command::kAbout);
    EXPECT_EQ(dialogs.aboutInfo, "About this song");
    EXPECT_EQ(dialogs.aboutLink, "https://tunpak.example/s");
}

TEST_F(WindowTest, OpenFilesAddsEverySelectedFileInOrder) {
    makeWindow();
    const std::vector<std::string> paths = plainTracks(4);
    dialogs.filesToOpen = {paths[2], paths[0], folder.path("missing.mp3"), paths[3], paths[1]};
    EXPECT_EQ(window->shell().onCommand(command::kOpenFiles), 0);
    EXPECT_EQ(dialogs.openDialogs, 1);
    EXPECT_EQ(tracks(), (std::vector<std::string>{paths[2], paths[0], paths[3], paths[1]}));
    EXPECT_STREQ(player().path(), paths[2].c_str());

    dialogs.filesToOpen.clear(); // cancelled: nothing changes
    window->shell().onCommand(command::kOpenFiles);
    EXPECT_EQ(playList().trackCount(), 4);
}

TEST_F(WindowTest, DroppingFiveFilesOnAStoppedPlayerAppendsThemAndPlaysTheFirst) {
    makeWindow();
    const std::vector<std::string> earlier = plainTracks(1);
    addAll(shell(), earlier);
    window->shell().onCommand(command::kStop);
    std::vector<std::string> dropped;
    std::vector<std::string> uris;
    for (int i = 0; i < 5; ++i) {
        // Names a URI must escape.
        const std::string path = copyFile(i % 2 ? otherFixture() : playableFixture(),
                                          folder.path("drop " + std::to_string(i) + "#%.mp3"));
        dropped.push_back(path);
        gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
        uris.emplace_back(uri);
        g_free(uri);
    }
    // What is not a local file is passed over.
    uris.insert(uris.begin() + 2, "https://tunpak.example/remote.mp3");
    window->receiveUris(uris);

    std::vector<std::string> expected = earlier;
    expected.insert(expected.end(), dropped.begin(), dropped.end());
    EXPECT_EQ(tracks(), expected);
    EXPECT_EQ(player().state(), PlayerState::Playing);
    EXPECT_STREQ(player().path(), dropped[0].c_str());
}

TEST_F(WindowTest, AFolderAddsItsMp3FilesInNameOrder) {
    makeWindow();
    const std::string album = folder.path("album");
    ASSERT_EQ(mkdir(album.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((album + "/d.mp3").c_str(), 0700), 0); // a folder, whatever its name
    for (const char* name : {"b.mp3", "a.MP3", "C.mp3", "notes.txt", "mp3"}) {
        copyFile(playableFixture(), album + "/" + name);
    }
    copyFile(playableFixture(), album + "/d.mp3/inner.mp3"); // subfolders are not looked into
    gchar* uri = g_filename_to_uri(album.c_str(), nullptr, nullptr);
    window->receiveUris({uri});
    g_free(uri);
    // Byte order: capitals first.
    EXPECT_EQ(tracks(),
              (std::vector<std::string>{album + "/C.mp3", album + "/a.MP3", album + "/b.mp3"}));
    EXPECT_STREQ(player().path(), (album + "/C.mp3").c_str());
    // Handed over by a later start, the same; what is listed already stays where it is.
    const std::string more = folder.path("more");
    ASSERT_EQ(mkdir(more.c_str(), 0700), 0);
    copyFile(playableFixture(), more + "/z.mp3");
    window->receiveHandOver(more);
    EXPECT_EQ(tracks().back(), more + "/z.mp3");
    window->shell().addPaths({folder.path("missing"), album});
    EXPECT_EQ(tracks().size(), 4u);
}

namespace {

enum class Step { Previous, Next };

struct TrackChangeCase {
    const char* name;
    Step step;
    bool loop;
    int from;                // current track of three
    PlayerState stateBefore; // Playing, Paused or Stopped
    bool result;
    int to; // current track afterwards
    PlayerState stateAfter;
};

} // namespace

TEST_F(WindowTest, PreviousAndNextFollowTheListAndTheLoopFlag) {
    using S = PlayerState;
    const TrackChangeCase cases[] = {
        {"next, middle, playing", Step::Next, false, 1, S::Playing, 1, 2, S::Playing},
        {"next keeps a stopped player stopped", Step::Next, false, 0, S::Stopped, 1, 1, S::Stopped},
        {"next stops a paused player", Step::Next, false, 0, S::Paused, 1, 1, S::Stopped},
        {"next at the end, no loop", Step::Next, false, 2, S::Playing, 0, 2, S::Playing},
        {"next at the end, loop", Step::Next, true, 2, S::Playing, 1, 0, S::Playing},
        {"next at the end, loop, stopped", Step::Next, true, 2, S::Stopped, 1, 0, S::Stopped},
        {"previous, middle", Step::Previous, false, 1, S::Playing, 0, 0, S::Playing},
        {"previous always plays", Step::Previous, false, 2, S::Stopped, 0, 1, S::Playing},
        {"previous at the start, no loop", Step::Previous, false, 0, S::Stopped, 0, 0, S::Stopped},
        {"previous at the start, loop", Step::Previous, true, 0, S::Stopped, 0, 2, S::Playing},
    };
    for (const TrackChangeCase& c : cases) {
        makeWindow();
        const std::vector<std::string> paths = plainTracks(3);
        addAll(shell(), paths);
        playList().selectForItemMenu(c.from);
        window->shell().onCommand(command::kPlayThisItem);
        if (c.stateBefore == S::Paused) {
            window->shell().onCommand(command::kPause);
        } else if (c.stateBefore == S::Stopped) {
            window->shell().onCommand(command::kStop);
        }
        ASSERT_EQ(player().state(), c.stateBefore) << c.name;
        window->shell().setLoopEnabled(c.loop);
        const bool result =
            window->shell().onCommand(c.step == Step::Next ? command::kNext : command::kPrevious);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_STREQ(player().path(), paths[static_cast<std::size_t>(c.to)].c_str()) << c.name;
        EXPECT_EQ(player().state(), c.stateAfter) << c.name;
    }
}

TEST_F(WindowTest, NextAndPreviousDoNothingOnceTheCurrentTrackIsRemoved) {
    makeWindow();
    const std::vector<std::string> paths = plainTracks(3);
    addAll(shell(), paths);
    playList().selectForItemMenu(0);
    window->shell().onCommand(command::kRemoveItem);
    window->shell().setLoopEnabled(true);
    EXPECT_EQ(window->shell().onCommand(command::kNext), 0);
    EXPECT_EQ(window->shell().onCommand(command::kPrevious), 0);
    EXPECT_STREQ(player().path(), paths[0].c_str());
    EXPECT_EQ(player().state(), PlayerState::Playing);

    // The removed track then plays to its end and the player stops.
    device.playAll();
    EXPECT_EQ(player().state(), PlayerState::Stopped);
    EXPECT_EQ(player().position(), 0);
    EXPECT_FALSE(device.isOpen);
}

TEST_F(WindowTest, AnEndedTrackHandsOverToTheNextOneOrStops) {
    makeWindow();
    const std::vector<std::string> paths = plainTracks(2);
    addAll(shell(), paths);
    // The first track plays out; the player's Next takes the second, which plays out as well.
    device.playAll();
    EXPECT_STREQ(player().path(), paths[1].c_str());
    EXPECT_EQ(player().state(), PlayerState::Stopped);
    EXPECT_EQ(player().position(), 0);
    EXPECT_EQ(device.opens, 2);

    // With Loop on, the end of the last track goes back to the first and keeps playing.
    window->shell().setLoopEnabled(true);
    window->shell().onCommand(command::kPlay);
    EXPECT_EQ(device.playAll(400), 400);
    EXPECT_EQ(player().state(), PlayerState::Playing);
}

TEST_F(WindowTest, TracksOfOneFormatFollowEachOtherOnTheOpenDevice) {
    makeWindow();
    const std::string a = copyFile(playableFixture(), folder.path("a.mp3"));
    const std::string b = copyFile(playableFixture(), folder.path("b.mp3"));
    addAll(shell(), {a, b});
    device.playAll();
    // The second track joined the first one's stream: one device opening, and the window took
    // the second track (path, title) without a Next command stopping the player.
    EXPECT_EQ(device.opens, 1);
    EXPECT_STREQ(player().path(), b.c_str());
    EXPECT_EQ(window->windowTitle(), "b.mp3");
    EXPECT_EQ(player().state(), PlayerState::Stopped);
}

// The desktop's window title says "Artist – Title" when the tags give both, the file name
// otherwise; the skin's title line keeps the file name. It follows a track that joins the
// stream when that track is heard.
TEST_F(WindowTest, TheWindowTitleComesFromTheTags) {
    makeWindow();
    const std::string tagged = copyFile(fixture("tag-v24-footer.mp3"), folder.path("four.mp3"));
    const std::string titleOnly = copyFile(fixture("tag-overlong.mp3"), folder.path("long.mp3"));
    addAll(shell(), {tagged, titleOnly});
    EXPECT_EQ(window->windowTitle(), "Alpha, Beta \u2013 Vier \u2013 4");
    EXPECT_STREQ(player().title(), "four.mp3");
    device.playAll();
    EXPECT_STREQ(player().path(), titleOnly.c_str());
    EXPECT_EQ(window->windowTitle(), "long.mp3");
}

TEST_F(WindowTest, ASecondInstancesPathIsAppendedWhilePlaying) {
    makeWindow();
    const std::vector<std::string> paths = plainTracks(2);
    addAll(shell(), {paths[0]});
    window->show();
    gtk_widget_hide(GTK_WIDGET(window->gtkWindow()));
    window->receiveHandOver(paths[1]);
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window->gtkWindow()))); // brought back
    EXPECT_EQ(tracks(), paths);
    EXPECT_STREQ(player().path(), paths[0].c_str());
    EXPECT_EQ(player().state(), PlayerState::Playing);
}

TEST_F(WindowTest, TheTimerMovesTheSeekIndicatorExceptWhileItIsDragged) {
    makeWindow();
    window->show();
    runPending();
    ASSERT_TRUE(shell().addToPlayList(longTrack()));
    ASSERT_GT(player().durationSeconds(), 4);
    while (player().position() < 20 && device.playOne()) {
    }
    ASSERT_GE(player().position(), 20); // two seconds played
    const int before = window->shell().input().seekX();
    window->onTimer();
    const int moved = window->shell().input().seekX();
    EXPECT_GT(moved, before);

    // Held where the cursor took it: the indicator stays there, whatever plays meanwhile.
    const int held = moved + 3;
    mouse(*window, GDK_BUTTON_PRESS, held + skin_layout::kGripOffset, 95);
    ASSERT_TRUE(window->shell().input().seekDragging());
    while (player().position() < 35 && device.playOne()) {
    }
    window->onTimer();
    EXPECT_EQ(window->shell().input().seekX(), held);
    mouse(*window, GDK_BUTTON_RELEASE, held + skin_layout::kGripOffset, 95);
    while (player().position() < 45 && device.playOne()) {
    }
    window->onTimer();
    EXPECT_GT(window->shell().input().seekX(), held);
}
