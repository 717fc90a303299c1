// The application's event dispatch: whatever a handler throws (in a key, a signal, a timer or a
// paint, inside a dialog's own loop too) is shown once as a command's failure is, and the program
// carries on. Against the real server: the handlers of real windows run with their session ended
// by the server (one message of the loss with the server's reason, then the one offer to log on
// again), and a loss that two timers and a pending list refresh all find is told once.
#include "fanalyze.h"
#include "fmain.h"
#include "fobject.h"
#include "fsql.h"
#include "ftable.h"
#include "ftrigger.h"
#include "kvcomctrls.h"
#include "kvdberror.h"
#include "kvdialogs_testutil.h"
#include "kvevents.h"
#include "kvgrid.h"
#include "kvmemo.h"
#include "kvrealinput.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvsub_types.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// A widget whose key and paint handlers run what the test gives them.
class TThrower : public QWidget {
public:
    std::function<void()> OnKey, OnPaint, OnClose;
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent *) override
    {
        ++keys;
        if (OnKey)
            OnKey();
    }
    void closeEvent(QCloseEvent *) override
    {
        if (OnClose)
            OnClose();
    }
    void paintEvent(QPaintEvent *) override
    {
        if (OnPaint) {
            const std::function<void()> once = std::move(OnPaint);
            OnPaint = nullptr;
            once();
        }
    }
};

// What a handler throws, by name.
[[noreturn]] void raise(const QString &Kind)
{
    if (Kind == QLatin1String("server"))
        throw EkvDBError(QStringLiteral("relation \"nowhere\" does not exist"), QStringLiteral("42P01"));
    if (Kind == QLatin1String("abort"))
        throw EkvAbort();
    if (Kind == QLatin1String("runtime"))
        throw std::runtime_error("broken handler");
    throw 42;
}

const QString kLost = QStringLiteral("データベースとの接続が切断されました。");
const QString kOffer = QStringLiteral("同じ設定で再接続しますか？");
const QString kReason = QStringLiteral("terminating connection due to administrator command");

} // namespace

class TestKvApplication : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void handlerThrowIsShownOnce_data();
    void handlerThrowIsShownOnce();
    void throwInsideADialogsLoopIsCaughtThere();
    void handlersOnALostSession_data();
    void handlersOnALostSession();
    void lossFoundByTimersAndAListRefreshIsToldOnce();

private:
    // Ends the connection window's session from another one and waits for its end.
    void terminateSession();
    QWidget *openFor(const QString &Handler);
    void act(const QString &Handler, QWidget *Window);

    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
};

void TestKvApplication::initTestCase()
{
    QVERIFY(qobject_cast<TkvApplication *>(QCoreApplication::instance()));
    KvSubInitialize();
    KvRegisterTableWindow();
    KvRegisterTriggerWindow();
    TfrmSQL::Register();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("kvapp"));
    KV_REQUIRE_DB(*FDb);
    QCOMPARE(KvLoadFixture(*FDb, QStringLiteral("lost_session_fixture.sql")), QString());
}

void TestKvApplication::cleanupTestCase()
{
    FDb.reset();
    KvSubFinalize();
}

void TestKvApplication::init()
{
    KvResetOptions();
}

void TestKvApplication::cleanup()
{
    FHost.Stop();
}

void TestKvApplication::handlerThrowIsShownOnce_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("shown");
    const QStringList server{QStringLiteral("relation \"nowhere\" does not exist")};
    const QStringList runtime{QStringLiteral("broken handler")};
    QTest::newRow("key, server error") << "key" << "server" << server;
    QTest::newRow("key, silent abort") << "key" << "abort" << QStringList();
    QTest::newRow("key, not an exception class") << "key" << "other" << QStringList{"予期しないエラーが発生しました。"};
    QTest::newRow("combo text change, runtime error") << "signal" << "runtime" << runtime;
    QTest::newRow("combo text change, silent abort") << "signal" << "abort" << QStringList();
    QTest::newRow("timer, server error") << "timer" << "server" << server;
    QTest::newRow("paint, runtime error") << "paint" << "runtime" << runtime;
    QTest::newRow("close, server error") << "close" << "server" << server;
}

