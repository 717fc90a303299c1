// The schema window: owner, PUBLIC's and every role's CREATE and USAGE with grant options, the
// source page, compile, delete and script output.
#include "fschema.h"

#include "fobject.h"
#include "kvchklst.h"
#include "kvdb.h"
#include "kvmemo.h"
#include "kvstdctl.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_types.h"
#include "kvwait.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const char16_t *const MsgNoOwner = u"オーナーを入力して下さい。";
const QString kCreateSuffix = QStringLiteral(" [CREATE]");
// The trailing blank brings this suffix to the nine characters of the other one; ItemRoleName cuts
// the same length off both.
const QString kUsageSuffix = QStringLiteral(" [USAGE] ");
// Both suffixes are this long, so the name is the text without them.
constexpr int kSuffixLength = 9;
// Item data under this role holds the bare role name, apart from the displayed text with its
// suffix.
constexpr int RoleName = Qt::UserRole + 20;

// A name typed into a box: a name in double quotes is the text between them.
QString realName(const QString &Typed)
{
    // Trimming comes first, so a quoted name with blanks around it is still seen as quoted. An
    // unquoted name is returned trimmed, with no change of case here.
    const QString t = Typed.trimmed();
    return IsQuotedIdent(t) ? ExtractQuotedIdent(t) : t;
}

// Two quick clicks on a check box are two clicks on it: the second is not taken for a double click
// on the item (which opens the role's window).
class BoxDoubleClick : public QObject {
public:
    // Mouse events of an item view arrive at its viewport, so the filter sits there. The list is
    // the parent and deletes this object with itself.
    explicit BoxDoubleClick(TkvCheckListBox *List) : QObject(List), FList(List) { List->viewport()->installEventFilter(this); }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() != QEvent::MouseButtonDblClick)
            return QObject::eventFilter(o, e);
        auto *m = static_cast<QMouseEvent *>(e);
        const QPoint at = m->position().toPoint();
        const QModelIndex index = FList->indexAt(at);
        if (m->button() != Qt::LeftButton || !index.isValid())
            return QObject::eventFilter(o, e);
        const QRect r = FList->visualRect(index);
        const int slot = FList->CheckSlotWidth();
        // Distance from the edge where the boxes begin, mirrored for right-to-left layouts. With
        // slots 20 wide and an item starting at 4, a click at 30 gives 26, which lies in the
        // second slot and toggles the right box.
        const int x = FList->layoutDirection() == Qt::RightToLeft ? r.right() - at.x() : at.x() - r.left();
        if (x >= 0 && x < slot)
            FList->ToggleL(index.row());
        else if (x >= slot && x < 2 * slot)
            FList->ToggleR(index.row());
        else
            return QObject::eventFilter(o, e);
        // Consuming the event keeps itemDoubleClicked from being sent, so no role window opens.
        return true;
    }

private:
    TkvCheckListBox *FList;
};

// What a schema's script writes after it: its comment.
QStringList schemaComment(TfrmObject *Owner, const QString &Name)
{
    TkvQuery *q = Owner->OpenSQL(QStringLiteral("SELECT obj_description(N.oid, 'pg_namespace') FROM pg_namespace N WHERE N.nspname = :NAME"),
                                 {Name});
    // A missing schema and an empty comment end alike, in an empty list.
    const QString comment = q->IsEmpty() ? QString() : q->AsString(0);
    q->Close();
    return comment.isEmpty() ? QStringList() : SchemaCommentScript(Name, comment);
}

} // namespace

void KvRegisterSchemaWindow()
{
    // The logon schema's node (126) opens the same window; the connection window maps it to 4.
    KvRegisterObjectKind(
        otSchema, [](TfrmObject *Owner, const TkvObjectRequest &Request) -> QWidget * { return TfrmSchema::Open(Owner, Request); },
        [](TfrmObject *Owner, const TkvObjectRequest &Request) {
            // The comment goes last because the schema must exist before it can be commented on.
            return KvDefineScript<TfrmSchema>(Owner, Request) + schemaComment(Owner, Request.ObjectName);
        });
}

