// The performance window against the real server: every pg_stat_database value under its own
// name (compared with the view), snapshots saved around a workload and the increments between
// them (compared with the view before and after), the snapshot series of one server and
// database, the history count and the deletion dialog, the table and index lists with their
// search, the workbook output (whole and stopped by Escape), one window per connection and the
// main window's command.
#include "fperform.h"
#include "fsqlcatch.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvdialogs_testutil.h"
#include "kvmemo.h"
#include "kvstat_testutil.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvwait.h"
#include "kvwindowhost_testutil.h"
#include "kvxlsx.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Names sit in column 1, after the row number in column 0. The first match wins, and an unknown
// name gives nullptr, so callers that dereference the result directly must ask for a statistic
// known to be listed.
QTreeWidgetItem *statRow(QTreeWidget *List, const QString &Name)
{
    for (int i = 0; i < List->topLevelItemCount(); ++i)
        if (List->topLevelItem(i)->text(1) == Name)
            return List->topLevelItem(i);
    return nullptr;
}

// The texts come in display order, so comparing them with a list that is itself ordered checks the
// sequence as well as the content.
QStringList columnTexts(QTreeWidget *List, int Column)
{
    QStringList texts;
    for (int i = 0; i < List->topLevelItemCount(); ++i)
        texts << List->topLevelItem(i)->text(Column);
    return texts;
}

// Makes a minimal snapshot file: one statistic, name and value parted by a tab, the line ended by
// CR LF. The directories are created first because init() removes the history directory before
// each test. A failed QVERIFY returns only from this helper, so the calling test is marked failed
// but runs on.
void touch(const QString &Path)
{
    QDir().mkpath(QFileInfo(Path).absolutePath());
    QFile f(Path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("xact_commit\t1\r\n");
}

} // namespace

// One database and one data directory serve the whole run, while the window host and the snapshot
// files start afresh for every test and every data row. Tests may therefore count files exactly,
// but must not assume that server statistics start at zero.
class TestFPerform : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void increment_data();
    void increment();
    void historyNames_data();
    void historyNames();
    void valuesUnderTheirOwnNames();
    void snapshotsAndIncrements();
    void historyCountAndDeletion();
    void seriesKeptApartByServer();
    void tableAndIndexListsWithSearch_data();
    void tableAndIndexListsWithSearch();
    void workbookOutputWholeAndStopped();
    void oneWindowPerConnectionAndCommand();
    void screenshot();

private:
    // Gives nullptr when the command is refused or leaves no window, so each test checks the
    // result before using it.
    TfrmPerform *openWindow();
    // The view's values (as text) of this database by column name.
    QHash<QString, QString> viewValues();
    // Held by pointer because the database is created only in initTestCase(), after the units are
    // initialized, and must be dropped in cleanupTestCase() before they are finalized.
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
    // Stands in as CommonDataDir during the run. QTemporaryDir deletes the directory with its
    // content when the test object goes.
    QTemporaryDir FData;
    // The value CommonDataDir had before the run, put back in cleanupTestCase().
    QString FOldData;
};

// The order matters: the units are initialized before the window is registered, and the data
// directory is redirected before any test opens a window.
void TestFPerform::initTestCase()
{
    KvSubInitialize();
    KvRegisterPerformWindow();
    QVERIFY(FData.isValid());
    FOldData = CommonDataDir;
    // QTemporaryDir::path() ends without a separator, so the slash is added here.
    CommonDataDir = FData.path() + QLatin1Char('/');
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("kvperf"));
    KV_REQUIRE_DB(*FDb);
    // The names are chosen for the search rows: "perf" matches two tables and leaves other_c out.
    // The primary keys give each perf table an index, and other_c_ix can be found by its own name.
    // An empty string from exec() is what counts as success here.
    QCOMPARE(FDb->exec(QStringLiteral(
                 "CREATE TABLE perf_a (id int PRIMARY KEY, v text); CREATE TABLE perf_b (id int PRIMARY KEY);"
                 "CREATE TABLE other_c (id int); CREATE INDEX other_c_ix ON other_c (id);"
                 "INSERT INTO perf_a SELECT g, 'x' FROM generate_series(1, 20) g; INSERT INTO other_c VALUES (1), (2);")),
             QString());
}

// Undoes initTestCase() in reverse: the database first, then the directory setting, then the
// units.
void TestFPerform::cleanupTestCase()
{
    FDb.reset();
    CommonDataDir = FOldData;
    KvSubFinalize();
}

// Runs before every data row too. Without removing the history, the file made by the "plain" row
// of historyNames would still be listed in the "numbered" row, which expects exactly one name.
void TestFPerform::init()
{
    KvResetOptions();
    QDir(PerformHistoryDir()).removeRecursively();
    FHost.Start(*FDb, QStringLiteral("public"));
    QVERIFY(FHost.Form);
}

