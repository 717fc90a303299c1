// Windows as a window manager stacks them, under an X server and openbox of the test's own: every
// question, message, file dialog and child window that a window staying on top or a modal window
// opens stands above that window (the X server's stacking order), is the active modal widget and
// has the focus, so the user sees it and can answer it. A table of cases walks the windows of the
// program that stay on top or are modal through their questions, answering each as a user would.
#include "fanalyze.h"
#include "fdatagen.h"
#include "fdatagen_settings.h"
#include "ffield.h"
#include "ftmplate.h"
#include "fimp.h"
#include "flob.h"
#include "fxlssql.h"
#include "flogon.h"
#include "fmain.h"
#include "fnametbl.h"
#include "fobject.h"
#include "ftable.h"
#include "fscriptoption.h"
#include "fusrcmd.h"
#include "fxlssetup.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvdoc.h"
#include "kvmemo.h"
#include "kvreg.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"
#include "kvwm_testutil.h"
#include "rdata.h"


#include <QAbstractButton>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolBar>
#include <QToolButton>
#include <QProcess>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <functional>
#include <memory>
#include <utility>

#include <signal.h>

using namespace kvwm;

class TestWmWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void questionsStandAboveTheirWindow_data();
    void questionsStandAboveTheirWindow();
    void activationFollowsTheWindowInFront();
    void askingWindowComesToTheFrontOnLogoff();
    void restartsKeepTheMainWindowWhereItWas();
    void questionsStandAboveWindowsThatStayOnTop_data();
    void questionsStandAboveWindowsThatStayOnTop();
    void windowsThatStayOnTopOpenOnTheScreen_data();
    void windowsThatStayOnTopOpenOnTheScreen();
    void windowsThatStayOnTopReturnToTheirSize_data();
    void windowsThatStayOnTopReturnToTheirSize();
    void datePickerWritesTheDayClicked_data();
    void datePickerWritesTheDayClicked();

private:
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
};

void TestWmWindows::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    KvSubInitialize();
    KvRegisterDataGenerateWindow();
    KvRegisterNameTableWindow();
    KvRegisterFieldWindow();
    KvRegisterTemplateWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("wmwindows"));
    KV_REQUIRE_DB(*FDb);
    QCOMPARE(KvLoadFixture(*FDb, QStringLiteral("datagen_window_fixture.sql")), QString());
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE public.kv_bad (a int)")), QString());
}

void TestWmWindows::cleanupTestCase()
{
    FDb.reset();
    KvSubFinalize();
}

void TestWmWindows::init()
{
    KvResetOptions();
    ScriptOption.NameTable.clear();
    FHost.Start(*FDb, QStringLiteral("public"), QSize(1100, 700));
    QVERIFY(FHost.Form);
    FHost.Main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FHost.Main.get(), kWmWaitMs));
}

void TestWmWindows::cleanup()
{
    FHost.Stop();
}

void TestWmWindows::questionsStandAboveTheirWindow_data()
{
    QTest::addColumn<QString>("window");
    // What each window that came to the front showed, and the window it belongs to.
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("owners");
    const QString generator = QStringLiteral("データ生成ツール");
    QTest::newRow("test-data generator")
        << "generator"
        << QStringList{QStringLiteral("前回の設定値を読み込みますか？"), generator, QStringLiteral("データを生成します。よろしいですか？"), generator,
                       QStringLiteral("データ生成のテストを行い"), generator}
        << QStringList{"frmDataGenerate", "frmMain", "frmDataGenerate", "frmMain", "frmDataGenerate", "frmMain"};
    const QString options = QStringLiteral("スクリプト出力");
    const QString names = QStringLiteral("スクリプト名テーブル編集 - ");
    QTest::newRow("script output options and the name table")
        << "options"
        << QStringList{options, QStringLiteral("名前TBL名が無効です。"), options, QStringLiteral("出力先を指定して下さい。"), options,
                       QStringLiteral("表またはビューが存在しません。"), names, QStringLiteral("名前を入力して下さい。"), names,
                       QStringLiteral("スキーマ名を入力して下さい。"), names, QStringLiteral("テーブルが見つかりません。新規作成しますか？"),
                       QStringLiteral("初期データを登録しますか？"), names, QStringLiteral("テーブルレイアウトが一致しません。"), names,
                       options, QString(), options}
        << QStringList{"frmMain", "frmScriptOption", "frmMain", "frmScriptOption", "frmMain", "frmScriptOption", "frmScriptOption",
                       "frmNameTable", "frmScriptOption", "frmNameTable", "frmScriptOption", "frmNameTable", "frmNameTable",
                       "frmScriptOption", "frmNameTable", "frmScriptOption", "frmMain", "frmScriptOption", "frmMain"};
    // Windows that stay on top, and the modal report-definition editor, each with a question.
    QTest::newRow("analyze") << "analyze" << QStringList{QString(), QStringLiteral("テーブルを指定してください。"), QString()}
                             << QStringList{"frmMain", "frmAnalyze", "frmMain"};
    QTest::newRow("user commands")
        << "usercmd"
        << QStringList{QString(), QStringLiteral("名前を入力して下さい。"), QString(), QStringLiteral("情報が変更されています。登録しますか？")}
        << QStringList{"frmMain", "frmUserCommand", "frmMain", "frmUserCommand"};
    QTest::newRow("large value") << "lob" << QStringList{QString(), QStringLiteral("列値に null をセットしますか？"), QString()}
                                 << QStringList{"frmMain", "frmLob", "frmMain"};
    QTest::newRow("spreadsheet output") << "xlssql"
                                        << QStringList{QString(), QStringLiteral("行は 1 ～ 65536 の範囲で指定して下さい。"), QString()}
                                        << QStringList{"frmMain", "frmXlsSQL", "frmMain"};
    QTest::newRow("report definitions") << "xlssetup" << QStringList{QString(), QStringLiteral("このExcel定義を削除しますか？"), QString()}
                                        << QStringList{"frmMain", "frmXLSSetup", "frmMain"};
}

