// The script-name table window against the test server: the fill statement of each server kind
// (Advanced Server as text only, a schema with a quote as a literal), the window opened by the
// script output options' button, a table made on request and filled with the objects of its own
// schema and then of all, a row edited in the data frame, the table recorded for the database, a
// table of another shape refused, a schema name with a single quote, script output that then
// takes the file names from the table (cleaned, never leaving the folder), and a screenshot.
#include "fmain.h"
#include "fnametbl.h"
#include "fobject.h"
#include "fobjectcmd.h"
#include "fscriptoption.h"
#include "fseq.h"
#include "ftable.h"
#include "fview.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvdialogs_testutil.h"
#include "kvstdctl.h"
#include "kvsub_files.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_types.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"
#include "rdata.h"

#include <QAction>
#include <QDirIterator>

namespace {

// One statement text makes at least one object of each kind a plain server's fill lists. The order
// counts: t1 comes before its views, trigger and rule, and trgf before trg1. The primary key gives
// t1_pkey, which is both an index and a constraint, and f1 has two overloads.
const char *const kFixture = "CREATE TABLE public.t1 (id int PRIMARY KEY, v text);"
                             "CREATE VIEW public.v1 AS SELECT id FROM public.t1;"
                             "CREATE MATERIALIZED VIEW public.mv1 AS SELECT id FROM public.t1;"
                             "CREATE SEQUENCE public.s1;"
                             "CREATE FUNCTION public.f1(integer) RETURNS integer LANGUAGE sql AS 'SELECT $1';"
                             "CREATE FUNCTION public.f1(text) RETURNS integer LANGUAGE sql AS 'SELECT 1';"
                             "CREATE PROCEDURE public.p1() LANGUAGE sql AS 'SELECT 1';"
                             "CREATE TYPE public.ty1 AS (a int);"
                             "CREATE FUNCTION public.trgf() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END';"
                             "CREATE TRIGGER trg1 BEFORE INSERT ON public.t1 FOR EACH ROW EXECUTE FUNCTION public.trgf();"
                             "CREATE RULE r1 AS ON UPDATE TO public.t1 DO ALSO NOTHING;"
                             "CREATE AGGREGATE public.agg1(integer) (SFUNC = int4pl, STYPE = integer);"
                             "CREATE SCHEMA other; CREATE TABLE other.t2 (a int);"
                             "CREATE SCHEMA \"o'k\"; CREATE TABLE \"o'k\".q1 (a int);";

// Reads a script-name table as "owner|object|type|script" lines. Table and Where go into the
// statement as they are, so the caller quotes a name that needs it. No rows give an empty list,
// not a list with one empty string, and the sort here makes the order independent of the server's
// collation.
QStringList rows(const KvTestDatabase &Db, const QString &Table, const QString &Where = QStringLiteral("true"))
{
    const QString all = Db.scalar(QStringLiteral("SELECT string_agg(owner || '|' || object_name || '|' || object_type || '|' || script_name, E'\\n'"
                                                 " ORDER BY 1) FROM %1 WHERE %2")
                                      .arg(Table, Where));
    QStringList list = all.isEmpty() ? QStringList() : all.split(QLatin1Char('\n'));
    list.sort();
    return list;
}

} // namespace

// The tests share one database, and most tables they make stay there, so each test uses table
// names of its own. The main window, its connection and the options are set up afresh for each
// test and each data row.
class TestFNameTbl : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void fillStatementOfEachServer_data();
    void fillStatementOfEachServer();
    void createFillEditRecord();
    void otherShapeAndMissingTable();
    void schemaWithQuote();
    void scriptOutputTakesTheNames();
    void quotedTableBesideItsTwin_data();
    void quotedTableBesideItsTwin();
    void screenshot();

private:
    // Opens the window as the options' button does, runs Work in it, and closes it.
    void withWindow(const std::function<void(TfrmNameTable *)> &Work);

    // Made in initTestCase() after KvSubInitialize() and released before KvSubFinalize(), so it is
    // a pointer and not a plain member, which would live as long as the test object.
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
};

