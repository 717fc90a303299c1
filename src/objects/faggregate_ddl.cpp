// The DDL text of aggregate functions, built from the aggregate's catalogue values.
#include "faggregate_ddl.h"

#include "fsource_ddl.h"
#include "kvdb.h"
#include "kvsession_scope.h"
#include "kvsub_catalogsql.h"
#include "kvsub_quote.h"

namespace {

QString qualified(const TkvAggFunc &f)
{
    // Support functions are named with their schema: the re-created aggregate must bind the same
    // functions, whatever the search path finds first. One without (AggregateNamedBare) is of the
    // schema a script writes bare, and is found where that script runs.
    return f.Schema.isEmpty() ? KvQuoteName(f.Name) : KvQuoteName(f.Schema) + QLatin1Char('.') + KvQuoteName(f.Name);
}

// Turns the catalogue's one-letter code into the option's keyword. An empty or unknown code gives
// an empty text, which BuildAggregateSource takes as a sign to leave the option out.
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
    // Backslashes are doubled before quoting, and the E prefix makes the server read each pair as
    // one again: a\b reaches QuoteLiteral as a\\b. Text without a backslash needs no prefix.
    return text.contains(QLatin1Char('\\')) ? QStringLiteral("E") + QuoteLiteral(QString(text).replace(QStringLiteral("\\"), QStringLiteral("\\\\")))
                                            : QuoteLiteral(text);
}

} // namespace

// Walks the arguments once, writing direct ones as a comma list and ORDER BY ones after the
// keyword. It relies on Args holding the direct arguments first, because the text is only ever
// appended to.
QString AggregateArgumentText(const FncArgArray &Args, const QString &Kind, int DirectArgs)
{
    // Example: Kind "h", DirectArgs 1 and a single VARIADIC "any" argument is the shared case. The
    // loop writes VARIADIC "any" as a direct argument and the step after it adds ORDER BY VARIADIC
    // "any". A normal aggregate with a variadic argument fails the Kind test and gets no ORDER BY.
    const bool shared = (Kind == QLatin1String("o") || Kind == QLatin1String("h")) && !Args.isEmpty() &&
                        DirectArgs == Args.size() && Args.last().strMode == QLatin1String("v");
    QString text;
    bool firstOrder = true;
    int plain = 0;
    for (const TFuncArgument &a : Args) {
        // The shared array is read as an ORDER BY argument; it is the last direct one as well.
        if (a.blnOrder && !shared) {
            // The keyword comes before the first ordered argument and a comma before the later
            // ones. With no direct argument the text starts as " ORDER BY anyelement", and the
            // leading blank is cut off in the return.
            text += firstOrder ? QStringLiteral(" ORDER BY ") : QStringLiteral(", ");
            firstOrder = false;
            if (a.strMode == QLatin1String("v"))
                text += QStringLiteral("VARIADIC ");
            text += a.strTypeNaCon;
            continue;
        }
        // Counts direct arguments only, so the comma stands between them and not before the first.
        if (plain++ > 0)
            text += QStringLiteral(", ");
        if (a.strMode == QLatin1String("v"))
            text += QStringLiteral("VARIADIC ");
        if (!a.strArgName.isEmpty())
            text += KvQuoteName(a.strArgName) + QLatin1Char(' ');
        text += a.strTypeNaCon;
    }
    // The loop wrote the shared array on the direct side only, so the ordered side is added here
    // from the same last argument.
    if (shared)
        text += QStringLiteral(" ORDER BY VARIADIC ") + Args.last().strTypeNaCon;
    // An ordered-set aggregate without direct arguments.
    return text.startsWith(QLatin1Char(' ')) ? text.mid(1) : text;
}

