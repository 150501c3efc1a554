#include "session_bus_link.h"

#include "session_bus_probe.h"

#include <QCoreApplication>
#include <QThread>

namespace {

// Long enough for a bus busy at the session's start; a bus that does not answer in this time
// has no players.
constexpr int GreetingTimeoutMs = 5000;

QThread *linkThread = nullptr;
SessionBusLink *theLink = nullptr;
bool stopped = false;

// At the application's end the thread stops if it is idle; one held by a bus that never
// answers is left to the process's exit, since a running QThread cannot be destroyed.
void stopLinkThread()
{
    stopped = true;
    linkThread->quit();
    if (!linkThread->wait(100))
        return;
    delete theLink;
    delete linkThread;
    theLink = nullptr;
    linkThread = nullptr;
}

} // namespace

SessionBusLink *SessionBusLink::instance()
{
    if (!theLink && !stopped) {
        linkThread = new QThread;
        linkThread->setObjectName(QStringLiteral("sonfel-session-bus"));
        theLink = new SessionBusLink;
        theLink->moveToThread(linkThread);
        linkThread->start();
        qAddPostRoutine(stopLinkThread);
    }
    return stopped ? nullptr : theLink;
}

void SessionBusLink::open(const QString &name)
{
    QMetaObject::invokeMethod(this, [this, name] { openHere(name); });
}

void SessionBusLink::close(const QString &name)
{
    {
        const QMutexLocker locker(&m_mutex);
        m_closed.insert(name);
    }
    // Runs after the opening asked for before it, which has then seen the name closed.
    QMetaObject::invokeMethod(this, [this, name] {
        {
            const QMutexLocker locker(&m_mutex);
            m_closed.remove(name);
        }
        QDBusConnection::disconnectFromBus(name);
    });
}

void SessionBusLink::openHere(const QString &name)
{
    const auto closed = [&] {
        const QMutexLocker locker(&m_mutex);
        return m_closed.remove(name);
    };
    if (closed())
        return;
    if (!sessionBusAnswers(GreetingTimeoutMs) || closed()) {
        emit opened(name, QDBusConnection(QString()));
        return;
    }
    emit opened(name, QDBusConnection::connectToBus(QDBusConnection::SessionBus, name));
}
