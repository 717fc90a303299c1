// The table's spreadsheet report: the layout of the records on the sheet (pages, blank records,
// comments as text) as plain values, and a table of the server written through the connection
// window's report command and read back from the workbook.
#include "fdefine_report.h"
#include "fobject.h"
#include "ftable.h"
#include "fusercmd.h"
#include "kvdialogs_testutil.h"
#include "kvdoc.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"
#include "kvxlsx.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

namespace {

TkvReportItem item(TkvRepData Term, int Row, int Col) { return TkvReportItem{quint8(Term), Row, Col}; }

void writeFile(const QString &Path, const QByteArray &Text)
{
    QFile f(Path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(Text), Text.size());
}

// The captions of a menu's report items, in menu order.
QStringList reportItems(const QMenu *Menu)
{
    QStringList names;
    for (const QAction *a : Menu->actions())
        if (a->objectName().startsWith(QStringLiteral("report:")))
            names << a->text();
    return names;
}

QAction *reportItem(const QMenu *Menu, const QString &Name)
{
    for (QAction *a : Menu->actions())
        if (a->objectName() == QStringLiteral("report:") + Name)
            return a;
    return nullptr;
}

QHash<int, QVariant> record(int Seq, const QString &Name)
{
    return {{rtSeq, Seq}, {rtColumnName, Name}, {rtConstName, Name}};
}

} // namespace

class TestFTableReport : public QObject {
    Q_OBJECT
    QTemporaryDir FDataDir;
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;

private slots:
    void initTestCase()
    {
        KvSubInitialize();
        CommonDataDir = FDataDir.path() + QLatin1Char('/');
        KvRegisterTableWindow();
        FDb = std::make_unique<KvTestDatabase>(QStringLiteral("ftablereport"));
        KV_REQUIRE_DB(*FDb);
    }
    void cleanupTestCase()
    {
        FDb.reset();
        KvSubFinalize();
    }

