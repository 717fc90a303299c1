// The server information window: databases, parameters, postgresql.auto.conf and the version.
#include "fdb.h"

#include "fddlexec.h"
#include "fobject.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvdb_savepoint.h"
#include "kvmemo.h"
#include "kvstdctl.h"
#include "kvsub_catalogsql.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_quote.h"
#include "kvwait.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Shows facts about the connected PostgreSQL server on tabbed pages and changes its parameters,
// for the session or through ALTER SYSTEM. Reload is the centre: it reads the page in front from
// the owner's connection, and page changes, searches and finished parameter changes lead back to
// it. The parameter commands take name and value from the selected row of the list, so the column
// constants, the header labels and the SELECT in ShowParameters must agree. The categories are
// read once, in the constructor, before the first load.
const QString AllCategories = QStringLiteral("(全て)");
const QString MsgNoAutoConf = QStringLiteral("postgresql.auto.confファイルを読み込めませんでした。");
// Follows the parameter name in the input box of both ChangeSessionParam and AlterSystem, so it
// starts with the particle that joins it to the name.
const QString PromptChange = QStringLiteral("の値を変更します。");

// The parameter list's columns: number, name, type, value, unit, context, category.
constexpr int ColName = 1, ColType = 2, ColValue = 3, ColContext = 5;

} // namespace

// Tells which parameters the server stores as a list of separately quoted names. For these, one
// literal holding 'a, b' would be taken as a single element with a comma in its name, so
// KvAlterSystemSetSQL must send one literal per element. The comparison ignores case and outer
// blanks.
bool KvIsQuotedListParameter(const QString &Name)
{
    static const QStringList names{QStringLiteral("local_preload_libraries"), QStringLiteral("search_path"),
                                   QStringLiteral("session_preload_libraries"), QStringLiteral("shared_preload_libraries"),
                                   QStringLiteral("temp_tablespaces"), QStringLiteral("unix_socket_directories")};
    return names.contains(Name.trimmed().toLower());
}

