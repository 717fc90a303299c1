// The report term table and the report workbook services.
#include "kvsub_globals.h"
#include "kvtest.h"
#include "kvxls.h"

#include <QDir>
#include <QFile>

// Covers the term table, its lookup, the choice of a template file and the opening and saving of
// workbooks. The template tests work in folders below the temporary CommonDataDir that
// initTestCase sets.
class TestKvXls : public QObject {
    Q_OBJECT
    QTemporaryDir FDataDir; // the data folder of this program alone: test programs run side by side

private slots:
    void initTestCase()
    {
        KvSubInitialize();
        // Set after KvSubInitialize so that this value is the one that stays. The closing slash is
        // needed, as the tests append "xlsdef/" directly.
        CommonDataDir = FDataDir.path() + QLatin1Char('/');
    }
    void cleanupTestCase() { KvSubFinalize(); }

    void table()
    {
        const auto &t = ReportTermTable();
        int set = 0;
        for (const auto &term : t)
            if (!term.Key.isEmpty()) {
                ++set;
                QVERIFY(!term.Caption.isEmpty());
            }
        QCOMPARE(set, 28);
        QCOMPARE(t[rtObjectType].Key, QStringLiteral("OBJECTTYPE"));
        QCOMPARE(t[rtConstValue].Caption, QStringLiteral("制約・索引情報"));
        QCOMPARE(t[rtTableSpace].Key, QStringLiteral("STORAGE"));
        QVERIFY(t[rtCreateDate].Key.isEmpty());
        // The numbers of the terms are results of FindReportTerm, so a term inserted in the middle
        // would shift the values expected below.
        QCOMPARE(int(rtIndexUsed), 51);
    }

    // Column 1 searches the keys and column 0 the captions. A result of 0 means that nothing was
    // found.
    void find_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("result");
        QTest::newRow("key TABLENAME") << "TABLENAME" << 1 << 12;
        QTest::newRow("caption テーブル名") << "テーブル名" << 0 << 12;
        // The comparison is case-sensitive, and the next row shows that the beginning of
        // OBJECTTYPE is not enough for a match.
        QTest::newRow("lower case") << "tablename" << 1 << 0;
        QTest::newRow("OBJECT") << "OBJECT" << 1 << 0;
        QTest::newRow("unknown") << "NOPE" << 1 << 0;
        // An empty term is not treated as unknown: it gives 8. Places such as rtCreateDate have an
        // empty key, so a caller passing a blank text has to expect a hit.
        QTest::newRow("empty") << "" << 1 << 8;
        QTest::newRow("key as caption") << "TABLENAME" << 0 << 0;
        QTest::newRow("SEQ") << "SEQ" << 1 << 5;
        QTest::newRow("CONSTVALUE") << "CONSTVALUE" << 1 << 47;
        QTest::newRow("STORAGE") << "STORAGE" << 1 << 14;
        QTest::newRow("VIEW") << "VIEW" << 1 << 2;
    }
    void find()
    {
        QFETCH(QString, term);
        QFETCH(int, column);
        QFETCH(int, result);
        QCOMPARE(int(FindReportTerm(term, column)), result);
    }

    void templatePath_data()
    {
        QTest::addColumn<QString>("xlsFile");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("expected");
        // The .xlsx file of the same name is preferred even though the .xls that was asked for
        // exists too.
        QTest::newRow("bare xls, xlsx exists") << "model.xls" << QStringList{"model.xls", "model.xlsx"} << "/o/r.xlsx"
                                               << "xlsdef/model.xlsx";
        QTest::newRow("bare xls, only xls") << "model.xls" << QStringList{"model.xls"} << "/o/r.xlsx" << "xlsdef/model.xls";
        // A path is returned even when no file is there; OpenReportWorkbook starts a new workbook
        // for such a path.
        QTest::newRow("none exists") << "m.xlsx" << QStringList{} << "/o/r.xlsx" << "xlsdef/m.xlsx";
        QTest::newRow("empty") << "" << QStringList{} << "/o/r.xlsx" << "";
    }
    void templatePath()
    {
        QFETCH(QString, xlsFile);
        QFETCH(QStringList, existing);
        QFETCH(QString, output);
        QFETCH(QString, expected);
        const QString dir = CommonDataDir + QStringLiteral("xlsdef/");
        // Removes the files of the row before, which would otherwise be found as templates in this
        // one.
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        for (const QString &f : existing) {
            // Empty files are enough, since the choice depends on their existence and not on their
            // content.
            QFile file(dir + f);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QString got = ReportTemplatePath(xlsFile, output);
        QCOMPARE(got, expected.isEmpty() ? QString() : CommonDataDir + expected);
    }

    void openWorkbook()
    {
        QTemporaryDir dir;
        // no template: a new workbook
        auto book = OpenReportWorkbook(dir.path() + QStringLiteral("/missing.xlsx"));
        QVERIFY(!book->IsTemplate());
        book->AddSheet(QStringLiteral("a"));
        // Neither sub nor dir exists yet, so the save has to create both levels.
        const QString out = dir.path() + QStringLiteral("/sub/dir/out.xlsx");
        SaveReportWorkbook(*book, out); // folder created
        QVERIFY(QFile::exists(out));
        // the written file serves as a template, and saving replaces the old file
        auto tpl = OpenReportWorkbook(out);
        QVERIFY(tpl->IsTemplate());
        tpl->SetCell(0, 1, 1, QStringLiteral("x"));
        SaveReportWorkbook(*tpl, out);
        // Opened again from disk, because tpl would show the new cell even if nothing had been
        // written.
        QCOMPARE(TkvXlsxBook::OpenTemplate(out)->Cell(0, 1, 1).toString(), QStringLiteral("x"));
        // an .xls template is refused with its reason
        QFile xls(dir.path() + QStringLiteral("/old.xls"));
        QVERIFY(xls.open(QIODevice::WriteOnly));
        xls.write(QByteArray::fromHex("d0cf11e0a1b11ae1"));
        // Closing writes the buffered bytes out before the file is opened as a template.
        xls.close();
        try {
            OpenReportWorkbook(xls.fileName());
            // Reached when no exception was thrown; QFAIL records the failure and leaves the test.
            QFAIL("an .xls template was accepted");
        } catch (const EkvXlsxError &e) {
            QVERIFY(e.text().contains(QStringLiteral(".xls")));
        }
    }
};

KV_TEST_MAIN_CORE(TestKvXls)
#include "test_kvxls.moc"
