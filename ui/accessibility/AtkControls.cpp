/*
 * Presents the controls drawn inside one drawing area to assistive technology as ATK objects. The
 * canvas's accessible finds a WindowAccess in the widget's data under kWindowAccessKey and hands
 * out its children, which newItemAccessible() makes with a type and role chosen by kind. An item
 * holds only an unowned pointer to the WindowAccess and its index, and asks for names, states and
 * values when a client calls. detachItemAccessible() clears that pointer; from then on the
 * callbacks give neutral answers, so a client may keep an item longer than the window lives.
 */
#include "ui/accessibility/AtkControls.h"

#include "ui/accessibility/WindowAccess.h"

#include <gtk/gtk-a11y.h>

#include <cmath>

namespace {

// The drawing area's accessible object: the default widget one, with the items as children.
struct CanvasAccessible {
    // GObject treats a pointer to the object as a pointer to its parent type, so the parent struct
    // must come first. The same holds for the other instance and class structs here.
    GtkWidgetAccessible parent;
};
struct CanvasAccessibleClass {
    GtkWidgetAccessibleClass parentClass;
};
// The macro defines canvas_accessible_get_type() and expects functions named
// canvas_accessible_init and canvas_accessible_class_init, so those names below must match it.
G_DEFINE_TYPE(CanvasAccessible, canvas_accessible, GTK_TYPE_WIDGET_ACCESSIBLE)

// A drawing area that only names its accessible type.
struct Canvas {
    GtkDrawingArea parent;
};
struct CanvasClass {
    GtkDrawingAreaClass parentClass;
};
G_DEFINE_TYPE(Canvas, canvas, GTK_TYPE_DRAWING_AREA)

// The item objects: ItemAccessible places itself; each kind adds its interface.
struct ItemAccessible {
    AtkObject parent;
    // Not owned. Null from g_object_new, which zero-fills the object, until newItemAccessible()
    // sets it, and null again after detachItemAccessible().
    WindowAccess* access;
    // Position in WindowAccess::items() and among the canvas's children. It stays readable after a
    // detach because it is stored in the item itself.
    int index;
};
struct ItemAccessibleClass {
    AtkObjectClass parentClass;
};
// Declared ahead because the type macro below refers to it; the functions for the other interfaces
// are declared early for the same reason.
void itemComponentInit(AtkComponentIface* iface);
G_DEFINE_TYPE_WITH_CODE(ItemAccessible, item_accessible, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, itemComponentInit))

#define TUNPAK_ITEM_KIND(Type, type, interfaceType, interfaceInit)                                 \
    struct Type {                                                                                  \
        ItemAccessible parent;                                                                     \
    };                                                                                             \
    struct Type##Class {                                                                           \
        ItemAccessibleClass parentClass;                                                           \
    };                                                                                             \
    G_DEFINE_TYPE_WITH_CODE(Type, type, item_accessible_get_type(),                                \
                            G_IMPLEMENT_INTERFACE(interfaceType, interfaceInit))                   \
    void type##_init(Type*) {}

void buttonActionInit(AtkActionIface* iface);
void sliderValueInit(AtkValueIface* iface);
void labelTextInit(AtkTextIface* iface);
void imageInit(AtkImageIface* iface);
// Each kind adds one interface and no fields, so item() can treat any of them as an
// ItemAccessible, while name, description, states and extents come from the base type.
TUNPAK_ITEM_KIND(ButtonAccessible, button_accessible, ATK_TYPE_ACTION, buttonActionInit)
TUNPAK_ITEM_KIND(SliderAccessible, slider_accessible, ATK_TYPE_VALUE, sliderValueInit)
TUNPAK_ITEM_KIND(LabelAccessible, label_accessible, ATK_TYPE_TEXT, labelTextInit)
TUNPAK_ITEM_KIND(ImageAccessible, image_accessible, ATK_TYPE_IMAGE, imageInit)

WindowAccess* canvasAccess(AtkObject* object) {
    // The widget is null once the accessible has outlived it, and the data is null while no
    // WindowAccess is attached. Either way the canvas reports no children.
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(object));
    return widget != nullptr
               ? static_cast<WindowAccess*>(g_object_get_data(G_OBJECT(widget), kWindowAccessKey))
               : nullptr;
}

