#include "findex_read.h"

#include "fdefine.h"
#include "ftable_ddl.h"
#include "fobject.h"
#include "kvdb.h"
#include "kvforms.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_catalogsql.h"
#include "kvsub_types.h"
#include "kvscript_names.h"
#include "kvsession_scope.h"

#include <optional>

QString KvIndexCatalogSQL(int DBVer, bool Many)
{
    const bool partitioned = KvServerAtLeast(DBVer, kvPartitionedIndexVersion);
    const QString nkey =
        KvServerAtLeast(DBVer, kvIndexIncludeVersion) ? QStringLiteral("I.indnkeyatts") : QStringLiteral("I.indnatts");
    // One read gives everything the form shows; column names come from the table through
    // indkey (an index keeps the names its columns had when it was made).
    return         QStringLiteral("SELECT C.relname, C2.relname, AM.amname, I.indisunique, pg_get_indexdef(I.indexrelid), "
                       "C.reltablespace, T.spcname, C2.relkind::text, C.relkind::text, I.indexprs IS NOT NULL, "
                       "array_to_string(ARRAY(SELECT A.attname FROM unnest(I.indkey::int2[]) WITH ORDINALITY K(n, o) "
                       "JOIN pg_attribute A ON A.attrelid = I.indrelid AND A.attnum = K.n WHERE K.o <= ") +
        nkey +
        // Each index column's text once, as its length in bytes, ":" and the text: the key columns
        // are the first of them (their count in the field before).
        QStringLiteral(" ORDER BY K.o), E'\\n'), ") + nkey +
        QStringLiteral(", (SELECT string_agg(octet_length(X.T) || ':' || X.T, '' ORDER BY X.K) FROM "
                       "(SELECT K, pg_get_indexdef(I.indexrelid, K, false) FROM generate_series(1, I.indnatts) K) X(K, T)), "
                       "N2.nspname, quote_ident(C.relname), quote_ident(N2.nspname), quote_ident(C2.relname), "
                       "I.indnatts, ") +
        // Only an index attached to a partitioned table's index has a parent (and is marked so).
        (partitioned ? QStringLiteral("CASE WHEN C.relispartition THEN (SELECT quote_ident(PN.nspname) || '.' || quote_ident(PC.relname) "
                              "FROM pg_inherits H JOIN pg_class PC ON PC.oid = H.inhparent JOIN pg_namespace PN ON PN.oid = PC.relnamespace "
                              "WHERE H.inhrelid = C.oid) END ")
             : QStringLiteral("NULL::text ")) +
        // The constraint an index belongs to (its internal dependency): such an index is
        // changed and dropped through the constraint.
        QStringLiteral(", (SELECT K.conname FROM pg_depend D JOIN pg_constraint K ON K.oid = D.refobjid "
                       "WHERE D.classid = 'pg_class'::regclass AND D.objid = C.oid "
                       "AND D.refclassid = 'pg_constraint'::regclass AND D.deptype = 'i' LIMIT 1), "
                       "DS.description IS NOT NULL, DS.description, "
                       "I.indisclustered, I.indisreplident, "
                       "array_to_string(ARRAY(SELECT A.attnum || '=' || A.attstattarget FROM pg_attribute A WHERE A.attrelid = C.oid "
                       "AND COALESCE(A.attstattarget, -1) >= 0 ORDER BY A.attnum), E'\\n') ") +
        (Many ? QStringLiteral(", N.nspname, C.relname ") : QString()) +
        QStringLiteral(
                       "FROM pg_class C JOIN pg_namespace N ON C.relnamespace = N.oid "
                       "JOIN pg_index I ON C.oid = I.indexrelid JOIN pg_am AM ON C.relam = AM.oid "
                       "JOIN pg_class C2 ON I.indrelid = C2.oid JOIN pg_namespace N2 ON C2.relnamespace = N2.oid "
                       "LEFT JOIN pg_tablespace T ON C.reltablespace = T.oid "
                       "LEFT JOIN pg_description DS ON DS.objoid = C.oid AND DS.classoid = 'pg_class'::regclass AND DS.objsubid = 0 "
                       "WHERE C.relkind IN (") +
        (partitioned ? QStringLiteral("'i', 'I'") : QStringLiteral("'i'")) +
        (Many ? QStringLiteral(") AND (N.nspname::text, C.relname::text) IN "
                               "(SELECT * FROM unnest(CAST(:SCHEMAS AS text[]), CAST(:IDXNAMES AS text[])))")
              : QStringLiteral(") AND N.nspname = :SCHEMA AND C.relname = :IDXNAME"));
}

