// The column palette: one per connection window, the objects of a schema by kind, the columns of
// the chosen tables with types, comments and their own key marks, and the clipboard texts (names,
// SELECT, INSERT and UPDATE skeletons) for hostile names, each run on the server: the SELECT
// gives the rows of a hand-written query, INSERT and UPDATE change exactly the rows they should
// inside a transaction that is rolled back.
#include "ffield.h"
#include "ftablelist.h"
#include "kvbuilder_testutil.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvdialogs_testutil.h"
#include "kvevents.h"
#include "kvforms.h"
#include "kvreg.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_help.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_types.h"

#include <QAction>
#include <QClipboard>
#include <QFileInfo>
#include <QScopeGuard>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>
#include <QTest>

using TkvBindValues = QHash<QString, QString>;

namespace {

QStringList listNames(const TfrmField *w)
{
    return KvListWidgetTexts(w->lstTable);
}

// Replaces nothing by itself if a name is missing: the check fails and names the wanted tables. A
// failed QVERIFY2 returns from this helper only, so the calling test is marked failed but runs on.
void selectTables(TfrmField *w, const QStringList &Names)
{
    QVERIFY2(KvSelectListItems(w->lstTable, Names), qPrintable(Names.join(QLatin1Char(','))));
}

// Leaves exactly the given rows selected. An empty list leaves none, which is how the skeleton
// tests ask for "no column chosen". Captions are the shown ones, so with several tables selected
// they carry the table, as in "orders.id".
void selectColumns(TfrmField *w, const QStringList &Captions)
{
    w->lstColumn->clearSelection();
    for (const QString &c : Captions) {
        QTreeWidgetItem *item = KvListRow(w->lstColumn, c);
        QVERIFY2(item, qPrintable(c));
        item->setSelected(true);
    }
}

// Whether the column row shows the key mark (the main window's image of an index).
bool marked(TfrmField *w, const QString &Caption)
{
    // A caption that is not in the list counts as unmarked, the same as a row without the mark.
    const QTreeWidgetItem *item = KvListRow(w->lstColumn, Caption);
    if (!item)
        return false;
    // QIcon has no comparison of its own, so both icons are drawn at the same size and compared
    // pixel by pixel.
    const QImage mark = KvMainWindow()->ImageIcon(otIndex).pixmap(16, 16).toImage();
    // Two null images compare equal. Without the first test, a main window that gives no image
    // would make each row without an icon look marked.
    return !mark.isNull() && item->icon(0).pixmap(16, 16).toImage() == mark;
}

// A statement on one line without the blanks around commas (the formatter's layout aside).
QString flat(const QString &SQL)
{
    // simplified() turns line breaks and runs of blanks into one blank, then the blanks on both
    // sides of a comma go: "a ,\n  b" becomes "a , b", then "a, b", then "a,b". Blanks inside
    // quoted names are treated alike, so both sides of a comparison must go through here.
    QString t = SQL.simplified();
    t.replace(QStringLiteral(" ,"), QStringLiteral(","));
    t.replace(QStringLiteral(", "), QStringLiteral(","));
    return t;
}

// The error of a statement on the connection window's session; empty when it ran.
QString runError(TfrmObject *Form, const QString &SQL)
{
    // Only acceptance by the server matters here; whatever the statement returns is dropped. It
    // runs on the window's own session, so unqualified names resolve as they would for the user.
    try {
        Form->dbsMain->Exec(SQL);
        return QString();
    } catch (const EkvDBError &e) {
        return e.text();
    }
}

// Runs a skeleton with its bind variables given by name, inside a transaction that is rolled
// back; Check runs before the rollback. Returns the rows affected, or -1 (with the error) when
// the statement fails.
qint64 runSkeleton(TfrmObject *Form, const QString &SQL, const QHash<QString, QString> &Values,
                   const std::function<void()> &Check, QString *Error)
{
    TkvConnection *c = Form->dbsMain;
    // A transaction that is already open is used as it is instead of starting a second one. The
    // rollback at the end does not look at this flag, so it ends that transaction too.
    const bool wasOpen = c->InTransaction();
    if (!wasOpen)
        c->StartTransaction();
    // Stays -1 unless the statement ran, which keeps a failure apart from an UPDATE that ran and
    // matched no row (0).
    qint64 rows = -1;
    try {
        TkvQuery q;
        q.SetConnection(c);
        // Switched on before the text is set, because the loop below fills the parameters that the
        // text's :name marks give rise to.
        q.SetParamCreate(true);
        q.SetSQL(SQL);
        for (int i = 0; i < q.ParamCount(); ++i) {
            const QString name = q.Param(i).name;
            // A bind name the test did not foresee is thrown as a database error, so it takes the
            // same way out as a server error: Error says which name, the rows stay -1 and the
            // rollback still runs.
            if (!Values.contains(name))
                throw EkvDBError(QStringLiteral("no value for ") + name);
            q.Param(i).value = Values.value(name);
        }
        q.ExecSQL();
        // Taken before Check, so an EkvDBError raised by Check leaves the count in place and shows
        // in Error alone. Callers therefore compare both.
        rows = q.RowsAffected();
        Check();
    } catch (const EkvDBError &e) {
        if (Error)
            *Error = e.text();
    }
    // Stands after the catch so that it runs on both paths. After a failed statement PostgreSQL
    // refuses further ones until the transaction ends, so without this one failure would spoil the
    // queries that follow.
    c->Rollback();
    return rows;
}

} // namespace

