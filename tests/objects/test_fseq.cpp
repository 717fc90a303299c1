// The sequence window on a real main window and connection window against the sequence fixture:
// what script output writes for every sequence (privileges on) run into an empty database gives
// the same sequences and grants; loading; a changed last number keeps grants, comment and column
// default; a new sequence hands out its 初期値 first; a failed compile leaves the sequence as it
// was; 加算 and compile on a name with a single quote; the source page, delete, completion, the
// main window's new-sequence button, and a look at the window.
#include "fddlexec.h"
#include "fobjectcmd.h"
#include "fseq.h"
#include "kvchklst.h"
#include "kvreg.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdialogs_testutil.h"
#include "kvexec_testutil.h"
#include "kvmemo.h"
#include "kvobjects_testutil.h"
#include "kvstdctl.h"
#include "kvsub_files.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"
#include "rgrant.h"

#include <QApplication>
#include <QBuffer>
#include <QMdiSubWindow>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>

using namespace kvobj;

namespace {

// One name with a single quote, double quotes, a semicolon and spaces, so a slip in quoting shows
// both where the name is an identifier and where it sits inside a string literal. The fixture must
// hold a sequence of exactly this name, since initTestCase grants on it.
const QString kOdd = QStringLiteral("it's \"odd\"; x");
const char16_t *const TextCompiled = u"コンパイルは正常に終了しました。";

// What the user does to a number box: its text replaced by typing.
void type(QLineEdit *Edit, const QString &Text)
{
    // Real key events are used because QLineEdit emits textEdited for typing but not for setText.
    // The old text is selected and deleted first, so the box ends up holding exactly Text, or
    // nothing when Text is empty.
    Edit->setFocus();
    Edit->selectAll();
    QTest::keyClick(Edit, Qt::Key_Delete);
    QTest::keyClicks(Edit, Text);
}

QString ident(const QString &Name)
{
    // Needed for the names the tests put into their own SQL: the second role has capitals and a
    // space, and kOdd has quotes, so neither would parse bare.
    return KvQuoteName(Name);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with init and cleanup around each
// test and around each data row. All of them share one database, so a test that makes a sequence
// drops it again, and one that changes a fixture sequence either puts it back or relies on no
// later test reading it. The main window, by contrast, is started afresh each time.
class TestFSeq : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // Stands first because it counts the sequences in the schema and expects only those of the
    // fixture; one left behind by a test before it would break the count.
    void roundTripOfEveryScript();
    void loadsTheDefinition_data();
    void loadsTheDefinition();
    void lastNumberOfSerialKeepsGrantsCommentDefault();
    void newSequenceHandsOutItsStartFirst();
    void failedCompileLeavesTheSequence_data();
    void failedCompileLeavesTheSequence();
    void grantToDroppedRoleUndoesAll();
    void rangeAndLastNumberTogether();
    void stepAndCompileWithQuoteInName();
    void sourcePageMakesItAgainWithGrantsAndComment();
    void deleteSequence();
    void pasteMakesACopyWhereTheOriginalStands();
    void goneSequenceSaysSo();
    void layoutIsSaved();
    void completionInTheSource();
    void newSequenceButton();
    // Stands last because it steps items_id_seq, whose last number loadsTheDefinition expects to
    // be 2.
    void screenshot();

private:
    // An empty name opens a window for a new sequence. The result is null when the sequence
    // already has a window, which is then brought to the front, so tests check the pointer before
    // using it.
    TfrmSeq *open(const QString &name, TOpenMode mode = omDefine);
    // pg_sequences rows, privileges and owning column of every sequence of schema sq, one line
    // per sequence.
    static QString sequenceSummary(const KvTestDatabase &Db);
    // Made once in initTestCase and kept for the whole run. SQL sent through it reaches the
    // database apart from the window's own connection, so it sees only what the window has
    // committed.
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
    // Roles belong to the whole PostgreSQL server and not to one database, so their names are
    // built from the name of the test database, and they must be dropped explicitly at the end.
    QString FR1, FR2; // roles of this run
    // Collects the texts of dialogs no test asked for and answers them with cancel. A test that
    // expects a dialog sets up its own KvDialogAnswers in an inner block; a text that lands here
    // instead makes cleanup fail.
    std::unique_ptr<KvDialogAnswers> FUnexpected;
};

void TestFSeq::initTestCase()
{
    KvSubInitialize();
    KvRegisterSequenceWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("fseq"));
    KV_REQUIRE_DB(*FDb);
    // exec returns the error text, so comparing with an empty string both checks success and
    // prints the server's message on failure.
    QCOMPARE(FDb->exec(KvFixtureText(QStringLiteral("seq_fixture.sql"))), QString());
    FR1 = FDb->name() + QStringLiteral("_r1");
    // Capitals and a space force quoting wherever the role is written, in the scripts as well as
    // in the grants made from the window.
    FR2 = FDb->name() + QStringLiteral("_Seq R2");
    // Three shapes of grant that later tests look for: two privileges at once, one with grant
    // option, and one on the sequence with the awkward name. The round trip finds the first as
    // "=rU/", and stepAndCompileWithQuoteInName finds the last as "=r/".
    QCOMPARE(FDb->exec(QStringLiteral("CREATE ROLE %1 NOLOGIN; CREATE ROLE %2 NOLOGIN;"
                                      "GRANT USAGE, SELECT ON SEQUENCE sq.items_id_seq TO %1;"
                                      "GRANT UPDATE ON SEQUENCE sq.items_id_seq TO %2 WITH GRANT OPTION;"
                                      "GRANT SELECT ON SEQUENCE sq.%3 TO %2;")
                           .arg(ident(FR1), ident(FR2), ident(kOdd))),
             QString());
}

