// The script execution window against the real server: a queue of script files run with every
// combination of the stop-on-error and commit settings (database state, log and queue), the
// schema of a run set and put back without touching the other windows of the connection, long
// failed statements shortened in the log, Escape, unreadable files, and the queue's commands.
#include "fexecscr.h"
#include "fmain.h"
#include "fobject.h"
#include "fsql.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvdialogs_testutil.h"
#include "kvmemo.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvtest.h"
#include "kvwait.h"
#include "kvwindowhost_testutil.h"

#include <QDateTime>
#include <QDir>
#include <QDropEvent>
#include <QFileSystemModel>
#include <QListWidget>
#include <QMdiArea>
#include <QMimeData>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

namespace {

// Yes to the run's question, its two check boxes (delete the scripts that ran, stop at an error)
// set as given; OK to the rest.
struct RunAnswers : KvDialogAnswers {
    RunAnswers() : KvDialogAnswers(IDYES)
    {
        edit = [this](TkvDialogRequest &r) {
            if (r.Kind == dkQuestion && r.Options.size() == 2) {
                r.Checked[0] = compDel;
                r.Checked[1] = errStop;
            }
        };
    }
    bool compDel = false, errStop = false;
};

// The outcome lines of a log, in order.
QStringList outcomes(const QString &Log)
{
    QStringList o;
    for (const QString &l : Log.split(QLatin1Char('\n')))
        if (l == QStringLiteral("《正常終了》") || l == QStringLiteral("《エラー》"))
            o << l;
    return o;
}

const QString OK = QStringLiteral("《正常終了》");
const QString ERR = QStringLiteral("《エラー》");
const QString RolledBack = QStringLiteral("トランザクションはエラーで中断されていたため、COMMIT できず ROLLBACK されました。");
const QString LeftOpen = QStringLiteral("トランザクションが開いたままです");

// A script of these statements, each ended by a line holding only ";".
QString scriptOf(const QStringList &Statements)
{
    return Statements.join(QStringLiteral("\n;\n")) + QStringLiteral("\n;\n");
}

// The ids of s.log, as another session sees them.
QString committedIds(const KvTestDatabase &Db)
{
    return Db.scalar(QStringLiteral("select coalesce(string_agg(id::text, ',' order by id), '') from s.log"));
}

} // namespace

class TestFExecScript : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void queueOfThreeFiles_data();
    void queueOfThreeFiles();
    void schemaQuotedAndRestored_data();
    void schemaQuotedAndRestored();
    void missingSchemaStopsRun();
    void schemaOfTheListIsThatSchema_data();
    void schemaOfTheListIsThatSchema();
    void queryBetweenGoodStatements_data();
    void queryBetweenGoodStatements();
    void schemaFollowsActivation();
    void activationInABlockLeavesItsPath_data();
    void activationInABlockLeavesItsPath();
    void scriptsBlockLeavesThePath_data();
    void scriptsBlockLeavesThePath();
    void longStatementShortened();
    void remOnlyFileRunsNothing();
    void escapeStopsRun();
    void unreadableFileEndsRun();
    void declinedRunDoesNothing();
    void queueCommands();
    void dropsAndFileList();
    void fileListInJapanese();
    void waysIntoTheWindow();
    void looksRight();
    void toolBarWholeAtOpeningSize();
    void scriptBlockAllOrNothing_data();
    void scriptBlockAllOrNothing();
    void openBlockAskedOnClose_data();
    void openBlockAskedOnClose();
    void blockEndedElsewhereIsLeftAlone_data();
    void blockEndedElsewhereIsLeftAlone();
    void isolationSetAfterTheScriptsBegin_data();
    void isolationSetAfterTheScriptsBegin();
    void logonSchemaBackWhateverTheOrder_data();
    void logonSchemaBackWhateverTheOrder();
    void userBlockKeepsItsFirstQuery_data();
    void userBlockKeepsItsFirstQuery();

private:
    QString writeFile(const QString &Name, const QString &Text);
    QString searchPath(TfrmObject *Form);
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
    std::unique_ptr<QTemporaryDir> FDir;
};

void TestFExecScript::initTestCase()
{
    KvSubInitialize();
    KvRegisterScriptWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("execscr"));
    KV_REQUIRE_DB(*FDb);
}

void TestFExecScript::cleanupTestCase()
{
    FDb.reset();
    KvSubFinalize();
}

void TestFExecScript::init()
{
    KvResetOptions();
    FDir = std::make_unique<QTemporaryDir>();
    QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA IF EXISTS s, other, \"Mixed Case\", \"x; drop table s.log; --\" CASCADE;"
                                      "CREATE SCHEMA s; CREATE SCHEMA other;"
                                      "CREATE TABLE s.log (id int PRIMARY KEY);")),
             QString());
    FHost.Start(*FDb, QStringLiteral("s"));
    QVERIFY(FHost.Form);
}

void TestFExecScript::cleanup()
{
    // A test that failed half-way may leave a script's transaction open: its question is
    // answered No (roll back) rather than left waiting for a hand.
    KvDialogAnswers rollBack(IDNO);
    FHost.Stop();
    Option.UpdateToCommit = true;
}

QString TestFExecScript::writeFile(const QString &Name, const QString &Text)
{
    const QString path = FDir->path() + QLatin1Char('/') + Name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(Text.toUtf8());
    return path;
}

QString TestFExecScript::searchPath(TfrmObject *Form)
{
    TkvQuery *q = Form->OpenSQL(QStringLiteral("SHOW search_path"));
    const QString path = q->AsString(0);
    q->Close();
    return path;
}

// ---------------------------------------------------------------------------------------------

void TestFExecScript::queueOfThreeFiles_data()
{
    QTest::addColumn<bool>("errStop");
    QTest::addColumn<bool>("updateToCommit");
    QTest::addColumn<bool>("compDel");
    QTest::addColumn<QString>("ids");        // s.log after the run (committed)
    QTest::addColumn<QStringList>("log");    // the outcome lines
    QTest::addColumn<QStringList>("queue");  // file names left in the queue
    // The query in b_func.sql is no script statement: an error of its own.
    const QStringList all{OK, ERR, OK, OK, ERR, OK, OK, OK};
    const QStringList stopped{OK, ERR};
    const QStringList files{"a_fail.sql", "b_func.sql", "c_rem.sql"};
    const QStringList failed{"a_fail.sql", "b_func.sql"};
    QTest::newRow("go on, autocommit") << false << true << true << "1,3,10,20" << all << failed;
    QTest::newRow("stop, autocommit") << true << true << true << "1" << stopped << files;
    QTest::newRow("go on, transaction") << false << false << true << "1,3,10,20" << all << failed;
    QTest::newRow("stop, transaction") << true << false << false << "1" << stopped << files;
}

