/*
 * Builds the table definition window and fills it from the server's catalogue. The constructor
 * prepares the queries, sends the definition reads ahead and then makes the controls, so that the
 * server works while the pages are built. LoadDefinition takes the answers in a fixed order: the
 * table row, the columns, the dependents tree, then the storage frame if one exists. Values read
 * from the table row stay in fields of the window, because the storage frame may be made long
 * after the load. A reload also carries the data page's filter over to the new column list by
 * name.
 */
#include "ftable.h"
#include "kvform_toast.h"

#include "fdefine_report.h"
#include "fmain.h"
#include "fobject.h"
#include "fobjectcmd.h"
#include "kvcomctrls.h"
#include "kvdb.h"
#include "kvdberror.h"
#include "kvgrid.h"
#include "kvheld_columns.h"
#include "kvreg.h"
#include "kvstdctl.h"
#include "kvsub_catalogsql.h"
#include "kvsub_files.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_text.h"
#include "ftable_ddl.h"
#include "ftable_insert.h"
#include "ftable_bulk.h"
#include "ftable_read.h"
#include "ftable_script.h"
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

#include <limits>

namespace {

// Takes off one trailing "[]", so "varchar[]" counts like "varchar". Only the four listed names
// match: a "text" column gives false, and CarryFilterGrid then leaves its filter cells unquoted.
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

} // namespace

// Ties the table kind to its window, its script output and its bulk writers. The first lambda
// opens a visible window, the second only returns the script lines.
void KvRegisterTableWindow()
{
    KvRegisterTableDataWriter(KvTableScriptData);
    KvRegisterTableExtrasWriter(KvTableScriptExtras);
    KvRegisterTablePartsReader(KvTableScriptParts);
    KvRegisterObjectKind(
        otTable, [](TfrmObject *Owner, const TkvObjectRequest &Request) -> QWidget * { return TfrmTable::Open(Owner, Request); },
        [](TfrmObject *Owner, const TkvObjectRequest &Request) {
            // The lines are kept in a variable so that the shared flag can be cleared after the
            // script is made and before the lines are handed back.
            const QStringList lines = KvDefineScript<TfrmTable>(Owner, Request);
            Option.flgCallFromTbl = false;
            return lines;
        });
    KvRegisterBulkScriptWriter(otTable, KvTableBulkScripts);
    KvRegisterTableReports();
}

// The last two calls need the finished window: FormResize measures the column grid's viewport,
// which the constructor has only just made.
TfrmTable *TfrmTable::Open(TfrmObject *Owner, const TkvObjectRequest &Request)
{
    auto *w = OpenWindow<TfrmTable>(Owner, Request, Request.Id(), Request.OpenMode);
    w->SetReportList();
    w->FormResize();
    return w;
}