void TestFSeq::cleanupTestCase()
{
    // The setup may have stopped before the database was usable. DROP OWNED comes before DROP ROLE
    // because PostgreSQL refuses to drop a role that still holds privileges.
    if (FDb && FDb->ok())
        FDb->exec(QStringLiteral("DROP OWNED BY %1, %2 CASCADE; DROP ROLE %1; DROP ROLE %2;").arg(ident(FR1), ident(FR2)));
    FDb.reset();
    KvSubFinalize();
}

void TestFSeq::init()
{
    // Tests switch options such as CloseDDL and CodeAssist without putting them back, so each one
    // starts from a reset.
    KvResetOptions();
    // Set up before the main window starts, so that a dialog raised during the start is caught
    // too.
    FUnexpected = std::make_unique<KvDialogAnswers>(IDCANCEL);
    FHost.Start(*FDb, QStringLiteral("sq"));
    QVERIFY(FHost.Form);
}

void TestFSeq::cleanup()
{
    // The hook is reached through the class and not through a window, so one left set would still
    // be there for the next test.
    TfrmDDLExec::CreateHook() = nullptr;
    // The host stops before the collected texts are read, so a dialog raised while the windows
    // close counts as unexpected as well.
    FHost.Stop();
    // The texts are copied and the collector is released before the check, because QVERIFY2 leaves
    // the function on failure and would skip the release.
    const QStringList unexpected = FUnexpected->texts;
    FUnexpected.reset();
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QLatin1Char('|'))));
}

TfrmSeq *TestFSeq::open(const QString &name, TOpenMode mode)
{
    return FHost.Open<TfrmSeq>(otSequence, QStringLiteral("sq"), name, mode);
}

QString TestFSeq::sequenceSummary(const KvTestDatabase &Db)
{
    // Builds one line per sequence, ordered by name since oids differ between two databases. A
    // null relacl means default privileges, so acldefault spells them out and a sequence never
    // granted compares equal to one whose defaults were written explicitly. The owning column
    // comes from the automatic dependency in pg_depend, with "-" for none. format writes a null
    // last_value, meaning a sequence not yet used, as an empty field.
    return Db.scalar(QStringLiteral(
        "SELECT string_agg(format('%s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s', s.sequencename, s.sequenceowner, "
        "s.data_type, s.start_value, s.min_value, s.max_value, s.increment_by, s.cycle, s.cache_size, s.last_value, "
        "array_to_string(coalesce(c.relacl, acldefault('s', c.relowner)), ','), "
        "coalesce((SELECT t.relname || '.' || a.attname FROM pg_depend d JOIN pg_class t ON t.oid = d.refobjid "
        " JOIN pg_attribute a ON a.attrelid = t.oid AND a.attnum = d.refobjsubid "
        " WHERE d.classid = 'pg_class'::regclass AND d.objid = c.oid AND d.deptype = 'a' AND d.refobjsubid > 0), '-')), "
        "E'\\n' ORDER BY s.sequencename) "
        "FROM pg_sequences s JOIN pg_namespace n ON n.nspname = s.schemaname "
        "JOIN pg_class c ON c.relnamespace = n.oid AND c.relname = s.sequencename WHERE s.schemaname = 'sq'"));
}

