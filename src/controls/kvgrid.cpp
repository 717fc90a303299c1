#include "kvgrid.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QDropEvent>

#include <algorithm>
#include <memory>

namespace {

bool IsCheckStyle(TkvGridEditStyle s) { return s == geCheckBox || s == geViewCheckBox; }

bool StartsWithAsciiCase(const QString &text, const QString &prefix)
{
    if (prefix.size() > text.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        QChar a = text[i], b = prefix[i];
        if (a.unicode() < 128)
            a = QChar(QChar::toLower(a.unicode()));
        if (b.unicode() < 128)
            b = QChar(QChar::toLower(b.unicode()));
        if (a != b)
            return false;
    }
    return true;
}

QIcon EllipsisIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::black);
    for (int i = 0; i < 3; ++i)
        p.drawPoint(3 + i * 4, 11);
    return QIcon(pm);
}

QIcon ArrowIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::black);
    p.setPen(Qt::NoPen);
    const QPointF pts[3] = {{4, 6}, {12, 6}, {8, 11}};
    p.drawPolygon(pts, 3);
    return QIcon(pm);
}

class TkvGridDelegate : public QStyledItemDelegate {
public:
    explicit TkvGridDelegate(TkvStringGrid *grid) : QStyledItemDelegate(grid), FGrid(grid) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &index) const override
    {
        const int col = index.column(), row = index.row() + FGrid->FixedRows();
        const TkvGridEditStyle style = FGrid->GetEditStyles(col);
        if (IsCheckStyle(style))
            return nullptr;
        return new TkvInplaceEditor(FGrid, style, col, row, parent);
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *e = static_cast<TkvInplaceEditor *>(editor);
        e->setText(FGrid->Cells(index.column(), index.row() + FGrid->FixedRows()));
        e->selectAll();
        if (FGrid->OnShowEditor)
            FGrid->OnShowEditor(FGrid, e->Col(), e->Row(), e);
    }
    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &) const override
    {
        static_cast<TkvInplaceEditor *>(editor)->InputComplite();
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        // Enter is the grid's own key in the Access mode, and in the Excel mode in a plain cell:
        // the editor writes its cell and the grid moves on. Qt's delegate would queue a commit
        // and close of this editor as well, which then reaches the grid after the editor is gone
        // (or the next one stands there).
        if (Event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(Event)->key();
            auto *editor = qobject_cast<TkvInplaceEditor *>(Watched);
            const bool ctrl = static_cast<QKeyEvent *>(Event)->modifiers() & Qt::ControlModifier;
            if (editor && (key == Qt::Key_Return || key == Qt::Key_Enter)
                && (FGrid->GridMode() == geAccess || (FGrid->GridMode() == geExcel && editor->Style() == geSimple)
                    || (ctrl && editor->Style() == geEllipsis)))
                return false;
            // Escape in the Access mode keeps what was typed: the editor writes its cell and stays
            // open (the delegate would throw the text away).
            if (editor && key == Qt::Key_Escape && FGrid->GridMode() == geAccess) {
                editor->InputComplite();
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(Watched, Event);
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const int col = index.column(), row = index.row() + FGrid->FixedRows();
        if (!IsCheckStyle(FGrid->GetEditStyles(col))) {
            QStyledItemDelegate::paint(painter, option, index);
        } else {
            // Background and selection as for any cell, the text replaced by the check image.
            QStyleOptionViewItem opt(option);
            initStyleOption(&opt, index);
            opt.text.clear();
            FGrid->style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, FGrid);
            FGrid->DrawCheck(painter, col, row, option.rect, true);
        }
        // Then the window's own drawing of the cell.
        if (FGrid->OnDrawCell) {
            painter->save();
            painter->setClipRect(option.rect, Qt::IntersectClip);
            FGrid->OnDrawCell(FGrid, col, row, painter, option.rect, bool(option.state & QStyle::State_Selected));
            painter->restore();
        }
    }

private:
    TkvStringGrid *FGrid;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// TkvInplaceEditor

TkvInplaceEditor::TkvInplaceEditor(TkvStringGrid *Grid, TkvGridEditStyle Style, int ACol,
                                   int ARow, QWidget *parent)
    : QLineEdit(parent), FGrid(Grid), FStyle(Style), FCol(ACol), FRow(ARow)
{
    setFrame(false);
    if (FStyle == geEllipsis) {
        FButton = addAction(EllipsisIcon(), QLineEdit::TrailingPosition);
        FButton->setToolTip(QStringLiteral("..."));
        connect(FButton, &QAction::triggered, this, [this] {
            if (FGrid->OnEditButtonClick)
                FGrid->OnEditButtonClick(FGrid);
        });
    } else if (FStyle == gePickList || FStyle == geDropList) {
        QAction *button = addAction(ArrowIcon(), QLineEdit::TrailingPosition);
        connect(button, &QAction::triggered, this, [this] { ListVisible() ? CloseUp(false) : DropDown(); });
    }
    if (FStyle == geDropList)
        setMaxLength(32767); // no length limit beyond the edit's own
    // The editor belongs to its cell: rows inserted, deleted or moved above it carry it along
    // with its row, and when its own row is deleted it has no cell left to write to. It may be
    // made while the grid is about to remove rows (the current cell moves first), so the row it
    // is given is followed through the model rather than kept as a number.
    QAbstractItemModel *model = FGrid->model();
    const auto cell = std::make_shared<QPersistentModelIndex>(model->index(ARow - FGrid->FixedRows(), ACol));
    const auto follow = [this, cell] {
        FRow = cell->isValid() ? cell->row() + FGrid->FixedRows() : -1;
        FCol = cell->isValid() ? cell->column() : -1;
    };
    connect(model, &QAbstractItemModel::rowsInserted, this, follow);
    connect(model, &QAbstractItemModel::rowsRemoved, this, follow);
    connect(model, &QAbstractItemModel::rowsMoved, this, follow);
    connect(model, &QAbstractItemModel::columnsInserted, this, follow);
    connect(model, &QAbstractItemModel::columnsRemoved, this, follow);
    connect(model, &QAbstractItemModel::layoutChanged, this, follow);
    connect(model, &QAbstractItemModel::modelReset, this, follow);
}

QStringList TkvInplaceEditor::PickList() const
{
    QStringList items;
    if (FGrid->OnGetPickListitems)
        FGrid->OnGetPickListitems(FCol, FRow, items);
    return items;
}

QStringList TkvInplaceEditor::PickListAliases() const
{
    QStringList names;
    if (FGrid->OnGetPickListAliases)
        FGrid->OnGetPickListAliases(FCol, FRow, names);
    return names;
}

void TkvInplaceEditor::EditButtonClick()
{
    if (FButton)
        FButton->trigger();
}

bool TkvInplaceEditor::ListVisible() const
{
    return FList && FList->isVisible();
}

void TkvInplaceEditor::DropDown()
{
    const QStringList items = PickList();
    if (!FList) {
        FList = new QListWidget(this);
        FList->setWindowFlags(Qt::Popup);
        FList->installEventFilter(this);
        connect(FList, &QListWidget::itemClicked, this, [this] { CloseUp(true); });
    }
    FList->clear();
    FList->addItems(items);
    const int found = int(items.indexOf(text()));
    FList->setCurrentRow(found >= 0 ? found : 0);
    const int rowHeight = qMax(FList->sizeHintForRow(0), fontMetrics().height());
    const int rows = qBound(1, int(items.size()), 20); // 20 rows at most
    FList->resize(qMax(width(), FList->sizeHintForColumn(0) + 24), rowHeight * rows + 4);
    FList->move(mapToGlobal(QPoint(0, height())));
    FList->show();
    FList->setFocus();
}

void TkvInplaceEditor::CloseUp(bool Accept)
{
    if (!FList)
        return;
    const int index = FList->currentRow();
    const QString chosen = FList->currentItem() ? FList->currentItem()->text() : QString();
    FList->hide();
    setFocus();
    if (Accept && index >= 0) {
        setText(chosen);
        selectAll();
        if (FGrid->OnSelectListItems)
            FGrid->OnSelectListItems(FGrid, FCol, FRow, index);
    }
}

bool TkvInplaceEditor::eventFilter(QObject *o, QEvent *e)
{
    if (o == FList && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        // The key that dropped the list closes it again, taking the marked entry as Enter does.
        const auto mods = k->modifiers() & ~Qt::KeypadModifier;
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter ||
            (k->key() == Qt::Key_F4 && mods == Qt::NoModifier) ||
            (k->key() == Qt::Key_Down && mods == Qt::AltModifier)) {
            CloseUp(true);
            return true;
        }
        if (k->key() == Qt::Key_Escape) {
            CloseUp(false);
            return true;
        }
    }
    // A press outside the dropped list closes it as a combo box's list closes, the cell keeping
    // its text (a list view takes no press on itself, so Qt's closing of pop-ups never runs).
    // A press on this editor (its arrow) only closes the list, without opening it again.
    if (o == FList && e->type() == QEvent::MouseButtonPress && FList->isVisible()) {
        auto *m = static_cast<QMouseEvent *>(e);
        if (!FList->rect().contains(m->position().toPoint())) {
            FList->setAttribute(Qt::WA_NoMouseReplay, rect().contains(mapFromGlobal(m->globalPosition().toPoint())));
            CloseUp(false);
            return true;
        }
    }
    return QLineEdit::eventFilter(o, e);
}

