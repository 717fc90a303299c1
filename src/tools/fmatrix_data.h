// What the dependency matrix computes without a display: the catalogue statements that find a
// selected object's id and its related objects in pg_depend, the resolution of those ids into
// kinds and names (one statement per selected object), the columns of tables, views and indexes,
// the cross table with its ordered columns and rows, and the page blocks a template is repeated
// in for a large table.
#pragma once

#include "ktooloutput.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class TkvConnection;

// One related object as pg_depend names it and the resolution completes it.
struct TkvMatrixRefObj {
    QString sCatalog; // "pg_class", "pg_proc", ...
    quint32 nOid = 0;
    QString sType;    // "TABLE", "VIEW", ...; empty when not resolved
    QString sName;
    QString sSchema;
    QString sParent;  // the table of a trigger or rule, the package of a package member
    QString sFncArg;  // a routine's argument type names joined by ","
};

// A selected object of the connection window's list, read from the list's fixed places.
struct TkvMatrixItem {
    int Kind = 0;       // object type code (a package body counts as its package)
    QString Name;
    QString Schema;
    QString Table;      // triggers and rules
    QString Args;       // routines: the argument type names joined by ","
    quint32 OID = 0;    // routines and aggregates: the list's object id; 0 unknown
};

// The name a row or column shows: routines with their argument types in parentheses, triggers and
// rules after their table and a period, package members after their package.
QString KvMatrixDisplayName(const QString &Type, const QString &Name, const QString &Parent, const QString &Args);

// The statements, as text (Advanced Server branches included, told by PostgresPlus and the
// version number DBVer as the connection window holds it).
// pg_depend rows of an object: Referenced (the page "OBJECT＼被参照") lists the objects depending
// on it, otherwise those it depends on; parameter :refobjid or :objid. Columns classid, relname,
// objid (or refclassid, relname, refobjid).
QString KvMatrixDependSQL(bool Referenced);
// The id of a selected object of a kind other than a routine: parameters :schema, :objname and,
// for triggers and rules, :table. Empty when the kind has no id here (a package on PostgreSQL).
QString KvMatrixObjectOidSQL(int Kind, bool PostgresPlus, int DBVer);
// Every routine of that schema and name with its argument type names in order (all arguments,
// and the input arguments only): parameters :schema, :objname.
QString KvMatrixRoutineOidSQL();
// The argument type names of one routine in order (all arguments; a type that is gone is named
// by its number): parameter :oid.
QString KvMatrixRoutineArgsSQL();
// The "_RETURN" rule of a view: parameter :view_oid.
QString KvMatrixViewRuleSQL();
// One statement resolving every entry of a known catalogue; empty when none is.
QString KvMatrixResolveSQL(const QList<TkvMatrixRefObj> &Entries, bool PostgresPlus, int DBVer);
// The primary-key column names of a table: parameters :schema, :table.
QString KvMatrixKeyColumnsSQL();
// The columns of a table, view or materialized view (ServerVersion: the server's own number, so
// partitioned and foreign tables are read on the servers that have them), or of an index:
// attname, typname, atttypmod; parameters :schema, :table.
QString KvMatrixColumnsSQL(bool Index, int ServerVersion);

// Fills the entries from the result of KvMatrixResolveSQL: kind, name, schema, parent, arguments;
// a column default becomes its table.
struct TkvMatrixResolvedRow {
    QString Catalog;
    quint32 Oid = 0;
    QString Schema, ObjName, ObjType, ObjSubType, AddInfo, Args;
    quint32 AddOid = 0;
};
void KvMatrixApplyResolved(QList<TkvMatrixRefObj> &Entries, const QList<TkvMatrixResolvedRow> &Rows);