void TestFPerform::cleanup()
{
    FHost.Stop();
}

// Opens the window by its command name, the way the program does, instead of constructing it. The
// last window in the host's list is taken as the one just opened.
TfrmPerform *TestFPerform::openWindow()
{
    if (!KvRunWindowCommand(QStringLiteral("actAdminPerform"), FHost.Form))
        return nullptr;
    const QList<TfrmPerform *> windows = FHost.Windows<TfrmPerform>();
    return windows.isEmpty() ? nullptr : windows.last();
}

// Reads the column names from the catalog, so the test follows whatever columns the server has.
// Each column is fetched by its own query, so the values need not belong to one instant; callers
// compare counters with a reading before and one after. NULL arrives as an empty string.
QHash<QString, QString> TestFPerform::viewValues()
{
    QHash<QString, QString> values;
    const QStringList names =
        FDb->scalar(QStringLiteral("SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_attribute "
                                   "WHERE attrelid = 'pg_stat_database'::regclass AND attnum > 0"))
            .split(QLatin1Char(','));
    for (const QString &n : names)
        values.insert(n, FDb->scalar(QStringLiteral("SELECT COALESCE(%1::text, '') FROM pg_stat_database WHERE datname = current_database()")
                                         .arg(n)));
    return values;
}

// ---------------------------------------------------------------------------------------------

void TestFPerform::increment_data()
{
    QTest::addColumn<QString>("newer");
    QTest::addColumn<QString>("older");
    QTest::addColumn<QString>("want");
    QTest::newRow("counts") << "1500" << "1200" << "300";
    QTest::newRow("smaller now") << "7" << "9" << "-2";
    // 9000000000 exceeds what 32 bits can hold, signed or unsigned, so this row fails if the
    // subtraction is done in int.
    QTest::newRow("beyond 32 bits") << "9000000000" << "1" << "8999999999";
    // A statistic absent from the older snapshot counts as zero: 42 stays 42.
    QTest::newRow("no older value") << "42" << "" << "42";
    // These fractions are exact in binary, so 12.5 - 10.25 gives exactly 2.25 and the text
    // comparison is not disturbed by rounding.
    QTest::newRow("milliseconds") << "12.5" << "10.25" << "2.25";
    QTest::newRow("whole and fraction") << "3" << "1.5" << "1.5";
    QTest::newRow("database name") << "kvdb" << "kvdb" << "0";
    // The text begins with digits, yet the whole of it is no number, so the increment is "0" and
    // not a difference of years or days.
    QTest::newRow("reset time") << "2026/12/13 04:00:00" << "2026/12/12 04:00:00" << "0";
}

void TestFPerform::increment()
{
    QFETCH(QString, newer);
    QFETCH(QString, older);
    QFETCH(QString, want);
    QCOMPARE(PerformIncrement(newer, older), want);
}

void TestFPerform::historyNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption"); // empty: not of the series
    // The same key is built again in historyNames(); both must use the same host, port and
    // database for the captions to hold.
    const QString key = PerformSeriesKey(QStringLiteral("db1.example"), QStringLiteral("5432"), QStringLiteral("sales"));
    QTest::newRow("plain") << QStringLiteral("DBSTAT") + key + QStringLiteral("202612130415.log") << "26/12/13 04:15";
    // Fourteen digits instead of twelve: the stamp 202612130415 followed by the number 01. The
    // caption drops the number, so both forms show 04:15.
    QTest::newRow("numbered") << QStringLiteral("DBSTAT") + key + QStringLiteral("20261213041501.log") << "26/12/13 04:15";
    // "sales2" begins with "sales", as port 54321 in the next row begins with 5432. A name must
    // not be taken into the series just because the parts start alike.
    QTest::newRow("other database, longer name") << QStringLiteral("DBSTAT") +
                                                         PerformSeriesKey(QStringLiteral("db1.example"), QStringLiteral("5432"),
                                                                          QStringLiteral("sales2")) +
                                                         QStringLiteral("202612130415.log")
                                                  << "";
    QTest::newRow("other port") << QStringLiteral("DBSTAT") +
                                       PerformSeriesKey(QStringLiteral("db1.example"), QStringLiteral("54321"), QStringLiteral("sales")) +
                                       QStringLiteral("202612130415.log")
                                << "";
    // The key is right but no digits follow it, so the series key alone does not make a file a
    // snapshot.
    QTest::newRow("no date") << QStringLiteral("DBSTAT") + key + QStringLiteral("notes.log") << "";
    QTest::newRow("other extension") << QStringLiteral("DBSTAT") + key + QStringLiteral("202612130415.txt") << "";
}

