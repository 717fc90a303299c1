// The comment check window: the program list, the coloured comment column, the source window at
// the line, the outputs.
#include "fcomment.h"

#include "fcomment_scan.h"
#include "fmain.h"
#include "fobject.h"
#include "kvcommands.h"
#include "ktooloutput.h"
#include "kvdberror.h"
#include "kvmemo.h"
#include "kvreg.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_layout.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_types.h"
#include "kvwait.h"
#include "kvxlsx.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The two texts keep apart a program that was read and has no comments, and one whose script came
// back empty or failed.
const QString kNoComment = QStringLiteral("（コメントはありません）");
const QString kNoDDL = QStringLiteral("（DDLを作成できませんでした）");

TfrmMain *mainWindow()
{
    return dynamic_cast<TfrmMain *>(KvMainWindow());
}

// The list's argument signature as the column shows it: a type name that needs no quotes without
// them ("int4", not "\"int4\"").
QString plainSignature(const QString &Signature)
{
    // Only lower-case names lose their quotes, since others would be folded or misread without
    // them: "pg_catalog"."int4","My" becomes pg_catalog.int4,"My". A quoted name holding a comma
    // or dot is cut in two here, matches in neither piece and is joined again unchanged.
    static const QRegularExpression plain(QStringLiteral("^\"([a-z_][a-z0-9_$]*)\"$"));
    QStringList parts = Signature.split(QLatin1Char(','));
    for (QString &p : parts) {
        QStringList dotted = p.split(QLatin1Char('.'));
        for (QString &d : dotted) {
            const QRegularExpressionMatch m = plain.match(d);
            if (m.hasMatch())
                d = m.captured(1);
        }
        p = dotted.join(QLatin1Char('.'));
    }
    return parts.join(QLatin1Char(','));
}

int tabWidth()
{
    return EditorOption.TabSize > 0 ? EditorOption.TabSize : 8;
}

// The comment column: the code in black, the comment parts in green, the messages in red.
class TkvCommentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        QStyleOptionViewItem opt(Option);
        initStyleOption(&opt, Index);
        const QString text = opt.text;
        // The style first draws the cell with its text removed, which gives background and
        // selection; the text is then painted on top piece by piece, because the style would draw
        // it in one colour.
        opt.text.clear();
        opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, Painter, opt.widget);
        Painter->save();
        Painter->setFont(opt.font);
        const QFontMetrics fm(opt.font);
        const QRect r = opt.rect.adjusted(2, 1, -1, 0);
        Painter->setClipRect(opt.rect);
        const bool selected = opt.state & QStyle::State_Selected;
        if (Index.data(TfrmComment::MessageRole).toBool()) {
            Painter->setPen(Qt::red);
            Painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, text);
        } else {
            int x = r.left();
            // The text alone cannot show whether the line began inside a block comment opened
            // further up, so the state stored with the row is passed along.
            const QList<TkvCommentSpan> spans = KvCommentSpans(text, Index.data(TfrmComment::StateRole).toInt(), tabWidth());
            for (const TkvCommentSpan &s : spans) {
                Painter->setPen(s.Comment ? QColor(0, 128, 0)
                                          : (selected ? opt.palette.color(QPalette::HighlightedText) : QColor(Qt::black)));
                const int w = fm.horizontalAdvance(s.Text);
                Painter->drawText(QRect(x, r.top(), w + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter, s.Text);
                x += w;
            }
        }
        Painter->restore();
    }
};

} // namespace

