// The dependency matrix window: the three pages over one view, its headers, the outputs.
#include "fmatrix.h"

#include "fmain.h"
#include "fobject.h"
#include "kvcommands.h"
#include "ktooloutput.h"
#include "kvdb.h"
#include "kvdb_savepoint.h"
#include "kvimages.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_layout.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvreg.h"
#include "kvsub_text.h"
#include "kvsub_types.h"
#include "kvwait.h"
#include "kvxlsx.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Shows how the objects selected in the connection window depend on each other, or which columns
// they have, as a matrix in one grid below three tabs. Reload empties the window's FTable, fills
// it object by object through a TkvMatrixReader, and finishGrid then brings the model and the
// headers up to date. The model, both headers and the outputs all read that same FTable, so a
// change to it shows properly only after finishGrid. Its rows and columns 0 and 1 are headings,
// painted by TkvMatrixHeader, and the grid's cells start at index 2.
const QString kPageCaptions[] = {QStringLiteral("OBJECT＼被参照"), QStringLiteral("OBJECT＼参照"), QStringLiteral("項目＼表")};

TfrmMain *mainWindow()
{
    // Null when there is no main window or it is of another class, so callers test the result.
    return dynamic_cast<TfrmMain *>(KvMainWindow());
}

bool isRoutine(int Kind)
{
    return Kind == otProcedure || Kind == otFunction || Kind == otAggregate;
}

// A selected row of the connection window's list as the matrix takes it.
TkvMatrixItem itemOf(const TkvObjectRow &Row)
{
    TkvMatrixItem item;
    // A selected package body is looked up as its package.
    item.Kind = Row.ImageIndex == otPackageBody ? otPackage : Row.ImageIndex;
    item.Name = Row.Caption;
    item.Schema = Row.Sub(0);
    // Trigger and rule names are unique only within their table, so the table is needed to find
    // the right one. The numbers given to Sub are positions in the connection window's list and
    // must follow its column order.
    if (item.Kind == otTrigger || item.Kind == otRule)
        item.Table = Row.Sub(11);
    // Overloaded routines share schema and name; the OID and the arguments tell them apart.
    if (isRoutine(item.Kind)) {
        item.OID = Row.Sub(8).toUInt();
        item.Args = Row.Sub(12);
    }
    return item;
}

// A text's width for the header sizes: at most 300 pixels.
int textWidth(const QFontMetrics &Fm, const QString &Text)
{
    return qMin(300, Fm.horizontalAdvance(Text));
}

} // namespace

