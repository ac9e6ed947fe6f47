#include "AppTestSupport.h"

#include "ui/core/CommandId.h"

#include <sys/stat.h>

namespace {

enum class Content { PlainMp3, Wrapped, Empty, Directory, Missing };

struct AcceptanceCase {
    const char* name;
    Content content;
    bool accepted;
};

} // namespace

TEST_F(WindowTest, AcceptsByNameForPlainFilesAndByTrailerForWrappedOnes) {
    const std::vector<unsigned char> mp3 = readBytes(playableFixture());
    const AcceptanceCase cases[] = {
        {"a.mp3", Content::PlainMp3, true},
        {"b.MP3", Content::PlainMp3, true},  // the extension is compared in lower case
        {"c.mp3x", Content::PlainMp3, true}, // exactly three characters are compared
        {"d.mp", Content::PlainMp3, false},
        {"e.exe", Content::PlainMp3, false}, // an executable name without the trailer
        {"f.exe", Content::Wrapped, true},
        {"g", Content::Wrapped, true}, // wrapped player files need no extension here
        {"h.mp3", Content::Wrapped, true},
        {"i", Content::PlainMp3, false},
        {"j.txt", Content::PlainMp3, false},
        {"k.mp3.bak", Content::PlainMp3, false}, // the last "." counts
        {"l.mp3", Content::Empty, true},         // the name decides; opening it fails later
        {"m.mp3", Content::Directory, false},
        {"n.mp3", Content::Missing, false},
    };
    for (const AcceptanceCase& c : cases) {
        const std::string path = folder.path(c.name);
        switch (c.content) {
        case Content::PlainMp3:
            writeBytes(path, mp3);
            break;
        case Content::Wrapped:
            writeWrapped(path, mp3);
            break;
        case Content::Empty:
            writeBytes(path, {});
            break;
        case Content::Directory:
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
            break;
        case Content::Missing:
            break;
        }
        EXPECT_EQ(isAcceptableTrackFile(path), c.accepted) << c.name;
    }
    EXPECT_FALSE(isAcceptableTrackFile(""));
}

TEST_F(WindowTest, RefusesDuplicatesExactlyAndOverlongPaths) {
    makeWindow();
    const std::string upper = copyFile(playableFixture(), folder.path("A.MP3"));
    const std::string lower = copyFile(playableFixture(), folder.path("a.mp3"));
    EXPECT_TRUE(shell().addToPlayList(upper));
    EXPECT_FALSE(shell().addToPlayList(upper));
    EXPECT_TRUE(shell().addToPlayList(lower)); // the comparison is case-sensitive
    EXPECT_FALSE(shell().addToPlayList(""));
    const std::string overlong = "/" + std::string(kPathCapacity, 'x') + ".mp3";
    EXPECT_FALSE(shell().addToPlayList(overlong));
    EXPECT_EQ(tracks(), (std::vector<std::string>{upper, lower}));
    // The list's last two entries stay the separator and "Open File(s)".
    const BuiltMenu menu(shell());
    const std::vector<GtkWidget*> entries = menu.entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(entries[2]));
    EXPECT_EQ(entryText(entries[3]), "Open File(s)");
}

TEST_F(WindowTest, AddingStartsATrackOnlyWhenNothingPlays) {
    makeWindow();
    const std::vector<std::string> paths = plainTracks(3);
    ASSERT_TRUE(shell().addToPlayList(paths[0]));
    EXPECT_EQ(player().state(), PlayerState::Playing);
    EXPECT_STREQ(player().path(), paths[0].c_str());

    ASSERT_TRUE(shell().addToPlayList(paths[1])); // playing: only appended
    EXPECT_STREQ(player().path(), paths[0].c_str());
    window->shell().onCommand(command::kPause);
    ASSERT_TRUE(shell().addToPlayList(paths[2])); // paused: only appended
    EXPECT_EQ(player().state(), PlayerState::Paused);
    EXPECT_STREQ(player().path(), paths[0].c_str());

    window->shell().onCommand(command::kStop);
    const std::string later = copyFile(playableFixture(), folder.path("later.mp3"));
    ASSERT_TRUE(shell().addToPlayList(later)); // stopped: the new track replaces it
    EXPECT_EQ(player().state(), PlayerState::Playing);
    EXPECT_STREQ(player().path(), later.c_str());
}