void TestWmWindows::questionsStandAboveTheirWindow()
{
    QFETCH(QString, window);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, owners);
    TfrmObject *f = FHost.Form;
    std::unique_ptr<TModalWatch> watch;
    if (window == QLatin1String("generator")) {
        // A table with settings of an earlier run: the offer to load them comes as it opens,
        // before the window manager has activated the window.
        // The window manager takes its time over the new window: the question comes before it
        // has made the generator the active window.
        TGenRunSettings run;
        run.Count = 3;
        SaveGenSettings(QStringLiteral("parent"), run, {});
        QVERIFY2(qEnvironmentVariableIntValue("KV_WM_PID") > 0, "run by kvwm_run.sh, which names the window manager");
        auto hold = std::make_shared<TWindowManagerHold>();
        watch = std::make_unique<TModalWatch>(QList<TModalWatch::TStep>{
            click(kNo), on<TfrmDataGenerate>([](TfrmDataGenerate *w) {
                w->txtCount->setText(QStringLiteral("3"));
                w->btnExec->trigger();
            }),
            click(kNo), on<TfrmDataGenerate>([](TfrmDataGenerate *w) { w->btnTest->trigger(); }), click(kNo),
            on<TfrmDataGenerate>([](TfrmDataGenerate *w) { w->close(); })},
            [hold] { hold->Release(); });
        TfrmDataGenerate::ShowWindow(f, QStringLiteral("gen"), QStringLiteral("parent"));
        hold->Release();
        QFile::remove(GenSettingsPath(QStringLiteral("parent")));
    } else if (window == QLatin1String("options")) {
        SetScriptNameTable(FDb->name(), QStringLiteral("public.kv_missing"));
        watch = std::make_unique<TModalWatch>(QList<TModalWatch::TStep>{
            // OK with a name table that is not there, then without a folder.
            on<TfrmScriptOption>([](TfrmScriptOption *d) {
                d->chkOneScript->setChecked(false);
                d->UpdateControls();
                d->txtDir->setText(QDir::tempPath());
                d->cmbNameTable->setEditText(QStringLiteral("public.kv_missing"));
                d->btnOk->click();
            }),
            click(kOk),
            on<TfrmScriptOption>([](TfrmScriptOption *d) {
                d->cmbNameTable->setEditText(QString());
                d->txtDir->setText(QString());
                d->btnOk->click();
            }),
            click(kOk),
            // The name table: opened on the missing table, which it says first.
            on<TfrmScriptOption>([](TfrmScriptOption *d) {
                d->cmbNameTable->setEditText(QStringLiteral("public.kv_stack_names"));
                d->btnNameTable->click();
            }),
            click(kOk),
            on<TfrmNameTable>([](TfrmNameTable *w) {
                w->cmbName->setEditText(QString());
                w->actCommit->trigger();
            }),
            click(kOk),
            on<TfrmNameTable>([](TfrmNameTable *w) {
                w->cmbName->setEditText(QStringLiteral("kv_stack_names"));
                w->cmbSchema->setEditText(QString());
                w->actCommit->trigger();
            }),
            click(kOk),
            on<TfrmNameTable>([](TfrmNameTable *w) {
                w->cmbSchema->setEditText(QStringLiteral("public"));
                w->actCommit->trigger();
            }),
            click(kYes), click(kNo),
            on<TfrmNameTable>([](TfrmNameTable *w) {
                w->cmbName->setEditText(QStringLiteral("kv_bad"));
                w->actCommit->trigger();
            }),
            click(kOk), on<TfrmNameTable>([](TfrmNameTable *w) { w->actExit->trigger(); }),
            // The chooser of the one script file.
            on<TfrmScriptOption>([](TfrmScriptOption *d) {
                d->chkOneScript->setChecked(true);
                d->UpdateControls();
                d->btnDialog->click();
            }),
            reject(), reject()});
        // The name table reads its table as it opens and on each commit.
        watch->Ready = [f] { return !f->dbsMain || !f->dbsMain->Waiting(); };
        QString path, table;
        QVERIFY(!TfrmScriptOption::ShowWindow(f, path, table));
        // The table made on the way has the four columns.
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM information_schema.columns WHERE table_name = 'kv_stack_names'")),
                 QStringLiteral("4"));
    }
    else if (window == QLatin1String("analyze")) {
        watch = std::make_unique<TModalWatch>(QList<TModalWatch::TStep>{
            on<TfrmAnalyze>([](TfrmAnalyze *d) {
                d->cmbTableName->setEditText(QString());
                d->btnOk->click();
            }),
            click(kOk), reject()});
        TfrmAnalyze::ShowWindow(f, QStringLiteral("public"), QString());
    } else if (window == QLatin1String("usercmd")) {
        watch = std::make_unique<TModalWatch>(QList<TModalWatch::TStep>{
            on<TfrmUserCommand>([](TfrmUserCommand *d) {
                d->txtSQL->setText(QStringLiteral("SELECT 1"));
                d->txtName->setText(QString());
                d->actAdd->trigger();
            }),
            click(kOk), on<TfrmUserCommand>([](TfrmUserCommand *d) { d->actExit->trigger(); }), click(kNo)});
        TfrmUserCommand::ShowWindow();
    } else if (window == QLatin1String("lob")) {
        TLobValue value;
        value.Null = false;
        value.Data = "text";
        watch = std::make_unique<TModalWatch>(
            QList<TModalWatch::TStep>{on<TfrmLob>([](TfrmLob *d) { d->btnDataDelete->click(); }), click(kNo), reject()});
        TfrmLob::ShowWindow(FHost.Main.get(), QStringLiteral("c"), value, false);
    } else if (window == QLatin1String("xlssql")) {
        watch = std::make_unique<TModalWatch>(QList<TModalWatch::TStep>{
            on<TfrmXlsSQL>([](TfrmXlsSQL *d) {
                d->txtRow->setText(QStringLiteral("0"));
                d->btnOk->click();
            }),
            click(kOk), reject()});
        TfrmXlsSQL dlg(FHost.Main.get());
        dlg.exec();
    } else if (window == QLatin1String("xlssetup")) {
        TkvDocElement def;
        def.Name = QStringLiteral("XLSDEF");
        def.SetAttr(QStringLiteral("TYPE"), QStringLiteral("OBJECT"));
        KvWriteDoc(KvDocPath(TkvDocKind::XlsDef, QStringLiteral("stacking")), def);
        watch = std::make_unique<TModalWatch>(QList<TModalWatch::TStep>{
            on<TfrmXLSSetup>([](TfrmXLSSetup *d) { d->actDelete->trigger(); }), click(kNo), reject()});
        TfrmXLSSetup::ShowWindow();
        QFile::remove(KvDocPath(TkvDocKind::XlsDef, QStringLiteral("stacking")));
    }
    QVERIFY(watch);
    QStringList seen;
    for (const TSeen &s : watch->Seen)
        seen << s.Text;
    QVERIFY2(watch->Stuck.isEmpty(), qPrintable(QStringLiteral("stuck: ") + watch->Stuck.join(QLatin1Char('|')) + QStringLiteral(" after ")
                                                + seen.join(QLatin1Char('|'))));
    QVERIFY2(watch->done(), "not every step ran");
    QCOMPARE(watch->Unexpected, 0);
    QStringList shown, belong, wrong;
    for (const TSeen &s : watch->Seen) {
        shown << s.Text;
        belong << s.BelongsTo;
        if (!s.describe().isEmpty())
            wrong << s.Text + QStringLiteral(": ") + s.describe();
    }
    // Texts as far as the cases name them: a message's start, a caption up to the connection.
    QCOMPARE(shown.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i)
        QVERIFY2(shown[i].startsWith(texts[i]), qPrintable(QString::number(i) + QStringLiteral(": ") + shown[i]));
    QCOMPARE(belong, owners);
    QCOMPARE(wrong.join(QLatin1Char('\n')), QString());
}

