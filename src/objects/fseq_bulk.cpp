/*
 * Turns a batch of sequence requests into CREATE scripts with a single query. KvSeqBulkSQL builds
 * a statement whose column order the field constants and KvSeqReadDefinition rely on, so all of
 * them must change together. KvSeqBulkScripts reads each row into a TkvSeqCatalog, unpacks the
 * position from its XML text, and keeps the records in a hash. It then walks the requests in their
 * own order, passing each record through KvSeqStoredDef to KvSeqCreateSQL, or setting an error for
 * that request alone.
 */
#include "fseq_bulk.h"

#include "fdefine.h"
#include "fobject.h"
#include "kvdb.h"
#include "kvforms.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"

#include <QHash>
#include <QXmlStreamReader>

namespace {

// The columns of the bulk statement's rows.
constexpr int kSchemaField = 0, kNameField = 1, kDefinitionField = 2, kPositionField = 11, kOwnerField = 12;

// The columns of the one row query_to_xml wrote (tableforest: <row><col>value</col>...</row>),
// by name; a NULL column is left out.
QHash<QString, QString> xmlRow(const QString &Xml)
{
    QHash<QString, QString> row;
    QXmlStreamReader r(Xml);
    // Depth 1 is the row element and depth 2 a column. Malformed XML ends the loop too, since
    // atEnd() is true after an error, and the columns read so far are returned.
    int depth = 0;
    while (!r.atEnd()) {
        const QXmlStreamReader::TokenType t = r.readNext();
        if (t == QXmlStreamReader::StartElement) {
            if (++depth == 2) {
                const QString name = r.name().toString();
                row.insert(name, r.readElementText());
                // readElementText() has already consumed the column's end tag, so the loop never
                // sees it; without this step the next column would count as depth 3 and be
                // skipped.
                --depth;
            }
        } else if (t == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return row;
}

// query_to_xml spells booleans true and false, unlike the plain result columns, which are compared
// with "t".
bool xmlTrue(const QString &Text)
{
    return Text.trimmed() == QLatin1String("true");
}

} // namespace

// Reads nine consecutive columns in the order of KvSeqDefinitionColumns. The position and owner
// fields of Catalog are left as they were.
void KvSeqReadDefinition(const TkvQuery *Query, int First, TkvSeqCatalog &Catalog)
{
    Catalog.Start = Query->AsString(First).trimmed();
    Catalog.Min = Query->AsString(First + 1).trimmed();
    Catalog.Max = Query->AsString(First + 2).trimmed();
    Catalog.Inc = Query->AsString(First + 3).trimmed();
    Catalog.Cycle = Query->AsString(First + 4) == QLatin1String("t");
    Catalog.Cache = Query->AsString(First + 5).trimmed();
    Catalog.DataType = Query->AsString(First + 6).trimmed();
    Catalog.Oid = Query->AsString(First + 7);
    Catalog.Unlogged = Query->AsString(First + 8) == QLatin1String("t");
}

TkvSeqDef KvSeqStoredDef(const TkvSeqCatalog &Catalog, const QString &Schema, const QString &Name,
                         const QString &CreatePrefix, int ServerVersion)
{
    const TkvSeqCatalog &c = Catalog;
    TkvSeqDef d;
    d.Schema = Schema;
    d.Name = Name;
    d.CreatePrefix = CreatePrefix;
    d.DataType = c.DataType;
    d.Unlogged = c.Unlogged;
    d.Start = c.Start;
    d.Min = c.Min;
    d.Max = c.Max;
    d.Inc = c.Inc;
    // An empty cache makes KvSeqCreateSQL leave out the CACHE clause.
    d.Cache = c.Cache == QLatin1String("0") ? QString() : c.Cache;
    // The type decides what counts as unbounded: with increment 1, a maximum of 2147483647 becomes
    // NO MAXVALUE for an integer sequence but stays an explicit MAXVALUE for a bigint one.
    d.NoMax = KvSeqNoMax(c.Inc, c.Max, c.DataType);
    d.NoMin = KvSeqNoMin(c.Inc, c.Min, c.DataType, ServerVersion);
    d.Cycle = c.Cycle;
    d.OwnedNone = !c.Owned;
    if (c.Owned) {
        d.Table = c.OwnedTable.trimmed();
        d.Column = c.OwnedColumn.trimmed();
    }
    d.OwnedSchema = c.Owned && !c.OwnedSchema.isEmpty() ? c.OwnedSchema : Schema;
    // A sequence with start 1 and last value 1 that is not yet called needs no setval, because
    // CREATE leaves it in that state. Once called, the same numbers need setval(..., 1, true), or
    // 1 would be handed out again. The values are compared as text, so both must be trimmed alike.
    d.WritePosition = c.IsCalled || c.LastValue != c.Start;
    d.LastValue = c.LastValue;
    d.IsCalled = c.IsCalled;
    d.LastNo = c.LastValue;
    return d;
}

QString KvSeqBulkSQL(int ServerVersion)
{
    // pg_sequence exists from server 10 on; before that only the relation itself holds the
    // definition, so more columns travel in the XML.
    const bool catalog = ServerVersion >= 100000;
    // The relation is read by the server, named by format's %I: a sequence of another session's
    // temporary schema, or one this session may not read, gives NULL instead of failing the
    // whole statement.
    const QString columns = catalog ? QStringLiteral("last_value, is_called")
                                    : QStringLiteral("start_value, min_value, max_value, increment_by, is_cycled, "
                                                     "cache_value, last_value, is_called");
    const QString position =
        QStringLiteral("CASE WHEN has_sequence_privilege(C.oid, 'SELECT') AND (C.relpersistence <> 't' OR "
                       "C.relnamespace = pg_my_temp_schema()) THEN query_to_xml(format('SELECT ") +
        columns + QStringLiteral(" FROM %I.%I', N.nspname, C.relname), false, true, '')::text END");
    // unnest pairs the two arrays by index, so a schema is matched only with the name at the same
    // place. A pair requested twice still gives one row.
    const QString requested = QStringLiteral("(N.nspname::text, C.relname::text) IN "
                                             "(SELECT * FROM unnest(CAST(:SCHEMAS AS text[]), CAST(:NAMES AS text[])))");
    // The subquery yields at most one owner per sequence, so the join cannot multiply rows; a
    // sequence without an owning column stays, with NULL owner columns.
    const QString owner = QStringLiteral(" LEFT JOIN (") + KvSeqOwnersSQL() + QStringLiteral(") O ON O.objid = C.oid ");
    // Both branches must return the same 15 columns: two names, nine definition columns, the
    // position at 11 and the owner at 12 to 14. The older form fills the six values it takes from
    // the XML with NULL to keep those offsets.
    if (catalog)
        return QStringLiteral("SELECT N.nspname, C.relname, ") + KvSeqDefinitionColumns() + QStringLiteral(", ") + position +
               QStringLiteral(", O.nspname, O.relname, O.attname ") + KvSeqDefinitionFrom() + owner +
               QStringLiteral("WHERE ") + requested;
    // Older servers keep the definition in the sequence relation itself: it comes with the
    // position.
    return QStringLiteral("SELECT N.nspname, C.relname, NULL, NULL, NULL, NULL, NULL, NULL, 'bigint', C.oid, false, ") + position +
           QStringLiteral(", O.nspname, O.relname, O.attname FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace") +
           owner + QStringLiteral("WHERE C.relkind = 'S' AND ") + requested;
}

QList<TkvBulkScript> KvSeqBulkScripts(TfrmObject *Owner, const QList<TkvObjectRequest> &Requests)
{
    // One entry per request, at the same index. Without an owner the entries go back with neither
    // lines nor an error set here.
    QList<TkvBulkScript> out(Requests.size());
    if (Requests.isEmpty() || !Owner)
        return out;
    const int version = Owner->dbsMain->ServerVersion();
    TkvQuery q;
    KvOpenBulkQuery(q, Owner->dbsMain, KvSeqBulkSQL(version), Requests);
    struct TRead {
        TkvSeqCatalog Catalog;
        bool Readable = false;
    };
    // Keyed by schema and name, because the statement has no ORDER BY and rows may arrive in any
    // order.
    QHash<QString, TRead> read;
    // A control character as separator keeps keys apart where a dot would not: schema "a.b" with
    // name "c" and schema "a" with name "b.c" would otherwise share one key.
    const QChar sep(0x1f);
    for (q.First(); !q.Eof(); q.Next()) {
        TRead r;
        TkvSeqCatalog &c = r.Catalog;
        KvSeqReadDefinition(&q, kDefinitionField, c);
        r.Readable = !q.IsNull(kPositionField);
        if (r.Readable) {
            const QHash<QString, QString> x = xmlRow(q.AsString(kPositionField));
            // These definition columns were NULL placeholders in the row, so the empty values just
            // read are replaced from the XML.
            if (version < 100000) {
                c.Start = x.value(QStringLiteral("start_value")).trimmed();
                c.Min = x.value(QStringLiteral("min_value")).trimmed();
                c.Max = x.value(QStringLiteral("max_value")).trimmed();
                c.Inc = x.value(QStringLiteral("increment_by")).trimmed();
                c.Cycle = xmlTrue(x.value(QStringLiteral("is_cycled")));
                c.Cache = x.value(QStringLiteral("cache_value")).trimmed();
            }
            c.LastValue = x.value(QStringLiteral("last_value")).trimmed();
            c.IsCalled = xmlTrue(x.value(QStringLiteral("is_called")));
        }
        c.Owned = !q.IsNull(kOwnerField);
        c.OwnedSchema = q.AsString(kOwnerField);
        c.OwnedTable = q.AsString(kOwnerField + 1);
        c.OwnedColumn = q.AsString(kOwnerField + 2);
        read.insert(q.AsString(kSchemaField) + sep + q.AsString(kNameField), r);
    }
    q.Close();

    const QString defaultSchema = Owner->dbsMain->Param(QStringLiteral("MetaDefSchema"));
    for (qsizetype i = 0; i < Requests.size(); ++i) {
        const TkvObjectRequest &r = Requests[i];
        const auto it = read.constFind(r.Schema + sep + r.ObjectName);
        // A sequence that gave no row and one whose position came back NULL are both reported as
        // failed, even if the catalogue supplied a definition: a script without the position could
        // repeat numbers.
        if (it == read.constEnd() || !it->Readable) {
            out[i].Error = KvLoadFailedText(r.Schema, r.ObjectName);
            continue;
        }
        // KvSchemaPrefix only decides whether a prefix is needed; the text written is the quoted
        // schema. KvSeqCreateSQL uses it for both the CREATE and the setval name, while OWNED BY
        // always carries its schema.
        const QString prefix =
            KvSchemaPrefix(r.Schema, defaultSchema, smText).isEmpty() ? QString() : KvQuoteName(r.Schema) + QLatin1Char('.');
        TkvSeqDef d = KvSeqStoredDef(it->Catalog, r.Schema, r.ObjectName, prefix, version);
        // The window's table and column boxes fold what they are given to lower case unless
        // upper-case names are allowed.
        if (!Option.UseLowerName) {
            d.Table = d.Table.toLower();
            d.Column = d.Column.toLower();
        }
        out[i].Lines = KvSeqCreateSQL(d);
    }
    return out;
}
