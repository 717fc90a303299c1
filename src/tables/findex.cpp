#include "findex.h"
#include "kvform_toast.h"

#include "findex_read.h"

#include "fmain.h"
#include "fobject.h"
#include "fprint.h"
#include "kvdb.h"
#include "kvdberror.h"
#include "kvmemo.h"
#include "kvscript_names.h"
#include "kvsession_scope.h"
#include "kvstdctl.h"
#include "kvsub_catalogsql.h"
#include "kvsub_files.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvwait.h"
#include "rstorage.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const char16_t *const kIndexTypes[] = {u"テーブル索引", u"ファンクション索引"};

// The key of a list box for Enter, Delete and double click.
class TkvKeyFilter : public QObject {
public:
    TkvKeyFilter(QObject *Parent, int Key, std::function<void()> Action)
        : QObject(Parent), FKey(Key), FAction(std::move(Action)) {}

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(e)->key();
            if (key == FKey || (FKey == Qt::Key_Return && key == Qt::Key_Enter)) {
                FAction();
                return true;
            }
        }
        return QObject::eventFilter(o, e);
    }

private:
    int FKey;
    std::function<void()> FAction;
};

// Runs an action whenever a widget changes its size.
class TkvResizeWatch : public QObject {
public:
    TkvResizeWatch(QObject *Parent, std::function<void()> Action) : QObject(Parent), FAction(std::move(Action)) {}

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Resize)
            FAction();
        return QObject::eventFilter(o, e);
    }

private:
    std::function<void()> FAction;
};

// The schema the connection writes without a prefix.
QString defaultSchema(TfrmObject *Owner)
{
    return Owner ? Owner->dbsMain->Param(QStringLiteral("MetaDefSchema")) : QString();
}

