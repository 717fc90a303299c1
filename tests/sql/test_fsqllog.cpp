// The SQL history: entry and index files (names, numbers taken again, byte-order marks, file
// modes), a lowered buffer, the main window's reading and writing of the index across a restart,
// and the history dialog (items, preview, search marks, move, delete, its results).
#include "fmain.h"
#include "fsqllog.h"
#include "kvdialogs_testutil.h"
#include "kvmemo.h"
#include "kvsub_files.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvtest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

QString entry(int n)
{
    return QStringLiteral("SQLLOG%1.SQL").arg(n);
}

// A file that can't be opened gives a marker text instead of an empty array, so a missing file
// can't pass for an empty one.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Both ends are included, and from > to gives an empty list: names(1, 16) + names(18, 32) makes 31
// names.
QStringList names(int from, int to)
{
    QStringList l;
    for (int i = from; i <= to; ++i)
        l << entry(i);
    return l;
}

} // namespace

// The tests work on two globals: Option, which gives the folder, the encoding and the buffer size,
// and SQLHistoryList, which holds the file names with the newest first. An index into that list is
// also the index for ReadSQLHistory() and the row in the dialog.
class TestFSQLLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void firstEntryWritesFileAndIndex();
    void encodingMarks_data();
    void encodingMarks();
    void filesAreOwnerOnly();
    void fullListReusesTheOldestNumber();
    void removedNumberIsTakenAgain();
    void loweredBufferKeepsTheNewEntry();
    void zeroBufferWritesNothing();
    void unwritableFolderSaysSo();
    void readEntry();
    void restartKeepsEntriesAndOrder();

    void dialogItems();
    void dialogPreviewAndSelect();
    void dialogCloseBoxReturnsMinusOne();
    void dialogMove_data();
    void dialogMove();
    void dialogMoveTwoSelectedWarns();
    void dialogDeleteKeepsFiles();
    void dialogSearchMarks();

private:
    QTemporaryDir FDir;
};

void TestFSQLLog::initTestCase()
{
    KvSubInitialize();
    QVERIFY(FDir.isValid());
}

void TestFSQLLog::cleanupTestCase()
{
    KvSubFinalize();
}

void TestFSQLLog::init()
{
    KvResetOptions();
    // The folder is named but not created, as the history has to make it. The final slash is
    // needed, because file names are appended directly.
    Option.TempDir = FDir.path() + QStringLiteral("/temp%1/").arg(QDateTime::currentMSecsSinceEpoch());
    // The list is global and outlives a test; names left in it would shift the numbers that the
    // next test expects.
    SQLHistoryList.clear();
}

void TestFSQLLog::firstEntryWritesFileAndIndex()
{
    QVERIFY(AddSQLHistory({QStringLiteral("select 1"), QStringLiteral("from t")}));
    QCOMPARE(SQLHistoryList, QStringList{entry(1)});
    // Every line is closed by CR LF, the last one too, after a single byte-order mark at the
    // start. The index file has the same form, with one file name per line.
    QCOMPARE(fileBytes(Option.TempDir + entry(1)), QByteArray("\xEF\xBB\xBFselect 1\r\nfrom t\r\n"));
    QCOMPARE(fileBytes(Option.TempDir + QStringLiteral("SQLLOG.IDX")), QByteArray("\xEF\xBB\xBFSQLLOG1.SQL\r\n"));
    // The folder the history made is the user's alone.
    QCOMPARE(QFileInfo(Option.TempDir).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther),
             QFile::Permissions());
}

void TestFSQLLog::encodingMarks_data()
{
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QByteArray>("start");
    // ANSI has no byte-order mark, so the file starts with the name itself.
    QTest::newRow("ansi") << 0 << QByteArray("SQLLOG1.SQL");
    QTest::newRow("utf8") << 2 << QByteArray("\xEF\xBB\xBFSQLLOG1.SQL");
    // The length is given because the text holds zero bytes, at which the array would otherwise
    // end. The 6 bytes are the mark and two characters of two bytes each.
    QTest::newRow("utf16le") << 3 << QByteArray("\xFF\xFES\0Q\0", 6);
    QTest::newRow("utf16be") << 4 << QByteArray("\xFE\xFF\0S\0Q", 6);
}

