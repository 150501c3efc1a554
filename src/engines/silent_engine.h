#pragma once
// An engine that accepts every request and plays nothing: it stands where a player would
// until one is available, and shows only its (empty) element.

#include "engine_factory.h"

#include <QPointer>
#include <QWidget>

class SilentEngine final : public MediaEngine {
public:
    explicit SilentEngine(QWidget *parent);
    ~SilentEngine() override;

    Outcome setAddress(const QString &address) override;
    Outcome play() override;
    Outcome skipNext() override;
    Outcome skipPrevious() override;
    Outcome setVisible(bool visible) override;
    QWidget *element() override;

private:
    QPointer<QWidget> m_element;
};

class SilentEngineFactory final : public EngineFactory {
public:
    EngineCreation create(EngineKind kind, QWidget *parent) override;
};
