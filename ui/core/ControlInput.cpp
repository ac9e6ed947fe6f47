/*
 * Routes pointer, wheel and key input to ShellCore as commands, seeks and volume changes, and asks
 * ShellView for repaints. press() settles what a left-button gesture is (a held button, a seek
 * drag, a volume drag or a window move) and, except for the window move, records it in the member
 * fields. move() and release() act on those fields, a held button coming first. Both indicators
 * move through placeIndicator(), which ShellCore also reaches from its tick and volume changes.
 */
#include "ui/core/ControlInput.h"

#include "ui/core/CommandId.h"
#include "ui/core/ShellCore.h"
#include "ui/core/ShellView.h"
#include "ui/skin/IndicatorScale.h"

namespace {

using skin_layout::IndicatorTrack;
using skin_layout::kSeekTrack;
using skin_layout::kVolumeTrack;

skin_layout::Rect indicatorRect(int x, const IndicatorTrack& track) {
    return {x, track.y(), skin_layout::kIndicatorWidth, skin_layout::kIndicatorHeight};
}

} // namespace

ControlInput::ControlInput(ShellCore& shellCore, ShellView& shellView)
    : core(shellCore), view(shellView) {}

const skin_layout::ControlSpec* ControlInput::buttonAt(int x, int y) {
    for (const skin_layout::ControlSpec& spec : skin_layout::kControls) {
        if (spec.isButton && spec.rect.contains(x, y)) {
            return &spec;
        }
    }
    return nullptr;
}

const char* ControlInput::tooltipAt(int x, int y) {
    const skin_layout::ControlSpec* spec = buttonAt(x, y);
    return spec != nullptr ? spec->text : nullptr;
}

skin_layout::Rect ControlInput::controlRect(const skin_layout::ControlSpec& spec) const {
    if (spec.id == skin_layout::kSeekIndicator) {
        return indicatorRect(seekIndicatorAt, kSeekTrack);
    }
    if (spec.id == skin_layout::kVolumeIndicator) {
        return indicatorRect(volumeIndicatorAt, kVolumeTrack);
    }
    return spec.rect;
}

void ControlInput::press(PointerButton button, int x, int y) {
    if (button == PointerButton::Right) {
        view.showPlayListMenu({x, y, 1, 1});
        return;
    }
    if (button != PointerButton::Left) {
        return;
    }
    // Buttons are tested before the tracks, so where they overlap the button gets the press.
    if (const skin_layout::ControlSpec* spec = buttonAt(x, y)) {
        pressedControl = spec->id;
        pressedShown = true;
        view.redraw(spec->rect);
        return;
    }
    // The indicator is tested besides its area, so a drag also starts on any part of it that
    // sticks out.
    if (indicatorRect(seekIndicatorAt, kSeekTrack).contains(x, y) ||
        skin_layout::kSeekArea.contains(x, y)) {
        seekIsDragged = true;
    } else if (indicatorRect(volumeIndicatorAt, kVolumeTrack).contains(x, y) ||
               skin_layout::kVolumeArea.contains(x, y)) {
        volumeIsDragged = true;
    } else {
        view.moveWindowWithMouse();
        return;
    }
    core.player().dropQueuedAudioOnResume();
    // The indicator jumps to the cursor at once.
    dragTo(x);
}

void ControlInput::move(int x, int y) {
    // A held button takes the whole gesture, and it is repainted only when the cursor crosses its
    // edge, in or out.
    if (pressedControl != 0) {
        const skin_layout::Rect& rect = skin_layout::controlSpec(pressedControl)->rect;
        const bool over = rect.contains(x, y);
        if (over != pressedShown) {
            pressedShown = over;
            view.redraw(rect);
        }
        return;
    }
    dragTo(x);
}

void ControlInput::release(PointerButton button, int x, int y) {
    if (button != PointerButton::Left) {
        return;
    }
    if (pressedControl != 0) {
        const skin_layout::ControlSpec& spec = *skin_layout::controlSpec(pressedControl);
        // Cleared before the command runs, so a repaint during it no longer finds the button held.
        pressedControl = 0;
        pressedShown = false;
        view.redraw(spec.rect);
        if (spec.rect.contains(x, y)) {
            core.onCommand(spec.id);
        }
        return;
    }
    const bool seek = seekIsDragged;
    const bool volume = volumeIsDragged;
    // Cleared before the seek, because ShellCore::tick() leaves the time and the indicator alone
    // while seekDragging() is true.
    seekIsDragged = false;
    volumeIsDragged = false;
    if (seek) {
        // The seek uses the last dragX, not the x of the release.
        core.seekToFraction(skin_layout::seekFractionAtDragX(dragX));
    } else if (volume) {
        core.notifyChanged();
    }
}

bool ControlInput::wheel(int x, int y, int steps) {
    if (!skin_layout::kVolumeArea.contains(x, y) &&
        !indicatorRect(volumeIndicatorAt, kVolumeTrack).contains(x, y)) {
        return false;
    }
    core.setVolumeLevel(core.volumeLevel() + steps * kVolumeStep);
    return true;
}

bool ControlInput::key(ControlKey key) {
    switch (key) {
    case ControlKey::Space:
        // Any state but Playing asks for play.
        core.onCommand(core.player().state() == PlayerState::Playing ? command::kPause
                                                                     : command::kPlay);
        return true;
    case ControlKey::Left:
        core.seekBy(-kKeySeekSeconds);
        return true;
    case ControlKey::Right:
        core.seekBy(kKeySeekSeconds);
        return true;
    case ControlKey::Up:
        // The area's own corner stands in for the cursor, to meet the wheel's position test.
        return wheel(skin_layout::kVolumeArea.x, skin_layout::kVolumeArea.y, 1);
    case ControlKey::Down:
        return wheel(skin_layout::kVolumeArea.x, skin_layout::kVolumeArea.y, -1);
    }
    return false;
}

void ControlInput::placeSeekIndicator(int x) {
    placeIndicator(seekIndicatorAt, x, kSeekTrack.y());
}

void ControlInput::placeVolumeIndicator(int x) {
    placeIndicator(volumeIndicatorAt, x, kVolumeTrack.y());
}

void ControlInput::placeIndicator(int& x, int to, int y) {
    // The tick asks every time; an indicator that stays put needs no repaint.
    if (x == to) {
        return;
    }
    // x refers to the caller's member, so the old place must be repainted before it is
    // overwritten: a move from 40 to 50 repaints at 40, then at 50.
    view.redraw({x, y, skin_layout::kIndicatorWidth, skin_layout::kIndicatorHeight});
    x = to;
    view.redraw({x, y, skin_layout::kIndicatorWidth, skin_layout::kIndicatorHeight});
}

void ControlInput::dragTo(int x) {
    if (seekIsDragged) {
        dragX = kSeekTrack.dragX(x);
        placeSeekIndicator(dragX);
    } else if (volumeIsDragged) {
        dragX = kVolumeTrack.dragX(x);
        // The volume changes while dragging, not only at the release.
        core.setDraggedVolume(skin_layout::volumeAtDragX(dragX));
        // setDraggedVolume() leaves the indicator alone; placing it from dragX keeps it with the
        // cursor.
        placeVolumeIndicator(dragX);
    }
}
