/*
 * Answers each request with a default Outcome and starts nothing; showing or hiding a plain widget
 * is the one thing it does.
 */
#include "silent_engine.h"

SilentEngine::SilentEngine(QWidget *parent) : m_element(new QWidget(parent))
{
    m_element->setAutoFillBackground(true);
}

SilentEngine::~SilentEngine()
{
    // A parent deleted earlier takes the widget along; the QPointer is then null and delete does
    // nothing.
    delete m_element.data();
}

Outcome SilentEngine::setAddress(const QString &)
{
    return {};
}
Outcome SilentEngine::play()
{
    return {};
}
Outcome SilentEngine::skipNext()
{
    return {};
}
Outcome SilentEngine::skipPrevious()
{
    return {};
}

Outcome SilentEngine::setVisible(bool visible)
{
    m_element->setVisible(visible);
    return {};
}

QWidget *SilentEngine::element()
{
    return m_element;
}

EngineCreation SilentEngineFactory::create(EngineKind, QWidget *parent)
{
    return std::make_unique<SilentEngine>(parent);
}
