/*
 * Builds the PostgreSQL catalog queries that describe tables and turns their result rows into
 * plain structs. The catalog, column and constraint queries are each paired with a reader that
 * takes fields by position, so a select list and its reader must change together. The caller binds
 * the parameters, opens the query, stands it on a row and calls the reader, which neither moves
 * nor closes it. The server version picks expressions inside the text, with constants standing in
 * for what an older server lacks, so positions stay the same. The Many form reads a list of tables
 * at once and appends the extra fields that tell the rows apart.
 */
#include "ftable_read.h"

#include "kvdb.h"
#include "kvsub_catalogsql.h"
#include "kvsub_quote.h"
#include "kvsub_text.h"
#include "kvsub_typetext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QVariant>

namespace {

// The requested tables of a Many statement: schema and name pairs as two text[] parameters.
QString requestedOids()
{
    // unnest walks both arrays side by side, so SCHEMAS[i] belongs to TBLNAMES[i] and the two must
    // be filled in the same order. If one is shorter it is padded with NULL, and such a pair
    // matches no table. The catalog names are cast to text because the arrays hold text.
    return QStringLiteral("(SELECT TC.oid FROM pg_class TC JOIN pg_namespace TN ON TN.oid = TC.relnamespace "
                          "WHERE (TN.nspname::text, TC.relname::text) IN "
                          "(SELECT * FROM unnest(CAST(:SCHEMAS AS text[]), CAST(:TBLNAMES AS text[]))))");
}

// The text between two markers of a format_type text, or a null value.
QVariant between(const QString &Text, QChar Open, QChar Close)
{
    // Takes the first Open and the first Close after it: "numeric(10,2)" between '(' and ',' gives
    // "10", and between ',' and ')' gives "2". A missing marker gives a null QVariant, which is
    // distinct from an empty text.
    const int a = Text.indexOf(Open);
    if (a < 0)
        return QVariant();
    const int b = Text.indexOf(Close, a + 1);
    if (b < 0)
        return QVariant();
    return Text.mid(a + 1, b - a - 1);
}

// Spelled as format_type gives them without a modifier, since KvTableReadColumn compares them with
// that text after cutting off a trailing "[]".
const QStringList kTimeTypes = {QStringLiteral("time with time zone"), QStringLiteral("time without time zone"),
                                QStringLiteral("timestamp with time zone"), QStringLiteral("timestamp without time zone")};

// pg_class holds 0 in reltablespace for a relation in the database's default tablespace, so a join
// to pg_tablespace finds nothing. This subquery supplies the name for the COALESCE in those cases.
const QString kDatabaseSpace = QStringLiteral(
    "(SELECT DT.spcname FROM pg_database DB JOIN pg_tablespace DT "
    "ON DT.oid = DB.dattablespace WHERE DB.datname = current_database())");

// An empty text gives the null QChar, as at(0) must not be called on it. Callers can thus tell
// "not set" from a letter.
QChar firstChar(const QString &Text)
{
    return Text.isEmpty() ? QChar() : Text.at(0);
}

} // namespace

// A scalar subquery over :SCHEMA and :TBLNAME. It yields NULL for an unknown table, so a
// comparison with it selects no rows instead of raising an error as a ::regclass cast would.
QString KvTableOidSQL()
{
    return QStringLiteral("(SELECT TC.oid FROM pg_class TC JOIN pg_namespace TN ON TN.oid = TC.relnamespace "
                          "WHERE TN.nspname = :SCHEMA AND TC.relname = :TBLNAME)");
}

