// The table window's compile against the server: changes that ALTER can express keep the table,
// a change that needs the table made again keeps its rows and every dependent, and a failure at
// any statement of that script leaves everything exactly as it was and says so.
#include "fddlexec.h"
#include "fddlpreview.h"
#include "fmain.h"
#include "fmview.h"
#include "fobject.h"
#include "ftable.h"
#include "ftable_bulk.h"
#include "ftable_ddl.h"
#include "fview.h"
#include "kvcomctrls.h"
#include "kvdb.h"
#include "kvdialogs_testutil.h"
#include "kvexec_testutil.h"
#include "kvgrid.h"
#include "kvgrid_testutil.h"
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
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Everything about tc.rc that a re-create must keep, independent of its oid and column order.
QString snapshot(const KvTestDatabase &Db)
{
    // Every query folds its answer into one value, with the aggregates ordered by name or by id. A
    // column that moved, or an index made in another order, therefore reads the same before and
    // after. Neither attnum nor an oid appears in the text. The last query counts the ordinary
    // tables named rc_ and something more: rc_child is in that count from the start, so a helper
    // table left behind in the schema would raise it.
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
        QStringLiteral("SELECT string_agg(policyname || cmd || roles::text || coalesce(qual, ''), ',' ORDER BY policyname) FROM pg_policies WHERE tablename = 'rc'"),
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

// Exchanges two grid rows the way a column move would: the seven cell texts and also the value
// attached to the name cell. Were that value left behind, it would belong to the other column
// afterwards. Rows count from 1 below the header, so 2 and 3 turn id,code,qty into id,qty,code.
// The window is not marked as changed here; callers do that with SetModified.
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

} // namespace

// What the user does with a foreign table's window.
enum ForeignGesture { fgScript, fgComment, fgRecreate, fgDelete };
// QTest::addColumn and QFETCH carry their values through Qt's meta-type system, and this declares
// the enum to it. The macro specialises a Qt template, so it has to stand outside the unnamed
// namespace above.
Q_DECLARE_METATYPE(ForeignGesture)

// How the table under a chain of views is made again: a column deleted, moved, renamed and moved
// (with a new column under its old name), two columns' names swapped and a column moved, the source page compiled, or a column moved while
// one statement that makes a view's part again fails.
enum ChainGesture { cgDelete, cgMove, cgRenameMove, cgSwapNames, cgSource, cgFailure };
Q_DECLARE_METATYPE(ChainGesture)

// The grid edits of the ALTER cases.
enum AlterCase { acRename, acWiden, acNotNull, acDefault, acAddColumn, acAddKeyColumn, acComment };
Q_DECLARE_METATYPE(AlterCase)

class TestFTableCompile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test finds these four by name: initTestCase and cleanupTestCase run once around the whole
    // class, init and cleanup around each test function and, for a test with data, around each of
    // its rows. A row therefore starts from a fresh fixture and does not see what the row before
    // it did.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // A slot whose name ends in _data fills the table for the slot of the same name without the
    // ending. Renaming one of a pair without the other would break the link, and QFETCH would find
    // no data.
    void alterKeepsTheTable_data();
    void alterKeepsTheTable();
    void recreateKeepsRowsAndDependents();
    void failureAtEachStatementChangesNothing();
    void whatCannotBeKeptIsNamedAndAsked();
    void recreateKeepsWhatTheDropTakesAlong_data();
    void recreateKeepsWhatTheDropTakesAlong();
    void recreateKeepsInheritingTables();
    void rebuildKeepsTheViewsOnIt_data();
    void rebuildKeepsTheViewsOnIt();
    void viewsOnARemovedColumnAreNamed_data();
    void viewsOnARemovedColumnAreNamed();
    void childAndPartitionTakeTheOrderAsked_data();
    void childAndPartitionTakeTheOrderAsked();
    void parentKeepsWhatItsChildrenTake();
    void rebuildGivesBackLinksAsTheyWere_data();
    void rebuildGivesBackLinksAsTheyWere();
    void removedColumnTakesWhatReadsIt_data();
    void removedColumnTakesWhatReadsIt();
    void sameNameTwiceIsRefused_data();
    void sameNameTwiceIsRefused();
    void remadeTableIsCheckedBeforeItIsKept();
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
    // The measure of whether a table was altered or made again: ALTER TABLE leaves the oid as it
    // is, while a dropped and newly created table gets another one. Tests read it before and after
    // the compile and compare.
    QString oid() const { return FDb->scalar(QStringLiteral("SELECT 'tc.rc'::regclass::oid")); }
    // Held by pointer so that it can be created in initTestCase and destroyed in cleanupTestCase,
    // between the library's initialising and finalising, instead of living as long as the test
    // object.
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
    // Text of the tc fixture, read from disk once and executed again before every test by init.
    QString FFixture;
};