// Reads the catalogue for the matrix over one connection. Errors of the server propagate.
class TkvMatrixReader {
public:
    TkvMatrixReader(TkvConnection *Connection, int DBVer, bool PostgresPlus);
    // The object's id; none when it is not found. A routine is taken by the list's object id when
    // it has one, else by its schema, name and argument type names.
    std::optional<quint32> ObjectOid(const TkvMatrixItem &Item);
    // The argument type names of a routine in order, joined by ",".
    QString RoutineArgs(quint32 Oid);
    // The related objects of an object, resolved (one pg_depend read and one resolution).
    QList<TkvMatrixRefObj> Related(quint32 Oid, bool Referenced);
    // The id of a view's "_RETURN" rule; none when it has none.
    std::optional<quint32> ViewRule(quint32 ViewOid);
    // Columns of a table-like object or an index: name and type text, in order.
    struct Column {
        QString Name, Type;
    };
    QList<Column> Columns(const TkvMatrixItem &Item);
    QStringList KeyColumns(const TkvMatrixItem &Item);
    // Statements sent so far.
    int Statements() const { return FStatements; }

private:
    TkvConnection *FConn;
    int FDBVer;
    bool FPlus;
    int FStatements = 0;
};

// The cross table: cells with a text and an object type code (drawn as the kind's icon). Rows 0
// and 1 and columns 0 and 1 are the headers once finished.
class TkvMatrixTable {
public:
    TkvMatrixTable() { Reset(); }
    // 2 rows, 2 columns, all empty.
    void Reset();
    int RowCount() const { return int(FText.size()); }
    int ColCount() const { return FCols; }
    QString Text(int Row, int Col) const;
    int Kind(int Row, int Col) const;
    void Set(int Row, int Col, const QString &Text, int Kind = -1);
    int AppendRow();
    int AppendCol();
    void InsertRow(int Row);
    void InsertCol(int Col);

    // The column of a related object: the data columns (from 2) are kept in ascending ordinal
    // order of schema + tab + name; an equal text of another kind gets a column of its own after
    // those of that text. A new column gets its schema (row 0), name and kind (row 1).
    int ColumnFor(const QString &Schema, const QString &Name, int Kind);
    // The row of a column name and type on the page "項目＼表", kept in the same order.
    int FieldRowFor(const QString &Name, const QString &Type);
    // At least 3 rows and 3 columns; "(未選択)" in (row 2, column 0) and "(該当なし)" in (row 1,
    // column 2) where those cells are empty, with the image 41.
    void Finish();

    TkvToolRows Rows() const;

private:
    QList<QStringList> FText;
    QList<QList<int>> FKind;
    int FCols = 0;
};

// Adds the matrix row of a selected object on the object pages: its related objects marked "○".
// Row is the row already appended for the object.
void KvMatrixMarkRelated(TkvMatrixTable &Table, int Row, const TkvMatrixItem &Item, const QList<TkvMatrixRefObj> &Related);

// The ranges a template page is repeated in before a table of GridRows by GridCols (headers
// included) is written: the data block of PageRows by PageCols below the first page, then the
// whole height to the right. Rows and columns 1-based, as in the spreadsheet.
struct TkvMatrixBlockCopy {
    int FirstRow, FirstCol, LastRow, LastCol, DestRow, DestCol;
    bool operator==(const TkvMatrixBlockCopy &o) const
    {
        return FirstRow == o.FirstRow && FirstCol == o.FirstCol && LastRow == o.LastRow && LastCol == o.LastCol
               && DestRow == o.DestRow && DestCol == o.DestCol;
    }
};
QList<TkvMatrixBlockCopy> KvMatrixPageCopies(int GridRows, int GridCols, int PageRows, int PageCols);

// The default template of the matrix's spreadsheet: on its first sheet one page of PageRows data
// rows by PageCols data columns under two header rows (names reading upwards) and beside two
// header columns, all cells bordered. Also written beside the program as "xlsdef/kvmatrix.xlsx".
class TkvXlsxBook;
std::unique_ptr<TkvXlsxBook> KvNewMatrixTemplate(int PageRows, int PageCols);
// The page of the template written beside the program: the settings' default page size.
constexpr int kvMatrixTemplateRows = 60;
constexpr int kvMatrixTemplateCols = 30;
