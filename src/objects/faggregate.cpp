#include "faggregate.h"
#include "fsample.h"

#include "fmain.h"
#include "fobject.h"
#include "kvdb.h"
#include "kvdberror.h"
#include "kvmemo.h"
#include "kvstdctl.h"
#include "kvsub_catalogsql.h"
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

namespace {

QString qualified(const TkvAggFunc &f)
{
    // Support functions are always named with their schema: the re-created aggregate must bind
    // the same functions, whatever the search path finds first.
    return f.Schema.isEmpty() ? QuoteIdent(f.Name) : QuoteIdent(f.Schema) + QLatin1Char('.') + QuoteIdent(f.Name);
}

QString modifyWord(const QString &code)
{
    if (code == QLatin1String("r"))
        return QStringLiteral("READ_ONLY");
    if (code == QLatin1String("s"))
        return QStringLiteral("SHAREABLE");
    if (code == QLatin1String("w"))
        return QStringLiteral("READ_WRITE");
    return {};
}

// A literal that keeps backslashes as they are, whatever standard_conforming_strings says.
QString literal(const QString &text)
{
    return text.contains(QLatin1Char('\\')) ? QStringLiteral("E") + QuoteLiteral(QString(text).replace(QStringLiteral("\\"), QStringLiteral("\\\\")))
                                            : QuoteLiteral(text);
}

} // namespace

QString AggregateArgumentText(const FncArgArray &Args)
{
    QString text;
    bool firstOrder = true;
    int plain = 0;
    for (const TFuncArgument &a : Args) {
        if (a.blnOrder) {
            text += firstOrder ? QStringLiteral(" ORDER BY ") : QStringLiteral(", ");
            firstOrder = false;
            if (a.strMode == QLatin1String("v"))
                text += QStringLiteral("VARIADIC ");
            text += a.strTypeNaCon;
            continue;
        }
        if (plain++ > 0)
            text += QStringLiteral(", ");
        if (a.strMode == QLatin1String("v"))
            text += QStringLiteral("VARIADIC ");
        if (!a.strArgName.isEmpty())
            text += QuoteIdent(a.strArgName) + QLatin1Char(' ');
        text += a.strTypeNaCon;
    }
    // An ordered-set aggregate without direct arguments.
    return text.startsWith(QLatin1Char(' ')) ? text.mid(1) : text;
}

QStringList BuildAggregateSource(const QString &Schema, const QString &Name, const QString &Args, const TRecAgrInf &I)
{
    QStringList l;
    l << QStringLiteral("CREATE AGGREGATE ") + QuoteIdent(Schema) + QLatin1Char('.') + QuoteIdent(Name) + QLatin1Char('(') +
             (Args.isEmpty() ? QStringLiteral("*") : Args) + QLatin1Char(')');
    l << QStringLiteral("(");
    l << QStringLiteral("  SFUNC         = ") + qualified(I.SFunc);
    l << QStringLiteral(", STYPE         = ") + I.SType;
    if (I.SSpace != 0)
        l << QStringLiteral(", SSPACE        = ") + QString::number(I.SSpace);
    if (I.FinalFunc.isSet()) {
        l << QStringLiteral(", FINALFUNC     = ") + qualified(I.FinalFunc);
        if (I.FinalFuncExtra)
            l << QStringLiteral(", FINALFUNC_EXTRA");
        if (!modifyWord(I.FinalModify).isEmpty())
            l << QStringLiteral(", FINALFUNC_MODIFY = ") + modifyWord(I.FinalModify);
    }
    if (I.CombineFunc.isSet())
        l << QStringLiteral(", COMBINEFUNC   = ") + qualified(I.CombineFunc);
    if (I.SerialFunc.isSet())
        l << QStringLiteral(", SERIALFUNC    = ") + qualified(I.SerialFunc);
    if (I.DeserialFunc.isSet())
        l << QStringLiteral(", DESERIALFUNC  = ") + qualified(I.DeserialFunc);
    if (I.HasInitCond)
        l << QStringLiteral(", INITCOND      = ") + literal(I.InitCond);
    if (I.Kind == QLatin1String("n")) {
        if (I.MsFunc.isSet())
            l << QStringLiteral(", MSFUNC        = ") + qualified(I.MsFunc);
        if (I.MinVFunc.isSet())
            l << QStringLiteral(", MINVFUNC      = ") + qualified(I.MinVFunc);
        if (!I.MSType.isEmpty())
            l << QStringLiteral(", MSTYPE        = ") + I.MSType;
        if (I.MSSpace != 0)
            l << QStringLiteral(", MSSPACE       = ") + QString::number(I.MSSpace);
        if (I.MFinalFunc.isSet()) {
            l << QStringLiteral(", MFINALFUNC    = ") + qualified(I.MFinalFunc);
            if (I.MFinalFuncExtra)
                l << QStringLiteral(", MFINALFUNC_EXTRA");
            if (!modifyWord(I.MFinalModify).isEmpty())
                l << QStringLiteral(", MFINALFUNC_MODIFY = ") + modifyWord(I.MFinalModify);
        }
        if (I.HasMInitCond)
            l << QStringLiteral(", MINITCOND     = ") + literal(I.MInitCond);
        if (!I.SortOption.isEmpty())
            l << QStringLiteral(", SORTOP        = ") +
                     (I.SortOpSchema.isEmpty() || I.SortOpSchema == QLatin1String("pg_catalog")
                          ? QuoteLiteral(I.SortOption)
                          : QStringLiteral("OPERATOR(") + QuoteIdent(I.SortOpSchema) + QLatin1Char('.') + I.SortOption +
                                QLatin1Char(')'));
    }
    if (I.Parallel == QLatin1String("s"))
        l << QStringLiteral(", PARALLEL      = SAFE");
    else if (I.Parallel == QLatin1String("r"))
        l << QStringLiteral(", PARALLEL      = RESTRICTED");
    if (I.Kind == QLatin1String("h"))
        l << QStringLiteral(", HYPOTHETICAL");
    l << QStringLiteral(")") << QStringLiteral(";");
    return l;
}

