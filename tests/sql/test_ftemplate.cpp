// The SQL reference window: the file of the connected server's version and the entries that
// differ between versions (the reference files the build writes), an entry shown with the entries
// it refers to (cycles end), the search filter as typed without regard to case, and a folder
// without reference files.
#include "fmain.h"
#include "fobject.h"
#include "ftmplate.h"
#include "kvcommands.h"
#include "kvmemo.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

// Every entry title of the tree, in tree order.
QStringList entryTitles(QTreeWidget *Tree)
{
    // Items without a parent are the categories; they are passed over, so an empty result means no
    // entries, not an empty tree.
    QStringList t;
    for (QTreeWidgetItemIterator it(Tree); *it; ++it)
        if ((*it)->parent())
            t << (*it)->text(0);
    return t;
}

// The first entry with exactly this title, capitals included, or null when there is none. A
// category with the same text is not returned.
QTreeWidgetItem *findEntry(QTreeWidget *Tree, const QString &Title)
{
    for (QTreeWidgetItemIterator it(Tree); *it; ++it)
        if ((*it)->parent() && (*it)->text(0) == Title)
            return *it;
    return nullptr;
}

// The title lines of an entry's text.
QStringList titleLines(const QStringList &Lines)
{
    // The blank after the bracket is part of the mark, so a line that merely contains a bracket
    // further on is not taken for a title.
    QStringList t;
    for (const QString &l : Lines)
        if (l.startsWith(QStringLiteral("【 ")))
            t << l;
    return t;
}

// A small reference file: "%%%" opens a category, a bracketed line opens an entry, and <name>
// refers to another entry. Alpha, Beta and Gamma refer to one another in mixed case, <nowhere> has
// no entry, and Delta and Epsilon stand alone. The tests count its lines and entries, so a change
// here changes the numbers in referenceCycleEnds and the lists in search_data.
const char *kFixture =
    "%%%Category one\n"
    "【 Alpha 】 anything after the bracket is ignored\n"
    "alpha body: see <Beta>\n"
    "\n"
    "【 Beta 】\n"
    "beta body: see <gamma> and <Alpha> and <nowhere>\n"
    "%%%Category two\n"
    "【 Gamma 】\n"
    "gamma body, back to <BETA>; CREATE TABLE lives here\n"
    "【 Delta 】\n"
    "delta says create table too\n"
    "【 Epsilon 】\n"
    "nothing to see\n"
    "%%%Empty category\n";

} // namespace

// The window finds its files through the global AppDir. init() points it at the build folder,
// useFixture() or a test moves it to the temporary folder, and cleanupTestCase puts back the value
// found at the start. Windows opened by a test are deleted in cleanup().
class TestFTemplate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void versionFile_data();
    void versionFile();
    void entriesForConnectedVersion();
    void versionsDiffer_data();
    void versionsDiffer();
    void referenceCycleEnds();
    void search_data();
    void search();
    void searchOnLeavingTheBox();
    void missingFiles();
    void looksRight();

private:
    void useFixture();
    // A version of 0 is the number that versionFile lists as "no connection".
    TfrmTemplate *openWindow(const QString &Word, int Version = 0);
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
    // A new folder for each test; assigning the next one removes the old folder with its files, so
    // a 1.tpl from one test cannot reach another.
    std::unique_ptr<QTemporaryDir> FDir;
    QString FAppDir;
};

void TestFTemplate::initTestCase()
{
    KvSubInitialize();
    KvRegisterTemplateWindow();
    // Kept before the first test changes the global.
    FAppDir = AppDir;
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("tmplate"));
    KV_REQUIRE_DB(*FDb);
}

void TestFTemplate::cleanupTestCase()
{
    AppDir = FAppDir;
    FDb.reset();
    KvSubFinalize();
}

// Starts the main window without logging on; entriesForConnectedVersion is the test that connects.
// The environment must name the build folder, and 15.tpl stands for the whole set of files in this
// check. AppDir carries its closing slash.
void TestFTemplate::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    FHost.StartMain();
    // The reference files the build wrote beside the program.
    const QString build = qEnvironmentVariable("KV_TEST_BUILD_DIR");
    QVERIFY2(!build.isEmpty() && QFile::exists(build + QStringLiteral("/15.tpl")), "KV_TEST_BUILD_DIR names the build folder");
    AppDir = build + QLatin1Char('/');
}

// The windows are top-level and not owned by the test, so they are searched for and deleted before
// the host stops. topLevelWidgets() returns a list by value, which keeps the loop valid while its
// widgets go.
void TestFTemplate::cleanup()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<TfrmTemplate *>(w))
            delete w;
    FHost.Stop();
}

