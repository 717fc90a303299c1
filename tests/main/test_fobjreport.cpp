// The object-list report from a fixture schema and a template, and DDL printing.
#include "fobjreport.h"
#include "fprint.h"
#include "kvdialogs_testutil.h"
#include "kvdoc.h"
#include "kvobjhost_testutil.h"
#include "kvprinter.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"

#include <QDir>
#include <QDomDocument>
#include <QPrinter>
#include <QProcess>


namespace {

// One worksheet read back from a saved workbook: the tab name from the workbook part and the
// parsed XML of the sheet's own part. QDomDocument shares its tree between copies, so passing a
// Sheet by value does not duplicate the XML.
struct Sheet {
    QString name;
    QDomDocument doc;
};

// Reads the workbook with the external unzip program instead of the code under test, and returns
// the sheets in tab order. The shared strings are appended to sst, so the caller must pass an
// empty list or the indexes used by text() will be off. If unzip gives no output, the result is an
// empty list.
QList<Sheet> readSheets(const QString &file, QStringList &sst)
{
    QMap<QString, QByteArray> parts;
    QProcess list;
    list.start("unzip", {"-Z1", file});
    list.waitForFinished(30000);
    for (const QByteArray &name : list.readAllStandardOutput().split('\n')) {
        // The listing ends with a newline, so the split leaves an empty last entry.
        if (name.isEmpty())
            continue;
        QProcess part;
        // unzip takes member names as wildcard patterns. Writing "[" as "[[]" makes
        // "[Content_Types].xml" match literally instead of as a character class.
        part.start("unzip", {"-p", file, QString::fromUtf8(name).replace(QStringLiteral("["), QStringLiteral("[[]"))});
        part.waitForFinished(30000);
        parts.insert(QString::fromUtf8(name), part.readAllStandardOutput());
    }
    QDomDocument wb, rels, s;
    wb.setContent(parts.value("xl/workbook.xml"));
    rels.setContent(parts.value("xl/_rels/workbook.xml.rels"));
    // The shared string part may be absent; then the parse of empty bytes fails and sst stays as
    // it was. Otherwise each child adds one entry, and its position is the index that cells refer
    // to.
    if (s.setContent(parts.value("xl/sharedStrings.xml")))
        for (QDomElement si = s.documentElement().firstChildElement(); !si.isNull(); si = si.nextSiblingElement())
            sst << si.text();
    // The workbook part names a sheet only by relation id, so the path has to come from the
    // relations part. Targets are taken as relative to xl/: "worksheets/sheet1.xml" becomes
    // "xl/worksheets/sheet1.xml".
    QMap<QString, QString> targets;
    for (QDomElement r = rels.documentElement().firstChildElement(); !r.isNull(); r = r.nextSiblingElement())
        targets.insert(r.attribute("Id"), "xl/" + r.attribute("Target"));
    QList<Sheet> out;
    for (QDomElement e = wb.documentElement().firstChildElement("sheets").firstChildElement(); !e.isNull();
         e = e.nextSiblingElement()) {
        Sheet sh;
        sh.name = e.attribute("name");
        // An id without a target ends in empty bytes and an empty document, on which each cell
        // lookup finds nothing.
        sh.doc.setContent(parts.value(targets.value(e.attribute("r:id"))));
        out << sh;
    }
    return out;
}

// Scans the cells for the reference, such as "B5". A null element means that the sheet has no such
// cell, which the tests use to check that nothing was written there.
QDomElement cellOf(const QDomDocument &doc, const QString &ref)
{
    const QDomNodeList cs = doc.elementsByTagName("c");
    for (int i = 0; i < cs.size(); ++i)
        if (cs.at(i).toElement().attribute("r") == ref)
            return cs.at(i).toElement();
    return {};
}

// Gives a cell's content as a string whichever way it is stored: inline text, an index into sst,
// or the raw value, so a number is compared as "1". A missing cell gives an empty string, because
// lookups on null elements are harmless.
QString text(const Sheet &s, const QString &ref, const QStringList &sst)
{
    QDomElement c = cellOf(s.doc, ref);
    if (c.attribute("t") == "inlineStr")
        return c.firstChildElement("is").text();
    if (c.attribute("t") == "s")
        return sst.value(c.firstChildElement("v").text().toInt());
    return c.firstChildElement("v").text();
}

// Builds one placement for a definition. ROW and COL count from 1; for a HEADER item they are
// sheet positions, for a BODY item the row counts from BODYTOP.
TkvDocElement item(const QString &tag, const QString &name, int row, int col)
{
    TkvDocElement e;
    e.Name = tag;
    e.SetAttr("NAME", name);
    e.SetAttr("ROW", row);
    e.SetAttr("COL", col);
    return e;
}

// A definition: header kind at B2 and schema at D2; body from row 5, BODYCOUNT per page.
void writeDefinition(const QString &name, const QString &xlsFile, int bodyCount)
{
    TkvDocElement x;
    x.Name = "XLSDEF";
    x.SetAttr("TYPE", "OBJECT");
    x.SetAttr("XLSFILE", xlsFile);
    // With BODYTOP 5, a BODY item at row 1 lands in sheet row 5 for the first object, row 6 for
    // the second, and so on.
    x.SetAttr("BODYTOP", 5);
    x.SetAttr("BODYCOUNT", bodyCount);
    x.Children << item("HEADER", "OBJECTTYPE", 2, 2) << item("HEADER", "SCHEMA", 2, 4) << item("BODY", "SEQ", 1, 1)
               << item("BODY", "OBJECTNAME", 1, 2) << item("BODY", "SCHEMA", 1, 3) << item("BODY", "MAKER", 1, 4)
               << item("BODY", "COMMENT", 1, 5) << item("BODY", "CREATEDATE", 1, 6);
    KvWriteDoc(KvDocPath(TkvDocKind::XlsDef, name), x);
}

// The template: a merged, bold title, header labels, and a bordered body block of two rows.
void writeTemplate(const QString &file)
{
    TkvXlsxBook book;
    const int s = book.AddSheet("一覧");
    TkvXlsxFormat bold;
    bold.Bold = true;
    book.SetCell(s, 1, 1, "オブジェクト一覧");
    book.SetCellFormat(s, 1, 1, bold);
    // Row and column of both corners: this is A1:E1, the range that reportFromTemplate looks for
    // in the sheet's XML.
    book.MergeCells(s, 1, 1, 1, 5);
    book.SetCell(s, 2, 1, "種類");
    book.SetCell(s, 2, 3, "スキーマ");
    book.SetCell(s, 4, 1, "No");
    book.SetCell(s, 4, 2, "名前");
    TkvXlsxFormat body;
    body.Border = true;
    // Only rows 5 and 6 get a border, one block for a BODYCOUNT of 2. Rows 7 and 8 stay bare here,
    // so a style found there must have been copied by the report.
    for (int r = 5; r <= 6; ++r)
        for (int c = 1; c <= 5; ++c)
            book.SetCellFormat(s, r, c, body);
    book.SetColumnWidth(s, 2, 24);
    book.SetRowHeight(s, 5, 20);
    book.SaveAs(file);
}

} // namespace

