/*
 * Shows one trigger in a window with a definition page and a source page, and turns what the
 * window holds back into SQL. LoadDefinition reads the catalogue row into the controls, and into
 * fields for what the form has no control for; Definition gathers both into a TkvTriggerDef, from
 * which the CREATE script is written. User changes pass through Changed or SchemaChanged, which
 * mark the window modified, and UpdateControls settles which choices fit together. These handlers
 * return at once while L_blnIsLoad is set, so loading and list filling do not count as editing.
 * Compiling a stored trigger puts a drop in front of the new definition.
 */
#include "ftrigger.h"

#include "fddlexec.h"
#include "ffldlist.h"
#include "fmain.h"
#include "fobject.h"
#include "ftrigger_bulk.h"
#include "kvdb.h"
#include "kvdberror.h"
#include "kvmemo.h"
#include "kvscript_names.h"
#include "kvsession_scope.h"
#include "kvstdctl.h"
#include "kvsub_catalogsql.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_text.h"
#include "rcross.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Plain UTF-16 literals need no construction at program start; CheckInput converts one to a
// QString when it has to show it.
const char16_t *const MsgNoTable = u"テーブル名を入力して下さい。";
const char16_t *const MsgNoEvent = u"トリガーの起動イベントを指定して下さい。";
const char16_t *const MsgNoRefTable = u"制約参照テーブル名を入力して下さい。";
const char16_t *const MsgNoFunction = u"ファンクション名を入力して下さい。";

// The trigger functions of a schema; ByName: only the one named.
QString triggerFunctionSQL(bool ByName)
{
    // The values are bound as a list in the order of the placeholders: schema, return type, then
    // the function name with ByName. The callers pass "trigger" as the type, since PostgreSQL
    // accepts only functions returning that type in a trigger.
    return QStringLiteral("SELECT Prc.proname FROM pg_proc AS Prc LEFT JOIN pg_namespace AS Nms ON Prc.pronamespace = Nms.oid "
                          "LEFT JOIN pg_type AS Typ ON Prc.prorettype = Typ.oid WHERE Nms.nspname = :SCHEMA "
                          "AND Typ.typname = :TYPENM ") +
           (ByName ? QStringLiteral("AND Prc.proname = :FNCNM") : QStringLiteral("ORDER BY Prc.proname"));
}

} // namespace

void KvRegisterTriggerWindow()
{
    // The same class serves both functions: the first opens a window for the request, the second
    // writes the script of one trigger through KvDefineScript. The bulk writer is a separate entry
    // for the same kind.
    KvRegisterObjectKind(
        otTrigger,
        [](TfrmObject *Owner, const TkvObjectRequest &Request) -> QWidget * { return TfrmTrigger::Open(Owner, Request); },
        [](TfrmObject *Owner, const TkvObjectRequest &Request) { return KvDefineScript<TfrmTrigger>(Owner, Request); });
    KvRegisterBulkScriptWriter(otTrigger, KvTriggerBulkScripts);
}

TfrmTrigger *TfrmTrigger::Open(TfrmObject *Owner, const TkvObjectRequest &Request)
{
    // A trigger is named with its table: equally named triggers of two tables open two windows.
    return OpenWindow<TfrmTrigger>(Owner, Request, Request.Id(), Request.OpenMode);
}

// The server version is taken once, from the owner. Without an owner it is 0, which hides the
// INSTEAD OF and constraint controls and makes Definition report a server without them.
TfrmTrigger::TfrmTrigger(TfrmObject *AOwner, const TkvObjectRequest &Request, TSourceMode Mode)
    : TkvDefineForm(AOwner, Request.Id(), QStringLiteral("TRIGGER"), QStringLiteral("TRIGGER"), Mode),
      FDBVer(AOwner ? AOwner->DBVer : 0)
{
    setObjectName(QStringLiteral("frmTrigger"));
    resize(860, 560);
    // The window's menu, in the main menu bar while the window is active.
    CreateFormMenu(QStringLiteral("TRIGGER(&O)"), {actCompile, actDelete});
    // Has to come before the case loops and the preset texts below: findChildren finds only
    // controls that exist already.
    BuildControls();
    // Names keep the case they have (as the window base does when it starts): the texts are set
    // before that, and a window that only writes the script never starts.
    if (Option.UseLowerName) {
        // The controls were built with fixed upper or lower case; this lifts it, so that a name
        // such as MyTable can stand in them unchanged.
        for (TkvStrEdit *e : findChildren<TkvStrEdit *>())
            e->SetCharCase(ecNormal);
        for (TkvComboBox *c : findChildren<TkvComboBox *>())
            c->SetCharCase(ecNormal);
    }
    // A new trigger starts with its reference table and its function in the schema of the request.
    // For a stored trigger LoadDefinition replaces these three texts with those of the catalogue.
    cmbRefSkm->setCurrentText(Request.Schema);
    cmbFncSkm->setCurrentText(Request.Schema);
    cmbTableName->setCurrentText(Request.TableName);
    // Unlike the other windows, this one takes an unknown version (0) for an old server.
    const bool newer = FDBVer >= kvInsteadOfTriggerVersion;
    // Hiding is for display only and leaves the checked state as it is. UpdateControls,
    // FillTableList, CheckInput and Definition therefore compare FDBVer themselves and do not ask
    // whether a control is visible.
    rdoInstead->setVisible(newer);
    chkConstraint->setVisible(newer);
    grpConstraint->setVisible(newer);
    grpDefTiming->setVisible(newer);
    // A window built only to write the script is never started: it takes its owner here.
    if (Mode == smText && AOwner)
        SetOwnerForm(AOwner);
}

