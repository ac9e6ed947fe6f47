#include "ui/PlayList.h"

#include "playback/Player.h"
#include "source/ContainerTrailer.h"
#include "ui/CommandId.h"

#include "ui/skin/WrappedText.h"

#include <gtk/gtk.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// The extension the play list takes for plain files, compared on exactly this many characters.
constexpr char kMp3Extension[] = "mp3";
constexpr std::size_t kExtensionLength = 3;

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool hasMp3Extension(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return false;
    }
    std::string extension = path.substr(dot + 1, kExtensionLength);
    for (char& c : extension) {
        c = asciiLower(c);
    }
    return extension == kMp3Extension;
}

bool isRegularFile(const std::string& path) {
    std::error_code error; // a path that cannot be looked at is no regular file
    return std::filesystem::is_regular_file(path, error);
}

} // namespace

bool isAcceptableTrackFile(const std::string& path) {
    if (path.empty() || !isRegularFile(path)) {
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    // Executables carry no extension here, so a wrapped player file is known by its trailer
    // alone; anything else must be named like an MP3.
    const bool accepted = isWrappedPlayerFile(file) || hasMp3Extension(path);
    std::fclose(file);
    return accepted;
}

PlayList::PlayList(Player& owningPlayer, std::function<bool(const std::string&)> openTrackStep,
                   std::function<void(int commandId)> commandHandler)
    : player(owningPlayer), openTrack(std::move(openTrackStep)),
      onCommand(std::move(commandHandler)) {}

std::string PlayList::trackPath(int i) const {
    if (i < 0 || i >= trackCount()) {
        return {};
    }
    return tracks[static_cast<std::size_t>(i)].path;
}

std::string PlayList::trackText(int i) const {
    if (i < 0 || i >= trackCount()) {
        return {};
    }
    const Track& track = tracks[static_cast<std::size_t>(i)];
    return displayText(track.path) + (track.unplayable ? " (cannot play)" : "");
}

std::optional<int> PlayList::indexOfCurrentTrack() const {
    const std::string current = player.path();
    for (int i = 0; i < trackCount(); ++i) {
        if (trackPath(i) == current) {
            return i;
        }
    }
    return std::nullopt;
}

std::string PlayList::selectedTrackPath() const {
    return trackPath(selected);
}

bool PlayList::addToPlayList(const std::string& path) {
    for (const Track& track : tracks) {
        if (track.path == path) {
            return false; // exact, case-sensitive comparison
        }
    }
    // The player keeps the path of its track in a fixed field: a longer path could not be
    // recognised as the current track, so it is refused.
    if (path.empty() || path.size() >= static_cast<std::size_t>(kPathCapacity) ||
        !isAcceptableTrackFile(path)) {
        return false;
    }
    const bool opensNow =
        player.state() == PlayerState::Stopped || player.state() == PlayerState::NoTrack;
    if (!opensNow && playableCheck && !playableCheck(path)) {
        return false;
    }
    tracks.push_back(Track{path});

    if (opensNow) {
        // A track that cannot be played has been reported, and dropped or marked, by the
        // opening step.
        if (!openTrack(path)) {
            return false;
        }
        player.play();
    }
    return true;
}

void PlayList::dropOrMarkUnplayable(const std::string& path) {
    for (auto it = tracks.begin(); it != tracks.end(); ++it) {
        if (it->path != path) {
            continue;
        }
        if (isWrappedPlayerFile(path.c_str())) {
            it->unplayable = true;
        } else {
            tracks.erase(it);
        }
        return;
    }
}

PlayList::ItemEnabling PlayList::selectForItemMenu(int position) {
    selected = position;
    ItemEnabling enabled{};
    const int count = trackCount();
    // The last remaining track cannot be removed.
    enabled[kRemovePosition] = count != 1;
    if (selected != 0) {
        enabled[kMoveUpPosition] = true;
        enabled[kMoveToTopPosition] = true;
    }
    if (selected != count - 1) {
        enabled[kMoveDownPosition] = true;
        enabled[kMoveToBottomPosition] = true;
    }
    // A file that has gone can be neither played nor extracted.
    std::FILE* file = std::fopen(selectedTrackPath().c_str(), "rb");
    if (file == nullptr) {
        return enabled;
    }
    enabled[kPlayThisItemPosition] = true;
    enabled[kSavePosition] = isWrappedPlayerFile(file);
    std::fclose(file);
    return enabled;
}

void PlayList::moveSelected(int to) {
    const int count = trackCount();
    // Only track positions: nothing may land after the separator.
    if (selected < 0 || selected >= count || to < 0 || to >= count) {
        return;
    }
    Track moved = std::move(tracks[static_cast<std::size_t>(selected)]);
    tracks.erase(tracks.begin() + selected);
    tracks.insert(tracks.begin() + to, std::move(moved));
}

void PlayList::onItemCommand(int id) {
    if (selected < 0 || selected >= trackCount()) {
        return; // the selected track has been removed since its menu opened
    }
    switch (id) {
    case command::kPlayThisItem:
        player.stop();
        openTrack(trackPath(selected));
        player.play();
        break;
    case command::kMoveUp:
        moveSelected(selected - 1);
        break;
    case command::kMoveDown:
        moveSelected(selected + 1);
        break;
    case command::kMoveToTop:
        moveSelected(0);
        break;
    case command::kMoveToBottom:
        moveSelected(trackCount() - 1);
        break;
    case command::kRemoveItem:
        tracks.erase(tracks.begin() + selected);
        break;
    default:
        break;
    }
}

namespace {

// The item menu's entries in position order; 0 is a separator.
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

// A menu entry that sends `id`: the entry holds the id, the menu the handler.
GtkWidget* commandItem(const char* text, int id, std::function<void(int)>* handler) {
    GtkWidget* item = gtk_menu_item_new_with_label(text);
    g_object_set_data(G_OBJECT(item), "tunpak-command", GINT_TO_POINTER(id));
    g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* entry, gpointer data) {
                         const int command =
                             GPOINTER_TO_INT(g_object_get_data(G_OBJECT(entry), "tunpak-command"));
                         (*static_cast<std::function<void(int)>*>(data))(command);
                     }),
                     handler);
    return item;
}

