// The connection window's object tree and object list against the fixture schema on the real
// server: every kind's list, the detailed columns, the schema filter, the name filter, Escape,
// and the statements' newer-server forms.
#include "kvcatalog_testutil.h"
#include "fmain.h"
#include "fobject.h"
#include "fobject_catalog.h"
#include "fproject.h"
#include "kvdialogs_testutil.h"
#include "kvevents.h"
#include "kvreg.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvwait.h"

#include <QAction>
#include <QHeaderView>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QApplication>
#include <QCollator>
#include <QSet>
#include <QTimer>
#include "kvcomctrls.h"
#include "kvsub_files.h"
#include "kvwindowhost_testutil.h"
#include <algorithm>

namespace {

// Lists direct children only, in display order, so comparing the result with a list checks order
// as well as membership. The node is dereferenced unchecked, and KvChildNode gives null for a name
// it does not find, so a look-up passed straight in must succeed.
QStringList childTexts(const QTreeWidgetItem *node)
{
    QStringList t;
    for (int i = 0; i < node->childCount(); ++i)
        t << node->child(i)->text(0);
    return t;
}

// Captions of the visible columns. Column 0 is the object's name, so header column i stands over
// SubItem i - 1. Rows can carry cells beyond the last header, and those do not appear here.
QStringList headers(QTreeWidget *list)
{
    QStringList t;
    for (int i = 0; i < list->columnCount(); ++i)
        t << list->headerItem()->text(i);
    return t;
}

// The index counts from the column after the caption: 0 is the schema, 1 the kind. It may go past
// the visible headers, where the tests find further cells such as the oid at 8, the table at 11,
// the signature at 12 and a type's letter at 13. A missing row gives a text naming the caption, so
// the comparison fails readably instead of dereferencing null.
QString sub(QTreeWidget *list, const QString &caption, int index)
{
    QTreeWidgetItem *r = KvListRow(list, caption);
    return r ? TfrmObject::SubItem(r, index) : QStringLiteral("<no row %1>").arg(caption);
}

// Builds one expected entry of a routine signature. Schema and type are quoted separately and
// joined by a dot, so a dot inside a name could not be taken for the separator. An empty schema
// gives the bare quoted type, as the signatures have it for built-in types such as int4.
QString quotedType(const QString &schema, const QString &type)
{
    return schema.isEmpty() ? QuoteIdent(type) : QuoteIdent(schema) + QLatin1Char('.') + QuoteIdent(type);
}

// Stores the schema choice that filter mode 2 reads, under a key named after the database. The
// text is one schema name per line, each ended by CR LF; an empty text means no choice. A failed
// QVERIFY returns from this helper only, and the calling test goes on.
void writeChoice(const QString &db, const QString &text)
{
    QVERIFY(SettingsRegistry->OpenKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\OBJECTTREE\\") + db, true));
    SettingsRegistry->WriteString(QStringLiteral("Schema"), text);
    SettingsRegistry->CloseKey();
}

} // namespace

// All tests share one database, while the main window and the options start afresh for each.
// Several tests compare exact contents, such as the full schema list, five tables or 43 objects in
// kvfix, so a test that creates schemas or adds to kvfix has to drop what it made before it ends.
class TestFObjectList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void treeSchemaFirst();
    void treeKindFirstAndKinds();
    void treeTemporarySchemas();
    void kindLists_data();
    void kindLists();
    void routineColumns();
    void simpleColumnsOfOtherKinds();
    void detailedTable();
    void detailedTriggerRuleSequenceConstraint();
    void triggerTimingAndEventsOfTheClauseOnly_data();
    void triggerTimingAndEventsOfTheClauseOnly();
    void detailedRoutinesAndTypes();
    void allKindsKeepsPositions_data();
    void allKindsKeepsPositions();
    void schemaFilterModes();
    void schemaNodeListsThatSchemaOnly_data();
    void schemaNodeListsThatSchemaOnly();
    void projectDialog();
    void nameFilterAndHistory();
    void sortByColumn();
    void rowsShownWhileReadEndTheSame_data();
    void typeNamesOfListedRoutines_data();
    void typeNamesOfListedRoutines();
    void rowsShownWhileReadEndTheSame();
    void statusCountAndReload();
    void listAsReportHost();
    void escapeLeavesIncompleteList();
    void escapeWhileServerWorks();
    void columnWidthsKept();
    void databaseNameWithQuote();
    void statementForms();
    void windowShowsTreeAndList();
    void listStyleFromViewMenu();

private:
    TfrmObject *open(const QString &schema = QStringLiteral("public"));
    // Selects schema-first node schema / kind and fills the list.
    void showKind(TfrmObject *f, const QString &schema, const QString &kind);
    // Created in initTestCase and kept for the whole run. It has its own connection, separate from
    // the sessions of the windows under test, so tests use it to change or lock things behind a
    // window's back.
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
    // The logon user, filled by open() and so empty before the first call. The fixture objects
    // belong to this user, which makes it the expected text of the owner columns.
    QString FOwner;
};

// exec and kvLoadCatalogFixture return the error text, so comparing with an empty string checks
// success and prints the server's message on failure.
void TestFObjectList::initTestCase()
{
    KvSubInitialize();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("fobjlist"));
    KV_REQUIRE_DB(*FDb);
    QCOMPARE(kvLoadCatalogFixture(*FDb, KvTestSourceFile(QStringLiteral("fixtures/catalog_fixture.sql"))), QString());
    // s_a and s_b hold differently named tables, so a list shows at once which schema it came
    // from. The 1500 tables of kvbig make a list long enough to be read in several pieces and to
    // be stopped partway.
    QCOMPARE(FDb->exec(QStringLiteral(
                 "CREATE SCHEMA s_a; CREATE SCHEMA s_b; CREATE TABLE s_a.ta (x int); CREATE TABLE s_b.tb (x int);"
                 "CREATE TABLE s_a.tc (x int); CREATE TABLE public.tp (x int);"
                 "CREATE SCHEMA kvbig; DO $$ BEGIN FOR i IN 1..1500 LOOP"
                 " EXECUTE format('CREATE TABLE kvbig.t%s (x int)', i); END LOOP; END $$;")),
             QString());
}

// The host stops first because its windows hold sessions on the database that FDb stands for. Qt
// also runs this when initTestCase has failed, and resetting an empty pointer does nothing.
void TestFObjectList::cleanupTestCase()
{
    FHost.Stop();
    FDb.reset();
    KvSubFinalize();
}

// Tests write straight to the global Option and do not put it back, so the defaults are restored
// here. That comes before the main window starts, so nothing is built from the settings of the
// previous test.
void TestFObjectList::init()
{
    KvResetOptions();
    FHost.StartMain();
}

// The windows go first: closing one writes its column widths to the registry, so keys deleted
// earlier would come back and leak into the next test. The two keys hold the saved schema choice
// and the window's layout.
void TestFObjectList::cleanup()
{
    FHost.Stop();
    SettingsRegistry->DeleteKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\OBJECTTREE"));
    SettingsRegistry->DeleteKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\OBJECT"));
}

// Each call opens one more window and leaves the earlier ones open, so a test can compare two. The
// schema is the logon schema: it decides which tree node is marked and opened, and whether a type
// is shown as "mood" or as "kvfix.mood".
TfrmObject *TestFObjectList::open(const QString &schema)
{
    const KvServerInfo s = FDb->server();
    FOwner = s.user;
    return FHost.Connect(*FDb, schema);
}

// Works on the schema-first tree only, since it looks for the schema directly below the root. An
// empty kind stays on the schema node, which lists the objects of every kind in that schema.
void TestFObjectList::showKind(TfrmObject *f, const QString &schema, const QString &kind)
{
    QTreeWidgetItem *root = f->lstTree->topLevelItem(0);
    QTreeWidgetItem *node = KvChildNode(root, schema);
    QVERIFY2(node, qPrintable(schema));
    if (!kind.isEmpty()) {
        node = KvChildNode(node, kind);
        QVERIFY2(node, qPrintable(kind));
    }
    f->lstTree->setCurrentItem(node);
    // The list is filled here in place of the tree's own fill a moment later, which could drop
    // rows or a selection the test makes afterwards.
    auto *pending = f->findChild<QTimer *>(QStringLiteral("tmrTreeChange"));
    // The timer is found by its object name, so renaming it in the window makes this check fail
    // rather than letting a second fill slip in unnoticed.
    QVERIFY(pending);
    pending->stop();
    // A statement the server refuses becomes a test failure carrying the server's text, instead of
    // an exception leaving the test function.
    try {
        f->ShowObject(false);
    } catch (const EkvDBError &e) {
        QFAIL(qPrintable(e.text()));
    }
}

// ---------------------------------------------------------------------------------------------
// Tree

void TestFObjectList::treeSchemaFirst()
{
    TfrmObject *f = open(QStringLiteral("kvfix"));
    QCOMPARE(f->lstTree->topLevelItemCount(), 1);
    QTreeWidgetItem *root = f->lstTree->topLevelItem(0);
    QCOMPARE(root->text(0), FDb->name());
    // The number under UserRole tells the tree's nodes apart: 1 for the database, 126 for the
    // logon schema, 4 for another schema, and the object type code for a kind.
    QCOMPARE(root->data(0, Qt::UserRole).toInt(), 1);
    // The complete list: the system schemas, the fixture's, and those made in initTestCase. A
    // schema left behind by another test shows up here as a difference.
    const QStringList schemas{"information_schema", "kvbig", "kvfix", "pg_catalog", "pg_toast", "public", "s_a", "s_b"};
    QCOMPARE(childTexts(root), schemas);
    for (int i = 0; i < root->childCount(); ++i)
        QCOMPARE(root->child(i)->data(0, Qt::UserRole).toInt(), root->child(i)->text(0) == "kvfix" ? 126 : 4);
    // The logon schema is selected and opened; a plain PostgreSQL 15 offers its procedures.
    QTreeWidgetItem *logon = KvChildNode(root, QStringLiteral("kvfix"));
    // Opening a window in schema-first order moves the selection to the logon schema. In
    // kind-first order it stays on the root, as treeKindFirstAndKinds checks.
    QCOMPARE(f->lstTree->currentItem(), logon);
    QVERIFY(logon->isExpanded());
    QCOMPARE(childTexts(logon), QStringList({"TABLE", "INDEX", "VIEW", "PROCEDURE", "FUNCTION", "TYPE", "TRIGGER",
                                             "SEQUENCE", "MATERIALIZED VIEW", "CONSTRAINT", "RULE", "AGGREGATE"}));
    for (int i = 0; i < logon->childCount(); ++i)
        QCOMPARE(logon->child(i)->data(0, Qt::UserRole).toInt(), int(GetObjectTypeCode(logon->child(i)->text(0))));
    // Toast schemas offer tables and indexes only.
    QCOMPARE(childTexts(KvChildNode(root, QStringLiteral("pg_toast"))), QStringList({"TABLE", "INDEX"}));
    // Building the tree does not fill the list.
    QCOMPARE(f->lstObject->columnCount(), 0);

    // The logon schema first when so set, also though it sorts later.
    Option.UserFirst = true;
    // The option is in force when a new window builds its tree. By name s_a would stand seventh of
    // the eight schemas, so finding it first cannot come from the ordinary order.
    TfrmObject *g = open(QStringLiteral("s_a"));
    QCOMPARE(childTexts(g->lstTree->topLevelItem(0)).first(), QStringLiteral("s_a"));
    Option.UserFirst = false;
    // A changed option shows only after the tree is rebuilt. With UserFirst off, the same window
    // goes back to the plain name order.
    g->ShowTree();
    QCOMPARE(childTexts(g->lstTree->topLevelItem(0)), schemas);
}

