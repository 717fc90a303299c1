// The sequence window: its controls, loading from the catalogue, the compile's hooks and 加算.
#include "fseq.h"

#include "fmain.h"
#include "fobject.h"
#include "fseq_bulk.h"
#include "kvdb.h"
#include "kvdberror.h"
#include "kvmemo.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_text.h"
#include "rgrant.h"

#include <QAction>
#include <QBuffer>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

namespace {

const char16_t *const MsgNoTable = u"テーブルを選択して下さい。";
const char16_t *const MsgNoColumn = u"カラムを選択して下さい。";
const char16_t *const TextUnknown = u"(不明)";

// The largest signed 64-bit number, 2^63 - 1, kept as text because it goes straight into the edit
// box.
const QString kMaxBigint = QStringLiteral("9223372036854775807");

} // namespace

// Registers three ways in for sequences: opening a window, writing one object's script through a
// TfrmSeq, and the bulk writer, which is handed over as a separate function.
void KvRegisterSequenceWindow()
{
    KvRegisterObjectKind(
        otSequence,
        [](TfrmObject *Owner, const TkvObjectRequest &Request) -> QWidget * { return TfrmSeq::Open(Owner, Request); },
        [](TfrmObject *Owner, const TkvObjectRequest &Request) { return KvDefineScript<TfrmSeq>(Owner, Request); });
    KvRegisterBulkScriptWriter(otSequence, KvSeqBulkScripts);
}

TfrmSeq *TfrmSeq::Open(TfrmObject *Owner, const TkvObjectRequest &Request)
{
    return OpenWindow<TfrmSeq>(Owner, Request, Request.Id(), Request.OpenMode);
}

// The order of steps counts: actInc has to exist before CreateFormMenu lists it and before
// BuildControls makes it the default action of btnInc.
TfrmSeq::TfrmSeq(TfrmObject *AOwner, const TkvObjectRequest &Request, TSourceMode Mode)
    : TkvDefineForm(AOwner, Request.Id(), QStringLiteral("SEQUENCE"), QStringLiteral("SEQ"), Mode)
{
    setObjectName(QStringLiteral("frmSeq"));
    resize(761, 460);
    actCompile->setToolTip(QStringLiteral("現在の設定値を元にオブジェクトを作成・修正します。"));
    actRefresh->setToolTip(QStringLiteral("表示中の情報を変更前の状態に戻します。"));
    actDelete->setToolTip(QStringLiteral("オブジェクトを削除します。"));
    actExit->setToolTip(QStringLiteral("画面を閉じます。"));
    actInc = new QAction(QStringLiteral("加算(&I)"), this);
    actInc->setObjectName(QStringLiteral("actInc"));
    actInc->setToolTip(QStringLiteral("加算"));
    actInc->setStatusTip(QStringLiteral("SEQUENCEの現在値に増分値を加算します。"));
    connect(actInc, &QAction::triggered, this, KvGuarded([this] { actIncExecute(); }));
    // The window's menu, in the main menu bar while the window is active.
    CreateFormMenu(QStringLiteral("SEQUENCE(&O)"), {actCompile, actDelete, nullptr, actInc});
    BuildControls(AOwner);
    // Names keep the case they have (as the window base does when it starts): the texts are set
    // before that, and a window that only writes the script never starts.
    if (Option.UseLowerName) {
        txtName->SetCharCase(ecNormal);
        for (TkvComboBox *c : {cmbSchema, cmbTable, cmbColumn})
            c->SetCharCase(ecNormal);
    }
    // A window built only to write the script is never started: it takes its owner here.
    if (Mode == smText && AOwner)
        SetOwnerForm(AOwner);
}

TfrmSeq::~TfrmSeq() = default;

