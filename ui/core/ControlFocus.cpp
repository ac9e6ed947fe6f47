/*
 * Turns key presses into focus moves, button commands, indicator steps or shortcuts. windowKey()
 * offers a press to key() first, and only if that declines does it try the shortcut for the same
 * key. key() acts on the control in focusedId, where 0 stands for none. Focus changes pass through
 * focus(), which redraws both controls and then calls the handler. The Tab order is worked out
 * from the layout rectangles, so moving a control in the table can change it.
 */
#include "ui/core/ControlFocus.h"

#include "ui/core/ControlInput.h"
#include "ui/core/ShellCore.h"
#include "ui/core/ShellView.h"

#include <algorithm>
#include <iterator>
#include <optional>

namespace {

using skin_layout::ControlSpec;
using skin_layout::kControls;

// Reading order: by top edge, then a control whose top lies above the bottom of the row's first
// control belongs to that row (the Loop button sits a pixel lower than its neighbours); each row
// left to right.
std::array<int, kControls.size()> readingOrder() {
    std::array<const ControlSpec*, kControls.size()> specs{};
    std::transform(kControls.begin(), kControls.end(), specs.begin(),
                   [](const ControlSpec& spec) { return &spec; });
    // Sorting by top edge first lets each row be found as one unbroken run below.
    std::stable_sort(specs.begin(), specs.end(), [](const ControlSpec* a, const ControlSpec* b) {
        return a->rect.y < b->rect.y;
    });
    for (auto row = specs.begin(); row != specs.end();) {
        // If a row's first control has top 10 and height 20, the bottom is 30: a control at 11
        // joins the row and one at 30 starts the next. Heights must be positive, or the row would
        // be empty and the loop would not advance.
        const int bottom = (*row)->rect.y + (*row)->rect.height;
        const auto end = std::find_if(
            row, specs.end(), [bottom](const ControlSpec* spec) { return spec->rect.y >= bottom; });
        std::stable_sort(row, end, [](const ControlSpec* a, const ControlSpec* b) {
            return a->rect.x < b->rect.x;
        });
        row = end;
    }
    std::array<int, kControls.size()> ids{};
    std::transform(specs.begin(), specs.end(), ids.begin(),
                   [](const ControlSpec* spec) { return spec->id; });
    return ids;
}

} // namespace

ControlFocus::ControlFocus(ShellCore& shellCore, ShellView& shellView)
    : core(shellCore), view(shellView) {}

const std::array<int, kControls.size()>& ControlFocus::order() {
    static const std::array<int, kControls.size()> ids = readingOrder();
    return ids;
}

// An unknown id, or the one already focused, changes nothing and does not call the handler.
void ControlFocus::focus(int id) {
    if (id == focusedId || (id != 0 && skin_layout::controlSpec(id) == nullptr)) {
        return;
    }
    // redrawFocused() works on focusedId, so it runs once before the change to clear the old mark
    // and once after to draw the new one.
    redrawFocused();
    focusedId = id;
    redrawFocused();
    // Called last, so a handler that reads focused() gets the new id.
    if (onFocus) {
        onFocus(focusedId);
    }
}

void ControlFocus::redrawFocused() {
    if (const ControlSpec* spec = skin_layout::controlSpec(focusedId)) {
        view.redraw(core.input().controlRect(*spec));
    }
}

void ControlFocus::step(int by) {
    const auto& ids = order();
    const int count = int(ids.size());
    const auto at = std::find(ids.begin(), ids.end(), focusedId);
    // From no focus, Tab starts at the first control and Shift+Tab at the last.
    const int from = at != ids.end() ? int(std::distance(ids.begin(), at)) : (by > 0 ? -1 : count);
    // % keeps the sign in C++, hence the added count. With 11 controls, stepping back from 0 gives
    // -1, then 10; stepping on from 10 gives 0. The starting values -1 and count land on 0 and 10
    // the same way.
    focus(ids[std::size_t(((from + by) % count + count) % count)]);
}

