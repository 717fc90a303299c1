/*
 * Builds the SELECT text for a table's data from the chosen fields, a grid of filter rows and a
 * free WHERE text, and keeps the list of recent WHERE texts. The filter cells and the WHERE text
 * go in as SQL, so a string value has to bring its own quotes. Building the statement also
 * rewrites the Sort cells of the rows passed in.
 */
#include "rdatapage.h"

#include "kvsub_quote.h"

#include <QMultiMap>
#include <QRegularExpression>

namespace {
QString dq(const QString &Name)
{
    QString n = Name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}
} // namespace

QString BuildDataSelectText(const QString &Schema, const QString &Table, const QStringList &ShowFields,
                            QList<TDataFilterRow> &Rows, const QString &WhereText)
{
    QStringList cols;
    for (const QString &f : ShowFields)
        cols << dq(f);
    QString sql = QStringLiteral("SELECT ") + (cols.isEmpty() ? QStringLiteral("*") : cols.join(QStringLiteral(", ")))
                  + QStringLiteral(" FROM ") + dq(Schema) + QLatin1Char('.') + dq(Table);
    QStringList conds;
    // Every filled cell adds a condition and all of them are joined by AND, also those of one row.
    // Blank cells add nothing.
    for (const TDataFilterRow &r : Rows) {
        const QString name = QuoteIdent(r.Name);
        if (!r.Equal.trimmed().isEmpty())
            conds << name + QStringLiteral(" = ") + r.Equal;
        if (!r.NotEqual.trimmed().isEmpty())
            conds << name + QStringLiteral(" <> ") + r.NotEqual;
        if (!r.Like.trimmed().isEmpty())
            conds << name + QStringLiteral(" LIKE ") + r.Like;
        const bool lo = !r.Lower.trimmed().isEmpty(), hi = !r.Upper.trimmed().isEmpty();
        // Both bounds are inclusive, alone or together: 1 and 5 give BETWEEN 1 AND 5, a lone 1
        // gives >= 1.
        if (lo && hi)
            conds << name + QStringLiteral(" BETWEEN ") + r.Lower + QStringLiteral(" AND ") + r.Upper;
        else if (lo)
            conds << name + QStringLiteral(" >= ") + r.Lower;
        else if (hi)
            conds << name + QStringLiteral(" <= ") + r.Upper;
    }
    const QString where = WhereText.trimmed();
    if (!conds.isEmpty())
        sql += QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND ")) + (where.isEmpty() ? QStringLiteral(" ") : QString());
    if (!where.isEmpty()) {
        // In parentheses, so an OR in the text cannot reach past the grid's conditions. A line
        // break before the closing one keeps a trailing "--" comment from swallowing it.
        sql += (conds.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) + QLatin1Char('(') + where
               + QStringLiteral("\n)");
    }
    // Sort: by the number in each cell; "DESC" anywhere makes it descending.
    static const QRegularExpression nonDigit(QStringLiteral("[^0-9]"));
    struct Entry {
        int row;
        bool desc;
    };
    // The map sorts by the typed number, which gives the order of the ORDER BY items; the numbers
    // may have gaps.
    QMultiMap<qint64, Entry> order;
    for (int i = 0; i < Rows.size(); ++i) {
        const QString cell = Rows[i].Sort.trimmed();
        // Cleared first, so a cell that turns out to hold no sort order ends up empty.
        Rows[i].Sort.clear();
        if (cell.isEmpty())
            continue;
        const bool desc = cell.contains(QLatin1String("DESC"), Qt::CaseInsensitive);
        QString digits = cell;
        digits.remove(nonDigit);
        // "DESC" without a number still counts: it sorts as 0, ahead of 1.
        if (digits.isEmpty() && !desc)
            continue;
        // Fifteen digits always fit a qint64, so a longer entry cannot overflow.
        order.insert(digits.left(15).toLongLong(), Entry{i, desc});
    }
    if (!order.isEmpty()) {
        QStringList items;
        int pos = 0;
        for (const Entry &e : order) {
            items << QuoteIdent(Rows[e.row].Name) + (e.desc ? QStringLiteral(" DESC") : QString());
            // Renumbers without gaps: "20" on a and "10 desc" on b give ORDER BY b DESC,a, with
            // the cells now "2" and "1 DESC".
            Rows[e.row].Sort = QString::number(++pos) + (e.desc ? QStringLiteral(" DESC") : QString());
        }
        sql += QStringLiteral(" ORDER BY ") + items.join(QLatin1Char(','));
    }
    return sql;
}

QStringList AddWhereHistory(QStringList History, const QString &Text)
{
    // Removing before prepending moves a repeated text to the front instead of listing it twice;
    // beyond 20 entries the oldest drop out.
    History.removeAll(Text);
    History.prepend(Text);
    while (History.size() > 20)
        History.removeLast();
    return History;
}
