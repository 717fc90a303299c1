/*
 * Runs a print interaction from the settings dialog to the finished job, and breaks text into
 * recorded pages. ShowWindow loops on gState: the dialog's buttons set the next step, the caller's
 * procedure records pages into the shared PrintData, and these go to the printer through
 * PrintPages or to the preview, which may lead back to the dialog. Settings travel through the
 * shared PrintOption and PrinterInfo and have to be stored before the procedure runs, because
 * PrintSource takes font, margins and page size from them. A print procedure calls BeginPrint,
 * then PrintSource for its texts, then EndPrint.
 */
#include "fprint.h"

#include "fpreview.h"
#include "kvprinter.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvwait.h"
#include "kvsub_guard.h"
#include "kvsub_help.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QPrintEngine>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextLayout>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace {

// Kept outside the dialog because it must outlive it: the button handlers write the next step
// here, and the loop in ShowWindow reads it again after the dialog object is gone.
int gState = 0;          // 0 done, 1 print, 2 preview
bool gFirstPage = false; // the page BeginPrint created has not been used yet
QString gPdfFolder;      // the folder of the last PDF file chosen, offered for the next one

QMainWindow *mainWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *m = qobject_cast<QMainWindow *>(w))
            return m;
    return nullptr;
}

// The range is set before the value, since a spin box clamps a value to the range it has at that
// moment, and it starts with 0 to 99.
QSpinBox *numEdit(QWidget *parent, int min, int max, int value)
{
    auto *s = new QSpinBox(parent);
    s->setRange(min, max);
    s->setValue(value);
    return s;
}

} // namespace

int TfrmPrint::State() { return gState; }


