#pragma once

#include "ui/skin/SkinLayout.h"

#include <gtk/gtk.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class ControlFocus;
class ShellCore;

// What assistive technology sees of the skinned window: one accessible object per control of the
// layout table (buttons, Loop as a toggle button, the two indicators as sliders) and for the
// title line, the time and the spectrum, as children of the drawing area's ATK object. Reads and
// acts through the shell core and the keyboard focus, so that a screen reader does what the
// mouse and the keys do. The ATK objects exist only once a client asked for them (GTK's bridge
// to AT-SPI); until then update() costs nothing. UI thread only.
class WindowAccess {
  public:
    enum class Kind { PushButton, ToggleButton, Slider, Label, Image };
    struct Item {
        int id; // a control id, or kTitleItem, kTimeItem, kSpectrumItem
        Kind kind;
    };
    static constexpr int kTitleItem = 1;
    static constexpr int kTimeItem = 2;
    static constexpr int kSpectrumItem = 3;
    static constexpr int kItemCount = int(skin_layout::kControls.size()) + 3;

    WindowAccess(ShellCore& core, ControlFocus& focus);
    ~WindowAccess();
    WindowAccess(const WindowAccess&) = delete;
    WindowAccess& operator=(const WindowAccess&) = delete;

    // A drawing area whose ATK object has the children; attach() it before it is shown.
    static GtkWidget* newCanvas();
    void attach(GtkWidget* canvas);
    GtkWidget* canvasWidget() const { return canvas; }

    // The items in the order the drawing area lists them: the controls in Tab order, then the
    // title, the time and the spectrum.
    static const std::array<Item, kItemCount>& items();
    const char* name(int index);
    const char* description(int index) const;
    // Where the item is now, in window pixels (the indicators move).
    skin_layout::Rect rect(int index) const;
    bool focusable(int index) const;
    bool focused(int index) const;
    bool checked(int index) const;
    bool enabled(int index) const;

    // What an AT client asks for. A click runs after the client's call has returned, as a
    // click's command would (About and Open run loops of their own).
    void click(int index);
    void grabFocus(int index);
    // Sliders: the seek position in seconds (0 ... the track's length), the volume in percent.
    double value(int index) const;
    double maximum(int index) const;
    double increment(int index) const;
    std::string valueText(int index) const;
    void setValue(int index, double value);
    // Labels: the text shown (the title line without its scrolling).
    const std::string& text(int index);

    // The ATK children, made by the drawing area's ATK object when first asked (owned here).
    AtkObject* child(int index, AtkObject* parent);
    // Tells listening clients what changed: focus, checked, enabled, the title and the values
    // (the seek position at most once a second). Called every tick and after the focus moved.
    void update();

  private:
    struct Shown {
        int focusedId = 0;
        bool loop = false;
        bool canPrevious = false, canNext = false;
        int volume = -1;
        double seek = -1;
        std::int64_t seekNotifiedUs = 0;
        std::string path;
    };
    void notifyState(int id, AtkStateType state, bool on);
    void notifyValue(int id);

    ShellCore& core;
    ControlFocus& focus;
    GtkWidget* canvas = nullptr;
    AtkObject* canvasObject = nullptr;
    std::array<AtkObject*, kItemCount> children{};
    std::array<std::string, kItemCount> texts;
    Shown shown;
    std::vector<guint> postedClicks;
};
