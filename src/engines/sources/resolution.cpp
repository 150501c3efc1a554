#include "resolution.h"

#include "network_reach.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>

namespace {

// Nesting: the first metafile is level 1; a metafile found at level 4 goes no deeper. How many
// fetches one chosen address may make in all is its budget's.
constexpr int MaxLevels = 4;
constexpr int ParallelFetches = 4;

QUrl normalised(const QUrl &url)
{
    return url.adjusted(QUrl::NormalizePathSegments | QUrl::RemoveFragment);
}

} // namespace

bool namesMediaFile(const QUrl &url)
{
    // These extensions are media whatever the server: no fetch is spent on them. .ra and .rm
    // are not among them: RealServer's /ramgen/ paths end in .rm and answer with a metafile,
    // and a plain http .rm may be either, so those are fetched and told apart by their bytes.
    static const QStringList media{
        QStringLiteral("mp3"), QStringLiteral("mp2"),  QStringLiteral("ogg"),
        QStringLiteral("oga"), QStringLiteral("opus"), QStringLiteral("aac"),
        QStringLiteral("m4a"), QStringLiteral("flac"), QStringLiteral("wav"),
        QStringLiteral("wma"), QStringLiteral("wmv"),  QStringLiteral("asf"),
        QStringLiteral("avi"), QStringLiteral("mp4"),  QStringLiteral("m4v"),
        QStringLiteral("mkv"), QStringLiteral("webm"), QStringLiteral("flv")};
    const QString path = url.path();
    if (path.contains(u"/ramgen/", Qt::CaseInsensitive))
        return false;
    return media.contains(QFileInfo(path).suffix().toLower());
}

struct Resolution::Node {
    Node *parent = nullptr;
    Clip clip;
    QUrl url;
    int depth = 0;         // 0 for the address itself
    QList<QUrl> ancestors; // the metafiles above, with their redirect targets
    std::vector<std::unique_ptr<Node>> children;
    int pending = 0;
    std::vector<Clip> clips; // the result, once complete
    MetafileFetch *fetch = nullptr;
};

Resolution::Resolution(const ResolvedSource &request, const QUrl &url, const FetchLimits &limits,
                       Examination examination, std::shared_ptr<ResolutionBudget> budget, int level,
                       Done done, QObject *parent)
    : QObject(parent), m_limits(limits), m_done(std::move(done)), m_result(request),
      m_budget(std::move(budget)), m_examination(examination)
{
    m_budget->begin();
    m_root = std::make_unique<Node>();
    m_root->clip.address = request.address;
    m_root->url = url;
    m_root->depth = level;
    m_waiting.push_back(m_root.get());
    m_patience.setSingleShot(true);
    m_patience.setInterval(m_limits.transferTimeout);
    connect(&m_patience, &QTimer::timeout, this, [this] { stopWaiting(); });
    m_outOfTime.setSingleShot(true);
    m_outOfTime.setTimerType(Qt::PreciseTimer); // a coarse one may end early, time left over
    connect(&m_outOfTime, &QTimer::timeout, this, [this] { stopWaiting(FailureCause::TooSlow); });
    m_outOfTime.start(m_budget->timeLeft());
    startFetches();
}

void Resolution::finishSpending()
{
    m_patience.stop();
    m_outOfTime.stop();
    if (m_budget)
        m_budget->end();
}

// Clips inside a metafile get one transfer timeout in all to show whether they are
// metafiles too; those still unanswered then are kept as they are, for the player to try.
void Resolution::stopWaiting(FailureCause timedOut)
{
    m_patient = false;
    std::vector<Node *> unfinished(m_waiting.begin(), m_waiting.end());
    m_waiting.clear();
    std::function<void(Node *)> collect = [&](Node *node) {
        if (node->fetch)
            unfinished.push_back(node);
        for (const auto &child : node->children)
            collect(child.get());
    };
    collect(m_root.get());
    for (Node *node : unfinished)
        if (node->fetch) {
            delete node->fetch;
            node->fetch = nullptr;
            --m_running;
        }
    // A node completes only once all below it have, so none of these is freed before its turn.
    for (Node *node : unfinished) {
        if (m_abandoned)
            return;
        if (node == m_root.get())
            drop(node, {timedOut, {}});
        else
            keep(node);
    }
}

Resolution::~Resolution()
{
    abandon();
}

