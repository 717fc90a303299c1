// The script-name table window: its statements (check, create, fill) and the window that runs them
// over the data frame.
#include "fnametbl.h"

#include "fmain.h"
#include "fobject.h"
#include "fscriptoption.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvdb_savepoint.h"
#include "kvdbcombo.h"
#include "kvdberror.h"
#include "kvreg.h"
#include "kvstdctl.h"
#include "kvsub_catalogsql.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_layout.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_types.h"
#include "kvtoolbar.h"
#include "rdata.h"

#include <QAction>
#include <QComboBox>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Builds the SQL that checks for, creates, reads and fills a table of script file names, and runs
// it from a window over one connection. The statement builders only return text; Reload and the
// two command handlers execute it through the owner window. Reload is the hub: it closes the grid,
// checks that the named table exists, opens it and leaves the outcome in L_enmRelRes, which the
// callers read straight afterwards to choose a message or offer to create the table. The chosen
// schema and name are recorded per database, and cmbDBNameSelect puts them back into the boxes.
const QString kLayoutKey = QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\NAMETABLE");

// One SELECT of the fill: schema, name, type name and file name of the objects of one kind.
struct FillKind {
    // Passed to GetObjectListSQL, which supplies the FROM and WHERE text that the two column
    // expressions below must fit.
    int Code;
    // Qualified with an alias of that FROM text. Left empty for triggers, whose schema kindSelect
    // works out with a CASE instead.
    const char *SchemaColumn;
    const char *NameColumn;
    // Placed between single quotes as it stands, without escaping, so it must not contain a quote
    // itself.
    const char *TypeName;
};

// Builds one branch of the fill's UNION ALL. An empty OwnSchema gives the objects of all schemas
// the list covers; otherwise a schema condition is appended. Every branch must return the same
// four columns in the same order, because the fill names them by position.
QString kindSelect(const FillKind &K, const QString &OwnSchema, int DBVer, int ServerVersion)
{
    QString from, where;
    GetObjectListSQL(K.Code, from, where, DBVer, false, ServerVersion);
    const QString sep = QStringLiteral(",         ");
    QString schemaColumn = QString::fromLatin1(K.SchemaColumn);
    if (K.Code == otTrigger)
        // A trigger of a table that is neither in pg_tables nor in pg_views (a foreign table)
        // takes its table's schema.
        schemaColumn = QStringLiteral("CASE"
                                      "           WHEN TblShe.schemaname IS NULL THEN COALESCE(VieShe.schemaname, Nms.nspname)"
                                      "           ELSE TblShe.schemaname"
                                      "         END                 AS schemaname");
    // For a table "orders" in schema "sales" the row reads sales, orders, TABLE, orders.SQL. The
    // script name is the object name plus a fixed suffix, so objects of different kinds or schemas
    // can start with the same script name.
    QString sql = QStringLiteral(" SELECT  ") + schemaColumn + sep + QString::fromLatin1(K.NameColumn) + sep + QLatin1Char('\'')
        + QString::fromLatin1(K.TypeName) + QLatin1Char('\'') + sep + QString::fromLatin1(K.NameColumn) + QStringLiteral(" || '.SQL'")
        + QLatin1Char(' ') + from;
    if (!where.isEmpty())
        sql += QLatin1Char(' ') + where;
    if (OwnSchema.isEmpty())
        return sql;
    // The schema is a literal: a quote in its name cannot end it.
    const QString literal = QuoteLiteral(OwnSchema);
    // The list's own condition may be absent, so the schema test has to open the WHERE clause in
    // that case and extend it with AND otherwise.
    const QString join = where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND   ");
    // A trigger's schema can come from any of three joined sources, so each is compared. The
    // parentheses keep the OR terms together; without them the preceding AND would bind to the
    // first term alone.
    if (K.Code == otTrigger)
        return sql + join + QStringLiteral("(             TblShe.schemaname = ") + literal + QStringLiteral("         OR  VieShe.schemaname = ")
            + literal + QStringLiteral("         OR  Nms.nspname = ") + literal + QStringLiteral("       )");
    QString column = QString::fromLatin1(K.SchemaColumn);
    return sql + join + column + QStringLiteral(" = ") + literal;
}

} // namespace

