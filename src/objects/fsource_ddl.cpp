/*
 * Turns catalogue rows into the DDL text of routines, packages and types, and builds the
 * statements that drop, recreate or start such a unit. The query builders fix an order of columns,
 * and unitFromRow and addDetailRow read those columns by index, so the two sides must change
 * together. A single unit and a bulk load share unitFromRow; they differ in how a type's details
 * arrive, by a second query on the same TkvQuery or from a table filled beforehand. The text
 * builders work on strings alone and need no connection. Scripts are lists of lines in which a
 * line holding only ";" ends a statement.
 */
#include "fsource_ddl.h"

#include "kvdb.h"
#include "kvdberror.h"
#include "kvsub_catalogsql.h"
#include "kvsub_quote.h"
#include "kvsub_text.h"
#include "kvsub_types.h"
#include "kvsession_scope.h"

#include <QHash>

#include <functional>

namespace {

// TypeRecreateScript searches for this same text to find the end of the CREATE, so writers and
// reader of the separator share the constant.
const QString kEnd = QStringLiteral(";");

// A type's SQL name that stays right whatever the search path: built-in types as format_type
// writes them (with their modifier), every other type qualified by its schema (arrays of it with
// "[]").
QString qualifiedTypeSQL(const QString &TypeOid, const QString &Typmod)
{
    // TypeOid and Typmod are spliced in as SQL expressions, "NULL" standing for no modifier. An
    // array is resolved to its element type QE first, so a type item in schema app gives app.item
    // and its array app.item[]. The category test is needed besides typelem because built-in types
    // such as point have an element type without being arrays. An int4 array has its element in
    // pg_catalog and comes out of format_type as integer[].
    return QStringLiteral("(SELECT CASE WHEN QN.nspname = 'pg_catalog' THEN format_type(QX.oid, ") + Typmod +
           QStringLiteral(") ELSE quote_ident(QN.nspname) || '.' || quote_ident(QE.typname) || "
                          "CASE WHEN QE.oid <> QX.oid THEN '[]' ELSE '' END END "
                          "FROM pg_type QX JOIN pg_type QE ON QE.oid = CASE WHEN QX.typcategory = 'A' AND QX.typelem <> 0 "
                          "THEN QX.typelem ELSE QX.oid END JOIN pg_namespace QN ON QN.oid = QE.typnamespace WHERE QX.oid = ") +
           TypeOid + QLatin1Char(')');
}

// A function's name qualified by its schema; NULL for the oid 0.
QString qualifiedProcSQL(const QString &ProcOid)
{
    return QStringLiteral("(SELECT quote_ident(QPN.nspname) || '.' || quote_ident(QP.proname) FROM pg_proc QP "
                          "JOIN pg_namespace QPN ON QPN.oid = QP.pronamespace WHERE QP.oid = ") +
           ProcOid + QLatin1Char(')');
}

// Any catalogue object with a name and a namespace, qualified; NULL for the oid 0.
QString qualifiedNameSQL(const QString &Catalog, const QString &NameCol, const QString &NspCol, const QString &Oid)
{
    // Catalog and the column names go into the text unquoted, so callers pass fixed catalogue
    // names. With pg_collation, collname and collnamespace the subquery reads QO.collname and
    // joins pg_namespace through QO.collnamespace.
    return QStringLiteral("(SELECT quote_ident(QON.nspname) || '.' || quote_ident(QO.") + NameCol +
           QStringLiteral(") FROM ") + Catalog + QStringLiteral(" QO JOIN pg_namespace QON ON QON.oid = QO.") + NspCol +
           QStringLiteral(" WHERE QO.oid = ") + Oid + QLatin1Char(')');
}

// The condition expects the aliases T for pg_type and C for a LEFT JOINed pg_class. The row type
// of a table has typtype 'c' but its relation has relkind 'r', so it is left out, while an enum
// passes although it has no relation. Array types are typtype 'b' in category 'A' and fall to the
// category list.
const QString kTypeFilter = QStringLiteral(
    "(C.relkind = 'c' OR T.typtype = 'e' OR T.typtype = 'r' OR T.typtype = 'p' OR (T.typtype = 'b' AND "
    "T.typcategory NOT IN ('A','B','C','D','E','G','I','N','P','R','S','T','V','X')))");

// The requested types of many: schema and name pairs as two text[] parameters.
const QString kManyTypes = QStringLiteral(
    "(N.nspname::text, T.typname::text) IN (SELECT * FROM unnest(CAST(:SCHEMAS AS text[]), CAST(:OBJNAMES AS text[])))");

QStringList splitLines(const QString &Text)
{
    // Line breaks are unified and blank lines at the end dropped, so that the ";" line added later
    // follows the last line of code. "a\r\nb\r\n\r\n" gives the two lines a and b, and text of
    // blanks alone gives an empty list.
    QString t = Text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = t.split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    return lines;
}

QString privilegeWord(QChar Letter)
{
    // The letters are case-sensitive: x is REFERENCES and X is EXECUTE. A letter not listed, and
    // the "*" of a grant option, give empty text, which AclText skips.
    switch (Letter.unicode()) {
    case 'r': return QStringLiteral("SELECT");
    case 'w': return QStringLiteral("UPDATE");
    case 'a': return QStringLiteral("INSERT");
    case 'd': return QStringLiteral("DELETE");
    case 'D': return QStringLiteral("TRUNCATE");
    case 'x': return QStringLiteral("REFERENCES");
    case 't': return QStringLiteral("TRIGGER");
    case 'X': return QStringLiteral("EXECUTE");
    case 'U': return QStringLiteral("USAGE");
    case 'C': return QStringLiteral("CREATE");
    case 'c': return QStringLiteral("CONNECT");
    case 'T': return QStringLiteral("TEMPORARY");
    default: return QString();
    }
}

} // namespace

bool TkvUnitServer::NativeProcedures() const
{
    // Advanced Server answers false whatever its version, which sends its procedures through the
    // SPL text, the template without a language clause and the DROP without a signature.
    return !PostgresPlus && Version >= kvProcedureVersion;
}

