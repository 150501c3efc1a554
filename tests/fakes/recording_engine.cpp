/*
 * Turns each request on a fake engine or label into one line of a shared log, and lets that log
 * accept or refuse it. An accepted request updates the fake's own fields; a refused one hands the
 * log's failure back and leaves them as they were. Engines made by the factory write to the same
 * log, so requests to different windows appear in one order.
 */
#include "recording_engine.h"

Outcome CallLog::record(const QString &call)
{
    calls << call;
    // The call is stored before the count is compared, so a refused request is logged too: with
    // failAt 3, the third call is kept and then refused.
    if (calls.size() == failAt)
        return Failure{RefusedNumber, QStringLiteral("请求被拒绝：") + call};
    return {};
}

RecordingEngine::RecordingEngine(QString name, CallLog &log, QWidget *parent)
    : m_name(std::move(name)), m_log(log), m_element(new QWidget(parent))
{
}

RecordingEngine::~RecordingEngine()
{
    // A parent widget may have deleted the element already; the QPointer is then null and this
    // does nothing.
    delete m_element.data();
}

Outcome RecordingEngine::setAddress(const QString &newAddress)
{
    Outcome failure = m_log.record(m_name + QStringLiteral(".setAddress ") + newAddress);
    if (!failure)
        address = newAddress;
    return failure;
}

Outcome RecordingEngine::play()
{
    Outcome failure = m_log.record(m_name + QStringLiteral(".play"));
    if (!failure)
        playing = address;
    return failure;
}

Outcome RecordingEngine::skipNext()
{
    Outcome failure = m_log.record(m_name + QStringLiteral(".skipNext"));
    if (!failure)
        ++clip;
    return failure;
}

Outcome RecordingEngine::skipPrevious()
{
    Outcome failure = m_log.record(m_name + QStringLiteral(".skipPrevious"));
    if (!failure)
        --clip;
    return failure;
}

Outcome RecordingEngine::setVisible(bool shown)
{
    Outcome failure = m_log.record(m_name + (shown ? QStringLiteral(".setVisible true")
                                                   : QStringLiteral(".setVisible false")));
    if (!failure) {
        visible = shown;
        if (m_element)
            m_element->setVisible(shown);
    }
    return failure;
}

Outcome RecordingLabel::setText(const QString &newText)
{
    Outcome failure = m_log.record(QStringLiteral("label ") + newText);
    if (!failure)
        text = newText;
    return failure;
}

EngineCreation RecordingEngineFactory::create(EngineKind kind, QWidget *parent)
{
    if (++created == failCreationAt)
        return Failure{CreationFailureNumber, QStringLiteral("无法创建播放器")};
    const QString name =
        kind == EngineKind::VideoEngine ? QStringLiteral("video") : QStringLiteral("audio");
    auto engine = std::make_unique<RecordingEngine>(name, m_log, parent);
    engines.push_back(engine.get());
    return engine;
}