// Builds the controls with the values a new sequence starts from; LoadDefinition overwrites them
// for an existing one. The signal handlers are connected at the end, after the initial values are
// set, so building the page marks nothing as changed.
void TfrmSeq::BuildControls(TfrmObject *AOwner)
{
    // A new sequence's schema box lists the schemas it can go to.
    AddNameBar(AOwner, {.SchemaWidth = 120, .NameWidth = 160, .ListRows = 20});

    tabDefine = AddPage(QStringLiteral("tabDefine"), QStringLiteral("定義情報"));
    auto *panel = new QWidget(tabDefine);
    panel->setObjectName(QStringLiteral("pnlDefine"));
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    auto label = [panel](const QString &Text, const char *Name = nullptr) {
        auto *l = new QLabel(Text, panel);
        if (Name)
            l->setObjectName(QLatin1String(Name));
        return l;
    };
    // Minus allows a negative number. Bounds, increment and position of a sequence may be below
    // zero, its cache size may not.
    auto number = [panel](const char *Name, bool Minus, const QString &Text) {
        auto *e = new TkvNumEdit(panel);
        e->setObjectName(QLatin1String(Name));
        e->SetAllowMinus(Minus);
        e->setText(Text);
        e->setMinimumWidth(200);
        e->setAlignment(Qt::AlignRight);
        return e;
    };
    auto check = [panel](const char *Name, const QString &Text, bool Checked) {
        auto *c = new TkvCheckBox(panel);
        c->setObjectName(QLatin1String(Name));
        c->setText(Text);
        c->setChecked(Checked);
        return c;
    };
    // Boxes start out forcing lower case; the constructor lifts that afterwards when
    // Option.UseLowerName is set. They are editable, so a name can be typed without opening the
    // list.
    auto combo = [panel](const char *Name) {
        auto *c = new TkvComboBox(panel);
        c->setObjectName(QLatin1String(Name));
        c->setEditable(true);
        c->SetCharCase(ecLowerCase);
        c->setMaxVisibleItems(20);
        c->setMinimumWidth(160);
        return c;
    };

    lblCurrent = label(QStringLiteral("現 在 値"), "lblCurrent");
    pnlCurrent = new QLabel(QString::fromUtf16(TextUnknown), panel);
    pnlCurrent->setObjectName(QStringLiteral("pnlCurrent"));
    pnlCurrent->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnlCurrent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pnlCurrent->setMinimumWidth(200);
    pnlCurrent->setTextInteractionFlags(Qt::TextSelectableByMouse);
    btnInc = new QToolButton(panel);
    btnInc->setObjectName(QStringLiteral("btnInc"));
    btnInc->setDefaultAction(actInc);
    grid->addWidget(lblCurrent, 0, 0);
    grid->addWidget(pnlCurrent, 0, 1);
    grid->addWidget(btnInc, 0, 2, Qt::AlignLeft);

    // One box with two meanings: the start value of a new sequence, the last number of an existing
    // one. ChangedIsNew switches the label and Definition() reads the box accordingly.
    lblLastNo = label(QStringLiteral("最終番号"), "lblLastNo");
    txtLastNo = number("txtLastNo", true, QStringLiteral("1"));
    grid->addWidget(lblLastNo, 1, 0);
    grid->addWidget(txtLastNo, 1, 1);

    txtMin = number("txtMin", true, QStringLiteral("1"));
    chkNoMin = check("chkNoMin", QStringLiteral("NoMinValue"), true);
    grid->addWidget(label(QStringLiteral("範囲(最小)")), 2, 0);
    grid->addWidget(txtMin, 2, 1);
    grid->addWidget(chkNoMin, 2, 2);

    txtMax = number("txtMax", true, kMaxBigint);
    chkNomax = check("chkNomax", QStringLiteral("NoMaxValue"), true);
    grid->addWidget(label(QStringLiteral("　　(最大)")), 3, 0);
    grid->addWidget(txtMax, 3, 1);
    grid->addWidget(chkNomax, 3, 2);

    txtInc = number("txtInc", true, QStringLiteral("1"));
    grid->addWidget(label(QStringLiteral("増　　分")), 4, 0);
    grid->addWidget(txtInc, 4, 1);

    chkCycle = check("chkCycle", QStringLiteral("繰り返し"), false);
    grid->addWidget(chkCycle, 5, 1);

    txtCache = number("txtCache", false, QStringLiteral("1"));
    grid->addWidget(label(QStringLiteral("キャッシュサイズ")), 6, 0);
    grid->addWidget(txtCache, 6, 1);

    lblOwned = label(QStringLiteral("関連付け"), "lblOwned");
    cmbTable = combo("cmbTable");
    cmbColumn = combo("cmbColumn");
    chkOwned = check("chkOwned", QStringLiteral("NONE"), true);
    auto *owned = new QHBoxLayout;
    owned->addWidget(cmbTable, 1);
    owned->addWidget(cmbColumn, 1);
    grid->addWidget(lblOwned, 7, 0);
    grid->addLayout(owned, 7, 1, 1, 2);
    grid->addWidget(chkOwned, 7, 3);
    grid->setColumnStretch(4, 1);
    grid->setRowStretch(8, 1);
    PageLayout(tabDefine)->addWidget(panel, 1);

    AddSourcePage(true);
    AddGrantPage();
    AddCrossPage();

    // Lists filled on drop-down.
    cmbSchema->OnDropDown = [this] {
        QStringList schemas;
        if (Owner())
            Owner()->GetSchemaInfo(schemas, false);
        const QString text = cmbSchema->currentText();
        // Clearing and refilling the box emits currentTextChanged, which for a new sequence would
        // empty the table and column boxes. FLoading keeps the handler quiet, and its former value
        // is put back in case a load is already under way. The typed text survives the refill.
        const bool loading = FLoading;
        FLoading = true;
        cmbSchema->clear();
        cmbSchema->addItems(schemas);
        cmbSchema->setCurrentText(text);
        FLoading = loading;
    };
    cmbTable->OnDropDown = [this] { LoadTableList(); };
    cmbColumn->OnDropDown = [this] { LoadColumnList(); };

    // Change marks (nothing while loading).
    for (TkvNumEdit *e : {txtLastNo, txtMin, txtMax, txtInc, txtCache})
        connect(e, &QLineEdit::textEdited, this, [this] { Changed(); });
    connect(txtName, &QLineEdit::textEdited, this, [this] { Changed(); });
    connect(chkCycle, &QAbstractButton::clicked, this, KvGuarded([this] { Changed(); }));
    // These boxes use toggled, which also fires on setChecked: the edit boxes are enabled or
    // disabled along with the state even when a load changes it. Changed() does nothing during
    // that load.
    for (TkvCheckBox *c : {chkNoMin, chkNomax, chkOwned})
        connect(c, &QAbstractButton::toggled, this, KvGuarded([this] {
                    UpdateEnabling();
                    Changed();
                }));
    connect(cmbSchema, &QComboBox::currentTextChanged, this, KvGuarded([this] {
                if (FLoading || !IsNew())
                    return;
                // Another schema has other tables.
                FLoading = true;
                cmbTable->setCurrentText(QString());
                cmbColumn->setCurrentText(QString());
                FLoading = false;
                Changed();
            }));
    // A column belongs to its table, so another table empties the column box before its list is
    // read again. FLoading is set just around the emptying, so that step does not call Changed() a
    // second time.
    connect(cmbTable, &QComboBox::currentTextChanged, this, KvGuarded([this] {
                if (FLoading)
                    return;
                FLoading = true;
                cmbColumn->setCurrentText(QString());
                FLoading = false;
                LoadColumnList();
                Changed();
            }));
    connect(cmbColumn, &QComboBox::currentTextChanged, this, KvGuarded([this] { Changed(); }));
}

