// The connection: named parameters onto PQconnectdbParams, transactions, waiting with a cancel
// hook, notices, and errors with every diagnostic field.
#include "kvdb.h"
#include "kvdb_blocks.h"
#include "kvdb_observe.h"
#include "kvdb_internal.h"
#include "kvdb_stats.h"

#include <libpq-fe.h>

#include <poll.h>

#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>

namespace {

QString fieldOf(KvClientCodec &codec, const PGresult *res, int code)
{
    const char *v = res ? PQresultErrorField(res, code) : nullptr;
    return v ? codec.Decode(v) : QString();
}

void noticeReceiver(void *arg, const PGresult *res)
{
    auto *c = static_cast<TkvConnection *>(arg);
    c->AddNotice(c->FromServer(PQresultErrorMessage(res)).trimmed());
}

// libpq keyword for each of our parameter names.
const char *libpqKeyword(const QString &name)
{
    static const struct {
        const char *ours;
        const char *libpq;
    } map[] = {
        {"Server", "host"},         {"Port", "port"},
        {"Database", "dbname"},     {"User_Name", "user"},
        {"Password", "password"},   {"ApplicationName", "application_name"},
        {"LoginTimeout", "connect_timeout"}, {"CharacterSet", "client_encoding"},
    };
    for (const auto &m : map)
        if (name.compare(QLatin1String(m.ours), Qt::CaseInsensitive) == 0)
            return m.libpq;
    return nullptr;
}

// Every session opened in the program gets a number of its own.
quint64 nextSessionNumber()
{
    static std::atomic<quint64> last{0};
    return ++last;
}

// The server's own words in libpq's text of a lost session: the lines of the message the server
// sent before it went ("FATAL:  terminating connection due to administrator command", with its
// DETAIL and HINT lines), which libpq writes as "WORD:  text" ahead of its own lines ("server
// closed the connection unexpectedly", ...). Empty when the server said nothing: then libpq's
// lines are all there is. A line that comes twice is kept once.
QString serverReason(const QString &LibpqText)
{
    static const QRegularExpression serverLine(QStringLiteral("^\\S[^:\\n]*:  \\S"));
    QStringList reason;
    const QStringList lines = LibpqText.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        if (!serverLine.match(line).hasMatch())
            break;
        if (!reason.contains(line))
            reason << line;
    }
    return reason.join(QLatin1Char('\n'));
}

} // namespace

EkvDBError KvMakeDBError(PGconn *conn, PGresult *res)
{
    EkvDBError e;
    KvClientCodec &codec = KvClientCodec::Of(conn);
    if (res && PQresultStatus(res) == PGRES_FATAL_ERROR) {
        e.severity = fieldOf(codec, res, PG_DIAG_SEVERITY_NONLOCALIZED);
        if (e.severity.isEmpty())
            e.severity = fieldOf(codec, res, PG_DIAG_SEVERITY);
        e.sqlState = fieldOf(codec, res, PG_DIAG_SQLSTATE);
        e.message = fieldOf(codec, res, PG_DIAG_MESSAGE_PRIMARY);
        e.detail = fieldOf(codec, res, PG_DIAG_MESSAGE_DETAIL);
        e.hint = fieldOf(codec, res, PG_DIAG_MESSAGE_HINT);
        e.context = fieldOf(codec, res, PG_DIAG_CONTEXT);
        e.position = fieldOf(codec, res, PG_DIAG_STATEMENT_POSITION).toInt();
        e.schemaName = fieldOf(codec, res, PG_DIAG_SCHEMA_NAME);
        e.tableName = fieldOf(codec, res, PG_DIAG_TABLE_NAME);
        e.columnName = fieldOf(codec, res, PG_DIAG_COLUMN_NAME);
        e.constraintName = fieldOf(codec, res, PG_DIAG_CONSTRAINT_NAME);
        e.fullText = codec.Decode(PQresultErrorMessage(res)).trimmed();
        // A value the server cannot put into the session's character set (an emoji read on a
        // connection in EUC_JP) fails the whole statement; the server's words name only bytes.
        if (e.sqlState == QLatin1String("22P05") && !codec.Utf8()) {
            const QString set = QString::fromLatin1(codec.PgName());
            if (e.message.contains(QLatin1Char('"') + set + QLatin1Char('"')))
                e.fullText = QStringLiteral("クライアントの文字セット(%1)で表せない文字を含む値があるため、読み出せません。\n")
                                 .arg(set) +
                             e.fullText;
        }
    }
    if (e.message.isEmpty()) {
        // A client-side failure (lost connection, bad parameter): only libpq's text exists.
        QString t = conn ? codec.Decode(PQerrorMessage(conn)).trimmed() : QString();
        if (t.isEmpty() && res)
            t = codec.Decode(PQresultErrorMessage(res)).trimmed();
        if (t.isEmpty())
            t = QStringLiteral("サーバーとの通信に失敗しました。");
        e.severity = QStringLiteral("ERROR");
        e.fullText = t;
        e.message = t.section(QLatin1Char('\n'), 0, 0);
        if (e.message.startsWith(QLatin1String("ERROR:")) || e.message.startsWith(QLatin1String("FATAL:")))
            e.message = e.message.section(QLatin1Char(':'), 1).trimmed();
        if (conn && PQstatus(conn) == CONNECTION_BAD && e.sqlState.isEmpty())
            e.sqlState = QStringLiteral("08006"); // connection failure
    }
    return e;
}

