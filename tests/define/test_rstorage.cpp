// The storage-parameter frame: the reloptions reader (table of cases), the clause builders, and
// round trips on the server: settings read from a table, the CREATE clauses and the ALTER
// statements the frame writes run on the server and leave reloptions as the frame showed them.
// Another tablespace on the storage page of a table, an index or a materialized view is one
// ALTER ... SET TABLESPACE (the server's log shows it), and every view on the table stays.
#include "fddlexec.h"
#include "findex.h"
#include "fmain.h"
#include "fmview.h"
#include "fobject.h"
#include "ftable.h"
#include "kvdialogs_testutil.h"
#include "kvexec_testutil.h"
#include "kvserverlog_testutil.h"
#include "kvtbs_testutil.h"
#include "kvdb.h"
#include "kvgrid.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"
#include "rstorage.h"

#include <QGroupBox>
#include <QMdiArea>
#include <QMdiSubWindow>

// Lets QtTest carry the settings as a table column: alterVacuum_data() passes them through
// QVariant, which needs the type declared. It stands at global scope, as the macro may not be used
// inside the unnamed namespace below.
Q_DECLARE_METATYPE(TkvVacuumSettings)

namespace {

// Builds settings from pairs of slot and value, where the slot is the position in
// KvVacuumParamNames(). {{1, "100"}} stands for autovacuum_vacuum_threshold=100. Slots not named
// keep what a new TkvVacuumSettings holds. The index is not checked, so it must be at least 0 and
// below KV_VACUUM_PARAMS.
TkvVacuumSettings settings(std::initializer_list<std::pair<int, const char *>> values)
{
    TkvVacuumSettings s;
    for (const auto &[i, v] : values)
        s.Values[i] = QString::fromUtf8(v);
    return s;
}

// Flattens settings into one string that QCOMPARE can compare and print. The loop walks the slots,
// so the output follows the parameter order whatever order the options were read in. An empty
// value means "not set" and is left out; settings without a value give an empty string.
QString show(const TkvVacuumSettings &s)
{
    QStringList t;
    for (int i = 0; i < KV_VACUUM_PARAMS; ++i)
        if (!s.Values[i].isEmpty())
            t << KvVacuumParamNames()[i] + QLatin1Char('=') + s.Values[i];
    return t.join(QLatin1Char(','));
}

} // namespace

// The slots up to quoteQualifiedName() call the reader and the builders directly; the later ones
// open real windows and run what the frame writes. QtTest runs slots in the order of declaration
// and wraps each data row in init() and cleanup(), so even the direct calls need the test
// database.
class TestRStorage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void readRelOptions_data();
    void readRelOptions();
    void createClauses_data();
    void createClauses();
    void alterVacuum_data();
    void alterVacuum();
    void alterParents_data();
    void alterParents();
    void quoteQualifiedName_data();
    void quoteQualifiedName();

    void roundTripThroughCreate_data();
    void roundTripThroughCreate();
    void roundTripThroughAlter();
    void falseCanBeWrittenAndReset();
    void parentsRoundTrip();
    void sourceModeDecidesTheStorageClauses();
    void temporaryTableOnCommit();
    void tablespaceChangeIsAMove_data();
    void tablespaceChangeIsAMove();
    void unchangedStoragePageRunsNothing();
    void tablespaceListLeavesOutGlobal();

private:
    TfrmTable *open(const QString &schema, const QString &name);
    QStringList relOptions(const QString &table, bool toast = false) const;
    void run(const QStringList &script);
    // The pagila-like table st.category with its index, five views, a materialized view and rows.
    void makeCategory();
    // Server objects shared by the whole run. The log is built on the database and so is created
    // after it.
    std::unique_ptr<KvTestDatabase> FDb;
    std::unique_ptr<KvServerLog> FLog;
    KvTestTablespaces FTbs{QStringLiteral("kvs")};
    // The tablespace that tests move objects to. It is created once in initTestCase(), since
    // tablespaces belong to the server and outlive the schema that init() drops.
    QString FMoveTo;
    KvWindowHost FHost;
};

void TestRStorage::initTestCase()
{
    // Initialization and window registration come before any test, because FHost opens table,
    // index and materialized view windows by their object kind.
    KvSubInitialize();
    KvRegisterTableWindow();
    KvRegisterIndexWindow();
    KvRegisterMViewWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("rstorage"));
    KV_REQUIRE_DB(*FDb);
    FLog = std::make_unique<KvServerLog>(*FDb);
    QCOMPARE(FLog->error(), QString());
    QVERIFY(FTbs.ok());
    // The name is asked for with a blank in it, so a move to it also depends on the identifier
    // being quoted in the ALTER statement.
    FMoveTo = FTbs.Name(QStringLiteral("move to"));
    QVERIFY(FTbs.Make(*FDb, FMoveTo));
}

void TestRStorage::cleanupTestCase()
{
    // The order matters: the windows stop first, then the database object goes, and the
    // tablespaces last, because PostgreSQL refuses to drop a tablespace that still holds objects.
    FHost.Stop();
    FDb.reset();
    FTbs.DropAll({});
    KvSubFinalize();
}

void TestRStorage::init()
{
    // Tests change the global options, for example sourceModeDecidesTheStorageClauses() leaves
    // ShowStorageSource off and quoteQualifiedName() turns UseLowerName on. Resetting here keeps
    // the result of a test independent of the ones before it.
    KvResetOptions();
    Option.UseLowerName = false;
    // Each data row starts with an empty schema, so rows can reuse names such as st.src. CASCADE
    // takes along the views and children the previous row left there. The host starts afterwards,
    // when the schema exists.
    QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA IF EXISTS st CASCADE; CREATE SCHEMA st;")), QString());
    FHost.Start(*FDb, QStringLiteral("st"));
}

