// The report-definition editor: list, create, change, reorder, rename and delete the definition
// files.
#include "fxlssetup.h"

#include "fmain.h"
#include "kvcommands.h"
#include "kvdberror.h"
#include "kvdlgctl.h"
#include "kvdoc.h"
#include "kvforms.h"
#include "kvgrid.h"
#include "kvreg.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_help.h"
#include "kvsub_layout.h"
#include "kvsub_msg.h"
#include "kvxls.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QSplitter>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>
#include <stdexcept>

namespace {

// Name of the root element of a definition file; SaveDefinitions writes it and LoadDefinitions
// looks it up, so a changed value leaves existing files unread.
const QString kElement = QStringLiteral("XLSDEF");
const QString kLayoutKey = QStringLiteral("GUI\\XLSSETUP");
const QString kChangedQuestion = QStringLiteral("情報が変更されています。保存しますか？");
// The child element of each grid and its layout name.
const std::array<QString, 3> kChild = {QStringLiteral("HEADER"), QStringLiteral("BODY"), QStringLiteral("BODY2")};
// Indexed like Grids(). readLayout and writeLayout append the column number, so BODY12 holds the
// width of the item column (2) of detail grid 1.
const std::array<QString, 3> kLayoutName = {QStringLiteral("HEADER"), QStringLiteral("BODY1"), QStringLiteral("BODY2")};

// The items offered per grid (header, detail 1, detail 2) and kind (object list, table, view).
const std::array<std::array<std::vector<TkvRepData>, 3>, 3> kOffered = {{
    {{{rtObjectType, rtSchema},
      {rtSchema, rtComment, rtTableName, rtStorageType, rtTableSpace, rtCross, rtCoverCross},
      {rtSchema, rtComment, rtCross, rtCoverCross, rtViewName, rtDDL}}},
    {{{rtSeq, rtObjectName, rtSchema, rtMaker, rtComment},
      {rtSeq, rtComment, rtColumnName, rtDataType, rtDataLength, rtDataScale, rtNotNull, rtDefaultValue, rtIsPrimaryKey},
      {rtSeq, rtComment, rtColumnName, rtDataType, rtDataLength, rtDataScale, rtNotNull, rtDefaultValue, rtIsPrimaryKey}}},
    {{{}, {rtSeq, rtConstName, rtConstValue}, {}}},
}};

// The term value itself is the index into the term table, so the table has to stay in the order of
// the term values.
QString captionOf(quint8 Term) { return ReportTermTable()[Term].Caption; }

// The key of a caption shown in the item column; empty for an empty caption.
QString keyOfCaption(const QString &Caption)
{
    // An empty item cell has no term to look up. SaveDefinitions takes the empty key as the sign
    // to skip the row.
    if (Caption.isEmpty())
        return {};
    // Captions are looked up with 0 as second argument; LoadDefinitions passes 1 with the stored
    // keys. Files hold keys and the grids show captions, so every save and load converts between
    // the two.
    return ReportTermTable()[FindReportTerm(Caption, 0)].Key;
}

// A positive integer cell; 0 when the text is none.
int positive(const QString &Text)
{
    // Text that is no number or overflows an int clears ok. Thus "12" gives 12, while "", "abc",
    // "0" and "-3" all give 0, which CheckDefinition reports as invalid.
    bool ok = false;
    const int v = Text.trimmed().toInt(&ok);
    return ok && v >= 1 ? v : 0;
}

// Asks the file system whether both paths lead to one file, which comparing the texts cannot tell
// when they differ only in case. SaveDefinitions uses the answer to decide whether a file is
// deleted. With the error_code argument a failed query yields false instead of an exception.
bool sameFile(const QString &A, const QString &B)
{
    std::error_code ec;
    return std::filesystem::equivalent(std::filesystem::path(A.toStdString()), std::filesystem::path(B.toStdString()), ec);
}

// A file that does not exist counts as removed. A failed removal throws, so the steps after the
// call in SaveDefinitions or actDeleteExecute do not run.
void removeFile(const QString &File)
{
    if (QFile::exists(File) && !QFile::remove(File))
        throw std::runtime_error(QStringLiteral("ファイル %1 を削除できません。").arg(File).toStdString());
}

} // namespace

// Returned by reference so that a caller can assign the function. It starts out empty, and
// ShowWindow hands it to KvRunDialog on each run.
std::function<void(TfrmXLSSetup *)> &TfrmXLSSetup::ExecHook()
{
    static std::function<void(TfrmXLSSetup *)> hook;
    return hook;
}

