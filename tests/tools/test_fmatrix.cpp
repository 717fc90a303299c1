// The dependency matrix against the server: the three pages on a fixture (views over tables and a
// function, overloads, a sequence default, shared columns with primary keys) checked against
// pg_depend and the catalogue, one resolution per selected object, the empty table, the
// spreadsheet written over several template pages and read back, the clipboard.
#include "fmatrix.h"
#include "fmain.h"
#include "fobject.h"
#include "kvcommands.h"
#include "kvcomctrls.h"
#include "kvdialogs_testutil.h"
#include "kvshot_testutil.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"
#include "kvwait.h"
#include "kvxlsx.h"

#include <QClipboard>
#include <QFileDialog>
#include <QSet>
#include <QTabWidget>
#include <QTableView>

namespace {
// "schema\tname" of every data column, and the kind codes.
QStringList columns(const TkvMatrixTable &T)
{
    QStringList c;
    for (int col = 2; col < T.ColCount(); ++col)
        c << T.Text(0, col) + QLatin1Char('\t') + T.Text(1, col);
    return c;
}
int rowOf(const TkvMatrixTable &T, const QString &Name)
{
    for (int r = 2; r < T.RowCount(); ++r)
        if (T.Text(r, 0) == Name)
            return r;
    return -1;
}
int colOf(const TkvMatrixTable &T, const QString &Schema, const QString &Name)
{
    for (int c = 2; c < T.ColCount(); ++c)
        if (T.Text(0, c) == Schema && T.Text(1, c) == Name)
            return c;
    return -1;
}
// The marked columns of a row, "schema\tname".
QSet<QString> marked(const TkvMatrixTable &T, int Row)
{
    QSet<QString> s;
    for (int c = 2; c < T.ColCount(); ++c)
        if (!T.Text(Row, c).isEmpty())
            s << T.Text(0, c) + QLatin1Char('\t') + T.Text(1, c);
    return s;
}
} // namespace

