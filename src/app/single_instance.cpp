#include "app/single_instance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

#include <sys/socket.h>
#include <unistd.h>

namespace tessary::app {

namespace {

constexpr int kAttempts = 50;
constexpr int kWaitMs = 500;

// The peer of a connected local socket must be this user, or it is not our instance.
bool PeerIsThisUser(QLocalSocket &socket)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    const auto fd = static_cast<int>(socket.socketDescriptor());
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        return false;
    }
    return credentials.uid == getuid();
}

}  // namespace

SingleInstance::SingleInstance(const QString &title, QObject *parent)
    : QObject(parent)
    , m_name(title + QStringLiteral(".") + QString::number(getuid()))
{}

bool SingleInstance::tellRunningInstance()
{
    QLocalSocket socket;
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(kWaitMs) || !PeerIsThisUser(socket)) {
        return false;
    }
    socket.write("activate\n");
    socket.waitForBytesWritten(kWaitMs);
    // Wait for the running instance to confirm, so a dying one does not count.
    const bool confirmed =
        socket.waitForReadyRead(kWaitMs * 4) && socket.readAll().startsWith("ok");
    socket.disconnectFromServer();
    return confirmed;
}

bool SingleInstance::ActivatePreviousInstance()
{
    // Listening first makes two simultaneous starts safe: the name can be bound only once.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        auto *server = new QLocalServer(this);
        server->setSocketOptions(QLocalServer::AbstractNamespaceOption);
        if (server->listen(m_name)) {
            m_server = server;
            connect(m_server, &QLocalServer::newConnection, this, [this] {
                while (QLocalSocket *client = m_server->nextPendingConnection()) {
                    connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
                    connect(client, &QLocalSocket::readyRead, this, [this, client] {
                        if (client->readAll().startsWith("activate")) {
                            client->write("ok\n");
                            client->flush();
                            if (onActivate) {
                                onActivate();
                            }
                        }
                    });
                }
            });
            return false;
        }
        delete server;
        if (tellRunningInstance()) {
            return true;
        }
        // The name is taken but nobody of ours answered: another user's socket, or an
        // instance that is ending. Try again, then run on our own.
        QLocalSocket probe;
        probe.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
        probe.connectToServer(m_name);
        if (probe.waitForConnected(kWaitMs) && !PeerIsThisUser(probe)) {
            return false;
        }
        usleep(20000);
    }
    return false;
}

void BringToFront(QWidget *window)
{
    window->showMinimized();
    window->showNormal();
    window->raise();
    window->activateWindow();
}

}  // namespace tessary::app
