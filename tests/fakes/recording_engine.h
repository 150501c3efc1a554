#pragma once
// Engines and a label that record every request into one shared log and can be told to refuse
// the n-th request, for testing the order of steps and what a failure leaves behind.

#include "engine_factory.h"
#include "now_playing_label.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

// Shared by every recorder of one test: the calls in order, and which one fails.
struct CallLog {
    QStringList calls;
    int failAt = 0; // 1-based index into calls of the request to refuse; 0 refuses none

    // Records the call; the failure when it is the one to refuse.
    Outcome record(const QString &call);
};

inline constexpr int RefusedNumber = 440;

class RecordingEngine final : public MediaEngine {
public:
    RecordingEngine(QString name, CallLog &log, QWidget *parent = nullptr);
    ~RecordingEngine() override;

    Outcome setAddress(const QString &address) override;
    Outcome play() override;
    Outcome skipNext() override;
    Outcome skipPrevious() override;
    Outcome setVisible(bool visible) override;
    QWidget *element() override { return m_element; }

    // What the engine holds after the accepted requests.
    QString address;
    QString playing; // the address that was last told to play
    bool visible = true;
    int clip = 0; // skips accepted: +1 next, -1 previous

private:
    QString m_name;
    CallLog &m_log;
    QPointer<QWidget> m_element;
};

class RecordingLabel final : public NowPlayingLabel {
public:
    RecordingLabel(CallLog &log, QString initial) : text(std::move(initial)), m_log(log) {}
    Outcome setText(const QString &newText) override;
    QString text;

private:
    CallLog &m_log;
};

// Makes recording engines named "<window>.video"/"<window>.audio"; refuses to make the n-th
// engine when failCreationAt is n.
class RecordingEngineFactory final : public EngineFactory {
public:
    explicit RecordingEngineFactory(CallLog &log) : m_log(log) {}
    EngineCreation create(EngineKind kind, QWidget *parent) override;
    // As a factory whose engines' players turn out not to be makeable after all.
    void failLater(const Failure &failure) { reportLateFailure(failure); }

    int failCreationAt = 0;
    int created = 0;
    std::vector<RecordingEngine *> engines; // every engine made, in order (may be destroyed)

private:
    CallLog &m_log;
};

inline constexpr int CreationFailureNumber = 429;