// Builds the window, collects the programs from the owner's selection once, and reads their
// comments last, when the grid, the program list and the window's place in the main window are set
// up. Without an owner the list stays empty and nothing is read.
TfrmComment::TfrmComment(TfrmObject *AOwner) : TkvForm(AOwner), FOwner(AOwner)
{
    setObjectName(QStringLiteral("frmComment"));
    resize(876, 583);
    actRefresh = KvToolAction(this, "actRefresh", QStringLiteral("最新(&R)"), 16,
                              QStringLiteral("一覧の内容を最新の状態に更新します。|一覧の内容を最新の状態に更新します。"));
    actOutput = KvToolAction(this, "actOutput", QStringLiteral("出力(&P)"), 36,
                             QStringLiteral("表の結果を外部に出力します。|表の結果を外部に出力します。"));
    actExcel = KvToolAction(this, "actExcel", QStringLiteral("Excel出力(&E)"), 44, QStringLiteral("エクセル出力|実行結果をEXCELに出力します。"));
    actCopy = KvToolAction(this, "actCopy", QStringLiteral("クリップボード出力(&C)"), 21,
                           QStringLiteral("表の内容をクリップボードにコピーします。|表の内容をクリップボードにコピーします。"));
    actExit = KvToolAction(this, "actExit", QStringLiteral("終了(&X)"), 42, QStringLiteral("終了|画面を閉じます。"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const TkvToolOutputBar bar = KvToolOutputBar(this, actRefresh, actOutput, actExcel, actCopy, actExit);
    tolCmd = bar.bar;
    popOutput = bar.menu;
    btnOutput = bar.button;
    layout->addWidget(tolCmd);
    lblExplain = new QLabel(QStringLiteral("ソースからコメント行のみ抽出し一覧表示します。※不要なコメントの消し忘れや、"
                                           "コメント規約の確認などに使用することができます。"));
    lblExplain->setObjectName(QStringLiteral("lblExplain"));
    lblExplain->setContentsMargins(6, 4, 6, 4);
    lblExplain->setWordWrap(true);
    layout->addWidget(lblExplain);

    // The single starting row has no items and stays if there is nothing to read, which is why
    // later code tests item() for null.
    grdComment = new QTableWidget(1, 6);
    grdComment->setObjectName(QStringLiteral("grdComment"));
    grdComment->setHorizontalHeaderLabels({QStringLiteral("OID"), QStringLiteral("プログラム名"), QStringLiteral("タイプ"),
                                           QStringLiteral("引数"), QStringLiteral("行番号"), QStringLiteral("コメント")});
    grdComment->verticalHeader()->hide();
    grdComment->verticalHeader()->setDefaultSectionSize(18);
    // Hidden, but still filled: mnuSourceClick takes the OID from this column, and the clipboard
    // output includes it.
    grdComment->setColumnHidden(0, true);
    grdComment->setColumnWidth(1, 150);
    grdComment->setColumnWidth(2, 100);
    grdComment->setColumnWidth(3, 100);
    grdComment->setColumnWidth(4, 50);
    grdComment->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdComment->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdComment->setSelectionMode(QAbstractItemView::SingleSelection);
    grdComment->setWordWrap(false);
    // The table does not take ownership of a column delegate; the parent given here deletes it.
    grdComment->setItemDelegateForColumn(5, new TkvCommentDelegate(grdComment));
    grdComment->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(grdComment, 1);
    popComment = new QMenu(this);
    popComment->setObjectName(QStringLiteral("popComment"));
    mnuSource = popComment->addAction(QStringLiteral("ソースを表示(&V)"));
    mnuSource->setObjectName(QStringLiteral("mnuSource"));
    mnuSource->setToolTip(QStringLiteral("該当のソースを表示します。"));
    mnuSource->setStatusTip(QStringLiteral("該当のソースを表示します。"));

    connect(actRefresh, &QAction::triggered, this, [this] { KvGuard([this] { Reload(this); }); });
    connect(actOutput, &QAction::triggered, this, [this] { btnOutput->showMenu(); });
    connect(actExcel, &QAction::triggered, this, [this] { KvGuard([this] { actExcelExecute(); }); });
    connect(actCopy, &QAction::triggered, this, [this] { KvGuard([this] { actCopyExecute(); }); });
    connect(actExit, &QAction::triggered, this, [this] { CloseWindow(); });
    connect(mnuSource, &QAction::triggered, this, [this] { KvGuard([this] { mnuSourceClick(); }); });
    connect(grdComment, &QTableWidget::cellDoubleClicked, this, [this] { KvGuard([this] { mnuSourceClick(); }); });
    connect(grdComment, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        const QModelIndex at = grdComment->indexAt(p);
        // The menu command works on the current row, so the row under the pointer is made current
        // first. A click below the last row leaves the earlier choice in force.
        if (at.isValid())
            grdComment->setCurrentCell(at.row(), at.column());
        popComment->popup(grdComment->viewport()->mapToGlobal(p));
    });

    // The programs are those selected now; a reload re-reads their DDL only.
    if (FOwner) {
        for (int index : FOwner->SelectedRows()) {
            const TkvObjectRow row = FOwner->Row(index);
            const int code = row.ImageIndex;
            // The range test relies on otProcedure to otPackageBody being consecutive values;
            // aggregates are tested by themselves. Other kinds of object in the selection are
            // skipped.
            if (!((code >= otProcedure && code <= otPackageBody) || code == otAggregate))
                continue;
            TKvObjectInfo p;
            p.nObjType = code;
            p.sName = row.Caption;
            p.sSchema = row.Sub(0);
            // Routines can be overloaded, so name and schema do not single one out; the OID does,
            // and the signature lets the user tell them apart. For packages neither is set here.
            if (code == otProcedure || code == otFunction || code == otAggregate) {
                p.nOid = row.Sub(8).toUInt();
                p.sUniqueInfo = plainSignature(row.Sub(12));
            }
            L_wProgramList << p;
        }
    }

    SetWindowImage(88);
    CreateTaskButton();
    SetToolCaption(QStringLiteral("コメントチェック"), FOwner ? FOwner->dbsMain : nullptr);
    FormCreate();
    if (TfrmMain *m = mainWindow())
        m->AddChild(this);
    else
        show();
    sizeLastColumn();
    KvGuard([this] { Reload(this); });
}

void TfrmComment::Reload(QObject *Sender)
{
    Q_UNUSED(Sender);
    ReadComments();
}

// Adds one row. Only a program's first row shows name, type and arguments, so the list reads in
// groups, but each row carries name, kind and schema in item data and the OID as text, so
// mnuSourceClick can work from whichever row is current.
int TfrmComment::appendRow(const TKvObjectInfo &P, bool First, const QString &Line, const QString &Text, int State,
                           bool Message)
{
    const int r = grdComment->rowCount();
    grdComment->insertRow(r);
    auto cell = [&](int c, const QString &t) {
        auto *item = new QTableWidgetItem(t);
        grdComment->setItem(r, c, item);
        return item;
    };
    cell(0, QString::number(P.nOid));
    cell(1, First ? P.sName : QString())->setData(NameRole, P.sName);
    cell(2, First ? GetObjectTypeName(quint8(P.nObjType)) : QString())->setData(KindRole, P.nObjType);
    cell(3, First ? P.sUniqueInfo : QString());
    QTableWidgetItem *line = cell(4, Line);
    line->setData(SchemaRole, P.sSchema);
    line->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QTableWidgetItem *text = cell(5, Text);
    text->setData(StateRole, State);
    text->setData(MessageRole, Message);
    return r;
}

QString KvCommentStoppedText(int Done, int Total)
{
    // The sentence names the total first, so the arguments are swapped: Done 3 and Total 10 read
    // as 3 of 10.
    return QStringLiteral("[ESC]キーで中断しました。%1 個中 %2 個のプログラムのコメントだけを表示しています。").arg(Total).arg(Done);
}

void TfrmComment::ReadComments()
{
    if (L_wProgramList.isEmpty() || !FOwner)
        return;
    TkvWaitCursor wait;
    // Afterwards the status bar speaks of the current list again, or, when Escape stopped the
    // reading, says so and how far it got: the rows shown are then not all there are.
    int done = 0;
    bool stopped = false;
    const int total = int(L_wProgramList.size());
    // Runs on each way out from here, an exception included. It captures by reference, so it must
    // come after done, stopped and total, and it sees their final values.
    const auto restore = qScopeGuard([&] {
        if (TfrmMain *m = mainWindow()) {
            if (stopped)
                m->SetStatusText(KvCommentStoppedText(done, total));
            else
                m->SetDefMessage();
        }
    });
    grdComment->clearContents();
    grdComment->setRowCount(0);
    // Escape stops the reading after the program at hand; the rows read so far stay.
    KvEscapePoll::Begin();
    struct EndPoll {
        ~EndPoll() { KvEscapePoll::End(); }
    } endPoll;
    for (const TKvObjectInfo &p : L_wProgramList) {
        // Tested before the count goes up, so done holds the programs already dealt with: Escape
        // noticed ahead of the fourth of ten leaves 3.
        if (IsEscapePressed()) {
            stopped = true;
            break;
        }
        ++done;
        if (TfrmMain *m = mainWindow())
            m->SetLoopMessage(done, total);
        QStringList lines;
        QString failure;
        bool failed = false;
        // An error caught here concerns one program only: it becomes that program's message row
        // and the loop goes on to the next.
        try {
            const bool routine = p.nObjType == otProcedure || p.nObjType == otFunction || p.nObjType == otAggregate;
            lines = FOwner->ObjectScript(p.nObjType, p.sSchema, p.sName, QString(), QString(), routine ? p.nOid : 0,
                                         QString());
        } catch (const EkvDBError &e) {
            failure = e.text();
            failed = true;
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
            failed = true;
        }
        bool empty = true;
        for (const QString &l : lines)
            empty = empty && l.trimmed().isEmpty();
        if (failed || empty) {
            // Nothing written (an error, or no catalogue row for the program) is no program
            // without comments.
            appendRow(p, true, QStringLiteral("-"),
                      failure.isEmpty() ? kNoDDL : kNoDDL + QLatin1Char(' ') + failure.simplified(), csNormal, true);
            continue;
        }
        // The script's lines as one text, split as the source window shows it.
        const QStringList split = lines.join(QLatin1Char('\n')).split(QLatin1Char('\n'));
        const QList<TkvCommentLine> found = KvCommentLines(split);
        if (found.isEmpty()) {
            appendRow(p, true, QStringLiteral("-"), kNoComment, csNormal, true);
            continue;
        }
        bool first = true;
        for (const TkvCommentLine &l : found) {
            appendRow(p, first, QString::number(l.Line), l.Text, l.StartState, false);
            first = false;
        }
    }
}

// Opens the source of the current row's program and returns its window, or null when there is no
// usable row, no opener for the kind, or the opening failed.
QWidget *TfrmComment::mnuSourceClick()
{
    const int r = grdComment->currentRow();
    if (r < 0 || !FOwner || !grdComment->item(r, 1))
        return nullptr;
    const QString name = grdComment->item(r, 1)->data(NameRole).toString();
    const int kind = grdComment->item(r, 2)->data(KindRole).toInt();
    const QString schema = grdComment->item(r, 4)->data(SchemaRole).toString();
    const quint32 oid = grdComment->item(r, 0)->text().toUInt();
    bool numbered = false;
    // Message rows show "-", which does not convert; numbered is then false and the source opens
    // without a jump.
    const int line = grdComment->item(r, 4)->text().toInt(&numbered);
    const TkvObjectOpener open = KvObjectOpener(kind);
    if (!open)
        return nullptr;
    TkvObjectRequest request;
    request.ObjectType = kind;
    request.Schema = schema;
    request.ObjectName = name;
    request.OpenMode = omSource;
    request.OID = kind == otPackage || kind == otPackageBody ? 0 : oid;
    QWidget *w = nullptr;
    try {
        w = open(FOwner, request);
    } catch (const EkvAbort &) {
        // Open already: it was brought to the front.
        if (TfrmMain *m = mainWindow())
            if (QMdiSubWindow *s = m->mdiArea->currentSubWindow())
                w = s->widget();
    } catch (const std::exception &) {
        // The source window is a help only: a failure to open it is not reported.
        return nullptr;
    }
    if (!w)
        return nullptr;
    // The jump is optional: if the window has no memo named txtSource it is still returned, just
    // not positioned.
    if (numbered)
        if (auto *memo = w->findChild<TkvMemo *>(QStringLiteral("txtSource")))
            memo->Jump(line);
    return w;
}

// Serves both outputs: the spreadsheet gets a title row and no OID, the clipboard the OID column
// and no titles. Cell text is taken as shown, so a program's second and later rows have blank
// name, type and arguments.
TkvToolRows TfrmComment::OutputRows(bool WithOid) const
{
    TkvToolRows rows;
    if (!WithOid) {
        QStringList title;
        for (int c = 1; c < 6; ++c)
            title << grdComment->horizontalHeaderItem(c)->text();
        rows << title;
    }
    for (int r = 0; r < grdComment->rowCount(); ++r) {
        QStringList line;
        for (int c = WithOid ? 0 : 1; c < 6; ++c)
            line << (grdComment->item(r, c) ? grdComment->item(r, c)->text() : QString());
        rows << line;
    }
    return rows;
}

void TfrmComment::actExcelExecute()
{
    const QString file = KvToolAskSpreadsheetFile(this, QStringLiteral("COMMENT"));
    if (file.isEmpty())
        return;
    try {
        // The wait cursor lives only inside the try block, so it is gone before either message box
        // appears.
        TkvWaitCursor wait;
        TkvXlsxBook book;
        const int sheet = book.AddSheet(QStringLiteral("Sheet1"));
        // Five columns are written from column 1 on, which makes column 5 the comment text, the
        // one that needs the room.
        book.SetColumnWidth(sheet, 5, 100);
        KvToolWriteRows(book, sheet, 1, 1, OutputRows(false));
        KvToolSaveSpreadsheet(book, file);
    } catch (const EkvXlsxError &e) {
        ShowMsg(e.text(), MB_ICONERROR);
        return;
    }
    ShowMsg(QStringLiteral("ファイルに出力しました。"), MB_ICONINFORMATION);
}

void TfrmComment::actCopyExecute()
{
    KvToolCopyRows(OutputRows(true));
}

void TfrmComment::sizeLastColumn()
{
    // The comment column takes what the others leave, less 6 pixels, but at least 100. With the
    // starting widths they take 150 + 100 + 100 + 50 = 400, so a viewport of 800 gives 394.
    int others = 0;
    for (int c = 0; c < 5; ++c)
        others += grdComment->isColumnHidden(c) ? 0 : grdComment->columnWidth(c);
    grdComment->setColumnWidth(5, qMax(100, grdComment->viewport()->width() - others - 6));
}

void TfrmComment::resizeEvent(QResizeEvent *e)
{
    // The resize() at the top of the constructor comes before the grid exists, but Qt holds the
    // event of a hidden widget back until it is shown, so the grid is there by now.
    TkvForm::resizeEvent(e);
    sizeLastColumn();
}

void TfrmComment::LoadWindowSettings()
{
    KvLoadWindowSize(this, QStringLiteral("GUI\\COMMENT"));
}

void TfrmComment::SaveWindowSettings()
{
    KvSaveWindowSize(this, QStringLiteral("GUI\\COMMENT"));
}

void TfrmComment::showEvent(QShowEvent *e)
{
    TkvForm::showEvent(e);
    if (FShownOnce)
        return;
    // The work below is for the first showing only; a later showing by itself leaves the comment
    // column as it is.
    FShownOnce = true;
    for (QToolButton *b : tolCmd->findChildren<QToolButton *>())
        b->setMinimumWidth(78);
    sizeLastColumn();
}

void KvRegisterCommentWindow()
{
    // The new window is not kept here: its constructor hands it to the main window or shows it.
    // Without an owner the command does nothing.
    KvRegisterWindowCommand(QStringLiteral("actComment"), [](TfrmObject *Owner, const TkvWindowArgs &) {
        if (Owner)
            new TfrmComment(Owner);
    });
}