// direction is -1 or 1. Returning false leaves the key to windowKey(), which may have a shortcut
// for it.
bool ControlFocus::moveIndicator(int direction, bool page) {
    if (focusedId == skin_layout::kVolumeIndicator) {
        const int steps = page ? kVolumePageSteps : 1;
        core.setVolumeLevel(core.volumeLevel() + direction * steps * ControlInput::kVolumeStep);
        return true;
    }
    if (focusedId == skin_layout::kSeekIndicator && page) {
        // A Page key in a 300 second track moves 30 seconds.
        core.seekBy(direction * kSeekPageFraction * core.player().durationSeconds());
        return true;
    }
    // Left and Right over the seek indicator, or over nothing: the shortcut's seek.
    return false;
}

// Space, Left and Right have both a focus meaning and a shortcut, so both are set and the focus
// one is tried first. Up and Down have only the shortcut, so they work the same whatever is
// focused. F10 without Shift sets neither and returns false.
bool ControlFocus::windowKey(WindowKey key, bool shift) {
    std::optional<FocusKey> focusKey;
    std::optional<ControlKey> controlKey;
    switch (key) {
    case WindowKey::Tab:
        focusKey = shift ? FocusKey::ShiftTab : FocusKey::Tab;
        break;
    case WindowKey::Enter:
        focusKey = FocusKey::Enter;
        break;
    case WindowKey::Space:
        focusKey = FocusKey::Space;
        controlKey = ControlKey::Space;
        break;
    case WindowKey::Left:
        focusKey = FocusKey::Left;
        controlKey = ControlKey::Left;
        break;
    case WindowKey::Right:
        focusKey = FocusKey::Right;
        controlKey = ControlKey::Right;
        break;
    case WindowKey::Up:
        controlKey = ControlKey::Up;
        break;
    case WindowKey::Down:
        controlKey = ControlKey::Down;
        break;
    case WindowKey::PageUp:
        focusKey = FocusKey::PageUp;
        break;
    case WindowKey::PageDown:
        focusKey = FocusKey::PageDown;
        break;
    case WindowKey::Escape:
        focusKey = FocusKey::Escape;
        break;
    case WindowKey::Menu:
        focusKey = FocusKey::Menu;
        break;
    case WindowKey::F10:
        if (shift) {
            focusKey = FocusKey::Menu;
        }
        break;
    }
    // this-> is needed because the parameter key hides the method of that name.
    if (focusKey && this->key(*focusKey)) {
        return true;
    }
    return controlKey && core.input().key(*controlKey);
}

bool ControlFocus::key(FocusKey key) {
    const ControlSpec* spec = skin_layout::controlSpec(focusedId);
    switch (key) {
    case FocusKey::Tab:
        step(1);
        return true;
    case FocusKey::ShiftTab:
        step(-1);
        return true;
    case FocusKey::Escape:
        // With nothing focused Escape is not taken, so the caller can use it for something else.
        if (focusedId == 0) {
            return false;
        }
        focus(0);
        return true;
    case FocusKey::Enter:
    case FocusKey::Space:
        // On an indicator, or with no focus, both keys are declined. Space then falls through to
        // its shortcut, while Enter has none and goes unused.
        if (spec == nullptr || !spec->isButton) {
            return false;
        }
        core.onCommand(spec->id);
        return true;
    case FocusKey::Left:
        return moveIndicator(-1, false);
    case FocusKey::Right:
        return moveIndicator(1, false);
    case FocusKey::PageDown:
        return moveIndicator(-1, true);
    case FocusKey::PageUp:
        return moveIndicator(1, true);
    case FocusKey::Menu: {
        // With no control focused, the menu opens at the Open button instead.
        const skin_layout::Rect anchor = spec != nullptr
                                             ? core.input().controlRect(*spec)
                                             : skin_layout::controlSpec(skin_layout::kOpen)->rect;
        // Only the anchor's top left corner is passed on, as a one pixel rectangle.
        view.showPlayListMenu({anchor.x, anchor.y, 1, 1});
        return true;
    }
    }
    return false;
}
