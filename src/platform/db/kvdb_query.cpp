// The query and its dataset: statements with named parameters, rows streamed from the server
// into a compact row arena, navigation and bookmarks, and row changes keyed on the table's key.
#include "kvdb.h"
#include "kvdb_blocks.h"
#include "kvdb_observe.h"
#include "kvdb_internal.h"
#include "kvdb_stats.h"

#include <QBuffer>
#include <QDateTime>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace {

constexpr quint32 kNullBit = 0x80000000u;

// Type oids the layer converts or treats specially.
enum : unsigned {
    OidBool = 16, OidBytea = 17, OidChar = 18, OidName = 19, OidInt8 = 20, OidInt2 = 21, OidInt4 = 23,
    OidText = 25, OidOid = 26, OidJson = 114, OidXml = 142, OidFloat4 = 700, OidFloat8 = 701,
    OidBpchar = 1042, OidVarchar = 1043, OidDate = 1082, OidTime = 1083, OidTimestamp = 1114,
    OidTimestampTz = 1184, OidNumeric = 1700, OidJsonb = 3802
};

// Text of a parameter value in the server's input syntax.
QByteArray paramText(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? "true" : "false";
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate).toUtf8();
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss.zzz")).toUtf8();
    case QMetaType::QDateTime: {
        // A local time goes without offset (the column's own meaning); others carry theirs.
        const QDateTime dt = v.toDateTime();
        return (dt.timeSpec() == Qt::LocalTime ? dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                                               : dt.toString(Qt::ISODateWithMs)).toUtf8();
    }
    case QMetaType::Double:
        return QByteArray::number(v.toDouble(), 'g', 17);
    case QMetaType::Float:
        return QByteArray::number(double(v.toFloat()), 'g', 9);
    case QMetaType::QByteArray:
        return v.toByteArray();
    default:
        return v.toString().toUtf8();
    }
}

// The text of a value not yet written, as the server would give it back: bytes of a binary field
// as "\x" and their hexadecimal digits.
QString pendingText(const TkvField &f, const QVariant &v)
{
    if (v.typeId() != QMetaType::QByteArray)
        return QString::fromUtf8(paramText(v));
    if (f.isBinary())
        return QStringLiteral("\\x") + QString::fromLatin1(v.toByteArray().toHex());
    return QString::fromUtf8(v.toByteArray());
}

QString qualify(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

// A PGresult's status as an error when it failed.
bool failed(PGresult *r)
{
    const ExecStatusType st = PQresultStatus(r);
    return st == PGRES_FATAL_ERROR || st == PGRES_BAD_RESPONSE || st == PGRES_NONFATAL_ERROR;
}

} // namespace

void KvParamBlock::add(const QVariant &v, unsigned type, const KvClientCodec &codec)
{
    const bool isNull = !v.isValid() || v.isNull();
    const bool binary = !isNull && v.typeId() == QMetaType::QByteArray && (type == 0 || type == OidBytea);
    data.push_back(isNull ? QByteArray() : binary ? paramText(v) : codec.FromUtf8(paramText(v)));
    formats.push_back(binary ? 1 : 0);
    types.push_back(binary ? unsigned(OidBytea) : type);
    values.push_back(nullptr);
    lengths.push_back(0);
}

void KvParamBlock::finish(const std::vector<bool> &nulls)
{
    for (size_t i = 0; i < data.size(); ++i) {
        values[i] = nulls[i] ? nullptr : data[i].constData();
        lengths[i] = int(data[i].size());
    }
}

QByteArray KvParamBlock::key(const QByteArray &sql) const
{
    QByteArray k = sql;
    for (size_t i = 0; i < data.size(); ++i) {
        k += '\0';
        k += QByteArray::number(types[i]) + ':' + QByteArray::number(formats[i]) + ':';
        k += values[i] ? QByteArray::number(lengths[i]) + ':' + data[i] : QByteArray("null");
    }
    return k;
}

// ---------------------------------------------------------------------------------------------

bool TkvField::isLarge() const
{
    return typeOid == OidBytea || typeOid == OidText || typeOid == OidJson || typeOid == OidJsonb
           || typeOid == OidXml;
}

bool TkvField::isBinary() const
{
    return typeOid == OidBytea;
}

TkvQuery::TkvQuery(QObject *parent) : QObject(parent) {}

TkvQuery::~TkvQuery()
{
    closeCursor();
    if (FStreaming && FConnection && FConnection->Handle()) {
        // Nobody wants the rest of the rows: stop the statement rather than read them.
        if (PQisBusy(FConnection->Handle()))
            FConnection->Cancel();
        try {
            DrainStream();
        } catch (const EkvDBError &) {
        }
    }
}

void TkvQuery::SetConnection(TkvConnection *c)
{
    if (c == FConnection)
        return;
    Close();
    FConnection = c;
}

void TkvQuery::SetSQL(const QString &sql)
{
    Close();
    FSQL = sql;
    if (!FParamCreate) {
        FParams.clear();
        return;
    }
    // Parameters follow the text; values already given to a name that stays are kept.
    QList<TkvParam> old = FParams;
    FParams.clear();
    for (const auto &ref : ScanSQLParams(sql)) {
        if (FindParam(ref.name))
            continue;
        TkvParam p;
        p.name = ref.name;
        for (const auto &o : old)
            if (o.name.compare(ref.name, Qt::CaseInsensitive) == 0) {
                p = o;
                p.name = ref.name;
                break;
            }
        FParams.append(p);
    }
}

void TkvQuery::SetParamCreate(bool on)
{
    if (on == FParamCreate)
        return;
    FParamCreate = on;
    SetSQL(FSQL);
}

TkvParam *TkvQuery::FindParam(const QString &name)
{
    for (auto &p : FParams)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

TkvParam &TkvQuery::ParamByName(const QString &name)
{
    if (TkvParam *p = FindParam(name))
        return *p;
    throw EkvDBError(QStringLiteral("パラメータ '%1' が見つかりません。").arg(name));
}

void TkvQuery::ensureConnected() const
{
    if (!FConnection)
        throw EkvDBError(QStringLiteral("クエリに接続が設定されていません。"), QStringLiteral("08003"));
    FConnection->CheckConnection();
}

void TkvQuery::checkActive() const
{
    if (FState == dsInactive)
        throw EkvDBError(QStringLiteral("データセットが開かれていません。"));
}

void TkvQuery::checkBrowseRow() const
{
    checkActive();
    if (FCur < 0 || FCur >= int(FRows.size()))
        throw EkvDBError(QStringLiteral("カレントレコードがありません。"));
}

void TkvQuery::notify(std::function<void()> f)
{
    if (FDisableCount > 0)
        FChangedWhileDisabled = true;
    else
        f();
}

void TkvQuery::resetData()
{
    FFields.clear();
    FRows.clear();
    if (!FKeepRowMemory) {
        FRows.shrink_to_fit();
        FChunks.clear();
    }
    FChunksUsed = 0;
    FChunkPtr = nullptr;
    FChunkLeft = 0;
    FChunkSize = 0;
    FIdsSorted = true;
    FCur = -1;
    FEof = FBof = true;
    FAllFetched = true;
    FCutShort = false;
    FCutShortReason.clear();
    FPending = {};
    FEditRow = -1;
    FAttNames.clear();
    FKeyChecked = false;
    FUpdTableOid = 0;
    FUpdTable.clear();
    FNoKeyReason.clear();
    FMatchRow = false;
}

void TkvQuery::Close()
{
    closeCursor();
    if (FStreaming && FConnection) {
        if (PQisBusy(FConnection->Handle()))
            FConnection->Cancel();
        try {
            DrainStream();
        } catch (const EkvDBError &) {
            // The cancel's own error, or the connection went away: either way the rows are unwanted.
        }
    }
    FStreaming = false;
    const bool wasActive = FState != dsInactive;
    resetData();
    FState = dsInactive;
    if (wasActive) {
        notify([this] { Q_EMIT dataSetChanged(); });
        Q_EMIT stateChanged();
    }
}

// ---------------------------------------------------------------------------------------------
// Running statements

void TkvQuery::Open()
{
    runStatement(true);
}

void TkvQuery::ExecSQL()
{
    runStatement(false);
}

void TkvQuery::BuildStatement(QByteArray &Sql, KvParamBlock &Params) const
{
    QStringList names;
    const KvClientCodec &codec = KvClientCodec::Of(FConnection ? FConnection->Handle() : nullptr);
    Sql = codec.Encode(FParamCreate ? RewriteSQLParams(FSQL, &names) : FSQL);
    std::vector<bool> nulls;
    for (const QString &n : names) {
        const TkvParam *p = const_cast<TkvQuery *>(this)->FindParam(n);
        const QVariant v = p ? p->value : QVariant();
        Params.add(v, p ? p->typeOid : 0, codec);
        nulls.push_back(!v.isValid() || v.isNull());
    }
    Params.finish(nulls);
}

pg_result *TkvQuery::prepareStatement(const QByteArray &Sql, KvParamBlock &Params)
{
    // Prepares the unnamed statement. A parameter whose type the server cannot infer from its
    // use (":v IS NULL") is retried as text, the type every value is written in.
    PGconn *conn = FConnection->Handle();
    for (int attempt = 0; attempt <= Params.count(); ++attempt) {
        if (!PQsendPrepare(conn, "", Sql.constData(), Params.count(), Params.types.data()))
            FConnection->RaiseError(nullptr);
        FConnection->WaitForResult();
        PGresult *r = PQgetResult(conn);
        FConnection->WaitForResult();
        while (PGresult *extra = PQgetResult(conn))
            PQclear(extra);
        if (!r || !failed(r))
            return r;
        const QByteArray state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        const QString msg = FConnection->FromServer(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY));
        const int dollar = msg.lastIndexOf(QLatin1Char('$'));
        const int n = dollar >= 0 ? msg.mid(dollar + 1).toInt() : 0;
        if (state != "42P18" || n < 1 || n > Params.count() || Params.types[size_t(n - 1)] != 0)
            return r;
        PQclear(r);
        Params.types[size_t(n - 1)] = OidText;
    }
    return nullptr;
}