// Builds the controls first and connects the edits, the kind and the tabs afterwards, so the start
// values set here do not count as changes. The definitions are not read here: ShowWindow calls
// ListDefinitions once the layout is restored.
TfrmXLSSetup::TfrmXLSSetup(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmXLSSetup"));
    setWindowTitle(QStringLiteral("レポート定義"));
    if (IkvMainWindow *main = KvMainWindow())
        setWindowIcon(main->ImageIcon(44));
    resize(820, 560);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    tolReport = new QToolBar(this);
    tolReport->setObjectName(QStringLiteral("tolReport"));
    tolReport->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Takes the member pointer by reference, so creating the action also fills actOk, actAdd and
    // the others. The fixed width keeps the buttons equal whatever the length of their captions.
    auto action = [this](QAction *&A, const char *Name, const QString &Caption, const char *Icon, const QString &Hint) {
        A = new QAction(QIcon::fromTheme(QLatin1String(Icon)), Caption, this);
        A->setObjectName(QLatin1String(Name));
        A->setToolTip(Hint);
        tolReport->addAction(A);
        if (auto *b = qobject_cast<QToolButton *>(tolReport->widgetForAction(A)))
            b->setFixedWidth(78);
    };
    action(actOk, "actOk", QStringLiteral("登録(&C)"), "document-save", QStringLiteral("レポート定義を登録します。"));
    action(actAdd, "actAdd", QStringLiteral("追加(&A)"), "list-add", QStringLiteral("レポートを追加します。"));
    action(actDelete, "actDelete", QStringLiteral("削除(&D)"), "edit-delete", QStringLiteral("選択中のレポートを削除します。"));
    action(actRefresh, "actRefresh", QStringLiteral("戻す(&R)"), "edit-undo", QStringLiteral("編集前の状態に戻します。"));
    action(actExit, "actExit", QStringLiteral("終了(&X)"), "application-exit", QStringLiteral("編集を中断し画面を閉じます。"));
    layout->addWidget(tolReport);

    tabReport = new QTabBar(this);
    tabReport->setObjectName(QStringLiteral("tabReport"));
    tabReport->setExpanding(false);
    tabReport->setDrawBase(true);
    layout->addWidget(tabReport);

    auto *page = new QWidget(this);
    auto *pageLayout = new QHBoxLayout(page);
    auto *left = new QVBoxLayout;
    auto *fields = new QGridLayout;
    auto label = [page, fields](const QString &Text, int Row) { fields->addWidget(new QLabel(Text, page), Row, 0); };
    label(QStringLiteral("Excel定義名"), 0);
    txtName = new TkvStrEdit(page);
    txtName->setObjectName(QStringLiteral("txtName"));
    fields->addWidget(txtName, 0, 1, 1, 2);
    label(QStringLiteral("フォームファイル"), 1);
    txtXlsFile = new TkvStrEdit(page);
    txtXlsFile->setObjectName(QStringLiteral("txtXlsFile"));
    fields->addWidget(txtXlsFile, 1, 1);
    btnXLSFile = new QToolButton(page);
    btnXLSFile->setObjectName(QStringLiteral("btnXLSFile"));
    btnXLSFile->setText(QStringLiteral("..."));
    fields->addWidget(btnXLSFile, 1, 2);
    // Nine digits reach at most 999999999, which fits a 32-bit int, so a number typed here cannot
    // overflow in positive().
    auto number = [page](const char *Name) {
        auto *e = new TkvNumEdit(page);
        e->setObjectName(QLatin1String(Name));
        e->setMaxLength(9);
        e->setMaximumWidth(90);
        e->setText(QStringLiteral("1"));
        return e;
    };
    label(QStringLiteral("明細開始位置"), 2);
    txtBodyTop = number("txtBodyTop");
    fields->addWidget(txtBodyTop, 2, 1, Qt::AlignLeft);
    label(QStringLiteral("明細行数"), 3);
    txtBodyCount = number("txtBodyCount");
    fields->addWidget(txtBodyCount, 3, 1, Qt::AlignLeft);
    label(QStringLiteral("定義タイプ"), 4);
    cmbDataType = new QComboBox(page);
    cmbDataType->setObjectName(QStringLiteral("cmbDataType"));
    // The position in this list serves as the kind throughout: as FKind, as second index of
    // kOffered and, in SaveDefinitions, as index into the term table. The three terms must
    // therefore have the values 0, 1 and 2 in this order.
    for (quint8 kind : {rtObject, rtTable, rtView})
        cmbDataType->addItem(captionOf(kind));
    fields->addWidget(cmbDataType, 4, 1, Qt::AlignLeft);
    left->addLayout(fields);
    grpOutputType = KvRadioGroup(page, QStringLiteral(" 複数データ出力時 "), rdoOutputType,
                                 {QStringLiteral("別ファイル"), QStringLiteral("別シート")}, true);
    grpOutputType->setObjectName(QStringLiteral("rdoOutputType"));
    left->addWidget(grpOutputType);

    // A grid in its group with its own small tool bar of row commands.
    auto grid = [this](QWidget *Parent, int Index, const char *Name, const QString &Title, int ItemWidth) {
        auto *box = new QGroupBox(Title, Parent);
        auto *v = new QVBoxLayout(box);
        auto *bar = new QToolBar(box);
        bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // Same order as TRowAction and as the captions below: the loop counter is cast to
        // TRowAction, and UpdateActions finds the actions in actRow by those values.
        static const char *const kSuffix[] = {"Add", "Delete", "Up", "Down"};
        static const char *const kPrefix[] = {"actHeader", "actBody1", "actBody2"};
        const QStringList captions = {QStringLiteral("追加"), QStringLiteral("削除"), QStringLiteral("上に移動"),
                                      QStringLiteral("下に移動")};
        for (int a = 0; a < 4; ++a) {
            QAction *act = bar->addAction(captions[a]);
            act->setObjectName(QLatin1String(kPrefix[Index]) + QLatin1String(kSuffix[a]));
            // Index and a are captured by value because the connection outlives both the loop and
            // this lambda.
            connect(act, &QAction::triggered, this,
                    [this, Index, a] { KvGuard([this, Index, a] { actRowExecute(Index, TRowAction(a)); }); });
            actRow[Index][a] = act;
        }
        v->addWidget(bar);
        auto *g = new TkvStringGrid(box);
        g->setObjectName(QLatin1String(Name));
        g->SetColCount(3);
        // Row 0 is the header and the last row is a blank one for new entries, so an empty grid
        // has two rows. The other methods rely on that blank last row.
        g->SetRowCount(2);
        g->SetHeader({QStringLiteral("行"), QStringLiteral("桁"), QStringLiteral("表示項目")});
        g->setColumnWidth(0, 50);
        g->setColumnWidth(1, 50);
        g->setColumnWidth(2, ItemWidth);
        g->SetEditStyles(2, geDropList);
        g->SetGridMode(geAccess);
        // The items are asked for through a callback because they depend on FKind, which changes
        // while the grid exists.
        g->OnGetPickListitems = [this, Index](int ACol, int, QStringList &Items) {
            if (ACol == 2)
                Items = PickList(Index);
        };
        g->OnSetEditText = [this, g](TkvStringGrid *, int, int ARow, const QString &Value) { gridSetEditText(g, ARow, Value); };
        // Which row commands are possible depends on the current row, so each move of the cell
        // cursor evaluates them again.
        connect(g, &QTableWidget::currentCellChanged, this, [this] { UpdateActions(); });
        v->addWidget(g, 1);
        return std::make_pair(box, g);
    };
    auto header = grid(page, 0, "grdHeaderCol", QStringLiteral(" 見出部 "), 156);
    grdHeaderCol = header.second;
    left->addWidget(header.first, 1);
    pageLayout->addLayout(left, 1);
    auto *right = new QSplitter(Qt::Vertical, page);
    right->setObjectName(QStringLiteral("pnlBody"));
    auto body1 = grid(right, 1, "grdBodyCol1", QStringLiteral(" 明細部1 "), 153);
    auto body2 = grid(right, 2, "grdBodyCol2", QStringLiteral(" 明細部2 "), 153);
    grdBodyCol1 = body1.second;
    grdBodyCol2 = body2.second;
    right->addWidget(body1.first);
    right->addWidget(body2.first);
    pageLayout->addWidget(right, 1);
    layout->addWidget(page, 1);

    // UpdateActions touches all three grids and every row action, so from here on the members it
    // reads must be set.
    connect(actOk, &QAction::triggered, this, [this] { KvGuard([this] { actOkExecute(); }); });
    connect(actAdd, &QAction::triggered, this, [this] { KvGuard([this] { actAddExecute(); }); });
    connect(actDelete, &QAction::triggered, this, [this] { KvGuard([this] { actDeleteExecute(); }); });
    connect(actRefresh, &QAction::triggered, this, [this] { KvGuard([this] { actRefreshExecute(); }); });
    // QDialog answers a close event by calling reject(), so this way out also passes the question
    // about unsaved changes. The dialog stays open if reject() leaves it visible.
    connect(actExit, &QAction::triggered, this, &QWidget::close);
    // textChanged also fires when code sets the text. The file chooser's setText thus counts as a
    // change, while LoadDefinitions has to hold FLoading to keep its own from counting.
    for (QLineEdit *e : {static_cast<QLineEdit *>(txtName), static_cast<QLineEdit *>(txtXlsFile),
                         static_cast<QLineEdit *>(txtBodyTop), static_cast<QLineEdit *>(txtBodyCount)})
        connect(e, &QLineEdit::textChanged, this, [this] { setChanged(); });
    connect(rdoOutputType, &QButtonGroup::idClicked, this, [this] { setChanged(); });
    // activated comes from a choice by the user and not from setCurrentIndex, so cmbDataTypeSelect
    // can set the index itself without being called again.
    connect(cmbDataType, &QComboBox::activated, this, [this](int Index) { KvGuard([this, Index] { cmbDataTypeSelect(Index); }); });
    connect(tabReport, &QTabBar::currentChanged, this, [this](int Index) {
        // currentChanged also fires when code adds, removes or selects tabs; FLoading filters
        // those out. The comparison with FShownTab ignores a return to the tab whose definition is
        // already in the controls.
        if (!FLoading && Index != FShownTab)
            KvGuard([this, Index] { tabReportChange(Index); });
    });
    connect(btnXLSFile, &QToolButton::clicked, this, [this] {
        KvGuard([this] {
            // The spreadsheet layer reads .xlsx workbooks only: the chooser offers those.
            const QString start = txtXlsFile->text().isEmpty() ? KvDocFolder(TkvDocKind::XlsDef) : txtXlsFile->text();
            QFileDialog dlg(this, QStringLiteral("フォームファイルの選択"), start,
                            QStringLiteral("Excelファイル(*.xlsx) (*.xlsx);;すべてのファイル(*.*) (*)"));
            dlg.setFileMode(QFileDialog::ExistingFile);
            dlg.setDefaultSuffix(QStringLiteral("xlsx"));
            // Cancelling leaves the former file name in place.
            if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
                txtXlsFile->setText(dlg.selectedFiles().first());
        });
    });
    auto tabKey = [this](const QKeySequence &Key, int Step) {
        connect(new QShortcut(Key, this), &QShortcut::activated, this, [this, Step] {
            // Adding n before the modulo keeps the value from going negative. With three tabs,
            // stepping back from tab 0 gives (0 - 1 + 3) % 3 = 2, and stepping on from tab 2 gives
            // (2 + 1 + 3) % 3 = 0. The new index raises currentChanged, so unsaved changes are
            // asked about here too.
            const int n = tabReport->count();
            if (n > 1)
                tabReport->setCurrentIndex((tabReport->currentIndex() + Step + n) % n);
        });
    };
    tabKey(QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1);
    tabKey(QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1);
    connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, this, [] { KvShowHelp(hcXlsSetup); });
    // Has to stay at the end, since it reads the grids and actions created above. Nothing is
    // changed or selected yet, so only adding and closing are enabled on the tool bar.
    UpdateActions();
}

