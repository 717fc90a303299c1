#include "ftable.h"

#include "fdefine_report.h"
#include "fmain.h"
#include "fobject.h"
#include "kvcomctrls.h"
#include "kvdb.h"
#include "kvdberror.h"
#include "kvgrid.h"
#include "kvreg.h"
#include "kvstdctl.h"
#include "kvsub_catalogsql.h"
#include "kvsub_files.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_text.h"
#include "kvsub_typetext.h"
#include "ftable_ddl.h"
#include "ftable_insert.h"
#include "rpartition.h"
#include "rstorage.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QResizeEvent>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The text between two markers of a format_type text, or a null string.
QVariant between(const QString &Text, QChar Open, QChar Close)
{
    const int a = Text.indexOf(Open);
    if (a < 0)
        return QVariant();
    const int b = Text.indexOf(Close, a + 1);
    if (b < 0)
        return QVariant();
    return Text.mid(a + 1, b - a - 1);
}

bool isCharacterType(const QString &Type)
{
    QString t = Type;
    if (t.endsWith(QStringLiteral("[]")))
        t.chop(2);
    return StrInArray(t, {QStringLiteral("character"), QStringLiteral("char"), QStringLiteral("character varying"),
                          QStringLiteral("varchar")});
}

// Writes a cell only when its text changes: most cells of a reload stay as they were.
void setCell(TkvStringGrid *Grid, int ACol, int ARow, const QString &Value)
{
    if (Grid->Cells(ACol, ARow) != Value)
        Grid->SetCells(ACol, ARow, Value);
}

const QStringList kTimeTypes = {QStringLiteral("time with time zone"), QStringLiteral("time without time zone"),
                                QStringLiteral("timestamp with time zone"), QStringLiteral("timestamp without time zone")};

} // namespace

void KvRegisterTableWindow()
{
    KvRegisterTableDataWriter(KvTableScriptData);
    KvRegisterObjectKind(
        otTable, [](TfrmObject *Owner, const TkvObjectRequest &Request) -> QWidget * { return TfrmTable::Open(Owner, Request); },
        [](TfrmObject *Owner, const TkvObjectRequest &Request) {
            const QStringList lines = KvDefineScript<TfrmTable>(Owner, Request);
            Option.flgCallFromTbl = false;
            return lines;
        });
    KvRegisterTableReports();
}

TfrmTable *TfrmTable::Open(TfrmObject *Owner, const TkvObjectRequest &Request)
{
    auto *w = OpenWindow<TfrmTable>(Owner, Request,
                                    DefineCaption(Owner, QStringLiteral("TABLE"), Request.Schema, Request.ObjectName),
                                    Request.OpenMode);
    w->SetReportList();
    w->FormResize();
    return w;
}

