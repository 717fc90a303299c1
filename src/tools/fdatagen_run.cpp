// The test-data generator's runs: statements, link and parent rows, the three loops with their
// commit blocks and the test run into a scratch table.
#include "fdatagen_run.h"

#include "fdatagen_catalog.h"
#include "fdatagen_settings.h"
#include "kvdb.h"
#include "kvprogram_path.h"
#include "kvdb_observe.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_text.h"

#include <libpq-fe.h>

#include <QRegularExpression>
#include <QSet>

namespace {

// Savepoint names. The block savepoint is set only when the session already has a transaction
// open. The batch savepoint lies inside the block, so a failed batch can be undone without losing
// the block's earlier rows.
const QString kBlock = QStringLiteral("kv_datagen_block");
const QString kBatch = QStringLiteral("kv_datagen_batch");
constexpr int kBatchRows = 500; // rows sent to the server at once (answers stay small)
// Upper limit of a test: the rows copied for an update, the rows generated, and the rows read
// back.
constexpr int kTestRows = 100;

// A name always in double quotes, inner double quotes doubled.
QString dq(const QString &Name)
{
    QString n = Name;
    n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

// The rows of the master table: its name as the window read its columns, exactly that table.
QString masterSelect(const TGenRunSettings &Run)
{
    return QStringLiteral("SELECT * FROM ") + dq(Run.MasterSchema) + QLatin1Char('.') + dq(Run.MasterTable);
}

// The placeholder of the k-th parameter: ":COL<column index>" for the text shown, "$k" for the
// statement sent.
QString marker(bool Dollar, int Column, int &K)
{
    // K is raised before use, so the first parameter is $1. Columns with a fixed value do not come
    // here, so the "$" numbers have no gaps while the ":COL" numbers may: with column 1 fixed,
    // columns 0 and 2 give $1, $2 but :COL0, :COL2.
    ++K;
    return Dollar ? QStringLiteral("$") + QString::number(K) : QStringLiteral(":COL") + QString::number(Column);
}

QString insertSql(const TGenTable &T, const QString &TableText, bool Dollar)
{
    // Names and values grow in step, in column order, so a row's parameters must come in that
    // order too. A fixed value is written into the statement as SQL text and takes no parameter.
    // TableText, when given, is already quoted and carries its schema.
    QStringList names, values;
    bool overriding = false;
    int k = 0;
    for (int i = 0; i < T.Columns.size(); ++i) {
        const TColParams &c = T.Columns[i];
        if (c.SetType == TSetType::stNone)
            continue;
        names << dq(c.ColumnName);
        values << (c.SetType == TSetType::stVar ? GenFixedValueSql(c) : marker(Dollar, i, k));
        // One such column is enough: the clause applies to the whole INSERT, and PostgreSQL
        // rejects an explicit value for a GENERATED ALWAYS identity column without it.
        overriding = overriding || c.IdentityAlways;
    }
    return QStringLiteral("INSERT INTO ") + (TableText.isEmpty() ? dq(T.Schema) + QLatin1Char('.') + dq(T.Table) : TableText)
           + QLatin1Char('(') + names.join(QStringLiteral(", ")) + QLatin1Char(')')
           + (overriding ? QStringLiteral(" OVERRIDING SYSTEM VALUE") : QString()) + QStringLiteral(" VALUES (")
           + values.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString updateSql(const TGenTable &T, const QString &TableName, bool Dollar, int &K)
{
    // K belongs to the caller, which goes on counting from it for the key parameters of the WHERE
    // clause. TableName is a quoted name without schema, unlike the TableText of insertSql; the
    // schema is put before it here.
    QStringList sets;
    for (int i = 0; i < T.Columns.size(); ++i) {
        const TColParams &c = T.Columns[i];
        // Key columns keep their values, because the WHERE clause finds the row by them.
        if (c.SetType == TSetType::stNone || T.IsPrimary(c.ColumnName))
            continue;
        sets << dq(c.ColumnName) + QStringLiteral(" = ")
                    + (c.SetType == TSetType::stVar ? GenFixedValueSql(c) : marker(Dollar, i, K));
    }
    return QStringLiteral("UPDATE ") + dq(T.Schema) + QLatin1Char('.') + (TableName.isEmpty() ? dq(T.Table) : TableName)
           + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "));
}

QStringList errorLines(const QString &Text)
{
    // "\r\n" stands first in the pattern, so a Windows line end counts as one break and leaves no
    // empty line behind.
    return Text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
}

QString pgError(TkvConnection *Conn, PGresult *R)
{
    // Without a result the connection's own message is used. The text returned is not empty, even
    // when the server gave none.
    QString t = Conn->FromServer(R ? PQresultErrorMessage(R) : PQerrorMessage(Conn->Handle())).trimmed();
    return t.isEmpty() ? QStringLiteral("ERROR") : t;
}

// Rows of a query as texts (NULL as nullopt).
struct TRows {
    QStringList Columns;
    QList<QList<std::optional<QString>>> Rows;
};

TRows readRows(TkvConnection *Conn, const QString &Sql)
{
    // The whole result is copied into plain lists, so callers can go on writing through the same
    // connection while they walk the rows.
    TkvQuery q;
    q.SetConnection(Conn);
    q.SetParamCreate(false);
    q.SetReadOnly(true);
    q.SetFetchSize(-1);
    q.SetSQL(Sql);
    q.Open();
    TRows r;
    for (const TkvField &f : q.Fields())
        r.Columns << f.name;
    for (q.First(); !q.Eof(); q.Next()) {
        QList<std::optional<QString>> row;
        // NULL stays apart from the empty text here; for key values it later becomes a NULL
        // parameter.
        for (int f = 0; f < q.FieldCount(); ++f)
            row << (q.IsNull(f) ? std::nullopt : std::optional<QString>(q.AsString(f)));
        r.Rows << row;
    }
    return r;
}

// A link query's rows and where it stands.
struct TLink {
    TRows Data;
    int Pos = -1; // -1: not open
    // Set by MoveLinks when the query turns out to have no rows; the link's entry in the source is
    // then an empty list.
    bool Empty = false;
};

} // namespace

QString GenInsertSQL(const TGenTable &Table, const QString &TableText)
{
    // Gives the text with ":COL" placeholders, meant for reading; the runs build their own with
    // "$" numbers.
    return insertSql(Table, TableText, false);
}

QString GenUpdateSQL(const TGenTable &Table, const QString &TableName)
{
    // The count is thrown away, since ":COL" placeholders are named by column index.
    int k = 0;
    return updateSql(Table, TableName, false, k);
}

QString GenKeySQL(const TGenTable &Table, const QString &Where, const QString &TableText)
{
    // The keys are selected in the order of Table.Primary. The runs number their key parameters in
    // the same order, so a row read here can be appended to the generated values as it stands.
    QStringList keys;
    for (const QString &k : Table.Primary)
        keys << dq(k);
    QString s = QStringLiteral("SELECT ") + keys.join(QLatin1Char(',')) + QStringLiteral(" FROM ")
                + (TableText.isEmpty() ? dq(Table.Schema) + QLatin1Char('.') + dq(Table.Table) : TableText);
    // Trimming only decides whether there is a condition; the text itself goes in as typed. A
    // blank condition selects all rows.
    if (!Where.trimmed().isEmpty())
        s += QStringLiteral("\nWHERE ") + Where;
    return s;
}

QString GenKeyCondition(const QStringList &Keys, const QStringList &Values)
{
    // Values are matched to keys by position; value(i) gives an empty string where the list of
    // values is shorter than that of the keys.
    QStringList parts;
    for (int i = 0; i < Keys.size(); ++i)
        parts << dq(Keys[i]) + QStringLiteral(" = ") + QuoteLiteral(Values.value(i));
    return QStringLiteral("\nWHERE ") + parts.join(QStringLiteral(" AND "));
}

QStringList GenLinkQueries(QList<TColParams> &Columns, const QString &Schema)
{
    // One query is made for each distinct table, so columns linked to the same table take their
    // values from the same row. The three lists share an index. Links to t.a, u.x and t.b give
    // "SELECT a, b FROM t" and "SELECT x FROM u", with table and column positions (0,0), (1,0) and
    // (0,1).
    QStringList tables, selects;
    QList<int> counts;
    for (TColParams &c : Columns) {
        if (c.SetType != TSetType::stLink)
            continue;
        // The names as the window lists them and reads the link columns by: the catalogue's, always
        // with the schema (the session's path may be one the user set).
        const QString owner = c.LinkOwner.trimmed().isEmpty() ? Schema : c.LinkOwner;
        const QString table = KvQuoteName(owner) + QLatin1Char('.') + KvQuoteName(c.LinkTable);
        int i = tables.indexOf(table);
        if (i < 0) {
            tables << table;
            selects << QStringLiteral("SELECT ") + KvQuoteName(c.LinkColumn);
            counts << 1;
            i = int(tables.size()) - 1;
            c.LinkQueryColPos = 0;
        } else {
            selects[i] += QStringLiteral(", ") + KvQuoteName(c.LinkColumn);
            // The count before it is raised is the zero-based position of the column just added.
            c.LinkQueryColPos = counts[i]++;
        }
        c.LinkQueryTabPos = i;
    }
    QStringList out;
    for (int i = 0; i < tables.size(); ++i)
        out << selects[i] + QStringLiteral(" FROM ") + tables[i];
    return out;
}

QString GenScratchName(const QString &Table, const QDateTime &Now)
{
    // Names handed out by this program in this session: two tests within one second differ.
    static QSet<QString> used;
    // At most 19 characters of the table name and 10 digits of month to second, so 29 characters.
    // A second request for the same name gets "_2" appended, the next "_3".
    const QString base = Table.left(19) + Now.toString(QStringLiteral("MMddHHmmss"));
    QString name = base;
    for (int n = 2; used.contains(name); ++n)
        name = base + QLatin1Char('_') + QString::number(n);
    used.insert(name);
    return name;
}

// ---------------------------------------------------------------------------------------------
// The writer: one prepared statement, rows sent in pipelined batches inside commit blocks.

class TkvGenWriter {
public:
    // Rows come in through Add, wait in FPending, and go out through Flush, which opens a block
    // when needed and commits it when it is full. The caller ends with Finish to keep the open
    // block or Abandon to undo it. Counters, log and questions belong to the run, which must
    // outlive the writer.
    TkvGenWriter(TkvDataGenRun &Run, const QString &Sql, int Params, bool TestMode)
        : R(Run), FConn(Run.FConn), FTest(TestMode)
    {
        // Prepared statement names are unique within a session, and an earlier writer may have
        // left its statement behind, so each writer takes a new number.
        static int serial = 0;
        FName = QStringLiteral("kv_datagen_%1").arg(++serial).toUtf8();
        // libpq takes no new command while results of an earlier one are still being read.
        FConn->FinishStreaming();
        // Prepared under the program's path, which the statement keeps for every run of it.
        const KvProgramPathScope path(FConn);
        PGconn *pg = FConn->Handle();
        FConn->NoteStatement();
        const QByteArray text = FConn->ToServer(Sql);
        KvObserveStatement(FConn, text);
        // No parameter types are passed: the server derives them from the columns, and the values
        // can all be sent as text.
        PGresult *res = PQprepare(pg, FName.constData(), text.constData(), Params, nullptr);
        if (PQresultStatus(res) != PGRES_COMMAND_OK)
            FConn->RaiseError(res);
        PQclear(res);
        FPrepared = true;
    }
    ~TkvGenWriter()
    {
        if (FPrepared && FConn->Connected()) {
            // An exception leaving a destructor would end the program, so a failed DEALLOCATE is
            // ignored.
            try {
                // Outside an aborted block only: DEALLOCATE would fail there (and the session
                // drops the statement with itself anyway).
                if (PQtransactionStatus(FConn->Handle()) != PQTRANS_INERROR)
                    FConn->Exec(QStringLiteral("DEALLOCATE ") + QString::fromUtf8(FName));
            } catch (...) {
            }
        }
    }

    // One row to write; written when its batch goes.
    void Add(TGenRow Row)
    {
        // The values are made as UTF-8; a session in another character set takes them in its own.
        try {
            for (TGenValue &v : Row)
                if (v)
                    *v = FConn->Utf8ToServer(*v);
        } catch (const EkvDBError &e) {
            // Only this row is lost: FailRow first writes the rows queued before it.
            FailRow(e.text());
            return;
        }
        FPending.push_back(std::move(Row));
        // Counts the rows kept in the block plus those waiting, so a block closes exactly at its
        // size. With CommitEvery 700, a batch goes at 500 rows and the next at 200, then the block
        // is committed. With CommitEvery 0 no commit comes before Finish.
        const qint64 block = FBlockRows + qint64(FPending.size());
        if (int(FPending.size()) >= kBatchRows || (R.CommitEvery > 0 && block >= R.CommitEvery && !FTest))
            Flush();
    }

    // A row whose values could not be made.
    void FailRow(const QString &Text)
    {
        // The earlier rows go first, so errors are reported in row order. If one of them makes the
        // user stop, this row's error is no longer reported.
        Flush();
        if (!FStop)
            Report(Text);
    }

    void Flush()
    {
        if (FPending.empty())
            return;
        std::vector<TGenRow> rows;
        rows.swap(FPending);
        // The block is opened only when there are rows to send, so nothing is left open right
        // after a commit.
        if (!FBlockOpen)
            BeginBlock();
        // Writes every good row and reports each bad one. If row 120 of 500 fails, the batch is
        // undone, rows 0 to 119 are sent again and kept, the error of row 120 is reported, and
        // sending resumes at row 121.
        size_t start = 0;
        while (start < rows.size() && !FStop) {
            size_t end = rows.size();
            QString err;
            long bad = -1;
            for (;;) {
                // An error aborts the transaction up to the last savepoint. Without this one, the
                // rows already in the block would be lost with the batch.
                Exec(QStringLiteral("SAVEPOINT ") + kBatch);
                bad = Send(rows, start, end, err);
                if (bad < 0) {
                    Exec(QStringLiteral("RELEASE SAVEPOINT ") + kBatch);
                    FBlockRows += qint64(end - start);
                    break;
                }
                // Undo the batch, keep its rows before the failing one.
                Exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + kBatch);
                // ROLLBACK TO leaves the savepoint standing, so it must be released before the
                // next round sets it again.
                Exec(QStringLiteral("RELEASE SAVEPOINT ") + kBatch);
                // The first row of the range failed, so no rows before it need to be sent again.
                if (size_t(bad) == start)
                    break;
                end = size_t(bad);
            }
            // The last attempt covered everything up to the end without an error, so there is no
            // failed row to report.
            if (bad < 0 && end == rows.size())
                break;
            // When the shortened range went through, bad is -1 and end is the index of the row
            // that failed before; err still holds its message, since Send sets it only on an
            // error.
            const size_t failed = bad < 0 ? end : size_t(bad);
            Report(err);
            start = failed + 1;
        }
        if (!FTest && R.CommitEvery > 0 && FBlockRows >= R.CommitEvery)
            CommitBlock();
    }

    // Writes what is left and commits it (No and the end of the rows alike).
    void Finish()
    {
        // After a No nothing more is sent, but the rows already kept in the block are still
        // committed.
        const bool stopped = FStop;
        FStop = false;
        if (!stopped)
            Flush();
        FPending.clear();
        // A block in which no row was kept is undone instead of committed, which also closes its
        // transaction or savepoint.
        if (FBlockOpen && FBlockRows > 0 && !FTest)
            CommitBlock();
        else if (FBlockOpen)
            UndoBlock();
    }

    // Escape: the rows of the block in progress go; committed blocks and what the session held
    // before the run stay.
    void Abandon()
    {
        // Waiting rows are dropped unsent. Without an open block the session is left alone, so a
        // call right after a commit does nothing there.
        FPending.clear();
        if (FBlockOpen)
            UndoBlock();
    }

    bool Stopped() const { return FStop; }
    QString LastError() const { return FLastError; }

private:
    void Exec(const QString &Sql) { FConn->Exec(Sql); }

    void BeginBlock()
    {
        // Decided afresh for each block: the first may start inside the session's transaction, but
        // its COMMIT ends that, and the following blocks open their own.
        FOwnTransaction = !FConn->InTransaction();
        // A block in a transaction of its own is undone with it; inside the session's open
        // transaction a savepoint marks where the block began.
        if (FOwnTransaction)
            Exec(QStringLiteral("BEGIN"));
        else
            Exec(QStringLiteral("SAVEPOINT ") + kBlock);
        FBlockOpen = true;
        FBlockRows = 0;
    }

    void UndoBlock()
    {
        if (FOwnTransaction) {
            Exec(QStringLiteral("ROLLBACK"));
        } else {
            Exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + kBlock);
            Exec(QStringLiteral("RELEASE SAVEPOINT ") + kBlock);
        }
        FBlockOpen = false;
        FBlockRows = 0;
    }

