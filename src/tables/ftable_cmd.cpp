// The table window's commands: the command bar and the window menu with their enabling rules,
// dropping the table, the output menu (print, save to file), the test-data command, the editing
// rules of the column grid, and the dependents popup that opens, creates and drops the table's
// indexes, triggers and constraints.
#include "ftable.h"
#include "kvform_toast.h"
#include "kvsub_guard.h"

#include "fddlexec.h"
#include "fmain.h"
#include "fmemo.h"
#include "fobject.h"
#include "fprint.h"
#include "kvcomctrls.h"
#include "kvdberror.h"
#include "kvgrid.h"
#include "kvstdctl.h"
#include "kvsub_files.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_text.h"
#include "kvwait.h"
#include "rgrant.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Compared with the whole type name after trimming, lower-casing and dropping one array suffix, so
// entries must be lower case and carry no length of their own.
const QStringList kLengthTypes = {QStringLiteral("character"), QStringLiteral("char"), QStringLiteral("character varying"),
                                  QStringLiteral("varchar"),   QStringLiteral("bit"),  QStringLiteral("bit varying"),
                                  QStringLiteral("numeric"),   QStringLiteral("interval")};

// Enter opens and Delete drops the selected dependent.
class TConstKeys : public QObject {
public:
    // The window is also the QObject parent, so the filter is destroyed with it and FWindow never
    // outlives its target.
    TConstKeys(TfrmTable *Window) : QObject(Window), FWindow(Window) {}
    // Runs popConstPopup first because the three menu actions keep the state of the last node they
    // were prepared for. The enabled flag is meaningful only after it has been worked out again
    // for the current item.
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress)
            return QObject::eventFilter(o, e);
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Delete) {
            FWindow->popConstPopup(FWindow->lstConst->currentItem());
            if (FWindow->mnuConstDelete->isEnabled())
                FWindow->mnuConstDeleteClick();
            // The key is swallowed even when the command is disabled, so the tree doesn't act on
            // it in its own way.
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            FWindow->popConstPopup(FWindow->lstConst->currentItem());
            if (FWindow->mnuConstOpen->isEnabled())
                FWindow->mnuConstOpenClick();
            return true;
        }
        return QObject::eventFilter(o, e);
    }

private:
    TfrmTable *FWindow;
};

} // namespace

// Tells whether a type takes a length, which decides if the length cell can be edited or is
// cleared. " VARCHAR[] " becomes "varchar[]", then "varchar", and gives true; "integer" gives
// false, and so does "numeric(10,2)", since the whole text has to match.
bool KvColumnHasLength(const QString &Type)
{
    QString t = Type.trimmed().toLower();
    // One pair of brackets is removed, so "bit[]" is looked up as "bit", while "bit[][]" is looked
    // up as "bit[]" and isn't found.
    if (t.endsWith(QStringLiteral("[]")))
        t.chop(2);
    return kLengthTypes.contains(t);
}

