// The query builder's translations: DesignToSQL writes the statement from the drawing and the
// grid, SQLToDesign reads a statement back into them.
#include "kvsqlbld_model.h"

#include "ftablelist.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_sqlformat.h"

#include <QMap>
#include <QRegularExpression>

#include <algorithm>

namespace {

// The entries of the sort and grouping pick lists that the translations look for.
const QString kAscending = TkvSQLDesignModel::SortTypes()[1];
const QString kDescending = TkvSQLDesignModel::SortTypes()[2];
// BuildSQL tells clause roles from aggregates with these two entries. A grouping cell with any
// other non-blank text is taken as a function name and wrapped around the field, while these two
// leave the field plain and send its text to GROUP BY or HAVING.
const QString kGroupBy = TkvSQLDesignModel::GroupTypes()[1];
const QString kHaving = TkvSQLDesignModel::GroupTypes()[2];
const QString kRefused = QStringLiteral("この SQL は、SQLビルダ上に表示する事は出来ません。");

// Blanks alone count as empty here, but the callers write the cell untrimmed once it passes. Use
// it instead of isEmpty() when deciding whether a cell takes part in the statement.
bool Filled(const QString &Text)
{
    return !Text.trimmed().isEmpty();
}

// Guard that holds SQLDesign for the length of a translation and clears it also on exceptions.
class TDesignGuard {
public:
    // DesignToSQL and SQLToDesign both return at once while the flag is set, so a change made by
    // one translation cannot start the other halfway through. The flag is cleared unconditionally
    // at the end, so guards must not be nested on one model.
    explicit TDesignGuard(TkvSQLDesignModel &Model) : FModel(Model) { FModel.SetSQLDesign(true); }
    ~TDesignGuard() { FModel.SetSQLDesign(false); }

private:
    TkvSQLDesignModel &FModel;
};

// A join's condition in the WHERE form of the drawing: prefixes, quoted columns, the operator,
// and the "(+)" marks when Oracle-style outer joins are written.
QString ConnectCondition(const TkvSQLBuildConnect *C, bool OracleMarks)
{
    // The prefix from GetRefName is put directly before the column with nothing between them, so
    // it has to bring its own dot.
    QString text = C->FromTable->GetRefName() + KvQuoteNamePart(C->FromColumn);
    // The mark goes on the column of the side that may lack a matching row. A right outer join
    // keeps the to-table and gives "a.id(+) = b.id"; a left outer join gives "a.id = b.id(+)".
    // ReadConditions relies on the same placement when it reads the marks back.
    if (OracleMarks && C->JoinType == jtRightOuter)
        text += QStringLiteral("(+)");
    text += u' ' + SQLBuildConnectOperator(C->ConnectType) + u' ';
    text += C->ToTable->GetRefName() + KvQuoteNamePart(C->ToColumn);
    if (OracleMarks && C->JoinType == jtLeftOuter)
        text += QStringLiteral("(+)");
    return text;
}

// The ANSI join keyword for a join when Joined is the table being added to the FROM chain.
QString AnsiJoinWord(const TkvSQLBuildConnect *C, const TkvSQLBuildTable *Joined)
{
    // The drawing's direction and the order in which tables enter the chain are independent, so
    // the keyword depends on which end is being added. For a left outer join from a to b, adding b
    // after a gives "a LEFT JOIN b", and adding a after b gives "b RIGHT JOIN a". Both keep the
    // rows of a.
    switch (C->JoinType) {
    case jtInner:
        return QStringLiteral("INNER JOIN");
    case jtFullOuter:
        return QStringLiteral("FULL JOIN");
    case jtLeftOuter: // the from-table keeps its rows
        return C->ToTable == Joined ? QStringLiteral("LEFT JOIN") : QStringLiteral("RIGHT JOIN");
    case jtRightOuter: // the to-table keeps its rows
        return C->FromTable == Joined ? QStringLiteral("LEFT JOIN") : QStringLiteral("RIGHT JOIN");
    }
    return QStringLiteral("INNER JOIN");
}

// The view name as written: "schema.view" is quoted per part. Read holds the parts of the name
// read from a statement: while Name is still that name, each part is named exactly.
QString QuotedViewName(const QString &Name, const QStringList &Read)
{
    // The parts matter when a name itself holds a dot. A view read as the single part a.b must
    // come back as one quoted name, which the split at the dot further down would turn into schema
    // a and view b. Once the name has been edited it no longer equals the joined parts, and the
    // text alone decides.
    if (!Read.isEmpty() && Name == Read.join(u'.')) {
        QStringList parts;
        for (const QString &p : Read)
            parts << KvQuoteNamePart(p);
        return parts.join(u'.');
    }
    if (IsQuotedIdent(Name))
        return Name;
    const qsizetype dot = Name.indexOf(u'.');
    // With no dot, or with one in first place, there is no schema to separate and the whole text
    // is quoted as one name. Otherwise the first dot divides it, so further dots stay inside the
    // view name.
    if (dot <= 0)
        return QuoteIdent(Name);
    return QuoteIdent(Name.left(dot)) + u'.' + QuoteIdent(Name.mid(dot + 1));
}

// Removes the last Count characters of the last line.
void DropTail(QStringList &Lines, int Count)
{
    // Callers append a separator to each entry and cut the last one here: 1 for a comma, 5 for "
    // AND " with both of its blanks. Call it only after at least one entry was written, or it eats
    // into the line before.
    if (!Lines.isEmpty())
        Lines.last().chop(Count);
}

} // namespace

QString TkvSQLDesignModel::DesignToSQL()
{
    // During a running translation, or without a catalogue, the last known text is returned and
    // neither the grid nor the saved text changes.
    if (FSQLDesign || !FCatalog)
        return FSQLText;
    QString result;
    {
        TDesignGuard guard(*this);
        // Declared after the guard, so it is destroyed first: text and snapshot are stored while
        // SQLDesign is still set, also when an exception passes through. Setting FSaveSQL to the
        // new text makes a later SQLToDesign with that text return without rebuilding the drawing.
        // The snapshot has to follow BuildSQL, which may change the sort cells.
        struct TFinally {
            TkvSQLDesignModel &M;
            QString &R;
            ~TFinally()
            {
                M.FSQLText = R;
                M.FSaveSQL = R;
                M.FRowsSnapshot = M.FRows;
            }
        } finally{*this, result};
        const QString built = BuildSQL();
        FormatSQL(built, result, FormatOption);
    }
    // The handlers run after the guard is released and the text is stored, so they see the
    // finished state and may call the translations themselves.
    NotifyGrid();
    if (OnSQLText)
        OnSQLText(result);
    return result;
}