QString SourceQuerySQL(int ObjectType, const TkvUnitServer &Server)
{
    switch (ObjectType) {
    case otProcedure:
    case otFunction: {
        // The server's own definition for functions and native procedures; Advanced Server's SPL
        // procedures are written from their stored body.
        const bool definition = ObjectType == otFunction || Server.NativeProcedures();
        // The select list is read by position in unitFromRow: oid 0, definition 1, schema 2,
        // identity arguments 3, comment 4, privileges 5, their NULL flag 6, owner 7, body 8,
        // security definer 9, arguments 10. The NULL::text keeps position 1 filled when the
        // definition is not asked for, so the later positions do not move.
        return QStringLiteral("SELECT P.oid, ") +
               (definition ? QStringLiteral("pg_get_functiondef(P.oid)") : QStringLiteral("NULL::text")) +
               QStringLiteral(", quote_ident(N.nspname), pg_get_function_identity_arguments(P.oid), "
                              "obj_description(P.oid, 'pg_proc'), ") + KvAclItemsSQL(QStringLiteral("P.proacl"), QStringLiteral("f"), QStringLiteral("P.proowner")) +
               QStringLiteral(", ") + KvAclItemsSQL(QStringLiteral("P.proacl"), QStringLiteral("f"), QStringLiteral("P.proowner")) +
               QStringLiteral(" IS NULL, "
                              "pg_get_userbyid(P.proowner), P.prosrc, P.prosecdef, pg_get_function_arguments(P.oid) "
                              "FROM pg_proc P JOIN pg_namespace N ON N.oid = P.pronamespace WHERE P.oid = :OID");
    }
    case otPackage:
    case otPackageBody:
        // The head and the body come in the same row, at 0 and 1. That lets the window of a
        // package keep the body too. The schema condition drops rows whose namespace join found
        // nothing.
        return QStringLiteral(" SELECT pac.pkgheadsrc , pac.pkgbodysrc FROM ") + PackageCatalogSQL(Server.Version) +
               QStringLiteral(" pac LEFT JOIN pg_namespace nsp ON pac.pkgnamespace = nsp.oid"
                              " LEFT JOIN pg_roles rol ON pac.pkgowner = rol.oid"
                              " WHERE 0 = 0 AND nsp.nspname = :SCHEMA AND pac.pkgname = :OBJNAME");
    case otType: {
        // Type privileges exist from 9.2 on.
        const bool typacl = KvServerAtLeast(Server.Version, kvTypeAclVersion);
        // Servers without type privileges get a NULL list and the flag true in the same two
        // places, so the owner stays at position 6 and AclText writes nothing for them. The two
        // name conditions have to remain the last text of the statement, because TypesQuerySQL
        // cuts them off.
        return QStringLiteral("SELECT T.typtype, T.oid, quote_ident(N.nspname), obj_description(T.oid, 'pg_type'), ") +
               (typacl ? KvAclItemsSQL(QStringLiteral("T.typacl"), QStringLiteral("T"), QStringLiteral("T.typowner")) + QStringLiteral(", ") +
                             KvAclItemsSQL(QStringLiteral("T.typacl"), QStringLiteral("T"), QStringLiteral("T.typowner")) + QStringLiteral(" IS NULL, ")
                       : QStringLiteral("NULL::text, true, ")) +
               QStringLiteral("pg_get_userbyid(T.typowner) FROM pg_type T LEFT JOIN pg_namespace N ON T.typnamespace = N.oid "
                              "LEFT JOIN pg_class C ON T.typrelid = C.oid WHERE ") +
               kTypeFilter + QStringLiteral(" AND N.nspname = :SCHEMA AND T.typname = :OBJNAME");
    }
    default:
        return QString();
    }
}

QString RoutinesQuerySQL(int ObjectType, const TkvUnitServer &Server)
{
    // The bulk statement is the single one with its last condition exchanged, so the column
    // positions stay the same. ObjectType must be a routine kind, as the other statements do not
    // end with this condition.
    QString sql = SourceQuerySQL(ObjectType, Server);
    const QString one = QStringLiteral("WHERE P.oid = :OID");
    // Q_ASSERT vanishes from builds without debug checks, and chop would then cut whatever stands
    // at the end. A change to the condition in SourceQuerySQL must be repeated here.
    Q_ASSERT(sql.endsWith(one));
    sql.chop(one.size());
    // All oids travel in one parameter as an array text such as {101,102}, so the statement has
    // the same form for any number of routines.
    return sql + QStringLiteral("WHERE P.oid = ANY (CAST(:OIDS AS oid[]))");
}

QString TypesQuerySQL(const TkvUnitServer &Server)
{
    // The names are added behind the owner, at positions 7 and 8, so that positions 0 to 6 mean
    // the same as in the single query. They are the raw names, unlike the quoted schema at 2,
    // because they have to match the names in the requests.
    QString sql = SourceQuerySQL(otType, Server);
    const QString one = QStringLiteral(" AND N.nspname = :SCHEMA AND T.typname = :OBJNAME");
    const QString owner = QStringLiteral("pg_get_userbyid(T.typowner) FROM ");
    Q_ASSERT(sql.endsWith(one) && sql.contains(owner));
    sql.chop(one.size());
    sql.replace(owner, QStringLiteral("pg_get_userbyid(T.typowner), N.nspname, T.typname FROM "));
    return sql + QStringLiteral(" AND ") + kManyTypes;
}

QString TypeQuerySQL(TkvTypeDetail Kind, const TkvUnitServer &Server, bool Many)
{
    // Many types: their schema and name follow the columns of one, and the rows come type by type.
    const QString target = Many ? QStringLiteral(" AND ") + kManyTypes : QStringLiteral(" AND N.nspname = :SCHEMA AND T.typname = :OBJNAME");
    const QString keys = Many ? QStringLiteral(", N.nspname, T.typname") : QString();
    const QString byType = Many ? QStringLiteral("T.oid, ") : QString();
    switch (Kind) {
    // Positive attnum values without attisdropped are the attributes that still exist.
    // addDetailRow reads positions 1 to 4 and leaves 0, the number, which serves the order.
    case tdComposite:
        // A collation other than the attribute type's own is written with COLLATE.
        return QStringLiteral("SELECT A.attnum, A.attname, ") + qualifiedTypeSQL(QStringLiteral("A.atttypid"), QStringLiteral("A.atttypmod")) +
               QStringLiteral(", CASE WHEN A.attcollation <> 0 AND A.attcollation <> T2.typcollation THEN ") +
               qualifiedNameSQL(QStringLiteral("pg_collation"), QStringLiteral("collname"), QStringLiteral("collnamespace"),
                                QStringLiteral("A.attcollation")) +
               QStringLiteral(" END, col_description(C.oid, A.attnum)") + keys +
               QStringLiteral(" FROM pg_type T LEFT JOIN pg_namespace N ON T.typnamespace = N.oid "
                              "JOIN pg_class C ON T.typrelid = C.oid JOIN pg_attribute A ON C.oid = A.attrelid "
                              "LEFT JOIN pg_type T2 ON A.atttypid = T2.oid "
                              "WHERE C.relkind = 'c' AND A.attnum > 0 AND NOT A.attisdropped") +
               target + QStringLiteral(" ORDER BY ") + byType + QStringLiteral("A.attnum");
    // The order is part of an enum's meaning, since its values compare by it, and a label added
    // later with BEFORE has a sort position between older ones. Ordering by oid or by label would
    // recreate a different type.
    case tdEnum:
        // One row per label in the type's own order: a label may hold any character, a line break too.
        return QStringLiteral("SELECT E.enumlabel") + keys + QStringLiteral(" FROM pg_enum E JOIN pg_type T ON T.oid = E.enumtypid "
                              "JOIN pg_namespace N ON N.oid = T.typnamespace WHERE T.typtype = 'e'") +
               target + QStringLiteral(" ORDER BY ") + byType + QStringLiteral("E.enumsortorder");
    // Each optional part becomes NULL when its oid is 0, and RangeTypeText then omits the clause.
    // The function columns are regproc and are cast to oid for the comparison.
    case tdRange:
        return QStringLiteral("SELECT ") + qualifiedTypeSQL(QStringLiteral("R.rngsubtype"), QStringLiteral("NULL")) +
               QStringLiteral(", ") +
               qualifiedNameSQL(QStringLiteral("pg_opclass"), QStringLiteral("opcname"), QStringLiteral("opcnamespace"),
                                QStringLiteral("R.rngsubopc")) +
               QStringLiteral(", CASE WHEN R.rngcollation <> 0 THEN ") +
               qualifiedNameSQL(QStringLiteral("pg_collation"), QStringLiteral("collname"), QStringLiteral("collnamespace"),
                                QStringLiteral("R.rngcollation")) +
               QStringLiteral(" END, CASE WHEN R.rngcanonical::oid <> 0 THEN ") + qualifiedProcSQL(QStringLiteral("R.rngcanonical")) +
               QStringLiteral(" END, CASE WHEN R.rngsubdiff::oid <> 0 THEN ") + qualifiedProcSQL(QStringLiteral("R.rngsubdiff")) +
               QStringLiteral(" END, ") +
               (Server.Version >= kvMultirangeVersion ? qualifiedNameSQL(QStringLiteral("pg_type"), QStringLiteral("typname"),
                                                            QStringLiteral("typnamespace"), QStringLiteral("R.rngmultitypid"))
                                         : QStringLiteral("NULL::text")) +
               keys + QStringLiteral(" FROM pg_type T LEFT JOIN pg_namespace N ON T.typnamespace = N.oid "
                              "JOIN pg_range R ON T.oid = R.rngtypid WHERE T.typtype = 'r'") +
               target;
    case tdBase: {
        // Each call returns one select item with its trailing comma, so the seven calls can be
        // joined directly and another item has to follow them. A column holding oid 0 gives NULL,
        // so the clause for an absent support function can be omitted.
        auto proc = [](const char *col) -> QString {
            const QString c = QStringLiteral("T.") + QLatin1String(col) + QStringLiteral("::oid");
            return QStringLiteral("CASE WHEN ") + c + QStringLiteral(" <> 0 THEN ") + qualifiedProcSQL(c) + QStringLiteral(" END, ");
        };
        // The seven functions take positions 0 to 6, and the plain columns run from typlen at 7 to
        // typcollation at 16. In the bulk form the schema and name follow at 17 and 18.
        return QStringLiteral("SELECT ") + proc("typinput") + proc("typoutput") + proc("typreceive") + proc("typsend") +
               proc("typmodin") + proc("typmodout") + proc("typanalyze") +
               QStringLiteral("T.typlen, T.typbyval, T.typalign, T.typstorage, T.typcategory, T.typispreferred, "
                              "T.typdefault, CASE WHEN T.typelem <> 0 THEN ") +
               qualifiedTypeSQL(QStringLiteral("T.typelem"), QStringLiteral("NULL")) +
               QStringLiteral(" END, T.typdelim, T.typcollation") + keys + QStringLiteral(" FROM pg_type T LEFT JOIN pg_namespace N ON T.typnamespace = N.oid "
                              "WHERE T.typtype = 'b' AND T.typcategory NOT IN ('A','B','C','D','E','G','I','N','P','R','S','T','V','X')") +
               target;
    }
    default:
        return QString();
    }
}

