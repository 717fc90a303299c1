// Printing: the page recorder, text pagination, the print dialog and the preview, printed to a
// PDF file and read back with the poppler tools.
#include "fpreview.h"
#include "fprint.h"
#include "kvdberror.h"
#include "kvdialogs_testutil.h"
#include "kvprinter.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvtest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace {

// Reads the count from the "Pages:" line of pdfinfo. Without such a line, as for a file that is
// not there, the capture is empty and the result is 0.
int pdfPages(const QString &pdf)
{
    const QString info = KvRunProgram(QStringLiteral("pdfinfo"), {pdf});
    static const QRegularExpression re(QStringLiteral("Pages:\\s+(\\d+)"));
    return re.match(info).captured(1).toInt();
}

// The text of one page (1-based) of a PDF, in reading order.
QString pdfPageText(const QString &pdf, int page)
{
    // First and last page are the same number, so one page comes out, and "-" sends it to standard
    // output. -layout keeps the printed lines apart, which the page number checks need. The KC
    // form folds compatibility characters that a PDF may give back in place of the ordinary ones.
    return KvRunProgram(QStringLiteral("pdftotext"),
               {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page),
                QStringLiteral("-layout"), pdf, QStringLiteral("-")})
        .normalized(QString::NormalizationForm_KC);
}

// Points the shared printer at a PDF file with fixed resolution, paper and orientation, so page
// counts do not depend on the machine. An empty name is allowed and makes the print ask for a
// file.
void printToPdf(const QString &file)
{
    QPrinter *p = PrinterInfo()->Printer();
    p->setOutputFormat(QPrinter::PdfFormat);
    p->setOutputFileName(file);
    p->setResolution(300);
    p->setPageSize(QPageSize(QPageSize::A4));
    p->setPageOrientation(QPageLayout::Portrait);
    // Without device margins, the margins from PrintOption alone decide the printable area.
    p->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    // PrinterInfo() keeps measurements taken from the printer, so they have to be read again after
    // the changes above.
    PrinterInfo()->Refresh();
}

// A record of a source: its lines and the page numbers expected on the pages.
QStringList numberedLines(int count, const QString &prefix)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("%1%2 行目のテキスト SELECT * FROM 社員 WHERE 番号 = %2;").arg(prefix).arg(i, 4, 10, QLatin1Char('0'));
    return lines;
}

} // namespace

// PrintOption, PrinterInfo() and PrintData() are shared by all tests. A print goes through
// BeginPrint, one or more PrintSource calls and EndPrint, which record pages in PrintData();
// PrintPages or the dialog then sends them to the printer.
class TestFPrint : public QObject {
    Q_OBJECT
private:
    // One folder for the whole run, so tests that look at whether a file exists delete it first.
    QTemporaryDir FDir;

private slots:
    // Runs before every test and every data row, because several of them change the options or the
    // printer.
    void init()
    {
        // Back to the defaults first: a dialog closed with OK stores its margins here, and they
        // would change the pages of the next test.
        PrintOption = TkvPrintOption();
        PrintOption.FontName = QStringLiteral("Noto Sans Mono CJK JP");
        PrintOption.FontSize = 10;
        PrintOption.MMLeftMargin = PrintOption.MMRightMargin = 20;
        PrintOption.MMTopMargin = PrintOption.MMBottomMargin = 20;
        // A name is set so that a print which does not choose its own is not held up by the file
        // dialog.
        printToPdf(FDir.path() + QStringLiteral("/unused.pdf"));
    }

