/*
 * Carries the raise request between instances over a local socket at SocketPath. Listen clears a
 * leftover socket file and serves, OnNewConnection checks each peer's user id and runs onRaise_
 * for a "raise" line, and AskToRaise keeps trying to connect until its timeout.
 */
#include "app/InstanceChannel.h"

#include "platform/ProgramDirectory.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <sys/socket.h>
#include <unistd.h>

namespace tollgate {

namespace {
constexpr char kRaiseRequest[] = "raise\n";

// SO_PEERCRED gives the connected peer's credentials; a failed getsockopt counts as a stranger, so
// that peer is refused.
bool PeerIsOurUser(QLocalSocket* socket) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred,
                      &len) == 0 &&
           cred.uid == getuid();
}
} // namespace

InstanceChannel::InstanceChannel(QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)) {
    connect(server_, &QLocalServer::newConnection, this, &InstanceChannel::OnNewConnection);
}

QString InstanceChannel::SocketPath(const QString& name) {
    return QString::fromStdString(RuntimeDirectory()) + "/" + name + ".sock";
}

bool InstanceChannel::Listen(const QString& name, std::function<void()> onRaise) {
    onRaise_ = std::move(onRaise);
    const QString path = SocketPath(name);
    // We hold the instance lock, so a socket file left there belongs to a process that died.
    QLocalServer::removeServer(path);
    // The socket file is limited to its owning user, in addition to the per-peer uid check.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    return server_->listen(path);
}

void InstanceChannel::OnNewConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // Set before the check, so aborted and served sockets are both freed.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!PeerIsOurUser(socket)) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Only an exact, complete first line matches; anything else is ignored, and the socket
            // is closed either way.
            const QByteArray line = socket->readLine(64);
            if (line == kRaiseRequest && onRaise_)
                onRaise_();
            socket->disconnectFromServer();
        });
    }
}

bool InstanceChannel::AskToRaise(const QString& name, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    const QString path = SocketPath(name);
    // Runs at least once, even with a timeout of 0.
    do {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (socket.waitForConnected(500)) {
            socket.write(kRaiseRequest);
            const bool sent = socket.waitForBytesWritten(1000);
            socket.waitForDisconnected(1000);
            // True means the request was written, not that the other instance raised its window.
            return sent;
        }
        QThread::msleep(100);
    } while (timer.elapsed() < timeoutMs);
    return false;
}

} // namespace tollgate
