#pragma once

#include "ui/core/ShellFailure.h"
#include "ui/skin/SkinLayout.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SpectrumBands;

// What the shell core asks of the toolkit's window: pixels, boxes, dialogs and the desktop's
// window operations. The GTK window implements it (a Win32 window would as well); nothing here
// decides anything. UI thread only; positions are window pixels.
class ShellView {
  public:
    // Part of the window, or all of it, needs painting again.
    virtual void redraw(const skin_layout::Rect& rect) = 0;
    virtual void redrawAll() = 0;
    // The player has opened a track or moved on to one: the skin, the title line and the texts
    // are rebuilt from it.
    virtual void showTrack() = 0;
    // The window's title for the desktop: "Artist – Title" from the tags (UTF-8), else the
    // track's file name (bytes as stored).
    virtual void showTitle(const char* title) = 0;
    // One box for one failure.
    virtual void reportFailure(const ShellFailure& failure) = 0;

    // The play list as a menu, its bottom-left corner at `anchor`'s top-left corner; a chosen
    // entry comes back as a command.
    virtual void showPlayListMenu(const skin_layout::Rect& anchor) = 0;
    // The About dialog with the last wrapped file's texts (bytes as stored).
    virtual void showAbout(const char* infoText, const char* linkText) = 0;
    // The open dialog: the chosen files in the dialog's order; none when cancelled.
    virtual std::vector<std::string> askOpenFiles() = 0;
    // The save dialog of "Save to original mp3"; none when cancelled.
    virtual std::optional<std::string> askSaveFile() = 0;

    // Carried out once the current command has returned, as the desktop's own would be.
    virtual void minimize() = 0;
    virtual void close() = 0;
    // The left button went down where no control takes it: the window follows the mouse until
    // the button is released.
    virtual void moveWindowWithMouse() = 0;

    // The tick's pictures; each asks for the rectangles it changed with redraw().
    virtual void scrollTitle() = 0;
    virtual void paintSpectrum(const SpectrumBands& bands, std::int32_t positionTenths) = 0;
    virtual void paintTime(std::uint32_t positionTenths) = 0;

  protected:
    ~ShellView() = default;
};
