#pragma once
// MMS over HTTP for one request: a describe request gets the ASF header and the connection
// closes; a play request gets the header and then the data packets for ever, paced by their
// send times, each pass through the clip shifted on so the clock never runs backwards.

#include "asf_pacer.h"

#include <QObject>
#include <QTimer>

class QTcpSocket;

class MmshSender : public QObject {
    Q_OBJECT
public:
    MmshSender(QTcpSocket *socket, const AsfStream &stream, bool play, bool headOnly);

private:
    void pump();
    QByteArray chunk(char type, const QByteArray &body, quint8 flags);

    QTcpSocket *m_socket;
    AsfPacer m_pacer;
    quint32 m_sequence = 0;
    QTimer m_timer;
};
