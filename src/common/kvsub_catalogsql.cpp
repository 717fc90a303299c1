/*
 * Builds pieces of SQL text for reading the PostgreSQL system catalogs, including the additions of
 * EDB servers such as packages and synonyms; no query is run here. The main function picks a FROM
 * and a WHERE fragment by object type and adapts them to the server version, while the other
 * functions return subqueries or scalar expressions to be set inside a larger statement. The table
 * aliases in the fragments (TblInf, Prc, Agr, pac and so on) are a contract with whatever select
 * list is put before them, so renaming one breaks text that refers to it. No state is kept between
 * calls: results depend on the arguments alone, and those arguments are pasted in as SQL text
 * without quoting.
 */
#include "kvsub_catalogsql.h"

#include "kvsub_types.h"

#include <initializer_list>

namespace {

// Version numbers (as DBVer) at which the base texts change.
constexpr int kPackageObjectTypeVersion = 90200;

// Appends every piece after one blank, so a fragment starts with a blank and the pieces that
// begin with a blank of their own (the ON lines) stand after two.
void addPieces(QString &text, std::initializer_list<const char *> pieces)
{
    for (const char *p : pieces) {
        text += QLatin1Char(' ');
        text += QString::fromUtf8(p);
    }
}

// Adds a condition to a WHERE fragment: "WHERE" for the first one, "AND" after it.
void addCondition(QString &where, const char *condition)
{
    // The choice rests on whether the fragment is still empty, so base conditions must be added
    // before optional ones. Starting from an empty fragment, "NOT TrgInf.tgisinternal" gives "
    // WHERE NOT TrgInf.tgisinternal", and the next condition follows after "AND". No parentheses
    // are put round the condition, so one with an OR at its top level would need its own.
    addPieces(where, {where.isEmpty() ? "WHERE " : "AND   "});
    where += QString::fromUtf8(condition);
}

// pg_proc with its schema, result type and owner; the aggregate join from 9.4 on (always for
// aggregates).
void routineFrom(QString &from, bool withAggregate)
{
    // Left joins keep a routine in the list even when no schema, type or owner row matches; the
    // alias columns are then NULL.
    addPieces(from, {"FROM pg_proc             AS Prc",
                     "LEFT JOIN pg_namespace   AS Nms",
                     " ON  Prc.pronamespace    =   Nms.oid",
                     "LEFT JOIN pg_type        AS Typ",
                     " ON  Prc.prorettype      =   Typ.oid",
                     "LEFT JOIN pg_roles       AS TblRol",
                     " ON  TblRol.oid          =  Prc.proowner"});
    // For a routine that is not an aggregate this left join yields a NULL aggfnoid. The callers
    // tell the two apart by testing that column, so they may name Agr only when the join was
    // requested.
    if (withAggregate)
        addPieces(from, {"LEFT JOIN pg_aggregate   AS Agr",
                         " ON  Prc.oid             =  Agr.aggfnoid"});
}

// pg_class with its schema and owner (views and materialized views).
void relationFrom(QString &from)
{
    addPieces(from, {"FROM pg_class            AS TblInf",
                     "LEFT JOIN pg_namespace   AS TblNsp",
                     " ON  TblNsp.oid          =   TblInf.relnamespace",
                     "LEFT JOIN pg_roles       AS TblRol",
                     " ON  TblRol.oid          =  TblInf.relowner"});
}

// Uses the package subquery as if it were a catalog table and gives it the alias pac, which
// PackageCatalogSQL leaves to its user. The columns available are therefore the pkg... names of
// that subquery, not those of pg_namespace.
void packageFrom(QString &from, int DBVer)
{
    from += QStringLiteral(" FROM ") + PackageCatalogSQL(DBVer) + QStringLiteral("         AS pac");
    addPieces(from, {"LEFT JOIN pg_namespace   AS Nms",
                     " ON  pac.pkgnamespace    = Nms.oid",
                     "LEFT JOIN pg_roles       AS TblRol",
                     " ON  pac.pkgowner        = TblRol.oid"});
}

} // namespace

