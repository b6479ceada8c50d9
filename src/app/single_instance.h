// One running instance per user, reachable by this user only: a local socket in a folder that
// only the user can enter (the runtime folder $XDG_RUNTIME_DIR, or else a folder of the user's
// own under the temporary folder, created with mode 0700 and checked for owner and mode). The
// first start listens; a later start reaches it, asks it to come to the front, and ends.
//
// Which data file a run writes is guarded apart from this, by the data file's lock (see
// file/data_file_lock.h): a start whose running instance does not answer goes on, and the lock
// then stops it.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

namespace tessary::app {

// The folder for the instance socket: $XDG_RUNTIME_DIR when it is an absolute path to a folder
// of this user that no one else may enter; otherwise "<temporary folder>/varnowe-tessary-pro-
// <uid>", created with mode 0700 when missing. Empty when neither can be had safely (the
// fallback exists but belongs to someone else, is a link, or is open to others).
QString PrivateRuntimeFolder();

class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // `socketName` is the socket's file name inside PrivateRuntimeFolder().
    explicit SingleInstance(const QString &socketName, QObject *parent = nullptr);

    // True when a running instance of this user answered and was asked to come forward; this
    // instance should then end. False otherwise: this instance now listens, or no private
    // folder could be had, or the running instance did not answer within about two seconds.
    bool ActivatePreviousInstance();

    // Called in the first instance when a later start asks it to come forward.
    std::function<void()> onActivate;

    // The socket's full path (empty without a private folder).
    QString serverName() const { return m_path; }

private:
    enum class Answer { Activated, NoListener, Silent };
    Answer tellRunningInstance();
    void listenOn(QLocalServer *server);

    QString m_path;
    QLocalServer *m_server = nullptr;
};

// Minimizes and then restores the window to the front, giving it the focus.
void BringToFront(class QWidget *window);

}  // namespace tessary::app
