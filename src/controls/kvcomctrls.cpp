/*
 * Builds two controls on QTreeWidget, a flat sortable list and a tree with extra text columns,
 * along with the rows and nodes they show. A header click in the list updates FSortID and runs
 * SortItems, which takes the rows out, orders them through CompareItems and puts them back. Each
 * TkvListItem keeps its texts in one buffer, read by the comparisons and by the model interface
 * alike. The list style is a second view laid over the list, on the same model and selection
 * model, and it relays signals and requests back to the list. In the tree, a node's sub-items are
 * its own data, copied into the visible columns by ShowSubItems; SetSections repeats that copy
 * when the columns change.
 */
#include "kvcomctrls.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QScrollBar>
#include <QStringDecoder>
#include <QStyle>
#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------------------------
// TkvListView

namespace {
// The delegate of both views of a list: Enter or Return in a row's in-place editor ends the edit
// (the new text is taken as usual) and goes no further, so the window's own key for the list
// (Enter opens the selected object) does not run as well.
class TkvEditEndDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    bool eventFilter(QObject *editor, QEvent *e) override
    {
        // The base class goes first because it is what commits the text and closes the editor. Its
        // result is not used for Enter and Return.
        const bool handled = QStyledItemDelegate::eventFilter(editor, e);
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Returning true stops the key here, before the editor can ignore it and let it
                // travel up to the list and the window.
                e->accept();
                return true;
            }
        }
        return handled;
    }
};

// Cells take the alignment of their column's header (numeric columns are right-aligned).
class TkvListDelegate : public TkvEditEndDelegate {
public:
    // The list is also the delegate's parent, so FList stays valid for as long as the delegate
    // lives.
    explicit TkvListDelegate(QTreeWidget *list) : TkvEditEndDelegate(list), FList(list) {}
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Only the horizontal part of the header's alignment counts; a header without one leaves
        // the option as the base class filled it.
        const int align = FList->headerItem()->textAlignment(index.column());
        if (align & Qt::AlignHorizontal_Mask)
            option->displayAlignment = Qt::Alignment(align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
    }

private:
    QTreeWidget *FList;
};
} // namespace