// Fills both output fragments for one object type. An empty WhereClause means that the type needs
// no filter, and an unknown type code leaves both empty, so a caller adding its own condition has
// to choose between WHERE and AND itself. Some WHERE fragments begin with a blank and some do not,
// so the caller must separate them from the FROM text. DBVer and ServerVersion are separate
// inputs: the first decides the base texts, the second the additions tied to the real server.
void GetObjectListSQL(int TypeCode, QString &FromClause, QString &WhereClause, int DBVer,
                      bool PostgresPlus, int ServerVersion)
{
    // The cases append to these strings, and addCondition looks at whether the WHERE text is
    // empty, so anything left from an earlier call would corrupt the result.
    FromClause.clear();
    WhereClause.clear();
    // The version-independent mends (description joins, "_RETURN" rules) apply whenever the real
    // server version is known.
    const bool known = ServerVersion > 0;
    // The join and the conditions on Agr must follow this same flag; a condition without the join
    // would name an alias that the query does not have.
    const bool aggregateJoin = DBVer >= kvAggregateVersion;

    switch (TypeCode) {
    case otTable:
        // A table in the database's default tablespace has reltablespace 0, which matches no
        // pg_tablespace row. The left join keeps such tables, with a NULL tablespace.
        addPieces(FromClause, {"FROM pg_class            AS TblInf",
                               "LEFT JOIN pg_namespace   AS TblNsp",
                               " ON  TblNsp.oid          =   TblInf.relnamespace",
                               "LEFT JOIN pg_tablespace  AS TblSpe",
                               " ON  TblSpe.oid          =   TblInf.reltablespace",
                               "LEFT JOIN pg_roles       AS TblRol",
                               " ON  TblRol.oid          =  TblInf.relowner"});
        // Partitioned tables have their own relkind 'p' and would be absent from the list without
        // it. The other kinds are ordinary tables 'r', foreign tables 'f' and TOAST tables 't'.
        if (ServerVersion >= kvPartitionedTableVersion)
            addPieces(WhereClause, {"WHERE  TblInf.relkind    IN  ('r', 'f', 't', 'p')"});
        else
            addPieces(WhereClause, {"WHERE  TblInf.relkind    IN  ('r', 'f', 't')"});
        break;

    case otIndex:
        // C is the index itself and C2 the table it belongs to, each with its own schema alias (N
        // and N2).
        addPieces(FromClause, {"FROM pg_class            AS C",
                               "LEFT JOIN pg_namespace   AS N",
                               " ON  C.relnamespace      =   N.oid",
                               "LEFT JOIN pg_index       AS I",
                               " ON  C.oid               =   I.indexrelid",
                               "LEFT JOIN pg_am          AS AM",
                               " ON  C.relam             =   AM.oid",
                               "LEFT JOIN pg_tablespace  AS T",
                               " ON  C.reltablespace     =   T.oid",
                               "LEFT JOIN pg_class       AS C2",
                               " ON  I.indrelid          =   C2.oid",
                               "LEFT JOIN pg_namespace   AS N2",
                               " ON  C2.relnamespace     =   N2.oid",
                               "LEFT JOIN pg_description AS D",
                               " ON  C.oid               =   D.objoid"});
        // An oid is unique only within its own catalog, so a comment on an object of another kind
        // can carry the same objoid. Without these conditions such a comment would match too and
        // the index would be listed twice. They continue the ON clause of the description join, so
        // they must come before the next LEFT JOIN.
        if (known)
            addPieces(FromClause, {" AND D.classoid          =   'pg_class'::regclass",
                                   " AND D.objsubid          =   0"});
        addPieces(FromClause, {"LEFT JOIN pg_roles       AS TblRol",
                               " ON  TblRol.oid          =  C.relowner"});
        // 'I' is the relkind of an index on a partitioned table, which has no storage of its own.
        if (ServerVersion >= kvPartitionedIndexVersion)
            addPieces(WhereClause, {"WHERE  C.relkind         IN  ('i', 'I')"});
        else
            addPieces(WhereClause, {"WHERE  C.relkind         =   'i'"});
        break;

    case otView:
        relationFrom(FromClause);
        addPieces(WhereClause, {"WHERE  TblInf.relkind    IN  ('v')"});
        break;

    case otProcedure:
        routineFrom(FromClause, aggregateJoin);
        if (!PostgresPlus && ServerVersion >= kvProcedureVersion) {
            // PostgreSQL's own procedures (CREATE PROCEDURE) have no protype column.
            addPieces(WhereClause, {"WHERE  Prc.prokind       =   'p'"});
        } else {
            // The protype codes are the ones PackageElementSQL translates: '1' is a procedure and
            // '0' a function.
            WhereClause = QStringLiteral("WHERE Prc.protype = '1'");
            if (aggregateJoin)
                WhereClause += QStringLiteral(" AND Agr.aggfnoid IS NULL");
        }
        break;

    case otFunction:
        routineFrom(FromClause, aggregateJoin);
        if (PostgresPlus) {
            WhereClause = QStringLiteral("WHERE Prc.protype = '0'");
            if (aggregateJoin)
                WhereClause += QStringLiteral(" AND  Agr.aggfnoid IS NULL");
        } else {
            // Aggregates are also rows of pg_proc and have a type of their own in this list, so
            // they are dropped here.
            if (aggregateJoin)
                addPieces(WhereClause, {"WHERE  Agr.aggfnoid      IS NULL"});
            // If the aggregate condition was not added, this one becomes the WHERE itself;
            // otherwise it follows with AND. The test excludes procedures only, so window
            // functions stay among the functions.
            if (ServerVersion >= kvProcedureVersion)
                addCondition(WhereClause, "Prc.prokind       <>  'p'");
        }
        break;

    case otPackage:
        packageFrom(FromClause, DBVer);
        break;

    case otPackageBody:
        packageFrom(FromClause, DBVer);
        // A package without a body has a NULL pkgbodysrc, so it appears in the package list but
        // not in this one.
        WhereClause = QStringLiteral("WHERE pac.pkgbodysrc IS NOT null");
        break;

    case otType:
        addPieces(FromClause, {"FROM pg_type             AS T",
                               "LEFT JOIN pg_namespace   AS N",
                               " ON  T.typnamespace      =   N.oid",
                               "LEFT JOIN pg_class       AS C",
                               " ON  T.typrelid          =   c.oid",
                               "LEFT JOIN pg_roles       AS TblRol",
                               " ON  TblRol.oid          =  T.typowner"});
        // The relkind test keeps standalone composite types and drops the row types that tables
        // and views bring with them. Enums, ranges and pseudo-types pass by typtype, and base
        // types only when their category is not in the list: int4 ('b', category 'N') is left out,
        // while a base type with the default category 'U' is kept. Array types fall out through
        // category 'A'. The NOT IN text and its list are adjacent literals that form one piece, so
        // no comma may come between them.
        addPieces(WhereClause,
                  {"WHERE  (",
                   "             C.relkind = 'c'",
                   "         OR  T.typtype = 'e'",
                   "         OR  T.typtype = 'r'",
                   "         OR  T.typtype = 'p'",
                   "         OR  (",
                   "                   T.typtype     =       'b'",
                   "               AND T.typcategory NOT IN  "
                   "('A','B','C','D','E','G','I','N','P','R','S','T','V','X')",
                   "             )",
                   "       )"});
        break;

    case otTrigger:
        // pg_tables and pg_views have no oid column, so they are matched by name, and the schema
        // must match as well because a name is unique only within its schema. For a given trigger
        // at most one of the two finds a row, which shows whether it sits on a table or a view.
        addPieces(FromClause, {"FROM pg_trigger            AS TrgInf",
                               "LEFT JOIN pg_class         AS TblInf",
                               "  ON  TrgInf.tgrelid       =   TblInf.oid",
                               "LEFT JOIN pg_class         AS RefTblInf",
                               "  ON  TrgInf.tgconstrrelid =   RefTblInf.oid",
                               "LEFT JOIN pg_proc          AS FncInf",
                               "  ON  TrgInf.tgfoid        =   FncInf.oid",
                               "LEFT JOIN pg_namespace     AS Nms",
                               "  ON  TblInf.relnamespace  =   Nms.oid",
                               "LEFT JOIN pg_tables        AS TblShe",
                               "  ON  TblInf.relname       =   TblShe.tablename",
                               "  AND Nms.nspname          =   TblShe.schemaname",
                               "LEFT JOIN pg_views         AS VieShe",
                               "  ON  TblInf.relname       =   VieShe.viewname",
                               "  AND Nms.nspname          =   VieShe.schemaname",
                               "LEFT JOIN pg_namespace     AS FncNms",
                               "  ON  FncInf.pronamespace  =   FncNms.oid",
                               "LEFT JOIN pg_description   AS TrgCom",
                               "  ON  TrgInf.oid           =   TrgCom.Objoid"});
        // As with indexes, this keeps out comments of other catalogs that share the oid, and it
        // extends the ON clause just written.
        if (known)
            addPieces(FromClause, {"  AND TrgCom.classoid      =   'pg_trigger'::regclass"});
        // A trigger has no owner of its own; the owner of its table or view stands in.
        addPieces(FromClause, {"LEFT JOIN pg_roles         AS TblRol",
                               " ON  TblRol.oid            =  TblInf.relowner"});
        // Foreign-key and other internal triggers belong to their constraints; the copies of a
        // partitioned table's trigger on its partitions belong to that trigger.
        if (ServerVersion >= kvTriggerInternalVersion)
            addCondition(WhereClause, "NOT TrgInf.tgisinternal");
        if (ServerVersion >= kvTriggerParentVersion)
            addCondition(WhereClause, "TrgInf.tgparentid  =   0");
        break;

    case otSequence:
        addPieces(FromClause, {"FROM pg_class            AS C",
                               "LEFT JOIN pg_namespace   AS N",
                               " ON  C.relnamespace      =  N.oid",
                               "LEFT JOIN pg_roles       AS TblRol",
                               " ON  TblRol.oid          =  C.relowner"});
        addPieces(WhereClause, {"WHERE  C.relkind         = 'S'"});
        break;

    case otSynonym:
        addPieces(FromClause, {"FROM pg_synonym          AS Syn",
                               "LEFT JOIN pg_namespace   AS Nms",
                               " ON  Syn.synnamespace    =  Nms.oid",
                               "LEFT JOIN pg_roles       AS TblRol",
                               " ON  TblRol.oid          =  Syn.synowner"});
        break;

    case otMView:
        relationFrom(FromClause);
        addPieces(WhereClause, {"WHERE  TblInf.relkind    IN  ('m')"});
        break;

    case otDBLink:
        addPieces(FromClause, {"FROM edb_dblink          AS Lnk",
                               "LEFT JOIN pg_roles       AS Rol",
                               " ON  Rol.oid             =  Lnk.lnkowner",
                               "LEFT JOIN pg_namespace   AS Nsp",
                               " ON  Nsp.nspowner        = Rol.oid"});
        break;

    case otConstraint:
        addPieces(FromClause, {"FROM pg_constraint       AS ConInf",
                               "LEFT JOIN pg_namespace   AS ConNsp",
                               " ON  ConNsp.oid          =   ConInf.connamespace",
                               "LEFT JOIN pg_class       AS TblInf",
                               " ON  TblInf.oid          =   ConInf.conrelid",
                               "LEFT JOIN pg_namespace   AS TblNsp",
                               " ON  TblNsp.oid          =   TblInf.relnamespace",
                               "LEFT JOIN pg_roles       AS TblRol",
                               " ON  TblRol.oid          =  TblInf.relowner"});
        // Type 't' marks constraint triggers, which are created as triggers and not as table
        // constraints. This base condition also makes the ones below continue with AND.
        addPieces(WhereClause, {"WHERE  ConInf.contype    <>  't'"});
        // A domain's constraint has no table; it belongs to its domain, which the constraint
        // window cannot show.
        addCondition(WhereClause, "ConInf.conrelid    <>  0");
        // A partition's copy of its partitioned table's constraint belongs to that constraint.
        if (ServerVersion >= kvConstraintParentVersion)
            addCondition(WhereClause, "ConInf.conparentid =   0");
        break;

    case otRule:
        addPieces(FromClause, {"FROM pg_rewrite          AS r",
                               "LEFT JOIN pg_class       AS c",
                               " ON  c.oid               =   r.ev_class",
                               "LEFT JOIN pg_namespace   AS ns",
                               " ON  ns.oid              =   c.relnamespace",
                               "LEFT JOIN pg_description AS cm",
                               " ON  r.oid               =   cm.Objoid"});
        // Limits the comment join to pg_rewrite, so that a comment on another kind of object with
        // the same oid does not repeat the rule.
        if (known)
            addPieces(FromClause, {" AND cm.classoid         =   'pg_rewrite'::regclass"});
        addPieces(FromClause, {"LEFT JOIN pg_roles       AS TblRol",
                               " ON  TblRol.oid          =  c.relowner"});
        // A view's (and materialized view's) "_RETURN" rule is its definition, not a rule the
        // user made.
        if (known)
            addCondition(WhereClause, "r.rulename         <>  '_RETURN'");
        break;

    case otAggregate:
        // The join is requested whatever DBVer says, because the filter below depends on Agr.
        routineFrom(FromClause, true);
        addPieces(WhereClause, {"WHERE  Agr.aggfnoid      IS NOT NULL"});
        break;

    default:
        break;
    }
}

