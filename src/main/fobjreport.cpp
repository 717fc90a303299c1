/*
 * Turns the selected rows of an object list into a workbook or into printed DDL. For the workbook
 * the definition is read first, the rows become plain records, and the writer sorts and groups
 * them, prepares a sheet for each group and only then fills cells and saves. Printing walks the
 * selection itself and passes each object's DDL to the print window. Both paths work under a
 * TkvHostListGuard and deselect rows as they go, so the selection shrinks while they run.
 */
#include "fobjreport.h"

#include "fprint.h"
#include "kvdb.h"
#include "kvdoc.h"
#include "kvsub_msg.h"
#include "kvsub_text.h"
#include "kvwait.h"
#include "kvdb_savepoint.h"

#include <QCollator>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

namespace {

constexpr int kTablePartition = 73;
constexpr int kIndexPartition = 74;
constexpr int kIndex = 46;

// ROW counts from 1 in both kinds of item, but a header item's is a row of the sheet, while a body
// item's is a line within the space of one object.
TkvReportItem readItem(const TkvDocElement &e)
{
    TkvReportItem item;
    item.Term = FindReportTerm(e.Attr(QStringLiteral("NAME")), 1);
    item.Row = e.IntAttr(QStringLiteral("ROW"));
    item.Col = e.IntAttr(QStringLiteral("COL"));
    return item;
}

QString bodyValue(quint8 Term, const TkvReportRecord &r, int Seq)
{
    switch (Term) {
    case rtSeq:
        return QString::number(Seq);
    case rtObjectName:
        return r.Name;
    case rtSchema:
        return r.Schema;
    case rtMaker:
        return r.Owner;
    case rtComment:
        return r.Comment;
    default:
        return {};
    }
}

// Must list the same terms as bodyValue: a term known only here would write empty text over the
// template's cell, one known only there would be skipped.
bool isBodyTerm(quint8 Term)
{
    return Term == rtSeq || Term == rtObjectName || Term == rtSchema || Term == rtMaker || Term == rtComment;
}

} // namespace

TkvReportDef ReadReportDefinition(const QString &RepName, bool LastElement)
{
    const auto items = KvReadDoc(KvDocPath(TkvDocKind::XlsDef, RepName), 99.9);
    TkvReportDef def;
    TkvDocElement x;
    for (const auto &e : items)
        if (e.Name == QStringLiteral("XLSDEF")) {
            // Each match overwrites the one before, so without the break the last element stays.
            x = e;
            if (!LastElement)
                break;
        }
    def.Type = x.Attr(QStringLiteral("TYPE"));
    def.OutputType = x.IntAttr(QStringLiteral("OUTPUTTYPE"));
    def.XlsFile = x.Attr(QStringLiteral("XLSFILE"));
    def.BodyTop = x.IntAttr(QStringLiteral("BODYTOP"));
    def.BodyCount = x.IntAttr(QStringLiteral("BODYCOUNT"));
    for (const auto &c : x.Children) {
        if (c.Name == QStringLiteral("HEADER"))
            def.Header << readItem(c);
        else if (c.Name == QStringLiteral("BODY"))
            def.Body << readItem(c);
        else if (c.Name == QStringLiteral("BODY2"))
            def.Body2 << readItem(c);
    }
    // Body2 items widen MaxCol only; MaxBodyRow is the height of one object in Body and must not
    // grow with them.
    for (const auto &i : def.Body2)
        def.MaxCol = std::max(def.MaxCol, i.Col);
    for (const auto &i : def.Header)
        def.MaxCol = std::max(def.MaxCol, i.Col);
    for (const auto &i : def.Body) {
        def.MaxCol = std::max(def.MaxCol, i.Col);
        def.MaxBodyRow = std::max(def.MaxBodyRow, i.Row);
    }
    return def;
}

QList<TkvReportRecord> CollectReportRecords(TkvObjectListHost &Host)
{
    const QStringList captions = Host.ColumnCaptions();
    int ownerSub = -1, commentSub = -1;
    // Column 0 is the row's caption and Sub counts from the column after it, hence c - 1: a
    // heading at index 3 is read with Sub(2). The first column with a matching heading wins.
    for (int c = 1; c < captions.size(); ++c) {
        if (ownerSub < 0 && captions[c] == QStringLiteral("作成者"))
            ownerSub = c - 1;
        if (commentSub < 0 && captions[c] == QStringLiteral("コメント"))
            commentSub = c - 1;
    }
    // Checked before the loop, so a list without these columns keeps its selection.
    if (ownerSub < 0 || commentSub < 0)
        throw std::runtime_error(
            QStringLiteral("この一覧には「作成者」と「コメント」の列がないため、レポートを出力できません。").toStdString());
    QList<TkvReportRecord> records;
    for (int index : Host.SelectedRows()) {
        const TkvObjectRow row = Host.Row(index);
        Host.Deselect(index);
        if (row.ImageIndex == kTablePartition || row.ImageIndex == kIndexPartition)
            continue;
        records << TkvReportRecord{row.Sub(1), row.Sub(0), row.Caption, row.Sub(ownerSub), row.Sub(commentSub)};
    }
    return records;
}

