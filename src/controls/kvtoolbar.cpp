#include "kvtoolbar.h"

#include <QAction>
#include <QToolBar>
#include <QToolButton>

void KvSetCommandButtonWidths(QToolBar *Bar)
{
    for (QAction *a : Bar->actions())
        if (auto *b = qobject_cast<QToolButton *>(Bar->widgetForAction(a)))
            b->setMinimumWidth(KvCommandButtonWidth);
}