void TestFTemplate::useFixture()
{
    QFile f(FDir->path() + QStringLiteral("/1.tpl"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Writes a byte order mark and CRLF line ends, so the reader has to drop both. With the mark
    // left on, the first line would not begin with "%%%"; with a carriage return left on, the
    // exact texts in referenceCycleEnds would not match.
    f.write(QByteArray("\xEF\xBB\xBF") + QByteArray(kFixture).replace("\n", "\r\n"));
    f.close();
    AppDir = FDir->path() + QLatin1Char('/');
}

TfrmTemplate *TestFTemplate::openWindow(const QString &Word, int Version)
{
    return TfrmTemplate::ShowWindow(Word, Version);
}

void TestFTemplate::versionFile_data()
{
    QTest::addColumn<int>("server");
    QTest::addColumn<QString>("file");
    // The server number divided by 10000 is its major version: 150004 gives 15, and that file
    // exists.
    QTest::newRow("same major") << 150004 << "15";
    QTest::newRow("newest") << 170002 << "17";
    // 18 has no file and is above them all, so the highest one, 17, is taken.
    QTest::newRow("newer server") << 180000 << "17";
    // 90603 gives 9, below the lowest file, so the lowest one, 12, is taken.
    QTest::newRow("older server") << 90603 << "12";
    // Zero means that no server is known. It does not count as a very old server, which would give
    // 12, but leads to the newest file.
    QTest::newRow("no connection") << 0 << "17";
}

void TestFTemplate::versionFile()
{
    QFETCH(int, server);
    QFETCH(QString, file);
    QCOMPARE(TfrmTemplate::VersionFileFor({"12", "13", "14", "15", "16", "17"}, server), file);
    // Between two files the lower one wins: 140007 gives 14, and of 13 and 15 the answer is 13, so
    // the window does not show syntax that the server lacks. Without files the answer is empty.
    QCOMPARE(TfrmTemplate::VersionFileFor({"13", "15"}, 140007), QStringLiteral("13"));
    QCOMPARE(TfrmTemplate::VersionFileFor({}, 150000), QString());
}

void TestFTemplate::entriesForConnectedVersion()
{
    // The main window's command, for a window logged on to the test server.
    auto *form = FHost.Connect(*FDb, QStringLiteral("public"));
    TkvWindowArgs args;
    // The blanks around the word must be gone when it reaches the find box, which is compared with
    // "select" below.
    args.Text = QStringLiteral("  select ");
    QVERIFY(KvRunWindowCommand(QStringLiteral("actViewTemplate"), form, args));
    TfrmTemplate *w = nullptr;
    // The command answers just whether it ran, so the window is looked up among the top-level
    // widgets.
    for (QWidget *t : QApplication::topLevelWidgets())
        if (auto *x = qobject_cast<TfrmTemplate *>(t))
            w = x;
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("SQL リファレンス"));
    QVERIFY(w->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(w->cmbVersion->count(), 6);
    QCOMPARE(w->cmbVersion->itemText(0), QStringLiteral("12"));
    // The expected file follows from the server the test is connected to, so this comparison holds
    // for majors 12 to 17, for which the build writes a file of the same number.
    const QString major = QString::number(form->ServerVersion / 10000);
    QCOMPARE(w->cmbVersion->currentText(), major);
    QCOMPARE(w->txtFind->text(), QStringLiteral("select"));
    // The entry whose title holds the word is shown first, with what it refers to.
    QCOMPARE(w->lstTemplate->currentItem()->text(0), QStringLiteral("SELECT"));
    const QString text = w->txtSQL->text();
    QVERIFY(text.startsWith(QStringLiteral("【 SELECT 】")));
    QVERIFY(text.contains(QStringLiteral("【 WITH 】")));
    QVERIFY(text.contains(QStringLiteral("【 JOIN 】")));
}

void TestFTemplate::versionsDiffer_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("merge");
    QTest::addColumn<bool>("mergeReturning");
    QTest::addColumn<QString>("explainMore"); // a line of the extra EXPLAIN options ("" : no entry)
    QTest::addColumn<bool>("anyValue");
    // Version 12 has no entry of extra EXPLAIN options, which the empty text stands for. The later
    // rows name an option that must appear in the explanation for that version.
    QTest::newRow("12") << "12" << false << false << "" << false;
    QTest::newRow("13") << "13" << false << false << "WAL" << false;
    QTest::newRow("15") << "15" << true << false << "WAL" << false;
    QTest::newRow("16") << "16" << true << false << "GENERIC_PLAN" << true;
    QTest::newRow("17") << "17" << true << true << "SERIALIZE" << true;
}

void TestFTemplate::versionsDiffer()
{
    QFETCH(QString, version);
    QFETCH(bool, merge);
    QFETCH(bool, mergeReturning);
    QFETCH(QString, explainMore);
    QFETCH(bool, anyValue);
    TfrmTemplate *w = openWindow(QString());
    // Choosing a version in the box reloads the tree. The next line makes sure that the choice was
    // taken, because a text missing from the box would leave the old version showing.
    w->cmbVersion->setCurrentText(version);
    QCOMPARE(w->cmbVersion->currentText(), version);
    const QStringList titles = entryTitles(w->lstTemplate);
    for (const char *common : {"SELECT", "INSERT", "UPDATE", "DELETE", "CREATE TABLE", "ALTER TABLE", "DROP TABLE",
                               "CREATE INDEX", "CREATE VIEW", "CREATE FUNCTION", "CREATE PROCEDURE", "CREATE TRIGGER",
                               "GRANT", "COPY", "VACUUM", "ANALYZE", "EXPLAIN", "BEGIN", "COMMIT", "ROLLBACK",
                               "文字列関数", "集約関数"})
        QVERIFY2(titles.contains(QString::fromUtf8(common)), common);
    QCOMPARE(titles.contains(QStringLiteral("MERGE")), merge);
    if (merge) {
        w->lstTemplate->setCurrentItem(findEntry(w->lstTemplate, QStringLiteral("MERGE")));
        // MERGE's own text, before the entries it refers to.
        const QString own = w->txtSQL->text().split(QStringLiteral("【 ")).value(1);
        // Splitting at the title mark leaves an empty piece before the first title, so piece 1 is
        // MERGE's own entry up to the next title. A RETURNING in an entry that MERGE refers to
        // therefore does not count.
        QVERIFY(own.startsWith(QStringLiteral("MERGE 】")));
        QCOMPARE(own.contains(QStringLiteral("RETURNING")), mergeReturning);
    }
    QStringList lines;
    w->GetEntryText(findEntry(w->lstTemplate, QStringLiteral("EXPLAIN")), lines);
    const QString explain = lines.join(QLatin1Char('\n'));
    QCOMPARE(explain.contains(QStringLiteral("【 EXPLAIN 追加オプション 】")), !explainMore.isEmpty());
    if (!explainMore.isEmpty())
        QVERIFY(explain.contains(explainMore));
    // The same list is passed again: GetEntryText replaces its contents, so nothing of EXPLAIN is
    // left in this check.
    w->GetEntryText(findEntry(w->lstTemplate, QStringLiteral("集約関数")), lines);
    QCOMPARE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("any_value")), anyValue);
}

