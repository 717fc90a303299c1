// The data grids: current record and field, selection, keys, mouse, clipboard copy, the in-place
// editor's placement and the indicator.
#include "kvdbgrid.h"

#include "kvsub_datetext.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvwait.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// A time whose AM/PM mark is typed right against its zone, in a shape the formats do not read.
const QString kMarkAgainstZone = QStringLiteral("'%1' の午前/午後とタイムゾーンの間に空白を入れてください。");

// A text that begins with a date in the user's day-first format but does not follow the formats.
const QString kUnreadDayFirst = QStringLiteral("'%1' を日付・時刻の書式で読めません。");

// Text typed into a binary value's cell that is not its bytes' hexadecimal digits.
const QString kNotHexBytes = QStringLiteral("バイナリ値は 16 進数 (0-9, A-F) を 2 桁で 1 バイトとして入力してください。"
                                            "入力された値はバイト列として読めません。");

bool isTextType(unsigned oid)
{
    switch (oid) {
    case 18: case 19: case 25: case 1042: case 1043: // char, name, text, bpchar, varchar
        return true;
    default:
        return false;
    }
}

} // namespace

QString KvFieldDisplayText(const TkvField &f, const QString &text)
{
    // A binary value shows the hexadecimal digits of its bytes, without the server's "\x".
    if (f.isBinary() && text.startsWith(QLatin1String("\\x")))
        return text.mid(2).toUpper();
    // Dates and times in the user's formats.
    if (KvIsDateTimeType(f.typeOid))
        return KvDateTimeDisplayText(text, f.typeOid, Option.DateFormat, Option.TimeFormat);
    return text;
}

int FieldDisplayWidth(const TkvField &f)
{
    int w = 20;
    switch (f.typeOid) {
    case 16: w = 5; break;                      // bool
    case 21: w = 6; break;                      // int2
    case 23: case 26: w = 11; break;            // int4, oid
    case 20: w = 20; break;                     // int8
    case 700: case 701: w = 15; break;          // float
    case 1700: w = f.typeMod > 4 ? ((f.typeMod - 4) >> 16) + 2 : 15; break; // numeric
    case KvOidDate: case KvOidTime: case KvOidTimeTz: case KvOidTimestamp: case KvOidTimestampTz:
        // As wide as the values show in the user's formats.
        w = KvDateTimeDisplayWidth(f.typeOid, f.typeMod, Option.DateFormat, Option.TimeFormat);
        break;
    case 25: w = Option.DataColWidthV; break;   // text
    default:
        if (isTextType(f.typeOid) && f.size > 0)
            w = f.size;
        break;
    }
    return std::clamp(w, 1, std::max(1, Option.DataColWidthV));
}

namespace {

// Draws one indicator image (0 arrow, 1 edit, 2 insert, 3 dot, 4 multi-arrow) in an 11 x 6 box
// pointing right (record-per-row grid) or a 6 x 11 box pointing down (record-per-column grid).
void drawIndicator(QPainter *p, const QRect &box, int image, bool down, const QColor &color)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing, true);
    p->translate(box.center().x() + 0.5, box.center().y() + 0.5);
    if (down)
        p->rotate(90);
    p->setPen(QPen(color, 1));
    p->setBrush(color);
    switch (image) {
    case 0: { // solid triangle
        QPolygonF t{{-2.5, -5}, {3, 0}, {-2.5, 5}};
        p->drawPolygon(t);
        break;
    }
    case 1: // text cursor
        p->drawLine(QPointF(0, -4.5), QPointF(0, 4.5));
        p->drawLine(QPointF(-2, -4.5), QPointF(2, -4.5));
        p->drawLine(QPointF(-2, 4.5), QPointF(2, 4.5));
        break;
    case 2: // star
        for (int a = 0; a < 3; ++a) {
            p->save();
            p->rotate(a * 60);
            p->drawLine(QPointF(0, -4), QPointF(0, 4));
            p->restore();
        }
        break;
    case 3: // dot
        p->drawEllipse(QPointF(0, 0), 1.8, 1.8);
        break;
    case 4: { // open arrow
        p->setBrush(Qt::NoBrush);
        QPolygonF t{{-2.5, -5}, {3, 0}, {-2.5, 5}};
        p->drawPolygon(t);
        break;
    }
    default:
        break;
    }
    p->restore();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Indicator header and cell painting

class TkvDBGridIndicator : public QHeaderView {
public:
    TkvDBGridIndicator(Qt::Orientation o, TkvCustomDBGrid *grid) : QHeaderView(o, grid), FGrid(grid)
    {
        setSectionsClickable(false);
        setHighlightSections(false);
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        // The style may leave a clip behind; the image goes on top of the finished section.
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        const int image = FGrid->IndicatorImage(logicalIndex);
        if (image < 0)
            return;
        QRect box;
        if (orientation() == Qt::Vertical)
            box = QRect(rect.right() - 1 - 6, rect.center().y() - 5, 6, 11);
        else
            box = QRect(rect.left() + 2, rect.center().y() - 3, 11, 6);
        drawIndicator(painter, box, image, orientation() == Qt::Horizontal, palette().color(QPalette::ButtonText));
    }

    void mousePressEvent(QMouseEvent *e) override
    {
        const int pos = orientation() == Qt::Horizontal ? int(e->position().x()) : int(e->position().y());
        const int idx = logicalIndexAt(pos);
        if (sectionResizeMode(0) == Interactive && idx >= 0) {
            // Presses on a section border size the record columns.
            const int start = sectionViewportPosition(idx), end = start + sectionSize(idx);
            if (pos - start <= 3 || end - pos <= 3) {
                QHeaderView::mousePressEvent(e);
                return;
            }
        }
        FGrid->indicatorPress(idx, e);
    }
    void mouseDoubleClickEvent(QMouseEvent *e) override { mousePressEvent(e); }

    // The sections carry no text, icon or font of their own: every one takes the size of the
    // first, measured once until the font or the style changes (the view asks for the sizes of
    // all of them whenever its rows change).
    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        if (!FSectionSize.isValid())
            FSectionSize = QHeaderView::sectionSizeFromContents(logicalIndex);
        return FSectionSize;
    }
    void changeEvent(QEvent *e) override
    {
        if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
            FSectionSize = QSize();
        QHeaderView::changeEvent(e);
    }

private:
    TkvCustomDBGrid *FGrid;
    mutable QSize FSectionSize;
};

namespace {
// Every data cell is painted by the grid: its colours, default text and drawing hooks.
class TkvDBGridDelegate : public QStyledItemDelegate {
public:
    explicit TkvDBGridDelegate(TkvCustomDBGrid *grid) : QStyledItemDelegate(grid), FGrid(grid), FByColumn(false) {}
    void SetByColumn(bool b) { FByColumn = b; }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int record = FByColumn ? index.column() : index.row();
        const int field = FByColumn ? index.row() : index.column();
        FGrid->PaintCell(painter, option.rect, record, field);
    }

private:
    TkvCustomDBGrid *FGrid;
    bool FByColumn;
};
} // namespace

// ---------------------------------------------------------------------------------------------
// Cell painting

void TkvGridCanvas::FillRect(const QRect &r) const
{
    if (Painter && BrushColor.isValid())
        Painter->fillRect(r, BrushColor);
}

void TkvGridCanvas::TextOut(int x, int y, const QString &text) const
{
    if (!Painter)
        return;
    Painter->save();
    Painter->setFont(Font);
    Painter->setPen(FontColor);
    const QFontMetrics fm(Font);
    Painter->drawText(QPoint(x, y + fm.ascent()), text);
    Painter->restore();
}

int TkvGridCanvas::TextWidth(const QString &text) const
{
    return QFontMetrics(Font).horizontalAdvance(text);
}