TfrmTrigger::~TfrmTrigger() = default;

// Builds the pages first, then sets the drop-down callbacks, and connects the change handlers
// last, so that the default choices made while building do not reach Changed and mark the window
// modified.
void TfrmTrigger::BuildControls()
{
    // Name bar on the command tool bar; the schema list is read when it drops down.
    cmbTableName = AddNameBar(nullptr, {.SchemaWidth = 120, .NameWidth = 140, .TableWidth = 120, .ListRows = 20,
                                        .ListSchemas = false})
                       .Table;

    // The combo boxes are editable because their lists are read on drop-down: a name can be typed
    // without opening the list, and a stored name can be shown before any list was read.
    auto combo = [this](QWidget *parent, const char *name, TEditCharCase charCase) {
        auto *c = new TkvComboBox(parent);
        c->setObjectName(QLatin1String(name));
        c->setEditable(true);
        c->SetCharCase(charCase);
        c->setMaxVisibleItems(20);
        c->setMinimumWidth(120);
        return c;
    };
    auto edit = [](QWidget *parent, const char *name, TEditCharCase charCase) {
        auto *e = new TkvStrEdit(parent);
        e->setObjectName(QLatin1String(name));
        e->SetCharCase(charCase);
        return e;
    };

    tabDefine = AddPage(QStringLiteral("tabDefine"), QStringLiteral("定義情報"));
    auto *def = PageLayout(tabDefine);
    lblReadOnly = new QLabel(tabDefine);
    lblReadOnly->setObjectName(QStringLiteral("lblReadOnly"));
    lblReadOnly->setWordWrap(true);
    lblReadOnly->hide();
    def->addWidget(lblReadOnly);

    grpHead = new QGroupBox(QStringLiteral("起動条件"), tabDefine);
    grpHead->setObjectName(QStringLiteral("grpHead"));
    auto *head = new QGridLayout(grpHead);
    grpTiming = new QGroupBox(QStringLiteral("タイミング"), grpHead);
    grpTiming->setObjectName(QStringLiteral("grpTiming"));
    auto *timing = new QHBoxLayout(grpTiming);
    // Radio buttons with the same parent exclude each other, so the parent passed here also
    // decides the set a button belongs to. The timing and the check time need separate group boxes
    // for that reason.
    auto radio = [](QWidget *parent, const char *name, const QString &text, QLayout *layout) {
        auto *r = new TkvRadioButton(parent);
        r->setObjectName(QLatin1String(name));
        r->setText(text);
        layout->addWidget(r);
        return r;
    };
    rdoBefore = radio(grpTiming, "rdoBefore", QStringLiteral("前"), timing);
    rdoAfter = radio(grpTiming, "rdoAfter", QStringLiteral("後"), timing);
    rdoInstead = radio(grpTiming, "rdoInstead", QStringLiteral("代替"), timing);
    // One timing has to be chosen from the start: Definition falls back to before when neither of
    // the other two is checked.
    rdoBefore->setChecked(true);
    head->addWidget(grpTiming, 0, 0);
    grpEvent = new QGroupBox(QStringLiteral("イベント"), grpHead);
    grpEvent->setObjectName(QStringLiteral("grpEvent"));
    auto *events = new QHBoxLayout(grpEvent);
    auto check = [](QWidget *parent, const char *name, const QString &text, QLayout *layout) {
        auto *c = new TkvCheckBox(parent);
        c->setObjectName(QLatin1String(name));
        c->setText(text);
        if (layout)
            layout->addWidget(c);
        return c;
    };
    chkInsert = check(grpEvent, "chkInsert", QStringLiteral("INSERT"), events);
    chkUpdate = check(grpEvent, "chkUpdate", QStringLiteral("UPDATE"), events);
    chkDelete = check(grpEvent, "chkDelete", QStringLiteral("DELETE"), events);
    chkTruncate = check(grpEvent, "chkTruncate", QStringLiteral("TRUNCATE"), events);
    head->addWidget(grpEvent, 0, 1);
    auto *updRow = new QHBoxLayout;
    lblUpdCol = new QLabel(QStringLiteral("変更列"), grpHead);
    updRow->addWidget(lblUpdCol);
    txtUpdCol = edit(grpHead, "txtUpdCol", ecUpperCase);
    updRow->addWidget(txtUpdCol, 1);
    btnField = new QToolButton(grpHead);
    btnField->setObjectName(QStringLiteral("btnField"));
    btnField->setToolTip(QStringLiteral("項目一覧"));
    // The icon comes from the main window; without one the button is still usable and shows its
    // tool tip.
    if (IkvMainWindow *main = KvMainWindow())
        btnField->setIcon(main->ImageIcon(12));
    updRow->addWidget(btnField);
    head->addLayout(updRow, 1, 0, 1, 2);
    auto *whenRow = new QHBoxLayout;
    lblWhen = new QLabel(QStringLiteral("　制限"), grpHead);
    whenRow->addWidget(lblWhen);
    txtWhen = edit(grpHead, "txtWhen", ecUpperCase);
    whenRow->addWidget(txtWhen, 1);
    head->addLayout(whenRow, 2, 0, 1, 2);
    auto *flags = new QHBoxLayout;
    chkRow = check(grpHead, "chkRow", QStringLiteral("行トリガー"), flags);
    chkConstraint = check(grpHead, "chkConstraint", QStringLiteral("制約トリガー"), flags);
    flags->addStretch(1);
    head->addLayout(flags, 3, 0, 1, 2);
    // The constraint's reference and its deferral side by side, below the timing and the events:
    // the page stands whole in a window of the work area's height.
    grpConstraint = new QGroupBox(grpHead);
    grpConstraint->setObjectName(QStringLiteral("grpConstraint"));
    auto *cons = new QHBoxLayout(grpConstraint);
    lblRefSkm = new QLabel(QStringLiteral("スキーマ"), grpConstraint);
    cons->addWidget(lblRefSkm);
    cmbRefSkm = combo(grpConstraint, "cmbRefSkm", ecLowerCase);
    cons->addWidget(cmbRefSkm);
    lblRefTblNm = new QLabel(QStringLiteral("制約参照テーブル"), grpConstraint);
    cons->addWidget(lblRefTblNm);
    cmbRefTblNm = combo(grpConstraint, "cmbRefTblNm", ecLowerCase);
    cons->addWidget(cmbRefTblNm, 1);
    head->addWidget(grpConstraint, 4, 0);
    grpDefTiming = new QGroupBox(QStringLiteral("デフォルトタイミング"), grpHead);
    grpDefTiming->setObjectName(QStringLiteral("grpDefTiming"));
    auto *defTiming = new QHBoxLayout(grpDefTiming);
    chkDeferrable = check(grpDefTiming, "chkDeferrable", QStringLiteral("制約遅延あり"), defTiming);
    grpLimChkTim = new QGroupBox(QStringLiteral("制約検査時期"), grpDefTiming);
    grpLimChkTim->setObjectName(QStringLiteral("grpLimChkTim"));
    auto *lim = new QHBoxLayout(grpLimChkTim);
    rdoSentence = radio(grpLimChkTim, "rdoSentence", QStringLiteral("各文実行後"), lim);
    rdoTran = radio(grpLimChkTim, "rdoTran", QStringLiteral("トランザクション終了時"), lim);
    // Checking after each statement corresponds to INITIALLY IMMEDIATE, which is PostgreSQL's own
    // default for a constraint trigger.
    rdoSentence->setChecked(true);
    defTiming->addWidget(grpLimChkTim, 1);
    head->addWidget(grpDefTiming, 4, 1);
    def->addWidget(grpHead);

    grpFnc = new QGroupBox(QStringLiteral("ファンクション"), tabDefine);
    grpFnc->setObjectName(QStringLiteral("grpFnc"));
    // The function and its arguments on one line.
    auto *fnc = new QHBoxLayout(grpFnc);
    fnc->addWidget(new QLabel(QStringLiteral("スキーマ"), grpFnc));
    cmbFncSkm = combo(grpFnc, "cmbFncSkm", ecLowerCase);
    fnc->addWidget(cmbFncSkm);
    fnc->addWidget(new QLabel(QStringLiteral("使用ファンクション"), grpFnc));
    cmbFncNm = combo(grpFnc, "cmbFncNm", ecLowerCase);
    fnc->addWidget(cmbFncNm, 1);
    lblParam = new QLabel(QStringLiteral("引数"), grpFnc);
    fnc->addWidget(lblParam);
    txtParam = edit(grpFnc, "txtParam", ecUpperCase);
    fnc->addWidget(txtParam, 1);
    def->addWidget(grpFnc);
    def->addStretch(1);
    // Groups inside groups: narrow margins keep the page within the work area's height.
    for (QGroupBox *g : tabDefine->findChildren<QGroupBox *>())
        if (QLayout *l = g->layout())
            l->setContentsMargins(6, 2, 6, 4);
    head->setVerticalSpacing(4);

    // The source page has to exist before the handlers are connected below, where txtSource is
    // tested and connected.
    AddSourcePage();
    AddCrossPage();

    // Lists filled on drop-down.
    for (TkvComboBox *c : {cmbSchema, cmbRefSkm, cmbFncSkm})
        ListSchemasOnDropDown(c);
    cmbTableName->OnDropDown = [this] { FillTableList(); };
    cmbFncNm->OnDropDown = [this] { FillFunctionList(); };
    // Offers tables, views and, from kvMaterializedViewVersion on, materialized views of the
    // reference schema as one sorted list. Refilling the combo box changes its edit text, so the
    // text is read first and put back at the end.
    cmbRefTblNm->OnDropDown = [this] {
        const QString text = cmbRefTblNm->currentText();
        QStringList items, more;
        if (Owner()) {
            Owner()->GetObject(items, cmbRefSkm->currentText(), QStringLiteral("TABLE"));
            Owner()->GetObject(more, cmbRefSkm->currentText(), QStringLiteral("VIEW"));
            items += more;
            if (FDBVer >= kvMaterializedViewVersion) {
                Owner()->GetObject(more, cmbRefSkm->currentText(), QStringLiteral("MATERIALIZED VIEW"));
                items += more;
            }
        }
        items.sort();
        cmbRefTblNm->clear();
        cmbRefTblNm->addItems(items);
        cmbRefTblNm->setCurrentText(text);
    };

    // Change handlers (nothing while loading).
    for (TkvStrEdit *e : {txtUpdCol, txtWhen, txtParam, txtName})
        connect(e, &QLineEdit::textEdited, this, [this] { Changed(false); });
    connect(txtParam, &QLineEdit::textEdited, this, [this] { Changed(false); });
    connect(cmbRefTblNm, &QComboBox::currentTextChanged, this, [this] { Changed(false); });
    // The toggled signal also comes from setChecked. When LoadDefinition sets these two, the flag
    // tested in Changed keeps the window unmodified.
    for (TkvRadioButton *r : {rdoSentence, rdoTran})
        connect(r, &QAbstractButton::toggled, this, [this] { Changed(false); });
    // These use clicked, which setChecked does not send. UpdateControls can therefore tick and
    // untick the boxes itself without being called again from here.
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{chkRow, rdoBefore, rdoAfter, rdoInstead, chkInsert, chkUpdate,
                                                                         chkDelete, chkTruncate, chkDeferrable, chkConstraint})
        connect(b, &QAbstractButton::clicked, this, KvGuarded([this] { Changed(true); }));
    // Both names decide what else can be chosen: the table through its kind, the function through
    // its arguments. The signal also comes when the text is set by code, so code that must not
    // start an update sets L_blnIsLoad around it.
    for (TkvComboBox *c : {cmbFncNm, cmbTableName})
        connect(c, &QComboBox::currentTextChanged, this, [this] { Changed(true); });
    for (TkvComboBox *c : {cmbSchema, cmbRefSkm, cmbFncSkm})
        connect(c, &QComboBox::currentTextChanged, this, [this, c] { SchemaChanged(c); });
    connect(btnField, &QToolButton::clicked, this, &TfrmTrigger::btnFieldClick);
    if (txtSource)
        connect(txtSource, &QsciScintilla::textChanged, this, [this] {
            // The editor sends textChanged for text set by code as well. It counts as an edit when
            // no load is running and the editor itself reports its text as modified.
            if (!L_blnIsLoad && txtSource->isModified())
                Changed(false);
        });
}

