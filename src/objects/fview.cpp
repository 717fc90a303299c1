#include "fview.h"

#include "fview_bulk.h"

#include "ffldlist.h"
#include "fmain.h"
#include "fmemo.h"
#include "fobject.h"
#include "fprint.h"
#include "fsource_ddl.h"
#include "kvcomctrls.h"
#include "kvdb.h"
#include "kvdberror.h"
#include "kvgrid.h"
#include "kvheld_columns.h"
#include "kvimages.h"
#include "kvmemo.h"
#include "kvsession_scope.h"
#include "kvstdctl.h"
#include "kvsub_catalogsql.h"
#include "kvsub_files.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_text.h"
#include "kvsub_typetext.h"
#include "kvwait.h"
#include "rdata.h"
#include "rdatapage.h"
#include "rexplan.h"
#include "rgrant.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const char16_t *const MsgLoadFailed = u"定義情報を読み込めませんでした。";

bool isTimeType(const QString &Type)
{
    QString t = Type;
    if (t.endsWith(QStringLiteral("[]")))
        t.chop(2);
    return StrInArray(t, {QStringLiteral("time with time zone"), QStringLiteral("time without time zone"),
                          QStringLiteral("timestamp with time zone"), QStringLiteral("timestamp without time zone")});
}

// Leaving a box (focus out) runs the window's exit handler.
class ExitFilter : public QObject {
public:
    ExitFilter(QObject *Parent, std::function<void()> OnEnter, std::function<void()> OnExit)
        : QObject(Parent), FEnter(std::move(OnEnter)), FExit(std::move(OnExit)) {}
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::FocusIn && FEnter)
            FEnter();
        else if (e->type() == QEvent::FocusOut && FExit)
            FExit();
        return QObject::eventFilter(o, e);
    }
    std::function<void()> FEnter, FExit;
};

} // namespace

void KvRegisterViewWindow()
{
    KvRegisterObjectKind(
        otView, [](TfrmObject *Owner, const TkvObjectRequest &Request) -> QWidget * { return TfrmView::Open(Owner, Request); },
        [](TfrmObject *Owner, const TkvObjectRequest &Request) { return KvDefineScript<TfrmView>(Owner, Request); });
    KvRegisterBulkScriptWriter(otView, KvViewBulkScripts);
    KvRegisterViewReports<TfrmView>(otView);
}

// ---------------------------------------------------------------------------------------------
// TkvViewForm

TkvViewForm::TkvViewForm(TfrmObject *AOwner, int ObjType, const QString &Kind, const TkvObjectRequest &Request,
                         TSourceMode Mode)
    : TkvDefineForm(AOwner, TkvObjectId{ObjType, Request.Schema, Request.ObjectName, QString(), 0}, Kind, Kind, Mode),
      FDBVer(AOwner ? AOwner->DBVer : 0)
{
    resize(860, 560);
    if (!Request.NewSchema.isEmpty() && !Request.NewObjectName.isEmpty()) {
        CopySchema = Request.NewSchema;
        CopyView = Request.NewObjectName;
    }
    BuildControls(AOwner, Request);
}

TkvViewForm::~TkvViewForm() = default;

