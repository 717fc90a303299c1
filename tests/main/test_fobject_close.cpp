// Closing a connection window takes every window of that connection with it: each kind of window
// that belongs to a connection (definition windows, the execution, script and SQL windows, the
// statistics windows and the column palette) goes when the connection window is closed by the
// close key in its object list or by ファイル→データベース切断; what was waiting for the window
// (a completion request, a reload) finds nothing, the main window keeps no trace of the closed
// connection, and the windows of another connection go on working. A modified window asks first
// and Cancel keeps the connection. The steps of the crashes seen after a disconnect are rows of
// their own.
#include "faggregate.h"
#include "fconst.h"
#include "fexecprc.h"
#include "fexecscr.h"
#include "ffield.h"
#include "findex.h"
#include "findexadviser.h"
#include "flogon.h"
#include "fmain.h"
#include "fmview.h"
#include "fobject.h"
#include "fperform.h"
#include "fsource.h"
#include "fsql.h"
#include "fsqlcatch.h"
#include "fsqlcrud.h"
#include "ftable.h"
#include "ftrigger.h"
#include "fview.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdialogs_testutil.h"
#include "kvevents.h"
#include "kvmemo.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvsub_types.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace {

// How a test opens one kind of window on the connection window Owner.
using TOpen = std::function<QWidget *(KvWindowHost &Host, TfrmObject *Owner, const KvTestDatabase &Db)>;

quint32 routineOid(const KvTestDatabase &Db, const QString &Signature)
{
    return Db.scalar(QStringLiteral("SELECT '%1'::regprocedure::oid").arg(Signature)).toUInt();
}

// The newest child window of the work area when a command made one.
QWidget *newest(KvWindowHost &Host, int FramesBefore)
{
    if (Host.Frames() <= FramesBefore)
        return nullptr;
    return Host.Main->mdiArea->subWindowList(QMdiArea::CreationOrder).last()->widget();
}

TOpen object(int Type, const QString &Name, const QString &Table = QString(), const QString &Signature = QString())
{
    return [=](KvWindowHost &, TfrmObject *Owner, const KvTestDatabase &Db) -> QWidget * {
        const quint32 oid = Signature.isEmpty() ? 0 : routineOid(Db, Signature);
        return Owner->OpenObject(Type, QStringLiteral("kd"), Name, omDefine, false, 0, oid, Table);
    };
}

TOpen command(const QString &Name)
{
    return [=](KvWindowHost &Host, TfrmObject *Owner, const KvTestDatabase &) -> QWidget * {
        const int frames = Host.Frames();
        if (!KvRunWindowCommand(Name, Owner))
            return nullptr;
        return newest(Host, frames);
    };
}

const QMap<QString, TOpen> &kinds()
{
    static const QMap<QString, TOpen> all{
        {QStringLiteral("table"), object(otTable, QStringLiteral("gone_table"))},
        {QStringLiteral("index"), object(otIndex, QStringLiteral("gone_ix"))},
        {QStringLiteral("constraint"), object(otConstraint, QStringLiteral("gone_ck"), QStringLiteral("items"))},
        {QStringLiteral("trigger"), object(otTrigger, QStringLiteral("gone_trg"), QStringLiteral("items"))},
        {QStringLiteral("view"), object(otView, QStringLiteral("gone_view"))},
        {QStringLiteral("materialized view"), object(otMView, QStringLiteral("gone_mview"))},
        {QStringLiteral("source"), object(otFunction, QStringLiteral("gone_fn"), {}, QStringLiteral("kd.gone_fn(integer)"))},
        {QStringLiteral("aggregate"), object(otAggregate, QStringLiteral("gone_agg"), {}, QStringLiteral("kd.gone_agg(integer)"))},
        {QStringLiteral("execution"),
         [](KvWindowHost &Host, TfrmObject *Owner, const KvTestDatabase &Db) -> QWidget * {
             const int frames = Host.Frames();
             TkvWindowArgs args;
             args.Schema = QStringLiteral("kd");
             args.Name = QStringLiteral("gone_fn");
             args.ObjectType = otFunction;
             args.OID = routineOid(Db, QStringLiteral("kd.gone_fn(integer)"));
             const TkvObjectWindowOpener open = KvObjectWindow(QStringLiteral("actExec"));
             if (!open)
                 return nullptr;
             open(Owner, args);
             return newest(Host, frames);
         }},
        {QStringLiteral("script"), command(QStringLiteral("actViewScript"))},
        {QStringLiteral("SQL"), command(QStringLiteral("actViewSQL"))},
        {QStringLiteral("index adviser"), command(QStringLiteral("actToolIndexAdviser"))},
        {QStringLiteral("statement capture"), command(QStringLiteral("actViewSQLCatch"))},
        {QStringLiteral("access matrix"), command(QStringLiteral("actViewSQLCRUD"))},
        {QStringLiteral("performance"), command(QStringLiteral("actAdminPerform"))},
        {QStringLiteral("column palette"),
         [](KvWindowHost &, TfrmObject *Owner, const KvTestDatabase &) -> QWidget * {
             TkvWindowArgs args;
             args.Schema = QStringLiteral("kd");
             args.Name = QStringLiteral("items");
             if (!KvRunWindowCommand(QStringLiteral("actViewField"), Owner, args))
                 return nullptr;
             return Owner->FieldWindow.data();
         }},
    };
    return all;
}