// The cast is unchecked, so it must be given only item objects. It takes a gpointer because
// callbacks pass AtkAction, AtkText and other interface pointers, all of which point to the same
// instance.
ItemAccessible* item(gpointer object) {
    return reinterpret_cast<ItemAccessible*>(object);
}

// The item's access, or null once the window has gone.
WindowAccess* itemAccess(gpointer object) {
    return item(object)->access;
}

void canvas_accessible_init(CanvasAccessible*) {}

void canvas_accessible_class_init(CanvasAccessibleClass* type) {
    AtkObjectClass* atk = ATK_OBJECT_CLASS(type);
    // The plus sign turns a lambda without captures into the plain function pointer that the class
    // field takes.
    atk->get_n_children = +[](AtkObject* object) -> gint {
        return canvasAccess(object) != nullptr ? WindowAccess::kItemCount : 0;
    };
    atk->ref_child = +[](AtkObject* object, gint index) -> AtkObject* {
        WindowAccess* access = canvasAccess(object);
        // The index comes from the client, so it is tested before it reaches child().
        if (access == nullptr || index < 0 || index >= WindowAccess::kItemCount) {
            return nullptr;
        }
        // ref_child gives the caller a reference of its own to drop, so one is added to the object
        // that child() returns.
        return ATK_OBJECT(g_object_ref(access->child(index, object)));
    };
}

void canvas_init(Canvas*) {}

void canvas_class_init(CanvasClass* type) {
    // GTK creates an accessible of this type when one is first asked for on a Canvas. It has to
    // derive from the parent widget's accessible type, as CanvasAccessible does.
    gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(type), canvas_accessible_get_type());
    gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(type), ATK_ROLE_DRAWING_AREA);
}

void item_accessible_init(ItemAccessible*) {}

void item_accessible_class_init(ItemAccessibleClass* type) {
    AtkObjectClass* atk = ATK_OBJECT_CLASS(type);
    atk->get_index_in_parent = +[](AtkObject* object) -> gint { return item(object)->index; };
    // ATK's callers do not free this string, so name() must return storage that outlives the call.
    // The same goes for description().
    atk->get_name = +[](AtkObject* object) -> const gchar* {
        WindowAccess* access = itemAccess(object);
        return access != nullptr ? access->name(item(object)->index) : nullptr;
    };
    atk->get_description = +[](AtkObject* object) -> const gchar* {
        WindowAccess* access = itemAccess(object);
        return access != nullptr ? access->description(item(object)->index) : nullptr;
    };
    atk->ref_state_set = +[](AtkObject* object) -> AtkStateSet* {
        // A new set for each call, which the caller owns and releases. The states are worked out
        // from the current values, so nothing has to be kept in step here.
        AtkStateSet* states = atk_state_set_new();
        WindowAccess* access = itemAccess(object);
        if (access == nullptr) {
            // A detached item reports this state alone, since the others need the access.
            atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
            return states;
        }
        const int index = item(object)->index;
        atk_state_set_add_state(states, ATK_STATE_VISIBLE);
        GtkWidget* canvas = access->canvasWidget();
        // Visible means that the item is not hidden in itself; showing also needs the canvas to be
        // mapped on the display.
        if (canvas != nullptr && gtk_widget_get_mapped(canvas)) {
            atk_state_set_add_state(states, ATK_STATE_SHOWING);
        }
        if (access->enabled(index)) {
            atk_state_set_add_state(states, ATK_STATE_ENABLED);
            atk_state_set_add_state(states, ATK_STATE_SENSITIVE);
        }
        if (access->focusable(index)) {
            atk_state_set_add_state(states, ATK_STATE_FOCUSABLE);
        }
        if (access->focused(index)) {
            atk_state_set_add_state(states, ATK_STATE_FOCUSED);
        }
        const WindowAccess::Kind kind = WindowAccess::items()[std::size_t(index)].kind;
        if (kind == WindowAccess::Kind::ToggleButton) {
            // Set whether the button is on or off, so that a client can tell a toggle that is off
            // from a plain push button.
            atk_state_set_add_state(states, ATK_STATE_CHECKABLE);
            if (access->checked(index)) {
                atk_state_set_add_state(states, ATK_STATE_CHECKED);
            }
        }
        if (kind == WindowAccess::Kind::Slider) {
            atk_state_set_add_state(states, ATK_STATE_HORIZONTAL);
        }
        return states;
    };
}