// Common end of the change handlers. It ignores changes made while loading and those in a window
// that is not in smShow mode, such as one built to write a script.
void TfrmSeq::Changed()
{
    if (FLoading || SourceMode != smShow)
        return;
    SetModified(true);
    UpdateCommands();
}

// A ticked NoMinValue, NoMaxValue or NONE box disables the fields it replaces; their text stays
// and comes back into use when the box is unticked.
void TfrmSeq::UpdateEnabling()
{
    txtMin->setEnabled(!chkNoMin->isChecked());
    txtMax->setEnabled(!chkNomax->isChecked());
    cmbTable->setEnabled(!chkOwned->isChecked());
    cmbColumn->setEnabled(!chkOwned->isChecked());
}

QString TfrmSeq::Qualified() const
{
    return KvSeqQualifiedName(Schema(), ObjectName());
}

// The name bar is open for a new sequence alone. The current value and its step button are hidden
// then, as there is no sequence to ask yet.
void TfrmSeq::ChangedIsNew()
{
    TkvDefineForm::ChangedIsNew();
    const bool isNew = IsNew();
    lblLastNo->setText(isNew ? QStringLiteral("初 期 値") : QStringLiteral("最終番号"));
    pnlName->setEnabled(isNew);
    for (QWidget *w : std::initializer_list<QWidget *>{lblCurrent, pnlCurrent, btnInc})
        w->setVisible(!isNew);
}