// QtTest calls this after a failed row too, so the host is stopped even when a test returned
// early, before the next init() drops the schema.
void TestRStorage::cleanup()
{
    FHost.Stop();
}

// Callers check the result with QVERIFY before using it, so a window that did not open ends the
// test there.
TfrmTable *TestRStorage::open(const QString &schema, const QString &name)
{
    return FHost.Open<TfrmTable>(otTable, schema, name);
}

// Reads the options the server has stored, not what the frame believes. With toast set it follows
// reltoastrelid to the TOAST relation, whose options are stored without the "toast." prefix. A
// table without a TOAST relation matches no row in that join.
QStringList TestRStorage::relOptions(const QString &table, bool toast) const
{
    const QString sql = toast ? QStringLiteral("SELECT array_to_string(t.reloptions, ',') FROM pg_class c JOIN pg_class t ON t.oid = c.reltoastrelid "
                                               "WHERE c.oid = '%1'::regclass")
                              : QStringLiteral("SELECT array_to_string(reloptions, ',') FROM pg_class WHERE oid = '%1'::regclass");
    // Splitting at commas is enough, because the vacuum values are numbers and booleans. Sorting
    // removes the order in which options were set, so literal lists compared with this result must
    // be in alphabetical order.
    QStringList t = FDb->scalar(sql.arg(table)).split(QLatin1Char(','), Qt::SkipEmptyParts);
    t.sort();
    return t;
}

// Runs a script given as lines, the form the frame writes. A line holding only ";" ends a
// statement, and the lines before it go to the server as one text. "ALTER TABLE ... SET (", "    X
// = 1", ")", ";" is thus one call. A failed QCOMPARE leaves only this function: the caller goes
// on, with the test marked as failed.
void TestRStorage::run(const QStringList &script)
{
    QStringList statements;
    QString cur;
    for (const QString &line : script) {
        if (line.trimmed() == QLatin1String(";")) {
            statements << cur;
            cur.clear();
        } else {
            cur += line + QLatin1Char('\n');
        }
    }
    // The last statement may lack its ";" line. roundTripThroughCreate() relies on this, as it
    // passes a CREATE TABLE followed by bare clauses.
    if (!cur.trimmed().isEmpty())
        statements << cur;
    for (const QString &s : statements)
        QCOMPARE(FDb->exec(s), QString());
}

// ---------------------------------------------------------------------------------------------

void TestRStorage::readRelOptions_data()
{
    // The expected text is in the form show() gives: parameter order, with only the slots that are
    // set.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing") << QStringList() << "";
    // Options that are not vacuum parameters share the reloptions array and must be passed over
    // without filling a slot.
    QTest::newRow("other options only") << QStringList{"fillfactor=70", "toast_tuple_target=200"} << "";
    QTest::newRow("float cost delay keeps its fraction") << QStringList{"autovacuum_vacuum_cost_delay=2.5"}
                                                         << "autovacuum_vacuum_cost_delay=2.5";
    QTest::newRow("whole-number scale factor") << QStringList{"autovacuum_vacuum_scale_factor=1"}
                                               << "autovacuum_vacuum_scale_factor=1";
    QTest::newRow("fraction scale factor") << QStringList{"autovacuum_analyze_scale_factor=0.05"}
                                           << "autovacuum_analyze_scale_factor=0.05";
    // The server keeps an option's text as it was given, so exponents can turn up. The reader
    // writes them as plain decimals: 1e-05 becomes 0.00001 and 2.5E1 becomes 25.
    QTest::newRow("exponent written out") << QStringList{"autovacuum_vacuum_scale_factor=1e-05", "autovacuum_vacuum_cost_delay=2.5E1"}
                                          << "autovacuum_vacuum_scale_factor=0.00001,autovacuum_vacuum_cost_delay=25";
    // PostgreSQL accepts several spellings of a boolean. This row and the five after it pin that
    // they are reduced to FALSE or TRUE, so later comparisons need to know only two words.
    QTest::newRow("enabled false") << QStringList{"autovacuum_enabled=false"} << "autovacuum_enabled=FALSE";
    QTest::newRow("enabled off") << QStringList{"autovacuum_enabled=off"} << "autovacuum_enabled=FALSE";
    QTest::newRow("enabled f") << QStringList{"autovacuum_enabled=f"} << "autovacuum_enabled=FALSE";
    QTest::newRow("enabled on") << QStringList{"autovacuum_enabled=on"} << "autovacuum_enabled=TRUE";
    QTest::newRow("enabled TRUE") << QStringList{"autovacuum_enabled=TRUE"} << "autovacuum_enabled=TRUE";
    QTest::newRow("enabled 1") << QStringList{"autovacuum_enabled=1"} << "autovacuum_enabled=TRUE";
    // A missing autovacuum_enabled must stay unset and not turn into FALSE: "not set" follows the
    // server's setting, while FALSE switches autovacuum off for the table.
    QTest::newRow("values without enabled")
        << QStringList{"fillfactor=50", "autovacuum_vacuum_threshold=100", "autovacuum_freeze_table_age=150000000"}
        << "autovacuum_vacuum_threshold=100,autovacuum_freeze_table_age=150000000";
    // The first digit other than zero in each number is the slot it belongs to: 0.3 sits in slot
    // 3, 5.5 in slot 5, 800000000 in slot 8. Two swapped slots would therefore show at once. The
    // same numbering is used by settings() and by txtRel and txtToast.
    QTest::newRow("every parameter")
        << QStringList{"autovacuum_enabled=true",          "autovacuum_vacuum_threshold=1",
                       "autovacuum_analyze_threshold=2",   "autovacuum_vacuum_scale_factor=0.3",
                       "autovacuum_analyze_scale_factor=0.4", "autovacuum_vacuum_cost_delay=5.5",
                       "autovacuum_vacuum_cost_limit=6",   "autovacuum_freeze_min_age=7",
                       "autovacuum_freeze_max_age=800000000", "autovacuum_freeze_table_age=9"}
        << "autovacuum_enabled=TRUE,autovacuum_vacuum_threshold=1,autovacuum_analyze_threshold=2,"
           "autovacuum_vacuum_scale_factor=0.3,autovacuum_analyze_scale_factor=0.4,autovacuum_vacuum_cost_delay=5.5,"
           "autovacuum_vacuum_cost_limit=6,autovacuum_freeze_min_age=7,autovacuum_freeze_max_age=800000000,"
           "autovacuum_freeze_table_age=9";
    // Names are compared whole. A test for the beginning alone would put this value into slot 1.
    QTest::newRow("a name that only begins like one") << QStringList{"autovacuum_vacuum_threshold_x=1"} << "";
}

