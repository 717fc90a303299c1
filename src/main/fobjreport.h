// The object-list spreadsheet report and the printing of the selected objects' DDL.
//
// WriteExcelReport fills a workbook from a report definition (data folder "xlsdef/" + name +
// ".def") with one line per selected object and one sheet per kind and schema; the template
// workbook the definition names carries its layout into the copy, and without one a new
// workbook is written. PrintSelectedObjects is the print procedure of the print command.
#pragma once

#include "kvobjhost.h"
#include "kvxls.h"

#include <QList>
#include <QString>

class TkvConnection;

struct TkvReportItem {
    quint8 Term = 0; // TkvRepData
    int Row = 0;
    int Col = 0;
};

// The part of a report definition the writers read.
struct TkvReportDef {
    QString Type;
    int OutputType = 0;
    QString XlsFile;
    int BodyTop = 0;
    int BodyCount = 0;
    QList<TkvReportItem> Header, Body;
    QList<TkvReportItem> Body2; // definition-window reports: one record per constraint and index
    int MaxCol = 1;     // largest "COL" of all items, at least 1
    int MaxBodyRow = 1; // largest "ROW" of the body items, at least 1
};

// Reads a report definition. Raises EkvDocFormat (not XML) or EkvDocVersion (wrong root,
// version above 2 or missing). LastElement: with several "XLSDEF" elements, the last one counts
// (the list report) instead of the first (the report menu).
TkvReportDef ReadReportDefinition(const QString &RepName, bool LastElement = true);

// One selected object of the list.
struct TkvReportRecord {
    QString Kind, Schema, Name, Owner, Comment;
};

// The records of the selected rows, in list order; partitions (73, 74) are left out; every
// visited row is deselected. Raises std::runtime_error when the list has no "作成者" or
// "コメント" column.
QList<TkvReportRecord> CollectReportRecords(TkvObjectListHost &Host);

// The sheet name of a record: kind, ".", schema without the characters a file name cannot hold.
QString ReportSheetName(const TkvReportRecord &Record);

// Writes the records into FileName as the definition lays them out: sorted by kind, schema and
// name; a sheet per group; BODYCOUNT objects per page block, further blocks copied below the
// first; header items on every sheet. Raises EkvXlsxError or std::runtime_error on failure (the
// file is then not written).
void WriteObjectListReport(const TkvReportDef &Def, QList<TkvReportRecord> Records, const QString &FileName);

// The list report for the selected rows: reads the definition RepName, collects the records and
// writes FileName. A definition that is not XML shows "指定されたファイルの形式を認識できません。"
// and ends with EkvAbort; other failures are raised. The list handler and the status text are
// restored in all cases.
void WriteExcelReport(TkvObjectListHost &Host, const QString &RepName, const QString &FileName);

// Whether the index Schema.Name belongs to a primary-key or unique constraint.
bool IsConstraintIndex(TkvConnection *Connection, const QString &Schema, const QString &Name);

// The print procedure of the print command (run between the print dialog's BeginPrint and
// EndPrint by TfrmPrint::ShowWindow): the DDL of each selected object under the title
// schema.name, numbered from page 1. Indexes that back a primary key or unique constraint and
// partitions are skipped.
void PrintSelectedObjects(TkvObjectListHost &Host);