void Resolution::abandon()
{
    m_abandoned = true;
    finishSpending();
    m_waiting.clear();
    // Deleting the fetches aborts their requests, and deleting the watchers drops the results
    // of parses still running, all without calling back.
    for (MetafileFetch *fetch : findChildren<MetafileFetch *>(Qt::FindDirectChildrenOnly))
        delete fetch;
    for (QFutureWatcherBase *parse : findChildren<QFutureWatcherBase *>(Qt::FindDirectChildrenOnly))
        delete parse;
}

void Resolution::startFetches()
{
    while (!m_abandoned && m_running < ParallelFetches && !m_waiting.empty()) {
        Node *node = m_waiting.front();
        m_waiting.pop_front();
        if (!m_budget->takeFetch()) {
            keep(node); // examine() left room for it; kept as it is all the same
            continue;
        }
        ++m_running;
        node->fetch = new MetafileFetch(
            node->url, m_limits,
            [this, node](const FetchOutcome &outcome) { fetched(node, outcome); }, this);
    }
}

void Resolution::examine(Node *node)
{
    const bool byName = namesMediaFile(node->url) &&
                        !(node == m_root.get() && m_examination == Examination::Always);
    if (!isHttpScheme(node->url.scheme()) || byName)
        return keep(node);
    if (node->ancestors.contains(normalised(node->url)))
        return drop(node, {FailureCause::PlaylistLoop, {}});
    if (!m_patient || m_budget->fetchesLeft() <= qsizetype(m_waiting.size()))
        return keep(node); // past the budget or the patience the player opens it as it is
    m_waiting.push_back(node);
}

void Resolution::fetched(Node *node, const FetchOutcome &outcome)
{
    if (m_abandoned)
        return;
    node->fetch->deleteLater();
    node->fetch = nullptr;
    --m_running;
    switch (outcome.result) {
    case FetchOutcome::Result::Media:
        node->clip.examined = true;
        keep(node);
        break;
    case FetchOutcome::Result::Failed:
        // A clip whose server fails is still the player's to try (and to report); the address
        // itself, redirects that are unsafe or loop, and oversized metafiles end here.
        if (node->parent && outcome.transportFailure)
            keep(node);
        else
            drop(node, outcome.problem);
        break;
    case FetchOutcome::Result::Metafile:
        expand(node, outcome);
        break;
    }
    startFetches();
}

// Parsing a large metafile takes tens of milliseconds, so it runs on a worker thread; the
// parser is a pure function of its copied arguments.
static QFuture<MetafileParse> parseInBackground(const FetchOutcome &outcome)
{
    auto promise = std::make_shared<QPromise<MetafileParse>>();
    QFuture<MetafileParse> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start(
        [promise, bytes = outcome.body, type = outcome.contentType, base = outcome.finalUrl] {
            promise->addResult(parseMetafile(bytes, type, base));
            promise->finish();
        });
    return future;
}

void Resolution::expand(Node *node, const FetchOutcome &outcome)
{
    for (const QUrl &visited : outcome.visited)
        if (node->ancestors.contains(visited))
            return drop(node, {FailureCause::PlaylistLoop, {}});
    auto *watcher = new QFutureWatcher<MetafileParse>(this);
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, node, watcher, visited = outcome.visited] {
                watcher->deleteLater();
                if (!m_abandoned)
                    parsed(node, watcher->result(), visited);
            });
    watcher->setFuture(parseInBackground(outcome));
}

// A list never leads nearer than where it came from (a public server to this machine).
static MetafileParse withinReach(MetafileParse parse, const QUrl &list)
{
    const auto inward = [&list](const QString &address) {
        return leadsInward(list, QUrl(address, QUrl::TolerantMode));
    };
    std::vector<Clip> kept;
    for (Clip &clip : parse.clips) {
        for (const QString &fallback : clip.fallbacks)
            if (inward(fallback))
                parse.refused.append(fallback);
        clip.fallbacks.removeIf(inward);
        if (inward(clip.address)) {
            parse.refused.append(clip.address);
            if (clip.fallbacks.isEmpty())
                continue;
            clip.address = clip.fallbacks.takeFirst();
        }
        kept.push_back(std::move(clip));
    }
    parse.clips = std::move(kept);
    return parse;
}

