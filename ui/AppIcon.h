#pragma once

#include <cstdint>
#include <span>

typedef struct _GList GList;
typedef struct _GdkWindow GdkWindow;

// The player's icon (resources/icons), built into the executable so that a wrapped player file
// shows it on a desktop where nothing is installed.
struct AppIconImage {
    int size; // width and height in pixels
    std::span<const std::uint8_t> png;
};

// Every size, smallest first.
std::span<const AppIconImage> appIconImages();

// The icon as a list of GdkPixbuf, one a size, for gtk_window_set_icon_list(); free it with
// g_list_free_full(list, g_object_unref). Sizes that do not decode are left out.
GList* appIconPixbufs();

// Gives the shown `window` the icon, keeping nothing. On X11 as the _NET_WM_ICON property alone
// (every size, which is what desktops read): GDK would also draw the legacy WM_HINTS icon pixmap,
// through a shared-memory pool of 4 MiB that cairo keeps. Elsewhere through GDK.
void setAppIcon(GdkWindow* window);