void TkvInplaceEditor::InputComplite()
{
    if (FRow < FGrid->FixedRows() || FCol < 0) // its row is gone, and what was typed with it
        return;
    if (text() != FGrid->Cells(FCol, FRow))
        FGrid->SetEditText(FCol, FRow, text());
}

void TkvInplaceEditor::keyPressEvent(QKeyEvent *e)
{
    const TkvGridEditorMode mode = FGrid->GridMode();
    const int key = e->key();
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const bool pick = FStyle == gePickList || FStyle == geDropList;

    // A key that still reaches this editor after the cursor left its cell (a row added or the
    // cell changed while keys were on their way) belongs to the cell the cursor stands on.
    if (FRow != FGrid->Row() || FCol != FGrid->Col()) {
        QCoreApplication::sendEvent(FGrid, e);
        return;
    }
    // F4 drops the list as Alt+Down does, as it drops a combo box's list or a date picker's
    // calendar.
    if (pick && (key == Qt::Key_F4 || (key == Qt::Key_Down &&
                                        (mode != geAccess || (e->modifiers() & Qt::AltModifier))))) {
        DropDown();
        return;
    }
    // Ctrl+Enter presses the ellipsis button, as a click on it does.
    if (FStyle == geEllipsis && (key == Qt::Key_Return || key == Qt::Key_Enter) &&
        (e->modifiers() & Qt::ControlModifier)) {
        EditButtonClick();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (mode == geAccess) {
            InputComplite();
            FGrid->EditorEnter(shift);
            return;
        }
        if (mode == geExcel && FStyle == geSimple) {
            FGrid->EditorEnter(shift);
            return;
        }
    }
    if (mode == geAccess) {
        switch (key) {
        case Qt::Key_Tab: case Qt::Key_Backtab: case Qt::Key_Escape: case Qt::Key_PageUp:
        case Qt::Key_PageDown: case Qt::Key_End: case Qt::Key_Home: case Qt::Key_Up:
        case Qt::Key_Down:
            InputComplite();
            break;
        case Qt::Key_Left: case Qt::Key_Right: {
            const bool whole = text().isEmpty() ||
                               (selectionStart() == 0 && selectedText().length() == text().length());
            if (whole) {
                InputComplite();
                FGrid->EditorMoveCol(key == Qt::Key_Left ? -1 : 1);
                return;
            }
            break;
        }
        default: break;
        }
    }

    // Completion from the pick list while typing.
    const QString ch = e->text();
    if (pick && ch.size() == 1 && ch[0].isPrint() && key != Qt::Key_Backspace &&
        key != Qt::Key_Tab && key != Qt::Key_Escape && !(e->modifiers() & Qt::ControlModifier)) {
        const QString typed = (hasSelectedText() ? text().left(selectionStart()) : text()) + ch;
        // An entry, or another spelling the cell takes, that is the typed text itself goes before
        // the longer entries it begins (int4 stays int4 rather than becoming int4multirange).
        const QStringList aliases = PickListAliases();
        for (const QString &name : aliases) {
            if (name.size() == typed.size() && StartsWithAsciiCase(name, typed)) {
                setText(name);
                return;
            }
        }
        QStringList entries = PickList();
        std::stable_partition(entries.begin(), entries.end(),
                              [&typed](const QString &entry) { return entry.size() == typed.size(); });
        for (const QString &entry : entries) {
            if (StartsWithAsciiCase(entry, typed)) {
                setText(entry);
                // Caret after the typed part, the rest of the entry selected.
                setSelection(int(entry.length()), int(typed.length() - entry.length()));
                return;
            }
        }
    }
    QLineEdit::keyPressEvent(e);
}

