#pragma once

// Starts GTK on the display the environment names (gtk_init_check). An X server that is busy
// accepting and closing other clients' connections (Xvfb, with a window lister polling it, or
// several test processes starting side by side) now and then resets or refuses a new one, so a
// failed start is tried again for about a second. Without a display named there is nothing to
// wait for: false at once.
bool openDisplayWithRetry(int* argc, char*** argv);
