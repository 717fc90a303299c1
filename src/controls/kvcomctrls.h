// The two list controls used throughout the program.
//
// TkvListView: the report-style list of object lists, sessions, locks and results. A click on a
// column header sorts by that column (a second click reverses); right-aligned columns sort by
// value. It answers the main window's copy and select-all requests.
//
// TkvTreeView: a tree whose rows carry further columns under the header; its nodes are
// TkvTreeNode objects with a list of column texts (SubItems).
#pragma once

#include "kvlistsort.h"

#include <QListView>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVarLengthArray>
#include <functional>
#include <memory>
#include <utility>

class TkvListView;

// How a TkvListView shows its rows: the report (one row per line under the column header) or the
// list (the captions with their icons alone, flowing top to bottom in columns).
enum TViewStyle { vsReport, vsList };

// The view of a TkvListView in list style: the same rows, the same selection and current row.
// What it cannot handle itself (keys, copy, select all) goes to the list it shows.
class TkvListModeView : public QListView {
    Q_OBJECT
public:
    explicit TkvListModeView(TkvListView *Owner);
    TkvListView *Owner() const { return FOwner; }
    Q_INVOKABLE void WMCopy();
    Q_INVOKABLE void EMSetSel(int Start, int End);
    Q_INVOKABLE bool CanRename();
    Q_INVOKABLE void Rename();

private:
    TkvListView *FOwner;
};

// The texts of one list row gathered into one buffer, in column order. Filling a list of tens
// of thousands of rows from a query this way costs one allocation per row instead of one per cell.
class TkvRowTexts {
public:
    void Reserve(qsizetype Chars) { FText.reserve(Chars); }
    // Adds a column's text given as UTF-8 (as a query stores it).
    void AddUtf8(QByteArrayView Utf8);
    void Add(QStringView Text);
    int Count() const { return int(FEnds.size()); }
    qsizetype Size() const { return FText.size(); } // characters of all texts
    QStringView At(int Index) const;

private:
    friend class TkvListItem;
    QString FText;
    QVarLengthArray<quint32, 24> FEnds; // end of each column's text in FText
};

// A row of a TkvListView that keeps its texts in one buffer and its image index and icon beside
// them: much cheaper to make and to free than one stored value per column, which counts in
// lists of tens of thousands of rows. Reads and writes through the QTreeWidgetItem interface
// (text, setText, icon, data) behave as for any item; its column count is the number of texts.
// Cells without an alignment of their own take their column header's.
class TkvListItem : public QTreeWidgetItem {
public:
    explicit TkvListItem(const QStringList &Texts, int ImageIndex = -1, const QIcon &Icon = QIcon());
    explicit TkvListItem(TkvRowTexts &&Texts, int ImageIndex = -1, const QIcon &Icon = QIcon());
    // A row of as many texts as Shape (another row of the same list): it takes Shape's column
    // set-up, shared, instead of making its own, which counts when a fill makes tens of
    // thousands of rows. Any other data of Shape's is taken too: Shape is a plain row.
    TkvListItem(const TkvListItem &Shape, TkvRowTexts &&Texts, int ImageIndex, const QIcon &Icon);
    TkvListItem(const TkvListItem &Other) = default;

    int ImageIndex() const { return FImageIndex; }
    // A column's text without a copy; valid until the row changes.
    QStringView TextView(int Column) const { return FTexts.At(Column); }
    int TextCount() const { return FTexts.Count(); }
    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant &value) override;
    QTreeWidgetItem *clone() const override;

private:
    void growColumns(int Count);
    TkvRowTexts FTexts;
    int FImageIndex;
    QIcon FIcon;
};

