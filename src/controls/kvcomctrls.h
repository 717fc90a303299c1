// The two list controls used throughout the program.
//
// TkvListView: the report-style list of object lists, sessions, locks and results. A click on a
// column header sorts by that column (a second click reverses); right-aligned columns sort by
// value. It answers the main window's copy and select-all requests.
//
// TkvTreeView: a tree whose rows carry further columns under the header; its nodes are
// TkvTreeNode objects with a list of column texts (SubItems).
#pragma once

#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <functional>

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

    // Compares two rows by the current sort (what sorting uses).
    int CompareItems(QTreeWidgetItem *Item1, QTreeWidgetItem *Item2) const;
    // Sorts the rows by the current sort (stable: equal rows keep their order).
    void SortItems();
    // What a click on column Column (0-based) does.
    void ColumnClick(int Column);

    // The main window's copy request: captions of the selected rows, in row order, CR LF joined.
    Q_INVOKABLE void WMCopy();
    // The main window's select-all request.
    Q_INVOKABLE void EMSetSel(int Start, int End);

Q_SIGNALS:
    // The window's own column-click handler, after the built-in sort.
    void OnColumnClick(int Column);

private:
    int FSortID = 1;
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
