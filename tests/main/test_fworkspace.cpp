// The work space: entries dropped from a connection's list, stored, shown for open connections
// only, renamed, deleted and opened again against the real server.
#include "fmain.h"
#include "fobject.h"
#include "fworkspace.h"
#include "kvdialogs_testutil.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"
#include "kvworkspace.h"

#include <QAction>
#include <QMdiArea>

namespace {

// One call of the view's OpenObject or OpenExec, kept for comparison. A call of OpenExec is told
// apart by the table "exec", with the fixed mode omDefine and count -1.
struct Opened {
    int code;
    QString schema, name;
    TOpenMode mode;
    int count, oid;
    QString table;
};

// Builds a row as a connection's list would hand it over. The work space reads the columns by
// position: 0 the schema, 3 the argument types, 8 the oid and 11 the table of a trigger.
TkvObjectRow row(int code, const QString &name, const QString &schema, int oid = 0, const QString &args = QString(),
                 const QString &table = QString())
{
    TkvObjectRow r;
    r.Caption = name;
    r.ImageIndex = code;
    r.SubItems = QStringList(12, QString());
    r.SubItems[0] = schema;
    r.SubItems[3] = args;
    r.SubItems[8] = QString::number(oid);
    r.SubItems[11] = table;
    return r;
}

} // namespace

// Each test opens a connection, builds a view whose callbacks only record, and drops rows on it.
// The entries live in the global WorkSpaceList and in its stored form, so the tests call
// LoadWorkSpace to see what was really saved and not just what memory holds.
class TestFWorkSpace : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
    // What the view is told about open connections. A test can empty this list to act as if a
    // connection had closed, although the window itself still exists in FHost.
    QList<TfrmObject *> FOpen;
    QList<Opened> FOpened;

    TfrmObject *open()
    {
        auto *f = FHost.Connect(*FDb, QStringLiteral("public"));
        FOpen.prepend(f);
        return f;
    }
    std::unique_ptr<TkvWorkSpaceView> view()
    {
        // A new view has no state of its own from earlier ones; two views in one test share the
        // entries through WorkSpaceList.
        auto v = std::make_unique<TkvWorkSpaceView>();
        v->OpenConnections = [this] { return FOpen; };
        v->OpenObject = [this](TfrmObject *, int code, const QString &schema, const QString &name, TOpenMode mode,
                               int count, int oid, const QString &table) {
            FOpened << Opened{code, schema, name, mode, count, oid, table};
        };
        v->OpenExec = [this](TfrmObject *, const QString &schema, const QString &name, int code, int oid) {
            FOpened << Opened{code, schema, name, omDefine, -1, oid, QStringLiteral("exec")};
        };
        return v;
    }
    QStringList titles(const TkvWorkSpaceView &v)
    {
        QStringList t;
        for (int i = 0; i < v.topLevelItemCount(); ++i)
            t << v.topLevelItem(i)->text(0);
        return t;
    }
    // The cast to regprocedure takes the argument types, so it tells overloads apart. Oids are
    // unsigned 32-bit numbers, hence toUInt.
    quint32 oidOf(const QString &signature) { return FDb->scalar("SELECT '" + signature + "'::regprocedure::oid").toUInt(); }