void TkvQuery::runStatement(bool wantRows)
{
    KvDbStatsScope stats(&KvDbStats::ExecNs, &KvDbStats::Execs);
    ensureConnected();
    FConnection->CheckNotWaiting();
    Close();
    FRowsAffected = -1;
    FCommandStatus.clear();
    if (FSQL.trimmed().isEmpty())
        throw EkvDBError(QStringLiteral("SQL が空です。"), QStringLiteral("42601"));
    QByteArray sql;
    KvParamBlock pb;
    BuildStatement(sql, pb);
    // The answer may be there already: sent ahead with others (TkvConnection::SendAhead).
    if (wantRows && FConnection->HasAhead()) {
        std::vector<PGresult *> answer = FConnection->TakeAhead(this, pb.key(sql));
        if (!answer.empty()) {
            openFromResults(answer);
            return;
        }
    }
    // The program's own statement takes the program's search path for its length (its rows read
    // on demand from a cursor planned under it).
    const std::shared_ptr<void> path = FUserText ? nullptr : KvProgramStatementScope(FConnection, FSQL);
    FConnection->ReadyForStatement(FSQL);
    // Rows read on demand come from a cursor; a statement that none can hand out (or that the
    // server will not take as a cursor's) runs as below.
    const bool onDemand = wantRows && FReadOnDemand && FFetchSize >= 0;
    if (onDemand && IsCursorQuery(FSQL) && openCursor(sql, pb))
        return;
    KvCatalogWatch watch(FConnection, FSQL);
    KvObserveStatement(FConnection, sql);
    // In the reading transaction the statement runs under a savepoint, and its rows are read
    // whole before the savepoint is released; so does a statement read on demand inside the
    // user's block, which a failure of it must not spoil (as the opening of a cursor does not).
    KvReadingGuard guard(FConnection, onDemand);
    PGconn *conn = FConnection->Handle();

    if (!wantRows) {
        KvBlockEndWatch blocks(FConnection, FSQL);
        int ok;
        if (pb.count() > 0) {
            PGresult *r = prepareStatement(sql, pb);
            if (!r || failed(r))
                FConnection->RaiseError(r);
            PQclear(r);
            ok = PQsendQueryPrepared(conn, "", pb.count(), pb.values.data(), pb.lengths.data(), pb.formats.data(), 0);
        } else {
            ok = PQsendQuery(conn, sql.constData());
        }
        if (!ok)
            FConnection->RaiseError(nullptr);
        PGresult *firstError = nullptr;
        for (;;) {
            FConnection->WaitForResult();
            PGresult *r = PQgetResult(conn);
            if (!r)
                break;
            watch.Result(r);
            blocks.Result(r);
            if (failed(r)) {
                if (!firstError)
                    firstError = r;
                else
                    PQclear(r);
                continue;
            }
            if (PQresultStatus(r) == PGRES_COPY_IN)
                PQputCopyEnd(conn, "COPY FROM STDIN needs a data source");
            const char *t = PQcmdTuples(r);
            if (t && *t)
                FRowsAffected = QByteArray(t).toLongLong();
            FCommandStatus = QString::fromUtf8(PQcmdStatus(r));
            PQclear(r);
        }
        if (firstError)
            FConnection->RaiseError(firstError);
        FConnection->CheckConnection();
        guard.Release();
        FConnection->NoteBlockState();
        return;
    }

    // A statement that returns rows: describe it first, so the dataset knows its fields and the
    // key of its table before the first row arrives; then stream the rows one by one. A read-only
    // statement without parameters has no key to look up and nothing to bind: it goes in one
    // round trip, its fields coming with its first row (or with its end when it has none).
    bool prepared = false;
    const bool oneTrip = FReadOnly && pb.count() == 0;
    // Several statements without parameters cannot be prepared: they go at once, unprepared, so
    // that no refused attempt leaves the user's block in error.
    if (!oneTrip && !(pb.count() == 0 && KvSeveralStatements(FSQL))) {
        PGresult *r = prepareStatement(sql, pb);
        if (r && !failed(r)) {
            PQclear(r);
            prepared = true;
        } else {
            // Several statements in one text cannot be prepared: they run with the simple protocol.
            const QString state = r ? QString::fromUtf8(PQresultErrorField(r, PG_DIAG_SQLSTATE)) : QString();
            const QString msg = r ? FConnection->FromServer(PQresultErrorMessage(r)) : QString();
            if (!(state == QLatin1String("42601") && msg.contains(QLatin1String("multiple commands"))
                  && pb.count() == 0))
                FConnection->RaiseError(r);
            PQclear(r);
        }
    }

    if (prepared) {
        if (!PQsendDescribePrepared(conn, ""))
            FConnection->RaiseError(nullptr);
        FConnection->WaitForResult();
        PGresult *d = PQgetResult(conn);
        while (PGresult *extra = PQgetResult(conn))
            PQclear(extra);
        if (!d || failed(d))
            FConnection->RaiseError(d);
        readFieldsFrom(d);
        PQclear(d);
        if (FFields.empty())
            watch.NotPlain(); // SELECT ... INTO makes a table and returns no rows
        if (!FFields.empty() && !FReadOnly) {
            detectKey();
            // The key look-up replaced the unnamed statement: prepare ours again.
            PGresult *again = prepareStatement(sql, pb);
            if (!again || failed(again))
                FConnection->RaiseError(again);
            PQclear(again);
        }
        if (!PQsendQueryPrepared(conn, "", pb.count(), pb.values.data(), pb.lengths.data(), pb.formats.data(), 0))
            FConnection->RaiseError(nullptr);
    } else {
        // Several statements (a text that could not be prepared, or a read-only one holding
        // more than one): any of them may change the catalogue. One query alone sent in one round
        // trip leaves it alone, as it does prepared, and so do statements that all leave it alone.
        if ((!oneTrip || !IsReadingStatement(FSQL)) && !KvLeavesCatalogAlone(FSQL))
            watch.NotPlain();
        if (!PQsendQuery(conn, sql.constData()))
            FConnection->RaiseError(nullptr);
    }
    // Rows come one by one when the dataset is read in steps; a dataset read whole at once takes
    // the server's result in one piece, which costs less per row.
    if (FFetchSize >= 0)
        PQsetSingleRowMode(conn);
    FStreaming = true;
    FAllFetched = false;
    FConnection->SetStreamingQuery(this);
    FState = dsBrowse;
    try {
        fetchRows(FFetchSize < 0 || guard.Active() ? INT_MAX : FFetchSize);
        guard.Release();
    } catch (...) {
        FState = dsInactive;
        resetData();
        throw;
    }
    FKeyChecked = prepared;
    FCur = FRows.empty() ? -1 : 0;
    FBof = true;
    FEof = FRows.empty();
    notify([this] { Q_EMIT dataSetChanged(); });
    Q_EMIT stateChanged();
}