QString TfrmTrigger::Caption() const
{
    return DefineCaption(Owner(), QStringLiteral("TRIGGER"), Schema(), IsNew() ? QString() : ObjectName(), TableName());
}

void TfrmTrigger::ChangedIsNew()
{
    TkvDefineForm::ChangedIsNew();
    // The caption leaves out the name of a new trigger, so it has to be built again when the
    // window changes between new and stored.
    SetWindowCaption(Caption());
    pnlName->setEnabled(IsNew());
}

void TfrmTrigger::UpdateCommands()
{
    TkvDefineForm::UpdateCommands();
    // Sets the compile command after the base has had its turn. On the source page it is enabled
    // even without a change, so the shown source can be run again; elsewhere a modification is
    // needed. A window that is not in smShow mode cannot compile.
    actCompile->setEnabled(SourceMode == smShow && (Modified() || (tabSource && CurrentPage() == tabSource)));
}

// Controls is true for choices on which other controls depend. For plain texts it is false, which
// spares the catalogue query that UpdateControls makes for the kind of the table.
void TfrmTrigger::Changed(bool Controls)
{
    if (L_blnIsLoad)
        return;
    SetModified(true);
    if (Controls)
        UpdateControls();
    UpdateCommands();
}

// Keeps the dependent name if the newly chosen schema has an object of that name, and empties it
// otherwise. With "orders" as the table, changing to a schema that also has a table or view
// "orders" leaves the text; a schema without one clears it. The same goes for the reference table
// and, by a query of its own, for the trigger function.
void TfrmTrigger::SchemaChanged(TkvComboBox *Combo)
{
    if (L_blnIsLoad)
        return;
    SetModified(true);
    if (Combo == cmbSchema) {
        if (GetTableKind(cmbTableName->currentText(), cmbSchema->currentText()).isEmpty())
            cmbTableName->setCurrentText(QString());
    } else if (Combo == cmbRefSkm) {
        if (GetTableKind(cmbRefTblNm->currentText(), cmbRefSkm->currentText()).isEmpty())
            cmbRefTblNm->setCurrentText(QString());
    } else if (Combo == cmbFncSkm && Owner()) {
        TkvQuery *q = Owner()->OpenSQL(triggerFunctionSQL(true),
                                       {cmbFncSkm->currentText(), QStringLiteral("trigger"), cmbFncNm->currentText()});
        const bool found = !q->IsEmpty();
        // Closed before the name is emptied: that change runs UpdateControls, which can open a
        // query of its own.
        q->Close();
        if (!found)
            cmbFncNm->setCurrentText(QString());
    }
    UpdateCommands();
}

