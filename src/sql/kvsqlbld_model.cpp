// The query builder's model: tables, joins, grid rows and their plain operations. The two
// translations live in kvsqlbld_text.cpp.
#include "kvsqlbld_model.h"

#include "ftablelist.h"
#include "kvsub_quote.h"

#include <algorithm>

// Holds the tables, joins and grid rows behind the designer and reports changes through callbacks.
// Adding a table places its box, then fills in schema and columns from the catalogue. Edits reach
// the rows through GridSetEditText and AddColumnsToGrid, which notify the grid and then call
// DesignToSQL. A row is tied to its table only by the alias prefix in its text, so renaming or
// removing a table also touches the rows. The last row serves as the input row, and while
// FSQLDesign is set the rows are left out of table changes.
QString SQLBuildConnectOperator(TkvSQLBuildConnectType Type)
{
    switch (Type) {
    case ctEQ:
        return QStringLiteral("=");
    case ctGT:
        return QStringLiteral(">");
    case ctGE:
        return QStringLiteral(">=");
    case ctLT:
        return QStringLiteral("<");
    case ctLE:
        return QStringLiteral("<=");
    case ctNE:
        return QStringLiteral("!=");
    }
    return QStringLiteral("=");
}

// Only a text whose first character is a double quote is changed, so callers trim first. A doubled
// quote stands for one: "a""b"c gives a"b, the c being dropped. Without a closing quote the rest
// of the text is taken.
QString UnquoteIdent(const QString &Name)
{
    if (!Name.startsWith(u'"'))
        return Name;
    QString result;
    for (qsizetype i = 1; i < Name.size(); ++i) {
        const QChar c = Name[i];
        if (c == u'"') {
            if (i + 1 < Name.size() && Name[i + 1] == u'"') {
                result += u'"';
                ++i;
                continue;
            }
            break; // the closing quote: anything after it is dropped
        }
        result += c;
    }
    return result;
}

// --- TkvSQLBuildTable ---------------------------------------------------------------------------

QString TkvSQLBuildTable::HeaderText() const
{
    return FTableSchema.isEmpty() ? FTableName : FTableSchema + u'.' + FTableName;
}

bool TkvSQLBuildTable::IsSubquery() const
{
    return FTableName.startsWith(u'(') && FTableName.endsWith(u')');
}

// The name the statement refers to the table by: the alias text as typed, else the quoted table
// name. A subquery without an alias yields its whole text, since quoting would turn it into a
// name.
QString TkvSQLBuildTable::Alias() const
{
    if (!FAliasText.isEmpty())
        return FAliasText;
    return IsSubquery() ? FTableName : KvQuoteNamePart(FTableName);
}

// The schema part comes with its dot, ready to stand before the name; a schema of blanks only
// yields nothing.
QString TkvSQLBuildTable::GetSchema() const
{
    const QString schema = FTableSchema.trimmed();
    if (schema.isEmpty())
        return QString();
    // The logon schema's tables too: the text runs in the session, whose path may be one the
    // user set, where the bare name finds a namesake.
    return KvQuoteNamePart(FTableSchema) + u'.';
}

// The prefix for a column of this table. A SELECT or CREATE VIEW always qualifies, giving "a." for
// alias a; the other kinds do so only when the table has an alias text, and a table without an
// owner counts as one of those.
QString TkvSQLBuildTable::GetRefName() const
{
    const bool selectLike =
        FOwner && (FOwner->SQLType() == sqltSelect || FOwner->SQLType() == sqltCreateView);
    if (!selectLike && FAliasText.isEmpty())
        return QString();
    return Alias() + u'.';
}

QString TkvSQLBuildTable::TargetText() const
{
    // A subquery is written as it stands: quoting its text would make it a name.
    QString entry = IsSubquery() ? FTableName : GetSchema() + KvQuoteNamePart(FTableName);
    const QString alias = Alias();
    // An alias is written only when it adds something. Without an alias text, Alias() is the name
    // itself, perhaps quoted, so both the raw and the unquoted form are compared; otherwise the
    // name would be repeated as its own alias.
    if (alias != FTableName && UnquoteIdent(alias) != FTableName)
        entry += u' ' + alias;
    return entry;
}

QStringList TkvSQLBuildTable::Items() const
{
    QStringList items;
    if (FOwner && (FOwner->SQLType() == sqltSelect || FOwner->SQLType() == sqltCreateView))
        items << QStringLiteral("*");
    for (const TkvSQLBuildColumn &c : FColumns)
        items << c.Name;
    return items;
}

