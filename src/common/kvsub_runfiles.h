// The files one script-output run writes.
#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// Own gives an object its file: two objects whose names clean to the same file name (names that
// differ in case only count as the same) get files of their own ("name_2.SQL", ...), never one
// file; calls with the same Object (the overloads of one routine) share theirs. Begin tells
// whether the run opens a file for the first time (a file the run has not begun is written
// afresh, then appended to).
// PlanFiles takes, before the first Own, the file names the run's objects are to have: among
// names that differ in case only, the one with lower case first where they differ keeps its name
// and every other one is told apart by a mark its own spelling gives ("TWIN_1a2b3c4d.SQL"), the
// same whatever the order of the objects; a name that clashes with none stays as it is.
// PlanRows records the tables whose rows the run writes, in the order it writes them (schema and
// name each); RowsAfter gives those that come after Schema.Table in that order (none where the
// run planned nothing or does not hold the table).
class TkvRunFiles {
public:
    QString Own(const QString &FileName, const QString &Object);
    bool Begin(const QString &FileName);
    void PlanFiles(const QStringList &FileNames);
    void PlanRows(const QList<std::pair<QString, QString>> &Tables);
    QList<std::pair<QString, QString>> RowsAfter(const QString &Schema, const QString &Table) const;

private:
    QHash<QString, QString> FOwners;
    QSet<QString> FStarted;
    QSet<QString> FCaseMarked; // planned names that differ in case only from one that keeps its name
    QList<std::pair<QString, QString>> FRows;
};
