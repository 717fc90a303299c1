/*
 * Shows one materialized view in a window, builds the script that makes it again from edited text,
 * and sends REFRESH. A load reaches ReadObject, which reads the open qryView row and then the
 * index query into FPopulated, FIndexes and FHasUnique. The recreate script and the REFRESH
 * options work from those fields, so they are as current as the last load. GetCompileScript picks
 * the script by the current page, and a successful REFRESH ends in LoadAll so that the fields are
 * read again.
 */
#include "fmview.h"
#include "rgrant.h"

#include "fview_bulk.h"

#include "fddlpreview.h"
#include "fmain.h"
#include "fobject.h"
#include "kvcomctrls.h"
#include "kvdb.h"
#include "kvdberror.h"
#include "kvgrid.h"
#include "kvimages.h"
#include "kvmemo.h"
#include "kvstdctl.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_text.h"
#include "kvwait.h"
#include "rdata.h"
#include "rstorage.h"

#include <QAction>
#include <QBuffer>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QToolBar>
#include <QVBoxLayout>

void KvRegisterMViewWindow()
{
    KvRegisterObjectKind(
        otMView, [](TfrmObject *Owner, const TkvObjectRequest &Request) -> QWidget * { return TfrmMView::Open(Owner, Request); },
        [](TfrmObject *Owner, const TkvObjectRequest &Request) { return KvDefineScript<TfrmMView>(Owner, Request); });
    KvRegisterBulkScriptWriter(otMView, KvMViewBulkScripts);
    KvRegisterViewReports<TfrmMView>(otMView);
}

TfrmMView *TfrmMView::Open(TfrmObject *Owner, const TkvObjectRequest &Request)
{
    return KvOpenViewWindow<TfrmMView>(Owner, Request, otMView);
}

TfrmMView::TfrmMView(TfrmObject *AOwner, const TkvObjectRequest &Request, TSourceMode Mode)
    : TkvViewForm(AOwner, otMView, QStringLiteral("MATERIALIZED VIEW"), Request, Mode)
{
    setObjectName(QStringLiteral("frmMView"));

    actSendCommand = new QAction(KvIcon(63), QStringLiteral("最新(&A)"), this);
    actSendCommand->setObjectName(QStringLiteral("actSendCommand"));
    actSendCommand->setToolTip(QStringLiteral("REFRESHコマンドを送信します。"));
    tolCmd->insertAction(actExit, actSendCommand);
    connect(actSendCommand, &QAction::triggered, this, KvGuarded([this] { actSendCommandExecute(); }));

    tabStorage = AddPage(QStringLiteral("tabStorage"), QStringLiteral("領域情報"));
    fraStorage = new TfraStorage(this, tabStorage);
    PageLayout(tabStorage)->addWidget(fraStorage);
    AddGrantPage();
    AddCrossPage();

    // The rows of a materialized view are only changed by REFRESH.
    fraData->SetEditMode(false);
    // PageShown repeats this lock each time a page comes up; both places have to agree.
    fraData->btnUpdate->setEnabled(false);

    qryView->SetSQL(KvMViewQuerySQL(QStringLiteral("NS.nspname = :SCHEMA AND C.relname = :NAME")));
    qryIndex = new TkvQuery(this);
    qryIndex->SetReadOnly(true);
    // Unique indexes on plain columns, without a condition, let REFRESH run CONCURRENTLY.
    qryIndex->SetSQL(KvMViewIndexSQL(QStringLiteral("I.indrelid = :OID")));
    // The window's menu, in the main menu bar while the window is active (the report items follow).
    CreateFormMenu(QStringLiteral("MATERIALIZED VIEW(&O)"), {actCompile, actDelete});
    // SourceMode is assigned after FormCreate, so the mode passed in is the one that holds from
    // here on.
    FormCreate();
    SourceMode = Mode;
}

void TfrmMView::ChangedIsNew()
{
    TkvViewForm::ChangedIsNew();
    // The storage page is filled from the catalog row in ReadObject, so it has nothing to show
    // until the view exists.
    SetPageVisible(tabStorage, !IsNew());
}

