#include "kvsub_codeassist.h"

#include "kvsub_codeassist_cache.h"
#include "kvdb.h"
#include "kvdberror.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_catalogsql.h"
#include "kvsub_funcargs.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_sqlparse.h"
#include "kvsub_types.h"
#include "kvsub_typetext.h"
#include "kvdb_held.h"
#include "kvdb_savepoint.h"

#include <QScopeGuard>
#include <libpq-fe.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

TkvRoutineOfForm g_RoutineProvider;

// Statement text assembled piece by piece: every piece follows one blank, a "comma" piece a comma.
class TSqlText {
public:
    TSqlText &add(const QString &piece)
    {
        FText += QLatin1Char(' ') + piece;
        return *this;
    }
    TSqlText &comma(const QString &piece)
    {
        FText += QLatin1Char(',') + piece;
        return *this;
    }
    // The FROM and WHERE fragments of an object type code, then the schema test: A when the
    // WHERE fragment is not empty, W when it is.
    TSqlText &fragments(int code, int dbVer, bool pp, int serverVersion, const QString &a, const QString &w)
    {
        QString from, where;
        GetObjectListSQL(code, from, where, dbVer, pp, serverVersion);
        add(from);
        if (!where.isEmpty())
            add(where);
        if (!a.isEmpty() || !w.isEmpty())
            add(where.isEmpty() ? w : a);
        return *this;
    }
    QString text() const { return FText; }

private:
    QString FText;
};

const QString TblNspA = QStringLiteral("AND    TblNsp.nspname    =   :OWNER");
const QString TblNspW = QStringLiteral("WHERE  TblNsp.nspname    =   :OWNER");
const QString NA = QStringLiteral("AND    N.nspname   =   :OWNER");
const QString NW = QStringLiteral("WHERE  N.nspname   =   :OWNER");
const QString NmsA = QStringLiteral("AND    Nms.nspname   =   :OWNER");
const QString NmsW = QStringLiteral("WHERE  Nms.nspname   =   :OWNER");

QString ObjectsSQL(bool pp, int dbVer, int sv)
{
    TSqlText s;
    bool first = true;
    auto branch = [&](bool distinct, const QString &select, const QString &word, const QString &number, int code,
                      bool flag, const QString &a, const QString &w) {
        if (!first)
            s.add(QStringLiteral("UNION ALL"));
        first = false;
        if (distinct)
            s.add(QStringLiteral("SELECT DISTINCT"));
        s.add(select);
        if (word == QLatin1String("RULE"))
            s.comma(QStringLiteral("       '") + word + QStringLiteral("' AS ObjTyp"));
        else
            s.comma(QStringLiteral("       '") + word + QStringLiteral("'  AS ObjTyp"));
        s.comma(number);
        s.fragments(code, dbVer, flag, sv, a, w);
    };
    const QString tblA = QStringLiteral("AND    TblNsp.nspname    =   :OWNER");
    const QString tblW = QStringLiteral("WHERE  TblNsp.nspname    =   :OWNER");
    const QString nA = QStringLiteral("AND    N.nspname         =   :OWNER");
    const QString nW = QStringLiteral("WHERE  N.nspname         =   :OWNER");
    const QString nmsA = QStringLiteral("AND    Nms.nspname       =   :OWNER");
    const QString nmsW = QStringLiteral("WHERE  Nms.nspname       =   :OWNER");
    const QString rel = QStringLiteral("SELECT TblInf.relname    AS ObjNm");
    const QString crel = QStringLiteral("SELECT C.relname         AS ObjNm");
    const QString prc = QStringLiteral("       Prc.proname       AS ObjNm");
    branch(false, rel, QStringLiteral("TABLE"), QStringLiteral("       1                 AS ObjNo"), otTable, false, tblA, tblW);
    branch(false, rel, QStringLiteral("VIEW"), QStringLiteral("       2                 AS ObjNo"), otView, false, tblA, tblW);
    branch(false, crel, QStringLiteral("INDEX"), QStringLiteral("       3                 AS ObjNo"), otIndex, false, nA, nW);
    branch(true, prc, QStringLiteral("FUNCTION"), QStringLiteral("       4                 AS ObjNo"), otFunction, pp, nmsA, nmsW);
    // PostgreSQL's own procedures (from 11) are no functions in the fragments of a known
    // server, so they are listed as procedures, as on Advanced Server.
    if (pp || sv >= kvProcedureVersion)
        branch(true, prc, QStringLiteral("PROCEDURE"), QStringLiteral("       4                 AS ObjNo"), otProcedure, pp, nmsA, nmsW);
    if (pp) {
        branch(true, QStringLiteral("       pac.pkgname       AS ObjNm"), QStringLiteral("PACKAGE"),
               QStringLiteral("       4                 AS ObjNo"), otPackage, pp, nmsA, nmsW);
    }
    branch(false, QStringLiteral("SELECT T.typname         AS ObjNm"), QStringLiteral("TYPE"),
           QStringLiteral("       5                 AS ObjNo"), otType, false, nA, nW);
    branch(true, QStringLiteral("       TrgInf.tgname     AS ObjNm"), QStringLiteral("TRIGGER"),
           QStringLiteral("       6                 AS ObjNo"), otTrigger, false,
           QStringLiteral("AND    (TblShe.schemaname = :OWNER OR VieShe.schemaname = :OWNER)"),
           QStringLiteral("WHERE  (TblShe.schemaname = :OWNER OR VieShe.schemaname = :OWNER)"));
    branch(false, crel, QStringLiteral("SEQUENCE"), QStringLiteral("       7                 AS ObjNo"), otSequence, false, nA, nW);
    branch(false, QStringLiteral("SELECT ConInf.conname    AS ObjNm"), QStringLiteral("CONSTRAINT"),
           QStringLiteral("       8                 AS ObjNo"), otConstraint, false,
           QStringLiteral("AND    ConNsp.nspname    =   :OWNER"), QStringLiteral("WHERE  ConNsp.nspname    =   :OWNER"));
    branch(true, QStringLiteral("       r.rulename        AS ObjNm"), QStringLiteral("RULE"),
           QStringLiteral("       9                 AS ObjNo"), otRule, false,
           QStringLiteral("AND    ns.nspname        =   :OWNER"), QStringLiteral("WHERE  ns.nspname        =   :OWNER"));
    if (dbVer >= 90300)
        branch(false, rel, QStringLiteral("MATERIALIZED VIEW"), QStringLiteral("       10                AS ObjNo"), otMView,
               false, tblA, tblW);
    if (dbVer >= 90400)
        branch(true, prc, QStringLiteral("AGGREGATE"), QStringLiteral("       11                AS ObjNo"), otAggregate,
               false, nmsA, nmsW);
    if (pp) {
        branch(true, QStringLiteral("       Syn.synname       AS ObjNm"), QStringLiteral("SYNONYM"),
               QStringLiteral("       14                AS ObjNo"), otSynonym, false, nmsA, nmsW);
        branch(true, QStringLiteral("       Lnk.lnkname       AS ObjNm"), QStringLiteral("DBLINK"),
               QStringLiteral("       15                AS ObjNo"), otDBLink, pp,
               QStringLiteral("AND    Nsp.nspname       =   :OWNER"), QStringLiteral("WHERE  Nsp.nspname       =   :OWNER"));
    }
    s.add(QStringLiteral("ORDER")).add(QStringLiteral("BY     ObjNo")).comma(QStringLiteral("       ObjNm"));
    return s.text();
}

