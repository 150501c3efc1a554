#pragma once
// One GET of an http(s) address that might be a metafile: follows redirects (http(s) only,
// a few at most, loops caught), decides from the first bytes, and either stops at once (media)
// or reads the metafile whole within its size limit. Never blocks; bounded in time.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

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
    QString error; // why it failed, in Chinese
    // The server or network failed, not the content: a player may still try the address.
    bool transportFailure = false;
};

class MetafileFetch : public QObject {
public:
    using Done = std::function<void(const FetchOutcome &)>;

    // Starts at once; done is called exactly once, unless the fetch is destroyed first.
    MetafileFetch(QNetworkAccessManager *network, const QUrl &url, const FetchLimits &limits,
                  Done done, QObject *parent = nullptr);
    ~MetafileFetch() override;

private:
    void get(const QUrl &url);
    void headersArrived();
    void bytesArrived();
    void replyFinished();
    void redirect(const QUrl &target);
    void decide(bool complete);
    void fail(const QString &error, bool transport);
    void finish(FetchOutcome::Result result);
    void dropReply();

    QNetworkAccessManager *m_network;
    FetchLimits m_limits;
    Done m_done;
    QPointer<QNetworkReply> m_reply;
    QTimer m_deadline;
    FetchOutcome m_outcome;
    int m_failedStatus = 0;
    bool m_metafile = false; // decided: reading a metafile whole
    bool m_ended = false;
};
