/*
 * Finds what the selected database objects depend on, what depends on them and which columns they
 * have by querying the PostgreSQL system catalogues, and lays the result out as a cross table.
 * ObjectOid turns an item into its oid, Related lists the pg_depend partners and names them with
 * one combined statement, and KvMatrixMarkRelated enters them in a TkvMatrixTable. Columns and
 * KeyColumns supply the data for the field page, whose rows FieldRowFor keeps sorted. A table
 * needs Reset before it is filled and Finish after the last entry. Statements run through
 * readRows, which counts them. The last two functions plan and build the spreadsheet pages.
 */
#include "fmatrix_data.h"

#include "kvdb.h"
#include "kvxlsx.h"
#include "kvsub_catalogsql.h"
#include "kvsub_typetext.h"
#include "kvsub_types.h"

#include <QHash>

namespace {

// The argument type names of the routine x in order, all arguments (OUT ones included, as the
// catalogue's full list has them) or the input ones only; a type that is gone is named by its
// number, so a lookup never silently drops an argument.
QString argTypesExpr(bool InputOnly)
{
    // proallargtypes is null for a routine that has input arguments only, so proargtypes stands in
    // for it. The cast turns the oidvector into an array of the same type as the other branch.
    const QString list = InputOnly ? QStringLiteral("x.proargtypes::oid[]")
                                   : QStringLiteral("coalesce(x.proallargtypes, x.proargtypes::oid[])");
    // The ordinal number carries the argument position through the join, which by itself
    // guarantees no order. A routine taking (integer, text) yields "int4,text": bare pg_type
    // names, without schema, quotes or spaces.
    return QStringLiteral("(SELECT string_agg(coalesce(t.typname::text, a.t::text), ',' ORDER BY a.n) FROM unnest(")
           + list + QStringLiteral(") WITH ORDINALITY a(t, n) LEFT JOIN pg_type t ON t.oid = a.t)");
}

// Gives every branch of the combined statement the same nine columns. UNION ALL needs equal counts
// and compatible types, hence the casts, and Related reads the columns by position 0 to 8, so a
// change here must be made there too. Catalog is put in quotes here; the other arguments are SQL
// expressions, so a literal has to bring its own quotes.
QString selectList(const QString &Catalog, const QString &Oid, const QString &Schema, const QString &Name,
                   const QString &Type, const QString &SubType, const QString &AddInfo, const QString &AddOid,
                   const QString &Args)
{
    return QStringLiteral("SELECT '") + Catalog + QStringLiteral("'::text AS \"catalog\", ") + Oid
           + QStringLiteral("::int8 AS \"oid\", ") + Schema + QStringLiteral("::text AS \"nspname\", ") + Name
           + QStringLiteral("::text AS \"objname\", ") + Type + QStringLiteral("::text AS \"objtype\", ") + SubType
           + QStringLiteral("::text AS \"objsubtype\", ") + AddInfo + QStringLiteral("::text AS \"add_info\", ")
           + AddOid + QStringLiteral("::int8 AS \"add_oid\", ") + Args + QStringLiteral("::text AS \"args\"");
}

// Builds the SELECT that names one dependency entry from the catalogue it lives in, or an empty
// string when that catalogue is not handled. The WHERE filters may also leave a SELECT without a
// row; in both cases the entry stays without a type and KvMatrixMarkRelated passes over it.
QString resolveOne(const TkvMatrixRefObj &E, bool Plus, int DBVer)
{
    const QString id = QString::number(E.nOid);
    const QString nsp = QStringLiteral(" LEFT OUTER JOIN pg_namespace nsp ON nsp.oid = ");
    if (E.sCatalog == QLatin1String("pg_class"))
        return selectList(E.sCatalog, QStringLiteral("x.oid"), QStringLiteral("nsp.nspname"), QStringLiteral("x.relname"),
                          QStringLiteral("'CLASS'"), QStringLiteral("x.relkind"), QStringLiteral("''"), QStringLiteral("0"),
                          QStringLiteral("''"))
               + QStringLiteral(" FROM pg_class x") + nsp + QStringLiteral("x.relnamespace WHERE x.oid = ") + id
               + QStringLiteral(" AND x.relkind NOT IN ('t')");
    // The row keeps the default's own oid, because KvMatrixApplyResolved matches on it, and
    // carries the table's oid in add_oid. Name, schema and relkind are already those of the table.
    if (E.sCatalog == QLatin1String("pg_attrdef"))
        return selectList(E.sCatalog, QStringLiteral("x.oid"), QStringLiteral("nsp.nspname"), QStringLiteral("c.relname"),
                          QStringLiteral("'CLASS'"), QStringLiteral("c.relkind"), QStringLiteral("''"), QStringLiteral("c.oid"),
                          QStringLiteral("''"))
               + QStringLiteral(" FROM pg_attrdef x JOIN pg_class c ON x.adrelid = c.oid") + nsp
               + QStringLiteral("c.relnamespace WHERE x.oid = ") + id + QStringLiteral(" AND c.relkind NOT IN ('t')");
    // A trigger has no namespace of its own, so the schema comes from its table. The table name
    // travels in add_info and becomes the parent in "table.trigger".
    if (E.sCatalog == QLatin1String("pg_trigger"))
        return selectList(E.sCatalog, QStringLiteral("x.oid"), QStringLiteral("nsp.nspname"), QStringLiteral("x.tgname"),
                          QStringLiteral("'TRIGGER'"), QStringLiteral("''"), QStringLiteral("c.relname"), QStringLiteral("0"),
                          QStringLiteral("''"))
               + QStringLiteral(" FROM pg_trigger x JOIN pg_class c ON x.tgrelid = c.oid") + nsp
               + QStringLiteral("c.relnamespace WHERE x.oid = ") + id;
    // Lets through free-standing composite types (relkind 'c'), enums, ranges, pseudo-types and
    // base types outside the listed categories. The row type of an ordinary table and built-in
    // types such as int4 (typtype 'b', category 'N') give no row.
    if (E.sCatalog == QLatin1String("pg_type"))
        return selectList(E.sCatalog, QStringLiteral("x.oid"), QStringLiteral("nsp.nspname"), QStringLiteral("x.typname"),
                          QStringLiteral("'TYPE'"), QStringLiteral("''"), QStringLiteral("''"), QStringLiteral("0"),
                          QStringLiteral("''"))
               + QStringLiteral(" FROM pg_type x") + nsp
               + QStringLiteral("x.typnamespace LEFT OUTER JOIN pg_class C ON C.oid = x.typrelid WHERE (C.relkind = 'c'"
                                " OR x.typtype IN ('e', 'r', 'p') OR (x.typtype = 'b' AND x.typcategory NOT IN"
                                " ('A', 'B', 'C', 'D', 'E', 'G', 'I', 'N', 'P', 'R', 'S', 'T', 'V', 'X'))) AND x.oid = ")
               + id;
    // A view's query is stored as a rule named _RETURN, and dependencies are recorded against that
    // rule. It is therefore reported under the name and type of the view or materialized view,
    // while other rules keep their own name.
    if (E.sCatalog == QLatin1String("pg_rewrite"))
        return selectList(E.sCatalog, QStringLiteral("x.oid"), QStringLiteral("nsp.nspname"),
                          QStringLiteral("CASE WHEN x.rulename = '_RETURN' THEN c.relname ELSE x.rulename END"),
                          QStringLiteral("CASE WHEN x.rulename = '_RETURN' THEN CASE c.relkind WHEN 'v' THEN 'VIEW'"
                                         " WHEN 'm' THEN 'MATERIALIZED VIEW' ELSE 'RULE' END ELSE 'RULE' END"),
                          QStringLiteral("''"), QStringLiteral("c.relname"), QStringLiteral("0"), QStringLiteral("''"))
               + QStringLiteral(" FROM pg_rewrite x JOIN pg_class c ON x.ev_class = c.oid") + nsp
               + QStringLiteral("c.relnamespace WHERE x.oid = ") + id;
    // A package is a namespace that has a parent namespace, and the parent is its schema. The
    // nspparent column does not exist in plain PostgreSQL, so no SELECT is made there; one bad
    // column would fail the whole combined statement.
    if (E.sCatalog == QLatin1String("pg_namespace")) {
        if (!Plus)
            return QString();
        return selectList(E.sCatalog, QStringLiteral("pac.oid"), QStringLiteral("nsp.nspname"), QStringLiteral("pac.nspname"),
                          QStringLiteral("'PACKAGE'"), QStringLiteral("''"), QStringLiteral("''"), QStringLiteral("0"),
                          QStringLiteral("''"))
               + QStringLiteral(" FROM pg_namespace pac JOIN pg_namespace nsp ON pac.nspparent = nsp.oid WHERE pac.nspparent != 0")
               + (DBVer >= 90200 ? QStringLiteral(" AND pac.nspobjecttype = 0") : QString())
               + QStringLiteral(" AND pac.oid = ") + id;
    }
    if (E.sCatalog == QLatin1String("pg_proc")) {
        const bool agg = DBVer >= 90400;
        if (!Plus)
            return selectList(E.sCatalog, QStringLiteral("x.oid"), QStringLiteral("nsp.nspname"), QStringLiteral("x.proname"),
                              agg ? QStringLiteral("CASE WHEN agg.aggfnoid IS NOT NULL THEN 'AGGREGATE' ELSE 'FUNCTION' END")
                                  : QStringLiteral("'FUNCTION'"),
                              QStringLiteral("''"), QStringLiteral("''"), QStringLiteral("0"), argTypesExpr(false))
                   + QStringLiteral(" FROM pg_proc x") + nsp + QStringLiteral("x.pronamespace")
                   + (agg ? QStringLiteral(" LEFT OUTER JOIN pg_aggregate agg ON x.oid = agg.aggfnoid") : QString())
                   + QStringLiteral(" WHERE x.oid = ") + id;
        // Advanced Server: a function of a package lives in the package's namespace, whose parent
        // is the schema.
        const QString member = QStringLiteral("nsp.nspparent != 0")
                               + (DBVer >= 90200 ? QStringLiteral(" AND nsp.nspobjecttype = 0") : QString());
        // Package membership is tested first, so a packaged procedure comes out as PACKAGE BODY
        // and not as PROCEDURE.
        const QString type = agg ? QStringLiteral("CASE WHEN ") + member
                                       + QStringLiteral(" THEN 'PACKAGE BODY' WHEN agg.aggfnoid IS NOT NULL THEN 'AGGREGATE'"
                                                        " WHEN x.protype = '1' THEN 'PROCEDURE' ELSE 'FUNCTION' END")
                                 : QStringLiteral("CASE WHEN x.protype = '1' THEN 'PROCEDURE' ELSE 'FUNCTION' END");
        // For a package member the schema is the parent namespace and the package name goes into
        // add_info. Function calc(int4) in package pkg of schema app yields schema app, name calc,
        // add_info pkg, later shown as "pkg.calc(int4)".
        return selectList(E.sCatalog, QStringLiteral("x.oid"),
                          QStringLiteral("CASE WHEN ") + member + QStringLiteral(" THEN psp.nspname ELSE nsp.nspname END"),
                          QStringLiteral("x.proname"), type, QStringLiteral("''"),
                          QStringLiteral("CASE WHEN ") + member + QStringLiteral(" THEN nsp.nspname ELSE '' END"),
                          QStringLiteral("0"), argTypesExpr(false))
               + QStringLiteral(" FROM pg_proc x") + nsp
               + QStringLiteral("x.pronamespace LEFT OUTER JOIN pg_namespace psp ON nsp.nspparent = psp.oid")
               + (agg ? QStringLiteral(" LEFT OUTER JOIN pg_aggregate agg ON x.oid = agg.aggfnoid") : QString())
               + QStringLiteral(" WHERE x.oid = ") + id;
    }
    // Entries of other catalogues add nothing to the combined statement.
    return QString();
}

// Maps pg_class.relkind to the type names used for display. The letters are case-sensitive: 'i' is
// an index and 'I' a partitioned one, but 'S' is a sequence. An unknown letter gives an empty
// type, which keeps the entry out of the table.
QString typeFromRelkind(const QString &Kind)
{
    if (Kind == QLatin1String("r") || Kind == QLatin1String("t") || Kind == QLatin1String("f")
        || Kind == QLatin1String("p"))
        return QStringLiteral("TABLE");
    if (Kind == QLatin1String("i") || Kind == QLatin1String("I"))
        return QStringLiteral("INDEX");
    if (Kind == QLatin1String("S"))
        return QStringLiteral("SEQUENCE");
    if (Kind == QLatin1String("v"))
        return QStringLiteral("VIEW");
    if (Kind == QLatin1String("c"))
        return QStringLiteral("TYPE");
    if (Kind == QLatin1String("m"))
        return QStringLiteral("MATERIALIZED VIEW");
    return QString();
}

// Kinds that are looked up by name and argument types, since overloaded routines share one name.
bool isRoutineKind(int Kind)
{
    return Kind == otProcedure || Kind == otFunction || Kind == otAggregate;
}

} // namespace