void TkvViewForm::BuildControls(TfrmObject *AOwner, const TkvObjectRequest &Request)
{
    // Output commands between compile and delete.
    popOutput = new QMenu(this);
    actPrint = popOutput->addAction(KvIcon(98), QStringLiteral("印刷(&P)"));
    actPrint->setObjectName(QStringLiteral("actPrint"));
    actSave = popOutput->addAction(KvIcon(18), QStringLiteral("ファイル保存(&S)"));
    actSave->setObjectName(QStringLiteral("actSave"));
    actOutput = new QAction(KvIcon(36), QStringLiteral("出力(&P)"), this);
    actOutput->setObjectName(QStringLiteral("actOutput"));
    actOutput->setMenu(popOutput);
    tolCmd->insertAction(actDelete, actOutput);
    if (auto *b = qobject_cast<QToolButton *>(tolCmd->widgetForAction(actOutput)))
        b->setPopupMode(QToolButton::InstantPopup);
    connect(actPrint, &QAction::triggered, this, KvGuarded([this] { actPrintExecute(); }));
    connect(actSave, &QAction::triggered, this, KvGuarded([this] { actSaveExecute(); }));

    // Name bar.
    tolCmd->addSeparator();
    AddNameBar(AOwner, {.SchemaWidth = 140, .NameWidth = 180, .ListRows = 20});
    FSavedSchema = Request.Schema;
    FSavedName = Request.ObjectName;
    auto *schemaExit = new ExitFilter(this, [this] { FSavedSchema = cmbSchema->currentText(); },
                                      [this] { txtNameExit(true); });
    cmbSchema->installEventFilter(schemaExit);
    if (cmbSchema->lineEdit())
        cmbSchema->lineEdit()->installEventFilter(schemaExit);
    txtName->installEventFilter(new ExitFilter(this, [this] { FSavedName = txtName->text(); },
                                               [this] { txtNameExit(false); }));

    // Definition page.
    tabDefine = AddPage(QStringLiteral("tabDefine"), QStringLiteral("定義情報"));
    pnlFieldTop = new QWidget(tabDefine);
    pnlFieldTop->setObjectName(QStringLiteral("pnlFieldTop"));
    auto *top = new QVBoxLayout(pnlFieldTop);
    top->setContentsMargins(0, 0, 0, 0);
    auto *commentRow = new QHBoxLayout;
    commentRow->addWidget(new QLabel(QStringLiteral("コメント"), pnlFieldTop));
    txtComment = new TkvStrEdit(pnlFieldTop);
    txtComment->setObjectName(QStringLiteral("txtComment"));
    commentRow->addWidget(txtComment, 1);
    top->addLayout(commentRow);
    PageLayout(tabDefine)->addWidget(pnlFieldTop);
    connect(txtComment, &QLineEdit::textEdited, this, [this] { MarkModified(); });

    grdColumn = new TkvStringGrid(tabDefine);
    grdColumn->setObjectName(QStringLiteral("grdColumn"));
    grdColumn->SetColCount(4);
    grdColumn->SetRowCount(2);
    grdColumn->SetHeader({QStringLiteral("項目名"), QStringLiteral("型"), QStringLiteral("長さ"), QStringLiteral("コメント")});
    grdColumn->setColumnWidth(0, 180);
    grdColumn->setColumnWidth(1, 100);
    grdColumn->setColumnWidth(2, 100);
    grdColumn->horizontalHeader()->setStretchLastSection(true);
    grdColumn->verticalHeader()->setDefaultSectionSize(18);
    grdColumn->SetGridMode(geAccess);
    grdColumn->SetEditStyles(3, geEllipsis);
    // Only the comment is edited here.
    grdColumn->OnShowEditor = [](TkvStringGrid *, int ACol, int, TkvInplaceEditor *Editor) {
        if (Editor)
            Editor->setReadOnly(ACol != 3);
    };
    grdColumn->OnSetEditText = [this](TkvStringGrid *, int, int, const QString &) {
        if (grdColumn->IsChanged())
            MarkModified();
    };
    grdColumn->OnEditButtonClick = [this](TkvStringGrid *) { EditColumnComment(grdColumn->Row()); };
    PageLayout(tabDefine)->addWidget(grdColumn, 1);

    AddSourcePage();
    if (txtSource)
        connect(txtSource, &QsciScintilla::textChanged, this, [this] { MarkModified(); });

    AddDataPage();
    pnlWhere = new TkvDataFilterPanel(tabData);
    PageLayout(tabData)->insertWidget(0, pnlWhere);
    if (Request.DefTopRecord > 0)
        pnlWhere->txtRecord->setText(QString::number(Request.DefTopRecord));
    connect(pnlWhere->btnExec, &QAction::triggered, this, KvGuarded([this] { Reload(this); }));
    connect(pnlWhere, &TkvDataFilterPanel::EnterPressed, this, KvGuarded([this] { PageShown(CurrentPage()); }));
    connect(pnlWhere->btnField, &QAction::triggered, this, KvGuarded([this] { btnFieldClick(); }));
    connect(pnlWhere->btnGrdWhereClear, &QAction::triggered, this, KvGuarded([this] { pnlWhere->ClearConditions(); }));
    connect(pnlWhere->btnExecSQL, &QAction::triggered, this, KvGuarded([this] { btnExecSQLClick(); }));
    if (SourceMode == smShow)
        pnlWhere->LoadHistory(Request.Schema, Request.ObjectName);
    fraData = new TfraData(this);
    SetDataFrame(fraData);
    pnlWhere->PlaceDataBar(fraData->tolLeft);

    qryView = new TkvQuery(this);
    qryColumn = new TkvQuery(this);
    for (TkvQuery *q : {qryView, qryColumn})
        q->SetReadOnly(true);
    const QString kind = ObjType() == otMView ? QStringLiteral("m") : QStringLiteral("v");
    qryColumn->SetSQL(KvViewColumnSQL(kind, QStringLiteral("NS.nspname = :SCHEMA AND CL.relname = :NAME")));
}