void TestFSeq::roundTripOfEveryScript()
{
    ScriptOption.Owner = 0; // always qualified
    ScriptOption.Grant = true;
    ScriptOption.GrantMode = 0;
    ScriptOption.OneScript = true;
    ScriptOption.SameName = true;
    // A second, empty database that receives the script; it goes away at the end of this function,
    // while FDb stays.
    KvTestDatabase target(QStringLiteral("fseqrt"));
    KV_REQUIRE_DB(target);
    // The table the serial column's sequence belongs to must stand before the sequence can be
    // given to its column (and its default needs the sequence: made after, as a dump does).
    QCOMPARE(target.exec(QStringLiteral("CREATE SCHEMA sq; CREATE TABLE sq.items (id integer NOT NULL, name text);")), QString());
    QList<TkvObjectRef> items;
    {
        // Oid order, so the script writes the sequences in the order they were made. The query is
        // the form's own and is not deleted here, only closed before the same form is used to
        // write the scripts.
        TkvQuery *q = FHost.Form->OpenSQL(QStringLiteral("SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                                         "WHERE n.nspname = 'sq' AND c.relkind = 'S' ORDER BY c.oid"));
        for (q->First(); !q->Eof(); q->Next())
            items << TkvObjectRef{otSequence, QStringLiteral("sq"), q->AsString(0), QString(), QString(), 0};
        q->Close();
    }
    // The number of sequences in the fixture; adding one there means changing this number.
    QCOMPARE(items.size(), 11);
    QTemporaryDir dir;
    const TkvScriptRun run{dir.filePath(QStringLiteral("all.sql")), QString(), true};
    const TkvScriptResult result = KvOutputScripts(FHost.Form, items, run);
    QVERIFY2(result.Failed.isEmpty(), qPrintable(result.Failed.join(QLatin1Char('\n'))));
    QCOMPARE(result.Written, items.size());
    QString text;
    QVERIFY(KvReadTextFile(run.Path, text, GetTextEncoding()));
    const QStringList lines = text.split(KvLineBreak());
    // The serial column's sequence is an integer one, given to two roles.
    QVERIFY(lines.contains(QStringLiteral("AS integer")));
    // The role must appear quoted and with its option kept. Losing WITH GRANT OPTION would still
    // give a script that runs, so the text is checked as well as the result.
    QVERIFY(text.contains(QStringLiteral("TO ") + QuoteIdent(FR2) + QStringLiteral(" WITH GRANT OPTION")));
    QCOMPARE(target.exec(scriptText(lines, QStringLiteral("sq"))), QString());
    QCOMPARE(target.exec(QStringLiteral("ALTER TABLE sq.items ALTER id SET DEFAULT nextval('sq.items_id_seq')")), QString());

    const QString before = sequenceSummary(*FDb);
    // string_agg puts line breaks only between rows, so 11 sequences give 10 breaks. This and the
    // checks below prove that the joins dropped or doubled no sequence and that the source side is
    // filled; otherwise two equally empty summaries would pass the comparison.
    QCOMPARE(before.count(QLatin1Char('\n')), items.size() - 1);
    QVERIFY(before.contains(QStringLiteral("items_id_seq | ")));
    QVERIFY(before.contains(QStringLiteral("| integer | 1 | 1 | 2147483647 | 1 | f | 1 | 2 |")));
    // In a PostgreSQL privilege entry r stands for SELECT and U for USAGE, which together are what
    // the first role was given.
    QVERIFY(before.contains(FR1 + QStringLiteral("=rU/")));
    QVERIFY(before.contains(QStringLiteral("items.id")));
    QVERIFY(before.contains(QStringLiteral("desc_old_low | ")));
    QCOMPARE(sequenceSummary(target), before);
    // Each sequence stands where the stored one stands (also one not yet used, or set to restart
    // elsewhere than its start): the next number handed out is the same on both sides.
    for (const TkvObjectRef &ref : items) {
        // Read from the sequence itself and not from pg_sequences, whose last_value is null until
        // the first use and so hides where an unused sequence stands. With is_called false the
        // next number is last_value itself; with true it is one increment further.
        const QString position = QStringLiteral("SELECT last_value || ',' || is_called FROM sq.") + ident(ref.Name);
        QCOMPARE(target.scalar(position), FDb->scalar(position));
    }
}

void TestFSeq::loadsTheDefinition_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("values"); // 最終番号, minimum, maximum, increment, cache
    QTest::addColumn<QString>("boxes");      // NoMinValue, NoMaxValue, 繰り返し, NONE as "1"/"0"
    QTest::addColumn<QString>("owner");      // table.column
    // The boxes "1101" read: no minimum set, no maximum set, not cycling, owned by none. The lone
    // "." is an empty table and an empty column joined by the dot.
    QTest::newRow("plain") << "plain" << QStringList{"1", "1", "9223372036854775807", "1", "1"} << "1101" << ".";
    QTest::newRow("ascending at the top")
        << "asc_top" << QStringList{"9223372036854775806", "1", "9223372036854775807", "1", "1"} << "1101" << ".";
    // Without bounds, a descending sequence runs from -1 down to the lowest number of its type.
    // Both bounds equal these defaults, so both boxes are set.
    QTest::newRow("descending without bounds")
        << "desc_low" << QStringList{"-1", "-9223372036854775808", "-1", "-1", "1"} << "1101" << ".";
    // A maximum of -10 differs from the descending default of -1, so its box is clear, while the
    // minimum is still the type's lowest.
    QTest::newRow("descending at the lowest, with a maximum")
        << "desc_bounded" << QStringList{"-10", "-9223372036854775808", "-10", "-5", "1"} << "1001" << ".";
    // The minimum is one above the bigint default, so it counts as a bound of its own and must not
    // be shown as no minimum.
    QTest::newRow("descending to one above the lowest")
        << "desc_old_low" << QStringList{"-1", "-9223372036854775807", "-1", "-1", "1"} << "0101" << ".";
    QTest::newRow("cycling with a cache") << "cyc" << QStringList{"47", "5", "50", "3", "10"} << "0011" << ".";
    // The default bounds depend on the data type as well as on the direction: -32768 is the
    // smallint lowest, so the box is set here too.
    QTest::newRow("smallint descending") << "small" << QStringList{"-1", "-32768", "-1", "-2", "1"} << "1101" << ".";
    // Owned by a column, so the NONE box is clear and both lists are filled; 2147483647 is the
    // integer default, hence no maximum.
    QTest::newRow("serial column's") << "items_id_seq" << QStringList{"2", "1", "2147483647", "1", "1"} << "1100" << "items.id";
    QTest::newRow("upper case") << "Upper Case" << QStringList{"100", "1", "9223372036854775807", "1", "1"} << "1101" << ".";
    QTest::newRow("quote in the name") << kOdd << QStringList{"1", "1", "9223372036854775807", "2", "1"} << "1101" << ".";
}

void TestFSeq::loadsTheDefinition()
{
    QFETCH(QString, name);
    QFETCH(QStringList, values);
    QFETCH(QString, boxes);
    QFETCH(QString, owner);
    TfrmSeq *w = open(name);
    QVERIFY(w);
    const KvServerInfo s = FDb->server();
    QCOMPARE(w->windowTitle(), QStringLiteral("SEQUENCE - sq.%1 @ %2/%3:%4").arg(name, FDb->name(), s.host, s.port));
    QCOMPARE((QStringList{w->txtLastNo->text(), w->txtMin->text(), w->txtMax->text(), w->txtInc->text(), w->txtCache->text()}),
             values);
    auto bit = [](TkvCheckBox *c) { return c->isChecked() ? QLatin1Char('1') : QLatin1Char('0'); };
    // Same order as the boxes column. Starting with an empty QString makes the four characters
    // join into a string.
    QCOMPARE(QString() + bit(w->chkNoMin) + bit(w->chkNomax) + bit(w->chkCycle) + bit(w->chkOwned), boxes);
    QCOMPARE(w->cmbTable->currentText() + QLatin1Char('.') + w->cmbColumn->currentText(), owner);
    // A box that says no bound, or owned by none, locks the field it makes meaningless.
    QCOMPARE(w->txtMin->isEnabled(), !w->chkNoMin->isChecked());
    QCOMPARE(w->cmbTable->isEnabled(), !w->chkOwned->isChecked());
    QCOMPARE(w->lblLastNo->text(), QStringLiteral("最終番号"));
    // PostgreSQL knows a sequence's current value only in a session that has called nextval or
    // setval on it, and this window's session has done neither yet.
    QCOMPARE(w->pnlCurrent->text(), QStringLiteral("(不明)"));
    QVERIFY(!w->pnlName->isEnabled());
    QVERIFY(!w->Modified());
    QVERIFY(!w->actCompile->isEnabled());
    QVERIFY(w->actInc->isEnabled());
    // Loaded as it is, nothing is due.
    QStringList alter;
    w->GetSourceAlter(alter);
    QCOMPARE(alter, QStringList());
    // The same sequence again brings the first window to the front.
    QVERIFY(!open(name));
    QCOMPARE(FHost.Count<TfrmSeq>(), 1);
}

void TestFSeq::lastNumberOfSerialKeepsGrantsCommentDefault()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE sq.orders (id serial, note text); INSERT INTO sq.orders (note) VALUES ('x');"
                                      "GRANT USAGE ON SEQUENCE sq.orders_id_seq TO %1; GRANT SELECT, UPDATE ON SEQUENCE sq.orders_id_seq TO %2;"
                                      "COMMENT ON SEQUENCE sq.orders_id_seq IS 'order numbers';")
                           .arg(ident(FR1), ident(FR2))),
             QString());
    // The parts are joined with ||, which gives null as soon as one part is null. A lost grant,
    // comment or default therefore empties the whole text and cannot compare equal to the state
    // before.
    auto state = [this] {
        return FDb->scalar(QStringLiteral(
            "SELECT array_to_string(c.relacl, ',') || ' | ' || obj_description(c.oid, 'pg_class') || ' | ' || "
            "pg_get_expr(d.adbin, d.adrelid) || ' | ' || pg_get_serial_sequence('sq.orders', 'id') FROM pg_class c, pg_attrdef d "
            "WHERE c.oid = 'sq.orders_id_seq'::regclass AND d.adrelid = 'sq.orders'::regclass AND d.adnum = 1"));
    };
    const QString before = state();
    QVERIFY(before.contains(QStringLiteral("order numbers")));
    QVERIFY(before.contains(QStringLiteral("nextval('sq.orders_id_seq'::regclass)")));
    TfrmSeq *w = open(QStringLiteral("orders_id_seq"));
    QVERIFY(w);
    QCOMPARE(w->txtLastNo->text(), QStringLiteral("1"));
    type(w->txtLastNo, QStringLiteral("100"));
    QVERIFY(w->Modified());
    QVERIFY(w->actCompile->isEnabled());
    // Stepping is locked while an edit is pending, as it would move the last number under the
    // user's hands.
    QVERIFY(!w->actInc->isEnabled());
    {
        KvDialogAnswers yes(IDYES);
        // Both helpers must exist before Compile, because the dialogs and the execution window
        // appear inside that call; what they collected is read afterwards.
        KvExecCloser closer;
        w->Compile(w->actCompile);
        // Only the last number changed: no statement to show, the window says that it compiled.
        QCOMPARE(yes.texts, QStringList{QString::fromUtf16(TextCompiled)});
    }
    QVERIFY(!w->Modified());
    QCOMPARE(state(), before);
    QCOMPARE(w->txtLastNo->text(), QStringLiteral("100"));
    // The window's session has set the sequence: its current value is known.
    QVERIFY(w->SteppedInSession());
    QCOMPARE(w->pnlCurrent->text(), QStringLiteral("100"));
    // The typed 100 counts as already handed out, so the next number is 101. For a new sequence
    // the same box is the start value and is handed out itself.
    QCOMPARE(FDb->scalar(QStringLiteral("INSERT INTO sq.orders (note) VALUES ('y') RETURNING id")), QStringLiteral("101"));

    // With a change ALTER makes, both go through the execution window in one transaction (kept
    // open after the run, so that its log can be read).
    Option.CloseDDL = false;
    type(w->txtLastNo, QStringLiteral("500"));
    type(w->txtCache, QStringLiteral("5"));
    {
        KvDialogAnswers yes(IDYES);
        KvExecCloser closer;
        w->Compile(w->actCompile);
        QVERIFY2(closer.Log.contains(QStringLiteral("CACHE 5")), qPrintable(closer.Log));
        QVERIFY(yes.shown(QString::fromUtf16(TextCompiled)));
    }
    QCOMPARE(state(), before);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT cache_size FROM pg_sequences WHERE schemaname = 'sq' AND sequencename = 'orders_id_seq'")),
             QStringLiteral("5"));
    // Last number 500 plus increment 1. The cache of 5 makes the session reserve 501 to 505 at
    // once, but it still hands out 501 first.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT nextval('sq.orders_id_seq')")), QStringLiteral("501"));
    QCOMPARE(FDb->exec(QStringLiteral("DROP TABLE sq.orders")), QString());
}

