/*
 * Checks the message boxes and file choosers the player shows through GTK. A message box call
 * blocks in its own loop, so a test first queues readAndAnswer with whenIdle; that runs while the
 * box is up, copies its properties into a Shown and then answers it, and the test compares the
 * copy once the call has returned. The choosers are built but not shown: the tests read their
 * settings and pass sample paths through their filters. The last table checks the file name that
 * withDefaultExtension makes from a typed one.
 */
#include "DialogTestSupport.h"

#include "ui/GtkUserDialogs.h"

#include <string>
#include <vector>

namespace {

class GtkUserDialogsTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(gtkTestDisplay()); }
};

// Walks the whole list without stopping, so with several visible boxes the last one listed wins;
// nullptr if none is up. The list is freed, the windows stay GTK's.
GtkMessageDialog* shownMessageBox() {
    GList* windows = gtk_window_list_toplevels();
    GtkMessageDialog* found = nullptr;
    for (GList* item = windows; item != nullptr; item = item->next) {
        if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
            found = GTK_MESSAGE_DIALOG(item->data);
        }
    }
    g_list_free(windows);
    return found;
}

// What a message box showed, read while it was up.
struct Shown {
    // The defaults are the opposite of what the tests expect (modal, unowned, no markup, one
    // button), so a field that was not read makes its check fail.
    bool found = false;
    std::string title;
    std::string text;
    GtkMessageType type = GTK_MESSAGE_QUESTION;
    bool modal = false;
    bool owned = true;
    bool markup = true;
    int buttons = 0;
};

// Reads the box that is up and answers it with `answer`.
Shown readAndAnswer(void (*answer)(GtkMessageDialog*)) {
    Shown shown;
    GtkMessageDialog* box = shownMessageBox();
    // No box is up: the answer is not given, and the untouched Shown with found false reports it.
    if (box == nullptr) {
        return shown;
    }
    shown.found = true;
    shown.title = gtk_window_get_title(GTK_WINDOW(box));
    gchar* text = nullptr;
    // GObject writes use-markup as a gboolean, which is an int, so it goes through this local and
    // not straight into the bool.
    gboolean markup = TRUE;
    g_object_get(box, "text", &text, "message-type", &shown.type, "use-markup", &markup, nullptr);
    shown.text = text != nullptr ? text : "";
    g_free(text);
    shown.markup = markup != FALSE;
    shown.modal = gtk_window_get_modal(GTK_WINDOW(box)) != FALSE;
    shown.owned = gtk_window_get_transient_for(GTK_WINDOW(box)) != nullptr;
    // The buttons: OK's row.
    GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    if (ok != nullptr) {
        // Counts the children of the container that holds OK; without an OK button the count stays
        // 0.
        GList* buttons = gtk_container_get_children(GTK_CONTAINER(gtk_widget_get_parent(ok)));
        shown.buttons = static_cast<int>(g_list_length(buttons));
        g_list_free(buttons);
    }
    // Comes last because the answer may destroy the box; the values above are copies by then.
    answer(box);
    return shown;
}

void clickOk(GtkMessageDialog* box) {
    gtk_button_clicked(
        GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_OK)));
}

