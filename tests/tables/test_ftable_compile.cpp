// The table window's compile against the server: changes that ALTER can express keep the table,
// a change that needs the table made again keeps its rows and every dependent, and a failure at
// any statement of that script leaves everything exactly as it was and says so.
#include "fddlexec.h"
#include "fddlpreview.h"
#include "fmain.h"
#include "fobject.h"
#include "ftable.h"
#include "ftable_bulk.h"
#include "ftable_ddl.h"
#include "kvcomctrls.h"
#include "kvdb.h"
#include "kvdialogs_testutil.h"
#include "kvexec_testutil.h"
#include "kvgrid.h"
#include "kvmemo.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvdump_testutil.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Everything about tc.rc that a re-create must keep, independent of its oid and column order.
QString snapshot(const KvTestDatabase &Db)
{
    const QStringList parts{
        QStringLiteral("SELECT md5(string_agg(concat_ws('|', id, code, qty, seq, coalesce(note, '<null>')), ',' ORDER BY id)) FROM tc.rc"),
        QStringLiteral("SELECT string_agg(attname || ':' || format_type(atttypid, atttypmod) || ':' || attnotnull::text || ':' || attidentity::text || ':' "
                       "|| coalesce(pg_get_expr(d.adbin, d.adrelid), '') || ':' || coalesce(col_description(attrelid, attnum), '') || ':' "
                       "|| attstattarget::text || ':' || coalesce(attacl::text, ''), ',' ORDER BY attname) "
                       "FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
                       "WHERE attrelid = 'tc.rc'::regclass AND attnum > 0 AND NOT attisdropped"),
        QStringLiteral("SELECT string_agg(pg_get_indexdef(indexrelid), ',' ORDER BY pg_get_indexdef(indexrelid)) FROM pg_index WHERE indrelid = 'tc.rc'::regclass"),
        QStringLiteral("SELECT string_agg(conname || ' ' || pg_get_constraintdef(oid), ',' ORDER BY conname) FROM pg_constraint "
                       "WHERE conrelid = 'tc.rc'::regclass OR confrelid = 'tc.rc'::regclass"),
        QStringLiteral("SELECT string_agg(pg_get_triggerdef(oid), ',' ORDER BY tgname) FROM pg_trigger WHERE tgrelid = 'tc.rc'::regclass AND NOT tgisinternal"),
        QStringLiteral("SELECT relacl::text || relrowsecurity || relforcerowsecurity || pg_get_userbyid(relowner) || coalesce(obj_description(oid, 'pg_class'), '') "
                       "FROM pg_class WHERE oid = 'tc.rc'::regclass"),
        QStringLiteral("SELECT string_agg(policyname || cmd || roles::text || coalesce(qual, ''), ',') FROM pg_policies WHERE tablename = 'rc'"),
        QStringLiteral("SELECT nextval(pg_get_serial_sequence('tc.rc', 'id')) || '/' || nextval(pg_get_serial_sequence('tc.rc', 'seq'))"),
        QStringLiteral("SELECT count(*) FROM tc.rc_child"),
        QStringLiteral("SELECT count(*) FROM pg_class WHERE relnamespace = 'tc'::regnamespace AND relname LIKE 'rc\\_%' AND relkind = 'r'"),
    };
    QStringList out;
    for (const QString &sql : parts)
        out << Db.scalar(sql);
    // The sequences were moved on by the look: put them back.
    Db.exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('tc.rc', 'id'), nextval(pg_get_serial_sequence('tc.rc', 'id')) - 2); "
                           "SELECT setval(pg_get_serial_sequence('tc.rc', 'seq'), nextval(pg_get_serial_sequence('tc.rc', 'seq')) - 2)"));
    return out.join(QLatin1Char('\n'));
}

void swapRows(TkvStringGrid *g, int a, int b)
{
    for (int c = 0; c < 7; ++c) {
        const QString t = g->Cells(c, a);
        g->SetCells(c, a, g->Cells(c, b));
        g->SetCells(c, b, t);
    }
    const QVariant o = g->Objects(1, a);
    g->SetObjects(1, a, g->Objects(1, b));
    g->SetObjects(1, b, o);
}

// The questions (dialogs with a choice) asked while Answers lived.
QStringList questions(const KvDialogAnswers &Answers)
{
    QStringList asked;
    for (const TkvDialogRequest &r : Answers.requests)
        if ((r.Flags & 0x0f) != MB_OK)
            asked << r.Text;
    return asked;
}

int rowOf(TkvStringGrid *g, const QString &name)
{
    for (int r = 1; r < g->RowCount(); ++r)
        if (g->Cells(1, r) == name)
            return r;
    return -1;
}

} // namespace

// What the user does with a foreign table's window.
enum ForeignGesture { fgScript, fgComment, fgRecreate, fgDelete };
Q_DECLARE_METATYPE(ForeignGesture)

