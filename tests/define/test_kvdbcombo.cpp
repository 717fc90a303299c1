// The connection choice shared by the SQL, script, statistics and list windows, on a bare window in
// the main window's work area with real connection windows: the owner chosen at the start and
// in the combo, the combo following the main window's connections, and the window closing when
// its owner's connection or window goes, but not when a connection it left goes.
#include "fmain.h"
#include "fobject.h"
#include "kvdb.h"
#include "kvdbcombo.h"
#include "kvforms.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QComboBox>
#include <QMdiSubWindow>
#include <QPointer>

namespace {

// A window with nothing but the connection combo; it records what the combo asks of it.
class TTestWindow : public TkvForm {
public:
    TTestWindow(TfrmObject *AOwner, QList<TfrmObject *> *Bound, int *Released,
                std::function<QString(TfrmObject *)> ItemText = {})
        : TkvForm(AOwner)
    {
        cmbDBName = new QComboBox(this);
        FDBCombo = new TkvDBCombo(this, cmbDBName, FOwner);
        FDBCombo->ItemText = std::move(ItemText);
        FDBCombo->OnOwner = [Bound](TfrmObject *Form) { *Bound << Form; };
        FDBCombo->OnRelease = [Released] { ++*Released; };
        if (auto *m = dynamic_cast<TfrmMain *>(KvMainWindow()))
            m->AddChild(this);
        FDBCombo->Start(AOwner);
    }
    ~TTestWindow() override { FDBCombo->WindowClosing(); }
    void DBChange(QObject *) override { FDBCombo->Refill(); }
    void choose(TfrmObject *Form)
    {
        cmbDBName->setCurrentIndex(cmbDBName->findData(QVariant::fromValue<QObject *>(Form)));
        FDBCombo->Select();
    }
    TfrmObject *owner() const { return FOwner; }

    QComboBox *cmbDBName = nullptr;

private:
    TkvDBCombo *FDBCombo = nullptr;
    QPointer<TfrmObject> FOwner;
};

// Runs what closing a connection sets going: the close it posts to the windows bound to it and
// their deferred deletes, and once more for what a closing window posts in turn. A window still
// there afterwards is one that stays.
void settle()
{
    for (int stage = 0; stage < 2; ++stage) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

class TestKvDBCombo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void startAndChoice();
    void itemTextOfTheWindow();
    void closesWhenOwnerGoes_data();
    void closesWhenOwnerGoes();
    void connectionLeftBehindDoesNotCloseIt();
    void listKeysCloseTheList_data();
    void listKeysCloseTheList();

private:
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
    TfrmObject *FFirst = nullptr, *FSecond = nullptr;
    QList<TfrmObject *> FBound;
    int FReleased = 0;
};

void TestKvDBCombo::initTestCase()
{
    KvSubInitialize();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("kvdbcombo"));
    KV_REQUIRE_DB(*FDb);
}

void TestKvDBCombo::cleanupTestCase()
{
    FDb.reset();
    KvSubFinalize();
}

void TestKvDBCombo::init()
{
    KvResetOptions();
    FHost.StartMain();
    FFirst = FHost.Connect(*FDb, QStringLiteral("public"));
    FSecond = FHost.Connect(*FDb, QStringLiteral("public"));
    QVERIFY(FFirst && FFirst->dbsMain && FFirst->dbsMain->Connected());
    QVERIFY(FSecond && FSecond->dbsMain && FSecond->dbsMain->Connected());
    FBound.clear();
    FReleased = 0;
}

void TestKvDBCombo::cleanup()
{
    FHost.Stop();
}

void TestKvDBCombo::startAndChoice()
{
    auto *w = new TTestWindow(FSecond, &FBound, &FReleased);
    // Every connection of the main window, with its text there; the start owner chosen.
    QCOMPARE(w->cmbDBName->count(), FHost.Main->cmbDBName->count());
    QCOMPARE(w->cmbDBName->count(), 2);
    for (int i = 0; i < w->cmbDBName->count(); ++i)
        QCOMPARE(w->cmbDBName->itemText(i), FHost.Main->cmbDBName->itemText(i));
    QCOMPARE(w->cmbDBName->currentData().value<QObject *>(), FSecond);
    QCOMPARE(w->owner(), FSecond);
    QCOMPARE(dynamic_cast<TfrmObject *>(w->OwnerForm()), FSecond);
    QCOMPARE(FBound, QList<TfrmObject *>{FSecond});
    // The user's choice becomes the owner.
    w->choose(FFirst);
    QCOMPARE(w->owner(), FFirst);
    QCOMPARE(dynamic_cast<TfrmObject *>(w->OwnerForm()), FFirst);
    QCOMPARE(FBound, (QList<TfrmObject *>{FSecond, FFirst}));
    QCOMPARE(FReleased, 0);
}