// Window pixels of the layout table, at the size the drawing area is shown.
void itemExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                 AtkCoordType coordinates) {
    *x = *y = *width = *height = -1;
    // The -1 values set above are ATK's sign for unknown extents, and they stand when the item is
    // detached or the canvas is gone.
    WindowAccess* access = itemAccess(component);
    if (access == nullptr || access->canvasWidget() == nullptr) {
        return;
    }
    GtkWidget* canvas = access->canvasWidget();
    // One factor, taken from the width, serves both directions. On a canvas twice kWindowWidth
    // wide it is 2, so {10, 20, 30, 8} becomes {20, 40, 60, 16} before the origin is added. The
    // lower limit of 1 keeps the factor above zero before the canvas has a size.
    const double scale =
        std::max(1, gtk_widget_get_allocated_width(canvas)) / double(skin_layout::kWindowWidth);
    const skin_layout::Rect rect = access->rect(item(component)->index);
    int originX = 0;
    int originY = 0;
    // For coordinate types other than these two the origin stays (0, 0), which gives positions
    // relative to the canvas, the item's parent.
    if (coordinates == ATK_XY_SCREEN) {
        // An unrealized canvas has no GdkWindow yet; the origin then stays at zero.
        if (GdkWindow* window = gtk_widget_get_window(canvas)) {
            gdk_window_get_origin(window, &originX, &originY);
        }
    } else if (coordinates == ATK_XY_WINDOW) {
        gtk_widget_translate_coordinates(canvas, gtk_widget_get_toplevel(canvas), 0, 0, &originX,
                                         &originY);
    }
    *x = originX + int(std::lround(rect.x * scale));
    *y = originY + int(std::lround(rect.y * scale));
    *width = int(std::lround(rect.width * scale));
    *height = int(std::lround(rect.height * scale));
}

void itemComponentInit(AtkComponentIface* iface) {
    iface->get_extents = itemExtents;
    // TRUE says that the request was passed on; an item that is detached or cannot take the focus
    // answers FALSE.
    iface->grab_focus = +[](AtkComponent* component) -> gboolean {
        WindowAccess* access = itemAccess(component);
        if (access == nullptr || !access->focusable(item(component)->index)) {
            return FALSE;
        }
        access->grabFocus(item(component)->index);
        return TRUE;
    };
    iface->get_layer = +[](AtkComponent*) { return ATK_LAYER_WIDGET; };
}

// Nothing to override, as the kind differs only by its interface, but the type macro requires the
// function. The other empty class functions exist for the same reason.
void button_accessible_class_init(ButtonAccessibleClass*) {}

void buttonActionInit(AtkActionIface* iface) {
    // There is a single action, number 0, and the three callbacks below turn down every other
    // index.
    iface->get_n_actions = +[](AtkAction*) -> gint { return 1; };
    iface->get_name =
        +[](AtkAction*, gint index) -> const gchar* { return index == 0 ? "click" : nullptr; };
    iface->get_description = +[](AtkAction*, gint index) -> const gchar* {
        return index == 0 ? "Clicks the button" : nullptr;
    };
    iface->do_action = +[](AtkAction* action, gint index) -> gboolean {
        WindowAccess* access = itemAccess(action);
        if (access == nullptr || index != 0) {
            return FALSE;
        }
        access->click(item(action)->index);
        return TRUE;
    };
}

void slider_accessible_class_init(SliderAccessibleClass*) {}