// A file that cannot be played is named in a warning box with its reason and does not stay on
// the list, whether it is opened at once (nothing plays), tried while another track plays, or
// found out when Next reaches it; playback goes on with the next track that plays.
TEST_F(WindowTest, AnUnplayableFileIsReportedWithItsReasonAndDropped) {
    std::vector<unsigned char> random(20000);
    std::uint32_t seed = 17;
    for (unsigned char& byte : random) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<unsigned char>(seed >> 24);
    }
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"empty.mp3", {}, openErrorText(OpenError::TooShort)},
        {"random.mp3", random, nullptr}, // no consistent frames, or no frame sync at all
    };
    for (const Case& c : cases) {
        for (bool playing : {false, true}) {
            makeWindow();
            dialogs.boxes.clear();
            const std::string good = plainTracks(1)[0];
            if (playing) {
                ASSERT_TRUE(shell().addToPlayList(good));
                ASSERT_EQ(player().state(), PlayerState::Playing);
            }
            const std::string bad = folder.path(c.name);
            writeBytes(bad, c.bytes);
            EXPECT_FALSE(shell().addToPlayList(bad)) << c.name;
            ASSERT_FALSE(dialogs.boxes.empty()) << c.name;
            const FakeDialogs::Box& box = dialogs.boxes.back();
            EXPECT_EQ(box.caption, "Tunpak Player");
            EXPECT_EQ(box.text.rfind(std::string("Cannot play ") + c.name + ": ", 0), 0u)
                << box.text;
            if (c.reason != nullptr) {
                EXPECT_NE(box.text.find(c.reason), std::string::npos) << box.text;
            }
            EXPECT_EQ(tracks(),
                      playing ? std::vector<std::string>{good} : std::vector<std::string>{})
                << c.name;
            EXPECT_EQ(player().state(), playing ? PlayerState::Playing : PlayerState::NoTrack);
        }
    }

    // Listed while it played, spoilt since: Next reports it, drops it and plays the one behind.
    makeWindow();
    const std::vector<std::string> paths = plainTracks(3);
    for (const std::string& path : paths) {
        ASSERT_TRUE(shell().addToPlayList(path));
    }
    writeBytes(paths[1], {});
    dialogs.boxes.clear();
    EXPECT_EQ(window->shell().onCommand(command::kNext), 1);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(tracks(), (std::vector<std::string>{paths[0], paths[2]}));
    EXPECT_STREQ(player().path(), paths[2].c_str());
    EXPECT_EQ(player().state(), PlayerState::Playing);

    // A wrapped player file whose MP3 region does not play stays listed, marked, so that its
    // region can still be saved.
    makeWindow();
    dialogs.boxes.clear();
    const std::string wrapped = writeWrapped(folder.path("broken-player"), random);
    EXPECT_FALSE(shell().addToPlayList(wrapped));
    EXPECT_FALSE(dialogs.boxes.empty());
    ASSERT_EQ(tracks(), std::vector<std::string>{wrapped});
    EXPECT_EQ(playListItemText(playList(), 0), wrapped + " (cannot play)");
    const BuiltMenu menu(shell());
    EXPECT_EQ(entryText(menu.entries()[0]), wrapped + " (cannot play)");
}

namespace {

// Enabled flags of the item menu's command entries, by position.
struct Enabling {
    bool play, up, down, top, bottom, remove, save;
    bool operator==(const Enabling&) const = default;
};

Enabling enablingOf(const PlayList::ItemEnabling& e) {
    return {e[PlayList::kPlayThisItemPosition], e[PlayList::kMoveUpPosition],
            e[PlayList::kMoveDownPosition],     e[PlayList::kMoveToTopPosition],
            e[PlayList::kMoveToBottomPosition], e[PlayList::kRemovePosition],
            e[PlayList::kSavePosition]};
}

std::ostream& operator<<(std::ostream& out, const Enabling& e) {
    return out << "play " << e.play << " up " << e.up << " down " << e.down << " top " << e.top
               << " bottom " << e.bottom << " remove " << e.remove << " save " << e.save;
}

} // namespace

