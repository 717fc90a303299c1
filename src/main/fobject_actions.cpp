// The connection window's object commands: the actions of the list's menu and of the tree's popup,
// their enabling rules and shortcuts, the keys of the list, and the commands themselves (open,
// execute, cross-reference, new, work space, full-text search, script output, copy, paste,
// rename, delete, analyze, print, index rebuild and the windows of other subsystems).
#include "fobject.h"

#include "fanalyze.h"
#include "fgrep.h"
#include "flogon.h"
#include "fmain.h"
#include "fobjectcmd.h"
#include "fobjreport.h"
#include "fprint.h"
#include "fscriptoption.h"
#include "fusercmd.h"
#include "fworkspace.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvimages.h"
#include "kvstdctl.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_types.h"
#include "kvwait.h"
#include "kvworkspace.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// One row of the tables below; make() in buildObjectCommands turns it into a QAction. The name
// becomes the object name and the key that ObjectAction looks up, so it must be unique across both
// tables.
struct ActionDef {
    const char *name;
    const char *caption;
    // Index for KvIcon; a negative value leaves the action without an icon. In kNewActions the
    // same number is also the object kind that actNewExecute receives.
    int image;
    // A short text for the tool tip, "|" and a long one for the status bar; null: none.
    const char *hint = nullptr;
};

// The order here counts: when two actions carry the same shortcut, eventFilter runs the one
// created first. The names are looked up again when commands are connected and menus are filled,
// so a row cannot be renamed or dropped on its own.
const ActionDef kActions[] = {
    {"actOpen", "開く(&O)", 17},
    {"actOpenDefine", "定義情報を開く", 17},
    {"actOpenSource", "ソースを開く", -1},
    {"actOpenData", "データを開く", -1},
    {"actOpenDataTop", "データを開く(件数指定)", -1},
    {"actExec", "実行(&E)", 28},
    {"actCross", "相関 - クロスリファレンス(&F)", 92},
    {"actMatrix", "マトリックス表(&M)", -1},
    {"actGrant", "権限(&G)", 91, "権限|選択中のオブジェクトに権限を付与します。"},
    {"actComment", "コメントチェック(&O)", -1},
    {"actAnalyze", "統計情報(&A)", -1},
    {"actPrint", "印刷(&P)", 98},
    {"actExport", "バックアップ(&R)", 7},
    {"actLoad", "ロード(&L)", 9},
    {"actSynonym", "シノニム作成(&Y)", 60},
    {"actAddWorkSpace", "ワークスペースに追加(&W)", -1},
    {"actGrep", "全文検索", 24},
    {"actIndexFragment", "インデックスの再構築", -1},
    {"actScript", "スクリプト出力(&S)", 18},
    {"actNew", "新規作成(&N)", -1},
    {"actCopy", "コピー(&C)", 21},
    {"actPaste", "貼り付け(&V)", 22},
    {"actRename", "名前の変更(&H)", -1},
    {"actDelete", "削除(&D)", 41},
    // The tree's commands.
    {"actLogon", "接続(&C)", 13},
    {"actUser", "ユーザー情報(&U)", 2},
    {"actStorage", "テーブルスペース情報(&T)", 69},
    {"actSession", "セッション情報(&S)", 5},
    {"actLock", "ロック情報(&L)", 6},
    {"actDatabase", "サーバ情報(&D)", 1},
    {"actPerform", "パフォーマンス情報(&Q)", 107},
    {"actDBLink", "データベースリンク情報(&L)", 64},
    {"actDBExport", "バックアップ(&P)", 7},
};

// The kind-specific new actions, in the order of the menu "新規作成(&N)"; the image index is
// the kind's object type code.
const ActionDef kNewActions[] = {
    {"actNewTable", "テーブル(&T)", otTable},
    {"actNewIndex", "インデックス(&I)", otIndex},
    {"actNewView", "ビュー(&V)", otView},
    {"actNewProc", "プロシージャ(&P)", otProcedure},
    {"actNewFunc", "ファンクション(&F)", otFunction},
    {"actNewPack", "パッケージ(&K)", otPackage},
    {"actNewPackB", "パッケージ本体(&B)", otPackageBody},
    {"actNewType", "タイプ(&Y)", otType},
    {"actNewTrigger", "トリガー(&R)", otTrigger},
    {"actNewSeq", "シーケンス(&S)", otSequence},
    {"actNewSynonym", "シノニム(&N)", otSynonym},
    {"actNewMView", "マテリアライズドビュー(&M)", otMView},
    {"actNewConst", "制約(&C)", otConstraint},
    {"actNewRule", "ルール(&U)", otRule},
    {"actNewAgrg", "集約関数(&A)", otAggregate},
};

// The tree's server windows are the main window's administration windows for this connection.
const char *const kTreeWindows[][2] = {
    {"actUser", "actAdminUser"},       {"actStorage", "actAdminStorage"},   {"actSession", "actAdminSession"},
    {"actLock", "actAdminLock"},       {"actDatabase", "actAdminDatabase"}, {"actPerform", "actAdminPerform"},
    {"actDBLink", "actAdminDBLink"},
};

// The commands whose shortcut comes from a main-window carrier of the same name.
const char *const kShortcutCarriers[] = {"actNew",   "actOpen",    "actOpenDefine", "actOpenSource", "actOpenData",
                                         "actOpenDataTop", "actExec", "actScript", "actPrint", "actSynonym",
                                         "actCross", "actMatrix",  "actGrant",      "actAnalyze",    "actGrep",
                                         "actExport", "actLoad"};

// The kinds for which callers pass the row's OID along with the name. Routines can be overloaded,
// so schema and name may fit several of them; for other kinds the OID is passed as 0.
bool isRoutine(int Kind)
{
    return Kind == otProcedure || Kind == otFunction || Kind == otAggregate;
}

// The kinds for which callers pass the owning table as well, because two tables may each have a
// trigger, constraint or rule of the same name.
bool hasTable(int Kind)
{
    return Kind == otTrigger || Kind == otConstraint || Kind == otRule;
}

// The kind code sits in the user role of column 0. A null row, or one without that data, yields 0,
// which callers treat as no kind.
int rowKind(const QTreeWidgetItem *Row)
{
    return Row ? Row->data(0, Qt::UserRole).toInt() : 0;
}

// Tree nodes keep their image index in the same role that list rows use for the kind. A null node
// gives -1, so comparisons with 1, 4 or 126 can be made without testing the node first.
int nodeImage(const QTreeWidgetItem *Node)
{
    return Node ? Node->data(0, Qt::UserRole).toInt() : -1;
}

