// The program's own help: every context id with a page points at an installed page and, where it
// names one, at an anchor that page has; the help command and the dialogs' help buttons open the
// page of their context, and a dialog whose page is missing has no enabled help button.
#include "fmain.h"
#include "fprint.h"
#include "fscriptoption.h"
#include "kvsub_globals.h"
#include "kvdialogs_testutil.h"
#include "kvsub_help.h"
#include "kvtest.h"

#include <QDir>

#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

// Checks the way from a help context id to an opened page: whether the id has a page, which file
// and anchor its address names, and who asks for it, be it a dialog's button, the help command or
// F1. AppDir decides where the pages are looked for, so init() points it at the source tree and
// one test at an empty folder. KvHelpOpener is replaced by a recorder, so no browser starts and
// FOpened lists the requested addresses. Both are globals and are set anew before each test.
class TestKvSubHelp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void pages_data();
    void pages();
    void contextWithoutPage();
    void missingPagesDisableTheButtons();
    void helpButtonsOpenTheirPage_data();
    void helpButtonsOpenTheirPage();
    void helpCommandFollowsTheActiveWindow();
    void noBrowserNamesTheFile();

private:
    QString FSourceAppDir; // the folder holding the source tree's help/
    QString FSavedAppDir;
    // Addresses handed to the opener since the last clear, in order.
    QList<QUrl> FOpened;
};

void TestKvSubHelp::initTestCase()
{
    KvSubInitialize();
    // Only index.html is looked up; the folder above the one holding it then serves as AppDir.
    const QString index = KvTestSourceFile(QStringLiteral("../help/index.html"));
    QVERIFY(!index.isEmpty());
    FSourceAppDir = QFileInfo(index).absoluteDir().absolutePath();
    // Cuts the last folder off but keeps the slash: /src/help becomes /src/, the form in which
    // AppDir is joined with help/.
    FSourceAppDir = FSourceAppDir.left(FSourceAppDir.lastIndexOf(QLatin1Char('/')) + 1);
    // Taken after KvSubInitialize, which sets AppDir.
    FSavedAppDir = AppDir;
}

void TestKvSubHelp::cleanupTestCase()
{
    KvSubFinalize();
}

void TestKvSubHelp::init()
{
    AppDir = FSourceAppDir;
    FOpened.clear();
    // Returning true tells the caller that the page was opened. The recorder is installed again
    // for each test because noBrowserNamesTheFile replaces it.
    KvHelpOpener = [this](const QUrl &u) {
        FOpened << u;
        return true;
    };
}

void TestKvSubHelp::cleanup()
{
    AppDir = FSavedAppDir;
}

void TestKvSubHelp::pages_data()
{
    QTest::addColumn<int>("context");
    QTest::addColumn<QString>("file");
    // Empty where the context opens its page at the top.
    QTest::addColumn<QString>("anchor");
    QTest::newRow("main window") << int(hcMain) << "index.html" << "";
    QTest::newRow("connection window") << int(hcConnection) << "object.html" << "";
    QTest::newRow("schema filter") << int(hcSchemaFilter) << "object.html" << "schema";
    QTest::newRow("GREP") << int(hcGrep) << "object.html" << "grep";
    QTest::newRow("analyze") << int(hcAnalyze) << "object.html" << "analyze";
    QTest::newRow("script output options") << int(hcScriptOption) << "script.html" << "";
    QTest::newRow("options") << int(hcOption) << "option.html" << "";
    QTest::newRow("user commands") << int(hcUserCommand) << "option.html" << "usercmd";
    QTest::newRow("report definitions") << int(hcXlsSetup) << "option.html" << "xlsdef";
    QTest::newRow("print dialog") << int(hcPrint) << "print.html" << "";
    QTest::newRow("print preview") << int(hcPreview) << "print.html" << "preview";
    QTest::newRow("DDL preview") << int(hcDDLPreview) << "ddl.html" << "preview";
    QTest::newRow("script execution") << int(hcDDLExec) << "ddl.html" << "exec";
    QTest::newRow("column palette") << int(hcField) << "sqltools.html" << "field";
    QTest::newRow("join dialog") << int(hcSQLBldConnect) << "sqltools.html" << "join";
}

void TestKvSubHelp::pages()
{
    QFETCH(int, context);
    QFETCH(QString, file);
    QFETCH(QString, anchor);
    QVERIFY(KvHasHelp(context));
    const QUrl url = KvHelpUrl(context);
    // toLocalFile leaves the anchor out, so file and anchor are checked apart.
    QCOMPARE(url.toLocalFile(), FSourceAppDir + QStringLiteral("help/") + file);
    QCOMPARE(url.fragment(), anchor);
    // The page is Japanese HTML of our own, and the anchor exists in it.
    QFile f(url.toLocalFile());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    QVERIFY(html.contains(QStringLiteral("<html lang=\"ja\">")));
    if (!anchor.isEmpty())
        QVERIFY2(html.contains(QStringLiteral("id=\"%1\"").arg(anchor)), qPrintable(anchor));
    // Every link between the pages leads to a page that is there.
    const QRegularExpression link(QStringLiteral("href=\"([a-z]+\\.html)"));
    for (auto it = link.globalMatch(html); it.hasNext();) {
        const QString target = it.next().captured(1);
        QVERIFY2(QFile::exists(FSourceAppDir + QStringLiteral("help/") + target), qPrintable(target));
    }
    QVERIFY(KvShowHelp(context));
    // Exactly one request, anchor included.
    QCOMPARE(FOpened, QList<QUrl>{url});
}