// The database is made once and shared by the tests, while each test gets a fresh connection
// window from init(). A test that creates a table or view must therefore drop it again, or later
// tests that compare whole lists would see it.
class TestFField : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void kindsListed_data();
    void kindsListed();
    void columnsWithTypesAndKeys();
    void keyMarksPerTable();
    void columnFind();
    void copyNames_data();
    void copyNames();
    void copyNamesAskAliases_data();
    void copyNamesAskAliases();
    void copyThroughCommand();
    void selectSkeletonRuns_data();
    void selectSkeletonRuns();
    void selectAliasesCancelled();
    void insertSkeletonRuns_data();
    void insertSkeletonRuns();
    void updateSkeletonRuns_data();
    void updateSkeletonRuns();
    void oneTableCommands();
    void onePalettePerConnection();
    void opensOnGivenTable_data();
    void opensOnGivenTable();
    void givenNameBeforeItsCaseTwin();
    void reloadMessage();
    void readAgainAfterReconnect();
    void settingsKept();
    void helpKeyOpensThePage();
    void looksRight();

private:
    // Without arguments the palette opens on the logon schema. A second call in the same test
    // gives back the same palette, so earlier pointers stay good until the connection window
    // stops.
    TfrmField *open(const QString &Schema = QString(), const QString &Name = QString());
    // Lives from initTestCase() to cleanupTestCase(); the tests also use it as a second way to the
    // server, apart from the session of the connection window.
    std::unique_ptr<KvTestDatabase> FDb;
    // Started and stopped around each test. Form is the connection window the palette belongs to,
    // and stopping the host destroys the palette with it.
    KvWindowHost FHost;
};

void TestFField::initTestCase()
{
    KvSubInitialize();
    KvRegisterFieldWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("palette"));
    KV_REQUIRE_DB(*FDb);
    const QString fixture = KvBuilderFixture();
    QVERIFY(!fixture.isEmpty());
    // exec() gives the error text, empty on success, so a failing fixture shows the server's
    // message in the test log.
    QCOMPARE(FDb->exec(fixture), QString());
}

void TestFField::cleanupTestCase()
{
    // Undone in the reverse order of initTestCase(): the database goes while what
    // KvSubInitialize() set up is still there.
    FDb.reset();
    KvSubFinalize();
}

void TestFField::init()
{
    // Tests change Option.UseLowerName and do not set it back, so the defaults are restored here.
    // Tests that leave the option alone rely on the default, under which each copied name is
    // quoted.
    KvResetOptions();
    // The palette writes its settings when the connection window of the previous test stops.
    // Dropping them before the new window starts lets each test begin with the default size and
    // splitter. The pointer may be null, hence the guard.
    if (SettingsRegistry)
        SettingsRegistry->DeleteKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\FIELD"));
    // A known text on the clipboard keeps a copy that did nothing from passing on what an earlier
    // test left there.
    QApplication::clipboard()->setText(QStringLiteral("<untouched>"));
    FHost.Start(*FDb, QStringLiteral("bq"));
    QVERIFY(FHost.Form);
}

void TestFField::cleanup()
{
    FHost.Stop();
}

TfrmField *TestFField::open(const QString &Schema, const QString &Name)
{
    return TfrmField::ShowWindow(FHost.Form, Schema, Name);
}

void TestFField::kindsListed_data()
{
    QTest::addColumn<bool>("table");
    QTest::addColumn<bool>("view");
    QTest::addColumn<bool>("mview");
    QTest::addColumn<QStringList>("expected");
    // The order here is free, since kindsListed() sorts the names before it compares.
    const QStringList tables{"Mixed", "a.b", "lines", "orders", "parted", "parted_low", "select", "x\"y"};
    QTest::newRow("all kinds") << true << true << true << (tables + QStringList{"mv_total", "v_orders"});
    QTest::newRow("tables only") << true << false << false << tables;
    QTest::newRow("views only") << false << true << false << QStringList{"v_orders"};
    QTest::newRow("materialized views only") << false << false << true << QStringList{"mv_total"};
}

void TestFField::kindsListed()
{
    QFETCH(bool, table);
    QFETCH(bool, view);
    QFETCH(bool, mview);
    QFETCH(QStringList, expected);
    TfrmField *w = open();
    QCOMPARE(w->cmbOwner->currentText(), QStringLiteral("bq"));
    QVERIFY(w->btnMView->isVisible());
    // Plain PostgreSQL has no synonyms and no pg_synonym catalogue, so the button must be hidden
    // and the list query must not mention it, or the query would fail.
    QVERIFY(!w->btnSynonym->isVisible());
    QVERIFY(!w->TableListSQL().contains(QStringLiteral("pg_synonym")));
    w->btnTable->setChecked(table);
    w->btnView->setChecked(view);
    w->btnMView->setChecked(mview);
    // setChecked() does not emit triggered() as a click would, so the list is read explicitly once
    // all three buttons stand as wanted.
    w->LoadTableList();
    // Where "Mixed", "a.b" or "x\"y" fall depends on the collation, so the expected order is
    // computed rather than written down.
    const QStringList sorted = KvLocaleSorted(expected);
    QCOMPARE(listNames(w), sorted);
    for (int i = 0; i < w->lstTable->count(); ++i) {
        const QString n = w->lstTable->item(i)->text();
        // Each row carries its object kind as a number beside the name. Of the fixture's objects
        // only v_orders and mv_total are not tables.
        const int code = n == QLatin1String("v_orders") ? otView : n == QLatin1String("mv_total") ? otMView : otTable;
        QCOMPARE(w->lstTable->item(i)->data(Qt::UserRole).toInt(), code);
    }
    // The last kind down cannot be released.
    if (!table && !view) {
        // trigger() flips a checkable action before it reports the click. Still being checked
        // afterwards means the palette took the release back, and the list must not have been
        // emptied on the way.
        w->btnMView->trigger();
        QVERIFY(w->btnMView->isChecked());
        QCOMPARE(listNames(w), sorted);
    }
}

