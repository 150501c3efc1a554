#include "metafile_fetch.h"

#include "metafile.h"
#include "metafile_detect.h"
#include "resolver_messages.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

static QUrl normalised(const QUrl &url)
{
    return url.adjusted(QUrl::NormalizePathSegments | QUrl::RemoveFragment);
}

MetafileFetch::MetafileFetch(QNetworkAccessManager *network, const QUrl &url,
                             const FetchLimits &limits, Done done, QObject *parent)
    : QObject(parent), m_network(network), m_limits(limits), m_done(std::move(done))
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        fail(m_outcome.body.isEmpty() ? ResolverMessage::timedOut() : ResolverMessage::tooSlow(),
             true);
    });
    m_deadline.start(m_limits.deadline);
    get(url);
}

MetafileFetch::~MetafileFetch()
{
    dropReply();
}

void MetafileFetch::get(const QUrl &url)
{
    m_outcome.visited.append(normalised(url));
    m_outcome.finalUrl = url;
    QNetworkRequest request(url);
    request.setTransferTimeout(int(m_limits.transferTimeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Sonfel/1.0"));
    // Qt inflates a compressed body on this thread: past a metafile's largest size it checks
    // the ratio, so that a small body inflating to gigabytes ends before it stalls the window.
    request.setDecompressedSafetyCheckThreshold(kMetafileMaxBytes);
    m_reply = m_network->get(request);
    // Bytes beyond what is read stay in the socket instead of piling up in memory.
    m_reply->setReadBufferSize(64 * 1024);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &MetafileFetch::headersArrived);
    connect(m_reply, &QNetworkReply::readyRead, this, &MetafileFetch::bytesArrived);
    connect(m_reply, &QNetworkReply::finished, this, &MetafileFetch::replyFinished);
}

void MetafileFetch::dropReply()
{
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void MetafileFetch::headersArrived()
{
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 300 && status < 400) {
        const QUrl target = m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        if (target.isValid())
            return redirect(m_outcome.finalUrl.resolved(target));
    }
    if (status != 0 && (status < 200 || status >= 300)) {
        // Qt records the error after this signal; failing on the next turn keeps it consistent.
        m_failedStatus = status;
        QMetaObject::invokeMethod(
            this, [this, status] { fail(ResolverMessage::httpStatus(status), true); },
            Qt::QueuedConnection);
        return;
    }
    m_outcome.contentType = QString::fromLatin1(m_reply->rawHeader("Content-Type"));
}

void MetafileFetch::redirect(const QUrl &target)
{
    const QString scheme = target.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return fail(ResolverMessage::redirectRefused(target.toString()), false);
    if (m_outcome.visited.contains(normalised(target)))
        return fail(ResolverMessage::redirectLoop(), false);
    if (m_outcome.visited.size() > m_limits.maxRedirects)
        return fail(ResolverMessage::tooManyRedirects(), false);
    dropReply();
    get(target);
}

void MetafileFetch::bytesArrived()
{
    if (m_ended || !m_reply)
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if ((status >= 300 && status < 400) || m_failedStatus)
        return; // the body of a redirect or of an error page
    m_outcome.body += m_reply->read(kMetafileMaxBytes + 1 - m_outcome.body.size());
    decide(false);
}

void MetafileFetch::replyFinished()
{
    if (m_ended || !m_reply)
        return;
    const QNetworkReply::NetworkError error = m_reply->error();
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (error == QNetworkReply::NoError && status >= 300 && status < 400) {
        const QUrl target = m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        return target.isValid() ? redirect(m_outcome.finalUrl.resolved(target))
                                : fail(ResolverMessage::httpStatus(status), true);
    }
    if (status >= 400)
        return fail(ResolverMessage::httpStatus(status), true);
    // An answer that is not HTTP, such as Shoutcast's "ICY 200 OK", ends without a status:
    // that is the player's to read, and to report if it cannot.
    if (status == 0 && m_outcome.body.isEmpty() &&
        (error == QNetworkReply::ProtocolFailure || error == QNetworkReply::RemoteHostClosedError))
        return finish(FetchOutcome::Result::Media);
    if (error != QNetworkReply::NoError)
        return fail(ResolverMessage::network(error), true);
    m_outcome.body += m_reply->read(kMetafileMaxBytes + 1 - m_outcome.body.size());
    decide(true);
}

void MetafileFetch::decide(bool complete)
{
    if (!m_metafile) {
        switch (guessContent(m_outcome.body, m_outcome.contentType, m_outcome.finalUrl, complete)) {
        case ContentGuess::Undecided:
            return;
        case ContentGuess::Media:
            return finish(FetchOutcome::Result::Media);
        case ContentGuess::Metafile:
            m_metafile = true;
            break;
        }
    }
    const qint64 announced =
        m_reply ? m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() : 0;
    if (m_outcome.body.size() > kMetafileMaxBytes || announced > kMetafileMaxBytes)
        return fail(ResolverMessage::playlistTooLarge(), false);
    if (complete)
        finish(FetchOutcome::Result::Metafile);
}

void MetafileFetch::fail(const QString &error, bool transport)
{
    m_outcome.error = error;
    m_outcome.transportFailure = transport;
    finish(FetchOutcome::Result::Failed);
}

void MetafileFetch::finish(FetchOutcome::Result result)
{
    if (m_ended)
        return;
    m_ended = true;
    m_deadline.stop();
    dropReply();
    m_outcome.result = result;
    if (result != FetchOutcome::Result::Metafile)
        m_outcome.body.clear();
    // Last thing done here: the receiver may destroy this fetch.
    const Done done = std::move(m_done);
    const FetchOutcome outcome = std::move(m_outcome);
    done(outcome);
}