QString ColumnsSQL(int dbVer, int sv)
{
    TSqlText s;
    s.add(QStringLiteral("SELECT Col.column_name"))
        .comma(QStringLiteral("       Typ.typname"))
        .comma(QStringLiteral("       Col.character_maximum_length"))
        .comma(QStringLiteral("       Col.numeric_precision"))
        .comma(QStringLiteral("       Col.numeric_scale"))
        .comma(QStringLiteral("       Col.column_default"))
        .comma(QStringLiteral("       Dsc.description"))
        .comma(QStringLiteral("       Att.attnum    AS ORDNO"))
        .add(QStringLiteral("FROM   information_schema.columns  AS Col"))
        .add(QStringLiteral("LEFT JOIN pg_namespace   AS Nms"))
        .add(QStringLiteral(" ON  Col.table_schema    =   Nms.nspname"))
        .add(QStringLiteral("LEFT JOIN pg_class       AS Cls"))
        .add(QStringLiteral(" ON  Col.table_name      =   Cls.relname"))
        .add(QStringLiteral(" AND Nms.oid             =   Cls.relnamespace"))
        .add(QStringLiteral("LEFT JOIN pg_description AS Dsc"))
        .add(QStringLiteral(" ON  Cls.oid             =   Dsc.objoid"))
        .add(QStringLiteral(" AND Col.ordinal_position  =   Dsc.objsubid"))
        .add(QStringLiteral("LEFT JOIN pg_attribute   AS Att"))
        .add(QStringLiteral(" ON  Cls.oid             =   Att.attrelid"))
        .add(QStringLiteral(" AND Col.column_name     =   Att.attname"))
        .add(QStringLiteral("LEFT JOIN pg_type        AS Typ"))
        .add(QStringLiteral(" ON  Att.atttypid        =   Typ.oid"))
        .add(QStringLiteral("WHERE  ("))
        .add(QStringLiteral("             Cls.relkind =   'r'"))
        .add(QStringLiteral("         OR  Cls.relkind =   'v'"));
    // Partitioned and foreign tables have columns to complete as well; the base list (unknown
    // version) knows only plain tables and views.
    if (sv >= kvPartitionedTableVersion)
        s.add(QStringLiteral("         OR  Cls.relkind =   'p'")).add(QStringLiteral("         OR  Cls.relkind =   'f'"));
    s.add(QStringLiteral("       )"))
        .add(QStringLiteral("AND    Col.table_schema  =   :OWNER"))
        .add(QStringLiteral("AND    Col.table_name    =   :TBLNM"))
        .add(QStringLiteral("AND    Att.attnum        >   0"))
        .add(QStringLiteral("AND    Att.attisdropped  =   False"));
    if (dbVer >= 90300) {
        // The information schema has no materialized views: their columns come from the
        // catalogue, with the type name and sizes as the information schema gives those of a
        // table (a size of 0 would read as character varying(0)).
        s.add(QStringLiteral("UNION ALL"))
            .add(QStringLiteral("SELECT Att2.attname"))
            .comma(QStringLiteral("       Typ2.typname"))
            .comma(QStringLiteral("       information_schema._pg_char_max_length(information_schema._pg_truetypid(Att2.*, Typ2.*),"
                                  " information_schema._pg_truetypmod(Att2.*, Typ2.*))"))
            .comma(QStringLiteral("       information_schema._pg_numeric_precision(information_schema._pg_truetypid(Att2.*, Typ2.*),"
                                  " information_schema._pg_truetypmod(Att2.*, Typ2.*))"))
            .comma(QStringLiteral("       information_schema._pg_numeric_scale(information_schema._pg_truetypid(Att2.*, Typ2.*),"
                                  " information_schema._pg_truetypmod(Att2.*, Typ2.*))"))
            .comma(QStringLiteral("       NULL"))
            .comma(QStringLiteral("       ''"))
            .comma(QStringLiteral("       Att2.attnum       AS ORDNO"))
            .add(QStringLiteral("FROM   pg_class          AS Cls2"))
            .add(QStringLiteral("LEFT JOIN pg_namespace   AS Nms2"))
            .add(QStringLiteral(" ON  Cls2.relnamespace   =   Nms2.oid"))
            .add(QStringLiteral("LEFT JOIN pg_attribute   AS Att2"))
            .add(QStringLiteral(" ON  Cls2.oid            =   Att2.attrelid"))
            .add(QStringLiteral("LEFT JOIN pg_type        AS Typ2"))
            .add(QStringLiteral(" ON  Att2.atttypid       =   Typ2.oid"))
            .add(QStringLiteral("LEFT JOIN pg_description AS Dsc2"))
            .add(QStringLiteral(" ON  Cls2.oid            =   Dsc2.objoid"))
            .add(QStringLiteral(" AND Att2.attnum         =   Dsc2.objsubid"))
            .add(QStringLiteral("WHERE  Cls2.relkind      =   'm'"))
            .add(QStringLiteral("AND    Nms2.nspname      =   :OWNER"))
            .add(QStringLiteral("AND    Cls2.relname      =   :TBLNM"))
            .add(QStringLiteral("AND    Att2.attnum       >   0"))
            .add(QStringLiteral("AND    Att2.attisdropped =   False"));
    }
    s.add(QStringLiteral("ORDER")).add(QStringLiteral("BY     ORDNO"));
    return s.text();
}

QString PrimaryKeySQL()
{
    TSqlText s;
    s.add(QStringLiteral("SELECT Att.attname"))
        .add(QStringLiteral("FROM   pg_constraint     AS Con"))
        .add(QStringLiteral("LEFT JOIN pg_namespace   AS Nms"))
        .add(QStringLiteral(" ON  Con.connamespace    =   Nms.oid"))
        .add(QStringLiteral("LEFT JOIN pg_class       AS Cls"))
        .add(QStringLiteral(" ON  Con.conindid        =   Cls.oid"))
        .add(QStringLiteral("LEFT JOIN pg_attribute   AS Att"))
        .add(QStringLiteral(" ON  Cls.oid             =   Att.attrelid"))
        .add(QStringLiteral("LEFT JOIN pg_class       AS Cls2"))
        .add(QStringLiteral(" ON  Con.conrelid        =   Cls2.oid"))
        .add(QStringLiteral("WHERE  Con.contype\t\t\t  =\t'p'"))
        .add(QStringLiteral("AND    Att.attnum        > 0"))
        .add(QStringLiteral("AND    Nms.nspname       =   :OWNER"))
        .add(QStringLiteral("AND    Cls2.relname      =   :TBLNM"))
        .add(QStringLiteral("ORDER"))
        .add(QStringLiteral("BY     Cls2.relname"))
        .comma(QStringLiteral("       Att.attnum"));
    return s.text();
}