TfrmTable::TfrmTable(TfrmObject *AOwner, const TkvObjectRequest &Request, TSourceMode Mode)
    : TkvDefineForm(AOwner, Request.Id(), QStringLiteral("TABLE"), QStringLiteral("TABLE"), Mode),
      FDefTopRecord(Request.DefTopRecord), FDBVer(AOwner ? AOwner->DBVer : 0)
{
    qryTable = new TkvQuery(this);
    qryColumn = new TkvQuery(this);
    qryConst1 = new TkvQuery(this);
    qryConst2 = new TkvQuery(this);
    qryConst3 = new TkvQuery(this);
    qryConstRef = new TkvQuery(this);
    qrySQL = new TkvQuery(this);
    // Catalogue reads: no row is ever changed through them, so no key is looked up.
    for (TkvQuery *q : {qryTable, qryColumn, qryConst1, qryConst2, qryConst3, qryConstRef})
        q->SetReadOnly(true);
    SetupQueries();
    // The server reads the definition while the window's controls are made.
    if (AOwner && !Request.ObjectName.isEmpty()) {
        for (TkvQuery *q : {qryTable, qryColumn, qryConst1, qryConst2, qryConst3})
            q->SetConnection(AOwner->OwnerConnection());
        SendDefinitionAhead();
    }

    setObjectName(QStringLiteral("frmTable"));
    resize(760, 560);
    IsToastObject = false;
    Option.flgCallFromTbl = false;
    CopySchema = Request.NewSchema;
    CopyTable = Request.NewObjectName;
    CopyIndex = ScriptOption.Index;

    // Name bar on the command tool bar; only a new table's schema can be chosen.
    AddNameBar(AOwner, {.SchemaWidth = 140, .NameWidth = 180, .ListRows = 20});

    // Definition page.
    tabDefine = AddPage(QStringLiteral("tabDefine"), QStringLiteral("定義情報"));
    auto *def = PageLayout(tabDefine);
    auto *commentRow = new QHBoxLayout;
    commentRow->addWidget(new QLabel(QStringLiteral("コメント"), tabDefine));
    txtComment = new TkvStrEdit(tabDefine);
    txtComment->setObjectName(QStringLiteral("txtComment"));
    commentRow->addWidget(txtComment, 1);
    def->addLayout(commentRow);
    lblPartitionKey = new QLabel(tabDefine);
    lblPartitionKey->setObjectName(QStringLiteral("lblPartitionKey"));
    lblPartitionKey->hide();
    def->addWidget(lblPartitionKey);
    auto *colBar = new QToolBar(tabDefine);
    auto addColButton = [colBar](const char *name, const QString &hint, int image) {
        auto *b = new QToolButton(colBar);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        if (IkvMainWindow *main = KvMainWindow())
            b->setIcon(main->ImageIcon(image));
        colBar->addWidget(b);
        return b;
    };
    btnColInsert = addColButton("btnColInsert", QStringLiteral("列の追加"), 39);
    btnColDelete = addColButton("btnColDelete", QStringLiteral("列の削除"), 40);
    btnColUp = addColButton("btnColUp", QStringLiteral("上へ移動"), 35);
    btnColDown = addColButton("btnColDown", QStringLiteral("下へ移動"), 36);
    def->addWidget(colBar);

    spl1 = new QSplitter(Qt::Vertical, tabDefine);
    spl1->setObjectName(QStringLiteral("spl1"));
    grdColumn = new TkvStringGrid(spl1);
    grdColumn->setObjectName(QStringLiteral("grdColumn"));
    grdColumn->SetColCount(7);
    grdColumn->SetRowCount(2);
    grdColumn->SetHeader({QStringLiteral("主キー"), QStringLiteral("項目名"), QStringLiteral("型"), QStringLiteral("長さ"),
                          QStringLiteral("必須"), QStringLiteral("省略時値"), QStringLiteral("コメント")});
    const int widths[] = {48, 175, 100, 92, 39, 107, 133};
    for (int i = 0; i < 7; ++i)
        grdColumn->setColumnWidth(i, widths[i]);
    grdColumn->verticalHeader()->setDefaultSectionSize(18);
    grdColumn->SetEditStyles(0, geCheckBox);
    grdColumn->SetEditStyles(2, gePickList);
    grdColumn->SetEditStyles(4, geCheckBox);
    grdColumn->SetEditStyles(5, geEllipsis);
    grdColumn->SetEditStyles(6, geEllipsis);
    pnlConst = new QWidget(spl1);
    pnlConst->setObjectName(QStringLiteral("pnlConst"));
    auto *constLayout = new QVBoxLayout(pnlConst);
    constLayout->setContentsMargins(0, 0, 0, 0);
    lstConst = new TkvTreeView(pnlConst);
    lstConst->setObjectName(QStringLiteral("lstConst"));
    lstConst->SetSections({QStringLiteral("名前"), QStringLiteral("タイプ"), QStringLiteral("パラメータ")}, {180, 120, -1});
    lstConst->setEditTriggers(QAbstractItemView::NoEditTriggers);
    constLayout->addWidget(lstConst);
    spl1->setStretchFactor(0, 2);
    spl1->setStretchFactor(1, 1);
    def->addWidget(spl1, 1);
    connect(spl1, &QSplitter::splitterMoved, this, [this] { FormResize(); });

    // The source editor is made when its page is first shown.
    AddSourcePage(true);
    AddDataPage();
    tabStorage = AddPage(QStringLiteral("tabStorage"), QStringLiteral("領域情報"));
    // The inheritance frame is made when its page is first shown.
    tabPartition = AddPage(QStringLiteral("tabPartition"), QStringLiteral("パーティション"));
    AddGrantPage();
    AddCrossPage();
    BuildCommands();

}