// Returns a row when a table or view of the given schema and name exists. The parameters :SCHEMA
// and :TBLNM occur once in the TABLE block and once in the VIEW block, so Reload passes schema and
// name twice, in that order.
QString NameTableCheckSQL(int DBVer, int ServerVersion)
{
    QStringList blocks;
    for (const auto &[code, type] : {std::pair{int(otTable), "TABLE"}, std::pair{int(otView), "VIEW"}}) {
        QString from, where;
        GetObjectListSQL(code, from, where, DBVer, false, ServerVersion);
        QStringList pieces{QStringLiteral(" SELECT '") + QLatin1String(type) + QLatin1Char('\''), QStringLiteral(","),
                           QStringLiteral("       TblNsp.nspname"), QStringLiteral(","), QStringLiteral("       TblInf.relname"), from};
        // Same choice as in kindSelect: the schema test starts the WHERE clause when the list has
        // none. The name test after it can then use AND in both cases.
        if (where.isEmpty()) {
            pieces << QStringLiteral("WHERE   TblNsp.nspname    =   :SCHEMA");
        } else {
            pieces << where << QStringLiteral("AND     TblNsp.nspname    =   :SCHEMA");
        }
        pieces << QStringLiteral("AND     TblInf.relname    =   :TBLNM");
        blocks << pieces.join(QLatin1Char(' '));
    }
    return blocks.join(QStringLiteral(" UNION ALL "));
}

// Names the four columns explicitly, so a table or view lacking one of them fails on opening.
// Reload turns that failure into the LAYOUT result.
QString NameTableSelectSQL(const QString &Schema, const QString &Name)
{
    return QStringLiteral(" SELECT owner,       object_name,       object_type,       script_name FROM ") + KvQuoteName(Schema)
        + QLatin1Char('.') + KvQuoteName(Name);
}

// The column names must stay those that NameTableSelectSQL reads and the fill compares, and their
// order must stay that of the fill's SELECT, since its INSERT has no column list. There is no key
// or unique constraint, which lets overloads of a routine share owner, name and type.
QString NameTableCreateSQL(const QString &Schema, const QString &Name)
{
    return QStringLiteral("CREATE TABLE ") + KvQuoteName(Schema) + QLatin1Char('.') + KvQuoteName(Name)
        + QStringLiteral("(  owner       VARCHAR(255),  object_name VARCHAR(255),  object_type VARCHAR(255),  script_name VARCHAR(255))");
}