// Fields 0 to 16 are what KvTableReadCatalog reads; Many appends 17 to 21: schema, name, storage
// parameters, the TOAST table's parameters and the database's tablespace. There is no ORDER BY, so
// with Many the rows must be matched by oid or name and not by their place in the request. A
// relation of another kind, such as a view or sequence, gives no row.
QString KvTableCatalogSQL(int DBVer, bool Many)
{
    const int ver = DBVer;
    // Partitioned tables (10 and later) open like ordinary tables, with their partition key.
    const QString kinds = ver >= kvPartitionedTableVersion ? QStringLiteral("'r', 't', 'f', 'p'") : QStringLiteral("'r', 't', 'f'");
    // The two order checks compare arrays of column names, so they react to a difference in order
    // or in membership. For inheritance, DISTINCT ON keeps a name where it first occurs among the
    // parents: parents (a, b) and (b, c) followed by an own column d make a, b, c, d. A child
    // standing as c, a, b, d therefore gives true. A column that is redeclared in the child but
    // also inherited has attinhcount above 0 and counts with the parents' columns.
    return QStringLiteral("SELECT (SELECT D.description FROM pg_description D WHERE D.objoid = C.oid "
                          "AND D.classoid = 'pg_class'::regclass AND D.objsubid = 0), "
                          "COALESCE(TS.spcname, ") + kDatabaseSpace + QStringLiteral("), ") +
           (KvServerAtLeast(ver, kvUnloggedTableVersion) ? QStringLiteral("C.relpersistence::text, ")
                                                         : QStringLiteral("CASE WHEN C.relistemp THEN 't' ELSE '' END, ")) +
           QStringLiteral("C.relisshared, C.reltoastrelid, C.relkind::text, C.oid, ") +
           (ver >= kvPartitionedTableVersion
                ? QStringLiteral("pg_get_partkeydef(C.oid), C.relispartition, pg_get_expr(C.relpartbound, C.oid), "
                                 "(SELECT quote_ident(PN.nspname) || '.' || quote_ident(PC.relname) FROM pg_inherits PI "
                                 "JOIN pg_class PC ON PC.oid = PI.inhparent JOIN pg_namespace PN ON PN.oid = PC.relnamespace "
                                 "WHERE PI.inhrelid = C.oid AND C.relispartition LIMIT 1) ")
                : QStringLiteral("NULL::text, false, NULL::text, NULL::text ")) +
           // A foreign table's server and options.
           QStringLiteral(", TS.spcname, (SELECT FS.srvname FROM pg_foreign_table FT JOIN pg_foreign_server FS ON FS.oid = FT.ftserver "
                          "WHERE FT.ftrelid = C.oid), (SELECT string_agg(quote_ident(FO.option_name) || ' ' || quote_literal(FO.option_value), ', ') "
                          "FROM pg_foreign_table FT, pg_options_to_table(FT.ftoptions) FO WHERE FT.ftrelid = C.oid), ") +
           // A typed table's composite type.
           QStringLiteral("(SELECT quote_ident(YN.nspname) || '.' || quote_ident(Y.typname) FROM pg_type Y "
                          "JOIN pg_namespace YN ON YN.oid = Y.typnamespace WHERE Y.oid = C.reloftype), ") +
           // A partition whose columns stand in another order than its parent's.
           (ver >= kvPartitionedTableVersion
                ? QStringLiteral("C.relispartition AND ARRAY(SELECT A.attname FROM pg_attribute A WHERE A.attrelid = C.oid AND A.attnum > 0 "
                                 "AND NOT A.attisdropped ORDER BY A.attnum) <> ARRAY(SELECT A.attname FROM pg_inherits PI "
                                 "JOIN pg_attribute A ON A.attrelid = PI.inhparent WHERE PI.inhrelid = C.oid AND A.attnum > 0 "
                                 "AND NOT A.attisdropped ORDER BY A.attnum) ")
                : QStringLiteral("false ")) +
           // A table that inherits whose columns stand in another order than CREATE TABLE ...
           // INHERITS gives them (its parents' columns first, in their order, then its own).
           QStringLiteral(", ") +
           (ver >= kvPartitionedTableVersion ? QStringLiteral("NOT C.relispartition AND ") : QString()) +
           QStringLiteral("EXISTS (SELECT 1 FROM pg_inherits PI WHERE PI.inhrelid = C.oid) AND (ARRAY(SELECT A.attname FROM pg_attribute A "
                          "WHERE A.attrelid = C.oid AND A.attnum > 0 AND NOT A.attisdropped ORDER BY A.attnum) <> (ARRAY(SELECT X.attname FROM ("
                          "SELECT DISTINCT ON (A.attname) A.attname, PI.inhseqno AS s, A.attnum AS n FROM pg_inherits PI "
                          "JOIN pg_attribute A ON A.attrelid = PI.inhparent AND A.attnum > 0 AND NOT A.attisdropped WHERE PI.inhrelid = C.oid "
                          "ORDER BY A.attname, PI.inhseqno, A.attnum) X ORDER BY X.s, X.n) || ARRAY(SELECT A.attname FROM pg_attribute A "
                          "WHERE A.attrelid = C.oid AND A.attnum > 0 AND NOT A.attisdropped AND A.attinhcount = 0 ORDER BY A.attnum))) ") +
           (Many ? QStringLiteral(", NS.nspname, C.relname, array_to_string(C.reloptions, E'\\n'), "
                                  "(SELECT array_to_string(TT.reloptions, E'\\n') FROM pg_class TT WHERE TT.oid = C.reltoastrelid), ") +
                       kDatabaseSpace + QLatin1Char(' ')
                 : QString()) +
           QStringLiteral("FROM pg_class C JOIN pg_namespace NS ON C.relnamespace = NS.oid "
                          "LEFT JOIN pg_tablespace TS ON C.reltablespace = TS.oid "
                          "WHERE C.relkind IN (") +
           kinds +
           (Many ? QStringLiteral(") AND (NS.nspname::text, C.relname::text) IN "
                                  "(SELECT * FROM unnest(CAST(:SCHEMAS AS text[]), CAST(:TBLNAMES AS text[])))")
                 : QStringLiteral(") AND NS.nspname = :SCHEMA AND C.relname = :TBLNAME"));
}

