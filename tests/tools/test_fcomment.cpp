// The comment check against the server: the comment lines of the selected programs from their
// DDL, a block comment left open by one program not colouring the next, a program without DDL
// reported as such, the source window opened at the listed line, the outputs.
#include "fcomment.h"
#include "fcomment_scan.h"
#include "fmain.h"
#include "fobject.h"
#include "fsource.h"
#include "kvcommands.h"
#include "kvcomctrls.h"
#include "kvdialogs_testutil.h"
#include "kvshot_testutil.h"
#include "kvmemo.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"
#include "kvwait.h"
#include "kvxlsx.h"

#include <QClipboard>
#include <QFileDialog>
#include <QTableWidget>
#include <QTimer>

class TestFComment : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        KvSubInitialize();
        KvRegisterCommentWindow();
        KvRegisterSourceWindow();
        FDb = std::make_unique<KvTestDatabase>(QStringLiteral("fcomment"));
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
    }
    void cleanup() { FHost.Stop(); }

    // The programs in list order; tables are left out. The unclosed block comment of the first
    // program runs to its end only; the lines and their coloured parts.
    void listsCommentLines()
    {
        TfrmComment *w = open({"c_a_unclosed", "c_block", "c_line", "c_none", "t1"});
        QVERIFY(w);
        QCOMPARE(w->Programs().size(), 4);
        QCOMPARE(w->windowTitle(), QStringLiteral("コメントチェック - ") + KvConnectionKey(FHost.Form->dbsMain));
        const QMap<QString, QStringList> lines = byProgram(w);
        // c_block: its three comment lines, not the literals holding "--" and "/*".
        QCOMPARE(lines.value(QStringLiteral("c_block")),
                 (QStringList{QStringLiteral("  /* first"), QStringLiteral("     日本語\ttab"), QStringLiteral("  last */")}));
        QCOMPARE(lines.value(QStringLiteral("c_line")), QStringList{QStringLiteral("  x := n + 1; -- add one")});
        QCOMPARE(lines.value(QStringLiteral("c_none")), QStringList{QStringLiteral("（コメントはありません）")});
        QVERIFY(lines.value(QStringLiteral("c_a_unclosed")).constFirst().contains(QStringLiteral("/* never closed")));

        // The row of the line comment: its line in the DDL, the code and the comment parts.
        const int r = rowOf(w, QStringLiteral("  x := n + 1; -- add one"));
        const QStringList ddl = ddlLines(QStringLiteral("c_line"), w->Programs()[2].nOid);
        const int line = w->grdComment->item(r, 4)->text().toInt();
        QCOMPARE(ddl.value(line - 1), QStringLiteral("  x := n + 1; -- add one"));
        QCOMPARE(w->grdComment->item(r, 3)->text(), QStringLiteral("int4"));
        QCOMPARE(KvCommentSpans(w->grdComment->item(r, 5)->text(), w->grdComment->item(r, 5)->data(TfrmComment::StateRole).toInt(), 8),
                 (QList<TkvCommentSpan>{{QStringLiteral("  x := n + 1; "), false}, {QStringLiteral("-- add one"), true}}));
        // The middle line of the block starts inside it: wholly green.
        const int mid = rowOf(w, QStringLiteral("     日本語\ttab"));
        QCOMPARE(w->grdComment->item(mid, 5)->data(TfrmComment::StateRole).toInt(), int(csBlock));
        // The first row of a program names it; the following ones do not.
        const int first = rowOf(w, QStringLiteral("  /* first"));
        QCOMPARE(w->grdComment->item(first, 1)->text(), QStringLiteral("c_block"));
        QCOMPARE(w->grdComment->item(first, 2)->text(), QStringLiteral("FUNCTION"));
        QVERIFY(w->grdComment->item(mid, 1)->text().isEmpty());
    }

    // Escape pressed while the programs are read: the rows of the programs read so far stay and
    // the status bar says the reading was stopped and how far it got; a reading that ran to its
    // end leaves the connection's count there.
    void escapeSaysHowFar_data()
    {
        QTest::addColumn<int>("stopAfter"); // programs read when Escape comes; 0: no Escape
        QTest::addColumn<QStringList>("programs");
        QTest::addColumn<QString>("status");
        QTest::newRow("after the first") << 1 << QStringList{"c_block"}
                                         << QStringLiteral("[ESC]キーで中断しました。3 個中 1 個のプログラムのコメントだけを表示しています。");
        QTest::newRow("after the second") << 2 << QStringList{"c_block", "c_line"}
                                          << QStringLiteral("[ESC]キーで中断しました。3 個中 2 個のプログラムのコメントだけを表示しています。");
        QTest::newRow("before any") << -1 << QStringList()
                                    << QStringLiteral("[ESC]キーで中断しました。3 個中 0 個のプログラムのコメントだけを表示しています。");
        QTest::newRow("no Escape") << 0 << QStringList{"c_block", "c_line", "c_none"} << QString();
    }
    void escapeSaysHowFar()
    {
        QFETCH(int, stopAfter);
        QFETCH(QStringList, programs);
        QFETCH(QString, status);
        TfrmMain *m = FHost.Main.get();
        // Escape is pressed once the status bar shows the count of the program being read.
        QTimer poll;
        poll.setInterval(0);
        bool pressed = false;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            const QString text = m->StatusText();
            if (!pressed && stopAfter != 0
                && (stopAfter < 0 || text.startsWith(QString::number(stopAfter) + QStringLiteral(" / 3")))) {
                pressed = true;
                KvEscapePoll::SimulateEscape();
            }
        });
        poll.start();
        TfrmComment *w = open({"c_block", "c_line", "c_none"});
        poll.stop();
        QVERIFY(w);
        QCOMPARE(byProgram(w).keys(), programs);
        QCOMPARE(m->StatusText(), status.isEmpty() ? FHost.Form->ObjectCountText() : status);
    }

    // Tables and views only: the command is there, the window lists no program and keeps its
    // one empty row, also after a reload.
    void noPrograms()
    {
        TfrmObject *f = FHost.Form;
        f->lstObject->clearSelection();
        KvListRow(f->lstObject, QStringLiteral("t1"))->setSelected(true);
        KvListRow(f->lstObject, QStringLiteral("v1"))->setSelected(true);
        f->mnuObjectClick();
        QVERIFY(f->ObjectAction(QStringLiteral("actComment"))->isEnabled());
        f->ObjectAction(QStringLiteral("actComment"))->trigger();
        QCOMPARE(FHost.Count<TfrmComment>(), 1);
        TfrmComment *w = FHost.Windows<TfrmComment>().last();
        QVERIFY(w->Programs().isEmpty());
        w->actRefresh->trigger();
        QCOMPARE(w->grdComment->rowCount(), 1);
        QVERIFY(!w->grdComment->item(0, 5) || w->grdComment->item(0, 5)->text().isEmpty());
    }

    // A program whose DDL cannot be written (dropped meanwhile) says so.
    void missingDDLReported()
    {
        QVERIFY(FDb->exec(QStringLiteral("CREATE FUNCTION mx.c_gone() RETURNS int4 LANGUAGE sql AS 'SELECT 2 -- x'")).isEmpty());
        FHost.Form->ShowObject(false);
        TfrmComment *w = open({"c_gone", "c_line"});
        QVERIFY(w);
        const QStringList before = byProgram(w).value(QStringLiteral("c_gone"));
        QCOMPARE(before.size(), 1);
        QVERIFY2(before[0].contains(QStringLiteral("-- x")), qPrintable(before[0]));
        QVERIFY(FDb->exec(QStringLiteral("DROP FUNCTION mx.c_gone()")).isEmpty());
        w->actRefresh->trigger();
        const QStringList gone = byProgram(w).value(QStringLiteral("c_gone"));
        QCOMPARE(gone.size(), 1);
        QVERIFY2(gone[0].startsWith(QStringLiteral("（DDLを作成できませんでした）")), qPrintable(gone[0]));
        QVERIFY(w->grdComment->item(rowOf(w, gone[0]), 5)->data(TfrmComment::MessageRole).toBool());
        QCOMPARE(byProgram(w).value(QStringLiteral("c_line")).size(), 1);
    }

    // A double click opens the source window at the line; a second time finds it open.
    void opensSourceAtLine()
    {
        TfrmComment *w = open({"c_block"});
        QVERIFY(w);
        const int r = rowOf(w, QStringLiteral("  last */"));
        const int line = w->grdComment->item(r, 4)->text().toInt();
        w->grdComment->setCurrentCell(r, 5);
        QWidget *src = w->mnuSourceClick();
        QVERIFY(src);
        auto *memo = src->findChild<TkvMemo *>(QStringLiteral("txtSource"));
        QVERIFY(memo);
        int caretLine = -1, index = -1;
        memo->getCursorPosition(&caretLine, &index);
        QCOMPARE(caretLine, line - 1);
        QCOMPARE(memo->text(line - 1).trimmed(), QStringLiteral("last */"));
        // The first line of the block, from the window already open.
        const int r2 = rowOf(w, QStringLiteral("  /* first"));
        w->grdComment->setCurrentCell(r2, 5);
        const int windows = FHost.Frames();
        emit w->grdComment->cellDoubleClicked(r2, 5);
        QCOMPARE(FHost.Frames(), windows);
        memo->getCursorPosition(&caretLine, &index);
        QCOMPARE(caretLine, w->grdComment->item(r2, 4)->text().toInt() - 1);
    }

    // The clipboard starts each line with the object id, without the title; the spreadsheet
    // leaves the id out and has the title row.
    void outputs()
    {
        TfrmComment *w = open({"c_line", "c_none"});
        QVERIFY(w);
        Option.PasteDialog = false;
        KvDialogAnswers ans;
        w->actCopy->trigger();
        const QString oid = QString::number(w->Programs()[0].nOid);
        QCOMPARE(QApplication::clipboard()->text(),
                 oid + QStringLiteral("\tc_line\tFUNCTION\tint4\t") + w->grdComment->item(0, 4)->text()
                     + QStringLiteral("\t  x := n + 1; -- add one\r\n") + QString::number(w->Programs()[1].nOid)
                     + QStringLiteral("\tc_none\tFUNCTION\t\t-\t（コメントはありません）\r\n"));

        QTemporaryDir dir;
        Option.ExcelDir = dir.path();
        const QString file = dir.filePath(QStringLiteral("comments.xlsx"));
        QString proposed;
        KvOnModal<QFileDialog>([&](QFileDialog *d) {
            proposed = d->selectedFiles().value(0);
            KvAcceptFileDialog(d, file);
        });
        w->actExcel->trigger();
        QCOMPARE(QFileInfo(proposed).fileName().toUpper(), QStringLiteral("COMMENT.XLSX"));
        QCOMPARE(ans.last(), QStringLiteral("ファイルに出力しました。"));
        auto book = TkvXlsxBook::OpenTemplate(file);
        QCOMPARE(book->Cell(0, 1, 1).toString(), QStringLiteral("プログラム名"));
        QCOMPARE(book->Cell(0, 1, 5).toString(), QStringLiteral("コメント"));
        QCOMPARE(book->Cell(0, 2, 1).toString(), QStringLiteral("c_line"));
        QCOMPARE(book->Cell(0, 2, 5).toString(), QStringLiteral("  x := n + 1; -- add one"));
        QCOMPARE(book->Cell(0, 3, 5).toString(), QStringLiteral("（コメントはありません）"));
        QVERIFY(book->Cell(0, 4, 1).isNull());
    }

    void screenshot()
    {
        const KvShotDir shots; // KV_SHOT_DIR when given, else a folder of the test's own
        TfrmComment *w = open({"c_a_unclosed", "c_block", "c_line", "c_none"});
        QVERIFY(w);
        FHost.Main->mdiArea->subWindowList().last()->resize(1000, 520);
        // grab() paints at once; the layouts the resize posted settle first.
        QCoreApplication::processEvents();
        KvSaveShot(w, shots.file(QStringLiteral("comment.png")));
    }

