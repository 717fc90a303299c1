// The main window's user-command and report menus, its work space (placement kept with the
// layout, rows dragged from a real object list, stored, reloaded and opened again against the
// server) and the support window's print.
#include "fmain.h"
#include "fobject.h"
#include "fprint.h"
#include "fsupport.h"
#include "fusercmd.h"
#include "fworkspace.h"
#include "kvcommands.h"
#include "kvcomctrls.h"
#include "kvdberror.h"
#include "kvdialogs_testutil.h"
#include "kvdoc.h"
#include "kveditcmd.h"
#include "kvevents.h"
#include "kvprinter.h"
#include "kvrealinput.h"
#include "kvreg.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"
#include "kvworkspace.h"
#include "kvxlsx.h"

#include <QAction>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Registry path shared by writeLayout and storedLayout. It lies below the GUI key that init()
// deletes, so a layout written by one test never reaches the next.
const QString kGuiMain = QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\MAIN");

// Writes the smallest command document a menu can show. SEQ decides the place in the menu, not the
// name: "zeta" with 1 is listed before "alpha" with 2, and a later "beta" with 0 goes to the top.
void writeCommand(const QString &name, const QString &sql, int seq)
{
    TkvDocElement e;
    e.Name = QStringLiteral("USERCMD");
    e.SetAttr(QStringLiteral("SEQ"), seq);
    e.SetAttr(QStringLiteral("SQL"), sql);
    KvWriteDoc(KvDocPath(TkvDocKind::UserCmd, name), e);
}

// An object-list report (mode 0) writing each object's name down column 1 from row 2, or a
// table report of the given output type.
void writeReport(const QString &name, const QString &type, int outputType = 0)
{
    // BODYTOP 2 together with ROW 1 puts the first object in sheet row 2, and each further object
    // goes one row lower: with three objects selected, the third name is read back from row 4,
    // column 1.
    TkvDocElement x;
    x.Name = QStringLiteral("XLSDEF");
    x.SetAttr(QStringLiteral("TYPE"), type);
    x.SetAttr(QStringLiteral("OUTPUTTYPE"), outputType);
    x.SetAttr(QStringLiteral("BODYTOP"), 2);
    x.SetAttr(QStringLiteral("BODYCOUNT"), 10);
    TkvDocElement b;
    b.Name = QStringLiteral("BODY");
    b.SetAttr(QStringLiteral("NAME"), QStringLiteral("OBJECTNAME"));
    b.SetAttr(QStringLiteral("ROW"), 1);
    b.SetAttr(QStringLiteral("COL"), 1);
    x.Children << b;
    KvWriteDoc(KvDocPath(TkvDocKind::XlsDef, name), x);
}

// The items of a command or report menu before its separator: caption and data.
QStringList menuItems(const QMenu *menu)
{
    // Only captions are returned. They come from the kvCaption property, the same key menuItem()
    // searches by, so both helpers depend on the main window setting it on the items it builds.
    QStringList out;
    for (QAction *a : menu->actions()) {
        // The setup commands stand behind the separator, so the walk ends here. Without this they
        // would show up in the compared lists as extra entries.
        if (a->isSeparator())
            break;
        out << a->property("kvCaption").toString();
    }
    return out;
}

// Returns the first action with this caption, or null. Unlike menuItems() it does not stop at the
// separator. Callers check the result before they trigger it, except where a failed lookup would
// already contradict a list compared just before.
QAction *menuItem(const QMenu *menu, const QString &caption)
{
    for (QAction *a : menu->actions())
        if (a->property("kvCaption").toString() == caption)
            return a;
    return nullptr;
}

// What a registered handler was asked to do. The handlers in these tests append one of these
// instead of building a window, and the test then compares the list. The execution window's
// handler fills mode with a fixed omDefine, so mode means something only for openings through
// KvRegisterObjectKind.
struct OpenRequest {
    TfrmObject *owner;
    int code;
    QString schema, name;
    TOpenMode mode;
    int oid;
};

} // namespace

// One database and one set of automatic dialog answers serve the whole run, while the main window
// is started anew by each test through newMain() and stopped in cleanup(). Options, the GUI
// registry key, the stored work space, the command and report files and the log table are reset in
// init(). A test therefore first writes the files or settings it needs, then calls newMain(), then
// open(), because menus and layout are read when the window starts. Qt Test runs the slots in the
// order they are declared.
class TestFMainWorkSpace : public QObject {
    Q_OBJECT
private:
    QTemporaryDir FDataDir;
    // Receives the reports and the PDF the tests produce. It lives as long as the test object, so
    // files from one data row are still there for the next, and a test that checks for existence
    // must remove its file first.
    QTemporaryDir FOut;
    // Held by pointer because it can only be created after KvSubInitialize() and has to be gone
    // before KvSubFinalize(), which a plain member could not guarantee.
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
    std::unique_ptr<KvDialogAnswers> FAnswers; // Yes to questions

