// The table's spreadsheet report: what the table window shows (its columns, constraints and
// indexes, storage) written into a report definition's template, for one table at a time from
// the connection window's report command.
#include "fdefine_report.h"
#include "fobject.h"
#include "ftable.h"
#include "fusercmd.h"
#include "kvcomctrls.h"
#include "kvgrid.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvsub_text.h"
#include "kvwait.h"
#include "kvxls.h"
#include "rstorage.h"

#include <memory>

// Gathers what a table window shows into keyed values and writes them through a report definition
// into a workbook. KvTableReportData reads the window's fields, column grid and tree groups, so
// the window has to be loaded before it is called. An open window reports on itself through
// OutputExcelReport, while the Kv functions first build an invisible window for the named table.
// Both ways end in writeSheet, and the registered pair of writers covers a file per table and a
// sheet in a workbook the caller holds.
TkvDefineReportData KvTableReportData(TfrmTable &Window)
{
    TkvDefineReportData d;
    d.Header.insert(rtSchema, Window.Schema());
    d.Header.insert(rtTableName, Window.ObjectName());
    d.Header.insert(rtComment, Window.txtComment->text());
    TfraStorage *storage = Window.Storage();
    d.Header.insert(rtStorageType, storage->cmbStorageType->currentText());
    d.Header.insert(rtTableSpace, storage->cmbTBS->currentText());
    d.Header.insert(rtCross, Window.CrossReportText(false));
    d.Header.insert(rtCoverCross, Window.CrossReportText(true));

    const TkvStringGrid *g = Window.grdColumn;
    // Counts the columns written, not the grid rows, so the numbering stays consecutive when a row
    // without a name is skipped.
    int k = 0;
    for (int r = 1; r < g->RowCount(); ++r) {
        const QString name = g->Cells(1, r);
        if (name.isEmpty())
            continue;
        QHash<int, QVariant> rec;
        rec.insert(rtSeq, ++k);
        rec.insert(rtColumnName, name);
        rec.insert(rtDataType, g->Cells(2, r));
        const QString length = g->Cells(3, r);
        // The length cell holds both numbers: "10,2" gives length 10 and scale 2, while "20" gives
        // length 20 and an empty scale.
        const int comma = length.indexOf(QLatin1Char(','));
        rec.insert(rtDataLength, comma < 0 ? length : length.left(comma));
        rec.insert(rtDataScale, comma < 0 ? QString() : length.mid(comma + 1));
        rec.insert(rtNotNull, g->Cells(4, r).isEmpty() ? QString() : QStringLiteral("Y"));
        rec.insert(rtDefaultValue, g->Cells(5, r));
        // The place in the key, not in the table: with FPrimary holding b, a, column b reports 1
        // and a reports 2. A column outside the key gets an empty text instead of 0.
        const qsizetype key = Window.FPrimary.indexOf(name);
        rec.insert(rtIsPrimaryKey, key < 0 ? QVariant(QString()) : QVariant(int(key) + 1));
        // A string cell of the file is never a formula: a comment starting with "=" is written as
        // it is.
        rec.insert(rtComment, g->Cells(6, r));
        d.Body << rec;
    }

    // Constraints, then indexes; a blank record before each group.
    int seq = 0;
    // The numbering runs on across both groups: two constraints and three indexes give blank, 1,
    // 2, blank, 3, 4, 5. A missing or childless group adds no blank record either.
    for (TkvTreeNode *group : {Window.nodConstraint, Window.nodIndex}) {
        if (!group || group->childCount() == 0)
            continue;
        d.Body2 << QHash<int, QVariant>();
        for (int i = 0; i < group->childCount(); ++i) {
            auto *n = static_cast<TkvTreeNode *>(group->child(i));
            QHash<int, QVariant> rec;
            rec.insert(rtSeq, ++seq);
            rec.insert(rtConstName, n->Text());
            rec.insert(rtConstValue, n->SubItems().value(1));
            d.Body2 << rec;
        }
    }
    return d;
}

namespace {

// The table window built invisibly for its report; raises EkvDBError when the table is gone.
std::unique_ptr<TfrmTable> reportWindow(TfrmObject *Owner, const QString &Schema, const QString &Name)
{
    TkvObjectRequest r;
    r.ObjectType = otTable;
    r.Schema = Schema;
    r.ObjectName = Name;
    std::unique_ptr<TfrmTable> w(new TfrmTable(Owner, r, smText));
    // The window is already owned by the pointer here, so an exception while loading destroys it
    // before reaching the caller.
    w->StartHeadless();
    return w;
}

void writeSheet(TfrmTable &Window, const QString &RepName, TkvXlsxBook &Book, int Sheet)
{
    TkvWaitCursor wait;
    KvWriteDefineReport(Book, Sheet, ReadReportDefinition(RepName, true), KvTableReportData(Window));
}

} // namespace

quint8 TfrmTable::ReportKind() const
{
    return rtTable;
}

void TfrmTable::OutputExcelReport(const QString &RepName, const QString &FileName)
{
    TkvWaitCursor wait;
    // The template is named by the first definition element; the values by the last.
    const TkvReportDef first = ReadReportDefinition(RepName, false);
    std::unique_ptr<TkvXlsxBook> book = OpenReportWorkbook(ReportTemplatePath(first.XlsFile, FileName));
    // A template without sheets gets one, so that there is an active sheet to fill.
    if (book->SheetCount() == 0)
        book->AddSheet(QStringLiteral("Sheet1"));
    const int sheet = book->ActiveSheet();
    writeSheet(*this, RepName, *book, sheet);
    // Saving comes last: if filling the sheet raises, SaveReportWorkbook is not reached.
    SaveReportWorkbook(*book, FileName);
}

void KvTableReportFile(TfrmObject *Owner, const QString &RepName, const QString &Schema, const QString &Name,
                       const QString &FileName)
{
    // The temporary window lives until the end of this statement, which covers the whole report.
    reportWindow(Owner, Schema, Name)->OutputExcelReport(RepName, FileName);
}

void KvTableReportSheet(TfrmObject *Owner, const QString &RepName, const QString &Schema, const QString &Name,
                        TkvXlsxBook &Book, int Sheet)
{
    // Held in a local because writeSheet reads from the window. The workbook remains the caller's
    // and is not saved here.
    std::unique_ptr<TfrmTable> w = reportWindow(Owner, Schema, Name);
    writeSheet(*w, RepName, Book, Sheet);
}

void KvRegisterTableReports()
{
    RegisterReportWriters(
        otTable,
        [](TkvObjectListHost &Host, const QString &RepName, const QString &Schema, const QString &Name, const QString &Folder) {
            // Without a configured extension the file is .xlsx; a configured one is put in lower
            // case, so ".XLSX" becomes ".xlsx". Folder is joined to the name as it stands and must
            // bring its own separator.
            const QString ext = Option.ExcelExt.isEmpty() ? QStringLiteral(".xlsx") : Option.ExcelExt.toLower();
            KvTableReportFile(dynamic_cast<TfrmObject *>(&Host), RepName, Schema, Name,
                              NumberedFileName(Folder + CleanFileName(Name) + ext));
        },
        [](TkvObjectListHost &Host, const QString &RepName, const QString &Schema, const QString &Name, TkvXlsxBook &Book,
           int Sheet) { KvTableReportSheet(dynamic_cast<TfrmObject *>(&Host), RepName, Schema, Name, Book, Sheet); });
}