void TestFPerform::historyNames()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    const QString key = PerformSeriesKey(QStringLiteral("db1.example"), QStringLiteral("5432"), QStringLiteral("sales"));
    QCOMPARE(PerformFileNameToDate(name, key), caption);
    // The file is really created, so the directory listing is held to the same rule as the name
    // parser: what has no caption is not listed either.
    touch(PerformHistoryDir() + name);
    QCOMPARE(PerformHistoryFiles(key), caption.isEmpty() ? QStringList() : QStringList{name});
}

void TestFPerform::valuesUnderTheirOwnNames()
{
    // Read before the window opens and again afterwards, since the server's counters may move at
    // any time and equality could not be demanded.
    const QHash<QString, QString> before = viewValues();
    TfrmPerform *w = openWindow();
    QVERIFY(w);
    const QHash<QString, QString> after = viewValues();
    // The database statistics are the tab shown on opening, and they are already filled without a
    // further command.
    QCOMPARE(w->pagStat->currentWidget(), w->tabDbStat);
    QCOMPARE(w->lstDbStat->headerItem()->text(2), QStringLiteral("現在値"));
    // Every column of the view, in its order, under its own name: PostgreSQL 15 has more of them
    // than the window describes (checksums, sessions), and none shifts the others.
    const QStringList names =
        FDb->scalar(QStringLiteral("SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_attribute "
                                   "WHERE attrelid = 'pg_stat_database'::regclass AND attnum > 0"))
            .split(QLatin1Char(','));
    QVERIFY(names.contains(QStringLiteral("session_time")));
    QCOMPARE(columnTexts(w->lstDbStat, 1), names);
    // The row number is padded to three characters, hence the two blanks before the 1.
    QCOMPARE(w->lstDbStat->topLevelItem(0)->text(0), QStringLiteral("  1"));
    for (const QString &n : names) {
        // The row is sure to exist, because the comparison of column 1 with the same names has
        // already passed.
        const QString shown = statRow(w->lstDbStat, n)->text(2);
        const QString low = before.value(n), high = after.value(n);
        // The window formats these times itself, so the plain text cast in viewValues() would not
        // match. They are compared with to_char in the same pattern, NULL again being empty.
        if (n == QLatin1String("stats_reset") || n == QLatin1String("checksum_last_failure")) {
            const QString want = FDb->scalar(QStringLiteral("SELECT COALESCE(to_char(%1, 'yyyy/mm/dd hh24:mi:ss'), '') "
                                                            "FROM pg_stat_database WHERE datname = current_database()")
                                                 .arg(n));
            QCOMPARE(shown, want);
        } else if (n == QLatin1String("numbackends")) {
            // The number of sessions can fall as well as rise, so the two readings give no bounds.
            // At least one session, the test's own, is connected. The conversion runs before ok is
            // read, as && works from left to right.
            bool ok = false;
            QVERIFY(shown.toInt(&ok) >= 1 && ok);
        } else if (n == QLatin1String("datid") || n == QLatin1String("datname")) {
            QCOMPARE(shown, low);
        } else if (low.isEmpty()) {
            QCOMPARE(shown, QString()); // checksum_failures without checksums
        } else {
            // Cumulative figures: between what the view said before and after the window read.
            const double v = shown.toDouble(), lo = low.toDouble(), hi = high.toDouble();
            QVERIFY2(lo <= v && v <= hi, qPrintable(n + QStringLiteral(": ") + low + QStringLiteral(" <= ") + shown +
                                                   QStringLiteral(" <= ") + high));
        }
    }
    // Described statistics carry their text and mark; the others neither.
    QTreeWidgetItem *commit = statRow(w->lstDbStat, QStringLiteral("xact_commit"));
    QCOMPARE(commit->data(0, TfrmPerform::HintRole).toString(), QStringLiteral("このデータベースの中でコミットされたトランザクション数です。"));
    QCOMPARE(static_cast<TkvListItem *>(commit)->ImageIndex(), 118);
    QTreeWidgetItem *sessions = statRow(w->lstDbStat, QStringLiteral("session_time"));
    QCOMPARE(static_cast<TkvListItem *>(sessions)->ImageIndex(), -1);
    // Selecting a row must bring its description from HintRole into the text field; the
    // description is not a column of the list.
    w->lstDbStat->setCurrentItem(commit);
    commit->setSelected(true);
    QCOMPARE(w->txtHint->text(), QStringLiteral("このデータベースの中でコミットされたトランザクション数です。"));
    // The workbook takes the shown columns only, never the descriptions.
    QCOMPARE(w->lstDbStat->columnCount(), 3);
}