QString ReportSheetName(const TkvReportRecord &Record) { return Record.Kind + QLatin1Char('.') + CleanFileName(Record.Schema); }

void WriteObjectListReport(const TkvReportDef &Def, QList<TkvReportRecord> Records, const QString &FileName)
{
    // Positions are checked before the workbook is opened. Items with other terms are never
    // written, so a bad position in them does no harm.
    for (const auto &i : Def.Header + Def.Body)
        if ((i.Row < 1 || i.Col < 1) && (isBodyTerm(i.Term) || i.Term == rtObjectType))
            throw std::runtime_error(QStringLiteral("レポート定義の位置 (ROW %1, COL %2) が正しくありません。")
                                         .arg(i.Row)
                                         .arg(i.Col)
                                         .toStdString());
    const int bodyTop = std::max(1, Def.BodyTop);
    QCollator coll;
    coll.setCaseSensitivity(Qt::CaseInsensitive);
    // Grouping below looks only at neighbours, so records of one kind and schema must end up side
    // by side. The sort is stable: names the collator holds equal keep their list order.
    std::stable_sort(Records.begin(), Records.end(), [&](const TkvReportRecord &a, const TkvReportRecord &b) {
        if (int c = coll.compare(a.Kind, b.Kind))
            return c < 0;
        if (int c = coll.compare(a.Schema, b.Schema))
            return c < 0;
        if (a.Schema != b.Schema) // twin schemas (tw and "TW") each keep their own sheet
            return a.Schema < b.Schema;
        return coll.compare(a.Name, b.Name) < 0;
    });
    // Groups of consecutive records with the same sheet name.
    struct Group {
        QString Sheet, Kind, Schema;
        QList<TkvReportRecord> Records;
    };
    QList<Group> groups;
    // Holds the unnumbered key, not the sheet name: compared with a numbered sheet, every further
    // record of that group would open another one.
    QString lastKey;
    for (const auto &r : Records) {
        const QString key = ReportSheetName(r);
        if (groups.isEmpty() || lastKey != key) {
            // Sheet names are compared without regard to case: the sheets of twin schemas (tw
            // and "TW") would meet, so a later one is numbered.
            QString sheet = key;
            auto taken = [&groups](const QString &Name) {
                for (const auto &g : groups)
                    if (g.Sheet.compare(Name, Qt::CaseInsensitive) == 0)
                        return true;
                return false;
            };
            // With TABLE.TW taken, TABLE.tw becomes TABLE.tw_2. A sheet name holds at most 31
            // characters, so a key of 30 is cut to 29 before "_2" is added.
            for (int k = 2; taken(sheet) && k < 1000; ++k) {
                const QString suffix = QLatin1Char('_') + QString::number(k);
                sheet = (key.size() + suffix.size() > 31 && key.size() <= 31 ? key.left(31 - suffix.size()) : key) + suffix;
            }
            groups << Group{sheet, r.Kind, r.Schema, {}};
            lastKey = key;
        }
        groups.last().Records << r;
    }

    auto book = OpenReportWorkbook(ReportTemplatePath(Def.XlsFile, FileName));
    // A workbook without sheets gets one, so that index 0 can serve as the model below. Without
    // records that sheet stays as it is and the file is still saved.
    if (book->SheetCount() == 0)
        book->AddSheet(groups.isEmpty() ? QStringLiteral("Sheet1") : groups.first().Sheet);
    const int model = 0; // the template's first sheet is the model
    if (!groups.isEmpty()) {
        // The model sheet becomes the first group's; copies of the untouched model go before it
        // for the other groups, so the sheets stand as the second, third ... group and the first
        // group last. All copies are made before any sheet is filled.
        const QString modelName = book->SheetName(model);
        const QString temp = QStringLiteral("~kv~model");
        // Frees the template sheet's own name, which one of the copies may need.
        book->RenameSheet(model, temp);
        int modelIndex = model;
        // Each copy is put at the model's place and pushes it one to the right. With groups A, B,
        // C the order goes from model to B, model and then B, C, model; modelIndex follows.
        for (int g = 1; g < groups.size(); ++g) {
            book->CopySheet(modelIndex, modelIndex, groups[g].Sheet);
            ++modelIndex;
        }
        const QString why = book->CheckSheetName(groups.first().Sheet, modelIndex);
        if (!why.isEmpty()) {
            book->RenameSheet(modelIndex, modelName);
            throw EkvXlsxError(why);
        }
        book->RenameSheet(modelIndex, groups.first().Sheet);
    }
    // Rows of one page block: BODYCOUNT 10 with two lines per object gives 20. A BODYCOUNT of 0
    // counts as 1 here, and no blocks are copied then.
    const int blockRows = std::max(1, Def.BodyCount) * Def.MaxBodyRow;
    int lastSheet = model;
    for (const auto &g : groups) {
        // Looked up by name, since the first group stands last and group order is not sheet order.
        const int sheet = book->SheetIndex(g.Sheet);
        lastSheet = sheet;
        const int n = int(g.Records.size());
        // Page blocks: the first block of the template, copied below itself for every further
        // BODYCOUNT objects.
        if (book->IsTemplate() && Def.BodyCount > 0) {
            // Rounded up: 25 objects at 10 per block need (25 + 9) / 10 = 3 blocks. With bodyTop 5
            // and 20 rows per block, the copies start at rows 25 and 45. They are made before any
            // cell of the sheet is filled, so they carry the bare template.
            const int blocks = (n + Def.BodyCount - 1) / Def.BodyCount;
            for (int p = 1; p < blocks; ++p)
                book->CopyRows(sheet, bodyTop, bodyTop + blockRows - 1, bodyTop + p * blockRows);
        }
        for (int r = 0; r < n; ++r)
            for (const auto &item : Def.Body) {
                if (!isBodyTerm(item.Term))
                    continue;
                // With bodyTop 5 and two lines per object, ROW 2 of the second object (r = 1)
                // lands in row 5 + 2 + 2 - 1 = 8. The sequence number starts again at 1 on every
                // sheet.
                book->SetCell(sheet, bodyTop + r * Def.MaxBodyRow + item.Row - 1, item.Col,
                              bodyValue(item.Term, g.Records[r], r + 1));
            }
        for (const auto &item : Def.Header) {
            if (item.Term == rtObjectType)
                book->SetCell(sheet, item.Row, item.Col, g.Kind);
            else if (item.Term == rtSchema)
                book->SetCell(sheet, item.Row, item.Col, g.Schema);
        }
    }
    book->SetActiveSheet(lastSheet);
    SaveReportWorkbook(*book, FileName);
}