// Reads only the fields common to both forms of KvTableCatalogSQL, so it serves either. The fields
// Many appends are left to the caller.
TkvTableCatalog KvTableReadCatalog(const TkvQuery *Query)
{
    TkvTableCatalog c;
    c.Comment = Query->AsString(0);
    // The effective tablespace, with the database's default filled in. OwnTablespace below comes
    // from the bare join and stays empty when the table names none of its own.
    c.Tablespace = Query->AsString(1);
    // On servers with unlogged tables this is relpersistence itself ('p', 'u' or 't'). On older
    // ones it is 't' for a temporary table and empty otherwise, so a test for a permanent table
    // must allow for both.
    c.Persistence = Query->AsString(2);
    // reltoastrelid is 0 when the table has no TOAST table.
    c.HasToast = Query->AsString(4) != QLatin1String("0");
    c.RelKind = Query->AsString(5);
    // An oid is an unsigned 32-bit number: toInt would fail above 2147483647 and give 0.
    c.Oid = Query->AsString(6).toUInt();
    c.PartitionKey = Query->AsString(7);
    // A boolean selected as it is arrives as "t" or "f". Adding ::text to it in the SQL would make
    // it "true" or "false", and this comparison would no longer hold. A NULL reads as false.
    c.IsPartition = Query->AsString(8) == QLatin1String("t");
    c.PartitionBound = Query->AsString(9);
    c.PartitionParent = Query->AsString(10);
    c.OwnTablespace = Query->AsString(11);
    c.ForeignServer = Query->AsString(12);
    c.ForeignOptions = Query->AsString(13);
    c.OfType = Query->AsString(14);
    c.PartitionOwnOrder = Query->AsString(15) == QLatin1String("t");
    c.InheritsOwnOrder = Query->AsString(16) == QLatin1String("t");
    return c;
}