// Collects the kinds the server supports, builds one SELECT for each and wraps them in a single
// INSERT. An empty OwnSchema means no schema filter. Kinds are added conditionally because a
// catalogue that the server does not have would make the whole statement fail, not just its own
// branch.
QString NameTableFillSQL(const QString &Schema, const QString &Name, const QString &OwnSchema, int DBVer, int ServerVersion,
                         bool PostgresPlus)
{
    // Procedures have a kind of their own on Advanced Server, and on PostgreSQL from 11 (where
    // the function list leaves them out).
    const bool procedures = PostgresPlus || ServerVersion >= 110000;
    // The aliases in these strings are those of the text GetObjectListSQL returns for the same
    // kind; a change of alias there has to be repeated here.
    QList<FillKind> kinds{{otTable, "TblNsp.nspname", "TblInf.relname", "TABLE"},
                          {otIndex, "N.nspname", "C.relname", "INDEX"},
                          {otView, "TblNsp.nspname", "TblInf.relname", "VIEW"}};
    if (procedures)
        kinds << FillKind{otProcedure, "Nms.nspname", "Prc.proname", "PROCEDURE"};
    kinds << FillKind{otFunction, "Nms.nspname", "Prc.proname", "FUNCTION"};
    if (PostgresPlus)
        kinds << FillKind{otPackage, "Nms.nspname", "pac.pkgname", "PACKAGE"} << FillKind{otPackageBody, "Nms.nspname", "pac.pkgname", "PACKAGE BODY"};
    // The empty schema column of the trigger entry is never put into the SQL: kindSelect replaces
    // it in the SELECT list and returns before the general schema test.
    kinds << FillKind{otType, "N.nspname", "T.typname", "TYPE"} << FillKind{otTrigger, "", "TrgInf.tgname", "TRIGGER"}
          << FillKind{otSequence, "N.nspname", "C.relname", "SEQUENCE"};
    if (PostgresPlus)
        kinds << FillKind{otSynonym, "Nms.nspname", "syn.synname", "SYNONYM"};
    kinds << FillKind{otConstraint, "ConNsp.nspname", "ConInf.conname", "CONSTRAINT"} << FillKind{otRule, "ns.nspname", "r.rulename", "RULE"};
    // Materialized views exist from PostgreSQL 9.3, which is 90300 in this numbering, so 90299 is
    // the last number without them.
    if (DBVer > 90299)
        kinds << FillKind{otMView, "TblNsp.nspname", "TblInf.relname", "MATERIALIZED VIEW"};
    if (DBVer > 90399)
        kinds << FillKind{otAggregate, "Nms.nspname", "Prc.proname", "AGGREGATE"};
    QStringList selects;
    for (const FillKind &k : kinds)
        selects << kindSelect(k, OwnSchema, DBVer, ServerVersion);
    // UNION ALL: every object is a row of its own, each overload of a routine and the triggers of
    // the same name on several tables among them. An object whose owner, name and type the table
    // holds already is left out, so a second fill adds only what is new and the rows the user
    // edited stay as they are.
    const QString table = KvQuoteName(Schema) + QLatin1Char('.') + KvQuoteName(Name);
    // The alias list after kvobj names the columns, as the branches leave theirs unnamed or
    // differently named. IS NOT DISTINCT FROM treats two nulls as equal, where "=" would give null
    // and insert the row again. script_name is left out of the comparison, so a row whose file
    // name was edited still counts as present. The subquery sees the table as it was before the
    // statement, so two overloads f(int) and f(text) are both inserted into an empty table.
    return QStringLiteral(" INSERT INTO ") + table + QStringLiteral(" SELECT kvobj.* FROM (") + selects.join(QStringLiteral(" UNION ALL "))
        + QStringLiteral(" ) AS kvobj (owner, object_name, object_type, script_name) WHERE NOT EXISTS (SELECT 1 FROM ") + table
        + QStringLiteral(" AS kvrow WHERE kvrow.owner IS NOT DISTINCT FROM kvobj.owner"
                         " AND kvrow.object_name IS NOT DISTINCT FROM kvobj.object_name"
                         " AND kvrow.object_type IS NOT DISTINCT FROM kvobj.object_type)");
}

// ---------------------------------------------------------------------------------------------
// The window

std::function<void(TfrmNameTable *)> &TfrmNameTable::ExecHook()
{
    // Returned by reference so that a caller can assign it. While it is empty, ShowWindow runs the
    // window modally; once set, the hook gets the window instead and no event loop is started.
    static std::function<void(TfrmNameTable *)> hook;
    return hook;
}