// Returns a parenthesised subquery without an alias, which the user must add. Packages are stored
// as namespaces that have a parent schema, so a non-zero nspparent is what separates them from
// ordinary schemas, and that parent is returned as pkgnamespace.
QString PackageCatalogSQL(int DBVer)
{
    QString s = QStringLiteral(" ("
                               " SELECT"
                               " oid         AS \"oid\""
                               " , nspname   AS \"pkgname\""
                               " , nspparent AS \"pkgnamespace\""
                               " , nspowner  AS \"pkgowner\""
                               " , pg_catalog.edb_get_packageheaddef(oid) AS \"pkgheadsrc\""
                               " , pg_catalog.edb_get_packagebodydef(oid) AS \"pkgbodysrc\""
                               " , 'P'::char AS pkgproperties"
                               " , nspacl AS \"pkgacl\""
                               " FROM"
                               " pg_namespace"
                               " WHERE");
    // From kPackageObjectTypeVersion on, a parent alone is not enough and the object type must
    // also be 0. A DBVer of 90100 gets the short test, 90200 the longer one; the column is named
    // only in the second text.
    if (DBVer < kPackageObjectTypeVersion)
        s += QStringLiteral(" nspparent != 0");
    else
        s += QStringLiteral(" (nspparent != 0) AND (nspobjecttype = 0)");
    s += QStringLiteral(" ) ");
    return s;
}