void TestRStorage::readRelOptions()
{
    QFETCH(QStringList, options);
    QFETCH(QString, expected);
    QCOMPARE(show(KvReadRelOptions(options)), expected);
}

// The rows vary the object kind, the two switches, the parents and the tablespace. The vacuum
// values are the same for each row and are set in createClauses().
void TestRStorage::createClauses_data()
{
    QTest::addColumn<int>("objType");
    QTest::addColumn<bool>("withStorage");
    QTest::addColumn<bool>("autoVacuum");
    QTest::addColumn<QStringList>("parents");
    QTest::addColumn<QString>("tablespace");
    QTest::addColumn<QStringList>("expected");
    // The state does hold vacuum values here, but AutoVacuum is off, so no WITH list is written.
    QTest::newRow("nothing") << int(otTable) << true << false << QStringList() << "" << QStringList();
    // The empty third cell, as an unfilled grid row gives, is skipped. An unquoted name is split
    // at its dot and quoted per part, and one already quoted is not quoted again.
    QTest::newRow("parents quoted per part")
        << int(otTable) << true << false << QStringList{"public.parent", "\"My S\".\"T\"", ""} << ""
        << QStringList{"INHERITS (\"public\".\"parent\", \"My S\".\"T\")"};
    // Relation and TOAST parameters share one WITH list, the TOAST ones last and with their
    // prefix. The comma has to follow each parameter but the last, also across the change from
    // relation to TOAST.
    QTest::newRow("with list, relation then TOAST")
        << int(otTable) << true << true << QStringList() << "pg_default"
        << QStringList{"WITH (", "    AUTOVACUUM_ENABLED = FALSE,", "    AUTOVACUUM_VACUUM_COST_DELAY = 2.5,",
                       "    TOAST.AUTOVACUUM_VACUUM_THRESHOLD = 500", ")", "TABLESPACE \"pg_default\""};
    // Without storage the whole result is empty: parents and tablespace are dropped together with
    // the vacuum list.
    QTest::newRow("script output without storage")
        << int(otTable) << false << true << QStringList{"p"} << "pg_default" << QStringList();
    // Parents and vacuum values in the state are ignored for an index; of these clauses only
    // TABLESPACE applies to it.
    QTest::newRow("index: only the tablespace")
        << int(otIndex) << true << true << QStringList{"p"} << "ts" << QStringList{"TABLESPACE \"ts\""};
}

void TestRStorage::createClauses()
{
    QFETCH(int, objType);
    QFETCH(bool, withStorage);
    QFETCH(bool, autoVacuum);
    QFETCH(QStringList, parents);
    QFETCH(QString, tablespace);
    QFETCH(QStringList, expected);
    TkvStorageState s;
    s.AutoVacuum = autoVacuum;
    // Slots 0 and 5 for the relation and slot 1 for TOAST. They are filled even in rows where they
    // must not be written, so those rows show that the switches decide and not empty values.
    s.Rel = settings({{0, "FALSE"}, {5, "2.5"}});
    s.Toast = settings({{1, "500"}});
    s.Parents = parents;
    s.Tablespace = tablespace;
    QCOMPARE(KvStorageCreateClauses(s, objType, withStorage), expected);
}

