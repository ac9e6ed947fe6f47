/*
 * Answers an accessibility client's questions about the window's items from live player, volume
 * and focus state, and carries the client's actions back. An item's index in items() also selects
 * its slot in children and texts, so the three must stay in step. attach() ties the object to the
 * drawing area, child() makes an item's ATK object on first request, and that first request also
 * switches update() on. From then on update() compares the live state with the copy in shown and
 * sends a notice for each difference to the children that exist.
 */
#include "ui/accessibility/WindowAccess.h"

#include "ui/accessibility/AtkControls.h"
#include "ui/core/ControlFocus.h"
#include "ui/core/ShellCore.h"
#include "ui/skin/SkinSurfaces.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

using skin_layout::kMaxVolume;
// In microseconds, the unit of g_get_monotonic_time(): 1000000 is one second.
constexpr std::int64_t kSeekNotifyIntervalUs = 1000000;

// Anything in the table that is not a button counts as a slider, and value(), maximum() and
// setValue() rely on that slider being either the volume or the seek indicator.
WindowAccess::Kind controlKind(const skin_layout::ControlSpec& spec) {
    if (!spec.isButton) {
        return WindowAccess::Kind::Slider;
    }
    return spec.id == skin_layout::kLoop ? WindowAccess::Kind::ToggleButton
                                         : WindowAccess::Kind::PushButton;
}

// Fills the array exactly: order() yields one id per table control and the three fixed items take
// the remaining places. A new fixed item needs kItemCount raised too, or the writes run past the
// end.
std::array<WindowAccess::Item, WindowAccess::kItemCount> makeItems() {
    std::array<WindowAccess::Item, WindowAccess::kItemCount> items{};
    std::size_t at = 0;
    for (const int id : ControlFocus::order()) {
        items[at++] = {id, controlKind(*skin_layout::controlSpec(id))};
    }
    items[at++] = {WindowAccess::kTitleItem, WindowAccess::Kind::Label};
    items[at++] = {WindowAccess::kTimeItem, WindowAccess::Kind::Label};
    items[at++] = {WindowAccess::kSpectrumItem, WindowAccess::Kind::Image};
    return items;
}

// Strips spaces only, not tabs. For "  ab " the first letter is at 2 and the last at 3, so
// substr(2, 2) gives "ab".
std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    // An empty or all-space text ends here, because substr() throws when it starts at npos.
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

WindowAccess::WindowAccess(ShellCore& shellCore, ControlFocus& controlFocus)
    : core(shellCore), focus(controlFocus) {}

WindowAccess::~WindowAccess() {
    // Clicks still waiting hold a pointer to this object. Removing the source keeps them from
    // running and also frees the Click through its destroy callback.
    for (const guint id : postedClicks) {
        g_source_remove(id);
    }
    // The window usually destroys the drawing area first (the weak pointer is then null).
    if (canvas != nullptr) {
        // Without this, GObject would later write null into a member that no longer exists.
        g_object_remove_weak_pointer(G_OBJECT(canvas), reinterpret_cast<gpointer*>(&canvas));
        g_object_set_data(G_OBJECT(canvas), kWindowAccessKey, nullptr);
    }
    for (AtkObject* object : children) {
        if (object != nullptr) {
            // Detached before the reference is dropped, since a client may hold another one and
            // keep the object alive.
            detachItemAccessible(object);
            g_object_unref(object);
        }
    }
}

GtkWidget* WindowAccess::newCanvas() {
    return newAccessibleCanvas();
}

// The weak pointer makes GObject set canvas to null when the drawing area goes, which the
// destructor tests.
void WindowAccess::attach(GtkWidget* drawingArea) {
    canvas = drawingArea;
    g_object_add_weak_pointer(G_OBJECT(canvas), reinterpret_cast<gpointer*>(&canvas));
    g_object_set_data(G_OBJECT(canvas), kWindowAccessKey, this);
}

const std::array<WindowAccess::Item, WindowAccess::kItemCount>& WindowAccess::items() {
    static const std::array<Item, kItemCount> all = makeItems();
    return all;
}

// For the title and the time the pointer leads into texts, so it holds only until the next text()
// call for that index. The index is not range checked.
const char* WindowAccess::name(int index) {
    const int id = items()[std::size_t(index)].id;
    switch (id) {
    case kTitleItem:
    case kTimeItem:
        return text(index).c_str();
    case kSpectrumItem:
        return "Spectrum";
    default:
        return skin_layout::controlSpec(id)->text;
    }
}