// The name-table window is registered because withWindow() opens it by its class name. The table,
// view and sequence windows match the three kinds that scriptOutputTakesTheNames() writes out.
void TestFNameTbl::initTestCase()
{
    KvSubInitialize();
    KvRegisterNameTableWindow();
    KvRegisterTableWindow();
    KvRegisterViewWindow();
    KvRegisterSequenceWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("fnametbl"));
    KV_REQUIRE_DB(*FDb);
    // exec() returns the server's error text, so an empty string means the whole fixture went in.
    QCOMPARE(FDb->exec(QString::fromUtf8(kFixture)), QString());
}

void TestFNameTbl::cleanupTestCase()
{
    FDb.reset();
    KvSubFinalize();
}

void TestFNameTbl::init()
{
    KvResetOptions();
    ScriptOption.NameTable.clear();
    FHost.Start(*FDb, QStringLiteral("public"));
    QVERIFY(FHost.Form && FHost.Form->dbsMain->Connected());
}

// The hooks are lambdas that hold references to locals of the test that set them, so they must be
// gone before another test opens a window. Qt Test runs cleanup() also after a failed check has
// left the test early.
void TestFNameTbl::cleanup()
{
    TfrmNameTable::ExecHook() = nullptr;
    TfrmScriptOption::ExecHook() = nullptr;
    FHost.Stop();
}