// "saved" is the state read from the server and "now" the state shown. SET is built from the
// values now shown, RESET from saved values that are gone.
void TestRStorage::alterVacuum_data()
{
    QTest::addColumn<bool>("savedOn");
    QTest::addColumn<TkvVacuumSettings>("saved");
    QTest::addColumn<bool>("nowOn");
    QTest::addColumn<TkvVacuumSettings>("now");
    QTest::addColumn<QStringList>("expected");
    const TkvVacuumSettings none;
    QTest::newRow("nothing set, nothing changed") << false << none << false << none << QStringList();
    // Equal states still give a SET with the values, which does no harm on the server. A non-empty
    // script is therefore no sign of a change.
    QTest::newRow("custom on repeats every value")
        << true << settings({{1, "100"}}) << true << settings({{1, "100"}})
        << QStringList{"ALTER TABLE \"s\".\"t\" SET (", "    AUTOVACUUM_VACUUM_THRESHOLD = 100", ")", ";"};
    // Slot 1 was 100 and is now empty, slot 5 stays 2.5: SET names slot 5 alone and RESET names
    // slot 1. Leaving a cleared value out of SET would not remove it, since SET touches only the
    // options it names.
    QTest::newRow("cleared value is reset")
        << true << settings({{1, "100"}, {5, "2.5"}}) << true << settings({{5, "2.5"}})
        << QStringList{"ALTER TABLE \"s\".\"t\" SET (", "    AUTOVACUUM_VACUUM_COST_DELAY = 2.5", ")", ";",
                       "ALTER TABLE \"s\".\"t\" RESET (", "    AUTOVACUUM_VACUUM_THRESHOLD", ")", ";"};
    // "now" still carries the old values, as the fields keep their contents when the box is
    // switched off. AutoVacuum being false outweighs them, and slots 0 and 3 are both reset.
    QTest::newRow("custom off resets what was set")
        << true << settings({{0, "FALSE"}, {3, "1"}}) << false << settings({{0, "FALSE"}, {3, "1"}})
        << QStringList{"ALTER TABLE \"s\".\"t\" RESET (", "    AUTOVACUUM_ENABLED,", "    AUTOVACUUM_VACUUM_SCALE_FACTOR",
                       ")", ";"};
    // FALSE is a value like any other and must be written, not taken for "not set".
    QTest::newRow("false is written")
        << false << none << true << settings({{0, "FALSE"}})
        << QStringList{"ALTER TABLE \"s\".\"t\" SET (", "    AUTOVACUUM_ENABLED = FALSE", ")", ";"};
}

void TestRStorage::alterVacuum()
{
    QFETCH(bool, savedOn);
    QFETCH(TkvVacuumSettings, saved);
    QFETCH(bool, nowOn);
    QFETCH(TkvVacuumSettings, now);
    QFETCH(QStringList, expected);
    TkvStorageState a, b;
    a.AutoVacuum = savedOn;
    a.Rel = saved;
    b.AutoVacuum = nowOn;
    b.Rel = now;
    // The current state comes first and the saved one second; swapped, the result would undo the
    // user's change. The TOAST settings stay at their defaults on both sides, so the rows cover
    // the relation's part.
    QCOMPARE(KvStorageAlterVacuum(b, a, QStringLiteral("\"s\".\"t\""), otTable), expected);
}

// The saved parents are p1 and p2 in each row, passed in by alterParents(). A parent slot is the
// 1-based number of the saved parent a grid row came from, and 0 marks a row that came from none.
void TestRStorage::alterParents_data()
{
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QList<int>>("parentSlots");
    QTest::addColumn<QStringList>("expected");
    const QString h = QStringLiteral("ALTER TABLE \"s\".\"c\"");
    // The trailing empty cell with slot 0 is a blank row and yields no statement.
    QTest::newRow("unchanged") << QStringList{"\"s\".\"p1\"", "\"s\".\"p2\"", ""} << QList<int>{1, 2, 0} << QStringList();
    QTest::newRow("added, typed as schema.name")
        << QStringList{"\"s\".\"p1\"", "\"s\".\"p2\"", "s.p3"} << QList<int>{1, 2, 0}
        << QStringList{h + " INHERIT \"s\".\"p3\"", ";"};
    // The second row came from p2 and now names p9. The old parent is released before the new one
    // is attached.
    QTest::newRow("replaced") << QStringList{"\"s\".\"p1\"", "s.p9"} << QList<int>{1, 2}
                              << QStringList{h + " NO INHERIT \"s\".\"p2\"", ";", h + " INHERIT \"s\".\"p9\"", ";"};
    // The row is still there with slot 1, but its cell is empty, which counts as removing p1.
    QTest::newRow("emptied") << QStringList{"", "\"s\".\"p2\""} << QList<int>{1, 2}
                             << QStringList{h + " NO INHERIT \"s\".\"p1\"", ";"};
    // Only slot 2 is left, so p1 no longer has a row and is released. The slots tell this apart
    // from p1 having been renamed to p2.
    QTest::newRow("deleted row") << QStringList{"\"s\".\"p2\""} << QList<int>{2}
                                 << QStringList{h + " NO INHERIT \"s\".\"p1\"", ";"};
    // The typed text has no dot and is quoted whole as one identifier, so the semicolon in it
    // cannot end the statement.
    QTest::newRow("a typed name cannot smuggle SQL")
        << QStringList{"\"s\".\"p1\"", "\"s\".\"p2\"", "x; DROP TABLE y"} << QList<int>{1, 2, 0}
        << QStringList{h + " INHERIT \"x; DROP TABLE y\"", ";"};
}

void TestRStorage::alterParents()
{
    QFETCH(QStringList, cells);
    QFETCH(QList<int>, parentSlots);
    QFETCH(QStringList, expected);
    TkvStorageState s;
    s.Parents = cells;
    s.ParentSlots = parentSlots;
    QCOMPARE(KvStorageAlterParents(s, {QStringLiteral("\"s\".\"p1\""), QStringLiteral("\"s\".\"p2\"")},
                                   QStringLiteral("\"s\".\"c\"")),
             expected);
}

void TestRStorage::quoteQualifiedName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "parent" << "\"parent\"";
    QTest::newRow("schema.name") << "public.parent" << "\"public\".\"parent\"";
    // Only a dot outside quotes separates schema and name. Cutting at the first dot would break
    // "a.b" in two.
    QTest::newRow("quoted with a dot inside") << "\"a.b\".\"c\"" << "\"a.b\".\"c\"";
    // Blanks around the name and around the dot are trimmed before quoting; inside the quotes they
    // would become part of the identifier.
    QTest::newRow("blanks around") << " s . t " << "\"s\".\"t\"";
}

