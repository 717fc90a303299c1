// Reading a query's rows into the dataset: streamed on the connection, or handed out block by
// block by a cursor on the server (read on demand), so that between two reads the connection is
// free for other statements and memory holds only the rows read; and the reading transaction that
// holds such cursors when no transaction block of the user's is open.
#include "kvdb.h"
#include "kvdb_observe.h"
#include "kvdb_internal.h"
#include "kvdb_stats.h"

#include <QElapsedTimer>

#include <libpq-fe.h>

#include <algorithm>
#include <climits>

namespace {

// Savepoints of the layer's own: around a cursor's opening and reads, and around a statement
// run in the reading transaction.
const QByteArray kRowsSavepoint = "kv_rows";
const QByteArray kReadingSavepoint = "kv_reading";

// FetchAll reads blocks of rows that grow from the first size while one takes the server and the
// layer less than the block time, and shrink while one takes more than four of them: a long rest is
// read in few round trips, and its progress (and Escape) is heard several times a second.
constexpr int kFirstBlock = 1000;
constexpr int kLargestBlock = 1 << 20;
constexpr qint64 kBlockMs = 250;
// A block is asked for in FETCH statements of at most this many rows, all in one text: the server
// keeps each statement's rows before it sends them, so small ones let it go on with the next
// while the layer stores the rows of the last, and they stay within the server's work memory.
constexpr int kFetchRows = 1024;
// After a stop was asked for during FetchAll, the wait polls (every 50 ms) this many times more
// before it cancels a silent server: a second.
constexpr int kSilentPolls = 20;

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
    // A block the statement ended (its text's COMMIT or ROLLBACK) took the savepoint with it.
    if (!FActive || !FConn || !FConn->Connected() || PQisBusy(FConn->Handle())
        || PQtransactionStatus(FConn->Handle()) == PQTRANS_IDLE)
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
    if (!FConn || !FConn->Connected() || PQtransactionStatus(FConn->Handle()) == PQTRANS_IDLE)
        return;
    FConn->RunOwn(PQtransactionStatus(FConn->Handle()) == PQTRANS_INERROR ? rollbackTo(kReadingSavepoint)
                                                                           : "RELEASE SAVEPOINT " + kReadingSavepoint);
}

// ---------------------------------------------------------------------------------------------
// The connection's cursors and its reading transaction

void TkvConnection::RunOwn(const QByteArray &Sql)
{
    NoteStatement(QString::fromUtf8(Sql));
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
    FReading = true;
    return true;
}