// Fields 0 to 20 are what KvTableReadColumn reads, and Many appends the table's oid as field 21.
// Dropped columns are left out but keep their attnum, so the numbers may have gaps; the order, not
// the number, gives a column's place.
QString KvTableColumnsSQL(int DBVer, bool Many)
{
    const int ver = DBVer;
    // Holds the operator as well as the subquery, so it must follow an expression directly. It
    // goes into the text twice, in the sequence join and in the final WHERE; both must name the
    // same tables or columns would lose their sequences.
    const QString tables = Many ? QStringLiteral("IN ") + requestedOids() : QStringLiteral("= ") + KvTableOidSQL();
    // Decides both the SQ.seqs field and the join that defines SQ. The two must switch together,
    // or the query would refer to a relation it does not have.
    const bool owned = KvServerAtLeast(ver, kvIdentityVersion);
    // Column defaults through pg_get_expr: the stored text column went away in PostgreSQL 12.
    // A look-up per column runs only where it can find something (a serial needs a default,
    // foreign options need options); the owned sequences come from one join over the read tables:
    // over many tables, a look-up per column costs more than the rest of the read.
    return QStringLiteral(
               "SELECT A.attnum, A.attname, format_type(A.atttypid, NULL), format_type(A.atttypid, A.atttypmod), A.atttypmod, "
               "CASE WHEN A.attnotnull THEN '1' ELSE '' END, pg_get_expr(D.adbin, D.adrelid), "
               "col_description(A.attrelid, A.attnum), "
               "EXISTS (SELECT 1 FROM pg_constraint P WHERE P.conrelid = A.attrelid AND P.contype = 'p' "
               "AND A.attnum = ANY (P.conkey)), ") +
           // What the grid does not show but the table's DDL needs: identity, generation, collation,
           // a serial column's own sequence, and whether the column is the table's own.
           (KvServerAtLeast(ver, kvIdentityVersion) ? QStringLiteral("A.attidentity::text, ") : QStringLiteral("''::text, ")) +
           (KvServerAtLeast(ver, kvGeneratedColumnVersion)
                ? QStringLiteral("CASE WHEN A.attgenerated = 's' THEN pg_get_expr(D.adbin, D.adrelid) END, ")
                : QStringLiteral("NULL::text, ")) +
           QStringLiteral(
               "CASE WHEN A.attcollation <> 0 AND A.attcollation <> TY.typcollation THEN "
               "(SELECT quote_ident(CN.nspname) || '.' || quote_ident(CO.collname) FROM pg_collation CO "
               "JOIN pg_namespace CN ON CN.oid = CO.collnamespace WHERE CO.oid = A.attcollation) END, "
               "CASE WHEN D.adbin IS NOT NULL AND A.atttypid IN ('int2'::regtype, 'int4'::regtype, 'int8'::regtype) THEN "
               "(SELECT CASE A.atttypid WHEN 'int4'::regtype THEN 'serial' WHEN 'int8'::regtype THEN 'bigserial' "
               "WHEN 'int2'::regtype THEN 'smallserial' END FROM pg_depend DP JOIN pg_class S ON S.oid = DP.objid "
               "AND S.relkind = 'S' WHERE DP.classid = 'pg_class'::regclass AND DP.refclassid = 'pg_class'::regclass "
               "AND DP.refobjid = A.attrelid AND DP.refobjsubid = A.attnum AND DP.deptype = 'a' AND ") +
           KvSerialSequenceSQL(QStringLiteral("S"), QStringLiteral("TB"), QStringLiteral("A"), QStringLiteral("D")) +
           QStringLiteral(" LIMIT 1) END, A.attislocal, "
                          // Storage and statistics target where the column has its own (CREATE cannot say them).
                          "CASE WHEN A.attstorage <> TY.typstorage THEN A.attstorage::text END, COALESCE(A.attstattarget, -1), ") +
           // The sequences the column owns (its identity's, OWNED BY) with their settings, which the
           // table's script writes (servers from 10 keep them in pg_sequence).
           (owned ? QStringLiteral("SQ.seqs ") : QStringLiteral("NULL::text ")) +
           // A foreign table's column options.
           QStringLiteral(", CASE WHEN A.attfdwoptions IS NOT NULL THEN "
                          "(SELECT string_agg(quote_ident(FO.option_name) || ' ' || quote_literal(FO.option_value), ', ') "
                          "FROM pg_options_to_table(A.attfdwoptions) FO) END, ") +
           // The compression method the column names, and its attribute options (n_distinct ...).
           (KvServerAtLeast(ver, kvColumnCompressionVersion)
                ? QStringLiteral("CASE A.attcompression WHEN 'p' THEN 'pglz' WHEN 'l' THEN 'lz4' END, ")
                : QStringLiteral("NULL::text, ")) +
           QStringLiteral("array_to_string(A.attoptions, E'\\n'), ") +
           // A column of its own that a parent generates with the same expression: CREATE TABLE
           // ... INHERITS gives it the parent's and takes none written with the column.
           (KvServerAtLeast(ver, kvGeneratedColumnVersion)
                ? QStringLiteral("A.attislocal AND A.attinhcount > 0 AND A.attgenerated = 's' AND EXISTS (SELECT 1 FROM pg_inherits PI "
                                 "JOIN pg_attribute B ON B.attrelid = PI.inhparent AND B.attname = A.attname AND B.attgenerated = 's' "
                                 "JOIN pg_attrdef BD ON BD.adrelid = B.attrelid AND BD.adnum = B.attnum WHERE PI.inhrelid = A.attrelid "
                                 "AND pg_get_expr(BD.adbin, BD.adrelid) = pg_get_expr(D.adbin, D.adrelid)) ")
                : QStringLiteral("false ")) +
           (Many ? QStringLiteral(", A.attrelid ") : QString()) +
           QStringLiteral("FROM pg_attribute A JOIN pg_class TB ON TB.oid = A.attrelid JOIN pg_type TY ON TY.oid = A.atttypid ") +
           (owned ? QStringLiteral("LEFT JOIN (SELECT DQ.refobjid, DQ.refobjsubid, "
                                   "json_agg(json_build_array(DQ.deptype = 'i', SN.nspname, S.relname, format_type(Q.seqtypid, NULL), "
                                   "Q.seqstart::text, Q.seqincrement::text, Q.seqmin::text, Q.seqmax::text, Q.seqcache::text, Q.seqcycle) "
                                   "ORDER BY DQ.deptype DESC, S.relname)::text AS seqs FROM pg_depend DQ JOIN pg_class S ON S.oid = DQ.objid "
                                   "AND S.relkind = 'S' JOIN pg_namespace SN ON SN.oid = S.relnamespace JOIN pg_sequence Q ON Q.seqrelid = S.oid "
                                   "WHERE DQ.classid = 'pg_class'::regclass AND DQ.refclassid = 'pg_class'::regclass "
                                   "AND DQ.deptype IN ('a', 'i') AND DQ.refobjid ") +
                        tables +
                        QStringLiteral(" GROUP BY DQ.refobjid, DQ.refobjsubid) SQ ON SQ.refobjid = A.attrelid AND SQ.refobjsubid = A.attnum ")
                  : QString()) +
           QStringLiteral("LEFT JOIN pg_attrdef D ON D.adrelid = A.attrelid AND D.adnum = A.attnum WHERE A.attrelid ") + tables +
           QStringLiteral(" AND A.attnum > 0 AND NOT A.attisdropped ORDER BY ") +
           (Many ? QStringLiteral("A.attrelid, A.attnum") : QStringLiteral("A.attnum"));
}

