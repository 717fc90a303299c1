// The load window against the test server: unload and load back into an empty copy of a table
// of awkward values in every format and mode, file names of hostile schemas and tables kept in
// the chosen folder, failing statements reported as such, the commands that open the window and
// its settings kept only after a confirmed run.
#include "floader.h"
#include "fmain.h"
#include "fobject.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdialogs_testutil.h"
#include "kvshot_testutil.h"
#include "kvexec_testutil.h"
#include "kvmemo.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QStackedWidget>
#include <QTabWidget>

namespace {

// Expected after an unload that succeeded, and checked to be absent after a failure. A successful
// load leaves LastOutcome() empty instead.
const QString kDone = QStringLiteral("処理を完了しました。");


QAbstractButton *radio(QButtonGroup *g, int i)
{
    return g->button(i);
}

// click() rather than setChecked(), so that the slots connected to the button's clicked signal run
// as they would for a user.
void clickRadio(QButtonGroup *g, int i)
{
    radio(g, i)->click();
}

// Moves the named items of the page's right list to its left list, in Names' order.
void choose(TfrmLoader *w, bool Load, const QStringList &Names)
{
    // Load picks the list pair of the load page, otherwise that of the unload page. The same flag
    // is handed on to MoveItems().
    TkvListView *all = Load ? w->lstAllFrom : w->lstAllTo;
    for (const QString &n : Names) {
        // One item is moved at a time. Selecting them all together would lose the order of Names,
        // and that order becomes the column order of the file.
        all->clearSelection();
        QTreeWidgetItem *row = KvListRow(all, n);
        // QVERIFY2 returns from this helper alone. The failure is recorded, but the calling test
        // continues with its next statement.
        QVERIFY2(row, qPrintable(n));
        row->setSelected(true);
        w->MoveItems(Load, true, false);
    }
}

// Sets the same options on either page, so one data row describes both the writing and the reading
// of a file. Force is the one that changes meaning: FORCE QUOTE on the unload page, FORCE NOT NULL
// on the load page.
void setOptions(TfrmLoader *w, bool Load, int Format, const QString &Encoding, const QString &Delimiter, const QString &Null,
                bool Header, const QString &Quote, const QString &Escape, bool Force)
{
    clickRadio(Load ? w->rdoFormatFrom : w->rdoFormatTo, Format);
    QComboBox *enc = Load ? w->cmbEncodingFrom : w->cmbEncodingTo;
    // findText() gives -1 for a name that is not in the list, which leaves the box without a
    // selection.
    enc->setCurrentIndex(enc->findText(Encoding));
    (Load ? w->txtDelimiterFrom : w->txtDelimiterTo)->setText(Delimiter);
    (Load ? w->txtNullFrom : w->txtNullTo)->setText(Null);
    (Load ? w->chkHeaderFrom : w->chkHeaderTo)->setChecked(Header);
    (Load ? w->txtQuoteFrom : w->txtQuoteTo)->setText(Quote);
    (Load ? w->txtEscapeFrom : w->txtEscapeTo)->setText(Escape);
    (Load ? w->chkForceNotNull : w->chkForceQuote)->setChecked(Force);
}

// A folder the server (another user) may write into.
struct ServerFolder {
    // The folder and its contents are removed when the object goes out of scope, so it has to live
    // until the file has been loaded back.
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/kvload-XXXXXX")};
    ServerFolder()
    {
        // QTemporaryDir creates its folder for the owner alone. The file is written by the server
        // process, not by this one, so the server's account needs write and search rights here or
        // COPY cannot create it.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                              QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                              QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    }
    QString path() const { return dir.path(); }
};

} // namespace

// One database serves all tests, while the host and the options are new for each of them. Tables a
// test creates therefore remain for the later ones: a data-driven test has to cope with them on
// its next row, and names must not clash between tests.
class TestFLoader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void roundTrip_data();
    void roundTrip();
    void hostileNamesStayInFolder();
    void partitionedTableRoundTrip_data();
    void partitionedTableRoundTrip();
    void failingCopyReported();
    void failingLoadReported();
    void opensOncePerConnection();
    void preselectsOnlyTables();
    void checksBeforeRun_data();
    void checksBeforeRun();
    void settingsOnlyAfterConfirmedRun();
    void screenshot();

private:
    TfrmLoader *open(const QString &Schema = QString(), const QString &Table = QString());
    // A pointer, because the database may be created only after KvSubInitialize() and has to be
    // gone before KvSubFinalize().
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
};