// Runs the report and the DDL printing against a real database and reads the results back from the
// files. The database, the dialog answers and the data folder are shared by all tests, while each
// test builds its own host and writes the definitions it needs.
class TestFObjReport : public QObject {
    Q_OBJECT
private:
    QTemporaryDir FDataDir; // the data folder of this program alone: test programs run side by side
    // What a dialog would have shown (no test may wait for a dialog).
    std::unique_ptr<KvDialogAnswers> FAnswers;
    // Holds the fixture schemas for the whole run. Hosts connect to it and are local to a test, so
    // they are gone before cleanupTestCase releases it.
    std::unique_ptr<KvTestDatabase> FDb;
    // Output folder; each test uses its own file names in it, so no result is mistaken for
    // another's.
    QTemporaryDir FDir;

    void prepareHost(TestObjectHost &host)
    {
        QVERIFY(host.connect(*FDb));
        host.loadRows();
        // A lower bound, not an exact count, so the fixture can gain objects without breaking
        // this.
        QVERIFY(host.Rows.size() > 8);
    }

private slots:
    void initTestCase()
    {
        KvSubInitialize();
        // The trailing slash is needed because the tests append "xlsdef" directly to this path.
        CommonDataDir = FDataDir.path() + QLatin1Char('/');
        FAnswers = std::make_unique<KvDialogAnswers>();
        FDb = std::make_unique<KvTestDatabase>();
        KV_REQUIRE_DB(*FDb);
        const QString err = KvLoadFixture(*FDb, QStringLiteral("report_fixture.sql"));
        QVERIFY2(err.isEmpty(), qPrintable(err));
    }
    void cleanupTestCase()
    {
        // Resetting an empty pointer does nothing, so these two lines also hold when the setup
        // stopped early.
        FAnswers.reset();
        FDb.reset();
        KvSubFinalize();
    }