// Copies what identifies a row into plain values, so the result outlives the row. Row must not be
// null here, although rowKind alone would accept it. SubItem does not count like text(): the name
// is text(0) and the schema is SubItem 0. An empty or non-numeric OID becomes 0.
TkvObjectRef objectRef(const QTreeWidgetItem *Row)
{
    TkvObjectRef r;
    r.Kind = rowKind(Row);
    r.Schema = TfrmObject::SubItem(Row, 0);
    r.Name = Row->text(0);
    r.Table = TfrmObject::SubItem(Row, 11);
    r.ArgTypes = TfrmObject::SubItem(Row, 12);
    r.OID = TfrmObject::SubItem(Row, 8).toUInt();
    return r;
}

// The selected rows of the list as objects, in list order (and the rows themselves when asked).
QList<TkvObjectRef> selectedRefs(const TfrmObject *f, QList<QTreeWidgetItem *> *Rows = nullptr)
{
    // refs and Rows grow together, so index i names the same object in both; the progress
    // callbacks further down depend on that.
    QList<TkvObjectRef> refs;
    for (int index : f->SelectedRows()) {
        QTreeWidgetItem *row = f->lstObject->topLevelItem(index);
        refs << objectRef(row);
        if (Rows)
            *Rows << row;
    }
    return refs;
}

// Compares every field that objectRef fills. Overloads that share schema and name still differ in
// argument types or OID, so removing one deleted row cannot hit the other.
bool sameRef(const TkvObjectRef &a, const TkvObjectRef &b)
{
    return a.Kind == b.Kind && a.Schema == b.Schema && a.Name == b.Name && a.Table == b.Table && a.ArgTypes == b.ArgTypes
        && a.OID == b.OID;
}

} // namespace

// An unknown name gives null rather than an error, and most callers use the result at once, so the
// names they pass must exist in kActions or kNewActions.
QAction *TfrmObject::ObjectAction(const QString &Name) const
{
    return FObjectActions.value(Name);
}

// ---------------------------------------------------------------------------------------------
// Actions, menus and event wiring

