// Tables, indexes, constraints, triggers and rules whose names are complete quoted identifiers
// ("t", quotes included) beside their twins without quotes (t), in their definition windows and
// in script output: a window opened on the one compiles unchanged without touching the server's
// objects and deletes exactly it; the scripts of every such object of both schemas, by the
// per-object writers as the list's script output runs them and by the bulk writers, make the
// schemas again in an empty database as pg_dump shows them. Expressions of constraints, indexes
// and triggers in script output name the logon schema's routines with their schema.
#include "fdefine.h"
#include "fmain.h"
#include "fobject.h"
#include "fobjectcmd.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvdialogs_testutil.h"
#include "kvdump_testutil.h"
#include "kvexec_testutil.h"
#include "kvsub_files.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvstdctl.h"
#include "kvsub_types.h"
#include "kvtbs_testutil.h"
#include "kvtest.h"
#include "kvtwins_testutil.h"
#include "kvwindowhost_testutil.h"
#include "rstorage.h"



#include <QTemporaryDir>

namespace {

// What the fixture holds beside the tables and their objects, dropped where the schemas are
// compared: the comparison is of the table family alone (the trigger functions stay).
const char *const kOtherKinds =
    "DROP VIEW tw.v, tw.\"\"\"v\"\"\"; DROP MATERIALIZED VIEW tw.mv, tw.\"\"\"mv\"\"\"; DROP SEQUENCE tw.s, tw.\"\"\"s\"\"\";"
    "DROP AGGREGATE tw.agg(integer), tw.\"\"\"agg\"\"\"(integer);"
    "DROP FUNCTION tw.sfunc(integer, integer), tw.f(integer), tw.\"\"\"f\"\"\"(integer), tw.g(tw.\"\"\"ty\"\"\"), tw.g(tw.ty);"
    "DROP PROCEDURE tw.p(integer), tw.\"\"\"p\"\"\"(integer); DROP TYPE tw.ty, tw.\"\"\"ty\"\"\", tw.en, tw.\"\"\"en\"\"\";"
    "DROP VIEW \"\"\"tw\"\"\".v; DROP SEQUENCE \"\"\"tw\"\"\".s; DROP FUNCTION \"\"\"tw\"\"\".f(integer);"
    "DROP TYPE \"\"\"tw\"\"\".en;";

// The empty database the scripts run into: the two schemas and the trigger functions.
const char *const kEmptySchemas =
    "CREATE SCHEMA tw; CREATE SCHEMA \"\"\"tw\"\"\";"
    "CREATE FUNCTION tw.trgf() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END';"
    "CREATE FUNCTION tw.\"\"\"trgf\"\"\"() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END';";

// The table-family objects of both schemas in the order their scripts can run: tables (the one a
// foreign key refers to first), then indexes that back no constraint, triggers and rules.
QList<TkvObjectRef> familyObjects(const KvTestDatabase &Db)
{
    const QString rows = Db.scalar(QStringLiteral(
        "SELECT string_agg(k || E'\\x02' || s || E'\\x02' || n || E'\\x02' || t, E'\\x01' ORDER BY o, s, t, n) FROM ("
        " SELECT 1 AS o, 45 AS k, N.nspname AS s, C.relname AS n, '' AS t FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace"
        "  WHERE N.nspname IN ('tw', '\"tw\"') AND C.relkind = 'r' AND NOT EXISTS (SELECT 1 FROM pg_constraint F"
        "  WHERE F.conrelid = C.oid AND F.contype = 'f')"
        " UNION ALL SELECT 2, 45, N.nspname, C.relname, '' FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace"
        "  WHERE N.nspname IN ('tw', '\"tw\"') AND C.relkind = 'r' AND EXISTS (SELECT 1 FROM pg_constraint F"
        "  WHERE F.conrelid = C.oid AND F.contype = 'f')"
        " UNION ALL SELECT 3, 46, N.nspname, X.relname, '' FROM pg_index I JOIN pg_class X ON X.oid = I.indexrelid"
        "  JOIN pg_class C ON C.oid = I.indrelid JOIN pg_namespace N ON N.oid = X.relnamespace"
        "  WHERE N.nspname IN ('tw', '\"tw\"') AND C.relkind = 'r'"
        "  AND NOT EXISTS (SELECT 1 FROM pg_constraint K WHERE K.conindid = I.indexrelid AND K.contype IN ('p', 'u', 'x'))"
        " UNION ALL SELECT 4, 57, N.nspname, G.tgname, C.relname FROM pg_trigger G JOIN pg_class C ON C.oid = G.tgrelid"
        "  JOIN pg_namespace N ON N.oid = C.relnamespace WHERE N.nspname IN ('tw', '\"tw\"') AND NOT G.tgisinternal"
        " UNION ALL SELECT 5, 127, N.nspname, R.rulename, C.relname FROM pg_rewrite R JOIN pg_class C ON C.oid = R.ev_class"
        "  JOIN pg_namespace N ON N.oid = C.relnamespace WHERE N.nspname IN ('tw', '\"tw\"') AND R.rulename <> '_RETURN') x"));
    QList<TkvObjectRef> list;
    for (const QString &row : rows.split(QChar(1), Qt::SkipEmptyParts)) {
        const QStringList f = row.split(QChar(2));
        list << TkvObjectRef{f[0].toInt(), f[1], f[2], f[3], QString(), 0};
    }
    return list;
}

} // namespace