QStringList ProcedureSPLText(const QString &SchemaPrefix, const QString &Name, const QString &ArgString,
                             bool SecurityDefiner, const QString &Body)
{
    // ArgString is put between the parentheses as the server wrote it, defaults included, while
    // the name is quoted here.
    QStringList lines{QStringLiteral("CREATE OR REPLACE PROCEDURE ") + SchemaPrefix + KvQuoteName(Name) + QLatin1Char('(') +
                      ArgString + QLatin1Char(')')};
    // AUTHID DEFINER is the default of an SPL procedure, so only one that runs with its caller's
    // rights needs the clause.
    if (!SecurityDefiner)
        lines << QStringLiteral("AUTHID CURRENT_USER");
    // Body is joined to "IS" without anything between them. A stored body that starts with a line
    // break leaves "IS" on a line of its own; otherwise its first text stands on that line.
    const QStringList body = splitLines(QStringLiteral("IS") + Body);
    lines << body;
    return lines;
}

QStringList RoutineDefinitionText(const QString &Definition, const QString &ServerSchema, const QString &SchemaPrefix,
                                  bool Script)
{
    // The window shows the server's text with the schema the server wrote. Only script output goes
    // on to exchange the prefix.
    QStringList lines = splitLines(Definition);
    if (!Script || lines.isEmpty())
        return lines;
    // The header is "CREATE OR REPLACE FUNCTION|PROCEDURE schema.name(": only its schema changes,
    // so a body that mentions the same text stays as it was written.
    QString &head = lines.first();
    // ServerSchema must be quoted as the server quotes it, which the query ensures with
    // quote_ident. With the schema sales and an empty prefix, "CREATE OR REPLACE FUNCTION
    // sales.f(a integer)" becomes "CREATE OR REPLACE FUNCTION f(a integer)": the lead is kept and
    // "sales" with its dot, six characters, is skipped. A header that fits neither kind stays as
    // it is.
    for (const QString &kind : {QStringLiteral("FUNCTION "), QStringLiteral("PROCEDURE ")}) {
        const QString lead = QStringLiteral("CREATE OR REPLACE ") + kind;
        if (head.startsWith(lead) && head.mid(lead.size()).startsWith(ServerSchema + QLatin1Char('.'))) {
            head = lead + SchemaPrefix + head.mid(lead.size() + ServerSchema.size() + 1);
            break;
        }
    }
    return lines;
}

QStringList PackageText(const QString &Source, const QString &SchemaPrefix, const QString &Name, bool Body, bool Script)
{
    QStringList lines = splitLines(Source);
    if (!Script)
        return lines;
    const QString upperName = Name.toUpper();
    // The header is recognised by its words in upper case, so the spelling in the stored source
    // does not matter. The first matching line is replaced as a whole, and the loop stops there so
    // that later lines naming the package remain as written.
    for (QString &line : lines) {
        const QString u = line.toUpper();
        if (u.contains(QStringLiteral("CREATE")) && u.contains(QStringLiteral("REPLACE")) &&
            u.contains(QStringLiteral("PACKAGE")) && u.contains(upperName)) {
            line = (Body ? QStringLiteral("CREATE OR REPLACE PACKAGE BODY ") : QStringLiteral("CREATE OR REPLACE PACKAGE ")) +
                   SchemaPrefix + KvQuoteName(Name) + QStringLiteral(" IS");
            break;
        }
    }
    return lines;
}

QStringList CompositeTypeText(const QString &QualifiedName, const QList<TkvTypeAttribute> &Attributes)
{
    QStringList lines{QStringLiteral("CREATE TYPE ") + QualifiedName, QStringLiteral("AS (")};
    // Order follows the list, which the query sorts by attnum. The comma goes behind every
    // attribute but the last; an empty list gives "AS (" and ")" alone, which PostgreSQL accepts.
    for (int i = 0; i < Attributes.size(); ++i) {
        const TkvTypeAttribute &a = Attributes[i];
        QString name = KvQuoteName(a.Name);
        if (name.size() < 30)
            name = name.leftJustified(30);
        lines << QStringLiteral("    ") + name + a.TypeText +
                     (a.Collation.isEmpty() ? QString() : QStringLiteral(" COLLATE ") + a.Collation) +
                     (i + 1 < Attributes.size() ? QStringLiteral(",") : QString());
    }
    lines << QStringLiteral(")") << kEnd;
    return lines;
}