void TestFSeq::newSequenceHandsOutItsStartFirst()
{
    // The empty name is what makes this a window for a new sequence.
    TfrmSeq *w = open(QString());
    QVERIFY(w);
    QVERIFY(w->IsNew());
    QCOMPARE(w->windowTitle(), QStringLiteral("SEQUENCE - 新規"));
    QCOMPARE(w->lblLastNo->text(), QStringLiteral("初 期 値"));
    QVERIFY(w->pnlName->isEnabled());
    // isVisibleTo asks whether the panel would show if w did, so the answer does not depend on w
    // being on screen.
    QVERIFY(!w->pnlCurrent->isVisibleTo(w));
    for (QWidget *page : {w->tabSource, w->tabGrant, w->tabCross})
        QVERIFY(!w->pagObject->isTabVisible(w->pagObject->indexOf(page)));
    QVERIFY(!w->actInc->isEnabled());
    QVERIFY(!w->actDelete->isEnabled());
    QCOMPARE(w->cmbSchema->currentText(), QStringLiteral("sq"));
    // The defaults as the window shows them.
    QCOMPARE(w->GetSourceCreate().mid(1),
             (QStringList{"INCREMENT 1", "START 1", "NO MAXVALUE", "NO MINVALUE", "NO CYCLE ", "CACHE 1", "OWNED BY NONE", ";"}));
    // A capital letter, so the log and the queries below prove that the name is quoted and not
    // folded to lower case.
    QTest::keyClicks(w->txtName, QStringLiteral("Fresh"));
    Option.CloseDDL = false; // the log stays to be read
    type(w->txtLastNo, QStringLiteral("50"));
    type(w->txtInc, QStringLiteral("10"));
    {
        KvDialogAnswers yes(IDYES);
        KvExecCloser closer;
        w->Compile(w->actCompile);
        QVERIFY2(closer.Log.contains(QStringLiteral("CREATE SEQUENCE \"sq\".\"Fresh\"")), qPrintable(closer.Log));
        // START 50 alone leaves the sequence unused at 50. A setval that marked 50 as used would
        // make the first number 60.
        QVERIFY(!closer.Log.contains(QStringLiteral("setval")));
    }
    // The same window now stands for the stored sequence: its title, label and pages change
    // without it being opened again.
    QVERIFY(!w->IsNew());
    QVERIFY(w->windowTitle().startsWith(QStringLiteral("SEQUENCE - sq.Fresh @ ")));
    QCOMPARE(w->lblLastNo->text(), QStringLiteral("最終番号"));
    QVERIFY(w->pagObject->isTabVisible(w->pagObject->indexOf(w->tabSource)));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT nextval('sq.\"Fresh\"')")), QStringLiteral("50"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT nextval('sq.\"Fresh\"')")), QStringLiteral("60"));
    QCOMPARE(FDb->exec(QStringLiteral("DROP SEQUENCE sq.\"Fresh\"")), QString());
}