// The hook takes the place of the window's modal run: Work gets the opened window, and the window
// closes when Work returns. A failed QVERIFY inside Work leaves only that lambda, so the caller
// goes on with its next lines.
void TestFNameTbl::withWindow(const std::function<void(TfrmNameTable *)> &Work)
{
    bool ran = false;
    TfrmNameTable::ExecHook() = [&](TfrmNameTable *w) {
        ran = true;
        Work(w);
    };
    QVERIFY(KvRunWindowCommand(QStringLiteral("TfrmNameTable"), FHost.Form));
    // A command that succeeds without reaching the hook would skip every check in Work, so the
    // flag proves that Work ran.
    QVERIFY(ran);
    // A deleteLater() waits for an event loop, and the test runs none here. Sending the deferred
    // deletes by hand removes the closed window before the next one opens.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// ---------------------------------------------------------------------------------------------

void TestFNameTbl::fillStatementOfEachServer_data()
{
    QTest::addColumn<int>("dbver");
    QTest::addColumn<int>("server");
    QTest::addColumn<bool>("plus");
    QTest::addColumn<QStringList>("types");
    // The nine kinds each server row has. The lists keep the order of the SELECTs in the
    // statement, because the test compares them by position: PROCEDURE stands before FUNCTION, and
    // the materialized views and aggregates come at the end.
    const QStringList base{"TABLE", "INDEX", "VIEW", "FUNCTION", "TYPE", "TRIGGER", "SEQUENCE", "CONSTRAINT", "RULE"};
    QTest::newRow("PostgreSQL 15") << 999999 << 150004 << false
                                   << QStringList{"TABLE", "INDEX", "VIEW", "PROCEDURE", "FUNCTION", "TYPE", "TRIGGER", "SEQUENCE",
                                                  "CONSTRAINT", "RULE", "MATERIALIZED VIEW", "AGGREGATE"};
    QTest::newRow("PostgreSQL 9.3: no aggregates")
        << 90300 << 90300 << false
        << QStringList{"TABLE", "INDEX", "VIEW", "FUNCTION", "TYPE", "TRIGGER", "SEQUENCE", "CONSTRAINT", "RULE", "MATERIALIZED VIEW"};
    QTest::newRow("PostgreSQL 9.2: no materialized views") << 90200 << 90200 << false << base;
    QTest::newRow("Advanced Server")
        << 999999 << 150000 << true
        << QStringList{"TABLE", "INDEX", "VIEW", "PROCEDURE", "FUNCTION", "PACKAGE", "PACKAGE BODY", "TYPE", "TRIGGER", "SEQUENCE",
                       "SYNONYM", "CONSTRAINT", "RULE", "MATERIALIZED VIEW", "AGGREGATE"};
}

void TestFNameTbl::fillStatementOfEachServer()
{
    QFETCH(int, dbver);
    QFETCH(int, server);
    QFETCH(bool, plus);
    QFETCH(QStringList, types);
    // An empty own schema asks for the objects of all schemas. The same call with a schema follows
    // further down and limits each SELECT to it.
    const QString all = NameTableFillSQL(QStringLiteral("s"), QStringLiteral("names"), QString(), dbver, server, plus);
    QVERIFY(all.startsWith(QStringLiteral(" INSERT INTO ") + QuoteIdent(QStringLiteral("s")) + QLatin1Char('.') + QuoteIdent(QStringLiteral("names"))
                           + QStringLiteral(" SELECT kvobj.* FROM ( SELECT  ")));
    // One SELECT per kind, every row kept (no UNION that would join the overloads of a routine).
    QCOMPARE(all.count(QStringLiteral(" UNION ")), types.size() - 1);
    const QStringList selects = all.split(QStringLiteral(" UNION ALL "));
    QCOMPARE(selects.size(), types.size());
    for (int i = 0; i < types.size(); ++i)
        QVERIFY2(selects[i].contains(QStringLiteral(",         '") + types[i] + QStringLiteral("',         ")), qPrintable(selects[i]));
    // No key to conflict on: rows already there are left out by their owner, name and type.
    QVERIFY(!all.contains(QStringLiteral("ON CONFLICT")));
    QVERIFY(all.contains(QStringLiteral(" WHERE NOT EXISTS (SELECT 1 FROM ") + QuoteIdent(QStringLiteral("s")) + QLatin1Char('.')
                         + QuoteIdent(QStringLiteral("names")) + QStringLiteral(" AS kvrow ")));
    QVERIFY(!all.contains(QStringLiteral("o''k")));
    // The own schema goes in as a literal in every SELECT.
    const QString own = NameTableFillSQL(QStringLiteral("s"), QStringLiteral("names"), QStringLiteral("o'k"), dbver, server, plus);
    // Each kind names the schema once and triggers name it three times, so twelve kinds give 11 +
    // 3 = 14, which is the size plus 2. A new condition on the schema in one of the SELECTs
    // changes this sum.
    QCOMPARE(own.count(QStringLiteral(" = 'o''k'")), types.size() + 2); // triggers name it three times
    QVERIFY(!own.contains(QStringLiteral("'o'k'")));
}

void TestFNameTbl::createFillEditRecord()
{
    // The steps build on each other: the table made and filled first is the one the later fills
    // and the edit work on. The windows further down depend on what was recorded before them.
    withWindow([&](TfrmNameTable *w) {
        // No table recorded for the database: both names empty, the frame empty, no message.
        QCOMPARE(w->cmbSchema->currentText(), QString());
        QCOMPARE(w->cmbName->currentText(), QString());
        QVERIFY(!w->fraData->qryData->Active());
        QVERIFY(!w->mnuInstData->isEnabled());

        w->cmbSchema->setEditText(QStringLiteral("public"));
        w->cmbName->setEditText(QStringLiteral("kv_names"));
        w->fraData->SetEditMode(true);
        {
            // The object answers each question while it lives and keeps the texts, so the block
            // limits it to this one commit. The option in the second question stays unticked,
            // which is why only the objects of public go in.
            KvDialogAnswers answers(IDYES); // make it, fill it with its own schema's objects
            w->btnCommitClick();
            QCOMPARE(answers.texts, (QStringList{QStringLiteral("テーブルが見つかりません。新規作成しますか？"), QStringLiteral("初期データを登録しますか？")}));
            QCOMPARE(answers.requests[1].Options, QStringList{QStringLiteral("全オブジェクトを登録する(非チェック時は所有オブジェクトのみ)")});
        }
        QCOMPARE(w->ReloadResult(), TfrmNameTable::L_ENM_RELOAD_RESULT::SELECT);
        QCOMPARE(ScriptNameTable(FDb->name()), QStringLiteral("public.kv_names"));
        QCOMPARE(w->windowTitle(), QStringLiteral("スクリプト名テーブル編集 - public.kv_names @ ") + FDb->name() + QLatin1Char('/')
                                       + FDb->server().host + QLatin1Char(':') + FDb->server().port);
        // The length is part of the text on purpose: for a column without a limit it is NULL,
        // which makes the whole piece NULL, and string_agg leaves that out. A column of another
        // type or without the 255 therefore shows as a difference.
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(column_name || ' ' || data_type || ' ' || character_maximum_length, ',' ORDER BY ordinal_position)"
                                            " FROM information_schema.columns WHERE table_name = 'kv_names'")),
                 QStringLiteral("owner character varying 255,object_name character varying 255,object_type character varying 255,"
                                "script_name character varying 255"));
        // The four columns and nothing more: no key, no index.
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_constraint WHERE conrelid = 'public.kv_names'::regclass")),
                 QStringLiteral("0"));
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_index WHERE indrelid = 'public.kv_names'::regclass")),
                 QStringLiteral("0"));
        const QStringList own = rows(*FDb, QStringLiteral("kv_names"));
        // The expected rows are looked up one by one because the list holds more than these, such
        // as the trigger function trgf. t1_pkey is expected twice, once as the index and once as
        // the constraint behind it.
        for (const char *expected : {"public|t1|TABLE|t1.SQL", "public|t1_pkey|INDEX|t1_pkey.SQL", "public|t1_pkey|CONSTRAINT|t1_pkey.SQL",
                                     "public|v1|VIEW|v1.SQL", "public|mv1|MATERIALIZED VIEW|mv1.SQL", "public|s1|SEQUENCE|s1.SQL",
                                     "public|f1|FUNCTION|f1.SQL", "public|p1|PROCEDURE|p1.SQL", "public|ty1|TYPE|ty1.SQL",
                                     "public|trg1|TRIGGER|trg1.SQL", "public|r1|RULE|r1.SQL", "public|agg1|AGGREGATE|agg1.SQL"})
            QVERIFY2(own.contains(QLatin1String(expected)), qPrintable(expected + QStringLiteral(" not in ") + own.join(QLatin1Char(','))));
        // Only the schema's own objects; no view definitions as rules; each overload of the
        // function its own row.
        QVERIFY(own.filter(QStringLiteral("other|")).isEmpty());
        QVERIFY(own.filter(QStringLiteral("_RETURN")).isEmpty());
        // The bars around f1 match the object name as a whole field. The two rows are equal in all
        // four columns because the table has no place for a routine's arguments.
        QCOMPARE(own.filter(QStringLiteral("|f1|")), (QStringList{QStringLiteral("public|f1|FUNCTION|f1.SQL"), QStringLiteral("public|f1|FUNCTION|f1.SQL")}));
        QCOMPARE(w->fraData->qryData->RecordCount(), int(own.size()));
        QVERIFY(w->mnuInstData->isEnabled());

        // The fill of every object adds those of the other schemas and keeps the rows there.
        FDb->exec(QStringLiteral("UPDATE kv_names SET script_name = 'kept.sql' WHERE object_name = 'v1'"));
        {
            KvDialogAnswers answers(IDYES);
            // Ticks the option to register all objects, so the fill runs without an own schema.
            // That brings in other.t2 and also the system schemas, as the pg_catalog check below
            // shows.
            answers.tickAll = true;
            w->mnuInstData->trigger();
        }
        QCOMPARE(rows(*FDb, QStringLiteral("kv_names"), QStringLiteral("owner = 'other'")), QStringList{QStringLiteral("other|t2|TABLE|t2.SQL")});
        QCOMPARE(rows(*FDb, QStringLiteral("kv_names"), QStringLiteral("object_name = 'v1'")), QStringList{QStringLiteral("public|v1|VIEW|kept.sql")});
        QVERIFY(!rows(*FDb, QStringLiteral("kv_names"), QStringLiteral("owner = 'pg_catalog'")).isEmpty());

        // A second fill of every object adds nothing twice.
        const QString filled = FDb->scalar(QStringLiteral("SELECT count(*) FROM kv_names"));
        {
            KvDialogAnswers answers(IDYES);
            answers.tickAll = true;
            w->mnuInstData->trigger();
        }
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM kv_names")), filled);
        // Both overloads went in with the first fill because NOT EXISTS sees the table as it was
        // before the statement began. In later fills the rows are there already, so neither is
        // added again and the count stays at 2.
        QCOMPARE(rows(*FDb, QStringLiteral("kv_names"), QStringLiteral("object_name = 'f1'")).size(), 2);
        // The table made here has no key: a row is edited all the same, found by its values.
        w->fraData->SetEditMode(true);
        TkvQuery *q = w->fraData->qryData;
        QVERIFY2(q->CanModify(), qPrintable(q->ReadOnlyReason()));
        // Locate() makes the matching row the current one, and Edit(), SetValue() and Post() then
        // work on that row. Owner and name are enough here because v1 exists only as a view;
        // t1_pkey would need the type as well.
        QVERIFY(q->Locate({QStringLiteral("owner"), QStringLiteral("object_name")}, {QStringLiteral("public"), QStringLiteral("v1")}));
        q->Edit();
        q->SetValue(QStringLiteral("script_name"), QStringLiteral("views/v1 main.sql"));
        q->Post();
        QCOMPARE(rows(*FDb, QStringLiteral("kv_names"), QStringLiteral("object_name = 'v1'")),
                 QStringList{QStringLiteral("public|v1|VIEW|views/v1 main.sql")});
    });
    // A script-name table the user gave a key is edited in the data frame.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE public.kv_keyed (owner varchar(255), object_name varchar(255), object_type varchar(255),"
                                      " script_name varchar(255), PRIMARY KEY (owner, object_name, object_type));"
                                      "INSERT INTO public.kv_keyed VALUES ('public', 't1', 'TABLE', 't1.SQL')")),
             QString());
    // Recorded before the window opens, since the window takes its schema and table from the
    // record at that moment.
    SetScriptNameTable(FDb->name(), QStringLiteral("public.kv_keyed"));
    withWindow([&](TfrmNameTable *w) {
        w->fraData->SetEditMode(true);
        TkvQuery *q = w->fraData->qryData;
        QVERIFY(q->CanModify());
        QVERIFY(q->Locate({QStringLiteral("owner"), QStringLiteral("object_name"), QStringLiteral("object_type")},
                          {QStringLiteral("public"), QStringLiteral("t1"), QStringLiteral("TABLE")}));
        q->Edit();
        // The editor stores the script name as typed, with its slash and dots. Names are cleaned
        // only when scripts are written, as scriptOutputTakesTheNames() shows.
        q->SetValue(QStringLiteral("script_name"), QStringLiteral("tables/../T1 main.sql"));
        q->Post();
        QCOMPARE(rows(*FDb, QStringLiteral("kv_keyed")), QStringList{QStringLiteral("public|t1|TABLE|tables/../T1 main.sql")});
        // Registering records the table shown.
        KvDialogAnswers answers(IDYES);
        // The table exists and has the right columns, so nothing is asked: the commit reads it and
        // records it. Yes is the prepared answer, so an unexpected question would not block the
        // test but would show in texts.
        w->btnCommitClick();
        QVERIFY(answers.texts.isEmpty());
    });
    QCOMPARE(ScriptNameTable(FDb->name()), QStringLiteral("public.kv_keyed"));
    // Changes the record without the window, so the next opening shows kv_names only if it reads
    // the record and not what the last window showed.
    SetScriptNameTable(FDb->name(), QStringLiteral("public.kv_names"));
    // The recorded table is shown when the window opens again.
    withWindow([&](TfrmNameTable *w) {
        QCOMPARE(w->cmbSchema->currentText(), QStringLiteral("public"));
        QCOMPARE(w->cmbName->currentText(), QStringLiteral("kv_names"));
        QVERIFY(w->fraData->qryData->Active());
    });
}