void TfrmObject::buildObjectCommands()
{
    // Creates the action as a child of the window and files it twice: in the hash for lookup by
    // name and in the list for a stable order when shortcuts are matched.
    auto make = [this](const ActionDef &d) {
        auto *a = new QAction(QString::fromUtf8(d.caption), this);
        a->setObjectName(QLatin1String(d.name));
        if (d.image >= 0)
            a->setIcon(KvIcon(d.image));
        if (d.hint) {
            const QString hint = QString::fromUtf8(d.hint);
            // Section 0 is the text before the bar and section -1 the text after it. A hint
            // without a bar would give the same text to the tool tip and the status bar.
            a->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
            a->setStatusTip(hint.section(QLatin1Char('|'), -1));
        }
        // Shortcuts are dispatched by the list and the tree themselves (eventFilter), so they
        // never compete with the main window's edit commands.
        a->setShortcutContext(Qt::WidgetShortcut);
        FObjectActions.insert(a->objectName(), a);
        FObjectActionOrder << a;
        return a;
    };
    for (const ActionDef &d : kActions)
        make(d);
    for (const ActionDef &d : kNewActions) {
        QAction *a = make(d);
        // The kind travels in the action's data and is read back when the action fires, so one
        // connection body serves every row of the table.
        a->setData(d.image);
        connect(a, &QAction::triggered, this, [this, a] { KvGuard([this, a] { actNewExecute(a->data().toInt()); }); });
    }

    // Connects a command body to an action made above, so it has to run after both tables are
    // processed. The body goes through KvGuard each time the action fires.
    auto on = [this](const char *name, std::function<void()> body) {
        connect(ObjectAction(QLatin1String(name)), &QAction::triggered, this, [body] { KvGuard(body); });
    };
    // Option.OpenMode is read when the command runs, not when it is connected, so a changed option
    // takes effect on the next open.
    on("actOpen", [this] { OpenSelected(TOpenMode(Option.OpenMode)); });
    on("actOpenDefine", [this] { OpenSelected(omDefine); });
    on("actOpenSource", [this] { OpenSelected(omSource); });
    on("actOpenData", [this] { OpenSelected(omData); });
    on("actOpenDataTop", [this] { actOpenDataTopExecute(); });
    on("actExec", [this] { actExecExecute(); });
    on("actCross", [this] { actCrossExecute(); });
    // For these three the action's own name is also the name of the window command, so no mapping
    // table is needed.
    for (const char *name : {"actMatrix", "actGrant", "actComment"}) {
        const QString command = QLatin1String(name);
        on(name, [this, command] {
            if (!SelectedRows().isEmpty())
                KvRunWindowCommand(command, this);
        });
    }
    on("actAnalyze", [this] { actAnalyzeExecute(); });
    on("actPrint", [this] { actPrintExecute(); });
    on("actExport", [this] { actExportExecute(false); });
    on("actLoad", [this] { actExportExecute(true); });
    on("actSynonym", [this] { actSynonymExecute(); });
    on("actAddWorkSpace", [this] { actAddWorkSpaceExecute(); });
    on("actGrep", [this] { actGrepExecute(); });
    on("actIndexFragment", [this] { actIndexFragmentExecute(); });
    on("actScript", [this] { actScriptExecute(); });
    // The general new command has no fixed kind. mnuObjectClick or popTreePopup puts the image of
    // a tree node into its data beforehand, and whichever ran last decides what is created here.
    on("actNew", [this] { actNewExecute(ObjectAction(QStringLiteral("actNew"))->data().toInt()); });
    on("actCopy", [this] { actCopyExecute(); });
    on("actPaste", [this] { actPasteExecute(); });
    on("actRename", [this] { actRenameExecute(); });
    // The main window's 名前の変更 starts the same rename as F2 in the list.
    lstObject->OnCanRename = [this] { return CanRenameSelected(); };
    lstObject->OnRename = [this] { actRenameExecute(); };
    on("actDelete", [this] { actDeleteExecute(); });
    on("actLogon", [this] { actLogonExecute(); });
    on("actDBExport", [this] { actDBExportExecute(); });
    // The first name of a pair is the popup's action, the second the command that
    // KvRunWindowCommand starts for this window.
    for (const auto &w : kTreeWindows) {
        const QString command = QLatin1String(w[1]);
        on(w[0], [this, command] { KvRunWindowCommand(command, this); });
    }

    // The list's menu, in its order.
    mnuObject = new QMenu(QStringLiteral("オブジェクトリスト(&O)"), this);
    mnuObject->setObjectName(QStringLiteral("mnuObject"));
    mnuNew1 = mnuObject->addMenu(QStringLiteral("新規作成(&N)"));
    mnuNew1->setObjectName(QStringLiteral("mnuNew1"));
    for (const ActionDef &d : kNewActions)
        mnuNew1->addAction(ObjectAction(QLatin1String(d.name)));
    // Appends actions by name; an entry without characters becomes a separator. The actions must
    // already exist, and the same action can sit in several menus, as actNew does in the list's
    // menu and the tree's popup.
    auto add = [this](QMenu *m, std::initializer_list<const char *> names) {
        for (const char *n : names) {
            if (!*n)
                m->addSeparator();
            else
                m->addAction(ObjectAction(QLatin1String(n)));
        }
    };
    add(mnuObject, {"actNew", "actCopy", "actPaste", "actDelete", "actRename", "", "actOpenDefine", "actOpenData",
                    "actOpenDataTop", "actOpenSource", "actIndexFragment", "", "actScript"});
    mnuReport = mnuObject->addMenu(QStringLiteral("レポート出力(&X)"));
    mnuReport->setObjectName(QStringLiteral("mnuReport"));
    add(mnuObject, {"actPrint", "actExport", "actLoad", ""});
    // The field view command belongs to the main window and is shared, not copied. Without a main
    // window, or without that action, the menu simply lacks the entry.
    if (FMain)
        if (QAction *field = FMain->Action(QStringLiteral("actViewField")))
            mnuObject->addAction(field);
    add(mnuObject, {"actGrant", "actCross", "actMatrix", "actAnalyze", "actComment"});
    mnuCommand = mnuObject->addMenu(QStringLiteral("ユーザー定義コマンド(&U)"));
    mnuCommand->setObjectName(QStringLiteral("mnuCommand"));
    add(mnuObject, {"", "actExec", "actSynonym", "actGrep", "actAddWorkSpace"});
    connect(mnuObject, &QMenu::aboutToShow, this, &TfrmObject::mnuObjectClick);

    // The tree's popup.
    popTree = new QMenu(this);
    popTree->setObjectName(QStringLiteral("popTree"));
    add(popTree, {"actLogon", "actNew"});
    QAction *sep = popTree->addSeparator();
    // popTreePopup finds the separator by this name in order to hide it along with the logon
    // command.
    sep->setObjectName(QStringLiteral("mnuTB1"));
    add(popTree, {"actUser", "actStorage", "actSession", "actLock", "actDatabase", "actPerform", "actDBLink", "actDBExport"});

    // Events of the tree and the list.
    connect(lstTree, &QTreeWidget::currentItemChanged, this, [this] { mnuObjectClick(); });
    connect(lstTree, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The node under the mouse wins; over empty space the current node is taken, and the
        // result may be null. It has to be set before popTreePopup, which reads it, and it must
        // stay set afterwards, since popup() returns at once and the chosen command uses it later.
        FRSelected = lstTree->itemAt(pos) ? lstTree->itemAt(pos) : lstTree->currentItem();
        popTreePopup();
        popTree->popup(lstTree->viewport()->mapToGlobal(pos));
    });
    connect(lstObject, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        mnuObjectClick();
        mnuObject->popup(lstObject->viewport()->mapToGlobal(pos));
    });
    connect(lstObject, &QTreeWidget::itemClicked, this, [this] { mnuObjectClick(); });
    connect(lstObject, &QTreeWidget::itemSelectionChanged, this, [this] { mnuObjectClick(); });
    // A double click inside a caption being edited belongs to the editor and must not open the
    // object.
    connect(lstObject, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *, int) {
        if (!CaptionEditing())
            ObjectAction(QStringLiteral("actOpen"))->trigger();
    });
    // The list accepts nothing dropped on it.
    lstObject->setAcceptDrops(false);
    lstObject->viewport()->setAcceptDrops(false);
    // The rename: the caption is edited in place; the statement runs when the edit is committed.
    connect(lstObject, &QTreeWidget::itemChanged, this, &TfrmObject::lstObjectEdited);
    connect(lstObject->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
        // An edit that ended without a change (Escape) leaves the row as it was.
        if (CaptionEditing())
            FEditRow->setFlags(FEditRow->flags() & ~Qt::ItemIsEditable);
        // Cleared however the edit ended. If it stayed set while the row is still in the list,
        // CaptionEditing would remain true: the list would ignore its shortcuts and double clicks
        // would no longer open anything.
        FEditRow = nullptr;
    });
    for (QObject *o : {static_cast<QObject *>(lstObject), static_cast<QObject *>(lstTree),
                       static_cast<QObject *>(cmbFind)})
        o->installEventFilter(this);
    // Focus events are watched on the combo box and on its inner line edit, because either may be
    // the object that receives them.
    if (cmbFind->lineEdit())
        cmbFind->lineEdit()->installEventFilter(this);
    // Puts every action into the right state before the first selection or menu event arrives.
    mnuObjectClick();
}