class TestFMatrix : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        KvSubInitialize();
        KvRegisterMatrixWindow();
        FDb = std::make_unique<KvTestDatabase>(QStringLiteral("fmatrix"));
        KV_REQUIRE_DB(*FDb);
        QCOMPARE(KvLoadFixture(*FDb, QStringLiteral("matrix_fixture.sql")), QString());
    }
    void cleanupTestCase()
    {
        FDb.reset();
        KvSubFinalize();
    }
    void init()
    {
        KvResetOptions();
        FHost.Start(*FDb, QStringLiteral("mx"), QSize(1300, 900));
        QVERIFY(FHost.Form && FHost.Form->dbsMain->Connected());
        TfrmObject *f = FHost.Form;
        {
            const QSignalBlocker quiet(f->lstTree);
            f->lstTree->setCurrentItem(KvChildNode(f->lstTree->topLevelItem(0), QStringLiteral("mx")));
        }
        f->ShowObject(false);
        QVERIFY(f->lstObject->topLevelItemCount() > 5);
    }
    void cleanup() { FHost.Stop(); }

    // The command of the connection window opens the window on the page "OBJECT＼被参照".
    void opensFromConnectionWindow()
    {
        TfrmMatrix *w = open({{"t1", 0}}, -1);
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("マトリックス表 - ") + KvConnectionKey(FHost.Form->dbsMain));
        QCOMPARE(w->pagMatrix->tabText(0), QStringLiteral("OBJECT＼被参照"));
        QCOMPARE(w->pagMatrix->tabText(1), QStringLiteral("OBJECT＼参照"));
        QCOMPARE(w->pagMatrix->tabText(2), QStringLiteral("項目＼表"));
        QCOMPARE(w->Page(), mpReferenced);
        QCOMPARE(w->Table().Text(2, 0), QStringLiteral("t1"));
        QCOMPARE(w->Table().Kind(2, 0), 45);
    }

    // A view on "OBJECT＼参照": the tables and the function its rule depends on, as pg_depend
    // has them, never the view itself.
    void viewReferencesMatchPgDepend()
    {
        TfrmMatrix *w = open({{"v1", 0}}, mpReference);
        QVERIFY(w);
        const TkvMatrixTable &t = w->Table();
        const int row = rowOf(t, QStringLiteral("v1"));
        QVERIFY(row >= 2);
        const QString expected = FDb->scalar(QStringLiteral(
            "SELECT string_agg(n, '|' ORDER BY n) FROM (SELECT DISTINCT 'mx' || chr(9) || CASE d.refclassid"
            " WHEN 'pg_class'::regclass THEN (SELECT relname FROM pg_class WHERE oid = d.refobjid)"
            " ELSE (SELECT proname || '(' || array_to_string(ARRAY(SELECT typname FROM unnest(proargtypes) WITH ORDINALITY u(t, k)"
            " JOIN pg_type ON pg_type.oid = u.t ORDER BY k), ',') || ')' FROM pg_proc WHERE oid = d.refobjid) END AS n"
            " FROM pg_depend d JOIN pg_rewrite r ON r.oid = d.objid WHERE r.ev_class = 'mx.v1'::regclass"
            " AND d.refobjid <> 'mx.v1'::regclass AND d.refclassid IN ('pg_class'::regclass, 'pg_proc'::regclass)) s"));
        QStringList got = marked(t, row).values();
        got.sort();
        QCOMPARE(got.join(u'|'), expected);
        QVERIFY(got.contains(QStringLiteral("mx\tf(int4)")));
        QVERIFY(!got.contains(QStringLiteral("mx\tv1")));
        QCOMPARE(t.Kind(1, colOf(t, QStringLiteral("mx"), QStringLiteral("f(int4)"))), 52);
        QCOMPARE(t.Kind(1, colOf(t, QStringLiteral("mx"), QStringLiteral("t1"))), 45);
        // Columns in ascending order of schema and name.
        QStringList cols = columns(t), sorted = cols;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(cols, sorted);
    }

    // Two views over one table share its column, marked in both rows.
    void sharedColumn()
    {
        TfrmMatrix *w = open({{"v1", 0}, {"v2", 0}}, mpReference);
        QVERIFY(w);
        const TkvMatrixTable &t = w->Table();
        QCOMPARE(columns(t).count(QStringLiteral("mx\tt1")), 1);
        const int col = colOf(t, QStringLiteral("mx"), QStringLiteral("t1"));
        QCOMPARE(t.Text(rowOf(t, QStringLiteral("v1")), col), QStringLiteral("○"));
        QCOMPARE(t.Text(rowOf(t, QStringLiteral("v2")), col), QStringLiteral("○"));
        QVERIFY(t.Text(rowOf(t, QStringLiteral("v2")), colOf(t, QStringLiteral("mx"), QStringLiteral("t2"))).isEmpty());
    }

    // Overloads: each selected one is its own row, found by its own id; what depends on each is
    // told apart; one statement set per selected object.
    void overloads()
    {
        const QString fInt = FDb->scalar(QStringLiteral("SELECT 'mx.f(int4)'::regprocedure::oid"));
        const QString fText = FDb->scalar(QStringLiteral("SELECT 'mx.f(text)'::regprocedure::oid"));
        TfrmMatrix *w = open({{"f", fInt.toUInt()}, {"f", fText.toUInt()}}, mpReferenced);
        QVERIFY(w);
        const TkvMatrixTable &t = w->Table();
        const int rInt = rowOf(t, QStringLiteral("f(int4)")), rText = rowOf(t, QStringLiteral("f(text)"));
        QVERIFY2(rInt >= 2 && rText >= 2, qPrintable(KvToolClipboardText(t.Rows(), u',')));
        QCOMPARE(marked(t, rInt), QSet<QString>{QStringLiteral("mx\tv1")});
        QCOMPARE(marked(t, rText), QSet<QString>{QStringLiteral("mx\tg(text)")});
        // Per object: its argument names, its dependents and their one resolution.
        QVERIFY2(w->Statements() <= 2 * 3, qPrintable(QString::number(w->Statements())));

        // The other way round: g depends on f(text) only.
        TfrmMatrix *g = open({{"g", 0}}, mpReference);
        QVERIFY(g);
        QCOMPARE(marked(g->Table(), rowOf(g->Table(), QStringLiteral("g(text)"))), QSet<QString>{QStringLiteral("mx\tf(text)")});
    }

    // A table whose column default takes a sequence's next value depends on that sequence; a
    // trigger is named after its table; a table's dependents hold its index and trigger.
    void sequenceDefaultAndTrigger()
    {
        TfrmMatrix *w = open({{"t2", 0}}, mpReference);
        QVERIFY(w);
        const TkvMatrixTable &t = w->Table();
        const int col = colOf(t, QStringLiteral("mx"), QStringLiteral("s_ord"));
        QVERIFY2(col >= 2, qPrintable(columns(t).join(u'|')));
        QCOMPARE(t.Kind(1, col), 58);
        QCOMPARE(t.Text(rowOf(t, QStringLiteral("t2")), col), QStringLiteral("○"));

        TfrmMatrix *d = open({{"t1", 0}}, mpReferenced);

        QVERIFY(d);
        const QSet<QString> dependents = marked(d->Table(), rowOf(d->Table(), QStringLiteral("t1")));
        QVERIFY2(dependents.contains(QStringLiteral("mx\tt1.t1_trg")), qPrintable(dependents.values().join(u'|')));
        QVERIFY(dependents.contains(QStringLiteral("mx\tv1")));
        QVERIFY(dependents.contains(QStringLiteral("mx\tv2")));
        QVERIFY(!dependents.contains(QStringLiteral("mx\tt1")));
    }

    // Column by table: a column of the same name and type is one row; primary-key columns "◎".
    void fieldPage()
    {
        TfrmMatrix *w = open({{"t1", 0}, {"t2", 0}, {"t2_note", 0}}, mpField);
        QVERIFY(w);
        const TkvMatrixTable &t = w->Table();
        QCOMPARE(t.Text(0, 2), QStringLiteral("t1"));
        QCOMPARE(t.Text(1, 2), QStringLiteral("mx"));
        QCOMPARE(t.Kind(1, 4), 46);
        int idRows = 0, idRow = -1, noteRow = -1;
        for (int r = 2; r < t.RowCount(); ++r) {
            if (t.Text(r, 0) == QLatin1String("id")) {
                ++idRows;
                idRow = r;
            }
            if (t.Text(r, 0) == QLatin1String("note"))
                noteRow = r;
        }
        QCOMPARE(idRows, 1);
        QCOMPARE(t.Text(idRow, 1), QStringLiteral("integer"));
        QCOMPARE(t.Text(idRow, 2), QStringLiteral("◎"));
        QCOMPARE(t.Text(idRow, 3), QStringLiteral("◎"));
        QVERIFY(t.Text(idRow, 4).isEmpty());
        QCOMPARE(t.Text(noteRow, 1), QStringLiteral("character varying(20)"));
        QCOMPARE(t.Text(noteRow, 3), QStringLiteral("○"));
        QCOMPARE(t.Text(noteRow, 4), QStringLiteral("○"));
        QVERIFY(t.Text(noteRow, 2).isEmpty());
        // Rows in ascending order of name and type.
        for (int r = 3; r < t.RowCount(); ++r)
            QVERIFY(t.Text(r - 1, 0) + u'\t' + t.Text(r - 1, 1) < t.Text(r, 0) + u'\t' + t.Text(r, 1));
    }

    // Nothing of the kinds a page takes: a 3 by 3 table with its two notes.
    void nothingSelectable()
    {
        TfrmMatrix *w = open({{"s_ord", 0}}, mpField);
        QVERIFY(w);
        const TkvMatrixTable &t = w->Table();
        QCOMPARE(t.RowCount(), 3);
        QCOMPARE(t.ColCount(), 3);
        QCOMPARE(t.Text(2, 0), QStringLiteral("(未選択)"));
        QCOMPARE(t.Text(1, 2), QStringLiteral("(該当なし)"));
        QCOMPARE(t.Kind(2, 0), 41);
    }

    // Escape while the table is built stops it; the table is finished with what was built.
    void escapeStops()
    {
        TfrmMatrix *w = open({{"v1", 0}}, mpReference);
        QVERIFY(w);
        QVERIFY(w->Table().RowCount() > 2 && w->Table().Text(2, 0) == QLatin1String("v1"));
        FHost.Form->lstObject->clearSelection();
        for (const char *n : {"t1", "t2", "v1", "v2"})
            KvListRow(FHost.Form->lstObject, QLatin1String(n))->setSelected(true);
        QTimer::singleShot(0, [] { KvEscapePoll::SimulateEscape(); });
        w->actRefresh->trigger();
        QCOMPARE(w->Table().RowCount(), 3);
        QCOMPARE(w->Table().Text(2, 0), QStringLiteral("(未選択)"));
        QCOMPARE(w->Statements(), 0);
        // Without Escape the same selection gives its four rows.
        w->actRefresh->trigger();
        QCOMPARE(w->Table().RowCount(), 2 + 4);
    }

    // Larger than a template page: the page block is repeated below and to the right, the
    // table read back cell by cell; the chosen folder is remembered.
    void spreadsheetOverPages_data()
    {
        QTest::addColumn<bool>("templateFile");
        QTest::newRow("built-in template") << false;
        QTest::newRow("template file") << true;
    }
    void spreadsheetOverPages()
    {
        QFETCH(bool, templateFile);
        QTemporaryDir dir;
        Option.ExcelDir = dir.path();
        Option.ExcelMatrixRow = 2;
        Option.ExcelMatrixCol = 2;
        if (templateFile) {
            // A template page with a marker in its last data cell, which the table leaves empty.
            std::unique_ptr<TkvXlsxBook> tpl = KvNewMatrixTemplate(2, 2);
            tpl->SetCell(0, 4, 4, QStringLiteral("#"));
            const QString path = dir.filePath(QStringLiteral("mytemplate.xlsx"));
            tpl->SaveAs(path);
            Option.ExcelFormMatrix = dir.filePath(QStringLiteral("mytemplate.xls")); // the .xlsx twin is taken
        } else {
            Option.ExcelFormMatrix.clear();
        }
        TfrmMatrix *w = open({{"v1", 0}, {"v2", 0}, {"t1", 0}, {"t2", 0}}, mpReferenced);
        QVERIFY(w);
        const TkvMatrixTable &t = w->Table();
        QVERIFY(t.RowCount() - 2 > 2 && t.ColCount() - 2 > 2);
        const QString file = dir.filePath(QStringLiteral("out/matrix.xlsx"));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("out")));
        KvOnModal<QFileDialog>([&](QFileDialog *d) { KvAcceptFileDialog(d, file); });
        KvDialogAnswers ans;
        w->actExcel->trigger();
        QCOMPARE(ans.last(), QStringLiteral("ファイルが出力されました。"));
        QCOMPARE(Option.ExcelDir, QFileInfo(file).absolutePath() + QLatin1Char('/'));
        auto book = TkvXlsxBook::OpenTemplate(file);
        QCOMPARE(book->Cell(0, 1, 1).toString(), QStringLiteral("OBJECT＼被参照"));
        for (int r = 0; r < t.RowCount(); ++r)
            for (int c = 0; c < t.ColCount(); ++c) {
                if (r == 0 && c == 0)
                    continue;
                const QVariant v = book->Cell(0, r + 1, c + 1);
                if (!t.Text(r, c).isEmpty())
                    QCOMPARE(v.toString(), t.Text(r, c));
                else if (templateFile && (r + 1 - 3) % 2 == 1 && (c + 1 - 3) % 2 == 1 && r >= 2 && c >= 2)
                    QCOMPARE(v.toString(), QStringLiteral("#")); // the marker, copied with every page
                else
                    QVERIFY2(v.isNull(), qPrintable(QStringLiteral("%1,%2 %3").arg(r).arg(c).arg(v.toString())));
            }
    }

    // The default template beside the program: the build wrote it, the output finds it when no
    // template of the user's is there, and it is a workbook the spreadsheet layer fills.
    void shippedTemplate()
    {
        const QString build = qEnvironmentVariable("KV_TEST_BUILD_DIR");
        QVERIFY(!build.isEmpty());
        const QString saved = AppDir;
        AppDir = build + QLatin1Char('/');
        QTemporaryDir dir;
        Option.ExcelFormMatrix = dir.filePath(QStringLiteral("none.xls"));
        const QString shipped = TfrmMatrix::TemplateFile(dir.filePath(QStringLiteral("out.xlsx")));
        AppDir = saved;
        QCOMPARE(shipped, build + QStringLiteral("/xlsdef/kvmatrix.xlsx"));
        auto book = TkvXlsxBook::OpenTemplate(shipped);
        QCOMPARE(book->SheetCount(), 1);
        book->CopyRange(0, 3, 1, 62, 32, 63, 1);
        book->SetCell(0, 64, 3, QStringLiteral("○"));
        book->SaveAs(dir.filePath(QStringLiteral("out.xlsx")));
        QCOMPARE(TkvXlsxBook::OpenTemplate(dir.filePath(QStringLiteral("out.xlsx")))->Cell(0, 64, 3).toString(), QStringLiteral("○"));
    }

    void clipboard()
    {
        TfrmMatrix *w = open({{"v2", 0}}, mpReference);
        QVERIFY(w);
        Option.PasteDialog = false;
        Option.PasteColumn = 0;
        KvDialogAnswers ans;
        w->actCopy->trigger();
        const QStringList lines = QApplication::clipboard()->text().split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), w->Table().RowCount() + 1);
        QCOMPARE(lines.last(), QString());
        QCOMPARE(lines[0].count(u'\t'), w->Table().ColCount() - 1);
        QVERIFY(lines[2].startsWith(QStringLiteral("v2\tmx\t")));
        QCOMPARE(ans.last(), QStringLiteral("クリップボードに出力しました。"));
    }

    void screenshot()
    {
        const KvShotDir shots; // KV_SHOT_DIR when given, else a folder of the test's own
        TfrmMatrix *w = open({{"v1", 0}, {"v2", 0}, {"t1", 0}, {"t2", 0}, {"g", 0}}, mpReference);
        QVERIFY(w);
        FHost.Main->mdiArea->subWindowList().last()->resize(900, 560);
        // grab() paints at once; the layouts the resize posted settle first.
        QCoreApplication::processEvents();
        KvSaveShot(w, shots.file(QStringLiteral("matrix-reference.png")));
        w->pagMatrix->setCurrentIndex(mpField);
        QCoreApplication::processEvents();
        KvSaveShot(w, shots.file(QStringLiteral("matrix-field.png")));
    }

