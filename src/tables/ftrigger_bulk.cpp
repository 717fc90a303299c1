/*
 * Reads stored triggers from the PostgreSQL catalogue and turns a list of requests into CREATE
 * TRIGGER scripts. One statement builder serves both a single trigger and a list, and the row
 * reader picks its columns by position, so the two must change together. The bulk writer runs the
 * list statement once, keys the rows by schema, table and trigger name, then walks the requests in
 * order. For each one it fills a trigger definition under the same folding and version rules as
 * the trigger window, and hands it to the DDL builder.
 */
#include "ftrigger_bulk.h"

#include "fdefine.h"
#include "fobject.h"
#include "kvdb.h"
#include "kvscript_names.h"
#include "kvsession_scope.h"
#include "kvforms.h"
#include "kvsub_catalogsql.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"

#include <QHash>

namespace {

// Position of the extra column that the list form appends: the common columns take 0 to 20, so a
// column added to them moves this one too.
constexpr int kFoldedKindField = 21;

} // namespace

QString KvTriggerCatalogSQL(int DBVer, bool Many)
{
    // Servers without transition tables lack these two columns. The NULLs stand in for them so
    // that every later column keeps its position.
    const QString transition =
        DBVer >= kvTransitionTableVersion ? QStringLiteral("T.tgoldtable, T.tgnewtable") : QStringLiteral("NULL, NULL");
    // The select order is a contract with KvTriggerReadCatalog. WITH ORDINALITY keeps the UPDATE
    // OF columns in their stored order, and they come joined by line breaks. The referenced table
    // is left-joined because a trigger without a FROM table has no row there. Internal triggers,
    // such as those behind foreign keys, are left out.
    return QStringLiteral("SELECT T.tgname, C.relname, T.tgconstraint, T.tgtype, "
                          "array_to_string(ARRAY(SELECT A.attname FROM unnest(T.tgattr) WITH ORDINALITY K(n, o) "
                          "JOIN pg_attribute A ON A.attrelid = T.tgrelid AND A.attnum = K.n ORDER BY K.o), E'\\n'), "
                          "RC.relname, T.tgdeferrable, T.tginitdeferred, pg_get_triggerdef(T.oid, true), P.proname, "
                          "T.tgargs, T.tgnargs, C.oid, N.nspname, RN.nspname, PN.nspname, ") +
           transition + QStringLiteral(", T.tgenabled::text, obj_description(T.oid, 'pg_trigger') IS NOT NULL, "
                                       "obj_description(T.oid, 'pg_trigger')") +
           (Many ? QStringLiteral(", (SELECT CASE LC.relkind WHEN 'v' THEN 'VIEW' WHEN 'm' THEN 'MATERIALIZED VIEW' "
                                  "ELSE 'TABLE' END FROM pg_class LC JOIN pg_namespace LN ON LN.oid = LC.relnamespace "
                                  "WHERE LN.nspname = lower(N.nspname) AND LC.relname = lower(C.relname) "
                                  "AND LC.relkind IN ('r', 'p', 'v', 'm'))")
                 : QString()) +
           QStringLiteral(" FROM pg_trigger T JOIN pg_class C ON C.oid = T.tgrelid "
                          "JOIN pg_namespace N ON N.oid = C.relnamespace "
                          "LEFT JOIN pg_class RC ON RC.oid = T.tgconstrrelid LEFT JOIN pg_namespace RN ON RN.oid = RC.relnamespace "
                          "JOIN pg_proc P ON P.oid = T.tgfoid JOIN pg_namespace PN ON PN.oid = P.pronamespace WHERE ") +
           (Many ? QStringLiteral("(N.nspname::text, C.relname::text, T.tgname::text) IN (SELECT * FROM unnest("
                                  "CAST(:SCHEMAS AS text[]), CAST(:TABLES AS text[]), CAST(:NAMES AS text[])))")
                 : QStringLiteral("N.nspname = :OWNER AND T.tgname = :TRGNM AND C.relname = :TBLNM")) +
           QStringLiteral(" AND C.relkind IN ('r', 'p', 'v') AND NOT T.tgisinternal");
}