TkvIndexCatalog KvIndexReadCatalog(const TkvQuery *Query, int &Natts)
{
    TkvIndexCatalog c;
    c.Table = Query->AsString(1);
    c.AccessMethod = Query->AsString(2);
    c.Unique = Query->AsString(3) == QLatin1String("t");
    c.Definition = Query->AsString(4);
    c.Tablespace = Query->AsString(5) != QLatin1String("0") ? Query->AsString(6) : QString();
    c.TableKind = Query->AsString(7);
    c.IndexKind = Query->AsString(8);
    c.HasExpressions = Query->AsString(9) == QLatin1String("t");
    c.KeyColumns = Query->AsString(10).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The column texts, each as "length:text" (the length in bytes).
    QStringList columns;
    const QByteArrayView texts = Query->TextBytes(12);
    for (qsizetype at = 0; at < texts.size();) {
        const qsizetype colon = texts.indexOf(':', at);
        bool ok = false;
        const qsizetype length = colon < 0 ? 0 : texts.sliced(at, colon - at).toLongLong(&ok);
        if (!ok || length < 0 || colon + 1 + length > texts.size())
            break;
        columns << QString::fromUtf8(texts.sliced(colon + 1, length));
        at = colon + 1 + length;
    }
    // Element texts may hold line breaks of their own: they are split at every line break, so
    // that such an index shows as one whose counts differ (and is kept as the server wrote it).
    c.KeyTexts = columns.mid(0, Query->AsString(11).toInt()).join(QLatin1Char('\n')).split(QLatin1Char('\n'));
    c.AllTexts = columns.join(QLatin1Char('\n')).split(QLatin1Char('\n'));
    c.TableSchema = Query->AsString(13);
    c.QuotedName = Query->AsString(14);
    c.QuotedTableSchema = Query->AsString(15);
    c.QuotedTable = Query->AsString(16);
    Natts = Query->AsString(17).toInt();
    c.ParentIndex = Query->AsString(18);
    c.Constraint = Query->AsString(19);
    c.HasComment = Query->AsString(20) == QLatin1String("t");
    c.Comment = Query->AsString(21);
    c.Clustered = Query->AsString(22) == QLatin1String("t");
    c.ReplicaIdentity = Query->AsString(23) == QLatin1String("t");
    c.Statistics = Query->AsString(24).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return c;
}

QString KvDatabaseTablespaceSQL()
{
    return QStringLiteral("SELECT T.spcname FROM pg_database D LEFT JOIN pg_tablespace T ON "
                          "D.dattablespace = T.oid WHERE D.datname = current_database()");
}

QList<TkvBulkScript> KvIndexBulkScripts(TfrmObject *Owner, const QList<TkvObjectRequest> &Requests)
{
    QList<TkvBulkScript> out(Requests.size());
    if (Requests.isEmpty() || !Owner)
        return out;
    std::optional<KvNoJitScope> noJit;
    noJit.emplace(Owner->dbsMain, Owner->DBVer);
    // Script output that names schemas: expressions name everything with its schema.
    std::optional<KvQualifiedNamesScope> qualified;
    qualified.emplace(KvScriptQualifiesNames() ? Owner->dbsMain : nullptr);
    TkvQuery q;
    KvOpenBulkQuery(q, Owner->dbsMain, KvIndexCatalogSQL(Owner->DBVer, true), Requests, QStringLiteral("IDXNAMES"));
    struct TRead {
        TkvIndexCatalog Catalog;
        int Natts = 0;
    };
    QHash<QString, TRead> read;
    const QChar sep(0x1f);
    for (q.First(); !q.Eof(); q.Next()) {
        TRead r;
        r.Catalog = KvIndexReadCatalog(&q, r.Natts);
        read.insert(q.AsString(kvIndexCatalogSchemaField) + sep + q.AsString(kvIndexCatalogNameField), r);
    }
    q.Close();
    qualified.reset();
    noJit.reset();

    // The window shows the database's tablespace for an index without one of its own.
    QString databaseSpace;
    bool haveSpace = false;
    const QString defaultSchema = Owner->dbsMain->Param(QStringLiteral("MetaDefSchema"));
    for (qsizetype i = 0; i < Requests.size(); ++i) {
        const TkvObjectRequest &r = Requests[i];
        const auto it = read.constFind(r.Schema + sep + r.ObjectName);
        if (it == read.constEnd()) {
            out[i].Error = KvLoadFailedText(r.Schema, r.ObjectName);
            continue;
        }
        const TkvIndexCatalog &c = it->Catalog;
        QString space;
        if (ScriptOption.Storage) {
            space = c.Tablespace;
            if (space.isEmpty()) {
                if (!haveSpace) {
                    TkvQuery s;
                    s.SetConnection(Owner->dbsMain);
                    s.SetReadOnly(true);
                    s.SetSQL(KvDatabaseTablespaceSQL());
                    s.Open();
                    databaseSpace = s.AsString(0);
                    s.Close();
                    haveSpace = true;
                }
                space = databaseSpace;
            }
            space = space.trimmed();
        }
        // A line break inside an element makes the split count differ: such an index is kept as
        // the server wrote it.
        if (!KvIndexIsExpressible(c) || c.AllTexts.size() != it->Natts) {
            out[i].Lines = KvIndexFixedSource(c, r.Schema, r.ObjectName, KvSchemaPrefix(r.Schema, defaultSchema, smText), space);
            continue;
        }
        TkvIndexModel m;
        m.Name = r.ObjectName;
        m.TablePrefix = KvSchemaPrefix(c.TableSchema, defaultSchema, smText);
        m.Table = c.Table.trimmed();
        m.Unique = c.Unique;
        m.Hash = c.AccessMethod == QLatin1String("hash");
        m.Expression = c.HasExpressions;
        m.Columns = c.KeyColumns;
        m.Expressions = c.KeyTexts.join(QLatin1Char('\n'));
        m.Tablespace = space;
        m.HasComment = c.HasComment;
        m.Comment = c.Comment;
        m.Clustered = c.Clustered;
        m.Statistics = c.Statistics;
        m.ReplicaIdentity = c.ReplicaIdentity;
        out[i].Lines = KvIndexCreateSource(m);
    }
    return out;
}