// The grid edits of the ALTER cases.
enum AlterCase { acRename, acWiden, acNotNull, acDefault, acAddColumn, acAddKeyColumn, acComment };
Q_DECLARE_METATYPE(AlterCase)

class TestFTableCompile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void alterKeepsTheTable_data();
    void alterKeepsTheTable();
    void recreateKeepsRowsAndDependents();
    void failureAtEachStatementChangesNothing();
    void whatCannotBeKeptIsNamedAndAsked();
    void recreateKeepsWhatTheDropTakesAlong_data();
    void recreateKeepsWhatTheDropTakesAlong();
    void recreateKeepsInheritingTables();
    void partitionsNeedAPartitionedSource();
    void tablePropertiesInScriptAndRecreate_data();
    void tablePropertiesInScriptAndRecreate();
    void foreignTableStaysForeign_data();
    void foreignTableStaysForeign();
    void typedTableStaysTyped_data();
    void typedTableStaysTyped();
    void newTable();
    void inputChecks_data();
    void inputChecks();

private:
    TfrmTable *open(const QString &name = QStringLiteral("rc"));
    QString oid() const { return FDb->scalar(QStringLiteral("SELECT 'tc.rc'::regclass::oid")); }
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
    QString FFixture;
};

void TestFTableCompile::initTestCase()
{
    KvSubInitialize();
    KvRegisterTableWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("ftcomp"));
    KV_REQUIRE_DB(*FDb);
    QFile f(KvTestSourceFile(QStringLiteral("fixtures/table_compile_fixture.sql")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    FFixture = QString::fromUtf8(f.readAll());
}

void TestFTableCompile::cleanupTestCase()
{
    FDb.reset();
    KvSubFinalize();
}

void TestFTableCompile::init()
{
    KvResetOptions();
    Option.ShowDDL = false; // no preview: the script runs as built
    IsToastObject = false;
    QCOMPARE(FDb->exec(FFixture), QString());
    FHost.Start(*FDb, QStringLiteral("tc"));
    QVERIFY(FHost.Form);
}

void TestFTableCompile::cleanup()
{
    TfrmDDLExec::CreateHook() = nullptr;
    FHost.Stop();
}

TfrmTable *TestFTableCompile::open(const QString &name)
{
    return FHost.Open<TfrmTable>(otTable, QStringLiteral("tc"), name);
}

void TestFTableCompile::alterKeepsTheTable_data()
{
    QTest::addColumn<AlterCase>("edit");
    QTest::addColumn<QString>("check"); // SQL that reads the change back
    QTest::addColumn<QString>("want");
    QTest::newRow("rename a column") << acRename << "SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_attribute WHERE attrelid = 'tc.rc'::regclass AND attnum > 0"
                                     << "id,code,qty,seq,remark";
    QTest::newRow("widen a type") << acWiden << "SELECT format_type(atttypid, atttypmod) FROM pg_attribute WHERE attrelid = 'tc.rc'::regclass AND attname = 'code'"
                                  << "character varying(40)";
    QTest::newRow("set NOT NULL") << acNotNull << "SELECT attnotnull::text FROM pg_attribute WHERE attrelid = 'tc.rc'::regclass AND attname = 'qty'" << "true";
    QTest::newRow("change a default") << acDefault << "SELECT pg_get_expr(adbin, adrelid) FROM pg_attrdef WHERE adrelid = 'tc.rc'::regclass AND adnum = 3" << "5";
    QTest::newRow("add a column at the end") << acAddColumn
                                             << "SELECT format_type(atttypid, atttypmod) || coalesce(col_description(attrelid, attnum), '') FROM pg_attribute WHERE attrelid = 'tc.rc'::regclass AND attname = 'extra'"
                                             << "numeric(8,2)追加";
    // The key names the new column: it can only be added after the column.
    QTest::newRow("key over an added column") << acAddKeyColumn
                                              << "SELECT pg_get_constraintdef(oid) FROM pg_constraint WHERE conrelid = 'tc.rc'::regclass AND contype = 'p'"
                                              << "PRIMARY KEY (id, extra)";
    QTest::newRow("table comment") << acComment << "SELECT obj_description('tc.rc'::regclass, 'pg_class')" << "新しい説明";
}

void TestFTableCompile::alterKeepsTheTable()
{
    QFETCH(AlterCase, edit);
    QFETCH(QString, check);
    QFETCH(QString, want);
    const QString before = oid();
    FDb->exec(QStringLiteral("ALTER TABLE tc.rc_child DROP CONSTRAINT rc_child_rc_id_fkey"));
    TfrmTable *w = open();
    QVERIFY(w);
    TkvStringGrid *g = w->grdColumn;
    const int spare = g->RowCount() - 1;
    switch (edit) {
    case acRename: g->SetCells(1, rowOf(g, QStringLiteral("note")), QStringLiteral("remark")); break;
    case acWiden: g->SetCells(3, rowOf(g, QStringLiteral("code")), QStringLiteral("40")); break;
    case acNotNull: g->SetCells(4, rowOf(g, QStringLiteral("qty")), QStringLiteral("1")); break;
    case acDefault: g->SetCells(5, rowOf(g, QStringLiteral("qty")), QStringLiteral("5")); break;
    case acAddKeyColumn:
        g->SetCells(0, spare, QStringLiteral("1"));
        g->SetCells(4, spare, QStringLiteral("1"));
        g->SetCells(5, spare, QStringLiteral("0"));
        [[fallthrough]];
    case acAddColumn:
        g->SetCells(1, spare, QStringLiteral("extra"));
        g->SetCells(2, spare, QStringLiteral("numeric"));
        g->SetCells(3, spare, QStringLiteral("8,2"));
        g->SetCells(6, spare, QStringLiteral("追加"));
        break;
    case acComment: w->txtComment->setText(QStringLiteral("新しい説明")); break;
    }
    w->SetModified(true);
    QVERIFY(!w->NeedsRecreate());
    KvDialogAnswers answers(IDYES);
    KvExecCloser closer;
    w->Compile(nullptr);
    QVERIFY2(!closer.Log.contains(QStringLiteral("《エラー》")), qPrintable(closer.Log));
    QCOMPARE(FDb->scalar(check), want);
    QCOMPARE(oid(), before);
    QVERIFY(!w->Modified());
    // The window shows the table as it now is.
    QCOMPARE(w->GridColumns(false), w->GridColumns(true));
}

void TestFTableCompile::recreateKeepsRowsAndDependents()
{
    const QString before = snapshot(*FDb);
    const QString oldOid = oid();
    Option.BackupData = true;
    TfrmTable *w = open();
    QVERIFY(w);
    // Moving a column up needs the table made again.
    swapRows(w->grdColumn, 2, 3);
    w->SetModified(true);
    QVERIFY(w->NeedsRecreate());
    if (qEnvironmentVariableIsSet("KV_SCREENSHOT_DIR"))
        w->grab().save(qEnvironmentVariable("KV_SCREENSHOT_DIR") + QStringLiteral("/table_define_changed.png"));
    KvDialogAnswers answers(IDYES);
    KvExecCloser closer;
    w->Compile(nullptr);
    QVERIFY2(!closer.Log.contains(QStringLiteral("《エラー》")), qPrintable(closer.Log));
    QVERIFY(oid() != oldOid);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_attribute WHERE attrelid = 'tc.rc'::regclass AND attnum > 0")),
             QStringLiteral("id,qty,code,seq,note"));
    QCOMPARE(snapshot(*FDb), before);
    QVERIFY(!w->Modified());
    // No question: nothing was going to be lost. The compile says how it ended.
    QCOMPARE(answers.texts, QStringList{QStringLiteral("コンパイルは正常に終了しました。")});
}

