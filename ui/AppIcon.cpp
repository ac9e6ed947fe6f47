#include "ui/AppIcon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

GList* appIconPixbufs() {
    GList* list = nullptr;
    for (const AppIconImage& image : appIconImages()) {
        GInputStream* stream = g_memory_input_stream_new_from_data(
            image.png.data(), gssize(image.png.size()), nullptr);
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr);
        g_object_unref(stream);
        if (pixbuf != nullptr) {
            list = g_list_append(list, pixbuf);
        }
    }
    return list;
}
