// The settings store: typed readers with their defaults, the file format, key paths.
#include "kvreg.h"
#include "kvsettingsfile.h"
#include "kvtest.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

// Tests the settings store through TkvRegistry and, below it, the text format that QSettings reads
// and writes with KvRegistryFormat. Fresh starts a store on an empty file of its own, and FromText
// starts one on prepared text. A typical test opens a key, writes values, closes the key and opens
// a second store on the same file, so that the values and their types come from disk. Readers and
// writers work on the key opened last, so OpenKey has to come first. The remaining tests cover
// damaged files, section names, key paths and write errors.
class TestKvReg : public QObject {
    Q_OBJECT

    std::unique_ptr<TkvRegistry> Fresh()
    {
        // Counts across all calls, giving reg1, reg2 and so on, so that no two tests share a file.
        static int n = 0;
        const QString file = KvTestSettingsDir() + QStringLiteral("/reg%1.kvreg").arg(++n);
        // A file of that name may be left in the folder; removing one that does not exist does no
        // harm.
        QFile::remove(file);
        return TkvRegistry::FromFile(file);
    }

    // Writes raw text as a settings file and opens it.
    std::unique_ptr<TkvRegistry> FromText(const QByteArray &text)
    {
        // A counter of its own, with the prefix "text", keeps these names apart from those of
        // Fresh.
        static int n = 0;
        const QString file = KvTestSettingsDir() + QStringLiteral("/text%1.kvreg").arg(++n);
        QFile f(file);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text);
        // Closing flushes the buffered bytes, so the store opened next reads the whole text.
        f.close();
        return TkvRegistry::FromFile(file);
    }