void TestFTableCompile::failureAtEachStatementChangesNothing()
{
    // A statement fails when a session counter reaches kv.fail: DDL through an event trigger,
    // rows through a trigger on the copy's target.
    QCOMPARE(FDb->exec(QStringLiteral(
                 "CREATE FUNCTION tc.kv_fail() RETURNS event_trigger LANGUAGE plpgsql AS $$ "
                 "DECLARE n int := coalesce(nullif(current_setting('kv.n', true), ''), '0')::int + 1; "
                 "BEGIN PERFORM set_config('kv.n', n::text, false); "
                 "IF n = coalesce(nullif(current_setting('kv.fail', true), ''), '0')::int THEN RAISE EXCEPTION 'injected failure %', n; END IF; END $$; "
                 "CREATE EVENT TRIGGER kv_fail ON ddl_command_end EXECUTE FUNCTION tc.kv_fail()")),
             QString());
    struct DropTrigger {
        KvTestDatabase *db;
        ~DropTrigger() { db->exec(QStringLiteral("DROP EVENT TRIGGER IF EXISTS kv_fail")); }
    } dropTrigger{FDb.get()};
    const QString before = snapshot(*FDb);
    const QString oldOid = oid();
    Option.BackupData = true;
    TfrmTable *w = open();
    QVERIFY(w);
    swapRows(w->grdColumn, 2, 3);
    w->SetModified(true);
    int failures = 0;
    for (int k = 1; k < 100; ++k) {
        FHost.Form->dbsMain->Exec(QStringLiteral("SELECT set_config('kv.n', '0', false), set_config('kv.fail', '%1', false)").arg(k));
        KvDialogAnswers answers(IDYES);
        KvExecCloser closer;
        w->Compile(nullptr);
        if (!closer.Log.contains(QStringLiteral("injected failure"))) {
            // Past the last statement: the change goes through.
            QVERIFY2(!closer.Log.contains(QStringLiteral("《エラー》")), qPrintable(closer.Log));
            break;
        }
        ++failures;
        // The user is told, the window keeps its edits, and the server has the table as before.
        QVERIFY(closer.Log.contains(QStringLiteral("《エラー》")));
        QVERIFY(answers.texts.contains(QStringLiteral("エラーが発生したため、全ての変更を取り消しました。")));
        QVERIFY(closer.Log.contains(QStringLiteral("エラーが発生したため、全ての変更を取り消しました。")));
        QVERIFY(w->Modified());
        QCOMPARE(oid(), oldOid);
        QCOMPARE(snapshot(*FDb), before);
    }
    // Every DDL statement of the script was made to fail once.
    QVERIFY(failures >= 10);
    QVERIFY(oid() != oldOid);
    FDb->exec(QStringLiteral("DROP EVENT TRIGGER kv_fail"));
    QCOMPARE(snapshot(*FDb), before);
}