void TestFField::columnsWithTypesAndKeys()
{
    TfrmField *w = open(QString(), QStringLiteral("orders"));
    QCOMPARE(w->SelectedTables(), QStringList{"orders"});
    // With one table selected the captions are the bare column names, and they are not sorted by
    // name.
    QCOMPARE(KvListCaptions(w->lstColumn), (QStringList{"id", "Customer Name", "amount", "ordered"}));
    QStringList types;
    for (int i = 0; i < w->lstColumn->topLevelItemCount(); ++i)
        types << w->lstColumn->topLevelItem(i)->text(1);
    QCOMPARE(types, (QStringList{"integer", "text", "numeric(10,2)", "date"}));
    QVERIFY(marked(w, QStringLiteral("id")));
    QVERIFY(!marked(w, QStringLiteral("amount")));
    // The comment is the row's hint, and the palette's once the row is current.
    QCOMPARE(KvListRow(w->lstColumn, QStringLiteral("amount"))->toolTip(0), QStringLiteral("the total amount"));
    w->lstColumn->setCurrentItem(KvListRow(w->lstColumn, QStringLiteral("amount")));
    QCOMPARE(w->lstColumn->toolTip(), QStringLiteral("the total amount"));
    // A reserved word and a quote in names.
    selectTables(w, {QStringLiteral("select")});
    QCOMPARE(KvListCaptions(w->lstColumn), (QStringList{"from", "where"}));
    QVERIFY(marked(w, QStringLiteral("from")));
    selectTables(w, {QStringLiteral("x\"y")});
    // Captions show the name as it is, here q"c. Quotes are doubled only in the copied texts.
    QCOMPARE(KvListCaptions(w->lstColumn), QStringList{"q\"c"});
}

void TestFField::keyMarksPerTable()
{
    TfrmField *w = open();
    // Two tables: captions carry the table; "id" is a key of orders only, not of the view.
    selectTables(w, {QStringLiteral("orders"), QStringLiteral("v_orders"), QStringLiteral("a.b")});
    // The tables were chosen as orders, v_orders, a.b, but the columns follow the order of the
    // table list. "a.b.y.z" is column y.z of table a.b, so a caption cannot be split into table
    // and column at a dot.
    QCOMPARE(KvListCaptions(w->lstColumn),
             (QStringList{"a.b.x", "a.b.y.z", "orders.id", "orders.Customer Name", "orders.amount", "orders.ordered",
                          "v_orders.id", "v_orders.amount"}));
    QVERIFY(marked(w, QStringLiteral("orders.id")));
    QVERIFY(marked(w, QStringLiteral("a.b.x")));
    // PostgreSQL views have no primary key, so the view's id stays unmarked although orders.id, a
    // column of the same name, is marked in the same list.
    QVERIFY(!marked(w, QStringLiteral("v_orders.id")));
    QVERIFY(!marked(w, QStringLiteral("a.b.y.z")));
    // Composite key: both columns.
    selectTables(w, {QStringLiteral("lines")});
    QVERIFY(marked(w, QStringLiteral("order_id")));
    QVERIFY(marked(w, QStringLiteral("line_no")));
    QVERIFY(!marked(w, QStringLiteral("item")));
}

void TestFField::columnFind()
{
    TfrmField *w = open(QString(), QStringLiteral("orders"));
    // "NAME" is to find "Customer Name": the search ignores case and matches any part of the
    // caption.
    w->txtFindColumn->setText(QStringLiteral("NAME"));
    // The filter is applied on Enter, not while typing. One event object on the stack serves all
    // three sends, because sendEvent() does not take ownership as postEvent() would.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QVERIFY(QCoreApplication::sendEvent(w->txtFindColumn, &enter));
    QCOMPARE(KvListCaptions(w->lstColumn), QStringList{"Customer Name"});
    // Blanks alone count as no filter, so all four columns come back.
    w->txtFindColumn->setText(QStringLiteral("  "));
    QVERIFY(QCoreApplication::sendEvent(w->txtFindColumn, &enter));
    QCOMPARE(w->lstColumn->topLevelItemCount(), 4);
    // The table find field works the same way on the table list.
    w->txtFindTable->setText(QStringLiteral("ORD"));
    QVERIFY(QCoreApplication::sendEvent(w->txtFindTable, &enter));
    QCOMPARE(listNames(w), (QStringList{"orders", "v_orders"}));
    // Filtering the table list drops the selection, so no columns are shown even though orders,
    // selected before, is still listed.
    QCOMPARE(w->lstColumn->topLevelItemCount(), 0);
}

void TestFField::copyNames_data()
{
    QTest::addColumn<bool>("quoteAll");
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QString>("expected");
    QTest::newRow("tables, quote all") << true << QStringList{"a.b", "orders"} << QStringList{} << "\"a.b\",\"orders\"";
    // Quoted only where the server needs it: "Mixed" for its capital, "select" as a reserved word,
    // x"y for its quote, which is doubled inside. Plain orders stays bare.
    QTest::newRow("tables, as needed") << false << QStringList{"Mixed", "orders", "select", "x\"y"} << QStringList{}
                                       << "\"Mixed\",orders,\"select\",\"x\"\"y\"";
    QTest::newRow("two columns of one table") << false << QStringList{"orders"} << QStringList{"id", "amount"}
                                              << "id,amount";
    QTest::newRow("hostile columns") << false << QStringList{"orders"} << QStringList{"id", "Customer Name"}
                                     << "id,\"Customer Name\"";
    QTest::newRow("reserved columns") << false << QStringList{"select"} << QStringList{"from", "where"}
                                      << "\"from\",\"where\"";
    QTest::newRow("quote in column, quote all") << true << QStringList{"x\"y"} << QStringList{"q\"c"} << "\"q\"\"c\"";
}