void TestFNameTbl::otherShapeAndMissingTable()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE public.kv_bad (a int)")), QString());
    SetScriptNameTable(FDb->name(), QStringLiteral("public.kv_gone"));
    // Made before the window, because the message about the missing table comes while the window
    // opens, before the work lambda runs. The lambda clears the texts after each step so that each
    // comparison sees only its own messages.
    KvDialogAnswers answers(IDNO);
    withWindow([&](TfrmNameTable *w) {
        // A recorded table that is gone is said when the window opens.
        QCOMPARE(answers.texts, QStringList{QStringLiteral("表またはビューが存在しません。")});
        QCOMPARE(w->ReloadResult(), TfrmNameTable::L_ENM_RELOAD_RESULT::NONE);
        answers.clear();
        // A table of another shape is refused and not recorded.
        w->cmbName->setEditText(QStringLiteral("kv_bad"));
        w->btnCommitClick();
        QCOMPARE(answers.texts.size(), 1);
        QVERIFY2(answers.texts[0].startsWith(QStringLiteral("テーブルレイアウトが一致しません。")), qPrintable(answers.texts[0]));
        QCOMPARE(w->ReloadResult(), TfrmNameTable::L_ENM_RELOAD_RESULT::LAYOUT);
        QCOMPARE(ScriptNameTable(FDb->name()), QStringLiteral("public.kv_gone"));
        // The user's transaction is still usable after the failed read.
        QCOMPARE(FHost.Form->OpenSQL(QStringLiteral("SELECT 1"))->AsString(0), QStringLiteral("1"));
        FHost.Form->qryExec->Close();
        answers.clear();
        // Names missing: asked for, nothing run.
        w->cmbName->setEditText(QString());
        w->btnCommitClick();
        QCOMPARE(answers.texts, QStringList{QStringLiteral("名前を入力して下さい。")});
        answers.clear();
        w->cmbName->setEditText(QStringLiteral("kv_new"));
        w->cmbSchema->setEditText(QString());
        w->btnCommitClick();
        QCOMPARE(answers.texts, QStringList{QStringLiteral("スキーマ名を入力して下さい。")});
        answers.clear();
        // A missing table not made (No) is recorded all the same.
        w->cmbSchema->setEditText(QStringLiteral("public"));
        // No to the first question ends the matter: the question about the first data does not
        // follow. to_regclass gives NULL for a missing table where a cast to regclass would raise
        // an error.
        w->btnCommitClick();
        QCOMPARE(answers.texts, QStringList{QStringLiteral("テーブルが見つかりません。新規作成しますか？")});
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass('public.kv_new') IS NULL")), QStringLiteral("t"));
        QCOMPARE(ScriptNameTable(FDb->name()), QStringLiteral("public.kv_new"));
    });
}