void TestFTableCompile::whatCannotBeKeptIsNamedAndAsked()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE VIEW tc.rc_view AS SELECT id, code FROM tc.rc")), QString());
    const QString before = snapshot(*FDb);
    const QString oldOid = oid();
    Option.BackupData = true;
    TfrmTable *w = open();
    QVERIFY(w);
    swapRows(w->grdColumn, 2, 3);
    w->SetModified(true);
    KvDialogAnswers no(IDNO);
    KvExecCloser closer;
    w->Compile(nullptr);
    QCOMPARE(no.texts.size(), 1);
    QVERIFY2(no.texts.first().contains(QStringLiteral("view rc_view")), qPrintable(no.texts.first()));
    QCOMPARE(closer.Log, QString());
    QCOMPARE(oid(), oldOid);
    QCOMPARE(snapshot(*FDb), before);
    QVERIFY(w->Modified());
}

namespace {
// Loads a fixture file into Db; the error text, empty on success.
QString loadFixture(const KvTestDatabase &Db, const QString &File)
{
    QFile f(KvTestSourceFile(QStringLiteral("fixtures/") + File));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read ") + File;
    return Db.exec(QString::fromUtf8(f.readAll()));
}
} // namespace

void TestFTableCompile::recreateKeepsWhatTheDropTakesAlong_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("rows"); // SQL that reads every row of the table
    QTest::newRow("statistics, publication, rule, commented constraints, indexes and trigger")
        << "item" << "SELECT string_agg(concat_ws('|', id, code, qty, note), ',' ORDER BY id) FROM tr.item";
    QTest::newRow("partitioned table with two partitions holding rows")
        << "measure" << "SELECT string_agg(concat_ws('|', tableoid::regclass, at, city, v), ',' ORDER BY at) FROM tr.measure";
    QTest::newRow("identity and serial sequences with settings of their own, one owned under its own name")
        << "counter" << "SELECT string_agg(concat_ws('|', id, n, code, ticket), ',' ORDER BY id) FROM tr.counter";
}

void TestFTableCompile::recreateKeepsWhatTheDropTakesAlong()
{
    QFETCH(QString, table);
    QFETCH(QString, rows);
    QCOMPARE(loadFixture(*FDb, QStringLiteral("table_recreate_fixture.sql")), QString());
    const QString before = KvDumpSchema(*FDb, QStringLiteral("tr"), true);
    QVERIFY2(before.contains(QStringLiteral("CREATE TABLE tr.") + table), qPrintable(before));
    const QString rowsBefore = FDb->scalar(rows);
    const QString oldOid = FDb->scalar(QStringLiteral("SELECT 'tr.%1'::regclass::oid").arg(table));
    Option.BackupData = true;
    TfrmTable *w = FHost.Open<TfrmTable>(otTable, QStringLiteral("tr"), table);
    QVERIFY(w);
    // Moving a column needs the table made again.
    swapRows(w->grdColumn, 2, 3);
    w->SetModified(true);
    QVERIFY(w->NeedsRecreate());
    KvDialogAnswers answers(IDYES);
    KvExecCloser closer;
    w->Compile(nullptr);
    QVERIFY2(!closer.Log.contains(QStringLiteral("《エラー》")), qPrintable(closer.Log));
    // Nothing was going to be lost: no question was asked; the compile says how it ended.
    QCOMPARE(answers.texts, QStringList{QStringLiteral("コンパイルは正常に終了しました。")});
    QVERIFY(FDb->scalar(QStringLiteral("SELECT 'tr.%1'::regclass::oid").arg(table)) != oldOid);
    QCOMPARE(FDb->scalar(rows), rowsBefore);
    QCOMPARE(KvDumpSchema(*FDb, QStringLiteral("tr"), true).split(QLatin1Char('\n')), before.split(QLatin1Char('\n')));
    QVERIFY(!w->Modified());
}

