#include "kvprinter.h"

#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <cmath>

TkvPrinter::TkvPrinter() : FPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    Refresh();
}

TkvPrinter::~TkvPrinter() = default;

int TkvPrinter::PrinterIndex() const
{
    if (FPrinter->outputFormat() != QPrinter::NativeFormat)
        return -1;
    return int(QPrinterInfo::availablePrinterNames().indexOf(FPrinter->printerName()));
}

void TkvPrinter::SetPrinterIndex(int Index)
{
    if (Index == PrinterIndex())
        return;
    const QStringList names = QPrinterInfo::availablePrinterNames();
    if (Index < 0 || Index >= names.size())
        return;
    // A printer chosen anew starts from its own defaults.
    FPrinter = std::make_unique<QPrinter>(QPrinterInfo::printerInfo(names[Index]), QPrinter::HighResolution);
}

int TkvPrinter::Orientation() const
{
    return FPrinter->pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0;
}

void TkvPrinter::SetOrientation(int Value)
{
    FPrinter->setPageOrientation(Value == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
}

void TkvPrinter::Refresh()
{
    FDevice = FPrinter->outputFormat() == QPrinter::PdfFormat ? QStringLiteral("PDF") : FPrinter->printerName();
    FDriver.clear();
    FPort = FPrinter->outputFormat() == QPrinter::PdfFormat ? FPrinter->outputFileName() : FPrinter->printerName();
    const int res = FPrinter->resolution();
    FDPI = QSize(res, res);
    const QRect paper = FPrinter->pageLayout().fullRectPixels(res);
    const QRect printable = FPrinter->pageLayout().paintRectPixels(res);
    FPaperSize = paper.size();
    FPrintableSize = printable.size();
    FLeftMargin = printable.left() - paper.left();
    FTopMargin = printable.top() - paper.top();
    FRightMargin = FPaperSize.width() - FPrintableSize.width() - FLeftMargin;
    FBottomMargin = FPaperSize.height() - FPrintableSize.height() - FTopMargin;
    FMMPaperSize = QSizeF(DPIXToMM(FPaperSize.width()), DPIYToMM(FPaperSize.height()));
    FMMPrintableSize = QSizeF(DPIXToMM(FPrintableSize.width()), DPIYToMM(FPrintableSize.height()));
    FMMLeftMargin = DPIXToMM(FLeftMargin);
    FMMRightMargin = DPIXToMM(FRightMargin);
    FMMTopMargin = DPIYToMM(FTopMargin);
    FMMBottomMargin = DPIYToMM(FBottomMargin);
    FScaleFactor = 100;
    FScaledPaperSize = FMMPaperSize * FScaleFactor / 100.0;
    FScaledPrintableSize = FMMPrintableSize * FScaleFactor / 100.0;
    FScaledLeftMargin = FMMLeftMargin * FScaleFactor / 100.0;
    FScaledTopMargin = FMMTopMargin * FScaleFactor / 100.0;
    FScaledRightMargin = FMMRightMargin * FScaleFactor / 100.0;
    FScaledBottomMargin = FMMBottomMargin * FScaleFactor / 100.0;
    FSupportColor = FPrinter->outputFormat() == QPrinter::PdfFormat ||
                    QPrinterInfo(*FPrinter).supportedColorModes().contains(QPrinter::Color);
    // The driver makes the copies (and collates them) only when the printer says it can.
    FSupportCopies = FPrinter->supportsMultipleCopies();
    FSupportCollate = FSupportCopies;
    FMaxCopies = 999;
}

void TkvPrinter::BeginSetting()
{
    FDevMode.Copies = FPrinter->copyCount();
    FDevMode.Collate = FPrinter->collateCopies();
    PDev = &FDevMode;
}

void TkvPrinter::EndSetting()
{
    if (!PDev)
        return;
    PDev = nullptr;
    FPrinter->setCopyCount(std::max(1, FDevMode.Copies));
    FPrinter->setCollateCopies(FDevMode.Collate);
}

int TkvPrinter::MMToDPIX(double MMValue) const { return int(std::nearbyint(FDPI.width() * MMValue / 25.4)); }
int TkvPrinter::MMToDPIY(double MMValue) const { return int(std::nearbyint(FDPI.height() * MMValue / 25.4)); }
double TkvPrinter::DPIXToMM(int DPIValue) const { return double(DPIValue) / FDPI.width() * 25.4; }
double TkvPrinter::DPIYToMM(int DPIValue) const { return double(DPIValue) / FDPI.height() * 25.4; }
double TkvPrinter::ScreenToPrinterRate() const { return FDPI.height() / 96.0; }
double TkvPrinter::PrinterToScreenRate() const { return 96.0 / FDPI.height(); }

int TkvPrinter::GetPrintableWidth(double MMLeftMargin, double MMRightMargin) const
{
    return FPaperSize.width() - std::max(MMToDPIX(MMLeftMargin), FLeftMargin) -
           std::max(MMToDPIX(MMRightMargin), FRightMargin);
}

int TkvPrinter::GetPrintableHeight(double MMTopMargin, double MMBottomMargin) const
{
    return FPaperSize.height() - std::max(MMToDPIY(MMTopMargin), FTopMargin) -
           std::max(MMToDPIY(MMBottomMargin), FBottomMargin);
}

void TMetafileEx::Draw(QPainter *Painter, const QPointF &Pos) const
{
    const bool clipped = Painter->hasClipping();
    Painter->save();
    if (clipped)
        Painter->setClipping(false);
    // A picture plays back scaled from its own resolution to the device's. The pages are drawn
    // in the painter's units (printer pixels), so that scaling is undone here: the page then
    // lands on the printer pixel for pixel, and on the preview as the preview's painter maps it.
    Painter->translate(Pos);
    QPaintDevice *device = Painter->device();
    if (device && device->logicalDpiX() > 0 && device->logicalDpiY() > 0)
        Painter->scale(double(logicalDpiX()) / device->logicalDpiX(), double(logicalDpiY()) / device->logicalDpiY());
    Painter->drawPicture(QPointF(0, 0), *this);
    Painter->restore();
}

TkvPrintdata::TkvPrintdata() = default;

TkvPrintdata::~TkvPrintdata()
{
    if (FCanvas)
        FCanvas->end();
}

QFont TkvPrintdata::PrinterFont(const QString &Name, double Size)
{
    QFont f(Name);
    f.setStyleHint(QFont::TypeWriter);
    // The canvases draw in printer pixels.
    f.setPixelSize(std::max(1, int(std::lround(Size * PrinterInfo()->FDPI.height() / 72.0))));
    return f;
}

void TkvPrintdata::BeginDoc()
{
    if (FPrinting)
        throw TkvPrintdataError(QStringLiteral("既に印刷が開始されています。"));
    FPages.clear();
    FPrinting = true;
    NewPage();
}

void TkvPrintdata::NewPage()
{
    if (!FPrinting)
        throw TkvPrintdataError(QStringLiteral("印刷が開始されていません。"));
    auto page = std::make_unique<TMetafileEx>();
    auto canvas = std::make_unique<QPainter>();
    canvas->begin(page.get());
    if (FCanvas) {
        // The new page goes on with the drawing state of the last one.
        canvas->setFont(FCanvas->font());
        canvas->setPen(FCanvas->pen());
        canvas->setBrush(FCanvas->brush());
        canvas->setCompositionMode(FCanvas->compositionMode());
        canvas->setBackgroundMode(FCanvas->backgroundMode());
        FCanvas->end();
    } else {
        canvas->setFont(PrinterFont(QFont().family(), 9));
    }
    FCanvas = std::move(canvas);
    FPages.push_back(std::move(page));
}

void TkvPrintdata::EndDoc()
{
    if (!FPrinting)
        throw TkvPrintdataError(QStringLiteral("印刷が開始されていません。"));
    if (FCanvas) {
        FCanvas->end();
        FCanvas.reset();
    }
    FPrinting = false;
}

QPainter *TkvPrintdata::Canvas() const
{
    if (!FPrinting)
        throw TkvPrintdataError(QStringLiteral("印刷が開始されていません。"));
    return FCanvas.get();
}

const TMetafileEx &TkvPrintdata::Pages(int Index) const
{
    if (FPrinting)
        throw TkvPrintdataError(QStringLiteral("印刷が完了していません。"));
    if (Index < 0 || Index >= PageCount())
        throw TkvPrintdataError(QStringLiteral("リストのインデックスが範囲を超えています (%1)").arg(Index));
    return *FPages[size_t(Index)];
}

TkvPrinter *PrinterInfo()
{
    static TkvPrinter *printer = new TkvPrinter; // lives until the program ends
    return printer;
}

TkvPrintdata *PrintData()
{
    static TkvPrintdata data;
    return &data;
}