// Goes through Items(), so "*" counts as a column in a SELECT or CREATE VIEW and in no other kind.
bool TkvSQLBuildTable::HasColumn(const QString &Column) const
{
    const QStringList items = Items();
    return std::any_of(items.begin(), items.end(), [&](const QString &item) {
        return item.compare(Column, Qt::CaseInsensitive) == 0;
    });
}

// --- TkvSQLGridRow ------------------------------------------------------------------------------

bool TkvSQLGridRow::IsEmpty() const
{
    return std::all_of(Cells.begin(), Cells.end(), [](const QString &c) { return c.isEmpty(); });
}

// --- TkvSQLDesignModel: tables and joins --------------------------------------------------------

TkvSQLDesignModel::TkvSQLDesignModel()
{
    // FRows needs at least one row from the start, because AddColumnsToGrid writes into
    // FRows.back(). The snapshot starts equal, so a first edit that changes nothing is ignored.
    FRows.append(TkvSQLGridRow());
    FRowsSnapshot = FRows;
}

TkvSQLDesignModel::~TkvSQLDesignModel()
{
    FSQLDesign = true; // the destruction regenerates nothing
    // Clear still raises OnDrawingChanged, so a callback that is set must remain callable until
    // here.
    Clear();
}

void TkvSQLDesignModel::NotifyGrid()
{
    if (OnGridChanged)
        OnGridChanged();
}

void TkvSQLDesignModel::NotifyDrawing()
{
    if (OnDrawingChanged)
        OnDrawingChanged();
}

// Applies to boxes placed from now on; existing bounds stay as they are.
void TkvSQLDesignModel::SetDefaultBoxSize(int AWidth, int AHeight)
{
    FDefaultWidth = AWidth;
    FDefaultHeight = AHeight;
}

// Tries a to z, then aa to az, then aaa and so on: a final z becomes a and another a is appended,
// so "ba" is never tried. No candidate repeats, so the search ends once it is past the aliases in
// use.
QString TkvSQLDesignModel::NewAlias() const
{
    QString candidate = QStringLiteral("a");
    for (;;) {
        const bool clash = std::any_of(FTables.begin(), FTables.end(), [&](TkvSQLBuildTable *t) {
            return t->Alias() == candidate;
        });
        if (!clash)
            return candidate;
        if (candidate.endsWith(u'z')) {
            candidate[candidate.size() - 1] = u'a';
            candidate += u'a';
        } else {
            candidate[candidate.size() - 1] = QChar(candidate.back().unicode() + 1);
        }
    }
}

// An empty alias matches every table, and a given one may be quoted or not, in any case. The
// search doesn't stop at a hit: when several tables have the column, the last one added wins.
TkvSQLBuildTable *TkvSQLDesignModel::FindTable(const QString &AAlias, const QString &AColumn) const
{
    TkvSQLBuildTable *found = nullptr;
    for (TkvSQLBuildTable *t : FTables) {
        if (!AAlias.isEmpty() && AAlias.compare(t->Alias(), Qt::CaseInsensitive) != 0 &&
            AAlias.compare(UnquoteIdent(t->Alias()), Qt::CaseInsensitive) != 0)
            continue;
        if (t->HasColumn(AColumn))
            found = t;
    }
    return found;
}

TkvSQLBuildTable *TkvSQLDesignModel::AddTable(const QString &ATableName)
{
    return AddTable(ATableName, IsSelectLike() ? NewAlias() : QString());
}

// Tries places row by row from (16, 16) until the box overlaps no other. With an area width of 400
// the left edges are 16, 166 and 316; 466 is past the width, so the next try is at 16, 176 lower.
// Only the left edge is tested, so a box may reach beyond the area's right side.
void TkvSQLDesignModel::PlaceTable(TkvSQLBuildTable *ATable) const
{
    QRect candidate(16, 16, FDefaultWidth, FDefaultHeight);
    for (;;) {
        const auto other = std::find_if(FTables.begin(), FTables.end(), [&](TkvSQLBuildTable *t) {
            return t != ATable && t->Bounds().intersects(candidate);
        });
        if (other == FTables.end())
            break;
        candidate.moveLeft(candidate.left() + 150);
        if (candidate.left() > FAreaWidth)
            candidate.moveTo(16, candidate.top() + 176);
    }
    ATable->SetBounds(candidate);
}

// Splits "schema.name" at the first "." outside double quotes; each part is trimmed and
// unquoted. Without a "." the schema is empty.
static bool SplitTableName(const QString &Text, QString &Schema, QString &Name)
{
    bool quoted = false;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        // A doubled quote inside a quoted name flips the flag twice and leaves it as it was. For
        // "x.y".t the first dot is skipped, giving schema x.y and name t.
        if (c == u'"')
            quoted = !quoted;
        else if (c == u'.' && !quoted) {
            Schema = UnquoteIdent(Text.left(i).trimmed());
            Name = UnquoteIdent(Text.mid(i + 1).trimmed());
            return true;
        }
    }
    Schema.clear();
    Name = UnquoteIdent(Text.trimmed());
    return false;
}

