/*
 * Greets each client as soon as its connection is taken, drains what it sends and lets its socket
 * delete itself on disconnection.
 */
#include "raw_peer.h"

#include <QTcpSocket>

RawPeer::RawPeer(const QByteArray &greeting, bool closeAfterGreeting, QObject *parent)
    : QObject(parent), m_greeting(greeting), m_closeAfterGreeting(closeAfterGreeting)
{
    connect(&m_listener, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_listener.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            socket->write(m_greeting);
            // disconnectFromHost() sends what is still unwritten before it closes, so the greeting
            // is not cut.
            if (m_closeAfterGreeting)
                socket->disconnectFromHost();
        }
    });
}

bool RawPeer::listen()
{
    return m_listener.listen(QHostAddress::LocalHost, 0);
}