// What a user can reach of a window: its commands, its pages and its editors.
struct TSurface {
    QPointer<QWidget> Window;
    QPointer<QMdiSubWindow> Frame;
    QList<QPointer<QAction>> Commands;
    QList<QPointer<QTabWidget>> Pages;
    QList<QPointer<TkvMemo>> Editors;
};

TSurface surfaceOf(KvWindowHost &Host, QWidget *W)
{
    TSurface s;
    s.Window = W;
    s.Frame = Host.Main->SubWindowOf(W);
    for (QToolBar *bar : W->findChildren<QToolBar *>())
        for (QAction *a : bar->actions())
            if (!a->isSeparator())
                s.Commands << a;
    for (QTabWidget *t : W->findChildren<QTabWidget *>())
        s.Pages << t;
    for (TkvMemo *m : W->findChildren<TkvMemo *>())
        s.Editors << m;
    return s;
}

// Every command, page change and keystroke a user could still reach on what is left of the
// window: none must be left, and reaching one must not abort.
void useWhatIsLeft(const TSurface &S)
{
    if (S.Window) {
        S.Window->activateWindow();
        QApplication::processEvents();
    }
    for (const QPointer<QAction> &a : S.Commands)
        if (a && a->isEnabled())
            a->trigger();
    for (const QPointer<QTabWidget> &t : S.Pages)
        if (t && t->count() > 1)
            t->setCurrentIndex((t->currentIndex() + 1) % t->count());
    for (const QPointer<TkvMemo> &m : S.Editors)
        if (m)
            QTest::keyClicks(m, QStringLiteral("x."));
}

int leftOf(const TSurface &S)
{
    int n = (S.Window ? 1 : 0) + (S.Frame ? 1 : 0);
    for (const auto &a : S.Commands)
        n += a ? 1 : 0;
    for (const auto &t : S.Pages)
        n += t ? 1 : 0;
    for (const auto &m : S.Editors)
        n += m ? 1 : 0;
    return n;
}

} // namespace

class TestFObjectClose : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void windowsCloseWithTheirConnection_data();
    void windowsCloseWithTheirConnection();
    void modifiedWindowAsksFirst_data();
    void modifiedWindowAsksFirst();
    void reportedCrashes_data();
    void reportedCrashes();

private:
    // Closes the connection window the way the row names: "close key" in its object list, or
    // "menu" ファイル→データベース切断 while it is the current connection.
    void closeConnection(const QString &How, TfrmObject *Form);
    // The second connection, its table window, and that nothing of the closed one is left.
    void checkOtherConnectionWorks();

    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
    QPointer<TfrmObject> FOther;     // a second connection on the same database
    QPointer<TkvForm> FOtherWindow;  // its table window kd.other_items
};

void TestFObjectClose::initTestCase()
{
    KvSubInitialize();
    KvRegisterTableWindow();
    KvRegisterIndexWindow();
    KvRegisterConstWindow();
    KvRegisterTriggerWindow();
    KvRegisterViewWindow();
    KvRegisterMViewWindow();
    KvRegisterSourceWindow();
    KvRegisterAggregateWindow();
    KvRegisterExecProcWindow();
    TfrmSQL::Register();
    KvRegisterScriptWindow();
    TfrmIndexAdviser::Register();
    KvRegisterSQLCatchWindow();
    KvRegisterSQLCRUDWindow();
    KvRegisterPerformWindow();
    KvRegisterFieldWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("fobjclose"));
    KV_REQUIRE_DB(*FDb);
    QCOMPARE(KvLoadFixture(*FDb, QStringLiteral("define_fixture.sql")), QString());
    // The other connection's window shows a table of its own (a window of the same object and
    // connection key would be the same window).
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE kd.other_items (id integer PRIMARY KEY)")), QString());
}