void TkvViewForm::AddReportItems()
{
    SetReportMenus({FormMenu(), popOutput});
    SetReportList();
}

QString TkvViewForm::Qualifier() const
{
    const QString schema = ChosenSchema(cmbSchema->currentText().trimmed());
    // The shown window names the object it read: the schema as the catalogue holds it.
    if (SourceMode == smShow)
        return schema.trimmed().isEmpty() ? QString() : KvQuoteName(schema) + QLatin1Char('.');
    QString def;
    if (OwnerForm() && OwnerForm()->OwnerConnection())
        def = OwnerForm()->OwnerConnection()->Param(QStringLiteral("MetaDefSchema"));
    return GetSchemaPrefix(schema, def);
}

void TkvViewForm::MarkModified()
{
    if (SourceMode != smShow)
        return;
    SetModified(true);
    UpdateCommands();
}

void TkvViewForm::ChangedIsNew()
{
    TkvDefineForm::ChangedIsNew();
    pnlName->setEnabled(IsNew());
    // A new object is written on the source page alone.
    SetPageVisible(tabDefine, !IsNew());
    SetPageVisible(tabSource, true);
}

void TkvViewForm::UpdateCommands()
{
    TkvDefineForm::UpdateCommands();
    // 作成 once something changed, or on the source page, whose text is the statement itself.
    const bool changed = Modified() || IsNew() || CurrentPage() == tabSource || (fraGrant && fraGrant->IsChanged());
    actCompile->setEnabled(actCompile->isEnabled() && changed);
    const bool shown = SourceMode == smShow;
    const bool idle = shown && !Modified() && !IsNew();
    actOutput->setEnabled(idle);
    actPrint->setEnabled(idle);
    actSave->setEnabled(idle);
    actDelete->setEnabled(shown && !IsNew() && CurrentPage() != tabData);
    actRefresh->setEnabled(true);
}

TkvConnection *TkvViewForm::QualifyingConnection() const
{
    return SourceMode == smText && KvViewBodiesQualified() && Owner() ? Owner()->dbsMain : nullptr;
}

bool TkvViewForm::LoadDefinition()
{
    // What a script writes is read with every name qualified, as the script names the object.
    const KvQualifiedNamesScope qualified(QualifyingConnection());
    if (!IsNew()) {
        try {
            qryView->ParamByName(QStringLiteral("SCHEMA")).value = Schema();
            qryView->ParamByName(QStringLiteral("NAME")).value = ObjectName();
            qryView->Open();
            if (qryView->IsEmpty()) {
                qryView->Close();
                return false;
            }
            FDefinition = qryView->AsString(0);
            txtComment->setText(qryView->AsString(1));
            try {
                ReadObject();
            } catch (...) {
                qryView->Close();
                throw;
            }
            qryView->Close();
            FillColumns();
        } catch (const EkvDBError &) {
            // A column name the session's character set cannot hold fails the reading (of the
            // definition, which names the columns, or of the columns) with the server's words on
            // bytes: the user is told the object and its columns instead.
            KvRefuseColumnNamesNotHeld(qryView->Connection(),
                                       ObjType() == otMView ? QStringLiteral("マテリアライズドビュー") : QStringLiteral("ビュー"),
                                       Schema(), ObjectName());
        }
    }
    txtComment->Save();
    grdColumn->Save();
    SaveControls();
    return true;
}