void TestFExecScript::queueOfThreeFiles()
{
    QFETCH(bool, errStop);
    QFETCH(bool, updateToCommit);
    QFETCH(bool, compDel);
    QFETCH(QString, ids);
    QFETCH(QStringList, log);
    QFETCH(QStringList, queue);

    if (!updateToCommit) {
        FHost.CloseAll();
        Option.UpdateToCommit = false;
        FHost.Form = FHost.Connect(*FDb, QStringLiteral("s"));
        QVERIFY(FHost.Form->dbsMain->InTransaction());
    }
    const QString a = writeFile(QStringLiteral("a_fail.sql"),
                                QStringLiteral("insert into s.log values (1)\n;\ninsert into s.nosuch values (2)\n;\n"
                                               "insert into s.log values (3)\n"));
    const QString b = writeFile(QStringLiteral("b_func.sql"),
                                QStringLiteral("CREATE FUNCTION s.f(a int) RETURNS int LANGUAGE plpgsql AS $$\n"
                                               "declare\n  r int;\nbegin\n  r := a + 1;\n  return r;\nend;\n$$;\n"
                                               ";\nselect s.f(41) as answer\n;\ninsert into s.log values (s.f(9));\n"));
    const QString c = writeFile(QStringLiteral("c_rem.sql"),
                                QStringLiteral("REM the last file\r\nremark\tmade here\r\n\r\ncreate table made_here (x int)\r\nREM end\r\n;\r\n"
                                               "REM a statement of nothing but remarks\r\n  ;  \r\n"
                                               "insert into s.log values (20)\r\nREMARK\r\n"));
    const QString before = searchPath(FHost.Form);
    auto *w = new TfrmExecScript(FHost.Form);
    w->AddFiles({c, a, b});
    QCOMPARE(w->Queue().size(), 3);
    QVERIFY(w->Queue()[0].endsWith(QStringLiteral("a_fail.sql")));
    w->cmbSchema->setEditText(QStringLiteral("other"));

    RunAnswers ans;
    ans.errStop = errStop;
    ans.compDel = compDel;
    w->actExecExecute();
    QCOMPARE(Option.ScriptErrStop, errStop);
    QCOMPARE(Option.ScriptCompDel, compDel);
    QCOMPARE(ans.requests.first().Text, QStringLiteral("スクリプトを実行しますか？"));
    QCOMPARE(ans.requests.first().Options,
             (QStringList{QStringLiteral("正常終了したスクリプトをリストから削除する "), QStringLiteral("エラーが発生した時点で処理を中断する")}));
    const int errors = errStop ? 1 : 2;
    QCOMPARE(ans.last(), QStringLiteral("スクリプトの実行を終了しました。\r\n( %1個のエラーが発生しました )").arg(errors));
    QCOMPARE(w->ErrorCount(), errors);

    const QString text = w->txtLog->text();
    QCOMPARE(outcomes(text), log);
    QVERIFY2(text.contains(QStringLiteral("スクリプト実行 [ ") + QDir::toNativeSeparators(a) + QStringLiteral(" ]")), qPrintable(text));
    // The failed statement follows its mark, then the server's reason.
    const QStringList lines = text.split(QLatin1Char('\n'));
    QCOMPARE(w->ErrorLines().size(), errors);
    const int e = w->ErrorLines().first();
    QCOMPARE(lines[e], ERR);
    QCOMPARE(lines[e + 1], QStringLiteral("insert into s.nosuch values (2)"));
    QVERIFY2(lines[e + 2].contains(QStringLiteral("s.nosuch")), qPrintable(lines[e + 2]));
    if (!errStop) {
        // The query is logged as an error with its reason, and the run went on.
        const int q = w->ErrorLines()[1];
        QCOMPARE(lines[q + 1], QStringLiteral("select s.f(41) as answer"));
        QCOMPARE(lines[q + 2], QStringLiteral("SELECT 文は処理対象外です。"));
        QVERIFY(text.contains(QStringLiteral("c_rem.sql")));
    } else {
        QVERIFY(!text.contains(QStringLiteral("b_func.sql")));
    }

    QStringList left;
    for (const QString &p : w->Queue())
        left << QFileInfo(p).fileName();
    QCOMPARE(left, queue);

    // Once the window is gone the session has its own search_path again; the transaction is
    // still usable.
    QVERIFY(w->CloseWindow());
    QCOMPARE(searchPath(FHost.Form), before);
    if (!updateToCommit) {
        QVERIFY(FHost.Form->dbsMain->InTransaction());
        QCOMPARE(FDb->scalar(QStringLiteral("select count(*) from s.log")), QStringLiteral("0"));
        FHost.Form->ExecuteSQL(QStringLiteral("COMMIT"));
    }
    QCOMPARE(FDb->scalar(QStringLiteral("select coalesce(string_agg(id::text, ',' order by id), '') from s.log")), ids);
    // The unqualified table went to the run's schema.
    QCOMPARE(FDb->scalar(QStringLiteral("select to_regclass('other.made_here') is not null")),
             errStop ? QStringLiteral("f") : QStringLiteral("t"));
    QCOMPARE(FDb->scalar(QStringLiteral("select to_regclass('s.made_here') is null")), QStringLiteral("t"));
}

void TestFExecScript::schemaQuotedAndRestored_data()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<bool>("updateToCommit");
    QTest::newRow("plain") << "other" << true;
    QTest::newRow("mixed case with blank") << "Mixed Case" << true;
    QTest::newRow("statement in the name") << "x; drop table s.log; --" << false;
}

void TestFExecScript::schemaQuotedAndRestored()
{
    QFETCH(QString, schema);
    QFETCH(bool, updateToCommit);
    QCOMPARE(FDb->exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS \"%1\"").arg(QString(schema).replace(QLatin1Char('"'), QStringLiteral("\"\"")))),
             QString());
    if (!updateToCommit) {
        FHost.CloseAll();
        Option.UpdateToCommit = false;
        FHost.Form = FHost.Connect(*FDb, QStringLiteral("s"));
    }
    FHost.Form->ExecuteSQL(QStringLiteral("SET search_path TO s, public"));
    auto *w = new TfrmExecScript(FHost.Form);
    QCOMPARE(w->cmbSchema->currentText(), QStringLiteral("s"));
    w->AddFiles({writeFile(QStringLiteral("t.sql"), QStringLiteral("create table t1 (x int)\n;\ninsert into t1 values (7)\n;\n"
                                                                   "select current_schema()\n"))});
    w->cmbSchema->setEditText(schema);
    RunAnswers ans;
    w->actExecExecute();
    QCOMPARE(w->ErrorCount(), 1);
    QCOMPARE(outcomes(w->txtLog->text()), (QStringList{OK, OK, ERR}));
    // Once the window is gone the session is as the other windows left it.
    QVERIFY(w->CloseWindow());
    QCOMPARE(searchPath(FHost.Form), QStringLiteral("s, public"));
    if (!updateToCommit)
        FHost.Form->ExecuteSQL(QStringLiteral("COMMIT"));
    QCOMPARE(FDb->scalar(QStringLiteral("select x from \"%1\".t1").arg(QString(schema).replace(QLatin1Char('"'), QStringLiteral("\"\"")))),
             QStringLiteral("7"));
    QCOMPARE(FDb->scalar(QStringLiteral("select to_regclass('s.log') is not null")), QStringLiteral("t"));
}

// The schema box lists the catalogue's schemas: "tw" (quotes included) beside tw. The one picked
// from the list, or the session's own schema the window starts with, is where the run goes; a
// name typed in quotes is the name without them.
void TestFExecScript::schemaOfTheListIsThatSchema_data()
{
    QTest::addColumn<QString>("session");
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("made");
    QTest::newRow("picked \"tw\"") << "s" << "\"tw\"" << "" << "\"\"\"tw\"\"\"";
    QTest::newRow("picked tw") << "s" << "tw" << "" << "tw";
    QTest::newRow("the session's \"tw\"") << "\"\"\"tw\"\"\"" << "" << "" << "\"\"\"tw\"\"\"";
    QTest::newRow("typed in quotes") << "s" << "" << "\"tw\"" << "tw";
}

void TestFExecScript::schemaOfTheListIsThatSchema()
{
    QFETCH(QString, session);
    QFETCH(QString, picked);
    QFETCH(QString, typed);
    QFETCH(QString, made);
    QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA IF EXISTS tw, \"\"\"tw\"\"\" CASCADE; CREATE SCHEMA tw; CREATE SCHEMA \"\"\"tw\"\"\"")),
             QString());
    FHost.Form->ExecuteSQL(QStringLiteral("SET search_path TO ") + session);
    auto *w = new TfrmExecScript(FHost.Form);
    w->AddFiles({writeFile(QStringLiteral("t.sql"), QStringLiteral("create table made_here (x int)\n;\n"))});
    if (!picked.isEmpty()) {
        w->cmbSchema->OnDropDown();
        QVERIFY(w->cmbSchema->findText(picked) >= 0);
        w->cmbSchema->setCurrentIndex(w->cmbSchema->findText(picked));
    }
    if (!typed.isEmpty())
        w->cmbSchema->setEditText(typed);
    RunAnswers ans;
    w->actExecExecute();
    QCOMPARE(w->ErrorCount(), 0);
    QVERIFY(w->CloseWindow());
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(n.nspname, ',') FROM pg_class c JOIN pg_namespace n ON n.oid = "
                                        "c.relnamespace WHERE c.relname = 'made_here'")),
             FDb->scalar(QStringLiteral("SELECT nspname FROM pg_namespace WHERE oid = '%1'::regnamespace").arg(made)));
    QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA tw, \"\"\"tw\"\"\" CASCADE")), QString());
}

void TestFExecScript::missingSchemaStopsRun()
{
    FHost.CloseAll();
    Option.UpdateToCommit = false;
    FHost.Form = FHost.Connect(*FDb, QStringLiteral("s"));
    const QString before = searchPath(FHost.Form);
    auto *w = new TfrmExecScript(FHost.Form);
    w->AddFiles({writeFile(QStringLiteral("t.sql"), QStringLiteral("insert into s.log values (5)\n"))});
    w->cmbSchema->setEditText(QStringLiteral("nosuchschema"));
    RunAnswers ans;
    w->actExecExecute();
    QCOMPARE(w->ErrorCount(), 1);
    QCOMPARE(outcomes(w->txtLog->text()), QStringList{ERR});
    QVERIFY(w->txtLog->text().contains(QStringLiteral("nosuchschema")));
    // The reason was shown, then the end of the run with its error.
    QCOMPARE(ans.requests.size(), 3);
    QVERIFY(ans.requests[1].Text.contains(QStringLiteral("nosuchschema")));
    QCOMPARE(ans.requests[1].Flags & 0xF0u, unsigned(MB_ICONERROR));
    QCOMPARE(w->Queue().size(), 1);
    QCOMPARE(searchPath(FHost.Form), before);
    QVERIFY(FHost.Form->dbsMain->InTransaction());
    FHost.Form->ExecuteSQL(QStringLiteral("COMMIT"));
    QCOMPARE(FDb->scalar(QStringLiteral("select count(*) from s.log")), QStringLiteral("0"));
}

void TestFExecScript::longStatementShortened()
{
    auto *w = new TfrmExecScript(FHost.Form);
    w->AddFiles({writeFile(QStringLiteral("long.sql"), QStringLiteral("insert into s.log\nvalues\n(\n1,\n2\n)\n;\n"
                                                                      "insert into s.log\nvalues (1/0)\n"))});
    RunAnswers ans;
    w->actExecExecute();
    QCOMPARE(w->ErrorCount(), 2);
    const QStringList lines = w->txtLog->text().split(QLatin1Char('\n'));
    const QList<int> marks = w->ErrorLines();
    QCOMPARE(marks.size(), 2);
    QCOMPARE(lines.mid(marks[0] + 1, 5), (QStringList{"insert into s.log", "values", "(", "  -- (中略) --", ")"}));
    QCOMPARE(lines.mid(marks[1] + 1, 2), (QStringList{"insert into s.log", "values (1/0)"}));
    QVERIFY(lines[marks[1] + 3].contains(QStringLiteral("division by zero")));
}