TkvListView::TkvListView(QWidget *parent) : QTreeWidget(parent)
{
    setItemDelegate(new TkvListDelegate(this));
    // Report view: rows without tree decoration, sorted only on a header click.
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    // With Qt's own sorting off, added or edited rows stay where they are until SortItems runs,
    // although FSortID starts at 1.
    setSortingEnabled(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    // Must follow setSortingEnabled(false), which also makes the header unclickable; in the other
    // order sectionClicked would never arrive.
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(false);
    connect(header(), &QHeaderView::sectionClicked, this, &TkvListView::ColumnClick);
}

// FSortID holds the column number plus one, so that its sign can carry the direction even for
// column 0. Clicking column 2 gives 3, clicking it again gives -3, then 3. As FSortID starts at 1,
// a first click on the caption column sorts descending. The signal comes after the sort, so
// handlers see the new order.
void TkvListView::ColumnClick(int Column)
{
    if (std::abs(FSortID) == Column + 1)
        FSortID = -FSortID;
    else
        FSortID = Column + 1;
    SortItems();
    emit OnColumnClick(Column);
}

namespace {
// Reads a cell as a number after dropping thousands commas: "1,250.50" gives 1250.5. Text that is
// not wholly a number, such as "12 MB" or an empty cell, counts as 0 and sorts among the zeros.
double NumberOf(QString text)
{
    text.remove(u',');
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : 0.0;
}
} // namespace

// Asked for on each text comparison, so the collator is kept and made again only when the default
// locale's name differs from the one it was built for. The reference holds until such a change.
const TkvListCollator &TkvListView::Collator() const
{
    const QString locale = QLocale().name();
    if (!FCollator || FCollatorLocale != locale) {
        FCollator = std::make_unique<TkvListCollator>();
        FCollatorLocale = locale;
    }
    return *FCollator;
}

namespace {
// A column's text without a copy where the row lends it.
QStringView cellText(const QTreeWidgetItem *Item, int Column, QString &Owned)
{
    // The cast decides, not type(): Qt does not copy the type when an item is copy-constructed, so
    // rows made from a Shape or by clone do not report UserType.
    if (const auto *row = dynamic_cast<const TkvListItem *>(Item))
        return row->TextView(Column);
    // The returned view points into Owned, so the caller's string must outlive it.
    Owned = Item->text(Column);
    return Owned;
}
} // namespace

// The header's alignment picks the kind of comparison: right-aligned columns compare as numbers,
// others by collation. Changing a header's alignment therefore also changes how its column sorts.
int TkvListView::CompareColumn(const QTreeWidgetItem *Item1, const QTreeWidgetItem *Item2, int Column) const
{
    QString own1, own2;
    const QStringView s1 = cellText(Item1, Column, own1), s2 = cellText(Item2, Column, own2);
    const int align = headerItem()->textAlignment(Column);
    if ((align & Qt::AlignHorizontal_Mask) == Qt::AlignRight) {
        const double d = NumberOf(s1.toString()) - NumberOf(s2.toString());
        // Differences below 0.005 count as equal, which leaves the order to the other columns:
        // 10.001 and 10.004 tie, 10.00 and 10.01 do not.
        return std::abs(d) < 0.005 ? 0 : (d < 0 ? -1 : 1);
    }
    return Collator().Compare(s1, s2);
}

// Walks the columns from the left, skipping the one already found equal, and stops at the first
// difference. The result is 0 only when the rows tie on every column.
int TkvListView::CompareTies(const QTreeWidgetItem *Item1, const QTreeWidgetItem *Item2, int SortColumn) const
{
    const int columns = columnCount();
    for (int c = 0; c < columns; ++c) {
        if (c == SortColumn)
            continue;
        if (const int r = CompareColumn(Item1, Item2, c))
            return r;
    }
    return 0;
}

// A descending sort swaps the rows rather than negating the result, so the tie-break below is
// reversed as well. With FSortID at -2, captions aside, "a" and "b" in column 1 compare as "b"
// with "a" and give a positive result, which puts "b" first.
int TkvListView::CompareItems(QTreeWidgetItem *Item1, QTreeWidgetItem *Item2) const
{
    const int n = std::abs(FSortID);
    // Zero, or a column the list does not have, means no sort: only OnCompare can then order rows,
    // and the stable sort keeps the rest as they were.
    const bool sorted = FSortID != 0 && n <= columnCount();
    QTreeWidgetItem *a = Item1, *b = Item2;
    if (FSortID < 0)
        std::swap(a, b);
    // Column n - 1; a row without that sub-item has the empty text.
    int result = sorted ? CompareColumn(a, b, n - 1) : 0;
    // The handler gets the rows unswapped, while the result already includes the direction. A
    // negative value puts Item1 first in either direction, so a handler that sets its own result
    // has to account for the sign of FSortID.
    if (OnCompare)
        OnCompare(Item1, Item2, result);
    // Comes after the handler, so a 0 it leaves or sets is still resolved by the other columns.
    if (result == 0 && sorted)
        result = CompareTies(a, b, n - 1);
    return result;
}

void TkvListView::SortItems()
{
    const int count = topLevelItemCount();
    if (count < 2)
        return;
    // Current row and selection are noted first, because taking rows out of the widget loses both.
    QTreeWidgetItem *current = currentItem();
    QList<QTreeWidgetItem *> selected = selectedItems();
    QList<QTreeWidgetItem *> items;
    items.reserve(count);
    // Taking from the end spares the widget from shifting the remaining rows; prepending restores
    // their original order, which the stable sort relies on for equal rows. While sorting, the
    // rows belong to no tree, so an OnCompare handler finds treeWidget() null.
    for (int i = count - 1; i >= 0; --i)
        items.prepend(takeTopLevelItem(i));
    std::stable_sort(items.begin(), items.end(), [this](QTreeWidgetItem *a, QTreeWidgetItem *b) {
        return CompareItems(a, b) < 0;
    });
    addTopLevelItems(items);
    for (QTreeWidgetItem *item : selected)
        item->setSelected(true);
    // NoUpdate moves only the current row; the default would replace the selection just restored.
    if (current)
        setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
}

// ---------------------------------------------------------------------------------------------
// TkvListItem

namespace {
// A role of no meaning whose one value makes the item's column count that of its texts.
constexpr int kColumnsRole = Qt::UserRole + 0x4b56;
} // namespace

// Appends one column's text and records where it ends. An empty input still adds an entry, which
// keeps later columns at their right index.
void TkvRowTexts::AddUtf8(QByteArrayView Utf8)
{
    const qsizetype n = Utf8.size();
    const auto *in = reinterpret_cast<const uchar *>(Utf8.data());
    qsizetype i = 0;
    while (i < n && in[i] < 0x80)
        ++i;
    if (i == n) {
        // Names and numbers are plain ASCII nearly always: widened in place.
        const qsizetype at = FText.size();
        FText.resize(at + n);
        QChar *out = FText.data() + at;
        for (qsizetype k = 0; k < n; ++k)
            out[k] = QChar(ushort(in[k]));
    } else {
        const qsizetype at = FText.size();
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // Room is made for the longest possible result, then cut back to what the decoder wrote.
        // The stateless decoder carries nothing from one cell into the next.
        FText.resize(at + decoder.requiredSpace(n));
        QChar *end = decoder.appendToBuffer(FText.data() + at, Utf8);
        FText.resize(end - FText.constData());
    }
    FEnds.append(quint32(FText.size()));
}

void TkvRowTexts::Add(QStringView Text)
{
    FText.append(Text);
    FEnds.append(quint32(FText.size()));
}

// A text runs from the previous column's end to its own. After adding "ab", "" and "cde" the ends
// are 2, 2 and 5, so index 1 is empty and index 2 starts at 2 with length 3. An index out of range
// gives an empty view. Views point into FText and do not survive a change to it.
QStringView TkvRowTexts::At(int Index) const
{
    if (Index < 0 || Index >= FEnds.size())
        return {};
    const quint32 start = Index == 0 ? 0 : FEnds[Index - 1];
    return QStringView(FText).mid(start, FEnds[Index] - start);
}

TkvListItem::TkvListItem(const QStringList &Texts, int ImageIndex, const QIcon &Icon)
    : QTreeWidgetItem(QTreeWidgetItem::UserType), FImageIndex(ImageIndex), FIcon(Icon)
{
    // The total length is summed first so that the buffer is allocated once.
    qsizetype chars = 0;
    for (const QString &t : Texts)
        chars += t.size();
    FTexts.Reserve(chars);
    for (const QString &t : Texts)
        FTexts.Add(t);
    growColumns(FTexts.Count());
}

TkvListItem::TkvListItem(TkvRowTexts &&Texts, int ImageIndex, const QIcon &Icon)
    : QTreeWidgetItem(QTreeWidgetItem::UserType), FTexts(std::move(Texts)), FImageIndex(ImageIndex), FIcon(Icon)
{
    // A buffer reserved much larger than its texts gives the rest back.
    if (FTexts.FText.capacity() - FTexts.FText.size() > 32)
        FTexts.FText.squeeze();
    growColumns(FTexts.Count());
}

TkvListItem::TkvListItem(const TkvListItem &Shape, TkvRowTexts &&Texts, int ImageIndex, const QIcon &Icon)
    : QTreeWidgetItem(Shape), FTexts(std::move(Texts)), FImageIndex(ImageIndex), FIcon(Icon)
{
    // The base copy brings Shape's per-column values but not its texts, image index or icon, which
    // come from the arguments.
    if (FTexts.FText.capacity() - FTexts.FText.size() > 32)
        FTexts.FText.squeeze();
    growColumns(FTexts.Count());
}

// The base class counts columns by the values it stores, and the texts are not among them. Storing
// an empty value at the last column stretches that count: for 5 texts it goes to column 4. The
// count never shrinks here.
void TkvListItem::growColumns(int Count)
{
    if (Count > columnCount())
        QTreeWidgetItem::setData(Count - 1, kColumnsRole, QVariant());
}

// Texts, the icon and the image index (user role, column 0) come from the row's own fields;
// everything else comes from the base class.
QVariant TkvListItem::data(int column, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return column >= 0 && column < FTexts.Count() ? QVariant(FTexts.At(column).toString()) : QVariant();
    case Qt::DecorationRole:
        if (column == 0)
            return FIcon.isNull() ? QVariant() : QVariant(FIcon);
        break;
    case Qt::UserRole:
        if (column == 0)
            return FImageIndex;
        break;
    case Qt::TextAlignmentRole: {
        // An alignment set on the cell wins. Otherwise the header's is used, which needs the row
        // to be in a tree.
        const QVariant own = QTreeWidgetItem::data(column, role);
        if (own.isValid() || !treeWidget())
            return own;
        const int align = treeWidget()->headerItem()->textAlignment(column);
        return align ? QVariant(align) : QVariant();
    }
    default:
        break;
    }
    return QTreeWidgetItem::data(column, role);
}

