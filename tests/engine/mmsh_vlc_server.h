#pragma once
// A real MMS-over-HTTP server: VLC's mmsh stream output serving one ASF file on 127.0.0.1.
// VLC refuses to run as root, so as root it runs as the unprivileged user nobody.

#include <QProcess>
#include <QString>

class MmshVlcServer {
public:
    ~MmshVlcServer();

    // Starts serving file (readable by nobody) and waits until the port takes connections.
    bool start(const QString &file, quint16 port);
    quint16 port() const { return m_port; }

private:
    QProcess m_vlc;
    quint16 m_port = 0;
};
