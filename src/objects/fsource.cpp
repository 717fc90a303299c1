/*
 * Shows a stored unit as its DDL text, loaded from the catalogue into an editor and run again on
 * compile. Loading fills FUnit, which the editor's text, the drop statement and the recreate
 * script of a type read afterwards. GetCompileScript notes a routine's signature in FSignature,
 * and AfterCompile uses it up to find the routine again, perhaps under a new oid. FFilling marks
 * text the window itself puts into the editor; UpdateCommands clears it. Script output goes
 * another way: one unit through an invisible window in text mode, many routines or types through a
 * bulk load that needs no window.
 */
#include "fsource.h"

#include "fmain.h"
#include "fobject.h"
#include "fprint.h"
#include "fsample.h"
#include "kvdb.h"
#include "kvdberror.h"
#include "kvmemo.h"
#include "kvstdctl.h"
#include "kvsub_catalogsql.h"
#include "kvsub_codeassist.h"
#include "kvsub_files.h"
#include "kvsub_funcargs.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_text.h"
#include "kvtoolbar.h"
#include "kvwait.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace {

const char16_t *const MsgScriptSaved = u"スクリプトが出力されました。";
const char16_t *const MsgBodySaved = u"PACKAGE BODY のDDL文をデスクトップに退避しました。";

// Packages live on Advanced Server only; on PostgreSQL their window says so instead of failing
// on a catalogue that is not there.
void requirePackageServer(const TfrmObject *Owner, int ObjectType)
{
    // A null Owner counts as a server without packages, so the two package kinds raise the error
    // then as well; every other kind passes without Owner being looked at.
    if ((ObjectType == otPackage || ObjectType == otPackageBody) && !(Owner && Owner->g_bPostgresPlus))
        throw EkvDBError(QStringLiteral("パッケージは Advanced Server の接続でのみ扱えます。"));
}

bool isRoutine(int ObjectType)
{
    return ObjectType == otProcedure || ObjectType == otFunction;
}

TkvUnitServer serverOf(const TfrmObject *Owner)
{
    // ServerVersion wins when it is set and DBVer stands in when it is 0. Without an owner the
    // record keeps its default values.
    TkvUnitServer s;
    if (Owner) {
        s.Version = Owner->ServerVersion ? Owner->ServerVersion : Owner->DBVer;
        s.PostgresPlus = Owner->g_bPostgresPlus;
    }
    return s;
}

QString metaDefSchema(TfrmObject *Owner)
{
    return Owner ? Owner->dbsMain->Param(QStringLiteral("MetaDefSchema")) : QString();
}

// The argument types of a routine as its caption names them (IN, INOUT and VARIADIC).
QString routineTypeList(TfrmObject *Owner, TkvQuery *Query, quint32 Oid)
{
    // The text is empty for a missing owner, for oid 0 and when GetFuncArguments reports failure,
    // so callers can use the result without a check of their own.
    if (!Owner || Oid == 0)
        return QString();
    FncArgArray args;
    if (!GetFuncArguments(Oid, Query, args, Owner->DBVer))
        return QString();
    return FuncArgumentText(args, amfNotOut, metaDefSchema(Owner));
}

QString captionOf(TfrmObject *Owner, int ObjectType, const QString &Schema, const QString &Name, const QString &TypeList)
{
    // An empty name or a missing owner gives the caption of a new unit. Routines do not go through
    // DefineCaption because their argument types belong to the name: the overloads f(integer) and
    // f(text) would otherwise have the same caption.
    const QString kind = GetObjectTypeName(static_cast<quint8>(ObjectType));
    if (Name.isEmpty() || !Owner)
        return kind + QStringLiteral(" - 新規");
    if (!isRoutine(ObjectType))
        return TkvDefineForm::DefineCaption(Owner, kind, Schema, Name);
    TkvConnection *c = Owner->dbsMain;
    const TRecParam p = MakeRecParam(c->Param(QStringLiteral("Server")), c->Param(QStringLiteral("Database")), Schema,
                                     c->Param(QStringLiteral("Port")), c->Param(QStringLiteral("User_Name")),
                                     c->Param(QStringLiteral("Password")), Name, TypeList, QString());
    return kind + QStringLiteral(" - ") + GetConnectionName(p, 4, false);
}

} // namespace

