// The in-place editor of the data grids: key hand-over to the grid, copy of the selected records,
// paste of tab-separated text as new records and delete of the selected records.
#include "kvdbgrid.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QAction>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>

#include <algorithm>
#include <vector>

namespace {
// The hourglass for the length of a block, restored in all cases.
struct WaitCursor {
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};
} // namespace

TDBGridInplaceEdit::TDBGridInplaceEdit(TkvCustomDBGrid *grid) : QLineEdit(grid->viewport()), FGrid(grid)
{
    setFrame(false);
    // The ellipsis button of columns with that button style: "…" drawn in the editor's font.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setPen(palette().color(QPalette::Text));
        p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("…"));
    }
    FEllipsis = addAction(QIcon(pm), QLineEdit::TrailingPosition);
    FEllipsis->setVisible(false);
    connect(FEllipsis, &QAction::triggered, this, [this] { Q_EMIT FGrid->editButtonClick(); });
    QPixmap arrow(16, 16);
    arrow.fill(Qt::transparent);
    {
        QPainter p(&arrow);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(palette().color(QPalette::Text));
        p.drawPolygon(QPolygonF{{4.5, 6.5}, {11.5, 6.5}, {8, 10.5}});
    }
    FDropDown = addAction(QIcon(arrow), QLineEdit::TrailingPosition);
    FDropDown->setVisible(false);
    connect(FDropDown, &QAction::triggered, this, [this] { ListVisible() ? CloseUp(false) : DropDown(); });
    // A caret the user moves, or a text the user changes, ends the view from the start.
    connect(this, &QLineEdit::cursorPositionChanged, this, [this] { FFromStart = FAppendOnTyping = false; });
    connect(this, &QLineEdit::textChanged, this, [this] { FFromStart = FAppendOnTyping = false; });
    hide();
}

void TDBGridInplaceEdit::ShowFromStart(bool AppendOnTyping)
{
    const int n = int(text().size());
    if (hasSelectedText())
        setSelection(n, -n); // still all selected, the caret at the start
    else
        setCursorPosition(0);
    FFromStart = true;
    FAppendOnTyping = AppendOnTyping;
}

