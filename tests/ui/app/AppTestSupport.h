#pragma once

#include "tests/support/FakeWaveOut.h"
#include "ui/MainWindow.h"
#include "ui/PlayListMenu.h"
#include "ui/UserDialogs.h"
#include "ui/core/PlayerRelay.h"

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

// GTK on the test run's X server (started once); false, with a failure, when there is none.
bool testApplication();
// Runs the main loop until nothing is pending.
void runPending();

// Dialogs answered by the test; every box shown is recorded.
class FakeDialogs : public UserDialogs {
  public:
    struct Box {
        std::string text;
        std::string caption;
        std::string kind; // "error", "warning", "message"
    };

    std::vector<std::string> filesToOpen;
    std::optional<std::string> saveAs;
    int openDialogs = 0;
    int saveDialogs = 0;
    std::vector<Box> boxes;
    int abouts = 0;
    std::string aboutInfo;
    std::string aboutLink;

    std::vector<std::string> askOpenFiles(GtkWindow*) override {
        ++openDialogs;
        return filesToOpen;
    }
    std::optional<std::string> askSaveFile(GtkWindow*) override {
        ++saveDialogs;
        return saveAs;
    }
    void showError(const char* text, const char* caption) override {
        boxes.push_back({text, caption, "error"});
    }
    void showWarning(const char* text, const char* caption) override {
        boxes.push_back({text, caption, "warning"});
    }
    void runAbout(GtkWindow*, const std::string& info, const std::string& link) override {
        ++abouts;
        aboutInfo = info;
        aboutLink = link;
    }
};

// The player and its relay, made before the window as the application makes them; with
// `playFirst` the player opens and plays `ownPath` before the window exists, as the application
// does with a wrapped file.
struct TestPlayerHolder {
    TestPlayerHolder(FakeWaveOut& device, const std::string& ownPath, bool playFirst)
        : heldPlayer(device, heldRelay) {
        if (playFirst && heldPlayer.open(ownPath.c_str())) {
            heldPlayer.play();
        }
    }
    PlayerRelay heldRelay;
    Player heldPlayer;
};

// The real window, driven by the test.
class TestWindow : private TestPlayerHolder, public MainWindow {
  public:
    TestWindow(FakeWaveOut& device, FakeDialogs& dialogs, const std::string& ownPath = {},
               bool playFirst = false)
        : TestPlayerHolder(device, ownPath, playFirst),
          MainWindow(heldPlayer, heldRelay, dialogs, {}, ownPath) {}

    int windowMoves = 0;
    int minimizeRequests = 0;
    GtkWidget* poppedMenu = nullptr;
    skin_layout::Rect popupAnchor{};

  protected:
    // What needs a window manager or a user is recorded instead: the move, the minimise, and the
    // popup menu's grab.
    void beginWindowMove(const GdkEvent*) override { ++windowMoves; }
    void minimizeWindow() override { ++minimizeRequests; }
    void popupMenu(GtkWidget* menu, const skin_layout::Rect& anchor) override {
        poppedMenu = menu;
        popupAnchor = anchor;
    }
};

// A mouse event at (x, y) in the window, delivered to its drawing area as GDK delivers one:
// GDK_BUTTON_PRESS, GDK_MOTION_NOTIFY (with the button held) or GDK_BUTTON_RELEASE.
void mouse(MainWindow& window, GdkEventType type, int x, int y, guint button = 1);
// The entries of a menu in order.
std::vector<GtkWidget*> menuEntries(GtkWidget* menu);
// An entry's label ("" for a separator).
std::string entryText(GtkWidget* entry);

// The play list menu as it is built now, owned by the test.
class BuiltMenu {
  public:
    explicit BuiltMenu(ShellCore& core) : menu(buildPlayListMenu(core)) { g_object_ref_sink(menu); }
    ~BuiltMenu() {
        gtk_widget_destroy(menu);
        g_object_unref(menu);
    }
    BuiltMenu(const BuiltMenu&) = delete;
    BuiltMenu& operator=(const BuiltMenu&) = delete;
    std::vector<GtkWidget*> entries() const { return menuEntries(menu); }
    GtkWidget* widget() const { return menu; }

  private:
    GtkWidget* menu;
};

// A private folder removed with its contents at the end of the test.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string path(const std::string& name) const { return root + "/" + name; }
    const std::string& dir() const { return root; }

  private:
    std::string root;
};

std::vector<unsigned char> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes);
// A fixture stream from tests/fixtures.
std::string fixture(const char* name);
// The stream the window tests play: MPEG-1 Layer III, 44.1 kHz, about 1.2 s.
std::string playableFixture();
// A second, different playable stream.
std::string otherFixture();
// Copies `source` to `destination`; returns the destination.
std::string copyFile(const std::string& source, const std::string& destination);
// Writes a wrapped player file: a few executable bytes, `mp3` as its MP3 region, the texts.
std::string writeWrapped(const std::string& destination, const std::vector<unsigned char>& mp3,
                         const std::string& info = "Info text",
                         const std::string& link = "http://tunpak.example/");

#include <gtest/gtest.h>

#include <memory>

// A test with the real window on a fake device; `window` is made by makeWindow().
class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(testApplication()); }
    TestWindow& makeWindow(const std::string& ownPath = {}, bool playFirst = false) {
        window.reset();
        window = std::make_unique<TestWindow>(device, dialogs, ownPath, playFirst);
        return *window;
    }
    ShellCore& shell() { return window->shell(); }
    Player& player() { return shell().player(); }
    PlayList& playList() { return shell().playList(); }
    // Track paths in play-list order.
    std::vector<std::string> tracks() {
        std::vector<std::string> paths;
        for (int i = 0; i < playList().trackCount(); ++i) {
            paths.push_back(playList().trackPath(i));
        }
        return paths;
    }
    // Plain playable copies named a.mp3, b.mp3, ... in the temporary folder.
    std::vector<std::string> plainTracks(int count) {
        std::vector<std::string> paths;
        for (int i = 0; i < count; ++i) {
            const std::string name = std::string(1, static_cast<char>('a' + i)) + ".mp3";
            paths.push_back(
                copyFile(i % 2 == 0 ? playableFixture() : otherFixture(), folder.path(name)));
        }
        return paths;
    }

    // long.mp3: four copies of a constant-rate stream, one valid stream of about five seconds.
    std::string longTrack() {
        std::vector<unsigned char> longer;
        for (int i = 0; i < 4; ++i) {
            const std::vector<unsigned char> part = readBytes(playableFixture());
            longer.insert(longer.end(), part.begin(), part.end());
        }
        const std::string path = folder.path("long.mp3");
        writeBytes(path, longer);
        return path;
    }

    FakeWaveOut device;
    FakeDialogs dialogs;
    TempFolder folder;
    std::unique_ptr<TestWindow> window;
};
