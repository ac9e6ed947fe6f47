#include "ui/AppIcon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Every size a desktop asks for is there, decodes, and is as large as it says, with
// transparency around the rounded tile; the window gets all of them.
TEST(AppIcon, EverySizeDecodesAtItsSize) {
    std::vector<int> sizes;
    for (const AppIconImage& image : appIconImages()) {
        SCOPED_TRACE(image.size);
        sizes.push_back(image.size);
        GInputStream* stream = g_memory_input_stream_new_from_data(
            image.png.data(), gssize(image.png.size()), nullptr);
        GError* error = nullptr;
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(stream, nullptr, &error);
        g_object_unref(stream);
        ASSERT_NE(pixbuf, nullptr) << error->message;
        EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), image.size);
        EXPECT_EQ(gdk_pixbuf_get_height(pixbuf), image.size);
        ASSERT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf));
        const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        EXPECT_EQ(pixels[3], 0) << "corner not transparent";
        const int middle = image.size / 2;
        EXPECT_EQ(pixels[middle * stride + middle * 4 + 3], 255) << "middle not opaque";
        g_object_unref(pixbuf);
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48, 64, 128, 256}));

    GList* pixbufs = appIconPixbufs();
    EXPECT_EQ(g_list_length(pixbufs), sizes.size());
    g_list_free_full(pixbufs, g_object_unref);
}

} // namespace
