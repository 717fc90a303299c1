// Counters of where the data layer's time goes, for measurements (the benchmarks print them
// beside their totals): the waits for the server's answers, the statements run with
// TkvConnection::Exec, and the reading of rows into datasets. Nothing is counted unless a
// KvDbStats is made current; then each wait, statement and fetch step costs two clock readings.
#pragma once

#include <QtGlobal>

struct KvDbStats {
    // In TkvConnection::WaitForResult: the server's work, the network and the socket's reading.
    qint64 WaitNs = 0;
    qint64 Waits = 0;
    // Statements run (TkvConnection::Exec, TkvQuery's Open and ExecSQL), their waits and the
    // first rows of Open included.
    qint64 ExecNs = 0;
    qint64 Execs = 0;
    // Reading rows into datasets (the first rows of Open, FetchNext, FetchAll), waits included.
    qint64 FetchNs = 0;
    qint64 FetchWaitNs = 0; // the part of FetchNs spent waiting
    qint64 Rows = 0;

    // The counters being added to; null (the default) counts nothing.
    static KvDbStats *Current;
    // A monotonic clock in nanoseconds.
    static qint64 Now();
};

// Adds the time of its scope to one counter of the current stats (and one to a count), when
// stats are being kept.
class KvDbStatsScope {
public:
    KvDbStatsScope(qint64 KvDbStats::*Ns, qint64 KvDbStats::*Count)
        : FStats(KvDbStats::Current), FNs(Ns), FCount(Count), FStart(FStats ? KvDbStats::Now() : 0)
    {
    }
    ~KvDbStatsScope()
    {
        if (FStats) {
            FStats->*FNs += KvDbStats::Now() - FStart;
            if (FCount)
                ++(FStats->*FCount);
        }
    }
    KvDbStatsScope(const KvDbStatsScope &) = delete;
    KvDbStatsScope &operator=(const KvDbStatsScope &) = delete;

private:
    KvDbStats *FStats;
    qint64 KvDbStats::*FNs;
    qint64 KvDbStats::*FCount;
    qint64 FStart;
};