void TkvQuery::openFromResults(std::vector<pg_result *> &results)
{
    struct Guard {
        std::vector<PGresult *> &r;
        ~Guard()
        {
            for (PGresult *x : r)
                PQclear(x);
            r.clear();
        }
    } guard{results};
    for (size_t i = 0; i < results.size(); ++i) {
        if (failed(results[i])) {
            // Nothing else sent ahead is wanted once one answer failed: the caller stops here.
            FConnection->DropAhead();
            PGresult *r = results[i];
            results.erase(results.begin() + qsizetype(i));
            resetData();
            FConnection->RaiseError(r);
        }
    }
    for (PGresult *res : results) {
        const ExecStatusType st = PQresultStatus(res);
        if (st == PGRES_SINGLE_TUPLE || st == PGRES_TUPLES_OK) {
            if (FFields.empty())
                readFieldsFrom(res);
            const int n = PQntuples(res);
            FRows.reserve(FRows.size() + size_t(n));
            for (int i = 0; i < n; ++i)
                appendRow(res, i);
        } else {
            FConnection->NoteCatalogChange(); // not a plain query after all (SELECT ... INTO)
        }
        if (st != PGRES_SINGLE_TUPLE) {
            FCommandStatus = QString::fromUtf8(PQcmdStatus(res));
            FRowsAffected = QByteArray(PQcmdTuples(res)).toLongLong();
        }
    }
    FStreaming = false;
    FAllFetched = true;
    FState = dsBrowse;
    FKeyChecked = false;
    FCur = FRows.empty() ? -1 : 0;
    FBof = true;
    FEof = FRows.empty();
    if (!FRows.empty())
        notify([this] { Q_EMIT rowsFetched(0, int(FRows.size())); });
    notify([this] { Q_EMIT dataSetChanged(); });
    Q_EMIT stateChanged();
}

// ---------------------------------------------------------------------------------------------
// Statements sent ahead

void TkvConnection::SendAhead(const QList<TkvQuery *> &Queries)
{
#ifdef LIBPQ_HAS_PIPELINING
    // In the reading transaction a failed answer would end it: the queries run at their Open,
    // each under its own savepoint.
    if (!Connected() || FWaiting || FReading)
        return;
    // Each would run under the program's path set for it alone, which a statement sent ahead
    // cannot be given: they run at their Open.
    if (KvProgramPathNeeded(this))
        return;
    ReadyFor(true);
    struct Item {
        TkvQuery *query;
        QByteArray sql, key;
        KvParamBlock pb;
    };
    std::vector<Item> items;
    items.reserve(size_t(Queries.size()));
    for (TkvQuery *q : Queries) {
        if (!q || q->Connection() != this || !q->ReadOnly() || q->StatementKind() != skSelect
            || q->SQL().trimmed().isEmpty())
            continue;
        Item it;
        it.query = q;
        try {
            q->BuildStatement(it.sql, it.pb);
        } catch (const EkvDBError &) {
            continue; // a text the session's character set cannot hold: its Open says so
        }
        it.key = it.pb.key(it.sql);
        items.push_back(std::move(it));
    }
    if (items.empty() || PQenterPipelineMode(FConn) != 1)
        return;
    for (Item &it : items) {
        // One sync point per statement: a failed one does not take the others with it.
        if (!PQsendQueryParams(FConn, it.sql.constData(), it.pb.count(), it.pb.types.data(), it.pb.values.data(),
                               it.pb.lengths.data(), it.pb.formats.data(), 0)
            || !PQpipelineSync(FConn)) {
            // What was sent is read back and forgotten; the queries run at their Open.
            try {
                DropAhead();
            } catch (const EkvDBError &) {
            }
            return;
        }
        NoteStatement();
        KvObserveStatement(this, it.sql);
        FAhead.push_back({it.query, it.key, {}, false});
    }
#else
    Q_UNUSED(Queries);
#endif
}

bool TkvConnection::HasAhead(const TkvQuery *Query) const
{
    for (const TAhead &a : FAhead)
        if (!a.Taken && a.Query && (!Query || a.Query == Query))
            return true;
    return false;
}

std::vector<pg_result *> TkvConnection::readAhead()
{
    // One statement's answer (in one result, or a result per row when libpq's single-row mode
    // still holds from an earlier statement), the end of its results, then its sync point.
    std::vector<PGresult *> answer;
    try {
        for (;;) {
            WaitForResult();
            PGresult *r = PQgetResult(FConn);
            if (!r)
                break;
            answer.push_back(r);
        }
#ifdef LIBPQ_HAS_PIPELINING
        WaitForResult();
        if (PGresult *sync = PQgetResult(FConn))
            PQclear(sync);
        if (++FAheadRead == FAhead.size())
            PQexitPipelineMode(FConn);
#endif
    } catch (...) {
        for (PGresult *r : answer)
            PQclear(r);
        throw;
    }
    return answer;
}

std::vector<pg_result *> TkvConnection::TakeAhead(TkvQuery *Query, const QByteArray &Key)
{
    size_t i = 0;
    while (i < FAhead.size() && (FAhead[i].Taken || FAhead[i].Query != Query))
        ++i;
    if (i == FAhead.size())
        return {};
    try {
        while (FAheadRead <= i) {
            TAhead &a = FAhead[FAheadRead];
            a.Results = readAhead();
        }
    } catch (...) {
        forgetAhead(); // the session broke while reading: nothing sent ahead can be used
        throw;
    }
    TAhead &mine = FAhead[i];
    mine.Taken = true;
    std::vector<PGresult *> r;
    r.swap(mine.Results);
    const PGresult *last = r.empty() ? nullptr : r.back();
    // A statement changed since it was sent, or a parameter whose type the server could not
    // tell (the usual road retries it as text): the answer is not used.
    if (mine.Key != Key
        || (last && PQresultStatus(last) == PGRES_FATAL_ERROR
            && QByteArray(PQresultErrorField(last, PG_DIAG_SQLSTATE)) == "42P18")) {
        for (PGresult *x : r)
            PQclear(x);
        r.clear();
    }
    bool done = FAheadRead == FAhead.size();
    for (const TAhead &a : FAhead)
        if (!a.Taken && a.Query)
            done = false;
    if (done)
        forgetAhead();
    return r;
}

void TkvConnection::DropAhead()
{
    try {
        while (FAheadRead < FAhead.size())
            for (PGresult *r : readAhead())
                PQclear(r);
    } catch (...) {
        forgetAhead();
        throw;
    }
    forgetAhead();
}

void TkvConnection::forgetAhead()
{
    for (TAhead &a : FAhead)
        for (PGresult *r : a.Results)
            PQclear(r);
    FAhead.clear();
    FAheadRead = 0;
#ifdef LIBPQ_HAS_PIPELINING
    // Leaves pipeline mode when nothing is due any more (also when nothing was sent at all); on
    // a broken session this does nothing, and the next log-on starts a new one.
    if (FConn && PQpipelineStatus(FConn) != PQ_PIPELINE_OFF)
        PQexitPipelineMode(FConn);
#endif
}

void TkvQuery::readFieldsFrom(pg_result *res)
{
    FFields.clear();
    const int n = PQnfields(res);
    for (int i = 0; i < n; ++i) {
        TkvField f;
        f.name = FConnection ? FConnection->FromServer(PQfname(res, i)) : QString::fromUtf8(PQfname(res, i));
        f.typeOid = PQftype(res, i);
        f.typeMod = PQfmod(res, i);
        const int sz = PQfsize(res, i);
        if ((f.typeOid == OidVarchar || f.typeOid == OidBpchar) && f.typeMod >= 4)
            f.size = f.typeMod - 4;
        else if (f.typeOid == OidNumeric && f.typeMod >= 4)
            f.size = ((f.typeMod - 4) >> 16) & 0xffff;
        else
            f.size = sz > 0 ? sz : 0;
        f.tableOid = PQftable(res, i);
        f.tableColumn = PQftablecol(res, i);
        f.index = i;
        f.readOnly = true;
        FFields.push_back(f);
    }
}

