#include "fexecprc.h"

#include "fdefine.h"
#include "fmain.h"
#include "fobject.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvdbgrid.h"
#include "kvdb_savepoint.h"
#include "kvprogram_path.h"
#include "kvdberror.h"
#include "kvreg.h"
#include "kvstdctl.h"
#include "kvsub_catalogsql.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_layout.h"
#include "kvsub_msg.h"
#include "kvsub_quote.h"
#include "kvsub_types.h"
#include "kvtoolbar.h"
#include "kvwait.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace {

const QString kCRLF = QStringLiteral("\r\n");

bool isBlank(const QString &s) { return s.trimmed().isEmpty(); }

// Every node of a tree in tree order (parents before their children).
void flatten(const QList<TkvExecArg> &Nodes, QList<const TkvExecArg *> &Out)
{
    for (const TkvExecArg &a : Nodes) {
        Out << &a;
        flatten(a.Items, Out);
    }
}

bool isOutput(const TkvExecArg &a) { return a.Image == eiOut || a.Mode == QLatin1String("TABLE"); }

} // namespace

QString ExecRoutineName(const TkvExecTarget &Target)
{
    // The routine as the catalogue names it, in its own schema also when that is the logon
    // schema: the session's path may be one the user set, where the bare name finds a namesake.
    QString name = KvQuoteName(Target.Name);
    if (Target.ObjType == 53 && !Target.SubProgram.isEmpty())
        name += QLatin1Char('.') + KvQuoteName(Target.SubProgram);
    if (!Target.Schema.isEmpty())
        name = KvQuoteName(Target.Schema) + QLatin1Char('.') + name;
    return name;
}

namespace {

// The value as the declared type of the node (a node without one: as written).
QString typed(const TkvExecArg &Arg, const QString &Value)
{
    return Arg.CastType.isEmpty() ? Value : QStringLiteral("CAST(") + Value + QStringLiteral(" AS ") + Arg.CastType + QLatin1Char(')');
}

// Whether nothing is typed for the node (a composite: for any of its attributes).
bool blankNode(const TkvExecArg &Arg)
{
    if (!Arg.Composite)
        return isBlank(Arg.Value);
    for (const TkvExecArg &item : Arg.Items)
        if (!blankNode(item))
            return false;
    return true;
}

// An input left blank whose routine has a default for it.
bool takesDefault(const TkvExecArg &Arg)
{
    return Arg.HasDefault && Arg.Image != eiOut && Arg.Image != eiResult && blankNode(Arg);
}

// The argument's default written in its place, cast as a typed value is.
QString defaultValue(const TkvExecArg &Arg)
{
    const QString v = typed(Arg, QLatin1Char('(') + Arg.Default + QLatin1Char(')'));
    return Arg.Mode == QLatin1String("VARIADIC") && Arg.Array ? QStringLiteral("VARIADIC ") + v : v;
}

} // namespace

QString ExecArgumentValue(const TkvExecArg &Arg)
{
    if (Arg.Composite) {
        // ROW(...) is a row also with a single attribute, where "(x)" would be the bare value.
        QStringList parts;
        for (const TkvExecArg &item : Arg.Items)
            parts << ExecArgumentValue(item);
        return typed(Arg, QStringLiteral("ROW(") + parts.join(QStringLiteral(", ")) + QLatin1Char(')'));
    }
    // Nothing typed passes NULL: an empty place in the list would only be a syntax error. NULL
    // typed is NULL for an array as it is for any other value, not an array of one NULL.
    const bool blank = isBlank(Arg.Value)
                       || (Arg.Array && Arg.Value.trimmed().compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0);
    // An array's elements typed bare are put in braces; a whole array literal typed ("{1,2}",
    // "{{1,2},{3,4}}", "{NULL}") goes as typed, not as an array of that array.
    const bool wholeArray = Arg.Array && Arg.Value.trimmed().startsWith(QLatin1Char('{'));
    QString v = typed(Arg, blank        ? QStringLiteral("NULL")
                           : wholeArray ? QuoteLiteral(Arg.Value)
                           : Arg.Array  ? QuoteLiteral(QLatin1Char('{') + Arg.Value + QLatin1Char('}'))
                                        : Arg.Value);
    // A variadic argument's array is handed over as the array itself; so is a blank one cast to
    // the array's type, which without VARIADIC would be taken for one element and match nothing.
    if (Arg.Mode == QLatin1String("VARIADIC") && Arg.Array && (!blank || !Arg.CastType.isEmpty()))
        v = QStringLiteral("VARIADIC ") + v;
    return v;
}

QStringList BuildCallBlock(const QString &Name, const QList<TkvExecArg> &Roots)
{
    QList<const TkvExecArg *> all;
    flatten(Roots, all);
    QStringList lines{QStringLiteral("DECLARE")};
    for (int k = 0; k < all.size(); ++k)
        lines << QStringLiteral("  v_%1 %2 ;").arg(k).arg(all[k]->TypeText);
    lines << QStringLiteral("BEGIN");
    QStringList vars;
    for (int k = 0; k < all.size(); ++k) {
        const QString v = all[k]->Value.trimmed();
        lines << QStringLiteral("  v_%1 = %2 ;").arg(k).arg(v.isEmpty() ? QStringLiteral("NULL") : v);
        vars << QStringLiteral(" v_%1").arg(k);
    }
    lines << QStringLiteral("  CALL ") + Name + QLatin1Char('(') + vars.join(QLatin1Char(',')) + QStringLiteral(");");
    lines << QStringLiteral("END;");
    return lines;
}

