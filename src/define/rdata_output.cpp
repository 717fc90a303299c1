#include "rdata_output.h"

#include "fmain.h"
#include "fxlssql.h"
#include "kvdb.h"
#include "kvforms.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_text.h"
#include "kvwait.h"
#include "kvxlsx.h"
#include "kvxlsx_stream.h"
#include "rdata.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>


namespace {

constexpr int kOutputStep = 10000;
constexpr unsigned OidBytea = 17;
const QString kFileDone = QStringLiteral("ファイルに出力しました。");
const QString kClipboardDone = QStringLiteral("クリップボードに出力しました。");

bool isTextFormatType(unsigned oid)
{
    // Character and binary values keep their text in the sheet (leading zeros, long digits).
    switch (oid) {
    case 17: case 18: case 19: case 25: case 114: case 142: case 1042: case 1043: case 3802:
        return true;
    default:
        return false;
    }
}

TfrmMain *mainWindow()
{
    return dynamic_cast<TfrmMain *>(KvMainWindow());
}

// Escape watched over an output (every so many rows and every 20 ms at most), with the rows done
// so far (and the total, once every row of the result is read) on the status bar as often, which
// gets its own text back at the end.
class OutputWatch {
public:
    explicit OutputWatch(const TkvQuery &Query) : FQuery(Query) { FTimer.start(); }
    ~OutputWatch()
    {
        if (TfrmMain *m = mainWindow())
            m->SetDefMessage();
    }
    OutputWatch(const OutputWatch &) = delete;
    OutputWatch &operator=(const OutputWatch &) = delete;
    bool pressed()
    {
        if (++FCount % kEvery == 0 && FTimer.elapsed() >= kIntervalMs) {
            FTimer.restart();
            if (TfrmMain *m = mainWindow())
                m->SetLoopMessage(int(FCount), FQuery.AllFetched() ? FQuery.RecordCount() : 0);
        }
        return FEscape.pressed();
    }

private:
    static constexpr int kIntervalMs = 20, kEvery = 256;
    const TkvQuery &FQuery;
    KvEscapeWatch FEscape{kIntervalMs, kEvery};
    QElapsedTimer FTimer;
    qint64 FCount = 0;
};

// The titles of the fields: names, or the comments of the table columns they come from.
QStringList fieldTitles(TkvQuery &Query, bool Comments)
{
    QStringList titles;
    for (const TkvField &f : Query.Fields())
        titles << f.name;
    if (!Comments)
        return titles;
    TkvQuery q;
    q.SetConnection(Query.Connection());
    q.SetParamCreate(true);
    q.SetReadOnly(true);
    q.SetSQL(QStringLiteral("SELECT col_description(:tbl, :col)"));
    for (int i = 0; i < Query.FieldCount(); ++i) {
        const TkvField &f = Query.Fields()[size_t(i)];
        if (!f.tableOid || f.tableColumn <= 0)
            continue;
        q.ParamByName(QStringLiteral("tbl")).value = qlonglong(f.tableOid);
        q.ParamByName(QStringLiteral("tbl")).typeOid = 26;
        q.ParamByName(QStringLiteral("col")).value = f.tableColumn;
        q.ParamByName(QStringLiteral("col")).typeOid = 23;
        q.Open();
        if (!q.IsEmpty() && !q.IsNull(0) && !q.AsString(0).isEmpty())
            titles[i] = q.AsString(0);
        q.Close();
    }
    return titles;
}

// Runs OnRow over every row of the frame's dataset with the wait cursor: the rows it holds, then
// the rest of its result fetched through it step by step, until the end or Escape. The statement
// never runs again, so what is written is what the grid shows (bind variables, volatile values
// and side effects included). Result receives the count and whether Escape stopped it.
void forEachOutputRow(TkvQuery &Query, TDataOutputResult &Result, const std::function<void(int Row)> &OnRow)
{
    TkvWaitCursor wait(Qt::BusyCursor);
    OutputWatch escape(Query);
    for (int row = 0;; ++row) {
        if (row >= Query.RecordCount() && !Query.AllFetched()) {
            try {
                Query.FetchNext(kOutputStep);
            } catch (const EkvDBError &e) {
                // Escape while the server was working on the rows (its wait cancels the read):
                // the output stops there with the rows done, as it does between rows. Another
                // cancel (a statement time-out) is an error.
                if (e.sqlState != QLatin1String("57014") || !KvEscapePoll::EscapeSeen())
                    throw;
                Result.Stopped = true;
                break;
            }
        }
        if (row >= Query.RecordCount())
            break;
        if (escape.pressed()) {
            Result.Stopped = true;
            break;
        }
        OnRow(row);
        Result.Written = row + 1;
    }
}

QString stoppedText(const QString &Where, qint64 Written)
{
    return QStringLiteral("Escape で中断しました。%1に出力したのは %2 件までです。それ以降の行は出力されていません。")
        .arg(Where)
        .arg(Written);
}

} // namespace

