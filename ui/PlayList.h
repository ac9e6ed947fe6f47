#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class Player;
typedef struct _GtkWidget GtkWidget;

// The play list: the track paths (the exact bytes), shown as the items of a popup menu, each
// opening an item menu, followed by a separator and "Open File(s)". UI thread only.
//
//   playList.addToPlayList("/m/a.mp3");  // accepted, and played at once if nothing plays
//   playList.selectForItemMenu(0);       // the item menu opened on track 0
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
    // Which item menu entries can be chosen, by position.
    using ItemEnabling = std::array<bool, kItemMenuEntries>;

    // `openTrack` is the window's track-opening step; `onCommand` receives the menus' commands.
    PlayList(Player& player, std::function<bool(const std::string&)> openTrack,
             std::function<void(int commandId)> onCommand);
    PlayList(const PlayList&) = delete;
    PlayList& operator=(const PlayList&) = delete;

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
    int trackCount() const { return static_cast<int>(tracks.size()); }
    std::string trackPath(int i) const;
    // What track i's menu item reads: the path as the user reads it (UTF-8), and the mark.
    std::string trackText(int i) const;
    // The first track whose path is the player's, or none.
    std::optional<int> indexOfCurrentTrack() const;
    std::string selectedTrackPath() const;
    int selectedItem() const { return selected; }

    // The item menu is opening on the track at `position`: it becomes the selected track, and
    // this says which entries can be chosen (by the position and whether the file is there).
    ItemEnabling selectForItemMenu(int position);
    // Commands 4081 ... 4086 on the selected track.
    void onItemCommand(int id);

    // The play list menu as it is now: a check mark on exactly the current track; each track's
    // item menu is enabled as it opens. The caller owns the menu (a floating reference).
    GtkWidget* buildMenu();

  private:
    struct Track {
        std::string path;
        bool unplayable = false;
    };
    void moveSelected(int to);

    Player& player;
    std::function<bool(const std::string&)> openTrack;
    std::function<void(int commandId)> onCommand;
    std::function<bool(const std::string&)> playableCheck;
    std::vector<Track> tracks;
    int selected = -1;
};

// Whether the play list takes a file, judged by its name and, when it opens, by its content:
// a wrapped player file whatever its name, otherwise only a name whose three characters after
// the last "." read "mp3" in any case ("a.mp3x" too). Regular files only.
bool isAcceptableTrackFile(const std::string& path);