TkvExecStatement BuildExecStatement(const TkvExecTarget &Target, const QList<TkvExecArg> &Roots)
{
    TkvExecStatement st;
    const QString name = ExecRoutineName(Target);
    const bool procedure = Target.ObjType == 51 || (Target.ObjType == 53 && Target.SubObjType == 51);

    // The input values in argument order; output arguments have no place in a function's call.
    // The blank inputs at the end that have a default are left to the routine, as far as the
    // call then still reaches it; a blank one with a default that stays in the list is its default.
    auto argumentList = [&](bool WithOutputs) {
        QList<const TkvExecArg *> args;
        for (const TkvExecArg &a : Roots) {
            if (a.Image == eiResult || a.Mode == QLatin1String("TABLE"))
                continue;
            if (a.Image == eiOut && !WithOutputs)
                continue;
            args << &a;
        }
        int written = int(args.size());
        while (written > 0 && takesDefault(*args[written - 1]))
            --written;
        while (written < args.size() && Target.AmbiguousCounts.contains(written))
            ++written;
        QStringList parts;
        for (int i = 0; i < written; ++i) {
            const TkvExecArg &a = *args[i];
            parts << (a.Image == eiOut                            ? typed(a, QStringLiteral("NULL"))
                      : takesDefault(a) && !a.Default.isEmpty() ? defaultValue(a)
                                                                  : ExecArgumentValue(a));
        }
        return parts;
    };

    if (!Target.PostgresPlus || Target.NativeProcedure || Target.ObjType == 128) {
        if (Target.ObjType == 128) {
            // An aggregate over the one row of typed values; ordered-set and hypothetical-set
            // aggregates take their aggregated arguments in WITHIN GROUP.
            QStringList args = argumentList(false);
            QString call;
            if (Target.AggKind == QLatin1String("o") || Target.AggKind == QLatin1String("h")) {
                const int direct = std::clamp(Target.DirectArgs, 0, int(args.size()));
                // A hypothetical-set aggregate's direct arguments are matched by as many
                // aggregated ones; the variadic "any" arguments are listed once each.
                call = name + QLatin1Char('(') + args.mid(0, direct).join(QStringLiteral(", ")) +
                       QStringLiteral(") WITHIN GROUP (ORDER BY ") + args.mid(direct).join(QStringLiteral(", ")) +
                       QLatin1Char(')');
            } else {
                call = name + QLatin1Char('(') + args.join(QStringLiteral(", ")) + QLatin1Char(')');
            }
            st.Lines << QStringLiteral("SELECT ") + call;
            st.Open = true;
            return st;
        }
        if (procedure && Target.NativeProcedure) {
            // Procedures are called; their OUT places (14 and later) are written as NULL.
            st.Lines << QStringLiteral("CALL ") + name + QLatin1Char('(') + argumentList(true).join(QStringLiteral(", ")) +
                            QLatin1Char(')');
            st.Open = true;
            return st;
        }
        if (Target.ObjType == 52 || procedure || !Roots.isEmpty()) {
            const QString call = name + QLatin1Char('(') + argumentList(false).join(QStringLiteral(", ")) + QLatin1Char(')');
            if (!Roots.isEmpty() && Roots.first().Image == eiResult && Roots.first().Array) {
                // One element per line. The function is named by an alias of its own, so a
                // schema-qualified call still has a column to refer to.
                const QString alias = KvQuoteName(Target.Name);
                st.Lines << QStringLiteral("SELECT array_to_string(") + alias + QStringLiteral(",  '") + kCRLF +
                                QStringLiteral("')")
                         << QStringLiteral("  FROM ") + call + QStringLiteral(" AS ") + alias;
            } else {
                st.Lines << QStringLiteral("SELECT * ") << QStringLiteral("  FROM ") + call;
            }
            st.Open = true;
            return st;
        }
    }

    // Advanced Server's own routines.
    bool callable = false;
    for (const TkvExecArg &a : Roots)
        callable = callable || a.Image == eiResult;
    callable = !Roots.isEmpty() && (callable || Target.ObjType == 51 || Target.ObjType == 53);
    if (!callable) {
        st.Lines << QStringLiteral("BEGIN") << QStringLiteral("  ") + name;
        if (!Roots.isEmpty()) {
            QList<const TkvExecArg *> all;
            flatten(Roots, all);
            st.Lines << QStringLiteral("  (");
            QStringList holders;
            for (const TkvExecArg &root : Roots) {
                const int k = int(all.indexOf(&root));
                holders << QStringLiteral("    :%1").arg(k);
                st.Binds << TkvExecBind{QString::number(k), root.Value, root.Image};
            }
            for (int i = 0; i + 1 < holders.size(); ++i)
                holders[i] += QLatin1Char(',');
            st.Lines << holders << QStringLiteral("  )");
        }
        st.Lines.last() += QLatin1Char(';');
        st.Lines << QStringLiteral("END;");
        st.Open = false;
        return st;
    }
    if (Roots.first().Image == eiResult && Roots.first().Array) {
        st.Lines << QStringLiteral("SELECT array_to_string(") + name + QStringLiteral(",  '") + kCRLF + QStringLiteral("')")
                 << QStringLiteral("  FROM ") + name;
    } else if (Target.DBVer < kvSplProcedureSelectVersion && procedure) {
        st.Lines = BuildCallBlock(name, Roots);
        st.Open = true;
        return st;
    } else {
        st.Lines << QStringLiteral("SELECT * ") << QStringLiteral("  FROM ") + name;
    }
    QStringList parts;
    for (const TkvExecArg &a : Roots) {
        if (a.Image == eiResult || isOutput(a))
            continue;
        parts << ExecArgumentValue(a);
    }
    st.Lines.last() += QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
    st.Open = true;
    return st;
}

QList<int> ExecOutputColumns(const TkvExecTarget &Target, const QList<TkvExecArg> &Roots)
{
    QList<int> outs;
    const bool procedure = Target.ObjType == 51 || (Target.ObjType == 53 && Target.SubObjType == 51);
    for (int i = 0; i < Roots.size(); ++i) {
        const TkvExecArg &a = Roots[i];
        if (a.Image == eiResult)
            continue;
        if (isOutput(a) || a.Image == eiInOut)
            outs << i;
    }
    // Without output arguments a function's (or aggregate's) result fills the columns.
    if (outs.isEmpty() && !procedure)
        for (int i = 0; i < Roots.size(); ++i)
            if (Roots[i].Image == eiResult)
                outs << i;
    return outs;
}

QString ExecNodePath(const QStringList &TextsFromRoot)
{
    QStringList parts;
    for (const QString &t : TextsFromRoot)
        parts << (t.isEmpty() ? QStringLiteral("(i)") : t);
    return parts.join(QLatin1Char('.')).replace(QStringLiteral(".(i)"), QStringLiteral("(i)"));
}

