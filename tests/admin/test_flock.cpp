// The lock list against the test server: the age text over a table of intervals as the server
// measures them, and a lock that a third session waits for, red beside its holder, with the
// program's own locks in blue and the waiting statement below the list.
#include "fmain.h"
#include "flock.h"
#include "fobject.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdialogs_testutil.h"
#include "kvqualified_testutil.h"
#include "kvmemo.h"
#include "kvsession_testutil.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QRegularExpression>

namespace {

QList<QTreeWidgetItem *> rowsOf(TfrmLock *w, int Pid)
{
    QList<QTreeWidgetItem *> rows;
    for (int i = 0; i < w->lstLock->topLevelItemCount(); ++i)
        if (w->lstLock->topLevelItem(i)->text(0) == QString::number(Pid))
            rows << w->lstLock->topLevelItem(i);
    return rows;
}

QTreeWidgetItem *tableLock(TfrmLock *w, int Pid, const QString &Table)
{
    for (QTreeWidgetItem *row : rowsOf(w, Pid))
        if (row->text(1) == QLatin1String("relation") && row->text(4) == Table)
            return row;
    return nullptr;
}

} // namespace

class TestFLock : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void ageText_data();
    void ageText();
    void waitingLockBesideHolder();

private:
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
    // What the window sends names the objects it reaches with their schemas.
    std::unique_ptr<KvQualifiedWatch> FQualified;
};

void TestFLock::initTestCase()
{
    KvSubInitialize();
    KvRegisterLockWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("flock"));
    KV_REQUIRE_DB(*FDb);
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE kv_locked (id integer)")), QString());
}

void TestFLock::cleanupTestCase()
{
    FDb.reset();
    KvSubFinalize();
}

void TestFLock::init()
{
    KvResetOptions();
    FQualified = std::make_unique<KvQualifiedWatch>(QList<const KvTestDatabase *>{FDb.get()});
    FHost.Start(*FDb, QStringLiteral("public"));
    QVERIFY(FHost.Form && FHost.Form->dbsMain->Connected());
}

void TestFLock::cleanup()
{
    const QStringList unqualified = FQualified ? FQualified->unqualified() : QStringList();
    FQualified.reset();
    FHost.Stop();
    QVERIFY2(unqualified.isEmpty(), qPrintable(unqualified.join(QLatin1Char('\n'))));
}

void TestFLock::ageText_data()
{
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << "0" << "00:00:00.000";
    QTest::newRow("milliseconds") << "0.0456 seconds" << "00:00:00.046";
    QTest::newRow("seconds") << "7.25 seconds" << "00:00:07.250";
    QTest::newRow("hours") << "13 hours 5 minutes 9.001 seconds" << "13:05:09.001";
    QTest::newRow("just under a day") << "23:59:59.999" << "23:59:59.999";
    QTest::newRow("one day") << "1 day" << "1日 00:00:00.000";
    QTest::newRow("several days") << "3 days 04:05:06.789" << "3日 04:05:06.789";
    QTest::newRow("hours past a day") << "50 hours" << "2日 02:00:00.000";
    QTest::newRow("a year of days") << "400 days 00:00:01" << "400日 00:00:01.000";
}

void TestFLock::ageText()
{
    QFETCH(QString, interval);
    QFETCH(QString, text);
    // Measured by the server as the list's statement measures a transaction's age.
    const QString ms = FDb->scalar(QStringLiteral("SELECT round(extract(epoch FROM (interval '%1')) * 1000)::bigint").arg(interval));
    QVERIFY(!ms.isNull());
    QCOMPARE(KvLockAgeText(ms.toLongLong()), text);
}

void TestFLock::waitingLockBesideHolder()
{
    KvSideSession holder(*FDb), waiter(*FDb);
    QVERIFY(holder.ok() && waiter.ok());
    QVERIFY(holder.run("BEGIN"));
    QVERIFY(holder.run("LOCK TABLE kv_locked IN ACCESS EXCLUSIVE MODE"));
    QVERIFY(PQsendQuery(waiter.conn, "SELECT count(*) FROM kv_locked") == 1);
    QTRY_COMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_locks WHERE NOT granted AND pid = %1").arg(waiter.pid())),
                 QStringLiteral("1"));

    KvRunWindowCommand(QStringLiteral("actAdminLock"), FHost.Form);
    QCOMPARE(FHost.Count<TfrmLock>(), 1);
    TfrmLock *w = FHost.Windows<TfrmLock>().first();
    QCOMPARE(w->windowTitle(), QStringLiteral("ロック情報 - ") + FHost.Form->ConnectionKey());

    QTreeWidgetItem *held = tableLock(w, holder.pid(), QStringLiteral("kv_locked"));
    QTreeWidgetItem *waiting = tableLock(w, waiter.pid(), QStringLiteral("kv_locked"));
    QVERIFY(held && waiting);
    QCOMPARE(held->text(3), FDb->name());
    QCOMPARE(held->text(5), QStringLiteral("AccessExclusiveLock"));
    QCOMPARE(held->text(6), QStringLiteral("保持"));
    QCOMPARE(waiting->text(5), QStringLiteral("AccessShareLock"));
    QCOMPARE(waiting->text(6), QStringLiteral("待ち"));
    // The waiting row red, the holder's in the default colour.
    for (int c : {0, 5, 8})
        QCOMPARE(waiting->foreground(c).color(), QColor(Qt::red));
    QVERIFY(held->foreground(0).color() != QColor(Qt::red));
    QVERIFY(held->foreground(0).color() != QColor(Qt::blue));
    // The holder's transaction age, and the statements of both sessions.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$")).match(held->text(7)).hasMatch(),
             qPrintable(held->text(7)));
    QCOMPARE(held->text(8), QStringLiteral("LOCK TABLE kv_locked IN ACCESS EXCLUSIVE MODE"));
    QCOMPARE(waiting->text(8), QStringLiteral("SELECT count(*) FROM kv_locked"));
    // The program's own locks (those of the list's own statement) in blue.
    const QList<QTreeWidgetItem *> own = rowsOf(w, FHost.Form->MYSID);
    QVERIFY(!own.isEmpty());
    for (QTreeWidgetItem *row : own)
        QCOMPARE(row->foreground(0).color(), QColor(Qt::blue));
    // Locks of other databases are not listed.
    for (int i = 0; i < w->lstLock->topLevelItemCount(); ++i)
        QCOMPARE(w->lstLock->topLevelItem(i)->text(3), FDb->name());
    // The selected row's statement below the list.
    waiting->setSelected(true);
    QCOMPARE(w->txtQuery->text(), QStringLiteral("SELECT count(*) FROM kv_locked"));
    w->lstLock->clearSelection();
    QCOMPARE(w->txtQuery->text(), QString());

    // The holder lets go: after 最新 nothing waits any more.
    QVERIFY(holder.run("COMMIT"));
    while (PGresult *r = PQgetResult(waiter.conn))
        PQclear(r);
    w->btnRollback->trigger();
    QVERIFY(!tableLock(w, holder.pid(), QStringLiteral("kv_locked")));
    QVERIFY(!tableLock(w, waiter.pid(), QStringLiteral("kv_locked")));
}

KV_TEST_MAIN(TestFLock)
#include "test_flock.moc"