TfrmSchema *TfrmSchema::Open(TfrmObject *Owner, const TkvObjectRequest &Request)
{
    // A schema is identified by its name alone, so the schema part of the id stays empty.
    return OpenWindow<TfrmSchema>(Owner, Request, TkvObjectId{otSchema, QString(), Request.ObjectName, QString(), 0},
                                  Request.OpenMode);
}

TfrmSchema::TfrmSchema(TfrmObject *AOwner, const TkvObjectRequest &Request, TSourceMode Mode)
    : TkvDefineForm(AOwner, TkvObjectId{otSchema, QString(), Request.ObjectName, QString(), 0}, QStringLiteral("SCHEMA"),
                    QStringLiteral("SCHEMA"), Mode)
{
    setObjectName(QStringLiteral("frmSchema"));
    resize(649, 511);
    CreateFormMenu(QStringLiteral("SCHEMA(&O)"), {actCompile, actDelete});
    actCompile->setToolTip(QStringLiteral("現在の設定値を元にオブジェクトを作成・修正します。"));
    actRefresh->setToolTip(QStringLiteral("表示中の情報を変更前の状態に戻します。"));
    actDelete->setToolTip(QStringLiteral("オブジェクトを削除します。"));
    actExit->setToolTip(QStringLiteral("画面を閉じます。"));

    // The name bar: the name alone (a schema has no schema).
    tolCmd->addSeparator();
    pnlName = new QWidget(tolCmd);
    pnlName->setObjectName(QStringLiteral("pnlName"));
    auto *nameRow = new QHBoxLayout(pnlName);
    nameRow->setContentsMargins(8, 0, 0, 0);
    lblName = new QLabel(QStringLiteral("　名前"), pnlName);
    nameRow->addWidget(lblName);
    txtName = new TkvStrEdit(pnlName);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtName->SetCharCase(ecLowerCase);
    txtName->setMinimumWidth(180);
    txtName->setText(Request.ObjectName);
    nameRow->addWidget(txtName);
    tolCmd->addWidget(pnlName);
    // textEdited comes from typing only, so setting the name in code does not count as a change.
    connect(txtName, &QLineEdit::textEdited, this, [this] { MarkModified(); });

    // Definition page.
    tabDefine = AddPage(QStringLiteral("tabDefine"), QStringLiteral("定義情報"));
    auto *define = PageLayout(tabDefine);
    pnlUser = new QWidget(tabDefine);
    pnlUser->setObjectName(QStringLiteral("pnlUser"));
    auto *userRow = new QHBoxLayout(pnlUser);
    userRow->setContentsMargins(4, 4, 4, 4);
    userRow->addWidget(new QLabel(QStringLiteral("オーナー"), pnlUser));
    cmbOwner = new TkvComboBox(pnlUser);
    cmbOwner->setObjectName(QStringLiteral("cmbOwner"));
    cmbOwner->setEditable(true);
    cmbOwner->SetCharCase(ecLowerCase);
    cmbOwner->setMaxVisibleItems(20);
    cmbOwner->setMinimumWidth(180);
    // The roles are read on each drop-down, so the owner box offers roles made since the window
    // opened, unlike the two lists.
    cmbOwner->OnDropDown = [this] { KvGuard([this] { LoadOwnerList(); }); };
    userRow->addWidget(cmbOwner);
    userRow->addSpacing(16);
    grpPublic = new QGroupBox(QStringLiteral("public権限"), pnlUser);
    grpPublic->setObjectName(QStringLiteral("grpPublic"));
    auto *publicRow = new QHBoxLayout(grpPublic);
    chkCreate = new TkvCheckBox(QStringLiteral("CREATE"), grpPublic);
    chkCreate->setObjectName(QStringLiteral("chkCreate"));
    chkUsage = new TkvCheckBox(QStringLiteral("USAGE"), grpPublic);
    chkUsage->setObjectName(QStringLiteral("chkUsage"));
    publicRow->addWidget(chkCreate);
    publicRow->addWidget(chkUsage);
    userRow->addWidget(grpPublic);
    userRow->addStretch(1);
    define->addWidget(pnlUser);
    // This signal and the toggled signals below also fire when code sets the values. MarkModified
    // therefore ignores them while FLoading is true.
    connect(cmbOwner, &QComboBox::currentTextChanged, this, [this] { MarkModified(); });
    connect(chkCreate, &QCheckBox::toggled, this, [this] { MarkModified(); });
    connect(chkUsage, &QCheckBox::toggled, this, [this] { MarkModified(); });

    // The two lists side by side, each half of the page.
    auto *lists = new QHBoxLayout;
    // Builds one titled list with its handlers and returns the panel. List is a reference to the
    // member, so chkRole and chkUser get their values here.
    auto half = [&](const char *ObjectName, const QString &Title, TkvCheckListBox *&List, const char *ListName) {
        auto *back = new QWidget(tabDefine);
        back->setObjectName(QLatin1String(ObjectName));
        auto *column = new QVBoxLayout(back);
        column->setContentsMargins(2, 2, 2, 2);
        auto *title = new QLabel(Title, back);
        column->addWidget(title);
        List = new TkvCheckListBox(back);
        List->setObjectName(QLatin1String(ListName));
        column->addWidget(List, 1);
        lists->addWidget(back, 1);
        // The handlers outlive this call, so they capture a copy of the pointer and not the
        // reference parameter.
        TkvCheckListBox *list = List;
        auto changed = [this, list] {
            PaintItems(list);
            MarkModified();
        };
        connect(List, &TkvCheckListBox::OnClickCheckL, this, changed);
        connect(List, &TkvCheckListBox::OnClickCheckR, this, changed);
        // Not stored anywhere: the list owns the filter.
        new BoxDoubleClick(List);
        // Reached by double clicks outside the two boxes, since BoxDoubleClick consumes those on
        // them.
        connect(List, &QListWidget::itemDoubleClicked, this, [this, list](QListWidgetItem *Item) {
            KvGuard([&] { OpenItemWindow(list, list->row(Item)); });
        });
        return back;
    };
    pnlRoleBack = half("pnlRoleBack", QStringLiteral("ロール / Grant Option"), chkRole, "chkRole");
    pnlUserBack = half("pnlUserBack", QStringLiteral("ユーザー / Grant Option"), chkUser, "chkUser");
    define->addLayout(lists, 1);

    AddSourcePage();

    qryOwner = new TkvQuery(this);
    qrySchema = new TkvQuery(this);
    qryRole = new TkvQuery(this);
    qryUser = new TkvQuery(this);
    for (TkvQuery *q : {qryOwner, qrySchema, qryRole, qryUser}) {
        q->SetConnection(AOwner->dbsMain);
        q->SetReadOnly(true);
    }
    // Has to follow the loop above, because the list queries are opened at once on the connection
    // set there.
    InitLists(AOwner);
    // A new schema belongs to the connected user until another owner is chosen.
    cmbOwner->setEditText(AOwner->dbsMain->Param(QStringLiteral("User_Name")));
}

