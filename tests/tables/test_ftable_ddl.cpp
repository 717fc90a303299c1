// The table's DDL: the CREATE script written for script output runs in an empty database and
// gives a table that pg_dump writes exactly as the source table; copies under another name; the
// alignment, re-create rule and backup name of the builders; the source page.
#include "fmain.h"
#include "fobject.h"
#include "ftable.h"
#include "ftable_ddl.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvgrid.h"
#include "kvmemo.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_text.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTabWidget>

namespace {

// pg_dump's schema text of one table, without the lines that differ from run to run.
QString dumpTable(const KvTestDatabase &Db, const QString &Table, QString *Error)
{
    const KvServerInfo s = Db.server();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // libpq reads the password from PGPASSWORD, so pg_dump does not have to ask for it on a
    // terminal the test run may not have.
    env.insert(QStringLiteral("PGPASSWORD"), s.password);
    p.setProcessEnvironment(env);
    // Without a configured directory the bare program name is looked up through PATH.
    const QString exe = s.pgBin.isEmpty() ? QStringLiteral("pg_dump") : s.pgBin + QStringLiteral("/pg_dump");
    // Ownership and grants are left out because the comparison is about the table itself. The -t
    // value is a pattern in which unquoted upper case folds to lower, so the lower-case names of
    // the test rows match as written.
    p.start(exe, {QStringLiteral("--schema-only"), QStringLiteral("--no-owner"), QStringLiteral("--no-privileges"),
                  QStringLiteral("-h"), s.host, QStringLiteral("-p"), s.port, QStringLiteral("-U"), s.user,
                  QStringLiteral("-t"), Table, Db.name()});
    // pg_dump also exits with an error when the -t pattern matches no table, so a table that was
    // not created ends up here rather than as an empty dump.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        *Error = QString::fromUtf8(p.readAllStandardError());
        return QString();
    }
    QStringList lines;
    // Newer pg_dump versions put a key generated for each run on these two lines; left in, they
    // would make two dumps of identical tables differ.
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (!line.startsWith(QStringLiteral("\\restrict")) && !line.startsWith(QStringLiteral("\\unrestrict")))
            lines << line;
    return lines.join(QLatin1Char('\n'));
}

QString sqlOf(const QStringList &Script)
{
    // Statements end with a line holding only ";".
    QString text;
    for (const QString &line : Script)
        text += (line.trimmed() == QLatin1String(";") ? QStringLiteral(";") : line) + QLatin1Char('\n');
    return text;
}

} // namespace

// Round-trip tests of the script builders against real databases, next to plain data-driven checks
// of the helper functions. FDb holds the fixture tables; FEmpty starts with just the schema td and
// fills up as scriptRoundTrip runs its rows. Qt Test calls init and cleanup around each data row,
// so a row gets a freshly started window host, while both databases keep their contents until
// cleanupTestCase.
class TestFTableDdl : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void scriptRoundTrip_data();
    void scriptRoundTrip();
    void copyUnderANewName_data();
    void copyUnderANewName();
    void scriptOfAMissingTableFails();
    void padding_data();
    void padding();
    void columnTypeText_data();
    void columnTypeText();
    void needsRecreate_data();
    void needsRecreate();
    void backupName_data();
    void backupName();
    void sourcePageShowsTheCreateScript();

private:
    // Held by pointer so that initTestCase can create them after KvSubInitialize and
    // cleanupTestCase can drop them before KvSubFinalize.
    std::unique_ptr<KvTestDatabase> FDb, FEmpty;
    KvWindowHost FHost;
};

void TestFTableDdl::initTestCase()
{
    KvSubInitialize();
    KvRegisterTableWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("ftddl"));
    KV_REQUIRE_DB(*FDb);
    const QString path = KvTestSourceFile(QStringLiteral("fixtures/table_ddl_fixture.sql"));
    QFile f(path);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
    QCOMPARE(FDb->exec(QString::fromUtf8(f.readAll())), QString());
    FEmpty = std::make_unique<KvTestDatabase>(QStringLiteral("ftddle"));
    KV_REQUIRE_DB(*FEmpty);
    // The scripts name their tables with the schema, and CREATE TABLE does not create a missing
    // schema, so td has to be there first.
    QCOMPARE(FEmpty->exec(QStringLiteral("CREATE SCHEMA td")), QString());
}

void TestFTableDdl::cleanupTestCase()
{
    FEmpty.reset();
    FDb.reset();
    KvSubFinalize();
}

void TestFTableDdl::init()
{
    // The tests write to the global ScriptOption; the reset keeps one row's Owner and Index
    // settings from reaching the next.
    KvResetOptions();
    // The logon schema is the tables' own, as a user of the schema has it.
    FHost.Start(*FDb, QStringLiteral("td"));
    QVERIFY(FHost.Form);
}