void TestRStorage::quoteQualifiedName()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // init() turns this option off. The expected names have to come out in quotes with it on as
    // well.
    Option.UseLowerName = true;
    QCOMPARE(KvQuoteQualifiedName(name), expected);
}

// ---------------------------------------------------------------------------------------------

void TestRStorage::roundTripThroughCreate_data()
{
    // The text goes as it is into WITH (...) of st.src. The frame must read it from the catalogue
    // and write clauses that give a copy the same options.
    QTest::addColumn<QString>("with");
    QTest::newRow("floats, whole scale factor, false") << "autovacuum_enabled = false, autovacuum_vacuum_cost_delay = 2.5, "
                                                          "autovacuum_vacuum_scale_factor = 1, autovacuum_analyze_scale_factor = 0.05";
    QTest::newRow("values without enabled") << "autovacuum_vacuum_threshold = 100, autovacuum_freeze_max_age = 300000000";
    QTest::newRow("TOAST settings") << "toast.autovacuum_enabled = true, toast.autovacuum_vacuum_threshold = 500, "
                                       "toast.autovacuum_vacuum_cost_delay = 7.25, autovacuum_vacuum_cost_limit = 300";
    QTest::newRow("every relation parameter")
        << "autovacuum_enabled = true, autovacuum_vacuum_threshold = 1, autovacuum_analyze_threshold = 2, "
           "autovacuum_vacuum_scale_factor = 0.3, autovacuum_analyze_scale_factor = 0.4, autovacuum_vacuum_cost_delay = 5.5, "
           "autovacuum_vacuum_cost_limit = 6, autovacuum_freeze_min_age = 7, autovacuum_freeze_max_age = 800000000, "
           "autovacuum_freeze_table_age = 9";
}

// Carries settings from the server into the frame, from there into a CREATE for a second table,
// and back into a second window. Both ends are compared: the catalogue's options and the state the
// frames show.
void TestRStorage::roundTripThroughCreate()
{
    QFETCH(QString, with);
    // The text column is there so that the table gets a TOAST relation; an int alone has none, and
    // the TOAST options would have no place to be read from.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE st.src (a int, t text) WITH (%1)").arg(with)), QString());
    TfrmTable *w = open(QStringLiteral("st"), QStringLiteral("src"));
    QVERIFY(w);
    QVERIFY(w->Storage()->chkAutoVacuum->isChecked());
    QStringList clauses;
    w->Storage()->GetSourceCreate(clauses, smShow);
    QVERIFY(!clauses.isEmpty());
    // The clauses are what follows the column list in a CREATE TABLE. They hold no ";" line, so
    // run() sends them and the first line as one statement.
    run(QStringList{QStringLiteral("CREATE TABLE st.copy (a int, t text)")} + clauses);
    QCOMPARE(relOptions(QStringLiteral("st.copy")), relOptions(QStringLiteral("st.src")));
    QCOMPARE(relOptions(QStringLiteral("st.copy"), true), relOptions(QStringLiteral("st.src"), true));
    // And the frame shows the copy exactly as the table it copies.
    TfrmTable *c = open(QStringLiteral("st"), QStringLiteral("copy"));
    QVERIFY(c);
    // Comparing the catalogue alone would miss a value the frame reads differently from how it
    // wrote it, hence the second comparison through State().
    const TkvStorageState a = w->Storage()->State(), b = c->Storage()->State();
    QCOMPARE(show(b.Rel), show(a.Rel));
    QCOMPARE(show(b.Toast), show(a.Toast));
    // Nothing changed: nothing to alter but the repeated values of the custom settings.
    QVERIFY(!w->Storage()->IsChanged(ptNormal));
    QStringList alter;
    w->Storage()->GetSourceAlterV(alter);
    // GetSourceAlterV() may still write a SET here, so the check looks only for RESET: a RESET
    // would mean that a loaded value was taken for a cleared one.
    QVERIFY(!alter.join(QLatin1Char('\n')).contains(QStringLiteral("RESET")));
}

// Edits the fields in the window, runs the ALTER statements the frame writes and checks them
// against the catalogue and against a reload.
void TestRStorage::roundTripThroughAlter()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE st.alt (a int, t text) WITH (autovacuum_vacuum_cost_delay = 2.5, "
                                      "autovacuum_vacuum_threshold = 100, toast.autovacuum_vacuum_threshold = 500)")),
             QString());
    TfrmTable *w = open(QStringLiteral("st"), QStringLiteral("alt"));
    QVERIFY(w);
    TfraStorage *f = w->Storage();
    QCOMPARE(f->txtRel[5]->text(), QStringLiteral("2.5"));
    QCOMPARE(f->txtRel[1]->text(), QStringLiteral("100"));
    QCOMPARE(f->txtToast[1]->text(), QStringLiteral("500"));
    // Loading fills the same fields the user edits, and that must not count as a change.
    QVERIFY(!w->Modified());
    // Change one value, clear one, add one on each side.
    f->txtRel[5]->setText(QStringLiteral("3.75"));
    // Slot 1 had 100 and must end up in a RESET, while slots 5 and 3 go into the SET. In the TOAST
    // settings slot 6 is added and slot 1 with 500 is left alone.
    f->txtRel[1]->clear();
    f->txtRel[3]->setText(QStringLiteral("1"));
    f->txtToast[6]->setText(QStringLiteral("250"));
    QVERIFY(w->Modified());
    QVERIFY(f->IsChanged(ptNormal));
    // Taken before the script runs, to be compared after the reload with what the frame reads
    // back.
    const TkvStorageState shown = f->State();
    QStringList script;
    f->GetSourceAlterV(script);
    run(script);
    QCOMPARE(relOptions(QStringLiteral("st.alt")),
             (QStringList{QStringLiteral("autovacuum_vacuum_cost_delay=3.75"), QStringLiteral("autovacuum_vacuum_scale_factor=1")}));
    QCOMPARE(relOptions(QStringLiteral("st.alt"), true),
             (QStringList{QStringLiteral("autovacuum_vacuum_cost_limit=250"), QStringLiteral("autovacuum_vacuum_threshold=500")}));
    // The script went through FDb and not through the window, so the window has not seen its
    // changes saved. The flag is cleared by hand before the reload.
    w->SetModified(false);
    w->Reload(nullptr);
    QCOMPARE(show(f->State().Rel), show(shown.Rel));
    QCOMPARE(show(f->State().Toast), show(shown.Toast));
    // After the reload the saved state is the new one, so the same fields that counted as changed
    // above no longer do.
    QVERIFY(!f->IsChanged(ptNormal));
}