namespace {
TkvStatementObserver &statementObserver()
{
    static TkvStatementObserver observer;
    return observer;
}
} // namespace

void KvSetStatementObserver(TkvStatementObserver Observer)
{
    statementObserver() = std::move(Observer);
}

void KvObserveStatement(const TkvConnection *Connection, const QByteArray &Sql)
{
    if (const TkvStatementObserver &o = statementObserver())
        o(Connection, Connection ? Connection->FromServer(Sql) : QString::fromUtf8(Sql));
}

namespace {
TkvProgramPathHooks &programPathHooks()
{
    static TkvProgramPathHooks hooks;
    return hooks;
}
} // namespace

void KvSetProgramPathHooks(TkvProgramPathHooks Hooks)
{
    programPathHooks() = std::move(Hooks);
}

std::shared_ptr<void> KvProgramStatementScope(TkvConnection *Connection, const QString &Sql)
{
    const TkvProgramPathHooks &h = programPathHooks();
    if (!h.Open || !Connection || NamesNoObject(Sql))
        return nullptr;
    return h.Open(Connection);
}

bool KvProgramPathNeeded(const TkvConnection *Connection)
{
    const TkvProgramPathHooks &h = programPathHooks();
    return h.Needed && Connection && h.Needed(Connection);
}

KvCatalogWatch::KvCatalogWatch(TkvConnection *conn, bool plainQuery) : FConn(conn), FPlain(plainQuery)
{
    FConn->NoteStatement();
    if (!FPlain)
        FConn->NoteCatalogChange();
}

KvCatalogWatch::KvCatalogWatch(TkvConnection *conn, const QString &Sql)
    : FConn(conn), FPlain(ClassifyStatement(Sql) == skSelect), FSql(Sql)
{
    // A query first: its results tell the rest, and the text is read further only for a result
    // that is no query's.
    FPlain = FPlain || neutralText();
    FConn->NoteStatement(Sql);
    if (!FPlain)
        FConn->NoteCatalogChange();
}

bool KvCatalogWatch::neutralText()
{
    if (FNeutral < 0)
        FNeutral = !FSql.isEmpty() && KvReadsOrLeavesCatalogAlone(FSql) ? 1 : 0;
    return FNeutral == 1;
}

KvCatalogWatch::~KvCatalogWatch()
{
    if (!FPlain && FConn)
        FConn->NoteCatalogChange();
}

void KvCatalogWatch::NotPlain()
{
    if (FPlain) {
        FPlain = false;
        if (FConn)
            FConn->NoteCatalogChange();
    }
}

void KvCatalogWatch::Result(const PGresult *res)
{
    switch (res ? PQresultStatus(res) : PGRES_FATAL_ERROR) {
    case PGRES_TUPLES_OK:
    case PGRES_SINGLE_TUPLE:
    case PGRES_FATAL_ERROR:
    case PGRES_NONFATAL_ERROR:
    case PGRES_BAD_RESPONSE:
    case PGRES_EMPTY_QUERY:
        break;
    case PGRES_COMMAND_OK: {
        // The command of a statement that leaves the catalogue alone, in a text of such statements
        // and queries; any other command (SELECT ... INTO included) may have changed it.
        static const char *const neutral[] = {"BEGIN", "START TRANSACTION", "SAVEPOINT", "RELEASE", "SET", "RESET"};
        const char *tag = PQcmdStatus(const_cast<PGresult *>(res));
        const bool leaves = std::any_of(std::begin(neutral), std::end(neutral),
                                        [tag](const char *n) { return std::strcmp(tag, n) == 0; });
        if (!leaves || !neutralText())
            NotPlain();
        break;
    }
    default: // COPY
        NotPlain();
        break;
    }
}

