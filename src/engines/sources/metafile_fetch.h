#pragma once
// One GET of an http(s) address that might be a metafile: follows redirects (http(s) only,
// a few at most, loops caught), decides from the first bytes, and either stops at once (media)
// or reads the metafile whole within its size limit. Never blocks; bounded in time, in memory
// and in connections (one at a time, one per redirect).

#include "failure_cause.h"

#include <QObject>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class BodyDecoder;
class HttpGet;

struct FetchLimits {
    std::chrono::milliseconds transferTimeout{10000}; // with no byte moving
    std::chrono::milliseconds deadline{30000};        // for the whole fetch, however it trickles
    int maxRedirects = 5;
};

struct FetchOutcome {
    enum class Result { Media, Metafile, Failed };
    Result result = Result::Failed;
    QList<QUrl> visited; // every address requested, the redirect targets included
    QUrl finalUrl;       // what relative references resolve against
    QByteArray body;     // the metafile
    QString contentType;
    Problem problem; // why it failed
    // The server or network failed, not the content: a player may still try the address.
    bool transportFailure = false;
};

class MetafileFetch : public QObject {
public:
    using Done = std::function<void(const FetchOutcome &)>;

    // Starts at once; done is called exactly once, unless the fetch is destroyed first.
    // Destroying it closes its connection at once.
    MetafileFetch(const QUrl &url, const FetchLimits &limits, Done done, QObject *parent = nullptr);
    ~MetafileFetch() override;

private:
    void get(const QUrl &url);
    void headReceived();
    void bodyReceived(const QByteArray &bytes);
    void bodyEnded();
    void redirect(const QUrl &target);
    void decide(bool complete);
    void fail(FailureCause cause, bool transport, const QString &detail = QString());
    void finish(FetchOutcome::Result result);
    void dropConnection();

    FetchLimits m_limits;
    Done m_done;
    HttpGet *m_get = nullptr;
    std::unique_ptr<BodyDecoder> m_decoder;
    QTimer m_deadline;
    FetchOutcome m_outcome;
    qint64 m_announced = -1; // the Content-Length of the reply being read
    bool m_metafile = false; // decided: reading a metafile whole
    bool m_ended = false;
};