QStringList listTexts(const QListWidget *List)
{
    QStringList t;
    for (int i = 0; i < List->count(); ++i)
        t << List->item(i)->text();
    return t;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Registration

void KvRegisterIndexWindow()
{
    KvRegisterObjectKind(
        otIndex, [](TfrmObject *Owner, const TkvObjectRequest &Request) -> QWidget * { return TfrmIndex::Open(Owner, Request); },
        [](TfrmObject *Owner, const TkvObjectRequest &Request) { return KvDefineScript<TfrmIndex>(Owner, Request); });
    KvRegisterBulkScriptWriter(otIndex, KvIndexBulkScripts);
}

TfrmIndex *TfrmIndex::Open(TfrmObject *Owner, const TkvObjectRequest &Request)
{
    return OpenWindow<TfrmIndex>(Owner, Request, Request.Id(),
                                 Request.OpenMode == omData ? omDefine : Request.OpenMode);
}

QString TfrmIndex::IndexTypeText(int Kind)
{
    return QString::fromUtf16(kIndexTypes[Kind == 1 ? 1 : 0]);
}

TfrmIndex::TfrmIndex(TfrmObject *AOwner, const TkvObjectRequest &Request, TSourceMode Mode)
    : TkvDefineForm(AOwner, Request.Id(), QStringLiteral("INDEX"), QStringLiteral("INDEX"), Mode),
      FDBVer(AOwner ? AOwner->DBVer : 0)
{
    setObjectName(QStringLiteral("frmIndex"));
    resize(690, 384);
    KvSetToastWindow(this, false);

    // Output commands between compile and delete.
    actOutput = new QAction(QStringLiteral("出力(&P)"), this);
    actOutput->setObjectName(QStringLiteral("actOutput"));
    actPrint = new QAction(QStringLiteral("印刷(&P)"), this);
    actPrint->setObjectName(QStringLiteral("actPrint"));
    actSave = new QAction(QStringLiteral("ファイル保存(&S)"), this);
    actSave->setObjectName(QStringLiteral("actSave"));
    if (IkvMainWindow *main = KvMainWindow()) {
        actOutput->setIcon(main->ImageIcon(36));
        actPrint->setIcon(main->ImageIcon(98));
        actSave->setIcon(main->ImageIcon(18));
    }
    mnuOutput = new QMenu(this);
    mnuOutput->addAction(actPrint);
    mnuOutput->addAction(actSave);
    actOutput->setMenu(mnuOutput);
    tolCmd->insertAction(actDelete, actOutput);
    if (auto *b = qobject_cast<QToolButton *>(tolCmd->widgetForAction(actOutput)))
        b->setPopupMode(QToolButton::InstantPopup);
    connect(actPrint, &QAction::triggered, this, KvGuarded([this] { Print(); }));
    connect(actSave, &QAction::triggered, this, KvGuarded([this] { SaveScript(); }));
    // The window's menu, in the main menu bar while the window is active.
    CreateFormMenu(QStringLiteral("INDEX(&O)"), {actCompile, actDelete, nullptr, actPrint, actSave});

    AddNameBar(AOwner, {.SchemaWidth = 120, .NameWidth = 160});

    // Definition page.
    tabDefine = AddPage(QStringLiteral("tabDefine"), QStringLiteral("定義情報"));
    auto *def = PageLayout(tabDefine);
    auto *tableRow = new QHBoxLayout;
    lblTableName = new QLabel(QStringLiteral("テーブル"), tabDefine);
    tableRow->addWidget(lblTableName);
    cmbTableOwner = new TkvComboBox(tabDefine);
    cmbTableOwner->setObjectName(QStringLiteral("cmbTableOwner"));
    cmbTableOwner->setEditable(true);
    cmbTableOwner->setEnabled(false);
    cmbTableOwner->setMinimumWidth(120);
    tableRow->addWidget(cmbTableOwner);
    cmbTableName = new TkvComboBox(tabDefine);
    cmbTableName->setObjectName(QStringLiteral("cmbTableName"));
    cmbTableName->setEditable(true);
    // The table is chosen from the catalogue's names and keeps their case.
    cmbTableName->setMinimumWidth(200);
    tableRow->addWidget(cmbTableName, 1);
    def->addLayout(tableRow);
    auto *typeRow = new QHBoxLayout;
    lblType = new QLabel(QStringLiteral("タイプ"), tabDefine);
    typeRow->addWidget(lblType);
    cmbIndexType = new TkvComboBox(tabDefine);
    cmbIndexType->setObjectName(QStringLiteral("cmbIndexType"));
    cmbIndexType->setMinimumWidth(160);
    typeRow->addWidget(cmbIndexType);
    chkUnique = new TkvCheckBox(tabDefine);
    chkUnique->setObjectName(QStringLiteral("chkUnique"));
    chkUnique->setText(QStringLiteral("重複不可"));
    typeRow->addWidget(chkUnique);
    chkHash = new TkvCheckBox(tabDefine);
    chkHash->setObjectName(QStringLiteral("chkHash"));
    chkHash->setText(QStringLiteral("ハッシュ"));
    typeRow->addWidget(chkHash);
    typeRow->addStretch(1);
    def->addLayout(typeRow);
    lblFixed = new QLabel(tabDefine);
    lblFixed->setObjectName(QStringLiteral("lblFixed"));
    lblFixed->setWordWrap(true);
    lblFixed->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    // The link to the owning constraint answers a click, its letter, and Enter or Space once Tab
    // has reached it: all open the constraint alike.
    const auto openConstraint = [this] { KvGuard([this] { OpenConstraint(); }); };
    connect(lblFixed, &QLabel::linkActivated, this, openConstraint);
    keyConstraint = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_K), this, openConstraint, Qt::WidgetWithChildrenShortcut);
    keyConstraint->setEnabled(false);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})
        new QShortcut(QKeySequence(key), lblFixed, openConstraint, Qt::WidgetShortcut);
    lblFixed->hide();
    def->addWidget(lblFixed);

    pagIndexType = new QStackedWidget(tabDefine);
    pagIndexType->setObjectName(QStringLiteral("pagIndexType"));
    tabNormal = new QWidget;
    tabNormal->setObjectName(QStringLiteral("tabNormal"));
    auto *normal = new QVBoxLayout(tabNormal);
    normal->setContentsMargins(0, 0, 0, 0);
    pnlNormalBody = new QWidget(tabNormal);
    pnlNormalBody->setObjectName(QStringLiteral("pnlNormalBody"));
    lblIdxCol = new QLabel(QStringLiteral("インデックスの列"), pnlNormalBody);
    lblTabCol = new QLabel(QStringLiteral("テーブルの列"), pnlNormalBody);
    lstIdxCol = new TkvListBox(pnlNormalBody);
    lstIdxCol->setObjectName(QStringLiteral("lstIdxCol"));
    lstIdxCol->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstTabCol = new TkvListBox(pnlNormalBody);
    lstTabCol->setObjectName(QStringLiteral("lstTabCol"));
    lstTabCol->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto *tolInsDel = new QWidget(pnlNormalBody);
    tolInsDel->setObjectName(QStringLiteral("tolInsDel"));
    auto *insDel = new QVBoxLayout(tolInsDel);
    insDel->setContentsMargins(0, 0, 0, 0);
    btnIns = new QToolButton(tolInsDel);
    btnIns->setObjectName(QStringLiteral("btnIns"));
    btnIns->setToolTip(QStringLiteral("追加"));
    btnIns->setText(QStringLiteral("←"));
    btnDel = new QToolButton(tolInsDel);
    btnDel->setObjectName(QStringLiteral("btnDel"));
    btnDel->setToolTip(QStringLiteral("削除"));
    btnDel->setText(QStringLiteral("→"));
    if (IkvMainWindow *main = KvMainWindow()) {
        btnIns->setIcon(main->ImageIcon(32));
        btnDel->setIcon(main->ImageIcon(33));
    }
    insDel->addWidget(btnIns);
    insDel->addWidget(btnDel);
    normal->addWidget(pnlNormalBody, 1);
    pnlNormalBody->installEventFilter(new TkvResizeWatch(this, [this] { LayoutNormalBody(); }));
    pagIndexType->addWidget(tabNormal);
    tabFunc = new QWidget;
    tabFunc->setObjectName(QStringLiteral("tabFunc"));
    auto *func = new QVBoxLayout(tabFunc);
    func->setContentsMargins(0, 0, 0, 0);
    txtFunc = new TkvMemo(tabFunc);
    txtFunc->setObjectName(QStringLiteral("txtFunc"));
    func->addWidget(txtFunc);
    pagIndexType->addWidget(tabFunc);
    def->addWidget(pagIndexType, 1);

    AddSourcePage();
    tabStorage = AddPage(QStringLiteral("tabStorage"), QStringLiteral("領域情報"));
    fraStorage = new TfraStorage(this, tabStorage);
    PageLayout(tabStorage)->addWidget(fraStorage);
    // Of the storage settings an index has only its tablespace.
    fraStorage->pnlStorageType->hide();

    connect(btnIns, &QToolButton::clicked, this, KvGuarded([this] { btnInsClick(); }));
    connect(btnDel, &QToolButton::clicked, this, KvGuarded([this] { btnDelClick(); }));
    connect(lstTabCol, &QListWidget::itemDoubleClicked, this, [this] { btnInsClick(); });
    connect(lstIdxCol, &QListWidget::itemDoubleClicked, this, [this] { btnDelClick(); });
    lstTabCol->installEventFilter(new TkvKeyFilter(this, Qt::Key_Return, [this] { btnInsClick(); }));
    lstIdxCol->installEventFilter(new TkvKeyFilter(this, Qt::Key_Delete, [this] { btnDelClick(); }));
    connect(cmbIndexType, &QComboBox::currentIndexChanged, this, [this] {
        if (!FLoading)
            cmbIndexTypeChange();
    });
    connect(chkUnique, &QCheckBox::toggled, this, [this](bool on) {
        if (on && chkHash->isChecked())
            chkHash->setChecked(false);
        MarkModified();
    });
    connect(chkHash, &QCheckBox::toggled, this, [this](bool on) {
        if (on && chkUnique->isChecked())
            chkUnique->setChecked(false);
        MarkModified();
    });
    auto tableLeft = [this] {
        if (FLoading)
            return;
        const QString t = cmbTableName->currentText().trimmed();
        if (!t.isEmpty() && t != FLoadedTable && !cmbTableOwner->currentText().isEmpty()) {
            LoadTableColumns();
            MarkModified();
        }
    };
    connect(cmbTableName, &QComboBox::activated, this, KvGuarded(tableLeft));
    connect(cmbTableName->lineEdit(), &QLineEdit::editingFinished, this, KvGuarded(tableLeft));
    auto schemaLeft = [this] {
        if (!FLoading && IsNew())
            cmbTableOwner->setCurrentText(cmbSchema->currentText());
    };
    connect(cmbSchema, &QComboBox::activated, this, schemaLeft);
    connect(cmbSchema->lineEdit(), &QLineEdit::editingFinished, this, schemaLeft);
    connect(txtName, &QLineEdit::textEdited, this, [this] { MarkModified(); });
    connect(txtFunc, &QsciScintilla::textChanged, this, [this] { MarkModified(); });
    connect(fraStorage->cmbTBS, &QComboBox::currentTextChanged, this, [this] { MarkModified(); });

    qryIndex = new TkvQuery(this);
    qryTabCol = new TkvQuery(this);
    qrySpaceDef = new TkvQuery(this);
    for (TkvQuery *q : {qryIndex, qryTabCol, qrySpaceDef})
        q->SetReadOnly(true);
    // Partitioned indexes: indexes on partitioned tables, and a partition's index attached to
    // its parent's.
    const bool partitioned = KvServerAtLeast(FDBVer, kvPartitionedIndexVersion);
    qryIndex->SetSQL(KvIndexCatalogSQL(FDBVer, false));
    qryTabCol->SetSQL(QStringLiteral("SELECT A.attname FROM pg_class C LEFT JOIN pg_namespace N ON C.relnamespace = N.oid "
                                     "LEFT JOIN pg_attribute A ON C.oid = A.attrelid WHERE C.relkind IN ('r', 't'") +
                      (KvServerAtLeast(FDBVer, kvMaterializedViewVersion) ? QStringLiteral(", 'm'") : QString()) +
                      (partitioned ? QStringLiteral(", 'p'") : QString()) +
                      QStringLiteral(") AND N.nspname = :SCHEMA AND C.relname = :TBLNAME AND A.attnum > 0 "
                                     "AND A.attisdropped = False ORDER BY A.attnum"));
    qrySpaceDef->SetSQL(KvDatabaseTablespaceSQL());
    if (Mode == smText && AOwner)
        SetOwnerForm(AOwner);
}