TkvConnection::TkvConnection(QObject *parent) : QObject(parent) {}

TkvConnection::~TkvConnection()
{
    Close();
}

void TkvConnection::SetParam(const QString &name, const QString &value)
{
    for (auto &p : FParams)
        if (p.first.compare(name, Qt::CaseInsensitive) == 0) {
            p.second = value;
            return;
        }
    FParams.append({name, value});
}

QString TkvConnection::Param(const QString &name) const
{
    for (const auto &p : FParams)
        if (p.first.compare(name, Qt::CaseInsensitive) == 0)
            return p.second;
    return QString();
}

void TkvConnection::ClearParams()
{
    FParams.clear();
}

QStringList TkvConnection::ParamNames() const
{
    QStringList out;
    for (const auto &p : FParams)
        out << p.first;
    return out;
}

void TkvConnection::Open()
{
    if (Connected())
        return;
    Close();
    std::vector<QByteArray> keys, values;
    for (const auto &p : FParams) {
        const char *kw = libpqKeyword(p.first);
        if (!kw || p.second.isEmpty())
            continue;
        keys.emplace_back(kw);
        values.push_back((qstrcmp(kw, "client_encoding") == 0 ? KvClientEncodingSetting(p.second) : p.second).toUtf8());
    }
    if (Param(QStringLiteral("CharacterSet")).isEmpty()) {
        keys.emplace_back("client_encoding");
        values.emplace_back("UTF8");
    }
    std::vector<const char *> k, v;
    for (size_t i = 0; i < keys.size(); ++i) {
        k.push_back(keys[i].constData());
        v.push_back(values[i].constData());
    }
    k.push_back(nullptr);
    v.push_back(nullptr);
    PGconn *c = PQconnectdbParams(k.data(), v.data(), 0);
    // The password copies are wiped as soon as libpq has what it needs.
    for (auto &val : values)
        val.fill('\0');
    if (!c)
        throw EkvDBError(QStringLiteral("メモリが不足しています。"), QStringLiteral("53200"));
    if (PQstatus(c) != CONNECTION_OK) {
        EkvDBError e = KvMakeDBError(c, nullptr);
        PQfinish(c);
        throw e;
    }
    // Every text of the session is converted to and from its character set: one this platform
    // cannot convert would garble names and values, so such a session is not kept.
    if (const KvClientCodec &codec = KvClientCodec::Of(c); !codec.Convertible()) {
        const QString text = codec.UnconvertibleText();
        PQfinish(c);
        throw EkvDBError(text, QStringLiteral("22023"));
    }
    FConn = c;
    FLost = false;
    FSession = nextSessionNumber();
    ++FCatalogGeneration; // a new session: nothing remembered from an earlier one holds
    PQsetNoticeReceiver(FConn, noticeReceiver, this);
}

void TkvConnection::Close()
{
    // Closing never raises: rows still on their way are read off a live session so it ends
    // cleanly; on a dead one that fails, and the session is let go all the same.
    if (FStreaming) {
        try {
            FStreaming->DrainStream();
        } catch (const EkvDBError &) {
        }
        FStreaming = nullptr;
    }
    forgetAhead();
    // Cursors end with the session; a reading transaction is rolled back by the server, as a
    // statement stopped half way would be.
    FReading = false;
    FCloseLater.clear();
    endCursors(-1, QStringLiteral("データベースとの接続が閉じられたため、残りの行は読めません。"));
    if (FConn) {
        PQfinish(FConn);
        FConn = nullptr;
        ++FCatalogGeneration;
        Q_EMIT closed();
    }
}

bool TkvConnection::Connected() const
{
    return FConn && PQstatus(FConn) == CONNECTION_OK;
}

void TkvConnection::noteLost(EkvDBError &e)
{
    // The program's sentence, then the server's reason once; libpq's own lines only when the
    // server gave none.
    const QString libpq = e.text().trimmed();
    const QString reason = serverReason(libpq);
    const QString server = reason.isEmpty() ? libpq : reason;
    e.message = QStringLiteral("データベースとの接続が切断されました。");
    e.fullText = server.isEmpty() ? e.message : e.message + QLatin1Char('\n') + server;
    if (e.sqlState.isEmpty() || !e.sqlState.startsWith(QLatin1String("57P")))
        e.sqlState = QStringLiteral("08006");
    e.lostSession = FSession;
    FLost = true;
    KvNoteLoss(FSession, e.fullText);
    FReading = false;
    FCloseLater.clear();
    // The results open on the session say why they stop: the loss itself is told once, elsewhere.
    endCursors(-1, QStringLiteral("データベースとの接続が切断されたため、残りの行は読めません。"));
    Q_EMIT connectionLost();
}

