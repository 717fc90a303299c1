// Spreadsheet reports: the report term table that maps the key words of the report definitions
// to data items and captions, and the workbook services the report writers share (finding the
// template of a definition, opening it or a new workbook, showing a written file).
#pragma once

#include "kvxlsx.h"

#include <QString>

#include <array>
#include <memory>

// The data items of the reports, in their fixed order (ordinals 0 to 51).
enum TkvRepData : quint8 {
    rtObject, rtTable, rtView, rtIndex, rtObjectType, rtSeq, rtObjectName, rtSchema, rtCreateDate,
    rtUpdateDate, rtMaker, rtComment, rtTableName, rtStorageType, rtTableSpace, rtLogging, rtPctFree,
    rtPctUsed, rtIniTrans, rtMaxTrans, rtInitExtent, rtNextExtent, rtPctIncrease, rtMinExtent,
    rtMaxExtent, rtFreeLists, rtFreeGroup, rtBufferPool, rtCache, rtPartitionKey, rtInherits, rtWith,
    rtCross, rtCoverCross, rtRowMovement, rtViewName, rtDDL, rtIndexName, rtIndexType, rtColumnName,
    rtDataType, rtDataLength, rtDataScale, rtNotNull, rtDefaultValue, rtIsPrimaryKey, rtConstName,
    rtConstValue, rtIndexStatus, rtIndexMonStart, rtIndexMonEnd, rtIndexUsed
};
constexpr int kvRepDataCount = 52;

struct TkvRepTerm {
    QString Caption; // shown to the user
    QString Key;     // written in report definitions
};

// The table, filled once; items without a term have an empty caption and key.
const std::array<TkvRepTerm, kvRepDataCount> &ReportTermTable();
// The ordinal of the first item whose caption (Column 0) or key (Column 1) equals Term exactly;
// 0 when none does (so "OBJECT" and an unknown term give the same answer).
quint8 FindReportTerm(const QString &Term, int Column);

// The template file a report definition names, for an output file OutputFile: a bare name lies
// in the data folder's "xlsdef/"; a file of the same name with the output file's extension is
// taken when it exists, else the name as written. Empty when XlsFile is empty.
QString ReportTemplatePath(const QString &XlsFile, const QString &OutputFile);
// The workbook a report is written into: the template when the file exists (EkvXlsxError when it
// cannot be used, an .xls file among them), else a new workbook.
std::unique_ptr<TkvXlsxBook> OpenReportWorkbook(const QString &TemplatePath);
// Saves a report workbook as FileName: an existing file is replaced and its folder created.
void SaveReportWorkbook(TkvXlsxBook &Book, const QString &FileName);
// Opens a written workbook with the desktop's spreadsheet program. Shows "Microsoft Excel が必要
// です。" when no program opens it.
void ShowSpreadsheet(const QString &FileName);