class TestTableTwins : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void windowCompilesUnchanged_data() { KvTwinRows(kvtWindow); }
    void windowCompilesUnchanged();
    void windowDeletesTheChosen_data() { KvTwinRows(kvtWindow); }
    void windowDeletesTheChosen();
    void newObjectTakesTheNameAsTyped();
    void tablespaceMoveReachesTheChosen();
    void scriptOutputMakesTheSchemasAgain();
    void bulkScriptsMakeTheSchemasAgain();
    void expressionsNameTheLogonSchema_data();
    void expressionsNameTheLogonSchema();
    void expressionsWithoutSchemasFollowTheSession_data() { expressionsNameTheLogonSchema_data(); }
    void expressionsWithoutSchemasFollowTheSession();

private:
    // Opens the row's object in its definition window.
    TkvDefineForm *open(int Kind, const QString &Schema, const QString &Table, const QString &Name);
    // Runs Script into an empty database and compares both schemas with this one's as pg_dump
    // shows them.
    void compareSchemas(const QString &Script);

    std::unique_ptr<KvTestDatabase> FTemplate; // the fixture every test's FDb is a copy of
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
    std::unique_ptr<KvExecCloser> FCloser;
    KvTwinWatch FTwin;
    KvTestTablespaces FTbs{QStringLiteral("kvtbltw")};
    QStringList FQuotedTablespaces; // the quoted twins of FTbs's tablespaces
};

void TestTableTwins::initTestCase()
{
    KvSubInitialize();
    KvRegisterTwinWindows();
    // The fixture every test copies.
    QString error;
    FTemplate = KvTwinDatabase(QStringLiteral("tbltwins_template"), &error);
    QCOMPARE(error, QString());
}

void TestTableTwins::cleanupTestCase()
{
    {
        KvTestDatabase admin(QStringLiteral("kvtbltwdrop"));
        if (admin.ok())
            for (const QString &t : std::as_const(FQuotedTablespaces))
                admin.exec(QStringLiteral("DROP TABLESPACE IF EXISTS %1").arg(KvTbsIdent(t)));
    }
    FTbs.DropAll({});
    FTemplate.reset();
    KvSubFinalize();
}

void TestTableTwins::init()
{
    KvResetOptions();
    QVERIFY(FTemplate);
    QString error;
    FDb = KvTwinCopy(*FTemplate, QStringLiteral("tbltwins"), &error);
    QCOMPARE(error, QString());
    FHost.Start(*FDb, QStringLiteral("tw"));
    QVERIFY(FHost.Form);
    Option.ShowDDL = false;
    Option.CloseDDL = true;
    FCloser = std::make_unique<KvExecCloser>();
}

