#pragma once
// How long the calling thread has waited, ready to run, for a processor (Linux's schedstat):
// what other processes' load adds to any wall-clock measure of the thread. A stall the thread
// causes itself (work, or a blocking call) is the wall time less this.

#include <QtGlobal>

// Nanoseconds, growing over the thread's life; 0 where the system does not tell.
qint64 runQueueWaitNs();