TfrmSchema::~TfrmSchema() = default;

// Only the two list queries run here. The owner query waits for the drop-down and the schema query
// for LoadDefinition; the latter's text depends on the server's kind and version.
void TfrmSchema::InitLists(TfrmObject *AOwner)
{
    qryOwner->SetSQL(QStringLiteral("SELECT rolname FROM pg_roles ORDER BY 1"));
    qrySchema->SetSQL(SchemaQuerySQL(AOwner->g_bPostgresPlus, AOwner->DBVer));
    qryRole->SetSQL(SchemaRoleListSQL(false));
    qryUser->SetSQL(SchemaRoleListSQL(true));
    // The lists are read once: roles made later appear in a window opened later.
    FillList(chkRole, qryRole);
    FillList(chkUser, qryUser);
}

void TfrmSchema::FillList(TkvCheckListBox *List, TkvQuery *Query)
{
    // Painting is off while the list is rebuilt and has to be turned on again on the error path
    // too, or the list would stay frozen.
    List->setUpdatesEnabled(false);
    List->clear();
    try {
        Query->Open();
        Query->FetchAll();
        for (Query->First(); !Query->Eof(); Query->Next()) {
            const QString name = Query->AsString(0);
            // Each role makes two neighbouring items, CREATE on the even index and USAGE on the
            // odd one: roles a and b give a CREATE, a USAGE, b CREATE, b USAGE at 0 to 3.
            // LoadDefinition and ShownDefinition count on this order.
            for (const QString &suffix : {kCreateSuffix, kUsageSuffix}) {
                // Constructing the item with the list as parent appends it and hands over
                // ownership.
                auto *item = new QListWidgetItem(name + suffix, List);
                item->setData(RoleName, name);
            }
        }
    } catch (...) {
        Query->Close();
        List->setUpdatesEnabled(true);
        throw;
    }
    Query->Close();
    List->setUpdatesEnabled(true);
}