TEST_F(WindowTest, ItemMenuEnablingFollowsThePositionAndTheFile) {
    makeWindow();
    const std::vector<std::string> paths = plainTracks(3);
    const std::string wrapped = writeWrapped(folder.path("w"), readBytes(playableFixture()));
    for (const std::string& path : paths) {
        ASSERT_TRUE(shell().addToPlayList(path));
    }
    ASSERT_TRUE(shell().addToPlayList(wrapped));
    struct Case {
        const char* name;
        int position;
        Enabling expected;
    };
    const Case cases[] = {
        {"first", 0, {true, false, true, false, true, true, false}},
        {"middle", 1, {true, true, true, true, true, true, false}},
        {"last, wrapped", 3, {true, true, false, true, false, true, true}},
    };
    for (const Case& c : cases) {
        const PlayList::ItemEnabling enabled = playList().selectForItemMenu(c.position);
        EXPECT_EQ(enablingOf(enabled), c.expected) << c.name;
        EXPECT_EQ(playList().selectedItem(), c.position) << c.name;
        // Separators stay gray as well.
        EXPECT_FALSE(enabled[1]) << c.name;
        EXPECT_FALSE(enabled[7]) << c.name;
    }

    // A file deleted after it was added can only be moved or removed.
    ASSERT_EQ(std::remove(paths[1].c_str()), 0);
    EXPECT_EQ(enablingOf(playList().selectForItemMenu(1)),
              (Enabling{false, true, true, true, true, true, false}));
}

TEST_F(WindowTest, TheOnlyTrackCannotBeRemovedOrMoved) {
    makeWindow();
    ASSERT_TRUE(shell().addToPlayList(plainTracks(1)[0]));
    EXPECT_EQ(enablingOf(playList().selectForItemMenu(0)),
              (Enabling{true, false, false, false, false, false, false}));
}

TEST_F(WindowTest, ExactlyTheCurrentTrackIsChecked) {
    makeWindow();
    const std::vector<std::string> paths = plainTracks(3);
    for (const std::string& path : paths) {
        ASSERT_TRUE(shell().addToPlayList(path));
    }
    ASSERT_EQ(window->shell().onCommand(command::kNext), 1); // the second track plays
    const BuiltMenu menu(shell());
    const std::vector<GtkWidget*> entries = menu.entries();
    ASSERT_EQ(entries.size(), 5u);
    const auto checked = [](GtkWidget* entry) {
        return gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(entry)) != FALSE;
    };
    EXPECT_FALSE(checked(entries[0]));
    EXPECT_TRUE(checked(entries[1]));
    EXPECT_FALSE(checked(entries[2]));
    EXPECT_FALSE(GTK_IS_CHECK_MENU_ITEM(entries[4])); // "Open File(s)" has no mark
}