// Drags over the editor are the grid's, at the same place of its data area.
void TkvInplaceEditor::dragEnterEvent(QDragEnterEvent *e)
{
    FGrid->DragEvent(e, mapTo(FGrid->viewport(), e->position().toPoint()));
}

void TkvInplaceEditor::dragMoveEvent(QDragMoveEvent *e)
{
    FGrid->DragEvent(e, mapTo(FGrid->viewport(), e->position().toPoint()));
}

void TkvInplaceEditor::dropEvent(QDropEvent *e)
{
    FGrid->DragEvent(e, mapTo(FGrid->viewport(), e->position().toPoint()));
}

void TkvInplaceEditor::mouseDoubleClickEvent(QMouseEvent *e)
{
    if ((FStyle == gePickList || FStyle == geDropList)) {
        // Double-click steps to the next entry of the list; with fewer than two nothing happens.
        const QStringList items = PickList();
        if (items.size() < 2)
            return;
        const int i = int(items.indexOf(text()));
        setText(items[(i + 1) % items.size()]);
        selectAll();
        return;
    }
    QLineEdit::mouseDoubleClickEvent(e);
}

// ---------------------------------------------------------------------------------------------
// TkvStringGrid

bool TkvStringGrid::DragEvent(QDropEvent *e, const QPoint &Pos)
{
    bool accept = false;
    if (e->type() == QEvent::Drop) {
        if (OnDragDrop)
            OnDragDrop(this, e->source(), Pos.x(), Pos.y());
        accept = bool(OnDragDrop);
    } else if (OnDragOver) {
        OnDragOver(this, e->source(), Pos.x(), Pos.y(), accept);
    }
    if (accept)
        e->acceptProposedAction();
    else
        e->ignore();
    return accept;
}