// Returns TABLE, VIEW or MATERIALIZED VIEW, or an empty string without an owner, without a name,
// or when the schema has no such relation. The name is compared exactly, so upper and lower case
// matter. Callers take the empty result as "no known table".
QString TfrmTrigger::GetTableKind(const QString &TableName, const QString &Schema)
{
    if (!Owner() || TableName.isEmpty())
        return QString();
    // Partitioned tables take triggers like ordinary tables.
    TkvQuery *q = Owner()->OpenSQL(
        QStringLiteral("SELECT CASE C.relkind WHEN 'v' THEN 'VIEW' WHEN 'm' THEN 'MATERIALIZED VIEW' ELSE 'TABLE' END "
                       "FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace "
                       "WHERE N.nspname = :OWNER AND C.relname = :TBLNM AND C.relkind IN ('r', 'p', 'v', 'm')"),
        {Schema, TableName});
    const QString kind = q->IsEmpty() ? QString() : q->AsString(0);
    q->Close();
    return kind;
}

// Brings the choices into line with what PostgreSQL accepts. The order of the steps matters: the
// constraint box fixes the timing, the timing and the row box decide about TRUNCATE, and the row
// box is then set from the result. The table name is judged after these, against the final
// choices.
void TfrmTrigger::UpdateControls()
{
    const QString k = GetTableKind(cmbTableName->currentText(), cmbSchema->currentText());
    const bool constraint = chkConstraint->isChecked() && FDBVer >= kvInsteadOfTriggerVersion;
    const bool existing = !IsNew();
    // 1. Timing.
    if (constraint) {
        // PostgreSQL accepts constraint triggers only as AFTER triggers, so the timing is set and
        // the other two are locked.
        rdoAfter->setChecked(true);
        rdoBefore->setEnabled(false);
        rdoInstead->setEnabled(false);
        rdoAfter->setEnabled(true);
    } else {
        rdoBefore->setEnabled(true);
        rdoAfter->setEnabled(true);
        rdoInstead->setEnabled(true);
        // A stored trigger can change between before and after, but cannot become an instead
        // trigger, nor the reverse. Stored as before, it leaves after enabled and locks instead.
        if (existing) {
            if (rdoBefore->isChecked() || rdoAfter->isChecked())
                rdoInstead->setEnabled(false);
            if (rdoInstead->isChecked()) {
                rdoBefore->setEnabled(false);
                rdoAfter->setEnabled(false);
            }
        }
    }
    // Read after step 1, because a ticked constraint box may just have moved the timing from
    // instead to after.
    const bool instead = rdoInstead->isChecked();
    // 2. TRUNCATE.
    if (constraint || instead || chkRow->isChecked()) {
        // TRUNCATE triggers fire per statement, so row level rules the event out. If both boxes
        // are ticked, the row box wins: TRUNCATE is cleared here, and step 4 then finds it
        // unticked and leaves the row box alone.
        chkTruncate->setEnabled(false);
        chkTruncate->setChecked(false);
    } else if (k == QLatin1String("TABLE") || k.isEmpty()) {
        // An empty kind means that no table is known yet, and TRUNCATE stays open to choice. It is
        // withdrawn once the name turns out to be a view.
        chkTruncate->setEnabled(true);
    } else {
        chkTruncate->setEnabled(false);
        chkTruncate->setChecked(false);
    }
    // 3. Reference table.
    for (QWidget *w : std::initializer_list<QWidget *>{lblRefSkm, cmbRefSkm, lblRefTblNm, cmbRefTblNm})
        w->setEnabled(constraint);
    // 4. Row level.
    if (constraint || instead) {
        // PostgreSQL takes constraint triggers and INSTEAD OF triggers only FOR EACH ROW, so the
        // box is ticked and locked.
        chkRow->setEnabled(false);
        chkRow->setChecked(true);
    } else if (chkTruncate->isChecked()) {
        chkRow->setEnabled(false);
        chkRow->setChecked(false);
    } else {
        chkRow->setEnabled(true);
    }
    // On a view, row level goes with INSTEAD OF and statement level with before or after. As a
    // stored trigger cannot cross between these timings, its level is fixed too.
    if (existing && !constraint && k == QLatin1String("VIEW"))
        chkRow->setEnabled(false);
    // 5. Deferral.
    chkDeferrable->setEnabled(constraint);
    // The check time has a meaning only for a deferrable constraint: INITIALLY DEFERRED cannot be
    // combined with NOT DEFERRABLE.
    rdoSentence->setEnabled(constraint && chkDeferrable->isChecked());
    rdoTran->setEnabled(constraint && chkDeferrable->isChecked());
    // 6. UPDATE OF.
    const bool updCols = chkUpdate->isChecked() && !instead;
    // INSTEAD OF triggers take no column list after UPDATE. The text is left in place, so it is
    // there again when the timing is changed back.
    lblUpdCol->setEnabled(updCols);
    txtUpdCol->setEnabled(updCols);
    btnField->setEnabled(updCols);
    // 7. WHEN and the constraint box.
    const bool when = constraint || !instead;
    // PostgreSQL allows no WHEN condition on an INSTEAD OF trigger.
    lblWhen->setEnabled(when);
    txtWhen->setEnabled(when);
    chkConstraint->setEnabled(!(existing && !constraint && k == QLatin1String("VIEW")));
    // 8. A table name that does not suit the choice is emptied.
    const bool dml = chkInsert->isChecked() || chkUpdate->isChecked() || chkDelete->isChecked();
    // Constraint and TRUNCATE triggers need a table, instead triggers a view, and row level with
    // before or after a table. A view stays for statement level events: INSERT with after on a
    // view is kept while the row box is off, and the name is emptied once it is on.
    bool unsuitable = false;
    if (constraint && k != QLatin1String("TABLE"))
        unsuitable = true;
    else if (instead && k != QLatin1String("VIEW"))
        unsuitable = true;
    else if (dml && chkRow->isChecked() && !instead && k != QLatin1String("TABLE"))
        unsuitable = true;
    else if (!dml && chkTruncate->isChecked() && k != QLatin1String("TABLE"))
        unsuitable = true;
    else if (!dml && !chkTruncate->isChecked() && chkRow->isChecked() && !instead && k != QLatin1String("TABLE"))
        unsuitable = true;
    // (Never while a stored trigger is read: the catalogue's table stays.)
    if (unsuitable && !L_blnIsLoad && !cmbTableName->currentText().isEmpty()) {
        // The flag stops the table's change handler from calling this method again while it is
        // running. It can simply be lowered afterwards, as the condition above has shown it was
        // down.
        L_blnIsLoad = true;
        cmbTableName->setCurrentText(QString());
        L_blnIsLoad = false;
    }
    // 9. Arguments only with a function.
    const bool fn = !cmbFncNm->currentText().isEmpty();
    // Emptying the function name also discards the arguments; choosing another function does not
    // bring them back. Clearing the text sends no textEdited, so this does not reach Changed.
    lblParam->setEnabled(fn);
    txtParam->setEnabled(fn);
    if (!fn)
        txtParam->clear();
}

