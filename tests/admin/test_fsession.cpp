// The session list against the test server with sessions of its own beside the program's: the
// statement per server version, the listed sessions with state and statement, the own session in
// blue, ending a session (checked in pg_stat_activity) and a session already gone reported as a
// failure, the Delete key and the statement pane.
#include "fmain.h"
#include "fobject.h"
#include "fsession.h"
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

#include <QAction>

namespace {

QTreeWidgetItem *rowOf(TfrmSession *w, int Pid)
{
    return KvListRow(w->lstSession, QString::number(Pid));
}

} // namespace

class TestFSession : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void sessionSQL_data();
    void sessionSQL();
    void listsSessions();
    void killEndsSession();
    void killOfGoneSessionFails();
    void killOfOwnSessionLogsOnAgain();
    void deleteKeyAsks();
    void explicitTransactionReadsAfresh();

private:
    TfrmSession *openWindow();

    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
    // What the window sends names the objects it reaches with their schemas.
    std::unique_ptr<KvQualifiedWatch> FQualified;
};

void TestFSession::initTestCase()
{
    KvSubInitialize();
    KvRegisterSessionWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("fsession"));
    KV_REQUIRE_DB(*FDb);
}

void TestFSession::cleanupTestCase()
{
    FDb.reset();
    KvSubFinalize();
}

void TestFSession::init()
{
    KvResetOptions();
    FQualified = std::make_unique<KvQualifiedWatch>(QList<const KvTestDatabase *>{FDb.get()});
    FHost.Start(*FDb, QStringLiteral("public"));
    QVERIFY(FHost.Form && FHost.Form->dbsMain->Connected());
}

void TestFSession::cleanup()
{
    const QStringList unqualified = FQualified ? FQualified->unqualified() : QStringList();
    FQualified.reset();
    FHost.Stop();
    QVERIFY2(unqualified.isEmpty(), qPrintable(unqualified.join(QLatin1Char('\n'))));
}

TfrmSession *TestFSession::openWindow()
{
    KvRunWindowCommand(QStringLiteral("actAdminSession"), FHost.Form);
    const QList<TfrmSession *> windows = FHost.Windows<TfrmSession>();
    return windows.size() == 1 ? windows.first() : nullptr;
}

void TestFSession::sessionSQL_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    QTest::newRow("9.1: procpid, waiting") << 90100 << QStringList{"procpid", "current_query", "waiting"}
                                           << QStringList{" pid,", "state", " query "};
    QTest::newRow("9.5: pid, waiting and state") << 90500 << QStringList{" pid,", "waiting", "state", " query "}
                                                 << QStringList{"procpid", "current_query"};
    QTest::newRow("9.6: no waiting") << 90600 << QStringList{" pid,", "state", " query "}
                                     << QStringList{"waiting", "procpid"};
    QTest::newRow("15") << 150004 << QStringList{" pid,", "state", " query ", "datname = :datname"}
                        << QStringList{"waiting", "procpid"};
}

void TestFSession::sessionSQL()
{
    QFETCH(int, version);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    const QString sql = TfrmSession::SessionSQL(version);
    for (const QString &p : present)
        QVERIFY2(sql.contains(p), qPrintable(p + QStringLiteral(" missing in ") + sql));
    for (const QString &a : absent)
        QVERIFY2(!sql.contains(a), qPrintable(a + QStringLiteral(" found in ") + sql));
}

