// The table window's DDL: the records its builders read, taken from the controls, the CREATE
// script of the source page and of script output, and the ALTER and DROP statements.
#include "fddlexec.h"
#include "fobject.h"
#include "ftable.h"
#include "ftable_ddl.h"
#include "kvcomctrls.h"
#include "kvdb.h"
#include "kvgrid.h"
#include "kvstdctl.h"
#include "kvmemo.h"
#include "kvsub_msg.h"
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
        out << k;
    }
    return out;
}

TkvTableDef TfrmTable::TableDef() const
{
    TkvTableDef d;
    const bool copy = !CopySchema.isEmpty() && !CopyTable.isEmpty();
    d.Schema = copy ? CopySchema : ChosenSchema(cmbSchema->currentText().trimmed());
    d.Name = copy ? CopyTable : txtName->text().trimmed();
    d.Comment = txtComment->text();
    d.Temporary = Storage()->GetStorageType() == ptTemp;
    const QString defaultSchema = Owner() ? Owner()->dbsMain->Param(QStringLiteral("MetaDefSchema")) : QString();
    d.Prefix = GetSchemaPrefix(d.Schema, defaultSchema);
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
    if (FIsPartition) {
        // A partition takes its columns and its place from its parent.
        d.PartitionOf = FPartitionParent;
        d.PartitionBound = FPartitionBound;
    }
    d.PartitionKey = FPartitionKey;
    d.WithStorage = Option.ShowStorageSource || SourceMode == smText;
    if (SourceMode != smText && Storage()->cmbTBS->isVisible())
        d.KeyTablespace = Storage()->cmbTBS->currentText();
    d.Copy = copy;
    d.CopyIndex = CopyIndex;
    return d;
}

