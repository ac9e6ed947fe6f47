#pragma once

#include <cstdint>
#include <span>
#include <string>

// The current track's embedded cover as a file that desktop panels can load (MPRIS mpris:artUrl):
// written once per track into $XDG_RUNTIME_DIR/tunpak-player (created with mode 0700), under a
// name of our own ("cover-<pid>-<n>.png": nothing from the tag), readable by this user only.
// The file is removed when another track's cover replaces it, when the current track has none,
// and with this object. No runtime folder, or one that is not ours, means no file.
//
//   CoverArtFile cover;
//   cover.show(trackKey, tags.cover.bytes, "image/png"); // ".../tunpak-player/cover-4711-1.png"
//   cover.show(trackKey, tags.cover.bytes, "image/png"); // the same file, not written again
//   cover.clear();                                       // removed
class CoverArtFile {
  public:
    CoverArtFile() = default;
    ~CoverArtFile();
    CoverArtFile(const CoverArtFile&) = delete;
    CoverArtFile& operator=(const CoverArtFile&) = delete;

    // The path of a file holding `bytes` for the track `key`, written when the key differs
    // from the last one shown; empty (and the last file removed) when `bytes` is empty or no file
    // can be written.
    const std::string& show(const std::string& key, std::span<const std::uint8_t> bytes,
                            const std::string& mimeType);
    // Removes the file shown, if any.
    void clear();

    // Where the files go; empty when there is no safe runtime folder.
    static std::string directory();

  private:
    std::string shownKey;
    std::string shownPath;
    unsigned serial = 0;
};
