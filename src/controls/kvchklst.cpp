/*
 * A list whose items carry two check boxes, left and right, in front of their text. All values
 * live in the items' data roles: the delegate reads them to paint, and the getters and setters
 * work on the same roles, so there is no second copy to keep in step. Mouse and space bar end in
 * ToggleL or ToggleR, which change a state, emit the click signals and keep the two boxes
 * consistent. Save takes a snapshot of the states by row, against which IsChanged and
 * GetIsChangedLines compare. Painting and hit testing share CheckSlotWidth and must use the same
 * geometry.
 */
#include "kvchklst.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>

namespace {

// The four values of an item live in its data roles.
constexpr int RoleStateL = Qt::UserRole + 1;
constexpr int RoleStateR = Qt::UserRole + 2;
// Stored as disabled rather than enabled, so that an item on which nothing was set reads as false
// and both its boxes are usable.
constexpr int RoleDisabledL = Qt::UserRole + 3;
constexpr int RoleDisabledR = Qt::UserRole + 4;
constexpr int RoleData = Qt::UserRole + 5;

int CheckBoxSize(const QWidget *w)
{
    return w->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w);
}

class TkvCheckListDelegate : public QStyledItemDelegate {
public:
    explicit TkvCheckListDelegate(TkvCheckListBox *list) : QStyledItemDelegate(list), FList(list) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const int slot = FList->CheckSlotWidth();
        const bool enabled = FList->isEnabled();
        const bool rtl = option.direction == Qt::RightToLeft;
        for (int box = 0; box < 2; ++box) {
            QRect r = option.rect;
            r.setWidth(slot);
            // Right to left, the slots are counted from the right edge. With a rectangle from 0 to
            // 99 and a slot of 15, box 0 covers 85 to 99 and box 1 covers 70 to 84; ToggleAt
            // mirrors the click the same way.
            r.moveLeft(rtl ? option.rect.right() - slot * (box + 1) + 1 : option.rect.left() + slot * box);
            const auto state = Qt::CheckState(index.data(box == 0 ? RoleStateL : RoleStateR).toInt());
            const bool boxEnabled = enabled && !index.data(box == 0 ? RoleDisabledL : RoleDisabledR).toBool();
            DrawBox(painter, r, state, boxEnabled);
        }
        QStyleOptionViewItem opt(option);
        if (rtl)
            opt.rect.setRight(opt.rect.right() - 2 * slot);
        else
            opt.rect.setLeft(opt.rect.left() + 2 * slot);
        // A disabled left box grays the item's text.
        if (!enabled || index.data(RoleDisabledL).toBool())
            opt.palette.setColor(QPalette::Text, opt.palette.color(QPalette::Disabled, QPalette::Text));
        QStyledItemDelegate::paint(painter, opt, index);
    }

    // Leaves room for both slots beside the text, and keeps the row at least 2 pixels taller than
    // the check box even when the font is small.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // The standard item height: the height of "Wg" in the control's font.
        s.setHeight(qMax(FList->fontMetrics().boundingRect(QStringLiteral("Wg")).height(),
                         CheckBoxSize(FList)) + 2);
        s.setWidth(s.width() + 2 * FList->CheckSlotWidth());
        return s;
    }

private:
    void DrawBox(QPainter *painter, const QRect &slot, Qt::CheckState state, bool enabled) const
    {
        const int size = CheckBoxSize(FList);
        QStyleOptionButton o;
        o.initFrom(FList);
        o.rect = QRect(slot.left() + (slot.width() - size) / 2, slot.top() + (slot.height() - size) / 2,
                       size, size);
        o.state = enabled ? QStyle::State_Enabled : QStyle::State_None;
        o.state |= state == Qt::Checked ? QStyle::State_On
                   : state == Qt::PartiallyChecked ? QStyle::State_NoChange
                                                   : QStyle::State_Off;
        painter->save();
        if (FList->Flat()) {
            // Flat look: no 3D edge, a thin frame in the shadow colour.
            painter->setClipRect(o.rect.adjusted(2, 2, -2, -2));
            FList->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &o, painter, FList);
            // The frame lies just outside the clipped area, so clipping has to end first. For a 13
            // pixel box the indicator shows in pixels 2 to 10 and the frame is drawn on 1 and 11.
            painter->setClipping(false);
            painter->setBrush(Qt::NoBrush);
            painter->setPen(FList->palette().color(QPalette::Dark));
            painter->drawRect(o.rect.adjusted(1, 1, -2, -2));
        } else {
            FList->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &o, painter, FList);
        }
        painter->restore();
    }

    TkvCheckListBox *FList;
};

} // namespace