void TkvViewForm::FillColumns()
{
    grdColumn->setUpdatesEnabled(false);
    grdColumn->Clear();
    qryColumn->ParamByName(QStringLiteral("SCHEMA")).value = Schema();
    qryColumn->ParamByName(QStringLiteral("NAME")).value = ObjectName();
    QStringList names, types;
    try {
        qryColumn->Open();
        qryColumn->FetchAll();
        grdColumn->SetRowCount(qMax(qryColumn->RecordCount(), 1) + 1);
        int row = 1;
        for (qryColumn->First(); !qryColumn->Eof(); qryColumn->Next(), ++row) {
            const QString type = qryColumn->AsString(1);
            const int typmod = qryColumn->AsString(3).toInt();
            QString typeText = type, length;
            QString base = type;
            if (base.endsWith(QStringLiteral("[]")))
                base.chop(2);
            if (isTimeType(type))
                typeText = qryColumn->AsString(2);
            else if (base == QLatin1String("interval"))
                typeText = IntervalTypeText(type, typmod);
            if (!isTimeType(type))
                length = TypmodText(type, typmod);
            grdColumn->SetCells(0, row, qryColumn->AsString(0));
            grdColumn->SetCells(1, row, typeText);
            grdColumn->SetCells(2, row, length);
            grdColumn->SetCells(3, row, qryColumn->AsString(4));
            names << qryColumn->AsString(0);
            types << typeText;
        }
    } catch (...) {
        qryColumn->Close();
        grdColumn->setUpdatesEnabled(true);
        throw;
    }
    qryColumn->Close();
    grdColumn->setUpdatesEnabled(true);
    if (SourceMode == smShow) {
        // Every column was shown: the new list is read whole (SetColumns refills an empty pick).
        if (FShowFld == FColumnNames)
            FShowFld.clear();
        pnlWhere->SetColumns(names, types, FShowFld);
    }
    FColumnNames = names;
}

TkvViewRecord TkvViewForm::ViewRecord()
{
    TkvViewRecord r;
    r.Materialized = ObjType() == otMView;
    // Under another name for a copy: the boxes name the copy while the text is written.
    const bool copy = !CopySchema.isEmpty() && !CopyView.isEmpty();
    const QString oldSchema = cmbSchema->currentText(), oldName = txtName->text();
    if (copy) {
        cmbSchema->setCurrentText(CopySchema);
        txtName->setText(CopyView);
    }
    r.Qualifier = Qualifier();
    r.Name = txtName->text();
    if (copy) {
        cmbSchema->setCurrentText(oldSchema);
        txtName->setText(oldName);
    }
    r.WithColumns = SourceMode == smShow ? Option.ShowColumnSource : ScriptOption.ViewCol;
    for (int row = 1; row < grdColumn->RowCount(); ++row) {
        if (grdColumn->Cells(0, row).isEmpty())
            continue;
        r.Columns << grdColumn->Cells(0, row);
        r.ColumnComments << grdColumn->Cells(3, row);
    }
    r.Comment = txtComment->text();
    // The definition as the catalogue has it now: in a script, every relation it reads is named
    // with its schema, so that the script means the same in any session it is run in.
    const KvQualifiedNamesScope qualified(QualifyingConnection());
    qryView->ParamByName(QStringLiteral("SCHEMA")).value = Schema();
    qryView->ParamByName(QStringLiteral("NAME")).value = ObjectName();
    qryView->Open();
    if (qryView->IsEmpty()) {
        qryView->Close();
        if (SourceMode == smShow)
            ShowMsg(QString::fromUtf16(MsgLoadFailed), MB_ICONERROR);
        throw EkvAbort();
    }
    r.Definition = qryView->AsString(0);
    try {
        FillRecord(r);
    } catch (...) {
        qryView->Close();
        throw;
    }
    qryView->Close();
    return r;
}

