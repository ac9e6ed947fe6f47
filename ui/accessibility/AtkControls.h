#pragma once

#include <gtk/gtk.h>

class WindowAccess;

// The GObject types behind WindowAccess: a drawing area whose ATK object lists WindowAccess's
// items as children, and one ATK object type per kind of item (push or toggle button with a
// click action, slider with a value, label with text, image), each placing itself by
// WindowAccess::rect.

// A new drawing area (floating) that finds its WindowAccess under kWindowAccessKey.
GtkWidget* newAccessibleCanvas();
inline constexpr char kWindowAccessKey[] = "tunpak-window-access";

// The ATK object for item `index` of `access`, a child of `parent`; a new reference.
AtkObject* newItemAccessible(WindowAccess& access, int index, AtkObject* parent);
// The item's object outlives the window while a client holds it: it answers nothing then.
void detachItemAccessible(AtkObject* object);
