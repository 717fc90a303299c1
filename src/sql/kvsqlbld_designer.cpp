/*
 * Shows a SQL statement as table boxes joined by lines on a scrolling surface, beside a grid of
 * its columns, and keeps drawing, grid and editor text in step. The design model holds the state:
 * its callbacks make the designer rebuild boxes, refill the grid or replace the statement in the
 * editor. In the other direction, mouse and grid edits go to the model, and hand-edited text is
 * read back when the designer or the grid gains the focus. Boxes hold plain pointers to the
 * model's tables, so they are matched against the model again after each change of the drawing.
 */
#include "kvsqlbld_designer.h"

#include "kvdb.h"
#include "kvgrid.h"
#include "kvmemo.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Draws a column item: its text 2 pixels in from the corner, bold for a key column.
class TColumnDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        p->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
        QFont f = option.font;
        // TkvSQLBuildTableBox::Refresh sets KeyRole on key columns only; for other items data() is
        // an invalid variant, which toBool turns into false.
        f.setBold(index.data(TListBoxEx::KeyRole).toBool());
        p->setFont(f);
        p->setPen(selected ? option.palette.highlightedText().color() : option.palette.text().color());
        const QRect r = option.rect.adjusted(2, 2, 0, 0);
        p->drawText(r, Qt::AlignLeft | Qt::AlignTop, index.data().toString());
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // All rows get the text height plus the 2 pixels that paint leaves above it, so a 16 pixel
        // font gives 18. The designer's default box height is computed with the same formula.
        return QSize(40, QFontMetrics(option.font).height() + 2);
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Surface and column list

TkvGraphicControl::TkvGraphicControl(QWidget *Parent) : QWidget(Parent)
{
    // Moves must arrive with no button held, or the designer's filter could not show the hand
    // cursor over a join line.
    setMouseTracking(true);
    setAutoFillBackground(false);
}

void TkvGraphicControl::paintEvent(QPaintEvent *e)
{
    QPainter painter(this);
    if (OnPaint)
        OnPaint(painter, e->rect());
}

TListBoxEx::TListBoxEx(QWidget *Parent) : TkvListBox(Parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The view may measure one row and use it for all, which holds because the delegate's size
    // depends on the font alone.
    setUniformItemSizes(true);
    setItemDelegate(new TColumnDelegate(this));
}

// ---------------------------------------------------------------------------------------------
// Table box

TkvSQLBuildTableBox::TkvSQLBuildTableBox(TkvSQLDesigner *AOwner, TkvSQLBuildTable *ATable, QWidget *Parent)
    : QFrame(Parent), FOwner(AOwner), FTable(ATable)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    // The sizing cursors have to appear before a button is pressed, so moves without a button are
    // needed here too.
    setMouseTracking(true);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    // The margins keep the child widgets off the outer kBorder pixels. Presses there reach the box
    // itself, where edgesAt turns them into resizing.
    layout->setContentsMargins(kBorder, kBorder, kBorder, kBorder);
    layout->setSpacing(0);
    FHeaderPanel = new QLabel(this);
    FHeaderPanel->setObjectName(QStringLiteral("FHeaderPanel"));
    FHeaderPanel->setAutoFillBackground(true);
    // A press on the header reaches the box, which moves.
    FHeaderPanel->setAttribute(Qt::WA_TransparentForMouseEvents);
    FHeaderPanel->setFixedHeight(fontMetrics().height() + 4);
    FAlias = new QLineEdit(this);
    FAlias->setObjectName(QStringLiteral("FAlias"));
    FItemList = new TListBoxEx(this);
    FItemList->setObjectName(QStringLiteral("FItemList"));
    layout->addWidget(FHeaderPanel);
    layout->addWidget(FAlias);
    layout->addWidget(FItemList, 1);
    SetSelectedLook(false);

    connect(FAlias, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Refresh writes the model's alias into the edit, which also emits textChanged; without
        // this test the model's own value would come back to it as a user's change.
        if (FRefreshing)
            return;
        KvGuard([&] { FOwner->Model()->ChangeAlias(FTable, text); });
    });
    FAlias->installEventFilter(this);
    FItemList->installEventFilter(this);
    // A list view gets its mouse events on the viewport but its focus events on the view itself,
    // so both are watched.
    FItemList->viewport()->installEventFilter(this);
    // The join lines end at the height of their column's item, so scrolling the list moves their
    // ends and the surface must be redrawn.
    connect(FItemList->verticalScrollBar(), &QScrollBar::valueChanged, FOwner, &TkvSQLDesigner::RepaintConnects);
    connect(FItemList, &QListWidget::itemDoubleClicked, this,
            [this] { KvGuard([this] { FOwner->ColumnsToGrid(this, false); }); });
}