void TestKvSubHelp::contextWithoutPage()
{
    QCOMPARE(KvHelpPage(12345), QString());
    QVERIFY(!KvHasHelp(12345));
    QVERIFY(!KvShowHelp(12345));
    QVERIFY(FOpened.isEmpty());
}

void TestKvSubHelp::missingPagesDisableTheButtons()
{
    QTemporaryDir empty;
    // AppDir carries a closing slash; without it help/ would be glued to the folder's name.
    AppDir = empty.path() + QStringLiteral("/");
    QVERIFY(!KvHasHelp(hcPrint));
    QVERIFY(!KvShowHelp(hcMain));
    // The windows are built only after AppDir has changed, so they meet the missing pages from the
    // start.
    TfrmPrint print;
    QVERIFY(!print.btnHelp->isEnabled());
    TfrmScriptOption options(nullptr);
    QVERIFY(!options.btnHelp->isEnabled());
    TfrmMain w;
    QVERIFY(!w.Action(QStringLiteral("actHelp"))->isEnabled());
    QVERIFY(FOpened.isEmpty());
}

void TestKvSubHelp::helpButtonsOpenTheirPage_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<int>("context");
    QTest::newRow("print dialog") << "print" << int(hcPrint);
    QTest::newRow("script output options") << "script" << int(hcScriptOption);
}

void TestKvSubHelp::helpButtonsOpenTheirPage()
{
    QFETCH(QString, dialog);
    QFETCH(int, context);
    // Owns whichever dialog is made and frees it also when a check returns early; help is only a
    // pointer into it.
    std::unique_ptr<QWidget> w;
    QPushButton *help = nullptr;
    if (dialog == QLatin1String("print")) {
        auto *d = new TfrmPrint;
        help = d->btnHelp;
        w.reset(d);
    } else {
        auto *d = new TfrmScriptOption(nullptr);
        help = d->btnHelp;
        w.reset(d);
    }
    QVERIFY(help->isEnabled());
    QCOMPARE(help->text(), QStringLiteral("ヘルプ"));
    help->click();
    QCOMPARE(FOpened, QList<QUrl>{KvHelpUrl(context)});
}

void TestKvSubHelp::helpCommandFollowsTheActiveWindow()
{
    TfrmMain w;
    w.show();
    w.activateWindow();
    // Activation is asynchronous, and the help command goes by the active window.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QAction *help = w.Action(QStringLiteral("actHelp"));
    QVERIFY(help->isEnabled());
    help->trigger();
    QCOMPARE(FOpened, QList<QUrl>{KvHelpUrl(hcMain)});
    // A child window with a page of its own: its page.
    auto *child = new QWidget;
    // The child states its page through a dynamic property, so a plain QWidget will do.
    child->setProperty("HelpContext", int(hcConnection));
    w.AddChild(child);
    w.mdiArea->setActiveSubWindow(w.SubWindowOf(child));
    // Waits until the main window has taken note of the new active child; triggering help earlier
    // could still open the previous page.
    QTRY_COMPARE(w.ActiveChild(), child);
    FOpened.clear();
    help->trigger();
    QCOMPARE(FOpened, QList<QUrl>{KvHelpUrl(hcConnection)});
    // One without: the contents.
    child->setProperty("HelpContext", 12345);
    FOpened.clear();
    help->trigger();
    QCOMPARE(FOpened, QList<QUrl>{KvHelpUrl(hcMain)});
    w.mdiArea->closeAllSubWindows();
}

// F1 where no browser opens the page: the user is told which file to open, the page's own path.
void TestKvSubHelp::noBrowserNamesTheFile()
{
    // False stands for a browser that could not be started; the address is recorded all the same.
    KvHelpOpener = [this](const QUrl &u) {
        FOpened << u;
        return false;
    };
    TfrmMain w;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // Has to exist before the key press, since it collects the message that F1 brings up.
    KvDialogAnswers d;
    QTest::keyClick(&w, Qt::Key_F1);
    QCOMPARE(FOpened, QList<QUrl>{KvHelpUrl(hcMain)});
    QCOMPARE(d.texts.size(), 1);
    // The message is meant for the user, so the path is expected with the platform's own
    // separators.
    const QString path = QDir::toNativeSeparators(FSourceAppDir + QStringLiteral("help/index.html"));
    QVERIFY2(d.texts[0].contains(path), qPrintable(d.texts[0]));
    QVERIFY(d.texts[0].startsWith(QStringLiteral("ヘルプを表示するブラウザを起動できませんでした。")));
    QCOMPARE(d.requests[0].Flags, MB_ICONWARNING);
    // A browser that opens it: nothing is said.
    KvHelpOpener = [](const QUrl &) { return true; };
    // Drops the first message, so the check below sees only what the second call adds.
    d.clear();
    QVERIFY(KvShowHelp(hcPrint));
    QVERIFY(d.texts.isEmpty());
}

KV_TEST_MAIN(TestKvSubHelp)
#include "test_kvsub_help.moc"