// Builds the text that identifies an object within its schema, not just a caption:
// KvMatrixMarkRelated hands it to ColumnFor as the column key. The arguments keep the overloads
// f(int4) and f(text) in separate columns, and the parent does the same for triggers and rules,
// whose names are unique only within their table.
QString KvMatrixDisplayName(const QString &Type, const QString &Name, const QString &Parent, const QString &Args)
{
    if (Type == QLatin1String("PACKAGE BODY"))
        return Parent + QLatin1Char('.') + Name + QLatin1Char('(') + Args + QLatin1Char(')');
    if (Type == QLatin1String("FUNCTION") || Type == QLatin1String("PROCEDURE") || Type == QLatin1String("AGGREGATE"))
        return Name + QLatin1Char('(') + Args + QLatin1Char(')');
    if (Type == QLatin1String("TRIGGER") || Type == QLatin1String("RULE"))
        return Parent + QLatin1Char('.') + Name;
    return Name;
}

// Referenced true finds the objects that depend on the given one, false those it depends on. Both
// forms return the catalogue's oid, its name and the object's oid in that order, as Related
// expects. DISTINCT is needed because pg_depend has a row per column: a view using three columns
// of a table would otherwise appear three times.
QString KvMatrixDependSQL(bool Referenced)
{
    // The second condition makes what a table's column defaults depend on count as the table's own.
    if (Referenced)
        return QStringLiteral(" SELECT DISTINCT d.classid, c.relname, d.objid FROM pg_depend d"
                              " LEFT OUTER JOIN pg_class c     ON c.oid = d.classid"
                              " LEFT OUTER JOIN pg_attrdef att ON att.adrelid = d.refobjid"
                              " WHERE d.refobjid = :refobjid OR d.refobjid IN (SELECT att.oid FROM pg_attrdef att"
                              " WHERE adrelid = :refobjid) ORDER BY relname");
    return QStringLiteral(" SELECT DISTINCT d.refclassid, c.relname, d.refobjid FROM pg_depend d"
                          " LEFT OUTER JOIN pg_class c     ON c.oid = d.refclassid"
                          " LEFT OUTER JOIN pg_attrdef att ON att.adrelid = d.objid"
                          " WHERE d.objid = :objid OR d.objid IN (SELECT att.oid FROM pg_attrdef att"
                          " WHERE adrelid = :objid) ORDER BY relname");
}

