#pragma once

#include "tests/support/FakeWaveOut.h"
#include "ui/MainWindow.h"
#include "ui/PlayerRelay.h"
#include "ui/UserDialogs.h"

#include <QApplication>

#include <optional>
#include <string>
#include <vector>

// The offscreen application every window test needs (created once).
QApplication& testApplication();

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

    std::vector<std::string> askOpenFiles(QWidget*) override {
        ++openDialogs;
        return filesToOpen;
    }
    std::optional<std::string> askSaveFile(QWidget*) override {
        ++saveDialogs;
        return saveAs;
    }
    void showError(const char* text, const char* caption) override {
        boxes.push_back({text, caption, "error"});
    }
    void showWarning(const char* text, const char* caption) override {
        boxes.push_back({text, caption, "warning"});
    }
    void showMessage(const char* text, const char* caption) override {
        boxes.push_back({text, caption, "message"});
    }
    void runAbout(QWidget*, const std::string& info, const std::string& link) override {
        ++abouts;
        aboutInfo = info;
        aboutLink = link;
    }
};

// The real window with the two things a test cannot do offscreen recorded instead: the
// window-manager move and the popup menu's own event loop.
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

class TestWindow : private TestPlayerHolder, public MainWindow {
  public:
    TestWindow(FakeWaveOut& device, FakeDialogs& dialogs, const std::string& ownPath = {},
               bool playFirst = false)
        : TestPlayerHolder(device, ownPath, playFirst),
          MainWindow(heldPlayer, heldRelay, dialogs, {}, ownPath) {}

    int windowMoves = 0;
    QMenu* poppedMenu = nullptr;
    QPoint popupTopLeft;

  protected:
    void beginWindowMove() override { ++windowMoves; }
    void popupMenu(QMenu* menu, const QPoint& topLeft) override {
        poppedMenu = menu;
        popupTopLeft = topLeft;
    }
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
    void SetUp() override { testApplication(); }
    TestWindow& makeWindow(const std::string& ownPath = {}, bool playFirst = false) {
        window.reset();
        window = std::make_unique<TestWindow>(device, dialogs, ownPath, playFirst);
        return *window;
    }
    Player& player() { return window->playerRef(); }
    PlayList& playList() { return window->playListRef(); }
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
