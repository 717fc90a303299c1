// The script writer of many tables at once: the table's own rows, columns, constraints (with
// their keys' tablespaces) and storage parameters read with one statement each under qualified
// names, the inheritance parents and the indexes that back no constraint with one more each, and
// every table's record filled as the table window fills it in script output.
#include "ftable_bulk.h"
#include "ftable_read.h"

#include "fconst_ddl.h"
#include "fdefine.h"
#include "fobject.h"
#include "kvdb.h"
#include "kvforms.h"
#include "kvstdctl.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_types.h"
#include "rstorage.h"

#include <QHash>

namespace {

struct TRead {
    TkvTableCatalog Table;
    QStringList Options, ToastOptions;
    QString DatabaseSpace;
    QList<TkvTableColumn> Columns;
    QList<TkvTableConstraint> Constraints; // the dependents tree's order: the primary key first
    QHash<QString, QString> KeySpaces;     // key name: its index's tablespace
    QHash<QString, QStringList> KeyOptions; // key name: its index's storage parameters
    QStringList Parents;                   // quoted schema.name, in inheritance order
    QStringList Indexes;
};

// The storage frame's state of a table as it reads it for script output.
TkvStorageState storageState(const TRead &R, bool Temporary)
{
    TkvStorageState s = KvStorageStateRead(R.Options, R.ToastOptions, R.Table.Tablespace);
    s.Type = Temporary ? ptTemp : ptNormal;
    // A partitioned table keeps no autovacuum settings of its own.
    s.AutoVacuum = s.AutoVacuum && R.Table.RelKind != QLatin1String("p");
    s.Parents = R.Parents;
    return s;
}

} // namespace