void TestFObjectList::treeKindFirstAndKinds()
{
    // TreeSort 1 puts the kinds on the first level and the schemas below them, with btnTree2 down;
    // 0 is schema-first with btnTree1 down. It is set before open() so that the first tree is
    // already built this way.
    Option.TreeSort = 1;
    TfrmObject *f = open(QStringLiteral("kvfix"));
    QVERIFY(f->btnTree2->isChecked());
    QVERIFY(!f->btnTree1->isChecked());
    QTreeWidgetItem *root = f->lstTree->topLevelItem(0);
    QCOMPARE(f->lstTree->currentItem(), root);
    QCOMPARE(childTexts(root), QStringList({"TABLE", "INDEX", "VIEW", "PROCEDURE", "FUNCTION", "TYPE", "TRIGGER",
                                            "SEQUENCE", "MATERIALIZED VIEW", "CONSTRAINT", "RULE", "AGGREGATE"}));
    // The limit on toast schemas holds in this order too: pg_toast stands below TABLE but is left
    // out below VIEW.
    QVERIFY(childTexts(KvChildNode(root, "TABLE")).contains("pg_toast"));
    QVERIFY(!childTexts(KvChildNode(root, "VIEW")).contains("pg_toast"));
    QCOMPARE(KvChildNode(KvChildNode(root, "TABLE"), "kvfix")->data(0, Qt::UserRole).toInt(), 126);

    // Switched-off kinds and version limits.
    Option.ShowIndex = false;
    f->ShowTree();
    QVERIFY(!KvChildNode(f->lstTree->topLevelItem(0), "INDEX"));
    f->ServerVersion = 100000; // before PostgreSQL had procedures
    f->ShowTree();
    QVERIFY(!KvChildNode(f->lstTree->topLevelItem(0), "PROCEDURE"));
    // Two version fields steer the tree separately. PROCEDURE follows ServerVersion, while
    // MATERIALIZED VIEW and AGGREGATE follow DBVer: at 90300 the first is offered and the second
    // is not, and at 90200 neither is.
    f->DBVer = 90300;
    f->ShowTree();
    QVERIFY(KvChildNode(f->lstTree->topLevelItem(0), "MATERIALIZED VIEW"));
    QVERIFY(!KvChildNode(f->lstTree->topLevelItem(0), "AGGREGATE"));
    f->DBVer = 90200;
    f->ShowTree();
    QVERIFY(!KvChildNode(f->lstTree->topLevelItem(0), "MATERIALIZED VIEW"));

    // The order button: schema-first again, the global setting follows, the list stays.
    f->btnTree1->click();
    // The click has to change the button, the tree and the global option together, because a
    // window opened later takes its order from Option.TreeSort.
    QCOMPARE(Option.TreeSort, 0);
    QCOMPARE(f->btnLevel1->toolTip(), QStringLiteral("スキーマ選択時にオブジェクト一覧を表示する"));
    QVERIFY(KvChildNode(f->lstTree->topLevelItem(0), "kvfix"));
    f->btnTree2->click();
    QCOMPARE(Option.TreeSort, 1);
    // The first level below the root is schemas in one order and kinds in the other, so the hint
    // of btnLevel1 has to change with the order.
    QCOMPARE(f->btnLevel1->toolTip(), QStringLiteral("オブジェクトタイプ選択時にオブジェクト一覧を表示する"));

    // Every kind off: only the root.
    for (bool TkvOption::*k : {&TkvOption::ShowTable, &TkvOption::ShowView, &TkvOption::ShowProc, &TkvOption::ShowFunc,
                               &TkvOption::ShowType, &TkvOption::ShowTrigger, &TkvOption::ShowSeq, &TkvOption::ShowMView,
                               &TkvOption::ShowConst, &TkvOption::ShowRule, &TkvOption::ShowAgrg})
        Option.*k = false;
    // ShowIndex was switched off earlier in this test, so the eleven options cleared in the loop
    // finish off the twelve kinds.
    f->ShowTree();
    QCOMPARE(f->lstTree->topLevelItem(0)->childCount(), 0);

    // The level buttons only set the global settings.
    f->btnLevel0->click();
    // Compared with the button's own state after the click rather than with a fixed value, so the
    // check does not depend on which way the button stood before.
    QCOMPARE(Option.ShowLevel0, f->btnLevel0->isChecked());
    f->btnLevel1->click();
    QCOMPARE(Option.ShowLevel1, f->btnLevel1->isChecked());
}

void TestFObjectList::treeTemporarySchemas()
{
    TfrmObject *f = open(QStringLiteral("kvfix"));
    // The table is created through the window's own session, since a temporary table belongs to
    // the session that made it. One made through FDb would lie in another session's temporary
    // schema.
    f->ExecuteSQL(QStringLiteral("CREATE TEMP TABLE kv_tmp (a int, b text)"));
    f->ShowTree();
    QTreeWidgetItem *root = f->lstTree->topLevelItem(0);
    // The tree folds the numbered temporary schemas into one node named without the number, and
    // that node offers tables only, while pg_toast_temp offers indexes as well.
    QCOMPARE(childTexts(KvChildNode(root, "pg_temp")), QStringList({"TABLE"}));
    QCOMPARE(childTexts(KvChildNode(root, "pg_toast_temp")), QStringList({"TABLE", "INDEX"}));
    showKind(f, "pg_temp", "TABLE");
    QCOMPARE(KvListCaptions(f->lstObject), QStringList({"kv_tmp"}));
    // The list shows the real schema name, pg_temp_ followed by a number. The number depends on
    // the session the server handed out, so only the prefix can be compared.
    QVERIFY(sub(f->lstObject, "kv_tmp", 0).startsWith(QLatin1String("pg_temp_")));
}

// ---------------------------------------------------------------------------------------------
// Lists of each kind

void TestFObjectList::kindLists_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("treeData");
    QTest::addColumn<QStringList>("names");
    // The names are written in the order the list must show them, so each entry checks sorting as
    // well as contents. Together they are the 43 objects that allKindsKeepsPositions counts; an
    // object added to the fixture's kvfix changes both places.
    const QList<QPair<const char *, QStringList>> kinds = {
        {"TABLE", {"dept", "emp", "measure", "measure_2024", "remote_item"}},
        {"INDEX", {"dept_pkey", "emp_name_ix", "emp_pkey", "measure_2024_taken_idx", "measure_taken_ix"}},
        {"VIEW", {"emp_view"}},
        {"MATERIALIZED VIEW", {"dept_mview"}},
        // A range type brings its constructors (of the range and of its multirange).
        {"FUNCTION", {"add_one", "emp_touch", "floatmultirange", "floatmultirange", "floatmultirange", "floatrange",
                      "floatrange", "greet", "nothing", "os_add", "os_pick", "rows_of", "swap", "total"}},
        {"PROCEDURE", {"log_it"}},
        {"AGGREGATE", {"median", "most", "pick", "sum_sq"}},
        {"TYPE", {"floatrange", "mood", "pair"}},
        {"TRIGGER", {"emp_touch_trg", "measure_touch_trg"}},
        {"RULE", {"emp_view_ins"}},
        {"SEQUENCE", {"ticket_seq"}},
        {"CONSTRAINT", {"dept_budget_ck", "dept_pkey", "emp_dept_fk", "emp_pkey", "measure_dept_fk"}},
    };
    // Each kind runs under both settings, 12 kinds times 2 giving 24 rows. The names are the same
    // in both, because the detailed setting changes columns and not which objects are listed.
    for (const auto &k : kinds)
        for (bool treeData : {false, true})
            QTest::addRow("%s %s", k.first, treeData ? "detailed" : "simple") << QString::fromLatin1(k.first) << treeData << k.second;
}

void TestFObjectList::kindLists()
{
    QFETCH(QString, kind);
    QFETCH(bool, treeData);
    QFETCH(QStringList, names);
    Option.TreeData = treeData;
    TfrmObject *f = open();
    showKind(f, "kvfix", kind);
    QCOMPARE(KvListCaptions(f->lstObject), names);
    QCOMPARE(f->g_TreeDispState, kind);
    // ViewType names the column layout in use. The simple setting gives "SOURCE" whatever the
    // kind, and the detailed setting gives the kind itself. The saved column widths are keyed by
    // this name, as columnWidthsKept shows.
    QCOMPARE(f->ViewType(), treeData ? kind : QStringLiteral("SOURCE"));
    QVERIFY(!f->ListIncomplete());
    for (int i = 0; i < f->lstObject->topLevelItemCount(); ++i) {
        QTreeWidgetItem *r = f->lstObject->topLevelItem(i);
        QCOMPARE(TfrmObject::SubItem(r, 0), QStringLiteral("kvfix"));
        QCOMPARE(TfrmObject::SubItem(r, 1), kind);
        // The type code is kept on the row and also serves as its icon number, so both are checked
        // against the same function.
        QCOMPARE(r->data(0, Qt::UserRole).toInt(), int(GetObjectTypeCode(kind)));
        const TkvObjectRow row = TfrmObject::ObjectRow(r);
        QCOMPARE(row.Caption, r->text(0));
        QCOMPARE(row.ImageIndex, int(GetObjectTypeCode(kind)));
        QCOMPARE(row.Sub(0), QStringLiteral("kvfix"));
        // The item's own column count is meant, not the header's: a row holds cells past the
        // visible columns, and ObjectRow has to hand those over too.
        QCOMPARE(row.SubItems.size(), r->columnCount() - 1);
    }
}

