// The query builder's table chooser: the objects of one schema by kind and find text, the kind
// toggles that keep one main kind down, the names handed back (schema and name apart, quoted
// part by part so that every one names its object on the server), cancelling, the reload
// message and the settings kept between uses.
#include "ftablelist.h"
#include "kvbuilder_testutil.h"
#include "kvevents.h"
#include "kvreg.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_types.h"

#include <QAction>
#include <QListWidget>
#include <QTest>

namespace {

// The texts of the list's rows from top to bottom, so a comparison with a QStringList checks the
// order as well as the names.
QStringList listNames(const TfrmTableList *w)
{
    return KvListWidgetTexts(w->lstTable);
}

// Selects rows by their text. A name that is not in the list makes the check fail with the wanted
// names as its message. QVERIFY2 returns from this helper, not from the test that called it.
void selectNames(TfrmTableList *w, const QStringList &Names)
{
    QVERIFY2(KvSelectListItems(w->lstTable, Names), qPrintable(Names.join(QLatin1Char(','))));
}

} // namespace

// The database with its fixture is shared by the whole run, while the main window and its
// connection are started afresh for each test by init(). A test that creates an object in schema
// bq has to drop it again: findText counts exactly ten objects there, and kindsListed compares the
// complete list. Each test builds its own TfrmTableList or opens one through ShowWindow.
class TestFTableList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void kindsListed_data();
    void kindsListed();
    void findText_data();
    void findText();
    void mainKindStaysDown();
    void noSynonymsOnPostgreSQL();
    void schemaChoiceReloads();
    void chosenNamesNameTheirObjects_data();
    void chosenNamesNameTheirObjects();
    void okReturnsSelectionInListOrder();
    void exitLeavesListAlone();
    void reloadMessage();
    void settingsKept();
    void looksRight();

private:
    // Made in initTestCase and released in cleanupTestCase before KvSubFinalize, so it spans the
    // whole run.
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
};

// Loads the builder fixture once. exec() has to answer an empty string for the setup to count as
// done; another text shows up in the failure message.
void TestFTableList::initTestCase()
{
    KvSubInitialize();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("tablelist"));
    KV_REQUIRE_DB(*FDb);
    const QString fixture = KvBuilderFixture();
    QVERIFY(!fixture.isEmpty());
    QCOMPARE(FDb->exec(fixture), QString());
}

void TestFTableList::cleanupTestCase()
{
    FDb.reset();
    KvSubFinalize();
}

void TestFTableList::init()
{
    KvResetOptions();
    // The window keeps its size and toggles under this key, as settingsKept shows. Without the
    // deletion, a test that left the table toggle up, such as mainKindStaysDown, would change what
    // the next window lists.
    if (SettingsRegistry)
        SettingsRegistry->DeleteKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\TABLELIST"));
    // Starts the form in schema bq. The window takes its first schema from there, which
    // kindsListed checks on cmbSchema, and the tests that don't choose a schema rely on it.
    FHost.Start(*FDb, QStringLiteral("bq"));
    QVERIFY(FHost.Form);
}

void TestFTableList::cleanup()
{
    FHost.Stop();
}

void TestFTableList::kindsListed_data()
{
    QTest::addColumn<bool>("table");
    QTest::addColumn<bool>("view");
    QTest::addColumn<bool>("mview");
    QTest::addColumn<QStringList>("expected");
    // Eight tables; with mv_total and v_orders they make the ten rows that findText counts. An
    // object added to schema bq in the fixture has to be added here and to that count.
    const QStringList tables{"Mixed", "a.b", "lines", "orders", "parted", "parted_low", "select", "x\"y"};
    QTest::newRow("all kinds") << true << true << true << (tables + QStringList{"mv_total", "v_orders"});
    QTest::newRow("tables only") << true << false << false << tables;
    QTest::newRow("views only") << false << true << false << QStringList{"v_orders"};
    QTest::newRow("views and materialized views") << false << true << true << QStringList{"mv_total", "v_orders"};
}

