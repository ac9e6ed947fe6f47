#include "ui/GtkUserDialogs.h"

#include "ui/AboutDialog.h"
#include "ui/skin/WrappedText.h"

#include <gtk/gtk.h>

namespace {

// Patterns match either case, as the file names of a Windows-born player do.
constexpr const char* kExePattern = "*.[eE][xX][eE]";
constexpr const char* kMp3Pattern = "*.[mM][pP]3";
constexpr const char* kDefaultExtension = ".mp3";

void addFilter(GtkFileChooser* chooser, const char* name,
               std::initializer_list<const char*> patterns) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, name);
    for (const char* pattern : patterns) {
        gtk_file_filter_add_pattern(filter, pattern);
    }
    gtk_file_chooser_add_filter(chooser, filter); // takes the floating reference
}

void showBox(GtkMessageType type, const char* text, const char* caption) {
    // The texts may carry a path's bytes; "%s" keeps a '%' in them from being read as a format.
    GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s",
                                            displayText(text).c_str());
    gtk_window_set_title(GTK_WINDOW(box), displayText(caption).c_str());
    // Run even when destroyed from outside: gtk_dialog_run returns then, and the box is gone.
    g_object_ref(box);
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    g_object_unref(box);
}

// A chosen file name, as the file system's bytes.
std::string takeFilename(gchar* name) {
    std::string path(name);
    g_free(name);
    return path;
}

} // namespace

GtkFileChooserNative* newOpenChooser(GtkWindow* owner) {
    GtkFileChooserNative* native =
        gtk_file_chooser_native_new("Open", owner, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    gtk_file_chooser_set_select_multiple(chooser, TRUE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    // A wrapped player file here usually has no extension; "All Files" lets it be chosen.
    addFilter(chooser, "Tunpak and mp3 files(*.exe *.mp3)", {kExePattern, kMp3Pattern});
    addFilter(chooser, "All Files (*)", {"*"});
    return native;
}

GtkFileChooserNative* newSaveChooser(GtkWindow* owner) {
    GtkFileChooserNative* native = gtk_file_chooser_native_new(
        "Save As", owner, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    addFilter(chooser, "MP3 File (*.mp3)", {kMp3Pattern});
    addFilter(chooser, "All Files (*.*)", {"*"});
    return native;
}

std::string withDefaultExtension(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // A leading dot names a hidden file, not an extension.
    const std::size_t dot = name.rfind('.');
    std::string result(path);
    if (!name.empty() && (dot == std::string_view::npos || dot == 0)) {
        result += kDefaultExtension;
    }
    return result;
}

std::vector<std::string> GtkUserDialogs::askOpenFiles(GtkWindow* owner) {
    GtkFileChooserNative* native = newOpenChooser(owner);
    std::vector<std::string> files;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(native)) == GTK_RESPONSE_ACCEPT) {
        GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(native));
        for (GSList* item = names; item != nullptr; item = item->next) {
            files.push_back(takeFilename(static_cast<gchar*>(item->data)));
        }
        g_slist_free(names);
    }
    g_object_unref(native);
    return files;
}

std::optional<std::string> GtkUserDialogs::askSaveFile(GtkWindow* owner) {
    std::optional<std::string> chosen;
    while (!chosen) {
        GtkFileChooserNative* native = newSaveChooser(owner);
        const bool accepted =
            gtk_native_dialog_run(GTK_NATIVE_DIALOG(native)) == GTK_RESPONSE_ACCEPT;
        gchar* name = accepted ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(native)) : nullptr;
        g_object_unref(native);
        if (name == nullptr) {
            return std::nullopt;
        }
        const std::string typed = takeFilename(name);
        const std::string path = withDefaultExtension(typed);
        // The chooser confirmed overwriting the name as typed; the extension added here names
        // another file, which is confirmed here. Refusing goes back to the chooser.
        if (path != typed && g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
            GtkWidget* box = gtk_message_dialog_new(
                owner, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO,
                "%s already exists.\nDo you want to replace it?", displayText(path).c_str());
            gtk_window_set_title(GTK_WINDOW(box), "Confirm Save As");
            g_object_ref(box);
            const int answer = gtk_dialog_run(GTK_DIALOG(box));
            gtk_widget_destroy(box);
            g_object_unref(box);
            if (answer != GTK_RESPONSE_YES) {
                continue;
            }
        }
        chosen = path;
    }
    return chosen;
}

void GtkUserDialogs::showError(const char* text, const char* caption) {
    showBox(GTK_MESSAGE_ERROR, text, caption);
}

void GtkUserDialogs::showWarning(const char* text, const char* caption) {
    showBox(GTK_MESSAGE_WARNING, text, caption);
}

void GtkUserDialogs::runAbout(GtkWindow* owner, const std::string& infoText,
                              const std::string& linkText) {
    AboutDialog dialog(owner, infoText, linkText);
    dialog.run();
}