void TestFField::copyNames()
{
    QFETCH(bool, quoteAll);
    QFETCH(QStringList, tables);
    QFETCH(QStringList, columns);
    QFETCH(QString, expected);
    // This option decides the quoting: true quotes each name, false only those that need it.
    Option.UseLowerName = quoteAll;
    TfrmField *w = open();
    selectTables(w, tables);
    selectColumns(w, columns);
    QString text;
    // The widget passed in decides whether table or column names are copied. The cast is needed
    // because the two list types have no common type the conditional operator would find by
    // itself.
    QWidget *source = columns.isEmpty() ? static_cast<QWidget *>(w->lstTable) : w->lstColumn;
    QVERIFY(w->CopyNamesText(source, text));
    QCOMPARE(text, expected);
    // Any other control copies nothing.
    QString other = QStringLiteral("kept");
    QVERIFY(!w->CopyNamesText(w->cmbOwner, other));
    QCOMPARE(other, QStringLiteral("kept"));
    // The copied names name real tables or columns (the session's search path is the schema).
    const QString check = columns.isEmpty() ? QString(QStringLiteral("SELECT 1 FROM ") + text.split(QLatin1Char(',')).first())
                                            : QStringLiteral("SELECT ") + text + QStringLiteral(" FROM ") +
                                                  KvQuoteNamePart(tables.first());
    // For tables only the first copied name is tried, cut off at the comma, which works because no
    // table name in the data contains one. For columns the whole text serves as the select list of
    // the one table.
    QCOMPARE(runError(FHost.Form, check), QString());
}

void TestFField::copyNamesAskAliases_data()
{
    QTest::addColumn<QStringList>("aliases");
    QTest::addColumn<QString>("expected");
    // The aliases are given in the order of the questions, a.b first. In "x.x" the first x is
    // therefore the alias of a.b and the second its column.
    QTest::newRow("x and y") << QStringList{"x", "y"} << "x.x,y.id";
    // An empty alias is a valid answer: the column is then written without any prefix.
    QTest::newRow("first left empty") << QStringList{"", "y"} << "x,y.id";
    QTest::newRow("blanks trimmed") << QStringList{" \tx\n", "y "} << "x.x,y.id";
    // "<default>" is a marker of this test only. The answer leaves the offered value alone, so the
    // table name itself becomes the prefix, quoted where needed.
    QTest::newRow("table names kept") << QStringList{"<default>", "<default>"} << "\"a.b\".x,orders.id";
}

void TestFField::copyNamesAskAliases()
{
    QFETCH(QStringList, aliases);
    QFETCH(QString, expected);
    Option.UseLowerName = false;
    TfrmField *w = open();
    // Chosen in the reverse of the list order, to show that the questions follow the list and not
    // the order of selection.
    selectTables(w, {QStringLiteral("orders"), QStringLiteral("a.b")});
    selectColumns(w, {QStringLiteral("orders.id"), QStringLiteral("a.b.x")});
    QStringList given;
    KvDialogAnswers answer;
    answer.edit = [&](TkvDialogRequest &r) {
        // One entry is added per question, so the size of given is the index of the question being
        // answered.
        if (aliases[given.size()] != QLatin1String("<default>"))
            r.Value = aliases[given.size()];
        // Trimmed as the palette is expected to do it, so that the FROM clause built below uses
        // the same alias as the copied text.
        given << r.Value.trimmed();
    };
    QString text;
    QVERIFY(w->CopyNamesText(w->lstColumn, text));
    QCOMPARE(text, expected);
    // Asked in list order, the table name offered.
    QStringList asked;
    // The request is kept as it was offered, before the answer changed its value, so the suggested
    // table name can be checked here.
    for (const TkvDialogRequest &r : answer.requests)
        asked << r.Caption + QLatin1Char('|') + r.Text + QLatin1Char('|') + r.Value;
    QCOMPARE(asked, (QStringList{"別名の指定|a.b の別名を指定して下さい。|a.b", "別名の指定|orders の別名を指定して下さい。|orders"}));
    // The text is a select list over the two tables under those aliases.
    const auto entry = [](const QString &Table, const QString &Alias) -> QString {
        return Table + (Alias.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(Alias));
    };
    // The tables are not joined, so the one row of a.b (x = 7) meets both orders (1 and 2), giving
    // "7|1" and "7|2". ORDER BY 2 fixes their order. With an empty first alias the bare x still
    // resolves, because orders has no column of that name.
    const QString sql = QStringLiteral("SELECT ") + text + QStringLiteral(" FROM ") + entry(QStringLiteral("bq.\"a.b\""), given[0]) +
                        QStringLiteral(", ") + entry(QStringLiteral("bq.orders"), given[1]) + QStringLiteral(" ORDER BY 2");
    QCOMPARE(KvQueryRows(FHost.Form, sql), (QStringList{"7|1", "7|2"}));
}