void TkvSQLBuildTableBox::Refresh()
{
    FRefreshing = true;
    FHeaderPanel->setText(FTable->HeaderText());
    // An edit that already has the text is left alone, because setText would move the cursor to
    // the end while the user is typing the alias.
    if (FAlias->text() != FTable->AliasText())
        FAlias->setText(FTable->AliasText());
    const TkvSQLType kind = FTable->Owner()->SQLType();
    FAlias->setEnabled(kind == sqltSelect || kind == sqltCreateView || kind == sqltNone);
    const QStringList items = FTable->Items();
    // The list is rebuilt only when the texts or their order differ, since a rebuild loses the
    // selection and the scroll position.
    bool same = FItemList->count() == items.size();
    for (int i = 0; same && i < items.size(); ++i)
        same = FItemList->item(i)->text() == items[i];
    if (!same) {
        FItemList->clear();
        for (const QString &text : items) {
            auto *item = new QListWidgetItem(text, FItemList);
            for (const TkvSQLBuildColumn &c : FTable->Columns())
                if (c.Name == text && c.Key)
                    item->setData(TListBoxEx::KeyRole, true);
        }
    }
    // The model's bounds win over the widget's, so code that moves or sizes a box must also store
    // the new geometry with SetBounds, or the next refresh puts the box back.
    if (geometry() != FTable->Bounds())
        setGeometry(FTable->Bounds());
    FRefreshing = false;
}

void TkvSQLBuildTableBox::SetSelectedLook(bool Selected)
{
    QPalette p = FHeaderPanel->palette();
    p.setColor(QPalette::Window, Selected ? palette().color(QPalette::Highlight) : palette().color(QPalette::Button));
    p.setColor(QPalette::WindowText,
               Selected ? palette().color(QPalette::HighlightedText) : QColor(Qt::black));
    FHeaderPanel->setPalette(p);
}

// Finds the surface height at which a join line meets a column. An exact match is tried first, so
// that "Id" and "ID" in one table stay apart, and then one that ignores case. When neither is
// found Y keeps its value, which ConnectPoints relies on.
bool TkvSQLBuildTableBox::ColumnY(const QString &Column, QWidget *Surface, int &Y) const
{
    QListWidgetItem *found = nullptr;
    for (int i = 0; i < FItemList->count() && !found; ++i)
        if (FItemList->item(i)->text() == Column)
            found = FItemList->item(i);
    for (int i = 0; i < FItemList->count() && !found; ++i)
        if (FItemList->item(i)->text().compare(Column, Qt::CaseInsensitive) == 0)
            found = FItemList->item(i);
    if (!found)
        return false;
    QWidget *viewport = FItemList->viewport();
    const int y = KvJoinItemY(FItemList->visualItemRect(found), viewport->height());
    // mapTo requires Surface to be an ancestor of the viewport; the boxes are created as children
    // of FBackGround, the surface passed in.
    Y = viewport->mapTo(Surface, QPoint(0, y)).y();
    return true;
}

// Tells which sides of the frame a point lies on, testing each direction on its own so that a
// corner yields two edges. With a border of 3 and a width of 120, x from 117 up is the right edge
// and x below 3 the left one; a point inside gives no edge.
Qt::Edges TkvSQLBuildTableBox::edgesAt(const QPoint &Pos) const
{
    Qt::Edges edges;
    if (Pos.x() >= width() - kBorder)
        edges |= Qt::RightEdge;
    else if (Pos.x() < kBorder)
        edges |= Qt::LeftEdge;
    if (Pos.y() >= height() - kBorder)
        edges |= Qt::BottomEdge;
    else if (Pos.y() < kBorder)
        edges |= Qt::TopEdge;
    return edges;
}

void TkvSQLBuildTableBox::mousePressEvent(QMouseEvent *e)
{
    const Qt::Edges edges = edgesAt(e->position().toPoint());
    if (e->button() == Qt::LeftButton && edges) {
        // The frame is a sizing border.
        FResizeEdges = edges;
        // The start is kept in global coordinates because the box's own coordinates shift under
        // the pointer when its left or top edge moves.
        FResizeStart = e->globalPosition().toPoint();
        FResizeGeometry = geometry();
        FOwner->SetSelected(FTable);
        raise();
        return;
    }
    FOwner->BoxPressed(this, e->globalPosition().toPoint());
}

