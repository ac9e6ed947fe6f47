/*
 * Drives the About dialog on a GTK display and checks which keys and clicks end it, what texts and
 * links it shows and opens, how its layout scales with the font, and what happens when its window
 * or owner disappears. The tests hand the dialog a recorder as its link opener, send it input and
 * read the widgets back. Button clicks act at once, while keys and close requests wait until the
 * main context runs. Where a call blocks in the modal loop, the step that ends it is queued with
 * whenIdle beforehand and a HangGuard watches the loop.
 */
#include "DialogTestSupport.h"

#include "ui/AboutDialog.h"
#include "ui/GtkUserDialogs.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <string>
#include <vector>

namespace {

class AboutDialogTest : public ::testing::Test {
  protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no dialog is built without
    // a display.
    void SetUp() override { ASSERT_TRUE(gtkTestDisplay()); }

    static void press(GtkWidget* target, guint key) {
        queueKey(target, key);
        gtkRunPending();
    }

    std::vector<std::string> opened;
    // Captures the fixture, so the recorder must not be called after the fixture is gone; the
    // dialogs are locals of the test bodies and end before it.
    std::function<void(const std::string&)> recorder = [this](const std::string& link) {
        opened.push_back(link);
    };
};

std::string labelText(GtkWidget* label) {
    return gtk_label_get_text(GTK_LABEL(label));
}

TEST_F(AboutDialogTest, EscapeAndTheCloseBoxLeaveItOpen) {
    AboutDialog dialog(nullptr, "info", "http://tunpak.example/", recorder);
    dialog.show();
    gtkRunPending();
    press(dialog.okButton(), GDK_KEY_Escape);
    EXPECT_TRUE(dialog.isOpen());
    // GTK sends the delete event from an idle callback, so it arrives in the run below, not inside
    // this call.
    gtk_window_close(dialog.window()); // the close box
    gtkRunPending();
    EXPECT_TRUE(dialog.isOpen());
    EXPECT_TRUE(opened.empty());
}

TEST_F(AboutDialogTest, OkAndEnterEndIt) {
    {
        AboutDialog dialog(nullptr, "", "", recorder);
        dialog.show();
        // The clicked signal is emitted synchronously, so isOpen can be checked without running
        // the main context.
        gtk_button_clicked(GTK_BUTTON(dialog.okButton()));
        EXPECT_FALSE(dialog.isOpen());
    }
    for (const guint key : {GDK_KEY_Return, GDK_KEY_KP_Enter}) {
        AboutDialog dialog(nullptr, "", "http://tunpak.example/", recorder);
        dialog.show();
        gtkRunPending();
        press(dialog.okButton(), key);
        EXPECT_FALSE(dialog.isOpen()) << gdk_keyval_name(key);
    }
    {
        // Modal, as the About command runs it: Enter ends the dialog's own loop.
        AboutDialog dialog(nullptr, "", "", recorder);
        // Queued before run() because run() blocks; the idle fires inside the modal loop, and the
        // key it queues is then handled by that same loop.
        whenIdle([&] { queueKey(dialog.okButton(), GDK_KEY_Return); });
        HangGuard guard("the About dialog's loop after Enter");
        dialog.run();
        EXPECT_FALSE(dialog.isOpen());
    }
    EXPECT_TRUE(opened.empty());
}

TEST_F(AboutDialogTest, ShowsTheTextsAndOpensOnlyWebLinks) {
    AboutDialog dialog(nullptr, "Line one\r\nCaf\xc3\xa9", "https://tunpak.example/a?b=1",
                       recorder);
    // The Windows line end becomes a single newline; the two UTF-8 bytes of the accented letter
    // come through unchanged.
    EXPECT_EQ(labelText(dialog.infoLabel()), "Line one\nCaf\xc3\xa9");
    EXPECT_EQ(gtk_button_get_label(GTK_BUTTON(dialog.linkButton())),
              std::string("https://tunpak.example/a?b=1"));
    EXPECT_EQ(gtk_window_get_title(dialog.window()), std::string("About"));
    gtk_button_clicked(GTK_BUTTON(dialog.linkButton()));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://tunpak.example/a?b=1");

    // Texts written on Windows: Windows-1252 bytes, a byte-order mark; '&' and '<' are shown.
    AboutDialog windows(nullptr, "\xEF\xBB\xBFR&B <b>", "caf\xe9 & co", recorder);
    // gtk_label_get_text gives what is left after markup is parsed, so finding '<b>' here shows
    // that none was. The three mark bytes are gone.
    EXPECT_EQ(labelText(windows.infoLabel()), "R&B <b>");
    EXPECT_EQ(gtk_button_get_label(GTK_BUTTON(windows.linkButton())),
              std::string("caf\xc3\xa9 & co"));

    // Which links are safe to open is the shell core's (WebLinkTest); a local one is not.
    opened.clear();
    AboutDialog empty(nullptr, "", "", recorder);
    gtk_button_clicked(GTK_BUTTON(empty.linkButton()));
    AboutDialog local(nullptr, "", "file:///usr/bin/xterm", recorder);
    gtk_button_clicked(GTK_BUTTON(local.linkButton()));
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(local.isOpen() || !gtk_widget_get_visible(GTK_WIDGET(local.window())));
}

TEST_F(AboutDialogTest, TheLayoutComesFromDialogUnits) {
    AboutDialog dialog(nullptr, "", "", recorder);
    dialog.show();
    gtkRunPending();
    // Measured on the font the dialog's texts are drawn with.
    PangoContext* context = gtk_widget_get_pango_context(dialog.infoLabel());
    const PangoFontDescription* font = pango_context_get_font_description(context);
    EXPECT_STREQ(pango_font_description_get_family(font), "Verdana");
    // Pango counts sizes in units of 1/PANGO_SCALE; together with the next check, that the size is
    // not absolute, this means 8 points and not 8 device units.
    EXPECT_EQ(pango_font_description_get_size(font), 8 * PANGO_SCALE);
    EXPECT_FALSE(pango_font_description_get_size_is_absolute(font));
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_text(layout, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", -1);
    int letters = 0;
    pango_layout_get_pixel_size(layout, &letters, nullptr);
    g_object_unref(layout);
    PangoFontMetrics* metrics = pango_context_get_metrics(context, font, nullptr);
    const int baseY = PANGO_PIXELS(pango_font_metrics_get_ascent(metrics) +
                                   pango_font_metrics_get_descent(metrics));
    pango_font_metrics_unref(metrics);
    // The average width of the 52 letters, rounded in integers: 364 pixels give 364 / 26 = 14,
    // then (14 + 1) / 2 = 7.
    const int baseX = (letters / 26 + 1) / 2;
    ASSERT_GT(baseX, 2);
    ASSERT_GT(baseY, 6);

    int width = 0;
    int height = 0;
    gtk_window_get_size(dialog.window(), &width, &height);
    // A horizontal dialog unit is a quarter of baseX and a vertical one an eighth of baseY, with
    // the division done last: for baseX 7 and baseY 13 the window is 139 * 7 / 4 = 243 by 132 * 13
    // / 8 = 214 pixels.
    EXPECT_EQ(width, 139 * baseX / 4);
    EXPECT_EQ(height, 132 * baseY / 8);
    struct Expected {
        GtkWidget* widget;
        int x, y, width, height; // dialog units
    };
    const Expected placed[] = {{dialog.okButton(), 7, 111, 50, 14},
                               {dialog.linkButton(), 7, 74, 125, 14}};
    for (const Expected& e : placed) {
        GtkAllocation at;
        gtk_widget_get_allocation(e.widget, &at);
        EXPECT_EQ(at.x, e.x * baseX / 4) << gtk_button_get_label(GTK_BUTTON(e.widget));
        EXPECT_EQ(at.y, e.y * baseY / 8);
        EXPECT_EQ(at.width, e.width * baseX / 4);
        EXPECT_EQ(at.height, e.height * baseY / 8);
    }
    // A long information text is cut at its box instead of running over the link.
    AboutDialog wordy(nullptr, std::string(1023, 'w') + " end", "", recorder);
    wordy.show();
    gtkRunPending();
    GtkAllocation linkAt;
    gtk_widget_get_allocation(wordy.linkButton(), &linkAt);
    int boxBottom = 0;
    // The scrolled window around the label is the box that clips it; the label itself may be
    // larger than the visible part.
    GtkWidget* box = gtk_widget_get_ancestor(wordy.infoLabel(), GTK_TYPE_SCROLLED_WINDOW);
    ASSERT_NE(box, nullptr);
    GtkAllocation boxAt;
    gtk_widget_get_allocation(box, &boxAt);
    boxBottom = boxAt.y + boxAt.height;
    EXPECT_LE(boxBottom, linkAt.y);
    gtk_window_get_size(wordy.window(), &width, &height);
    // The same height as with an empty text: a long one must not enlarge the window.
    EXPECT_EQ(height, 132 * baseY / 8);
}

// Destroyed from outside while it runs (xkill, `xdotool windowclose`, the toolkit): the modal
// loop ends, the caller gets control back and the owner window takes input again.
TEST_F(AboutDialogTest, DestroyedFromOutsideItEndsAndReleasesTheOwner) {
    struct Case {
        const char* how;
        std::function<void(GtkWindow*)> destroy;
    };
    const Case cases[] = {
        {"X window destroyed by another client",
         [](GtkWindow* about) {
             Display* other = XOpenDisplay(nullptr);
             ASSERT_NE(other, nullptr);
             // Xlib buffers this request; XCloseDisplay sends it before the connection ends.
             XDestroyWindow(other,
                            gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(about))));
             XCloseDisplay(other);
         }},
        {"widget destroyed", [](GtkWindow* about) { gtk_widget_destroy(GTK_WIDGET(about)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        GtkWidget* owner = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        int ownerKeys = 0;
        g_signal_connect(owner, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, int* n) {
                             ++*n;
                             // FALSE lets the key go on to the owner's other handling; this
                             // handler just counts.
                             return FALSE;
                         }),
                         &ownerKeys);
        gtk_widget_show(owner);
        gtkRunPending();

        bool found = false;
        whenIdle([&] {
            GtkWindow* about = shownWindowTitled("About");
            // Noted before the destroy, after which the pointer must not be used.
            found = about != nullptr;
            if (found) {
                c.destroy(about);
            } else {
                ADD_FAILURE() << "no About dialog shown";
            }
        });
        {
            HangGuard guard("runAbout after the dialog's window was destroyed");
            GtkUserDialogs().runAbout(GTK_WINDOW(owner), "info", "http://tunpak.example/");
        }
        EXPECT_TRUE(found);
        gtkRunPending();
        EXPECT_EQ(shownWindowTitled("About"), nullptr);
        EXPECT_EQ(gtk_grab_get_current(), nullptr);
        EXPECT_TRUE(gtk_widget_is_sensitive(owner));
        press(owner, GDK_KEY_a);
        // press() queues a press and a release, and the handler listens to presses alone, so one
        // key counts once. A grab left behind would have kept the key from the owner.
        EXPECT_EQ(ownerKeys, 1);
        bool idleRan = false;
        whenIdle([&] { idleRan = true; });
        gtkRunPending();
        EXPECT_TRUE(idleRan);
        gtk_widget_destroy(owner);
    }

    // The dialog object outlives its window: nothing of it is touched again.
    AboutDialog dialog(nullptr, "", "", recorder);
    dialog.show();
    gtk_widget_destroy(GTK_WIDGET(dialog.window()));
    EXPECT_EQ(dialog.window(), nullptr);
    EXPECT_EQ(dialog.okButton(), nullptr);
    EXPECT_FALSE(dialog.isOpen());
    dialog.run(); // returns at once
}

// The owner going away takes the dialog with it, and the loop ends.
TEST_F(AboutDialogTest, EndsWithItsOwner) {
    GtkWidget* owner = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_show(owner);
    AboutDialog dialog(GTK_WINDOW(owner), "", "", recorder);
    // GTK takes a transient window down with its owner only if it was asked to, so the null window
    // checked below shows that the dialog arranges for this.
    whenIdle([owner] { gtk_widget_destroy(owner); });
    HangGuard guard("the About dialog's loop after its owner was destroyed");
    dialog.run();
    EXPECT_EQ(dialog.window(), nullptr);
    EXPECT_EQ(gtk_grab_get_current(), nullptr);
}

} // namespace