void TestFObjectList::routineColumns()
{
    TfrmObject *f = open(QStringLiteral("public"));
    showKind(f, "kvfix", "FUNCTION");
    QTreeWidget *l = f->lstObject;
    QCOMPARE(headers(l), QStringList({"オブジェクト名", "スキーマ", "タイプ", "引数", "戻り値", "作成者", "コメント"}));
    // args is the text shown, with output arguments and result columns included; sig holds only
    // the types that identify the routine, each quoted. For rows_of, args is "int4,int4,text"
    // while sig is just the quoted int4.
    struct Expect {
        const char *name, *args, *ret;
        QString sig;
    };
    // The window is logged on to public, so kvfix.mood carries its schema while built-in types
    // stand bare. Names such as _numeric are PostgreSQL's own names for array types.
    const Expect expect[] = {
        {"add_one", "int4,text", "text", quotedType({}, "int4")},
        {"swap", "int4,kvfix.mood", "record", quotedType({}, "int4") + "," + quotedType("kvfix", "mood")},
        {"total", "_numeric", "numeric", quotedType({}, "_numeric")},
        {"greet", "text,text", "text", quotedType({}, "text") + "," + quotedType({}, "text")},
        {"nothing", "", "int4", QString()},
        // The columns of RETURNS TABLE are results, not part of the signature.
        {"rows_of", "int4,int4,text", "record", quotedType({}, "int4")},
        {"os_pick", "_float8,float8,text,float8", "float8",
         quotedType({}, "_float8") + "," + quotedType({}, "float8") + "," + quotedType({}, "text") + "," + quotedType({}, "float8")},
    };
    for (const Expect &e : expect) {
        const QString name = QString::fromLatin1(e.name);
        QCOMPARE(sub(l, name, 2), QString::fromLatin1(e.args));
        QCOMPARE(sub(l, name, 3), QString::fromLatin1(e.ret));
        QCOMPARE(sub(l, name, 4), FOwner);
        // Position 8 holds the oid, beyond the visible columns. The query looks the routine up by
        // name alone, so a name used in this table must belong to a single routine in the whole
        // database.
        QCOMPARE(sub(l, name, 8), FDb->scalar(QStringLiteral("SELECT oid FROM pg_proc WHERE proname = '%1'").arg(name)));
        QCOMPARE(sub(l, name, 12), e.sig);
    }

    showKind(f, "kvfix", "PROCEDURE");
    // Procedures have a list of their own but keep the places of the function list: argument text
    // at 2, signature at 12.
    QCOMPARE(sub(l, "log_it", 2), QStringLiteral("text,bool"));
    QCOMPARE(sub(l, "log_it", 12), quotedType({}, "text") + "," + quotedType({}, "bool"));
    showKind(f, "kvfix", "AGGREGATE");
    QCOMPARE(sub(l, "pick", 2), QStringLiteral("float8,text,float8"));
    QCOMPARE(sub(l, "median", 2), QStringLiteral("float8,float8"));
    QCOMPARE(sub(l, "most", 2), QStringLiteral("anyelement"));
    QCOMPARE(sub(l, "sum_sq", 3), QStringLiteral("float8"));

    // The argument types come from wherever they are, also from a schema without routines, in the
    // routine list and in the list of every kind.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE FUNCTION s_a.takes_row(p s_b.tb, q integer) RETURNS integer"
                                      " LANGUAGE sql AS 'SELECT 1'")),
             QString());
    // The function takes a row of s_b.tb and depends on that table. A destructor drops it, because
    // a failed comparison returns from the test at once and would skip a drop written at the end.
    struct DropAfter {
        KvTestDatabase &db;
        ~DropAfter() { db.exec(QStringLiteral("DROP FUNCTION s_a.takes_row(s_b.tb, integer)")); }
    } dropAfter{*FDb};
    showKind(f, "s_a", "FUNCTION");
    QCOMPARE(sub(l, "takes_row", 2), QStringLiteral("s_b.tb,int4"));
    QCOMPARE(sub(l, "takes_row", 12), quotedType("s_b", "tb") + "," + quotedType({}, "int4"));
    showKind(f, "s_a", QString());
    // In the list of every kind the argument column stands at 3, or at 4 when the detailed setting
    // puts the OID column before it. The signature stays at 12 either way.
    QCOMPARE(sub(l, "takes_row", Option.TreeData ? 4 : 3), QStringLiteral("s_b.tb,int4"));
    QCOMPARE(sub(l, "takes_row", 12), quotedType("s_b", "tb") + "," + quotedType({}, "int4"));

    // Types of the logon schema are shown bare, and named with their schema in the signature the
    // statements written for the routine use, which reach it whatever path they run under.
    TfrmObject *g = open(QStringLiteral("kvfix"));
    // Only the logon schema differs from the first part of this test: the same function now shows
    // "mood" instead of "kvfix.mood", while its signature is unchanged.
    showKind(g, "kvfix", "FUNCTION");
    QCOMPARE(sub(g->lstObject, "swap", 2), QStringLiteral("int4,mood"));
    QCOMPARE(sub(g->lstObject, "swap", 12), quotedType({}, "int4") + "," + quotedType("kvfix", "mood"));
}

void TestFObjectList::simpleColumnsOfOtherKinds()
{
    TfrmObject *f = open();
    QTreeWidget *l = f->lstObject;
    showKind(f, "kvfix", "TABLE");
    QCOMPARE(headers(l), QStringList({"オブジェクト名", "スキーマ", "タイプ", "作成者", "コメント"}));
    QCOMPARE(sub(l, "dept", 2), FOwner);
    QCOMPARE(sub(l, "dept", 3), QStringLiteral("departments"));
    showKind(f, "kvfix", "TRIGGER");
    QCOMPARE(headers(l), QStringList({"オブジェクト名", "スキーマ", "タイプ", "テーブル名", "作成者", "コメント"}));
    // A trigger's table appears twice, in the visible column at 2 and at 11. The place at 11 is
    // the same for triggers, rules and constraints in both settings, so it can be read without
    // knowing the layout.
    QCOMPARE(sub(l, "emp_touch_trg", 2), QStringLiteral("emp"));
    QCOMPARE(sub(l, "emp_touch_trg", 4), QStringLiteral("touch"));
    QCOMPARE(sub(l, "emp_touch_trg", 11), QStringLiteral("emp"));
    showKind(f, "kvfix", "CONSTRAINT");
    QCOMPARE(headers(l), QStringList({"オブジェクト名", "スキーマ", "タイプ", "タイプ", "テーブル名", "作成者", "コメント"}));
    // PostgreSQL stores the constraint type as a small letter; the list shows it as a capital, C
    // for a check and F for a foreign key.
    QCOMPARE(sub(l, "dept_budget_ck", 2), QStringLiteral("C"));
    QCOMPARE(sub(l, "emp_dept_fk", 2), QStringLiteral("F"));
    QCOMPARE(sub(l, "emp_dept_fk", 3), QStringLiteral("emp"));
    QCOMPARE(sub(l, "measure_dept_fk", 11), QStringLiteral("measure"));
    showKind(f, "kvfix", "TYPE");
    QCOMPARE(sub(l, "mood", 8), FDb->scalar("SELECT 'kvfix.mood'::regtype::oid"));
    // The type letters stay as the catalogue has them: e for an enumeration and c for a composite
    // type. They lie at 13, past the visible columns.
    QCOMPARE(sub(l, "mood", 13), QStringLiteral("e"));
    QCOMPARE(sub(l, "pair", 13), QStringLiteral("c"));
    showKind(f, "kvfix", "RULE");
    QCOMPARE(sub(l, "emp_view_ins", 2), QStringLiteral("emp_view"));
    QCOMPARE(sub(l, "emp_view_ins", 4), QStringLiteral("insert through the view"));
    QCOMPARE(sub(l, "emp_view_ins", 11), QStringLiteral("emp_view"));
}

namespace {
// 1234567 -> "1,234,567", right-justified in 12 characters.
QString kbText(qint64 kb)
{
    QString digits = QString::number(kb), out;
    for (int i = 0; i < digits.size(); ++i) {
        // A comma goes before digit i when the digits left from there are a multiple of three.
        // With the 7 digits of 1234567 that is at i = 1 (6 left) and i = 4 (3 left). The test on i
        // keeps a comma off the front of a number such as 123.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits[i];
    }
    // The padding lets sizes line up, and lets them sort properly as text. Zero becomes eleven
    // blanks and a 0, and a text longer than 12 characters comes back whole.
    return out.rightJustified(12, QLatin1Char(' '));
}
} // namespace

void TestFObjectList::detailedTable()
{
    // ANALYZE is needed because the server fills in relpages only when a table is analyzed or
    // vacuumed, not as rows are inserted.
    QCOMPARE(FDb->exec("CREATE TABLE s_b.big (id int, pad text);"
                       "INSERT INTO s_b.big SELECT g, repeat('x', 200) FROM generate_series(1, 40000) g; ANALYZE s_b.big;"),
             QString());
    // The expected size is worked out from the same catalogue figure: pages times 8, the page size
    // in KB. With more than 1000 pages the result is above 8,000, so the separator is sure to be
    // exercised; 1250 pages would give "10,000" after six blanks.
    const qint64 pages = FDb->scalar("SELECT relpages FROM pg_class WHERE oid = 's_b.big'::regclass").toLongLong();
    QVERIFY(pages > 1000); // a size with thousands separators
    Option.TreeData = true;
    TfrmObject *f = open();
    QTreeWidget *l = f->lstObject;
    showKind(f, "s_b", "TABLE");
    QCOMPARE(sub(l, "big", 4), kbText(pages * 8));
    showKind(f, "kvfix", "TABLE");
    QCOMPARE(headers(l), QStringList({"オブジェクト名", "スキーマ", "タイプ", "OID", "テーブルスペース", "サイズ(KB)",
                                      "インデックス", "トリガー", "ルール", "継承", "作成者", "コメント"}));
    // Header columns count the caption and sub items do not, so header 3 is the OID that sub()
    // reads at 2, and header 6 is the index mark at 5.
    QCOMPARE(l->headerItem()->textAlignment(3) & Qt::AlignHorizontal_Mask, int(Qt::AlignRight));
    QCOMPARE(l->headerItem()->textAlignment(6) & Qt::AlignHorizontal_Mask, int(Qt::AlignHCenter));
    QCOMPARE(sub(l, "dept", 2), FDb->scalar("SELECT 'kvfix.dept'::regclass::oid"));
    QCOMPARE(sub(l, "dept", 3), QStringLiteral("pg_default"));
    // A table for which the catalogue records no pages shows a padded 0, not an empty cell.
    QCOMPARE(sub(l, "dept", 4), kbText(0));
    QCOMPARE(sub(l, "dept", 5), QStringLiteral("○"));
    QCOMPARE(sub(l, "dept", 6), QStringLiteral("○")); // referenced by foreign keys
    QCOMPARE(sub(l, "dept", 7), QStringLiteral("－"));
    QCOMPARE(sub(l, "dept", 8), QStringLiteral("－"));
    QCOMPARE(sub(l, "measure", 8), QStringLiteral("○")); // has a partition
    QCOMPARE(sub(l, "dept", 9), FOwner);
    QCOMPARE(sub(l, "dept", 10), QStringLiteral("departments"));
    showKind(f, "kvfix", "INDEX");
    QCOMPARE(sub(l, "emp_name_ix", 3), QStringLiteral("pg_default"));
    // The detailed index list has the table at 5, the table's schema at 6 and the comment at 8.
    // Position 8 is the oid only in lists of routines and types, or of every kind, so code reading
    // fixed positions has to know the row's kind.
    QCOMPARE(sub(l, "emp_name_ix", 5), QStringLiteral("emp"));
    QCOMPARE(sub(l, "emp_name_ix", 6), QStringLiteral("kvfix"));
    QCOMPARE(sub(l, "emp_name_ix", 8), QStringLiteral("by name"));
    QCOMPARE(sub(l, "measure_taken_ix", 5), QStringLiteral("measure"));
    QCOMPARE(FDb->exec("DROP TABLE s_b.big"), QString());
}

// Timing and events come from the trigger's own clause: the words of its name, its table, its
// columns, its function or its WHEN condition are not read as when or on what it fires.
void TestFObjectList::triggerTimingAndEventsOfTheClauseOnly_data()
{
    // Each row creates one trigger whose surroundings contain words that would mislead a plain
    // search through its definition. The expected timing and events are what the clause between
    // the name and ON says.
    QTest::addColumn<QString>("create");
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("timing");
    QTest::addColumn<QString>("events");
    QTest::newRow("name says another timing and event")
        << "CREATE TRIGGER before_update_log AFTER INSERT ON kvfire.deletions FOR EACH ROW EXECUTE FUNCTION kvfire.f()"
        << "before_update_log" << "AFTER" << "INSERT";
    // The table has a column named insert, so the clause itself holds an event word after UPDATE
    // OF. Only UPDATE may be reported.
    QTest::newRow("column named like an event")
        << "CREATE TRIGGER upd_cols BEFORE UPDATE OF insert, note ON kvfire.deletions FOR EACH ROW EXECUTE FUNCTION "
           "kvfire.f()"
        << "upd_cols" << "BEFORE" << "UPDATE";
    // Misleading words come after ON here: a string literal in the WHEN condition and the name of
    // the function called.
    QTest::newRow("function and condition say others")
        << "CREATE TRIGGER audit AFTER DELETE ON kvfire.deletions FOR EACH ROW WHEN (old.note = 'before insert') "
           "EXECUTE FUNCTION kvfire.truncate_before_update()"
        << "audit" << "AFTER" << "DELETE";
    // The timing is shown as the single word INSTEAD. PostgreSQL allows this timing only on views,
    // hence the separate view in the test's schema.
    QTest::newRow("instead of on a view")
        << "CREATE TRIGGER after_truncate INSTEAD OF INSERT OR DELETE ON kvfire.v FOR EACH ROW EXECUTE FUNCTION "
           "kvfire.f()"
        << "after_truncate" << "INSTEAD" << "INSERT, DELETE";
    // The quoted name contains blanks and even ON, so the name's end has to be found by its
    // closing quote and not at the next blank. There is no FOR EACH ROW because PostgreSQL has no
    // row-level TRUNCATE triggers.
    QTest::newRow("quoted name with keywords")
        << "CREATE TRIGGER \"Before Insert ON x\" AFTER TRUNCATE ON kvfire.deletions EXECUTE FUNCTION kvfire.f()"
        << "Before Insert ON x" << "AFTER" << "TRUNCATE";
    // The definition starts with CREATE CONSTRAINT TRIGGER, one word more than the others. The
    // clause says UPDATE OR INSERT and the list shows "INSERT, UPDATE": events come in a fixed
    // order, not as written.
    QTest::newRow("constraint trigger")
        << "CREATE CONSTRAINT TRIGGER before_del AFTER UPDATE OR INSERT ON kvfire.deletions DEFERRABLE INITIALLY "
           "DEFERRED FOR EACH ROW EXECUTE FUNCTION kvfire.f()"
        << "before_del" << "AFTER" << "INSERT, UPDATE";
}