void TfrmTrigger::FillTableList()
{
    if (!Owner())
        return;
    const bool constraint = chkConstraint->isChecked() && FDBVer >= kvInsteadOfTriggerVersion;
    const bool dml = chkInsert->isChecked() || chkUpdate->isChecked() || chkDelete->isChecked();
    // An empty kind stands for tables and views together. The choice follows step 8 of
    // UpdateControls: INSERT without row level lists both on a newer server, INSERT with row level
    // lists tables, and instead lists views.
    QString kind;
    if (constraint)
        kind = QStringLiteral("TABLE");
    else if (rdoInstead->isChecked())
        kind = QStringLiteral("VIEW");
    else if (dml || !chkTruncate->isChecked())
        kind = chkRow->isChecked() || FDBVer < kvInsteadOfTriggerVersion ? QStringLiteral("TABLE") : QString();
    else
        kind = QStringLiteral("TABLE");
    const QString schema = cmbSchema->currentText();
    QStringList items, more;
    if (!kind.isEmpty()) {
        Owner()->GetObject(items, schema, kind);
    } else {
        Owner()->GetObject(items, schema, QStringLiteral("TABLE"));
        Owner()->GetObject(more, schema, QStringLiteral("VIEW"));
        items += more;
    }
    const QString text = cmbTableName->currentText();
    // The previous value is restored at the end, not simply false, so that a fill during a load
    // would not end the load early.
    const bool load = L_blnIsLoad;
    L_blnIsLoad = true;
    cmbTableName->clear();
    cmbTableName->addItems(items);
    cmbTableName->setCurrentText(text);
    L_blnIsLoad = load;
}