void TfrmMView::UpdateCommands()
{
    TkvViewForm::UpdateCommands();
    actSendCommand->setEnabled(SourceMode == smShow && !IsNew());
}

void TfrmMView::ReadObject()
{
    // qryView is open on the row: populated, tablespace, TOAST table, oid, qualified name.
    FPopulated = qryView->AsString(2) == QLatin1String("t");
    // The oid has to be set before the index query below, which binds Id().OID.
    SetObjectOID(qryView->AsString(5).toUInt());
    FIndexTarget = qryView->AsString(6);
    // The frame is initialised on the first load only; later loads just put new values into it.
    if (!fraStorage->IsInit)
        fraStorage->Init(Schema(), ObjectName());
    fraStorage->cmbTBS->setCurrentText(qryView->AsString(3));
    // PostgreSQL stores 0 as the TOAST oid of a relation without a TOAST table.
    fraStorage->SetToastTarget(qryView->AsString(4) != QLatin1String("0"));
    fraStorage->ShowDefine();

    // Emptied before the query runs, so a reload does not list the indexes twice and a failed open
    // leaves none from the previous read.
    FIndexes.clear();
    FHasUnique = false;
    qryIndex->ParamByName(QStringLiteral("OID")).value = Id().OID;
    try {
        qryIndex->Open();
        for (qryIndex->First(); !qryIndex->Eof(); qryIndex->Next()) {
            FIndexes << qMakePair(qryIndex->AsString(0), qryIndex->AsString(1));
            // One unique index is enough: flags f, t, f leave this true.
            FHasUnique = FHasUnique || qryIndex->AsString(2) == QLatin1String("t");
        }
    } catch (...) {
        qryIndex->Close();
        throw;
    }
    qryIndex->Close();
}

void TfrmMView::SaveControls()
{
    fraStorage->Save();
}

void TfrmMView::FillRecord(TkvViewRecord &Record)
{
    Record.Materialized = true;
    Record.Populated = qryView->AsString(2) == QLatin1String("t");
    fraStorage->GetSourceCreate(Record.StorageClauses, SourceMode);
    // Index names are unique in a schema: a copy in the copied view's own schema comes without them.
    const bool copyBeside = !CopyView.isEmpty() && CopySchema == Schema();
    // Copying view v of schema a within a leaves the indexes out; copying it to schema b, or
    // scripting it with CopyView empty, adds them.
    if (!copyBeside)
        for (const auto &index : FIndexes)
            Record.Indexes << index.second;
    Record.IndexTarget = qryView->AsString(6);
}

// Only differences go into Change, the parameters as statements and the tablespace as a trimmed
// name, so an untouched storage page adds nothing.
void TfrmMView::FillChange(TkvViewChange &Change)
{
    if (fraStorage->IsChanged(ptNormal))
        fraStorage->GetSourceAlterV(Change.StorageStatements);
    if (fraStorage->cmbTBS->IsChanged())
        Change.Tablespace = fraStorage->cmbTBS->currentText().trimmed();
}