private:
    struct Pick {
        const char *Name;
        quint32 Oid;
    };
    // Selects the named rows (a routine by its id when given) and opens the window on Page
    // (-1: as it opens).
    TfrmMatrix *open(const QList<Pick> &Picks, int Page)
    {
        TfrmObject *f = FHost.Form;
        f->lstObject->clearSelection();
        for (const Pick &p : Picks) {
            bool found = false;
            for (int i = 0; i < f->lstObject->topLevelItemCount(); ++i) {
                QTreeWidgetItem *item = f->lstObject->topLevelItem(i);
                if (item->text(0) != QLatin1String(p.Name))
                    continue;
                if (p.Oid && TfrmObject::SubItem(item, 8).toUInt() != p.Oid)
                    continue;
                item->setSelected(true);
                found = true;
            }
            if (!found)
                qWarning("no row %s", p.Name);
        }
        const int before = FHost.Count<TfrmMatrix>();
        f->ObjectAction(QStringLiteral("actMatrix"))->trigger();
        if (FHost.Count<TfrmMatrix>() != before + 1)
            return nullptr;
        TfrmMatrix *w = FHost.Windows<TfrmMatrix>().last();
        if (Page >= 0 && w->pagMatrix->currentIndex() != Page)
            w->pagMatrix->setCurrentIndex(Page);
        return w;
    }

    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
};

KV_TEST_MAIN(TestFMatrix)
#include "test_fmatrix.moc"