void TkvQuery::detectKey()
{
    FUpdTableOid = 0;
    FMatchRow = false;
    FUpdTable.clear();
    FAttNames.assign(FFields.size(), QString());
    unsigned table = 0;
    bool several = false;
    for (const auto &f : FFields) {
        if (!f.tableOid)
            continue;
        if (table && f.tableOid != table)
            several = true;
        table = f.tableOid;
    }
    if (!table) {
        FNoKeyReason = QStringLiteral("表の列を含まない結果は更新できません。");
        return;
    }
    if (several) {
        FNoKeyReason = QStringLiteral("複数の表の列を含む結果は更新できません。");
        return;
    }
    PGconn *conn = FConnection->Handle();
    const QByteArray oid = QByteArray::number(table);
    const char *vals[] = {oid.constData()};
    auto query = [&](const char *sql) -> PGresult * {
        FConnection->NoteStatement();
        PGresult *r = PQexecParams(conn, sql, 1, nullptr, vals, nullptr, nullptr, 0);
        if (!r || failed(r)) {
            FNoKeyReason = r ? FConnection->FromServer(PQresultErrorMessage(r)).trimmed() : QString();
            if (r)
                PQclear(r);
            return nullptr;
        }
        return r;
    };
    KvResultGuard rel(query("SELECT pg_catalog.quote_ident(n.nspname) || '.' || pg_catalog.quote_ident(c.relname), "
                            "c.relkind, n.nspname, c.relname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n "
                            "ON n.oid = c.relnamespace WHERE c.oid = $1"));
    if (!rel.res || PQntuples(rel.res) != 1)
        return;
    // The server names the table behind each column, not which reading of it: when the query
    // reads the table twice (a self-join), a row of the result holds columns of two of its rows,
    // and a change keyed on one of them would write the other's values into it.
    if (CountTableReadings(FSQL, FConnection->FromServer(PQgetvalue(rel.res, 0, 2)),
                           FConnection->FromServer(PQgetvalue(rel.res, 0, 3)))
        > 1) {
        FNoKeyReason = QStringLiteral("同じ表を二度以上読む結果は更新できません。");
        return;
    }
    const int ver = FConnection->ServerVersion();
    // Generated columns (12+) take no values; key columns of an index exclude INCLUDE columns (11+).
    KvResultGuard atts(query(ver >= 120000
        ? "SELECT attnum, attname, attgenerated <> '' FROM pg_catalog.pg_attribute "
          "WHERE attrelid = $1 AND attnum > 0 AND NOT attisdropped"
        : "SELECT attnum, attname, false FROM pg_catalog.pg_attribute "
          "WHERE attrelid = $1 AND attnum > 0 AND NOT attisdropped"));
    KvResultGuard keys(query(ver >= 110000
        ? "SELECT i.indisprimary, (i.indkey::int2[])[0:i.indnkeyatts - 1]::text FROM pg_catalog.pg_index i "
          "WHERE i.indrelid = $1 AND i.indisunique AND i.indisvalid AND i.indpred IS NULL AND i.indexprs IS NULL "
          "AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_attribute a WHERE a.attrelid = i.indrelid "
          "AND a.attnum = ANY ((i.indkey::int2[])[0:i.indnkeyatts - 1]) AND NOT a.attnotnull) "
          "ORDER BY i.indisprimary DESC, i.indnkeyatts, i.indexrelid"
        : "SELECT i.indisprimary, i.indkey::int2[]::text FROM pg_catalog.pg_index i "
          "WHERE i.indrelid = $1 AND i.indisunique AND i.indisvalid AND i.indpred IS NULL AND i.indexprs IS NULL "
          "AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_attribute a WHERE a.attrelid = i.indrelid "
          "AND a.attnum = ANY (i.indkey) AND NOT a.attnotnull) ORDER BY i.indisprimary DESC, i.indnatts, i.indexrelid"));
    if (!atts.res || !keys.res)
        return;
    QHash<int, QPair<QString, bool>> attByNum;
    for (int i = 0; i < PQntuples(atts.res); ++i)
        attByNum.insert(atoi(PQgetvalue(atts.res, i, 0)),
                        {FConnection->FromServer(PQgetvalue(atts.res, i, 1)), PQgetvalue(atts.res, i, 2)[0] == 't'});
    QSet<int> present;
    for (const auto &f : FFields)
        if (f.tableOid == table && f.tableColumn > 0)
            present.insert(f.tableColumn);
    QList<int> chosen;
    for (int i = 0; i < PQntuples(keys.res) && chosen.isEmpty(); ++i) {
        QString arr = FConnection->FromServer(PQgetvalue(keys.res, i, 1));
        // "{1,2}" or, with explicit bounds, "[0:1]={1,2}"
        arr = arr.mid(arr.indexOf(QLatin1Char('{')) + 1);
        arr.chop(1);
        QList<int> cols;
        bool all = !arr.isEmpty();
        for (const QString &s : arr.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const int c = s.toInt();
            cols << c;
            if (!present.contains(c))
                all = false;
        }
        if (all)
            chosen = cols;
    }
    if (chosen.isEmpty()) {
        // A table without a key can still be edited when the result holds every column it has:
        // a row is then found by all its values.
        const char kind = PQgetvalue(rel.res, 0, 1)[0];
        bool whole = kind == 'r' || kind == 'p';
        for (auto it = attByNum.cbegin(); whole && it != attByNum.cend(); ++it)
            if (!it.value().second && !present.contains(it.key()))
                whole = false;
        if (!whole) {
            FNoKeyReason = QStringLiteral("主キー（または NOT NULL 列の一意キー）の列を含まない結果は更新できません。");
            return;
        }
        FMatchRow = true;
    }
    FUpdTableOid = table;
    FUpdTable = FConnection->FromServer(PQgetvalue(rel.res, 0, 0));
    FNoKeyReason.clear();
    for (auto &f : FFields) {
        if (f.tableOid != table || f.tableColumn <= 0 || !attByNum.contains(f.tableColumn))
            continue;
        const auto &a = attByNum.value(f.tableColumn);
        FAttNames[f.index] = a.first;
        f.readOnly = a.second; // generated columns stay read-only
        f.isKey = chosen.contains(f.tableColumn);
    }
}

// ---------------------------------------------------------------------------------------------
// Row storage

namespace {
constexpr size_t kHugePage = 2 << 20;
}

void *TkvQuery::AllocLarge(size_t size)
{
    // Memory of 2 MiB and more is aligned to 2 MiB and may take huge pages: a large result's
    // memory is then touched a page fault per 2 MiB instead of one per 4 KiB, which otherwise
    // costs the fetch of a million rows a tenth of its time.
    void *p = nullptr;
    if (size >= kHugePage) {
        const size_t rounded = (size + kHugePage - 1) & ~(kHugePage - 1);
        p = std::aligned_alloc(kHugePage, rounded);
#ifdef MADV_HUGEPAGE
        if (p)
            madvise(p, rounded, MADV_HUGEPAGE); // a hint: without huge pages the memory works the same
#endif
    } else {
        p = std::malloc(std::max<size_t>(size, 1));
    }
    if (!p)
        throw std::bad_alloc();
    return p;
}

void TkvQuery::FreeLarge(void *p)
{
    std::free(p);
}

void TkvQuery::ChunkFree::operator()(char *p) const
{
    FreeLarge(p);
}

char *TkvQuery::allocBlob(size_t size)
{
    size = (size + 7) & ~size_t(7);
    if (size > FChunkLeft) {
        // Chunks double from 64 KiB to 8 MiB, so that a small result holds little memory and a
        // large one few chunks.
        constexpr size_t kFirst = 64 << 10, kLast = 8 << 20;
        const size_t grown = FChunksUsed == 0 ? kFirst : std::min(kLast, FChunkSize * 2);
        size_t chunk = std::max(size, grown);
        if (chunk >= kHugePage)
            chunk = (chunk + kHugePage - 1) & ~(kHugePage - 1);
        // A chunk kept from the last rows is used again when it holds the row; kept chunks too
        // small for it go, so the chunks stay in the order they grow.
        if (FChunksUsed < FChunks.size() && FChunks[FChunksUsed].size < size)
            FChunks.resize(FChunksUsed);
        if (FChunksUsed == FChunks.size())
            FChunks.push_back({std::unique_ptr<char, ChunkFree>(static_cast<char *>(AllocLarge(chunk))), chunk});
        const Chunk &c = FChunks[FChunksUsed++];
        FChunkPtr = c.memory.get();
        FChunkLeft = c.size;
        FChunkSize = std::min(c.size, kLast);
    }
    char *p = FChunkPtr;
    FChunkPtr += size;
    FChunkLeft -= size;
    return p;
}

