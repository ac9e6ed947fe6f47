#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The play list: the track paths (the exact bytes) in the user's order, which track the item
// menu was opened on, and the rules that walk the list: what comes before and after a track,
// with and without Loop. It plays nothing itself (ShellCore does); the window shows it as a
// popup menu, MPRIS reads it through ShellCore. UI thread only.
//
//   list.accepts("/m/a.mp3");          // true: an MP3 not listed yet
//   list.append("/m/a.mp3");           // track 0
//   list.nextOf(0, /*loop=*/true);     // 0: the only track follows itself with Loop on
//   list.selectForItemMenu(0);         // the item menu opened on track 0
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

    // Whether `path` may join the list: not listed yet (exact, case-sensitive), short enough for
    // the player to recognise as its track, and an acceptable file (isAcceptableTrackFile).
    bool accepts(const std::string& path) const;
    void append(const std::string& path);
    // A track that cannot be played: a plain file leaves the list; a wrapped player file stays,
    // marked, since its MP3 region can still be saved.
    void dropOrMarkUnplayable(const std::string& path);

    int trackCount() const { return static_cast<int>(tracks.size()); }
    // Track i's path; empty outside the list.
    std::string trackPath(int i) const;
    // Whether track i has been marked "cannot play".
    bool isUnplayable(int i) const;
    // The first track with this path, or none.
    std::optional<int> indexOf(std::string_view path) const;

    // The track before and after track `current`: none at the list's start or end unless
    // `loop` wraps round to the other end (with one track, to itself).
    std::optional<int> previousOf(int current, bool loop) const;
    std::optional<int> nextOf(int current, bool loop) const;

    // The item menu is opening on the track at `position`: it becomes the selected track, and
    // this says which entries can be chosen (by the position and whether the file is there).
    ItemEnabling selectForItemMenu(int position);
    int selectedItem() const { return selected; }
    // The selected track's path; empty when it has been removed since its menu opened.
    std::string selectedTrackPath() const;
    // Moves the selected track to position `to` (a track position; anything else is ignored).
    void moveSelected(int to);
    void removeSelected();

  private:
    struct Track {
        std::string path;
        bool unplayable = false;
    };
    bool hasSelection() const { return selected >= 0 && selected < trackCount(); }

    std::vector<Track> tracks;
    int selected = -1;
};

// Whether the play list takes a file, judged by its name and, when it opens, by its content:
// a wrapped player file whatever its name, otherwise only a name whose three characters after
// the last "." read "mp3" in any case ("a.mp3x" too). Regular files only.
bool isAcceptableTrackFile(const std::string& path);