// An index outside the list gives an empty name. The stored name is preferred; without it the
// suffix is cut from the text, so "app [USAGE] " of 12 characters leaves "app".
QString TfrmSchema::ItemRoleName(const TkvCheckListBox *List, int Index)
{
    const QListWidgetItem *item = List ? List->item(Index) : nullptr;
    if (!item)
        return QString();
    const QVariant name = item->data(RoleName);
    return name.isValid() ? name.toString() : item->text().chopped(qMin<qsizetype>(kSuffixLength, item->text().size()));
}

QString TfrmSchema::TypedName() const
{
    return realName(txtName->text());
}

TkvSchemaDef TfrmSchema::ShownDefinition() const
{
    TkvSchemaDef def;
    // The name box counts only for a new schema; an existing one keeps the name it was opened
    // under.
    def.Name = IsNew() ? TypedName() : ObjectName();
    // The owner box may show a name folded to lower case: unchanged, it is the loaded owner.
    def.Owner = cmbOwner->IsChanged() ? realName(cmbOwner->currentText()) : FLoaded.Owner;
    def.PublicCreate = chkCreate->isChecked();
    def.PublicUsage = chkUsage->isChecked();
    def.ExplicitAcl = !IsNew() && FLoaded.ExplicitAcl;
    // Entries are added for the role list and then the user list, row by row, the order in which
    // ShowDefinition reads them. An even row is CREATE and an odd row USAGE.
    for (const TkvCheckListBox *list : {chkRole, chkUser})
        for (int i = 0; i < list->count(); ++i)
            def.Privileges << TkvSchemaPrivilege{ItemRoleName(list, i), i % 2 == 0, list->GetCheckedL(i), list->GetCheckedR(i)};
    return def;
}

// Builds the definition from defaults and, for an existing schema, from the server, then shows it
// and keeps it in FLoaded. False means that the schema was not found.
bool TfrmSchema::LoadDefinition()
{
    FLoading = true;
    // The destructor clears FLoading on every way out, exceptions included. Left set, it would
    // make MarkModified ignore all later edits.
    struct Done {
        bool &Flag;
        ~Done() { Flag = false; }
    } done{FLoading};
    TkvSchemaDef def;
    def.Name = IsNew() ? TypedName() : ObjectName();
    // This owner stands for a new schema; an existing one gets the owner from its row below.
    def.Owner = Owner()->dbsMain->Param(QStringLiteral("User_Name"));
    QStringList roles;
    // Steps by two because each role fills two rows: six items give three names, from rows 0, 2
    // and 4.
    for (const TkvCheckListBox *list : {chkRole, chkUser})
        for (int i = 0; i < list->count(); i += 2)
            roles << ItemRoleName(list, i);
    // ShowDefinition matches entries to rows by position alone, so the privileges have to come in
    // the order of the lists, two for each role.
    AddSchemaRoles(def, roles);
    if (!IsNew()) {
        qrySchema->ParamByName(QStringLiteral("SCHEMA")).value = ObjectName();
        try {
            qrySchema->Open();
        } catch (...) {
            qrySchema->Close();
            throw;
        }
        if (qrySchema->IsEmpty()) {
            qrySchema->Close();
            return false;
        }
        def.Owner = qrySchema->AsString(0);
        const QStringList items = qrySchema->AsString(1).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // In PostgreSQL a null ACL stands for the default privileges while an empty one grants
        // nothing. The item list can be empty in both cases, so the flag is read separately.
        const bool aclIsNull = qrySchema->Value(3).toBool();
        qrySchema->Close();
        ApplySchemaAcl(def, items, aclIsNull);
    }
    // This is the state GetSourceAlter compares with. It is replaced only after a successful read,
    // so a failed load keeps the earlier one.
    FLoaded = def;
    ShowDefinition(def);
    // Saved after the values are shown, so that they count as unchanged; ShownDefinition relies on
    // this for the owner.
    SaveControls();
    return true;
}