void TkvQuery::SetKeepRowMemory(bool on)
{
    FKeepRowMemory = on;
    if (!on) {
        FChunks.resize(FChunksUsed);
        if (FRows.empty())
            FRows.shrink_to_fit();
    }
}

void TkvQuery::appendRow(pg_result *res, int row)
{
    // Each value's place and length are asked of libpq once (a row of a streamed result comes
    // in a result of its own, so these calls are made for every value read). libpq gives a NULL
    // the length 0; only a value of that length is asked whether it is NULL.
    const int nf = int(FFields.size());
    constexpr int kLocal = 64;
    const char *localValues[kLocal];
    int localLengths[kLocal];
    std::unique_ptr<const char *[]> heapValues;
    std::unique_ptr<int[]> heapLengths;
    const char **values = localValues;
    int *lengths = localLengths;
    if (nf > kLocal) {
        heapValues.reset(new const char *[size_t(nf)]);
        heapLengths.reset(new int[size_t(nf)]);
        values = heapValues.get();
        lengths = heapLengths.get();
    }
    // Rows are kept in UTF-8: the texts of a session in another character set are converted.
    KvClientCodec &codec = KvClientCodec::Of(FConnection ? FConnection->Handle() : nullptr);
    std::vector<QByteArray> converted;
    if (!codec.Utf8())
        converted.resize(size_t(nf));
    size_t dataLen = 0;
    for (int j = 0; j < nf; ++j) {
        int len = PQgetlength(res, row, j);
        lengths[j] = len > 0 || !PQgetisnull(res, row, j) ? len : -1;
        values[j] = len > 0 ? PQgetvalue(res, row, j) : nullptr;
        if (len > 0 && !codec.Utf8()) {
            converted[size_t(j)] = codec.ToUtf8(QByteArrayView(values[j], len));
            values[j] = converted[size_t(j)].constData();
            lengths[j] = len = int(converted[size_t(j)].size());
        }
        dataLen += size_t(len);
    }
    const size_t head = size_t(nf + 1) * sizeof(quint32);
    char *blob = allocBlob(head + dataLen);
    auto *pos = reinterpret_cast<quint32 *>(blob);
    char *data = blob + head;
    quint32 off = 0;
    for (int j = 0; j < nf; ++j) {
        const int len = lengths[j];
        if (len < 0) {
            pos[j] = off | kNullBit;
            continue;
        }
        if (len > 0)
            std::memcpy(data + off, values[j], size_t(len));
        pos[j] = off;
        off += quint32(len);
    }
    pos[nf] = off;
    FRows.push_back({FNextId++, blob});
}

const char *TkvQuery::storeRow(const std::vector<QByteArray> &values, const std::vector<bool> &nulls)
{
    const int nf = int(FFields.size());
    size_t dataLen = 0;
    for (int j = 0; j < nf; ++j)
        dataLen += nulls[j] ? 0 : size_t(values[j].size());
    const size_t head = size_t(nf + 1) * sizeof(quint32);
    char *blob = allocBlob(head + dataLen);
    auto *pos = reinterpret_cast<quint32 *>(blob);
    quint32 off = 0;
    for (int j = 0; j < nf; ++j) {
        pos[j] = nulls[j] ? (off | kNullBit) : off;
        if (!nulls[j]) {
            std::memcpy(blob + head + off, values[j].constData(), size_t(values[j].size()));
            off += quint32(values[j].size());
        }
    }
    pos[nf] = off;
    return blob;
}

bool TkvQuery::cellNull(const Row &r, int field) const
{
    return reinterpret_cast<const quint32 *>(r.blob)[field] & kNullBit;
}

QByteArrayView TkvQuery::cellView(const Row &r, int field) const
{
    const auto *pos = reinterpret_cast<const quint32 *>(r.blob);
    const quint32 start = pos[field] & ~kNullBit;
    const quint32 end = pos[field + 1] & ~kNullBit;
    return QByteArrayView(r.blob + (FFields.size() + 1) * sizeof(quint32) + start, qsizetype(end - start));
}

QByteArray TkvQuery::cellBytes(const Row &r, int field) const
{
    return cellView(r, field).toByteArray();
}

// ---------------------------------------------------------------------------------------------
// Values

bool TkvQuery::IsNull(int field) const
{
    if (field < 0 || field >= int(FFields.size()))
        throw EkvDBError(QStringLiteral("フィールド番号 %1 は範囲外です。").arg(field));
    if (FState == dsEdit || FState == dsInsert) {
        if (FCur == FEditRow && FPending.modified[size_t(field)])
            return !FPending.values[size_t(field)].isValid() || FPending.values[size_t(field)].isNull();
    }
    if (FCur < 0 || FCur >= int(FRows.size()))
        return true;
    return cellNull(FRows[size_t(FCur)], field);
}

QVariant TkvQuery::convert(int field, const char *data, int len) const
{
    const QByteArray raw = QByteArray::fromRawData(data, len);
    switch (FFields[size_t(field)].typeOid) {
    case OidBool:
        return len > 0 && data[0] == 't';
    case OidInt2:
    case OidInt4:
        return raw.toInt();
    case OidInt8:
        return raw.toLongLong();
    case OidOid:
        return raw.toUInt();
    case OidFloat4:
    case OidFloat8: {
        bool ok = false;
        double d = raw.toDouble(&ok);
        return ok ? QVariant(d) : QVariant(QString::fromLatin1(raw)); // NaN, Infinity as text
    }
    case OidBytea: {
        size_t n = 0;
        unsigned char *u = PQunescapeBytea(reinterpret_cast<const unsigned char *>(QByteArray(data, len).constData()), &n);
        QByteArray out(reinterpret_cast<const char *>(u), qsizetype(n));
        PQfreemem(u);
        return out;
    }
    case OidDate: {
        QDate d = QDate::fromString(QString::fromLatin1(raw), Qt::ISODate);
        return d.isValid() ? QVariant(d) : QVariant(QString::fromLatin1(raw));
    }
    case OidTime: {
        QTime t = QTime::fromString(QString::fromLatin1(raw), Qt::ISODateWithMs);
        return t.isValid() ? QVariant(t) : QVariant(QString::fromLatin1(raw));
    }
    case OidTimestamp:
    case OidTimestampTz: {
        QString s = QString::fromLatin1(raw);
        s.replace(QLatin1Char(' '), QLatin1Char('T'));
        // "+09" -> "+09:00" so the ISO reader takes the offset
        const int sign = std::max(s.lastIndexOf(QLatin1Char('+')), s.lastIndexOf(QLatin1Char('-')));
        if (sign > 10 && s.size() - sign == 3)
            s += QLatin1String(":00");
        QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
        return dt.isValid() ? QVariant(dt) : QVariant(QString::fromLatin1(raw));
    }
    default:
        return QString::fromUtf8(data, len);
    }
}

QVariant TkvQuery::Value(int field) const
{
    if (IsNull(field))
        return QVariant();
    if ((FState == dsEdit || FState == dsInsert) && FCur == FEditRow && FPending.modified[size_t(field)])
        return FPending.values[size_t(field)];
    const QByteArray b = cellBytes(FRows[size_t(FCur)], field);
    return convert(field, b.constData(), int(b.size()));
}

QString TkvQuery::AsString(int field) const
{
    // The usual case, a row as read: straight from the stored bytes, without a copy between.
    if (FState == dsBrowse && field >= 0 && field < int(FFields.size()) && FCur >= 0 && FCur < int(FRows.size())) {
        const Row &r = FRows[size_t(FCur)];
        return cellNull(r, field) ? QString() : QString::fromUtf8(cellView(r, field));
    }
    if (IsNull(field))
        return QString();
    if ((FState == dsEdit || FState == dsInsert) && FCur == FEditRow && FPending.modified[size_t(field)])
        return pendingText(FFields[size_t(field)], FPending.values[size_t(field)]);
    return QString::fromUtf8(cellView(FRows[size_t(FCur)], field));
}