// Lists the functions of the chosen schema that return trigger. The typed name survives the
// refill, and the flag keeps the refill from counting as a change, as in FillTableList.
void TfrmTrigger::FillFunctionList()
{
    if (!Owner())
        return;
    TkvQuery *q = Owner()->OpenSQL(triggerFunctionSQL(false), {cmbFncSkm->currentText(), QStringLiteral("trigger")});
    QStringList items;
    for (q->First(); !q->Eof(); q->Next())
        items << q->AsString(0);
    q->Close();
    const QString text = cmbFncNm->currentText();
    const bool load = L_blnIsLoad;
    L_blnIsLoad = true;
    cmbFncNm->clear();
    cmbFncNm->addItems(items);
    cmbFncNm->setCurrentText(text);
    L_blnIsLoad = load;
}

void TfrmTrigger::btnFieldClick()
{
    // Splitting an empty text gives one empty entry, and "ID, NAME," gives a third one after the
    // last comma. That last empty entry is removed, so the dialog starts with no column in the
    // first case and with ID and NAME in the second.
    QStringList fields;
    for (const QString &f : txtUpdCol->text().split(QLatin1Char(',')))
        fields << f.trimmed();
    if (!fields.isEmpty() && fields.last().isEmpty())
        fields.removeLast();
    // Compared after the dialog closes: confirming an unchanged selection leaves the text as the
    // user wrote it, without quoting or spacing it anew.
    const QStringList before = fields;
    if (TfrmFieldList::ShowWindow(OwnerForm(), cmbSchema->currentText(), cmbTableName->currentText(), fields) != mrOk ||
        fields == before)
        return;
    QStringList quoted;
    for (const QString &f : fields)
        quoted << KvQuoteName(f);
    const QString text = quoted.join(QStringLiteral(", "));
    // An empty selection keeps the former text. Changed is called by hand because setText sends no
    // textEdited.
    if (!text.isEmpty() && text != txtUpdCol->text()) {
        txtUpdCol->setText(text);
        Changed(false);
    }
}