void sliderValueInit(AtkValueIface* iface) {
    // Either output pointer may be null when the client wants only the other. The text is
    // duplicated because the caller frees it; a detached item gives 0 and no text.
    iface->get_value_and_text = +[](AtkValue* value, gdouble* current, gchar** text) {
        WindowAccess* access = itemAccess(value);
        const int index = item(value)->index;
        if (current != nullptr) {
            *current = access != nullptr ? access->value(index) : 0;
        }
        if (text != nullptr) {
            *text = access != nullptr ? g_strdup(access->valueText(index).c_str()) : nullptr;
        }
    };
    iface->get_range = +[](AtkValue* value) -> AtkRange* {
        WindowAccess* access = itemAccess(value);
        // The range starts at 0 for each slider and shrinks to 0..0 after a detach. The caller
        // frees the range.
        return atk_range_new(0, access != nullptr ? access->maximum(item(value)->index) : 0,
                             nullptr);
    };
    iface->get_increment = +[](AtkValue* value) -> gdouble {
        WindowAccess* access = itemAccess(value);
        return access != nullptr ? access->increment(item(value)->index) : 0;
    };
    iface->set_value = +[](AtkValue* value, gdouble to) {
        // This call has no result, so a value sent to a detached item is dropped silently; the
        // older set_current_value below can answer FALSE.
        if (WindowAccess* access = itemAccess(value)) {
            access->setValue(item(value)->index, to);
        }
    };
    // The older calls, for clients that still make them.
    iface->get_current_value = +[](AtkValue* value, GValue* out) {
        WindowAccess* access = itemAccess(value);
        // g_value_init needs a cleared GValue, so `out` must not hold a value yet. The type is set
        // even for a detached item, so the caller can read a double in either case.
        g_value_init(out, G_TYPE_DOUBLE);
        g_value_set_double(out, access != nullptr ? access->value(item(value)->index) : 0);
    };
    iface->get_minimum_value = +[](AtkValue*, GValue* out) {
        g_value_init(out, G_TYPE_DOUBLE);
        g_value_set_double(out, 0);
    };
    iface->get_maximum_value = +[](AtkValue* value, GValue* out) {
        WindowAccess* access = itemAccess(value);
        g_value_init(out, G_TYPE_DOUBLE);
        g_value_set_double(out, access != nullptr ? access->maximum(item(value)->index) : 0);
    };
    iface->set_current_value = +[](AtkValue* value, const GValue* to) -> gboolean {
        WindowAccess* access = itemAccess(value);
        // Only a double is taken, the type that the getters above give out; an integer value is
        // turned down, not converted.
        if (access == nullptr || !G_VALUE_HOLDS_DOUBLE(to)) {
            return FALSE;
        }
        access->setValue(item(value)->index, g_value_get_double(to));
        return TRUE;
    };
}

void label_accessible_class_init(LabelAccessibleClass*) {}

// The label's text, or "" once the window has gone.
const char* labelText(gpointer text) {
    // The returned pointer leads into the string that text() gives, so text() must return a
    // reference to stored text, not a temporary. The pointer holds only until that text changes,
    // which is why the callers below use it at once and do not keep it.
    WindowAccess* access = itemAccess(text);
    return access != nullptr ? access->text(item(text)->index).c_str() : "";
}

void labelTextInit(AtkTextIface* iface) {
    iface->get_text = +[](AtkText* text, gint start, gint end) -> gchar* {
        const char* shown = labelText(text);
        // Offsets in AtkText count characters, not bytes: "Müll" has 4 characters in 5 bytes, so
        // the length comes from g_utf8_strlen.
        const glong count = g_utf8_strlen(shown, -1);
        const glong from = std::clamp<glong>(start, 0, count);
        // A negative end means the end of the text: on "Müll", 1 and -1 give "üll". An end before
        // the start is raised to it, so 3 and 1 give an empty string. `from` is already at most
        // `count`, as std::clamp requires of its limits.
        const glong to = end < 0 ? count : std::clamp<glong>(end, from, count);
        // Returns a new string, which the caller frees.
        return g_utf8_substring(shown, from, to);
    };
    iface->get_character_count =
        +[](AtkText* text) -> gint { return gint(g_utf8_strlen(labelText(text), -1)); };
    iface->get_character_at_offset = +[](AtkText* text, gint offset) -> gunichar {
        const char* shown = labelText(text);
        // Without this test g_utf8_offset_to_pointer could walk past the end of the string. On the
        // empty text of a detached item each offset ends here.
        if (offset < 0 || offset >= g_utf8_strlen(shown, -1)) {
            return 0;
        }
        return g_utf8_get_char(g_utf8_offset_to_pointer(shown, offset));
    };
    // A label cannot be edited and has no caret, which -1 tells the client.
    iface->get_caret_offset = +[](AtkText*) -> gint { return -1; };
}