// AOwner may be null: the server version is then 0 and nothing is sent ahead. The version must be
// set before SetupQueries runs, since it chooses the catalogue statements by it.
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
        // Only the five queries of the definition get their connection here, because sending ahead
        // needs it already. qryConstRef and qrySQL are not part of that batch.
        for (TkvQuery *q : {qryTable, qryColumn, qryConst1, qryConst2, qryConst3})
            q->SetConnection(AOwner->OwnerConnection());
        SendDefinitionAhead();
    }

    setObjectName(QStringLiteral("frmTable"));
    resize(760, 560);
    // Starts as an ordinary table's window; LoadDefinition sets this again once the relkind is
    // known.
    KvSetToastWindow(this, false);
    Option.flgCallFromTbl = false;
    CopySchema = Request.NewSchema;
    CopyTable = Request.NewObjectName;
    CopyIndex = ScriptOption.Index;
    ConstraintsApart = Request.ConstraintsApart;
    OwnTable = Request.OwnTable;

    // Name bar on the command tool bar; only a new table's schema can be chosen.
    AddNameBar(AOwner, {.SchemaWidth = 140, .NameWidth = 180, .ListRows = 20});

    // Definition page.
    tabDefine = AddPage(QStringLiteral("tabDefine"), QStringLiteral("定義情報"));
    auto *def = PageLayout(tabDefine);
    auto *commentRow = new QHBoxLayout;
    commentRow->addWidget(new QLabel(QStringLiteral("コメント"), tabDefine));
    txtComment = new TkvStrEdit(tabDefine);
    txtComment->setObjectName(QStringLiteral("txtComment"));
    // A line edit keeps 32,767 characters unless told otherwise: a longer comment would be cut
    // in the table's DDL and lost when the table is made again.
    txtComment->setMaxLength(std::numeric_limits<int>::max());
    commentRow->addWidget(txtComment, 1);
    def->addLayout(commentRow);
    lblPartitionKey = new QLabel(tabDefine);
    lblPartitionKey->setObjectName(QStringLiteral("lblPartitionKey"));
    lblPartitionKey->hide();
    def->addWidget(lblPartitionKey);
    auto *colBar = new QToolBar(tabDefine);
    // The name becomes the object name, the hint the tool tip. Without a main window the button is
    // still made, just without an icon.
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
    // One header row and one blank row. FillColumns and CarryFilterGrid count on this shape: the
    // number of columns is the row count less 2.
    grdColumn->SetRowCount(2);
    grdColumn->SetHeader({QStringLiteral("主キー"), QStringLiteral("項目名"), QStringLiteral("型"), QStringLiteral("長さ"),
                          QStringLiteral("必須"), QStringLiteral("省略時値"), QStringLiteral("コメント")});
    // The first six widths add up to 561. The last, for the comment, is only a start value:
    // FormResize stretches it over the space left.
    const int widths[] = {48, 175, 100, 92, 39, 107, 133};
    for (int i = 0; i < 7; ++i)
        grdColumn->setColumnWidth(i, widths[i]);
    grdColumn->verticalHeader()->setDefaultSectionSize(18);
    // Access mode: the editor is always open, Enter goes on to the next column.
    grdColumn->SetGridMode(geAccess);
    // The column numbers are fixed across the code: 0 key mark, 1 name, 2 type, 3 length, 4 not
    // null, 5 default, 6 comment. FillColumns writes by the same numbers, so a moved column must
    // be changed in both places.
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
    // Three sections are shown, but the nodes carry one more value, the schema, as their third sub
    // item. It is not displayed; OpenDependent reads it.
    lstConst->SetSections({QStringLiteral("名前"), QStringLiteral("タイプ"), QStringLiteral("パラメータ")}, {180, 120, -1});
    lstConst->setEditTriggers(QAbstractItemView::NoEditTriggers);
    constLayout->addWidget(lstConst);
    spl1->setStretchFactor(0, 2);
    spl1->setStretchFactor(1, 1);
    def->addWidget(spl1, 1);
    // Moving the splitter can show or hide the grid's vertical scroll bar, which changes the
    // viewport width the comment column is fitted to.
    connect(spl1, &QSplitter::splitterMoved, this, [this] { FormResize(); });

    // The source editor is made when its page is first shown.
    AddSourcePage(true);
    AddDataPage();
    // The page stays empty until Storage() is first called, which puts the frame into it.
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
    qryTable->SetSQL(KvTableCatalogSQL(ver, false));
    // The text that finds the table's oid is pasted into the index and trigger statements, so
    // those are bound by schema and table name like the others and need no oid beforehand. That
    // lets the whole batch go out before the table row has been read.
    const QString tableOid = KvTableOidSQL();
    qryColumn->SetSQL(KvTableColumnsSQL(ver, false));
    // One query per kind of dependent.
    qryConst1->SetSQL(KvTableConstraintsSQL(ver, false));
    // Indexes that back no constraint of this table: a unique index that only another table's
    // foreign key refers to is listed, or it would be lost when the table is made again. Each
    // index column as the server writes it: a column's name, or an expression's text.
    qryConst2->SetSQL(QStringLiteral(
        "SELECT N.nspname, C.relname, I.indisunique, "
        "array_to_string(ARRAY(SELECT pg_get_indexdef(I.indexrelid, K, false) FROM generate_series(1, I.indnatts) K ORDER BY K), ', ') "
        "FROM pg_index I JOIN pg_class C ON C.oid = I.indexrelid JOIN pg_namespace N ON N.oid = C.relnamespace "
        "WHERE I.indrelid = ") + tableOid + QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM pg_constraint con "
        "WHERE con.conindid = I.indexrelid AND con.conrelid = I.indrelid AND con.contype IN ('p', 'u', 'x')) ORDER BY C.relname"));
    // LoadDependents reads these results by position, so the order of the selected columns
    // matters. Internal triggers, such as those the server makes for foreign keys, are left out.
    qryConst3->SetSQL(QStringLiteral(
        "SELECT N.nspname, T.tgname FROM pg_trigger T JOIN pg_class C ON C.oid = T.tgrelid "
        "JOIN pg_namespace N ON N.oid = C.relnamespace WHERE T.tgrelid = ") + tableOid +
        QStringLiteral(" AND NOT T.tgisinternal ORDER BY T.tgname"));
    // Finds the foreign keys that point at this table, whichever table holds them. Unlike the
    // definition queries it is bound by oid, so the table must have been read first.
    qryConstRef->SetSQL(QStringLiteral(
        "SELECT N.nspname, C.conname FROM pg_constraint C JOIN pg_namespace N ON C.connamespace = N.oid "
        "WHERE C.contype = 'f' AND C.confrelid = :OID"));
}