// Qt offers a key twice: first as ShortcutOverride, then as KeyPress. Accepting the first keeps
// the key from the main window's shortcuts, and the command itself runs in the second. Both passes
// use the same search for a matching action, so what is claimed in the first is also handled in
// the second.
bool TfrmObject::eventFilter(QObject *Watched, QEvent *e)
{
    const bool inList = Watched == lstObject;
    const bool inTree = Watched == lstTree;
    if (inList || inTree) {
        if (e->type() == QEvent::FocusIn && inList) {
            // Back from the find box: copy and paste take the main window's shortcuts again.
            QAction *copy = ObjectAction(QStringLiteral("actCopy")), *paste = ObjectAction(QStringLiteral("actPaste"));
            // Both being empty is the mark that the find box took them. If either one still has a
            // shortcut, nothing is changed here.
            if (copy->shortcut().isEmpty() && paste->shortcut().isEmpty() && FMain) {
                copy->setShortcut(FMain->Action(QStringLiteral("actEditCopy"))->shortcut());
                paste->setShortcut(FMain->Action(QStringLiteral("actEditPaste"))->shortcut());
            }
        }
        if (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(e);
            if (inList && CaptionEditing())
                return false; // while a caption is edited the keys belong to the editor
            // The one pressed key with its modifiers is compared with the whole shortcut, so a
            // shortcut made of two successive key strokes can never match.
            const QKeySequence pressed(k->keyCombination());
            QAction *match = nullptr;
            // The first in a fixed order: a hash's order changes from one run to the next.
            for (QAction *a : std::as_const(FObjectActionOrder))
                if (!a->shortcut().isEmpty() && a->shortcut() == pressed) {
                    match = a;
                    break;
                }
            if (e->type() == QEvent::ShortcutOverride) {
                // The window's own commands come before the main window's shortcuts.
                if (match) {
                    e->accept();
                    // Only claims the key; triggering here as well would run the command twice for
                    // one stroke.
                    return true;
                }
                return false;
            }
            if (match) {
                // The state may date from an earlier selection or from the tree's popup, so it is
                // worked out again before it is tested.
                mnuObjectClick();
                if (match->isEnabled() && match->isVisible())
                    match->trigger();
                // The key counts as handled even if the action was disabled or hidden. It
                // therefore does not fall through to another meaning, such as the fixed keys
                // below.
                return true;
            }
            // Fixed keys of the list, reached when no action's shortcut matched. They do not apply
            // in the tree or together with modifiers.
            if (inList && k->modifiers() == Qt::NoModifier) {
                switch (k->key()) {
                case Qt::Key_F2:
                    // Bypasses the action and its enabled state; actRenameExecute asks
                    // CanRenameSelected itself.
                    if (!SelectedRows().isEmpty())
                        KvGuard([this] { actRenameExecute(); });
                    return true;
                case Qt::Key_Return:
                case Qt::Key_Enter:
                    // The enabling rules follow the selection as it is now.
                    mnuObjectClick();
                    // A disabled action ignores trigger(), so with nothing selected Enter does
                    // nothing, yet the key is still consumed.
                    ObjectAction(QStringLiteral("actOpen"))->trigger();
                    return true;
                case Qt::Key_Delete:
                    mnuObjectClick();
                    ObjectAction(QStringLiteral("actDelete"))->trigger();
                    return true;
                default:
                    break;
                }
            }
        }
    } else if ((Watched == cmbFind || Watched == cmbFind->lineEdit()) && e->type() == QEvent::FocusIn) {
        // The find box takes Ctrl+C and Ctrl+V itself.
        cmbFind->SetCharCase(Option.UseLowerName ? ecNormal : ecLowerCase);
        // Empty shortcuts no longer match in eventFilter. They come back when the list gains
        // focus, or at the next mnuObjectClick while the find box does not have it.
        ObjectAction(QStringLiteral("actCopy"))->setShortcut(QKeySequence());
        ObjectAction(QStringLiteral("actPaste"))->setShortcut(QKeySequence());
    }
    return QWidget::eventFilter(Watched, e);
}

// ---------------------------------------------------------------------------------------------
// Enabling rules and shortcuts

void TfrmObject::mnuObjectClick()
{
    // Also reached through signals, so it must cope with a call made before the actions exist; the
    // lookups below would return null then.
    if (FObjectActions.isEmpty())
        return;
    auto act = [this](const char *name) { return ObjectAction(QLatin1String(name)); };
    QTreeWidgetItem *node = lstTree->currentItem();
    const int level = node ? NodeLevel(node) : -1;
    // With TreeSort 0 just the nodes on level 2 offer a single new command; with TreeSort 1 all
    // nodes from level 1 down do. A level 1 node thus shows the submenu in the first case and the
    // single command in the second.
    const bool offerNew = node && ((Option.TreeSort == 0 && level == 2) || (Option.TreeSort == 1 && level >= 1));
    QAction *actNew = act("actNew");
    // The submenu and the single command carry the same caption, so exactly one of them is visible
    // at a time.
    mnuNew1->menuAction()->setVisible(!offerNew);
    actNew->setVisible(offerNew);
    if (offerNew) {
        const int image = nodeImage(node);
        actNew->setData(image);
        actNew->setIcon(KvIcon(image));
        // Image 126 is looked up as otSchema; any other image index is itself taken as the kind.
        // Without an opener for that kind the command stays off.
        actNew->setEnabled(bool(KvObjectOpener(image == 126 ? otSchema : image)));
    }
    for (const ActionDef &d : kNewActions)
        act(d.name)->setEnabled(bool(KvObjectOpener(d.image)));

    const QList<int> rows = SelectedRows();
    const bool selection = !rows.isEmpty();
    // The rules for rename, execute and index rebuild look at the first selected row alone, which
    // keeps this cheap for large selections. The commands have to deal with mixed kinds
    // themselves.
    const int first = selection ? rowKind(lstObject->topLevelItem(rows.first())) : 0;
    act("actRename")->setEnabled(selection && first != otPackage && first != otPackageBody && first != otSynonym
                                 && first != otRule);
    for (const char *n : {"actOpen", "actOpenDefine", "actOpenSource", "actOpenData", "actOpenDataTop", "actScript",
                          "actPrint", "actCross", "actAnalyze", "actCopy", "actDelete", "actAddWorkSpace"})
        act(n)->setEnabled(selection);
    // Commands of windows that are not part of the program yet stay off.
    for (const char *n : {"actMatrix", "actGrant"})
        act(n)->setEnabled(selection && KvHasWindowCommand(QLatin1String(n)));
    for (const char *n : {"actSynonym", "actExport", "actLoad"})
        act(n)->setEnabled(selection && bool(KvObjectWindow(QLatin1String(n))));
    // Synonyms exist on Advanced Server only.
    if (!g_bPostgresPlus)
        act("actSynonym")->setEnabled(false);
    // Relies on the kind codes from otProcedure to otPackageBody being consecutive. actExecExecute
    // applies the same range to each row, so both must change together if a kind is inserted.
    const bool unit = first >= otProcedure && first <= otPackageBody;
    act("actExec")->setEnabled(selection && unit && bool(KvObjectWindow(QStringLiteral("actExec"))));
    // The comment check takes the routines, aggregates and packages among the selected rows.
    act("actComment")->setEnabled(selection && KvHasWindowCommand(QStringLiteral("actComment")));
    act("actIndexFragment")->setEnabled(first == otIndex);
    // Depends on the shared copy list and not on the selection: objects can be pasted into a list
    // where nothing is selected.
    act("actPaste")->setEnabled(!CopyObjectList.empty());
    mnuReport->menuAction()->setEnabled(!mnuReport->actions().isEmpty() && selection);
    mnuCommand->menuAction()->setEnabled(!mnuCommand->actions().isEmpty());
    act("actGrep")->setEnabled(true);
    // Copy and paste use the main window's keys, unless the find box has taken them.
    if (FMain && !(cmbFind->hasFocus())) {
        // Assigned again on each update, so a shortcut changed in the main window reaches the
        // list. Both edit actions must exist there, as they are used without a test.
        act("actCopy")->setShortcut(FMain->Action(QStringLiteral("actEditCopy"))->shortcut());
        act("actPaste")->setShortcut(FMain->Action(QStringLiteral("actEditPaste"))->shortcut());
    }
}

