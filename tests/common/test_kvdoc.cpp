// KVDOC documents: writing, reading back, the version rule, folders and item lists.
#include "kvdoc.h"
#include "kvsub_globals.h"
#include "kvtest.h"

#include <QDir>
#include <QFile>

namespace {
// Tests how KVDOC files are written, read back, refused and listed. Test code either builds a
// TkvDocElement tree and saves it through KvWriteDoc, or puts raw bytes on disk with writeFile,
// then compares what the readers return or throw. The paths come from the global CommonDataDir,
// which initTestCase points at a temporary folder before a test runs. Between tests init removes
// the document folders, so no test sees another's files.
void writeFile(const QString &name, const QByteArray &content)
{
    // Opening a QFile for writing creates the file but not its folders, so the path has to exist
    // first.
    QDir().mkpath(QFileInfo(name).absolutePath());
    QFile f(name);
    // A failing QVERIFY returns from this helper only; the calling test goes on, already marked as
    // failed.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}
} // namespace

class TestKvDoc : public QObject {
    Q_OBJECT
    QTemporaryDir FDataDir; // the data folder of this program alone: test programs run side by side

private slots:
    void initTestCase()
    {
        KvSubInitialize();
        // The trailing slash is needed because paths are built by plain joining, as in
        // CommonDataDir + "USERCMD/...".
        CommonDataDir = FDataDir.path() + QLatin1Char('/');
    }
    void cleanupTestCase() { KvSubFinalize(); }
    void init()
    {
        // Where file names are case-sensitive, "USERCMD" and "usercmd" are two folders, and a
        // leftover of either would change which one the path functions find.
        for (const char *d : {"USERCMD", "usercmd", "xlsdef", "DATAGEN", "datagen"})
            QDir(CommonDataDir + QLatin1String(d)).removeRecursively();
    }

    void roundTrip()
    {
        TkvDocElement cmd;
        cmd.Name = KvDocElementName(TkvDocKind::UserCmd);
        // Leading and trailing blanks, CR LF, a tab, quotes, < and & all have to survive. An XML
        // parser turns a raw tab or line break in an attribute into a blank, so they must be
        // written as character references.
        const QString sql = QStringLiteral("  SELECT '<a>' || \"x\" & 1\r\nFROM\t&OWNER.&NAME\n\n  -- 終わり ");
        cmd.SetAttr(QStringLiteral("SEQ"), 3);
        cmd.SetAttr(QStringLiteral("SQL"), sql);
        cmd.SetFlag(QStringLiteral("DIALOG"), true);
        cmd.SetAttr(QStringLiteral("EMPTY"), QString());
        TkvDocElement child;
        child.Name = QStringLiteral("BODY");
        child.SetAttr(QStringLiteral("NAME"), QStringLiteral("SEQ"));
        cmd.Children << child;
        const QString path = KvDocPath(TkvDocKind::UserCmd, QStringLiteral("テスト"));
        // With no folder present, the path takes the upper-case default name.
        QCOMPARE(path, CommonDataDir + QStringLiteral("USERCMD/テスト.cmd"));
        KvWriteDoc(path, cmd); // the folder is made
        const auto items = KvReadDoc(path);
        QCOMPARE(items.size(), 1);
        const TkvDocElement back = KvDocFirst(items, QStringLiteral("USERCMD"));
        QCOMPARE(back.Attr(QStringLiteral("SQL")), sql);
        QCOMPARE(back.IntAttr(QStringLiteral("SEQ")), 3);
        QVERIFY(back.FlagAttr(QStringLiteral("DIALOG")));
        QVERIFY(back.HasAttr(QStringLiteral("EMPTY")));
        // SEQ, SQL, DIALOG and EMPTY make four; the version attribute of the root is not mixed in
        // with them.
        QCOMPARE(back.Attributes.size(), 4);
        QCOMPARE(back.Attributes[1].first, QStringLiteral("SQL")); // order kept
        QCOMPARE(back.ChildrenNamed(QStringLiteral("BODY")).size(), 1);
        // the file says version 2 and is overwritten by the next write
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains("KVDOC-VERSION=\"2\""));
        // Closed before the second write, since some systems refuse to replace an open file.
        f.close();
        cmd.SetAttr(QStringLiteral("SEQ"), 4);
        KvWriteDoc(path, cmd);
        QCOMPARE(KvDocFirst(KvReadDoc(path), QStringLiteral("USERCMD")).IntAttr(QStringLiteral("SEQ")), 4);
    }

