// A new workbook of one sheet written row by row straight to the file: memory stays flat in the
// number of rows (libxlsxwriter's constant-memory mode). Rows must come in ascending order and
// the cells of a row from left to right; widths and column formats are set before the first row.
//
// Rows and columns are 1-based, as in TkvXlsxBook.
#pragma once

#include "kvxlsx.h"

#include <QByteArrayView>
#include <QString>

#include <memory>

class TkvXlsxStreamWriter {
public:
    // Starts the file FileName with one sheet (named SheetName, "Sheet1" when empty). Raises
    // EkvXlsxError when the file or the sheet cannot be made.
    TkvXlsxStreamWriter(const QString &FileName, const QString &SheetName);
    ~TkvXlsxStreamWriter(); // a writer not closed removes its unfinished file
    TkvXlsxStreamWriter(const TkvXlsxStreamWriter &) = delete;
    TkvXlsxStreamWriter &operator=(const TkvXlsxStreamWriter &) = delete;

    // Width of a column in characters; TextFormat gives the whole column the text format "@".
    void SetColumn(int Col, double Width, bool TextFormat);
    // A text cell (UTF-8); in a text column it keeps the column's "@" format.
    void WriteText(int Row, int Col, QByteArrayView Utf8);
    // A number cell, or a text cell with the number's shortest digits when a cell cannot hold it
    // exactly (KvXlsxNumberCell).
    void WriteNumber(int Row, int Col, double Value);
    // Finishes and closes the file. Raises EkvXlsxError on failure.
    void Close();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