// Builds the controls first, then the database box helper and the connections, because those refer
// to the controls. Commands that can reach the server are wrapped in KvGuard, which is where
// exceptions rethrown by the handlers end up.
TfrmNameTable::TfrmNameTable(TfrmObject *AOwner) : TkvForm(AOwner, frmMain)
{
    setObjectName(QStringLiteral("frmNameTable"));
    setWindowFlag(Qt::Window, true);
    // A window of the window that opens it (the script output options, which stay on top), so it
    // and its questions stand above that window.
    KvPlaceOver(this, KvDialogParent(frmMain));
    setWindowTitle(QStringLiteral("スクリプト名テーブル"));
    // Wide enough for the four columns of names.
    resize(1060, 480);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tolCmd->setIconSize(QSize(16, 16));
    IkvMainWindow *main = KvMainWindow();
    actCommit = new QAction(QStringLiteral("登録(&C)"), this);
    actCommit->setObjectName(QStringLiteral("actCommit"));
    actCommit->setToolTip(QStringLiteral("登録"));
    actCommit->setStatusTip(QStringLiteral("スクリプト名テーブルを登録します。"));
    popDataGenerate = new QMenu(this);
    popDataGenerate->setObjectName(QStringLiteral("popDataGenerate"));
    mnuInstData = popDataGenerate->addAction(QStringLiteral("初期データ登録"));
    mnuInstData->setObjectName(QStringLiteral("mnuInstData"));
    mnuInstData->setToolTip(QStringLiteral("初期データ登録"));
    mnuInstData->setStatusTip(QStringLiteral("初期データを登録します。"));
    // Stays disabled until a table is open, as the fill needs an existing table of the right
    // layout. The dataSetChanged connection below enables it.
    mnuInstData->setEnabled(false);
    btnCommit = new QToolButton(tolCmd);
    btnCommit->setObjectName(QStringLiteral("btnCommit"));
    btnCommit->setDefaultAction(actCommit);
    btnCommit->setMenu(popDataGenerate);
    // A click on the button itself runs actCommit, while the arrow beside it opens the menu with
    // the initial fill.
    btnCommit->setPopupMode(QToolButton::MenuButtonPopup);
    btnCommit->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tolCmd->addWidget(btnCommit);
    actExit = tolCmd->addAction(QStringLiteral("終了(&X)"));
    actExit->setObjectName(QStringLiteral("actExit"));
    actExit->setToolTip(QStringLiteral("画面を閉じます。"));
    // The main window may be absent, in which case the actions simply have no icons.
    if (main) {
        actCommit->setIcon(main->ImageIcon(18));
        actExit->setIcon(main->ImageIcon(42));
    }
    tolCmd->addSeparator();
    auto *pnlDB = new QWidget(tolCmd);
    auto *dbRow = new QHBoxLayout(pnlDB);
    dbRow->setContentsMargins(0, 0, 0, 0);
    dbRow->addWidget(new QLabel(QStringLiteral("　データベース"), pnlDB));
    cmbDBName = new QComboBox(pnlDB);
    cmbDBName->setObjectName(QStringLiteral("cmbDBName"));
    cmbDBName->setMinimumContentsLength(24);
    cmbDBName->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    dbRow->addWidget(cmbDBName);
    tolCmd->addWidget(pnlDB);
    layout->addWidget(tolCmd);

    pnlName = new QWidget(this);
    pnlName->setObjectName(QStringLiteral("pnlName"));
    auto *nameRow = new QHBoxLayout(pnlName);
    nameRow->setContentsMargins(6, 4, 6, 4);
    // Both name boxes are made here so that they behave alike. NoInsert keeps a typed name from
    // being added to the list when Enter is pressed.
    auto combo = [this](const char *Name) {
        auto *c = new TkvComboBox(pnlName);
        c->setObjectName(QLatin1String(Name));
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->SetAutoSave(true);
        // Names typed are lower-cased unless upper-case names are allowed (the window base
        // switches this off with that option).
        c->SetCharCase(ecLowerCase);
        c->setMinimumContentsLength(20);
        return c;
    };
    nameRow->addWidget(new QLabel(QStringLiteral("スキーマ"), pnlName));
    cmbSchema = combo("cmbSchema");
    nameRow->addWidget(cmbSchema);
    nameRow->addSpacing(12);
    nameRow->addWidget(new QLabel(QStringLiteral("名前"), pnlName));
    cmbName = combo("cmbName");
    nameRow->addWidget(cmbName);
    nameRow->addStretch(1);
    layout->addWidget(pnlName);

    fraData = new TfraData(this);
    layout->addWidget(fraData, 1);

    FDBCombo = new TkvDBCombo(this, cmbDBName, FOwner);
    // When the helper reports another connection window, the table recorded for that database is
    // loaded into the boxes and opened.
    FDBCombo->OnOwner = [this](TfrmObject *) { cmbDBNameSelect(); };

    connect(actCommit, &QAction::triggered, this, [this] { KvGuard([this] { btnCommitClick(); }); });
    connect(mnuInstData, &QAction::triggered, this, [this] { KvGuard([this] { mnuInstDataClick(); }); });
    connect(actExit, &QAction::triggered, this, [this] { CloseWindow(); });
    connect(cmbDBName, &QComboBox::activated, this, [this] { KvGuard([this] { FDBCombo->Select(); }); });
    cmbSchema->OnDropDown = [this] { KvGuard([this] { cmbSchemaDropDown(); }); };
    cmbName->OnDropDown = [this] { KvGuard([this] { cmbNameDropDown(); }); };
    // Another schema or name: the rows shown are no longer those of the table named.
    for (QComboBox *c : {static_cast<QComboBox *>(cmbSchema), static_cast<QComboBox *>(cmbName)})
        connect(c, &QComboBox::editTextChanged, this, [this] {
            // Closing the grid here means a fill or an edit cannot go to a table other than the
            // one named in the boxes. Code that changes the boxes without meaning another table
            // has to block their signals, as cmbDBNameSelect and the drop-down handlers do.
            fraData->Close();
            mnuInstData->setEnabled(false);
        });
    // Follows the data set's real state, so the menu item is right whether the table was opened,
    // failed to open or was closed.
    connect(fraData->qryData, &TkvQuery::dataSetChanged, this, [this] { mnuInstData->setEnabled(fraData->qryData->Active()); });

    SetWindowImage(18);
    CreateTaskButton();
    FormCreate();
    KvSetCommandButtonWidths(tolCmd);
}