void TkvSQLBuildTableBox::mouseMoveEvent(QMouseEvent *e)
{
    // Resizing works from the geometry at the press plus the whole distance since then, not from
    // the last step, so a size held at its minimum follows the pointer again as soon as it comes
    // back in range.
    if (FResizeEdges) {
        const QPoint d = e->globalPosition().toPoint() - FResizeStart;
        QRect g = FResizeGeometry;
        if (FResizeEdges & Qt::RightEdge)
            g.setWidth(qMax(60, g.width() + d.x()));
        // Moving the left side keeps the right one fixed. For a box at 100 with width 120, right()
        // is 219, so the left side stops at 159 however far the pointer goes, and it never goes
        // below 0.
        if (FResizeEdges & Qt::LeftEdge)
            g.setLeft(qMin(g.right() - 60, qMax(0, g.left() + d.x())));
        if (FResizeEdges & Qt::BottomEdge)
            g.setHeight(qMax(40, g.height() + d.y()));
        if (FResizeEdges & Qt::TopEdge)
            g.setTop(qMin(g.bottom() - 40, qMax(0, g.top() + d.y())));
        setGeometry(g);
        // The model has to know the new bounds, because Refresh sets the widget's geometry from
        // them.
        FTable->SetBounds(g);
        FOwner->BoxGeometryChanged();
        return;
    }
    if (e->buttons() & Qt::LeftButton) {
        FOwner->BoxMoved(e->globalPosition().toPoint());
        return;
    }
    const Qt::Edges edges = edgesAt(e->position().toPoint());
    const bool vertical = edges & (Qt::BottomEdge | Qt::TopEdge);
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    // Bottom-right and top-left share one diagonal cursor, the other two corners the opposite one;
    // comparing the two tests for equality tells the pairs apart.
    if (vertical && horizontal)
        setCursor(((edges & Qt::BottomEdge) != 0) == ((edges & Qt::RightEdge) != 0) ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
    else if (vertical)
        setCursor(Qt::SizeVerCursor);
    else if (edges)
        setCursor(Qt::SizeHorCursor);
    else
        unsetCursor();
}

void TkvSQLBuildTableBox::mouseReleaseEvent(QMouseEvent *)
{
    // Finishing a resize ends here; a release after a move has to reset the designer's moving
    // state instead.
    if (FResizeEdges) {
        FResizeEdges = {};
        return;
    }
    FOwner->BoxReleased();
}

// Watches the alias edit, the list and the list's viewport. Returning true swallows the event,
// which is done only for moves and the release of a column drag, so ordinary clicks and selection
// still work as in a plain list.
bool TkvSQLBuildTableBox::eventFilter(QObject *Watched, QEvent *e)
{
    if (Watched == FItemList && e->type() == QEvent::FocusOut) {
        // Leaving the list deselects its items (a drag keeps them until it ends).
        if (!FColumnDrag)
            FItemList->clearSelection();
        return false;
    }
    if ((Watched == FAlias || Watched == FItemList->viewport()) && e->type() == QEvent::MouseButtonPress)
        FOwner->SetSelected(FTable);
    if (Watched != FItemList->viewport())
        return false;
    // The cast is valid for the mouse cases only; other event types fall through to the default
    // without reading the pointer.
    auto *me = static_cast<QMouseEvent *>(e);
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        if (me->button() == Qt::LeftButton) {
            FPressPos = me->position().toPoint();
            QListWidgetItem *item = FItemList->itemAt(FPressPos);
            // The column is remembered by its text, which stays valid if the list is rebuilt
            // during the drag. A press on the empty part of the list leaves it empty, and then no
            // drag can start.
            FPressItem = item ? item->text() : QString();
            FColumnDrag = false;
        }
        return false;
    case QEvent::MouseMove:
        if ((me->buttons() & Qt::LeftButton) && !FPressItem.isEmpty()) {
            // A drag starts once the horizontal and vertical distances add up to the system's drag
            // distance; if that is 10, then 6 pixels right and 4 down are enough. Smaller
            // movements remain a click.
            if (!FColumnDrag && (me->position().toPoint() - FPressPos).manhattanLength()
                                    >= QApplication::startDragDistance()) {
                FColumnDrag = true;
                // The pressed item is the drag's column; the selection stays as it was.
                if (QListWidgetItem *item = FItemList->itemAt(FPressPos))
                    FItemList->setCurrentItem(item, QItemSelectionModel::NoUpdate);
            }
            if (FColumnDrag) {
                const QPoint global = FItemList->viewport()->mapToGlobal(me->position().toPoint());
                // The mouse stays with this viewport during the drag, so the widget under the
                // pointer is found from the global position, by the same test that later decides
                // the drop.
                FItemList->viewport()->setCursor(FOwner->ColumnDropAllowed(this, FPressItem, global)
                                                     ? Qt::DragLinkCursor
                                                     : Qt::ForbiddenCursor);
                return true; // no rubber band or selection change while dragging
            }
        }
        return false;
    case QEvent::MouseButtonRelease:
        if (FColumnDrag && me->button() == Qt::LeftButton) {
            // The drag state is cleared before the drop is carried out, so events set off by the
            // drop find no drag in progress; the column's text is copied first because the drop
            // still needs it.
            FColumnDrag = false;
            FItemList->viewport()->unsetCursor();
            const QPoint global = FItemList->viewport()->mapToGlobal(me->position().toPoint());
            const QString item = FPressItem;
            FPressItem.clear();
            KvGuard([&] { FOwner->ColumnDropped(this, item, global); });
            return true;
        }
        FPressItem.clear();
        return false;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Designer

TkvSQLDesigner::TkvSQLDesigner(QWidget *Parent) : QScrollArea(Parent), FModel(std::make_unique<TkvSQLDesignModel>())
{
    setObjectName(QStringLiteral("SQLDesign"));
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The designer sizes the surface itself in UpdateExtent; a resizable widget would be fitted to
    // the viewport by the scroll area.
    setWidgetResizable(false);
    horizontalScrollBar()->setSingleStep(32);
    verticalScrollBar()->setSingleStep(32);
    FBackGround = new TkvGraphicControl;
    FBackGround->setObjectName(QStringLiteral("FBackGround"));
    FBackGround->resize(1024, 1024);
    FBackGround->OnPaint = [this](QPainter &p, const QRect &clip) { PaintConnects(p, clip); };
    // The surface has no mouse handling of its own; the designer's eventFilter finds the join
    // lines under the pointer.
    FBackGround->installEventFilter(this);
    setWidget(FBackGround);
    setAcceptDrops(true);

    FModel->SetCatalog(&FCatalog);
    FModel->OnDrawingChanged = [this] { SyncBoxes(); };
    FModel->OnGridChanged = [this] { FillGrid(); };
    FModel->OnSQLText = [this](const QString &Text) {
        if (!FSQLText)
            return;
        // Only the statement the builder works on is replaced, as one step of the editor's undo;
        // the rest of the script stays as it was.
        const TkvStatementLines at = StatementLines();
        // Both ends are document positions as SCI_SETSEL expects them. The end lies before the
        // last line's line break, so the break survives the replacement and the next statement
        // stays on its own line.
        const long from = FSQLText->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, at.First);
        const long to = FSQLText->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, at.Last);
        FSQLText->beginUndoAction();
        FSQLText->SendScintilla(QsciScintillaBase::SCI_SETSEL, from, to);
        // StatementLines cuts a ";" off the last line, so it is put back here: for "select 1;" the
        // model sees "select 1", and a new text "select 2" is written as "select 2;". An empty
        // text takes the semicolon away too.
        FSQLText->replaceSelectedText(at.Semicolon && !Text.isEmpty() ? Text + QLatin1Char(';') : Text);
        FSQLText->endUndoAction();
        if (!Text.isEmpty())
            FSQLText->setModified(true);
        // With no selection StatementLines goes by the cursor, so the cursor returns to the
        // statement's first line and the same statement is found next time.
        FSQLText->setCursorPosition(at.First, 0);
        // The replacement has already emitted textChanged, before the cursor was back on the
        // statement; this call judges the boxes by the final state.
        UpdateBoxesEnabled();
    };
    FModel->OnWarning = [](const QString &Text) { ShowMsg(Text, MB_OK | MB_ICONWARNING); };

    // A new box: five items, the header and the alias edit.
    const int item = fontMetrics().height() + 2;
    // Item and header heights repeat the formulas of the column delegate and the box constructor,
    // so a change there needs one here. With a font height of 16 the items take 90 pixels and the
    // header 20, to which the alias edit, two borders and 8 pixels are added.
    FModel->SetDefaultBoxSize(120, 5 * item + (fontMetrics().height() + 4) + QLineEdit().sizeHint().height()
                                       + 2 * TkvSQLBuildTableBox::kBorder + 8);
}