void TestFSQLLog::encodingMarks()
{
    QFETCH(int, encoding);
    QFETCH(QByteArray, start);
    Option.Encoding = encoding;
    QVERIFY(AddSQLHistory({QStringLiteral("select 'あ'")}));
    QVERIFY(fileBytes(Option.TempDir + QStringLiteral("SQLLOG.IDX")).startsWith(start));
    QString text;
    QVERIFY(ReadSQLHistory(0, text));
    // The ANSI character set may not hold the Japanese letter, so only the 8 characters before it
    // are compared.
    if (encoding == 0)
        QCOMPARE(text.left(8), QStringLiteral("select '"));
    else
        QCOMPARE(text, QStringLiteral("select 'あ'\r\n"));
}

void TestFSQLLog::filesAreOwnerOnly()
{
    QVERIFY(AddSQLHistory({QStringLiteral("ALTER ROLE r PASSWORD 'secret'")}));
    // A file that existed with wider rights is narrowed when the number is taken again.
    QFile wide(Option.TempDir + entry(2));
    QVERIFY(wide.open(QIODevice::WriteOnly));
    wide.write("old");
    wide.close();
    QVERIFY(wide.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    QVERIFY(AddSQLHistory({QStringLiteral("select 2")}));
    QCOMPARE(SQLHistoryList, (QStringList{entry(2), entry(1)}));
    // Qt reports the rights of the owner and those of the current user separately. The test owns
    // the files, so both pairs are set, and the comparison is exact.
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    for (const QString &name : {entry(1), entry(2), QStringLiteral("SQLLOG.IDX")})
        QCOMPARE(QFileInfo(Option.TempDir + name).permissions(), ownerOnly);
}

void TestFSQLLog::fullListReusesTheOldestNumber()
{
    // 32 names, SQLLOG17.SQL the oldest.
    QStringList list = names(1, 16) + names(18, 32);
    // Appended last, which makes it the oldest. Its number lies in the middle, so a rule that took
    // the lowest or the highest number would fail.
    list << entry(17);
    SQLHistoryList = list;
    QVERIFY(AddSQLHistory({QStringLiteral("select 17")}));
    // No number is free, so the oldest name moves from the end to the front and the length stays
    // at 32. The other 31 names keep their order.
    QCOMPARE(SQLHistoryList.size(), 32);
    QCOMPARE(SQLHistoryList.first(), entry(17));
    QCOMPARE(SQLHistoryList.mid(1), names(1, 16) + names(18, 32));
    QString text;
    QVERIFY(ReadSQLHistory(0, text));
    QCOMPARE(text, QStringLiteral("select 17\r\n"));
}

void TestFSQLLog::removedNumberIsTakenAgain()
{
    for (int i = 0; i < 4; ++i)
        QVERIFY(AddSQLHistory({QStringLiteral("select %1").arg(i)}));
    QCOMPARE(SQLHistoryList, (QStringList{entry(4), entry(3), entry(2), entry(1)}));
    // Leaves a gap at 3 while 1, 2 and 4 are in use. The new entry fills the gap and goes to the
    // front, so the numbers say nothing about the age of an entry.
    SQLHistoryList.removeAll(entry(3));
    QVERIFY(AddSQLHistory({QStringLiteral("again")}));
    QCOMPARE(SQLHistoryList, (QStringList{entry(3), entry(4), entry(2), entry(1)}));
    // Names are compared without regard to case.
    SQLHistoryList = {QStringLiteral("sqllog1.sql")};
    QVERIFY(AddSQLHistory({QStringLiteral("x")}));
    QCOMPARE(SQLHistoryList.first(), entry(2));
}

void TestFSQLLog::loweredBufferKeepsTheNewEntry()
{
    // SQLLOG1 .. SQLLOG32 listed, SQLLOG32 the newest; the buffer lowered to 10.
    QStringList list;
    for (int i = 32; i >= 1; --i)
        list << entry(i);
    SQLHistoryList = list;
    Option.SQLBuf = 10;
    KvDialogAnswers m;
    QVERIFY(AddSQLHistory({QStringLiteral("select 'kept'")}));
    // Lowering the buffer is not an error, so no message may come up.
    QVERIFY(m.texts.isEmpty());
    // The new entry is there; the oldest names went, the newest stayed in order.
    QCOMPARE(SQLHistoryList.first(), entry(1));
    QString text;
    QVERIFY(ReadSQLHistory(0, text));
    QCOMPARE(text, QStringLiteral("select 'kept'\r\n"));
    QStringList older;
    for (int i = 32; i >= 2; --i)
        older << entry(i);
    QCOMPARE(SQLHistoryList.mid(1), older);
    QVERIFY(SQLHistoryList.size() <= 32);
    // Every further run adds its entry; the list settles at the buffer size.
    for (int i = 0; i < 40; ++i) {
        // 40 runs are more than the 32 names in the list, enough for the old ones to leave. The
        // entry is read back after each run, so that shortening the list can't drop the one just
        // added.
        QVERIFY(AddSQLHistory({QStringLiteral("run %1").arg(i)}));
        QVERIFY(ReadSQLHistory(0, text));
        QCOMPARE(text, QStringLiteral("run %1\r\n").arg(i));
    }
    QCOMPARE(SQLHistoryList.size(), 10);
    // With a buffer of 10 only the numbers 1 to 10 may remain; the higher ones from the larger
    // buffer must be gone.
    for (const QString &n : SQLHistoryList)
        QVERIFY2(names(1, 10).contains(n), qPrintable(n));
    // The index on the disk has to follow the list in memory, so the expected bytes are built from
    // the list itself.
    QCOMPARE(fileBytes(Option.TempDir + QStringLiteral("SQLLOG.IDX")),
             KvEncodeText(SQLHistoryList.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"), GetTextEncoding(), true));
}

void TestFSQLLog::zeroBufferWritesNothing()
{
    Option.SQLBuf = 0;
    QVERIFY(!AddSQLHistory({QStringLiteral("select 1")}));
    QVERIFY(SQLHistoryList.isEmpty());
    // With no buffer not even the folder is made; init() only gave it a name.
    QVERIFY(!QFileInfo::exists(Option.TempDir));
}

void TestFSQLLog::unwritableFolderSaysSo()
{
    // A file where the folder should be: nothing can be written.
    const QString blocker = FDir.path() + QStringLiteral("/blocker");
    // A plain file in the path stops the creation of the folder for any user, while missing rights
    // would not stop root.
    QFile f(blocker);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    Option.TempDir = blocker + QStringLiteral("/temp/");
    KvDialogAnswers m;
    // The call reports the failure twice over, by its result for the caller and by a message for
    // the user that names the folder.
    QVERIFY(!AddSQLHistory({QStringLiteral("select 1")}));
    QCOMPARE(m.texts, QStringList{QStringLiteral("ファイルのアクセスに失敗しました。OSの権限を見直してください。\r\n") +
                                  QDir::toNativeSeparators(Option.TempDir)});
}

void TestFSQLLog::readEntry()
{
    QVERIFY(AddSQLHistory({QStringLiteral("a"), QStringLiteral("\tb")}));
    QString text;
    QVERIFY(ReadSQLHistory(0, text));
    QCOMPARE(text, QStringLiteral("a\r\n\tb\r\n"));
    // Only index 0 exists. The text still holds the first entry at this point, so this also shows
    // that a failed read empties it.
    QVERIFY(!ReadSQLHistory(1, text));
    QVERIFY(text.isEmpty());
    // The name stays in the list while its file is gone, so a valid index alone does not make a
    // read succeed.
    QFile::remove(Option.TempDir + entry(1));
    QVERIFY(!ReadSQLHistory(0, text));
}

void TestFSQLLog::restartKeepsEntriesAndOrder()
{
    for (int i = 1; i <= 5; ++i)
        QVERIFY(AddSQLHistory({QStringLiteral("select %1").arg(i)}));
    // Without saving, the main window would read other settings and look for the index in another
    // folder.
    SaveOptions(); // the main window reads the settings (the history folder among them) again
    QStringList before;
    {
        auto main = std::make_unique<TfrmMain>();
        main->show();
        QCOMPARE(SQLHistoryList.size(), 5);
        // Reordered in memory (the dialog's move), then the program ends and starts again.
        SQLHistoryList.swapItemsAt(0, 4);
        before = SQLHistoryList;
        QVERIFY(main->close());
    }
    QCOMPARE(QFileInfo(Option.TempDir + QStringLiteral("SQLLOG.IDX")).permissions() & (QFile::ReadOther | QFile::ReadGroup),
             QFile::Permissions());
    // Emptied so that the order checked below can only come from the index file, which the new
    // main window reads when it is constructed.
    SQLHistoryList.clear();
    auto main = std::make_unique<TfrmMain>();
    QCOMPARE(SQLHistoryList, before);
    QString text;
    QVERIFY(ReadSQLHistory(0, text));
    QCOMPARE(text, QStringLiteral("select 1\r\n"));
    // Index 4 gives the fifth entry after the swap, so the names still lead to their own texts.
    QVERIFY(ReadSQLHistory(4, text));
    QCOMPARE(text, QStringLiteral("select 5\r\n"));
}

// ---------------------------------------------------------------------------------------------

void TestFSQLLog::dialogItems()
{
    QVERIFY(AddSQLHistory({QStringLiteral("l1"), QStringLiteral("l2"), QStringLiteral("l3")}));
    QVERIFY(AddSQLHistory({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                           QStringLiteral("5"), QStringLiteral("6")}));
    // The item of a missing file stays blank instead of being left out, so that rows and list
    // indexes keep matching.
    SQLHistoryList.append(QStringLiteral("SQLLOG9.SQL")); // no such file
    TfrmSQLLog dlg(nullptr);
    dlg.LoadItems();
    QCOMPARE(dlg.lstSQL->count(), 3);
    const QString time = QFileInfo(Option.TempDir + entry(1)).lastModified().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    // The newest entry is row 0, so the first one added is row 1. An item shows the time of the
    // file, four blanks and the lines joined by blanks.
    QCOMPARE(dlg.lstSQL->item(1)->text(), time + QStringLiteral("    l1 l2 l3"));
    // Only the first five lines are shown; the sixth is cut off.
    QVERIFY(dlg.lstSQL->item(0)->text().endsWith(QStringLiteral("    1 2 3 4 5")));
    QCOMPARE(dlg.lstSQL->item(2)->text(), QString());
}

void TestFSQLLog::dialogPreviewAndSelect()
{
    QVERIFY(AddSQLHistory({QStringLiteral("select 'older'")}));
    QVERIFY(AddSQLHistory({QStringLiteral("select 'newer'"), QStringLiteral("from t")}));
    // Counted in the callback and compared after the dialog has closed, because a failed check
    // macro would leave only the lambda and not the test.
    int preview = 0;
    KvOnModal<TfrmSQLLog>([&preview](TfrmSQLLog *d) {
        d->lstSQL->setCurrentRow(1);
        // The preview separates lines with "\n", while the files and ReadSQLHistory() use CR LF.
        if (d->txtSQL->text() == QStringLiteral("select 'older'\n"))
            ++preview;
        d->lstSQL->setCurrentRow(0);
        if (d->txtSQL->text() == QStringLiteral("select 'newer'\nfrom t\n"))
            ++preview;
        d->btnSelectClick();
    });
    // The result is the row chosen, here 0. Leaving by the exit button gives -1 even though row 1
    // is selected, so callers must test for -1 before they use it as an index.
    QCOMPARE(TfrmSQLLog::ShowWindow(nullptr), 0);
    QCOMPARE(preview, 2);
    KvOnModal<TfrmSQLLog>([](TfrmSQLLog *d) {
        d->lstSQL->setCurrentRow(1);
        d->btnExitClick();
    });
    QCOMPARE(TfrmSQLLog::ShowWindow(nullptr), -1);
}

void TestFSQLLog::dialogCloseBoxReturnsMinusOne()
{
    QVERIFY(AddSQLHistory({QStringLiteral("select 1")}));
    KvOnModal<TfrmSQLLog>([](TfrmSQLLog *d) {
        // A row is selected first, so the -1 comes from the way the dialog was closed and not from
        // a missing selection.
        d->lstSQL->setCurrentRow(0);
        d->close();
    });
    QCOMPARE(TfrmSQLLog::ShowWindow(nullptr), -1);
}

void TestFSQLLog::dialogMove_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("up");
    QTest::addColumn<QStringList>("expected");
    // Three entries added in turn stand with the newest first. Moving past either end must leave
    // this order as it is.
    const QStringList start{entry(3), entry(2), entry(1)};
    QTest::newRow("top up") << 0 << true << start;
    QTest::newRow("bottom down") << 2 << false << start;
    QTest::newRow("middle up") << 1 << true << QStringList{entry(2), entry(3), entry(1)};
    QTest::newRow("middle down") << 1 << false << QStringList{entry(3), entry(1), entry(2)};
}

void TestFSQLLog::dialogMove()
{
    QFETCH(int, row);
    QFETCH(bool, up);
    QFETCH(QStringList, expected);
    for (int i = 1; i <= 3; ++i)
        QVERIFY(AddSQLHistory({QStringLiteral("select %1").arg(i)}));
    TfrmSQLLog dlg(nullptr);
    dlg.LoadItems();
    // Taken before the move and indexed by the old row; the entry number in each text keeps them
    // distinct even if the times are equal.
    QStringList texts;
    for (int i = 0; i < 3; ++i)
        texts << dlg.lstSQL->item(i)->text();
    dlg.lstSQL->setCurrentRow(row);
    up ? dlg.btnUpClick() : dlg.btnDownClick();
    QCOMPARE(SQLHistoryList, expected);
    // The list moved with the history and the moved item stays selected.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(dlg.lstSQL->item(i)->text(), texts.at(QStringList{entry(3), entry(2), entry(1)}.indexOf(expected[i])));
    QCOMPARE(dlg.lstSQL->selectedItems().size(), 1);
    QCOMPARE(dlg.lstSQL->selectedItems().first()->text(), texts[row]);
}

void TestFSQLLog::dialogMoveTwoSelectedWarns()
{
    for (int i = 1; i <= 3; ++i)
        QVERIFY(AddSQLHistory({QStringLiteral("select %1").arg(i)}));
    const QStringList before = SQLHistoryList;
    TfrmSQLLog dlg(nullptr);
    dlg.LoadItems();
    // Rows 1 and 2 could both move up, so it is the double selection alone that stops the move.
    dlg.lstSQL->item(1)->setSelected(true);
    dlg.lstSQL->item(2)->setSelected(true);
    KvDialogAnswers m;
    dlg.btnUpClick();
    QCOMPARE(m.texts, QStringList{QStringLiteral("同時に複数行を移動する事は出来ません。１行だけ選択して下さい。")});
    QCOMPARE(SQLHistoryList, before);
}

void TestFSQLLog::dialogDeleteKeepsFiles()
{
    for (int i = 1; i <= 4; ++i)
        QVERIFY(AddSQLHistory({QStringLiteral("select %1").arg(i)}));
    TfrmSQLLog dlg(nullptr);
    dlg.LoadItems();
    // Rows 0 and 2 are SQLLOG4.SQL and SQLLOG2.SQL. They are not neighbours, so removing one must
    // not shift which entry the other selection means.
    dlg.lstSQL->item(0)->setSelected(true);
    dlg.lstSQL->item(2)->setSelected(true);
    QTest::keyClick(dlg.lstSQL, Qt::Key_Delete);
    QCOMPARE(SQLHistoryList, (QStringList{entry(3), entry(1)}));
    QCOMPARE(dlg.lstSQL->count(), 2);
    // Deleting takes the names out of the list only; a file stays until its number is used again.
    QVERIFY(QFileInfo::exists(Option.TempDir + entry(4)));
    // The next entry takes a freed number again.
    QVERIFY(AddSQLHistory({QStringLiteral("new")}));
    // Numbers 2 and 4 are free, and the lower one is taken.
    QCOMPARE(SQLHistoryList.first(), entry(2));
}

void TestFSQLLog::dialogSearchMarks()
{
    QVERIFY(AddSQLHistory({QStringLiteral("select * from Orders")}));
    QVERIFY(AddSQLHistory({QStringLiteral("select 1")}));
    QVERIFY(AddSQLHistory({QStringLiteral("update orders set x = 1")}));
    TfrmSQLLog dlg(nullptr);
    dlg.LoadItems();
    dlg.txtFind->setText(QStringLiteral("ORDERS"));
    dlg.btnFindClick();
    // Rows 0 and 2 hold "orders" and "Orders", so the search for "ORDERS" must ignore case.
    QVERIFY(dlg.IsHit(0));
    QVERIFY(!dlg.IsHit(1));
    QVERIFY(dlg.IsHit(2));
    // An unreadable file keeps its mark; a blank search changes nothing.
    QFile::remove(Option.TempDir + entry(1));
    dlg.txtFind->setText(QStringLiteral("select 1"));
    // The Return key in the search field starts the same search as the button.
    QTest::keyClick(dlg.txtFind, Qt::Key_Return);
    QVERIFY(!dlg.IsHit(0));
    QVERIFY(dlg.IsHit(1));
    QVERIFY(dlg.IsHit(2));
    dlg.txtFind->setText(QStringLiteral("   "));
    dlg.btnFindClick();
    // The text of three blanks counts as empty, so the marks of the last search stay.
    QVERIFY(dlg.IsHit(1));
}

KV_TEST_MAIN(TestFSQLLog)
#include "test_fsqllog.moc"