// Logons through the dialog and windows activated in the ways a user has, with the window manager
// deciding which window is active: at every activation the database combo, the task bar and the
// status bar follow the child window in front. (The main window's activation reaches every child
// window: only the one in front may take the combo and the task bar.)
void TestWmWindows::activationFollowsTheWindowInFront()
{
    KvTestDatabase other(QStringLiteral("wmwindows_b"));
    KV_REQUIRE_DB(other);
    KvRegisterImpWindow();
    TfrmMain &w = *FHost.Main;
    TfrmObject *f1 = FHost.Form;
    auto logon = [&](const KvTestDatabase &Db) -> TfrmObject * {
        const KvServerInfo s = Db.server();
        TModalWatch accept({[](QWidget *d) { static_cast<QDialog *>(d)->accept(); }});
        if (!TfrmLogon::ShowWindow(s.host, s.port, Db.name(), QStringLiteral("public"), s.user, s.password, false))
            return nullptr;
        return qobject_cast<TfrmObject *>(w.ChildWindows().constLast());
    };
    auto follows = [&](QWidget *Active, TfrmObject *Connection) {
        // The window manager gives the main window back its activation after the dialog (the
        // activation and all it sends on to the child windows is one step).
        if (!QTest::qWaitFor([&] { return w.isActiveWindow() && w.mdiArea->activeSubWindow() == w.SubWindowOf(Active); }, kWmWaitMs))
            return QStringLiteral("not active");
        QStringList wrong;
        if (w.CurrentForm() != Connection)
            wrong << QStringLiteral("combo ") + w.cmbDBName->currentText();
        if (w.StatusText() != Connection->ObjectCountText())
            wrong << QStringLiteral("status ") + w.StatusText();
        QToolButton *button = qobject_cast<TfrmObject *>(Active) ? static_cast<TfrmObject *>(Active)->TaskButton()
                                                                 : static_cast<TkvForm *>(Active)->TaskButton();
        for (QToolButton *b : w.tolTask->findChildren<QToolButton *>())
            if (b->isVisible() && b->isChecked() != (b == button))
                wrong << QStringLiteral("button ") + b->text() + (b->isChecked() ? QStringLiteral(" pressed") : QStringLiteral(" not pressed"));
        return wrong.join(QStringLiteral(", "));
    };
    // A window of the program standing alone (as the SQL reference or the column palette do),
    // active when the user goes back to the main window by a click on a child's title bar.
    QWidget outside;
    outside.setWindowTitle(QStringLiteral("outside"));
    outside.setGeometry(900, 500, 300, 200);
    // A click on the title bar where the user sees it, through the X server, with the window
    // standing alone active before.
    auto clickTitle = [&](QWidget *Window) {
        outside.show();
        outside.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&outside, kWmWaitMs));
        QMdiSubWindow *sw = w.SubWindowOf(Window);
        sw->move(0, 0);
        sw->raise();
        const QPoint at = sw->mapToGlobal(QPoint(sw->width() / 3, 8));
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                                      QStringLiteral("click"), QStringLiteral("1")});
    };
    TfrmObject *f2 = logon(other);
    QVERIFY(f2 && f2 != f1);
    QCOMPARE(follows(f2, f2), QString());
    // The restore window of the first connection in front, then a third logon.
    {
        TkvDialogHookScope quiet([](TkvDialogRequest &) { return IDOK; }); // no restore program here
        KvRunWindowCommand(QStringLiteral("actAdminImport"), f1);
    }
    QWidget *restore = w.ActiveChild();
    QVERIFY(restore && restore->inherits("TfrmImp"));
    QCOMPARE(follows(restore, f1), QString());
    TfrmObject *f3 = logon(*FDb);
    QVERIFY(f3 && f3 != f1 && f3 != f2);
    QCOMPARE(follows(f3, f3), QString());
    // Title bars, task buttons, and the close of a window.
    clickTitle(f2);
    QCOMPARE(follows(f2, f2), QString());
    clickTitle(restore);
    QCOMPARE(follows(restore, f1), QString());
    clickTitle(f3);
    QCOMPARE(follows(f3, f3), QString());
    f1->TaskButton()->click();
    QCOMPARE(follows(f1, f1), QString());
    static_cast<TkvForm *>(restore)->TaskButton()->click();
    QCOMPARE(follows(restore, f1), QString());
    static_cast<TkvForm *>(restore)->CloseWindow();
    QTRY_VERIFY_WITH_TIMEOUT(w.ActiveChild() && w.ActiveChild() != restore, kWmWaitMs);
    QWidget *now = w.ActiveChild();
    QVERIFY(qobject_cast<TfrmObject *>(now));
    QCOMPARE(follows(now, static_cast<TfrmObject *>(now)), QString());
}