// Gives an expression for an access list as text, one entry per line, or NULL when the list is
// unset or equals the built-in default for that kind of object and owner. Privileges that were
// granted and then revoked back to the default thus look the same as ones never touched. Acl and
// Owner must be SQL expressions; Kind is the object type letter that acldefault expects and is put
// between quotes here.
QString KvAclItemsSQL(const QString &Acl, const QString &Kind, const QString &Owner)
{
    // Sorting the entries as text makes the comparison independent of their order in the stored
    // array, since two arrays are equal only when their elements agree place by place.
    const QString items = QStringLiteral("ARRAY(SELECT x::text FROM unnest(%1) x ORDER BY 1)");
    const QString list = items.arg(Acl);
    // The three texts are put in by a single arg call, which does not search inserted text for
    // place markers again; chained calls would.
    return QStringLiteral("(CASE WHEN %1 IS NULL OR %2 = %3 THEN NULL ELSE array_to_string(%1, E'\\n') END)")
        .arg(Acl, list, items.arg(QStringLiteral("acldefault('%1', %2)").arg(Kind, Owner)));
}

// Gives the input argument types in declared order, for example "integer, text" for a routine
// taking those two. Proc is the alias of a pg_proc row in the surrounding query. A routine without
// arguments yields NULL, not an empty string, because string_agg has no rows to join.
QString KvRoutineArgTypesSQL(const QString &Proc)
{
    // The ordinality number carries each type's position into the aggregate; without it the order
    // of the joined types would not be guaranteed. The NULL type modifier makes format_type give
    // the plain type name.
    return QStringLiteral("(SELECT string_agg(format_type(A.t, NULL), ', ' ORDER BY A.n) "
                          "FROM unnest(%1.proargtypes) WITH ORDINALITY A(t, n))")
        .arg(Proc);
}