    // Walks the recorder through its states. Before BeginDoc nothing can be drawn or ended; while
    // recording, a second BeginDoc and reading pages are refused; after EndDoc pages can be read
    // and a new job may begin.
    void recorderStates()
    {
        TkvPrintdata data;
        QVERIFY_THROWS_EXCEPTION(TkvPrintdataError, data.NewPage());
        QVERIFY_THROWS_EXCEPTION(TkvPrintdataError, data.Canvas());
        QVERIFY_THROWS_EXCEPTION(TkvPrintdataError, data.EndDoc());
        data.BeginDoc();
        // BeginDoc opens the first page itself, so NewPage is needed only from the second page on.
        QCOMPARE(data.PageCount(), 1);
        try {
            data.BeginDoc();
            QFAIL("second BeginDoc accepted");
        } catch (const TkvPrintdataError &e) {
            QCOMPARE(e.text(), QStringLiteral("既に印刷が開始されています。"));
        }
        try {
            // Index 0 exists already, so the refusal comes from the unfinished recording and not
            // from the index.
            data.Pages(0);
            QFAIL("page read while recording");
        } catch (const TkvPrintdataError &e) {
            QCOMPARE(e.text(), QStringLiteral("印刷が完了していません。"));
        }
        QFont f = TkvPrintdata::PrinterFont(QStringLiteral("Noto Sans CJK JP"), 14);
        data.Canvas()->setFont(f);
        data.Canvas()->setPen(Qt::red);
        // The canvas of the new page takes over font and pen, so code that draws across a page
        // break does not have to set them again.
        data.NewPage();
        QCOMPARE(data.Canvas()->font(), f);         // the font of page 2 is page 1's last font
        QCOMPARE(data.Canvas()->pen().color(), QColor(Qt::red));
        data.EndDoc();
        QCOMPARE(data.PageCount(), 2);
        try {
            // Pages counts from 0: with two pages, 0 and 1 are valid and 2 is the first index out
            // of range.
            data.Pages(2);
            QFAIL("index 2 accepted");
        } catch (const TkvPrintdataError &e) {
            QCOMPARE(e.text(), QStringLiteral("リストのインデックスが範囲を超えています (2)"));
        }
        data.BeginDoc(); // pages of the last job go
        QCOMPARE(data.PageCount(), 1);
        data.EndDoc();
    }

    // Conversions and printable sizes at 600 dots per inch, first without device margins, then
    // with 15 mm ones, then turned sideways.
    void printerMetrics()
    {
        QPrinter *p = PrinterInfo()->Printer();
        p->setResolution(600);
        PrinterInfo()->Refresh();
        TkvPrinter *info = PrinterInfo();
        QCOMPARE(info->FDPI, QSize(600, 600));
        // 10 / 25.4 * 600 is 236.2, rounded to 236 dots; 25.4 mm is one inch and gives 600.
        QCOMPARE(info->MMToDPIX(10), 236);
        QCOMPARE(info->MMToDPIY(25.4), 600);
        QCOMPARE(info->GetPrintableWidth(0, 0), info->FPrintableSize.width());
        // The device margins are 0 here, so the asked 10 mm count in full on both sides.
        QCOMPARE(info->GetPrintableWidth(10, 10), info->FPaperSize.width() - 2 * 236);
        QCOMPARE(info->FMaxCopies, 999);
        // device margins larger than the asked ones win
        p->setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        info->Refresh();
        // the page layout keeps margins in points: 15 mm come back within half a millimetre
        QVERIFY2(qAbs(info->FMMLeftMargin - 15) < 0.5, qPrintable(QString::number(info->FMMLeftMargin)));
        // The larger margin wins on each side: the asked 10 mm lose to the device's 15 mm here,
        // while the 20 mm asked for the height below win over them.
        QCOMPARE(info->GetPrintableWidth(10, 10), info->FPaperSize.width() - info->FLeftMargin - info->FRightMargin);
        QCOMPARE(info->GetPrintableHeight(20, 20), info->FPaperSize.height() - 2 * info->MMToDPIY(20));
        // The new orientation shows in the measurements only after Refresh; 1 makes the paper
        // wider than high.
        info->SetOrientation(1);
        info->Refresh();
        QVERIFY(info->FPaperSize.width() > info->FPaperSize.height());
        QCOMPARE(info->Orientation(), 1);
    }