// Creates the window's own actions and menus and wires the grid, the name bar and the dependents
// tree to their handlers. The widgets and the inherited actions must exist before it runs, as it
// uses them without testing. Each call would add connections, another event filter and, in smShow
// mode, another timer, so it belongs to the set-up of a window and not to a refresh.
void TfrmTable::BuildCommands()
{
    IkvMainWindow *main = KvMainWindow();
    // Without a main window the actions get an empty icon instead of failing.
    auto icon = [main](int image) { return main ? main->ImageIcon(image) : QIcon(); };
    auto action = [this](const char *name, const QString &text, const QString &hint) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        a->setStatusTip(hint);
        return a;
    };
    actCompile->setToolTip(QStringLiteral("現在の設定値を元にオブジェクトを作成・修正します。"));
    actDelete->setToolTip(QStringLiteral("オブジェクトを削除します。"));
    actRefresh->setToolTip(QStringLiteral("表示中の情報を変更前の状態に戻します。"));
    actExit->setToolTip(QStringLiteral("画面を閉じます。"));
    actDataGenerate = action("actDataGenerate", QStringLiteral("生成(&W)"), QStringLiteral("テーブルデータを自動生成します。"));
    actDataGenerate->setIcon(icon(45));
    actOutput = action("actOutput", QStringLiteral("出力(&P)"), QStringLiteral("オブジェクトの情報を外部に出力します。"));
    actOutput->setIcon(icon(17));
    actPrint = action("actPrint", QStringLiteral("印刷(&P)"), QStringLiteral("オブジェクトの情報を印刷します。"));
    actSave = action("actSave", QStringLiteral("ファイル保存(&S)"), QStringLiteral("オブジェクトの情報をファイルに保存します。"));
    actColUp = action("actColUp", QString(), QStringLiteral("上へ移動"));
    actColDown = action("actColDown", QString(), QStringLiteral("下へ移動"));

    // Command bar: compile, data generation, output, delete, revert, exit, then the name bar.
    tolCmd->insertAction(actDelete, actDataGenerate);
    // Both actions are inserted before actDelete, so the later one lands between the first and
    // actDelete: generate, output, delete.
    tolCmd->insertAction(actDelete, actOutput);
    const QList<QAction *> bar = tolCmd->actions();
    // When actExit is the last action, value() returns null for the index past the end, and a null
    // position makes the toolbar append the separator.
    tolCmd->insertSeparator(bar.value(bar.indexOf(actExit) + 1));
    popOutput = new QMenu(this);
    popOutput->setObjectName(QStringLiteral("popOutput"));
    popOutput->addAction(actPrint);
    popOutput->addAction(actSave);
    // actOutput has no triggered handler here; its button only opens this menu, which is why the
    // popup mode is set to instant below.
    actOutput->setMenu(popOutput);
    if (auto *b = qobject_cast<QToolButton *>(tolCmd->widgetForAction(actOutput)))
        b->setPopupMode(QToolButton::InstantPopup);

    // The window's menu, in the main menu bar while the window is active.
    mnuObject = CreateFormMenu(QStringLiteral("TABLE(&O)"), {actCompile, actDelete, actDataGenerate, nullptr, actPrint});
    SetReportMenus({mnuObject, popOutput});

    connect(actDataGenerate, &QAction::triggered, this, KvGuarded([this] { actDataGenerateExecute(); }));
    connect(actPrint, &QAction::triggered, this, KvGuarded([this] { actPrintExecute(); }));
    connect(actSave, &QAction::triggered, this, KvGuarded([this] { actSaveExecute(); }));
    connect(actColUp, &QAction::triggered, this, KvGuarded([this] { actColUpExecute(); }));
    connect(actColDown, &QAction::triggered, this, KvGuarded([this] { actColDownExecute(); }));
    // With a default action the button follows the action's enabled state, so UpdateCommands sets
    // actColUp and actColDown and never these two buttons. The insert and delete buttons have no
    // action and are enabled directly.
    btnColUp->setDefaultAction(actColUp);
    btnColDown->setDefaultAction(actColDown);
    // The icon is put on the action because the button shows what its default action carries.
    actColUp->setIcon(btnColUp->icon().isNull() ? icon(35) : btnColUp->icon());
    actColDown->setIcon(btnColDown->icon().isNull() ? icon(36) : btnColDown->icon());
    connect(btnColInsert, &QToolButton::clicked, this, KvGuarded([this] { btnColInsertClick(); }));
    connect(btnColDelete, &QToolButton::clicked, this, KvGuarded([this] { btnColDeleteClick(); }));

    // Any change of the name bar or the comment marks the window modified.
    connect(txtComment, &QLineEdit::textEdited, this, [this] { MarkModified(); });
    // textEdited fires for typing but not for setText, so filling the field from code leaves the
    // window unmodified.
    connect(txtName, &QLineEdit::textEdited, this, [this] { MarkModified(); });
    // Unlike textEdited, editTextChanged also fires when code changes the text. The focus test
    // keeps a schema set while loading from counting as an edit by the user.
    connect(cmbSchema, &QComboBox::editTextChanged, this, [this] {
        if (cmbSchema->hasFocus())
            MarkModified();
    });

    // Column grid.
    const QAbstractItemView::EditTriggers editing = grdColumn->editTriggers();
    // Edit triggers belong to the whole grid and not to a cell, so they are switched at each
    // selection: off for a locked cell, back to the set captured above for an editable one.
    grdColumn->OnSelectCell = [this, editing](TkvStringGrid *, int ACol, int ARow, bool &) {
        grdColumn->setEditTriggers(ColumnCellEditable(ACol, ARow) ? editing : QAbstractItemView::NoEditTriggers);
        // Names of types and lengths are typed directly, without the input method.
        grdColumn->setAttribute(Qt::WA_InputMethodEnabled, ACol != 2 && ACol != 3);
        UpdateCommands();
    };
    grdColumn->OnSetEditText = [this](TkvStringGrid *, int ACol, int ARow, const QString &Value) {
        grdColumnSetEditText(ACol, ARow, Value);
    };
    grdColumn->OnGetPickListitems = [this](int ACol, int, QStringList &Items) {
        if (ACol != 2)
            return;
        // The type list is fetched when column 2 first asks for it and then kept. A list that is
        // still empty is asked for again next time.
        if (FDataType.isEmpty() && Owner())
            Owner()->GetDataType(FDataType, otTable);
        Items = FDataType;
    };
    // A type typed by the server's own name (int4, bool, timestamptz) stays as typed.
    grdColumn->OnGetPickListAliases = [this](int ACol, int, QStringList &Names) {
        if (ACol != 2)
            return;
        if (FDataTypeNames.isEmpty() && Owner())
            KvGuard([this] { Owner()->GetDataTypeNames(FDataTypeNames); });
        Names = FDataTypeNames;
    };
    grdColumn->OnEditButtonClick = [this](TkvStringGrid *) { grdColumnEditButtonClick(); };

    // Dependents popup.
    popConst = new QMenu(this);
    popConst->setObjectName(QStringLiteral("popConst"));
    mnuConstOpen = popConst->addAction(QStringLiteral("開く(&O)"));
    mnuConstDelete = popConst->addAction(QStringLiteral("削除(&D)"));
    mnuConstNew = popConst->addAction(QStringLiteral("新規作成(&N)"));
    mnuConstOpen->setObjectName(QStringLiteral("mnuConstOpen"));
    mnuConstDelete->setObjectName(QStringLiteral("mnuConstDelete"));
    mnuConstNew->setObjectName(QStringLiteral("mnuConstNew"));
    connect(mnuConstOpen, &QAction::triggered, this, KvGuarded([this] { mnuConstOpenClick(); }));
    connect(mnuConstDelete, &QAction::triggered, this, KvGuarded([this] { mnuConstDeleteClick(); }));
    connect(mnuConstNew, &QAction::triggered, this, KvGuarded([this] { mnuConstNewClick(); }));
    lstConst->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right click on empty space gives a null node. popConstPopup then disables all three
    // entries, and the menu still opens, greyed out.
    connect(lstConst, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        QTreeWidgetItem *node = lstConst->itemAt(p);
        if (node)
            lstConst->setCurrentItem(node);
        popConstPopup(node);
        popConst->exec(lstConst->viewport()->mapToGlobal(p));
    });
    // A double click takes the same route as Enter: prepare the actions for this node, then open
    // only if that is allowed. On a group heading the open action stays disabled, so only the
    // tree's own response remains.
    connect(lstConst, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *node) {
        popConstPopup(node);
        if (mnuConstOpen->isEnabled())
            mnuConstOpenClick();
    });
    lstConst->installEventFilter(new TConstKeys(this));
    // The selected dependent in white on the highlight colour, focused or not.
    QPalette pal = lstConst->palette();
    // Takes the active highlight colour for the inactive state too, so the selection looks the
    // same when focus moves to another widget.
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::white);
    pal.setColor(QPalette::Active, QPalette::HighlightedText, Qt::white);
    lstConst->setPalette(pal);

    // The enabling rules follow every change, as the user works (edits of frames included).
    if (SourceMode == smShow) {
        // Polling four times a second picks up changes that send this window no signal, so a
        // command may lag behind such an edit by up to about a quarter of a second.
        FCommandTimer = new QTimer(this);
        FCommandTimer->setInterval(250);
        connect(FCommandTimer, &QTimer::timeout, this, [this] {
            // A hidden window skips the work; its commands are brought up to date at the first
            // tick after it is shown again.
            if (isVisible())
                UpdateCommands();
        });
        FCommandTimer->start();
    }
}

