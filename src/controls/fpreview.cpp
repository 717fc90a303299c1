/*
 * Paints one recorded page at a time onto the image of a paper sheet and lets the user turn pages,
 * zoom or ask for printing. ShowWindow sets page and zoom, renders once, takes the main window's
 * place on the screen while it runs modally, and tells by its result whether to print. The page
 * and zoom handlers only change FPage or FRate and then call Render, which repaints the whole
 * image and ends with UpdateActions, so the buttons follow the state. Pages, paper and margins
 * come from the shared print data, printer object and PrintOption, so the pages must be recorded
 * beforehand.
 */
#include "fpreview.h"

#include "kvprinter.h"
#include "kvsub_options.h"
#include "kvtoolbar.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QScrollArea>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QMainWindow *mainWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *m = qobject_cast<QMainWindow *>(w))
            return m;
    return nullptr;
}
} // namespace

TfrmPreview::TfrmPreview(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("印刷プレビュー"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    FToolBar = new QToolBar(this);
    FToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    actPrint = FToolBar->addAction(QStringLiteral("印刷(&P)"));
    actPrev = FToolBar->addAction(QStringLiteral("前頁(&R)"));
    actNext = FToolBar->addAction(QStringLiteral("次頁(&N)"));
    actZoomUp = FToolBar->addAction(QStringLiteral("拡大(&U)"));
    actZoomDown = FToolBar->addAction(QStringLiteral("縮小(&D)"));
    actClose = FToolBar->addAction(QStringLiteral("終了(&X)"));
    KvSetCommandButtonWidths(FToolBar);
    lay->addWidget(FToolBar);
    FScroll = new QScrollArea(this);
    FScroll->setBackgroundRole(QPalette::Dark);
    FImageLabel = new QLabel;
    FScroll->setWidget(FImageLabel);
    FScroll->setAlignment(Qt::AlignCenter);
    lay->addWidget(FScroll);

    connect(actPrint, &QAction::triggered, this, &QDialog::accept);
    connect(actClose, &QAction::triggered, this, &QDialog::reject);
    connect(actNext, &QAction::triggered, this, [this] {
        if (FPage < PrintData()->PageCount()) {
            ++FPage;
            Render();
        }
    });
    connect(actPrev, &QAction::triggered, this, [this] {
        if (FPage > 1) {
            --FPage;
            Render();
        }
    });
    connect(actZoomUp, &QAction::triggered, this, [this] {
        // Steps of 0.25 are exact in binary, so four steps up from 1.0 land on exactly 2 and the
        // comparison stops there.
        if (FRate < 2) {
            FRate += 0.25;
            Render();
        }
    });
    connect(actZoomDown, &QAction::triggered, this, [this] {
        if (FRate > 0.5) {
            FRate -= 0.25;
            Render();
        }
    });
}

void TfrmPreview::UpdateActions()
{
    actNext->setEnabled(FPage < PrintData()->PageCount());
    actPrev->setEnabled(FPage > 1);
    actZoomUp->setEnabled(FRate < 2);
    actZoomDown->setEnabled(FRate > 0.5);
}

void TfrmPreview::Render()
{
    TkvPrinter *p = PrinterInfo();
    p->Refresh();
    // The text starts at the chosen margin, but not nearer to the paper edge than FLeftMargin.
    // PrintPages subtracts that same value and stops at 0: a margin of 236 pixels with an
    // FLeftMargin of 100 gives 236 here and 136 there; a margin of 50 gives 100 and 0.
    const int x = std::max(p->MMToDPIX(PrintOption.MMLeftMargin), p->FLeftMargin);
    const int y = std::max(p->MMToDPIY(PrintOption.MMTopMargin), p->FTopMargin);
    // The sheet in printer pixels, shown at screen size times the zoom.
    const double scale = p->PrinterToScreenRate() * FRate;
    // The 150 extra pixels are 50 before the white sheet, 50 by which the gray shadow sticks out,
    // and 50 after the shadow.
    const QSize full(p->FPaperSize.width() + 150, p->FPaperSize.height() + 150);
    FImage = QImage(QSize(int(std::lround(full.width() * scale)), int(std::lround(full.height() * scale))),
                    QImage::Format_RGB32);
    FImage.fill(QColor(0xC0, 0xC0, 0xC0));
    QPainter painter(&FImage);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(scale, scale);
    painter.fillRect(QRect(QPoint(100, 100), p->FPaperSize), QColor(0x80, 0x80, 0x80));
    painter.fillRect(QRect(QPoint(50, 50), p->FPaperSize), Qt::white);
    // FPage counts from 1 and Pages from 0; with no recorded page the bare sheet is shown.
    if (FPage >= 1 && FPage <= PrintData()->PageCount())
        PrintData()->Pages(FPage - 1).Draw(&painter, QPointF(x + 50, y + 50));
    painter.end();
    FImageLabel->setPixmap(QPixmap::fromImage(FImage));
    FImageLabel->resize(FImage.size());
    UpdateActions();
}

bool TfrmPreview::ShowWindow()
{
    QMainWindow *main = mainWindow();
    TfrmPreview dlg(main);
    dlg.FPage = 1;
    dlg.FRate = 1.0;
    if (main)
        dlg.setWindowIcon(main->windowIcon());
    dlg.Render();
    bool hidden = false;
    if (main) {
        dlg.setGeometry(main->geometry());
        if (main->isMaximized())
            dlg.setWindowState(Qt::WindowMaximized);
        if (main->isVisible()) {
            main->hide();
            hidden = true;
        }
    } else {
        dlg.resize(900, 700);
    }
    const bool print = dlg.exec() == QDialog::Accepted;
    // Only a window hidden above is shown again; one that was already invisible stays so.
    if (hidden)
        main->show();
    return print;
}