// The name can be edited only while the table is new, and the partition page is shown only for a
// table that exists.
void TfrmTable::ChangedIsNew()
{
    TkvDefineForm::ChangedIsNew();
    pnlName->setEnabled(IsNew());
    SetPageVisible(tabPartition, !IsNew());
}

// The names are bound as they stand at the time of the call, so this must run again before a read
// that follows a change of name or schema.
void TfrmTable::SetDefinitionParams()
{
    for (TkvQuery *q : {qryTable, qryColumn, qryConst1, qryConst2, qryConst3}) {
        q->ParamByName(QStringLiteral("SCHEMA")).value = Schema();
        q->ParamByName(QStringLiteral("TBLNAME")).value = ObjectName();
    }
}

// Does nothing when a batch is still waiting. Asking for qryTable alone is enough, as the five are
// sent together and it is the first to be opened. A new table has no name yet and sends nothing.
void TfrmTable::SendDefinitionAhead()
{
    TkvConnection *c = qryTable->Connection();
    if (!c || ObjectName().isEmpty() || c->HasAhead(qryTable))
        return;
    SetDefinitionParams();
    c->SendAhead({qryTable, qryColumn, qryConst1, qryConst2, qryConst3});
}

// Returns false when the catalogue has no such table. A new table skips the reading but still gets
// its empty dependents groups and its saved state.
bool TfrmTable::LoadDefinition()
{
    // Script output is run elsewhere: names in it are written with their schemas.
    const KvQualifiedNamesScope qualified(SourceMode == smText && Owner() ? Owner()->dbsMain : nullptr);
    if (!IsNew()) {
        try {
            // Sent at the window's creation for the first load; each later load sends its own.
            SendDefinitionAhead();
            SetDefinitionParams();
            qryTable->Open();
            // Leaves before any field or control is overwritten, so the window's earlier values
            // stay as they were.
            if (qryTable->IsEmpty()) {
                qryTable->Close();
                return false;
            }
            const TkvTableCatalog table = KvTableReadCatalog(qryTable);
            qryTable->Close();
            txtComment->setText(table.Comment);
            FTablespace = table.Tablespace;
            // "t" and "u" are the server's persistence codes for temporary and unlogged; a
            // permanent table leaves both flags false.
            FTemporary = table.Persistence == QLatin1String("t");
            FUnlogged = table.Persistence == QLatin1String("u");
            FHasToast = table.HasToast;
            FRelKind = table.RelKind;
            SetObjectOID(table.Oid);
            FPartitionKey = table.PartitionKey;
            FIsPartition = table.IsPartition;
            FPartitionBound = table.PartitionBound;
            FPartitionOwnOrder = table.PartitionOwnOrder;
            FInheritsOwnOrder = table.InheritsOwnOrder;
            FPartitionParent = table.PartitionParent;
            FOwnTablespace = table.OwnTablespace;
            FForeignServer = table.ForeignServer;
            FForeignOptions = table.ForeignOptions;
            FOfType = table.OfType;
            // Relkind "t" marks a TOAST table.
            KvSetToastWindow(this, FRelKind == QLatin1String("t"));
            lblPartitionKey->setText(QStringLiteral("パーティションキー： ") + FPartitionKey);
            lblPartitionKey->setVisible(!FPartitionKey.isEmpty());
            FillColumns();
        } catch (const EkvDBError &) {
            // A column name the session's character set cannot hold fails the reading with the
            // server's words on bytes: the user is told the table and its columns instead.
            KvRefuseColumnNamesNotHeld(qryTable->Connection(), QStringLiteral("テーブル"), Schema(), ObjectName());
        }
    }
    LoadDependents();
    txtComment->Save();
    // Tests the pointer instead of calling Storage(), which would make the frame. A window whose
    // storage page was never needed thus does no storage reads on a reload.
    if (fraStorage)
        LoadStorage();
    return true;
}

