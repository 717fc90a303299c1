#include "frule.h"

#include "fobject.h"
#include "frule_bulk.h"
#include "ftable_ddl.h"
#include "kvdb.h"
#include "kvmemo.h"
#include "kvstdctl.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_text.h"

#include <Qsci/qscilexer.h>

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const char16_t *const MsgNoTable = u"テーブル名を入力して下さい。";

// The condition's editor while the rule can have none (a SELECT rule).
const QColor DisabledPaper(0xC8, 0xC8, 0xC8);

// The rule's comment; IS NULL tells a rule without one.
QString commentSQL()
{
    return QStringLiteral(
        "SELECT obj_description(re.oid, 'pg_rewrite') FROM pg_rewrite re JOIN pg_class c ON re.ev_class = c.oid "
        "JOIN pg_namespace ns ON c.relnamespace = ns.oid "
        "WHERE ns.nspname = :SCHEMA AND c.relname = :TABLE AND re.rulename = :RULE");
}

} // namespace

void KvRegisterRuleWindow()
{
    KvRegisterObjectKind(
        otRule,
        [](TfrmObject *Owner, const TkvObjectRequest &Request) -> QWidget * { return TfrmRule::Open(Owner, Request); },
        [](TfrmObject *Owner, const TkvObjectRequest &Request) { return KvDefineScript<TfrmRule>(Owner, Request); });
    KvRegisterBulkScriptWriter(otRule, KvRuleBulkScripts);
}

TfrmRule *TfrmRule::Open(TfrmObject *Owner, const TkvObjectRequest &Request)
{
    // A rule is named with its table: equally named rules of two tables open two windows.
    return OpenWindow<TfrmRule>(Owner, Request, Request.Id(), Request.OpenMode);
}

TfrmRule::TfrmRule(TfrmObject *AOwner, const TkvObjectRequest &Request, TSourceMode Mode)
    : TkvDefineForm(AOwner, Request.Id(), QStringLiteral("RULE"), QStringLiteral("RULE"), Mode)
{
    setObjectName(QStringLiteral("frmRule"));
    resize(760, 560);
    // The window's menu, in the main menu bar while the window is active.
    CreateFormMenu(QStringLiteral("RULE(&O)"), {actCompile, actDelete});
    BuildControls();
    cmbTable->setCurrentText(Request.TableName);
    // A window built only to write the script takes its owner here.
    if (Mode == smText && AOwner)
        SetOwnerForm(AOwner);
}

TfrmRule::~TfrmRule() = default;

void TfrmRule::BuildControls()
{
    // The name bar on a tool bar of its own under the commands, so that it is never folded away:
    // schema, name and table, fixed once the rule exists. The schema list is read when it drops
    // down.
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    FMainLayout->insertWidget(FMainLayout->indexOf(tolCmd) + 1, ToolBar1);
    const TkvNameBar bar = KvAddNameBar(ToolBar1, Schema(), ObjectName(), {},
                                        {.SchemaWidth = 120, .NameWidth = 160, .TableWidth = 160, .ListRows = 20,
                                         .AutoSave = true, .ListSchemas = false});
    pnlName = bar.Panel;
    cmbSchema = bar.Schema;
    txtName = bar.Name;
    cmbTable = bar.Table;
    cmbTable->setObjectName(QStringLiteral("cmbTable"));

    tabDefine = AddPage(QStringLiteral("tabDefine"), QStringLiteral("定義情報"));
    auto *def = PageLayout(tabDefine);
    auto radio = [](QWidget *parent, const char *name, const QString &text, QLayout *layout) {
        auto *r = new TkvRadioButton(parent);
        r->setObjectName(QLatin1String(name));
        r->setText(text);
        layout->addWidget(r);
        return r;
    };
    auto *groups = new QHBoxLayout;
    grpEvent = new QGroupBox(QStringLiteral("動作イベント"), tabDefine);
    grpEvent->setObjectName(QStringLiteral("grpEvent"));
    auto *events = new QHBoxLayout(grpEvent);
    rdoSelect = radio(grpEvent, "rdoSelect", QStringLiteral("SELECT"), events);
    rdoInsert = radio(grpEvent, "rdoInsert", QStringLiteral("INSERT"), events);
    rdoUpdate = radio(grpEvent, "rdoUpdate", QStringLiteral("UPDATE"), events);
    rdoDelete = radio(grpEvent, "rdoDelete", QStringLiteral("DELETE"), events);
    rdoInsert->setChecked(true);
    groups->addWidget(grpEvent);
    grpRuleKind = new QGroupBox(QStringLiteral("動作種別"), tabDefine);
    grpRuleKind->setObjectName(QStringLiteral("grpRuleKind"));
    auto *kinds = new QHBoxLayout(grpRuleKind);
    rdoAlso = radio(grpRuleKind, "rdoAlso", QStringLiteral("ALSO"), kinds);
    rdoInstead = radio(grpRuleKind, "rdoInstead", QStringLiteral("INSTEAD"), kinds);
    rdoAlso->setChecked(true);
    groups->addWidget(grpRuleKind);
    groups->addStretch(1);
    def->addLayout(groups);

    splDefine = new QSplitter(Qt::Vertical, tabDefine);
    splDefine->setObjectName(QStringLiteral("splDefine"));
    splDefine->setChildrenCollapsible(false);
    auto editorPane = [this](const char *label, const char *name, QLabel *&Label, TkvMemo *&Memo) {
        auto *pane = new QWidget(splDefine);
        auto *v = new QVBoxLayout(pane);
        v->setContentsMargins(0, 2, 0, 0);
        Label = new QLabel(QString::fromUtf8(label), pane);
        v->addWidget(Label);
        Memo = new TkvMemo(pane);
        Memo->setObjectName(QLatin1String(name));
        Label->setBuddy(Memo);
        v->addWidget(Memo, 1);
        splDefine->addWidget(pane);
    };
    editorPane("SQL条件式", "txtWhere", lblWhere, txtWhere);
    editorPane("アクションSQL", "txtAction", lblAction, txtAction);
    splDefine->setStretchFactor(0, 1);
    splDefine->setStretchFactor(1, 2);
    def->addWidget(splDefine, 1);

    AddSourcePage();
    AddCrossPage();

    // Lists filled on drop-down.
    ListSchemasOnDropDown(cmbSchema);
    cmbTable->OnDropDown = [this] { FillTableList(); };

    // Change handlers (nothing while loading). Choosing another schema is no change of its own.
    connect(txtName, &QLineEdit::textEdited, this, [this] { Changed(); });
    connect(cmbTable, &QComboBox::currentTextChanged, this, [this] { Changed(); });
    for (TkvRadioButton *r : {rdoAlso, rdoInstead})
        connect(r, &QAbstractButton::clicked, this, [this] { Changed(); });
    for (TkvRadioButton *r : {rdoSelect, rdoInsert, rdoUpdate, rdoDelete})
        connect(r, &QAbstractButton::clicked, this, KvGuarded([this, r] { EventClick(r); }));
    for (TkvMemo *m : {txtWhere, txtAction})
        connect(m, &QsciScintilla::textChanged, this, [this] { Changed(); });
    if (txtSource)
        connect(txtSource, &QsciScintilla::textChanged, this, [this] {
            if (txtSource->isModified())
                Changed();
        });
}