QByteArrayView TkvQuery::TextBytes(int field) const
{
    if (field < 0 || field >= int(FFields.size()) || FCur < 0 || FCur >= int(FRows.size()))
        return {};
    return cellView(FRows[size_t(FCur)], field);
}

QByteArray TkvQuery::AsBytes(int field) const
{
    if (IsNull(field))
        return QByteArray();
    const QVariant v = Value(field);
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return AsString(field).toUtf8();
}

int TkvQuery::FieldIndex(const QString &name) const
{
    for (const auto &f : FFields)
        if (f.name == name)
            return f.index;
    for (const auto &f : FFields)
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return f.index;
    return -1;
}

const TkvField &TkvQuery::FieldByName(const QString &name) const
{
    const int i = FieldIndex(name);
    if (i < 0)
        throw EkvDBError(QStringLiteral("フィールド '%1' が見つかりません。").arg(name));
    return FFields[size_t(i)];
}

bool TkvQuery::FieldModified(int field) const
{
    return (FState == dsEdit || FState == dsInsert) && FPending.modified[size_t(field)];
}

void TkvQuery::SetValue(int field, const QVariant &v)
{
    if (FState != dsEdit && FState != dsInsert)
        throw EkvDBError(QStringLiteral("データセットが編集モードではありません。"));
    if (field < 0 || field >= int(FFields.size()))
        throw EkvDBError(QStringLiteral("フィールド番号 %1 は範囲外です。").arg(field));
    if (FFields[size_t(field)].readOnly)
        throw EkvDBError(QStringLiteral("フィールド '%1' は変更できません。").arg(FFields[size_t(field)].name));
    FPending.values[size_t(field)] = v;
    FPending.modified[size_t(field)] = true;
    notify([this] { Q_EMIT recordChanged(FEditRow); });
}

void TkvQuery::RevertField(int field)
{
    if (FState != dsEdit && FState != dsInsert)
        throw EkvDBError(QStringLiteral("データセットが編集モードではありません。"));
    if (field < 0 || field >= int(FFields.size()))
        throw EkvDBError(QStringLiteral("フィールド番号 %1 は範囲外です。").arg(field));
    if (!FPending.modified[size_t(field)])
        return;
    FPending.values[size_t(field)] = QVariant();
    FPending.modified[size_t(field)] = false;
    notify([this] { Q_EMIT recordChanged(FEditRow); });
}

namespace {

// A device over a value that hands its content back to the dataset when it is closed.
class BlobWriter : public QBuffer {
public:
    BlobWriter(TkvQuery *q, int field, bool binary) : FQuery(q), FField(field), FBinary(binary)
    {
        setBuffer(&FData);
    }
    ~BlobWriter() override { close(); }
    void close() override
    {
        if (isOpen() && FQuery)
            FQuery->SetValue(FField, FBinary ? QVariant(FData) : QVariant(QString::fromUtf8(FData)));
        QBuffer::close();
    }

private:
    QPointer<TkvQuery> FQuery;
    int FField;
    bool FBinary;
    QByteArray FData;
};

} // namespace

std::unique_ptr<QIODevice> TkvQuery::CreateBlobStream(int field, QIODevice::OpenMode mode)
{
    if (field < 0 || field >= int(FFields.size()))
        throw EkvDBError(QStringLiteral("フィールド番号 %1 は範囲外です。").arg(field));
    if (mode & QIODevice::WriteOnly) {
        if (FState != dsEdit && FState != dsInsert)
            throw EkvDBError(QStringLiteral("データセットが編集モードではありません。"));
        if (FFields[size_t(field)].readOnly)
            throw EkvDBError(QStringLiteral("フィールド '%1' は変更できません。").arg(FFields[size_t(field)].name));
        auto w = std::make_unique<BlobWriter>(this, field, FFields[size_t(field)].isBinary());
        w->open(QIODevice::WriteOnly);
        return w;
    }
    auto *b = new QBuffer;
    b->setData(AsBytes(field));
    b->open(QIODevice::ReadOnly);
    return std::unique_ptr<QIODevice>(b);
}

// ---------------------------------------------------------------------------------------------
// Navigation and bookmarks

void TkvQuery::setCurrent(int index)
{
    if (index == FCur)
        return;
    FCur = index;
    notify([this] { Q_EMIT scrolled(); });
}

namespace {
// Before the current row moves on: a row being edited or inserted is posted, except a new row
// that nobody has given a value, which is dropped: it holds nothing to write, and posting it
// would add a row of defaults the user never typed. Returns the place of the dropped row, -1
// when none was dropped.
int LeaveRow(TkvQuery &q)
{
    if (q.State() == dsInsert && !q.Modified()) {
        const int at = q.EditRow();
        q.Cancel();
        return at;
    }
    if (q.State() != dsBrowse)
        q.Post();
    return -1;
}
} // namespace

void TkvQuery::First()
{
    checkActive();
    LeaveRow(*this);
    setCurrent(ensureRow(0) ? 0 : -1);
    FBof = true;
    FEof = FRows.empty();
}

void TkvQuery::Next()
{
    checkActive();
    LeaveRow(*this);
    if (ensureRow(FCur + 1)) {
        setCurrent(FCur + 1);
        FBof = false;
        FEof = false;
    } else {
        FEof = true;
    }
}

void TkvQuery::Prior()
{
    checkActive();
    LeaveRow(*this);
    if (FCur > 0) {
        setCurrent(FCur - 1);
        FEof = false;
        FBof = false;
    } else {
        FBof = true;
    }
}

void TkvQuery::Last()
{
    checkActive();
    LeaveRow(*this);
    FetchAll();
    setCurrent(int(FRows.size()) - 1);
    FEof = true;
    FBof = FRows.empty();
}

int TkvQuery::MoveBy(int distance)
{
    checkActive();
    const int from = FCur;
    if (distance > 0) {
        while (distance-- > 0 && !FEof) {
            Next();
        }
    } else {
        while (distance++ < 0 && !FBof)
            Prior();
    }
    return FCur - from;
}

void TkvQuery::SetRecNo(int recNo)
{
    checkActive();
    // A dropped new row no longer stands before the rows behind it.
    const int dropped = LeaveRow(*this);
    if (dropped >= 0 && recNo - 1 > dropped)
        --recNo;
    if (ensureRow(recNo - 1)) {
        setCurrent(recNo - 1);
        FBof = FEof = false;
    }
}

bool TkvQuery::Locate(const QStringList &fields, const QVariantList &values, bool caseInsensitive, bool partialKey)
{
    checkActive();
    LeaveRow(*this);
    std::vector<int> idx;
    for (const QString &f : fields)
        idx.push_back(FieldByName(f).index);
    const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (int r = 0; ensureRow(r); ++r) {
        const Row &row = FRows[size_t(r)];
        bool match = true;
        for (size_t k = 0; k < idx.size() && match; ++k) {
            const QVariant &want = k < size_t(values.size()) ? values[int(k)] : QVariant();
            const bool wantNull = !want.isValid() || want.isNull();
            if (cellNull(row, idx[k])) {
                match = wantNull;
                continue;
            }
            if (wantNull) {
                match = false;
                continue;
            }
            const QString have = QString::fromUtf8(cellView(row, idx[k]));
            const QString w = QString::fromUtf8(paramText(want));
            match = partialKey ? have.startsWith(w, cs) : have.compare(w, cs) == 0;
        }
        if (match) {
            setCurrent(r);
            FBof = FEof = false;
            return true;
        }
    }
    return false;
}

int TkvQuery::rowIndexOf(TkvBookmark b) const
{
    if (b == 0)
        return -1;
    if (FIdsSorted) {
        auto it = std::lower_bound(FRows.begin(), FRows.end(), b,
                                   [](const Row &r, TkvBookmark v) { return r.id < v; });
        return it != FRows.end() && it->id == b ? int(it - FRows.begin()) : -1;
    }
    for (size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i].id == b)
            return int(i);
    return -1;
}

bool TkvQuery::RowIsNull(int row, int field) const
{
    if (field < 0 || field >= int(FFields.size()))
        throw EkvDBError(QStringLiteral("フィールド番号 %1 は範囲外です。").arg(field));
    if (row < 0 || row >= int(FRows.size()))
        return true;
    if ((FState == dsEdit || FState == dsInsert) && row == FEditRow && FPending.modified[size_t(field)]) {
        const QVariant &v = FPending.values[size_t(field)];
        return !v.isValid() || v.isNull();
    }
    return cellNull(FRows[size_t(row)], field);
}