// A throw out of any handler ends in the dispatch of its event: shown as the command guard shows
// it (nothing for the silent abort), once, and the window takes the next key as before; a window
// whose closing failed stays open.
void TestKvApplication::handlerThrowIsShownOnce()
{
    QFETCH(QString, route);
    QFETCH(QString, kind);
    QFETCH(QStringList, shown);
    KvDialogAnswers answers;
    TThrower w;
    w.setFocusPolicy(Qt::StrongFocus);
    auto *combo = new QComboBox(&w);
    combo->setEditable(true);
    auto *layout = new QVBoxLayout(&w);
    layout->addWidget(combo);
    w.resize(300, 120);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    int ran = 0;
    auto fail = [&, kind] {
        ++ran;
        raise(kind);
    };
    if (route == QLatin1String("key")) {
        w.OnKey = fail;
        QTest::keyClick(&w, 'a');
    } else if (route == QLatin1String("signal")) {
        connect(combo, &QComboBox::currentTextChanged, &w, fail);
        QTest::keyClick(combo, 'a');
    } else if (route == QLatin1String("timer")) {
        QTimer::singleShot(0, &w, fail);
    } else if (route == QLatin1String("close")) {
        w.OnClose = fail;
        QVERIFY(!w.close());
    } else {
        w.OnPaint = fail;
        w.update();
    }
    QTRY_COMPARE(ran, 1);
    QTRY_COMPARE(answers.texts, shown);
    // The program carries on: the window takes the next key, and nothing more is said.
    w.OnKey = nullptr;
    const int keys = w.keys;
    QTest::keyClick(&w, 'b');
    QCOMPARE(w.keys, keys + 1);
    QCOMPARE(answers.texts, shown);
    QCOMPARE(ran, 1);
    // A window whose handler failed stays open, also when the handler was its closing.
    QVERIFY(w.isVisible());
    w.OnClose = nullptr;
}

// A handler that throws inside a dialog's own loop (opened by another handler) is caught in that
// loop's dispatch, once: the dialog goes on until it is answered, and the handler that opened it
// ends as it would without the failure.
void TestKvApplication::throwInsideADialogsLoopIsCaughtThere()
{
    KvDialogAnswers answers;
    TThrower outer;
    outer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&outer));
    bool outerFinished = false;
    int result = -1;
    qsizetype shownWhileOpen = -1;
    outer.OnKey = [&] {
        QDialog dialog(&outer);
        QTimer::singleShot(0, &dialog, [] { raise(QStringLiteral("server")); });
        // A later turn of the dialog's loop: the failure has been shown, the dialog still runs.
        QTimer::singleShot(0, &dialog, [&] {
            QTimer::singleShot(0, &dialog, [&] {
                shownWhileOpen = answers.texts.size();
                dialog.accept();
            });
        });
        result = dialog.exec();
        outerFinished = true;
    };
    QTest::keyClick(&outer, 'a');
    QVERIFY(outerFinished);
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(shownWhileOpen, qsizetype(1));
    QCOMPARE(answers.texts, QStringList{QStringLiteral("relation \"nowhere\" does not exist")});
}

void TestKvApplication::terminateSession()
{
    const int pid = FHost.Form->MYSID;
    QVERIFY(pid > 0);
    // The server waits for the end of the session before it answers.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT pg_terminate_backend(%1, 10000)").arg(pid)), QStringLiteral("t"));
}

