// List view sorting by header clicks, copy and select-all; tree nodes and their columns.
#include "kvcomctrls.h"
#include "kvtest.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>

class TestKvComCtrls : public QObject {
    Q_OBJECT

    // Rows: caption, kind, size (right-aligned, thousands separators).
    static void Fill(TkvListView &l, const QList<QStringList> &rows)
    {
        l.setColumnCount(3);
        l.setHeaderLabels({QStringLiteral("名前"), QStringLiteral("種類"), QStringLiteral("サイズ")});
        l.headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        for (const QStringList &r : rows)
            new QTreeWidgetItem(&l, r);
    }
    static QStringList Captions(const TkvListView &l)
    {
        QStringList c;
        for (int i = 0; i < l.topLevelItemCount(); ++i)
            c << l.topLevelItem(i)->text(0);
        return c;
    }
    static void ClickHeader(TkvListView &l, int column)
    {
        QHeaderView *h = l.header();
        const QPoint p(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, p);
    }

private slots:
    void sortByHeaderClicks()
    {
        TkvListView l;
        Fill(l, {{"b", "TABLE", "1,200"},
                 {"a", "VIEW", "30"},
                 {"c", "INDEX", "25,000,000"},
                 {"d", "TABLE"}, // no size: the empty text, 0
                 {"e", "VIEW", "2,000,000,000"}});
        l.resize(500, 300);
        l.show();
        QVERIFY(QTest::qWaitForWindowExposed(&l));
        QCOMPARE(Captions(l), (QStringList{"b", "a", "c", "d", "e"})); // insertion order
        QCOMPARE(l.SortID(), 1);
        QSignalSpy clicked(&l, &TkvListView::OnColumnClick);
        ClickHeader(l, 0); // already "ascending by caption": the first click is descending
        QCOMPARE(l.SortID(), -1);
        QCOMPARE(Captions(l), (QStringList{"e", "d", "c", "b", "a"}));
        ClickHeader(l, 0);
        QCOMPARE(Captions(l), (QStringList{"a", "b", "c", "d", "e"}));
        ClickHeader(l, 2); // by value, not by text
        QCOMPARE(l.SortID(), 3);
        QCOMPARE(Captions(l), (QStringList{"d", "a", "b", "c", "e"}));
        ClickHeader(l, 2);
        QCOMPARE(Captions(l), (QStringList{"e", "c", "b", "a", "d"}));
        ClickHeader(l, 1); // text column, stable for equal kinds
        QCOMPARE(Captions(l), (QStringList{"c", "b", "d", "e", "a"}));
        QCOMPARE(clicked.count(), 5);
        QCOMPARE(clicked.last().at(0).toInt(), 1);
    }

    void numbersCloseTogetherCompareEqual()
    {
        TkvListView l;
        Fill(l, {{"x", "", "1.004"}, {"y", "", "1.000"}, {"z", "", "0.5"}});
        l.ColumnClick(2);
        QCOMPARE(Captions(l), (QStringList{"z", "x", "y"})); // x and y equal: order kept
    }

    void onCompareMayOverrule()
    {
        TkvListView l;
        Fill(l, {{"a"}, {"b"}, {"c"}});
        l.OnCompare = [](QTreeWidgetItem *, QTreeWidgetItem *, int &c) { c = -c; };
        l.ColumnClick(1); // ascending by kind: all equal
        QCOMPARE(Captions(l), (QStringList{"a", "b", "c"}));
        l.ColumnClick(0); // ascending by caption, overruled to descending
        QCOMPARE(l.SortID(), 1);
        QCOMPARE(Captions(l), (QStringList{"c", "b", "a"}));
    }

    void copyAndSelectAll()
    {
        TkvListView l;
        Fill(l, {{"t1", "TABLE"}, {"t2", "TABLE"}, {"t3", "TABLE"}});
        l.setSelectionMode(QAbstractItemView::ExtendedSelection);
        QApplication::clipboard()->setText(QStringLiteral("before"));
        l.WMCopy(); // nothing selected: clipboard unchanged
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
        l.topLevelItem(2)->setSelected(true);
        l.topLevelItem(0)->setSelected(true);
        l.WMCopy();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("t1\r\nt3"));
        l.EMSetSel(0, -1);
        QCOMPARE(l.selectedItems().size(), 3);
    }

    void treeNodesAndColumns()
    {
        TkvTreeView t;
        t.SetSections({QStringLiteral("名前"), QStringLiteral("タイプ")}, {180, -1});
        TkvTreeNode *root = t.AddNode(nullptr, QStringLiteral("root"));
        TkvTreeNode *a = t.AddNode(root, QStringLiteral("A"));
        TkvTreeNode *grand = t.AddNode(a, QStringLiteral("target"));
        TkvTreeNode *later = t.AddNode(root, QStringLiteral("TARGET"));
        int marker = 0;
        later->Data = &marker;
        grand->SetSubItems({QStringLiteral("PRIMARY KEY"), QStringLiteral("hidden")});
        QCOMPARE(grand->text(1), QStringLiteral("PRIMARY KEY"));
        QCOMPARE(grand->columnCount(), 2); // only as many columns as sections
        QCOMPARE(grand->SubItems().size(), 2);
        QCOMPARE(root->FindName(QStringLiteral("Target"), true), grand); // grandchild first
        QCOMPARE(root->FindName(QStringLiteral("Target"), false), later);
        QCOMPARE(root->FindName(QStringLiteral("none"), true), nullptr);
        QCOMPARE(root->FindData(&marker, true), later);
        grand->SetSubItem(0, QStringLiteral("UNIQUE"));
        QCOMPARE(grand->text(1), QStringLiteral("UNIQUE"));
        // The window's drawing handler sees each shown sub-item.
        QList<int> drawn;
        t.OnCustomDrawSubItem = [&](TkvTreeView *, TkvTreeNode *n, int index, QPainter *, const QRect &, bool &def) {
            if (n == grand)
                drawn << index;
            def = true;
        };
        t.expandAll();
        t.resize(400, 200);
        t.grab();
        QCOMPARE(drawn, QList<int>{0});
    }
};

KV_TEST_MAIN(TestKvComCtrls)
#include "test_kvcomctrls.moc"
