#pragma once

#include <functional>
#include <string>
#include <vector>

typedef struct _GApplication GApplication;

// Uniqueness on the D-Bus session bus: the first player owns the application id, a later start
// hands its path to it through GApplication's "open" and ends. Registering never runs the
// application: the player keeps its own main loop, and GApplication's bus object is served on
// the default main context like everything else. All calls are on the main-loop thread.
class SessionBusInstance {
  public:
    enum class Role {
        Unregistered, // register() not called yet
        Primary,      // this process owns the id; paths arrive through onPath()
        Remote,       // another player owns it; handOver() reaches it
        NoSessionBus, // no usable bus: the caller falls back to the lock and the socket
    };

    using PathHandler = std::function<void(const std::string& path)>;

    // The D-Bus name the player is known by.
    static constexpr const char* kApplicationId = "org.tunpak.Player";

    SessionBusInstance() = default;
    ~SessionBusInstance();
    SessionBusInstance(const SessionBusInstance&) = delete;
    SessionBusInstance& operator=(const SessionBusInstance&) = delete;

    // Registers on the session bus once; later calls return the first result. Without
    // DBUS_SESSION_BUS_ADDRESS or a $XDG_RUNTIME_DIR/bus socket the bus is not even tried, so
    // that nothing starts one (GIO would run dbus-launch under X11).
    Role registerOnBus();
    Role role() const { return current; }

    // Remote: sends the paths (local bytes, need not be UTF-8) to the running player in one
    // message and returns once it has answered (it has taken them), or the reply timed out
    // (kHandOverReplyTimeoutMs). Paths that cannot be carried (empty, too long) are left out.
    // False for another role, when nothing could be carried, or when the call failed.
    bool handOver(const std::vector<std::string>& paths);
    bool handOver(const std::string& path);

    // Primary: later paths go to `handler` from the main loop, in the order they came. Paths
    // that arrived before there was a handler are given to it now.
    void onPath(PathHandler handler);

  private:
    void receive(const std::string& path);

    GApplication* application = nullptr;
    Role current = Role::Unregistered;
    PathHandler handler;
    std::vector<std::string> waiting; // arrived before onPath()
};