void TestFTableList::kindsListed()
{
    QFETCH(bool, table);
    QFETCH(bool, view);
    QFETCH(bool, mview);
    QFETCH(QStringList, expected);
    TfrmTableList w(FHost.Form);
    QCOMPARE(w.cmbSchema->currentText(), QStringLiteral("bq"));
    QVERIFY(w.btnMView->isVisible());
    QVERIFY(w.btnMView->isChecked());
    // QAction::setChecked does not emit triggered, so the test sets the three toggles first and
    // then reads the list itself with LoadTableList. The path of a user's click, through
    // trigger(), is covered by mainKindStaysDown.
    w.btnTable->setChecked(table);
    w.btnView->setChecked(view);
    w.btnMView->setChecked(mview);
    w.LoadTableList();
    QStringList names = listNames(&w);
    // The list's own order: the names as the user's locale sorts them.
    QCOMPARE(names, KvLocaleSorted(expected));
    // Each row carries its kind's code and icon.
    for (int i = 0; i < w.lstTable->count(); ++i) {
        const QListWidgetItem *item = w.lstTable->item(i);
        const int code = item->data(Qt::UserRole).toInt();
        // Names other than the two views count as tables, so a further view in the fixture needs
        // its own case here.
        const int wanted = item->text() == QLatin1String("v_orders")   ? otView
                           : item->text() == QLatin1String("mv_total") ? otMView
                                                                       : otTable;
        QCOMPARE(code, wanted);
    }
}

void TestFTableList::findText_data()
{
    QTest::addColumn<QString>("find");
    QTest::addColumn<QStringList>("expected");
    // The find text matches anywhere in a name, not just at its start: "ORD" finds "orders" and
    // also "v_orders", where it stands in the middle.
    QTest::newRow("capitals match lower case") << "ORD" << QStringList{"orders", "v_orders"};
    QTest::newRow("lower case matches capitals") << "mix" << QStringList{"Mixed"};
    QTest::newRow("dot is plain text") << "a.b" << QStringList{"a.b"};
    QTest::newRow("quote is plain text") << "\"" << QStringList{"x\"y"};
    // The empty list here is not compared. findText sees that the trimmed text is empty and
    // expects the full count of ten rows instead.
    QTest::newRow("blanks only show all") << "   " << QStringList{};
    QTest::newRow("nothing matches") << "zzz" << QStringList{};
}

void TestFTableList::findText()
{
    QFETCH(QString, find);
    QFETCH(QStringList, expected);
    TfrmTableList w(FHost.Form);
    const int all = w.lstTable->count();
    QCOMPARE(all, 10);
    w.txtFindTable->setText(find);
    // Enter in the find field reads the list again (and goes no further).
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent delivers the key at once and returns whether it was handled, so the list has been
    // read again by the next line and the window needs neither focus nor to be shown.
    QVERIFY(QCoreApplication::sendEvent(w.txtFindTable, &enter));
    if (find.trimmed().isEmpty())
        QCOMPARE(w.lstTable->count(), all);
    else
        QCOMPARE(listNames(&w), expected);
}

// Goes through trigger(), the way a click does, and starts with the three kinds down because
// init() removed the saved settings. The steps build on one another: the table toggle can be
// released only after the view toggle is down again.
void TestFTableList::mainKindStaysDown()
{
    TfrmTableList w(FHost.Form);
    // Views off: tables stay.
    w.btnView->trigger();
    QVERIFY(!w.btnView->isChecked());
    QVERIFY(w.btnTable->isChecked());
    QVERIFY(!listNames(&w).contains(QStringLiteral("v_orders")));
    // Releasing the table toggle while the view toggle is up presses it again at once.
    w.btnTable->trigger();
    QVERIFY(w.btnTable->isChecked());
    QVERIFY(listNames(&w).contains(QStringLiteral("orders")));
    // With views down again, tables can go.
    w.btnView->trigger();
    w.btnTable->trigger();
    QVERIFY(!w.btnTable->isChecked());
    // Materialized views have a toggle of their own that the earlier steps did not touch, so
    // mv_total is still listed beside the view.
    QCOMPARE(listNames(&w), (QStringList{"mv_total", "v_orders"}));
    // Materialized views off leaves the views.
    w.btnMView->trigger();
    QCOMPARE(listNames(&w), QStringList{"v_orders"});
}

// The synonym part of the window depends on the form's g_bPostgresPlus. With that flag false the
// toggle is neither visible nor checked, and the list's SQL has no UNION branch and no mention of
// pg_synonym.
void TestFTableList::noSynonymsOnPostgreSQL()
{
    TfrmTableList w(FHost.Form);
    QVERIFY(!FHost.Form->g_bPostgresPlus);
    QVERIFY(!w.btnSynonym->isVisible());
    QVERIFY(!w.btnSynonym->isChecked());
    QVERIFY(!w.TableListSQL().contains(QStringLiteral("UNION")));
    QVERIFY(!w.TableListSQL().contains(QStringLiteral("pg_synonym")));
    // Partitioned tables are tables on this server.
    QVERIFY(w.TableListSQL().contains(QStringLiteral("'p'")));
}