void TestFTableCompile::recreateKeepsInheritingTables()
{
    struct Cleanup {
        KvTestDatabase *db;
        ~Cleanup() { db->exec(QStringLiteral("DROP SCHEMA IF EXISTS ti CASCADE")); }
    } cleanup{FDb.get()};
    QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA IF EXISTS ti CASCADE; CREATE SCHEMA ti;"
                                      "CREATE TABLE ti.base (id integer NOT NULL, note text, CONSTRAINT base_id_check CHECK (id > 0));"
                                      "CREATE TABLE ti.sub (extra integer) INHERITS (ti.base);"
                                      "INSERT INTO ti.base VALUES (1, 'b'); INSERT INTO ti.sub VALUES (2, 's', 3), (4, 't', 5)")),
             QString());
    Option.BackupData = true;
    TfrmTable *w = FHost.Open<TfrmTable>(otTable, QStringLiteral("ti"), QStringLiteral("base"));
    QVERIFY(w);
    // A column moved and another renamed: the table is made again.
    swapRows(w->grdColumn, 1, 2);
    w->grdColumn->SetCells(1, 1, QStringLiteral("remark"));
    w->SetModified(true);
    QVERIFY(w->NeedsRecreate());
    KvDialogAnswers answers(IDYES);
    KvExecCloser closer;
    w->Compile(nullptr);
    QVERIFY2(!closer.Log.contains(QStringLiteral("《エラー》")), qPrintable(closer.Log));
    // Nothing was going to be lost: no question was asked.
    QVERIFY2(questions(answers).isEmpty(), qPrintable(questions(answers).join(QLatin1Char('\n'))));
    QVERIFY(!w->Modified());
    // Each row where it was, the inheriting table's under the new column name.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(concat_ws('|', tableoid::regclass, id, remark), ',' ORDER BY id) FROM ti.base")),
             QStringLiteral("ti.base|1|b,ti.sub|2|s,ti.sub|4|t"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(concat_ws('|', id, remark, extra), ',' ORDER BY id) FROM ti.sub")),
             QStringLiteral("2|s|3,4|t|5"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_attribute WHERE attrelid = 'ti.base'::regclass "
                                        "AND attnum > 0 AND NOT attisdropped")),
             QStringLiteral("remark,id"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT inhparent::regclass::text FROM pg_inherits WHERE inhrelid = 'ti.sub'::regclass")),
             QStringLiteral("ti.base"));
}

void TestFTableCompile::partitionsNeedAPartitionedSource()
{
    QCOMPARE(loadFixture(*FDb, QStringLiteral("table_recreate_fixture.sql")), QString());
    const QString before = KvDumpSchema(*FDb, QStringLiteral("tr"));
    TfrmTable *w = FHost.Open<TfrmTable>(otTable, QStringLiteral("tr"), QStringLiteral("measure"));
    QVERIFY(w);
    w->pagObject->setCurrentWidget(w->tabSource);
    QString text = w->txtSource->text();
    QVERIFY2(text.contains(QStringLiteral("PARTITION BY RANGE (at)")), qPrintable(text));
    text.replace(QStringLiteral("PARTITION BY RANGE (at)"), QString());
    w->txtSource->setText(text);
    QVERIFY(w->Modified());
    KvDialogAnswers answers(IDYES);
    KvExecCloser closer;
    w->Compile(nullptr);
    // The partitions are named and nothing ran.
    QCOMPARE(answers.texts.size(), 1);
    QVERIFY2(answers.texts.first().contains(QStringLiteral("tr.measure_2024")) && answers.texts.first().contains(QStringLiteral("tr.measure_2025")),
             qPrintable(answers.texts.first()));
    QCOMPARE(closer.Log, QString());
    QCOMPARE(KvDumpSchema(*FDb, QStringLiteral("tr")), before);
    QVERIFY(w->Modified());
}

void TestFTableCompile::tablePropertiesInScriptAndRecreate_data()
{
    // Whether the window's source shows the storage clauses (the option "SQL文に領域情報を含める"):
    // the table made again keeps them all the same.
    QTest::addColumn<bool>("storageShown");
    QTest::newRow("storage in the source") << true;
    QTest::newRow("storage not in the source") << false;
}

