#include "ui/AboutDialog.h"

#include "ui/core/WebLink.h"
#include "ui/skin/WrappedText.h"

#include <gtk/gtk.h>

#include <utility>

namespace {

// The dialog's font and size, in dialog units: horizontal units are a quarter of the font's
// average character width, vertical ones an eighth of its height.
constexpr const char* kDialogCss =
    "* { font-family: \"Verdana\"; font-size: 8pt; }\n"
    // Buttons as small as the layout places them; the theme's padding would outgrow 14 units.
    "button { padding: 0 2px; min-height: 0; min-width: 0; }\n";
constexpr int kDialogWidthUnits = 139;
constexpr int kDialogHeightUnits = 132;

// The credit's second line names the packer's site; a reserved example domain stands for it.
constexpr const char* kCredit = "Compiled by Tunpak\nwww.tunpak.example";

struct DialogUnits {
    int baseX;
    int baseY;
    int x(int units) const { return units * baseX / 4; }
    int y(int units) const { return units * baseY / 8; }
};

// Measured on the font the styled widget really uses (Verdana, or fontconfig's substitute).
DialogUnits unitsFor(GtkWidget* widget) {
    PangoLayout* layout = gtk_widget_create_pango_layout(
        widget, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    int letters = 0;
    pango_layout_get_pixel_size(layout, &letters, nullptr);
    g_object_unref(layout);
    PangoContext* context = gtk_widget_get_pango_context(widget);
    PangoFontMetrics* metrics =
        pango_context_get_metrics(context, pango_context_get_font_description(context), nullptr);
    const int height = PANGO_PIXELS(pango_font_metrics_get_ascent(metrics) +
                                    pango_font_metrics_get_descent(metrics));
    pango_font_metrics_unref(metrics);
    // The average width of the 52 letters, rounded, as dialog templates measure it.
    return {(letters / 26 + 1) / 2, height};
}

void applyStyle(GtkWidget* widget, gpointer provider) {
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                   GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    if (GTK_IS_CONTAINER(widget)) {
        gtk_container_forall(GTK_CONTAINER(widget), applyStyle, provider);
    }
}

void place(GtkWidget* fixed, GtkWidget* child, const DialogUnits& du, int left, int top, int width,
           int height) {
    gtk_widget_set_size_request(child, du.x(width), du.y(height));
    gtk_fixed_put(GTK_FIXED(fixed), child, du.x(left), du.y(top));
}

GtkWidget* staticText(const char* text) {
    GtkWidget* label = gtk_label_new(text);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_label_set_yalign(GTK_LABEL(label), 0.0f);
    return label;
}

} // namespace

AboutDialog::AboutDialog(GtkWindow* owner, const std::string& infoText, const std::string& linkText,
                         std::function<void(const std::string&)> opener)
    : linkShown(decodeWrappedText(linkText)), openLink(std::move(opener)) {
    dialog = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(dialog);
    gtk_window_set_title(window, "About");
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_modal(window, TRUE);
    gtk_window_set_skip_taskbar_hint(window, TRUE);
    if (owner != nullptr) {
        gtk_window_set_transient_for(window, owner);
        gtk_window_set_destroy_with_parent(window, TRUE);
        gtk_window_set_position(window, GTK_WIN_POS_CENTER_ON_PARENT);
    }
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, kDialogCss, -1, nullptr);
    applyStyle(dialog, css);
    const DialogUnits du = unitsFor(dialog);

    GtkWidget* fixed = gtk_fixed_new();
    gtk_widget_set_size_request(fixed, du.x(kDialogWidthUnits), du.y(kDialogHeightUnits));
    gtk_container_add(GTK_CONTAINER(dialog), fixed);

    // Placed in the template's order, which is also the focus order: OK gets the focus.
    ok = gtk_button_new_with_label("OK");
    place(fixed, ok, du, 7, 111, 50, 14);
    gtk_widget_set_can_default(ok, TRUE);
    place(fixed, staticText("Information:"), du, 7, 7, 42, 8);
    info = staticText(decodeWrappedText(infoText).c_str());
    gtk_label_set_line_wrap(GTK_LABEL(info), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(info), PANGO_WRAP_WORD_CHAR);
    // A long text is cut at the box's edge instead of growing over the controls below.
    GtkWidget* infoBox = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(infoBox), GTK_POLICY_NEVER,
                                   GTK_POLICY_EXTERNAL);
    gtk_container_add(GTK_CONTAINER(infoBox), info);
    gtk_viewport_set_shadow_type(GTK_VIEWPORT(gtk_bin_get_child(GTK_BIN(infoBox))),
                                 GTK_SHADOW_NONE);
    place(fixed, infoBox, du, 7, 17, 125, 43);
    place(fixed, staticText("Link to website:"), du, 7, 63, 52, 8);
    link = gtk_button_new_with_label(linkShown.c_str());
    gtk_label_set_ellipsize(GTK_LABEL(gtk_bin_get_child(GTK_BIN(link))), PANGO_ELLIPSIZE_END);
    place(fixed, link, du, 7, 74, 125, 14);
    place(fixed, staticText(kCredit), du, 62, 108, 70, 17);
    applyStyle(fixed, css);
    g_object_unref(css);

    gtk_window_set_default(window, ok);
    gtk_window_set_focus(window, ok);

    if (!openLink) {
        openLink = [this](const std::string& target) {
            // A link the desktop cannot open fails silently; the dialog stays open.
            gtk_show_uri_on_window(GTK_WINDOW(dialog), target.c_str(), GDK_CURRENT_TIME, nullptr);
        };
    }
    g_signal_connect_swapped(ok, "clicked", G_CALLBACK(+[](AboutDialog* self) { self->end(); }),
                             this);
    g_signal_connect_swapped(link, "clicked", G_CALLBACK(+[](AboutDialog* self) {
                                 const std::string target = safeWebLink(self->linkShown);
                                 if (!target.empty()) {
                                     self->openLink(target);
                                 }
                             }),
                             this);
    // The close box (and Alt+F4) asks; the answer is to stay open.
    g_signal_connect(dialog, "delete-event", G_CALLBACK(gtk_true), nullptr);
    // Destroyed from outside while it runs: let go of the widgets and end the modal loop.
    g_signal_connect_swapped(dialog, "destroy",
                             G_CALLBACK(+[](AboutDialog* self) { self->forgetWidgets(); }), this);
}

AboutDialog::~AboutDialog() {
    if (dialog != nullptr) {
        gtk_widget_destroy(dialog); // forgets the widgets through the destroy handler
    }
}

void AboutDialog::run() {
    if (dialog == nullptr) {
        return;
    }
    GMainLoop* own = g_main_loop_new(nullptr, FALSE);
    loop = own;
    show();
    if (isOpen()) {
        g_main_loop_run(own);
    }
    loop = nullptr;
    g_main_loop_unref(own);
}

void AboutDialog::show() {
    if (dialog != nullptr) {
        gtk_widget_show_all(dialog);
        gtk_window_present(GTK_WINDOW(dialog));
    }
}

bool AboutDialog::isOpen() const {
    return dialog != nullptr && gtk_widget_get_visible(dialog);
}

GtkWindow* AboutDialog::window() const {
    return dialog ? GTK_WINDOW(dialog) : nullptr;
}

void AboutDialog::end() {
    // Hiding a modal window also releases its grab on the other windows.
    gtk_widget_hide(dialog);
    if (loop != nullptr) {
        g_main_loop_quit(loop);
    }
}

void AboutDialog::forgetWidgets() {
    dialog = ok = link = info = nullptr;
    if (loop != nullptr) {
        g_main_loop_quit(loop);
    }
}
