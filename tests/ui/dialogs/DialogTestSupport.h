#pragma once

#include "tests/support/GtkTestDisplay.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

// The first shown toplevel window with this title, or none.
inline GtkWindow* shownWindowTitled(const std::string& title) {
    GList* windows = gtk_window_list_toplevels();
    GtkWindow* found = nullptr;
    for (GList* item = windows; item != nullptr && found == nullptr; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        const char* shown = gtk_window_get_title(window);
        if (shown != nullptr && title == shown && gtk_widget_get_visible(GTK_WIDGET(window))) {
            found = window;
        }
    }
    g_list_free(windows);
    return found;
}

// A key pressed and released on the widget's toplevel, queued as the display's own events, so
// that GTK takes them through its grabs, focus and key bindings as it takes the keyboard's.
// (Keys sent through the X server miss: GDK reads the keyboard through XInput 2.)
inline void queueKey(GtkWidget* widget, guint keyval) {
    GdkDisplay* display = gtk_widget_get_display(widget);
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (!gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys,
                                           &count)) {
        ADD_FAILURE() << "no key for " << gdk_keyval_name(keyval);
        return;
    }
    for (const GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        event->key.window =
            GDK_WINDOW(g_object_ref(gtk_widget_get_window(gtk_widget_get_toplevel(widget))));
        event->key.time = GDK_CURRENT_TIME;
        event->key.keyval = keyval;
        event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
        event->key.group = static_cast<guint8>(keys[0].group);
        gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
        gdk_display_put_event(display, event);
        gdk_event_free(event);
    }
    g_free(keys);
}

// Runs `step` once from the main loop, from inside whatever modal loop is running then.
inline void whenIdle(std::function<void()> step) {
    auto* held = new std::function<void()>(std::move(step));
    g_idle_add_full(
        G_PRIORITY_LOW,
        +[](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        held, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// A modal loop that never ends would hang the test until ctest's limit; this ends the process
// with a message instead. Not a timing check: a passing run never comes near it.
class HangGuard {
  public:
    explicit HangGuard(const char* what) {
        source = g_timeout_add_seconds(
            kLimitSeconds,
            +[](gpointer what) -> gboolean {
                std::fprintf(stderr, "hung: %s did not return\n", static_cast<char*>(what));
                std::abort();
            },
            const_cast<char*>(what));
    }
    ~HangGuard() { g_source_remove(source); }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

  private:
    static constexpr unsigned kLimitSeconds = 60;
    guint source = 0;
};