    void reportFromTemplate()
    {
        // Starts from an empty folder, so the report can only find the template and definition
        // written below.
        QDir(CommonDataDir + "xlsdef").removeRecursively();
        QDir().mkpath(CommonDataDir + "xlsdef");
        writeTemplate(CommonDataDir + "xlsdef/objlist.xlsx");
        writeDefinition("objlist", "objlist.xlsx", 2);
        TestObjectHost host;
        prepareHost(host);
        // Picked with emp before dept, while the sheet is expected to list dept first: the output
        // order does not follow this list.
        for (const char *n : {"emp", "dept", "jobs", "Mixed Case"})
            host.select("hr", n);
        // orders_2024 is a partition. It is picked on purpose, to show that the report drops it.
        for (const char *n : {"customer", "orders", "orders_2024"})
            host.select("sales", n);
        // Nothing here creates the "report" subfolder; the report has to do it for the file to be
        // readable below.
        const QString out = FDir.path() + "/report/objlist.xlsx";
        FAnswers->clear();
        WriteExcelReport(host, "objlist", out);
        QVERIFY2(FAnswers->texts.isEmpty(), qPrintable(FAnswers->texts.join('\n')));
        // The report uses up the selection, and each attach to the host must be matched by a
        // detach.
        QVERIFY(host.Selected.isEmpty());
        QCOMPARE(host.Attached, host.Detached);
        QVERIFY(host.DefMessages > 0);

        QStringList sst;
        const auto sheets = readSheets(out, sst);
        QCOMPARE(sheets.size(), 2);
        // the second group's sheet first, the first group's last
        QCOMPARE(sheets[0].name, QStringLiteral("TABLE.sales"));
        QCOMPARE(sheets[1].name, QStringLiteral("TABLE.hr"));
        const Sheet &hr = sheets[1], &sales = sheets[0];
        QCOMPARE(text(hr, "A1", sst), QStringLiteral("オブジェクト一覧"));
        QCOMPARE(text(hr, "B2", sst), QStringLiteral("TABLE"));
        QCOMPARE(text(hr, "D2", sst), QStringLiteral("hr"));
        const QStringList names{"dept", "emp", "jobs", "Mixed Case"};
        for (int i = 0; i < names.size(); ++i) {
            const QString row = QString::number(5 + i);
            // The sequence runs on across page blocks: rows 5 to 8 hold 1 to 4, so row 7 shows 3
            // and does not start again at 1.
            QCOMPARE(text(hr, "A" + row, sst), QString::number(i + 1));
            QCOMPARE(text(hr, "B" + row, sst), names[i]);
            QCOMPARE(text(hr, "C" + row, sst), QStringLiteral("hr"));
        }
        QCOMPARE(text(hr, "D5", sst), QStringLiteral("kv_report_owner"));
        QCOMPARE(text(hr, "E5", sst), QStringLiteral("部署"));
        QCOMPARE(text(hr, "E6", sst), QStringLiteral("社員"));
        QVERIFY(cellOf(hr.doc, "F5").firstChildElement("is").isNull()); // terms without values write nothing
        // the second page block carries the first one's style and height
        const QString style = cellOf(hr.doc, "C5").attribute("s");
        // Without this check the comparisons below would also pass on missing cells, since both
        // sides would be empty strings.
        QVERIFY(!style.isEmpty());
        QCOMPARE(cellOf(hr.doc, "C7").attribute("s"), style);
        QCOMPARE(cellOf(hr.doc, "E8").attribute("s"), style);
        // Four objects at two per block fill rows 5 to 8; a cell in row 9 would mean a needless
        // third block.
        QVERIFY(cellOf(hr.doc, "C9").isNull());
        // sales: two objects, the partition left out, the comment kept as written
        QCOMPARE(text(sales, "D2", sst), QStringLiteral("sales"));
        QCOMPARE(text(sales, "B5", sst), QStringLiteral("customer"));
        QCOMPARE(text(sales, "E5", sst), QStringLiteral("顧客 <&\"'>"));
        QCOMPARE(text(sales, "B6", sst), QStringLiteral("orders"));
        QVERIFY(cellOf(sales.doc, "B7").isNull());
        // the merged title went with the sheet copy
        QVERIFY(sales.doc.toString().contains("A1:E1"));
        // kept for a look with a spreadsheet program
        QFile::remove(QCoreApplication::applicationDirPath() + "/objlist_sample.xlsx");
        // QFile::copy does not overwrite, hence the remove before it. The copy goes outside FDir,
        // which is deleted with its contents.
        QFile::copy(out, QCoreApplication::applicationDirPath() + "/objlist_sample.xlsx");
    }