// What a list the player streams would make it do beyond its bounds: lead it nearer than the
// list came from, open too many streams at once, or reload a live list without pause. A master
// list gives the player one variant, checked as any clip is.
static std::optional<Problem> beyondPlayerBounds(const std::optional<PlayerList> &list)
{
    if (!list || list->kind == PlayerList::Kind::HlsMaster)
        return {};
    if (!list->unsafe.isEmpty())
        return Problem{FailureCause::UnsafeAddress, {}};
    if (list->kind == PlayerList::Kind::Dash && list->representations > MaxDashRepresentations)
        return Problem{FailureCause::TooManyStreams, {}};
    // FFmpeg reads a live manifest again at every turn, unpaced: a live stream made by its own
    // DASH muxer was read 600 to 1,900 times a second, and mpv never played it. Nothing a relay
    // could pace would make it play, so it is not opened.
    // A live HLS list is paced by the relay, but one asking for reloads without pause from the
    // start is no station's.
    if (list->live &&
        (list->kind == PlayerList::Kind::Dash || list->reloadSeconds < MinReloadSeconds))
        return Problem{FailureCause::ReloadsTooOften, {}};
    return {};
}

void Resolution::parsed(Node *node, const MetafileParse &unchecked, const QList<QUrl> &visited)
{
    const MetafileParse parse =
        withinReach(unchecked, visited.isEmpty() ? node->url : visited.last());
    if (const std::optional<Problem> problem = beyondPlayerBounds(parse.player))
        return drop(node, *problem);
    if (parse.kind == MetafileKind::NotMetafile) {
        node->clip.examined = true; // read, and the player's (an HLS list, say)
        node->clip.hlsMedia = parse.player && parse.player->kind == PlayerList::Kind::HlsMedia;
        return keep(node);
    }
    if (node->depth + 1 > MaxLevels) // media at this level would still have been a clip
        return drop(node, {FailureCause::PlaylistTooDeep, {}});
    noteRefused(parse.refused);
    if (parse.clips.empty() && parse.refused.isEmpty())
        return drop(node, {FailureCause::EmptyPlaylist, {}});
    if (parse.clips.empty())
        return drop(node, {FailureCause::RefusedAddress, parse.refused.first()});
    const QList<QUrl> ancestors = node->ancestors + visited;
    // One extra count keeps the node open while children that need no fetch complete at once.
    node->pending = int(parse.clips.size()) + 1;
    for (const Clip &clip : parse.clips) {
        auto child = std::make_unique<Node>();
        child->parent = node;
        child->clip = clip;
        child->url = QUrl(clip.address, QUrl::TolerantMode);
        child->depth = node->depth + 1;
        child->ancestors = ancestors;
        node->children.push_back(std::move(child));
    }
    if (node == m_root.get())
        m_patience.start();
    for (const auto &child : node->children)
        examine(child.get());
    childDone(node);
    startFetches();
}

void Resolution::keep(Node *node)
{
    node->clip.level = node->depth;
    node->clips = {node->clip};
    complete(node);
}

void Resolution::drop(Node *node, const Problem &problem)
{
    if (!m_firstProblem)
        m_firstProblem = problem;
    node->clips.clear();
    complete(node);
}

void Resolution::noteRefused(const QStringList &references)
{
    for (const QString &reference : references)
        if (m_result.refused.size() < MetafileMaxRefused && !m_result.refused.contains(reference))
            m_result.refused.append(reference);
}

void Resolution::childDone(Node *parent)
{
    if (--parent->pending > 0)
        return;
    for (const auto &child : parent->children) {
        // A metafile that stands for one clip lends it its title when it has none.
        std::vector<Clip> clips = std::move(child->clips);
        if (clips.size() == 1 && clips.front().title.isEmpty())
            clips.front().title = child->clip.title;
        for (Clip &clip : clips)
            if (parent->clips.size() < size_t(MetafileMaxClips))
                parent->clips.push_back(std::move(clip));
    }
    parent->children.clear();
    complete(parent);
}

void Resolution::complete(Node *node)
{
    if (node->parent)
        return childDone(node->parent);
    m_result.clips = std::move(m_root->clips);
    if (m_result.clips.empty())
        m_result.problem = m_firstProblem.value_or(Problem{FailureCause::EmptyPlaylist, {}});
    m_abandoned = true;
    finishSpending();
    const Done done = std::move(m_done);
    const ResolvedSource result = std::move(m_result);
    done(result);
}