void WriteExcelReport(TkvObjectListHost &Host, const QString &RepName, const QString &FileName)
{
    TkvHostListGuard guard(Host);
    TkvReportDef def;
    // The definition is read before the records are collected, so a failure here leaves the rows
    // selected.
    try {
        def = ReadReportDefinition(RepName, true);
    } catch (const EkvDocFormat &e) {
        ShowMsg(e.text(), MB_ICONERROR);
        throw EkvAbort();
    }
    const QList<TkvReportRecord> records = CollectReportRecords(Host);
    WriteObjectListReport(def, records, FileName);
}

bool IsConstraintIndex(TkvConnection *Connection, const QString &Schema, const QString &Name)
{
    // The index of a primary key or unique constraint is printed with its table.
    TkvQuery q;
    q.SetConnection(Connection);
    // A foreign key's conindid names the index it refers to, so contype is needed to keep to the
    // constraints that own their index.
    q.SetSQL(QStringLiteral("SELECT Con.conname FROM pg_catalog.pg_constraint Con"
                            " JOIN pg_catalog.pg_class Idx ON Idx.oid = Con.conindid"
                            " JOIN pg_catalog.pg_namespace Nms ON Nms.oid = Idx.relnamespace"
                            " WHERE Nms.nspname = :OWNER AND Idx.relname = :NAME AND Con.contype IN ('p', 'u')"));
    q.ParamByName(QStringLiteral("OWNER")).value = Schema;
    q.ParamByName(QStringLiteral("NAME")).value = Name;
    TkvSavepoint keepTransaction(Connection); // a failed look-up leaves an open transaction usable
    q.Open();
    const bool found = !q.IsEmpty();
    q.Close();
    return found;
}

void PrintSelectedObjects(TkvObjectListHost &Host)
{
    // Taken once up front, because the loop deselects rows while it walks them.
    const QList<int> selected = Host.SelectedRows();
    if (selected.isEmpty())
        return;
    TkvWaitCursor wait;
    TkvHostListGuard guard(Host);
    TfrmPrint::BeginPrint();
    // Ends the print run on every way out: the normal end, Escape and an exception.
    struct EndPrint {
        ~EndPrint() { TfrmPrint::EndPrint(); }
    } endPrint;
    int done = 0;
    for (int index : selected) {
        if (Host.EscapePressed())
            break;
        Host.MakeVisible(index);
        Host.SetLoopMessage(++done, int(selected.size()));
        const TkvObjectRow row = Host.Row(index);
        // The catalogue is asked only for index rows; the tests before it settle the others
        // without a query.
        if (row.ImageIndex == kTablePartition || row.ImageIndex == kIndexPartition ||
            (row.ImageIndex == kIndex && IsConstraintIndex(Host.Connection(), row.Sub(0), row.Caption))) {
            Host.Deselect(index);
            continue;
        }
        const QStringList lines = Host.ObjectDDL(row);
        TfrmPrint::PrintSource(row.Sub(0) + QLatin1Char('.') + row.Caption, lines, true);
        // Deselected only after printing: when the DDL or the print fails, or Escape stops the
        // loop, the objects not yet printed stay selected.
        Host.Deselect(index);
    }
}