TkvSQLDesigner::~TkvSQLDesigner()
{
    // The boxes go with the surface; the model must not call back into a half-destroyed control.
    FModel->OnDrawingChanged = nullptr;
    FModel->OnGridChanged = nullptr;
    FModel->OnSQLText = nullptr;
    // As in SetRows, the flag keeps the model from translating while its contents change.
    FModel->SetSQLDesign(true);
    FModel->Clear();
}

void TkvSQLDesigner::SetDatabase(TkvConnection *Value, bool PostgresPlus)
{
    FCatalog.SetConnection(Value, PostgresPlus);
    FModel->SetOracleOuterJoin(PostgresPlus);
}

TkvConnection *TkvSQLDesigner::Database() const
{
    return FCatalog.Connection();
}

void TkvSQLDesigner::SetGrid(TkvStringGrid *Value)
{
    if (FGrid == Value)
        return;
    FGrid = Value;
    if (!FGrid)
        return;
    FGrid->SetColCount(gcColumnCount);
    // Row 0 is the header, so grid row n shows model row n - 1, and there is room for one model
    // row from the start.
    FGrid->SetRowCount(2);
    FGrid->installEventFilter(this);
    FGrid->OnSetEditText = [this](TkvStringGrid *, int ACol, int ARow, const QString &Value) {
        // FillGrid's own writes are not edits by the user, and the header has no model row. An
        // edit in grid row 3 goes to model row 2.
        if (FFillingGrid || ARow < 1)
            return;
        KvGuard([&] { FModel->GridSetEditText(ARow - 1, ACol, Value); });
    };
    FGrid->OnGetPickListitems = [this](int ACol, int, QStringList &Items) { Items = FModel->PickListItems(ACol); };
    FGrid->OnDrawCell = [this](TkvStringGrid *Sender, int ACol, int ARow, QPainter *Painter, const QRect &Rect, bool) {
        // The header and the columns in use are left to the grid's own drawing.
        if (ARow < 1 || FModel->ColumnInUse(ACol))
            return;
        // A column the statement kind does not use is drawn greyed.
        Painter->fillRect(Rect, Sender->palette().color(QPalette::Button));
        if (ACol == gcShow)
            Sender->DrawCheck(Painter, ACol, ARow, Rect, false);
        else
            Painter->drawText(Rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, Sender->Cells(ACol, ARow));
    };
    // A column reaches the grid by the boxes' own mouse drag (ColumnDropped), not by the grid's
    // drop events.
    FillGrid();
}

void TkvSQLDesigner::SetSQLText(TkvMemo *Value)
{
    if (FSQLText == Value)
        return;
    // All connections from the previous editor to the designer are cut, or its edits would go on
    // greying and enabling the boxes.
    if (FSQLText)
        disconnect(FSQLText, nullptr, this, nullptr);
    FSQLText = Value;
    if (FSQLText)
        connect(FSQLText, &QsciScintilla::textChanged, this, &TkvSQLDesigner::UpdateBoxesEnabled);
}

TkvSQLBuildTable *TkvSQLDesigner::AddTable(const QString &ATableName)
{
    FModel->SetAreaWidth(viewport()->width());
    return FModel->AddTable(ATableName);
}