TEST_F(GtkUserDialogsTest, MessageBoxesShowTheCaptionTextAndIcon) {
    using Show = void (GtkUserDialogs::*)(const char*, const char*);
    struct Case {
        const char* what;
        Show show;
        const char* text;
        const char* caption;
        std::string shownText;
        GtkMessageType type;
    };
    const Case cases[] = {
        {"error", &GtkUserDialogs::showError, "No audio devices in this system", "Tunpak Player",
         "No audio devices in this system", GTK_MESSAGE_ERROR},
        // A path's bytes in Windows-1252, a '%' and markup-like text are shown as they are.
        {"warning", &GtkUserDialogs::showWarning, "Could not create file: /tmp/%s <b>caf\xe9",
         "Error!", "Could not create file: /tmp/%s <b>caf\xc3\xa9", GTK_MESSAGE_WARNING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Shown shown;
        // Queued first, since the show call blocks. The idle writes to shown from inside that
        // call's loop, so shown must outlive it.
        whenIdle([&shown] { shown = readAndAnswer(clickOk); });
        GtkUserDialogs dialogs;
        {
            HangGuard guard("a message box after OK");
            (dialogs.*c.show)(c.text, c.caption);
        }
        // Stops here if no box was seen, since the other fields would still hold their defaults.
        ASSERT_TRUE(shown.found);
        EXPECT_EQ(shown.title, c.caption);
        EXPECT_EQ(shown.text, c.shownText);
        EXPECT_EQ(shown.type, c.type);
        EXPECT_FALSE(shown.markup);
        EXPECT_TRUE(shown.modal);
        // The box is modal and yet has no owner window; this GtkUserDialogs was given none.
        EXPECT_FALSE(shown.owned);
        EXPECT_EQ(shown.buttons, 1);
        gtkRunPending();
        EXPECT_EQ(shownMessageBox(), nullptr);
    }
}

// Escape, the close box or the box destroyed from outside: the call returns all the same.
TEST_F(GtkUserDialogsTest, AMessageBoxClosedOtherwiseReturnsToo) {
    struct Case {
        const char* how;
        void (*answer)(GtkMessageDialog*);
    };
    const Case cases[] = {
        {"Escape", [](GtkMessageDialog* box) { queueKey(GTK_WIDGET(box), GDK_KEY_Escape); }},
        {"close box", [](GtkMessageDialog* box) { gtk_window_close(GTK_WINDOW(box)); }},
        {"destroyed", [](GtkMessageDialog* box) { gtk_widget_destroy(GTK_WIDGET(box)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Shown shown;
        // Escape and the close box merely queue the closing, so the box goes after readAndAnswer
        // has returned, while 'destroyed' ends it during the answer. Shown holds copies and stays
        // valid either way.
        whenIdle([&] { shown = readAndAnswer(c.answer); });
        {
            HangGuard guard("a message box closed without OK");
            GtkUserDialogs().showError("text", "caption");
        }
        EXPECT_TRUE(shown.found);
        gtkRunPending();
        EXPECT_EQ(shownMessageBox(), nullptr);
        EXPECT_EQ(gtk_grab_get_current(), nullptr);
    }
}

// The returned pointers are borrowed: the list is freed here, but the filters belong to the
// chooser and must not be used after its last reference is dropped.
std::vector<GtkFileFilter*> filtersOf(GtkFileChooserNative* chooser) {
    std::vector<GtkFileFilter*> filters;
    GSList* list = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(chooser));
    for (GSList* item = list; item != nullptr; item = item->next) {
        filters.push_back(GTK_FILE_FILTER(item->data));
    }
    g_slist_free(list);
    return filters;
}

bool accepts(GtkFileFilter* filter, const char* path) {
    const gchar* base = strrchr(path, '/') != nullptr ? strrchr(path, '/') + 1 : path;
    GtkFileFilterInfo info{};
    // GTK tries a filter rule only when the fields it needs are flagged here, so both forms of the
    // name are supplied: '/music/song.mp3' goes with the display name 'song.mp3'.
    info.contains = GtkFileFilterFlags(GTK_FILE_FILTER_FILENAME | GTK_FILE_FILTER_DISPLAY_NAME);
    info.filename = path;
    info.display_name = base;
    return gtk_file_filter_filter(filter, &info) != FALSE;
}

TEST_F(GtkUserDialogsTest, TheOpenChooserTakesSeveralPlayerAndMp3Files) {
    GtkFileChooserNative* chooser = newOpenChooser(nullptr);
    EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)), GTK_FILE_CHOOSER_ACTION_OPEN);
    EXPECT_TRUE(gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(chooser)));
    const std::vector<GtkFileFilter*> filters = filtersOf(chooser);
    // Fatal, because the indexing below needs both filters.
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_STREQ(gtk_file_filter_get_name(filters[0]), "Tunpak and mp3 files(*.exe *.mp3)");
    EXPECT_STREQ(gtk_file_filter_get_name(filters[1]), "All Files (*)");
    // The first filter is the one shown first.
    EXPECT_EQ(gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser)), filters[0]);
    struct Case {
        const char* path;
        bool tunpakOrMp3;
    };
    const Case cases[] = {
        {"/music/song.mp3", true},       {"/music/SONG.MP3", true},
        {"/music/Player.exe", true},     {"/music/PLAYER.EXE", true},
        {"/music/tunpak-player", false}, // a wrapped file without extension: "All Files"
        {"/music/song.mp3.txt", false},  {"/music/cover.bmp", false},
        {"/music/mp3", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(accepts(filters[0], c.path), c.tunpakOrMp3) << c.path;
        EXPECT_TRUE(accepts(filters[1], c.path)) << c.path;
    }
    // The native chooser is a GObject and not a widget, so its creator drops the reference instead
    // of destroying a window.
    g_object_unref(chooser);
}

TEST_F(GtkUserDialogsTest, TheSaveChooserConfirmsOverwritingAndOffersMp3) {
    GtkFileChooserNative* chooser = newSaveChooser(nullptr);
    EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)), GTK_FILE_CHOOSER_ACTION_SAVE);
    EXPECT_TRUE(gtk_file_chooser_get_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser)));
    EXPECT_FALSE(gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(chooser)));
    const std::vector<GtkFileFilter*> filters = filtersOf(chooser);
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_STREQ(gtk_file_filter_get_name(filters[0]), "MP3 File (*.mp3)");
    EXPECT_STREQ(gtk_file_filter_get_name(filters[1]), "All Files (*.*)");
    EXPECT_TRUE(accepts(filters[0], "/out/a.mp3"));
    EXPECT_TRUE(accepts(filters[0], "/out/A.Mp3"));
    EXPECT_FALSE(accepts(filters[0], "/out/a.wav"));
    EXPECT_TRUE(accepts(filters[1], "/out/a.wav"));
    // The filter is named '*.*', but a file name without a dot must match as well.
    EXPECT_TRUE(accepts(filters[1], "/out/noextension"));
    g_object_unref(chooser);

    struct Case {
        const char* typed;
        const char* saved;
    };
    const Case cases[] = {
        {"/out/song", "/out/song.mp3"},
        {"/out/song.mp3", "/out/song.mp3"},
        {"/out/song.MP3", "/out/song.MP3"},
        {"/out/song.wav", "/out/song.wav"},   // an extension of the user's own is kept
        {"/out.d/song", "/out.d/song.mp3"},   // a dot in a folder is not an extension
        {"/out/.hidden", "/out/.hidden.mp3"}, // nor is a hidden file's leading dot
        {"song", "song.mp3"},
        {"/out/", "/out/"}, // no file name: nothing to extend
    };
    for (const Case& c : cases) {
        // The extension is recognised whatever its case: 'song.MP3' keeps its capitals and does
        // not become 'song.MP3.mp3'.
        EXPECT_EQ(withDefaultExtension(c.typed), c.saved) << c.typed;
    }
}

} // namespace
