// The table window's data page: its tool bar, the SELECT built from the shown columns, the
// filter and sort grid and the free condition, and the data frame that runs it.
#include "ftable.h"
#include "kvsub_guard.h"
#include "rpartition.h"

#include "ffldlist.h"
#include "fobject.h"
#include "kvgrid.h"
#include "kvimages.h"
#include "kvstdctl.h"
#include "kvsub_files.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "rdata.h"
#include "rdatapage.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QToolBar>
#include <QVBoxLayout>

void TfrmTable::BuildDataPage()
{
    // The filter panel shared with the view windows sits above the place of the data frame.
    pnlWhere = new TkvDataFilterPanel(tabData);
    PageLayout(tabData)->insertWidget(0, pnlWhere);
    tolField = pnlWhere->tolField;
    btnExec = pnlWhere->btnExec;
    btnField = pnlWhere->btnField;
    btnWhere = pnlWhere->btnWhere;
    btnGrdWhereClear = pnlWhere->btnGrdWhereClear;
    btnExecSQL = pnlWhere->btnExecSQL;
    cmbWhere = pnlWhere->cmbWhere;
    txtRecord = pnlWhere->txtRecord;
    grdWhere = pnlWhere->grdWhere;
    if (FDefTopRecord > 0)
        txtRecord->setText(QString::number(FDefTopRecord));
    pnlWhere->LoadHistory(Schema(), ObjectName());
    connect(btnExec, &QAction::triggered, this, KvGuarded([this] { Reload(this); }));
    connect(pnlWhere, &TkvDataFilterPanel::EnterPressed, this, KvGuarded([this] { Reload(this); }));
    connect(btnField, &QAction::triggered, this, KvGuarded([this] { btnFieldClick(); }));
    connect(btnGrdWhereClear, &QAction::triggered, this, KvGuarded([this] { btnGrdWhereClearClick(); }));
    connect(btnExecSQL, &QAction::triggered, this, KvGuarded([this] { btnExecSQLClick(); }));

    fraData = new TfraData(this);
    SetDataFrame(fraData);
    pnlWhere->PlaceDataBar(fraData->tolLeft);
    // The filter grid starts from the columns as last read.
    CarryFilterGrid();
}

TfraData *TfrmTable::DataFrame()
{
    // Most windows never show their data page, and its grids are the dearest part of the window
    // to build: the page's controls are made when it is first needed.
    if (!fraData)
        BuildDataPage();
    return fraData;
}

QString TfrmTable::BuildDataSelect()
{
    DataFrame(); // the filter controls
    return pnlWhere->BuildSelect(Schema(), ObjectName(), FShowFld);
}

void TfrmTable::PageShown(QWidget *Page)
{
    // The partition page reads the inheritance trees of the table each time it is shown.
    if (Page == tabPartition && !IsNew() && SourceMode == smShow) {
        PartitionFrame()->prcShowData(Schema(), ObjectName());
        return;
    }
    if (Page == tabStorage && SourceMode == smShow) {
        try {
            Storage();
        } catch (const EkvDBError &e) {
            KvShowError(e, MB_ICONERROR);
        }
        return;
    }
    if (Page != tabData || SourceMode != smShow)
        return;
    TfraData *fraData = DataFrame();
    if (IsNew())
        return;
    // A failing statement is reported here: the page change and the window's start go on.
    try {
        fraData->SetTableName(Schema(), ObjectName());
        fraData->SetSQL(BuildDataSelect());
        if (!fraData->SQL().isEmpty()) {
            fraData->Prepare();
            fraData->Open();
        }
    } catch (const EkvAbort &) {
    } catch (const EkvDBError &e) {
        KvShowError(e, MB_ICONERROR);
    }
}

void TfrmTable::btnExecSQLClick()
{
    try {
        QApplication::clipboard()->setText(BuildDataSelect());
    } catch (const EkvAbort &) {
        return;
    }
    ShowMsg(QStringLiteral("指定した条件のSELECT文を、\r\nクリップボードに出力しました。"), MB_ICONINFORMATION);
}

void TfrmTable::btnGrdWhereClearClick()
{
    pnlWhere->ClearConditions();
}

void TfrmTable::btnFieldClick()
{
    if (TfrmFieldList::ShowWindow(OwnerForm(), Schema(), ObjectName(), FShowFld) == mrOk)
        Reload(this);
}
