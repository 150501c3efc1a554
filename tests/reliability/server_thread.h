#pragma once
// Test servers on a thread of their own, so that what they do (pumping 100 MiB, pacing a byte a
// second) never shows up as a stall of the GUI thread being measured.

#include "http_test_server.h"

#include <QThread>

#include <functional>
#include <memory>

class RawPeer;

class ServerThread {
public:
    ServerThread();
    ~ServerThread();

    // Runs work on the server thread and returns once it has run.
    void run(const std::function<void()> &work);

    // Made, listening and routed on the server thread; owned by it.
    TestHttp::Server *http();
    // A peer that sends greeting as soon as a client connects and then reads and ignores it.
    RawPeer *rawPeer(const QByteArray &greeting, bool closeAfterGreeting = false);

private:
    QThread m_thread;
    QObject *m_home = nullptr;
};