    void CommitBlock()
    {
        // The block is marked closed before the COMMIT is sent. The transaction is over whether
        // the server accepts or refuses it, so a later Abandon must not try to undo it.
        const qint64 rows = FBlockRows;
        FBlockOpen = false;
        FBlockRows = 0;
        try {
            // Ends the whole transaction. When the block began at a savepoint in the session's
            // transaction, the session's earlier work is committed with it.
            Exec(QStringLiteral("COMMIT"));
        } catch (const EkvDBError &e) {
            // The server refused the commit (a deferred constraint): none of the block stays.
            R.FFailed += rows;
            // With the session gone there is no point in asking whether to go on; the exception
            // travels up to the run.
            if (!FConn->Connected())
                throw;
            Report(e.text());
            return;
        }
        R.FCommitted += rows;
        if (R.Log)
            R.Log(QString::number(R.FCommitted) + QStringLiteral(" 件のデータを確定"));
    }

    // Sends rows [Start, End) at once; the index of the first failing row, or -1.
    long Send(const std::vector<TGenRow> &Rows, size_t Start, size_t End, QString &Error)
    {
        FConn->FinishStreaming();
        FConn->NoteStatement();
        FConn->NoteCatalogChange();
        PGconn *pg = FConn->Handle();
        // In pipeline mode the statements go out without waiting for each answer, which saves a
        // round trip per row. After an error the server skips the remaining statements up to the
        // sync point.
        if (!PQenterPipelineMode(pg))
            FConn->RaiseError(nullptr);
        std::vector<const char *> values;
        for (size_t i = Start; i < End; ++i) {
            values.clear();
            // A null pointer is sent as SQL NULL. The pointers refer to the buffers in Rows, and
            // libpq copies the data during the call, so the vector can be reused for the next row.
            for (const TGenValue &v : Rows[i])
                values.push_back(v ? v->constData() : nullptr);
            if (!PQsendQueryPrepared(pg, FName.constData(), int(values.size()), values.data(), nullptr, nullptr, 0)) {
                PQexitPipelineMode(pg);
                FConn->RaiseError(nullptr);
            }
        }
        // Marks the end of the batch; its own result is what ends the reading loop below.
        PQpipelineSync(pg);
        long bad = -1;
        size_t i = Start;
        bool lost = false;
        while (true) {
            PGresult *res = PQgetResult(pg);
            // A null separates the results of one statement from the next, so counting nulls tells
            // which row a result belongs to. On a broken connection nulls would keep coming
            // without the sync result, hence the check for it.
            if (!res) {
                if (PQstatus(pg) == CONNECTION_BAD) {
                    lost = true;
                    break;
                }
                ++i; // end of one statement's results
                continue;
            }
            const ExecStatusType st = PQresultStatus(res);
            if (st == PGRES_PIPELINE_SYNC) {
                PQclear(res);
                break;
            }
            // Only the first error counts. The statements skipped after it come back with a
            // different status, as aborted by the pipeline.
            if (st == PGRES_FATAL_ERROR && bad < 0) {
                bad = long(i);
                Error = pgError(FConn, res);
            }
            PQclear(res);
        }
        // Must come before any further Exec, because libpq refuses its blocking calls in pipeline
        // mode.
        PQexitPipelineMode(pg);
        if (lost)
            FConn->RaiseError(nullptr);
        return bad;
    }

