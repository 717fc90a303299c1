// The key assignment page of the options dialog under an X server and a window manager of the
// test's own, with keys pressed on the keyboard the X server knows (US layout): a combination
// given to a command on the page is the one that then runs the command. A shifted digit (Shift+1
// types "!") is assigned as the key with Shift, "Ctrl+Shift+1", which the key press matches; the
// characters it would type never reach the editor that has the focus.
#include "fmain.h"
#include "foption.h"
#include "kvmemo.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"
#include "kvwm_testutil.h"

#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Presses a key combination on the X server's keyboard (xdotool's names: "ctrl+shift+1").
void pressKeys(const QString &Keys)
{
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), Keys}), 0);
}

} // namespace

class TestWmKeyAssign : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void assignedKeyRunsTheCommand_data();
    void assignedKeyRunsTheCommand();

private:
    KvWindowHost FHost;
};

void TestWmKeyAssign::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    KvSubInitialize();
    TfrmOption::Register();
}

void TestWmKeyAssign::cleanupTestCase()
{
    KvSubFinalize();
}

void TestWmKeyAssign::init()
{
    KvResetOptions();
    FHost.StartMain(QSize(900, 600));
    FHost.Main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FHost.Main.get(), kWmWaitMs));
}

void TestWmKeyAssign::cleanup()
{
    FHost.Stop();
    KvResetOptions();
}

void TestWmKeyAssign::assignedKeyRunsTheCommand_data()
{
    QTest::addColumn<QString>("keys"); // as pressed on the keyboard
    QTest::addColumn<QString>("shown"); // as the page shows the shortcut
    QTest::newRow("Ctrl+Shift and a digit") << "ctrl+shift+1" << "Ctrl+Shift+1";
    QTest::newRow("Alt+Shift and a digit") << "alt+shift+2" << "Alt+Shift+2";
    QTest::newRow("Ctrl+Shift and a letter") << "ctrl+shift+u" << "Ctrl+Shift+U";
    QTest::newRow("Shift and a function key") << "shift+F7" << "Shift+F7";
}

void TestWmKeyAssign::assignedKeyRunsTheCommand()
{
    QFETCH(QString, keys);
    QFETCH(QString, shown);
    // "大文字に変更" gets the key on the page, OK.
    bool pressed = false;
    QString onPage;
    TfrmOption::ExecHook() = [&](TfrmOption *Dlg) {
        Dlg->show();
        Dlg->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Dlg, kWmWaitMs));
        Dlg->pagOption->setCurrentWidget(Dlg->tabKey);
        QTreeWidgetItem *node = Dlg->ShortCutItem(QStringLiteral("actEditUpperCase"));
        QVERIFY(node);
        Dlg->lstShortCut->setCurrentItem(node);
        Dlg->lstShortCut->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(Dlg->lstShortCut->hasFocus(), kWmWaitMs);
        pressKeys(keys);
        pressed = true;
        QTRY_VERIFY_WITH_TIMEOUT(!node->text(1).isEmpty(), kWmWaitMs);
        onPage = node->text(1);
        Dlg->btnOk->click();
    };
    FHost.Main->Action(QStringLiteral("actToolOption"))->trigger();
    TfrmOption::ExecHook() = nullptr;
    QVERIFY(pressed);
    QCOMPARE(onPage, shown);
    QAction *upper = FHost.Main->Action(QStringLiteral("actEditUpperCase"));
    QCOMPARE(upper->shortcut(), QKeySequence(shown));

    // The key on an editor with its text selected: the text in capitals, nothing typed into it.
    auto *memo = new TkvMemo;
    memo->setText(QStringLiteral("select abc"));
    QMdiSubWindow *sub = FHost.Main->mdiArea->addSubWindow(memo);
    sub->show();
    FHost.Main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FHost.Main.get(), kWmWaitMs));
    FHost.Main->mdiArea->setActiveSubWindow(sub);
    memo->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(memo->hasFocus(), kWmWaitMs);
    memo->selectAll();
    QTRY_VERIFY_WITH_TIMEOUT(upper->isEnabled(), kWmWaitMs);
    pressKeys(keys);
    QTRY_COMPARE_WITH_TIMEOUT(memo->text(), QStringLiteral("SELECT ABC"), kWmWaitMs);
    sub->close();
}

KV_TEST_MAIN(TestWmKeyAssign)
#include "test_wm_keyassign.moc"