void TestFExecScript::remOnlyFileRunsNothing()
{
    auto *w = new TfrmExecScript(FHost.Form);
    w->AddFiles({writeFile(QStringLiteral("rem.sql"), QStringLiteral("REM one\n\nremark two\n;\nRem\n"))});
    const quint64 sent = FHost.Form->dbsMain->StatementCount();
    RunAnswers ans;
    ans.compDel = true;
    w->actExecExecute();
    QCOMPARE(w->ErrorCount(), 0);
    QCOMPARE(outcomes(w->txtLog->text()), QStringList());
    QCOMPARE(ans.last(), QStringLiteral("スクリプトの実行を終了しました。"));
    QCOMPARE(w->Queue(), QStringList());
    // Nothing but the window's own look-ups reached the server.
    QVERIFY(FHost.Form->dbsMain->StatementCount() - sent <= 2);
}

void TestFExecScript::escapeStopsRun()
{
    auto *w = new TfrmExecScript(FHost.Form);
    w->AddFiles({writeFile(QStringLiteral("a.sql"), QStringLiteral("insert into s.log values (1)\n;\ndo $$ begin perform pg_sleep(5); end $$\n;\n"
                                                                   "insert into s.log values (2)\n")),
                 writeFile(QStringLiteral("b.sql"), QStringLiteral("insert into s.log values (3)\n"))});
    RunAnswers ans;
    ans.compDel = true;
    // Escape once the server runs the sleeping statement, however long the way there took.
    QTimer poll;
    bool sleeping = false;
    connect(&poll, &QTimer::timeout, [&] {
        if (!sleeping && FDb->scalar(QStringLiteral("select count(*) from pg_stat_activity where state = 'active' "
                                                     "and query like 'do $$ begin perform pg_sleep%'")) == QLatin1String("1")) {
            sleeping = true;
            KvEscapePoll::SimulateEscape();
        }
    });
    poll.start(20);
    w->actExecExecute();
    poll.stop();
    QVERIFY(sleeping);
    // The server cancelled the running statement (it did not run to its end).
    QVERIFY2(w->txtLog->text().contains(QStringLiteral("57014")) || w->txtLog->text().contains(QStringLiteral("canceling statement")),
             qPrintable(w->txtLog->text()));
    // Nothing after the stopped statement ran.
    QCOMPARE(FDb->scalar(QStringLiteral("select count(*) from s.log where id in (2, 3)")), QStringLiteral("0"));
    // Neither file ran to its end: both stay queued.
    QCOMPARE(w->Queue().size(), 2);
}

void TestFExecScript::unreadableFileEndsRun()
{
    auto *w = new TfrmExecScript(FHost.Form);
    const QString good = writeFile(QStringLiteral("a.sql"), QStringLiteral("insert into s.log values (1)\n"));
    w->AddFiles({good, FDir->path() + QStringLiteral("/b_missing.sql"),
                 writeFile(QStringLiteral("c.sql"), QStringLiteral("insert into s.log values (3)\n"))});
    RunAnswers ans;
    ans.compDel = true;
    w->actExecExecute();
    QCOMPARE(ans.requests.size(), 3);
    QVERIFY(ans.requests[1].Text.contains(QStringLiteral("b_missing.sql")));
    QCOMPARE(ans.requests[2].Text, QStringLiteral("スクリプトの実行を終了しました。\r\n( 1個のエラーが発生しました )"));
    QCOMPARE(FDb->scalar(QStringLiteral("select string_agg(id::text, ',') from s.log")), QStringLiteral("1"));
    QStringList left;
    for (const QString &p : w->Queue())
        left << QFileInfo(p).fileName();
    QCOMPARE(left, (QStringList{"b_missing.sql", "c.sql"}));
}

void TestFExecScript::declinedRunDoesNothing()
{
    auto *w = new TfrmExecScript(FHost.Form);
    w->AddFiles({writeFile(QStringLiteral("a.sql"), QStringLiteral("insert into s.log values (1)\n"))});
    RunAnswers ans;
    ans.answer = IDNO;
    w->actExecExecute();
    QCOMPARE(ans.requests.size(), 1);
    QCOMPARE(FDb->scalar(QStringLiteral("select count(*) from s.log")), QStringLiteral("0"));
}

void TestFExecScript::queueCommands()
{
    auto *w = new TfrmExecScript(FHost.Form);
    QVERIFY(!w->actExec->isEnabled());
    w->AddFiles({QStringLiteral("/q/c.sql")});
    w->AddFiles({QStringLiteral("/q/b.sql"), QStringLiteral("/q/A.sql")});
    QCOMPARE(w->Queue(), (QStringList{"/q/c.sql", "/q/A.sql", "/q/b.sql"}));
    QVERIFY(w->actExec->isEnabled());
    QVERIFY(!w->actUp->isEnabled());
    w->lstScript->item(2)->setSelected(true);
    QVERIFY(w->actUp->isEnabled());
    w->actUpExecute();
    w->actUpExecute();
    QCOMPARE(w->Queue(), (QStringList{"/q/b.sql", "/q/c.sql", "/q/A.sql"}));
    w->actUpExecute(); // the first stays first
    QCOMPARE(w->Queue().first(), QStringLiteral("/q/b.sql"));
    QVERIFY(w->lstScript->item(0)->isSelected());
    w->actDownExecute();
    QCOMPARE(w->Queue(), (QStringList{"/q/c.sql", "/q/b.sql", "/q/A.sql"}));
    // Two selected: refused with a warning.
    w->lstScript->item(2)->setSelected(true);
    QVERIFY(!w->actDown->isEnabled());
    RunAnswers ans;
    w->actDownExecute();
    QCOMPARE(ans.requests.size(), 1);
    QCOMPARE(ans.requests[0].Text, QStringLiteral("同時に複数行を移動する事は出来ません。１行だけ選択して下さい。"));
    QCOMPARE(w->Queue(), (QStringList{"/q/c.sql", "/q/b.sql", "/q/A.sql"}));
    // The Delete key removes the selected ones.
    QTest::keyClick(w->lstScript, Qt::Key_Delete);
    QCOMPARE(w->Queue(), QStringList{"/q/c.sql"});
}

void TestFExecScript::dropsAndFileList()
{
    auto *w = new TfrmExecScript(FHost.Form);
    const QString b = writeFile(QStringLiteral("b.sql"), QStringLiteral("--"));
    const QString a = writeFile(QStringLiteral("a.sql"), QStringLiteral("--"));
    w->AddFiles({QStringLiteral("/q/first.sql")});
    auto *mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(b), QUrl::fromLocalFile(a)});
    // As the desktop delivers a drop: the window is entered first, then the files dropped.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &drop);
    QCOMPARE(w->Queue(), (QStringList{"/q/first.sql", a, b}));
    delete mime;

    // The file list: a folder shown, two files chosen, appended in name order.
    QDir(FDir->path()).mkdir(QStringLiteral("sub"));
    w->SetFolder(FDir->path());
    QCOMPARE(w->Folder(), QDir::toNativeSeparators(FDir->path()));
    QFileSystemModel *model = w->FFileModel;
    const QModelIndex root = w->lstFile->rootIndex();
    QTRY_VERIFY(model->rowCount(root) >= 4); // "..", sub, a.sql, b.sql
    w->lstFile->selectionModel()->select(model->index(b), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    w->lstFile->selectionModel()->select(model->index(a), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QVERIFY(w->actSelect->isEnabled());
    w->actSelectExecute();
    QCOMPARE(w->Queue().mid(3), (QStringList{a, b}));
    // A folder opens on double click.
    emit w->lstFile->doubleClicked(model->index(FDir->path() + QStringLiteral("/sub")));
    QCOMPARE(w->Folder(), QDir::toNativeSeparators(FDir->path() + QStringLiteral("/sub")));
    // The folder of the last run is kept.
    RunAnswers ans;
    w->AddFiles({a});
    w->actExecExecute();
    QCOMPARE(QDir::fromNativeSeparators(Option.ScrExecDir), FDir->path() + QStringLiteral("/sub"));
}

// The file list speaks Japanese: its column titles, a file's size in kilobytes and kind, a
// folder's kind, and the time of the last change in the user's date and time format.
void TestFExecScript::fileListInJapanese()
{
    auto *w = new TfrmExecScript(FHost.Form);
    QDir(FDir->path()).mkdir(QStringLiteral("folder"));
    const QString file = writeFile(QStringLiteral("big.sql"), QString(1500, QLatin1Char('x')));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::Append));
        QVERIFY(f.setFileTime(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)), QFileDevice::FileModificationTime));
    }
    Option.DateFormat = QStringLiteral("yyyy/MM/dd");
    Option.TimeFormat = QStringLiteral("HH:mm:ss");
    w->SetFolder(FDir->path());
    QFileSystemModel *model = w->FFileModel;
    QTRY_VERIFY(model->index(file).isValid());
    QStringList titles;
    for (int c = 0; c < 4; ++c)
        titles << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    QCOMPARE(titles, (QStringList{"名前", "サイズ", "種類", "更新日時"}));
    const QModelIndex f = model->index(file);
    QCOMPARE(model->index(f.row(), 1, f.parent()).data().toString(), QStringLiteral("2 KB"));
    QCOMPARE(model->index(f.row(), 2, f.parent()).data().toString(), QStringLiteral("SQL ファイル"));
    QTRY_COMPARE(model->index(f.row(), 3, f.parent()).data().toString(), QStringLiteral("2026/03/04 05:06:07"));
    const QModelIndex d = model->index(FDir->path() + QStringLiteral("/folder"));
    QCOMPARE(model->index(d.row(), 1, d.parent()).data().toString(), QString());
    QCOMPARE(model->index(d.row(), 2, d.parent()).data().toString(), QStringLiteral("ファイル フォルダー"));
}