private slots:
    void initTestCase()
    {
        KvSubInitialize();
        FDb = std::make_unique<KvTestDatabase>(QStringLiteral("workspace"));
        KV_REQUIRE_DB(*FDb);
        // Two functions share the name f and two triggers the name tg, so entries can be told
        // apart by oid or by table alone. exec returns an empty text on success.
        QCOMPARE(FDb->exec("CREATE SCHEMA app;"
                           "CREATE TABLE app.t1 (a int); CREATE TABLE app.t2 (a int);"
                           "CREATE FUNCTION app.f(i int) RETURNS int LANGUAGE sql AS 'SELECT i';"
                           "CREATE FUNCTION app.f(t text) RETURNS text LANGUAGE sql AS 'SELECT t';"
                           "CREATE FUNCTION app.trg() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END';"
                           "CREATE TRIGGER tg BEFORE INSERT ON app.t1 FOR EACH ROW EXECUTE FUNCTION app.trg();"
                           "CREATE TRIGGER tg BEFORE INSERT ON app.t2 FOR EACH ROW EXECUTE FUNCTION app.trg();"
                           "CREATE AGGREGATE app.total(int) (SFUNC = int4pl, STYPE = int);"),
                 QString());
    }
    void cleanupTestCase()
    {
        FDb.reset();
        KvSubFinalize();
    }
    void init()
    {
        KvResetOptions();
        FHost.StartMain();
        FOpened.clear();
        WorkSpaceList.clear();
        // The emptied list is saved too; otherwise the next LoadWorkSpace would bring back the
        // entries of an earlier test.
        SaveWorkSpace();
    }
    void cleanup()
    {
        // The pointers are dropped before the host stops, so no view can be handed a window that
        // has gone.
        FOpen.clear();
        FHost.Stop();
    }

    void dropAddsOnce()
    {
        TfrmObject *conn = open();
        auto v = view();
        const int f1 = oidOf("app.f(int)"), f2 = oidOf("app.f(text)");
        // The overloads of f differ in oid and arguments and the triggers in their table, so all
        // five rows count as different entries.
        const QList<TkvObjectRow> rows{row(45, "t1", "app"), row(52, "f", "app", f1, "integer"),
                                       row(52, "f", "app", f2, "text"), row(57, "tg", "app", 0, {}, "t1"),
                                       row(57, "tg", "app", 0, {}, "t2")};
        v->DropRows(conn, rows);
        v->DropRows(conn, rows); // nothing new
        QCOMPARE(int(WorkSpaceList.size()), 5);
        // The view sorts by title, which shows the arguments of a function and the table of a
        // trigger.
        QCOMPARE(titles(*v), (QStringList{"f(integer) (app)", "f(text) (app)", "t1 (app)", "tg (app.t1)", "tg (app.t2)"}));
        LoadWorkSpace();
        // The stored list keeps the order of dropping, unlike the view: index 1 is the first f and
        // index 4 the trigger on t2.
        QCOMPARE(WorkSpaceList[1].oid, f1);
        QCOMPARE(WorkSpaceList[4].TableName, QStringLiteral("t2"));
        QCOMPARE(WorkSpaceList[0].Connect, conn->ConnectionKey());
    }

    // Twelve entries come back in their stored order, and show while their connection is open.
    void twelveReloadedAndReopened()
    {
        TfrmObject *conn = open();
        auto v = view();
        QList<TkvObjectRow> rows;
        // The schemas s0 to s11 set the entries apart while the names alternate between t1 and t2.
        // With twelve, an order by text would put 10 before 2 and be noticed.
        for (int i = 0; i < 12; ++i)
            rows << row(45, QStringLiteral("t%1").arg(i % 2 + 1), QStringLiteral("s%1").arg(i));
        v->DropRows(conn, rows);
        // Memory is emptied first, so what follows can come from the store alone.
        WorkSpaceList.clear();
        LoadWorkSpace();
        QCOMPARE(int(WorkSpaceList.size()), 12);
        for (int i = 0; i < 12; ++i)
            QCOMPARE(WorkSpaceList[size_t(i)].Schema, QStringLiteral("s%1").arg(i));
        QCOMPARE(v->topLevelItemCount(), 12);

        // another session of the program: a new view over the stored entries, then opening
        auto again = view();
        again->ShowWorkSpace();
        QCOMPARE(again->topLevelItemCount(), 12);
        again->selectAll();
        again->OpenWorkSpaceItems(false, false, omData);
        // The schemas do not exist on the server, so table entries are passed on for opening
        // without being looked up there.
        QCOMPARE(FOpened.size(), 12);
        QCOMPARE(FOpened[0].mode, omData);

        // closing the connection hides the entries, the store keeps them
        again->ShowWorkSpace(conn);
        QCOMPARE(again->topLevelItemCount(), 0);
        LoadWorkSpace();
        QCOMPARE(int(WorkSpaceList.size()), 12);
        FOpen.clear();
        again->ShowWorkSpace();
        QCOMPARE(again->topLevelItemCount(), 0);
        // A new connection to the same database has the same key, so the entries stored under the
        // earlier one appear again.
        open();
        again->ShowWorkSpace();
        QCOMPARE(again->topLevelItemCount(), 12);
    }

    void openRoutinesOnServer()
    {
        TfrmObject *conn = open();
        auto v = view();
        const int f1 = oidOf("app.f(int)");
        v->DropRows(conn, {row(52, "f", "app", f1, "integer"), row(57, "tg", "app", 0, {}, "t2")});
        QVERIFY(FunctionOidExists(conn, 52, "f", "app", f1));
        QVERIFY(!FunctionOidExists(conn, 52, "f", "app", f1 + 100000));
        QCOMPARE(FindFunctionOids(conn, 52, "f", "app").size(), 2);
        KvDialogAnswers shown;
        v->selectAll();
        v->OpenWorkSpaceItems(false, false, omSource);
        QCOMPARE(FOpened.size(), 2);
        // The stored oid still exists, so just that overload is opened, although two functions
        // bear the name.
        QCOMPARE(FOpened[0].oid, f1);
        QCOMPARE(FOpened[1].table, QStringLiteral("t2"));
        QVERIFY(shown.texts.isEmpty());

        // the function is made anew: its entry opens every function of that name, with a warning
        QCOMPARE(FDb->exec("DROP FUNCTION app.f(int); CREATE FUNCTION app.f(i int) RETURNS int LANGUAGE sql AS 'SELECT i';"),
                 QString());
        FOpened.clear();
        v->ShowWorkSpace();
        v->selectAll();
        v->OpenWorkSpaceItems(false, false, omDefine);
        // Both overloads of f and the trigger make three, with one warning for the whole action.
        QCOMPARE(FOpened.size(), 3);
        QVERIFY(FOpened[0].oid != f1 && FOpened[1].oid != f1);
        QCOMPARE(shown.texts.size(), 1);
        QVERIFY(shown.texts[0].startsWith("OID番号が一致するオブジェクトが見つからなかった為、"));
        // execution opens routines only
        FOpened.clear();
        shown.clear();
        v->selectAll();
        // The first argument asks for execution: the trigger is skipped and the two overloads
        // remain.
        v->OpenWorkSpaceItems(true, false, omDefine);
        QCOMPARE(FOpened.size(), 2);
        QCOMPARE(FOpened[0].table, QStringLiteral("exec"));
    }

    void renameAndDelete()
    {
        TfrmObject *conn = open();
        auto v = view();
        v->DropRows(conn, {row(45, "t1", "app"), row(45, "t2", "app"), row(47, "v", "app")});
        QTreeWidgetItem *item = v->topLevelItem(0);
        v->setCurrentItem(item);
        v->RenameCurrent();
        // Setting the text stands for the end of the in-place edit; the new title has to reach the
        // store without a separate save.
        item->setText(0, QStringLiteral("よく使う表"));
        LoadWorkSpace();
        QCOMPARE(WorkSpaceList[0].Title, QStringLiteral("よく使う表"));
        v->ShowWorkSpace();
        v->clearSelection();
        v->topLevelItem(1)->setSelected(true);
        v->topLevelItem(2)->setSelected(true);
        // The renamed entry may have moved in the sorted view, so the survivor is identified by
        // the object name in column 1.
        const QString kept = v->topLevelItem(0)->text(1);
        v->DeleteSelected();
        QCOMPARE(v->topLevelItemCount(), 1);
        LoadWorkSpace();
        QCOMPARE(int(WorkSpaceList.size()), 1);
        QCOMPARE(WorkSpaceList[0].ObjectName, kept);
    }

    // Two entries that differ only by their routine's oid or their table: the new title belongs
    // to the entry renamed, never to its twin.
    void renameRetitlesItsOwnEntry_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("twin"); // the title of the entry renamed
        QTest::addColumn<QString>("other"); // the title of its twin, which stays
        QTest::newRow("overloads") << 52 << QStringLiteral("f(text) (app)") << QStringLiteral("f(integer) (app)");
        QTest::newRow("triggers of one name") << 57 << QStringLiteral("tg (app.t2)") << QStringLiteral("tg (app.t1)");
    }
    void renameRetitlesItsOwnEntry()
    {
        QFETCH(int, code);
        QFETCH(QString, twin);
        QFETCH(QString, other);
        TfrmObject *conn = open();
        auto v = view();
        const QList<TkvObjectRow> rows = code == 52
            ? QList<TkvObjectRow>{row(52, "f", "app", oidOf("app.f(int)"), "integer"),
                                  row(52, "f", "app", oidOf("app.f(text)"), "text")}
            : QList<TkvObjectRow>{row(57, "tg", "app", 0, {}, "t1"), row(57, "tg", "app", 0, {}, "t2")};
        v->DropRows(conn, rows);
        QCOMPARE(titles(*v), (QStringList{other, twin}));
        // The entry renamed is the second of the pair. A search by kind, schema and name alone
        // would find its twin first and retitle that one.
        QTreeWidgetItem *item = v->topLevelItem(1);
        v->setCurrentItem(item);
        v->RenameCurrent();
        item->setText(0, QStringLiteral("二つ目"));
        LoadWorkSpace();
        QStringList stored;
        for (const TkvWorkSpace &w : WorkSpaceList)
            stored << w.Title;
        stored.sort();
        QCOMPARE(stored, (QStringList{other, QStringLiteral("二つ目")}));
        // The view is filled again from the entries, to show that the title was changed there and
        // not just in the item.
        v->ShowWorkSpace();
        QCOMPARE(titles(*v), (QStringList{other, QStringLiteral("二つ目")}));
    }

    void popupEnabling()
    {
        TfrmObject *conn = open();
        auto v = view();
        v->DropRows(conn, {row(45, "t1", "app"), row(52, "f", "app", oidOf("app.f(text)"), "text")});
        v->show();
        auto action = [&](const char *n) { return v->popWorkSpace->findChild<QAction *>(QString::fromLatin1(n)); };
        v->clearSelection();
        // Sending the signal directly runs the enabling rules without opening a menu that would
        // wait for the user.
        QMetaObject::invokeMethod(v->popWorkSpace, "aboutToShow");
        QVERIFY(!action("mnuWSDefine")->isEnabled());
        v->topLevelItem(1)->setSelected(true); // "t1 (app)" sorts after "f(text) (app)"
        QMetaObject::invokeMethod(v->popWorkSpace, "aboutToShow");
        QVERIFY(action("mnuWSDefine")->isEnabled());
        QVERIFY(action("mnuWSData")->isEnabled());
        // A table can show data but not be executed; for the function selected next it is the
        // other way round.
        QVERIFY(!action("mnuWSExec")->isEnabled());
        v->clearSelection();
        v->topLevelItem(0)->setSelected(true);
        QMetaObject::invokeMethod(v->popWorkSpace, "aboutToShow");
        QVERIFY(!action("mnuWSData")->isEnabled());
        QVERIFY(action("mnuWSExec")->isEnabled());
    }

    // An aggregate's entry runs in the execution window as a routine's does, from the popup's
    // 実行 as from its handler.
    void aggregateEntryRuns()
    {
        TfrmObject *conn = open();
        auto v = view();
        const quint32 oid = oidOf(QStringLiteral("app.total(int)"));
        QVERIFY(oid != 0);
        // 128 is the code of an aggregate here; the oid is taken from the server so that the entry
        // matches an existing routine.
        v->DropRows(conn, {row(128, "total", "app", int(oid), "integer")});
        v->show();
        QCOMPARE(v->topLevelItemCount(), 1);
        v->topLevelItem(0)->setSelected(true);
        QAction *exec = v->popWorkSpace->findChild<QAction *>(QStringLiteral("mnuWSExec"));
        QVERIFY(exec);
        QMetaObject::invokeMethod(v->popWorkSpace, "aboutToShow");
        QVERIFY(exec->isEnabled());
        exec->trigger();
        QCOMPARE(FOpened.size(), 1);
        QCOMPARE(FOpened[0].code, 128);
        QCOMPARE(FOpened[0].name, QStringLiteral("total"));
        QCOMPARE(FOpened[0].oid, int(oid));
        // The mark "exec" proves that the call came through OpenExec and not through OpenObject.
        QCOMPARE(FOpened[0].table, QStringLiteral("exec"));
    }
};

KV_TEST_MAIN(TestFWorkSpace)
#include "test_fworkspace.moc"