// Collects the statement line by line in clause order, leaving the layout to FormatSQL. Clauses
// are chosen by the statement type, and entries carry a trailing separator that DropTail removes
// from the last one. It also writes to the grid: the ORDER BY step renumbers the sort order cells.
QString TkvSQLDesignModel::BuildSQL()
{
    QStringList lines;
    const bool selectLike = IsSelectLike();
    const qsizetype rowCount = FRows.size();

    // Whether the joins are written as an ANSI chain in FROM: on PostgreSQL as soon as one join
    // is outer ("(+)" is refused there); on Advanced Server only a full join needs it.
    bool anyOuter = false, anyFull = false;
    for (const TkvSQLBuildConnect *c : FConnects) {
        anyOuter = anyOuter || c->JoinType != jtInner;
        anyFull = anyFull || c->JoinType == jtFullOuter;
    }
    // One qualifying join switches the whole statement. With Oracle-style joins on, a left join
    // alone keeps the comma list and becomes a "(+)" condition in WHERE; adding a full join, for
    // which ConnectCondition has no mark, moves the left join into the ANSI chain as well.
    const bool ansi = selectLike && !FTables.isEmpty() &&
                      ((anyOuter && !FOracleOuterJoin) || anyFull);
    QList<const TkvSQLBuildConnect *> whereJoins; // joins still to be written as conditions
    QStringList whereFilters;                      // join filters that go to WHERE

    if (FSQLType == sqltCreateView)
        lines << QStringLiteral("CREATE VIEW ") + QuotedViewName(FViewName, FViewNameRead) + QStringLiteral(" AS ");

    if (selectLike) {
        if (!FTables.isEmpty())
            lines << QStringLiteral("SELECT");
        bool anyItem = false;
        for (qsizetype r = 0; r < rowCount; ++r) {
            const TkvSQLGridRow &row = FRows[r];
            // A row needs a field or an alias and must be shown. This passes over the blank input
            // row at the end of the grid, and rows that exist just to carry a condition or a sort
            // key when they are not shown.
            if (!(Filled(row[gcField]) || Filled(row[gcAlias])) || !row.Shown())
                continue;
            if (lines.isEmpty())
                lines << QStringLiteral("SELECT");
            QString item = row[gcField];
            const QString group = row[gcGroup].trimmed();
            // A grouping cell of SUM with the field amount gives "SUM(amount)". ReadStatement
            // undoes this by splitting such an item back into the two cells.
            if (Filled(group) && group != kGroupBy && group != kHaving)
                item = row[gcGroup] + u'(' + row[gcField] + u')';
            if (Filled(row[gcAlias]))
                item += u' ' + row[gcAlias];
            lines << QStringLiteral("  ") + item + u',';
            anyItem = true;
        }
        // With tables but no shown item the last line is still "SELECT", and dropping a character
        // would leave "SELEC".
        if (anyItem)
            DropTail(lines, 1);
        if (!FTables.isEmpty()) {
            lines << QStringLiteral("FROM");
            if (!ansi) {
                for (const TkvSQLBuildTable *t : FTables)
                    lines << QStringLiteral("  ") + t->TargetText() + u',';
                DropTail(lines, 1);
                // The comma list has no ON clause to hold a table's join filter, so the filters
                // are collected here and written with the WHERE conditions.
                for (const TkvSQLBuildTable *t : FTables)
                    if (Filled(t->JoinFilter))
                        whereFilters << t->JoinFilter.trimmed();
            } else {
                // The chain: the first table, then repeatedly the first table (in list order)
                // joined to one already written, with all its joins to those in one ON clause;
                // a table joined to none of them comes as CROSS JOIN.
                QList<const TkvSQLBuildTable *> placed{FTables.front()};
                // A working copy: a join is removed once an ON clause holds it, so it is written
                // once. Whatever remains after the chain goes to WHERE.
                QList<const TkvSQLBuildConnect *> pending(FConnects.begin(), FConnects.end());
                lines << QStringLiteral("  ") + FTables.front()->TargetText();
                if (Filled(FTables.front()->JoinFilter))
                    whereFilters << FTables.front()->JoinFilter.trimmed();
                // Each pass places exactly one table, linked or by CROSS JOIN, which is what ends
                // the loop. The search restarts from the front every time: with tables a, b, c and
                // joins a-c and c-b, b is passed over first, c is placed, and then b can follow.
                // The FROM order becomes a, c, b.
                while (placed.size() < FTables.size()) {
                    const TkvSQLBuildTable *next = nullptr;
                    QList<const TkvSQLBuildConnect *> group;
                    for (const TkvSQLBuildTable *t : FTables) {
                        if (placed.contains(t))
                            continue;
                        for (const TkvSQLBuildConnect *c : pending) {
                            // A join of t with itself also counts as a link. Such a table
                            // therefore enters with its own condition in ON, even if nothing else
                            // ties it to the chain. The first table is placed before the search
                            // begins, so its self-join is not picked up here and stays in pending.
                            const bool links =
                                (c->FromTable == t && (placed.contains(c->ToTable) || c->ToTable == t)) ||
                                (c->ToTable == t && placed.contains(c->FromTable));
                            if (links)
                                group << c;
                        }
                        if (!group.isEmpty()) {
                            next = t;
                            break;
                        }
                    }
                    if (!next) {
                        for (const TkvSQLBuildTable *t : FTables)
                            if (!placed.contains(t)) {
                                next = t;
                                break;
                            }
                        // CROSS JOIN takes no ON clause, so the table's filter has to move to
                        // WHERE.
                        lines << QStringLiteral("  CROSS JOIN ") + next->TargetText();
                        if (Filled(next->JoinFilter))
                            whereFilters << next->JoinFilter.trimmed();
                        placed << next;
                        continue;
                    }
                    QString word = QStringLiteral("INNER JOIN");
                    // A table enters the chain through a single keyword, so the first outer join
                    // of the group decides it for all conditions gathered in the ON clause.
                    // Self-joins are left out because with the same table at both ends they say
                    // nothing about which side of the chain keeps its rows.
                    for (const TkvSQLBuildConnect *c : group)
                        if (c->JoinType != jtInner && c->FromTable != c->ToTable) {
                            word = AnsiJoinWord(c, next);
                            break;
                        }
                    QStringList conditions;
                    for (const TkvSQLBuildConnect *c : group) {
                        conditions << ConnectCondition(c, false);
                        pending.removeOne(c);
                    }
                    // For an outer join the filter must stay in ON. In WHERE it would be tested
                    // after the join and would also remove the rows that the join fills with
                    // nulls, turning the result towards that of an inner join.
                    if (Filled(next->JoinFilter)) {
                        if (word != QLatin1String("INNER JOIN"))
                            conditions << next->JoinFilter.trimmed();
                        else
                            whereFilters << next->JoinFilter.trimmed();
                    }
                    lines << QStringLiteral("  ") + word + u' ' + next->TargetText() +
                                 QStringLiteral(" ON ") + conditions.join(QStringLiteral(" AND "));
                    placed << next;
                }
                whereJoins = pending; // e.g. a join of the first table with itself
            }
        }
    }
    // Without a chain the joins have been written nowhere yet, so they all become conditions. This
    // covers the comma list as well as UPDATE and DELETE; for INSERT the list is filled but the
    // WHERE step is skipped.
    if (!ansi)
        whereJoins = QList<const TkvSQLBuildConnect *>(FConnects.begin(), FConnects.end());

    const TkvSQLBuildTable *first = FTables.isEmpty() ? nullptr : FTables.front();
    if (FSQLType == sqltInsert && first) {
        lines << QStringLiteral("INSERT INTO ") + first->TargetText();
        QStringList columns, values;
        // For INSERT and UPDATE the alias cell holds the value, not an alias. A row without a
        // value is skipped for both lists together, so the columns and the values stay paired by
        // position.
        for (const TkvSQLGridRow &row : FRows) {
            if (!Filled(row[gcAlias]))
                continue;
            columns << row[gcField];
            values << row[gcAlias];
        }
        if (!columns.isEmpty())
            lines << QStringLiteral("  (") + columns.join(QStringLiteral(", ")) + u')';
        if (!values.isEmpty())
            lines << QStringLiteral("  VALUES(") + values.join(QStringLiteral(", ")) + u')';
    }
    if (FSQLType == sqltUpdate && first) {
        lines << QStringLiteral("UPDATE ") + first->TargetText() + QStringLiteral(" SET");
        bool any = false;
        for (const TkvSQLGridRow &row : FRows) {
            if (Filled(row[gcField]) && Filled(row[gcAlias])) {
                lines << QStringLiteral("  ") + row[gcField] + QStringLiteral(" = ") +
                             row[gcAlias] + u',';
                any = true;
            }
        }
        if (any)
            DropTail(lines, 1);
    }
    if (FSQLType == sqltDelete && first)
        lines << QStringLiteral("DELETE FROM ") + first->TargetText();

    if (FSQLType != sqltInsert && FSQLType != sqltNone) {
        bool whereWritten = false, anyCondition = false;
        // The WHERE keyword is written with the first condition, so a statement without conditions
        // gets no empty clause. Joins come first, then the join filters, then the conditions of
        // the grid rows.
        auto condition = [&](const QString &Text) {
            if (!whereWritten) {
                lines << QStringLiteral("WHERE");
                whereWritten = true;
            }
            lines << QStringLiteral("  ") + Text + QStringLiteral(" AND ");
            anyCondition = true;
        };
        // "(+)" only where the server reads it; plain PostgreSQL never gets one (an outer join
        // of UPDATE or DELETE has no ANSI form there and is written as a plain condition).
        for (const TkvSQLBuildConnect *c : whereJoins)
            condition(ConnectCondition(c, FOracleOuterJoin));
        for (const QString &f : whereFilters)
            condition(f);
        for (const TkvSQLGridRow &row : FRows) {
            const QString group = row[gcGroup];
            // The condition cell holds the operator with its right side: field amount and
            // condition "> 5" give "amount > 5". Rows marked GROUP BY or HAVING wait for the
            // HAVING step below.
            if (Filled(row[gcCondition]) && group != kGroupBy && group != kHaving)
                condition(row[gcField] + u' ' + row[gcCondition]);
        }
        if (anyCondition)
            DropTail(lines, 5);
    }

    if (selectLike) {
        QStringList groups;
        for (const TkvSQLGridRow &row : FRows)
            if (Filled(row[gcField]) && row[gcGroup] == kGroupBy)
                groups << row[gcField];
        if (!groups.isEmpty())
            lines << QStringLiteral("GROUP BY ") + groups.join(u',');
    }

    if (FSQLType != sqltInsert && FSQLType != sqltNone) {
        bool any = false;
        for (const TkvSQLGridRow &row : FRows) {
            // The field is written exactly as the cell holds it, so a condition on an aggregate
            // needs the full expression, such as SUM(amount), in the field cell. PlaceCondition
            // fills the rows of a parsed HAVING clause that way.
            if (!Filled(row[gcCondition]) || (row[gcGroup] != kGroupBy && row[gcGroup] != kHaving))
                continue;
            if (!any)
                lines << QStringLiteral("HAVING");
            lines << QStringLiteral("  ") + row[gcField] + u' ' + row[gcCondition] +
                         QStringLiteral(" AND ");
            any = true;
        }
        if (any)
            DropTail(lines, 5);
    }

    if (selectLike) {
        // Keys of five digits compare as text; rows of one key keep their grid order.
        QList<QPair<QString, qsizetype>> keyed;
        for (qsizetype r = 0; r < rowCount; ++r) {
            TkvSQLGridRow &row = FRows[r];
            // The row reference is not const because this step rewrites the grid: the order cell
            // is emptied for each row that passes this test, and the rows that really sort get a
            // new number below.
            if (!(Filled(row[gcField]) || Filled(row[gcAlias])) ||
                !(Filled(row[gcSort]) || Filled(row[gcSortOrder])))
                continue;
            QString digits;
            for (const QChar c : row[gcSortOrder].trimmed())
                if (c >= u'0' && c <= u'9')
                    digits += c;
            // A sort direction without a usable number still sorts, but after the numbered rows:
            // missing digits, or digits too large for an int, become 99999. An order cell without
            // any digit and without a direction gives no sort key, and its text is dropped.
            if (!digits.isEmpty() || Filled(row[gcSort])) {
                bool ok = false;
                int n = digits.toInt(&ok);
                if (digits.isEmpty() || !ok)
                    n = 99999;
                // Padding makes the text comparison follow the numbers: 2 and 10 become "00002"
                // and "00010", while unpadded "10" would come before "2".
                keyed.append({QStringLiteral("%1").arg(n, 5, 10, QLatin1Char('0')), r});
            }
            row[gcSortOrder].clear();
        }
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        QStringList items;
        // The keys are closed up to 1, 2, 3 and so on, so orders of 5, 5 and 20 come back as 1, 2
        // and 3, the two equal ones in grid order. An empty direction is filled in as ascending,
        // which the statement leaves unwritten.
        for (qsizetype i = 0; i < keyed.size(); ++i) {
            TkvSQLGridRow &row = FRows[keyed[i].second];
            row[gcSortOrder] = QString::number(i + 1);
            if (row[gcSort].isEmpty())
                row[gcSort] = kAscending;
            // An alias takes precedence over the expression. ReadStatement looks for the alias
            // first for the same reason, so the sort key finds its way back to its row.
            QString item = Filled(row[gcAlias]) ? row[gcAlias] : row[gcField];
            if (row[gcSort] == kDescending)
                item += QStringLiteral(" DESC");
            items << item;
        }
        if (!items.isEmpty())
            lines << QStringLiteral("ORDER BY ") + items.join(u',');
    }
    return lines.join(u'\n');
}