QStringList TkvViewForm::GetSourceCreate()
{
    // A new object is what the user writes.
    if (IsNew())
        return txtSource ? txtSource->text().split(QLatin1Char('\n')) : QStringList();
    TkvWaitCursor wait;
    return KvViewCreateScript(ViewRecord());
}

QStringList TkvViewForm::GetSource()
{
    if (SourceMode == smText || (tabSource && CurrentPage() == tabSource))
        return GetSourceCreate();
    return ChangeScript();
}

bool TkvViewForm::GetCompileScript(QStringList &Script, TkvCompileTarget &Target)
{
    Q_UNUSED(Target);
    QWidget *page = CurrentPage();
    if (page == tabSource && txtSource)
        Script = txtSource->text().split(QLatin1Char('\n'));
    else if (page == tabDefine)
        Script = ChangeScript();
    return true;
}

bool TkvViewForm::AfterCompile(bool WasNew)
{
    Q_UNUSED(WasNew);
    FShowFld.clear();
    return true;
}

QStringList TkvViewForm::GetDropScript(bool Cascade)
{
    if (IsNew() || ObjectName().isEmpty())
        return {};
    return KvViewDropScript(ObjType() == otMView, Schema(), ObjectName(), Cascade);
}

QStringList TkvViewForm::ChangeScript()
{
    TkvViewChange c;
    c.View.Materialized = ObjType() == otMView;
    c.View.Qualifier = Qualifier();
    c.View.Name = txtName->text();
    c.View.Comment = txtComment->text();
    c.CommentChanged = txtComment->IsChanged();
    for (int row = 1; row < grdColumn->RowCount(); ++row)
        if (!grdColumn->Cells(0, row).trimmed().isEmpty() && grdColumn->GetIsChangedCell(3, row))
            c.ColumnComments << qMakePair(grdColumn->Cells(0, row), grdColumn->Cells(3, row));
    FillChange(c);
    return KvViewChangeScript(c);
}

void TkvViewForm::PageShown(QWidget *Page)
{
    if (SourceMode != smShow)
        return;
    // A load fills the editor: that is no change of the user's.
    if (Page == tabSource && !IsNew())
        SetModified(false);
    if (Page == tabData && fraData && !IsNew()) {
        SetModified(false);
        try {
            fraData->SetTableName(Schema(), ObjectName());
            fraData->SetSQL(BuildDataSQL());
            fraData->Prepare();
            fraData->Open();
        } catch (const EkvAbort &) {
        } catch (const EkvDBError &e) {
            KvShowError(e, MB_ICONERROR);
        }
        pnlWhere->grdWhere->SetCurrentCell(1, 1);
    }
    UpdateCommands();
}

QString TkvViewForm::BuildDataSQL()
{
    return pnlWhere->BuildSelect(Schema(), ObjectName(), FShowFld);
}

void TkvViewForm::btnExecSQLClick()
{
    try {
        QApplication::clipboard()->setText(BuildDataSQL());
    } catch (const EkvAbort &) {
        return;
    }
    ShowMsg(QStringLiteral("指定した条件のSELECT文を、\r\nクリップボードに出力しました。"), MB_ICONINFORMATION);
}

void TkvViewForm::btnFieldClick()
{
    if (TfrmFieldList::ShowWindow(OwnerForm(), Schema(), ObjectName(), FShowFld) == mrOk)
        Reload(this);
}

