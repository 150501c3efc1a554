#pragma once
// A TCP peer that speaks some other protocol: it greets every client with fixed bytes (an SSH
// banner, an SMTP greeting, garbage), reads and ignores what comes back, and may hang up.

#include <QByteArray>
#include <QTcpServer>

class RawPeer : public QObject {
    Q_OBJECT
public:
    RawPeer(const QByteArray &greeting, bool closeAfterGreeting, QObject *parent = nullptr);

    bool listen(); // on 127.0.0.1, at a port the system picks
    quint16 port() const { return m_listener.serverPort(); }

private:
    QTcpServer m_listener;
    QByteArray m_greeting;
    bool m_closeAfterGreeting;
};