// Setting the controls fires their change signals, so the caller has to hold FLoading true, as
// LoadDefinition does.
void TfrmSchema::ShowDefinition(const TkvSchemaDef &Def)
{
    cmbOwner->setEditText(Def.Owner);
    chkCreate->setChecked(Def.PublicCreate);
    chkUsage->setChecked(Def.PublicUsage);
    int at = 0;
    for (TkvCheckListBox *list : {chkRole, chkUser}) {
        // The position runs on from the first list into the second: after two roles, with four
        // rows, the user list starts at entry 4. Past the end, value() gives a default entry and
        // not an error.
        for (int i = 0; i < list->count(); ++i, ++at) {
            const TkvSchemaPrivilege &p = Def.Privileges.value(at);
            list->SetCheckedL(i, p.Granted);
            list->SetCheckedR(i, p.GrantOption);
        }
        PaintItems(list);
    }
}

void TfrmSchema::SaveControls()
{
    cmbOwner->Save();
    chkCreate->Save();
    chkUsage->Save();
    chkRole->Save();
    chkUser->Save();
}

void TfrmSchema::PaintItems(TkvCheckListBox *List)
{
    for (int i = 0; i < List->count(); ++i) {
        QListWidgetItem *item = List->item(i);
        // Red marks a privilege held with grant option. An empty variant removes the colour again,
        // so the item goes back to the normal text colour of the list.
        if (List->GetCheckedR(i))
            item->setForeground(Qt::red);
        else
            item->setData(Qt::ForegroundRole, QVariant());
    }
}

// Changes made by a load, or outside the normal show mode, do not count as edits. The flag is set
// before UpdateCommands because the compile button depends on it.
void TfrmSchema::MarkModified()
{
    if (FLoading || SourceMode != smShow)
        return;
    SetModified(true);
    UpdateCommands();
}

void TfrmSchema::LoadOwnerList()
{
    TkvWaitCursor wait;
    // Kept because clear() below also empties the typed text.
    const QString text = cmbOwner->currentText();
    QStringList names;
    try {
        // All names are gathered before the box is touched, so a failing query leaves its entries
        // and text as they were.
        qryOwner->Open();
        qryOwner->FetchAll();
        for (qryOwner->First(); !qryOwner->Eof(); qryOwner->Next())
            names << qryOwner->AsString(0).trimmed();
    } catch (...) {
        qryOwner->Close();
        throw;
    }
    qryOwner->Close();
    // The former value is put back at the end, not a plain false, so a call during a load would
    // not end that load's protection. Meanwhile clearing and refilling the box does not mark the
    // window as modified.
    const bool loading = FLoading;
    FLoading = true;
    cmbOwner->setUpdatesEnabled(false);
    cmbOwner->clear();
    cmbOwner->addItems(names);
    cmbOwner->setEditText(text);
    cmbOwner->setUpdatesEnabled(true);
    FLoading = loading;
}

void TfrmSchema::OpenItemWindow(TkvCheckListBox *List, int Index)
{
    if (!List || Index < 0 || Index >= List->count() || !Owner())
        return;
    // The role and user windows are reached through the connection window: it says so when
    // they are not there.
    Owner()->OpenObject(List == chkRole ? otRole : otUser, QString(), ItemRoleName(List, Index),
                        TOpenMode(Option.OpenMode), false, 0, 0, QString());
}

// True when the whole CREATE text is wanted: for a new schema, in text mode, or from the source
// page. Otherwise the differences are enough. GetCompileScript adds the DROP only if the schema
// already exists.
bool TfrmSchema::NeedsRecreate() const
{
    return IsNew() || SourceMode == smText || (tabSource && CurrentPage() == tabSource);
}

