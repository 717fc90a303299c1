// The table window's DDL: the records its builders read, taken from the controls, the CREATE
// script of the source page and of script output, and the ALTER and DROP statements.
#include "fconst.h"
#include "fddlexec.h"
#include "fobject.h"
#include "ftable.h"
#include "ftable_ddl.h"
#include "ftable_dependents.h"
#include "ftable_read.h"
#include "kvcomctrls.h"
#include "kvdb.h"
#include "kvprogram_path.h"
#include "kvgrid.h"
#include "kvstdctl.h"
#include "kvmemo.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_catalogsql.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_text.h"
#include "kvdberror.h"
#include "kvwait.h"
#include "rstorage.h"

#include <QDateTime>
#include <QMdiSubWindow>
#include <QRegularExpression>

#include <memory>

namespace {

bool ticked(const QString &Cell)
{
    return Cell == QLatin1String("1");
}

// The name of the connected database's own tablespace.
QString databaseTablespace(TkvConnection *Connection)
{
    TkvQuery q;
    q.SetConnection(Connection);
    q.SetReadOnly(true);
    q.SetSQL(QStringLiteral("SELECT T.spcname FROM pg_database D JOIN pg_tablespace T ON T.oid = D.dattablespace "
                            "WHERE D.datname = current_database()"));
    q.Open();
    const QString name = q.AsString(0);
    q.Close();
    return name;
}

} // namespace

QList<TkvTableColumn> TfrmTable::GridColumns(bool Saved) const
{
    QList<TkvTableColumn> out;
    // The same cells, now or as they were read.
    auto cell = [this, Saved](int ACol, int ARow) { return Saved ? grdColumn->GetSaveCells(ACol, ARow) : grdColumn->Cells(ACol, ARow); };
    const int rows = Saved ? grdColumn->SaveRowCount() : grdColumn->RowCount();
    for (int r = 1; r < rows; ++r) {
        const QVariant pos = Saved ? QVariant(r) : grdColumn->Objects(1, r);
        const int loadPos = pos.isValid() ? pos.toInt() : 0;
        TkvTableColumn c = loadPos > 0 ? FColumnExtra.value(loadPos) : TkvTableColumn();
        c.Key = ticked(cell(0, r));
        c.Name = cell(1, r);
        c.Type = cell(2, r);
        c.Length = cell(3, r);
        c.NotNull = ticked(cell(4, r));
        c.Default = cell(5, r);
        c.Comment = cell(6, r);
        c.LoadPos = loadPos;
        c.LoadName = loadPos > 0 ? grdColumn->GetSaveCells(1, loadPos) : QString();
        if (loadPos > 0 && c.Type != grdColumn->GetSaveCells(2, loadPos)) {
            // A column whose type was changed is no longer the serial or identity it was read as.
            c.SerialType.clear();
            c.Identity = QChar();
            c.Storage = QChar(); // a storage mode of the old type may not suit the new one
            c.Compression.clear(); // nor a compression method (a type of fixed length takes none)
        }
        if (!c.Name.trimmed().isEmpty())
            out << c;
    }
    return out;
}

QList<TkvTableConstraint> TfrmTable::TreeConstraints() const
{
    QList<TkvTableConstraint> out;
    if (!nodConstraint)
        return out;
    for (int i = 0; i < nodConstraint->childCount(); ++i) {
        auto *n = static_cast<TkvTreeNode *>(nodConstraint->child(i));
        TkvTableConstraint k;
        k.Name = n->text(0);
        k.Kind = n->SubItems().value(0);
        k.Param = n->SubItems().value(1);
        k.Schema = n->SubItems().value(2);
        k.Inherited = FInheritedConstraints.contains(k.Name);
        k.NotValid = FNotValidConstraints.contains(k.Name);
        k.NoInherit = FNoInheritConstraints.contains(k.Name);
        out << k;
    }
    return out;
}

TkvTableDef TfrmTable::TableDef(bool Remake, bool Apart) const
{
    // The table made again keeps its storage (parents, storage parameters, the keys' index
    // tablespaces): the option only chooses what a shown source holds.
    struct StorageShown {
        bool was = Option.ShowStorageSource;
        explicit StorageShown(bool On) { Option.ShowStorageSource = Option.ShowStorageSource || On; }
        ~StorageShown() { Option.ShowStorageSource = was; }
    } shown(Remake);
    TkvTableDef d;
    const bool copy = !CopySchema.isEmpty() && !CopyTable.isEmpty();
    // A table that stands keeps its names as the catalogue has them (blanks and all).
    d.Schema = copy ? CopySchema : IsNew() ? ChosenSchema(cmbSchema->currentText().trimmed()) : Schema();
    d.Name = copy ? CopyTable : IsNew() ? txtName->text().trimmed() : ObjectName();
    d.LoadName = IsNew() ? QString() : ObjectName();
    d.Comment = txtComment->text();
    d.Temporary = Storage()->GetStorageType() == ptTemp;
    const QString defaultSchema = Owner() ? Owner()->dbsMain->Param(QStringLiteral("MetaDefSchema")) : QString();
    d.Prefix = GetSchemaPrefix(d.Schema, defaultSchema);
    d.ParentsBare = SourceMode == smText && Owner() && KvSchemaWrittenBare(Owner()->dbsMain, d.Schema);
    d.Columns = GridColumns(false);
    d.Constraints = TreeConstraints();
    Storage()->GetSourceCreate(d.StorageClauses, SourceMode);
    if (FRelKind == QLatin1String("p") && FOwnTablespace.isEmpty() &&
        Storage()->cmbTBS->currentText() == Storage()->cmbTBS->SaveValue()) {
        // A partitioned table in the database's default tablespace cannot name it.
        for (int i = d.StorageClauses.size() - 1; i >= 0; --i)
            if (d.StorageClauses[i].startsWith(QStringLiteral("TABLESPACE ")))
                d.StorageClauses.removeAt(i);
    }
    if (Apart) {
        // Made on its own in the order asked: every column and constraint is written, and the
        // table is attached to its parents afterwards.
        for (TkvTableColumn &c : d.Columns)
            c.Inherited = false;
        for (TkvTableConstraint &k : d.Constraints)
            k.Inherited = false;
        d.StorageClauses.removeIf([](const QString &Clause) { return Clause.startsWith(QStringLiteral("INHERITS ")); });
    } else if (FIsPartition && !OwnTable) {
        // A partition takes its columns and its place from its parent.
        d.PartitionOf = FPartitionParent;
        d.PartitionBound = FPartitionBound;
        d.PartitionAttached = FPartitionOwnOrder;
    } else if (!OwnTable && !Remake) {
        // Made on its own and linked to its parents when CREATE TABLE ... INHERITS would not
        // make it as it stands (a table made again says so itself).
        d.InheritAttached = FInheritsOwnOrder;
    }
    if (OwnTable && !Apart) {
        // The caller links the table to its parents: what it would take from them is its own.
        for (TkvTableColumn &c : d.Columns)
            c.Inherited = false;
        for (TkvTableConstraint &k : d.Constraints)
            k.Inherited = k.Inherited && k.Kind != QLatin1String("CHECK");
        d.StorageClauses.removeIf([](const QString &Clause) { return Clause.startsWith(QLatin1String("INHERITS ")); });
    }
    d.PartitionKey = FPartitionKey;
    if (!copy) {
        d.ForeignServer = FForeignServer;
        d.ForeignOptions = FForeignOptions;
        // A typed table stays one while its columns are the type's: the ones read, in their order,
        // under their names and types. A grid changed beyond their options makes an ordinary table.
        const QList<TkvTableColumn> saved = GridColumns(true);
        QList<TkvTableColumn> now;
        for (const TkvTableColumn &c : d.Columns)
            if (!c.Name.trimmed().isEmpty())
                now << c;
        bool sameColumns = now.size() == saved.size();
        for (int i = 0; sameColumns && i < now.size(); ++i)
            sameColumns = now[i].LoadPos == i + 1 && now[i].Name == saved[i].Name && now[i].Type == saved[i].Type &&
                          now[i].Length == saved[i].Length;
        if (sameColumns)
            d.OfType = FOfType;
    }
    d.WithStorage = Option.ShowStorageSource || SourceMode == smText;
    if (SourceMode != smText && Storage()->cmbTBS->isVisible())
        d.KeyTablespace = Storage()->cmbTBS->currentText();
    d.Copy = copy;
    d.CopyIndex = CopyIndex;
    d.Unlogged = FUnlogged;
    // The index storage of the keys (the server's constraint text leaves it out): the storage
    // parameters of each key's index and the constraint window's storage lines.
    if (d.WithStorage && (SourceMode != smText || ScriptOption.Storage) && !IsNew() && Owner()) {
        // The keys of a partitioned table cannot name the database's default tablespace.
        QString defaultSpace;
        if (FRelKind == QLatin1String("p")) {
            TkvQuery q;
            q.SetConnection(Owner()->dbsMain);
            q.SetReadOnly(true);
            q.SetSQL(QStringLiteral("SELECT T.spcname FROM pg_database D JOIN pg_tablespace T ON T.oid = D.dattablespace "
                                    "WHERE D.datname = current_database()"));
            q.Open();
            defaultSpace = QStringLiteral("USING INDEX TABLESPACE ") + KvQuoteName(q.AsString(0));
            q.Close();
        }
        for (TkvTableConstraint &k : d.Constraints) {
            if (k.Inherited || (k.Kind != QLatin1String("PRIMARY KEY") && k.Kind != QLatin1String("UNIQUE")))
                continue;
            k.IndexOptions = FKeyIndexOptions.value(k.Name);
            try {
                k.IndexStorage = TfrmConst::GetStorageScript(Owner(), Schema(), k.Name, ObjectName(), SourceMode);
            } catch (const EkvAbort &) {
                // A constraint the constraint window cannot read keeps its line without storage.
            }
            if (!defaultSpace.isEmpty())
                k.IndexStorage.removeIf([&](const QString &Line) { return Line.trimmed() == defaultSpace; });
        }
    }
    return d;
}

void TfrmTable::GetSourceCreate(QStringList &Source) const
{
    TkvWaitCursor wait;
    TkvTableDef d = TableDef();
    d.Constraints.removeIf([this](const TkvTableConstraint &k) { return ConstraintsApart.contains(k.Name); });
    Source << KvTableCreateScript(d);
}

QStringList TfrmTable::GetSourceCreate()
{
    QStringList out;
    GetSourceCreate(out);
    if (SourceMode == smText && ScriptOption.Index && !IsNew()) {
        // The indexes that back no constraint, as the server writes them (method, INCLUDE,
        // predicate and all); a copy puts them on the copied table.
        TkvQuery q;
        q.SetConnection(Owner()->dbsMain);
        q.SetReadOnly(true);
        q.SetSQL(KvTableIndexesSQL(false));
        q.ParamByName(QStringLiteral("OID")).value = TableOid();
        q.Open();
        const bool copy = !CopySchema.isEmpty() && !CopyTable.isEmpty();
        for (q.First(); !q.Eof(); q.Next()) {
            QString def = q.AsString(0);
            if (copy)
                def = KvTableIndexOnCopy(def, Schema(), ObjectName(), CopySchema, CopyTable);
            out << def << QStringLiteral(";");
        }
        q.Close();
    }
    return out;
}