// ---------------------------------------------------------------------------------------------

void TfrmXLSSetup::setChanged()
{
    if (FLoading)
        return;
    FChanged = true;
    UpdateActions();
}

QStringList TfrmXLSSetup::PickList(int Grid) const
{
    QStringList items;
    // FKind is negative while no kind is chosen and would index outside kOffered; the list then
    // stays empty.
    if (FKind < 0 || Grid < 0 || Grid > 2)
        return items;
    for (TkvRepData term : kOffered[Grid][FKind])
        items << captionOf(term);
    return items;
}

void TfrmXLSSetup::UpdateActions()
{
    const bool selected = tabReport->currentIndex() >= 0;
    // Saving and undoing need changes, adding and deleting need none. The user must therefore
    // settle the edits before starting another definition or removing this one.
    actOk->setEnabled(FChanged);
    actRefresh->setEnabled(FChanged);
    // Adding needs no selected definition: a first one can be made in an empty folder.
    actAdd->setEnabled(!FChanged);
    actDelete->setEnabled(selected && !FChanged);
    for (int i = 0; i < 3; ++i) {
        TkvStringGrid *g = Grids()[i];
        const int row = g->Row();
        // The last row is the blank entry row and takes no row command. With four rows, 1 and 2
        // hold data and 3 is blank: row 2 can move up, row 1 can move down, and neither can change
        // places with the header or the blank row.
        const int last = g->RowCount() - 1;
        const bool data = row >= 1 && row < last;
        actRow[i][raAdd]->setEnabled(data);
        actRow[i][raDelete]->setEnabled(data);
        actRow[i][raUp]->setEnabled(data && row > 1);
        actRow[i][raDown]->setEnabled(row >= 1 && row < last - 1);
    }
}