void TkvListItem::setData(int column, int role, const QVariant &value)
{
    if (column < 0)
        return;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    {
        const QString text = value.toString();
        // Writing the text a cell already has ends here, without a rebuild or a change signal.
        if (column < FTexts.Count() && FTexts.At(column) == text)
            return;
        // A changed cell (a rename, an edit) is rare: the row's buffer is made again.
        TkvRowTexts texts;
        // Columns skipped over get empty texts: with 2 texts, writing column 4 makes 5, with 2 and
        // 3 empty. The new buffer is complete before it replaces FTexts, since At lends views into
        // the old one.
        for (int i = 0; i < std::max(FTexts.Count(), column + 1); ++i)
            texts.Add(i == column ? QStringView(text) : FTexts.At(i));
        FTexts = std::move(texts);
        growColumns(column + 1);
        // The base setData is not called for values kept in this class, so the views must be told
        // of the change here.
        emitDataChanged();
        return;
    }
    case Qt::DecorationRole:
        if (column != 0)
            break;
        FIcon = value.value<QIcon>();
        emitDataChanged();
        return;
    case Qt::UserRole:
        if (column != 0)
            break;
        FImageIndex = value.toInt();
        emitDataChanged();
        return;
    default:
        break;
    }
    QTreeWidgetItem::setData(column, role, value);
}