// Needs fraStorage to be set. Init runs once for a frame; later loads only refresh the values.
// Save comes last so that it takes in the values just loaded.
void TfrmTable::LoadStorage()
{
    if (!fraStorage->IsInit)
        fraStorage->Init(Schema(), ObjectName());
    if (!IsNew()) {
        fraStorage->cmbTBS->setCurrentText(FTablespace);
        // The server accepts ON COMMIT only for temporary tables, so the choice is hidden for
        // others.
        fraStorage->grpOnCommit->setVisible(FTemporary);
        fraStorage->SetToastTarget(FHasToast);
        fraStorage->ShowDefine();
    }
    fraStorage->Save();
}

// findChildren goes down through all levels, so queries inside nested widgets are bound too. It
// must be called before the frame reads anything.
void TfrmTable::BindLateQueries(QObject *Frame)
{
    // Frames made after the window's creation step take the owner's connection themselves.
    if (OwnerForm())
        for (TkvQuery *q : Frame->findChildren<TkvQuery *>())
            q->SetConnection(OwnerForm()->OwnerConnection());
}

// The pointer is kept, so a second call returns the same frame. Its queries are bound before the
// caller receives it.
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
    // fraStorage is already assigned here, which LoadStorage relies on.
    PageLayout(tabStorage)->addWidget(fraStorage);
    BindLateQueries(fraStorage);
    // Loading writes into the frame's controls, which may mark the window as changed. The earlier
    // state is put back, so that merely showing the page changes nothing, while edits made before
    // are still remembered.
    const bool modified = Modified();
    LoadStorage();
    SetModified(modified);
    return fraStorage;
}

// Refills the grid from the catalogue and takes the result as its saved state. Painting is off
// meanwhile, so the half-filled grid is not seen.
void TfrmTable::FillColumns()
{
    grdColumn->setUpdatesEnabled(false);
    grdColumn->Clear();
    FColumnExtra.clear();
    SetDefinitionParams();
    qryColumn->Open();
    // The rows are fetched to the end first, because the grid is sized from the record count.
    qryColumn->FetchAll();
    const int count = qryColumn->RecordCount();
    // Header, one row per column and a blank row at the end: three columns give five rows, with
    // data in rows 1 to 3 and row 4 blank.
    grdColumn->SetRowCount(count + 2);
    const TkvGridFill fill(grdColumn);
    int row = 1;
    for (qryColumn->First(); !qryColumn->Eof(); qryColumn->Next(), ++row) {
        const TkvTableColumn c = KvTableReadColumn(qryColumn);
        grdColumn->SetCells(0, row, c.Key ? QStringLiteral("1") : QString());
        grdColumn->SetCells(1, row, c.Name);
        // The name cell carries its row number as read, the same number that is the key in
        // FColumnExtra. The blank row carries none, which tells an added column from one that was
        // read.
        grdColumn->SetObjects(1, row, row);
        grdColumn->SetCells(2, row, c.Type);
        grdColumn->SetCells(3, row, c.Length);
        grdColumn->SetCells(4, row, c.NotNull ? QStringLiteral("1") : QString());
        grdColumn->SetCells(5, row, c.Default);
        grdColumn->SetCells(6, row, c.Comment);
        // What the grid does not show, kept per row as read (the grid's cells are read back).
        FColumnExtra.insert(row, c);
    }
    qryColumn->Close();
    for (int c = 0; c < 7; ++c)
        grdColumn->SetCells(c, count + 1, QString());
    grdColumn->SetObjects(1, count + 1, QVariant());
    // Must follow the filling, since it takes the new names and types from the grid's cells.
    CarryFilterGrid();
    grdColumn->Save();
    grdColumn->setUpdatesEnabled(true);
}