TkvSQLBuildTable *TkvSQLDesignModel::AddTable(const QString &ATableName, const QString &AAlias)
{
    auto *table = new TkvSQLBuildTable(this);
    FTables.append(table);
    table->FAliasText = AAlias;
    table->FPrevAliasName = AAlias;
    // The table is already in FTables, so PlaceTable has to leave it out of its overlap test.
    PlaceTable(table);
    NotifyDrawing();
    if (FCatalog)
        FillTable(table, ATableName);
    // Without an alias text the effective alias comes from the table name, which is known only
    // after FillTable. ChangeAlias needs this value to find the old prefix in the rows.
    table->FPrevAliasName = table->Alias();
    NotifyDrawing();
    return table;
}

void TkvSQLDesignModel::FillTable(TkvSQLBuildTable *ATable, const QString &AName)
{
    const QString name = AName.trimmed();
    if (name.startsWith(u'(') && name.endsWith(u')')) {
        // A subquery: its result columns are described, never fetched; a failure leaves the box
        // with "*" only.
        ATable->FTableName = name;
        ATable->FTableSchema.clear();
        QList<TkvSQLBuildColumn> columns;
        QString error;
        // The outer parentheses are cut off, so the catalogue gets the bare query.
        if (FCatalog->DescribeQuery(name.mid(1, name.size() - 2), columns, error))
            ATable->FColumns = columns;
        else if (OnWarning)
            OnWarning(error); // the user learns why the box has no columns
        return;
    }
    QString schema, table;
    // Only a name without a dot falls back to the logon schema; a written schema is kept.
    if (!SplitTableName(name, schema, table))
        schema = FCatalog->LogonSchema();
    ATable->FTableSchema = schema;
    ATable->FTableName = table;
    ATable->FColumns = FCatalog->ReadColumns(schema, table);
}

// The model owns the join from here on and deletes it in RemoveConnect, RemoveTable or Clear.
// Duplicates aren't looked for, and DesignToSQL isn't called here, unlike in RemoveTable.
TkvSQLBuildConnect *TkvSQLDesignModel::AddConnect(TkvSQLBuildTable *AFrom, TkvSQLBuildTable *ATo,
                                                  const QString &AFromColumn,
                                                  const QString &AToColumn)
{
    auto *connect = new TkvSQLBuildConnect(AFrom, ATo, AFromColumn, AToColumn);
    FConnects.append(connect);
    NotifyDrawing();
    return connect;
}

void TkvSQLDesignModel::RemoveConnect(TkvSQLBuildConnect *AConnect)
{
    // The join is deleted only if it was in the list, so a pointer that was already removed is
    // ignored rather than deleted twice.
    if (FConnects.removeOne(AConnect)) {
        delete AConnect;
        NotifyDrawing();
    }
}

void TkvSQLDesignModel::RemoveTable(TkvSQLBuildTable *ATable)
{
    if (!FTables.contains(ATable))
        return;
    if (FSelected == ATable)
        FSelected = nullptr;
    // Runs backwards, so removing an entry doesn't shift those still to be visited. The joins must
    // go before the table, as they point to it.
    for (qsizetype i = FConnects.size() - 1; i >= 0; --i) {
        TkvSQLBuildConnect *c = FConnects[i];
        if (c->FromTable == ATable || c->ToTable == ATable) {
            FConnects.removeAt(i);
            delete c;
        }
    }
    FTables.removeOne(ATable);
    if (!FSQLDesign) {
        // The rows of the table go with it; the input row stays.
        const QString prefix = ATable->Alias() + u'.';
        // Starts at the last but one row to spare the input row. A SELECT or CREATE VIEW loses the
        // rows whose field begins with the alias, such as "a.id" for a; for the other kinds all
        // rows go.
        for (qsizetype r = FRows.size() - 2; r >= 0; --r) {
            if (!IsSelectLike() || FRows[r][gcField].trimmed().startsWith(prefix))
                FRows.removeAt(r);
        }
        NotifyGrid();
    }
    // Deleted only after its alias has served to find the rows; when the drawing is notified,
    // neither FTables nor a join refers to it.
    delete ATable;
    NotifyDrawing();
    DesignToSQL();
}

