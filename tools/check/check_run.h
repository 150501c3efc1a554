#pragma once
// Plays catalogue entries through the radio's own engines, a few at once, each until it has
// decoded a second of sound, failed, or run out of time; reports each entry as it is decided.

#include "check_targets.h"
#include "engine_settings.h"

#include <QObject>

#include <memory>
#include <optional>
#include <vector>

struct CheckResult {
    bool played = false;
    QString reason;             // why it did not play, as the engine's display says it
    std::optional<int> soundMs; // from setAddress + play to the first sound
    QString title;              // the stream's own title, when one arrived
};

class CheckRun : public QObject {
    Q_OBJECT
public:
    CheckRun(std::vector<CheckTarget> targets, int jobs, double seconds, QObject *parent = nullptr);
    ~CheckRun() override;

    void start();
    const std::vector<CheckTarget> &targets() const { return m_targets; }
    // Entries being played whose verdict is not yet known.
    int playing() const;

signals:
    void decided(int index, const CheckResult &result);
    void finished(int failures);

private:
    struct Running;

    void startNext();
    void decide(Running *running, bool played, const QString &reason);

    std::vector<CheckTarget> m_targets;
    int m_jobs;
    double m_seconds;
    EngineSettings m_settings;
    size_t m_next = 0;
    int m_decided = 0;
    int m_failures = 0;
    std::vector<std::unique_ptr<Running>> m_running;
};
