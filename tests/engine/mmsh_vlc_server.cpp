#include "mmsh_vlc_server.h"

#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QThread>
#include <QtDebug>

#include <unistd.h>

MmshVlcServer::~MmshVlcServer()
{
    if (m_vlc.state() != QProcess::NotRunning) {
        m_vlc.terminate();
        if (!m_vlc.waitForFinished(3000))
            m_vlc.kill();
        m_vlc.waitForFinished(1000);
    }
}

bool MmshVlcServer::start(const QString &file, quint16 port)
{
    m_port = port;
    // Not --loop: VLC rebuilds the stream header on every pass and clients die.
    QStringList vlc{QStringLiteral("cvlc"),
                    QStringLiteral("-q"),
                    QStringLiteral("-I"),
                    QStringLiteral("dummy"),
                    QStringLiteral("--no-video"),
                    file,
                    QStringLiteral("--sout=#std{access=mmsh,mux=asfh,dst=127.0.0.1:%1}").arg(port)};
    QString program = vlc.takeFirst();
    if (geteuid() == 0) {
        vlc.prepend(program);
        vlc = QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                          QStringLiteral("--clear-groups"), QStringLiteral("env"),
                          QStringLiteral("HOME=/tmp")} +
              vlc;
        program = QStringLiteral("setpriv");
    }
    // No display for VLC: as another user it could not open it anyway.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    m_vlc.setProcessEnvironment(environment);
    m_vlc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_vlc.start(program, vlc);
    if (!m_vlc.waitForStarted(5000))
        return false;
    // Ready once it hands out the stream's ASF header (its GUID begins 30 26 B2 75); until
    // VLC has read its input, clients get an empty answer.
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && m_vlc.state() == QProcess::Running) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(200)) {
            socket.write("GET / HTTP/1.0\r\nUser-Agent: NSPlayer/7.0\r\n"
                         "Pragma: no-cache,rate=1.000000,stream-time=0\r\n\r\n");
            QByteArray answer;
            while (socket.waitForReadyRead(300) && answer.size() < 4096)
                answer += socket.readAll();
            if (answer.contains("\x30\x26\xB2\x75"))
                return true;
        }
        QThread::msleep(100);
    }
    qWarning() << "VLC's mmsh server did not come up on port" << port;
    return false;
}