void TDBGridInplaceEdit::paintEvent(QPaintEvent *e)
{
    QLineEdit::paintEvent(e);
    if (!FFromStart)
        return;
    // The text's room: the editor less its margins and the buttons at its end.
    QRect room = contentsRect().marginsRemoved(textMargins());
    for (const QWidget *b : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (b->isVisible() && b->geometry().left() > room.center().x())
            room.setRight(std::min(room.right(), b->geometry().left() - 1));
    const QFontMetrics fm(font());
    if (fm.horizontalAdvance(displayText()) <= room.width() - 4)
        return;
    // The mark covers the end of the room, where the cut text stops.
    const QString mark = QStringLiteral("…");
    const int w = fm.horizontalAdvance(mark) + 4;
    const QRect at(room.right() + 1 - w, room.top(), w, room.height());
    const bool selected = hasSelectedText();
    QPainter p(this);
    p.fillRect(at, palette().color(selected ? QPalette::Highlight : QPalette::Base));
    p.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
    p.setFont(font());
    p.drawText(at, Qt::AlignCenter, mark);
}

bool TDBGridInplaceEdit::ListVisible() const
{
    return FList && FList->isVisible();
}

void TDBGridInplaceEdit::DropDown()
{
    if (ListVisible() || !FDropDown->isVisible())
        return;
    const int field = FGrid->SelectedIndex();
    const TColumn column = FGrid->FieldColumns().Items(field);
    if (!FList) {
        FList = new QListWidget(this);
        FList->setWindowFlags(Qt::Popup);
        FList->setFocusPolicy(Qt::NoFocus);
        FList->setSelectionMode(QAbstractItemView::SingleSelection);
        FList->installEventFilter(this);
        connect(FList, &QListWidget::itemClicked, this, [this] { CloseUp(true); });
    }
    FList->clear();
    FList->addItems(column.PickList());
    FList->setFont(font());
    FList->setPalette(palette());
    const QList<QListWidgetItem *> same = FList->findItems(text(), Qt::MatchExactly);
    FList->setCurrentRow(same.isEmpty() ? -1 : FList->row(same.first()));
    // As many rows as DropDownRows says (fewer when the list is shorter), as wide as the editor.
    const int rows = std::max(1, std::min(column.DropDownRows(), FList->count()));
    const int rowHeight = std::max(1, FList->sizeHintForRow(0));
    FList->resize(std::max(width(), FList->sizeHintForColumn(0) + 24), rows * rowHeight + 2 * FList->frameWidth());
    FList->move(mapToGlobal(QPoint(0, height())));
    FList->show();
}

void TDBGridInplaceEdit::CloseUp(bool accept)
{
    if (!ListVisible())
        return;
    QListWidgetItem *item = FList->currentItem();
    const QString value = item ? item->text() : QString();
    FList->hide();
    if (!accept || !item)
        return;
    // The chosen value goes into the field when the cell can be modified.
    FGrid->guarded([&] {
        if (!FGrid->CanEditModify())
            return;
        FGrid->FModified = false;
        FGrid->setFieldText(FGrid->SelectedIndex(), value);
        FGrid->loadEditor();
    });
}

bool TDBGridInplaceEdit::eventFilter(QObject *o, QEvent *e)
{
    if (o == FList && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        // The keys that dropped the list close it again, taking the marked entry as Enter does.
        switch (k->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_F4:
            CloseUp(true);
            return true;
        case Qt::Key_Escape:
            CloseUp(false);
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (k->modifiers() & Qt::AltModifier) {
                CloseUp(true);
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QLineEdit::eventFilter(o, e);
}

bool TDBGridInplaceEdit::event(QEvent *e)
{
    // Tab belongs to the grid, not to the focus chain.
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            keyPressEvent(k);
            return true;
        }
    }
    return QLineEdit::event(e);
}

void TDBGridInplaceEdit::keyPressEvent(QKeyEvent *e)
{
    // Copy, paste and select all are the grid's commands, run as the edit menu runs them: on the
    // cell's text while the user edits it, else on the records (the editor only stands on the
    // current cell).
    if (FGrid->EditKey(e))
        return;
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    if (FDropDown->isVisible()
        && (e->key() == Qt::Key_F4 || ((e->key() == Qt::Key_Down || e->key() == Qt::Key_Up) && (mods & Qt::AltModifier)))) {
        DropDown();
        return;
    }
    // Ctrl+Enter is the key of the ellipsis button: the cell's own editor opens.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && ctrl && FEllipsis->isVisible()) {
        Q_EMIT FGrid->editButtonClick();
        return;
    }
    bool toGrid = false;
    switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        toGrid = true;
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        toGrid = !(mods & Qt::AltModifier);
        break;
    case Qt::Key_Insert:
        toGrid = mods == Qt::NoModifier;
        break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // Only when the whole text is selected (or there is none), or the value is only offered
        // on a record moved to and nothing was typed: otherwise the caret moves.
        const QString t = text();
        toGrid = ctrl || t.isEmpty() || (selectionStart() == 0 && selectedText().size() >= t.size())
                 || (FGrid->FEditorOffered && !FGrid->FModified);
        break;
    }
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Delete:
        toGrid = ctrl;
        break;
    case Qt::Key_F2:
        FGrid->FCellEditing = true;
        deselect();
        return;
    default:
        break;
    }
    if (!toGrid) {
        if (FAppendOnTyping)
            end(false);
        QLineEdit::keyPressEvent(e);
        return;
    }
    int key = e->key();
    Qt::KeyboardModifiers m = mods;
    if (key == Qt::Key_Backtab) {
        key = Qt::Key_Tab;
        m |= Qt::ShiftModifier;
    }
    FGrid->KeyDown(key, m);
}