    // A source of one line longer than two pages, then short lines: nothing is lost, the
    // pages are numbered, and the last pages hold the rest.
    void paginationKeepsEverything()
    {
        // 900 pieces of nine characters make one line of 8100 characters without a break. Each
        // piece carries its number, so a gap at a page end can be traced.
        QString longLine;
        for (int i = 0; i < 900; ++i)
            longLine += QStringLiteral("ながい%1ぎょう").arg(i, 3, 10, QLatin1Char('0'));
        QStringList source{longLine};
        source << numberedLines(150, QStringLiteral("L"));
        TfrmPrint::BeginPrint();
        TfrmPrint::PrintSource(QStringLiteral("public.ながいぎょう"), source, true);
        TfrmPrint::EndPrint();
        // Taken from the recording, to be compared with the pages that reach the PDF.
        const int pages = PrintData()->PageCount();
        QVERIFY2(pages >= 4, qPrintable(QString::number(pages)));

        const QString pdf = FDir.path() + QStringLiteral("/long.pdf");
        // Only the file name differs from what init set, so the recorded pages still fit the paper
        // and resolution they were laid out for.
        printToPdf(pdf);
        // The dialog is not shown; PrintPages is called directly and sends what has been recorded.
        TfrmPrint dlg;
        dlg.FTitle = QStringLiteral("long");
        dlg.PrintPages();
        QCOMPARE(pdfPages(pdf), pages);
        QString all;
        for (int page = 1; page <= pages; ++page) {
            const QString text = pdfPageText(pdf, page);
            QVERIFY2(text.contains(QStringLiteral("public.ながいぎょう")), qPrintable(text));
            // the page number stands on the last line of the page
            const QStringList lines = text.trimmed().split(QLatin1Char('\n'));
            QCOMPARE(lines.last().trimmed(), QString::number(page));
            all += text;
        }
        // The long line is broken wherever the paper ends. 200 of its characters at 10 point
        // already take several printed lines, so both sides are squeezed before they are compared.
        const QString squeezed = KvSqueezeText(all);
        QVERIFY(squeezed.contains(KvSqueezeText(longLine.left(200))));
        // every piece of the long line and every short line is somewhere
        for (int i = 0; i < 900; i += 37)
            QVERIFY2(squeezed.contains(QStringLiteral("ながい%1ぎょう").arg(i, 3, 10, QLatin1Char('0'))), qPrintable(QString::number(i)));
        // Starts behind the long line, which the loop above samples at every 37th piece.
        for (const QString &l : source.mid(1))
            QVERIFY2(squeezed.contains(KvSqueezeText(l)), qPrintable(l));
        QVERIFY(squeezed.contains(KvSqueezeText(source.last())));
    }