TfrmTable::~TfrmTable() = default;

void TfrmTable::SetupQueries()
{
    const int ver = FDBVer;
    // Partitioned tables (10 and later) open like ordinary tables, with their partition key.
    const QString kinds = ver >= kvPartitionedTableVersion ? QStringLiteral("'r', 't', 'f', 'p'") : QStringLiteral("'r', 't', 'f'");
    qryTable->SetSQL(
        QStringLiteral("SELECT (SELECT D.description FROM pg_description D WHERE D.objoid = C.oid "
                       "AND D.classoid = 'pg_class'::regclass AND D.objsubid = 0), "
                       "COALESCE(TS.spcname, (SELECT DT.spcname FROM pg_database DB JOIN pg_tablespace DT "
                       "ON DT.oid = DB.dattablespace WHERE DB.datname = current_database())), ") +
        (KvServerAtLeast(ver, kvUnloggedTableVersion) ? QStringLiteral("C.relpersistence::text, ")
                                  : QStringLiteral("CASE WHEN C.relistemp THEN 't' ELSE '' END, ")) +
        QStringLiteral("C.relisshared, C.reltoastrelid, C.relkind::text, C.oid, ") +
        (ver >= kvPartitionedTableVersion ? QStringLiteral("pg_get_partkeydef(C.oid), C.relispartition, pg_get_expr(C.relpartbound, C.oid), "
                                        "(SELECT quote_ident(PN.nspname) || '.' || quote_ident(PC.relname) FROM pg_inherits PI "
                                        "JOIN pg_class PC ON PC.oid = PI.inhparent JOIN pg_namespace PN ON PN.oid = PC.relnamespace "
                                        "WHERE PI.inhrelid = C.oid AND C.relispartition LIMIT 1) ")
                       : QStringLiteral("NULL::text, false, NULL::text, NULL::text ")) +
        QStringLiteral(", TS.spcname ") +
        QStringLiteral("FROM pg_class C JOIN pg_namespace NS ON C.relnamespace = NS.oid "
                       "LEFT JOIN pg_tablespace TS ON C.reltablespace = TS.oid "
                       "WHERE C.relkind IN (") + kinds + QStringLiteral(") AND NS.nspname = :SCHEMA AND C.relname = :TBLNAME"));
    // The dependents name the table as the first statement does, so that all of them can be
    // sent at once, before the first answer is back.
    const QString tableOid = QStringLiteral(
        "(SELECT TC.oid FROM pg_class TC JOIN pg_namespace TN ON TN.oid = TC.relnamespace "
        "WHERE TN.nspname = :SCHEMA AND TC.relname = :TBLNAME)");
    // Column defaults through pg_get_expr: the stored text column went away in PostgreSQL 12.
    qryColumn->SetSQL(QStringLiteral(
        "SELECT A.attnum, A.attname, format_type(A.atttypid, NULL), format_type(A.atttypid, A.atttypmod), A.atttypmod, "
        "CASE WHEN A.attnotnull THEN '1' ELSE '' END, pg_get_expr(D.adbin, D.adrelid), "
        "col_description(A.attrelid, A.attnum), "
        "EXISTS (SELECT 1 FROM pg_constraint P WHERE P.conrelid = A.attrelid AND P.contype = 'p' "
        "AND A.attnum = ANY (P.conkey)), ") +
        // What the grid does not show but the table's DDL needs: identity, generation, collation,
        // a serial column's own sequence, and whether the column is the table's own.
        (KvServerAtLeast(ver, kvIdentityVersion) ? QStringLiteral("A.attidentity::text, ") : QStringLiteral("''::text, ")) +
        (KvServerAtLeast(ver, kvGeneratedColumnVersion) ? QStringLiteral("CASE WHEN A.attgenerated = 's' THEN pg_get_expr(D.adbin, D.adrelid) END, ")
                                   : QStringLiteral("NULL::text, ")) +
        QStringLiteral(
        "CASE WHEN A.attcollation <> 0 AND A.attcollation <> TY.typcollation THEN "
        "(SELECT quote_ident(CN.nspname) || '.' || quote_ident(CO.collname) FROM pg_collation CO "
        "JOIN pg_namespace CN ON CN.oid = CO.collnamespace WHERE CO.oid = A.attcollation) END, "
        "(SELECT CASE A.atttypid WHEN 'int4'::regtype THEN 'serial' WHEN 'int8'::regtype THEN 'bigserial' "
        "WHEN 'int2'::regtype THEN 'smallserial' END FROM pg_depend DP JOIN pg_class S ON S.oid = DP.objid "
        "AND S.relkind = 'S' WHERE DP.classid = 'pg_class'::regclass AND DP.refclassid = 'pg_class'::regclass "
        "AND DP.refobjid = A.attrelid AND DP.refobjsubid = A.attnum AND DP.deptype = 'a' "
        "AND S.relname = TB.relname || '_' || A.attname || '_seq' AND S.relnamespace = TB.relnamespace "
        "AND pg_get_expr(D.adbin, D.adrelid) = 'nextval(' || quote_literal(S.oid::regclass::text) || '::regclass)' LIMIT 1), "
        "A.attislocal, "
        // Storage and statistics target where the column has its own (CREATE cannot say them).
        "CASE WHEN A.attstorage <> TY.typstorage THEN A.attstorage::text END, COALESCE(A.attstattarget, -1) "
        "FROM pg_attribute A JOIN pg_class TB ON TB.oid = A.attrelid JOIN pg_type TY ON TY.oid = A.atttypid "
        "LEFT JOIN pg_attrdef D ON D.adrelid = A.attrelid AND D.adnum = A.attnum "
        "WHERE A.attrelid = ") + tableOid + QStringLiteral(" AND A.attnum > 0 AND NOT A.attisdropped ORDER BY A.attnum"));
    // One query per kind of dependent. Every CHECK constraint is listed, whatever its text.
    qryConst1->SetSQL(QStringLiteral(
        "SELECT C.conname, C.contype::text, pg_get_expr(C.conbin, C.conrelid), pg_get_constraintdef(C.oid), N.nspname, "
        "array_to_string(ARRAY(SELECT A.attname FROM unnest(C.conkey) WITH ORDINALITY K(n, o) "
        "JOIN pg_attribute A ON A.attrelid = C.conrelid AND A.attnum = K.n ORDER BY K.o), E'\\n'), ") +
        (KvServerAtLeast(ver, kvConstraintParentVersion) ? QStringLiteral("NOT C.conislocal OR C.conparentid <> 0, ") : QStringLiteral("NOT C.conislocal, ")) +
        // Whether the server has checked the rows, and the storage parameters of a key's index.
        QStringLiteral("NOT C.convalidated, (SELECT array_to_string(IC.reloptions, E'\\n') FROM pg_class IC WHERE IC.oid = C.conindid "
                       "AND C.contype IN ('p', 'u')) ") +
        QStringLiteral(
        "FROM pg_constraint C JOIN pg_class CL ON CL.oid = C.conrelid JOIN pg_namespace N ON N.oid = CL.relnamespace "
        "WHERE C.conrelid = ") + tableOid + QStringLiteral(" AND C.contype IN ('c', 'p', 'u', 'f', 'x') ORDER BY C.conname"));
    // Indexes that back no constraint of this table: a unique index that only another table's
    // foreign key refers to is listed, or it would be lost when the table is made again.
    qryConst2->SetSQL(QStringLiteral(
        "SELECT N.nspname, C.relname, I.indisunique, "
        "array_to_string(CASE WHEN I.indexprs IS NOT NULL "
        "THEN ARRAY(SELECT '\"' || A.attname || '\"' FROM pg_attribute A WHERE A.attrelid = I.indexrelid "
        "AND A.attnum > 0 ORDER BY A.attnum) "
        "ELSE ARRAY(SELECT pg_get_indexdef(I.indexrelid, K, false) FROM generate_series(1, I.indnatts) K ORDER BY K) END, ', ') "
        "FROM pg_index I JOIN pg_class C ON C.oid = I.indexrelid JOIN pg_namespace N ON N.oid = C.relnamespace "
        "WHERE I.indrelid = ") + tableOid + QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM pg_constraint con "
        "WHERE con.conindid = I.indexrelid AND con.conrelid = I.indrelid AND con.contype IN ('p', 'u', 'x')) ORDER BY C.relname"));
    qryConst3->SetSQL(QStringLiteral(
        "SELECT N.nspname, T.tgname FROM pg_trigger T JOIN pg_class C ON C.oid = T.tgrelid "
        "JOIN pg_namespace N ON N.oid = C.relnamespace WHERE T.tgrelid = ") + tableOid +
        QStringLiteral(" AND NOT T.tgisinternal ORDER BY T.tgname"));
    qryConstRef->SetSQL(QStringLiteral(
        "SELECT N.nspname, C.conname FROM pg_constraint C JOIN pg_namespace N ON C.connamespace = N.oid "
        "WHERE C.contype = 'f' AND C.confrelid = :OID"));
}

