// The generator's settings file per table and its value templates: every setting round-trips,
// a dropped column is ignored, the envelope's version rule, names from the database stay in
// their folder, a failed write is reported.
#include "fdatagen_settings.h"
#include "kvdoc.h"
#include "kvsub_files.h"
#include "kvsub_globals.h"
#include "kvtest.h"

#include <QDir>
#include <QFile>

namespace {

// Sets only the name and the type. Whatever else a test finds in a column after a load is either
// the default of TColParams or came from the file.
TColParams column(const QString &Name)
{
    TColParams c;
    c.ColumnName = Name;
    c.DataType = QStringLiteral("character varying");
    return c;
}

// The QFile closes when it goes out of scope, so the content is on disk before the caller loads
// it.
void writeFile(const QString &Name, const QByteArray &Content)
{
    // init() removes the settings folder before every test, so it has to be made again here or the
    // open would fail.
    QDir().mkpath(QFileInfo(Name).absolutePath());
    QFile f(Name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(Content);
}

} // namespace

// All tests share the global CommonDataDir, which points into FDataDir. The temporary folder lives
// as long as the test object and is deleted with it.
class TestFdatagenSettings : public QObject {
    Q_OBJECT
    QTemporaryDir FDataDir;

private slots:
    void initTestCase()
    {
        KvSubInitialize();
        // The closing slash is needed because paths are built by plain joining, as in
        // CommonDataDir + "DATAGEN".
        CommonDataDir = FDataDir.path() + QLatin1Char('/');
    }
    void cleanupTestCase() { KvSubFinalize(); }
    void init()
    {
        // Runs before each data row too. Both spellings are removed because they are two different
        // folders on a case-sensitive file system. namesStayInTheFolder() relies on this clean
        // start when it lists the data folder.
        for (const char *d : {"DATAGEN", "datagen"})
            QDir(CommonDataDir + QLatin1String(d)).removeRecursively();
    }

