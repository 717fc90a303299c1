// Reading a query's rows into the dataset: streamed on the connection, or handed out block by
// block by a cursor on the server (read on demand), so that between two reads the connection is
// free for other statements and memory holds only the rows read; and the reading transaction that
// holds such cursors when no transaction block of the user's is open.
#include "kvdb.h"
#include "kvdb_internal.h"
#include "kvdb_stats.h"

#include <libpq-fe.h>

#include <algorithm>
#include <climits>

namespace {

// Savepoints of the layer's own: around a cursor's opening and reads, and around a statement
// run in the reading transaction.
const QByteArray kRowsSavepoint = "kv_rows";
const QByteArray kReadingSavepoint = "kv_reading";

// FetchAll reads blocks that double from the first size to the last, so that a short rest costs
// few round trips and a long one reports its progress (and hears Escape) often enough.
constexpr int kFirstBlock = 1000;
constexpr int kLastBlock = 32768;
// A block of this many rows or more streams in row by row: the rows are stored while the server
// still sends the block.
constexpr int kStreamBlock = 1000;

const QString kTransactionEnded = QStringLiteral("トランザクションが終了したため、残りの行は読めません。");

bool failedResult(const PGresult *r)
{
    const ExecStatusType st = PQresultStatus(r);
    return st == PGRES_FATAL_ERROR || st == PGRES_BAD_RESPONSE || st == PGRES_NONFATAL_ERROR;
}

QByteArray rollbackTo(const QByteArray &Savepoint)
{
    return "ROLLBACK TO SAVEPOINT " + Savepoint + ";RELEASE SAVEPOINT " + Savepoint;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Statements run in the reading transaction

KvReadingGuard::KvReadingGuard(TkvConnection *conn, bool Always) : FConn(conn)
{
    if (!conn || !(Always || conn->InReading()) || !conn->Connected()
        || PQtransactionStatus(conn->Handle()) != PQTRANS_INTRANS)
        return;
    conn->RunOwn("SAVEPOINT " + kReadingSavepoint);
    FActive = true;
}

KvReadingGuard::~KvReadingGuard()
{
    if (!FActive || !FConn || !FConn->Connected() || PQisBusy(FConn->Handle()))
        return;
    try {
        FConn->RunOwn(rollbackTo(kReadingSavepoint));
    } catch (const EkvDBError &) {
        // The session is gone: the next statement finds out.
    }
}

void KvReadingGuard::Release()
{
    if (!FActive)
        return;
    FActive = false;
    if (!FConn || !FConn->Connected())
        return;
    FConn->RunOwn(PQtransactionStatus(FConn->Handle()) == PQTRANS_INERROR ? rollbackTo(kReadingSavepoint)
                                                                           : "RELEASE SAVEPOINT " + kReadingSavepoint);
}

// ---------------------------------------------------------------------------------------------
// The connection's cursors and its reading transaction

void TkvConnection::RunOwn(const QByteArray &Sql)
{
    NoteStatement();
    PGresult *r = PQexec(FConn, Sql.constData());
    if (!r || failedResult(r))
        RaiseError(r);
    PQclear(r);
}

QByteArray TkvConnection::NewCursorName()
{
    return "kv_rows_" + QByteArray::number(++FCursorSerial);
}

bool TkvConnection::BeginReading()
{
    if (PQtransactionStatus(FConn) != PQTRANS_IDLE)
        return false;
    RunOwn("BEGIN");
    FReading = true;
    return true;
}

void TkvConnection::CursorOpened(TkvQuery *q)
{
    FCursors.push_back(q);
}

void TkvConnection::endCursors(int Home, const QString &Reason)
{
    // Taken off the list first: a dataset told of its end may do anything, a close included.
    std::vector<QPointer<TkvQuery>> ended;
    for (auto it = FCursors.begin(); it != FCursors.end();) {
        if (*it && Home >= 0 && (*it)->CursorHome() != Home) {
            ++it;
            continue;
        }
        if (*it)
            ended.push_back(*it);
        it = FCursors.erase(it);
    }
    for (const QPointer<TkvQuery> &q : ended)
        if (q)
            q->CursorEnded(Reason);
}

void TkvConnection::NoteBlockState()
{
    if (!Connected() || PQtransactionStatus(FConn) != PQTRANS_IDLE)
        return;
    // No block is open: the cursors of the user's block ended with it; a reading transaction that
    // this layer did not commit is over as well, and took its cursors with it.
    if (FReading) {
        FReading = false;
        endCursors(TkvQuery::chReading, kTransactionEnded);
    }
    endCursors(TkvQuery::chUserBlock, kTransactionEnded);
}

void TkvConnection::closeOnServer(const QByteArray &Name, int Home)
{
    switch (PQtransactionStatus(FConn)) {
    case PQTRANS_IDLE:
        // Outside a block only a kept cursor is left; the others went with their block.
        if (Home == TkvQuery::chKept)
            RunOwn("CLOSE " + Name);
        break;
    case PQTRANS_INTRANS:
        // The cursor may be gone (rolled back to a savepoint before it): a failure must not spoil
        // the block.
        RunOwn("SAVEPOINT " + kRowsSavepoint);
        try {
            RunOwn("CLOSE " + Name + ";RELEASE SAVEPOINT " + kRowsSavepoint);
        } catch (const EkvDBError &) {
            RunOwn(rollbackTo(kRowsSavepoint));
        }
        break;
    default:
        // A failed block: it takes its own cursors with it; a kept one is closed after it.
        if (Home == TkvQuery::chKept)
            FCloseLater.append({Name, Home});
        break;
    }
}

void TkvConnection::closeLater()
{
    if (FCloseLater.isEmpty() || PQtransactionStatus(FConn) == PQTRANS_INERROR)
        return;
    const QList<QPair<QByteArray, int>> names = std::exchange(FCloseLater, {});
    for (const auto &n : names) {
        try {
            closeOnServer(n.first, n.second);
        } catch (const EkvDBError &) {
            // Gone with the session: nothing is left to close.
        }
    }
}

void TkvConnection::CursorClosed(TkvQuery *q, const QByteArray &Name, int Home)
{
    FCursors.erase(std::remove_if(FCursors.begin(), FCursors.end(),
                                  [q](const QPointer<TkvQuery> &c) { return !c || c == q; }),
                   FCursors.end());
    if (!Connected())
        return;
    if (Name.isEmpty()) {
        // Gone on the server already.
    } else if (FWaiting || PQisBusy(FConn)) {
        // A statement waits for its answer: the cursor is closed before the next one.
        FCloseLater.append({Name, Home});
        return;
    }
    try {
        if (!Name.isEmpty())
            closeOnServer(Name, Home);
        EndReadingIfIdle();
    } catch (const EkvDBError &) {
        // The session is gone: its cursors with it.
    }
}

void TkvConnection::EndReadingIfIdle()
{
    if (!FReading || FWaiting)
        return;
    for (const QPointer<TkvQuery> &q : FCursors)
        if (q && q->CursorHome() == TkvQuery::chReading)
            return;
    // No result reads in it any more: nothing is left for the server to keep.
    FReading = false;
    if (PQtransactionStatus(FConn) == PQTRANS_INTRANS)
        RunOwn("COMMIT");
    else if (PQtransactionStatus(FConn) == PQTRANS_INERROR)
        RunOwn("ROLLBACK");
}

void TkvConnection::EndReading()
{
    if (!FReading)
        return;
    FReading = false;
    const PGTransactionStatusType s = PQtransactionStatus(FConn);
    if (s != PQTRANS_INTRANS) {
        if (s == PQTRANS_INERROR)
            RunOwn("ROLLBACK");
        endCursors(TkvQuery::chReading, kTransactionEnded);
        return;
    }
    // The commit makes the server compute the unread rest of every result of the reading
    // transaction and keep it: as long as that takes, and Escape stops it.
    NoteStatement();
    PGresult *failed = nullptr;
    try {
        if (!PQsendQuery(FConn, "COMMIT"))
            RaiseError(nullptr);
        for (;;) {
            WaitForResult();
            PGresult *r = PQgetResult(FConn);
            if (!r)
                break;
            if (failedResult(r) && !failed)
                failed = r;
            else
                PQclear(r);
        }
    } catch (const EkvDBError &e) {
        if (failed)
            PQclear(failed);
        endCursors(TkvQuery::chReading, e.text());
        throw;
    }
    if (failed) {
        // The block is over, rolled back, and its cursors with it.
        EkvDBError e = TakeError(failed);
        endCursors(TkvQuery::chReading, e.text());
        if (e.sqlState == QLatin1String("57014") || !Connected())
            throw e;
        return;
    }
    for (const QPointer<TkvQuery> &q : FCursors)
        if (q && q->CursorHome() == TkvQuery::chReading)
            q->SetCursorHome(TkvQuery::chKept);
}

// ---------------------------------------------------------------------------------------------
// Streamed rows

bool TkvQuery::ReadStreamedRow()
{
    if (!FStreaming || !FConnection)
        return false;
    PGconn *conn = FConnection->Handle();
    for (;;) {
        if (PQisBusy(conn)) {
            try {
                FConnection->WaitForResult();
            } catch (const EkvDBError &e) {
                // The session broke off mid-stream: no more rows come, and the rows read are not
                // the whole result.
                FStreaming = false;
                FAllFetched = true;
                FConnection->SetStreamingQuery(nullptr);
                noteCutShort(e.text());
                throw;
            }
        }
        PGresult *r = PQgetResult(conn);
        if (!r) {
            FStreaming = false;
            FAllFetched = true;
            FConnection->SetStreamingQuery(nullptr);
            return false;
        }
        switch (PQresultStatus(r)) {
        case PGRES_SINGLE_TUPLE:
            if (FFields.empty())
                readFieldsFrom(r);
            appendRow(r, 0);
            PQclear(r);
            return true;
        case PGRES_TUPLES_OK: {
            if (FFields.empty() && FRows.empty())
                readFieldsFrom(r);
            FCommandStatus = QString::fromUtf8(PQcmdStatus(r));
            FRowsAffected = QByteArray(PQcmdTuples(r)).toLongLong();
            const int n = PQntuples(r);
            FRows.reserve(FRows.size() + size_t(n));
            for (int i = 0; i < n; ++i)
                appendRow(r, i);
            PQclear(r);
            if (n > 0)
                return true;
            continue;
        }
        case PGRES_COMMAND_OK:
            FCommandStatus = QString::fromUtf8(PQcmdStatus(r));
            if (*PQcmdTuples(r))
                FRowsAffected = QByteArray(PQcmdTuples(r)).toLongLong();
            PQclear(r);
            continue;
        case PGRES_COPY_IN:
            PQputCopyEnd(conn, "COPY FROM STDIN needs a data source");
            PQclear(r);
            continue;
        default:
            if (failedResult(r)) {
                FStreaming = false;
                FAllFetched = true;
                FConnection->SetStreamingQuery(nullptr);
                FConnection->RaiseError(r);
            }
            PQclear(r);
            continue;
        }
    }
}

void TkvQuery::DrainStream()
{
    if (FStreaming)
        fetchRows(INT_MAX);
}

// ---------------------------------------------------------------------------------------------
// Fetching

bool TkvQuery::FetchNext(int count)
{
    // While FetchAll reads, the read callback may let a view ask for rows: FetchAll brings them.
    if (FReadingAll)
        return false;
    return fetchRows(count);
}

bool TkvQuery::fetchRows(int count)
{
    if (count < 0)
        count = FFetchSize < 0 ? INT_MAX : std::max(FFetchSize, 1);
    const int first = int(FRows.size());
    auto got = [&] { return int(FRows.size()) - first; };
    try {
        KvDbStatsScope stats(&KvDbStats::FetchNs, nullptr);
        const qint64 waited = KvDbStats::Current ? KvDbStats::Current->WaitNs : 0;
        if (!FCursor.isEmpty())
            fetchBlock(count);
        else
            while (got() < count && ReadStreamedRow()) {
            }
        if (KvDbStats *s = KvDbStats::Current) {
            s->Rows += got();
            s->FetchWaitNs += s->WaitNs - waited;
        }
    } catch (...) {
        if (got() > 0)
            notify([&] { Q_EMIT rowsFetched(first, got()); });
        throw;
    }
    const int n = got();
    if (n > 0)
        notify([&] { Q_EMIT rowsFetched(first, n); });
    return n > 0;
}

bool TkvQuery::FetchAll()
{
    if (FReadingAll)
        return FAllFetched;
    if (FCursor.isEmpty()) {
        fetchRows(INT_MAX);
        return FAllFetched;
    }
    // Block after block, the read callback asked between two of them. It may let events run:
    // this dataset may be gone when it returns.
    QPointer<TkvQuery> self(this);
    const std::function<bool(qint64, bool)> progress = FConnection ? FConnection->ReadCallback()
                                                                   : std::function<bool(qint64, bool)>();
    auto finish = [&] {
        if (self)
            FReadingAll = false;
        if (progress)
            progress(self ? RecordCount() : 0, true);
    };
    FReadingAll = true;
    int block = std::max(kFirstBlock, FFetchSize);
    try {
        while (!FAllFetched) {
            fetchRows(block);
            if (FAllFetched || (progress && progress(RecordCount(), false)) || !self)
                break;
            block = std::min(block * 2, kLastBlock);
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return self && FAllFetched;
}

bool TkvQuery::ensureRow(int index)
{
    // A row far ahead comes in one read from a cursor, not in steps of the fetch size.
    while (index >= int(FRows.size()) && !FAllFetched)
        FetchNext(FCursor.isEmpty() ? -1 : std::min(std::max(index + 1 - int(FRows.size()), FFetchSize), kLastBlock));
    return index >= 0 && index < int(FRows.size());
}

// ---------------------------------------------------------------------------------------------
// Reading from a cursor

bool TkvQuery::openCursor(const QByteArray &Sql, KvParamBlock &Params)
{
    TkvConnection *c = FConnection;
    PGconn *conn = c->Handle();
    const PGTransactionStatusType ts = PQtransactionStatus(conn);
    if (ts != PQTRANS_IDLE && ts != PQTRANS_INTRANS)
        return false; // a failed block: the statement fails the usual way
    const bool began = c->BeginReading();
    const TCursorHome home = c->InReading() ? chReading : chUserBlock;
    const QByteArray name = c->NewCursorName();
    // The statement follows the DECLARE as written; a line break ends a "--" comment at its end.
    const QByteArray declare = "DECLARE " + name + " NO SCROLL CURSOR " + (home == chReading ? "WITH HOLD " : "")
                               + "FOR " + StatementWithoutEnd(QString::fromUtf8(Sql)).toUtf8() + '\n';
    const int first = std::max(FFetchSize, 1);
    const QByteArray fetch = "FETCH FORWARD " + QByteArray::number(first) + " FROM " + name;
    bool savepoint = false;
    // Undoes the opening: what it did leaves no trace in the user's block.
    auto undo = [&] {
        if (!c->Connected())
            return;
        try {
            if (savepoint)
                c->RunOwn(rollbackTo(kRowsSavepoint));
            savepoint = false;
            if (began)
                c->EndReadingIfIdle();
        } catch (const EkvDBError &) {
        }
    };
    // Every answer of what was sent, in order.
    auto answers = [&](std::vector<PGresult *> &out) {
        for (;;) {
            c->WaitForResult();
            PGresult *r = PQgetResult(conn);
            if (!r)
                break;
            out.push_back(r);
        }
    };
    std::vector<PGresult *> results;
    struct Clear {
        std::vector<PGresult *> &r;
        ~Clear()
        {
            for (PGresult *x : r)
                PQclear(x);
        }
    } clear{results};
    bool described = false;
    size_t fetchAt = 0; // the FETCH's answer among results
    try {
        c->RunOwn("SAVEPOINT " + kRowsSavepoint);
        savepoint = true;
        if (!(FReadOnly && Params.count() == 0)) {
            // The fields and the key of an editable result are known before the first row.
            PGresult *r = prepareStatement(Sql, Params);
            if (!r || failedResult(r)) {
                EkvDBError e = c->TakeError(r);
                undo();
                throw e;
            }
            PQclear(r);
            if (!PQsendDescribePrepared(conn, ""))
                c->RaiseError(nullptr);
            answers(results);
            PGresult *d = results.empty() ? nullptr : results.front();
            if (!d || failedResult(d)) {
                if (d)
                    results.erase(results.begin());
                EkvDBError e = c->TakeError(d);
                undo();
                throw e;
            }
            readFieldsFrom(d);
            for (PGresult *x : results)
                PQclear(x);
            results.clear();
            described = true;
            if (!FReadOnly && !FFields.empty())
                detectKey();
        }
        c->NoteStatement();
        if (Params.count() == 0) {
            // The DECLARE, the first block and the release in one round trip.
            const QByteArray text = declare + ";" + fetch + ";RELEASE SAVEPOINT " + kRowsSavepoint;
            if (!PQsendQuery(conn, text.constData()))
                c->RaiseError(nullptr);
            answers(results);
        } else {
            if (!PQsendQueryParams(conn, declare.constData(), Params.count(), Params.types.data(), Params.values.data(),
                                   Params.lengths.data(), Params.formats.data(), 0))
                c->RaiseError(nullptr);
            answers(results);
            if (!results.empty() && !failedResult(results.front())) {
                const QByteArray text = fetch + ";RELEASE SAVEPOINT " + kRowsSavepoint;
                if (!PQsendQuery(conn, text.constData()))
                    c->RaiseError(nullptr);
                answers(results);
            }
        }
        if (results.empty() || failedResult(results.front())) {
            // The server takes the statement as no cursor's: it runs the usual way, which also
            // reports its own errors as the user knows them.
            for (PGresult *x : results)
                PQclear(x);
            results.clear();
            FFields.clear();
            FUpdTableOid = 0;
            undo();
            return false;
        }
        // The first block's failure (or the release's) is the statement's: it is undone.
        fetchAt = 1;
        for (size_t k = fetchAt; k <= fetchAt + 1; ++k) {
            if (k < results.size() && !failedResult(results[k]))
                continue;
            PGresult *r = k < results.size() ? results[k] : nullptr;
            if (r)
                results.erase(results.begin() + qsizetype(k));
            EkvDBError e = c->TakeError(r);
            undo();
            throw e;
        }
        savepoint = false;
    } catch (...) {
        FFields.clear();
        throw;
    }
    PGresult *rows = results[fetchAt];
    if (!described)
        readFieldsFrom(rows);
    const int n = PQntuples(rows);
    FRows.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        appendRow(rows, i);
    if (KvDbStats *s = KvDbStats::Current)
        s->Rows += n;
    FCursor = name;
    FCursorHome = home;
    c->CursorOpened(this);
    FStreaming = false;
    FAllFetched = false;
    FState = dsBrowse;
    FKeyChecked = described;
    if (n < first) {
        // Every row came in the first block.
        FAllFetched = true;
        FCommandStatus = QStringLiteral("SELECT %1").arg(n);
        FRowsAffected = n;
        closeCursor();
    }
    FCur = FRows.empty() ? -1 : 0;
    FBof = true;
    FEof = FRows.empty();
    if (n > 0)
        notify([&] { Q_EMIT rowsFetched(0, n); });
    notify([this] { Q_EMIT dataSetChanged(); });
    Q_EMIT stateChanged();
    return true;
}

int TkvQuery::fetchBlock(int count)
{
    TkvConnection *c = FConnection;
    if (!c || FCursor.isEmpty())
        return 0;
    c->CheckConnection(); // a lost session ended the cursor already
    c->ReadyFor(true);    // the end of the block that held the cursor ends it here
    if (FCursor.isEmpty())
        return 0;
    PGconn *conn = c->Handle();
    // Inside a block a failed read must not spoil it.
    const bool wrap = PQtransactionStatus(conn) == PQTRANS_INTRANS;
    const QByteArray fetch = "FETCH FORWARD " + QByteArray::number(count) + " FROM " + FCursor;
    const QByteArray text = wrap ? "SAVEPOINT " + kRowsSavepoint + ";" + fetch + ";RELEASE SAVEPOINT " + kRowsSavepoint
                                 : fetch;
    c->NoteStatement();
    if (!PQsendQuery(conn, text.constData()))
        c->RaiseError(nullptr);
    if (count >= kStreamBlock)
        PQsetSingleRowMode(conn);
    int got = 0;
    bool savepointSet = false;
    PGresult *firstError = nullptr;
    try {
        for (;;) {
            c->WaitForResult();
            PGresult *r = PQgetResult(conn);
            if (!r)
                break;
            if (firstError) {
                PQclear(r);
                continue;
            }
            switch (PQresultStatus(r)) {
            case PGRES_SINGLE_TUPLE:
                if (FFields.empty())
                    readFieldsFrom(r);
                appendRow(r, 0);
                ++got;
                break;
            case PGRES_TUPLES_OK: {
                if (FFields.empty())
                    readFieldsFrom(r);
                const int n = PQntuples(r);
                FRows.reserve(FRows.size() + size_t(n));
                for (int i = 0; i < n; ++i)
                    appendRow(r, i);
                got += n;
                break;
            }
            case PGRES_COMMAND_OK:
                if (wrap && got == 0)
                    savepointSet = true;
                break;
            default:
                if (failedResult(r)) {
                    firstError = r;
                    continue;
                }
                break;
            }
            PQclear(r);
        }
    } catch (const EkvDBError &e) {
        if (firstError)
            PQclear(firstError);
        CursorEnded(e.text()); // the session broke off
        throw;
    }
    if (firstError) {
        EkvDBError e = c->TakeError(firstError);
        if (savepointSet && c->Connected()) {
            try {
                c->RunOwn(rollbackTo(kRowsSavepoint));
            } catch (const EkvDBError &) {
            }
        }
        // A cursor that does not exist any more went with the end of its block (or the rollback
        // to a savepoint before it); any other failure (Escape included) leaves it failed.
        const bool gone = e.sqlState == QLatin1String("34000");
        const QByteArray name = FCursor;
        FCursor.clear();
        if (FConnection)
            FConnection->CursorClosed(this, gone ? QByteArray() : name, FCursorHome);
        FAllFetched = true;
        noteCutShort(gone ? kTransactionEnded : e.text());
        if (!gone)
            throw e;
        return got;
    }
    if (got < count) {
        FAllFetched = true;
        FCommandStatus = QStringLiteral("SELECT %1").arg(RecordCount());
        FRowsAffected = RecordCount();
        closeCursor();
    }
    return got;
}

void TkvQuery::closeCursor()
{
    if (FCursor.isEmpty())
        return;
    const QByteArray name = FCursor;
    FCursor.clear();
    if (FConnection)
        FConnection->CursorClosed(this, name, FCursorHome);
}

void TkvQuery::CursorEnded(const QString &Reason)
{
    if (FCursor.isEmpty())
        return;
    FCursor.clear();
    FAllFetched = true;
    noteCutShort(Reason);
}

void TkvQuery::noteCutShort(const QString &Reason)
{
    FCutShort = true;
    FCutShortReason = Reason;
    Q_EMIT cutShort();
}