void TkvStringGrid::dragEnterEvent(QDragEnterEvent *e)
{
    DragEvent(e, e->position().toPoint());
}

void TkvStringGrid::dragMoveEvent(QDragMoveEvent *e)
{
    DragEvent(e, e->position().toPoint());
}

void TkvStringGrid::dropEvent(QDropEvent *e)
{
    DragEvent(e, e->position().toPoint());
}

TkvStringGrid::TkvStringGrid(QWidget *parent) : QTableWidget(parent)
{
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setItemDelegate(new TkvGridDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    verticalHeader()->setVisible(false);
    verticalHeader()->setDefaultSectionSize(18);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    SetGridMode(geNormal);
    connect(model(), &QAbstractItemModel::columnsInserted, this, [this] {
        while (FEditStyles.size() < columnCount())
            FEditStyles << geSimple;
    });
    connect(model(), &QAbstractItemModel::columnsRemoved, this, [this] {
        while (FEditStyles.size() > columnCount())
            FEditStyles.removeLast();
    });
}

TkvStringGrid::~TkvStringGrid() = default;

void TkvStringGrid::SetFixedRows(int Value)
{
    // Row 0 is the header; the grids of the program have one header row or none.
    Value = qBound(0, Value, 1);
    if (Value == FFixedRows)
        return;
    const int rows = RowCount();
    FFixedRows = Value;
    horizontalHeader()->setVisible(FFixedRows > 0);
    SetRowCount(rows);
}

void TkvStringGrid::SetRowCount(int Value)
{
    setRowCount(qMax(0, Value - FFixedRows));
}

void TkvStringGrid::SetColCount(int Value)
{
    setColumnCount(qMax(0, Value));
}

int TkvStringGrid::Row() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() + FFixedRows : FFixedRows;
}

int TkvStringGrid::Col() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() : 0;
}