class TkvListView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TkvListView(QWidget *parent = nullptr);

    // Current sort: 0 none; +n ascending by column n (1 = caption column); -n descending.
    int SortID() const { return FSortID; }
    void SetSortID(int Value) { FSortID = Value; }

    // The window's own compare: called after the built-in comparison with its result, which it
    // may change (negative, 0, positive).
    using TLVCompareEvent = std::function<void(QTreeWidgetItem *Item1, QTreeWidgetItem *Item2, int &Compare)>;
    TLVCompareEvent OnCompare;

    // Compares two rows by the current sort (what sorting uses). Rows that tie on the sorted
    // column are ordered by CompareTies, so every sort is a total order.
    int CompareItems(QTreeWidgetItem *Item1, QTreeWidgetItem *Item2) const;
    // Compares two rows on one column (0-based) as the list sorts it: numbers in right-aligned
    // columns, texts in the collation of the program's locale otherwise.
    int CompareColumn(const QTreeWidgetItem *Item1, const QTreeWidgetItem *Item2, int Column) const;
    // Orders two rows that tie on column SortColumn: by the caption (the name), then by the
    // other columns from left to right (the schema, the kind, the object's id where the list
    // shows it, ...). Rows read in any order, or shown in batches while they are read, then
    // stand in one order, the same on every refresh.
    int CompareTies(const QTreeWidgetItem *Item1, const QTreeWidgetItem *Item2, int SortColumn) const;
    // Sorts the rows by the current sort (stable: equal rows keep their order).
    void SortItems();
    // What a click on column Column (0-based) does.
    void ColumnClick(int Column);

    // The main window's copy request (the Edit menu, its tool button and Ctrl+C alike): captions
    // of the selected rows, in row order, CR LF joined. A window that copies its rows its own way
    // sets OnCopy, which then answers the request instead.
    std::function<void()> OnCopy;
    Q_INVOKABLE void WMCopy();
    // The main window's select-all request.
    Q_INVOKABLE void EMSetSel(int Start, int End);
    // The main window's rename request: whether it can start now, and starting it. A window
    // that renames its rows its own way (what F2 does in its list: the object behind the row is
    // renamed on the server) sets OnCanRename and OnRename; without them the list edits the
    // caption of the selected current row in place when that row is editable.
    std::function<bool()> OnCanRename;
    std::function<void()> OnRename;
    Q_INVOKABLE bool CanRename();
    Q_INVOKABLE void Rename();

    // Report (the columns) or list style. Rows, selection, current row, sort and columns stay
    // what they are; the list style shows the captions of the same rows. Item signals
    // (itemClicked, itemDoubleClicked, itemActivated, customContextMenuRequested in this
    // list's viewport coordinates) come from this list in both styles.
    TViewStyle ViewStyle() const { return FListMode ? vsList : vsReport; }
    void SetViewStyle(TViewStyle Value);
    // The view that shows the rows now: this list, or its list-style view.
    QAbstractItemView *RowView();

protected:
    bool event(QEvent *e) override;

Q_SIGNALS:
    // The window's own column-click handler, after the built-in sort.
    void OnColumnClick(int Column);

private:
    // The collation of the texts, made again when the program's locale changes.
    const TkvListCollator &Collator() const;
    int FSortID = 1;
    mutable std::unique_ptr<TkvListCollator> FCollator;
    mutable QString FCollatorLocale;
    TkvListModeView *FListMode = nullptr;
    std::pair<Qt::ScrollBarPolicy, Qt::ScrollBarPolicy> FScrollPolicies{Qt::ScrollBarAsNeeded, Qt::ScrollBarAsNeeded};
};

class TkvTreeNode : public QTreeWidgetItem {
public:
    explicit TkvTreeNode(QTreeWidget *Tree);
    explicit TkvTreeNode(QTreeWidgetItem *Parent);

    void *Data = nullptr;
    void *Data2 = nullptr;
    void *Data3 = nullptr;

    // Texts of the columns after the first; entries beyond the header's sections stay as data.
    QStringList SubItems() const { return FSubItems; }
    void SetSubItems(const QStringList &Items);
    void AddSubItem(const QString &Text);
    void SetSubItem(int Index, const QString &Text);

    // The node's text (first column).
    QString Text() const { return text(0); }
    void SetText(const QString &Text) { setText(0, Text); }

    // The first child whose text equals S without regard to ASCII letter case; with ARecurse
    // each child's subtree is searched before the next child. Null when none.
    TkvTreeNode *FindName(const QString &S, bool ARecurse) const;
    TkvTreeNode *FindData(void *P, bool ARecurse) const;

private:
    void ShowSubItems();
    QStringList FSubItems;
};

class TkvTreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TkvTreeView(QWidget *parent = nullptr);

    // The header with the column sections.
    QHeaderView *HeaderControl() const { return header(); }
    // Sets the header's sections (texts and widths; -1 = the rest).
    void SetSections(const QStringList &Texts, const QList<int> &Widths = {});

    TkvTreeNode *AddNode(TkvTreeNode *Parent, const QString &Text);
    TkvTreeNode *Selected() const;
    TkvTreeNode *Node(QTreeWidgetItem *Item) const { return static_cast<TkvTreeNode *>(Item); }

    // Raised before a sub-item (Index 0 = second column) is drawn; clearing DefaultDraw leaves
    // the drawing to the handler.
    using TTVCustomDrawSubItemEvent =
        std::function<void(TkvTreeView *Sender, TkvTreeNode *Node, int Index, QPainter *Painter,
                           const QRect &Rect, bool &DefaultDraw)>;
    TTVCustomDrawSubItemEvent OnCustomDrawSubItem;

Q_SIGNALS:
    // After every vertical and horizontal scroll.
    void OnScroll();
};