void TfrmSeq::UpdateCommands()
{
    TkvDefineForm::UpdateCommands();
    const bool shown = SourceMode == smShow;
    // Compiling is possible without a change mark in two cases: on the source page, whose text is
    // run as it stands, and when privileges were changed on the grant page.
    actCompile->setEnabled(shown && (Modified() || (tabSource && CurrentPage() == tabSource) ||
                                     (fraGrant && fraGrant->IsChanged())));
    // Stepping reloads the window, which would throw away unsaved input, so it is blocked while
    // there is any.
    actInc->setEnabled(shown && !Modified() && !IsNew());
}

// The compile command depends on which page is in front, so it has to be worked out again at each
// page change.
void TfrmSeq::PageShown(QWidget *Page)
{
    Q_UNUSED(Page);
    UpdateCommands();
}

// g_blnNextVal is one flag for the whole program, not one per sequence. It can be true because
// another sequence was stepped; currval then fails for this one, and the caught error leaves the
// "unknown" text in place.
QString TfrmSeq::ReadCurrentValue()
{
    // currval answers only once this session has stepped or set the sequence.
    if (SourceMode != smShow || !g_blnNextVal)
        return QString::fromUtf16(TextUnknown);
    QString value = QString::fromUtf16(TextUnknown);
    try {
        TkvQuery *q = Owner()->OpenSQL(KvSeqCurrvalSQL(), {Qualified()});
        if (!q->IsEmpty())
            value = q->AsString(0);
        q->Close();
    } catch (const EkvDBError &) {
        // Not known in this session (the sequence made again elsewhere): the panel says so.
    }
    return value;
}

