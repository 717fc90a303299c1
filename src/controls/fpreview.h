// The print preview ("印刷プレビュー"): shows the recorded pages one at a time, zoomed from
// 0.5 to 2.0 in steps of 0.25; "印刷(&P)" returns to the print dialog.
#pragma once

#include <QDialog>
#include <QImage>

class QAction;
class QLabel;
class QScrollArea;
class QToolBar;

class TfrmPreview : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPreview(QWidget *parent = nullptr);

    // Shows the recorded pages; true when the user chose to print.
    static bool ShowWindow();

    // Draws the current page (FPage, 1-based) at the zoom FRate into the image.
    void Render();
    QImage RenderedImage() const { return FImage; }

    int FPage = 1;
    double FRate = 1.0;
    QAction *actPrint = nullptr, *actPrev = nullptr, *actNext = nullptr, *actZoomUp = nullptr,
            *actZoomDown = nullptr, *actClose = nullptr;

private:
    void UpdateActions();
    QToolBar *FToolBar = nullptr;
    QScrollArea *FScroll = nullptr;
    QLabel *FImageLabel = nullptr;
    QImage FImage;
};
