// The analysis behind the index adviser: from one SELECT, UPDATE or DELETE statement it finds the
// indexes the server's plan uses, lists the existing indexes of every table the statement names (used or
// unused by that plan) and proposes new indexes from the columns of the WHERE clause. The cost
// test times one proposal: the statement under EXPLAIN ANALYZE before and after a trial index.
//
// EXPLAIN ANALYZE really runs the statement. So statements that add rows or change definitions
// are refused before anything runs, and everything the analysis and the cost test send runs in a
// scope that is undone afterwards: inside the user's open transaction a savepoint that is rolled
// back to (the user's own uncommitted work stays as it was, neither committed nor rolled back),
// outside one a transaction of its own that is rolled back. The trial index never remains, and
// nothing an analysed UPDATE or DELETE changed stays.
//
// Plain functions over a connection, usable without a window.
#pragma once

#include "kvdb.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <vector>

class TkvConnection;
class TkvQuery;

// ---------------------------------------------------------------------------------------------
// Text helpers

// One trailing ";" removed; a name in double quotes unquoted (ExtractDQuote), any other name
// lower-cased.
QString EraseStr(const QString &Text);
// The text inside a leading double-quoted name, inner doubled quotes made single (what follows
// the closing quote is dropped); any other text unchanged.
QString ExtractDQuote(const QString &Text);
// Position (1-based) of " WORD " in the text after line breaks, tabs and comment marks became
// blanks and "*" became " * " (upper-cased; Word is given in upper case); 0 when absent.
int HasKeyword(const QString &Word, const QString &Text);
// Every name of a comma-separated list passed through QuoteIdent, joined by "," without blanks.
QString QuoteColumnList(const QString &Text);

// The index names a plan's lines show in use: "Index Scan using", "Index Only Scan using" and
// "Bitmap Index Scan on" (duplicates kept, names unquoted).
QStringList UsedIndexesOfPlan(const QStringList &PlanLines);

// One WHERE token as a candidate column.
struct TkvNewIndexList {
    QString FTableName;  // qualifier before the period (EraseStr), empty without one
    int FIndexNo = 0;    // OR group
    QString FColumnName; // EraseStr of the column part
    bool FFind = false;  // taken by a table
};
// The WHERE tokens in order as candidates; every "OR" (any case) starts the next group, which
// the OR token itself already belongs to. OrCount receives the last group's number.
std::vector<TkvNewIndexList> IndexCandidates(const QStringList &WhereTokens, int &OrCount);

// The column lists proposed from one group's columns: one per start position, the columns from
// there on (wrapping round), at most Limit and at most all of them.
QList<QStringList> RotatedColumnLists(const QStringList &Columns, int Limit);

// The statement with its numbered placeholders ("$1", as the server's statement statistics
// write constants) turned into bind variables (":p1"), so the bind grid asks for their values;
// literals, quoted names and comments are left alone.
QString NamedPlaceholders(const QString &StatementText);

// Why the statement may not be analysed (it would add rows or change definitions when run, or is
// no SELECT, UPDATE or DELETE the analysis understands); empty when it may. Kind is what ParseSQL found.
QString AdviserRefusal(const QString &StatementText, int Kind);

// ---------------------------------------------------------------------------------------------
// Running

// A statement that is not analysed: the text to show the user (warning).
class EkvAdviserRefused : public std::runtime_error {
public:
    explicit EkvAdviserRefused(const QString &Message);
    QString Message() const { return FMessage; }

private:
    QString FMessage;
};

// Runs Work in a scope whose effects are undone afterwards, whatever Work does or raises: a
// savepoint rolled back to and released inside the connection's open transaction, or a
// transaction of its own that is rolled back. The user's transaction is never committed or
// rolled back here.
void KvRunAndUndo(TkvConnection *Conn, const std::function<void()> &Work);

// Binds or asks for the query's parameters before it runs (the window's bind grid); raising
// EkvAbort stops the command silently.
using TkvBindParams = std::function<void(TkvQuery *Query)>;

// The statement text the analysis works on: the lines without comments, the first statement
// only, without its closing ";".
QString AdviserStatementText(const QStringList &Lines);