TfrmIndex::~TfrmIndex() = default;

int TfrmIndex::GetIndexType() const
{
    return cmbIndexType->currentIndex() == 1 ? 1 : 0;
}

void TfrmIndex::MarkModified()
{
    if (!FLoading)
        SetModified(true);
    UpdateCommands();
}

void TfrmIndex::ChangedIsNew()
{
    TkvDefineForm::ChangedIsNew();
    pnlName->setEnabled(IsNew());
    SetPageVisible(tabStorage, !IsNew());
}

void TfrmIndex::UpdateCommands()
{
    TkvDefineForm::UpdateCommands();
    const bool changeable = SourceMode == smShow && !KvIsToastWindow(this) && !ConstraintOwned();
    actCompile->setEnabled(changeable && (Modified() || (tabSource && CurrentPage() == tabSource)));
    const bool output = !IsNew() && !Modified();
    actOutput->setEnabled(output);
    actPrint->setEnabled(output);
    actSave->setEnabled(output);
}

void TfrmIndex::cmbIndexTypeChange()
{
    pagIndexType->setCurrentIndex(GetIndexType());
    if (GetIndexType() == 0)
        lblTableName->setText(QStringLiteral("テーブル"));
    MarkModified();
}

void TfrmIndex::LoadTableColumns()
{
    lstTabCol->clear();
    lstIdxCol->clear();
    const QString table = cmbTableName->currentText().trimmed();
    FLoadedTable = table;
    if (table.isEmpty() || cmbTableOwner->currentText().isEmpty())
        return;
    qryTabCol->ParamByName(QStringLiteral("SCHEMA")).value = cmbTableOwner->currentText();
    qryTabCol->ParamByName(QStringLiteral("TBLNAME")).value = table;
    qryTabCol->Open();
    for (qryTabCol->First(); !qryTabCol->Eof(); qryTabCol->Next())
        lstTabCol->addItem(qryTabCol->AsString(0));
    qryTabCol->Close();
}