void TkvStringGrid::SetCurrentCell(int ACol, int ARow)
{
    if (ARow >= FFixedRows && ARow < RowCount() && ACol >= 0 && ACol < ColCount())
        setCurrentCell(ARow - FFixedRows, ACol);
}

void TkvStringGrid::SetRow(int ARow) { SetCurrentCell(Col(), ARow); }
void TkvStringGrid::SetCol(int ACol) { SetCurrentCell(ACol, Row()); }

QTableWidgetItem *TkvStringGrid::CellItem(int ACol, int ARow, bool Create)
{
    if (ACol < 0 || ACol >= ColCount() || ARow < 0 || ARow >= RowCount())
        return nullptr;
    if (ARow < FFixedRows) {
        QTableWidgetItem *h = horizontalHeaderItem(ACol);
        if (!h && Create) {
            h = new QTableWidgetItem;
            setHorizontalHeaderItem(ACol, h);
        }
        return h;
    }
    QTableWidgetItem *it = item(ARow - FFixedRows, ACol);
    if (!it && Create) {
        it = new QTableWidgetItem;
        setItem(ARow - FFixedRows, ACol, it);
    }
    return it;
}

TkvGridFill::TkvGridFill(TkvStringGrid *Grid) : FGrid(Grid), FWasBlocked(Grid->model()->blockSignals(true)) {}

TkvGridFill::~TkvGridFill()
{
    QAbstractItemModel *m = FGrid->model();
    m->blockSignals(FWasBlocked);
    if (FWasBlocked)
        return;
    const int rows = m->rowCount(), cols = m->columnCount();
    if (cols > 0)
        emit m->headerDataChanged(Qt::Horizontal, 0, cols - 1);
    if (rows > 0 && cols > 0)
        emit m->dataChanged(m->index(0, 0), m->index(rows - 1, cols - 1));
    FGrid->viewport()->update();
}

QString TkvStringGrid::Cells(int ACol, int ARow) const
{
    auto *self = const_cast<TkvStringGrid *>(this);
    const QTableWidgetItem *it = self->CellItem(ACol, ARow, false);
    return it ? it->text() : QString();
}

void TkvStringGrid::SetCells(int ACol, int ARow, const QString &Value)
{
    if (ARow >= FFixedRows && ACol >= 0 && ACol < ColCount() && ARow < RowCount() && !item(ARow - FFixedRows, ACol)) {
        // A new cell gets its text before it joins the model: one change, not two.
        setItem(ARow - FFixedRows, ACol, new QTableWidgetItem(Value));
        return;
    }
    if (QTableWidgetItem *it = CellItem(ACol, ARow, true))
        it->setText(Value);
}

QVariant TkvStringGrid::Objects(int ACol, int ARow) const
{
    auto *self = const_cast<TkvStringGrid *>(this);
    const QTableWidgetItem *it = self->CellItem(ACol, ARow, false);
    return it ? it->data(Qt::UserRole) : QVariant();
}

void TkvStringGrid::SetObjects(int ACol, int ARow, const QVariant &Value)
{
    if (QTableWidgetItem *it = CellItem(ACol, ARow, true))
        it->setData(Qt::UserRole, Value);
}

QStringList TkvStringGrid::Rows(int ARow) const
{
    QStringList cells;
    if (ARow < 0 || ARow >= RowCount())
        return cells;
    for (int c = 0; c < ColCount(); ++c)
        cells << Cells(c, ARow);
    return cells;
}

void TkvStringGrid::SetHeader(const QStringList &Texts)
{
    if (FFixedRows == 0)
        return;
    for (int c = 0; c < ColCount(); ++c)
        SetCells(c, 0, c < Texts.size() ? Texts[c] : QString());
}

TkvGridEditStyle TkvStringGrid::GetEditStyles(int Index) const
{
    return Index >= 0 && Index < FEditStyles.size() ? FEditStyles[Index] : geSimple;
}

void TkvStringGrid::SetEditStyles(int Index, TkvGridEditStyle Value)
{
    if (Index < 0 || Index >= FEditStyles.size())
        return;
    FEditStyles[Index] = Value;
    viewport()->update();
}

