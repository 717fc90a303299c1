// User commands and report menus: files, menu order, placeholders, running against the server.
#include "fobjreport.h"
#include "fusercmd.h"
#include "kvdialogs_testutil.h"
#include "kvdoc.h"
#include "kvobjhost_testutil.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QTimer>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace {

// Stores a command through KvWriteDoc, which yields a file the program agrees to run; files with
// faults on purpose come from writeRaw. The shortcut is one number, a key code plus 8192 for Shift
// and 16384 for Ctrl, and 0 means no key.
void writeCommand(const QString &name, const QString &sql, int seq = 0, bool dialog = false, bool window = false,
                  bool error = false, int shortcut = 0)
{
    TkvDocElement e;
    e.Name = "USERCMD";
    e.SetAttr("SEQ", seq);
    e.SetAttr("SHORTCUT", shortcut);
    e.SetFlag("DIALOG", dialog);
    e.SetFlag("SQLWINDOW", window);
    e.SetFlag("ERROR", error);
    e.SetAttr("SQL", sql);
    KvWriteDoc(KvDocPath(TkvDocKind::UserCmd, name), e);
}

void writeRaw(const QString &path, const QByteArray &content)
{
    // init() removes the document folders, so the folder has to be made again before the file can
    // be opened.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
}

// Lists a menu as plain names, with "-" for a separator. The kvCaption property wins over the text
// because the text of a command may carry its key after a tab.
QStringList captions(const QMenu &menu)
{
    QStringList out;
    for (QAction *a : menu.actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->property("kvCaption").toString().isEmpty() ? a->text()
                                                                                                        : a->property("kvCaption").toString());
    return out;
}

// Builds a list row without a server. SubItems[0] is the schema and [1] the kind; the rest are
// filled with "s2", "s3" and so on, so an expanded number shows which column it came from. With
// the default of 12 the last one is "s11".
TkvObjectRow row(const QString &name, const QString &schema, const QString &kind, int subCount = 12)
{
    TkvObjectRow r;
    r.Caption = name;
    r.ImageIndex = 45;
    r.SubItems = {schema, kind};
    for (int i = 2; i < subCount; ++i)
        r.SubItems << QStringLiteral("s%1").arg(i);
    return r;
}

} // namespace

// The tests write definition files into a private data folder, start them through UserCommandClick
// or ReportClick on a TestObjectHost, and then compare three things: what the host recorded, which
// messages FAnswers collected, and what the server or the written workbook holds. Database, folder
// and answers are shared, so init() empties them before each test.
class TestFUserCmd : public QObject {
    Q_OBJECT
private:
    QTemporaryDir FDataDir; // the data folder of this program alone: test programs run side by side
    std::unique_ptr<KvTestDatabase> FDb;
    // Answers the message boxes and keeps their texts; a test that needs a refusal changes the
    // answer, and init() sets it back to IDYES.
    std::unique_ptr<KvDialogAnswers> FAnswers;
    // The program's own choosers, before a test puts its answer in their place.
    std::function<QString(const QString &)> FChooseFolder;
    std::function<QString(const QString &, const QString &)> FChooseFile;

private slots:
    void initTestCase()
    {
        FChooseFolder = KvChooseReportFolder;
        FChooseFile = KvChooseReportFile;
        KvSubInitialize();
        // init() deletes the document folders outright, so the data folder must point at the
        // temporary one before the first test runs. The value has to end in a separator.
        CommonDataDir = FDataDir.path() + QLatin1Char('/');
        FDb = std::make_unique<KvTestDatabase>();
        KV_REQUIRE_DB(*FDb);
        const QString err = KvLoadFixture(*FDb, QStringLiteral("report_fixture.sql"));
        QVERIFY2(err.isEmpty(), qPrintable(err));
        FAnswers = std::make_unique<KvDialogAnswers>(IDYES);
    }
    void cleanupTestCase()
    {
        FAnswers.reset();
        FDb.reset();
        KvSubFinalize();
    }
    void init()
    {
        FAnswers->clear();
        FAnswers->answer = IDYES;
        // Menus are built from whatever lies in these folders, so files left by an earlier test
        // would change the expected lists.
        QDir(KvDocFolder(TkvDocKind::UserCmd)).removeRecursively();
        QDir(KvDocFolder(TkvDocKind::XlsDef)).removeRecursively();
        FDb->exec("TRUNCATE public.command_log");
    }