void TestFLoader::initTestCase()
{
    KvSubInitialize();
    // Makes the window reachable by command name, which opensOncePerConnection() depends on.
    KvRegisterLoaderWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("floader"));
    KV_REQUIRE_DB(*FDb);
    QCOMPARE(KvLoadFixture(*FDb, QStringLiteral("loader_fixture.sql")), QString());
}

void TestFLoader::cleanupTestCase()
{
    // Destroyed explicitly: left to the destructor of the test object, it would outlive
    // KvSubFinalize().
    FDb.reset();
    KvSubFinalize();
}

void TestFLoader::init()
{
    // Tests change the global LoadOption, either directly or through a confirmed run. Without the
    // reset, the next window would open with those values and the checks for untouched settings
    // would fail.
    KvResetOptions();
    FHost.Start(*FDb, QStringLiteral("public"), QSize(1200, 900));
    QVERIFY(FHost.Form && FHost.Form->dbsMain->Connected());
}

void TestFLoader::cleanup()
{
    FHost.Stop();
}

// Both lists hold one entry per line, ended by CRLF, and line n of one belongs to line n of the
// other. ShowWindow() may give null, which is passed on for the caller to check.
TfrmLoader *TestFLoader::open(const QString &Schema, const QString &Table)
{
    TfrmLoader *w = TfrmLoader::ShowWindow(FHost.Form, Schema, Table);
    if (w)
        w->show();
    return w;
}

void TestFLoader::roundTrip_data()
{
    QTest::addColumn<int>("mode"); // 0 tables, 1 columns, 2 query
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QString>("null");
    QTest::addColumn<bool>("header");
    QTest::addColumn<QString>("quote");
    QTest::addColumn<QString>("escape");
    QTest::addColumn<bool>("forceQuote");
    QTest::addColumn<bool>("forceNotNull");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QString>("expected"); // the source's select list the copy must equal
    // The column order of dst. Each "expected" list keeps this order and puts a NULL where a
    // column was not transferred, so its rows can be compared as text with the rows of dst.
    const QString all = QStringLiteral("id, t, v, b, ts, tz, n");
    const QStringList none;
    QTest::newRow("table text") << 0 << int(cfText) << "" << "" << "" << false << "" << "" << false << false << none << all;
    // The C++ literal stands for a backslash and N, which is also the mark the text format uses
    // for NULL by default.
    QTest::newRow("table text delimiter null") << 0 << int(cfText) << "" << ";" << "\\N" << false << "" << "" << false << false
                                               << none << all;
    QTest::newRow("table text euc_jp") << 0 << int(cfText) << "euc_jp" << "|" << "<null>" << false << "" << "" << false
                                       << false << none << all;
    // CSV writes NULL as nothing and an empty string as a quoted "", so the two stay different on
    // the way back.
    QTest::newRow("table csv") << 0 << int(cfCsv) << "" << "" << "" << false << "" << "" << false << false << none << all;
    // Quote and escape differ here, so a quote inside a value is written with a backslash before
    // it and not doubled. FORCE QUOTE does not quote NULLs, so they still come back as NULL.
    QTest::newRow("table csv header quote escape force quote")
        << 0 << int(cfCsv) << "utf8" << ";" << "" << true << "'" << "\\" << true << false << none << all;
    // The delimiter and NULL text typed beside BINARY go nowhere: the server takes neither.
    QTest::newRow("table binary") << 0 << int(cfBinary) << "" << "|" << "\\N" << false << "" << "" << false << false << none
                                  << all;
    // The columns are chosen as b, id, t, an order unlike the table's. The expected list stays in
    // table order, because the order in the file must not matter once the rows are loaded.
    QTest::newRow("columns text") << 1 << int(cfText) << "" << "" << "" << false << "" << "" << false << false
                                  << QStringList{"b", "id", "t"} << "id, t, NULL::varchar, b, NULL::timestamp, NULL::timestamptz, NULL::numeric";
    // FORCE NOT NULL reads the NULLs of the chosen text columns as empty strings.
    QTest::newRow("columns csv force not null")
        << 1 << int(cfCsv) << "" << "" << "" << true << "" << "" << true << true << QStringList{"id", "t", "v"}
        << "id, coalesce(t, ''), coalesce(v, ''), NULL::bytea, NULL::timestamp, NULL::timestamptz, NULL::numeric";
    QTest::newRow("columns binary") << 1 << int(cfBinary) << "" << "" << "" << false << "" << "" << false << false
                                    << QStringList{"id", "tz", "n", "b"} << "id, NULL::text, NULL::varchar, b, NULL::timestamp, tz, n";
    QTest::newRow("query text") << 2 << int(cfText) << "" << "" << "" << false << "" << "" << false << false << none << all;
    QTest::newRow("query csv header") << 2 << int(cfCsv) << "" << "" << "" << true << "\"" << "\"" << true << false << none
                                      << all;
    QTest::newRow("query binary") << 2 << int(cfBinary) << "" << "" << "" << false << "" << "" << false << false << none << all;
}