void TestFNameTbl::schemaWithQuote()
{
    withWindow([&](TfrmNameTable *w) {
        w->cmbSchema->setEditText(QStringLiteral("o'k"));
        w->cmbName->setEditText(QStringLiteral("names"));
        KvDialogAnswers answers(IDYES);
        w->btnCommitClick();
        // The two questions are the ones for making the table and for filling it. The schema name
        // goes into the statements both as a quoted identifier and as a literal, where the single
        // quote must be doubled: 'o''k'.
        QCOMPARE(answers.texts.size(), 2);
        QCOMPARE(w->ReloadResult(), TfrmNameTable::L_ENM_RELOAD_RESULT::SELECT);
    });
    // The schema's two tables, nothing of the other schemas.
    QCOMPARE(rows(*FDb, QStringLiteral("\"o'k\".names")),
             (QStringList{QStringLiteral("o'k|names|TABLE|names.SQL"), QStringLiteral("o'k|q1|TABLE|q1.SQL")}));
    // The record keeps the name without doubling the single quote, since that belongs only to a
    // literal in a statement.
    QCOMPARE(ScriptNameTable(FDb->name()), QStringLiteral("o'k.names"));
}

void TestFNameTbl::scriptOutputTakesTheNames()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE public.kv_map (owner varchar(255), object_name varchar(255), object_type varchar(255),"
                                      " script_name varchar(255));"
                                      "INSERT INTO public.kv_map VALUES ('public', 't1', 'TABLE', 'tables/../T1 main.sql'),"
                                      " ('public', 'v1', 'VIEW', '../../escape.sql'), ('public', 's1', 'SEQUENCE', '.hidden')")),
             QString());
    QTemporaryDir temp;
    // The output folder lies one level inside the temporary one, and the search below starts at
    // the outer one. A file that climbed out by one level would be listed too, and one that
    // climbed further would be missing from the expected names.
    const QString out = temp.filePath(QStringLiteral("out"));
    bool editorOpened = false;
    TfrmNameTable::ExecHook() = [&](TfrmNameTable *w) {
        editorOpened = true;
        QCOMPARE(w->cmbName->currentText(), QStringLiteral("kv_map"));
        QVERIFY(w->fraData->qryData->Active());
    };
    // The options' button opens the editor on the table typed; OK takes it for this run.
    TfrmScriptOption::ExecHook() = [&](TfrmScriptOption *d) {
        // With these options off, each object gets a file of its own directly in the chosen
        // folder, so the file names come from the script-name table alone.
        d->txtDir->setText(out);
        d->chkOneScript->setChecked(false);
        d->chkDir->setChecked(false);
        d->chkGrant->setChecked(false);
        d->cmbNameTable->setEditText(QStringLiteral("public.kv_map"));
        QVERIFY(d->btnNameTable->isEnabled());
        // The click opens the editor while the options window is still in its own hook, so both
        // hooks must be set before ShowWindow(). The editor shows kv_map from the typed text, as
        // nothing in this test records it.
        d->btnNameTable->click();
        d->btnOkClick();
    };
    QString path, table;
    QVERIFY(TfrmScriptOption::ShowWindow(FHost.Form, path, table));
    QVERIFY(editorOpened);
    QCOMPARE(table, QStringLiteral("public.kv_map"));
    TkvScriptRun run{path, table, true};
    const QList<TkvObjectRef> refs{{otTable, QStringLiteral("public"), QStringLiteral("t1"), QString(), QString(), 0},
                                   {otView, QStringLiteral("public"), QStringLiteral("v1"), QString(), QString(), 0},
                                   {otSequence, QStringLiteral("public"), QStringLiteral("s1"), QString(), QString(), 0}};
    const TkvScriptResult r = KvOutputScripts(FHost.Form, refs, run);
    QVERIFY2(r.Failed.isEmpty(), qPrintable(r.Failed.join(QLatin1Char('\n'))));
    QStringList files;
    // QDir::Hidden is needed to notice a file that kept its leading dot; without it, .hidden would
    // be missing from the list without showing why.
    QDirIterator it(temp.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(temp.path()).relativeFilePath(it.next());
    files.sort();
    // The names of the table, cleaned: no folder parts, no hidden files, nothing outside.
    QCOMPARE(files, (QStringList{"out/____escape.sql", "out/_hidden", "out/tables..T1 main.sql"}));
    QString text;
    QVERIFY(KvReadTextFile(out + QStringLiteral("/tables..T1 main.sql"), text, GetTextEncoding()));
    QVERIFY2(text.startsWith(KvLinesText(KvScriptHeader()) + QStringLiteral("CREATE TABLE ")), qPrintable(text));
}