private:
    TfrmComment *open(const QStringList &Names)
    {
        TfrmObject *f = FHost.Form;
        f->lstObject->clearSelection();
        for (const QString &n : Names)
            if (QTreeWidgetItem *item = KvListRow(f->lstObject, n))
                item->setSelected(true);
        const int before = FHost.Count<TfrmComment>();
        KvRunWindowCommand(QStringLiteral("actComment"), f);
        if (FHost.Count<TfrmComment>() != before + 1)
            return nullptr;
        return FHost.Windows<TfrmComment>().last();
    }
    // The listed texts per program.
    static QMap<QString, QStringList> byProgram(TfrmComment *W)
    {
        QMap<QString, QStringList> m;
        for (int r = 0; r < W->grdComment->rowCount(); ++r)
            m[W->grdComment->item(r, 1)->data(TfrmComment::NameRole).toString()] << W->grdComment->item(r, 5)->text();
        return m;
    }
    static int rowOf(TfrmComment *W, const QString &Text)
    {
        for (int r = 0; r < W->grdComment->rowCount(); ++r)
            if (W->grdComment->item(r, 5)->text() == Text)
                return r;
        return -1;
    }
    QStringList ddlLines(const QString &Name, quint32 Oid)
    {
        return FHost.Form->ObjectScript(52, QStringLiteral("mx"), Name, QString(), QString(), Oid, QString())
            .join(u'\n')
            .split(u'\n');
    }

    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
};

KV_TEST_MAIN(TestFComment)
#include "test_fcomment.moc"
