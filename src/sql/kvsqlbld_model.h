// The query builder's model: the table boxes of the drawing (as plain values: names, alias, the
// column list, position and size), the joins between them, the rows of the column grid and the
// kind of statement being built; and the two translations between that model and the SQL text
// (DesignToSQL and SQLToDesign). No widgets live here: the builder control draws the model, the
// SQL window's grid and editor show its rows and text, and the join dialog edits one join of it.
//
// Column lists come through TkvSQLBuildCatalog, which the host fills from the server's catalogue;
// a subquery box is described (prepared, never run) through the same interface.
#pragma once

#include "kvsub_sqlparse.h" // TkvSQLType

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class TkvSQLDesignModel;

// Comparison of a join (what the ordinals are stored as).
enum TkvSQLBuildConnectType { ctEQ = 0, ctGT, ctGE, ctLT, ctLE, ctNE };

// Kind of a join. jtLeftOuter keeps every row of the from-table, jtRightOuter every row of the
// to-table, jtFullOuter of both.
enum TkvSQLBuildJoinType { jtInner = 0, jtLeftOuter, jtRightOuter, jtFullOuter };

// Mouse state of the drawing; only dsNormal and dsMoving are ever set.
enum TkvDesignState {
    dsNormal = 0,
    dsSizing,
    dsMoving,
    dsMultiSelect,
    dsSelecting,
    dsShapeCreating,
    dsShapeCreatingL,
    dsRelationing,
    dsRelationSizingC,
    dsRelationSizingL,
    dsScroll,
    dsCopySelecting
};

// The operator text of a join condition: "=", ">", ">=", "<", "<=", "!=".
QString SQLBuildConnectOperator(TkvSQLBuildConnectType Type);

// Undoes one quoted identifier: a name that does not begin with '"' is returned unchanged;
// otherwise the text up to the matching closing quote, doubled quotes made single (anything after
// the closing quote is dropped).
QString UnquoteIdent(const QString &Name);

// One column of a table box.
struct TkvSQLBuildColumn {
    QString Name;     // as the catalogue spells it (unquoted)
    bool Key = false; // part of the primary key (drawn in bold)
    QString TypeName; // data type as the catalogue names it; may be empty
};

// Reads what the model needs from the server. The host implements it over its connection; the
// model never opens a query of its own.
class TkvSQLBuildCatalog {
public:
    virtual ~TkvSQLBuildCatalog() = default;
    // The logon schema (the connection's default schema); a table in it is written unqualified.
    virtual QString LogonSchema() const = 0;
    // The columns of Schema.Name in catalogue order, with their key flags. Empty when the table
    // is unknown. Errors of the server are thrown (TkvDBError or similar) and reach the caller
    // of AddTable; the box stays in the drawing with what it had.
    virtual QList<TkvSQLBuildColumn> ReadColumns(const QString &Schema, const QString &Name) = 0;
    // The result columns of a subquery (the text between its parentheses), found by preparing
    // and describing it, never by running it. On failure returns false and says why in Error;
    // the user's transaction must stay intact (the host rolls back to a savepoint of its own).
    virtual bool DescribeQuery(const QString &SQL, QList<TkvSQLBuildColumn> &Columns,
                               QString &Error) = 0;
};

// One table box of the drawing.
class TkvSQLBuildTable {
public:
    explicit TkvSQLBuildTable(TkvSQLDesignModel *AOwner) : FOwner(AOwner) {}

    TkvSQLDesignModel *Owner() const { return FOwner; }

    QString TableSchema() const { return FTableSchema; }
    void SetTableSchema(const QString &Value) { FTableSchema = Value; }
    // For a subquery box the whole parenthesised text.
    QString TableName() const { return FTableName; }
    void SetTableName(const QString &Value) { FTableName = Value; }
    // The header text: schema "." name, or the name alone when the schema is empty.
    QString HeaderText() const;
    bool IsSubquery() const;