void TkvStringGrid::SetGridMode(TkvGridEditorMode Value)
{
    FGridMode = Value;
    if (FGridMode == geAccess)
        setEditTriggers(QAbstractItemView::AllEditTriggers);
    else
        setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed);
}

void TkvStringGrid::SetFlatCheckBox(bool Value)
{
    FFlatCheckBox = Value;
    viewport()->update();
}

bool TkvStringGrid::IsCheckColumn(int ACol) const
{
    return IsCheckStyle(GetEditStyles(ACol));
}

bool TkvStringGrid::GetChecked(int ACol, int ARow) const
{
    return IsCheckColumn(ACol) && Cells(ACol, ARow) == QLatin1String("1");
}

void TkvStringGrid::SetChecked(int ACol, int ARow, bool Value)
{
    if (!IsCheckColumn(ACol))
        return;
    SetEditText(ACol, ARow, Value ? QStringLiteral("1") : QString());
}

void TkvStringGrid::DrawCheck(QPainter *Painter, int ACol, int ARow, const QRect &R,
                              bool AEnabled) const
{
    const int size = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
    QStyleOptionButton o;
    o.initFrom(this);
    o.rect = QRect(R.left() + (R.width() - size) / 2, R.top() + (R.height() - size) / 2, size, size);
    const QString v = Cells(ACol, ARow);
    o.state = AEnabled ? QStyle::State_Enabled : QStyle::State_None;
    o.state |= v == QLatin1String("1")   ? QStyle::State_On
               : v == QLatin1String("2") ? QStyle::State_NoChange
                                         : QStyle::State_Off;
    Painter->save();
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &o, Painter, this);
    if (FFlatCheckBox) {
        Painter->setBrush(Qt::NoBrush);
        Painter->setPen(palette().color(QPalette::Base));
        Painter->drawRect(o.rect.adjusted(1, 1, -2, -2));
        Painter->setPen(palette().color(QPalette::Dark));
        Painter->drawRect(o.rect.adjusted(0, 0, -1, -1));
    }
    Painter->restore();
}

void TkvStringGrid::SetEditText(int ACol, int ARow, const QString &Value)
{
    if (OnBeforeSetEditText)
        OnBeforeSetEditText(this, ACol, ARow, Value);
    SetCells(ACol, ARow, Value);
    if (OnSetEditText)
        OnSetEditText(this, ACol, ARow, Value);
}

void TkvStringGrid::Clear()
{
    setUpdatesEnabled(false);
    if (QWidget *editor = InplaceEditor())
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    setRowCount(1);
    for (int c = 0; c < ColCount(); ++c)
        setItem(0, c, nullptr);
    if (ColCount() > 0)
        setCurrentCell(0, 0);
    setUpdatesEnabled(true);
    viewport()->update();
}

