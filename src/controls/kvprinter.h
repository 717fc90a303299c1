// The printer and the page recorder.
//
// Printing runs in two stages: a print procedure records the job as a list of pages (QPicture,
// drawn at the printer's resolution), then the print dialog sends the pages to the printer or
// shows them in the preview. PrinterInfo() holds the metrics of the selected printer; PrintData()
// is the one recorder of the program.
#pragma once

#include <QFont>
#include <QPicture>
#include <QSizeF>
#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

class QPainter;
class QPrinter;

// A state error of the recorder.
class TkvPrintdataError : public std::runtime_error {
public:
    explicit TkvPrintdataError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// The settings the print dialog edits directly on the printer between BeginSetting and EndSetting.
struct TkvDevMode {
    int Copies = 1;
    bool Collate = false;
};

class TkvPrinter {
public:
    TkvPrinter();
    ~TkvPrinter();

    // The platform printer every print goes to.
    QPrinter *Printer() const { return FPrinter.get(); }

    // Index in QPrinterInfo::availablePrinterNames(); -1 while the printer writes a PDF file.
    int PrinterIndex() const;
    // Selects another printer with its default settings.
    void SetPrinterIndex(int Index);
    int Orientation() const; // 0 portrait, 1 landscape
    void SetOrientation(int Value);

    // Reads every metric of the selected printer.
    void Refresh();
    void BeginSetting();
    void EndSetting();
    TkvDevMode *PDev = nullptr; // valid between BeginSetting and EndSetting

    int MMToDPIX(double MMValue) const;
    int MMToDPIY(double MMValue) const;
    double DPIXToMM(int DPIValue) const;
    double DPIYToMM(int DPIValue) const;
    double ScreenToPrinterRate() const;
    double PrinterToScreenRate() const;
    int GetPrintableWidth(double MMLeftMargin, double MMRightMargin) const;
    int GetPrintableHeight(double MMTopMargin, double MMBottomMargin) const;

    QString FDevice, FDriver, FPort;
    QSize FDPI{600, 600};
    QSize FPrintableSize, FPaperSize;
    int FLeftMargin = 0, FTopMargin = 0, FRightMargin = 0, FBottomMargin = 0;
    QSizeF FMMPrintableSize, FMMPaperSize;
    double FMMLeftMargin = 0, FMMTopMargin = 0, FMMRightMargin = 0, FMMBottomMargin = 0;
    int FScaleFactor = 100;
    QSizeF FScaledPrintableSize, FScaledPaperSize;
    double FScaledLeftMargin = 0, FScaledTopMargin = 0, FScaledRightMargin = 0, FScaledBottomMargin = 0;
    bool FSupportColor = false, FSupportCollate = false, FSupportCopies = false;
    int FMaxCopies = 999;

private:
    std::unique_ptr<QPrinter> FPrinter;
    TkvDevMode FDevMode;
};

// One recorded page. Drawing it ignores the painter's clip region and leaves it as it was.
class TMetafileEx : public QPicture {
public:
    void Draw(QPainter *Painter, const QPointF &Pos) const;
};

// The recorder: idle or recording; pages can be read while idle.
class TkvPrintdata {
public:
    TkvPrintdata();
    ~TkvPrintdata();
    void BeginDoc();
    void NewPage();
    void EndDoc();
    bool Printing() const { return FPrinting; }
    // The painter of the page being drawn.
    QPainter *Canvas() const;
    const TMetafileEx &Pages(int Index) const;
    int PageCount() const { return int(FPages.size()); }
    // A font of Size points at the printer's resolution, as the page canvases use it.
    static QFont PrinterFont(const QString &Name, double Size);

private:
    bool FPrinting = false;
    std::vector<std::unique_ptr<TMetafileEx>> FPages;
    std::unique_ptr<QPainter> FCanvas;
};

// The program's printer; created on first use (needs the application object).
TkvPrinter *PrinterInfo();
// The program's one recorder.
TkvPrintdata *PrintData();