void TestFObjectList::triggerTimingAndEventsOfTheClauseOnly()
{
    QFETCH(QString, create);
    QFETCH(QString, trigger);
    QFETCH(QString, timing);
    QFETCH(QString, events);
    // The schema is dropped first in case an earlier row failed before its own drop. The trigger
    // functions do nothing; no row is ever written to the table, and they exist only to be named.
    QCOMPARE(FDb->exec("DROP SCHEMA IF EXISTS kvfire CASCADE; CREATE SCHEMA kvfire;"
                       "CREATE TABLE kvfire.deletions (id int, \"insert\" int, note text);"
                       "CREATE VIEW kvfire.v AS SELECT id, note FROM kvfire.deletions;"
                       "CREATE FUNCTION kvfire.f() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NULL; END';"
                       "CREATE FUNCTION kvfire.truncate_before_update() RETURNS trigger LANGUAGE plpgsql"
                       " AS 'BEGIN RETURN NULL; END';"),
             QString());
    // Run apart from the set-up, so that a mistake in a data row's statement is reported as such.
    QCOMPARE(FDb->exec(create), QString());
    Option.TreeData = true;
    TfrmObject *f = open();
    QTreeWidget *l = f->lstObject;
    showKind(f, "kvfire", "TRIGGER");
    // The schema holds this one trigger, so the comparison also shows that the quoted name arrives
    // whole and without its quotes.
    QCOMPARE(KvListCaptions(l), QStringList{trigger});
    QCOMPARE(sub(l, trigger, 5), timing);
    QCOMPARE(sub(l, trigger, 6), events);
    QCOMPARE(FDb->exec("DROP SCHEMA kvfire CASCADE"), QString());
}

void TestFObjectList::detailedTriggerRuleSequenceConstraint()
{
    // The fixture's triggers do not cover two events, AFTER and INSTEAD OF together, so a separate
    // schema adds them. They reuse kvfix.emp_touch, and so their function lies in another schema
    // than their table.
    QCOMPARE(FDb->exec("CREATE SCHEMA kvtrg; CREATE TABLE kvtrg.t (a int); CREATE VIEW kvtrg.v AS SELECT a FROM kvtrg.t;"
                       "CREATE TRIGGER t_biu BEFORE INSERT OR UPDATE ON kvtrg.t FOR EACH ROW EXECUTE FUNCTION kvfix.emp_touch();"
                       "CREATE TRIGGER t_ad AFTER DELETE ON kvtrg.t FOR EACH ROW EXECUTE FUNCTION kvfix.emp_touch();"
                       "CREATE TRIGGER v_ii INSTEAD OF INSERT ON kvtrg.v FOR EACH ROW EXECUTE FUNCTION kvfix.emp_touch();"),
             QString());
    Option.TreeData = true;
    TfrmObject *f = open();
    QTreeWidget *l = f->lstObject;
    showKind(f, "kvtrg", "TRIGGER");
    QCOMPARE(KvListCaptions(l), QStringList({"t_ad", "t_biu", "v_ii"}));
    QCOMPARE(sub(l, "t_biu", 5), QStringLiteral("BEFORE"));
    QCOMPARE(sub(l, "t_biu", 6), QStringLiteral("INSERT, UPDATE"));
    QCOMPARE(sub(l, "t_ad", 5), QStringLiteral("AFTER"));
    QCOMPARE(sub(l, "t_ad", 6), QStringLiteral("DELETE"));
    QCOMPARE(sub(l, "v_ii", 5), QStringLiteral("INSTEAD"));
    QCOMPARE(sub(l, "v_ii", 3), QStringLiteral("v"));
    showKind(f, "kvfix", "TRIGGER");
    // Twelve headers are the caption plus positions 0 to 10. The table name at 11 is therefore the
    // first cell past the visible columns, repeating the one shown at 3.
    QCOMPARE(headers(l).size(), 12);
    QCOMPARE(sub(l, "emp_touch_trg", 3), QStringLiteral("emp"));
    // Position 4 is the schema of the table and 7 that of the function. Both are kvfix here, so a
    // swap of the two would not show in this row.
    QCOMPARE(sub(l, "emp_touch_trg", 4), QStringLiteral("kvfix"));
    QCOMPARE(sub(l, "emp_touch_trg", 5), QStringLiteral("BEFORE"));
    QCOMPARE(sub(l, "emp_touch_trg", 6), QStringLiteral("UPDATE"));
    QCOMPARE(sub(l, "emp_touch_trg", 7), QStringLiteral("kvfix"));
    QCOMPARE(sub(l, "emp_touch_trg", 8), QStringLiteral("emp_touch"));
    QCOMPARE(sub(l, "emp_touch_trg", 9), FOwner);
    QCOMPARE(sub(l, "emp_touch_trg", 10), QStringLiteral("touch"));
    QCOMPARE(sub(l, "emp_touch_trg", 11), QStringLiteral("emp"));

    showKind(f, "kvfix", "RULE");
    QCOMPARE(sub(l, "emp_view_ins", 3), QStringLiteral("emp_view"));
    QCOMPARE(sub(l, "emp_view_ins", 4), QStringLiteral("kvfix"));
    QCOMPARE(sub(l, "emp_view_ins", 5), QStringLiteral("INSERT"));
    QCOMPARE(sub(l, "emp_view_ins", 6), QStringLiteral("INSTEAD"));
    // Origin is the ordinary firing mode of a rule, which PostgreSQL stores as the letter O.
    QCOMPARE(sub(l, "emp_view_ins", 7), QStringLiteral("Origin"));
    QCOMPARE(sub(l, "emp_view_ins", 9), QStringLiteral("insert through the view"));
    QCOMPARE(sub(l, "emp_view_ins", 11), QStringLiteral("emp_view"));

    // Sequence values come from pg_sequences (the sequence relation lost these columns).
    QCOMPARE(FDb->exec("CREATE SEQUENCE kvtrg.s INCREMENT BY 5 MINVALUE 10 MAXVALUE 1000 CACHE 3 CYCLE;"
                       "SELECT nextval('kvtrg.s'); SELECT nextval('kvtrg.s');"),
             QString());
    showKind(f, "kvtrg", "SEQUENCE");
    QCOMPARE(headers(l), QStringList({"オブジェクト名", "スキーマ", "タイプ", "OID", "現在値", "最小値", "最大値", "増分",
                                      "サイクル", "キャッシュ", "作成者", "コメント"}));
    // Two calls with a cache of 3 leave 10, 15 and 20 handed out to the session.
    const QStringList values{"20", "10", "1000", "5", "YES", "3"};
    // Compares positions 3 to 8 in header order: current value, minimum, maximum, increment, cycle
    // and cache. The sequence starts at its minimum of 10, so the first call reserves 10, 15 and
    // 20; the second takes 15 from that reserve and the server's value stays 20.
    for (int i = 0; i < 6; ++i)
        QCOMPARE(sub(l, "s", 3 + i), values[i]);
    QCOMPARE(sub(l, "s", 9), FOwner);
    showKind(f, "kvfix", "SEQUENCE");
    // pg_sequences gives null as the last value until the sequence is first used, and the cell is
    // then empty rather than 0 or the start value.
    QCOMPARE(sub(l, "ticket_seq", 3), QString()); // never used
    // The largest bigint, PostgreSQL's default maximum for an ascending sequence.
    QCOMPARE(sub(l, "ticket_seq", 5), QStringLiteral("9223372036854775807"));
    QCOMPARE(sub(l, "ticket_seq", 7), QStringLiteral("NO"));

    showKind(f, "kvfix", "CONSTRAINT");
    QCOMPARE(sub(l, "emp_dept_fk", 3), QStringLiteral("F"));
    QCOMPARE(sub(l, "emp_dept_fk", 4), QStringLiteral("emp"));
    QCOMPARE(sub(l, "emp_dept_fk", 5), QStringLiteral("kvfix"));
    QCOMPARE(sub(l, "emp_dept_fk", 6), FOwner);
    QCOMPARE(sub(l, "emp_dept_fk", 11), QStringLiteral("emp"));
    QCOMPARE(sub(l, "dept_pkey", 3), QStringLiteral("P"));
    QCOMPARE(FDb->exec("DROP SCHEMA kvtrg CASCADE"), QString());
}

void TestFObjectList::detailedRoutinesAndTypes()
{
    Option.TreeData = true;
    TfrmObject *f = open();
    QTreeWidget *l = f->lstObject;
    showKind(f, "kvfix", "FUNCTION");
    QCOMPARE(headers(l), QStringList({"オブジェクト名", "スキーマ", "タイプ", "OID", "引数", "戻り値", "作成者", "コメント"}));
    // The cast from a bare function name works only while kvfix has a single add_one; with an
    // overload the server would call the name ambiguous.
    const QString oid = FDb->scalar("SELECT 'kvfix.add_one'::regproc::oid");
    // The detailed setting shows the oid at 2, and position 8 still carries it for code that reads
    // the fixed place. The argument text moves from 2 to 3 to make room.
    QCOMPARE(sub(l, "add_one", 2), oid);
    QCOMPARE(sub(l, "add_one", 3), QStringLiteral("int4,text"));
    QCOMPARE(sub(l, "add_one", 4), QStringLiteral("text"));
    QCOMPARE(sub(l, "add_one", 5), FOwner);
    QCOMPARE(sub(l, "add_one", 8), oid);
    QCOMPARE(sub(l, "add_one", 12), quotedType({}, "int4"));
    showKind(f, "kvfix", "TYPE");
    // The type letter, r for a range, is visible at 3 in the detailed list and repeated at the
    // fixed position 13.
    QCOMPARE(sub(l, "floatrange", 3), QStringLiteral("r"));
    QCOMPARE(sub(l, "floatrange", 8), FDb->scalar("SELECT 'kvfix.floatrange'::regtype::oid"));
    QCOMPARE(sub(l, "floatrange", 13), QStringLiteral("r"));
    showKind(f, "kvfix", "VIEW");
    QCOMPARE(headers(l), QStringList({"オブジェクト名", "スキーマ", "タイプ", "OID", "作成者", "コメント"}));
    QCOMPARE(sub(l, "emp_view", 3), FOwner);
}

