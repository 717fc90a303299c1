// Spreadsheet reports of the view windows: the report definitions whose TYPE is the view key,
// filled with the view's names, comment and DDL in the header and one record per column in the
// body.
#include "fview.h"

#include "fobject.h"
#include "fobjreport.h"
#include "kvdoc.h"
#include "kvgrid.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvsub_text.h"
#include "kvxls.h"

#include <QDir>

#include <algorithm>
#include <stdexcept>

namespace {

// Splits the length text at its first comma: "10,2" gives length 10 and scale 2, while "30" gives
// length 30 and an empty scale. QStringList::value returns an empty text for a missing entry, so
// the empty record of a view without columns yields blanks for everything but its sequence number.
QString bodyValue(quint8 Term, const QStringList &Column, int Seq)
{
    const QString length = Column.value(2);
    const int comma = length.indexOf(QLatin1Char(','));
    switch (Term) {
    case rtSeq:
        return QString::number(Seq);
    case rtColumnName:
        return Column.value(0);
    case rtDataType:
        return Column.value(1);
    case rtDataLength:
        return comma < 0 ? length : length.left(comma);
    case rtDataScale:
        return comma < 0 ? QString() : length.mid(comma + 1);
    case rtComment:
        return Column.value(3);
    default:
        return {};
    }
}

// Must name the same terms as bodyValue. The fill skips a term not listed here, so its cell is
// left alone instead of being blanked.
bool isBodyTerm(quint8 Term)
{
    return Term == rtSeq || Term == rtColumnName || Term == rtDataType || Term == rtDataLength || Term == rtDataScale
           || Term == rtComment;
}

} // namespace

QString KvViewReportFileName(const QString &Path, const QString &ObjectName)
{
    const QString ext = Option.ExcelExt.isEmpty() ? QStringLiteral(".xlsx") : Option.ExcelExt.toLower();
    return NumberedFileName(QDir(Path).filePath(ObjectName + ext));
}

void KvWriteViewReport(const TkvReportDef &Def, const TkvViewReportData &Data, const QString &FileName)
{
    auto book = OpenReportWorkbook(ReportTemplatePath(Def.XlsFile, FileName));
    // The fill writes to sheet index 0, so a workbook without sheets needs one first.
    if (book->SheetCount() == 0)
        book->AddSheet(QStringLiteral("Sheet1"));
    KvFillViewReportSheet(*book, 0, Def, Data);
    SaveReportWorkbook(*book, FileName);
}

void KvFillViewReportSheet(TkvXlsxBook &Book, int Sheet, const TkvReportDef &Def, const TkvViewReportData &Data)
{
    TkvXlsxBook *book = &Book;
    const int sheet = Sheet;
    const int bodyTop = std::max(1, Def.BodyTop);
    // Every column is a record; a view without columns still gives one empty record.
    QList<QStringList> records = Data.Columns;
    if (records.isEmpty())
        records << QStringList();
    const int n = int(records.size());
    const int blockRows = std::max(1, Def.BodyCount) * Def.MaxBodyRow;
    if (book->IsTemplate() && Def.BodyCount > 0) {
        // Rounds up: 25 records at 10 a block need 3 blocks, so the first is copied twice. This
        // has to come before the records are written, or the copies would put the first ten
        // records over the later ones.
        const int blocks = (n + Def.BodyCount - 1) / Def.BodyCount;
        for (int p = 1; p < blocks; ++p)
            book->CopyRows(sheet, bodyTop, bodyTop + blockRows - 1, bodyTop + p * blockRows);
    }
    // Item rows count from 1 within a record, and 0 is taken as 1. With bodyTop 5 and MaxBodyRow
    // 2, an item in row 1 of the third record (r = 2) lands on sheet row 5 + 4 + 1 - 1 = 9.
    for (int r = 0; r < n; ++r)
        for (const auto &item : Def.Body)
            if (isBodyTerm(item.Term) && item.Col >= 1)
                book->SetCell(sheet, bodyTop + r * Def.MaxBodyRow + std::max(1, item.Row) - 1, item.Col,
                              bodyValue(item.Term, records[r], r + 1));
    // Header positions are absolute and do not move with the number of records. Here rtComment is
    // the view's comment, in the body the column's.
    for (const auto &item : Def.Header) {
        if (item.Row < 1 || item.Col < 1)
            continue;
        QString value;
        bool known = true;
        switch (item.Term) {
        case rtSchema: value = Data.Schema; break;
        case rtComment: value = Data.Comment; break;
        case rtViewName: value = Data.ViewName; break;
        case rtDDL: value = Data.DDL; break;
        case rtCross: value = Data.Cross; break;
        case rtCoverCross: value = Data.CoverCross; break;
        default: known = false; break;
        }
        if (known)
            book->SetCell(sheet, item.Row, item.Col, value);
    }
}

TkvViewReportData TkvViewForm::ReportData()
{
    TkvViewReportData d;
    d.Schema = Schema();
    d.ViewName = ObjectName();
    d.Comment = txtComment->text();
    d.DDL = GetSource().join(QLatin1Char('\n'));
    d.Cross = CrossReportText(false);
    d.CoverCross = CrossReportText(true);
    // Row 0 is left out. The cells must stay in the order name, type, length, comment, which
    // bodyValue reads by index.
    for (int row = 1; row < grdColumn->RowCount(); ++row)
        d.Columns << QStringList{grdColumn->Cells(0, row), grdColumn->Cells(1, row), grdColumn->Cells(2, row),
                                 grdColumn->Cells(3, row)};
    // A single row of blank cells counts as no columns.
    if (d.Columns.size() == 1 && d.Columns.first().join(QString()).isEmpty())
        d.Columns.clear();
    return d;
}

// Only fills the sheet; saving the workbook is left to the caller.
void TkvViewForm::OutputExcelSheet(const QString &RepName, TkvXlsxBook &Book, int Sheet)
{
    KvFillViewReportSheet(Book, Sheet, ReadReportDefinition(RepName, false), ReportData());
}

void TkvViewForm::OutputExcelReport(const QString &RepName, const QString &FileName)
{
    KvWriteViewReport(ReadReportDefinition(RepName, false), ReportData(), FileName);
}

quint8 TkvViewForm::ReportKind() const
{
    // Materialized views take the view reports too.
    return rtView;
}
