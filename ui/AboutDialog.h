#pragma once

#include <functional>
#include <string>

typedef struct _GMainLoop GMainLoop;
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

// The About dialog: the information text and the link of the last wrapped player file, a fixed
// credit and OK. Only OK (or Enter) ends it; Escape and the close box leave it open. Its window
// destroyed from outside (xkill, a window manager) also ends it. UI thread only.
class AboutDialog {
  public:
    // `infoText` and `linkText` are bytes as stored in the file. `openLink` receives the link
    // when its button is pressed and the link is safe to open (safeWebLink; the desktop's URI
    // handler by default).
    AboutDialog(GtkWindow* owner, const std::string& infoText, const std::string& linkText,
                std::function<void(const std::string&)> openLink = {});
    ~AboutDialog();
    AboutDialog(const AboutDialog&) = delete;
    AboutDialog& operator=(const AboutDialog&) = delete;

    // Shows the dialog modally over its owner and returns when it has ended; the main context
    // keeps running meanwhile, so playback and the window's timer go on.
    void run();
    // Shows it without waiting (tests drive it from here).
    void show();
    // Shown and not ended.
    bool isOpen() const;

    // None once the window has been destroyed.
    GtkWindow* window() const;
    GtkWidget* okButton() const { return ok; }
    GtkWidget* linkButton() const { return link; }
    GtkWidget* infoLabel() const { return info; }

  private:
    void end();
    void forgetWidgets();

    GtkWidget* dialog = nullptr;
    GtkWidget* ok = nullptr;
    GtkWidget* link = nullptr;
    GtkWidget* info = nullptr;
    GMainLoop* loop = nullptr;
    std::string linkShown;
    std::function<void(const std::string&)> openLink;
};