// The order matters: the library is initialised first, then the window kinds are registered, and
// the database comes before the fixture file is read. Compiling a table with views on it relies on
// the view kinds as well as on the table kind, so leaving out either registration would break the
// rebuild tests rather than this function.
void TestFTableCompile::initTestCase()
{
    KvSubInitialize();
    KvRegisterTableWindow();
    // The views and materialized views on a table are made again by their kinds' script writers.
    KvRegisterViewWindow();
    KvRegisterMViewWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("ftcomp"));
    KV_REQUIRE_DB(*FDb);
    FDb->keepSession(); // the tests read the catalogue after every step
    QFile f(KvTestSourceFile(QStringLiteral("fixtures/table_compile_fixture.sql")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    FFixture = QString::fromUtf8(f.readAll());
}

// The database object is released by hand before the library is finalised. Left to the destructor
// of the test object, it would outlive KvSubFinalize.
void TestFTableCompile::cleanupTestCase()
{
    FDb.reset();
    KvSubFinalize();
}

// Puts back the state that tests share. The options are globals which the tests change
// (BackupData, ShowStorageSource), so they are reset first, and ShowDDL is switched off after
// that, where the reset cannot overwrite it. The fixture is loaded before the main form starts on
// the database, so the form finds schema tc in place.
void TestFTableCompile::init()
{
    KvResetOptions();
    Option.ShowDDL = false; // no preview: the script runs as built
    // exec returns the server's error text and an empty string on success, so comparing with
    // QString() both demands success and prints the error when there is one. The same idiom is
    // used for the setup statements throughout.
    QCOMPARE(FDb->exec(FFixture), QString());
    FHost.Start(*FDb, QStringLiteral("tc"));
    QVERIFY(FHost.Form);
}

// Runs after a failed test as well, where a QVERIFY or QCOMPARE has returned from the middle of
// the function. The hook is global to the process, so it is cleared here to keep one test's hook
// from being called in the next, and the host with its windows is stopped before init loads the
// fixture again.
void TestFTableCompile::cleanup()
{
    TfrmDDLExec::CreateHook() = nullptr;
    FHost.Stop();
}

// Opens a table of schema tc; other schemas go to FHost.Open directly. An empty name gives the
// window of a table still to be made, which newTable and inputChecks rely on. Callers check the
// pointer before using it and do not delete the window.
TfrmTable *TestFTableCompile::open(const QString &name)
{
    return FHost.Open<TfrmTable>(otTable, QStringLiteral("tc"), name);
}

// Pairs a grid edit with a query that reads its effect back from the catalogue and the text
// expected from it. The body of the test stays the same for all the rows, and a new edit needs an
// enum value, a row here and a case in the switch.
void TestFTableCompile::alterKeepsTheTable_data()
{
    QTest::addColumn<AlterCase>("edit");
    QTest::addColumn<QString>("check"); // SQL that reads the change back
    QTest::addColumn<QString>("want");
    // The query does not filter out dropped columns. Had the rename been done by dropping note and
    // adding remark, the dropped column's placeholder name would stand in the list and the
    // comparison would fail, even if the oid had stayed the same.
    QTest::newRow("rename a column") << acRename << "SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_attribute WHERE attrelid = 'tc.rc'::regclass AND attnum > 0"
                                     << "id,code,qty,seq,remark";
    QTest::newRow("widen a type") << acWiden << "SELECT format_type(atttypid, atttypmod) FROM pg_attribute WHERE attrelid = 'tc.rc'::regclass AND attname = 'code'"
                                  << "character varying(40)";
    QTest::newRow("set NOT NULL") << acNotNull << "SELECT attnotnull::text FROM pg_attribute WHERE attrelid = 'tc.rc'::regclass AND attname = 'qty'" << "true";
    // adnum = 3 is qty, by the fixture's order id, code, qty, seq, note. The grid edit finds the
    // column by name, but this query depends on its position.
    QTest::newRow("change a default") << acDefault << "SELECT pg_get_expr(adbin, adrelid) FROM pg_attrdef WHERE adrelid = 'tc.rc'::regclass AND adnum = 3" << "5";
    // Type and column comment are joined into one value, so a single comparison covers both:
    // numeric(8,2) directly followed by the comment text. If the comment statement were missing,
    // coalesce would leave the bare type and the row would fail.
    QTest::newRow("add a column at the end") << acAddColumn
                                             << "SELECT format_type(atttypid, atttypmod) || coalesce(col_description(attrelid, attnum), '') FROM pg_attribute WHERE attrelid = 'tc.rc'::regclass AND attname = 'extra'"
                                             << "numeric(8,2)追加";
    // The key names the new column: it can only be added after the column.
    QTest::newRow("key over an added column") << acAddKeyColumn
                                              << "SELECT pg_get_constraintdef(oid) FROM pg_constraint WHERE conrelid = 'tc.rc'::regclass AND contype = 'p'"
                                              << "PRIMARY KEY (id, extra)";
    QTest::newRow("table comment") << acComment << "SELECT obj_description('tc.rc'::regclass, 'pg_class')" << "新しい説明";
}

// Makes one edit in the grid, compiles, and checks two things: the catalogue shows the change, and
// the oid is the old one. NeedsRecreate is asked before the compile, so a wrong decision shows up
// separately from a wrong script.
void TestFTableCompile::alterKeepsTheTable()
{
    QFETCH(AlterCase, edit);
    QFETCH(QString, check);
    QFETCH(QString, want);
    const QString before = oid();
    // The foreign key of rc_child depends on the primary key of tc.rc. One of the edits replaces
    // that key, and PostgreSQL refuses to drop a key that a foreign key still relies on, so the
    // reference is taken away first. It is done for all the rows, as the other edits are not
    // concerned by it.
    FDb->exec(QStringLiteral("ALTER TABLE tc.rc_child DROP CONSTRAINT rc_child_rc_id_fkey"));
    TfrmTable *w = open();
    QVERIFY(w);
    TkvStringGrid *g = w->grdColumn;
    // The last row of the grid is the blank one in which a new column is entered.
    const int spare = g->RowCount() - 1;
    // The grid's cells are, from 0: key mark, name, type, length, NOT NULL mark, default and
    // comment. Marks are the text 1 when set. Rows are looked up by column name, so the cases do
    // not depend on the fixture's column order.
    switch (edit) {
    case acRename: g->SetCells(1, KvGridRow(g, QStringLiteral("note")), QStringLiteral("remark")); break;
    case acWiden: g->SetCells(3, KvGridRow(g, QStringLiteral("code")), QStringLiteral("40")); break;
    case acNotNull: g->SetCells(4, KvGridRow(g, QStringLiteral("qty")), QStringLiteral("1")); break;
    case acDefault: g->SetCells(5, KvGridRow(g, QStringLiteral("qty")), QStringLiteral("5")); break;
    // Sets what a key column needs and then falls through to share the name, type, length and
    // comment with the plain added column. The default 0 matters: adding a NOT NULL column to a
    // table that holds rows fails unless those rows get a value. The resulting key is (id, extra).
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
    // Set explicitly, so the test does not depend on whether filling cells from code marks the
    // window as changed.
    w->SetModified(true);
    QVERIFY(!w->NeedsRecreate());
    // Both helpers must be alive while Compile runs: the first answers Yes to whatever is asked
    // and keeps the texts shown, the second collects the log of the execution window. Created
    // after the call, they would be of no use, since Compile shows its dialogs before it returns.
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

// Compares two snapshots around a compile that replaces the table. Because the snapshot ignores
// oid and column order, the two may be equal although the table is another one; the changed oid
// and the new order are checked apart from it, which proves that the table was in fact made again.
void TestFTableCompile::recreateKeepsRowsAndDependents()
{
    const QString before = snapshot(*FDb);
    const QString oldOid = oid();
    // With this option on, the rows are copied aside and back when the table is made again.
    // Without it the new table starts empty, after a question to the user, and the snapshot's
    // digest of the rows could not match.
    Option.BackupData = true;
    TfrmTable *w = open();
    QVERIFY(w);
    // Moving a column up needs the table made again.
    swapRows(w->grdColumn, 2, 3);
    w->SetModified(true);
    // PostgreSQL has no ALTER for the position of a column: a column added later goes to the end.
    // A changed order can therefore only be had by creating the table anew.
    QVERIFY(w->NeedsRecreate());
    // Saves a picture of the edited, not yet compiled grid, for looking at by eye. It happens only
    // if the variable names a folder and has no part in the test's result.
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

// Compiles the same edit again and again, letting the first DDL statement fail, then the second
// and so on, until a run gets through. After each failed run the table, its rows and its
// dependents must read as at the start. The floor of ten failures keeps the test from passing when
// the trigger did not fire at all.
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
    // An event trigger belongs to the whole database, not to a schema, so one left behind would go
    // on firing in later tests. The destructor removes it on the early return of a failed check
    // too. IF EXISTS is needed because the normal path has already dropped it by then.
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
    // The limit is only there to end the loop if no run ever gets through. The window is not
    // edited again between runs: a failed compile must leave its edits in place, so the next round
    // compiles the same change.
    for (int k = 1; k < 100; ++k) {
        // The settings go to the main form's connection, since they are per session and the
        // trigger reads those of the session that runs the script. Setting kv.n back to 0 makes
        // the count start with the first statement of this round.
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
    // Holds only if the last round went through. Had the loop run out of rounds with failures to
    // the end, the table would still have its old oid and the test would stop here.
    QVERIFY(oid() != oldOid);
    FDb->exec(QStringLiteral("DROP EVENT TRIGGER kv_fail"));
    QCOMPARE(snapshot(*FDb), before);
}

// Deletes a column that a view reads and answers No. Exactly one question is expected, naming the
// view and the view built on it, and afterwards nothing may have run: empty log, same oid, same
// snapshot, and the edit still waiting in the window.
void TestFTableCompile::whatCannotBeKeptIsNamedAndAsked()
{
    // A view that reads the column the change removes, and a view of that view.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE VIEW tc.rc_view AS SELECT id, note FROM tc.rc; "
                                      "CREATE VIEW tc.rc_view_of_view AS SELECT note FROM tc.rc_view")),
             QString());
    const QString before = snapshot(*FDb);
    const QString oldOid = oid();
    Option.BackupData = true;
    TfrmTable *w = open();
    QVERIFY(w);
    // The delete button works on the grid's current row, so the row has to be selected first.
    w->grdColumn->SetRow(KvGridRow(w->grdColumn, QStringLiteral("note")));
    w->btnColDelete->click();
    QVERIFY(w->NeedsRecreate());
    KvDialogAnswers no(IDNO);
    KvExecCloser closer;
    w->Compile(nullptr);
    QCOMPARE(no.texts.size(), 1);
    // The line end after the first name is part of the check. Without it, the text "view
    // tc.rc_view" would also be found inside "view tc.rc_view_of_view", and a question that left
    // out the first view would pass.
    QVERIFY2(no.texts.first().contains(QStringLiteral("view tc.rc_view\r\n")) &&
                 no.texts.first().contains(QStringLiteral("view tc.rc_view_of_view")),
             qPrintable(no.texts.first()));
    QCOMPARE(closer.Log, QString());
    QCOMPARE(oid(), oldOid);
    QCOMPARE(snapshot(*FDb), before);
    QVERIFY(w->Modified());
}

namespace {
// Loads a fixture file into Db; the error text, empty on success.
QString loadFixture(const KvTestDatabase &Db, const QString &File)
{
    // A file that cannot be opened gives a text too, so a caller comparing the result with
    // QString() reports the missing fixture just as it reports a failed statement.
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
    // tableoid::regclass puts the name of the partition in front of each row. A row that came back
    // in the other partition, or in the parent, would change the text although the values are the
    // same.
    QTest::newRow("partitioned table with two partitions holding rows")
        << "measure" << "SELECT string_agg(concat_ws('|', tableoid::regclass, at, city, v), ',' ORDER BY at) FROM tr.measure";
    QTest::newRow("identity and serial sequences with settings of their own, one owned under its own name")
        << "counter" << "SELECT string_agg(concat_ws('|', id, n, code, ticket), ',' ORDER BY id) FROM tr.counter";
}

// Compares a dump of the whole schema before and after, so that dependents no query here asks
// about are covered as well. Two columns change places in between and the dumps must still be
// alike, which is why they are taken with true as the third argument and the rows are read by
// column name.
void TestFTableCompile::recreateKeepsWhatTheDropTakesAlong()
{
    QFETCH(QString, table);
    QFETCH(QString, rows);
    QCOMPARE(loadFixture(*FDb, QStringLiteral("table_recreate_fixture.sql")), QString());
    const QString before = KvDumpSchema(*FDb, QStringLiteral("tr"), true);
    // Makes sure the dump really holds the table. Two empty or failed dumps would compare as equal
    // and the test would prove nothing.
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
    // Split into lines, because QCOMPARE on two lists reports the index and value of the first
    // difference, while two long texts would be hard to compare by eye.
    QCOMPARE(KvDumpSchema(*FDb, QStringLiteral("tr"), true).split(QLatin1Char('\n')), before.split(QLatin1Char('\n')));
    QVERIFY(!w->Modified());
}

namespace {

// The schemas of the chain fixture as pg_dump writes them, less the relations named in Without.
QString chainDump(const KvTestDatabase &Db, const QStringList &Without = {})
{
    // KvDumpSchema is given tv itself; tv_far is added with a second -n, because the chain of
    // views crosses into that schema. With -T pg_dump leaves out a relation while the objects
    // around it stay. The tests use this to leave out the table, whose columns are meant to
    // change, and compare everything built on it.
    QStringList extra{QStringLiteral("-n"), QStringLiteral("tv_far")};
    for (const QString &relation : Without)
        extra << QStringLiteral("-T") << relation;
    return KvDumpSchema(Db, QStringLiteral("tv"), false, extra);
}

// Which materialized views of the chain are populated, and the rows of the populated one.
QString chainData(const KvTestDatabase &Db)
{
    // Gives a text such as mv1:true,mv_empty:false| followed by the code=total pairs of mv1.
    // Reading mv1 needs it to be populated, as PostgreSQL refuses to scan a materialized view
    // created WITH NO DATA. If mv1 is populated but empty, nothing follows the bar.
    return Db.scalar(QStringLiteral("SELECT string_agg(relname || ':' || relispopulated, ',' ORDER BY relname) FROM pg_class "
                                    "WHERE relkind = 'm' AND relnamespace IN ('tv'::regnamespace, 'tv_far'::regnamespace)")) +
           QLatin1Char('|') + Db.scalar(QStringLiteral("SELECT string_agg(code || '=' || total, ',' ORDER BY code) FROM tv.mv1"));
}

// The foreign keys of the chain's table and those to it, as the server writes them, each with the
// number of its internal triggers.
QString chainKeys(const KvTestDatabase &Db)
{
    // The IN test finds the table on either side of a key, as the one that refers or the one
    // referred to. The internal triggers are counted instead of named, because their names contain
    // an oid and change whenever the key is made again. A key that came back without its triggers
    // would no longer be enforced, and the count shows that.
    return Db.scalar(QStringLiteral(
        "SELECT string_agg(C.conrelid::regclass::text || ' ' || C.conname || ' ' || pg_get_constraintdef(C.oid) || ' ' || "
        "(SELECT count(*) FROM pg_trigger T WHERE T.tgconstraint = C.oid AND T.tgisinternal), ',' ORDER BY C.conname) "
        "FROM pg_constraint C WHERE C.contype = 'f' AND 'tv.t1'::regclass IN (C.conrelid, C.confrelid)"));
}

// The names of what the server makes by itself with the chain's constraints: the internal triggers
// of the foreign keys and the indexes of the keys.
QStringList chainInternalNames(const KvTestDatabase &Db)
{
    // For primary, unique and exclusion constraints conindid is the index that carries the
    // constraint. A foreign key's conindid points to the index of the referenced key, so those are
    // left out by the contype filter. The list serves to check that none of these names is put
    // before the user as something lost.
    return Db.scalar(QStringLiteral("SELECT string_agg(name, E'\\n' ORDER BY name) FROM ("
                                    "SELECT T.tgname::text AS name FROM pg_trigger T JOIN pg_class R ON R.oid = T.tgrelid "
                                    "WHERE T.tgisinternal AND R.relnamespace IN ('tv'::regnamespace, 'tv_far'::regnamespace) "
                                    "UNION ALL SELECT I.relname::text FROM pg_constraint C JOIN pg_class I ON I.oid = C.conindid "
                                    "WHERE C.contype IN ('p', 'u', 'x') AND C.connamespace IN ('tv'::regnamespace, 'tv_far'::regnamespace)) X"))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Compares the chain's dump before and after (without the relations named in Without), and says
// how they compared.
bool sameDump(const char *What, const QStringList &Without, const QString &Before, const QString &After)
{
    const QStringList b = Before.split(QLatin1Char('\n')), a = After.split(QLatin1Char('\n'));
    qInfo("%s: pg_dump --schema-only -n tv -n tv_far%s: %lld lines before, %lld lines after: %s", What,
          qPrintable(Without.isEmpty() ? QString() : QStringLiteral(" -T ") + Without.join(QStringLiteral(" -T "))), qlonglong(b.size()),
          qlonglong(a.size()), a == b ? "alike" : "DIFFERENT");
    // value(i) gives an empty string past the end of a list, so dumps of different length can be
    // walked together: with 3 lines before and 4 after, the fourth is compared with an empty one.
    // Should the surplus line itself be empty, no difference is printed, but the result is still
    // false.
    if (a != b)
        for (qsizetype i = 0; i < qMax(a.size(), b.size()); ++i)
            if (b.value(i) != a.value(i)) {
                qInfo("first difference at line %lld:\n  before: %s\n  after:  %s", qlonglong(i + 1), qPrintable(b.value(i)), qPrintable(a.value(i)));
                break;
            }
    return a == b;
}

} // namespace

void TestFTableCompile::rebuildKeepsTheViewsOnIt_data()
{
    QTest::addColumn<ChainGesture>("gesture");
    QTest::addColumn<QString>("more"); // what the fixture is given besides, and a mark of it in the dump
    QTest::addColumn<QString>("moreMark");
    QTest::newRow("a column deleted") << cgDelete << QString() << QString();
    QTest::newRow("a column moved") << cgMove << QString() << QString();
    QTest::newRow("a column renamed and moved, a new one under its old name") << cgRenameMove << QString() << QString();
    QTest::newRow("two columns' names swapped, a column moved") << cgSwapNames << QString() << QString();
    QTest::newRow("the source page compiled") << cgSource << QString() << QString();
    QTest::newRow("a failure while a view's rule is made again") << cgFailure << QString() << QString();
    // What the CREATE of a materialized view cannot hold of its columns.
    QTest::newRow("a column moved under a materialized view's column statistics target")
        << cgMove << QStringLiteral("ALTER MATERIALIZED VIEW tv.mv1 ALTER COLUMN code SET STATISTICS 10")
        << QStringLiteral("ALTER TABLE ONLY tv.mv1 ALTER COLUMN code SET STATISTICS 10");
    // The fixture is given two settings, storage on one column and an option on another, and the
    // mark looks for the second. The mark must be spelled as pg_dump writes it, without the blanks
    // around the equals sign that the statement has.
    QTest::newRow("a column moved under a materialized view's column storage and options")
        << cgMove
        << QStringLiteral("ALTER MATERIALIZED VIEW tv.mv1 ALTER COLUMN code SET STORAGE MAIN;"
                          "ALTER MATERIALIZED VIEW tv.mv1 ALTER COLUMN total SET (n_distinct = 5)")
        << QStringLiteral("ALTER TABLE ONLY tv.mv1 ALTER COLUMN total SET (n_distinct=5)");
}

// Takes the expected state from the server itself: the columns are renamed with ALTER TABLE, the
// schemas are dumped without the table, and the renaming is undone. The window then makes the same
// change by rebuilding the table, and the dump taken afterwards must match. The table's own rows,
// keys and column order are checked by separate queries.
void TestFTableCompile::rebuildKeepsTheViewsOnIt()
{
    QFETCH(ChainGesture, gesture);
    QFETCH(QString, more);
    QFETCH(QString, moreMark);
    // The schemas tv and tv_far, the function in public and the event trigger are not part of the
    // fixture that init reloads, so they are removed here on every way out. The trigger goes
    // before the function, which could not be dropped while the trigger uses it.
    struct Cleanup {
        KvTestDatabase *db;
        ~Cleanup()
        {
            db->exec(QStringLiteral("DROP EVENT TRIGGER IF EXISTS kv_fail_rule; DROP FUNCTION IF EXISTS public.kv_fail_rule(); "
                                    "DROP SCHEMA IF EXISTS tv, tv_far CASCADE"));
        }
    } cleanup{FDb.get()};
    QCOMPARE(loadFixture(*FDb, QStringLiteral("table_rebuild_chain_fixture.sql")), QString());
    if (!more.isEmpty())
        QCOMPARE(FDb->exec(more), QString());
    const QString table = QStringLiteral("tv.t1");
    const QString rows = QStringLiteral("SELECT string_agg(concat_ws('|', id, code, qty, spare, note), ',' ORDER BY id) FROM tv.t1");
    const QString rowsBefore = FDb->scalar(rows);
    // The rows without the column spare, read while it still exists. This is what must be left
    // once that column has been deleted.
    const QString rowsNoSpare = FDb->scalar(QStringLiteral("SELECT string_agg(concat_ws('|', id, code, qty, note), ',' ORDER BY id) FROM tv.t1"));
    const QString dataBefore = chainData(*FDb);
    const QString wholeBefore = chainDump(*FDb);
    const QString oldOid = FDb->scalar(QStringLiteral("SELECT 'tv.t1'::regclass::oid"));
    const QString keysBefore = chainKeys(*FDb);
    // Asserts that the fixture has a key on both sides, one from t1 and one to it. Otherwise the
    // later comparison of the keys could pass without having covered both directions.
    QVERIFY2(keysBefore.contains(QStringLiteral("t1_id_fkey")) && keysBefore.contains(QStringLiteral("t1_line_t1_id_fkey")), qPrintable(keysBefore));
    // What the views must read like afterwards: a renamed column is read under its new name, as
    // ALTER TABLE ... RENAME COLUMN would have left them.
    const QString renames = gesture == cgRenameMove ? QStringLiteral("ALTER TABLE tv.t1 RENAME COLUMN code TO label")
                            : gesture == cgSwapNames
                                ? QStringLiteral("ALTER TABLE tv.t1 RENAME COLUMN code TO x; ALTER TABLE tv.t1 RENAME COLUMN qty TO code; "
                                                 "ALTER TABLE tv.t1 RENAME COLUMN x TO qty")
                                : QString();
    // For the swap, x serves as a stepping stone: code becomes x, qty becomes code, x becomes qty.
    // Two direct renames would fail, because a table cannot have two columns of one name even for
    // a moment.
    if (!renames.isEmpty())
        QCOMPARE(FDb->exec(renames), QString());
    const QString want = chainDump(*FDb, {table});
    QVERIFY2(want.contains(moreMark), qPrintable(moreMark + QLatin1Char('\n') + want));
    // Checks that the expected dump contains the features this test is about: a rule, an INSTEAD
    // OF trigger, a clustered index, statistics, a disabled rule, a foreign owner and an
    // unpopulated view. If the fixture lost one of them, the comparison at the end would still
    // succeed but would no longer cover it.
    for (const QString &mark : {QStringLiteral("CREATE VIEW tv_far.v_dep"), QStringLiteral("CREATE RULE r_v AS"),
                                QStringLiteral("CREATE TRIGGER v_dep_write INSTEAD OF INSERT"), QStringLiteral("ALTER TABLE tv.mv1 CLUSTER ON mv1_code"),
                                QStringLiteral("CREATE STATISTICS tv.mv1_stats"), QStringLiteral("ALTER TABLE tv.audit DISABLE RULE r_audit"),
                                QStringLiteral("ALTER TABLE tv_far.v_dep OWNER TO kv_tv_owner"), QStringLiteral("WITH NO DATA")})
        QVERIFY2(want.contains(mark), qPrintable(mark + QLatin1Char('\n') + want));
    // The table goes back to the fixture's names before the window opens, so that the rename comes
    // from the grid. For the swap the same script is run a second time, since swapping twice
    // restores both names.
    if (gesture == cgRenameMove)
        QCOMPARE(FDb->exec(QStringLiteral("ALTER TABLE tv.t1 RENAME COLUMN label TO code")), QString());
    else if (gesture == cgSwapNames)
        QCOMPARE(FDb->exec(renames), QString()); // swapped once more: as they were
    // Created after the fixture is loaded, as the fixture's own CREATE RULE would otherwise be the
    // one to fail. The trigger lets other commands pass and stops at the first rule, when the
    // table and views have already been dropped and partly made again, so there is real work to
    // undo.
    if (gesture == cgFailure)
        QCOMPARE(FDb->exec(QStringLiteral(
                     "CREATE FUNCTION public.kv_fail_rule() RETURNS event_trigger LANGUAGE plpgsql AS $$ BEGIN "
                     "IF EXISTS (SELECT 1 FROM pg_event_trigger_ddl_commands() WHERE command_tag = 'CREATE RULE') "
                     "THEN RAISE EXCEPTION 'injected failure'; END IF; END $$; "
                     "CREATE EVENT TRIGGER kv_fail_rule ON ddl_command_end EXECUTE FUNCTION public.kv_fail_rule()")),
                 QString());

    // The source page makes an empty table (its rows are not copied without the backup).
    Option.BackupData = gesture != cgSource;
    TfrmTable *w = FHost.Open<TfrmTable>(otTable, QStringLiteral("tv"), QStringLiteral("t1"));
    QVERIFY(w);
    TkvStringGrid *g = w->grdColumn;
    switch (gesture) {
    case cgDelete:
        g->SetRow(KvGridRow(g, QStringLiteral("spare")));
        w->btnColDelete->click();
        break;
    case cgMove:
    case cgFailure:
        g->SetRow(KvGridRow(g, QStringLiteral("note")));
        w->actColUp->trigger();
        break;
    // The old name is looked up and changed before the blank row receives it. The other way round,
    // two rows would be called code at the time of the lookup. Then qty moves above label, which
    // gives id,qty,label,spare,note and the new code at the end.
    case cgRenameMove:
        g->SetCells(1, KvGridRow(g, QStringLiteral("code")), QStringLiteral("label"));
        g->SetCells(1, g->RowCount() - 1, QStringLiteral("code"));
        g->SetCells(2, g->RowCount() - 1, QStringLiteral("integer"));
        g->SetRow(KvGridRow(g, QStringLiteral("qty")));
        w->actColUp->trigger();
        break;
    // Both row numbers are taken before either name is written. After the first write two rows are
    // called qty, and looking one up by name could find the wrong one. Moving note as well is what
    // makes a new column order and with it a new table.
    case cgSwapNames: {
        const int code = KvGridRow(g, QStringLiteral("code")), qty = KvGridRow(g, QStringLiteral("qty"));
        g->SetCells(1, code, QStringLiteral("qty"));
        g->SetCells(1, qty, QStringLiteral("code"));
        g->SetRow(KvGridRow(g, QStringLiteral("note")));
        w->actColUp->trigger();
        break;
    }
    // One more line end changes the text without changing the table it describes, which is enough
    // to have the source page compiled.
    case cgSource:
        w->pagObject->setCurrentWidget(w->tabSource);
        w->txtSource->setText(w->txtSource->text() + QLatin1Char('\n'));
        break;
    }
    QVERIFY(w->Modified());
    QVERIFY(w->NeedsRecreate());
    KvDialogAnswers answers(IDYES);
    KvExecCloser closer;
    w->Compile(nullptr);

    // Here the full dump is compared, the table included, because after a failure even the table
    // has to be exactly what it was. The other gestures compare without it and leave the function
    // further down.
    if (gesture == cgFailure) {
        // Everything goes back as it was: the table with its rows and every view on it.
        QVERIFY2(closer.Log.contains(QStringLiteral("injected failure")), qPrintable(closer.Log));
        QVERIFY(answers.texts.contains(QStringLiteral("エラーが発生したため、全ての変更を取り消しました。")));
        QVERIFY(w->Modified());
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT 'tv.t1'::regclass::oid")), oldOid);
        QCOMPARE(FDb->scalar(rows), rowsBefore);
        QCOMPARE(chainData(*FDb), dataBefore);
        QVERIFY(sameDump(QTest::currentDataTag(), {}, wholeBefore, chainDump(*FDb)));
        return;
    }
    QVERIFY2(!closer.Log.contains(QStringLiteral("《エラー》")), qPrintable(closer.Log));
    // Nothing is lost (the foreign keys' internal triggers come back with the keys), so nothing is
    // asked but, without the backup, whether the rows may go.
    QStringList asked = answers.questions();
    if (gesture == cgSource) {
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().startsWith(QStringLiteral("テーブルを再作成する為")), qPrintable(asked.first()));
    } else {
        QCOMPARE(asked, QStringList());
    }
    QVERIFY(!w->Modified());
    QVERIFY(FDb->scalar(QStringLiteral("SELECT 'tv.t1'::regclass::oid")) != oldOid);
    QCOMPARE(chainKeys(*FDb), keysBefore);
    if (gesture == cgRenameMove)
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_attribute WHERE attrelid = 'tv.t1'::regclass AND attnum > 0")),
                 QStringLiteral("id,qty,label,spare,note,code"));
    if (gesture != cgSource) {
        // Every row, each column under its name now.
        const QString rowsAfter = QStringLiteral("SELECT string_agg(concat_ws('|', id, %1, %2, %3note), ',' ORDER BY id) FROM tv.t1")
                                      .arg(gesture == cgRenameMove ? QStringLiteral("label") : gesture == cgSwapNames ? QStringLiteral("qty") : QStringLiteral("code"),
                                           gesture == cgSwapNames ? QStringLiteral("code") : QStringLiteral("qty"),
                                           gesture == cgDelete ? QString() : QStringLiteral("spare, "));
        // The placeholders select each old column under its new name but in the old order. After
        // the swap the values once called code are found in qty, so id, qty, code, spare, note
        // gives the same text as id, code, qty, spare, note did before. For the deleted column the
        // shorter text taken earlier is the measure.
        QCOMPARE(FDb->scalar(rowsAfter), gesture == cgDelete ? rowsNoSpare : rowsBefore);
        QCOMPARE(chainData(*FDb), dataBefore);
    } else {
        // The materialized views are as they were: the populated one read the new, empty table.
        QCOMPARE(chainData(*FDb), QStringLiteral("mv1:true,mv_empty:false|"));
    }
    QVERIFY(sameDump(QTest::currentDataTag(), {table}, want, chainDump(*FDb, {table})));
}

// The four rows combine both answers with both ways of removing the column, deleting it in the
// grid or leaving its line out of the source text. The list of what will be lost has to be the
// same whichever way was used.
void TestFTableCompile::viewsOnARemovedColumnAreNamed_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("source"); // the column left out of the source page's text
    QTest::newRow("declined: nothing changes") << int(IDNO) << false;
    QTest::newRow("accepted: the rest stays") << int(IDYES) << false;
    QTest::newRow("source page, declined: nothing changes") << int(IDNO) << true;
    QTest::newRow("source page, accepted: the rest stays") << int(IDYES) << true;
}

