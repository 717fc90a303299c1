// Text encodings (UTF-7 included), byte-order marks, the WHERE history files and the running of
// external programs.
#include "kvdialogs_testutil.h"
#include "kvsub_files.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvtest.h"
#include "kvwait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTimer>

namespace {

// Raw bytes as they lie on disk, without any decoding, so that marks and line ends can be
// compared. A file that cannot be opened gives the same empty array as an empty file.
QByteArray FileBytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Tests share one temporary directory and the global Option, from which the routines under test
// take the encoding and the history directory. Files therefore stay from one test to the next,
// while init puts the two options back. Texts are written and read back, with the raw bytes
// compared where the format matters; programs are run for real through RunCommandLine, so the
// tests need a Unix shell and, for the last one, the PostgreSQL client programs.
class TestKvSubFiles : public QObject {
    Q_OBJECT

    QTemporaryDir FTemp;

private slots:
    // Qt Test calls this before each test function and each data row, so a test may change the
    // encoding or the directory without putting them back.
    void init()
    {
        // The slash at the end belongs to the value: the expected history file names are formed by
        // appending to it directly.
        Option.TempDir = FTemp.path() + QStringLiteral("/temp/"); // created by the history routines
        Option.Encoding = 2;
    }

    // Rows are checked in both directions, so the bytes must be exactly what the encoder writes.
    // Spellings that are merely readable belong in utf7DecodesOtherWriters.
    void utf7_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("utf7");
        // Examples of RFC 2152.
        QTest::newRow("A≢Α.") << QStringLiteral("A≢Α.") << QByteArray("A+ImIDkQ-.");
        // After the shifted run "+Jjo-" the next "-" is a plain character of the text. The encoder
        // also shifts "!", as "+ACE-", although readers take it unshifted.
        QTest::newRow("Hi Mom") << QStringLiteral("Hi Mom -☺-!") << QByteArray("Hi Mom -+Jjo--+ACE-");
        QTest::newRow("japanese") << QStringLiteral("日本語") << QByteArray("+ZeVnLIqe-");
        // A plus sign opens a shifted run, so a literal one is written as "+-".
        QTest::newRow("plus") << QStringLiteral("1+1") << QByteArray("1+-1");
        QTest::newRow("direct") << QStringLiteral("a b\r\n(c)") << QByteArray("a b\r\n(c)");
        // Lies outside the basic plane and is encoded as its surrogate pair D83D DE00: 32 bits,
        // which fill six base64 digits with four zero bits left over.
        QTest::newRow("emoji") << QString::fromUcs4(U"x😀") << QByteArray("x+2D3eAA-");
    }