QTreeWidgetItem *TkvListItem::clone() const
{
    // List rows have no children to copy.
    return new TkvListItem(*this);
}

// ---------------------------------------------------------------------------------------------
// List style

TkvListModeView::TkvListModeView(TkvListView *Owner) : QListView(Owner), FOwner(Owner)
{
    setObjectName(Owner->objectName() + QStringLiteral("_list"));
    setItemDelegate(new TkvEditEndDelegate(this));
    // Small icons with their captions, top to bottom and on into the next column; each column as
    // wide as its longest caption, scrolled sideways.
    setViewMode(QListView::ListMode);
    setFlow(QListView::TopToBottom);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    // Items are laid out 2000 at a time with the event loop running in between, so a long list
    // does not block the window.
    setLayoutMode(QListView::Batched);
    setBatchSize(2000);
    setSelectionRectVisible(true);
    setUniformItemSizes(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Nothing of the list behind shows through.
    setAutoFillBackground(true);
    // These settings are copied once, when the view is made. A later change on the list reaches
    // the list style only when the style is switched off and on again.
    setFrameShape(Owner->frameShape());
    setFrameShadow(Owner->frameShadow());
    setIconSize(Owner->iconSize());
    setEditTriggers(Owner->editTriggers());
    setSelectionMode(Owner->selectionMode());
    // A row is selected whole, so the report shows the same selection when it comes back.
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setContextMenuPolicy(Owner->contextMenuPolicy());
    // The model has to be set first: setModel installs a fresh selection model, and
    // setSelectionModel rejects one that works on a different model than the view's.
    setModel(Owner->model());
    setSelectionModel(Owner->selectionModel());
    setModelColumn(0);

    // The item signals are the list's own in both styles. Enter and other keys this view leaves
    // alone go on to the list as its parent, which activates the current row itself.
    auto item = [Owner](const QModelIndex &index) { return Owner->itemFromIndex(index); };
    connect(this, &QAbstractItemView::pressed, Owner, [Owner, item](const QModelIndex &i) {
        if (QTreeWidgetItem *it = item(i))
            Q_EMIT Owner->itemPressed(it, 0);
    });
    // The style hint decides whether a single or a double click activates, so exactly one of these
    // two handlers emits itemActivated. This view's own activated signal is not relayed, because
    // Enter also reaches the list, which would then activate the row twice.
    connect(this, &QAbstractItemView::clicked, Owner, [this, Owner, item](const QModelIndex &i) {
        if (QTreeWidgetItem *it = item(i)) {
            Q_EMIT Owner->itemClicked(it, 0);
            if (style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr, this))
                Q_EMIT Owner->itemActivated(it, 0);
        }
    });
    connect(this, &QAbstractItemView::doubleClicked, Owner, [this, Owner, item](const QModelIndex &i) {
        if (QTreeWidgetItem *it = item(i)) {
            Q_EMIT Owner->itemDoubleClicked(it, 0);
            if (!style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr, this))
                Q_EMIT Owner->itemActivated(it, 0);
        }
    });
    connect(this, &QWidget::customContextMenuRequested, Owner, [this, Owner](const QPoint &pos) {
        // The point goes through global coordinates because the two viewports start at different
        // places. With a header 24 pixels high and equal frames, (10, 5) here becomes (10, -19) in
        // the list's viewport, so a negative y is possible.
        Q_EMIT Owner->customContextMenuRequested(Owner->viewport()->mapFromGlobal(viewport()->mapToGlobal(pos)));
    });
}

