// The query builder's translations: DesignToSQL writes the statement from the drawing and the
// grid, SQLToDesign reads a statement back into them.
#include "kvsqlbld_model.h"

#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_sqlformat.h"

#include <QMap>

#include <algorithm>

namespace {

const QString kAscending = QStringLiteral("昇順");
const QString kDescending = QStringLiteral("降順");
const QString kGroupBy = QStringLiteral("GROUP BY");
const QString kHaving = QStringLiteral("HAVING");

bool Filled(const QString &Text)
{
    return !Text.trimmed().isEmpty();
}

// Guard that holds SQLDesign for the length of a translation and clears it also on exceptions.
class TDesignGuard {
public:
    explicit TDesignGuard(TkvSQLDesignModel &Model) : FModel(Model) { FModel.SetSQLDesign(true); }
    ~TDesignGuard() { FModel.SetSQLDesign(false); }

private:
    TkvSQLDesignModel &FModel;
};

// A join's condition in the WHERE form of the drawing: prefixes, quoted columns, the operator,
// and the "(+)" marks when Oracle-style outer joins are written.
QString ConnectCondition(const TkvSQLBuildConnect *C, bool OracleMarks)
{
    QString text = C->FromTable->GetRefName() + QuoteIdent(C->FromColumn);
    if (OracleMarks && C->JoinType == jtRightOuter)
        text += QStringLiteral("(+)");
    text += u' ' + SQLBuildConnectOperator(C->ConnectType) + u' ';
    text += C->ToTable->GetRefName() + QuoteIdent(C->ToColumn);
    if (OracleMarks && C->JoinType == jtLeftOuter)
        text += QStringLiteral("(+)");
    return text;
}

// The ANSI join keyword for a join when Joined is the table being added to the FROM chain.
QString AnsiJoinWord(const TkvSQLBuildConnect *C, const TkvSQLBuildTable *Joined)
{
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

// Removes the last Count characters of the last line.
void DropTail(QStringList &Lines, int Count)
{
    if (!Lines.isEmpty())
        Lines.last().chop(Count);
}

} // namespace

QString TkvSQLDesignModel::DesignToSQL()
{
    if (FSQLDesign || !FCatalog)
        return FSQLText;
    QString result;
    {
        TDesignGuard guard(*this);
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
    NotifyGrid();
    if (OnSQLText)
        OnSQLText(result);
    return result;
}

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
    const bool ansi = selectLike && !FTables.isEmpty() &&
                      ((anyOuter && !FOracleOuterJoin) || anyFull);
    QList<const TkvSQLBuildConnect *> whereJoins; // joins still to be written as conditions
    QStringList whereFilters;                      // join filters that go to WHERE

    if (FSQLType == sqltCreateView)
        lines << QStringLiteral("CREATE VIEW ") + QuoteIdent(FViewName) + QStringLiteral(" AS ");

    if (selectLike) {
        if (!FTables.isEmpty())
            lines << QStringLiteral("SELECT");
        bool anyItem = false;
        for (qsizetype r = 0; r < rowCount; ++r) {
            const TkvSQLGridRow &row = FRows[r];
            if (!(Filled(row[gcField]) || Filled(row[gcAlias])) || !row.Shown())
                continue;
            if (lines.isEmpty())
                lines << QStringLiteral("SELECT");
            QString item = row[gcField];
            const QString group = row[gcGroup].trimmed();
            if (Filled(group) && group != kGroupBy && group != kHaving)
                item = row[gcGroup] + u'(' + row[gcField] + u')';
            if (Filled(row[gcAlias]))
                item += u' ' + row[gcAlias];
            lines << QStringLiteral("  ") + item + u',';
            anyItem = true;
        }
        if (anyItem)
            DropTail(lines, 1);
        if (!FTables.isEmpty()) {
            lines << QStringLiteral("FROM");
            if (!ansi) {
                for (const TkvSQLBuildTable *t : FTables)
                    lines << QStringLiteral("  ") + t->TargetText() + u',';
                DropTail(lines, 1);
                for (const TkvSQLBuildTable *t : FTables)
                    if (Filled(t->JoinFilter))
                        whereFilters << t->JoinFilter.trimmed();
            } else {
                // The chain: the first table, then repeatedly the first table (in list order)
                // joined to one already written, with all its joins to those in one ON clause;
                // a table joined to none of them comes as CROSS JOIN.
                QList<const TkvSQLBuildTable *> placed{FTables.front()};
                QList<const TkvSQLBuildConnect *> pending(FConnects.begin(), FConnects.end());
                lines << QStringLiteral("  ") + FTables.front()->TargetText();
                if (Filled(FTables.front()->JoinFilter))
                    whereFilters << FTables.front()->JoinFilter.trimmed();
                while (placed.size() < FTables.size()) {
                    const TkvSQLBuildTable *next = nullptr;
                    QList<const TkvSQLBuildConnect *> group;
                    for (const TkvSQLBuildTable *t : FTables) {
                        if (placed.contains(t))
                            continue;
                        for (const TkvSQLBuildConnect *c : pending) {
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
                        lines << QStringLiteral("  CROSS JOIN ") + next->TargetText();
                        if (Filled(next->JoinFilter))
                            whereFilters << next->JoinFilter.trimmed();
                        placed << next;
                        continue;
                    }
                    QString word = QStringLiteral("INNER JOIN");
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
    if (!ansi)
        whereJoins = QList<const TkvSQLBuildConnect *>(FConnects.begin(), FConnects.end());

    const TkvSQLBuildTable *first = FTables.isEmpty() ? nullptr : FTables.front();
    if (FSQLType == sqltInsert && first) {
        lines << QStringLiteral("INSERT INTO ") + first->TargetText();
        QStringList columns, values;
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
            if (!(Filled(row[gcField]) || Filled(row[gcAlias])) ||
                !(Filled(row[gcSort]) || Filled(row[gcSortOrder])))
                continue;
            QString digits;
            for (const QChar c : row[gcSortOrder].trimmed())
                if (c >= u'0' && c <= u'9')
                    digits += c;
            if (!digits.isEmpty() || Filled(row[gcSort])) {
                bool ok = false;
                int n = digits.toInt(&ok);
                if (digits.isEmpty() || !ok)
                    n = 99999;
                keyed.append({QStringLiteral("%1").arg(n, 5, 10, QLatin1Char('0')), r});
            }
            row[gcSortOrder].clear();
        }
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        QStringList items;
        for (qsizetype i = 0; i < keyed.size(); ++i) {
            TkvSQLGridRow &row = FRows[keyed[i].second];
            row[gcSortOrder] = QString::number(i + 1);
            if (row[gcSort].isEmpty())
                row[gcSort] = kAscending;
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
    for (const QString &item : Table->Items())
        if (item.compare(Column, Qt::CaseInsensitive) == 0)
            return item;
    return Column;
}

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
    const qsizetype i = ops.indexOf(O);
    if (i < 0)
        return false;
    Type = i == 6 ? ctNE : TkvSQLBuildConnectType(i);
    return true;
}

} // namespace

void TkvSQLDesignModel::PlaceCondition(const QString &AL, const QString &AO, const QString &AR,
                                       bool Having)
{
    const QString L = GridText(AL), O = GridText(AO), R = GridText(AR);
    const qsizetype last = FRows.size() - 1;
    qsizetype match = -1;
    for (qsizetype r = 0; r < last && match < 0; ++r)
        if (FRows[r][gcAlias].compare(L, Qt::CaseInsensitive) == 0 && !L.isEmpty())
            match = r;
    for (qsizetype r = 0; r < last && match < 0; ++r)
        if (FRows[r][gcField].compare(L, Qt::CaseInsensitive) == 0)
            match = r;
    if (match >= 0) {
        TkvSQLGridRow &row = FRows[match];
        const bool usable = row[gcCondition].isEmpty() &&
                            (!Having || row[gcGroup].isEmpty() || row[gcGroup] == kGroupBy);
        if (usable) {
            row[gcCondition] = GridText(O + u' ' + R);
            if (Having && row[gcGroup].isEmpty())
                row[gcGroup] = kHaving;
            return;
        }
    }
    TkvSQLGridRow &row = FRows[last];
    row = TkvSQLGridRow();
    if (!L.isEmpty() && !O.isEmpty() && !R.isEmpty()) {
        row[gcField] = L;
        row[gcCondition] = GridText(O + u' ' + R);
    } else {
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
    Tokens << QStringLiteral("AND");
    QString L, O, R;
    bool between = false, leftOuter = false, rightOuter = false;

    auto complete = [&] {
        if (L.isEmpty() && O.isEmpty() && R.isEmpty())
            return;
        TkvSQLBuildConnectType connectType = ctEQ;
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
        if (!plainOperators.contains(O.toUpper())) {
            L = L + u' ' + O + u' ' + R;
            O.clear();
            R.clear();
        }
        if (Joined && JoinedType != jtInner) {
            // A filter of an outer join's ON clause stays with the join.
            QString filter = GridText(L + u' ' + O + u' ' + R);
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
        if (Having) {
            if (L.isEmpty())
                L = t;
            else if (!O.isEmpty())
                R = R.isEmpty() ? t : R + u' ' + t;
            else
                O = t;
            continue;
        }
        if (L.isEmpty() || L.endsWith(u'.'))
            L += t;
        else if (O.isEmpty()) {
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
    if (FSQLDesign || EditorText == FSaveSQL || !FCatalog)
        return true;
    bool accepted = true;
    {
        TDesignGuard guard(*this);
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
            TkvParseList items, tables, orderBy;
            QStringList where, groupBy, having;
            QString viewName;
            TkvSQLType kind = sqltNone;
            try {
                kind = ParseSQL(text, items, tables, orderBy, where, groupBy, having,
                                QStringLiteral("この SQL は、SQLビルダ上に表示する事は出来ません。"),
                                viewName);
            } catch (const ESQLParseError &e) {
                accepted = false;
                if (OnWarning)
                    OnWarning(e.Message());
            }
            if (accepted) {
                SetSQLType(kind);
                FViewName = viewName.trimmed();
                ReadStatement(items, tables, orderBy, where, groupBy, having);
            }
        }
    }
    NotifyDrawing();
    NotifyGrid();
    return accepted;
}

void TkvSQLDesignModel::ReadStatement(const TkvParseList &Items, const TkvParseList &Tables,
                                      const TkvParseList &OrderBy, const QStringList &Where,
                                      const QStringList &GroupBy, const QStringList &Having)
{
    const bool selectLike = IsSelectLike();
    for (int i = 0; i < Tables.Count(); ++i)
        AddTable(Tables.GetObjectName(i).trimmed(), Tables.GetAlias(i).trimmed());

    const QStringList groupTypes = GroupTypes();
    FRows.clear();
    for (int i = 0; i < Items.Count(); ++i) {
        TkvSQLGridRow row;
        row[gcField] = GridText(Items.GetObjectName(i));
        row[gcAlias] = GridText(Items.GetAlias(i));
        row.SetShown(selectLike);
        const QString upper = row[gcField].toUpper();
        for (const QString &g : groupTypes) {
            if (upper.startsWith(g + u'(') && upper.endsWith(u')')) {
                const QString field = row[gcField];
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
        qsizetype match = -1;
        for (qsizetype r = 0; r < last && match < 0; ++r)
            if (FRows[r][gcField].compare(item, Qt::CaseInsensitive) == 0)
                match = r;
        if (match >= 0) {
            FRows[match][gcGroup] = kGroupBy;
        } else {
            FRows[last] = TkvSQLGridRow();
            FRows[last][gcField] = item;
            FRows[last][gcGroup] = kGroupBy;
            AppendEmptyRow();
        }
    }

    ReadConditions(Where, false, nullptr, jtInner);
    ReadConditions(Having, true, nullptr, jtInner);

    for (int i = 0; i < OrderBy.Count(); ++i) {
        const QString expr = GridText(OrderBy.GetObjectName(i));
        const bool desc = OrderBy.GetAlias(i).trimmed().compare(QLatin1String("DESC"),
                                                                Qt::CaseInsensitive) == 0;
        const qsizetype last = FRows.size() - 1;
        qsizetype match = -1;
        for (qsizetype r = 0; r < last && match < 0; ++r)
            if (FRows[r][gcAlias].compare(expr, Qt::CaseInsensitive) == 0 && !expr.isEmpty())
                match = r;
        for (qsizetype r = 0; r < last && match < 0; ++r)
            if (FRows[r][gcField].compare(expr, Qt::CaseInsensitive) == 0)
                match = r;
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
