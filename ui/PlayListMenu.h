#pragma once

#include <string>

class PlayList;
class ShellCore;
typedef struct _GtkWidget GtkWidget;

// The play list as a GTK popup menu: one check item per track (checked on the current one), each
// opening the item menu, then a separator and "Open File(s)". Opening a track's item menu selects
// that track and enables its entries; every entry sends its command to `core`. The caller owns
// the menu (a floating reference).
GtkWidget* buildPlayListMenu(ShellCore& core);

// What track i's menu item reads: the path as the user reads it (UTF-8), and the mark of a track
// that cannot be played.
std::string playListItemText(const PlayList& list, int i);