    void Report(const QString &Text)
    {
        ++R.FFailed;
        FLastError = Text;
        if (R.Log)
            for (const QString &l : errorLines(Text))
                R.Log(l);
        // A test stops at its first error without asking; its message reaches the caller through
        // LastError.
        if (FTest) {
            FStop = true;
            return;
        }
        if (FIgnore)
            return;
        bool ignore = false;
        const bool update = R.FRun.Mode == TGenMode::Update;
        const QString q = update ? QStringLiteral("データ更新中にエラーが発生しました。\r\n処理を継続しますか？")
                                 : QStringLiteral("データ生成中にエラーが発生しました。\r\n処理を継続しますか？");
        // Without a handler the answer counts as No. Ticking the option silences later questions,
        // but those errors are still counted and logged.
        const bool go = R.AskContinue ? R.AskContinue(q, ignore) : false;
        if (ignore)
            FIgnore = true;
        if (!go)
            FStop = true;
    }

    TkvDataGenRun &R;
    TkvConnection *FConn;
    bool FTest;
    QByteArray FName;
    bool FPrepared = false;
    std::vector<TGenRow> FPending;
    bool FBlockOpen = false;
    bool FOwnTransaction = false;
    // Rows kept in the open block: neither those still waiting nor those that failed.
    qint64 FBlockRows = 0;
    bool FStop = false;
    bool FIgnore = false;
    QString FLastError;
};

