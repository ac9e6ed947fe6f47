#pragma once

#include <QLocalServer>

#include <functional>
#include <string>

// The running player's end of the hand-over: listens on the local socket and passes every
// well-formed path to the handler on the Qt event loop, then replies 1. Malformed or oversized
// messages, and peers of another user, are dropped without a reply; the server keeps serving.
class InstanceServer {
  public:
    using PathHandler = std::function<void(const std::string& path)>;

    explicit InstanceServer(PathHandler handler);
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

    // Starts listening at `socketPath`, replacing a socket file a crashed player left behind.
    // Call only while holding the instance lock.
    bool listen(const std::string& socketPath);

  private:
    void acceptConnection();

    PathHandler handler;
    QLocalServer server;
};