QWidget *TestKvApplication::openFor(const QString &Handler)
{
    if (Handler.startsWith(QLatin1String("table")))
        return FHost.Open<TfrmTable>(otTable, QStringLiteral("public"), QStringLiteral("actor"));
    if (Handler.startsWith(QLatin1String("trigger")))
        return FHost.Open<TfrmTrigger>(otTrigger, QStringLiteral("public"), QStringLiteral("last_updated"), omDefine, 0,
                                       QStringLiteral("actor"));
    if (Handler.startsWith(QLatin1String("analyze"))) {
        auto *a = new TfrmAnalyze(FHost.Form, QStringLiteral("public"), QStringLiteral("actor"), {}, {});
        a->setAttribute(Qt::WA_DeleteOnClose);
        a->show();
        return a;
    }
    if (Handler.startsWith(QLatin1String("sql"))) {
        auto *sql = new TfrmSQL(FHost.Form);
        QTest::keyClicks(sql->txtSQL, QStringLiteral("SELECT * FROM ac"));
        return sql;
    }
    return nullptr;
}

// The user's input that runs the handler, as the user gives it.
void TestKvApplication::act(const QString &Handler, QWidget *Window)
{
    if (Handler == QLatin1String("table: key in the type cell")) {
        auto *t = qobject_cast<TfrmTable *>(Window);
        FHost.Main->mdiArea->setActiveSubWindow(FHost.Main->SubWindowOf(t));
        t->grdColumn->setFocus();
        t->grdColumn->SetCurrentCell(2, 1);
        QTest::keyClick(t->grdColumn, 'i');
    } else if (Handler == QLatin1String("table: key in the type cell's editor")) {
        auto *t = qobject_cast<TfrmTable *>(Window);
        FHost.Main->mdiArea->setActiveSubWindow(FHost.Main->SubWindowOf(t));
        t->grdColumn->setFocus();
        t->grdColumn->SetCurrentCell(2, 1);
        QTRY_VERIFY(t->grdColumn->InplaceEditor() && t->grdColumn->InplaceEditor()->hasFocus());
        QTest::keyClick(t->grdColumn->InplaceEditor(), 'i');
    } else if (Handler == QLatin1String("trigger: function combo")) {
        auto *t = qobject_cast<TfrmTrigger *>(Window);
        QTest::mouseClick(t->cmbFncNm, Qt::LeftButton);
        QTest::keyClick(t->cmbFncNm, 'x');
    } else if (Handler == QLatin1String("trigger: check box toggle")) {
        auto *t = qobject_cast<TfrmTrigger *>(Window);
        QVERIFY(t->chkInsert->isEnabled());
        QTest::mouseClick(t->chkInsert, Qt::LeftButton);
    } else if (Handler == QLatin1String("trigger: schema combo")) {
        auto *t = qobject_cast<TfrmTrigger *>(Window);
        QTest::mouseClick(t->cmbFncSkm, Qt::LeftButton);
        QTest::keyClick(t->cmbFncSkm, 'x');
    } else if (Handler == QLatin1String("trigger: page change")) {
        auto *t = qobject_cast<TfrmTrigger *>(Window);
        QTabBar *bar = t->pagObject->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(1).center());
    } else if (Handler == QLatin1String("analyze: check box toggle")) {
        auto *a = qobject_cast<TfrmAnalyze *>(Window);
        QCOMPARE(a->cmbTableName->currentText(), QStringLiteral("actor"));
        a->chkColumn->setFocus();
        QTest::keyClick(a->chkColumn, Qt::Key_Space);
        QVERIFY(a->chkColumn->isChecked());
    } else if (Handler == QLatin1String("sql: completion key")) {
        auto *sql = qobject_cast<TfrmSQL *>(Window);
        QTest::keyClick(sql->txtSQL, Qt::Key_Space, Qt::ControlModifier);
    } else {
        QFAIL(qPrintable(QStringLiteral("no such handler: ") + Handler));
    }
}

void TestKvApplication::handlersOnALostSession_data()
{
    QTest::addColumn<QString>("handler");
    for (const char *h : {"table: key in the type cell", "table: key in the type cell's editor", "trigger: function combo", "trigger: schema combo",
                          "trigger: check box toggle", "trigger: page change", "analyze: check box toggle",
                          "sql: completion key"})
        QTest::newRow(h) << QString::fromUtf8(h);
}