void KvRegisterExecProcWindow()
{
    KvRegisterObjectWindow(QStringLiteral("actExec"), [](TfrmObject *Owner, const TkvWindowArgs &Args) {
        TfrmExecProc::Open(Owner, Args.Schema, Args.Name, Args.ObjectType, Args.OID);
    });
}

// ---------------------------------------------------------------------------------------------

QString TfrmExecProc::ExecCaption(TfrmObject *Owner, const QString &Schema, const QString &ObjectName, int ObjectType,
                                  const QString &TypeList)
{
    TkvConnection *c = Owner->dbsMain;
    const TRecParam p = MakeRecParam(c->Param(QStringLiteral("Server")), c->Param(QStringLiteral("Database")), Schema,
                                     c->Param(QStringLiteral("Port")), c->Param(QStringLiteral("User_Name")),
                                     c->Param(QStringLiteral("Password")), ObjectName, TypeList, QString());
    // Routines (aggregates too) are told apart by their argument types: overloads are different
    // routines with windows of their own.
    const bool routine = ObjectType == otProcedure || ObjectType == otFunction || ObjectType == otAggregate;
    return QStringLiteral("ストアドプログラム実行 - ") + GetConnectionName(p, routine ? 4 : 3);
}

TfrmExecProc *TfrmExecProc::Open(TfrmObject *Owner, const QString &Schema, const QString &ObjectName, int ObjectType,
                                 quint32 p_intOID)
{
    TfrmExecProc *w = nullptr;
    try {
        w = new TfrmExecProc(Owner, Schema, ObjectName, ObjectType, p_intOID);
    } catch (const EkvAbort &) {
        return nullptr;
    }
    if (auto *main = dynamic_cast<TfrmMain *>(KvMainWindow()))
        main->AddChild(w);
    else
        w->show();
    return w;
}

