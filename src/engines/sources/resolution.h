#pragma once
// One run of source resolution for one http(s) address: fetches it, and when it is a metafile
// fetches the http(s) clips inside that may be metafiles too, down to a bounded depth, and
// flattens everything into one clip list in document order.

#include "metafile_fetch.h"
#include "source_resolver.h"

#include <deque>
#include <memory>
#include <optional>

class Resolution : public QObject {
public:
    using Done = std::function<void(const ResolvedSource &)>;

    Resolution(const ResolvedSource &request, const QUrl &url, const FetchLimits &limits,
               Examination examination, std::shared_ptr<ResolutionBudget> budget, int level,
               Done done, QObject *parent = nullptr);
    ~Resolution() override;

    // Stops every fetch at once; done is never called afterwards.
    void abandon();

private:
    struct Node;
    void examine(Node *node);
    void startFetches();
    void fetched(Node *node, const FetchOutcome &outcome);
    void expand(Node *node, const FetchOutcome &outcome);
    void parsed(Node *node, const MetafileParse &unchecked, const QList<QUrl> &visited);
    void drop(Node *node, const Problem &problem);
    void keep(Node *node);
    void complete(Node *node);
    void childDone(Node *parent);
    void noteRefused(const QStringList &references);
    // Ends the wait for every fetch under way: nested ones are kept for the player to try;
    // the address itself, when still unanswered, fails with timedOut.
    void stopWaiting(FailureCause timedOut = FailureCause::TimedOut);
    void finishSpending();

    FetchLimits m_limits;
    Done m_done;
    ResolvedSource m_result;
    std::unique_ptr<Node> m_root;
    std::deque<Node *> m_waiting;
    QTimer m_patience;
    QTimer m_outOfTime; // the budget's time is spent
    std::shared_ptr<ResolutionBudget> m_budget;
    int m_running = 0;
    std::optional<Problem> m_firstProblem; // why the first clip dropped was dropped
    Examination m_examination;
    bool m_patient = true;
    bool m_abandoned = false;
};

// True when the address's path plainly names a media file, so that no fetch is needed.
bool namesMediaFile(const QUrl &url);
