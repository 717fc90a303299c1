// The DDL of views and materialized views as free functions over small values: the CREATE
// script, the statements of the definition page's changes, the drop, the re-create of a
// materialized view from a new text, REFRESH and the text of a new object. The windows (fview.h,
// fmview.h) read the catalogue and their controls into these values; tests build them without a
// display.
//
// Every script is a list of lines in which each statement ends with a line holding only ";".
// Names read from the catalogue are quoted so that a name that itself looks like a quoted
// identifier still names that object (KvQuoteName).
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// One view or materialized view as its CREATE script needs it.
struct TkvViewRecord {
    bool Materialized = false;
    QString Qualifier;            // quoted schema and "." (empty: unqualified)
    QString Name;                 // unquoted
    bool WithColumns = true;      // the column list after the name
    QStringList Columns;          // unquoted names, in order
    QStringList ColumnComments;   // one per column (empty: none)
    QString Comment;
    // View options: name and value (security_barrier, check_option, and any other option the
    // server keeps for the view), written in a WITH clause when there is any.
    QList<QPair<QString, QString>> Options;
    // Materialized view: the storage clauses (WITH list of parameters, TABLESPACE).
    QStringList StorageClauses;
    QString Definition;           // the query as the catalogue gives it
    bool Populated = true;        // materialized view: false writes WITH NO DATA
    // Materialized view: its indexes as "CREATE INDEX ..." statements, each naming the relation
    // as the text IndexTarget (replaced by the record's own qualified name).
    QStringList Indexes;
    QString IndexTarget;
};

// A view's options as the catalogue keeps them (reloptions, one "name=value" a line): the
// security barrier and check option values (lower case) and every other option in order.
void KvViewReadOptions(const QString &Text, QString &SecurityBarrier, QString &CheckOption,
                       QList<QPair<QString, QString>> &Other);
// The options of a record: security_barrier and check_option where set, then the others.
void KvViewFillOptions(TkvViewRecord &Record, const QString &SecurityBarrier, const QString &CheckOption,
                       const QList<QPair<QString, QString>> &Other);

// The query without the statement terminator that may end it: only a ";" after the last token
// (blanks and comments may follow it) is removed; semicolons inside literals, quoted names and
// comments stay.
QString KvViewQueryText(const QString &Definition);

// The column list lines: "    (" and the quoted names separated by ",", a new line (four blanks)
// once a line has passed 70 characters, the last name followed by ")".
QStringList KvViewColumnLines(const QStringList &Columns);

// The full CREATE script: CREATE OR REPLACE VIEW or CREATE MATERIALIZED VIEW with the column
// list, the options or storage clauses, AS and the query, WITH NO DATA, the comments and
// (materialized views) the indexes.
QStringList KvViewCreateScript(const TkvViewRecord &View);

// COMMENT ON statements (without their ";" line).
QString KvViewCommentStatement(const TkvViewRecord &View);
QString KvViewColumnCommentStatement(const TkvViewRecord &View, const QString &Column, const QString &Comment);

// The change of one view option as an ALTER VIEW statement: SET for an option with a value now,
// RESET for one emptied, nothing when the value did not change.
QStringList KvViewOptionChanges(const QString &QualifiedName, const QString &Option, const QString &Before,
                                const QString &Now);

// What the definition page of a view or materialized view changed.
struct TkvViewOptionChange {
    QString Option, Before, Now;
};
struct TkvViewChange {
    TkvViewRecord View;                            // Materialized, Qualifier, Name and the comment now
    bool CommentChanged = false;
    QList<TkvViewOptionChange> Options;            // views
    QList<QPair<QString, QString>> ColumnComments; // the changed comments: column and comment now
    QStringList StorageStatements;                 // materialized views: the storage parameters' ALTER statements
    QString Tablespace;                            // materialized views: the tablespace chosen; empty: unchanged
};
// The statements of the changes: storage parameters, tablespace, comment, options, then the
// column comments; empty when nothing changed.
QStringList KvViewChangeScript(const TkvViewChange &Change);

// "DROP VIEW" or "DROP MATERIALIZED VIEW" of Schema.Name, " CASCADE" when asked, and ";".
QStringList KvViewDropScript(bool Materialized, const QString &Schema, const QString &Name, bool Cascade);

// The text a new view or materialized view starts from, naming the schema (the catalogue's, as
// the schema box chose it) and the typed name.
QString KvViewTemplate(bool Materialized, const QString &Schema, const QString &Name);

// REFRESH MATERIALIZED VIEW of Schema.Name, CONCURRENTLY and WITH NO DATA as asked.
QString KvMViewRefreshStatement(const QString &Schema, const QString &Name, bool Concurrently, bool NoData);

// A materialized view made again from a new text, with what the catalogue holds of it.
struct TkvMViewRecreate {
    QString Schema, Name; // the materialized view as it stands
    QString Text;         // the text typed in its place
    QList<QPair<QString, QString>> Indexes; // its indexes: name and CREATE INDEX text
    QString Comment;      // its comment as stored
    // Its privileges as the connection window writes them for script output (GRANT lines, each
    // statement followed by ";").
    QStringList GrantLines;
    QList<QPair<QString, QString>> ColumnComments; // stored column comments: column and comment
    QString OwnerName;
    bool OwnedByUser = true;   // the user who runs the script owns it
    QString Statistics;        // its extended statistics, names joined by ", "
};
// The statements that re-create the materialized view: the DROP, the text (ended by ";"), the
// indexes the text does not create, the comment when the text sets none, and the privileges.
// Lost receives what the script cannot give back: column comments the text does not write, the
// owner (when another role owns it) and extended statistics.
QStringList KvMViewRecreateScript(const TkvMViewRecreate &Recreate, QStringList &Lost);

// The CREATE INDEX statement of a materialized view's index written for another relation: the
// "ON <Target>" of the catalogue's text becomes "ON <NewTarget>".
QString KvRetargetIndex(const QString &IndexDef, const QString &Target, const QString &NewTarget);

// Whether a CREATE ... text creates an index of that name (case as the server folds it).
bool KvTextCreatesIndex(const QString &Text, const QString &IndexName);

// What a view report writes: header values and one record per column (name, type text, length
// text, comment).
struct TkvViewReportData {
    QString Schema, Comment, ViewName, DDL, Cross, CoverCross;
    QList<QStringList> Columns;
};