void TkvSQLDesignModel::Clear()
{
    FSelected = nullptr;
    qDeleteAll(FConnects);
    FConnects.clear();
    // The flag is saved rather than simply reset because the destructor and SetSQLType call with
    // it already set. While it is set, RemoveTable leaves the grid rows alone, so a caller that
    // wants them gone calls ClearGrid too.
    const bool design = FSQLDesign;
    FSQLDesign = true; // removing the boxes one by one regenerates nothing
    while (!FTables.isEmpty())
        RemoveTable(FTables.front());
    FSQLDesign = design;
    NotifyDrawing();
}

void TkvSQLDesignModel::ChangeAlias(TkvSQLBuildTable *ATable, const QString &ANewAliasText)
{
    if (!FTables.contains(ATable))
        return;
    ATable->FAliasText = ANewAliasText;
    const QString newAlias = ATable->Alias();
    // Compares effective aliases, not typed texts: emptying the alias field falls back to the
    // table name, which counts as a change only if it differs from the previous alias.
    if (newAlias == ATable->FPrevAliasName)
        return;
    if (!FSQLDesign && !ATable->FPrevAliasName.isEmpty()) {
        const QString oldPrefix = ATable->FPrevAliasName + u'.';
        const QString newPrefix = newAlias + u'.';
        for (TkvSQLGridRow &row : FRows) {
            row[gcField].replace(oldPrefix, newPrefix, Qt::CaseInsensitive);
            row[gcCondition].replace(oldPrefix, newPrefix, Qt::CaseInsensitive);
        }
        // Stored before the callbacks run, so a nested call with the same alias returns at the
        // comparison above.
        ATable->FPrevAliasName = newAlias;
        NotifyGrid();
        DesignToSQL();
        return;
    }
    // While FSQLDesign is set, or when there was no previous alias, the rows stay untouched and
    // the alias is only remembered for the next change.
    ATable->FPrevAliasName = newAlias;
}

// --- Grid ---------------------------------------------------------------------------------------

QString TkvSQLDesignModel::Cell(int Row, int Col) const
{
    if (Row < 0 || Row >= FRows.size() || Col < 0 || Col >= gcColumnCount)
        return QString();
    return FRows[Row][Col];
}

// Stores the text only: no notification, no new input row and no rewritten statement.
// GridSetEditText is the path for an edit by the user.
void TkvSQLDesignModel::SetCell(int Row, int Col, const QString &Text)
{
    if (Row < 0 || Row >= FRows.size() || Col < 0 || Col >= gcColumnCount)
        return;
    FRows[Row][Col] = Text;
}

void TkvSQLDesignModel::AppendEmptyRow()
{
    FRows.append(TkvSQLGridRow());
}

void TkvSQLDesignModel::ClearGrid()
{
    FRows.clear();
    AppendEmptyRow();
    NotifyGrid();
}

QString TkvSQLDesignModel::ColumnHeader(int Col) const
{
    switch (Col) {
    case gcField:
        return QStringLiteral("項目名/式");
    case gcAlias:
        return IsSelectLike() ? QStringLiteral("別名") : QStringLiteral("値");
    case gcShow:
        return QStringLiteral("表示");
    case gcSort:
        return QStringLiteral("ソート");
    case gcSortOrder:
        return QStringLiteral("ソート順序");
    case gcGroup:
        return QStringLiteral("グルーピング");
    case gcCondition:
        return QStringLiteral("抽出条件");
    default:
        return QString();
    }
}

bool TkvSQLDesignModel::ColumnInUse(int Col) const
{
    switch (FSQLType) {
    case sqltNone:
        return Col == gcField;
    case sqltSelect:
    case sqltCreateView:
        return Col >= 0 && Col < gcColumnCount;
    case sqltInsert:
        return Col == gcField || Col == gcAlias;
    case sqltUpdate:
        return Col == gcField || Col == gcAlias || Col == gcCondition;
    case sqltDelete:
        return Col == gcField || Col == gcCondition;
    }
    return false;
}

// The show column falls to the default and is refused here; ShowColumnEditable answers for it.
bool TkvSQLDesignModel::CanEditCell(int Row, int Col) const
{
    if (Row < 0 || Row >= FRows.size())
        return false;
    switch (Col) {
    case gcField:
        return true;
    case gcAlias:
        return IsSelectLike() || FSQLType == sqltInsert || FSQLType == sqltUpdate;
    case gcSort:
    case gcSortOrder:
    case gcGroup:
        return IsSelectLike();
    case gcCondition:
        return IsSelectLike() || FSQLType == sqltUpdate || FSQLType == sqltDelete;
    default:
        return false;
    }
}

bool TkvSQLDesignModel::ShowColumnEditable() const
{
    return IsSelectLike();
}