void image_accessible_class_init(ImageAccessibleClass*) {}

void imageInit(AtkImageIface* iface) {
    iface->get_image_description = +[](AtkImage* image) -> const gchar* {
        WindowAccess* access = itemAccess(image);
        return access != nullptr ? access->description(item(image)->index) : nullptr;
    };
    iface->get_image_size = +[](AtkImage* image, gint* width, gint* height) {
        gint x = 0;
        gint y = 0;
        // itemExtents() writes all four values, so the unwanted two go into locals. The size does
        // not depend on the coordinate type, so any type would do here.
        itemExtents(ATK_COMPONENT(image), &x, &y, width, height, ATK_XY_WINDOW);
    };
    iface->get_image_position = +[](AtkImage* image, gint* x, gint* y, AtkCoordType coordinates) {
        gint width = 0;
        gint height = 0;
        // Here the caller's coordinate type matters and is passed on, while the size is thrown
        // away.
        itemExtents(ATK_COMPONENT(image), x, y, &width, &height, coordinates);
    };
}

struct KindType {
    GType type;
    AtkRole role;
};

// Both button kinds share one type and differ in role; the checkable state comes from
// ref_state_set, which looks at the kind again.
KindType kindType(WindowAccess::Kind kind) {
    switch (kind) {
    case WindowAccess::Kind::PushButton:
        return {button_accessible_get_type(), ATK_ROLE_PUSH_BUTTON};
    case WindowAccess::Kind::ToggleButton:
        return {button_accessible_get_type(), ATK_ROLE_TOGGLE_BUTTON};
    case WindowAccess::Kind::Slider:
        return {slider_accessible_get_type(), ATK_ROLE_SLIDER};
    case WindowAccess::Kind::Label:
        return {label_accessible_get_type(), ATK_ROLE_LABEL};
    case WindowAccess::Kind::Image:
        // Leaves the switch for the return at the end, so that the function has a result on every
        // path. Without a default label, compiler warnings can point out a kind that is not
        // handled.
        break;
    }
    return {image_accessible_get_type(), ATK_ROLE_IMAGE};
}

} // namespace

GtkWidget* newAccessibleCanvas() {
    // The new widget has a floating reference, which the container it is added to takes over. It
    // reports no children until a WindowAccess is stored under kWindowAccessKey.
    return GTK_WIDGET(g_object_new(canvas_get_type(), nullptr));
}

AtkObject* newItemAccessible(WindowAccess& access, int index, AtkObject* parent) {
    // The index is not checked here: it must be a valid position in items(), as it is when the
    // request came through the canvas's ref_child.
    const KindType kind = kindType(WindowAccess::items()[std::size_t(index)].kind);
    AtkObject* object = ATK_OBJECT(g_object_new(kind.type, nullptr));
    // Filled in after construction, since the types have no properties for them. The access must
    // outlive the item or be cleared with detachItemAccessible() first.
    item(object)->access = &access;
    item(object)->index = index;
    atk_object_set_role(object, kind.role);
    atk_object_set_parent(object, parent);
    // The caller owns the one reference that g_object_new returned.
    return object;
}

void detachItemAccessible(AtkObject* object) {
    // Cleared before the notification, so that a listener that asks for the states at once already
    // gets the defunct one. The object itself is not released here, as clients may still hold it.
    item(object)->access = nullptr;
    atk_object_notify_state_change(object, ATK_STATE_DEFUNCT, TRUE);
}
