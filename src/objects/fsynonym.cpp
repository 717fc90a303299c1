// The synonym window: controls, loading from pg_synonym, the compile hooks and the open command.
#include "fsynonym.h"

#include "fobject.h"
#include "kvassession.h"
#include "kvdb.h"
#include "kvdberror.h"
#include "kvmemo.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_types.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QTabWidget>
#include <QToolBar>

namespace {

const char16_t *const MsgNoTarget = u"オブジェクト名を入力して下さい。";
const char16_t *const MsgLinkNotOpened = u"データベースリンクを使用したシノニムについては、\r\n参照オブジェクトを開くことは出来ません。";

// Names and targets are typed in capitals unless upper-case names are allowed (the default).
TEditCharCase nameCase()
{
    return Option.UseLowerName ? ecNormal : ecUpperCase;
}

} // namespace

// Two routes lead here. The first registration serves requests that name a synonym, for showing it
// or writing its script. The second fills only the type and the schema: the name in the window
// arguments belongs to the target object, so it travels as the prefill and the request's empty
// name makes the window a new one.
void KvRegisterSynonymWindow()
{
    KvRegisterObjectKind(
        otSynonym,
        [](TfrmObject *Owner, const TkvObjectRequest &Request) -> QWidget * { return TfrmSynonym::Open(Owner, Request); },
        [](TfrmObject *Owner, const TkvObjectRequest &Request) { return KvDefineScript<TfrmSynonym>(Owner, Request); });
    KvRegisterObjectWindow(QStringLiteral("actSynonym"), [](TfrmObject *Owner, const TkvWindowArgs &Args) {
        TkvObjectRequest r;
        r.ObjectType = otSynonym;
        r.Schema = Args.Schema;
        TfrmSynonym::Open(Owner, r, {Args.Schema, Args.Name, Args.TargetKind});
    });
}

// Prefill comes last because LoadDefinition empties the target boxes, so values put in before a
// load would be lost. A request with an object name ignores Target.
TfrmSynonym *TfrmSynonym::Open(TfrmObject *Owner, const TkvObjectRequest &Request, const TkvSynonymTarget &Target)
{
    TkvObjectId id = Request.Id();
    id.ObjectType = otSynonym;
    CheckDuplicate(staticMetaObject, Owner, id);
    auto *w = new TfrmSynonym(Owner, Request, smShow);
    StartAndShow(w, Request.OpenMode);
    if (Request.ObjectName.isEmpty())
        w->Prefill(Target);
    return w;
}

TfrmSynonym::TfrmSynonym(TfrmObject *AOwner, const TkvObjectRequest &Request, TSourceMode Mode)
    : TkvDefineForm(AOwner, [&] {
          // The base class needs the id before this constructor's body runs, hence the lambda. The
          // type is forced to synonym whatever the request carries.
          TkvObjectId id = Request.Id();
          id.ObjectType = otSynonym;
          return id;
      }(), QStringLiteral("SYNONYM"), QStringLiteral("SYNONYM"), Mode)
{
    setObjectName(QStringLiteral("frmSynonym"));
    resize(760, 420);
    BuildControls();
    CreateFormMenu(QStringLiteral("SYNONYM(&O)"), {actCompile, actOpen, actDelete});
    // The schema box reports changes made by code as well as by the user. While FLoading is set,
    // Changed() returns at once, so these initial values do not mark the window as modified.
    FLoading = true;
    cmbSchema->setCurrentText(Request.Schema);
    txtName->setText(Request.ObjectName);
    chkPublic->setChecked(KvIsPublicSynonymSchema(Request.Schema));
    cmbSchema->setEnabled(!chkPublic->isChecked());
    FLoading = false;
    // A window that only writes the script is never started: it takes its owner here.
    if (Mode == smText && AOwner)
        SetOwnerForm(AOwner);
}

TfrmSynonym::~TfrmSynonym() = default;