void TestFSession::listsSessions()
{
    KvSideSession second(*FDb);
    QVERIFY(second.ok());
    QVERIFY(second.run("SELECT 'second session'::text AS kv_marker"));
    // A session of another database is not listed.
    KvTestDatabase otherDb(QStringLiteral("fsessionother"));
    KV_REQUIRE_DB(otherDb);
    KvSideSession other(otherDb);
    QVERIFY(other.ok());

    TfrmSession *w = openWindow();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("セッション情報 - ") + FHost.Form->ConnectionKey());
    QTreeWidgetItem *row = rowOf(w, second.pid());
    QVERIFY(row);
    QCOMPARE(row->text(1), QStringLiteral("idle"));
    QCOMPARE(row->text(5), FDb->name());
    QCOMPARE(row->text(9), QStringLiteral("SELECT 'second session'::text AS kv_marker"));
    QVERIFY(!rowOf(w, other.pid()));
    for (int i = 0; i < w->lstSession->topLevelItemCount(); ++i)
        QCOMPARE(w->lstSession->topLevelItem(i)->text(5), FDb->name());
    // The program's own session in blue, the other in the default colour.
    QTreeWidgetItem *own = rowOf(w, FHost.Form->MYSID);
    QVERIFY(own);
    QCOMPARE(own->text(1), QStringLiteral("active"));
    QCOMPARE(own->foreground(0).color(), QColor(Qt::blue));
    QCOMPARE(own->foreground(9).color(), QColor(Qt::blue));
    QVERIFY(row->foreground(0).color() != QColor(Qt::blue));
    // The selected session's statement below the list; nothing once nothing is selected.
    QVERIFY(!w->actKill->isEnabled());
    row->setSelected(true);
    QCOMPARE(w->txtQuery->text(), QStringLiteral("SELECT 'second session'::text AS kv_marker"));
    QVERIFY(w->actKill->isEnabled());
    w->lstSession->clearSelection();
    QCOMPARE(w->txtQuery->text(), QString());
    QVERIFY(!w->actKill->isEnabled());
}

void TestFSession::killEndsSession()
{
    KvSideSession second(*FDb);
    QVERIFY(second.ok());
    const int pid = second.pid();
    TfrmSession *w = openWindow();
    QVERIFY(w);
    QTreeWidgetItem *row = rowOf(w, pid);
    QVERIFY(row);
    row->setSelected(true);
    {
        // No: nothing happens.
        KvDialogAnswers answers(IDNO);
        w->actKillExecute();
        QCOMPARE(answers.texts, QStringList{QStringLiteral("指定したセッションを切断しますか？\r\nプロセスID: %1").arg(pid)});
    }
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(pid)), QStringLiteral("1"));
    {
        KvDialogAnswers answers(IDYES);
        w->actKillExecute();
        QCOMPARE(answers.texts, QStringList{QStringLiteral("指定したセッションを切断しますか？\r\nプロセスID: %1").arg(pid)});
    }
    // The server waits for the end, so the session is gone at once and the list read after it
    // no longer shows it.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(pid)), QStringLiteral("0"));
    QVERIFY(!rowOf(w, pid));
    QVERIFY(rowOf(w, FHost.Form->MYSID));
    QVERIFY(!second.run("SELECT 1"));
}

void TestFSession::killOfGoneSessionFails()
{
    auto second = std::make_unique<KvSideSession>(*FDb);
    QVERIFY(second->ok());
    const int pid = second->pid();
    TfrmSession *w = openWindow();
    QVERIFY(w);
    QVERIFY(rowOf(w, pid));
    // The session ends before the command: the list still shows it.
    second.reset();
    QTRY_COMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(pid)),
                 QStringLiteral("0"));
    rowOf(w, pid)->setSelected(true);
    const int mySid = FHost.Form->MYSID;
    FHost.Form->MYSID = 0; // read again after a failure
    KvDialogAnswers answers(IDYES);
    w->actKillExecute();
    QCOMPARE(answers.texts.size(), 2);
    QCOMPARE(answers.texts[1], QStringLiteral("切断に失敗しました。"));
    QCOMPARE(answers.requests[1].Flags & 0xf0, unsigned(MB_ICONERROR));
    QCOMPARE(FHost.Form->MYSID, mySid);
    // Reloaded: the gone session has left the list.
    QVERIFY(!rowOf(w, pid));
    QCOMPARE(rowOf(w, mySid)->foreground(0).color(), QColor(Qt::blue));
}