// Gives the lookup by schema and name for kinds other than routines. Triggers and rules also need
// :table, which ObjectOid binds for just these two. Kinds without a case of their own are searched
// in pg_class, and an empty result means that the server has no such objects.
QString KvMatrixObjectOidSQL(int Kind, bool PostgresPlus, int DBVer)
{
    switch (Kind) {
    case otPackage:
    case otPackageBody:
        if (!PostgresPlus)
            return QString();
        // The package source is built in as alias x and has to offer oid, pkgname and
        // pkgnamespace.
        return QStringLiteral(" SELECT x.oid::int8 AS oid FROM ") + PackageCatalogSQL(DBVer)
               + QStringLiteral(" x LEFT OUTER JOIN pg_namespace ns ON ns.oid = x.pkgnamespace WHERE 0 = 0"
                                " AND ns.nspname = :schema AND x.pkgname = :objname");
    case otType:
        return QStringLiteral(" SELECT x.oid FROM pg_type x LEFT OUTER JOIN pg_namespace ns ON ns.oid = x.typnamespace"
                              " WHERE 0 = 0 AND ns.nspname = :schema AND x.typname = :objname");
    case otTrigger:
        return QStringLiteral(" SELECT x.oid FROM pg_trigger x LEFT OUTER JOIN pg_class c ON c.oid = x.tgrelid"
                              " LEFT OUTER JOIN pg_namespace ns ON ns.oid = c.relnamespace WHERE 0 = 0"
                              " AND ns.nspname = :schema AND c.relname = :table AND x.tgname = :objname");
    case otRule:
        return QStringLiteral(" SELECT re.oid FROM pg_rewrite re LEFT JOIN pg_class c ON re.ev_class = c.oid"
                              " LEFT JOIN pg_namespace ns ON c.relnamespace = ns.oid WHERE 0 = 0"
                              " AND ns.nspname = :schema AND c.relname = :table AND re.rulename = :objname");
    default:
        return QStringLiteral(" SELECT c.oid FROM pg_class c LEFT OUTER JOIN pg_namespace ns ON ns.oid = c.relnamespace"
                              " WHERE 0 = 0 AND nspname  = :schema AND relname  = :objname");
    }
}