    // The text of the alias edit as the user typed it (may be empty).
    QString AliasText() const { return FAliasText; }
    // Sets the alias edit's text without renaming anything in the grid (use
    // TkvSQLDesignModel::ChangeAlias for the user's edit).
    void SetAliasText(const QString &Value) { FAliasText = Value; }
    // The alias used in SQL: the alias text, or the quoted table name when that is empty.
    QString Alias() const;
    // The schema prefix of the table in SQL: empty for no schema (a subquery), otherwise the
    // quoted schema and ".", the logon schema's included.
    QString GetSchema() const;
    // The column prefix: the alias and "." (SELECT, CREATE VIEW); for the other kinds empty when
    // the alias text is empty.
    QString GetRefName() const;
    // The table as written after FROM, INSERT INTO, UPDATE or DELETE FROM: GetSchema, the quoted
    // name (the text itself for a subquery), and the alias when it differs from the name.
    QString TargetText() const;

    // The columns in catalogue order (without "*").
    const QList<TkvSQLBuildColumn> &Columns() const { return FColumns; }
    void SetColumns(const QList<TkvSQLBuildColumn> &Value) { FColumns = Value; }
    // The items of the column list: "*" first for SELECT and CREATE VIEW, then the columns.
    QStringList Items() const;
    bool HasColumn(const QString &Column) const; // ignoring case, "*" included when listed

    // Bounds in the drawing's unscrolled coordinates.
    int Left = 16;
    int Top = 16;
    int Width = 120;
    int Height = 120;
    QRect Bounds() const { return QRect(Left, Top, Width, Height); }

    // Further conditions of the ON clause that outer-joins this table (other than column
    // comparisons with another table), as read back from the text. They stay in the ON clause
    // while the table is outer-joined; moved to WHERE they would drop the rows the join keeps.
    QString JoinFilter;
    void SetBounds(const QRect &R)
    {
        Left = R.left();
        Top = R.top();
        Width = R.width();
        Height = R.height();
    }

private:
    friend class TkvSQLDesignModel;
    TkvSQLDesignModel *FOwner;
    // The names as the catalogue holds them (a subquery's text as written): the statement names
    // them so that the server reads back exactly these names, and so are the box's columns.
    QString FTableSchema;
    QString FTableName;
    QString FAliasText;
    QString FPrevAliasName; // the alias before the current edit
    QList<TkvSQLBuildColumn> FColumns;
};

// One join between two column items of two boxes.
class TkvSQLBuildConnect {
public:
    TkvSQLBuildConnect(TkvSQLBuildTable *AFrom, TkvSQLBuildTable *ATo, const QString &AFromColumn,
                       const QString &AToColumn)
        : FromTable(AFrom), ToTable(ATo), FromColumn(AFromColumn), ToColumn(AToColumn)
    {
    }
    TkvSQLBuildTable *FromTable;
    TkvSQLBuildTable *ToTable;
    QString FromColumn; // column names as listed in the boxes
    QString ToColumn;
    TkvSQLBuildConnectType ConnectType = ctEQ;
    TkvSQLBuildJoinType JoinType = jtInner;
};

// The condition of one "JOIN ... ON" clause as read back from text.
struct TkvSQLJoinClause {
    int TableIndex = 0; // the joined table among the tables of the FROM clause
    TkvSQLBuildJoinType Type = jtInner;
    QString Condition;
    QStringList Tokens; // the condition taken apart as a WHERE clause is
};

// The column grid's columns.
enum TkvSQLGridColumn {
    gcField = 0,     // "項目名/式": column or expression
    gcAlias = 1,     // "別名" (SELECT, CREATE VIEW) / "値" (the other kinds)
    gcShow = 2,      // "表示": "1" when checked
    gcSort = 3,      // "ソート": "", "昇順" or "降順"
    gcSortOrder = 4, // "ソート順序"
    gcGroup = 5,     // "グルーピング": "", "GROUP BY", "HAVING" or an aggregate
    gcCondition = 6, // "抽出条件": operator and operand
    gcColumnCount = 7
};

// One data row of the column grid; the texts as the grid's cells hold them.
struct TkvSQLGridRow {
    std::array<QString, gcColumnCount> Cells;
    QString &operator[](int Col) { return Cells[Col]; }
    const QString &operator[](int Col) const { return Cells[Col]; }
    bool Shown() const { return Cells[gcShow] == QLatin1String("1"); }
    void SetShown(bool Value) { Cells[gcShow] = Value ? QStringLiteral("1") : QString(); }
    bool IsEmpty() const;
    bool operator==(const TkvSQLGridRow &Other) const { return Cells == Other.Cells; }
};