void TkvConnection::NoteLostIfGone(EkvDBError &e)
{
    if (!FConn || PQstatus(FConn) == CONNECTION_OK)
        return;
    if (!FLost) {
        noteLost(e);
        return;
    }
    e = lostError();
    Q_EMIT connectionLost();
}

EkvDBError TkvConnection::lostError() const
{
    EkvDBError e(QStringLiteral("データベースとの接続が切断されています。再接続してください。"), QStringLiteral("08003"));
    e.lostSession = FSession;
    return e;
}

void TkvConnection::CheckConnection()
{
    if (!FConn) {
        // A session lost and not logged on again since (a new logon failed) is still the lost
        // one: the command says so, and the loss may be answered with a logon again.
        if (FLost) {
            Q_EMIT connectionLost();
            throw lostError();
        }
        throw EkvDBError(QStringLiteral("データベースに接続されていません。"), QStringLiteral("08003"));
    }
    if (PQstatus(FConn) != CONNECTION_OK) {
        if (FLost) {
            Q_EMIT connectionLost();
            throw lostError();
        }
        EkvDBError e = KvMakeDBError(FConn, nullptr);
        noteLost(e);
        throw e;
    }
}

void TkvConnection::AddNotice(const QString &text)
{
    FNotices << text;
    Q_EMIT noticeReceived(text);
}

void TkvConnection::CheckNotWaiting() const
{
    if (FWaiting)
        throw EkvDBError(QStringLiteral("接続は別の SQL の応答を待っています。しばらくしてからやり直してください。"),
                         QStringLiteral("55006"));
}

void TkvConnection::ReadyForStatement(const QString &Sql)
{
    const bool reading = IsReadingStatement(Sql);
    ReadyFor(reading, !reading && MayChangeDefinitions(Sql));
}

void TkvConnection::ReadyFor(bool Reading, bool Definition)
{
    CheckNotWaiting();
    if (FStreaming)
        FStreaming->DrainStream();
    FStreaming = nullptr;
    if (!FAhead.empty())
        DropAhead();
    if (!Connected())
        return;
    NoteBlockState();
    closeLater();
    // A reading transaction in error (a failure no savepoint took back) is over: rolled back.
    if (FReading && (!Reading || PQtransactionStatus(FConn) == PQTRANS_INERROR))
        EndReading();
    if (Definition)
        endUserBlockCursors(QStringLiteral("定義を変更する SQL が実行されたため、残りの行は読めません。"));
}

void TkvConnection::FinishStreaming()
{
    ReadyFor(false);
}

void TkvConnection::SetStreamingQuery(TkvQuery *q)
{
    FStreaming = q;
}

void TkvConnection::Cancel()
{
    if (!FConn)
        return;
    if (PGcancel *cn = PQgetCancel(FConn)) {
        char buf[256];
        PQcancel(cn, buf, sizeof buf);
        PQfreeCancel(cn);
    }
}

void TkvConnection::WaitForResult()
{
    struct WaitScope {
        bool &flag;
        const bool was;
        explicit WaitScope(bool &f) : flag(f), was(f) { flag = true; }
        ~WaitScope() { flag = was; }
    } scope(FWaiting);
    bool cancelled = false;
    // What is already read is looked at before the socket: a statement's answer usually is not
    // there yet right after it was sent, and reading the socket first would cost a call that
    // finds nothing for every statement of a script.
    if (!PQisBusy(FConn))
        return;
    KvDbStatsScope stats(&KvDbStats::WaitNs, &KvDbStats::Waits);
    for (;;) {
        if (!PQisBusy(FConn))
            return;
        const int sock = PQsocket(FConn);
        if (sock < 0)
            RaiseError(nullptr);
        // poll, not select: a socket numbered past FD_SETSIZE (a program with many files open)
        // would write outside select's set.
        pollfd pfd{sock, POLLIN, 0};
        int r = poll(&pfd, 1, 50);
        if (!PQconsumeInput(FConn))
            RaiseError(nullptr);
        if (r == 0 && FWaitCallback && !cancelled && FWaitCallback()) {
            Cancel();
            cancelled = true; // the server answers with "canceling statement due to user request"
        }
    }
}

void TkvConnection::RaiseError(pg_result *res)
{
    throw TakeError(res);
}