// Brings the shown-column list and the filter grid into line with the column grid after a load.
void TfrmTable::CarryFilterGrid()
{
    const int columns = grdColumn->RowCount() - 2;
    QStringList names;
    for (int r = 1; r <= columns; ++r)
        names << grdColumn->Cells(1, r);
    // Goes backwards so that removing an entry does not shift those still to be checked. With "id"
    // and "old" shown and "old" now called "new", only "id" stays; the full list is taken only
    // when nothing is left.
    for (int i = FShowFld.size() - 1; i >= 0; --i)
        if (!names.contains(FShowFld[i]))
            FShowFld.removeAt(i);
    if (FShowFld.isEmpty())
        FShowFld = names;
    if (!grdWhere) // the data page is not made yet
        return;
    // The filter cells follow their column by name; a column under a new name starts empty.
    QHash<QString, QStringList> kept;
    // The cells are copied before the row count changes and before rows are overwritten, since a
    // column may now stand in another row.
    for (int r = 1; r < grdWhere->RowCount(); ++r) {
        QStringList cells;
        for (int c = 1; c <= 6; ++c)
            cells << grdWhere->Cells(c, r);
        kept.insert(grdWhere->Cells(0, r), cells);
    }
    // At least one row stays under the header: a table without columns gives two rows, not one.
    grdWhere->SetRowCount(qMax(columns, 1) + 1);
    const TkvGridFill fill(grdWhere);
    for (int r = 1; r <= columns; ++r) {
        const QString name = names[r - 1];
        setCell(grdWhere, 0, r, name);
        // A name not seen before gets six empty cells, which also wipes what another column had
        // left in that row.
        const QStringList cells = kept.value(name, QStringList(6, QString()));
        for (int c = 1; c <= 6; ++c)
            setCell(grdWhere, c, r, cells.value(c - 1));
        // Cells 1 to 4 are quoted as they are: abc becomes 'abc'. A value that already starts with
        // a quote is left alone, so that a reload does not quote it twice.
        if (Option.WhereAutoQuote && isCharacterType(grdColumn->Cells(2, r))) {
            for (int c = 1; c <= 4; ++c) {
                const QString v = grdWhere->Cells(c, r);
                if (!v.isEmpty() && !v.startsWith(QLatin1Char('\'')))
                    setCell(grdWhere, c, r, QuoteLiteral(v));
            }
            const QString like = grdWhere->Cells(5, r);
            if (!like.isEmpty() && !like.startsWith(QLatin1Char('\''))) {
                // A pattern without a wildcard is made to match anywhere: abc becomes '%abc%',
                // while a_c already holds one and becomes 'a_c'.
                const bool wild = like.contains(QLatin1Char('%')) || like.contains(QLatin1Char('_'));
                setCell(grdWhere, 5, r, QuoteLiteral(wild ? like : QStringLiteral("%") + like + QStringLiteral("%")));
            }
        }
    }
    // The one remaining row may still hold a former column's name and filter.
    if (columns == 0)
        for (int c = 0; c <= 6; ++c)
            setCell(grdWhere, c, 1, QString());
}