// One short row that changes whenever what the popup lists of a table's columns can change in
// another session: the table, its columns' names, types (their names and schemas too: a type
// renamed shows under its new name) and order, its primary key (a digest of
// them: a wide table's list would be long). Empty when there is no such table. sha256 rather
// than md5, which a server in FIPS mode refuses; the digest is of the UTF-8 bytes (textsend gives
// them in the session's set, and fails on a name that set cannot hold).
QString ColumnsStampSQL()
{
    return QStringLiteral(
        "SELECT Cls.oid::pg_catalog.text || ' ' || pg_catalog.sha256(pg_catalog.convert_to(pg_catalog.string_agg("
        "Att.attnum::pg_catalog.text || ' ' || Att.attname::pg_catalog.text || ' ' || Att.atttypid::pg_catalog.text"
        " || ' ' || Att.atttypmod::pg_catalog.text || ' ' || Typ.typnamespace::pg_catalog.text || ' ' ||"
        " Typ.typname::pg_catalog.text, ',' ORDER BY Att.attnum)"
        " || ' ' || COALESCE((SELECT Con.conkey::pg_catalog.text FROM pg_catalog.pg_constraint AS Con"
        " WHERE Con.conrelid = Cls.oid AND Con.contype = 'p'), ''), 'UTF8'))::pg_catalog.text"
        " FROM pg_catalog.pg_class AS Cls"
        " JOIN pg_catalog.pg_namespace AS Nms ON Nms.oid = Cls.relnamespace"
        " JOIN pg_catalog.pg_attribute AS Att ON Att.attrelid = Cls.oid AND Att.attnum > 0 AND NOT Att.attisdropped"
        " JOIN pg_catalog.pg_type AS Typ ON Typ.oid = Att.atttypid"
        " WHERE Nms.nspname = :OWNER AND Cls.relname = :TBLNM"
        " GROUP BY Cls.oid");
}

// One short row that changes whenever the object list of a schema can change in another session:
// for each catalogue the list reads, how many of the schema's rows it holds, the sum of their oids
// (an object made or dropped) and of their row versions (one renamed or altered). Empty when
// there is no such schema.
QString ObjectsStampSQL()
{
    const auto part = [](const QString &From, const QString &Alias, const QString &Where) {
        return QStringLiteral("(SELECT pg_catalog.count(*)::pg_catalog.text || '/' || COALESCE(pg_catalog.sum(%1.oid::"
                              "pg_catalog.int8), 0)::pg_catalog.text || '/' || COALESCE(pg_catalog.sum(%1.xmin::"
                              "pg_catalog.text::pg_catalog.int8), 0)::pg_catalog.text FROM %2 WHERE %3)")
            .arg(Alias, From, Where);
    };
    const QString ofTable = QStringLiteral(" JOIN pg_catalog.pg_class AS R ON R.oid = %1");
    return QStringLiteral("SELECT pg_catalog.concat_ws(' ', ") +
           QStringList{part(QStringLiteral("pg_catalog.pg_class AS C"), QStringLiteral("C"),
                            QStringLiteral("C.relnamespace = Nms.oid")),
                       part(QStringLiteral("pg_catalog.pg_proc AS P"), QStringLiteral("P"),
                            QStringLiteral("P.pronamespace = Nms.oid")),
                       part(QStringLiteral("pg_catalog.pg_type AS T"), QStringLiteral("T"),
                            QStringLiteral("T.typnamespace = Nms.oid")),
                       part(QStringLiteral("pg_catalog.pg_constraint AS K"), QStringLiteral("K"),
                            QStringLiteral("K.connamespace = Nms.oid")),
                       part(QStringLiteral("pg_catalog.pg_trigger AS G") + ofTable.arg(QStringLiteral("G.tgrelid")),
                            QStringLiteral("G"), QStringLiteral("R.relnamespace = Nms.oid")),
                       part(QStringLiteral("pg_catalog.pg_rewrite AS W") + ofTable.arg(QStringLiteral("W.ev_class")),
                            QStringLiteral("W"), QStringLiteral("R.relnamespace = Nms.oid"))}
               .join(QStringLiteral(", ")) +
           QStringLiteral(") FROM pg_catalog.pg_namespace AS Nms WHERE Nms.nspname = :OWNER");
}

// One short row that changes whenever what the look-ups can say of some names may have changed in
// another session, or through a function this one called: the rows of the schemas named :SCHEMAS
// (the window's schema and the schema a first part may name, a schema of that name itself) and,
// in those schemas, the rows of every catalogue the look-ups read whose name is one of :NAMES.
// Each row with its object id, row version and place (a row changed in the transaction that made
// it keeps its version but not its place). Both parameters are array texts (ArrayText).
QString NamesStampSQL()
{
    const auto part = [](const QString &Kind, const QString &From, const QString &Alias, const QString &Where) {
        return QStringLiteral(" UNION ALL SELECT '%1', %2.oid, %2.xmin::pg_catalog.text, %2.ctid::pg_catalog.text"
                              " FROM %3 WHERE %4")
            .arg(Kind, Alias, From, Where);
    };
    const QString inNsp = QStringLiteral(" IN (SELECT Nsp.oid FROM Nsp)");
    const QString inNm = QStringLiteral(" IN (SELECT Nm.n FROM Nm)");
    return QStringLiteral("WITH Nsp AS (SELECT N.oid, N.xmin, N.ctid FROM pg_catalog.pg_namespace AS N"
                          " WHERE N.nspname = ANY (:SCHEMAS::pg_catalog.name[])),"
                          " Nm AS (SELECT pg_catalog.unnest(:NAMES::pg_catalog.name[]) AS n),"
                          " Rws (k, oid, v, p) AS (SELECT 'n'::pg_catalog.text, Nsp.oid, Nsp.xmin::pg_catalog.text,"
                          " Nsp.ctid::pg_catalog.text FROM Nsp") +
           part(QStringLiteral("c"), QStringLiteral("pg_catalog.pg_class AS C"), QStringLiteral("C"),
                QStringLiteral("C.relnamespace") + inNsp + QStringLiteral(" AND C.relname") + inNm) +
           part(QStringLiteral("p"), QStringLiteral("pg_catalog.pg_proc AS P"), QStringLiteral("P"),
                QStringLiteral("P.pronamespace") + inNsp + QStringLiteral(" AND P.proname") + inNm) +
           part(QStringLiteral("t"), QStringLiteral("pg_catalog.pg_type AS T"), QStringLiteral("T"),
                QStringLiteral("T.typnamespace") + inNsp + QStringLiteral(" AND T.typname") + inNm) +
           part(QStringLiteral("k"), QStringLiteral("pg_catalog.pg_constraint AS K"), QStringLiteral("K"),
                QStringLiteral("K.connamespace") + inNsp + QStringLiteral(" AND K.conname") + inNm) +
           part(QStringLiteral("g"),
                QStringLiteral("pg_catalog.pg_trigger AS G JOIN pg_catalog.pg_class AS GR ON GR.oid = G.tgrelid"),
                QStringLiteral("G"), QStringLiteral("GR.relnamespace") + inNsp + QStringLiteral(" AND G.tgname") + inNm) +
           part(QStringLiteral("w"),
                QStringLiteral("pg_catalog.pg_rewrite AS W JOIN pg_catalog.pg_class AS WR ON WR.oid = W.ev_class"),
                QStringLiteral("W"), QStringLiteral("WR.relnamespace") + inNsp + QStringLiteral(" AND W.rulename") + inNm) +
           QStringLiteral(") SELECT COALESCE(pg_catalog.string_agg(Rws.k || Rws.oid::pg_catalog.text || '/' || Rws.v ||"
                          " '/' || Rws.p, ' ' ORDER BY Rws.k, Rws.oid), '') FROM Rws");
}