// Leaves the plain cases to FuncArgumentText and puts the text together itself only when the last
// array belongs to both lists.
QString AggregateCaptionArguments(const FncArgArray &Args, int DirectArgs)
{
    // No Kind is passed here, so the ORDER BY mark on the last argument takes the place of the
    // kind test in AggregateArgumentText. The empty check comes first because last() needs an
    // element.
    const bool shared = !Args.isEmpty() && DirectArgs == Args.size() && Args.last().blnOrder &&
                        Args.last().strMode == QLatin1String("v");
    if (!shared)
        return FuncArgumentText(Args, amfNotOut, QString());
    // Splits off the shared array. For two arguments, integer and a variadic "any", with
    // DirectArgs 2, direct keeps the integer and the array is then named once on each side of
    // ORDER BY.
    FncArgArray direct = Args.mid(0, Args.size() - 1);
    TFuncArgument last = Args.last();
    // Cleared on the copy only, so the array is formatted as a plain argument; the ORDER BY is
    // written in the return below.
    last.blnOrder = false;
    const QString head = FuncArgumentText(direct, amfNotOut, QString());
    const QString array = FuncArgumentText(FncArgArray{last}, amfNotOut, QString());
    return head + (head.isEmpty() ? QString() : QStringLiteral(",")) + QStringLiteral("VARIADIC ") + array +
           QStringLiteral(" ORDER BY VARIADIC ") + array;
}

// Clears the schema only where it equals Schema exactly, and qualified() then writes the bare
// name. With Schema app, a function app.f becomes f while one in pg_catalog keeps its prefix.
// State types and the sort operator are not touched.
TRecAgrInf AggregateNamedBare(const TRecAgrInf &Info, const QString &Schema)
{
    // Works on a copy, so the caller's record keeps the full names.
    TRecAgrInf out = Info;
    for (TkvAggFunc *f : {&out.SFunc, &out.FinalFunc, &out.MsFunc, &out.MinVFunc, &out.MFinalFunc, &out.CombineFunc, &out.SerialFunc,
                          &out.DeserialFunc})
        if (f->Schema == Schema)
            f->Schema.clear();
    return out;
}