void TestFSeq::failedCompileLeavesTheSequence_data()
{
    QTest::addColumn<QString>("min");     // typed into the minimum with NoMinValue cleared; empty: untouched
    QTest::addColumn<QString>("lastNo");  // typed into 最終番号
    QTest::addColumn<QString>("cache");   // typed into the cache; empty: untouched
    QTest::addColumn<QString>("error");
    // The sequence cyc has 5 to 50 as its range. A minimum of 60 lies above its maximum, while 30
    // is a valid last number, so only the range can be at fault.
    QTest::newRow("minimum above the maximum") << "60" << "30" << "" << "MINVALUE";
    // Here CACHE 7 is valid by itself and 9999 lies above the maximum of 50. The cache must be
    // back at its old value afterwards, which shows that both steps share one transaction.
    QTest::newRow("last number out of range, after an ALTER that ran") << "" << "9999" << "7" << "9999";
}

void TestFSeq::failedCompileLeavesTheSequence()
{
    QFETCH(QString, min);
    QFETCH(QString, lastNo);
    QFETCH(QString, cache);
    QFETCH(QString, error);
    const QString definition = QStringLiteral("SELECT format('%s %s %s %s %s', min_value, max_value, increment_by, cache_size, last_value) "
                                              "FROM pg_sequences WHERE schemaname = 'sq' AND sequencename = 'cyc'");
    const QString before = FDb->scalar(definition);
    TfrmSeq *w = open(QStringLiteral("cyc"));
    QVERIFY(w);
    if (!min.isEmpty())
        type(w->txtMin, min);
    if (!cache.isEmpty())
        type(w->txtCache, cache);
    type(w->txtLastNo, lastNo);
    {
        KvDialogAnswers answers(IDYES);
        KvExecCloser closer;
        w->Compile(w->actCompile);
        // The message may come in a dialog or in the log of the execution window, depending on the
        // way the compile took, so either counts.
        QVERIFY2(answers.shown(error) || closer.Log.contains(error), qPrintable(answers.texts.join(QLatin1Char('|')) + closer.Log));
        QVERIFY(!answers.shown(QString::fromUtf16(TextCompiled)));
        QVERIFY(!closer.Log.contains(QString::fromUtf16(TextCompiled)));
    }
    QCOMPARE(FDb->scalar(definition), before);
    // The edits stay for the user to mend; the session is usable and outside a transaction.
    QVERIFY(w->Modified());
    QCOMPARE(w->txtLastNo->text(), lastNo);
    QVERIFY(!w->SteppedInSession());
    QVERIFY(!FHost.Form->dbsMain->InTransaction());
    // In a failed transaction PostgreSQL refuses further queries, so even this plain one would
    // fail if the rollback had been left out.
    QCOMPARE(FHost.Form->OpenSQL(QStringLiteral("SELECT 1"))->AsString(0), QStringLiteral("1"));
    FHost.Form->qryExec->Close();
}

void TestFSeq::grantToDroppedRoleUndoesAll()
{
    // Made before the window opens, so that the window can list it, and dropped only after its
    // grant has been ticked.
    const QString gone = FDb->name() + QStringLiteral("_gone");
    QCOMPARE(FDb->exec(QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(ident(gone))), QString());
    const QString acl = QStringLiteral("SELECT coalesce(array_to_string(relacl, ','), '-') FROM pg_class WHERE oid = 'sq.plain'::regclass");
    const QString before = FDb->scalar(acl);
    TfrmSeq *w = open(QStringLiteral("plain"), omGrant);
    QVERIFY(w && w->fraGrant);
    // The role just created holds no privilege on the sequence, yet the loop below needs a row for
    // it as well as for the first role. The click handler is called by hand after the mode is set.
    w->fraGrant->SetShowMode(1);
    w->fraGrant->rdoShowModeClick();
    // The letter r is PostgreSQL's sign for SELECT; its position in Letters is the index that
    // ToggleL takes.
    const int select = int(w->fraGrant->Kind().Letters.indexOf(QLatin1Char('r')));
    QVERIFY(select >= 0);
    // A grant that can be given, then one to a role dropped meanwhile.
    for (const QString &role : {FR1, gone}) {
        // The toggle works on the selected rows, so the row of the previous role has to be
        // deselected first.
        w->fraGrant->lstGrant->clearSelection();
        QTreeWidgetItem *item = nullptr;
        for (int i = 0; i < w->fraGrant->lstGrant->topLevelItemCount(); ++i)
            if (w->fraGrant->lstGrant->topLevelItem(i)->text(0) == role)
                item = w->fraGrant->lstGrant->topLevelItem(i);
        QVERIFY2(item, qPrintable(role));
        item->setSelected(true);
        w->fraGrant->chkGrant->ToggleL(select);
    }
    QVERIFY(w->fraGrant->IsChanged());
    QVERIFY(w->actCompile->isEnabled());
    QCOMPARE(FDb->exec(QStringLiteral("DROP ROLE %1").arg(ident(gone))), QString());
    {
        KvDialogAnswers answers(IDYES);
        KvExecCloser closer;
        w->Compile(w->actCompile);
        // Part of the server's English message for an unknown role.
        QVERIFY2(closer.Log.contains(QStringLiteral("does not exist")), qPrintable(closer.Log));
        QVERIFY(!answers.shown(QString::fromUtf16(TextCompiled)));
    }
    // The grant to the first role would have succeeded alone; finding the privileges unchanged
    // shows it was undone together with the failed one.
    QCOMPARE(FDb->scalar(acl), before);
    QVERIFY(w->fraGrant->IsChanged());
    QVERIFY(!FHost.Form->dbsMain->InTransaction());
}