void TestFTableDdl::cleanup()
{
    FHost.Stop();
}

// FEmpty is not cleaned between rows, so a row that builds on an earlier table, such as a
// partition of measure, cannot pass when it is run alone.
void TestFTableDdl::scriptRoundTrip_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("withIndex");
    // In dependency order: each row's script runs into the database the earlier rows filled.
    QTest::newRow("referenced keys") << "ref" << false;
    QTest::newRow("every type family, defaults, collation, generated") << "types" << false;
    QTest::newRow("serial, identity, every constraint kind, indexes") << "keys" << true;
    QTest::newRow("sequences the columns own, with settings and names of their own") << "seqs" << false;
    QTest::newRow("inheritance parent") << "parent" << false;
    QTest::newRow("inheritance child") << "child" << false;
    QTest::newRow("partitioned table") << "measure" << false;
    QTest::newRow("range partition") << "measure_2025" << false;
    QTest::newRow("default partition") << "measure_rest" << false;
}

// Writes the script from the table in FDb, runs it in FEmpty and compares pg_dump's text of both
// tables. The judge is thus independent of the builder: a lost default, collation, sequence
// setting or constraint name shows up as a difference in the dumps.
void TestFTableDdl::scriptRoundTrip()
{
    QFETCH(QString, table);
    QFETCH(bool, withIndex);
    ScriptOption.Owner = 0; // every name with its schema
    ScriptOption.Index = withIndex;
    // The fourth and fifth arguments are the target schema and name that copyUnderANewName fills
    // in; left out here, the table keeps its own, which the dumps need in order to match.
    const QStringList script = FHost.Form->ObjectScript(otTable, QStringLiteral("td"), table, QString(), QString(), 0, QString());
    QVERIFY(!script.isEmpty());
    // Nothing is left of the window that wrote it.
    QCOMPARE(FHost.Count<TfrmTable>(), 0);
    QCOMPARE(FEmpty->exec(sqlOf(script)), QString());
    QString error;
    const QString want = dumpTable(*FDb, QStringLiteral("td.") + table, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QString got = dumpTable(*FEmpty, QStringLiteral("td.") + table, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Two dumps without the table would also compare equal, so the source dump must be shown to
    // contain it.
    QVERIFY(want.contains(QStringLiteral("CREATE TABLE td.") + table));
    QCOMPARE(got, want);
}

// The constraints column lists name:type pairs in name order, with p for a primary key and u for a
// unique one. The indexes column counts the indexes behind those keys too, so 2 means the two keys
// alone.
void TestFTableDdl::copyUnderANewName_data()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<bool>("withIndex");
    QTest::addColumn<QString>("constraints");
    QTest::addColumn<int>("indexes");
    // Without the index option the keys are named after the copy; with it they keep their
    // names (so the copy goes to another schema) and the indexes come along on the copy.
    QTest::newRow("keys renamed, no indexes") << "td" << false << "PK_keys_copy:p,UK_keys_copy1:u" << 2;
    // The 5 are the two key indexes plus three that belong to no constraint.
    QTest::newRow("names kept, indexes on the copy") << "td_copy" << true << "keys_name_key:u,keys_pkey:p" << 5;
}

void TestFTableDdl::copyUnderANewName()
{
    QFETCH(QString, schema);
    QFETCH(bool, withIndex);
    QFETCH(QString, constraints);
    QFETCH(int, indexes);
    ScriptOption.Owner = 0;
    ScriptOption.Index = withIndex;
    // This runs once for each row and the schema is not dropped afterwards, hence IF NOT EXISTS.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS td_copy")), QString());
    const QStringList script =
        FHost.Form->ObjectScript(otTable, QStringLiteral("td"), QStringLiteral("keys"), schema, QStringLiteral("keys_copy"), 0, QString());
    QCOMPARE(FDb->exec(sqlOf(script)), QString());
    const QString copy = schema + QStringLiteral(".keys_copy");
    // Describes a table's columns as one string in column order, without system and dropped
    // columns. A not-null integer column n without identity gives "n integertrue"; an identity
    // column has its kind letter after that. Defaults are left out, since the serial column of the
    // copy draws on a different sequence.
    const auto columns = [this](const QString &t) {
        return FDb->scalar(QStringLiteral("SELECT string_agg(attname || ' ' || format_type(atttypid, atttypmod) || attnotnull || attidentity, ',' ORDER BY attnum) "
                                          "FROM pg_attribute WHERE attrelid = '%1'::regclass AND attnum > 0 AND NOT attisdropped").arg(t));
    };
    QCOMPARE(columns(copy), columns(QStringLiteral("td.keys")));
    // Only the keys come along.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(conname || ':' || contype::text, ',' ORDER BY conname) FROM pg_constraint "
                                        "WHERE conrelid = '%1'::regclass").arg(copy)),
             constraints);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_index WHERE indrelid = '%1'::regclass").arg(copy)), QString::number(indexes));
    // Its serial column has a sequence of its own.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT pg_get_serial_sequence('%1', 'id')").arg(copy)), copy + QStringLiteral("_id_seq"));
    // Takes the copy's indexes and its owned sequence along, leaving the source schema as the
    // fixture made it.
    QCOMPARE(FDb->exec(QStringLiteral("DROP TABLE %1").arg(copy)), QString());
}