// Writes one option per line. SFUNC comes first without a comma and each later option brings its
// own leading comma, so an optional line can be left out without touching its neighbours.
QStringList BuildAggregateSource(const QString &Schema, const QString &Name, const QString &Args, const TRecAgrInf &I)
{
    QStringList l;
    // An aggregate without arguments is declared with a star: schema app, name total and empty
    // Args give CREATE AGGREGATE app.total(*), give or take the quoting.
    l << QStringLiteral("CREATE AGGREGATE ") + (Schema.isEmpty() ? QString() : KvQuoteName(Schema) + QLatin1Char('.')) + KvQuoteName(Name) +
             QLatin1Char('(') +
             (Args.isEmpty() ? QStringLiteral("*") : Args) + QLatin1Char(')');
    l << QStringLiteral("(");
    l << QStringLiteral("  SFUNC         = ") + qualified(I.SFunc);
    l << QStringLiteral(", STYPE         = ") + I.SType;
    // Zero means the server uses its own default size estimate, so nothing is written for it.
    if (I.SSpace != 0)
        l << QStringLiteral(", SSPACE        = ") + QString::number(I.SSpace);
    // The extra and modify options describe the final function, so they are written only together
    // with it.
    if (I.FinalFunc.isSet()) {
        l << QStringLiteral(", FINALFUNC     = ") + qualified(I.FinalFunc);
        if (I.FinalFuncExtra)
            l << QStringLiteral(", FINALFUNC_EXTRA");
        // Written even where it equals the server's default, because that default differs between
        // normal and ordered-set aggregates.
        if (!modifyWord(I.FinalModify).isEmpty())
            l << QStringLiteral(", FINALFUNC_MODIFY = ") + modifyWord(I.FinalModify);
    }
    if (I.CombineFunc.isSet())
        l << QStringLiteral(", COMBINEFUNC   = ") + qualified(I.CombineFunc);
    if (I.SerialFunc.isSet())
        l << QStringLiteral(", SERIALFUNC    = ") + qualified(I.SerialFunc);
    if (I.DeserialFunc.isSet())
        l << QStringLiteral(", DESERIALFUNC  = ") + qualified(I.DeserialFunc);
    // The flag is tested rather than the text: an empty initial condition is a real value and must
    // be written as an empty literal, while a NULL one must be left out so that the state starts
    // as NULL.
    if (I.HasInitCond)
        l << QStringLiteral(", INITCOND      = ") + literal(I.InitCond);
    // PostgreSQL accepts the moving-aggregate options and SORTOP for normal aggregates only, so
    // ordered-set and hypothetical-set ones skip this whole block.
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
        // A pg_catalog operator is written as a quoted string such as '>'. One from another schema
        // needs the form OPERATOR(app.>), as otherwise the search path would decide which operator
        // is bound. The symbol itself is not quoted as a name there, because it is not an
        // identifier.
        if (!I.SortOption.isEmpty())
            l << QStringLiteral(", SORTOP        = ") +
                     (I.SortOpSchema.isEmpty() || I.SortOpSchema == QLatin1String("pg_catalog")
                          ? QuoteLiteral(I.SortOption)
                          : QStringLiteral("OPERATOR(") + KvQuoteName(I.SortOpSchema) + QLatin1Char('.') + I.SortOption +
                                QLatin1Char(')'));
    }
    // Code "u" and an empty code write nothing, since unsafe is what CREATE AGGREGATE assumes by
    // default.
    if (I.Parallel == QLatin1String("s"))
        l << QStringLiteral(", PARALLEL      = SAFE");
    else if (I.Parallel == QLatin1String("r"))
        l << QStringLiteral(", PARALLEL      = RESTRICTED");
    // Needed to tell this kind from a plain ordered-set aggregate, as both have ORDER BY in their
    // arguments. Kind "o" needs no option of its own.
    if (I.Kind == QLatin1String("h"))
        l << QStringLiteral(", HYPOTHETICAL");
    l << QStringLiteral(")") << QStringLiteral(";");
    return l;
}

QStringList AggregateTemplate(const QString &Schema, const QString &Name)
{
    // The prefix comes from SchemaRenameText, the same helper AggregateRenameHeader searches with,
    // so a later change in the schema box can find and replace it.
    const QString head = QStringLiteral("CREATE AGGREGATE ") + SchemaRenameText(Schema) + QuoteIdent(Name);
    const QStringList common{
        QStringLiteral("(")};
    // Shared by all three parts. Each line starts with a comma, so a part must put at least one
    // option before them.
    const QStringList stateLines{QStringLiteral(",  STYPE             = state_data_type"),
                                 QStringLiteral("   -- 以下、必要な項目のみ設定し、不要な項目は削除して下さい。"),
                                 QStringLiteral(",  SSPACE            = state_data_size"),
                                 QStringLiteral(",  FINALFUNC         = ffunc"), QStringLiteral(",  FINALFUNC_EXTRA"),
                                 QStringLiteral(",  INITCOND          = initial_condition")};
    // Used by the first and third parts but not by the ORDER BY one, where the server does not
    // take these options.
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
    // The old syntax has no argument list after the name; BASETYPE gives the input type instead.
    // As it stands first here, SFUNC takes a comma in this part.
    t << QStringLiteral("-- 旧構文の場合") << head << common << QStringLiteral("   BASETYPE          = base_type")
      << QStringLiteral(",  SFUNC             = sfunc") << stateLines << movingLines << QStringLiteral(")");
    return t;
}

// Identity goes between the parentheses as it stands. It is a list of types as the server wrote
// them, so quoting it again would break it.
QString AggregateSignature(const QString &Schema, const QString &Name, const QString &Identity)
{
    return (Schema.isEmpty() ? QString() : KvQuoteName(Schema) + QLatin1Char('.')) + KvQuoteName(Name) + QLatin1Char('(') + Identity +
           QLatin1Char(')');
}