    void layout_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("bodyCount");
        QTest::addColumn<bool>("withBody2");
        QTest::addColumn<int>("copies"); // template pages repeated below the first
        QTest::newRow("one page") << 3 << 25 << false << 0;
        QTest::newRow("forty columns, 25 a page") << 40 << 25 << false << 1;
        QTest::newRow("constraints push to a third page") << 48 << 25 << true << 2;
        QTest::newRow("no page size") << 30 << 0 << true << 0;
    }

    // Body records at their rows (two sheet rows each), the constraint records after one blank
    // record and a blank between the groups, and the template's body rows repeated per page.
    void layout()
    {
        QFETCH(int, columns);
        QFETCH(int, bodyCount);
        QFETCH(bool, withBody2);
        QFETCH(int, copies);
        TkvReportDef def;
        def.BodyTop = 4;
        def.BodyCount = bodyCount;
        def.Header = {item(rtTableName, 1, 2), item(rtCross, 2, 2)};
        def.Body = {item(rtSeq, 1, 1), item(rtColumnName, 1, 2), item(rtComment, 2, 2)};
        if (withBody2)
            def.Body2 = {item(rtSeq, 1, 1), item(rtConstName, 1, 3)};
        def.MaxCol = 3;
        TkvDefineReportData data;
        data.Header = {{rtTableName, QStringLiteral("t")}};
        for (int i = 1; i <= columns; ++i) {
            auto rec = record(i, QStringLiteral("c%1").arg(i));
            rec.insert(rtComment, i == 1 ? QStringLiteral(" =SUM(A1)") : QString());
            data.Body << rec;
        }
        data.Body2 = {{}, record(1, QStringLiteral("pk")), record(2, QStringLiteral("ck")), {}, record(3, QStringLiteral("ix"))};

        TkvXlsxBook book;
        const int s = book.AddSheet(QStringLiteral("S"));
        book.SetCell(s, 2, 2, QStringLiteral("kept")); // a header term without a value
        book.SetCell(s, 4, 9, QStringLiteral("frame")); // template text beside the body
        KvWriteDefineReport(book, s, def, data);

        QCOMPARE(book.Cell(s, 1, 2).toString(), QStringLiteral("t"));
        QCOMPARE(book.Cell(s, 2, 2).toString(), QStringLiteral("kept"));
        for (int i = 1; i <= columns; ++i) {
            QCOMPARE(book.Cell(s, 4 + (i - 1) * 2, 1).toInt(), i);
            QCOMPARE(book.Cell(s, 4 + (i - 1) * 2, 2).toString(), QStringLiteral("c%1").arg(i));
        }
        QCOMPARE(book.Cell(s, 5, 2).toString(), QStringLiteral(" =SUM(A1)"));
        const int after = 4 + columns * 2;
        if (withBody2) {
            QVERIFY(book.Cell(s, after, 3).isNull()); // the blank record
            QCOMPARE(book.Cell(s, after + 2, 3).toString(), QStringLiteral("pk"));
            QCOMPARE(book.Cell(s, after + 4, 3).toString(), QStringLiteral("ck"));
            QVERIFY(book.Cell(s, after + 6, 3).isNull());
            QCOMPARE(book.Cell(s, after + 8, 3).toString(), QStringLiteral("ix"));
            QCOMPARE(book.Cell(s, after + 8, 1).toInt(), 3);
        } else {
            QVERIFY(book.Cell(s, after, 3).isNull());
        }
        QCOMPARE(book.Cell(s, 4, 9).toString(), QStringLiteral("frame"));
        for (int p = 1; bodyCount > 0 && p <= copies + 1; ++p)
            QCOMPARE(book.Cell(s, 4 + p * bodyCount * 2, 9).toString(), p <= copies ? QStringLiteral("frame") : QString());
    }

    // A table's workbook written from a definition in the
    // data folder: header values, one record per column with its type, key position and
    // comment, and the constraints and indexes after them.
    void reportOfATableOnTheServer()
    {
        QCOMPARE(FDb->exec(QStringLiteral(
                     "CREATE SCHEMA rp; CREATE TABLE rp.\"Order\" (id integer, line smallint, note varchar(20) NOT NULL DEFAULT 'x', "
                     "amount numeric(10,2), PRIMARY KEY (line, id), CHECK (amount > 0));"
                     "CREATE INDEX order_note ON rp.\"Order\" (note); CREATE INDEX order_x_lower ON rp.\"Order\" (lower(note::text), id);"
                     "CREATE SEQUENCE rp.cust_seq; ALTER TABLE rp.\"Order\" ADD COLUMN cust integer DEFAULT nextval('rp.cust_seq');"
                     "CREATE VIEW rp.order_v AS SELECT id FROM rp.\"Order\";"
                     "COMMENT ON TABLE rp.\"Order\" IS 'orders'; COMMENT ON COLUMN rp.\"Order\".amount IS '=total';")),
                 QString());
        QDir().mkpath(KvDocFolder(TkvDocKind::XlsDef));
        QFile def(KvDocFolder(TkvDocKind::XlsDef) + QStringLiteral("tabledef.def"));
        QVERIFY(def.open(QIODevice::WriteOnly));
        def.write("<KVDOC KVDOC-VERSION=\"2\"><XLSDEF TYPE=\"TABLE\" BODYTOP=\"5\" BODYCOUNT=\"30\">"
                  "<HEADER NAME=\"SCHEMA\" ROW=\"1\" COL=\"2\"/><HEADER NAME=\"TABLENAME\" ROW=\"2\" COL=\"2\"/>"
                  "<HEADER NAME=\"COMMENT\" ROW=\"3\" COL=\"2\"/>"
                  "<HEADER NAME=\"CROSS\" ROW=\"4\" COL=\"2\"/><HEADER NAME=\"COVERCROSS\" ROW=\"4\" COL=\"3\"/>"
                  "<BODY NAME=\"SEQ\" ROW=\"1\" COL=\"1\"/><BODY NAME=\"COLUMNNAME\" ROW=\"1\" COL=\"2\"/>"
                  "<BODY NAME=\"DTYPE\" ROW=\"1\" COL=\"3\"/><BODY NAME=\"LENGTH\" ROW=\"1\" COL=\"4\"/>"
                  "<BODY NAME=\"SCALE\" ROW=\"1\" COL=\"5\"/><BODY NAME=\"NOTNULL\" ROW=\"1\" COL=\"6\"/>"
                  "<BODY NAME=\"DEFAULT\" ROW=\"1\" COL=\"7\"/><BODY NAME=\"PK\" ROW=\"1\" COL=\"8\"/>"
                  "<BODY NAME=\"COMMENT\" ROW=\"1\" COL=\"9\"/>"
                  "<BODY2 NAME=\"CONSTNAME\" ROW=\"1\" COL=\"2\"/><BODY2 NAME=\"CONSTVALUE\" ROW=\"1\" COL=\"3\"/>"
                  "</XLSDEF></KVDOC>");
        def.close();

        FHost.Start(*FDb, QStringLiteral("rp"));
        QTemporaryDir out;
        const QString file = out.filePath(QStringLiteral("order.xlsx"));
        try {
            KvTableReportFile(FHost.Form, QStringLiteral("tabledef"), QStringLiteral("rp"), QStringLiteral("Order"), file);
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        FHost.Stop();

        std::unique_ptr<TkvXlsxBook> book = TkvXlsxBook::OpenTemplate(file);
        const int s = book->ActiveSheet();
        auto cell = [&](int r, int c) { return book->Cell(s, r, c).toString(); };
        QCOMPARE(cell(1, 2), QStringLiteral("rp"));
        QCOMPARE(cell(2, 2), QStringLiteral("Order"));
        QCOMPARE(cell(3, 2), QStringLiteral("orders"));
        // What the table uses (the sequence of a default) and what uses it (the view).
        QVERIFY2(cell(4, 2).contains(QStringLiteral("rp.cust_seq")), qPrintable(cell(4, 2)));
        QVERIFY2(cell(4, 3).contains(QStringLiteral("rp.order_v")), qPrintable(cell(4, 3)));
        const QStringList rows[] = {
            {"1", "id", "integer", "", "", "Y", "", "2", ""},
            {"2", "line", "smallint", "", "", "Y", "", "1", ""},
            {"3", "note", "character varying", "20", "", "Y", "'x'::character varying", "", ""},
            {"4", "amount", "numeric", "10", "2", "", "", "", "=total"}, // a text, as written
            {"5", "cust", "integer", "", "", "", "nextval('rp.cust_seq'::regclass)", "", ""},
        };
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 9; ++c) {
                if (c == 2) // the type as the window's grid writes it
                    QVERIFY2(cell(5 + r, 3).startsWith(rows[r][2].left(3)), qPrintable(cell(5 + r, 3)));
                else
                    QCOMPARE(cell(5 + r, c + 1), rows[r][c]);
            }
        // A blank record, the two constraints (the key first), a blank record, the index.
        QCOMPARE(cell(10, 2), QString());
        QVERIFY(cell(11, 2).endsWith(QStringLiteral("_pkey")));
        QCOMPARE(cell(11, 3), QStringLiteral("(line, id)"));
        QVERIFY(cell(12, 3).contains(QStringLiteral("amount > ")));
        QCOMPARE(cell(13, 2), QString());
        QCOMPARE(cell(14, 2), QStringLiteral("order_note"));
        // An expression index shows the expression as the server writes it.
        QCOMPARE(cell(15, 2), QStringLiteral("order_x_lower"));
        QCOMPARE(cell(15, 3), QStringLiteral("lower((note)::text), id"));
    }

    // The table window's own report items: the table definitions of the data folder, in the
    // order of the main window's report menu, in the object menu and the output menu alike;
    // view and list definitions, unreadable files and newer versions are left out. Clicking one
    // writes the table's workbook where the save dialog says and keeps that folder.
    void reportMenuOfTheWindow()
    {
        QCOMPARE(FDb->exec(QStringLiteral("CREATE SCHEMA rw; CREATE TABLE rw.goods (code varchar(8) PRIMARY KEY, "
                                          "price numeric(7,2)); COMMENT ON TABLE rw.goods IS '商品';")),
                 QString());
        QTemporaryDir data;
        const QString oldData = CommonDataDir;
        CommonDataDir = data.path() + QLatin1Char('/');
        QDir().mkpath(KvDocFolder(TkvDocKind::XlsDef));
        const QByteArray table = "<KVDOC KVDOC-VERSION=\"2\"><XLSDEF TYPE=\"TABLE\" BODYTOP=\"4\" BODYCOUNT=\"10\">"
                                 "<HEADER NAME=\"TABLENAME\" ROW=\"1\" COL=\"2\"/><HEADER NAME=\"SCHEMA\" ROW=\"2\" COL=\"2\"/>"
                                 "<HEADER NAME=\"COMMENT\" ROW=\"3\" COL=\"2\"/>"
                                 "<BODY NAME=\"COLUMNNAME\" ROW=\"1\" COL=\"1\"/><BODY NAME=\"DTYPE\" ROW=\"1\" COL=\"2\"/>"
                                 "<BODY NAME=\"PK\" ROW=\"1\" COL=\"3\"/></XLSDEF></KVDOC>";
        const QString folder = KvDocFolder(TkvDocKind::XlsDef);
        writeFile(folder + QStringLiteral("b テーブル.def"), table);
        writeFile(folder + QStringLiteral("A table.def"), table);
        writeFile(folder + QStringLiteral("c view.def"),
                  "<KVDOC KVDOC-VERSION=\"2\"><XLSDEF TYPE=\"VIEW\" BODYTOP=\"4\" BODYCOUNT=\"10\"/></KVDOC>");
        writeFile(folder + QStringLiteral("d broken.def"), "<KVDOC KVDOC-VERSION=\"2\"><XLSDEF TYPE=\"TABLE\"");
        writeFile(folder + QStringLiteral("e newer.def"),
                  "<KVDOC KVDOC-VERSION=\"3\"><XLSDEF TYPE=\"TABLE\" BODYTOP=\"4\" BODYCOUNT=\"10\"/></KVDOC>");
        writeFile(folder + QStringLiteral("f list.def"),
                  "<KVDOC KVDOC-VERSION=\"2\"><XLSDEF TYPE=\"OBJECT\" BODYTOP=\"4\" BODYCOUNT=\"10\"/></KVDOC>");

        FHost.Start(*FDb, QStringLiteral("rw"));
        TfrmTable *w = FHost.Open<TfrmTable>(otTable, QStringLiteral("rw"), QStringLiteral("goods"));
        QVERIFY(w);
        const QStringList expected{QStringLiteral("A table"), QStringLiteral("b テーブル")};
        QCOMPARE(reportItems(w->mnuObject), expected);
        QCOMPARE(reportItems(w->popOutput), expected);
        // The main window lists every definition; the window's items keep its order.
        QStringList mainOrder;
        for (const QAction *a : FHost.Main->mnuReportMenu->actions())
            if (expected.contains(a->property("kvCaption").toString()))
                mainOrder << a->property("kvCaption").toString();
        QCOMPARE(mainOrder, expected);

        // Only for the table as the catalogue has it.
        QAction *item = reportItem(w->mnuObject, QStringLiteral("A table"));
        QVERIFY(item);
        QVERIFY(item->isEnabled());
        w->SetModified(true);
        w->UpdateCommands();
        QVERIFY(!item->isEnabled());
        QVERIFY(!reportItem(w->popOutput, QStringLiteral("A table"))->isEnabled());
        w->SetModified(false);
        w->UpdateCommands();
        QVERIFY(item->isEnabled());

        QTemporaryDir out;
        Option.ExcelDir = out.path();
        Option.ExcelExt = QStringLiteral(".XLSX");
        QDir().mkpath(out.filePath(QStringLiteral("chosen")));
        const QString file = out.filePath(QStringLiteral("chosen/goods report.xlsx"));
        QString proposed;
        KvChooseReportFile = [&](const QString &Proposed, const QString &) {
            proposed = Proposed;
            return file;
        };
        {
            KvDialogAnswers answers;
            item->trigger();
            QCOMPARE(answers.texts, QStringList{QStringLiteral("ファイルが出力されました。")});
        }
        QCOMPARE(QDir::cleanPath(proposed), QDir::cleanPath(out.filePath(QStringLiteral("goods.xlsx"))));
        QCOMPARE(QDir::cleanPath(Option.ExcelDir), QDir::cleanPath(out.filePath(QStringLiteral("chosen"))));
        std::unique_ptr<TkvXlsxBook> book = TkvXlsxBook::OpenTemplate(file);
        QVERIFY(book);
        const int s = book->ActiveSheet();
        QCOMPARE(book->Cell(s, 1, 2).toString(), QStringLiteral("goods"));
        QCOMPARE(book->Cell(s, 2, 2).toString(), QStringLiteral("rw"));
        QCOMPARE(book->Cell(s, 3, 2).toString(), QStringLiteral("商品"));
        QCOMPARE(book->Cell(s, 4, 1).toString(), QStringLiteral("code"));
        QCOMPARE(book->Cell(s, 4, 3).toString(), QStringLiteral("1"));
        QCOMPARE(book->Cell(s, 5, 1).toString(), QStringLiteral("price"));
        QCOMPARE(book->Cell(s, 5, 3).toString(), QString());

        // A cancelled dialog writes nothing and says nothing.
        QVERIFY(QFile::remove(file));
        KvChooseReportFile = [](const QString &, const QString &) { return QString(); };
        {
            KvDialogAnswers answers;
            item->trigger();
            QVERIFY(answers.texts.isEmpty());
        }
        QVERIFY(!QFile::exists(file));

        // A definition added later reaches the open window with the main window's list.
        writeFile(folder + QStringLiteral("0 first.def"), table);
        FHost.Main->SetReportList();
        QCOMPARE(reportItems(w->mnuObject), QStringList{QStringLiteral("0 first")} + expected);
        QCOMPARE(reportItems(w->popOutput), QStringList{QStringLiteral("0 first")} + expected);

        // A new table has nothing to report.
        TkvObjectRequest request;
        request.ObjectType = otTable;
        request.Schema = QStringLiteral("rw");
        TfrmTable *fresh = TfrmTable::Open(FHost.Form, request);
        QVERIFY(fresh);
        QAction *freshItem = reportItem(fresh->mnuObject, QStringLiteral("A table"));
        QVERIFY(freshItem);
        QVERIFY(!freshItem->isEnabled());
        FHost.Stop();
        CommonDataDir = oldData;
    }
};

KV_TEST_MAIN(TestFTableReport)
#include "test_ftable_report.moc"