QString TfrmRule::Caption() const
{
    return DefineCaption(Owner(), QStringLiteral("RULE"), Schema(), IsNew() ? QString() : ObjectName(), TableName());
}

void TfrmRule::ChangedIsNew()
{
    TkvDefineForm::ChangedIsNew();
    SetWindowCaption(Caption());
    pnlName->setEnabled(IsNew());
}

void TfrmRule::UpdateCommands()
{
    TkvDefineForm::UpdateCommands();
    actCompile->setEnabled(SourceMode == smShow && (Modified() || (tabSource && CurrentPage() == tabSource)));
}

void TfrmRule::Changed()
{
    if (FLoading)
        return;
    SetModified(true);
    UpdateCommands();
}

void TfrmRule::EventClick(TkvRadioButton *Button)
{
    const bool select = Button == rdoSelect;
    if (select) {
        // The server names a SELECT rule "_RETURN" and makes it INSTEAD, without a condition.
        if (IsNew() && !FLoading)
            txtName->setText(KvViewRuleName());
        rdoInstead->setChecked(true);
        txtWhere->clear();
    }
    rdoAlso->setEnabled(!select);
    txtWhere->setEnabled(!select);
    lblWhere->setEnabled(!select);
    if (select) {
        if (QsciLexer *lexer = txtWhere->lexer())
            lexer->setPaper(DisabledPaper);
        else
            txtWhere->setPaper(DisabledPaper);
    } else {
        // The user's editor colours again.
        ApplyUserFonts(txtWhere);
    }
    Changed();
}

void TfrmRule::FillTableList()
{
    if (!Owner())
        return;
    // Tables first, then views, each in the order the object list has them.
    QStringList items, views;
    Owner()->GetObject(items, cmbSchema->currentText(), QStringLiteral("TABLE"));
    Owner()->GetObject(views, cmbSchema->currentText(), QStringLiteral("VIEW"));
    items += views;
    const QString text = cmbTable->currentText();
    const bool load = FLoading;
    FLoading = true;
    cmbTable->clear();
    cmbTable->addItems(items);
    cmbTable->setCurrentText(text);
    FLoading = load;
}