// Logging off with a modified window behind the connection window: the window that asks whether
// to compile comes to the front of the work area with its question, which stands above the main
// window; No lets the connection and its windows go.
void TestWmWindows::askingWindowComesToTheFrontOnLogoff()
{
    KvRegisterTableWindow();
    TfrmMain &w = *FHost.Main;
    TfrmObject *f = FHost.Form;
    QPointer<TkvForm> table = FHost.Open<TkvForm>(otTable, QStringLiteral("public"), QStringLiteral("kv_bad"));
    QVERIFY(table);
    table->SetModified(true);
    w.mdiArea->setActiveSubWindow(w.SubWindowOf(f));
    QTRY_COMPARE_WITH_TIMEOUT(w.mdiArea->activeSubWindow(), w.SubWindowOf(f), kWmWaitMs);
    QCOMPARE(w.mdiArea->subWindowList(QMdiArea::StackingOrder).constLast(), w.SubWindowOf(f));
    QWidget *active = nullptr, *top = nullptr;
    TModalWatch watch({TModalWatch::TStep(
        [&](QWidget *Question) {
            if (QMdiSubWindow *s = w.mdiArea->currentSubWindow())
                active = s->widget();
            top = w.mdiArea->subWindowList(QMdiArea::StackingOrder).constLast()->widget();
            click(kNo).Run(Question);
        },
        [](QWidget *Question) { return Question->findChild<QLabel *>(QStringLiteral("Message")) != nullptr; })});
    QPointer<TfrmObject> connection(f);
    w.Action(QStringLiteral("actDBLogoff"))->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(watch.done(), 30000);
    QCOMPARE(watch.Seen.size(), 1);
    QVERIFY2(watch.Seen[0].Text.startsWith(QStringLiteral("情報が変更されています。コンパイルしますか？")), qPrintable(watch.Seen[0].Text));
    QCOMPARE(watch.Seen[0].describe(), QString());
    QCOMPARE(active, static_cast<QWidget *>(table.data()));
    QCOMPARE(top, static_cast<QWidget *>(table.data()));
    QTRY_VERIFY_WITH_TIMEOUT(!connection, kWmWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!table, kWmWaitMs);
    FHost.Form = nullptr;
}