void TestTableTwins::cleanup()
{
    FCloser.reset();
    FHost.Stop();
    FDb.reset();
}

TkvDefineForm *TestTableTwins::open(int Kind, const QString &Schema, const QString &Table, const QString &Name)
{
    return FHost.Open<TkvDefineForm>(Kind, Schema, Name, omDefine, 0, Table);
}

void TestTableTwins::windowCompilesUnchanged()
{
    QFETCH(int, kind);
    QFETCH(QString, schema);
    QFETCH(QString, table);
    QFETCH(QString, name);
    QVERIFY(FTwin.Keep(*FDb));
    const quint32 oid = KvTwinOid(*FDb, kind, schema, table, name);
    QVERIFY(oid != 0);
    const QString def = KvTwinDef(*FDb, kind, oid);
    TkvDefineForm *w = open(kind, schema, table, name);
    QVERIFY(w);
    QCOMPARE(w->Schema(), schema);
    QCOMPARE(w->ObjectName(), name);
    KvDialogAnswers yes(IDYES);
    w->Compile(w->actCompile);
    const QString said = yes.texts.join(QLatin1Char('\n')) + FCloser->Log;
    // Either nothing to do, or the object made again as it was (a constraint, trigger or rule is
    // dropped and made again): under its name, with its definition; the twin never touched.
    for (const QString &text : yes.texts)
        QVERIFY2(text == TkvDefineForm::NoChangeText() || text == QStringLiteral("コンパイルは正常に終了しました。"), qPrintable(said));
    QVERIFY(!w->Modified());
    const quint32 now = KvTwinOid(*FDb, kind, schema, table, name);
    QVERIFY2(now != 0, qPrintable(said));
    if (yes.shown(TkvDefineForm::NoChangeText()))
        QCOMPARE(now, oid);
    QCOMPARE(KvTwinDef(*FDb, kind, now), def);
    QCOMPARE(FTwin.Changed(), QString());
}

void TestTableTwins::windowDeletesTheChosen()
{
    QFETCH(int, kind);
    QFETCH(QString, schema);
    QFETCH(QString, table);
    QFETCH(QString, name);
    QVERIFY(FTwin.Keep(*FDb));
    TkvDefineForm *w = open(kind, schema, table, name);
    QVERIFY(w);
    KvDialogAnswers yes(IDYES);
    // What depends on a table (a view, another table's foreign key) goes with it.
    yes.tick = QStringList{QStringLiteral("CASCADE オプション")};
    QVERIFY2(w->DeleteObject(), qPrintable(yes.texts.join(QLatin1Char('\n'))));
    QCOMPARE(yes.last(), QStringLiteral("オブジェクトが削除されました。"));
    QCOMPARE(KvTwinOid(*FDb, kind, schema, table, name), 0u);
    QCOMPARE(FTwin.Changed(), QString());
}

// A new rule on the table "t" (as the table box names it) under a name typed in quotes: the rule
// is made on that table under the name the server gives it, and the window goes on showing it.
void TestTableTwins::newObjectTakesTheNameAsTyped()
{
    auto *w = FHost.Open<TfrmRule>(otRule, QStringLiteral("tw"), QString());
    QVERIFY(w);
    QVERIFY(w->IsNew());
    w->cmbTable->setCurrentText(QStringLiteral("\"t\""));
    w->txtName->setText(QStringLiteral("\"Typed\""));
    w->rdoInstead->click();
    KvDialogAnswers shown;
    w->Compile(w->actCompile);
    QVERIFY2(shown.texts == QStringList{QStringLiteral("コンパイルは正常に終了しました。")}, qPrintable(shown.texts.join(QLatin1Char('\n'))));
    QVERIFY(KvTwinOid(*FDb, otRule, QStringLiteral("tw"), QStringLiteral("\"t\""), QStringLiteral("Typed")) != 0);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_rewrite WHERE rulename LIKE '%Typed%'")), QStringLiteral("1"));
    QVERIFY(!w->IsNew());
    QCOMPARE(w->ObjectName(), QStringLiteral("Typed"));
    QCOMPARE(w->TableName(), QStringLiteral("\"t\""));
}