const char* WindowAccess::description(int index) const {
    switch (items()[std::size_t(index)].id) {
    case kTitleItem:
        return "Title";
    case kTimeItem:
        return "Elapsed time";
    case kSpectrumItem:
        return "Spectrum analyser of the sound playing: 80 bars with falling peaks";
    default:
        return "";
    }
}

skin_layout::Rect WindowAccess::rect(int index) const {
    const int id = items()[std::size_t(index)].id;
    switch (id) {
    case kTitleItem:
        return skin_layout::kTitleArea;
    case kTimeItem:
        return skin_layout::kTimeArea;
    case kSpectrumItem:
        return skin_layout::kSpectrumArea;
    default:
        return core.input().controlRect(*skin_layout::controlSpec(id));
    }
}

bool WindowAccess::focusable(int index) const {
    const Kind kind = items()[std::size_t(index)].kind;
    return kind != Kind::Label && kind != Kind::Image;
}

bool WindowAccess::focused(int index) const {
    return focus.focused() == items()[std::size_t(index)].id;
}

bool WindowAccess::checked(int index) const {
    return items()[std::size_t(index)].id == skin_layout::kLoop && core.loopEnabled();
}

// The seek slider needs a track of at least one second: 0.9 s leaves it disabled, 1 s enables it.
bool WindowAccess::enabled(int index) const {
    switch (items()[std::size_t(index)].id) {
    case skin_layout::kPrevious:
        return core.canGoPrevious();
    case skin_layout::kNext:
        return core.canGoNext();
    case skin_layout::kSeekIndicator:
        return core.player().durationSeconds() >= 1;
    default:
        return true;
    }
}

// The control id is copied into a heap Click that the idle source owns. The source id is filled in
// after the call returns, which is in time because the callback runs from the main loop on this
// same thread.
void WindowAccess::click(int index) {
    struct Click {
        WindowAccess* access;
        int id;
        guint source;
    };
    auto* posted = new Click{this, items()[std::size_t(index)].id, 0};
    posted->source = g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
            auto* click = static_cast<Click*>(data);
            // Struck off first, so the destructor does not try to remove a source that has already
            // fired. Nothing here touches the WindowAccess after the command, which may run a loop
            // of its own.
            std::erase(click->access->postedClicks, click->source);
            click->access->core.onCommand(click->id);
            return G_SOURCE_REMOVE;
        },
        posted, +[](gpointer data) { delete static_cast<Click*>(data); });
    postedClicks.push_back(posted->source);
}

void WindowAccess::grabFocus(int index) {
    if (focusable(index)) {
        focus.focus(items()[std::size_t(index)].id);
    }
}

// The player's position counts tenths of a second, so 605 becomes 60.5. A negative position reads
// as 0.
double WindowAccess::value(int index) const {
    if (items()[std::size_t(index)].id == skin_layout::kVolumeIndicator) {
        return core.volumeLevel() * 100.0 / kMaxVolume;
    }
    return std::max(0, core.player().position()) / 10.0;
}

double WindowAccess::maximum(int index) const {
    if (items()[std::size_t(index)].id == skin_layout::kVolumeIndicator) {
        return 100;
    }
    return std::max(0.0, core.player().durationSeconds());
}

double WindowAccess::increment(int index) const {
    if (items()[std::size_t(index)].id == skin_layout::kVolumeIndicator) {
        return ControlInput::kVolumeStep * 100.0 / kMaxVolume;
    }
    return ControlInput::kKeySeekSeconds;
}

std::string WindowAccess::valueText(int index) const {
    if (items()[std::size_t(index)].id == skin_layout::kVolumeIndicator) {
        char percent[16];
        // Rounded to a whole percent, halves upwards: 37.5 shows as "38 %".
        std::snprintf(percent, sizeof percent, "%d %%", int(std::lround(value(index))));
        return percent;
    }
    return timeText(std::uint32_t(std::max(0, core.player().position())));
}

void WindowAccess::setValue(int index, double to) {
    // NaN would pass through clamp() unchanged, and lround() has no defined result for it.
    if (!std::isfinite(to)) {
        return;
    }
    if (items()[std::size_t(index)].id == skin_layout::kVolumeIndicator) {
        // The inverse of value(): percent is limited to 0 to 100 before scaling, so 120 sets
        // kMaxVolume.
        core.setVolumeLevel(int(std::lround(std::clamp(to, 0.0, 100.0) * kMaxVolume / 100)));
    } else {
        core.seekToSeconds(to);
    }
    // Tells clients at once instead of at the next tick, though a seek notice still waits for its
    // interval.
    update();
}

