#pragma once

#include <glib.h>

#include <functional>

// A guard against a hung peer, not a timing condition: states are awaited, never slept for.
inline constexpr unsigned kMainContextGuardMs = 30000;

// Iterates the default GLib main context until `done` holds or the guard runs out; `done`.
// Whatever makes `done` true from another thread must call g_main_context_wakeup(nullptr).
inline bool runMainContextUntil(const std::function<bool()>& done,
                                unsigned guardMs = kMainContextGuardMs) {
    bool expired = false;
    const unsigned guard = g_timeout_add(
        guardMs,
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &expired);
    while (!done() && !expired) {
        g_main_context_iteration(nullptr, TRUE);
    }
    if (!expired) {
        g_source_remove(guard);
    }
    return done();
}
