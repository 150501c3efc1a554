#include "run_queue_wait.h"

#include <cstdio>

qint64 runQueueWaitNs()
{
    // "<on cpu ns> <waiting on a runqueue ns> <timeslices>"
    std::FILE *file = std::fopen("/proc/thread-self/schedstat", "re");
    if (!file)
        return 0;
    long long onCpu = 0, waiting = 0;
    const bool read = std::fscanf(file, "%lld %lld", &onCpu, &waiting) == 2;
    std::fclose(file);
    return read ? waiting : 0;
}