void TDBGridInplaceEdit::mouseDoubleClickEvent(QMouseEvent *e)
{
    // A double click into the editor (a single click on the current cell lands there too) is the
    // user going to edit the value.
    FGrid->FCellEditing = true;
    QLineEdit::mouseDoubleClickEvent(e);
    // It is a double click of the grid as well: what the grid's owner does on one (a cell's own
    // editor) must not depend on whether the in-place editor happened to lie over the cell.
    if (e->button() == Qt::LeftButton)
        Q_EMIT FGrid->dblClick();
}

void TDBGridInplaceEdit::focusOutEvent(QFocusEvent *e)
{
    // The menu bar takes the focus only while its menus are opened from the keyboard: the
    // commands chosen there act on the text as the user left it, its selection and caret.
    const bool menuBar = e->reason() == Qt::MenuBarFocusReason;
    const QString text = this->text();
    const int caret = cursorPosition(), start = selectionStart(), length = int(selectedText().size());
    QLineEdit::focusOutEvent(e);
    if (!FGrid->FocusStaysWithCell(QApplication::focusWidget()))
        FGrid->guarded([&] { FGrid->leaveGrid(); });
    if (!menuBar || this->text() != text)
        return;
    if (length == 0)
        setCursorPosition(caret);
    else if (caret == start)
        setSelection(start + length, -length);
    else
        setSelection(start, length);
}

void TDBGridInplaceEdit::PasteFromClipboard()
{
    if (!FGrid->CanEditModify())
        return;
    const QString t = QGuiApplication::clipboard()->text();
    if (!t.contains(QLatin1String("\r\n")) && !t.contains(QLatin1Char('\t'))) {
        paste();
        return;
    }
    PasteRecords(t);
}

int TDBGridInplaceEdit::PasteRecords(QString text)
{
    TkvQuery *q = FGrid->DataSet();
    if (!q)
        return 0;
    WaitCursor wait;
    TkvAutoCommitScope autoCommit(q);
    q->DisableControls();
    if (!text.endsWith(QLatin1String("\r\n")))
        text += QLatin1String("\r\n");
    const QList<QStringList> records = ParseGridClipboard(text);
    const int fieldCount = q->FieldCount();
    std::vector<int> order;
    for (int c = 0; c < FGrid->FieldCount(); ++c)
        if (FGrid->DataField(c) >= 0 && std::find(order.begin(), order.end(), FGrid->DataField(c)) == order.end())
            order.push_back(FGrid->DataField(c));
    for (int d = 0; d < fieldCount; ++d)
        if (std::find(order.begin(), order.end(), d) == order.end())
            order.push_back(d);
    int i = 0;
    bool posting = false;
    try {
        // Every Insert posts the line before it; the last one leaves an empty record open.
        for (; i <= records.size(); ++i) {
            posting = true;
            q->Insert();
            posting = false;
            if (i == records.size())
                break;
            // The values go to the fields in the grid's column order (a moved column takes its
            // field along), then to fields no column shows.
            const QStringList &values = records.at(i);
            for (int f = 0; f < values.size() && f < fieldCount; ++f)
                FGrid->setDataFieldText(order[size_t(f)], values.at(f));
        }
    } catch (const EkvDBError &e) {
        q->EnableControls();
        FGrid->FModified = false;
        const int failedLine = std::max(1, posting ? i : i + 1);
        throw EkvPasteError(e, failedLine, failedLine - 1);
    }
    q->EnableControls();
    FGrid->FModified = false;
    FGrid->loadEditor();
    return int(records.size());
}

void TDBGridInplaceEdit::ClearSelected()
{
    // The selected records, unless the user is editing the cell's text: then its selected text.
    const bool records = !FGrid->EditingCell() && FGrid->Bookmarks().Count() > 0;
    if (!records && !isVisible())
        return;
    if (!FGrid->CanEditModify())
        return;
    if (records) {
        WaitCursor wait;
        FGrid->Bookmarks().Delete();
    } else {
        del();
    }
}
