#include "platform/instance/InstanceServer.h"

#include "platform/instance/HandOverReader.h"

#include <glib-unix.h>
#include <glib.h>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Connections the kernel keeps waiting while the main loop is busy.
constexpr int kBacklog = 16;
// Bytes read from a peer at a time.
constexpr std::size_t kReadChunkBytes = 1024;
// The pause after accept() failed for want of descriptors or memory.
constexpr unsigned kAcceptRetryMs = 200;

bool peerIsSameUser(int descriptor) {
    ucred peer{};
    socklen_t length = sizeof peer;
    return getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
           peer.uid == getuid();
}

} // namespace

struct InstanceServer::Connection {
    InstanceServer* server = nullptr;
    int descriptor = -1;
    unsigned readSource = 0;
    unsigned idleSource = 0;
    HandOverReader reader;
};

InstanceServer::InstanceServer(PathHandler pathHandler, unsigned idleConnectionMs)
    : handler(std::move(pathHandler)), idleMs(idleConnectionMs) {}

InstanceServer::~InstanceServer() {
    while (!connections.empty()) {
        drop(*connections.front());
    }
    if (listenSource != 0) {
        g_source_remove(listenSource);
    }
    if (listening >= 0) {
        close(listening);
    }
    // Remove the socket file only while it is still ours: a later server may have replaced it.
    struct stat info {};
    if (!boundPath.empty() && lstat(boundPath.c_str(), &info) == 0 &&
        static_cast<unsigned long long>(info.st_dev) == boundDevice &&
        static_cast<unsigned long long>(info.st_ino) == boundInode) {
        unlink(boundPath.c_str());
    }
}

bool InstanceServer::listen(const std::string& socketPath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (listening >= 0 || socketPath.empty() || socketPath.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0) {
        return false;
    }
    // Only a previous holder of the lock can have left this file: it is stale.
    unlink(socketPath.c_str());
    struct stat info {};
    // The mode is set before listen(): nobody can connect in between.
    if (bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        chmod(socketPath.c_str(), S_IRUSR | S_IWUSR) != 0 ||
        lstat(socketPath.c_str(), &info) != 0 || ::listen(descriptor, kBacklog) != 0) {
        close(descriptor);
        return false;
    }
    listening = descriptor;
    boundPath = socketPath;
    boundDevice = static_cast<unsigned long long>(info.st_dev);
    boundInode = static_cast<unsigned long long>(info.st_ino);
    watchListening();
    return true;
}

void InstanceServer::watchListening() {
    listenSource = g_unix_fd_add(
        listening, G_IO_IN,
        [](int, GIOCondition, gpointer self) -> gboolean {
            static_cast<InstanceServer*>(self)->acceptConnections();
            return G_SOURCE_CONTINUE;
        },
        this);
}

void InstanceServer::pauseAccepting() {
    g_source_remove(listenSource);
    listenSource = g_timeout_add(
        kAcceptRetryMs,
        [](gpointer self) -> gboolean {
            auto* server = static_cast<InstanceServer*>(self);
            server->watchListening();
            return G_SOURCE_REMOVE;
        },
        this);
}

void InstanceServer::acceptConnections() {
    for (;;) {
        const int descriptor = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor < 0 && (errno == EINTR || errno == ECONNABORTED)) {
            continue; // that peer is already gone
        }
        if (descriptor < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            // Out of descriptors or memory: the socket stays readable, so pause rather than spin.
            pauseAccepting();
            return;
        }
        if (descriptor < 0) {
            return; // all taken
        }
        if (!peerIsSameUser(descriptor)) {
            close(descriptor);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->server = this;
        connection->descriptor = descriptor;
        connection->readSource = g_unix_fd_add(
            descriptor, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
            [](int, GIOCondition, gpointer data) -> gboolean {
                auto* c = static_cast<Connection*>(data);
                if (c->server->serveConnection(*c)) {
                    return G_SOURCE_CONTINUE;
                }
                c->readSource = 0; // ends with this callback's return
                c->server->drop(*c);
                return G_SOURCE_REMOVE;
            },
            connection.get());
        connection->idleSource = g_timeout_add(
            idleMs,
            [](gpointer data) -> gboolean {
                auto* c = static_cast<Connection*>(data);
                c->idleSource = 0;
                c->server->drop(*c);
                return G_SOURCE_REMOVE;
            },
            connection.get());
        connections.push_back(std::move(connection));
    }
}

bool InstanceServer::serveConnection(Connection& connection) {
    char chunk[kReadChunkBytes];
    for (;;) {
        const ssize_t n = recv(connection.descriptor, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true; // wait for more
        }
        if (n <= 0) {
            return false; // hung up before finishing, or failed
        }
        const auto status = connection.reader.append(chunk, static_cast<std::size_t>(n));
        if (status == HandOverReader::Status::Malformed) {
            return false;
        }
        if (status == HandOverReader::Status::Complete) {
            // The handler may run a nested main loop: nothing of this connection may fire
            // meanwhile, and the peer keeps waiting for its reply until the handler is done.
            if (connection.idleSource != 0) {
                g_source_remove(connection.idleSource);
                connection.idleSource = 0;
            }
            handler(connection.reader.path());
            const char reply = static_cast<char>(kHandOverAccepted);
            // One byte into an empty socket buffer; a peer that left does not matter.
            send(connection.descriptor, &reply, 1, MSG_NOSIGNAL);
            return false;
        }
    }
}

void InstanceServer::drop(Connection& connection) {
    if (connection.readSource != 0) {
        g_source_remove(connection.readSource);
    }
    if (connection.idleSource != 0) {
        g_source_remove(connection.idleSource);
    }
    close(connection.descriptor);
    connections.remove_if(
        [&](const std::unique_ptr<Connection>& c) { return c.get() == &connection; });
}