namespace {

using TkvUnitsLoader = QList<TkvUnitSource> (*)(TkvQuery *Query, const QList<TkvUnitRequest> &Requests);

// Units written many at once: Load reads every requested unit with a fixed number of statements
// (routines by their object ids, types by schema and name), each text built as the window builds
// it in script output.
QList<TkvBulkScript> unitBulkScripts(TfrmObject *Owner, const QList<TkvObjectRequest> &Requests, TkvUnitsLoader Load)
{
    // The list starts with one empty entry per request and is filled by index, so entry i answers
    // request i. Without an owner the entries come back with neither lines nor an error.
    QList<TkvBulkScript> out(Requests.size());
    if (Requests.isEmpty() || !Owner)
        return out;
    QList<TkvUnitRequest> units;
    units.reserve(Requests.size());
    const QString defaultSchema = metaDefSchema(Owner);
    for (const TkvObjectRequest &q : Requests) {
        TkvUnitRequest r;
        r.ObjectType = q.ObjectType;
        r.Schema = q.Schema;
        r.Name = q.ObjectName;
        r.Oid = q.OID;
        // The prefix is measured against the session's default schema, which is read once before
        // the loop so that all units of a run are prefixed by the same rule.
        r.SchemaPrefix = KvSchemaPrefix(q.Schema, defaultSchema, smText);
        r.Script = true;
        r.WithPrivileges = true;
        // Every request carries the same server record. The bulk loaders depend on this, as they
        // build their statement from the first request's Server alone.
        r.Server = serverOf(Owner);
        units.append(r);
    }
    TkvQuery q;
    q.SetConnection(Owner->dbsMain);
    q.SetReadOnly(true);
    const QList<TkvUnitSource> read = Load(&q, units);
    // Load has to return one result per request in the same order, since read is indexed with the
    // position in Requests. A unit that was not found turns into an error text for its own entry
    // and leaves the others alone.
    for (qsizetype i = 0; i < Requests.size(); ++i) {
        if (read[i].Found)
            out[i].Lines = read[i].Lines;
        else
            out[i].Error = KvLoadFailedText(Requests[i].Schema, Requests[i].ObjectName);
    }
    return out;
}

} // namespace

void KvRegisterSourceWindow()
{
    // One window class serves all five kinds; the request's ObjectType tells them apart later. The
    // lambda captures nothing, so it does not depend on the loop variable.
    for (int code : {otProcedure, otFunction, otPackage, otPackageBody, otType})
        KvRegisterObjectKind(
            code, [](TfrmObject *Owner, const TkvObjectRequest &Request) -> QWidget * { return TfrmSource::Open(Owner, Request); },
            &TfrmSource::GetScript);
    // Routines and types get a bulk writer here, while packages and package bodies are registered
    // with GetScript alone, which builds a window per unit.
    for (int code : {otProcedure, otFunction})
        KvRegisterBulkScriptWriter(code, [](TfrmObject *Owner, const QList<TkvObjectRequest> &Requests) {
            return unitBulkScripts(Owner, Requests, KvLoadRoutineSources);
        });
    KvRegisterBulkScriptWriter(otType, [](TfrmObject *Owner, const QList<TkvObjectRequest> &Requests) {
        return unitBulkScripts(Owner, Requests, KvLoadTypeSources);
    });
    // The completion in the window of an existing routine offers that routine's own arguments
    // first; a new unit has none yet, and a type has no arguments.
    SetCodeAssistRoutineProvider([](QObject *Form) -> quint32 {
        // The cast gives null for a form of another class, and the provider then answers 0 just as
        // it does for a new unit or a type.
        const auto *w = qobject_cast<const TfrmSource *>(Form);
        if (!w || w->IsNew())
            return 0;
        const int type = w->ObjType();
        return type == otProcedure || type == otFunction || type == otPackageBody ? w->OID() : 0;
    });
}