// The text of an array of names for a parameter cast to an array type.
QString ArrayText(const QStringList &Names)
{
    QStringList quoted;
    for (QString n : Names) {
        n.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        n.replace(QLatin1Char('"'), QStringLiteral("\\\""));
        quoted << QLatin1Char('"') + n + QLatin1Char('"');
    }
    return QLatin1Char('{') + quoted.join(QLatin1Char(',')) + QLatin1Char('}');
}

// Runs a stamp statement with its parameters in order of appearance: its values, empty when it
// found no row.
QStringList ReadStamps(TkvConnection *c, const QString &sql, const QStringList &values)
{
    TkvQuery q;
    q.SetConnection(c);
    q.SetReadOnly(true);
    q.SetParamCreate(true);
    q.SetSQL(sql);
    for (int i = 0; i < q.ParamCount() && i < values.size(); ++i)
        q.Param(i).value = values[i];
    TkvSavepoint keepTransaction(c); // a failed look-up leaves an open transaction usable
    q.Open();
    QStringList out;
    if (!q.IsEmpty())
        for (int i = 0; i < q.FieldCount(); ++i)
            out << q.AsString(i);
    return out;
}

// A stamp statement's one value, empty when it found no row.
QString ReadStamp(TkvConnection *c, const QString &sql, const QStringList &values)
{
    const QStringList v = ReadStamps(c, sql, values);
    return v.isEmpty() ? QString() : v.first();
}

// Inside a transaction block of the user's that a failed statement has aborted: the server
// answers every statement with an error until the block ends, so completion sends none and offers
// what it remembers, unchecked.
bool InFailedBlock(const TkvConnection *c)
{
    return c && c->Connected() && !c->InReading() && PQtransactionStatus(c->Handle()) == PQTRANS_INERROR;
}

// Opens a list statement, its parameters given by Bind, and reads all its rows. A row holding a
// text the session's character set cannot hold (a name of an emoji on a connection in EUC_JP)
// fails the whole statement: the list is then read again without such rows, in the order OrderBy
// (columns of the list), and offers the rest. A failed read leaves an open transaction usable.
// The number of rows left out.
int OpenList(TkvQuery *Query, const QString &SQL, const QString &OrderBy, const std::function<void(TkvQuery *)> &Bind)
{
    const auto open = [&](const QString &Text) {
        Query->Close();
        Query->SetParamCreate(true);
        Query->SetSQL(Text);
        Bind(Query);
        TkvSavepoint keepTransaction(Query->Connection());
        Query->Open();
        Query->FetchAll();
    };
    std::optional<EkvDBError> refused;
    try {
        open(SQL);
        return 0;
    } catch (const EkvDBError &e) {
        if (e.sqlState != QLatin1String("22P05"))
            throw;
        refused = e;
    }
    // The rows' texts as the hexadecimal digits of their UTF-8 bytes, which any set carries.
    const QString rowText = QStringLiteral("pg_catalog.encode(pg_catalog.convert_to(L::pg_catalog.text, 'UTF8'), 'hex')");
    open(QStringLiteral("SELECT ") + rowText + QStringLiteral(" FROM (") + SQL + QStringLiteral(") AS L"));
    QStringList left;
    for (Query->First(); !Query->Eof(); Query->Next()) {
        const QString row = Query->AsString(0);
        if (!KvClientSetHolds(Query->Connection(), QByteArray::fromHex(row.toLatin1())))
            left << QLatin1Char('\'') + row + QLatin1Char('\'');
    }
    Query->Close();
    if (left.isEmpty())
        throw *refused;
    open(QStringLiteral("SELECT L.* FROM (") + SQL + QStringLiteral(") AS L WHERE ") + rowText +
         QStringLiteral(" NOT IN (") + left.join(QLatin1Char(',')) + QStringLiteral(") ORDER BY ") + OrderBy);
    return int(left.size());
}

// How the look-ups of one popup are answered.
struct TLookupWay {
    enum {
        Usual,  // from memory when remembered (a "no row" only when negative), else from the server
        Memory, // only what was read under the check of epoch; a look-up not remembered sets missing
        Fresh,  // from the server, remembered under the check of epoch
    } mode = Usual;
    quint64 epoch = 0;
    bool negative = true;
    bool remembered = false; // a remembered "no row" was taken
    bool missing = false;
};

// Runs a lookup statement with its parameters in order of appearance; whether it returned a row.
// The answer is remembered for the query's connection until its catalogue can have changed.
// Unchecked (a failed block): no statement runs, an answer not remembered is "no row".
bool LookupHasRow(TkvQuery *q, int kind, const QString &sql, const QStringList &values, bool Unchecked,
                  TLookupWay &Way)
{
    if (sql.isEmpty())
        return false;
    TkvCodeAssistCache &cache = TkvCodeAssistCache::Instance();
    if (Way.mode != TLookupWay::Fresh) {
        const bool memory = Way.mode == TLookupWay::Memory;
        if (const std::optional<bool> known = cache.Found(q->Connection(), kind, sql, values, Unchecked,
                                                          memory || Way.negative, memory ? Way.epoch : 0)) {
            if (!*known)
                Way.remembered = true;
            return *known;
        }
        if (memory)
            Way.missing = true;
        if (Unchecked || memory)
            return false;
    }
    q->Close();
    q->SetParamCreate(true);
    q->SetSQL(sql);
    for (int i = 0; i < q->ParamCount() && i < values.size(); ++i)
        q->Param(i).value = values[i];
    TkvSavepoint keepTransaction(q->Connection()); // a failed look-up leaves an open transaction usable
    q->Open();
    const bool found = !q->IsEmpty();
    q->Close();
    cache.SetFound(q->Connection(), kind, sql, values, found, Way.mode == TLookupWay::Fresh ? Way.epoch : 0);
    return found;
}