// Rebuilt on each call and kept in texts so that the reference stays valid after returning. An
// index that is not a label gives its empty string.
const std::string& WindowAccess::text(int index) {
    std::string& kept = texts[std::size_t(index)];
    if (items()[std::size_t(index)].id == kTimeItem) {
        kept = timeText(std::uint32_t(std::max(0, core.player().position())));
    } else if (items()[std::size_t(index)].id == kTitleItem) {
        // The title line names a track that cannot be valid UTF-8 as its bytes say.
        gchar* valid = g_utf8_make_valid(titleLine(skinTrackInfo(core.player())).c_str(), -1);
        kept = trimmed(valid);
        g_free(valid);
    }
    return kept;
}

AtkObject* WindowAccess::child(int index, AtkObject* parent) {
    // A reference to the slot, so the assignment below stores the new object there. That one
    // reference is released by the destructor; callers only borrow the pointer.
    AtkObject*& object = children[std::size_t(index)];
    if (object == nullptr) {
        canvasObject = parent;
        object = newItemAccessible(*this, index, parent);
    }
    return object;
}

// Items whose object was never requested are skipped. Id 0, meaning no focus, matches no item and
// so sends nothing.
void WindowAccess::notifyState(int id, AtkStateType state, bool on) {
    const auto& all = items();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].id == id && children[i] != nullptr) {
            atk_object_notify_state_change(children[i], state, on);
            // The drawing area's own object also announces which child now has the focus; losing
            // it is not announced this way.
            if (state == ATK_STATE_FOCUSED && on && canvasObject != nullptr) {
                g_signal_emit_by_name(canvasObject, "active-descendant-changed", children[i]);
            }
        }
    }
}

void WindowAccess::notifyValue(int id) {
    const auto& all = items();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].id == id && children[i] != nullptr) {
            g_object_notify(G_OBJECT(children[i]), "accessible-value");
        }
    }
}

void WindowAccess::update() {
    if (canvasObject == nullptr) {
        return; // no client has asked: nobody to tell
    }
    // The old item is told it lost the focus before the new one is told it gained it, so a client
    // does not see two focused items.
    if (focus.focused() != shown.focusedId) {
        notifyState(shown.focusedId, ATK_STATE_FOCUSED, false);
        shown.focusedId = focus.focused();
        notifyState(shown.focusedId, ATK_STATE_FOCUSED, true);
    }
    if (core.loopEnabled() != shown.loop) {
        shown.loop = core.loopEnabled();
        notifyState(skin_layout::kLoop, ATK_STATE_CHECKED, shown.loop);
    }
    if (core.canGoPrevious() != shown.canPrevious) {
        shown.canPrevious = core.canGoPrevious();
        notifyState(skin_layout::kPrevious, ATK_STATE_ENABLED, shown.canPrevious);
    }
    if (core.canGoNext() != shown.canNext) {
        shown.canNext = core.canGoNext();
        notifyState(skin_layout::kNext, ATK_STATE_ENABLED, shown.canNext);
    }
    // shown.volume starts at -1, so the first pass after a client appears reports the volume.
    if (core.volumeLevel() != shown.volume) {
        shown.volume = core.volumeLevel();
        notifyValue(skin_layout::kVolumeIndicator);
    }
    const double seek = std::max(0, core.player().position()) / 10.0;
    const std::int64_t now = g_get_monotonic_time();
    // While the interval has not passed, shown.seek stays as it was, so the difference persists
    // and a later tick reports the newest position. After a notice at 12.0 s, 12.5 s half a second
    // later is held back, and 13.0 s goes out once the full second is over.
    if (seek != shown.seek && now - shown.seekNotifiedUs >= kSeekNotifyIntervalUs) {
        shown.seek = seek;
        shown.seekNotifiedUs = now;
        notifyValue(skin_layout::kSeekIndicator);
    }
    const char* path = core.player().path();
    // A null path, meaning no track, compares as an empty string. The title notice depends on the
    // path changing, not on the title text.
    if (shown.path != (path != nullptr ? path : "")) {
        shown.path = path != nullptr ? path : "";
        for (std::size_t i = 0; i < items().size(); ++i) {
            if (items()[i].id == kTitleItem && children[i] != nullptr) {
                g_object_notify(G_OBJECT(children[i]), "accessible-name");
            }
        }
    }
}