void TestFTemplate::referenceCycleEnds()
{
    useFixture();
    TfrmTemplate *w = openWindow(QString());
    QCOMPARE(w->cmbVersion->count(), 1);
    QCOMPARE(w->FIndex.size(), 5);
    QCOMPARE(w->FIndex[0].Title, QStringLiteral("Alpha"));
    QCOMPARE(w->FIndex[0].Line, 1);
    // Alpha -> Beta -> Gamma -> (Beta again), Beta -> Alpha (again), nowhere (no entry).
    QCOMPARE(w->CollectEntries(0), (QList<int>{0, 1, 2}));
    // From Gamma the walk goes to Beta through <BETA>, then from Beta to Alpha; Beta's <gamma> is
    // already in the list and is not added again. The starting entry comes first, and references
    // match without regard to case.
    QCOMPARE(w->CollectEntries(2), (QList<int>{2, 1, 0}));
    QCOMPARE(w->CollectEntries(-1), QList<int>());
    QStringList lines;
    w->GetEntryText(findEntry(w->lstTemplate, QStringLiteral("Alpha")), lines);
    QCOMPARE(titleLines(lines), (QStringList{"【 Alpha 】 anything after the bracket is ignored", "【 Beta 】", "【 Gamma 】"}));
    // Alpha gives three lines (title, body, empty line), Beta and Gamma two each: 3 + 2 + 2 = 7.
    QCOMPARE(lines.size(), 7); // titles and bodies, the empty line of Alpha's body included
    // A category shows nothing.
    w->lstTemplate->setCurrentItem(w->lstTemplate->topLevelItem(1));
    QCOMPARE(w->txtSQL->text(), QString());
    w->GetEntryText(w->lstTemplate->topLevelItem(0), lines);
    QCOMPARE(lines, QStringList());
    // Selecting an entry shows its text.
    w->lstTemplate->setCurrentItem(findEntry(w->lstTemplate, QStringLiteral("Delta")));
    QCOMPARE(w->txtSQL->text(), QStringLiteral("【 Delta 】\ndelta says create table too"));
}

