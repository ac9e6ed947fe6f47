#pragma once

#include "tests/support/MainContextWait.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// A session bus of the test process's own: a dbus-daemon listening at <runtimeDir>/bus, started
// once per process and ending with it. DBUS_SESSION_BUS_ADDRESS points at it before anything
// in the process uses the bus, so that no test touches a desktop's real session bus.
struct PrivateSessionBus {
    std::string runtimeDir; // holds the bus socket, as $XDG_RUNTIME_DIR would
    std::string address;
    std::string error; // why it could not be started; empty when it runs
};

inline const PrivateSessionBus& privateSessionBus() {
    static const PrivateSessionBus bus = [] {
        PrivateSessionBus started;
        char pattern[] = "/tmp/tunpak-bus-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            started.error = "no temporary directory";
            return started;
        }
        started.runtimeDir = pattern;
        const std::string listen = "--address=unix:path=" + started.runtimeDir + "/bus";
        const char* argv[] = {"dbus-daemon",  "--session",       "--nofork",
                              listen.c_str(), "--print-address", nullptr};
        int output = -1;
        GError* error = nullptr;
        // The daemon gets SIGTERM when this process ends, however it ends (no intermediate
        // process between them, whose end would send it at once).
        const auto dieWithParent = [](gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); };
        if (!g_spawn_async_with_pipes(
                nullptr, const_cast<char**>(argv), nullptr,
                static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                         G_SPAWN_STDERR_TO_DEV_NULL),
                dieWithParent, nullptr, nullptr, nullptr, &output, nullptr, &error)) {
            started.error =
                std::string("dbus-daemon cannot be started (package dbus): ") + error->message;
            g_error_free(error);
            return started;
        }
        // It prints its address once it listens.
        std::string line;
        char c = 0;
        pollfd waiting{output, POLLIN, 0};
        while (poll(&waiting, 1, static_cast<int>(kMainContextGuardMs)) == 1 &&
               read(output, &c, 1) == 1 && c != '\n') {
            line.push_back(c);
        }
        close(output);
        if (line.empty()) {
            started.error = "dbus-daemon printed no address";
            return started;
        }
        started.address = line;
        setenv("DBUS_SESSION_BUS_ADDRESS", line.c_str(), 1);
        // The daemon may still run then: removing its socket file does not disturb it. The
        // names are kept apart from `bus`, which is destroyed before this runs.
        static char* const socketFile = g_strdup((started.runtimeDir + "/bus").c_str());
        static char* const folder = g_strdup(started.runtimeDir.c_str());
        std::atexit([] {
            unlink(socketFile);
            rmdir(folder);
        });
        return started;
    }();
    return bus;
}

// Iterates the main context until nobody owns `name` on the session bus; false when the guard
// ran out first.
inline bool awaitNameUnowned(const char* name) {
    bool vanished = false;
    const unsigned watch = g_bus_watch_name(
        G_BUS_TYPE_SESSION, name, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
        [](GDBusConnection*, const char*, gpointer flag) { *static_cast<bool*>(flag) = true; },
        &vanished, nullptr);
    const bool done = runMainContextUntil([&] { return vanished; });
    g_bus_unwatch_name(watch);
    return done;
}

// Runs `argv` with `environment` while this thread runs the main context; its exit code, or
// minus the signal that ended it, or 1000 when it could not be run or did not end in time.
inline int runChild(const std::vector<std::string>& argv, char** environment) {
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    GPid pid = 0;
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, args.data(), environment, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                       nullptr, &pid, &error)) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return 1000;
    }
    int status = -1;
    g_child_watch_add(
        pid,
        [](GPid child, int waitStatus, gpointer result) {
            *static_cast<int*>(result) = waitStatus;
            g_spawn_close_pid(child);
        },
        &status);
    if (!runMainContextUntil([&] { return status != -1; })) {
        kill(pid, SIGKILL);
        runMainContextUntil([&] { return status != -1; });
        return 1000;
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return WIFSIGNALED(status) ? -WTERMSIG(status) : 1000;
}