// Returns false when the catalogue has no such trigger. A new trigger, or a window without an
// owner, has nothing to read and returns true once the controls are brought into line.
bool TfrmTrigger::LoadDefinition()
{
    // Set before the first control is touched, or filling the form would mark it modified and
    // empty dependent names. Done lowers the flag on every way out, including an exception from a
    // query.
    L_blnIsLoad = true;
    struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done{L_blnIsLoad};
    FEnabled.clear();
    FComment.clear();
    FHasComment = false;
    if (IsNew() || !Owner()) {
        UpdateControls();
        return true;
    }
    // Script output that names schemas is run elsewhere: the server writes the names in the WHEN
    // condition with their schemas, not as the session's search path lets it leave them out.
    const KvQualifiedNamesScope qualified(SourceMode == smText && KvScriptQualifiesNames() ? Owner()->dbsMain : nullptr);
    // The table is part of the key, since a trigger name is unique only within its table.
    TkvQuery *q = Owner()->OpenSQL(KvTriggerCatalogSQL(FDBVer, false), {Schema(), ObjectName(), TableName()});
    if (q->IsEmpty()) {
        q->Close();
        return false;
    }
    // The whole row is copied before the query is closed; the rest of the method works from the
    // copy.
    const TkvTriggerCatalog c = KvTriggerReadCatalog(q);
    q->Close();
    cmbSchema->setCurrentText(c.Schema);
    cmbTableName->setCurrentText(c.Table);
    // Has to be set before txtWhen is filled below, because the condition is taken out of this
    // definition text.
    FServerDef = c.Definition;
    // Timing and events come from the type bits: names and conditions may hold any word.
    const TkvTriggerType type = KvDecodeTriggerType(c.Type);
    rdoBefore->setChecked(type.Timing == TkvTriggerDef::tmBefore);
    rdoAfter->setChecked(type.Timing == TkvTriggerDef::tmAfter);
    rdoInstead->setChecked(type.Timing == TkvTriggerDef::tmInstead);
    chkInsert->setChecked(type.Insert);
    chkUpdate->setChecked(type.Update);
    chkDelete->setChecked(type.Delete);
    chkTruncate->setChecked(type.Truncate);
    chkRow->setChecked(type.Row);
    chkConstraint->setChecked(c.Constraint);
    cmbRefSkm->setCurrentText(c.RefSchema);
    cmbRefTblNm->setCurrentText(c.RefTable);
    txtUpdCol->setText(KvTriggerUpdateColumnsText(c.UpdateColumns));
    txtWhen->setText(KvTriggerWhenText(FServerDef));
    cmbFncSkm->setCurrentText(c.FuncSchema);
    cmbFncNm->setCurrentText(c.FuncName);
    txtParam->setText(KvTriggerArgsText(c.Args));
    chkDeferrable->setChecked(c.Deferrable);
    rdoTran->setChecked(c.InitiallyDeferred);
    rdoSentence->setChecked(!c.InitiallyDeferred);
    // The form has no controls for these values. Definition passes them on unchanged, because
    // compiling drops and creates the trigger, and what is not written again would be lost.
    FOldTable = c.OldTable;
    FNewTable = c.NewTable;
    FEnabled = c.Enabled;
    FHasComment = c.HasComment;
    FComment = c.Comment;
    // Runs while the flag is still set, so step 8 does not empty the table name. Its other steps
    // may still tick or untick boxes, which is why the stored values are applied once more below.
    UpdateControls();
    // The constraint trigger rules of the form must not change what the server holds.
    chkRow->setChecked(type.Row);
    if (!type.Truncate && chkTruncate->isChecked())
        chkTruncate->setChecked(false);
    return true;
}

// Collects the state of the form for the script writer. Disabled controls are read like enabled
// ones, so a reference table or a deferral can be filled in while Constraint or Deferrable is
// false.
TkvTriggerDef TfrmTrigger::Definition() const
{
    TkvTriggerDef d;
    // A new trigger takes the name from the input field, a stored one keeps the name it was opened
    // with. NameTyped tells the writer which of the two it has.
    d.Name = IsNew() ? txtName->text() : ObjectName();
    d.NameTyped = IsNew();
    const QString defaultSchema = Owner() ? Owner()->dbsMain->Param(QStringLiteral("MetaDefSchema")) : QString();
    d.TableSchemaPrefix = GetSchemaPrefix(cmbSchema->currentText(), defaultSchema);
    d.Table = cmbTableName->currentText();
    d.Timing = rdoInstead->isChecked() && FDBVer >= kvInsteadOfTriggerVersion ? TkvTriggerDef::tmInstead
               : rdoAfter->isChecked()                           ? TkvTriggerDef::tmAfter
                                                                 : TkvTriggerDef::tmBefore;
    d.Insert = chkInsert->isChecked();
    d.Update = chkUpdate->isChecked();
    d.Delete = chkDelete->isChecked();
    d.Truncate = chkTruncate->isChecked();
    d.UpdateColumns = txtUpdCol->text();
    d.ForEachRow = chkRow->isChecked();
    d.WithInstead = FDBVer >= kvInsteadOfTriggerVersion;
    d.Constraint = chkConstraint->isChecked();
    d.RefSchema = cmbRefSkm->currentText();
    d.RefTable = cmbRefTblNm->currentText();
    d.Deferrable = chkDeferrable->isChecked();
    d.InitiallyDeferred = rdoTran->isChecked();
    d.OldTable = FOldTable;
    d.NewTable = FNewTable;
    d.Enabled = FEnabled;
    d.HasComment = FHasComment;
    d.Comment = FComment;
    d.When = txtWhen->text();
    d.FuncSchema = cmbFncSkm->currentText();
    d.FuncName = cmbFncNm->currentText();
    d.Args = KvTriggerArgsFromText(txtParam->text());
    // A script written without the table's schema names the function and the table of that
    // schema without it too.
    if (SourceMode == smText && d.TableSchemaPrefix.isEmpty()) {
        // With the table in schema "app" and no prefix written, a function in "app" loses its
        // schema too, while one in "util" keeps it. The script can then be run in another schema
        // without pointing back to the first.
        if (d.FuncSchema == cmbSchema->currentText())
            d.FuncSchema.clear();
        if (d.RefSchema == cmbSchema->currentText())
            d.RefSchema.clear();
    }
    return d;
}