void TkvStringGrid::MoveRow(int FromIndex, int ToIndex)
{
    const int from = FromIndex - FFixedRows, to = ToIndex - FFixedRows;
    if (from < 0 || to < 0 || from >= rowCount() || to >= rowCount() || from == to)
        return;
    // What the open editor holds is written to its own row before the rows move; the editor
    // closes with the row taken out and opens again on the current cell.
    const bool editing = state() == QAbstractItemView::EditingState;
    if (TkvInplaceEditor *editor = InplaceEditor()) {
        editor->InputComplite();
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    // The cursor on the moved row goes with it.
    const bool withCursor = Row() == FromIndex;
    const int col = Col();
    QList<QTableWidgetItem *> items;
    for (int c = 0; c < columnCount(); ++c)
        items << takeItem(from, c);
    removeRow(from);
    insertRow(to);
    for (int c = 0; c < columnCount(); ++c)
        setItem(to, c, items[c]);
    if (withCursor)
        setCurrentCell(to, col);
    if (editing || FGridMode == geAccess)
        ShowAccessEditor();
}

void TkvStringGrid::InsertRow(int Index)
{
    const int at = qBound(0, Index - FFixedRows, rowCount());
    insertRow(at);
}

void TkvStringGrid::DeleteRow(int Index)
{
    const int at = Index - FFixedRows;
    if (at < 0 || at >= rowCount())
        return;
    // An editor on another row writes what it holds there first; on the deleted row what was
    // typed goes with the row.
    const bool editing = state() == QAbstractItemView::EditingState;
    if (TkvInplaceEditor *editor = InplaceEditor()) {
        if (editor->Row() != Index)
            editor->InputComplite();
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    const int col = Col();
    removeRow(at);
    if (rowCount() > 0) {
        setCurrentCell(qMin(at, rowCount() - 1), col);
        if (editing || FGridMode == geAccess)
            ShowAccessEditor();
    }
}

void TkvStringGrid::InsertCol(int Index)
{
    const int at = qBound(0, Index, columnCount());
    // The column's style moves with it; the new column is plain text.
    insertColumn(at);
    FEditStyles.removeLast();
    FEditStyles.insert(at, geSimple);
    if (rowCount() > 0)
        setCurrentCell(qMax(0, Row() - FFixedRows), at);
}

void TkvStringGrid::Save()
{
    FSaveRowCount = RowCount();
    FSaveRows.resize(FSaveRowCount);
    // Read straight from the items: a large grid is saved after every load.
    const int cols = ColCount();
    for (int r = 0; r < FSaveRowCount; ++r) {
        QStringList cells;
        cells.reserve(cols);
        for (int c = 0; c < cols; ++c) {
            const QTableWidgetItem *it = r < FFixedRows ? horizontalHeaderItem(c) : item(r - FFixedRows, c);
            cells << (it ? it->text() : QString());
        }
        FSaveRows[r] = cells;
    }
}

QString TkvStringGrid::GetSaveCells(int ACol, int ARow) const
{
    if (ARow < 0 || ARow >= FSaveRows.size() || ACol < 0 || ACol >= FSaveRows[ARow].size())
        return QString();
    return FSaveRows[ARow][ACol];
}

QStringList TkvStringGrid::GetSaveRows(int ARow) const
{
    return ARow >= 0 && ARow < FSaveRows.size() ? FSaveRows[ARow] : QStringList();
}

QStringList TkvStringGrid::GetSaveCols(int ACol) const
{
    QStringList cells;
    for (int r = 0; r < FSaveRows.size(); ++r)
        cells << GetSaveCells(ACol, r);
    return cells;
}

QString TkvStringGrid::RowText(const QStringList &Cells)
{
    QString text;
    for (const QString &c : Cells)
        text += c + QStringLiteral("\r\n");
    return text;
}

bool TkvStringGrid::IsChanged() const
{
    if (RowCount() != FSaveRowCount)
        return true;
    for (int r = 0; r < RowCount(); ++r)
        if (Rows(r) != GetSaveRows(r))
            return true;
    return false;
}

bool TkvStringGrid::GetIsChangedRow(int ARow) const
{
    return RowText(Rows(ARow)) != RowText(GetSaveRows(ARow));
}

bool TkvStringGrid::GetIsChangedCol(int ACol) const
{
    if (RowCount() != FSaveRowCount || ACol < 0 || ACol >= ColCount())
        return true;
    for (int r = 0; r < RowCount(); ++r) {
        if (ACol >= FSaveRows[r].size())
            return true;
        if (Cells(ACol, r) != FSaveRows[r][ACol])
            return true;
    }
    return false;
}

bool TkvStringGrid::GetIsChangedCell(int ACol, int ARow) const
{
    return Cells(ACol, ARow) != GetSaveCells(ACol, ARow);
}

bool TkvStringGrid::GetIsNull(int ACol, int ARow) const
{
    return Cells(ACol, ARow).trimmed().isEmpty();
}

void TkvStringGrid::WMCopy()
{
    if (state() == QAbstractItemView::EditingState)
        return;
    QApplication::clipboard()->setText(Cells(Col(), Row()));
}

TkvInplaceEditor *TkvStringGrid::InplaceEditor() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? qobject_cast<TkvInplaceEditor *>(indexWidget(i)) : nullptr;
}

void TkvStringGrid::DiscardEditor(int First, int Last)
{
    TkvInplaceEditor *editor = InplaceEditor();
    if (!editor)
        return;
    const int row = editor->Row() - FFixedRows;
    if (First >= 0 && (row < First || row > Last))
        return;
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TkvStringGrid::reset()
{
    DiscardEditor();
    QTableWidget::reset();
}

void TkvStringGrid::rowsAboutToBeRemoved(const QModelIndex &Parent, int Start, int End)
{
    if (!Parent.isValid())
        DiscardEditor(Start, End);
    QTableWidget::rowsAboutToBeRemoved(Parent, Start, End);
}

void TkvStringGrid::ShowAccessEditor()
{
    const QModelIndex i = currentIndex();
    if (i.isValid() && !IsCheckColumn(i.column()) && state() != QAbstractItemView::EditingState && !indexWidget(i))
        edit(i);
}

void TkvStringGrid::EditorEnter(bool Shift)
{
    switch (FGridMode) {
    case geAccess:
        // The next column; at the last column the cell stays.
        if (Col() + 1 < ColCount())
            SetCol(Col() + 1);
        break;
    case geExcel:
        if (GetEditStyles(Col()) != geSimple)
            break;
        if (QWidget *editor = InplaceEditor()) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
        if (Shift) {
            if (Row() > 1)
                SetRow(Row() - 1);
        } else if (Row() + 1 < RowCount()) {
            SetRow(Row() + 1);
        }
        break;
    case geNormal: break;
    }
}

void TkvStringGrid::EditorMoveCol(int Delta)
{
    const int col = Col() + Delta;
    if (col >= 0 && col < ColCount())
        SetCol(col);
}

void TkvStringGrid::ToggleCurrentCheck()
{
    if (GetEditStyles(Col()) == geCheckBox && Row() >= FFixedRows && Row() < RowCount())
        SetChecked(Col(), Row(), !GetChecked(Col(), Row()));
}

void TkvStringGrid::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        EditorEnter(e->modifiers() & Qt::ShiftModifier);
        e->accept(); // consumed in every mode
        return;
    }
    if (IsCheckColumn(Col())) {
        const QString t = e->text();
        if (t.size() == 1 && t[0].unicode() >= 32 && t[0].unicode() <= 126 &&
            !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            ToggleCurrentCheck();
            e->accept();
            return;
        }
    }
    // A character that reaches the grid while the current cell's editor stands open (the grid
    // took the focus back from it) is typed into that editor, as the view would do for a cell
    // without one, instead of starting a search of the rows.
    // A read-only editor ignores the character and hands it back to the grid: it is dropped
    // then, as the grid drops any other character of a cell the user cannot edit.
    if (TkvInplaceEditor *editor = InplaceEditor(); editor && editor->isVisible()) {
        const QString t = e->text();
        if (!t.isEmpty() && t[0].isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            if (!editor->isReadOnly() && !FForwardingKey) {
                editor->setFocus();
                FForwardingKey = true;
                QCoreApplication::sendEvent(editor, e);
                FForwardingKey = false;
            }
            e->accept();
            return;
        }
    }
    QTableWidget::keyPressEvent(e);
}