bool TfrmTable::NeedsRecreate() const
{
    if (IsNew() || SourceMode == smText || (tabSource && pagObject->currentWidget() == tabSource) || Storage()->IsCreate())
        return true;
    if (!grdColumn->IsChanged())
        return false;
    return KvTableNeedsRecreate(GridColumns(false), GridColumns(true).size());
}

void TfrmTable::GetSourceAlter(QStringList &Source) const
{
    TkvTableAlterInput in;
    in.Schema = Schema();
    in.Name = ObjectName();
    in.OwnPrefix = GetOwnSchemaPrefix(Schema());
    in.Rows = GridColumns(false);
    in.Saved = GridColumns(true);
    for (const TkvTableConstraint &k : TreeConstraints())
        if (k.Kind == QLatin1String("PRIMARY KEY"))
            in.KeyName = k.Name;
    in.Comment = txtComment->text();
    in.SavedComment = txtComment->SaveValue();
    in.Foreign = IsForeign();
    Storage()->GetSourceAlterV(in.StorageStatements);
    Storage()->GetSourceAlterP(in.StorageStatements, SourceMode);
    // Another tablespace moves the table; an emptied box moves it back to the database's own.
    if (Storage()->cmbTBS->IsChanged()) {
        in.Tablespace = Storage()->cmbTBS->currentText().trimmed();
        if (in.Tablespace.isEmpty() && Owner())
            in.Tablespace = databaseTablespace(Owner()->dbsMain);
    }
    Source << KvTableAlterScript(in);
}

void TfrmTable::GetSourceDrop(QStringList &Source, bool Cascade) const
{
    Source << KvTableDropScript(Schema(), ObjectName(), Cascade, IsForeign());
}

namespace {

const char16_t *const MsgColumnName = u"列の名前を指定して下さい。";
const char16_t *const MsgColumnType = u"列の型を指定して下さい。";
const char16_t *const MsgNoColumn = u"項目列を１つ以上指定して下さい。";
const char16_t *const MsgDataLost =
    u"テーブルを再作成する為、既存のデータは全て失われます。\r\nまた、テーブルの作成に失敗しても、テーブルは削除されますのでご注意ください。\r\n処理を続行しますか？";
const char16_t *const MsgSourceBackup =
    u"ソース修正時には、既存のデータは別テーブルに退避され、再作成後のテーブルは空になります。\r\n処理を続行しますか？";
const char16_t *const MsgTempTable = u"一時表は「pg_temp」スキーマから\r\n画面を呼び出してご確認ください。";
const char16_t *const MsgPartitionsStay =
    u"パーティションを持つテーブルは、PARTITION BY のないソースでは再作成できません。\r\n"
    u"次のパーティションが元に戻せなくなります。\r\n";
const char16_t *const MsgLost = u"テーブルを再作成すると、次のオブジェクトも削除され、元に戻せません。\r\n";
const char16_t *const MsgOwnNow =
    u"テーブルを再作成すると、次の列と制約は継承元から受け継いだものでなく、そのテーブル自身のものになり、元に戻せません。\r\n";
const char16_t *const MsgNotAsAsked = u"テーブルを再作成しましたが、結果が指定と一致しないため、処理を取り消します。\r\n";
const char16_t *const MsgSameName = u"同じ名前の列が複数あります：";
const char16_t *const MsgTypedTable =
    u"型付きテーブル（OF 型）の列は型の属性の順に並ぶため、列の並べ替えや削除のためにテーブルを再作成することはできません。";

bool isNumber(const QString &Text)
{
    bool ok = false;
    Text.trimmed().toDouble(&ok);
    return ok;
}

} // namespace