// Reads the catalogue row, the position and the owning column into the controls, then saves the
// controls as the baseline for later comparison. Returns false when the sequence no longer exists,
// before any control has been touched.
bool TfrmSeq::LoadDefinition()
{
    FLoading = true;
    // Clears FLoading on every way out, including the early return and an exception from a query.
    // Left set, it would make Changed() ignore all later input.
    struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done{FLoading};
    if (!IsNew() && Owner()) {
        const int version = Owner()->dbsMain->ServerVersion();
        TkvQuery *q = Owner()->OpenSQL(KvSeqDefinitionSQL(version, Qualified()), {Schema(), ObjectName()});
        if (q->IsEmpty()) {
            q->Close();
            return false;
        }
        TkvSeqCatalog c;
        KvSeqReadDefinition(q, 0, c);
        q->Close();
        // The position is the sequence relation's own.
        q = Owner()->OpenSQL(KvSeqPositionSQL(Qualified()));
        // Without a position row the start value stands in and the sequence counts as not yet
        // called.
        c.LastValue = q->IsEmpty() ? c.Start : q->AsString(0).trimmed();
        c.IsCalled = !q->IsEmpty() && q->AsString(1) == QLatin1String("t");
        q->Close();
        const TkvSeqDef d = KvSeqStoredDef(c, Schema(), ObjectName(), QString(), version);
        // Start, data type, the unlogged flag and the position as read have no editable control
        // for an existing sequence. They are kept in fields so that Definition() can put them back
        // into a script.
        FStart = d.Start;
        FDataType = d.DataType;
        FUnlogged = d.Unlogged;
        FLastValue = d.LastValue;
        FIsCalled = d.IsCalled;
        const QString oid = c.Oid;

        txtLastNo->setText(FLastValue);
        txtMin->setText(d.Min);
        txtMax->setText(d.Max);
        txtInc->setText(d.Inc);
        chkCycle->setChecked(d.Cycle);
        txtCache->setText(d.Cache);
        chkNomax->setChecked(d.NoMax);
        chkNoMin->setChecked(d.NoMin);
        pnlCurrent->setText(ReadCurrentValue());

        cmbTable->clear();
        cmbColumn->clear();
        cmbTable->setCurrentText(QString());
        cmbColumn->setCurrentText(QString());
        // Starts from "no owner" and unticks the box just when an owning column is found. A
        // failing query therefore leaves the NONE state instead of the table of an earlier load.
        chkOwned->setChecked(true);
        FOwnedSchema.clear();
        try {
            q = Owner()->OpenSQL(KvSeqOwnerSQL(), {oid});
            if (!q->IsEmpty()) {
                FOwnedSchema = q->AsString(0);
                cmbTable->setCurrentText(q->AsString(1).trimmed());
                cmbColumn->setCurrentText(q->AsString(2).trimmed());
                chkOwned->setChecked(false);
            }
            q->Close();
        } catch (const EkvDBError &) {
            // The owning column is shown when it can be read; the sequence is shown either way.
        }
    } else {
        // PostgreSQL's default type for a sequence; the window offers no control to choose
        // another.
        FDataType = QStringLiteral("bigint");
    }
    UpdateEnabling();
    // Must follow all the assignments above. These saved values are what SavedDefinition() returns
    // and what IsChanged() compares with; saving earlier would make loaded values look like user
    // changes.
    for (TkvStrEdit *e : std::initializer_list<TkvStrEdit *>{txtLastNo, txtMin, txtMax, txtInc, txtCache})
        e->Save();
    for (TkvCheckBox *c : {chkCycle, chkNomax, chkNoMin, chkOwned})
        c->Save();
    cmbTable->Save();
    cmbColumn->Save();
    return true;
}

// Gathers the window's state into one plain value, from which both the CREATE and the ALTER
// statements are made. Visible values come from the controls, the others from the fields
// LoadDefinition filled.
TkvSeqDef TfrmSeq::Definition() const
{
    TkvSeqDef d;
    d.Schema = Schema();
    d.Name = ObjectName();
    const QString defaultSchema = Owner() ? Owner()->dbsMain->Param(QStringLiteral("MetaDefSchema")) : QString();
    // The prefix stays empty when GetSchemaPrefix returns nothing for this schema and the
    // connection's default schema; otherwise it is the quoted schema and a dot.
    if (!GetSchemaPrefix(Schema(), defaultSchema).isEmpty())
        d.CreatePrefix = KvQuoteName(Schema()) + QLatin1Char('.');
    d.DataType = FDataType;
    d.Unlogged = FUnlogged;
    // For an existing sequence txtLastNo holds the position, so the start value must come from
    // FStart.
    d.Start = IsNew() ? txtLastNo->text().trimmed() : FStart;
    d.Min = txtMin->text().trimmed();
    d.Max = txtMax->text().trimmed();
    d.Inc = txtInc->text().trimmed();
    d.Cache = txtCache->text().trimmed();
    d.NoMin = chkNoMin->isChecked();
    d.NoMax = chkNomax->isChecked();
    d.Cycle = chkCycle->isChecked();
    d.OwnedNone = chkOwned->isChecked();
    d.Table = cmbTable->currentText().trimmed();
    d.Column = cmbColumn->currentText().trimmed();
    // A table chosen here is one of the sequence's own schema.
    d.OwnedSchema = cmbTable->IsChanged() || FOwnedSchema.isEmpty() ? Schema() : FOwnedSchema;
    // A fresh sequence has its last value at the start and is not called yet. With start 1, last
    // value 1 and not called this is false; last value 1 but called, or last value 5, makes it
    // true.
    d.WritePosition = !IsNew() && (FIsCalled || FLastValue != FStart);
    d.LastValue = FLastValue;
    d.IsCalled = FIsCalled;
    d.LastNo = txtLastNo->text().trimmed();
    return d;
}