void TestFExecScript::waysIntoTheWindow()
{
    QVERIFY(KvHasWindowCommand(QStringLiteral("actViewScript")));
    QVERIFY(KvRunWindowCommand(QStringLiteral("actViewScript"), FHost.Form));
    auto *w = FHost.Main->FindWindow<TfrmExecScript>(QStringLiteral("スクリプト実行 - ") + KvConnectionKey(FHost.Form->dbsMain), false);
    QVERIFY(w);
    QCOMPARE(w->OwnerConnectionForm(), FHost.Form);
    QCOMPARE(w->cmbDBName->currentText(), KvConnectionKey(FHost.Form->dbsMain));
    // Closing the connection takes the window with it.
    QPointer<TfrmExecScript> guard(w);
    FHost.Main->SubWindowOf(FHost.Form)->close();
    QTRY_VERIFY(!guard);
    FHost.Form = nullptr;
}

void TestFExecScript::queryBetweenGoodStatements_data()
{
    QTest::addColumn<bool>("errStop");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QString>("ids");
    QTest::newRow("go on") << false << QStringList{OK, ERR, OK} << "1,2";
    QTest::newRow("stop") << true << QStringList{OK, ERR} << "1";
}

void TestFExecScript::queryBetweenGoodStatements()
{
    QFETCH(bool, errStop);
    QFETCH(QStringList, log);
    QFETCH(QString, ids);
    const QString good = writeFile(QStringLiteral("a_good.sql"), QStringLiteral("insert into s.log values (5)\n"));
    const QString mixed = writeFile(QStringLiteral("b_mixed.sql"), QStringLiteral("insert into s.log values (1)\n;\n"
                                                                                  "select id from s.log\n;\n"
                                                                                  "insert into s.log values (2)\n"));
    auto *w = new TfrmExecScript(FHost.Form);
    w->AddFiles({good, mixed});
    RunAnswers ans;
    ans.errStop = errStop;
    ans.compDel = true;
    w->actExecExecute();
    // a_good.sql: one statement; b_mixed.sql: the query in its middle is an error.
    QCOMPARE(outcomes(w->txtLog->text()), QStringList{OK} + log);
    QCOMPARE(w->ErrorCount(), 1);
    QCOMPARE(ans.last(), QStringLiteral("スクリプトの実行を終了しました。\r\n( 1個のエラーが発生しました )"));
    const QStringList lines = w->txtLog->text().split(QLatin1Char('\n'));
    const int e = w->ErrorLines().value(0, -1);
    QVERIFY(e > 0);
    QCOMPARE(lines.mid(e, 3), (QStringList{ERR, QStringLiteral("select id from s.log"), QStringLiteral("SELECT 文は処理対象外です。")}));
    // The file that ran without an error left the queue, the other stays.
    QCOMPARE(w->Queue(), QStringList{mixed});
    QCOMPARE(FDb->scalar(QStringLiteral("select string_agg(id::text, ',' order by id) from s.log where id < 5")), ids);
}

void TestFExecScript::schemaFollowsActivation()
{
    TfrmMain *m = FHost.Main.get();
    m->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m));
    const QString before = searchPath(FHost.Form);
    auto *sql = new TfrmSQL(FHost.Form);
    auto *w = new TfrmExecScript(FHost.Form);
    w->cmbSchema->setEditText(QStringLiteral("other"));
    KvDialogAnswers ans;
    // What the SQL window's session says, run without making it the active window.
    const auto shown = [sql] {
        sql->txtSQL->setText(QStringLiteral("SHOW search_path"));
        sql->actExecExecute();
        return sql->ResultQuery(0)->AsString(0);
    };
    m->mdiArea->setActiveSubWindow(m->SubWindowOf(sql));
    QTRY_VERIFY(!w->IsActiveChild());
    QCOMPARE(shown(), before);
    m->mdiArea->setActiveSubWindow(m->SubWindowOf(w));
    QTRY_VERIFY(w->IsActiveChild());
    QCOMPARE(shown(), QStringLiteral("other"));
    QCOMPARE(FHost.Form->dbsMain->Param(QStringLiteral("MetaDefSchema")), QStringLiteral("other"));
    // Another window active: the session's own schema is back.
    m->mdiArea->setActiveSubWindow(m->SubWindowOf(sql));
    QTRY_VERIFY(!w->IsActiveChild());
    QCOMPARE(shown(), before);
    QCOMPARE(FHost.Form->dbsMain->Param(QStringLiteral("MetaDefSchema")), QStringLiteral("s"));
    // Active again, then closed.
    m->mdiArea->setActiveSubWindow(m->SubWindowOf(w));
    QTRY_VERIFY(w->IsActiveChild());
    QCOMPARE(searchPath(FHost.Form), QStringLiteral("other"));
    QVERIFY(w->CloseWindow());
    QCOMPARE(searchPath(FHost.Form), before);
    QCOMPARE(ans.texts, QStringList());
}

// The window runs a script under the schema "other", chosen before the window was made active
// (the window's schema while it is active) or while it was (the run's): the script opens a
// transaction block and ends it itself, or leaves it open and the user ends it in the SQL window,
// by COMMIT or ROLLBACK. The session's path is then the one from before, whatever the block did
// with its own path (SET LOCAL, which holds until the block ends) or whether it failed; the
// script's statements ran under the chosen schema (the table it makes without a schema is that
// schema's).
void TestFExecScript::scriptsBlockLeavesThePath_data()
{
    QTest::addColumn<bool>("activated"); // "other" chosen before the window was made active
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QString>("end");   // run in the SQL window; empty: the script ends its block
    QTest::addColumn<QString>("shown"); // the path while the window is still active after the run
    QTest::addColumn<bool>("kept");     // other.made is there after the end
    const QString begin = QStringLiteral("BEGIN"), make = QStringLiteral("CREATE TABLE made (id int)"),
                  local = QStringLiteral("SET LOCAL search_path TO public"), bad = QStringLiteral("INSERT INTO s.log VALUES ('x')"),
                  commit = QStringLiteral("COMMIT"), rollback = QStringLiteral("ROLLBACK"), pub = QStringLiteral("public");
    for (bool activated : {true, false}) {
        // Outside the user's own path: the window's schema while it is active, the session's once a run is over.
        const QString chosen = activated ? QStringLiteral("other") : QStringLiteral("s");
        const auto row = [&](const char *Name, const QStringList &Statements, const QString &End, const QString &Shown, bool Kept) {
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(activated ? QStringLiteral("window's") : QStringLiteral("run's"), QLatin1String(Name))))
                << activated << Statements << End << Shown << Kept;
        };
        row("left open, COMMIT elsewhere", {begin, make}, commit, chosen, true);
        row("left open, ROLLBACK elsewhere", {begin, make}, rollback, chosen, false);
        row("BEGIN and COMMIT of its own", {begin, make, commit}, QString(), chosen, true);
        row("BEGIN and ROLLBACK of its own", {begin, make, rollback}, QString(), chosen, false);
        row("SET LOCAL, COMMIT elsewhere", {begin, make, local}, commit, pub, true);
        row("SET LOCAL, ROLLBACK elsewhere", {begin, make, local}, rollback, pub, false);
        row("SET LOCAL, COMMIT of its own", {begin, make, local, commit}, QString(), chosen, true);
        // A block in error answers nothing but its end.
        row("failed, COMMIT elsewhere", {begin, make, bad}, commit, QString(), false);
        row("failed, ROLLBACK elsewhere", {begin, make, bad}, rollback, QString(), false);
        row("failed, COMMIT of its own", {begin, make, bad, commit}, QString(), chosen, false);
        // Statements written one a line with their own ";", as most scripts are, are one text.
        const auto text = [](const QStringList &Statements) { return QStringList{Statements.join(QStringLiteral(";\n"))}; };
        row("one text, left open, ROLLBACK elsewhere", text({begin, make}), rollback, chosen, false);
        row("one text, left open, COMMIT elsewhere", text({begin, make}), commit, chosen, true);
        row("one text, SET LOCAL, ROLLBACK elsewhere", text({begin, make, local}), rollback, pub, false);
        row("one text, failed, ROLLBACK elsewhere", text({begin, make, bad}), rollback, QString(), false);
        row("one text, BEGIN and COMMIT of its own", text({begin, make, commit}), QString(), chosen, true);
        // The statement that opens or ends the block stands anywhere in the text, written any way
        // the server reads it; the ";" of comments, literals and routine bodies ends nothing.
        const QString ins = QStringLiteral("INSERT INTO s.log VALUES (1)"), ins2 = QStringLiteral("INSERT INTO s.log VALUES (2)");
        row("one text, BEGIN after a statement, ROLLBACK elsewhere", text({ins, begin, make}), rollback, chosen, false);
        row("one text, BEGIN after a statement, COMMIT elsewhere", text({ins, begin, make}), commit, chosen, true);
        row("one text, START TRANSACTION after a body and comments, ROLLBACK elsewhere",
            text({QStringLiteral("DO $b$ BEGIN PERFORM 1; END $b$"), QStringLiteral("-- begin;\n/* commit; */ start /* ; */ transaction"), make}),
            rollback, chosen, false);
        row("one text, begin work after a literal, ROLLBACK elsewhere",
            text({QStringLiteral("COMMENT ON TABLE s.log IS 'a; begin; commit'"), QStringLiteral("begin work"), make}), rollback, chosen, false);
        row("one text, BEGIN after a routine of a statement body, ROLLBACK elsewhere",
            text({QStringLiteral("CREATE FUNCTION s.one() RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT 1; END"), begin, make}),
            rollback, chosen, false);
        row("one text, COMMIT then BEGIN, ROLLBACK elsewhere", QStringList{begin} + text({ins, commit, ins2, QStringLiteral("begin work"), make}),
            rollback, chosen, false);
        row("one text, COMMIT then BEGIN, COMMIT elsewhere", QStringList{begin} + text({ins, commit, ins2, QStringLiteral("begin work"), make}),
            commit, chosen, true);
        row("one text, BEGIN and COMMIT after a statement", text({ins, begin, ins2, commit, make}), QString(), chosen, true);
        row("one text, a statement after COMMIT", text({begin, ins, commit, make}), QString(), chosen, true);
        row("one text, failed between BEGIN and COMMIT, ROLLBACK elsewhere", text({ins, begin, make, bad, commit}), rollback,
            QString(), false);
        row("one text, failed between BEGIN and COMMIT, COMMIT elsewhere", text({ins, begin, make, bad, commit}), commit,
            QString(), false);
    }
}

