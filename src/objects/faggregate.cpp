#include "faggregate.h"
#include "faggregate_bulk.h"
#include "fsample.h"
#include "kvsub_guard.h"

#include "fmain.h"
#include "fobject.h"
#include "kvdb.h"
#include "kvdberror.h"
#include "kvmemo.h"
#include "kvprogram_path.h"
#include "kvsession_scope.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_text.h"
#include "kvsub_types.h"
#include "kvwait.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QTabWidget>
#include <QToolBar>

void KvRegisterAggregateWindow()
{
    KvRegisterObjectKind(
        otAggregate,
        [](TfrmObject *Owner, const TkvObjectRequest &Request) -> QWidget * { return TfrmAggregate::Open(Owner, Request); },
        [](TfrmObject *Owner, const TkvObjectRequest &Request) { return KvDefineScript<TfrmAggregate>(Owner, Request); });
    KvRegisterBulkScriptWriter(otAggregate, KvAggregateBulkScripts);
}

// ---------------------------------------------------------------------------------------------

TfrmAggregate *TfrmAggregate::Open(TfrmObject *Owner, const TkvObjectRequest &Request)
{
    // Found by its object id: overloads whose argument types read alike are windows of their own.
    CheckDuplicate(staticMetaObject, Owner, Request.Id());
    auto *w = new TfrmAggregate(Owner, Request, smShow);
    StartAndShow(w, Request.OpenMode);
    return w;
}

TfrmAggregate::TfrmAggregate(TfrmObject *AOwner, const TkvObjectRequest &Request, TSourceMode Mode)
    : TkvDefineForm(AOwner, Request.Id(), QStringLiteral("AGGREGATE"), QStringLiteral("AGGREGATE"), Mode)
{
    setObjectName(QStringLiteral("frmAggregate"));
    // Wide enough for the command bar to hold the name bar beside the commands.
    resize(900, 560);
    // The window's menu, in the main menu bar while the window is active.
    CreateFormMenu(QStringLiteral("AGGREGATE(&O)"), {actCompile, actDelete});

    qryAgrg = new TkvQuery(this);
    qryFunction = new TkvQuery(this);
    for (TkvQuery *q : {qryAgrg, qryFunction}) {
        q->SetConnection(AOwner->dbsMain);
        q->SetReadOnly(true);
    }
    // The arguments give the caption's type list and the statement's argument text.
    if (!Request.ObjectName.isEmpty() && Request.OID != 0) {
        {
            // Read under pg_catalog alone: the CREATE text names every argument type outside
            // pg_catalog with its schema, the logon schema's too, so it makes this aggregate
            // whatever path it runs under.
            const KvQualifiedNamesScope path(AOwner->dbsMain);
            GetFuncArguments(Request.OID, qryFunction, L_typArgInf, AOwner->DBVer);
        }
        // Every type outside pg_catalog with its schema, the logon schema's too: twin domains of
        // two schemas read apart. A variadic array shared by the direct and the aggregated
        // arguments is named on both sides.
        L_strTypLst = AggregateCaptionArguments(
            L_typArgInf, KvAggregateDirectArgs(qryFunction, Request.OID, AOwner->dbsMain->ServerVersion()));
    }
    // The caption names the argument types: overloads open windows of their own.
    if (!Request.ObjectName.isEmpty()) {
        TkvConnection *c = AOwner->dbsMain;
        const TRecParam p = MakeRecParam(c->Param(QStringLiteral("Server")), c->Param(QStringLiteral("Database")),
                                         Request.Schema, c->Param(QStringLiteral("Port")),
                                         c->Param(QStringLiteral("User_Name")), c->Param(QStringLiteral("Password")),
                                         Request.ObjectName, L_strTypLst, QString());
        FCaption = GetObjectTypeName(otAggregate) + QStringLiteral(" - ") + GetConnectionName(p, 4);
        setWindowTitle(FCaption);
    }

    AddNameBar(AOwner, {.SchemaWidth = 140, .NameWidth = 180, .ListRows = 20});
    actSample = new QAction(QStringLiteral("サンプル"), this);
    actSample->setObjectName(QStringLiteral("actSample"));
    actSample->setToolTip(QStringLiteral("サンプルコードを表示します。"));
    if (IkvMainWindow *main = KvMainWindow())
        actSample->setIcon(main->ImageIcon(99));
    tolCmd->addAction(actSample);
    connect(actSample, &QAction::triggered, this, KvGuarded([this] { TfrmSample::ShowWindowAgr(this, FSample, otAggregate); }));
    FSavedSchema = Request.Schema;
    FSavedName = Request.ObjectName;
    connect(txtName, &QLineEdit::editingFinished, this, [this] { txtNameExit(); });
    connect(cmbSchema->lineEdit(), &QLineEdit::editingFinished, this, [this] { txtNameExit(); });
    connect(txtName, &QLineEdit::textEdited, this, [this] { SetModified(true); });
    connect(cmbSchema, &QComboBox::currentTextChanged, this, [this] {
        if (!pnlName->isEnabled())
            return;
        SetModified(true);
    });

    actCompile->setToolTip(QStringLiteral("現在の設定値を元にオブジェクトを作成・修正します。"));
    actRefresh->setToolTip(QStringLiteral("表示中の情報を変更前の状態に戻します。"));
    actDelete->setToolTip(QStringLiteral("オブジェクトを削除します。"));
    actExit->setToolTip(QStringLiteral("画面を閉じます。"));

    AddSourcePage();
    AddGrantPage();
    AddCrossPage();
    // Edits make the window modified; the text the window writes itself does not.
    connect(txtSource, &QsciScintilla::textChanged, this, [this] {
        if (!FFilling)
            SetModified(true);
    });
}

TfrmAggregate::~TfrmAggregate() = default;