// The "enabled" box has three states: partially checked means not set, unchecked means FALSE and
// checked means TRUE. The test makes sure that FALSE reaches the server and can be taken back
// again.
void TestRStorage::falseCanBeWrittenAndReset()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE st.flag (a int)")), QString());
    TfrmTable *w = open(QStringLiteral("st"), QStringLiteral("flag"));
    QVERIFY(w);
    TfraStorage *f = w->Storage();
    QVERIFY(!f->chkAutoVacuum->isChecked());
    QVERIFY(!f->chkEnabled->isEnabled());
    f->chkAutoVacuum->click();
    QVERIFY(f->chkEnabled->isEnabled());
    // Switching custom settings on must not choose a value yet; a plain unchecked box at this
    // point would write FALSE without the user asking for it.
    QCOMPARE(f->chkEnabled->checkState(), Qt::PartiallyChecked);
    f->chkEnabled->setCheckState(Qt::Unchecked);
    QVERIFY(f->IsChanged(ptNormal));
    QStringList script;
    f->GetSourceAlterV(script);
    run(script);
    QCOMPARE(relOptions(QStringLiteral("st.flag")), QStringList{QStringLiteral("autovacuum_enabled=false")});
    w->SetModified(false);
    // The reload makes autovacuum_enabled=false the saved state. The second half needs this,
    // because RESET names only what was saved as set.
    w->Reload(nullptr);
    QVERIFY(f->chkAutoVacuum->isChecked());
    QCOMPARE(f->chkEnabled->checkState(), Qt::Unchecked);
    // Custom settings off: everything set is reset.
    f->chkAutoVacuum->click();
    // Starts from an empty list, so that the second run cannot repeat the SET of the first half.
    script.clear();
    f->GetSourceAlterV(script);
    run(script);
    QCOMPARE(relOptions(QStringLiteral("st.flag")), QStringList());
}

void TestRStorage::parentsRoundTrip()
{
    // p3 has the same column b as p2. PostgreSQL lets a table inherit from a parent only if it
    // already has the parent's columns, and kid keeps b after it leaves p2.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE st.p1 (a int); CREATE TABLE st.p2 (b int); CREATE TABLE st.p3 (b int);"
                                      "CREATE TABLE st.kid (k int) INHERITS (st.p1, st.p2);")),
             QString());
    TfrmTable *w = open(QStringLiteral("st"), QStringLiteral("kid"));
    QVERIFY(w);
    TfraStorage *f = w->Storage();
    QCOMPARE(f->cmbStorageType->count(), 2);
    QCOMPARE(f->cmbStorageType->itemText(1), QStringLiteral("継承"));
    // Row 2 of the grid holds the second parent, p2. Overwriting it gives the "replaced" case of
    // alterParents_data(), this time on real tables.
    f->grdPartition->SetCells(0, 2, QStringLiteral("st.p3"));
    QStringList script;
    f->GetSourceAlterP(script, smShow);
    QCOMPARE(script, (QStringList{QStringLiteral("ALTER TABLE \"st\".\"kid\" NO INHERIT \"st\".\"p2\""), QStringLiteral(";"),
                                  QStringLiteral("ALTER TABLE \"st\".\"kid\" INHERIT \"st\".\"p3\""), QStringLiteral(";")}));
    run(script);
    // Read in the order of inhseqno, since the order of the parents counts and the grid shows them
    // as a list.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(inhparent::regclass::text, ',' ORDER BY inhseqno) FROM pg_inherits "
                                        "WHERE inhrelid = 'st.kid'::regclass")),
             QStringLiteral("st.p1,st.p3"));
    w->Reload(nullptr);
    // The names come back quoted per part, the same form in which alterParents() passes its saved
    // parents.
    QCOMPARE(f->CatalogueParents(), (QStringList{QStringLiteral("\"st\".\"p1\""), QStringLiteral("\"st\".\"p3\"")}));
    // CREATE writes the parents it shows.
    QStringList create;
    f->GetSourceCreate(create, smShow);
    QCOMPARE(create.value(0), QStringLiteral("INHERITS (\"st\".\"p1\", \"st\".\"p3\")"));
}