TfrmNameTable::~TfrmNameTable()
{
    FDBCombo->WindowClosing();
}

TfrmObject *TfrmNameTable::Owner() const
{
    return FOwner;
}

// Gives an empty string when there is no owner or no connection. The result is the key under which
// the script-name table is recorded and looked up.
QString TfrmNameTable::database() const
{
    return FOwner && FOwner->dbsMain ? FOwner->dbsMain->Param(QStringLiteral("Database")) : QString();
}

// With schema "public" and name "names" the title ends in "public.names @ database/server:port";
// the part from "@" on is dropped without a connection. The task button gets the bare name.
void TfrmNameTable::setCaption()
{
    QString caption = QStringLiteral("スクリプト名テーブル編集 - ") + cmbSchema->currentText() + QLatin1Char('.') + cmbName->currentText();
    if (FOwner && FOwner->dbsMain) {
        TkvConnection *c = FOwner->dbsMain;
        caption += QStringLiteral(" @ ") + c->Param(QStringLiteral("Database")) + QLatin1Char('/') + c->Param(QStringLiteral("Server"))
            + QLatin1Char(':') + c->Param(QStringLiteral("Port"));
    }
    setWindowTitle(caption);
    SetTaskCaption(cmbName->currentText());
}

// Loads the recorded table of the current database into the boxes and opens it. The message
// appears only for the NONE result; an incomplete name leaves DEFAULT and stays silent.
void TfrmNameTable::cmbDBNameSelect()
{
    // The setting's text as typed, each part its name: the boxes hold the names themselves.
    const QStringList parts = KvSplitDottedName(ScriptNameTable(database()));
    {
        // Without the blockers, each setEditText would run the editTextChanged handler and close
        // the grid between the two assignments. Reload closes it once anyway.
        const QSignalBlocker a(cmbSchema), b(cmbName);
        // The last part is the name and the one before it the schema: "a.b" gives schema a and
        // name b. A single part leaves the schema empty, and Reload then stops before asking the
        // server.
        cmbSchema->setEditText(parts.size() < 2 ? QString() : parts[parts.size() - 2]);
        cmbName->setEditText(parts.last());
    }
    setCaption();
    Reload(this);
    if (L_enmRelRes == L_ENM_RELOAD_RESULT::NONE)
        ShowMsg(QStringLiteral("表またはビューが存在しません。"), MB_ICONERROR);
}

