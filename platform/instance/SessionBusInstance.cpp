#include "platform/instance/SessionBusInstance.h"

#include "platform/instance/HandOverReader.h"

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
    if (current != Role::Remote || !carriable(path)) {
        return false;
    }
    GFile* file = g_file_new_for_path(path.c_str());
    g_application_open(application, &file, 1, "");
    g_object_unref(file);
    // The call is sent without awaiting a reply: make sure it has left before the process ends.
    return g_dbus_connection_flush_sync(g_application_get_dbus_connection(application), nullptr,
                                        nullptr) != FALSE;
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
