// The transaction blocks a session has seen end, counted where the data-access layer sends
// statements: so a window can tell the block it opened from one the user opened since.
#pragma once

#include <QPointer>
#include <QString>

class TkvConnection;
struct pg_result;

// How many transaction blocks the connection has seen end since it was made: by COMMIT, END,
// ROLLBACK, ABORT (AND CHAIN as well), PREPARE TRANSACTION, a COMMIT the server answered with a
// rollback or that failed, or the loss of the session that held one; whichever window sent it,
// alone or among other statements in one text. ROLLBACK TO SAVEPOINT ends none. A block open
// now is not the one open when the number was smaller (nor when Session() was another).
quint64 KvBlocksEnded(const TkvConnection *Connection);

// Internal to the layer: watches one text sent to the server for the blocks it ends, from the
// command tag of each result and the session's block state before and after. Made once the
// session is ready for the text, before it is sent.
class KvBlockEndWatch {
public:
    KvBlockEndWatch(TkvConnection *Connection, const QString &Sql);
    ~KvBlockEndWatch();
    void Result(const pg_result *Res);
    KvBlockEndWatch(const KvBlockEndWatch &) = delete;
    KvBlockEndWatch &operator=(const KvBlockEndWatch &) = delete;

private:
    QPointer<TkvConnection> FConn;
    QString FSql;
    bool FWasIn = false;  // a block was open before the text
    int FEnds = 0;        // blocks the results ended
    int FMarks = 0;       // results tagged COMMIT, ROLLBACK or PREPARE TRANSACTION so far
};