struct TrackItemContext {
    PlayList* list;
    int position;
};

// Opening a track's item menu selects that track and sets the entries' enabling.
void onTrackItemSelected(GtkMenuItem* item, gpointer data) {
    const auto* context = static_cast<TrackItemContext*>(data);
    const PlayList::ItemEnabling enabled = context->list->selectForItemMenu(context->position);
    GtkWidget* submenu = gtk_menu_item_get_submenu(item);
    GList* entries = gtk_container_get_children(GTK_CONTAINER(submenu));
    int position = 0;
    for (GList* e = entries; e != nullptr && position < PlayList::kItemMenuEntries;
         e = e->next, ++position) {
        gtk_widget_set_sensitive(GTK_WIDGET(e->data), enabled[std::size_t(position)]);
    }
    g_list_free(entries);
}

} // namespace

GtkWidget* PlayList::buildMenu() {
    GtkWidget* menu = gtk_menu_new();
    const std::string current = player.path();
    for (int i = 0; i < trackCount(); ++i) {
        // The text is shown as it is: no mnemonic underlines.
        GtkWidget* item = gtk_check_menu_item_new_with_label(trackText(i).c_str());
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), trackPath(i) == current);
        GtkWidget* itemMenu = gtk_menu_new();
        for (const auto& [text, id] : kItemEntries) {
            GtkWidget* entry =
                text != nullptr ? commandItem(text, id, &onCommand) : gtk_separator_menu_item_new();
            gtk_widget_set_sensitive(entry, FALSE);
            gtk_menu_shell_append(GTK_MENU_SHELL(itemMenu), entry);
        }
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), itemMenu);
        // The item is highlighted before its submenu opens, by the mouse or the keyboard.
        g_signal_connect_data(
            item, "select", G_CALLBACK(onTrackItemSelected), new TrackItemContext{this, i},
            +[](gpointer data, GClosure*) { delete static_cast<TrackItemContext*>(data); },
            GConnectFlags{});
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
    gtk_menu_shell_append(GTK_MENU_SHELL(menu),
                          commandItem("Open File(s)", command::kOpenFiles, &onCommand));
    gtk_widget_show_all(menu);
    return menu;
}