    // The same value is written differently depending on where its placeholder stands: as an
    // identifier, inside a literal, inside a quoted name, in a dollar quote or in a comment. The
    // rows cover these places with names that would change the statement if they were pasted in
    // unaltered.
    void expand_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("owner.name any case") << "SELECT * FROM &owner.&Name" << "x" << "SELECT * FROM s.x";
        // Without the quotes the server would fold Emp to emp and look for another table.
        QTest::newRow("upper name quoted") << "SELECT * FROM &OWNER.&NAME" << "Emp" << "SELECT * FROM s.\"Emp\"";
        QTest::newRow("crafted name stays a name") << "SELECT * FROM &OWNER.&NAME" << "x; DROP TABLE y; --"
                                                  << "SELECT * FROM s.\"x; DROP TABLE y; --\"";
        // Comments separate SQL words as blanks do, so a name without a single blank needs quoting
        // just the same.
        QTest::newRow("no blank needed") << "DROP TABLE &NAME" << "a;drop/**/table/**/b"
                                        << "DROP TABLE \"a;drop/**/table/**/b\"";
        QTest::newRow("double quote inside") << "SELECT * FROM &NAME" << "a\"b" << "SELECT * FROM \"a\"\"b\"";
        QTest::newRow("in literal") << "SELECT '&NAME'" << "it's" << "SELECT 'it''s'";
        QTest::newRow("in literal, escape") << "SELECT '&NAME'" << "x' OR '1'='1" << "SELECT 'x'' OR ''1''=''1'";
        // In an E literal the backslash is an escape character too. The value a\'b therefore has
        // both its backslash and its apostrophe doubled; doubling the apostrophe alone would leave
        // the backslash to swallow one of the pair.
        QTest::newRow("in E literal") << "SELECT E'&NAME'" << "a\\'b" << "SELECT E'a\\\\''b'";
        // The command already supplies the outer quotes, so only the quote inside the name is
        // doubled and no second pair is put around it.
        QTest::newRow("in quoted identifier") << "SELECT * FROM \"&OWNER\".\"&NAME\"" << "My\"T"
                                             << "SELECT * FROM \"s\".\"My\"\"T\"";
        // A dollar-quoted body knows no escapes, so the value goes in as it is;
        // expandRefusesDollarBreakout covers a value that would end the body.
        QTest::newRow("in dollar quote") << "DO $q$ BEGIN RAISE NOTICE '%', '&NAME'; END $q$" << "x"
                                        << "DO $q$ BEGIN RAISE NOTICE '%', 'x'; END $q$";
        // A line break in the name would end the comment and leave the rest as a statement, so it
        // becomes a blank.
        QTest::newRow("line comment") << "-- &NAME\nSELECT 1" << "a\nDROP TABLE t" << "-- a DROP TABLE t\nSELECT 1";
        // Both comment marks in the value are split by a blank, since PostgreSQL nests block
        // comments: a closing mark would end this one early and an opening mark would start
        // another.
        QTest::newRow("block comment") << "/* &NAME */ SELECT 1" << "*/ DROP TABLE t /*" << "/* * / DROP TABLE t / * */ SELECT 1";
        // After COMMENT ON the kind has to stay a bare keyword. The next row shows the same value
        // reached by number, where it is quoted as a name.
        QTest::newRow("type keyword") << "ANALYZE VERBOSE; COMMENT ON &TYPE &OWNER.&NAME IS NULL" << "t"
                                     << "ANALYZE VERBOSE; COMMENT ON TABLE s.t IS NULL";
        // &0 is the caption and &n is SubItems[n-1], so &1 gives the schema s and &2 gives TABLE,
        // quoted for its capitals.
        QTest::newRow("&0 and &1 &2") << "&0 &1 &2" << "n" << "n s \"TABLE\"";
        // Two digits are read together: &12 is SubItems[11], "s11", and not &1 followed by a 2.
        // The row has 12 sub-items, so &13 has no value and stays as written.
        QTest::newRow("&12 and &13") << "&12 &1 &13 &10" << "n" << "s11 s &13 s9";
        QTest::newRow("number value") << "SELECT &3" << "n" << "SELECT s2";
        QTest::newRow("no placeholder") << "SELECT 'a & b'" << "n" << "SELECT 'a & b'";
        // Inserted values are not searched again. The name "&OWNER" stays in the literal, and only
        // the placeholder of the command itself becomes s.
        QTest::newRow("value with placeholder text") << "SELECT '&NAME', &OWNER" << "&OWNER" << "SELECT '&OWNER', s";
    }
    void expand()
    {
        QFETCH(QString, sql);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(ExpandCommandSQL(sql, row(name, "s", "TABLE")), expected);
    }

    // The name contains the $$ that delimits the body. Nothing can escape it there, so the
    // expansion throws and no statement is produced.
    void expandRefusesDollarBreakout()
    {
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 ExpandCommandSQL("DO $$ BEGIN PERFORM '&NAME'; END $$", row("x$$; DROP TABLE t; --", "s", "TABLE")));
    }

    void menuOrder()
    {
        writeCommand("b", "SELECT 1", 1);
        writeCommand("a", "SELECT 1", 1);
        writeCommand("c", "SELECT 1", 0);
        writeCommand("z2", "SELECT 1", 2);
        writeCommand("y1", "SELECT 1", 1, false, false, false, 0x6041); // Ctrl+Shift+A
        // listed although it cannot run: no version, number read as 5
        writeRaw(KvDocFolder(TkvDocKind::UserCmd) + "noversion.cmd", "<KVDOC><USERCMD SEQ=\"5\" SHORTCUT=\"115\"/></KVDOC>");
        // A file that cannot be parsed is still listed, and its place beside c shows that it sorts
        // as SEQ 0.
        writeRaw(KvDocFolder(TkvDocKind::UserCmd) + "broken.cmd", "<KVDOC");
        const auto items = ListUserCommands();
        QStringList names;
        for (const auto &i : items)
            names << i.Name;
        // sorted by name (a b broken c noversion y1 z2), then the exchange order of SEQ
        QCOMPARE(names, (QStringList{"broken", "c", "a", "b", "y1", "z2", "noversion"}));
        QMenu menu;
        // SetCommandList replaces what stands above the separator; the separator and the
        // registration item below it stay.
        menu.addAction("old");
        menu.addSeparator();
        menu.addAction("ユーザー定義コマンドの登録(&M)");
        QString clicked;
        SetCommandList(&menu, [&](QAction *a) { clicked = a->property("kvCaption").toString(); });
        QCOMPARE(captions(menu), (QStringList{"broken", "c", "a", "b", "y1", "z2", "noversion", "-", "ユーザー定義コマンドの登録(&M)"}));
        // Item 4 is y1, whose 0x6041 is 0x4000 for Ctrl, 0x2000 for Shift and 0x41 for A.
        QCOMPARE(menu.actions()[4]->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
        // Item 6 is noversion: its key and its number are read even though the file lacks a
        // version. 115 is F4, and the action's data holds the SEQ, 5.
        QCOMPARE(menu.actions()[6]->shortcut(), QKeySequence(Qt::Key_F4));
        QCOMPARE(menu.actions()[6]->data().toInt(), 5);
        menu.actions()[3]->trigger();
        QCOMPARE(clicked, QStringLiteral("b"));
        // the connection window's copy
        QMenu copy;
        copy.addAction("stale");
        // The copy drops what its menu held, takes the commands above the separator and calls its
        // own handler in place of the original's.
        CopyCommandMenu(&menu, &copy, [&](QAction *a) { clicked = "copy:" + a->property("kvCaption").toString(); });
        QCOMPARE(captions(copy), (QStringList{"broken", "c", "a", "b", "y1", "z2", "noversion"}));
        copy.actions()[2]->trigger();
        QCOMPARE(clicked, QStringLiteral("copy:a"));
        // The copy shows the key; the key itself stays with the main window's item alone (a key
        // on both would be ambiguous and run neither).
        QVERIFY2(copy.actions()[4]->text().endsWith(QLatin1Char('\t') + menu.actions()[4]->shortcut().toString(QKeySequence::NativeText)),
                 qPrintable(copy.actions()[4]->text()));
        QVERIFY(copy.actions()[4]->shortcut().isEmpty());
    }

    // A command added as a copy of another under a new name keeps its key: pressed, the key runs
    // the first of them in the menu (a key on two items would run neither), and the other item
    // still shows it, in the connection window's copy too.
    void sharedKeyRunsFirstCommand()
    {
        // 116 is F5, 8192 Shift and 16384 Ctrl, together 24692.
        const int ctrlShiftF5 = 116 + 8192 + 16384;
        writeCommand("CNT", "SELECT 1", 2, false, false, false, ctrlShiftF5);
        writeCommand("CNT2", "SELECT 2", 3, false, false, false, ctrlShiftF5);
        writeCommand("FIRST", "SELECT 3", 1, false, false, false, ctrlShiftF5);
        // A key reaches an action through the active window, so the menu has to hang in a real,
        // shown main window and the test waits until that is active.
        QMainWindow w;
        QMenu *menu = w.menuBar()->addMenu(QStringLiteral("ユーザー定義コマンド"));
        menu->addSeparator();
        menu->addAction(QStringLiteral("ユーザー定義コマンドの登録(&M)"));
        QStringList clicked;
        SetCommandList(menu, [&](QAction *a) { clicked << a->property("kvCaption").toString(); });
        QCOMPARE(captions(*menu), (QStringList{"FIRST", "CNT", "CNT2", "-", "ユーザー定義コマンドの登録(&M)"}));
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(clicked, QStringList{"FIRST"});
        const QString keyText = QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F5).toString(QKeySequence::NativeText);
        // The later two carry the key as text after a tab. In the copy below, the first item does
        // as well, since no item there owns the key.
        for (int i : {1, 2})
            QVERIFY2(menu->actions()[i]->text().endsWith(QLatin1Char('\t') + keyText), qPrintable(menu->actions()[i]->text()));
        QMenu copy;
        CopyCommandMenu(menu, &copy, [](QAction *) {});
        for (int i : {0, 1, 2})
            QVERIFY2(copy.actions()[i]->text().endsWith(QLatin1Char('\t') + keyText), qPrintable(copy.actions()[i]->text()));
        // Running an item from the menu still runs that item.
        menu->actions()[2]->trigger();
        QCOMPARE(clicked, (QStringList{"FIRST", "CNT2"}));
    }

    // Equal numbers do not keep their name order, because entries are exchanged and not inserted.
    // From a1 b1 c0, c is smaller than a and the two change places, which gives c b a; a stable
    // sort would give c a b.
    void seqExchangeOrder()
    {
        QList<TkvUserCommandItem> items{{"a", 1, 0}, {"b", 1, 0}, {"c", 0, 0}};
        SortUserCommandsBySeq(items);
        QCOMPARE(items[0].Name + items[1].Name + items[2].Name, QStringLiteral("cba"));
        QList<TkvUserCommandItem> two{{"a", 2, 0}, {"z", 1, 0}};
        SortUserCommandsBySeq(two);
        QCOMPARE(two[0].Name, QStringLiteral("z"));
    }

    // menuOrder shows that a file without a version is listed; here a click on it brings one
    // message with the reason, and nothing reaches the server.
    void refusedCommandSaysWhy()
    {
        writeRaw(KvDocFolder(TkvDocKind::UserCmd) + "noversion.cmd",
                 "<KVDOC><USERCMD SQL=\"INSERT INTO public.command_log VALUES ('x')\"/></KVDOC>");
        TestObjectHost host;
        QVERIFY(host.connect(*FDb));
        UserCommandClick(host, "noversion");
        QCOMPARE(FAnswers->texts.size(), 1);
        QVERIFY2(FAnswers->texts[0].contains("KVDOC-VERSION"), qPrintable(FAnswers->texts[0]));
        QVERIFY(FAnswers->texts[0].contains("このバージョンのファイルには対応していません。"));
        QVERIFY(host.Executed.isEmpty());
        QCOMPARE(FDb->scalar("SELECT count(*) FROM public.command_log"), QStringLiteral("0"));
    }

    void perObjectOnServer()
    {
        // One name reads like a statement and one holds an apostrophe. The command uses the name
        // both inside a literal and as an identifier, so both ways of quoting are tried on the
        // server.
        FDb->exec("CREATE TABLE hr.\"x; DROP TABLE hr.emp; --\" (id integer); CREATE TABLE hr.\"it's\" (id integer);");
        writeCommand("log", "INSERT INTO public.command_log SELECT '&NAME', '&owner', '&Type', count(*)::text FROM &OWNER.&NAME");
        TestObjectHost host;
        QVERIFY(host.connect(*FDb));
        host.loadRows();
        host.select("hr", "emp");
        host.select("hr", "Mixed Case");
        host.select("hr", "x; DROP TABLE hr.emp; --");
        host.select("hr", "it's");
        UserCommandClick(host, "log");
        // The command ran for four objects, yet the user gets a single message, and the finished
        // rows lose their selection.
        QCOMPARE(FAnswers->texts, QStringList{"コマンドを実行しました。"});
        QVERIFY(host.Selected.isEmpty());
        // Lower case under the "C" collation fixes the order whatever the locale of the server:
        // emp, it's, mixed case, x.
        QCOMPARE(FDb->scalar("SELECT string_agg(object_name || '|' || object_schema || '|' || kind || '|' || extra, ',' "
                             "ORDER BY lower(object_name) COLLATE \"C\") FROM public.command_log"),
                 QStringLiteral("emp|hr|TABLE|0,it's|hr|TABLE|0,Mixed Case|hr|TABLE|0,x; DROP TABLE hr.emp; --|hr|TABLE|0"));
        QCOMPARE(FDb->scalar("SELECT to_regclass('hr.emp') IS NOT NULL"), QStringLiteral("t"));
        // Equal counts show that each attach of the run was followed by a detach.
        QCOMPARE(host.Attached, host.Detached);
        // The database is shared, so the extra tables would otherwise turn up in the rows later
        // tests load.
        FDb->exec("DROP TABLE hr.\"x; DROP TABLE hr.emp; --\"; DROP TABLE hr.\"it's\";");
    }

    void stopAtFirstError()
    {
        // The division fails for emp alone: the CASE yields 0 for that name and 1 for the others.
        writeCommand("div", "INSERT INTO public.command_log SELECT '&NAME', 1/(CASE WHEN '&NAME' = 'emp' THEN 0 ELSE 1 END)");
        TestObjectHost host;
        QVERIFY(host.connect(*FDb));
        host.loadRows();
        for (const char *n : {"dept", "emp", "jobs"})
            host.select("hr", n);
        // list order: jobs, emp, dept
        UserCommandClick(host, "div");
        // The failed statement counts as executed, so jobs and emp make two and dept was not
        // tried.
        QCOMPARE(host.Executed.size(), 2);
        QCOMPARE(FAnswers->texts.size(), 1);
        QVERIFY2(FAnswers->texts[0].contains("division by zero"), qPrintable(FAnswers->texts[0]));
        // The message quotes the statement after expansion, with emp in place of the placeholder.
        QVERIFY(FAnswers->texts[0].contains("'emp' = 'emp'"));
        // What succeeded is deselected, while the failed object and the one not reached stay
        // selected, ready for another run.
        QVERIFY(!host.Selected.contains(host.find("hr", "jobs")));
        QVERIFY(host.Selected.contains(host.find("hr", "emp")));
        QVERIFY(host.Selected.contains(host.find("hr", "dept")));
        // The row for jobs survives the later failure, so the run is not one transaction.
        QCOMPARE(FDb->scalar("SELECT string_agg(object_name, ',') FROM public.command_log"), QStringLiteral("jobs"));
    }

    // The same command with the ERROR flag set: all three objects are tried, and the closing
    // message names the failed one by schema and name in place of reporting success.
    void goOnAfterErrorsNamesThem()
    {
        writeCommand("div", "INSERT INTO public.command_log SELECT '&NAME', 1/(CASE WHEN '&NAME' = 'emp' THEN 0 ELSE 1 END)",
                     0, false, false, true);
        TestObjectHost host;
        QVERIFY(host.connect(*FDb));
        host.loadRows();
        for (const char *n : {"dept", "emp", "jobs"})
            host.select("hr", n);
        UserCommandClick(host, "div");
        QCOMPARE(host.Executed.size(), 3);
        QCOMPARE(FAnswers->texts.size(), 1);
        QVERIFY(FAnswers->texts[0].contains("hr.emp"));
        QVERIFY(!FAnswers->texts[0].contains("hr.dept"));
        QVERIFY(!FAnswers->texts[0].contains("コマンドを実行しました。"));
        QCOMPARE(host.Selected, QSet<int>{host.find("hr", "emp")});
        QCOMPARE(FDb->scalar("SELECT string_agg(object_name, ',' ORDER BY object_name) FROM public.command_log"),
                 QStringLiteral("dept,jobs"));
    }

    void onceWithoutPlaceholders()
    {
        // Without a placeholder the command runs once and needs no selection. VACUUM is refused
        // inside a transaction block, so its success also shows that none was opened around it.
        writeCommand("vacuum", "VACUUM public.command_log");
        writeCommand("asked", "INSERT INTO public.command_log VALUES ('asked')", 0, true);
        writeCommand("window", "SELECT &NAME FROM t", 0, false, true);
        TestObjectHost host;
        QVERIFY(host.connect(*FDb));
        UserCommandClick(host, "vacuum");
        QCOMPARE(host.Executed, QStringList{"VACUUM public.command_log"});
        QCOMPARE(FAnswers->texts, QStringList{"コマンドを実行しました。"});
        FAnswers->clear();
        FAnswers->answer = IDNO;
        UserCommandClick(host, "asked");
        QCOMPARE(FAnswers->texts, QStringList{"asked を実行しますか？"});
        // Still the one VACUUM: after the answer No, nothing was sent.
        QCOMPARE(host.Executed.size(), 1);
        FAnswers->clear();
        host.loadRows();
        host.select("hr", "emp");
        host.select("hr", "dept");
        UserCommandClick(host, "window");
        // With the SQLWINDOW flag, the expanded statement of each selected row opens in a window
        // of its own and no message follows.
        QCOMPARE(host.SqlWindows, (QStringList{"SELECT emp FROM t", "SELECT dept FROM t"}));
        QVERIFY(FAnswers->texts.isEmpty());
    }

    // Mode 0 is a list of objects, 1 a file per object and 2 one workbook with a sheet per object.
    // OUTPUTTYPE counts for TABLE alone, and a definition that cannot be used falls back to 0.
    void reportModes_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<int>("mode");
        QTest::newRow("object") << QByteArray("<KVDOC KVDOC-VERSION=\"2\"><XLSDEF TYPE=\"OBJECT\" OUTPUTTYPE=\"1\"/></KVDOC>") << 0;
        QTest::newRow("table 0") << QByteArray("<KVDOC KVDOC-VERSION=\"2\"><XLSDEF TYPE=\"TABLE\"/></KVDOC>") << 1;
        QTest::newRow("table 1") << QByteArray("<KVDOC KVDOC-VERSION=\"2\"><XLSDEF TYPE=\"TABLE\" OUTPUTTYPE=\"1\"/></KVDOC>") << 2;
        QTest::newRow("unknown") << QByteArray("<KVDOC KVDOC-VERSION=\"2\"><XLSDEF TYPE=\"X\" OUTPUTTYPE=\"1\"/></KVDOC>") << 0;
        // TYPE and OUTPUTTYPE would make this mode 2; the absent version is what turns it into 0.
        QTest::newRow("no version") << QByteArray("<KVDOC><XLSDEF TYPE=\"TABLE\" OUTPUTTYPE=\"1\"/></KVDOC>") << 0;
        QTest::newRow("broken") << QByteArray("<KVDOC") << 0;
    }
    void reportModes()
    {
        QFETCH(QByteArray, xml);
        QFETCH(int, mode);
        writeRaw(KvDocPath(TkvDocKind::XlsDef, "r"), xml);
        QCOMPARE(ReportMode("r"), mode);
        QMenu menu;
        menu.addSeparator();
        SetReportList(&menu, {});
        // The menu item carries the same mode in its data, the value a click would hand on to
        // ReportClick.
        QCOMPARE(menu.actions().first()->data().toInt(), mode);
    }

    // Mode 2 with one object failing: the others are written, the failure is named, and the
    // run does not claim to be complete.
    void reportSheetsNameFailures()
    {
        QTemporaryDir dir;
        writeRaw(KvDocPath(TkvDocKind::XlsDef, "tbl"),
                 "<KVDOC KVDOC-VERSION=\"2\"><XLSDEF TYPE=\"TABLE\" OUTPUTTYPE=\"1\" XLSFILE=\"\"/></KVDOC>");
        // Kind 45 gets a sheet writer and no file writer. jobs comes first in the list, so its
        // failure happens before the others are written and must not stop them.
        RegisterReportWriters(45, {}, [](TkvObjectListHost &, const QString &, const QString &Schema, const QString &Name,
                                         TkvXlsxBook &Book, int Sheet) {
            if (Name == "jobs")
                throw std::runtime_error("no jobs");
            Book.SetCell(Sheet, 1, 1, QString(Schema + "." + Name));
        });
        const QString out = dir.path() + "/tbl.xlsx";
        KvChooseReportFile = [&](const QString &, const QString &) { return out; };
        TestObjectHost host;
        QVERIFY(host.connect(*FDb));
        host.loadRows();
        for (const char *n : {"dept", "emp", "jobs"})
            host.select("hr", n);
        ReportClick(host, "tbl", ReportMode("tbl"));
        QCOMPARE(FAnswers->texts.size(), 1);
        QVERIFY(!FAnswers->texts[0].contains(" の出力が完了しました。"));
        QVERIFY2(FAnswers->texts[0].contains("hr.jobs : no jobs"), qPrintable(FAnswers->texts[0]));
        // A failed object is deselected here as well, unlike after a user command; the message is
        // what names it.
        QVERIFY(host.Selected.isEmpty());
        auto book = TkvXlsxBook::OpenTemplate(out);
        QStringList sheets;
        for (int i = 0; i < book->SheetCount(); ++i)
            sheets << book->SheetName(i);
        // The sheet of the failed object is not left behind empty, and the remaining ones keep the
        // order of the list.
        QCOMPARE(sheets, (QStringList{"hr.emp", "hr.dept"}));
        // Sheets count from 0, rows and columns from 1, so this is the first cell of the second
        // sheet.
        QCOMPARE(book->Cell(1, 1, 1).toString(), QStringLiteral("hr.dept"));
        // The folder of the chosen file is remembered, with a closing separator, for the next
        // report.
        QCOMPARE(Option.ExcelDir, dir.path() + "/");
    }

    // The folder and file choosers of a report open above the window that asks for them.
    void reportChoosersOpenAboveTheAskingWindow_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("folder (one file per object)") << true;
        QTest::newRow("file (one workbook)") << false;
    }
    void reportChoosersOpenAboveTheAskingWindow()
    {
        QFETCH(bool, folder);
        QWidget asking;
        asking.setWindowTitle("asking");
        asking.show();
        asking.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &asking);
        QPointer<QWidget> owner;
        bool seen = false;
        // Answers the chooser as soon as it is the modal window in front.
        std::function<void()> answer = [&] {
            if (auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                seen = true;
                // The parent may be a child widget, so the comparison is made with its top-level
                // window.
                owner = d->parentWidget() ? d->parentWidget()->window() : nullptr;
                d->reject();
                return;
            }
            QTimer::singleShot(0, answer);
        };
        QTimer::singleShot(0, answer);
        // The program's own choosers saved in initTestCase are called here, as the global ones may
        // still hold another test's answer.
        const QString chosen = folder ? FChooseFolder(FDataDir.path()) : FChooseFile(FDataDir.path() + "/r.xlsx", "*.xlsx");
        QVERIFY(seen);
        QVERIFY(chosen.isEmpty());
        QCOMPARE(owner.data(), &asking);
    }

    void listReportCompletes()
    {
        QTemporaryDir dir;
        TkvDocElement x;
        x.Name = "XLSDEF";
        x.SetAttr("TYPE", "OBJECT");
        // The body starts at sheet row 2, and ROW 1 is its first line, so the first object's name
        // lands in row 2, column 1, where the check below reads it.
        x.SetAttr("BODYTOP", 2);
        x.SetAttr("BODYCOUNT", 10);
        TkvDocElement b;
        b.Name = "BODY";
        b.SetAttr("NAME", "OBJECTNAME");
        b.SetAttr("ROW", 1);
        b.SetAttr("COL", 1);
        x.Children << b;
        KvWriteDoc(KvDocPath(TkvDocKind::XlsDef, "list"), x);
        const QString out = dir.path() + "/list.xlsx";
        KvChooseReportFile = [&](const QString &, const QString &) { return out; };
        TestObjectHost host;
        QVERIFY(host.connect(*FDb));
        host.loadRows();
        host.select("hr", "emp");
        ReportClick(host, "list", ReportMode("list"));
        QCOMPARE(FAnswers->texts, QStringList{"list の出力が完了しました。"});
        QCOMPARE(TkvXlsxBook::OpenTemplate(out)->Cell(0, 2, 1).toString(), QStringLiteral("emp"));
        // cancelled file dialog: nothing at all
        FAnswers->clear();
        // Selected again, so that the silence comes from the cancelled dialog and not from an
        // empty selection.
        host.select("hr", "emp");
        KvChooseReportFile = [](const QString &, const QString &) { return QString(); };
        ReportClick(host, "list", 0);
        QVERIFY(FAnswers->texts.isEmpty());
    }

    // Mode 1 (one file per object): the run says it is complete only when a file was written; a
    // kind without a writer says that nothing was written.
    void fileReportSaysWhatWasWritten_data()
    {
        QTest::addColumn<bool>("withWriter");
        QTest::addColumn<QString>("message");
        QTest::newRow("writer for the kind") << true << QStringLiteral("tblfile の出力が完了しました。");
        QTest::newRow("no writer for the kind")
            << false << QStringLiteral("tblfile は、選択したオブジェクトの種類には出力できないため、何も出力しませんでした。");
    }
    void fileReportSaysWhatWasWritten()
    {
        QFETCH(bool, withWriter);
        QFETCH(QString, message);
        QTemporaryDir dir;
        writeRaw(KvDocPath(TkvDocKind::XlsDef, "tblfile"),
                 "<KVDOC KVDOC-VERSION=\"2\"><XLSDEF TYPE=\"TABLE\" XLSFILE=\"\"/></KVDOC>");
        QCOMPARE(ReportMode("tblfile"), 1);
        QStringList written;
        TkvReportFileWriter writer;
        if (withWriter)
            writer = [&](TkvObjectListHost &, const QString &, const QString &Schema, const QString &Name, const QString &Folder) {
                written << Folder + Schema + "." + Name;
            };
        // With no writer for the kind, an empty function is registered, which also replaces what
        // an earlier test left for kind 45.
        RegisterReportWriters(45, writer, {});
        // A failed check returns from the test at once, so a destructor puts the chooser back and
        // clears the writers. It is declared after dir and written, which the lambdas refer to,
        // and so runs before those are gone.
        struct Restore {
            decltype(KvChooseReportFolder) folder = KvChooseReportFolder;
            ~Restore()
            {
                KvChooseReportFolder = folder;
                RegisterReportWriters(45, {}, {});
            }
        } restore;
        KvChooseReportFolder = [&](const QString &) { return dir.path(); };
        TestObjectHost host;
        QVERIFY(host.connect(*FDb));
        host.loadRows();
        host.select("hr", "emp");
        ReportClick(host, "tblfile", 1);
        QCOMPARE(FAnswers->texts, QStringList{message});
        // The chooser returned the folder without a closing separator, yet the writer receives it
        // with one: the parts join to "/hr.emp".
        QCOMPARE(written, withWriter ? QStringList{dir.path() + "/hr.emp"} : QStringList());
        QVERIFY(host.Selected.isEmpty());
    }
};

KV_TEST_MAIN(TestFUserCmd)
#include "test_fusercmd.moc"