// Works on FRSelected, the node the popup was opened for, which need not be the current node that
// mnuObjectClick uses. With a null node the image is -1 and every entry is hidden.
void TfrmObject::popTreePopup()
{
    auto act = [this](const char *name) { return ObjectAction(QLatin1String(name)); };
    const int image = nodeImage(FRSelected);
    const bool schema = image == 4 || image == 126;
    const bool database = image == 1;
    QAction *actNew = act("actNew");
    // Wider than the rule in mnuObjectClick, since any node below the top offers the command
    // whatever TreeSort says. Both methods write the same actNew, so each sets visibility, data
    // and icon anew instead of trusting the previous state.
    const bool offerNew = FRSelected && NodeLevel(FRSelected) >= 1;
    actNew->setVisible(offerNew);
    if (offerNew) {
        actNew->setData(image);
        actNew->setIcon(KvIcon(image));
        actNew->setEnabled(bool(KvObjectOpener(image == 126 ? otSchema : image)));
    }
    act("actLogon")->setVisible(schema);
    act("actLogon")->setEnabled(true);
    if (QAction *sep = popTree->findChild<QAction *>(QStringLiteral("mnuTB1")))
        sep->setVisible(schema);
    for (const auto &w : kTreeWindows) {
        QAction *a = act(w[0]);
        // The server windows appear on a database node; the database link entry additionally needs
        // Advanced Server. Being visible does not mean being enabled, which depends on whether the
        // window command is registered.
        a->setVisible(database && (QLatin1String(w[0]) != QLatin1String("actDBLink") || g_bPostgresPlus));
        a->setEnabled(KvHasWindowCommand(QLatin1String(w[1])));
    }
    act("actDBExport")->setVisible(database || schema);
    act("actDBExport")->setEnabled(bool(KvObjectWindow(QStringLiteral("actDBExport"))));
}

// Takes the shortcuts over from the main window. Without one the present shortcuts stay. Copy and
// paste are missing here on purpose of the focus rules: mnuObjectClick and eventFilter assign and
// clear them.
void TfrmObject::SetShortCut()
{
    if (!FMain)
        return;
    for (const char *n : kShortcutCarriers)
        ObjectAction(QLatin1String(n))->setShortcut(FMain->ObjectShortcut(QLatin1String(n)));
    // Delete and rename have carriers with other names in the main window, so they cannot be part
    // of the loop above.
    ObjectAction(QStringLiteral("actDelete"))->setShortcut(FMain->ObjectShortcut(QStringLiteral("actEditDelete")));
    ObjectAction(QStringLiteral("actRename"))->setShortcut(FMain->ObjectShortcut(QStringLiteral("actEditRename")));
}

void TfrmObject::SetCommandList()
{
    const QMenu *from = FMain ? FMain->findChild<QMenu *>(QStringLiteral("mnuCommandMenu")) : nullptr;
    if (!from)
        return;
    // The callback is handed to the copied menu entries and may be called when this window is
    // gone; the guarded pointer turns null then and the call does nothing.
    QPointer<TfrmObject> self(this);
    CopyCommandMenu(from, mnuCommand, [self](QAction *Item) {
        if (!self || !Item->isVisible())
            return;
        const QString name = Item->property("kvCaption").toString();
        KvGuard([self, name] { UserCommandClick(*self, name); });
    });
    // The submenu is enabled only if it has entries, so the rule must be applied again after
    // filling it.
    mnuObjectClick();
}

void TfrmObject::SetReportList()
{
    const QMenu *from = FMain ? FMain->findChild<QMenu *>(QStringLiteral("mnuReportMenu")) : nullptr;
    if (!from)
        return;
    QPointer<TfrmObject> self(this);
    CopyCommandMenu(from, mnuReport, [self](QAction *Item) {
        if (!self || !Item->isVisible())
            return;
        const QString name = Item->property("kvCaption").toString();
        // Name and mode are copied out of the menu item before the report starts, so the guarded
        // call does not depend on the item any more.
        const int mode = Item->data().toInt();
        KvGuard([self, name, mode] { ReportClick(*self, name, mode); });
    });
    mnuObjectClick();
}

// ---------------------------------------------------------------------------------------------
// The loop over the selection

void TfrmObject::objectLoop(bool ScrollIntoView, const std::function<void(QTreeWidgetItem *Row)> &Act)
{
    // The rows are collected as pointers before the loop, because each pass deselects a row and so
    // changes what SelectedRows returns.
    QList<QTreeWidgetItem *> rows;
    for (int index : SelectedRows())
        rows << lstObject->topLevelItem(index);
    if (rows.isEmpty())
        return;
    TkvWaitCursor wait;
    DetachListHandler();
    // Undoes the loop's set-up on every way out: normal end, Escape, or an exception from Act such
    // as the EkvAbort thrown by actCrossExecute. Without it the list would stay detached from its
    // handler.
    struct Restore {
        TfrmObject *f;
        ~Restore()
        {
            KvEscapePoll::End();
            f->SetDefMessage();
            f->AttachListHandler();
        }
    } restore{this};
    KvEscapePoll::Begin();
    const int total = int(rows.size());
    int done = 0;
    for (QTreeWidgetItem *row : rows) {
        // Stops between rows, never inside Act. The rows not yet reached keep their selection, so
        // running the command again continues with them.
        if (IsEscapePressed())
            break;
        // A list refilled meanwhile has new rows: the old selection is gone.
        if (lstObject->indexOfTopLevelItem(row) < 0)
            break;
        if (ScrollIntoView)
            lstObject->scrollToItem(row);
        SetLoopMessage(++done, total);
        Act(row);
        // Deselected after Act returns, so if Act throws, the failing row stays selected and
        // visible to the user.
        row->setSelected(false);
    }
}

// ---------------------------------------------------------------------------------------------
// Open, execute, cross-reference, new

void TfrmObject::OpenSelected(TOpenMode Mode, int DefTopRecord)
{
    objectLoop(false, [this, Mode, DefTopRecord](QTreeWidgetItem *row) {
        const int kind = rowKind(row);
        // OpenObject gets the OID and the table just for kinds that need them to be told apart; 0
        // and an empty string are passed for the rest.
        const quint32 oid = isRoutine(kind) ? SubItem(row, 8).toUInt() : 0;
        const QString table = hasTable(kind) ? SubItem(row, 11) : QString();
        OpenObject(kind, SubItem(row, 0), row->text(0), Mode, false, DefTopRecord, oid, table);
    });
}

