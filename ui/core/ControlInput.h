#pragma once

#include "ui/skin/SkinLayout.h"

class ShellCore;
class ShellView;

enum class PointerButton { Left, Right, Other };
enum class ControlKey { Space, Left, Right, Up, Down };

// The mouse and the keys over the skinned window, turned into commands, seeks and volumes by the
// layout table (skin_layout): a button acts on release over it, as a push button does; a press on
// an indicator's track drags the indicator (the seek happens at the release, the volume follows
// the drag); a press anywhere else moves the window. Holds where the indicators are and which
// button is held down, for drawing. UI thread only.
//
//   input.press(PointerButton::Left, 100, 95);   // on the seek track: the indicator jumps there
//   input.move(150, 95);                         // and follows the cursor
//   input.release(PointerButton::Left, 150, 95); // the player seeks to x 142 of 7..192
class ControlInput {
  public:
    static constexpr double kKeySeekSeconds = 5;
    // A key or wheel step of the volume: 1/16 of the range.
    static constexpr int kVolumeStep = skin_layout::kMaxVolume / 16;

    ControlInput(ShellCore& core, ShellView& view);
    ControlInput(const ControlInput&) = delete;
    ControlInput& operator=(const ControlInput&) = delete;

    void press(PointerButton button, int x, int y);
    // The cursor moved (with or without a button held).
    void move(int x, int y);
    void release(PointerButton button, int x, int y);
    // The wheel at (x, y): over the volume indicator's area, `steps` volume steps up (negative:
    // down). False when the wheel was not over it.
    bool wheel(int x, int y, int steps);
    // Space plays or pauses, Left and Right seek kKeySeekSeconds back and forward, Up and Down
    // change the volume by one step. False for a key that does nothing.
    bool key(ControlKey key);

    bool seekDragging() const { return seekIsDragged; }
    bool volumeDragging() const { return volumeIsDragged; }
    // The indicators' x (y is their track's).
    int seekX() const { return seekIndicatorAt; }
    int volumeX() const { return volumeIndicatorAt; }
    // Where control `spec` is drawn now: the indicators move, the buttons stay.
    skin_layout::Rect controlRect(const skin_layout::ControlSpec& spec) const;
    // The button held down with the cursor over it (drawn pressed), or 0.
    int pressedButton() const { return pressedShown ? pressedControl : 0; }

    // Moves an indicator; where it was and where it is are redrawn.
    void placeSeekIndicator(int x);
    void placeVolumeIndicator(int x);

    // The button under (x, y), or null (the indicators and panels are no buttons).
    static const skin_layout::ControlSpec* buttonAt(int x, int y);
    // The tooltip of the control at (x, y), if it has one.
    static const char* tooltipAt(int x, int y);

  private:
    void dragTo(int x);
    void placeIndicator(int& x, int to, int y);

    ShellCore& core;
    ShellView& view;
    bool seekIsDragged = false;
    bool volumeIsDragged = false;
    int dragX = 0; // indicator x set by the last move of a drag
    int seekIndicatorAt = skin_layout::kSeekTrack.minX();
    int volumeIndicatorAt = skin_layout::kVolumeTrack.minX();
    int pressedControl = 0;    // the button the left button went down on
    bool pressedShown = false; // and the cursor is still over it
};
