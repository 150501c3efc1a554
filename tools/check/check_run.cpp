/*
 * Plays catalogue entries through mpv engines, at most m_jobs at once, and reports a verdict on
 * each. start fills the free places; startNext builds an engine and connects its session's signals
 * and a deadline to decide. decide keeps the first verdict, then from the event loop releases the
 * entry and starts the next or emits finished. A running event loop is therefore needed
 * throughout.
 */
#include "check_run.h"

#include "mpv_engine_factory.h"
#include "playback_session.h"
#include "status_text.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace {

// An entry counts as played once its engine has decoded this much of its sound.
constexpr double HeardSeconds = 1.0;

} // namespace

// One entry in play. The lambdas keep raw pointers to it, which stay valid while m_running grows
// because the list holds it by unique_ptr. host is declared before engine, so the engine is
// destroyed before its parent widget.
struct CheckRun::Running {
    int index = 0;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<MediaEngine> engine;
    PlaybackSession *session = nullptr;
    QElapsedTimer clock;
    QTimer deadline;
    CheckResult result;
    QString lastProblem;
    bool decided = false;
};

CheckRun::CheckRun(std::vector<CheckTarget> targets, int jobs, double seconds, QObject *parent)
    : QObject(parent), m_targets(std::move(targets)), m_jobs(jobs), m_seconds(seconds)
{
    m_settings.audioOutput = QStringLiteral("null"); // a deployer's check makes no noise
}

// Defined here because destroying the list needs Running to be a complete type.
CheckRun::~CheckRun() = default;

int CheckRun::playing() const
{
    // A decided entry stays in the list until its release, so the list's size alone would count
    // too many.
    return int(std::count_if(m_running.begin(), m_running.end(),
                             [](const auto &r) { return !r->decided; }));
}

void CheckRun::start()
{
    if (m_targets.empty()) {
        // Emitted before start returns, so finished must be connected beforehand.
        emit finished(0);
        return;
    }
    while (int(m_running.size()) < m_jobs && m_next < m_targets.size())
        startNext();
}

void CheckRun::startNext()
{
    auto running = std::make_unique<Running>();
    Running *r = running.get();
    // Entries finish in any order; the index tells the receiver of decided which target a result
    // belongs to.
    r->index = int(m_next++);
    const CheckTarget &target = m_targets[size_t(r->index)];
    m_running.push_back(std::move(running));

    r->host = std::make_unique<QWidget>();
    QString failure;
    const bool audio = target.entry->engine == EngineKind::AudioEngine;
    r->host->resize(audio ? QSize(201, 49) : QSize(489, 377));
    auto made = makeMpvEngine(target.entry->engine, r->host.get(), m_settings);
    if (auto *engine = std::get_if<0>(&made)) {
        // The session is fetched first, since the move on the next line empties *engine.
        r->session = (*engine)->session();
        r->engine = std::move(*engine);
    } else {
        failure = std::get<QString>(made);
    }
    if (!r->engine) {
        // Decided after this call returns, so the caller's loop sees a consistent list.
        QTimer::singleShot(0, this, [this, r, failure] {
            decide(r, false, QStringLiteral("engine: %1").arg(failure));
        });
        return;
    }
    r->engine->element()->setGeometry(r->host->rect());

    connect(r->session, &PlaybackSession::soundStarted, this, [r] {
        // Only the first sound is timed, counted from just before setAddress.
        if (!r->result.soundMs)
            r->result.soundMs = int(r->clock.elapsed());
    });
    connect(r->session, &PlaybackSession::problem, this,
            [r](const Problem &problem) { r->lastProblem = problemText(problem); });
    // Each address the engine opens has the whole time: an mms address rolls over three
    // transports, each given the engine's connect watchdog, and the last names the cause.
    connect(r->session, &PlaybackSession::opening, this, [r] {
        // Starting a running timer begins its interval again. The test keeps a late opening from
        // rearming the deadline that decide has stopped.
        if (!r->decided)
            r->deadline.start();
    });
    connect(r->session, &PlaybackSession::statusChanged, this,
            [this, r](const PlaybackStatus &status) {
                if (!status.title.isEmpty())
                    r->result.title = status.title;
                // Sound is tested before the state, so a stream that fails or stops after its
                // first second still counts as played.
                if (r->session->decodedSeconds() >= HeardSeconds)
                    decide(r, true, {});
                else if (status.state == PlaybackState::Failed)
                    decide(r, false, problemText(status.problem));
                else if (status.state == PlaybackState::Stopped)
                    decide(r, false,
                           r->lastProblem.isEmpty()
                               ? QStringLiteral("the stream ended before a second of sound")
                               : r->lastProblem);
            });
    r->deadline.setSingleShot(true);
    r->deadline.setInterval(int(m_seconds * 1000));
    connect(&r->deadline, &QTimer::timeout, this, [this, r] {
        decide(r, false,
               QStringLiteral("no second of sound within %1 s of an open (%2)")
                   .arg(m_seconds)
                   .arg(stateText(r->session->status())));
    });

    r->clock.start();
    // Armed before the engine is touched, so an entry that never reports an opening still gets a
    // verdict.
    r->deadline.start();
    const Outcome set = r->engine->setAddress(target.address);
    // A set Outcome is a problem, so play is skipped when the address was refused.
    const Outcome play = set ? set : r->engine->play();
    if (play)
        QTimer::singleShot(0, this, [this, r, text = play->text] { decide(r, false, text); });
}

void CheckRun::decide(Running *running, bool played, const QString &reason)
{
    // The deadline, a status change and a failed start can each arrive for the same entry; later
    // ones must not count it twice.
    if (running->decided)
        return;
    running->decided = true;
    running->deadline.stop();
    running->result.played = played;
    running->result.reason = played ? QString() : reason;
    ++m_decided;
    if (!played)
        ++m_failures;
    emit decided(running->index, running->result);
    // The engine is still inside its own signal here: it is let go once that has returned.
    QTimer::singleShot(0, this, [this, running] {
        // Destroys the engine and its host before another starts, which keeps the list within
        // m_jobs. With five targets and four jobs the first release starts the fifth, the next
        // three start nothing, and the last emits finished.
        std::erase_if(m_running, [running](const auto &r) { return r.get() == running; });
        if (m_next < m_targets.size())
            startNext();
        else if (m_running.empty())
            emit finished(m_failures);
    });
}
