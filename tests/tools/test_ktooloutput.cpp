// The tool windows' shared output: the save dialog of a tool's workbook, saving it with the new
// spreadsheet folder, the rows written into cells, and the clipboard text with its question.
#include "ktooloutput.h"
#include "kvdialogs_testutil.h"
#include "kvsub_options.h"
#include "kvtest.h"
#include "kvxlsx.h"

#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QtTest>

using Rows = TkvToolRows;
// QTest's data tables hold their values as QVariant, so the row list must be a declared metatype,
// at namespace scope and ahead of the addColumn and QFETCH calls that use it.
Q_DECLARE_METATYPE(TkvToolRows)

class TestKToolOutput : public QObject {
    Q_OBJECT
private slots:
    // QTest runs this before each test function and again before each data row, so the global
    // Option values changed by one case don't leak into the next. ExcelDir is not reset here; the
    // tests that depend on it set it themselves.
    void init()
    {
        Option.PasteDialog = false;
        Option.PasteColumn = 0;
        Option.ExcelExt.clear();
    }

    void clipboardText_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("expected");
        // The last row ends in CR LF as well, so two rows give two line ends.
        QTest::newRow("tab, CR LF lines") << Rows{{"a", "b"}, {"c", "d"}} << "\t" << "a\tb\r\nc\td\r\n";
        // Quotes are neither added nor doubled, so a comma inside a value looks like a separator:
        // these two values read as three fields.
        QTest::newRow("comma: values unquoted") << Rows{{"x,y", "\"q\""}} << "," << "x,y,\"q\"\r\n";
        // A CR LF pair becomes one blank, not two; a lone LF or a lone CR also becomes one.
        QTest::newRow("line breaks blanked") << Rows{{"a\r\nb", "c\nd", "e\rf"}} << "\t" << "a b\tc d\te f\r\n";
        // Three values always give two separators, which keeps the columns aligned when the outer
        // ones are empty.
        QTest::newRow("empty values kept") << Rows{{"", "b", ""}} << "," << ",b,\r\n";
        QTest::newRow("no rows") << Rows{} << "," << "";
    }
    void clipboardText()
    {
        QFETCH(Rows, rows);
        QFETCH(QString, separator);
        QFETCH(QString, expected);
        // The column holds a string but the function takes one character, so a new data row needs
        // a non-empty separator.
        QCOMPARE(KvToolClipboardText(rows, separator.at(0)), expected);
    }

    // The question, its box's first state from PasteColumn and the choice written back.
    void copyAsks_data()
    {
        QTest::addColumn<int>("pasteColumn");
        QTest::addColumn<bool>("tick");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<int>("storedColumn");
        QTest::newRow("tab kept") << 0 << false << int(IDYES) << "1\t2\r\n" << 0;
        QTest::newRow("comma chosen") << 0 << true << int(IDYES) << "1,2\r\n" << 1;
        // The box starts ticked and is unticked before the answer No. The stored column must still
        // be 1, so a declined question discards the changed box too.
        QTest::newRow("no: nothing copied") << 1 << false << int(IDNO) << "before" << 1;
    }
    void copyAsks()
    {
        QFETCH(int, pasteColumn);
        QFETCH(bool, tick);
        QFETCH(int, answer);
        QFETCH(QString, clipboard);
        QFETCH(int, storedColumn);
        Option.PasteDialog = true;
        Option.PasteColumn = pasteColumn;
        // Known text goes in first, so the No case can show that the clipboard was left untouched.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        KvDialogAnswers ans(answer);
        ans.edit = [&](TkvDialogRequest &r) {
            // The hook may also see a request without boxes, where index 0 would be out of range.
            if (!r.Checked.isEmpty())
                r.Checked[0] = tick;
        };
        const bool copied = KvToolCopyRows(Rows{{"1", "2"}});
        QCOMPARE(copied, answer == IDYES);
        QVERIFY(!ans.requests.isEmpty());
        QCOMPARE(ans.requests[0].Text, QStringLiteral("結果をクリップボードにコピーしますか？"));
        QCOMPARE(ans.requests[0].Options, QStringList{QStringLiteral("カンマ区切りにする(非チェック時はタブ区切り)")});
        // This is the box as first shown, before the hook changes it: in the comma row it is
        // expected unticked although tick is true.
        QCOMPARE(ans.requests[0].Checked.value(0), pasteColumn == 1);
        QCOMPARE(QApplication::clipboard()->text(), clipboard);
        QCOMPARE(Option.PasteColumn, storedColumn);
        // After Yes the final message follows the question; after No the question must be the only
        // request.
        if (copied)
            QCOMPARE(ans.last(), QStringLiteral("クリップボードに出力しました。"));
        else
            QCOMPARE(ans.requests.size(), 1);
    }

    void copyWithoutQuestion()
    {
        Option.PasteColumn = 1;
        KvDialogAnswers ans;
        QVERIFY(KvToolCopyRows(Rows{{"a", "b"}}));
        // Comparing the whole list also proves that no question came before the final message when
        // PasteDialog is off.
        QCOMPARE(ans.texts, QStringList{QStringLiteral("クリップボードに出力しました。")});
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("a,b\r\n"));
    }

    // The proposed name is numbered past an existing file, the filter offers all files, an
    // existing file is asked about, and cancelling gives no file.
    void saveDialog()
    {
        QTemporaryDir dir;
        Option.ExcelDir = dir.path();
        // An empty file is enough to occupy the name, which moves the proposal on to
        // MATRIX01.xlsx.
        QFile taken(dir.filePath(QStringLiteral("MATRIX.xlsx")));
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.close();
        QString proposed;
        QStringList filters;
        bool confirms = false;
        // The handler has to be in place before the call below, because the modal dialog blocks
        // until it is closed. It only collects values, which are compared once the call has
        // returned.
        KvOnModal<QFileDialog>([&](QFileDialog *d) {
            proposed = d->selectedFiles().value(0);
            filters = d->nameFilters();
            // The Qt option is a negative one, so confirmation is on when it is not set.
            confirms = !d->testOption(QFileDialog::DontConfirmOverwrite);
            d->reject();
        });
        QCOMPARE(KvToolAskSpreadsheetFile(nullptr, QStringLiteral("MATRIX")), QString());
        QCOMPARE(QFileInfo(proposed).fileName(), QStringLiteral("MATRIX01.xlsx"));
        QCOMPARE(QFileInfo(proposed).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
        QVERIFY2(filters.join(u'|').contains(QStringLiteral("すべてのファイル(*.*)")), qPrintable(filters.join(u'|')));
        QVERIFY(filters.constFirst().contains(QStringLiteral("*.xlsx")));
        QVERIFY(confirms);

        // The name is given without a suffix and lies outside ExcelDir itself; the result must
        // keep that folder and gain .xlsx.
        const QString chosen = dir.filePath(QStringLiteral("sub/out"));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("sub")));
        KvOnModal<QFileDialog>([&](QFileDialog *d) { KvAcceptFileDialog(d, chosen); });
        QCOMPARE(KvToolAskSpreadsheetFile(nullptr, QStringLiteral("COMMENT")), chosen + QStringLiteral(".xlsx"));
    }

    // The written workbook reads back; its folder becomes the spreadsheet folder; a file that
    // cannot be written raises and leaves the folder setting alone.
    void saveAndReadBack()
    {
        QTemporaryDir dir;
        // This differs from the folder of the saved file, so the change made by saving is visible.
        Option.ExcelDir = QStringLiteral("/elsewhere/");
        // Neither new nor folder exists yet, so saving has to create both.
        const QString file = dir.filePath(QStringLiteral("new/folder/MATRIX.xlsx"));
        TkvXlsxBook book;
        const int sheet = book.AddSheet(QStringLiteral("Sheet1"));
        // The start position is row 2, column 3, so the last value, one row down and one column
        // right, lands in row 3, column 4.
        KvToolWriteRows(book, sheet, 2, 3, Rows{{"a\r\nb", ""}, {"", "ｘ"}});
        KvToolSaveSpreadsheet(book, file);
        // The setting is stored with a trailing slash.
        QCOMPARE(Option.ExcelDir, QFileInfo(file).absolutePath() + QLatin1Char('/'));
        auto back = TkvXlsxBook::OpenTemplate(file);
        QCOMPARE(back->Cell(0, 2, 3).toString(), QStringLiteral("a b"));
        // An empty value leaves the cell null instead of holding an empty text.
        QVERIFY(back->Cell(0, 2, 4).isNull());
        QVERIFY(back->Cell(0, 3, 3).isNull());
        QCOMPARE(back->Cell(0, 3, 4).toString(), QStringLiteral("ｘ"));

        // Replaced, not appended to.
        TkvXlsxBook again;
        KvToolWriteRows(again, again.AddSheet(QStringLiteral("Sheet1")), 1, 1, Rows{{"z"}});
        KvToolSaveSpreadsheet(again, file);
        auto back2 = TkvXlsxBook::OpenTemplate(file);
        QCOMPARE(back2->Cell(0, 1, 1).toString(), QStringLiteral("z"));
        // The first save filled this cell and the second workbook did not, so a leftover value
        // would mean the old content survived.
        QVERIFY(back2->Cell(0, 2, 3).isNull());

        // A plain file stands where the path needs a folder, so the folder can't be created and
        // the save must fail.
        QFile blocker(dir.filePath(QStringLiteral("plainfile")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Taken after the successful saves, so this is the folder they stored, not the initial
        // /elsewhere/.
        const QString before = Option.ExcelDir;
        TkvXlsxBook bad;
        bad.AddSheet(QStringLiteral("Sheet1"));
        QVERIFY_THROWS_EXCEPTION(EkvXlsxError, KvToolSaveSpreadsheet(bad, dir.filePath(QStringLiteral("plainfile/x.xlsx"))));
        QCOMPARE(Option.ExcelDir, before);
    }
};

// The Q_OBJECT class is defined in a .cpp, so its moc output has to be included after the class,
// as done below.
KV_TEST_MAIN(TestKToolOutput)
#include "test_ktooloutput.moc"