void TestFObjectClose::cleanupTestCase()
{
    FDb.reset();
    KvSubFinalize();
}

void TestFObjectClose::init()
{
    KvResetOptions();
    FHost.Start(*FDb, QStringLiteral("kd"), QSize(1200, 800));
    QVERIFY(FHost.Form);
    FHost.Main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FHost.Main.get()));
    // The second connection and one window of it; then the first is the current one again.
    FOther = FHost.Connect(*FDb, QStringLiteral("kd"));
    QVERIFY(FOther);
    FOtherWindow = qobject_cast<TkvForm *>(FOther->OpenObject(otTable, QStringLiteral("kd"), QStringLiteral("other_items"), omDefine,
                                                               false, 0, 0, QString()));
    QVERIFY(FOtherWindow);
    FHost.Main->mdiArea->setActiveSubWindow(FHost.Main->SubWindowOf(FHost.Form));
    QTRY_COMPARE(FHost.Main->CurrentForm(), FHost.Form);
}

void TestFObjectClose::cleanup()
{
    FHost.Stop();
}

void TestFObjectClose::closeConnection(const QString &How, TfrmObject *Form)
{
    FHost.Main->mdiArea->setActiveSubWindow(FHost.Main->SubWindowOf(Form));
    QTRY_COMPARE(FHost.Main->CurrentForm(), Form);
    if (How == QLatin1String("menu")) {
        QAction *logoff = FHost.Main->Action(QStringLiteral("actDBLogoff"));
        QCOMPARE(logoff->text(), QStringLiteral("データベース切断(&D)"));
        logoff->trigger();
    } else {
        // The platform's close key (Ctrl+W under X11) in the object list closes the frame it
        // stands in.
        Form->lstObject->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(Form->lstObject));
        QTest::keySequence(Form->lstObject, QKeySequence::keyBindings(QKeySequence::Close).value(0));
    }
}

void TestFObjectClose::checkOtherConnectionWorks()
{
    // The main window keeps the other connection alone.
    QCOMPARE(FHost.Main->cmbDBName->count(), 1);
    QCOMPARE(FHost.Main->cmbDBName->itemData(0).value<QObject *>(), static_cast<QObject *>(FOther.data()));
    for (QWidget *w : FHost.Main->ChildWindows()) {
        auto *f = qobject_cast<TkvForm *>(w);
        QVERIFY2(w == static_cast<QWidget *>(FOther.data()) ||
                     (f && f->OwnerForm() == static_cast<IkvConnectionWindow *>(FOther.data())),
                 qPrintable(w->windowTitle()));
    }
    // One task button for each window left.
    int buttons = 0;
    for (QAction *a : FHost.Main->tolTask->actions())
        buttons += qobject_cast<QToolButton *>(FHost.Main->tolTask->widgetForAction(a)) ? 1 : 0;
    QCOMPARE(buttons, int(FHost.Main->ChildWindows().size()));
    // Its window: activation selects its connection, a page change reads the catalogue, typing
    // in its source editor changes it.
    QVERIFY(FOtherWindow);
    FHost.Main->mdiArea->setActiveSubWindow(FHost.Main->SubWindowOf(FOtherWindow));
    QTRY_COMPARE(FHost.Main->CurrentForm(), FOther.data());
    auto *table = qobject_cast<TfrmTable *>(FOtherWindow.data());
    QVERIFY(table);
    table->pagObject->setCurrentWidget(table->tabSource);
    QCOMPARE(table->pagObject->currentWidget(), table->tabSource);
    QVERIFY(table->txtSource);
    QVERIFY(table->txtSource->text().contains(QStringLiteral("other_items")));
    table->txtSource->setFocus();
    QTest::keyClicks(table->txtSource, QStringLiteral("x"));
    QVERIFY(table->Modified());
}

void TestFObjectClose::windowsCloseWithTheirConnection_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("how");
    for (const QString &k : kinds().keys())
        for (const char *how : {"close key", "menu"})
            QTest::newRow(qPrintable(k + QStringLiteral(", ") + QLatin1String(how))) << k << QString::fromLatin1(how);
}

