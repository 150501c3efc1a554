// The program's engines: the libmpv players once they are linked in, the silent ones before.
#ifdef SONFEL_MPV_ENGINES
#include "mpv/mpv_engine_factory.h"

EngineFactory &defaultEngineFactory()
{
    return mpvEngineFactory();
}
#else
#include "silent_engine.h"

EngineFactory &defaultEngineFactory()
{
    static SilentEngineFactory factory;
    return factory;
}
#endif
