#include "platform/instance/SessionBusInstance.h"

#include "platform/instance/HandOverReader.h"
#include "platform/instance/InstanceClient.h"

#include <gio/gio.h>

#include <cstdlib>
#include <sys/stat.h>

namespace {

// Whether a session bus can be reached without starting one.
bool sessionBusAnnounced() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') {
        return true;
    }
    // The per-user bus of systemd-style sessions, which GIO finds on its own.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') {
        return false;
    }
    const std::string socketPath = std::string(runtime) + "/bus";
    struct stat info {};
    return stat(socketPath.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// Takes what fits the hand-over on the other route as well: a non-empty path without zero
// bytes, shorter than the path capacity.
bool carriable(const std::string& path) {
    return !encodeHandOver(path).empty();
}

} // namespace

SessionBusInstance::~SessionBusInstance() {
    if (application != nullptr) {
        g_signal_handlers_disconnect_by_data(application, this);
        g_object_unref(application);
    }
}

SessionBusInstance::Role SessionBusInstance::registerOnBus() {
    if (current != Role::Unregistered) {
        return current;
    }
    if (!sessionBusAnnounced()) {
        current = Role::NoSessionBus;
        return current;
    }
    application = g_application_new(kApplicationId, G_APPLICATION_HANDLES_OPEN);
    g_signal_connect(
        application, "open",
        G_CALLBACK(+[](GApplication*, GFile** files, int count, const char*, gpointer self) {
            for (int i = 0; i < count; ++i) {
                char* path = g_file_get_path(files[i]);
                // Only local files: a URI that names no path is not ours.
                if (path != nullptr) {
                    static_cast<SessionBusInstance*>(self)->receive(path);
                }
                g_free(path);
            }
        }),
        this);
    // A desktop that activates the player by its id finds it running: nothing to do.
    g_signal_connect(application, "activate", G_CALLBACK(+[](GApplication*, gpointer) {}), nullptr);
    GError* error = nullptr;
    const gboolean registered = g_application_register(application, nullptr, &error);
    if (!registered) {
        // The bus is there but the name cannot be had or asked about: run as if alone on it.
        g_warning("single instance on the session bus failed: %s", error->message);
        g_error_free(error);
    }
    if (!registered || g_application_get_dbus_connection(application) == nullptr) {
        // GApplication went local (no bus connection): uniqueness is not known here.
        g_signal_handlers_disconnect_by_data(application, this);
        g_object_unref(application);
        application = nullptr;
        current = Role::NoSessionBus;
        return current;
    }
    current = g_application_get_is_remote(application) ? Role::Remote : Role::Primary;
    return current;
}

bool SessionBusInstance::handOver(const std::string& path) {
    return handOver(std::vector<std::string>{path});
}

bool SessionBusInstance::handOver(const std::vector<std::string>& paths) {
    if (current != Role::Remote) {
        return false;
    }
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    bool any = false;
    for (const std::string& path : paths) {
        if (!carriable(path)) {
            continue; // a path that cannot be carried is not sent
        }
        GFile* file = g_file_new_for_path(path.c_str());
        char* uri = g_file_get_uri(file);
        g_variant_builder_add(&uris, "s", uri);
        g_free(uri);
        g_object_unref(file);
        any = true;
    }
    if (!any) {
        g_variant_builder_clear(&uris);
        return false;
    }
    // GApplication's own Open method, called and answered: the running player replies once it
    // has taken the paths, so this start ends only after that (g_application_open would not
    // wait).
    GVariantBuilder platformData;
    g_variant_builder_init(&platformData, G_VARIANT_TYPE("a{sv}"));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        g_application_get_dbus_connection(application), kApplicationId,
        g_application_get_dbus_object_path(application), "org.gtk.Application", "Open",
        g_variant_new("(assa{sv})", &uris, "", &platformData), nullptr, G_DBUS_CALL_FLAGS_NONE,
        kHandOverReplyTimeoutMs, nullptr, &error);
    if (reply == nullptr) {
        g_error_free(error);
        return false;
    }
    g_variant_unref(reply);
    return true;
}

void SessionBusInstance::onPath(PathHandler pathHandler) {
    handler = std::move(pathHandler);
    std::vector<std::string> early;
    early.swap(waiting);
    for (const std::string& path : early) {
        handler(path);
    }
}

void SessionBusInstance::receive(const std::string& path) {
    if (!carriable(path)) {
        return;
    }
    if (handler) {
        handler(path);
    } else {
        waiting.push_back(path);
    }
}