// Splits a list value as pg_settings shows it into bare elements, taking off the double quotes.
// For example "$user", public gives $user and public, and a comma inside quotes stays in its
// element. An opening quote that is never closed takes in the rest of the text.
QStringList KvSplitListValue(const QString &Value)
{
    QStringList elements;
    QString current;
    bool quoted = false;   // inside double quotes
    bool wasQuoted = false; // the element had quotes (its blanks are its own)
    QString pendingBlanks; // blanks after an unquoted part: kept only when more text follows
    auto finish = [&] {
        // A quoted element keeps its outer blanks, since they belong to the name; an unquoted one
        // loses them. The flags and buffers are then reset, so nothing of this element reaches the
        // next one.
        elements << (wasQuoted ? current : current.trimmed());
        current.clear();
        pendingBlanks.clear();
        wasQuoted = false;
    };
    for (int i = 0; i < Value.size(); ++i) {
        const QChar c = Value[i];
        if (quoted) {
            if (c == u'"') {
                // A doubled quote inside quotes stands for one quote character: "a""b" gives a"b.
                // The extra step of i skips the second quote, which would otherwise end the quoted
                // part.
                if (i + 1 < Value.size() && Value[i + 1] == u'"') {
                    current += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                current += c;
            }
        } else if (c == u'"') {
            quoted = true;
            wasQuoted = true;
            pendingBlanks.clear();
        } else if (c == u',') {
            finish();
        } else if (c.isSpace()) {
            // Blanks before an element or after its closing quote are dropped. Blanks after
            // unquoted text wait until more text follows: in "a b , c" the one between a and b is
            // kept, while the one before the comma is thrown away by finish.
            if (!current.isEmpty() && !wasQuoted)
                pendingBlanks += c;
        } else {
            current += pendingBlanks + c;
            pendingBlanks.clear();
        }
    }
    // The last element has no comma after it, so it is closed here. A blank value gives no
    // elements at all, whereas "a," gives a and an empty element, and a lone pair of double quotes
    // gives one empty element.
    if (!Value.trimmed().isEmpty())
        finish();
    return elements;
}

// Builds the statement that AlterSystem sends. For search_path the text "$user", public becomes =
// '$user', 'public'; for work_mem the text 8MB becomes the single literal '8MB'. Name goes in as
// it stands, so it must be a parameter name as pg_settings lists it.
QString KvAlterSystemSetSQL(const QString &Name, const QString &Value)
{
    QString value;
    if (KvIsQuotedListParameter(Name)) {
        QStringList literals;
        for (const QString &e : KvSplitListValue(Value))
            literals << QuoteLiteral(e);
        // With no elements the join would leave nothing after the equals sign, which is a syntax
        // error, so an empty literal is sent instead.
        value = literals.isEmpty() ? QuoteLiteral(QString()) : literals.join(QStringLiteral(", "));
    } else {
        value = QuoteLiteral(Value);
    }
    return QStringLiteral("ALTER SYSTEM SET ") + Name + QStringLiteral(" = ") + value;
}

// Builds the pages, commands and queries, and only then reads anything. The order matters at the
// end: the categories must be in the combo box before the parameter page is read, because Reload
// passes the box's current text as the filter.
TfrmDB::TfrmDB(TfrmObject *AOwner) : TkvListForm(AOwner, ToolName(), QStringLiteral("DB"))
{
    setObjectName(QStringLiteral("frmDB"));
    resize(860, 560);
    actRefresh = AddCommand("actRefresh", QStringLiteral("最新(&R)"), 16, QStringLiteral("リストの内容を最新の状態に変更します。"));
    actExit = AddCommand("actExit", QStringLiteral("終了(&X)"), 42, QStringLiteral("画面を閉じます。"));

    pagDB = new QTabWidget(this);
    pagDB->setObjectName(QStringLiteral("pagDB"));
    Body()->addWidget(pagDB, 1);
    // Makes a page with a vertical layout and adds it to the tabs, which take ownership of it.
    // Callers put their controls in through layout(), so the layout must exist before the page is
    // returned.
    auto page = [this](const char *name, const QString &caption) {
        auto *w = new QWidget;
        w->setObjectName(QLatin1String(name));
        auto *v = new QVBoxLayout(w);
        v->setContentsMargins(2, 2, 2, 2);
        v->setSpacing(2);
        pagDB->addTab(w, caption);
        return w;
    };
    // The database page: the tree of databases beside the chosen one's properties.
    tabDB = page("tabDB", QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ情報"));
    lstDbList = new QTreeWidget;
    lstDbList->setObjectName(QStringLiteral("lstDbList"));
    lstDbList->setHeaderHidden(true);
    lstDbInfo = NewList("lstDbInfo");
    lstDbInfo->setHeaderLabels({QStringLiteral("No."), QStringLiteral("パラメータ名"), QStringLiteral("値")});
    lstDbInfo->setColumnWidth(0, 40);
    lstDbInfo->setColumnWidth(1, 250);
    lstDbInfo->setColumnWidth(2, 180);
    splDB = new QSplitter(Qt::Horizontal);
    splDB->setObjectName(QStringLiteral("splDB"));
    splDB->addWidget(lstDbList);
    splDB->addWidget(lstDbInfo);
    splDB->setStretchFactor(1, 1);
    splDB->setSizes({200, 600});
    tabDB->layout()->addWidget(splDB);

    // The parameter page: search row over the list.
    tabParam = page("tabParam", QStringLiteral("設定ﾊﾟﾗﾒｰﾀ"));
    pnlFind = new QWidget(tabParam);
    pnlFind->setObjectName(QStringLiteral("pnlFind"));
    auto *findRow = new QHBoxLayout(pnlFind);
    findRow->setContentsMargins(0, 0, 0, 0);
    txtFind = new TkvStrEdit(pnlFind);
    txtFind->setObjectName(QStringLiteral("txtFind"));
    txtFind->SetWantReturns(false);
    findRow->addWidget(txtFind, 1);
    btnFind = new QToolButton(pnlFind);
    btnFind->setObjectName(QStringLiteral("btnFind"));
    btnFind->setToolTip(QStringLiteral("検索"));
    if (IkvMainWindow *main = KvMainWindow())
        btnFind->setIcon(main->ImageIcon(23));
    findRow->addWidget(btnFind);
    lblCategory = new QLabel(QStringLiteral("カテゴリー"), pnlFind);
    lblCategory->setObjectName(QStringLiteral("lblCategory"));
    findRow->addSpacing(4);
    findRow->addWidget(lblCategory);
    cmbCategory = new TkvComboBox(pnlFind);
    cmbCategory->setObjectName(QStringLiteral("cmbCategory"));
    cmbCategory->setMaxVisibleItems(20);
    cmbCategory->setMinimumContentsLength(24);
    cmbCategory->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    findRow->addWidget(cmbCategory);
    tabParam->layout()->addWidget(pnlFind);
    lstParameter = NewList("lstParameter");
    lstParameter->setHeaderLabels({QStringLiteral("No."), QStringLiteral("パラメータ名"), QStringLiteral("型"),
                                   QStringLiteral("値"), QStringLiteral("単位"), QStringLiteral("設定種別"),
                                   QStringLiteral("カテゴリー")});
    const int widths[] = {40, 250, 100, 180, 40, 100, 150};
    for (int c = 0; c < 7; ++c)
        lstParameter->setColumnWidth(c, widths[c]);
    lstParameter->header()->setStretchLastSection(true);
    tabParam->layout()->addWidget(lstParameter);

    tabAutoConf = page("tabAutoConf", QStringLiteral("postgresql.auto.conf"));
    txtAutoConfData = new TkvMemo;
    txtAutoConfData->setObjectName(QStringLiteral("txtAutoConfData"));
    txtAutoConfData->setReadOnly(true);
    tabAutoConf->layout()->addWidget(txtAutoConfData);

    tabVersion = page("tabVersion", QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
    lstVersion = new QListWidget;
    lstVersion->setObjectName(QStringLiteral("lstVersion"));
    tabVersion->layout()->addWidget(lstVersion);

    // The parameter list's commands.
    auto paramAction = [this](const char *name, const QString &caption) {
        auto *a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    actChangeParam = paramAction("actChangeParam", QStringLiteral("値を変更する（現在のセッションのみ適用）"));
    actAlterSystem = paramAction("actAlterSystem", QStringLiteral("ALTER SYSTEM SET"));
    actAlterSystemReset = paramAction("actAlterSystemReset", QStringLiteral("ALTER SYSTEM RESET"));
    actAlterSystemResetAll = paramAction("actAlterSystemResetAll", QStringLiteral("ALTER SYSTEM RESET ALL"));
    popParam = new QMenu(this);
    popParam->setObjectName(QStringLiteral("popParam"));
    popParam->addActions({actChangeParam, actAlterSystem, actAlterSystemReset, actAlterSystemResetAll});
    lstParameter->setContextMenuPolicy(Qt::CustomContextMenu);
    // The commands are brought up to date just before the menu appears, so their enabled state
    // fits the row selected at that moment and the server version.
    connect(lstParameter, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        actChangeParamUpdate();
        actAlterSystemUpdate();
        popParam->popup(lstParameter->viewport()->mapToGlobal(p));
    });

    // qryDbList serves three readers: the database tree, the database properties and the parameter
    // list. Each closes it and sets its own SQL first, so no reader may count on rows left by
    // another. qryParameter reads only the categories.
    qryDbList = new TkvQuery(this);
    qryParameter = new TkvQuery(this);
    qryVersion = new TkvQuery(this);
    for (TkvQuery *q : {qryDbList, qryParameter, qryVersion}) {
        q->SetReadOnly(true);
        q->SetParamCreate(true);
        q->SetFetchSize(-1);
    }
    qryDbList->setObjectName(QStringLiteral("qryDbList"));
    qryParameter->setObjectName(QStringLiteral("qryParameter"));
    qryVersion->setObjectName(QStringLiteral("qryVersion"));

    // Wraps a handler so that it runs inside KvGuard. The result takes no arguments, which lets
    // one wrapper serve signals with different parameters, such as triggered with its bool and
    // itemDoubleClicked with its item and column.
    auto guarded = [](const std::function<void()> &f) { return [f] { KvGuard(f); }; };
    connect(actRefresh, &QAction::triggered, this, guarded([this] { Reload(this); }));
    connect(actExit, &QAction::triggered, this, [this] { CloseWindow(); });
    connect(btnFind, &QToolButton::clicked, this, guarded([this] { Reload(this); }));
    KvSetSearchBox(txtFind, [this] { Reload(this); });
    connect(cmbCategory, &QComboBox::activated, this, guarded([this] { Reload(this); }));
    connect(actChangeParam, &QAction::triggered, this, guarded([this] { ChangeSessionParam(); }));
    connect(actAlterSystem, &QAction::triggered, this, guarded([this] { AlterSystem(0); }));
    connect(actAlterSystemReset, &QAction::triggered, this, guarded([this] { AlterSystem(1); }));
    connect(actAlterSystemResetAll, &QAction::triggered, this, guarded([this] { AlterSystem(2); }));
    connect(lstParameter, &QTreeWidget::itemDoubleClicked, this, guarded([this] { ChangeSessionParam(); }));
    connect(lstParameter, &QTreeWidget::itemSelectionChanged, this, [this] {
        actChangeParamUpdate();
        actAlterSystemUpdate();
    });
    connect(lstDbList, &QTreeWidget::currentItemChanged, this, guarded([this] { ShowDatabaseInfo(); }));
    lstParameter->installEventFilter(this);
    // The Edit menu's copy and its tool button copy what Ctrl+C copies.
    lstParameter->OnCopy = [this] { CopyParameterRow(); };
    cmbCategory->installEventFilter(this);

    // Decided once, on the connection the window is opened for: the file page and the ALTER
    // SYSTEM commands exist from 9.4 on.
    const bool alterSystem = AOwner && AOwner->dbsMain && AOwner->dbsMain->ServerVersion() >= kvAlterSystemVersion;
    pagDB->setTabVisible(pagDB->indexOf(tabAutoConf), alterSystem);
    for (QAction *a : {actAlterSystem, actAlterSystemReset, actAlterSystemResetAll})
        a->setVisible(alterSystem);
    // The categories are read once, on that connection.
    if (AOwner && AOwner->dbsMain)
        qryParameter->SetConnection(AOwner->dbsMain);
    // ShowCategories runs inside a savepoint on the owner's connection. End is reached only when
    // the read returns normally; an exception leaves the block before it.
    KvGuard([this, AOwner] {
        TkvSavepoint guard(AOwner ? AOwner->dbsMain : nullptr);
        ShowCategories();
        guard.End();
    });
    // Chosen before currentChanged is connected, so this call starts no Reload. From the next line
    // on, each change of page reads the page that comes to the front.
    pagDB->setCurrentWidget(tabDB);
    connect(pagDB, &QTabWidget::currentChanged, this, guarded([this] { Reload(this); }));

    StartList(AOwner, 1);
    actChangeParamUpdate();
    actAlterSystemUpdate();
}

// False also when there is no owner or no connection, so a caller that gets true knows that both
// exist.
bool TfrmDB::ownerAtLeast(int Version) const
{
    TfrmObject *owner = Owner();
    return owner && owner->dbsMain && owner->dbsMain->ServerVersion() >= Version;
}

// Reads only the page in front; the others keep their old contents until they are shown. Without
// an owner or a connection it returns before touching a page. The page methods it calls rely on
// that check: ShowDatabaseTree and ShowAutoConf use the connection without testing it again.
void TfrmDB::Reload(QObject *Sender)
{
    Q_UNUSED(Sender);
    TkvWaitCursor wait;
    ShowCaption();
    TfrmObject *owner = Owner();
    if (!owner || !owner->dbsMain)
        return;
    QWidget *page = pagDB->currentWidget();
    if (page == tabDB) {
        // The logon database is chosen; its properties are read once, after the tree.
        {
            // Clearing the tree and choosing a node would otherwise emit currentItemChanged and
            // run the property query from inside the rebuild. The blocker must end before
            // ShowDatabaseInfo is called, so that later clicks are heard again.
            const QSignalBlocker quiet(lstDbList);
            ShowDatabaseTree();
            const QString database = owner->dbsMain->Param(QStringLiteral("Database"));
            QTreeWidgetItem *root = lstDbList->topLevelItem(0);
            // The tree leaves out template databases, so a session on template1, for example,
            // finds no match. No node is chosen then, and ShowDatabaseInfo leaves the property
            // list empty.
            for (int i = 0; root && i < root->childCount(); ++i) {
                if (root->child(i)->text(0) == database) {
                    lstDbList->setCurrentItem(root->child(i));
                    break;
                }
            }
        }
        ShowDatabaseInfo();
    } else if (page == tabVersion) {
        ShowVersion();
    } else if (page == tabParam) {
        ShowParameters(txtFind->text(), cmbCategory->currentText());
    } else if (page == tabAutoConf) {
        ShowAutoConf();
    }
}

// Fills the combo box with the main categories, with the entry for all of them first. Without a
// connection that entry is the only one.
void TfrmDB::ShowCategories()
{
    cmbCategory->clear();
    cmbCategory->addItem(AllCategories);
    qryParameter->Close();
    qryParameter->SetSQL(QStringLiteral("SELECT DISTINCT(category) as ") + QuoteIdent(QStringLiteral("category"))
                         + QStringLiteral(" FROM pg_settings ORDER BY category"));
    if (qryParameter->Connection()) {
        qryParameter->Open();
        qryParameter->FetchAll();
        for (qryParameter->First(); !qryParameter->Eof(); qryParameter->Next()) {
            // Only the part before the first slash is kept: "Resource Usage / Memory" and
            // "Resource Usage / Disk" both become "Resource Usage". DISTINCT in the SQL cannot
            // merge these, hence the search for an existing entry before adding.
            const QString category = qryParameter->AsString(0).section(QLatin1Char('/'), 0, 0).trimmed();
            if (cmbCategory->findText(category, Qt::MatchExactly) < 0)
                cmbCategory->addItem(category);
        }
        qryParameter->Close();
    }
    // Setting the index in code does not emit activated, the signal that is connected to Reload,
    // so filling the box starts no read of the parameters.
    cmbCategory->setCurrentIndex(0);
}

// Rebuilds the tree with one server node as top-level item 0, where Reload looks for the logon
// database, and the databases as its children.
void TfrmDB::ShowDatabaseTree()
{
    lstDbList->clear();
    TfrmObject *owner = Owner();
    auto *root = new QTreeWidgetItem(lstDbList, {QStringLiteral("サーバ(") + owner->dbsMain->Param(QStringLiteral("Server")) + QStringLiteral(")")});
    if (IkvMainWindow *main = KvMainWindow())
        root->setIcon(0, main->ImageIcon(5));
    QStringList names;
    ReadGuarded([&] {
        qryDbList->Close();
        qryDbList->SetSQL(QStringLiteral(" SELECT datname FROM pg_database WHERE 0 = 0 AND datistemplate = False ORDER BY datname"));
        qryDbList->Open();
        qryDbList->FetchAll();
        for (qryDbList->First(); !qryDbList->Eof(); qryDbList->Next())
            names << qryDbList->AsString(0);
        qryDbList->Close();
    });
    for (const QString &name : names) {
        auto *node = new QTreeWidgetItem(root, {name});
        if (IkvMainWindow *main = KvMainWindow())
            node->setIcon(0, main->ImageIcon(1));
    }
    root->setExpanded(true);
}

// Shows the properties of the chosen node by looking up its text as a database name. The server
// node goes the same way: its text normally matches no datname, so the query returns no row and
// the list stays empty.
void TfrmDB::ShowDatabaseInfo()
{
    lstDbInfo->clear();
    QTreeWidgetItem *node = lstDbList->currentItem();
    TfrmObject *owner = Owner();
    if (!node || !owner || !owner->dbsMain)
        return;
    // datlastsysoid is gone from PostgreSQL 15: its row is left out there.
    const bool lastSysOid = owner->dbsMain->ServerVersion() < kvDatLastSysOidVersion;
    struct Row {
        const char *label;
        const char *column;
    };
    // Each entry pairs a label with the result column it is read from by name. A new entry
    // therefore needs its column in the SELECT below as well, and the order here is the order and
    // numbering on screen.
    QList<Row> layout{{"データベース名", "datname"}, {"OID", "oid"},       {"所有者", "rolname"},
                      {"デフォルトテーブル空間", "spcname"},           {"エンコーディング", "encode_name"},
                      {"コーレーション", "datcollate"},                 {"文字型", "datctype"},
                      {"接続制限数", "datconnlimit"}};
    if (lastSysOid)
        layout << Row{"データベース最終のシステムOID", "datlastsysoid"};
    QList<QTreeWidgetItem *> rows;
    ReadGuarded([&] {
        qryDbList->Close();
        // The outer joins keep the database's row even when no role or tablespace matches, with
        // those values null. The datlastsysoid column is named only for servers that have it,
        // since naming it elsewhere would make the whole statement fail.
        qryDbList->SetSQL(QStringLiteral(" SELECT db.datname, db.oid, db.datdba, au.rolname, pg_encoding_to_char(db.encoding) as ")
                          + QuoteIdent(QStringLiteral("encode_name"))
                          + QStringLiteral(", db.datcollate, db.datctype, db.datistemplate, db.datallowconn, db.datconnlimit,")
                          + (lastSysOid ? QStringLiteral(" db.datlastsysoid,") : QString())
                          + QStringLiteral(" db.datfrozenxid, db.dattablespace, ts.spcname FROM pg_database db"
                                           " LEFT OUTER JOIN pg_roles au ON db.datdba = au.oid"
                                           " LEFT OUTER JOIN pg_tablespace ts ON db.dattablespace = ts.oid"
                                           " WHERE 0 = 0 AND datname = :datname"));
        qryDbList->ParamByName(QStringLiteral("datname")).value = node->text(0);
        qryDbList->Open();
        if (!qryDbList->IsEmpty()) {
            int number = 0;
            for (const Row &r : layout)
                rows << new TkvListItem({QString::number(++number), QString::fromUtf8(r.label),
                                         qryDbList->AsString(QLatin1String(r.column))});
        }
        qryDbList->Close();
    });
    lstDbInfo->addTopLevelItems(rows);
}

// Lists the parameters whose name, type, value, unit, context or category contains Search, in any
// letter case. An empty Search becomes "%%", which matches each name, so parameters with a null
// unit are listed too.
void TfrmDB::ShowParameters(const QString &Search, const QString &Category)
{
    lstParameter->clear();
    QList<QTreeWidgetItem *> rows;
    ReadGuarded([&] {
        qryDbList->Close();
        qryDbList->SetSQL(QStringLiteral(
            " SELECT name, vartype, setting, unit, context, category FROM pg_settings WHERE 0 = 0"
            " AND ( UPPER(name) LIKE UPPER(:kensaku) OR UPPER(vartype) LIKE UPPER(:kensaku)"
            " OR UPPER(setting) LIKE UPPER(:kensaku) OR UPPER(unit) LIKE UPPER(:kensaku)"
            " OR UPPER(context) LIKE UPPER(:kensaku) OR UPPER(category) LIKE UPPER(:kensaku) )"
            " AND UPPER(category) LIKE UPPER(:category) ORDER BY name"));
        // The texts are used as typed: "%" and "_" in them are wildcards.
        qryDbList->ParamByName(QStringLiteral("kensaku")).value =
            Search.isEmpty() ? QStringLiteral("%%") : QStringLiteral("%") + Search + QStringLiteral("%");
        // The box holds only the main part of a category, so it is matched as a substring:
        // "%Resource Usage%" finds "Resource Usage / Memory" as well.
        qryDbList->ParamByName(QStringLiteral("category")).value =
            Category == AllCategories ? QStringLiteral("%%") : QStringLiteral("%") + Category + QStringLiteral("%");
        qryDbList->Open();
        qryDbList->FetchAll();
        int number = 0;
        for (qryDbList->First(); !qryDbList->Eof(); qryDbList->Next()) {
            // Padding to three places makes the numbers line up and compare in numeric order as
            // text, up to 999: "  9" comes before " 10".
            QStringList texts{QString::asprintf("%3d", ++number)};
            // Field f lands in list column f + 1, after the number. Context, for example, is field
            // 4 and so column 5, which is ColContext. Reordering the SELECT would make the
            // commands read the wrong cells.
            for (int f = 0; f < 6; ++f)
                texts << qryDbList->AsString(f);
            rows << new TkvListItem(texts);
        }
        qryDbList->Close();
    });
    lstParameter->addTopLevelItems(rows);
    // The new rows carry no selection, so the commands that need a selected row are turned off
    // until the user picks one.
    actChangeParamUpdate();
    actAlterSystemUpdate();
}

void TfrmDB::ShowAutoConf()
{
    TfrmObject *owner = Owner();
    // Emptied first, so that a read that yields nothing does not leave the old file contents
    // beside the warning.
    ShowText(txtAutoConfData, QString());
    TkvQuery q;
    q.SetConnection(owner->dbsMain);
    q.SetReadOnly(true);
    // The relative path is resolved against the server's data directory. The file is read as bytes
    // and then decoded explicitly as UTF-8. The server refuses the call to roles without the right
    // to read files this way.
    q.SetSQL(QStringLiteral("SELECT convert_from(pg_read_binary_file('postgresql.auto.conf'), 'UTF8')"));
    bool found = false;
    QString text;
    ReadGuarded([&] {
        q.Open();
        found = !q.IsEmpty();
        if (found)
            text = q.AsString(0);
        q.Close();
    });
    if (!found) {
        ShowMsg(MsgNoAutoConf, MB_ICONWARNING);
        return;
    }
    ShowText(txtAutoConfData, text);
}

// Gathers everything in one statement that returns a single row, then lays it out as lines of text
// with blank ones between the groups.
void TfrmDB::ShowVersion()
{
    lstVersion->clear();
    QStringList lines;
    ReadGuarded([&] {
        qryVersion->Close();
        // Builds a scalar subquery whose alias is the setting's own name, so that v can fetch it
        // by that name below. A setting that pg_settings does not show to this role gives null in
        // its column instead of removing the whole row.
        auto setting = [](const char *name) -> QString {
            return QStringLiteral("(SELECT setting FROM pg_settings Where name = '") + QLatin1String(name)
                   + QStringLiteral("') as ") + QuoteIdent(QLatin1String(name));
        };
        qryVersion->SetSQL(QStringLiteral(" SELECT version() , TO_CHAR( pg_conf_load_time() , 'yyyy/mm/dd hh24:mi:ss') as ")
                           + QuoteIdent(QStringLiteral("conf_load_time"))
                           + QStringLiteral(", TO_CHAR( pg_postmaster_start_time() , 'yyyy/mm/dd hh24:mi:ss') as ")
                           + QuoteIdent(QStringLiteral("postmaster_start_time")) + QStringLiteral(", ")
                           + setting("config_file") + QStringLiteral(", ") + setting("data_directory") + QStringLiteral(", ")
                           + setting("external_pid_file") + QStringLiteral(", ") + setting("hba_file")
                           + QStringLiteral(", ") + setting("ident_file"));
        qryVersion->Open();
        if (!qryVersion->IsEmpty()) {
            auto v = [this](const char *name) { return qryVersion->AsString(QLatin1String(name)); };
            lines << QStringLiteral("バージョン      ：") + v("version") << QString()
                  << QStringLiteral("サーバの起動時刻：") + v("postmaster_start_time")
                  << QStringLiteral("設定の読込時刻　：") + v("conf_load_time") << QString()
                  << QStringLiteral("Dataディレクトリ：") + v("data_directory")
                  << QStringLiteral("構成設定ファイル：") + v("config_file")
                  << QStringLiteral("接続設定ファイル：") + v("hba_file")
                  << QStringLiteral("UserMapファイル ：") + v("ident_file")
                  << QStringLiteral("拡張設定ファイル：") + v("external_pid_file");
        }
        qryVersion->Close();
    });
    lstVersion->addItems(lines);
}

void TfrmDB::actChangeParamUpdate()
{
    const QList<QTreeWidgetItem *> selected = lstParameter->selectedItems();
    const QString context = selected.isEmpty() ? QString() : selected.first()->text(ColContext);
    // Only these two contexts can be changed within a running session. Others, such as postmaster
    // or sighup, take their values from the server's start or its configuration files. For
    // superuser the server still decides whether this role may change it.
    actChangeParam->setEnabled(context == QLatin1String("user") || context == QLatin1String("superuser"));
}

void TfrmDB::actAlterSystemUpdate()
{
    const bool version = ownerAtLeast(kvAlterSystemVersion);
    const bool selected = !lstParameter->selectedItems().isEmpty();
    actAlterSystem->setEnabled(version && selected);
    actAlterSystemReset->setEnabled(version && selected);
    // Resetting everything concerns no single parameter, so it needs the version but no selected
    // row.
    actAlterSystemResetAll->setEnabled(version);
}

void TfrmDB::ChangeSessionParam()
{
    // A double click and the Enter key call this method directly, past the action, so the enabled
    // state is refreshed and tested here to hold them to the same rule as the menu.
    actChangeParamUpdate();
    const QList<QTreeWidgetItem *> selected = lstParameter->selectedItems();
    TfrmObject *owner = Owner();
    if (!actChangeParam->isEnabled() || selected.isEmpty() || !owner)
        return;
    const QString name = selected.first()->text(ColName);
    // The value offered is the raw setting, counted in the row's unit, and a plain number typed
    // back is read in that unit too. For shared_buffers with the unit 8kB, 16384 means 128 MB.
    QString value = selected.first()->text(ColValue);
    if (!InputBoxEx(ApplicationTitle(), name + PromptChange, value))
        return;
    // The third argument of set_config is is_local: False makes the value last for the session
    // instead of ending with the current transaction. If a transaction is open and is rolled back,
    // the change is undone with it.
    owner->ExecuteSQL(QStringLiteral("SELECT set_config( ") + QuoteLiteral(name) + QStringLiteral(",") + QuoteLiteral(value)
                      + QStringLiteral(",") + QStringLiteral("False") + QStringLiteral(" )"));
    Reload(this);
}

void TfrmDB::runAlterSystem(const QString &Statement)
{
    // The user's transaction stays as it is (ALTER SYSTEM cannot run inside one).
    TkvWaitCursor wait;
    TfrmObject *owner = Owner();
    // Must be read before the statements are sent. Taken afterwards, it could already be the new
    // time, and the loop below would wait for a change that had happened.
    const QString loaded = confLoadTime(owner);
    KvRunOutsideTransaction(owner, {Statement, QStringLiteral("SELECT pg_reload_conf()")});
    // pg_reload_conf only asks the server to reload: the server reads the files and then tells
    // every session, this one among them, which takes the new values in before its next
    // statement after that. Until it has, pg_settings still shows the old values here. Wait for
    // this session's own load time to move (a few milliseconds; bounded, in case the server
    // refused the files and keeps the old ones).
    QDeadlineTimer deadline(3000);
    // Each pass sends a statement, which gives the session the chance to take the reload in, then
    // pauses 5 ms to spare the server. After 3 seconds the loop ends without an error, and the
    // caller's Reload shows whatever values the session has by then.
    while (!deadline.hasExpired() && confLoadTime(owner) == loaded)
        QThread::msleep(5);
}

QString TfrmDB::confLoadTime(TfrmObject *Owner)
{
    // The cast to text keeps the fraction of a second, so two loads within the same second still
    // differ. The format used in ShowVersion would make them look equal.
    TkvQuery *q = Owner->OpenSQL(QStringLiteral("SELECT pg_conf_load_time()::text"));
    const QString time = q->IsEmpty() ? QString() : q->AsString(0);
    Owner->qryExec->Close();
    return time;
}

// Mode 0 sets the selected parameter, 1 removes its ALTER SYSTEM entry and 2 removes them all.
// Each asks the user first, and a cancelled question returns before anything is sent.
void TfrmDB::AlterSystem(int Mode)
{
    actAlterSystemUpdate();
    TfrmObject *owner = Owner();
    if (!owner || !owner->dbsMain || !ownerAtLeast(kvAlterSystemVersion))
        return;
    const QList<QTreeWidgetItem *> selected = lstParameter->selectedItems();
    // Only mode 2 may go on without a selected row; name is then empty, and that branch does not
    // use it.
    if (Mode != 2 && selected.isEmpty())
        return;
    const QString name = selected.isEmpty() ? QString() : selected.first()->text(ColName);
    QString statement;
    switch (Mode) {
    case 0: {
        QString value = selected.first()->text(ColValue);
        if (!InputBoxEx(ApplicationTitle(), name + PromptChange, value))
            return;
        statement = KvAlterSystemSetSQL(name, value);
        break;
    }
    case 1:
        if (ShowMsg(name + QStringLiteral(" の") + QStringLiteral("\r\n") + QStringLiteral("ALTER SYSTEM 設定を削除しますか？"),
                    MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        // Setting a parameter to DEFAULT removes its entry from postgresql.auto.conf, just as
        // ALTER SYSTEM RESET does for one name.
        statement = QStringLiteral("ALTER SYSTEM SET ") + name + QStringLiteral(" = DEFAULT");
        break;
    default:
        if (ShowMsg(QStringLiteral("全ての ALTER SYSTEM 設定を削除しますか？"), MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        statement = QStringLiteral("ALTER SYSTEM RESET ALL");
        break;
    }
    runAlterSystem(statement);
    // Reads the new values back from the server. A parameter with the context postmaster still
    // shows its old value here, because it changes only when the server restarts.
    Reload(this);
}

// Joins the first four columns with tabs, so the row pastes into separate spreadsheet cells:
// number, name, type and value. Empty when no row is selected, which both callers take as nothing
// to copy.
QString TfrmDB::SelectedParameterText() const
{
    const QList<QTreeWidgetItem *> selected = lstParameter->selectedItems();
    if (selected.isEmpty())
        return QString();
    const QTreeWidgetItem *row = selected.first();
    return row->text(0) + u'\t' + row->text(ColName) + u'\t' + row->text(ColType) + u'\t' + row->text(ColValue);
}

// Returns whether anything was copied. The page is tested because a row can stay selected while
// another page is in front.
bool TfrmDB::CopyParameterRow()
{
    const QString text = pagDB->currentWidget() == tabParam ? SelectedParameterText() : QString();
    if (text.isEmpty())
        return false;
    QApplication::clipboard()->setText(text);
    return true;
}

bool TfrmDB::eventFilter(QObject *Watched, QEvent *e)
{
    if (Watched == lstParameter && (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress)) {
        auto *key = static_cast<QKeyEvent *>(e);
        // Ctrl+C on a selected parameter: its row goes to the clipboard.
        if (key->matches(QKeySequence::Copy) && pagDB->currentWidget() == tabParam && !SelectedParameterText().isEmpty()) {
            // Accepting the ShortcutOverride event makes Qt deliver Ctrl+C to the list as a key
            // press instead of firing a matching shortcut. The copy itself waits for that
            // KeyPress, so it is not done for both events.
            e->accept();
            if (e->type() == QEvent::KeyPress)
                CopyParameterRow();
            return true;
        }
        if (e->type() == QEvent::KeyPress && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            KvGuard([this] { ChangeSessionParam(); });
            return true;
        }
    }
    // Enter in the category box reads the list again with the current choice, even when that
    // choice has not changed.
    if (Watched == cmbCategory && e->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent *>(e)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            KvGuard([this] { Reload(this); });
            return true;
        }
    }
    return TkvListForm::eventFilter(Watched, e);
}

// Ties the command name to the window. It must run before the command is used; the window
// arguments are ignored, as this window needs only its owner.
void KvRegisterDBWindow()
{
    KvRegisterWindowCommand(QStringLiteral("actAdminDatabase"),
                            [](TfrmObject *Owner, const TkvWindowArgs &) { KvShowListWindow<TfrmDB>(Owner); });
}