void TestKvDBCombo::itemTextOfTheWindow()
{
    auto *w = new TTestWindow(FFirst, &FBound, &FReleased, [this](TfrmObject *Form) {
        return Form == FFirst ? QStringLiteral("first") : QStringLiteral("second");
    });
    QCOMPARE(w->cmbDBName->count(), 2);
    QCOMPARE(w->cmbDBName->itemText(w->cmbDBName->findData(QVariant::fromValue<QObject *>(FFirst))),
             QStringLiteral("first"));
    QCOMPARE(w->cmbDBName->itemText(w->cmbDBName->findData(QVariant::fromValue<QObject *>(FSecond))),
             QStringLiteral("second"));
    QCOMPARE(w->cmbDBName->currentText(), QStringLiteral("first"));
    QCOMPARE(w->owner(), FFirst);
}

void TestKvDBCombo::closesWhenOwnerGoes_data()
{
    QTest::addColumn<bool>("closeWindow"); // else only its connection is closed
    QTest::newRow("connection closed") << false;
    QTest::newRow("connection window closed") << true;
}

void TestKvDBCombo::closesWhenOwnerGoes()
{
    QFETCH(bool, closeWindow);
    QPointer<TTestWindow> w = new TTestWindow(FFirst, &FBound, &FReleased);
    QPointer<TTestWindow> other = new TTestWindow(FSecond, &FBound, &FReleased);
    QCOMPARE(w->owner(), FFirst);
    if (closeWindow)
        FHost.Main->SubWindowOf(FFirst)->close();
    else
        FFirst->dbsMain->Close();
    QTRY_VERIFY(!w);
    QCOMPARE(FReleased, 1);
    // The window on the other connection stays, its combo following the main window's list.
    QVERIFY(other);
    QCOMPARE(other->owner(), FSecond);
    QCOMPARE(other->cmbDBName->currentData().value<QObject *>(), FSecond);
    if (closeWindow)
        QCOMPARE(other->cmbDBName->count(), 1);
}

void TestKvDBCombo::connectionLeftBehindDoesNotCloseIt()
{
    QPointer<TTestWindow> w = new TTestWindow(FFirst, &FBound, &FReleased);
    w->choose(FSecond);
    QCOMPARE(w->owner(), FSecond);
    // The connection the window left closes: the window stays on its new owner.
    FFirst->dbsMain->Close();
    settle();
    QVERIFY(w);
    QCOMPARE(w->owner(), FSecond);
    QCOMPARE(FReleased, 0);
    // Its own owner's connection closes: it goes.
    FSecond->dbsMain->Close();
    QTRY_VERIFY(!w);
    QCOMPARE(FReleased, 1);
}

// The key that drops the connection list down closes it again and chooses the connection marked
// in it, as Enter does: the window takes that connection. Typed to the main window, as the user
// types them, so that they reach the list while it is down.
void TestKvDBCombo::listKeysCloseTheList_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("F4") << int(Qt::Key_F4) << int(Qt::NoModifier);
    QTest::newRow("Alt+Down") << int(Qt::Key_Down) << int(Qt::AltModifier);
}

void TestKvDBCombo::listKeysCloseTheList()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    auto *w = new TTestWindow(FFirst, &FBound, &FReleased);
    QComboBox *box = w->cmbDBName;
    QObject::connect(box, &QComboBox::activated, w, [w] { w->choose(qobject_cast<TfrmObject *>(w->cmbDBName->currentData().value<QObject *>())); });
    FHost.Main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FHost.Main.get()));
    box->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), box);
    const int from = box->currentIndex();
    const int to = box->findData(QVariant::fromValue<QObject *>(FSecond));
    QVERIFY(from >= 0 && to >= 0 && from != to);
    QWindow *window = FHost.Main->windowHandle();
    QTest::keyClick(window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(box->view()->isVisible());
    QTest::keyClick(window, to > from ? Qt::Key_Down : Qt::Key_Up);
    QTest::keyClick(window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QVERIFY(!box->view()->isVisible());
    QCOMPARE(box->currentIndex(), to);
    QCOMPARE(w->owner(), FSecond);
    QCOMPARE(FBound.last(), FSecond);
}

KV_TEST_MAIN(TestKvDBCombo)
#include "test_kvdbcombo.moc"
