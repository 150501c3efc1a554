#include "silent_engine.h"

EngineFactory &defaultEngineFactory()
{
    static SilentEngineFactory factory;
    return factory;
}
