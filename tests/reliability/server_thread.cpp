/*
 * Runs an event loop on a second thread, with one home object living there to receive work.
 * Servers are created through run() as children of that object, so their sockets are served on
 * that thread.
 */
#include "server_thread.h"

#include "raw_peer.h"

#include <QMetaObject>

ServerThread::ServerThread()
{
    m_thread.start();
    m_home = new QObject;
    m_home->moveToThread(&m_thread);
}

ServerThread::~ServerThread()
{
    // Servers are children of the home object and go with it, on their own thread.
    QMetaObject::invokeMethod(
        m_home, [this] { delete m_home; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void ServerThread::run(const std::function<void()> &work)
{
    // Blocking until the work is done lets it capture the caller's locals by reference. Calling
    // this from the server thread itself would deadlock.
    QMetaObject::invokeMethod(m_home, work, Qt::BlockingQueuedConnection);
}

TestHttp::Server *ServerThread::http()
{
    TestHttp::Server *server = nullptr;
    run([&] {
        server = new TestHttp::Server(m_home);
        if (!server->listen()) {
            delete server;
            server = nullptr;
        }
    });
    return server;
}

RawPeer *ServerThread::rawPeer(const QByteArray &greeting, bool closeAfterGreeting)
{
    RawPeer *peer = nullptr;
    run([&] {
        peer = new RawPeer(greeting, closeAfterGreeting, m_home);
        if (!peer->listen()) {
            delete peer;
            peer = nullptr;
        }
    });
    return peer;
}
