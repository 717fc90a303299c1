// The files one script-output run writes.
#pragma once

#include <utility>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// Own gives an object its file: two objects whose names clean to the same file name (names that
// differ in case only count as the same) get files of their own ("name_2.SQL", ...), never one
// file; calls with the same Object (the overloads of one routine) share theirs. Begin tells
// whether the run opens a file for the first time (a file the run has not begun is written
// afresh, then appended to).
// NameRows records the file name (without its suffix) a table's script file has, for the file
// of its rows to be named alike; RowsName gives it (Table itself where none was recorded).
// PlanRows records the tables whose rows the run writes, in the order it writes them (schema and
// name each); RowsAfter gives those that come after Schema.Table in that order (none where the
// run planned nothing or does not hold the table).
class TkvRunFiles {
public:
    QString Own(const QString &FileName, const QString &Object);
    bool Begin(const QString &FileName);
    void NameRows(const QString &Schema, const QString &Table, const QString &Name);
    QString RowsName(const QString &Schema, const QString &Table) const;
    void PlanRows(const QList<std::pair<QString, QString>> &Tables);
    QList<std::pair<QString, QString>> RowsAfter(const QString &Schema, const QString &Table) const;

private:
    QHash<QString, QString> FOwners;
    QSet<QString> FStarted;
    QHash<std::pair<QString, QString>, QString> FRowsNames;
    QList<std::pair<QString, QString>> FRows;
};

// FileName (a path or a name) with a mark of the spelling of the object it is for, before the
// suffix: "_" and the first 8 hex digits of the SHA-1 of Spelling ("TWIN.SQL" -> "TWIN_1a2b3c4d.SQL");
// each later Round a longer mark (16, 24, ... digits, then the digest of the spelling and the round),
// for a mark that another name's file already has.
QString KvMarkedFileName(const QString &FileName, const QString &Spelling, int Round = 0);