TEST_F(WindowTest, ItemCommandsMoveAndRemoveTheSelectedTrack) {
    struct Case {
        const char* name;
        int selected;
        int command;
        std::vector<int> order; // of the original tracks afterwards
    };
    const Case cases[] = {
        {"down", 0, command::kMoveDown, {1, 0, 2}},
        {"up", 2, command::kMoveUp, {0, 2, 1}},
        {"to top", 2, command::kMoveToTop, {2, 0, 1}},
        {"to bottom", 0, command::kMoveToBottom, {1, 2, 0}},
        {"to bottom, middle", 1, command::kMoveToBottom, {0, 2, 1}},
        {"up from the top", 0, command::kMoveUp, {0, 1, 2}},
        {"down from the bottom", 2, command::kMoveDown, {0, 1, 2}},
        {"remove", 1, command::kRemoveItem, {0, 2}},
        {"remove the last", 2, command::kRemoveItem, {0, 1}},
    };
    for (const Case& c : cases) {
        makeWindow();
        const std::vector<std::string> paths = plainTracks(3);
        for (const std::string& path : paths) {
            ASSERT_TRUE(shell().addToPlayList(path));
        }
        const PlayerState state = player().state();
        playList().selectForItemMenu(c.selected);
        EXPECT_EQ(window->shell().onCommand(c.command), 0) << c.name;
        std::vector<std::string> expected;
        for (int i : c.order) {
            expected.push_back(paths[static_cast<std::size_t>(i)]);
        }
        EXPECT_EQ(tracks(), expected) << c.name;
        // Playback is not touched, and the list still ends with the separator and the entry.
        EXPECT_EQ(player().state(), state) << c.name;
        EXPECT_STREQ(player().path(), paths[0].c_str()) << c.name;
        const BuiltMenu menu(shell());
        const std::vector<GtkWidget*> entries = menu.entries();
        ASSERT_EQ(entries.size(), tracks().size() + 2) << c.name;
        EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(entries[entries.size() - 2])) << c.name;
        EXPECT_EQ(entryText(entries.back()), "Open File(s)") << c.name;
        for (std::size_t i = 0; i < tracks().size(); ++i) {
            EXPECT_EQ(entryText(entries[i]), tracks()[i]) << c.name; // in list order
        }
    }
}

TEST_F(WindowTest, PlayThisItemPlaysTheSelectedTrack) {
    makeWindow();
    const std::vector<std::string> paths = plainTracks(3);
    for (const std::string& path : paths) {
        ASSERT_TRUE(shell().addToPlayList(path));
    }
    window->shell().onCommand(command::kStop);
    playList().selectForItemMenu(2);
    window->shell().onCommand(command::kPlayThisItem);
    EXPECT_EQ(player().state(), PlayerState::Playing);
    EXPECT_STREQ(player().path(), paths[2].c_str());

    // A command for a selection that has been removed since does nothing.
    window->shell().onCommand(command::kRemoveItem);
    window->shell().onCommand(command::kPlayThisItem);
    window->shell().onCommand(command::kMoveToTop);
    EXPECT_EQ(tracks(), (std::vector<std::string>{paths[0], paths[1]}));
}

TEST_F(WindowTest, OpeningTheMenusSetsMarksAndTheSelectedTrack) {
    makeWindow();
    const std::vector<std::string> paths = plainTracks(3);
    for (const std::string& path : paths) {
        ASSERT_TRUE(shell().addToPlayList(path));
    }
    const BuiltMenu menu(shell());
    const std::vector<GtkWidget*> entries = menu.entries();
    EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(entries[0])));
    // Highlighting a track item, as the mouse or the keyboard does before its submenu opens,
    // selects that track and enables its item menu for it.
    gtk_menu_shell_select_item(GTK_MENU_SHELL(menu.widget()), entries[2]);
    EXPECT_EQ(playList().selectedItem(), 2);
    const std::vector<GtkWidget*> itemMenu =
        menuEntries(gtk_menu_item_get_submenu(GTK_MENU_ITEM(entries[2])));
    ASSERT_EQ(itemMenu.size(), std::size_t(PlayList::kItemMenuEntries));
    EXPECT_EQ(entryText(itemMenu[PlayList::kMoveUpPosition]), "Move Up");
    EXPECT_FALSE(gtk_widget_get_sensitive(itemMenu[PlayList::kMoveDownPosition]));
    EXPECT_TRUE(gtk_widget_get_sensitive(itemMenu[PlayList::kMoveUpPosition]));
    EXPECT_FALSE(gtk_widget_get_sensitive(itemMenu[PlayList::kSavePosition]));
    gtk_menu_shell_select_item(GTK_MENU_SHELL(menu.widget()), entries[4]); // "Open File(s)"
    EXPECT_EQ(playList().selectedItem(), 2);
    // Choosing an entry sends its command: the selected track moves to the top.
    gtk_menu_item_activate(GTK_MENU_ITEM(itemMenu[PlayList::kMoveToTopPosition]));
    EXPECT_EQ(tracks(), (std::vector<std::string>{paths[2], paths[0], paths[1]}));
}
