// The tablespace window: owner, folder, cost options and the CREATE privilege of the group roles;
// compile (outside any transaction block where the statements need it), delete, the source page
// and script output.
#include "ftbs.h"

#include "ftbs_contents.h"

#include "fddlexec.h"
#include "fobject.h"
#include "kvchklst.h"
#include "kvdb.h"
#include "kvgrid.h"
#include "kvmemo.h"
#include "kvstdctl.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_text.h"
#include "kvsub_types.h"
#include "kvwait.h"

#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Shows one tablespace for editing and turns the edits into SQL. LoadDefinition reads the server
// row into FLoaded and ShowDefinition copies it to the controls. ShownDefinition goes the other
// way, and GetCompileScript either alters by the difference between the two or makes the
// tablespace anew with an undo script. FLoading is shared by the loading code and MarkModified, so
// that filling controls does not count as typing. The role list has to be filled before a
// definition is loaded, because the grants are built from its rows.
const char16_t *const MsgNoDir = u"ディレクトリを入力して下さい。";

// Surrounding blanks are dropped first, so a quoted name typed with a blank before it is still
// recognised as quoted. A plain name is returned trimmed and otherwise as typed.
QString realName(const QString &Typed)
{
    const QString t = Typed.trimmed();
    return IsQuotedIdent(t) ? ExtractQuotedIdent(t) : t;
}

// Fills Query's first column into a list of names.
QStringList readNames(TkvQuery *Query)
{
    // The names are collected before the query is closed, so the caller gets a list that no longer
    // depends on the query.
    QStringList names;
    try {
        Query->Open();
        Query->FetchAll();
        for (Query->First(); !Query->Eof(); Query->Next())
            names << Query->AsString(0);
    } catch (...) {
        // A failed open or fetch must not leave the query open. It is closed here and the error
        // goes on to the caller unchanged.
        Query->Close();
        throw;
    }
    Query->Close();
    return names;
}

} // namespace

void KvRegisterTablespaceWindow()
{
    // Two callbacks serve the kind: the first opens a window, the second produces the script
    // through KvDefineScript with the same form class, so both build their SQL from the same
    // definition code.
    KvRegisterObjectKind(
        otTablespace, [](TfrmObject *Owner, const TkvObjectRequest &Request) -> QWidget * { return TfrmTBS::Open(Owner, Request); },
        [](TfrmObject *Owner, const TkvObjectRequest &Request) { return KvDefineScript<TfrmTBS>(Owner, Request); });
}

TfrmTBS *TfrmTBS::Open(TfrmObject *Owner, const TkvObjectRequest &Request)
{
    // The identity has an empty schema, since a tablespace belongs to the whole server. The
    // constructor builds the same identity from the request, and the two have to stay alike.
    TfrmTBS *w = OpenWindow<TfrmTBS>(Owner, Request, TkvObjectId{otTablespace, QString(), Request.ObjectName, QString(), 0},
                                     Request.OpenMode);
    // The window has no cross-reference or privilege page: those open modes show what the
    // tablespace holds.
    if (w && !w->IsNew() && (Request.OpenMode == omCross || Request.OpenMode == omGrant))
        w->pagObject->setCurrentWidget(w->tabContents);
    return w;
}

