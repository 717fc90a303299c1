// The main window's status bar. Hints of actions never appear in it by themselves: the main
// window writes its own texts into its panels.
#pragma once

#include <QStatusBar>

class QLabel;

class TkvStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit TkvStatusBar(QWidget *parent = nullptr);

    // Panels, left to right; the last one takes the remaining width.
    void SetPanelCount(int Count);
    int PanelCount() const { return int(FPanels.size()); }
    QString PanelText(int Index) const;
    void SetPanelText(int Index, const QString &Text);
    void SetPanelWidth(int Index, int Width);

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    bool event(QEvent *e) override;

private:
    void WatchWindow();
    QList<QLabel *> FPanels;
    QObject *FWatched = nullptr;
};