private slots:
    // A reader returns the stored value only when the stored type suits it, and its default
    // otherwise: nothing is converted. The integer 2 therefore reads as true and 2, but as "def"
    // for text and 1.5 for a float.
    void readersReturnDefaults_data()
    {
        // A value stored with one type, read with each reader.
        QTest::addColumn<QVariant>("stored"); // invalid: missing
        QTest::addColumn<bool>("boolRead");   // GetBool(.., false)
        QTest::addColumn<int>("intRead");     // GetInteger(.., 77)
        QTest::addColumn<QString>("strRead"); // GetString(.., "def")
        QTest::addColumn<double>("floatRead"); // GetFloat(.., 1.5)
        QTest::newRow("missing") << QVariant() << false << 77 << "def" << 1.5;
        // GetBool returns false here for the value as well as for the default; the integer column
        // shows the difference, 0 against 77.
        QTest::newRow("dword 0") << QVariant(0) << false << 0 << "def" << 1.5;
        QTest::newRow("dword 2") << QVariant(2) << true << 2 << "def" << 1.5;
        // The sign has to survive the file: in 32 bits -5 is fffffffb, which read as unsigned
        // would be 4294967291.
        QTest::newRow("dword -5") << QVariant(-5) << true << -5 << "def" << 1.5;
        // Text that looks like a number is still text, so the integer reader gives 77 and not 1.
        QTest::newRow("string '1'") << QVariant(QStringLiteral("1")) << false << 77 << "1" << 1.5;
        // An empty string that is stored reads like a missing one: GetString returns its default.
        QTest::newRow("empty string") << QVariant(QString()) << false << 77 << "def" << 1.5;
        QTest::newRow("string text") << QVariant(QStringLiteral("abc")) << false << 77 << "abc" << 1.5;
        QByteArray eight(8, '\0');
        const double d = 3.25;
        // Copies the raw bytes of the double, because a float is stored as an eight-byte binary
        // value.
        memcpy(eight.data(), &d, 8);
        QTest::newRow("binary 8") << QVariant(eight) << false << 77 << "def" << 3.25;
        // Four bytes are too few for a double, so GetFloat falls back to its default.
        QTest::newRow("binary 4") << QVariant(QByteArray(4, '\1')) << false << 77 << "def" << 1.5;
    }

    void readersReturnDefaults()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, boolRead);
        QFETCH(int, intRead);
        QFETCH(QString, strRead);
        QFETCH(double, floatRead);
        auto reg = Fresh();
        QVERIFY(reg->OpenKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\TEST"), true));
        // An invalid QVariant stands for a missing value and writes nothing. QVariant(QString())
        // is valid and is written as an empty string.
        if (stored.isValid()) {
            if (stored.metaType().id() == QMetaType::Int)
                reg->WriteInteger(QStringLiteral("V"), stored.toInt());
            else if (stored.metaType().id() == QMetaType::QByteArray)
                reg->WriteBinaryData(QStringLiteral("V"), stored.toByteArray());
            else
                reg->WriteString(QStringLiteral("V"), stored.toString());
        }
        // Closing the key brings the values into the file before the second store opens it.
        reg->CloseKey();
        // Read back through a second store on the same file: the types come from the file.
        auto again = TkvRegistry::FromFile(reg->FileName());
        // When nothing was written the key need not exist in the file, so a failed open is
        // accepted for that row.
        QVERIFY(again->OpenKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\TEST"), false) || !stored.isValid());
        // Opened again with creation allowed, so that the readers below have an open key in the
        // missing row too.
        again->OpenKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\TEST"), true);
        QCOMPARE(again->GetBool(QStringLiteral("V"), false), boolRead);
        QCOMPARE(again->GetInteger(QStringLiteral("V"), 77), intRead);
        QCOMPARE(again->GetString(QStringLiteral("V"), QStringLiteral("def")), strRead);
        QCOMPARE(again->GetFloat(QStringLiteral("V"), 1.5), floatRead);
        // GetBool's default is returned for a non-integer even when it is true.
        if (!stored.isValid() || stored.metaType().id() != QMetaType::Int)
            QCOMPARE(again->GetBool(QStringLiteral("V"), true), true);
    }

    // A stored 0 must not be mistaken for "no value". The default is 1 in both reads, so the
    // results 0 and 1 tell the stored zero from the missing entry.
    void zeroIsNotTheDefault()
    {
        auto reg = Fresh();
        reg->OpenKey(QStringLiteral("X"), true);
        reg->WriteInteger(QStringLiteral("Zero"), 0);
        QCOMPARE(reg->GetInteger(QStringLiteral("Zero"), 1), 0);
        QCOMPARE(reg->GetInteger(QStringLiteral("Missing"), 1), 1);
    }

    void writeBoolStoresZeroOrOne()
    {
        auto reg = Fresh();
        reg->OpenKey(QStringLiteral("X"), true);
        reg->WriteBool(QStringLiteral("B"), true);
        reg->CloseKey();
        QFile f(reg->FileName());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        // Looks at the raw file: a bool is written as an integer of eight hex digits, with true as
        // 1.
        QVERIFY2(text.contains("\"B\"=dword:00000001"), text.constData());
        // CloseKey left no key open, so the key is opened again before the type is asked for.
        reg->OpenKey(QStringLiteral("X"), false);
        QCOMPARE(reg->GetDataType(QStringLiteral("B")), rdInteger);
    }

    void datesAndBinaryRoundTrip()
    {
        auto reg = Fresh();
        reg->OpenKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\PERFORM"), true);
        // A leap day with 250 milliseconds, so that a loss in the date arithmetic or in the
        // fraction of the day shows up.
        const QDateTime when(QDate(2024, 2, 29), QTime(13, 45, 30, 250));
        reg->WriteDateTime(QStringLiteral("When"), when);
        reg->WriteDate(QStringLiteral("Day"), QDate(1999, 12, 31));
        reg->WriteTime(QStringLiteral("At"), QTime(6, 0));
        reg->WriteCurrency(QStringLiteral("Money"), 1234.5678);
        reg->WriteFloat(QStringLiteral("F"), -0.125);
        reg->CloseKey();
        auto again = TkvRegistry::FromFile(reg->FileName());
        // With no key open, the short name reaches the same section as the full path used for
        // writing.
        QVERIFY(again->OpenKey(QStringLiteral("PERFORM"), false));
        // Dates have no type of their own in the file; they are stored as binary values.
        QCOMPARE(again->GetDataType(QStringLiteral("When")), rdBinary);
        QCOMPARE(again->GetDateTime(QStringLiteral("When"), QDateTime()), when);
        QCOMPARE(again->GetDate(QStringLiteral("Day"), QDate()), QDate(1999, 12, 31));
        QCOMPARE(again->GetTime(QStringLiteral("At"), QTime()), QTime(6, 0));
        QCOMPARE(again->GetCurrency(QStringLiteral("Money"), 0), 1234.5678);
        QCOMPARE(again->GetFloat(QStringLiteral("F"), 0), -0.125);
        // A string where a date is expected reads as the default.
        again->WriteString(QStringLiteral("Text"), QStringLiteral("2024/01/01"));
        const QDateTime def(QDate(2000, 1, 1), QTime(0, 0));
        // The text is not parsed as a date, although it looks like one.
        QCOMPARE(again->GetDateTime(QStringLiteral("Text"), def), def);
        QCOMPARE(again->GetDateTime(QStringLiteral("Missing"), def), def);
    }

    // The whole part counts days from 30 December 1899 and the fraction is the time of day, so
    // 36526.5 is noon on 1 January 2000.
    void dateTimeNumbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QDateTime>("dateTime");
        QTest::newRow("zero") << 0.0 << QDateTime(QDate(1899, 12, 30), QTime(0, 0));
        QTest::newRow("1.25") << 1.25 << QDateTime(QDate(1899, 12, 31), QTime(6, 0));
        // Below zero the fraction still runs forward from midnight: -1 gives 29 December and .25
        // gives 06:00. Plain addition would give 18:00 on 28 December.
        QTest::newRow("-1.25") << -1.25 << QDateTime(QDate(1899, 12, 29), QTime(6, 0));
        QTest::newRow("2000") << 36526.5 << QDateTime(QDate(2000, 1, 1), QTime(12, 0));
    }

    void dateTimeNumbers()
    {
        QFETCH(double, value);
        QFETCH(QDateTime, dateTime);
        QCOMPARE(KvDoubleToDateTime(value), dateTime);
        // The way back needs the same rule: 29 December 06:00 has to give -1.25, where a plain sum
        // of day and time would give -0.75.
        QCOMPARE(KvDateTimeToDouble(dateTime), value);
    }

    void damagedFileReadsDefaults()
    {
        // Damaged lines stand between good ones, so each default below shows one value lost, and
        // each value read shows that the damage did not spread.
        auto reg = FromText("; hand-edited\n"
                            "[GUI/OBJECT]\n"
                            "\"Width\"=dword:zz\n"
                            "\"Height\"=dword:00000200\n"
                            "\"Name\"=\"unterminated\n"
                            "garbage line\n"
                            "\"Empty\"=\"\"\n"
                            "\"Bytes\"=hex:01,xx\n"
                            "\"Quote\"=\"a\\\"b\\\\c\\r\\n\"\n"
                            "\"Latin\"=\"caf\xe9\"\n"   // not UTF-8
                            "\"After\"=dword:00000003\n"
                            "[GUI/LOGON\n"              // a section line that lost its bracket still names it
                            "\"Width\"=dword:00000005\n"
                            "[GUI/MAIN]\n"
                            "\"Width\"=dword:00000006\n");
        QVERIFY(reg->OpenKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\OBJECT"), false));
        QCOMPARE(reg->GetInteger(QStringLiteral("Width"), 640), 640);
        // The digits are hexadecimal: 200 is 512.
        QCOMPARE(reg->GetInteger(QStringLiteral("Height"), 1), 512);
        QCOMPARE(reg->GetString(QStringLiteral("Name"), QStringLiteral("d")), QStringLiteral("d"));
        QCOMPARE(reg->GetString(QStringLiteral("Empty"), QStringLiteral("d")), QStringLiteral("d"));
        // One bad byte drops the whole value; the good 01 before it is not kept.
        QCOMPARE(reg->GetFloat(QStringLiteral("Bytes"), 2.0), 2.0);
        // Inside quotes, a backslash stands before a quote, another backslash, r or n, and these
        // turn back into the characters meant.
        QCOMPARE(reg->GetString(QStringLiteral("Quote"), QString()), QStringLiteral("a\"b\\c\r\n"));
        // The single byte e9 is not valid UTF-8, so the value is dropped rather than read with a
        // replacement character.
        QCOMPARE(reg->GetString(QStringLiteral("Latin"), QStringLiteral("d")), QStringLiteral("d"));
        // Reading picks up again after the faulty lines above it.
        QCOMPARE(reg->GetInteger(QStringLiteral("After"), 0), 3);
        QCOMPARE(reg->GetInteger(QStringLiteral("Width"), 640), 640); // not taken from GUI/LOGON
        QVERIFY(reg->OpenKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\LOGON"), false));
        QCOMPARE(reg->GetInteger(QStringLiteral("Width"), 640), 5);
        QVERIFY(reg->OpenKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\MAIN"), false));
        // The section after the one without its bracket is recognised as usual, and its Width does
        // not mix with the 5 above.
        QCOMPARE(reg->GetInteger(QStringLiteral("Width"), 640), 6);
    }

    // "kept" is true where the file must be moved aside. One readable value is enough to leave it
    // in place, so the rows with false add a single fault to a good text.
    void unreadableFileIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("kept");
        const QByteArray good = "; Kelvane for Postgres settings\n\n[GUI/OBJECT]\n\"Width\"=dword:00000280\n"
                                "\"Name\"=\"a\\\"b\"\n\"Bytes\"=hex:01,ff\n\"None\"=hex:\n";
        QTest::newRow("written by the program") << good << false;
        // An empty file holds nothing worth keeping, so it is not moved although no value can be
        // read from it.
        QTest::newRow("empty") << QByteArray() << false;
        // A damaged line costs its own value only: the file stays in use.
        QTest::newRow("garbage line") << good + "garbage line\n" << false;
        QTest::newRow("bad number") << good + "\"W\"=dword:zz\n" << false;
        QTest::newRow("unterminated text") << good + "\"N\"=\"open\n" << false;
        QTest::newRow("text after the value") << good + "\"N\"=\"a\" tail\n" << false;
        QTest::newRow("bad byte") << good + "\"B\"=hex:01,xx\n" << false;
        QTest::newRow("unclosed section") << good + "[GUI\n" << false;
        QTest::newRow("not UTF-8") << good + "\"N\"=\"\xff\xfe\"\n" << false;
        // The mark stands before the first line and must not make the rest unreadable.
        QTest::newRow("byte-order mark") << "\xEF\xBB\xBF" + good << false;
        // Nothing at all can be read: the file is kept aside.
        QTest::newRow("binary") << QByteArray("\x00\x01\x02PK\x03\x04", 8) << true;
        // A section line that reads well does not save the file; it takes a value.
        QTest::newRow("only damaged lines") << QByteArray("[GUI/OBJECT]\n\"W\"=dword:zz\ngarbage\n") << true;
        // The length is given because a QByteArray made from the pointer alone ends at the first
        // zero byte. 26 is the two bytes of the mark plus twelve characters of two bytes each.
        QTest::newRow("UTF-16") << QByteArray("\xFF\xFE[\0G\0]\0\n\0\"\0W\0\"\0=\0\"\0x\0\"\0\n\0", 26) << true;
    }

    // Line ends and blanks an editor leaves are no damage: every value of a hand-edited file is
    // read whatever its line ends, and blanks after a section line or a value cost nothing.
    void editorLineEndsKeepValues_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("CR LF and a byte-order mark")
            << QByteArray("\xEF\xBB\xBF; c\r\n[GUI/OBJECT]\r\n\"Width\"=dword:00000007\r\n\"Name\"=\"n\"\r\n");
        // Without support for CR alone the whole file would be one line, and that line begins as a
        // comment.
        QTest::newRow("CR alone") << QByteArray("; c\r[GUI/OBJECT]\r\"Width\"=dword:00000007\r\"Name\"=\"n\"\r");
        QTest::newRow("blanks after the lines")
            << QByteArray("; c\n[GUI/OBJECT] \n\"Width\"=dword:00000007\t\n\"Name\"=\"n\"  \n");
        // The cut comes inside the last value, so Tail is lost while the two complete lines before
        // it are read.
        QTest::newRow("last line cut short") << QByteArray("[GUI/OBJECT]\n\"Width\"=dword:00000007\n\"Name\"=\"n\"\n\"Tail\"=\"ope");
    }

    void editorLineEndsKeepValues()
    {
        QFETCH(QByteArray, text);
        auto reg = FromText(text);
        QVERIFY(reg->OpenKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\OBJECT"), false));
        QCOMPARE(reg->GetInteger(QStringLiteral("Width"), 640), 7);
        QCOMPARE(reg->GetString(QStringLiteral("Name"), QStringLiteral("d")), QStringLiteral("n"));
        // Three rows have no Tail and the last has an unterminated one; both cases give the
        // default.
        QCOMPARE(reg->GetString(QStringLiteral("Tail"), QStringLiteral("d")), QStringLiteral("d"));
    }

    // Blanks an editor puts in front of a line, around its equals sign, and a type word in
    // capitals: the values are read under the section they stand in, the section above keeps
    // its own, and each is written back where it was read.
    void editorBlanksKeepSections_data()
    {
        QTest::addColumn<QByteArray>("text");
        // Each row starts with a section that has a value of its own. If the [EXPORT] line were
        // missed, Path and Width would land in GUI, and the key list there would show it.
        const QByteArray gui = "; c\n[GUI]\n\"A\"=\"a\"\n";
        QTest::newRow("section line after blanks")
            << gui + "  [EXPORT]\n\"Path\"=\"p\"\n\"Width\"=dword:00000007\n";
        QTest::newRow("section line after a tab")
            << gui + "\t[EXPORT]\n\"Path\"=\"p\"\n\"Width\"=dword:00000007\n";
        QTest::newRow("value lines after blanks")
            << gui + "[EXPORT]\n  \"Path\"=\"p\"\n\t\"Width\"=dword:00000007\n";
        QTest::newRow("blanks around the equals sign")
            << gui + "[EXPORT]\n\"Path\" = \"p\"\n\"Width\"\t=\tdword:00000007\n";
        QTest::newRow("type word in capitals") << gui + "[EXPORT]\n\"Path\"=\"p\"\n\"Width\"=DWORD:00000007\n";
    }

    void editorBlanksKeepSections()
    {
        QFETCH(QByteArray, text);
        // The store lives only for this statement; the test needs just the file it was opened on.
        const QString file = FromText(text)->FileName();
        // Opens the file anew on each call and compares the full key lists, so a value under the
        // wrong section fails as surely as a lost one.
        const auto check = [&file](const QStringList &guiKeys) {
            QSettings s(file, KvRegistryFormat());
            s.beginGroup(QStringLiteral("GUI"));
            QCOMPARE(s.childKeys(), guiKeys);
            s.endGroup();
            s.beginGroup(QStringLiteral("EXPORT"));
            QCOMPARE(s.childKeys(), (QStringList{QStringLiteral("Path"), QStringLiteral("Width")}));
            QCOMPARE(s.value(QStringLiteral("Path")).toString(), QStringLiteral("p"));
            QCOMPARE(s.value(QStringLiteral("Width")).toInt(), 7);
        };
        check(QStringList{QStringLiteral("A")});
        // A failed QCOMPARE inside the lambda returns from the lambda alone, so the test has to
        // ask whether it should stop.
        if (QTest::currentTestFailed())
            return;
        {
            // Any value set makes the whole file be written again.
            QSettings s(file, KvRegistryFormat());
            s.setValue(QStringLiteral("GUI/B"), QStringLiteral("b"));
            s.sync();
            // QSettings reports a failed write through its status and throws nothing.
            QCOMPARE(s.status(), QSettings::NoError);
        }
        // After the rewrite GUI has gained B, while EXPORT still holds the same two values.
        check(QStringList{QStringLiteral("A"), QStringLiteral("B")});
    }

    // A settings file of which nothing can be read is renamed beside itself with the date, kept
    // byte for byte, and the program goes on with a fresh file; a file that holds values is left
    // alone, damaged lines and all.
    void unreadableFileIsKeptAside()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, kept);
        // A folder for this row alone, so the file count below is exact.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("KVP2R.kvreg"));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
        }
        const QDate keptOn = QDate::currentDate();
        const QString aside = KvKeepUnreadableSettings(file);
        if (!kept) {
            QVERIFY2(aside.isEmpty(), qPrintable(aside));
            QVERIFY(QFile::exists(file));
            // One file means that no copy was made beside the original either.
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
            return;
        }
        QVERIFY(!aside.isEmpty());
        // The file was renamed, not copied, so its old name is free for the fresh file.
        QVERIFY(!QFile::exists(file));
        // Stamped with the day it was kept on (the day after, across midnight).
        const QString name = QFileInfo(aside).fileName();
        QVERIFY2(name.startsWith(QStringLiteral("KVP2R-") + keptOn.toString(QStringLiteral("yyyyMMdd"))) ||
                     name.startsWith(QStringLiteral("KVP2R-") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))),
                 qPrintable(aside));
        QVERIFY(aside.endsWith(QStringLiteral(".kvreg")));
        // The file stays in its folder, where a user would look for it.
        QCOMPARE(QFileInfo(aside).absolutePath(), QFileInfo(file).absolutePath());
        QFile f(aside);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), text);
        // The program starts on a fresh file, and a second damaged file never overwrites the first.
        auto reg = TkvRegistry::FromFile(file);
        QVERIFY(reg->OpenKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\OBJECT"), true));
        QCOMPARE(reg->GetInteger(QStringLiteral("Width"), 640), 640);
        reg->WriteString(QStringLiteral("Name"), QStringLiteral("new"));
        // Destroying the store ends its use of the file, so that the check below sees the value on
        // disk.
        reg.reset();
        // The fresh file now holds a readable value, so it is left in place.
        QVERIFY(KvKeepUnreadableSettings(file).isEmpty());
        {
            QFile g(file);
            QVERIFY(g.open(QIODevice::WriteOnly));
            // The same damaged text replaces the fresh file, so the second call has to find a new
            // name although the first one may carry the same date.
            g.write(text);
        }
        const QString second = KvKeepUnreadableSettings(file);
        QVERIFY(!second.isEmpty());
        QVERIFY(second != aside);
        // f is still open on the first kept file, and the earlier readAll left it at its end.
        QVERIFY(f.seek(0));
        QCOMPARE(f.readAll(), text);
    }

    void sectionNamesRoundTrip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain"); // written as it stands, as earlier versions wrote it
        // Written as it stands, this name would end its line early and start a second section
        // called DATABASE.
        QTest::newRow("newline") << QStringLiteral("nl\n[DATABASE]") << false;
        QTest::newRow("carriage return and tab") << QStringLiteral("a\r\tb") << false;
        QTest::newRow("closing bracket") << QStringLiteral("db]x") << false;
        QTest::newRow("closing bracket last") << QStringLiteral("db]") << false;
        QTest::newRow("opening bracket") << QStringLiteral("[db") << true;
        // A backslash is not written as it stands, so the reader can tell it from one that starts
        // an escape.
        QTest::newRow("backslash") << QStringLiteral("C:\\data") << false;
        QTest::newRow("quotes") << QStringLiteral("\"q\" and \"r\"") << true;
        QTest::newRow("Japanese") << QStringLiteral("販売データ") << true;
        // Blanks inside the brackets belong to the name, unlike those an editor leaves around the
        // section line.
        QTest::newRow("blanks") << QStringLiteral(" sales db ") << true;
    }

    // A section named after a database keeps its name whatever characters it holds: the values
    // read back under it, no other section appears, and a name that needs no escaping is
    // written as earlier versions wrote it.
    void sectionNamesRoundTrip()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        const QString file = Fresh()->FileName();
        {
            QSettings s(file, KvRegistryFormat());
            // The last slash separates the value name from the section; none of the names tested
            // contains a slash.
            s.setValue(QStringLiteral("OBJECTTREE/") + name + QStringLiteral("/Choice"), QStringLiteral("chosen"));
            // A real DATABASE section stands beside the tested one, so a name that broke out into
            // it would disturb a known value.
            s.setValue(QStringLiteral("DATABASE/Database"), QStringLiteral("db1"));
            s.sync();
            QCOMPARE(s.status(), QSettings::NoError);
        }
        QSettings again(file, KvRegistryFormat());
        // Exactly two groups: no piece of the name has turned into a section.
        QCOMPARE(again.childGroups(), (QStringList{QStringLiteral("DATABASE"), QStringLiteral("OBJECTTREE")}));
        again.beginGroup(QStringLiteral("OBJECTTREE"));
        QCOMPARE(again.childGroups(), QStringList{name});
        QCOMPARE(again.value(name + QStringLiteral("/Choice")).toString(), QStringLiteral("chosen"));
        again.endGroup();
        QCOMPARE(again.value(QStringLiteral("DATABASE/Database")).toString(), QStringLiteral("db1"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        // The line breaks on both sides make the match a whole line. A plain name must appear
        // there unchanged, and an escaped one must not.
        QCOMPARE(text.contains(QByteArray("\n[OBJECTTREE/" + name.toUtf8() + "]\n")), plain);
    }

    // A file of an earlier version holds its section names as they stand, a bracket or a
    // backslash among them: they read as they always did.
    void plainSectionsReadAsBefore_data()
    {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QString>("name");
        // The name runs to the last bracket of the line, not to the first.
        QTest::newRow("closing bracket inside") << QByteArray("[OBJECTTREE/db]x]") << QStringLiteral("OBJECTTREE/db]x");
        // One bracket closes the section and the other belongs to the name.
        QTest::newRow("closing bracket last") << QByteArray("[OBJECTTREE/db]]") << QStringLiteral("OBJECTTREE/db]");
        // The backslash before d is read as a plain character, not as the start of an escape.
        QTest::newRow("backslash") << QByteArray("[PATHS/C:\\data]") << QStringLiteral("PATHS/C:\\data");
        QTest::newRow("quote inside") << QByteArray("[OBJECTTREE/\"q\"]") << QStringLiteral("OBJECTTREE/\"q\"");
        QTest::newRow("Japanese") << QByteArray("[OBJECTTREE/販売]") << QStringLiteral("OBJECTTREE/販売");
        QTest::newRow("lost its bracket") << QByteArray("[OBJECTTREE/db") << QStringLiteral("OBJECTTREE/db");
    }

    void plainSectionsReadAsBefore()
    {
        QFETCH(QByteArray, section);
        QFETCH(QString, name);
        const QString file = Fresh()->FileName();
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Written as raw bytes, because the present writer would escape some of these names.
            f.write("; Kelvane for Postgres settings\n\n" + section + "\n\"Choice\"=\"chosen\"\n");
        }
        QSettings s(file, KvRegistryFormat());
        // The complete key list shows that the line gave one section with one value and nothing
        // beside it.
        QCOMPARE(s.allKeys(), QStringList{name + QStringLiteral("/Choice")});
        QCOMPARE(s.value(name + QStringLiteral("/Choice")).toString(), QStringLiteral("chosen"));
    }

    // The case differs for both names: the section is written as DATABASE and opened as
    // "database", the value is written as DataBase and read as Database.
    void namesIgnoreCase()
    {
        auto reg = Fresh();
        reg->OpenKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\DATABASE"), true);
        reg->WriteString(QStringLiteral("DataBase"), QStringLiteral("db1"));
        reg->CloseKey();
        auto again = TkvRegistry::FromFile(reg->FileName());
        QVERIFY(again->OpenKey(QStringLiteral("database"), false));
        QCOMPARE(again->GetString(QStringLiteral("Database"), QString()), QStringLiteral("db1"));
    }

    void keyPaths()
    {
        auto reg = Fresh();
        // Without leave to create, opening an absent key returns false.
        QVERIFY(!reg->OpenKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\MAIN"), false));
        QVERIFY(reg->OpenKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\MAIN"), true));
        // The program's own prefix is dropped and backslashes become slashes, which gives the
        // section name used in the file.
        QCOMPARE(reg->CurrentPath(), QStringLiteral("GUI/MAIN"));
        reg->WriteInteger(QStringLiteral("Width"), 800);
        // A relative path opens below the open key.
        QVERIFY(reg->OpenKey(QStringLiteral("SUB"), true));
        QCOMPARE(reg->CurrentPath(), QStringLiteral("GUI/MAIN/SUB"));
        reg->WriteInteger(QStringLiteral("X"), 1);
        reg->CloseKey();
        QVERIFY(reg->KeyExists(QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\MAIN")));
        QVERIFY(reg->OpenKey(QStringLiteral("\\Software\\Marlowen\\KVP2R"), false));
        // The prefix alone leads to the root, whose path is empty.
        QCOMPARE(reg->CurrentPath(), QString());
        // Lists direct children only: GUI appears, but not GUI/MAIN.
        QCOMPARE(reg->GetKeyNames(), QStringList{QStringLiteral("GUI")});
        reg->OpenKey(QStringLiteral("GUI/MAIN"), false);
        // X was written below SUB, so it is not listed among the values here.
        QCOMPARE(reg->GetValueNames(), QStringList{QStringLiteral("Width")});
        QCOMPARE(reg->GetKeyNames(), QStringList{QStringLiteral("SUB")});
        // Deleting a key takes the keys below it along, so GUI/MAIN is gone as well.
        QVERIFY(reg->DeleteKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI")));
        QVERIFY(!reg->KeyExists(QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\MAIN")));
        // Deleting it a second time returns false, as there is nothing left to delete.
        QVERIFY(!reg->DeleteKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI")));
    }

    // The default constructor opens the program's own store. In a test run that must be a file in
    // the test folder, or the other tests could change a user's real settings.
    void programStoreLivesInTheTestFolder()
    {
        TkvRegistry reg;
        QVERIFY2(reg.FileName().startsWith(KvTestSettingsDir()), qPrintable(reg.FileName()));
        QVERIFY(reg.FileName().endsWith(QLatin1String("Marlowen/KVP2R.kvreg")));
    }

    void unwritableFileRaises()
    {
        // On Linux not even root can create folders in /proc, so the write fails whoever runs the
        // test.
        auto reg = TkvRegistry::FromFile(QStringLiteral("/proc/kvp2r-no-such-dir/settings.kvreg"));
        reg->OpenKey(QStringLiteral("X"), true);
        reg->WriteInteger(QStringLiteral("A"), 1);
        // WriteInteger raises nothing for a file that cannot be written; the error appears when
        // Flush has to save it.
        QVERIFY_THROWS_EXCEPTION(ERegistryException, reg->Flush());
    }
};

KV_TEST_MAIN_CORE(TestKvReg)
#include "test_kvreg.moc"