int TkvGridCanvas::TextHeight(const QString &text) const
{
    return QFontMetrics(Font).boundingRect(text).height();
}

QString TkvCustomDBGrid::CellText(int record, int field) const
{
    return FModel ? FModel->DisplayText(record, field) : QString();
}

void TkvCustomDBGrid::DefaultDrawColumnCell(TkvGridCanvas &canvas, const QRect &rect, int dataCol, TColumn column,
                                            TGridDrawState state)
{
    Q_UNUSED(state);
    canvas.FillRect(rect);
    if (!canvas.Painter)
        return;
    QString text = CellText(canvas.Record, dataCol);
    const Qt::Alignment a = column.Alignment() & Qt::AlignHorizontal_Mask;
    int w = canvas.TextWidth(text);
    // A value wider than its cell is cut at its end with an ellipsis and starts at the left: its
    // first characters (a number's most significant digits) stay readable, and the mark says
    // that characters are missing. Cut off on the left, a number would read as a smaller one.
    const int room = rect.width() - 5;
    if (w > room) {
        text = QFontMetrics(canvas.Font).elidedText(text, Qt::ElideRight, std::max(room, 0));
        w = canvas.TextWidth(text);
    }
    // Where not even the ellipsis fits, the start of the text shows, clipped.
    int x = rect.left() + 2;
    if (w <= room && (a & Qt::AlignRight))
        x = rect.right() + 1 - w - 3;
    else if (w <= room && (a & Qt::AlignHCenter))
        x = rect.left() + rect.width() / 2 - w / 2;
    canvas.Painter->save();
    canvas.Painter->setClipRect(rect, Qt::IntersectClip);
    canvas.TextOut(x, rect.top() + 2, text);
    canvas.Painter->restore();
}

void TkvCustomDBGrid::DefaultDrawDataCell(TkvGridCanvas &canvas, const QRect &rect, int field, TGridDrawState state)
{
    // The data cell of a data set field: the column showing it.
    for (int c = 0; c < FieldCount(); ++c)
        if (DataField(c) == field) {
            DefaultDrawColumnCell(canvas, rect, c, FColumns.Items(c), state);
            return;
        }
    canvas.FillRect(rect);
}