// Checks that the question names precisely what cannot be made again: the view on the column, the
// view on that view, a function returning the view's row type and another table's trigger. Views
// that can be rebuilt and the server's internal objects must not appear. Declined, the dump is the
// same; accepted, the named objects are gone and the rest is unchanged.
void TestFTableCompile::viewsOnARemovedColumnAreNamed()
{
    QFETCH(int, answer);
    QFETCH(bool, source);
    struct Cleanup {
        KvTestDatabase *db;
        ~Cleanup() { db->exec(QStringLiteral("DROP SCHEMA IF EXISTS tv, tv_far CASCADE")); }
    } cleanup{FDb.get()};
    QCOMPARE(loadFixture(*FDb, QStringLiteral("table_rebuild_chain_fixture.sql")), QString());
    const QStringList lost{QStringLiteral("tv.t1"), QStringLiteral("tv.v_gone"), QStringLiteral("tv_far.v_gone_dep")};
    // Dumped before the function and the trigger below are created. Both go when the table is
    // dropped, so this earlier state, less the table and the two lost views, is the one expected
    // after Yes. The dump taken after their creation is the one expected after No.
    const QString rest = chainDump(*FDb, lost);
    // A routine over the row type of a view that goes: the rebuild does not make routines.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE FUNCTION tv.gone_rows() RETURNS SETOF tv.v_gone LANGUAGE sql AS 'SELECT * FROM tv.v_gone'")),
             QString());
    // Another table's constraint trigger that names the table: the drop takes it, the rebuild
    // does not make another table's triggers.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE CONSTRAINT TRIGGER t1_key_watch AFTER INSERT ON tv.t1_key FROM tv.t1 FOR EACH ROW "
                                      "EXECUTE FUNCTION tv.v_dep_write()")),
             QString());
    const QString whole = chainDump(*FDb);
    const QString rows = QStringLiteral("SELECT string_agg(concat_ws('|', id, code, qty, spare), ',' ORDER BY id) FROM tv.t1");
    const QString rowsBefore = FDb->scalar(rows);
    const QString dataBefore = chainData(*FDb);
    const QString oldOid = FDb->scalar(QStringLiteral("SELECT 'tv.t1'::regclass::oid"));
    // The foreign keys' internal triggers and the keys' indexes come back with them: none is named.
    const QStringList internal = chainInternalNames(*FDb);
    // Confirms that the list contains both kinds of foreign key trigger and both key indexes. With
    // an empty list the loop that looks for these names in the question would have nothing to
    // check.
    for (const QString &name : {QStringLiteral("RI_ConstraintTrigger_a_"), QStringLiteral("RI_ConstraintTrigger_c_"), QStringLiteral("t1_pkey"),
                                QStringLiteral("t1_key_pkey")})
        QVERIFY2(internal.join(QLatin1Char(' ')).contains(name), qPrintable(internal.join(QLatin1Char(' '))));
    // (Compiled from the source page, the table is made empty: its rows are not kept aside.)
    Option.BackupData = !source;
    TfrmTable *w = FHost.Open<TfrmTable>(otTable, QStringLiteral("tv"), QStringLiteral("t1"));
    QVERIFY(w);
    if (source) {
        w->pagObject->setCurrentWidget(w->tabSource);
        QStringList lines = w->txtSource->text().split(QLatin1Char('\n'));
        const qsizetype before = lines.size();
        // The pattern takes a line that begins with the column name, quoted or not, followed by a
        // blank, so a longer name starting with note does not match. Comparing the number of lines
        // afterwards proves that exactly one was removed.
        lines.removeIf([](const QString &Line) { return Line.contains(QRegularExpression(QStringLiteral("^\\s*\"?note\"?\\s"))); });
        QCOMPARE(lines.size(), before - 1);
        w->txtSource->setText(lines.join(QLatin1Char('\n')));
    } else {
        w->grdColumn->SetRow(KvGridRow(w->grdColumn, QStringLiteral("note")));
        w->btnColDelete->click();
    }
    // A transaction of the user's stays as it was: the text's trial run is undone inside it.
    TkvConnection *session = FHost.Form->dbsMain;
    // Only the declined source page runs inside a transaction of the user's. The row inserted into
    // tv.audit is the witness: if the trial run were undone by rolling back the whole transaction,
    // the row would be gone and the session no longer in a transaction.
    const bool userTransaction = source && answer == IDNO;
    if (userTransaction) {
        session->StartTransaction();
        session->Exec(QStringLiteral("INSERT INTO tv.audit VALUES (7)"));
    }
    KvDialogAnswers answers(answer);
    KvExecCloser closer;
    w->Compile(nullptr);
    if (userTransaction) {
        QVERIFY(session->InTransaction());
        // Read over the same connection, because another session cannot see a row that has not
        // been committed. The rollback afterwards takes the row away again, so the dumps and rows
        // compared later are not affected.
        TkvQuery q;
        q.SetConnection(session);
        q.SetSQL(QStringLiteral("SELECT count(*) FROM tv.audit WHERE n = 7"));
        q.Open();
        QCOMPARE(q.AsString(0), QStringLiteral("1"));
        q.Close();
        session->Rollback();
    }
    // The view that reads the column and the one that reads that view, in another schema, are
    // named; nothing that can be made again is.
    const QStringList asked = answers.questions();
    // Declining the first question ends the compile, which leaves one question. From the grid the
    // rows are backed up, so Yes leads to no second question either. Yes on the source page brings
    // two: the objects lost, then the rows.
    QCOMPARE(asked.size(), answer == IDYES && source ? 2 : 1); // then: the rows are not kept
    QVERIFY2(asked.first().contains(QStringLiteral("view tv.v_gone\r\n")) && asked.first().contains(QStringLiteral("view tv_far.v_gone_dep\r\n")) &&
                 asked.first().contains(QStringLiteral("function tv.gone_rows()\r\n")) &&
                 asked.first().contains(QStringLiteral("trigger t1_key_watch on table tv.t1_key\r\n")),
             qPrintable(asked.first()));
    for (const QString &kept : {QStringLiteral("v_base"), QStringLiteral("v_dep"), QStringLiteral("mv1"), QStringLiteral("v_on_mv"),
                                QStringLiteral("mv_empty"), QStringLiteral("r_v")})
        QVERIFY2(!asked.first().contains(kept), qPrintable(asked.first()));
    for (const QString &name : internal)
        QVERIFY2(!asked.first().contains(name), qPrintable(name + QStringLiteral(" named in:\n") + asked.first()));
    if (answer == IDNO) {
        QCOMPARE(closer.Log, QString());
        QVERIFY(w->Modified());
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT 'tv.t1'::regclass::oid")), oldOid);
        QCOMPARE(FDb->scalar(rows), rowsBefore);
        QCOMPARE(chainData(*FDb), dataBefore);
        QVERIFY(sameDump(QTest::currentDataTag(), {}, whole, chainDump(*FDb)));
        return;
    }
    QVERIFY2(!closer.Log.contains(QStringLiteral("《エラー》")), qPrintable(closer.Log));
    QVERIFY(!w->Modified());
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname IN ('v_gone', 'v_gone_dep')")), QStringLiteral("0"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_proc WHERE proname = 'gone_rows'")), QStringLiteral("0"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_trigger WHERE tgname = 't1_key_watch'")), QStringLiteral("0"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_attribute WHERE attrelid = 'tv.t1'::regclass AND attnum > 0")),
             QStringLiteral("id,code,qty,spare"));
    // Compiled from the source page without the backup, the new table is empty, and the populated
    // materialized view has been filled from it. Rows and view data can therefore be compared only
    // for the grid.
    if (!source) {
        QCOMPARE(FDb->scalar(rows), rowsBefore);
        QCOMPARE(chainData(*FDb), dataBefore);
    }
    // The two views in the list no longer exist at this point. pg_dump accepts a -T that matches
    // nothing, so the same call serves for the state before and after.
    QVERIFY(sameDump(QTest::currentDataTag(), lost, rest, chainDump(*FDb, lost)));
}