void TkvViewForm::EditColumnComment(int Row)
{
    if (Row < 1 || Row >= grdColumn->RowCount() || grdColumn->Cells(0, Row).isEmpty())
        return;
    QString text = grdColumn->Cells(3, Row);
    if (TfrmMemo::ShowWindow(text, false) != mrOk)
        return;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text == grdColumn->Cells(3, Row))
        return;
    grdColumn->SetCells(3, Row, text);
    // A comment changed through the dialog is a change like one typed into the cell.
    if (grdColumn->IsChanged())
        MarkModified();
}

void TkvViewForm::txtNameExit(bool SchemaBox)
{
    if (!IsNew() || !txtSource || SourceMode != smShow)
        return;
    const QString schema = cmbSchema->currentText().trimmed(), name = txtName->text().trimmed();
    if (TrimWhite(txtSource->text()).isEmpty()) {
        if (schema.isEmpty() || name.isEmpty())
            return;
        txtSource->setText(KvViewTemplate(ObjType() == otMView, ChosenSchema(schema), name));
    } else {
        const QString saved = SchemaBox ? FSavedSchema.trimmed() : FSavedName.trimmed();
        const QString now = SchemaBox ? schema : name;
        if (saved.isEmpty() || now.isEmpty() || saved == now)
            return;
        QStringList lines = txtSource->text().split(QLatin1Char('\n'));
        if (SchemaBox ? ReplaceInFirstLine(lines, SchemaRenameText(ChosenSchema(saved)), SchemaRenameText(ChosenSchema(now)))
                      : ReplaceInFirstLine(lines, NameRenameText(saved), NameRenameText(now)))
            txtSource->setText(lines.join(QLatin1Char('\n')));
    }
    if (SchemaBox)
        FSavedSchema = schema;
    else
        FSavedName = name;
}

void TkvViewForm::actPrintExecute()
{
    if (Modified() || IsNew())
        return;
    const QString title = Schema() + QLatin1Char('.') + ObjectName();
    TfrmPrint::ShowWindow(title, [this, title] {
        TextModeGuard text(this);
        TfrmPrint::BeginPrint();
        try {
            TfrmPrint::PrintSource(title, SourceText(), true);
        } catch (...) {
            TfrmPrint::EndPrint();
            throw;
        }
        TfrmPrint::EndPrint();
    });
}

bool TkvViewForm::SaveScript(const QString &FileName)
{
    QStringList lines;
    {
        TextModeGuard text(this);
        try {
            lines = SourceText();
        } catch (const EkvAbort &) {
            return false;
        }
    }
    if (ScriptOption.NullLine)
        RemoveEmptyLines(lines);
    if (!KvWriteTextFile(FileName, KvLinesText(lines), GetTextEncoding(), false)) {
        ShowMsg(QStringLiteral("ファイルに書き込めませんでした。") + QStringLiteral("\r\n") + FileName, MB_ICONERROR);
        return false;
    }
    return true;
}

void TkvViewForm::actSaveExecute()
{
    if (Modified() || IsNew())
        return;
    const QString proposed = QDir(KvFileDir()).filePath(Schema() + QLatin1Char('.') + ObjectName() + QStringLiteral(".sql"));
    const QString file = QFileDialog::getSaveFileName(this, QString(), proposed,
                                                      QStringLiteral("SQLファイル(*.sql);;すべてのファイル(*.*)"));
    if (file.isEmpty())
        return;
    if (!SaveScript(file))
        return;
    ShowMsg(QStringLiteral("スクリプトが出力されました。"), MB_ICONINFORMATION);
    Option.FileDir = QFileInfo(file).absolutePath() + QLatin1Char('/');
}

// ---------------------------------------------------------------------------------------------
// TfrmView

TfrmView *TfrmView::Open(TfrmObject *Owner, const TkvObjectRequest &Request)
{
    return KvOpenViewWindow<TfrmView>(Owner, Request, otView);
}