// The model of the query builder: tables, joins, grid rows, statement kind and the translations.
class TkvSQLDesignModel {
public:
    TkvSQLDesignModel();
    ~TkvSQLDesignModel();
    TkvSQLDesignModel(const TkvSQLDesignModel &) = delete;
    TkvSQLDesignModel &operator=(const TkvSQLDesignModel &) = delete;

    // --- Host links -----------------------------------------------------------------------
    TkvSQLBuildCatalog *Catalog() const { return FCatalog; }
    void SetCatalog(TkvSQLBuildCatalog *Value) { FCatalog = Value; }
    // Advanced Server: outer joins are written in the "(+)" notation there; plain PostgreSQL
    // gets ANSI "LEFT JOIN / RIGHT JOIN / FULL JOIN ... ON".
    bool OracleOuterJoin() const { return FOracleOuterJoin; }
    void SetOracleOuterJoin(bool Value) { FOracleOuterJoin = Value; }
    // Called after the model wrote new SQL text (the host puts it into its editor).
    std::function<void(const QString &)> OnSQLText;
    // Called when the grid rows changed (the host refreshes its grid).
    std::function<void()> OnGridChanged;
    // Called when tables or joins were added, removed or rebuilt (the host redraws).
    std::function<void()> OnDrawingChanged;
    // Called with the warning for SQL the builder cannot show, and with the server's reason when
    // a subquery box could not be described; the host shows it (OK button).
    std::function<void(const QString &)> OnWarning;

    // --- Statement --------------------------------------------------------------------------
    TkvSQLType SQLType() const { return FSQLType; }
    // Changing the kind wipes drawing, grid and text unless SQLDesign is set.
    void SetSQLType(TkvSQLType Value);
    // The view name of CREATE VIEW: as read from a statement, each part of a qualified name as
    // the server reads it (an unquoted part folded to lower case) joined by "."; or as the user
    // typed it. While it is the name read, the statement names exactly that view; a typed name
    // is quoted as typed.
    QString ViewName() const { return FViewName; }
    void SetViewName(const QString &Value) { FViewName = Value; }
    // True while a translation runs; then both translations do nothing and a kind change keeps
    // the drawing. The host sets it around its switch between SELECT and CREATE VIEW.
    bool SQLDesign() const { return FSQLDesign; }
    void SetSQLDesign(bool Value) { FSQLDesign = Value; }
    // The text as it stood after the last translation in either direction; the drawing is in
    // step with the editor while the editor's text equals it.
    QString SaveSQL() const { return FSaveSQL; }
    bool InStep(const QString &EditorText) const { return EditorText == FSaveSQL; }
    // The last text DesignToSQL wrote (the editor's text when the host keeps it in step).
    QString SQLText() const { return FSQLText; }

    // --- Tables and joins ---------------------------------------------------------------------
    const QList<TkvSQLBuildTable *> &Tables() const { return FTables; }
    const QList<TkvSQLBuildConnect *> &Connects() const { return FConnects; }
    TkvSQLBuildTable *Selected() const { return FSelected; }
    void SetSelected(TkvSQLBuildTable *Value) { FSelected = Value; }

    // Width of the visible drawing, used to place new boxes (they wrap to the next band there).
    int AreaWidth() const { return FAreaWidth; }
    void SetAreaWidth(int Value) { FAreaWidth = Value; }
    // Size of a new box before placement (the control knows its font's heights).
    void SetDefaultBoxSize(int AWidth, int AHeight);

    // Adds a table with a new alias (SELECT, CREATE VIEW) or none (the other kinds).
    TkvSQLBuildTable *AddTable(const QString &ATableName);
    // Adds, places and fills a table box; "schema.name", "name" (logon schema) or a parenthesised
    // subquery. The text is not regenerated; call DesignToSQL once after adding.
    TkvSQLBuildTable *AddTable(const QString &ATableName, const QString &AAlias);
    // Removes a table: its joins, its grid rows (SELECT/CREATE VIEW: rows whose field begins with
    // its alias and "."; the other kinds: every row), then DesignToSQL.
    void RemoveTable(TkvSQLBuildTable *ATable);
    // Makes a join (ctEQ, jtInner) and appends it to Connects.
    TkvSQLBuildConnect *AddConnect(TkvSQLBuildTable *AFrom, TkvSQLBuildTable *ATo,
                                   const QString &AFromColumn, const QString &AToColumn);
    void RemoveConnect(TkvSQLBuildConnect *AConnect);
    // Clears the selection, frees every join and every table (the grid is left alone).
    void Clear();