TfrmPrint::TfrmPrint(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("印刷"));
    auto *grid = new QGridLayout(this);

    auto *grpPrinter = new QGroupBox(QStringLiteral(" プリンタ "), this);
    auto *pl = new QHBoxLayout(grpPrinter);
    // Each field's label leads to its field: it shows its letter, and Alt and the letter move the
    // focus there.
    auto *lblPrinterName = new QLabel(QStringLiteral("プリンタ名(&N)"), grpPrinter);
    pl->addWidget(lblPrinterName);
    cmbPrinterName = new QComboBox(grpPrinter);
    lblPrinterName->setBuddy(cmbPrinterName);
    cmbPrinterName->setMinimumWidth(240);
    pl->addWidget(cmbPrinterName, 1);
    btnProperty = new QPushButton(QStringLiteral("プロパティ(&P)..."), grpPrinter);
    pl->addWidget(btnProperty);
    grid->addWidget(grpPrinter, 0, 0, 1, 2);

    auto *grpCopies = new QGroupBox(QStringLiteral(" 部数 "), this);
    auto *cl = new QGridLayout(grpCopies);
    auto *lblCopies = new QLabel(QStringLiteral("部数(&C)"), grpCopies);
    cl->addWidget(lblCopies, 0, 0);
    txtCopies = numEdit(grpCopies, 1, 999, 1);
    lblCopies->setBuddy(txtCopies);
    cl->addWidget(txtCopies, 0, 1);
    chkCollate = new QCheckBox(QStringLiteral("部単位で印刷"), grpCopies);
    cl->addWidget(chkCollate, 1, 0, 1, 2);
    grid->addWidget(grpCopies, 1, 0);

    auto *grpOri = new QGroupBox(QStringLiteral(" 用紙方向 "), this);
    auto *ol = new QVBoxLayout(grpOri);
    grpOrientation = new QButtonGroup(this);
    rdoPortrait = new QRadioButton(QStringLiteral("縦"), grpOri);
    rdoLandscape = new QRadioButton(QStringLiteral("横"), grpOri);
    grpOrientation->addButton(rdoPortrait, 0);
    grpOrientation->addButton(rdoLandscape, 1);
    ol->addWidget(rdoPortrait);
    ol->addWidget(rdoLandscape);
    grid->addWidget(grpOri, 1, 1);

    auto *grpMargin = new QGroupBox(QStringLiteral(" 余白(mm) "), this);
    auto *ml = new QGridLayout(grpMargin);
    btnTopMargin = numEdit(grpMargin, 0, 999, 10);
    btnBottomMargin = numEdit(grpMargin, 0, 999, 10);
    btnLeftMargin = numEdit(grpMargin, 0, 999, 10);
    btnRightMargin = numEdit(grpMargin, 0, 999, 10);
    ml->addWidget(new QLabel(QStringLiteral("上"), grpMargin), 0, 0);
    ml->addWidget(btnTopMargin, 0, 1);
    ml->addWidget(new QLabel(QStringLiteral("下"), grpMargin), 0, 2);
    ml->addWidget(btnBottomMargin, 0, 3);
    ml->addWidget(new QLabel(QStringLiteral("左"), grpMargin), 1, 0);
    ml->addWidget(btnLeftMargin, 1, 1);
    ml->addWidget(new QLabel(QStringLiteral("右"), grpMargin), 1, 2);
    ml->addWidget(btnRightMargin, 1, 3);
    grid->addWidget(grpMargin, 2, 0);

    auto *grpRange = new QGroupBox(QStringLiteral(" 印刷範囲 "), this);
    auto *rl = new QGridLayout(grpRange);
    rdoRangeAll = new QRadioButton(QStringLiteral("すべて(&A)"), grpRange);
    rdoRangeSelect = new QRadioButton(QStringLiteral("ページ指定(&G)"), grpRange);
    rdoRangeAll->setChecked(true);
    txtRangeFrom = numEdit(grpRange, 0, 99999, 0);
    txtRangeTo = numEdit(grpRange, 0, 99999, 0);
    lblRange = new QLabel(QStringLiteral("～"), grpRange);
    rl->addWidget(rdoRangeAll, 0, 0, 1, 4);
    rl->addWidget(rdoRangeSelect, 1, 0);
    rl->addWidget(txtRangeFrom, 1, 1);
    rl->addWidget(lblRange, 1, 2);
    rl->addWidget(txtRangeTo, 1, 3);
    grid->addWidget(grpRange, 2, 1);

    auto *grpFont = new QGroupBox(QStringLiteral(" フォント "), this);
    auto *fl = new QGridLayout(grpFont);
    lstFontName = new QListWidget(grpFont);
    fl->addWidget(lstFontName, 0, 0, 1, 3);
    fl->addWidget(new QLabel(QStringLiteral("サイズ"), grpFont), 1, 0);
    txtFontSize = numEdit(grpFont, 1, 200, 10);
    fl->addWidget(txtFontSize, 1, 1);
    fl->addWidget(new QLabel(QStringLiteral("pt."), grpFont), 1, 2);
    grid->addWidget(grpFont, 0, 2, 3, 1);

    auto *buttons = new QHBoxLayout;
    btnOk = new QPushButton(QStringLiteral("印刷"), this);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnPreview = new QPushButton(QStringLiteral("プレビュー"), this);
    btnHelp = new QPushButton(QStringLiteral("ヘルプ"), this);
    btnOk->setDefault(true);
    buttons->addStretch();
    for (QPushButton *b : {btnOk, btnCancel, btnPreview, btnHelp})
        buttons->addWidget(b);
    grid->addLayout(buttons, 3, 0, 1, 3);
    setProperty("HelpContext", int(hcPrint));
    btnHelp->setEnabled(KvHasHelp(hcPrint));

    connect(btnOk, &QPushButton::clicked, this, &TfrmPrint::btnOkClick);
    connect(btnPreview, &QPushButton::clicked, this, &TfrmPrint::btnPreviewClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [] { KvShowHelp(hcPrint); });
    connect(btnProperty, &QPushButton::clicked, this, &TfrmPrint::btnPropertyClick);
    // The activated signal reports only the user's own choice, so the setCurrentIndex call inside
    // ApplyPrinter does not lead back into it.
    connect(cmbPrinterName, &QComboBox::activated, this, [this](int) { ApplyPrinter(); });
    for (QSpinBox *s : {txtCopies, btnTopMargin, btnBottomMargin, btnLeftMargin, btnRightMargin, txtRangeFrom, txtRangeTo})
        connect(s, &QSpinBox::valueChanged, this, &TfrmPrint::txtCopiesChange);
    // The idClicked signal stays silent when LoadSettings checks a button in code;
    // ApplyDeviceSettings hands over the final orientation in any case.
    connect(grpOrientation, &QButtonGroup::idClicked, this, [](int id) {
        PrinterInfo()->SetOrientation(id);
        PrinterInfo()->Refresh();
    });
    connect(rdoRangeAll, &QRadioButton::toggled, this, &TfrmPrint::rdoRangeClick);
    connect(rdoRangeSelect, &QRadioButton::toggled, this, &TfrmPrint::rdoRangeClick);
    // The fields got their first values before their signals were connected, so the dependent
    // fields are brought into line by hand here.
    rdoRangeClick();
    txtCopiesChange();
}