void TestFTableCompile::tablePropertiesInScriptAndRecreate()
{
    QFETCH(bool, storageShown);
    // The index tablespace in a folder of its own.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString location = folder.path() + QStringLiteral("/space");
    QVERIFY(KvMakeTablespaceFolder(location));
    FDb->exec(QStringLiteral("DROP SCHEMA IF EXISTS tp CASCADE"));
    FDb->exec(QStringLiteral("DROP TABLESPACE IF EXISTS kv_props_space"));
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLESPACE kv_props_space LOCATION %1").arg(QuoteLiteral(location))), QString());
    auto empty = std::make_unique<KvTestDatabase>(QStringLiteral("ftcompe"));
    struct Cleanup {
        KvTestDatabase *db;
        std::unique_ptr<KvTestDatabase> &empty;
        ~Cleanup()
        {
            empty.reset();
            db->exec(QStringLiteral("DROP SCHEMA IF EXISTS tp CASCADE"));
            db->exec(QStringLiteral("DROP TABLESPACE IF EXISTS kv_props_space"));
        }
    } cleanupSpace{FDb.get(), empty};
    KV_REQUIRE_DB(*empty);
    QCOMPARE(loadFixture(*FDb, QStringLiteral("table_props_fixture.sql")), QString());
    const QString want = KvDumpSchema(*FDb, QStringLiteral("tp"));
    for (const QString &mark : {QStringLiteral("CREATE UNLOGGED TABLE"), QStringLiteral("toast_tuple_target='256'"),
                                QStringLiteral("SET default_tablespace = kv_props_space"), QStringLiteral("SET STORAGE EXTERNAL"),
                                QStringLiteral("SET STATISTICS 300"), QStringLiteral("COLLATE pg_catalog.\"C\""), QStringLiteral("NOT VALID"),
                                QStringLiteral("INHERITS (tp.stamp)")})
        QVERIFY2(want.contains(mark), qPrintable(mark + QLatin1Char('\n') + want));

    // The script, run into an empty database, makes the same table.
    ScriptOption.Owner = 0;
    const QStringList script = FHost.Form->ObjectScript(otTable, QStringLiteral("tp"), QStringLiteral("props"), QString(), QString(), 0, QString());
    QString sql;
    for (const QString &line : script)
        sql += (line.trimmed() == QLatin1String(";") ? QStringLiteral(";") : line) + QLatin1Char('\n');
    QCOMPARE(empty->exec(QStringLiteral("CREATE SCHEMA tp; CREATE TABLE tp.stamp (made date)")), QString());
    QCOMPARE(empty->exec(sql), QString());
    QCOMPARE(KvDumpSchema(*empty, QStringLiteral("tp")).split(QLatin1Char('\n')), want.split(QLatin1Char('\n')));

    // Made again by the window (a column moved), the table keeps all of it and its rows, the
    // row the check never saw included.
    const QString rows = QStringLiteral("SELECT string_agg(concat_ws('|', id, code, body, qty), ',' ORDER BY id) FROM tp.props");
    const QString rowsBefore = FDb->scalar(rows);
    Option.BackupData = true;
    Option.ShowStorageSource = storageShown;
    TfrmTable *w = FHost.Open<TfrmTable>(otTable, QStringLiteral("tp"), QStringLiteral("props"));
    QVERIFY(w);
    swapRows(w->grdColumn, 2, 3);
    w->SetModified(true);
    KvDialogAnswers answers(IDYES);
    KvExecCloser closer;
    w->Compile(nullptr);
    QVERIFY2(!closer.Log.contains(QStringLiteral("《エラー》")), qPrintable(closer.Log));
    QVERIFY(!w->Modified());
    QCOMPARE(FDb->scalar(rows), rowsBefore);
    QCOMPARE(KvDumpSchema(*FDb, QStringLiteral("tp"), true).split(QLatin1Char('\n')),
             KvDumpSchema(*empty, QStringLiteral("tp"), true).split(QLatin1Char('\n')));
    // A look at the source page of the table made again, when asked for (KV_SCREENSHOT_DIR).
    if (qEnvironmentVariableIsSet("KV_SCREENSHOT_DIR")) {
        w->resize(1100, 620);
        w->pagObject->setCurrentWidget(w->tabSource);
        QApplication::processEvents();
        w->grab().save(qEnvironmentVariable("KV_SCREENSHOT_DIR") + QStringLiteral("/table_properties_source.png"));
    }
}

void TestFTableCompile::foreignTableStaysForeign_data()
{
    QTest::addColumn<ForeignGesture>("gesture");
    QTest::newRow("its script makes it again") << fgScript;
    QTest::newRow("a new comment") << fgComment;
    QTest::newRow("made again with a column moved") << fgRecreate;
    QTest::newRow("deleted") << fgDelete;
}

