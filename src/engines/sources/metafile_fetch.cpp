/*
 * Fetches one address over HTTP and reports whether it is media, a metafile read whole, or a
 * failure. The constructor starts the deadline and the first request; signals from the connection
 * then lead through the head, any redirects and the decoded body to decide, which runs after each
 * piece and once more at the end. What is learned gathers in m_outcome across redirects, while the
 * decoder and announced length belong to a single reply. Every ending passes through finish, which
 * closes the connection before calling back.
 */
#include "metafile_fetch.h"

#include "body_decoder.h"
#include "http_get.h"
#include "metafile.h"
#include "metafile_detect.h"
#include "network_reach.h"
#include "stream_proxy.h"

namespace {

QUrl normalised(const QUrl &url)
{
    return url.adjusted(QUrl::NormalizePathSegments | QUrl::RemoveFragment);
}

bool isRedirect(int status)
{
    // Other 3xx codes, such as 304, are not followed and fail the 2xx check in headReceived.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

MetafileFetch::MetafileFetch(const QUrl &url, const FetchLimits &limits, Done done, QObject *parent)
    : QObject(parent), m_limits(limits), m_done(std::move(done))
{
    m_deadline.setSingleShot(true);
    // One timer spans all redirects, as get does not restart it. The cause tells a server that
    // sent no body from one that sent it too slowly.
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        fail(m_outcome.body.isEmpty() ? FailureCause::TimedOut : FailureCause::TooSlow, true);
    });
    m_deadline.start(m_limits.deadline);
    get(url);
}

MetafileFetch::~MetafileFetch()
{
    dropConnection();
}

void MetafileFetch::get(const QUrl &url)
{
    // The address is recorded before the request, so a redirect back to itself is caught at once.
    // The body needs no reset: a redirect is taken at the head, before any of it is kept.
    m_outcome.visited.append(normalised(url));
    m_outcome.finalUrl = url;
    m_outcome.contentType.clear();
    m_announced = -1;
    m_decoder.reset();
    m_get = new HttpGet(url, streamProxyFor(url), m_limits.transferTimeout);
    connect(m_get, &HttpGet::headReceived, this, &MetafileFetch::headReceived);
    connect(m_get, &HttpGet::bodyReceived, this, &MetafileFetch::bodyReceived);
    connect(m_get, &HttpGet::finished, this, &MetafileFetch::bodyEnded);
    // An answer that is not HTTP (another protocol's greeting, garbage) is the player's to
    // read, and to report if it cannot.
    connect(m_get, &HttpGet::notHttp, this, [this] { finish(FetchOutcome::Result::Media); });
    connect(m_get, &HttpGet::failed, this, [this](FailureCause cause) { fail(cause, true); });
}

// The connection closes at once; the object goes on the next turn, as this may run inside
// one of its signals.
void MetafileFetch::dropConnection()
{
    if (!m_get)
        return;
    // The member is cleared and the signals disconnected before abort, so nothing it emits can
    // come back into this object.
    HttpGet *get = std::exchange(m_get, nullptr);
    get->disconnect(this);
    get->abort();
    get->deleteLater();
}

void MetafileFetch::headReceived()
{
    const HttpHead &head = m_get->head();
    if (isRedirect(head.status) && !head.header("Location").isEmpty()) {
        const QUrl location(QString::fromUtf8(head.header("Location")), QUrl::TolerantMode);
        return redirect(m_outcome.finalUrl.resolved(location));
    }
    if (head.status < 200 || head.status >= 300)
        return fail(causeOfStatusCode(head.status), true);
    m_outcome.contentType = QString::fromLatin1(head.header("Content-Type"));
    m_announced = m_get->contentLength();
    // bodyReceived uses the decoder without a null check, so it relies on the head having come
    // first.
    m_decoder = std::make_unique<BodyDecoder>(head.header("Content-Encoding"));
    if (!m_decoder->supported())
        fail(FailureCause::UndecodableBody, true);
}

void MetafileFetch::redirect(const QUrl &target)
{
    const QString scheme = target.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return fail(FailureCause::RefusedRedirect, false, target.toString());
    // Judged hop by hop, from the address that redirected rather than the one first asked for.
    if (leadsInward(m_outcome.finalUrl, target))
        return fail(FailureCause::RefusedRedirect, false, target.toString());
    if (m_outcome.visited.contains(normalised(target)))
        return fail(FailureCause::RedirectLoop, false);
    // visited includes the first address: with a limit of 5, the fifth redirect sees 5 entries and
    // passes, the sixth sees 6 and fails.
    if (m_outcome.visited.size() > m_limits.maxRedirects)
        return fail(FailureCause::TooManyRedirects, false);
    dropConnection();
    get(target);
}

void MetafileFetch::bodyReceived(const QByteArray &bytes)
{
    // A metafile is read to one byte past its limit: enough to know it is too large.
    if (!m_decoder->decode(bytes, &m_outcome.body, MetafileMaxBytes + 1 - m_outcome.body.size()))
        return fail(FailureCause::UndecodableBody, true);
    decide(false);
}

void MetafileFetch::bodyEnded()
{
    // A body cut short inside its encoding fails here instead of passing for a shorter list.
    if (m_decoder && !m_decoder->complete())
        return fail(FailureCause::UndecodableBody, true);
    decide(true);
}

void MetafileFetch::decide(bool complete)
{
    if (complete && m_outcome.body.isEmpty())
        return fail(FailureCause::ConnectionClosed, true); // a head and nothing after it
    // Once taken for a metafile the body is not guessed at again; later calls only check its size
    // and wait for the end.
    if (!m_metafile) {
        switch (guessContent(m_outcome.body, m_outcome.contentType, m_outcome.finalUrl, complete)) {
        case ContentGuess::Undecided:
            return;
        case ContentGuess::Media:
            // Size bytes 04 00 00 00 declare 8388608 plus the 10-byte header, just over the limit,
            // so the player never gets the address as media.
            if (declaredTagBytes(m_outcome.body) > MaxTagBytes)
                return fail(FailureCause::ReplyTooLarge, false);
            return finish(FetchOutcome::Result::Media);
        case ContentGuess::Metafile:
            m_metafile = true;
            break;
        }
    }
    // The announced length refuses a large list before it is read; -1, when none is known, passes.
    // Media has returned above, so its length does not matter.
    if (m_outcome.body.size() > MetafileMaxBytes || m_announced > MetafileMaxBytes)
        return fail(FailureCause::PlaylistTooLarge, false);
    if (complete)
        finish(FetchOutcome::Result::Metafile);
}

void MetafileFetch::fail(FailureCause cause, bool transport, const QString &detail)
{
    m_outcome.problem = {cause, detail};
    m_outcome.transportFailure = transport;
    finish(FetchOutcome::Result::Failed);
}

void MetafileFetch::finish(FetchOutcome::Result result)
{
    if (m_ended)
        return;
    m_ended = true;
    m_deadline.stop();
    dropConnection();
    m_outcome.result = result;
    // For media the body is only the sniffed prefix, of no use to the receiver.
    if (result != FetchOutcome::Result::Metafile)
        m_outcome.body.clear();
    // Last thing done here: the receiver may destroy this fetch.
    const Done done = std::move(m_done);
    // Moved into locals so that the callback and its argument outlive the members if the receiver
    // destroys this object during the call.
    const FetchOutcome outcome = std::move(m_outcome);
    done(outcome);
}
