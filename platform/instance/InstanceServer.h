#pragma once

#include <functional>
#include <list>
#include <memory>
#include <string>

// How long a peer may take to send its message before the connection is dropped.
inline constexpr unsigned kIdleConnectionMs = 10000;

// The running player's end of the hand-over: listens on the local socket and passes every
// well-formed path to the handler on the default GLib main context, then replies 1. Malformed or
// oversized messages, and peers of another user, are dropped without a reply; the server keeps
// serving. All calls, and the handler, are on the thread that runs the default main context.
class InstanceServer {
  public:
    using PathHandler = std::function<void(const std::string& path)>;

    explicit InstanceServer(PathHandler handler, unsigned idleConnectionMs = kIdleConnectionMs);
    ~InstanceServer();
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

    // Starts listening at `socketPath`, replacing a socket file a crashed player left behind.
    // Call only while holding the instance lock.
    bool listen(const std::string& socketPath);

  private:
    struct Connection;

    void watchListening();
    void acceptConnections();
    void pauseAccepting();
    // Reads what the peer sent; false once the connection is finished with.
    bool serveConnection(Connection& connection);
    void drop(Connection& connection);

    PathHandler handler;
    unsigned idleMs;
    int listening = -1;
    unsigned listenSource = 0;
    std::string boundPath;
    unsigned long long boundDevice = 0;
    unsigned long long boundInode = 0;
    std::list<std::unique_ptr<Connection>> connections;
};