// For edits that always count as a change. grdColumnSetEditText compares with the saved grid
// instead and doesn't come through here.
void TfrmTable::MarkModified()
{
    SetModified(true);
    UpdateCommands();
}

// Works out every enabled state afresh from the current state of the window and keeps nothing
// between calls, so it can be called at any time and as often as needed. The base class goes
// first, and the settings below then override its result for the shared actions.
void TfrmTable::UpdateCommands()
{
    TkvDefineForm::UpdateCommands();
    // The call can arrive before BuildCommands has created this window's actions; only the base
    // class's part is done then.
    if (!actDataGenerate)
        return;
    const bool exists = !IsNew() && SourceMode == smShow;
    const bool sourceShown = tabSource && CurrentPage() == tabSource;
    const bool grants = fraGrant && fraGrant->IsChanged();
    // Output needs the CREATE script, which the window writes once it can compile.
    const bool output = exists && !Modified() && CanCompile();
    // Needs a reason to compile (an edit, or the source page in front) and something that can be
    // compiled (a valid definition, or changed grants). An unedited table with a valid definition
    // is therefore off on the column page and on when its source page is shown.
    actCompile->setEnabled(SourceMode == smShow && !KvIsToastWindow(this) && (Modified() || sourceShown) && (CanCompile() || grants));
    // Stays disabled while no window opener is registered under this name.
    actDataGenerate->setEnabled(exists && !KvIsToastWindow(this) && KvObjectWindow(QStringLiteral("actDataGenerate")) != nullptr);
    actOutput->setEnabled(output);
    actDelete->setEnabled(exists && CurrentPage() != tabData && !KvIsToastWindow(this));
    actRefresh->setEnabled(true);
    actExit->setEnabled(true);
    actPrint->setEnabled(output);
    actSave->setEnabled(output);
    // Row 0 is the header and the last row is the spare one, so neither can move or be moved past.
    // With 5 rows the columns are rows 1 to 3: up is allowed on 2 and 3, down on 1 and 2.
    const int row = grdColumn->Row(), rows = grdColumn->RowCount();
    const bool editable = SourceMode == smShow && !KvIsToastWindow(this);
    actColUp->setEnabled(editable && 1 < row && row < rows - 1);
    actColDown->setEnabled(editable && row >= 1 && row < rows - 2);
    btnColInsert->setEnabled(editable);
    btnColDelete->setEnabled(editable);
}

