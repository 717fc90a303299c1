// The connection window's object list seen through TkvObjectListHost: what the list report, the
// DDL printing and the user commands walk.
#include "fobject.h"

#include "fmain.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvwait.h"

#include <QHeaderView>
#include <QTreeWidgetItem>

#include <algorithm>

// Gives list walkers row numbers, row copies and captions in place of the tree items themselves. A
// caller takes the numbers from SelectedRows and passes them to Row, Deselect or MakeVisible; they
// are positions, so sorting or refilling the list makes them stale. Without a list, the row
// methods return empty results or do nothing.
QList<int> TfrmObject::SelectedRows() const
{
    QList<int> rows;
    if (!lstObject)
        return rows;
    for (QTreeWidgetItem *item : lstObject->selectedItems())
        rows << lstObject->indexOfTopLevelItem(item);
    rows.removeAll(-1);
    std::sort(rows.begin(), rows.end());
    return rows;
}

TkvObjectRow TfrmObject::Row(int Index) const
{
    // An index out of range gives a null item, which ObjectRow turns into an empty row.
    return ObjectRow(lstObject ? lstObject->topLevelItem(Index) : nullptr);
}

void TfrmObject::Deselect(int Index)
{
    if (QTreeWidgetItem *item = lstObject ? lstObject->topLevelItem(Index) : nullptr)
        item->setSelected(false);
}

void TfrmObject::MakeVisible(int Index)
{
    if (QTreeWidgetItem *item = lstObject ? lstObject->topLevelItem(Index) : nullptr)
        lstObject->scrollToItem(item);
}

QStringList TfrmObject::ColumnCaptions() const
{
    QStringList captions;
    if (!lstObject)
        return captions;
    const QTreeWidgetItem *header = lstObject->headerItem();
    for (int i = 0; i < lstObject->columnCount(); ++i)
        captions << header->text(i);
    return captions;
}

void TfrmObject::OpenSQLWindow(const QString &SQL)
{
    const TkvSQLWindowOpener opener = KvSQLWindowOpener();
    // A missing opener is reported by exception, so the caller can't take the SQL as shown.
    if (!opener)
        throw EkvDBError(QStringLiteral("SQLウィンドウを開くことができません。"));
    opener(this, SQL);
}

QStringList TfrmObject::ObjectDDL(const TkvObjectRow &Row)
{
    // Sub counts from the column after the name: Sub(0) is column 1, the schema, and Sub(8) is
    // column 9, read as 0 when not numeric.
    return ObjectScript(Row.ImageIndex, Row.Sub(0), Row.Caption, QString(), QString(), Row.Sub(8).toInt(),
                        Row.Sub(11));
}

void TfrmObject::DetachListHandler()
{
    // While detached, deselecting many rows doesn't refresh the status bar for each one.
    if (lstObject)
        disconnect(lstObject, &QTreeWidget::itemSelectionChanged, this, &TfrmObject::lstObjectChange);
}

void TfrmObject::AttachListHandler()
{
    if (!lstObject)
        return;
    // Connected once, whatever the number of detach calls before.
    disconnect(lstObject, &QTreeWidget::itemSelectionChanged, this, &TfrmObject::lstObjectChange);
    connect(lstObject, &QTreeWidget::itemSelectionChanged, this, &TfrmObject::lstObjectChange);
    // Selection changes made while detached sent nothing here, so the count is refreshed once by
    // hand.
    lstObjectChange();
}

void TfrmObject::SetLoopMessage(int Done, int Total)
{
    if (frmMain)
        frmMain->SetLoopMessage(Done, Total);
}

void TfrmObject::SetDefMessage()
{
    if (frmMain)
        frmMain->SetDefMessage();
}

bool TfrmObject::EscapePressed()
{
    return IsEscapePressed();
}