QList<TkvBulkScript> KvTableBulkScripts(TfrmObject *Owner, const QList<TkvObjectRequest> &Requests)
{
    QList<TkvBulkScript> out(Requests.size());
    if (Requests.isEmpty() || !Owner)
        return out;
    const int ver = Owner->DBVer;
    const QChar sep(0x1f);
    QHash<QString, quint32> oids;
    QHash<quint32, TRead> read;
    TkvQuery q;
    q.SetConnection(Owner->dbsMain);
    q.SetReadOnly(true);
    auto open = [&](const QString &Sql) {
        q.SetSQL(Sql);
        KvBindBulkRequests(q, Requests, QStringLiteral("TBLNAMES"));
        q.Open();
        q.FetchAll();
    };
    const KvNoJitScope noJit(Owner->dbsMain, ver);
    {
        // The server writes every name in expressions and definitions with its schema, as the
        // window reads them for script output.
        const KvQualifiedNamesScope qualified(Owner->dbsMain);
        open(KvTableCatalogSQL(ver, true));
        for (q.First(); !q.Eof(); q.Next()) {
            TRead r;
            r.Table = KvTableReadCatalog(&q);
            r.Options = q.AsString(kvTableCatalogOptionsField).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            r.ToastOptions = q.AsString(kvTableCatalogToastOptionsField).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            r.DatabaseSpace = q.AsString(kvTableCatalogDatabaseSpaceField);
            oids.insert(q.AsString(kvTableCatalogSchemaField) + sep + q.AsString(kvTableCatalogNameField), r.Table.Oid);
            read.insert(r.Table.Oid, r);
        }
        q.Close();

        open(KvTableColumnsSQL(ver, true));
        for (q.First(); !q.Eof(); q.Next()) {
            const auto it = read.find(q.AsString(kvTableColumnsOidField).toUInt());
            if (it == read.end())
                continue;
            TkvTableColumn c = KvTableReadColumn(&q);
            // The grid's rows: their place and name as read; a row without a name is none.
            c.LoadPos = int(it->Columns.size()) + 1;
            c.LoadName = c.Name;
            it->Columns << c;
        }
        q.Close();

        open(KvTableConstraintsSQL(ver, true));
        for (q.First(); !q.Eof(); q.Next()) {
            const auto it = read.find(q.AsString(kvTableConstraintsOidField).toUInt());
            if (it == read.end())
                continue;
            const TkvTableConstraint k = KvTableReadConstraint(&q);
            if (k.Kind.isEmpty())
                continue;
            it->KeySpaces.insert(k.Name, q.AsString(kvTableConstraintsKeySpaceField));
            if (!k.IndexOptions.isEmpty())
                it->KeyOptions.insert(k.Name, k.IndexOptions);
            if (k.Kind == QLatin1String("PRIMARY KEY"))
                it->Constraints.prepend(k);
            else
                it->Constraints.append(k);
        }
        q.Close();
    }

    open(KvTableParentsSQL(ver));
    for (q.First(); !q.Eof(); q.Next()) {
        const auto it = read.find(q.AsString(0).toUInt());
        if (it != read.end())
            it->Parents << KvQuoteName(q.AsString(1)) + QLatin1Char('.') + KvQuoteName(q.AsString(2));
    }
    q.Close();
    // The window reads its indexes once the qualified names are over: they are written as the
    // session's own search path names them.
    if (ScriptOption.Index) {
        open(KvTableIndexesSQL(true));
        for (q.First(); !q.Eof(); q.Next()) {
            const auto it = read.find(q.AsString(kvTableIndexesOidField).toUInt());
            if (it != read.end())
                it->Indexes << q.AsString(0);
        }
        q.Close();
    }

    const QString defaultSchema = Owner->dbsMain->Param(QStringLiteral("MetaDefSchema"));
    for (qsizetype i = 0; i < Requests.size(); ++i) {
        const TkvObjectRequest &r = Requests[i];
        const auto id = oids.constFind(r.Schema + sep + r.ObjectName);
        if (id == oids.constEnd()) {
            out[i].Error = KvLoadFailedText(r.Schema, r.ObjectName);
            continue;
        }
        const TRead &t = read[*id];
        const bool copy = !r.NewSchema.isEmpty() && !r.NewObjectName.isEmpty();
        TkvTableDef d;
        d.Schema = copy ? r.NewSchema : r.Schema;
        d.Name = copy ? r.NewObjectName : r.ObjectName;
        d.LoadName = r.ObjectName;
        d.Comment = t.Table.Comment;
        // Only a temporary schema's table is offered as a temporary one.
        d.Temporary = t.Table.Persistence == QLatin1String("t") && r.Schema.contains(QStringLiteral("pg_temp"));
        d.Prefix = KvSchemaPrefix(d.Schema, defaultSchema, smText);
        for (const TkvTableColumn &c : t.Columns)
            if (!c.Name.trimmed().isEmpty())
                d.Columns << c;
        // The tree keeps no index storage: the keys take theirs below, with the storage option.
        d.Constraints = t.Constraints;
        d.Constraints.removeIf([&r](const TkvTableConstraint &k) { return r.ConstraintsApart.contains(k.Name); });
        for (TkvTableConstraint &k : d.Constraints)
            k.IndexOptions.clear();
        d.StorageClauses = KvStorageCreateClauses(storageState(t, d.Temporary), otTable, ScriptOption.Storage);
        if (t.Table.RelKind == QLatin1String("p") && t.Table.OwnTablespace.isEmpty()) {
            // A partitioned table in the database's default tablespace cannot name it.
            d.StorageClauses.removeIf([](const QString &Line) { return Line.startsWith(QStringLiteral("TABLESPACE ")); });
        }
        if (t.Table.IsPartition) {
            d.PartitionOf = t.Table.PartitionParent;
            d.PartitionBound = t.Table.PartitionBound;
        }
        d.PartitionKey = t.Table.PartitionKey;
        if (!copy) {
            d.ForeignServer = t.Table.ForeignServer;
            d.ForeignOptions = t.Table.ForeignOptions;
            d.OfType = t.Table.OfType;
        }
        d.WithStorage = true;
        d.Copy = copy;
        d.CopyIndex = ScriptOption.Index;
        d.Unlogged = t.Table.Persistence == QLatin1String("u");
        if (ScriptOption.Storage) {
            // The keys' index storage, as the constraint window writes it; the keys of a
            // partitioned table cannot name the database's default tablespace.
            const QString defaultSpace = t.Table.RelKind == QLatin1String("p")
                                             ? QStringLiteral("USING INDEX TABLESPACE ") + KvQuoteName(t.DatabaseSpace)
                                             : QString();
            for (TkvTableConstraint &k : d.Constraints) {
                const bool primary = k.Kind == QLatin1String("PRIMARY KEY");
                if (k.Inherited || (!primary && k.Kind != QLatin1String("UNIQUE")))
                    continue;
                k.IndexOptions = t.KeyOptions.value(k.Name);
                TkvConstraintModel m;
                m.Kind = primary ? ckPrimary : ckUnique;
                m.Tablespace = t.KeySpaces.value(k.Name).trimmed();
                k.IndexStorage = KvConstraintStorageScript(m);
                if (!defaultSpace.isEmpty())
                    k.IndexStorage.removeIf([&](const QString &Line) { return Line.trimmed() == defaultSpace; });
            }
        }
        QStringList lines = KvTableCreateScript(d);
        for (const QString &index : t.Indexes)
            lines << (copy ? KvTableIndexOnCopy(index, r.Schema, r.ObjectName, r.NewSchema, r.NewObjectName) : index)
                  << QStringLiteral(";");
        out[i].Lines = lines;
    }
    return out;
}