// Rebuilds a parent table while a child with rows of its own inherits from it. The child must stay
// a child: its columns and its copy of the CHECK constraint still count as inherited, its rows
// stay in it, and the renamed column has its new name there too.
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
    QVERIFY2(answers.questions().isEmpty(), qPrintable(answers.questions().join(QLatin1Char('\n'))));
    QVERIFY(!w->Modified());
    // The columns it takes and its copy of the CHECK constraint are inherited ones still.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT conislocal::text || coninhcount FROM pg_constraint WHERE conrelid = 'ti.sub'::regclass")),
             QStringLiteral("false1"));
    // Each entry reads name, is it the table's own, from how many parents. false:1 is a column
    // held purely by inheritance, true:0 one the child defines itself. Had the child merely been
    // cut loose and attached again, its columns would have stayed marked as its own and pg_dump
    // would write them into its CREATE TABLE.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(attname || ':' || attislocal || ':' || attinhcount, ',' ORDER BY attnum) "
                                        "FROM pg_attribute WHERE attrelid = 'ti.sub'::regclass AND attnum > 0 AND NOT attisdropped")),
             QStringLiteral("id:false:1,remark:false:1,extra:true:0"));
    // The table that bridged the change is gone.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(relname, ',' ORDER BY relname) FROM pg_class WHERE relnamespace = 'ti'::regnamespace "
                                        "AND relkind = 'r'")),
             QStringLiteral("base,sub"));
    // Each row where it was, the inheriting table's under the new column name.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(concat_ws('|', tableoid::regclass, id, remark), ',' ORDER BY id) FROM ti.base")),
             QStringLiteral("ti.base|1|b,ti.sub|2|s,ti.sub|4|t"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(concat_ws('|', id, remark, extra), ',' ORDER BY id) FROM ti.sub")),
             QStringLiteral("2|s|3,4|t|5"));
    // The parent now has remark before id while the child keeps id before remark. PostgreSQL
    // matches inherited columns by name, so the two orders may differ and the child need not be
    // made again.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_attribute WHERE attrelid = 'ti.base'::regclass "
                                        "AND attnum > 0 AND NOT attisdropped")),
             QStringLiteral("remark,id"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT inhparent::regclass::text FROM pg_inherits WHERE inhrelid = 'ti.sub'::regclass")),
             QStringLiteral("ti.base"));
}