// Looks the opener up again instead of relying on the enabled state, and does nothing if it or the
// owner is absent.
void TfrmTable::actDataGenerateExecute()
{
    if (const TkvObjectWindowOpener open = KvObjectWindow(QStringLiteral("actDataGenerate")); open && Owner()) {
        TkvWindowArgs args;
        args.Schema = Schema();
        args.Name = ObjectName();
        args.ObjectType = otTable;
        open(Owner(), args);
    }
}

void TfrmTable::actPrintExecute()
{
    const QStringList source = SourceText();
    if (source.isEmpty())
        return;
    // The page title names the table, schema first, as the window's other outputs do.
    const QString title = Schema() + QLatin1Char('.') + ObjectName();
    // The callback holds its own copies of the title and source, so it doesn't depend on this
    // function's locals or on later edits in the window.
    TfrmPrint::ShowWindow(title, [title, source] {
        TfrmPrint::BeginPrint();
        TfrmPrint::PrintSource(title, source, true);
        TfrmPrint::EndPrint();
    });
}

// Proposes "schema.table.sql" with the name passed through CleanFileName, and leaves the writing
// to SaveSourceToFile. A cancelled dialog returns an empty name and ends the command.
void TfrmTable::actSaveExecute()
{
    const QString proposed = KvFileDir() + CleanFileName(Schema() + QLatin1Char('.') + ObjectName()) + QStringLiteral(".sql");
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("ファイル保存"), proposed,
                                                      QStringLiteral("SQLファイル(*.sql);;すべてのファイル(*.*)"));
    if (file.isEmpty())
        return;
    if (SaveSourceToFile(file)) {
        ShowMsg(QStringLiteral("スクリプトが出力されました。"), MB_ICONINFORMATION);
        // The folder is remembered only after a successful save, and with a closing slash because
        // absolutePath() returns none.
        Option.FileDir = QFileInfo(file).absolutePath() + QLatin1Char('/');
    }
}

