/*
 * Decodes a picture held in memory through a GdkPixbuf loader and rewrites it as a skin BMP; in
 * the other direction, saves a surface as a PNG. While the bytes are fed in, a signal handler
 * notes the picture's own size and may shrink the decoding. The decoded rows are then flattened to
 * 0xRRGGBB and passed to bmpFileFromPixels. Failures come back as text, in the result or in the
 * error argument.
 */
#include "tools/pack/PictureIntake.h"
#include "tools/pack/SkinBitmapFile.h"
#include "ui/skin/Surface.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>

namespace {

// Larger pictures are not decoded at their size: no skin picture is, and a hostile file must not
// make the packer allocate gigabytes. The loader scales them to one pixel; their size is kept
// for the refusal.
constexpr int kLargestSide = 4096;

// Stays 0 x 0 when the signal never comes; convertPicture then reports the size of the decoded
// pixbuf instead.
struct PreparedSize {
    int width = 0;
    int height = 0;
};

void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto* size = static_cast<PreparedSize*>(data);
    size->width = width;
    size->height = height;
    // One side over the limit is enough: 5000 x 100 decodes to a single pixel while `size` keeps
    // 5000 x 100. A side of exactly 4096 still decodes in full.
    if (width > kLargestSide || height > kLargestSide) {
        gdk_pixbuf_loader_set_size(loader, 1, 1);
    }
}

} // namespace

bool picturesConvertible() {
    return true;
}

ConvertedPicture convertPicture(const std::vector<unsigned char>& bytes) {
    ConvertedPicture result;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    PreparedSize size;
    g_signal_connect(loader, "size-prepared", G_CALLBACK(onSizePrepared), &size);
    GError* error = nullptr;
    const bool written = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error);
    // Closed either way, so that the loader lets go of what it holds.
    const bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
    // A failed write has already filled `error`, and a GError must not be set over another, hence
    // the nullptr given to close. The pixbuf belongs to the loader, so the loader may be released
    // only after the last pixel is read.
    GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf == nullptr) {
        result.error = error != nullptr ? error->message : "the picture could not be read";
        if (error != nullptr) {
            g_error_free(error);
        }
        g_object_unref(loader);
        return result;
    }
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    // The loops below run over the decoded size, but the result reports the prepared one. For a
    // scaled-down picture `bmp` therefore holds 1 x 1 while width and height say, for example,
    // 5000 x 100.
    result.width = size.width > 0 ? size.width : width;
    result.height = size.height > 0 ? size.height : height;
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf) && channels == 4;
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < 3) {
        result.error = "the picture's pixels are of a kind the packer does not take";
        g_object_unref(loader);
        return result;
    }
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    std::vector<std::uint32_t> rgb(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        // Rows can be padded, so they are stepped by the stride and not by width times channels.
        const guchar* row = pixels + std::size_t(y) * std::size_t(stride);
        for (int x = 0; x < width; ++x) {
            const guchar* p = row + std::size_t(x) * std::size_t(channels);
            std::uint32_t colour = (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
            // Alpha 127 turns white, 128 keeps its colour as it is, with no blending.
            if (alpha && p[3] < 128) {
                colour = 0xFFFFFF;
                result.hadTransparentPixels = true;
            }
            rgb[std::size_t(y) * std::size_t(width) + std::size_t(x)] = colour;
        }
    }
    result.bmp = bmpFileFromPixels(width, height, rgb);
    g_object_unref(loader);
    return result;
}

bool savePicturePng(const Surface& picture, const std::string& path, std::string& error) {
    if (picture.isNull()) {
        error = "no picture";
        return false;
    }
    // No alpha channel: three bytes a pixel, which the 3 * x offsets below rely on.
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, picture.width(), picture.height());
    if (pixbuf == nullptr) {
        error = "no memory for the picture";
        return false;
    }
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    for (int y = 0; y < picture.height(); ++y) {
        guchar* row = pixels + std::size_t(y) * std::size_t(stride);
        for (int x = 0; x < picture.width(); ++x) {
            const Pixel p = picture.pixel(x, y);
            row[3 * x] = guchar(pixelRed(p));
            row[3 * x + 1] = guchar(pixelGreen(p));
            row[3 * x + 2] = guchar(pixelBlue(p));
        }
    }
    GError* failure = nullptr;
    const bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", &failure, nullptr);
    if (!saved) {
        error = failure != nullptr ? failure->message : "cannot write " + path;
        if (failure != nullptr) {
            g_error_free(failure);
        }
    }
    g_object_unref(pixbuf);
    return saved;
}