    // A field's label in the print dialog shows its letter and leads to its field: Alt and the
    // letter move the focus there. No label of the dialog holds a letter without a field.
    void labelLetterMovesTheFocusToItsField_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("field"); // 0 the printer, 1 the copies
        QTest::newRow("プリンタ名") << QStringLiteral("プリンタ名(&N)") << 0;
        QTest::newRow("部数") << QStringLiteral("部数(&C)") << 1;
    }
    void labelLetterMovesTheFocusToItsField()
    {
        QFETCH(QString, label);
        QFETCH(int, field);
        // Shown without ShowWindow, so the test drives it directly and needs no queued handler.
        TfrmPrint dlg;
        dlg.show();
        dlg.activateWindow();
        // Keyboard focus and Alt letters work only in the active window, so the test waits for it.
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        // The order has to match the numbers in the data rows: 0 the printer, 1 the copies.
        const QList<QWidget *> fields{dlg.cmbPrinterName, dlg.txtCopies};
        QWidget *target = fields[field];
        QLabel *found = nullptr;
        static const QRegularExpression letter(QStringLiteral("&([^&])"));
        for (QLabel *l : dlg.findChildren<QLabel *>()) {
            if (l->text() == label)
                found = l;
            QString text = l->text();
            // Two ampersands stand for a literal one. Left in, the "&&B" of "A&&B" would give the
            // letter B although the label has none.
            text.remove(QStringLiteral("&&"));
            if (letter.match(text).hasMatch())
                QVERIFY2(l->buddy(), qPrintable(l->text()));
        }
        QVERIFY(found);
        QCOMPARE(found->buddy(), target);
        // From the other field.
        fields[1 - field]->setFocus();
        // An editable field may give the focus to a widget inside it, so a focused descendant
        // counts too. Starting from the other field, 1 - field, makes sure the key really has to
        // move the focus.
        QTRY_VERIFY(fields[1 - field]->hasFocus() || fields[1 - field]->isAncestorOf(QApplication::focusWidget()));
        // Taken from the label itself: "部数(&C)" gives C.
        const QChar key = letter.match(label).captured(1).at(0);
        QTest::keyClick(QApplication::focusWidget(), key.toLatin1(), Qt::AltModifier);
        QTRY_VERIFY(target->hasFocus() || target->isAncestorOf(QApplication::focusWidget()));
    }

    // The last argument of PrintSource restarts the page number. Each source also begins on a page
    // of its own, so the counts taken after each call mark where the next one starts.
    void pageNumbersOverSources()
    {
        TfrmPrint::BeginPrint();
        TfrmPrint::PrintSource(QStringLiteral("A"), numberedLines(120, QStringLiteral("A")), true);
        // Unlike reading a page, counting pages is allowed while the job is still being recorded.
        const int first = PrintData()->PageCount();
        TfrmPrint::PrintSource(QStringLiteral("B"), numberedLines(120, QStringLiteral("B")), true);
        const int second = PrintData()->PageCount();
        TfrmPrint::PrintSource(QStringLiteral("C"), numberedLines(10, QStringLiteral("C")), false);
        TfrmPrint::EndPrint();
        const int total = PrintData()->PageCount();
        QVERIFY(first >= 2);
        const QString pdf = FDir.path() + QStringLiteral("/numbers.pdf");
        printToPdf(pdf);
        TfrmPrint dlg;
        dlg.PrintPages();
        QCOMPARE(pdfPages(pdf), total);
        QVERIFY(total > second);
        // the first source counts from 1; the second, reset, from 1 again; the third, not reset,
        // shows the page's place in the job
        for (int page = 1; page <= total; ++page) {
            const QString last = pdfPageText(pdf, page).trimmed().split(QLatin1Char('\n')).last().trimmed();
            // With first = 3 and second = 6, page 4 belongs to the second source and shows 4 - 3 =
            // 1, while page 7 belongs to the third and shows 7.
            const int expected = page <= first ? page : page <= second ? page - first : page;
            QCOMPARE(last, QString::number(expected));
        }
    }

    // A source without lines is still a valid print: it gives one page, neither none nor two.
    void emptySourceOnePage()
    {
        TfrmPrint::BeginPrint();
        TfrmPrint::PrintSource(QStringLiteral("empty"), {}, true);
        TfrmPrint::EndPrint();
        QCOMPARE(PrintData()->PageCount(), 1);
    }

    void manyLinesStayLinear()
    {
        // 20000 lines: one layout per line, no re-measuring of the pending text.
        QStringList source = numberedLines(20000, QStringLiteral("X"));
        // The time is only reported, without a limit, since it depends on the machine; the page
        // count is what is checked.
        QElapsedTimer t;
        t.start();
        TfrmPrint::BeginPrint();
        TfrmPrint::PrintSource(QStringLiteral("big"), source, true);
        TfrmPrint::EndPrint();
        QVERIFY(PrintData()->PageCount() > 200);
        qInfo("20000 lines: %d pages in %lld ms", PrintData()->PageCount(), t.elapsed());
    }

    // A from or to of 0 leaves that end of the range open, so "from 2" runs to page 3 and "to 2"
    // starts at page 1. order lists the source page expected on each PDF page: collated copies
    // repeat the whole set, uncollated ones repeat each page.
    void dialogRangesAndCopies_data()
    {
        QTest::addColumn<int>("copies");
        QTest::addColumn<bool>("collate");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QList<int>>("order");
        QTest::newRow("all") << 1 << false << 0 << 0 << QList<int>{1, 2, 3};
        QTest::newRow("from 2") << 1 << false << 2 << 0 << QList<int>{2, 3};
        QTest::newRow("to 2") << 1 << false << 0 << 2 << QList<int>{1, 2};
        QTest::newRow("2 collated") << 2 << true << 0 << 0 << QList<int>{1, 2, 3, 1, 2, 3};
        QTest::newRow("2 uncollated") << 2 << false << 2 << 3 << QList<int>{2, 2, 3, 3};
    }
    void dialogRangesAndCopies()
    {
        QFETCH(int, copies);
        QFETCH(bool, collate);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QList<int>, order);
        const QString pdf = FDir.path() + QStringLiteral("/dialog.pdf");
        // All rows use one file name, so the file of the row before must not pass for this one.
        QFile::remove(pdf);
        printToPdf(pdf);
        // Differs from the 20 set by init, so the check in the dialog shows that it loads the
        // option when it opens.
        PrintOption.MMTopMargin = 15;
        int calls = 0;
        // Registered before ShowWindow, which blocks until the dialog is closed.
        KvOnModal<TfrmPrint>([&](TfrmPrint *dlg) {
            QCOMPARE(dlg->btnTopMargin->value(), 15);
            dlg->txtCopies->setValue(copies);
            dlg->chkCollate->setChecked(collate);
            // With both ends at 0 the range option is left as the dialog opened it, which covers
            // printing everything.
            if (from || to) {
                dlg->rdoRangeSelect->setChecked(true);
                dlg->txtRangeFrom->setValue(from);
                dlg->txtRangeTo->setValue(to);
            }
            dlg->btnBottomMargin->setValue(25);
            dlg->btnOk->click();
        });
        // Records three pages, one for each source. It runs once even for two copies, so copies
        // and ranges are made from the recorded pages and not by recording again.
        TfrmPrint::ShowWindow(QStringLiteral("三頁"), [&] {
            ++calls;
            TfrmPrint::BeginPrint();
            for (int p = 1; p <= 3; ++p)
                TfrmPrint::PrintSource(QStringLiteral("頁%1").arg(p), {QStringLiteral("本文 %1").arg(p)}, false);
            TfrmPrint::EndPrint();
        });
        QCOMPARE(calls, 1);
        // State is back at 0 once ShowWindow returns, whatever it was while printing.
        QCOMPARE(TfrmPrint::State(), 0);
        QCOMPARE(PrintOption.MMBottomMargin, 25); // stored on OK
        QCOMPARE(pdfPages(pdf), order.size());
        // For "2 uncollated" the four PDF pages have to read 2, 2, 3, 3.
        for (int i = 0; i < order.size(); ++i)
            QVERIFY2(pdfPageText(pdf, i + 1).contains(QStringLiteral("本文 %1").arg(order[i])), qPrintable(QString::number(i)));
    }

    // The procedure runs only after the dialog is confirmed, so Cancel leaves it uncalled and no
    // file is made.
    void dialogCancelPrintsNothing()
    {
        const QString pdf = FDir.path() + QStringLiteral("/cancel.pdf");
        QFile::remove(pdf);
        printToPdf(pdf);
        bool called = false;
        KvOnModal<TfrmPrint>([](TfrmPrint *dlg) { dlg->btnCancel->click(); });
        TfrmPrint::ShowWindow(QStringLiteral("x"), [&] { called = true; });
        QVERIFY(!called);
        QVERIFY(!QFile::exists(pdf));
    }

    // Preview, zoom, then "印刷(&P)": the dialog comes back before anything prints.
    void previewThenPrint()
    {
        const QString pdf = FDir.path() + QStringLiteral("/preview.pdf");
        QFile::remove(pdf);
        printToPdf(pdf);
        QList<double> ups, downs;
        // Starts as true, so the check at the end fails if the second dialog does not appear.
        bool pdfExistedAtSecondDialog = true;
        int calls = 0;
        // Three windows follow one another. The handler for the next one is registered just before
        // the click that opens it, because that click does not return until the new window is
        // closed.
        KvOnModal<TfrmPrint>([&](TfrmPrint *dlg) {
            KvOnModal<TfrmPreview>([&](TfrmPreview *pv) {
                // The preview counts pages from 1, unlike Pages of the recorder. On the first page
                // only the way forward is open.
                QCOMPARE(pv->FPage, 1);
                QVERIFY(!pv->actPrev->isEnabled());
                QVERIFY(pv->actNext->isEnabled());
                const QSize size1 = pv->RenderedImage().size();
                // The action turns itself off at the last step, which ends the loop; the rates on
                // the way are kept for the check at the end.
                while (pv->actZoomUp->isEnabled()) {
                    pv->actZoomUp->trigger();
                    ups << pv->FRate;
                }
                // At rate 2.0 the image is about twice as wide as at the start; 1.9 leaves room
                // for parts that do not grow in step.
                QVERIFY(pv->RenderedImage().width() > size1.width() * 1.9);
                while (pv->actZoomDown->isEnabled()) {
                    pv->actZoomDown->trigger();
                    downs << pv->FRate;
                }
                // 90 lines fill two pages, so one step reaches the last page and the way forward
                // closes.
                pv->actNext->trigger();
                QCOMPARE(pv->FPage, 2);
                QVERIFY(!pv->actNext->isEnabled());
                // at full size the sheet is white around the page and the text left ink on it
                pv->actZoomUp->trigger();
                // The zoom stood at its lowest rate, 0.5, so two steps of 0.25 bring it to 1.0.
                pv->actZoomUp->trigger();
                QCOMPARE(pv->FRate, 1.0);
                const QImage img = pv->RenderedImage();
                QCOMPARE(img.pixelColor(img.width() / 2, 30).rgb(), QColor(Qt::white).rgb());
                // Counts pixels darker than mid grey. A blank page has none, and 200 is far more
                // than a few stray dots would give.
                int ink = 0;
                for (int y = 0; y < img.height(); ++y)
                    for (int x = 0; x < img.width(); ++x)
                        if (qGray(img.pixel(x, y)) < 128)
                            ++ink;
                QVERIFY2(ink > 200, qPrintable(QString::number(ink)));
                QDir().mkpath(QCoreApplication::applicationDirPath() + QStringLiteral("/print_sample"));
                img.save(QCoreApplication::applicationDirPath() + QStringLiteral("/print_sample/preview.png"));
                // Registered before actPrint, which opens the print dialog again. Its handler
                // looks for the file before it presses OK.
                KvOnModal<TfrmPrint>([&](TfrmPrint *again) {
                    pdfExistedAtSecondDialog = QFile::exists(pdf);
                    again->btnOk->click();
                });
                pv->actPrint->trigger();
            });
            dlg->btnPreview->click();
        });
        TfrmPrint::ShowWindow(QStringLiteral("preview"), [&] {
            ++calls;
            TfrmPrint::BeginPrint();
            TfrmPrint::PrintSource(QStringLiteral("p"), numberedLines(90, QStringLiteral("P")), true);
            TfrmPrint::EndPrint();
        });
        QCOMPARE(ups, (QList<double>{1.25, 1.5, 1.75, 2.0}));
        QCOMPARE(downs, (QList<double>{1.75, 1.5, 1.25, 1.0, 0.75, 0.5}));
        QVERIFY(!pdfExistedAtSecondDialog);
        // The procedure runs once for the preview and once more for the print, so it has to give
        // the same pages when repeated.
        QCOMPARE(calls, 2);
        QCOMPARE(pdfPages(pdf), 2);
    }

    // More copies than the printer takes bring a message and leave the dialog open, so the number
    // can be corrected.
    void tooManyCopiesStays()
    {
        printToPdf(FDir.path() + QStringLiteral("/copies.pdf"));
        // Collects the texts of message boxes and answers them while it exists, so it has to be in
        // place before the dialog opens.
        KvDialogAnswers shown;
        KvOnModal<TfrmPrint>([&](TfrmPrint *dlg) {
            PrinterInfo()->FMaxCopies = 3;
            // A spin box cuts a value down to its range, so the range is widened to let 5 get past
            // the limit of 3 and reach the check behind OK.
            dlg->txtCopies->setRange(1, 999);
            dlg->txtCopies->setValue(5);
            dlg->btnOk->click();
            QVERIFY(dlg->isVisible());
            // OK did not close the dialog, so it has to be cancelled or ShowWindow would not
            // return.
            dlg->btnCancel->click();
        });
        TfrmPrint::ShowWindow(QStringLiteral("x"), [] {});
        QCOMPARE(shown.texts.count(QStringLiteral("印刷部数の値を小さくして下さい。")), 1);
        // The limit was changed in the shared printer data, which is read again here.
        PrinterInfo()->Refresh();
    }

    // The PDF entry without a file name asks for one; the pages go to the file chosen.
    void pdfAsksForTheFileName()
    {
        const QString pdf = FDir.path() + QStringLiteral("/chosen.pdf");
        QFile::remove(pdf);
        // The empty name makes OK ask for a file.
        printToPdf(QString());
        bool asked = false;
        KvOnModal<TfrmPrint>([&](TfrmPrint *dlg) {
            // Registered inside the print dialog's handler, since the file dialog opens during the
            // click on OK.
            KvOnModal<QFileDialog>([&](QFileDialog *files) {
                asked = true;
                KvAcceptFileDialog(files, pdf);
            });
            dlg->btnOk->click();
        });
        TfrmPrint::ShowWindow(QStringLiteral("x"), [] {
            TfrmPrint::BeginPrint();
            TfrmPrint::PrintSource(QStringLiteral("頁"), {QStringLiteral("本文")}, false);
            TfrmPrint::EndPrint();
        });
        QVERIFY(asked);
        QCOMPARE(pdfPages(pdf), 1);
        // The file was this print's: the next print asks for its own.
        QCOMPARE(PrinterInfo()->Printer()->outputFileName(), QString());
    }

    // Every print to PDF asks for its file, in the folder of the last one; a file that is there
    // already is written over only after a question, and No chooses again.
    void everyPdfPrintAsksForItsFile()
    {
        const QString folder = FDir.path() + QStringLiteral("/pdfs");
        QVERIFY(QDir().mkpath(folder));
        const QString one = folder + QStringLiteral("/one.pdf"), two = folder + QStringLiteral("/two.pdf"),
                      three = folder + QStringLiteral("/three.pdf");
        for (const QString &f : {one, two, three})
            QFile::remove(f);
        printToPdf(QString());
        int dialogs = 0;
        QStringList offered; // the folder each file dialog opened in
        // Makes the handler for one file dialog. File is copied into it because the handler runs
        // after this call has ended; the counters are held by reference and add up over all
        // prints.
        auto answerWith = [&](const QString &File) {
            return [&, File](QFileDialog *files) {
                ++dialogs;
                // Noted before a file is chosen, so it is the folder the dialog itself opened in.
                offered << files->directory().absolutePath();
                KvAcceptFileDialog(files, File);
            };
        };
        // One complete print: the print dialog, its file dialog answered by Answer, then a single
        // page holding Text, which later tells the prints apart.
        auto print = [&](const QString &Text, const std::function<void(QFileDialog *)> &Answer) {
            KvOnModal<TfrmPrint>([&, Answer](TfrmPrint *dlg) {
                KvOnModal<QFileDialog>(Answer);
                dlg->btnOk->click();
            });
            TfrmPrint::ShowWindow(QStringLiteral("x"), [Text] {
                TfrmPrint::BeginPrint();
                TfrmPrint::PrintSource(QStringLiteral("頁"), {Text}, false);
                TfrmPrint::EndPrint();
            });
        };
        // Any question is answered No for now. The first two prints write new files, so none is
        // expected.
        KvDialogAnswers answers(IDNO);
        print(QStringLiteral("一回目"), answerWith(one));
        print(QStringLiteral("二回目"), answerWith(two));
        QCOMPARE(dialogs, 2);
        // The first entry is not checked, as nothing has been printed to this folder before it.
        // value gives an empty string if the second dialog did not open, so the check fails
        // without a crash.
        QCOMPARE(offered.value(1), folder);
        QVERIFY(KvSqueezeText(pdfPageText(one, 1)).contains(KvSqueezeText(QStringLiteral("一回目"))));
        QVERIFY(KvSqueezeText(pdfPageText(two, 1)).contains(KvSqueezeText(QStringLiteral("二回目"))));
        QCOMPARE(answers.texts, QStringList());

        // one.pdf again: No keeps it and asks for another file, in the same folder.
        print(QStringLiteral("三回目"), [&](QFileDialog *files) {
            // Counts itself but adds no folder to offered. The handler for the second file dialog
            // is registered before one.pdf is accepted, because the No answer opens that dialog at
            // once.
            ++dialogs;
            KvOnModal<QFileDialog>(answerWith(three));
            KvAcceptFileDialog(files, one);
        });
        // Two dialogs from the first prints, plus the one that named one.pdf and the one after No.
        QCOMPARE(dialogs, 4);
        QCOMPARE(answers.texts, QStringList{one + QStringLiteral(" はすでに存在します。\r\n上書きしますか？")});
        // Index 2 is the dialog after No, since the one before it was not recorded.
        QCOMPARE(offered.value(2), folder);
        QVERIFY(KvSqueezeText(pdfPageText(one, 1)).contains(KvSqueezeText(QStringLiteral("一回目"))));
        QVERIFY(KvSqueezeText(pdfPageText(three, 1)).contains(KvSqueezeText(QStringLiteral("三回目"))));

        // Yes writes over it.
        answers.clear();
        // From here on the question is answered Yes.
        answers.answer = IDYES;
        print(QStringLiteral("四回目"), answerWith(one));
        QCOMPARE(answers.texts.size(), 1);
        QVERIFY(KvSqueezeText(pdfPageText(one, 1)).contains(KvSqueezeText(QStringLiteral("四回目"))));
        // One page means that the old file was replaced and not added to.
        QCOMPARE(pdfPages(one), 1);
    }

    // A print that cannot go on ends with a message (or, cancelled, quietly); no exception
    // leaves the command.
    void failureIsSaid_data()
    {
        // An empty file stands for a cancelled file dialog, a path starting with a slash is used
        // as it is, and a bare name goes into the test's folder. An empty message means that
        // nothing may be said.
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("procedureFails");
        QTest::addColumn<QString>("message");
        QTest::newRow("file name cancelled") << QString() << false << QString();
        QTest::newRow("file not writable") << QStringLiteral("/no/such/folder/x.pdf") << false << QStringLiteral("印刷を開始できません。");
        QTest::newRow("procedure fails") << QStringLiteral("failed.pdf") << true << QStringLiteral("接続が切れました");
    }
    void failureIsSaid()
    {
        QFETCH(QString, file);
        QFETCH(bool, procedureFails);
        QFETCH(QString, message);
        const QString pdf = file.isEmpty() || file.startsWith(QLatin1Char('/')) ? file : FDir.path() + QLatin1Char('/') + file;
        if (!pdf.isEmpty())
            QFile::remove(pdf);
        printToPdf(pdf);
        KvDialogAnswers shown;
        // Without a name, OK opens the file dialog, so its handler is there to refuse it. In the
        // other rows no file dialog is expected.
        KvOnModal<TfrmPrint>([&](TfrmPrint *dlg) {
            if (pdf.isEmpty())
                KvOnModal<QFileDialog>([](QFileDialog *files) { files->reject(); });
            dlg->btnOk->click();
        });
        bool threw = false;
        try {
            // The exception comes before BeginPrint, so the failure strikes with nothing recorded;
            // its own text is what the user has to see.
            TfrmPrint::ShowWindow(QStringLiteral("x"), [&] {
                if (procedureFails)
                    throw EkvDBError(QStringLiteral("接続が切れました"));
                TfrmPrint::BeginPrint();
                TfrmPrint::PrintSource(QStringLiteral("頁"), {QStringLiteral("本文")}, false);
                TfrmPrint::EndPrint();
            });
        } catch (...) {
            threw = true;
        }
        QVERIFY(!threw);
        // A failed or cancelled print has to return to 0 just like a finished one.
        QCOMPARE(TfrmPrint::State(), 0);
        QCOMPARE(shown.texts, message.isEmpty() ? QStringList() : QStringList{message});
        // A print that failed leaves no file behind, not even an empty one.
        if (!pdf.isEmpty())
            QVERIFY(!QFile::exists(pdf));
    }

    // Left in the build folder for a look: a Japanese text over several pages, as PNG pages.
    void samplePages()
    {
        // Beside the test program and not in the temporary folder, so the pages are still there
        // after the run.
        const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/print_sample");
        QDir().mkpath(dir);
        const QString pdf = dir + QStringLiteral("/sample.pdf");
        printToPdf(pdf);
        QStringList source;
        // Tabs are part of the sample, as they occur in indented SQL text.
        source << QStringLiteral("CREATE TABLE public.社員 (") << QStringLiteral("\t番号\tinteger NOT NULL,")
               << QStringLiteral("\t氏名\tvarchar(40),") << QStringLiteral(");");
        QString longLine = QStringLiteral("COMMENT ON TABLE public.社員 IS '");
        // Pieces are numbered without padding; the 、 behind the number keeps piece 5 from being
        // found inside piece 50.
        for (int i = 0; i < 400; ++i)
            longLine += QStringLiteral("とてもながいコメント%1、").arg(i);
        source << longLine + QStringLiteral("';") << numberedLines(60, QStringLiteral("末尾"));
        TfrmPrint::BeginPrint();
        TfrmPrint::PrintSource(QStringLiteral("public.社員"), source, true);
        TfrmPrint::EndPrint();
        TfrmPrint dlg;
        dlg.PrintPages();
        QVERIFY(pdfPages(pdf) >= 3);
        // At 50 dots per inch the pages are small pictures, enough for a look.
        const QString out = KvRunProgram(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("50"), pdf,
                                                           dir + QStringLiteral("/page")});
        // KvRunProgram reports a program that failed as text starting with "<failed", so the
        // result has to be checked by its beginning.
        QVERIFY2(!out.startsWith(QStringLiteral("<failed")), qPrintable(out));
        // pdftoppm pads page numbers to the width of the last one, so this name holds for a sample
        // of fewer than ten pages.
        QVERIFY(QFile::exists(dir + QStringLiteral("/page-1.png")));
        const QString all = KvSqueezeText(KvRunProgram(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}));
        // Every 50th piece from 0 to 350, eight samples spread over the pages that the long line
        // covers.
        for (int i = 0; i < 400; i += 50)
            QVERIFY(all.contains(QStringLiteral("とてもながいコメント%1、").arg(i)));
        // The last source line comes after the long one, so finding it shows that printing went on
        // to the end.
        QVERIFY(all.contains(KvSqueezeText(source.last())));
    }
};

KV_TEST_MAIN(TestFPrint)
#include "test_fprint.moc"