// A script-name table named "kv_tw" (quotes included) beside kv_tw, chosen from the list of the
// editor or of the script options, is the table the editor shows and the script output reads.
void TestFNameTbl::quotedTableBesideItsTwin_data()
{
    QTest::addColumn<bool>("editor");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("file");
    // The options' list offers the names as its text reads them.
    QTest::newRow("editor, \"kv_tw\"") << true << "\"kv_tw\"" << "quoted.sql";
    QTest::newRow("editor, kv_tw") << true << "kv_tw" << "plain.sql";
    // The options' list holds the whole name as one text that is parsed again, so a name with
    // quotes in it appears as an identifier: each inner quote doubled and one more pair around it.
    // The editor has a box of its own for the name and lists it plain.
    QTest::newRow("options, \"kv_tw\"") << false << "\"\"\"kv_tw\"\"\"" << "quoted.sql";
    QTest::newRow("options, kv_tw") << false << "kv_tw" << "plain.sql";
}

void TestFNameTbl::quotedTableBesideItsTwin()
{
    QFETCH(bool, editor);
    QFETCH(QString, chosen);
    QFETCH(QString, file);
    const QString shape = QStringLiteral("(owner varchar(255), object_name varchar(255), object_type varchar(255), script_name varchar(255))");
    // Runs once for each data row in the same database, so leftovers of a row that failed are
    // dropped first. Both tables hold the same object and differ only in the script name, so the
    // file written tells which table was read.
    QCOMPARE(FDb->exec(QStringLiteral("DROP TABLE IF EXISTS public.kv_tw, public.\"\"\"kv_tw\"\"\";"
                                      "CREATE TABLE public.kv_tw %1; CREATE TABLE public.\"\"\"kv_tw\"\"\" %1;"
                                      "INSERT INTO public.kv_tw VALUES ('public', 't1', 'TABLE', 'plain.sql');"
                                      "INSERT INTO public.\"\"\"kv_tw\"\"\" VALUES ('public', 't1', 'TABLE', 'quoted.sql')")
                           .arg(shape)),
             QString());
    QTemporaryDir temp;
    const QString out = temp.filePath(QStringLiteral("out"));
    QString path, table;
    if (editor) {
        withWindow([&](TfrmNameTable *w) {
            w->cmbSchema->setEditText(QStringLiteral("public"));
            // The lists are filled when they drop down. Nothing opens them on screen here, so the
            // handler is called by hand before the search. findText() compares the whole text, so
            // kv_tw does not find its quoted twin.
            w->cmbName->OnDropDown();
            const int at = w->cmbName->findText(chosen);
            QVERIFY(at >= 0);
            w->cmbName->setCurrentIndex(at);
            KvDialogAnswers answers(IDNO);
            w->btnCommitClick();
            QCOMPARE(answers.texts, QStringList());
            QCOMPARE(w->ReloadResult(), TfrmNameTable::L_ENM_RELOAD_RESULT::SELECT);
            TkvQuery *q = w->fraData->qryData;
            q->First();
            QCOMPARE(q->AsString(q->FieldIndex(QStringLiteral("script_name"))), file);
        });
        // The editor opened again shows the same table.
        withWindow([&](TfrmNameTable *w) {
            QCOMPARE(w->cmbSchema->currentText(), QStringLiteral("public"));
            QCOMPARE(w->cmbName->currentText(), chosen);
        });
        // The recorded name goes to the options window as its starting table, so the editor rows
        // check the whole way from the list through the record to the script output. The options
        // rows start with an empty table and choose it in the hook.
        table = ScriptNameTable(FDb->name());
    }
    TfrmScriptOption::ExecHook() = [&](TfrmScriptOption *d) {
        d->txtDir->setText(out);
        d->chkOneScript->setChecked(false);
        d->chkDir->setChecked(false);
        d->chkGrant->setChecked(false);
        if (!editor) {
            d->cmbNameTable->OnDropDown();
            const int at = d->cmbNameTable->findText(chosen);
            QVERIFY(at >= 0);
            d->cmbNameTable->setCurrentIndex(at);
        }
        KvDialogAnswers none;
        d->btnOkClick();
        QCOMPARE(none.texts, QStringList());
    };
    QVERIFY(TfrmScriptOption::ShowWindow(FHost.Form, path, table));
    TkvScriptRun run{path, table, true};
    const TkvScriptResult r = KvOutputScripts(FHost.Form, {{otTable, QStringLiteral("public"), QStringLiteral("t1"), QString(), QString(), 0}}, run);
    QVERIFY2(r.Failed.isEmpty(), qPrintable(r.Failed.join(QLatin1Char('\n'))));
    // plain.sql or quoted.sql exists only if the output read the table that was chosen. On a
    // failure the message shows the table name as the options window returned it.
    QVERIFY2(QFile::exists(out + QLatin1Char('/') + file), qPrintable(table));
    QCOMPARE(FDb->exec(QStringLiteral("DROP TABLE public.kv_tw, public.\"\"\"kv_tw\"\"\"")), QString());
}