void TfrmSynonym::BuildControls()
{
    AddNameBar(SourceMode == smShow ? Owner() : nullptr,
               {.SchemaWidth = 130, .NameWidth = 170, .ListRows = 20, .LowerCase = false, .ListSchemas = false});
    cmbSchema->SetCharCase(nameCase());
    txtName->SetCharCase(nameCase());
    cmbSchema->OnDropDown = [this] {
        KvGuard([this] {
            QStringList items;
            if (Owner())
                Owner()->GetSchemaInfo(items, true);
            const QString text = cmbSchema->currentText();
            cmbSchema->clear();
            cmbSchema->addItems(items);
            cmbSchema->setCurrentText(text);
        });
    };

    actOpen = new QAction(QStringLiteral("参照(&O)"), this);
    actOpen->setObjectName(QStringLiteral("actOpen"));
    actOpen->setToolTip(QStringLiteral("シノニムの実態を表示します。"));
    if (IkvMainWindow *main = KvMainWindow())
        actOpen->setIcon(main->ImageIcon(60));
    tolCmd->insertAction(actDelete, actOpen);
    connect(actOpen, &QAction::triggered, this, [this] { KvGuard([this] { actOpenExecute(); }); });
    actCompile->setToolTip(QStringLiteral("現在の設定値を元にオブジェクトを作成・修正します。"));
    actRefresh->setToolTip(QStringLiteral("表示中の情報を変更前の状態に戻します。"));
    actDelete->setToolTip(QStringLiteral("オブジェクトを削除します。"));
    actExit->setToolTip(QStringLiteral("画面を閉じます。"));

    tabDefine = AddPage(QStringLiteral("tabDefine"), QStringLiteral("定義情報"));
    auto *pnlDefine = new QWidget(tabDefine);
    pnlDefine->setObjectName(QStringLiteral("pnlDefine"));
    auto *grid = new QGridLayout(pnlDefine);
    chkPublic = new TkvCheckBox(QStringLiteral("パブリック"), pnlDefine);
    chkPublic->setObjectName(QStringLiteral("chkPublic"));
    grid->addWidget(chkPublic, 0, 1);
    auto combo = [&](const char *name, const QString &label, int row, bool sorted) {
        auto *c = new TkvComboBox(pnlDefine);
        c->setObjectName(QLatin1String(name));
        c->setEditable(true);
        c->SetCharCase(nameCase());
        c->setMaxVisibleItems(20);
        // Without Qt's default completer a typed name stays as typed instead of being completed to
        // a list entry.
        c->setCompleter(nullptr);
        c->setMinimumWidth(220);
        if (sorted)
            c->setInsertPolicy(QComboBox::InsertAlphabetically);
        grid->addWidget(new QLabel(label, pnlDefine), row, 0);
        grid->addWidget(c, row, 1);
        connect(c, &QComboBox::currentTextChanged, this, [this] { Changed(); });
        return c;
    };
    cmbTableOwner = combo("cmbTableOwner", QStringLiteral("スキーマ"), 1, true);
    cmbType = combo("cmbType", QStringLiteral("タイプ"), 2, false);
    cmbType->addItems(SynonymTargetKinds());
    cmbType->setCurrentIndex(-1);
    cmbTableName = combo("cmbTableName", QStringLiteral("オブジェクト"), 3, true);
    cmbDBLink = combo("cmbDBLink", QStringLiteral("ＤＢリンク"), 4, true);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(5, 1);
    PageLayout(tabDefine)->addWidget(pnlDefine);

    // The lists are read when they drop down.
    auto fill = [this](TkvComboBox *Combo, const std::function<void(QStringList &)> &Read) {
        // The handler outlives this function, so it holds its own copies of the box pointer and of
        // the reader.
        Combo->OnDropDown = [this, Combo, Read] {
            KvGuard([&] {
                if (!Owner())
                    return;
                QStringList items;
                Read(items);
                const QString text = Combo->currentText();
                // The previous flag is put back instead of false, so a fill that happens during a
                // load does not end that load's silence. clear() also empties the edit text, which
                // is why the text is kept and restored under the flag.
                const bool loading = FLoading;
                FLoading = true;
                Combo->clear();
                Combo->addItems(items);
                Combo->setCurrentText(text);
                FLoading = loading;
            });
        };
    };
    fill(cmbTableOwner, [this](QStringList &Items) { Owner()->GetSchemaInfo(Items, true); });
    // The object list depends on the two boxes above it. With no valid type chosen it stays empty,
    // and a blank schema means the logon schema.
    fill(cmbTableName, [this](QStringList &Items) {
        if (!SynonymTargetKinds().contains(cmbType->currentText()))
            return;
        QString schema = cmbTableOwner->currentText();
        if (schema.trimmed().isEmpty())
            schema = Owner()->LogonSchema();
        Owner()->GetObject(Items, schema, cmbType->currentText());
    });
    fill(cmbDBLink, [this](QStringList &Items) { Owner()->GetDBLink(Items); });

    // clicked fires for the user's action only, so the constructor's setChecked() does not run
    // chkPublicClick() and overwrite the requested schema. textEdited below is chosen likewise:
    // setText() does not trigger it.
    connect(chkPublic, &QCheckBox::clicked, this, [this] { KvGuard([this] { chkPublicClick(); }); });
    connect(txtName, &QLineEdit::textEdited, this, [this] { Changed(); });
    connect(cmbSchema, &QComboBox::currentTextChanged, this, [this] {
        // The name panel is enabled only for a new synonym (see ChangedIsNew), so a schema change
        // on an existing one does not count as an edit.
        if (pnlName->isEnabled())
            Changed();
    });

    AddSourcePage();
}