QStringList EnumTypeText(const QString &QualifiedName, const QStringList &Labels)
{
    QStringList lines{QStringLiteral("CREATE TYPE ") + QualifiedName, QStringLiteral("AS ENUM (")};
    // Labels are written as literals, so a quote inside one is handled by QuoteLiteral. For the
    // labels a and b the lines are 'a', with a comma and 'b' without.
    for (int i = 0; i < Labels.size(); ++i)
        lines << QStringLiteral("    ") + QuoteLiteral(Labels[i]) + (i + 1 < Labels.size() ? QStringLiteral(",") : QString());
    lines << QStringLiteral(")") << kEnd;
    return lines;
}

QStringList RangeTypeText(const QString &QualifiedName, const TkvRangeType &Range)
{
    QStringList lines{QStringLiteral("CREATE TYPE ") + QualifiedName, QStringLiteral("AS RANGE (")};
    // SUBTYPE is required and comes first without a comma, which is why the optional lines after
    // it can each begin with one and be left out freely.
    lines << QStringLiteral("    SUBTYPE = ") + Range.Subtype;
    if (!Range.Opclass.isEmpty())
        lines << QStringLiteral("  , SUBTYPE_OPCLASS = ") + Range.Opclass;
    if (!Range.Collation.isEmpty())
        lines << QStringLiteral("  , COLLATION = ") + Range.Collation;
    if (!Range.Canonical.isEmpty())
        lines << QStringLiteral("  , CANONICAL = ") + Range.Canonical;
    if (!Range.SubtypeDiff.isEmpty())
        lines << QStringLiteral("  , SUBTYPE_DIFF = ") + Range.SubtypeDiff;
    if (!Range.Multirange.isEmpty())
        lines << QStringLiteral("  , MULTIRANGE_TYPE_NAME = ") + Range.Multirange;
    lines << QStringLiteral(")") << kEnd;
    return lines;
}

QStringList BaseTypeText(const QString &QualifiedName, const TkvBaseType &Base)
{
    QStringList lines{QStringLiteral("CREATE TYPE ") + QualifiedName, QStringLiteral("(")};
    // INPUT and OUTPUT are the two functions a base type must have; every line after them starts
    // with its own comma, so an omitted clause leaves no gap.
    lines << QStringLiteral("    INPUT = ") + Base.Input << QStringLiteral("  , OUTPUT = ") + Base.Output;
    const std::pair<const char *, QString> optional[] = {
        {"  , RECEIVE = ", Base.Receive},     {"  , SEND = ", Base.Send},       {"  , TYPMOD_IN = ", Base.TypmodIn},
        {"  , TYPMOD_OUT = ", Base.TypmodOut}, {"  , ANALYZE = ", Base.Analyze},
    };
    for (const auto &[word, value] : optional)
        if (!value.isEmpty())
            lines << QLatin1String(word) + value;
    // A typlen of -1 is the catalogue's mark for a variable length, which CREATE TYPE spells
    // VARIABLE. A type of 16 bytes gives INTERNALLENGTH = 16.
    lines << QStringLiteral("  , INTERNALLENGTH = ") +
                 (Base.Length == -1 ? QStringLiteral("VARIABLE") : QString::number(Base.Length));
    if (Base.ByValue)
        lines << QStringLiteral("  , PASSEDBYVALUE");
    // The catalogue stores alignment and storage as one letter, CREATE TYPE wants words: d becomes
    // double, x becomes extended. A letter missing from the table writes no clause and leaves the
    // choice to the server's default.
    static const QHash<QString, QString> aligns{{QStringLiteral("c"), QStringLiteral("char")},
                                                {QStringLiteral("s"), QStringLiteral("int2")},
                                                {QStringLiteral("i"), QStringLiteral("int4")},
                                                {QStringLiteral("d"), QStringLiteral("double")}};
    static const QHash<QString, QString> storages{{QStringLiteral("p"), QStringLiteral("plain")},
                                                  {QStringLiteral("e"), QStringLiteral("external")},
                                                  {QStringLiteral("m"), QStringLiteral("main")},
                                                  {QStringLiteral("x"), QStringLiteral("extended")}};
    if (aligns.contains(Base.Align))
        lines << QStringLiteral("  , ALIGNMENT = ") + aligns.value(Base.Align);
    if (storages.contains(Base.Storage))
        lines << QStringLiteral("  , STORAGE = ") + storages.value(Base.Storage);
    lines << QStringLiteral("  , CATEGORY = ") + QuoteLiteral(Base.Category);
    lines << (Base.Preferred ? QStringLiteral("  , PREFERRED = TRUE") : QStringLiteral("  , PREFERRED = FALSE"));
    // The default is the type's input text: a literal, whatever it holds.
    if (Base.HasDefault)
        lines << QStringLiteral("  , DEFAULT = ") + QuoteLiteral(Base.Default);
    if (!Base.Element.isEmpty())
        lines << QStringLiteral("  , ELEMENT = ") + Base.Element;
    lines << QStringLiteral("  , DELIMITER = ") + QuoteLiteral(Base.Delimiter);
    lines << (Base.Collatable ? QStringLiteral("  , COLLATABLE = TRUE") : QStringLiteral("  , COLLATABLE = FALSE"));
    lines << QStringLiteral(")") << kEnd;
    return lines;
}

QStringList ShellTypeText(const QString &QualifiedName)
{
    // A name without a definition is the complete statement for a shell type.
    return {QStringLiteral("CREATE TYPE ") + QualifiedName, kEnd};
}

QStringList CommentText(const QString &KindWord, const QString &Object, const QString &Comment)
{
    // An empty comment gives no lines at all, not even a ";", so callers can append the result
    // without a test of their own.
    if (Comment.isEmpty())
        return {};
    return {QStringLiteral("COMMENT ON ") + KindWord + QLatin1Char(' ') + Object + QStringLiteral(" IS ") + QuoteLiteral(Comment),
            kEnd};
}

QStringList AclText(const QString &KindWord, const QString &Object, const QString &Owner, const QStringList &AclItems,
                    bool AclIsNull)
{
    // A NULL privilege list means the built-in defaults apply, which a newly created object gets
    // by itself. An empty list that is not NULL is different: it goes on and yields the two REVOKE
    // statements alone.
    if (AclIsNull)
        return {};
    const QString on = QStringLiteral(" ON ") + KindWord + QLatin1Char(' ') + Object;
    // A new object starts with default rights for its owner and, depending on its kind, for
    // PUBLIC. Both are taken away first, so that what the GRANT lines give back is the stored list
    // and nothing more.
    QStringList lines{QStringLiteral("REVOKE ALL") + on + QStringLiteral(" FROM PUBLIC"), kEnd,
                      QStringLiteral("REVOKE ALL") + on + QStringLiteral(" FROM ") + KvQuoteName(Owner), kEnd};
    for (const QString &item : AclItems) {
        if (item.trimmed().isEmpty())
            continue;
        QString grantee, privileges;
        SplitAclItem(item, Owner, grantee, privileges);
        // An item without a grantee ("=X/owner") is PUBLIC's.
        const QString to = item.startsWith(QLatin1Char('=')) ? QStringLiteral("PUBLIC") : KvQuoteName(grantee);
        QStringList plain, withGrant;
        // A "*" belongs to the letter before it, so each letter looks one place ahead. For the
        // privileges X*U the X goes to withGrant, the "*" has no word and is skipped, and U goes
        // to plain. The item then yields two GRANT statements, because WITH GRANT OPTION applies
        // to a whole statement.
        for (int i = 0; i < privileges.size(); ++i) {
            const QString word = privilegeWord(privileges[i]);
            if (word.isEmpty())
                continue;
            const bool option = i + 1 < privileges.size() && privileges[i + 1] == QLatin1Char('*');
            (option ? withGrant : plain) << word;
        }
        if (!plain.isEmpty())
            lines << QStringLiteral("GRANT ") + plain.join(QStringLiteral(", ")) + on + QStringLiteral(" TO ") + to << kEnd;
        if (!withGrant.isEmpty())
            lines << QStringLiteral("GRANT ") + withGrant.join(QStringLiteral(", ")) + on + QStringLiteral(" TO ") + to +
                         QStringLiteral(" WITH GRANT OPTION")
                  << kEnd;
    }
    return lines;
}