void TfrmXLSSetup::gridSetEditText(TkvStringGrid *Grid, int ARow, const QString &Value)
{
    // LoadDefinitions adds its rows itself; growing the grid here as well would leave surplus
    // blank rows.
    if (FLoading)
        return;
    // Text entered in the blank last row turns it into a data row, so a new blank one is appended.
    // Clearing a cell there adds nothing.
    if (!Value.isEmpty() && ARow == Grid->RowCount() - 1)
        Grid->SetRowCount(Grid->RowCount() + 1);
    if (Grid->IsChanged())
        setChanged();
    // Needed even when the grid reports no change, because an added row alters which row commands
    // apply.
    UpdateActions();
}

void TfrmXLSSetup::actRowExecute(int Grid, TRowAction Action)
{
    // The enabled state holds the row rules of UpdateActions, so a direct call obeys them just as
    // a click on the button does.
    if (Grid < 0 || Grid > 2 || !actRow[Grid][Action]->isEnabled())
        return;
    TkvStringGrid *g = Grids()[Grid];
    // An entry still being typed goes into its cell first, so that it moves with its row and is
    // not lost in the reset below.
    if (TkvInplaceEditor *e = g->InplaceEditor())
        e->InputComplite();
    // Row and column are read before the reset, because resetting an item view drops its current
    // cell.
    const int row = g->Row();
    const int col = g->Col();
    int target = row;
    // Cell editors know their cell by number: none may outlive a change of the rows.
    g->reset();
    switch (Action) {
    case raAdd:
        g->InsertRow(row);
        break;
    case raDelete:
        g->DeleteRow(row);
        break;
    case raUp:
        g->MoveRow(row, row - 1);
        target = row - 1;
        break;
    case raDown:
        g->MoveRow(row, row + 1);
        target = row + 1;
        break;
    }
    // After a deletion the same number names the row that followed. With data in rows 1 and 2 and
    // the blank row 3, deleting row 2 puts the cursor on the blank row, now row 2.
    g->SetCurrentCell(col, std::min(target, g->RowCount() - 1));
    if (g->currentItem())
        g->scrollToItem(g->currentItem());
    // Set without comparing contents: moving a row up and down again still counts as a change.
    FChanged = true;
    UpdateActions();
}