void TkvSQLDesigner::DesignToSQL()
{
    if (!FGrid || !FSQLText || !Database())
        return;
    FModel->DesignToSQL();
}

TkvStatementLines KvStatementLinesAt(const QStringList &Lines, int First, int Last)
{
    // The lines are captured by reference, which is enough because the function is used only
    // during this call.
    return KvStatementLinesAt([&Lines](int i) { return Lines[i]; }, int(Lines.size()), First, Last);
}

TkvStatementLines KvStatementLinesAt(const std::function<QString(int)> &Line, int Count, int First, int Last)
{
    TkvStatementLines at;
    const int n = Count;
    if (n == 0)
        return at;
    auto separator = [&](int i) { return Line(i).trimmed() == QLatin1String(";"); };
    auto ends = [&](int i) { return Line(i).trimmed().endsWith(QLatin1Char(';')); };
    auto blank = [&](int i) { return Line(i).trimmed().isEmpty(); };
    // Positions outside the text are pulled in, and Last is never left before First: with 10
    // lines, 12 and 3 both become 9.
    First = qBound(0, First, n - 1);
    Last = qBound(First, Last, n - 1);
    // A cursor on a line holding only ";" counts as being on the line before it, so it finds the
    // statement which that ";" closes.
    if (First == Last) {
        // The statement around the caret: up to the line that ends it with ";" or the line of
        // ";" alone after it, back to the line after the one that ended the previous statement.
        if (separator(First) && First > 0)
            First = Last = First - 1;
        while (First > 0 && !separator(First - 1) && !ends(First - 1))
            --First;
        // A line that ends with ";" still belongs to the statement, so Last itself is tested for
        // it; a line of ";" alone does not, so the line after Last is tested for that.
        while (Last < n - 1 && !ends(Last) && !separator(Last + 1))
            ++Last;
        // The empty lines around it belong to no statement.
        while (First < Last && blank(First))
            ++First;
        // Both trimming loops stop when the two ends meet, so at least one line remains even if
        // all of them are empty.
        while (Last > First && blank(Last))
            --Last;
    }
    at.First = First;
    at.Last = Last;
    QStringList part;
    for (int i = First; i <= Last; ++i)
        part << Line(i);
    // Last is never below First, so the list has an element here.
    QString &last = part.last();
    const QString trimmed = last.trimmed();
    // The text goes to the model without its closing ";", and Semicolon records that one was cut.
    // Blanks after it go too, as the cut is made at the last ";" of the line. A line of ";" alone
    // is left as it is.
    if (trimmed.endsWith(QLatin1Char(';')) && trimmed != QLatin1String(";")) {
        at.Semicolon = true;
        last.truncate(last.lastIndexOf(QLatin1Char(';')));
    }
    at.Text = part.join(QLatin1Char('\n'));
    return at;
}

TkvStatementLines TkvSQLDesigner::StatementLines() const
{
    if (!FSQLText)
        return {};
    int l1, i1, l2, i2;
    FSQLText->getSelection(&l1, &i1, &l2, &i2);
    // getSelection reports -1 when nothing is selected; the cursor's line then stands for both
    // ends, and KvStatementLinesAt widens it to the statement.
    if (l1 < 0) {
        FSQLText->getCursorPosition(&l1, &i1);
        l2 = l1;
    } else if (l2 > l1 && i2 == 0) {
        --l2; // a selection ending at the start of a line takes in no part of that line
    }
    // Line by line: a key typed into a long script reads the statement it is in, not the script.
    const TkvMemo *editor = FSQLText.data();
    auto line = [editor](int i) {
        QString l = editor->QsciScintilla::text(i);
        // The editor returns a line with its line break, which may be two characters, so they are
        // taken off one by one.
        while (l.endsWith(QLatin1Char('\n')) || l.endsWith(QLatin1Char('\r')))
            l.chop(1);
        return l;
    };
    return KvStatementLinesAt(line, editor->lines(), l1, l2);
}

void TkvSQLDesigner::SQLToDesign()
{
    if (!FGrid || !FSQLText || !Database())
        return;
    const QString text = StatementLines().Text;
    // This runs whenever the designer or the grid gains the focus, so a statement the model
    // already agrees with stops here and the drawing is not built again.
    if (FModel->InStep(text))
        return;
    FModel->SetAreaWidth(viewport()->width());
    FModel->SQLToDesign(text);
    UpdateBoxesEnabled();
}

void TkvSQLDesigner::DeleteSelected()
{
    if (TkvSQLBuildTable *t = FModel->Selected())
        FModel->RemoveTable(t);
}

void TkvSQLDesigner::SetSelected(TkvSQLBuildTable *Table)
{
    if (FModel->Selected() == Table)
        return;
    FModel->SetSelected(Table);
    for (TkvSQLBuildTableBox *box : std::as_const(FBoxes))
        box->SetSelectedLook(box->Table() == Table);
}

TkvSQLBuildTableBox *TkvSQLDesigner::BoxOf(const TkvSQLBuildTable *Table) const
{
    return FBoxes.value(Table, nullptr);
}