void TfrmTable::ChangedIsNew()
{
    TkvDefineForm::ChangedIsNew();
    pnlName->setEnabled(IsNew());
    SetPageVisible(tabPartition, !IsNew());
}

void TfrmTable::SetDefinitionParams()
{
    for (TkvQuery *q : {qryTable, qryColumn, qryConst1, qryConst2, qryConst3}) {
        q->ParamByName(QStringLiteral("SCHEMA")).value = Schema();
        q->ParamByName(QStringLiteral("TBLNAME")).value = ObjectName();
    }
}

void TfrmTable::SendDefinitionAhead()
{
    TkvConnection *c = qryTable->Connection();
    if (!c || ObjectName().isEmpty() || c->HasAhead(qryTable))
        return;
    SetDefinitionParams();
    c->SendAhead({qryTable, qryColumn, qryConst1, qryConst2, qryConst3});
}

bool TfrmTable::LoadDefinition()
{
    // Script output is run elsewhere: names in it are written with their schemas.
    const KvQualifiedNamesScope qualified(SourceMode == smText && Owner() ? Owner()->dbsMain : nullptr);
    if (!IsNew()) {
        // Sent at the window's creation for the first load; each later load sends its own.
        SendDefinitionAhead();
        SetDefinitionParams();
        qryTable->Open();
        if (qryTable->IsEmpty()) {
            qryTable->Close();
            return false;
        }
        txtComment->setText(qryTable->AsString(0));
        FTablespace = qryTable->AsString(1);
        FTemporary = qryTable->AsString(2) == QLatin1String("t");
        FUnlogged = qryTable->AsString(2) == QLatin1String("u");
        FHasToast = qryTable->AsString(4) != QLatin1String("0");
        FRelKind = qryTable->AsString(5);
        SetObjectOID(qryTable->AsString(6).toUInt());
        FPartitionKey = qryTable->AsString(7);
        FIsPartition = qryTable->AsString(8) == QLatin1String("t");
        FPartitionBound = qryTable->AsString(9);
        FPartitionParent = qryTable->AsString(10);
        FOwnTablespace = qryTable->AsString(11);
        qryTable->Close();
        IsToastObject = FRelKind == QLatin1String("t");
        lblPartitionKey->setText(QStringLiteral("パーティションキー： ") + FPartitionKey);
        lblPartitionKey->setVisible(!FPartitionKey.isEmpty());
        FillColumns();
    }
    LoadDependents();
    txtComment->Save();
    if (fraStorage)
        LoadStorage();
    return true;
}