void TfrmTable::CaptureDependents(TkvTableCapture &Capture) const
{
    QStringList &After = Capture.After, &Lost = Capture.Lost;
    Capture = TkvTableCapture();
    TkvConnection *conn = Owner()->dbsMain;
    const int version = conn->ServerVersion();
    const QString st = KvQuoteName(Schema()) + QLatin1Char('.') + KvQuoteName(ObjectName());
    const QString end = QStringLiteral(";");
    const bool definePage = CurrentPage() != tabSource;
    QList<TkvTableColumn> columns = GridColumns(false);
    const QList<TkvTableColumn> saved = GridColumns(true);
    const quint32 oid = TableOid();
    auto open = [conn](const QString &Sql, quint32 Oid) {
        auto q = std::make_unique<TkvQuery>();
        q->SetConnection(conn);
        q->SetReadOnly(true);
        q->SetSQL(Sql);
        q->ParamByName(QStringLiteral("OID")).value = Oid;
        q->Open();
        q->FetchAll();
        return q;
    };
    // The columns that stay, by the name they have now; a column that goes away takes its own
    // settings with it.
    QSet<QString> stays;
    for (const TkvTableColumn &c : columns)
        if (c.LoadPos > 0)
            stays.insert(c.LoadName);
    // A stored generated column that reads a column the change removes goes with it, as with
    // DROP COLUMN ... CASCADE (its expression could not be written any more).
    if (definePage && version >= kvGeneratedColumnVersion) {
        auto q = open(QStringLiteral("SELECT A.attname, quote_ident(A.attname) || ' GENERATED ALWAYS AS (' || pg_get_expr(D.adbin, D.adrelid) || ') STORED', "
                                     "(SELECT string_agg(R.attname, E'\\n') FROM pg_depend DD JOIN pg_attribute R ON R.attrelid = DD.refobjid "
                                     "AND R.attnum = DD.refobjsubid WHERE DD.classid = 'pg_attrdef'::regclass AND DD.objid = D.oid "
                                     "AND DD.refclassid = 'pg_class'::regclass AND DD.refobjid = D.adrelid AND DD.refobjsubid <> D.adnum) "
                                     "FROM pg_attribute A JOIN pg_attrdef D ON D.adrelid = A.attrelid AND D.adnum = A.attnum "
                                     "WHERE A.attrelid = :OID AND A.attgenerated = 's' AND NOT A.attisdropped ORDER BY A.attnum"),
                      oid);
        for (q->First(); !q->Eof(); q->Next()) {
            const QString name = q->AsString(0);
            if (!stays.contains(name))
                continue;
            bool reads = true;
            for (const QString &col : q->AsString(2).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                reads = reads && stays.contains(col);
            if (reads)
                continue;
            stays.remove(name);
            columns.removeIf([&name](const TkvTableColumn &c) { return c.LoadPos > 0 && c.LoadName == name; });
            Lost << QStringLiteral("COLUMN: ") + q->AsString(1);
        }
    }
    // The new table is made with the names its columns have now, so that everything made again
    // after it reads it as it was written; a column added under its own name (or a spare one,
    // where a column that stays has it now). The columns take their new names last, and what
    // reads them follows, as after ALTER TABLE ... RENAME COLUMN.
    QStringList phaseNames; // the new table's columns while everything is made, as stored
    if (definePage) {
        QHash<QString, QString> lastOf;
        QStringList lasts;
        for (const TkvTableColumn &c : columns) {
            const QString last = c.LoadPos > 0 && c.Name == c.LoadName ? c.LoadName : KvTypedName(c.Name);
            if (c.LoadPos > 0)
                lastOf.insert(c.LoadName, last);
            lasts << last;
        }
        const TkvColumnRenames renames = KvColumnRenamePhases(st, lastOf, lasts);
        Capture.Renames = renames.ToNew;
        for (const TkvTableColumn &c : columns) {
            TkvTableColumn p = c;
            if (c.LoadPos > 0)
                p.Name = c.LoadName;
            else if (renames.Phase.contains(KvTypedName(c.Name)))
                p.Name = renames.Phase.value(KvTypedName(c.Name));
            phaseNames << (p.LoadPos > 0 ? p.LoadName : KvTypedName(p.Name));
            Capture.Columns << p;
        }
    } else {
        Capture.Columns = columns;
    }
    // Whether an object that names these columns (one a line) can be made again as written.
    auto columnsStay = [&stays](const QString &Names) {
        for (const QString &col : Names.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (!stays.contains(col))
                return false;
        return true;
    };
    // The table's columns an object depends on, one a line (classid: the object's catalogue).
    auto dependsOn = [](const QString &Catalogue, const QString &ObjectId) {
        return QStringLiteral("(SELECT string_agg(DA.attname, E'\\n') FROM pg_depend DD JOIN pg_attribute DA ON DA.attrelid = DD.refobjid "
                              "AND DA.attnum = DD.refobjsubid WHERE DD.classid = '%1'::regclass AND DD.objid = %2 "
                              "AND DD.refclassid = 'pg_class'::regclass AND DD.refobjid = :OID AND DD.refobjsubid > 0)")
            .arg(Catalogue, ObjectId);
    };
    auto comment = [&](const QString &What, const QString &Text) {
        After << QStringLiteral("COMMENT ON ") + What + QStringLiteral(" IS ") + QuoteLiteral(Text) << end;
    };
    // A trigger's or rule's firing state other than the default (origin): disabled, replica, always.
    auto firing = [&](const QString &Kind, const QString &State, const QString &Name) {
        const QString how = State == QLatin1String("D")   ? QStringLiteral(" DISABLE ")
                            : State == QLatin1String("R") ? QStringLiteral(" ENABLE REPLICA ")
                            : State == QLatin1String("A") ? QStringLiteral(" ENABLE ALWAYS ")
                                                          : QString();
        if (!how.isEmpty())
            After << QStringLiteral("ALTER TABLE ") + st + how + Kind + Name << end;
    };
    // The table's constraints that read a column the change removes go with it.
    if (definePage) {
        auto q = open(QStringLiteral("SELECT C.conname, quote_ident(C.conname) || ' ' || pg_get_constraintdef(C.oid), ") +
                          dependsOn(QStringLiteral("pg_constraint"), QStringLiteral("C.oid")) +
                          QStringLiteral(" FROM pg_constraint C WHERE C.conrelid = :OID ORDER BY C.conname"),
                      oid);
        for (q->First(); !q->Eof(); q->Next())
            if (!columnsStay(q->AsString(2))) {
                Capture.ConstraintsGone.insert(q->AsString(0));
                Lost << QStringLiteral("CONSTRAINT: ") + q->AsString(1);
            }
    }
    // The constraints the new table has under their names: those of the tree, the primary key
    // only while no new key of the grid takes its place.
    bool newKey = false;
    for (const TkvTableColumn &c : Capture.Columns)
        newKey = newKey || (c.Key && (c.LoadPos == 0 || c.Name != c.LoadName));
    QSet<QString> made;
    for (const TkvTableConstraint &k : TreeConstraints())
        if (!(newKey && k.Kind == QLatin1String("PRIMARY KEY")) && !Capture.ConstraintsGone.contains(k.Name))
            made.insert(k.Name);
    // Each column's name at the end (after the renames), by the name it has now.
    auto lastName = [](const TkvTableColumn &c) { return c.LoadPos > 0 && c.Name == c.LoadName ? c.LoadName : KvTypedName(c.Name); };
    QHash<QString, QString> lastOf;
    for (const TkvTableColumn &c : columns) {
        if (c.LoadPos > 0)
            lastOf.insert(c.LoadName, lastName(c));
        Capture.Expect.Columns << lastName(c);
    }
    Capture.Expect.Table = st;
    // The table's parents in their order, and its bounds when it is a partition.
    if (version >= kvPartitionedTableVersion) {
        auto q = open(QStringLiteral("SELECT quote_ident(N.nspname) || '.' || quote_ident(P.relname), pg_get_expr(C.relpartbound, C.oid) "
                                     "FROM pg_inherits I JOIN pg_class P ON P.oid = I.inhparent JOIN pg_namespace N ON N.oid = P.relnamespace "
                                     "JOIN pg_class C ON C.oid = I.inhrelid WHERE I.inhrelid = :OID ORDER BY I.inhseqno"),
                      oid);
        for (q->First(); !q->Eof(); q->Next()) {
            Capture.Expect.Parents << q->AsString(0);
            if (!q->IsNull(1))
                Capture.Expect.Bound = q->AsString(1);
        }
    }
    // Which columns and CHECK constraints of the table are its own.
    QHash<QString, bool> ownColumn, ownCheck;
    {
        auto q = open(QStringLiteral("SELECT A.attname, A.attislocal FROM pg_attribute A WHERE A.attrelid = :OID AND A.attnum > 0 "
                                     "AND NOT A.attisdropped ORDER BY A.attnum"),
                      oid);
        for (q->First(); !q->Eof(); q->Next())
            ownColumn.insert(q->AsString(0), q->AsString(1) == QLatin1String("t"));
        q = open(QStringLiteral("SELECT C.conname, C.conislocal, C.connoinherit FROM pg_constraint C WHERE C.conrelid = :OID AND C.contype = 'c'"), oid);
        for (q->First(); !q->Eof(); q->Next())
            ownCheck.insert(q->AsString(0), q->AsString(1) == QLatin1String("t"));
    }
    // A partition, and a table that inherits whose columns do not come in the order CREATE
    // TABLE ... INHERITS gives (its parents' columns first, in their order), is made on its own
    // in the order asked and attached afterwards. A table that inherits then holds every column
    // and CHECK constraint as its own: the server marks nothing it takes from a parent by
    // INHERIT as inherited only.
    if (definePage && !Capture.Expect.Parents.isEmpty()) {
        if (FIsPartition) {
            Capture.MadeApart = true;
        } else {
            auto q = open(QStringLiteral("SELECT A.attname FROM pg_inherits I JOIN pg_attribute A ON A.attrelid = I.inhparent AND A.attnum > 0 "
                                         "AND NOT A.attisdropped WHERE I.inhrelid = :OID ORDER BY I.inhseqno, A.attnum"),
                          oid);
            QStringList inherits;
            for (q->First(); !q->Eof(); q->Next())
                if (!inherits.contains(q->AsString(0)))
                    inherits << q->AsString(0);
            for (const QString &name : phaseNames)
                if (!inherits.contains(name))
                    inherits << name;
            Capture.MadeApart = inherits != phaseNames;
        }
    }
    QStringList attach; // once its indexes stand (a partition's own ones are taken as its parent's parts)
    if (Capture.MadeApart) {
        if (FIsPartition) {
            attach << QStringLiteral("ALTER TABLE ") + Capture.Expect.Parents.value(0) + QStringLiteral(" ATTACH PARTITION ") + st +
                                  QLatin1Char(' ') + Capture.Expect.Bound
                           << end;
        } else {
            for (const QString &parent : Capture.Expect.Parents)
                attach << QStringLiteral("ALTER TABLE ") + st + QStringLiteral(" INHERIT ") + parent << end;
            auto q = open(QStringLiteral("SELECT A.attname, pg_describe_object('pg_class'::regclass, A.attrelid, A.attnum) FROM pg_attribute A "
                                         "WHERE A.attrelid = :OID AND A.attnum > 0 AND NOT A.attisdropped AND NOT A.attislocal ORDER BY A.attnum"),
                          oid);
            for (q->First(); !q->Eof(); q->Next())
                if (stays.contains(q->AsString(0)))
                    Capture.OwnNow << q->AsString(1);
            q = open(QStringLiteral("SELECT C.conname, pg_describe_object('pg_constraint'::regclass, C.oid, 0) FROM pg_constraint C "
                                    "WHERE C.conrelid = :OID AND C.contype = 'c' AND NOT C.conislocal ORDER BY C.conname"),
                     oid);
            for (q->First(); !q->Eof(); q->Next())
                if (!Capture.ConstraintsGone.contains(q->AsString(0)))
                    Capture.OwnNow << q->AsString(1);
            for (auto it = ownColumn.begin(); it != ownColumn.end(); ++it)
                it.value() = true;
            for (auto it = ownCheck.begin(); it != ownCheck.end(); ++it)
                it.value() = true;
        }
    }
    for (const TkvTableColumn &c : columns)
        Capture.Expect.Local << st + QStringLiteral("|column|") + lastName(c) + QLatin1Char('|') +
                                    ((c.LoadPos > 0 ? ownColumn.value(c.LoadName, true) : true) ? QLatin1Char('t') : QLatin1Char('f'));
    for (auto it = ownCheck.cbegin(); it != ownCheck.cend(); ++it)
        if (!Capture.ConstraintsGone.contains(it.key()))
            Capture.Expect.Local << st + QStringLiteral("|constraint|") + it.key() + QLatin1Char('|') + (it.value() ? QLatin1Char('t') : QLatin1Char('f'));
    QSet<QString> lostIndexes;
    // Indexes of the table that back no constraint of its own, as the server writes them, in
    // the tablespace they lie in, with the statistics targets of their expressions. A
    // partition's index that is a part of its parent's index comes back with the partition.
    auto q = open(QStringLiteral("SELECT pg_get_indexdef(I.indexrelid), ") + dependsOn(QStringLiteral("pg_class"), QStringLiteral("I.indexrelid")) +
                      QStringLiteral(", C.relname, "
                                 "(SELECT quote_ident(T.spcname) FROM pg_tablespace T WHERE T.oid = C.reltablespace), "
                                 "pg_get_expr(I.indpred, I.indrelid), quote_ident(N.nspname) || '.' || quote_ident(C.relname), "
                                 "(SELECT string_agg(X.attnum || ' ' || X.attstattarget, E'\\n' ORDER BY X.attnum) FROM pg_attribute X "
                                 "WHERE X.attrelid = I.indexrelid AND COALESCE(X.attstattarget, -1) >= 0) "
                                 "FROM pg_index I JOIN pg_class C ON C.oid = I.indexrelid JOIN pg_namespace N ON N.oid = C.relnamespace "
                                 "WHERE I.indrelid = :OID AND NOT EXISTS (SELECT 1 FROM pg_constraint con WHERE con.conindid = I.indexrelid "
                                 "AND con.conrelid = I.indrelid AND con.contype IN ('p', 'u', 'x')) ") +
                      (FIsPartition && !Capture.MadeApart
                           ? QStringLiteral("AND NOT EXISTS (SELECT 1 FROM pg_inherits H WHERE H.inhrelid = I.indexrelid) ")
                           : QString()) +
                      QStringLiteral("ORDER BY C.relname"),
                  oid);
    for (q->First(); !q->Eof(); q->Next()) {
        if (!columnsStay(q->AsString(1))) {
            Lost << QStringLiteral("INDEX: ") + q->AsString(0);
            lostIndexes.insert(q->AsString(2));
            continue;
        }
        // A partitioned table's index is written "ON ONLY": made again on the whole table, it
        // takes the partitions' own indexes back as its parts.
        QString def = q->AsString(0);
        const int only = FRelKind == QLatin1String("p") ? def.indexOf(QStringLiteral(" ON ONLY ")) : -1;
        if (only >= 0)
            def.remove(only + 3, 5);
        // The server's definition names no tablespace: it goes before the predicate.
        QString moveTo;
        if (!q->IsNull(3)) {
            const QString clause = QStringLiteral(" TABLESPACE ") + q->AsString(3);
            const QString where = q->IsNull(4) ? QString() : QStringLiteral(" WHERE ") + q->AsString(4);
            if (where.isEmpty())
                def += clause;
            else if (def.endsWith(where))
                def.insert(def.size() - where.size(), clause);
            else
                moveTo = QStringLiteral("ALTER INDEX ") + q->AsString(5) + QStringLiteral(" SET TABLESPACE ") + q->AsString(3);
        }
        After << def << end;
        if (!moveTo.isEmpty())
            After << moveTo << end;
        for (const QString &target : q->AsString(6).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            After << QStringLiteral("ALTER INDEX ") + q->AsString(5) + QStringLiteral(" ALTER COLUMN ") + target.section(QLatin1Char(' '), 0, 0) +
                         QStringLiteral(" SET STATISTICS ") + target.section(QLatin1Char(' '), 1, 1)
                  << end;
    }
    // Attached once its indexes stand, before other tables' foreign keys to its parents are
    // made again (they check its rows).
    After << attach;
    q = open(QStringLiteral("SELECT pg_get_triggerdef(T.oid), quote_ident(T.tgname), T.tgenabled::text, obj_description(T.oid, 'pg_trigger'), ") +
                 dependsOn(QStringLiteral("pg_trigger"), QStringLiteral("T.oid")) +
                 QStringLiteral(" FROM pg_trigger T WHERE T.tgrelid = :OID AND NOT T.tgisinternal ") +
                 (version >= kvTriggerParentVersion ? QStringLiteral("AND T.tgparentid = 0 ") : QString()) +
                 QStringLiteral("ORDER BY T.tgname"),
             oid);
    for (q->First(); !q->Eof(); q->Next()) {
        if (!columnsStay(q->AsString(4))) {
            Lost << QStringLiteral("TRIGGER: ") + q->AsString(0);
            continue;
        }
        After << q->AsString(0) << end;
        firing(QStringLiteral("TRIGGER "), q->AsString(2), q->AsString(1));
        if (!q->IsNull(3))
            comment(QStringLiteral("TRIGGER ") + q->AsString(1) + QStringLiteral(" ON ") + st, q->AsString(3));
    }
    // The table's own rules, with their firing state.
    q = open(QStringLiteral("SELECT pg_get_ruledef(R.oid), quote_ident(R.rulename), R.ev_enabled::text, obj_description(R.oid, 'pg_rewrite'), ") +
                 dependsOn(QStringLiteral("pg_rewrite"), QStringLiteral("R.oid")) +
                 QStringLiteral(" FROM pg_rewrite R WHERE R.ev_class = :OID AND R.rulename <> '_RETURN' ORDER BY R.rulename"),
             oid);
    for (q->First(); !q->Eof(); q->Next()) {
        QString def = q->AsString(0).trimmed();
        if (def.endsWith(QLatin1Char(';')))
            def.chop(1);
        if (!columnsStay(q->AsString(4))) {
            Lost << QStringLiteral("RULE: ") + def;
            continue;
        }
        After << def << end;
        firing(QStringLiteral("RULE "), q->AsString(2), q->AsString(1));
        if (!q->IsNull(3))
            comment(QStringLiteral("RULE ") + q->AsString(1) + QStringLiteral(" ON ") + st, q->AsString(3));
    }
    // Foreign keys of other tables that refer to this one (a partition's copy comes with its
    // parent's), with their comments; one that refers to a column the change removes goes. A
    // key that refers to a partitioned table holds on to each partition: dropping a partition
    // takes the whole key along, so it is made again as well.
    q = open(QStringLiteral("SELECT C.conrelid::regclass::text, quote_ident(C.conname), pg_get_constraintdef(C.oid), "
                            "obj_description(C.oid, 'pg_constraint'), ") +
                 dependsOn(QStringLiteral("pg_constraint"), QStringLiteral("C.oid")) + QStringLiteral(", C.oid") +
                 QStringLiteral(" FROM pg_constraint C WHERE C.contype = 'f' AND C.conrelid <> C.confrelid AND C.conparentid = 0 AND ") +
                 (FIsPartition ? QStringLiteral("C.confrelid IN (WITH RECURSIVE anc(relid) AS (SELECT CAST(:OID AS oid) UNION "
                                                "SELECT H.inhparent FROM pg_inherits H JOIN anc A ON H.inhrelid = A.relid) SELECT relid FROM anc) ")
                               : QStringLiteral("C.confrelid = :OID ")) +
                 QStringLiteral("ORDER BY 1, 2"),
             oid);
    QStringList dropForeign;
    for (q->First(); !q->Eof(); q->Next()) {
        Capture.Cascade = true;
        const QString add = QStringLiteral("ALTER TABLE ") + q->AsString(0) + QStringLiteral(" ADD CONSTRAINT ") + q->AsString(1) + QLatin1Char(' ') +
                            q->AsString(2);
        dropForeign << QStringLiteral("ALTER TABLE ") + q->AsString(0) + QStringLiteral(" DROP CONSTRAINT ") + q->AsString(1) << end;
        if (!columnsStay(q->AsString(4))) {
            Lost << add;
            continue;
        }
        // A partition's copy of the key that the partition held as its own before it was
        // attached (under a name of its own, and on a table that is no partitioned one, marked
        // as not passed on) is made on the partition first: the parent's key then takes it as its
        // copy, as attaching did, where making the parent's key alone would make a copy of the
        // parent's kind. Deepest partitions first, so that each level takes the one below.
        auto copies = open(QStringLiteral("WITH RECURSIVE D(oid, depth, parentname) AS (SELECT K.oid, 1, P.conname FROM pg_constraint K "
                                          "JOIN pg_constraint P ON P.oid = K.conparentid WHERE K.conparentid = :OID AND K.conrelid <> P.conrelid "
                                          "UNION ALL SELECT K.oid, D.depth + 1, P.conname FROM D JOIN pg_constraint K ON K.conparentid = D.oid "
                                          "JOIN pg_constraint P ON P.oid = K.conparentid WHERE K.conrelid <> P.conrelid) "
                                          "SELECT quote_ident(N.nspname) || '.' || quote_ident(R.relname), quote_ident(K.conname), "
                                          "pg_get_constraintdef(K.oid), obj_description(K.oid, 'pg_constraint'), "
                                          "CASE WHEN R.relkind = 'p' THEN K.conname <> D.parentname ELSE K.connoinherit END "
                                          "FROM D JOIN pg_constraint K ON K.oid = D.oid JOIN pg_class R ON R.oid = K.conrelid "
                                          "JOIN pg_namespace N ON N.oid = R.relnamespace ORDER BY D.depth DESC, 1, 2"),
                           q->AsString(5).toUInt());
        for (copies->First(); !copies->Eof(); copies->Next())
            if (copies->AsString(4) == QLatin1String("t"))
                After << QStringLiteral("ALTER TABLE ") + copies->AsString(0) + QStringLiteral(" ADD CONSTRAINT ") + copies->AsString(1) +
                             QLatin1Char(' ') + copies->AsString(2)
                      << end;
        After << add << end;
        if (!q->IsNull(3))
            comment(QStringLiteral("CONSTRAINT ") + q->AsString(1) + QStringLiteral(" ON ") + q->AsString(0), q->AsString(3));
        for (copies->First(); !copies->Eof(); copies->Next())
            if (!copies->IsNull(3))
                comment(QStringLiteral("CONSTRAINT ") + copies->AsString(1) + QStringLiteral(" ON ") + copies->AsString(0), copies->AsString(3));
    }
    // Comments of the table's constraints and of its indexes (those that back a constraint
    // come back with it).
    q = open(QStringLiteral("SELECT C.conname, quote_ident(C.conname), D.description FROM pg_constraint C JOIN pg_description D "
                            "ON D.objoid = C.oid AND D.classoid = 'pg_constraint'::regclass WHERE C.conrelid = :OID ORDER BY 1"),
             oid);
    for (q->First(); !q->Eof(); q->Next()) {
        const QString what = QStringLiteral("CONSTRAINT ") + q->AsString(1) + QStringLiteral(" ON ") + st;
        if (made.contains(q->AsString(0)))
            comment(what, q->AsString(2));
        else
            Lost << QStringLiteral("COMMENT ON ") + what;
    }
    q = open(QStringLiteral("SELECT C.relname, quote_ident(N.nspname) || '.' || quote_ident(C.relname), D.description, "
                            "(SELECT K.conname FROM pg_constraint K WHERE K.conindid = I.indexrelid AND K.conrelid = I.indrelid "
                            "AND K.contype IN ('p', 'u', 'x') LIMIT 1) "
                            "FROM pg_index I JOIN pg_class C ON C.oid = I.indexrelid JOIN pg_namespace N ON N.oid = C.relnamespace "
                            "JOIN pg_description D ON D.objoid = C.oid AND D.classoid = 'pg_class'::regclass AND D.objsubid = 0 "
                            "WHERE I.indrelid = :OID ORDER BY 1"),
             oid);
    for (q->First(); !q->Eof(); q->Next()) {
        const QString what = QStringLiteral("INDEX ") + q->AsString(1);
        if (lostIndexes.contains(q->AsString(0)) || (!q->IsNull(3) && !made.contains(q->AsString(3))))
            Lost << QStringLiteral("COMMENT ON ") + what;
        else
            comment(what, q->AsString(2));
    }
    // Replica identity and the index the table is clustered on.
    q = open(QStringLiteral("SELECT C.relreplident::text, (SELECT quote_ident(X.relname) FROM pg_index I JOIN pg_class X ON X.oid = I.indexrelid "
                            "WHERE I.indrelid = C.oid AND I.indisreplident), (SELECT X.relname FROM pg_index I JOIN pg_class X "
                            "ON X.oid = I.indexrelid WHERE I.indrelid = C.oid AND I.indisreplident), "
                            "(SELECT quote_ident(X.relname) FROM pg_index I JOIN pg_class X ON X.oid = I.indexrelid "
                            "WHERE I.indrelid = C.oid AND I.indisclustered), (SELECT X.relname FROM pg_index I JOIN pg_class X "
                            "ON X.oid = I.indexrelid WHERE I.indrelid = C.oid AND I.indisclustered) FROM pg_class C WHERE C.oid = :OID"),
             oid);
    // (A foreign table has neither: its replica identity reads "nothing" and cannot be set.)
    if (!q->IsEmpty() && !IsForeign()) {
        const QString ident = q->AsString(0);
        if (ident == QLatin1String("f"))
            After << QStringLiteral("ALTER TABLE ") + st + QStringLiteral(" REPLICA IDENTITY FULL") << end;
        else if (ident == QLatin1String("n"))
            After << QStringLiteral("ALTER TABLE ") + st + QStringLiteral(" REPLICA IDENTITY NOTHING") << end;
        else if (ident == QLatin1String("i") && !q->IsNull(1)) {
            const QString statement = QStringLiteral("ALTER TABLE ") + st + QStringLiteral(" REPLICA IDENTITY USING INDEX ") + q->AsString(1);
            (lostIndexes.contains(q->AsString(2)) ? Lost : After) << statement;
            if (!lostIndexes.contains(q->AsString(2)))
                After << end;
        }
        if (!q->IsNull(3)) {
            const QString statement = QStringLiteral("ALTER TABLE ") + st + QStringLiteral(" CLUSTER ON ") + q->AsString(3);
            (lostIndexes.contains(q->AsString(4)) ? Lost : After) << statement;
            if (!lostIndexes.contains(q->AsString(4)))
                After << end;
        }
    }
    // Owner and row security.
    QString ownerName;
    q = open(QStringLiteral("SELECT pg_get_userbyid(C.relowner), C.relowner <> (SELECT oid FROM pg_roles WHERE rolname = current_user), "
                            "C.relrowsecurity, C.relforcerowsecurity FROM pg_class C WHERE C.oid = :OID"),
             oid);
    if (!q->IsEmpty()) {
        ownerName = q->AsString(0);
        if (q->AsString(1) == QLatin1String("t"))
            After << QStringLiteral("ALTER TABLE ") + st + QStringLiteral(" OWNER TO ") + KvQuoteName(q->AsString(0)) << end;
        if (q->AsString(2) == QLatin1String("t"))
            After << QStringLiteral("ALTER TABLE ") + st + QStringLiteral(" ENABLE ROW LEVEL SECURITY") << end;
        if (q->AsString(3) == QLatin1String("t"))
            After << QStringLiteral("ALTER TABLE ") + st + QStringLiteral(" FORCE ROW LEVEL SECURITY") << end;
    }
    // The sequences the columns own: an identity column's is made with it, and gets back its
    // privileges, comment and position; every other one that a column staying owns stays as it
    // is (with its privileges, comment, position and what reads it): it is taken off its column
    // before the drop and given to the column again once the table (and its owner) stands.
    QList<TkvAclTarget> acl{TkvAclTarget{oid, false, st, ownerName}};
    QStringList positions;
    q = open(QStringLiteral("SELECT S.oid, quote_ident(SN.nspname) || '.' || quote_ident(S.relname), A.attname, D.deptype = 'i', "
                            "obj_description(S.oid, 'pg_class'), pg_get_userbyid(S.relowner) "
                            "FROM pg_depend D JOIN pg_class S ON S.oid = D.objid AND S.relkind = 'S' JOIN pg_namespace SN ON SN.oid = S.relnamespace "
                            "JOIN pg_attribute A ON A.attrelid = D.refobjid AND A.attnum = D.refobjsubid "
                            "WHERE D.classid = 'pg_class'::regclass AND D.refclassid = 'pg_class'::regclass AND D.refobjid = :OID "
                            "AND D.refobjsubid > 0 AND D.deptype IN ('a', 'i') ORDER BY A.attnum, 2"),
             oid);
    for (q->First(); !q->Eof(); q->Next()) {
        const QString sequence = q->AsString(1), column = q->AsString(2);
        if (!stays.contains(column))
            continue; // it goes with its column
        const bool identity = q->AsString(3) == QLatin1String("t");
        if (!identity && definePage) {
            Capture.KeptSequences << q->AsString(0).toUInt();
            Capture.Before << QStringLiteral("ALTER SEQUENCE ") + sequence + QStringLiteral(" OWNED BY NONE") << end;
            After << QStringLiteral("ALTER SEQUENCE ") + sequence + QStringLiteral(" OWNED BY ") + st + QLatin1Char('.') + KvQuoteName(column) << end;
            continue;
        }
        if (identity) {
            if (!q->IsNull(4))
                comment(QStringLiteral("SEQUENCE ") + sequence, q->AsString(4));
            acl << TkvAclTarget{q->AsString(0).toUInt(), false, QStringLiteral("SEQUENCE ") + sequence, q->AsString(5)};
        }
        // A sequence made again goes on where the old one stood (the one its column owns now).
        TkvQuery s;
        s.SetConnection(conn);
        s.SetSQL(QStringLiteral("SELECT last_value, is_called FROM ") + sequence);
        s.Open();
        if (!s.IsEmpty())
            positions << QStringLiteral("SELECT pg_catalog.setval(pg_catalog.pg_get_serial_sequence(") + QuoteLiteral(st) + QStringLiteral(", ") +
                             QuoteLiteral(column) + QStringLiteral("), ") + s.AsString(0) + QStringLiteral(", ") +
                             (s.AsString(1) == QLatin1String("t") ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char(')')
                      << end;
        s.Close();
    }
    // Privileges of the table, of its columns and of its identity sequences, as they were listed.
    const QList<QStringList> grants = KvPrivilegeScripts(conn, acl, columnsStay, &Lost);
    for (const QStringList &g : grants)
        After << g;
    After << positions;
    // Its own policies.
    for (const TkvPolicyScript &p : KvPolicyScripts(conn, QStringLiteral("P.polrelid = CAST(:OID AS oid)"), QStringLiteral("OID"), oid, oid)) {
        if (columnsStay(p.Columns.join(QLatin1Char('\n'))))
            After << p.Lines;
        else
            Lost << p.Lines.value(0);
    }
    // Extended statistics on the table, with their targets, owners and comments.
    q = open(KvStatisticsColumnsSQL(version) + QStringLiteral(", ") + dependsOn(QStringLiteral("pg_statistic_ext"), QStringLiteral("S.oid")) +
                 QStringLiteral(" FROM pg_statistic_ext S JOIN pg_namespace N ON N.oid = S.stxnamespace WHERE S.stxrelid = :OID "
                                "ORDER BY S.stxname"),
             oid);
    for (q->First(); !q->Eof(); q->Next()) {
        if (!columnsStay(q->AsString(6))) {
            Lost << QStringLiteral("STATISTICS: ") + q->AsString(0);
            continue;
        }
        After << KvStatisticsScript(*q);
    }
    // Membership in publications (named tables only: a publication of all tables or of the
    // schema takes the new table by itself), with the column list and row filter of newer servers.
    const bool filters = version >= kvPublicationFilterVersion;
    q = open(QStringLiteral("SELECT quote_ident(P.pubname), ") +
                 (filters ? QStringLiteral("pg_get_expr(PR.prqual, PR.prrelid), (SELECT string_agg(A.attname, E'\\n' ORDER BY K.o) "
                                           "FROM unnest(PR.prattrs::int2[]) WITH ORDINALITY K(n, o) JOIN pg_attribute A "
                                           "ON A.attrelid = PR.prrelid AND A.attnum = K.n), ")
                          : QStringLiteral("NULL::text, NULL::text, ")) +
                 dependsOn(QStringLiteral("pg_publication_rel"), QStringLiteral("PR.oid")) +
                 QStringLiteral(" FROM pg_publication_rel PR JOIN pg_publication P ON P.oid = PR.prpubid WHERE PR.prrelid = :OID ORDER BY 1"),
             oid);
    for (q->First(); !q->Eof(); q->Next()) {
        QString line = QStringLiteral("ALTER PUBLICATION ") + q->AsString(0) + QStringLiteral(" ADD TABLE ") +
                       (FRelKind == QLatin1String("p") ? QString() : QStringLiteral("ONLY ")) + st;
        if (!q->IsNull(2)) {
            QStringList names;
            for (const QString &col : q->AsString(2).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                names << KvQuoteName(col);
            line += QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QLatin1Char(')');
        }
        if (!q->IsNull(1))
            line += QStringLiteral(" WHERE (") + q->AsString(1) + QLatin1Char(')');
        if (columnsStay(q->AsString(3)))
            After << line << end;
        else
            Lost << line;
    }
    // Which columns and CHECK constraints of the partitions and inheriting tables are their own,
    // as the catalogue must show them afterwards: a column the change removes goes (where the
    // table takes it from this one only), one it renames follows, one it adds comes (a
    // partition's as inherited, an inheriting table's as its own), and what OwnNow names
    // becomes the table's own.
    QSet<QString> savedNames;
    for (const TkvTableColumn &c : saved)
        savedNames.insert(c.Name);
    // Returns the columns the child keeps though the change removes them here (its own, or
    // taken from another parent too).
    auto childColumns = [&](const QString &Child, quint32 ChildOid, bool Partition, const QStringList &Own) {
        QSet<QString> keep;
        auto q = open(QStringLiteral("SELECT A.attname, A.attislocal, A.attinhcount FROM pg_attribute A WHERE A.attrelid = :OID "
                                     "AND A.attnum > 0 AND NOT A.attisdropped ORDER BY A.attnum"),
                      ChildOid);
        for (q->First(); !q->Eof(); q->Next()) {
            const QString name = q->AsString(0);
            const bool local = q->AsString(1) == QLatin1String("t");
            const int inherited = q->AsString(2).toInt();
            const bool fromHere = inherited > 0 && savedNames.contains(name);
            if (fromHere && !stays.contains(name)) {
                if (!local && inherited == 1)
                    continue; // it goes with the column
                keep.insert(name);
            }
            const QString last = fromHere ? lastOf.value(name, name) : name;
            Capture.Expect.Local << Child + QStringLiteral("|column|") + last + QLatin1Char('|') +
                                        (local || Own.contains(name) ? QLatin1Char('t') : QLatin1Char('f'));
        }
        for (const TkvTableColumn &c : columns)
            if (c.LoadPos <= 0)
                Capture.Expect.Local << Child + QStringLiteral("|column|") + lastName(c) + QLatin1Char('|') +
                                            (Partition ? QLatin1Char('f') : QLatin1Char('t'));
        return keep;
    };
    // The partitions of a partitioned table are taken off before the drop, with their rows, and
    // attached to the new table once it stands, fitted to its columns; foreign keys that refer to
    // the table are dropped first, since they would keep a partition from being taken off.
    if (FRelKind == QLatin1String("p")) {
        q = open(QStringLiteral("SELECT quote_ident(N.nspname) || '.' || quote_ident(C.relname), pg_get_expr(C.relpartbound, C.oid), C.oid, "
                                "(SELECT quote_ident(PN.nspname) || '.' || quote_ident(P.relname) FROM pg_class P JOIN pg_namespace PN "
                                "ON PN.oid = P.relnamespace WHERE P.oid = I.inhparent) "
                                "FROM pg_inherits I JOIN pg_class C ON C.oid = I.inhrelid JOIN pg_namespace N ON N.oid = C.relnamespace "
                                "WHERE I.inhparent = :OID ORDER BY 1"),
                 oid);
        if (!q->IsEmpty())
            Capture.Before << dropForeign;
        for (q->First(); !q->Eof(); q->Next()) {
            const QString child = q->AsString(0);
            Capture.PartitionNames << child;
            Capture.Expect.Children << child + QLatin1Char('|') + q->AsString(1) + QLatin1Char('|') + q->AsString(3);
            Capture.Before << QStringLiteral("ALTER TABLE ") + st + QStringLiteral(" DETACH PARTITION ") + child << end;
            if (definePage) {
                childColumns(child, q->AsString(2).toUInt(), true, {});
                // Its CHECK constraints stay as they are; its copy of one that goes goes with it, and
                // so does one of its own that reads a column the change removes (the partition's
                // columns are the table's: it loses the column when it is fitted to the new table).
                auto k = open(QStringLiteral("SELECT C.conname, C.conislocal, quote_ident(C.conname) || ' ' || pg_get_constraintdef(C.oid), ") +
                                  dependsOn(QStringLiteral("pg_constraint"), QStringLiteral("C.oid")) +
                                  QStringLiteral(" FROM pg_constraint C WHERE C.conrelid = :OID AND C.contype = 'c' ORDER BY C.conname"),
                              q->AsString(2).toUInt());
                for (k->First(); !k->Eof(); k->Next()) {
                    const bool local = k->AsString(1) == QLatin1String("t");
                    if (!columnsStay(k->AsString(3))) {
                        if (!Capture.ConstraintsGone.contains(k->AsString(0)))
                            Lost << QStringLiteral("ALTER TABLE ") + child + QStringLiteral(" ADD CONSTRAINT ") + k->AsString(2);
                        continue;
                    }
                    if (!(Capture.ConstraintsGone.contains(k->AsString(0)) && !local))
                        Capture.Expect.Local << child + QStringLiteral("|constraint|") + k->AsString(0) + QLatin1Char('|') +
                                                    (local ? QLatin1Char('t') : QLatin1Char('f'));
                }
                Capture.Partitions << KvPartitionAlignScript(child, Capture.Columns, saved);
            }
            Capture.Partitions << QStringLiteral("ALTER TABLE ") + st + QStringLiteral(" ATTACH PARTITION ") + child + QLatin1Char(' ') +
                                      q->AsString(1)
                               << end;
        }
    }
    // Tables that inherit from this one are taken off before the drop, with their rows, and
    // inherit from the new table once it stands, fitted to its columns. Taken off, they hold
    // what they took from this table as their own, and INHERIT marks none of it as inherited
    // only again: the table's own CHECK constraints are therefore added once they inherit again
    // (the copies they held taken off first), which makes the copies inherited ones again; what
    // the server cannot give back so (the columns, a CHECK the table itself took from a parent,
    // a column the change adds) is named. A table that inherits from others after this one
    // takes them back after it, so that its parents keep their order.
    if (FRelKind != QLatin1String("p")) {
        q = open(QStringLiteral("SELECT quote_ident(N.nspname) || '.' || quote_ident(C.relname), C.oid FROM pg_inherits I "
                                "JOIN pg_class C ON C.oid = I.inhrelid JOIN pg_namespace N ON N.oid = C.relnamespace "
                                "WHERE I.inhparent = :OID ORDER BY 1"),
                 oid);
        // The table's own CHECK constraints its children take, and those the change removes.
        QSet<QString> checksOwn, checksGone;
        QHash<QString, QStringList> checksMerged; // name: its definition, then the columns it reads
        if (!q->IsEmpty() && definePage) {
            auto k = open(QStringLiteral("SELECT C.conname, C.conislocal, C.connoinherit, pg_get_constraintdef(C.oid), C.convalidated, C.coninhcount, ") +
                              dependsOn(QStringLiteral("pg_constraint"), QStringLiteral("C.oid")) +
                              QStringLiteral(" FROM pg_constraint C WHERE C.conrelid = :OID AND C.contype = 'c' ORDER BY C.conname"),
                          oid);
            for (k->First(); !k->Eof(); k->Next()) {
                const QString name = k->AsString(0);
                if (k->AsString(2) == QLatin1String("t"))
                    continue; // NO INHERIT: not in the children
                // A CHECK the table declares and also takes from its own parents comes back with
                // them when the table is made with INHERITS, merged with the one it writes: it is
                // neither left out nor added again (the server refuses a second one); the
                // children's copies stay inherited by the bridge (below).
                const bool mergedWithParent = k->AsString(5).toInt() > 0 && !Capture.MadeApart;
                if (Capture.ConstraintsGone.contains(name)) {
                    checksGone.insert(name);
                } else if (k->AsString(1) == QLatin1String("t") && mergedWithParent) {
                    QString def = k->AsString(3);
                    if (def.endsWith(QStringLiteral(" NOT VALID")))
                        def.chop(10);
                    checksMerged.insert(name, QStringList{def} + k->AsString(6).split(QLatin1Char('\n'), Qt::SkipEmptyParts));
                } else if (k->AsString(1) == QLatin1String("t")) {
                    checksOwn.insert(name);
                    Capture.ChecksApart.insert(name);
                    Capture.ChildChecks << QStringLiteral("ALTER TABLE ") + st + QStringLiteral(" ADD CONSTRAINT ") + KvQuoteName(name) +
                                               QLatin1Char(' ') + k->AsString(3) +
                                               (k->AsString(4) == QLatin1String("t") || k->AsString(3).endsWith(QStringLiteral(" NOT VALID"))
                                                    ? QString()
                                                    : QStringLiteral(" NOT VALID"))
                                        << end;
                }
            }
            // The comments of the copies, at any depth (the copies of the children's children
            // go and come with them).
            if (!checksOwn.isEmpty()) {
                auto d = open(QStringLiteral("WITH RECURSIVE D(relid) AS (SELECT I.inhrelid FROM pg_inherits I WHERE I.inhparent = :OID UNION "
                                             "SELECT I.inhrelid FROM pg_inherits I JOIN D ON I.inhparent = D.relid) "
                                             "SELECT C.conname, quote_ident(C.conname) || ' ON ' || C.conrelid::regclass::text, S.description "
                                             "FROM pg_constraint C JOIN pg_description S ON S.objoid = C.oid AND S.classoid = 'pg_constraint'::regclass "
                                             "WHERE C.conrelid IN (SELECT relid FROM D) AND C.contype = 'c' ORDER BY 2"),
                              oid);
                for (d->First(); !d->Eof(); d->Next())
                    if (checksOwn.contains(d->AsString(0)))
                        Capture.ChildChecks << QStringLiteral("COMMENT ON CONSTRAINT ") + d->AsString(1) + QStringLiteral(" IS ") +
                                                   QuoteLiteral(d->AsString(2))
                                            << end;
            }
        }
        // Through the drop, the columns an inheriting table takes from this table only stay
        // inherited ones by a bridge: a table of the columns that keep their type (but generated
        // ones), which the inheriting table inherits from before it is taken off and until it
        // inherits from the new table (the server makes a column a table's own only when the last
        // of its parents is taken off). The bridge is dropped then. It holds, NOT VALID, the
        // CHECK constraints that come back merged with the new table's parents' (those that read
        // only its columns), so that the inheriting tables' copies stay inherited ones too; a
        // copy of one it cannot hold becomes the inheriting table's own (named).
        QSet<QString> bridgeColumns;
        QStringList bridgeSelect;
        if (definePage)
            for (const TkvTableColumn &c : Capture.Columns) {
                if (c.LoadPos <= 0 || c.LoadPos > saved.size())
                    continue;
                const TkvTableColumn &s = saved[c.LoadPos - 1];
                if (s.Generated.isEmpty() && c.Generated.isEmpty() && c.Type.trimmed() == s.Type.trimmed() &&
                    c.Length.trimmed() == s.Length.trimmed() && c.Collation == s.Collation) {
                    bridgeColumns.insert(c.LoadName);
                    bridgeSelect << KvQuoteName(c.LoadName);
                }
            }
        const QString bridge = KvQuoteName(Schema()) + QLatin1Char('.') +
                               KvQuoteName(KvBackupTableName(ObjectName(), QStringLiteral("inherit_") +
                                                                               QDateTime::currentDateTime().toString(QStringLiteral("MMddhhmmss"))));
        QSet<QString> bridgeChecks;
        QStringList bridgeMake;
        for (auto it = checksMerged.cbegin(); it != checksMerged.cend(); ++it) {
            bool held = true;
            for (const QString &col : it.value().mid(1))
                held = held && bridgeColumns.contains(col);
            if (!held)
                continue;
            bridgeChecks.insert(it.key());
            bridgeMake << QStringLiteral("ALTER TABLE ") + bridge + QStringLiteral(" ADD CONSTRAINT ") + KvQuoteName(it.key()) + QLatin1Char(' ') +
                              it.value().first() + QStringLiteral(" NOT VALID")
                       << end;
        }
        bool bridged = false;
        QStringList bridgeTakeOff;
        // A child's parents after this one, and their part of it (read with the child as :OID
        // and this table as :TABLE).
        auto openChild = [conn, oid](const QString &Sql, quint32 Child) {
            auto q = std::make_unique<TkvQuery>();
            q->SetConnection(conn);
            q->SetReadOnly(true);
            q->SetSQL(QStringLiteral("WITH S AS (SELECT J.inhseqno FROM pg_inherits J WHERE J.inhrelid = :OID AND J.inhparent = :TABLE), "
                                     "L AS (SELECT I.inhparent, I.inhseqno FROM pg_inherits I, S WHERE I.inhrelid = :OID AND I.inhseqno > S.inhseqno), "
                                     "E AS (SELECT I.inhparent FROM pg_inherits I, S WHERE I.inhrelid = :OID AND I.inhseqno < S.inhseqno), "
                                     "K AS (SELECT C.oid, C.conname, C.conkey FROM pg_constraint C WHERE C.conrelid = :OID AND C.contype = 'c' "
                                     "AND NOT C.conislocal AND EXISTS (SELECT 1 FROM pg_constraint X WHERE X.conrelid IN (SELECT inhparent FROM L) "
                                     "AND X.contype = 'c' AND X.conname = C.conname AND NOT X.connoinherit) "
                                     "AND NOT EXISTS (SELECT 1 FROM pg_constraint X WHERE X.conrelid IN (SELECT inhparent FROM E) "
                                     "AND X.contype = 'c' AND X.conname = C.conname AND NOT X.connoinherit)) ") +
                      Sql);
            q->ParamByName(QStringLiteral("OID")).value = Child;
            q->ParamByName(QStringLiteral("TABLE")).value = oid;
            q->Open();
            q->FetchAll();
            return q;
        };
        int laterBridges = 0;
        QStringList laterTakeOff;
        for (q->First(); !q->Eof(); q->Next()) {
            const QString child = q->AsString(0);
            const quint32 childOid = q->AsString(1).toUInt();
            // The server numbers a link past every link the child holds when it is made: the
            // parents the child takes after this one are taken off with it and linked again
            // after it, in their order, so that the child keeps its parents' order (which its
            // columns' order under INHERITS and pg_dump's INHERITS list follow).
            QStringList later, laterColumns, laterChecks, laterOwn;
            QSet<QString> laterOwnChecks;
            {
                auto l = openChild(QStringLiteral("SELECT quote_ident(N.nspname) || '.' || quote_ident(P.relname) FROM L "
                                                  "JOIN pg_class P ON P.oid = L.inhparent JOIN pg_namespace N ON N.oid = P.relnamespace "
                                                  "ORDER BY L.inhseqno"),
                                   childOid);
                for (l->First(); !l->Eof(); l->Next())
                    later << l->AsString(0);
            }
            // Taken off, the parents after this one would leave what the child takes from them
            // alone its own: a bridge of the child's own holds those columns and CHECK
            // constraints (with the columns the constraints read) meanwhile, as the bridge
            // above holds this table's. A generated column it cannot hold (nor a constraint that
            // reads one): those become the child's own (named).
            if (!later.isEmpty()) {
                const QString generated = version >= kvGeneratedColumnVersion ? QStringLiteral("A.attgenerated <> ''") : QStringLiteral("false");
                auto l = openChild(QStringLiteral("SELECT quote_ident(A.attname), ") + generated +
                                       QStringLiteral(", A.attislocal, pg_describe_object('pg_class'::regclass, A.attrelid, A.attnum), A.attname "
                                                      "FROM pg_attribute A WHERE A.attrelid = :OID AND A.attnum > 0 "
                                                      "AND NOT A.attisdropped AND ((NOT A.attislocal "
                                                      "AND EXISTS (SELECT 1 FROM pg_attribute X WHERE X.attrelid IN (SELECT inhparent FROM L) "
                                                      "AND X.attname = A.attname AND NOT X.attisdropped) "
                                                      "AND NOT EXISTS (SELECT 1 FROM pg_attribute X WHERE X.attrelid IN (SELECT inhparent FROM E) "
                                                      "AND X.attname = A.attname AND NOT X.attisdropped)) "
                                                      "OR A.attnum IN (SELECT unnest(K.conkey) FROM K)) ORDER BY A.attnum"),
                                   childOid);
                for (l->First(); !l->Eof(); l->Next())
                    if (l->AsString(1) != QLatin1String("t"))
                        laterColumns << l->AsString(0);
                    else if (l->AsString(2) != QLatin1String("t")) {
                        Capture.OwnNow << l->AsString(3);
                        laterOwn << l->AsString(4);
                    }
                l = openChild(QStringLiteral("SELECT quote_ident(K.conname), pg_get_constraintdef(K.oid), EXISTS (SELECT 1 FROM pg_attribute A "
                                             "WHERE A.attrelid = :OID AND A.attnum = ANY (K.conkey) AND ") +
                                  generated +
                                  QStringLiteral("), pg_describe_object('pg_constraint'::regclass, K.oid, 0), K.conname FROM K ORDER BY K.conname"),
                              childOid);
                for (l->First(); !l->Eof(); l->Next()) {
                    if (l->AsString(2) == QLatin1String("t")) {
                        Capture.OwnNow << l->AsString(3);
                        laterOwnChecks.insert(l->AsString(4));
                        continue;
                    }
                    QString def = l->AsString(1);
                    if (def.endsWith(QStringLiteral(" NOT VALID")))
                        def.chop(10);
                    laterChecks << l->AsString(0) + QLatin1Char(' ') + def;
                }
            }
            QString laterBridge;
            if (!laterColumns.isEmpty()) {
                laterBridge = KvQuoteName(Schema()) + QLatin1Char('.') +
                              KvQuoteName(KvBackupTableName(ObjectName(), QStringLiteral("inherit_") +
                                                                              QDateTime::currentDateTime().toString(QStringLiteral("MMddhhmmss")) +
                                                                              QLatin1Char('_') + QString::number(++laterBridges)));
                Capture.Before << QStringLiteral("CREATE TABLE ") + laterBridge + QStringLiteral(" AS SELECT ") +
                                      laterColumns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ONLY ") + child +
                                      QStringLiteral(" WITH NO DATA")
                               << end;
                for (const QString &check : laterChecks)
                    Capture.Before << QStringLiteral("ALTER TABLE ") + laterBridge + QStringLiteral(" ADD CONSTRAINT ") + check +
                                          QStringLiteral(" NOT VALID")
                                   << end;
                Capture.Before << QStringLiteral("ALTER TABLE ") + child + QStringLiteral(" INHERIT ") + laterBridge << end;
                laterTakeOff << QStringLiteral("ALTER TABLE ") + child + QStringLiteral(" NO INHERIT ") + laterBridge << end
                             << QStringLiteral("DROP TABLE ") + laterBridge << end;
            }
            QStringList unlinkLater, relinkLater;
            for (const QString &parent : later) {
                unlinkLater << QStringLiteral("ALTER TABLE ") + child + QStringLiteral(" NO INHERIT ") + parent << end;
                relinkLater << QStringLiteral("ALTER TABLE ") + child + QStringLiteral(" INHERIT ") + parent << end;
            }
            if (!definePage)
                Capture.Before << QStringLiteral("ALTER TABLE ") + child + QStringLiteral(" NO INHERIT ") + st << end << unlinkLater;
            {
                auto l = openChild(QStringLiteral("SELECT string_agg(quote_ident(N.nspname) || '.' || quote_ident(P.relname), ', ' ORDER BY I.inhseqno) "
                                                  "FROM pg_inherits I JOIN pg_class P ON P.oid = I.inhparent JOIN pg_namespace N ON N.oid = P.relnamespace "
                                                  "WHERE I.inhrelid = :OID AND EXISTS (SELECT 1 FROM S)"),
                                   childOid);
                Capture.Expect.Children << child + QStringLiteral("||") + l->AsString(0);
            }
            QSet<QString> keep;
            if (definePage) {
                // The columns and CHECK constraints it takes from this table only.
                QStringList own;
                auto c = open(QStringLiteral("SELECT A.attname, pg_describe_object('pg_class'::regclass, A.attrelid, A.attnum) FROM pg_attribute A "
                                             "WHERE A.attrelid = :OID AND A.attnum > 0 AND NOT A.attisdropped AND NOT A.attislocal "
                                             "AND A.attinhcount = 1 ORDER BY A.attnum"),
                              childOid);
                bool bridgedHere = false;
                for (c->First(); !c->Eof(); c->Next())
                    if (bridgeColumns.contains(c->AsString(0))) {
                        bridgedHere = true;
                    } else if (stays.contains(c->AsString(0))) {
                        own << c->AsString(0);
                        Capture.OwnNow << c->AsString(1);
                    }
                auto checks = open(QStringLiteral("SELECT C.conname, pg_describe_object('pg_constraint'::regclass, C.oid, 0), C.conislocal, C.coninhcount "
                                                  "FROM pg_constraint C WHERE C.conrelid = :OID AND C.contype = 'c' ORDER BY C.conname"),
                                   childOid);
                for (checks->First(); !checks->Eof(); checks->Next())
                    if (bridgeChecks.contains(checks->AsString(0)) && checks->AsString(2) != QLatin1String("t") && checks->AsString(3).toInt() == 1)
                        bridgedHere = true;
                if (bridgedHere) {
                    if (!bridged)
                        Capture.Before << QStringLiteral("CREATE TABLE ") + bridge + QStringLiteral(" AS SELECT ") +
                                              bridgeSelect.join(QStringLiteral(", ")) + QStringLiteral(" FROM ONLY ") + st +
                                              QStringLiteral(" WITH NO DATA")
                                       << end << bridgeMake;
                    bridged = true;
                    Capture.Before << QStringLiteral("ALTER TABLE ") + child + QStringLiteral(" INHERIT ") + bridge << end;
                }
                Capture.Before << QStringLiteral("ALTER TABLE ") + child + QStringLiteral(" NO INHERIT ") + st << end << unlinkLater;
                for (const TkvTableColumn &col : columns)
                    if (col.LoadPos <= 0)
                        Capture.OwnNow << QStringLiteral("column ") + lastName(col) + QStringLiteral(" of table ") + child;
                keep = childColumns(child, childOid, false, own + laterOwn);
                c = std::move(checks);
                for (c->First(); !c->Eof(); c->Next()) {
                    const QString name = c->AsString(0);
                    const bool local = c->AsString(2) == QLatin1String("t");
                    const bool only = !local && c->AsString(3).toInt() == 1;
                    const bool fromHere = ownCheck.contains(name);
                    if (fromHere && only && (checksOwn.contains(name) || checksGone.contains(name)))
                        Capture.Before << QStringLiteral("ALTER TABLE ") + child + QStringLiteral(" DROP CONSTRAINT ") + KvQuoteName(name) << end;
                    if (fromHere && only && checksGone.contains(name))
                        continue;
                    const bool becomesOwn = fromHere && only && !checksOwn.contains(name) && !(bridgedHere && bridgeChecks.contains(name));
                    if (becomesOwn)
                        Capture.OwnNow << c->AsString(1);
                    Capture.Expect.Local << child + QStringLiteral("|constraint|") + name + QLatin1Char('|') +
                                                (local || becomesOwn || laterOwnChecks.contains(name) ? QLatin1Char('t') : QLatin1Char('f'));
                }
                Capture.Partitions << KvPartitionAlignScript(child, Capture.Columns, saved, keep);
                if (bridgedHere)
                    bridgeTakeOff << QStringLiteral("ALTER TABLE ") + child + QStringLiteral(" NO INHERIT ") + bridge << end;
            }
            Capture.Partitions << QStringLiteral("ALTER TABLE ") + child + QStringLiteral(" INHERIT ") + st << end << relinkLater;
        }
        if (bridged)
            Capture.Partitions << bridgeTakeOff << QStringLiteral("DROP TABLE ") + bridge << end;
        Capture.Partitions << laterTakeOff;
    }
    // The triggers a partition takes from its parent come back when it is attached again (or its
    // parent's trigger is made again), as the parent's are: a firing state of their own and their
    // comments are given back, for the table and every partition under it.
    if (definePage && version >= kvTriggerParentVersion && (FIsPartition || FRelKind == QLatin1String("p"))) {
        q = open(QStringLiteral("WITH RECURSIVE D(relid) AS (SELECT CAST(:OID AS oid) UNION SELECT I.inhrelid FROM pg_inherits I JOIN D ON I.inhparent = D.relid) "
                                "SELECT quote_ident(T.tgname), T.tgenabled::text, P.tgenabled::text, obj_description(T.oid, 'pg_trigger'), "
                                "quote_ident(N.nspname) || '.' || quote_ident(C.relname) FROM pg_trigger T JOIN pg_trigger P ON P.oid = T.tgparentid "
                                "JOIN pg_class C ON C.oid = T.tgrelid JOIN pg_namespace N ON N.oid = C.relnamespace "
                                "WHERE T.tgrelid IN (SELECT relid FROM D) ORDER BY 5, 1"),
                 oid);
        for (q->First(); !q->Eof(); q->Next()) {
            const QString state = q->AsString(1), relation = q->AsString(4);
            if (state != q->AsString(2))
                Capture.CloneTriggers << QStringLiteral("ALTER TABLE ") + relation +
                                      (state == QLatin1String("D")   ? QStringLiteral(" DISABLE TRIGGER ")
                                       : state == QLatin1String("R") ? QStringLiteral(" ENABLE REPLICA TRIGGER ")
                                       : state == QLatin1String("A") ? QStringLiteral(" ENABLE ALWAYS TRIGGER ")
                                                                     : QStringLiteral(" ENABLE TRIGGER ")) +
                                      q->AsString(0)
                               << end;
            if (!q->IsNull(3))
                Capture.CloneTriggers << QStringLiteral("COMMENT ON TRIGGER ") + q->AsString(0) + QStringLiteral(" ON ") + relation + QStringLiteral(" IS ") +
                                      QuoteLiteral(q->AsString(3))
                               << end;
        }
    }
    // What else DROP ... CASCADE takes: the views, materialized views and routines on the table,
    // to any depth, other tables' policies and defaults, made again as they were; what cannot be
    // made again is named.
    TkvTableDependentsInput in;
    in.TableOid = oid;
    in.Table = st;
    in.KeptSequences = Capture.KeptSequences;
    if (definePage) {
        for (const TkvTableColumn &c : Capture.Columns)
            if (c.LoadPos > 0)
                in.Columns.insert(c.LoadName, c.LoadName);
        in.NewColumns = phaseNames;
        // The row stays the same only with the same columns, in the same order, of the same types.
        bool same = Capture.Columns.size() == saved.size();
        for (int i = 0; same && i < saved.size(); ++i)
            same = Capture.Columns[i].LoadPos == i + 1 && KvColumnTypeText(Capture.Columns[i]) == KvColumnTypeText(saved[i]);
        in.RowTypeChanges = !same;
    } else {
        // The columns the source page's text makes: found by running it once and undoing it.
        // A column it leaves out is one the change removes; when that cannot be found out, the
        // dependents are made as they read the table now (and the server says what fails).
        std::optional<QStringList> made;
        if (txtSource)
            made = KvColumnsAfter(conn, st,
                                  KvSplitScript(KvTableDropScript(Schema(), ObjectName(), true, IsForeign()) +
                                                txtSource->text().split(QLatin1Char('\n'))));
        QStringList before;
        for (const TkvTableColumn &c : saved) {
            before << c.LoadName;
            if (!made || made->contains(c.LoadName))
                in.Columns.insert(c.LoadName, c.LoadName);
            if (!made)
                in.NewColumns << c.LoadName;
        }
        if (made)
            in.NewColumns = *made;
        in.RowTypeChanges = made && *made != before;
    }
    const TkvTableDependents dependents = KvReadTableDependents(Owner(), in);
    Capture.Cascade = Capture.Cascade || dependents.Any;
    Capture.Dependents = dependents.Script;
    Lost << dependents.Lost;
}

void KvCheckRemade(TkvConnection *Connection, const TkvRemadeTable &Expect)
{
    auto read = [Connection](const QString &Sql, const QString &Table) {
        TkvQuery q;
        q.SetConnection(Connection);
        q.SetReadOnly(true);
        q.SetSQL(Sql);
        if (!Table.isEmpty())
            q.ParamByName(QStringLiteral("T")).value = Table;
        q.Open();
        QStringList out;
        for (q.First(); !q.Eof(); q.Next())
            out << q.AsString(0);
        q.Close();
        return out;
    };
    const QString name = QStringLiteral("quote_ident(N.nspname) || '.' || quote_ident(C.relname)");
    QStringList relations{Expect.Table};
    QStringList children = Expect.Children;
    for (const QString &child : children)
        relations << child.section(QLatin1Char('|'), 0, 0);
    // Each relation under the name Expect gives it.
    QStringList named;
    for (const QString &r : relations)
        named << QStringLiteral("(") + QuoteLiteral(r) + QStringLiteral(", to_regclass(") + QuoteLiteral(r) + QStringLiteral("))");
    const QString values = QStringLiteral("(VALUES ") + named.join(QStringLiteral(", ")) + QStringLiteral(") R(n, oid)");
    const QStringList columns =
        read(QStringLiteral("SELECT A.attname FROM pg_attribute A WHERE A.attrelid = to_regclass(:T) AND A.attnum > 0 "
                            "AND NOT A.attisdropped ORDER BY A.attnum"),
             Expect.Table);
    const QStringList parents = read(QStringLiteral("SELECT quote_ident(N.nspname) || '.' || quote_ident(C.relname) FROM pg_inherits I "
                                                    "JOIN pg_class C ON C.oid = I.inhparent JOIN pg_namespace N ON N.oid = C.relnamespace "
                                                    "WHERE I.inhrelid = to_regclass(:T) ORDER BY I.inhseqno"),
                                     Expect.Table);
    const QString bound = read(QStringLiteral("SELECT pg_get_expr(C.relpartbound, C.oid) FROM pg_class C WHERE C.oid = to_regclass(:T)"),
                               Expect.Table)
                              .value(0);
    QStringList gotChildren =
        read(QStringLiteral("SELECT ") + name +
                 QStringLiteral(" || '|' || coalesce(pg_get_expr(C.relpartbound, C.oid), '') || '|' || "
                                "(SELECT string_agg(quote_ident(PN.nspname) || '.' || quote_ident(P.relname), ', ' ORDER BY J.inhseqno) "
                                "FROM pg_inherits J JOIN pg_class P ON P.oid = J.inhparent JOIN pg_namespace PN ON PN.oid = P.relnamespace "
                                "WHERE J.inhrelid = C.oid) FROM pg_inherits I "
                                "JOIN pg_class C ON C.oid = I.inhrelid JOIN pg_namespace N ON N.oid = C.relnamespace "
                                "WHERE I.inhparent = to_regclass(:T)"),
             Expect.Table);
    QStringList local =
        read(QStringLiteral("SELECT R.n || '|column|' || A.attname || '|' || CASE WHEN A.attislocal THEN 't' ELSE 'f' END FROM ") + values +
                 QStringLiteral(" JOIN pg_attribute A ON A.attrelid = R.oid WHERE A.attnum > 0 AND NOT A.attisdropped "
                                "UNION ALL SELECT R.n || '|constraint|' || K.conname || '|' || CASE WHEN K.conislocal THEN 't' ELSE 'f' END FROM ") +
                 values + QStringLiteral(" JOIN pg_constraint K ON K.conrelid = R.oid WHERE K.contype = 'c'"),
             QString());
    QStringList wantLocal = Expect.Local;
    children.sort();
    gotChildren.sort();
    local.sort();
    wantLocal.sort();
    auto differ = [](const QString &What, const QStringList &Want, const QStringList &Got) {
        return EkvDBError(QString::fromUtf16(MsgNotAsAsked) + What + QStringLiteral("\r\n  指定: ") + Want.join(QStringLiteral(", ")) +
                          QStringLiteral("\r\n  結果: ") + Got.join(QStringLiteral(", ")));
    };
    if (columns != Expect.Columns)
        throw differ(QStringLiteral("列の順序"), Expect.Columns, columns);
    if (parents != Expect.Parents)
        throw differ(QStringLiteral("継承元"), Expect.Parents, parents);
    if (bound != Expect.Bound)
        throw differ(QStringLiteral("パーティションの範囲"), {Expect.Bound}, {bound});
    if (gotChildren != children)
        throw differ(QStringLiteral("継承先とパーティション"), children, gotChildren);
    if (local != wantLocal) {
        // Only the lines that differ.
        QStringList want, got;
        for (const QString &line : wantLocal)
            if (!local.contains(line))
                want << line;
        for (const QString &line : local)
            if (!wantLocal.contains(line))
                got << line;
        throw differ(QStringLiteral("列と制約の継承"), want, got);
    }
}

bool TfrmTable::CheckInput()
{
    if (CurrentPage() != tabDefine)
        return true;
    bool any = false;
    for (int r = 1; r < grdColumn->RowCount(); ++r) {
        const bool named = !grdColumn->Cells(1, r).trimmed().isEmpty();
        const bool rest = !grdColumn->Cells(2, r).trimmed().isEmpty() || !grdColumn->Cells(3, r).trimmed().isEmpty() ||
                          ticked(grdColumn->Cells(4, r)) || !grdColumn->Cells(5, r).trimmed().isEmpty();
        if (!named && rest) {
            ShowMsg(QString::fromUtf16(MsgColumnName), MB_ICONEXCLAMATION);
            grdColumn->setCurrentCell(r - 1, 1);
            return false;
        }
        if (named && grdColumn->Cells(2, r).trimmed().isEmpty()) {
            ShowMsg(QString::fromUtf16(MsgColumnType), MB_ICONEXCLAMATION);
            grdColumn->setCurrentCell(r - 1, 2);
            return false;
        }
        any = any || named;
    }
    if (!any) {
        ShowMsg(QString::fromUtf16(MsgNoColumn), MB_ICONEXCLAMATION);
        return false;
    }
    // Two columns of one name (one renamed onto another's): the server would refuse it only
    // after part of the change had run.
    QSet<QString> names;
    for (int r = 1; r < grdColumn->RowCount(); ++r) {
        const QString typed = grdColumn->Cells(1, r);
        if (typed.trimmed().isEmpty())
            continue;
        const QVariant pos = grdColumn->Objects(1, r);
        const int loadPos = pos.isValid() ? pos.toInt() : 0;
        const QString loaded = loadPos > 0 ? grdColumn->GetSaveCells(1, loadPos) : QString();
        const QString name = loadPos > 0 && typed == loaded ? loaded : KvTypedName(typed);
        if (names.contains(name)) {
            ShowMsg(QString::fromUtf16(MsgSameName) + name, MB_ICONEXCLAMATION);
            grdColumn->setCurrentCell(r - 1, 1);
            return false;
        }
        names.insert(name);
    }
    return true;
}

bool TfrmTable::GetCompileScript(QStringList &Script, TkvCompileTarget &Target)
{
    if (Option.DefaultAutoQuote)
        for (int r = 1; r < grdColumn->RowCount(); ++r) {
            const QString d = grdColumn->Cells(5, r);
            if (!d.trimmed().isEmpty() && !d.startsWith(QLatin1Char('\'')) && !isNumber(d))
                grdColumn->SetCells(5, r, QuoteLiteral(d));
        }
    const QString schema = ChosenSchema(cmbSchema->currentText().trimmed()), name = txtName->text().trimmed();
    // A new temporary table's compile ends in a message of its own (AfterCompile).
    if (IsNew() && Storage()->GetStorageType() == ptTemp)
        Target.SayCompiled = false;
    QWidget *page = CurrentPage();
    const bool definePage = page == tabDefine || page == tabStorage;
    const bool recreate = !IsNew() && NeedsRecreate() && (definePage || page == tabSource);
    const bool temp = Storage()->GetStorageType() == ptTemp;
    // A partitioned table holds no rows of its own: they stay in its partitions, which are taken
    // off and attached again.
    const bool partitioned = FRelKind == QLatin1String("p");
    // Nor does a foreign table: its rows stay on the server it reads, and writing them back
    // would add them there a second time.
    const bool backup = Option.BackupData && recreate && !temp && !partitioned && !IsForeign();
    const QString st = KvQuoteName(Schema()) + QLatin1Char('.') + KvQuoteName(ObjectName());
    // A typed table's columns are its type's, in the type's order: made again in another order
    // or without one of them it would be a table of its own, no longer of its type.
    if (recreate && definePage && !FOfType.isEmpty()) {
        ShowMsg(QString::fromUtf16(MsgTypedTable), MB_ICONEXCLAMATION);
        return false;
    }
    TkvTableCapture capture;
    QString backupName;
    try {
        if (recreate) {
            CaptureDependents(capture);
            Script << capture.Before;
            if (backup) {
                backupName = KvBackupTableName(ObjectName(), QDateTime::currentDateTime().toString(QStringLiteral("MMddhhmmss")));
                Script << QStringLiteral("CREATE TABLE ") + KvQuoteName(Schema()) + QLatin1Char('.') + KvQuoteName(backupName)
                       << QStringLiteral("  AS SELECT * FROM ONLY ") + st << QStringLiteral(";");
            }
            GetSourceDrop(Script, capture.Cascade);
        }
    } catch (const EkvDBError &e) {
        KvShowError(e, MB_ICONERROR);
        return false;
    }
    TkvTableDef def;
    if (definePage) {
        if (IsNew() || recreate) {
            TkvWaitCursor wait;
            def = TableDef(recreate, capture.MadeApart);
            // The NOT VALID constraints and the deferrable foreign keys come once the rows are
            // back: they would check them.
            def.NotValidApart = recreate;
            if (recreate) {
                // Made with its columns' present names, its sequences staying as they are,
                // without what goes with a removed column and the CHECK constraints its
                // children take (added once they inherit again).
                def.Columns = capture.Columns;
                if (capture.MadeApart)
                    for (TkvTableColumn &c : def.Columns)
                        c.Inherited = false;
                def.KeepSequences = true;
                def.Constraints.removeIf([&capture](const TkvTableConstraint &k) {
                    return capture.ConstraintsGone.contains(k.Name) || capture.ChecksApart.contains(k.Name);
                });
            }
            Script << KvTableCreateScript(def);
        } else {
            GetSourceAlter(Script);
        }
    } else if (page == tabSource && txtSource) {
        Script << txtSource->text().split(QLatin1Char('\n'));
        // Partitions can only go back to a table partitioned again.
        if (recreate && !capture.PartitionNames.isEmpty() &&
            !txtSource->text().toUpper().contains(QRegularExpression(QStringLiteral("\\bPARTITION\\s+BY\\b")))) {
            ShowMsg(QString::fromUtf16(MsgPartitionsStay) + capture.PartitionNames.join(QStringLiteral("\r\n")), MB_ICONEXCLAMATION);
            return false;
        }
    }
    if (KvScriptIsEmpty(Script))
        return true;
    if (recreate && backup && definePage) {
        // The rows go back column by column, matched by their place when read.
        QStringList targets, sources;
        for (const TkvTableColumn &c : capture.Columns) {
            if (c.LoadPos <= 0 || !c.Generated.isEmpty())
                continue;
            targets << KvQuoteEdited(c.Name, c.LoadName);
            sources << KvQuoteName(c.LoadName);
        }
        bool identity = false;
        for (const TkvTableColumn &c : capture.Columns)
            identity = identity || (c.LoadPos > 0 && !c.Identity.isNull());
        if (!targets.isEmpty())
            // Only a table that stands is made again: the names are the catalogue's.
            Script << QStringLiteral("INSERT INTO ") + KvQuoteName(schema) + QLatin1Char('.') + KvQuoteName(name)
                   << QStringLiteral("  (") + targets.join(QStringLiteral(", ")) + QLatin1Char(')')
                   << (identity ? QStringLiteral("  OVERRIDING SYSTEM VALUE") : QString())
                   << QStringLiteral("  SELECT ") + sources.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + KvQuoteName(Schema()) +
                          QLatin1Char('.') + KvQuoteName(backupName)
                   << QStringLiteral(";");
    }
    if (recreate) {
        if (definePage)
            Script << KvTableNotValidScript(def);
        Script << capture.Partitions << capture.ChildChecks << capture.After << capture.CloneTriggers << capture.Dependents << capture.Renames;
    }
    // The backup table lives only inside the transaction, unless the source page was compiled:
    // then the new table starts empty and the rows stay in the backup.
    if (backup && definePage)
        Script << QStringLiteral("DROP TABLE ") + KvQuoteName(Schema()) + QLatin1Char('.') + KvQuoteName(backupName) << QStringLiteral(";");
    Script.removeAll(QString());

    // What cannot come back as it was is named before anything runs.
    QString named;
    for (const auto &[head, items] : {std::pair{MsgLost, &capture.Lost}, std::pair{MsgOwnNow, &capture.OwnNow}})
        if (!items->isEmpty())
            named += QString::fromUtf16(head) + items->join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    if (!named.isEmpty() &&
        ShowMsg(named + QStringLiteral("処理を続行しますか？"), MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDYES)
        return false;
    // The rows of a partitioned table come back with its partitions; a foreign table's never leave
    // its server.
    if (recreate && !backup && !temp && !partitioned && !IsForeign() &&
        ShowMsg(QString::fromUtf16(MsgDataLost), MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDYES)
        return false;
    if (backup && page == tabSource &&
        ShowMsg(QString::fromUtf16(MsgSourceBackup), MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDYES)
        return false;
    // A re-create drops the table first: a failure later must leave it as it was.
    Target.AllOrNothing = true;
    // It is done only when the catalogue shows the table as asked.
    if (recreate && definePage)
        Target.AfterSteps = [conn = Owner()->dbsMain, expect = capture.Expect] { KvCheckRemade(conn, expect); };
    return true;
}

bool TfrmTable::AfterCompile(bool WasNew)
{
    if (WasNew && Storage()->GetStorageType() == ptTemp) {
        // A temporary table lives in the session's own schema, which this window cannot show.
        ShowMsg(QString::fromUtf16(MsgTempTable), MB_ICONINFORMATION);
        return false;
    }
    Storage()->Init(Schema(), ObjectName());
    FShowFld.clear();
    return true;
}