// --- Reading text back --------------------------------------------------------------------------

namespace {

// Splits "alias.column" at its first "." (each part trimmed and unquoted); without a "." the
// alias is empty.
void SplitReference(const QString &Text, QString &Alias, QString &Column)
{
    const qsizetype dot = Text.indexOf(u'.');
    if (dot < 0) {
        Alias.clear();
        Column = UnquoteIdent(Text.trimmed());
        return;
    }
    Alias = UnquoteIdent(Text.left(dot).trimmed());
    Column = UnquoteIdent(Text.mid(dot + 1).trimmed());
}

// The column as the box lists it (the reference may differ in case).
QString ListedColumn(const TkvSQLBuildTable *Table, const QString &Column)
{
    // AddConnect gets the spelling of the box's own list. A column that is not listed is kept as
    // it was written rather than dropped.
    for (const QString &item : Table->Items())
        if (item.compare(Column, Qt::CaseInsensitive) == 0)
            return item;
    return Column;
}

// Puts a piece of the statement on one line for a grid cell. The pair "\r\n" is replaced before
// the single characters, so that one line break gives one blank and not two.
QString GridText(const QString &Text)
{
    QString t = Text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    t.replace(u'\n', u' ');
    t.replace(u'\r', u' ');
    return t.trimmed();
}

bool IsJoinOperator(const QString &O, TkvSQLBuildConnectType &Type)
{
    static const QStringList ops = {QStringLiteral("="),  QStringLiteral(">"),
                                    QStringLiteral(">="), QStringLiteral("<"),
                                    QStringLiteral("<="), QStringLiteral("!="),
                                    QStringLiteral("<>")};
    // Positions 0 to 5 are cast directly to the enum, so this list and TkvSQLBuildConnectType must
    // keep the same order. The second spelling of "not equal", at position 6, is mapped by hand.
    // Type is left untouched when the result is false.
    const qsizetype i = ops.indexOf(O);
    if (i < 0)
        return false;
    Type = i == 6 ? ctNE : TkvSQLBuildConnectType(i);
    return true;
}

} // namespace