    // The next free alias: "a" ... "z", "aa" ... "az", "aaa" ...
    QString NewAlias() const;
    // The last table whose alias equals AAlias (any when empty; ignoring case) and whose column
    // list holds AColumn (ignoring case); nullptr when none.
    TkvSQLBuildTable *FindTable(const QString &AAlias, const QString &AColumn) const;
    // The user's edit of a table's alias: renames "old." to "new." in the grid's field and
    // condition columns (ignoring case) and regenerates the text.
    void ChangeAlias(TkvSQLBuildTable *ATable, const QString &ANewAliasText);

    // --- Grid ---------------------------------------------------------------------------------
    // The data rows; the last one is always the empty input row.
    const QList<TkvSQLGridRow> &Rows() const { return FRows; }
    int RowCount() const { return FRows.size(); }
    QString Cell(int Row, int Col) const;
    // Writes a cell without applying any rule (the grid's own write).
    void SetCell(int Row, int Col, const QString &Text);
    // Empties the grid: one empty input row.
    void ClearGrid();
    // The header of grid column Col for the current kind ("別名" or "値" for column 1).
    QString ColumnHeader(int Col) const;
    // Whether column Col is used by the current kind (others are drawn greyed).
    bool ColumnInUse(int Col) const;
    // Whether the user may edit cell (Row, Col) in the in-place editor.
    bool CanEditCell(int Row, int Col) const;
    // Whether column 2 is a check box the user can toggle (SELECT, CREATE VIEW).
    bool ShowColumnEditable() const;
    // The user edited cell (Row, Col) (the value is already written): the sort rule, a new input
    // row after the last, then DesignToSQL.
    void GridSetEditText(int Row, int Col, const QString &Text);
    // Pick-list entries of a column (0: every column item of every table, 3: sort types, 5:
    // grouping entries).
    QStringList PickListItems(int Col) const;
    static QStringList SortTypes();
    static QStringList GroupTypes();
    // Turns column items of a table into grid rows, then DesignToSQL. ByDrop also empties the
    // sort and grouping cells of the filled rows (the double click leaves them).
    void AddColumnsToGrid(TkvSQLBuildTable *ATable, const QStringList &AItems, bool ByDrop);

    // --- Translations ---------------------------------------------------------------------------
    // Writes the statement from the drawing and the grid; returns the text (also OnSQLText).
    QString DesignToSQL();
    // Reads EditorText back into drawing and grid; nothing when it equals SaveSQL. Returns false
    // when the text was refused (the warning went to OnWarning).
    bool SQLToDesign(const QString &EditorText);

private:
    void NotifyGrid();
    void NotifyDrawing();
    void PlaceTable(TkvSQLBuildTable *ATable) const;
    void FillTable(TkvSQLBuildTable *ATable, const QString &AName);
    bool IsSelectLike() const { return FSQLType == sqltSelect || FSQLType == sqltCreateView; }
    void AppendEmptyRow();
    QString BuildSQL();
    void ReadConditions(QStringList Tokens, bool Having, const TkvSQLBuildTable *Joined,
                        TkvSQLBuildJoinType JoinedType);
    void ReadStatement(const TkvParseList &Items, const TkvParseList &Tables,
                       const TkvParseList &OrderBy, const QStringList &Where,
                       const QStringList &GroupBy, const QStringList &Having,
                       const QList<TkvSQLJoinClause> &Joins);
    void PlaceCondition(const QString &L, const QString &O, const QString &R, bool Having);
    friend class TkvSQLBuildTable;

    TkvSQLType FSQLType = sqltSelect;
    QList<TkvSQLBuildTable *> FTables;
    QList<TkvSQLBuildConnect *> FConnects;
    QList<TkvSQLGridRow> FRows;
    QList<TkvSQLGridRow> FRowsSnapshot;
    TkvSQLBuildCatalog *FCatalog = nullptr;
    TkvSQLBuildTable *FSelected = nullptr;
    QString FSaveSQL;
    QString FSQLText;
    QString FViewName;
    QStringList FViewNameRead; // the parts of the name read from the statement
    bool FSQLDesign = false;
    bool FOracleOuterJoin = false;
    int FAreaWidth = 1024;
    int FDefaultWidth = 120;
    int FDefaultHeight = 120;
};