// A range that leaves the stored position outside it goes in together with a last number inside.
void TestFSeq::rangeAndLastNumberTogether()
{
    // One nextval leaves the sequence standing at 1, which the new minimum of 100 shuts out.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE SEQUENCE sq.moving; SELECT nextval('sq.moving');")), QString());
    TfrmSeq *w = open(QStringLiteral("moving"));
    QVERIFY(w);
    QVERIFY(w->chkNoMin->isChecked());
    w->chkNoMin->click();
    QVERIFY(w->txtMin->isEnabled());
    type(w->txtMin, QStringLiteral("100"));
    type(w->txtLastNo, QStringLiteral("150"));
    {
        KvDialogAnswers yes(IDYES);
        KvExecCloser closer;
        w->Compile(w->actCompile);
        QVERIFY2(yes.shown(QString::fromUtf16(TextCompiled)), qPrintable(yes.texts.join(QLatin1Char('|')) + closer.Log));
    }
    // The start value moves to 150 too: PostgreSQL refuses a start below the minimum, and the old
    // start of 1 lies below 100.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT min_value || ' ' || start_value || ' ' || last_value FROM pg_sequences "
                                        "WHERE sequencename = 'moving'")),
             QStringLiteral("100 150 150"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT nextval('sq.moving')")), QStringLiteral("151"));
    QCOMPARE(FDb->exec(QStringLiteral("DROP SEQUENCE sq.moving")), QString());
}

void TestFSeq::stepAndCompileWithQuoteInName()
{
    TfrmSeq *w = open(kOdd);
    QVERIFY(w);
    QCOMPARE(w->pnlCurrent->text(), QStringLiteral("(不明)"));
    // This sequence is still unused at 1 with an increment of 2, so the first step hands out 1
    // itself and the second gives 3. The button and the action are each used once, to show that
    // they do the same.
    w->btnInc->click();
    QCOMPARE(w->pnlCurrent->text(), QStringLiteral("1"));
    QVERIFY(w->SteppedInSession());
    w->actInc->trigger();
    QCOMPARE(w->pnlCurrent->text(), QStringLiteral("3"));
    QCOMPARE(w->txtLastNo->text(), QStringLiteral("3"));
    type(w->txtLastNo, QStringLiteral("41"));
    type(w->txtInc, QStringLiteral("4"));
    QVERIFY(!w->actInc->isEnabled());
    {
        KvDialogAnswers yes(IDYES);
        KvExecCloser closer;
        w->Compile(w->actCompile);
        QVERIFY(yes.shown(QString::fromUtf16(TextCompiled)));
    }
    QCOMPARE(w->pnlCurrent->text(), QStringLiteral("41"));
    QCOMPARE(w->txtInc->text(), QStringLiteral("4"));
    // The name is quoted twice: first as an identifier, which doubles its double quotes, then as a
    // literal, which doubles its single quote, giving 'sq."it''s ""odd""; x"'. The result is 41
    // plus the new increment of 4.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT nextval(%1)").arg(QuoteLiteral(QStringLiteral("sq.") + ident(kOdd)))),
             QStringLiteral("45"));
    // The grant the fixture gave stays.
    QVERIFY(FDb->scalar(QStringLiteral("SELECT array_to_string(relacl, ',') FROM pg_class WHERE oid = %1::regclass")
                            .arg(QuoteLiteral(QStringLiteral("sq.") + ident(kOdd))))
                .contains(QStringLiteral("=r/")));
    // Puts the increment and the position back to what loadsTheDefinition expects of this fixture
    // sequence.
    QCOMPARE(FDb->exec(QStringLiteral("ALTER SEQUENCE sq.%1 INCREMENT 2 RESTART WITH 1").arg(ident(kOdd))), QString());
}