// Makes the chosen printer current, then reads the index back so that the list shows the printer
// actually in effect. With nothing selected the printer is only refreshed. The new range also
// pulls down a copy count above the printer's maximum: 50 becomes 9 where FMaxCopies is 9.
void TfrmPrint::ApplyPrinter()
{
    TkvPrinter *p = PrinterInfo();
    if (cmbPrinterName->currentIndex() >= 0)
        p->SetPrinterIndex(cmbPrinterName->currentData().toInt());
    p->Refresh();
    const int idx = cmbPrinterName->findData(p->PrinterIndex());
    if (idx >= 0)
        cmbPrinterName->setCurrentIndex(idx);
    txtCopies->setRange(1, p->FMaxCopies);
}

// Hands the dialog's choices to the printer. ApplyPrinter has to come first, because the support
// flags tested below belong to the printer it selects.
void TfrmPrint::ApplyDeviceSettings()
{
    ApplyPrinter();
    TkvPrinter *p = PrinterInfo();
    p->SetOrientation(grpOrientation->checkedId() == 1 ? 1 : 0);
    p->BeginSetting();
    // The destructor closes the setting on every way out, also when an exception leaves the
    // method, so BeginSetting does not stay without its EndSetting.
    struct End {
        TkvPrinter *p;
        ~End() { p->EndSetting(); }
    } end{p};
    if (p->FSupportCollate)
        p->PDev->Collate = chkCollate->isChecked();
    // A printer that can repeat pages but not collate is asked for one copy when collation is
    // wanted: PrintPages then sends the whole run once per copy, and a driver count of 3 on top of
    // 3 runs would give 9 sets.
    if (p->FSupportCopies)
        p->PDev->Copies = chkCollate->isChecked() && !p->FSupportCollate ? 1 : txtCopies->value();
    else
        p->PDev->Copies = 1; // the copies are made here, page by page
}

// ShowWindow calls this only after the dialog was accepted, so cancelling leaves PrintOption as it
// was. It must run before the print procedure, which lays its text out with these margins and this
// font.
void TfrmPrint::StoreSettings()
{
    PrintOption.Orientation = grpOrientation->checkedId() == 1 ? 1 : 0;
    PrintOption.MMTopMargin = btnTopMargin->value();
    PrintOption.MMBottomMargin = btnBottomMargin->value();
    PrintOption.MMLeftMargin = btnLeftMargin->value();
    PrintOption.MMRightMargin = btnRightMargin->value();
    // Without a selected font the stored name stays.
    if (lstFontName->currentItem() && lstFontName->currentItem()->isSelected())
        PrintOption.FontName = lstFontName->currentItem()->text();
    PrintOption.FontSize = txtFontSize->value();
}

void TfrmPrint::LoadSettings()
{
    (PrintOption.Orientation == 1 ? rdoLandscape : rdoPortrait)->setChecked(true);
    btnTopMargin->setValue(PrintOption.MMTopMargin);
    btnBottomMargin->setValue(PrintOption.MMBottomMargin);
    btnLeftMargin->setValue(PrintOption.MMLeftMargin);
    btnRightMargin->setValue(PrintOption.MMRightMargin);
    // The list has to be filled before this lookup. When the stored font is not installed nothing
    // gets selected here, and StoreSettings then keeps the stored name unless the user picks
    // another font.
    const auto found = lstFontName->findItems(PrintOption.FontName, Qt::MatchExactly);
    if (!found.isEmpty()) {
        lstFontName->setCurrentItem(found.first());
        found.first()->setSelected(true);
    }
    txtFontSize->setValue(PrintOption.FontSize);
}

void TfrmPrint::btnOkClick()
{
    // On too large a count neither gState nor the dialog result is touched, so the dialog stays
    // open with the focus on the field to correct.
    if (txtCopies->value() > PrinterInfo()->FMaxCopies) {
        ShowMsg(QStringLiteral("印刷部数の値を小さくして下さい。"), MB_ICONWARNING);
        txtCopies->setFocus();
        return;
    }
    gState = 1;
    accept();
}

void TfrmPrint::btnPreviewClick()
{
    gState = 2;
    accept();
}