TfrmSource *TfrmSource::Open(TfrmObject *Owner, const TkvObjectRequest &Request)
{
    // The check comes before OpenWindow, so a package request on a plain PostgreSQL connection
    // raises its error before any window is made.
    requirePackageServer(Owner, Request.ObjectType);
    // A routine is found by its object id: overloads whose argument types read alike are windows
    // of their own.
    auto *w = OpenWindow<TfrmSource>(Owner, Request, Request.Id(), Request.OpenMode);
    // The editor takes the focus only for an existing unit whose source page is in front; for a
    // new unit the focus stays where OpenWindow left it.
    if (!w->IsNew() && w->CurrentPage() == w->tabSource)
        w->txtSource->setFocus();
    return w;
}

QStringList TfrmSource::GetScript(TfrmObject *Owner, const TkvObjectRequest &Request)
{
    requirePackageServer(Owner, Request.ObjectType);
    // The unique_ptr deletes the invisible window when FormCreate or Script throws, too.
    std::unique_ptr<TfrmSource> w(new TfrmSource(Owner, Request, smText));
    w->FormCreate();
    w->SourceMode = smText;
    return w->Script();
}

TfrmSource::TfrmSource(TfrmObject *AOwner, const TkvObjectRequest &Request, TSourceMode Mode)
    : TkvDefineForm(AOwner, Request.Id(), GetObjectTypeName(static_cast<quint8>(Request.ObjectType)),
                    QStringLiteral("SOURCE"), Mode),
      FDBVer(AOwner ? AOwner->DBVer : 0), FServer(serverOf(AOwner))
{
    setObjectName(QStringLiteral("frmSource"));
    // Packages and types are looked up by name (object id 0).
    // The caption names a routine with its argument types from the start.
    if (isRoutine(Request.ObjectType) && AOwner && Request.OID != 0 && !Request.ObjectName.isEmpty()) {
        // A query of its own is needed here because qryFunction is created further down in this
        // constructor.
        TkvQuery q;
        q.SetConnection(AOwner->dbsMain);
        FTypLst = routineTypeList(AOwner, &q, Request.OID);
    }

    // Without a main window, as in a run without the full program, the actions get an empty icon
    // instead of a null dereference.
    auto icon = [](int image) { return KvMainWindow() ? KvMainWindow()->ImageIcon(image) : QIcon(); };
    actExec = new QAction(icon(28), QStringLiteral("実行(&E)"), this);
    actExec->setObjectName(QStringLiteral("actExec"));
    actOutput = new QAction(icon(36), QStringLiteral("出力(&P)"), this);
    actOutput->setObjectName(QStringLiteral("actOutput"));
    actPrint = new QAction(icon(98), QStringLiteral("印刷(&P)"), this);
    actPrint->setObjectName(QStringLiteral("actPrint"));
    actSave = new QAction(icon(18), QStringLiteral("ファイル保存(&S)"), this);
    actSave->setObjectName(QStringLiteral("actSave"));
    popOutput = new QMenu(this);
    popOutput->addAction(actPrint);
    popOutput->addAction(actSave);
    actOutput->setMenu(popOutput);
    // Both actions are inserted before actDelete, so the bar reads run, output, delete.
    tolCmd->insertAction(actDelete, actExec);
    tolCmd->insertAction(actDelete, actOutput);
    // The output action has no handler of its own; a click on its button opens the menu with print
    // and save at once.
    if (auto *b = qobject_cast<QToolButton *>(tolCmd->widgetForAction(actOutput)))
        b->setPopupMode(QToolButton::InstantPopup);

    AddNameBar(AOwner, {.SchemaWidth = 120, .NameWidth = 160, .AutoSave = true});
    tolCmd->addSeparator()->setObjectName(QStringLiteral("btnSep2"));
    actSample = new QAction(icon(99), QStringLiteral("サンプル"), this);
    actSample->setObjectName(QStringLiteral("actSample"));
    tolCmd->addAction(actSample);
    if (auto *b = qobject_cast<QToolButton *>(tolCmd->widgetForAction(actSample)))
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);

    AddSourcePage();
    AddGrantPage();
    AddCrossPage();

    // The default size shows the whole command bar, the name boxes at its end included (a saved
    // size, read when the window starts, still wins).
    KvSetCommandButtonWidths(tolCmd);
    // The button widths have to be set before sizeHint is asked. A hint of 800 gives a width of
    // 816, while a hint of 600 gives 720 because 616 lies below the minimum.
    resize(qMax(720, tolCmd->sizeHint().width() + 16), 520);

    // Both queries have the window as parent and are deleted with it.
    qrySource = new TkvQuery(this);
    qryFunction = new TkvQuery(this);
    for (TkvQuery *q : {qrySource, qryFunction})
        q->SetReadOnly(true);

    // The execution window is looked up by its registered key at each click, and nothing happens
    // when no opener is registered or the window has no owner.
    connect(actExec, &QAction::triggered, this, KvGuarded([this] {
        if (const TkvObjectWindowOpener open = KvObjectWindow(QStringLiteral("actExec")); open && Owner()) {
            TkvWindowArgs args;
            args.Schema = Schema();
            args.Name = ObjectName();
            args.ObjectType = ObjType();
            args.OID = Id().OID;
            open(Owner(), args);
        }
    }));
    connect(actPrint, &QAction::triggered, this, KvGuarded([this] { Print(); }));
    connect(actSave, &QAction::triggered, this, KvGuarded([this] { Save(); }));
    // The window's menu, named after the kind, in the main menu bar while the window is active.
    CreateFormMenu(GetObjectTypeName(static_cast<quint8>(Request.ObjectType)) + QStringLiteral("(&O)"),
                   {actCompile, actDelete, nullptr, actPrint, actSave});
    connect(actSample, &QAction::triggered, this, KvGuarded([this] { TfrmSample::ShowWindow(this, ObjType()); }));
    // Text set by the window itself arrives while FFilling is true and must not mark the unit as
    // modified.
    connect(txtSource, &QsciScintilla::textChanged, this, [this] {
        if (FFilling)
            return;
        SetModified(true);
        UpdateCommands();
    });
    // textEdited reports typing by the user and not setText, so filling the box from code does not
    // count as a change.
    connect(txtName, &QLineEdit::textEdited, this, [this] { SetModified(true); });
    connect(txtName, &QLineEdit::editingFinished, this, [this] { txtNameExit(false); });
    // editTextChanged also fires when code changes the text, so the IsNew test keeps the filling
    // of the box for an existing unit from marking it modified.
    connect(cmbSchema, &QComboBox::editTextChanged, this, [this] {
        if (IsNew())
            SetModified(true);
    });
    if (cmbSchema->lineEdit())
        connect(cmbSchema->lineEdit(), &QLineEdit::editingFinished, this, [this] { txtNameExit(true); });
}

