#pragma once

#include "ui/DisplayOpening.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>

// GTK for the widget tests: started once, on the X server named by DISPLAY (./test starts an
// Xvfb for the run). Without one the test fails with a message saying so, rather than crashing
// inside GTK. Call from SetUp: ASSERT_TRUE(gtkTestDisplay()).
inline bool gtkTestDisplay() {
    static const bool ready = [] {
        // No accessibility bus and no desktop settings daemon in a test run.
        setenv("NO_AT_BRIDGE", "1", 0);
        setenv("GDK_BACKEND", "x11", 0);
        return openDisplayWithRetry(nullptr, nullptr);
    }();
    if (!ready) {
        ADD_FAILURE() << "GTK cannot start: these tests need an X server in DISPLAY (./test "
                         "starts an Xvfb for them)";
    }
    return ready;
}

// Runs the main context until nothing is pending (events, idles, redraws).
inline void gtkRunPending() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}