void TestFPerform::snapshotsAndIncrements()
{
    TfrmPerform *w = openWindow();
    QVERIFY(w);
    const QString tupInserted = QStringLiteral("tup_inserted");
    // Two dialogs come up during one save, the question and the completion message, and the same
    // object answers both. It has to exist before the trigger, which returns only after the
    // dialogs. A failed check inside the lambda leaves only the lambda.
    auto save = [&] {
        KvDialogAnswers ans(IDYES);
        w->actSave->trigger();
        QVERIFY(ans.shown(QStringLiteral("現在のデータベース統計を保存しますか？")));
        QVERIFY(ans.shown(QStringLiteral("保存が完了しました。")));
    };
    // Pending figures of the workload's session reach the view when its next transaction ends.
    QCOMPARE(FDb->exec(QStringLiteral("SELECT pg_stat_force_next_flush()")), QString());
    // The view is read on both sides of each save, so that the stored value is known to lie
    // between two readings: before1 <= s1 <= after1, and likewise for the second save.
    const qint64 before1 = viewValues().value(tupInserted).toLongLong();
    save();
    const qint64 after1 = viewValues().value(tupInserted).toLongLong();
    // PostgreSQL holds back a session's statistics for a while to limit how often it writes them.
    // This call makes the session pass them on at the next opportunity; without it the 500 rows
    // might not be counted by the time of the second save.
    QCOMPARE(FDb->exec(QStringLiteral("SELECT pg_stat_force_next_flush()")), QString());
    QCOMPARE(FDb->exec(QStringLiteral("INSERT INTO perf_b SELECT generate_series(1, 500)")), QString());
    QCOMPARE(FDb->exec(QStringLiteral("SELECT pg_stat_force_next_flush()")), QString());
    // One more statement, and so one more transaction end after the flush request, before the view
    // is read.
    QCOMPARE(FDb->exec(QStringLiteral("SELECT 1")), QString());
    const qint64 before2 = viewValues().value(tupInserted).toLongLong();
    save();
    const qint64 after2 = viewValues().value(tupInserted).toLongLong();
    QVERIFY(LastAutoSave.isValid() && LastAutoSave.secsTo(QDateTime::currentDateTime()) < 60);

    // The two saves usually fall within the same minute. Two files are still expected, since a
    // name already taken gets a number.
    const QStringList files = PerformHistoryFiles(w->SeriesKey());
    QCOMPARE(files.size(), 2);
    // The snapshot files hold absolute values by name.
    const QHash<QString, QString> first = ReadPerformHistory(PerformHistoryDir() + files[0]);
    // The list of files runs from oldest to newest, so index 1 is the second save.
    const QHash<QString, QString> second = ReadPerformHistory(PerformHistoryDir() + files[1]);
    const qint64 s1 = first.value(tupInserted).toLongLong(), s2 = second.value(tupInserted).toLongLong();
    QVERIFY(before1 <= s1 && s1 <= after1);
    QVERIFY(before2 <= s2 && s2 <= after2);
    QCOMPARE(second.value(QStringLiteral("datname")), FDb->name());
    QFile raw(PerformHistoryDir() + files[1]);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    // The line break in front and behind makes this a match of the whole line: neither a longer
    // name nor a longer number could satisfy it.
    const QByteArray line = QByteArray("\r\ntup_inserted\t") + QByteArray::number(s2) + QByteArray("\r\n");
    QVERIFY(raw.readAll().contains(line));

    // Two columns, newest first; increments: current - newest, newest - oldest, oldest absolute.
    QCOMPARE(w->lstDbStat->columnCount(), 5);
    // The files run oldest first and the columns newest first, so the indexes cross: column 3
    // shows files[1], column 4 files[0].
    QCOMPARE(w->lstDbStat->headerItem()->text(3), PerformFileNameToDate(files[1], w->SeriesKey()));
    QCOMPARE(w->lstDbStat->headerItem()->text(4), PerformFileNameToDate(files[0], w->SeriesKey()));
    QTreeWidgetItem *row = statRow(w->lstDbStat, tupInserted);
    QCOMPARE(row->text(3).toLongLong(), s2);
    QCOMPARE(row->text(4).toLongLong(), s1);
    const qint64 viewBefore = viewValues().value(tupInserted).toLongLong();
    w->chkInc->click();
    const qint64 viewAfter = viewValues().value(tupInserted).toLongLong();
    // Looked up again after the click, so that the test does not rely on the list items surviving
    // the switch to increments.
    row = statRow(w->lstDbStat, tupInserted);
    const qint64 sinceNewest = row->text(2).toLongLong();
    // Column 2 now shows the current value less s2, so the bounds taken from the view are lowered
    // by s2 as well.
    QVERIFY(viewBefore - s2 <= sinceNewest && sinceNewest <= viewAfter - s2);
    // The widest bounds follow from the four readings. With 100 and 102 around the first save and
    // 602 and 605 around the second, the increment must lie between 602 - 102 = 500 and 605 - 100
    // = 505.
    const qint64 increment = row->text(3).toLongLong();
    QCOMPARE(increment, s2 - s1);
    // What the server's view counted between the two saves, at least the 500 rows.
    QVERIFY2(before2 - after1 <= increment && increment <= after2 - before1,
             qPrintable(QStringLiteral("%1 .. %2 .. %3").arg(before2 - after1).arg(increment).arg(after2 - before1)));
    QVERIFY(increment >= 500);
    // The oldest snapshot has nothing to be compared with and keeps its absolute value.
    QCOMPARE(row->text(4).toLongLong(), s1);
    QCOMPARE(statRow(w->lstDbStat, QStringLiteral("datname"))->text(3), QStringLiteral("0"));
    // A save stores absolute values even while increments are shown, and leaves them shown.
    save();
    QVERIFY(w->chkInc->isChecked());
    const QStringList three = PerformHistoryFiles(w->SeriesKey());
    QCOMPARE(three.size(), 3);
    // The stored value can only reach s2 if it is absolute; the increment on display is the
    // current value less s2.
    QVERIFY(ReadPerformHistory(PerformHistoryDir() + three[2]).value(tupInserted).toLongLong() >= s2);
}

