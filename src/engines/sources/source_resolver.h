#pragma once
// Resolves an address the system handed over into the clips an engine opens: an http(s)
// metafile is fetched and parsed (nested ones to a bounded depth), anything else is one clip.
// Asynchronous on the calling (GUI) thread; never blocks it.

#include "failure_cause.h"
#include "metafile.h"
#include "resolution_budget.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>

class Resolution;

struct ResolvedSource {
    QString address;         // what was asked for, unchanged
    std::vector<Clip> clips; // empty when nothing playable was found
    QStringList refused;     // references left out because of their scheme
    // Why no clip was found (when clips exist, nothing).
    Problem problem{FailureCause::NothingPlayable, {}};
};

// Whether an address whose path names a media file is fetched to see what it is.
enum class Examination { UnlessMediaName, Always };

class SourceResolver : public QObject {
    Q_OBJECT
public:
    explicit SourceResolver(QObject *parent = nullptr);
    ~SourceResolver() override;

    // Starts resolving; a later call or cancel() supersedes it, and its result never arrives.
    // The budget is what the chosen address has left (a fresh one when none is given); level
    // is where the address stands in the nesting of the lists that named it.
    void resolve(const QString &address, Examination examination = Examination::UnlessMediaName,
                 std::shared_ptr<ResolutionBudget> budget = {}, int level = 0);
    void cancel();

    // How long a fetch may go without a byte moving (10 s unless set); a fetch as a whole
    // ends after three times that, however slowly it trickles. Tests make it short.
    void setTransferTimeout(std::chrono::milliseconds timeout);

signals:
    void resolved(const ResolvedSource &source);

private:
    void deliverLater(const ResolvedSource &source);
    void finished(quint64 generation, const ResolvedSource &source);

    std::chrono::milliseconds m_transferTimeout{10000};
    quint64 m_generation = 0;
    QPointer<Resolution> m_running;
};