// Builds the tree anew, so node pointers held from before are invalid afterwards. The three groups
// are made for a new table too, but stay empty.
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
    // With first set, the node is moved to the head of its group, whatever place the query's order
    // gave it. The primary key is listed first this way.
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
        // These collections describe the constraints of the last read and are filled below by
        // name; without clearing, a dropped constraint would keep its marks.
        FPrimary.clear();
        FInheritedConstraints.clear();
        FNotValidConstraints.clear();
        FNoInheritConstraints.clear();
        FKeyIndexOptions.clear();
        SetDefinitionParams();
        qryConst1->Open();
        for (qryConst1->First(); !qryConst1->Eof(); qryConst1->Next()) {
            QStringList keyColumns;
            const TkvTableConstraint k = KvTableReadConstraint(qryConst1, &keyColumns);
            // The marks are noted before the test for an empty kind, so a row that gets no node
            // still leaves its name in these sets.
            if (k.Inherited)
                FInheritedConstraints.insert(k.Name);
            if (k.NotValid)
                FNotValidConstraints.insert(k.Name);
            if (k.NoInherit)
                FNoInheritConstraints.insert(k.Name);
            if (!k.IndexOptions.isEmpty())
                FKeyIndexOptions.insert(k.Name, k.IndexOptions);
            if (k.Kind.isEmpty())
                continue;
            QStringList sub{k.Kind, k.Param};
            if (!k.Schema.isEmpty())
                sub << k.Schema;
            const bool key = k.Kind == QLatin1String("PRIMARY KEY");
            if (key)
                FPrimary = keyColumns;
            child(nodConstraint, k.Name, sub, key);
        }
        qryConst1->Close();
        qryConst2->Open();
        // Sub items are kind, columns, schema. The schema must stay third, where OpenDependent
        // looks for it.
        for (qryConst2->First(); !qryConst2->Eof(); qryConst2->Next())
            child(nodIndex, qryConst2->AsString(1),
                  {qryConst2->AsString(2) == QLatin1String("t") ? QStringLiteral("UNIQUE INDEX") : QStringLiteral("NONUNIQUE INDEX"),
                   qryConst2->AsString(3), qryConst2->AsString(0)});
        qryConst2->Close();
        qryConst3->Open();
        // The empty second item holds the parameter's place, so that the schema is third here as
        // well.
        for (qryConst3->First(); !qryConst3->Eof(); qryConst3->Next())
            child(nodTrigger, qryConst3->AsString(1), {QStringLiteral("TRIGGER"), QString(), qryConst3->AsString(0)});
        qryConst3->Close();
    }
    lstConst->expandAll();
    lstConst->setUpdatesEnabled(true);
    lstConst->scrollToTop();
}

// Group nodes have no parent and are ignored, as is a call without a node or an owner.
void TfrmTable::OpenDependent(QTreeWidgetItem *Item)
{
    if (!Item || !Item->parent() || !Owner())
        return;
    const QString name = Item->text(0);
    if (Item->parent() == nodConstraint)
        Owner()->OpenObject(otConstraint, Schema(), name, omDefine, false, 0, 0, ObjectName());
    else if (Item->parent() == nodIndex) {
        // An index node without a schema falls back on the table's own.
        const auto *node = dynamic_cast<TkvTreeNode *>(Item);
        const QString schema = node ? node->SubItems().value(2) : QString();
        Owner()->OpenObject(otIndex, schema.isEmpty() ? Schema() : schema, name, omDefine, false, 0, 0, ObjectName());
    } else if (Item->parent() == nodTrigger) {
        // Triggers open in the mode set in the options, while constraints and indexes open on
        // their definition.
        Owner()->OpenObject(otTrigger, lstConst->Node(Item)->SubItems().value(2), name, Option.OpenMode, false, 0, 0,
                            ObjectName());
    }
}

// A new table has nothing to drop and gives an empty script. The foreign flag matters because the
// server wants DROP FOREIGN TABLE for such a table; it is known only after a load.
QStringList TfrmTable::GetDropScript(bool Cascade)
{
    if (IsNew() || ObjectName().isEmpty())
        return {};
    return KvTableDropScript(Schema(), ObjectName(), Cascade, IsForeign());
}

// Gives the comment column the width the first six leave. With the starting widths a viewport of
// 740 leaves 740 - 561 - 8 = 171. At 600 only 31 would be left, so the column keeps its width and
// the grid scrolls sideways.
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
    // Neither part is asked for at less than 40, so a height kept from a taller window cannot
    // squeeze the column grid to nothing.
    spl1->setSizes({qMax(total - constHeight, 40), qMax(constHeight, 40)});
}

// Stores the panel's real height under the name LoadLayoutValues reads.
void TfrmTable::SaveLayoutValues(TkvRegistry &Registry)
{
    Registry.WriteInteger(QStringLiteral("ConstHeight"), pnlConst->height());
}