// Uses made-up snapshot files with fixed dates, so the captions and the order can be written out
// literally.
void TestFPerform::historyCountAndDeletion()
{
    TfrmPerform *w = openWindow();
    QVERIFY(w);
    const QString key = w->SeriesKey();
    const QStringList stamps = {"202601010100", "202602020200", "202603030300", "202604040400", "202605050500"};
    for (const QString &s : stamps)
        touch(PerformHistoryDir() + QStringLiteral("DBSTAT") + key + s + QStringLiteral(".log"));
    w->txtLogCount->setText(QStringLiteral("3"));
    w->chkInc->setChecked(false);
    // The new count is applied by an explicit reload. Three fixed columns and three snapshots make
    // the six expected next.
    w->Reload(nullptr);
    // The three newest, newest first.
    QCOMPARE(w->lstDbStat->columnCount(), 6);
    QCOMPARE(w->lstDbStat->headerItem()->text(3), QStringLiteral("26/05/05 05:00"));
    QCOMPARE(w->lstDbStat->headerItem()->text(5), QStringLiteral("26/03/03 03:00"));
    // Keyed by name: the one statistic of the files lands on its own row.
    QCOMPARE(statRow(w->lstDbStat, QStringLiteral("xact_commit"))->text(3), QStringLiteral("1"));
    // The files made by touch() hold xact_commit only, so any other statistic has an empty cell in
    // the snapshot columns.
    QCOMPARE(statRow(w->lstDbStat, QStringLiteral("datname"))->text(3), QString());

    // Closed without deleting: nothing goes.
    QStringList listed;
    // The handler is set up before the command is triggered, because the dialog is modal and
    // trigger() returns only once it has closed.
    KvOnModal<TfrmStatList>([&](TfrmStatList *d) {
        for (int i = 0; i < d->lstLog->count(); ++i)
            listed << d->lstLog->item(i)->text();
        // An entry is marked on purpose: closing must ignore the marks, and all five files remain.
        d->lstLog->item(0)->setCheckState(Qt::Checked);
        d->btnClose->click();
    });
    w->actDelete->trigger();
    // The dialog lists oldest first, the reverse of the columns in the window.
    QCOMPARE(listed, QStringList({"26/01/01 01:00", "26/02/02 02:00", "26/03/03 03:00", "26/04/04 04:00", "26/05/05 05:00"}));
    QCOMPARE(PerformHistoryFiles(key).size(), 5);
    // Two marked and deleted; the list shows what is left.
    KvOnModal<TfrmStatList>([&](TfrmStatList *d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("データベース統計履歴の削除"));
        // Indexes 1 and 4 are the February and May files, so January, March and April are left.
        d->lstLog->item(1)->setCheckState(Qt::Checked);
        d->lstLog->item(4)->setCheckState(Qt::Checked);
        d->btnDelete->click();
    });
    w->actDelete->trigger();
    QCOMPARE(PerformHistoryFiles(key),
             QStringList({QStringLiteral("DBSTAT") + key + QStringLiteral("202601010100.log"),
                          QStringLiteral("DBSTAT") + key + QStringLiteral("202603030300.log"),
                          QStringLiteral("DBSTAT") + key + QStringLiteral("202604040400.log")}));
    // The window has reloaded by itself after the deletion: with May gone, April is the newest
    // column.
    QCOMPARE(w->lstDbStat->headerItem()->text(3), QStringLiteral("26/04/04 04:00"));
    // A history count of 0 shows no snapshot.
    w->txtLogCount->setText(QStringLiteral("0"));
    w->Reload(nullptr);
    QCOMPARE(w->lstDbStat->columnCount(), 3);
    // The snapshot commands belong to the database tab.
    QVERIFY(w->actLog->isEnabled());
    // Leaving the database tab disables the commands at once, without a reload.
    w->pagStat->setCurrentWidget(w->tabTblIoSTAT);
    QVERIFY(!w->actLog->isEnabled());
    QVERIFY(!w->actSave->isEnabled());
}