// Two options govern the clauses, each for its own mode: ScriptOption.Storage decides for smText
// and Option.ShowStorageSource for smShow. With its option off, a mode gives no storage clauses at
// all.
void TestRStorage::sourceModeDecidesTheStorageClauses()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE st.sm (a int) WITH (autovacuum_vacuum_threshold = 9)")), QString());
    TfrmTable *w = open(QStringLiteral("st"), QStringLiteral("sm"));
    QVERIFY(w);
    QStringList shown, text, none, off;
    w->Storage()->GetSourceCreate(shown, smShow);
    QVERIFY(shown.contains(QStringLiteral("    AUTOVACUUM_VACUUM_THRESHOLD = 9")));
    ScriptOption.Storage = true;
    w->Storage()->GetSourceCreate(text, smText);
    // With both options on, the two modes must write the same clauses.
    QCOMPARE(text, shown);
    ScriptOption.Storage = false;
    w->Storage()->GetSourceCreate(none, smText);
    QCOMPARE(none, QStringList());
    Option.ShowStorageSource = false;
    w->Storage()->GetSourceCreate(off, smShow);
    QCOMPARE(off, QStringList());
}

void TestRStorage::temporaryTableOnCommit()
{
    KvRunWindowCommand(QStringLiteral("new:45"), FHost.Form);
    // The command opens a window for a new table, which is then picked up as the active child of
    // the main window. The cast gives null if another kind of window is in front.
    auto *w = qobject_cast<TfrmTable *>(FHost.Main->ActiveChild());
    QVERIFY(w);
    TfraStorage *f = w->Storage();
    f->cmbStorageType->setCurrentIndex(f->cmbStorageType->findText(QStringLiteral("一時表")));
    QCOMPARE(f->GetStorageType(), ptTemp);
    // isHidden() and not isVisible(): a widget on a page that is not in front is not visible,
    // though nobody has hidden it.
    QVERIFY(!f->grpOnCommit->isHidden());
    // ON COMMIT exists only for temporary tables. The transaction button stands for DELETE ROWS
    // and the session button for PRESERVE ROWS.
    f->rdoTransaction->setChecked(true);
    QVERIFY(f->IsCreate());
    QStringList clauses;
    f->GetSourceCreate(clauses, smShow);
    QVERIFY(clauses.contains(QStringLiteral("ON COMMIT DELETE ROWS")));
    f->rdoSession->setChecked(true);
    clauses.clear();
    f->GetSourceCreate(clauses, smShow);
    QVERIFY(clauses.contains(QStringLiteral("ON COMMIT PRESERVE ROWS")));
}

// The views make a move distinguishable from a re-create: PostgreSQL drops a table that views
// depend on only with CASCADE, which would take them along. v_names2 rests on v_names and so
// depends on the table at second hand. The 16 rows show whether the data survived.
void TestRStorage::makeCategory()
{
    QCOMPARE(FDb->exec(QStringLiteral(
                 "CREATE TABLE st.category (category_id serial PRIMARY KEY, name text NOT NULL, last_update timestamp NOT NULL DEFAULT now());"
                 "CREATE INDEX category_name_idx ON st.category (name);"
                 "INSERT INTO st.category (name) SELECT 'c' || g FROM generate_series(1, 16) g;"
                 "CREATE VIEW st.v_names AS SELECT name FROM st.category;"
                 "CREATE VIEW st.v_recent AS SELECT * FROM st.category WHERE last_update > now() - interval '1 day';"
                 "CREATE VIEW st.v_count AS SELECT count(*) AS n FROM st.category;"
                 "CREATE VIEW st.v_first AS SELECT min(category_id) AS id FROM st.category;"
                 "CREATE VIEW st.v_names2 AS SELECT upper(name) AS u FROM st.v_names;"
                 "CREATE MATERIALIZED VIEW st.sales_by_category AS SELECT name, count(*) AS total FROM st.category GROUP BY name;")),
             QString());
}

// One row for each kind of object, as each has its own window and its own ALTER statement.
void TestRStorage::tablespaceChangeIsAMove_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("head"); // the statement the move is
    QTest::newRow("table") << int(otTable) << "category" << "ALTER TABLE ";
    QTest::newRow("index") << int(otIndex) << "category_name_idx" << "ALTER INDEX ";
    QTest::newRow("materialized view") << int(otMView) << "sales_by_category" << "ALTER MATERIALIZED VIEW ";
}

