#pragma once
// The player's way to an HLS media list. FFmpeg reloads a live list for as long as it plays, and
// reads the list again itself after the engine has: what it reads there would reach it
// unchecked. The relay serves the player the list under an unguessable path on 127.0.0.1, and
// fetches it from its server for every read the player asks, no sooner than the list's reload
// pace allows and never twice within a second, within the first read's bounds and checked as
// that read was, every address in it made absolute. A read that fails the checks is refused and
// the owner told why; one whose server fails is answered as a failed read, as the player would
// have met it. Event-driven on the thread that owns it: nothing waits.

#include "failure_cause.h"
#include "metafile_fetch.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>

class QTcpSocket;

class HlsRelay : public QObject {
public:
    using Refused = std::function<void(const Problem &)>;

    explicit HlsRelay(QObject *parent = nullptr);
    ~HlsRelay() override;

    // Serves upstream in place of whatever was served; the address the player is to read it
    // from. refused is called (never from inside this call) when a read fails the checks;
    // nothing is served from then on.
    QUrl serve(const QUrl &upstream, Refused refused);
    // Ends every read and answer at once and stops listening; nothing is served or called from
    // then on.
    void stop();
    void setFetchLimits(const FetchLimits &limits) { m_limits = limits; }

private:
    void accept();
    void readRequest(QTcpSocket *client);
    void schedule();
    void fetch();
    void fetched(const FetchOutcome &outcome);
    void refuse(const Problem &problem);
    void answerWaiting(const QByteArray &status, const QByteArray &body = {});
    static void answer(QTcpSocket *client, const QByteArray &status, const QByteArray &body = {});

    QTcpServer m_listener;
    QUrl m_upstream;
    QByteArray m_path; // empty: nothing served
    Refused m_refused;
    FetchLimits m_limits;
    MetafileFetch *m_fetch = nullptr;
    QList<QPointer<QTcpSocket>> m_waiting; // asked for the list, to be answered by the next read
    QElapsedTimer m_sinceFetch;            // since the last read of the list began
    std::chrono::milliseconds m_pace{1000};
    QTimer m_paceTimer;
};