// ---------------------------------------------------------------------------------------------

TkvDataGenRun::TkvDataGenRun(TkvConnection *Conn, const TGenTable &Table, const TGenRunSettings &Run)
    : CommitEvery(Option.DataGenCommit), KeepTransactionOpen(!Option.UpdateToCommit), FConn(Conn), FTable(Table), FRun(Run)
{
    // Default handlers, which a caller may replace before the run. Any answer but No lets the run
    // go on.
    AskContinue = [](const QString &Text, bool &IgnoreLater) {
        const int a = AskWithOptions(Text, MB_YESNO | MB_ICONWARNING,
                                     {{QStringLiteral("以降のエラーを無視する"), &IgnoreLater}});
        return a != IDNO;
    };
    Escape = [] { return IsEscapePressed(); };
}

namespace {

// What a run goes through: statement, link rows, parent rows, and the loop of rows.
struct TRunState {
    // The index here is the column's LinkQueryTabPos and also the index in Source.LinkRows; the
    // three must stay in step.
    std::vector<TLink> Links;
    TGenSource Source;

    // Fills the templates and link positions into the columns passed in, so it has to run before
    // the first row is generated.
    void Prepare(TkvConnection *Conn, QList<TColParams> &Columns, const QString &Schema)
    {
        for (TColParams &c : Columns)
            if (c.SetType == TSetType::stTemplate) {
                c.Template1 = LoadGenTemplate(c.TemplateName1);
                c.Template2 = LoadGenTemplate(c.TemplateName2);
            }
        for (const QString &sql : GenLinkQueries(Columns, Schema)) {
            TLink l;
            l.Data = readRows(Conn, sql);
            Links.push_back(l);
        }
        Source.LinkRows.resize(qsizetype(Links.size()));
    }