TfrmTBS::TfrmTBS(TfrmObject *AOwner, const TkvObjectRequest &Request, TSourceMode Mode)
    : TkvDefineForm(AOwner, TkvObjectId{otTablespace, QString(), Request.ObjectName, QString(), 0}, QStringLiteral("TABLESPACE"),
                    QStringLiteral("TBS"), Mode)
{
    setObjectName(QStringLiteral("frmTBS"));
    resize(644, 437);
    CreateFormMenu(QStringLiteral("TABLESPACE(&O)"), {actCompile, actDelete});
    actCompile->setToolTip(QStringLiteral("現在の設定値を元にオブジェクトを作成・修正します。"));
    actRefresh->setToolTip(QStringLiteral("表示中の情報を変更前の状態に戻します。"));
    actDelete->setToolTip(QStringLiteral("オブジェクトを削除します。"));
    actExit->setToolTip(QStringLiteral("画面を閉じます。"));

    // The name bar: the name alone (a tablespace belongs to no schema).
    tolCmd->addSeparator();
    pnlName = new QWidget(tolCmd);
    pnlName->setObjectName(QStringLiteral("pnlName"));
    auto *nameRow = new QHBoxLayout(pnlName);
    nameRow->setContentsMargins(8, 0, 0, 0);
    nameRow->addWidget(new QLabel(QStringLiteral("　名前"), pnlName));
    txtName = new TkvStrEdit(pnlName);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtName->SetCharCase(ecLowerCase);
    txtName->setMinimumWidth(180);
    txtName->setText(Request.ObjectName);
    nameRow->addWidget(txtName);
    tolCmd->addWidget(pnlName);
    // textEdited fires for typing only, so the setText above and the clear in LoadDefinition do
    // not mark the window modified.
    connect(txtName, &QLineEdit::textEdited, this, [this] { MarkModified(); });

    // Definition page: owner and folder above, the roles on the left, the options on the right.
    tabDefine = AddPage(QStringLiteral("tabDefine"), QStringLiteral("定義情報"));
    auto *define = PageLayout(tabDefine);
    pnlDefine = new QWidget(tabDefine);
    pnlDefine->setObjectName(QStringLiteral("pnlDefine"));
    auto *top = new QHBoxLayout(pnlDefine);
    top->setContentsMargins(4, 4, 4, 4);
    top->addWidget(new QLabel(QStringLiteral("所有者"), pnlDefine));
    cmbOwner = new TkvComboBox(pnlDefine);
    cmbOwner->setObjectName(QStringLiteral("cmbOwner"));
    cmbOwner->setEditable(false);
    cmbOwner->setMaxVisibleItems(20);
    cmbOwner->setMinimumWidth(160);
    // The owners are read again each time the list drops down, so roles made meanwhile are
    // offered. The query can fail inside a Qt event, hence the guard.
    cmbOwner->OnDropDown = [this] { KvGuard([this] { LoadOwnerList(); }); };
    top->addWidget(cmbOwner);
    top->addSpacing(12);
    top->addWidget(new QLabel(QStringLiteral("ディレクトリ"), pnlDefine));
    txtDir = new TkvStrEdit(pnlDefine);
    txtDir->setObjectName(QStringLiteral("txtDir"));
    top->addWidget(txtDir, 1);
    btnDir = new QToolButton(pnlDefine);
    btnDir->setObjectName(QStringLiteral("btnDir"));
    btnDir->setText(QStringLiteral("..."));
    btnDir->setToolTip(QStringLiteral("出力先を選択して下さい。"));
    top->addWidget(btnDir);
    define->addWidget(pnlDefine);
    // Unlike textEdited, currentTextChanged also fires when code changes the box. MarkModified
    // relies on FLoading to tell such a change from the user's choice.
    connect(cmbOwner, &QComboBox::currentTextChanged, this, [this] { MarkModified(); });
    connect(txtDir, &QLineEdit::textEdited, this, [this] { MarkModified(); });
    connect(btnDir, &QToolButton::clicked, this, [this] {
        KvGuard([this] {
            // The folder is the server's: the dialog can only help where client and server share it.
            const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("出力先を選択して下さい。"), txtDir->text());
            // An empty string means the dialog was cancelled; the folder typed so far then stays.
            if (!folder.isEmpty())
                SetFolder(folder);
        });
    });

    auto *lower = new QHBoxLayout;
    auto *roleBack = new QWidget(tabDefine);
    roleBack->setObjectName(QStringLiteral("pnlRole"));
    auto *roleColumn = new QVBoxLayout(roleBack);
    roleColumn->setContentsMargins(2, 2, 2, 2);
    roleColumn->addWidget(new QLabel(QStringLiteral("ロール / GRANT OPTION"), roleBack));
    chkRole = new TkvCheckListBox(roleBack);
    chkRole->setObjectName(QStringLiteral("chkRole"));
    roleColumn->addWidget(chkRole, 1);
    lower->addWidget(roleBack, 1);
    connect(chkRole, &TkvCheckListBox::OnClickCheckL, this, [this] { MarkModified(); });
    connect(chkRole, &TkvCheckListBox::OnClickCheckR, this, [this] { MarkModified(); });

    grdTbsOption = new TkvStringGrid(tabDefine);
    grdTbsOption->setObjectName(QStringLiteral("grdTbsOption"));
    grdTbsOption->SetColCount(2);
    // One row more than there are options, because row 0 is the header: two options give three
    // rows, and option i stands in row i + 1 wherever the grid is read or filled.
    grdTbsOption->SetRowCount(int(TbsGridOptions().size()) + 1);
    grdTbsOption->SetHeader({QStringLiteral("パラメータ名"), QStringLiteral("値")});
    grdTbsOption->setColumnWidth(0, 140);
    grdTbsOption->setColumnWidth(1, 112);
    grdTbsOption->verticalHeader()->setDefaultSectionSize(18);
    grdTbsOption->SetGridMode(geAccess);
    grdTbsOption->setFixedWidth(140 + 112 + 24);
    for (int i = 0; i < TbsGridOptions().size(); ++i)
        grdTbsOption->SetCells(0, i + 1, TbsGridOptions().at(i));
    // The names are fixed: only the values are typed.
    grdTbsOption->OnShowEditor = [](TkvStringGrid *, int ACol, int, TkvInplaceEditor *Editor) {
        if (Editor)
            Editor->setReadOnly(ACol != 1);
    };
    grdTbsOption->OnSetEditText = [this](TkvStringGrid *, int, int, const QString &) { MarkModified(); };
    lower->addWidget(grdTbsOption);
    define->addLayout(lower, 1);

    AddSourcePage();

    tabContents = AddPage(QStringLiteral("tabContents"), QStringLiteral("格納オブジェクト"));
    fraContents = new TfraTbsContents(AOwner, tabContents);
    PageLayout(tabContents)->addWidget(fraContents);
    // After a move the whole window is reloaded, since the frame knows only its own list and not
    // the definition shown on the other pages.
    fraContents->OnMoved = [this] { Reload(this); };

    qryTBS = new TkvQuery(this);
    qryRole = new TkvQuery(this);
    for (TkvQuery *q : {qryTBS, qryRole}) {
        q->SetConnection(AOwner->dbsMain);
        q->SetReadOnly(true);
    }
    // The statement is chosen by server version, but LoadDefinition reads its columns by position,
    // 0 to 5. Each variant therefore has to return them in the same order.
    qryTBS->SetSQL(TbsQuerySQL(AOwner->DBVer));
    // The group roles are read once: roles made later appear in a window opened later.
    qryRole->SetSQL(TbsRoleListSQL());
    // The new items are owned by chkRole. An error while reading leaves the constructor as an
    // exception, so no window without its role list comes into being.
    for (const QString &role : readNames(qryRole))
        new QListWidgetItem(role, chkRole);
}