void TfrmObject::actOpenDataTopExecute()
{
    if (SelectedRows().isEmpty())
        return;
    QString value = QString::number(Option.DefTopRecord);
    bool asDefault = false;
    // value and asDefault are filled in by the box. Cancelling leaves before either of them has
    // any effect.
    if (!InputBoxEx(ObjectAction(QStringLiteral("actOpenDataTop"))->text(), QStringLiteral("レコード件数"), value,
                    {{QStringLiteral("既定値にする"), &asDefault}}, true))
        return;
    if (value.trimmed().isEmpty())
        value = QStringLiteral("0");
    // The box takes digits and one period; a fraction counts by its whole part.
    const int count = qMax(0, int(QLocale::c().toDouble(value.trimmed())));
    // An input of 12.9 gives 12, and a blank one gives 0. Zero is never stored as the default,
    // even with the box ticked, but it is still passed on for this one opening.
    if (asDefault && count > 0)
        Option.DefTopRecord = count;
    OpenSelected(omData, count);
}

void TfrmObject::actExecExecute()
{
    const TkvObjectWindowOpener open = KvObjectWindow(QStringLiteral("actExec"));
    if (!open)
        return;
    objectLoop(true, [this, open](QTreeWidgetItem *row) {
        const int kind = rowKind(row);
        // Rows outside the range are skipped without a message; objectLoop still deselects them
        // and counts them as done.
        if (kind < otProcedure || kind > otPackageBody)
            return;
        TkvWindowArgs args;
        args.Schema = SubItem(row, 0);
        args.Name = row->text(0);
        args.ObjectType = kind;
        args.OID = (kind == otProcedure || kind == otFunction) ? SubItem(row, 8).toUInt() : 0;
        open(this, args);
    });
}

void TfrmObject::actCrossExecute()
{
    // Static, so the lambda below can use it without capturing it. Rows of kinds not listed, such
    // as indexes and constraints, are passed over.
    static const QList<int> kinds{otTable, otView, otProcedure, otFunction, otPackage, otPackageBody, otType,
                                  otTrigger, otSequence, otMView, otRule, otAggregate};
    objectLoop(true, [this](QTreeWidgetItem *row) {
        const int kind = rowKind(row);
        if (!kinds.contains(kind))
            return;
        TkvObjectRequest r;
        r.ObjectType = kind;
        r.Schema = SubItem(row, 0);
        r.ObjectName = row->text(0);
        r.OpenMode = omCross;
        r.OID = (kind == otProcedure || kind == otFunction || kind == otAggregate) ? SubItem(row, 8).toUInt() : 0;
        r.TableName = (kind == otTrigger || kind == otRule) ? SubItem(row, 11) : QString();
        const TkvObjectOpener open = KvObjectOpener(kind);
        if (!open) {
            // OpenObject says that the kind has no window; the command ends there.
            OpenObject(kind, r.Schema, r.ObjectName, omCross, false, 0, r.OID, r.TableName);
            // Leaves objectLoop at this row. Its restore step still runs, and this row and those
            // after it stay selected.
            throw EkvAbort();
        }
        // Unlike the open commands, an error here ends the command.
        open(this, r);
    });
}

void TfrmObject::actNewExecute(int ObjectType)
{
    // The missing object name together with omDefine is what makes this a new object. The schema
    // comes from the connection's MetaDefSchema parameter, not from the tree node.
    OpenObject(ObjectType, dbsMain->Param(QStringLiteral("MetaDefSchema")), QString(), omDefine, false, 0, 0, QString());
}

void TfrmObject::actSynonymExecute()
{
    const TkvObjectWindowOpener open = KvObjectWindow(QStringLiteral("actSynonym"));
    if (!open)
        return;
    static const QList<int> kinds{otTable, otView, otProcedure, otFunction, otType, otSequence, otSynonym};
    objectLoop(false, [this, open](QTreeWidgetItem *row) {
        if (!kinds.contains(rowKind(row)))
            return;
        TkvWindowArgs args;
        args.Schema = SubItem(row, 0);
        args.Name = row->text(0);
        args.ObjectType = rowKind(row);
        // The kind is handed over twice: ObjectType as the code, TargetKind as the text of the
        // list's own column.
        args.TargetKind = SubItem(row, 1);
        open(this, args);
    });
}

// Export and load share this code and differ in the window they look up. Unlike the commands built
// on objectLoop, one window receives the whole selection and the rows remain selected.
void TfrmObject::actExportExecute(bool Load)
{
    const TkvObjectWindowOpener open = KvObjectWindow(Load ? QStringLiteral("actLoad") : QStringLiteral("actExport"));
    if (!open)
        return;
    TkvWindowArgs args;
    args.Mode = 2;
    for (int index : SelectedRows()) {
        const QTreeWidgetItem *row = lstObject->topLevelItem(index);
        // Both lists get one line per row, so line n of one belongs to line n of the other.
        // Objects t1 and t2 in schema s give "s\r\ns\r\n" and "t1\r\nt2\r\n".
        args.SchemaList += SubItem(row, 0).trimmed() + QStringLiteral("\r\n");
        args.NameList += row->text(0).trimmed() + QStringLiteral("\r\n");
    }
    // Each row adds at least a line break, so even a row with a blank schema counts; the list is
    // empty only if no row was selected.
    if (!args.SchemaList.isEmpty())
        open(this, args);
}

void TfrmObject::actDBExportExecute()
{
    const TkvObjectWindowOpener open = KvObjectWindow(QStringLiteral("actDBExport"));
    if (!FRSelected || !open)
        return;
    TkvWindowArgs args;
    // The top node stands for the whole database, mode 0. On a deeper node the mode is 1 and the
    // node's caption is the schema; popTreePopup offers the command on database and schema nodes
    // alone.
    args.Mode = NodeLevel(FRSelected) == 0 ? 0 : 1;
    if (args.Mode == 1)
        args.Schema = FRSelected->text(0);
    open(this, args);
}

void TfrmObject::actLogonExecute()
{
    if (!FRSelected)
        return;
    // Starts from the present connection's server, port, database and user, with the caption of
    // the clicked node added. The popup shows this command on schema nodes only.
    TfrmLogon::ShowWindow(dbsMain->Param(QStringLiteral("Server")), dbsMain->Param(QStringLiteral("Port")),
                          dbsMain->Param(QStringLiteral("Database")), FRSelected->text(0),
                          dbsMain->Param(QStringLiteral("User_Name")), QString(), false);
}