void TkvCustomDBGrid::PaintCell(QPainter *painter, const QRect &rect, int record, int field)
{
    if (!LinkActive() || record < 0 || record >= FQuery->RecordCount()) {
        painter->fillRect(rect, palette().color(QPalette::Base));
        return;
    }
    const TColumn column = FColumns.Items(field);
    TGridDrawState state = 0;
    const bool highlighted = IsCellHighlighted(record, field);
    if (highlighted)
        state |= gdSelected;
    const bool focused = record == CurrentRecord() && field == FCurField;
    if (focused && (hasFocus() || FEditor->hasFocus()))
        state |= gdFocused;
    TkvGridCanvas canvas;
    canvas.Painter = painter;
    canvas.Record = record;
    canvas.Font = column.Font();
    canvas.BrushColor = highlighted ? palette().color(QPalette::Active, QPalette::Highlight) : column.Color();
    // Alternating rows: every other record takes the grid's alternate colour, unless its column
    // has a colour of its own.
    if (!highlighted && !FByColumn && alternatingRowColors() && record % 2 == 1 && !column.HasColor())
        canvas.BrushColor = palette().color(QPalette::AlternateBase);
    canvas.FontColor = highlighted ? palette().color(QPalette::Active, QPalette::HighlightedText)
                                   : palette().color(QPalette::Text);
    if (!isEnabled())
        canvas.FontColor = palette().color(QPalette::Disabled, QPalette::Text);
    painter->save();
    painter->setClipRect(rect, Qt::IntersectClip);
    if (FDefaultDrawing)
        DefaultDrawColumnCell(canvas, rect, field, column, state);
    else
        canvas.FillRect(rect);
    if (OnDrawDataCell && !FModel->Customized()) {
        const int f = DataField(field);
        if (f >= 0)
            OnDrawDataCell(canvas, rect, f, state);
    }
    if (OnDrawColumnCell)
        OnDrawColumnCell(canvas, rect, field, column, state);
    if (FDefaultDrawing && focused && !(FOptions & dgRowSelect)
        && ((FOptions & dgAlwaysShowSelection) || hasFocus() || FEditor->hasFocus())) {
        painter->setPen(QPen(palette().color(QPalette::Text), 1, Qt::DotLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(rect.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}

// ---------------------------------------------------------------------------------------------
// Creation and data set

TkvCustomDBGrid::TkvCustomDBGrid(bool byColumn, QWidget *parent) : QTableView(parent), FByColumn(byColumn)
{
    FBookmarks = new TBookmarkList(this);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(true);
    setWordWrap(false);
    auto *delegate = new TkvDBGridDelegate(this);
    delegate->SetByColumn(byColumn);
    setItemDelegate(delegate);
    FIndicator = new TkvDBGridIndicator(byColumn ? Qt::Horizontal : Qt::Vertical, this);
    QHeaderView *titles;
    if (byColumn) {
        setHorizontalHeader(FIndicator);
        FIndicator->setSectionResizeMode(QHeaderView::Interactive);
        titles = verticalHeader();
        connect(FIndicator, &QHeaderView::sectionResized, this, [this](int, int, int size) {
            if (!FSyncing && size != FDefaultColWidth && size > 0)
                SetDefaultColWidth(size);
        });
    } else {
        setVerticalHeader(FIndicator);
        FIndicator->setSectionResizeMode(QHeaderView::Fixed);
        titles = horizontalHeader();
    }
    titles->setSectionsClickable(true);
    titles->setHighlightSections(false);
    connect(titles, &QHeaderView::sectionClicked, this, [this](int section) { Q_EMIT titleClick(section); });
    connect(titles, &QHeaderView::sectionMoved, this, &TkvCustomDBGrid::titleMoved);
    if (!byColumn)
        connect(titles, &QHeaderView::sectionResized, this, &TkvCustomDBGrid::sectionResizedByUser);
    titles->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(titles, &QWidget::customContextMenuRequested, this, [this, titles](const QPoint &pos) {
        const int section = titles->logicalIndexAt(pos);
        if (section < 0)
            return;
        if (QMenu *menu = FColumns.Items(section).PopupMenu())
            menu->popup(titles->mapToGlobal(pos));
    });
    FEditor = new TDBGridInplaceEdit(this);
    connect(FEditor, &QLineEdit::textEdited, this, &TkvCustomDBGrid::editorTextEdited);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

TkvCustomDBGrid::~TkvCustomDBGrid()
{
    // The editor goes first, while the grid is whole, and without touching the data set.
    if (FQuery)
        disconnect(FQuery, nullptr, this, nullptr);
    FQuery = nullptr;
    delete FEditor;
    FEditor = nullptr;
    delete FBookmarks;
}

void TkvCustomDBGrid::SetDataSet(TkvQuery *query)
{
    if (FQuery)
        disconnect(FQuery, nullptr, this, nullptr);
    FBookmarks->LinkActive(false);
    FSelecting = false;
    FModified = false;
    TkvDBGridModel *old = FModel;
    FQuery = query;
    FModel = new TkvDBGridModel(query, FByColumn, this);
    // Only a grid hidden on purpose waits: it shows again only through setVisible.
    FModel->SetDeferred(testAttribute(Qt::WA_WState_ExplicitShowHide) && testAttribute(Qt::WA_WState_Hidden));
    setModel(FModel);
    delete old;
    if (query) {
        connect(query, &TkvQuery::dataSetChanged, this, &TkvCustomDBGrid::dataSetChanged);
        connect(query, &TkvQuery::scrolled, this, &TkvCustomDBGrid::dataSetScrolled);
        connect(query, &TkvQuery::stateChanged, this, &TkvCustomDBGrid::stateChanged);
        connect(query, &TkvQuery::rowInserted, this, [this](int) { syncCurrent(); });
        connect(query, &TkvQuery::rowDeleted, this, [this](int) {
            FBookmarks->Refresh();
            syncCurrent();
        });
        connect(query, &TkvQuery::recordChanged, this, [this](int row) {
            if (row == CurrentRecord() && !FModified)
                loadEditor();
        });
    }
    FWasActive = !LinkActive();
    dataSetChanged();
}

void TkvCustomDBGrid::dataSetChanged()
{
    const bool active = LinkActive();
    FModified = false;
    if (active != FWasActive) {
        FWasActive = active;
        FBookmarks->LinkActive(active);
        FSelecting = false;
        FCurField = 0;
        layoutGrid();
    } else if (active) {
        FBookmarks->Refresh();
        // The model was reset with the data set: the columns take their widths again.
        applyColumnLayout();
    }
    if (!active)
        hideEditor();
    syncCurrent();
    checkFetchMore();
}

void TkvCustomDBGrid::dataSetScrolled()
{
    syncCurrent();
}

void TkvCustomDBGrid::stateChanged()
{
    FIndicator->viewport()->update();
    viewport()->update();
}

void TkvCustomDBGrid::SetOptions(TDBGridOptions value)
{
    if (value & dgRowSelect)
        value &= ~(dgEditing | dgAlwaysShowEditor);
    if (value == FOptions)
        return;
    if (!(value & dgMultiSelect))
        FBookmarks->Clear();
    FOptions = value;
    layoutGrid();
    if ((FOptions & dgAlwaysShowEditor) && (FOptions & dgEditing))
        showEditor();
    else if (!(FOptions & dgEditing))
        hideEditor();
}

// ---------------------------------------------------------------------------------------------
// Orientation

QModelIndex TkvCustomDBGrid::cellIndex(int record, int field) const
{
    if (!FModel)
        return QModelIndex();
    return FByColumn ? FModel->index(field, record) : FModel->index(record, field);
}

int TkvCustomDBGrid::recordOf(const QModelIndex &index) const
{
    return FByColumn ? index.column() : index.row();
}

int TkvCustomDBGrid::fieldOf(const QModelIndex &index) const
{
    return FByColumn ? index.row() : index.column();
}

int TkvCustomDBGrid::FieldCount() const
{
    return FModel ? FModel->FieldCount() : 0;
}

bool TkvCustomDBGrid::isHiddenField(int field) const
{
    return FByColumn ? (isRowHidden(field) || rowHeight(field) == 0) : (isColumnHidden(field) || columnWidth(field) == 0);
}

bool TkvCustomDBGrid::isTabStop(int field) const
{
    if (FByColumn)
        return true; // every field row is a tab stop
    const int f = DataField(field);
    if (isHiddenField(field) || FReadOnly || !LinkActive() || f < 0 || f >= FQuery->FieldCount())
        return false;
    return !FQuery->Fields()[size_t(f)].readOnly && !FModel->Look(field).readOnly;
}

int TkvCustomDBGrid::visibleRecordCount() const
{
    const int size = FByColumn ? viewport()->width() : viewport()->height();
    const int step = FByColumn ? std::max(1, FDefaultColWidth) : std::max(1, verticalHeader()->defaultSectionSize());
    return std::max(1, size / step);
}

int TkvCustomDBGrid::firstVisibleRecord() const
{
    const int r = FByColumn ? columnAt(0) : rowAt(0);
    return std::max(0, r);
}

int TkvCustomDBGrid::CurrentRecord() const
{
    if (!LinkActive() || FQuery->RecordCount() == 0)
        return -1;
    return FQuery->RecNo() - 1;
}

void TkvCustomDBGrid::SetSelectedIndex(int field)
{
    guarded([&] { moveField(field, 0); });
}

void TkvCustomDBGrid::SetDefaultColWidth(int w)
{
    if (w <= 0)
        return;
    FDefaultColWidth = w;
    if (FByColumn) {
        ++FSyncing;
        FIndicator->setDefaultSectionSize(w);
        for (int i = 0; i < FIndicator->count(); ++i)
            if (FIndicator->sectionSize(i) != w)
                FIndicator->resizeSection(i, w);
        --FSyncing;
        placeEditor();
    }
}

// ---------------------------------------------------------------------------------------------
// Layout

void TkvCustomDBGrid::layoutGrid()
{
    const QFontMetrics fm(font());
    const int rowHeight = fm.height() + 3 + ((FOptions & dgRowLines) ? 1 : 0);
    setShowGrid(FOptions & (dgColLines | dgRowLines));
    if (FByColumn) {
        verticalHeader()->setMinimumSectionSize(1);
        verticalHeader()->setDefaultSectionSize(rowHeight);
        verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        verticalHeader()->setVisible(FOptions & dgTitles);
        verticalHeader()->setMinimumWidth(64);
        FIndicator->setVisible(FOptions & dgIndicator);
        FIndicator->setFixedHeight(QFontMetrics(horizontalHeader()->font()).height() + 4);
        ++FSyncing;
        FIndicator->setDefaultSectionSize(FDefaultColWidth);
        --FSyncing;
    } else {
        FIndicator->setMinimumSectionSize(1);
        FIndicator->setDefaultSectionSize(rowHeight);
        FIndicator->setFixedWidth(11);
        FIndicator->setVisible(FOptions & dgIndicator);
        horizontalHeader()->setVisible(FOptions & dgTitles);
        horizontalHeader()->setSectionResizeMode((FOptions & dgColumnResize) ? QHeaderView::Interactive : QHeaderView::Fixed);
    }
    // Column sizing goes with moving the columns (field rows) by dragging their titles.
    (FByColumn ? verticalHeader() : horizontalHeader())->setSectionsMovable(FOptions & dgColumnResize);
    applyColumnLayout();
}

void TkvCustomDBGrid::applyColumnLayout()
{
    if (!FModel)
        return;
    ++FSyncing;
    for (int c = 0; c < FieldCount(); ++c) {
        const TColumn col = FColumns.Items(c);
        if (FByColumn) {
            setRowHidden(c, !col.Visible());
        } else {
            const int w = FModel->Look(c).width;
            setColumnWidth(c, w >= 0 ? w : col.DefaultWidth());
            setColumnHidden(c, !col.Visible());
        }
    }
    --FSyncing;
    placeEditor();
}

void TkvCustomDBGrid::sectionResizedByUser(int section, int, int newSize)
{
    // A width set by the user is the column's width and, for a column the grid made, its
    // field's display width.
    if (FSyncing || FByColumn || newSize <= 0 || section < 0 || section >= FieldCount())
        return;
    FColumns.Items(section).SetWidth(newSize);
}

void TkvCustomDBGrid::titleMoved(int logical, int oldVisual, int newVisual)
{
    Q_UNUSED(logical);
    if (FSyncing)
        return;
    // The header's own move is taken back: the column itself moves, so that the grid's order,
    // the copy and the paste follow it.
    QHeaderView *titles = FByColumn ? verticalHeader() : horizontalHeader();
    ++FSyncing;
    titles->moveSection(newVisual, oldVisual);
    --FSyncing;
    guarded([&] { MoveColumn(oldVisual, newVisual); });
}

void TkvCustomDBGrid::MoveColumn(int from, int to)
{
    if (!FModel || from == to || from < 0 || to < 0 || from >= FieldCount() || to >= FieldCount())
        return;
    UpdateData();
    const int cur = FCurField;
    FModel->MoveColumn(from, to);
    if (cur == from)
        FCurField = to;
    else if (from < to && cur > from && cur <= to)
        FCurField = cur - 1;
    else if (from > to && cur >= to && cur < from)
        FCurField = cur + 1;
    applyColumnLayout();
    syncCurrent();
    Q_EMIT columnMoved(from, to);
    if (OnColumnMoved)
        OnColumnMoved(from, to);
}

void TkvDBGridV::layoutGrid()
{
    TkvCustomDBGrid::layoutGrid();
}

void TkvDBGridH::layoutGrid()
{
    TkvCustomDBGrid::layoutGrid();
}

void TkvCustomDBGrid::checkFetchMore()
{
    // The record-per-column grid asks for records when its last record column comes into view;
    // the record-per-row grid leaves it to the view's own fetchMore.
    if (!FByColumn || !FModel || FFetching || !LinkActive() || FQuery->AllFetched())
        return;
    FFetching = true;
    for (int guard = 0; guard < 1000 && !FQuery->AllFetched(); ++guard) {
        const int last = FModel->RecordCount() - 1;
        if (last >= 0 && columnViewportPosition(last) + columnWidth(last) > viewport()->width())
            break;
        const int before = FModel->RecordCount();
        FModel->FetchMoreRecords();
        if (FModel->RecordCount() == before)
            break;
    }
    FFetching = false;
}

void TkvCustomDBGrid::setVisible(bool visible)
{
    // A grid the user does not see (the other orientation of a data frame) takes the rows fetched
    // while it is hidden when it shows again.
    if (visible && FModel) {
        const int known = FModel->RecordCount();
        FModel->SetDeferred(false);
        if (FModel->RecordCount() != known)
            syncCurrent();
    }
    QTableView::setVisible(visible);
    if (!visible && FModel)
        FModel->SetDeferred(true);
}

void TkvCustomDBGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    placeEditor();
    if (dx != 0)
        checkFetchMore();
}

void TkvCustomDBGrid::updateGeometries()
{
    QTableView::updateGeometries();
    placeEditor();
}

void TkvCustomDBGrid::resizeEvent(QResizeEvent *e)
{
    QTableView::resizeEvent(e);
    placeEditor();
    checkFetchMore();
}

// ---------------------------------------------------------------------------------------------
// Current cell and editor

void TkvCustomDBGrid::syncCurrent()
{
    if (!FModel)
        return;
    const int rec = CurrentRecord();
    const int n = FieldCount();
    const bool first = rec < 0 && StartsRecord();
    if (!first && (rec < 0 || n == 0 || rec >= FModel->RecordCount())) {
        FEditorRecord = -1;
        hideEditor();
        FIndicator->viewport()->update();
        viewport()->update();
        return;
    }
    FCurField = std::clamp(FCurField, 0, n - 1);
    if (first) {
        // No record yet: the editor stands where the first one will be.
        scrollToField(FCurField);
    } else {
        const QModelIndex idx = cellIndex(rec, FCurField);
        ++FSyncing;
        selectionModel()->setCurrentIndex(idx, QItemSelectionModel::NoUpdate);
        scrollTo(idx);
        --FSyncing;
    }
    if (rec != FEditorRecord) {
        FEditorRecord = rec;
        FEditorOffered = true;
        FCellEditing = false;
    }
    if (!FModified)
        loadEditor();
    if ((FOptions & dgAlwaysShowEditor) || FEditorShown)
        showEditor();
    FIndicator->viewport()->update();
    viewport()->update();
}

void TkvCustomDBGrid::scrollToField(int field)
{
    // The view scrolls to cells; without a record there is no cell, so the field's line is
    // brought into view by the scroll bar, whose range is brought up to date first (the view
    // updates it later, after the columns took their widths).
    ++FSyncing;
    QTableView::updateGeometries();
    if (FByColumn) {
        const int y = rowViewportPosition(field);
        if (y < 0 || y + rowHeight(field) > viewport()->height())
            verticalScrollBar()->setValue(verticalScrollMode() == QAbstractItemView::ScrollPerPixel
                                              ? verticalHeader()->sectionPosition(field)
                                              : verticalHeader()->visualIndex(field));
    } else {
        const int x = columnViewportPosition(field), w = columnWidth(field);
        QScrollBar *bar = horizontalScrollBar();
        if (x < 0)
            bar->setValue(bar->value() + x);
        else if (x + w > viewport()->width())
            bar->setValue(bar->value() + std::min(x, x + w - viewport()->width()));
    }
    --FSyncing;
}

bool TkvCustomDBGrid::EditorMode() const
{
    return FEditorShown;
}

bool TkvCustomDBGrid::EditingCell() const
{
    return FEditor->isVisible() && (FModified || FCellEditing);
}

void TkvCustomDBGrid::SetEditorMode(bool on)
{
    FEditorMode = on;
    if (on)
        showEditor();
    else if (!(FOptions & dgAlwaysShowEditor))
        hideEditor();
}

bool TkvCustomDBGrid::StartsRecord() const
{
    return LinkActive() && FQuery->RecordCount() == 0 && FQuery->AllFetched() && FQuery->State() == dsBrowse
           && FieldCount() > 0 && canModifyDataSet();
}

QRect TkvCustomDBGrid::CellRect(int record, int field) const
{
    if (record >= 0 || !StartsRecord())
        return visualRect(cellIndex(record, field));
    // The first record's place of a data set without records: typing or pasting there begins one.
    if (FByColumn)
        return QRect(0, rowViewportPosition(field), FDefaultColWidth, rowHeight(field));
    return QRect(columnViewportPosition(field), 0, columnWidth(field), verticalHeader()->defaultSectionSize());
}

void TkvCustomDBGrid::showEditor()
{
    if (!(FOptions & dgEditing) || (FOptions & dgRowSelect) || (CurrentRecord() < 0 && !StartsRecord())
        || FieldCount() == 0) {
        hideEditor();
        return;
    }
    const bool hadFocus = hasFocus();
    FEditorShown = true;
    placeEditor();
    if (hadFocus && FEditor->isVisible())
        FEditor->setFocus();
}

void TkvCustomDBGrid::hideEditor()
{
    FEditorShown = false;
    hideEditorWidget();
}

void TkvCustomDBGrid::hideEditorWidget()
{
    // The grid takes the focus first, so hiding the editor does not send it down the focus chain.
    if (FEditor->isVisible()) {
        if (FEditor->hasFocus())
            setFocus();
        FEditor->hide();
    }
}

bool TkvCustomDBGrid::event(QEvent *e)
{
    // A new font (the user's data font) gives new row heights and column widths.
    if (e->type() == QEvent::FontChange) {
        const bool r = QTableView::event(e);
        layoutGrid();
        return r;
    }
    // Tab and Shift+Tab are keys of the grid, not focus moves.
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            keyPressEvent(k);
            return true;
        }
    }
    return QTableView::event(e);
}

bool TkvCustomDBGrid::focusNextPrevChild(bool next)
{
    return QWidget::focusNextPrevChild(next);
}

void TkvCustomDBGrid::placeEditor()
{
    if (!FEditorShown || !FModel)
        return;
    const int rec = CurrentRecord();
    const QRect r = CellRect(rec, FCurField);
    if ((rec < 0 && !StartsRecord()) || !r.isValid() || !viewport()->rect().intersects(r)) {
        hideEditorWidget();
        return;
    }
    FEditor->setGeometry(r.adjusted(1, 1, -1, -1));
    if (!FEditor->isVisible()) {
        FEditor->show();
        if (hasFocus())
            FEditor->setFocus();
    }
}

QString TkvCustomDBGrid::EditText(int field) const
{
    const int d = DataField(field);
    if (!LinkActive() || d < 0 || d >= FQuery->FieldCount() || CurrentRecord() < 0)
        return QString();
    if (FQuery->IsNull(d))
        return QString();
    const TkvField &f = FQuery->Fields()[size_t(d)];
    // A binary value as its cell shows it: the hexadecimal digits of all its bytes, which are read
    // back as the bytes when written (a part of the value would cut it short).
    if (f.isBinary())
        return QString::fromLatin1(FQuery->AsBytes(d).toHex().toUpper());
    // A date or time in the user's formats, with every part of the value: what is typed over it
    // is read back with the same formats.
    if (KvIsDateTimeType(f.typeOid))
        return KvDateTimeDisplayText(FQuery->AsString(d), f.typeOid, Option.DateFormat, Option.TimeFormat, true);
    return FQuery->AsString(d);
}

void TkvCustomDBGrid::loadEditor()
{
    if (FModified)
        return;
    FEditText = EditText(FCurField);
    FEditor->setText(FEditText);
    FEditor->setReadOnly(!FieldEditable(FCurField));
    // A value of a type without a declared length is held whole, however long: a line editor
    // cuts what is pasted or typed at 32767 characters unless told otherwise.
    int limit = std::numeric_limits<int>::max();
    const int d = DataField(FCurField);
    if (LinkActive() && d >= 0 && d < FQuery->FieldCount()) {
        const TkvField &f = FQuery->Fields()[size_t(d)];
        if (isTextType(f.typeOid) && f.typeOid != 25 && f.size > 0)
            limit = f.size;
    }
    FEditor->setMaxLength(std::max(limit, int(FEditText.size())));
    FEditor->setFont(FCurField < FieldCount() ? FColumns.Items(FCurField).Font() : font());
    // The editor places its text as the cell shows it.
    if (FCurField < FieldCount())
        FEditor->setAlignment((FColumns.Items(FCurField).Alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
    const int style = FModel ? FModel->Look(FCurField).buttonStyle : cbsNone;
    FEditor->EllipsisButton()->setVisible(style == cbsEllipsis);
    // A pick list on a column that can be written gives the editor its drop-down.
    FEditor->DropDownButton()->setVisible(style == cbsAuto && FCurField < FieldCount()
                                          && !FModel->Look(FCurField).pickList.isEmpty()
                                          && FieldEditable(FCurField));
    if (FEditorOffered) {
        FEditor->deselect();
        FEditor->end(false);
    } else {
        FEditor->selectAll();
    }
    // A value wider than its cell shows from its start, as the cell paints it.
    const QRect cell = CellRect(CurrentRecord(), FCurField).adjusted(1, 1, -1, -1);
    if (cell.isValid() && QFontMetrics(FEditor->font()).horizontalAdvance(FEditText) > cell.width() - 4)
        FEditor->ShowFromStart(FEditorOffered);
}

bool TkvCustomDBGrid::canModifyDataSet() const
{
    return LinkActive() && !FReadOnly && (FOptions & dgEditing) && !FQuery->ReadOnly() && FQuery->CanModify();
}

bool TkvCustomDBGrid::FieldEditable(int field) const
{
    const int d = DataField(field);
    if (!canModifyDataSet() || (FOptions & dgRowSelect) || d < 0 || d >= FQuery->FieldCount())
        return false;
    const TkvField &f = FQuery->Fields()[size_t(d)];
    return !f.readOnly && !FModel->Look(field).readOnly;
}

bool TkvCustomDBGrid::CanEditModify()
{
    if (!FieldEditable(FCurField))
        return false;
    if (FQuery->State() == dsBrowse) {
        if (FQuery->IsEmpty())
            FQuery->Append();
        else
            FQuery->Edit();
    }
    return true;
}

void TkvCustomDBGrid::editorTextEdited(const QString &text)
{
    guarded([&] {
        if (!FModified) {
            // Set first: entering edit state must not reload the editor over the typed text.
            FModified = true;
            bool ok = false;
            try {
                ok = CanEditModify();
            } catch (...) {
                FModified = false;
                FEditor->setText(FEditText);
                throw;
            }
            if (!ok) {
                FModified = false;
                FEditor->setText(FEditText);
                return;
            }
        }
        FEditText = text;
        // Typing edits the cell, also once the text is written (the focus gone to the menu bar):
        // the edit commands stay the text's until a move or Escape.
        FCellEditing = true;
    });
}

void TkvCustomDBGrid::setFieldText(int field, const QString &text)
{
    setDataFieldText(DataField(field), text);
}

void TkvCustomDBGrid::setDataFieldText(int d, const QString &text)
{
    if (d < 0 || d >= FQuery->FieldCount())
        return;
    const TkvField &f = FQuery->Fields()[size_t(d)];
    if (text.isEmpty() && !isTextType(f.typeOid)) {
        FQuery->SetValue(d, QVariant());
        return;
    }
    // A binary value is typed as the hexadecimal digits its cell shows, two to a byte, and goes to
    // the server as those bytes.
    if (f.isBinary()) {
        const bool hex = text.size() % 2 == 0 && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
            return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
        });
        if (!hex)
            throw EkvDBError(kNotHexBytes);
        FQuery->SetValue(d, QByteArray::fromHex(text.toLatin1()));
        return;
    }
    // A date or time written in the user's formats goes to the server as the value it stands for
    // (a day-first date is not the server's month-first one); any other text goes as typed.
    if (KvIsDateTimeType(f.typeOid)) {
        // The value typed over gives a two-digit year its century.
        const QString current = FQuery->IsNull(d) ? QString() : FQuery->AsString(d);
        const QString value = KvDateTimeFromDisplayText(text, f.typeOid, Option.DateFormat, Option.TimeFormat, current);
        if (!value.isEmpty()) {
            FQuery->SetValue(d, value);
            return;
        }
        if (KvDateTimeMarkAgainstZone(text))
            throw EkvDBError(kMarkAgainstZone.arg(text));
        if (KvDateTimeDayFirstUnread(text, f.typeOid, Option.DateFormat))
            throw EkvDBError(kUnreadDayFirst.arg(text));
    }
    FQuery->SetValue(d, text);
}

void TkvCustomDBGrid::UpdateData()
{
    if (!FModified || !LinkActive())
        return;
    FModified = false;
    if (FQuery->State() != dsEdit && FQuery->State() != dsInsert)
        return;
    try {
        setFieldText(FCurField, FEditText);
    } catch (...) {
        FModified = true;
        throw;
    }
}

void TkvCustomDBGrid::DropEditorText()
{
    if (!FModified)
        return;
    FModified = false;
    loadEditor();
}

void TkvCustomDBGrid::leaveGrid()
{
    if (!LinkActive())
        return;
    if ((FOptions & dgCancelOnExit) && FQuery->State() == dsInsert && !FQuery->Modified() && !FModified) {
        FQuery->Cancel();
        return;
    }
    try {
        UpdateData();
    } catch (...) {
        setFocus();
        throw;
    }
}

void TkvCustomDBGrid::focusInEvent(QFocusEvent *e)
{
    QTableView::focusInEvent(e);
    if (FEditorShown && FEditor->isVisible())
        FEditor->setFocus();
}

bool TkvCustomDBGrid::FocusStaysWithCell(QWidget *to) const
{
    if (to == this || to == FEditor || (to && isAncestorOf(to)))
        return true;
    // A cell editor of the owner standing over the cell (a date picker) edits the same record.
    if (to && FCellEditor && (to == FCellEditor || FCellEditor->isAncestorOf(to)))
        return true;
    // A modal window (a value's own editor, a question) is answered and the focus comes back:
    // the record is not left meanwhile.
    QWidget *modal = QApplication::activeModalWidget();
    return modal && modal != window();
}

void TkvCustomDBGrid::focusOutEvent(QFocusEvent *e)
{
    QTableView::focusOutEvent(e);
    if (!FocusStaysWithCell(QApplication::focusWidget()))
        guarded([&] { leaveGrid(); });
}

// ---------------------------------------------------------------------------------------------
// Selection

void TkvCustomDBGrid::ClearSelection()
{
    if (!(FOptions & dgMultiSelect))
        return;
    FBookmarks->Clear();
    FSelecting = false;
}

void TkvCustomDBGrid::SelectAllRecords()
{
    if (!LinkActive())
        return;
    {
        // Every record, to the last one on the server, with the data controls held back.
        TkvWaitCursor wait;
        FQuery->DisableControls();
        try {
            UpdateData();
            FQuery->First();
            FQuery->FetchAll();
            for (int r = 0; r < FQuery->RecordCount(); ++r)
                FBookmarks->SetSelected(FQuery->RowBookmark(r), true);
        } catch (...) {
            FQuery->EnableControls();
            throw;
        }
        FQuery->EnableControls();
    }
    FSelStart = 0;
    FSelEnd = FieldCount();
    syncCurrent();
    viewport()->update();
}

bool KvDBGridSelectAll(QWidget *control)
{
    // The grid decides between its records and the text of its cell, as Ctrl+A in it does.
    TkvCustomDBGrid *grid = TkvCustomDBGrid::Of(control);
    if (!grid)
        return false;
    grid->EditCommand(TkvGridEditCommand::SelectAll);
    return true;
}

TkvCustomDBGrid *TkvCustomDBGrid::Of(QWidget *control)
{
    if (auto *grid = qobject_cast<TkvCustomDBGrid *>(control))
        return grid;
    if (auto *editor = qobject_cast<TDBGridInplaceEdit *>(control))
        return editor->Grid();
    return nullptr;
}

void TkvCustomDBGrid::EditCommand(TkvGridEditCommand command)
{
    guarded([&] {
        // While the user edits the cell's text, its text is what the commands act on.
        const bool text = EditingCell();
        switch (command) {
        case TkvGridEditCommand::Copy:
            // The selected records; with none, the text the user selected in the cell, else the
            // current field's value.
            if (text || (FBookmarks->Count() == 0 && FEditor->isVisible() && FEditor->hasSelectedText()))
                FEditor->copy();
            else
                CopyToClipboard();
            break;
        case TkvGridEditCommand::Paste:
            // The clipboard's text decides: tab-separated lines become new records, anything
            // else goes into the cell (of the first record, which the paste begins, when there
            // is none yet).
            if (!FEditor->isVisible() && StartsRecord())
                showEditor();
            if (FEditor->isVisible())
                FEditor->PasteFromClipboard();
            break;
        case TkvGridEditCommand::Delete:
            FEditor->ClearSelected();
            break;
        case TkvGridEditCommand::SelectAll:
            if (SelectAllGoesToGrid())
                SelectAllRecords();
            else
                FEditor->selectAll();
            break;
        }
    });
}

bool TkvCustomDBGrid::EditKey(QKeyEvent *e)
{
    for (const auto &[keys, command] : {std::pair{QKeySequence::Copy, TkvGridEditCommand::Copy},
                                        std::pair{QKeySequence::Paste, TkvGridEditCommand::Paste},
                                        std::pair{QKeySequence::SelectAll, TkvGridEditCommand::SelectAll}})
        if (e->matches(keys)) {
            EditCommand(command);
            return true;
        }
    return false;
}

bool TkvCustomDBGrid::CanEditCommand(TkvGridEditCommand command) const
{
    switch (command) {
    case TkvGridEditCommand::Copy:
    case TkvGridEditCommand::SelectAll:
        return true;
    case TkvGridEditCommand::Paste:
        return (FEditor->isVisible() || StartsRecord()) && FieldEditable(FCurField);
    case TkvGridEditCommand::Delete:
        return (FEditor->isVisible() || (!EditingCell() && FBookmarks->Count() > 0)) && FieldEditable(FCurField);
    }
    return false;
}

bool TkvCustomDBGrid::SelectAllGoesToGrid() const
{
    // The cell's text while the editor stands open with any of it selected (as a click or moving
    // onto the cell leaves it) or the caret within it, whether or not anything was typed yet.
    // With no editor, or the caret after the last character and nothing selected, as typing
    // leaves it, the records are selected and the typed value is written as moving to another
    // record writes it.
    if (!FEditor->isVisible())
        return true;
    return !FEditor->hasSelectedText() && FEditor->cursorPosition() == FEditor->text().length();
}

bool TkvCustomDBGrid::IsCellHighlighted(int record, int field) const
{
    if (!LinkActive())
        return false;
    bool on = (FOptions & dgMultiSelect) && FBookmarks->Contains(FQuery->RowBookmark(record));
    if (!on && record == CurrentRecord() && field == FCurField)
        on = (FOptions & dgAlwaysShowSelection) || hasFocus() || FEditor->hasFocus() || (FOptions & dgRowSelect);
    if (!on)
        return false;
    const int lo = std::min(FSelStart, FSelEnd), hi = std::max(FSelStart, FSelEnd);
    return FAllSelected || (field >= lo && field <= hi);
}

int TkvCustomDBGrid::IndicatorImage(int record) const
{
    if (!LinkActive() || record < 0 || record >= FQuery->RecordCount())
        return -1;
    const bool current = record == CurrentRecord();
    const bool selected = (FOptions & dgMultiSelect) && FBookmarks->Contains(FQuery->RowBookmark(record));
    if (!current && !selected)
        return -1;
    switch (FQuery->State()) {
    case dsEdit:
        return 1;
    case dsInsert:
        return 2;
    default:
        return current ? (selected ? 4 : 0) : 3;
    }
}

void TkvCustomDBGrid::moveField(int target, int direction)
{
    UpdateData();
    const int n = FieldCount();
    if (n == 0)
        return;
    target = std::clamp(target, 0, n - 1);
    if (direction != 0) {
        while (target >= 0 && target < n && isHiddenField(target))
            target += direction;
        if (target < 0 || target >= n)
            return;
    }
    if (target != FCurField) {
        if (!FInColExit) {
            FInColExit = true;
            Q_EMIT colExit();
            FInColExit = false;
        }
        if (!(FOptions & dgAlwaysShowEditor))
            hideEditor();
        FCurField = target;
        FEditorOffered = false; // a cell moved to by field is offered for overwriting
        FCellEditing = false;
        syncCurrent();
        Q_EMIT colEnter();
    }
    const bool ctrl = FMods & Qt::ControlModifier;
    if (!(FMods & Qt::ShiftModifier) || FTabDown)
        FSelStart = target;
    FSelEnd = target;
    FAllSelected = ctrl;
    if (CurrentRecord() >= 0) {
        if (FByColumn)
            FBookmarks->SetCurrentRowSelected(true);
        else
            FBookmarks->SetCurrentRowSelected(!ctrl);
    }
    viewport()->update();
}

void TkvCustomDBGrid::moveToRecord(int record)
{
    UpdateData();
    if (record >= 0 && record != CurrentRecord())
        FQuery->SetRecNo(record + 1);
}

void TkvCustomDBGrid::doSelection(bool select, int direction)
{
    bool addAfter = false;
    if ((FOptions & dgMultiSelect) && LinkActive()) {
        if (select && (FMods & Qt::ShiftModifier)) {
            if (!FSelecting) {
                FSelectionAnchor = FQuery->GetBookmark();
                FBookmarks->SetCurrentRowSelected(true);
                FSelecting = true;
                addAfter = true;
            } else {
                addAfter = FQuery->CompareBookmarks(FQuery->GetBookmark(), FSelectionAnchor) != -direction;
                if (!addAfter)
                    FBookmarks->SetCurrentRowSelected(false);
            }
        } else {
            ClearSelection();
        }
    }
    UpdateData();
    FQuery->MoveBy(direction);
    if (addAfter)
        FBookmarks->SetCurrentRowSelected(true);
}

void TkvCustomDBGrid::priorRecord(bool select)
{
    const bool insertAtEnd = FQuery->RecNo() == FQuery->RecordCount() && FQuery->AllFetched();
    if (FQuery->State() == dsInsert && !FQuery->Modified() && !FModified && insertAtEnd) {
        FQuery->Cancel();
        return;
    }
    doSelection(select, -1);
}

void TkvCustomDBGrid::nextRecord(bool select)
{
    if (FQuery->State() == dsInsert && !FQuery->Modified() && !FModified) {
        const bool atEnd = FQuery->RecNo() == FQuery->RecordCount() && FQuery->AllFetched();
        if (!atEnd)
            FQuery->Cancel();
        return;
    }
    doSelection(select, 1);
    if (FQuery->Eof() && canModifyDataSet())
        FQuery->Append();
}

void TkvCustomDBGrid::tabKey(bool forward)
{
    const int n = FieldCount();
    if (n == 0)
        return;
    const int original = FCurField;
    int c = FCurField;
    for (int guard = 0; guard <= 2 * n + 2; ++guard) {
        c += forward ? 1 : -1;
        if (c >= n) {
            nextRecord(false);
            c = 0;
        } else if (c < 0) {
            priorRecord(false);
            c = n - 1;
        }
        if (c == original)
            return;
        if (isTabStop(c)) {
            moveField(c, 0);
            return;
        }
    }
}

bool TkvCustomDBGrid::confirmDelete(const QString &text)
{
    if (TkvDialogHook hook = DialogHook()) {
        TkvDialogRequest r;
        r.Kind = dkMessage;
        r.Caption = ApplicationTitle();
        r.Text = text;
        r.Flags = MB_OKCANCEL | MB_ICONQUESTION;
        return hook(r) == IDOK;
    }
    return QMessageBox::question(this, ApplicationTitle(), text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok)
           == QMessageBox::Ok;
}

void TkvCustomDBGrid::reportError(const QString &text)
{
    ShowMsg(text, MB_OK | MB_ICONERROR);
}

void TkvCustomDBGrid::reportError(const EkvDBError &e)
{
    KvShowError(e, MB_OK | MB_ICONERROR);
}

void TkvCustomDBGrid::deleteKey()
{
    if (FReadOnly || FQuery->IsEmpty() || !FQuery->CanModify())
        return;
    const int count = FBookmarks->Count();
    if ((FOptions & dgConfirmDelete) && !confirmDelete(count < 2 ? kDeleteRecordText : kDeleteSelectedText))
        return;
    FModified = false;
    if (count == 0) {
        FQuery->Delete();
    } else {
        FBookmarks->Delete();
    }
}

void TkvCustomDBGrid::resetLink()
{
    if (FModified) {
        FModified = false;
        loadEditor();
    } else if (FQuery->State() != dsBrowse) {
        FQuery->Cancel();
    }
}

// ---------------------------------------------------------------------------------------------
// Keys

void TkvCustomDBGrid::keyPressEvent(QKeyEvent *e)
{
    int key = e->key();
    Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (EditKey(e))
        return;
    if (key == Qt::Key_Backtab) {
        key = Qt::Key_Tab;
        mods |= Qt::ShiftModifier;
    }
    switch (key) {
    case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Return:
    case Qt::Key_Enter: case Qt::Key_Home: case Qt::Key_End: case Qt::Key_PageUp: case Qt::Key_PageDown:
    case Qt::Key_Tab: case Qt::Key_Insert: case Qt::Key_Delete: case Qt::Key_Escape: case Qt::Key_F2:
        KeyDown(key, mods);
        return;
    default:
        break;
    }
    // A typed character opens the editor on the current cell and goes there.
    // (A key the editor itself ignored comes back here through its parent: it stays here.)
    if (!e->text().isEmpty() && e->text().at(0).isPrint() && !(mods & Qt::ControlModifier)
        && (FOptions & dgEditing) && (CurrentRecord() >= 0 || StartsRecord()) && !FEditor->hasFocus()
        && !FEditor->isReadOnly()
        && !FForwarding) {
        FForwarding = true;
        struct Done {
            bool &f;
            ~Done() { f = false; }
        } done{FForwarding};
        // Typing on the current cell while its editor is hidden replaces the cell's value.
        if (!FEditor->isVisible() && !FModified) {
            FEditorOffered = false;
            loadEditor();
        }
        showEditor();
        if (FEditor->isVisible()) {
            FEditor->setFocus();
            QApplication::sendEvent(FEditor, e);
            return;
        }
    }
    // The view's own keyboard navigation and search would move its current cell behind the
    // data set's back: other keys go on to the window.
    if (!e->text().isEmpty() && e->text().at(0).isPrint() && !(mods & Qt::ControlModifier))
        e->accept();
    else
        e->ignore();
}

void TkvCustomDBGrid::KeyDown(int key, Qt::KeyboardModifiers mods)
{
    guarded([&] {
        TkvAutoCommitScope autoCommit(FQuery);
        struct Restore {
            TkvCustomDBGrid *g;
            ~Restore()
            {
                g->FMods = Qt::NoModifier;
                g->FTabDown = false;
            }
        } restore{this};
        FMods = mods;
        FTabDown = key == Qt::Key_Tab;
        if (!LinkActive())
            return;
        const bool ctrl = mods & Qt::ControlModifier;
        const bool shift = mods & Qt::ShiftModifier;
        if (layoutDirection() == Qt::RightToLeft) {
            if (key == Qt::Key_Left)
                key = Qt::Key_Right;
            else if (key == Qt::Key_Right)
                key = Qt::Key_Left;
        }
        const int recPrev = FByColumn ? Qt::Key_Left : Qt::Key_Up;
        const int recNext = FByColumn ? Qt::Key_Right : Qt::Key_Down;
        const int fldPrev = FByColumn ? Qt::Key_Up : Qt::Key_Left;
        const int fldNext = FByColumn ? Qt::Key_Down : Qt::Key_Right;
        const bool rowSelect = FOptions & dgRowSelect;
        const int n = FieldCount();
        if (ctrl && (key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End
                     || key == Qt::Key_Up || key == Qt::Key_Down))
            ClearSelection();
        const int firstShown = firstVisibleRecord();
        const int lastShown = std::min(FQuery->RecordCount() - 1, firstShown + visibleRecordCount() - 1);
        if (key == recPrev) {
            if (ctrl)
                moveToRecord(firstShown);
            else
                priorRecord(true);
        } else if (key == recNext) {
            if (ctrl)
                moveToRecord(lastShown);
            else
                nextRecord(true);
        } else if (key == fldPrev) {
            if (ctrl)
                moveField(0, 1);
            else if (rowSelect)
                priorRecord(false);
            else
                moveField(FCurField - 1, -1);
        } else if (key == fldNext || key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (ctrl && key == fldNext)
                moveField(n - 1, -1);
            else if (rowSelect)
                nextRecord(false);
            else
                moveField(FCurField + 1, 1);
        } else {
            switch (key) {
            case Qt::Key_Home:
            case Qt::Key_End: {
                const bool home = key == Qt::Key_Home;
                UpdateData();
                if (ctrl) {
                    home ? FQuery->First() : FQuery->Last();
                } else if (n == 1 || rowSelect) {
                    ClearSelection();
                    home ? FQuery->First() : FQuery->Last();
                } else {
                    moveField(home ? 0 : n - 1, home ? 1 : -1);
                }
                break;
            }
            case Qt::Key_PageUp:
            case Qt::Key_PageDown: {
                const bool up = key == Qt::Key_PageUp;
                if (ctrl) {
                    if (!FByColumn)
                        moveToRecord(up ? firstShown : lastShown);
                } else {
                    ClearSelection();
                    UpdateData();
                    FQuery->MoveBy(up ? -visibleRecordCount() : visibleRecordCount());
                }
                break;
            }
            case Qt::Key_Tab:
                if (!(mods & Qt::AltModifier))
                    tabKey(!shift);
                break;
            case Qt::Key_Insert:
                if (canModifyDataSet()) {
                    ClearSelection();
                    UpdateData();
                    FQuery->Insert();
                }
                break;
            case Qt::Key_Delete:
                if (ctrl)
                    deleteKey();
                break;
            case Qt::Key_Escape:
                resetLink();
                FCellEditing = false;
                ClearSelection();
                if (!(FOptions & dgAlwaysShowEditor))
                    hideEditor();
                break;
            case Qt::Key_F2:
                SetEditorMode(true);
                FCellEditing = true;
                break;
            default:
                break;
            }
        }
        syncCurrent();
    });
}

// ---------------------------------------------------------------------------------------------
// Mouse

void TkvCustomDBGrid::mousePressEvent(QMouseEvent *e)
{
    guarded([&] {
        TkvAutoCommitScope autoCommit(FQuery);
        if (!hasFocus() && !FEditor->hasFocus())
            setFocus(Qt::MouseFocusReason);
        const QModelIndex idx = indexAt(e->position().toPoint());
        if (!idx.isValid()) {
            // Without records a click on the first record's place chooses the field to type in.
            if (StartsRecord() && e->button() == Qt::LeftButton)
                for (int f = 0; f < FieldCount(); ++f)
                    if (!isHiddenField(f) && CellRect(-1, f).contains(e->position().toPoint())) {
                        moveField(f, 0);
                        break;
                    }
            return;
        }
        pressCell(recordOf(idx), fieldOf(idx), e->button(), e->modifiers(), false);
    });
}

void TkvCustomDBGrid::indicatorPress(int record, QMouseEvent *e)
{
    guarded([&] {
        TkvAutoCommitScope autoCommit(FQuery);
        // A right-click near the edge keeps the selection and the current cell.
        const QPoint p = FIndicator->mapTo(this, e->position().toPoint());
        const int edge = FByColumn ? p.y() : p.x();
        const int limit = (FByColumn ? 17 : 10) + 1;
        if (e->button() == Qt::RightButton && FBookmarks->Count() > 0 && edge < limit)
            return;
        if (!hasFocus() && !FEditor->hasFocus())
            setFocus(Qt::MouseFocusReason);
        if (record < 0)
            return;
        pressCell(record, FCurField, e->button(), e->modifiers(), true);
    });
}

void TkvCustomDBGrid::pressCell(int record, int field, Qt::MouseButton button, Qt::KeyboardModifiers mods,
                                bool onIndicator)
{
    struct Restore {
        TkvCustomDBGrid *g;
        ~Restore() { g->FMods = Qt::NoModifier; }
    } restore{this};
    FMods = mods;
    FSelectedCell = QPoint(onIndicator ? -1 : field, record);
    if (!LinkActive())
        return;
    UpdateData();
    const int previous = CurrentRecord();
    const bool cellChanged = record != previous || (!onIndicator && field != FCurField);
    if (!(FOptions & dgAlwaysShowEditor))
        hideEditor();
    moveToRecord(record);
    const int reached = CurrentRecord();
    // The record's selection before this press: Ctrl+click turns it over, in both grids.
    const bool wasSelected = FBookmarks->Contains(FQuery->GetBookmark());
    if (!onIndicator)
        moveField(field, 0);
    FMods = mods;
    if ((FOptions & dgMultiSelect) && LinkActive()) {
        FSelecting = false;
        if (mods & Qt::ControlModifier) {
            FBookmarks->SetCurrentRowSelected(!wasSelected);
        } else if (mods & Qt::ShiftModifier) {
            FBookmarks->Clear();
            const int from = std::min(previous < 0 ? reached : previous, reached);
            const int to = std::max(previous < 0 ? reached : previous, reached);
            for (int r = from; r <= to; ++r)
                FBookmarks->SetSelected(FQuery->RowBookmark(r), true);
            FSelEnd = FCurField;
            FAllSelected = onIndicator;
        } else {
            FBookmarks->Clear();
            if (onIndicator)
                FBookmarks->SetCurrentRowSelected(true);
            FAllSelected = onIndicator;
        }
    }
    // A data cell clicked is the cell the user chose: its value is offered for overwriting.
    if (button == Qt::LeftButton && !onIndicator)
        FEditorOffered = false;
    syncCurrent();
    if (button == Qt::LeftButton && (!cellChanged || (FOptions & dgAlwaysShowEditor)))
        showEditor();
    viewport()->update();
}

void TkvCustomDBGrid::contextMenuEvent(QContextMenuEvent *e)
{
    // A column's own popup menu on its cells; other menus are the window's.
    const QModelIndex idx = indexAt(e->pos()); // viewport coordinates
    if (idx.isValid())
        if (QMenu *menu = FColumns.Items(fieldOf(idx)).PopupMenu()) {
            menu->popup(e->globalPos());
            e->accept();
            return;
        }
    QTableView::contextMenuEvent(e);
}

void TkvCustomDBGrid::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        const QModelIndex idx = indexAt(e->position().toPoint());
        if (idx.isValid() && !(FEditor->isVisible() && FEditor->geometry().contains(e->position().toPoint())))
            Q_EMIT cellClick(FCurField);
    }
}