void TestFObjectList::allKindsKeepsPositions_data()
{
    QTest::addColumn<bool>("treeData");
    QTest::newRow("detailed setting") << true;
    QTest::newRow("simple setting") << false;
}

void TestFObjectList::allKindsKeepsPositions()
{
    QFETCH(bool, treeData);
    Option.TreeData = treeData;
    TfrmObject *f = open();
    QTreeWidget *l = f->lstObject;
    showKind(f, "kvfix", QString());
    // "%" stands for every kind. Such a list has no layout of its own, so ViewType stays "SOURCE"
    // even under the detailed setting.
    QCOMPARE(f->g_TreeDispState, QStringLiteral("%"));
    QCOMPARE(f->ViewType(), QStringLiteral("SOURCE"));
    // The sum of the names in kindLists_data: 5 tables, 5 indexes, 2 views counting the
    // materialized one, 14 functions, 1 procedure, 4 aggregates, 3 types, 2 triggers, 1 rule, 1
    // sequence and 5 constraints.
    QCOMPARE(l->topLevelItemCount(), 43);
    QStringList h{"オブジェクト名", "スキーマ", "タイプ"};
    if (treeData)
        h << "OID";
    h << "テーブル名" << "引数" << "戻り値" << "作成者" << "コメント";
    QCOMPARE(headers(l), h);
    // The detailed setting only inserts OID after the kind, so the visible cells behind it move by
    // one. Positions 8, 11, 12 and 13 must not move, and are compared below without the shift.
    const int shift = treeData ? 1 : 0;
    QCOMPARE(sub(l, "add_one", 1), QStringLiteral("FUNCTION"));
    QCOMPARE(sub(l, "add_one", 3 + shift), QStringLiteral("int4,text"));
    QCOMPARE(sub(l, "add_one", 8), FDb->scalar("SELECT 'kvfix.add_one'::regproc::oid"));
    QCOMPARE(sub(l, "add_one", 12), quotedType({}, "int4"));
    QCOMPARE(sub(l, "log_it", 1), QStringLiteral("PROCEDURE"));
    QCOMPARE(sub(l, "log_it", 8), FDb->scalar("SELECT 'kvfix.log_it'::regproc::oid"));
    QCOMPARE(sub(l, "mood", 8), FDb->scalar("SELECT 'kvfix.mood'::regtype::oid"));
    QCOMPARE(sub(l, "mood", 13), QStringLiteral("e"));
    // These three kinds belong to a table or view, and the name of it has to be there in either
    // setting.
    for (const char *n : {"emp_touch_trg", "dept_budget_ck", "emp_view_ins"})
        QVERIFY2(!sub(l, n, 11).isEmpty(), n);
    QCOMPARE(sub(l, "emp_touch_trg", 11), QStringLiteral("emp"));
    QCOMPARE(sub(l, "emp_touch_trg", 2 + shift), QStringLiteral("emp"));
    QCOMPARE(sub(l, "dept_budget_ck", 11), QStringLiteral("dept"));
    QCOMPARE(sub(l, "emp_view_ins", 11), QStringLiteral("emp_view"));
    QCOMPARE(sub(l, "dept", 5 + shift), FOwner);
    QCOMPARE(sub(l, "dept", 6 + shift), QStringLiteral("departments"));
    // The first cell after the visible ones: the last header stands over position 6, or 7 with the
    // OID column. For a trigger it holds "0" instead of being empty.
    QCOMPARE(sub(l, "emp_touch_trg", treeData ? 8 : 7), QStringLiteral("0"));

    // The database node with its level switched off lists nothing.
    Option.ShowLevel0 = false;
    f->lstTree->setCurrentItem(f->lstTree->topLevelItem(0));
    f->ShowObject(false);
    // The columns go as well as the rows. A fill that finds nothing is different: it keeps its
    // columns, as nameFilterAndHistory checks.
    QCOMPARE(l->columnCount(), 0);
    QCOMPARE(l->topLevelItemCount(), 0);
}

// ---------------------------------------------------------------------------------------------
// Schema filter, name filter, sorting, counts

// A schema node lists the objects of that one schema: "_" and "%" in its name match only
// themselves, also when the logon schema alone is shown.
void TestFObjectList::schemaNodeListsThatSchemaOnly_data()
{
    // disp 1 switches to the logon schema filter and lists from the database node. In that case
    // the kind is not used, and the "-" in its row only fills the column.
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("disp");
    QTest::addColumn<QString>("table");
    QTest::newRow("underscore, kind node") << "kv_w" << "TABLE" << 0 << "in_underscore";
    QTest::newRow("underscore, schema node") << "kv_w" << "" << 0 << "in_underscore";
    // Taken as a pattern, kv%w would also match kv_w, kvxw and kvxyzw.
    QTest::newRow("percent, kind node") << "kv%w" << "TABLE" << 0 << "in_percent";
    // The schema is kv\_w, with one backslash. As an unescaped LIKE pattern it would mean the name
    // kv_w and miss the schema itself; with only the backslash escaped it would match kv\xw too.
    QTest::newRow("backslash, kind node") << "kv\\_w" << "TABLE" << 0 << "in_backslash";
    QTest::newRow("logon schema only, database node") << "kv_w" << "-" << 1 << "in_underscore";
}

void TestFObjectList::schemaNodeListsThatSchemaOnly()
{
    QFETCH(QString, schema);
    QFETCH(QString, kind);
    QFETCH(int, disp);
    QFETCH(QString, table);
    // Each schema under test has a neighbour that its name matches as a pattern: kvxw for the
    // underscore, kvxyzw for the percent sign and kv\xw for the backslash form. Each holds a
    // differently named table, so a wrong match shows as an extra caption.
    QCOMPARE(FDb->exec("DROP SCHEMA IF EXISTS kv_w, kvxw, \"kv%w\", kvxyzw, \"kv\\_w\", \"kv\\xw\" CASCADE;"
                       "CREATE SCHEMA kv_w; CREATE SCHEMA kvxw; CREATE SCHEMA \"kv%w\"; CREATE SCHEMA kvxyzw;"
                       "CREATE SCHEMA \"kv\\_w\"; CREATE SCHEMA \"kv\\xw\";"
                       "CREATE TABLE kv_w.in_underscore (x int); CREATE TABLE kvxw.in_other (x int);"
                       "CREATE TABLE \"kv%w\".in_percent (x int); CREATE TABLE kvxyzw.in_other2 (x int);"
                       "CREATE TABLE \"kv\\_w\".in_backslash (x int); CREATE TABLE \"kv\\xw\".in_other3 (x int);"),
             QString());
    // The database node and the schema nodes list their objects only when their level is switched
    // on; with a level off, the list would be empty and the comparison would fail for the wrong
    // reason.
    Option.ShowLevel0 = true;
    Option.ShowLevel1 = true;
    TfrmObject *f = open(schema);
    QCOMPARE(f->dbsMain->Param(QStringLiteral("MetaDefSchema")), schema);
    if (disp == 1) {
        // Setting the field directly changes neither the tree nor the list, so the tree is rebuilt
        // before its root is selected.
        f->Disp = 1;
        f->ShowTree();
        f->lstTree->setCurrentItem(f->lstTree->topLevelItem(0));
        // showKind cannot select the root, so its handling of the pending fill is repeated here.
        auto *pending = f->findChild<QTimer *>(QStringLiteral("tmrTreeChange"));
        QVERIFY(pending);
        pending->stop();
        f->ShowObject(false);
    } else {
        showKind(f, schema, kind);
    }
    // Each schema holds one table and nothing else.
    QCOMPARE(KvListCaptions(f->lstObject), QStringList{table});
    QCOMPARE(FDb->exec("DROP SCHEMA kv_w, kvxw, \"kv%w\", kvxyzw, \"kv\\_w\", \"kv\\xw\" CASCADE"), QString());
}

void TestFObjectList::schemaFilterModes()
{
    TfrmObject *f = open(QStringLiteral("s_a"));
    QTreeWidget *l = f->lstObject;
    // Fills the list from the database node and gives the schemas that occur in it. As a set it
    // ignores order and how many objects each schema has.
    auto listSchemas = [&] {
        f->lstTree->setCurrentItem(f->lstTree->topLevelItem(0));
        f->ShowObject(false);
        QSet<QString> s;
        for (int i = 0; i < l->topLevelItemCount(); ++i)
            s << TfrmObject::SubItem(l->topLevelItem(i), 0);
        return s;
    };
    // 1: the logon schema only.
    f->cmbTree->setCurrentIndex(1);
    f->cmbTreeChange();
    QCOMPARE(f->Disp, 1);
    QCOMPARE(childTexts(f->lstTree->topLevelItem(0)), QStringList({"s_a"}));
    QCOMPARE(listSchemas(), QSet<QString>({"s_a"}));
    // ta and tc are in s_a and tb in s_b, which checks the filter by objects as well as by the
    // schema column.
    QVERIFY(KvListRow(l, "ta") && KvListRow(l, "tc") && !KvListRow(l, "tb"));

    // 2 with a saved choice: those schemas, in the tree and in the database list.
    writeChoice(FDb->name(), QStringLiteral("kvfix\r\nS_A\r\n"));
    // Set directly instead of through the combo, because choosing entry 2 there opens the schema
    // dialog, as projectDialog shows.
    f->Disp = 2;
    f->ShowTree();
    // The saved S_A brings up s_a here: the tree ignores case when it matches saved names, while
    // the list comparison below does not.
    QCOMPARE(childTexts(f->lstTree->topLevelItem(0)), QStringList({"kvfix", "s_a"}));
    QCOMPARE(listSchemas(), QSet<QString>({"kvfix"})); // the list compares the saved names exactly
    writeChoice(FDb->name(), QStringLiteral("kvfix\r\ns_a\r\n"));
    // No ShowTree in between: the list reads the saved choice anew each time it is filled.
    QCOMPARE(listSchemas(), QSet<QString>({"kvfix", "s_a"}));

    // 2 with an empty choice: every schema.
    writeChoice(FDb->name(), QString());
    f->ShowTree();
    for (const char *n : {"kvfix", "public", "s_a", "s_b", "pg_catalog"})
        QVERIFY2(childTexts(f->lstTree->topLevelItem(0)).contains(QLatin1String(n)), n);
    QVERIFY(listSchemas().contains("s_b"));

    // 0: every schema.
    f->cmbTree->setCurrentIndex(0);
    f->cmbTreeChange();
    QCOMPARE(f->Disp, 0);
    const QSet<QString> all = listSchemas();
    for (const char *n : {"kvfix", "s_a", "s_b", "pg_catalog", "information_schema"})
        QVERIFY2(all.contains(QLatin1String(n)), n);
}