// Each handler runs, as the user starts it, on a session the server has ended: the program goes
// on, the loss is said once with the server's reason (without libpq's generic lines), and the one
// offer to log on again follows; nothing else is said.
void TestKvApplication::handlersOnALostSession()
{
    QFETCH(QString, handler);
    FHost.Start(*FDb, QStringLiteral("public"));
    QVERIFY(FHost.Form);
    FHost.Main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FHost.Main.get()));
    const QPointer<QWidget> window = openFor(handler);
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    KvDialogAnswers answers(IDNO);
    terminateSession();
    act(handler, window);
    QTRY_VERIFY_WITH_TIMEOUT(answers.shown(kOffer), 10000);
    QVERIFY(window);
    QVERIFY(FHost.Form->dbsMain->Lost());
    const QStringList t = answers.texts;
    QCOMPARE(t.size(), 2);
    QVERIFY2(t[0].startsWith(kLost + QLatin1Char('\n')), qPrintable(t[0]));
    QCOMPARE(t[0].count(kReason), 1);
    QVERIFY2(!t[0].contains(QStringLiteral("server closed the connection")), qPrintable(t[0]));
    QVERIFY2(t[1].endsWith(QStringLiteral("データベースとの接続が切断されています。") + kOffer), qPrintable(t[1]));
    QCOMPARE(t.join(QString()).count(kLost), 1);
}

// The session ends while a list refresh of the connection window waits for its timer and two
// timers of other windows are due: each finds the loss, inside the first message's own loop too,
// and the loss is told in one box, followed by the one offer.
void TestKvApplication::lossFoundByTimersAndAListRefreshIsToldOnce()
{
    FHost.Start(*FDb, QStringLiteral("public"));
    TfrmObject *f = FHost.Form;
    QVERIFY(f);
    auto *table = FHost.Open<TfrmTable>(otTable, QStringLiteral("public"), QStringLiteral("actor"));
    auto *trigger = FHost.Open<TfrmTrigger>(otTrigger, QStringLiteral("public"), QStringLiteral("last_updated"), omDefine, 0,
                                            QStringLiteral("actor"));
    QVERIFY(table && trigger);
    // The list of the schema is read before the session ends.
    QTreeWidgetItem *pub = KvChildNode(f->lstTree->topLevelItem(0), QStringLiteral("public"));
    QVERIFY(pub);
    f->lstTree->setCurrentItem(pub);
    f->ShowObject(false);
    QVERIFY2(f->ObjectCountText().contains(QStringLiteral("個のオブジェクト")), qPrintable(f->ObjectCountText()));
    terminateSession();

    RealInput input({QStringLiteral("key:Return"), QStringLiteral("click:いいえ(&N)")});
    bool typed = false, reloaded = false;
    // The list read again, pending.
    KvPostMessage(f, KV_WM_RELOAD);
    QTimer::singleShot(0, table, [&] {
        table->grdColumn->setFocus();
        table->grdColumn->SetCurrentCell(2, 1);
        QTest::keyClick(table->grdColumn, 'i');
        typed = true;
    });
    QTimer::singleShot(0, trigger, [&] {
        KvSendMessage(trigger, KV_WM_RELOAD);
        reloaded = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(input.done(), 15000);
    QTRY_VERIFY(typed && reloaded);
    QTRY_COMPARE(f->ObjectCountText(), QStringLiteral("データベースとの接続が切断されたため、一覧を読み込めませんでした。"));
    QVERIFY2(input.stuck + input.unexpected == 0, qPrintable(input.texts.join(QLatin1Char('|'))));
    QCOMPARE(input.texts.size(), 2);
    QVERIFY2(input.texts[0].startsWith(kLost), qPrintable(input.texts[0]));
    QVERIFY2(input.texts[1].endsWith(kOffer), qPrintable(input.texts[1]));
    QVERIFY(f->dbsMain->Lost());
}

KV_TEST_MAIN(TestKvApplication)
#include "test_kvapplication.moc"