void TestFTableList::schemaChoiceReloads()
{
    TfrmTableList w(FHost.Form);
    // Looks for the entries first: on a QComboBox that is not editable, setCurrentText does
    // nothing when the text is not among the items. "my.schema" holds a period, so it also shows
    // that a schema name is taken as a whole.
    QVERIFY(w.cmbSchema->findText(QStringLiteral("my.schema")) >= 0);
    QVERIFY(w.cmbSchema->findText(QStringLiteral("pg_catalog")) >= 0);
    w.cmbSchema->setCurrentText(QStringLiteral("my.schema"));
    // LoadTableList is not called here; choosing the schema has to bring the new list by itself.
    QCOMPARE(listNames(&w), (QStringList{"plain", "t.1"}));
    w.cmbSchema->setCurrentText(QStringLiteral("public"));
    QCOMPARE(listNames(&w), QStringList{"pub_only"});
}

void TestFTableList::chosenNamesNameTheirObjects_data()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("quoted");
    // The row count of the object. A zero proves as much as another number, since PostgreSQL
    // reports an error for a relation name that it cannot find.
    QTest::addColumn<int>("rows");
    QTest::newRow("plain") << "bq" << "orders" << "\"bq\".\"orders\"" << 2;
    QTest::newRow("dot in name") << "bq" << "a.b" << "\"bq\".\"a.b\"" << 1;
    QTest::newRow("dot in both") << "my.schema" << "t.1" << "\"my.schema\".\"t.1\"" << 1;
    // A quote inside a part is doubled and the part then enclosed: x"y becomes "x""y".
    QTest::newRow("quote in name") << "bq" << "x\"y" << "\"bq\".\"x\"\"y\"" << 0;
    QTest::newRow("reserved word") << "bq" << "select" << "\"bq\".\"select\"" << 0;
    QTest::newRow("capitals") << "bq" << "Mixed" << "\"bq\".\"Mixed\"" << 0;
    QTest::newRow("materialized view") << "bq" << "mv_total" << "\"bq\".\"mv_total\"" << 1;
}

void TestFTableList::chosenNamesNameTheirObjects()
{
    QFETCH(QString, schema);
    QFETCH(QString, name);
    QFETCH(QString, quoted);
    QFETCH(int, rows);
    TfrmTableList w(FHost.Form);
    w.cmbSchema->setCurrentText(schema);
    selectNames(&w, {name});
    const QList<TkvChosenTable> chosen = w.SelectedTables();
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen[0].Schema, schema);
    QCOMPARE(chosen[0].Name, name);
    // The default option quotes every part.
    QCOMPARE(chosen[0].QuotedName(), quoted);
    // Runs the quoted name on the server as the FROM item, so the quoting is checked by
    // PostgreSQL's own parser and not just against the text in the data row.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM ") + chosen[0].QuotedName()), QString::number(rows));
    // Without the quote-all option each part is quoted where it needs it, and still names it.
    Option.UseLowerName = false;
    // The option is global and stays off from here on; init() calls KvResetOptions before the next
    // test.
    const QString bare = chosen[0].QuotedName();
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM ") + bare), QString::number(rows));
    // A row count alone could come from another object with as many rows. The cast to regclass
    // reads the bare name as SQL does, folding unquoted capitals, and the oid must equal that of
    // the pg_class row found by the exact schema and name. An unquoted Mixed, for example, would
    // look for "mixed".
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT %1::regclass::oid = (SELECT c.oid FROM pg_class c JOIN pg_namespace n "
                                        "ON n.oid = c.relnamespace WHERE n.nspname = %2 AND c.relname = %3)")
                             .arg(QuoteLiteral(bare), QuoteLiteral(schema), QuoteLiteral(name))),
             QStringLiteral("t"));
}

void TestFTableList::okReturnsSelectionInListOrder()
{
    // An entry that is already in the caller's list. It has to stay first, because ShowWindow
    // appends the chosen names and does not replace the list.
    QList<TkvChosenTable> list{{QStringLiteral("keep"), QStringLiteral("me"), otTable}};
    bool seen = false;
    // Registered before ShowWindow, which returns only after the window is closed; the callback
    // plays the user while it is open. The flag proves that the callback really ran.
    KvOnModal<TfrmTableList>([&seen](TfrmTableList *w) {
        seen = true;
        QCOMPARE(TfrmTableList::Current(), w);
        QVERIFY(w->windowTitle().startsWith(QStringLiteral("表の選択 - ")));
        QVERIFY(w->windowTitle().contains(QStringLiteral(" @ ")));
        // Picked in the opposite order: the list's order holds.
        selectNames(w, {QStringLiteral("v_orders"), QStringLiteral("a.b")});
        w->btnOk->trigger();
    });
    QVERIFY(TfrmTableList::ShowWindow(FHost.Form, list));
    QVERIFY(seen);
    QCOMPARE(list.size(), 3);
    QCOMPARE(list[0].Name, QStringLiteral("me"));
    // The whole value is compared, with the kind code: otTable for a.b and otView for v_orders.
    QCOMPARE(list[1], (TkvChosenTable{QStringLiteral("bq"), QStringLiteral("a.b"), otTable}));
    QCOMPARE(list[2], (TkvChosenTable{QStringLiteral("bq"), QStringLiteral("v_orders"), otView}));
    QCOMPARE(TfrmTableList::Current(), nullptr);
}