    void utf7()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, utf7);
        QCOMPARE(KvUtf7Encode(text), utf7);
        QCOMPARE(KvUtf7Decode(utf7), text);
    }

    void utf7DecodesOtherWriters()
    {
        // A shifted run may end without "-" before a character that is not base64.
        QCOMPARE(KvUtf7Decode("Hi Mom -+Jjo--!"), QStringLiteral("Hi Mom -☺-!"));
        // The full stop ends the run and stays in the text; a "-" in its place would be swallowed.
        QCOMPARE(KvUtf7Decode("+ZeVnLIqe. x"), QStringLiteral("日本語. x"));
        // Letters that need no shifting may still arrive shifted, here three of them as 48 bits in
        // eight digits.
        QCOMPARE(KvUtf7Decode("+AGEAYgBj-"), QStringLiteral("abc"));
    }

    // Maps the numbers of Option.Encoding to name, mark and a text that the encoding can hold. 7
    // and -1 show that numbers without an encoding of their own fall back to ANSI.
    void encodings_data()
    {
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bom");
        QTest::addColumn<QString>("text");
        // ANSI is the Japanese code page: it has no "ü", but the yen-free ASCII and "～①".
        const QString unicode = QStringLiteral("SELECT '日本語' FROM t;\r\n-- ü+1");
        // Leaves out the "ü", which the ANSI encoding cannot write, and adds two characters that
        // are particular to the Windows form of the Japanese code page.
        const QString ansi = QStringLiteral("SELECT '日本語～①' FROM t;\r\n-- +1");
        QTest::newRow("0 ansi") << 0 << "ANSI" << QByteArray() << ansi;
        QTest::newRow("1 utf7") << 1 << "UTF-7" << QByteArray() << unicode;
        QTest::newRow("2 utf8") << 2 << "UTF-8" << QByteArray("\xEF\xBB\xBF") << unicode;
        QTest::newRow("3 utf16le") << 3 << "UTF-16LE" << QByteArray("\xFF\xFE") << unicode;
        QTest::newRow("4 utf16be") << 4 << "UTF-16BE" << QByteArray("\xFE\xFF") << unicode;
        QTest::newRow("7 ansi") << 7 << "ANSI" << QByteArray() << ansi;
        QTest::newRow("-1 ansi") << -1 << "ANSI" << QByteArray() << ansi;
    }

    // Writes the text with and without the mark and reads it back both times. The second pass
    // shows that a file without a mark is read in the encoding passed in, by the lenient and by
    // the strict decoder.
    void encodings()
    {
        QFETCH(int, option);
        QFETCH(QString, name);
        QFETCH(QByteArray, bom);
        QFETCH(QString, text);
        Option.Encoding = option;
        const TkvTextEncoding enc = GetTextEncoding();
        QCOMPARE(enc.Name(), name);
        QCOMPARE(enc.Preamble(), bom);
        QVERIFY(KvCanEncodeText(text, enc));
        // The option number is part of the name, so no row reads a file that another row left
        // behind.
        const QString file = FTemp.filePath(QStringLiteral("enc%1.txt").arg(option));
        QVERIFY(KvWriteTextFile(file, text, enc, true));
        // ANSI and UTF-7 have an empty mark, with which any content starts, so this line weighs on
        // the UTF-8 and UTF-16 rows.
        QVERIFY(FileBytes(file).startsWith(bom));
        QString back;
        QVERIFY(KvReadTextFile(file, back, enc));
        QCOMPARE(back, text);
        // Without the mark the file holds the bare encoded text.
        QVERIFY(KvWriteTextFile(file, text, enc, false));
        // Equality, not just a missing mark: the writer may not add a line end or change the
        // existing ones.
        QCOMPARE(FileBytes(file), enc.Encode(text));
        QVERIFY(KvReadTextFile(file, back, enc));
        QCOMPARE(back, text);
        QVERIFY(KvDecodeTextStrict(FileBytes(file), enc, back));
        QCOMPARE(back, text);
    }

    void ansiIsTheJapaneseCodePage()
    {
        // "あ", "①" (a Windows extension of Shift_JIS) and "～" as CP932 writes them.
        const TkvTextEncoding ansi(TkvTextEncoding::Ansi);
        QCOMPARE(ansi.Encode(QStringLiteral("あ①～")), QByteArray("\x82\xA0\x87\x40\x81\x60"));
        QCOMPARE(ansi.Decode(QByteArray("\x93\xFA\x96\x7B")), QStringLiteral("日本"));
        int bad = 0;
        QVERIFY(!KvCanEncodeText(QStringLiteral("ok\ncafé"), ansi, &bad));
        // The position is a line number counted from 1: the "é" follows the one line break.
        QCOMPARE(bad, 2);
    }

    // The first line holding bytes not valid in the encoding.
    void strictDecoding_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("badLine"); // 0: valid
        // Valid in CP932 and not in UTF-8, where 0x93 is a continuation byte with no lead byte
        // before it. The same bytes thus serve as the good ANSI row and as a bad UTF-8 row.
        const QByteArray sjis("-- \x93\xFA\x96\x7B\n", 8);
        QTest::newRow("utf8 valid") << int(TkvTextEncoding::Utf8) << QByteArray("a\n\xE6\x97\xA5\n") << 0;
        QTest::newRow("utf8 latin-1 on line 3") << int(TkvTextEncoding::Utf8) << QByteArray("a\nb\ncaf\xE9\n") << 3;
        QTest::newRow("utf8 shift_jis on line 2") << int(TkvTextEncoding::Utf8) << QByteArray("select\n") + sjis << 2;
        // The last character lacks its third byte. Input that ends in the middle of a character
        // counts as bad and is not silently dropped.
        QTest::newRow("utf8 cut at the end") << int(TkvTextEncoding::Utf8) << QByteArray("a\n\xE6\x97") << 2;
        QTest::newRow("ansi valid") << int(TkvTextEncoding::Ansi) << QByteArray("select\n") + sjis << 0;
        QTest::newRow("ansi unassigned on line 2") << int(TkvTextEncoding::Ansi) << QByteArray("a\n\x85\x40\n") << 2;
        // 0x82 is the first half of a two-byte character whose second half is missing.
        QTest::newRow("ansi cut at the end") << int(TkvTextEncoding::Ansi) << QByteArray("a\nb\x82") << 2;
        QTest::newRow("utf7 eight-bit on line 1") << int(TkvTextEncoding::Utf7) << QByteArray("\xE9\n") << 1;
        // The length is given because the bytes contain zeros, at which the array would otherwise
        // end. They are "a", a line break and half a character, so the bad line is 2.
        QTest::newRow("utf16le odd last byte") << int(TkvTextEncoding::Utf16LE) << QByteArray("a\0\n\0b", 5) << 2;
        // The bytes after the mark are one character in UTF-8. The mark overrides the ANSI
        // encoding passed in, so the text counts as valid.
        QTest::newRow("a utf-8 mark wins over ansi") << int(TkvTextEncoding::Ansi) << QByteArray("\xEF\xBB\xBF\xE6\x97\xA5") << 0;
    }

    // The return value and the line number must agree: true goes with 0, false with a line from 1
    // on. Since bad starts at -1, a decoder that left it untouched on success would fail.
    void strictDecoding()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(int, badLine);
        QString text;
        int bad = -1;
        QCOMPARE(KvDecodeTextStrict(bytes, TkvTextEncoding(static_cast<TkvTextEncoding::Kind>(kind)), text, nullptr, &bad), badLine == 0);
        QCOMPARE(bad, badLine);
    }

    // A file the user opens: valid, or reported with its first bad line and read as ANSI only
    // when the user says so; a file valid in no choice is reported and not read.
    void openTextFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("option");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("asked"); // what the message says, in part; empty: nothing asked
        const QByteArray sjis("select '\x93\xFA\x96\x7B\x8C\xEA'\n-- \x82\xA0\n");
        const QString japanese = QStringLiteral("select '日本語'\n-- あ\n");
        // The results travel through the table as int, which spares registering the enum as a type
        // for QFETCH; openTextFile casts the real result the same way.
        const int read = int(TkvOpenResult::Read), declined = int(TkvOpenResult::Declined);
        QTest::newRow("utf-8 file") << japanese.toUtf8() << 2 << IDNO << read << japanese << QString();
        // The first line already holds bytes that are invalid in UTF-8, so the user is asked; the
        // answer yes leads to a second reading as ANSI.
        QTest::newRow("shift_jis as utf-8, read as ansi") << sjis << 2 << IDYES << read << japanese
                                                          << QStringLiteral("1 行目に UTF-8 として読めない文字があります。");
        // Same bytes, answer no: the result is Declined and the text comes back empty.
        QTest::newRow("shift_jis as utf-8, not read") << sjis << 2 << IDNO << declined << QString()
                                                      << QStringLiteral("ANSI (CP932) として開きますか？");
        QTest::newRow("shift_jis as ansi") << sjis << 0 << IDNO << read << japanese << QString();
        // 0xE9 before a blank is a character in neither encoding: the blank cannot be the second
        // byte of a CP932 pair. Yes is given as the answer and the file is still not read, since
        // there is nothing left to offer.
        QTest::newRow("latin-1 in no choice") << QByteArray("ok\ncaf\xE9 \xE0\xE0 end\n") << 2 << IDYES << declined << QString()
                                              << QStringLiteral("2 行目に ANSI (CP932) としても読めない文字があります。");
        // ANSI is the chosen encoding here, so the message names it without offering it a second
        // time, and the bad line is 1.
        QTest::newRow("latin-1 as ansi") << QByteArray("caf\xE9 \xE0\xE0 end\n") << 0 << IDYES << declined << QString()
                                         << QStringLiteral("1 行目に ANSI として読めない文字があります。");
    }

    void openTextFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, option);
        QFETCH(int, answer);
        QFETCH(int, result);
        QFETCH(QString, text);
        QFETCH(QString, asked);
        const QString file = FTemp.filePath(QStringLiteral("open.sql"));
        {
            // The inner block closes the file before it is opened for reading; until then the
            // bytes may still sit in the buffer of f.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        }
        Option.Encoding = option;
        // Takes the place of the user: message boxes get the fixed answer and their texts are
        // collected, which is also how the rows without a question show that none was asked.
        KvDialogAnswers answers(answer);
        // Filled beforehand so that the declined rows prove that the routine empties the text and
        // does not just leave it alone.
        QString read = QStringLiteral("before");
        TkvTextEncoding used;
        QCOMPARE(int(KvOpenTextFile(file, read, used, GetTextEncoding())), result);
        QCOMPARE(read, text);
        if (asked.isEmpty()) {
            QVERIFY(answers.texts.isEmpty());
        } else {
            QCOMPARE(answers.texts.size(), 1);
            QVERIFY2(answers.texts.first().contains(asked), qPrintable(answers.texts.first()));
            QVERIFY(answers.texts.first().contains(QDir::toNativeSeparators(file)));
        }
        // A question followed by Read can only mean that the user agreed to ANSI, so the encoding
        // handed back must be that one and not the option's. The caller needs it to save the file
        // the way it was read.
        if (result == int(TkvOpenResult::Read) && !answers.texts.isEmpty())
            QCOMPARE(used.kind(), TkvTextEncoding::Ansi);
        // Reading never touches the file.
        QCOMPARE(FileBytes(file), bytes);
        // A file that does not exist gives Failed, which callers can tell from Declined, the
        // user's or the content's no.
        QCOMPARE(int(KvOpenTextFile(FTemp.filePath(QStringLiteral("none.sql")), read, used, GetTextEncoding())),
                 int(TkvOpenResult::Failed));
    }

    // The encoding passed in is a fallback for bytes without a mark. The strict decoder also
    // reports which encoding it really used, here UTF-16LE although ANSI was passed.
    void aMarkChoosesTheEncoding()
    {
        TkvTextEncoding used;
        QString strict;
        QVERIFY(KvDecodeTextStrict(KvEncodeText(QStringLiteral("表"), TkvTextEncoding(TkvTextEncoding::Utf16LE), true),
                                   TkvTextEncoding(TkvTextEncoding::Ansi), strict, &used));
        QCOMPARE(strict, QStringLiteral("表"));
        QCOMPARE(used.kind(), TkvTextEncoding::Utf16LE);
        // A UTF-16 file read while the option says UTF-8 is still read right.
        const QString text = QStringLiteral("表");
        const QByteArray bytes = KvEncodeText(text, TkvTextEncoding(TkvTextEncoding::Utf16BE), true);
        QCOMPARE(KvDecodeText(bytes, TkvTextEncoding(TkvTextEncoding::Utf8)), text);
    }

    void historyFileName_data()
    {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        // Plain names keep the file earlier versions wrote.
        QTest::newRow("plain") << "public" << "t1" << "public.t1.ini";
        // A name that is just "%" stays as it is, whereas a percent sign inside a longer name is
        // written as %25, as in the last row.
        QTest::newRow("filter of the object list") << "%" << "%" << "%.%.ini";
        QTest::newRow("Japanese") << "営業" << "社員_2" << "営業.社員_2.ini";
        // Anything else is written out, so that it stands for that name only.
        QTest::newRow("separators") << "a:b" << "x/y" << "a%3Ab.x%2Fy.ini";
        QTest::newRow("quoted twin") << "public" << "\"twin\"" << "public.%22twin%22.ini";
        // Capitals are written as their code, "S" as %53, because a file system blind to case
        // would otherwise put Sales and sales into one file.
        QTest::newRow("capitals") << "Sales" << "Twin" << "%53ales.%54win.ini";
        // The dot separates schema and name in the file name, so one within a name is written as
        // %2E. Schema a.b with name c gives a%2Eb.c, schema a with name b.c gives a.b%2Ec;
        // unescaped, both would be a.b.c.
        QTest::newRow("dot in a name") << "a.b" << "c" << "a%2Eb.c.ini";
        QTest::newRow("blank and percent") << "public" << "50% off" << "public.50%25%20off.ini";
    }

    void historyFileName()
    {
        QFETCH(QString, schema);
        QFETCH(QString, name);
        QFETCH(QString, file);
        QCOMPARE(WhereHistoryFileName(schema, name), Option.TempDir + file);
    }

    // Twin names never share a history file, not even on a file system blind to case, and a name
    // too long to write out still gets a file of its own.
    void historyFilesOfTwinsApart()
    {
        // Written out, each X takes three characters, so this name alone gives 189 and the pair of
        // them 378, more than the 255 allowed below. It forces the form for names that are too
        // long.
        const QString longName = QString(63, QLatin1Char('X'));
        // Neighbouring pairs are picked to fall together if a step were missing: quotes dropped,
        // case ignored, the dot not escaped, a separator removed, a percent sign taken for an
        // escape, or a long name cut so that the final Y is lost.
        const QList<std::pair<QString, QString>> objects = {
            {"public", "twin"},   {"public", "\"twin\""}, {"public", "Twin"},     {"public", "TWIN"},
            {"a.b", "c"},         {"a", "b.c"},           {"s", "a/b"},          {"s", "ab"},
            {"%", "x"},           {"%25", "x"},           {"x", "%"},            {"x", "%25"},
            {"", "x"},            {"x", ""},              {"ａ", "x"},           {"Ａ", "x"},
            {longName, longName}, {longName, longName + QLatin1Char('Y')},
        };
        QSet<QString> files;
        for (const auto &[schema, name] : objects) {
            const QString file = WhereHistoryFileName(schema, name);
            QVERIFY2(file.startsWith(Option.TempDir) && file.endsWith(QLatin1String(".ini")), qPrintable(file));
            // Measured in UTF-8 bytes, since common file systems limit a name by bytes: a Japanese
            // character counts as three.
            QVERIFY2(QFileInfo(file).fileName().toUtf8().size() < 255, qPrintable(file));
            // Names are compared and stored in lower case, which imitates a file system blind to
            // case. QString lowers the full-width Ａ as well, so that pair is covered too.
            QVERIFY2(!files.contains(file.toLower()), qPrintable(schema + QLatin1Char('.') + name + QStringLiteral(" -> ") + file));
            files.insert(file.toLower());
        }
        // Each one's history is its own.
        SaveWhereHistory(QStringLiteral("public"), QStringLiteral("twin"), {QStringLiteral("plain = 1")});
        // Written after the plain twin and before either is loaded: if both shared a file, the
        // first load below would return the quoted condition.
        SaveWhereHistory(QStringLiteral("public"), QStringLiteral("\"twin\""), {QStringLiteral("quoted = 1")});
        QStringList plain, quoted;
        LoadWhereHistory(QStringLiteral("public"), QStringLiteral("twin"), plain);
        LoadWhereHistory(QStringLiteral("public"), QStringLiteral("\"twin\""), quoted);
        QCOMPARE(plain, QStringList{QStringLiteral("plain = 1")});
        QCOMPARE(quoted, QStringList{QStringLiteral("quoted = 1")});
    }

    void historyKeepsTwentyWithMark()
    {
        QStringList list;
        for (int i = 0; i < 25; ++i)
            list.append(QStringLiteral("id = %1").arg(i));
        // Entries are single lines in the file, so the line break has to be escaped on writing,
        // and the backslash in the value must not be mistaken for such an escape on reading.
        list[3] = QStringLiteral("name = 'line1'\r\nAND x = 'a\\b'"); // a multi-line condition
        SaveWhereHistory(QStringLiteral("public"), QStringLiteral("t1"), list);
        const QString file = WhereHistoryFileName(QStringLiteral("public"), QStringLiteral("t1"));
        const QByteArray bytes = FileBytes(file);
        // Pins the format on disk: the UTF-8 mark, the section name, CRLF line ends and keys of
        // two digits counted from 00.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF[WHERE]\r\n00=id = 0\r\n"));
        QVERIFY(bytes.contains("19=id = 19\r\n"));
        // The values are of the form "id = 20", with no equals sign after the number, so this text
        // could only come from a key 20.
        QVERIFY(!bytes.contains("20="));
        QStringList back;
        LoadWhereHistory(QStringLiteral("public"), QStringLiteral("t1"), back);
        // The first twenty of the list survive and the end is cut off, so callers have to keep the
        // entries that matter most in front.
        QCOMPARE(back, list.mid(0, 20));
    }

    void historySkipsEmptyValuesAndKeepsOtherSections()
    {
        const QString file = WhereHistoryFileName(QStringLiteral("s"), QStringLiteral("o"));
        // The file is written by hand before any history routine has run, so the directory may not
        // exist yet.
        QDir().mkpath(Option.TempDir);
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Key 01 has no value and 03 to 06 are absent. Loading must skip both kinds of gap and not
        // stop at the first, or the entry under 07 would be lost.
        f.write("[COLUMN]\r\nid=80\r\n[WHERE]\r\n00=a = 1\r\n01=\r\n02=b = 2\r\n07=c = 3\r\n");
        f.close();
        // Loading replaces the list, so this entry has to be gone afterwards.
        QStringList list{QStringLiteral("keep me")};
        LoadWhereHistory(QStringLiteral("s"), QStringLiteral("o"), list);
        QCOMPARE(list, (QStringList{QStringLiteral("a = 1"), QStringLiteral("b = 2"), QStringLiteral("c = 3")}));
        // A shorter list leaves no stale entries behind; the column widths stay.
        SaveWhereHistory(QStringLiteral("s"), QStringLiteral("o"), {QStringLiteral("new")});
        LoadWhereHistory(QStringLiteral("s"), QStringLiteral("o"), list);
        QCOMPARE(list, QStringList{QStringLiteral("new")});
        // Opened after the save, so it reads what is really on disk: the other section must have
        // survived the rewriting of [WHERE].
        const TkvIniFile ini(file, GetTextEncoding());
        QCOMPARE(ini.ReadString(QStringLiteral("COLUMN"), QStringLiteral("id"), QString()), QStringLiteral("80"));
    }

    // With an empty object name the list is still emptied, so no conditions of a previous object
    // remain in it, but the directory is not created.
    void historyWithoutObjectNameTouchesNothing()
    {
        Option.TempDir = FTemp.path() + QStringLiteral("/untouched/");
        QStringList list{QStringLiteral("x")};
        LoadWhereHistory(QStringLiteral("public"), QString(), list);
        QVERIFY(list.isEmpty());
        QVERIFY(!QDir(Option.TempDir).exists());
    }

    void historyInUtf16()
    {
        Option.Encoding = 3;
        SaveWhereHistory(QStringLiteral("public"), QStringLiteral("t2"), {QStringLiteral("名前 = '表'")});
        const QByteArray bytes = FileBytes(WhereHistoryFileName(QStringLiteral("public"), QStringLiteral("t2")));
        // Six bytes, the mark and two characters of two bytes each; the length is given because of
        // the zeros among them.
        QVERIFY(bytes.startsWith(QByteArray("\xFF\xFE[\0W\0", 6)));
        QStringList back;
        LoadWhereHistory(QStringLiteral("public"), QStringLiteral("t2"), back);
        QCOMPARE(back, QStringList{QStringLiteral("名前 = '表'")});
    }

    // Covers three line ends, LF, CRLF and none at the end of the output, and delivers the error
    // output through the same callback. The pause puts the last text after the error line and
    // makes it arrive separately from the earlier output. An exit code of 3 is still a successful
    // start, so the return value is true.
    void runProgramWithLfLinesAndFailure()
    {
        QStringList lines;
        int exitCode = 0;
        const bool started = RunCommandLine(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral("printf 'one\\ntwo\\r\\n'; printf 'err line\\n' >&2; "
                                                  "sleep 0.2; printf 'last without end'; exit 3")},
            [&](const QString &l) { lines.append(l); }, &exitCode);
        QVERIFY(started);
        QCOMPARE(exitCode, 3);
        QCOMPARE(lines, (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("err line"),
                                     QStringLiteral("last without end")}));
    }

    // Arguments go to the program as a list. A shell would split the text at the semicolon and
    // replace $(id); echo must print it unchanged as one argument, with the blank before the
    // second argument being its own.
    void runProgramArgumentsAreNotAShell()
    {
        QStringList lines;
        int exitCode = -5;
        const QString hostile = QStringLiteral("a b; echo injected $(id) 'q'");
        QVERIFY(RunCommandLine(QStringLiteral("/bin/echo"), {hostile, QStringLiteral("日本語")},
                               [&](const QString &l) { lines.append(l); }, &exitCode));
        QCOMPARE(exitCode, 0);
        QCOMPARE(lines, QStringList{hostile + QStringLiteral(" 日本語")});
    }

    void runProgramWithEnvironment()
    {
        // The given environment is the program's own: a value set there reaches it, and the
        // caller's process keeps none of it.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Added to a copy of the system environment, so the program keeps PATH and the rest. The
        // last check makes sure that the value was not set in the test process on the way.
        env.insert(QStringLiteral("KV_RUN_SECRET"), QStringLiteral("s3cret value"));
        QStringList lines;
        int exitCode = -5;
        QVERIFY(RunCommandLine(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf '%s\\n' \"$KV_RUN_SECRET\"")},
                               [&](const QString &l) { lines.append(l); }, &exitCode, &env));
        QCOMPARE(exitCode, 0);
        QCOMPARE(lines, QStringList{QStringLiteral("s3cret value")});
        QVERIFY(qEnvironmentVariableIsEmpty("KV_RUN_SECRET"));
    }

    // Tells "could not start" from "ran and failed": the return value is false, the callback is
    // not called and the exit code becomes -1.
    void runMissingProgram()
    {
        int exitCode = 0;
        bool called = false;
        QVERIFY(!RunCommandLine(FTemp.filePath(QStringLiteral("no-such-program")), {},
                                [&](const QString &) { called = true; }, &exitCode));
        QVERIFY(!called);
        QCOMPARE(exitCode, -1);
    }

    void runProgramStopsOnEscape()
    {
        int exitCode = 0;
        QStringList lines;
        // Escape once the program has shown that it runs.
        QVERIFY(RunCommandLine(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo started; sleep 30")},
                               [&](const QString &l) {
                                   lines.append(l);
                                   // Called from inside the line callback, so Escape comes while
                                   // the program is known to be running. If it were ignored, the
                                   // test would wait 30 seconds and see exit code 0.
                                   KvEscapePoll::SimulateEscape();
                               },
                               &exitCode));
        QCOMPARE(exitCode, -1); // killed: sleep would have ended with 0
        QCOMPARE(lines, QStringList{QStringLiteral("started")});
    }

    // std::clock measures the processor time of this process, not elapsed time and not that of the
    // running child, so sleeping children cost nothing here and a polling loop does.
    void runProgramDoesNotSpin()
    {
        // While a program sleeps, the waiting costs next to no processor time.
        std::clock_t before = std::clock();
        int exitCode = -1;
        // An empty callback is allowed when the output does not matter.
        QVERIFY(RunCommandLine(QStringLiteral("/bin/sleep"), {QStringLiteral("1")}, {}, &exitCode));
        QCOMPARE(exitCode, 0);
        // Also when the program closes its output and goes on working.
        QVERIFY(RunCommandLine(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exec >&- 2>&-; sleep 1")},
                               {}, &exitCode));
        QCOMPARE(exitCode, 0);
        const double cpu = double(std::clock() - before) / CLOCKS_PER_SEC;
        // The two programs sleep for about two seconds together; a loop that waited without
        // sleeping would use most of that, well above the half second allowed.
        QVERIFY2(cpu < 0.5, qPrintable(QString::number(cpu)));
    }

    void runProgramFindsPgDump()
    {
        // Emptied first, so that the directory checked below is one GetPgInstallDir has found and
        // not a value left in the global.
        PgInstallDir.clear();
        GetPgInstallDir();
        QVERIFY2(!PgInstallDir.isEmpty(), "the test machine has the PostgreSQL client programs");
        // Callers append the program name directly, as the pg_dump call below does, so the slash
        // must be part of the value.
        QVERIFY(PgInstallDir.endsWith(QLatin1Char('/')));
        QStringList lines;
        int exitCode = -1;
        QVERIFY(RunCommandLine(PgInstallDir + QStringLiteral("pg_dump"), {QStringLiteral("--version")},
                               [&](const QString &l) { lines.append(l); }, &exitCode));
        QCOMPARE(exitCode, 0);
        QVERIFY(!lines.isEmpty() && lines[0].startsWith(QLatin1String("pg_dump")));
    }
};

KV_TEST_MAIN(TestKvSubFiles)
#include "test_kvsub_files.moc"