// --- Joins written with JOIN ... ON -------------------------------------------------------------
//
// The statement analyzer hands the conditions of "JOIN ... ON" over as if they stood in WHERE,
// which would turn every outer join into an inner one. So before the analysis the FROM clause of
// a SELECT is taken apart here: the tables go back as a plain list, and each join's condition is
// read separately with the kind of its join.

namespace {

// Start is the first character and End the one after the last, both in the original text, so
// clauses can be cut out with their own spelling and case. Quoted texts carry their quote
// character as Word and dollar-quoted ones "$", so no keyword comparison can match their content.
struct TTopToken {
    qsizetype Start = 0, End = 0;
    QString Word; // upper case; "," for a comma, "(" for a parenthesised group
};

bool IsIdentStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool IsIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// The words, commas and parenthesised groups outside quotes at the outermost level.
QList<TTopToken> TopLevelTokens(const QString &S)
{
    // Characters that start none of the handled forms, such as digits, dots and operators, give no
    // token. "SELECT a.id, (SELECT 1 FROM t) FROM b" becomes SELECT, A, ID, a comma, one "("
    // group, FROM and B. The FROM of the subquery is hidden in the group, which lets the callers
    // look for clauses by simple comparison.
    QList<TTopToken> tokens;
    const qsizetype n = S.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = S[i];
        if (c == u'\'' || c == u'"') {
            qsizetype j = i + 1;
            while (j < n) {
                if (S[j] == c) {
                    if (j + 1 < n && S[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // An unclosed quote runs to the end of the text: the token's end is capped at n, and
            // the next position lies beyond it, which ends the loop.
            tokens.append({i, qMin(j + 1, n), QString(c)});
            i = j + 1;
        } else if (c == u'$') {
            // A dollar-quoted text: $tag$ ... $tag$.
            qsizetype j = i + 1;
            // The tag between the dollar signs may be empty, so "$$" also opens a text. A
            // parameter such as $1 has no second dollar sign; it gives no token and scanning goes
            // on behind it. A text whose closing tag is absent reaches to the end.
            while (j < n && IsIdentChar(S[j]) && S[j] != u'$')
                ++j;
            if (j < n && S[j] == u'$') {
                const QString tag = S.mid(i, j - i + 1);
                const qsizetype close = S.indexOf(tag, j + 1);
                const qsizetype end = close < 0 ? n : close + tag.size();
                tokens.append({i, end, QStringLiteral("$")});
                i = end;
            } else {
                i = j;
            }
        } else if (c == u'(') {
            int depth = 0;
            qsizetype j = i;
            // Quotes are followed inside the group too, so a parenthesis in a string or a quoted
            // name does not change the depth. A doubled quote closes and reopens at once, which
            // has the same effect as skipping it.
            QChar quote;
            for (; j < n; ++j) {
                const QChar d = S[j];
                if (!quote.isNull()) {
                    if (d == quote)
                        quote = QChar();
                } else if (d == u'\'' || d == u'"') {
                    quote = d;
                } else if (d == u'(') {
                    ++depth;
                } else if (d == u')' && --depth == 0) {
                    break;
                }
            }
            tokens.append({i, qMin(j + 1, n), QStringLiteral("(")});
            i = j + 1;
        } else if (c == u',' || c == u';') {
            tokens.append({i, i + 1, QString(c)});
            ++i;
        } else if (IsIdentStart(c)) {
            qsizetype j = i;
            while (j < n && IsIdentChar(S[j]))
                ++j;
            tokens.append({i, j, S.mid(i, j - i).toUpper()});
            i = j;
        } else {
            ++i;
        }
    }
    return tokens;
}

// A table item of the FROM clause split into its name and alias ("name [AS] alias").
QString ItemReference(const QString &Item)
{
    // Gives back just the name by which other clauses refer to the item: "orders AS o" and "orders
    // o" give o, "(SELECT 1) x" gives x, and "public.orders" without an alias is returned whole.
    // Blanks inside double quotes or parentheses do not end the name.
    QString text = Item.trimmed();
    bool quoted = false;
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && c == u'(')
            ++depth;
        else if (!quoted && c == u')')
            --depth;
        else if (!quoted && depth == 0 && c.isSpace()) {
            QString alias = text.mid(i + 1).trimmed();
            if (alias.startsWith(QLatin1String("AS "), Qt::CaseInsensitive))
                alias = alias.mid(3).trimmed();
            return alias;
        }
    }
    return text;
}

// Takes the FROM clause of a SELECT apart when it holds JOIN keywords: Rewritten is the text
// with a plain table list in its place, Joins the conditions of the joins. False (nothing to
// rewrite) when there is no join, or a form the builder cannot hold (NATURAL, LATERAL).
bool SplitAnsiJoins(const QString &S, QString &Rewritten, QList<TkvSQLJoinClause> &Joins)
{
    const QList<TTopToken> tokens = TopLevelTokens(S);
    qsizetype from = -1;
    bool select = false;
    for (qsizetype k = 0; k < tokens.size(); ++k) {
        // FROM counts once a SELECT has been seen, which lets the same search work for "CREATE
        // VIEW ... AS SELECT". Subqueries in the select list do not interfere, being single group
        // tokens.
        if (tokens[k].Word == QLatin1String("SELECT"))
            select = true;
        else if (select && tokens[k].Word == QLatin1String("FROM")) {
            from = k;
            break;
        }
    }
    if (from < 0)
        return false;
    static const QStringList clauseEnds = {
        QStringLiteral("WHERE"),  QStringLiteral("GROUP"),     QStringLiteral("HAVING"),
        QStringLiteral("ORDER"),  QStringLiteral("LIMIT"),     QStringLiteral("OFFSET"),
        QStringLiteral("UNION"),  QStringLiteral("INTERSECT"), QStringLiteral("EXCEPT"),
        QStringLiteral("FOR"),    QStringLiteral("WINDOW"),    QStringLiteral("FETCH"),
        QStringLiteral(";")};
    static const QStringList joinWords = {
        QStringLiteral("INNER"), QStringLiteral("LEFT"),  QStringLiteral("RIGHT"),
        QStringLiteral("FULL"),  QStringLiteral("OUTER"), QStringLiteral("CROSS"),
        QStringLiteral("JOIN"),  QStringLiteral("NATURAL")};
    qsizetype end = tokens.size();
    for (qsizetype k = from + 1; k < tokens.size(); ++k)
        if (clauseEnds.contains(tokens[k].Word)) {
            end = k;
            break;
        }
    const qsizetype clauseStart = tokens[from].End;
    const qsizetype clauseEnd = end < tokens.size() ? tokens[end].Start : S.size();

    // A join word is a keyword only when no "(" follows it (LEFT(x, 1) is a function).
    auto isJoinWord = [&](qsizetype k) {
        if (!joinWords.contains(tokens[k].Word))
            return false;
        // The parenthesis has to touch the word for it to be a function. In "JOIN (SELECT ...) x"
        // the blank between them keeps JOIN a keyword.
        return !(k + 1 < tokens.size() && tokens[k + 1].Word == QLatin1String("(") &&
                 tokens[k + 1].Start == tokens[k].End);
    };

    QStringList items;
    QList<TkvSQLJoinClause> joins;
    bool anyJoin = false;
    // The text from partStart onwards is a table item, the condition of an ON, or, after USING,
    // nothing that still has to be stored. A comma or a join word ends the current part and hands
    // it to closePart.
    enum { sItem, sCondition, sUsing } state = sItem;
    qsizetype partStart = clauseStart;
    TkvSQLJoinClause current;
    bool inJoin = false;
    auto closePart = [&](qsizetype at) {
        const QString text = S.mid(partStart, at - partStart).trimmed();
        if (state == sItem) {
            items << text;
        } else if (state == sCondition) {
            current.Condition = text;
            joins << current;
        }
        inJoin = false;
    };
    qsizetype k = from + 1;
    while (k < end) {
        const QString &w = tokens[k].Word;
        if (w == QLatin1String("LATERAL"))
            return false;
        if (w == QLatin1String(",")) {
            closePart(tokens[k].Start);
            state = sItem;
            partStart = tokens[k].End;
            ++k;
            continue;
        }
        if (isJoinWord(k)) {
            // The part before the join must be closed before current is reset, since closing an ON
            // condition stores it in the clause of the previous join.
            closePart(tokens[k].Start);
            anyJoin = true;
            current = TkvSQLJoinClause();
            bool cross = false;
            // The words before JOIN settle the kind of join; INNER and OUTER add nothing of their
            // own. A CROSS JOIN has no ON, so its table is later closed as a plain item and no
            // join clause is stored for it.
            while (k < end && isJoinWord(k) && tokens[k].Word != QLatin1String("JOIN")) {
                const QString &j = tokens[k].Word;
                if (j == QLatin1String("NATURAL"))
                    return false;
                if (j == QLatin1String("LEFT"))
                    current.Type = jtLeftOuter;
                else if (j == QLatin1String("RIGHT"))
                    current.Type = jtRightOuter;
                else if (j == QLatin1String("FULL"))
                    current.Type = jtFullOuter;
                else if (j == QLatin1String("CROSS"))
                    cross = true;
                ++k;
            }
            if (k >= end || tokens[k].Word != QLatin1String("JOIN"))
                return false;
            Q_UNUSED(cross);
            // The joined table is not in the list yet, so the current size is the index it will
            // get. In "a LEFT JOIN b ON ..." the list holds a, the index is 1, and b is added on
            // reaching ON. ReadStatement uses this index to find the table in the drawing.
            current.TableIndex = items.size();
            inJoin = true;
            state = sItem;
            partStart = tokens[k].End;
            ++k;
            continue;
        }
        if (w == QLatin1String("ON") && state == sItem && inJoin) {
            items << S.mid(partStart, tokens[k].Start - partStart).trimmed();
            state = sCondition;
            partStart = tokens[k].End;
            ++k;
            continue;
        }
        if (w == QLatin1String("USING") && state == sItem && inJoin) {
            // USING (a, b) compares the columns of the table before the join with the joined
            // table's.
            const QString item = S.mid(partStart, tokens[k].Start - partStart).trimmed();
            items << item;
            // The left side of the comparisons is the item listed just before the joined one, so
            // two items must exist by now.
            if (k + 1 >= end || tokens[k + 1].Word != QLatin1String("(") || items.size() < 2)
                return false;
            // Starting one character later and taking two fewer strips the parentheses. "orders o
            // JOIN lines l USING (id, no)" then gives "o.id = l.id AND o.no = l.no", which is read
            // like any ON condition.
            const QString list = S.mid(tokens[k + 1].Start + 1,
                                       tokens[k + 1].End - tokens[k + 1].Start - 2);
            const QString left = ItemReference(items[items.size() - 2]);
            const QString right = ItemReference(item);
            QStringList conditions;
            for (const QString &column : list.split(u','))
                conditions << left + u'.' + column.trimmed() + QStringLiteral(" = ") + right +
                                  u'.' + column.trimmed();
            current.Condition = conditions.join(QStringLiteral(" AND "));
            joins << current;
            inJoin = false;
            state = sUsing;
            k += 2;
            partStart = k < end ? tokens[k].Start : clauseEnd;
            continue;
        }
        ++k;
    }
    if (state != sUsing)
        closePart(clauseEnd);
    if (!anyJoin)
        return false;
    items.removeAll(QString());
    // "SELECT * FROM a LEFT JOIN b ON a.id = b.id WHERE a.x > 1" becomes "SELECT * FROM a, b WHERE
    // a.x > 1", with one clause for table index 1 and the condition "a.id = b.id". The text before
    // and after the FROM clause is taken over unchanged.
    Rewritten = S.left(clauseStart) + u' ' + items.join(QStringLiteral(", ")) + u' ' +
                S.mid(clauseEnd);
    Joins = joins;
    return true;
}

// The parts of a possibly qualified name as the server reads them: split at the first "."
// outside double quotes; a quoted part unquoted, an unquoted one folded to lower case ("Orders"
// names the table orders).
QStringList ServerNameParts(const QString &Text)
{
    const QString name = Text.trimmed();
    QStringList parts;
    bool quoted = false;
    qsizetype start = 0;
    // The loop runs one step past the last character so that the final part is closed by the same
    // branch as the first. Sales."My.View" gives sales and My.View: the second dot is inside
    // quotes, and after one split no further dot divides.
    for (qsizetype i = 0; i <= name.size(); ++i) {
        if (i < name.size() && name[i] == u'"')
            quoted = !quoted;
        else if (i == name.size() || (name[i] == u'.' && !quoted && parts.isEmpty())) {
            const QString part = name.mid(start, i - start).trimmed();
            parts << (part.startsWith(u'"') ? UnquoteIdent(part) : part.toLower());
            start = i + 1;
        }
    }
    return parts;
}

// The name of the view of "CREATE [OR REPLACE] VIEW name AS ...": each part of a qualified name
// unquoted (an unquoted part folded to lower case, as the server reads it).
QStringList CreatedViewName(const QString &S)
{
    const QList<TTopToken> tokens = TopLevelTokens(S);
    qsizetype view = -1;
    for (qsizetype k = 0; k < tokens.size() && view < 0; ++k)
        if (tokens[k].Word == QLatin1String("VIEW"))
            view = k;
    if (view < 0)
        return {};
    qsizetype as = -1;
    // A quoted name that happens to read "as" is not mistaken for the keyword, because quoted
    // texts are tokens of their own kind.
    for (qsizetype k = view + 1; k < tokens.size() && as < 0; ++k)
        if (tokens[k].Word == QLatin1String("AS"))
            as = k;
    if (as < 0)
        return {};
    return ServerNameParts(S.mid(tokens[view].End, tokens[as].Start - tokens[view].End));
}

// The condition tokens of a text, as the analyzer hands over those of a WHERE clause.
QStringList ConditionTokens(const QString &Condition, const QString &Message)
{
    TkvParseList items, tables, orderBy;
    QStringList where, groupBy, having;
    QString viewName;
    // The condition is wrapped in a throwaway SELECT so that ON conditions are cut into tokens by
    // the same analyzer as WHERE; the other results are discarded. An ESQLParseError from it
    // passes through to SQLToDesign, which refuses the statement.
    ParseSQL(QStringLiteral("SELECT * FROM x WHERE ") + Condition, items, tables, orderBy, where,
             groupBy, having, Message, viewName);
    return where;
}

// A table name of the text as the server reads it, every part in double quotes.
QString ServerTableName(const QString &Text)
{
    const QString name = Text.trimmed();
    // A subquery in parentheses is not a name and is passed on as it stands. A plain name is
    // folded first and quoted afterwards, so Orders becomes "orders" and still means the same
    // table.
    if (name.startsWith(u'(') && name.endsWith(u')'))
        return name;
    QStringList parts = ServerNameParts(name);
    for (QString &part : parts)
        part = u'"' + part.replace(u'"', QStringLiteral("\"\"")) + u'"';
    return parts.join(u'.');
}

// The first data row (the input row excluded) whose alias, failing that whose field, equals
// Text ignoring case; ByAlias false looks at the field only. -1 when none.
qsizetype FindGridRow(const QList<TkvSQLGridRow> &Rows, const QString &Text, bool ByAlias)
{
    const qsizetype last = Rows.size() - 1;
    // The alias pass covers all data rows before any field is compared, so an alias further down
    // wins over an equal field higher up. For an empty grid last is -1 and neither loop runs.
    for (qsizetype r = 0; ByAlias && !Text.isEmpty() && r < last; ++r)
        if (Rows[r][gcAlias].compare(Text, Qt::CaseInsensitive) == 0)
            return r;
    for (qsizetype r = 0; r < last; ++r)
        if (Rows[r][gcField].compare(Text, Qt::CaseInsensitive) == 0)
            return r;
    return -1;
}

} // namespace

void TkvSQLDesignModel::PlaceCondition(const QString &AL, const QString &AO, const QString &AR,
                                       bool Having)
{
    const QString L = GridText(AL), O = GridText(AO), R = GridText(AR);
    const qsizetype last = FRows.size() - 1;
    const qsizetype match = FindGridRow(FRows, L, true);
    if (match >= 0) {
        TkvSQLGridRow &row = FRows[match];
        // A row holds one condition, and just the first matching row is considered. For "a > 1 AND
        // a < 9" the first condition fills the row of a and the second gets a row of its own. A
        // HAVING condition also needs a row whose grouping cell is empty or GROUP BY, since an
        // aggregate or another role there would be lost or misread.
        const bool usable = row[gcCondition].isEmpty() &&
                            (!Having || row[gcGroup].isEmpty() || row[gcGroup] == kGroupBy);
        if (usable) {
            row[gcCondition] = GridText(O + u' ' + R);
            if (Having && row[gcGroup].isEmpty())
                row[gcGroup] = kHaving;
            return;
        }
    }
    // The blank input row becomes the new row, and AppendEmptyRow puts a fresh one behind it,
    // keeping the rule that the last row is the input row. The reference must not be used after
    // that call, because the list may have moved.
    TkvSQLGridRow &row = FRows[last];
    row = TkvSQLGridRow();
    if (!L.isEmpty() && !O.isEmpty() && !R.isEmpty()) {
        row[gcField] = L;
        row[gcCondition] = GridText(O + u' ' + R);
    } else {
        // A condition that did not split into three pieces goes whole into the condition cell with
        // no field. BuildSQL writes field and condition one after the other, so the text still
        // comes out complete.
        row[gcCondition] = GridText(L + u' ' + O + u' ' + R);
    }
    if (Having)
        row[gcGroup] = kHaving;
    AppendEmptyRow();
}

void TkvSQLDesignModel::ReadConditions(QStringList Tokens, bool Having,
                                       const TkvSQLBuildTable *Joined,
                                       TkvSQLBuildJoinType JoinedType)
{
    static const QStringList plainOperators = {
        QStringLiteral("="),  QStringLiteral(">"),  QStringLiteral(">="),   QStringLiteral("<"),
        QStringLiteral("<="), QStringLiteral("!="), QStringLiteral("<>"),   QStringLiteral("IS"),
        QStringLiteral("IN"), QStringLiteral("LIKE"), QStringLiteral("BETWEEN")};
    // The added AND closes the last condition through the same path as the others. Tokens is taken
    // by value so that the caller's list stays as it was.
    Tokens << QStringLiteral("AND");
    QString L, O, R;
    bool between = false, leftOuter = false, rightOuter = false;

    auto complete = [&] {
        if (L.isEmpty() && O.isEmpty() && R.isEmpty())
            return;
        TkvSQLBuildConnectType connectType = ctEQ;
        // A comparison becomes a line in the drawing when both sides name columns of tables
        // already there; "a.id = 5" fails that and goes on as a filter. HAVING conditions are not
        // drawn as joins.
        if (!Having && IsJoinOperator(O, connectType)) {
            QString la, lc, ra, rc;
            SplitReference(L, la, lc);
            SplitReference(R, ra, rc);
            TkvSQLBuildTable *lt = FindTable(la, lc);
            TkvSQLBuildTable *rt = lt ? FindTable(ra, rc) : nullptr;
            if (lt && rt) {
                TkvSQLBuildConnect *c =
                    AddConnect(lt, rt, ListedColumn(lt, lc), ListedColumn(rt, rc));
                c->ConnectType = connectType;
                // The order in which the condition names its columns must not matter. In "a LEFT
                // JOIN b ON b.id = a.id" the from-table is b, the joined one, so the line becomes
                // right outer and the to-table a keeps its rows. A comparison that does not
                // involve the joined table is drawn as inner.
                if (Joined) {
                    // The join keyword says which side keeps its rows: LEFT keeps the tables
                    // before the joined one, RIGHT the joined one, FULL both.
                    if (JoinedType == jtFullOuter)
                        c->JoinType = jtFullOuter;
                    else if (JoinedType == jtLeftOuter)
                        c->JoinType = rt == Joined ? jtLeftOuter
                                      : lt == Joined ? jtRightOuter
                                                     : jtInner;
                    else if (JoinedType == jtRightOuter)
                        c->JoinType = lt == Joined ? jtLeftOuter
                                      : rt == Joined ? jtRightOuter
                                                     : jtInner;
                } else if (rightOuter) {
                    c->JoinType = jtRightOuter;
                } else if (leftOuter) {
                    c->JoinType = jtLeftOuter;
                }
                return;
            }
        }
        // An operator outside the list is not split off; the three pieces are put together again.
        // "a NOT LIKE 'x%'" arrives as a, NOT and the rest, and ends up as one text in the
        // condition cell.
        if (!plainOperators.contains(O.toUpper())) {
            L = L + u' ' + O + u' ' + R;
            O.clear();
            R.clear();
        }
        if (Joined && JoinedType != jtInner) {
            // A filter of an outer join's ON clause stays with the join.
            QString filter = GridText(L + u' ' + O + u' ' + R);
            // Joined points to a table of this model and is const merely in the parameter. Several
            // filters of one join are linked with AND, and BuildSQL later writes them into the ON
            // clause of the outer join. Filters of an inner join take the grid path below instead.
            auto *t = const_cast<TkvSQLBuildTable *>(Joined);
            t->JoinFilter = t->JoinFilter.isEmpty() ? filter
                                                    : t->JoinFilter + QStringLiteral(" AND ") + filter;
            return;
        }
        PlaceCondition(L, O, R, Having);
    };

    for (const QString &t : Tokens) {
        if (t.compare(QLatin1String("BETWEEN"), Qt::CaseInsensitive) == 0) {
            between = true;
        } else if (t.compare(QLatin1String("AND"), Qt::CaseInsensitive) == 0) {
            // The first AND after BETWEEN separates its two bounds. In "a BETWEEN 1 AND 5 AND b =
            // 2" it falls through and becomes part of the right side, "1 AND 5", and the second
            // AND completes the condition.
            if (between) {
                between = false;
            } else {
                complete();
                L.clear();
                O.clear();
                R.clear();
                leftOuter = rightOuter = false;
                continue;
            }
        }
        // A parenthesised group right after a name is that name's argument list (upper(x),
        // SUM(b.amount)): it stays with the name instead of being taken for the operator.
        const bool arguments = t.startsWith(u'(') && t != QLatin1String("(+)");
        auto endsWithName = [](const QString &Text) {
            return !Text.isEmpty() && (Text.back().isLetterOrNumber() || Text.back() == u'_');
        };
        if (arguments && O.isEmpty() && endsWithName(L)) {
            L += t;
            continue;
        }
        // The right side must already end in a name: in "a IN (1, 2)" it is still empty, so the
        // list becomes the right side itself, while in "a = upper(x)" the group is attached to
        // upper.
        if (arguments && !O.isEmpty() && endsWithName(R)) {
            R += t;
            continue;
        }
        if (Having) {
            if (L.isEmpty())
                L = t;
            else if (!O.isEmpty())
                R = R.isEmpty() ? t : R + u' ' + t;
            else
                O = t;
            continue;
        }
        // A left side ending in a dot is an unfinished qualified name, so the next token is
        // attached to it rather than read as the operator.
        if (L.isEmpty() || L.endsWith(u'.'))
            L += t;
        else if (O.isEmpty()) {
            // Here the mark follows the left column, so the other side keeps its rows and the join
            // is right outer. A mark after the right column sets leftOuter below. Neither becomes
            // part of the condition text.
            if (t == QLatin1String("(+)"))
                rightOuter = true;
            else
                O = t;
        } else if (!R.isEmpty()) {
            if (t == QLatin1String("(+)"))
                leftOuter = true;
            else
                R += u' ' + t;
        } else {
            R = t;
        }
    }
}

bool TkvSQLDesignModel::SQLToDesign(const QString &EditorText)
{
    // Text equal to the last one stored by either translation is not read again, which preserves
    // the drawing's layout when an editor hands back unchanged text.
    if (FSQLDesign || EditorText == FSaveSQL || !FCatalog)
        return true;
    bool accepted = true;
    {
        TDesignGuard guard(*this);
        // The text is stored even when the statement is refused or an exception passes through, so
        // the same text is not analysed a second time. As in DesignToSQL, this runs before the
        // guard is released.
        struct TFinally {
            TkvSQLDesignModel &M;
            const QString &Text;
            ~TFinally()
            {
                M.FSaveSQL = Text;
                M.FSQLText = Text;
                M.FRowsSnapshot = M.FRows;
            }
        } finally{*this, EditorText};
        // The old design goes before the analysis begins. A refused statement therefore leaves the
        // grid with nothing but its input row, while the editor's text is kept.
        Clear();
        FRows.clear();
        AppendEmptyRow();

        QStringList lines = EditorText.split(u'\n');
        for (QString &l : lines)
            if (l.endsWith(u'\r'))
                l.chop(1);
        StripSQLComments(lines, true);
        const QString text = lines.join(u'\n');
        if (!text.trimmed().isEmpty()) {
            FViewName.clear();
            FViewNameRead.clear();
            TkvParseList items, tables, orderBy;
            QStringList where, groupBy, having;
            QString viewName;
            TkvSQLType kind = sqltNone;
            QList<TkvSQLJoinClause> joins;
            QString analysed = text;
            // Just SELECT and CREATE are searched for joins; a statement that starts with another
            // word goes to the analyzer in its original form.
            const QString firstWord = text.trimmed().section(QRegularExpression(QStringLiteral("\\s")), 0, 0);
            if (firstWord.compare(QLatin1String("SELECT"), Qt::CaseInsensitive) == 0 ||
                firstWord.compare(QLatin1String("CREATE"), Qt::CaseInsensitive) == 0) {
                QString rewritten;
                if (SplitAnsiJoins(text, rewritten, joins))
                    analysed = rewritten;
            }
            try {
                // The ON conditions are cut up before the statement itself, inside the same try.
                // One that cannot be read refuses the whole statement while nothing has been added
                // to the drawing yet.
                for (TkvSQLJoinClause &j : joins)
                    j.Tokens = ConditionTokens(j.Condition, kRefused);
                kind = ParseSQL(analysed, items, tables, orderBy, where, groupBy, having,
                                kRefused, viewName);
            } catch (const ESQLParseError &e) {
                accepted = false;
                if (OnWarning)
                    OnWarning(e.Message());
            }
            if (accepted) {
                // The type has to be set before ReadStatement, which asks IsSelectLike to decide
                // whether the rows are shown.
                SetSQLType(kind);
                // The analyzer cuts a quoted view name at its blanks; the name is taken here.
                FViewNameRead = kind == sqltCreateView ? CreatedViewName(analysed) : QStringList();
                // The joined form must match the one QuotedViewName builds from the same parts,
                // because that comparison tells whether the name has been edited since.
                FViewName = FViewNameRead.join(u'.');
                ReadStatement(items, tables, orderBy, where, groupBy, having, joins);
            }
        }
    }
    NotifyDrawing();
    NotifyGrid();
    return accepted;
}

// The order of the steps matters. Tables come first, because conditions become joins only by
// finding them; then the select items, whose rows GROUP BY, the conditions and ORDER BY look up
// before adding rows of their own. From the first AppendEmptyRow on, each step leaves a blank
// input row at the end, as FindGridRow and PlaceCondition expect.
void TkvSQLDesignModel::ReadStatement(const TkvParseList &Items, const TkvParseList &Tables,
                                      const TkvParseList &OrderBy, const QStringList &Where,
                                      const QStringList &GroupBy, const QStringList &Having,
                                      const QList<TkvSQLJoinClause> &Joins)
{
    const bool selectLike = IsSelectLike();
    for (int i = 0; i < Tables.Count(); ++i)
        AddTable(ServerTableName(Tables.GetObjectName(i)), Tables.GetAlias(i).trimmed());

    const QStringList groupTypes = GroupTypes();
    FRows.clear();
    for (int i = 0; i < Items.Count(); ++i) {
        TkvSQLGridRow row;
        row[gcField] = GridText(Items.GetObjectName(i));
        row[gcAlias] = GridText(Items.GetAlias(i));
        // "expression AS alias": the analyser leaves the AS with the expression.
        static const QRegularExpression trailingAs(QStringLiteral("\\s+AS$"), QRegularExpression::CaseInsensitiveOption);
        if (!row[gcAlias].isEmpty())
            row[gcField].remove(trailingAs);
        row.SetShown(selectLike);
        const QString upper = row[gcField].toUpper();
        for (const QString &g : groupTypes) {
            if (upper.startsWith(g + u'(') && upper.endsWith(u')')) {
                const QString field = row[gcField];
                // For "SUM(amount)", 11 characters long, this takes 6 characters from position 4:
                // the name with its parenthesis is skipped in front and the closing one left off.
                row[gcField] = field.mid(g.size() + 1, field.size() - g.size() - 2).trimmed();
                row[gcGroup] = g;
                break;
            }
        }
        FRows.append(row);
    }
    AppendEmptyRow();

    for (const QString &g : GroupBy) {
        const QString item = GridText(g);
        const qsizetype last = FRows.size() - 1;
        // GROUP BY items are compared with the fields alone, not the aliases, since BuildSQL
        // writes the field there. An item that is not selected gets its own row.
        const qsizetype match = FindGridRow(FRows, item, false);
        if (match >= 0) {
            FRows[match][gcGroup] = kGroupBy;
        } else {
            FRows[last] = TkvSQLGridRow();
            FRows[last][gcField] = item;
            FRows[last][gcGroup] = kGroupBy;
            AppendEmptyRow();
        }
    }

    // The index counts the tables of the rewritten list, which were added to the drawing in that
    // order; an index outside the list is passed over. ON conditions come before WHERE, so their
    // columns are the first to claim the free condition cells.
    for (const TkvSQLJoinClause &j : Joins)
        if (j.TableIndex >= 0 && j.TableIndex < FTables.size())
            ReadConditions(j.Tokens, false, FTables[j.TableIndex], j.Type);
    ReadConditions(Where, false, nullptr, jtInner);
    ReadConditions(Having, true, nullptr, jtInner);

    for (int i = 0; i < OrderBy.Count(); ++i) {
        const QString expr = GridText(OrderBy.GetObjectName(i));
        // For ORDER BY entries the alias slot holds the direction; anything other than DESC counts
        // as ascending.
        const bool desc = OrderBy.GetAlias(i).trimmed().compare(QLatin1String("DESC"),
                                                                Qt::CaseInsensitive) == 0;
        const qsizetype last = FRows.size() - 1;
        qsizetype match = FindGridRow(FRows, expr, true);
        if (match < 0) {
            FRows[last] = TkvSQLGridRow();
            FRows[last][gcField] = expr;
            match = last;
            AppendEmptyRow();
        }
        FRows[match][gcSort] = desc ? kDescending : kAscending;
        FRows[match][gcSortOrder] = QString::number(i + 1);
    }
    FRows.back() = TkvSQLGridRow();
}