// Matches the boxes to the model's tables after a change of the drawing: boxes without a table go,
// tables without a box get one, and all that remain are refreshed from the model.
void TkvSQLDesigner::SyncBoxes()
{
    const QList<TkvSQLBuildTable *> &tables = FModel->Tables();
    // Boxes of tables that left the model go (their tables are already freed: never read them).
    for (auto it = FBoxes.begin(); it != FBoxes.end();) {
        // The cast only serves the lookup, which compares pointers and does not read the table.
        if (!tables.contains(const_cast<TkvSQLBuildTable *>(it.key()))) {
            it.value()->hide();
            // The call may come from within an event of this very box, so it is hidden at once but
            // deleted only when control is back in the event loop.
            it.value()->deleteLater();
            it = FBoxes.erase(it);
        } else {
            ++it;
        }
    }
    // The remembered line heights are keyed by the connection's address. An entry left behind
    // would pass its heights to a later connection created at the same address.
    for (auto it = FLineY.begin(); it != FLineY.end();) {
        if (!FModel->Connects().contains(const_cast<TkvSQLBuildConnect *>(it.key())))
            it = FLineY.erase(it);
        else
            ++it;
    }
    for (TkvSQLBuildTable *t : tables) {
        TkvSQLBuildTableBox *box = FBoxes.value(t, nullptr);
        if (!box) {
            box = new TkvSQLBuildTableBox(this, t, FBackGround);
            FBoxes.insert(t, box);
            // A child created after its parent was shown stays hidden until it is shown itself.
            box->show();
        }
        box->Refresh();
        box->SetSelectedLook(FModel->Selected() == t);
    }
    UpdateExtent();
    UpdateBoxesEnabled();
    FBackGround->update();
}

void TkvSQLDesigner::UpdateExtent()
{
    QList<QRect> bounds;
    for (TkvSQLBuildTableBox *box : std::as_const(FBoxes))
        bounds << box->geometry();
    // At least the visible area and the classic 1024 x 1024; more when a box lies further out.
    const QSize minimum(qMax(1024, viewport()->width()), qMax(1024, viewport()->height()));
    // With a viewport of 1300 x 700 the minimum is 1300 x 1024, as each direction takes the larger
    // value on its own.
    const QSize extent = KvDrawingExtent(bounds, minimum);
    if (FBackGround->size() != extent)
        FBackGround->resize(extent);
}

void TkvSQLDesigner::UpdateBoxesEnabled()
{
    // After a hand edit of the text the boxes are greyed and inert until it is read back; a box
    // the user is working in keeps its state.
    if (FBoxes.isEmpty())
        return;
    // Without an editor there is no text the drawing could differ from, so the boxes stay enabled.
    const bool inStep = !FSQLText || FModel->InStep(StatementLines().Text);
    for (TkvSQLBuildTableBox *box : std::as_const(FBoxes)) {
        QWidget *focus = QApplication::focusWidget();
        if (focus && (focus == box || box->isAncestorOf(focus)))
            continue;
        box->setEnabled(inStep);
    }
}

void TkvSQLDesigner::FillGrid()
{
    if (!FGrid)
        return;
    // While this is set, OnSetEditText ignores changes, so filling the grid does not write the
    // cells back to the model.
    FFillingGrid = true;
    const int rows = FModel->RowCount();
    FGrid->SetRowCount(1 + rows);
    {
        // The fill object lives to the end of this block; the edit styles and Save come after it
        // is gone.
        TkvGridFill fill(FGrid);
        QStringList header;
        for (int c = 0; c < gcColumnCount; ++c)
            header << FModel->ColumnHeader(c);
        FGrid->SetHeader(header);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < gcColumnCount; ++c)
                if (FGrid->Cells(c, r + 1) != FModel->Cell(r, c))
                    FGrid->SetCells(c, r + 1, FModel->Cell(r, c));
        // Only the cells the statement kind uses may be edited in place.
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < gcColumnCount; ++c) {
                // item() counts the data rows from 0 while Cells counts the header as row 0, so
                // item(r, c) and Cells(c, r + 1) mean the same cell.
                QTableWidgetItem *item = FGrid->item(r, c);
                if (!item) {
                    item = new QTableWidgetItem;
                    FGrid->setItem(r, c, item);
                }
                // The show column keeps its flag for every statement kind; whether its box can be
                // changed is decided by the edit style set below.
                const bool editable = c == gcShow || FModel->CanEditCell(r, c);
                item->setFlags(editable ? item->flags() | Qt::ItemIsEditable : item->flags() & ~Qt::ItemIsEditable);
            }
    }
    FGrid->SetEditStyles(gcShow, FModel->ShowColumnEditable() ? geCheckBox : geViewCheckBox);
    FGrid->Save();
    FGrid->viewport()->update();
    FFillingGrid = false;
}

void TkvSQLDesigner::SetRows(const QList<TkvSQLGridRow> &Rows)
{
    // The model keeps its last row as the empty input row and appends the next one when that row
    // is filled in, so the rows go in one at a time that way, with no translation meanwhile.
    const bool design = FModel->SQLDesign();
    FModel->SetSQLDesign(true);
    FModel->ClearGrid();
    for (const TkvSQLGridRow &row : Rows) {
        // The last row is looked up again for each row, because the previous pass made the model
        // append one: after the row written at 0 the next goes to 1.
        const int last = FModel->RowCount() - 1;
        // Any text in the field cell makes the model treat the input row as filled in and append
        // the next one. The placeholder does not stay, as the loop below overwrites every column
        // with the given row.
        FModel->GridSetEditText(last, gcField, QStringLiteral("\x01"));
        for (int c = 0; c < gcColumnCount; ++c)
            FModel->SetCell(last, c, row[c]);
    }
    FModel->SetSQLDesign(design);
    FillGrid();
}