QStringList UnitTemplate(int ObjectType, const QString &Schema, const QString &Name, const TkvUnitServer &Server)
{
    // The header is written with the same quoting as SchemaRenameText and NameRenameText, so a
    // later change in the name or schema box finds it. A change to the quoting here must be made
    // there as well.
    const QString sn = SchemaRenameText(Schema) + QuoteIdent(Name);
    const QString two = QStringLiteral("  ");
    switch (ObjectType) {
    case otFunction:
        // The template is a start for the user and not a statement that runs as it stands: the
        // result type is left as a comment, and the other languages follow as commented
        // alternatives.
        return {QStringLiteral("CREATE FUNCTION ") + sn + QStringLiteral("() /* (引数, 引数...) */"),
                QStringLiteral("RETURNS -- 戻り値のデータ型"),
                QStringLiteral("-- 手続き言語の指定が【PL/pgSQL】の場合"),
                QStringLiteral("AS $$"),
                QStringLiteral("BEGIN"),
                QStringLiteral("  NULL;"),
                QStringLiteral("END ;"),
                QStringLiteral("$$ LANGUAGE plpgsql;"),
                QString(),
                QStringLiteral("-- 手続き言語の指定が【SQL】の場合"),
                QStringLiteral("--AS '"),
                QStringLiteral("--  NULL;"),
                QStringLiteral("--' LANGUAGE SQL;"),
                QString(),
                QStringLiteral("-- 手続き言語の指定が【internal】の場合"),
                QStringLiteral("--AS ''"),
                QStringLiteral("--LANGUAGE internal STRICT;"),
                QString(),
                QStringLiteral("-- 手続き言語の指定が【C】の場合"),
                QStringLiteral("--AS '', ''"),
                QStringLiteral("--LANGUAGE C STRICT;"),
                QString()};
    case otProcedure:
        // Native procedures need a quoted body and a language; the SPL form below has its body
        // directly after IS.
        if (Server.NativeProcedures())
            return {QStringLiteral("CREATE PROCEDURE ") + sn + QStringLiteral("() /* (引数, 引数...) */"),
                    QStringLiteral("-- 手続き言語の指定が【PL/pgSQL】の場合"),
                    QStringLiteral("AS $$"),
                    QStringLiteral("BEGIN"),
                    QStringLiteral("  NULL;"),
                    QStringLiteral("END ;"),
                    QStringLiteral("$$ LANGUAGE plpgsql;"),
                    QString(),
                    QStringLiteral("-- 手続き言語の指定が【SQL】の場合"),
                    QStringLiteral("--AS '"),
                    QStringLiteral("--  SELECT NULL;"),
                    QStringLiteral("--' LANGUAGE SQL;"),
                    QString()};
        return {QStringLiteral("CREATE PROCEDURE ") + sn + QStringLiteral("() /* (引数, 引数...) */"), QStringLiteral("IS"),
                QStringLiteral("BEGIN"), QStringLiteral("  NULL;"), QStringLiteral("END ;"), QString()};
    case otPackage:
        return {QStringLiteral("CREATE PACKAGE ") + sn,
                QStringLiteral("IS"),
                QStringLiteral("  /* グローバル変数宣言 */"),
                QStringLiteral("  -- 変数名 データ型;"),
                two,
                QStringLiteral("  /* プロシージャ、ファンクション宣言 */"),
                QStringLiteral("  -- PROCEDURE 名前(引数 データ型, 引数 データ型...);"),
                QStringLiteral("  -- FUNCTION  名前(引数 データ型, 引数 データ型...) RETURN データ型;"),
                two,
                QStringLiteral("END ;"),
                QString()};
    case otPackageBody:
        return {QStringLiteral("CREATE PACKAGE BODY ") + sn,
                QStringLiteral("IS"),
                two,
                QStringLiteral("  -- PROCEDURE 名前(引数 データ型, 引数 データ型...)"),
                QStringLiteral("  -- IS"),
                QStringLiteral("  -- BEGIN"),
                QStringLiteral("  --   NULL;"),
                QStringLiteral("  -- END;"),
                two,
                QStringLiteral("  -- FUNCTION  名前(引数 データ型, 引数 データ型...) RETURN データ型"),
                QStringLiteral("  -- IS"),
                QStringLiteral("  -- BEGIN"),
                QStringLiteral("  --   NULL;"),
                QStringLiteral("  -- END;"),
                two,
                two,
                QStringLiteral("END ;"),
                QString()};
    case otType:
        // The four ways to define a type and the shell form stand below one another; the user
        // keeps one and deletes the others.
        return {QStringLiteral("CREATE TYPE ") + sn,
                QStringLiteral("-- 複合型の場合"),
                QStringLiteral("AS ("),
                QStringLiteral("    [ attribute_name data_type [ COLLATE collation ] [, ... ] ]"),
                QStringLiteral(")"),
                QStringLiteral("-- 列挙型の場合"),
                QStringLiteral("AS ENUM ("),
                QStringLiteral("    [ 'label' [, ... ] ]"),
                QStringLiteral(")"),
                QStringLiteral("-- 範囲型の場合(Ver9.2から使用可)"),
                QStringLiteral("AS RANGE ("),
                QStringLiteral("    SUBTYPE = subtype"),
                QStringLiteral("    [ , SUBTYPE_OPCLASS = subtype_operator_class ]"),
                QStringLiteral("    [ , COLLATION = collation ]"),
                QStringLiteral("    [ , CANONICAL = canonical_function ]"),
                QStringLiteral("    [ , SUBTYPE_DIFF = subtype_diff_function ]"),
                QStringLiteral(")"),
                QStringLiteral("-- 基本型の場合"),
                QStringLiteral("("),
                QStringLiteral("    INPUT = input_function,"),
                QStringLiteral("    OUTPUT = output_function"),
                QStringLiteral("    [ , RECEIVE = receive_function ]"),
                QStringLiteral("    [ , SEND = send_function ]"),
                QStringLiteral("    [ , TYPMOD_IN = type_modifier_input_function ]"),
                QStringLiteral("    [ , TYPMOD_OUT = type_modifier_output_function ]"),
                QStringLiteral("    [ , ANALYZE = analyze_function ]"),
                QStringLiteral("    [ , INTERNALLENGTH = { internallength | VARIABLE } ]"),
                QStringLiteral("    [ , PASSEDBYVALUE ]"),
                QStringLiteral("    [ , ALIGNMENT = alignment ]"),
                QStringLiteral("    [ , STORAGE = storage ]"),
                QStringLiteral("    [ , LIKE = like_type ]"),
                QStringLiteral("    [ , CATEGORY = category ]"),
                QStringLiteral("    [ , PREFERRED = preferred ]"),
                QStringLiteral("    [ , DEFAULT = default ]"),
                QStringLiteral("    [ , ELEMENT = element ]"),
                QStringLiteral("    [ , DELIMITER = delimiter ]"),
                QStringLiteral("    [ , COLLATABLE = collatable ]"),
                QStringLiteral(")"),
                QStringLiteral("-- シェル型の場合"),
                QStringLiteral("CREATE TYPE name")};
    default:
        // An unknown kind gives an empty list, which txtNameExit takes as a reason to leave the
        // editor alone.
        return {};
    }
}