    // Whatever the start should pick up, such as layout values and command or report files, must
    // be written before this call. Waiting for exposure matters because widget heights and widths
    // are compared later, and a window not yet shown has no settled geometry.
    void newMain()
    {
        FHost.StartMain();
        QVERIFY(QTest::qWaitForWindowExposed(FHost.Main.get()));
    }
    TfrmObject *open()
    {
        return FHost.Connect(*FDb, QStringLiteral("ws"));
    }
    // Fills the connection window's list with one kind of one schema, as a click on the tree does.
    void showKind(TfrmObject *f, const QString &schema, const QString &kind)
    {
        // The tree is walked from the connection at the top to the schema and then to the kind.
        // ShowObject() below fills the list at once, in place of the delayed change blocked here,
        // so the caller can select rows immediately afterwards.
        QTreeWidgetItem *node = KvChildNode(KvChildNode(f->lstTree->topLevelItem(0), schema), kind);
        QVERIFY2(node, qPrintable(schema + QLatin1Char('/') + kind));
        {
            // the tree's delayed change would fill the list a second time, dropping the selection
            const QSignalBlocker quiet(f->lstTree);
            f->lstTree->setCurrentItem(node);
        }
        f->ShowObject(false);
    }
    // Closes the MDI frame around the connection window, as its close button would. The event loop
    // is run once so that what the close posts has been handled before the caller looks at the
    // work space.
    void closeConnection(TfrmObject *f)
    {
        QMdiSubWindow *sw = FHost.Main->SubWindowOf(f);
        QVERIFY(sw);
        QVERIFY(sw->close());
        QCoreApplication::processEvents();
    }
    QAction *viewAction(const char *name) { return FHost.Main->findChild<QAction *>(QLatin1String(name)); }
    // Finds an action of the work space's popup by object name. A wrong name gives null, and
    // callers use the result directly, so the names have to match the popup's. The same holds for
    // viewAction().
    QAction *popupAction(const QString &name) { return FHost.Main->lstWorkSpace->popWorkSpace->findChild<QAction *>(name); }
    // Stores a complete layout for the next newMain(). Position and size of the window are fixed
    // at 1000 by 700 so the work-space sizes under test fit in it. The align codes are 1 top, 2
    // bottom, 3 left and 4 right, and style 3 is the report view.
    void writeLayout(int align, int size, int style, bool visible)
    {
        QVERIFY(SettingsRegistry->OpenKey(kGuiMain, true));
        SettingsRegistry->WriteInteger(QStringLiteral("WindowState"), 0);
        SettingsRegistry->WriteInteger(QStringLiteral("Left"), 10);
        SettingsRegistry->WriteInteger(QStringLiteral("Top"), 10);
        SettingsRegistry->WriteInteger(QStringLiteral("Width"), 1000);
        SettingsRegistry->WriteInteger(QStringLiteral("Height"), 700);
        SettingsRegistry->WriteBool(QStringLiteral("WorkSpace"), visible);
        SettingsRegistry->WriteInteger(QStringLiteral("WorkSpaceStyle"), style);
        SettingsRegistry->WriteInteger(QStringLiteral("WorkSpaceAlign"), align);
        SettingsRegistry->WriteInteger(QStringLiteral("WorkSpaceSize"), size);
        SettingsRegistry->CloseKey();
        SettingsRegistry->Flush();
    }
    // Reads a value back from the store, not from the window. A missing key and a missing value
    // both give -9999, which no test expects, so a layout that was never written cannot pass for a
    // stored 0. The key is opened without creating it.
    int storedLayout(const QString &name)
    {
        if (!SettingsRegistry->OpenKey(kGuiMain, false))
            return -9999;
        const int v = SettingsRegistry->GetInteger(name, -9999);
        SettingsRegistry->CloseKey();
        return v;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Comes before anything that uses the settings or the database. CommonDataDir is replaced
        // after it, with a trailing slash.
        KvSubInitialize();
        // The data folder of this program alone: test programs run side by side.
        CommonDataDir = FDataDir.path() + QLatin1Char('/');
        FDb = std::make_unique<KvTestDatabase>(QStringLiteral("mainws"));
        KV_REQUIRE_DB(*FDb);
        // An empty string from exec() means success. Schema ws gets t01 to t12, since lpad pads
        // the number to two digits, and one table whose name is itself SQL text, 13 in all.
        // droppedSavedReloadedReopened() counts on 13, so another table here changes its figures.
        // The routines come in look-alike groups on purpose, so that an entry identified by name
        // alone would be mixed up with its twin.
        QCOMPARE(FDb->exec(QStringLiteral(
                     "CREATE SCHEMA ws;"
                     "DO $$ BEGIN FOR i IN 1..12 LOOP"
                     " EXECUTE format('CREATE TABLE ws.%I (x int)', 't' || lpad(i::text, 2, '0')); END LOOP; END $$;"
                     "CREATE TABLE ws.\"Log; DROP TABLE ws.t01\" (x int);"
                     "CREATE TABLE public.cmd_log (name text, schema text);"
                     "CREATE FUNCTION ws.f(i int) RETURNS int LANGUAGE sql AS 'SELECT i';"
                     // Aggregates of each kind, and two of one name over domains of one name in
                     // the schemas ws and "WS".
                     "CREATE FUNCTION ws.s2(int, int) RETURNS int LANGUAGE sql AS 'SELECT $1';"
                     "CREATE FUNCTION ws.hf(int, int, int) RETURNS int LANGUAGE sql AS 'SELECT $1';"
                     "CREATE AGGREGATE ws.agn(int) (SFUNC = ws.s2, STYPE = int);"
                     "CREATE AGGREGATE ws.agdir(int ORDER BY int) (SFUNC = ws.s2, STYPE = int);"
                     "CREATE AGGREGATE ws.agh(int ORDER BY int) (SFUNC = ws.s2, STYPE = int, FINALFUNC = ws.hf,"
                     " FINALFUNC_EXTRA, HYPOTHETICAL);"
                     "CREATE SCHEMA \"WS\"; CREATE DOMAIN ws.dom AS int; CREATE DOMAIN \"WS\".dom AS int;"
                     "CREATE AGGREGATE ws.agt(ws.dom) (SFUNC = ws.s2, STYPE = int);"
                     "CREATE AGGREGATE ws.agt(\"WS\".dom) (SFUNC = ws.s2, STYPE = int);"
                     // Function overloads of one name, and two over the twin domains.
                     "CREATE FUNCTION ws.g(int4) RETURNS int LANGUAGE sql AS 'SELECT 1';"
                     "CREATE FUNCTION ws.g(int8) RETURNS int LANGUAGE sql AS 'SELECT 2';"
                     "CREATE FUNCTION ws.g(text) RETURNS int LANGUAGE sql AS 'SELECT 3';"
                     "CREATE FUNCTION ws.h(ws.dom) RETURNS int LANGUAGE sql AS 'SELECT 1';"
                     "CREATE FUNCTION ws.h(\"WS\".dom) RETURNS int LANGUAGE sql AS 'SELECT 2';")),
                 QString());
        FAnswers = std::make_unique<KvDialogAnswers>(IDYES);
    }
    void cleanupTestCase()
    {
        // Released in reverse order of creation: first the dialog answers, then the database, and
        // the library last because both were set up on top of it.
        FAnswers.reset();
        FDb.reset();
        KvSubFinalize();
    }
    void init()
    {
        KvResetOptions();
        Option.UpdateToCommit = true; // each statement commits: the server shows its effect at once
        // Removes the stored window layout, which is what lets firstStartKeepsTheDesign() see a
        // start without settings.
        SettingsRegistry->DeleteKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI"));
        // The work space exists twice, as the global list in memory and in the registry. Saving
        // the emptied list clears the stored copy too; clearing memory alone would let the next
        // LoadWorkSpace() bring old entries back.
        WorkSpaceList.clear();
        SaveWorkSpace();
        SettingsRegistry->Flush();
        // Menus are built from the files in these two folders, so a left-over document would
        // appear as an extra item in the next test.
        QDir(KvDocFolder(TkvDocKind::UserCmd)).removeRecursively();
        QDir(KvDocFolder(TkvDocKind::XlsDef)).removeRecursively();
        FDb->exec(QStringLiteral("TRUNCATE public.cmd_log"));
        FAnswers->clear();
    }
    void cleanup()
    {
        // Qt Test calls this after each test function and each data row, also when a check failed.
        // The window is therefore gone before init() clears the settings it may still write.
        FHost.Stop();
    }

    // ------------------------------------------------------------------------------------------
    // User commands and reports

    void menusFollowTheFiles()
    {
        // The names are in reverse alphabetical order relative to their SEQ values, so a menu
        // sorted by name would fail here.
        writeCommand(QStringLiteral("zeta"), QStringLiteral("SELECT 1"), 1);
        writeCommand(QStringLiteral("alpha"), QStringLiteral("SELECT 1"), 2);
        writeReport(QStringLiteral("objects"), QStringLiteral("OBJECT"));
        writeReport(QStringLiteral("tables"), QStringLiteral("TABLE"), 1);
        newMain();
        QCOMPARE(menuItems(FHost.Main->mnuCommandMenu), (QStringList{"zeta", "alpha"}));
        QCOMPARE(menuItems(FHost.Main->mnuReportMenu), (QStringList{"objects", "tables"}));
        // The item's data tells the kinds of report apart: an OBJECT report with output type 0
        // carries 0, a TABLE report with output type 1 carries 2.
        QCOMPARE(menuItem(FHost.Main->mnuReportMenu, "objects")->data().toInt(), 0);
        QCOMPARE(menuItem(FHost.Main->mnuReportMenu, "tables")->data().toInt(), 2);
        // the setup commands stay behind the separators, disabled while no editor exists
        const QList<QAction *> cmd = FHost.Main->mnuCommandMenu->actions();
        // Index 2 is the separator because exactly two commands come before it; the setup action
        // follows at 3.
        QCOMPARE(cmd[2]->objectName(), QStringLiteral("mnuTB1"));
        QCOMPARE(cmd[3], FHost.Main->Action("actToolCommandSetup"));
        QVERIFY(!FHost.Main->Action("actToolCommandSetup")->isEnabled());
        QCOMPARE(FHost.Main->mnuReportMenu->actions()[2]->objectName(), QStringLiteral("mnuTB2"));

        // a new file and a rebuild; the connection windows are told
        QSignalSpy commands(FHost.Main.get(), &TfrmMain::commandListChanged);
        QSignalSpy reports(FHost.Main.get(), &TfrmMain::reportListChanged);
        writeCommand(QStringLiteral("beta"), QStringLiteral("SELECT 1"), 0);
        // Deleting the file alone does not change the menu. Only the two rebuild calls below read
        // the folders again, and each of them emits its signal once.
        QFile::remove(KvDocPath(TkvDocKind::XlsDef, QStringLiteral("objects")));
        FHost.Main->SetCommandList();
        FHost.Main->SetReportList();
        QCOMPARE(menuItems(FHost.Main->mnuCommandMenu), (QStringList{"beta", "zeta", "alpha"}));
        QCOMPARE(menuItems(FHost.Main->mnuReportMenu), (QStringList{"tables"}));
        QCOMPARE(commands.count(), 1);
        QCOMPARE(reports.count(), 1);
        QCOMPARE(FHost.Main->mnuCommandMenu->actions().last(), FHost.Main->Action("actToolCommandSetup"));

        // an editor that registers itself rebuilds the menu when its command has run
        bool edited = false;
        // The handler stands in for an editor window: it adds a file while the command runs. The
        // test itself never calls SetCommandList() afterwards, so "gamma" can only appear because
        // the main window rebuilt the menu after the handler returned.
        KvRegisterWindowCommand(QStringLiteral("actToolCommandSetup"), [&](TfrmObject *, const TkvWindowArgs &) {
            edited = true;
            writeCommand(QStringLiteral("gamma"), QStringLiteral("SELECT 1"), 3);
        });
        // Registering a handler does not by itself enable the action. This call refreshes the
        // state, as a change of the current connection does.
        FHost.Main->cmbDBNameChange();
        QVERIFY(FHost.Main->Action("actToolCommandSetup")->isEnabled());
        FHost.Main->Action("actToolCommandSetup")->trigger();
        QVERIFY(edited);
        QCOMPARE(menuItems(FHost.Main->mnuCommandMenu), (QStringList{"beta", "zeta", "alpha", "gamma"}));
        // Takes the handler out again. It captures a local variable by reference, so it must not
        // be callable once this function has returned.
        KvRegisterWindowCommand(QStringLiteral("actToolCommandSetup"), {});
    }