// Works out the corner points of a join line from the current positions of both boxes and their
// columns, so drawing and hit testing agree even after scrolling or moving. Without both boxes it
// returns empty points.
TkvJoinPoints TkvSQLDesigner::ConnectPoints(TkvSQLBuildConnect *Connect)
{
    TkvSQLBuildTableBox *from = BoxOf(Connect->FromTable);
    TkvSQLBuildTableBox *to = BoxOf(Connect->ToTable);
    // A connection seen for the first time gets an entry with both heights 0; ColumnY then
    // replaces the height of each side whose column it finds.
    QPair<int, int> &y = FLineY[Connect];
    if (!from || !to)
        return {};
    // A column no longer in its box keeps the line's previous height on that side.
    from->ColumnY(Connect->FromColumn, FBackGround, y.first);
    to->ColumnY(Connect->ToColumn, FBackGround, y.second);
    return KvJoinPoints(from->geometry(), y.first, to->geometry(), y.second);
}

TkvSQLBuildConnect *TkvSQLDesigner::ConnectAt(const QPoint &Pos)
{
    // Where lines overlap, the first one in the model's order is taken.
    for (TkvSQLBuildConnect *c : FModel->Connects())
        if (KvHitJoin(ConnectPoints(c), Pos))
            return c;
    return nullptr;
}

void TkvSQLDesigner::RepaintConnects()
{
    FBackGround->update();
}

void TkvSQLDesigner::PaintConnects(QPainter &Painter, const QRect &Clip)
{
    // The surface does not fill its own background, so the area to be repainted is cleared here
    // before the lines are drawn.
    Painter.fillRect(Clip, palette().color(QPalette::Button));
    Painter.setRenderHint(QPainter::Antialiasing, false);
    Painter.setFont(font());
    const QFontMetrics fm(font());
    for (TkvSQLBuildConnect *c : FModel->Connects()) {
        const TkvJoinPoints p = ConnectPoints(c);
        TkvSQLBuildTableBox *from = BoxOf(c->FromTable);
        TkvSQLBuildTableBox *to = BoxOf(c->ToTable);
        if (!from || !to)
            continue;
        Painter.setPen(QPen(Qt::black, 1));
        Painter.drawPolyline(p.data(), 4);
        const QString label = KvJoinLabel(c->ConnectType, c->JoinType, from->x() > to->x());
        const int w = fm.horizontalAdvance(label), h = fm.height();
        // The label is centred on the middle segment. With that segment from (200, 50) to (240,
        // 90) and a label 30 wide and 16 high, its corner is at (205, 62). Its background is
        // filled first, so the line does not run through the text.
        const int x = p[1].x() + (p[2].x() - p[1].x()) / 2 - w / 2;
        const int y = p[1].y() + (p[2].y() - p[1].y()) / 2 - h / 2;
        Painter.fillRect(QRect(x, y, w, h), palette().color(QPalette::Button));
        Painter.drawText(QRect(x, y, w, h), Qt::AlignCenter, label);
    }
}

void TkvSQLDesigner::BoxPressed(TkvSQLBuildTableBox *Box, const QPoint &GlobalPos)
{
    Box->raise();
    // If the designer did not have the focus, taking it also runs focusInEvent, which reads a hand
    // edit of the text back.
    setFocus(Qt::MouseFocusReason);
    FState = dsMoving;
    SetSelected(Box->Table());
    FDragStartPos = FBackGround->mapFromGlobal(GlobalPos);
}

void TkvSQLDesigner::BoxMoved(const QPoint &GlobalPos)
{
    if (FState != dsMoving)
        return;
    TkvSQLBuildTableBox *box = BoxOf(FModel->Selected());
    if (!box)
        return;
    const QPoint pos = FBackGround->mapFromGlobal(GlobalPos);
    const QPoint d = pos - FDragStartPos;
    QRect g = box->geometry();
    // The box moves by the distance since the last event and stops at the surface's left and top
    // sides: a box at 10 moved by -25 lands at 0. To the right and below there is no limit, since
    // the surface grows with it.
    g.moveTo(qMax(0, g.left() + d.x()), qMax(0, g.top() + d.y()));
    box->setGeometry(g);
    box->Table()->SetBounds(g);
    // The start follows the pointer because the next step is added to the box's current geometry,
    // unlike resizing, which keeps its first position.
    FDragStartPos = pos;
    BoxGeometryChanged();
}

void TkvSQLDesigner::BoxReleased()
{
    FState = dsNormal;
}

void TkvSQLDesigner::BoxGeometryChanged()
{
    UpdateExtent();
    FBackGround->update();
}

// Finds the box whose list lies under a global position. Item is null over the empty part of a
// list, so callers must test it as well as the returned box.
TkvSQLBuildTableBox *TkvSQLDesigner::ListTarget(const QPoint &GlobalPos, QListWidgetItem **Item) const
{
    for (TkvSQLBuildTableBox *box : std::as_const(FBoxes)) {
        QWidget *viewport = box->ItemList()->viewport();
        const QPoint local = viewport->mapFromGlobal(GlobalPos);
        if (box->isVisible() && viewport->rect().contains(local)) {
            *Item = box->ItemList()->itemAt(local);
            return box;
        }
    }
    *Item = nullptr;
    return nullptr;
}