void TestFNameTbl::screenshot()
{
    // Can be run again on the same database: an existing table is kept, and the key lets ON
    // CONFLICT pass over rows that are there already, so the count stays at 2.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS public.kv_shot (owner varchar(255), object_name varchar(255), object_type varchar(255),"
                                      " script_name varchar(255), PRIMARY KEY (owner, object_name, object_type));"
                                      "INSERT INTO public.kv_shot VALUES ('public', 't1', 'TABLE', 't1.SQL'), ('public', 'v1', 'VIEW', 'v1.SQL')"
                                      " ON CONFLICT DO NOTHING")),
             QString());
    SetScriptNameTable(FDb->name(), QStringLiteral("public.kv_shot"));
    withWindow([&](TfrmNameTable *w) {
        QCOMPARE(w->fraData->qryData->RecordCount(), 2);
        const QString dir = qEnvironmentVariable("KV_SHOT_DIR");
        // Without KV_SHOT_DIR the test still checks that the recorded table opens with its two
        // rows, but shows no window and writes no picture.
        if (!dir.isEmpty()) {
            w->show();
            w->resize(w->width(), 320);
            // grab() paints at once; the layouts the showing and the resize posted settle first.
            QCoreApplication::processEvents();
            QDir().mkpath(dir);
            QVERIFY(w->grab().save(dir + QStringLiteral("/nametable.png")));
        }
    });
}

KV_TEST_MAIN(TestFNameTbl)
#include "test_fnametbl.moc"
