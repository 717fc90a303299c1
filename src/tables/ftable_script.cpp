// What script output and paste write of a table after its DDL, as items of their own.
#include "ftable_script.h"

#include "fobject.h"
#include "fobjectcmd.h"
#include "fobjectcmd_items.h"
#include "kvforms.h"
#include "ftable_dependents.h"
#include "kvdb.h"
#include "kvdberror.h"
#include "kvsession_scope.h"
#include "kvsub_quote.h"
#include "kvsub_types.h"

#include <memory>

namespace {

// Builds the statements that follow a table's DDL: row security, replica identity, policies,
// extended statistics, and comments on constraints and owned sequences. KvTableScriptParts first
// resolves the table's oid, then runs one catalogue query per subject and turns the rows into
// items. Each item carries its lines, a rank and the catalogue objects it makes or names, which
// tie it to what it depends on. KvTableScriptExtras flattens the same items into plain lines. A
// statement and its terminator are separate lines, so each statement is followed by this constant.
const QString kEnd = QStringLiteral(";");

// Sql has to contain the :OID parameter. The result is open with its rows fetched and belongs to
// the caller, so assigning the next result to the same variable frees the previous query.
std::unique_ptr<TkvQuery> open(TkvConnection *Connection, const QString &Sql, quint32 Oid)
{
    auto q = std::make_unique<TkvQuery>();
    q->SetConnection(Connection);
    q->SetReadOnly(true);
    q->SetSQL(Sql);
    q->ParamByName(QStringLiteral("OID")).value = Oid;
    q->Open();
    q->FetchAll();
    return q;
}

// Only Text is quoted here; What goes in as it stands, so callers pass names already quoted. The
// terminator is left to the caller too.
QString comment(const QString &What, const QString &Text)
{
    return QStringLiteral("COMMENT ON ") + What + QStringLiteral(" IS ") + QuoteLiteral(Text);
}

} // namespace

