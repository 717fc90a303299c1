/*
 * Builds a matrix of tables against recorded SQL statements and marks the row operations found in
 * each statement. Picking a schema or user refills the checkable table list; ShowCRUD fills the
 * matrix, reading the chosen user's statements once and testing them in memory against each chosen
 * table with StatementCRUDUpper. FListedSchema and FListedUser remember what the table list was
 * read for, so that repeating a pick keeps the user's checks. The base class supplies the
 * statement list, the user combo and the query, and calls in through OwnerChanged and Rebuild.
 */
#include "fsqlcrud.h"

#include "fmain.h"
#include "fobject.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvdb_savepoint.h"
#include "kvmemo.h"
#include "kvprogram_path.h"
#include "kvstdctl.h"
#include "kvsub_catalogsql.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvwait.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("テーブルアクセス表");
const QString AllUsers = QStringLiteral("(全て)");
const QString AllTables = QStringLiteral("*");
const QString MsgNoTable = QStringLiteral("対象テーブルを選択して下さい。");

// What stands on one side of a name in a statement.
enum TEdge { eNone, eBlank, eBreak, eDot, eQuote };

// A letter before the name gives no edge, so ORDERS inside REORDERS is not taken for the table.
TEdge edgeBefore(const QString &S, qsizetype At)
{
    if (At <= 0)
        return eNone;
    switch (S[At - 1].unicode()) {
    case ' ':
        return eBlank;
    case '\n':
    case '\r':
        return eBreak;
    case '.':
        return eDot;
    case '"':
        return eQuote;
    default:
        return eNone;
    }
}

// At is the index just past the name. A dot there gives no edge, so in PUBLIC.ORDERS the schema
// name is not counted as a table.
TEdge edgeAfter(const QString &S, qsizetype At)
{
    if (At >= S.size())
        return eNone;
    switch (S[At].unicode()) {
    case ' ':
        return eBlank;
    case '\n':
    case '\r':
        return eBreak;
    case '"':
        return eQuote;
    default:
        return eNone;
    }
}

} // namespace

TCRUDMarks StatementCRUDUpper(const QString &TableUpper, const QString &StatementUpper)
{
    TCRUDMarks m;
    if (TableUpper.isEmpty())
        return m;
    // The name between blanks, a line break and a blank (either way round), double quotes, or
    // after a qualifier's "." and before a blank or line break. A line break is CR LF as well as
    // a lone LF (statements sent from this platform's clients) or CR.
    for (qsizetype at = StatementUpper.indexOf(TableUpper); at >= 0 && !m.Touches;
         at = StatementUpper.indexOf(TableUpper, at + 1)) {
        // In SELECT * FROM ORDERS_OLD JOIN ORDERS ON, the first hit of ORDERS is followed by an
        // underscore and fails; the search goes on one character further, and the second hit has
        // blanks on both sides, which ends the loop.
        const TEdge before = edgeBefore(StatementUpper, at);
        const TEdge after = edgeAfter(StatementUpper, at + TableUpper.size());
        m.Touches = (before == eBlank && (after == eBlank || after == eBreak)) || (before == eBreak && after == eBlank)
                    || (before == eQuote && after == eQuote) || (before == eDot && (after == eBlank || after == eBreak));
    }
    if (!m.Touches)
        return m;
    // The letters describe the statement, not the table's part in it: INSERT INTO A SELECT X FROM
    // B WHERE Y = 1 gives C and R for A and for B alike.
    m.C = StatementUpper.contains(QLatin1String("INSERT"));
    m.R = StatementUpper.contains(QLatin1String("SELECT"));
    m.U = StatementUpper.contains(QLatin1String("UPDATE"));
    m.D = StatementUpper.contains(QLatin1String("DELETE"));
    return m;
}

TCRUDMarks StatementCRUD(const QString &Table, const QString &Statement)
{
    return StatementCRUDUpper(Table.toUpper(), Statement.toUpper());
}

// ---------------------------------------------------------------------------------------------

