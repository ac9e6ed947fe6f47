/*
 * Starts the toolkit, repeating a failed start at a fixed pause.
 */
#include "ui/DisplayOpening.h"

#include <gtk/gtk.h>

bool openDisplayWithRetry(int* argc, char*** argv) {
    const bool displayNamed =
        g_getenv("DISPLAY") != nullptr || g_getenv("WAYLAND_DISPLAY") != nullptr;
    constexpr int kAttempts = 50;
    constexpr gulong kPauseMicroseconds = 20000;
    for (int attempt = 0;; ++attempt) {
        if (gtk_init_check(argc, argv)) {
            return true;
        }
        // The last failure returns without a pause, so 50 attempts wait 49 times 20 ms, 980 ms in
        // all.
        if (!displayNamed || attempt + 1 == kAttempts) {
            return false;
        }
        g_usleep(kPauseMicroseconds);
    }
}