// The position written at close is where the window's frame stood, and a start puts the frame
// back there: start after start, the main window neither creeps up by its title bar nor leaves
// the screen.
void TestWmWindows::restartsKeepTheMainWindowWhereItWas()
{
    FHost.Stop();
    SettingsRegistry->DeleteKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\MAIN"));
    QPoint where;
    QSize size;
    {
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w, kWmWaitMs));
        w.move(60, 50);
        QTRY_COMPARE_WITH_TIMEOUT(w.pos(), QPoint(60, 50), kWmWaitMs);
        where = w.pos();
        size = w.size();
        QVERIFY(w.close());
    }
    for (int start = 1; start <= 2; ++start) {
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w, kWmWaitMs));
        QTRY_VERIFY2_WITH_TIMEOUT(w.pos() == where, qPrintable(QStringLiteral("start %1: %2,%3 instead of %4,%5")
                                                      .arg(start).arg(w.x()).arg(w.y()).arg(where.x()).arg(where.y())), kWmWaitMs);
        QCOMPARE(w.size(), size);
        QVERIFY(w.close());
    }
    SettingsRegistry->DeleteKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\MAIN"));
}

// A window of the program that stays on top, maximized in front with the main window active
// behind it: the reconnect question of a lost session, the logon dialog and a message box each
// open above it (the topmost window, with the focus) and answer a click on their button where the
// user sees it.
void TestWmWindows::questionsStandAboveWindowsThatStayOnTop_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("question");
    const QStringList windows{QStringLiteral("actViewField"), QStringLiteral("actViewTemplate")};
    for (const QString &c : windows)
        for (const QString &q : {QStringLiteral("reconnect"), QStringLiteral("logon"), QStringLiteral("message")})
            QTest::newRow(qPrintable(c + QStringLiteral(", ") + q)) << c << q;
}

void TestWmWindows::questionsStandAboveWindowsThatStayOnTop()
{
    QFETCH(QString, command);
    QFETCH(QString, question);
    TfrmObject *f = FHost.Form;
    TkvWindowArgs args;
    args.Schema = QStringLiteral("public");
    QVERIFY(KvRunWindowCommand(command, f, args));
    QWidget *top = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((top = windowStayingOnTop()) != nullptr, kWmWaitMs);
    top->showMaximized();
    QTRY_VERIFY_WITH_TIMEOUT(top->isMaximized() && xStacking().contains(xWindow(top)), kWmWaitMs);
    QVERIFY(activateAsUser(FHost.Main.get()));

    std::unique_ptr<TModalWatch> watch;
    if (question == QLatin1String("reconnect")) {
        const int pid = f->MYSID;
        QVERIFY(pid > 0);
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)), QStringLiteral("t"));
        QTRY_COMPARE_WITH_TIMEOUT(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(pid)),
                     QStringLiteral("0"), kWmWaitMs);
        // The loss is told once, then the logon again is offered.
        watch = std::make_unique<TModalWatch>(
            QList<TModalWatch::TStep>{clickOnScreen(kOk, QStringLiteral("データベースとの接続が切断されました。")),
                                      clickOnScreen(kYes, QStringLiteral("同じ設定で再接続しますか？"))});
        f->RunListCommand([f] { f->ShowObject(false); });
        QTRY_VERIFY_WITH_TIMEOUT(watch->done(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(f->dbsMain->Connected() && f->MYSID > 0 && f->MYSID != pid, kWmWaitMs);
    } else if (question == QLatin1String("logon")) {
        watch = std::make_unique<TModalWatch>(QList<TModalWatch::TStep>{
            TModalWatch::TStep(clickOnScreen(QStringLiteral("キャンセル")).Run,
                               [](QWidget *W) { return qobject_cast<TfrmLogon *>(W) != nullptr; })});
        const int windows = int(FHost.Main->ChildWindows().size());
        FHost.Main->Action(QStringLiteral("actDBLogon"))->trigger();
        QCOMPARE(int(FHost.Main->ChildWindows().size()), windows);
    } else {
        watch = std::make_unique<TModalWatch>(QList<TModalWatch::TStep>{clickOnScreen(kOk)});
        // OK and Cancel: only the click on OK gives OK (Escape would give Cancel).
        QCOMPARE(ShowMsg(QStringLiteral("テキストを表示します。"), MB_OKCANCEL), IDOK);
    }
    QVERIFY2(watch->Stuck.isEmpty(), qPrintable(QStringLiteral("stuck: ") + watch->Stuck.join(QLatin1Char('|'))));
    QVERIFY(watch->done());
    QCOMPARE(watch->Unexpected, 0);
    QCOMPARE(watch->Seen.size(), question == QLatin1String("reconnect") ? 2 : 1);
    for (const TSeen &seen : watch->Seen)
        QVERIFY2(seen.describe().isEmpty(), qPrintable(seen.Text + QStringLiteral(": ") + seen.describe()));
    QVERIFY(top->isMaximized());
}

