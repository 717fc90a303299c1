// The main window's menus "ユーザー定義コマンド" and "レポート出力": one item per command file and
// per report definition of the data folder, each run for the current connection window's list.
#include "fmain.h"

#include "fobject.h"
#include "fusercmd.h"
#include "kvsub_guard.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

void TfrmMain::buildUserMenus()
{
    // The editors of commands and reports change the files: the menus follow when they close.
    connect(Action(QStringLiteral("actToolCommandSetup")), &QAction::triggered, this, [this] { SetCommandList(); });
    connect(Action(QStringLiteral("actToolReportSetup")), &QAction::triggered, this, [this] { SetReportList(); });
    // The report items follow the selection of the current list while the program is idle.
    auto *idle = new QTimer(this);
    idle->setInterval(250);
    connect(idle, &QTimer::timeout, this, &TfrmMain::actToolReportSetupUpdate);
    idle->start();
    connect(mnuReportMenu, &QMenu::aboutToShow, this, &TfrmMain::actToolReportSetupUpdate);
}

void TfrmMain::SetCommandList()
{
    ::SetCommandList(mnuCommandMenu, [this](QAction *Item) { mnuUserCommandClick(Item); });
    Q_EMIT commandListChanged();
}

void TfrmMain::SetReportList()
{
    ::SetReportList(mnuReportMenu, [this](QAction *Item) { mnuReportClick(Item); });
    actToolReportSetupUpdate();
    Q_EMIT reportListChanged();
}

void TfrmMain::mnuUserCommandClick(QAction *Item)
{
    TfrmObject *form = CurrentForm();
    if (!Item || !Item->isVisible() || !form)
        return;
    const QString name = Item->property("kvCaption").toString();
    KvGuard([form, name] { ::UserCommandClick(*form, name); });
}

void TfrmMain::mnuReportClick(QAction *Item)
{
    TfrmObject *form = CurrentForm();
    if (!Item || !Item->isVisible() || !form)
        return;
    const QString name = Item->property("kvCaption").toString();
    const int mode = Item->data().toInt();
    KvGuard([form, name, mode] { ::ReportClick(*form, name, mode); });
}

void TfrmMain::actToolReportSetupUpdate()
{
    TfrmObject *form = CurrentForm();
    const bool on = form && form->SelectedCount() > 0;
    for (QAction *a : mnuReportMenu->actions()) {
        if (a->isSeparator())
            break;
        a->setEnabled(on);
    }
}