// Starts from Definition() and replaces the values that can be edited by their saved ones. Fields
// without a saved value are thus equal on both sides, and KvSeqAlterSQL sees just what the user
// changed. A new editable property needs a line here as well.
TkvSeqDef TfrmSeq::SavedDefinition() const
{
    TkvSeqDef d = Definition();
    d.Min = txtMin->SaveValue().trimmed();
    d.Max = txtMax->SaveValue().trimmed();
    d.Inc = txtInc->SaveValue().trimmed();
    d.Cache = txtCache->SaveValue().trimmed();
    d.NoMin = chkNoMin->SaveValue() == Qt::Checked;
    d.NoMax = chkNomax->SaveValue() == Qt::Checked;
    d.Cycle = chkCycle->SaveValue() == Qt::Checked;
    d.OwnedNone = chkOwned->SaveValue() == Qt::Checked;
    d.Table = cmbTable->SaveValue().trimmed();
    d.Column = cmbColumn->SaveValue().trimmed();
    // Ignores whether the table box was changed, unlike Definition(). If the stored owner is table
    // t of schema x and another table is chosen, this side still says x while the other says the
    // sequence's schema.
    d.OwnedSchema = FOwnedSchema.isEmpty() ? Schema() : FOwnedSchema;
    d.LastNo = txtLastNo->SaveValue().trimmed();
    return d;
}

bool TfrmSeq::NeedsRecreate() const
{
    return IsNew() || SourceMode == smText || (tabSource && CurrentPage() == tabSource);
}

QStringList TfrmSeq::GetSourceCreate()
{
    return KvSeqCreateSQL(Definition());
}

// Appends to S and leaves what is already in it; the old state goes first, the new one second.
void TfrmSeq::GetSourceAlter(QStringList &S) const
{
    S << KvSeqAlterSQL(SavedDefinition(), Definition());
}

void TfrmSeq::GetSourceDrop(QStringList &S) const
{
    S << KvSeqDropSQL(Schema(), ObjectName());
}

// Cascade has no effect on the statement for a sequence. A new sequence has nothing to drop and
// gives an empty script.
QStringList TfrmSeq::GetDropScript(bool Cascade)
{
    Q_UNUSED(Cascade);
    if (IsNew())
        return {};
    QStringList s;
    GetSourceDrop(s);
    return s;
}

// Checks the owning column, and that just on the definition page with NONE unticked, since the
// other pages do not use these boxes. The first box that fails gets the message and the focus,
// table before column.
bool TfrmSeq::CheckInput()
{
    if (CurrentPage() != tabDefine || chkOwned->isChecked())
        return true;
    auto fail = [](const char16_t *Text, QWidget *Box) {
        ShowMsg(QString::fromUtf16(Text), MB_ICONWARNING);
        Box->setFocus();
        return false;
    };
    if (cmbTable->IsNull())
        return fail(MsgNoTable, cmbTable);
    if (cmbColumn->IsNull())
        return fail(MsgNoColumn, cmbColumn);
    return true;
}

