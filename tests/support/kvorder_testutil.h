// Test helper: whether the rows of a list stand in the order the server gives them under an
// ORDER BY, compared by the server itself (its collations, its types), not re-implemented here.
#pragma once

#include "kvcatalog_testutil.h"

#include <QTreeWidget>

// Columns: the list's column and the SQL type its texts are read as ("name", "text", "bigint").
// The texts become the columns c0, c1, ... of a VALUES list, ordered by OrderBy (over c0, c1,
// ...); rows equal under OrderBy may stand in any order. An empty result: the list is in that
// order; else what stands where.
inline QString kvListOrderFault(const KvTestDatabase &db, const QList<QTreeWidgetItem *> &rows,
                                const QList<QPair<int, QString>> &columns, const QString &OrderBy)
{
    if (rows.size() < 2)
        return {};
    QStringList values, names;
    QList<QPair<QString, QVariant>> params;
    for (int c = 0; c < columns.size(); ++c)
        names << QStringLiteral("c%1").arg(c);
    for (int r = 0; r < rows.size(); ++r) {
        QStringList cells{QString::number(r)};
        for (int c = 0; c < columns.size(); ++c) {
            const QString p = QStringLiteral("r%1c%2").arg(r).arg(c);
            cells << QStringLiteral(":%1::%2").arg(p, columns[c].second);
            params << qMakePair(p, QVariant(rows[r]->text(columns[c].first)));
        }
        values << QLatin1Char('(') + cells.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    // The row's place in the list breaks the ties, so equal rows in any order pass.
    const KvSqlResult res = kvRunSql(db, QStringLiteral("SELECT string_agg(i::text, ',' ORDER BY %1, i) FROM (VALUES %2) v(i, %3)")
                                             .arg(OrderBy, values.join(QStringLiteral(", ")), names.join(QStringLiteral(", "))),
                                     params);
    if (!res.error.isEmpty())
        return res.error;
    QStringList inOrder;
    for (int r = 0; r < rows.size(); ++r)
        inOrder << QString::number(r);
    const QString want = inOrder.join(QLatin1Char(','));
    if (res.rows.size() != 1 || res.rows[0].value(0) != want)
        return QStringLiteral("the server orders the rows as %1").arg(res.rows.value(0).value(0));
    return {};
}

inline QList<QTreeWidgetItem *> kvTopLevelItems(const QTreeWidget *list)
{
    QList<QTreeWidgetItem *> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i);
    return out;
}

inline QList<QTreeWidgetItem *> kvChildItems(const QTreeWidgetItem *parent)
{
    QList<QTreeWidgetItem *> out;
    for (int i = 0; i < parent->childCount(); ++i)
        out << parent->child(i);
    return out;
}