TfrmExecProc::TfrmExecProc(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, int ObjectType,
                           quint32 p_intOID)
    : TkvForm(AOwner), FOwner(AOwner)
{
    setObjectName(QStringLiteral("frmExecProc"));
    resize(760, 520);
    FTarget.ObjType = ObjectType == 54 ? 53 : ObjectType;
    FTarget.Schema = Schema;
    FTarget.Name = ObjectName;
    FTarget.PostgresPlus = AOwner && AOwner->g_bPostgresPlus;
    FTarget.DBVer = AOwner ? AOwner->DBVer : 0;
    L_intOID = p_intOID;

    if (ObjectType == otProcedure || ObjectType == otFunction || ObjectType == otAggregate)
        L_strTypLst = GetArgTypeList(p_intOID);
    const QString caption = ExecCaption(AOwner, Schema, ObjectName, ObjectType, L_strTypLst);
    // The open window is found by the routine it holds: overloads whose argument types read alike
    // (domains of twin schemas) are different routines, and so are namesakes of another session.
    if (IkvMainWindow *main = KvMainWindow()) {
        const int kind = FTarget.ObjType;
        const auto sameRoutine = [&](QWidget *w) {
            const auto *open = qobject_cast<TfrmExecProc *>(w);
            return open && open->FOwner == AOwner && open->FTarget.ObjType == kind && open->L_intOID == p_intOID &&
                   open->FTarget.Schema == Schema && open->FTarget.Name == ObjectName;
        };
        if (main->FindWindow(sameRoutine, true))
            throw EkvAbort();
    }

    CreateTaskButton();
    SetWindowImage(28);
    setWindowTitle(caption);
    SetTaskCaption(ObjectName);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnExec = new QAction(QStringLiteral("実行(&E)"), this);
    btnExec->setObjectName(QStringLiteral("btnExec"));
    btnExit = new QAction(QStringLiteral("終了(&X)"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    if (IkvMainWindow *main = KvMainWindow()) {
        btnExec->setIcon(main->ImageIcon(28));
        btnExit->setIcon(main->ImageIcon(42));
    }
    tolCmd->addAction(btnExec);
    tolCmd->addAction(btnExit);
    tolCmd->addSeparator();
    connect(btnExec, &QAction::triggered, this, KvGuarded([this] { btnExecClick(); }));
    connect(btnExit, &QAction::triggered, this, KvGuarded([this] { CloseWindow(); }));

    // The routine's schema and name, shown only.
    const TkvNameBar nameBar = KvAddNameBar(tolCmd, Schema, ObjectName, {},
                                            {.SchemaWidth = 120, .NameWidth = 180, .LowerCase = false});
    pnlName = nameBar.Panel;
    cmbSchema = nameBar.Schema;
    txtName = nameBar.Name;
    pnlName->setEnabled(false);
    layout->addWidget(tolCmd);

    pnlSubProgram = new QWidget(this);
    pnlSubProgram->setObjectName(QStringLiteral("pnlSubProgram"));
    auto *subRow = new QHBoxLayout(pnlSubProgram);
    subRow->setContentsMargins(4, 2, 4, 2);
    subRow->addWidget(new QLabel(QStringLiteral("サブプログラム"), pnlSubProgram));
    cmbSubProgram = new TkvComboBox(pnlSubProgram);
    cmbSubProgram->setObjectName(QStringLiteral("cmbSubProgram"));
    cmbSubProgram->setMinimumWidth(240);
    subRow->addWidget(cmbSubProgram);
    subRow->addStretch(1);
    layout->addWidget(pnlSubProgram);

    spl1 = new QSplitter(Qt::Vertical, this);
    spl1->setObjectName(QStringLiteral("spl1"));
    lstParam = new TkvTreeView(spl1);
    lstParam->setObjectName(QStringLiteral("lstParam"));
    lstParam->SetSections({QStringLiteral("名前"), QStringLiteral("タイプ"), QStringLiteral("値"),
                           QStringLiteral("タイプ型"), QStringLiteral("配列型")},
                          {200, 110, 416, 0, 0});
    lstParam->setColumnHidden(3, true);
    lstParam->setColumnHidden(4, true);
    lstParam->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstParam->setSelectionMode(QAbstractItemView::SingleSelection);
    txtParam = new QLineEdit(lstParam->viewport());
    txtParam->setObjectName(QStringLiteral("txtParam"));
    txtParam->hide();
    txtParam->installEventFilter(this);
    // The window sees the moving keys before the tree and the editor.
    lstParam->installEventFilter(this);
    txtOutput = new QPlainTextEdit(spl1);
    txtOutput->setObjectName(QStringLiteral("txtOutput"));
    txtOutput->setReadOnly(true);
    txtOutput->setPlainText(QStringLiteral("【 デバッグ情報 】"));
    spl1->addWidget(lstParam);
    spl1->addWidget(txtOutput);
    spl1->setStretchFactor(0, 1);
    layout->addWidget(spl1, 1);

    connect(lstParam, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *, QTreeWidgetItem *) {
        StorePendingEdit();
        PlaceEditor();
    });
    connect(lstParam->header(), &QHeaderView::sectionResized, this, [this] { PlaceEditor(); });
    connect(lstParam, &TkvTreeView::OnScroll, this, [this] { PlaceEditor(); });
    connect(cmbSubProgram, &QComboBox::activated, this, KvGuarded([this] { cmbSubProgramSelect(); }));

    pnlSubProgram->setVisible(FTarget.ObjType == 53);
    if (FTarget.ObjType == 53) {
        FillSubPrograms();
        if (cmbSubProgram->count() > 0)
            cmbSubProgram->setCurrentIndex(0);
    }
    FormCreate();
    BuildParamTree();
}

TfrmExecProc::~TfrmExecProc() = default;

TkvQuery *TfrmExecProc::Query()
{
    auto *q = new TkvQuery(this);
    q->SetConnection(FOwner->dbsMain);
    q->SetReadOnly(true);
    return q;
}

QString TfrmExecProc::GetArgTypeList(quint32 Oid)
{
    if (!FOwner || Oid == 0)
        return {};
    std::unique_ptr<TkvQuery> q(Query());
    // The type names of the arguments the call takes (IN, INOUT and VARIADIC: what tells
    // overloads apart), in argument order; OUT arguments and the columns of RETURNS TABLE are
    // results. A type is named bare where the server finds it by that name under the routine's
    // schema (a type of pg_catalog, or of that schema that no type of pg_catalog hides), else
    // with its schema: two domains of one name in twin schemas read apart.
    q->SetSQL(QStringLiteral(
        "SELECT T.typname, N.nspname, N.nspname = 'pg_catalog' OR (T.typnamespace = P.pronamespace AND NOT EXISTS ("
        "SELECT 1 FROM pg_catalog.pg_type C JOIN pg_catalog.pg_namespace CN ON CN.oid = C.typnamespace "
        "WHERE CN.nspname = 'pg_catalog' AND C.typname = T.typname)) "
        "FROM pg_catalog.pg_proc P, unnest(P.proargtypes::oid[]) WITH ORDINALITY A(typ, n) "
        "JOIN pg_catalog.pg_type T ON T.oid = A.typ JOIN pg_catalog.pg_namespace N ON N.oid = T.typnamespace "
        "WHERE P.oid = :OID ORDER BY A.n"));
    q->ParamByName(QStringLiteral("OID")).value = Oid;
    q->Open();
    QStringList names;
    for (q->First(); !q->Eof(); q->Next())
        names << (q->AsString(2) == QLatin1String("t") ? q->AsString(0)
                                                        : KvQuoteName(q->AsString(1)) + QLatin1Char('.') + KvQuoteName(q->AsString(0)));
    return names.join(QLatin1Char(','));
}

QStringList TfrmExecProc::ArgDefaults(int ArgCount)
{
    // The server's own text of each default (pg_get_function_arg_default, 9.4 and later), read
    // under pg_catalog alone: every name it holds of another schema carries its schema, so the
    // call that writes it reaches the same objects under whatever path the user set.
    QStringList texts;
    if (!FOwner || L_intOID == 0 || FOwner->dbsMain->ServerVersion() < 90400)
        return texts;
    const KvProgramPathScope path(FOwner->dbsMain, QStringLiteral("pg_catalog"));
    std::unique_ptr<TkvQuery> q(Query());
    q->SetSQL(QStringLiteral("SELECT COALESCE(pg_catalog.pg_get_function_arg_default(:OID, n), '') "
                             "FROM pg_catalog.generate_series(1, :N) n ORDER BY n"));
    q->ParamByName(QStringLiteral("OID")).value = qint64(L_intOID);
    q->ParamByName(QStringLiteral("N")).value = ArgCount;
    q->Open();
    for (q->First(); !q->Eof(); q->Next())
        texts << q->AsString(0);
    return texts;
}

QList<int> TfrmExecProc::AmbiguousArgCounts()
{
    // The routine's call arguments (proargtypes: the inputs, and a procedure's OUT places from
    // 14 on) and those of every other routine of its schema and name. A pseudo-type's place reads
    // 0: its value is written without a cast, so any type may take it.
    std::unique_ptr<TkvQuery> q(Query());
    q->SetSQL(QStringLiteral(
        "SELECT P.oid = :OID, P.pronargs, P.pronargdefaults, P.provariadic <> 0, "
        "array_to_string(ARRAY(SELECT CASE WHEN T.typtype = 'p' THEN 0 ELSE A.typ END "
        "FROM unnest(P.proargtypes::oid[]) WITH ORDINALITY A(typ, n) JOIN pg_catalog.pg_type T ON T.oid = A.typ "
        "ORDER BY A.n), ',') "
        "FROM pg_catalog.pg_proc R JOIN pg_catalog.pg_proc P ON P.pronamespace = R.pronamespace AND P.proname = R.proname "
        "WHERE R.oid = :OID"));
    q->ParamByName(QStringLiteral("OID")).value = qint64(L_intOID);
    q->Open();
    struct Routine {
        int Args = 0, Defaults = 0;
        bool Variadic = false;
        QStringList Types;
    };
    Routine self;
    QList<Routine> others;
    for (q->First(); !q->Eof(); q->Next()) {
        Routine r{q->AsString(1).toInt(), q->AsString(2).toInt(), q->AsString(3) == QLatin1String("t"),
                  q->AsString(4).split(QLatin1Char(','), Qt::SkipEmptyParts)};
        if (q->AsString(0) == QLatin1String("t"))
            self = r;
        else
            others << r;
    }
    q->Close();
    // With Count arguments written, each cast to this routine's type, another routine is a match
    // as good as this one when it takes that many and has the same types in their places (its
    // variadic array's places counted as the same).
    QList<int> counts;
    for (int count = self.Args - self.Defaults; count < self.Args; ++count) {
        for (const Routine &o : others) {
            const bool takes = (count <= o.Args && count >= o.Args - o.Defaults) || (o.Variadic && count >= o.Args - 1);
            if (!takes)
                continue;
            bool same = true;
            for (int i = 0; i < count && same; ++i) {
                const QString mine = self.Types.value(i);
                if (mine == QLatin1String("0") || (o.Variadic && i >= o.Args - 1))
                    continue;
                same = o.Types.value(i) == mine;
            }
            if (same) {
                counts << count;
                break;
            }
        }
    }
    return counts;
}

TkvExecArg TfrmExecProc::GetArgTypeInfo(quint32 TypeOid, bool WithItems)
{
    TkvExecArg info;
    std::unique_ptr<TkvQuery> q(Query());
    q->SetSQL(QStringLiteral(
        "SELECT CASE WHEN TypM.typelem = 0 OR TypM.typlen <> -1 THEN TypM.typname ELSE TypS.typname END, "
        "CASE WHEN TypM.typelem = 0 OR TypM.typlen <> -1 THEN 0 ELSE 1 END, "
        "CASE WHEN TypM.typelem = 0 OR TypM.typlen <> -1 THEN TypM.typrelid ELSE TypS.typrelid END, "
        "CASE WHEN TypM.typelem = 0 OR TypM.typlen <> -1 THEN TypM.typtype ELSE TypS.typtype END::text, "
        "TypN.nspname, TypM.typname, TypM.typtype::text "
        "FROM pg_type AS TypM LEFT JOIN pg_type AS TypS ON TypM.typelem = TypS.oid "
        "JOIN pg_namespace AS TypN ON TypN.oid = TypM.typnamespace WHERE TypM.oid = :OID"));
    q->ParamByName(QStringLiteral("OID")).value = qint64(TypeOid);
    q->Open();
    if (q->IsEmpty())
        return info;
    info.TypeText = q->AsString(0);
    info.Array = q->AsString(1) == QLatin1String("1");
    // The declared type itself (an array's own type), named as the catalogue names it; a
    // pseudo-type ("any", anyelement) takes no cast: its value's own type decides.
    if (q->AsString(6) != QLatin1String("p"))
        info.CastType = KvQuoteName(q->AsString(4)) + QLatin1Char('.') + KvQuoteName(q->AsString(5));
    const qint64 relid = q->AsString(2).toLongLong();
    const bool composite = q->AsString(3) == QLatin1String("c") && relid != 0;
    if (!WithItems || !composite || info.Array)
        return info;
    // Only composite types (not table rows) are shown by their attributes.
    q->Close();
    q->SetSQL(QStringLiteral(
        "SELECT A.attname, A.atttypid FROM pg_attribute A JOIN pg_class C ON C.oid = A.attrelid "
        "WHERE A.attrelid = :REL AND C.relkind = 'c' AND A.attnum > 0 AND NOT A.attisdropped ORDER BY A.attnum"));
    q->ParamByName(QStringLiteral("REL")).value = relid;
    q->Open();
    QList<QPair<QString, quint32>> atts;
    for (q->First(); !q->Eof(); q->Next())
        atts << qMakePair(q->AsString(0), quint32(q->AsString(1).toULongLong()));
    for (const auto &a : atts) {
        TkvExecArg item = GetArgTypeInfo(a.second, false);
        item.Name = a.first;
        // The row's cast gives each attribute its type.
        item.CastType.clear();
        info.Items << item;
    }
    info.Composite = !info.Items.isEmpty();
    return info;
}

void TfrmExecProc::FillSubPrograms()
{
    cmbSubProgram->clear();
    FSubPrograms.clear();
    if (!FTarget.PostgresPlus)
        return;
    std::unique_ptr<TkvQuery> q(Query());
    q->SetSQL(QStringLiteral("SELECT ele.eltname, ele.eltdatatype::VARCHAR, ele.argtypes::VARCHAR FROM ") +
              PackageElementSQL() + QStringLiteral("ele LEFT JOIN ") + PackageCatalogSQL(FTarget.DBVer) +
              QStringLiteral("pkg ON ele.packageoid = pkg.oid LEFT JOIN pg_namespace nsp ON pkg.pkgnamespace = nsp.oid "
                             "WHERE 0 = 0 AND eltclass <> 'V' AND pkgname = :PKG_NAME AND nsp.nspname = :SCHEMA_NAME "
                             "ORDER BY 1"));
    q->ParamByName(QStringLiteral("PKG_NAME")).value = FTarget.Name;
    q->ParamByName(QStringLiteral("SCHEMA_NAME")).value = FTarget.Schema;
    q->Open();
    for (q->First(); !q->Eof(); q->Next()) {
        FSubPrograms << qMakePair(q->AsString(0), q->AsString(1) + QLatin1Char(',') + q->AsString(2));
        cmbSubProgram->addItem(q->AsString(0));
    }
}

void TfrmExecProc::cmbSubProgramSelect()
{
    if (cmbSubProgram->currentText().isEmpty())
        return;
    BuildParamTree();
}

void TfrmExecProc::BuildParamTree()
{
    TkvWaitCursor wait;
    txtParam->hide();
    FPreNode = nullptr;
    const QSignalBlocker block(lstParam);
    lstParam->clear();
    FTarget.SubObjType = -1;
    FTarget.NativeProcedure = false;
    FTarget.AggKind.clear();
    FTarget.DirectArgs = 0;
    FTarget.AmbiguousCounts.clear();

    quint32 retType = 0;
    QStringList types, modes, names;
    int defaults = 0;
    std::unique_ptr<TkvQuery> q(Query());
    const int serverVersion = FOwner->dbsMain->ServerVersion();
    if (FTarget.ObjType == 53) {
        const int idx = cmbSubProgram->currentIndex();
        if (idx >= 0 && idx < FSubPrograms.size()) {
            FTarget.SubProgram = FSubPrograms[idx].first;
            q->SetSQL(QStringLiteral(
                "SELECT nsp.nspname, pkg.pkgname, edb_pkg_prc.* FROM ( SELECT oid AS eltoid, pronamespace AS packageoid, "
                "proname AS eltname, proaccess AS visibility, DECODE(protype,'0','F','1','P' ) AS eltclass, "
                "prorettype AS eltdatatype, pronargs AS nargs, pronargdefaults AS argdefnum, proargtypes AS org_argtypes, "
                "array_to_string(COALESCE(proallargtypes, proargtypes::oid[]), E'\\r\\n') AS argtypes, "
                "array_to_string(proargmodes, E'\\r\\n') AS argmodes, array_to_string(proargnames, E'\\r\\n') AS argnames "
                "FROM pg_proc WHERE pronamespace IN (SELECT oid FROM pg_namespace WHERE nspparent != 0) ) edb_pkg_prc "
                "LEFT JOIN ") + PackageCatalogSQL(FTarget.DBVer) + QStringLiteral(
                "pkg ON edb_pkg_prc.packageoid = pkg.oid LEFT JOIN pg_namespace nsp ON pkg.pkgnamespace = nsp.oid "
                "WHERE nsp.nspname = :SCHEMA_NAME AND pkg.pkgname = :PACKAGE_NAME AND eltname = :SUB_PROGRAM_NAME "
                "AND eltdatatype::varchar || ',' || org_argtypes::varchar = :SUB_PROGRAM_KEY"));
            q->ParamByName(QStringLiteral("SCHEMA_NAME")).value = FTarget.Schema;
            q->ParamByName(QStringLiteral("PACKAGE_NAME")).value = FTarget.Name;
            q->ParamByName(QStringLiteral("SUB_PROGRAM_NAME")).value = FSubPrograms[idx].first;
            q->ParamByName(QStringLiteral("SUB_PROGRAM_KEY")).value = FSubPrograms[idx].second;
            q->Open();
            for (q->First(); !q->Eof(); q->Next()) {
                if (FTarget.SubObjType < 0)
                    FTarget.SubObjType = q->AsString(QStringLiteral("eltclass")) == QLatin1String("F") ? 52 : 51;
                retType = q->AsString(QStringLiteral("eltdatatype")).toUInt();
                types = q->AsString(QStringLiteral("argtypes")).split(kCRLF, Qt::SkipEmptyParts);
                modes = q->AsString(QStringLiteral("argmodes")).split(kCRLF, Qt::SkipEmptyParts);
                names = q->AsString(QStringLiteral("argnames")).split(kCRLF);
            }
        }
    } else {
        // Procedures (11 and later) and the aggregate's kind come from the same row.
        const QString kind = serverVersion >= kvProcedureVersion ? QStringLiteral("Prc.prokind::text")
                                                                 : QStringLiteral("''::text");
        q->SetSQL(QStringLiteral(
            "SELECT Prc.proname, Prc.pronargs, Prc.pronargdefaults, Prc.prorettype, "
            "array_to_string(COALESCE(Prc.proallargtypes, Prc.proargtypes::oid[]), E'\\r\\n') AS ArgType, "
            "array_to_string(Prc.proargmodes, E'\\r\\n') AS proargmodes, "
            "array_to_string(Prc.proargnames, E'\\r\\n', '') AS proargnames, ") + kind + QStringLiteral(
            ", COALESCE(Agr.aggkind::text, ''), COALESCE(Agr.aggnumdirectargs, 0), "
            "COALESCE(array_length(Prc.proargnames, 1), 0) "
            "FROM pg_proc AS Prc LEFT JOIN pg_namespace AS Nms ON Prc.pronamespace = Nms.oid "
            "LEFT JOIN pg_aggregate AS Agr ON Agr.aggfnoid = Prc.oid "
            "WHERE Nms.nspname = :OWNER AND Prc.proname = :FNCNM AND Prc.oid = :OIDNO ORDER BY Prc.proname"));
        q->ParamByName(QStringLiteral("OWNER")).value = FTarget.Schema;
        q->ParamByName(QStringLiteral("FNCNM")).value = FTarget.Name;
        q->ParamByName(QStringLiteral("OIDNO")).value = L_intOID;
        q->Open();
        for (q->First(); !q->Eof() && !IsEscapePressed(); q->Next()) {
            retType = q->AsString(3).toUInt();
            types = q->AsString(4).split(kCRLF, Qt::SkipEmptyParts);
            modes = q->AsString(5).split(kCRLF, Qt::SkipEmptyParts);
            names = q->AsString(10).toInt() > 0 ? q->AsString(6).split(kCRLF) : QStringList();
            FTarget.NativeProcedure = q->AsString(7) == QLatin1String("p");
            FTarget.AggKind = q->AsString(8);
            FTarget.DirectArgs = q->AsString(9).toInt();
            defaults = q->AsString(2).toInt();
        }
    }
    q->Close();
    QStringList defaultTexts;
    if (defaults > 0 && FTarget.ObjType != 53) {
        defaultTexts = ArgDefaults(int(types.size()));
        FTarget.AmbiguousCounts = AmbiguousArgCounts();
    }

    QList<TkvExecArg> entries;
    const bool function = FTarget.ObjType == 52 || FTarget.ObjType == otAggregate ||
                          (FTarget.ObjType == 53 && FTarget.SubObjType == 52);
    if (function) {
        TkvExecArg r = retType ? GetArgTypeInfo(retType, false) : TkvExecArg();
        r.Name = QStringLiteral("RESULT");
        r.Mode = QStringLiteral("OUT");
        r.Image = eiResult;
        r.Items.clear();
        r.Composite = false;
        entries << r;
    }
    for (int i = 0; i < types.size(); ++i) {
        TkvExecArg a = GetArgTypeInfo(types[i].toUInt(), true);
        a.Name = names.isEmpty() ? QStringLiteral("$%1").arg(i + 1) : names.value(i);
        if (modes.isEmpty()) {
            a.Mode = QStringLiteral("IN");
        } else {
            const QString m = modes.value(i);
            a.Mode = m == QLatin1String("i")   ? QStringLiteral("IN")
                     : m == QLatin1String("o") ? QStringLiteral("OUT")
                     : m == QLatin1String("b") ? QStringLiteral("IN/OUT")
                     : m == QLatin1String("v") ? QStringLiteral("VARIADIC")
                     : m == QLatin1String("t") ? QStringLiteral("TABLE")
                                               : QString();
        }
        // The columns of RETURNS TABLE keep the plain argument image; their mode alone marks them
        // as results (they come back like OUT arguments and take no place in the call).
        a.Image = a.Mode == QLatin1String("OUT") ? eiOut : a.Mode == QLatin1String("IN/OUT") ? eiInOut : eiIn;
        a.Default = defaultTexts.value(i);
        entries << a;
    }
    // A hypothetical-set aggregate whose arguments all are direct ends in VARIADIC "any", which
    // stands for both sides: the catalogue lists it once, the call takes the aggregated values
    // too. They get a place of their own after the direct ones.
    if (FTarget.ObjType == otAggregate && FTarget.AggKind == QLatin1String("h") && !types.isEmpty() &&
        FTarget.DirectArgs == int(types.size()) && entries.last().Mode == QLatin1String("VARIADIC")) {
        TkvExecArg ordered = entries.last();
        ordered.Name = QStringLiteral("ORDER BY ") + ordered.Name;
        entries << ordered;
    }
    // The defaults belong to the last inputs (IN, IN/OUT, VARIADIC), as many as the routine has.
    for (qsizetype i = entries.size() - 1; i >= 0 && defaults > 0; --i) {
        TkvExecArg &a = entries[i];
        if (a.Image == eiResult || a.Image == eiOut || a.Mode == QLatin1String("TABLE"))
            continue;
        a.HasDefault = true;
        --defaults;
    }

    IkvMainWindow *main = KvMainWindow();
    std::function<void(TkvTreeNode *, const TkvExecArg &)> add = [&](TkvTreeNode *parent, const TkvExecArg &a) {
        TkvTreeNode *n = lstParam->AddNode(parent, a.Name);
        const int image = parent ? parent->data(0, Qt::UserRole).toInt() : a.Image;
        n->setData(0, Qt::UserRole, image);
        n->setData(0, Qt::UserRole + 1, a.Mode);
        n->setData(0, Qt::UserRole + 2, a.CastType);
        if (!parent) {
            n->setData(0, Qt::UserRole + 3, a.HasDefault);
            n->setData(0, Qt::UserRole + 4, a.Default);
        }
        if (main)
            n->setIcon(0, main->ImageIcon(image));
        n->SetSubItems({a.TypeText + (a.Array ? QStringLiteral("[]") : QString()), QString(),
                        a.Composite ? QStringLiteral("-1") : QStringLiteral("0"),
                        a.Array ? QStringLiteral("-1") : QStringLiteral("0")});
        for (const TkvExecArg &item : a.Items)
            add(n, item);
    };
    for (const TkvExecArg &a : entries)
        add(nullptr, a);
    lstParam->expandAll();
}

QList<TkvExecArg> TfrmExecProc::ArgumentTree()
{
    StorePendingEdit();
    std::function<TkvExecArg(QTreeWidgetItem *)> read = [&](QTreeWidgetItem *item) {
        auto *n = static_cast<TkvTreeNode *>(item);
        const QStringList sub = n->SubItems();
        TkvExecArg a;
        a.Name = n->text(0);
        a.TypeText = sub.value(0);
        a.Value = sub.value(1);
        a.Composite = sub.value(2) == QLatin1String("-1");
        a.Array = sub.value(3) == QLatin1String("-1");
        a.Image = n->data(0, Qt::UserRole).toInt();
        a.Mode = n->data(0, Qt::UserRole + 1).toString();
        a.CastType = n->data(0, Qt::UserRole + 2).toString();
        a.HasDefault = n->data(0, Qt::UserRole + 3).toBool();
        a.Default = n->data(0, Qt::UserRole + 4).toString();
        for (int i = 0; i < n->childCount(); ++i)
            a.Items << read(n->child(i));
        return a;
    };
    QList<TkvExecArg> roots;
    for (int i = 0; i < lstParam->topLevelItemCount(); ++i)
        roots << read(lstParam->topLevelItem(i));
    return roots;
}

void TfrmExecProc::StorePendingEdit()
{
    if (FPreNode && txtParam->isVisible())
        FPreNode->SetSubItem(1, txtParam->text());
}

void TfrmExecProc::PlaceEditor()
{
    auto *node = static_cast<TkvTreeNode *>(lstParam->currentItem());
    if (!node || node->SubItems().value(2) == QLatin1String("-1")) {
        // The keys go on moving through the tree from a node that takes no value: the focus
        // stays in the tree, not wherever hiding the editor would send it.
        if (txtParam->hasFocus())
            lstParam->setFocus(Qt::OtherFocusReason);
        txtParam->hide();
        FPreNode = nullptr;
        return;
    }
    QHeaderView *h = lstParam->header();
    const QRect row = lstParam->visualItemRect(node);
    const int left = h->sectionViewportPosition(2) + 2;
    const int right = std::min(lstParam->viewport()->width(), h->sectionViewportPosition(2) + h->sectionSize(2));
    txtParam->setGeometry(left, row.top(), std::max(right - left, 20), row.height());
    if (FPreNode != node) {
        txtParam->setText(node->SubItems().value(1));
        FPreNode = node;
        txtParam->selectAll();
    }
    txtParam->show();
    txtParam->setFocus();
}

void TfrmExecProc::SelectNeighbour(bool Next)
{
    QTreeWidgetItem *cur = lstParam->currentItem();
    if (!cur)
        return;
    QTreeWidgetItem *to = Next ? lstParam->itemBelow(cur) : lstParam->itemAbove(cur);
    if (to)
        lstParam->setCurrentItem(to);
}

bool TfrmExecProc::eventFilter(QObject *Watched, QEvent *Event)
{
    if ((Watched == txtParam || Watched == lstParam) && Event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(Event);
        const bool back = k->key() == Qt::Key_Backtab || (k->key() == Qt::Key_Tab && (k->modifiers() & Qt::ShiftModifier));
        if (back || k->key() == Qt::Key_Up) {
            SelectNeighbour(false);
            return true;
        }
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Down) {
            SelectNeighbour(true);
            return true;
        }
    }
    return TkvForm::eventFilter(Watched, Event);
}

