// The data frame's output of its rows: to a spreadsheet file and to the clipboard as tab- or
// comma-separated text. The rows are those of the frame's own result: the rows it holds and the
// rest fetched through it, so the output holds what the grid shows and the statement does not run
// a second time.
#pragma once

#include <QString>

class TfraData;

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

// The question asked before the frame's statement runs again for an output (a closed result, or
// fresh data asked for): "出力のために SQL をもう一度実行します。\r\n..." (Yes/No).
extern const QString kDataRunAgainText;

// Writes the rows of the frame's result (as shown: sort clause and row limit included).
TDataOutputResult WriteDataSheet(TfraData &Frame, const TDataSheetSettings &Settings);
// The clipboard text of the rows: titles when Title, comma- or tab-separated, CR LF per line.
TDataOutputResult CopyDataText(TfraData &Frame, bool Title, bool Comma, int TitleMode);
