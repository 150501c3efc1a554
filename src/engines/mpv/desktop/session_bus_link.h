#pragma once
// The engines' connections to the session bus, made and ended on a thread of their own: making
// one waits until the bus answers (libdbus allows it 25 s), and Qt holds its connection lock
// meanwhile, which ending or looking up any connection by name waits for.

#include <QDBusConnection>
#include <QMutex>
#include <QObject>
#include <QSet>

class SessionBusLink : public QObject {
    Q_OBJECT
public:
    // The one link, or null once the application has ended.
    static SessionBusLink *instance();

    // Connects under name; opened() follows, connected or not.
    void open(const QString &name);
    // Ends the connection under name once it is made, or spares making it.
    void close(const QString &name);

signals:
    void opened(const QString &name, const QDBusConnection &connection);

private:
    SessionBusLink() = default;
    void openHere(const QString &name);

    QMutex m_mutex;
    QSet<QString> m_closed; // asked to close before they were opened
};