// A window that stays on top opens wholly on the screen, its frame as well: the column palette at
// the pointer near the screen's corner, the SQL reference where it was left beyond the screen's
// edge.
void TestWmWindows::windowsThatStayOnTopOpenOnTheScreen_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("column palette at the pointer") << "actViewField";
    QTest::newRow("SQL reference left beyond the edge") << "actViewTemplate";
}

void TestWmWindows::windowsThatStayOnTopOpenOnTheScreen()
{
    QFETCH(QString, command);
    QScreen *screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    const QRect area = screen->availableGeometry();
    SettingsRegistry->DeleteKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\FIELD"));
    QVERIFY(SettingsRegistry->OpenKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\TEMPLATE"), true));
    SettingsRegistry->WriteInteger(QStringLiteral("WindowState"), 0);
    SettingsRegistry->WriteInteger(QStringLiteral("Left"), area.right() - 100);
    SettingsRegistry->WriteInteger(QStringLiteral("Top"), area.bottom() - 80);
    SettingsRegistry->WriteInteger(QStringLiteral("Width"), 820);
    SettingsRegistry->WriteInteger(QStringLiteral("Height"), 560);
    SettingsRegistry->CloseKey();
    // The pointer where a window opened at it sticks out at the right and the bottom, while enough
    // of its title bar stays on the screen to grab it.
    const QPoint pointer(area.right() - 300, area.bottom() - 250);
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(pointer.x()),
                                                  QString::number(pointer.y())});
    QTRY_COMPARE_WITH_TIMEOUT(QCursor::pos(), pointer, kWmWaitMs);
    TkvWindowArgs args;
    args.Schema = QStringLiteral("public");
    QVERIFY(KvRunWindowCommand(command, FHost.Form, args));
    QWidget *top = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((top = windowStayingOnTop()) != nullptr, kWmWaitMs);
    // Once the window manager has framed it: the frame as the X server holds it.
    QRect frame;
    QTRY_VERIFY_WITH_TIMEOUT(framed(top), kWmWaitMs);
    QTRY_VERIFY2_WITH_TIMEOUT(area.contains(frame = xFrame(top)),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())), kWmWaitMs);
    top->close();
    SettingsRegistry->DeleteKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\TEMPLATE"));
}

// A window that stays on top, maximized, returns to the size and place it had when it is
// restored; closed maximized and opened again it is maximized, or at its normal size: never a
// window in the normal state as large as the screen. Opened maximized as it was left in an
// earlier session, restored it takes a normal size on the screen.
void TestWmWindows::windowsThatStayOnTopReturnToTheirSize_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("key");  // where the window keeps its place
    QTest::addColumn<bool>("stored"); // left maximized in an earlier session
    QTest::newRow("column palette") << "actViewField" << "FIELD" << false;
    QTest::newRow("column palette, left maximized") << "actViewField" << "FIELD" << true;
    QTest::newRow("SQL reference") << "actViewTemplate" << "TEMPLATE" << false;
    QTest::newRow("SQL reference, left maximized") << "actViewTemplate" << "TEMPLATE" << true;
}

