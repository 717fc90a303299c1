// The SELECT of a data page: shown columns, the filter and sort grid and the free condition.
// Built from plain values so the window stays thin and the text can be tested alone.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One row of the filter grid: the column and its conditions. Values are SQL text written into
// the statement as the user typed them (the user's own session runs them).
struct TDataFilterRow {
    QString Name;
    QString Equal, NotEqual, Lower, Upper, Like;
    QString Sort; // sort position, optionally with DESC; rewritten by the build
};

// "SELECT cols FROM schema.table [WHERE ...] [ORDER BY ...]". Columns and names are always
// double-quoted; the grid's conditions are joined by AND, the free condition is put in
// parentheses after them. The sort cells are renumbered 1, 2, ... (with " DESC") in sort order
// and emptied where they held no position.
QString BuildDataSelectText(const QString &Schema, const QString &Table, const QStringList &ShowFields,
                            QList<TDataFilterRow> &Rows, const QString &WhereText);

// The free condition's history: Text moved to the top (an equal entry removed), 20 kept.
QStringList AddWhereHistory(QStringList History, const QString &Text);