QStringList AggregateTemplate(const QString &Schema, const QString &Name)
{
    const QString head = QStringLiteral("CREATE AGGREGATE ") + QuoteIdent(Schema) + QLatin1Char('.') + QuoteIdent(Name);
    const QStringList common{
        QStringLiteral("(")};
    const QStringList stateLines{QStringLiteral(",  STYPE             = state_data_type"),
                                 QStringLiteral("   -- 以下、必要な項目のみ設定し、不要な項目は削除して下さい。"),
                                 QStringLiteral(",  SSPACE            = state_data_size"),
                                 QStringLiteral(",  FINALFUNC         = ffunc"), QStringLiteral(",  FINALFUNC_EXTRA"),
                                 QStringLiteral(",  INITCOND          = initial_condition")};
    const QStringList movingLines{QStringLiteral(",  MSFUNC            = msfunc"),
                                  QStringLiteral(",  MINVFUNC          = minvfunc"),
                                  QStringLiteral(",  MSTYPE            = mstate_data_type"),
                                  QStringLiteral(",  MSSPACE           = mstate_data_size"),
                                  QStringLiteral(",  MFINALFUNC        = mffunc"), QStringLiteral(",  MFINALFUNC_EXTRA"),
                                  QStringLiteral(",  MINITCOND         = minitial_condition"),
                                  QStringLiteral(",  SORTOP            = sort_operator")};
    QStringList t;
    t << QStringLiteral("-- ORDER BYなしの場合") << head + QStringLiteral("() /* (引数, 引数...) */") << common
      << QStringLiteral("   SFUNC             = sfunc") << stateLines << movingLines << QStringLiteral(")")
      << QString();
    t << QStringLiteral("-- ORDER BYありの場合") << head + QStringLiteral("() /* (引数, 引数...) */") << common
      << QStringLiteral("   SFUNC             = sfunc") << stateLines << QStringLiteral(",  HYPOTHETICAL")
      << QStringLiteral(")") << QString();
    t << QStringLiteral("-- 旧構文の場合") << head << common << QStringLiteral("   BASETYPE          = base_type")
      << QStringLiteral(",  SFUNC             = sfunc") << stateLines << movingLines << QStringLiteral(")");
    return t;
}

void KvRegisterAggregateWindow()
{
    KvRegisterObjectKind(
        otAggregate,
        [](TfrmObject *Owner, const TkvObjectRequest &Request) -> QWidget * { return TfrmAggregate::Open(Owner, Request); },
        [](TfrmObject *Owner, const TkvObjectRequest &Request) { return KvDefineScript<TfrmAggregate>(Owner, Request); });
}