// Read-only model over the body of the matrix: cell (r, c) of the grid is cell (r + 2, c + 2) of
// the table. A table of 7 rows and 5 columns shows as 5 by 3 cells.
class TkvMatrixModel : public QAbstractTableModel {
public:
    TkvMatrixModel(const TkvMatrixTable &Table, QObject *Parent) : QAbstractTableModel(Parent), FTable(Table) {}
    int rowCount(const QModelIndex &Parent = QModelIndex()) const override
    {
        // A table with fewer than two rows would give a negative count, hence the lower bound of
        // 0. A valid parent has no children in a flat table.
        return Parent.isValid() ? 0 : qMax(0, FTable.RowCount() - 2);
    }
    int columnCount(const QModelIndex &Parent = QModelIndex()) const override
    {
        return Parent.isValid() ? 0 : qMax(0, FTable.ColCount() - 2);
    }
    QVariant data(const QModelIndex &Index, int Role) const override
    {
        if (!Index.isValid())
            return {};
        if (Role == Qt::DisplayRole)
            return FTable.Text(Index.row() + 2, Index.column() + 2);
        if (Role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return {};
    }
    // The table has already changed when this is called; the reset only makes the view drop what
    // it knew and ask for counts and texts again.
    void Rebuilt()
    {
        beginResetModel();
        endResetModel();
    }

private:
    // A reference, not a copy: the window refills this same table in place.
    const TkvMatrixTable &FTable;
};

// ---- headers

TkvMatrixHeader::TkvMatrixHeader(Qt::Orientation Orientation, const TkvMatrixTable &Table, QWidget *Parent)
    : QHeaderView(Orientation, Parent), FTable(Table)
{
    setSectionResizeMode(QHeaderView::Interactive);
    // 18 pixels hold the 16-pixel icon with a pixel on either side.
    setDefaultSectionSize(18);
    setMinimumSectionSize(12);
    setHighlightSections(false);
}

void TkvMatrixHeader::Measure()
{
    const QFontMetrics fm(font());
    // Both bands start again at 20, so they can also shrink when the new texts are shorter than
    // the last ones.
    FBand[0] = FBand[1] = 20;
    if (orientation() == Qt::Horizontal) {
        for (int c = 1; c < FTable.ColCount(); ++c) {
            FBand[0] = qMax(FBand[0], textWidth(fm, FTable.Text(0, c)) + 6);
            // The band with the icon gets 26 extra pixels, the other one 6. A text of 100 pixels
            // makes this band 126 high, of which paintSection leaves 102 for the text. In the
            // vertical header the icon is in band 0, so the two amounts change places.
            FBand[1] = qMax(FBand[1], textWidth(fm, FTable.Text(1, c)) + 26);
        }
        setFixedHeight(FBand[0] + FBand[1]);
    } else {
        for (int r = 1; r < FTable.RowCount(); ++r) {
            FBand[0] = qMax(FBand[0], textWidth(fm, FTable.Text(r, 0)) + 26);
            FBand[1] = qMax(FBand[1], textWidth(fm, FTable.Text(r, 1)) + 6);
        }
        setFixedWidth(FBand[0] + FBand[1]);
    }
    // The view places its cells beside the headers' new size.
    emit geometriesChanged();
}

void TkvMatrixHeader::paintSection(QPainter *Painter, const QRect &Rect, int LogicalIndex) const
{
    if (!Rect.isValid())
        return;
    Painter->save();
    Painter->fillRect(Rect, palette().button());
    Painter->setPen(palette().color(QPalette::Mid));
    Painter->setFont(font());
    const IkvMainWindow *main = KvMainWindow();
    auto icon = [&](int Kind) { return main ? main->ImageIcon(Kind) : KvIcon(Kind); };
    if (orientation() == Qt::Horizontal) {
        const int col = LogicalIndex + 2;
        const QRect band0(Rect.left(), Rect.top(), Rect.width(), FBand[0]);
        // The second band takes whatever the first leaves, so together they fill the section.
        const QRect band1(Rect.left(), Rect.top() + FBand[0], Rect.width(), Rect.height() - FBand[0]);
        Painter->drawRect(band0.adjusted(0, 0, -1, -1));
        Painter->drawRect(band1.adjusted(0, 0, -1, -1));
        Painter->setPen(palette().color(QPalette::ButtonText));
        // Texts read upwards, from the bottom of their band.
        Painter->save();
        // After moving to the lower left corner and turning by -90 degrees, x runs up and y runs
        // right. The text rectangle therefore swaps the sides: a band 18 wide and 106 high gives a
        // rectangle of 102 by 18.
        Painter->translate(band0.left(), band0.bottom() - 2);
        Painter->rotate(-90);
        Painter->drawText(QRect(0, 0, band0.height() - 4, band0.width()), Qt::AlignLeft | Qt::AlignVCenter,
                          FTable.Text(0, col));
        Painter->restore();
        // Kind 0 means no icon. Across the top the kind is stored with row 1, the row of the
        // schema.
        const int kind = FTable.Kind(1, col);
        if (kind > 0)
            icon(kind).paint(Painter, QRect(band1.left() + 1, band1.bottom() - 18, 16, 16));
        Painter->save();
        // Starts 22 pixels above the bottom to clear the icon, whose top edge is 18 above it.
        Painter->translate(band1.left(), band1.bottom() - 22);
        Painter->rotate(-90);
        Painter->drawText(QRect(0, 0, band1.height() - 24, band1.width()), Qt::AlignLeft | Qt::AlignVCenter,
                          FTable.Text(1, col));
        Painter->restore();
    } else {
        // Texts run normally here, and the icon sits in the first band because addObjectRow stores
        // the kind with the name in column 0.
        const int row = LogicalIndex + 2;
        const QRect band0(Rect.left(), Rect.top(), FBand[0], Rect.height());
        const QRect band1(Rect.left() + FBand[0], Rect.top(), Rect.width() - FBand[0], Rect.height());
        Painter->drawRect(band0.adjusted(0, 0, -1, -1));
        Painter->drawRect(band1.adjusted(0, 0, -1, -1));
        Painter->setPen(palette().color(QPalette::ButtonText));
        const int kind = FTable.Kind(row, 0);
        if (kind > 0)
            icon(kind).paint(Painter, QRect(band0.left() + 2, band0.top() + (band0.height() - 16) / 2, 16, 16));
        Painter->drawText(band0.adjusted(20, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, FTable.Text(row, 0));
        Painter->drawText(band1.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, FTable.Text(row, 1));
    }
    Painter->restore();
}

// ---- window

TfrmMatrix::TfrmMatrix(TfrmObject *AOwner) : TkvForm(AOwner), FOwner(AOwner)
{
    setObjectName(QStringLiteral("frmMatrix"));
    resize(592, 366);
    actRefresh = KvToolAction(this, "actRefresh", QStringLiteral("最新(&R)"), 16,
                              QStringLiteral("表の内容を最新の状態に更新します。|表の内容を最新の状態に更新します。"));
    actOutput = KvToolAction(this, "actOutput", QStringLiteral("出力(&O)"), 36,
                             QStringLiteral("表の内容を外部に出力します。|表の内容を外部に出力します。"));
    actExcel = KvToolAction(this, "actExcel", QStringLiteral("Excel出力(&E)"), 44, QStringLiteral("Excel出力|表の内容をExcelファイルに出力します。"));
    actCopy = KvToolAction(this, "actCopy", QStringLiteral("クリップボード出力(&C)"), 21,
                           QStringLiteral("表の内容をクリップボードにコピーします。|表の内容をクリップボードにコピーします。"));
    actExit = KvToolAction(this, "actExit", QStringLiteral("終了(&X)"), 42, QStringLiteral("画面を閉じます。|画面を閉じます。"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const TkvToolOutputBar bar = KvToolOutputBar(this, actRefresh, actOutput, actExcel, actCopy, actExit);
    tolCmd = bar.bar;
    popOutput = bar.menu;
    btnOutput = bar.button;
    layout->addWidget(tolCmd);

    pagMatrix = new QTabWidget(this);
    pagMatrix->setObjectName(QStringLiteral("pagMatrix"));
    // These names, kPageCaptions and the values of TkvMatrixPage go by the same index, so a page
    // has to be moved in all three together.
    const char *pageNames[] = {"tabObject2", "tabObject1", "tabField"};
    // The pages only choose the table: the one grid stands below their tabs.
    for (int i = 0; i < 3; ++i) {
        auto *page = new QWidget;
        page->setObjectName(QLatin1String(pageNames[i]));
        page->setFixedHeight(0);
        pagMatrix->addTab(page, kPageCaptions[i]);
    }
    pagMatrix->setDocumentMode(true);
    pagMatrix->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(pagMatrix);

    grdMatrix = new QTableView;
    grdMatrix->setObjectName(QStringLiteral("grdMatrix"));
    FModel = new TkvMatrixModel(FTable, this);
    grdMatrix->setModel(FModel);
    // finishGrid casts both headers to TkvMatrixHeader without a check, so no other header class
    // may be set here.
    grdMatrix->setHorizontalHeader(new TkvMatrixHeader(Qt::Horizontal, FTable, grdMatrix));
    grdMatrix->setVerticalHeader(new TkvMatrixHeader(Qt::Vertical, FTable, grdMatrix));
    grdMatrix->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdMatrix->setSelectionMode(QAbstractItemView::ContiguousSelection);
    grdMatrix->setCornerButtonEnabled(false);
    layout->addWidget(grdMatrix, 1);

    mnuObject = CreateFormMenu(QStringLiteral("マトリックス表(&O)"), {actExcel, actCopy});

    connect(actRefresh, &QAction::triggered, this, [this] { KvGuard([this] { Reload(this); }); });
    connect(actOutput, &QAction::triggered, this, [this] { btnOutput->showMenu(); });
    connect(actExcel, &QAction::triggered, this, [this] { KvGuard([this] { actExcelExecute(); }); });
    connect(actCopy, &QAction::triggered, this, [this] { KvGuard([this] { actCopyExecute(); }); });
    connect(actExit, &QAction::triggered, this, [this] { CloseWindow(); });
    // Connected only after the tabs were added: adding the first one already emits currentChanged,
    // which would start a Reload before the grid and the model exist.
    connect(pagMatrix, &QTabWidget::currentChanged, this, [this] { KvGuard([this] { pagMatrixChange(); }); });

    SetWindowImage(1);
    CreateTaskButton();
    FormCreate();
    if (TfrmMain *m = mainWindow())
        m->AddChild(this);
    else
        show();
    // The first fill comes last, when the widgets it changes exist and the window has been handed
    // to the main window or shown.
    KvGuard([this] { Reload(this); });
}

TfrmMatrix::~TfrmMatrix() = default;

TkvMatrixPage TfrmMatrix::Page() const
{
    // currentIndex() is -1 when no tab is current; the bounds keep the result a valid index for
    // kPageCaptions.
    return TkvMatrixPage(qBound(0, pagMatrix->currentIndex(), 2));
}

QString TfrmMatrix::PageCaption() const
{
    return kPageCaptions[Page()];
}

void TfrmMatrix::pagMatrixChange()
{
    // Nothing is kept per page, so each change of tab reads the catalogue again.
    Reload(this);
}

void TfrmMatrix::Reload(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (!FOwner || !FOwner->dbsMain)
        return;
    SetToolCaption(QStringLiteral("マトリックス表"), FOwner->dbsMain);

    TkvWaitCursor wait;
    // Escape pressed at any time during the build (also while a statement runs) stops it.
    KvEscapePoll::Begin();
    // Ends the polling on every way out, exceptions included, so that Begin and End stay paired.
    struct EndPoll {
        ~EndPoll() { KvEscapePoll::End(); }
    } endPoll;
    // Also runs when a read throws or Escape ends the loop, so the rows built so far are shown and
    // painting is switched on again. Being declared before the reader and the savepoint, it is
    // destroyed after them.
    struct Restore {
        TfrmMatrix *W;
        ~Restore()
        {
            W->finishGrid();
            W->grdMatrix->setUpdatesEnabled(true);
            if (TfrmMain *m = mainWindow())
                m->SetDefMessage();
        }
    };
    // The table changes long before the model is reset, so the grid must not paint from it in
    // between.
    grdMatrix->setUpdatesEnabled(false);
    FTable.Reset();
    FStatements = 0;
    Restore restore{this};
    TkvMatrixReader reader(FOwner->dbsMain, FOwner->DBVer, FOwner->g_bPostgresPlus);
    const TkvMatrixPage page = Page();
    // The catalogue reads leave an open transaction of the user usable whatever happens.
    TkvSavepoint guard(FOwner->dbsMain);
    const QList<int> rows = FOwner->SelectedRows();
    int done = 0;
    for (int index : rows) {
        // Asked before each object: the objects already done stay in the matrix and the rest are
        // left out.
        if (IsEscapePressed())
            break;
        if (TfrmMain *m = mainWindow())
            m->SetLoopMessage(++done, int(rows.size()));
        const TkvMatrixItem item = itemOf(FOwner->Row(index));
        if (page == mpField)
            addFieldColumn(reader, item);
        else
            addObjectRow(reader, item, page == mpReferenced);
        // Copied after every object, so the count stays right for the finished ones if a later one
        // throws.
        FStatements = reader.Statements();
    }
    guard.End();
}

void TfrmMatrix::addObjectRow(TkvMatrixReader &Reader, const TkvMatrixItem &Item, bool Referenced)
{
    // The row is added before the lookup, so an object no longer in the catalogue still shows its
    // name and schema, only without marks.
    const int row = FTable.AppendRow();
    FTable.Set(row, 1, Item.Schema);
    const std::optional<quint32> oid = Reader.ObjectOid(Item);
    // The arguments from the list are the fallback; when the routine is found, those read from the
    // server replace them.
    QString args = Item.Args;
    if (isRoutine(Item.Kind) && oid)
        args = Reader.RoutineArgs(*oid);
    const QString type = GetObjectTypeName(quint8(Item.Kind));
    FTable.Set(row, 0, KvMatrixDisplayName(type, Item.Name, Item.Table, args), Item.Kind);
    if (!oid)
        return;
    quint32 id = *oid;
    // PostgreSQL records what a view uses as dependencies of its rewrite rule, not of the view
    // itself, so this direction has to start from the rule. Without a rule the view's own OID
    // stays.
    if (!Referenced && (Item.Kind == otView || Item.Kind == otMView))
        if (const std::optional<quint32> rule = Reader.ViewRule(id))
            id = *rule;
    KvMatrixMarkRelated(FTable, row, Item, Reader.Related(id, Referenced));
}

void TfrmMatrix::addFieldColumn(TkvMatrixReader &Reader, const TkvMatrixItem &Item)
{
    // The other kinds are skipped entirely and get no empty column.
    if (Item.Kind != otTable && Item.Kind != otIndex && Item.Kind != otView && Item.Kind != otMView)
        return;
    const int col = FTable.AppendCol();
    FTable.Set(0, col, Item.Name);
    // The kind stored here gives the column its icon in the horizontal header.
    FTable.Set(1, col, Item.Schema, Item.Kind);
    const QStringList keys = Item.Kind == otIndex ? QStringList() : Reader.KeyColumns(Item);
    for (const TkvMatrixReader::Column &c : Reader.Columns(Item)) {
        // The row is looked up by name and type together, not by the name alone.
        const int row = FTable.FieldRowFor(c.Name, c.Type);
        // For a table with the key "id" and a plain column "name", this puts ◎ in the row of "id"
        // and ○ in that of "name". An index has no key list and gets only ○.
        FTable.Set(row, col, keys.contains(c.Name, Qt::CaseInsensitive) ? QStringLiteral("◎") : QStringLiteral("○"));
    }
}

void TfrmMatrix::finishGrid()
{
    // The order matters: the table is completed first, then the model announces its new size, and
    // the headers measure the final texts last.
    FTable.Finish();
    FModel->Rebuilt();
    static_cast<TkvMatrixHeader *>(grdMatrix->horizontalHeader())->Measure();
    static_cast<TkvMatrixHeader *>(grdMatrix->verticalHeader())->Measure();
}

QString TfrmMatrix::TemplateFile(const QString &OutputFile)
{
    // Without a template set in the options the output file stands in for it; the tests against
    // out below then reject it, which leads on to the shipped template.
    const QString setting = Option.ExcelFormMatrix.isEmpty() ? OutputFile : Option.ExcelFormMatrix;
    const QFileInfo out(OutputFile), t(setting);
    // A template beside the set one with the output's extension comes first: for "C:/t/form.xlsx"
    // and the output "D:/m.xlsm", "C:/t/form.xlsm" is tried before "form.xlsx".
    const QString sameExt = t.path() + QLatin1Char('/') + t.completeBaseName() + QLatin1Char('.') + out.suffix();
    if (!out.suffix().isEmpty() && QFileInfo::exists(sameExt) && QFileInfo(sameExt) != out)
        return sameExt;
    if (QFileInfo::exists(setting) && QFileInfo(setting) != out)
        return setting;
    const QString shipped = AppDir + QStringLiteral("xlsdef/kvmatrix.xlsx");
    // An empty result tells actExcelExecute to build a template itself.
    return QFileInfo::exists(shipped) ? shipped : QString();
}

void TfrmMatrix::WriteWorkbook(TkvXlsxBook &Book, bool FromTemplate) const
{
    if (Book.SheetCount() == 0)
        Book.AddSheet(QStringLiteral("Sheet1"));
    const int sheet = Book.ActiveSheet();
    // The template's page is repeated over the size of the table before any value is written, so
    // the copies carry the template's content and not data of the matrix.
    if (FromTemplate)
        for (const TkvMatrixBlockCopy &c :
             KvMatrixPageCopies(FTable.RowCount(), FTable.ColCount(), Option.ExcelMatrixRow, Option.ExcelMatrixCol))
            Book.CopyRange(sheet, c.FirstRow, c.FirstCol, c.LastRow, c.LastCol, c.DestRow, c.DestCol);
    KvToolWriteRows(Book, sheet, 1, 1, FTable.Rows());
    // Has to follow the rows, which start at this same cell.
    Book.SetCell(sheet, 1, 1, PageCaption());
}

void TfrmMatrix::actExcelExecute()
{
    const QString file = KvToolAskSpreadsheetFile(this, QStringLiteral("MATRIX"));
    if (file.isEmpty())
        return;
    try {
        TkvWaitCursor wait;
        std::unique_ptr<TkvXlsxBook> book;
        // Stays false for an existing workbook, so WriteWorkbook writes the values there without
        // copying template pages over its layout.
        bool fromTemplate = false;
        // A workbook chosen to be written over keeps its other sheets: the table goes into its
        // active sheet. One that cannot be read is replaced.
        if (QFileInfo::exists(file)) {
            // A failure to read ends here and falls through to the template; errors from the
            // template, the writing or the saving reach the outer handler and its message.
            try {
                book = TkvXlsxBook::OpenTemplate(file);
            } catch (const EkvXlsxError &) {
                book.reset();
            }
        }
        if (!book) {
            const QString tpl = TemplateFile(file);
            // The shipped template holds a page of the default size; another page size set in
            // the options gets a page of its own making.
            const bool shipped = tpl == AppDir + QStringLiteral("xlsdef/kvmatrix.xlsx");
            const bool defaultPage =
                Option.ExcelMatrixRow == kvMatrixTemplateRows && Option.ExcelMatrixCol == kvMatrixTemplateCols;
            // A template of the user's own is opened whatever page size is set; only the shipped
            // one depends on the default size.
            book = tpl.isEmpty() || (shipped && !defaultPage)
                       ? KvNewMatrixTemplate(Option.ExcelMatrixRow, Option.ExcelMatrixCol)
                       : TkvXlsxBook::OpenTemplate(tpl);
            fromTemplate = true;
        }
        WriteWorkbook(*book, fromTemplate);
        KvToolSaveSpreadsheet(*book, file);
    } catch (const EkvXlsxError &e) {
        ShowMsg(e.text(), MB_ICONERROR);
        return;
    }
    ShowMsg(QStringLiteral("ファイルが出力されました。"), MB_ICONINFORMATION);
}

void TfrmMatrix::actCopyExecute()
{
    // Copies the table as the last Reload left it, without reading the catalogue again.
    KvToolCopyRows(FTable.Rows());
}

void TfrmMatrix::LoadWindowSettings()
{
    KvLoadWindowSize(this, QStringLiteral("GUI\\MATRIX"));
}

void TfrmMatrix::SaveWindowSettings()
{
    KvSaveWindowSize(this, QStringLiteral("GUI\\MATRIX"));
}

void TfrmMatrix::showEvent(QShowEvent *e)
{
    TkvForm::showEvent(e);
    // The button widths are set once; later shows, such as after hiding the window, skip this.
    if (FShownOnce)
        return;
    FShownOnce = true;
    for (QToolButton *b : tolCmd->findChildren<QToolButton *>())
        b->setMinimumWidth(78);
}

void KvRegisterMatrixWindow()
{
    KvRegisterWindowCommand(QStringLiteral("actMatrix"), [](TfrmObject *Owner, const TkvWindowArgs &) {
        // The pointer is not kept: the window has Owner as its parent and shows itself from its
        // constructor. Each call opens another window, so several matrices can stand side by side.
        if (Owner)
            new TfrmMatrix(Owner);
    });
}