bool TkvConnection::readingCursorsLeft() const
{
    for (const QPointer<TkvQuery> &q : FCursors)
        if (q && !q->CursorName().isEmpty() && q->CursorHome() == TkvQuery::chReading)
            return true;
    return false;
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

void TkvConnection::closeOnServer(const QByteArray &Name, int Home, bool Alive)
{
    switch (PQtransactionStatus(FConn)) {
    case PQTRANS_IDLE:
        // Outside a block only a kept cursor is left; the others went with their block.
        if (Home == TkvQuery::chKept)
            RunOwn("CLOSE " + Name);
        break;
    case PQTRANS_INTRANS:
        if (Alive) {
            // The last of the reading transaction's cursors: the commit goes with the close.
            if (FReading && !readingCursorsLeft()) {
                FReading = false;
                RunOwn("CLOSE " + Name + ";COMMIT");
            } else {
                RunOwn("CLOSE " + Name);
            }
            break;
        }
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

void TkvConnection::endUserBlockCursors(const QString &Reason)
{
    std::vector<QPointer<TkvQuery>> open;
    for (const QPointer<TkvQuery> &q : FCursors)
        if (q && q->CursorHome() == TkvQuery::chUserBlock)
            open.push_back(q);
    if (open.empty() || PQtransactionStatus(FConn) != PQTRANS_INTRANS)
        return;
    for (const QPointer<TkvQuery> &q : open) {
        if (!q)
            continue;
        const QByteArray name = q->CursorName();
        q->CursorEnded(Reason);
        try {
            closeOnServer(name, TkvQuery::chUserBlock);
        } catch (const EkvDBError &) {
            // The session is gone: its cursors with it.
        }
    }
    FCursors.erase(std::remove_if(FCursors.begin(), FCursors.end(),
                                  [](const QPointer<TkvQuery> &q) { return !q || q->CursorName().isEmpty(); }),
                   FCursors.end());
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

void TkvConnection::CursorClosed(TkvQuery *q, const QByteArray &Name, int Home, bool Alive)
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
            closeOnServer(Name, Home, Alive);
        EndReadingIfIdle();
    } catch (const EkvDBError &) {
        // The session is gone: its cursors with it.
    }
}

void TkvConnection::EndReadingIfIdle()
{
    if (!FReading || FWaiting || readingCursorsLeft())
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
    NoteStatement(QStringLiteral("COMMIT"));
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
                // An error after the first rows (a value the statement cannot compute, or the
                // session ended by the server while its last rows were still buffered): the rows
                // read are not the whole result.
                FStreaming = false;
                FAllFetched = true;
                FConnection->SetStreamingQuery(nullptr);
                EkvDBError e = FConnection->TakeError(r);
                explainReadFailure(e);
                noteCutShort(e.text());
                throw e;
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
            while (got() < count && !FCursor.isEmpty() && fetchBlock(std::min(count - got(), kLargestBlock)) > 0) {
            }
        else
            while (got() < count && ReadStreamedRow()) {
            }
        if (KvDbStats *s = KvDbStats::Current) {
            s->Rows += got();
            s->FetchWaitNs += s->WaitNs - waited;
        }
    } catch (...) {
        if (got() > 0 && !FReadingAll)
            notify([&] { Q_EMIT rowsFetched(first, got()); });
        throw;
    }
    // FetchAll tells the views of its rows once, at its end.
    const int n = got();
    if (n > 0 && !FReadingAll)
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
    // this dataset may be gone when it returns. The views hear of the rows read at the end, in one
    // step: a view told of every block would work at each of them for nothing the user sees.
    QPointer<TkvQuery> self(this);
    const std::function<bool(qint64, bool)> progress = FConnection ? FConnection->ReadCallback()
                                                                   : std::function<bool(qint64, bool)>();
    const int before = RecordCount();
    auto finish = [&] {
        if (self) {
            FReadingAll = false;
            if (RecordCount() > before)
                notify([&] { Q_EMIT rowsFetched(before, RecordCount() - before); });
        }
        if (progress)
            progress(self ? RecordCount() : 0, true);
    };
    // A stop asked for while a block is on its way (Escape in the wait) is kept for the end of
    // the block, so that the rest stays readable; a server that stays silent a second longer is
    // cancelled, as any wait is.
    bool stopAsked = false;
    struct WaitScope {
        QPointer<TkvConnection> conn;
        std::function<bool()> own;
        ~WaitScope()
        {
            if (conn)
                conn->SetWaitCallback(own);
        }
    } wait{FConnection, FConnection ? FConnection->WaitCallback() : std::function<bool()>()};
    if (wait.own) {
        FConnection->SetWaitCallback([&stopAsked, own = wait.own, silent = 0]() mutable {
            if (!stopAsked)
                stopAsked = own();
            return stopAsked && ++silent > kSilentPolls;
        });
    }
    FReadingAll = true;
    int block = std::max(kFirstBlock, FFetchSize);
    QElapsedTimer sinceProgress; // the callback is asked a few times a second, not at every block
    sinceProgress.start();
    try {
        while (!FAllFetched) {
            QElapsedTimer took;
            took.start();
            fetchRows(block);
            const qint64 ms = took.elapsed();
            if (FAllFetched || stopAsked)
                break;
            if (progress && sinceProgress.elapsed() >= kBlockMs / 2) {
                sinceProgress.restart();
                if (progress(RecordCount(), false) || !self)
                    break;
            }
            if (ms < kBlockMs)
                block = std::min(block * 2, kLargestBlock);
            else if (ms > 4 * kBlockMs)
                block = std::max(block / 2, kFirstBlock);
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
        FetchNext(FCursor.isEmpty() ? -1 : std::min(std::max(index + 1 - int(FRows.size()), FFetchSize), kLargestBlock));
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
    const bool began = c->BeginReading(); // its BEGIN goes with the savepoint below
    const TCursorHome home = c->InReading() ? chReading : chUserBlock;
    const QByteArray name = c->NewCursorName();
    // The statement follows the DECLARE as written; a line break ends a "--" comment at its end.
    const QByteArray declare = "DECLARE " + name + " NO SCROLL CURSOR " + (home == chReading ? "WITH HOLD " : "")
                               + "FOR " + c->ToServer(StatementWithoutEnd(c->FromServer(Sql))) + '\n';
    const int first = std::max(FFetchSize, 1);
    const QByteArray fetch = "FETCH FORWARD " + QByteArray::number(first) + " FROM " + name;
    KvObserveStatement(c, Sql);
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
    const QByteArray opening = (began ? "BEGIN;SAVEPOINT " : "SAVEPOINT ") + kRowsSavepoint;
    // Outside any block a read-only query without parameters goes in one round trip: the BEGIN,
    // the savepoint, the DECLARE, the first block and the release. Inside one the savepoint goes
    // first, on its own: a text the server cannot parse fails whole, which would spoil the block.
    const bool oneTrip = began && FReadOnly && Params.count() == 0;
    try {
        if (!oneTrip) {
            c->RunOwn(opening);
            savepoint = true;
        }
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
            const QByteArray text = (oneTrip ? opening + ";" : QByteArray()) + declare + ";" + fetch
                                    + ";RELEASE SAVEPOINT " + kRowsSavepoint;
            if (!PQsendQuery(conn, text.constData()))
                c->RaiseError(nullptr);
            answers(results);
            if (oneTrip) {
                // The BEGIN and the savepoint answer first. When they failed, the whole text did:
                // the server could not parse the statement, which runs the usual way below.
                constexpr size_t lead = 2;
                if (results.size() > lead && !failedResult(results[0]) && !failedResult(results[1])) {
                    savepoint = true;
                    for (size_t k = 0; k < lead; ++k)
                        PQclear(results[k]);
                    results.erase(results.begin(), results.begin() + qsizetype(lead));
                } else {
                    for (PGresult *x : results)
                        PQclear(x);
                    results.clear();
                }
            }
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
        undo();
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
        closeCursor(true);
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
    QByteArray fetch;
    for (int done = 0; done < count; done += kFetchRows) {
        if (!fetch.isEmpty())
            fetch += ';';
        fetch += "FETCH FORWARD " + QByteArray::number(std::min(kFetchRows, count - done)) + " FROM " + FCursor;
    }
    const QByteArray text = wrap ? "SAVEPOINT " + kRowsSavepoint + ";" + fetch + ";RELEASE SAVEPOINT " + kRowsSavepoint
                                 : fetch;
    c->NoteStatement();
    if (!PQsendQuery(conn, text.constData()))
        c->RaiseError(nullptr);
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
            case PGRES_TUPLES_OK: {
                if (FFields.empty())
                    readFieldsFrom(r);
                // Blocks come one after the other: the list of rows grows by doubling, not to each
                // block's exact end.
                const int n = PQntuples(r);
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
        // The session broke off (which ended the cursor already) or the wait failed.
        const QByteArray name = FCursor;
        CursorEnded(e.text());
        if (FConnection && !name.isEmpty())
            FConnection->CursorClosed(this, name, FCursorHome);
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
        if (!gone)
            explainReadFailure(e);
        noteCutShort(gone ? kTransactionEnded : e.text());
        if (!gone)
            throw e;
        return got;
    }
    if (got < count) {
        FAllFetched = true;
        FCommandStatus = QStringLiteral("SELECT %1").arg(RecordCount());
        FRowsAffected = RecordCount();
        closeCursor(true);
    }
    return got;
}

void TkvQuery::closeCursor(bool Alive)
{
    if (FCursor.isEmpty())
        return;
    const QByteArray name = FCursor;
    FCursor.clear();
    if (FConnection)
        FConnection->CursorClosed(this, name, FCursorHome, Alive);
}

void TkvQuery::CursorEnded(const QString &Reason)
{
    if (FCursor.isEmpty())
        return;
    FCursor.clear();
    FAllFetched = true;
    noteCutShort(Reason);
}

// Puts e, a failure of the later rows, in the reader's words when it gave some (SetReadFailureText).
void TkvQuery::explainReadFailure(EkvDBError &e) const
{
    if (!FReadFailureText)
        return;
    EkvDBError told = e;
    try {
        FReadFailureText(told);
    } catch (...) {
        return; // the failure is raised as the server put it
    }
    e = told;
}

void TkvQuery::noteCutShort(const QString &Reason)
{
    FCutShort = true;
    FCutShortReason = Reason;
    Q_EMIT cutShort();
}