// The failure must arrive as EkvDBError, and the window opened for the script must be gone even
// though the call ended in an exception.
void TestFTableDdl::scriptOfAMissingTableFails()
{
    bool raised = false;
    try {
        FHost.Form->ObjectScript(otTable, QStringLiteral("td"), QStringLiteral("no_such_table"), QString(), QString(), 0, QString());
    } catch (const EkvDBError &) {
        raised = true;
    }
    QVERIFY(raised);
    QCOMPARE(FHost.Count<TfrmTable>(), 0);
}

// The expected width is the larger of 31 and the name's own width, plus one blank that keeps name
// and type apart: "id" gives 31 + 1 = 32, a name of 40 gives 41, and 16 double-width characters
// take 32 columns and give 33.
void TestFTableDdl::padding_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("width");
    QTest::newRow("short") << "id" << 32;
    QTest::newRow("exactly 31 columns: one blank") << QString(31, QLatin1Char('a')) << 32;
    QTest::newRow("wider: one blank") << QString(40, QLatin1Char('b')) << 41;
    QTest::newRow("double-width counts 2") << QStringLiteral("名前") << 32;
    QTest::newRow("16 double-width characters") << QString(16, QChar(0x540D)) << 33;
}

void TestFTableDdl::padding()
{
    QFETCH(QString, name);
    QFETCH(int, width);
    const QString padded = KvPadDisplay(name, 31);
    QVERIFY(padded.startsWith(name));
    QVERIFY(padded.endsWith(QLatin1Char(' ')));
    // Measured in display columns, not characters: the padded two-character double-width name has
    // 2 + 28 = 30 characters but fills 32 columns.
    QCOMPARE(TextDisplayWidth(padded), width);
}

// A given length goes behind the base type, ahead of an array mark or a time zone suffix, and
// replaces a modifier already there. An empty length leaves the type's own modifier alone. A
// qualified name is split at its dot and each part is quoted separately.
void TestFTableDdl::columnTypeText_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("length");
    QTest::addColumn<QString>("want");
    QTest::newRow("length then array mark") << "character varying[]" << "10" << "character varying(10)[]";
    QTest::newRow("precision and scale") << "numeric" << "10,2" << "numeric(10,2)";
    QTest::newRow("modifier inside the type") << "time(3) with time zone" << "" << "time(3) with time zone";
    QTest::newRow("modifier inside, changed") << "timestamp(3) without time zone" << "6" << "timestamp(6) without time zone";
    QTest::newRow("qualified user type") << "My Schema.my type" << "" << "\"My Schema\".\"my type\"";
    QTest::newRow("plain") << "text" << "" << "text";
}

void TestFTableDdl::columnTypeText()
{
    QFETCH(QString, type);
    QFETCH(QString, length);
    QFETCH(QString, want);
    TkvTableColumn c;
    c.Type = type;
    c.Length = length;
    QCOMPARE(KvColumnTypeText(c), want);
}

// Only an unchanged list, or one with a single new column at the end, does without re-creating the
// table. PostgreSQL appends added columns, so a new column anywhere else cannot be had by ALTER
// TABLE.
void TestFTableDdl::needsRecreate_data()
{
    QTest::addColumn<QList<int>>("positions"); // load positions of the named rows, 0 for added
    QTest::addColumn<int>("loaded");
    QTest::addColumn<bool>("recreate");
    QTest::newRow("unchanged") << QList<int>{1, 2, 3} << 3 << false;
    QTest::newRow("one added at the end") << QList<int>{1, 2, 3, 0} << 3 << false;
    QTest::newRow("two added") << QList<int>{1, 2, 3, 0, 0} << 3 << true;
    QTest::newRow("added before the last") << QList<int>{1, 2, 0, 3} << 3 << true;
    QTest::newRow("moved up") << QList<int>{1, 3, 2} << 3 << true;
    QTest::newRow("removed in the middle") << QList<int>{1, 3} << 3 << true;
    // The remaining rows are all in their old places here; only the loaded count of 3 reveals that
    // a column is gone.
    QTest::newRow("removed at the end") << QList<int>{1, 2} << 3 << true;
}