TfrmSQLCRUD::TfrmSQLCRUD(TfrmObject *AOwner)
    : TkvStatWindow(AOwner, kCaption, QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\SQLCRUD"), QStringLiteral("TBLACCESS"))
{
    setObjectName(QStringLiteral("frmSQLCRUD"));
    actRefresh->setToolTip(QStringLiteral("トレースデータを元に、テーブル別のSQL文を表示します。"));
    actRefresh->setStatusTip(QStringLiteral("トレースデータを元に、テーブル別のSQL文を表示します。"));

    auto *lblUser = new QLabel(QStringLiteral("　ユーザー"), tolCmd);
    tolCmd->addWidget(lblUser);
    cmbUser->setParent(tolCmd);
    cmbUser->setEditable(false);
    tolCmd->addWidget(cmbUser);

    lstStat->setObjectName(QStringLiteral("lstCRUD"));
    // The base class takes the statement from column 5, so SQL has to keep that place.
    lstStat->setHeaderLabels({QStringLiteral("テーブル名"), QStringLiteral("C"), QStringLiteral("R"), QStringLiteral("U"),
                              QStringLiteral("D"), QStringLiteral("SQL")});
    lstStat->setColumnWidth(0, 140);
    for (int c = 1; c <= 4; ++c) {
        lstStat->setColumnWidth(c, 30);
        lstStat->headerItem()->setTextAlignment(c, Qt::AlignCenter);
    }

    pnlTableList = new QWidget;
    pnlTableList->setObjectName(QStringLiteral("pnlTableList"));
    auto *lblSchema = new QLabel(QStringLiteral("スキーマ"), pnlTableList);
    cmbSchema = new TkvComboBox(pnlTableList);
    cmbSchema->setObjectName(QStringLiteral("cmbSchema"));
    cmbSchema->SetCharCase(ecLowerCase);
    cmbSchema->setMaxVisibleItems(20);
    lstTable = new QListWidget(pnlTableList);
    lstTable->setObjectName(QStringLiteral("lstTable"));
    auto *schemaRow = new QHBoxLayout;
    schemaRow->addWidget(lblSchema);
    schemaRow->addWidget(cmbSchema, 1);
    auto *tableLayout = new QVBoxLayout(pnlTableList);
    tableLayout->setContentsMargins(2, 2, 0, 2);
    tableLayout->setSpacing(2);
    tableLayout->addLayout(schemaRow);
    tableLayout->addWidget(lstTable, 1);

    splTable = new QSplitter(Qt::Horizontal, this);
    splTable->setObjectName(QStringLiteral("splTable"));
    splTable->addWidget(pnlTableList);
    splTable->addWidget(splQuery);
    splTable->setChildrenCollapsible(false);
    splTable->setStretchFactor(1, 1);
    splTable->setSizes({249, 551});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tolCmd);
    layout->addWidget(splTable, 1);

    // activated reports the user's choice and not setCurrentIndex, so selecting the schema in
    // SetSchemaList reads no tables; OwnerChanged does that once at its end.
    connect(cmbSchema, &QComboBox::activated, this, [this] { KvGuard([this] { pickSchemaOrUser(); }); });
    connect(cmbUser, &QComboBox::activated, this, [this] { KvGuard([this] { pickSchemaOrUser(); }); });

    SetWindowImage(106);
    // Has to come last: binding the owner leads to OwnerChanged, which fills the combos and the
    // table list created above.
    FinishCreate(AOwner);
}

QString TfrmSQLCRUD::CaptionFor(TfrmObject *AOwner)
{
    return kCaption + QStringLiteral(" - ") + KvConnectionKey(AOwner->dbsMain);
}

TfrmSQLCRUD *TfrmSQLCRUD::ShowWindow(TfrmObject *AOwner)
{
    if (!AOwner || !AOwner->dbsMain)
        return nullptr;
    // An open window is looked for first, by the caption that carries the connection's key, so the
    // view is checked only before a new window is made.
    if (QWidget *w = FindStatWindow(staticMetaObject, CaptionFor(AOwner)))
        return qobject_cast<TfrmSQLCRUD *>(w);
    if (!CheckStatStatements(AOwner))
        return nullptr;
    return new TfrmSQLCRUD(AOwner);
}

void KvRegisterSQLCRUDWindow()
{
    KvRegisterWindowCommand(QStringLiteral("actViewSQLCRUD"), [](TfrmObject *Owner, const TkvWindowArgs &) {
        TfrmSQLCRUD::ShowWindow(Owner);
    });
}

void TfrmSQLCRUD::OwnerChanged()
{
    // The matrix is built only on 表示.
    TListFill fill(this);
    if (!FOwner)
        return;
    // Both combos are filled before the tables are read, since cmbSchemaSelect takes its schema
    // from one and records the text of both.
    SetSchemaList();
    SetUserList(FOwner->dbsMain->Param(QStringLiteral("User_Name")));
    cmbSchemaSelect();
}

void TfrmSQLCRUD::Rebuild()
{
    ShowCRUD();
}