    // "missing" is the version assumed when the attribute is absent or is no number: 99.9 makes
    // such a file refused, 0.0 makes it accepted. Versions up to 2 pass, so 1.5 is read and 2.1 is
    // refused.
    void versionRule_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<double>("missing");
        QTest::addColumn<int>("result"); // 0 accepted, 1 refused, 2 not XML
        QTest::newRow("2") << QByteArray("<KVDOC KVDOC-VERSION=\"2\"><USERCMD/></KVDOC>") << 99.9 << 0;
        QTest::newRow("1.5") << QByteArray("<KVDOC KVDOC-VERSION=\"1.5\"/>") << 99.9 << 0;
        QTest::newRow("2.1") << QByteArray("<KVDOC KVDOC-VERSION=\"2.1\"/>") << 99.9 << 1;
        QTest::newRow("3") << QByteArray("<KVDOC KVDOC-VERSION=\"3\"/>") << 99.9 << 1;
        QTest::newRow("missing refused") << QByteArray("<KVDOC><USERCMD/></KVDOC>") << 99.9 << 1;
        QTest::newRow("missing accepted") << QByteArray("<KVDOC><USERCMD/></KVDOC>") << 0.0 << 0;
        QTest::newRow("abc refused") << QByteArray("<KVDOC KVDOC-VERSION=\"abc\"/>") << 99.9 << 1;
        QTest::newRow("abc accepted") << QByteArray("<KVDOC KVDOC-VERSION=\"abc\"/>") << 0.0 << 0;
        // What a general number conversion takes but no writer writes is no number.
        QTest::newRow("NaN") << QByteArray("<KVDOC KVDOC-VERSION=\"NaN\"/>") << 99.9 << 1;
        // NaN compares false with every number, so a plain "greater than 2" test would let it
        // through.
        QTest::newRow("nan") << QByteArray("<KVDOC KVDOC-VERSION=\"nan\"/>") << 99.9 << 1;
        QTest::newRow("inf") << QByteArray("<KVDOC KVDOC-VERSION=\"inf\"/>") << 99.9 << 1;
        QTest::newRow("-inf") << QByteArray("<KVDOC KVDOC-VERSION=\"-inf\"/>") << 99.9 << 1;
        QTest::newRow("infinity") << QByteArray("<KVDOC KVDOC-VERSION=\"Infinity\"/>") << 99.9 << 1;
        QTest::newRow("hex") << QByteArray("<KVDOC KVDOC-VERSION=\"0x1\"/>") << 99.9 << 1;
        QTest::newRow("1e0") << QByteArray("<KVDOC KVDOC-VERSION=\"1e0\"/>") << 99.9 << 0;
        // The exponent is beyond the range of a double, and the row expects a refusal rather than
        // a fallback to a small number.
        QTest::newRow("huge exponent") << QByteArray("<KVDOC KVDOC-VERSION=\"1e999\"/>") << 99.9 << 1;
        QTest::newRow(".5 with blanks") << QByteArray("<KVDOC KVDOC-VERSION=\" .5 \"/>") << 99.9 << 0;
        // The same text as the refused row, accepted here because the assumed version is 0.0: it
        // counts as a missing number, not as an error of its own.
        QTest::newRow("NaN with the menu's default") << QByteArray("<KVDOC KVDOC-VERSION=\"NaN\"/>") << 0.0 << 0;
        QTest::newRow("prefixed root")
            << QByteArray("<x:KVDOC xmlns:x=\"urn:kv\" KVDOC-VERSION=\"2\"><USERCMD/></x:KVDOC>") << 99.9 << 1;
        // A default namespace leaves the root's written name as KVDOC, while a prefix changes it
        // to x:KVDOC.
        QTest::newRow("default namespace") << QByteArray("<KVDOC xmlns=\"urn:kv\" KVDOC-VERSION=\"2\"><USERCMD/></KVDOC>")
                                           << 99.9 << 0;
        // Version 2 would pass, so the refusal comes from the root name, which is compared with
        // its case.
        QTest::newRow("root case") << QByteArray("<kvdoc KVDOC-VERSION=\"2\"/>") << 0.0 << 1;
        QTest::newRow("other root") << QByteArray("<DOC KVDOC-VERSION=\"2\"/>") << 0.0 << 1;
        QTest::newRow("broken") << QByteArray("<KVDOC KVDOC-VERSION=\"2\"><USERCMD></KVDOC>") << 99.9 << 2;
        QTest::newRow("text") << QByteArray("not xml at all") << 99.9 << 2;
        // An empty file is a format error, not a document without items.
        QTest::newRow("empty") << QByteArray() << 99.9 << 2;
    }
    void versionRule()
    {
        QFETCH(QByteArray, xml);
        QFETCH(double, missing);
        QFETCH(int, result);
        const QString path = CommonDataDir + QStringLiteral("xlsdef/v.def");
        writeFile(path, xml);
        // Stays 0 when KvReadDoc returns normally; the two handlers tell a refused version or root
        // from text that is not XML.
        int got = 0;
        QString message;
        try {
            KvReadDoc(path, missing);
        } catch (const EkvDocVersion &e) {
            got = 1;
            message = e.text();
        } catch (const EkvDocFormat &e) {
            got = 2;
            message = e.text();
        }
        QCOMPARE(got, result);
        if (got == 1)
            QCOMPARE(message, QStringLiteral("このバージョンのファイルには対応していません。"));
        if (got == 2)
            QCOMPARE(message, QStringLiteral("指定されたファイルの形式を認識できません。"));
    }

    // A file that is not there raises the same exception type as one that is not XML.
    void missingFile() { QVERIFY_THROWS_EXCEPTION(EkvDocFormat, KvReadDoc(CommonDataDir + QStringLiteral("none.cmd"))); }

    void itemsAndFolderCase()
    {
        QVERIFY(KvDocItems(TkvDocKind::UserCmd).isEmpty()); // no folder
        // the command editor's folder is "usercmd"; readers find it
        writeFile(CommonDataDir + QStringLiteral("usercmd/b.cmd"), "<KVDOC/>");
        writeFile(CommonDataDir + QStringLiteral("usercmd/A.CMD"), "<KVDOC/>");
        writeFile(CommonDataDir + QStringLiteral("usercmd/c.txt"), "x");
        writeFile(CommonDataDir + QStringLiteral("usercmd/.cmd"), "x");
        QCOMPARE(KvDocFolder(TkvDocKind::UserCmd), CommonDataDir + QStringLiteral("usercmd/"));
        // The extension matches in either case and is cut off, giving A and b in order; c.txt has
        // another extension and ".cmd" has no name before it.
        QCOMPARE(KvDocItems(TkvDocKind::UserCmd), (QStringList{"A", "b"}));
        // An existing file is found whatever the case of the name asked for, so "a" leads to A.CMD
        // instead of a second file a.cmd.
        QCOMPARE(KvDocPath(TkvDocKind::UserCmd, QStringLiteral("a")), CommonDataDir + QStringLiteral("usercmd/A.CMD"));
        QCOMPARE(KvDocPath(TkvDocKind::DataGen, QStringLiteral("t")), CommonDataDir + QStringLiteral("DATAGEN/t.prm"));
        // No folder exists for this kind either, but its default name is in lower case.
        QCOMPARE(KvDocPath(TkvDocKind::XlsDef, QStringLiteral("r")), CommonDataDir + QStringLiteral("xlsdef/r.def"));
    }

    void attrDefaults()
    {
        TkvDocElement e;
        e.SetAttr(QStringLiteral("N"), QStringLiteral("x1"));
        e.SetAttr(QStringLiteral("F"), QStringLiteral("2"));
        e.SetAttr(QStringLiteral("T"), QStringLiteral("true"));
        e.SetAttr(QStringLiteral("Z"), QStringLiteral("0"));
        // Text that does not read as a whole number gives 0; the digit in "x1" is not picked out.
        QCOMPARE(e.IntAttr(QStringLiteral("N")), 0);
        QCOMPARE(e.IntAttr(QStringLiteral("missing"), 7), 7);
        // A flag is on for a number other than 0 or for "true", and off for "0" or an absent
        // attribute.
        QVERIFY(e.FlagAttr(QStringLiteral("F")));
        QVERIFY(e.FlagAttr(QStringLiteral("T")));
        QVERIFY(!e.FlagAttr(QStringLiteral("Z")));
        QVERIFY(!e.FlagAttr(QStringLiteral("missing")));
    }
};

KV_TEST_MAIN_CORE(TestKvDoc)
#include "test_kvdoc.moc"
