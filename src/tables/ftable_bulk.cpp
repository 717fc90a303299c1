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
#include "kvprogram_path.h"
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
    // Each key's index: its tablespace and storage parameters. A table has few keys: a list
    // searched by name costs less than a hash table for every table.
    struct TKeyIndex {
        QString Name, Space;
        QStringList Options;
    };
    QList<TKeyIndex> KeyIndexes;
    const TKeyIndex *keyIndex(const QString &Name) const
    {
        for (const TKeyIndex &k : KeyIndexes)
            if (k.Name == Name)
                return &k;
        return nullptr;
    }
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
    // Each statement's rows come whole (not one result per row), and the statements read under
    // the same settings are sent at once: the server works through the next while the rows of
    // the one before are taken in here.
    auto prepare = [&](TkvQuery &Q, const QString &Sql) {
        Q.SetConnection(Owner->dbsMain);
        Q.SetReadOnly(true);
        Q.SetFetchSize(-1);
        Q.SetSQL(Sql);
        KvBindBulkRequests(Q, Requests, QStringLiteral("TBLNAMES"));
    };
    auto open = [](TkvQuery &Q) {
        Q.Open();
        Q.FetchAll();
    };
    const KvNoJitScope noJit(Owner->dbsMain, ver);
    {
        // The server writes every name in expressions and definitions with its schema, as the
        // window reads them for script output.
        const KvQualifiedNamesScope qualified(Owner->dbsMain);
        TkvQuery catalog, columns, constraints;
        prepare(catalog, KvTableCatalogSQL(ver, true));
        prepare(columns, KvTableColumnsSQL(ver, true));
        prepare(constraints, KvTableConstraintsSQL(ver, true));
        Owner->dbsMain->SendAhead({&catalog, &columns, &constraints});

        open(catalog);
        for (catalog.First(); !catalog.Eof(); catalog.Next()) {
            TRead r;
            r.Table = KvTableReadCatalog(&catalog);
            r.Options = catalog.AsString(kvTableCatalogOptionsField).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            r.ToastOptions = catalog.AsString(kvTableCatalogToastOptionsField).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            r.DatabaseSpace = catalog.AsString(kvTableCatalogDatabaseSpaceField);
            oids.insert(catalog.AsString(kvTableCatalogSchemaField) + sep + catalog.AsString(kvTableCatalogNameField), r.Table.Oid);
            read.insert(r.Table.Oid, r);
        }
        catalog.Close();

        open(columns);
        for (columns.First(); !columns.Eof(); columns.Next()) {
            const auto it = read.find(columns.AsString(kvTableColumnsOidField).toUInt());
            if (it == read.end())
                continue;
            TkvTableColumn c = KvTableReadColumn(&columns);
            // The grid's rows: their place and name as read; a row without a name is none.
            c.LoadPos = int(it->Columns.size()) + 1;
            c.LoadName = c.Name;
            it->Columns << c;
        }
        columns.Close();

        open(constraints);
        for (constraints.First(); !constraints.Eof(); constraints.Next()) {
            const auto it = read.find(constraints.AsString(kvTableConstraintsOidField).toUInt());
            if (it == read.end())
                continue;
            const TkvTableConstraint k = KvTableReadConstraint(&constraints);
            if (k.Kind.isEmpty())
                continue;
            it->KeyIndexes.append({k.Name, constraints.AsString(kvTableConstraintsKeySpaceField), k.IndexOptions});
            if (k.Kind == QLatin1String("PRIMARY KEY"))
                it->Constraints.prepend(k);
            else
                it->Constraints.append(k);
        }
        constraints.Close();
    }

    TkvQuery parents, indexes;
    prepare(parents, KvTableParentsSQL(ver));
    // The window reads its indexes once the qualified names are over: they are written as the
    // session's own search path names them.
    if (ScriptOption.Index) {
        prepare(indexes, KvTableIndexesSQL(true));
        Owner->dbsMain->SendAhead({&parents, &indexes});
    }
    open(parents);
    for (parents.First(); !parents.Eof(); parents.Next()) {
        const auto it = read.find(parents.AsString(0).toUInt());
        if (it != read.end())
            it->Parents << KvQuoteName(parents.AsString(1)) + QLatin1Char('.') + KvQuoteName(parents.AsString(2));
    }
    parents.Close();
    if (ScriptOption.Index) {
        open(indexes);
        for (indexes.First(); !indexes.Eof(); indexes.Next()) {
            const auto it = read.find(indexes.AsString(kvTableIndexesOidField).toUInt());
            if (it != read.end())
                it->Indexes << indexes.AsString(0);
        }
        indexes.Close();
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
        d.ParentsBare = KvSchemaWrittenBare(Owner->dbsMain, d.Schema);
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
            d.PartitionAttached = t.Table.PartitionOwnOrder;
        } else {
            d.InheritAttached = t.Table.InheritsOwnOrder;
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
                const TRead::TKeyIndex *index = t.keyIndex(k.Name);
                k.IndexOptions = index ? index->Options : QStringList();
                TkvConstraintModel m;
                m.Kind = primary ? ckPrimary : ckUnique;
                m.Tablespace = index ? index->Space.trimmed() : QString();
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