const QString kDataRunAgainText =
    QStringLiteral("出力する行を得るため、SQL をもう一度実行します。\r\n"
                   "データを変更する SQL は変更をもう一度行い、now() や random() などの値は画面の値と変わります。\r\n"
                   "実行しますか？");

QString DataOutputQuote(const QString &Value, bool Comma)
{
    // A comma inside a value of comma-separated text would split it: such values are quoted too.
    if (!Value.contains(QLatin1Char('\t')) && !Value.contains(QLatin1Char('\n')) && !Value.contains(QLatin1Char('\r'))
        && !Value.contains(QLatin1Char('"')) && !(Comma && Value.contains(QLatin1Char(','))))
        return Value;
    QString v = Value;
    v.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    v.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    v.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + v + QLatin1Char('"');
}

// ---------------------------------------------------------------------------------------------
// Spreadsheet

namespace {

// Where the cells go: a new workbook streamed to the file, or a workbook kept in memory (a
// template, or one record per column).
class SheetSink {
public:
    virtual ~SheetSink() = default;
    virtual void column(int Col, double Width, bool Text) = 0;
    // The text format of a whole row: one record per column puts a field on a row.
    virtual void row(int Row) = 0;
    virtual void text(int Row, int Col, QByteArrayView Utf8, bool Text) = 0;
    virtual void number(int Row, int Col, double Value) = 0;
    virtual void save() = 0;
};

class StreamSink : public SheetSink {
public:
    StreamSink(const QString &File, const QString &Sheet) : W(File, Sheet) {}
    void column(int Col, double Width, bool Text) override { W.SetColumn(Col, Width, Text); }
    void row(int) override {} // the stream writes one record per row only
    void text(int Row, int Col, QByteArrayView Utf8, bool) override { W.WriteText(Row, Col, Utf8); }
    void number(int Row, int Col, double Value) override { W.WriteNumber(Row, Col, Value); }
    void save() override { W.Close(); }
    TkvXlsxStreamWriter W;
};

class BookSink : public SheetSink {
public:
    BookSink(const QString &File, const QString &Sheet, const QString &Template) : FFile(File)
    {
        if (!Template.isEmpty() && QFileInfo::exists(Template)) {
            B = TkvXlsxBook::OpenTemplate(Template);
            if (!Sheet.isEmpty()) {
                S = B->SheetIndex(Sheet);
                if (S < 0)
                    S = B->AddSheet(Sheet);
            } else {
                S = B->ActiveSheet();
            }
        } else {
            B = std::make_unique<TkvXlsxBook>();
            S = B->AddSheet(Sheet.isEmpty() ? QStringLiteral("Sheet1") : Sheet);
        }
        B->SetActiveSheet(S);
    }
    void column(int Col, double Width, bool) override { B->SetColumnWidth(S, Col, Width); }
    void row(int Row) override
    {
        TkvXlsxFormat f;
        f.NumFormat = QStringLiteral("@");
        B->SetRowFormat(S, Row, f);
    }
    void text(int Row, int Col, QByteArrayView Utf8, bool Text) override
    {
        B->SetCell(S, Row, Col, QString::fromUtf8(Utf8));
        if (Text) {
            TkvXlsxFormat f;
            f.NumFormat = QStringLiteral("@");
            B->SetCellFormat(S, Row, Col, f);
        }
    }
    void number(int Row, int Col, double Value) override { B->SetCell(S, Row, Col, Value); }
    void save() override { B->SaveAs(FFile); }
    std::unique_ptr<TkvXlsxBook> B;
    int S = 0;
    QString FFile;
};

} // namespace