// Lets the system's page setup dialog work directly on the shared printer. The selected printer
// and orientation are applied first, so that it opens with what this dialog shows.
void TfrmPrint::btnPropertyClick()
{
    ApplyPrinter();
    PrinterInfo()->SetOrientation(grpOrientation->checkedId() == 1 ? 1 : 0);
    QPageSetupDialog dlg(PrinterInfo()->Printer(), this);
    if (dlg.exec() == QDialog::Accepted) {
        // The list must follow the printer before ApplyPrinter runs, since that method selects
        // whatever the list shows and would otherwise put the former printer back.
        const int idx = cmbPrinterName->findData(PrinterInfo()->PrinterIndex());
        if (idx >= 0)
            cmbPrinterName->setCurrentIndex(idx);
        ApplyPrinter();
        (PrinterInfo()->Orientation() == 1 ? rdoLandscape : rdoPortrait)->setChecked(true);
    }
}

// Collation makes a difference only from two copies on. The margin and range boxes are connected
// here too, but the copy count alone decides.
void TfrmPrint::txtCopiesChange() { chkCollate->setEnabled(txtCopies->value() > 1); }

void TfrmPrint::rdoRangeClick()
{
    const bool on = rdoRangeSelect->isChecked();
    txtRangeFrom->setEnabled(on);
    txtRangeTo->setEnabled(on);
    lblRange->setEnabled(on);
}

// Draws the recorded pages, so the print procedure must have run before. Copies the driver does
// not make are made here, either by repeating the whole run (passes) or by repeating each page
// (repeats); at most one of the two is above 1. Failures are thrown to the caller.
void TfrmPrint::PrintPages()
{
    TkvWaitCursor wait;
    TkvPrinter *info = PrinterInfo();
    QPrinter *printer = info->Printer();
    const int x = std::max(0, info->MMToDPIX(PrintOption.MMLeftMargin) - info->FLeftMargin);
    const int y = std::max(0, info->MMToDPIY(PrintOption.MMTopMargin) - info->FTopMargin);
    const int copies = txtCopies->value();
    // With 3 copies of 2 pages on a printer without collation, the checked box gives 3 passes, in
    // the order 1 2 1 2 1 2. Unchecked, and with no copy support either, it gives 3 repeats: 1 1 1
    // 2 2 2. With copy support both stay 1, as ApplyDeviceSettings gave the driver the count.
    int passes = 1, repeats = 1;
    if (info->FSupportCollate)
        ; // the driver makes the copies
    else if (chkCollate->isChecked())
        passes = copies;
    else if (!info->FSupportCopies)
        repeats = copies;

    printer->setDocName(QStringLiteral("KVP2R - ") + FTitle);
    QPainter painter;
    if (!painter.begin(printer))
        throw std::runtime_error(QStringLiteral("印刷を開始できません。").toStdString());
    // Starting the painter already opens the first sheet, so newPage is called only from the
    // second drawn page on; otherwise the job would begin with a blank sheet.
    bool first = true;
    try {
        TkvPrintdata *data = PrintData();
        for (int pass = 0; pass < passes; ++pass)
            for (int i = 0; i < data->PageCount(); ++i) {
                if (!rdoRangeAll->isChecked()) {
                    if (!rdoRangeSelect->isChecked())
                        continue;
                    // Zero leaves that end of the range open. The fields count pages from 1 and i
                    // from 0: from 2 to 3 takes i = 1 and 2, and from 2 to 0 takes everything
                    // after the first page.
                    const int from = txtRangeFrom->value(), to = txtRangeTo->value();
                    if ((from != 0 && i < from - 1) || (to != 0 && i > to - 1))
                        continue;
                }
                for (int r = 0; r < repeats; ++r) {
                    if (!first && !printer->newPage())
                        throw std::runtime_error(QStringLiteral("印刷できません。").toStdString());
                    first = false;
                    data->Pages(i).Draw(&painter, QPointF(x, y));
                }
            }
    } catch (...) {
        // The job is dropped before the painter is closed, so that closing does not complete a
        // half-drawn print; the error then travels on to the caller's guard.
        printer->abort();
        painter.end();
        throw;
    }
    painter.end();
}