// ---------------------------------------------------------------------------------------------

TfrmAggregate *TfrmAggregate::Open(TfrmObject *Owner, const TkvObjectRequest &Request)
{
    // The caption names the argument types, read as the window is built.
    auto *w = new TfrmAggregate(Owner, Request, smShow);
    try {
        CheckDuplicate(staticMetaObject, w->windowTitle());
    } catch (...) {
        delete w;
        throw;
    }
    StartAndShow(w, Request.OpenMode);
    return w;
}

TfrmAggregate::TfrmAggregate(TfrmObject *AOwner, const TkvObjectRequest &Request, TSourceMode Mode)
    : TkvDefineForm(AOwner, Request.Id(), QStringLiteral("AGGREGATE"), QStringLiteral("AGGREGATE"), Mode)
{
    setObjectName(QStringLiteral("frmAggregate"));
    // Wide enough for the command bar to hold the name bar beside the commands.
    resize(900, 560);

    qryAgrg = new TkvQuery(this);
    qryFunction = new TkvQuery(this);
    for (TkvQuery *q : {qryAgrg, qryFunction}) {
        q->SetConnection(AOwner->dbsMain);
        q->SetReadOnly(true);
    }
    // The arguments give the caption's type list and the statement's argument text.
    if (!Request.ObjectName.isEmpty() && Request.OID != 0) {
        GetFuncArguments(Request.OID, qryFunction, L_typArgInf, AOwner->DBVer);
        L_strTypLst = FuncArgumentText(L_typArgInf, amfNotOut, AOwner->LogonSchema());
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
    connect(actSample, &QAction::triggered, this, [this] { TfrmSample::ShowWindowAgr(this, FSample, otAggregate); });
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

void TfrmAggregate::SetupQuery()
{
    const int ver = Owner()->dbsMain->ServerVersion();
    struct Fn {
        const char *column;
        const char *alias;
    };
    const QList<Fn> fns{{"aggtransfn", "SFnc"},      {"aggfinalfn", "FFnc"},     {"aggmtransfn", "MSFnc"},
                        {"aggminvtransfn", "MinVFnc"}, {"aggmfinalfn", "MFFnc"},   {"aggcombinefn", "CFnc"},
                        {"aggserialfn", "SerFnc"},   {"aggdeserialfn", "DesFnc"}};
    QString select = QStringLiteral(
        "SELECT Prc.proname AS OBJECTNAME, Nms.nspname AS SCHEMA, Prc.oid AS OIDNO, Agr.aggkind::text AS KIND, "
        "Agr.aggnumdirectargs AS SORTARGNUM");
    QString joins;
    for (const Fn &f : fns) {
        const QString a = QLatin1String(f.alias);
        const bool newer = a == QLatin1String("CFnc") || a == QLatin1String("SerFnc") || a == QLatin1String("DesFnc");
        if (newer && ver < kvAggregateCombineVersion) {
            select += QStringLiteral(", ''::text, ''::text");
            continue;
        }
        select += QStringLiteral(", COALESCE(Nms%1.nspname, ''), COALESCE(Prc%1.proname, '')").arg(a);
        joins += QStringLiteral(" LEFT JOIN pg_proc Prc%1 ON Prc%1.oid = Agr.%2 LEFT JOIN pg_namespace Nms%1 ON Nms%1.oid = Prc%1.pronamespace")
                     .arg(a, QLatin1String(f.column));
    }
    select += QStringLiteral(
        ", Agr.aggfinalextra, Agr.aggmfinalextra, COALESCE(Ope.oprname, ''), COALESCE(NmsOpe.nspname, ''), "
        "FORMAT_TYPE(Agr.aggtranstype, NULL), Agr.aggtransspace, "
        "CASE WHEN Agr.aggmtranstype = 0 THEN '' ELSE FORMAT_TYPE(Agr.aggmtranstype, NULL) END, Agr.aggmtransspace, "
        "Agr.agginitval, Agr.aggminitval, obj_description(Prc.oid, 'pg_proc'), ");
    select += ver >= kvAggregateModifyVersion ? QStringLiteral("Agr.aggfinalmodify::text, Agr.aggmfinalmodify::text, ")
                                          : QStringLiteral("''::text, ''::text, ");
    select += ver >= kvAggregateCombineVersion ? QStringLiteral("Prc.proparallel::text, ") : QStringLiteral("''::text, ");
    select += QStringLiteral("pg_get_function_identity_arguments(Prc.oid)");
    qryAgrg->SetSQL(select + QStringLiteral(
        " FROM pg_proc Prc JOIN pg_namespace Nms ON Nms.oid = Prc.pronamespace "
        "JOIN pg_aggregate Agr ON Agr.aggfnoid = Prc.oid") + joins + QStringLiteral(
        " LEFT JOIN pg_operator Ope ON Ope.oid = Agr.aggsortop LEFT JOIN pg_namespace NmsOpe ON NmsOpe.oid = Ope.oprnamespace"
        " WHERE Prc.oid = :OID"));
}

bool TfrmAggregate::LoadDefinition()
{
    if (IsNew())
        return true;
    SetupQuery();
    qryAgrg->ParamByName(QStringLiteral("OID")).value = Id().OID;
    qryAgrg->Open();
    if (qryAgrg->IsEmpty()) {
        qryAgrg->Close();
        return false;
    }
    TRecAgrInf r;
    r.Kind = qryAgrg->AsString(3);
    r.SortArgNum = qryAgrg->AsString(4).toInt();
    TkvAggFunc *fns[] = {&r.SFunc, &r.FinalFunc, &r.MsFunc, &r.MinVFunc, &r.MFinalFunc, &r.CombineFunc, &r.SerialFunc, &r.DeserialFunc};
    int c = 5;
    for (TkvAggFunc *f : fns) {
        f->Schema = qryAgrg->AsString(c++);
        f->Name = qryAgrg->AsString(c++);
    }
    r.FinalFuncExtra = qryAgrg->Value(c++).toBool();
    r.MFinalFuncExtra = qryAgrg->Value(c++).toBool();
    r.SortOption = qryAgrg->AsString(c++);
    r.SortOpSchema = qryAgrg->AsString(c++);
    r.SType = qryAgrg->AsString(c++);
    r.SSpace = qryAgrg->AsString(c++).toInt();
    r.MSType = qryAgrg->AsString(c++);
    r.MSSpace = qryAgrg->AsString(c++).toInt();
    r.HasInitCond = !qryAgrg->IsNull(c);
    r.InitCond = qryAgrg->AsString(c++);
    r.HasMInitCond = !qryAgrg->IsNull(c);
    r.MInitCond = qryAgrg->AsString(c++);
    r.HasComment = !qryAgrg->IsNull(c);
    r.Comment = qryAgrg->AsString(c++);
    r.FinalModify = qryAgrg->AsString(c++);
    r.MFinalModify = qryAgrg->AsString(c++);
    r.Parallel = qryAgrg->AsString(c++);
    L_strIdentity = qryAgrg->AsString(c++);
    qryAgrg->Close();
    L_recAgrInf = r;
    return true;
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
    QStringList lines = BuildAggregateSource(Schema(), ObjectName(), AggregateArgumentText(L_typArgInf), L_recAgrInf);
    // Script output carries the comment and the privileges too: run into another database it
    // makes the same aggregate.
    if (SourceMode == smText)
        lines << KeepStatements(QuoteIdent(Schema()) + QLatin1Char('.') + QuoteIdent(ObjectName()) + QLatin1Char('(') +
                                L_strIdentity + QLatin1Char(')'));
    return lines;
}

QStringList TfrmAggregate::KeepStatements(const QString &Signature) const
{
    QStringList lines;
    if (L_recAgrInf.HasComment)
        lines << QStringLiteral("COMMENT ON AGGREGATE ") + Signature + QStringLiteral(" IS ") + literal(L_recAgrInf.Comment)
              << QStringLiteral(";");
    // Privileges from the access list; a routine without one has the default (EXECUTE for PUBLIC).
    std::unique_ptr<TkvQuery> q(new TkvQuery);
    q->SetConnection(Owner()->dbsMain);
    q->SetReadOnly(true);
    q->SetSQL(QStringLiteral(
        "SELECT CASE WHEN A.grantee = 0 THEN '' ELSE R.rolname END, A.privilege_type, A.is_grantable "
        "FROM pg_proc P CROSS JOIN LATERAL aclexplode(P.proacl) A LEFT JOIN pg_roles R ON R.oid = A.grantee "
        "WHERE P.oid = :OID ORDER BY 1, 2"));
    q->ParamByName(QStringLiteral("OID")).value = Id().OID;
    q->Open();
    if (q->IsEmpty())
        return lines;
    // The grant statements name the routine by its argument types without ORDER BY.
    QString target = Signature;
    {
        std::unique_ptr<TkvQuery> t(new TkvQuery);
        t->SetConnection(Owner()->dbsMain);
        t->SetReadOnly(true);
        t->SetSQL(QStringLiteral("SELECT (SELECT string_agg(format_type(A.t, NULL), ', ' ORDER BY A.n) "
                                 "FROM unnest(P.proargtypes) WITH ORDINALITY A(t, n)) FROM pg_proc P WHERE P.oid = :OID"));
        t->ParamByName(QStringLiteral("OID")).value = Id().OID;
        t->Open();
        target = Signature.left(Signature.indexOf(QLatin1Char('('))) + QLatin1Char('(') + t->AsString(0) + QLatin1Char(')');
    }
    lines << QStringLiteral("REVOKE ALL ON FUNCTION ") + target + QStringLiteral(" FROM PUBLIC") << QStringLiteral(";");
    for (q->First(); !q->Eof(); q->Next()) {
        const QString grantee = q->AsString(0).isEmpty() ? QStringLiteral("PUBLIC") : QuoteIdent(q->AsString(0));
        lines << QStringLiteral("GRANT ") + q->AsString(1) + QStringLiteral(" ON FUNCTION ") + target + QStringLiteral(" TO ") +
                     grantee + (q->Value(2).toBool() ? QStringLiteral(" WITH GRANT OPTION") : QString())
              << QStringLiteral(";");
    }
    return lines;
}

QString TfrmAggregate::GetDropSource() const
{
    // The identity arguments name exactly this aggregate among its overloads.
    return QStringLiteral(" DROP AGGREGATE ") + QuoteIdent(Schema()) + QLatin1Char('.') + QuoteIdent(ObjectName()) +
           QLatin1Char('(') + (L_strIdentity.isEmpty() ? QStringLiteral("*") : L_strIdentity) + QLatin1Char(')');
}

QStringList TfrmAggregate::GetDropScript(bool Cascade)
{
    if (IsNew())
        return {};
    return {GetDropSource() + (Cascade ? QStringLiteral(" CASCADE") : QString()), QStringLiteral(";")};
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
            txtSource->setText(AggregateTemplate(schema, name).join(QLatin1Char('\n')));
    } else {
        // The header follows the boxes: the first occurrence on each CREATE AGGREGATE line.
        QStringList lines = txtSource->text().split(QLatin1Char('\n'));
        for (QString &line : lines) {
            if (!line.contains(QStringLiteral("CREATE AGGREGATE"), Qt::CaseInsensitive))
                continue;
            if (!FSavedSchema.isEmpty() && schema != FSavedSchema) {
                const QString from = QuoteIdent(FSavedSchema) + QLatin1Char('.');
                const int at = line.indexOf(from, 0, Qt::CaseInsensitive);
                if (at >= 0)
                    line.replace(at, from.size(), QuoteIdent(schema) + QLatin1Char('.'));
            }
            if (!FSavedName.isEmpty() && name != FSavedName) {
                const QString from = QLatin1Char('.') + QuoteIdent(FSavedName);
                const int at = line.indexOf(from, 0, Qt::CaseInsensitive);
                if (at >= 0)
                    line.replace(at, from.size(), QLatin1Char('.') + QuoteIdent(name));
            }
        }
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
        const QStringList keep = KeepStatements(QuoteIdent(schema) + QLatin1Char('.') + QuoteIdent(name) + QLatin1Char('(') +
                                                L_strIdentity + QLatin1Char(')'));
        if (!keep.isEmpty())
            Target.AfterScript = [this, keep, schema, name, identity = L_strIdentity] {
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
                if (found)
                    for (int i = 0; i + 1 < keep.size(); i += 2) {
                        const bool comment = keep[i].startsWith(QLatin1String("COMMENT"));
                        if ((comment && noComment) || (!comment && noAcl))
                            again << keep[i] << keep[i + 1];
                    }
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