void TkvListModeView::WMCopy()
{
    FOwner->WMCopy();
}

// Selecting in the list shows here at once, as both views use one selection model.
void TkvListModeView::EMSetSel(int Start, int End)
{
    FOwner->EMSetSel(Start, End);
}

bool TkvListModeView::CanRename()
{
    return FOwner->CanRename();
}

void TkvListModeView::Rename()
{
    FOwner->Rename();
}

// Creates or deletes the list-style view. The early return matters: without it, asking for vsList
// twice would stack a second view over the first.
void TkvListView::SetViewStyle(TViewStyle Value)
{
    if (Value == ViewStyle())
        return;
    // Read before the focus proxy changes, since hasFocus follows the proxy.
    const bool focused = hasFocus();
    if (Value == vsList) {
        FListMode = new TkvListModeView(this);
        // The report's own scroll bars would stand above the list style's view.
        FScrollPolicies = {horizontalScrollBarPolicy(), verticalScrollBarPolicy()};
        // The user's policies were saved just above and come back when the report does.
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        FListMode->setGeometry(rect());
        FListMode->raise();
        FListMode->show();
        setFocusProxy(FListMode);
        if (QTreeWidgetItem *current = currentItem())
            FListMode->scrollTo(indexFromItem(current));
    } else {
        setFocusProxy(nullptr);
        // Deleted rather than hidden: a hidden view would still lay out every row added.
        delete FListMode;
        // ViewStyle, RowView and event all test this pointer, so it must be null before the scroll
        // bars return and may cause a resize.
        FListMode = nullptr;
        setHorizontalScrollBarPolicy(FScrollPolicies.first);
        setVerticalScrollBarPolicy(FScrollPolicies.second);
        if (QTreeWidgetItem *current = currentItem())
            scrollToItem(current);
    }
    if (focused)
        RowView()->setFocus();
}

QAbstractItemView *TkvListView::RowView()
{
    return FListMode ? static_cast<QAbstractItemView *>(FListMode) : this;
}

// The list-style view is in no layout and covers the whole widget, header included, so it has to
// be resized by hand after the base class has handled the event.
bool TkvListView::event(QEvent *e)
{
    const bool result = QTreeWidget::event(e);
    if (e->type() == QEvent::Resize && FListMode)
        FListMode->setGeometry(rect());
    return result;
}