EkvDBError TkvConnection::TakeError(pg_result *res)
{
    EkvDBError e = KvMakeDBError(FConn, res);
    if (res)
        PQclear(res);
    // Whatever results are still queued belong to the failed command.
    if (FConn && PQstatus(FConn) == CONNECTION_OK) {
        while (PGresult *r = PQgetResult(FConn))
            PQclear(r);
    }
    if (FConn && PQstatus(FConn) != CONNECTION_OK && !FLost)
        noteLost(e);
    else if (FLost)
        e.lostSession = FSession;
    return e;
}

qint64 TkvConnection::Exec(const QString &sql, qint64 *RowsReturned)
{
    return execText(sql, RowsReturned, false);
}

qint64 TkvConnection::ExecUserText(const QString &sql, qint64 *RowsReturned)
{
    return execText(sql, RowsReturned, true);
}

qint64 TkvConnection::execText(const QString &sql, qint64 *RowsReturned, bool UserText)
{
    KvDbStatsScope stats(&KvDbStats::ExecNs, &KvDbStats::Execs);
    if (RowsReturned)
        *RowsReturned = -1;
    CheckConnection();
    const QByteArray text = ToServer(sql); // a text the session's character set cannot hold is not sent
    // The program's own statement takes the program's search path for its length.
    const std::shared_ptr<void> path = UserText ? nullptr : KvProgramStatementScope(this, sql);
    ReadyForStatement(sql);
    KvCatalogWatch watch(this, sql);
    KvBlockEndWatch blocks(this, sql);
    KvReadingGuard guard(this);
    KvObserveStatement(this, text);
    if (!PQsendQuery(FConn, text.constData()))
        RaiseError(nullptr);
    qint64 affected = -1;
    PGresult *failed = nullptr;
    for (;;) {
        WaitForResult();
        PGresult *r = PQgetResult(FConn);
        if (!r)
            break;
        watch.Result(r);
        blocks.Result(r);
        ExecStatusType st = PQresultStatus(r);
        if (st == PGRES_FATAL_ERROR || st == PGRES_BAD_RESPONSE) {
            if (!failed)
                failed = r;
            else
                PQclear(r);
            continue;
        }
        if (st == PGRES_COPY_IN || st == PGRES_COPY_OUT || st == PGRES_COPY_BOTH) {
            // COPY through the statement path has no data channel: end it as failed.
            if (st == PGRES_COPY_IN)
                PQputCopyEnd(FConn, "COPY FROM STDIN is not supported here");
            PQclear(r);
            continue;
        }
        const char *t = PQcmdTuples(r);
        if (t && *t)
            affected = QByteArray(t).toLongLong();
        if (RowsReturned && st == PGRES_TUPLES_OK)
            *RowsReturned = PQntuples(r);
        PQclear(r);
    }
    if (failed)
        RaiseError(failed);
    CheckConnection();
    guard.Release();
    NoteBlockState();
    return affected;
}

void TkvConnection::StartTransaction()
{
    Exec(QStringLiteral("BEGIN"));
}

void TkvConnection::Commit()
{
    Exec(QStringLiteral("COMMIT"));
}

void TkvConnection::Rollback()
{
    Exec(QStringLiteral("ROLLBACK"));
}

void TkvConnection::NoteStatement(const QString &Sql)
{
    ++FStatementCount;
    bool ends = false;
    if (Sql.isEmpty() || !KvTakesNoSnapshot(Sql, &ends)) {
        FBlockRead = true;
        return;
    }
    // A block the text opens (none is open now, or the text ends the one that is) has read nothing.
    if (ends || !FConn || PQtransactionStatus(FConn) == PQTRANS_IDLE)
        FBlockRead = false;
}

bool TkvConnection::BlockUnread() const
{
    return FConn && !FReading && !FBlockRead && PQtransactionStatus(FConn) == PQTRANS_INTRANS;
}

bool TkvConnection::InTransaction() const
{
    if (!FConn || FReading)
        return false;
    PGTransactionStatusType s = PQtransactionStatus(FConn);
    return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
}

int TkvConnection::ServerVersion() const
{
    return FConn ? PQserverVersion(FConn) : 0;
}

QString TkvConnection::ServerVersionText() const
{
    if (!FConn)
        return QString();
    const char *v = PQparameterStatus(FConn, "server_version");
    return v ? QString::fromUtf8(v) : QString();
}

int TkvConnection::BackendPID() const
{
    return FConn ? PQbackendPID(FConn) : 0;
}