// An empty Identity is replaced by a star, the way DROP AGGREGATE names an aggregate without
// arguments: app.total(*).
QString AggregateDropStatement(const QString &Schema, const QString &Name, const QString &Identity, bool Cascade)
{
    // The identity arguments name exactly this aggregate among its overloads.
    return QStringLiteral(" DROP AGGREGATE ")
           + AggregateSignature(Schema, Name, Identity.isEmpty() ? QStringLiteral("*") : Identity)
           + (Cascade ? QStringLiteral(" CASCADE") : QString());
}

QStringList AggregateCommentStatements(const QString &Schema, const QString &Name, const QString &Identity,
                                       const TRecAgrInf &Info)
{
    // The flag comes from a NULL test on the catalogue's comment, so an aggregate without one gets
    // no statement.
    if (!Info.HasComment)
        return {};
    return {QStringLiteral("COMMENT ON AGGREGATE ") + AggregateSignature(Schema, Name, Identity) + QStringLiteral(" IS ")
                + literal(Info.Comment),
            QStringLiteral(";")};
}

// GRANT and REVOKE have no AGGREGATE keyword; PostgreSQL takes aggregates under FUNCTION.
QStringList AggregatePrivilegeStatements(const QString &Schema, const QString &Name, const TkvAggPrivileges &Privileges)
{
    // The grant statements name the routine by all its argument types, without ORDER BY.
    return AclText(QStringLiteral("FUNCTION"), AggregateSignature(Schema, Name, Privileges.ArgTypes), Privileges.Owner,
                   Privileges.AclItems, Privileges.AclIsNull);
}

// Edits the lines in place. Each matching line is handled, not just the first, because the
// template holds three CREATE AGGREGATE headers that must stay alike. The other lines are left
// alone, so the same name in an option or a remark does not change.
void AggregateRenameHeader(QStringList &Lines, const QString &OldSchema, const QString &NewSchema, const QString &OldName,
                           const QString &NewName)
{
    for (QString &line : Lines) {
        if (!line.contains(QStringLiteral("CREATE AGGREGATE"), Qt::CaseInsensitive))
            continue;
        // ReplaceInFirstLine works on the first line of a list, so each header is wrapped in a
        // list of its own. Going from app to sales turns app.total into sales.total on that line.
        QStringList one{line};
        if (!OldSchema.isEmpty() && NewSchema != OldSchema)
            ReplaceInFirstLine(one, SchemaRenameText(OldSchema), SchemaRenameText(NewSchema));
        if (!OldName.isEmpty() && NewName != OldName)
            ReplaceInFirstLine(one, NameRenameText(OldName), NameRenameText(NewName));
        line = one.first();
    }
}