void TestFObjectClose::windowsCloseWithTheirConnection()
{
    QFETCH(QString, kind);
    QFETCH(QString, how);
    KvDialogAnswers answers;
    QPointer<TfrmObject> form = FHost.Form;
    QPointer<QWidget> w = kinds().value(kind)(FHost, form, *FDb);
    QVERIFY2(w, "the window did not open");
    QVERIFY(w != form);
    const TSurface s = surfaceOf(FHost, w);
    if (auto *f = qobject_cast<TkvForm *>(w.data()))
        QCOMPARE(f->OwnerForm(), static_cast<IkvConnectionWindow *>(form.data()));
    // What was on its way to the window when the connection closed: a completion request and
    // a reload.
    if (!s.Editors.isEmpty())
        KvPostMessage(w, KV_WM_CODEASSIST, 10, 10);
    KvPostMessage(w, KV_WM_RELOAD);

    closeConnection(how, form);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(!form);
    QTRY_VERIFY(!w);
    useWhatIsLeft(s);
    QCOMPARE(leftOf(s), 0);
    QVERIFY2(answers.texts.isEmpty(), qPrintable(answers.texts.join(QLatin1Char('|'))));
    checkOtherConnectionWorks();
}

void TestFObjectClose::modifiedWindowAsksFirst_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("answer");
    for (const char *how : {"close key", "menu"}) {
        QTest::newRow(qPrintable(QLatin1String(how) + QStringLiteral(", cancel"))) << QString::fromLatin1(how) << int(IDCANCEL);
        QTest::newRow(qPrintable(QLatin1String(how) + QStringLiteral(", no"))) << QString::fromLatin1(how) << int(IDNO);
    }
}

// The modified window is asked before any window of the connection closes: an SQL window opened
// after it (and so closed before it) is still there when the question comes, and stays after
// Cancel.
void TestFObjectClose::modifiedWindowAsksFirst()
{
    QFETCH(QString, how);
    QFETCH(int, answer);
    QPointer<TfrmObject> form = FHost.Form;
    QPointer<TfrmTable> w = qobject_cast<TfrmTable *>(kinds().value(QStringLiteral("table"))(FHost, form, *FDb));
    QVERIFY(w);
    QPointer<TfrmSQL> sql = qobject_cast<TfrmSQL *>(kinds().value(QStringLiteral("SQL"))(FHost, form, *FDb));
    QVERIFY(sql);
    QTest::keyClicks(sql->txtSQL, QStringLiteral("SELECT 1"));
    w->SetModified(true);
    bool sqlOpenAtTheQuestion = false;
    {
        KvDialogAnswers answers(answer);
        answers.edit = [&](TkvDialogRequest &) { sqlOpenAtTheQuestion = sql && FHost.Main->SubWindowOf(sql); };
        closeConnection(how, form);
        QCOMPARE(answers.texts, QStringList{QStringLiteral("情報が変更されています。コンパイルしますか？")});
    }
    QVERIFY(sqlOpenAtTheQuestion);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (answer == IDNO) {
        // No: the window goes unchanged, and the connection with it.
        QTRY_VERIFY(!w);
        QTRY_VERIFY(!sql);
        QTRY_VERIFY(!form);
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = 'gone_table'")), QStringLiteral("1"));
        checkOtherConnectionWorks();
        return;
    }
    // Cancel: both stay, and the window works on its connection as before (once whatever the
    // cancelled close posted has run, and any deferred delete with it).
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(form);
    QVERIFY(w);
    QVERIFY(w->Modified());
    QVERIFY(sql);
    QVERIFY(FHost.Main->SubWindowOf(sql));
    QCOMPARE(sql->txtSQL->text(), QStringLiteral("SELECT 1"));
    QCOMPARE(FHost.Main->cmbDBName->count(), 2);
    FHost.Main->mdiArea->setActiveSubWindow(FHost.Main->SubWindowOf(w));
    QTRY_COMPARE(FHost.Main->CurrentForm(), form.data());
    QCOMPARE(w->OwnerForm(), static_cast<IkvConnectionWindow *>(form.data()));
    w->SetModified(false);
    KvDialogAnswers none;
    w->pagObject->setCurrentWidget(w->tabSource);
    QVERIFY(w->txtSource && w->txtSource->text().contains(QStringLiteral("gone_table")));
    QVERIFY2(none.texts.isEmpty(), qPrintable(none.texts.join(QLatin1Char('|'))));
}