TfrmSource::~TfrmSource()
{
    // SampleWindow is a QPointer and turns null when the viewer goes first, so the viewer is not
    // deleted twice.
    if (SampleWindow)
        delete SampleWindow.data();
}

QString TfrmSource::KindName() const
{
    return GetObjectTypeName(static_cast<quint8>(ObjType()));
}

QString TfrmSource::UnitCaption() const
{
    // The name is passed as empty for a new unit, which makes captionOf choose its "新規" form even
    // when a name has been typed already.
    return captionOf(Owner(), ObjType(), Schema(), IsNew() ? QString() : ObjectName(), FTypLst);
}

void TfrmSource::ChangedIsNew()
{
    TkvDefineForm::ChangedIsNew();
    // A new unit has its source page alone; privileges of types exist from 9.2 on.
    SetPageVisible(tabSource, true);
    SetPageVisible(tabGrant, !IsNew() && !(ObjType() == otType && FDBVer < kvTypeAclVersion));
    SetPageVisible(tabCross, !IsNew());
    // Name and schema can be edited only before the unit exists; txtNameExit relies on the same
    // rule and returns at once for an existing unit.
    pnlName->setEnabled(IsNew());
    SetWindowCaption(UnitCaption());
}

void TfrmSource::UpdateCommands()
{
    // This ends the filling that GetSourceCreate began. Without it textChanged would go on
    // ignoring the user's edits and the window would never count as modified.
    FFilling = false;
    TkvDefineForm::UpdateCommands();
    actCompile->setEnabled(SourceMode == smShow);
    actRefresh->setEnabled(true);
    // Run, output, print and save work on the unit as the server has it, so they wait until it
    // exists and has no pending changes.
    const bool settled = !Modified() && !IsNew();
    // The range test depends on the numeric order of the object type constants; renumbering them
    // would change which kinds can be run.
    actExec->setEnabled(settled && ObjType() >= otProcedure && ObjType() <= otPackageBody &&
                        static_cast<bool>(KvObjectWindow(QStringLiteral("actExec"))));
    actOutput->setEnabled(settled);
    actPrint->setEnabled(settled);
    actSave->setEnabled(settled);
}