// The storage page's tablespace box lists the catalogue's tablespaces: the one chosen there, named
// "x" (quotes included) beside x, is where the table moves.
void TestTableTwins::tablespaceMoveReachesTheChosen()
{
    QVERIFY(FTbs.ok());
    const QString plain = FTbs.Name(QStringLiteral("ts")), quoted = KvTbsIdent(plain);
    FQuotedTablespaces << quoted;
    QVERIFY(FTbs.Make(*FDb, plain));
    QVERIFY(FTbs.Make(*FDb, quoted));
    const QString where = QStringLiteral("SELECT coalesce((SELECT T.spcname FROM pg_class C JOIN pg_tablespace T ON T.oid = "
                                         "C.reltablespace WHERE C.oid = 'tw.t'::regclass), '<default>')");
    QCOMPARE(FDb->scalar(where), QStringLiteral("<default>"));
    auto *w = qobject_cast<TfrmTable *>(open(otTable, QStringLiteral("tw"), QString(), QStringLiteral("t")));
    QVERIFY(w);
    TkvComboBox *box = w->Storage()->cmbTBS;
    QVERIFY(box->OnDropDown);
    box->OnDropDown();
    QVERIFY2(box->findText(quoted) >= 0, qPrintable(quoted));
    box->setCurrentIndex(box->findText(quoted));
    KvDialogAnswers yes(IDYES);
    w->Compile(w->actCompile);
    QVERIFY2(!w->Modified(), qPrintable(yes.texts.join(u'\n') + FCloser->Log));
    QCOMPARE(FDb->scalar(where), quoted);
}

void TestTableTwins::compareSchemas(const QString &Script)
{
    QCOMPARE(FDb->exec(QString::fromUtf8(kOtherKinds)), QString());
    KvTestDatabase empty(QStringLiteral("tbltwins_made"));
    KV_REQUIRE_DB(empty);
    QCOMPARE(empty.exec(QString::fromUtf8(kEmptySchemas)), QString());
    QCOMPARE(empty.exec(Script), QString());
    // pg_dump reads a quote inside a quoted pattern doubled, as SQL does.
    for (const QString &pattern : {QStringLiteral("tw"), QStringLiteral("\"\"\"tw\"\"\"")}) {
        const QString made = KvDumpSchema(empty, pattern), original = KvDumpSchema(*FDb, pattern);
        QVERIFY2(original.contains(QStringLiteral("CREATE TABLE")), qPrintable(original));
        QCOMPARE(made, original);
    }
}

void TestTableTwins::scriptOutputMakesTheSchemasAgain()
{
    const QList<TkvObjectRef> objects = familyObjects(*FDb);
    QCOMPARE(objects.size(), 12); // four tables, three indexes, three triggers, two rules
    // The list's script output into one file, every name with its schema.
    ScriptOption.OneScript = true;
    ScriptOption.Owner = 0;
    ScriptOption.Index = false; // the indexes are objects of the selection
    ScriptOption.Grant = false;
    ScriptOption.Insert = false;
    QTemporaryDir dir;
    TkvScriptRun run;
    run.Path = dir.filePath(QStringLiteral("schemas.sql"));
    const TkvScriptResult result = KvOutputScripts(FHost.Form, objects, run);
    QVERIFY2(result.Failed.isEmpty(), qPrintable(result.Failed.join(QLatin1Char('\n'))));
    QCOMPARE(result.Written, objects.size());
    QString script;
    QVERIFY(KvReadTextFile(run.Path, script, GetTextEncoding()));
    compareSchemas(script);
}