// Returns a row for each overload with two spellings of its arguments, with and without the OUT
// ones, so that ObjectOid can accept either. The order by oid makes its choice repeatable.
QString KvMatrixRoutineOidSQL()
{
    return QStringLiteral("SELECT x.oid, ") + argTypesExpr(false) + QStringLiteral(" AS all_types, ") + argTypesExpr(true)
           + QStringLiteral(" AS in_types FROM pg_proc x LEFT JOIN pg_namespace ns ON ns.oid = x.pronamespace"
                            " WHERE ns.nspname = :schema AND x.proname = :objname ORDER BY x.oid");
}

QString KvMatrixRoutineArgsSQL()
{
    return QStringLiteral("SELECT ") + argTypesExpr(false) + QStringLiteral(" AS arg_types FROM pg_proc x WHERE x.oid = :oid");
}

// Leads from a view to its _RETURN rule. What the view's query uses is recorded in pg_depend under
// the rule's oid, not under the view's own.
QString KvMatrixViewRuleSQL()
{
    return QStringLiteral(" SELECT r.oid FROM pg_rewrite r LEFT JOIN pg_class c ON r.ev_class = c.oid WHERE 0 = 0"
                          " AND rulename  = '_RETURN' AND ev_class  = :view_oid");
}

// Joins the SELECTs of all entries so that naming them costs one statement instead of one each.
// The order of the rows carries no meaning, as KvMatrixApplyResolved matches by oid and catalogue.
// The result is empty when no entry can be resolved, and must then not be sent.
QString KvMatrixResolveSQL(const QList<TkvMatrixRefObj> &Entries, bool PostgresPlus, int DBVer)
{
    QStringList parts;
    for (const TkvMatrixRefObj &e : Entries) {
        const QString one = resolveOne(e, PostgresPlus, DBVer);
        if (!one.isEmpty())
            parts << one;
    }
    return parts.join(QStringLiteral(" UNION ALL "));
}

// Reads the column names from the index behind the primary key, so attnum is the position in the
// key and not in the table: PRIMARY KEY (b, a) returns b, then a.
QString KvMatrixKeyColumnsSQL()
{
    return QStringLiteral(" SELECT att.attname FROM pg_constraint c LEFT JOIN pg_namespace ns ON c.connamespace = ns.oid"
                          " LEFT JOIN pg_class cl1    ON c.conindid = cl1.oid"
                          " LEFT JOIN pg_attribute att ON cl1.oid = att.attrelid"
                          " LEFT JOIN pg_class cl2    ON c.conrelid = cl2.oid"
                          " WHERE 0 = 0 AND c.contype = 'p' AND att.attnum > 0 AND ns.nspname = :schema"
                          " AND cl2.relname = :table ORDER BY att.attnum");
}