bool UnitDropTakesCascade(int ObjectType, const TkvUnitServer &Server)
{
    // Advanced Server's DROP PROCEDURE takes no CASCADE.
    return ObjectType != otProcedure || Server.NativeProcedures();
}

QString UnitDropStatement(int ObjectType, const TkvUnitServer &Server, const QString &Schema, const QString &Name,
                          const QString &IdentityArgs, bool Cascade)
{
    // The schema is always written out here, even for the default schema, so the statement does
    // not depend on the search path.
    const QString name = KvQuoteName(Schema) + QLatin1Char('.') + KvQuoteName(Name);
    const QString cascade = Cascade ? QStringLiteral(" CASCADE") : QString();
    // The server's own signature names exactly this overload, whatever the argument types are.
    const QString signature = QLatin1Char('(') + IdentityArgs + QLatin1Char(')');
    switch (ObjectType) {
    case otProcedure:
        if (Server.NativeProcedures())
            return QStringLiteral("DROP PROCEDURE ") + name + signature + cascade;
        // The Advanced Server form drops both the signature and Cascade. UnitDropTakesCascade
        // answers false for the same case, so the two functions have to be changed together.
        return QStringLiteral("DROP PROCEDURE ") + name;
    case otFunction:
        return QStringLiteral("DROP FUNCTION ") + name + signature + cascade;
    case otPackage:
        return QStringLiteral("DROP PACKAGE ") + name;
    case otPackageBody:
        return QStringLiteral("DROP PACKAGE BODY ") + name;
    case otType:
        return QStringLiteral("DROP TYPE ") + name + cascade;
    default:
        return QString();
    }
}

QStringList TypeRecreateScript(const QString &Schema, const QString &Name, const QStringList &Text,
                               const QString &Owner, const QStringList &AclItems, bool AclIsNull)
{
    const QString name = KvQuoteName(Schema) + QLatin1Char('.') + KvQuoteName(Name);
    // There is no CASCADE, so the DROP fails while other objects use the type, and the CREATE
    // after it does not silently cost them their columns or functions.
    QStringList out{QStringLiteral("DROP TYPE ") + name, kEnd};
    QStringList rest = Text;
    // Dropping the type loses its privileges, so they are built from the list read at loading. A
    // NULL list gives no lines, and the new type keeps its defaults.
    const QStringList acl = AclText(QStringLiteral("TYPE"), name, Owner, AclItems, AclIsNull);
    // The first ";" line (blanks around allowed) ends the CREATE.
    qsizetype at = -1;
    for (qsizetype i = 0; i < rest.size(); ++i)
        if (rest[i].trimmed() == kEnd) {
            at = i;
            break;
        }
    // Text without a separator line is one statement, so it gets its ";" before the privileges
    // follow.
    if (at < 0) {
        rest << kEnd << acl;
    } else {
        // Inserting at at + 1 + i keeps the privilege lines in order directly behind the CREATE.
        // With the separator at index 3 and four lines, they land at 4 to 7, and a COMMENT
        // statement that stood at 4 moves to 8. The type exists by then, as GRANT and REVOKE
        // require.
        for (qsizetype i = 0; i < acl.size(); ++i)
            rest.insert(at + 1 + i, acl[i]);
    }
    return out << rest;
}

QString PackageBodyBackupFile(const QString &Folder, const QString &Name)
{
    QString base = CleanFileName(Name);
    // A NUL character could end the path early in a system call, so it is removed before the name
    // is tested.
    base.remove(QChar(0));
    // Neither the folder itself nor its parent: the file stays inside Folder.
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        base.replace(QLatin1Char('.'), QLatin1Char('_')).prepend(QLatin1Char('_'));
    // NumberedFileName gets the complete path with its extension, so the choice of the final name
    // is made for the target folder.
    return NumberedFileName(AddPathDelimiter(Folder) + base + QStringLiteral(".SQL"));
}

bool ReplaceInFirstLine(QStringList &Lines, const QString &Old, const QString &New)
{
    // An empty search text would match at position 0 and put New in front of the first line.
    if (Old.isEmpty())
        return false;
    // The search is not limited to the first line of the text: the first line that contains Old,
    // whatever its case, gets one replacement at its first match, and the rest stays untouched.
    // The result tells the caller whether the editor has to be set again.
    for (QString &line : Lines) {
        const qsizetype at = line.indexOf(Old, 0, Qt::CaseInsensitive);
        if (at >= 0) {
            line.replace(at, Old.size(), New);
            return true;
        }
    }
    return false;
}

QString SchemaRenameText(const QString &Schema)
{
    // The dot belongs to the text so that the schema is found as a qualifier; a plain word
    // elsewhere in the header that equals the schema does not match.
    return KvQuoteName(Schema) + QLatin1Char('.');
}

QString NameRenameText(const QString &Name)
{
    // The leading dot keeps the search away from the keywords. A unit named func would otherwise
    // match inside "CREATE FUNCTION", as the search ignores case, while ".func" finds the name
    // behind its schema.
    return QLatin1Char('.') + QuoteIdent(Name);
}