// Leaves its outcome in L_enmRelRes: DEFAULT when the owner, schema or name is missing, NONE when
// no such table or view exists, SELECT when the rows were opened, LAYOUT when opening them failed.
// A failure is also rethrown, so a caller must read the field in its handler as well.
void TfrmNameTable::Reload(QObject *Sender)
{
    Q_UNUSED(Sender);
    L_enmRelRes = L_ENM_RELOAD_RESULT::DEFAULT;
    // Closed before any early return, so rows of a former table cannot remain on show under a new
    // name.
    fraData->Close();
    setCaption();
    const QString schema = cmbSchema->currentText().trimmed();
    const QString name = cmbName->currentText().trimmed();
    fraData->SetTableName(schema, name);
    TfrmObject *owner = Owner();
    if (!owner || schema.isEmpty() || name.isEmpty())
        return;
    TkvQuery *q = owner->OpenSQL(NameTableCheckSQL(owner->DBVer, owner->ServerVersion), {schema, name, schema, name});
    // The answer is taken before the owner's qryExec is closed on the next line, and that happens
    // before the frame opens its own query.
    const bool found = !q->IsEmpty();
    owner->qryExec->Close();
    if (!found) {
        L_enmRelRes = L_ENM_RELOAD_RESULT::NONE;
        return;
    }
    L_enmRelRes = L_ENM_RELOAD_RESULT::SELECT;
    try {
        // Read under a savepoint: a table of another shape must not end the user's transaction.
        TkvSavepoint guard(owner->dbsMain);
        fraData->SetSQL(NameTableSelectSQL(schema, name));
        fraData->Prepare();
        fraData->Open();
        guard.End();
    } catch (...) {
        // Set before rethrowing, so that btnCommitClick can tell a layout mismatch from an error
        // of the existence check or of CREATE TABLE.
        L_enmRelRes = L_ENM_RELOAD_RESULT::LAYOUT;
        throw;
    }
}

// Opens the named table, offers to create and fill it when it is missing, and finally records it
// as the script-name table of this database. Name and schema are both required, as the statements
// always qualify the table.
void TfrmNameTable::btnCommitClick()
{
    if (cmbName->currentText().trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("名前を入力して下さい。"), MB_ICONWARNING);
        cmbName->setFocus();
        return;
    }
    if (cmbSchema->currentText().trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("スキーマ名を入力して下さい。"), MB_ICONWARNING);
        cmbSchema->setFocus();
        return;
    }
    TfrmObject *owner = Owner();
    if (!owner)
        return;
    try {
        Reload(this);
        // The question is asked only after a NONE result, since the && skips ShowMsg otherwise. An
        // existing table goes straight on to being recorded.
        if (L_enmRelRes == L_ENM_RELOAD_RESULT::NONE
            && ShowMsg(QStringLiteral("テーブルが見つかりません。新規作成しますか？"), MB_YESNO | MB_ICONQUESTION) == IDYES) {
            owner->ExecuteSQL(NameTableCreateSQL(cmbSchema->currentText().trimmed(), cmbName->currentText().trimmed()));
            Reload(this);
            // After a successful creation the new table is open and empty. mnuInstDataClick asks
            // its own question first, so the user can still keep the table empty.
            if (fraData->qryData->Active())
                mnuInstDataClick();
            Reload(this);
        }
    } catch (const EkvDBError &e) {
        if (L_enmRelRes == L_ENM_RELOAD_RESULT::LAYOUT) {
            ShowMsg(QStringLiteral("テーブルレイアウトが一致しません。") + QStringLiteral("\r\n") + e.text(), MB_ICONWARNING);
            // Returning here skips the recording below, so a table with unsuitable columns does
            // not become the setting. Other database errors are rethrown and do not reach it
            // either.
            return;
        }
        throw;
    }
    // Each part is encoded on its own before the period is added, so the period between them stays
    // recognisable as the separator when cmbDBNameSelect splits the text again.
    SetScriptNameTable(database(), ScriptNameTablePart(cmbSchema->currentText().trimmed()) + QLatin1Char('.')
                                       + ScriptNameTablePart(cmbName->currentText().trimmed()));
}

// Fills the open table with the objects of the database after a confirmation. It needs an active
// data set, so Reload must have succeeded before.
void TfrmNameTable::mnuInstDataClick()
{
    TfrmObject *owner = Owner();
    if (!owner || !fraData->qryData->Active())
        return;
    // The dialog writes the check box's state through this pointer. It starts unchecked, which
    // limits the fill to the schema named in the box.
    bool all = false;
    const TkvOptionList options{TkvOptionItem{QStringLiteral("全オブジェクトを登録する(非チェック時は所有オブジェクトのみ)"), &all}};
    if (AskWithOptions(QStringLiteral("初期データを登録しますか？"), MB_YESNO | MB_ICONQUESTION, options) != IDYES)
        return;
    const QString schema = cmbSchema->currentText().trimmed();
    // An empty string stands for all schemas in NameTableFillSQL. Running the fill twice is
    // harmless to existing rows, as those already present are skipped there.
    owner->ExecuteSQL(NameTableFillSQL(schema, cmbName->currentText().trimmed(), all ? QString() : schema, owner->DBVer,
                                       owner->ServerVersion, owner->g_bPostgresPlus));
    Reload(this);
}