void TfrmTable::LoadStorage()
{
    if (!fraStorage->IsInit)
        fraStorage->Init(Schema(), ObjectName());
    if (!IsNew()) {
        fraStorage->cmbTBS->setCurrentText(FTablespace);
        fraStorage->grpOnCommit->setVisible(FTemporary);
        fraStorage->SetToastTarget(FHasToast);
        fraStorage->ShowDefine();
    }
    fraStorage->Save();
}

void TfrmTable::BindLateQueries(QObject *Frame)
{
    // Frames made after the window's creation step take the owner's connection themselves.
    if (OwnerForm())
        for (TkvQuery *q : Frame->findChildren<TkvQuery *>())
            q->SetConnection(OwnerForm()->OwnerConnection());
}

TfraPartition *TfrmTable::PartitionFrame()
{
    if (!fraPartition) {
        fraPartition = new TfraPartition(this);
        SetPageFrame(tabPartition, fraPartition);
        BindLateQueries(fraPartition);
    }
    return fraPartition;
}

TfraStorage *TfrmTable::Storage() const
{
    if (!fraStorage) {
        // Made on first use, also by readers of the window's state: the frame is part of what
        // the window shows, not of what it is.
        auto *self = const_cast<TfrmTable *>(this);
        return self->MakeStorage();
    }
    return fraStorage;
}