void TkvCustomDBGrid::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        Q_EMIT dblClick();
}

void TkvCustomDBGrid::wheelEvent(QWheelEvent *e)
{
    if (FByColumn) {
        QTableView::wheelEvent(e);
        return;
    }
    const int dy = e->angleDelta().y();
    if (dy != 0)
        KeyDown(dy < 0 ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier);
    e->accept();
}

// ---------------------------------------------------------------------------------------------
// Clipboard

QString TkvCustomDBGrid::SelectionText() const
{
    if (!LinkActive())
        return QString();
    const int count = FBookmarks->Count();
    if (count == 0) {
        const int d = DataField(FCurField);
        if (CurrentRecord() < 0 || d < 0)
            return QString();
        return FQuery->AsString(d);
    }
    // The rows are read where they stand: the current record does not move.
    const int lo = std::min(FSelStart, FSelEnd), hi = std::max(FSelStart, FSelEnd);
    QString text;
    for (int i = 0; i < count; ++i) {
        const int row = FQuery->RowOfBookmark(FBookmarks->GetItem(i));
        if (row < 0)
            continue;
        for (int f = 0; f < FieldCount(); ++f) {
            if (!FAllSelected && (f < lo || f > hi))
                continue;
            if ((FAllSelected && f > 0) || f > lo)
                text += QLatin1Char('\t');
            const int d = DataField(f);
            if (d >= 0)
                text += GridClipboardValue(FQuery->RowAsString(row, d));
        }
        if (count > 1)
            text += QLatin1String("\r\n");
    }
    return text;
}

void TkvCustomDBGrid::CopyToClipboard()
{
    if (!LinkActive())
        return;
    if (FBookmarks->Count() == 0 && (CurrentRecord() < 0 || DataField(FCurField) < 0))
        return;
    UpdateData();
    QGuiApplication::clipboard()->setText(SelectionText());
}

// ---------------------------------------------------------------------------------------------

TkvDBGridV::TkvDBGridV(QWidget *parent) : TkvCustomDBGrid(false, parent)
{
    layoutGrid();
}

TkvDBGridH::TkvDBGridH(QWidget *parent) : TkvCustomDBGrid(true, parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layoutGrid();
}
