#pragma once

#include <QMenu>

#include <functional>
#include <optional>
#include <string>

class Player;

// The play list: the track paths as the items of a popup menu, each opening the shared item
// menu, followed by a separator and "Open File(s)". A track's path (the exact bytes) is kept in
// its item's data; the item's text is the path as the user reads it. UI thread only.
//
//   playList.addToPlayList("/m/a.mp3");  // accepted, and played at once if nothing plays
//   playList.onMenuPopup(playList.itemMenu(), 0);  // item menu opened on track 0
//   playList.onItemCommand(command::kMoveToBottom);
class PlayList {
  public:
    // Item menu positions (separators at 1 and 7).
    static constexpr int kPlayThisItemPosition = 0;
    static constexpr int kMoveUpPosition = 2;
    static constexpr int kMoveDownPosition = 3;
    static constexpr int kMoveToTopPosition = 4;
    static constexpr int kMoveToBottomPosition = 5;
    static constexpr int kRemovePosition = 6;
    static constexpr int kSavePosition = 8;
    static constexpr int kItemMenuEntries = 9;

    // `openTrack` is the window's track-opening step; `onCommand` receives the menus' commands.
    PlayList(Player& player, std::function<bool(const std::string&)> openTrack,
             std::function<void(int commandId)> onCommand);
    ~PlayList();
    PlayList(const PlayList&) = delete;
    PlayList& operator=(const PlayList&) = delete;

    QMenu* playListMenu() { return &listMenu; }
    QMenu* itemMenu() { return &trackMenu; }

    // Appends an acceptable path that is not yet listed; when nothing plays, opens and plays it.
    // False when the path is refused, or cannot be played (the check, or the track-opening step,
    // has told the user why).
    bool addToPlayList(const std::string& path);
    // Whether a track that is not opened at once can be played; it reports why not itself.
    // Without one, such tracks are only found out when they are opened.
    void setPlayableCheck(std::function<bool(const std::string&)> check) {
        playableCheck = std::move(check);
    }
    // A track that cannot be played: a plain file leaves the list; a wrapped player file stays,
    // marked " (cannot play)", since its MP3 region can still be saved.
    void dropOrMarkUnplayable(const std::string& path);
    int trackCount() const;
    std::string trackPath(int i) const;
    // The first track whose path is the player's, or none.
    std::optional<int> indexOfCurrentTrack() const;
    std::string selectedTrackPath() const;
    int selectedItem() const { return selected; }

    // A menu is about to open; `position` is the position of the track item opening the item
    // menu. Sets the item menu's enabling, or the play list's check marks.
    void onMenuPopup(QMenu* menu, int position);
    // Commands 4081 ... 4086 on the selected track.
    void onItemCommand(int id);

  private:
    QAction* trackAction(int i) const;
    void moveSelected(int to);

    Player& player;
    std::function<bool(const std::string&)> openTrack;
    std::function<bool(const std::string&)> playableCheck;
    QMenu listMenu;
    QMenu trackMenu;
    int selected = -1;
};

// Whether the play list takes a file, judged by its name and, when it opens, by its content:
// a wrapped player file whatever its name, otherwise only a name whose three characters after
// the last "." read "mp3" in any case ("a.mp3x" too). Regular files only.
bool isAcceptableTrackFile(const std::string& path);