void TestWmWindows::windowsThatStayOnTopReturnToTheirSize()
{
    QFETCH(QString, command);
    QFETCH(QString, key);
    QFETCH(bool, stored);
    QScreen *screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    const QRect area = screen->availableGeometry();
    const QString settings = QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\") + key;
    SettingsRegistry->DeleteKey(settings);
    if (stored) {
        QVERIFY(SettingsRegistry->OpenKey(settings, true));
        SettingsRegistry->WriteInteger(QStringLiteral("WindowState"), 2);
        SettingsRegistry->CloseKey();
    }
    // The pointer (where the palette opens) well inside the screen.
    const QPoint pointer = area.topLeft() + QPoint(200, 150);
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(pointer.x()),
                                                  QString::number(pointer.y())});
    QTRY_COMPARE_WITH_TIMEOUT(QCursor::pos(), pointer, kWmWaitMs);
    TkvWindowArgs args;
    args.Schema = QStringLiteral("public");
    const auto open = [&]() -> QWidget * {
        if (!KvRunWindowCommand(command, FHost.Form, args))
            return nullptr;
        QWidget *w = nullptr;
        (void)QTest::qWaitFor([&] { return (w = windowStayingOnTop()) && framed(w); }, kWmWaitMs);
        return w;
    };
    const auto text = [](const QRect &r) { return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); };
    const auto small = [&](const QRect &r) { return r.width() < area.width() - 100 && r.height() < area.height() - 100; };
    QPointer<QWidget> top = open();
    QVERIFY(top);
    QRect frame;
    if (stored) {
        QTRY_VERIFY_WITH_TIMEOUT(top->isMaximized() && top->width() > area.width() * 9 / 10, kWmWaitMs);
        top->showNormal();
        QTRY_VERIFY2_WITH_TIMEOUT(!top->isMaximized() && small(top->geometry()), qPrintable(text(top->geometry())), kWmWaitMs);
        QTRY_VERIFY2_WITH_TIMEOUT(area.contains(frame = xFrame(top)), qPrintable(text(frame)), kWmWaitMs);
    }
    QVERIFY(!top->isMaximized());
    const QRect normal = top->geometry();
    QVERIFY2(small(normal), qPrintable(text(normal)));

    top->showMaximized();
    QTRY_VERIFY_WITH_TIMEOUT(top->isMaximized() && top->width() > area.width() * 9 / 10, kWmWaitMs);
    top->showNormal();
    QTRY_VERIFY2_WITH_TIMEOUT(!top->isMaximized() && top->geometry() == normal,
                 qPrintable(text(top->geometry()) + QStringLiteral(" instead of ") + text(normal)), kWmWaitMs);

    // Closed maximized, opened again.
    top->showMaximized();
    QTRY_VERIFY_WITH_TIMEOUT(top->isMaximized() && top->width() > area.width() * 9 / 10, kWmWaitMs);
    top->close();
    QTRY_VERIFY_WITH_TIMEOUT(!top || !top->isVisible(), kWmWaitMs);
    top = open();
    QVERIFY(top);
    QTRY_VERIFY2_WITH_TIMEOUT(top->isMaximized() || top->size() == normal.size(),
                 qPrintable(text(top->geometry()) + QStringLiteral(", normal ") + text(normal)), kWmWaitMs);
    // Restored from there, it takes its normal size again.
    if (top->isMaximized()) {
        top->showNormal();
        QTRY_VERIFY2_WITH_TIMEOUT(!top->isMaximized() && top->size() == normal.size(),
                     qPrintable(text(top->geometry()) + QStringLiteral(" instead of ") + text(normal)), kWmWaitMs);
    }
    QTRY_VERIFY2_WITH_TIMEOUT(area.contains(frame = xFrame(top)), qPrintable(text(frame)), kWmWaitMs);
    top->close();
    SettingsRegistry->DeleteKey(settings);
}

void TestWmWindows::datePickerWritesTheDayClicked_data()
{
    QTest::addColumn<QString>("road"); // how the calendar opens
    QTest::addColumn<bool>("empty");   // the table has no rows
    for (const bool empty : {false, true}) {
        const QString table = empty ? QStringLiteral(", empty table") : QStringLiteral(", table with a row");
        QTest::newRow(qPrintable(QStringLiteral("double-click") + table)) << "double-click" << empty;
        QTest::newRow(qPrintable(QStringLiteral("… button") + table)) << "button" << empty;
        QTest::newRow(qPrintable(QStringLiteral("Escape, then a double-click") + table)) << "Escape" << empty;
        QTest::newRow(qPrintable(QStringLiteral("Alt+Down, then a double-click") + table)) << "alt+Down" << empty;
    }
}

