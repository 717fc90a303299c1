// The spreadsheet report of one object of a definition window: the header cells of the report
// definition filled once, a body record per column and a second body record per constraint and
// index, the template's first page of body rows repeated below itself for as many pages as the
// records need. The window gathers the values; writing them is a function over plain values.
#pragma once

#include "fobjreport.h"

#include <QHash>
#include <QList>
#include <QVariant>

class TkvXlsxBook;

struct TkvDefineReportData {
    // Header values by report term (TkvRepData); a term without a value leaves its cell as the
    // template has it.
    QHash<int, QVariant> Header;
    // One record per column, values by term.
    QList<QHash<int, QVariant>> Body;
    // The constraint and index records in order; an empty record is a blank record (the one
    // before each group).
    QList<QHash<int, QVariant>> Body2;
};

// Writes Data into sheet Sheet of Book as the definition Def lays it out.
void KvWriteDefineReport(TkvXlsxBook &Book, int Sheet, const TkvReportDef &Def, const TkvDefineReportData &Data);

// The report definitions of the data folder whose TYPE is the report kind Kind (rtTable,
// rtView), in the order of the main window's report menu; those that cannot be read are left out.
QStringList KvReportNames(quint8 Kind);

class TfrmObject;
class TfrmTable;

// The table's report values as its window shows them.
TkvDefineReportData KvTableReportData(TfrmTable &Window);
// The report RepName of table Schema.Name written to FileName (the window is built invisibly).
void KvTableReportFile(TfrmObject *Owner, const QString &RepName, const QString &Schema, const QString &Name,
                       const QString &FileName);
// The same into sheet Sheet of a shared workbook.
void KvTableReportSheet(TfrmObject *Owner, const QString &RepName, const QString &Schema, const QString &Name,
                        TkvXlsxBook &Book, int Sheet);
// Registers the two with the connection window's report command.
void KvRegisterTableReports();