void TestFLoader::roundTrip()
{
    QFETCH(int, mode);
    QFETCH(int, format);
    QFETCH(QString, encoding);
    QFETCH(QString, delimiter);
    QFETCH(QString, null);
    QFETCH(bool, header);
    QFETCH(QString, quote);
    QFETCH(QString, escape);
    QFETCH(bool, forceQuote);
    QFETCH(bool, forceNotNull);
    QFETCH(QStringList, columns);
    QFETCH(QString, expected);

    // All rows of data share the database, so the copy of the previous one has to go before the
    // new load.
    QCOMPARE(FDb->exec(QStringLiteral("TRUNCATE dst")), QString());
    // A new folder per row: the file names repeat from row to row, and a leftover file would
    // satisfy the existence check below.
    ServerFolder folder;
    QVERIFY(folder.dir.isValid());
    TfrmLoader *w = open(QStringLiteral("public\r\n"), QStringLiteral("src\r\n"));
    QVERIFY(w);
    KvDialogAnswers answers(IDYES);
    KvExecCloser closer;

    // Unload.
    w->pagMain->setCurrentWidget(w->tabUnload);
    w->txtSaveDir->setText(folder.path());
    clickRadio(w->rdoOutput, mode);
    // The file is named after schema and table. The query mode has neither to go by and writes
    // query.dat.
    QString file = folder.path() + QStringLiteral("/public.src.dat");
    if (mode == 0) {
        QCOMPARE(KvListCaptions(w->lstSelectTo), QStringList{QStringLiteral("public")});
    } else if (mode == 1) {
        w->cmbSchemaTo->setEditText(QStringLiteral("public"));
        w->cmbTableTo->setEditText(QStringLiteral("src"));
        // Naming schema and table is enough to fill the right-hand list with the seven columns of
        // src.
        QCOMPARE(w->lstAllTo->topLevelItemCount(), 7);
        choose(w, false, columns);
        QCOMPARE(KvListCaptions(w->lstSelectTo), columns);
    } else {
        // The line breaks are deliberate content for the statement to carry. The condition must
        // let every row through, since the expected rows are read from src without a filter.
        w->txtQuery->setText(QStringLiteral("SELECT *\nFROM public.src\nWHERE id > 0"));
        file = folder.path() + QStringLiteral("/query.dat");
    }
    setOptions(w, false, format, encoding, delimiter, null, header, quote, escape, forceQuote);
    QVERIFY(w->btnExecClick());
    QCOMPARE(w->LastOutcome(), kDone);
    QVERIFY(answers.shown(kDone));
    QVERIFY2(QFile::exists(file), qPrintable(file));
    // The window completes the folder name with a slash in the field itself.
    QCOMPARE(w->txtSaveDir->text(), folder.path() + QLatin1Char('/'));

    // Load back into the empty copy.
    w->pagMain->setCurrentWidget(w->tabLoad);
    w->txtDataFile->setText(file);
    // The load page needs no third mode: a file made from the query holds all columns in table
    // order and is loaded as a whole table.
    clickRadio(w->rdoInput, mode == 1 ? 1 : 0);
    w->cmbSchemaFrom->setEditText(QStringLiteral("public"));
    w->cmbTableFrom->setEditText(QStringLiteral("dst"));
    if (mode == 1) {
        // COPY assigns fields by position, so the load must name the columns in the same order as
        // the unload. With b, id, t in the file, another order would put values into the wrong
        // columns.
        QCOMPARE(w->lstAllFrom->topLevelItemCount(), 7);
        choose(w, true, columns);
    }
    setOptions(w, true, format, encoding, delimiter, null, header, quote, escape, forceNotNull);
    // Drops the completion message of the unload, so that texts collected from here on belong to
    // the load.
    answers.clear();
    QVERIFY(w->btnExecClick());
    QCOMPARE(w->LastOutcome(), QString()); // a load that succeeded says nothing more
    QCOMPARE(closer.Log.count(QStringLiteral("《エラー》")), 0);

    // The text of a whole row shows NULL as nothing and an empty string as "", for example (1,,)
    // against (1,"",). A NULL that came back as an empty string is therefore noticed. Sorting by
    // id removes any influence of the load order.
    const QString source = FDb->scalar(QStringLiteral("SELECT string_agg(x::text, E'\\n' ORDER BY id) FROM (SELECT %1 FROM src) x").arg(expected));
    const QString copy = FDb->scalar(QStringLiteral("SELECT string_agg(x::text, E'\\n' ORDER BY id) FROM (SELECT id, t, v, b, ts, tz, n FROM dst) x"));
    // Two empty results would be equal, so the source must have given something.
    QVERIFY(!source.isEmpty());
    QCOMPARE(copy, source);
}