QString TkvQuery::RowAsString(int row, int field) const
{
    if (RowIsNull(row, field))
        return QString();
    if ((FState == dsEdit || FState == dsInsert) && row == FEditRow && FPending.modified[size_t(field)])
        return pendingText(FFields[size_t(field)], FPending.values[size_t(field)]);
    return QString::fromUtf8(cellView(FRows[size_t(row)], field));
}

QByteArrayView TkvQuery::RowTextBytes(int row, int field) const
{
    if (field < 0 || field >= int(FFields.size()) || row < 0 || row >= int(FRows.size()))
        return {};
    if ((FState == dsEdit || FState == dsInsert) && row == FEditRow)
        return {};
    const Row &r = FRows[size_t(row)];
    return cellNull(r, field) ? QByteArrayView() : cellView(r, field);
}

TkvBookmark TkvQuery::RowBookmark(int row) const
{
    return row >= 0 && row < int(FRows.size()) ? FRows[size_t(row)].id : 0;
}

int TkvQuery::RowOfBookmark(TkvBookmark b) const
{
    return rowIndexOf(b);
}

bool TkvQuery::Modified() const
{
    if (FState != dsEdit && FState != dsInsert)
        return false;
    return std::find(FPending.modified.begin(), FPending.modified.end(), true) != FPending.modified.end();
}

TkvBookmark TkvQuery::GetBookmark() const
{
    return FCur >= 0 && FCur < int(FRows.size()) ? FRows[size_t(FCur)].id : 0;
}

bool TkvQuery::BookmarkValid(TkvBookmark b) const
{
    return rowIndexOf(b) >= 0;
}

void TkvQuery::GotoBookmark(TkvBookmark b)
{
    checkActive();
    LeaveRow(*this);
    const int i = rowIndexOf(b);
    if (i < 0)
        throw EkvDBError(QStringLiteral("レコードが見つかりません。"));
    setCurrent(i);
    FBof = FEof = false;
}

int TkvQuery::CompareBookmarks(TkvBookmark a, TkvBookmark b) const
{
    if (a == b)
        return 0;
    if (a == 0)
        return -1;
    if (b == 0)
        return 1;
    const int ia = rowIndexOf(a), ib = rowIndexOf(b);
    return ia < ib ? -1 : 1;
}

// ---------------------------------------------------------------------------------------------
// Row changes

void TkvQuery::ensureKeyKnown()
{
    // Texts run with the simple protocol tell their fields only with the rows: the key is looked
    // up on first need, once the connection is free.
    if (FKeyChecked || FReadOnly || FFields.empty() || FState == dsInactive)
        return;
    FKeyChecked = true;
    FConnection->ReadyFor(true);
    KvReadingGuard guard(FConnection);
    detectKey();
    guard.Release();
}

bool TkvQuery::CanModify() const
{
    const_cast<TkvQuery *>(this)->ensureKeyKnown();
    return FState != dsInactive && !FReadOnly && FUpdTableOid != 0;
}

QString TkvQuery::ReadOnlyReason() const
{
    if (FState == dsInactive)
        return QStringLiteral("データセットが開かれていません。");
    if (FReadOnly)
        return QStringLiteral("読み取り専用のデータセットです。");
    const_cast<TkvQuery *>(this)->ensureKeyKnown();
    return FNoKeyReason;
}

void TkvQuery::Edit()
{
    checkBrowseRow();
    if (FState == dsEdit)
        return;
    if (FState == dsInsert)
        Post();
    if (!CanModify())
        throw EkvDBError(ReadOnlyReason());
    FPending.values.assign(FFields.size(), QVariant());
    FPending.modified.assign(FFields.size(), false);
    FEditRow = FCur;
    FState = dsEdit;
    Q_EMIT stateChanged();
}

void TkvQuery::Insert()
{
    checkActive();
    LeaveRow(*this);
    if (!CanModify())
        throw EkvDBError(ReadOnlyReason());
    std::vector<QByteArray> vals(FFields.size());
    std::vector<bool> nulls(FFields.size(), true);
    const int at = FCur < 0 ? 0 : FCur;
    if (at < int(FRows.size()))
        FIdsSorted = false;
    FRows.insert(FRows.begin() + at, Row{FNextId++, storeRow(vals, nulls)});
    FPending.values.assign(FFields.size(), QVariant());
    FPending.modified.assign(FFields.size(), false);
    FEditRow = at;
    FCur = at;
    FState = dsInsert;
    FBof = FEof = false;
    notify([&] { Q_EMIT rowInserted(at); });
    Q_EMIT stateChanged();
}

void TkvQuery::Append()
{
    checkActive();
    LeaveRow(*this);
    // The new record goes after the last one: a read of the rest stopped on the way (Escape)
    // stops the append too.
    if (!FetchAll())
        throw EkvAbort();
    FCur = int(FRows.size());
    Insert();
}