// Builds the statement piece by piece with a fixed column order. aggregateOfRow reads by position,
// so a column added, removed or moved here must be changed there too, and each version branch must
// yield the same number of columns.
QString AggregateQuerySQL(int ServerVersion)
{
    const int ver = ServerVersion;
    struct Fn {
        const char *column;
        const char *alias;
    };
    // The order must match the fns array in aggregateOfRow: each entry yields two columns there,
    // schema first and then name.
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
        // An older server has no such column in pg_aggregate. Two empty texts hold its place, so
        // the eight functions still fill columns 5 to 20 and what follows keeps its position.
        if (newer && ver < kvAggregateCombineVersion) {
            select += QStringLiteral(", ''::text, ''::text");
            continue;
        }
        select += QStringLiteral(", COALESCE(Nms%1.nspname, ''), COALESCE(Prc%1.proname, '')").arg(a);
        // Left joins, because an aggregate without this function stores oid 0, which matches no
        // pg_proc row. An inner join would drop the whole aggregate; this way COALESCE gives empty
        // names and isSet() is false.
        joins += QStringLiteral(" LEFT JOIN pg_proc Prc%1 ON Prc%1.oid = Agr.%2 LEFT JOIN pg_namespace Nms%1 ON Nms%1.oid = Prc%1.pronamespace")
                     .arg(a, QLatin1String(f.column));
    }
    // A missing moving state type is turned into an empty text, since FORMAT_TYPE would give "-"
    // for oid 0 and BuildAggregateSource would write it as a type. The initial conditions and the
    // comment stay without COALESCE, so that NULL can be told from an empty text.
    select += QStringLiteral(
        ", Agr.aggfinalextra, Agr.aggmfinalextra, COALESCE(Ope.oprname, ''), COALESCE(NmsOpe.nspname, ''), "
        "FORMAT_TYPE(Agr.aggtranstype, NULL), Agr.aggtransspace, "
        "CASE WHEN Agr.aggmtranstype = 0 THEN '' ELSE FORMAT_TYPE(Agr.aggmtranstype, NULL) END, Agr.aggmtransspace, "
        "Agr.agginitval, Agr.aggminitval, obj_description(Prc.oid, 'pg_proc'), ");
    select += ver >= kvAggregateModifyVersion ? QStringLiteral("Agr.aggfinalmodify::text, Agr.aggmfinalmodify::text, ")
                                              : QStringLiteral("''::text, ''::text, ");
    // The parallel marking arrived in the same server version as the combine functions, so one
    // constant decides both.
    select += ver >= kvAggregateCombineVersion ? QStringLiteral("Prc.proparallel::text") : QStringLiteral("''::text");
    // The text must end in exactly this WHERE clause, because forMany cuts it off by length.
    return select + QStringLiteral(" FROM pg_proc Prc JOIN pg_namespace Nms ON Nms.oid = Prc.pronamespace "
                                   "JOIN pg_aggregate Agr ON Agr.aggfnoid = Prc.oid")
           + joins
           + QStringLiteral(" LEFT JOIN pg_operator Ope ON Ope.oid = Agr.aggsortop LEFT JOIN pg_namespace NmsOpe ON NmsOpe.oid = Ope.oprnamespace"
                            " WHERE Prc.oid = :OID");
}