void TestFField::copyThroughCommand()
{
    TfrmField *w = open(QString(), QStringLiteral("orders"));
    // The copy command goes by the focused list, and focusWidget() can only be relied on once the
    // window is active.
    QVERIFY(QTest::qWaitForWindowActive(w));
    selectColumns(w, {QStringLiteral("id"), QStringLiteral("amount")});
    w->lstColumn->setFocus();
    QCOMPARE(QApplication::focusWidget(), w->lstColumn);
    w->mnuCopy->trigger();
    // Both names are quoted although neither needs it, because init() restored the default option.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("\"id\",\"amount\""));
    w->lstTable->setFocus();
    // click() from code does not move the focus to the button, so the table list is still the
    // source.
    w->btnCopy->click();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("\"orders\""));
    // The palette's copy key is the main window's.
    QCOMPARE(w->mnuCopy->shortcut(), QKeySequence(QStringLiteral("Ctrl+C")));
    // The key is expected to give the same text as the button did, so the clipboard is reset first
    // to tell the two apart.
    QApplication::clipboard()->setText(QStringLiteral("<untouched>"));
    QTest::keyClick(w->lstTable, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("\"orders\""));
}

void TestFField::selectSkeletonRuns_data()
{
    QTest::addColumn<bool>("quoteAll");
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("same");
    // The expected text leaves out the logon schema, while the hand-written query names it. Equal
    // rows then show that the short name reaches the same table.
    QTest::newRow("all columns, logon schema")
        << false << "bq" << "orders" << QStringList{} << "SELECT * FROM orders"
        << "SELECT * FROM bq.orders";
    QTest::newRow("chosen columns")
        << false << "bq" << "orders" << QStringList{"Customer Name", "amount"} << "SELECT \"Customer Name\", amount FROM orders"
        << "SELECT \"Customer Name\", amount FROM bq.orders";
    QTest::newRow("dot in table")
        << false << "bq" << "a.b" << QStringList{"y.z"} << "SELECT \"y.z\" FROM \"a.b\""
        << "SELECT \"y.z\" FROM bq.\"a.b\"";
    // The columns are chosen as "d e", then c, but the text lists them as the palette does, c
    // first. A schema other than the logon one is always written out in these rows.
    QTest::newRow("dot in schema and table")
        << false << "my.schema" << "t.1" << QStringList{"d e", "c"} << "SELECT c, \"d e\" FROM \"my.schema\".\"t.1\""
        << "SELECT c, \"d e\" FROM \"my.schema\".\"t.1\"";
    QTest::newRow("other schema, quote all")
        << true << "my.schema" << "t.1" << QStringList{} << "SELECT * FROM \"my.schema\".\"t.1\""
        << "SELECT * FROM \"my.schema\".\"t.1\"";
    QTest::newRow("reserved words")
        << false << "bq" << "select" << QStringList{"from"} << "SELECT \"from\" FROM \"select\""
        << "SELECT \"from\" FROM bq.\"select\"";
}

void TestFField::selectSkeletonRuns()
{
    QFETCH(bool, quoteAll);
    QFETCH(QString, schema);
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    QFETCH(QString, expected);
    QFETCH(QString, same);
    Option.UseLowerName = quoteAll;
    TfrmField *w = open(schema, table);
    QCOMPARE(w->cmbOwner->currentText(), schema);
    QCOMPARE(w->SelectedTables(), QStringList{table});
    selectColumns(w, columns);
    w->mnuCopySelect->trigger();
    const QString text = QApplication::clipboard()->text();
    QCOMPARE(flat(text), flat(expected));
    // The copied text itself is run, not its flattened form, so the layout the formatter gave it
    // is tried on the server as well.
    const QStringList rows = KvQueryRows(FHost.Form, text);
    QCOMPARE(rows, KvQueryRows(FHost.Form, same));
    // Two empty results would be equal without proving anything, so rows are demanded of each
    // table but "select".
    QVERIFY(!rows.isEmpty() || table == QLatin1String("select"));
}

void TestFField::selectAliasesCancelled()
{
    TfrmField *w = open();
    selectTables(w, {QStringLiteral("orders"), QStringLiteral("lines")});
    selectColumns(w, {QStringLiteral("orders.id"), QStringLiteral("lines.item")});
    // Two tables under aliases: the text joins nothing, it is a starting point that runs.
    {
        KvDialogAnswers answer;
        // Answers are used in the order of the questions: lines comes before orders in the list,
        // so it gets "l".
        answer.inputs = QStringList{QStringLiteral("l"), QStringLiteral("o")};
        w->mnuCopySelect->trigger();
        QCOMPARE(answer.texts.size(), 2); // once per table, not again for the column list
    }
    const QString text = QApplication::clipboard()->text();
    // Under the default option the aliases are quoted like all other names, both in the select
    // list and in FROM.
    QCOMPARE(flat(text), flat(QStringLiteral("SELECT \"l\".\"item\", \"o\".\"id\" FROM \"lines\" \"l\", \"orders\" \"o\"")));
    QCOMPARE(KvQueryRows(FHost.Form, text), KvQueryRows(FHost.Form, QStringLiteral("SELECT l.item, o.id FROM bq.lines l, bq.orders o")));
    // Cancelling a question copies nothing.
    QApplication::clipboard()->setText(QStringLiteral("<untouched>"));
    {
        // Each question is answered with Cancel while this object lives. The block above ends the
        // earlier answers first, so the two do not overlap.
        KvDialogAnswers cancel(IDCANCEL);
        w->mnuCopySelect->trigger();
        w->lstColumn->setFocus();
        QString t = QStringLiteral("kept");
        // A cancelled copy returns false and leaves the caller's text as it was, the same as for a
        // control that is no source.
        QVERIFY(!w->CopyNamesText(w->lstColumn, t));
        QCOMPARE(t, QStringLiteral("kept"));
    }
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("<untouched>"));
}