pg_result *TkvQuery::runRowChange(const QString &sql, const std::vector<QVariant> &values,
                                  const std::vector<unsigned> &types)
{
    ensureConnected();
    // The statement needs the connection: any dataset still streaming (this one included) is read
    // to its end first.
    FConnection->FinishStreaming();
    PGconn *conn = FConnection->Handle();
    const KvClientCodec &codec = KvClientCodec::Of(conn);
    const QByteArray text = codec.Encode(sql);
    KvParamBlock pb;
    std::vector<bool> nulls;
    for (size_t i = 0; i < values.size(); ++i) {
        pb.add(values[i], types[i], codec);
        nulls.push_back(!values[i].isValid() || values[i].isNull());
    }
    pb.finish(nulls);

    // A change reaches exactly one row or none: it runs in a transaction of its own (auto-commit
    // on, outside a block) or under a savepoint (inside a block, the user's or the one the change
    // opens with the switch off), and a change that reached another count of rows is undone before
    // anything is committed. A key can match several rows: a parent table's key does not cover
    // the rows of its inheritance children, which the parent's query shows too.
    KvCatalogWatch watch(FConnection, false);
    const PGTransactionStatusType ts = PQtransactionStatus(conn);
    const bool ownTransaction = ts == PQTRANS_IDLE && FConnection->AutoCommit();
    if (ts == PQTRANS_IDLE)
        FConnection->Exec(QStringLiteral("BEGIN"));
    if (!ownTransaction)
        FConnection->Exec(QStringLiteral("SAVEPOINT kvp2r_row_change"));
    auto undo = [&] {
        if (PQstatus(conn) != CONNECTION_OK)
            return;
        try {
            if (ownTransaction) {
                FConnection->Exec(QStringLiteral("ROLLBACK"));
            } else {
                FConnection->Exec(QStringLiteral("ROLLBACK TO SAVEPOINT kvp2r_row_change"));
                FConnection->Exec(QStringLiteral("RELEASE SAVEPOINT kvp2r_row_change"));
            }
        } catch (const EkvDBError &) {
        }
    };
    KvObserveStatement(FConnection, text);
    KvResultGuard r(PQexecParams(conn, text.constData(), pb.count(), pb.types.data(), pb.values.data(),
                                 pb.lengths.data(), pb.formats.data(), 0));
    if (!r.res || failed(r.res)) {
        EkvDBError e = KvMakeDBError(conn, r.res);
        undo();
        FConnection->NoteLostIfGone(e);
        throw e;
    }
    const qint64 rows = QByteArray(PQcmdTuples(r.res)).toLongLong();
    if (rows != 1) {
        undo();
        const bool deleting = sql.startsWith(QLatin1String("DELETE"));
        if (rows == 0)
            throw EkvDBError(deleting ? QStringLiteral("削除対象のレコードが見つかりません。他のユーザーによって変更または削除された可能性があります。")
                                      : QStringLiteral("更新対象のレコードが見つかりません。他のユーザーによって変更または削除された可能性があります。"),
                             QStringLiteral("40001"));
        throw EkvDBError(QStringLiteral("同じキーの値を持つレコードが %1 件あるため、%2を取り消しました。")
                             .arg(rows)
                             .arg(deleting ? QStringLiteral("削除") : QStringLiteral("変更")),
                         QStringLiteral("21000"));
    }
    FConnection->Exec(ownTransaction ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE SAVEPOINT kvp2r_row_change"));
    return r.release();
}

void TkvQuery::applyReturnedRow(pg_result *res, Row &row)
{
    const int nf = int(FFields.size());
    std::vector<QByteArray> vals(static_cast<size_t>(nf));
    std::vector<bool> nulls(size_t(nf), true);
    for (int j = 0; j < nf; ++j) {
        if (!cellNull(row, j)) {
            vals[size_t(j)] = cellBytes(row, j);
            nulls[size_t(j)] = false;
        }
    }
    // The RETURNING list names the table's columns in field order, one per editable field.
    int col = 0;
    for (int j = 0; j < nf; ++j) {
        if (FAttNames[size_t(j)].isEmpty())
            continue;
        if (col >= PQnfields(res))
            break;
        nulls[size_t(j)] = PQgetisnull(res, 0, col);
        vals[size_t(j)] = nulls[size_t(j)] ? QByteArray()
                                           : KvClientCodec::Of(FConnection ? FConnection->Handle() : nullptr)
                                                 .ToUtf8(QByteArrayView(PQgetvalue(res, 0, col), PQgetlength(res, 0, col)));
        ++col;
    }
    row.blob = storeRow(vals, nulls);
}

QString TkvQuery::rowCondition(const Row &row, std::vector<QVariant> &values, std::vector<unsigned> &types) const
{
    ensureConnected();
    const KvClientCodec &codec = KvClientCodec::Of(FConnection->Handle());
    QStringList where;
    for (size_t j = 0; j < FFields.size(); ++j) {
        if (FMatchRow ? FAttNames[j].isEmpty() : !FFields[j].isKey)
            continue;
        const bool null = cellNull(row, int(j));
        // A value whose characters the session's set writes alike for other characters may stand
        // for another row than the one shown, which sending it back would reach instead: nothing
        // is sent. A bytea's text is the server's own writing, in ASCII: its "\" is no "¥".
        if (!null && !FFields[j].isBinary() && codec.Ambiguous(QString::fromUtf8(cellView(row, int(j)))))
            throw EkvDBError(QStringLiteral("列 \"%1\" の値にクライアントの文字セット(%2)では区別できない文字があるため、"
                                            "この行を変更または削除できません。")
                                 .arg(FAttNames[j], QString::fromLatin1(codec.PgName())));
        values.push_back(null ? QVariant() : QVariant(QString::fromUtf8(cellView(row, int(j)))));
        types.push_back(0);
        const QString param = QStringLiteral("$") + QString::number(values.size());
        // Without a key every value is compared as the server wrote it out, which also serves
        // types without an equality operator (json, point, xml).
        where << (FMatchRow ? QString(qualify(FAttNames[j]) + QStringLiteral("::pg_catalog.text IS NOT DISTINCT FROM ") + param
                                      + QStringLiteral("::pg_catalog.text"))
                            : QString(qualify(FAttNames[j]) + QStringLiteral(" = ") + param));
    }
    const QString match = where.join(QStringLiteral(" AND "));
    if (!FMatchRow)
        return match;
    // Rows alike in every value differ only in their place: the change reaches one of them.
    return QStringLiteral("(tableoid, ctid) = (SELECT tableoid, ctid FROM ") + FUpdTable + QStringLiteral(" WHERE ") + match
           + QStringLiteral(" LIMIT 1)");
}

void TkvQuery::Post()
{
    if (FState != dsEdit && FState != dsInsert)
        return;
    // Columns the change writes and the RETURNING list that refreshes the row.
    QStringList returning;
    for (size_t j = 0; j < FFields.size(); ++j)
        if (!FAttNames[j].isEmpty())
            returning << qualify(FAttNames[j]);
    std::vector<QVariant> values;
    std::vector<unsigned> types;
    auto valueType = [&](size_t j) { return FFields[j].isBinary() ? unsigned(OidBytea) : 0u; };
    QString sql;
    Row &row = FRows[size_t(FEditRow)];
    if (FState == dsEdit) {
        QStringList sets;
        for (size_t j = 0; j < FFields.size(); ++j) {
            if (!FPending.modified[j])
                continue;
            values.push_back(FPending.values[j]);
            types.push_back(valueType(j));
            sets << qualify(FAttNames[j]) + QStringLiteral(" = $") + QString::number(values.size());
        }
        if (sets.isEmpty()) {
            Cancel();
            return;
        }
        sql = QStringLiteral("UPDATE ") + FUpdTable + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "))
              + QStringLiteral(" WHERE ") + rowCondition(row, values, types) + QStringLiteral(" RETURNING ")
              + returning.join(QStringLiteral(", "));
    } else {
        QStringList cols, params;
        for (size_t j = 0; j < FFields.size(); ++j) {
            if (!FPending.modified[j])
                continue;
            values.push_back(FPending.values[j]);
            types.push_back(valueType(j));
            cols << qualify(FAttNames[j]);
            params << QStringLiteral("$") + QString::number(values.size());
        }
        sql = QStringLiteral("INSERT INTO ") + FUpdTable
              + (cols.isEmpty() ? QStringLiteral(" DEFAULT VALUES")
                                : QStringLiteral(" (") + cols.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
                                      + params.join(QStringLiteral(", ")) + QLatin1Char(')'))
              + QStringLiteral(" RETURNING ") + returning.join(QStringLiteral(", "));
    }
    const TkvBookmark id = row.id;
    KvResultGuard r(runRowChange(sql, values, types));
    // The stream may have been read to its end meanwhile: find the row again by its id.
    const int idx = rowIndexOf(id);
    if (PQntuples(r.res) != 1)
        throw EkvDBError(QStringLiteral("更新対象のレコードが見つかりません。他のユーザーによって変更または削除された可能性があります。"),
                         QStringLiteral("40001"));
    applyReturnedRow(r.res, FRows[size_t(idx)]);
    FState = dsBrowse;
    FPending = {};
    FEditRow = -1;
    notify([&] { Q_EMIT recordChanged(idx); });
    Q_EMIT stateChanged();
}

void TkvQuery::Cancel()
{
    if (FState == dsInsert) {
        const int at = FEditRow;
        FRows.erase(FRows.begin() + at);
        FState = dsBrowse;
        FPending = {};
        FEditRow = -1;
        if (FCur >= int(FRows.size()))
            FCur = int(FRows.size()) - 1;
        FEof = FRows.empty();
        notify([&] { Q_EMIT rowDeleted(at); });
        Q_EMIT stateChanged();
    } else if (FState == dsEdit) {
        const int at = FEditRow;
        FState = dsBrowse;
        FPending = {};
        FEditRow = -1;
        notify([&] { Q_EMIT recordChanged(at); });
        Q_EMIT stateChanged();
    }
}

void TkvQuery::Delete()
{
    checkBrowseRow();
    if (FState == dsInsert) {
        Cancel();
        return;
    }
    if (FState == dsEdit)
        Cancel();
    if (!CanModify())
        throw EkvDBError(ReadOnlyReason());
    std::vector<QVariant> values;
    std::vector<unsigned> types;
    const Row &row = FRows[size_t(FCur)];
    const QString where = rowCondition(row, values, types);
    const TkvBookmark id = row.id;
    KvResultGuard r(runRowChange(QStringLiteral("DELETE FROM ") + FUpdTable + QStringLiteral(" WHERE ") + where, values, types));
    if (QByteArray(PQcmdTuples(r.res)).toLongLong() != 1)
        throw EkvDBError(QStringLiteral("削除対象のレコードが見つかりません。他のユーザーによって変更または削除された可能性があります。"),
                         QStringLiteral("40001"));
    const int at = rowIndexOf(id);
    FRows.erase(FRows.begin() + at);
    if (FCur >= int(FRows.size()))
        FCur = int(FRows.size()) - 1;
    FEof = FRows.empty() && FAllFetched;
    notify([&] { Q_EMIT rowDeleted(at); });
}

// ---------------------------------------------------------------------------------------------

void TkvQuery::DisableControls()
{
    ++FDisableCount;
}

void TkvQuery::EnableControls()
{
    if (FDisableCount == 0)
        return;
    if (--FDisableCount == 0 && FChangedWhileDisabled) {
        FChangedWhileDisabled = false;
        Q_EMIT dataSetChanged();
    }
}