void TestFTableDdl::needsRecreate()
{
    QFETCH(QList<int>, positions);
    QFETCH(int, loaded);
    QFETCH(bool, recreate);
    QList<TkvTableColumn> rows;
    for (int p : positions) {
        TkvTableColumn c;
        // The name sets these rows apart from the blank one appended below, and the growing list
        // size makes it unique: c0, c1, c2.
        c.Name = QStringLiteral("c%1").arg(rows.size());
        c.LoadPos = p;
        rows << c;
    }
    // A blank row (the spare row) never counts.
    rows << TkvTableColumn();
    QCOMPARE(KvTableNeedsRecreate(rows, loaded), recreate);
}

// The tail is an underscore and ten digits, 11 bytes, and PostgreSQL identifiers hold 63 bytes. In
// the multi-byte row 17 characters make 51 + 11 = 62 bytes, while an 18th would make 65.
void TestFTableDdl::backupName_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("want");
    QTest::newRow("short") << "emp" << "emp_1213010203";
    QTest::newRow("25 characters: first 19") << "abcdefghijklmnopqrstuvwxy" << "abcdefghijklmnopqrs_1213010203";
    // 19 three-byte characters make 57 bytes: with the 11 of the tail only 17 fit in 63.
    QTest::newRow("multi-byte: cut within 63 bytes") << QString(25, QChar(0x8868)) << QString(17, QChar(0x8868)) + "_1213010203";
    // The emoji takes two UTF-16 units, so cutting after 19 units would leave half of it. Counted
    // as one character it is the 19th and stays whole, and the x behind it is dropped.
    QTest::newRow("a character outside the BMP is never split")
        << QString(18, QLatin1Char('a')) + QString::fromUcs4(U"\U0001F600x") << QString(18, QLatin1Char('a')) + QString::fromUcs4(U"\U0001F600") + "_1213010203";
}

void TestFTableDdl::backupName()
{
    QFETCH(QString, table);
    QFETCH(QString, want);
    const QString got = KvBackupTableName(table, QStringLiteral("1213010203"));
    QCOMPARE(got, want);
    // The limit is in bytes, so the UTF-8 form is measured rather than the character count.
    QVERIFY(got.toUtf8().size() <= 63);
    // The server takes it as it is.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT %1::name::text").arg(QuoteLiteral(got))), got);
}

void TestFTableDdl::sourcePageShowsTheCreateScript()
{
    TfrmTable *w = FHost.Open<TfrmTable>(otTable, QStringLiteral("td"), QStringLiteral("keys"), omSource);
    QVERIFY(w);
    QVERIFY(w->CanCompile());
    QVERIFY(w->txtSource);
    QCOMPARE(w->pagObject->currentWidget(), w->tabSource);
    const QString text = w->txtSource->text();
    // The page must show the builder's lines unchanged, so the alignment checked below is also
    // that of the script itself.
    QCOMPARE(text, w->GetSourceCreate().join(QLatin1Char('\n')));
    // Aligned by display width: the type of every column starts in the same place.
    const QStringList lines = text.split(QLatin1Char('\n'));
    QVERIFY(lines.first().startsWith(QStringLiteral("CREATE TABLE ")));
    // Stays at -1 until the first column line sets the position that the later ones have to match.
    int typeColumn = -1;
    for (const QString &line : lines) {
        // Column lines only: not the constraints nor their storage lines (eight blanks in front).
        if (!line.startsWith(QStringLiteral("    ")) || line.startsWith(QStringLiteral("    CONSTRAINT")) ||
            line.startsWith(QStringLiteral("        ")))
            continue;
        // The name (quoted or bare), then blanks up to the type.
        int end = line.at(4) == QLatin1Char('"') ? line.indexOf(QLatin1Char('"'), 5) + 1 : line.indexOf(QLatin1Char(' '), 4);
        int type = end;
        while (type < line.size() && line.at(type) == QLatin1Char(' '))
            ++type;
        // Display width again, because a double-width name puts the type at a smaller character
        // index although it lines up on screen.
        const int at = TextDisplayWidth(line.left(type));
        if (typeColumn < 0)
            typeColumn = at;
        QCOMPARE(at, typeColumn);
    }
    // Four blanks of indent plus a name padded to 31 columns and one blank. This also fails if the
    // loop found no column line, and it holds only while the fixture's column names are at most 31
    // columns wide.
    QCOMPARE(typeColumn, 4 + 32);
    QVERIFY(text.contains(QStringLiteral("COMMENT ON COLUMN ")));
    // A look at the page when asked for (KV_SCREENSHOT_DIR).
    if (qEnvironmentVariableIsSet("KV_SCREENSHOT_DIR"))
        w->grab().save(qEnvironmentVariable("KV_SCREENSHOT_DIR") + QStringLiteral("/table_source_page.png"));
}

KV_TEST_MAIN(TestFTableDdl)
#include "test_ftable_ddl.moc"