void TestFExecScript::scriptsBlockLeavesThePath()
{
    QFETCH(bool, activated);
    QFETCH(QStringList, statements);
    QFETCH(QString, end);
    QFETCH(QString, shown);
    QFETCH(bool, kept);
    TfrmMain *m = FHost.Main.get();
    m->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m));
    const QString before = searchPath(FHost.Form);
    QCOMPARE(before, QStringLiteral("s"));
    auto *w = new TfrmExecScript(FHost.Form);
    auto *sql = new TfrmSQL(FHost.Form);
    w->AddFiles({writeFile(QStringLiteral("block.sql"), scriptOf(statements))});
    if (activated) {
        QTRY_VERIFY(!w->IsActiveChild());
        w->cmbSchema->setEditText(QStringLiteral("other"));
        m->mdiArea->setActiveSubWindow(m->SubWindowOf(w));
        QTRY_VERIFY(w->IsActiveChild());
        QCOMPARE(searchPath(FHost.Form), QStringLiteral("other"));
    } else {
        m->mdiArea->setActiveSubWindow(m->SubWindowOf(w));
        QTRY_VERIFY(w->IsActiveChild());
        w->cmbSchema->setEditText(QStringLiteral("other"));
    }
    RunAnswers ans;
    w->actExecExecute();
    QCOMPARE(FHost.Form->dbsMain->InTransaction(), !end.isEmpty());
    if (!shown.isEmpty()) {
        QCOMPARE(searchPath(FHost.Form), shown);
        if (!end.isEmpty()) {
            TkvQuery *q = FHost.Form->OpenSQL(QStringLiteral("SELECT pg_catalog.to_regclass('other.made') IS NOT NULL"));
            QCOMPARE(q->AsString(0), QStringLiteral("t"));
            q->Close();
        }
    }
    m->mdiArea->setActiveSubWindow(m->SubWindowOf(sql));
    QTRY_VERIFY(!w->IsActiveChild());
    if (!end.isEmpty()) {
        sql->txtSQL->setText(end);
        sql->actExecExecute();
        QVERIFY(!FHost.Form->dbsMain->InTransaction());
    }
    QCOMPARE(searchPath(FHost.Form), before);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT pg_catalog.to_regclass('other.made') IS NOT NULL")), kept ? QStringLiteral("t") : QStringLiteral("f"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT pg_catalog.to_regclass('s.made') IS NOT NULL")), QStringLiteral("f"));
    ans.clear();
    w->SetModified(false);
    QVERIFY(w->CloseWindow());
    QCOMPARE(searchPath(FHost.Form), before);
}

// Inside a transaction block whose path the user set for that transaction alone (SET LOCAL), the
// window is made active (its schema, the one it opened with, becomes the session's) and then left
// for another window or closed: once the block ends, by COMMIT or ROLLBACK, the session's path is
// the one it had before the block.
void TestFExecScript::activationInABlockLeavesItsPath_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("close");
    for (const char *end : {"COMMIT", "ROLLBACK"})
        for (bool close : {false, true})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(end), close ? QStringLiteral("closed") : QStringLiteral("left"))))
                << QString::fromLatin1(end) << close;
}

void TestFExecScript::activationInABlockLeavesItsPath()
{
    QFETCH(QString, end);
    QFETCH(bool, close);
    TfrmMain *m = FHost.Main.get();
    m->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m));
    auto *sql = new TfrmSQL(FHost.Form);
    auto *w = new TfrmExecScript(FHost.Form);
    m->mdiArea->setActiveSubWindow(m->SubWindowOf(sql));
    QTRY_VERIFY(!w->IsActiveChild());
    const QString before = searchPath(FHost.Form);
    FHost.Form->ExecuteSQL(QStringLiteral("BEGIN"));
    FHost.Form->ExecuteSQL(QStringLiteral("SET LOCAL search_path TO public"));
    m->mdiArea->setActiveSubWindow(m->SubWindowOf(w));
    QTRY_VERIFY(w->IsActiveChild());
    QCOMPARE(searchPath(FHost.Form), w->cmbSchema->currentText());
    if (close) {
        QVERIFY(w->CloseWindow());
    } else {
        m->mdiArea->setActiveSubWindow(m->SubWindowOf(sql));
        QTRY_VERIFY(!w->IsActiveChild());
    }
    QCOMPARE(searchPath(FHost.Form), QStringLiteral("public"));
    FHost.Form->ExecuteSQL(end);
    QCOMPARE(searchPath(FHost.Form), before);
}

void TestFExecScript::looksRight()
{
    FHost.Main->resize(1100, 760);
    auto *w = new TfrmExecScript(FHost.Form);
    FHost.Main->SubWindowOf(w)->showMaximized();
    w->SetFolder(FDir->path());
    w->AddFiles({writeFile(QStringLiteral("01_テーブル.sql"), QStringLiteral("create table s.t (x int)\n;\nselect 1\n")),
                 writeFile(QStringLiteral("02_error.sql"), QStringLiteral("insert into s.t values ('x')\n"))});
    RunAnswers ans;
    w->actExecExecute();
    QTRY_VERIFY(w->txtLog->isVisible());
    // The query and the bad value.
    QCOMPARE(w->ErrorLines().size(), 2);
    const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        FHost.Main->grab().save(dir + QStringLiteral("/execscript.png"));
}

// At the size it opens with, the window shows its whole tool bar: the schema box beside the
// database box, no overflow button hiding either.
void TestFExecScript::toolBarWholeAtOpeningSize()
{
    FHost.Main->resize(1100, 760);
    auto *w = new TfrmExecScript(FHost.Form);
    QTRY_VERIFY(w->isVisible());
    QTRY_VERIFY(w->cmbSchema->isVisible());
    QVERIFY(w->cmbDBName->isVisible());
    for (QToolBar *bar : {w->tolCmd, w->tolOption}) {
        auto *overflow = bar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"), Qt::FindDirectChildrenOnly);
        QVERIFY2(!overflow || !overflow->isVisible(), qPrintable(bar->objectName()));
    }
    for (QWidget *c : {static_cast<QWidget *>(w->cmbDBName), static_cast<QWidget *>(w->cmbSchema)}) {
        const QRect shown(c->mapTo(w, QPoint(0, 0)), c->size());
        QVERIFY2(w->rect().contains(shown), qPrintable(c->objectName()));
    }
}