void TfrmNameTable::cmbSchemaDropDown()
{
    TfrmObject *owner = Owner();
    if (!owner)
        return;
    const QString text = cmbSchema->currentText();
    QStringList schemas;
    // Read before the box is cleared, so if the query throws, the former list and text are still
    // in place.
    owner->GetSchemaInfo(schemas, false);
    // Clearing the box and putting the text back would otherwise count as a change of name and
    // close the grid, although the schema ends up the same.
    const QSignalBlocker block(cmbSchema);
    cmbSchema->clear();
    cmbSchema->addItems(schemas);
    cmbSchema->setEditText(text);
}

void TfrmNameTable::cmbNameDropDown()
{
    TfrmObject *owner = Owner();
    if (!owner)
        return;
    const QString text = cmbName->currentText();
    QStringList tables;
    // Lists the tables of the schema currently in the other box, so the list is fetched anew at
    // each drop-down.
    owner->GetObject(tables, cmbSchema->currentText().trimmed(), QStringLiteral("TABLE"));
    const QSignalBlocker block(cmbName);
    cmbName->clear();
    cmbName->addItems(tables);
    cmbName->setEditText(text);
}

void TfrmNameTable::DBChange(QObject *Sender)
{
    Q_UNUSED(Sender);
    FDBCombo->Refill();
}

// Returning false keeps the window open with the unsaved row still in the grid. The data set is
// closed only once nothing is left to write.
bool TfrmNameTable::FormCloseQuery()
{
    // A row still being edited is written first; when the server refuses it the window stays.
    TkvQuery *q = fraData->qryData;
    if (q->Active() && (q->State() == dsEdit || q->State() == dsInsert)) {
        try {
            q->Post();
        } catch (const EkvDBError &e) {
            KvShowError(e, MB_ICONERROR);
            return false;
        }
    }
    fraData->Close();
    return true;
}

void TfrmNameTable::LoadWindowSettings()
{
    // A missing registry or a key that cannot be opened leaves the window at the size set in the
    // constructor. CloseKey is reached only after a successful OpenKey.
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(kLayoutKey, true))
        return;
    KvReadWindowSize(this);
    SettingsRegistry->CloseKey();
}

void TfrmNameTable::SaveWindowSettings()
{
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(kLayoutKey, true))
        return;
    KvWriteWindowSize(this);
    SettingsRegistry->CloseKey();
}

void TfrmNameTable::ShowWindow(TfrmObject *AOwner)
{
    if (!AOwner)
        return;
    // Guarded pointer, because the start below can show messages and run events, during which the
    // window may be destroyed; it then reads as null and is checked before each further use.
    QPointer<TfrmNameTable> w = new TfrmNameTable(AOwner);
    // The recorded table of the connection; an error there is shown and the window opens all the same.
    KvGuard([&] { w->FDBCombo->Start(AOwner); });
    if (!w)
        return;
    if (ExecHook()) {
        // The hook may close the window itself, hence the second check before CloseWindow.
        ExecHook()(w);
        if (w)
            w->CloseWindow();
        return;
    }
    w->setWindowModality(Qt::ApplicationModal);
    w->show();
    QEventLoop loop;
    // The local loop ends on destruction, not on hiding, so closing the window has to delete it
    // for ShowWindow to return.
    connect(w, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
}

void KvRegisterNameTableWindow()
{
    // Makes the window available as a command under this name; the command's arguments are
    // ignored, as the connection window is all it needs.
    KvRegisterWindowCommand(QStringLiteral("TfrmNameTable"), [](TfrmObject *Owner, const TkvWindowArgs &) { TfrmNameTable::ShowWindow(Owner); });
}