void TestFObjectList::projectDialog()
{
    TfrmObject *f = open(QStringLiteral("kvfix"));
    // "gone" is not a schema of this database. It must not show up among the ticked entries when
    // the dialog reads the saved choice.
    writeChoice(FDb->name(), QStringLiteral("s_b\r\ngone\r\n"));
    KvDialogAnswers warnings;
    // Set inside the handler and checked after the dialog has closed. If the dialog never appears
    // the flag stays false and the test fails.
    bool sawTicks = false;
    // The dialog reads the schemas before it shows: it is answered once it is up.
    KvOnModal<TfrmProject>([&](TfrmProject *dlg) {
        QCOMPARE(dlg->windowTitle(), QStringLiteral("表示スキーマ設定"));
        QListWidget *list = dlg->chkUserList;
        QStringList ticked;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                ticked << list->item(i)->text();
        // The ticks are looked at before anything is changed, since the next step clears them all.
        sawTicks = ticked == QStringList({"s_b"});
        // Nothing ticked: refused, the dialog stays.
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(Qt::Unchecked);
        dlg->btnOkClick();
        QVERIFY(dlg->isVisible());
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text() == "kvfix" || list->item(i)->text() == "s_a")
                list->item(i)->setCheckState(Qt::Checked);
        dlg->btnOkClick();
    });
    // The handler has to be in place before this point: the call below runs the modal dialog and
    // returns only once it has closed.
    f->cmbTree->setCurrentIndex(2);
    f->cmbTreeChange();
    QVERIFY(sawTicks);
    // Exactly one warning: it comes from pressing OK with nothing ticked, and the second OK raises
    // none.
    QCOMPARE(warnings.texts, QStringList({"所属するスキーマを最低一つは選択して下さい。"}));
    QCOMPARE(f->Disp, 2);
    QCOMPARE(f->SavedSchemaChoice(), QStringList({"kvfix", "s_a"}));
    QVERIFY(SettingsRegistry->OpenKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\OBJECTTREE\\") + FDb->name(), false));
    // The stored text ends each name with CR LF, the last one included, which is the form
    // writeChoice writes.
    QCOMPARE(SettingsRegistry->GetString("Schema", QString()), QStringLiteral("kvfix\r\ns_a\r\n"));
    SettingsRegistry->CloseKey();
    QCOMPARE(childTexts(f->lstTree->topLevelItem(0)), QStringList({"kvfix", "s_a"}));

    // Cancelled: the combo returns to the filter in force and nothing changes.
    f->cmbTree->setCurrentIndex(0);
    // Going back to the filter for every schema first gives the cancelled dialog a different state
    // to return to; otherwise an index left at 2 could not be told from one put back.
    f->cmbTreeChange();
    KvOnModal<TfrmProject>([](TfrmProject *dlg) { dlg->reject(); });
    f->cmbTree->setCurrentIndex(2);
    f->cmbTreeChange();
    QCOMPARE(f->cmbTree->currentIndex(), 0);
    QCOMPARE(f->Disp, 0);
    QCOMPARE(f->SavedSchemaChoice(), QStringList({"kvfix", "s_a"}));
}

void TestFObjectList::nameFilterAndHistory()
{
    // The history outlives the window, so it is emptied before the window opens and loads it.
    SaveWhereHistory("%", "%", {});
    TfrmObject *f = open();
    QCOMPARE(f->cmbFind->count(), 0);
    QTreeWidget *l = f->lstObject;
    QVERIFY(f->pnlFind->isVisibleTo(f));
    f->cmbFind->setEditText(QStringLiteral("emp"));
    showKind(f, "kvfix", "TABLE");
    QCOMPARE(KvListCaptions(l), QStringList({"emp"}));
    f->cmbFind->setEditText(QStringLiteral("dept"));
    f->ShowObject(false);
    QCOMPARE(KvListCaptions(l), QStringList({"dept"}));
    f->cmbFind->setEditText(QStringLiteral("emp"));
    f->ShowObject(false);
    QStringList items;
    for (int i = 0; i < f->cmbFind->count(); ++i)
        items << f->cmbFind->itemText(i);
    // Three fills used emp, dept and emp again. A repeated text moves to the front instead of
    // being entered twice, which leaves two entries with the latest first.
    QCOMPARE(items, QStringList({"emp", "dept"}));
    QStringList saved;
    LoadWhereHistory("%", "%", saved);
    QCOMPARE(saved, items);

    // The search lists everything and leaves the history alone.
    f->cmbFind->setEditText(QStringLiteral("measure"));
    f->ShowObject(true);
    QCOMPARE(l->topLevelItemCount(), 5);
    LoadWhereHistory("%", "%", saved);
    QCOMPARE(saved, items);

    // Without FindAuto the text is the pattern as typed.
    Option.FindAuto = false;
    f->cmbFind->setEditText(QStringLiteral("measure"));
    f->ShowObject(false);
    QCOMPARE(KvListCaptions(l), QStringList({"measure"}));
    f->cmbFind->setEditText(QStringLiteral("m%"));
    f->ShowObject(false);
    QCOMPARE(KvListCaptions(l), QStringList({"measure", "measure_2024"}));
    // A quote in the filter stays inside the literal.
    f->cmbFind->setEditText(QStringLiteral("o'x"));
    f->ShowObject(false);
    QCOMPARE(l->topLevelItemCount(), 0);
    // The statement ran and found nothing, so the columns of the simple table list are still
    // there.
    QCOMPARE(l->columnCount(), 5);

    // A new window starts with the saved history.
    TfrmObject *g = open();
    // Newest first: o'x, m%, measure, emp and dept. "measure" is there from the fill with FindAuto
    // off; the search that used it earlier added nothing.
    QCOMPARE(g->cmbFind->count(), 5);
    QCOMPARE(g->cmbFind->itemText(0), QStringLiteral("o'x"));
}

void TestFObjectList::sortByColumn()
{
    Option.TreeData = true;
    TfrmObject *f = open();
    TkvListView *l = f->lstObject;
    showKind(f, "kvfix", "TABLE");
    QCOMPARE(KvListCaptions(l), QStringList({"dept", "emp", "measure", "measure_2024", "remote_item"}));
    // The list already stands in ascending name order, so the first click on the name column turns
    // it round.
    l->ColumnClick(0);
    QCOMPARE(KvListCaptions(l), QStringList({"remote_item", "measure_2024", "measure", "emp", "dept"}));
    // A refill keeps the sort in force.
    f->ShowObject(false);
    QCOMPARE(KvListCaptions(l).first(), QStringLiteral("remote_item"));
    // The oid column sorts by value.
    l->ColumnClick(3);
    // The oids are collected as numbers. Compared as text, 100000 would stand before 99999, so a
    // text sort could pass only while the oids have the same number of digits.
    QList<qint64> oids;
    for (int i = 0; i < l->topLevelItemCount(); ++i)
        oids << TfrmObject::SubItem(l->topLevelItem(i), 2).toLongLong();
    QList<qint64> sorted = oids;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(oids, sorted);
    f->ShowObject(false);
    QList<qint64> again;
    for (int i = 0; i < l->topLevelItemCount(); ++i)
        again << TfrmObject::SubItem(l->topLevelItem(i), 2).toLongLong();
    QCOMPARE(again, sorted);
}

void TestFObjectList::rowsShownWhileReadEndTheSame_data()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("treeData");
    QTest::addColumn<int>("sortID");
    // Every sort each list offers, both ways: most columns hold the same text in many rows (the
    // schema, the kind, the owner, an empty comment), so the rows tie on them.
    const struct {
        const char *name, *schema, *kind;
        bool treeData;
        int columns;
    } lists[] = {{"tables detailed", "kvbig", "TABLE", true, 12},
                 {"every kind", "kvfix", "", false, 8},
                 {"every kind detailed", "kvfix", "", true, 9}};
    // A sort is a column number counted from 1, negative for descending, and columns matches the
    // number of headers of each list. That makes 12, 8 and 9 columns both ways, 58 rows in all.
    for (const auto &l : lists)
        for (int c = 1; c <= l.columns; ++c)
            for (int sortID : {c, -c})
                QTest::addRow("%s, column %d%s", l.name, c, sortID < 0 ? " descending" : "")
                    << QString::fromLatin1(l.schema) << QString::fromLatin1(l.kind) << l.treeData << sortID;
}

// Rows shown while they are read (the option Progress) end in the list as the same rows, with
// the same texts, icons and order, as a list filled with the rows shown at the end only.
void TestFObjectList::rowsShownWhileReadEndTheSame()
{
    QFETCH(QString, schema);
    QFETCH(QString, kind);
    QFETCH(bool, treeData);
    QFETCH(int, sortID);
    Option.TreeData = treeData;
    TfrmObject *f = open();
    TkvListView *l = f->lstObject;
    l->SetSortID(sortID);
    // ProgressInterval is shared by all windows and is not among the options init() resets. The
    // destructor puts it back even when a failed check leaves the test early.
    struct Restore {
        ~Restore() { TfrmObject::ProgressInterval = 100; }
    } restore;
    // A row is flattened to its caption, icon number, whether an icon is set, and its cells, so
    // one comparison covers contents and order. An empty QIcon has cache key 0.
    auto shownRows = [&] {
        QList<QStringList> rows;
        for (int i = 0; i < l->topLevelItemCount(); ++i) {
            const TkvObjectRow r = TfrmObject::ObjectRow(l->topLevelItem(i));
            rows << (QStringList{r.Caption, QString::number(r.ImageIndex),
                                 QString::number(l->topLevelItem(i)->icon(0).cacheKey() != 0)}
                     + r.SubItems);
        }
        return rows;
    };
    // Fills the list once and counts how often rows were inserted into its model. Interval 0 lets
    // the list show rows as often as it can while reading, so even the 43 objects of kvfix arrive
    // in several pieces.
    auto snapshot = [&](bool progress, int &inserts) {
        Option.Progress = progress;
        TfrmObject::ProgressInterval = progress ? 0 : 100;
        int n = 0;
        const QMetaObject::Connection c = connect(l->model(), &QAbstractItemModel::rowsInserted, this, [&] { ++n; });
        showKind(f, schema, kind);
        disconnect(c);
        inserts = n;
        return shownRows();
    };
    int insertsAtEnd = 0, insertsWhileRead = 0;
    const QList<QStringList> atEnd = snapshot(false, insertsAtEnd);
    const QList<QStringList> whileRead = snapshot(true, insertsWhileRead);
    // With fewer than two rows there would be no order to compare.
    QVERIFY(atEnd.size() > 1);
    // Without Progress the rows go in as a single block. The count of more than two below shows
    // that the other fill really took the stepwise path, so the two results come from different
    // code.
    QCOMPARE(insertsAtEnd, 1);
    QVERIFY2(insertsWhileRead > 2, qPrintable(QString::number(insertsWhileRead))); // shown while read
    QCOMPARE(whileRead, atEnd);
    QCOMPARE(f->ObjectCountText(), QString::number(atEnd.size()) + QStringLiteral("個のオブジェクトがあります。"));
    // The order is the list's own: the same rows put in the opposite order and sorted as a
    // header click sorts them stand as they were read, ties included.
    QList<QTreeWidgetItem *> rows = l->invisibleRootItem()->takeChildren();
    // Reversing also reverses rows that are equal in the sorted column. A sort that left ties as
    // it found them would keep them reversed, so the final comparison passes only if ties are
    // broken by a rule of the list's own.
    std::reverse(rows.begin(), rows.end());
    l->invisibleRootItem()->addChildren(rows);
    l->SortItems();
    QCOMPARE(shownRows(), atEnd);
}

void TestFObjectList::typeNamesOfListedRoutines_data()
{
    // some tells whether the result must contain anything. Without it, a look-up that returned
    // nothing would pass wherever the expected query is empty too.
    QTest::addColumn<QString>("condition");
    QTest::addColumn<bool>("some");
    QTest::newRow("one schema") << "LIKE 'kvfix'" << true;
    QTest::newRow("every schema") << "LIKE '%'" << true;
    QTest::newRow("schema choice") << "IN ('kvfix','s_a')" << true;
    QTest::newRow("schema without routines") << "LIKE 's_b'" << false;
}