// Both variants return name, type name and type modifier in the same order, so Columns can read
// either. The type name is asked for without its modifier, which FormatTypeText adds afterwards.
// Positive attnum leaves out system columns, and the attisdropped test is needed because a dropped
// column keeps its pg_attribute row.
QString KvMatrixColumnsSQL(bool Index, int ServerVersion)
{
    if (Index)
        return QStringLiteral(" SELECT A.attname, format_type(typ.oid, null) AS typname, A.atttypmod"
                              " FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace"
                              " JOIN pg_attribute A ON A.attrelid = C.oid JOIN pg_type typ ON typ.oid = A.atttypid"
                              " WHERE 0 = 0 AND C.relkind IN ('i'")
               + (ServerVersion >= 110000 ? QStringLiteral(", 'I'") : QString())
               + QStringLiteral(") AND A.attnum > 0 AND A.attisdropped = False AND N.nspname = :schema"
                                " AND C.relname = :table ORDER BY A.attnum");
    // Partitioned tables (10) and foreign tables are tables of the object list too.
    return QStringLiteral("SELECT a.attname, format_type(t.oid, null) AS typname, a.atttypmod"
                          " FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid"
                          " JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace ns ON ns.oid = c.relnamespace"
                          " WHERE c.relkind IN ('r', 'v', 'm', 'f'")
           + (ServerVersion >= 100000 ? QStringLiteral(", 'p'") : QString())
           + QStringLiteral(") AND a.attnum > 0 AND a.atttypid > 0 AND NOT a.attisdropped AND ns.nspname = :schema"
                            " AND c.relname = :table ORDER BY a.attnum ASC");
}

// Writes the names found back into the dependency entries. Entries without a matching row stay as
// they are.
void KvMatrixApplyResolved(QList<TkvMatrixRefObj> &Entries, const QList<TkvMatrixResolvedRow> &Rows)
{
    // Maps an oid to positions in Entries, not to one entry, because oids are unique only within a
    // catalogue: a table and a type may share a number. Being built before the loop, it still
    // holds the original oids when a column default's nOid is replaced below.
    QHash<quint32, QList<int>> byOid;
    for (int i = 0; i < Entries.size(); ++i)
        byOid[Entries[i].nOid] << i;
    for (const TkvMatrixResolvedRow &row : Rows) {
        for (int i : byOid.value(row.Oid)) {
            TkvMatrixRefObj &e = Entries[i];
            // Same number but another catalogue, so the row belongs to a different entry.
            if (e.sCatalog != row.Catalog)
                continue;
            // CLASS is only a marker for pg_class rows, whose real type follows from the relkind
            // in ObjSubType; other rows already carry their final type name.
            if (row.ObjType != QLatin1String("CLASS")) {
                e.sType = row.ObjType;
            } else {
                if (row.AddOid > 0)
                    e.nOid = row.AddOid; // a column default becomes its table
                e.sType = typeFromRelkind(row.ObjSubType);
            }
            e.sName = row.ObjName;
            e.sSchema = row.Schema;
            if (e.sType == QLatin1String("TRIGGER") || e.sType == QLatin1String("RULE"))
                e.sParent = row.AddInfo;
            if (e.sType == QLatin1String("FUNCTION") || e.sType == QLatin1String("AGGREGATE")
                || e.sType == QLatin1String("PROCEDURE"))
                e.sFncArg = row.Args;
            // A package member needs both the package as parent and the arguments for its display
            // name.
            if (e.sType == QLatin1String("PACKAGE BODY")) {
                e.sParent = row.AddInfo;
                e.sFncArg = row.Args;
            }
        }
    }
}

// ---- reader

TkvMatrixReader::TkvMatrixReader(TkvConnection *Connection, int DBVer, bool PostgresPlus)
    : FConn(Connection), FDBVer(DBVer), FPlus(PostgresPlus)
{
}

namespace {
// Name is written without the colon that marks the parameter in the SQL.
struct Binding {
    QString Name;
    QVariant Value;
};
// Runs SQL with the parameters given and hands every row to Row.
void readRows(TkvConnection *Conn, const QString &SQL, const QList<Binding> &Params, int &Count,
              const std::function<void(TkvQuery &)> &Row)
{
    TkvQuery q;
    q.SetConnection(Conn);
    q.SetReadOnly(true);
    q.SetParamCreate(true);
    q.SetSQL(SQL);
    for (const Binding &b : Params)
        q.ParamByName(b.Name).value = b.Value;
    // Counted before Open, so a statement that fails is included.
    ++Count;
    q.Open();
    q.FetchAll();
    for (q.First(); !q.Eof(); q.Next())
        Row(q);
    q.Close();
}
} // namespace