    // A click on the main window's item runs the command once per selected row of the current
    // connection window's list; without a current connection nothing runs.
    void commandRunsOnTheCurrentSelection()
    {
        // &NAME and &OWNER are replaced for each row inside the quotes of the SQL literals, so one
        // click on three selected rows inserts three log rows.
        writeCommand(QStringLiteral("log"), QStringLiteral("INSERT INTO public.cmd_log VALUES ('&NAME', '&OWNER')"), 0);
        newMain();
        TfrmObject *f = open();
        showKind(f, QStringLiteral("ws"), QStringLiteral("TABLE"));
        KvListRow(f->lstObject, QStringLiteral("t07"))->setSelected(true);
        KvListRow(f->lstObject, QStringLiteral("Log; DROP TABLE ws.t01"))->setSelected(true);
        KvListRow(f->lstObject, QStringLiteral("t03"))->setSelected(true);
        QAction *item = menuItem(FHost.Main->mnuCommandMenu, QStringLiteral("log"));
        QVERIFY(item);
        item->trigger();
        QCOMPARE(FAnswers->texts, QStringList{QStringLiteral("コマンドを実行しました。")});
        // Sorted by the server in "C" order, where capital letters come before small ones, so the
        // expected text depends neither on the order of selection nor on the database's locale.
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(name || '@' || schema, ',' ORDER BY name COLLATE \"C\") "
                                            "FROM public.cmd_log")),
                 QStringLiteral("Log; DROP TABLE ws.t01@ws,t03@ws,t07@ws"));
        // The table named in the odd row's caption must still exist: the caption went into the log
        // as text and was not run as a statement.
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass('ws.t01') IS NOT NULL")), QStringLiteral("t"));
        QCOMPARE(f->SelectedCount(), 0); // each handled row was deselected

        // connections open, none current: the item does nothing
        FAnswers->clear();
        // A row is selected first so that an empty selection cannot be the reason why nothing
        // happens. The log still holds the 3 rows from before, which shows that the missing
        // current connection alone stopped the command.
        KvListRow(f->lstObject, QStringLiteral("t05"))->setSelected(true);
        FHost.Main->cmbDBName->setCurrentIndex(-1);
        FHost.Main->cmbDBNameChange();
        item->trigger();
        QVERIFY(FAnswers->texts.isEmpty());
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM public.cmd_log")), QStringLiteral("3"));
    }

    void reportItemsFollowTheSelection()
    {
        writeReport(QStringLiteral("names"), QStringLiteral("OBJECT"));
        newMain();
        QAction *item = menuItem(FHost.Main->mnuReportMenu, QStringLiteral("names"));
        QVERIFY(item);
        // Called directly to get the state now. Further down the test waits instead, to show that
        // the window also updates the item by itself when idle.
        FHost.Main->actToolReportSetupUpdate();
        QVERIFY(!item->isEnabled());
        TfrmObject *f = open();
        showKind(f, QStringLiteral("ws"), QStringLiteral("TABLE"));
        FHost.Main->actToolReportSetupUpdate();
        QVERIFY(!item->isEnabled()); // nothing selected
        KvListRow(f->lstObject, QStringLiteral("t02"))->setSelected(true);
        KvListRow(f->lstObject, QStringLiteral("t11"))->setSelected(true);
        QTRY_VERIFY(item->isEnabled()); // the idle pass
        const QString out = FOut.path() + QStringLiteral("/names.xlsx");
        const auto chooser = KvChooseReportFile;
        KvChooseReportFile = [&](const QString &, const QString &) { return out; };
        item->trigger();
        KvChooseReportFile = chooser; // the real file dialog again for the tests after this one
        QCOMPARE(FAnswers->texts, QStringList{QStringLiteral("names の出力が完了しました。")});
        auto book = TkvXlsxBook::OpenTemplate(out);
        QVERIFY(book);
        // Sheet 0, row 2, column 1: the first body row as set by writeReport(). The second
        // selected object follows in row 3.
        QCOMPARE(book->Cell(0, 2, 1).toString(), QStringLiteral("t02"));
        QCOMPARE(book->Cell(0, 3, 1).toString(), QStringLiteral("t11"));
    }

    // ------------------------------------------------------------------------------------------
    // Work-space layout

    void layoutRead_data()
    {
        QTest::addColumn<int>("align");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<int>("index");     // place of the work space in the splitter
        QTest::addColumn<int>("expected");  // its height or width; -1: half the client area
        // Each row is written to the registry, read by a new main window and compared with what is
        // on screen. Top and left place the work space first in the splitter (index 0), bottom and
        // right second (index 1). Sizes below 1 become 1 and an excessive size is cut to half the
        // client area: -40 gives 1, while 100000 gives -1 here as a mark that layoutRead()
        // replaces. The hidden row keeps its 80, although no widget of that height is visible.
        QTest::newRow("left, report") << 3 << 150 << 3 << true << 0 << 150;
        QTest::newRow("right, icons") << 4 << 220 << 0 << true << 1 << 220;
        QTest::newRow("top") << 1 << 90 << 1 << true << 0 << 90;
        QTest::newRow("bottom, 0 gives 1") << 2 << 0 << 0 << true << 1 << 1;
        QTest::newRow("bottom, negative gives 1") << 2 << -40 << 0 << true << 1 << 1;
        QTest::newRow("left, huge gives half") << 3 << 100000 << 0 << true << 0 << -1;
        QTest::newRow("hidden") << 1 << 80 << 0 << false << 0 << 80;
    }
    void layoutRead()
    {
        QFETCH(int, align);
        QFETCH(int, size);
        QFETCH(int, style);
        QFETCH(bool, visible);
        QFETCH(int, index);
        QFETCH(int, expected);
        writeLayout(align, size, style, visible);
        newMain();
        // Codes 1 and 2 (top, bottom) stack the two panes; 3 and 4 set them side by side. This
        // decides below whether heights or widths are compared.
        const bool vertical = align <= 2;
        // Half the client area is only known once the window exists, since frame, menu and bars
        // take part of the 1000 by 700. For the left-hand row the width counts.
        if (expected < 0)
            expected = (vertical ? FHost.Main->ClientSize().height() : FHost.Main->ClientSize().width()) / 2;
        QCOMPARE(FHost.Main->WorkSpaceAlign(), align);
        QCOMPARE(FHost.Main->splWorkSpace->orientation(), vertical ? Qt::Vertical : Qt::Horizontal);
        QCOMPARE(FHost.Main->splWorkSpace->indexOf(FHost.Main->lstWorkSpace), index);
        QCOMPARE(FHost.Main->lstWorkSpace->IconStyle(), style != 3);
        QCOMPARE(FHost.Main->WorkSpaceVisible(), visible);
        if (visible) {
            // The splitter gets its final sizes through layout events, so the comparison is
            // repeated until it holds or times out. A hidden work space has no size on screen, and
            // its stored size is checked through WorkSpaceSize() instead.
            QTRY_COMPARE(vertical ? FHost.Main->lstWorkSpace->height() : FHost.Main->lstWorkSpace->width(), expected);
            // the work area takes the rest
            QVERIFY(FHost.Main->mdiArea->isVisible());
            QVERIFY((vertical ? FHost.Main->mdiArea->height() : FHost.Main->mdiArea->width()) > expected / 2);
        }
        QCOMPARE(FHost.Main->WorkSpaceSize(), expected);
        // the menu shows the state
        for (QMenu *m : FHost.Main->findChildren<QMenu *>())
            if (m->actions().contains(viewAction("mnuWorkSpace")))
                Q_EMIT m->aboutToShow();
        QCOMPARE(viewAction("mnuWorkSpace")->isChecked(), visible);
    }

    void firstStartKeepsTheDesign()
    {
        // No writeLayout() call and a deleted GUI key: the window has nothing to read and must
        // come up as designed, with the work space at the bottom in icon view.
        newMain();
        QVERIFY(FHost.Main->WorkSpaceVisible());
        QCOMPARE(FHost.Main->WorkSpaceAlign(), 2);
        QCOMPARE(FHost.Main->splWorkSpace->indexOf(FHost.Main->lstWorkSpace), 1);
        QVERIFY(FHost.Main->lstWorkSpace->IconStyle());
        QVERIFY(FHost.Main->lstWorkSpace->height() > 1);
        QVERIFY(FHost.Main->lstWorkSpace->height() < FHost.Main->mdiArea->height());
        // the work space keeps its height when the window grows; the work area takes the rest
        const int before = FHost.Main->lstWorkSpace->height(), area = FHost.Main->mdiArea->height();
        // The window grows by 80 pixels and the work area must grow by the same 80. Comparing the
        // work space's height alone would miss pixels lost elsewhere.
        FHost.Main->resize(FHost.Main->width(), FHost.Main->height() + 80);
        QTRY_COMPARE(FHost.Main->mdiArea->height(), area + 80);
        QCOMPARE(FHost.Main->lstWorkSpace->height(), before);
    }

    // Placement and visibility changed through the popup and the 表示 menu are written at close
    // and restored by the next start.
    void placementAndVisibilityPersist()
    {
        newMain();
        // Brings the popup's check marks up to date without showing it. The number in mnuWSAlign0
        // to mnuWSAlign3 is one less than the stored align code: mnuWSAlign1 is bottom (2) and
        // mnuWSAlign2 is left (3).
        FHost.Main->lstWorkSpace->popWorkSpace->aboutToShow();
        QVERIFY(popupAction(QStringLiteral("mnuWSAlign1"))->isChecked()); // bottom
        popupAction(QStringLiteral("mnuWSAlign2"))->trigger();              // left
        QCOMPARE(FHost.Main->WorkSpaceAlign(), 3);
        QCOMPARE(FHost.Main->splWorkSpace->orientation(), Qt::Horizontal);
        QCOMPARE(FHost.Main->splWorkSpace->indexOf(FHost.Main->lstWorkSpace), 0);
        // the user drags the splitter
        FHost.Main->splWorkSpace->setSizes({170, FHost.Main->splWorkSpace->width() - 170 - FHost.Main->splWorkSpace->handleWidth()});
        // QSplitter emits splitterMoved for a drag by the user, not for setSizes(). The signal is
        // sent by hand so that the main window notes the new size as it would after a real drag.
        Q_EMIT FHost.Main->splWorkSpace->splitterMoved(170, 1);
        QCOMPARE(FHost.Main->lstWorkSpace->width(), 170);
        popupAction(QStringLiteral("mnuWSReport"))->trigger();
        QVERIFY(!FHost.Main->lstWorkSpace->IconStyle());
        // hidden through the menu; placement then does nothing
        viewAction("mnuWorkSpace")->trigger();
        QVERIFY(!FHost.Main->WorkSpaceVisible());
        // The handle has to vanish with the pane, otherwise a grip for an invisible work space
        // would remain.
        QTRY_VERIFY(!FHost.Main->splWorkSpace->handle(1)->isVisible());
        // With the work space visible this would move it to the right (4). While hidden it must
        // change nothing, so the code stays at 3 here and in the store.
        popupAction(QStringLiteral("mnuWSAlign3"))->trigger();
        QCOMPARE(FHost.Main->WorkSpaceAlign(), 3);
        QVERIFY(FHost.Main->close());
        // The layout is written when the window closes. It is also destroyed here, so the values
        // read next come from the registry and the second start shares no window state with the
        // first.
        FHost.Main.reset();
        QCOMPARE(storedLayout(QStringLiteral("WorkSpace")), 0);
        QCOMPARE(storedLayout(QStringLiteral("WorkSpaceAlign")), 3);
        QCOMPARE(storedLayout(QStringLiteral("WorkSpaceStyle")), 3);
        QCOMPARE(storedLayout(QStringLiteral("WorkSpaceSize")), 170);

        newMain();
        QVERIFY(!FHost.Main->WorkSpaceVisible());
        QVERIFY(!FHost.Main->lstWorkSpace->IconStyle());
        viewAction("mnuWorkSpace")->trigger(); // shown again, at its edge
        QVERIFY(FHost.Main->WorkSpaceVisible());
        QCOMPARE(FHost.Main->splWorkSpace->indexOf(FHost.Main->lstWorkSpace), 0);
        QTRY_COMPARE(FHost.Main->lstWorkSpace->width(), 170);
        popupAction(QStringLiteral("mnuWSAlign0"))->trigger(); // top
        QCOMPARE(FHost.Main->splWorkSpace->orientation(), Qt::Vertical);
        QCOMPARE(FHost.Main->splWorkSpace->indexOf(FHost.Main->lstWorkSpace), 0);
        // The 170 that was a width at the left edge becomes the height at the top: a single size
        // is kept and applied to whichever direction the placement uses.
        QTRY_COMPARE(FHost.Main->lstWorkSpace->height(), 170);
        QVERIFY(FHost.Main->close());
        FHost.Main.reset();
        QCOMPARE(storedLayout(QStringLiteral("WorkSpace")), 1);
        QCOMPARE(storedLayout(QStringLiteral("WorkSpaceAlign")), 1);
        QCOMPARE(storedLayout(QStringLiteral("WorkSpaceSize")), 170);
    }

    // ------------------------------------------------------------------------------------------
    // Entries from a real list

    void droppedSavedReloadedReopened()
    {
        newMain();
        TfrmObject *f = open();
        showKind(f, QStringLiteral("ws"), QStringLiteral("TABLE"));
        TkvWorkSpaceView *ws = FHost.Main->lstWorkSpace;
        // the list drags, accepts no drop, and only a connection window's list is accepted here
        QCOMPARE(f->lstObject->dragDropMode(), QAbstractItemView::DragOnly);
        QVERIFY(ws->lstWorkSpaceDragOver(f->lstObject));
        QVERIFY(!ws->lstWorkSpaceDragOver(f->lstTree));
        QVERIFY(!ws->lstWorkSpaceDragOver(ws));
        QVERIFY(!ws->lstWorkSpaceDragOver(nullptr));
        QVERIFY(KvListRow(f->lstObject, QStringLiteral("t01"))->flags() & Qt::ItemIsDragEnabled);
        f->lstObject->selectAll();
        // The captions are noted in list order before the drag. This is the order the stored
        // entries are compared with.
        const QStringList listOrder = KvListCaptions(f->lstObject);
        QCOMPARE(listOrder.size(), 13);
        ws->lstWorkSpaceDragDrop(f->lstObject);
        QCOMPARE(ws->topLevelItemCount(), 13);

        // stored as subkeys "0".."12"; read back in numeric order ("10" after "9")
        WorkSpaceList.clear();
        // The list in memory is emptied first, so what is compared afterwards can only come from
        // the store. The same pair of calls is used for this purpose throughout the file.
        LoadWorkSpace();
        QCOMPARE(int(WorkSpaceList.size()), 13);
        // With 13 entries the subkeys reach "12". Read in text order, "10" would come before "2"
        // and index 2 would hold the wrong object. The connection key ties an entry to its
        // connection and decides when it is shown.
        for (int i = 0; i < 13; ++i) {
            QCOMPARE(WorkSpaceList[size_t(i)].ObjectName, listOrder[i]);
            QCOMPARE(WorkSpaceList[size_t(i)].Connect, f->ConnectionKey());
        }
        QVERIFY(SettingsRegistry->OpenKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\WORKSPACE\\10"), false));
        QCOMPARE(SettingsRegistry->GetString(QStringLiteral("ObjectName"), QString()), listOrder[10]);
        SettingsRegistry->CloseKey();

        // the connection closes: its entries leave the list, the store keeps them
        closeConnection(f);
        QCOMPARE(ws->topLevelItemCount(), 0);
        WorkSpaceList.clear();
        LoadWorkSpace();
        // Closing the connection empties only the view. If the store were rewritten from the view,
        // this count would be 0.
        QCOMPARE(int(WorkSpaceList.size()), 13);

        // another session of the program
        QVERIFY(FHost.Main->close());
        FHost.Main.reset();
        newMain();
        // The 13 entries are stored, but no connection is open in the new window, so none may be
        // listed until open() below.
        QCOMPARE(FHost.Main->lstWorkSpace->topLevelItemCount(), 0);
        QList<OpenRequest> opened;
        // Stands in for the table window and looks the object up on the server. to_regclass yields
        // null for an unknown name instead of an error, hence the explicit throw. Each part of the
        // name is quoted as an identifier and the whole then as a literal, giving 'ws."Log; DROP
        // TABLE ws.t01"' for the odd table. Returning null means no window is created.
        KvRegisterObjectKind(otTable, [&](TfrmObject *Owner, const TkvObjectRequest &r) -> QWidget * {
            // the window reads the object from the server
            TkvQuery *q = Owner->OpenSQL(QStringLiteral("SELECT to_regclass(%1)::text")
                                             .arg(QuoteLiteral(QuoteIdent(r.Schema) + QLatin1Char('.') + QuoteIdent(r.ObjectName))));
            if (q->IsEmpty() || q->AsString(0).isEmpty())
                throw std::runtime_error("no such table");
            opened << OpenRequest{Owner, r.ObjectType, r.Schema, r.ObjectName, r.OpenMode, r.OID};
            return nullptr;
        }, {});
        TfrmObject *g = open();
        // The old pointer belonged to the main window destroyed above, so it has to be fetched
        // again.
        ws = FHost.Main->lstWorkSpace;
        QCOMPARE(ws->topLevelItemCount(), 13);
        // sorted by title for the eye
        QCOMPARE(ws->topLevelItem(0)->text(0), QStringLiteral("Log; DROP TABLE ws.t01 (ws)"));
        // The three rows are selected in an order that differs from the list's. The names compared
        // further down are in list order, which shows that the open follows the rows from top to
        // bottom and not the order of selection.
        ws->clearSelection();
        for (const char *title : {"t11 (ws)", "Log; DROP TABLE ws.t01 (ws)", "t02 (ws)"})
            KvListRow(ws, QLatin1String(title))->setSelected(true);
        // a picture of the window to look at: the connection window above, the work space below
        showKind(g, QStringLiteral("ws"), QStringLiteral("TABLE"));
        QMdiSubWindow *sw = FHost.Main->SubWindowOf(g);
        sw->showMaximized();
        QCoreApplication::processEvents();
        QDir().mkpath(QCoreApplication::applicationDirPath() + QStringLiteral("/workspace_sample"));
        QVERIFY(FHost.Main->grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/workspace_sample/main.png")));
        // Set only for this keystroke's check: each request must carry omData, so the Return key
        // opens with the mode from the options. KvResetOptions() in init() puts it back before the
        // next test.
        Option.OpenMode = omData;
        ws->setFocus();
        QTest::keyClick(ws, Qt::Key_Return);
        QCOMPARE(opened.size(), 3);
        QStringList names;
        for (const OpenRequest &r : opened) {
            QCOMPARE(r.owner, g);
            QCOMPARE(r.mode, omData);
            QCOMPARE(r.schema, QStringLiteral("ws"));
            names << r.name;
        }
        QCOMPARE(names, (QStringList{"Log; DROP TABLE ws.t01", "t02", "t11"}));
        QVERIFY(FAnswers->texts.isEmpty());
        // The handler refers to the local list of requests, so it must be removed before the
        // function returns.
        KvUnregisterObjectKind(otTable);
    }

    // A routine's entry executes through the execution window when one is part of the program;
    // without one the command says so.
    void routineEntryExecutes()
    {
        newMain();
        TfrmObject *f = open();
        showKind(f, QStringLiteral("ws"), QStringLiteral("FUNCTION"));
        QTreeWidgetItem *fn = KvListRow(f->lstObject, QStringLiteral("f"));
        QVERIFY(fn);
        fn->setSelected(true);
        FHost.Main->lstWorkSpace->lstWorkSpaceDragDrop(f->lstObject);
        TkvWorkSpaceView *ws = FHost.Main->lstWorkSpace;
        QCOMPARE(ws->topLevelItemCount(), 1);
        ws->topLevelItem(0)->setSelected(true);
        // The same action is triggered twice, first with no execution window registered and then
        // with one. The second trigger has to look the window up anew and not rely on the earlier
        // state.
        QAction *exec = popupAction(QStringLiteral("mnuWSExec"));
        ws->popWorkSpace->aboutToShow();
        QVERIFY(exec->isEnabled());
        exec->trigger();
        QCOMPARE(FAnswers->texts, QStringList{QStringLiteral("実行ウィンドウはまだ用意されていません。")});

        FAnswers->clear();
        QList<OpenRequest> run;
        KvRegisterObjectWindow(QStringLiteral("actExec"), [&](TfrmObject *Owner, const TkvWindowArgs &Args) {
            run << OpenRequest{Owner, Args.ObjectType, Args.Schema, Args.Name, omDefine, Args.OID};
        });
        exec->trigger();
        KvUnregisterObjectWindow(QStringLiteral("actExec"));
        QCOMPARE(run.size(), 1);
        QCOMPARE(run[0].owner, f);
        QCOMPARE(run[0].code, 52);
        QCOMPARE(run[0].name, QStringLiteral("f"));
        // The OID from the server proves that the entry kept the identity of the routine and not
        // just its name. The signature is written out because regprocedure resolves a name
        // together with its argument types.
        QCOMPARE(run[0].oid, FDb->scalar(QStringLiteral("SELECT 'ws.f(int)'::regprocedure::oid")).toUInt());
        QVERIFY(FAnswers->texts.isEmpty());
    }

    // Entries added elsewhere (the connection window's command) show after RefreshWorkSpace, and
    // the connection message reloads the list too.
    void refreshAndConnectionMessage()
    {
        newMain();
        TfrmObject *f = open();
        QCOMPARE(FHost.Main->lstWorkSpace->topLevelItemCount(), 0);
        // Builds a list row by hand, as the connection window would deliver it. Sub-item 0 is the
        // schema; the others stay blank, among them the one that holds the OID in real rows.
        TkvObjectRow r;
        r.Caption = QStringLiteral("t05");
        r.ImageIndex = otTable;
        r.SubItems = QStringList(12, QString());
        r.SubItems[0] = QStringLiteral("ws");
        // The list must be loaded before something is added, because SaveWorkSpace() writes the
        // list as it is in memory. AddToWorkSpace() returns the number of entries added.
        LoadWorkSpace();
        QCOMPARE(AddToWorkSpace(f->ConnectionKey(), {r}), 1);
        SaveWorkSpace();
        // The view does not follow the global list by itself. It stays empty until
        // RefreshWorkSpace() is called.
        QCOMPARE(FHost.Main->lstWorkSpace->topLevelItemCount(), 0);
        FHost.Main->RefreshWorkSpace();
        QCOMPARE(KvListCaptions(FHost.Main->lstWorkSpace), QStringList{QStringLiteral("t05 (ws)")});
        r.Caption = QStringLiteral("t06");
        QCOMPARE(AddToWorkSpace(f->ConnectionKey(), {r}), 1);
        SaveWorkSpace();
        // This time the connection message takes the place of RefreshWorkSpace(), and the second
        // entry must appear through it alone.
        KvSendMessage(FHost.Main.get(), KV_WM_DBCHANGE);
        QCOMPARE(KvListCaptions(FHost.Main->lstWorkSpace), (QStringList{"t05 (ws)", "t06 (ws)"}));
    }

    // The edit menu's rename edits the title in place; an unchanged title writes nothing.
    // An aggregate dropped from the list is named with every argument it takes, as its privilege
    // page names them: an ordered-set aggregate's aggregated arguments too, and a domain with its
    // schema, so twins read apart.
    void aggregateEntriesNameEveryArgument_data()
    {
        // The signature is what regprocedure accepts, with direct and aggregated arguments in one
        // plain list: agdir(int ORDER BY int) is looked up as agdir(int,int). The title spells
        // types as the server does, so int becomes integer.
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "ws.agn(int)" << "agn(integer) (ws)";
        QTest::newRow("ordered-set") << "ws.agdir(int,int)" << "agdir(integer, integer) (ws)";
        QTest::newRow("hypothetical-set") << "ws.agh(int,int)" << "agh(integer, integer) (ws)";
        QTest::newRow("domain of its own schema") << "ws.agt(ws.dom)" << "agt(ws.dom) (ws)";
        QTest::newRow("domain of the twin schema") << "ws.agt(\"WS\".dom)" << "agt(\"WS\".dom) (ws)";
    }
    void aggregateEntriesNameEveryArgument()
    {
        QFETCH(QString, signature);
        QFETCH(QString, title);
        const QString oid = FDb->scalar(QStringLiteral("SELECT '%1'::regprocedure::oid").arg(signature));
        QVERIFY(!oid.isEmpty());
        newMain();
        TfrmObject *f = open();
        showKind(f, QStringLiteral("ws"), QStringLiteral("AGGREGATE"));
        QTreeWidgetItem *item = nullptr;
        // The row is found by its OID, which is sub-item 8. The two agt aggregates share one name,
        // so a search by name could pick the wrong twin.
        for (int i = 0; i < f->lstObject->topLevelItemCount() && !item; ++i)
            if (f->Row(i).Sub(8) == oid)
                item = f->lstObject->topLevelItem(i);
        QVERIFY2(item, qPrintable(signature));
        item->setSelected(true);
        TkvWorkSpaceView *ws = FHost.Main->lstWorkSpace;
        ws->lstWorkSpaceDragDrop(f->lstObject);
        QCOMPARE(KvListCaptions(ws), QStringList{title});
        // init() emptied the work space, so the one entry just dropped is also the first.
        QCOMPARE(WorkSpaceList.front().oid, oid.toUInt());
    }

    // Routines selected together in the list, added by the command, by a drag or beside those of
    // another list: each entry is titled with its own routine's argument list.
    void routinesAddedTogetherKeepTheirOwnTitles_data()
    {
        QTest::addColumn<QString>("how"); // command, drag, or rows of several lists added at once
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<QStringList>("signatures"); // signature=title
        QTest::newRow("three function overloads, by the command")
            << "command" << QStringList{"FUNCTION"}
            << QStringList{"ws.g(int4)=g(integer) (ws)", "ws.g(int8)=g(bigint) (ws)", "ws.g(text)=g(text) (ws)"};
        QTest::newRow("three function overloads, by a drag")
            << "drag" << QStringList{"FUNCTION"}
            << QStringList{"ws.g(int4)=g(integer) (ws)", "ws.g(int8)=g(bigint) (ws)", "ws.g(text)=g(text) (ws)"};
        QTest::newRow("overloads over twin domains")
            << "drag" << QStringList{"FUNCTION"} << QStringList{"ws.h(ws.dom)=h(ws.dom) (ws)", "ws.h(\"WS\".dom)=h(\"WS\".dom) (ws)"};
        QTest::newRow("aggregates beside functions")
            << "together" << QStringList{"FUNCTION", "AGGREGATE"}
            << QStringList{"ws.g(int4)=g(integer) (ws)", "ws.g(text)=g(text) (ws)", "ws.agt(ws.dom)=agt(ws.dom) (ws)",
                           "ws.agt(\"WS\".dom)=agt(\"WS\".dom) (ws)", "ws.agdir(int,int)=agdir(integer, integer) (ws)"};
    }
    void routinesAddedTogetherKeepTheirOwnTitles()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, kinds);
        QFETCH(QStringList, signatures);
        // Expected titles by OID. Each signature text is split at its first "=": the left part is
        // resolved to an OID by the server, the right part is the title. For example,
        // "ws.g(int8)=g(bigint) (ws)" maps the OID of g(int8) to "g(bigint) (ws)".
        QHash<quint32, QString> expected;
        for (const QString &s : signatures) {
            const QString oid = FDb->scalar(QStringLiteral("SELECT '%1'::regprocedure::oid").arg(s.section(QLatin1Char('='), 0, 0)));
            QVERIFY2(!oid.isEmpty(), qPrintable(s));
            expected.insert(oid.toUInt(), s.section(QLatin1Char('='), 1));
        }
        newMain();
        TfrmObject *f = open();
        QList<TkvObjectRow> rows;
        // Showing the next kind refills the list and loses the selection, so the rows are
        // collected kind by kind. The command and the drag read the list's selection instead,
        // which is why their data rows name only one kind.
        for (const QString &kind : kinds) {
            showKind(f, QStringLiteral("ws"), kind);
            f->lstObject->clearSelection();
            for (int i = 0; i < f->lstObject->topLevelItemCount(); ++i)
                if (expected.contains(f->Row(i).Sub(8).toUInt()))
                    f->lstObject->topLevelItem(i)->setSelected(true);
            for (int i : f->SelectedRows())
                rows << f->Row(i);
        }
        // Confirms that each signature was found before anything is added. A missing overload
        // would otherwise show up later as a confusing difference in titles.
        QCOMPARE(rows.size(), expected.size());
        TkvWorkSpaceView *ws = FHost.Main->lstWorkSpace;
        if (how == QLatin1String("command")) {
            f->actAddWorkSpaceExecute();
        } else if (how == QLatin1String("drag")) {
            ws->lstWorkSpaceDragDrop(f->lstObject);
        } else {
            LoadWorkSpace();
            QCOMPARE(AddToWorkSpace(f->ConnectionKey(), rows, f->dbsMain), int(rows.size()));
            SaveWorkSpace();
            FHost.Main->RefreshWorkSpace();
        }
        // Compared by OID, since two overloads with exchanged titles would still give the same set
        // of captions. The sorted comparison below then covers what the view shows, where the
        // order does not matter.
        QHash<quint32, QString> titles;
        for (const TkvWorkSpace &w : WorkSpaceList)
            titles.insert(w.oid, w.Title);
        QCOMPARE(titles, expected);
        QStringList shown = expected.values();
        shown.sort();
        QStringList listed = KvListCaptions(ws);
        listed.sort();
        QCOMPARE(listed, shown);
    }

    void renameThroughTheEditMenu()
    {
        newMain();
        TfrmObject *f = open();
        showKind(f, QStringLiteral("ws"), QStringLiteral("TABLE"));
        KvListRow(f->lstObject, QStringLiteral("t04"))->setSelected(true);
        TkvWorkSpaceView *ws = FHost.Main->lstWorkSpace;
        ws->lstWorkSpaceDragDrop(f->lstObject);
        QCOMPARE(ws->topLevelItemCount(), 1);
        // Renames the only entry as a user would: start the command, type into the editor in the
        // cell, press Return. It also checks that the editor opens with the title, although the
        // current cell was set to column 2.
        auto renameTo = [&](const QString &text) {
            // the current cell may be in another column: the title is edited all the same
            ws->setCurrentIndex(ws->model()->index(0, 2));
            ws->topLevelItem(0)->setSelected(true);
            FHost.Main->EditCommands()->actEditRenameExecute(ws);
            auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
            // If the focus is not on a line edit, for instance because the window is not active,
            // the editor is looked up among the view's children.
            if (!editor)
                editor = ws->findChild<QLineEdit *>();
            QVERIFY(editor);
            QCOMPARE(editor->text(), ws->topLevelItem(0)->text(0));
            editor->setText(text);
            QTest::keyClick(editor, Qt::Key_Return);
            QCoreApplication::processEvents();
        };
        // a marker in the store shows whether anything was written
        QVERIFY(SettingsRegistry->OpenKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\WORKSPACE\\0"), false));
        // Written past the program straight into the store, while memory and view still hold "t04
        // (ws)". If the unchanged rename saved anything, it would overwrite the marker.
        SettingsRegistry->WriteString(QStringLiteral("Title"), QStringLiteral("marker"));
        SettingsRegistry->CloseKey();
        renameTo(QStringLiteral("t04 (ws)"));
        QCOMPARE(ws->topLevelItem(0)->text(2), QStringLiteral("ws")); // the schema column kept its text
        WorkSpaceList.clear();
        LoadWorkSpace();
        QCOMPARE(WorkSpaceList[0].Title, QStringLiteral("marker"));
        // Brings the view back in line with the list just reloaded. The rename that follows is a
        // real change and has to reach the store, while the object's own name stays as it was.
        FHost.Main->RefreshWorkSpace();
        renameTo(QStringLiteral("よく見る表"));
        WorkSpaceList.clear();
        LoadWorkSpace();
        QCOMPARE(WorkSpaceList[0].Title, QStringLiteral("よく見る表"));
        QCOMPARE(WorkSpaceList[0].ObjectName, QStringLiteral("t04"));
    }

    // ------------------------------------------------------------------------------------------
    // The main window's loops with real dialogs: the work space's open of several entries, and
    // the user commands and reports of its menus. Each dialog is answered through key and mouse
    // events; the loop goes on or stops as the answer says.

    void mainWindowLoopsTakeRealInput_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("expectedDialogs");
        // Counts typed for the entries, the missing table's message answered, the next opened.
        QTest::newRow("work space data with counts, typed") << "ws:count" << QStringList{"type:7", "key:Return", "type:9"} << 3;
        // A cancelled count takes the default; the loop goes on.
        QTest::newRow("work space data with counts, cancelled") << "ws:count" << QStringList{"key:Escape", "click:OK", "key:Escape"}
                                                                << 3;
        // Without an execution window the first routine says so and the loop stops.
        QTest::newRow("work space execute, told once") << "ws:exec" << QStringList{"key:Return"} << 1;
        // A confirmed run shows two dialogs, the question and the final message; a refused one
        // shows only the question. The report rows count alike: file dialog and final message, or
        // the cancelled file dialog alone.
        QTest::newRow("menu command, asked, yes") << "cmd:asked" << QStringList{"click:はい(&Y)", "key:Space"} << 2;
        QTest::newRow("menu command, asked, no") << "cmd:asked" << QStringList{"click:いいえ(&N)"} << 1;
        QTest::newRow("menu command, error stops the loop") << "cmd:stop" << QStringList{"click:OK"} << 1;
        QTest::newRow("menu report, file typed") << "report" << QStringList{"type:%OUT%", "key:Return"} << 2;
        QTest::newRow("menu report, file dialog cancelled") << "report" << QStringList{"key:Escape"} << 1;
    }
    void mainWindowLoopsTakeRealInput()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, steps);
        QFETCH(int, expectedDialogs);
        const QString out = FOut.path() + QStringLiteral("/loop_report.xlsx");
        // The path is the same for each data row. Without this a file from the typed row would
        // make the cancelled row look as if it had written one.
        QFile::remove(out);
        for (QString &step : steps)
            step.replace(QStringLiteral("%OUT%"), out);
        // Both objects are made anew for each data row, since the rows drop them again. The
        // earlier tests that use ws.g(text) or count the tables of ws are declared before this one
        // and so have already run.
        QCOMPARE(FDb->exec(QStringLiteral("DROP TABLE IF EXISTS ws.gone; CREATE TABLE ws.gone (x int);"
                                          "DROP FUNCTION IF EXISTS ws.g(text); CREATE FUNCTION ws.g(t text) RETURNS text LANGUAGE sql AS 'SELECT t'")),
                 QString());
        // For cmd:stop a condition is added that divides by 0 on t05 and by 1 on other names. In
        // the order t04, t05, t06 the first row is logged and committed, the second fails, and the
        // third must not be tried.
        TkvDocElement cmd;
        cmd.Name = QStringLiteral("USERCMD");
        cmd.SetFlag(QStringLiteral("DIALOG"), command == QLatin1String("cmd:asked"));
        // The stopping command fails on t05.
        cmd.SetAttr(QStringLiteral("SQL"), QStringLiteral("INSERT INTO public.cmd_log SELECT '&NAME', '&OWNER'") +
                                               (command == QLatin1String("cmd:stop")
                                                    ? QStringLiteral(" WHERE 1 / (CASE WHEN '&NAME' = 't05' THEN 0 ELSE 1 END) = 1")
                                                    : QString()));
        KvWriteDoc(KvDocPath(TkvDocKind::UserCmd, QStringLiteral("logit")), cmd);
        writeReport(QStringLiteral("names"), QStringLiteral("OBJECT"));
        QList<OpenRequest> opened;
        QList<int> counts;
        KvRegisterObjectKind(otTable, [&](TfrmObject *Owner, const TkvObjectRequest &r) -> QWidget * {
            TkvQuery *q = Owner->OpenSQL(QStringLiteral("SELECT to_regclass(%1)::text")
                                             .arg(QuoteLiteral(QuoteIdent(r.Schema) + QLatin1Char('.') + QuoteIdent(r.ObjectName))));
            // The answer is copied into a flag so that the query can be closed on both paths,
            // before the throw as well as before the normal return. Only entries that exist reach
            // the two lists below.
            const bool found = !q->IsEmpty() && !q->AsString(0).isEmpty();
            Owner->qryExec->Close();
            if (!found)
                throw std::runtime_error("no such table");
            opened << OpenRequest{Owner, r.ObjectType, r.Schema, r.ObjectName, r.OpenMode, r.OID};
            counts << r.DefTopRecord;
            return nullptr;
        }, {});
        // Cleans up in a destructor because a failed QVERIFY or QCOMPARE returns from the middle
        // of the test. It is declared after the lists the handler refers to, so the handler is
        // unregistered before they are destroyed.
        struct Forget {
            KvTestDatabase &Db;
            ~Forget()
            {
                KvUnregisterObjectKind(otTable);
                Db.exec(QStringLiteral("DROP TABLE IF EXISTS ws.gone; DROP FUNCTION IF EXISTS ws.g(text)"));
            }
        } forget{*FDb};
        newMain();
        TfrmObject *f = open();
        TkvWorkSpaceView *ws = FHost.Main->lstWorkSpace;
        if (command.startsWith(QLatin1String("ws:"))) {
            const bool exec = command == QLatin1String("ws:exec");
            showKind(f, QStringLiteral("ws"), exec ? QStringLiteral("FUNCTION") : QStringLiteral("TABLE"));
            // One list of names serves both kinds. Among tables only "gone" and "t02" are found,
            // among functions only "f" and "g", and names without a row are skipped; either way
            // two rows end up selected.
            for (const char *n : {"gone", "t02", "f", "g"})
                if (QTreeWidgetItem *row = KvListRow(f->lstObject, QLatin1String(n)))
                    row->setSelected(true);
            QCOMPARE(f->SelectedCount(), 2);
            ws->lstWorkSpaceDragDrop(f->lstObject);
            QCOMPARE(ws->topLevelItemCount(), 2);
            ws->selectAll();
            // The table is dropped only after its entry is in the work space. The entry is now
            // stale, and opening it produces the "no such table" message in the middle of the
            // loop.
            QCOMPARE(FDb->exec(QStringLiteral("DROP TABLE ws.gone")), QString());
        } else {
            showKind(f, QStringLiteral("ws"), QStringLiteral("TABLE"));
            for (const char *n : {"t04", "t05", "t06"})
                KvListRow(f->lstObject, QLatin1String(n))->setSelected(true);
        }
        // An empty hook takes the place of the automatic answers until the end of the scope, so
        // real dialogs appear and have to be operated through events.
        const TkvDialogHookScope realDialogs(TkvDialogHook{});
        FHost.Main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FHost.Main.get()));
        // Has to exist before the action is triggered: the dialogs are modal, so trigger() returns
        // only after the prepared steps have answered them.
        RealInput input(steps);
        if (command == QLatin1String("ws:count")) {
            ws->popWorkSpace->aboutToShow();
            QVERIFY(popupAction(QStringLiteral("mnuWSDataCount"))->isEnabled());
            popupAction(QStringLiteral("mnuWSDataCount"))->trigger();
        } else if (command == QLatin1String("ws:exec")) {
            ws->popWorkSpace->aboutToShow();
            QVERIFY(popupAction(QStringLiteral("mnuWSExec"))->isEnabled());
            popupAction(QStringLiteral("mnuWSExec"))->trigger();
        } else {
            QAction *item = menuItem(command == QLatin1String("report") ? FHost.Main->mnuReportMenu : FHost.Main->mnuCommandMenu,
                                     command == QLatin1String("report") ? QStringLiteral("names") : QStringLiteral("logit"));
            QVERIFY(item);
            // Updates the enabled state now. Otherwise it would change only at the next idle pass,
            // and triggering a disabled action does nothing.
            FHost.Main->actToolReportSetupUpdate();
            QVERIFY(item->isEnabled());
            item->trigger();
        }
        // Three separate conditions: the steps were used up, no dialog got stuck or came
        // unexpectedly, and the number of dialogs is the one in the data row. On failure the texts
        // of the dialogs are printed.
        QVERIFY2(input.done(), qPrintable(input.texts.join(QLatin1Char('|'))));
        QVERIFY2(input.stuck == 0 && input.unexpected == 0, qPrintable(input.texts.join(QLatin1Char('|'))));
        QCOMPARE(input.texts.size(), expectedDialogs);
        QVERIFY(FAnswers->texts.isEmpty()); // every dialog was a real one

        // string_agg gives null when there are no rows; coalesce turns that into an empty text for
        // the refused command.
        const QString logged = FDb->scalar(QStringLiteral("SELECT coalesce(string_agg(name, ',' ORDER BY name), '') FROM public.cmd_log"));
        // Handled rows are deselected by the loop, so what is still selected shows how far it got.
        QStringList left;
        for (QTreeWidgetItem *item : f->lstObject->selectedItems())
            left << item->text(0);
        left.sort();
        if (command == QLatin1String("ws:count")) {
            QCOMPARE(opened.size(), 1);
            QCOMPARE(opened[0].name, QStringLiteral("t02"));
            // The 7 was typed for the dropped table, whose open failed before its count was noted,
            // so only the 9 for t02 remains. In the cancelled row the default from the options
            // takes the place of a typed number.
            QCOMPARE(counts, QList<int>{steps.first() == QLatin1String("type:7") ? 9 : Option.DefTopRecord});
            QVERIFY2(input.texts[1].contains(QStringLiteral("no such table")), qPrintable(input.texts[1]));
        } else if (command == QLatin1String("ws:exec")) {
            QVERIFY2(input.texts.first().contains(QStringLiteral("実行ウィンドウはまだ用意されていません。")), qPrintable(input.texts.first()));
        } else if (command == QLatin1String("cmd:asked")) {
            const bool yes = steps.first() == QStringLiteral("click:はい(&Y)");
            QCOMPARE(input.texts.first(), QStringLiteral("logit を実行しますか？"));
            QCOMPARE(logged, yes ? QStringLiteral("t04,t05,t06") : QString());
            QCOMPARE(left, yes ? QStringList() : (QStringList{"t04", "t05", "t06"}));
            if (yes)
                QCOMPARE(input.texts.last(), QStringLiteral("コマンドを実行しました。"));
        } else if (command == QLatin1String("cmd:stop")) {
            QVERIFY2(input.texts.first().contains(QStringLiteral("division by zero")), qPrintable(input.texts.first()));
            // t04 was done and deselected. The failing t05 and the untried t06 stay selected, so
            // the user can see where the loop stopped.
            QCOMPARE(logged, QStringLiteral("t04"));
            QCOMPARE(left, (QStringList{"t05", "t06"}));
        } else {
            // The typed row has two steps and the cancelled one a single step, so the number of
            // steps tells whether a file is expected.
            const bool written = steps.size() > 1;
            QCOMPARE(QFileInfo::exists(out), written);
            QCOMPARE(left, written ? QStringList() : (QStringList{"t04", "t05", "t06"}));
            if (written) {
                QCOMPARE(input.texts.last(), QStringLiteral("names の出力が完了しました。"));
                QCOMPARE(TkvXlsxBook::OpenTemplate(out)->Cell(0, 4, 1).toString(), QStringLiteral("t06"));
            }
        }
        QVERIFY(!QApplication::activeModalWidget());
    }

    // ------------------------------------------------------------------------------------------
    // Support window

    void supportPrintsToPdf()
    {
        const QString pdf = FOut.path() + QStringLiteral("/support.pdf");
        // The program's shared printer object is directed to a PDF file, so the print runs without
        // a device. Refresh() comes after the settings, so that what is derived from the printer
        // matches the new page size and resolution.
        QPrinter *p = PrinterInfo()->Printer();
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(pdf);
        p->setResolution(300);
        p->setPageSize(QPageSize(QPageSize::A4));
        PrinterInfo()->Refresh();
        // The window's text is partly Japanese. The font must have those glyphs for the text
        // extracted from the PDF to match.
        PrintOption.FontName = QStringLiteral("Noto Sans Mono CJK JP");
        PrintOption.FontSize = 10;
        TfrmSupport dlg;
        QAction *print = dlg.findChild<QAction *>(QStringLiteral("actPrint"));
        QVERIFY(print);
        QCOMPARE(print->text(), QStringLiteral("印刷(&P)"));
        QString title;
        // Prepared before the trigger because the print dialog is modal. The callback notes the
        // title while the dialog still exists and then confirms it, which lets trigger() return.
        KvOnModal<TfrmPrint>([&](TfrmPrint *d) {
            title = d->FTitle;
            d->btnOk->click();
        });
        print->trigger();
        QCOMPARE(title, QStringLiteral("サポート情報"));
        QVERIFY(QFile::exists(pdf));
        // Needs the pdftotext program on the machine; the final "-" sends the text to standard
        // output. The page text and each expected line both go through KvSqueezeText(), so they
        // are compared in the same form.
        const QString text = KvRunProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        const QString all = KvSqueezeText(text);
        QVERIFY2(all.contains(KvSqueezeText(QStringLiteral("サポート情報"))), qPrintable(text));
        // every line of the window is on paper
        for (const QString &line : dlg.txtSupport->toPlainText().split(QLatin1Char('\n')))
            QVERIFY2(all.contains(KvSqueezeText(line)), qPrintable(line));
        // the first page carries its number at the foot
        const QString first = KvRunProgram(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                                QStringLiteral("1"), QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        // Options -f 1 and -l 1 limit the text to page 1. Trimming removes the form feed and blank
        // lines at its end, so the last line left is the foot of the page.
        QCOMPARE(first.trimmed().split(QLatin1Char('\n')).last().trimmed(), QStringLiteral("1"));
        QVERIFY(FAnswers->texts.isEmpty());
        // kept beside the program to look at
        const QString sample = QCoreApplication::applicationDirPath() + QStringLiteral("/workspace_sample/support.pdf");
        QDir().mkpath(QFileInfo(sample).absolutePath());
        // QFile::copy() does not overwrite an existing file, so the sample of an earlier run is
        // removed first.
        QFile::remove(sample);
        QVERIFY(QFile::copy(pdf, sample));
    }
};

// The test class is declared in this source file, so the generated moc code has to be included at
// the end, after the class is complete.
KV_TEST_MAIN(TestFMainWorkSpace)
#include "test_fmain_workspace.moc"