void TestFLoader::hostileNamesStayInFolder()
{
    const QStringList schemas{QStringLiteral("../.."), QStringLiteral("/tmp"), QStringLiteral("a'b")};
    const QStringList tables{QStringLiteral("../../../etc/x"), QStringLiteral("t\\..\\u"), QStringLiteral("q\"r; DROP TABLE src; --")};
    for (int i = 0; i < schemas.size(); ++i) {
        // Doubling the double quotes is needed only for the SQL text made here. The window later
        // receives the names as they are and has to do its own quoting.
        const QString s = QString(schemas[i]).replace(QLatin1Char('"'), QStringLiteral("\"\""));
        const QString t = QString(tables[i]).replace(QLatin1Char('"'), QStringLiteral("\"\""));
        // Table i holds a single row: the number i and the text x'y, written with a doubled quote
        // in SQL. In text format its file is i, a tab and x'y.
        QCOMPARE(FDb->exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS \"%1\"; CREATE TABLE \"%1\".\"%2\" AS SELECT %3 AS k, 'x''y' AS s")
                               .arg(s, t)
                               .arg(i)),
                 QString());
    }
    ServerFolder outer;
    // The chosen folder lies one level down, so a name that climbs out by one step lands in a
    // folder the test can list.
    QVERIFY(QDir(outer.path()).mkdir(QStringLiteral("inner")));
    const QString inner = outer.path() + QStringLiteral("/inner");
    // The new folder does not inherit the opened-up rights, and the server must be able to write
    // into it.
    QFile::setPermissions(inner, QFile::permissions(outer.path()));
    QString list, names;
    for (int i = 0; i < schemas.size(); ++i) {
        list += schemas[i] + QStringLiteral("\r\n");
        names += tables[i] + QStringLiteral("\r\n");
    }
    TfrmLoader *w = open(list, names);
    QVERIFY(w);
    QCOMPARE(w->lstSelectTo->topLevelItemCount(), 3);
    KvDialogAnswers answers(IDYES);
    KvExecCloser closer;
    w->txtSaveDir->setText(inner);
    QVERIFY(w->btnExecClick());
    QCOMPARE(w->LastOutcome(), kDone);
    // Every file is in the folder, none beside it; each holds its own table.
    QCOMPARE(QDir(outer.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{QStringLiteral("inner")});
    const QStringList files = QDir(inner).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    QCOMPARE(files.size(), 3);
    for (const QString &f : files) {
        // Both separators must be gone from the names. The text at the end of each file shows that
        // a real row was written to it.
        QVERIFY2(!f.contains(QLatin1Char('/')) && !f.contains(QLatin1Char('\\')), qPrintable(f));
        QFile file(inner + QLatin1Char('/') + f);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().endsWith("\tx'y\n"));
    }
    // Each slash becomes an underscore and a dot joins the parts: "../.." turns into ".._..",
    // "../../../etc/x" into ".._.._.._etc_x". In the next name the leading slash of "/tmp" and the
    // backslashes are replaced in the same way.
    QVERIFY(files.contains(QStringLiteral(".._....._.._.._etc_x.dat")));
    QVERIFY(files.contains(QStringLiteral("_tmp.t_.._u.dat")));
    // One table name contains a DROP TABLE src. All 8 rows still being there shows that it was
    // treated as a name and not run.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM src")), QStringLiteral("8"));
}