// Does nothing during an in-place edit. With OnCopy set, the handler is called even when no row is
// selected; without it, an empty selection leaves the clipboard as it was.
void TkvListView::WMCopy()
{
    if (state() == QAbstractItemView::EditingState)
        return;
    if (OnCopy) {
        OnCopy();
        return;
    }
    QStringList captions;
    // Goes through the rows rather than selectedItems(), whose order need not be the order on
    // screen.
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->isSelected())
            captions << topLevelItem(i)->text(0);
    if (captions.isEmpty())
        return;
    QApplication::clipboard()->setText(captions.join(QStringLiteral("\r\n")));
}

// The range is ignored: any request selects all rows, and only where the selection mode allows
// several.
void TkvListView::EMSetSel(int, int)
{
    if (state() == QAbstractItemView::EditingState)
        return;
    if (selectionMode() == QAbstractItemView::MultiSelection ||
        selectionMode() == QAbstractItemView::ExtendedSelection) {
        setUpdatesEnabled(false);
        selectAll();
        setUpdatesEnabled(true);
    }
}

// An edit in progress refuses at once, before OnCanRename is asked. When that handler is set, its
// answer replaces the built-in test of the current row.
bool TkvListView::CanRename()
{
    if (state() == QAbstractItemView::EditingState)
        return false;
    if (OnCanRename)
        return OnCanRename();
    QTreeWidgetItem *row = currentItem();
    return row && row->isSelected() && (row->flags() & Qt::ItemIsEditable);
}

void TkvListView::Rename()
{
    // Checked again here, so callers need not ask CanRename first.
    if (!CanRename())
        return;
    if (OnRename)
        OnRename();
    else
        editItem(currentItem(), 0);
}

// ---------------------------------------------------------------------------------------------
// TkvTreeNode

TkvTreeNode::TkvTreeNode(QTreeWidget *Tree) : QTreeWidgetItem(Tree, QTreeWidgetItem::UserType) {}
TkvTreeNode::TkvTreeNode(QTreeWidgetItem *Parent) : QTreeWidgetItem(Parent, QTreeWidgetItem::UserType) {}

void TkvTreeNode::SetSubItems(const QStringList &Items)
{
    FSubItems = Items;
    ShowSubItems();
}

void TkvTreeNode::AddSubItem(const QString &Text)
{
    FSubItems << Text;
    ShowSubItems();
}

// Missing entries before Index are filled with empty texts: with one sub-item, setting index 3
// leaves 1 and 2 empty.
void TkvTreeNode::SetSubItem(int Index, const QString &Text)
{
    while (FSubItems.size() <= Index)
        FSubItems << QString();
    FSubItems[Index] = Text;
    ShowSubItems();
}

void TkvTreeNode::ShowSubItems()
{
    // The columns after the first show the sub-items; an item's own column count grows with
    // them, but only the header's sections are drawn.
    const int columns = treeWidget() ? treeWidget()->columnCount() : int(FSubItems.size()) + 1;
    // Columns beyond the list are written as empty, so a shorter list also clears old texts. With
    // 3 columns and the single sub-item "x", column 1 shows "x" and column 2 nothing.
    for (int i = 1; i < columns; ++i)
        setText(i, i - 1 < FSubItems.size() ? FSubItems[i - 1] : QString());
}

namespace {
// Folds case for ASCII only; other characters must match exactly, so "Users" equals "USERS" but
// "Ä" does not equal "ä".
bool SameAsciiCase(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        QChar x = a[i], y = b[i];
        if (x.unicode() < 128)
            x = QChar(QChar::toLower(x.unicode()));
        if (y.unicode() < 128)
            y = QChar(QChar::toLower(y.unicode()));
        if (x != y)
            return false;
    }
    return true;
}