// Expects the current row of a KvTableColumnsSQL result. Type comes without its modifier (field 2)
// and with it (field 3), for example "numeric" and "numeric(10,2)"; the first gives the type's
// name, the second its length and scale.
TkvTableColumn KvTableReadColumn(const TkvQuery *Query)
{
    TkvTableColumn c;
    const QString type = Query->AsString(2);
    const QString full = Query->AsString(3);
    const int typmod = Query->AsString(4).toInt();
    QString typeText = type;
    QString base = type;
    // Lets an array such as "timestamp without time zone[]" be recognised by its element type. The
    // formatting functions below still get the type with its brackets.
    if (base.endsWith(QStringLiteral("[]")))
        base.chop(2);
    if (kTimeTypes.contains(base))
        typeText = FormatTypeText(type, typmod);
    else if (base == QLatin1String("interval"))
        typeText = IntervalTypeText(type, typmod);
    // With a comma the length ends there, otherwise at the closing bracket: "numeric(10,2)" gives
    // 10 and scale 2, "character varying(20)" gives 20 and a null scale, and "integer" gives null
    // for both.
    const QVariant length = full.contains(QLatin1Char('(')) && full.contains(QLatin1Char(','))
                                ? between(full, QLatin1Char('('), QLatin1Char(','))
                                : between(full, QLatin1Char('('), QLatin1Char(')'));
    const QVariant scale = full.contains(QLatin1Char('(')) ? between(full, QLatin1Char(','), QLatin1Char(')')) : QVariant();
    QString def = Query->AsString(6).trimmed();
    // A bare NULL default equals having none, so it is dropped. Only the exact word is matched: a
    // default with a cast, such as NULL::character varying, is kept as written.
    if (def == QLatin1String("NULL"))
        def.clear();
    c.Key = Query->AsString(8) == QLatin1String("t");
    c.Name = Query->AsString(1);
    c.Type = typeText;
    c.Length = ColumnSizeText(typeText, length, length, scale, length, QStringLiteral("C"));
    // The query's CASE writes '1' or an empty text for this field, unlike the plain booleans
    // around it, which are compared with "t".
    c.NotNull = Query->AsString(5) == QLatin1String("1");
    // The server keeps a generated column's expression where it keeps defaults, so Default holds
    // it for such a column too. A non-empty Generated tells the two apart.
    c.Default = def;
    c.Comment = Query->AsString(7);
    // PostgreSQL's letter is 'a' for GENERATED ALWAYS and 'd' for BY DEFAULT. An ordinary column,
    // or a server without identity columns, gives the null QChar.
    c.Identity = firstChar(Query->AsString(9));
    c.Generated = Query->AsString(10);
    c.Collation = Query->AsString(11);
    c.SerialType = Query->AsString(12);
    c.SerialDefault = def;
    // attislocal is true for a column the table declares itself, even when a parent has it as
    // well. Inherited is thus set only for a column that comes from parents alone.
    c.Inherited = Query->AsString(13) != QLatin1String("t");
    // Null unless the column's storage differs from its type's default, since the query gives NULL
    // when they agree.
    c.Storage = firstChar(Query->AsString(14));
    // The query turns a missing target into -1, meaning the server's default. Without that an
    // empty text would become 0 here, which PostgreSQL takes as collecting no statistics.
    c.Statistics = Query->AsString(15).toInt();
    // An aggregated list, with an identity's sequence ('i') sorted before those that are OWNED BY
    // the column ('a'). NULL or an empty text parses to a null document whose array is empty, so
    // the loop does not run.
    const QJsonArray owned = QJsonDocument::fromJson(Query->AsString(16).toUtf8()).array();
    for (const QJsonValue &v : owned) {
        const QJsonArray f = v.toArray();
        TkvColumnSequence s;
        // The indexes follow the json_build_array call in KvTableColumnsSQL. The numeric settings
        // are cast to text there because toString() gives an empty text for a JSON number, and
        // because text keeps 64-bit limits such as 9223372036854775807 exact.
        s.Identity = f.at(0).toBool();
        s.Schema = f.at(1).toString();
        s.Name = f.at(2).toString();
        s.DataType = f.at(3).toString();
        s.Start = f.at(4).toString();
        s.Increment = f.at(5).toString();
        s.Min = f.at(6).toString();
        s.Max = f.at(7).toString();
        s.Cache = f.at(8).toString();
        s.Cycle = f.at(9).toBool();
        c.Sequences << s;
    }
    c.FdwOptions = Query->AsString(17);
    c.Compression = Query->AsString(18);
    // The query joins the options with line breaks. Skipping empty parts makes a column without
    // options an empty list instead of a list with one empty entry.
    c.Options = Query->AsString(19).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    c.ParentGenerated = Query->AsString(20) == QLatin1String("t");
    return c;
}

