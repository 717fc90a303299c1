// Letters of the window in front pressed through the X server as the user presses them: where a
// tool button and the window's own menu share their letter, Alt and the letter presses the button,
// and the menu opens by F10 and the letter; a tool button that cannot run leaves its letter to the
// main menu.
#include "fexecscr.h"
#include "fmain.h"
#include "fobject.h"
#include "fsql.h"
#include "kvcommands.h"
#include "kvdialogs_testutil.h"
#include "kvmemo.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"
#include "kvwindows.h"
#include "kvwm_testutil.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QFile>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace kvwm;

class TestWmLetters : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void letterOfAButtonAndTheWindowsMenuPressesTheButton_data();
    void letterOfAButtonAndTheWindowsMenuPressesTheButton();
    void letterOfADisabledButtonIsTheMainMenus_data();
    void letterOfADisabledButtonIsTheMainMenus();

private:
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
    QTemporaryDir FFiles;
};

void TestWmLetters::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    KvSubInitialize();
    KvRegisterWindows();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("wmletters"));
    KV_REQUIRE_DB(*FDb);
}

void TestWmLetters::cleanupTestCase()
{
    FDb.reset();
    KvSubFinalize();
}

void TestWmLetters::init()
{
    KvResetOptions();
    FHost.Start(*FDb, QStringLiteral("public"), QSize(1100, 700));
    QVERIFY(FHost.Form);
    FHost.Main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FHost.Main.get(), kWmWaitMs));
}

void TestWmLetters::cleanup()
{
    for (int i = 0; i < 5 && QApplication::activePopupWidget(); ++i)
        QApplication::activePopupWidget()->close();
    FHost.Stop();
}

void TestWmLetters::letterOfAButtonAndTheWindowsMenuPressesTheButton_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("list");
    QTest::addColumn<bool>("menuFirst"); // the menu opened by F10 before the letter presses the button
    QTest::newRow("user list") << "actAdminUser" << "lstObject" << false;
    QTest::newRow("user list, its menu opened first") << "actAdminUser" << "lstObject" << true;
    QTest::newRow("tablespace list") << "actAdminStorage" << "lstTbs" << false;
    QTest::newRow("tablespace list, its menu opened first") << "actAdminStorage" << "lstTbs" << true;
}

void TestWmLetters::letterOfAButtonAndTheWindowsMenuPressesTheButton()
{
    QFETCH(QString, command);
    QFETCH(QString, list);
    QFETCH(bool, menuFirst);
    QVERIFY(KvRunWindowCommand(command, FHost.Form));
    QWidget *front = FHost.Main->ActiveChild();
    QVERIFY(front);
    auto *rows = front->findChild<QTreeWidget *>(list);
    QVERIFY(rows);
    QTRY_VERIFY_WITH_TIMEOUT(rows->topLevelItemCount() > 0, kWmWaitMs);
    rows->setCurrentItem(rows->topLevelItem(0));
    QAction *open = front->findChild<QAction *>(QStringLiteral("actOpen"));
    QVERIFY(open);
    QTRY_VERIFY_WITH_TIMEOUT(open->isEnabled(), kWmWaitMs);
    QToolButton *button = nullptr;
    for (QToolButton *b : front->findChildren<QToolButton *>())
        if (b->defaultAction() == open && b->isVisible())
            button = b;
    QVERIFY(button);
    // The window's own menu with the letter O in the main menu bar.
    QMenu *menu = nullptr;
    for (QAction *a : FHost.Main->menuBar()->actions())
        if (auto *m = a->menu<QMenu *>(); m && a->isVisible() && QKeySequence::mnemonic(a->text()) == QKeySequence(QStringLiteral("Alt+O")))
            for (QWidget *p = m->parentWidget(); p; p = p->parentWidget())
                if (p == front)
                    menu = m;
    QVERIFY(menu);
    QVERIFY(activateAsUser(FHost.Main.get()));
    rows->setFocus();
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget *>(rows), kWmWaitMs);
    QSignalSpy opened(open, &QAction::triggered);
    if (menuFirst) {
        // The menu bar's own road to the window's menu, and back to the list.
        pressKey(QStringLiteral("F10"));
        pressKey(QStringLiteral("o"));
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activePopupWidget(), static_cast<QWidget *>(menu), kWmWaitMs);
        QCOMPARE(opened.count(), 0);
        pressKey(QStringLiteral("Escape"));
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activePopupWidget(), kWmWaitMs);
        rows->setFocus();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget *>(rows), kWmWaitMs);
    }
    // The first press presses the button: it runs once, and no menu opens.
    pressKey(QStringLiteral("alt+o"));
    QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, kWmWaitMs);
    QVERIFY(QApplication::activePopupWidget() != menu);
}

void TestWmLetters::letterOfADisabledButtonIsTheMainMenus_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("runs"); // 実行 can run: the window is given something to run
    QTest::newRow("script window, nothing to run") << "actViewScript" << false;
    QTest::newRow("script window, a script queued") << "actViewScript" << true;
    QTest::newRow("SQL window, no statement") << "actViewSQL" << false;
    QTest::newRow("SQL window, a statement") << "actViewSQL" << true;
}

// The script window's and the SQL window's 実行(&E) shares its letter with the main menu's
// 編集(&E): while 実行 can run, Alt+E runs it and the main menu stays shut; while it cannot, Alt+E
// opens 編集 and 実行 does not run.
void TestWmLetters::letterOfADisabledButtonIsTheMainMenus()
{
    QFETCH(QString, command);
    QFETCH(bool, runs);
    KvDialogAnswers answers(IDNO);
    QVERIFY(KvRunWindowCommand(command, FHost.Form));
    QWidget *front = FHost.Main->ActiveChild();
    QVERIFY(front);
    auto *exec = front->findChild<QAction *>(QStringLiteral("actExec"));
    QVERIFY(exec);
    QCOMPARE(QKeySequence::mnemonic(exec->text()), QKeySequence(QStringLiteral("Alt+E")));
    if (runs) {
        if (auto *sql = qobject_cast<TfrmSQL *>(front)) {
            sql->txtSQL->setText(QStringLiteral("SELECT 1"));
        } else {
            QVERIFY(FFiles.isValid());
            const QString file = FFiles.filePath(QStringLiteral("letter.sql"));
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("SELECT 1;\n");
            f.close();
            auto *script = qobject_cast<TfrmExecScript *>(front);
            QVERIFY(script);
            script->AddFiles({file});
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(exec->isEnabled(), runs, kWmWaitMs);
    QMenu *edit = nullptr;
    for (QAction *a : FHost.Main->menuBar()->actions())
        if (a->text() == QStringLiteral("編集(&E)"))
            edit = a->menu<QMenu *>();
    QVERIFY(edit);
    QVERIFY(activateAsUser(FHost.Main.get()));
    QWidget *field = front->focusWidget() ? front->focusWidget() : front->nextInFocusChain();
    field->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() && front->isAncestorOf(QApplication::focusWidget()), kWmWaitMs);
    QSignalSpy ran(exec, &QAction::triggered);
    pressKey(QStringLiteral("alt+e"));
    if (runs) {
        QTRY_COMPARE_WITH_TIMEOUT(ran.count(), 1, kWmWaitMs);
        QVERIFY(!QApplication::activePopupWidget());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activePopupWidget(), static_cast<QWidget *>(edit), kWmWaitMs);
        QCOMPARE(ran.count(), 0);
    }
}

KV_TEST_MAIN(TestWmLetters)
#include "test_wm_letters.moc"