QStringList TfrmSchema::GetSourceCreate()
{
    return SchemaCreateScript(ShownDefinition());
}

QStringList TfrmSchema::GetSourceAlter() const
{
    // Compares the loaded state with the controls, so the result depends on FLoaded being the last
    // state read.
    return SchemaAlterScript(FLoaded, ShownDefinition());
}

QStringList TfrmSchema::GetDropScript(bool Cascade)
{
    if (IsNew())
        return {};
    return SchemaDropScript(ObjectName(), Cascade);
}

// The owner is demanded on the definition page only; from the source page the text itself is run
// and the owner box is not used.
bool TfrmSchema::CheckInput()
{
    if (CurrentPage() == tabDefine && cmbOwner->currentText().trimmed().isEmpty()) {
        ShowMsg(QString::fromUtf16(MsgNoOwner), MB_ICONWARNING);
        cmbOwner->setFocus();
        return false;
    }
    return true;
}

bool TfrmSchema::GetCompileScript(QStringList &Script, TkvCompileTarget &Target)
{
    if (IsNew()) {
        // The schema is made under its real name (a name typed in double quotes is taken as it is).
        SetObjectName(QString(), TypedName());
        // Taken after SetObjectName, so the target carries the name just typed.
        Target.Object = Id();
    }
    // A drop and a create, or the grants and revokes of one change: all of it or nothing.
    Target.AllOrNothing = true;
    const bool fromSource = CurrentPage() == tabSource;
    if (!IsNew() && NeedsRecreate()) {
        // Dropped without CASCADE: PostgreSQL refuses while the schema still contains objects, and
        // with AllOrNothing the rest is then not kept either.
        Script << SchemaDropScript(ObjectName(), false);
        // The comment goes with the dropped schema: it comes back when the text makes the schema
        // again without one.
        TkvQuery *q = Owner()->OpenSQL(
            QStringLiteral("SELECT obj_description(oid, 'pg_namespace') FROM pg_namespace WHERE nspname = :S"),
            {ObjectName()});
        // Copied before Close, since the closure below needs the comment after this query is gone.
        const QString comment = !q->IsEmpty() && !q->IsNull(0) ? q->AsString(0) : QString();
        const bool hasComment = !q->IsEmpty() && !q->IsNull(0);
        q->Close();
        // Runs later, so name and comment are captured by value, and the window has to be alive
        // then. The server is asked again: the old comment is written only if the schema exists
        // and has none, so a comment set by the text itself stays.
        if (hasComment)
            Target.AfterScript = [this, name = ObjectName(), comment] {
                TkvQuery *q = Owner()->OpenSQL(
                    QStringLiteral("SELECT obj_description(oid, 'pg_namespace') IS NULL FROM pg_namespace WHERE nspname = :S"),
                    {name});
                const bool again = !q->IsEmpty() && q->Value(0).toBool();
                q->Close();
                return again ? SchemaCommentScript(name, comment) : QStringList();
            };
    }
    // These lines follow the DROP, if one was added. The source page wins over the controls, even
    // for a new schema; elsewhere the controls give a full create or just the changes.
    if (fromSource)
        Script << txtSource->text().split(QLatin1Char('\n'));
    else if (NeedsRecreate())
        Script << GetSourceCreate();
    else
        Script << GetSourceAlter();
    return true;
}

void TfrmSchema::ChangedIsNew()
{
    TkvDefineForm::ChangedIsNew();
    SetWindowCaption(DefineCaption(Owner(), QStringLiteral("SCHEMA"), QString(), IsNew() ? QString() : ObjectName()));
    // The name can be typed only while the schema is new; afterwards ShownDefinition ignores the
    // box, so an edit there would have no effect.
    pnlName->setEnabled(IsNew());
}

void TfrmSchema::UpdateCommands()
{
    // The base class goes first, so the rule for the compile button below has the last word.
    TkvDefineForm::UpdateCommands();
    // Compile when something changed, or from the source page (its text is made again).
    actCompile->setEnabled(SourceMode == smShow && (Modified() || (tabSource && CurrentPage() == tabSource)));
}