// The two keys differ in the host alone, with the same port and database, so a file of one must
// not appear in the series of the other.
void TestFPerform::seriesKeptApartByServer()
{
    const QString a = PerformSeriesKey(QStringLiteral("hosta"), QStringLiteral("5432"), QStringLiteral("app"));
    const QString b = PerformSeriesKey(QStringLiteral("hostb"), QStringLiteral("5432"), QStringLiteral("app"));
    QVERIFY(a != b);
    // A fixed time instead of the clock, so the second name is sure to fall in the same minute.
    const QDateTime t(QDate(2026, 12, 13), QTime(4, 15));
    const QString fa = PerformNewHistoryFile(a, t);
    // The file has to be on disk before the second name is asked for, because it is the existing
    // file that makes the next name take a number.
    QVERIFY(WritePerformHistory(fa, {{QStringLiteral("xact_commit"), QStringLiteral("5")}}));
    QCOMPARE(PerformHistoryFiles(a).size(), 1);
    QCOMPARE(PerformHistoryFiles(b).size(), 0);
    // Two saves within one minute: the second is numbered and shows the same date.
    const QString fa2 = PerformNewHistoryFile(a, t);
    QVERIFY(fa2 != fa);
    QVERIFY(fa2.endsWith(QStringLiteral("20261213041501.log")));
    QVERIFY(WritePerformHistory(fa2, {{QStringLiteral("xact_commit"), QStringLiteral("6")}}));
    QCOMPARE(PerformHistoryFiles(a).size(), 2);
    QCOMPARE(PerformFileNameToDate(QFileInfo(fa2).fileName(), a), QStringLiteral("26/12/13 04:15"));
    QFile f(fa2);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Compared byte for byte: no header, no byte order mark, and CR LF after the last line too.
    QCOMPARE(f.readAll(), QByteArray("xact_commit\t6\r\n"));
}

// Each row pairs a search text with the SQL condition that should select the same rows from the
// view, so the expected result comes from the server itself.
void TestFPerform::tableAndIndexListsWithSearch_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("where");
    QTest::newRow("table io, all") << "tabTblIoSTAT" << "pg_statio_user_tables" << "" << "true";
    QTest::newRow("table access, by name") << "tabTblAcStat" << "pg_stat_user_tables" << "perf" << "relname LIKE '%perf%'";
    // The search ignores case: PERF_A finds perf_a, and not perf_b.
    QTest::newRow("table access, upper case") << "tabTblAcStat" << "pg_stat_user_tables" << "PERF_A" << "relname = 'perf_a'";
    // The index lists are searched by index name as well as by table name; the next row covers the
    // table name.
    QTest::newRow("index io, by index name") << "tabIdxIoSTAT" << "pg_statio_user_indexes" << "other_c_ix"
                                             << "indexrelname = 'other_c_ix'";
    QTest::newRow("index access, by table") << "tabIdxAcStat" << "pg_stat_user_indexes" << "perf" << "relname LIKE '%perf%'";
    QTest::newRow("index access, nothing") << "tabIdxAcStat" << "pg_stat_user_indexes" << "no_such" << "false";
}

