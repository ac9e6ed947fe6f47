/*
 * Decodes the built-in PNG images into pixbufs and gives them to a window. setAppIcon owns the
 * list it gets from appIconPixbufs and frees it on either path. On X11 the pixels are repacked
 * into one array and sent as a single property; other backends get the list itself.
 */
#include "ui/AppIcon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdkx.h>

#include <vector>

GList* appIconPixbufs() {
    GList* list = nullptr;
    for (const AppIconImage& image : appIconImages()) {
        // The stream reads the image's bytes in place and, with no destroy function, leaves them
        // alone when released.
        GInputStream* stream = g_memory_input_stream_new_from_data(
            image.png.data(), gssize(image.png.size()), nullptr);
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr);
        g_object_unref(stream);
        if (pixbuf != nullptr) {
            // The list takes over the pixbuf's reference, so the caller's g_object_unref is the
            // last one.
            list = g_list_append(list, pixbuf);
        }
    }
    return list;
}

void setAppIcon(GdkWindow* window) {
    GList* icons = appIconPixbufs();
    if (icons == nullptr) {
        return;
    }
    if (!GDK_IS_X11_WINDOW(window)) {
        gdk_window_set_icon_list(window, icons);
        g_list_free_full(icons, g_object_unref);
        return;
    }
    // Each size as width, height, then its pixels as non-premultiplied 0xAARRGGBB, row by row;
    // format 32 goes to GDK as C longs.
    std::vector<unsigned long> values;
    for (GList* item = icons; item != nullptr; item = item->next) {
        GdkPixbuf* pixbuf = GDK_PIXBUF(item->data);
        const int width = gdk_pixbuf_get_width(pixbuf);
        const int height = gdk_pixbuf_get_height(pixbuf);
        const int channels = gdk_pixbuf_get_n_channels(pixbuf);
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        // Without alpha, p[3] would belong to the next pixel, so such pixels count as opaque.
        const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf) && channels == 4;
        const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
        values.push_back(static_cast<unsigned long>(width));
        values.push_back(static_cast<unsigned long>(height));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Rows start stride bytes apart, which padding can make more than width times
                // channels.
                const guchar* p = pixels + std::size_t(y) * std::size_t(stride) +
                                  std::size_t(x) * std::size_t(channels);
                const unsigned long a = alpha ? p[3] : 0xFFu;
                values.push_back(a << 24 | static_cast<unsigned long>(p[0]) << 16 |
                                 static_cast<unsigned long>(p[1]) << 8 | p[2]);
            }
        }
    }
    g_list_free_full(icons, g_object_unref);
    // With format 32 the length counts values, not bytes: a 16 by 16 image adds 2 + 256 = 258.
    gdk_property_change(window, gdk_atom_intern_static_string("_NET_WM_ICON"),
                        gdk_atom_intern_static_string("CARDINAL"), 32, GDK_PROP_MODE_REPLACE,
                        reinterpret_cast<const guchar*>(values.data()), int(values.size()));
}