// The type-name look-up reads every type an argument of a routine of the listed schemas has
// (name and schema), and no other.
void TestFObjectList::typeNamesOfListedRoutines()
{
    QFETCH(QString, condition);
    QFETCH(bool, some);
    // Wraps a query so that its rows come back as one text ordered by oid, which lets two result
    // sets be compared as strings. A repeated row would show, a missing schema appears as "-", and
    // no rows give an empty text.
    const QString rows = QStringLiteral("SELECT coalesce(string_agg(oid || ':' || typname || ':' || coalesce(nspname, '-'), ','"
                                        " ORDER BY oid), '') FROM (%1) x");
    const QString statement = FDb->scalar(rows.arg(ObjectListTypeNamesSQL(condition)));
    // The expected types are found independently from pg_proc. proallargtypes is null when a
    // routine has input arguments only, so proargtypes stands in for it.
    const QString expected = FDb->scalar(rows.arg(
        QStringLiteral("SELECT DISTINCT t.oid, t.typname, n.nspname FROM pg_proc p JOIN pg_namespace pn ON pn.oid = p.pronamespace"
                       " CROSS JOIN unnest(coalesce(p.proallargtypes, p.proargtypes::oid[])) a(oid)"
                       " JOIN pg_type t ON t.oid = a.oid LEFT JOIN pg_namespace n ON n.oid = t.typnamespace"
                       " WHERE pn.nspname ")
        + condition));
    QCOMPARE(statement, expected);
    QCOMPARE(!statement.isEmpty(), some);
}

void TestFObjectList::statusCountAndReload()
{
    TfrmObject *f = open();
    showKind(f, "kvfix", "TABLE");
    QCOMPARE(FHost.Main->StatusText(), QStringLiteral("5個のオブジェクトがあります。"));
    // Selecting any row switches the status bar from the plain count to the form "selected out of
    // total".
    f->lstObject->topLevelItem(0)->setSelected(true);
    f->lstObject->topLevelItem(2)->setSelected(true);
    QCOMPARE(FHost.Main->StatusText(), QStringLiteral("5個中 2個のオブジェクトを選択中。"));
    // The reload message rebuilds the list.
    QCOMPARE(FDb->exec("CREATE TABLE kvfix.zz_new (a int)"), QString());
    // The new table was made in another session, so the window learns of it only through this
    // message. The rebuild also drops the selection, and the status text below is the plain count
    // again.
    QVERIFY(KvSendMessage(f, KV_WM_RELOAD));
    QCOMPARE(f->ObjectCount(), 6);
    QVERIFY(KvListRow(f->lstObject, "zz_new"));
    QCOMPARE(FHost.Main->StatusText(), QStringLiteral("6個のオブジェクトがあります。"));
    // kindLists expects exactly five tables in kvfix.
    QCOMPARE(FDb->exec("DROP TABLE kvfix.zz_new"), QString());
}

void TestFObjectList::listAsReportHost()
{
    TfrmObject *f = open();
    showKind(f, "kvfix", "TABLE");
    // The same window through the interface that code working on a list of objects is given. Rows
    // are addressed by their index in the displayed order.
    TkvObjectListHost &host = *f;
    QCOMPARE(host.ColumnCaptions(), headers(f->lstObject));
    // Selected rows come in list order, whatever order they were selected in.
    f->lstObject->topLevelItem(3)->setSelected(true);
    f->lstObject->topLevelItem(1)->setSelected(true);
    QCOMPARE(host.SelectedRows(), (QList<int>{1, 3}));
    QCOMPARE(host.Row(3).Caption, f->lstObject->topLevelItem(3)->text(0));
    QCOMPARE(host.Row(3).Sub(0), QStringLiteral("kvfix"));
    host.Deselect(1);
    QCOMPARE(host.SelectedRows(), (QList<int>{3}));
    QCOMPARE(FHost.Main->StatusText(), QStringLiteral("5個中 1個のオブジェクトを選択中。"));
    // While a loop walks the selection the status bar is left alone; attaching again refreshes it.
    host.DetachListHandler();
    // Detaching twice is on purpose: it is not counted, and the single attach below is enough to
    // bring the updates back.
    host.DetachListHandler();
    f->lstObject->topLevelItem(0)->setSelected(true);
    // Two rows are selected by now, but the text still gives the count from before the detach.
    QCOMPARE(FHost.Main->StatusText(), QStringLiteral("5個中 1個のオブジェクトを選択中。"));
    host.AttachListHandler();
    QCOMPARE(FHost.Main->StatusText(), QStringLiteral("5個中 2個のオブジェクトを選択中。"));
    f->lstObject->topLevelItem(0)->setSelected(false);
    QCOMPARE(FHost.Main->StatusText(), QStringLiteral("5個中 1個のオブジェクトを選択中。"));
    // Without an SQL window nothing pretends to open one.
    QVERIFY_THROWS_EXCEPTION(EkvDBError, host.OpenSQLWindow(QStringLiteral("SELECT 1")));
    QCOMPARE(host.Connection(), f->dbsMain);
}

