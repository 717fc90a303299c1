// The test-data generator's runs: the INSERT and UPDATE statements, the link and parent queries,
// the three loops with their commit blocks, and the test run into a scratch table.
//
// A run writes rows in blocks of CommitEvery rows (all rows in one block when 0), each ending in
// a commit; the statement is prepared once and bound per row, and rows go to the server in
// pipelined batches. A row that fails is undone alone (the batch is rolled back to its savepoint
// and its earlier rows are sent again), so the block keeps its other rows. Escape undoes only the
// block in progress: work the session held before the run stays as it was. Afterwards the
// session is in an open transaction again when the connection keeps one (UpdateToCommit off).
#pragma once

#include "fdatagen_model.h"
#include "fdatagen_values.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class TkvConnection;
class TkvQuery;

// The statements, from plain values.
// INSERT INTO "schema"."table"("c1", ...) VALUES ($1, fixed value, ...): TableText replaces the
// quoted schema and table when given. Placeholders are ":COL<column index>".
QString GenInsertSQL(const TGenTable &Table, const QString &TableText = QString());
// UPDATE "schema"."table" SET "c" = :COL<i>, ... (no condition; key columns never assigned).
// TableName (already quoted) replaces the quoted table name when given.
QString GenUpdateSQL(const TGenTable &Table, const QString &TableName = QString());
// SELECT "k1","k2" FROM "schema"."table" [\nWHERE ...].
QString GenKeySQL(const TGenTable &Table, const QString &Where, const QString &TableText = QString());
// "\nWHERE "k1" = 'v1' AND "k2" = 'v2'" (the condition as text; a run binds the key values as
// parameters of its one prepared statement instead).
QString GenKeyCondition(const QStringList &Keys, const QStringList &Values);
// The link queries: one "SELECT cols FROM table" per distinct link table, in order of first
// appearance; sets each stLink column's LinkQueryTabPos and LinkQueryColPos. The link's schema,
// table and columns are names as the catalogue holds them (the window lists and reads them so);
// a link without a schema (settings kept without one) is in Schema, the generated table's, as the
// window shows it.
QStringList GenLinkQueries(QList<TColParams> &Columns, const QString &Schema);
// The scratch table's name for a test run of Table at Now: the first 19 characters of the table
// name and "mmddhhnnss", made unique among the session's runs by a suffix when needed.
QString GenScratchName(const QString &Table, const QDateTime &Now);

// What a test run hands back for display.
struct TGenTestResult {
    QStringList Columns;
    QList<QVariantList> Rows; // at most 100; a null QVariant is NULL
    QString Error;            // the error that ended the test, if any
    bool Escaped = false;
    QString ScratchName;      // quoted, already dropped
};

class TkvDataGenRun {
public:
    // Table: the columns with their settings (templates are loaded by the run). The callbacks
    // default to the program's own: the question through AskWithOptions, Escape through
    // IsEscapePressed, the log nowhere.
    TkvDataGenRun(TkvConnection *Conn, const TGenTable &Table, const TGenRunSettings &Run);

    // Rows per commit block (Option.DataGenCommit at construction); 0: one block.
    int CommitEvery;
    // Reopen a transaction after the run (Option.UpdateToCommit off at construction).
    bool KeepTransactionOpen;
    // Seed of the values (random at construction).
    TkvGenRandom Random;

    std::function<void(const QString &Line)> Log;
    // A row failed: Text is the question, IgnoreLater the box "以降のエラーを無視する" (the answer
    // may tick it). Returns true to go on.
    std::function<bool(const QString &Text, bool &IgnoreLater)> AskContinue;
    std::function<bool()> Escape;
    // The status-bar text during the run (empty: restore the default).
    std::function<void(const QString &Text)> Status;

    // Runs the mode of the run settings on the table.
    void Execute();
    // Test run: a scratch table with the table's columns, at most 100 rows written into it (or
    // updated, in the update mode, on a copy of at most 100 rows), its rows read back, and the
    // table dropped in every case. Show (when given) is opened on the scratch rows before the
    // drop and keeps them.
    TGenTestResult Test(TkvQuery *Show = nullptr);

    // After Execute: rows committed, rows that failed, and whether Escape ended the run.
    qint64 Committed() const { return FCommitted; }
    qint64 Failed() const { return FFailed; }
    bool Escaped() const { return FEscaped; }

private:
    TkvConnection *FConn;
    TGenTable FTable;
    TGenRunSettings FRun;
    qint64 FCommitted = 0;
    qint64 FFailed = 0;
    bool FEscaped = false;
    friend class TkvGenWriter;
};