void TkvSQLDesignModel::GridSetEditText(int Row, int Col, const QString &Text)
{
    if (Row < 0 || Row >= FRows.size() || Col < 0 || Col >= gcColumnCount)
        return;
    FRows[Row][Col] = Text;
    // Nothing is regenerated when the whole grid equals the snapshot, as when a cell is left
    // without a change.
    if (FRows == FRowsSnapshot)
        return;
    TkvSQLGridRow &row = FRows[Row];
    // Sort and sort order are emptied together, since neither has a meaning alone.
    if (Col == gcSort && row[gcSort].isEmpty())
        row[gcSortOrder].clear();
    else if (Col == gcSortOrder && row[gcSortOrder].isEmpty())
        row[gcSort].clear();
    // Text in the field or alias cell turns the input row into a data row, shown by default unless
    // the show cell itself is being edited, and a new input row follows. The row reference may
    // dangle after the append, so it must not be used below.
    if (Row == FRows.size() - 1 && (!row[gcField].isEmpty() || !row[gcAlias].isEmpty())) {
        if (IsSelectLike() && Col != gcShow)
            row.SetShown(true);
        AppendEmptyRow();
    }
    NotifyGrid();
    DesignToSQL();
    // Taken last, so that it includes the cleared partner cell and the appended row.
    FRowsSnapshot = FRows;
}

QStringList TkvSQLDesignModel::SortTypes()
{
    // The empty first entry lets the user take the sort back.
    return {QString(), QStringLiteral("昇順"), QStringLiteral("降順")};
}

QStringList TkvSQLDesignModel::GroupTypes()
{
    return {QString(),
            QStringLiteral("GROUP BY"),
            QStringLiteral("HAVING"),
            QStringLiteral("AVG"),
            QStringLiteral("COUNT"),
            QStringLiteral("MAX"),
            QStringLiteral("MIN"),
            QStringLiteral("STDDEV"),
            QStringLiteral("STDDEV_POP"),
            QStringLiteral("STDDEV_SAMP"),
            QStringLiteral("SUM"),
            QStringLiteral("VAR_POP"),
            QStringLiteral("VAR_SAMP"),
            QStringLiteral("VARIANCE")};
}

// The grid text of a column item of a box: its prefix and the quoted column, or "*".
static QString ColumnItemText(const TkvSQLBuildTable *Table, const QString &Item)
{
    // "*" must stay unquoted, or it would name a column: alias a gives a.* for it.
    return Table->GetRefName() + (Item == QLatin1String("*") ? Item : KvQuoteNamePart(Item));
}

QStringList TkvSQLDesignModel::PickListItems(int Col) const
{
    switch (Col) {
    case gcField: {
        QStringList items;
        for (const TkvSQLBuildTable *t : FTables)
            for (const QString &item : t->Items())
                items << ColumnItemText(t, item);
        return items;
    }
    case gcSort:
        return SortTypes();
    case gcGroup:
        return GroupTypes();
    default:
        return {};
    }
}

void TkvSQLDesignModel::AddColumnsToGrid(TkvSQLBuildTable *ATable, const QStringList &AItems,
                                         bool ByDrop)
{
    if (!FTables.contains(ATable) || AItems.isEmpty())
        return;
    for (const QString &item : AItems) {
        // Fetched anew for each item, because AppendEmptyRow may move the rows in memory.
        TkvSQLGridRow &row = FRows.back();
        row[gcField] = ColumnItemText(ATable, item);
        row[gcAlias].clear();
        row.SetShown(IsSelectLike());
        row[gcSortOrder].clear();
        row[gcCondition].clear();
        // Without a drop, a sort or grouping already chosen in the input row is kept for the first
        // item; the following items start from fresh rows.
        if (ByDrop) {
            row[gcSort].clear();
            row[gcGroup].clear();
        }
        AppendEmptyRow();
    }
    NotifyGrid();
    DesignToSQL();
}

void TkvSQLDesignModel::SetSQLType(TkvSQLType Value)
{
    if (Value == FSQLType)
        return;
    FSQLType = Value;
    // Outside a design update, a new kind starts from nothing: boxes, joins, rows and text are
    // dropped and the editor is told to empty itself. With FSQLDesign already set, only the kind
    // changes and the content stays.
    if (!FSQLDesign) {
        FSQLDesign = true;
        Clear();
        ClearGrid();
        FSQLText.clear();
        FSaveSQL.clear();
        FSQLDesign = false;
        if (OnSQLText)
            OnSQLText(QString());
    }
    NotifyGrid(); // the header of column 1 and the style of column 2 follow the kind
}