QStringList TfrmTrigger::GetSourceCreate()
{
    return KvTriggerCreateSQL(Definition());
}

// A new trigger is not on the server yet, so there is nothing to drop and the script is empty.
QStringList TfrmTrigger::GetDropScript(bool Cascade)
{
    if (IsNew())
        return {};
    return KvTriggerDropSource(Schema(), TableName(), ObjectName(), Cascade);
}

// Takes the script from the page in front: the edited source as it stands, or the statements made
// from the form. On any other page, and for an emptied source, it returns true with Script
// untouched.
bool TfrmTrigger::GetCompileScript(QStringList &Script, TkvCompileTarget &Target)
{
    Q_UNUSED(Target);
    if (CurrentPage() == tabSource && txtSource) {
        // An emptied source changes nothing: the stored trigger is shown again.
        if (TrimWhite(txtSource->text()).isEmpty())
            return true;
        // Splitting at the line feed leaves the carriage return of a Windows line end: "A\r\nB"
        // gives "A\r" and "B", and the loop shortens the first to "A".
        Script = txtSource->text().split(QLatin1Char('\n'));
        for (QString &l : Script)
            if (l.endsWith(QLatin1Char('\r')))
                l.chop(1);
    } else if (CurrentPage() == tabDefine) {
        Script = GetSourceCreate();
    } else {
        return true;
    }
    // CREATE TRIGGER fails if the table already has a trigger of that name, so the drop comes
    // first. CompileTarget asks for all or nothing, which ties the two together.
    if (!IsNew())
        Script = KvTriggerDropSource(Schema(), TableName(), ObjectName(), false) + Script;
    return true;
}

QWidget *TfrmTrigger::NewObjectFocus() const
{
    return cmbTableName;
}

TkvCompileTarget TfrmTrigger::CompileTarget() const
{
    TkvCompileTarget t = TkvDefineForm::CompileTarget();
    // The old trigger is dropped first: a failure later must leave it in place.
    t.AllOrNothing = true;
    return t;
}

bool TfrmTrigger::CheckInput()
{
    // Shows the message first and then puts the focus on the control at fault. Its false result is
    // returned directly, so the checks stop at the first failure.
    auto fail = [](const QString &text, QWidget *focus) {
        ShowMsg(text, MB_ICONWARNING);
        focus->setFocus();
        return false;
    };
    // Source text is not checked here; the server judges it when it is run.
    if (CurrentPage() != tabDefine)
        return true;
    if (cmbTableName->currentText().trimmed().isEmpty())
        return fail(QString::fromUtf16(MsgNoTable), cmbTableName);
    if (!chkInsert->isChecked() && !chkUpdate->isChecked() && !chkDelete->isChecked() && !chkTruncate->isChecked())
        return fail(QString::fromUtf16(MsgNoEvent), chkInsert);
    // The reference is required only when the constraint box counts on this server; otherwise
    // UpdateControls has its fields disabled and the user could not fill them in.
    if (chkConstraint->isChecked() && FDBVer >= kvInsteadOfTriggerVersion) {
        if (cmbRefSkm->currentText().trimmed().isEmpty())
            return fail(NoSchemaText(), cmbRefSkm);
        if (cmbRefTblNm->currentText().trimmed().isEmpty())
            return fail(QString::fromUtf16(MsgNoRefTable), cmbRefTblNm);
    }
    if (cmbFncSkm->currentText().trimmed().isEmpty())
        return fail(NoSchemaText(), cmbFncSkm);
    if (cmbFncNm->currentText().trimmed().isEmpty())
        return fail(QString::fromUtf16(MsgNoFunction), cmbFncNm);
    return true;
}

QString TfrmTrigger::NewObjectTable() const
{
    // Two tables may have triggers of the same name, so the table belongs to the identity of the
    // new trigger. The text is trimmed, as it is for the test in CheckInput.
    return cmbTableName->currentText().trimmed();
}