// The cache's kind for a routine's own arguments, beside the lookup kinds 0..18, and for the
// check of the look-ups' answers on the typed names.
constexpr int kcArguments = 100;
constexpr int kcNames = 101;

struct TPart {
    QString name; // as typed, a quoted name without its quotes (after the lookups: the name the catalogue knows)
    int code = -1;
    bool quoted = false; // typed in double quotes: the name is exactly that
};

// The schema and the name of a table as the statement writes it (quoted parts exactly, others
// folded to lower case as the server folds them); a name without a schema is in Schema.
void SplitTableName(const QString &Text, const QString &Schema, QString *Owner, QString *Table)
{
    QString text = Text;
    if (text.endsWith(QLatin1Char(';')))
        text.chop(1);
    const QStringList parts = KvDottedParts(text);
    *Table = NormalizeIdent(parts.last());
    *Owner = parts.size() > 1 ? NormalizeIdent(parts[parts.size() - 2]) : Schema;
}

// The image of a kind word of the object list.
int ImageOfKind(const QString &word)
{
    static const QHash<QString, int> images = {
        {QStringLiteral("TABLE"), otTable},       {QStringLiteral("VIEW"), otView},
        {QStringLiteral("INDEX"), otIndex},       {QStringLiteral("FUNCTION"), otFunction},
        {QStringLiteral("TYPE"), otType},         {QStringLiteral("TRIGGER"), otTrigger},
        {QStringLiteral("SEQUENCE"), otSequence}, {QStringLiteral("CONSTRAINT"), otConstraint},
        {QStringLiteral("RULE"), otRule},         {QStringLiteral("MATERIALIZED VIEW"), otMView},
        {QStringLiteral("AGGREGATE"), otAggregate}, {QStringLiteral("PROCEDURE"), otProcedure},
        {QStringLiteral("PACKAGE"), otPackage},   {QStringLiteral("SYNONYM"), otSynonym},
        {QStringLiteral("DBLINK"), otDBLink},
    };
    return images.value(word, -1);
}

} // namespace

void SetCodeAssistRoutineProvider(TkvRoutineOfForm Provider)
{
    g_RoutineProvider = std::move(Provider);
}

void DropCodeAssistCache(TkvConnection *Connection)
{
    TkvCodeAssistCache::Instance().Drop(Connection);
}

QString NormalizeIdent(const QString &Name)
{
    QString n = Name;
    if (n.endsWith(QLatin1Char(';')))
        n.chop(1);
    if (n.startsWith(QLatin1Char('"')))
        return ExtractQuotedIdent(n);
    return n.toLower();
}

QString CodeAssistSQL(int Kind, bool PostgresPlus, int DBVer, int ServerVersion)
{
    const int sv = ServerVersion;
    TSqlText s;
    switch (Kind) {
    case 0:
        s.add(QStringLiteral("SELECT TblInf.relname"))
            .fragments(otTable, DBVer, false, sv, TblNspA, TblNspW)
            .add(QStringLiteral("AND    TblInf.relname    =   :TBLNM"));
        break;
    case 1:
        s.add(QStringLiteral("SELECT TblInf.relname"))
            .fragments(otView, DBVer, false, sv, TblNspA, TblNspW)
            .add(QStringLiteral("AND    TblInf.relname    =   :VIWNM"));
        break;
    case 2:
        s.add(QStringLiteral("SELECT nspname"))
            .add(QStringLiteral("FROM   pg_namespace"))
            .add(QStringLiteral("WHERE  ("))
            .add(QStringLiteral("             NOT(nspname LIKE 'pg_%')"))
            .add(QStringLiteral("         OR  nspname = 'pg_catalog'"))
            .add(QStringLiteral("       )"))
            .add(QStringLiteral("AND    nspname           =   :SCHNM"));
        break;
    case 3:
        s.add(QStringLiteral("SELECT C.relname"))
            .fragments(otIndex, DBVer, false, sv, NA, NW)
            .add(QStringLiteral("AND    C.relname   =   :IDXNM"));
        break;
    case 4:
        s.add(QStringLiteral("SELECT DISTINCT"))
            .add(QStringLiteral("       Prc.proname"))
            .fragments(otFunction, DBVer, PostgresPlus, sv, NmsA, NmsW)
            .add(QStringLiteral("AND    Prc.proname   =   :FNCNM"));
        break;
    case 5:
        s.add(QStringLiteral("SELECT T.typname"))
            .fragments(otType, DBVer, false, sv, NA, NW)
            .add(QStringLiteral("AND    T.typname   =   :TYPNM"));
        break;
    case 6:
        s.add(QStringLiteral("SELECT DISTINCT"))
            .add(QStringLiteral("       TrgInf.tgname"))
            .fragments(otTrigger, DBVer, false, sv, QStringLiteral("AND    ("), QStringLiteral("WHERE  ("))
            .add(QStringLiteral("             TblShe.schemaname   =   :OWNER"))
            .add(QStringLiteral("         OR  VieShe.schemaname   =   :OWNER"))
            .add(QStringLiteral("       )"))
            .add(QStringLiteral("AND    TrgInf.tgname   =   :TRGNM"));
        break;
    case 7:
        s.add(QStringLiteral("SELECT C.relname"))
            .fragments(otSequence, DBVer, false, sv, NA, NW)
            .add(QStringLiteral("AND    C.relname   =   :SEQNM"));
        break;
    case 8:
        s.add(QStringLiteral("SELECT ConInf.conname"))
            .fragments(otConstraint, DBVer, false, sv, QStringLiteral("AND    ConNsp.nspname    =   :OWNER"),
                       QStringLiteral("WHERE  ConNsp.nspname    =   :OWNER"))
            .add(QStringLiteral("AND    ConInf.conname    =   :CONNM"));
        break;
    case 9:
        s.add(QStringLiteral("SELECT DISTINCT"))
            .add(QStringLiteral("       r.rulename"))
            .fragments(otRule, DBVer, false, sv, QStringLiteral("AND    ns.nspname    =   :OWNER"),
                       QStringLiteral("WHERE  ns.nspname    =   :OWNER"))
            .add(QStringLiteral("AND    r.rulename    =   :RULENM"));
        break;
    case 10:
        s.add(QStringLiteral("SELECT TblInf.relname"))
            .fragments(otMView, DBVer, false, sv, TblNspA, TblNspW)
            .add(QStringLiteral("AND    TblInf.relname    =   :MVIWNM"));
        break;
    case 11:
        s.add(QStringLiteral("SELECT DISTINCT"))
            .add(QStringLiteral("       Prc.proname"))
            .fragments(otAggregate, DBVer, false, sv, NmsA, NmsW)
            .add(QStringLiteral("AND    Prc.proname   =   :AGRGNM"));
        break;
    case 12:
        if (!PostgresPlus)
            return QString();
        s.add(QStringLiteral("SELECT DISTINCT"))
            .add(QStringLiteral("       Prc.proname"))
            .fragments(otProcedure, DBVer, PostgresPlus, sv, NmsA, NmsW)
            .add(QStringLiteral("AND    Prc.proname   =   :FNCNM"));
        break;
    case 13:
        if (!PostgresPlus)
            return QString();
        s.add(QStringLiteral("SELECT DISTINCT"))
            .add(QStringLiteral("       pac.pkgname"))
            .fragments(otPackage, DBVer, PostgresPlus, sv, NmsA, NmsW)
            .add(QStringLiteral("AND    pac.pkgname   =   :FNCNM"));
        break;
    case 14:
        if (!PostgresPlus)
            return QString();
        s.add(QStringLiteral("SELECT DISTINCT"))
            .add(QStringLiteral("       Syn.synname"))
            .fragments(otSynonym, DBVer, false, sv, NmsA, NmsW)
            .add(QStringLiteral("AND    Syn.synname   =   :SYNNM"));
        break;
    case 15:
        if (!PostgresPlus)
            return QString();
        s.add(QStringLiteral("SELECT DISTINCT"))
            .add(QStringLiteral("       Lnk.lnkname"))
            .fragments(otDBLink, DBVer, false, sv, QStringLiteral("AND    Nsp.nspname   =   :OWNER"),
                       QStringLiteral("WHERE  Nsp.nspname   =   :OWNER"))
            .add(QStringLiteral("AND    Lnk.lnkname   =   :SYNNM"));
        break;
    case 16:
        return ObjectsSQL(PostgresPlus, DBVer, sv);
    case 17:
        return ColumnsSQL(DBVer, sv);
    case 18:
        return PrimaryKeySQL();
    default:
        return QString();
    }
    return s.text();
}