    // Moves every link on before a row: it stays with probability 1/20 and usually moves one
    // row on; after the last row it starts again at the first.
    void MoveLinks(TkvGenRandom &Rnd)
    {
        for (size_t i = 0; i < Links.size(); ++i) {
            TLink &l = Links[i];
            if (l.Empty)
                continue;
            const int n = int(l.Data.Rows.size());
            if (l.Pos >= 0) {
                // A draw of 0 stays, 1 moves on and draws again, and anything else moves on and
                // stops. Draws of 1 and then 7 move two rows.
                while (l.Pos < n) {
                    const qint64 r = Rnd.Random(20);
                    if (r == 0)
                        break;
                    ++l.Pos;
                    if (r != 1)
                        break;
                }
            }
            // The first call takes this path without a draw and starts at row 0. For a query
            // without rows the flag set here keeps the line below from indexing an empty list.
            if (l.Pos < 0 || l.Pos >= n) {
                l.Pos = 0;
                if (n == 0)
                    l.Empty = true;
            }
            Source.LinkRows[qsizetype(i)] = l.Empty ? QList<std::optional<QString>>() : l.Data.Rows[l.Pos];
        }
    }
};

} // namespace

// The statement is built first, then the key or parent rows are read completely, and only then
// does writing start. The rows to update are thus fixed before the first change. Every row goes
// through the writer, which handles batches, commits and errors.
void TkvDataGenRun::Execute()
{
    FCommitted = FFailed = 0;
    FEscaped = false;
    const bool update = FRun.Mode == TGenMode::Update;
    auto log = [&](const QString &s) {
        if (Log)
            Log(s);
    };
    const QString endText = update ? QStringLiteral("データ更新処理が終了しました。") : QStringLiteral("データ作成処理が終了しました。");
    auto status = [&](const QString &s) {
        if (Status)
            Status(s);
    };
    // Clears the status text on every way out, the early return and exceptions included.
    struct StatusBack {
        std::function<void(const QString &)> f;
        ~StatusBack()
        {
            if (f)
                f(QString());
        }
    } statusBack{Status};

    log(QStringLiteral("SQL 文の生成中..."));
    TRunState st;
    st.Prepare(FConn, FTable.Columns, FTable.Schema);
    int params = 0;
    for (const TColParams &c : FTable.Columns)
        if (GenTakesParam(c, FTable, FRun.Mode))
            ++params;
    QString sql;
    TRows keys;
    if (update) {
        int k = 0;
        sql = updateSql(FTable, QString(), true, k);
        // Key parameters go on after those of the SET list: with two set columns and two keys, the
        // keys are $3 and $4, and the statement takes four parameters.
        QStringList cond;
        for (const QString &key : FTable.Primary)
            cond << dq(key) + QStringLiteral(" = $") + QString::number(++k);
        sql += QStringLiteral("\nWHERE ") + cond.join(QStringLiteral(" AND "));
        params = k;
        // The condition is typed by the user, so an error here is shown as a message and the run
        // ends before anything is written.
        try {
            keys = readRows(FConn, GenKeySQL(FTable, FRun.Where));
        } catch (const EkvDBError &e) {
            for (const QString &l : errorLines(e.text()))
                log(l);
            ShowMsg(QStringLiteral("エラーが発生しました。WHERE句の指定に誤りがないかご確認ください。"), MB_ICONERROR);
            return;
        }
    } else {
        sql = insertSql(FTable, QString(), true);
    }
    TRows parents;
    if (FRun.Mode == TGenMode::Master) {
        parents = readRows(FConn, masterSelect(FRun));
        st.Source.ParentColumns = parents.Columns;
    }

    TkvGenWriter w(*this, sql, params, false);
    log(update ? QStringLiteral("データ更新開始") : QStringLiteral("データ生成開始"));
    status(QStringLiteral(" [ESC]キーを押すと処理を中断"));

    auto row = [&](qint64 n, const QList<std::optional<QString>> *key) {
        st.MoveLinks(Random);
        try {
            TGenRow r = GenerateValues(FTable, FRun.Mode, n, st.Source, Random);
            // The key values go behind the generated ones, matching the parameter numbers of the
            // WHERE clause.
            if (key)
                for (const auto &v : *key)
                    r.push_back(v ? TGenValue(v->toUtf8()) : TGenValue());
            w.Add(std::move(r));
        } catch (const EkvGenValue &e) {
            w.FailRow(e.text());
        }
    };
    auto escaped = [&] {
        if (!(Escape && Escape()))
            return false;
        FEscaped = true;
        return true;
    };

    try {
        if (FRun.Mode == TGenMode::Normal) {
            for (qint64 n = 0; n < FRun.Count && !w.Stopped(); ++n) {
                if (escaped())
                    break;
                row(n, nullptr);
            }
        } else if (FRun.Mode == TGenMode::Master) {
            for (const auto &p : parents.Rows) {
                if (w.Stopped() || escaped())
                    break;
                st.Source.ParentRow = p;
                for (int i = 1; i <= FRun.CountTo && !w.Stopped(); ++i) {
                    // Makes every count from CountFrom to CountTo equally likely. With 1 to 3, the
                    // second child is left out with probability 1/3 and the third with 1/2, so
                    // one, two and three children each come out at 1/3.
                    if (i > FRun.CountFrom && Random.Random(FRun.CountTo - i + 2) == 0)
                        break;
                    // The row number starts again at 0 for each parent.
                    row(i - 1, nullptr);
                }
            }
        } else {
            qint64 n = 0;
            for (const auto &k : keys.Rows) {
                if (w.Stopped() || escaped())
                    break;
                row(n++, &k);
            }
        }
        if (FEscaped) {
            w.Abandon();
            log(QString());
            log(QStringLiteral("処理を中断しました。"));
            log(QString::number(FCommitted) + QStringLiteral(" 件のデータが確定済みです。"));
        } else {
            w.Finish();
        }
    } catch (...) {
        // The session failed under the run: what it held of the block is gone with it.
        try {
            w.Abandon();
        } catch (...) {
        }
        throw;
    }
    // A commit leaves the session without a transaction; in this setting a new one is opened so
    // that later work is not committed statement by statement.
    if (KeepTransactionOpen && FConn->Connected() && !FConn->InTransaction())
        FConn->Exec(QStringLiteral("BEGIN"));
    log(QString());
    log(endText);
}