// Returns true only when the whole text has been written out. File errors are shown here, so the
// caller needs no message of its own; an empty source returns false silently, before the file is
// opened and truncated.
bool TfrmTable::SaveSourceToFile(const QString &FileName)
{
    const QStringList source = SourceText();
    if (source.isEmpty())
        return false;
    QFile f(FileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ShowMsg(f.errorString(), MB_ICONERROR);
        return false;
    }
    const QByteArray bytes = GetTextEncoding().Encode(KvLinesText(source));
    // QFile buffers its writes, so a full disk may show up only at the flush. Checking the byte
    // count alone could report success too early.
    if (f.write(bytes) != bytes.size() || !f.flush()) {
        ShowMsg(f.errorString(), MB_ICONERROR);
        return false;
    }
    return true;
}

// The grid's entry rule, applied at each selection: columns 0 and 4 take no text editor, a type
// needs a name in column 1 first, and a length needs a type that has one. The remaining columns
// are always open.
bool TfrmTable::ColumnCellEditable(int ACol, int ARow) const
{
    if (ACol == 0 || ACol == 4)
        return false;
    if (ACol == 2)
        return !grdColumn->Cells(1, ARow).trimmed().isEmpty();
    if (ACol == 3)
        return KvColumnHasLength(grdColumn->Cells(2, ARow));
    return true;
}

// Keeps the cells of a row consistent after an edit, grows the grid when the spare row is used,
// and then settles the modified flag. The grid calls it through OnSetEditText.
void TfrmTable::grdColumnSetEditText(int ACol, int ARow, const QString &Value)
{
    // A "1" in column 0 forces a "1" in column 4. Clearing column 0 later leaves column 4 as it
    // is.
    if (ACol == 0 && Value == QLatin1String("1"))
        grdColumn->SetCells(4, ARow, QStringLiteral("1"));
    // Going from "varchar" with length 20 to "integer" empties the length, which could no longer
    // be edited away once its cell is locked.
    if (ACol == 2 && !KvColumnHasLength(Value))
        grdColumn->SetCells(3, ARow, QString());
    // The other half of the rule for column 0: while it holds "1", column 4 can't be cleared and
    // is set back at once.
    if (ACol == 4 && Value.isEmpty() && grdColumn->Cells(0, ARow) == QLatin1String("1"))
        grdColumn->SetCells(4, ARow, QStringLiteral("1"));
    // Text typed into the spare row makes it a new column and adds a spare row below.
    if (ARow == grdColumn->RowCount() - 1 && !Value.isEmpty() && ACol != 4) {
        // The old row count is the index of the new row. With 5 rows, typing in row 4 gives spare
        // = 5 and a count of 6, so an empty row always follows the one just filled. Column 4 alone
        // doesn't start a new column.
        const int spare = grdColumn->RowCount();
        grdColumn->SetRowCount(spare + 1);
        for (int c = 0; c < grdColumn->ColCount(); ++c)
            grdColumn->SetCells(c, spare, QString());
        // Neither the new spare row nor the row just filled may carry an object left over from
        // another column.
        grdColumn->SetObjects(1, spare, QVariant());
        grdColumn->SetObjects(1, ARow, QVariant());
    }
    // The flag is only ever raised here. Once the window is modified, typing the old value back
    // doesn't clear it.
    if (!Modified())
        SetModified(grdColumn->GetIsChangedCell(ACol, ARow) || grdColumn->RowCount() != grdColumn->SaveRowCount());
    UpdateCommands();
}

void TfrmTable::grdColumnEditButtonClick()
{
    const int col = grdColumn->Col(), row = grdColumn->Row();
    if (col != 5 && col != 6)
        return;
    // The dialog opens on what the cell's editor holds, typed text included. What it returns goes
    // to the cell through the editor when the editor still stands there (its text would otherwise
    // be written over it later), else through the grid's edit-text path as the editor writes.
    const QPointer<TkvInplaceEditor> editor = grdColumn->InplaceEditor();
    // The pointer to the editor is a QPointer, so it turns null if the grid destroys the editor
    // while the dialog is open, and the test below then takes the other branch.
    QString text = editor ? editor->text() : grdColumn->Cells(col, row);
    if (TfrmMemo::ShowWindow(text, false) != mrOk)
        return;
    if (editor && editor->Col() == col && editor->Row() == row) {
        editor->setText(text);
        editor->InputComplite();
    } else if (text != grdColumn->Cells(col, row)) {
        // Skipped when the text is unchanged, so confirming the dialog without an edit doesn't run
        // the edit rules.
        grdColumn->SetEditText(col, row, text);
    }
}