void TfrmSource::PageShown(QWidget *Page)
{
    Q_UNUSED(Page);
}

bool TfrmSource::LoadDefinition()
{
    if (IsNew()) {
        // A new unit starts from an empty record, so no lines, owner or privileges of an earlier
        // load remain.
        FUnit = TkvUnitSource();
        return true;
    }
    TkvUnitRequest r;
    r.ObjectType = ObjType();
    r.Schema = Schema();
    r.Name = ObjectName();
    r.Oid = Id().OID;
    r.SchemaPrefix = GetSchemaPrefix(Schema(), metaDefSchema(Owner()));
    // Script output asks for the schema prefix in the header and for the privileges in the text.
    // The window asks for neither, as its privilege page handles them.
    r.Script = SourceMode == smText;
    r.WithPrivileges = r.Script;
    r.Server = FServer;
    FUnit = KvLoadUnitSource(qrySource, r);
    if (!FUnit.Found) {
        // A unit that went away leaves an empty editor behind.
        if (txtSource && SourceMode == smShow) {
            FFilling = true;
            txtSource->clear();
            txtSource->setModified(false);
            FFilling = false;
        }
        return false;
    }
    // Package queries return no oid and leave it 0, so the window's id is replaced only by a real
    // one. This has to happen before routineTypeList, which reads the arguments by Id().OID.
    if (FUnit.Oid)
        SetObjectOID(FUnit.Oid);
    // The body is kept from loading the package head, because GetCompileScript must save it before
    // the head is made again.
    FPkgBodySrc = FUnit.PackageBody;
    if (isRoutine(ObjType()))
        FTypLst = routineTypeList(Owner(), qryFunction, Id().OID);
    return true;
}

QStringList TfrmSource::GetSourceCreate()
{
    // The editor is about to take the text: that is no edit.
    FFilling = true;
    // FFilling stays true after the return, since the caller sets the text later; UpdateCommands
    // resets it.
    return FUnit.Lines;
}

QString TfrmSource::DropStatement(bool Cascade) const
{
    return UnitDropStatement(ObjType(), FServer, Schema(), ObjectName(), FUnit.IdentityArgs, Cascade);
}

QStringList TfrmSource::GetDropScript(bool Cascade)
{
    if (IsNew() || ObjectName().isEmpty())
        return {};
    // The result follows the script rule of one statement followed by a line holding only ";".
    return {DropStatement(Cascade), QStringLiteral(";")};
}