TkvCompileTarget TfrmSeq::CompileTarget() const
{
    TkvCompileTarget t = TkvDefineForm::CompileTarget();
    // Every step stands or falls with the others: a failure leaves the sequence as it was.
    t.AllOrNothing = true;
    return t;
}

// Chooses by state and page: CREATE for a new sequence; DROP plus the edited text on the source
// page; nothing for the other pages; ALTER, perhaps followed by setval, on the definition page.
// Work that must wait until statements have run is handed over in Target as callbacks.
bool TfrmSeq::GetCompileScript(QStringList &Script, TkvCompileTarget &Target)
{
    // Reset for each compile, or a setval from an earlier one would make AfterCompile raise the
    // session flag again.
    FSetvalRan = false;
    if (IsNew()) {
        // The CREATE's START is the first number handed out: nothing is set after it.
        Script = GetSourceCreate();
        return true;
    }
    if (tabSource && CurrentPage() == tabSource && txtSource) {
        // An emptied source changes nothing: the stored sequence is shown again.
        if (TrimWhite(txtSource->text()).isEmpty())
            return true;
        // The DROP goes in front because the text creates a sequence of the same name again.
        GetSourceDrop(Script);
        // Splits on LF and removes a trailing CR, so "a\r\nb" gives the lines "a" and "b" with no
        // stray CR in the statements.
        for (QString line : txtSource->text().split(QLatin1Char('\n'))) {
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            Script << line;
        }
        // The sequence made again from the text gets back its comment and privileges, unless the
        // text set them itself.
        const QStringList grants = KvObjectGrantLines(Owner(), Schema(), ObjectName(), QStringLiteral("SEQUENCE"));
        TkvQuery *q = Owner()->OpenSQL(
            QStringLiteral("SELECT obj_description(CAST(CAST(:SEQ AS regclass) AS oid), 'pg_class')"), {Qualified()});
        const QString comment = q->IsEmpty() ? QString() : q->AsString(0);
        // Kept apart from the text, because AsString alone does not tell a missing comment from a
        // stored one.
        const bool hasComment = !q->IsEmpty() && !q->Value(0).isNull();
        q->Close();
        const QString seq = Qualified();
        // Runs after this method has returned, so the values are captured by copy; references to
        // these locals would dangle. It returns further lines to run, possibly none.
        Target.AfterScript = [this, grants, comment, hasComment, seq] {
            TkvQuery *r = Owner()->OpenSQL(
                QStringLiteral("SELECT C.relacl IS NULL, obj_description(C.oid, 'pg_class') IS NULL FROM pg_class C "
                               "WHERE C.oid = to_regclass(:SEQ) AND C.relkind = 'S'"),
                {seq});
            // to_regclass gives NULL for an unknown name instead of an error. If the text created
            // the sequence under another name, or something else now has this name, no row is
            // found and nothing is restored.
            const bool found = !r->IsEmpty();
            const bool noAcl = found && r->Value(0).toBool();
            const bool noComment = found && r->Value(1).toBool();
            r->Close();
            QStringList again;
            // Restored just when the old sequence had a comment and the new one has none, so a
            // COMMENT in the edited text wins. The privileges follow the same rule by way of
            // relacl.
            if (noComment && hasComment)
                again << QStringLiteral("COMMENT ON SEQUENCE ") + seq + QStringLiteral(" IS ") + QuoteLiteral(comment)
                      << QStringLiteral(";");
            if (noAcl)
                again << grants;
            return again;
        };
        return true;
    }
    if (CurrentPage() != tabDefine)
        return true; // the privilege page's changes alone
    GetSourceAlter(Script);
    // A changed last number is set in the same transaction: the sequence, its privileges, its
    // comment and the defaults that call it stay.
    if (txtLastNo->IsChanged()) {
        const QString seq = Qualified(), value = txtLastNo->text().trimmed();
        // The name and number are captured by copy, as the step runs later. FSetvalRan is set
        // after the query, so a setval that fails with an exception does not count as done.
        Target.AfterSteps = [this, seq, value] {
            TkvQuery *q = Owner()->OpenSQL(KvSeqSetvalSQL(), {seq, value});
            q->Close();
            FSetvalRan = true;
        };
    }
    return true;
}