// A transaction block the script opens itself is all or nothing, as the server runs it: after a
// failure the rest of the block fails as the server says and its COMMIT rolls it back. Outside
// such a block a failure undoes only its statement. Inside the explicit transaction of the
// connection the script's block is kept whole just as well, and the explicit transaction goes on.
void TestFExecScript::scriptBlockAllOrNothing_data()
{
    QTest::addColumn<bool>("updateToCommit");
    QTest::addColumn<bool>("errStop");
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QString>("committed");  // s.log seen by another session after the run
    QTest::addColumn<QStringList>("log");    // the outcome lines
    QTest::addColumn<QStringList>("logHas"); // texts the log holds
    QTest::addColumn<bool>("openAfter");     // the session is in a transaction after the run
    QTest::addColumn<QString>("after");      // s.log once the window closed (Yes) and, with
                                             // explicit transactions, the session committed
    const QString begin = QStringLiteral("begin"), commit = QStringLiteral("commit");
    const QString i1 = QStringLiteral("insert into s.log values (1)"), i2 = QStringLiteral("insert into s.log values (2)"),
                  i3 = QStringLiteral("insert into s.log values (3)"), bad = QStringLiteral("insert into s.log values (1/0)");
    const QString aborted = QStringLiteral("current transaction is aborted");
    const QString zero = QStringLiteral("division by zero");
    QTest::newRow("block fails, go on") << true << false << QStringList{begin, i1, bad, i3, commit} << ""
                                        << QStringList{OK, OK, ERR, ERR, ERR} << QStringList{zero, aborted, RolledBack} << false
                                        << "";
    QTest::newRow("block fails, stop") << true << true << QStringList{begin, i1, bad, i3, commit} << ""
                                       << QStringList{OK, OK, ERR} << QStringList{zero, LeftOpen} << true << "";
    QTest::newRow("second block fails") << true << false
                                        << QStringList{begin, i1, commit, QStringLiteral("start transaction"), i2, bad, i3,
                                                       QStringLiteral("end")}
                                        << "1" << QStringList{OK, OK, OK, OK, OK, ERR, ERR, ERR} << QStringList{RolledBack}
                                        << false << "1";
    QTest::newRow("commit and chain") << true << false
                                      << QStringList{begin, i1, bad, QStringLiteral("commit and chain"), i2, commit} << "2"
                                      << QStringList{OK, OK, ERR, ERR, OK, OK} << QStringList{RolledBack} << false << "2";
    QTest::newRow("rollback ends the block") << true << false << QStringList{begin, i1, bad, QStringLiteral("rollback"), i3}
                                             << "3" << QStringList{OK, OK, ERR, OK, OK} << QStringList{zero} << false << "3";
    QTest::newRow("no block") << true << false << QStringList{i1, bad, i3} << "1,3" << QStringList{OK, ERR, OK}
                              << QStringList{zero} << false << "1,3";
    QTest::newRow("begin in a DO body")
        << true << false << QStringList{QStringLiteral("do $$\nbegin\n  insert into s.log values (1);\nend\n$$"), bad, i3} << "1,3"
        << QStringList{OK, ERR, OK} << QStringList{zero} << false << "1,3";
    // Explicit transactions: 7 was inserted in the session's transaction before the run.
    QTest::newRow("explicit, block fails") << false << false << QStringList{begin, i1, bad, i3, commit} << ""
                                           << QStringList{OK, OK, ERR, ERR, ERR} << QStringList{aborted, RolledBack} << true
                                           << "7";
    QTest::newRow("explicit, block fails, stop") << false << true << QStringList{begin, i1, bad, i3, commit} << ""
                                                 << QStringList{OK, OK, ERR} << QStringList{zero} << true << "7";
    QTest::newRow("explicit, block commits") << false << false << QStringList{begin, i1, i2, commit, i3} << "1,2,7"
                                             << QStringList{OK, OK, OK, OK, OK} << QStringList{} << true << "1,2,3,7";
    QTest::newRow("explicit, no block") << false << false << QStringList{i1, bad, i3} << "" << QStringList{OK, ERR, OK}
                                        << QStringList{zero} << true << "1,3,7";
}

void TestFExecScript::scriptBlockAllOrNothing()
{
    QFETCH(bool, updateToCommit);
    QFETCH(bool, errStop);
    QFETCH(QStringList, statements);
    QFETCH(QString, committed);
    QFETCH(QStringList, log);
    QFETCH(QStringList, logHas);
    QFETCH(bool, openAfter);
    QFETCH(QString, after);

    if (!updateToCommit) {
        FHost.CloseAll();
        Option.UpdateToCommit = false;
        FHost.Form = FHost.Connect(*FDb, QStringLiteral("s"));
        QVERIFY(FHost.Form->dbsMain->InTransaction());
        FHost.Form->ExecuteSQL(QStringLiteral("insert into s.log values (7)"));
    }
    auto *w = new TfrmExecScript(FHost.Form);
    w->AddFiles({writeFile(QStringLiteral("block.sql"), scriptOf(statements))});
    RunAnswers ans;
    ans.errStop = errStop;
    w->actExecExecute();
    const QString text = w->txtLog->text();
    QCOMPARE(outcomes(text), log);
    for (const QString &t : logHas)
        QVERIFY2(text.contains(t), qPrintable(t + QStringLiteral("\n---\n") + text));
    QCOMPARE(w->ErrorCount(), int(log.count(ERR)));
    // The end of the run says whether the script's block is still open.
    QCOMPARE(ans.last().contains(LeftOpen), updateToCommit && openAfter);
    QCOMPARE(committedIds(*FDb), committed);
    QCOMPARE(FHost.Form->dbsMain->InTransaction(), openAfter);

    // Closing the window ends a block the script left open (Yes: COMMIT); the session is usable.
    ans.clear();
    QVERIFY(w->CloseWindow());
    QCOMPARE(ans.shown(QStringLiteral("COMMIT しますか")), updateToCommit && openAfter);
    if (!updateToCommit) {
        QVERIFY(FHost.Form->dbsMain->InTransaction());
        FHost.Form->ExecuteSQL(QStringLiteral("COMMIT"));
    } else {
        QVERIFY(!FHost.Form->dbsMain->InTransaction());
    }
    QCOMPARE(committedIds(*FDb), after);
}

// A run that stops with the script's block open says so, and the block is left to the user:
// closing the script window, logging off or leaving the program asks whether to commit it.
void TestFExecScript::openBlockAskedOnClose_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("ids");
    QTest::newRow("window, yes") << "window" << int(IDYES) << "1,2";
    QTest::newRow("window, no") << "window" << int(IDNO) << "";
    QTest::newRow("window, cancel") << "window" << int(IDCANCEL) << "";
    QTest::newRow("logoff, yes") << "logoff" << int(IDYES) << "1,2";
    QTest::newRow("logoff, cancel") << "logoff" << int(IDCANCEL) << "";
    QTest::newRow("exit, no") << "exit" << int(IDNO) << "";
}

void TestFExecScript::openBlockAskedOnClose()
{
    QFETCH(QString, road);
    QFETCH(int, answer);
    QFETCH(QString, ids);
    const QString before = searchPath(FHost.Form);
    auto *w = new TfrmExecScript(FHost.Form);
    QPointer<TfrmExecScript> alive(w);
    w->cmbSchema->setEditText(QStringLiteral("other"));
    // The query is no script statement: the run stops there, its block open and sound.
    w->AddFiles({writeFile(QStringLiteral("open.sql"),
                           scriptOf({QStringLiteral("begin"), QStringLiteral("insert into s.log values (1)"),
                                     QStringLiteral("insert into s.log values (2)"), QStringLiteral("select id from s.log"),
                                     QStringLiteral("insert into s.log values (3)"), QStringLiteral("commit")}))});
    RunAnswers ans;
    ans.errStop = true;
    w->actExecExecute();
    QCOMPARE(outcomes(w->txtLog->text()), (QStringList{OK, OK, OK, ERR}));
    QVERIFY2(ans.last().contains(LeftOpen), qPrintable(ans.last()));
    QVERIFY(w->txtLog->text().contains(LeftOpen));
    QVERIFY(FHost.Form->dbsMain->InTransaction());
    QCOMPARE(committedIds(*FDb), QString());

    ans.clear();
    ans.answer = answer;
    if (road == QLatin1String("window")) {
        QCOMPARE(w->CloseWindow(), answer != IDCANCEL);
    } else if (road == QLatin1String("logoff")) {
        QCOMPARE(FHost.Main->CurrentForm(), FHost.Form);
        FHost.Main->actDBLogoffExecute();
    } else {
        FHost.Main->close();
    }
    // Asked once, with Yes, No and Cancel.
    QCOMPARE(ans.texts.size(), 1);
    QVERIFY2(ans.texts.first().contains(QStringLiteral("COMMIT しますか")), qPrintable(ans.texts.first()));
    QCOMPARE(ans.requests.first().Flags & 0x0fu, unsigned(MB_YESNOCANCEL));
    if (answer == IDCANCEL) {
        // Everything stays as it was: the window, the connection, the open block.
        QVERIFY(alive);
        QVERIFY(FHost.Main->ChildWindows().contains(FHost.Form));
        QVERIFY(FHost.Form->dbsMain->InTransaction());
        QCOMPARE(committedIds(*FDb), QString());
        ans.answer = IDNO;
        QVERIFY(w->CloseWindow());
        QVERIFY(!FHost.Form->dbsMain->InTransaction());
    } else {
        QTRY_VERIFY(!alive);
    }
    QCOMPARE(committedIds(*FDb), ids);
    if (road == QLatin1String("window")) {
        // The session is back in the schema it had before the run, whatever became of the block.
        QVERIFY(!FHost.Form->dbsMain->InTransaction());
        QCOMPARE(searchPath(FHost.Form), before);
    } else if (answer != IDCANCEL) {
        QTRY_VERIFY(!FHost.Main->ChildWindows().contains(FHost.Form));
        FHost.Form = nullptr;
    }
}