// ---------------------------------------------------------------------------------------------
// Work space and full-text search

void TfrmObject::actAddWorkSpaceExecute()
{
    QList<TkvObjectRow> rows;
    for (int index : SelectedRows())
        rows << Row(index);
    // Saving and refreshing the main window happen only if the call reports at least one addition,
    // so a selection that adds nothing causes no write.
    if (AddToWorkSpace(ConnectionKey(), rows, dbsMain) > 0) {
        SaveWorkSpace();
        if (FMain)
            FMain->RefreshWorkSpace();
    }
}

void TfrmObject::actGrepExecute()
{
    // With another kind of child window in front the command does nothing. No active child at all
    // is accepted.
    if (FMain) {
        QWidget *active = FMain->ActiveChild();
        if (active && !qobject_cast<TfrmObject *>(active))
            return;
    }
    QString word = cmbFind->currentText();
    // A selection preselects mode 0, search the selected rows; otherwise mode 1, search the list
    // as it stands. The dialog can change it: from mode 2 on the list is refilled first, and mode
    // 3 moves to the tree's first node before that.
    int mode = SelectedRows().isEmpty() ? 1 : 0;
    bool charCase = false;
    if (!TfrmGrep::ShowWindow(word, mode, charCase) || word.isEmpty())
        return;

    const bool insert = ScriptOption.Insert;
    const bool treeAttached = FTreeChangeAttached;
    // Declared before anything is altered, so cancelled, failed and finished searches all put back
    // the shared script option, the tree's flag and the list handler.
    struct Restore {
        TfrmObject *f;
        bool insert, tree;
        ~Restore()
        {
            ScriptOption.Insert = insert;
            f->FTreeChangeAttached = tree;
            f->SetDefMessage();
            f->AttachListHandler();
        }
    } restore{this, insert, treeAttached};
    ScriptOption.Insert = false;
    // The tree must not refill the list behind the search's back.
    FTreeChangeAttached = false;
    // Clearing the flag does not stop a tree change already waiting in the timer; it would still
    // refill the list in the middle of the search.
    FTreeChangeTimer->stop();

    QList<QTreeWidgetItem *> candidates;
    if (mode == 0) {
        // Copies are searched, because the list is cleared below and that deletes the original
        // rows. In the other modes the rows themselves are moved out instead.
        for (int index : SelectedRows())
            candidates << lstObject->topLevelItem(index)->clone();
    } else {
        // Must come before ShowObject, which fills the list anew after the tree has moved to its
        // first node.
        if (mode == 3 && lstTree->topLevelItem(0))
            lstTree->setCurrentItem(lstTree->topLevelItem(0));
        if (mode >= 2)
            ShowObject(true);
    }
    // Comes after the refill and before the list is emptied. From here on the rows belong to
    // candidates until a hit returns them to the list.
    DetachListHandler();
    if (mode != 0)
        candidates = lstObject->invisibleRootItem()->takeChildren();
    else if (!candidates.isEmpty())
        lstObject->clear(); // nothing selected: nothing is searched and the list stays as it was
    // What the list shows at the end: the candidates that contain the word.
    struct Owned {
        QList<QTreeWidgetItem *> &items;
        // Deletes the rows that did not match, and after Escape or an exception those not yet
        // searched too. Hits were replaced by null, which qDeleteAll passes over.
        ~Owned() { qDeleteAll(items); }
    } owned{candidates};

    QStringList failed;
    bool escaped = false;
    {
        // The inner block ends the wait cursor and the Escape polling before the closing message
        // appears.
        TkvWaitCursor wait;
        KvEscapePoll::Begin();
        struct EndPoll {
            ~EndPoll() { KvEscapePoll::End(); }
        } endPoll;
        const QLocale locale;
        const int total = int(candidates.size());
        for (int i = 0; i < total; ++i) {
            if (IsEscapePressed()) {
                escaped = true;
                break;
            }
            SetLoopMessage(i + 1, total);
            QTreeWidgetItem *row = candidates[i];
            const int kind = rowKind(row);
            QString text;
            // A failing object does not end the search: it is noted with its reason and its row
            // drops out of the list. An abort is different; its handler stands first so that the
            // general one cannot swallow it.
            try {
                const quint32 oid = isRoutine(kind) ? SubItem(row, 8).toUInt() : 0;
                const QString table = hasTable(kind) ? SubItem(row, 11) : QString();
                text = ObjectScript(kind, SubItem(row, 0), row->text(0), QString(), QString(), oid, table)
                           .join(QStringLiteral("\r\n"));
            } catch (const EkvAbort &) {
                throw;
            } catch (const EkvDBError &e) {
                failed << SubItem(row, 0) + QLatin1Char('.') + row->text(0) + QStringLiteral(": ") + e.text();
                continue;
            } catch (const std::exception &e) {
                failed << SubItem(row, 0) + QLatin1Char('.') + row->text(0) + QStringLiteral(": ") + QString::fromUtf8(e.what());
                continue;
            }
            // Without charCase only the script text is turned into upper case, not the word, so a
            // word containing lower-case letters finds nothing in that mode.
            const bool found = charCase ? text.contains(word) : locale.toUpper(text).contains(word);
            if (found) {
                lstObject->addTopLevelItem(row);
                // The list owns the row now. If the pointer stayed here, Owned would delete a row
                // that is on display.
                candidates[i] = nullptr;
            }
        }
    }
    // After Escape no completion message is shown; the list keeps the hits found so far.
    if (escaped)
        return;
    if (failed.isEmpty())
        ShowMsg(QStringLiteral("検索を完了しました。"), MB_ICONINFORMATION);
    else
        ShowMsg(QStringLiteral("検索を完了しました。\r\n次のオブジェクトはDDLを取得できなかったため検索されていません。\r\n")
                    + failed.join(QStringLiteral("\r\n")),
                MB_ICONWARNING);
}

// ---------------------------------------------------------------------------------------------
// Script output, copy, paste, rename, delete, analyze, print, index rebuild