    void reportWithoutTemplate()
    {
        // The empty XLSFILE means no template. Positions then come from the definition alone, so
        // the name is still at B5 and the schema at D2.
        writeDefinition("plain", "", 5);
        TestObjectHost host;
        prepareHost(host);
        host.select("hr", "emp");
        host.select("sales", "customer");
        const QString out = FDir.path() + "/plain.xlsx";
        WriteExcelReport(host, "plain", out);
        QStringList sst;
        const auto sheets = readSheets(out, sst);
        QCOMPARE(sheets.size(), 2);
        QCOMPARE(sheets[1].name, QStringLiteral("TABLE.hr"));
        QCOMPARE(text(sheets[1], "B5", sst), QStringLiteral("emp"));
        QCOMPARE(text(sheets[1], "D2", sst), QStringLiteral("hr"));
        QCOMPARE(text(sheets[0], "B5", sst), QStringLiteral("customer"));
    }

    // Twin schemas (tw and "TW") give a sheet each, whichever order their objects come in.
    void twinSchemasGetASheetEach()
    {
        // An empty string from exec means success. The leading drops clear schemas left by an
        // interrupted run.
        QCOMPARE(FDb->exec("DROP SCHEMA IF EXISTS tw CASCADE; DROP SCHEMA IF EXISTS \"TW\" CASCADE;"
                           "CREATE SCHEMA tw; CREATE SCHEMA \"TW\";"
                           "CREATE TABLE tw.a (x int); CREATE TABLE \"TW\".b (x int); CREATE TABLE tw.c (x int);"),
                 QString());
        writeDefinition("plain", "", 5);
        TestObjectHost host;
        QVERIFY(host.connect(*FDb));
        host.loadRows("n.nspname IN ('tw', 'TW')");
        // The picks alternate tw, TW, tw. Grouping that only compared neighbours would make three
        // sheets, and grouping that ignored case would make one.
        host.select("tw", "a");
        host.select("TW", "b");
        host.select("tw", "c");
        const QString out = FDir.path() + "/twins.xlsx";
        FAnswers->clear();
        WriteExcelReport(host, "plain", out);
        // Dropped before the checks, so that a failing check does not leave the schemas behind.
        FDb->exec("DROP SCHEMA tw CASCADE; DROP SCHEMA \"TW\" CASCADE;");
        QVERIFY2(FAnswers->texts.isEmpty(), qPrintable(FAnswers->texts.join('\n')));
        QStringList sst;
        const auto sheets = readSheets(out, sst);
        QCOMPARE(sheets.size(), 2);
        QMap<QString, QStringList> names; // schema in the header -> the objects on its sheet
        for (const Sheet &sh : sheets) {
            QStringList objects;
            // Reads down column B to the first empty cell; for tw that is a in row 5, c in row 6,
            // and the end at row 7.
            for (int r = 5; !text(sh, "B" + QString::number(r), sst).isEmpty(); ++r)
                objects << text(sh, "B" + QString::number(r), sst);
            names.insert(text(sh, "D2", sst), objects);
        }
        QCOMPARE(names.value("tw"), (QStringList{"a", "c"}));
        QCOMPARE(names.value("TW"), QStringList{"b"});
        // Spreadsheet programs treat sheet names that differ only in case as duplicates, so the
        // two names must differ in more than case.
        QVERIFY(sheets[0].name.compare(sheets[1].name, Qt::CaseInsensitive) != 0);
    }