void TestFTableCompile::foreignTableStaysForeign()
{
    QFETCH(ForeignGesture, gesture);
    struct Cleanup {
        KvTestDatabase *db;
        ~Cleanup() { db->exec(QStringLiteral("DROP SCHEMA IF EXISTS tf CASCADE; DROP SERVER IF EXISTS kv_tf_files CASCADE")); }
    } cleanup{FDb.get()};
    QCOMPARE(loadFixture(*FDb, QStringLiteral("foreign_table_fixture.sql")), QString());
    const QString before = KvDumpSchema(*FDb, QStringLiteral("tf"), true);
    QVERIFY2(before.contains(QStringLiteral("CREATE FOREIGN TABLE tf.feed")), qPrintable(before));
    TfrmTable *w = FHost.Open<TfrmTable>(otTable, QStringLiteral("tf"), QStringLiteral("feed"));
    QVERIFY(w);
    KvDialogAnswers answers(IDYES);
    KvExecCloser closer;
    switch (gesture) {
    case fgScript: {
        // Run into a database with the same server, it makes the same foreign table.
        auto empty = std::make_unique<KvTestDatabase>(QStringLiteral("ftcompf"));
        KV_REQUIRE_DB(*empty);
        ScriptOption.Owner = 0;
        QString sql;
        for (const QString &line : FHost.Form->ObjectScript(otTable, QStringLiteral("tf"), QStringLiteral("feed"), QString(), QString(), 0, QString()))
            sql += (line.trimmed() == QLatin1String(";") ? QStringLiteral(";") : line) + QLatin1Char('\n');
        QCOMPARE(empty->exec(QStringLiteral("CREATE EXTENSION file_fdw; CREATE SERVER kv_tf_files FOREIGN DATA WRAPPER file_fdw; "
                                            "CREATE SCHEMA tf; CREATE TABLE tf.base (id integer NOT NULL)")),
                 QString());
        QCOMPARE(empty->exec(sql), QString());
        // Privileges are not the table's own script.
        QCOMPARE(empty->exec(QStringLiteral("GRANT SELECT ON tf.feed TO PUBLIC")), QString());
        QCOMPARE(KvDumpSchema(*empty, QStringLiteral("tf"), true).split(QLatin1Char('\n')), before.split(QLatin1Char('\n')));
        return;
    }
    case fgComment:
        w->txtComment->setText(QStringLiteral("新しい取込"));
        w->SetModified(true);
        w->Compile(nullptr);
        QVERIFY2(!closer.Log.contains(QStringLiteral("《エラー》")), qPrintable(closer.Log));
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT obj_description('tf.feed'::regclass, 'pg_class')")), QStringLiteral("新しい取込"));
        QVERIFY(!w->Modified());
        return;
    case fgRecreate: {
        // Its rows never left the file: nothing is copied, nothing is said to be lost.
        Option.BackupData = true;
        swapRows(w->grdColumn, 2, 3);
        w->SetModified(true);
        QVERIFY(w->NeedsRecreate());
        w->Compile(nullptr);
        QVERIFY2(!closer.Log.contains(QStringLiteral("《エラー》")), qPrintable(closer.Log));
        QVERIFY2(questions(answers).isEmpty(), qPrintable(questions(answers).join(QLatin1Char('\n'))));
        QVERIFY(!w->Modified());
        QCOMPARE(KvDumpSchema(*FDb, QStringLiteral("tf"), true).split(QLatin1Char('\n')), before.split(QLatin1Char('\n')));
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relnamespace = 'tf'::regnamespace")), QStringLiteral("2"));
        return;
    }
    case fgDelete:
        QVERIFY(w->actDelete->isEnabled());
        w->actDelete->trigger();
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = 'feed' AND relnamespace = 'tf'::regnamespace")),
                 QStringLiteral("0"));
        QCOMPARE(answers.texts.last(), QStringLiteral("オブジェクトが削除されました。"));
        return;
    }
}

void TestFTableCompile::typedTableStaysTyped_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("bulk");
    QTest::newRow("with options, one by one") << "people" << false;
    QTest::newRow("with options, written with others") << "people" << true;
    QTest::newRow("nothing but the type, one by one") << "plain_people" << false;
    QTest::newRow("nothing but the type, written with others") << "plain_people" << true;
}

// The script of a typed table, run into an empty database that has the type, makes the same
// typed table (pg_dump of the schema is the same).
void TestFTableCompile::typedTableStaysTyped()
{
    QFETCH(QString, table);
    QFETCH(bool, bulk);
    struct Cleanup {
        KvTestDatabase *db;
        ~Cleanup() { db->exec(QStringLiteral("DROP SCHEMA IF EXISTS ty CASCADE")); }
    } cleanup{FDb.get()};
    QCOMPARE(loadFixture(*FDb, QStringLiteral("typed_table_fixture.sql")), QString());
    const QString other = table == QLatin1String("people") ? QStringLiteral("plain_people") : QStringLiteral("people");
    QCOMPARE(FDb->exec(QStringLiteral("DROP TABLE ty.%1").arg(other)), QString());
    const QString before = KvDumpSchema(*FDb, QStringLiteral("ty"), true);
    QVERIFY2(before.contains(QStringLiteral("CREATE TABLE ty.%1 OF ty.person").arg(table)), qPrintable(before));
    ScriptOption.Owner = 0;
    QStringList lines;
    if (bulk) {
        TkvObjectRequest r;
        r.ObjectType = otTable;
        r.Schema = QStringLiteral("ty");
        r.ObjectName = table;
        const QList<TkvBulkScript> scripts = KvTableBulkScripts(FHost.Form, {r});
        QCOMPARE(scripts.size(), 1);
        QVERIFY2(scripts[0].Error.isEmpty(), qPrintable(scripts[0].Error));
        lines = scripts[0].Lines;
    } else {
        lines = FHost.Form->ObjectScript(otTable, QStringLiteral("ty"), table, QString(), QString(), 0, QString());
    }
    QString sql;
    for (const QString &line : lines)
        sql += (line.trimmed() == QLatin1String(";") ? QStringLiteral(";") : line) + QLatin1Char('\n');
    QVERIFY2(sql.contains(QStringLiteral(" OF ty.person")), qPrintable(sql));
    auto empty = std::make_unique<KvTestDatabase>(QStringLiteral("ftcompty"));
    KV_REQUIRE_DB(*empty);
    QCOMPARE(empty->exec(QStringLiteral("CREATE SCHEMA ty; CREATE TYPE ty.person AS (id integer, \"Name\" text, note text, born date)")),
             QString());
    QCOMPARE(empty->exec(sql), QString());
    QCOMPARE(KvDumpSchema(*empty, QStringLiteral("ty"), true).split(QLatin1Char('\n')), before.split(QLatin1Char('\n')));
}