bool TkvSQLDesigner::OverGrid(const QPoint &GlobalPos) const
{
    if (!FGrid || !FGrid->isVisible())
        return false;
    return FGrid->viewport()->rect().contains(FGrid->viewport()->mapFromGlobal(GlobalPos));
}

bool TkvSQLDesigner::ColumnDropAllowed(TkvSQLBuildTableBox *Source, const QString &Item, const QPoint &GlobalPos) const
{
    if (OverGrid(GlobalPos))
        return !Source->ItemList()->selectedItems().isEmpty() || !Item.isEmpty();
    QListWidgetItem *target = nullptr;
    TkvSQLBuildTableBox *box = ListTarget(GlobalPos, &target);
    // A join needs another box, and neither end may be "*".
    return box && box != Source && target && target->text() != QLatin1String("*") && !Item.isEmpty()
        && Item != QLatin1String("*");
}

void TkvSQLDesigner::ColumnDropped(TkvSQLBuildTableBox *Source, const QString &Item, const QPoint &GlobalPos)
{
    // The release may be at another place than the last move, so the test is made again. Once it
    // has passed and the pointer is not over the grid, the box and the target item below are known
    // to exist.
    if (!ColumnDropAllowed(Source, Item, GlobalPos))
        return;
    if (OverGrid(GlobalPos)) {
        // ColumnsToGrid reads the selection only. With nothing selected, the pressed item, made
        // current when the drag began, is selected so that it is the one added.
        if (Source->ItemList()->selectedItems().isEmpty())
            if (QListWidgetItem *i = Source->ItemList()->currentItem())
                i->setSelected(true);
        ColumnsToGrid(Source, true);
        return;
    }
    QListWidgetItem *target = nullptr;
    TkvSQLBuildTableBox *box = ListTarget(GlobalPos, &target);
    // The column the drag began on becomes the connection's first end and the one it was dropped
    // on the second.
    FModel->AddConnect(Source->Table(), box->Table(), Item, target->text());
    FBackGround->update();
    DesignToSQL();
}

void TkvSQLDesigner::ColumnsToGrid(TkvSQLBuildTableBox *Source, bool ByDrop)
{
    QStringList items;
    // Walking the list gives the columns in the table's order, whatever order they were selected
    // in.
    for (int i = 0; i < Source->ItemList()->count(); ++i)
        if (Source->ItemList()->item(i)->isSelected())
            items << Source->ItemList()->item(i)->text();
    if (items.isEmpty())
        return;
    FModel->AddColumnsToGrid(Source->Table(), items, ByDrop);
}

void TkvSQLDesigner::focusInEvent(QFocusEvent *e)
{
    QScrollArea::focusInEvent(e);
    KvGuard([this] { SQLToDesign(); });
}

void TkvSQLDesigner::resizeEvent(QResizeEvent *e)
{
    QScrollArea::resizeEvent(e);
    UpdateExtent();
}

void TkvSQLDesigner::dragEnterEvent(QDragEnterEvent *e)
{
    if (OnDragOver && OnDragOver(e->source()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void TkvSQLDesigner::dragMoveEvent(QDragMoveEvent *e)
{
    if (OnDragOver && OnDragOver(e->source()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void TkvSQLDesigner::dropEvent(QDropEvent *e)
{
    // A drop needs both handlers: the first decides again whether the source is welcome, the
    // second does the work.
    if (!OnDragOver || !OnDragOver(e->source()) || !OnDragDrop)
        return;
    e->acceptProposedAction();
    QObject *source = e->source();
    KvGuard([&] { OnDragDrop(source); });
}

bool TkvSQLDesigner::eventFilter(QObject *Watched, QEvent *e)
{
    if (Watched == FGrid && e->type() == QEvent::FocusIn) {
        // Returning to the grid reads a hand edit of the text back.
        KvGuard([this] { SQLToDesign(); });
        // The event goes on to the grid, which still has to take the focus itself.
        return false;
    }
    if (Watched != FBackGround)
        return QScrollArea::eventFilter(Watched, e);
    switch (e->type()) {
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(e);
        if (FState == dsMoving) {
            BoxMoved(me->globalPosition().toPoint());
        } else if (ConnectAt(me->position().toPoint())) {
            FBackGround->setCursor(Qt::PointingHandCursor);
        } else {
            FBackGround->unsetCursor();
        }
        return false;
    }
    case QEvent::MouseButtonPress:
        // A click beside the boxes takes the focus, so lists lose their selection and a hand edit
        // of the text is read back.
        setFocus(Qt::MouseFocusReason);
        return false;
    case QEvent::MouseButtonRelease:
        FState = dsNormal;
        return false;
    case QEvent::MouseButtonDblClick: {
        auto *me = static_cast<QMouseEvent *>(e);
        if (TkvSQLBuildConnect *c = ConnectAt(me->position().toPoint()))
            if (OnConnectDblClick)
                KvGuard([&] { OnConnectDblClick(c); });
        return true;
    }
    default:
        // The scroll area follows the surface's size through its own filter.
        return QScrollArea::eventFilter(Watched, e);
    }
}