void TestFSeq::sourcePageMakesItAgainWithGrantsAndComment()
{
    // The two calls hand out 5 and 6, so the sequence stands at 6, apart from its start of 5. The
    // source must carry both numbers.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE SEQUENCE sq.remade START 5; SELECT nextval('sq.remade'); SELECT nextval('sq.remade');"
                                      "GRANT USAGE ON SEQUENCE sq.remade TO %1; COMMENT ON SEQUENCE sq.remade IS 'kept';")
                           .arg(ident(FR1))),
             QString());
    const QString keep = QStringLiteral("SELECT array_to_string(relacl, ',') || ' ' || obj_description(oid, 'pg_class') FROM pg_class "
                                        "WHERE oid = 'sq.remade'::regclass");
    const QString before = FDb->scalar(keep);
    TfrmSeq *w = open(QStringLiteral("remade"), omSource);
    QVERIFY(w);
    QCOMPARE(w->pagObject->currentWidget(), w->tabSource);
    const QString text = w->txtSource->text();
    QVERIFY2(text.startsWith(QStringLiteral("CREATE SEQUENCE \"sq\".\"remade\"\nINCREMENT 1\nSTART 5\n")), qPrintable(text));
    // The true marks 6 as used, so the sequence made again goes on with 7 instead of repeating 6.
    QVERIFY2(text.contains(QStringLiteral("SELECT setval('\"sq\".\"remade\"', 6, true)")), qPrintable(text));
    QVERIFY(!w->Modified());
    // Compile is available here without an edit, unlike on the definition page, where it waits for
    // a change.
    QVERIFY(w->actCompile->isEnabled());
    // replace changes the string it is called on, so it works on a copy of the constant text.
    w->txtSource->setText(QString(text).replace(QStringLiteral("CACHE 1"), QStringLiteral("CACHE 4")));
    Option.CloseDDL = false; // the log stays to be read
    QVERIFY(w->Modified());
    {
        KvDialogAnswers yes(IDYES);
        KvExecCloser closer;
        w->Compile(w->actCompile);
        QVERIFY2(closer.Log.contains(QStringLiteral("DROP SEQUENCE \"sq\".\"remade\"")), qPrintable(closer.Log));
    }
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT cache_size || ' ' || last_value FROM pg_sequences WHERE sequencename = 'remade'")),
             QStringLiteral("4 6"));
    // Grants and comment belong to the dropped sequence and vanish with it, so equal text here
    // means the compile has put them back on the new one.
    QCOMPARE(FDb->scalar(keep), before);
    QVERIFY(!w->Modified());

    // A serial column's sequence cannot be dropped: the compile fails whole and says so.
    TfrmSeq *s = open(QStringLiteral("items_id_seq"), omSource);
    QVERIFY(s);
    s->txtSource->setText(s->txtSource->text().replace(QStringLiteral("CACHE 1"), QStringLiteral("CACHE 3")));
    {
        KvDialogAnswers answers(IDYES);
        KvExecCloser closer;
        s->Compile(s->actCompile);
        // From the server's English message: the default of items.id uses this sequence, so the
        // DROP is refused.
        QVERIFY2(closer.Log.contains(QStringLiteral("depend")), qPrintable(closer.Log));
        QVERIFY(!answers.shown(QString::fromUtf16(TextCompiled)));
    }
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT cache_size FROM pg_sequences WHERE sequencename = 'items_id_seq'")), QStringLiteral("1"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass('sq.items_id_seq') IS NOT NULL")), QStringLiteral("t"));
    s->SetModified(false);
    QCOMPARE(FDb->exec(QStringLiteral("DROP SEQUENCE sq.remade")), QString());
}

void TestFSeq::deleteSequence()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE SEQUENCE sq.\"Gone 'soon'\"")), QString());
    TfrmSeq *w = open(QStringLiteral("Gone 'soon'"));
    QVERIFY(w);
    QVERIFY(w->actDelete->isEnabled());
    {
        // Two dialogs are expected, in this order: the question, answered yes, and then the
        // report.
        KvDialogAnswers answers(IDYES);
        QVERIFY(w->DeleteObject());
        QCOMPARE(answers.texts, (QStringList{"オブジェクトを削除しますか？", "オブジェクトが削除されました。"}));
    }
    // to_regclass gives null for a name that does not exist, where a cast to regclass would raise
    // an error. The single quotes are doubled because the name stands inside a literal.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass('sq.\"Gone ''soon''\"') IS NULL")), QStringLiteral("t"));
    // The window goes away by deferred deletion, which waits for the event loop. Sending these
    // events now makes the count below see it gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(FHost.Count<TfrmSeq>(), 0);
    // The server refuses the serial column's sequence: the window stays and says why.
    TfrmSeq *s = open(QStringLiteral("items_id_seq"));
    QVERIFY(s);
    {
        KvDialogAnswers answers(IDYES);
        QVERIFY(!s->DeleteObject());
        QVERIFY(answers.shown(QStringLiteral("depend")));
    }
    QCOMPARE(FHost.Count<TfrmSeq>(), 1);
}

void TestFSeq::pasteMakesACopyWhereTheOriginalStands()
{
    // Both columns matter: a copy at the same number but with another is_called would hand out a
    // different next number.
    const QString original = QStringLiteral("SELECT last_value || ',' || is_called FROM sq.cyc");
    const QString before = FDb->scalar(original);
    TkvPasteRequest r;
    r.Source = TkvObjectRef{otSequence, QStringLiteral("sq"), QStringLiteral("cyc"), QString(), QString(), 0};
    r.SourceForm = FHost.Form;
    r.NewSchema = QStringLiteral("sq");
    r.NewName = QStringLiteral("cyc copy");
    const QStringList script = KvPasteObjectScript(r);
    QCOMPARE(script.first(), QStringLiteral("CREATE SEQUENCE \"sq\".\"cyc copy\""));
    // 47 is where cyc stands in the fixture, so this also relies on the failed compiles having
    // left it alone.
    QVERIFY2(script.contains(QStringLiteral("SELECT setval('\"sq\".\"cyc copy\"', 47, true)")), qPrintable(script.join(QLatin1Char('\n'))));
    QString error;
    {
        KvDialogAnswers answers(IDYES);
        KvExecCloser closer;
        QVERIFY2(KvRunPaste(FHost.Form, r, &error), qPrintable(error));
    }
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT last_value || ',' || is_called FROM sq.\"cyc copy\"")), before);
    // Making and running the script must only read the original; a nextval on it would move it on.
    QCOMPARE(FDb->scalar(original), before);
    QCOMPARE(FDb->exec(QStringLiteral("DROP SEQUENCE sq.\"cyc copy\"")), QString());
}