// Ending the program's own session (the blue row): the question names the process id and says
// that this is the program's own connection; the loss is then told once with the server's reason
// (no "切断に失敗しました", no second message of the same loss), the one answer to the offer logs
// on again, and the list is read again from the new session, which is blue.
void TestFSession::killOfOwnSessionLogsOnAgain()
{
    TfrmSession *w = openWindow();
    QVERIFY(w);
    const int own = FHost.Form->MYSID;
    QTreeWidgetItem *row = rowOf(w, own);
    QVERIFY(row);
    QCOMPARE(row->foreground(0).color(), QColor(Qt::blue));
    row->setSelected(true);
    KvDialogAnswers answers(IDYES);
    QTest::keyClick(w->lstSession, Qt::Key_Delete);
    QTRY_VERIFY_WITH_TIMEOUT(FHost.Form->dbsMain->Connected() && !FHost.Form->dbsMain->Lost(), 10000);
    QTRY_VERIFY(FHost.Form->MYSID > 0 && FHost.Form->MYSID != own);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(own)), QStringLiteral("0"));
    const QStringList t = answers.texts;
    QCOMPARE(t.size(), 3);
    QVERIFY2(t[0].startsWith(QStringLiteral("指定したセッションを切断しますか？\r\nプロセスID: %1\r\n").arg(own))
                 && t[0].contains(QStringLiteral("このプログラム自身の接続")),
             qPrintable(t[0]));
    QVERIFY2(t[1].startsWith(QStringLiteral("データベースとの接続が切断されました。\n")), qPrintable(t[1]));
    QVERIFY2(t[1].contains(QStringLiteral("terminating connection due to administrator command")), qPrintable(t[1]));
    QVERIFY2(!t[1].contains(QStringLiteral("server closed the connection")), qPrintable(t[1]));
    QCOMPARE(answers.requests[1].Flags & 0xf0, unsigned(MB_ICONERROR));
    QVERIFY2(t[2].endsWith(QStringLiteral("同じ設定で再接続しますか？")), qPrintable(t[2]));
    QVERIFY(!answers.shown(QStringLiteral("切断に失敗しました。")));
    // The list is read again at once: the new session is there, in blue, the old one is gone.
    QTRY_VERIFY(rowOf(w, FHost.Form->MYSID));
    QCOMPARE(rowOf(w, FHost.Form->MYSID)->foreground(0).color(), QColor(Qt::blue));
    QVERIFY(!rowOf(w, own));
    QCOMPARE(answers.texts.size(), 3);
}

void TestFSession::deleteKeyAsks()
{
    KvSideSession second(*FDb);
    QVERIFY(second.ok());
    TfrmSession *w = openWindow();
    QVERIFY(w);
    KvDialogAnswers answers(IDNO);
    // Without a selection nothing is asked.
    w->lstSession->clearSelection();
    QTest::keyClick(w->lstSession, Qt::Key_Delete);
    QVERIFY(answers.texts.isEmpty());
    rowOf(w, second.pid())->setSelected(true);
    QTest::keyClick(w->lstSession, Qt::Key_Delete);
    QCOMPARE(answers.texts, QStringList{QStringLiteral("指定したセッションを切断しますか？\r\nプロセスID: %1").arg(second.pid())});
    QVERIFY(second.run("SELECT 1"));
}

void TestFSession::explicitTransactionReadsAfresh()
{
    // The main window reads the settings: the option is set after it.
    FHost.CloseAll();
    Option.UpdateToCommit = false;
    FHost.Form = FHost.Connect(*FDb, QStringLiteral("public"));
    QVERIFY(FHost.Form && FHost.Form->dbsMain->InTransaction());
    TfrmSession *w = openWindow();
    QVERIFY(w);
    QVERIFY(rowOf(w, FHost.Form->MYSID));
    // A session that starts later is there after 最新, though the user's transaction is the same.
    KvSideSession later(*FDb);
    QVERIFY(later.ok());
    QVERIFY(!rowOf(w, later.pid()));
    w->actRefresh->trigger();
    QVERIFY(rowOf(w, later.pid()));
    QVERIFY(FHost.Form->dbsMain->InTransaction());
}

KV_TEST_MAIN(TestFSession)
#include "test_fsession.moc"