namespace {

// The rows of every table of Schema: each table's count and a digest of its rows that does not
// depend on the order of its columns (each row as JSON).
QString schemaRows(const KvTestDatabase &Db, const QString &Schema)
{
    // format builds a query for each table, query_to_xml runs it within the one statement, and
    // xpath takes the text out of the XML. FROM ONLY keeps the children's rows out of a parent's
    // count, so a row that moved between them is noticed. jsonb orders its keys by itself, which
    // makes the digest independent of column order. An empty table gives 0: with no digest.
    return Db.scalar(QStringLiteral(
        "SELECT string_agg(C.relname || '=' || (xpath('/row/s/text()', query_to_xml(format("
        "'SELECT count(*) || '':'' || coalesce(md5(string_agg(to_jsonb(T)::text, '','' ORDER BY to_jsonb(T)::text)), '''') AS s "
        "FROM ONLY %s T', C.oid::regclass), false, true, '')))[1]::text, E'\\n' ORDER BY C.relname) "
        "FROM pg_class C WHERE C.relkind = 'r' AND C.relnamespace = '%1'::regnamespace").arg(Schema));
}

// The live columns in their physical order. Dropped ones are skipped, so numbering gaps left by an
// earlier DROP COLUMN do not show.
QString columnOrder(const KvTestDatabase &Db, const QString &Table)
{
    return Db.scalar(QStringLiteral("SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_attribute WHERE attrelid = '%1'::regclass "
                                    "AND attnum > 0 AND NOT attisdropped").arg(Table));
}

// The table's parents, in their order, and its bounds.
QString parentLinks(const KvTestDatabase &Db, const QString &Table)
{
    // inhseqno is the order in which a child lists its parents. For a table that is no partition
    // the bounds are empty, and for one without a parent the query finds no row, which a test can
    // use to make sure its table does have a parent.
    return Db.scalar(QStringLiteral("SELECT string_agg(I.inhparent::regclass::text, ',' ORDER BY I.inhseqno) || ' ' || "
                                    "coalesce(pg_get_expr(C.relpartbound, C.oid), '') FROM pg_inherits I JOIN pg_class C ON C.oid = I.inhrelid "
                                    "WHERE I.inhrelid = '%1'::regclass GROUP BY C.oid").arg(Table));
}

// The lines one dump has that the other has not (each line counted as often as it stands).
QStringList linesOnlyIn(const QString &Dump, const QString &Other)
{
    // Takes one match out of rest for each line found, so repeated lines are counted: a, a, b
    // against a, c leaves a, b. The result covers one direction, and callers ask for both.
    // Positions are lost, which lets dumps compare alike when lines have only moved, and the
    // sorting gives expected lists a fixed order.
    QStringList rest = Other.split(QLatin1Char('\n'));
    QStringList only;
    for (const QString &line : Dump.split(QLatin1Char('\n'))) {
        const qsizetype at = rest.indexOf(line);
        if (at >= 0)
            rest.removeAt(at);
        else
            only << line;
    }
    only.sort();
    return only;
}

// The move action works on the current row, so the column is selected by name first. Called on the
// topmost column there would be no place to move it to; the tests pass a lower one.
void moveUp(TfrmTable *W, const QString &Column)
{
    W->grdColumn->SetRow(KvGridRow(W->grdColumn, Column));
    W->actColUp->trigger();
    W->SetModified(true);
}

} // namespace

void TestFTableCompile::childAndPartitionTakeTheOrderAsked_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("move"); // the column moved one place up
    QTest::addColumn<QString>("order");
    QTest::addColumn<QStringList>("named");   // what the question names (none: no question)
    QTest::addColumn<QStringList>("written"); // the lines pg_dump writes afterwards that it did not write before
    QTest::addColumn<QString>("more");        // what the schema holds besides the fixture
    // The first three columns come from the parent and seats trades places with doors behind them.
    // CREATE TABLE ... INHERITS puts inherited columns first, so this order can be had that way
    // and nothing needs to be asked.
    QTest::newRow("a child's own columns") << "car" << "seats" << "id,name,wheels,seats,doors" << QStringList() << QStringList() << QString();
    // Here doors goes in front of the inherited wheels, an order INHERITS cannot produce. The
    // child has to be created with the columns written out and then attached to its parent, after
    // which id, name, wheels and the constraint count as its own too. Those four are named in the
    // question, and the same four appear as new lines in the dump, listed in sorted order.
    QTest::newRow("a child's own column before its parent's")
        << "car" << "doors" << "id,name,doors,wheels,seats"
        << QStringList{"column id of table th.car", "column name of table th.car", "column wheels of table th.car",
                       "constraint vehicle_wheels on table th.car"}
        << QStringList{"    CONSTRAINT vehicle_wheels CHECK ((wheels >= 0))", "    id integer", "    name text", "    wheels integer"}
        << QString();
    QTest::newRow("a partition in its parent's order") << "reading_2024" << "memo" << "at,city,memo,val" << QStringList() << QStringList() << QString();
    // A partition's columns need not stand in the order of the partitioned table. This one has an
    // order of its own already, and the move must start from that one and not from the parent's.
    QTest::newRow("a partition in an order of its own") << "reading_2025" << "city" << "memo,city,val,at" << QStringList() << QStringList() << QString();
    QTest::newRow("the default partition") << "reading_other" << "val" << "at,val,city,memo" << QStringList() << QStringList() << QString();
    QTest::newRow("a partition partitioned again") << "reading_2026" << "memo" << "at,city,memo,val" << QStringList() << QStringList() << QString();
    // Its columns still in CREATE TABLE ... INHERITS order: made so again, the generated column
    // of its own takes the parent's expression.
    QTest::newRow("a child holding its parent's generated column as its own")
        << "gauge" << "note" << "id,qty,total,note,extra" << QStringList() << QStringList()
        << QStringLiteral("CREATE TABLE th.meter (id integer NOT NULL, qty integer, total integer GENERATED ALWAYS AS (qty * 2) STORED);"
                          "CREATE TABLE th.gauge (total integer, extra integer, note text) INHERITS (th.meter);"
                          "INSERT INTO th.gauge (id, qty, extra, note) VALUES (1, 3, 7, 'a');");
}