// Chooses another tablespace on the storage page, compiles, and looks at the result from three
// sides: the dialogs shown, the statements in the server's log and the catalogue.
void TestRStorage::tablespaceChangeIsAMove()
{
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(QString, head);
    makeCategory();
    const QString dependents = QStringLiteral("SELECT string_agg(relname, ',' ORDER BY relname) FROM pg_class "
                                              "WHERE relnamespace = 'st'::regnamespace AND relkind IN ('v', 'm')");
    const QString viewsBefore = FDb->scalar(dependents);
    // Five views and the materialized view are six names, hence five commas. This also catches a
    // makeCategory() that failed, since a failure there does not stop this test.
    QCOMPARE(viewsBefore.count(QLatin1Char(',')), 5);
    // reltablespace is 0 for an object in the database's default tablespace. No row of
    // pg_tablespace matches that, so the left join and coalesce turn it into an empty string.
    const QString tablespaceOf = QStringLiteral("SELECT coalesce(t.spcname, '') FROM pg_class c LEFT JOIN pg_tablespace t "
                                                "ON t.oid = c.reltablespace WHERE c.oid = 'st.%1'::regclass")
                                     .arg(name);
    QCOMPARE(FDb->scalar(tablespaceOf), QString());
    // Opened through the common base, because the kind varies by row. The casts below then find
    // the storage page and its frame, which each window class holds in its own members.
    auto *w = FHost.Open<TkvDefineForm>(kind, QStringLiteral("st"), name);
    QVERIFY(w);
    QWidget *page = nullptr;
    TfraStorage *frame = nullptr;
    if (auto *t = qobject_cast<TfrmTable *>(w)) {
        page = t->tabStorage;
        frame = t->Storage();
    } else if (auto *i = qobject_cast<TfrmIndex *>(w)) {
        page = i->tabStorage;
        frame = i->fraStorage;
    } else if (auto *m = qobject_cast<TfrmMView *>(w)) {
        page = m->tabStorage;
        frame = m->fraStorage;
    }
    QVERIFY(page && frame);
    w->pagObject->setCurrentWidget(page);
    frame->cmbTBS->showPopup();
    // The tablespace has to be among the entries offered; the choice itself is made below by
    // setting the text.
    QVERIFY(frame->cmbTBS->findText(FMoveTo) >= 0);
    frame->cmbTBS->hidePopup();

    // There, and back to the database's own when the box is emptied (the table's window).
    const QStringList targets = kind == otTable ? QStringList{FMoveTo, QString()} : QStringList{FMoveTo};
    // The second pass for a table works on the window as the first compile left it, so the window
    // must have taken the new tablespace as its saved state.
    for (const QString &target : targets) {
        frame->cmbTBS->setCurrentText(target);
        // Set right before the compile, so that the statements sent while opening the window and
        // the list are not counted.
        FLog->mark();
        {
            // Any question (a re-create would ask) is answered No.
            KvDialogAnswers no(IDNO);
            KvExecCloser closer;
            QVERIFY(w->actCompile->isEnabled());
            w->actCompile->trigger();
            // The low four bits of the flags hold the button set, and MB_OK is 0. A plain message
            // passes, while a question such as one with Yes and No fails the test and prints its
            // text.
            for (const TkvDialogRequest &r : no.requests)
                QVERIFY2((r.Flags & 0x0f) == MB_OK, qPrintable(r.Text));
        }
        // Only the session of the window's own form is asked for, which keeps the queries made
        // through FDb out of the count.
        const QStringList sent = FLog->statements(FHost.Form->MYSID);
        QCOMPARE(sent.size(), 1);
        // ALTER <kind> [st.]<name> SET TABLESPACE <target>, names quoted or not.
        const QRegularExpression expected(QStringLiteral("^") + QRegularExpression::escape(head) + QStringLiteral("(\"?st\"?\\.)?\"?") + name +
                                          QStringLiteral("\"? SET TABLESPACE ") +
                                          (target.isEmpty() ? QStringLiteral("\"?pg_default\"?") : QRegularExpression::escape(KvTbsIdent(target))) +
                                          QStringLiteral("$"));
        QVERIFY2(expected.match(sent.first().trimmed()).hasMatch(), qPrintable(sent.first()));
        // For the emptied box the statement names pg_default, yet the catalogue must give an empty
        // string: PostgreSQL stores 0 when the target is the database's default tablespace.
        QCOMPARE(FDb->scalar(tablespaceOf), target);
        QCOMPARE(FDb->scalar(dependents), viewsBefore);
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM st.category")), QStringLiteral("16"));
        // A compile that worked must leave nothing to save; otherwise the second pass would begin
        // with a modified window.
        QVERIFY(!w->Modified());
    }
}

void TestRStorage::unchangedStoragePageRunsNothing()
{
    makeCategory();
    TfrmTable *w = open(QStringLiteral("st"), QStringLiteral("category"));
    QVERIFY(w);
    w->pagObject->setCurrentWidget(w->tabStorage);
    // Shown and changed back: nothing to do.
    const QString shown = w->Storage()->cmbTBS->currentText();
    w->Storage()->cmbTBS->setCurrentText(FMoveTo);
    // The box was touched twice but ends at the value it began with. The compile must compare
    // values and not go by the fact that something was edited.
    w->Storage()->cmbTBS->setCurrentText(shown);
    FLog->mark();
    {
        KvDialogAnswers no(IDNO);
        // Called directly and not through the action, so the test does not depend on whether the
        // action is enabled while nothing has changed.
        w->Compile(w->actCompile);
        // Exactly one message is expected, the one saying that no changes were found, and after it
        // no statement in the log.
        QCOMPARE(no.texts, QStringList{QStringLiteral("変更箇所が見つかりませんでした。")});
    }
    QCOMPARE(FLog->statements(FHost.Form->MYSID), QStringList());
}

void TestRStorage::tablespaceListLeavesOutGlobal()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE st.t (a int)")), QString());
    TfrmTable *w = open(QStringLiteral("st"), QStringLiteral("t"));
    QVERIFY(w);
    w->pagObject->setCurrentWidget(w->tabStorage);
    TkvComboBox *box = w->Storage()->cmbTBS;
    box->showPopup();
    QStringList offered;
    for (int i = 0; i < box->count(); ++i)
        offered << box->itemText(i);
    box->hidePopup();
    // The catalogues shared by every database live in pg_global: no table can go there.
    QVERIFY2(offered.contains(QStringLiteral("pg_default")) && offered.contains(FMoveTo), qPrintable(offered.join(',')));
    QVERIFY2(!offered.contains(QStringLiteral("pg_global")), qPrintable(offered.join(',')));
    // The table has no tablespace of its own in the catalogue, and the box shows the database's
    // default by name instead of staying empty.
    QCOMPARE(box->currentText(), QStringLiteral("pg_default"));
}

// The class with Q_OBJECT lives in this .cpp file, so the moc output has to be included here,
// after the class is defined.
KV_TEST_MAIN(TestRStorage)
#include "test_rstorage.moc"