// Fields 0 to 9 are read by KvTableReadConstraint; Many appends the table's oid and the
// tablespace. Key columns come in the key's own order through WITH ORDINALITY, so PRIMARY KEY (b,
// a) gives b, then a. The index is a LEFT JOIN because a CHECK has none and would otherwise
// vanish. A foreign key's conindid points to the referenced table's index, so the CASE limits
// storage parameters to primary and unique keys.
QString KvTableConstraintsSQL(int DBVer, bool Many)
{
    const int ver = DBVer;
    // Every CHECK constraint is listed, whatever its text.
    return QStringLiteral(
               "SELECT C.conname, C.contype::text, pg_get_expr(C.conbin, C.conrelid), pg_get_constraintdef(C.oid), N.nspname, "
               "array_to_string(ARRAY(SELECT A.attname FROM unnest(C.conkey) WITH ORDINALITY K(n, o) "
               "JOIN pg_attribute A ON A.attrelid = C.conrelid AND A.attnum = K.n ORDER BY K.o), E'\\n'), ") +
           (KvServerAtLeast(ver, kvConstraintParentVersion) ? QStringLiteral("NOT C.conislocal OR C.conparentid <> 0, ")
                                                            : QStringLiteral("NOT C.conislocal, ")) +
           // Whether the server has checked the rows, the storage parameters of a key's index, and
           // whether the table's children take the CHECK.
           QStringLiteral("NOT C.convalidated, CASE WHEN C.contype IN ('p', 'u') THEN array_to_string(KI.reloptions, E'\\n') END, C.connoinherit ") +
           // The tablespace the constraint window shows for a key's index.
           (Many ? QStringLiteral(", C.conrelid, COALESCE(KS.spcname, ") + kDatabaseSpace + QStringLiteral(") ") : QString()) +
           // The constraint's index joined once (not looked up per row for each of its fields).
           QStringLiteral("FROM pg_constraint C JOIN pg_class CL ON CL.oid = C.conrelid JOIN pg_namespace N ON N.oid = CL.relnamespace "
                          "LEFT JOIN pg_class KI ON KI.oid = C.conindid LEFT JOIN pg_tablespace KS ON KS.oid = KI.reltablespace "
                          "WHERE C.conrelid ") +
           (Many ? QStringLiteral("IN ") + requestedOids() : QStringLiteral("= ") + KvTableOidSQL()) +
           QStringLiteral(" AND C.contype IN ('c', 'p', 'u', 'f', 'x') ORDER BY ") +
           (Many ? QStringLiteral("C.conrelid, C.conname") : QStringLiteral("C.conname"));
}

