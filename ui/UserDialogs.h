#pragma once

#include <optional>
#include <string>
#include <vector>

typedef struct _GtkWindow GtkWindow;

// The modal dialogs and message boxes of the window, behind one interface so that the window
// can be driven without a user. All calls are on the UI thread and return when the user is done.
class UserDialogs {
  public:
    virtual ~UserDialogs() = default;

    // The open dialog: the chosen files in the order the dialog lists them; empty when
    // cancelled.
    virtual std::vector<std::string> askOpenFiles(GtkWindow* owner) = 0;
    // The save dialog of "Save to original mp3", overwriting confirmed; none when cancelled.
    virtual std::optional<std::string> askSaveFile(GtkWindow* owner) = 0;
    // A modal error box with the error icon, owned by no window.
    virtual void showError(const char* text, const char* caption) = 0;
    // A modal warning box owned by no window.
    virtual void showWarning(const char* text, const char* caption) = 0;
    // The About dialog with the last wrapped file's texts (bytes as stored).
    virtual void runAbout(GtkWindow* owner, const std::string& infoText,
                          const std::string& linkText) = 0;
};