void TestTableTwins::bulkScriptsMakeTheSchemasAgain()
{
    const QList<TkvObjectRef> objects = familyObjects(*FDb);
    ScriptOption.Owner = 0;
    ScriptOption.Index = false;
    // Each kind's objects at once, in the order of the list: every object's lines are those of
    // the per-object writer.
    QStringList script;
    for (int kind : {otTable, otIndex, otTrigger, otRule}) {
        QList<TkvObjectRequest> requests;
        for (const TkvObjectRef &r : objects) {
            if (r.Kind != kind)
                continue;
            TkvObjectRequest q;
            q.ObjectType = kind;
            q.Schema = r.Schema;
            q.ObjectName = r.Name;
            q.TableName = r.Table;
            requests << q;
        }
        QVERIFY(!requests.isEmpty());
        const QList<TkvBulkScript> bulk = KvBulkScriptWriter(kind)(FHost.Form, requests);
        QCOMPARE(bulk.size(), requests.size());
        for (qsizetype i = 0; i < bulk.size(); ++i) {
            QVERIFY2(bulk[i].Error.isEmpty(), qPrintable(bulk[i].Error));
            QCOMPARE(bulk[i].Lines, KvScriptWriter(kind)(FHost.Form, requests[i]));
            script << bulk[i].Lines;
        }
    }
    compareSchemas(script.join(QLatin1Char('\n')));
}

void TestTableTwins::expressionsNameTheLogonSchema_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("create");
    QTest::addColumn<QString>("drop");
    QTest::addColumn<QString>("definition"); // the object as the server writes it
    QTest::addColumn<bool>("bulk");         // through the kind's bulk writer
    const QString constraintDef = QStringLiteral("SELECT pg_get_constraintdef(oid) FROM pg_constraint WHERE conname = 'kv_pos'");
    const QString indexDef = QStringLiteral("SELECT pg_get_indexdef('tw.kv_pos_ix'::regclass)");
    const QString triggerDef = QStringLiteral("SELECT pg_get_triggerdef(oid) FROM pg_trigger WHERE tgname = 'kv_pos_tg'");
    for (bool bulk : {false, true}) {
        const char *how = bulk ? ", many at once" : "";
        if (!bulk)
            QTest::newRow("check constraint") << int(otConstraint) << "kv_pos" << "kv_logon"
                << "ALTER TABLE tw.kv_logon ADD CONSTRAINT kv_pos CHECK (tw.kv_positive(a))"
                << "ALTER TABLE tw.kv_logon DROP CONSTRAINT kv_pos" << constraintDef << false;
        QTest::newRow(qPrintable(QStringLiteral("expression index") + QLatin1String(how)))
            << int(otIndex) << "kv_pos_ix" << ""
            << "CREATE INDEX kv_pos_ix ON tw.kv_logon (tw.kv_positive(a))" << "DROP INDEX tw.kv_pos_ix" << indexDef << bulk;
        QTest::newRow(qPrintable(QStringLiteral("trigger condition") + QLatin1String(how)))
            << int(otTrigger) << "kv_pos_tg" << "kv_logon"
            << "CREATE TRIGGER kv_pos_tg BEFORE UPDATE ON tw.kv_logon FOR EACH ROW WHEN (tw.kv_positive(new.a)) "
               "EXECUTE FUNCTION tw.trgf()"
            << "DROP TRIGGER kv_pos_tg ON tw.kv_logon" << triggerDef << bulk;
    }
}