// Finds the oid of a selected object, or nothing when the catalogue has no match. A routine that
// already carries its oid is answered without a statement; other kinds are always looked up by
// name.
std::optional<quint32> TkvMatrixReader::ObjectOid(const TkvMatrixItem &Item)
{
    if (isRoutineKind(Item.Kind)) {
        if (Item.OID != 0)
            return Item.OID;
        // By name and the argument type names, all or the input ones, as the list writes them.
        QString want = Item.Args;
        // The catalogue side has neither quotes nor spaces, so the list's text is brought to the
        // same form: int4, "MyType" becomes int4,MyType.
        want.remove(QLatin1Char('"'));
        want.remove(QLatin1Char(' '));
        // found is the first overload whose arguments match; only is overwritten by every row and
        // so has a meaning just when there was exactly one.
        std::optional<quint32> found, only;
        int rows = 0;
        readRows(FConn, KvMatrixRoutineOidSQL(), {{QStringLiteral("schema"), Item.Schema}, {QStringLiteral("objname"), Item.Name}},
                 FStatements, [&](TkvQuery &q) {
                     ++rows;
                     const quint32 oid = q.AsString(0).toUInt();
                     only = oid;
                     if (!found && (q.AsString(1) == want || q.AsString(2) == want))
                         found = oid;
                 });
        // A single routine of that name is taken even if its arguments are spelled differently.
        // With f(int4) and f(text), the text "text" selects the second, and a text matching
        // neither gives no oid.
        if (rows == 1)
            return only;
        return found;
    }
    const QString sql = KvMatrixObjectOidSQL(Item.Kind, FPlus, FDBVer);
    // The kind does not exist on this server, such as a package on plain PostgreSQL.
    if (sql.isEmpty())
        return std::nullopt;
    QList<Binding> params{{QStringLiteral("schema"), Item.Schema}, {QStringLiteral("objname"), Item.Name}};
    // Bound only here because the other statements contain no :table parameter.
    if (Item.Kind == otTrigger || Item.Kind == otRule)
        params << Binding{QStringLiteral("table"), Item.Table};
    std::optional<quint32> oid;
    readRows(FConn, sql, params, FStatements, [&](TkvQuery &q) {
        if (!oid)
            oid = q.AsString(0).toUInt();
    });
    return oid;
}

// Returns the argument type names of a routine whose oid is known, OUT arguments included, in the
// same form as the related objects are named. Empty when there is no such routine.
QString TkvMatrixReader::RoutineArgs(quint32 Oid)
{
    QString args;
    readRows(FConn, KvMatrixRoutineArgsSQL(), {{QStringLiteral("oid"), QString::number(Oid)}}, FStatements,
             [&](TkvQuery &q) { args = q.AsString(0); });
    return args;
}

// Returns the oid of the view's _RETURN rule, under which the dependencies of its query are found,
// or nothing when the relation has no such rule.
std::optional<quint32> TkvMatrixReader::ViewRule(quint32 ViewOid)
{
    std::optional<quint32> oid;
    readRows(FConn, KvMatrixViewRuleSQL(), {{QStringLiteral("view_oid"), QString::number(ViewOid)}}, FStatements,
             [&](TkvQuery &q) {
                 if (!oid)
                     oid = q.AsString(0).toUInt();
             });
    return oid;
}

// Works in two steps: the first statement collects catalogue and oid of each partner, the second
// fetches the names of all of them. The list may still hold entries without a type, so a caller
// has to check before using one.
QList<TkvMatrixRefObj> TkvMatrixReader::Related(quint32 Oid, bool Referenced)
{
    QList<TkvMatrixRefObj> entries;
    readRows(FConn, KvMatrixDependSQL(Referenced),
             {{Referenced ? QStringLiteral("refobjid") : QStringLiteral("objid"), QString::number(Oid)}}, FStatements,
             [&](TkvQuery &q) {
                 TkvMatrixRefObj e;
                 e.sCatalog = q.AsString(1);
                 // An oid is an unsigned 32-bit number and may exceed the range of int.
                 e.nOid = q.AsString(2).toUInt();
                 entries << e;
             });
    const QString sql = KvMatrixResolveSQL(entries, FPlus, FDBVer);
    // There is nothing to name, either because no dependency exists or because no entry is of a
    // handled catalogue, so the second statement is saved.
    if (sql.isEmpty())
        return entries;
    QList<TkvMatrixResolvedRow> rows;
    // The positions follow the column order of selectList.
    readRows(FConn, sql, {}, FStatements, [&](TkvQuery &q) {
        TkvMatrixResolvedRow r;
        r.Catalog = q.AsString(0);
        r.Oid = q.AsString(1).toUInt();
        r.Schema = q.AsString(2);
        r.ObjName = q.AsString(3);
        r.ObjType = q.AsString(4);
        r.ObjSubType = q.AsString(5);
        r.AddInfo = q.AsString(6);
        r.AddOid = q.AsString(7).toUInt();
        r.Args = q.AsString(8);
        rows << r;
    });
    KvMatrixApplyResolved(entries, rows);
    return entries;
}

// Lists the columns of a table, view or index in their defined order, with the type text completed
// from the modifier. The item's own name is bound to :table, for an index as well.
QList<TkvMatrixReader::Column> TkvMatrixReader::Columns(const TkvMatrixItem &Item)
{
    QList<Column> columns;
    readRows(FConn, KvMatrixColumnsSQL(Item.Kind == otIndex, FConn->ServerVersion()),
             {{QStringLiteral("schema"), Item.Schema}, {QStringLiteral("table"), Item.Name}}, FStatements,
             [&](TkvQuery &q) { columns << Column{q.AsString(0), FormatTypeText(q.AsString(1), q.AsString(2).toInt())}; });
    return columns;
}