TfraStorage *TfrmTable::MakeStorage()
{
    // Most windows never show their storage page: its frame, with its many controls and two
    // catalogue reads, is made when the page or the table's DDL first needs it.
    fraStorage = new TfraStorage(this, tabStorage);
    PageLayout(tabStorage)->addWidget(fraStorage);
    BindLateQueries(fraStorage);
    const bool modified = Modified();
    LoadStorage();
    SetModified(modified);
    return fraStorage;
}

void TfrmTable::FillColumns()
{
    grdColumn->setUpdatesEnabled(false);
    grdColumn->Clear();
    FColumnExtra.clear();
    SetDefinitionParams();
    qryColumn->Open();
    qryColumn->FetchAll();
    const int count = qryColumn->RecordCount();
    grdColumn->SetRowCount(count + 2);
    const TkvGridFill fill(grdColumn);
    int row = 1;
    for (qryColumn->First(); !qryColumn->Eof(); qryColumn->Next(), ++row) {
        const QString type = qryColumn->AsString(2);
        const QString full = qryColumn->AsString(3);
        const int typmod = qryColumn->AsString(4).toInt();
        QString typeText = type;
        QString base = type;
        if (base.endsWith(QStringLiteral("[]")))
            base.chop(2);
        if (kTimeTypes.contains(base))
            typeText = FormatTypeText(type, typmod);
        else if (base == QLatin1String("interval"))
            typeText = IntervalTypeText(type, typmod);
        const QVariant length = full.contains(QLatin1Char('(')) && full.contains(QLatin1Char(','))
                                    ? between(full, QLatin1Char('('), QLatin1Char(','))
                                    : between(full, QLatin1Char('('), QLatin1Char(')'));
        const QVariant scale = full.contains(QLatin1Char('(')) ? between(full, QLatin1Char(','), QLatin1Char(')')) : QVariant();
        QString def = qryColumn->AsString(6).trimmed();
        if (def == QLatin1String("NULL"))
            def.clear();
        grdColumn->SetCells(0, row, qryColumn->AsString(8) == QLatin1String("t") ? QStringLiteral("1") : QString());
        grdColumn->SetCells(1, row, qryColumn->AsString(1));
        grdColumn->SetObjects(1, row, row);
        grdColumn->SetCells(2, row, typeText);
        grdColumn->SetCells(3, row, ColumnSizeText(typeText, length, length, scale, length, QStringLiteral("C")));
        grdColumn->SetCells(4, row, qryColumn->AsString(5));
        grdColumn->SetCells(5, row, def);
        grdColumn->SetCells(6, row, qryColumn->AsString(7));
        TkvTableColumn extra;
        extra.Identity = qryColumn->AsString(9).isEmpty() ? QChar() : qryColumn->AsString(9).at(0);
        extra.Generated = qryColumn->AsString(10);
        extra.Collation = qryColumn->AsString(11);
        extra.SerialType = qryColumn->AsString(12);
        extra.SerialDefault = def;
        extra.Inherited = qryColumn->AsString(13) != QLatin1String("t");
        extra.Storage = qryColumn->AsString(14).isEmpty() ? QChar() : qryColumn->AsString(14).at(0);
        extra.Statistics = qryColumn->AsString(15).toInt();
        FColumnExtra.insert(row, extra);
    }
    qryColumn->Close();
    for (int c = 0; c < 7; ++c)
        grdColumn->SetCells(c, count + 1, QString());
    grdColumn->SetObjects(1, count + 1, QVariant());
    CarryFilterGrid();
    grdColumn->Save();
    grdColumn->setUpdatesEnabled(true);
}