void TestFObjectList::escapeLeavesIncompleteList()
{
    TfrmObject *f = open();
    bool pressed = false;
    QMetaObject::Connection c = connect(f->qryObject, &TkvQuery::rowsFetched, this, [&](int first, int) {
        // The press comes once at least 400 rows have been read, so there is something to show.
        // The flag limits it to one press, since later batches may still arrive.
        if (first >= 400 && !pressed) {
            pressed = true;
            KvEscapePoll::SimulateEscape();
        }
    });
    showKind(f, "kvbig", "TABLE");
    disconnect(c);
    QVERIFY(pressed);
    QVERIFY(f->ListIncomplete());
    const int n = f->ObjectCount();
    // Where reading stops depends on the size of the fetched pieces, so only the limits are
    // checked: not fewer than the rows already there, and not the full 1500.
    QVERIFY2(n >= 400 && n < 1500, qPrintable(QString::number(n)));
    // A list cut short has to be in order as well. The names are sorted again with the locale's
    // collation and must not move.
    QStringList names = KvListCaptions(f->lstObject), sorted = names;
    QCollator collator;
    std::sort(sorted.begin(), sorted.end(), [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    QCOMPARE(names, sorted);
    // The count comes first, followed by a note that the list was read only partway.
    QVERIFY(FHost.Main->StatusText().startsWith(QString::number(n) + QStringLiteral("個のオブジェクトがあります。")));
    QVERIFY(FHost.Main->StatusText().contains(QStringLiteral("途中まで")));
    // Read again without Escape: the whole list, said to be whole.
    f->ShowObject(false);
    QVERIFY(!f->ListIncomplete());
    QCOMPARE(f->ObjectCount(), 1500);
    QCOMPARE(FHost.Main->StatusText(), QStringLiteral("1500個のオブジェクトがあります。"));
}

void TestFObjectList::escapeWhileServerWorks()
{
    TfrmObject *f = open();
    showKind(f, "kvfix", "TABLE");
    QCOMPARE(f->ObjectCount(), 5);
    // Another session holds the comments catalogue, so the list statement waits on the server;
    // Escape pressed meanwhile cancels it.
    int waits = 0;
    // Stands in for the Escape key: the callback is asked while the session waits, and its third
    // answer asks for the cancel. Waiting for the third shows that it is asked repeatedly.
    f->dbsMain->SetWaitCallback([&] { return ++waits >= 3; });
    QVERIFY(FDb->withTableLocked(QStringLiteral("pg_catalog.pg_description"), [&] { f->ShowObject(false); }));
    // From here on the session asks about the real Escape key again; the counting callback would
    // cancel the next statement that waits.
    f->dbsMain->SetWaitCallback([] { return IsEscapePressed(); });
    QVERIFY(waits >= 3);
    QVERIFY(f->ListIncomplete());
    // The five rows of the earlier fill are gone: the list shows what this read delivered and not
    // what it held before.
    QCOMPARE(f->ObjectCount(), 0);
    QVERIFY(FHost.Main->StatusText().startsWith(QStringLiteral("0個のオブジェクトがあります。")));
    QVERIFY(FHost.Main->StatusText().contains(QStringLiteral("途中まで")));
    // The session is usable again.
    f->ShowObject(false);
    QCOMPARE(f->ObjectCount(), 5);
    QVERIFY(!f->ListIncomplete());
}

void TestFObjectList::columnWidthsKept()
{
    TfrmObject *f = open();
    showKind(f, "kvfix", "TABLE");
    QCOMPARE(f->lstObject->columnWidth(0), 200);
    QCOMPARE(f->lstObject->columnWidth(2), 140);
    // Any width other than the default of 200 will do; it only has to be recognizable later.
    f->lstObject->setColumnWidth(0, 321);
    showKind(f, "kvfix", "VIEW");
    // Tables and views share the "SOURCE" layout under the simple setting, so a width set in one
    // list holds in the other.
    QCOMPARE(f->lstObject->columnWidth(0), 321);
    f->lstObject->setColumnWidth(1, 77);
    // Widths go to the registry when a window closes, so it is closed before the key is read.
    FHost.Main->mdiArea->closeAllSubWindows();
    QVERIFY(SettingsRegistry->OpenKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\OBJECT"), false));
    // The value name is the layout's name followed by the column number, so the name column of
    // "SOURCE" is SOURCE0.
    QCOMPARE(SettingsRegistry->GetInteger("SOURCE0", 0), 321);
    QCOMPARE(SettingsRegistry->GetInteger("SOURCE1", 0), 77);
    QVERIFY(SettingsRegistry->ValueExists("TreeWidth"));
    SettingsRegistry->CloseKey();
}

void TestFObjectList::databaseNameWithQuote()
{
    // The database name goes into the detailed statements as a string literal, where a quote has
    // to be doubled.
    const QString name = FDb->name() + QStringLiteral("_o'q");
    QCOMPARE(FDb->exec(QStringLiteral("CREATE DATABASE ") + QuoteIdent(name)), QString());
    {
        Option.TreeData = true;
        const KvServerInfo s = FDb->server();
        // Built directly, because the host's Connect works with FDb and this database is a
        // different one. The tables are then made through the window itself, as FDb has no session
        // here.
        auto *f = new TfrmObject(FHost.Main.get(), s.host, s.port, name, "public", s.user, s.password);
        f->ExecuteSQL(QStringLiteral("CREATE TABLE public.qt (a int)"));
        f->ExecuteSQL(QStringLiteral("CREATE INDEX qt_ix ON public.qt (a)"));
        QCOMPARE(f->lstTree->topLevelItem(0)->text(0), name);
        showKind(f, "public", "TABLE");
        QCOMPARE(KvListCaptions(f->lstObject), QStringList({"qt"}));
        // This cell depends on the look-up by database name: objects in the default tablespace
        // carry no tablespace of their own in the catalogue, so it is taken from the database's
        // entry.
        QCOMPARE(sub(f->lstObject, "qt", 3), QStringLiteral("pg_default"));
        showKind(f, "public", "INDEX");
        QCOMPARE(sub(f->lstObject, "qt_ix", 3), QStringLiteral("pg_default"));
        // PostgreSQL refuses to drop a database that still has sessions, so the window closes
        // before the DROP below.
        FHost.Main->mdiArea->closeAllSubWindows();
    }
    QCOMPARE(FDb->exec(QStringLiteral("DROP DATABASE ") + QuoteIdent(name)), QString());
}

void TestFObjectList::statementForms()
{
    // Only the text of the statements is checked here. No window is opened, so version and server
    // kind can be combined freely, whatever server the tests run on.
    TkvObjectListRequest r;
    r.DBName = QStringLiteral("a'b");
    // Higher than any limit tested here, so DBVer leaves nothing out. ServerVersion stays unset,
    // which selects the older statement forms.
    r.DBVer = 999999;
    r.Kind = QStringLiteral("TABLE");
    r.TreeData = true;
    QString text = ObjectListStatement(r).join('\n');
    QVERIFY(text.contains(QStringLiteral("WHERE D.datname = 'a''b'))  AS TBS_NAME")));
    r.DBName = QStringLiteral("kv");
    text = ObjectListStatement(r).join('\n');
    QVERIFY(text.contains(QStringLiteral("WHERE D.datname = 'kv'))  AS TBS_NAME")));
    // Schema condition and name pattern were not set, so both fall back to matching everything.
    QVERIFY(text.contains(QStringLiteral("AND   TblNsp.nspname LIKE '%' AND   TblInf.relname LIKE '%'")));
    r.NamePattern = QStringLiteral("o'x");
    // The name condition closes the statement, which is why the end of the text is compared.
    QVERIFY(ObjectListStatement(r).join('\n').endsWith(QStringLiteral("AND   TblInf.relname LIKE 'o''x'")));

    // A fragment without WHERE gets it from the schema piece.
    r.NamePattern = QStringLiteral("%");
    r.Kind = QStringLiteral("SYNONYM");
    r.PostgresPlus = true;
    QVERIFY(ObjectListStatement(r).join('\n').contains(QStringLiteral(" WHERE Nms.nspname LIKE '%' AND   Syn.synname LIKE '%'")));
    r.PostgresPlus = false;

    // Union parts by version and server kind.
    r.Kind = QStringLiteral("%");
    for (const auto &[dbVer, parts] : {std::pair{90200, 9}, std::pair{90300, 10}, std::pair{90400, 11}}) {
        r.DBVer = dbVer;
        // The statement comes as one entry per part with a UNION ALL entry between them: 9 parts
        // make 17 entries, 10 make 19 and 11 make 21.
        const QStringList lines = ObjectListStatement(r);
        QCOMPARE(lines.size(), 2 * parts - 1);
        QCOMPARE(lines.count(QStringLiteral("UNION ALL")), parts - 1);
    }
    r.PostgresPlus = true;
    // The codes are listed in the order the parts are joined. A Postgres Plus server adds 51, 53,
    // 54 and 60 to the eleven of a plain one.
    QCOMPARE(ObjectListUnionKinds(90400, 0, true),
             QList<int>({45, 46, 47, 52, 51, 53, 54, 55, 57, 127, 58, 60, 66, 61, 128}));
    r.PostgresPlus = false;
    QCOMPARE(ObjectListUnionKinds(999999, 0, false), QList<int>({45, 46, 47, 52, 55, 57, 127, 58, 66, 61, 128}));
    // The second argument is the server version: 110000, the first with procedures, adds 51 to a
    // plain server's list, while 0 leaves it out.
    QCOMPARE(ObjectListUnionKinds(999999, 110000, false), QList<int>({45, 46, 47, 52, 51, 55, 57, 127, 58, 66, 61, 128}));

    // The "IN (" form restricts every part and both schema columns of the triggers.
    r.DBVer = 999999;
    r.SchemaCondition = QStringLiteral("IN ('a','b')");
    text = ObjectListStatement(r).join('\n');
    // Eleven parts because ServerVersion is still 0, which keeps the procedures' part out, plus
    // the second schema column of the triggers: twelve places.
    QCOMPARE(text.count(QStringLiteral("IN ('a','b')")), 11 + 1);

    // Newer servers: procedures apart, no internal triggers, no view rules.
    r.SchemaCondition = QStringLiteral("LIKE '%'");
    r.Kind = QStringLiteral("FUNCTION");
    r.TreeData = false;
    QVERIFY(!ObjectListStatement(r).join('\n').contains(QStringLiteral("prokind")));
    r.ServerVersion = 150000;
    // pg_proc has the prokind column only since PostgreSQL 11, so the statement may name it only
    // when the server version is known to be new enough.
    QVERIFY(ObjectListStatement(r).join('\n').contains(QStringLiteral("prokind")));
    r.Kind = QStringLiteral("TRIGGER");
    QVERIFY(ObjectListStatement(r).join('\n').contains(QStringLiteral("tgisinternal")));
    r.Kind = QStringLiteral("RULE");
    // _RETURN is the rule PostgreSQL keeps behind each view. The newer form names it to leave it
    // out; with version 0 the condition is gone again.
    QVERIFY(ObjectListStatement(r).join('\n').contains(QStringLiteral("_RETURN")));
    r.ServerVersion = 0;
    QVERIFY(!ObjectListStatement(r).join('\n').contains(QStringLiteral("_RETURN")));
}

void TestFObjectList::windowShowsTreeAndList()
{
    FHost.Main->resize(1200, 700);
    TfrmObject *f = open(QStringLiteral("kvfix"));
    if (QMdiSubWindow *sw = FHost.Main->SubWindowOf(f))
        sw->showMaximized();
    Option.TreeData = true;
    showKind(f, "kvfix", "TABLE");
    // Lets the pending show and layout events run, since the checks below ask about real
    // visibility and positions.
    QCoreApplication::processEvents();
    QVERIFY(f->lstTree->isVisible());
    QVERIFY(f->lstObject->isVisible());
    QVERIFY(f->cmbFind->isVisible());
    QCOMPARE(f->cmbTree->currentText(), QStringLiteral("すべてのスキーマ"));
    QCOMPARE(f->lstObject->headerItem()->text(0), QStringLiteral("オブジェクト名"));
    // An empty rectangle would mean that the current node lies in a collapsed branch.
    QVERIFY(f->lstTree->visualItemRect(f->lstTree->currentItem()).isValid());
    // KV_SCREENSHOT names a file for a picture of the main window with this connection window.
    const QString shot = qEnvironmentVariable("KV_SCREENSHOT");
    if (!shot.isEmpty())
        QVERIFY(FHost.Main->grab().save(shot));
}

void TestFObjectList::listStyleFromViewMenu()
{
    FHost.Main->resize(1000, 600);
    // Two windows are opened to show that the menu reaches all of them and not just the current
    // one.
    TfrmObject *g = open(QStringLiteral("kvfix"));
    TfrmObject *f = open(QStringLiteral("kvfix")); // the current connection
    if (QMdiSubWindow *sw = FHost.Main->SubWindowOf(f))
        sw->showMaximized();
    showKind(g, "kvfix", "TABLE");
    showKind(f, "kvbig", "TABLE");
    QCOMPARE(f->lstObject->ViewStyle(), vsReport);
    auto *menuList = FHost.Main->findChild<QAction *>(QStringLiteral("mnuDispList"));
    auto *menuReport = FHost.Main->findChild<QAction *>(QStringLiteral("mnuDispReport"));
    QVERIFY(menuList && menuReport);
    QVERIFY(menuReport->isChecked());
    // The selection is made before the switch, so that it can be checked to survive the change of
    // style.
    f->lstObject->topLevelItem(3)->setSelected(true);
    f->lstObject->topLevelItem(7)->setSelected(true);

    // 一覧: every connection window's list in the list style, same rows, same selection.
    menuList->trigger();
    QVERIFY(menuList->isChecked());
    QVERIFY(!menuReport->isChecked());
    QVERIFY(!FHost.Main->ListStyleReport());
    for (TfrmObject *w : {f, g})
        QCOMPARE(w->lstObject->ViewStyle(), vsList);
    // The list style is a second view placed inside the list widget. It shows the same rows, so
    // the tree widget's items stay the place where contents and selection are read.
    auto *lv = f->lstObject->findChild<TkvListModeView *>();
    QVERIFY(lv);
    QCoreApplication::processEvents();
    QVERIFY(lv->isVisible());
    QCOMPARE(lv->model()->rowCount(), 1500);
    QCOMPARE(lv->model()->index(0, lv->modelColumn()).data().toString(), f->lstObject->topLevelItem(0)->text(0));
    TkvObjectListHost &host = *f;
    QCOMPARE(host.SelectedRows(), (QList<int>{3, 7}));
    QCOMPARE(FHost.Main->StatusText(), QStringLiteral("1500個中 2個のオブジェクトを選択中。"));
    // A click in the list style selects through the same rows.
    const QModelIndex idx = lv->model()->index(5, lv->modelColumn());
    lv->scrollTo(idx);
    // The view may lay out its items a little later, so the position is polled for before it is
    // clicked.
    QTRY_VERIFY(lv->visualRect(idx).isValid());
    QTest::mouseClick(lv->viewport(), Qt::LeftButton, {}, lv->visualRect(idx).center());
    // A plain click replaces the selection, so rows 3 and 7 are no longer part of it.
    QCOMPARE(host.SelectedRows(), QList<int>{5});
    QCOMPARE(f->lstObject->selectedItems(), QList<QTreeWidgetItem *>{f->lstObject->topLevelItem(5)});
    QCOMPARE(FHost.Main->StatusText(), QStringLiteral("1500個中 1個のオブジェクトを選択中。"));
    // The rows are in list columns: the later rows stand to the right of the first ones.
    QTRY_VERIFY(lv->visualRect(lv->model()->index(1499, 0)).x() > lv->visualRect(lv->model()->index(0, 0)).x());

    // The style survives rebuilds of the list, and the rebuilt rows show in it.
    showKind(f, "kvfix", "TABLE");
    QCOMPARE(f->lstObject->ViewStyle(), vsList);
    // The same view object as before: a refill changes the rows it shows and does not create the
    // view anew, so lv stays usable here.
    QCOMPARE(f->lstObject->findChild<TkvListModeView *>(), lv);
    QCOMPARE(lv->model()->rowCount(), f->ObjectCount());
    QCOMPARE(lv->model()->index(0, lv->modelColumn()).data().toString(), f->lstObject->topLevelItem(0)->text(0));
    QVERIFY(KvSendMessage(f, KV_WM_RELOAD));
    QCOMPARE(f->lstObject->ViewStyle(), vsList);
    QCOMPARE(lv->model()->rowCount(), f->ObjectCount());
    f->lstObject->topLevelItem(1)->setSelected(true);

    // A connection window opened now starts in the list style.
    TfrmObject *h = open(QStringLiteral("kvfix"));
    QCOMPARE(h->lstObject->ViewStyle(), vsList);

    // KV_SCREENSHOT_LIST names a file for a picture of the window in the list style.
    if (QMdiSubWindow *sw = FHost.Main->SubWindowOf(f)) {
        // The window opened last took over as the active one, so f is brought to the front again
        // before the picture is taken.
        FHost.Main->mdiArea->setActiveSubWindow(sw);
        sw->showMaximized();
    }
    showKind(f, "kvbig", "TABLE");
    const QString shot = qEnvironmentVariable("KV_SCREENSHOT_LIST");
    if (!shot.isEmpty()) {
        QVERIFY(FHost.Main->grab().save(shot));
    }

    // 詳細: back to the report everywhere; the selection made in the list style stays.
    showKind(f, "kvfix", "TABLE");
    // Selected on the tree widget after the last refill, since a refill would drop it, and while
    // the list style is still on.
    f->lstObject->topLevelItem(2)->setSelected(true);
    menuReport->trigger();
    QVERIFY(FHost.Main->ListStyleReport());
    for (TfrmObject *w : {f, g, h}) {
        QCOMPARE(w->lstObject->ViewStyle(), vsReport);
        // The inner view is gone in the report style, so lv must not be used from here on.
        QVERIFY(!w->lstObject->findChild<TkvListModeView *>());
    }
    QCOMPARE(host.SelectedRows(), QList<int>{2});
    // The five columns of the simple table list are back once the report style is on.
    QCOMPARE(headers(f->lstObject).size(), 5);
}

// The moc include that follows is needed because the Q_OBJECT class is defined in this source file
// and not in a header.
KV_TEST_MAIN(TestFObjectList)
#include "test_fobject_list.moc"
