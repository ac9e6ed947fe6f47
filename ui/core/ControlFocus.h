#pragma once

#include "ui/skin/SkinLayout.h"

#include <array>
#include <functional>

class ShellCore;
class ShellView;

enum class FocusKey {
    Tab,
    ShiftTab,
    Enter,
    Space,
    Left,
    Right,
    PageUp,
    PageDown,
    Escape,
    Menu // the Menu key and Shift+F10
};

// The keys the window answers, as each toolkit's key codes are mapped to them.
enum class WindowKey {
    Tab,
    Enter,
    Space,
    Left,
    Right,
    Up,
    Down,
    PageUp,
    PageDown,
    Escape,
    Menu,
    F10
};

// Keyboard focus over the layout table's controls: Tab and Shift+Tab walk them in reading order
// (rows top to bottom, each left to right, wrapping around), Enter or Space clicks the focused
// button, Left/Right and Page Up/Down move the focused indicator, Escape drops the focus, and the
// Menu key opens the play list at the focused control. Keys it does not take (returns false) are
// the shortcuts' (ControlInput::key): Space plays or pauses when no button is focused, Left and
// Right seek, Up and Down set the volume. UI thread only.
//
//   focus.key(FocusKey::Tab);   // About is focused (the first control in reading order)
//   focus.key(FocusKey::Enter); // the About dialog
class ControlFocus {
  public:
    // A Page key moves the seek indicator by this part of the track, the volume by this many
    // volume steps (ControlInput::kVolumeStep).
    static constexpr double kSeekPageFraction = 0.1;
    static constexpr int kVolumePageSteps = 4;

    ControlFocus(ShellCore& core, ShellView& view);
    ControlFocus(const ControlFocus&) = delete;
    ControlFocus& operator=(const ControlFocus&) = delete;

    bool key(FocusKey key);
    // A key pressed over the window, with Shift held or not: the focus keys first, then the
    // shortcuts (ControlInput::key). True when one of them took it.
    bool windowKey(WindowKey key, bool shift);
    // The focused control's id, or 0.
    int focused() const { return focusedId; }
    // Focuses control `id` (0: none); its mark and the old one are redrawn.
    void focus(int id);
    // Told after the focus moved, with the new id (0: none).
    void setFocusHandler(std::function<void(int)> handler) { onFocus = std::move(handler); }

    // The control ids in the order Tab visits them.
    static const std::array<int, skin_layout::kControls.size()>& order();

  private:
    void step(int by);
    bool moveIndicator(int direction, bool page);
    void redrawFocused();

    ShellCore& core;
    ShellView& view;
    int focusedId = 0;
    std::function<void(int)> onFocus;
};
