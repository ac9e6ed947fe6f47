#include "ui/skin/SkinText.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <string>

namespace {

// Single-line text shows line breaks as spaces, as a one-line label does.
std::string asOneLine(std::string_view text) {
    std::string line(text);
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return line;
}

// Crisp 1-bit glyphs on whole-pixel metrics: white is the strips' key colour, so a blended edge
// pixel would show as a fringe over the panel.
cairo_font_options_t* crispFontOptions() {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    return options;
}

// One Pango layout in the UI font for the whole program (text is drawn on one thread): making
// a Pango context and resolving the font cost far more than laying out and drawing the few
// glyphs of the time text the timer draws every second.
PangoLayout* sharedLayout() {
    static PangoLayout* const layout = [] {
        cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cairo_t* cr = cairo_create(scratch);
        cairo_font_options_t* options = crispFontOptions();
        cairo_set_font_options(cr, options);
        PangoLayout* made = pango_cairo_create_layout(cr);
        pango_cairo_context_set_font_options(pango_layout_get_context(made), options);
        pango_layout_context_changed(made);
        cairo_font_options_destroy(options);
        cairo_destroy(cr);
        cairo_surface_destroy(scratch);

        PangoFontDescription* font = pango_font_description_from_string("Verdana");
        pango_font_description_set_weight(font, PANGO_WEIGHT_NORMAL);
        pango_font_description_set_absolute_size(font, kUiFontPixels * PANGO_SCALE);
        pango_layout_set_font_description(made, font);
        pango_font_description_free(font);
        return made;
    }();
    return layout;
}

// The shared layout, unwrapped, over a cairo context on `target`'s pixels (none when only
// measuring). Every skin pixel is opaque, so ARGB32's premultiplied pixels equal the Surface's
// plain ones.
class TextLayout {
  public:
    explicit TextLayout(Surface* target) : layout(sharedLayout()) {
        pango_layout_set_width(layout, -1);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
        if (target != nullptr && !target->isNull() &&
            cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, target->width()) ==
                target->stride()) {
            surface = cairo_image_surface_create_for_data(target->bytes(), CAIRO_FORMAT_ARGB32,
                                                          target->width(), target->height(),
                                                          target->stride());
            cr = cairo_create(surface);
            cairo_font_options_t* options = crispFontOptions();
            cairo_set_font_options(cr, options);
            cairo_font_options_destroy(options);
        }
    }
    ~TextLayout() {
        if (cr != nullptr) {
            cairo_destroy(cr);
            cairo_surface_destroy(surface);
        }
    }
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    void setText(std::string_view text) {
        pango_layout_set_text(layout, text.data(),
                              int(std::min<std::size_t>(text.size(), 1u << 30)));
    }
    void wrapTo(int width) {
        pango_layout_set_width(layout, width * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    }
    PangoRectangle logicalExtents() const {
        PangoRectangle logical{};
        pango_layout_get_pixel_extents(layout, nullptr, &logical);
        return logical;
    }
    void draw(int x, int y, Pixel color) {
        if (cr == nullptr) {
            return;
        }
        cairo_set_source_rgb(cr, pixelRed(color) / 255.0, pixelGreen(color) / 255.0,
                             pixelBlue(color) / 255.0);
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, layout);
        cairo_surface_flush(surface); // the pixels are in the Surface from here on
    }

  private:
    PangoLayout* layout;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
};

} // namespace

int textLineWidth(std::string_view text) {
    TextLayout layout(nullptr);
    layout.setText(asOneLine(text));
    return layout.logicalExtents().width;
}

int wrappedTextHeight(std::string_view text, int width) {
    if (text.empty()) {
        return 0;
    }
    TextLayout layout(nullptr);
    layout.wrapTo(width);
    layout.setText(text);
    return layout.logicalExtents().height;
}

void drawTextLine(Surface& target, std::string_view text, Pixel color, LineAlign align) {
    if (target.isNull()) {
        return;
    }
    TextLayout layout(&target);
    layout.setText(asOneLine(text));
    const PangoRectangle box = layout.logicalExtents();
    const int x = align == LineAlign::Left ? -box.x : target.width() - box.width - box.x;
    layout.draw(x, target.height() - box.height - box.y, color);
}

void drawWrappedText(Surface& target, std::string_view text, Pixel color) {
    if (target.isNull() || text.empty()) {
        return;
    }
    TextLayout layout(&target);
    layout.wrapTo(target.width());
    layout.setText(text);
    layout.draw(0, 0, color);
}