// The four crashes seen after a disconnect, each by its steps.
void TestFObjectClose::reportedCrashes_data()
{
    QTest::addColumn<QString>("steps");
    QTest::newRow("activation after a cancelled logon") << "activation";
    QTest::newRow("dependents menu of the table window") << "dependents";
    QTest::newRow("page change of the table window") << "page";
    QTest::newRow("completion in a source window") << "completion";
}

void TestFObjectClose::reportedCrashes()
{
    QFETCH(QString, steps);
    KvDialogAnswers answers;
    QPointer<TfrmObject> form = FHost.Form;
    if (steps == QLatin1String("activation")) {
        // A table open; ファイル→データベース切断; ファイル→データベース接続 and Escape in the
        // logon dialog; the main window and every child window activated again.
        QPointer<QWidget> w = kinds().value(QStringLiteral("table"))(FHost, form, *FDb);
        QVERIFY(w);
        closeConnection(QStringLiteral("menu"), form);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY(!form);
        bool logonSeen = false;
        QTimer::singleShot(0, [&] {
            auto *dlg = qobject_cast<TfrmLogon *>(QApplication::activeModalWidget());
            logonSeen = dlg;
            if (dlg)
                QTest::keyClick(dlg, Qt::Key_Escape);
        });
        FHost.Main->Action(QStringLiteral("actDBLogon"))->trigger();
        QVERIFY(logonSeen);
        FHost.Main->activateWindow();
        for (QMdiSubWindow *sw : FHost.Main->mdiArea->subWindowList())
            FHost.Main->mdiArea->setActiveSubWindow(sw);
        QApplication::processEvents();
        QTRY_VERIFY(!w);
    } else if (steps == QLatin1String("dependents")) {
        // The table window of kd.items with its key selected in the dependents tree; Ctrl+W in
        // the object list; 新規作成 and 削除 of the tree's menu.
        QPointer<TfrmTable> w = qobject_cast<TfrmTable *>(
            form->OpenObject(otTable, QStringLiteral("kd"), QStringLiteral("items"), omDefine, false, 0, 0, QString()));
        QVERIFY(w);
        QTreeWidgetItem *key = nullptr;
        for (QTreeWidgetItemIterator it(w->lstConst); *it; ++it)
            if ((*it)->text(0) == QLatin1String("items_pkey"))
                key = *it;
        QVERIFY(key);
        w->lstConst->setCurrentItem(key);
        w->popConstPopup(key);
        QPointer<QAction> create = w->mnuConstNew, drop = w->mnuConstDelete;
        QVERIFY(create && drop);
        closeConnection(QStringLiteral("close key"), form);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY(!w);
        for (const QPointer<QAction> &a : {create, drop}) {
            if (a)
                a->trigger();
            QVERIFY(!a);
        }
    } else if (steps == QLatin1String("page")) {
        QPointer<TfrmTable> w = qobject_cast<TfrmTable *>(kinds().value(QStringLiteral("table"))(FHost, form, *FDb));
        QVERIFY(w);
        QPointer<QTabWidget> pages = w->pagObject;
        closeConnection(QStringLiteral("close key"), form);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY(!w);
        if (pages)
            pages->setCurrentIndex(1);
        QVERIFY(!pages);
    } else {
        // The source window of kd.gone_fn on its source page; a period typed (a completion
        // request) just before Ctrl+W, and typing after it.
        QPointer<TkvForm> w = qobject_cast<TkvForm *>(
            form->OpenObject(otFunction, QStringLiteral("kd"), QStringLiteral("gone_fn"), omSource, false, 0,
                             routineOid(*FDb, QStringLiteral("kd.gone_fn(integer)")), QString()));
        QVERIFY(w);
        QPointer<TkvMemo> editor = w->findChild<TkvMemo *>(QStringLiteral("txtSource"));
        QVERIFY(editor);
        editor->setFocus();
        KvPostMessage(w, KV_WM_CODEASSIST, 10, 10);
        closeConnection(QStringLiteral("close key"), form);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY(!w);
        if (editor)
            QTest::keyClicks(editor, QStringLiteral("kd."));
        QVERIFY(!editor);
    }
    QTRY_VERIFY(!form);
    QVERIFY2(answers.texts.isEmpty(), qPrintable(answers.texts.join(QLatin1Char('|'))));
    checkOtherConnectionWorks();
}

KV_TEST_MAIN(TestFObjectClose)
#include "test_fobject_close.moc"