void TfrmTable::CarryFilterGrid()
{
    const int columns = grdColumn->RowCount() - 2;
    QStringList names;
    for (int r = 1; r <= columns; ++r)
        names << grdColumn->Cells(1, r);
    for (int i = FShowFld.size() - 1; i >= 0; --i)
        if (!names.contains(FShowFld[i]))
            FShowFld.removeAt(i);
    if (FShowFld.isEmpty())
        FShowFld = names;
    if (!grdWhere) // the data page is not made yet
        return;
    // The filter cells follow their column by name; a column under a new name starts empty.
    QHash<QString, QStringList> kept;
    for (int r = 1; r < grdWhere->RowCount(); ++r) {
        QStringList cells;
        for (int c = 1; c <= 6; ++c)
            cells << grdWhere->Cells(c, r);
        kept.insert(grdWhere->Cells(0, r), cells);
    }
    grdWhere->SetRowCount(qMax(columns, 1) + 1);
    const TkvGridFill fill(grdWhere);
    for (int r = 1; r <= columns; ++r) {
        const QString name = names[r - 1];
        setCell(grdWhere, 0, r, name);
        const QStringList cells = kept.value(name, QStringList(6, QString()));
        for (int c = 1; c <= 6; ++c)
            setCell(grdWhere, c, r, cells.value(c - 1));
        if (Option.WhereAutoQuote && isCharacterType(grdColumn->Cells(2, r))) {
            for (int c = 1; c <= 4; ++c) {
                const QString v = grdWhere->Cells(c, r);
                if (!v.isEmpty() && !v.startsWith(QLatin1Char('\'')))
                    setCell(grdWhere, c, r, QuoteLiteral(v));
            }
            const QString like = grdWhere->Cells(5, r);
            if (!like.isEmpty() && !like.startsWith(QLatin1Char('\''))) {
                const bool wild = like.contains(QLatin1Char('%')) || like.contains(QLatin1Char('_'));
                setCell(grdWhere, 5, r, QuoteLiteral(wild ? like : QStringLiteral("%") + like + QStringLiteral("%")));
            }
        }
    }
    if (columns == 0)
        for (int c = 0; c <= 6; ++c)
            setCell(grdWhere, c, 1, QString());
}

void TfrmTable::LoadDependents()
{
    lstConst->setUpdatesEnabled(false);
    lstConst->clear();
    auto group = [this](const QString &text, int image) {
        TkvTreeNode *n = lstConst->AddNode(nullptr, text);
        if (IkvMainWindow *main = KvMainWindow())
            n->setIcon(0, main->ImageIcon(image));
        return n;
    };
    nodConstraint = group(QStringLiteral("CONSTRAINT"), otConstraint);
    nodIndex = group(QStringLiteral("INDEX"), otIndex);
    nodTrigger = group(QStringLiteral("TRIGGER"), otTrigger);
    auto child = [this](TkvTreeNode *parent, const QString &name, const QStringList &sub, bool first = false) {
        TkvTreeNode *n = lstConst->AddNode(parent, name);
        n->setIcon(0, parent->icon(0));
        n->SetSubItems(sub);
        if (first && parent->indexOfChild(n) != 0) {
            parent->removeChild(n);
            parent->insertChild(0, n);
        }
        return n;
    };
    if (!IsNew()) {
        FPrimary.clear();
        FInheritedConstraints.clear();
        FNotValidConstraints.clear();
        FKeyIndexOptions.clear();
        SetDefinitionParams();
        qryConst1->Open();
        for (qryConst1->First(); !qryConst1->Eof(); qryConst1->Next()) {
            const QString name = qryConst1->AsString(0), type = qryConst1->AsString(1);
            const QString def = qryConst1->AsString(3), schema = qryConst1->AsString(4);
            if (qryConst1->AsString(6) == QLatin1String("t"))
                FInheritedConstraints.insert(name);
            if (qryConst1->AsString(7) == QLatin1String("t"))
                FNotValidConstraints.insert(name);
            if (!qryConst1->AsString(8).isEmpty())
                FKeyIndexOptions.insert(name, qryConst1->AsString(8).split(QLatin1Char('\n'), Qt::SkipEmptyParts));
            if (type == QLatin1String("c")) {
                child(nodConstraint, name, {QStringLiteral("CHECK"), qryConst1->AsString(2)});
            } else if (type == QLatin1String("p")) {
                FPrimary = qryConst1->AsString(5).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                child(nodConstraint, name, {QStringLiteral("PRIMARY KEY"), def.mid(12)}, true);
            } else if (type == QLatin1String("u")) {
                child(nodConstraint, name, {QStringLiteral("UNIQUE"), def.mid(7)});
            } else if (type == QLatin1String("f")) {
                child(nodConstraint, name, {QStringLiteral("FOREIGN KEY"), def.mid(12), schema});
            } else if (type == QLatin1String("x")) {
                const int at = def.indexOf(QStringLiteral(" USING "));
                child(nodConstraint, name, {QStringLiteral("EXCLUDE"), at >= 0 ? def.mid(at + 7) : def, schema});
            }
        }
        qryConst1->Close();
        qryConst2->Open();
        for (qryConst2->First(); !qryConst2->Eof(); qryConst2->Next())
            child(nodIndex, qryConst2->AsString(1),
                  {qryConst2->AsString(2) == QLatin1String("t") ? QStringLiteral("UNIQUE INDEX") : QStringLiteral("NONUNIQUE INDEX"),
                   qryConst2->AsString(3), qryConst2->AsString(0)});
        qryConst2->Close();
        qryConst3->Open();
        for (qryConst3->First(); !qryConst3->Eof(); qryConst3->Next())
            child(nodTrigger, qryConst3->AsString(1), {QStringLiteral("TRIGGER"), QString(), qryConst3->AsString(0)});
        qryConst3->Close();
    }
    lstConst->expandAll();
    lstConst->setUpdatesEnabled(true);
    lstConst->scrollToTop();
}