// Puts an empty row at the current position and selects it. The lower bound of 1 keeps the new row
// below the header even if the header row is current.
void TfrmTable::btnColInsertClick()
{
    const int row = qMax(grdColumn->Row(), 1);
    grdColumn->setFocus();
    grdColumn->InsertRow(row);
    for (int c = 0; c < grdColumn->ColCount(); ++c)
        grdColumn->SetCells(c, row, QString());
    grdColumn->SetObjects(1, row, QVariant());
    grdColumn->SetRow(row);
    UpdateCommands();
}

void TfrmTable::btnColDeleteClick()
{
    const int row = grdColumn->Row();
    // The header and the spare row can't be deleted; without the spare row there would be nowhere
    // to type a new column.
    if (row < 1 || row >= grdColumn->RowCount() - 1)
        return;
    grdColumn->setFocus();
    grdColumn->DeleteRow(row);
    grdColumn->viewport()->update();
    SetModified(true);
    // If the current row is now the spare one, it is emptied along with its object, so it starts
    // as a blank column. With columns in rows 1 and 2 and the spare in 3, deleting row 2 makes row
    // 2 the spare.
    if (grdColumn->Row() == grdColumn->RowCount() - 1) {
        for (int c = 0; c < grdColumn->ColCount(); ++c)
            grdColumn->SetCells(c, grdColumn->Row(), QString());
        grdColumn->SetObjects(1, grdColumn->Row(), QVariant());
    }
    UpdateCommands();
}

void TfrmTable::actColUpExecute()
{
    const int row = grdColumn->Row();
    // The same bounds as in UpdateCommands, tested again because the enabled state may be older
    // than the current row.
    if (!(1 < row && row < grdColumn->RowCount() - 1))
        return;
    grdColumn->MoveRow(row, row - 1);
    grdColumn->SetRow(row - 1);
    // item() counts without the fixed rows, whereas Row() includes them. With one fixed row, grid
    // row 2 is item row 1.
    grdColumn->scrollToItem(grdColumn->item(row - 1 - grdColumn->FixedRows(), 0));
    SetModified(true);
    UpdateCommands();
}

void TfrmTable::actColDownExecute()
{
    const int row = grdColumn->Row();
    // The last real column is at RowCount() - 2 and can't go down, as it would change places with
    // the spare row.
    if (!(row >= 1 && row < grdColumn->RowCount() - 2))
        return;
    grdColumn->MoveRow(row, row + 1);
    grdColumn->SetRow(row + 1);
    grdColumn->scrollToItem(grdColumn->item(row + 1 - grdColumn->FixedRows(), 0));
    SetModified(true);
    UpdateCommands();
}

// Maps a group heading, or an entry directly below one, to its object type. Returns 0 for null and
// for a node outside the three groups, which callers take as "nothing to do".
int TfrmTable::DependentKind(QTreeWidgetItem *Node) const
{
    QTreeWidgetItem *group = Node && Node->parent() ? Node->parent() : Node;
    if (!group)
        return 0;
    if (group == nodIndex)
        return otIndex;
    if (group == nodTrigger)
        return otTrigger;
    if (group == nodConstraint)
        return otConstraint;
    return 0;
}

// Selects the node and sets the three actions for it, but doesn't show the menu, so the right
// click, the double click and the keys all share one set of rules.
void TfrmTable::popConstPopup(QTreeWidgetItem *Node)
{
    if (Node)
        lstConst->setCurrentItem(Node);
    // Everything is switched off first, so the early return below leaves no action enabled from
    // the previous node.
    mnuConstOpen->setEnabled(false);
    mnuConstDelete->setEnabled(false);
    mnuConstNew->setEnabled(false);
    mnuConstNew->setIcon(QIcon());
    const int kind = DependentKind(Node);
    if (IsNew() || !Node || !kind)
        return;
    // Opening and creating go through the definition window of the kind, once there is one.
    const bool hasWindow = KvObjectOpener(kind) != nullptr;
    const bool changeable = SourceMode == smShow && !KvIsToastWindow(this);
    // Only an entry below a group can be opened or deleted; a heading offers creation alone.
    // Opening isn't tied to changeable, and deleting doesn't need a definition window, since it
    // runs its own statement.
    if (Node->parent()) {
        mnuConstOpen->setEnabled(hasWindow);
        mnuConstDelete->setEnabled(changeable);
    }
    mnuConstNew->setEnabled(changeable && hasWindow);
    mnuConstNew->setIcon(Node->icon(0));
}