// Empty for a relation without a primary key, such as a view.
QStringList TkvMatrixReader::KeyColumns(const TkvMatrixItem &Item)
{
    QStringList names;
    readRows(FConn, KvMatrixKeyColumnsSQL(), {{QStringLiteral("schema"), Item.Schema}, {QStringLiteral("table"), Item.Name}},
             FStatements, [&](TkvQuery &q) { names << q.AsString(0); });
    return names;
}

// ---- table

void TkvMatrixTable::Reset()
{
    // The smallest table is the 2 x 2 corner: rows 0 and 1 head the columns, columns 0 and 1 head
    // the rows, and entries start at row 2, column 2. FText and FKind must keep the same shape,
    // and FCols must equal the length of each row.
    FCols = 2;
    FText = {QStringList(2, QString()), QStringList(2, QString())};
    FKind = {QList<int>(2, 0), QList<int>(2, 0)};
}

// Positions outside the table read as an empty text, so callers need no range check.
QString TkvMatrixTable::Text(int Row, int Col) const
{
    return Row >= 0 && Row < FText.size() ? FText[Row].value(Col) : QString();
}

int TkvMatrixTable::Kind(int Row, int Col) const
{
    return Row >= 0 && Row < FKind.size() ? FKind[Row].value(Col) : 0;
}

// Never enlarges the table: a position outside it is ignored without notice, so rows and columns
// have to be added first. A negative Kind changes the text and leaves the kind of the cell
// untouched.
void TkvMatrixTable::Set(int Row, int Col, const QString &Text, int Kind)
{
    if (Row < 0 || Row >= FText.size() || Col < 0 || Col >= FCols)
        return;
    FText[Row][Col] = Text;
    if (Kind >= 0)
        FKind[Row][Col] = Kind;
}

// Adds an empty row as wide as the table is now and returns its index.
int TkvMatrixTable::AppendRow()
{
    FText << QStringList(FCols, QString());
    FKind << QList<int>(FCols, 0);
    return int(FText.size()) - 1;
}

// InsertCol has already raised FCols, so the new column is the last one, FCols - 1.
int TkvMatrixTable::AppendCol()
{
    InsertCol(FCols);
    return FCols - 1;
}

// Rows from this position on move down by one, so row numbers kept from before may no longer fit.
void TkvMatrixTable::InsertRow(int Row)
{
    FText.insert(Row, QStringList(FCols, QString()));
    FKind.insert(Row, QList<int>(FCols, 0));
}

// Widens every row of both lists before FCols is raised, which keeps the table rectangular.
// Columns from this position on move right together with their marks.
void TkvMatrixTable::InsertCol(int Col)
{
    for (int r = 0; r < FText.size(); ++r) {
        FText[r].insert(Col, QString());
        FKind[r].insert(Col, 0);
    }
    ++FCols;
}

// Returns the column of a related object and inserts it at its sorted place if it is missing. With
// only "b" of schema public present, asking for "a" stops at column 2, inserts there and moves "b"
// to column 3. Column numbers from earlier calls may thus be out of date.
int TkvMatrixTable::ColumnFor(const QString &Schema, const QString &Name, int Kind)
{
    const QString key = Schema + QLatin1Char('\t') + Name;
    int col = 2;
    for (; col < FCols; ++col) {
        const QString text = Text(0, col) + QLatin1Char('\t') + Text(1, col);
        const int cmp = key.compare(text);
        if (cmp == 0 && this->Kind(1, col) == Kind)
            return col;
        // Objects of one name and different kinds stand side by side: the scan looks at every
        // one of them before it adds a column, so no object gets a second column.
        if (cmp < 0)
            break;
    }
    InsertCol(col);
    Set(0, col, Schema);
    Set(1, col, Name, Kind);
    return col;
}

// Works like ColumnFor, but for rows sorted by column name and then type. The type is part of the
// key, so an id of type integer and an id of type bigint get separate rows. An insertion moves the
// rows below, so the returned number should be used at once.
int TkvMatrixTable::FieldRowFor(const QString &Name, const QString &Type)
{
    const QString key = Name + QLatin1Char('\t') + Type;
    int row = 2;
    for (; row < RowCount(); ++row) {
        const int cmp = key.compare(Text(row, 0) + QLatin1Char('\t') + Text(row, 1));
        if (cmp == 0)
            return row;
        if (cmp < 0)
            break;
    }
    InsertRow(row);
    Set(row, 0, Name);
    Set(row, 1, Type);
    return row;
}

// Brings the table to at least 3 x 3 and puts placeholders where the first row head or column head
// is empty; real heads are kept. Call it after the last entry, since ColumnFor and FieldRowFor
// would compare a placeholder like a real key.
void TkvMatrixTable::Finish()
{
    while (RowCount() < 3)
        AppendRow();
    while (FCols < 3)
        AppendCol();
    if (Text(2, 0).isEmpty())
        Set(2, 0, QStringLiteral("(未選択)"), 41);
    if (Text(1, 2).isEmpty())
        Set(1, 2, QStringLiteral("(該当なし)"), 41);
}