TfrmView::TfrmView(TfrmObject *AOwner, const TkvObjectRequest &Request, TSourceMode Mode)
    : TkvViewForm(AOwner, otView, QStringLiteral("VIEW"), Request, Mode)
{
    setObjectName(QStringLiteral("frmView"));
    FOptionsEnabled = FDBVer >= kvViewCheckOptionVersion;

    actDataGenerate = new QAction(KvIcon(103), QStringLiteral("生成(&W)"), this);
    actDataGenerate->setObjectName(QStringLiteral("actDataGenerate"));
    tolCmd->insertAction(actOutput, actDataGenerate);
    actDataGenerate->setVisible(FDBVer >= kvUpdatableViewVersion);
    connect(actDataGenerate, &QAction::triggered, this, KvGuarded([this] {
        if (IsNew())
            return;
        if (const TkvObjectWindowOpener open = KvObjectWindow(QStringLiteral("actDataGenerate"))) {
            TkvWindowArgs args;
            args.Schema = Schema();
            args.Name = ObjectName();
            args.ObjectType = otView;
            open(Owner(), args);
        }
    }));

    // The option row under the comment.
    btnOptionOpener = new QToolButton(pnlFieldTop);
    btnOptionOpener->setObjectName(QStringLiteral("btnOptionOpener"));
    btnOptionOpener->setText(QStringLiteral("▼オプション"));
    btnOptionOpener->setAutoRaise(true);
    pnlOptions = new QWidget(pnlFieldTop);
    pnlOptions->setObjectName(QStringLiteral("pnlOptions"));
    auto *opt = new QHBoxLayout(pnlOptions);
    opt->setContentsMargins(0, 0, 0, 0);
    auto combo = [this, opt](const char *name, const QString &label, const QStringList &items) {
        opt->addWidget(new QLabel(label, pnlOptions));
        auto *c = new TkvComboBox(pnlOptions);
        c->setObjectName(QLatin1String(name));
        c->SetCharCase(ecLowerCase);
        c->setMaxVisibleItems(20);
        c->addItems(items);
        c->setMinimumWidth(120);
        opt->addWidget(c);
        connect(c, &QComboBox::currentTextChanged, this, [this] { MarkModified(); });
        return c;
    };
    cmbSecurityBarrier = combo("cmbSecurityBarrier", QStringLiteral("Security Barrier"),
                               {QString(), QStringLiteral("false"), QStringLiteral("true")});
    cmbCheckOption = combo("cmbCheckOption", QStringLiteral("Check Option"),
                           {QString(), QStringLiteral("cascaded"), QStringLiteral("local")});
    opt->addStretch(1);
    auto *top = qobject_cast<QVBoxLayout *>(pnlFieldTop->layout());
    top->addWidget(btnOptionOpener, 0, Qt::AlignLeft);
    top->addWidget(pnlOptions);
    pnlOptions->hide();
    btnOptionOpener->setVisible(FOptionsEnabled);
    connect(btnOptionOpener, &QToolButton::clicked, this, KvGuarded([this] { btnOptionOpenerClick(); }));

    tabExplan = AddPage(QStringLiteral("tabExplan"), QStringLiteral("実行計画"));
    fraExplan = new TfraExplan(tabExplan);
    fraExplan->setObjectName(QStringLiteral("fraExplan"));
    PageLayout(tabExplan)->addWidget(fraExplan, 1);
    AddGrantPage();
    AddCrossPage();

    qryOptions = new TkvQuery(this);
    qryView->SetSQL(QStringLiteral(
        "SELECT pg_get_viewdef(C.oid), obj_description(C.oid, 'pg_class') "
        "FROM pg_class C JOIN pg_namespace NS ON NS.oid = C.relnamespace "
        "WHERE C.relkind = 'v' AND NS.nspname = :SCHEMA AND C.relname = :NAME"));
    qryOptions->SetReadOnly(true);
    qryOptions->SetSQL(QStringLiteral(
        "SELECT array_to_string(C.reloptions, E'\\n') FROM pg_class C JOIN pg_namespace NS ON NS.oid = C.relnamespace "
        "WHERE C.relkind = 'v' AND NS.nspname = :SCHEMA AND C.relname = :NAME"));
    // The window's menu, in the main menu bar while the window is active (the report items follow).
    CreateFormMenu(QStringLiteral("VIEW(&O)"), {actCompile, actDelete, actDataGenerate, nullptr, actPrint, actSave});
    // The window base binds the queries to the owner's connection; the source mode stays.
    FormCreate();
    SourceMode = Mode;
}