void TestFSeq::goneSequenceSaysSo()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE SEQUENCE sq.vanishing")), QString());
    TfrmSeq *w = open(QStringLiteral("vanishing"));
    QVERIFY(w);
    // Dropped behind the back of the open window, which learns of it only at the reload.
    QCOMPARE(FDb->exec(QStringLiteral("DROP SEQUENCE sq.vanishing")), QString());
    {
        KvDialogAnswers ok(IDOK);
        w->Reload(w->actRefresh);
        QCOMPARE(ok.texts, QStringList{QStringLiteral("定義情報を読み込めませんでした。")});
    }
    QVERIFY(!w->Modified());
    // Script output names the sequence it could not write instead of writing nothing.
    QString error;
    // Takes the place of the output file. Only the false result and the error naming the sequence
    // are checked, not what was written.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(!FHost.Form->OutputScript(otSequence, QStringLiteral("sq"), QStringLiteral("vanishing"), &buffer, QString(), QString(), 0,
                                      QString(), &error));
    QVERIFY2(error.contains(QStringLiteral("vanishing")), qPrintable(error));
}

void TestFSeq::layoutIsSaved()
{
    // A work area with room for the size (a window never opens larger than the area).
    FHost.Main->resize(1280, 960);
    QCoreApplication::processEvents();
    TfrmSeq *w = open(QStringLiteral("plain"));
    QVERIFY(w);
    QMdiSubWindow *sw = FHost.Main->SubWindowOf(w);
    QVERIFY(sw);
    sw->resize(820, 520);
    QCoreApplication::processEvents();
    // The size of the window inside the frame is what gets saved, so it is taken from w and not
    // from sw. It is copied before the close, after which w is not used again.
    const QSize size = w->size();
    QVERIFY(sw->close());
    QVERIFY(SettingsRegistry->OpenKey(QStringLiteral("GUI\\SEQ"), false));
    // The default of -1 tells a value that was never saved from a real size.
    QCOMPARE(SettingsRegistry->GetInteger(QStringLiteral("Width"), -1), size.width());
    QCOMPARE(SettingsRegistry->GetInteger(QStringLiteral("Height"), -1), size.height());
    SettingsRegistry->CloseKey();
    TfrmSeq *again = open(QStringLiteral("plain"));
    QVERIFY(again);
    QCOMPARE(again->size(), size);
}

void TestFSeq::completionInTheSource()
{
    Option.CodeAssist = true;
    TfrmSeq *w = open(QStringLiteral("plain"), omSource);
    QVERIFY(w);
    // A widget gets the keyboard focus only while its window is the active one, which a test run
    // cannot take for granted.
    QApplication::setActiveWindow(FHost.Main.get());
    w->txtSource->setFocus();
    w->txtSource->setText(QStringLiteral("ALTER SEQUENCE sq"));
    // 17 is the length of "ALTER SEQUENCE sq", so the period is typed right behind the schema name
    // and asks for what the schema holds.
    w->txtSource->setCursorPosition(0, 17);
    QTest::keyClick(w->txtSource, Qt::Key_Period);
    // Polls, because the list need not be there as soon as the key event returns.
    QTRY_VERIFY(w->txtSource->CodeAssist);
    const QStringList captions = w->txtSource->CodeAssist->CaptionList;
    QVERIFY2(captions.contains(QStringLiteral("items_id_seq")) && captions.contains(QStringLiteral("items")),
             qPrintable(captions.join(QLatin1Char(','))));
    w->txtSource->CloseCodeAssist();
    w->SetModified(false);
}

void TestFSeq::newSequenceButton()
{
    QVERIFY(KvHasWindowCommand(QStringLiteral("new:58")));
    QAction *button = FHost.Main->Action(QStringLiteral("btnNewSeq"));
    QVERIFY(button);
    QVERIFY(button->isEnabled());
    // Goes through the main window's own action and not through open, so the new window has to be
    // looked up in the host. No schema is passed; "sq" must come from the one the host was started
    // with.
    button->trigger();
    const QList<TfrmSeq *> windows = FHost.Windows<TfrmSeq>();
    QCOMPARE(windows.size(), 1);
    QVERIFY(windows[0]->IsNew());
    QCOMPARE(windows[0]->cmbSchema->currentText(), QStringLiteral("sq"));
}

void TestFSeq::screenshot()
{
    TfrmSeq *w = open(QStringLiteral("items_id_seq"));
    QVERIFY(w);
    // Stepping first makes the current value show in the picture in place of unknown.
    w->btnInc->click();
    QApplication::processEvents();
    // Saving does not create directories, so each save below would fail without this one. The
    // pictures are for a person to look at: the test checks only that they can be written.
    QDir().mkpath(QStringLiteral("/tmp/shots-h-seq"));
    QVERIFY(w->grab().save(QStringLiteral("/tmp/shots-h-seq/seq_define.png")));
    w->pagObject->setCurrentWidget(w->tabSource);
    QApplication::processEvents();
    QVERIFY(w->grab().save(QStringLiteral("/tmp/shots-h-seq/seq_source.png")));
    w->pagObject->setCurrentWidget(w->tabGrant);
    QApplication::processEvents();
    QVERIFY(w->grab().save(QStringLiteral("/tmp/shots-h-seq/seq_grant.png")));
    w->pagObject->setCurrentWidget(w->tabDefine);
    FHost.Main->resize(1200, 800);
    QApplication::processEvents();
    QVERIFY(FHost.Main->grab().save(QStringLiteral("/tmp/shots-h-seq/seq_main.png")));
    TfrmSeq *n = open(QString());
    QVERIFY(n);
    QApplication::processEvents();
    QVERIFY(n->grab().save(QStringLiteral("/tmp/shots-h-seq/seq_new.png")));
    n->SetModified(false);
}

// The moc output is included below because a class with Q_OBJECT is defined in this source file
// and not in a header.
KV_TEST_MAIN(TestFSeq)
#include "test_fseq.moc"