TfrmTBS::~TfrmTBS() = default;

QString TfrmTBS::TypedName() const
{
    return realName(txtName->text());
}

void TfrmTBS::MarkModified()
{
    // Changes made by code while loading are ignored, and so are those in a window made for
    // anything but showing, which has no edits to keep track of.
    if (FLoading || SourceMode != smShow)
        return;
    SetModified(true);
    UpdateCommands();
}

void TfrmTBS::SetFolder(const QString &Folder)
{
    // setText does not emit textEdited, so the change has to be marked by hand; otherwise a folder
    // picked in the dialog would leave the compile command disabled.
    txtDir->setText(Folder);
    MarkModified();
}

// Refills the box from the server without changing the choice: the current text is remembered, the
// items are replaced and the text is selected again.
void TfrmTBS::LoadOwnerList()
{
    TkvWaitCursor wait;
    const QString text = cmbOwner->currentText();
    TkvQuery *users = Owner()->OpenSQL(TbsUserListSQL());
    QStringList names;
    for (users->First(); !users->Eof(); users->Next())
        names << users->AsString(0);
    // For login users a and b, a loaded owner grp and b chosen, the loop below yields a, b, grp.
    // Names are checked as they are added, so an owner that is also the current text enters once.
    users->Close();
    // The owner may be a group role: it is offered all the same, so that it is not lost.
    for (const QString &keep : {FLoaded.Owner, text})
        if (!keep.isEmpty() && !names.contains(keep))
            names << keep;
    // The former value is put back instead of false, because LoadDefinition calls this with the
    // flag already set. Clearing it here would make the ShowDefinition that follows mark the
    // window modified.
    const bool loading = FLoading;
    FLoading = true;
    cmbOwner->clear();
    cmbOwner->addItems(names);
    ComboSelectText(cmbOwner, text);
    FLoading = loading;
}

TkvTbsDef TfrmTBS::ShownDefinition() const
{
    // Starting from the loaded definition keeps what no control shows, such as the comment and the
    // grants of roles missing from the role list. Without this copy a recreate would lose them.
    TkvTbsDef def = FLoaded;
    // An existing tablespace keeps its stored name whatever the name box holds; only a new one
    // takes the typed name.
    def.Name = IsNew() ? TypedName() : ObjectName();
    def.Owner = cmbOwner->currentText();
    def.Location = txtDir->text().trimmed();
    for (int i = 0; i < TbsGridOptions().size(); ++i)
        def.SetOption(TbsGridOptions().at(i), grdTbsOption->Cells(1, i + 1).trimmed());
    for (int i = 0; i < chkRole->count(); ++i) {
        const QString role = chkRole->item(i)->text();
        // The pointer is looked up again for each role, as appending to Grants may move the
        // entries and leave an earlier pointer dangling.
        TkvTbsGrant *g = def.FindGrant(role);
        if (!g) {
            def.Grants << TkvTbsGrant{role, false, false};
            g = &def.Grants.last();
        }
        // A grant option cannot exist without the privilege itself, so the right box alone is
        // enough: left off and right on gives Granted true and GrantOption true.
        g->Granted = chkRole->GetCheckedL(i) || chkRole->GetCheckedR(i);
        g->GrantOption = chkRole->GetCheckedR(i);
    }
    return def;
}