// The data page's date picker, driven through the X server as the user drives it: it opens with
// its calendar dropped down; the calendar takes the focus from the picker without ending its
// edit, and the day clicked there is written to the table when the record is left. A day moved
// with the keys and the calendar closed by Escape leaves the cell as it was, closed by Alt+Down
// the cell holds the day moved to; either way the picker goes with the calendar and the grid has
// the focus, and a double-click opens the picker again.
void TestWmWindows::datePickerWritesTheDayClicked()
{
    QFETCH(QString, road);
    QFETCH(bool, empty);
    QCOMPARE(FDb->exec(QStringLiteral("DROP TABLE IF EXISTS public.kv_dates;"
                                      "CREATE TABLE public.kv_dates (id int PRIMARY KEY DEFAULT 1, d date);")
                       + (empty ? QString() : QStringLiteral("INSERT INTO public.kv_dates VALUES (1, '2026-03-04');"))),
             QString());
    KvRegisterTableWindow();
    QWidget *w = FHost.Open(45, QStringLiteral("public"), QStringLiteral("kv_dates"), omData);
    QVERIFY(w);
    auto *frame = w->findChild<TfraData *>();
    QVERIFY(frame && frame->qryData->Active());
    QVERIFY(frame->btnUpdate->isChecked());
    TkvCustomDBGrid *g = frame->VisibleGrid();
    QTRY_VERIFY_WITH_TIMEOUT(g->isVisible() && g->InplaceEditor()->isVisible(), kWmWaitMs);
    const int field = frame->qryData->FieldIndex(QStringLiteral("d"));
    // The date's cell, clicked.
    clickAt(g->viewport()->mapToGlobal(g->CellRect(g->CurrentRecord(), field).center()));
    QTRY_VERIFY_WITH_TIMEOUT(g->SelectedIndex() == field && g->InplaceEditor()->hasFocus(), kWmWaitMs);
    QDateTimeEdit *picker = frame->dtpInputDate;
    if (road == QLatin1String("button")) {
        QToolButton *button = nullptr;
        for (QToolButton *b : g->InplaceEditor()->findChildren<QToolButton *>())
            if (b->defaultAction() == g->InplaceEditor()->EllipsisButton() && b->isVisible())
                button = b;
        QVERIFY(button);
        clickAt(button->mapToGlobal(button->rect().center()));
    } else {
        doubleClickAt(g->InplaceEditor()->mapToGlobal(g->InplaceEditor()->rect().center()));
    }
    QTRY_VERIFY_WITH_TIMEOUT(picker->isVisible(), kWmWaitMs);
    QCalendarWidget *calendar = picker->calendarWidget();
    QVERIFY(calendar);
    if (road == QLatin1String("Escape") || road == QLatin1String("alt+Down")) {
        QTRY_VERIFY_WITH_TIMEOUT(calendar->isVisible() && calendar->isAncestorOf(QApplication::focusWidget()), kWmWaitMs);
        const QDate shown = picker->date();
        const QString cell = frame->qryData->AsString(field);
        pressKey(QStringLiteral("Right"));
        QTRY_COMPARE_WITH_TIMEOUT(picker->date(), shown.addDays(1), kWmWaitMs);
        pressKey(road);
        QTRY_VERIFY_WITH_TIMEOUT(!calendar->isVisible() && !picker->isVisible(), kWmWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(g->hasFocus() || g->InplaceEditor()->hasFocus(), kWmWaitMs);
        if (road == QLatin1String("Escape")) {
            QCOMPARE(frame->qryData->State(), dsBrowse);
            QCOMPARE(frame->qryData->RecordCount(), empty ? 0 : 1);
            QCOMPARE(frame->qryData->AsString(field), cell);
        } else {
            QCOMPARE(frame->qryData->State(), empty ? dsInsert : dsEdit);
            QCOMPARE(frame->qryData->AsString(field), shown.addDays(1).toString(Qt::ISODate));
        }
        QTRY_VERIFY_WITH_TIMEOUT(g->InplaceEditor()->isVisible(), kWmWaitMs);
        doubleClickAt(g->InplaceEditor()->mapToGlobal(g->InplaceEditor()->rect().center()));
        QTRY_VERIFY_WITH_TIMEOUT(picker->isVisible(), kWmWaitMs);
    }
    QTRY_VERIFY_WITH_TIMEOUT(calendar->isVisible(), kWmWaitMs);
    // The calendar has the focus now; the picker stands until a day is picked.
    QTRY_VERIFY_WITH_TIMEOUT(calendar->window()->isActiveWindow() || calendar->isAncestorOf(QApplication::focusWidget()), kWmWaitMs);
    QVERIFY(picker->isVisible());
    const QDate start = picker->date();
    auto *view = calendar->findChild<QTableView *>();
    QVERIFY(view);
    QModelIndex day;
    for (int r = 0; r < view->model()->rowCount() && !day.isValid(); ++r)
        for (int c = 0; c < view->model()->columnCount(); ++c)
            if (view->model()->index(r, c).data().toString() == QLatin1String("15"))
                day = view->model()->index(r, c);
    QVERIFY(day.isValid());
    clickAt(view->viewport()->mapToGlobal(view->visualRect(day).center()));
    QTRY_VERIFY_WITH_TIMEOUT(!picker->isVisible(), kWmWaitMs);
    QCOMPARE(frame->qryData->State(), empty ? dsInsert : dsEdit);
    // The navigator's next command leaves the record, which writes it.
    frame->btnNext->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(FDb->scalar(QStringLiteral("SELECT string_agg(d::text, ',') FROM public.kv_dates")),
                              QDate(start.year(), start.month(), 15).toString(Qt::ISODate), kWmWaitMs);
}

KV_TEST_MAIN(TestWmWindows)
#include "test_wm_windows.moc"