void TfrmObject::actScriptExecute()
{
    // Rows and refs are parallel, and the progress callback uses one index for both. The dialog
    // comes after this, so the selection is fixed before the user sets the options.
    QList<QTreeWidgetItem *> rows;
    const QList<TkvObjectRef> refs = selectedRefs(this, &rows);
    if (rows.isEmpty())
        return;
    TkvScriptRun run;
    if (!TfrmScriptOption::ShowWindow(this, run.Path, run.NameTable))
        return;
    run.SchemaFirst = btnTree1->isChecked();
    const TkvHostListGuard detached(*this);
    const int total = int(rows.size());
    KvScriptCommand(this, refs, run, [this, rows, total](int i) {
        // i counts from 0, the message from 1. The row is touched only if the list still holds it,
        // as a refill would have deleted it.
        SetLoopMessage(i + 1, total);
        if (lstObject->indexOfTopLevelItem(rows[i]) >= 0)
            rows[i]->setSelected(false);
    });
}

void TfrmObject::actCopyExecute()
{
    const QList<TkvObjectRef> refs = selectedRefs(this);
    if (!refs.isEmpty())
        KvCopyCommand(this, refs);
    // Enables paste as soon as the copy list has entries, without waiting for the next click.
    mnuObjectClick();
}

// Derives the schema from the current tree node. On a schema node it is the node's caption; on a
// kind node below schema "sales", with TreeSort 0, it is the parent's caption, "sales".
QString TfrmObject::PasteTargetSchema() const
{
    const QTreeWidgetItem *node = lstTree->currentItem();
    const int image = nodeImage(node);
    if (image == 4 || image == 126)
        return node->text(0);
    // In these cases no schema can be read from the tree, so the connection's user name serves as
    // the schema. Under TreeSort 1 this holds for any node that is not itself a schema.
    if (!node || image == 1 || Option.TreeSort == 1 || !node->parent())
        return dbsMain->Param(QStringLiteral("User_Name"));
    return node->parent()->text(0);
}

void TfrmObject::actPasteExecute()
{
    if (CopyObjectList.empty())
        return;
    KvPasteCommand(this, PasteTargetSchema());
}

void TfrmObject::actDeleteExecute()
{
    const QList<TkvObjectRef> refs = selectedRefs(this);
    if (refs.isEmpty())
        return;
    const TkvHostListGuard detached(*this);
    KvDeleteCommand(this, refs, [this](const TkvObjectRef &ref) {
        // The row is searched by value each time, because every removal shifts the indexes of the
        // rows behind it. If no row matches, the list is left as it is.
        for (int i = 0; i < lstObject->topLevelItemCount(); ++i)
            if (sameRef(objectRef(lstObject->topLevelItem(i)), ref)) {
                // takeTopLevelItem hands the row over to the caller, so it has to be deleted here.
                delete lstObject->takeTopLevelItem(i);
                return;
            }
    });
}

// The first selected row of the list, the one a rename takes; null when none is selected. Asked
// by the edit menu's update pass as well, so it reads the selection's ranges rather than every
// selected row (a list of thousands selected whole).
QTreeWidgetItem *TfrmObject::firstSelectedRow() const
{
    if (!lstObject || !lstObject->selectionModel() || !lstObject->selectionModel()->hasSelection())
        return nullptr;
    int first = -1;
    // Ranges come in no particular order, so the smallest top row is kept: 5 to 9 followed by 2 to
    // 3 gives 2. Ranges below a parent row are ignored.
    for (const QItemSelectionRange &range : lstObject->selectionModel()->selection())
        if (!range.parent().isValid() && (first < 0 || range.top() < first))
            first = range.top();
    return first >= 0 ? lstObject->topLevelItem(first) : nullptr;
}

bool TfrmObject::CanRenameSelected() const
{
    QTreeWidgetItem *row = firstSelectedRow();
    // Decides for the edit menu and for actRenameExecute alike. An edit already under way blocks a
    // second one, which would overwrite FEditRow and FEditOld.
    return row && !CaptionEditing() && KvCanRename(objectRef(row), LogonSchema(), DBVer);
}

void TfrmObject::actRenameExecute()
{
    if (!CanRenameSelected())
        return;
    QTreeWidgetItem *row = firstSelectedRow();
    // Both fields are set before the editor opens. FEditRow tells lstObjectEdited and eventFilter
    // which row is being edited, and FEditOld keeps the name that the committed edit overwrites in
    // the row.
    FEditRow = row;
    FEditOld = row->text(0);
    KvEditListCaption(row);
}

bool TfrmObject::CaptionEditing() const
{
    // A row the list has dropped since (a refill) is no longer being edited.
    return FEditRow && lstObject->indexOfTopLevelItem(FEditRow) >= 0;
}

void TfrmObject::lstObjectEdited(QTreeWidgetItem *Row, int Column)
{
    // itemChanged is sent for any change to any row. Only a change to the caption column of the
    // row under edit counts as a rename.
    if (!FEditRow || Row != FEditRow || Column != 0)
        return;
    // Cleared before the rename runs, so a caption change made during it, such as putting the old
    // name back, is not taken for another edit.
    FEditRow = nullptr;
    // The row already shows the new name, hence the old one is passed separately. The callback
    // builds the reference when it is called, from what the row holds at that moment.
    KvRenameListRow(this, Row, FEditOld, [Row] { return objectRef(Row); });
}

void TfrmObject::actAnalyzeExecute()
{
    QList<QTreeWidgetItem *> rows;
    const QList<TkvObjectRef> refs = selectedRefs(this, &rows);
    if (refs.isEmpty())
        return;
    // One selected object: the dialog offers that table (and its columns) on its own.
    if (refs.size() == 1) {
        TfrmAnalyze::ShowWindow(this, refs.first().Schema, refs.first().Name);
        return;
    }
    // The callback receives an index into refs, which fits rows as well. It is checked against the
    // bounds and the current list before the row is deselected, since the list may have been
    // refilled meanwhile.
    TfrmAnalyze::ShowWindow(this, QString(), QString(), refs, [this, rows](int i) {
        if (i >= 0 && i < rows.size() && lstObject->indexOfTopLevelItem(rows[i]) >= 0)
            rows[i]->setSelected(false);
    });
}

void TfrmObject::actPrintExecute()
{
    if (SelectedRows().isEmpty())
        return;
    // The printing itself is passed as a callback, so the selection is read when the dialog calls
    // it, not when the command starts.
    TfrmPrint::ShowWindow(QStringLiteral("選択したオブジェクト"), [this] { PrintSelectedObjects(*this); });
}

void TfrmObject::actIndexFragmentExecute()
{
    const QList<TkvObjectRef> refs = selectedRefs(this);
    if (refs.isEmpty())
        return;
    const TkvHostListGuard detached(*this);
    // Refills the list through the callback. The references are copies of the row data, so the
    // refill does not affect them.
    KvIndexRebuildCommand(this, refs, [this] { ShowObject(false); });
}