void TkvStringGrid::mousePressEvent(QMouseEvent *e)
{
    QTableWidget::mousePressEvent(e);
    if (e->button() != Qt::LeftButton)
        return;
    const QModelIndex i = indexAt(e->position().toPoint());
    if (i.isValid() && i == currentIndex() && GetEditStyles(i.column()) == geCheckBox)
        ToggleCurrentCheck();
}

void TkvStringGrid::focusInEvent(QFocusEvent *e)
{
    QTableWidget::focusInEvent(e);
    if (!currentIndex().isValid())
        return;
    if (OnSelectCell) {
        bool canSelect = true;
        OnSelectCell(this, Col(), Row(), canSelect);
    }
    if (OnShowEditor)
        OnShowEditor(this, Col(), Row(), InplaceEditor());
}

void TkvStringGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    if (OnSelectCell && current.isValid() && !FSelecting) {
        bool canSelect = true;
        OnSelectCell(this, current.column(), current.row() + FFixedRows, canSelect);
        if (!canSelect && previous.isValid()) {
            FSelecting = true;
            setCurrentIndex(previous);
            FSelecting = false;
            return;
        }
    }
    QTableWidget::currentChanged(current, previous);
    if (FGridMode == geAccess)
        QMetaObject::invokeMethod(this, [this] { ShowAccessEditor(); }, Qt::QueuedConnection);
}