void TfrmXLSSetup::cmbDataTypeSelect(int Index)
{
    // Choosing the same kind again must not empty the grids. LoadDefinitions gets past this test
    // by giving FKind a value that no kind has.
    if (Index == FKind)
        return;
    // Set while loading too, which is why LoadDefinitions clears the flag again on each of its
    // ways out.
    FChanged = true;
    for (TkvStringGrid *g : Grids()) {
        g->reset(); // no cell editor of the former rows stays open
        // The items offered differ by kind, so the rows are dropped rather than carried over. What
        // remains is the header and one blank row, whose cells are emptied because shrinking the
        // grid keeps their text.
        g->SetRowCount(2);
        for (int c = 0; c < 3; ++c)
            g->SetCells(c, 1, QString());
    }
    FKind = Index;
    if (cmbDataType->currentIndex() != Index)
        cmbDataType->setCurrentIndex(Index);
    // Only an empty name is filled, so a name the user typed survives a change of kind.
    // LoadDefinitions sets the name before the kind for the same reason.
    if (Index >= 0 && txtName->text().isEmpty()) {
        const QString caption = cmbDataType->itemText(Index);
        auto taken = [this](const QString &Name) {
            for (int i = 0; i < tabReport->count(); ++i)
                if (tabReport->tabText(i).compare(Name, Qt::CaseInsensitive) == 0)
                    return true;
            return false;
        };
        QString name = caption;
        // Tries the bare caption first and then appends 1, 2 and so on: with tabs for the caption
        // and the caption with 1, the proposal ends in 2. Case is ignored, as SaveDefinitions
        // ignores it when matching names.
        for (int n = 1; taken(name); ++n)
            name = caption + QString::number(n);
        // FChanged is already set and the actions are updated at the end, so the text signal has
        // nothing to add.
        const QSignalBlocker b(txtName);
        txtName->setText(name);
    }
    // Disabling the group keeps its checked button, and SaveDefinitions writes that value for an
    // object list as well.
    grpOutputType->setEnabled(FKind != rtObject);
    if (!FLoading)
        UpdateActions();
}

// ---------------------------------------------------------------------------------------------

void TfrmXLSSetup::selectTab(int Index)
{
    // With FLoading set, the tab bar's signal is not taken for a move by the user. The controls
    // and FShownTab stay as they are, so a caller that wants the definition shown must call
    // LoadDefinitions. The former flag value comes back even if an exception passes.
    const QScopedValueRollback<bool> loading(FLoading, true);
    tabReport->setCurrentIndex(Index);
}

void TfrmXLSSetup::ListDefinitions()
{
    {
        // Removing and adding tabs changes the current one several times; without the flag each
        // change would ask about saving and load a definition.
        const QScopedValueRollback<bool> loading(FLoading, true);
        while (tabReport->count() > 0)
            tabReport->removeTab(0);
        for (const QString &name : KvDocItems(TkvDocKind::XlsDef))
            tabReport->addTab(name);
        // In an empty folder no tab is selected, and LoadDefinitions then only empties the
        // controls.
        tabReport->setCurrentIndex(tabReport->count() > 0 ? 0 : -1);
        // A tab bar that is not shown yet does not tell its layout that it grew: the height the
        // layout noted for it (none, before the tabs) would stay, and no tab could be seen.
        tabReport->updateGeometry();
    }
    LoadDefinitions();
}

