// One running instance per user: a local socket in the abstract namespace named after the
// application title and the user. The first start listens; a later start reaches it, asks it
// to come to the front, and ends.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

namespace tessary::app {

class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(const QString &title, QObject *parent = nullptr);

    // True when another instance of this user was found and asked to come forward; this
    // instance should then end. False when this instance is the first (it now listens).
    bool ActivatePreviousInstance();

    // Called in the first instance when a later start asks it to come forward.
    std::function<void()> onActivate;

    QString serverName() const { return m_name; }

private:
    bool tellRunningInstance();

    QString m_name;
    QLocalServer *m_server = nullptr;
};

// Minimizes and then restores the window to the front, giving it the focus.
void BringToFront(class QWidget *window);

}  // namespace tessary::app
