/*
 * Supplies the shared stats pointer and clock.
 */
#include "kvdb_stats.h"

#include <ctime>

KvDbStats *KvDbStats::Current = nullptr;

qint64 KvDbStats::Now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Widened before multiplying: 5 s in nanoseconds exceeds 32 bits.
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