namespace {

// Opens Query on SQL for the routine Oid and closes it when the reading is done, however it ends.
struct TkvOpenFor {
    // Borrowed from the caller: the destructor closes the query but does not delete it, so the
    // same object can be opened again for the next statement.
    TkvQuery *Query;
    TkvOpenFor(TkvQuery *Q, const QString &SQL, quint32 Oid) : Query(Q)
    {
        // The query may still be open from an earlier use, so it is closed before its SQL is
        // replaced. The parameter is set after the SQL that names it.
        Query->Close();
        Query->SetSQL(SQL);
        Query->ParamByName(QStringLiteral("OID")).value = Oid;
        Query->Open();
    }
    // The same for the routines Oids, as one oid[] value in :OIDS, every row fetched.
    TkvOpenFor(TkvQuery *Q, const QString &SQL, const QList<quint32> &Oids) : Query(Q)
    {
        QStringList items;
        for (quint32 oid : Oids)
            items << QString::number(oid);
        // Same order as in the single-routine constructor. The oids travel as one array value, so
        // the statement text does not grow with their number.
        Query->Close();
        Query->SetSQL(SQL);
        Query->ParamByName(QStringLiteral("OIDS")).value = KvTextArrayValue(items);
        Query->Open();
        Query->FetchAll();
    }
    ~TkvOpenFor() { Query->Close(); }
};

// The statement for one routine (:OID) made the statement for many (:OIDS).
QString forMany(QString SQL)
{
    const QString one = QStringLiteral("WHERE Prc.oid = :OID");
    // The assertion is checked in debug builds only, while chop removes the characters in any
    // build. A statement passed in must therefore end with this clause and have nothing after it.
    Q_ASSERT(SQL.endsWith(one));
    SQL.chop(one.size());
    return SQL + QStringLiteral("WHERE Prc.oid = ANY (CAST(:OIDS AS oid[]))");
}

// The aggregate of the query's current row.
void aggregateOfRow(TkvQuery *Query, TRecAgrInf &Info)
{
    // Filled as a local and assigned at the end, so nothing from an earlier aggregate is left in
    // Info.
    TRecAgrInf r;
    r.Kind = Query->AsString(3);
    r.SortArgNum = Query->AsString(4).toInt();
    TkvAggFunc *fns[] = {&r.SFunc, &r.FinalFunc, &r.MsFunc, &r.MinVFunc, &r.MFinalFunc, &r.CombineFunc, &r.SerialFunc, &r.DeserialFunc};
    // Columns 0 to 4 are name, schema, oid, kind and direct argument count. The loop takes two
    // columns for each of the eight functions, so c is 21 when the extra flags are read.
    int c = 5;
    for (TkvAggFunc *f : fns) {
        f->Schema = Query->AsString(c++);
        f->Name = Query->AsString(c++);
    }
    r.FinalFuncExtra = Query->Value(c++).toBool();
    r.MFinalFuncExtra = Query->Value(c++).toBool();
    r.SortOption = Query->AsString(c++);
    r.SortOpSchema = Query->AsString(c++);
    r.SType = Query->AsString(c++);
    r.SSpace = Query->AsString(c++).toInt();
    r.MSType = Query->AsString(c++);
    r.MSSpace = Query->AsString(c++).toInt();
    // The NULL test must come before the read, because the read moves c on to the next column. The
    // second initial condition and the comment follow the same pattern.
    r.HasInitCond = !Query->IsNull(c);
    r.InitCond = Query->AsString(c++);
    r.HasMInitCond = !Query->IsNull(c);
    r.MInitCond = Query->AsString(c++);
    r.HasComment = !Query->IsNull(c);
    r.Comment = Query->AsString(c++);
    r.FinalModify = Query->AsString(c++);
    r.MFinalModify = Query->AsString(c++);
    r.Parallel = Query->AsString(c++);
    Info = r;
}

// The access list, owner and argument types of routines, with the oid last. Read under
// pg_catalog alone (KvQualifiedNamesScope): every type of another schema is named with it, so the
// grant statements reach the aggregate whatever path they run under.
QString privilegeSQL()
{
    // Selected twice, once for its items and once for a NULL test, so that privilegesOfRow can
    // tell a routine with default rights from one whose access list is empty.
    const QString acl = KvAclItemsSQL(QStringLiteral("Prc.proacl"), QStringLiteral("f"), QStringLiteral("Prc.proowner"));
    return QStringLiteral("SELECT ") + acl + QStringLiteral(", ") + acl +
           QStringLiteral(" IS NULL, pg_get_userbyid(Prc.proowner), ") +
           KvRoutineArgTypesSQL(QStringLiteral("Prc")) + QStringLiteral(", Prc.oid FROM pg_proc Prc WHERE Prc.oid = :OID");
}

// The identity arguments of routines (ORDER BY included), with the oid last. Read under
// pg_catalog alone (KvQualifiedNamesScope): a type of the logon schema is named with it too, so
// the drop and comment statements reach the aggregate whatever path they run under, and twin
// domains of two schemas never read alike.
QString identitySQL()
{
    // The oid is not needed when one routine is read; KvLoadAggregates uses it to match rows to
    // aggregates.
    return QStringLiteral("SELECT pg_get_function_identity_arguments(Prc.oid), Prc.oid FROM pg_proc Prc WHERE Prc.oid = :OID");
}

TkvAggPrivileges privilegesOfRow(TkvQuery *Query)
{
    TkvAggPrivileges p;
    // The items arrive as one text with a line break between them. Empty parts are skipped, so an
    // empty text gives an empty list and not one blank item.
    p.AclItems = Query->AsString(0).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    p.AclIsNull = Query->Value(1).toBool();
    p.Owner = Query->AsString(2);
    p.ArgTypes = Query->AsString(3);
    return p;
}

} // namespace