namespace {

// Opens Query with the unit's parameters; the caller closes it.
void openFor(TkvQuery *Query, const QString &SQL, const TkvUnitRequest &R)
{
    // The same query object runs one statement after another, so the previous one is closed before
    // the text changes.
    Query->Close();
    Query->SetSQL(SQL);
    // The statements differ in their parameters: routines take :OID, packages and types :SCHEMA
    // and :OBJNAME. Testing for each one lets a single function open them all.
    if (Query->FindParam(QStringLiteral("OID")))
        Query->ParamByName(QStringLiteral("OID")).value = R.Oid;
    if (Query->FindParam(QStringLiteral("SCHEMA")))
        Query->ParamByName(QStringLiteral("SCHEMA")).value = R.Schema;
    if (Query->FindParam(QStringLiteral("OBJNAME")))
        Query->ParamByName(QStringLiteral("OBJNAME")).value = R.Name;
    Query->Open();
    Query->FetchAll();
}

bool isTrue(const QString &Value)
{
    // Both spellings of a true boolean are accepted; everything else, including the empty text,
    // counts as false.
    return Value == QLatin1String("t") || Value == QLatin1String("true");
}

// What a type's text is built from besides its name: its kind's details as the catalogue gives them.
struct TTypeDetails {
    QList<TkvTypeAttribute> Attributes;
    QStringList Labels;
    // These flags tell that a first row has been stored, because an empty record could not be told
    // from one whose optional parts are all absent.
    bool HasRange = false, HasBase = false;
    TkvRangeType Range;
    TkvBaseType Base;
};

// The detail query of a type's kind (its typtype letter); false for a kind without details.
bool detailOf(const QString &TypType, TkvTypeDetail &Kind)
{
    static const QHash<QString, TkvTypeDetail> kinds{{QStringLiteral("c"), tdComposite},
                                                     {QStringLiteral("e"), tdEnum},
                                                     {QStringLiteral("r"), tdRange},
                                                     {QStringLiteral("b"), tdBase}};
    // A typtype outside the table, such as the 'p' that a shell type has, returns false and leaves
    // Kind as it was. typeTextOf then writes the shell form.
    const auto it = kinds.constFind(TypType);
    if (it == kinds.constEnd())
        return false;
    Kind = *it;
    return true;
}

// The current row of a detail query of Kind into Details: composite and enum rows add up, the
// first row alone is a range's or base type's.
void addDetailRow(TkvQuery *Query, TkvTypeDetail Kind, TTypeDetails &Details)
{
    // The positions are those of the select lists in TypeQuerySQL, and the schema and name of the
    // bulk form lie behind them, so one function reads both forms.
    switch (Kind) {
    case tdComposite:
        Details.Attributes << TkvTypeAttribute{Query->AsString(1), Query->AsString(2), Query->AsString(3), Query->AsString(4)};
        break;
    case tdEnum:
        Details.Labels << Query->AsString(0);
        break;
    case tdRange:
        // Only the first row fills the record; a further row for the same type is ignored.
        if (!Details.HasRange)
            Details.Range = TkvRangeType{Query->AsString(0), Query->AsString(1), Query->AsString(2),
                                         Query->AsString(3), Query->AsString(4), Query->AsString(5)};
        Details.HasRange = true;
        break;
    case tdBase: {
        if (Details.HasBase)
            break;
        Details.HasBase = true;
        TkvBaseType &base = Details.Base;
        base.Input = Query->AsString(0);
        base.Output = Query->AsString(1);
        base.Receive = Query->AsString(2);
        base.Send = Query->AsString(3);
        base.TypmodIn = Query->AsString(4);
        base.TypmodOut = Query->AsString(5);
        base.Analyze = Query->AsString(6);
        base.Length = Query->AsString(7).toInt();
        base.ByValue = isTrue(Query->AsString(8));
        base.Align = Query->AsString(9);
        base.Storage = Query->AsString(10);
        base.Category = Query->AsString(11);
        base.Preferred = isTrue(Query->AsString(12));
        // The NULL test keeps a type without a default apart from one whose default is the empty
        // text, which BaseTypeText writes as DEFAULT = ''. AsString alone would not show the
        // difference.
        base.HasDefault = !Query->Value(13).isNull();
        base.Default = Query->AsString(13);
        base.Element = Query->AsString(14);
        base.Delimiter = Query->AsString(15);
        // typcollation is 0 for a type that takes no collation, so any other oid means COLLATABLE
        // = TRUE.
        base.Collatable = Query->AsString(16) != QLatin1String("0");
        break;
    }
    default:
        break;
    }
}

QStringList typeTextOf(const QString &TypType, const QString &QualifiedName, const TTypeDetails &Details)
{
    TkvTypeDetail kind = tdComposite;
    if (!detailOf(TypType, kind))
        return ShellTypeText(QualifiedName);
    switch (kind) {
    case tdComposite: {
        // The attributes' comments, as a table's columns' are written with it.
        QStringList lines = CompositeTypeText(QualifiedName, Details.Attributes);
        // Comments come after the complete CREATE with its ";", since they name attributes that
        // must exist by then. Attributes without a comment add no lines.
        for (const TkvTypeAttribute &a : Details.Attributes)
            lines << CommentText(QStringLiteral("COLUMN"), QualifiedName + QLatin1Char('.') + KvQuoteName(a.Name), a.Comment);
        return lines;
    }
    case tdEnum: return EnumTypeText(QualifiedName, Details.Labels);
    case tdRange: return RangeTypeText(QualifiedName, Details.Range);
    // detailOf has sent unknown letters away already, so the default branch is reached by base
    // types alone.
    default: return BaseTypeText(QualifiedName, Details.Base);
    }
}

QStringList typeText(TkvQuery *Query, const TkvUnitRequest &R, const QString &TypType, const QString &QualifiedName)
{
    TTypeDetails details;
    TkvTypeDetail kind = tdComposite;
    if (detailOf(TypType, kind)) {
        // This reuses the query that holds the unit's row and so ends that row: the caller has to
        // read everything it needs from it before it asks for the type's lines.
        openFor(Query, TypeQuerySQL(kind, R.Server), R);
        for (Query->First(); !Query->Eof(); Query->Next())
            addDetailRow(Query, kind, details);
    }
    return typeTextOf(TypType, QualifiedName, details);
}

} // namespace

// The lines of a type of that typtype letter and qualified name, once the unit's row is read.
using TTypeLines = std::function<QStringList(const QString &TypType, const QString &QualifiedName)>;

// The unit of the query's current row; a type's own lines come from TypeLines.
static TkvUnitSource unitFromRow(TkvQuery *Query, const TkvUnitRequest &R, const TTypeLines &TypeLines);

TkvUnitSource KvLoadUnitSource(TkvQuery *Query, const TkvUnitRequest &R)
{
    TkvUnitSource out;
    // The destructor closes the query on each way out, the early returns and exceptions included.
    struct CloseAfter {
        TkvQuery *q;
        ~CloseAfter() { q->Close(); }
    } closeAfter{Query};
    // The unit's text must not depend on the search path of the session that wrote it.
    const KvQualifiedNamesScope path(Query->Connection());
    const QString sql = SourceQuerySQL(R.ObjectType, R.Server);
    if (sql.isEmpty())
        return out;
    openFor(Query, sql, R);
    // No row, like an unknown kind before it, returns the record as created; the window recognises
    // this by Found and reports the unit as missing.
    if (Query->IsEmpty())
        return out;
    Query->First();
    // The lambda refers to R and Query, which is sound because unitFromRow calls it before it
    // returns and does not store it.
    return unitFromRow(Query, R, [Query, &R](const QString &TypType, const QString &QualifiedName) {
        return typeText(Query, R, TypType, QualifiedName);
    });
}

