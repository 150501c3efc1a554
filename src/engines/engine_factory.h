#pragma once
// Makes a window's engines. Windows take a factory so tests can put in their own engines.

#include "catalogue.h"
#include "media_engine.h"

#include <functional>
#include <memory>
#include <utility>
#include <variant>

class QWidget;

using EngineCreation = std::variant<std::unique_ptr<MediaEngine>, Failure>;

class EngineFactory {
public:
    virtual ~EngineFactory() = default;
    // An engine of this kind whose element is a child of parent, or why none could be made.
    virtual EngineCreation create(EngineKind kind, QWidget *parent) = 0;

    // A factory may hand out engines whose players are still being prepared. When such a player
    // then cannot be made, its window turns out not to be creatable after all: the failure is
    // told to this handler once.
    void setLateFailureHandler(std::function<void(const Failure &)> handler)
    {
        m_lateFailure = std::move(handler);
    }

protected:
    void reportLateFailure(const Failure &failure)
    {
        if (m_lateFailure)
            std::exchange(m_lateFailure, nullptr)(failure);
    }

private:
    std::function<void(const Failure &)> m_lateFailure;
};