bool TfrmAggregate::LoadDefinition()
{
    if (IsNew())
        return true;
    return KvLoadAggregate(qryAgrg, Id().OID, Owner()->dbsMain->ServerVersion(), L_recAgrInf, L_strIdentity);
}

void TfrmAggregate::PageShown(QWidget *Page)
{
    Q_UNUSED(Page);
    FFilling = false;
}

QStringList TfrmAggregate::GetSourceCreate()
{
    if (IsNew())
        return {};
    FFilling = SourceMode == smShow;
    // Script output that writes the aggregate's schema bare names the aggregate, and its support
    // functions of that schema, without it: the script runs where the session finds that schema.
    const bool bare = Owner() && KvSchemaWrittenBare(Owner()->dbsMain, Schema());
    const QString schema = bare ? QString() : Schema();
    QStringList lines = BuildAggregateSource(schema, ObjectName(), AggregateArgumentText(L_typArgInf, L_recAgrInf.Kind, L_recAgrInf.SortArgNum),
                                             bare ? AggregateNamedBare(L_recAgrInf, Schema()) : L_recAgrInf);
    // Script output carries the comment and the privileges too: run into another database it
    // makes the same aggregate.
    if (SourceMode == smText)
        lines << AggregateCommentStatements(schema, ObjectName(), L_strIdentity, L_recAgrInf)
              << AggregatePrivilegeStatements(schema, ObjectName(), ReadPrivileges());
    return lines;
}

TkvAggPrivileges TfrmAggregate::ReadPrivileges() const
{
    TkvQuery q;
    q.SetConnection(Owner()->dbsMain);
    q.SetReadOnly(true);
    return KvLoadAggregatePrivileges(&q, Id().OID);
}

QString TfrmAggregate::GetDropSource() const
{
    return AggregateDropStatement(Schema(), ObjectName(), L_strIdentity, false);
}

QStringList TfrmAggregate::GetDropScript(bool Cascade)
{
    if (IsNew())
        return {};
    return {AggregateDropStatement(Schema(), ObjectName(), L_strIdentity, Cascade), QStringLiteral(";")};
}

void TfrmAggregate::ChangedIsNew()
{
    TkvDefineForm::ChangedIsNew();
    if (!IsNew() && !FCaption.isEmpty())
        SetWindowCaption(FCaption);
    // A new aggregate is written on the source page alone.
    SetPageVisible(tabSource, true);
    SetPageVisible(tabGrant, !IsNew());
    SetPageVisible(tabCross, !IsNew());
    pnlName->setEnabled(IsNew());
    actRefresh->setEnabled(true);
}

void TfrmAggregate::txtNameExit()
{
    if (!IsNew())
        return;
    const QString schema = cmbSchema->currentText().trimmed();
    const QString name = txtName->text().trimmed();
    if (txtSource->text().trimmed().isEmpty()) {
        if (!schema.isEmpty() && !name.isEmpty())
            txtSource->setText(AggregateTemplate(ChosenSchema(schema), name).join(QLatin1Char('\n')));
    } else {
        // The header follows the boxes.
        QStringList lines = txtSource->text().split(QLatin1Char('\n'));
        AggregateRenameHeader(lines, ChosenSchema(FSavedSchema), ChosenSchema(schema), FSavedName, name);
        const QString text = lines.join(QLatin1Char('\n'));
        if (text != txtSource->text())
            txtSource->setText(text);
    }
    FSavedSchema = schema;
    FSavedName = name;
}

bool TfrmAggregate::GetCompileScript(QStringList &Script, TkvCompileTarget &Target)
{
    // The statements run at once, all or none of them, and the window says that they did.
    Target.ExecWindow = false;
    Target.Preview = false;
    FCompiledSource = CurrentPage() == tabSource;
    if (!FCompiledSource)
        return true; // the privilege page's changes alone
    const QString schema = Schema(), name = ObjectName();
    if (!IsNew()) {
        Script << GetDropSource() << QStringLiteral(";");
        // The comment and the privileges go back onto the aggregate when the text made it again
        // under the same signature and did not set them itself.
        const QStringList comment = AggregateCommentStatements(schema, name, L_strIdentity, L_recAgrInf);
        const QStringList privileges = AggregatePrivilegeStatements(schema, name, ReadPrivileges());
        if (!comment.isEmpty() || !privileges.isEmpty())
            Target.AfterScript = [this, comment, privileges, schema, name, identity = L_strIdentity] {
                // The identity was read with every type's schema: compared under the same path.
                const KvQualifiedNamesScope path(Owner()->dbsMain);
                TkvQuery *q = Owner()->OpenSQL(
                    QStringLiteral("SELECT P.oid, obj_description(P.oid, 'pg_proc') IS NULL, P.proacl IS NULL "
                                   "FROM pg_proc P JOIN pg_namespace N ON N.oid = P.pronamespace "
                                   "WHERE N.nspname = :S AND P.proname = :N AND "
                                   "pg_get_function_identity_arguments(P.oid) = :A "
                                   "AND EXISTS (SELECT 1 FROM pg_aggregate G WHERE G.aggfnoid = P.oid)"),
                    {schema, name, identity});
                const bool found = !q->IsEmpty();
                const bool noComment = found && q->Value(1).toBool();
                const bool noAcl = found && q->Value(2).toBool();
                q->Close();
                QStringList again;
                if (noComment)
                    again << comment;
                if (noAcl)
                    again << privileges;
                return again;
            };
    }
    Script << txtSource->text().split(QLatin1Char('\n'));
    return true;
}

bool TfrmAggregate::AfterCompile(bool WasNew)
{
    Q_UNUSED(WasNew);
    // An aggregate made from its text may have another signature: the window does not guess it.
    return !FCompiledSource;
}