TDataOutputResult WriteDataSheet(TfraData &Frame, const TDataSheetSettings &Settings)
{
    TDataOutputResult result;
    TkvQuery &q = *Frame.qryData;
    if (!q.Active())
        throw EkvDBError(QStringLiteral("SQL が結果を返しませんでした。"));
    const int fields = q.FieldCount();
    std::vector<unsigned> types;
    for (const TkvField &f : q.Fields())
        types.push_back(f.typeOid);
    const QStringList titles = Settings.Title == 2 ? QStringList() : fieldTitles(q, Settings.Title == 1);
    const bool vertical = Settings.Direction == 0;
    const int r0 = Settings.Top, c0 = Settings.Left;

    QDir().mkpath(QFileInfo(Settings.FileName).absolutePath());
    // Written beside the target first, so a failed output leaves an existing file as it was.
    const QString temp = Settings.FileName + QStringLiteral(".part");
    QFile::remove(temp);
    std::unique_ptr<SheetSink> sink;
    const bool useTemplate = !Settings.Template.isEmpty() && QFileInfo::exists(Settings.Template);
    if (vertical && !useTemplate)
        sink = std::make_unique<StreamSink>(temp, Settings.Sheet);
    else
        sink = std::make_unique<BookSink>(temp, Settings.Sheet, Settings.Template);

    if (vertical) {
        for (int n = 0; n < fields; ++n) {
            const int width = qBound(1, q.Fields()[size_t(n)].size > 0 ? q.Fields()[size_t(n)].size : 10, 255);
            sink->column(c0 + n + 1, width, isTextFormatType(types[size_t(n)]));
        }
    } else {
        sink->column(1, 20, false);
        for (int n = 0; n < fields; ++n)
            if (isTextFormatType(types[size_t(n)]))
                sink->row(r0 + n + 1);
    }
    const int first = titles.isEmpty() ? 1 : 2; // position of the first record
    if (!titles.isEmpty())
        for (int n = 0; n < fields; ++n) {
            const QByteArray t = titles[n].toUtf8();
            if (vertical)
                sink->text(r0 + 1, c0 + n + 1, t, false);
            else
                sink->text(r0 + n + 1, c0 + 1, t, false);
        }

    // What each field is, worked out once rather than for every cell of a million rows.
    const size_t count = size_t(fields);
    std::vector<char> number(count), textFormat(count), binary(count);
    for (int n = 0; n < fields; ++n) {
        number[size_t(n)] = DataIsNumberType(types[size_t(n)]);
        textFormat[size_t(n)] = isTextFormatType(types[size_t(n)]);
        binary[size_t(n)] = q.Fields()[size_t(n)].isBinary();
    }
    // Line breaks inside a cell are line feeds, as in the clipboard output.
    const auto writeText = [&](int Row, int Col, QByteArrayView Utf8, bool Text) {
        if (!Utf8.contains('\r')) {
            sink->text(Row, Col, Utf8, Text);
            return;
        }
        QByteArray v = Utf8.toByteArray();
        v.replace("\r\n", "\n");
        v.replace('\r', '\n');
        sink->text(Row, Col, v, Text);
    };
    forEachOutputRow(q, result, [&](int record) {
        const int pos = first + record;
        // The server's text goes into the sheet as it came (UTF-8), without a detour through
        // QString; only the row being edited (pending values) and bytea (shown as hexadecimal
        // digits) take the grid's own text.
        const bool pending = record == q.EditRow();
        for (int n = 0; n < fields; ++n) {
            const int row = vertical ? r0 + pos : r0 + n + 1;
            const int col = vertical ? c0 + n + 1 : c0 + pos;
            if (q.RowIsNull(record, n))
                continue;
            const size_t f = size_t(n);
            // A number goes into the sheet as a number only when a cell holds it exactly, else as
            // the digits the server wrote (NaN and Infinity as text too).
            const auto writeNumber = [&](QByteArrayView Digits) {
                const QVariant cell = KvXlsxNumberCell(Digits);
                if (cell.typeId() == QMetaType::Double)
                    sink->number(row, col, cell.toDouble());
                else
                    sink->text(row, col, Digits, false);
            };
            if (pending || binary[f]) {
                if (number[f])
                    writeNumber(q.RowAsString(record, n).toUtf8());
                else
                    writeText(row, col, Frame.CellText(record, n).toUtf8(), textFormat[f]);
                continue;
            }
            const QByteArrayView bytes = q.RowTextBytes(record, n);
            if (number[f]) {
                writeNumber(bytes);
                continue;
            }
            writeText(row, col, bytes, textFormat[f]);
        }
    });
    sink->save();
    QFile::remove(Settings.FileName);
    if (!QFile::rename(temp, Settings.FileName))
        throw EkvXlsxError(QStringLiteral("ファイル %1 を書き込めません。").arg(QDir::toNativeSeparators(Settings.FileName)));
    result.Message = result.Stopped ? stoppedText(QStringLiteral("ファイル"), result.Written) : kFileDone;
    return result;
}