// Param receives the definition without its leading keyword, which goes into Kind. KeyColumns may
// be null; otherwise its contents are replaced, not added to, and are empty for a constraint that
// names no columns.
TkvTableConstraint KvTableReadConstraint(const TkvQuery *Query, QStringList *KeyColumns)
{
    TkvTableConstraint k;
    k.Name = Query->AsString(0);
    const QString type = Query->AsString(1);
    const QString def = Query->AsString(3), schema = Query->AsString(4);
    k.Inherited = Query->AsString(6) == QLatin1String("t");
    k.NotValid = Query->AsString(7) == QLatin1String("t");
    k.IndexOptions = Query->AsString(8).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (KeyColumns)
        *KeyColumns = Query->AsString(5).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (type == QLatin1String("c")) {
        k.Kind = QStringLiteral("CHECK");
        // From pg_get_expr, so it is the bare expression without the word CHECK, NO INHERIT or NOT
        // VALID. Those last two survive only in the flags.
        k.Param = Query->AsString(2);
        k.NoInherit = Query->AsString(9) == QLatin1String("t");
    } else if (type == QLatin1String("p")) {
        k.Kind = QStringLiteral("PRIMARY KEY");
        // "PRIMARY KEY " is 12 characters, so "PRIMARY KEY (a, b)" leaves "(a, b)".
        k.Param = def.mid(12);
    } else if (type == QLatin1String("u")) {
        k.Kind = QStringLiteral("UNIQUE");
        // "UNIQUE " is 7 characters. Whatever stands before the column list stays, as in "NULLS
        // NOT DISTINCT (a)".
        k.Param = def.mid(7);
    } else if (type == QLatin1String("f")) {
        k.Kind = QStringLiteral("FOREIGN KEY");
        // Also 12 characters, leaving "(x) REFERENCES t(y)" and any actions after it. The server
        // ends the definition of an unchecked key with NOT VALID, so Param can carry those words
        // besides the NotValid flag.
        k.Param = def.mid(12);
        k.Schema = schema;
    } else if (type == QLatin1String("x")) {
        // " USING " is 7 characters long: in "EXCLUDE USING gist (c WITH &&)" it is found at 7,
        // and the text from 14 on, "gist (c WITH &&)", is kept.
        const int at = def.indexOf(QStringLiteral(" USING "));
        k.Kind = QStringLiteral("EXCLUDE");
        k.Param = at >= 0 ? def.mid(at + 7) : def;
        k.Schema = schema;
    }
    return k;
}