    void roundTrip()
    {
        TGenRunSettings run;
        run.Mode = TGenMode::Update;
        run.Count = 123456789;
        // The texts from here on carry quotes, angle brackets, ampersands and characters outside
        // ASCII, which XML has to escape or encode and which must come back unchanged.
        run.MasterSchema = QStringLiteral("s \"1\"");
        run.MasterTable = QStringLiteral("<親>&");
        run.CountFrom = 2;
        run.CountTo = 5;
        // Leading spaces and line breaks are part of the value, so neither trimming nor XML's
        // whitespace handling may alter them.
        run.Where = QStringLiteral("  a = '<&>'\nAND b = \"x\"\n");
        TColParams a = column(QStringLiteral("a"));
        a.SetType = TSetType::stRandNum;
        a.NullPar = 30;
        a.NumFrom = -1.5;
        // Fifteen digits: written with the usual six significant digits this would come back as
        // 123457000000000, so the file has to keep more.
        a.NumTo = 123456789012345.0;
        a.Marume = 0.25;
        a.StrType = 5;
        a.StrFull = true;
        a.FlgPrefix = true;
        a.StrPrefix = QStringLiteral("  <pre>&\"'");
        a.StrDigit = QStringLiteral(" 12");
        a.DateFrom = QDateTime(QDate(2016, 1, 31), QTime(0, 0));
        a.DateTo = QDateTime(QDate(2016, 2, 1), QTime(13, 14, 15));
        a.TemplateName1 = QStringLiteral("名前");
        a.TemplateName2 = QStringLiteral("x y");
        a.TemplateSep = QStringLiteral(" / ");
        a.LinkOwner = QStringLiteral("o");
        a.LinkTable = QStringLiteral("t");
        a.LinkColumn = QStringLiteral("c");
        TColParams b = column(QStringLiteral("b"));
        b.SetType = TSetType::stVar;
        // The empty item in the middle must survive as an item of its own, and the outer spaces of
        // the others must stay. Dropping it would shift the lines after it.
        b.Variable = QStringList{"  'first <line>'", "", "|| '&\"second\"'  "};
        TColParams gone = column(QStringLiteral("gone"));
        gone.SetType = TSetType::stSeqNum;
        SaveGenSettings(QStringLiteral("tbl"), run, {a, b, gone});

        // The file is a KVDOC document of version 2 with FLGPREFIX as true or false.
        QFile f(GenSettingsPath(QStringLiteral("tbl")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray raw = f.readAll();
        QVERIFY(raw.contains("KVDOC-VERSION=\"2\""));
        QVERIFY(raw.contains("FLGPREFIX=\"true\""));
        f.close();

        // Read back into the table as it is now: "gone" was dropped, "c" is new.
        TGenRunSettings back;
        // These columns hold no settings yet, so each one compared below was supplied by the file.
        QList<TColParams> cols = {column(QStringLiteral("a")), column(QStringLiteral("b")), column(QStringLiteral("c"))};
        QCOMPARE(LoadGenSettings(QStringLiteral("tbl"), back, cols), TGenLoad::Loaded);
        // Compared as a number because the file stores the mode as a number in MODE. Renumbering
        // the enumerators would change the meaning of saved files.
        QCOMPARE(int(back.Mode), 2);
        QCOMPARE(back.Count, run.Count);
        QCOMPARE(back.MasterSchema, run.MasterSchema);
        QCOMPARE(back.MasterTable, run.MasterTable);
        QCOMPARE(back.CountFrom, 2);
        QCOMPARE(back.CountTo, 5);
        QCOMPARE(back.Where, run.Where);
        const TColParams &ra = cols[0];
        QCOMPARE(ra.SetType, a.SetType);
        QCOMPARE(ra.NullPar, 30);
        QCOMPARE(ra.NumFrom, a.NumFrom);
        QCOMPARE(ra.NumTo, a.NumTo);
        QCOMPARE(ra.Marume, a.Marume);
        QCOMPARE(ra.StrType, 5);
        QVERIFY(ra.StrFull);
        QVERIFY(ra.FlgPrefix);
        QCOMPARE(ra.StrPrefix, a.StrPrefix);
        QCOMPARE(ra.StrDigit, a.StrDigit);
        QCOMPARE(ra.DateFrom, a.DateFrom);
        QCOMPARE(ra.DateTo, a.DateTo);
        QCOMPARE(ra.TemplateName1, a.TemplateName1);
        QCOMPARE(ra.TemplateName2, a.TemplateName2);
        QCOMPARE(ra.TemplateSep, a.TemplateSep);
        QCOMPARE(ra.LinkOwner, a.LinkOwner);
        QCOMPARE(ra.LinkTable, a.LinkTable);
        QCOMPARE(ra.LinkColumn, a.LinkColumn);
        QCOMPARE(cols[1].SetType, TSetType::stVar);
        QCOMPARE(cols[1].Variable, b.Variable);
        QCOMPARE(cols[2].SetType, TSetType::stNone); // the new column keeps no setting
    }

    // Hand-written files: "1" reads as a set flag; a file of version 1 names its column elements
    // after the columns.
    void handWritten()
    {
        // Traced through: COUNT="x" is no number and gives 0, SETTYPE="1" is stSeqNum, and
        // NULLPAR="250" is cut to 100. Element a is matched to column a by its tag, while COL1
        // matches no column, so b stays unset.
        writeFile(GenSettingsPath(QStringLiteral("old")),
                  "<KVDOC KVDOC-VERSION=\"1\"><DATAGEN MODE=\"1\" COUNT=\"x\"><a SETTYPE=\"1\" FLGPREFIX=\"1\" NULLPAR=\"250\"/>"
                  "<COL1 NAME=\"b\" SETTYPE=\"6\"/></DATAGEN></KVDOC>");
        TGenRunSettings run;
        QList<TColParams> cols = {column(QStringLiteral("a")), column(QStringLiteral("b"))};
        QCOMPARE(LoadGenSettings(QStringLiteral("old"), run, cols), TGenLoad::Loaded);
        QCOMPARE(int(run.Mode), 1);
        QCOMPARE(run.Count, 0);
        QCOMPARE(cols[0].SetType, TSetType::stSeqNum);
        QVERIFY(cols[0].FlgPrefix);
        QCOMPARE(cols[0].NullPar, 100);
        QCOMPARE(cols[1].SetType, TSetType::stNone); // version 1 does not read NAME
    }

    // The limit lies between 2 and 2.1, so the version must be compared with its fraction: cut to
    // a whole number, 2.1 would pass as 2. A version that is absent or not a number is refused,
    // and the root's name is case-sensitive.
    void versionRule_data()
    {
        QTest::addColumn<QByteArray>("root");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("2") << QByteArray("<KVDOC KVDOC-VERSION=\"2\">") << true;
        QTest::newRow("1.5") << QByteArray("<KVDOC KVDOC-VERSION=\"1.5\">") << true;
        QTest::newRow("2.1") << QByteArray("<KVDOC KVDOC-VERSION=\"2.1\">") << false;
        QTest::newRow("3") << QByteArray("<KVDOC KVDOC-VERSION=\"3\">") << false;
        QTest::newRow("abc") << QByteArray("<KVDOC KVDOC-VERSION=\"abc\">") << false;
        QTest::newRow("missing") << QByteArray("<KVDOC>") << false;
        QTest::newRow("root in lower case") << QByteArray("<kvdoc KVDOC-VERSION=\"2\">") << false;
    }
    void versionRule()
    {
        QFETCH(QByteArray, root);
        QFETCH(bool, loaded);
        // The closing tag has to match the root's case. Otherwise the document would not be
        // well-formed and would be refused for that instead of for its root name.
        const QByteArray close = root.startsWith("<kvdoc") ? "</kvdoc>" : "</KVDOC>";
        // The element is called a and also has NAME="a", so the column can be found by its tag, as
        // in version 1, or by its name.
        writeFile(GenSettingsPath(QStringLiteral("v")),
                  root + "<DATAGEN MODE=\"2\" COUNT=\"7\"><a NAME=\"a\" SETTYPE=\"6\"/></DATAGEN>" + close);
        TGenRunSettings run;
        // Differs from the file's COUNT of 7, so an untouched value can be told from a loaded one.
        run.Count = 1;
        QList<TColParams> cols = {column(QStringLiteral("a"))};
        QCOMPARE(LoadGenSettings(QStringLiteral("v"), run, cols), loaded ? TGenLoad::Loaded : TGenLoad::Refused);
        // A refused file applies nothing.
        QCOMPARE(run.Count, loaded ? 7 : 1);
        QCOMPARE(cols[0].SetType, loaded ? TSetType::stRandStr : TSetType::stNone);
    }

    // A file that exists but cannot be parsed gives Refused, here because its elements are never
    // closed. A file that does not exist gives NoFile, so callers can tell the two apart.
    void notXmlAndMissing()
    {
        writeFile(GenSettingsPath(QStringLiteral("broken")), "<KVDOC KVDOC-VERSION=\"2\"><DATAGEN>");
        TGenRunSettings run;
        QList<TColParams> cols;
        QCOMPARE(LoadGenSettings(QStringLiteral("broken"), run, cols), TGenLoad::Refused);
        QCOMPARE(LoadGenSettings(QStringLiteral("none"), run, cols), TGenLoad::NoFile);
        QVERIFY(!GenSettingsExist(QStringLiteral("none")));
    }

    // Names out of the database never leave the folder; two names that clean to the same file
    // share it, as tables of one name in two schemas do.
    void namesStayInTheFolder_data()
    {
        // Both kinds of slash are tried because Windows also takes the backslash as a separator.
        // The reserved and control characters are ones Windows does not allow in file names. An
        // empty table name must still give a usable file.
        QTest::addColumn<QString>("table");
        QTest::newRow("slash and dots") << QStringLiteral("../../x/../y");
        QTest::newRow("dots alone") << QStringLiteral("..");
        QTest::newRow("backslash") << QStringLiteral("..\\..\\evil");
        QTest::newRow("reserved characters") << QStringLiteral("a:b*c?d<e>f|g\"h");
        QTest::newRow("control characters") << QStringLiteral("a\nb\tc");
        QTest::newRow("empty") << QString();
    }
    void namesStayInTheFolder()
    {
        QFETCH(QString, table);
        // cleanPath() resolves ".." on both sides of the comparison, so a path that climbs out of
        // the folder would show up as a different folder.
        const QString folder = QDir::cleanPath(CommonDataDir + QStringLiteral("DATAGEN"));
        const QString path = GenSettingsPath(table);
        QCOMPARE(QDir::cleanPath(QFileInfo(path).absolutePath()), folder);
        QVERIFY(path.endsWith(QLatin1String(".prm")));
        TColParams c = column(QStringLiteral("a"));
        c.SetType = TSetType::stRandStr;
        SaveGenSettings(table, {}, {c});
        QVERIFY(QFileInfo::exists(path));
        // Nothing was written anywhere else under the data folder.
        QDir data(CommonDataDir);
        QCOMPARE(data.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"DATAGEN"});
        // Loading by the same raw table name proves that saving and loading turn it into the same
        // file name.
        QList<TColParams> cols = {column(QStringLiteral("a"))};
        TGenRunSettings run;
        QCOMPARE(LoadGenSettings(table, run, cols), TGenLoad::Loaded);
        QCOMPARE(cols[0].SetType, TSetType::stRandStr);
    }

    // A file that cannot be written is reported with its name.
    void writeFailureReported()
    {
        QDir().mkpath(CommonDataDir + QStringLiteral("DATAGEN"));
        // A folder where the file should be: the save cannot replace it.
        QDir().mkpath(GenSettingsPath(QStringLiteral("blocked")));
        // Without the flag a save that returned quietly would skip the catch block and the test
        // would pass.
        bool raised = false;
        try {
            SaveGenSettings(QStringLiteral("blocked"), {}, {column(QStringLiteral("a"))});
        } catch (const std::runtime_error &e) {
            raised = true;
            QVERIFY(QString::fromStdString(e.what()).contains(QStringLiteral("blocked")));
        }
        QVERIFY(raised);
    }

    void templates()
    {
        const QString folder = CommonDataDir + QStringLiteral("DATAGEN/");
        // Written in the encoding GetTextEncoding() gives and with CR LF line ends. The final line
        // break must not produce a third, empty entry.
        writeFile(folder + QStringLiteral("姓.txt"), KvEncodeText(QStringLiteral("佐藤\r\n鈴木\r\n"), GetTextEncoding(), false));
        // The other variant: extension in upper case, LF alone and no line break at the end. The
        // last line still counts.
        writeFile(folder + QStringLiteral("b.TXT"), "x\ny");
        writeFile(folder + QStringLiteral("tbl.prm"), "<KVDOC/>");
        // Names come without their extension and sorted, b first although it was written second.
        // The .prm settings file in the same folder is not a template.
        QCOMPARE(GenTemplateNames(), (QStringList{"b", "姓"}));
        QCOMPARE(LoadGenTemplate(QStringLiteral("姓")), (QStringList{"佐藤", "鈴木"}));
        QCOMPARE(LoadGenTemplate(QStringLiteral("b")), (QStringList{"x", "y"}));
        // Joined to the folder, this path would lead back to the existing template b. The empty
        // list therefore shows that a name with a path in it is not followed.
        QCOMPARE(LoadGenTemplate(QStringLiteral("../DATAGEN/b")), QStringList{});
        QCOMPARE(LoadGenTemplate(QString()), QStringList{});
    }
};

// The Q_OBJECT class is defined in this .cpp, so the moc output has to be included after it for
// the test to link.
KV_TEST_MAIN_CORE(TestFdatagenSettings)
#include "test_fdatagen_settings.moc"