// Common end of the edit signals. Loads hold it off through FLoading, and a window that only
// writes the script has no modified state to keep.
void TfrmSynonym::Changed()
{
    if (FLoading || SourceMode != smShow)
        return;
    SetModified(true);
    UpdateCommands();
}

// Checking the box sets the public schema and locks the schema box; unchecking goes back to the
// logon schema, or leaves the text alone when there is no owner. The flag keeps the schema box's
// own signal quiet, so one click reports one change, at the end.
void TfrmSynonym::chkPublicClick()
{
    cmbSchema->setEnabled(!chkPublic->isChecked());
    const bool loading = FLoading;
    FLoading = true;
    if (chkPublic->isChecked())
        cmbSchema->setCurrentText(KvPublicSynonymSchema());
    else if (Owner())
        cmbSchema->setCurrentText(Owner()->LogonSchema());
    FLoading = loading;
    Changed();
}

void TfrmSynonym::Prefill(const TkvSynonymTarget &Target)
{
    // Kept after the boxes are filled because fromCatalogue() compares against it later. The
    // target's name also serves as the first proposal for the synonym's own name.
    FPrefill = Target;
    FLoading = true;
    txtName->setText(Target.Name);
    cmbTableOwner->setCurrentText(Target.Schema);
    cmbTableName->setCurrentText(Target.Name);
    cmbType->setCurrentText(Target.Kind);
    FLoading = false;
    // A synonym made for a chosen object can be compiled at once.
    if (!Target.Name.isEmpty())
        SetModified(true);
    UpdateCommands();
}

TkvSynonymDef TfrmSynonym::Definition() const
{
    TkvSynonymDef d;
    d.Public = chkPublic->isChecked();
    d.Schema = cmbSchema->currentText().trimmed();
    d.Name = txtName->text().trimmed();
    d.TargetSchema = cmbTableOwner->currentText().trimmed();
    d.TargetName = cmbTableName->currentText().trimmed();
    d.Link = cmbDBLink->currentText().trimmed();
    // What the window read and shows unchanged names the catalogue's objects, and so does a
    // target taken from a list.
    d.NameRead = !IsNew();
    d.TargetRead = fromCatalogue(cmbTableName, FPrefill.Name);
    d.LinkRead = fromCatalogue(cmbDBLink, QString());
    return d;
}

// Decides whether a text is quoted as a catalogue name or as a typed one. In a new window
// prefilled with EMP, EMP counts as read; changed to EMP2 it counts as typed, unless the box's
// list holds EMP2. For an existing synonym a text outside the list counts as read while the box is
// unchanged since LoadDefinition's Save().
bool TfrmSynonym::fromCatalogue(const TkvComboBox *Box, const QString &Prefilled) const
{
    const QString text = Box->currentText().trimmed();
    if (Box->findText(text) >= 0)
        return true;
    if (IsNew())
        return !Prefilled.isEmpty() && text == Prefilled;
    return !Box->IsChanged();
}

bool TfrmSynonym::LoadDefinition()
{
    FLoading = true;
    // The destructor clears the flag on every way out, including the early returns and an
    // exception from a query. Left set, it would make Changed() ignore all later edits.
    struct LoadingOff {
        bool &f;
        ~LoadingOff() { f = false; }
    } loadingOff{FLoading};
    // These two lists run in parallel, and actOpenExecute() reads them by the same index.
    L_wObjType.clear();
    L_wObjOID.clear();
    for (TkvComboBox *c : {cmbTableOwner, cmbTableName, cmbDBLink})
        c->setCurrentText(QString());
    cmbType->setCurrentIndex(-1);
    cmbType->setCurrentText(QString());
    if (IsNew()) {
        // A new synonym has nothing to read; the empty boxes become the state that later changes
        // are measured against.
        for (TkvComboBox *c : {cmbTableOwner, cmbTableName, cmbDBLink})
            c->Save();
        return true;
    }
    const QList<QStringList> rows = KvAsSession::Rows(Owner(), SynonymDefinitionSQL(), {Schema(), ObjectName()});
    // The row must give target schema, target name and link, in that order. Otherwise the load
    // fails with the boxes already emptied.
    if (rows.isEmpty() || rows.first().size() < 3)
        return false;
    cmbTableOwner->setCurrentText(rows.first().at(0));
    cmbTableName->setCurrentText(rows.first().at(1));
    cmbDBLink->setCurrentText(rows.first().at(2));
    for (TkvComboBox *c : {cmbTableOwner, cmbTableName, cmbDBLink})
        c->Save();
    TfrmObject *o = Owner();
    // One schema and name can match several objects, so each row adds a type and an id. A row
    // short of either is skipped whole, which keeps the lists in step.
    const QList<QStringList> targets =
        KvAsSession::Rows(o, SynonymTargetSQL(o ? o->DBVer : 0, o && o->g_bPostgresPlus, o ? o->ServerVersion : 0),
                          {rows.first().at(0), rows.first().at(1)});
    for (const QStringList &t : targets) {
        if (t.size() < 2)
            continue;
        L_wObjType << t.at(0);
        L_wObjOID << t.at(1);
    }
    cmbType->setCurrentText(SynonymTargetKindText(L_wObjType));
    return true;
}