// Moves one column of a child or partition and checks the result against the whole schema: the
// order asked for, the same parents and bounds, the same rows in the same tables. Between the two
// dumps no line may be missing, and the lines that are new must be exactly those the row of test
// data lists.
void TestFTableCompile::childAndPartitionTakeTheOrderAsked()
{
    QFETCH(QString, table);
    QFETCH(QString, move);
    QFETCH(QString, order);
    QFETCH(QStringList, named);
    QFETCH(QStringList, written);
    QFETCH(QString, more);
    QCOMPARE(loadFixture(*FDb, QStringLiteral("table_inherit_rebuild_fixture.sql")), QString());
    if (!more.isEmpty())
        QCOMPARE(FDb->exec(more), QString());
    const QString qualified = QStringLiteral("th.") + table;
    const QString dumpBefore = KvDumpSchema(*FDb, QStringLiteral("th"), true);
    const QString rowsBefore = schemaRows(*FDb, QStringLiteral("th"));
    const QString linksBefore = parentLinks(*FDb, qualified);
    QVERIFY(!linksBefore.isEmpty());
    Option.BackupData = true;
    TfrmTable *w = FHost.Open<TfrmTable>(otTable, QStringLiteral("th"), table);
    QVERIFY(w);
    moveUp(w, move);
    QVERIFY(w->NeedsRecreate());
    KvDialogAnswers answers(IDYES);
    KvExecCloser closer;
    w->Compile(nullptr);
    QVERIFY2(!closer.Log.contains(QStringLiteral("《エラー》")), qPrintable(closer.Log));
    // Asked before anything ran: what comes back other than it was, and nothing else.
    const QStringList asked = answers.questions();
    QCOMPARE(asked.size(), named.isEmpty() ? 0 : 1);
    for (const QString &n : named)
        QVERIFY2(asked.first().contains(n + QStringLiteral("\r\n")), qPrintable(n + QLatin1Char('\n') + asked.first()));
    // Counts the entries in the question by their wording, so that one too many is noticed as
    // well. For the column doors there are three "of table" and one "on table", together the four
    // expected names.
    if (!named.isEmpty())
        QCOMPARE(asked.first().count(QStringLiteral(" of table ")) + asked.first().count(QStringLiteral(" on table ")), named.size());
    QVERIFY2(!w->Modified(), qPrintable(answers.texts.join(QLatin1Char('\n'))));
    // The columns in the order asked, the table where it was, with every row.
    QCOMPARE(columnOrder(*FDb, qualified), order);
    QCOMPARE(parentLinks(*FDb, qualified), linksBefore);
    QCOMPARE(schemaRows(*FDb, QStringLiteral("th")), rowsBefore);
    // pg_dump writes the schema as before (the table's columns in any order) but for what was named.
    const QString dumpAfter = KvDumpSchema(*FDb, QStringLiteral("th"), true);
    QCOMPARE(linesOnlyIn(dumpBefore, dumpAfter), QStringList());
    QCOMPARE(linesOnlyIn(dumpAfter, dumpBefore), written);
}

// The counterpart for a parent: the table rebuilt has children, one of which has a further parent.
// It is detached from them and attached again, and in the catalogue as in the dump the children
// must look as if that had not happened.
void TestFTableCompile::parentKeepsWhatItsChildrenTake()
{
    QCOMPARE(loadFixture(*FDb, QStringLiteral("table_inherit_rebuild_fixture.sql")), QString());
    const QString dumpBefore = KvDumpSchema(*FDb, QStringLiteral("th"), true);
    const QString rowsBefore = schemaRows(*FDb, QStringLiteral("th"));
    const QString checks = QStringLiteral("SELECT string_agg(conrelid::regclass::text || ':' || conislocal || ':' || coninhcount, ',' "
                                          "ORDER BY conrelid::regclass::text) FROM pg_constraint WHERE conname = 'vehicle_wheels'");
    const QString checksBefore = FDb->scalar(checks);
    // States the starting point: vehicle owns the constraint, the three children have it from one
    // parent and not as their own. With another fixture, being equal before and after would say
    // nothing about inheritance.
    QCOMPARE(checksBefore, QStringLiteral("th.amphibian:false:1,th.car:false:1,th.truck:false:1,th.vehicle:true:0"));
    const QString columns = QStringLiteral("SELECT string_agg(attrelid::regclass::text || '.' || attname || ':' || attislocal || ':' || attinhcount, ',' "
                                           "ORDER BY attrelid::regclass::text, attnum) FROM pg_attribute WHERE attrelid IN "
                                           "(SELECT inhrelid FROM pg_inherits WHERE inhparent = 'th.vehicle'::regclass) AND attnum > 0 AND NOT attisdropped");
    const QString columnsBefore = FDb->scalar(columns);
    QVERIFY(columnsBefore.contains(QStringLiteral("th.car.id:false:1")));
    Option.BackupData = true;
    TfrmTable *w = FHost.Open<TfrmTable>(otTable, QStringLiteral("th"), QStringLiteral("vehicle"));
    QVERIFY(w);
    moveUp(w, QStringLiteral("wheels"));
    KvDialogAnswers answers(IDYES);
    KvExecCloser closer;
    w->Compile(nullptr);
    QVERIFY2(!closer.Log.contains(QStringLiteral("《エラー》")), qPrintable(closer.Log));
    // Nothing was going to come back otherwise: no question was asked.
    const QStringList asked = answers.questions();
    QVERIFY2(asked.isEmpty(), qPrintable(asked.join(QLatin1Char('\n'))));
    QVERIFY(!w->Modified());
    QCOMPARE(columnOrder(*FDb, QStringLiteral("th.vehicle")), QStringLiteral("id,wheels,name"));
    QCOMPARE(schemaRows(*FDb, QStringLiteral("th")), rowsBefore);
    // The children's columns and copies of the CHECK constraint are inherited ones still.
    QCOMPARE(FDb->scalar(checks), checksBefore);
    QCOMPARE(FDb->scalar(columns), columnsBefore);
    // pg_dump writes every child as before, the amphibian's parents in their order; the bridges are gone.
    const QString dumpAfter = KvDumpSchema(*FDb, QStringLiteral("th"), true);
    QCOMPARE(linesOnlyIn(dumpBefore, dumpAfter), QStringList());
    QCOMPARE(linesOnlyIn(dumpAfter, dumpBefore), QStringList());
}

namespace {

// The links of Schema's tables as the catalogue holds them, one line each, with names for oids:
// each inheritance link with the parent's place among the child's parents, each constraint whole
// (its columns by name, its parent constraint by table and name), and whether each column is the
// table's own and how many parents give it.
QStringList linkCatalogue(const KvTestDatabase &Db, const QString &Schema)
{
    // A subquery that turns an array of column numbers into names, in the order of the array.
    // Numbers cannot be compared, since they change when a table is made with its columns in
    // another order. The first placeholder is the array, the second the table it belongs to, and
    // it is used once for the key's own columns and once for those referred to.
    const QString names = QStringLiteral(
        "(SELECT string_agg(A.attname, ',' ORDER BY X.n) FROM unnest(%1) WITH ORDINALITY X(a, n) JOIN pg_attribute A "
        "ON A.attrelid = %2 AND A.attnum = X.a)");
    // The texts are filled in with a single arg call, which replaces all placeholders in one pass.
    // Chained calls would search the inserted subqueries for placeholders again. The place among
    // the parents is a rank and not inhseqno itself, because detaching and attaching may leave
    // gaps in the numbers while the order is the same. NULLIF turns a zero oid into null, so
    // concat_ws leaves it out.
    const QString sql =
        QStringLiteral("SELECT string_agg(line, E'\n' ORDER BY line) FROM ("
                       "SELECT concat_ws('|', 'inherits', I.inhrelid::regclass, I.inhparent::regclass, "
                       "rank() OVER (PARTITION BY I.inhrelid ORDER BY I.inhseqno), I.inhdetachpending) AS line FROM pg_inherits I "
                       "JOIN pg_class C ON C.oid = I.inhrelid WHERE C.relnamespace = '%1'::regnamespace AND C.relkind IN ('r', 'p') "
                       "UNION ALL SELECT concat_ws('|', 'constraint', K.conrelid::regclass, K.conname, K.contype, K.condeferrable, K.condeferred, "
                       "K.convalidated, NULLIF(K.contypid, 0)::regtype, NULLIF(K.conindid, 0)::regclass, "
                       "(SELECT P.conrelid::regclass || '.' || P.conname FROM pg_constraint P WHERE P.oid = K.conparentid), "
                       "NULLIF(K.confrelid, 0)::regclass, K.confupdtype, K.confdeltype, K.confmatchtype, K.conislocal, K.coninhcount, "
                       "K.connoinherit, %2, %3, K.conpfeqop::text, K.conppeqop::text, K.conffeqop::text, K.conexclop::text, "
                       "pg_get_constraintdef(K.oid)) FROM pg_constraint K JOIN pg_class C ON C.oid = K.conrelid "
                       "WHERE C.relnamespace = '%1'::regnamespace "
                       "UNION ALL SELECT concat_ws('|', 'column', A.attrelid::regclass, A.attname, A.attislocal, A.attinhcount) "
                       "FROM pg_attribute A JOIN pg_class C ON C.oid = A.attrelid WHERE C.relnamespace = '%1'::regnamespace "
                       "AND C.relkind IN ('r', 'p') AND A.attnum > 0 AND NOT A.attisdropped) L")
            .arg(Schema, names.arg(QStringLiteral("K.conkey"), QStringLiteral("K.conrelid")),
                 names.arg(QStringLiteral("K.confkey"), QStringLiteral("K.confrelid")));
    return Db.scalar(sql).split(QLatin1Char('\n'));
}

} // namespace