// Answers true at once when no name is needed: the output is not a PDF file, or it has a name
// already. Otherwise it asks until a file is accepted or the user cancels, and only an accepted
// file is set on the printer and its folder remembered.
bool TfrmPrint::AskPdfFileName(QWidget *Parent)
{
    QPrinter *printer = PrinterInfo()->Printer();
    if (printer->outputFormat() != QPrinter::PdfFormat || !printer->outputFileName().isEmpty())
        return true;
    QString start = gPdfFolder.isEmpty() ? QDir::homePath() : gPdfFolder;
    for (;;) {
        QFileDialog dlg(Parent, QStringLiteral("PDF ファイルに印刷"), start, QStringLiteral("PDF ファイル (*.pdf)"));
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setDefaultSuffix(QStringLiteral("pdf"));
        // The question about a file that is there already is the program's own, below.
        dlg.setOption(QFileDialog::DontConfirmOverwrite);
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return false;
        const QString file = dlg.selectedFiles().constFirst();
        // Another file's pages are never written over it unasked; No chooses again.
        if (QFileInfo::exists(file)
            && ShowMsg(file + QStringLiteral(" はすでに存在します。\r\n上書きしますか？"),
                       MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) {
            // The next round opens in the folder of the file just refused, while gPdfFolder keeps
            // the folder of the last accepted one.
            start = QFileInfo(file).absolutePath();
            continue;
        }
        gPdfFolder = QFileInfo(file).absolutePath();
        printer->setOutputFileName(file);
        PrinterInfo()->Refresh();
        return true;
    }
}

// Does nothing for a real printer or a PDF output without a name. Clearing the name is what makes
// AskPdfFileName ask again, as it skips the question while a name is set.
void TfrmPrint::ForgetPdfFileName()
{
    QPrinter *printer = PrinterInfo()->Printer();
    if (printer->outputFormat() != QPrinter::PdfFormat || printer->outputFileName().isEmpty())
        return;
    // The engine's own property: QPrinter::setOutputFileName with an empty name would also turn
    // to a system printer where there is one.
    printer->printEngine()->setProperty(QPrintEngine::PPK_OutputFileName, QString());
    PrinterInfo()->Refresh();
}

// Each round of the loop is one step. In state 1 the dialog is shown; in state 2 the pages are
// recorded and previewed. Choosing print in the preview returns to state 1, so the user sees the
// dialog again before anything is sent. An empty procedure ends the call at once.
void TfrmPrint::ShowWindow(const QString &Title, const TkvPrintProc &PrintProc)
{
    if (!PrintProc)
        return;
    gState = 1;
    while (gState != 0) {
        if (gState == 1) {
            TfrmPrint dlg(mainWindow());
            dlg.FTitle = Title;
            QStringList fonts = QFontDatabase::families();
            dlg.lstFontName->addItems(fonts);
            const QStringList printers = QPrinterInfo::availablePrinterNames();
            // A printer outside the system's list has index -1 and gets an entry of its own with
            // that value, so that findData below can select it.
            if (PrinterInfo()->PrinterIndex() < 0)
                dlg.cmbPrinterName->addItem(PrinterInfo()->Printer()->outputFormat() == QPrinter::PdfFormat
                                                ? QStringLiteral("PDF")
                                                : PrinterInfo()->Printer()->printerName(),
                                            -1);
            for (int i = 0; i < printers.size(); ++i)
                dlg.cmbPrinterName->addItem(printers[i], i);
            dlg.cmbPrinterName->setCurrentIndex(dlg.cmbPrinterName->findData(PrinterInfo()->PrinterIndex()));
            dlg.ApplyPrinter();
            dlg.LoadSettings();
            // Cleared before the dialog runs, so that closing it by cancel ends the loop; only the
            // print and preview buttons set a new state.
            gState = 0;
            if (dlg.exec() == QDialog::Accepted) {
                // Device first, then options, then the procedure: the recording depends on both.
                // For a preview gState stays 2, and the next round records the pages after this
                // dialog is destroyed.
                dlg.ApplyDeviceSettings();
                dlg.StoreSettings();
                if (gState == 1) {
                    gState = 0;
                    // A failure (no printer to start, a lost session in the procedure) is said
                    // in a message and ends the printing.
                    if (AskPdfFileName(&dlg)) {
                        KvGuard([&] {
                            PrintProc();
                            dlg.PrintPages();
                        });
                        // A PDF file is named for one print: the next asks again.
                        ForgetPdfFileName();
                    }
                }
            }
        } else {
            // Cleared first, so a procedure that fails under the guard ends the interaction
            // without a preview.
            gState = 0;
            if (KvGuard(PrintProc))
                gState = TfrmPreview::ShowWindow() ? 1 : 0;
        }
    }
}

// The new document already has one page. The flag makes the first emitPage use that page instead
// of adding another, which would leave page 1 blank.
void TfrmPrint::BeginPrint()
{
    PrintData()->BeginDoc();
    gFirstPage = true;
}

void TfrmPrint::EndPrint() { PrintData()->EndDoc(); }

// Breaks the source lines into visual lines, collects them in page until the next would not fit,
// and lets emitPage draw the batch. It may be called several times within one recording; each call
// that has lines starts on a page of its own.
void TfrmPrint::PrintSource(const QString &Title, const QStringList &Source, bool ResetPageNumber)
{
    TkvPrintdata *data = PrintData();
    TkvPrinter *info = PrinterInfo();
    // The count of pages before this text, subtracted from the printed number. If 3 pages exist,
    // the next page is the 4th and prints 4 - 3 = 1. While the first page is unused it is already
    // counted, so the base must be 0; without a reset the numbers simply run on.
    const int base = !ResetPageNumber || gFirstPage ? 0 : data->PageCount();
    const int width = info->GetPrintableWidth(PrintOption.MMLeftMargin, PrintOption.MMRightMargin);
    const int height = info->GetPrintableHeight(PrintOption.MMTopMargin, PrintOption.MMBottomMargin);
    const QFont font = TkvPrintdata::PrinterFont(PrintOption.FontName, PrintOption.FontSize);
    data->Canvas()->setFont(font);
    const QFontMetricsF fm(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // A tab size below 1 counts as 1, so the tab stops always have a distance: size 4 with a space
    // 10 pixels wide puts them 40 pixels apart.
    option.setTabStopDistance(std::max(1, EditorOption.TabSize) * fm.horizontalAdvance(QLatin1Char(' ')));

    // Each source line is laid out once and its visual lines are placed on the pages in order,
    // so the work grows with the text's length, and a line longer than a page goes on onto the
    // next page instead of being cut off.
    struct Placed {
        const QTextLayout *layout;
        int line;
        double y;
    };
    std::vector<std::unique_ptr<QTextLayout>> layouts;
    std::vector<Placed> page;
    double y = 0;

    // Draws the collected lines on a fresh page and empties the batch. The font is set for each
    // page's canvas anew, after the page has been made.
    auto emitPage = [&]() {
        if (gFirstPage)
            gFirstPage = false;
        else
            data->NewPage();
        QPainter *canvas = data->Canvas();
        canvas->setFont(font);
        const double h = fm.height();
        // Title and number lie outside the text area, in the margins: with h = 40 the title is
        // centred in the strip from -80 to 0, and the number in the 80 pixels that follow height.
        canvas->drawText(QRectF(0, -2 * h, width, 2 * h), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, Title);
        canvas->drawText(QRectF(0, height, width, 2 * h), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
                         QString::number(data->PageCount() - base));
        for (const Placed &p : page)
            p.layout->lineAt(p.line).draw(canvas, QPointF(0, p.y));
        // Emptied before layouts are freed below, since its entries point into them. The last
        // layout is kept because the loop may still be placing its remaining lines on the next
        // page.
        page.clear();
        y = 0;
        // Layouts whose lines have all been drawn are no longer needed.
        if (layouts.size() > 1)
            layouts.erase(layouts.begin(), layouts.end() - 1);
    };

    for (const QString &line : Source) {
        auto layout = std::make_unique<QTextLayout>(line, font);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        for (;;) {
            QTextLine tl = layout->createLine();
            if (!tl.isValid())
                break;
            // A line gets its text only when its width is set, so this must happen before the next
            // createLine. All lines stay at position 0; their place on the page is given when they
            // are drawn.
            tl.setLineWidth(width);
            tl.setLeadingIncluded(true);
            tl.setPosition(QPointF(0, 0));
        }
        layout->endLayout();
        layouts.push_back(std::move(layout));
        const QTextLayout *lay = layouts.back().get();
        for (int i = 0; i < lay->lineCount(); ++i) {
            const double h = lay->lineAt(i).height();
            // With a height of 1000 and lines of 300, three lines fit at 0, 300 and 600; the
            // fourth would end at 1200 and opens a new page. A line taller than the page is still
            // placed alone, as an empty page is not emitted.
            if (!page.empty() && y + h > height)
                emitPage();
            page.push_back({lay, i, y});
            y += h;
        }
    }
    // Draws the last, partly filled page. An empty Source records nothing and leaves gFirstPage as
    // it was.
    if (!page.empty())
        emitPage();
}
