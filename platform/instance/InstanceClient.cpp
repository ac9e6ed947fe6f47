/*
 * Delivers one message over a Unix stream socket and waits for a one-byte answer.
 * sendToRunningInstance encodes the path and passes the result to sendHandOverBytes, which
 * connects, sends everything and then waits in poll. A failure at any step comes back as 0, so
 * callers cannot tell one from another.
 */
#include "platform/instance/InstanceClient.h"

#include "platform/instance/HandOverReader.h"

#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Closes the socket on every return path.
class Socket {
  public:
    Socket() : descriptor(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~Socket() {
        if (descriptor >= 0) {
            close(descriptor);
        }
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int descriptor;
};

bool sendAll(int descriptor, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL: a player that vanishes mid-message must not kill the sender.
        const ssize_t n = send(descriptor, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

int sendHandOverBytes(const std::string& socketPath, const std::string& message) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating zero needs room too: with Linux's 108-byte sun_path the longest path
    // accepted has 107 characters, and the copy below then fills all 108 bytes.
    if (socketPath.size() >= sizeof address.sun_path) {
        return 0;
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    Socket connection;
    if (connection.descriptor < 0 ||
        connect(connection.descriptor, reinterpret_cast<const sockaddr*>(&address),
                sizeof address) != 0) {
        return 0;
    }
    if (!sendAll(connection.descriptor, message)) {
        return 0;
    }
    pollfd waiting{connection.descriptor, POLLIN, 0};
    if (poll(&waiting, 1, kHandOverReplyTimeoutMs) <= 0) {
        return 0;
    }
    unsigned char reply = 0;
    // A peer that closes without answering also ends the poll; recv then returns 0 instead of 1,
    // and the result is 0.
    return recv(connection.descriptor, &reply, 1, 0) == 1 ? reply : 0;
}

int sendToRunningInstance(const std::string& socketPath, const std::string& path) {
    const std::string message = encodeHandOver(path);
    return message.empty() ? 0 : sendHandOverBytes(socketPath, message);
}