void TfrmIndex::btnInsClick()
{
    if (!lstIdxCol->isEnabled())
        return;
    const QStringList have = listTexts(lstIdxCol);
    bool changed = false;
    for (int i = 0; i < lstTabCol->count(); ++i) {
        QListWidgetItem *it = lstTabCol->item(i);
        if (it->isSelected() && !have.contains(it->text())) {
            lstIdxCol->addItem(it->text());
            changed = true;
        }
    }
    if (changed)
        MarkModified();
}

void TfrmIndex::btnDelClick()
{
    if (!lstIdxCol->isEnabled())
        return;
    const QList<QListWidgetItem *> sel = lstIdxCol->selectedItems();
    for (QListWidgetItem *it : sel)
        delete it;
    if (!sel.isEmpty())
        MarkModified();
}

bool TfrmIndex::LoadDefinition()
{
    // Script output that names schemas is run elsewhere: the server writes the names in its
    // expressions with their schemas, not as the session's search path lets it leave them out.
    const KvQualifiedNamesScope qualified(SourceMode == smText && KvScriptQualifiesNames() && Owner() ? Owner()->dbsMain
                                                                                                   : nullptr);
    FLoading = true;
    struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done{FLoading};

    cmbIndexType->clear();
    cmbIndexType->addItems({IndexTypeText(0), IndexTypeText(1)});
    cmbIndexType->setCurrentIndex(0);
    chkUnique->setChecked(false);
    chkHash->setChecked(false);
    cmbTableOwner->setCurrentText(IsNew() ? cmbSchema->currentText() : Schema());
    if (IsNew() && cmbTableName->currentText().isEmpty())
        cmbTableName->setCurrentText(Id().Table);
    lstIdxCol->clear();
    txtFunc->clear();
    FExpressible = true;
    FCatalog = TkvIndexCatalog();

    if (IsNew()) {
        if (cmbTableName->count() == 0 && Owner() && SourceMode == smShow && !cmbTableOwner->currentText().isEmpty()) {
            QStringList tables;
            Owner()->GetObject(tables, cmbTableOwner->currentText(), QStringLiteral("TABLE"));
            tables.sort();
            const QString keep = cmbTableName->currentText();
            cmbTableName->addItems(tables);
            cmbTableName->setCurrentText(keep);
        }
        LoadTableColumns();
    } else {
        qryIndex->ParamByName(QStringLiteral("SCHEMA")).value = Schema();
        qryIndex->ParamByName(QStringLiteral("IDXNAME")).value = ObjectName();
        qryIndex->Open();
        if (qryIndex->IsEmpty()) {
            qryIndex->Close();
            return false;
        }
        int natts = 0;
        FCatalog = KvIndexReadCatalog(qryIndex, natts);
        const TkvIndexCatalog &c = FCatalog;
        qryIndex->Close();
        // A line break inside an element makes the split count differ: such an index is kept as
        // the server wrote it.
        FExpressible = KvIndexIsExpressible(c) && c.AllTexts.size() == natts;
        KvSetToastWindow(this, c.TableKind == QLatin1String("t"));

        if (c.HasExpressions)
            cmbIndexType->setCurrentIndex(1);
        chkUnique->setChecked(c.Unique);
        chkHash->setChecked(c.AccessMethod == QLatin1String("hash"));
        cmbTableOwner->setCurrentText(c.TableSchema);
        cmbTableName->setCurrentText(c.Table);
        if (!fraStorage->IsInit)
            fraStorage->Init(Schema(), ObjectName());
        QString tbs = c.Tablespace;
        if (tbs.isEmpty()) {
            qrySpaceDef->Open();
            tbs = qrySpaceDef->AsString(0);
            qrySpaceDef->Close();
        }
        fraStorage->cmbTBS->setCurrentText(tbs);
        LoadTableColumns();
        if (c.HasExpressions)
            txtFunc->setText(c.KeyTexts.join(QLatin1Char('\n')));
        else
            lstIdxCol->addItems(c.KeyColumns);
    }
    fraStorage->Save();
    pagIndexType->setCurrentIndex(GetIndexType());
    FSavedKind = cmbIndexType->currentText();
    FSavedUnique = chkUnique->isChecked();
    FSavedHash = chkHash->isChecked();
    FSavedTable = cmbTableOwner->currentText() + QLatin1Char('\n') + cmbTableName->currentText();
    FlstIdxColSave = listTexts(lstIdxCol).join(QLatin1Char('\n'));
    FtxtFuncSave = txtFunc->text();
    txtFunc->setModified(false);
    ApplyExpressible();
    return true;
}