void TfrmExecProc::btnExecClick()
{
    QList<QStringList> columns;
    {
        TkvWaitCursor wait;
        const QList<TkvExecArg> roots = ArgumentTree();
        auto *main = dynamic_cast<TfrmMain *>(KvMainWindow());
        if (main)
            main->SetStatusText(QStringLiteral("ストアドプログラム実行中..."));
        wExecStatus = esRunning;
        std::unique_ptr<TkvQuery> q(new TkvQuery(this));
        q->SetConnection(FOwner->dbsMain);
        q->SetReadOnly(true);
        // The call is the user's statement: it runs under the session's path as the user shaped
        // it (what the routine's body names without a schema is found there, a temporary table
        // first among them). Its text names the routine, every cast's type and every default's
        // object with its schema, so that path reaches no other object than the one chosen.
        q->SetUserText(true);
        // The call runs in the connection's transaction: a failure must leave it usable.
        std::optional<TkvSavepoint> guard;
        try {
            // Whether leaving a default out still reaches this routine is read now, not when the
            // window opened: another session may have added or dropped an overload since. It is
            // the program's own read, under its own path, done before the call.
            if (FTarget.ObjType != 53 && std::any_of(roots.begin(), roots.end(), [](const TkvExecArg &a) { return a.HasDefault; }))
                FTarget.AmbiguousCounts = AmbiguousArgCounts();
            guard.emplace(FOwner->dbsMain);
            const TkvExecStatement st = BuildExecStatement(FTarget, roots);
            FLastStatement = st.Text();
            q->SetSQL(FLastStatement);
            for (const TkvExecBind &b : st.Binds)
                if (TkvParam *p = q->FindParam(b.Name))
                    p->value = b.Value;
            if (st.Open) {
                q->Open();
                q->FetchAll();
                for (int f = 0; f < q->FieldCount(); ++f) {
                    QStringList col;
                    for (int r = 0; r < q->RecordCount(); ++r)
                        col << KvFieldDisplayText(q->Fields()[size_t(f)], q->RowAsString(r, f));
                    columns << col;
                }
            } else {
                q->ExecSQL();
            }
            q->Close();
            guard->End();
            wExecStatus = esEndComplite;
        } catch (const EkvDBError &e) {
            wExecStatus = esEndError;
            q->Close();
            if (guard)
                guard->End();
            ShowResults({});
            if (main)
                main->SetDefMessage();
            KvShowError(e, MB_ICONERROR);
            return;
        }
        ShowResults(columns);
        if (main)
            main->SetDefMessage();
    }
    if (wExecStatus == esEndComplite)
        ShowMsg(QStringLiteral("プログラムを実行しました。"), MB_ICONINFORMATION);
}