bool TfrmTBS::LoadDefinition()
{
    FLoading = true;
    // Clears the flag on each way out, including the return for a missing tablespace and an
    // exception from a query. A flag left set would make MarkModified ignore later typing.
    struct Done {
        bool &Flag;
        ~Done() { Flag = false; }
    } done{FLoading};
    // The roles come from the list box and not from a new query, so the definition and the rows on
    // screen speak of the same roles.
    QStringList roles;
    for (int i = 0; i < chkRole->count(); ++i)
        roles << chkRole->item(i)->text();
    TkvTbsDef def;
    if (IsNew()) {
        // A reload of a new window starts again from nothing.
        txtName->clear();
        // A new tablespace starts with the connected user as owner and with no name and no folder.
        def = TbsNewDef(QString(), Owner()->dbsMain->Param(QStringLiteral("User_Name")), QString(), roles);
    } else {
        qryTBS->ParamByName(QStringLiteral("spcname")).value = ObjectName();
        try {
            qryTBS->Open();
        } catch (...) {
            qryTBS->Close();
            throw;
        }
        // No row means the tablespace no longer exists under this name. False reports that to the
        // caller, and FLoaded and the controls stay as they were.
        if (qryTBS->IsEmpty()) {
            qryTBS->Close();
            return false;
        }
        def = TbsNewDef(ObjectName(), qryTBS->AsString(0), qryTBS->AsString(1), roles);
        // The access list and the options arrive as one text each, an entry per line. Skipping
        // empty parts turns an empty text into an empty list instead of a list with one blank
        // entry.
        const QStringList acl = qryTBS->AsString(2).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        const QStringList options = qryTBS->AsString(3).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // The split text looks the same for a null access list and an empty one, but in PostgreSQL
        // null stands for the default privileges. The flag carries that difference to ApplyTbsAcl.
        const bool aclNull = qryTBS->Value(4).toBool();
        def.HasComment = !qryTBS->IsNull(5);
        def.Comment = qryTBS->AsString(5);
        qryTBS->Close();
        ApplyTbsAcl(def, acl, aclNull);
        ApplyTbsOptions(def, options);
    }
    // Has to be set before LoadOwnerList, which reads FLoaded.Owner to keep the owner among the
    // choices.
    FLoaded = def;
    if (SourceMode == smShow)
        LoadOwnerList();
    ShowDefinition(def);
    cmbOwner->Save();
    txtDir->Save();
    grdTbsOption->Save();
    chkRole->Save();
    return true;
}

void TfrmTBS::ShowDefinition(const TkvTbsDef &Def)
{
    // When the window was not opened for showing, the owner list was never filled. The owner is
    // added here so that it can be selected and read back by ShownDefinition.
    if (cmbOwner->findText(Def.Owner) < 0 && !Def.Owner.isEmpty())
        cmbOwner->addItem(Def.Owner);
    ComboSelectText(cmbOwner, Def.Owner);
    txtDir->setText(Def.Location);
    for (int i = 0; i < TbsGridOptions().size(); ++i)
        grdTbsOption->SetCells(1, i + 1, Def.OptionValue(TbsGridOptions().at(i)));
    for (int i = 0; i < chkRole->count(); ++i) {
        const TkvTbsGrant *g = Def.FindGrant(chkRole->item(i)->text());
        chkRole->SetCheckedL(i, g && g->Held());
        chkRole->SetCheckedR(i, g && g->GrantOption);
    }
}

bool TfrmTBS::NeedsRecreate() const
{
    // An owner, option or grant change alone leaves this false and can go as ALTER statements. The
    // folder is compared after trimming, so blanks typed around it do not cause a move.
    return IsNew() || SourceMode == smText || (tabSource && CurrentPage() == tabSource)
           || txtDir->text().trimmed() != FLoaded.Location;
}

QStringList TfrmTBS::GetSourceCreate()
{
    return TbsCreateScript(ShownDefinition());
}