void TfrmView::btnOptionOpenerClick()
{
    const bool open = !pnlOptions->isVisible();
    pnlOptions->setVisible(open);
    btnOptionOpener->setText(open ? QStringLiteral("▲オプション") : QStringLiteral("▼オプション"));
}

void TfrmView::ChangedIsNew()
{
    TkvViewForm::ChangedIsNew();
    SetPageVisible(tabExplan, !IsNew());
    actDataGenerate->setEnabled(!IsNew() && KvObjectWindow(QStringLiteral("actDataGenerate")) != nullptr);
}

void TfrmView::UpdateCommands()
{
    TkvViewForm::UpdateCommands();
    actDataGenerate->setEnabled(!IsNew() && SourceMode == smShow &&
                                KvObjectWindow(QStringLiteral("actDataGenerate")) != nullptr);
}

void TfrmView::ReadObject()
{
    FOtherOptions.clear();
    const QSignalBlocker b1(cmbSecurityBarrier), b2(cmbCheckOption);
    cmbSecurityBarrier->setCurrentText(QString());
    cmbCheckOption->setCurrentText(QString());
    if (!FOptionsEnabled)
        return;
    qryOptions->ParamByName(QStringLiteral("SCHEMA")).value = Schema();
    qryOptions->ParamByName(QStringLiteral("NAME")).value = ObjectName();
    qryOptions->Open();
    const QString text = qryOptions->IsEmpty() ? QString() : qryOptions->AsString(0);
    qryOptions->Close();
    QString sb, co;
    KvViewReadOptions(text, sb, co, FOtherOptions);
    if (!sb.isEmpty())
        cmbSecurityBarrier->setCurrentText(sb);
    if (!co.isEmpty())
        cmbCheckOption->setCurrentText(co);
}

void TfrmView::SaveControls()
{
    cmbSecurityBarrier->Save();
    cmbCheckOption->Save();
}

void TfrmView::FillRecord(TkvViewRecord &Record)
{
    if (!FOptionsEnabled)
        return;
    // The options as they are set now, not as they were read.
    KvViewFillOptions(Record, cmbSecurityBarrier->currentText(), cmbCheckOption->currentText(), FOtherOptions);
}

void TfrmView::FillChange(TkvViewChange &Change)
{
    if (!FOptionsEnabled)
        return;
    Change.Options << TkvViewOptionChange{QStringLiteral("security_barrier"), cmbSecurityBarrier->SaveValue(),
                                          cmbSecurityBarrier->currentText()}
                   << TkvViewOptionChange{QStringLiteral("check_option"), cmbCheckOption->SaveValue(),
                                          cmbCheckOption->currentText()};
}

void TfrmView::PageShown(QWidget *Page)
{
    // The plan page shows the filter panel and the plan of the data query.
    if (SourceMode == smShow && pnlWhere) {
        QWidget *home = Page == tabExplan ? tabExplan : tabData;
        if (pnlWhere->parentWidget() != home) {
            pnlWhere->setParent(home);
            PageLayout(home)->insertWidget(0, pnlWhere);
            pnlWhere->show();
        }
    }
    TkvViewForm::PageShown(Page);
    if (Page == tabExplan && !IsNew() && SourceMode == smShow) {
        SetModified(false);
        try {
            fraExplan->SetSQL(BuildDataSQL());
            fraExplan->ShowData();
        } catch (const EkvAbort &) {
        } catch (const EkvDBError &e) {
            KvShowError(e, MB_ICONERROR);
        }
        UpdateCommands();
    }
}