    // Three unusable inputs, each refused in its own way: a version exception, a dialog message
    // followed by EkvAbort, and a workbook exception whose text names the format.
    void refusedDefinitions()
    {
        TestObjectHost host;
        prepareHost(host);
        host.select("hr", "emp");
        // no version: refused with the version message
        QFile f(KvDocPath(TkvDocKind::XlsDef, "noversion"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<KVDOC><XLSDEF BODYTOP=\"5\"/></KVDOC>");
        f.close();
        try {
            WriteExcelReport(host, "noversion", FDir.path() + "/x.xlsx");
            QFAIL("accepted");
        } catch (const EkvDocVersion &e) {
            QCOMPARE(e.text(), QStringLiteral("このバージョンのファイルには対応していません。"));
        }
        // The host must be detached on the failing path too.
        QCOMPARE(host.Attached, host.Detached);
        QVERIFY(!QFile::exists(FDir.path() + "/x.xlsx"));
        // not XML: the message, then a silent end
        QFile g(KvDocPath(TkvDocKind::XlsDef, "broken"));
        QVERIFY(g.open(QIODevice::WriteOnly));
        // This one has a version but unclosed tags, so it fails in the XML parsing.
        g.write("<KVDOC KVDOC-VERSION=\"2\"><XLSDEF>");
        g.close();
        // Created while FAnswers still exists; the message is expected in this newer object, which
        // holds only what is shown from here on.
        KvDialogAnswers shown;
        QVERIFY_THROWS_EXCEPTION(EkvAbort, WriteExcelReport(host, "broken", FDir.path() + "/y.xlsx"));
        QCOMPARE(shown.texts, QStringList{"指定されたファイルの形式を認識できません。"});
        // an .xls template is refused, and says so
        QFile xls(CommonDataDir + "xlsdef/old.xls");
        QVERIFY(xls.open(QIODevice::WriteOnly));
        xls.write(QByteArray::fromHex("d0cf11e0a1b11ae1"));
        xls.close();
        writeDefinition("oldtpl", "old.xls", 5);
        try {
            WriteExcelReport(host, "oldtpl", FDir.path() + "/z.xls");
            QFAIL("accepted");
        } catch (const EkvXlsxError &e) {
            QVERIFY2(e.text().contains(".xls"), qPrintable(e.text()));
        }
    }

    void listWithoutOwnerColumn()
    {
        writeDefinition("plain", "", 5);
        TestObjectHost host;
        prepareHost(host);
        // The definition still asks for MAKER, but the list offers just these three columns. The
        // report must throw and still detach from the host.
        host.Columns = QStringList{"名前", "スキーマ", "種類"};
        host.select("hr", "emp");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, WriteExcelReport(host, "plain", FDir.path() + "/n.xlsx"));
        QCOMPARE(host.Attached, host.Detached);
    }

    // Each row names an index in schema hr and says whether a constraint is expected to stand
    // behind it. The last row fixes that an unknown name answers false and is not an error.
    void constraintIndexes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("backs");
        QTest::newRow("primary key") << "emp_pkey" << true;
        QTest::newRow("unique") << "jobs_code_key" << true;
        QTest::newRow("plain index") << "emp_name_ix" << false;
        QTest::newRow("no such index") << "nothing" << false;
    }
    void constraintIndexes()
    {
        QFETCH(QString, name);
        QFETCH(bool, backs);
        TestObjectHost host;
        // Connecting is enough, as the check works on the connection and needs no loaded rows.
        QVERIFY(host.connect(*FDb));
        QCOMPARE(IsConstraintIndex(&host.Conn, "hr", name), backs);
    }

    // Three functions, a plain index, a primary-key index and a partition: the functions and
    // the plain index are printed, each from page 1.
    void printSelected()
    {
        TestObjectHost host;
        prepareHost(host);
        for (const char *n : {"add_one", "greet", "emp_pkey", "emp_name_ix"})
            host.select("hr", n);
        host.select("sales", "total");
        host.select("sales", "orders_2024");
        // The font needs Japanese glyphs, because the text of a printed function is searched for
        // こんにちは below.
        PrintOption.FontName = "Noto Sans Mono CJK JP";
        QPrinter *p = PrinterInfo()->Printer();
        const QString pdf = FDir.path() + "/ddl.pdf";
        // Printing to a PDF file lets pdftotext read the pages back.
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(pdf);
        p->setResolution(300);
        PrinterInfo()->Refresh();
        PrintSelectedObjects(host);
        QVERIFY(host.Selected.isEmpty());
        QVERIFY(!PrintData()->Printing());
        const int pages = PrintData()->PageCount();
        // Six objects are picked; emp_pkey and orders_2024 are left out, and the other four take
        // one page each.
        QCOMPARE(pages, 4);
        TfrmPrint dlg;
        // The pages are already counted in PrintData at this point; PrintPages has to run before
        // the PDF is read.
        dlg.PrintPages();
        // The expected order is descending by schema and name, not the picks reversed: greet comes
        // before emp_name_ix although it was picked earlier.
        const QStringList titles{"sales.total", "hr.greet", "hr.emp_name_ix", "hr.add_one"};
        for (int i = 1; i <= pages; ++i) {
            const QString t = KvRunProgram(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(i), QStringLiteral("-l"),
                                                                         QString::number(i), QStringLiteral("-layout"), pdf,
                                                                         QStringLiteral("-")});
            QVERIFY2(t.contains(titles[i - 1]), qPrintable(t));
            // The last text line of a page is its number. It is "1" on all four pages because the
            // numbering starts again for each object.
            QCOMPARE(t.trimmed().split('\n').last().trimmed(), QStringLiteral("1"));
        }
        const QString all = KvRunProgram(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(all.contains("こんにちは"));
        QVERIFY(!all.contains("emp_pkey"));
        QVERIFY(!all.contains("orders_2024"));
    }
};

KV_TEST_MAIN(TestFObjReport)
#include "test_fobjreport.moc"