void TestFLoader::partitionedTableRoundTrip_data()
{
    QTest::addColumn<int>("mode"); // 0 tables, 1 columns
    QTest::addColumn<int>("format");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QString>("expected");
    const QStringList none;
    QTest::newRow("table text") << 0 << int(cfText) << none << "k, d, \"Note\"";
    QTest::newRow("table csv") << 0 << int(cfCsv) << none << "k, d, \"Note\"";
    QTest::newRow("table binary") << 0 << int(cfBinary) << none << "k, d, \"Note\"";
    QTest::newRow("columns text") << 1 << int(cfText) << QStringList{"Note", "k", "d"} << "k, d, \"Note\"";
    // "Note" is left out, so it must arrive as NULL in each row. It is quoted in the lists because
    // of its capital letter.
    QTest::newRow("columns csv") << 1 << int(cfCsv) << QStringList{"d", "k"} << "k, d, NULL::text";
}

// A partitioned table gives its rows (those of its partitions) to a file and takes them back.
void TestFLoader::partitionedTableRoundTrip()
{
    QFETCH(int, mode);
    QFETCH(int, format);
    QFETCH(QStringList, columns);
    QFETCH(QString, expected);
    // Runs again for each data row, hence IF NOT EXISTS and TRUNCATE. The rows cover both
    // partitions: one falls in 2024, two in 2025. They also bring a NULL and a real tab inside a
    // value, which the text format has to escape. The target has a single default partition, so
    // its layout differs from the source's.
    QCOMPARE(FDb->exec(QStringLiteral(
                 "CREATE TABLE IF NOT EXISTS \"Part Src\" (k int, d date, \"Note\" text) PARTITION BY RANGE (d);"
                 "CREATE TABLE IF NOT EXISTS \"Part Src 2024\" PARTITION OF \"Part Src\" FOR VALUES FROM ('2024-01-01') TO ('2025-01-01');"
                 "CREATE TABLE IF NOT EXISTS \"Part Src 2025\" PARTITION OF \"Part Src\" FOR VALUES FROM ('2025-01-01') TO ('2026-01-01');"
                 "TRUNCATE \"Part Src\"; INSERT INTO \"Part Src\" VALUES (1, '2024-03-01', 'a'), (2, '2025-04-01', NULL), (3, '2025-05-05', 'c\td');"
                 "CREATE TABLE IF NOT EXISTS \"Part Dst\" (k int, d date, \"Note\" text) PARTITION BY RANGE (d);"
                 "CREATE TABLE IF NOT EXISTS \"Part Dst all\" PARTITION OF \"Part Dst\" DEFAULT;"
                 "TRUNCATE \"Part Dst\"")),
             QString());
    ServerFolder folder;
    TfrmLoader *w = open(QStringLiteral("public\r\n"), QStringLiteral("Part Src\r\n"));
    QVERIFY(w);
    KvDialogAnswers answers(IDYES);
    KvExecCloser closer;
    w->txtSaveDir->setText(folder.path());
    clickRadio(w->rdoOutput, mode);
    if (mode == 0) {
        QCOMPARE(w->lstSelectTo->topLevelItemCount(), 1);
    } else {
        w->cmbSchemaTo->setEditText(QStringLiteral("public"));
        w->cmbTableTo->setEditText(QStringLiteral("Part Src"));
        QCOMPARE(w->lstAllTo->topLevelItemCount(), 3);
        choose(w, false, columns);
    }
    clickRadio(w->rdoFormatTo, format);
    QVERIFY(w->btnExecClick());
    QCOMPARE(w->LastOutcome(), kDone);
    // The blank in the table name is kept in the file name.
    const QString file = folder.path() + QStringLiteral("/public.Part Src.dat");
    QVERIFY2(QFile::exists(file), qPrintable(file));

    // Back into another partitioned table.
    w->pagMain->setCurrentWidget(w->tabLoad);
    w->txtDataFile->setText(file);
    clickRadio(w->rdoInput, mode);
    w->cmbSchemaFrom->setEditText(QStringLiteral("public"));
    w->cmbTableFrom->setEditText(QStringLiteral("Part Dst"));
    if (mode == 1) {
        QCOMPARE(w->lstAllFrom->topLevelItemCount(), 3);
        // The same list as for the unload, because the fields are matched by position.
        choose(w, true, columns);
    }
    clickRadio(w->rdoFormatFrom, format);
    w->chkForceNotNull->setChecked(false); // NULLs stay NULLs
    answers.clear();
    QVERIFY(w->btnExecClick());
    QCOMPARE(w->LastOutcome(), QString());
    const QString source = FDb->scalar(
        QStringLiteral("SELECT string_agg(x::text, E'\\n' ORDER BY k) FROM (SELECT %1 FROM \"Part Src\") x").arg(expected));
    const QString copy = FDb->scalar(
        QStringLiteral("SELECT string_agg(x::text, E'\\n' ORDER BY k) FROM (SELECT k, d, \"Note\" FROM \"Part Dst\") x"));
    QVERIFY(!source.isEmpty());
    QCOMPARE(copy, source);
}