void TestFField::insertSkeletonRuns_data()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("check");
    // Characters that cannot stand in a bind name become underscores while the case is kept:
    // "Customer Name" gives :Customer_Name, and further down y.z gives :y_z. names holds these
    // bind names, in the order of values.
    QTest::newRow("chosen columns")
        << "bq" << "orders" << QStringList{"id", "Customer Name"}
        << "INSERT INTO orders (id, \"Customer Name\") VALUES (:id, :Customer_Name)" << QStringList{"id", "Customer_Name"}
        << QStringList{"10", "Zed"} << "SELECT \"Customer Name\" FROM bq.orders WHERE id = 10";
    QTest::newRow("every column when none chosen")
        << "bq" << "a.b" << QStringList{}
        << "INSERT INTO \"a.b\" (x, \"y.z\") VALUES (:x, :y_z)" << QStringList{"x", "y_z"}
        << QStringList{"8", "eight"} << "SELECT \"y.z\" FROM bq.\"a.b\" WHERE x = 8";
    QTest::newRow("other schema")
        << "my.schema" << "t.1" << QStringList{"c", "d e"}
        << "INSERT INTO \"my.schema\".\"t.1\" (c, \"d e\") VALUES (:c, :d_e)" << QStringList{"c", "d_e"}
        << QStringList{"2", "two"} << "SELECT \"d e\" FROM \"my.schema\".\"t.1\" WHERE c = 2";
    // Reserved words need quotes as column names but not as bind names, hence "from" beside :from.
    QTest::newRow("quote and reserved")
        << "bq" << "select" << QStringList{"from", "where"}
        << "INSERT INTO \"select\" (\"from\", \"where\") VALUES (:from, :where)" << QStringList{"from", "where"}
        << QStringList{"5", "w"} << "SELECT \"where\" FROM bq.\"select\" WHERE \"from\" = 5";
}

void TestFField::insertSkeletonRuns()
{
    QFETCH(QString, schema);
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    QFETCH(QString, expected);
    QFETCH(QStringList, names);
    QFETCH(QStringList, values);
    QFETCH(QString, check);
    Option.UseLowerName = false;
    TfrmField *w = open(schema, table);
    selectColumns(w, columns);
    QVERIFY(w->mnuCopyInsert->isEnabled());
    w->mnuCopyInsert->trigger();
    const QString text = QApplication::clipboard()->text();
    QCOMPARE(flat(text), flat(expected));
    QHash<QString, QString> given;
    for (int i = 0; i < names.size(); ++i)
        given.insert(names[i], values[i]);
    QString error, seen;
    // Check runs while the new row is still uncommitted. It can see the row because it queries
    // through the same connection window.
    const qint64 rows = runSkeleton(FHost.Form, text, given, [&] { seen = KvQueryRows(FHost.Form, check).join(QLatin1Char(';')); }, &error);
    QCOMPARE(error, QString());
    QCOMPARE(rows, qint64(1));
    // Each check query selects the column that got the last of the values, so that value must come
    // back unchanged.
    QCOMPARE(seen, values.last());
    // Rolled back: the row is gone again.
    QCOMPARE(KvQueryRows(FHost.Form, check), QStringList{});
}

void TestFField::updateSkeletonRuns_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<TkvBindValues>("values");
    QTest::addColumn<qint64>("rows");
    // The table's key, not the chosen columns, makes the WHERE clause, so id has to be bound
    // although only amount was chosen.
    QTest::newRow("one column by key")
        << "orders" << QStringList{"amount"} << "UPDATE orders SET amount = :amount WHERE id = :id"
        << TkvBindValues{{"amount", "99"}, {"id", "2"}} << qint64(1);
    // Both key columns must appear in the filter. No line has this pair of values, so 0 is
    // expected: the statement ran but matched nothing, where a failure would give -1.
    QTest::newRow("composite key")
        << "lines" << QStringList{"item"} << "UPDATE lines SET item = :item WHERE line_no = :line_no AND order_id = :order_id"
        << TkvBindValues{{"item", "x"}, {"line_no", "1"}, {"order_id", "1"}} << qint64(0);
    QTest::newRow("dot names")
        << "a.b" << QStringList{"y.z"} << "UPDATE \"a.b\" SET \"y.z\" = :y_z WHERE x = :x"
        << TkvBindValues{{"y_z", "changed"}, {"x", "7"}} << qint64(1);
    // Without a filter an UPDATE counts each row of the table, so 0 means that Mixed is empty. The
    // bare NAME is folded to name by the server, while "Id" needs its quotes to keep the capital.
    QTest::newRow("no key: every listed column, no row filter")
        << "Mixed" << QStringList{} << "UPDATE \"Mixed\" SET \"Id\" = :Id, NAME = :name"
        << TkvBindValues{{"Id", "1"}, {"name", "n"}} << qint64(0);
}

void TestFField::updateSkeletonRuns()
{
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    QFETCH(QString, expected);
    // The type alias is needed here: the comma in QHash<QString, QString> would split the
    // arguments of the macro.
    QFETCH(TkvBindValues, values);
    QFETCH(qint64, rows);
    Option.UseLowerName = false;
    TfrmField *w = open(QString(), table);
    selectColumns(w, columns);
    QVERIFY(w->mnuCopyUpdate->isEnabled());
    w->mnuCopyUpdate->trigger();
    const QString text = QApplication::clipboard()->text();
    QCOMPARE(flat(text), flat(expected));
    // Taken before the run and compared after it, to show that the rollback restored orders. For
    // the rows on other tables it shows that orders was not touched.
    const QStringList before = KvQueryRows(FHost.Form, QStringLiteral("SELECT * FROM bq.orders ORDER BY id"));
    QString error;
    QCOMPARE(runSkeleton(FHost.Form, text, values, [] {}, &error), rows);
    QCOMPARE(error, QString());
    QCOMPARE(KvQueryRows(FHost.Form, QStringLiteral("SELECT * FROM bq.orders ORDER BY id")), before);
}