void TestFTableList::exitLeavesListAlone()
{
    QList<TkvChosenTable> list{{QStringLiteral("keep"), QStringLiteral("me"), otTable}};
    KvOnModal<TfrmTableList>([](TfrmTableList *w) {
        selectNames(w, {QStringLiteral("orders")});
        w->btnExit->trigger();
    });
    // A row was selected before leaving, so the size of one shows that the selection was dropped
    // and not appended.
    QVERIFY(!TfrmTableList::ShowWindow(FHost.Form, list));
    QCOMPARE(list.size(), 1);
    // Closing the window is the same as "終了(&X)".
    KvOnModal<TfrmTableList>([](TfrmTableList *w) {
        selectNames(w, {QStringLiteral("orders")});
        w->close();
    });
    QVERIFY(!TfrmTableList::ShowWindow(FHost.Form, list));
    QCOMPARE(list.size(), 1);
}

void TestFTableList::reloadMessage()
{
    TfrmTableList w(FHost.Form);
    QVERIFY(!listNames(&w).contains(QStringLiteral("fresh")));
    FHost.Form->ExecuteSQL(QStringLiteral("CREATE TABLE bq.fresh (f integer)"));
    // The list is compared on the next line, so the message has to be handled by the time
    // KvSendMessage returns, not queued for later.
    QVERIFY(KvSendMessage(&w, KV_WM_RELOAD));
    QVERIFY(listNames(&w).contains(QStringLiteral("fresh")));
    // Takes the table away again, which tests the opposite direction and also leaves schema bq
    // with its ten objects for the other tests.
    FHost.Form->ExecuteSQL(QStringLiteral("DROP TABLE bq.fresh"));
    QVERIFY(KvSendMessage(&w, KV_WM_RELOAD));
    QVERIFY(!listNames(&w).contains(QStringLiteral("fresh")));
}

void TestFTableList::settingsKept()
{
    {
        // The inner block ends this window's life before the next one is built; its size and
        // toggles must be stored by then.
        TfrmTableList w(FHost.Form);
        w.resize(333, 444);
        w.btnTable->trigger(); // tables off, views stay
        QVERIFY(!w.btnTable->isChecked());
    }
    TfrmTableList w(FHost.Form);
    QVERIFY(!w.btnTable->isChecked());
    QVERIFY(w.btnView->isChecked());
    QCOMPARE(w.size(), QSize(333, 444));
    QVERIFY(!listNames(&w).contains(QStringLiteral("orders")));
    // Settings that leave both main kinds up still list tables.
    SettingsRegistry->OpenKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\TABLELIST"), true);
    // Both main kinds off is a state the toggles themselves do not allow, as mainKindStaysDown
    // shows, so it is written straight into the settings. The next window has to correct it while
    // loading and press the table toggle.
    SettingsRegistry->WriteBool(QStringLiteral("ShowTable"), false);
    SettingsRegistry->WriteBool(QStringLiteral("ShowView"), false);
    SettingsRegistry->CloseKey();
    TfrmTableList v(FHost.Form);
    QVERIFY(v.btnTable->isChecked());
    QVERIFY(listNames(&v).contains(QStringLiteral("orders")));
}

void TestFTableList::looksRight()
{
    TfrmTableList w(FHost.Form);
    w.show();
    selectNames(&w, {QStringLiteral("a.b"), QStringLiteral("orders")});
    // Waits until the window system has exposed the window, so the visibility checks and the
    // picture below see it laid out.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.btnMView->isVisible());
    QVERIFY(!w.btnSynonym->isVisible());
    // Leaves a picture for looking at by eye. The save itself is checked, so the test needs a /tmp
    // it can write to.
    QVERIFY(w.grab().save(QStringLiteral("/tmp/kv_tablelist.png")));
}

// The class with Q_OBJECT is declared in a source file and not in a header, so moc's output is
// included below, after the complete class.
KV_TEST_MAIN(TestFTableList)
#include "test_ftablelist.moc"
