// The data frame's output of its rows: to a spreadsheet file and to the clipboard as tab- or
// comma-separated text. The rows are read again through a server-side cursor in steps, so memory
// stays flat in the number of rows whatever the size of the result.
#pragma once

#include <QString>

#include <functional>

class TfraData;
class TkvQuery;

// One value as the clipboard output writes it: a value holding a tab, line feed, carriage return
// or double quote (or, in comma-separated text, a comma) has CR LF and lone CR turned into LF and
// is enclosed in double quotes with inner quotes doubled.
QString DataOutputQuote(const QString &Value, bool Comma = false);

struct TDataSheetSettings {
    QString FileName;
    QString Sheet;      // empty: the template's active sheet, or "Sheet1"
    QString Template;   // empty or missing: a new workbook
    int Direction = 0;  // 0: one record per sheet row; 1: one record per sheet column
    int Title = 0;      // 0 field names, 1 column comments, 2 none
    int Top = 0;        // 0-based start row
    int Left = 0;       // 0-based start column
};

// What an output did: rows written, and whether Escape stopped it before the end.
struct TDataOutputResult {
    qint64 Written = 0;
    bool Stopped = false;
    QString Message; // the message shown
};

// Writes the rows of the frame's statement (as shown: sort clause and row limit included).
TDataOutputResult WriteDataSheet(TfraData &Frame, const TDataSheetSettings &Settings);
// The clipboard text of the rows: titles when Title, comma- or tab-separated, CR LF per line.
TDataOutputResult CopyDataText(TfraData &Frame, bool Title, bool Comma, int TitleMode);

// Reads every row of Statement on the query's connection through a cursor, Step rows at a time;
// OnBatch sees each step's rows in a read-only query and returns false to stop. Leaves the
// session's transaction state as it found it.
void ForEachDataBatch(TkvQuery &Source, const QString &Statement, int Step,
                      const std::function<bool(TkvQuery &Batch)> &OnBatch);