void TestFPerform::tableAndIndexListsWithSearch()
{
    QFETCH(QString, tab);
    QFETCH(QString, view);
    QFETCH(QString, find);
    QFETCH(QString, where);
    TfrmPerform *w = openWindow();
    QVERIFY(w);
    // A text is left in the field before the tab changes, to show that the switch clears it.
    w->txtFind->setText(QStringLiteral("left over"));
    w->pagStat->setCurrentWidget(w->findChild<QWidget *>(tab));
    // Switching tabs clears the search; the panel sits on the shown tab.
    QCOMPARE(w->txtFind->text(), QString());
    QCOMPARE(w->pnlFind->parentWidget(), w->pagStat->currentWidget());
    // isHidden() tells only whether the panel itself was hidden, so the check holds even if a
    // window above it is not on screen.
    QVERIFY(!w->pnlFind->isHidden());
    w->txtFind->setText(find);
    w->btnFind->click();
    TkvListView *list = w->ActiveList();
    // Columns: the view's own, in order, under the window's captions for the key columns.
    const QStringList names = FDb->scalar(QStringLiteral("SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_attribute "
                                                         "WHERE attrelid = '%1'::regclass AND attnum > 0")
                                              .arg(view))
                                  .split(QLatin1Char(','));
    QCOMPARE(list->columnCount(), names.size());
    const QHash<QString, QString> captions = {{"relid", "ﾃｰﾌﾞﾙOID"},      {"schemaname", "ｽｷｰﾏ名"}, {"relname", "ﾃｰﾌﾞﾙ名"},
                                              {"indexrelid", "ｲﾝﾃﾞｯｸｽOID"}, {"indexrelname", "ｲﾝﾃﾞｯｸｽ名"}};
    // Only the key columns have captions of their own; any other column falls back to the name it
    // has in the view.
    for (int c = 0; c < names.size(); ++c)
        QCOMPARE(list->headerItem()->text(c), captions.value(names[c], names[c]));
    QCOMPARE(list->headerItem()->text(0), QStringLiteral("ﾃｰﾌﾞﾙOID"));
    // Figures are right-aligned: from the fourth column in the table lists, the sixth in the index lists.
    const int rightFrom = view.contains(QLatin1String("index")) ? 5 : 3;
    // Checking the column just before the limit as well as the one at it pins the exact place
    // where right alignment begins.
    QCOMPARE(list->headerItem()->textAlignment(rightFrom - 1) & Qt::AlignRight, 0);
    QVERIFY(list->headerItem()->textAlignment(rightFrom) & Qt::AlignRight);
    // Rows: what the view has for that condition, in one order on every refresh (by schema, table
    // and index name; the view itself comes in the order of the statistics hash).
    const QString order = view.contains(QLatin1String("index")) ? QStringLiteral("schemaname, relname, indexrelname")
                                                                : QStringLiteral("schemaname, relname");
    // The name shown is the last part of the sort order: relname for tables, indexrelname for
    // indexes. Rows are compared as "relid/name" in the sorted sequence, so a wrong order fails
    // just as a wrong row does.
    const QString rows = FDb->scalar(QStringLiteral("SELECT COALESCE(string_agg(relid || '/' || %3, ',' ORDER BY %4), '') FROM %1 WHERE %2")
                                         .arg(view, where, order.section(QStringLiteral(", "), -1), order));
    QStringList got;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        got << list->topLevelItem(i)->text(0) + QLatin1Char('/') + list->topLevelItem(i)->text(view.contains(QLatin1String("index")) ? 4 : 2);
    // An empty answer would split into one empty string; skipping empty parts turns it into an
    // empty list, as the "nothing" row needs.
    QCOMPARE(got, rows.split(QLatin1Char(','), Qt::SkipEmptyParts));
    // Each value under its own column name.
    const int ins = names.indexOf(QStringLiteral("n_tup_ins"));
    // Of the four views only pg_stat_user_tables has n_tup_ins. For the others indexOf() gives -1
    // and the block is passed over; both searches on that view include perf_a.
    if (ins >= 0) {
        QTreeWidgetItem *a = nullptr;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(2) == QLatin1String("perf_a"))
                a = list->topLevelItem(i);
        QVERIFY(a);
        QCOMPARE(a->text(ins), FDb->scalar(QStringLiteral("SELECT n_tup_ins::text FROM pg_stat_user_tables WHERE relname = 'perf_a'")));
        const int lastVacuum = names.indexOf(QStringLiteral("last_autoanalyze"));
        QVERIFY(lastVacuum >= 0);
        // Times take the same format as in the database list, and a table not yet analyzed
        // automatically shows an empty cell.
        QCOMPARE(a->text(lastVacuum),
                 FDb->scalar(QStringLiteral("SELECT COALESCE(to_char(last_autoanalyze, 'yyyy/mm/dd hh24:mi:ss'), '') "
                                            "FROM pg_stat_user_tables WHERE relname = 'perf_a'")));
    }
}

