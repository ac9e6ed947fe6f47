/*
 * Builds a fresh GTK popup from the core's play list and sends every activated entry back through
 * ShellCore::onCommand. A track item remembers its index from the time of building. Highlighting
 * it passes that index to selectForItemMenu, which makes the track the selected one and returns
 * the flags copied onto the submenu's entries. An activated entry carries only a command id, so
 * the selection must already have been made. Nothing here refreshes a built menu: after the list
 * changes, a new one is needed.
 */
#include "ui/PlayListMenu.h"

#include "ui/core/CommandId.h"
#include "ui/core/ShellCore.h"
#include "ui/skin/WrappedText.h"

#include <gtk/gtk.h>

#include <array>
#include <utility>

namespace {

// The item menu's entries in position order; null text is a separator.
constexpr std::array<std::pair<const char*, int>, PlayList::kItemMenuEntries> kItemEntries = {{
    {"Play This Item", command::kPlayThisItem},
    {nullptr, 0},
    {"Move Up", command::kMoveUp},
    {"Move Down", command::kMoveDown},
    {"Move To Top", command::kMoveToTop},
    {"Move To Bottom", command::kMoveToBottom},
    {"Remove From The Play List", command::kRemoveItem},
    {nullptr, 0},
    {"Save to original mp3", command::kSaveOriginalMp3},
}};

// A menu entry that sends `id` to the core: the entry holds the id.
GtkWidget* commandItem(const char* text, int id, ShellCore* core) {
    GtkWidget* item = gtk_menu_item_new_with_label(text);
    g_object_set_data(G_OBJECT(item), "tunpak-command", GINT_TO_POINTER(id));
    // The unary plus turns the captureless lambda into the plain function pointer GTK needs. The
    // core travels as a raw pointer, so it must outlive the entry.
    g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* entry, gpointer data) {
                         const int command =
                             GPOINTER_TO_INT(g_object_get_data(G_OBJECT(entry), "tunpak-command"));
                         static_cast<ShellCore*>(data)->onCommand(command);
                     }),
                     core);
    return item;
}

// One is allocated per track item and freed by the destroy notifier of its "select" connection, so
// it lives as long as the handler does.
struct TrackItemContext {
    ShellCore* core;
    int position;
};

// Opening a track's item menu selects that track and sets the entries' enabling.
void onTrackItemSelected(GtkMenuItem* item, gpointer data) {
    const auto* context = static_cast<TrackItemContext*>(data);
    const PlayList::ItemEnabling enabled =
        context->core->playList().selectForItemMenu(context->position);
    GtkWidget* submenu = gtk_menu_item_get_submenu(item);
    GList* entries = gtk_container_get_children(GTK_CONTAINER(submenu));
    int position = 0;
    // The children come in the order they were appended, separators included, so the counter
    // matches the ItemEnabling positions: child 2 is "Move Up", since the separator takes position
    // 1.
    for (GList* e = entries; e != nullptr && position < PlayList::kItemMenuEntries;
         e = e->next, ++position) {
        gtk_widget_set_sensitive(GTK_WIDGET(e->data), enabled[std::size_t(position)]);
    }
    // Frees only the list's nodes; the entries still belong to the submenu.
    g_list_free(entries);
}

} // namespace

// An index outside the list gives an empty text.
std::string playListItemText(const PlayList& list, int i) {
    if (i < 0 || i >= list.trackCount()) {
        return {};
    }
    return displayText(list.trackPath(i)) + (list.isUnplayable(i) ? " (cannot play)" : "");
}

GtkWidget* buildPlayListMenu(ShellCore& core) {
    const PlayList& list = core.playList();
    GtkWidget* menu = gtk_menu_new();
    const std::string current = core.player().path();
    for (int i = 0; i < list.trackCount(); ++i) {
        // The text is shown as it is: no mnemonic underlines.
        GtkWidget* item = gtk_check_menu_item_new_with_label(playListItemText(list, i).c_str());
        // The check goes by path and not by index, so it stays with the player's track after that
        // track has been moved in the list.
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), list.trackPath(i) == current);
        GtkWidget* itemMenu = gtk_menu_new();
        for (const auto& [text, id] : kItemEntries) {
            GtkWidget* entry =
                text != nullptr ? commandItem(text, id, &core) : gtk_separator_menu_item_new();
            // Entries start disabled and wait for the "select" handler, which chooses the track
            // before it enables them.
            gtk_widget_set_sensitive(entry, FALSE);
            gtk_menu_shell_append(GTK_MENU_SHELL(itemMenu), entry);
        }
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), itemMenu);
        // The item is highlighted before its submenu opens, by the mouse or the keyboard.
        g_signal_connect_data(
            item, "select", G_CALLBACK(onTrackItemSelected), new TrackItemContext{&core, i},
            +[](gpointer data, GClosure*) { delete static_cast<TrackItemContext*>(data); },
            GConnectFlags{});
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
    gtk_menu_shell_append(GTK_MENU_SHELL(menu),
                          commandItem("Open File(s)", command::kOpenFiles, &core));
    gtk_widget_show_all(menu);
    return menu;
}
