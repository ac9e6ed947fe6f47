#include "platform/instance/InstanceServer.h"

#include "platform/instance/HandOverReader.h"

#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A peer that neither finishes its message nor hangs up is dropped after this long.
constexpr int kIdleConnectionMs = 10000;
// Bytes read from the socket at a time.
constexpr qint64 kReadChunkBytes = 1024;

bool peerIsSameUser(const QLocalSocket& socket) {
    ucred peer{};
    socklen_t length = sizeof peer;
    const auto descriptor = static_cast<int>(socket.socketDescriptor());
    return getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
           peer.uid == getuid();
}

} // namespace

InstanceServer::InstanceServer(PathHandler pathHandler) : handler(std::move(pathHandler)) {
    QObject::connect(&server, &QLocalServer::newConnection, &server,
                     [this] { acceptConnection(); });
}

bool InstanceServer::listen(const std::string& socketPath) {
    const QString name = QString::fromLocal8Bit(socketPath.c_str());
    // Only a previous holder of the lock can have left this file: it is stale.
    QLocalServer::removeServer(name);
    server.setSocketOptions(QLocalServer::UserAccessOption);
    return server.listen(name);
}

void InstanceServer::acceptConnection() {
    while (QLocalSocket* socket = server.nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSameUser(*socket)) {
            socket->abort();
            continue;
        }
        QTimer::singleShot(kIdleConnectionMs, socket, [socket] { socket->abort(); });
        auto reader = std::make_shared<HandOverReader>();
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, reader] {
            char chunk[kReadChunkBytes];
            while (socket->bytesAvailable() > 0) {
                const qint64 n = socket->read(chunk, sizeof chunk);
                if (n <= 0) {
                    break;
                }
                const auto status = reader->append(chunk, static_cast<std::size_t>(n));
                if (status == HandOverReader::Status::Malformed) {
                    socket->abort();
                    return;
                }
                if (status == HandOverReader::Status::Complete) {
                    // The handler may run a nested event loop; the peer can be gone afterwards.
                    const QPointer<QLocalSocket> guard(socket);
                    handler(reader->path());
                    if (guard.isNull()) {
                        return;
                    }
                    const char reply = static_cast<char>(kHandOverAccepted);
                    socket->write(&reply, 1);
                    socket->flush();
                    socket->disconnectFromServer();
                    return;
                }
            }
        });
    }
}