void TfrmTable::OpenDependent(QTreeWidgetItem *Item)
{
    if (!Item || !Item->parent() || !Owner())
        return;
    const QString name = Item->text(0);
    if (Item->parent() == nodConstraint)
        Owner()->OpenObject(otConstraint, Schema(), name, omDefine, false, 0, 0, ObjectName());
    else if (Item->parent() == nodIndex) {
        const auto *node = dynamic_cast<TkvTreeNode *>(Item);
        const QString schema = node ? node->SubItems().value(2) : QString();
        Owner()->OpenObject(otIndex, schema.isEmpty() ? Schema() : schema, name, omDefine, false, 0, 0, ObjectName());
    } else if (Item->parent() == nodTrigger) {
        Owner()->OpenObject(otTrigger, lstConst->Node(Item)->SubItems().value(2), name, Option.OpenMode, false, 0, 0,
                            ObjectName());
    }
}

QStringList TfrmTable::GetDropScript(bool Cascade)
{
    if (IsNew() || ObjectName().isEmpty())
        return {};
    return {QStringLiteral("DROP TABLE ") + QuoteIdent(Schema()) + QLatin1Char('.') + QuoteIdent(ObjectName()) +
                (Cascade ? QStringLiteral(" CASCADE") : QString()),
            QStringLiteral(";")};
}

void TfrmTable::FormResize()
{
    int used = 0;
    for (int i = 0; i < 6; ++i)
        used += grdColumn->columnWidth(i);
    const int rest = grdColumn->viewport()->width() - used - 8;
    if (rest > 40)
        grdColumn->setColumnWidth(6, rest);
}

void TfrmTable::resizeEvent(QResizeEvent *e)
{
    TkvDefineForm::resizeEvent(e);
    FormResize();
}

void TfrmTable::LoadLayoutValues(const TkvRegistry *Registry)
{
    // The dependents take a third of the definition page unless a height was kept.
    const int total = qMax(spl1->height(), height() - 160);
    const int constHeight = Registry ? Registry->GetInteger(QStringLiteral("ConstHeight"), total / 3) : total / 3;
    spl1->setSizes({qMax(total - constHeight, 40), qMax(constHeight, 40)});
}

void TfrmTable::SaveLayoutValues(TkvRegistry &Registry)
{
    Registry.WriteInteger(QStringLiteral("ConstHeight"), pnlConst->height());
}
