// The list-window frame, as one table over the session, lock and server-information windows on
// two connections of different databases: one window per connection (an open one brought to the
// front), the combo copied from the main window, another connection picked there rebinding and
// reloading the window, closing that connection closing it while closing another keeps it, and
// the size kept between openings.
#include "fdb.h"
#include "flistform.h"
#include "flock.h"
#include "fmain.h"
#include "fobject.h"
#include "fsession.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdialogs_testutil.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QComboBox>
#include <QMdiSubWindow>
#include <QPointer>
#include <QToolButton>

namespace {

enum Kind { kSession, kLock, kServer };

// Runs to its end what closing a connection window sets going: the window's deferred delete,
// the closes that its going posts to the windows it owned, and their deferred deletes. A window
// still there afterwards is one that stays.
void settle()
{
    for (int stage = 0; stage < 2; ++stage) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The list windows of the kind in the work area.
QList<TkvListForm *> windowsOf(const KvWindowHost &Host, int K)
{
    QList<TkvListForm *> list;
    for (TkvListForm *w : Host.Windows<TkvListForm>())
        if ((K == kSession && qobject_cast<TfrmSession *>(w)) || (K == kLock && qobject_cast<TfrmLock *>(w))
            || (K == kServer && qobject_cast<TfrmDB *>(w)))
            list << w;
    return list;
}

// Whether the window shows what its connection's database holds: the sessions and locks of that
// database with the connection's own session among them, the database chosen in the tree.
bool showsDatabaseOf(TkvListForm *w, TfrmObject *Form)
{
    const QString db = Form->DBName;
    auto listOf = [&](TkvListView *list, int DbColumn) {
        bool own = false;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            if (list->topLevelItem(i)->text(DbColumn) != db)
                return false;
            own = own || list->topLevelItem(i)->text(0) == QString::number(Form->MYSID);
        }
        return own;
    };
    if (auto *s = qobject_cast<TfrmSession *>(w))
        return listOf(s->lstSession, 5);
    if (auto *l = qobject_cast<TfrmLock *>(w))
        return listOf(l->lstLock, 3);
    if (auto *d = qobject_cast<TfrmDB *>(w))
        return d->lstDbList->currentItem() && d->lstDbList->currentItem()->text(0) == db
               && d->lstDbInfo->topLevelItemCount() > 0 && d->lstDbInfo->topLevelItem(0)->text(2) == db;
    return false;
}

} // namespace

class TestFListForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void frame_data();
    void frame();
    void sizeKept_data();
    void sizeKept();

private:
    std::unique_ptr<KvTestDatabase> FDb, FDb2;
    KvWindowHost FHost;
    TfrmObject *FFirst = nullptr, *FSecond = nullptr;
};

void TestFListForm::initTestCase()
{
    KvSubInitialize();
    KvRegisterSessionWindow();
    KvRegisterLockWindow();
    KvRegisterDBWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("flistform"));
    KV_REQUIRE_DB(*FDb);
    FDb2 = std::make_unique<KvTestDatabase>(QStringLiteral("flistform2"));
    KV_REQUIRE_DB(*FDb2);
}

void TestFListForm::cleanupTestCase()
{
    FDb.reset();
    FDb2.reset();
    KvSubFinalize();
}

void TestFListForm::init()
{
    KvResetOptions();
    FHost.StartMain();
    FFirst = FHost.Connect(*FDb, QStringLiteral("public"));
    FSecond = FHost.Connect(*FDb2, QStringLiteral("public"));
    QVERIFY(FFirst && FFirst->dbsMain->Connected());
    QVERIFY(FSecond && FSecond->dbsMain->Connected());
    QVERIFY(FFirst->ConnectionKey() != FSecond->ConnectionKey());
}

void TestFListForm::cleanup()
{
    FHost.Stop();
}

void TestFListForm::frame_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("tool");
    QTest::newRow("sessions") << int(kSession) << "actAdminSession" << "セッション情報";
    QTest::newRow("locks") << int(kLock) << "actAdminLock" << "ロック情報";
    QTest::newRow("server information") << int(kServer) << "actAdminDatabase" << "サーバ情報";
}