void TfrmXLSSetup::LoadDefinitions()
{
    {
        const QScopedValueRollback<bool> loading(FLoading, true);
        // Noted before the file is read, so that after a failed read the emptied controls still
        // belong to the selected tab.
        FShownTab = tabReport->currentIndex();
        txtName->clear();
        txtXlsFile->clear();
        // A new definition starts with 0 in both number fields. CheckDefinition refuses 0, so the
        // user has to enter them before the first save.
        txtBodyTop->setText(QStringLiteral("0"));
        txtBodyCount->setText(QStringLiteral("0"));
        KvCheckRadio(rdoOutputType, 0);
        cmbDataType->setCurrentIndex(-1);
        FKind = -2; // differs from every kind, so the rule below empties the grids
        cmbDataTypeSelect(-1);
        // Stays empty for a new tab and after a failed read; SaveDefinitions then treats any
        // existing file of the entered name as another definition.
        FLoadedName.clear();
        const QString name = FShownTab >= 0 ? tabReport->tabText(FShownTab) : QString();
        if (!name.isEmpty()) {
            QList<TkvDocElement> items;
            try {
                items = KvReadDoc(KvDocPath(TkvDocKind::XlsDef, name));
            } catch (const EkvDocFormat &) {
                // The tab stays with empty controls: the file can still be deleted.
                FChanged = false;
                // The reset of the kind above has set FChanged. With the flag cleared, this update
                // enables deleting for the unreadable file.
                UpdateActions();
                ShowMsg(QStringLiteral("指定されたファイルの形式を認識できません。"), MB_ICONERROR);
                // The user has seen the message by now; the exception only ends the calling
                // action, so that nothing after the load runs.
                throw EkvAbort();
            } catch (const EkvDocVersion &) {
                FChanged = false;
                UpdateActions();
                // Passed on unchanged, without a message here: reporting it is left to the
                // caller's KvGuard.
                throw;
            }
            const TkvDocElement x = KvDocFirst(items, kElement);
            txtName->setText(name);
            txtXlsFile->setText(x.Attr(QStringLiteral("XLSFILE")));
            txtBodyTop->setText(QString::number(x.IntAttr(QStringLiteral("BODYTOP"))));
            txtBodyCount->setText(QString::number(x.IntAttr(QStringLiteral("BODYCOUNT"))));
            KvCheckRadio(rdoOutputType, x.IntAttr(QStringLiteral("OUTPUTTYPE")));
            const QString type = x.Attr(QStringLiteral("TYPE"));
            const int kind = type.isEmpty() ? -1 : FindReportTerm(type, 1);
            // Terms beyond rtView are cell items and not kinds, so such a value leaves the kind
            // unselected. The call must come before the rows are read, because it empties the
            // grids.
            cmbDataTypeSelect(kind <= rtView ? kind : -1);
            for (const TkvDocElement &c : x.Children)
                for (int i = 0; i < 3; ++i) {
                    if (c.Name != kChild[i])
                        continue;
                    TkvStringGrid *g = Grids()[i];
                    // Fills the blank last row and adds a new blank one. The first element finds
                    // two rows, so it goes into row 1, the grid grows to three rows and row 2
                    // becomes the blank one.
                    const int row = g->RowCount() - 1;
                    g->SetRowCount(row + 2);
                    g->SetCells(0, row, QString::number(c.IntAttr(QStringLiteral("ROW"))));
                    g->SetCells(1, row, QString::number(c.IntAttr(QStringLiteral("COL"))));
                    g->SetCells(2, row, captionOf(FindReportTerm(c.Attr(QStringLiteral("NAME")), 1)));
                    for (int col = 0; col < 3; ++col)
                        g->SetCells(col, row + 1, QString());
                }
            // Set only after the whole definition is in the controls; SaveDefinitions takes this
            // name for the file to replace or rename.
            FLoadedName = name;
        }
        grpOutputType->setEnabled(FKind != rtObject);
        for (TkvStringGrid *g : Grids()) {
            // Runs after the last cell is written, so that Save() covers the loaded contents;
            // gridSetEditText later asks the same grid whether it has changed.
            g->SetCurrentCell(0, 1);
            g->Save();
        }
    }
    // Must follow the filling, since selecting the kind has set the flag.
    FChanged = false;
    UpdateActions();
}

bool TfrmXLSSetup::CheckDefinition()
{
    // A value still in an open cell editor would otherwise be neither checked nor saved.
    commitCellEdits();
    // Returns false so that each check can show its message, move the focus and leave in one
    // statement.
    auto warn = [](const QString &Text, QWidget *Focus) {
        ShowMsg(Text, MB_ICONWARNING);
        Focus->setFocus();
        return false;
    };
    if (cmbDataType->currentIndex() < 0)
        return warn(QStringLiteral("%sを入力して下さい。").replace(QStringLiteral("%s"), QStringLiteral("定義タイプ")), cmbDataType);
    // Trimmed as in SaveDefinitions, so the name checked is the name used for the file, and one
    // made only of blanks counts as missing.
    const QString name = txtName->text().trimmed();
    if (name.isEmpty())
        return warn(QStringLiteral("%sを入力して下さい。").replace(QStringLiteral("%s"), QStringLiteral("Excel定義名")), txtName);
    // The name is the file's name: it must not lead out of the definitions' folder.
    if (KvNameLeavesFolder(name))
        return warn(QStringLiteral("Excel定義名に \"/\" は使用できません。"), txtName);
    if (positive(txtBodyTop->text()) < 1)
        return warn(QStringLiteral("行の指定が無効です。"), txtBodyTop);
    if (positive(txtBodyCount->text()) < 1)
        return warn(QStringLiteral("行の指定が無効です。"), txtBodyCount);
    for (TkvStringGrid *g : Grids())
        for (int r = 1; r < g->RowCount(); ++r) {
            // A row without an item is no entry, which covers the blank last row. SaveDefinitions
            // leaves the same rows out, so a row or column number without an item is not kept.
            if (g->Cells(2, r).isEmpty())
                continue;
            for (int c = 0; c < 2; ++c)
                if (positive(g->Cells(c, r)) < 1) {
                    // Makes the offending cell current, so that the focus set by warn lands on it.
                    g->SetCurrentCell(c, r);
                    return warn(c == 0 ? QStringLiteral("行の指定が無効です。") : QStringLiteral("桁の指定が無効です。"), g);
                }
        }
    return true;
}