TkvCheckListBox::TkvCheckListBox(QWidget *parent) : QListWidget(parent)
{
    setItemDelegate(new TkvCheckListDelegate(this));
    setUniformItemSizes(true);
}

void TkvCheckListBox::SetFlat(bool Value)
{
    FFlat = Value;
    viewport()->update();
}

int TkvCheckListBox::CheckSlotWidth() const
{
    return CheckBoxSize(this) + 2;
}

// An index without an item and an item without a stored state both read as Unchecked.
Qt::CheckState TkvCheckListBox::GetStateL(int Index) const
{
    const QListWidgetItem *i = item(Index);
    return i ? Qt::CheckState(i->data(RoleStateL).toInt()) : Qt::Unchecked;
}

Qt::CheckState TkvCheckListBox::GetStateR(int Index) const
{
    const QListWidgetItem *i = item(Index);
    return i ? Qt::CheckState(i->data(RoleStateR).toInt()) : Qt::Unchecked;
}

// Writes only a real change and ignores an index without an item. The click signals are not
// emitted here, only by the toggle methods.
void TkvCheckListBox::SetStateL(int Index, Qt::CheckState Value)
{
    if (QListWidgetItem *i = item(Index); i && GetStateL(Index) != Value)
        i->setData(RoleStateL, int(Value));
}

void TkvCheckListBox::SetStateR(int Index, Qt::CheckState Value)
{
    if (QListWidgetItem *i = item(Index); i && GetStateR(Index) != Value)
        i->setData(RoleStateR, int(Value));
}

bool TkvCheckListBox::GetItemEnabledL(int Index) const
{
    const QListWidgetItem *i = item(Index);
    return !i || !i->data(RoleDisabledL).toBool();
}

bool TkvCheckListBox::GetItemEnabledR(int Index) const
{
    const QListWidgetItem *i = item(Index);
    return !i || !i->data(RoleDisabledR).toBool();
}

void TkvCheckListBox::SetItemEnabledL(int Index, bool Value)
{
    if (QListWidgetItem *i = item(Index); i && GetItemEnabledL(Index) != Value)
        i->setData(RoleDisabledL, !Value);
}

void TkvCheckListBox::SetItemEnabledR(int Index, bool Value)
{
    if (QListWidgetItem *i = item(Index); i && GetItemEnabledR(Index) != Value)
        i->setData(RoleDisabledR, !Value);
}

int TkvCheckListBox::ItemData(int Index) const
{
    const QListWidgetItem *i = item(Index);
    return i ? i->data(RoleData).toInt() : 0;
}

void TkvCheckListBox::SetItemData(int Index, int Value)
{
    if (QListWidgetItem *i = item(Index))
        i->setData(RoleData, Value);
}

// Packs both states into one number for comparison, the left in the upper part. With Checked as 2,
// left checked and right clear give 2 * 65536 + 0 = 131072; a state is at most 2, so the parts
// cannot mix.
int TkvCheckListBox::StateCode(int Index) const
{
    return int(GetStateL(Index)) * 65536 + int(GetStateR(Index));
}

void TkvCheckListBox::Save()
{
    FSaveChecked.clear();
    for (int i = 0; i < count(); ++i)
        FSaveChecked << StateCode(i);
}

// Compares row by row with the last Save, so added or removed rows count as a change, and so do
// rows that swapped different states.
bool TkvCheckListBox::IsChanged() const
{
    if (count() != FSaveChecked.size())
        return true;
    for (int i = 0; i < count(); ++i)
        if (StateCode(i) != FSaveChecked[i])
            return true;
    return false;
}

