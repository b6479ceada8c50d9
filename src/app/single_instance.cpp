#include "app/single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessary::app {

namespace {

constexpr int kAttempts = 20;
constexpr int kWaitMs = 500;

// The peer of a connected local socket must be this user, or it is not our instance.
bool PeerIsThisUser(qintptr descriptor)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    const auto fd = static_cast<int>(descriptor);
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        return false;
    }
    return credentials.uid == getuid();
}

// A folder (not a link to one) of this user that no one else may enter.
bool IsPrivateFolder(const QByteArray &path)
{
    struct stat info
    {
    };

    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == getuid() && (info.st_mode & 077) == 0;
}

}  // namespace

QString PrivateRuntimeFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/') && IsPrivateFolder(runtime)) {
        return QString::fromLocal8Bit(runtime);
    }
    const QByteArray fallback = QFile::encodeName(
        QDir::tempPath() + QStringLiteral("/varnowe-tessary-pro-") + QString::number(getuid()));
    if (::mkdir(fallback.constData(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    // Someone else may have made the name first: then it is not ours to use.
    return IsPrivateFolder(fallback) ? QFile::decodeName(fallback) : QString();
}

SingleInstance::SingleInstance(const QString &socketName, QObject *parent)
    : QObject(parent)
{
    const QString folder = PrivateRuntimeFolder();
    if (!folder.isEmpty()) {
        m_path = folder + QLatin1Char('/') + socketName;
    }
}

SingleInstance::Answer SingleInstance::tellRunningInstance()
{
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(kWaitMs)) {
        return socket.error() == QLocalSocket::ServerNotFoundError ||
                       socket.error() == QLocalSocket::ConnectionRefusedError
                   ? Answer::NoListener
                   : Answer::Silent;
    }
    if (!PeerIsThisUser(socket.socketDescriptor())) {
        return Answer::Silent;
    }
    socket.write("activate\n");
    socket.waitForBytesWritten(kWaitMs);
    // Wait for the running instance to confirm, so a dying or stopped one does not count.
    const bool confirmed =
        socket.waitForReadyRead(kWaitMs * 4) && socket.readAll().startsWith("ok");
    socket.disconnectFromServer();
    return confirmed ? Answer::Activated : Answer::Silent;
}

void SingleInstance::listenOn(QLocalServer *server)
{
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *client = m_server->nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            if (!PeerIsThisUser(client->socketDescriptor())) {
                client->abort();
                continue;
            }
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
}

namespace {

// Held while a start looks for a running instance and takes the name, so that two starts never
// both find the name stale and both take it. A start that holds it for long (stopped) is waited
// for a few seconds only.
class CheckLock
{
public:
    explicit CheckLock(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        for (int waited = 0; m_fd >= 0 && waited < 3000; waited += 20) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
                return;
            }
            usleep(20000);
        }
    }

    ~CheckLock()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

private:
    int m_fd;
};

}  // namespace

bool SingleInstance::ActivatePreviousInstance()
{
    if (m_path.isEmpty()) {
        return false;
    }
    const CheckLock check(m_path + QStringLiteral(".lock"));
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        auto *server = new QLocalServer(this);
        // No socket options: with them the socket is made elsewhere and renamed into place,
        // which would take the name from a running instance. The folder keeps others out.
        if (server->listen(m_path)) {
            listenOn(server);
            return false;
        }
        delete server;
        switch (tellRunningInstance()) {
            case Answer::Activated:
                return true;
            case Answer::Silent:
                return false;
            case Answer::NoListener:
                // Left by an instance that was killed (or one just starting): take the name.
                QLocalServer::removeServer(m_path);
                usleep(20000);
                break;
        }
    }
    return false;
}

void BringToFront(QWidget *window)
{
    // Back in the state it had: a maximized window comes back maximized, also from minimized.
    const bool maximized = window->windowState() & Qt::WindowMaximized;
    window->showMinimized();
    if (maximized) {
        window->showMaximized();
    } else {
        window->showNormal();
    }
    window->raise();
    window->activateWindow();
}

}  // namespace tessary::app