void TestFTableCompile::newTable()
{
    TfrmTable *w = open(QString());
    QVERIFY(w);
    QVERIFY(w->IsNew());
    w->cmbSchema->setCurrentText(QStringLiteral("tc"));
    w->txtName->setText(QStringLiteral("fresh"));
    TkvStringGrid *g = w->grdColumn;
    if (g->RowCount() < 4)
        g->SetRowCount(4);
    const QStringList a{QStringLiteral("1"), QStringLiteral("id"), QStringLiteral("integer"), QString(), QStringLiteral("1"), QString(), QStringLiteral("番号")};
    const QStringList b{QString(), QStringLiteral("名前"), QStringLiteral("character varying"), QStringLiteral("30"), QString(), QStringLiteral("'x'"), QString()};
    for (int c = 0; c < 7; ++c) {
        g->SetCells(c, 1, a[c]);
        g->SetCells(c, 2, b[c]);
    }
    w->SetModified(true);
    KvDialogAnswers answers(IDYES);
    KvExecCloser closer;
    w->Compile(nullptr);
    QVERIFY2(!closer.Log.contains(QStringLiteral("《エラー》")), qPrintable(closer.Log));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(attname || ' ' || format_type(atttypid, atttypmod), ',' ORDER BY attnum) "
                                        "FROM pg_attribute WHERE attrelid = 'tc.fresh'::regclass AND attnum > 0")),
             QStringLiteral("id integer,名前 character varying(30)"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT conname FROM pg_constraint WHERE conrelid = 'tc.fresh'::regclass AND contype = 'p'")),
             QStringLiteral("PK_fresh"));
    QVERIFY(!w->IsNew());
    QCOMPARE(w->ObjectName(), QStringLiteral("fresh"));
}

void TestFTableCompile::inputChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QStringList>("row"); // key, name, type, length, not null, default, comment
    QTest::addColumn<QString>("message");
    const QStringList good{QString(), QStringLiteral("a"), QStringLiteral("integer"), QString(), QString(), QString(), QString()};
    QTest::newRow("no name") << "" << "tc" << good << "名前を入力して下さい。";
    QTest::newRow("no schema") << "t" << "" << good << "スキーマ名を入力して下さい。";
    QTest::newRow("column without a name") << "t" << "tc" << QStringList{QString(), QString(), QStringLiteral("integer"), QString(), QString(), QString(), QString()}
                                           << "列の名前を指定して下さい。";
    QTest::newRow("column without a type") << "t" << "tc" << QStringList{QString(), QStringLiteral("a"), QString(), QString(), QString(), QString(), QString()}
                                           << "列の型を指定して下さい。";
    QTest::newRow("no column") << "t" << "tc" << QStringList(7, QString()) << "項目列を１つ以上指定して下さい。";
}

void TestFTableCompile::inputChecks()
{
    QFETCH(QString, name);
    QFETCH(QString, schema);
    QFETCH(QStringList, row);
    QFETCH(QString, message);
    TfrmTable *w = open(QString());
    QVERIFY(w);
    w->cmbSchema->setCurrentText(schema);
    w->txtName->setText(name);
    for (int c = 0; c < 7; ++c)
        w->grdColumn->SetCells(c, 1, row[c]);
    w->SetModified(true);
    KvDialogAnswers answers(IDYES);
    w->Compile(nullptr);
    QCOMPARE(answers.texts, QStringList{message});
    QVERIFY(w->IsNew());
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = 't' AND relnamespace = 'tc'::regnamespace")), QStringLiteral("0"));
}

KV_TEST_MAIN(TestFTableCompile)
#include "test_ftable_compile.moc"