bool TfrmXLSSetup::SaveDefinitions()
{
    // Also commits the open cell editors. Once it passes, a kind is chosen and the numbers written
    // below are at least 1.
    if (!CheckDefinition())
        return false;
    const QString name = txtName->text().trimmed();
    const QString folder = KvDocFolder(TkvDocKind::XlsDef);
    const QString file = folder + name + QStringLiteral(".def");
    // The file names are matched without regard to case (as the readers match them): a name that
    // differs from the loaded one only in case is the same definition, any other name that finds
    // a file is another definition.
    const bool own = !FLoadedName.isEmpty() && FLoadedName.compare(name, Qt::CaseInsensitive) == 0;
    // May name a file in another spelling than the one typed: entering "sales" can find
    // "Sales.def". The question below shows the name of the file found.
    const QString existing = KvDocPath(TkvDocKind::XlsDef, name);
    // Saving under the loaded name asks nothing, even if its case has changed. For any other name
    // that is taken, No is the default button, and declining returns to the name with nothing
    // written.
    if (!own && QFile::exists(existing)
        && ShowMsg(QStringLiteral("Excel定義「%1」は既に存在します。置き換えますか？").arg(QFileInfo(existing).completeBaseName()),
                   MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
               != IDYES) {
        txtName->setFocus();
        return false;
    }
    // Looked up before the write, because afterwards a search that ignores case could find the new
    // file instead.
    const QString former = FLoadedName.isEmpty() ? QString() : KvDocPath(TkvDocKind::XlsDef, FLoadedName);

    TkvDocElement x;
    x.Name = kElement;
    x.SetAttr(QStringLiteral("XLSFILE"), txtXlsFile->text());
    x.SetAttr(QStringLiteral("BODYTOP"), positive(txtBodyTop->text()));
    x.SetAttr(QStringLiteral("BODYCOUNT"), positive(txtBodyCount->text()));
    // checkedId() is -1 when no button is checked; that is stored as 0.
    x.SetAttr(QStringLiteral("OUTPUTTYPE"), std::max(0, rdoOutputType->checkedId()));
    x.SetAttr(QStringLiteral("TYPE"), ReportTermTable()[cmbDataType->currentIndex()].Key);
    for (int i = 0; i < 3; ++i) {
        TkvStringGrid *g = Grids()[i];
        // The elements are written in row order and LoadDefinitions appends them in file order, so
        // the order set with the move commands is kept.
        for (int r = 1; r < g->RowCount(); ++r) {
            const QString key = keyOfCaption(g->Cells(2, r));
            if (key.isEmpty())
                continue;
            TkvDocElement c;
            c.Name = kChild[i];
            c.SetAttr(QStringLiteral("NAME"), key);
            c.SetAttr(QStringLiteral("ROW"), positive(g->Cells(0, r)));
            c.SetAttr(QStringLiteral("COL"), positive(g->Cells(1, r)));
            x.Children << c;
        }
    }
    // Written before anything is removed, so if the write throws, the former file is still there.
    // Renaming "A" to "B" first writes B.def and then removes A.def.
    KvWriteDoc(file, x);
    // The former file (a rename) and another spelling of the replaced one go, unless they are
    // the file just written (a name that differs only in case on a file system that ignores it).
    for (const QString &stale : {former, existing})
        if (!stale.isEmpty() && stale != file && QFile::exists(stale) && !sameFile(stale, file))
            removeFile(stale);
    // Reached only when the stale files are gone; if a removal throws, the definition still counts
    // as changed. The tab keeps its old text until a caller lists the definitions again.
    FLoadedName = name;
    FChanged = false;
    UpdateActions();
    return true;
}

void TfrmXLSSetup::commitCellEdits()
{
    for (TkvStringGrid *g : Grids())
        if (TkvInplaceEditor *e = g->InplaceEditor())
            e->InputComplite();
}

// Used before the controls are given up, by a change of tab and by closing. IDCANCEL means stay;
// the other two answers let the caller go on.
int TfrmXLSSetup::askSave()
{
    // Committing an open editor can itself set FChanged, so it has to come before the flag is
    // read.
    commitCellEdits();
    if (!FChanged)
        return IDNO;
    const int answer = ShowMsg(kChangedQuestion, MB_YESNOCANCEL | MB_ICONQUESTION);
    // A failed check or a declined replacement counts as cancelling, so the edits stay on screen
    // instead of being dropped.
    if (answer == IDYES)
        return SaveDefinitions() ? IDYES : IDCANCEL;
    return answer == IDNO ? IDNO : IDCANCEL;
}

// ---------------------------------------------------------------------------------------------

void TfrmXLSSetup::actOkExecute()
{
    if (!actOk->isEnabled())
        return;
    // Reading the list again gives a renamed or new definition its tab. The first tab is shown
    // afterwards, which need not be the one just saved.
    if (SaveDefinitions())
        ListDefinitions();
}

void TfrmXLSSetup::actAddExecute()
{
    if (!actAdd->isEnabled())
        return;
    {
        const QScopedValueRollback<bool> loading(FLoading, true);
        // A tab without text stands for a definition that has no file yet; LoadDefinitions,
        // actDeleteExecute and tabReportChange recognise it by that.
        tabReport->setCurrentIndex(tabReport->addTab(QString()));
    }
    LoadDefinitions();
    // LoadDefinitions clears the flag, so it is set afterwards. The new tab then counts as
    // unsaved: it can be saved or undone, and leaving it asks first.
    FChanged = true;
    UpdateActions();
    cmbDataType->setFocus();
}

void TfrmXLSSetup::actDeleteExecute()
{
    const int tab = tabReport->currentIndex();
    if (!actDelete->isEnabled() || tab < 0)
        return;
    if (ShowMsg(QStringLiteral("この%sを削除しますか？").replace(QStringLiteral("%s"), QStringLiteral("Excel定義")),
                MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        return;
    const QString name = tabReport->tabText(tab);
    // A tab without text has no file to remove; listing the definitions again is enough to drop
    // it.
    if (!name.isEmpty())
        removeFile(KvDocPath(TkvDocKind::XlsDef, name));
    ListDefinitions();
}

void TfrmXLSSetup::actRefreshExecute()
{
    if (!actRefresh->isEnabled())
        return;
    if (ShowMsg(QStringLiteral("全ての変更を取り消しますか？"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // Undoing reads the folder again, which also drops an unsaved new tab, and shows the first
    // definition rather than the one just edited.
    ListDefinitions();
}

void TfrmXLSSetup::tabReportChange(int Index)
{
    // The tab bar already stands on the new tab, but the controls and FShownTab still belong to
    // the former one, so this asks about and saves the former definition.
    const int answer = askSave();
    if (answer == IDCANCEL) {
        // Only the tab moves back; the controls were never reloaded, so the edits are still there.
        selectTab(FShownTab);
        return;
    }
    if (answer == IDYES) {
        // Saved: the list is read again and its first definition shown.
        ListDefinitions();
        return;
    }
    // An unsaved new tab the user leaves goes away with its edits.
    const int shown = FShownTab;
    // Only the unsaved tab has an empty text. Removing it shifts the tabs behind it: leaving tab 2
    // for tab 3 makes the target tab 2.
    if (shown >= 0 && shown < tabReport->count() && tabReport->tabText(shown).isEmpty() && shown != Index) {
        const QScopedValueRollback<bool> loading(FLoading, true);
        tabReport->removeTab(shown);
        if (Index > shown)
            --Index;
    }
    // Selected again because the removal may have moved the current tab; the definition is then
    // loaded for the final index.
    selectTab(Index);
    LoadDefinitions();
}

void TfrmXLSSetup::reject()
{
    // Starts as IDCANCEL so that the dialog stays open with its edits if askSave ends in an
    // exception and sets no answer.
    int answer = IDCANCEL;
    KvGuard([this, &answer] { answer = askSave(); });
    if (answer != IDCANCEL)
        QDialog::reject();
}

// ---------------------------------------------------------------------------------------------

void TfrmXLSSetup::readLayout()
{
    KvLoadWindowBounds(this, kLayoutKey);
    if (!SettingsRegistry || !SettingsRegistry->KeyExists(kLayoutKey) || !SettingsRegistry->OpenKey(kLayoutKey, false))
        return;
    // The present width serves as the default, so a column without a stored value keeps the width
    // set in the constructor.
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c)
            Grids()[i]->setColumnWidth(c, SettingsRegistry->GetInteger(kLayoutName[i] + QString::number(c), Grids()[i]->columnWidth(c)));
    SettingsRegistry->CloseKey();
}

void TfrmXLSSetup::writeLayout() const
{
    KvSaveWindowBounds(this, kLayoutKey);
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(kLayoutKey, true))
        return;
    // Uses the same value names as readLayout, so a change to either loop has to be made in both.
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c)
            SettingsRegistry->WriteInteger(kLayoutName[i] + QString::number(c), Grids()[i]->columnWidth(c));
    SettingsRegistry->CloseKey();
}

void TfrmXLSSetup::ShowWindow()
{
    // The dialog lives only for this call, so each opening reads the definitions from disk again.
    TfrmXLSSetup dlg(frmMain);
    dlg.readLayout();
    // Guarded separately from the run: if the first definition cannot be read, the dialog still
    // opens and the file can be deleted or another tab chosen.
    KvGuard([&dlg] { dlg.ListDefinitions(); });
    KvRunDialog(dlg, ExecHook());
    // Runs after the dialog has closed, however it was closed, so the last window bounds and
    // column widths are stored.
    KvGuard([&dlg] { dlg.writeLayout(); });
}

void TfrmXLSSetup::Register()
{
    // The command's arguments are ignored, since the editor works on the definitions' folder and
    // not on an object or connection.
    KvRegisterWindowCommand(QStringLiteral("actToolReportSetup"),
                            [](TfrmObject *, const TkvWindowArgs &) { TfrmXLSSetup::ShowWindow(); });
}