void TestFTemplate::search_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("shown"); // the entry selected and shown ("" : a category)
    // Gamma and Delta hold the words themselves. Alpha and Beta are listed because the filter
    // looks at an entry together with what it refers to, and both lead to Gamma. No title holds
    // the words, so a category is selected. The leading blank is dropped.
    QTest::newRow("lower case finds upper") << " create table" << QStringList{"Alpha", "Beta", "Gamma", "Delta"} << "";
    QTest::newRow("as typed, not upper-cased") << "Body, Back" << QStringList{"Alpha", "Beta", "Gamma"} << "";
    // Three entries lead to this word, but the one whose title holds it is selected, though it is
    // not the first in the tree.
    QTest::newRow("title") << "gAMMA" << QStringList{"Alpha", "Beta", "Gamma"} << "Gamma";
    QTest::newRow("empty lists all") << "" << QStringList{"Alpha", "Beta", "Gamma", "Delta", "Epsilon"} << "";
    QTest::newRow("nothing") << "zzz" << QStringList{} << "";
}

void TestFTemplate::search()
{
    QFETCH(QString, word);
    QFETCH(QStringList, entries);
    QFETCH(QString, shown);
    useFixture();
    TfrmTemplate *w = openWindow(word);
    QCOMPARE(entryTitles(w->lstTemplate), entries);
    // Categories stay, even when empty.
    QCOMPARE(w->lstTemplate->topLevelItemCount(), 3);
    // There is a current item even when nothing matched, because the categories are still in the
    // tree.
    QTreeWidgetItem *current = w->lstTemplate->currentItem();
    QVERIFY(current);
    if (shown.isEmpty()) {
        QVERIFY(!current->parent());
        QCOMPARE(w->txtSQL->text(), QString());
    } else {
        QCOMPARE(current->text(0), shown);
        QVERIFY(w->txtSQL->text().startsWith(QStringLiteral("【 ") + shown));
    }
}

void TestFTemplate::searchOnLeavingTheBox()
{
    useFixture();
    TfrmTemplate *w = openWindow(QString());
    // A widget gets the keyboard focus only in the active window. Without this, leaving the find
    // box would send no focus-out event.
    QApplication::setActiveWindow(w);
    w->txtFind->setFocus();
    w->txtFind->setText(QStringLiteral("EPSILON"));
    QCOMPARE(entryTitles(w->lstTemplate).size(), 5); // not yet
    // Moving the focus is what starts the filter here. The result is waited for, since the change
    // may arrive through the event loop.
    w->lstTemplate->setFocus();
    QTRY_COMPARE(entryTitles(w->lstTemplate), QStringList{"Epsilon"});
    QCOMPARE(w->lstTemplate->currentItem()->text(0), QStringLiteral("Epsilon"));
    // Enter filters as well.
    w->txtFind->setText(QStringLiteral("delta"));
    QTest::keyClick(w->txtFind, Qt::Key_Return);
    QCOMPARE(entryTitles(w->lstTemplate), QStringList{"Delta"});
}

void TestFTemplate::missingFiles()
{
    // The new temporary folder is still empty, so no version can be offered and the message has to
    // name the folder that was searched.
    AppDir = FDir->path() + QLatin1Char('/');
    TfrmTemplate *w = openWindow(QStringLiteral("select"));
    QCOMPARE(w->cmbVersion->count(), 0);
    QCOMPARE(w->lstTemplate->topLevelItemCount(), 0);
    QVERIFY2(w->txtSQL->text().contains(QStringLiteral("見つかりません")), qPrintable(w->txtSQL->text()));
    QVERIFY(w->txtSQL->text().contains(QDir::toNativeSeparators(FDir->path())));
    // A file that went away after the list was read: the window says which.
    useFixture();
    TfrmTemplate *v = openWindow(QString());
    // The version box was filled while the file existed, so LoadTemplate still tries to read
    // 1.tpl. This is a different case from an empty folder, and the message names the file
    // instead.
    QVERIFY(QFile::remove(FDir->path() + QStringLiteral("/1.tpl")));
    v->LoadTemplate();
    QCOMPARE(v->lstTemplate->topLevelItemCount(), 0);
    QVERIFY2(v->txtSQL->text().contains(QStringLiteral("1.tpl")), qPrintable(v->txtSQL->text()));
}

void TestFTemplate::looksRight()
{
    // The version is given directly and no server is connected. 150004 selects the file of version
    // 15, which has a MERGE entry according to versionsDiffer.
    TfrmTemplate *w = openWindow(QStringLiteral("merge"), 150004);
    w->resize(900, 560);
    QTRY_VERIFY(w->lstTemplate->currentItem());
    QCOMPARE(w->lstTemplate->currentItem()->text(0), QStringLiteral("MERGE"));
    QTRY_VERIFY(w->txtSQL->isVisible());
    // The picture is written only when the variable names a folder; otherwise the test ends with
    // the checks above.
    const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w->grab().save(dir + QStringLiteral("/template.png"));
}

KV_TEST_MAIN(TestFTemplate)
#include "test_ftemplate.moc"