void TestTableTwins::expressionsNameTheLogonSchema()
{
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(QString, table);
    QFETCH(QString, create);
    QFETCH(QString, drop);
    QFETCH(QString, definition);
    QFETCH(bool, bulk);
    // The connection window's session has the logon schema tw as its search path, where the
    // server may leave the schema of tw.kv_positive out of what it writes.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE FUNCTION tw.kv_positive(integer) RETURNS boolean LANGUAGE sql IMMUTABLE "
                                      "AS 'SELECT $1 > 0'; CREATE TABLE tw.kv_logon (a integer); ") +
                       create),
             QString());
    const QString before = FDb->scalar(definition);
    QVERIFY(before.contains(QStringLiteral("tw.kv_positive(")));
    ScriptOption.Owner = 0;
    QStringList script;
    if (bulk) {
        TkvObjectRequest r;
        r.ObjectType = kind;
        r.Schema = QStringLiteral("tw");
        r.ObjectName = name;
        r.TableName = table;
        const QList<TkvBulkScript> made = KvBulkScriptWriter(kind)(FHost.Form, {r});
        QCOMPARE(made.size(), 1);
        QVERIFY2(made[0].Error.isEmpty(), qPrintable(made[0].Error));
        script = made[0].Lines;
    } else {
        script = FHost.Form->ObjectScript(kind, QStringLiteral("tw"), name, QString(), QString(), 0, table);
    }
    // Run where tw is not on the search path (as in another database), the script makes the
    // object again over the same routine.
    QCOMPARE(FDb->exec(drop), QString());
    QVERIFY(!FDb->scalar(QStringLiteral("SHOW search_path")).contains(QStringLiteral("tw")));
    QVERIFY2(FDb->exec(script.join(QLatin1Char('\n'))).isEmpty(), qPrintable(script.join(QLatin1Char('\n'))));
    QCOMPARE(FDb->scalar(definition), before);
    // The window's session keeps its own search path.
    TkvQuery *path = FHost.Form->OpenSQL(QStringLiteral("SHOW search_path"));
    const QString session = path->AsString(0);
    path->Close();
    QCOMPARE(session, QStringLiteral("tw"));
}

// A script that writes no schema names is meant for whichever schema the running session finds
// first: run with another schema first on the search path, the object is made there over that
// schema's routine, not the logon schema's.
void TestTableTwins::expressionsWithoutSchemasFollowTheSession()
{
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(QString, table);
    QFETCH(QString, create);
    QFETCH(bool, bulk);
    const QString twin = QStringLiteral("CREATE FUNCTION %1.kv_positive(integer) RETURNS boolean LANGUAGE sql IMMUTABLE "
                                        "AS 'SELECT $1 > 0'; CREATE TABLE %1.kv_logon (a integer); ");
    QCOMPARE(FDb->exec(twin.arg(QStringLiteral("tw")) + create), QString());
    // A trigger's function of the written schema is named bare too: the schema the script runs in
    // holds one of its own.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE SCHEMA tw2; CREATE FUNCTION tw2.trgf() RETURNS trigger LANGUAGE plpgsql "
                                      "AS 'BEGIN RETURN NEW; END'; ") +
                       twin.arg(QStringLiteral("tw2"))),
             QString());
    ScriptOption.Owner = 2;
    QStringList script;
    if (bulk) {
        TkvObjectRequest r;
        r.ObjectType = kind;
        r.Schema = QStringLiteral("tw");
        r.ObjectName = name;
        r.TableName = table;
        const QList<TkvBulkScript> made = KvBulkScriptWriter(kind)(FHost.Form, {r});
        QCOMPARE(made.size(), 1);
        QVERIFY2(made[0].Error.isEmpty(), qPrintable(made[0].Error));
        script = made[0].Lines;
    } else {
        script = FHost.Form->ObjectScript(kind, QStringLiteral("tw"), name, QString(), QString(), 0, table);
    }
    const QString uses = QStringLiteral("SELECT count(*) FROM pg_depend WHERE refclassid = 'pg_proc'::regclass "
                                        "AND refobjid = '%1.kv_positive(integer)'::regprocedure");
    QCOMPARE(FDb->scalar(uses.arg(QStringLiteral("tw2"))), QStringLiteral("0"));
    QVERIFY2(FDb->exec(QStringLiteral("SET search_path = tw2;\n") + script.join(QLatin1Char('\n')) +
                       QStringLiteral("\nRESET search_path;"))
                 .isEmpty(),
             qPrintable(script.join(QLatin1Char('\n'))));
    QCOMPARE(FDb->scalar(uses.arg(QStringLiteral("tw2"))), QStringLiteral("1"));
    QCOMPARE(FDb->scalar(uses.arg(QStringLiteral("tw"))), QStringLiteral("1"));
}

KV_TEST_MAIN(TestTableTwins)
#include "test_table_twins.moc"