TkvTriggerCatalog KvTriggerReadCatalog(const TkvQuery *Query)
{
    TkvTriggerCatalog c;
    c.Name = Query->AsString(0);
    c.Table = Query->AsString(1);
    // tgconstraint is an object id, and 0 marks an ordinary trigger.
    c.Constraint = Query->AsString(2) != QLatin1String("0");
    c.Type = Query->AsString(3).toInt();
    // A trigger without UPDATE OF gives an empty text here; skipping empty parts makes that an
    // empty list and not a list of one empty name.
    c.UpdateColumns = Query->AsString(4).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    c.RefTable = Query->AsString(5);
    c.Deferrable = Query->AsString(6) == QLatin1String("t");
    c.InitiallyDeferred = Query->AsString(7) == QLatin1String("t");
    c.Definition = Query->AsString(8);
    c.FuncName = Query->AsString(9);
    // Read as bytes because the arguments are separated by zero bytes; the count from tgnargs
    // tells how many of the pieces are real.
    c.Args = KvTriggerArgsOfCatalog(Query->AsBytes(10), Query->AsString(11).toInt());
    c.Schema = Query->AsString(13);
    c.RefSchema = Query->AsString(14);
    c.FuncSchema = Query->AsString(15);
    c.OldTable = Query->AsString(16);
    c.NewTable = Query->AsString(17);
    c.Enabled = Query->AsString(18);
    c.HasComment = Query->AsString(19) == QLatin1String("t");
    c.Comment = Query->AsString(20);
    return c;
}

QString KvTriggerUpdateColumnsText(const QStringList &Columns)
{
    QStringList cols;
    for (const QString &col : Columns)
        cols << KvQuoteName(col);
    return cols.join(QStringLiteral(", "));
}

