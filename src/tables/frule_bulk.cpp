/*
 * Reads stored rules from pg_rewrite and turns a list of requested rules into CREATE OR REPLACE
 * RULE scripts with a single catalogue query. The statement and the row reader depend on each
 * other by column position, so a change to the select list must be made in both. The bulk writer
 * first copies the rows into a hash keyed by schema, table and rule name, then walks the requests,
 * so the order of the server's rows does not matter.
 */
#include "frule_bulk.h"

#include "fdefine.h"
#include "fobject.h"
#include "ftable_ddl.h"
#include "kvdb.h"
#include "kvforms.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_text.h"

#include <QHash>

namespace {

// The five shared columns take positions 0 to 4, so the three that the Many form appends start at
// 5.
constexpr int kSchemaField = 5, kTableField = 6, kNameField = 7;

} // namespace

QString KvRuleCatalogSQL(bool Many)
{
    // Several arrays in one unnest are paired by position, so a row matches only a schema, table
    // and name that stand at the same index.
    return QStringLiteral(" SELECT re.oid, re.rulename, re.ev_type, re.is_instead, "
                          "CASE WHEN re.ev_type = '1' THEN pg_get_viewdef(c.oid) ELSE pg_get_ruledef(re.oid) END AS definition") +
           (Many ? QStringLiteral(", ns.nspname, c.relname, re.rulename") : QString()) +
           QStringLiteral(" FROM pg_rewrite re JOIN pg_class c ON re.ev_class = c.oid JOIN pg_namespace ns ON c.relnamespace = ns.oid "
                          "WHERE ") +
           (Many ? QStringLiteral("(ns.nspname::text, c.relname::text, re.rulename::text) IN (SELECT * FROM unnest("
                                  "CAST(:SCHEMAS AS text[]), CAST(:TABLES AS text[]), CAST(:NAMES AS text[])))")
                 : QStringLiteral("ns.nspname = :SCHEMA AND c.relname = :TABLE AND re.rulename = :RULE"));
}

TkvRuleCatalog KvRuleReadCatalog(const TkvQuery *Query)
{
    TkvRuleCatalog c;
    c.Known = KvRuleEventOfCode(Query->AsString(2), c.Event);
    c.Instead = Query->AsString(3) == QLatin1String("t");
    c.Definition = Query->AsString(4);
    return c;
}

QList<TkvBulkScript> KvRuleBulkScripts(TfrmObject *Owner, const QList<TkvObjectRequest> &Requests)
{
    QList<TkvBulkScript> out(Requests.size());
    if (Requests.isEmpty() || !Owner)
        return out;
    QHash<QString, TkvRuleCatalog> read;
    // Without a separator, "ab" + "c" and "a" + "bc" would give the same key.
    const QChar sep(0x1f);
    {
        const KvQualifiedNamesScope qualified(Owner->dbsMain);
        TkvQuery q;
        KvOpenBulkQuery(q, Owner->dbsMain, KvRuleCatalogSQL(true), Requests, QStringLiteral("NAMES"), true);
        for (q.First(); !q.Eof(); q.Next())
            read.insert(q.AsString(kSchemaField) + sep + q.AsString(kTableField) + sep + q.AsString(kNameField),
                        KvRuleReadCatalog(&q));
        q.Close();
    }

    const QString defaultSchema = Owner->dbsMain->Param(QStringLiteral("MetaDefSchema"));
    for (qsizetype i = 0; i < Requests.size(); ++i) {
        const TkvObjectRequest &r = Requests[i];
        const auto it = read.constFind(r.Schema + sep + r.TableName + sep + r.ObjectName);
        // A rule that was not found or has an unknown event code fails alone; the loop goes on
        // with the next request.
        if (it == read.constEnd() || !it->Known) {
            out[i].Error = KvLoadFailedText(r.Schema, r.ObjectName);
            continue;
        }
        TkvRuleDef d;
        d.Name = r.ObjectName;
        d.TableSchemaPrefix = KvSchemaPrefix(r.Schema, defaultSchema, smText);
        d.Table = r.TableName;
        d.Event = it->Event;
        d.Instead = it->Instead;
        const TkvRuleParts parts = KvRuleCutDefinition(it->Definition, it->Event == TkvRuleDef::evSelect, it->Instead);
        // An editor holding only blanks holds nothing.
        if (!TrimWhite(parts.Where).isEmpty())
            d.Where = parts.Where;
        if (!TrimWhite(parts.Action).isEmpty())
            d.Action = parts.Action;
        out[i].Lines = KvRuleCreateSQL(d);
    }
    return out;
}