void TestFField::oneTableCommands()
{
    TfrmField *w = open(QString(), QStringLiteral("orders"));
    QVERIFY(w->mnuCopyInsert->isEnabled());
    QVERIFY(w->mnuCopyUpdate->isEnabled());
    selectTables(w, {QStringLiteral("orders"), QStringLiteral("lines")});
    QVERIFY(!w->mnuCopyInsert->isEnabled());
    QVERIFY(!w->mnuCopyUpdate->isEnabled());
    QString text = QStringLiteral("kept");
    // The functions refuse by themselves too, not only through the disabled menu items, and leave
    // the text alone.
    QVERIFY(!w->InsertText(text));
    QVERIFY(!w->UpdateText(text));
    QCOMPARE(text, QStringLiteral("kept"));
    selectTables(w, {QStringLiteral("lines")});
    QVERIFY(w->mnuCopyInsert->isEnabled());
}

void TestFField::onePalettePerConnection()
{
    TkvWindowArgs args;
    // Names in capitals, as a command may pass them, must still find the lower case schema and
    // table.
    args.Schema = QStringLiteral("BQ");
    args.Name = QStringLiteral("ORDERS");
    QVERIFY(KvHasWindowCommand(QStringLiteral("actViewField")));
    QVERIFY(KvRunWindowCommand(QStringLiteral("actViewField"), FHost.Form, args));
    auto *w = qobject_cast<TfrmField *>(FHost.Form->FieldWindow.data());
    QVERIFY(w);
    QVERIFY(w->isVisible());
    QVERIFY(w->windowTitle().startsWith(QStringLiteral("表・列 - bq @ ") + FDb->name() + QStringLiteral(" / ")));
    QCOMPARE(w->SelectedTables(), QStringList{"orders"});
    QCOMPARE(w->lstColumn->topLevelItemCount(), 4);
    // Closing hides it; the next call shows the same palette with its lists read again.
    w->close();
    QVERIFY(!w->isVisible());
    // Created while the palette is hidden, so it can only appear in the list if showing the
    // palette reads the lists again.
    FHost.Form->ExecuteSQL(QStringLiteral("CREATE TABLE bq.later (l integer)"));
    QCOMPARE(open(), w);
    QVERIFY(w->isVisible());
    QVERIFY(listNames(w).contains(QStringLiteral("later")));
    // The database outlives this test, and kindsListed() compares the whole list of tables.
    FHost.Form->ExecuteSQL(QStringLiteral("DROP TABLE bq.later"));
    // It goes with its connection window.
    QPointer<TfrmField> gone(w);
    // A QPointer becomes null when its object is destroyed, so the check below does not touch a
    // deleted palette.
    FHost.Stop();
    QVERIFY(gone.isNull());
    // Started again so that cleanup() meets a running host, as it does after the other tests.
    FHost.Start(*FDb, QStringLiteral("bq"));
}

// The palette opens on the table given (looked for in the schema given, in public, then in the
// logon schema); when there is none, on the list's first row. Either way the row the list stands
// on is selected and its columns are shown, also once the palette has the focus.
void TestFField::opensOnGivenTable_data()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shownSchema");
    QTest::addColumn<QStringList>("selected"); // empty: the first row
    QTest::newRow("upper case names") << "MY.SCHEMA" << "T.1" << "my.schema" << QStringList{"t.1"};
    QTest::newRow("found in public") << "bq" << "PUB_ONLY" << "public" << QStringList{"pub_only"};
    // The name exists nowhere, so the palette falls back to the logon schema and not to the schema
    // that was given.
    QTest::newRow("found nowhere") << "my.schema" << "nothing" << "bq" << QStringList{};
    QTest::newRow("unknown schema") << "nope" << "lines" << "bq" << QStringList{"lines"};
    QTest::newRow("no name") << "bq" << "" << "bq" << QStringList{};
}

void TestFField::opensOnGivenTable()
{
    QFETCH(QString, schema);
    QFETCH(QString, name);
    QFETCH(QString, shownSchema);
    QFETCH(QStringList, selected);
    TfrmField *w = open(schema, name);
    QCOMPARE(w->cmbOwner->currentText(), shownSchema);
    // The first row depends on how the list is sorted, so its name is read from the opened
    // palette.
    if (selected.isEmpty()) {
        QVERIFY(w->lstTable->count() > 1);
        selected << w->lstTable->item(0)->text();
    }
    QCOMPARE(w->SelectedTables(), selected);
    QVERIFY(w->lstColumn->topLevelItemCount() > 0);
    // Gaining the focus can make a list set a current row of its own. The selection is therefore
    // compared again afterwards, and the wait is there because activation arrives through the
    // event loop.
    QApplication::setActiveWindow(w);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->lstTable));
    QVERIFY(w->lstTable->currentItem());
    QCOMPARE(w->lstTable->currentItem()->text(), selected.first());
    QCOMPARE(w->SelectedTables(), selected);
}

