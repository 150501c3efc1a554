/*
 * Resolves one address at a time and always answers through finished(). resolve() cancels the
 * previous request, then either queues an answer it already knows (a problem, or the address as a
 * single clip) or starts a Resolution that calls back with its result. Each request carries the
 * generation current when it began, and finished() emits only when that still matches, so a
 * superseded answer is dropped on either path.
 */
#include "source_resolver.h"

#include "clip_reference.h"
#include "resolution.h"

SourceResolver::SourceResolver(QObject *parent) : QObject(parent) {}

SourceResolver::~SourceResolver()
{
    // Stops a running Resolution while the members its callback reaches still exist.
    cancel();
}

void SourceResolver::setTransferTimeout(std::chrono::milliseconds timeout)
{
    m_transferTimeout = timeout;
}

void SourceResolver::cancel()
{
    // An answer queued by deliverLater() cannot be withdrawn, so raising the generation is what
    // makes finished() ignore it.
    ++m_generation;
    if (m_running) {
        m_running->abandon();
        m_running->deleteLater();
        m_running = nullptr;
    }
}

void SourceResolver::resolve(const QString &address, Examination examination,
                             std::shared_ptr<ResolutionBudget> budget, int level)
{
    cancel();
    ResolvedSource source;
    source.address = address;
    if (address.trimmed().isEmpty()) {
        source.problem = {FailureCause::NoAddress, {}};
        return deliverLater(source);
    }
    const CheckedReference checked = checkReference(address, QUrl());
    if (checked.status != ReferenceStatus::Accepted) {
        // The scheme only selects the cause: with a network scheme the address itself is reported
        // as invalid, with any other it is refused. Both are listed in refused.
        const QString scheme = QUrl(address.trimmed(), QUrl::TolerantMode).scheme();
        source.refused.append(address.trimmed());
        const bool networkScheme = isNetworkScheme(scheme);
        source.problem = {networkScheme ? FailureCause::InvalidAddress
                                        : FailureCause::RefusedAddress,
                          address.trimmed()};
        return deliverLater(source);
    }
    const QUrl url(checked.address, QUrl::TolerantMode);
    // rtsp, mms and pnm go to the player as they are; so do addresses that name a media file.
    const bool byName = examination == Examination::UnlessMediaName && namesMediaFile(url);
    if (!isHttpScheme(url.scheme()) || byName) {
        source.clips.push_back(Clip{checked.address, QString(), {}});
        return deliverLater(source);
    }
    if (!budget)
        budget = std::make_shared<ResolutionBudget>();
    // Checked after the single-clip answers: a stream address needs no fetch and still resolves
    // when the budget is spent.
    if (budget->exhausted()) {
        // Lists behind lists have cost the chosen address all it may spend on them.
        source.problem = {FailureCause::PlaylistTooDeep, {}};
        return deliverLater(source);
    }
    FetchLimits limits;
    limits.transferTimeout = m_transferTimeout;
    limits.deadline = m_transferTimeout * 3;
    // Captured by value: a request begun at generation 5 still reports 5 after a later resolve()
    // has moved the member to 6, and is dropped.
    const quint64 generation = m_generation;
    ResolvedSource request = source;
    request.address = checked.address;
    m_running = new Resolution(
        request, url, limits, examination, std::move(budget), level,
        [this, generation, address](ResolvedSource result) {
            // The Resolution worked on the checked address; the listener gets back the spelling it
            // asked with.
            result.address = address;
            finished(generation, result);
        },
        this);
}

// Even an answer known at once arrives from the event loop, like every other.
void SourceResolver::deliverLater(const ResolvedSource &source)
{
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this, [this, generation, source] { finished(generation, source); }, Qt::QueuedConnection);
}

void SourceResolver::finished(quint64 generation, const ResolvedSource &source)
{
    if (generation != m_generation)
        return; // superseded by a later resolve() or a cancel()
    // Cleared before the signal, so that a slot may call resolve() again at once. This can run
    // inside the Resolution's own callback, hence deleteLater() and not delete.
    if (m_running) {
        m_running->deleteLater();
        m_running = nullptr;
    }
    emit resolved(source);
}
