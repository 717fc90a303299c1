// The spreadsheet layer: what the windows do with a workbook (sheets, cells, formats, widths,
// heights, formulas, copies of sheets and of row blocks), written as an .xlsx file.
//
// A new workbook is kept in memory and written with libxlsxwriter. A workbook opened from a
// template is the template's own package, read and written with minizip (the zip library
// libxlsxwriter itself uses): its sheet documents are edited in place (QtXml) and every other
// part is written back unchanged, so the template's sheets, cell styles, merged cells, column
// widths and row heights carry into the filled copy.
//
// Rows and columns are 1-based, as the report definitions count them. Sheets are 0-based.
#pragma once

#include <QByteArrayView>
#include <QColor>
#include <QString>
#include <QVariant>

#include <memory>
#include <stdexcept>

// A failure of the spreadsheet layer; the text is for the user.
class EkvXlsxError : public std::runtime_error {
public:
    explicit EkvXlsxError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// The cell format of a new workbook (template cells keep the template's own style).
struct TkvXlsxFormat {
    bool Bold = false;
    bool Border = false; // thin border on all four sides
    bool Wrap = false;
    QColor Fill;         // background; invalid for none
    QString NumFormat;   // Excel number format ("0.00", "yyyy/mm/dd"); empty for General
    int Rotation = 0;    // text turned by this many degrees (90: reading upwards)
    bool Center = false; // centred horizontally
    bool operator==(const TkvXlsxFormat &o) const
    {
        return Bold == o.Bold && Border == o.Border && Wrap == o.Wrap && Fill == o.Fill && NumFormat == o.NumFormat
               && Rotation == o.Rotation && Center == o.Center;
    }
    bool isDefault() const { return *this == TkvXlsxFormat(); }
};

// The value a cell takes for a decimal number written as text (an optional sign, digits with an
// optional point, an optional exponent): the number when a cell holds it exactly, that is with at
// most 15 significant digits and within a cell's range; otherwise the text itself, so that no
// digit changes (2^53 + 1 or a numeric of 20 digits stays as the server wrote it). Null when Text
// is no decimal number (NaN, Infinity, a blank).
QVariant KvXlsxNumberCell(QByteArrayView Text);

class TkvXlsxBook {
public:
    // A new, empty workbook (no sheets yet).
    TkvXlsxBook();
    ~TkvXlsxBook();
    TkvXlsxBook(const TkvXlsxBook &) = delete;
    TkvXlsxBook &operator=(const TkvXlsxBook &) = delete;

    // A workbook filled from the template FileName. Only the .xlsx format (an Office Open XML
    // package) can be read: an .xls file and any other file raise EkvXlsxError saying so.
    static std::unique_ptr<TkvXlsxBook> OpenTemplate(const QString &FileName);
    bool IsTemplate() const;

    int SheetCount() const;
    QString SheetName(int Sheet) const;
    // The index of the sheet named Name (compared without regard to case, as Excel does); -1.
    int SheetIndex(const QString &Name) const;
    // The text a sheet name must satisfy: empty when Name is acceptable, else why not (at most 31
    // characters, none of : \ / ? * [ ], not empty, not taken by another sheet).
    QString CheckSheetName(const QString &Name, int ExceptSheet = -1) const;
    // Appends a sheet; returns its index.
    int AddSheet(const QString &Name);
    void RenameSheet(int Sheet, const QString &Name);
    // Copies sheet Source (cells, styles, widths, heights, merged cells) and inserts the copy
    // before sheet Before (SheetCount() appends it); returns the copy's index.
    int CopySheet(int Source, int Before, const QString &Name);
    void DeleteSheet(int Sheet);
    int ActiveSheet() const;
    void SetActiveSheet(int Sheet);

    // Writes a value: a string, a number or a Boolean; a null value empties the cell. A number
    // goes through KvXlsxNumberCell: one that a cell cannot hold exactly (a 64-bit integer beyond
    // 15 digits, a double whose shortest form has more) is written as its text. A template cell
    // keeps its style.
    void SetCell(int Sheet, int Row, int Col, const QVariant &Value);
    void SetFormula(int Sheet, int Row, int Col, const QString &Formula);
    // The value of a cell (string or double; null when empty). Formulas give their text with "=".
    QVariant Cell(int Sheet, int Row, int Col) const;
    // Formats apply to new workbooks; a template keeps its own styles and ignores them.
    void SetCellFormat(int Sheet, int Row, int Col, const TkvXlsxFormat &Format);
    // The format of a whole row (its empty cells included); cells of their own format keep theirs.
    void SetRowFormat(int Sheet, int Row, const TkvXlsxFormat &Format);
    void SetColumnWidth(int Sheet, int Col, double Width);
    void SetRowHeight(int Sheet, int Row, double Height);
    void MergeCells(int Sheet, int FirstRow, int FirstCol, int LastRow, int LastCol);
    // Copies rows FirstRow..LastRow (values, styles, heights and the merged cells that lie within
    // them) to the rows from DestRow down, replacing what stood there.
    void CopyRows(int Sheet, int FirstRow, int LastRow, int DestRow);
    // Copies the cells (values and styles) of the block FirstRow..LastRow by FirstCol..LastCol to
    // the block of the same size from (DestRow, DestCol), replacing what stood there. Row heights
    // stay, column widths are copied in a new workbook (a template keeps its own), merged cells
    // are not copied.
    void CopyRange(int Sheet, int FirstRow, int FirstCol, int LastRow, int LastCol, int DestRow, int DestCol);

    // Writes the workbook to FileName (replacing it). Raises EkvXlsxError on failure.
    void SaveAs(const QString &FileName);

    // "A1"-style reference of a cell.
    static QString CellRef(int Row, int Col);
    // Row and column of an "A1"-style reference; false when it is none.
    static bool ParseCellRef(const QString &Ref, int &Row, int &Col);

    class Impl;

private:
    std::unique_ptr<Impl> d;
};