// Texts only, header rows and columns included; the kinds are not part of it.
TkvToolRows TkvMatrixTable::Rows() const
{
    return FText;
}

// Marks in one row all objects related to Item, adding columns as needed. Marks set earlier in
// other rows stay correct, because InsertCol moves them along with their column.
void KvMatrixMarkRelated(TkvMatrixTable &Table, int Row, const TkvMatrixItem &Item, const QList<TkvMatrixRefObj> &Related)
{
    for (const TkvMatrixRefObj &e : Related) {
        // Entries that could not be named cannot head a column.
        if (e.sType.isEmpty() || e.sName.isEmpty() || e.sSchema.isEmpty())
            continue;
        int code = GetObjectTypeCode(e.sType);
        // The object itself (a view is reached through its own rule) is no column of its row.
        const int ownCode = code == otPackageBody ? otPackage : code;
        if (e.sName == Item.Name && e.sSchema == Item.Schema && ownCode == Item.Kind)
            continue;
        const QString display = KvMatrixDisplayName(e.sType, e.sName, e.sParent, e.sFncArg);
        // The column is looked up right before it is used, as the call may move others. A table
        // reached both directly and through a column default arrives twice and ends in the same
        // column.
        const int col = Table.ColumnFor(e.sSchema, display, code);
        Table.Set(Row, col, QStringLiteral("○"));
    }
}

// Plans how the template page is repeated until it covers the grid. With pages of 20 x 30 and a
// grid of 47 x 70, the 45 data rows need three pages down and the 68 data columns three across, so
// v and h are both 2. A grid that fits one page needs no copies, and a page size of zero or less
// gives an empty list.
QList<TkvMatrixBlockCopy> KvMatrixPageCopies(int GridRows, int GridCols, int PageRows, int PageCols)
{
    QList<TkvMatrixBlockCopy> copies;
    if (PageRows <= 0 || PageCols <= 0)
        return copies;
    const int r = PageRows, c = PageCols;
    // Rounds up to whole pages and subtracts the one the template already has; the outer qMax
    // catches a grid without data, where this would be -1.
    const int v = qMax(0, (qMax(0, GridRows - 2) + r - 1) / r - 1);
    const int h = qMax(0, (qMax(0, GridCols - 2) + c - 1) / c - 1);
    // Copies the data rows with their two head columns downwards: in the example rows 3 to 22,
    // columns 1 to 32, to rows 23 and 43.
    for (int k = 1; k <= v; ++k)
        copies << TkvMatrixBlockCopy{3, 1, r + 2, c + 2, r * k + 3, 1};
    // Has to come after the downward copies, because it takes the full height they produced: rows
    // 1 to 62, columns 3 to 32, to columns 33 and 63.
    for (int k = 1; k <= h; ++k)
        copies << TkvMatrixBlockCopy{1, 3, r * (v + 1) + 2, c + 2, 1, c * k + 3};
    return copies;
}

// Builds a single template page in memory, with the two head rows and columns added to the given
// data size. Its layout has to agree with KvMatrixPageCopies, which also expects data to start at
// row 3, column 3.
std::unique_ptr<TkvXlsxBook> KvNewMatrixTemplate(int PageRows, int PageCols)
{
    auto book = std::make_unique<TkvXlsxBook>();
    const int sheet = book->AddSheet(QStringLiteral("Sheet1"));
    TkvXlsxFormat head;
    head.Border = true;
    head.Fill = QColor(0xDD, 0xE6, 0xF0);
    // Starts from the head format, so border and fill carry over; only the rotation and centring
    // are new.
    TkvXlsxFormat upright = head;
    upright.Rotation = 90;
    upright.Center = true;
    TkvXlsxFormat mark;
    mark.Border = true;
    mark.Center = true;
    TkvXlsxFormat corner = head;
    corner.Bold = true;
    // Sheet positions count from 1, so a page of 20 data rows ends at row 22.
    const int lastRow = PageRows + 2, lastCol = PageCols + 2;
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 2; ++c)
            book->SetCellFormat(sheet, r, c, corner);
    for (int r = 1; r <= 2; ++r)
        for (int c = 3; c <= lastCol; ++c)
            book->SetCellFormat(sheet, r, c, upright);
    for (int r = 3; r <= lastRow; ++r) {
        book->SetCellFormat(sheet, r, 1, head);
        book->SetCellFormat(sheet, r, 2, head);
        for (int c = 3; c <= lastCol; ++c)
            book->SetCellFormat(sheet, r, c, mark);
    }
    // Widths are set for the template page and for eight further pages to its right.
    book->SetColumnWidth(sheet, 1, 32);
    book->SetColumnWidth(sheet, 2, 14);
    // Narrow mark columns, also for the pages copied to the right.
    for (int c = 3; c <= lastCol + 8 * PageCols; ++c)
        book->SetColumnWidth(sheet, c, 3.3);
    // The head rows are tall because the schema and the object name stand upright in them.
    book->SetRowHeight(sheet, 1, 80);
    book->SetRowHeight(sheet, 2, 150);
    return book;
}