void TfrmExecProc::ShowResults(const QList<QStringList> &Columns)
{
    const QList<TkvExecArg> roots = ArgumentTree();
    const QList<int> outs = ExecOutputColumns(FTarget, roots);
    QStringList lines{QStringLiteral("【 実行後パラメータ値 】")};
    // A function's result without output arguments: every field of every row.
    auto allFields = [&] {
        QStringList all;
        const int rows = Columns.isEmpty() ? 0 : int(Columns.first().size());
        for (int r = 0; r < rows; ++r)
            for (const QStringList &c : Columns)
                all << c.value(r);
        return all.join(QLatin1Char('\t'));
    };
    std::function<void(const TkvExecArg &, QStringList, int)> walk = [&](const TkvExecArg &a, QStringList path,
                                                                          int rootIndex) {
        path << a.Name;
        const int column = rootIndex >= 0 ? int(outs.indexOf(rootIndex)) : -1;
        if (a.Image == eiResult && rootIndex >= 0) {
            // The result alone: every field of every row; beside output arguments: the whole row.
            lines << ExecNodePath(path) + QStringLiteral(" : ") +
                         (column >= 0 && outs.size() > 1 ? Columns.value(column).join(QLatin1Char('\t')) : allFields());
        } else if (column >= 0) {
            lines << ExecNodePath(path) + QStringLiteral(" : ") + Columns.value(column).join(QLatin1Char('\t'));
        } else if (!a.Composite) {
            lines << ExecNodePath(path) + QStringLiteral(" : ") + a.Value;
        }
        for (const TkvExecArg &item : a.Items)
            walk(item, path, -1);
    };
    for (int i = 0; i < roots.size(); ++i)
        walk(roots[i], {}, i);
    txtOutput->setPlainText(lines.join(QLatin1Char('\n')));
}

void TfrmExecProc::LoadWindowSettings()
{
    const QString key = QStringLiteral("GUI\\EXECPROC");
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(key, true))
        return;
    KvReadWindowSize(this);
    FOutputHeight = SettingsRegistry->GetInteger(QStringLiteral("OutputHeight"), -1);
    SettingsRegistry->CloseKey();
}

void TfrmExecProc::SaveWindowSettings()
{
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(QStringLiteral("GUI\\EXECPROC"), true))
        return;
    KvWriteWindowSize(this);
    SettingsRegistry->WriteInteger(QStringLiteral("OutputHeight"), txtOutput->height());
    SettingsRegistry->CloseKey();
}

void TfrmExecProc::showEvent(QShowEvent *e)
{
    TkvForm::showEvent(e);
    if (FShownOnce)
        return;
    FShownOnce = true;
    KvSetCommandButtonWidths(tolCmd);
    const int total = spl1->height();
    const int out = FOutputHeight > 0 ? std::min(FOutputHeight, total - 40) : total / 3;
    spl1->setSizes({total - out, out});
}