// Leaves out indexes that back a primary key, unique or exclusion constraint, as
// KvTableConstraintsSQL lists those, and indexes attached to a partitioned table's index, which
// have a pg_inherits row. The contype test matters because a foreign key also names an index, and
// must not hide it. The single form takes :OID, not a schema and name; Many adds the table's oid
// as field 1.
QString KvTableIndexesSQL(bool Many)
{
    return QStringLiteral("SELECT pg_get_indexdef(I.indexrelid)") + (Many ? QStringLiteral(", I.indrelid") : QString()) +
           QStringLiteral(" FROM pg_index I JOIN pg_class C ON C.oid = I.indexrelid WHERE I.indrelid ") +
           (Many ? QStringLiteral("IN ") + requestedOids() : QStringLiteral("= :OID")) +
           QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM pg_constraint con WHERE con.conindid = I.indexrelid "
                          "AND con.conrelid = I.indrelid AND con.contype IN ('p', 'u', 'x'))"
                          " AND NOT EXISTS (SELECT 1 FROM pg_inherits H WHERE H.inhrelid = I.indexrelid) ORDER BY ") +
           (Many ? QStringLiteral("I.indrelid, C.relname") : QStringLiteral("C.relname"));
}

// Rewrites only the table in a CREATE INDEX text: "CREATE INDEX i ON public.t USING btree (a)"
// copied to s.t2 becomes "CREATE INDEX i ON s.t2 USING btree (a)", where the names need no quotes.
// The index keeps its name, and the copy is written with its schema whichever spelling was found.
QString KvTableIndexOnCopy(const QString &Definition, const QString &Schema, const QString &Table, const QString &CopySchema,
                           const QString &CopyTable)
{
    // The table as the server writes it: with its schema, or alone where the session's path
    // finds it; a partitioned table's index is made "ON ONLY" it.
    const QString to = KvQuoteName(CopySchema) + QLatin1Char('.') + KvQuoteEdited(CopyTable, Table) + QLatin1Char(' ');
    // Tries the spellings with a schema before the bare ones, each in both ways of quoting, and
    // stops at the first that occurs. ON or ON ONLY is put back as it was found.
    for (const QString &on : {QStringLiteral(" ON ONLY "), QStringLiteral(" ON ")})
        for (const QString &table : QStringList{KvQuoteName(Schema) + QLatin1Char('.') + KvQuoteName(Table),
                                                KvServerQuoted(Schema) + QLatin1Char('.') + KvServerQuoted(Table), KvQuoteName(Table),
                                                KvServerQuoted(Table)}) {
            // The closing space keeps a name from matching the start of a longer one: " ON t " is
            // not found in " ON t2 USING".
            const QString from = on + table + QLatin1Char(' ');
            const qsizetype at = Definition.indexOf(from);
            if (at >= 0)
                return Definition.left(at) + on + to + Definition.mid(at + from.size());
        }
    // No spelling matched, so the definition goes back unchanged and still names the source table;
    // a caller can detect this by comparing the texts.
    return Definition;
}

// Gives one row per child and parent, ordered as the child's INHERITS list has them, and no row
// for a table without parents. The relispartition test is added only where the server has that
// column.
QString KvTableParentsSQL(int DBVer)
{
    // As the storage frame reads them: by the child's own oid, a partition's parent left out.
    return QStringLiteral("SELECT I.inhrelid, N.nspname, C.relname FROM pg_inherits I JOIN pg_class C ON C.oid = I.inhparent "
                          "JOIN pg_namespace N ON N.oid = C.relnamespace JOIN pg_class C2 ON C2.oid = I.inhrelid "
                          "WHERE I.inhrelid IN ") +
           requestedOids() + (DBVer >= kvPartitionedTableVersion ? QStringLiteral(" AND NOT C2.relispartition") : QString()) +
           QStringLiteral(" ORDER BY I.inhrelid, I.inhseqno");
}