void TfrmTable::mnuConstOpenClick()
{
    QTreeWidgetItem *node = lstConst->currentItem();
    const int kind = DependentKind(node);
    if (IsNew() || !node || !node->parent() || !kind || !Owner())
        return;
    OpenDependent(node);
}

// Works from a heading or from an entry, as both give the same kind. The name goes in empty, and
// this table is passed as the one the new object belongs to.
void TfrmTable::mnuConstNewClick()
{
    const int kind = DependentKind(lstConst->currentItem());
    if (IsNew() || KvIsToastWindow(this) || !kind || !Owner())
        return;
    Owner()->OpenObject(kind, Schema(), QString(), omDefine, false, 0, 0, ObjectName());
}

// Builds the question, the DROP statement and the closing message for the kind, asks, runs the
// script and reloads the tree. Nothing is changed before the user has agreed.
void TfrmTable::mnuConstDeleteClick()
{
    QTreeWidgetItem *node = lstConst->currentItem();
    const int kind = DependentKind(node);
    if (IsNew() || KvIsToastWindow(this) || !node || !node->parent() || !kind || !Owner())
        return;
    // The cast is unchecked, so every entry below the three groups has to be created as a
    // TkvTreeNode. Index 2 of its sub-items is used as the schema for indexes and triggers;
    // value() gives an empty string if it is absent.
    const QStringList sub = static_cast<TkvTreeNode *>(node)->SubItems();
    const QString name = node->text(0);
    QString question, statement, done;
    TkvCompileTarget target;
    target.Object.Schema = Schema();
    target.Object.Name = name;
    target.Object.ObjectType = kind;
    target.Object.Table = ObjectName();
    target.SayCompiled = false; // the drop is said in its own words
    switch (kind) {
    case otIndex:
        question = QStringLiteral("インデックスを削除しますか？");
        // An index is dropped by its own schema and name without its table, so the target's table
        // is cleared and its schema replaced to match.
        statement = QStringLiteral("DROP INDEX ") + KvQuoteName(sub.value(2)) + QLatin1Char('.') + KvQuoteName(name);
        done = QStringLiteral("インデックスが削除されました。");
        target.Object.Schema = sub.value(2);
        target.Object.Table.clear();
        break;
    case otTrigger:
        question = QStringLiteral("トリガーを削除しますか？");
        // Trigger names are unique only within a table, so the statement has to name the table as
        // well.
        statement = QStringLiteral("DROP TRIGGER ") + KvQuoteName(name) + QStringLiteral(" ON ") + KvQuoteName(sub.value(2)) +
                    QLatin1Char('.') + KvQuoteName(ObjectName());
        done = QStringLiteral("トリガーが削除されました。");
        target.Object.Schema = sub.value(2);
        break;
    // Only constraints get here: kind 0 was turned away above, and DependentKind returns no other
    // value. A constraint is dropped through its table, so the target keeps the table's schema and
    // name.
    default:
        question = QStringLiteral("制約を削除しますか？");
        statement = QStringLiteral("ALTER TABLE ") + KvQuoteName(Schema()) + QLatin1Char('.') + KvQuoteName(ObjectName()) +
                    QStringLiteral(" DROP CONSTRAINT ") + KvQuoteName(name);
        done = QStringLiteral("制約が削除されました。");
        break;
    }
    // The second button is the default, so pressing Enter by reflex doesn't drop anything.
    if (ShowMsg(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    // If the script doesn't go through, the closing message and the reload are skipped and the
    // tree stays as it was.
    if (!KvCompileScript(Owner(), {statement, QStringLiteral(";")}, target))
        return;
    ShowMsg(done, MB_ICONINFORMATION);
    LoadDependents();
}