QStringList TfrmSynonym::GetSourceCreate()
{
    const TkvSynonymDef d = Definition();
    // A schema qualifier where the source mode and script options want one, quoted as its name
    // came: the synonym's own schema as the schema box chose it.
    auto prefix = [this](const QString &Schema, const QString &Default, bool Read) -> QString {
        // GetSchemaPrefix() only decides whether a qualifier is wanted; its text is dropped,
        // because the quoting must depend on whether the name was read or typed.
        if (GetSchemaPrefix(Schema, Default).isEmpty())
            return QString();
        return KvQuoteTyped(Schema, !Read) + QLatin1Char('.');
    };
    const QString own = ChosenSchema(d.Schema);
    return SynonymCreateStatement(d, prefix(own, own, true),
                                  prefix(d.TargetSchema, d.Schema, fromCatalogue(cmbTableOwner, FPrefill.Schema)));
}

bool TfrmSynonym::CheckInput()
{
    // Only the definition page needs a target here: from the source page the edited text is
    // compiled, not the boxes.
    if (CurrentPage() == tabDefine && cmbTableName->currentText().trimmed().isEmpty()) {
        ShowMsg(QString::fromUtf16(MsgNoTarget), MB_ICONWARNING);
        cmbTableName->setFocus();
        return false;
    }
    return true;
}

bool TfrmSynonym::GetCompileScript(QStringList &Script, TkvCompileTarget &Target)
{
    // The synonym is made again: the drop never stays without the new synonym.
    Target.AllOrNothing = !IsNew();
    // The drop names the synonym by its stored schema and name, not by the boxes, and must come
    // before the create because the new one may take the same name. A new synonym gets the create
    // alone.
    if (!IsNew())
        Script << SynonymDropStatement(Schema(), ObjectName()) << QStringLiteral(";");
    if (CurrentPage() == tabSource)
        Script << txtSource->text().split(QLatin1Char('\n'));
    else
        Script << GetSourceCreate();
    return true;
}

QStringList TfrmSynonym::GetDropScript(bool Cascade)
{
    // The statement is the same with or without cascade. A synonym not yet created yields an empty
    // script.
    Q_UNUSED(Cascade);
    if (IsNew())
        return {};
    return {SynonymDropStatement(Schema(), ObjectName()), QStringLiteral(";")};
}

void TfrmSynonym::UpdateCommands()
{
    TkvDefineForm::UpdateCommands();
    const bool shown = SourceMode == smShow;
    actCompile->setEnabled(shown && (Modified() || (tabSource && CurrentPage() == tabSource)));
    // Opening uses the types and ids found by the last load, which say nothing about a target
    // edited since, so it is off while there are changes.
    actOpen->setEnabled(shown && !Modified() && !IsNew());
    actRefresh->setEnabled(shown);
}

void TfrmSynonym::ChangedIsNew()
{
    TkvDefineForm::ChangedIsNew();
    // The name, schema and public setting identify an existing synonym, so they can be edited only
    // while it is new.
    pnlName->setEnabled(IsNew());
    chkPublic->setEnabled(IsNew());
    UpdateCommands();
}

void TfrmSynonym::actOpenExecute()
{
    if (!actOpen->isEnabled() || !Owner())
        return;
    if (!cmbDBLink->currentText().trimmed().isEmpty()) {
        ShowMsg(QString::fromUtf16(MsgLinkNotOpened), MB_ICONWARNING);
        return;
    }
    const QString schema = cmbTableOwner->currentText(), name = cmbTableName->currentText();
    // Opens each object the load found, and none when the target matched nothing. Only functions
    // and procedures pass their id, since overloads share a name; the other kinds pass 0 and go by
    // schema and name.
    for (int i = 0; i < L_wObjType.size(); ++i) {
        const int code = GetObjectTypeCode(L_wObjType[i]);
        const quint32 oid = (code == otProcedure || code == otFunction) ? L_wObjOID.value(i).toUInt() : 0;
        Owner()->OpenObject(code, schema, name, Option.OpenMode, false, 0, oid, QString());
    }
}