// False comes back after a database error or a declined question, true in the other cases handled
// here. Pages other than storage and source are left to the base class.
bool TfrmMView::GetCompileScript(QStringList &Script, TkvCompileTarget &Target)
{
    if (CurrentPage() == tabStorage) {
        Script = ChangeScript();
        return true;
    }
    if (CurrentPage() != tabSource || !txtSource)
        return TkvViewForm::GetCompileScript(Script, Target);
    const QString text = txtSource->text();
    // Text of white space alone returns before any DROP is built, with Script untouched.
    if (TrimWhite(text).isEmpty())
        return true;
    // The statements run at once, all or none of them.
    Target.ExecWindow = false;
    if (IsNew()) {
        // A new materialized view is the text alone.
        Script = text.split(QLatin1Char('\n'));
        Target.Preview = false;
        return true;
    }
    QStringList lost;
    // RecreateScript queries the server, so it can fail before anything has been dropped; the
    // error is shown here and the compile ends.
    try {
        Script = RecreateScript(text, lost);
    } catch (const EkvDBError &e) {
        KvShowError(e, MB_ICONERROR);
        return false;
    }
    // The question appears only when something would be lost. Its default is the second button,
    // No, so a stray Enter keeps the view.
    if (!lost.isEmpty() &&
        ShowMsg(QStringLiteral("作り直すと次のものは元に戻りません。\r\n\r\n") + lost.join(QStringLiteral("\r\n"))
                    + QStringLiteral("\r\n\r\n続行しますか？"),
                MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return false;
    // The preview shows the whole run, the DROP first.
    return true;
}

// Collects what the DROP would take away. The privileges, owner and statistics come from the
// server, so this has to run while the old view still exists.
QStringList TfrmMView::RecreateScript(const QString &Text, QStringList &Lost)
{
    TkvMViewRecreate r;
    r.Schema = Schema();
    r.Name = ObjectName();
    r.Text = Text;
    r.Indexes = FIndexes;
    r.Comment = txtComment->SaveValue();
    r.GrantLines = KvObjectGrantLines(Owner(), Schema(), ObjectName(), QStringLiteral("MATERIALIZED VIEW"));
    // Row 0 is the heading; column 0 holds the column's name and column 3 its comment.
    for (int row = 1; row < grdColumn->RowCount(); ++row)
        r.ColumnComments << qMakePair(grdColumn->Cells(0, row), grdColumn->GetSaveCells(3, row));
    TkvQuery *q = Owner()->OpenSQL(
        QStringLiteral("SELECT pg_get_userbyid(C.relowner), C.relowner = (SELECT oid FROM pg_roles WHERE rolname = current_user), "
                       "(SELECT string_agg(S.stxname, ', ' ORDER BY S.stxname) FROM pg_statistic_ext S WHERE S.stxrelid = C.oid) "
                       "FROM pg_class C WHERE C.oid = ") + QString::number(Id().OID));
    // Without a row the owner and statistics fields keep their initial values.
    if (!q->IsEmpty()) {
        r.OwnerName = q->AsString(0);
        r.OwnedByUser = q->AsString(1) == QLatin1String("t");
        r.Statistics = q->AsString(2);
    }
    q->Close();
    return KvMViewRecreateScript(r, Lost);
}

bool TfrmMView::actSendCommandExecute()
{
    // The method is public and can be called without the action, so the conditions of
    // UpdateCommands are tested again.
    if (IsNew() || !Owner() || SourceMode != smShow)
        return false;
    bool noData = false, concurrently = false;
    TkvOptionList options{{QStringLiteral("WITH NO DATA オプション"), &noData}};
    // CONCURRENTLY keeps the rows readable while they are made again; it needs a unique index
    // and rows to compare with.
    if (FHasUnique && FPopulated)
        options << TkvOptionItem{QStringLiteral("CONCURRENTLY オプション"), &concurrently};
    // The options hold pointers to the two local flags. concurrently stays false when its option
    // was not offered above.
    if (AskWithOptions(QStringLiteral("REFRESHコマンドを送信しますか？"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, options) != IDYES)
        return false;
    const QString sql = KvMViewRefreshStatement(Schema(), ObjectName(), concurrently, noData);
    // The statement waits with the window alive; Escape cancels it on the server.
    try {
        TkvWaitCursor wait;
        // Begin is paired with an End after the statement and another in the handler, so polling
        // also stops after a database error.
        KvEscapePoll::Begin();
        Owner()->ExecuteSQL(sql);
        KvEscapePoll::End();
    } catch (const EkvDBError &e) {
        KvEscapePoll::End();
        KvShowError(e, MB_ICONERROR);
        return false;
    }
    ShowMsg(QStringLiteral("REFRESHコマンドを送信しました。"), MB_ICONINFORMATION);
    // WITH NO DATA leaves the view unpopulated: the reload then clears FPopulated, and the next
    // question no longer offers CONCURRENTLY.
    LoadAll();
    return true;
}

// The lock is applied after the base class has run, so nothing it does to the data page on showing
// can leave the rows editable.
void TfrmMView::PageShown(QWidget *Page)
{
    TkvViewForm::PageShown(Page);
    if (fraData) {
        fraData->SetEditMode(false);
        fraData->btnUpdate->setEnabled(false);
    }
}