void TfraData::btnExcelClick()
{
    const QString proposed = NumberedFileName(KvExcelDir() + CleanFileName(FTableName.isEmpty() ? QStringLiteral("SQL") : FTableName) + ExcelExtension());
    TDataSheetSettings s;
    if (Option.ExcelDialog) {
        s.FileName = QFileDialog::getSaveFileName(this, QString(), proposed, ExcelFileFilter());
        if (s.FileName.isEmpty())
            return;
        s.FileName = WithExcelExtension(s.FileName);
        s.Direction = Option.ExcelMode == 1 ? 1 : 0;
        s.Title = int(Option.ExcelTitle);
    } else {
        TfrmXlsSQL dlg(this);
        dlg.txtSaveFile->setText(proposed);
        dlg.chkRefresh->setEnabled(qryData->Active());
        if (dlg.exec() != QDialog::Accepted)
            return;
        s.FileName = dlg.txtSaveFile->text().trimmed();
        s.Sheet = Option.ExcelSheet;
        s.Template = Option.ExcelForm;
        s.Direction = Option.ExcelMode == 1 ? 1 : 0;
        s.Title = int(Option.ExcelTitle);
        s.Top = Option.ExcelTop;
        s.Left = Option.ExcelLeft;
    }
    // The rows come from the frame's own result. Only when it has none, or the user asked for
    // fresh data, does the frame's statement (never the other statements of its window) run
    // again, and the user is told so first: it may change data or give other values.
    if (!qryData->Active() || Option.ExcelRefresh) {
        if (!FSQL.isEmpty()) {
            if (ShowMsg(kDataRunAgainText, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
                return;
            const QList<TkvParam> params = qryData->Params();
            Prepare();
            qryData->Params() = params;
            Open();
        }
    }
    if (!qryData->Active()) {
        ShowMsg(QStringLiteral("SQL が結果を返しませんでした。"), MB_ICONWARNING);
        return;
    }
    if (ExcelExtension().compare(QLatin1String(".XLS"), Qt::CaseInsensitive) == 0) {
        // The rows are counted in the frame's own result.
        if (s.Direction == 1) {
            TkvWaitCursor wait(Qt::BusyCursor);
            qryData->FetchAll();
        }
        if ((s.Direction == 0 && qryData->FieldCount() > 256) || (s.Direction == 1 && qryData->RecordCount() > 255)) {
            ShowMsg(QStringLiteral("Excelの最大列数を超えているため、出力できません。"), MB_ICONWARNING);
            return;
        }
    }
    const TDataOutputResult r = WriteDataSheet(*this, s);
    ShowMsg(r.Message, r.Stopped ? MB_ICONWARNING : MB_ICONINFORMATION);
}

// ---------------------------------------------------------------------------------------------
// Clipboard

TDataOutputResult CopyDataText(TfraData &Frame, bool Title, bool Comma, int TitleMode)
{
    TDataOutputResult result;
    TkvQuery &q = *Frame.qryData;
    const QString sep = Comma ? QStringLiteral(",") : QStringLiteral("\t");
    QString text;
    if (Title) {
        const QStringList titles = fieldTitles(q, TitleMode == 1);
        QStringList quoted;
        for (const QString &t : titles)
            quoted << DataOutputQuote(t, Comma);
        text += quoted.join(sep) + QStringLiteral("\r\n");
    }
    std::vector<bool> binary;
    for (const TkvField &f : q.Fields())
        binary.push_back(f.typeOid == OidBytea);
    forEachOutputRow(q, result, [&](int record) {
        for (int n = 0; n < q.FieldCount(); ++n) {
            if (n > 0)
                text += sep;
            if (q.RowIsNull(record, n))
                continue;
            text += binary[size_t(n)] ? Frame.CellText(record, n) : DataOutputQuote(Frame.CellText(record, n), Comma);
        }
        text += QStringLiteral("\r\n");
    });
    QApplication::clipboard()->setText(text);
    result.Message = result.Stopped ? stoppedText(QStringLiteral("クリップボード"), result.Written) : kClipboardDone;
    return result;
}

void TfraData::btnCopyClick()
{
    if (!qryData->Active())
        return;
    bool title = Option.PasteTitle < 2;
    bool comma = Option.PasteColumn == 1;
    if (Option.PasteDialog) {
        const int answer = AskWithOptions(QStringLiteral("結果をクリップボードにコピーしますか？"), MB_YESNO | MB_ICONQUESTION,
                                          {{QStringLiteral("見出しを出力する"), &title},
                                           {QStringLiteral("カンマ区切りにする(非チェック時はタブ区切り)"), &comma}});
        if (answer != IDYES)
            return;
        Option.PasteColumn = comma ? 1 : 0;
    }
    const TDataOutputResult r = CopyDataText(*this, title, comma, int(Option.PasteTitle));
    ShowMsg(r.Message, r.Stopped ? MB_ICONWARNING : MB_ICONINFORMATION);
}
