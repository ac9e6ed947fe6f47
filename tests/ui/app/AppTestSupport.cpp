/*
 * Supplies the window tests with input events, menu contents and files. Mouse events are built by
 * hand and handed straight to the canvas, so their handlers have run when the call returns. Test
 * files pass through memory: bytes are read from a fixture, then written out plain or wrapped,
 * usually into a temporary folder that its owner deletes.
 */
#include "AppTestSupport.h"

#include "source/WrappedFileWriter.h"
#include "tests/support/GtkTestDisplay.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

bool testApplication() {
    return gtkTestDisplay();
}

void runPending() {
    gtkRunPending();
}

void mouse(MainWindow& window, GdkEventType type, int x, int y, guint button) {
    GtkWidget* canvas = window.canvasWidget();
    GdkWindow* target = gtk_widget_get_window(canvas);
    GdkEvent* event = gdk_event_new(type);
    GdkDevice* pointer =
        gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    gdk_event_set_device(event, pointer);
    if (type == GDK_MOTION_NOTIFY) {
        // Freeing the event drops a reference on its window, so the event needs one of its own; a
        // canvas not yet realized has no window.
        event->motion.window = target != nullptr ? GDK_WINDOW(g_object_ref(target)) : nullptr;
        event->motion.x = x;
        event->motion.y = y;
        event->motion.state = GDK_BUTTON1_MASK;
    } else {
        event->button.window = target != nullptr ? GDK_WINDOW(g_object_ref(target)) : nullptr;
        event->button.x = x;
        event->button.y = y;
        event->button.button = button;
    }
    gtk_widget_event(canvas, event);
    gdk_event_free(event);
}

std::vector<GtkWidget*> menuEntries(GtkWidget* menu) {
    std::vector<GtkWidget*> entries;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* c = children; c != nullptr; c = c->next) {
        entries.push_back(GTK_WIDGET(c->data));
    }
    // Frees only the list's links; the entries still belong to the menu, so the returned pointers
    // last no longer than it does.
    g_list_free(children);
    return entries;
}

std::string entryText(GtkWidget* entry) {
    if (GTK_IS_SEPARATOR_MENU_ITEM(entry)) {
        return {};
    }
    const gchar* label = gtk_menu_item_get_label(GTK_MENU_ITEM(entry));
    return label != nullptr ? label : "";
}

TempFolder::TempFolder() {
    char pattern[] = "/tmp/tunpak-app-XXXXXX";
    // mkdtemp fills in the X's in place, hence the writable array. On failure root stays empty and
    // the destructor removes nothing.
    if (mkdtemp(pattern) != nullptr) {
        root = pattern;
    }
}

TempFolder::~TempFolder() {
    if (!root.empty()) {
        const std::string command = "rm -rf '" + root + "'";
        [[maybe_unused]] const int ignored = std::system(command.c_str());
    }
}

std::vector<unsigned char> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, not an error.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::string fixture(const char* name) {
    return std::string(TUNPAK_FIXTURES_DIR) + "/" + name;
}

std::string playableFixture() {
    return fixture("l3-m1-44100-js-128-cbr.mp3");
}

std::string otherFixture() {
    return fixture("l3-m1-48000-js-128-cbr.mp3");
}

std::string copyFile(const std::string& source, const std::string& destination) {
    writeBytes(destination, readBytes(source));
    return destination;
}

std::string writeWrapped(const std::string& destination, const std::vector<unsigned char>& mp3,
                         const std::string& info, const std::string& link) {
    WrappedFileContents contents;
    // Eight bytes beginning with the ELF signature stand in for the player program.
    contents.player = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0};
    contents.mp3 = mp3;
    contents.scrollText = "Scroll";
    contents.infoText = info;
    contents.linkText = link;
    std::string error;
    // A fatal assertion cannot be used in a function that returns a value, so a failed write is
    // recorded and the path is still returned.
    EXPECT_TRUE(writeWrappedFile(contents, destination.c_str(), error)) << error;
    return destination;
}
