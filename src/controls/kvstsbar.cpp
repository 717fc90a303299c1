#include "kvstsbar.h"

#include <QEvent>
#include <QLabel>

TkvStatusBar::TkvStatusBar(QWidget *parent) : QStatusBar(parent)
{
    setSizeGripEnabled(true);
    WatchWindow();
}

void TkvStatusBar::WatchWindow()
{
    // Status tips of actions and widgets travel up to the window, which would show them here;
    // the window's tips are stopped on their way.
    QObject *w = parentWidget() ? static_cast<QObject *>(parentWidget()->window()) : nullptr;
    if (w == FWatched)
        return;
    if (FWatched)
        FWatched->removeEventFilter(this);
    FWatched = w;
    if (FWatched)
        FWatched->installEventFilter(this);
}

bool TkvStatusBar::event(QEvent *e)
{
    if (e->type() == QEvent::ParentChange)
        WatchWindow();
    return QStatusBar::event(e);
}

bool TkvStatusBar::eventFilter(QObject *o, QEvent *e)
{
    if (o == FWatched && e->type() == QEvent::StatusTip)
        return true; // handled: nothing is shown
    return QStatusBar::eventFilter(o, e);
}

void TkvStatusBar::SetPanelCount(int Count)
{
    while (FPanels.size() > Count) {
        QLabel *l = FPanels.takeLast();
        removeWidget(l);
        delete l;
    }
    while (FPanels.size() < Count) {
        auto *l = new QLabel(this);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        addWidget(l, 0);
        FPanels << l;
    }
    for (int i = 0; i < FPanels.size(); ++i)
        FPanels[i]->setSizePolicy(i + 1 == FPanels.size() ? QSizePolicy::Expanding : QSizePolicy::Preferred,
                                  QSizePolicy::Preferred);
}

QString TkvStatusBar::PanelText(int Index) const
{
    return Index >= 0 && Index < FPanels.size() ? FPanels[Index]->text() : QString();
}

void TkvStatusBar::SetPanelText(int Index, const QString &Text)
{
    if (Index >= 0 && Index < FPanels.size())
        FPanels[Index]->setText(Text);
}

void TkvStatusBar::SetPanelWidth(int Index, int Width)
{
    if (Index >= 0 && Index < FPanels.size())
        FPanels[Index]->setMinimumWidth(Width);
}