bool TfrmSource::DropAsksCascade() const
{
    return UnitDropTakesCascade(ObjType(), FServer);
}

bool TfrmSource::GetCompileScript(QStringList &Script, TkvCompileTarget &Target)
{
    // The text runs at once, all or none of it, and the window says that it did.
    Target.ExecWindow = false;
    Target.Preview = false;
    // A signature left from an earlier compile must not reach AfterCompile, which would look up
    // the wrong routine.
    FSignature.clear();
    const bool isNew = IsNew();
    // An unchanged text is not run again: only the privilege page's changes (if any) are applied.
    if (!isNew && !txtSource->isModified())
        return true;
    const QStringList text = txtSource->text().split(QLatin1Char('\n'));
    if (KvScriptIsEmpty(text))
        return true;
    // A text may drop the routine and make it again (a changed result type cannot be replaced):
    // the window follows the signature, not the oid.
    if (!isNew && isRoutine(ObjType()) && Id().OID != 0 && Owner()) {
        TkvQuery q;
        q.SetConnection(Owner()->dbsMain);
        q.SetReadOnly(true);
        // The oid is bound as text and cast step by step to regprocedure, whose text form has the
        // name and argument types, for example calc(integer,text).
        q.SetSQL(QStringLiteral("SELECT CAST(CAST(CAST(CAST(:OID AS text) AS oid) AS regprocedure) AS text)"));
        q.ParamByName(QStringLiteral("OID")).value = QString::number(Id().OID);
        q.Open();
        if (!q.IsEmpty() && !q.IsNull(0))
            FSignature = q.AsString(0);
        q.Close();
    }
    if (ObjType() == otType && !isNew)
        Script << TypeRecreateScript(Schema(), ObjectName(), text, FUnit.Owner, FUnit.AclItems, FUnit.AclIsNull);
    else
        Script << text;
    // The file is written before the script is returned, so the body is on disk before anything
    // runs. If it cannot be written, the user is told and the method returns false.
    if (ObjType() == otPackage && !TrimWhite(FPkgBodySrc).isEmpty()) {
        // The body goes when its head is made again: keep it where the user finds it.
        QString folder = GetSpecialFolder(CSIDL_DESKTOP);
        if (folder.isEmpty())
            folder = DocumentDir;
        const QString file = PackageBodyBackupFile(folder, txtName->text().trimmed());
        if (!QDir().mkpath(folder) || !KvWriteTextFile(file, FPkgBodySrc, GetTextEncoding(), false)) {
            ShowMsg(file + QStringLiteral(" に書き込めません。"), MB_ICONERROR);
            return false;
        }
        ShowMsg(QString::fromUtf16(MsgBodySaved) + QStringLiteral("\r\n") + QStringLiteral("ファイル名 [") +
                    QFileInfo(file).fileName() + QStringLiteral("]"),
                MB_ICONINFORMATION);
    }
    return true;
}

bool TfrmSource::AfterCompile(bool WasNew)
{
    txtSource->setModified(false);
    // A new routine's overload is not known by its name alone: its window is not kept.
    if (WasNew && isRoutine(ObjType()))
        return false;
    // Types, packages and compiles without a noted signature need no lookup, and the window goes
    // on with the id it has.
    if (!isRoutine(ObjType()) || FSignature.isEmpty() || !Owner())
        return true;
    const QString signature = FSignature;
    FSignature.clear();
    TkvQuery q;
    q.SetConnection(Owner()->dbsMain);
    q.SetReadOnly(true);
    // to_regprocedure gives NULL instead of an error for a signature that does not exist, and that
    // NULL becomes oid 0 below.
    q.SetSQL(QStringLiteral("SELECT CAST(to_regprocedure(:SIG) AS oid)"));
    q.ParamByName(QStringLiteral("SIG")).value = signature;
    q.Open();
    const quint32 oid = !q.IsEmpty() && !q.IsNull(0) ? q.AsString(0).toUInt() : 0;
    q.Close();
    if (oid == 0) {
        // The text dropped this overload and made none under its signature: nothing is left
        // for the window to show.
        ShowMsg(signature + QStringLiteral(" はコンパイル後に存在しないため、ウィンドウを閉じます。"), MB_ICONINFORMATION);
        return false;
    }
    // The oid differs when the text dropped the routine and created it anew; a plain CREATE OR
    // REPLACE keeps it.
    if (oid != Id().OID)
        SetObjectOID(oid);
    return true;
}