void TestFLoader::failingCopyReported()
{
    // Plain CREATE TABLE is enough, as this test has no data rows and runs once per database.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE gone (k int); CREATE TABLE kept (k int); INSERT INTO kept VALUES (1)")), QString());
    ServerFolder folder;
    TfrmLoader *w = open(QStringLiteral("public\r\npublic\r\n"), QStringLiteral("kept\r\ngone\r\n"));
    QVERIFY(w);
    QCOMPARE(w->lstSelectTo->topLevelItemCount(), 2);
    // The table goes after the list was read.
    QCOMPARE(FDb->exec(QStringLiteral("DROP TABLE gone")), QString());
    KvDialogAnswers answers(IDYES);
    KvExecCloser closer;
    w->txtSaveDir->setText(folder.path());
    // True means that the run took place, not that it succeeded. The result is in LastOutcome();
    // false is what a declined question or a failed check gives.
    QVERIFY(w->btnExecClick());
    const QString outcome = w->LastOutcome();
    QVERIFY2(!outcome.contains(kDone), qPrintable(outcome));
    QVERIFY(!answers.shown(kDone));
    // "kept" comes first and is written, then "gone" fails: two statements, one failure. The
    // outcome also has to carry the failed statement and the server's own message.
    QVERIFY2(outcome.contains(QStringLiteral("2件のCOPY文のうち1件が失敗しました。")), qPrintable(outcome));
    QVERIFY2(outcome.contains(QStringLiteral("COPY \"public\".\"gone\"")), qPrintable(outcome));
    QVERIFY2(outcome.contains(QStringLiteral("gone")) && outcome.contains(QStringLiteral("does not exist")), qPrintable(outcome));
    // What the user was shown is the same text as LastOutcome().
    QVERIFY(answers.shown(outcome));
    QVERIFY(QFile::exists(folder.path() + QStringLiteral("/public.kept.dat")));

    // Stopped at the first of them: the rest is told as not run.
    answers.clear();
    clickRadio(w->rdoOutput, 0);
    w->lstSelectTo->clear();
    // The rows are built by hand to put the dropped table first. The list takes ownership of them.
    w->lstSelectTo->addTopLevelItem(new TkvListItem({QStringLiteral("public"), QStringLiteral("gone")}));
    w->lstSelectTo->addTopLevelItem(new TkvListItem({QStringLiteral("public"), QStringLiteral("kept")}));
    QVERIFY(w->btnExecClick());
    // The failure on the first table stops the run, so the statement for "kept" is counted as not
    // run and not as failed.
    QVERIFY2(w->LastOutcome().contains(QStringLiteral("1件のCOPY文は実行されませんでした。")), qPrintable(w->LastOutcome()));
}