bool TfrmRule::LoadDefinition()
{
    FLoading = true;
    struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done{FLoading};
    if (IsNew() || !Owner())
        return true;
    TkvRuleDef::TEvent event = TkvRuleDef::evInsert;
    bool known = false, instead = false;
    {
        // The server writes the names the session's search path finds without their schemas; the
        // rule's text is read with every name qualified, so that it means the same in any session
        // it is run in (script output, another database).
        const KvQualifiedNamesScope qualified(Owner()->dbsMain);
        TkvQuery *q = Owner()->OpenSQL(KvRuleCatalogSQL(false), {Schema(), TableName(), ObjectName()});
        if (q->IsEmpty()) {
            q->Close();
            return false;
        }
        const TkvRuleCatalog c = KvRuleReadCatalog(q);
        q->Close();
        known = c.Known;
        event = c.Event;
        instead = c.Instead;
        FServerDef = c.Definition;
    }
    if (!known)
        return false;
    TkvRadioButton *button = event == TkvRuleDef::evSelect ? rdoSelect
                             : event == TkvRuleDef::evUpdate ? rdoUpdate
                             : event == TkvRuleDef::evDelete ? rdoDelete
                                                             : rdoInsert;
    button->setChecked(true);
    EventClick(button);
    (instead ? rdoInstead : rdoAlso)->setChecked(true);
    const TkvRuleParts parts = KvRuleCutDefinition(FServerDef, event == TkvRuleDef::evSelect, instead);
    txtWhere->setText(parts.Where);
    txtAction->setText(parts.Action);
    return true;
}

TkvRuleDef TfrmRule::Definition() const
{
    TkvRuleDef d;
    // A stored rule keeps its names as the catalogue has them; a new one takes what is typed.
    d.Name = IsNew() ? txtName->text().trimmed() : ObjectName();
    d.NameTyped = IsNew();
    const QString schema = IsNew() ? ChosenSchema(cmbSchema->currentText().trimmed()) : Schema();
    const QString defaultSchema = Owner() ? Owner()->dbsMain->Param(QStringLiteral("MetaDefSchema")) : QString();
    d.TableSchemaPrefix = GetSchemaPrefix(schema, defaultSchema);
    d.Table = IsNew() ? cmbTable->currentText().trimmed() : TableName();
    d.Event = rdoSelect->isChecked()   ? TkvRuleDef::evSelect
              : rdoUpdate->isChecked() ? TkvRuleDef::evUpdate
              : rdoDelete->isChecked() ? TkvRuleDef::evDelete
                                       : TkvRuleDef::evInsert;
    d.Instead = rdoInstead->isChecked();
    // An editor holding only blanks holds nothing.
    if (!TrimWhite(txtWhere->text()).isEmpty())
        d.Where = txtWhere->text();
    if (!TrimWhite(txtAction->text()).isEmpty())
        d.Action = txtAction->text();
    return d;
}

QStringList TfrmRule::GetSourceCreate()
{
    return KvRuleCreateSQL(Definition());
}

QStringList TfrmRule::GetDropScript(bool Cascade)
{
    if (IsNew())
        return {};
    return KvRuleDropSource(Schema(), TableName(), ObjectName(), Cascade);
}

bool TfrmRule::GetCompileScript(QStringList &Script, TkvCompileTarget &Target)
{
    QStringList create;
    if (CurrentPage() == tabSource && txtSource) {
        // An emptied source changes nothing: the stored rule is shown again.
        if (TrimWhite(txtSource->text()).isEmpty())
            return true;
        create = KvRuleEditorLines(txtSource->text());
    } else if (CurrentPage() == tabDefine) {
        create = GetSourceCreate();
    } else {
        return true;
    }
    const QString schema = Schema(), table = TableName(), name = ObjectName();
    Script = KvRuleCompileScript(schema, table, name, IsNew(), create);
    if (IsNew() || name == KvViewRuleName())
        return true;
    // The rule is dropped and made again: its comment goes back onto it, unless the new text set
    // one itself.
    TkvQuery *q = Owner()->OpenSQL(commentSQL(), {schema, table, name});
    const QString comment = q->IsEmpty() ? QString() : q->AsString(0);
    q->Close();
    if (comment.isEmpty())
        return true;
    Target.AfterScript = [this, schema, table, name, comment] {
        TkvQuery *c = Owner()->OpenSQL(
            QStringLiteral("SELECT obj_description(re.oid, 'pg_rewrite') IS NULL FROM pg_rewrite re "
                           "JOIN pg_class c ON re.ev_class = c.oid JOIN pg_namespace ns ON c.relnamespace = ns.oid "
                           "WHERE ns.nspname = :SCHEMA AND c.relname = :TABLE AND re.rulename = :RULE"),
            {schema, table, name});
        const bool without = !c->IsEmpty() && c->AsString(0) == QLatin1String("t");
        c->Close();
        return without ? KvRuleCommentSQL(schema, table, name, comment) : QStringList();
    };
    return true;
}

TkvCompileTarget TfrmRule::CompileTarget() const
{
    TkvCompileTarget t = TkvDefineForm::CompileTarget();
    // The old rule is dropped first: a failure later must leave it in place.
    t.AllOrNothing = true;
    return t;
}

bool TfrmRule::CheckInput()
{
    if (cmbTable->currentText().trimmed().isEmpty()) {
        ShowMsg(QString::fromUtf16(MsgNoTable), MB_ICONWARNING);
        cmbTable->setFocus();
        return false;
    }
    return true;
}

QString TfrmRule::NewObjectTable() const
{
    return cmbTable->currentText().trimmed();
}

QWidget *TfrmRule::NewObjectFocus() const
{
    return cmbTable;
}