// The script opens a block and leaves it open with a row (1); the block then ends elsewhere by
// one road or another, and the user opens a block of their own with a row (5), or the script's
// block goes on (a savepoint rolled back). Closing the window asks about the script's block only
// while it is that block (answered No: rolled back); the user's block is never ended, and the
// user's COMMIT keeps its row.
void TestFExecScript::blockEndedElsewhereIsLeftAlone_data()
{
    QTest::addColumn<QString>("road"); // sql: the SQL window, statement by statement; exec, query:
                                       // one text through Exec or a query; script: another script
                                       // window; lost: the session lost and logged on again
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("ids"); // s.log once the window closed and the user committed
    const QString begin = QStringLiteral("BEGIN"), five = QStringLiteral("INSERT INTO s.log VALUES (5)");
    QTest::newRow("SQL window, COMMIT") << "sql" << QStringList{QStringLiteral("COMMIT"), begin, five} << false << "1,5";
    QTest::newRow("SQL window, ROLLBACK") << "sql" << QStringList{QStringLiteral("ROLLBACK"), begin, five} << false << "5";
    QTest::newRow("SQL window, COMMIT AND CHAIN") << "sql" << QStringList{QStringLiteral("COMMIT AND CHAIN"), five} << false << "1,5";
    QTest::newRow("SQL window, ROLLBACK AND CHAIN") << "sql" << QStringList{QStringLiteral("ROLLBACK AND CHAIN"), five} << false << "5";
    QTest::newRow("SQL window, PREPARE TRANSACTION") << "sql" << QStringList{QStringLiteral("PREPARE TRANSACTION 'kv_script'"), begin, five}
                                                      << false << "5";
    // The deferred unique check fails at the COMMIT, which rolls the block back.
    QTest::newRow("SQL window, failed COMMIT")
        << "sql" << QStringList{QStringLiteral("INSERT INTO s.d VALUES (1), (1)"), QStringLiteral("COMMIT"), begin, five} << false << "5";
    QTest::newRow("one text, COMMIT; BEGIN") << "exec" << QStringList{QStringLiteral("COMMIT; BEGIN; ") + five} << false << "1,5";
    QTest::newRow("one query, ROLLBACK; BEGIN") << "query" << QStringList{QStringLiteral("ROLLBACK; BEGIN; ") + five} << false << "5";
    QTest::newRow("one text, ROLLBACK TO then COMMIT")
        << "exec" << QStringList{QStringLiteral("SAVEPOINT a; INSERT INTO s.log VALUES (4); ROLLBACK TO SAVEPOINT a; COMMIT; BEGIN; ") + five}
        << false << "1,5";
    QTest::newRow("one text, ROLLBACK then ROLLBACK TO")
        << "exec" << QStringList{QStringLiteral("ROLLBACK; BEGIN; SAVEPOINT a; INSERT INTO s.log VALUES (4); ROLLBACK WORK TO a; ") + five}
        << false << "5";
    QTest::newRow("another script window's COMMIT") << "script" << QStringList{QStringLiteral("COMMIT"), begin, five} << false << "1,5";
    QTest::newRow("session lost") << "lost" << QStringList{begin, five} << false << "5";
    // The script's block goes on: it is asked about, and No rolls it back.
    QTest::newRow("SQL window, ROLLBACK TO SAVEPOINT")
        << "sql" << QStringList{QStringLiteral("SAVEPOINT a"), QStringLiteral("INSERT INTO s.log VALUES (4)"), QStringLiteral("ROLLBACK TO SAVEPOINT a")}
        << true << "";
    QTest::newRow("one text, ROLLBACK TO") << "exec" << QStringList{QStringLiteral("SAVEPOINT a; INSERT INTO s.log VALUES (4); ROLLBACK TO a")}
                                           << true << "";
}

void TestFExecScript::blockEndedElsewhereIsLeftAlone()
{
    QFETCH(QString, road);
    QFETCH(QStringList, statements);
    QFETCH(bool, asked);
    QFETCH(QString, ids);
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.d (id int UNIQUE DEFERRABLE INITIALLY DEFERRED)")), QString());
    TkvConnection *c = FHost.Form->dbsMain;
    auto *w = new TfrmExecScript(FHost.Form);
    w->AddFiles({writeFile(QStringLiteral("open.sql"), scriptOf({QStringLiteral("begin"), QStringLiteral("insert into s.log values (1)")}))});
    KvDialogAnswers ans(IDNO);
    {
        RunAnswers run;
        w->actExecExecute();
        QVERIFY2(run.last().contains(LeftOpen), qPrintable(run.last()));
    }
    QVERIFY(c->InTransaction());
    if (road == QLatin1String("sql")) {
        auto *sql = new TfrmSQL(FHost.Form);
        for (const QString &st : statements) {
            sql->txtSQL->setText(st);
            sql->actExecExecute();
        }
    } else if (road == QLatin1String("exec")) {
        c->ExecUserText(statements.first());
    } else if (road == QLatin1String("query")) {
        TkvQuery q;
        q.SetConnection(c);
        q.SetUserText(true);
        q.SetParamCreate(false);
        q.SetSQL(statements.first());
        q.ExecSQL();
    } else if (road == QLatin1String("script")) {
        auto *other = new TfrmExecScript(FHost.Form);
        other->AddFiles({writeFile(QStringLiteral("end.sql"), scriptOf({statements.first()}))});
        RunAnswers run;
        other->actExecExecute();
        QVERIFY(!c->InTransaction());
        QVERIFY(other->CloseWindow());
        for (const QString &st : statements.mid(1))
            FHost.Form->ExecuteSQL(st);
    } else {
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT pg_terminate_backend(%1, 120000)").arg(c->BackendPID())), QStringLiteral("t"));
        QVERIFY_THROWS_EXCEPTION(EkvDBError, c->Exec(QStringLiteral("SELECT 1")));
        QVERIFY(!c->Connected());
        c->Open();
        for (const QString &st : statements)
            c->Exec(st);
    }
    QVERIFY(c->InTransaction());
    ans.clear();
    QVERIFY(w->CloseWindow());
    QCOMPARE(ans.shown(QStringLiteral("COMMIT しますか")), asked);
    QCOMPARE(c->InTransaction(), !asked);
    if (c->InTransaction())
        c->Exec(QStringLiteral("COMMIT"));
    QCOMPARE(committedIds(*FDb), ids);
}

// SET TRANSACTION right after the script's BEGIN, as the server wants it before the block's first
// query: the window sets its schema for the block without taking the block's snapshot, so the
// level holds (the table the script makes without a schema, in the window's schema, shows it),
// and the session's path is the one from before once the block ends, by the script's COMMIT or
// ROLLBACK or the user's.
void TestFExecScript::isolationSetAfterTheScriptsBegin_data()
{
    QTest::addColumn<QStringList>("first"); // a run before, which leaves its block open
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QString>("end"); // run by the user after the run; empty: the script ends its block
    QTest::addColumn<QString>("level"); // other.lvl's row; empty: no table (rolled back)
    const QStringList none;
    const QString make = QStringLiteral("CREATE TABLE lvl AS SELECT pg_catalog.current_setting('transaction_isolation') AS level");
    const QString serializable = QStringLiteral("serializable"), repeatable = QStringLiteral("repeatable read");
    const QStringList setSerializable{QStringLiteral("BEGIN"), QStringLiteral("SET TRANSACTION ISOLATION LEVEL SERIALIZABLE"), make};
    const QStringList setRepeatable{QStringLiteral("BEGIN"), QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"), make};
    const QStringList beginSerializable{QStringLiteral("BEGIN ISOLATION LEVEL SERIALIZABLE"), make};
    QTest::newRow("SET TRANSACTION, COMMIT of its own") << none << setSerializable + QStringList{QStringLiteral("COMMIT")} << QString() << serializable;
    QTest::newRow("SET TRANSACTION, ROLLBACK of its own") << none << setSerializable + QStringList{QStringLiteral("ROLLBACK")} << QString() << QString();
    QTest::newRow("SET TRANSACTION, left open, COMMIT") << none << setRepeatable << "COMMIT" << repeatable;
    QTest::newRow("SET TRANSACTION, left open, ROLLBACK") << none << setRepeatable << "ROLLBACK" << QString();
    QTest::newRow("SET TRANSACTION, one text") << none << QStringList{(setRepeatable + QStringList{QStringLiteral("COMMIT")}).join(QStringLiteral(";\n"))}
                                                << QString() << repeatable;
    QTest::newRow("BEGIN ISOLATION LEVEL, COMMIT of its own") << none << beginSerializable + QStringList{QStringLiteral("COMMIT")} << QString()
                                                               << serializable;
    // The block opened by a run before: the window's own run starts inside it.
    QTest::newRow("BEGIN in a run before, COMMIT of its own")
        << QStringList{QStringLiteral("BEGIN")} << setSerializable.mid(1) + QStringList{QStringLiteral("COMMIT")} << QString() << serializable;
    QTest::newRow("BEGIN in a run before, left open, COMMIT")
        << QStringList{QStringLiteral("BEGIN")} << setRepeatable.mid(1) << "COMMIT" << repeatable;
}

void TestFExecScript::isolationSetAfterTheScriptsBegin()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, statements);
    QFETCH(QString, end);
    QFETCH(QString, level);
    TfrmMain *m = FHost.Main.get();
    m->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m));
    const QString before = searchPath(FHost.Form);
    auto *w = new TfrmExecScript(FHost.Form);
    w->cmbSchema->setEditText(QStringLiteral("other"));
    m->mdiArea->setActiveSubWindow(m->SubWindowOf(w));
    QTRY_VERIFY(w->IsActiveChild());
    RunAnswers ans;
    if (!first.isEmpty()) {
        w->AddFiles({writeFile(QStringLiteral("first.sql"), scriptOf(first))});
        w->actExecExecute();
        QVERIFY2(w->ErrorCount() == 0, qPrintable(w->txtLog->text()));
        QVERIFY(FHost.Form->dbsMain->InTransaction());
        // Made active again inside the block, as the user does going back to it.
        auto *sql = new TfrmSQL(FHost.Form);
        m->mdiArea->setActiveSubWindow(m->SubWindowOf(sql));
        QTRY_VERIFY(!w->IsActiveChild());
        m->mdiArea->setActiveSubWindow(m->SubWindowOf(w));
        QTRY_VERIFY(w->IsActiveChild());
        w->lstScript->clear();
    }
    w->AddFiles({writeFile(QStringLiteral("iso.sql"), scriptOf(statements))});
    w->actExecExecute();
    QVERIFY2(w->ErrorCount() == 0, qPrintable(w->txtLog->text()));
    QCOMPARE(FHost.Form->dbsMain->InTransaction(), !end.isEmpty());
    if (!end.isEmpty())
        FHost.Form->ExecuteSQL(end);
    QVERIFY(!FHost.Form->dbsMain->InTransaction());
    const bool made = FDb->scalar(QStringLiteral("SELECT pg_catalog.to_regclass('other.lvl') IS NOT NULL")) == QLatin1String("t");
    QCOMPARE(made ? FDb->scalar(QStringLiteral("SELECT level FROM other.lvl")) : QString(), level);
    ans.clear();
    QVERIFY(w->CloseWindow());
    QCOMPARE(searchPath(FHost.Form), before);
    QCOMPARE(ans.texts, QStringList());
}