QStringList TfrmTBS::GetDropScript(bool Cascade)
{
    // DROP TABLESPACE has no CASCADE in PostgreSQL, so the choice has no effect on the script.
    Q_UNUSED(Cascade);
    if (IsNew())
        return {};
    return TbsDropScript(ObjectName());
}

bool TfrmTBS::CheckInput()
{
    // The folder is required only when compiling from the definition page. On the source page the
    // text is what runs, and the folder box does not matter.
    if (CurrentPage() == tabDefine && txtDir->text().trimmed().isEmpty()) {
        ShowMsg(QString::fromUtf16(MsgNoDir), MB_ICONWARNING);
        txtDir->setFocus();
        return false;
    }
    return true;
}

bool TfrmTBS::GetCompileScript(QStringList &Script, TkvCompileTarget &Target)
{
    const bool fromSource = CurrentPage() == tabSource;
    if (IsNew()) {
        // The typed name has to become the window's object before Id() is read, so that the
        // compile target names the tablespace about to be made.
        SetObjectName(QString(), TypedName());
        Target.Object = Id();
        Script << GetSourceCreate();
        // CREATE TABLESPACE cannot run in a transaction block: a later statement that fails
        // takes the new tablespace away again.
        Target.OutsideTransactionBlock = true;
        const QString name = ObjectName();
        // Ran is compared as a count of completed statements: at 0 nothing was made and nothing is
        // undone, from 1 on the new tablespace is dropped. The name is captured by value, so the
        // undo does not depend on the window.
        Target.UndoOutside = [name](int Ran) { return Ran > 0 ? TbsDropScript(name) : QStringList(); };
        return true;
    }
    if (fromSource) {
        // The edited text makes the tablespace again; when it fails, the tablespace as it was
        // comes back.
        Script << TbsDropScript(ObjectName()) << txtSource->text().split(QLatin1Char('\n'));
        Target.OutsideTransactionBlock = true;
        // A copy, because the undo has to rebuild the state from before the compile even if
        // FLoaded has changed by then.
        const TkvTbsDef loaded = FLoaded;
        Target.UndoOutside = [loaded](int Ran) {
            if (Ran <= 0)
                return QStringList();
            // With Ran at 1 only the drop went through, so creating the old one is enough. With 2
            // or more the edited text may already have made a tablespace, which has to go first to
            // free the name and the folder.
            QStringList undo;
            if (Ran > 1)
                undo << QStringLiteral("DROP TABLESPACE IF EXISTS ") + KvQuoteName(loaded.Name) << QStringLiteral(";");
            return undo << TbsCreateScript(loaded);
        };
        return true;
    }
    if (NeedsRecreate()) {
        // Another folder: the tablespace is made there first, so it is never missing.
        const QString temp = QStringLiteral("kv_move_%1").arg(QDateTime::currentMSecsSinceEpoch(), 0, 36);
        const TkvTbsRelocation move = TbsRelocation(ShownDefinition(), temp);
        Script << move.Script;
        Target.OutsideTransactionBlock = true;
        Target.UndoOutside = [move](int Ran) { return move.Undo(Ran); };
        return true;
    }
    // The only path that leaves OutsideTransactionBlock untouched, as nothing is created or
    // dropped here.
    Script << TbsAlterScript(FLoaded, ShownDefinition());
    return true;
}

void TfrmTBS::ChangedIsNew()
{
    TkvDefineForm::ChangedIsNew();
    SetWindowCaption(DefineCaption(Owner(), QStringLiteral("TABLESPACE"), QString(), IsNew() ? QString() : ObjectName()));
    // The name can be typed only while the tablespace is new. The contents page is hidden for that
    // time, because there is nothing on the server to list.
    pnlName->setEnabled(IsNew());
    SetPageVisible(tabContents, !IsNew());
}

void TfrmTBS::PageShown(QWidget *Page)
{
    TkvDefineForm::PageShown(Page);
    // The contents are queried when the page is shown, not when the window opens, so the sizes
    // cost nothing until they are wanted.
    if (Page != tabContents || IsNew() || SourceMode != smShow)
        return;
    // The page changes nothing of the definition: what was typed on the others is let go.
    SetModified(false);
    UpdateCommands();
    fraContents->ShowContents(ObjectName());
}

void TfrmTBS::UpdateCommands()
{
    TkvDefineForm::UpdateCommands();
    // On the source page compile is enabled even without a change, so the text can be run as it
    // stands. Elsewhere it needs a modification. The base class runs first, so this setting is the
    // one that holds.
    actCompile->setEnabled(SourceMode == smShow && (Modified() || (tabSource && CurrentPage() == tabSource)));
}