void TestFLoader::failingLoadReported()
{
    ServerFolder folder;
    TfrmLoader *w = open();
    QVERIFY(w);
    KvDialogAnswers answers(IDYES);
    KvExecCloser closer;
    w->pagMain->setCurrentWidget(w->tabLoad);
    // The folder exists and the file does not, so the window lets the run start and it is the COPY
    // itself that fails.
    w->txtDataFile->setText(folder.path() + QStringLiteral("/missing.dat"));
    w->cmbSchemaFrom->setEditText(QStringLiteral("public"));
    w->cmbTableFrom->setEditText(QStringLiteral("dst"));
    QVERIFY(w->btnExecClick());
    QVERIFY2(w->LastOutcome().contains(QStringLiteral("1件のCOPY文のうち1件が失敗しました。")), qPrintable(w->LastOutcome()));
    QVERIFY(w->LastOutcome().contains(QStringLiteral("missing.dat")));
    QVERIFY(!answers.shown(kDone));
}

void TestFLoader::opensOncePerConnection()
{
    // Both commands reach the window; the second opening brings the first forward.
    QVERIFY(KvHasWindowCommand(QStringLiteral("actAdminLoad")));
    // The two names are looked up in different places: one command takes only the form, the other
    // also takes the schemas and names selected there.
    QVERIFY(KvObjectWindow(QStringLiteral("actLoad")));
    QVERIFY(KvRunWindowCommand(QStringLiteral("actAdminLoad"), FHost.Form));
    QCOMPARE(FHost.Count<TfrmLoader>(), 1);
    TfrmLoader *w = FHost.Windows<TfrmLoader>().constFirst();
    QCOMPARE(w->windowTitle(), TfrmLoader::CaptionFor(FHost.Form));
    QVERIFY(w->windowTitle().startsWith(QStringLiteral("ロード - ")));
    TkvWindowArgs args;
    args.SchemaList = QStringLiteral("public\r\n");
    args.NameList = QStringLiteral("src\r\n");
    // Opening with a selection must not create a second window either.
    KvObjectWindow(QStringLiteral("actLoad"))(FHost.Form, args);
    QCOMPARE(FHost.Count<TfrmLoader>(), 1);
}

void TestFLoader::preselectsOnlyTables()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE OR REPLACE VIEW vsrc AS SELECT id FROM src")), QString());
    LoadOption.Output = 2; // a saved query mode still opens on tables
    LoadOption.Input = 1;
    TfrmLoader *w = open(QStringLiteral("public\r\npublic\r\n"), QStringLiteral("vsrc\r\nsrc\r\n"));
    QVERIFY(w);
    // Two names are passed, but the view is left out and the table alone is selected.
    QCOMPARE(w->lstSelectTo->topLevelItemCount(), 1);
    QCOMPARE(w->lstSelectTo->topLevelItem(0)->text(1), QStringLiteral("src"));
    // Holds when the right-hand list has no row for public at all, or when none of its rows is
    // src. A table already chosen on the left must not be offered a second time.
    QVERIFY(!KvListRow(w->lstAllTo, QStringLiteral("public")) || [&] {
        for (int i = 0; i < w->lstAllTo->topLevelItemCount(); ++i)
            if (w->lstAllTo->topLevelItem(i)->text(1) == QStringLiteral("src"))
                return false;
        return true;
    }());
    QCOMPARE(w->rdoOutput->checkedId(), 0);
    QCOMPARE(w->rdoInput->checkedId(), 0);
    QCOMPARE(w->pagOutput->currentIndex(), 0);
    // PostgreSQL 15 has no object ids to copy.
    QVERIFY(!w->chkOidTo->isEnabled());
    QVERIFY(!w->chkOidFrom->isEnabled());
}