static TkvUnitSource unitFromRow(TkvQuery *Query, const TkvUnitRequest &R, const TTypeLines &TypeLines)
{
    TkvUnitSource out;
    out.Found = true;
    // The name follows the prefix the request chose, so the comment and privilege statements name
    // the object in the same way as the header of script output.
    const QString name = R.SchemaPrefix + KvQuoteName(R.Name);
    switch (R.ObjectType) {
    case otProcedure:
    case otFunction: {
        out.Oid = Query->AsString(0).toUInt();
        out.IdentityArgs = Query->AsString(3);
        out.Comment = Query->AsString(4);
        // The query delivers the privilege items in one text with a line break between them; empty
        // parts are dropped, so a NULL list gives an empty one.
        out.AclItems = Query->AsString(5).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        out.AclIsNull = isTrue(Query->AsString(6));
        out.Owner = Query->AsString(7);
        // Overloads share a name, so COMMENT, GRANT and REVOKE need the identity arguments to
        // reach this one: for example f(a integer).
        out.ObjectText = name + QLatin1Char('(') + out.IdentityArgs + QLatin1Char(')');
        if (R.ObjectType == otFunction || R.Server.NativeProcedures()) {
            out.KindWord = R.ObjectType == otFunction ? QStringLiteral("FUNCTION") : QStringLiteral("PROCEDURE");
            out.Lines = RoutineDefinitionText(Query->AsString(1), Query->AsString(2), R.SchemaPrefix, R.Script);
        } else {
            out.KindWord = QStringLiteral("PROCEDURE");
            // The arguments here come from position 10, the form with default values, and not from
            // the identity arguments at 3, which lack them.
            out.Lines = ProcedureSPLText(R.SchemaPrefix, R.Name, Query->AsString(10), isTrue(Query->AsString(9)),
                                         Query->AsString(8));
        }
        out.Lines << kEnd;
        break;
    }
    case otPackage:
        out.KindWord = QStringLiteral("PACKAGE");
        out.ObjectText = name;
        // The body of a package travels with its head although it is not part of the head's text;
        // the window saves it before the head is replaced.
        out.PackageBody = Query->AsString(1);
        out.Lines = PackageText(Query->AsString(0), R.SchemaPrefix, R.Name, false, R.Script) << kEnd;
        break;
    case otPackageBody:
        out.KindWord = QStringLiteral("PACKAGE BODY");
        out.ObjectText = name;
        out.Lines = PackageText(Query->AsString(1), R.SchemaPrefix, R.Name, true, R.Script) << kEnd;
        break;
    case otType: {
        out.KindWord = QStringLiteral("TYPE");
        out.ObjectText = name;
        out.DataType = Query->AsString(0);
        out.Oid = Query->AsString(1).toUInt();
        out.Comment = Query->AsString(3);
        out.AclItems = Query->AsString(4).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        out.AclIsNull = isTrue(Query->AsString(5));
        out.Owner = Query->AsString(6);
        // This has to stay the last use of the row, because for a single unit TypeLines opens the
        // detail query on the same Query object.
        out.Lines = TypeLines(out.DataType, name);
        break;
    }
    default:
        break;
    }
    // The comment belongs to the unit's text: a type made again keeps it.
    out.Lines << CommentText(out.KindWord, out.ObjectText, out.Comment);
    // The privileges come last, after the object and its comment, and only when asked for;
    // AclItems and AclIsNull are filled in either case, since the window needs them to recreate a
    // type.
    if (R.WithPrivileges)
        out.Lines << AclText(out.KindWord, out.ObjectText, out.Owner, out.AclItems, out.AclIsNull);
    return out;
}

// The units of many requests: Read fills one result per request while the catalogue path is
// pg_catalog alone; Query is closed afterwards in any case.
static QList<TkvUnitSource> loadMany(TkvQuery *Query, const QList<TkvUnitRequest> &Requests,
                                     const std::function<void(QList<TkvUnitSource> &)> &Read)
{
    // One entry per request is made up front. A request whose unit the server does not return
    // keeps its untouched entry, so the positions still match.
    QList<TkvUnitSource> out(Requests.size());
    if (Requests.isEmpty())
        return out;
    struct CloseAfter {
        TkvQuery *q;
        ~CloseAfter() { q->Close(); }
    } closeAfter{Query};
    // The unit's text must not depend on the search path of the session that wrote it.
    const KvQualifiedNamesScope path(Query->Connection());
    Read(out);
    return out;
}

QList<TkvUnitSource> KvLoadRoutineSources(TkvQuery *Query, const QList<TkvUnitRequest> &Requests)
{
    return loadMany(Query, Requests, [&](QList<TkvUnitSource> &out) {
        QStringList oids;
        // An oid can be requested more than once, so it maps to a list of positions. With the oids
        // 7, 9, 7 the entry for 7 holds 0 and 2, and its single row fills both results.
        QHash<quint32, QList<qsizetype>> at;
        for (qsizetype i = 0; i < Requests.size(); ++i) {
            oids << QString::number(Requests[i].Oid);
            at[Requests[i].Oid].append(i);
        }
        Query->Close();
        // The statement is built from the first request alone, so all requests of a call must
        // share one object kind and one server.
        Query->SetSQL(RoutinesQuerySQL(Requests.first().ObjectType, Requests.first().Server));
        Query->ParamByName(QStringLiteral("OIDS")).value = QString(QLatin1Char('{') + oids.join(QLatin1Char(',')) + QLatin1Char('}'));
        Query->Open();
        Query->FetchAll();
        for (Query->First(); !Query->Eof(); Query->Next())
            for (qsizetype i : at.value(Query->AsString(0).toUInt()))
                out[i] = unitFromRow(Query, Requests[i], {});
    });
}

QList<TkvUnitSource> KvLoadTypeSources(TkvQuery *Query, const QList<TkvUnitRequest> &Requests)
{
    return loadMany(Query, Requests, [&](QList<TkvUnitSource> &out) {
        // The separator keeps schema and name apart in the key. Without it the schema ab with the
        // type c and the schema a with the type bc would both be abc.
        const QChar sep(0x1f);
        QStringList schemas, names;
        QHash<QString, QList<qsizetype>> at;
        for (qsizetype i = 0; i < Requests.size(); ++i) {
            schemas << Requests[i].Schema;
            names << Requests[i].Name;
            at[Requests[i].Schema + sep + Requests[i].Name].append(i);
        }
        // The server is taken from the first request, so all requests must come from the same
        // connection.
        const TkvUnitServer server = Requests.first().Server;
        auto open = [&](const QString &SQL) {
            Query->Close();
            Query->SetSQL(SQL);
            // Both arrays are filled in the same loop, so position i of one belongs to position i
            // of the other; the statement pairs them with unnest.
            Query->ParamByName(QStringLiteral("SCHEMAS")).value = KvTextArrayValue(schemas);
            Query->ParamByName(QStringLiteral("OBJNAMES")).value = KvTextArrayValue(names);
            Query->Open();
            Query->FetchAll();
        };
        // Every kind's details first, each with one statement, then the types themselves.
        QHash<QString, TTypeDetails> details;
        for (TkvTypeDetail kind : {tdComposite, tdEnum, tdRange, tdBase}) {
            open(TypeQuerySQL(kind, server, true));
            // The schema and name are the last two columns of every bulk statement. An enum row
            // has three fields, so the keys start at 1; a base type's row has 19, so they start at
            // 17.
            const int keys = Query->FieldCount() - 2;
            // operator[] creates the type's entry with its first row, and later rows add to it, in
            // the attribute or label order the statement sorts by.
            for (Query->First(); !Query->Eof(); Query->Next())
                addDetailRow(Query, kind, details[Query->AsString(keys) + sep + Query->AsString(keys + 1)]);
        }
        // The types come last because the one query object cannot hold this result while detail
        // statements run. After this point no other statement is opened, so the loop can walk its
        // rows undisturbed.
        open(TypesQuerySQL(server));
        const int keys = Query->FieldCount() - 2;
        for (Query->First(); !Query->Eof(); Query->Next()) {
            const QString key = Query->AsString(keys) + sep + Query->AsString(keys + 1);
            // A type without detail rows, such as a shell type or an enum without labels, gets an
            // empty record here instead of a missing entry.
            const TTypeDetails own = details.value(key);
            for (qsizetype i : at.value(key))
                out[i] = unitFromRow(Query, Requests[i], [&own](const QString &TypType, const QString &QualifiedName) {
                    return typeTextOf(TypType, QualifiedName, own);
                });
        }
    });
}