// The step itself just notes in FSetvalRan that it ran; the program-wide flag, which
// ReadCurrentValue tests before it asks for currval, is raised here.
bool TfrmSeq::AfterCompile(bool WasNew)
{
    Q_UNUSED(WasNew);
    // The session has set the sequence: its current value is known from now on.
    if (FSetvalRan)
        g_blnNextVal = true;
    return true;
}

// Takes a number from the sequence for good: PostgreSQL does not give back a nextval, even on
// rollback. The conditions repeat those of UpdateCommands, so a call from elsewhere cannot discard
// input.
void TfrmSeq::actIncExecute()
{
    if (IsNew() || Modified() || !Owner())
        return;
    TkvQuery *q = Owner()->OpenSQL(KvSeqNextvalSQL(), {Qualified()});
    q->Close();
    // Has to be set before LoadAll, whose reading of the definition would otherwise show the
    // current value as unknown.
    g_blnNextVal = true;
    LoadAll();
}

// Reads the list anew at each drop-down, so it follows the schema chosen for a new sequence. An
// existing sequence uses its own schema.
void TfrmSeq::LoadTableList()
{
    if (!Owner())
        return;
    QStringList items;
    {
        // The inner block ends the wait cursor once the rows are read, before the box is refilled.
        TkvWaitCursor wait;
        TkvQuery *q = Owner()->OpenSQL(QStringLiteral("SELECT tablename FROM PG_TABLES WHERE schemaname = :SCHEMA ORDER BY 1"),
                                       {IsNew() ? ChosenSchema(cmbSchema->currentText().trimmed()) : Schema()});
        for (q->First(); !q->Eof(); q->Next())
            items << q->AsString(0).trimmed();
        q->Close();
    }
    // Same refill as in the schema box: without FLoading, clearing the table box would run its
    // handler, which empties the column box.
    const QString text = cmbTable->currentText();
    const bool loading = FLoading;
    FLoading = true;
    cmbTable->clear();
    cmbTable->addItems(items);
    cmbTable->setCurrentText(text);
    FLoading = loading;
}

// Called on drop-down and from the table box's handler, so it takes the table's name as it stands
// in the box at that moment. An unknown or half-typed name finds no rows and leaves the list
// empty.
void TfrmSeq::LoadColumnList()
{
    if (!Owner())
        return;
    QStringList items;
    {
        TkvWaitCursor wait;
        // Relation kinds r and p are ordinary and partitioned tables, so views are left out.
        // Positive attnum excludes system columns such as ctid, and dropped columns, which keep a
        // row in pg_attribute, are filtered out. The order is that of the table's definition.
        TkvQuery *q = Owner()->OpenSQL(
            QStringLiteral("SELECT A.attname FROM   pg_class C LEFT JOIN pg_namespace N ON C.relnamespace = N.oid "
                           "LEFT JOIN pg_attribute A ON C.oid = A.attrelid WHERE  C.relkind IN ('r', 'p') "
                           "AND    N.nspname = :SCHEMA AND    C.relname = :TABLE AND    A.attnum > 0 "
                           "AND    A.attisdropped = False ORDER  BY A.attnum"),
            {IsNew() ? ChosenSchema(cmbSchema->currentText().trimmed()) : Schema(), cmbTable->currentText().trimmed()});
        for (q->First(); !q->Eof(); q->Next())
            items << q->AsString(0).trimmed();
        q->Close();
    }
    const QString text = cmbColumn->currentText();
    // The former value is restored rather than false, so that a caller that is itself loading
    // stays protected until it has finished.
    const bool loading = FLoading;
    FLoading = true;
    cmbColumn->clear();
    cmbColumn->addItems(items);
    cmbColumn->setCurrentText(text);
    FLoading = loading;
}