// OwnScripts lists, unquoted, the constraints whose comments are written elsewhere. The result is
// empty when the table is not found, and otherwise keeps the order in which the parts are read
// below.
QList<TkvScriptItem> KvTableScriptParts(TfrmObject *Owner, const QString &Schema, const QString &Table, const QStringList &OwnScripts)
{
    QList<TkvScriptItem> out;
    TkvConnection *connection = Owner->dbsMain;
    const int version = connection->ServerVersion();
    // The table (and a sequence of its columns, which is of its schema) named as the script
    // option names the objects of the table's schema.
    const QString prefix = KvSchemaPrefix(Schema, Owner->dbsMain->Param(QStringLiteral("MetaDefSchema")), smText);
    const QString target = prefix + KvQuoteName(Table);
    quint32 oid = 0, classOid = 0; // the table's, and pg_class's own
    {
        TkvQuery q;
        q.SetConnection(connection);
        q.SetReadOnly(true);
        // Names are compared as the catalogue stores them, unquoted and case-sensitive. The second
        // column gives the oid of pg_class itself, needed because an oid identifies an object only
        // together with its catalogue.
        q.SetSQL(QStringLiteral("SELECT C.oid, 'pg_class'::regclass::oid FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace "
                                "WHERE N.nspname = :SCHEMA AND C.relname = :NAME"));
        q.ParamByName(QStringLiteral("SCHEMA")).value = Schema;
        q.ParamByName(QStringLiteral("NAME")).value = Table;
        q.Open();
        oid = q.IsEmpty() ? 0 : q.AsString(0).toUInt();
        classOid = q.IsEmpty() ? 0 : q.AsString(1).toUInt();
        q.Close();
    }
    // PostgreSQL gives no object the oid 0, so 0 can stand for a table that was not found.
    if (!oid)
        return out;
    const TkvCatalogObject table{classOid, oid};
    const int tableRank = KvScriptKindRank(otTable);
    // Lives until the function returns, so all the catalogue queries below run within it.
    const KvQualifiedNamesScope qualified(connection);
    // A part of the table: Makes what it makes, Names the other object it names besides the table.
    const auto part = [&](const QString &Label, const QStringList &Lines, int Rank, TkvCatalogObject Makes = {},
                          TkvCatalogObject Names = {}) {
        TkvScriptItem item;
        item.Label = Schema + QLatin1Char('.') + Table + QStringLiteral(": ") + Label;
        item.Lines = Lines;
        item.Rank = Rank;
        item.Movable = true;
        // An object left at its default has no ObjId and is not recorded, so a part that only
        // alters or comments makes nothing.
        if (Makes.ObjId)
            item.Makes << Makes;
        if (Names.ObjId)
            item.Names << Names;
        // Every part names the table, whatever else it names, which ties it to the table's own
        // item.
        item.Names << table;
        out << item;
    };
    // The arguments are the oid's column, then the class's, while TkvCatalogObject takes the class
    // first.
    const auto object = [](const TkvQuery &Query, int OidColumn, int ClassColumn) {
        return TkvCatalogObject{Query.AsString(ClassColumn).toUInt(), Query.AsString(OidColumn).toUInt()};
    };
    // Row security, and a table's replica identity of all columns or of none (an index's is
    // written with the index; a foreign table has none).
    auto q = open(connection,
                  QStringLiteral("SELECT C.relrowsecurity, C.relforcerowsecurity, CASE WHEN C.relkind IN ('r', 'p') THEN C.relreplident END "
                                 "FROM pg_class C WHERE C.oid = :OID"),
                  oid);
    if (!q->IsEmpty()) {
        QStringList lines;
        // Booleans are compared in the server's text form, "t". The two flags are independent, and
        // a table with both gets one item of four lines: ENABLE, terminator, FORCE, terminator.
        if (q->AsString(0) == QLatin1String("t"))
            lines << QStringLiteral("ALTER TABLE ") + target + QStringLiteral(" ENABLE ROW LEVEL SECURITY") << kEnd;
        if (q->AsString(1) == QLatin1String("t"))
            lines << QStringLiteral("ALTER TABLE ") + target + QStringLiteral(" FORCE ROW LEVEL SECURITY") << kEnd;
        if (!lines.isEmpty())
            part(QStringLiteral("ROW LEVEL SECURITY"), lines, tableRank);
        // The default identity and an index's match neither letter and give no part, nor does the
        // NULL the query returns for other kinds of relation.
        if (q->AsString(2) == QLatin1String("f") || q->AsString(2) == QLatin1String("n"))
            part(QStringLiteral("REPLICA IDENTITY"),
                 {QStringLiteral("ALTER TABLE ONLY ") + target + QStringLiteral(" REPLICA IDENTITY ") +
                      (q->AsString(2) == QLatin1String("f") ? QStringLiteral("FULL") : QStringLiteral("NOTHING")),
                  kEnd},
                 tableRank);
    }
    // The policies: each after what its expressions read.
    if (version >= 90500) {
        // Before version 10 there is no polpermissive, so a constant true takes its place and the
        // column numbers read below stay the same. In polroles, 0 stands for PUBLIC.
        q = open(connection,
                 QStringLiteral("SELECT quote_ident(P.polname), CASE WHEN ") +
                     (version >= 100000 ? QStringLiteral("P.polpermissive") : QStringLiteral("true")) +
                     QStringLiteral(" THEN 'PERMISSIVE' ELSE 'RESTRICTIVE' END, "
                                    "CASE P.polcmd WHEN 'r' THEN 'SELECT' WHEN 'a' THEN 'INSERT' WHEN 'w' THEN 'UPDATE' WHEN 'd' THEN 'DELETE' ELSE 'ALL' END, "
                                    "(SELECT string_agg(CASE WHEN R = 0 THEN 'PUBLIC' ELSE quote_ident(pg_get_userbyid(R)) END, ', ') "
                                    "FROM unnest(P.polroles) R), pg_get_expr(P.polqual, P.polrelid), pg_get_expr(P.polwithcheck, P.polrelid), "
                                    "obj_description(P.oid, 'pg_policy'), P.oid, 'pg_policy'::regclass::oid FROM pg_policy P "
                                    "WHERE P.polrelid = :OID ORDER BY P.polname"),
                 oid);
        for (q->First(); !q->Eof(); q->Next()) {
            // A policy own for reading, open to everyone, becomes on version 10 or later: CREATE
            // POLICY own ON target AS PERMISSIVE FOR SELECT TO PUBLIC USING (...).
            QString line = QStringLiteral("CREATE POLICY ") + q->AsString(0) + QStringLiteral(" ON ") + target;
            // Servers before 10 do not know the AS clause, so it is left out for them.
            if (version >= 100000)
                line += QStringLiteral(" AS ") + q->AsString(1);
            line += QStringLiteral(" FOR ") + q->AsString(2) + QStringLiteral(" TO ") + q->AsString(3);
            // NULL means the policy has no such expression, and the clause is then omitted. An
            // INSERT policy, for one, has only WITH CHECK.
            if (!q->IsNull(4))
                line += QStringLiteral(" USING (") + q->AsString(4) + QLatin1Char(')');
            if (!q->IsNull(5))
                line += QStringLiteral(" WITH CHECK (") + q->AsString(5) + QLatin1Char(')');
            QStringList lines{line, kEnd};
            // The comment shares the policy's item, so it stays behind CREATE POLICY wherever the
            // item is moved.
            if (!q->IsNull(6))
                lines << comment(QStringLiteral("POLICY ") + q->AsString(0) + QStringLiteral(" ON ") + target, q->AsString(6)) << kEnd;
            part(QStringLiteral("POLICY ") + q->AsString(0), lines, kvRankPolicy, object(*q, 7, 8));
        }
    }
    // Extended statistics.
    if (version >= 100000) {
        // The columns added here are read as 6 to 9, so KvStatisticsColumnsSQL has to supply
        // exactly six before them. Column 9 tells whether the statistics share the table's schema;
        // only then, and with no prefix in use, is the bare name from column 8 passed on.
        // Otherwise an empty name is passed.
        q = open(connection,
                 KvStatisticsColumnsSQL(version) + QStringLiteral(", S.oid, 'pg_statistic_ext'::regclass::oid, quote_ident(S.stxname), "
                                                                  "S.stxnamespace = C.relnamespace FROM pg_statistic_ext S "
                                                                  "JOIN pg_namespace N ON N.oid = S.stxnamespace JOIN pg_class C ON C.oid = S.stxrelid "
                                                                  "WHERE S.stxrelid = :OID ORDER BY S.stxname"),
                 oid);
        // One of the table's schema is named as the table is; one of another schema keeps it.
        for (q->First(); !q->Eof(); q->Next())
            part(QStringLiteral("STATISTICS ") + q->AsString(1),
                 KvStatisticsScript(*q, prefix.isEmpty() && q->AsString(9) == QLatin1String("t") ? q->AsString(8) : QString()), kvRankStatistics,
                 object(*q, 6, 7));
    }
    // The comments of the constraints (the table's own, not those a partition takes from its
    // parent) that no script of their own writes, and of the sequences the columns own.
    q = open(connection,
             QStringLiteral("SELECT quote_ident(C.conname), D.description, C.oid, 'pg_constraint'::regclass::oid, C.conname "
                            "FROM pg_constraint C JOIN pg_description D "
                            "ON D.objoid = C.oid AND D.classoid = 'pg_constraint'::regclass WHERE C.conrelid = :OID AND C.conislocal "
                            "ORDER BY C.conname"),
             oid);
    // The join with pg_description already drops constraints without a comment. OwnScripts is
    // checked against the unquoted name in column 4, while the statement uses the quoted one in
    // column 0. The constraint is passed as named, not made, since a comment needs it to exist
    // already.
    for (q->First(); !q->Eof(); q->Next())
        if (!OwnScripts.contains(q->AsString(4)))
            part(QStringLiteral("COMMENT ON CONSTRAINT ") + q->AsString(0),
                 {comment(QStringLiteral("CONSTRAINT ") + q->AsString(0) + QStringLiteral(" ON ") + target, q->AsString(1)), kEnd}, tableRank, {},
                 object(*q, 2, 3));
    // Sequences are found through pg_depend: type 'a' links a serial or OWNED BY sequence to its
    // column, 'i' an identity column's. An objsubid of 0 picks the comment on the sequence itself.
    q = open(connection,
             QStringLiteral("SELECT quote_ident(N.nspname) || '.' || quote_ident(S.relname), E.description, S.oid, 'pg_class'::regclass::oid, "
                            "quote_ident(S.relname) FROM pg_depend P "
                            "JOIN pg_class S ON S.oid = P.objid AND S.relkind = 'S' JOIN pg_namespace N ON N.oid = S.relnamespace "
                            "JOIN pg_description E ON E.objoid = S.oid AND E.classoid = 'pg_class'::regclass AND E.objsubid = 0 "
                            "WHERE P.classid = 'pg_class'::regclass AND P.refclassid = 'pg_class'::regclass AND P.refobjid = :OID "
                            "AND P.deptype IN ('a', 'i') ORDER BY S.relname"),
             oid);
    for (q->First(); !q->Eof(); q->Next()) {
        // Follows the table's naming: without a prefix the bare name, such as orders_id_seq,
        // otherwise the qualified one, such as app.orders_id_seq, with the schema taken from the
        // sequence's own row.
        const QString sequence = q->AsString(prefix.isEmpty() ? 4 : 0);
        part(QStringLiteral("COMMENT ON SEQUENCE ") + sequence, {comment(QStringLiteral("SEQUENCE ") + sequence, q->AsString(1)), kEnd},
             tableRank, {}, object(*q, 2, 3));
    }
    return out;
}

QStringList KvTableScriptExtras(TfrmObject *Owner, const QString &Schema, const QString &Table)
{
    // The empty list withholds no constraint comment, so a caller that writes some of them itself
    // has to use KvTableScriptParts instead.
    return KvScriptItemLines(KvTableScriptParts(Owner, Schema, Table, {}));
}