void TestFPerform::workbookOutputWholeAndStopped()
{
    TfrmPerform *w = openWindow();
    QVERIFY(w);
    QTemporaryDir dir;
    // Needs no restoring here, since init() resets the options before the next test.
    Option.ExcelDir = dir.path();
    const QString file = dir.filePath(QStringLiteral("db.xlsx"));
    QString proposed;
    KvOnModal<QFileDialog>([&](QFileDialog *d) {
        proposed = d->selectedFiles().value(0);
        KvAcceptFileDialog(d, file);
    });
    {
        // The inner scope ends this answer object before the second one is created, so that each
        // counts only its own messages.
        KvDialogAnswers ans(IDYES);
        w->actExcel->trigger();
        QCOMPARE(ans.requests.size(), 1);
        QCOMPARE(ans.requests[0].Text, QStringLiteral("ファイルに出力しました。"));
    }
    QVERIFY2(QFileInfo(proposed).fileName().startsWith(QStringLiteral("DBSTAT")), qPrintable(proposed));
    auto book = TkvXlsxBook::OpenTemplate(file);
    QVERIFY(book);
    QCOMPARE(book->Cell(0, 1, 2).toString(), QStringLiteral("項目名"));
    const int rows = w->lstDbStat->topLevelItemCount();
    // Sheets count from 0 here, rows and columns from 1. The header takes row 1, so the list's
    // last item, index rows - 1, stands in row rows + 1.
    QCOMPARE(book->Cell(0, rows + 1, 2).toString(), w->lstDbStat->topLevelItem(rows - 1)->text(1));
    QVERIFY(book->Cell(0, 2, 4).isNull()); // no description column
    // Stopped by Escape: said to be partial.
    w->pagStat->setCurrentWidget(w->tabTblIoSTAT);
    const QString file2 = dir.filePath(QStringLiteral("tables.xlsx"));
    KvOnModal<QFileDialog>([&](QFileDialog *d) {
        proposed = d->selectedFiles().value(0);
        KvAcceptFileDialog(d, file2);
    });
    KvDialogAnswers ans(IDYES);
    // Escape is down before the output starts (an outer watch keeps the key through the dialog).
    KvEscapePoll::Begin();
    // The key press is simulated inside the outer Begin/End pair, so it is still pending when the
    // output begins its own watch.
    KvEscapePoll::SimulateEscape();
    w->actExcel->trigger();
    // Closes the outer watch, so that the pressed key does not reach later tests.
    KvEscapePoll::End();
    QVERIFY2(QFileInfo(proposed).fileName().startsWith(QStringLiteral("TBLIOSTAT")), qPrintable(proposed));
    QCOMPARE(ans.requests.size(), 1);
    QVERIFY2(ans.requests[0].Text.startsWith(QStringLiteral("中断しました。")), qPrintable(ans.requests[0].Text));
    // The mask 0xf0 keeps the icon bits of the message box flags and drops the button bits, so the
    // check is for a warning icon whatever the buttons.
    QCOMPARE(ans.requests[0].Flags & 0xf0, MB_ICONWARNING);
}

void TestFPerform::oneWindowPerConnectionAndCommand()
{
    auto *act = FHost.Main->findChild<QAction *>(QStringLiteral("actAdminPerform"));
    QVERIFY(act);
    // The command acts on the selected connection, so that is set before the action's state is
    // checked.
    FHost.Main->SelectConnectionForm(FHost.Form);
    QVERIFY(act->isEnabled());
    act->trigger();
    const QList<TfrmPerform *> windows = FHost.Windows<TfrmPerform>();
    QCOMPARE(windows.size(), 1);
    TfrmPerform *w = windows.first();
    QCOMPARE(w->windowTitle(), TfrmPerform::CaptionFor(FHost.Form));
    QCOMPARE(w->OwnerConnectionForm(), FHost.Form);
    QCOMPARE(w->cmbDBName->currentText(), KvConnectionKey(FHost.Form->dbsMain));
    // A second request for the same connection returns the existing window, and the count stays at
    // one.
    QCOMPARE(TfrmPerform::ShowWindow(FHost.Form), w);
    QCOMPARE(FHost.Windows<TfrmPerform>().size(), 1);
    // Closing the connection takes the window with it.
    QPointer<TfrmPerform> guard(w);
    FHost.Main->SubWindowOf(FHost.Form)->close();
    // Widgets may be deleted only once the event loop runs again, so the guard is polled instead
    // of checked at once.
    QTRY_VERIFY(!guard);
    // The form has just been closed; clearing the pointer keeps the Stop() in cleanup() from being
    // handed a form that is gone.
    FHost.Form = nullptr;
}

void TestFPerform::screenshot()
{
    TfrmPerform *w = openWindow();
    QVERIFY(w);
    const QString key = w->SeriesKey();
    // Holds just two statistics, so the picture shows filled and empty snapshot cells side by
    // side.
    QVERIFY(WritePerformHistory(PerformHistoryDir() + QStringLiteral("DBSTAT") + key + QStringLiteral("202612130400.log"),
                                {{QStringLiteral("xact_commit"), QStringLiteral("3")}, {QStringLiteral("blks_hit"), QStringLiteral("10")}}));
    w->chkInc->click();
    if (QWidget *sub = w->parentWidget())
        sub->resize(900, 600);
    // Lets the resize and the new values be laid out before the window is grabbed.
    QCoreApplication::processEvents();
    // Saved to the system's temporary directory and not to FData, which is deleted at the end, so
    // the pictures can be looked at after the run.
    const QString path = QDir::temp().filePath(QStringLiteral("kv_perform.png"));
    QVERIFY(w->grab().save(path));
    w->pagStat->setCurrentWidget(w->tabTblAcStat);
    QCoreApplication::processEvents();
    QVERIFY(w->grab().save(QDir::temp().filePath(QStringLiteral("kv_perform_tables.png"))));
}

KV_TEST_MAIN(TestFPerform)
#include "test_fperform.moc"