// Two script windows on one connection, A in the schema "other" and B in "public", made and
// made active in turn, A leaving its script's block open for B to commit: once the SQL window is
// active, and again once both are closed, the connection's logon schema and the session's path
// are the ones from before, whichever window heard first that it was made active.
void TestFExecScript::logonSchemaBackWhateverTheOrder_data()
{
    QTest::addColumn<QStringList>("steps"); // a, b, sql: made active; runA, runB: run its files
    QTest::newRow("made active in turn") << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("b"),
                                                        QStringLiteral("a"), QStringLiteral("sql")};
    QTest::newRow("block left open by A, committed by B")
        << QStringList{QStringLiteral("a"), QStringLiteral("runA"), QStringLiteral("b"), QStringLiteral("runB"), QStringLiteral("sql")};
    QTest::newRow("block left open by A, committed by B, A again")
        << QStringList{QStringLiteral("a"), QStringLiteral("runA"), QStringLiteral("b"), QStringLiteral("runB"), QStringLiteral("a"),
                       QStringLiteral("sql")};
}

void TestFExecScript::logonSchemaBackWhateverTheOrder()
{
    QFETCH(QStringList, steps);
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE other.log (id int)")), QString());
    TfrmMain *m = FHost.Main.get();
    m->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m));
    TkvConnection *c = FHost.Form->dbsMain;
    const QString before = searchPath(FHost.Form);
    auto *sql = new TfrmSQL(FHost.Form);
    auto *a = new TfrmExecScript(FHost.Form);
    a->cmbSchema->setEditText(QStringLiteral("other"));
    a->AddFiles({writeFile(QStringLiteral("open.sql"), scriptOf({QStringLiteral("begin"), QStringLiteral("insert into log values (1)")}))});
    m->mdiArea->setActiveSubWindow(m->SubWindowOf(a));
    QTRY_VERIFY(a->IsActiveChild());
    // Made while A is the active window.
    auto *b = new TfrmExecScript(FHost.Form);
    b->cmbSchema->setEditText(QStringLiteral("public"));
    b->AddFiles({writeFile(QStringLiteral("end.sql"), scriptOf({QStringLiteral("commit")}))});
    KvDialogAnswers ans(IDNO);
    for (const QString &step : steps) {
        if (step.startsWith(QLatin1String("run"))) {
            RunAnswers run;
            (step == QLatin1String("runA") ? a : b)->actExecExecute();
            continue;
        }
        TkvForm *f = step == QLatin1String("a") ? static_cast<TkvForm *>(a) : step == QLatin1String("b") ? static_cast<TkvForm *>(b) : sql;
        m->mdiArea->setActiveSubWindow(m->SubWindowOf(f));
        QTRY_VERIFY(f->IsActiveChild());
        if (f != sql)
            QCOMPARE(c->Param(QStringLiteral("MetaDefSchema")), static_cast<TfrmExecScript *>(f)->cmbSchema->currentText());
    }
    QCOMPARE(c->Param(QStringLiteral("MetaDefSchema")), QStringLiteral("s"));
    QCOMPARE(searchPath(FHost.Form), before);
    QVERIFY(!c->InTransaction());
    QVERIFY(a->CloseWindow());
    QVERIFY(b->CloseWindow());
    QCOMPARE(c->Param(QStringLiteral("MetaDefSchema")), QStringLiteral("s"));
    QCOMPARE(searchPath(FHost.Form), before);
    if (steps.contains(QLatin1String("runB")))
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(id::text, ',') FROM other.log")), QStringLiteral("1"));
}

// A block the user opened in the SQL window, BEGIN and nothing else yet: the script window made
// active and run there sets its schema without taking the block's snapshot, so SET TRANSACTION
// may still follow, in the SQL window or in a script, and holds; once the block ends, by COMMIT or
// ROLLBACK, the session's path and schema are the ones from before.
void TestFExecScript::userBlockKeepsItsFirstQuery_data()
{
    QTest::addColumn<bool>("inScript"); // SET TRANSACTION run by the script, not in the SQL window
    QTest::addColumn<QString>("end");
    for (bool inScript : {false, true})
        for (const char *end : {"COMMIT", "ROLLBACK"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(inScript ? QStringLiteral("script") : QStringLiteral("SQL window"),
                                                                   QLatin1String(end))))
                << inScript << QString::fromLatin1(end);
}

void TestFExecScript::userBlockKeepsItsFirstQuery()
{
    QFETCH(bool, inScript);
    QFETCH(QString, end);
    TfrmMain *m = FHost.Main.get();
    m->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m));
    TkvConnection *c = FHost.Form->dbsMain;
    const QString before = searchPath(FHost.Form);
    const QString logonSchema = c->Param(QStringLiteral("MetaDefSchema"));
    auto *sql = new TfrmSQL(FHost.Form);
    auto *w = new TfrmExecScript(FHost.Form);
    w->cmbSchema->setEditText(QStringLiteral("other"));
    m->mdiArea->setActiveSubWindow(m->SubWindowOf(sql));
    QTRY_VERIFY(sql->IsActiveChild());
    RunAnswers ans;
    const auto run = [sql](const QString &Text) {
        sql->txtSQL->setText(Text);
        sql->actExecExecute();
    };
    run(QStringLiteral("BEGIN"));
    QVERIFY(c->InTransaction());
    m->mdiArea->setActiveSubWindow(m->SubWindowOf(w));
    QTRY_VERIFY(w->IsActiveChild());
    const QString set = QStringLiteral("SET TRANSACTION ISOLATION LEVEL SERIALIZABLE");
    w->AddFiles({writeFile(QStringLiteral("set.sql"), scriptOf({inScript ? set : QStringLiteral("SET LOCAL lock_timeout = '5s'")}))});
    w->actExecExecute();
    QVERIFY2(w->ErrorCount() == 0, qPrintable(w->txtLog->text()));
    m->mdiArea->setActiveSubWindow(m->SubWindowOf(sql));
    QTRY_VERIFY(sql->IsActiveChild());
    if (!inScript)
        run(set);
    TkvQuery *q = FHost.Form->OpenSQL(QStringLiteral("SHOW transaction_isolation"));
    const QString level = q->AsString(0);
    q->Close();
    QCOMPARE(level, QStringLiteral("serializable"));
    run(end);
    QVERIFY(!c->InTransaction());
    QCOMPARE(searchPath(FHost.Form), before);
    QCOMPARE(c->Param(QStringLiteral("MetaDefSchema")), logonSchema);
    q = FHost.Form->OpenSQL(QStringLiteral("SELECT pg_catalog.current_schema()"));
    QCOMPARE(q->AsString(0), QStringLiteral("s"));
    q->Close();
    ans.clear();
    QVERIFY(w->CloseWindow());
    QCOMPARE(searchPath(FHost.Form), before);
}

KV_TEST_MAIN(TestFExecScript)
#include "test_fexecscript.moc"