// Lists package variables and package routines as one set of rows, with eltclass 'V', 'F' or 'P'
// telling them apart. The text ends in "AS ", so the caller must append an alias directly.
QString PackageElementSQL()
{
    // UNION pairs columns by position and takes their names from the first SELECT, so a column
    // added to one half needs its partner at the same place in the other. The NULLs hold the
    // places of the argument columns, which a variable does not have. The routine half keeps only
    // routines whose namespace has a parent, the same mark of a package that PackageCatalogSQL
    // uses.
    return QStringLiteral(
        " ("
        " SELECT"
        " varpackage::int8 AS \"packageoid\""
        " , varname        AS \"eltname\""
        " , varaccess      AS \"visibilty\""
        " , 'V'            AS \"eltclass\""
        " , vartype::int8  AS \"eltdatatype\""
        " , NULL           AS \"nargs\""
        " , NULL           AS \"argtypes\""
        " , NULL           AS \"argmodes\""
        " , NULL           AS \"argnames\""
        " FROM"
        " edb_variable"
        " UNION"
        " SELECT"
        " pronamespace::int8 AS \"packageoid\""
        " , proname          AS \"eltname\""
        " , proaccess        AS \"visibility\""
        " , DECODE(protype,'0','F','1','P' ) AS \"eltclass\""
        " , prorettype::int4 AS \"eltdatatype\""
        " , pronargs         AS \"nargs\""
        " , proargtypes      AS \"argtypes\""
        " , proargmodes      AS \"argmodes\""
        " , proargnames      AS \"argnames\""
        " FROM"
        " pg_proc"
        " WHERE"
        " pg_proc.pronamespace IN (SELECT oid FROM pg_namespace WHERE nspparent != 0)"
        " ) AS ");
}