// The place among the parents makes the difference. ALTER TABLE ... INHERIT puts a parent behind
// those already there, so p1 simply attached again would turn p1,p2,p3 into p2,p3,p1. Restoring
// the order of the first or second parent means attaching the later ones anew as well; with the
// last parent this does not arise.
void TestFTableCompile::rebuildGivesBackLinksAsTheyWere_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("move"); // the column moved one place up
    QTest::newRow("first of three parents") << "p1" << "pa";
    QTest::newRow("second of three parents") << "p2" << "pb";
    QTest::newRow("last of three parents") << "p3" << "pc";
    QTest::newRow("referred to by a partitioned table's key") << "ref" << "label";
}

void TestFTableCompile::rebuildGivesBackLinksAsTheyWere()
{
    QFETCH(QString, table);
    QFETCH(QString, move);
    QCOMPARE(loadFixture(*FDb, QStringLiteral("table_rebuild_links_fixture.sql")), QString());
    const QStringList before = linkCatalogue(*FDb, QStringLiteral("tl"));
    // Fixes how a line of the catalogue list looks, and that the child really has p3 as its third
    // parent: kind, child, parent, place, and whether a detach is pending.
    QVERIFY2(before.contains(QStringLiteral("inherits|tl.kid|tl.p3|3|f")), qPrintable(before.join(QLatin1Char('\n'))));
    const QString rowsBefore = schemaRows(*FDb, QStringLiteral("tl"));
    const QString dumpBefore = KvDumpSchema(*FDb, QStringLiteral("tl"), true);
    Option.BackupData = true;
    TfrmTable *w = FHost.Open<TfrmTable>(otTable, QStringLiteral("tl"), table);
    QVERIFY(w);
    moveUp(w, move);
    QVERIFY(w->NeedsRecreate());
    KvDialogAnswers answers(IDYES);
    KvExecCloser closer;
    w->Compile(nullptr);
    QVERIFY2(!closer.Log.contains(QStringLiteral("《エラー》")), qPrintable(closer.Log));
    // Nothing was going to come back otherwise: no question was asked.
    QVERIFY2(answers.questions().isEmpty(), qPrintable(answers.questions().join(QLatin1Char('\n'))));
    QVERIFY2(!w->Modified(), qPrintable(answers.texts.join(QLatin1Char('\n'))));
    QCOMPARE(schemaRows(*FDb, QStringLiteral("tl")), rowsBefore);
    // The catalogue holds every link as before; the bridges are gone.
    const QStringList after = linkCatalogue(*FDb, QStringLiteral("tl"));
    QCOMPARE(linesOnlyIn(before.join(QLatin1Char('\n')), after.join(QLatin1Char('\n'))), QStringList());
    QCOMPARE(linesOnlyIn(after.join(QLatin1Char('\n')), before.join(QLatin1Char('\n'))), QStringList());
    const QString dumpAfter = KvDumpSchema(*FDb, QStringLiteral("tl"), true);
    QCOMPARE(linesOnlyIn(dumpBefore, dumpAfter), QStringList());
    QCOMPARE(linesOnlyIn(dumpAfter, dumpBefore), QStringList());
}

// Besides the objects that must be named, each row lists some that must not be: indexes on other
// columns, the primary key, an ordinary column. A question that listed everything on the table
// would satisfy the first list but fail on the second.
void TestFTableCompile::removedColumnTakesWhatReadsIt_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QStringList>("named");
    QTest::addColumn<QStringList>("kept"); // what must not be named
    QTest::newRow("a generated column, a CHECK constraint, an expression and a partial index")
        << "staff" << "salary" << QStringList{"bonus", "staff_salary", "staff_pay_ix", "staff_rich_ix"}
        << QStringList{"staff_name_ix", "staff_pkey", "grade integer"};
    QTest::newRow("indexes only") << "note" << "score" << QStringList{"note_score_ix", "note_scored_ix"} << QStringList{"note_pkey"};
}