void TfrmSource::txtNameExit(bool Schema)
{
    if (!IsNew())
        return;
    const QString text = txtSource->text();
    if (TrimWhite(text).isEmpty()) {
        if (txtName->text().trimmed().isEmpty())
            return;
        // Without a typed name the method has returned already, so the template always gets one.
        // An empty result means the kind has no template.
        const QStringList lines =
            UnitTemplate(ObjType(), ChosenSchema(cmbSchema->currentText().trimmed()), txtName->text().trimmed(), FServer);
        if (lines.isEmpty())
            return;
        txtSource->setText(lines.join(QLatin1Char('\n')));
        SetModified(true);
    } else {
        QStringList lines = text.split(QLatin1Char('\n'));
        const QString before = Schema ? cmbSchema->SaveValue() : txtName->SaveValue();
        const QString after = Schema ? cmbSchema->currentText().trimmed() : txtName->text().trimmed();
        if (before.isEmpty() || after.isEmpty() || before == after)
            return;
        // The searched text is built by the same helpers that UnitTemplate writes its header with
        // or matches, so a name put in by the template is found again. With f changed to g, ".f"
        // is looked for and becomes ".g".
        const bool changed = Schema ? ReplaceInFirstLine(lines, SchemaRenameText(ChosenSchema(before.trimmed())),
                                                         SchemaRenameText(ChosenSchema(after)))
                                    : ReplaceInFirstLine(lines, NameRenameText(before), NameRenameText(after));
        if (changed)
            txtSource->setText(lines.join(QLatin1Char('\n')));
    }
    // The next edit is measured from here.
    if (Schema)
        cmbSchema->Save();
    else
        txtName->Save();
}

bool TfrmSource::SaveToFile(const QString &FileName)
{
    return KvWriteTextFile(FileName, txtSource->text(), GetTextEncoding(), false);
}

void TfrmSource::Save()
{
    if (Modified() || IsNew())
        return;
    const QString suggested = KvFileDir() + Schema() + QLatin1Char('.') + ObjectName() + QStringLiteral(".sql");
    const QString file = QFileDialog::getSaveFileName(this, QString(), suggested,
                                                      QStringLiteral("SQLファイル(*.sql);;すべてのファイル(*.*)"));
    if (file.isEmpty())
        return;
    if (!SaveToFile(file)) {
        ShowMsg(file + QStringLiteral(" に書き込めません。"), MB_ICONERROR);
        return;
    }
    ShowMsg(QString::fromUtf16(MsgScriptSaved), MB_ICONINFORMATION);
    // The folder is remembered only after a successful write, so a cancelled or failed save leaves
    // the next suggestion where it was.
    Option.FileDir = AddPathDelimiter(QFileInfo(file).absolutePath());
}

void TfrmSource::PrintProc()
{
    // EndPrint has to follow BeginPrint on both paths; the catch block closes the job and passes
    // the exception on.
    TfrmPrint::BeginPrint();
    try {
        TfrmPrint::PrintSource(Schema() + QLatin1Char('.') + ObjectName(), txtSource->text().split(QLatin1Char('\n')), true);
    } catch (...) {
        TfrmPrint::EndPrint();
        throw;
    }
    TfrmPrint::EndPrint();
}

void TfrmSource::Print()
{
    if (Modified() || IsNew())
        return;
    TfrmPrint::ShowWindow(Schema() + QLatin1Char('.') + ObjectName(), [this] { PrintProc(); });
}
