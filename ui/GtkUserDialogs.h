#pragma once

#include "ui/UserDialogs.h"

#include <string_view>

typedef struct _GtkFileChooserNative GtkFileChooserNative;

// The dialogs as the user sees them: the desktop's file choosers (portals where there are any),
// GtkMessageDialog boxes and the About dialog.
class GtkUserDialogs : public UserDialogs {
  public:
    std::vector<std::string> askOpenFiles(GtkWindow* owner) override;
    std::optional<std::string> askSaveFile(GtkWindow* owner) override;
    void showError(const char* text, const char* caption) override;
    void showWarning(const char* text, const char* caption) override;
    void runAbout(GtkWindow* owner, const std::string& infoText,
                  const std::string& linkText) override;
};

// The two choosers as the dialogs above set them up, not yet run (the caller unrefs them).
GtkFileChooserNative* newOpenChooser(GtkWindow* owner);
GtkFileChooserNative* newSaveChooser(GtkWindow* owner);

// The save dialog's default extension: `path` with ".mp3" appended when its file name has no
// extension of its own.
//
//   withDefaultExtension("/music/song") == "/music/song.mp3"
//   withDefaultExtension("/music/song.MP3") == "/music/song.MP3"
std::string withDefaultExtension(std::string_view path);
