#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

namespace tollgate {

// The line between a running Tollgate and a second start: the running one listens on a
// local socket in the per-user runtime directory; a second start connects and asks it to
// bring its window to the front. Only peers of our own user id are heard.
class InstanceChannel : public QObject {
    Q_OBJECT
public:
    explicit InstanceChannel(QObject* parent = nullptr);

    static QString SocketPath(const QString& name);

    // The running instance: listen; `onRaise` runs for every request.
    bool Listen(const QString& name, std::function<void()> onRaise);
    // A second start: ask the running instance to raise its window. Waits up to
    // `timeoutMs` for it to listen (it may be starting up itself).
    static bool AskToRaise(const QString& name, int timeoutMs = 3000);

private:
    void OnNewConnection();

    QLocalServer* server_;
    std::function<void()> onRaise_;
};

} // namespace tollgate