// Uses the server as the reference: in a twin schema the column is dropped with CASCADE, and the
// table rebuilt by the window must end up with the same dump and the same rows. The same window is
// compiled twice, first declined and then accepted, which also shows that declining leaves it in
// working order.
void TestFTableCompile::removedColumnTakesWhatReadsIt()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QStringList, named);
    QFETCH(QStringList, kept);
    // The fixture twice: the window changes "th", the server drops the column from "tw" with
    // DROP COLUMN ... CASCADE.
    QFile f(KvTestSourceFile(QStringLiteral("fixtures/table_inherit_rebuild_fixture.sql")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString fixture = QString::fromUtf8(f.readAll());
    QString twin = fixture;
    // The word boundaries restrict the replacement to th standing alone, as in th.staff, and leave
    // words such as this or with untouched. The same is done in reverse on the twin's dump before
    // comparing, so the schema name does not count as a difference.
    twin.replace(QRegularExpression(QStringLiteral("\\bth\\b")), QStringLiteral("tw"));
    struct Cleanup {
        KvTestDatabase *db;
        ~Cleanup() { db->exec(QStringLiteral("DROP SCHEMA IF EXISTS tw CASCADE")); }
    } cleanup{FDb.get()};
    QCOMPARE(FDb->exec(fixture + twin), QString());
    QCOMPARE(FDb->exec(QStringLiteral("ALTER TABLE tw.%1 DROP COLUMN %2 CASCADE").arg(table, column)), QString());
    auto asTh = [](QString Dump) { return Dump.replace(QRegularExpression(QStringLiteral("\\btw\\b")), QStringLiteral("th")); };
    const QString dumpBefore = KvDumpSchema(*FDb, QStringLiteral("th"));
    const QString rows = QStringLiteral("SELECT md5(string_agg(to_jsonb(T)::text, ',' ORDER BY to_jsonb(T)::text)) FROM %1.") + table + QStringLiteral(" T");
    const QString rowsBefore = FDb->scalar(rows.arg(QStringLiteral("th")));
    Option.BackupData = true;
    TfrmTable *w = FHost.Open<TfrmTable>(otTable, QStringLiteral("th"), table);
    QVERIFY(w);
    w->grdColumn->SetRow(KvGridRow(w->grdColumn, column));
    w->btnColDelete->click();
    QVERIFY(w->NeedsRecreate());
    {
        // Declined: each is named before anything runs, and nothing changes.
        KvDialogAnswers no(IDNO);
        KvExecCloser closer;
        w->Compile(nullptr);
        QCOMPARE(closer.Log, QString());
        const QStringList asked = no.questions();
        QCOMPARE(asked.size(), 1);
        for (const QString &n : named)
            QVERIFY2(asked.first().contains(n), qPrintable(n + QLatin1Char('\n') + asked.first()));
        for (const QString &n : kept)
            QVERIFY2(!asked.first().contains(n), qPrintable(n + QLatin1Char('\n') + asked.first()));
        QVERIFY(w->Modified());
        QCOMPARE(KvDumpSchema(*FDb, QStringLiteral("th")), dumpBefore);
        QCOMPARE(FDb->scalar(rows.arg(QStringLiteral("th"))), rowsBefore);
    }
    // Accepted: they go with the column, the rest is made again, as the server's own drop leaves it.
    KvDialogAnswers yes(IDYES);
    // The helpers of the declined run ended with their block, so this log starts empty and holds
    // the statements of the accepted run alone.
    KvExecCloser closer;
    w->Compile(nullptr);
    QVERIFY2(!closer.Log.contains(QStringLiteral("《エラー》")), qPrintable(closer.Log));
    QVERIFY(!w->Modified());
    QCOMPARE(KvDumpSchema(*FDb, QStringLiteral("th")).split(QLatin1Char('\n')), asTh(KvDumpSchema(*FDb, QStringLiteral("tw"))).split(QLatin1Char('\n')));
    QCOMPARE(FDb->scalar(rows.arg(QStringLiteral("th"))), FDb->scalar(rows.arg(QStringLiteral("tw"))));
}

void TestFTableCompile::sameNameTwiceIsRefused_data()
{
    QTest::addColumn<QString>("move"); // a column moved up as well (none: only the rename)
    QTest::newRow("with a move") << "grade";
    QTest::newRow("alone") << "";
}

// Renames a column to a name the table already has. The check must come before the script is built
// and run, giving one message with the name, an empty log and an unchanged dump. Moving a column
// as well takes the path that makes the table again; without it the change would be a plain ALTER.
void TestFTableCompile::sameNameTwiceIsRefused()
{
    QFETCH(QString, move);
    QCOMPARE(loadFixture(*FDb, QStringLiteral("table_inherit_rebuild_fixture.sql")), QString());
    const QString dumpBefore = KvDumpSchema(*FDb, QStringLiteral("th"));
    Option.BackupData = true;
    TfrmTable *w = FHost.Open<TfrmTable>(otTable, QStringLiteral("th"), QStringLiteral("staff"));
    QVERIFY(w);
    TkvStringGrid *g = w->grdColumn;
    const int renamed = KvGridRow(g, QStringLiteral("name"));
    g->SetCells(1, renamed, QStringLiteral("staff_id"));
    if (!move.isEmpty())
        moveUp(w, move);
    w->SetModified(true);
    KvDialogAnswers answers(IDYES);
    KvExecCloser closer;
    w->Compile(nullptr);
    // The real problem, before anything runs, on the cell of the second name.
    QCOMPARE(answers.texts, QStringList{QStringLiteral("同じ名前の列が複数あります：staff_id")});
    QCOMPARE(closer.Log, QString());
    // currentRow counts from 0 without the header, whereas the row numbers of the grid functions
    // start with the header as 0. Grid row 3 is therefore currentRow 2, and the 1 has to be added.
    QCOMPARE(g->currentRow() + 1, renamed);
    QVERIFY(w->Modified());
    QCOMPARE(KvDumpSchema(*FDb, QStringLiteral("th")), dumpBefore);
}

void TestFTableCompile::remadeTableIsCheckedBeforeItIsKept()
{
    // Something the compile does not know of adds a column to the table it makes.
    struct Cleanup {
        KvTestDatabase *db;
        ~Cleanup() { db->exec(QStringLiteral("DROP EVENT TRIGGER IF EXISTS kv_sneak; DROP FUNCTION IF EXISTS public.kv_sneak()")); }
    } cleanup{FDb.get()};
    QCOMPARE(loadFixture(*FDb, QStringLiteral("table_inherit_rebuild_fixture.sql")), QString());
    // Installed after the fixture, whose own CREATE TABLE th.note would otherwise set it off. It
    // is limited to CREATE TABLE, so the ALTER it runs does not call it again. The compile then
    // meets a table with one column more than its script asked for, although no statement failed.
    QCOMPARE(FDb->exec(QStringLiteral(
                 "CREATE FUNCTION public.kv_sneak() RETURNS event_trigger LANGUAGE plpgsql AS $$ BEGIN "
                 "IF EXISTS (SELECT 1 FROM pg_event_trigger_ddl_commands() WHERE object_identity = 'th.note') "
                 "THEN ALTER TABLE th.note ADD COLUMN sneaked integer; END IF; END $$; "
                 "CREATE EVENT TRIGGER kv_sneak ON ddl_command_end WHEN TAG IN ('CREATE TABLE') EXECUTE FUNCTION public.kv_sneak()")),
             QString());
    const QString dumpBefore = KvDumpSchema(*FDb, QStringLiteral("th"));
    const QString rowsBefore = schemaRows(*FDb, QStringLiteral("th"));
    const QString oldOid = FDb->scalar(QStringLiteral("SELECT 'th.note'::regclass::oid"));
    Option.BackupData = true;
    TfrmTable *w = FHost.Open<TfrmTable>(otTable, QStringLiteral("th"), QStringLiteral("note"));
    QVERIFY(w);
    moveUp(w, QStringLiteral("score"));
    KvDialogAnswers answers(IDYES);
    KvExecCloser closer;
    w->Compile(nullptr);
    // Not said to have gone well: the difference is named and everything is undone.
    QVERIFY(!answers.shown(QStringLiteral("コンパイルは正常に終了しました。")));
    // The message has to say what differs and show the order found. The move alone would give id,
    // score, body; the fourth name comes from the trigger.
    QVERIFY2(answers.shown(QStringLiteral("結果が指定と一致しない")) && answers.shown(QStringLiteral("列の順序")) &&
                 answers.shown(QStringLiteral("id, score, body, sneaked")),
             qPrintable(answers.texts.join(QLatin1Char('\n'))));
    QVERIFY(answers.texts.contains(QStringLiteral("エラーが発生したため、全ての変更を取り消しました。")));
    QVERIFY(w->Modified());
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT 'th.note'::regclass::oid")), oldOid);
    QCOMPARE(KvDumpSchema(*FDb, QStringLiteral("th")), dumpBefore);
    QCOMPARE(schemaRows(*FDb, QStringLiteral("th")), rowsBefore);
}

// Takes the PARTITION BY clause out of the source text of a table that has partitions. An ordinary
// table cannot take partitions back, so the compile must stop with a message naming both of them
// before a statement has run.
void TestFTableCompile::partitionsNeedAPartitionedSource()
{
    QCOMPARE(loadFixture(*FDb, QStringLiteral("table_recreate_fixture.sql")), QString());
    const QString before = KvDumpSchema(*FDb, QStringLiteral("tr"));
    TfrmTable *w = FHost.Open<TfrmTable>(otTable, QStringLiteral("tr"), QStringLiteral("measure"));
    QVERIFY(w);
    w->pagObject->setCurrentWidget(w->tabSource);
    QString text = w->txtSource->text();
    // If the clause were written differently, the replacement below would do nothing and the test
    // would compile an unchanged text. This stops it with the text shown.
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

// Follows one table with many properties along two ways: its script run into an empty database,
// and the rebuild by the window. The first result, once shown to equal the original, is then the
// reference for the second.
void TestFTableCompile::tablePropertiesInScriptAndRecreate()
{
    QFETCH(bool, storageShown);
    // The index tablespace in a folder of its own.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString location = folder.path() + QStringLiteral("/space");
    QVERIFY(KvMakeTablespaceFolder(location));
    // A tablespace belongs to the whole server and may be left from a run that was broken off. The
    // schema goes first, as a tablespace that still holds something cannot be dropped. The
    // statements are sent one at a time because CREATE and DROP TABLESPACE are refused inside a
    // transaction block, which several statements sent together would form.
    FDb->exec(QStringLiteral("DROP SCHEMA IF EXISTS tp CASCADE"));
    FDb->exec(QStringLiteral("DROP TABLESPACE IF EXISTS kv_props_space"));
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLESPACE kv_props_space LOCATION %1").arg(QuoteLiteral(location))), QString());
    auto empty = std::make_unique<KvTestDatabase>(QStringLiteral("ftcompe"));
    // Order of release: first the second database, which may have objects in the tablespace, then
    // the schema, then the tablespace. The temporary folder was declared earlier than this object
    // and is therefore destroyed after it, when the server no longer uses the directory. The
    // pointer is held by reference so that the reset reaches the caller's database.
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
                                QStringLiteral("SET STATISTICS 300"), QStringLiteral("SET COMPRESSION pglz"),
                                QStringLiteral("SET (n_distinct=-0.25)"), QStringLiteral("COLLATE pg_catalog.\"C\""), QStringLiteral("NOT VALID"),
                                QStringLiteral("INHERITS (tp.stamp)")})
        QVERIFY2(want.contains(mark), qPrintable(mark + QLatin1Char('\n') + want));

    // The script, run into an empty database, makes the same table.
    ScriptOption.Owner = 0;
    const QStringList script = FHost.Form->ObjectScript(otTable, QStringLiteral("tp"), QStringLiteral("props"), QString(), QString(), 0, QString());
    QString sql;
    for (const QString &line : script)
        sql += (line.trimmed() == QLatin1String(";") ? QStringLiteral(";") : line) + QLatin1Char('\n');
    // The script covers the table alone, and the table inherits from tp.stamp, so the schema and
    // that parent have to be there beforehand.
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
    // Compared with the second database, which still has the table in its original form. There the
    // columns were not moved, so both dumps are taken with true as the third argument, as in the
    // other tests that move a column.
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

// Goes through what the window can do with a foreign table. The danger common to the cases is that
// it is treated as an ordinary one, so the dump must go on saying CREATE FOREIGN TABLE, and
// deleting must work from the same action as for other tables.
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
        // The script does not make what the foreign table stands on: the extension, the server,
        // the schema and the table base are supplied here under the names it uses.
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
        QVERIFY2(answers.questions().isEmpty(), qPrintable(answers.questions().join(QLatin1Char('\n'))));
        QVERIFY(!w->Modified());
        QCOMPARE(KvDumpSchema(*FDb, QStringLiteral("tf"), true).split(QLatin1Char('\n')), before.split(QLatin1Char('\n')));
        // Two relations are expected, feed and base. A third would be a table for keeping rows
        // aside, which a foreign table does not need.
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
    // Both ways of writing a script, one table at a time and many together, are tested with the
    // same expectation, so they cannot drift apart unnoticed.
    QFETCH(QString, table);
    QFETCH(bool, bulk);
    struct Cleanup {
        KvTestDatabase *db;
        ~Cleanup() { db->exec(QStringLiteral("DROP SCHEMA IF EXISTS ty CASCADE")); }
    } cleanup{FDb.get()};
    QCOMPARE(loadFixture(*FDb, QStringLiteral("typed_table_fixture.sql")), QString());
    // The fixture has two typed tables, and the script makes just one. The other is dropped so
    // that the dumps of both databases describe the same set of objects.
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
        // The bulk writer reports a problem per script and not through its return value, so the
        // error field is checked before the lines are used.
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
    // The type is created by hand, because OF ty.person only refers to it. The quoted "Name" keeps
    // its capital letter, so a script that forgot to quote the column would fail here.
    QCOMPARE(empty->exec(QStringLiteral("CREATE SCHEMA ty; CREATE TYPE ty.person AS (id integer, \"Name\" text, note text, born date)")),
             QString());
    QCOMPARE(empty->exec(sql), QString());
    QCOMPARE(KvDumpSchema(*empty, QStringLiteral("ty"), true).split(QLatin1Char('\n')), before.split(QLatin1Char('\n')));
}

// Takes the window from empty to a table that exists: schema, name and two columns are entered,
// one of them the key and one with a name outside ASCII. After the compile the window must no
// longer count as new and must carry the name just given.
void TestFTableCompile::newTable()
{
    TfrmTable *w = open(QString());
    QVERIFY(w);
    QVERIFY(w->IsNew());
    w->cmbSchema->setCurrentText(QStringLiteral("tc"));
    w->txtName->setText(QStringLiteral("fresh"));
    TkvStringGrid *g = w->grdColumn;
    // Room for the header, the two columns entered below and a blank row after them.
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
    // The key's name shows that the window names the constraint itself; left to PostgreSQL it
    // would be called fresh_pkey.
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
    // A row without fault, so that in the first two cases the missing name or schema is the sole
    // reason for a message.
    const QStringList good{QString(), QStringLiteral("a"), QStringLiteral("integer"), QString(), QString(), QString(), QString()};
    QTest::newRow("no name") << "" << "tc" << good << "名前を入力して下さい。";
    QTest::newRow("no schema") << "t" << "" << good << "スキーマ名を入力して下さい。";
    QTest::newRow("column without a name") << "t" << "tc" << QStringList{QString(), QString(), QStringLiteral("integer"), QString(), QString(), QString(), QString()}
                                           << "列の名前を指定して下さい。";
    QTest::newRow("column without a type") << "t" << "tc" << QStringList{QString(), QStringLiteral("a"), QString(), QString(), QString(), QString(), QString()}
                                           << "列の型を指定して下さい。";
    // Seven empty cells count as a blank row and not as a column without a name. The message is
    // therefore that there is no column at all, whereas the nameless row above has a type and is
    // taken for a column begun but not finished.
    QTest::newRow("no column") << "t" << "tc" << QStringList(7, QString()) << "項目列を１つ以上指定して下さい。";
}

// Each case must end in precisely one message, with the window still new and no table t in the
// schema. No closer for the execution window is set up, since the compile has to stop before it
// gets that far.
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

// The test class is declared in a source file and not in a header, so its moc output has to be
// included here at the end; without it the Q_OBJECT members would be undefined.
KV_TEST_MAIN(TestFTableCompile)
#include "test_ftable_compile.moc"