// A name given as it is spelt finds that very table, not the one beside it that differs in case
// only; a name in capitals (a bare name from the editor) still finds a table whatever its case.
void TestFField::givenNameBeforeItsCaseTwin()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE bq.mixed (lower_one int)")), QString());
    // A failed QCOMPARE or QVERIFY returns from the test at once. Dropping the table in a
    // destructor removes it on that path too, so it cannot turn up in the lists of later tests.
    struct Drop {
        KvTestDatabase *Db;
        ~Drop() { Db->exec(QStringLiteral("DROP TABLE IF EXISTS bq.mixed")); }
    } drop{FDb.get()};
    TfrmField *w = open(QStringLiteral("bq"), QStringLiteral("mixed"));
    QCOMPARE(w->SelectedTables(), QStringList{"mixed"});
    QVERIFY(KvListRow(w->lstColumn, QStringLiteral("lower_one")));
    // With mixed and Mixed side by side only an exact comparison can tell them apart. LINES below
    // has no exact match, so there the search that ignores case has to find lines.
    w = open(QStringLiteral("bq"), QStringLiteral("Mixed"));
    QCOMPARE(w->SelectedTables(), QStringList{"Mixed"});
    w = open(QStringLiteral("BQ"), QStringLiteral("LINES"));
    QCOMPARE(w->SelectedTables(), QStringList{"lines"});
}

void TestFField::reloadMessage()
{
    TfrmField *w = open();
    QVERIFY(!listNames(w).contains(QStringLiteral("fresh")));
    FHost.Form->ExecuteSQL(QStringLiteral("CREATE VIEW bq.fresh AS SELECT 1 AS one"));
    // The message is sent, not posted, so the list can be checked on the next line without
    // waiting.
    QVERIFY(KvSendMessage(w, KV_WM_RELOAD));
    QVERIFY(listNames(w).contains(QStringLiteral("fresh")));
    FHost.Form->ExecuteSQL(QStringLiteral("DROP VIEW bq.fresh"));
}

// The session is lost while the palette shows a table's columns; the user chooses another table
// (which cannot be read), then connects again: the palette reads the chosen table's columns by
// itself.
void TestFField::readAgainAfterReconnect()
{
    KvDialogAnswers answers(IDNO); // the loss is told; the reconnect is the test's own
    TfrmField *w = open(QString(), QStringLiteral("orders"));
    QCOMPARE(KvListCaptions(w->lstColumn), (QStringList{"id", "Customer Name", "amount", "ordered"}));
    // MYSID is the process id of the window's server session; it is used to end that session from
    // the separate connection of FDb.
    const int pid = FHost.Form->MYSID;
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)), QStringLiteral("t"));
    // pg_terminate_backend() only sends a signal and returns. Without waiting for the process to
    // disappear, the selection below could still be served by the old session.
    QTRY_COMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(pid)),
                 QStringLiteral("0"));
    // The selection changes although the columns cannot be read, so the list must be empty instead
    // of keeping those of orders.
    selectTables(w, {QStringLiteral("select")});
    QCOMPARE(KvListCaptions(w->lstColumn), QStringList());
    QVERIFY2(answers.shown(QStringLiteral("データベースとの接続が切断され")), qPrintable(answers.texts.join(QLatin1Char('|'))));
    FHost.Form->Reconnect();
    // Nothing selects or reloads here: the selection made while disconnected has to survive, and
    // its columns must come from the reconnect alone.
    QCOMPARE(w->SelectedTables(), QStringList{"select"});
    QCOMPARE(KvListCaptions(w->lstColumn), (QStringList{"from", "where"}));
    QVERIFY(listNames(w).contains(QStringLiteral("orders")));
}

void TestFField::settingsKept()
{
    TfrmField *w = open();
    w->resize(600, 380);
    w->spl1->setSizes({150, 450});
    FHost.Stop(); // the palette goes with its connection window and writes its settings
    FHost.Start(*FDb, QStringLiteral("bq"));
    w = open();
    QCOMPARE(w->size(), QSize(600, 380));
    // Only the first pane is compared, because the handle takes part of the width and the second
    // pane gets what is left.
    QCOMPARE(w->spl1->sizes().value(0), 150);
}

void TestFField::helpKeyOpensThePage()
{
    KvHelpCapture help(true);
    // The main window's help command serves the palette; it reads whether help is installed
    // when it starts.
    FHost.Stop();
    FHost.Start(*FDb, QStringLiteral("bq"));
    // The main window has to finish becoming active first, or its late activation could take the
    // focus back from the palette.
    QVERIFY(QTest::qWaitForWindowActive(FHost.Main.get()));
    TfrmField *w = open();
    QApplication::setActiveWindow(w);
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(w));
    // The key is pressed in a list inside the palette, so it must reach the main window's command
    // from there and open the page exactly once.
    QTest::keyClick(w->lstTable, Qt::Key_F1);
    QCOMPARE(help.Opened.size(), 1);
    QCOMPARE(help.Opened.first().fileName(), QStringLiteral("sqltools.html"));
    QCOMPARE(help.Opened.first().fragment(), QStringLiteral("field"));
}

void TestFField::looksRight()
{
    TfrmField *w = open(QString(), QStringLiteral("orders"));
    w->resize(560, 360);
    selectColumns(w, {QStringLiteral("id"), QStringLiteral("amount")});
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // The picture is left for a person to look at. The test itself checks only that the window
    // appeared and the file was written.
    QVERIFY(w->grab().save(QStringLiteral("/tmp/kv_field.png")));
}

// The moc output is included below because the Q_OBJECT class is declared in this source and not
// in a header.
KV_TEST_MAIN(TestFField)
#include "test_ffield.moc"
