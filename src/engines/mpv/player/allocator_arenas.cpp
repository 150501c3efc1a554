#include "allocator_arenas.h"

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Measured in the stress test's rapid choices against two and glibc's default.
constexpr int Arenas = 1;

} // namespace

void limitAllocatorArenas()
{
#if defined(__GLIBC__)
    if (std::getenv("MALLOC_ARENA_MAX") || std::getenv("GLIBC_TUNABLES"))
        return;
    mallopt(M_ARENA_MAX, Arenas);
#endif
}