void TestFLoader::checksBeforeRun_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    // The value is two blanks, so a name made of blanks alone counts as missing.
    QTest::newRow("no folder") << "txtSaveDir" << "  " << "保存先ディレクトリ名を入力して下さい。";
    // This and the next two values are one character long, yet take more than one byte, so a check
    // of the length in characters would let them through.
    QTest::newRow("full-width delimiter") << "txtDelimiterTo" << "，" << "列の区切り文字は1バイト文字を入力して下さい。";
    QTest::newRow("full-width quote") << "txtQuoteTo" << "＂" << "引用符用文字は1バイト文字を入力して下さい。";
    QTest::newRow("full-width escape") << "txtEscapeTo" << "￥" << "引用符の前の文字は1バイト文字を入力して下さい。";
}

void TestFLoader::checksBeforeRun()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, message);
    TfrmLoader *w = open(QStringLiteral("public\r\n"), QStringLiteral("src\r\n"));
    QVERIFY(w);
    // A name that is filled in gets past the folder check, so the other rows reach the check they
    // are about. The first row overwrites it with blanks.
    w->txtSaveDir->setText(QStringLiteral("/nowhere"));
    // Quote and escape have a meaning in CSV only.
    clickRadio(w->rdoFormatTo, cfCsv);
    // The data row holds the object name of the field, which is how the edit is found.
    w->findChild<TkvStrEdit *>(field)->setText(value);
    KvDialogAnswers answers(IDYES);
    QVERIFY(!w->btnExecClick());
    // Exactly one message: the run ended at the check, before the question whether to start was
    // asked.
    QCOMPARE(answers.texts, QStringList{message});
}

void TestFLoader::settingsOnlyAfterConfirmedRun()
{
    ServerFolder folder;
    TfrmLoader *w = open(QStringLiteral("public\r\n"), QStringLiteral("src\r\n"));
    QVERIFY(w);
    w->txtSaveDir->setText(folder.path());
    // The delimiter serves as the trace to look for: the saved value is empty after init(), so "|"
    // can get into LoadOption only through this window.
    w->txtDelimiterTo->setText(QStringLiteral("|"));
    {
        KvDialogAnswers answers(IDNO);
        QVERIFY(!w->btnExecClick());
        QCOMPARE(answers.texts, QStringList{QStringLiteral("データベースの内容をファイルに書き込みます。よろしいですか？")});
    }
    // Answering no must leave both the saved settings and the folder untouched.
    QCOMPARE(LoadOption.DelimiterTo, QString());
    QVERIFY(!QFile::exists(folder.path() + QStringLiteral("/public.src.dat")));
    KvDialogAnswers answers(IDYES);
    KvExecCloser closer;
    QVERIFY(w->btnExecClick());
    QCOMPARE(LoadOption.DelimiterTo, QStringLiteral("|"));
    // The folder is saved in its completed form, with the slash at the end.
    QCOMPARE(LoadOption.SaveDir, folder.path() + QLatin1Char('/'));
}

void TestFLoader::screenshot()
{
    const KvShotDir shots; // KV_SHOT_DIR when given, else a folder of the test's own
    TfrmLoader *w = open(QStringLiteral("public\r\n"), QStringLiteral("src\r\n"));
    QVERIFY(w);
    clickRadio(w->rdoFormatTo, cfCsv);
    // grab() paints at once; the layouts the clicks and texts posted settle first.
    QCoreApplication::processEvents();
    KvSaveShot(w, shots.file(QStringLiteral("loader-unload.png")));
    w->pagMain->setCurrentWidget(w->tabLoad);
    // Column mode, so that naming the table below fills the column list for the picture.
    clickRadio(w->rdoInput, 1);
    w->cmbSchemaFrom->setEditText(QStringLiteral("public"));
    w->cmbTableFrom->setEditText(QStringLiteral("dst"));
    QCoreApplication::processEvents();
    KvSaveShot(w, shots.file(QStringLiteral("loader-load.png")));
    w->pagMain->setCurrentWidget(w->tabUnload);
    clickRadio(w->rdoOutput, 2);
    w->txtQuery->setText(QStringLiteral("SELECT * FROM src WHERE id > 2"));
    QCoreApplication::processEvents();
    KvSaveShot(w, shots.file(QStringLiteral("loader-query.png")));
}

KV_TEST_MAIN(TestFLoader)
#include "test_floader.moc"