int KvAggregateDirectArgs(TkvQuery *Query, quint32 Oid, int ServerVersion)
{
    // The column aggnumdirectargs does not exist before 9.4, so the statement would fail there.
    if (ServerVersion < 90400)
        return 0;
    const TkvOpenFor open(Query, QStringLiteral("SELECT Agr.aggnumdirectargs FROM pg_catalog.pg_aggregate Agr WHERE Agr.aggfnoid = :OID"),
                          Oid);
    // The value is taken before the guard closes the query on leaving the function.
    return Query->IsEmpty() ? 0 : Query->AsString(0).toInt();
}

bool KvLoadAggregate(TkvQuery *Query, quint32 Oid, int ServerVersion, TRecAgrInf &Info, QString &Identity)
{
    // Under pg_catalog alone the state types are named with their schema, the logon schema's too.
    const KvQualifiedNamesScope path(Query->Connection());
    // Collects the first read, so the caller's Info is not touched if the second one finds
    // nothing.
    TRecAgrInf info;
    {
        // The inner block ends this guard, and so closes the query, before the same query object
        // is opened for the identity arguments.
        const TkvOpenFor open(Query, AggregateQuerySQL(ServerVersion), Oid);
        if (Query->IsEmpty())
            return false;
        aggregateOfRow(Query, info);
    }
    const TkvOpenFor open(Query, identitySQL(), Oid);
    // Checked again because the aggregate may have been dropped between the two statements.
    if (Query->IsEmpty())
        return false;
    Identity = Query->AsString(0);
    Info = info;
    return true;
}

TkvAggPrivileges KvLoadAggregatePrivileges(TkvQuery *Query, quint32 Oid)
{
    const KvQualifiedNamesScope path(Query->Connection());
    const TkvOpenFor open(Query, privilegeSQL(), Oid);
    // A default record has AclIsNull set, so a routine that is gone reads like one with default
    // privileges.
    if (Query->IsEmpty())
        return {};
    return privilegesOfRow(Query);
}

// Three reads over the same query object, one after another, joined by oid in the hash. The first
// decides which aggregates are in the result; the other two only fill in entries that exist.
QHash<quint32, TkvAggregateRead> KvLoadAggregates(TkvQuery *Query, const QList<quint32> &Oids, int ServerVersion)
{
    QHash<quint32, TkvAggregateRead> out;
    const KvQualifiedNamesScope path(Query->Connection());
    {
        const TkvOpenFor open(Query, forMany(AggregateQuerySQL(ServerVersion)), Oids);
        for (Query->First(); !Query->Eof(); Query->Next()) {
            // Column 2 is the oid. The index operator creates the entry here, and this is the only
            // place that does.
            TkvAggregateRead &r = out[Query->AsString(2).toUInt()];
            aggregateOfRow(Query, r.Info);
        }
    }
    {
        const TkvOpenFor open(Query, forMany(identitySQL()), Oids);
        for (Query->First(); !Query->Eof(); Query->Next()) {
            // Looked up with find, because the index operator would add an entry with an empty
            // Info for a routine the first read did not return.
            const auto it = out.find(Query->AsString(1).toUInt());
            if (it != out.end())
                it->Identity = Query->AsString(0);
        }
    }
    const TkvOpenFor open(Query, forMany(privilegeSQL()), Oids);
    for (Query->First(); !Query->Eof(); Query->Next()) {
        // The oid is the last column here too, which is position 4 in this statement.
        const auto it = out.find(Query->AsString(4).toUInt());
        if (it != out.end())
            it->Privileges = privilegesOfRow(Query);
    }
    // An oid the catalogue did not return has no entry, which is how KvAggregateBulkScripts
    // notices a failed read. The hash keeps no order, so callers must look up by oid.
    return out;
}