void TfrmTable::GetSourceCreate(QStringList &Source) const
{
    TkvWaitCursor wait;
    Source << KvTableCreateScript(TableDef());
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
        q.SetSQL(QStringLiteral("SELECT pg_get_indexdef(I.indexrelid) FROM pg_index I JOIN pg_class C ON C.oid = I.indexrelid "
                                "WHERE I.indrelid = :OID AND NOT EXISTS (SELECT 1 FROM pg_constraint con WHERE con.conindid = I.indexrelid "
                                "AND con.conrelid = I.indrelid AND con.contype IN ('p', 'u', 'x')) ORDER BY C.relname"));
        q.ParamByName(QStringLiteral("OID")).value = TableOid();
        q.Open();
        const bool copy = !CopySchema.isEmpty() && !CopyTable.isEmpty();
        const QString from = QStringLiteral(" ON ") + QuoteIdent(Schema()) + QLatin1Char('.') + QuoteIdent(ObjectName()) + QLatin1Char(' ');
        const QString fromBare = QStringLiteral(" ON ") + QuoteIdentIfNeeded(Schema()) + QLatin1Char('.') +
                                 QuoteIdentIfNeeded(ObjectName()) + QLatin1Char(' ');
        const QString to = QStringLiteral(" ON ") + QuoteIdent(CopySchema) + QLatin1Char('.') + QuoteIdent(CopyTable) + QLatin1Char(' ');
        for (q.First(); !q.Eof(); q.Next()) {
            QString def = q.AsString(0);
            if (copy) {
                for (const QString &on : {from, fromBare}) {
                    const int at = def.indexOf(on);
                    if (at >= 0) {
                        def = def.left(at) + to + def.mid(at + on.size());
                        break;
                    }
                }
            }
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
    Storage()->GetSourceAlterV(in.StorageStatements);
    Storage()->GetSourceAlterP(in.StorageStatements, SourceMode);
    Source << KvTableAlterScript(in);
}

void TfrmTable::GetSourceDrop(QStringList &Source, bool Cascade) const
{
    Source << KvTableDropScript(Schema(), ObjectName(), Cascade);
}

namespace {

const char16_t *const MsgColumnName = u"列の名前を指定して下さい。";
const char16_t *const MsgColumnType = u"列の型を指定して下さい。";
const char16_t *const MsgNoColumn = u"項目列を１つ以上指定して下さい。";
const char16_t *const MsgDataLost =
    u"テーブルを再作成する為、既存のデータは全て失われます。\r\n処理を続行しますか？";
const char16_t *const MsgSourceBackup =
    u"ソース修正時には、既存のデータは別テーブルに退避され、再作成後のテーブルは空になります。\r\n処理を続行しますか？";
const char16_t *const MsgTempTable = u"一時表は「pg_temp」スキーマから\r\n画面を呼び出してご確認ください。";
const char16_t *const MsgLost = u"テーブルを再作成すると、次のオブジェクトも削除され、元に戻せません。\r\n";

bool isNumber(const QString &Text)
{
    bool ok = false;
    Text.trimmed().toDouble(&ok);
    return ok;
}

} // namespace

void TfrmTable::CaptureDependents(QStringList &After, QStringList &Lost, bool &Cascade) const
{
    Cascade = false;
    TkvConnection *conn = Owner()->dbsMain;
    const QString st = QuoteIdent(Schema()) + QLatin1Char('.') + QuoteIdent(ObjectName());
    // Column names as they will be after the change, by the name they have now; a column that
    // goes away takes its own settings with it.
    QHash<QString, QString> renamed;
    for (const TkvTableColumn &c : GridColumns(false))
        if (c.LoadPos > 0)
            renamed.insert(c.LoadName, c.Name);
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
    const quint32 oid = TableOid();
    // Indexes of the table that back no constraint of its own, as the server writes them.
    auto q = open(QStringLiteral("SELECT pg_get_indexdef(I.indexrelid), "
                                 "(SELECT string_agg(A.attname, E'\\n') FROM pg_attribute A WHERE A.attrelid = I.indrelid "
                                 "AND A.attnum = ANY (I.indkey::int2[])) FROM pg_index I JOIN pg_class C ON C.oid = I.indexrelid "
                                 "WHERE I.indrelid = :OID AND NOT EXISTS (SELECT 1 FROM pg_constraint con WHERE con.conindid = I.indexrelid "
                                 "AND con.conrelid = I.indrelid AND con.contype IN ('p', 'u', 'x')) ORDER BY C.relname"),
                  oid);
    for (q->First(); !q->Eof(); q->Next()) {
        bool gone = false;
        for (const QString &col : q->AsString(1).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            gone = gone || !renamed.contains(col) || renamed.value(col) != col;
        if (gone)
            Lost << QStringLiteral("INDEX: ") + q->AsString(0);
        else
            After << q->AsString(0) << QStringLiteral(";");
    }
    q = open(QStringLiteral("SELECT pg_get_triggerdef(T.oid) FROM pg_trigger T WHERE T.tgrelid = :OID AND NOT T.tgisinternal "
                            "ORDER BY T.tgname"),
             oid);
    for (q->First(); !q->Eof(); q->Next())
        After << q->AsString(0) << QStringLiteral(";");
    // Foreign keys of other tables that refer to this one (a partition's copy comes with its parent's).
    q = open(QStringLiteral("SELECT C.conrelid::regclass::text, quote_ident(C.conname), pg_get_constraintdef(C.oid) FROM pg_constraint C "
                            "WHERE C.contype = 'f' AND C.confrelid = :OID AND C.conrelid <> C.confrelid AND C.conparentid = 0 "
                            "ORDER BY 1, 2"),
             oid);
    for (q->First(); !q->Eof(); q->Next()) {
        Cascade = true;
        After << QStringLiteral("ALTER TABLE ") + q->AsString(0) + QStringLiteral(" ADD CONSTRAINT ") + q->AsString(1) + QLatin1Char(' ') +
                     q->AsString(2)
              << QStringLiteral(";");
    }
    // Owner, row security and the positions of the sequences of serial and identity columns.
    q = open(QStringLiteral("SELECT pg_get_userbyid(C.relowner), C.relowner <> (SELECT oid FROM pg_roles WHERE rolname = current_user), "
                            "C.relrowsecurity, C.relforcerowsecurity FROM pg_class C WHERE C.oid = :OID"),
             oid);
    if (!q->IsEmpty()) {
        if (q->AsString(1) == QLatin1String("t"))
            After << QStringLiteral("ALTER TABLE ") + st + QStringLiteral(" OWNER TO ") + QuoteIdent(q->AsString(0)) << QStringLiteral(";");
        if (q->AsString(2) == QLatin1String("t"))
            After << QStringLiteral("ALTER TABLE ") + st + QStringLiteral(" ENABLE ROW LEVEL SECURITY") << QStringLiteral(";");
        if (q->AsString(3) == QLatin1String("t"))
            After << QStringLiteral("ALTER TABLE ") + st + QStringLiteral(" FORCE ROW LEVEL SECURITY") << QStringLiteral(";");
    }
    q = open(QStringLiteral("SELECT quote_ident(P.polname), CASE WHEN P.polpermissive THEN 'PERMISSIVE' ELSE 'RESTRICTIVE' END, "
                            "CASE P.polcmd WHEN 'r' THEN 'SELECT' WHEN 'a' THEN 'INSERT' WHEN 'w' THEN 'UPDATE' WHEN 'd' THEN 'DELETE' ELSE 'ALL' END, "
                            "(SELECT string_agg(CASE WHEN R = 0 THEN 'PUBLIC' ELSE quote_ident(pg_get_userbyid(R)) END, ', ') FROM unnest(P.polroles) R), "
                            "pg_get_expr(P.polqual, P.polrelid), pg_get_expr(P.polwithcheck, P.polrelid) "
                            "FROM pg_policy P WHERE P.polrelid = :OID ORDER BY P.polname"),
             oid);
    for (q->First(); !q->Eof(); q->Next()) {
        QString line = QStringLiteral("CREATE POLICY ") + q->AsString(0) + QStringLiteral(" ON ") + st + QStringLiteral(" AS ") + q->AsString(1) +
                       QStringLiteral(" FOR ") + q->AsString(2) + QStringLiteral(" TO ") + q->AsString(3);
        if (!q->IsNull(4))
            line += QStringLiteral(" USING (") + q->AsString(4) + QLatin1Char(')');
        if (!q->IsNull(5))
            line += QStringLiteral(" WITH CHECK (") + q->AsString(5) + QLatin1Char(')');
        After << line << QStringLiteral(";");
    }
    // Privileges of the table and of its columns, one GRANT per privilege and grantee.
    q = open(QStringLiteral("SELECT NULL::text, CASE WHEN X.grantee = 0 THEN 'PUBLIC' ELSE quote_ident(pg_get_userbyid(X.grantee)) END, "
                            "X.privilege_type, X.is_grantable FROM pg_class C, aclexplode(C.relacl) X WHERE C.oid = :OID "
                            "AND X.grantee <> C.relowner "
                            "UNION ALL SELECT A.attname::text, CASE WHEN X.grantee = 0 THEN 'PUBLIC' ELSE quote_ident(pg_get_userbyid(X.grantee)) END, "
                            "X.privilege_type, X.is_grantable FROM pg_attribute A, aclexplode(A.attacl) X "
                            "WHERE A.attrelid = :OID AND A.attnum > 0 AND NOT A.attisdropped ORDER BY 1 NULLS FIRST, 2, 3"),
             oid);
    for (q->First(); !q->Eof(); q->Next()) {
        QString target;
        if (!q->IsNull(0)) {
            if (!renamed.contains(q->AsString(0))) {
                Lost << QStringLiteral("GRANT ") + q->AsString(2) + QStringLiteral(" (") + QuoteIdent(q->AsString(0)) + QStringLiteral(") TO ") +
                            q->AsString(1);
                continue;
            }
            target = QStringLiteral(" (") + QuoteIdent(renamed.value(q->AsString(0))) + QLatin1Char(')');
        }
        After << QStringLiteral("GRANT ") + q->AsString(2) + target + QStringLiteral(" ON ") + st + QStringLiteral(" TO ") + q->AsString(1) +
                     (q->AsString(3) == QLatin1String("t") ? QStringLiteral(" WITH GRANT OPTION") : QString())
              << QStringLiteral(";");
    }
    // Statistics targets and sequence positions of the columns that stay.
    q = open(QStringLiteral("SELECT A.attname, A.attstattarget, pg_get_serial_sequence(A.attrelid::regclass::text, A.attname) "
                            "FROM pg_attribute A WHERE A.attrelid = :OID AND A.attnum > 0 AND NOT A.attisdropped ORDER BY A.attnum"),
             oid);
    for (q->First(); !q->Eof(); q->Next()) {
        const QString name = q->AsString(0);
        if (!renamed.contains(name))
            continue;
        const QString now = QuoteIdent(renamed.value(name));
        if (q->AsString(1).toInt() >= 0)
            After << QStringLiteral("ALTER TABLE ") + st + QStringLiteral(" ALTER COLUMN ") + now + QStringLiteral(" SET STATISTICS ") +
                         q->AsString(1)
                  << QStringLiteral(";");
        if (!q->IsNull(2)) {
            TkvQuery s;
            s.SetConnection(conn);
            s.SetSQL(QStringLiteral("SELECT last_value, is_called FROM ") + q->AsString(2));
            s.Open();
            if (!s.IsEmpty())
                After << QStringLiteral("SELECT pg_catalog.setval(pg_catalog.pg_get_serial_sequence(") + QuoteLiteral(st) + QStringLiteral(", ") +
                             QuoteLiteral(renamed.value(name)) + QStringLiteral("), ") + s.AsString(0) + QStringLiteral(", ") +
                             (s.AsString(1) == QLatin1String("t") ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char(')')
                      << QStringLiteral(";");
            s.Close();
        }
    }
    // What else DROP ... CASCADE would take: views, rules and anything else that depends on
    // the table and is not the table's own or put back above.
    q = open(QStringLiteral("SELECT DISTINCT pg_describe_object(CASE WHEN D.classid = 'pg_rewrite'::regclass THEN 'pg_class'::regclass "
                            "ELSE D.classid END, CASE WHEN D.classid = 'pg_rewrite'::regclass "
                            "THEN (SELECT R.ev_class FROM pg_rewrite R WHERE R.oid = D.objid) ELSE D.objid END, "
                            "CASE WHEN D.classid = 'pg_rewrite'::regclass THEN 0 ELSE D.objsubid END) "
                            "FROM pg_depend D WHERE D.refclassid = 'pg_class'::regclass AND D.refobjid = :OID AND D.deptype = 'n' "
                            "AND NOT (D.classid = 'pg_constraint'::regclass AND EXISTS (SELECT 1 FROM pg_constraint C WHERE C.oid = D.objid "
                            "AND (C.conrelid = :OID OR C.contype = 'f'))) "
                            "AND NOT (D.classid = 'pg_rewrite'::regclass AND EXISTS (SELECT 1 FROM pg_rewrite R WHERE R.oid = D.objid AND R.ev_class = :OID)) "
                            "AND D.classid NOT IN ('pg_index'::regclass, 'pg_trigger'::regclass, 'pg_policy'::regclass, 'pg_attrdef'::regclass) "
                            "AND NOT (D.classid = 'pg_class'::regclass AND EXISTS (SELECT 1 FROM pg_index I WHERE I.indexrelid = D.objid AND I.indrelid = :OID)) "
                            "ORDER BY 1"),
             oid);
    for (q->First(); !q->Eof(); q->Next()) {
        Cascade = true;
        Lost << q->AsString(0);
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
    QWidget *page = CurrentPage();
    const bool definePage = page == tabDefine || page == tabStorage;
    const bool recreate = !IsNew() && NeedsRecreate() && (definePage || page == tabSource);
    const bool temp = Storage()->GetStorageType() == ptTemp;
    const bool backup = Option.BackupData && recreate && !temp;
    const QString st = QuoteIdent(Schema()) + QLatin1Char('.') + QuoteIdent(ObjectName());
    QStringList after, lost;
    QString backupName;
    bool cascade = false;
    try {
        if (recreate) {
            CaptureDependents(after, lost, cascade);
            if (backup) {
                backupName = KvBackupTableName(ObjectName(), QDateTime::currentDateTime().toString(QStringLiteral("MMddhhmmss")));
                Script << QStringLiteral("CREATE TABLE ") + QuoteIdent(Schema()) + QLatin1Char('.') + QuoteIdent(backupName)
                       << QStringLiteral("  AS SELECT * FROM ") + st << QStringLiteral(";");
            }
            GetSourceDrop(Script, cascade);
        }
    } catch (const EkvDBError &e) {
        ShowMsg(e.text(), MB_ICONERROR);
        return false;
    }
    if (definePage)
        (IsNew() || recreate) ? GetSourceCreate(Script) : GetSourceAlter(Script);
    else if (page == tabSource && txtSource)
        Script << txtSource->text().split(QLatin1Char('\n'));
    if (KvScriptIsEmpty(Script))
        return true;
    if (recreate && backup && definePage) {
        // The rows go back column by column, matched by their place when read.
        QStringList targets, sources;
        for (const TkvTableColumn &c : GridColumns(false)) {
            if (c.LoadPos <= 0 || !c.Generated.isEmpty())
                continue;
            targets << QuoteIdent(c.Name);
            sources << QuoteIdent(c.LoadName);
        }
        bool identity = false;
        for (const TkvTableColumn &c : GridColumns(false))
            identity = identity || (c.LoadPos > 0 && !c.Identity.isNull());
        if (!targets.isEmpty())
            Script << QStringLiteral("INSERT INTO ") + QuoteIdent(schema) + QLatin1Char('.') + QuoteIdent(name)
                   << QStringLiteral("  (") + targets.join(QStringLiteral(", ")) + QLatin1Char(')')
                   << (identity ? QStringLiteral("  OVERRIDING SYSTEM VALUE") : QString())
                   << QStringLiteral("  SELECT ") + sources.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + QuoteIdent(Schema()) +
                          QLatin1Char('.') + QuoteIdent(backupName)
                   << QStringLiteral(";");
    }
    if (recreate)
        Script << after;
    // The backup table lives only inside the transaction, unless the source page was compiled:
    // then the new table starts empty and the rows stay in the backup.
    if (backup && definePage)
        Script << QStringLiteral("DROP TABLE ") + QuoteIdent(Schema()) + QLatin1Char('.') + QuoteIdent(backupName) << QStringLiteral(";");
    Script.removeAll(QString());

    if (!lost.isEmpty() &&
        ShowMsg(QString::fromUtf16(MsgLost) + lost.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n処理を続行しますか？"),
                MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDYES)
        return false;
    if (recreate && !backup && !temp &&
        ShowMsg(QString::fromUtf16(MsgDataLost), MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDYES)
        return false;
    if (backup && page == tabSource &&
        ShowMsg(QString::fromUtf16(MsgSourceBackup), MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDYES)
        return false;
    // A re-create drops the table first: a failure later must leave it as it was.
    Target.AllOrNothing = true;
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