void TfrmSQLCRUD::SetSchemaList()
{
    QStringList names;
    FOwner->GetSchemaInfo(names, false);
    names.sort();
    // The schema the session finds names in first, as the user shaped it.
    const QString current = KvSessionSchema(FOwner->dbsMain);
    cmbSchema->clear();
    cmbSchema->addItems(names);
    // findText gives -1 when the session's schema is not among the names; no schema is selected
    // then, and cmbSchemaSelect lists "*" alone.
    cmbSchema->setCurrentIndex(cmbSchema->findText(current, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void TfrmSQLCRUD::pickSchemaOrUser()
{
    // The combos report the item they already showed too: the tables checked stay checked.
    if (cmbSchema->currentText() == FListedSchema && cmbUser->currentText() == FListedUser)
        return;
    cmbSchemaSelect();
}

void TfrmSQLCRUD::cmbSchemaSelect()
{
    lstTable->clear();
    // Forgotten before the read and set again only at its end, so that after a read that raised an
    // exception, picking the same schema again is not mistaken for no change.
    FListedSchema.clear();
    FListedUser.clear();
    if (!FOwner)
        return;
    const QString schema = cmbSchema->currentText();
    QStringList tables;
    if (!schema.isEmpty()) {
        FOwner->GetObject(tables, schema, QStringLiteral("TABLE"));
        if (FOwner->DBVer >= kvMaterializedViewVersion) {
            QStringList views;
            FOwner->GetObject(views, schema, QStringLiteral("MATERIALIZED VIEW"));
            tables += views;
        }
    }
    // ShowCRUD relies on "*" being row 0. It is added even when there are no tables.
    auto *all = new QListWidgetItem(AllTables, lstTable);
    all->setFlags(all->flags() | Qt::ItemIsUserCheckable);
    all->setCheckState(Qt::Checked);
    for (const QString &t : std::as_const(tables)) {
        auto *item = new QListWidgetItem(t, lstTable);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    FListedSchema = schema;
    FListedUser = cmbUser->currentText();
}

void TfrmSQLCRUD::Reload(QObject *Sender)
{
    Q_UNUSED(Sender);
    TkvWaitCursor wait;
    ShowCRUD();
}

void TfrmSQLCRUD::ShowCRUD()
{
    TListFill fill(this);
    QStringList targets;
    bool any = false;
    // With "*" checked, the other check boxes do not matter and rows 1 onwards are all targets;
    // otherwise the checked ones are. The "*" row itself never becomes a target.
    const bool all = lstTable->count() > 0 && lstTable->item(0)->checkState() == Qt::Checked;
    for (int i = 0; i < lstTable->count(); ++i) {
        const bool checked = lstTable->item(i)->checkState() == Qt::Checked;
        any = any || checked;
        if (i > 0 && (all || checked))
            targets << lstTable->item(i)->text();
    }
    if (!any) {
        ShowMsg(MsgNoTable, MB_ICONWARNING);
        return;
    }
    if (!FOwner)
        return;
    const QString user = cmbUser->currentText();
    QStringList statements;
    {
        TkvSavepoint guard(FOwner->dbsMain);
        qryStat->Close();
        qryStat->SetParamCreate(true);
        // The view covers the whole server, so the rows are limited to the current database. It
        // counts statements per user, so with all users chosen the same text can come back more
        // than once.
        qryStat->SetSQL(QStringLiteral(" SELECT s.query FROM public.pg_stat_statements s"
                                       " LEFT OUTER JOIN pg_roles r ON r.oid = s.userid"
                                       " LEFT OUTER JOIN pg_database d ON d.oid = s.dbid"
                                       " WHERE 0 = 0 AND d.datname = current_database()"
                                       " AND UPPER(r.rolname) LIKE UPPER(:rolname)"
                                       " ORDER BY s.query")); // one order on every refresh
        qryStat->ParamByName(QStringLiteral("rolname")).value = user == AllUsers ? QStringLiteral("%") : user;
        qryStat->Open();
        for (qryStat->First(); !qryStat->Eof(); qryStat->Next())
            statements << qryStat->AsString(0);
        qryStat->Close();
        guard.End();
    }
    // upper[i] belongs to statements[i]: the test runs on the upper-cased text and the row shows
    // the original. With 50 tables and 1000 statements this takes 1000 conversions instead of
    // 50000.
    QStringList upper;
    upper.reserve(statements.size());
    for (const QString &s : std::as_const(statements))
        upper << s.toUpper();
    const QString mark = QStringLiteral("*");
    for (const QString &table : std::as_const(targets)) {
        const QString t = table.toUpper();
        for (int i = 0; i < statements.size(); ++i) {
            const TCRUDMarks m = StatementCRUDUpper(t, upper[i]);
            // A statement that names the table but holds none of the four words, such as TRUNCATE
            // TABLE ORDERS CASCADE, gets no row.
            if (!m.Touches || !m.Any())
                continue;
            lstStat->addTopLevelItem(new TkvListItem({table, m.C ? mark : QString(), m.R ? mark : QString(),
                                                      m.U ? mark : QString(), m.D ? mark : QString(), statements[i]}));
        }
    }
    for (int c = 1; c <= 4; ++c)
        for (int r = 0; r < lstStat->topLevelItemCount(); ++r)
            lstStat->topLevelItem(r)->setTextAlignment(c, Qt::AlignCenter);
}