struct TkvAdviserIndex {
    QString Name;
    QString Type;    // "UNIQUE INDEX" or "NONUNIQUE INDEX"
    QString Columns; // column names joined by ", ", or the expression of an expression index
    QString Schema;
    bool Used = false;
    QStringList Covers; // of a partitioned table: the partitions holding rows that the index covers (oids)
};

struct TkvAdviserTable {
    QString Text; // table name, or schema "." table when the statement qualified it
    QString Schema;
    QString Table;
    // The indexes of the table; of a partitioned table also those of its partitions that are not
    // attached to an index above them (an attached index counts as the one it is attached to).
    std::vector<TkvAdviserIndex> Indexes;
    QStringList Leaves; // of a partitioned table: its partitions that hold rows (oids)
};

struct TkvAdviserProposal {
    QString TableText; // the table node it belongs to
    QString Schema;
    QString Table;
    QString Name;
    QString Type;
    QStringList Columns;
    // Existing indexes of exactly these columns cover the table (every partition holding rows of a
    // partitioned table); Name is then the first one's.
    bool Created = false;
    QString ColumnText() const { return Columns.join(QStringLiteral(", ")); }
};

struct TkvAdviserResult {
    QStringList PlanLines;
    QStringList UsedIndexes;
    std::vector<TkvAdviserTable> Tables;
    std::vector<TkvAdviserProposal> Proposals;
};

// Parse message of the analysis and the refusal message of a statement it does not take.
extern const QString MsgAdviserParse;   // "この SQL を解析することは出来ません。"
extern const QString MsgAdviserRefused; // "この SQL を解析することが出来ません。"

// The whole analysis of a statement's lines. Raises ESQLParseError (parse), EkvAdviserRefused
// (a statement that is not analysed; nothing ran), EkvDBError (the statement or a catalogue
// read failed), EkvAbort (Bind asked for values).
TkvAdviserResult AnalyzeStatement(TkvConnection *Conn, const QStringList &Lines, const QString &LogonSchema,
                                  int ColumnLimit, const TkvBindParams &Bind = {});

// A cost test's figures and plans.
struct TkvCostTestResult {
    QStringList Before, After; // plan lines
    QString BeforeValue, BeforeUnit, AfterValue, AfterUnit;
    double BeforeMs = 0, AfterMs = 0;
    QString Difference; // "-d", " ±0" or "+d"
};

// The time label of a plan: "Total runtime: " before 9.4, then "Execution time: " (written
// "Execution Time: " from 10 on; the label is found without regard to case).
QString PlanTimeLabel(int ServerVersion);
// The value and the unit (" ms", with its blank) of the last line beginning with the label;
// false when the plan has none.
bool PlanTime(const QStringList &PlanLines, const QString &Label, QString &Value, QString &Unit);
// before - after as the result shows it: "-" d (faster), " ±0" or "+" (-d) (slower), numbers in
// the C locale; with Decimals (the places of the server's times) rounded to that many places.
QString CostDifference(double Before, double After, int Decimals = -1);
// The decimal places of a time as the server wrote it ("0.050" three).
int TimeDecimals(const QString &Value);

// Times the statement before and after creating the proposal's index, all undone afterwards.
// Raises as AnalyzeStatement, and EkvDBError when a plan carries no time.
TkvCostTestResult RunCostTest(TkvConnection *Conn, const QStringList &Lines, const TkvAdviserProposal &Proposal,
                              const TkvBindParams &Bind = {});
// The result text the window shows.
QString CostTestMessage(const TkvCostTestResult &Result);
// The lines of the details file.
QStringList CostTestDetails(const QStringList &EditorLines, const TkvAdviserProposal &Proposal,
                            const TkvCostTestResult &Result);
// The CREATE INDEX statement of a proposal (without ";") in its two lines, "CREATE INDEX name"
// and "ON schema.table(columns)", and as one line.
QStringList ProposalDDLLines(const TkvAdviserProposal &Proposal);
QString ProposalDDL(const TkvAdviserProposal &Proposal);