QList<TkvBulkScript> KvTriggerBulkScripts(TfrmObject *Owner, const QList<TkvObjectRequest> &Requests)
{
    // Sized up front so that out[i] answers Requests[i]. An entry gets either an error or its
    // lines; without an owner the entries are returned as they were made.
    QList<TkvBulkScript> out(Requests.size());
    if (Requests.isEmpty() || !Owner)
        return out;
    const int version = Owner->DBVer;
    struct TRead {
        TkvTriggerCatalog Catalog;
        QString FoldedKind;
    };
    QHash<QString, TRead> read;
    // A control character between the key's parts keeps them apart: schema "a" with table "bc"
    // must not give the same key as "ab" with "c".
    const QChar sep(0x1f);
    {
        // Script output that names schemas: the server writes the names in the WHEN conditions
        // with their schemas.
        const KvQualifiedNamesScope qualified(KvScriptQualifiesNames() ? Owner->dbsMain : nullptr);
        // Declared after the scope object, so the query is destroyed first. The rows have to be
        // read inside this block, as the definition texts depend on the scope.
        TkvQuery q;
        KvOpenBulkQuery(q, Owner->dbsMain, KvTriggerCatalogSQL(version, true), Requests, QStringLiteral("NAMES"), true);
        for (q.First(); !q.Eof(); q.Next()) {
            TRead r{KvTriggerReadCatalog(&q), q.AsString(kFoldedKindField)};
            read.insert(r.Catalog.Schema + sep + r.Catalog.Table + sep + r.Catalog.Name, r);
        }
        q.Close();
    }

    // The window's schema, table and function boxes fold what they are given to lower case
    // unless upper-case names are allowed; its table kind is that of the relation they then name.
    const bool fold = !Option.UseLowerName;
    auto folded = [fold](const QString &Text) { return fold ? Text.toLower() : Text; };
    // Gates INSTEAD OF as well as constraint triggers, and is passed on to the builder as
    // WithInstead.
    const bool newer = version >= kvInsteadOfTriggerVersion;
    const QString defaultSchema = Owner->dbsMain->Param(QStringLiteral("MetaDefSchema"));
    for (qsizetype i = 0; i < Requests.size(); ++i) {
        const TkvObjectRequest &r = Requests[i];
        // Looked up with the request's names unfolded, since the keys hold the names exactly as
        // the catalogue spells them.
        const auto it = read.constFind(r.Schema + sep + r.TableName + sep + r.ObjectName);
        if (it == read.constEnd()) {
            // A trigger that was not found fails only its own entry; the loop goes on with the
            // others.
            out[i].Error = KvLoadFailedText(r.Schema, r.ObjectName);
            continue;
        }
        const TkvTriggerCatalog &c = it->Catalog;
        const TkvTriggerType type = KvDecodeTriggerType(c.Type);
        const bool constraint = c.Constraint && newer;
        const bool instead = type.Timing == TkvTriggerDef::tmInstead && !constraint;
        // Used only for the TRUNCATE test below. Without folding the names still mean the
        // trigger's own relation, and as a view cannot have a TRUNCATE trigger, "TABLE" is enough
        // there.
        const QString kind = fold ? it->FoldedKind : QStringLiteral("TABLE");
        TkvTriggerDef d;
        d.Name = r.ObjectName;
        d.TableSchemaPrefix = KvSchemaPrefix(folded(c.Schema), defaultSchema, smText);
        d.Table = folded(c.Table);
        // A constraint trigger is an AFTER one in the window.
        const TkvTriggerDef::TTiming timing = constraint ? TkvTriggerDef::tmAfter : type.Timing;
        // INSTEAD OF survives only where the server knows it; whatever is neither that nor AFTER
        // is written as BEFORE.
        d.Timing = timing == TkvTriggerDef::tmInstead && newer ? TkvTriggerDef::tmInstead
                   : timing == TkvTriggerDef::tmAfter           ? TkvTriggerDef::tmAfter
                                                                : TkvTriggerDef::tmBefore;
        d.Insert = type.Insert;
        d.Update = type.Update;
        d.Delete = type.Delete;
        // TRUNCATE stays only on a statement trigger of a table (or of a name the window finds no
        // relation for).
        d.Truncate = type.Truncate && !constraint && !instead && !type.Row &&
                     (kind == QLatin1String("TABLE") || kind.isEmpty());
        d.UpdateColumns = KvTriggerUpdateColumnsText(c.UpdateColumns);
        d.ForEachRow = type.Row;
        d.WithInstead = newer;
        // Passed on even for an older server, because KvTriggerCreateSQL itself ignores it when
        // WithInstead is false.
        d.Constraint = c.Constraint;
        d.RefSchema = folded(c.RefSchema);
        d.RefTable = folded(c.RefTable);
        d.Deferrable = c.Deferrable;
        d.InitiallyDeferred = c.InitiallyDeferred;
        d.OldTable = c.OldTable;
        d.NewTable = c.NewTable;
        d.When = KvTriggerWhenText(c.Definition);
        d.FuncSchema = folded(c.FuncSchema);
        d.FuncName = folded(c.FuncName);
        // Written without the table's schema, the function and the table of that schema are
        // named without it too: the script runs where the session finds that schema first.
        if (d.TableSchemaPrefix.isEmpty()) {
            // For a table sales.orders written as orders, a function sales.f becomes f, while
            // audit.f keeps its schema.
            if (d.FuncSchema == folded(c.Schema))
                d.FuncSchema.clear();
            if (d.RefSchema == folded(c.Schema))
                d.RefSchema.clear();
        }
        // The arguments pass through the window's argument box.
        if (!d.FuncName.isEmpty())
            d.Args = KvTriggerArgsFromText(KvTriggerArgsText(c.Args));
        d.Enabled = c.Enabled;
        d.HasComment = c.HasComment;
        d.Comment = c.Comment;
        out[i].Lines = KvTriggerCreateSQL(d);
    }
    return out;
}