void TfrmIndex::ApplyExpressible()
{
    const bool owned = ConstraintOwned();
    const bool editable = FExpressible && !KvIsToastWindow(this) && !owned;
    for (QWidget *w : std::initializer_list<QWidget *>{cmbTableName, cmbIndexType, chkUnique, chkHash, lstIdxCol, lstTabCol,
                                                       btnIns, btnDel})
        w->setEnabled(editable);
    txtFunc->setReadOnly(!editable);
    // A constraint's index is shown, not changed: its storage and text too.
    fraStorage->setEnabled(!owned);
    lblFixed->setVisible((!FExpressible || owned) && !IsNew());
    lblFixed->setTextFormat(owned ? Qt::RichText : Qt::PlainText);
    // Only the link is a stop of Tab: a message without it is not.
    lblFixed->setTextInteractionFlags(owned ? Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard
                                            : Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    keyConstraint->setEnabled(owned);
    if (owned)
        lblFixed->setText(ConstraintOwnedText() + QStringLiteral(" <a href=\"constraint\">制約を開く(<u>K</u>)</a>"));
    else if (!FExpressible && !IsNew())
        lblFixed->setText(QStringLiteral("この索引 (アクセスメソッド %1) は定義情報のページでは変更できません。"
                                         "ソースページで変更して下さい。\n%2")
                              .arg(FCatalog.AccessMethod, FCatalog.Definition));
}

TkvIndexModel TfrmIndex::Model() const
{
    TkvIndexModel m;
    m.Name = IsNew() ? txtName->text().trimmed() : ObjectName();
    m.NameTyped = IsNew();
    m.TablePrefix = GetSchemaPrefix(cmbTableOwner->currentText(), defaultSchema(Owner()));
    m.Table = cmbTableName->currentText().trimmed();
    m.Unique = chkUnique->isChecked();
    m.Hash = chkHash->isChecked();
    m.Expression = GetIndexType() == 1;
    m.Columns = listTexts(lstIdxCol);
    m.Expressions = txtFunc->text();
    if (!IsNew()) {
        m.HasComment = FCatalog.HasComment;
        m.Comment = FCatalog.Comment;
        m.Clustered = FCatalog.Clustered;
        m.Statistics = FCatalog.Statistics;
        m.ReplicaIdentity = FCatalog.ReplicaIdentity;
        QStringList storage;
        fraStorage->GetSourceCreate(storage, SourceMode);
        // The frame writes the TABLESPACE clause only where the options want storage clauses.
        if (!storage.isEmpty())
            m.Tablespace = fraStorage->cmbTBS->currentText().trimmed();
    }
    return m;
}

QStringList TfrmIndex::GetSourceCreate()
{
    TkvWaitCursor wait;
    if (!IsNew() && !FExpressible) {
        // Exactly the server's definition; a tablespace of its own follows as a move.
        return KvIndexFixedSource(FCatalog, Schema(), ObjectName(), GetSchemaPrefix(Schema(), defaultSchema(Owner())), Model().Tablespace);
    }
    return KvIndexCreateSource(Model());
}

bool TfrmIndex::NeedsRecreate() const
{
    if (IsNew() || SourceMode == smText || (tabSource && CurrentPage() == tabSource))
        return true;
    if (!FExpressible)
        return false;
    return cmbIndexType->currentText() != FSavedKind || chkUnique->isChecked() != FSavedUnique ||
           chkHash->isChecked() != FSavedHash ||
           cmbTableOwner->currentText() + QLatin1Char('\n') + cmbTableName->currentText() != FSavedTable ||
           listTexts(lstIdxCol).join(QLatin1Char('\n')) != FlstIdxColSave || txtFunc->text() != FtxtFuncSave;
}

QStringList TfrmIndex::GetSourceAlter() const
{
    if (!fraStorage->cmbTBS->IsChanged())
        return {};
    return KvIndexAlterTablespace(GetSchemaPrefix(Schema(), defaultSchema(Owner())), ObjectName(), fraStorage->cmbTBS->currentText().trimmed());
}

QStringList TfrmIndex::GetDropScript(bool Cascade)
{
    Q_UNUSED(Cascade);
    if (IsNew() || ObjectName().isEmpty() || KvIsToastWindow(this) || ConstraintOwned())
        return {};
    return KvIndexDropSource(Schema(), ObjectName());
}

bool TfrmIndex::GetCompileScript(QStringList &Script, TkvCompileTarget &Target)
{
    Q_UNUSED(Target);
    if (tabSource && CurrentPage() == tabSource && txtSource) {
        if (!IsNew())
            Script << KvIndexDropSource(Schema(), ObjectName());
        Script << txtSource->text().split(QLatin1Char('\n'));
        return true;
    }
    if (NeedsRecreate()) {
        if (!IsNew())
            Script << KvIndexDropSource(Schema(), ObjectName());
        Script << GetSourceCreate();
    } else {
        Script << GetSourceAlter();
    }
    return true;
}

QList<TkvMemo *> TfrmIndex::StatementEditors() const
{
    if (GetIndexType() == 1 && FExpressible)
        return {txtFunc};
    return {};
}

QString TfrmIndex::NewObjectTable() const
{
    return cmbTableName->currentText().trimmed();
}

bool TfrmIndex::ConstraintOwned() const
{
    return !IsNew() && !FCatalog.Constraint.isEmpty();
}

QString TfrmIndex::ConstraintOwnedText() const
{
    return QStringLiteral("この索引は制約 %1 (テーブル %2.%3) が所有しています。索引の変更と削除は制約で行って下さい。")
        .arg(FCatalog.Constraint, FCatalog.TableSchema, FCatalog.Table)
        .toHtmlEscaped();
}

void TfrmIndex::OpenConstraint()
{
    if (ConstraintOwned() && Owner())
        Owner()->OpenObject(otConstraint, FCatalog.TableSchema, FCatalog.Constraint, omDefine, false, 0, 0, FCatalog.Table);
}

bool TfrmIndex::CheckInput()
{
    auto fail = [](QWidget *w, const QString &text) {
        ShowMsg(text, MB_ICONWARNING);
        w->setFocus();
        return false;
    };
    if (ConstraintOwned()) {
        // The server refuses to drop it (the constraint requires it), and a re-create would go
        // around the constraint: the constraint is where it changes.
        ShowMsg(QStringLiteral("この索引は制約 %1 (テーブル %2.%3) が所有しているため、変更できません。制約 %1 を変更して下さい。")
                    .arg(FCatalog.Constraint, FCatalog.TableSchema, FCatalog.Table),
                MB_ICONWARNING);
        return false;
    }
    if (CurrentPage() != tabDefine || !FExpressible)
        return true;
    if (cmbTableName->currentText().trimmed().isEmpty())
        return fail(cmbTableName, lblTableName->text() + QStringLiteral("名を入力して下さい。"));
    if (GetIndexType() == 0) {
        if (lstIdxCol->count() == 0)
            return fail(lstIdxCol, QStringLiteral("インデックス列を指定して下さい。"));
        if (chkHash->isChecked() && lstIdxCol->count() > 1)
            return fail(lstIdxCol, QStringLiteral("ハッシュ使用時は1項目のみ指定して下さい。"));
    } else if (KvIndexExpressionList(txtFunc->text()).isEmpty()) {
        return fail(txtFunc, QStringLiteral("式列を指定して下さい。"));
    }
    return true;
}


void TfrmIndex::PageShown(QWidget *Page)
{
    Q_UNUSED(Page);
    // The source page's editor is made when first shown: a constraint's index stays unchanged there too.
    if (txtSource && ConstraintOwned())
        txtSource->setReadOnly(true);
    UpdateCommands();
}

void TfrmIndex::PrintDefinition()
{
    TfrmPrint::BeginPrint();
    TfrmPrint::PrintSource(Schema() + QLatin1Char('.') + ObjectName(), SourceText(), true);
    TfrmPrint::EndPrint();
}

void TfrmIndex::Print()
{
    if (IsNew())
        return;
    TfrmPrint::ShowWindow(Schema() + QLatin1Char('.') + ObjectName(), [this] { PrintDefinition(); });
}

bool TfrmIndex::SaveScript(const QString &FileName)
{
    if (IsNew())
        return false;
    QString file = FileName;
    if (file.isEmpty()) {
        const QString dir = KvFileDir();
        file = QFileDialog::getSaveFileName(this, QString(), dir + QLatin1Char('/') + Schema() + QLatin1Char('.') + ObjectName() +
                                                                 QStringLiteral(".sql"),
                                            QStringLiteral("SQLファイル(*.sql);;すべてのファイル(*)"));
        if (file.isEmpty())
            return false;
    }
    if (!KvWriteTextFile(file, SourceText().join(QLatin1Char('\n')) + QLatin1Char('\n'), GetTextEncoding(), false)) {
        ShowMsg(QStringLiteral("ファイルに書き込めませんでした。") + QStringLiteral(" (") + file + QLatin1Char(')'), MB_ICONERROR);
        return false;
    }
    ShowMsg(QStringLiteral("スクリプトが出力されました。"), MB_ICONINFORMATION);
    Option.FileDir = QFileInfo(file).absolutePath();
    return true;
}

void TfrmIndex::LayoutNormalBody()
{
    const int w = pnlNormalBody->width(), h = pnlNormalBody->height();
    const int listW = qMax((w - 40) / 2, 40);
    const int top = 18;
    lblIdxCol->setGeometry(0, 0, listW, top);
    lstIdxCol->setGeometry(0, top, listW, qMax(h - top, 20));
    btnIns->parentWidget()->setGeometry(w / 2 - 12, h / 2 - 24, 26, 56);
    lblTabCol->setGeometry(w - listW, 0, listW, top);
    lstTabCol->setGeometry(w - listW, top, listW, qMax(h - top, 20));
}

void TfrmIndex::resizeEvent(QResizeEvent *e)
{
    TkvDefineForm::resizeEvent(e);
    LayoutNormalBody();
}