// Searches depth first and returns the first match in display order. The starting node itself is
// not tested.
template <typename Match>
TkvTreeNode *FindChild(const QTreeWidgetItem *node, bool recurse, const Match &match)
{
    for (int i = 0; i < node->childCount(); ++i) {
        // The cast is unchecked: every child below a searched node must be a TkvTreeNode.
        auto *child = static_cast<TkvTreeNode *>(node->child(i));
        if (match(child))
            return child;
        if (recurse)
            if (TkvTreeNode *found = FindChild(child, true, match))
                return found;
    }
    return nullptr;
}
} // namespace

TkvTreeNode *TkvTreeNode::FindName(const QString &S, bool ARecurse) const
{
    return FindChild(this, ARecurse, [&](TkvTreeNode *n) { return SameAsciiCase(n->Text(), S); });
}

// Compares addresses only. A null P finds the first node whose Data was never set.
TkvTreeNode *TkvTreeNode::FindData(void *P, bool ARecurse) const
{
    return FindChild(this, ARecurse, [&](TkvTreeNode *n) { return n->Data == P; });
}

// ---------------------------------------------------------------------------------------------
// TkvTreeView

namespace {
// Draws the sub-item columns: aligned as their header section, cut with an ellipsis, with the
// window's own drawing first.
class TkvTreeDelegate : public QStyledItemDelegate {
public:
    explicit TkvTreeDelegate(TkvTreeView *tree) : QStyledItemDelegate(tree), FTree(tree) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        if (index.column() == 0) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        auto *node = static_cast<TkvTreeNode *>(FTree->itemFromIndex(index));
        bool defaultDraw = true;
        if (FTree->OnCustomDrawSubItem && node) {
            // Saved and restored so that a pen, font or clip set by the handler does not leak into
            // the default drawing. The handler gets the full cell, and Index 0 for column 1.
            painter->save();
            FTree->OnCustomDrawSubItem(FTree, node, index.column() - 1, painter, option.rect,
                                       defaultDraw);
            painter->restore();
        }
        if (!defaultDraw)
            return;
        QStyleOptionViewItem opt(option);
        const int align = FTree->headerItem()->textAlignment(index.column());
        opt.displayAlignment = Qt::Alignment(align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
        opt.textElideMode = Qt::ElideRight;
        // Leaves 5 pixels free on each side of the text.
        opt.rect.adjust(5, 0, -5, 0);
        QStyledItemDelegate::paint(painter, opt, index);
    }

private:
    TkvTreeView *FTree;
};
} // namespace

TkvTreeView::TkvTreeView(QWidget *parent) : QTreeWidget(parent)
{
    setItemDelegate(new TkvTreeDelegate(this));
    setUniformRowHeights(true);
    // One parameterless signal serves both scroll bars; it is raised when a bar's value changes.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TkvTreeView::OnScroll);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &TkvTreeView::OnScroll);
}

// Missing or negative widths leave a section as it is, and surplus ones are ignored. The column
// count is set first because ShowSubItems, run for each node at the end, fills as many columns as
// the tree has.
void TkvTreeView::SetSections(const QStringList &Texts, const QList<int> &Widths)
{
    setColumnCount(int(Texts.size()));
    setHeaderLabels(Texts);
    for (int i = 0; i < Widths.size() && i < Texts.size(); ++i)
        if (Widths[i] >= 0)
            setColumnWidth(i, Widths[i]);
    header()->setStretchLastSection(true);
    // Nodes added before keep their texts in the new columns.
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        if (auto *n = dynamic_cast<TkvTreeNode *>(*it))
            n->SetSubItems(n->SubItems());
}

// A null Parent makes a top-level node. The constructor already places the node in the tree, which
// then owns it.
TkvTreeNode *TkvTreeView::AddNode(TkvTreeNode *Parent, const QString &Text)
{
    TkvTreeNode *node = Parent ? new TkvTreeNode(Parent) : new TkvTreeNode(this);
    node->SetText(Text);
    return node;
}

// Returns the current item, which may be null and need not be selected. The unchecked cast
// requires the tree to hold TkvTreeNode items only.
TkvTreeNode *TkvTreeView::Selected() const
{
    return static_cast<TkvTreeNode *>(currentItem());
}
