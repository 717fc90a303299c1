// Counting the transaction blocks a session sees end: the command tags of a text's results, and
// its block state before and after.
#include "kvdb_blocks.h"

#include "kvdb.h"

#include <QRegularExpression>

#include <libpq-fe.h>

#include <cstring>
#include <vector>

namespace {

// Kept with the connection, so it goes with it.
const char *const kBlocksEnded = "kvBlocksEnded";

bool inBlock(PGTransactionStatusType s)
{
    return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
}

// For each statement of the text whose result carries the tag COMMIT, ROLLBACK or PREPARE
// TRANSACTION, in order: whether it is a ROLLBACK TO SAVEPOINT, which ends no block. A ";" ends
// a statement only outside comments, literals, quoted names, parentheses and a routine's BEGIN
// ATOMIC body.
std::vector<bool> rollbacksToSavepoint(const QString &Sql)
{
    static const QRegularExpression rollbackTo(QStringLiteral("^\\s*ROLLBACK\\s+((WORK|TRANSACTION)\\s+)?TO\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression prepared(QStringLiteral("^\\s*(COMMIT|ROLLBACK)\\s+PREPARED\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression prepareTransaction(QStringLiteral("^\\s*PREPARE\\s+TRANSACTION\\b"),
                                                       QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression atomic(QStringLiteral("\\bBEGIN\\s+ATOMIC\\b"), QRegularExpression::CaseInsensitiveOption);
    const QString mask = MaskSQLText(Sql);
    std::vector<bool> marks;
    bool inBody = false;
    int depth = 0;
    qsizetype from = 0;
    for (qsizetype i = 0; i <= mask.size(); ++i) {
        const QChar c = i < mask.size() ? mask[i] : QLatin1Char(';');
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            depth = qMax(0, depth - 1);
        if (c != QLatin1Char(';') || depth > 0)
            continue;
        const QString statement = mask.mid(from, i - from);
        from = i + 1;
        const TkvStatementKind kind = ClassifyStatement(statement);
        if (inBody) {
            inBody = kind != skCommit; // the END of the body
            continue;
        }
        if (atomic.match(statement).hasMatch()) {
            inBody = true;
            continue;
        }
        if (prepared.match(statement).hasMatch())
            continue; // tagged COMMIT PREPARED or ROLLBACK PREPARED
        const bool to = rollbackTo.match(statement).hasMatch();
        if (to || kind == skCommit || kind == skRollback || prepareTransaction.match(statement).hasMatch())
            marks.push_back(to);
    }
    return marks;
}

} // namespace

quint64 KvBlocksEnded(const TkvConnection *Connection)
{
    return Connection ? Connection->property(kBlocksEnded).toULongLong() : 0;
}

KvBlockEndWatch::KvBlockEndWatch(TkvConnection *Connection, const QString &Sql) : FConn(Connection), FSql(Sql)
{
    FWasIn = Connection && Connection->Handle() && inBlock(PQtransactionStatus(Connection->Handle()));
}

void KvBlockEndWatch::Result(const pg_result *Res)
{
    if (!Res || PQresultStatus(Res) != PGRES_COMMAND_OK)
        return;
    const char *tag = PQcmdStatus(const_cast<pg_result *>(Res));
    const bool commit = std::strcmp(tag, "COMMIT") == 0 || std::strcmp(tag, "PREPARE TRANSACTION") == 0;
    const bool rollback = std::strcmp(tag, "ROLLBACK") == 0;
    if (!commit && !rollback)
        return;
    const int mark = FMarks++;
    // ROLLBACK TO SAVEPOINT is tagged as ROLLBACK is: the text tells which statement it was (a
    // COMMIT of a block in error is tagged ROLLBACK too, and does end it).
    if (rollback && FSql.contains(QLatin1String("TO"), Qt::CaseInsensitive)) {
        const std::vector<bool> to = rollbacksToSavepoint(FSql);
        if (mark < int(to.size()) && to[size_t(mark)])
            return;
    }
    ++FEnds;
}

KvBlockEndWatch::~KvBlockEndWatch()
{
    if (!FConn)
        return;
    PGconn *c = FConn->Handle();
    const bool nowIn = c && PQstatus(c) == CONNECTION_OK && inBlock(PQtransactionStatus(c));
    int ends = FEnds;
    // A COMMIT that failed (a deferred constraint) rolls the block back without a tag; a lost
    // session takes its block with it.
    if (FWasIn && !nowIn && ends == 0)
        ends = 1;
    if (ends > 0)
        FConn->setProperty(kBlocksEnded, KvBlocksEnded(FConn) + quint64(ends));
}