// A row that is outside the list or had no counterpart at the last Save counts as changed.
bool TkvCheckListBox::GetIsChangedLines(int Index) const
{
    if (Index < 0 || Index >= count() || Index >= FSaveChecked.size())
        return true;
    return StateCode(Index) != FSaveChecked[Index];
}

// The cycle is clear, checked, clear; with FAllowGrayed it is clear, grayed, checked, clear.
Qt::CheckState TkvCheckListBox::Toggled(Qt::CheckState State) const
{
    switch (State) {
    case Qt::Unchecked: return FAllowGrayed ? Qt::PartiallyChecked : Qt::Checked;
    case Qt::Checked: return Qt::Unchecked;
    default: return Qt::Checked;
    }
}

// Clearing the left box clears the right one too. OnClickCheckL is emitted before that, so its
// handler still sees the former right state; OnClickCheckR follows only if the right box really
// changed.
void TkvCheckListBox::ToggleL(int Index)
{
    if (!item(Index) || !isEnabled() || !GetItemEnabledL(Index))
        return;
    SetStateL(Index, Toggled(GetStateL(Index)));
    emit OnClickCheckL();
    if (GetStateL(Index) == Qt::Unchecked && GetStateR(Index) != Qt::Unchecked) {
        SetStateR(Index, Qt::Unchecked);
        emit OnClickCheckR();
    }
}

void TkvCheckListBox::ToggleR(int Index)
{
    if (!item(Index) || !isEnabled() || !GetItemEnabledR(Index))
        return;
    SetStateR(Index, Toggled(GetStateR(Index)));
    emit OnClickCheckR();
    // The counterpart of the rule in ToggleL: a fully checked right box pulls the left one to
    // checked. A grayed right box leaves the left as it is.
    if (GetStateR(Index) == Qt::Checked && GetStateL(Index) != Qt::Checked) {
        SetStateL(Index, Qt::Checked);
        emit OnClickCheckL();
    }
}

// Turns a click into a toggle by its distance from the edge where the row starts: with a slot of
// 15, 0 to 14 is the left box, 15 to 29 the right one, and anything beyond is text.
void TkvCheckListBox::ToggleAt(const QPoint &Pos)
{
    const QModelIndex index = indexAt(Pos);
    if (!index.isValid())
        return;
    const QRect r = visualRect(index);
    const int slot = CheckSlotWidth();
    const int x = layoutDirection() == Qt::RightToLeft ? r.right() - Pos.x() : Pos.x() - r.left();
    if (x >= 0 && x < slot)
        ToggleL(index.row());
    else if (x >= slot && x < 2 * slot)
        ToggleR(index.row());
}

// The list handles the press first, so the row is already current when the click signals go out.
// FPressed tells mouseDoubleClickEvent that the press came through here.
void TkvCheckListBox::mousePressEvent(QMouseEvent *e)
{
    QListWidget::mousePressEvent(e);
    FPressed = true;
    if (e->button() == Qt::LeftButton)
        ToggleAt(e->position().toPoint());
}

void TkvCheckListBox::mouseDoubleClickEvent(QMouseEvent *e)
{
    // The second of two quick clicks is a press as well: it toggles the box again. The list view
    // treats it as a press itself only off the item of the first click; on that item it reports
    // the double-click alone (the window's handler still runs).
    FPressed = false;
    QListWidget::mouseDoubleClickEvent(e);
    // If the list view passed the event on as a press, mousePressEvent has toggled the box
    // already, and a second toggle would undo it.
    if (!FPressed && e->button() == Qt::LeftButton)
        ToggleAt(e->position().toPoint());
}

// The plain space bar works the left box only and is not passed on to the list. Without a current
// row the index is -1, which ToggleL ignores.
void TkvCheckListBox::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Space && e->modifiers() == Qt::NoModifier) {
        ToggleL(currentRow());
        e->accept();
        return;
    }
    QListWidget::keyPressEvent(e);
}

// With FAutoSave each gain of focus takes a new snapshot, so changes are then measured from the
// last time the list was entered.
void TkvCheckListBox::focusInEvent(QFocusEvent *e)
{
    if (FAutoSave)
        Save();
    QListWidget::focusInEvent(e);
}
