#pragma once
// Makes a window's engines. Windows take a factory so tests can put in their own engines.

#include "catalogue.h"
#include "media_engine.h"

#include <memory>
#include <variant>

class QWidget;

using EngineCreation = std::variant<std::unique_ptr<MediaEngine>, Failure>;

class EngineFactory {
public:
    virtual ~EngineFactory() = default;
    // An engine of this kind whose element is a child of parent, or why none could be made.
    virtual EngineCreation create(EngineKind kind, QWidget *parent) = 0;
};