namespace {
void doShowCodeAssist(TkvCodeAssistTarget *Editor, QObject *Form, TkvQuery *Query, const QString &Schema,
                      int DBVer, bool PostgresPlus, int X, int Y, int ServerVersion);
}

void ShowCodeAssist(TkvCodeAssistTarget *Editor, QObject *Form, TkvQuery *Query, const QString &Schema,
                    int DBVer, bool PostgresPlus, int X, int Y, int ServerVersion)
{
    if (!Option.CodeAssist || !Editor || !Query || Editor->CodeAssistOpen())
        return;
    // The look-ups only read: their rows need no key of the catalogue's tables looked up.
    const bool readOnly = Query->ReadOnly();
    Query->SetReadOnly(true);
    const auto restoreReadOnly = qScopeGuard([&] { Query->SetReadOnly(readOnly); });
    try {
        doShowCodeAssist(Editor, Form, Query, Schema, DBVer, PostgresPlus, X, Y, ServerVersion);
    } catch (const EkvDBError &e) {
        Query->Close();
        Editor->CloseCodeAssist();
        KvShowError(e, MB_ICONERROR);
    }
}

namespace {
void doShowCodeAssist(TkvCodeAssistTarget *Editor, QObject *Form, TkvQuery *Query, const QString &Schema,
                      int DBVer, bool PostgresPlus, int X, int Y, int ServerVersion)
{

    QString word = Editor->GetCodeAssistToken();
    if (!word.isEmpty() && word.count(QLatin1Char('.')) == word.size())
        return;
    bool hasPrefix = true;
    if (word.endsWith(QLatin1Char('.'))) {
        word.chop(1);
        hasPrefix = false;
    }
    // A quoted part (the token keeps its quotes) may hold periods of its own.
    const QStringList names = KvDottedParts(word);
    if (names.size() > 4)
        return;

    QList<TPart> parts;
    for (const QString &n : names) {
        if (IsQuotedIdent(n))
            parts.append(TPart{KvTypedName(n), -1, true});
        else
            parts.append(TPart{n, -1, false});
    }

    TkvConnection *conn = Query->Connection();
    const bool unchecked = InFailedBlock(conn);
    QString aliasOwner, aliasTable; // the table an alias stands for
    // The look-ups' answers on the typed names are remembered with a stamp of the catalogue rows
    // those names could be (read before the look-ups: a name made while they run makes the next
    // stamp differ): another session, or a function this one called, may make or drop one, which
    // moves no generation of this connection. Asked again while the stamp holds, they serve.
    // Advanced Server's own kinds are in catalogues the stamp does not read: there a name nothing
    // was found for is asked again in full, as where no stamp can be read.
    TLookupWay way;
    auto lookup = [&](int kind, const QString &owner, const QString &name) {
        return LookupHasRow(Query, kind, CodeAssistSQL(kind, PostgresPlus, DBVer, ServerVersion), {owner, name},
                            unchecked, way);
    };
    // Finds what each part is; false when one is nothing known.
    auto resolve = [&]() -> bool {
        for (int i = 0; i < parts.size(); ++i) {
            TPart &part = parts[i];
            if (i == parts.size() - 1 && hasPrefix) {
                part.code = capPrefix;
                break;
            }
            way.negative = true;
            way.remembered = false;
            const TPart typedPart = part;
            for (;;) {
                const QString owner = i == 0 ? Schema : parts[0].name;
                // A name typed without quotes is folded to lower case by the server, so that form is
                // tried first (X. beside a table "X" still means x); the typed form after it finds a name
                // created in quotes with capitals where nothing of the folded name stands. A name typed
                // in quotes is exactly that name.
                QStringList forms{part.name};
                if (!part.quoted && part.name.toLower() != part.name)
                    forms.prepend(part.name.toLower());
                for (const QString &form : forms) {
                    auto found = [&](int code) {
                        part.code = code;
                        part.name = form;
                        return true;
                    };
                    if (lookup(0, owner, form) && found(capRelation))
                        break;
                    if (lookup(1, owner, form) && found(capRelation))
                        break;
                    if (i == 0 && form == forms.first()) {
                        // The aliases of the statement in the editor.
                        QStringList lines = Editor->CodeAssistText().split(QLatin1Char('\n'));
                        for (QString &l : lines)
                            if (l.endsWith(QLatin1Char('\r')))
                                l.chop(1);
                        StripSQLComments(lines, false);
                        TkvParseList items, tables, orderBy;
                        QStringList where, groupBy, having;
                        QString viewName;
                        try {
                            ParseSQL(lines.join(QLatin1Char('\n')), items, tables, orderBy, where, groupBy, having, QString(),
                                     viewName);
                        } catch (const std::exception &) {
                            // The tables found before the failure still serve.
                        }
                        for (int t = 0; t < tables.Count(); ++t) {
                            const QString alias = tables.Alias(t);
                            const bool same = part.quoted ? NormalizeIdent(alias) == part.name
                                                          : alias.compare(part.name, Qt::CaseInsensitive) == 0;
                            if (same && !alias.isEmpty()) {
                                const QString table = tables.ObjectName(t);
                                SplitTableName(table, Schema, &aliasOwner, &aliasTable);
                                part.code = capAlias;
                                part.name = table;
                                break;
                            }
                        }
                        if (part.code == capAlias)
                            break;
                    }
                    if (i == 0 &&
                        LookupHasRow(Query, 2, CodeAssistSQL(2, PostgresPlus, DBVer, ServerVersion), {form}, unchecked,
                                     way) &&
                        found(capSchema))
                        break;
                    if (lookup(3, owner, form) && found(capIndex))
                        break;
                    if (lookup(4, owner, form) && found(capFunction))
                        break;
                    if (PostgresPlus) {
                        if (lookup(12, owner, form) && found(capProcedure))
                            break;
                        if (lookup(13, owner, form) && found(capPackage))
                            break;
                    }
                    if (lookup(5, owner, form) && found(capType))
                        break;
                    if (lookup(6, owner, form) && found(capTrigger))
                        break;
                    if (lookup(7, owner, form) && found(capSequence))
                        break;
                    if (lookup(8, owner, form) && found(capConstraint))
                        break;
                    if (lookup(9, owner, form) && found(capRule))
                        break;
                    if (DBVer >= 90300 && lookup(10, owner, form) && found(capRelation))
                        break;
                    if (DBVer >= 90400 && lookup(11, owner, form) && found(capAggregate))
                        break;
                    if (PostgresPlus) {
                        if (lookup(14, owner, form) && found(capSynonym))
                            break;
                        if (lookup(15, owner, form) && found(capDBLink))
                            break;
                    }
                }
                // Only the usual way asks again: a check has already told whether the answers hold.
                if (part.code >= 0 || !way.remembered || !way.negative || unchecked || way.mode != TLookupWay::Usual)
                    break;
                part = typedPart;
                way.negative = false;
            }
            if (part.code < 0)
                return false;
        }
        return true;

    };

    // What to list.
    enum { lsNothing, lsObjects, lsColumns } what = lsNothing;
    QString owner, table, prefix;
    bool reserved = false;
    auto decide = [&] {
        what = lsNothing;
        owner.clear();
        table.clear();
        prefix.clear();
        reserved = false;
        const int n = parts.size();
        auto code = [&](int i) { return parts[i].code; };
        if (n == 1) {
            if (code(0) == capSchema) {
                what = lsObjects;
                owner = parts[0].name;
            } else if (code(0) == capPrefix) {
                what = lsObjects;
                owner = Schema;
                reserved = true;
                prefix = parts[0].name.toUpper();
            } else if (code(0) == capRelation) {
                what = lsColumns;
                owner = Schema;
                table = parts[0].name;
            } else if (code(0) == capAlias) {
                what = lsColumns;
                owner = aliasOwner;
                table = aliasTable;
            }
        } else if (n == 2) {
            if (code(0) == capSchema && code(1) == capPrefix) {
                what = lsObjects;
                owner = parts[0].name;
                prefix = parts[1].name;
            } else if (code(0) == capSchema && code(1) == capRelation) {
                what = lsColumns;
                owner = parts[0].name;
                table = parts[1].name;
            } else if (code(0) == capRelation && code(1) == capPrefix) {
                what = lsColumns;
                owner = Schema;
                table = parts[0].name;
                prefix = parts[1].name;
            } else if (code(0) == capAlias && code(1) == capPrefix) {
                what = lsColumns;
                owner = aliasOwner;
                table = aliasTable;
                prefix = parts[1].name;
            }
        } else if (n == 3) {
            if (code(0) == capSchema && code(1) == capRelation && code(2) == capPrefix) {
                what = lsColumns;
                owner = parts[0].name;
                table = parts[1].name;
                prefix = parts[2].name;
            }
        }
    };

    TkvCodeAssistCache &cache = TkvCodeAssistCache::Instance();
    // The stamp of the list to show, when read with the check of the names.
    std::optional<QString> listStamp;
    const int looked = int(parts.size()) - (hasPrefix ? 1 : 0); // the parts the look-ups find
    if (unchecked || PostgresPlus || looked <= 0) {
        if (!resolve())
            return;
    } else {
        QStringList schemas{Schema}, lookedNames;
        for (int i = 0; i < looked; ++i) {
            const TPart &p = parts[i];
            QStringList forms{p.name};
            if (!p.quoted && p.name.toLower() != p.name)
                forms << p.name.toLower();
            lookedNames << forms;
            if (i == 0)
                schemas << forms;
        }
        const QString namesSql = NamesStampSQL();
        const QStringList namesValues{ArrayText(schemas), ArrayText(lookedNames)};
        const QList<TPart> typedParts = parts;
        bool holds = false, resolved = false;
        if (const auto known = cache.Check(conn, kcNames, namesSql, namesValues)) {
            // From memory alone first; when every answer was there, one statement reads the names'
            // stamp and, with it, that of the list those answers lead to.
            way.mode = TLookupWay::Memory;
            way.epoch = known->epoch;
            resolved = resolve();
            if (!way.missing) {
                decide();
                QString sql = QStringLiteral("SELECT (") + namesSql + QLatin1Char(')');
                QStringList values = namesValues;
                if (resolved && what == lsObjects) {
                    sql += QStringLiteral(", (") + ObjectsStampSQL() + QLatin1Char(')');
                    values << owner;
                } else if (resolved && what == lsColumns) {
                    sql += QStringLiteral(", (") + ColumnsStampSQL() + QLatin1Char(')');
                    values << owner << table;
                }
                const QStringList stamps = ReadStamps(conn, sql, values);
                holds = !stamps.isEmpty() && stamps.first() == known->stamp;
                if (holds && stamps.size() > 1)
                    listStamp = stamps[1];
            }
        }
        if (!holds) {
            parts = typedParts;
            aliasOwner.clear();
            aliasTable.clear();
            way = TLookupWay();
            way.mode = TLookupWay::Fresh;
            const QString stamp = ReadStamp(conn, namesSql, namesValues);
            way.epoch = cache.SetCheck(conn, kcNames, namesSql, namesValues, stamp);
            if (!way.epoch)
                way.mode = TLookupWay::Usual;
            resolved = resolve();
        }
        if (!resolved)
            return;
    }
    decide();
    if (what == lsNothing)
        return;

    bool created = false;
    int leftOut = 0; // names of the lists shown that the session's character set cannot hold
    auto add = [&](const QString &caption, const QString &sub, int image, const QString &c1, const QString &c2) {
        if (!created) {
            Editor->CreateCodeAssist(X, Y, c1, c2);
            created = true;
        }
        Editor->AddCodeAssistItem(caption, sub, image);
    };
    auto addAll = [&](const TkvCodeAssistEntries &entries, const QString &c1, const QString &c2) {
        for (int i = 0; i < entries.Count(); ++i)
            add(entries.Caption(i), entries.SubItem(i), entries.Image(i), c1, c2);
    };

    if (what == lsObjects) {
        const QString c1 = QStringLiteral("オブジェクト名");
        const QString c2 = QStringLiteral("タイプ");
        if (reserved && g_RoutineProvider && Form) {
            if (const quint32 oid = g_RoutineProvider(Form)) {
                // The statement is GetFuncArguments' own, chosen by the version alone.
                const QString sql = QStringLiteral("GetFuncArguments");
                const QStringList params{QString::number(oid), QString::number(DBVer)};
                TkvCodeAssistEntriesPtr known = cache.Entries(conn, kcArguments, sql, params);
                if (!known && !unchecked) {
                    FncArgArray args;
                    GetFuncArguments(oid, Query, args, DBVer);
                    auto entries = std::make_shared<TkvCodeAssistEntries>();
                    for (const TFuncArgument &a : args) {
                        int image = -1;
                        if (a.strMode == QLatin1String("i"))
                            image = 80;
                        else if (a.strMode == QLatin1String("o"))
                            image = 81;
                        else if (a.strMode == QLatin1String("b"))
                            image = 82;
                        entries->Add(a.strArgName, a.strTypeNaCon, image);
                    }
                    entries->Squeeze();
                    cache.SetEntries(conn, kcArguments, sql, params, entries);
                    known = entries;
                }
                if (known)
                    addAll(*known, c1, c2);
            }
        }
        const QString sql = CodeAssistSQL(16, PostgresPlus, DBVer, ServerVersion);
        TkvCodeAssistEntriesPtr known = cache.Entries(conn, 16, sql, {owner});
        // Objects another session made or dropped move nothing on this connection either: the
        // remembered list is checked against the schema's stamp and read again when it differs.
        QString stamp;
        if (!unchecked)
            stamp = listStamp ? *listStamp : ReadStamp(conn, ObjectsStampSQL(), {owner});
        if (known && !unchecked && known->Stamp() != stamp)
            known.reset();
        if (!known && !unchecked) {
            const int left = OpenList(Query, sql, QStringLiteral("ObjNo, ObjNm"), [&](TkvQuery *q) {
                for (int i = 0; i < q->ParamCount(); ++i)
                    q->Param(i).value = owner;
            });
            const int nm = Query->FieldIndex(QStringLiteral("ObjNm"));
            const int ty = Query->FieldIndex(QStringLiteral("ObjTyp"));
            auto entries = std::make_shared<TkvCodeAssistEntries>();
            for (Query->First(); !Query->Eof(); Query->Next()) {
                const QString kind = Query->AsString(ty);
                entries->Add(Query->AsString(nm), kind, ImageOfKind(kind));
            }
            Query->Close();
            entries->Squeeze();
            entries->SetStamp(stamp);
            entries->SetLeftOut(left);
            cache.SetEntries(conn, 16, sql, {owner}, entries);
            known = entries;
        }
        if (known) {
            addAll(*known, c1, c2);
            leftOut += known->LeftOut();
        }
        if (reserved) {
            const QStringList words = Editor->CodeAssistReserveWords();
            const QString keyword = QStringLiteral("KEYWORD");
            for (const QString &w : words)
                add(w, keyword, 10, c1, c2);
        }
    } else {
        // Both statements make one answer: the columns and which of them form the primary key.
        const QString sql = CodeAssistSQL(17, PostgresPlus, DBVer, ServerVersion) + QLatin1Char('\n') +
                            CodeAssistSQL(18, PostgresPlus, DBVer, ServerVersion);
        TkvCodeAssistEntriesPtr known = cache.Entries(conn, 17, sql, {owner, table});
        // Another session's ALTER TABLE moves nothing on this connection: the remembered columns
        // are checked against the catalogue's stamp of the table, one short statement, and read
        // again when it differs. In a failed block they are offered as remembered.
        QString stamp;
        if (!unchecked)
            stamp = listStamp ? *listStamp : ReadStamp(conn, ColumnsStampSQL(), {owner, table});
        if (known && !unchecked && known->Stamp() != stamp)
            known.reset();
        if (!known && !unchecked) {
            const int left = OpenList(Query, CodeAssistSQL(17, PostgresPlus, DBVer, ServerVersion), QStringLiteral("ORDNO"),
                     [&](TkvQuery *q) {
                         q->ParamByName(QStringLiteral("OWNER")).value = owner;
                         q->ParamByName(QStringLiteral("TBLNM")).value = table;
                     });
            auto entries = std::make_shared<TkvCodeAssistEntries>();
            if (!Query->IsEmpty()) {
                QSet<QString> keys;
                {
                    TkvQuery pk;
                    pk.SetConnection(conn);
                    pk.SetReadOnly(true);
                    pk.SetParamCreate(true);
                    pk.SetSQL(CodeAssistSQL(18, PostgresPlus, DBVer, ServerVersion));
                    pk.ParamByName(QStringLiteral("OWNER")).value = owner;
                    pk.ParamByName(QStringLiteral("TBLNM")).value = table;
                    TkvSavepoint keepTransaction(conn); // a failed look-up leaves an open transaction usable
                    pk.Open();
                    pk.FetchAll();
                    for (pk.First(); !pk.Eof(); pk.Next())
                        keys.insert(pk.AsString(0));
                    pk.Close();
                }
                entries->Add(QStringLiteral("*"), QString(), -1);
                for (Query->First(); !Query->Eof(); Query->Next()) {
                    const QString name = Query->AsString(0);
                    QString type = Query->AsString(1);
                    const QString size = ColumnSizeText(type, Query->Value(2), Query->Value(3), Query->Value(4));
                    if (!size.isEmpty())
                        type += QLatin1Char('(') + size + QLatin1Char(')');
                    entries->Add(name, type, keys.contains(name) ? int(otIndex) : -1);
                }
            }
            Query->Close();
            entries->Squeeze();
            entries->SetStamp(stamp);
            entries->SetLeftOut(left);
            cache.SetEntries(conn, 17, sql, {owner, table}, entries);
            known = entries;
        }
        // No column found (or none remembered in a failed block): nothing is shown.
        if (known) {
            addAll(*known, QStringLiteral("列名"), QStringLiteral("データ型"));
            leftOut += known->LeftOut();
        }
    }
    if (!created)
        return;
    // Names left out are not left out without a word.
    if (leftOut > 0)
        Editor->SetCodeAssistNote(QStringLiteral("クライアントの文字セット(%1)で表せない名前 %2 個を補完の候補から外しました。")
                                      .arg(conn->ClientEncoding())
                                      .arg(leftOut));
    Editor->ShowCodeAssistItems(prefix, !prefix.isEmpty() || hasPrefix);
}
} // namespace