void TestFListForm::frame()
{
    QFETCH(int, kind);
    QFETCH(QString, command);
    QFETCH(QString, tool);
    QVERIFY(KvHasWindowCommand(command));
    QVERIFY(KvRunWindowCommand(command, FFirst));
    QCOMPARE(windowsOf(FHost, kind).size(), 1);
    QPointer<TkvListForm> w = windowsOf(FHost, kind).first();
    QCOMPARE(w->windowTitle(), tool + QStringLiteral(" - ") + FFirst->ConnectionKey());
    QCOMPARE(w->Owner(), FFirst);
    QVERIFY(showsDatabaseOf(w, FFirst));
    // The combo is the main window's, the owner chosen.
    QCOMPARE(w->cmbDBName->count(), 2);
    for (int i = 0; i < 2; ++i)
        QCOMPARE(w->cmbDBName->itemText(i), FHost.Main->cmbDBName->itemText(i));
    QCOMPARE(w->cmbDBName->currentText(), FFirst->ConnectionKey());

    // The command again (the connection window's tree command runs the same opener): no second
    // window, the open one comes to the front.
    FHost.Main->mdiArea->setActiveSubWindow(FHost.Main->SubWindowOf(FFirst));
    QVERIFY(KvRunWindowCommand(command, FFirst));
    QCOMPARE(windowsOf(FHost, kind).size(), 1);
    QCOMPARE(FHost.Main->mdiArea->activeSubWindow()->widget(), w.data());

    // Another connection picked in the window: it rebinds, reads and titles itself anew.
    w->cmbDBName->setCurrentIndex(w->cmbDBName->findText(FSecond->ConnectionKey()));
    w->cmbDBNameChange();
    QCOMPARE(w->Owner(), FSecond);
    QCOMPARE(w->windowTitle(), tool + QStringLiteral(" - ") + FSecond->ConnectionKey());
    QVERIFY(showsDatabaseOf(w, FSecond));
    // The task button names the tool and the database (cut after 16 characters), the hint the
    // whole caption.
    const QString database = FSecond->dbsMain->Param(QStringLiteral("Database"));
    QCOMPARE(w->TaskCaption(), tool + QStringLiteral(" - ") + (database.size() > 16 ? database.left(16) + QChar(0x2026) : database));
    QCOMPARE(w->TaskButton()->toolTip(), w->windowTitle());

    // Closing the other connection keeps it, its combo following the main window's.
    FHost.Main->SubWindowOf(FFirst)->close();
    settle();
    QTRY_VERIFY(!w || w->cmbDBName->count() == 1);
    QVERIFY(w);
    QCOMPARE(w->Owner(), FSecond);
    // Closing its own connection closes it.
    FSecond->dbsMain->Close();
    QTRY_VERIFY(!w);
    QCOMPARE(windowsOf(FHost, kind).size(), 0);
}

void TestFListForm::sizeKept_data()
{
    frame_data();
}

void TestFListForm::sizeKept()
{
    QFETCH(int, kind);
    QFETCH(QString, command);
    // A work area with room for the size (a window never opens larger than the area).
    FHost.Main->resize(1280, 960);
    QCoreApplication::processEvents();
    QVERIFY(KvRunWindowCommand(command, FFirst));
    QPointer<TkvListForm> w = windowsOf(FHost, kind).first();
    FHost.Main->SubWindowOf(w)->resize(700, 480);
    const QSize kept = w->size();
    QVERIFY(kept != QSize(0, 0));
    QVERIFY(w->CloseWindow());
    QTRY_VERIFY(!w);
    QVERIFY(KvRunWindowCommand(command, FFirst));
    QCOMPARE(windowsOf(FHost, kind).size(), 1);
    QCOMPARE(windowsOf(FHost, kind).first()->size(), kept);
}

KV_TEST_MAIN(TestFListForm)
#include "test_flistform.moc"