// Gives a condition that is true only when a sequence looks exactly like one made by a serial
// column: an integer column, the name table_column_seq, the table's own schema, and a default that
// is a plain nextval on that sequence. For table orders and column id the name must be
// orders_id_seq; orders_id_seq1 does not pass. A column without a default makes the condition
// NULL, which also counts as no match.
QString KvSerialSequenceSQL(const QString &Seq, const QString &Table, const QString &Attr, const QString &Default)
{
    // The place markers do not follow the parameter order: %2 is the column and %3 the table. The
    // regclass cast spells the sequence as the stored default does, with the schema only when the
    // search path requires it, so both sides change together.
    return QStringLiteral("%2.atttypid IN ('int2'::regtype, 'int4'::regtype, 'int8'::regtype) AND %1.relname = %3.relname || '_' || "
                          "%2.attname || '_seq' AND %1.relnamespace = %3.relnamespace AND pg_get_expr(%4.adbin, %4.adrelid) = "
                          "'nextval(' || quote_literal(%1.oid::regclass::text) || '::regclass)'")
        .arg(Seq, Attr, Table, Default);
}

// Gives a scalar subquery with the oid of the table whose column owns the sequence, or NULL when
// there is none that counts. Alias names the sequence's pg_class row in the surrounding query and
// must differ from the SqD, SqT, SqA and SqF used inside. With Copy set, a sequence attached by an
// automatic dependency counts only if it passes the serial test, whatever the server version.
QString KvSequenceTableSQL(const QString &Alias, int DBVer, bool Copy)
{
    // Servers before 10 keep a sequence's settings where the table's reads cannot see them: the
    // table writes only the serial ones there.
    const QString owned = !Copy && KvServerAtLeast(DBVer, kvIdentityVersion)
                              ? QStringLiteral("true")
                              : KvSerialSequenceSQL(Alias, QStringLiteral("SqT"), QStringLiteral("SqA"), QStringLiteral("SqF"));
    // A refobjsubid above 0 means that the dependency is on a column and not on the whole table.
    // Type 'i' is the internal dependency of an identity column and is accepted without the
    // further test; type 'a' comes from serial columns and OWNED BY. The default is left-joined
    // because identity columns have no pg_attrdef row and an inner join would lose them. LIMIT 1
    // keeps the subquery scalar.
    return QStringLiteral("(SELECT SqD.refobjid FROM pg_depend SqD JOIN pg_class SqT ON SqT.oid = SqD.refobjid "
                          "JOIN pg_attribute SqA ON SqA.attrelid = SqD.refobjid AND SqA.attnum = SqD.refobjsubid "
                          "LEFT JOIN pg_attrdef SqF ON SqF.adrelid = SqA.attrelid AND SqF.adnum = SqA.attnum "
                          "WHERE SqD.classid = 'pg_class'::regclass AND SqD.objid = ") +
           Alias +
           QStringLiteral(".oid AND SqD.refclassid = 'pg_class'::regclass AND SqD.refobjsubid > 0 AND (SqD.deptype = 'i' OR "
                          "(SqD.deptype = 'a' AND ") +
           owned + QStringLiteral(")) LIMIT 1)");
}