// Runs the same generation against a scratch copy of the table's structure, in a single block that
// is not committed. The rows are read while that block is open, then it is undone and the table
// dropped. The real table is only read.
TGenTestResult TkvDataGenRun::Test(TkvQuery *Show)
{
    TGenTestResult result;
    FCommitted = FFailed = 0;
    FEscaped = false;
    const QString scratch = dq(GenScratchName(FTable.Table, QDateTime::currentDateTime()));
    const QString target = dq(FTable.Schema) + QLatin1Char('.') + scratch;
    const QString source = dq(FTable.Schema) + QLatin1Char('.') + dq(FTable.Table);
    result.ScratchName = scratch;
    // Stands before the try block, since there is nothing to drop if it fails. Copying constraints
    // and indexes lets the test meet check and unique errors; LIKE does not copy foreign keys. The
    // identity and generated options exist from PostgreSQL 10 and 12.
    FConn->Exec(QStringLiteral("CREATE TABLE ") + target + QStringLiteral(" (LIKE ") + source
                + QStringLiteral(" INCLUDING DEFAULTS INCLUDING CONSTRAINTS INCLUDING INDEXES")
                + (FConn->ServerVersion() >= 100000 ? QStringLiteral(" INCLUDING IDENTITY") : QString())
                + (FConn->ServerVersion() >= 120000 ? QStringLiteral(" INCLUDING GENERATED") : QString()) + QLatin1Char(')'));
    // Declared outside the try block so that the handler can undo the block and release the
    // statement before dropping the table.
    std::optional<TkvGenWriter> w;
    try {
        TRunState st;
        st.Prepare(FConn, FTable.Columns, FTable.Schema);
        if (FRun.Mode == TGenMode::Update) {
            QStringList cols;
            for (const TColParams &c : FTable.Columns)
                if (!c.Generated)
                    cols << dq(c.ColumnName);
            // Fills the table before the writer opens its block, so these copies go with the DROP
            // and not with the undo. Generated columns are left out because they cannot be
            // inserted.
            FConn->Exec(QStringLiteral("INSERT INTO ") + target + QLatin1Char('(') + cols.join(QStringLiteral(", "))
                        + QStringLiteral(") SELECT ") + cols.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + source
                        + QStringLiteral(" LIMIT ") + QString::number(kTestRows));
            int k = 0;
            QString sql = updateSql(FTable, scratch, true, k);
            QStringList cond;
            for (const QString &key : FTable.Primary)
                cond << dq(key) + QStringLiteral(" = $") + QString::number(++k);
            sql += QStringLiteral("\nWHERE ") + cond.join(QStringLiteral(" AND "));
            // The user's condition is applied to the copied rows, so fewer than 100 may match, or
            // none.
            const TRows keys = readRows(FConn, GenKeySQL(FTable, FRun.Where, target));
            w.emplace(*this, sql, k, true);
            qint64 n = 0;
            for (const auto &key : keys.Rows) {
                if (w->Stopped())
                    break;
                if (Escape && Escape()) {
                    FEscaped = true;
                    break;
                }
                st.MoveLinks(Random);
                try {
                    TGenRow r = GenerateValues(FTable, FRun.Mode, n++, st.Source, Random);
                    for (const auto &v : key)
                        r.push_back(v ? TGenValue(v->toUtf8()) : TGenValue());
                    w->Add(std::move(r));
                } catch (const EkvGenValue &e) {
                    w->FailRow(e.text());
                }
            }
        } else {
            int params = 0;
            for (const TColParams &c : FTable.Columns)
                if (GenTakesParam(c, FTable, FRun.Mode))
                    ++params;
            w.emplace(*this, insertSql(FTable, target, true), params, true);
            auto one = [&](qint64 n) {
                st.MoveLinks(Random);
                try {
                    w->Add(GenerateValues(FTable, FRun.Mode, n, st.Source, Random));
                } catch (const EkvGenValue &e) {
                    w->FailRow(e.text());
                }
            };
            if (FRun.Mode == TGenMode::Normal) {
                for (qint64 n = 0; n < FRun.Count && n < kTestRows && !w->Stopped(); ++n)
                    one(n);
            } else {
                const TRows parents = readRows(FConn, masterSelect(FRun));
                st.Source.ParentColumns = parents.Columns;
                if (Status)
                    Status(QStringLiteral(" [ESC]キーを押すと処理を中断"));
                qint64 written = 0;
                for (const auto &p : parents.Rows) {
                    if (written >= kTestRows || w->Stopped())
                        break;
                    if (Escape && Escape()) {
                        FEscaped = true;
                        break;
                    }
                    st.Source.ParentRow = p;
                    for (int j = 0; j < FRun.CountTo && written < kTestRows && !w->Stopped(); ++j) {
                        // The same odds as in Execute, with j counting from 0 instead of 1.
                        if (j + 1 > FRun.CountFrom && Random.Random(FRun.CountTo - j + 1) == 0)
                            break;
                        one(j);
                        ++written;
                    }
                }
            }
        }
        // Sends the last, partly filled batch; without it the rows read below would lack the
        // waiting ones.
        w->Flush();
        result.Error = w->LastError();
        result.Escaped = FEscaped;
        // The rows as written, read before the block is undone and the table dropped.
        const QString select = QStringLiteral("SELECT * FROM ") + target;
        // After Escape an update may have left copied rows it did not reach, so no rows are
        // returned as a result then.
        if (!(FEscaped && FRun.Mode == TGenMode::Update)) {
            const TRows rows = readRows(FConn, select + QStringLiteral(" LIMIT ") + QString::number(kTestRows));
            result.Columns = rows.Columns;
            for (const auto &r : rows.Rows) {
                QVariantList v;
                for (const auto &c : r)
                    v << (c ? QVariant(*c) : QVariant());
                result.Rows << v;
            }
            // Opened while the block still stands: the undo below removes the generated rows and
            // the DROP the table.
            if (Show) {
                Show->Close();
                Show->SetConnection(FConn);
                Show->SetParamCreate(false);
                Show->SetReadOnly(true);
                Show->SetSQL(select + QStringLiteral(" LIMIT ") + QString::number(kTestRows));
                Show->SetFetchSize(-1);
                Show->Open();
            }
        }
        w->Abandon();
        w.reset();
        if (Status)
            Status(QString());
    } catch (...) {
        if (Status)
            Status(QString());
        // Cleaning up may fail too, for instance on a lost session; the first exception is still
        // the one passed on.
        try {
            if (w)
                w->Abandon();
            w.reset();
            FConn->Exec(QStringLiteral("DROP TABLE IF EXISTS ") + target);
        } catch (...) {
        }
        throw;
    }
    FConn->Exec(QStringLiteral("DROP TABLE IF EXISTS ") + target);
    return result;
}
