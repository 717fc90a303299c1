// List view sorting by header clicks, copy and select-all, its rows kept in one text list, its
// list style; tree nodes and their columns.
#include "kvcomctrls.h"
#include "kvtest.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QContextMenuEvent>
#include <QSignalSpy>

#include <algorithm>
#include <memory>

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
        ClickHeader(l, 1); // text column; equal kinds in the order of their names
        QCOMPARE(Captions(l), (QStringList{"c", "b", "d", "a", "e"}));
        QCOMPARE(clicked.count(), 5);
        QCOMPARE(clicked.last().at(0).toInt(), 1);
    }

    void numbersCloseTogetherCompareEqual()
    {
        TkvListView l;
        Fill(l, {{"y", "", "1.000"}, {"x", "", "1.004"}, {"z", "", "0.5"}});
        l.ColumnClick(2);
        QCOMPARE(Captions(l), (QStringList{"z", "x", "y"})); // x and y equal: by their names
    }

    // Rows that tie on the sorted column stand in one order whatever order they came in: by the
    // name, then by the other columns from left to right. Each sort the list offers, both ways,
    // over every order of insertion of rows that tie on each column.
    void sortIsATotalOrder()
    {
        const QList<QStringList> rows{{"emp", "shop", "TABLE", "10"}, {"emp", "hr", "TABLE", "10"},
                                      {"emp", "hr", "VIEW", "10"},    {"dept", "hr", "TABLE", "2"},
                                      {"dept", "shop", "INDEX", "2"}, {"Emp", "shop", "TABLE", "10"}};
        QList<int> order{0, 1, 2, 3, 4, 5};
        TkvListView l;
        l.setColumnCount(4);
        l.headerItem()->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        for (int sortID : {1, -1, 2, -2, 3, -3, 4, -4}) {
            QStringList first;
            int permutations = 0;
            do {
                l.clear();
                for (int i : order)
                    new QTreeWidgetItem(&l, rows[i]);
                l.SetSortID(sortID);
                l.SortItems();
                QStringList shown;
                for (int i = 0; i < l.topLevelItemCount(); ++i)
                    shown << l.topLevelItem(i)->text(0) + QLatin1Char('.') + l.topLevelItem(i)->text(1)
                                 + QLatin1Char('.') + l.topLevelItem(i)->text(2);
                if (first.isEmpty())
                    first = shown;
                QVERIFY2(shown == first, qPrintable(QStringLiteral("sort %1, insertion order %2: %3 instead of %4")
                                                        .arg(sortID)
                                                        .arg(QString::number(permutations), shown.join(u' '), first.join(u' '))));
                ++permutations;
            } while (std::next_permutation(order.begin(), order.end()));
        }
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

    void listItemKeepsTextsIconAndIndex()
    {
        TkvListView l;
        l.setColumnCount(4);
        l.headerItem()->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        QPixmap pm(8, 8);
        pm.fill(Qt::red);
        auto *row = new TkvListItem({QStringLiteral("t1"), QStringLiteral("public"), QStringLiteral("TABLE"),
                                     QStringLiteral("1,024")},
                                    51, QIcon(pm));
        l.addTopLevelItem(row);
        QCOMPARE(row->columnCount(), 4);
        QCOMPARE(row->text(0), QStringLiteral("t1"));
        QCOMPARE(row->text(3), QStringLiteral("1,024"));
        QCOMPARE(row->text(7), QString()); // past the texts: empty, as for any item
        QCOMPARE(row->data(0, Qt::UserRole).toInt(), 51);
        QCOMPARE(row->ImageIndex(), 51);
        QVERIFY(!row->icon(0).isNull());
        QVERIFY(row->icon(1).isNull());
        // Cells align as their column header unless they have an alignment of their own.
        QCOMPARE(row->textAlignment(3) & Qt::AlignHorizontal_Mask, int(Qt::AlignRight));
        row->setTextAlignment(3, Qt::AlignLeft);
        QCOMPARE(row->textAlignment(3) & Qt::AlignHorizontal_Mask, int(Qt::AlignLeft));
        // Changes go through the model like those of any item, and may add columns.
        QSignalSpy changed(l.model(), &QAbstractItemModel::dataChanged);
        row->setText(1, QStringLiteral("s1"));
        QCOMPARE(row->text(1), QStringLiteral("s1"));
        QCOMPARE(l.model()->index(0, 1).data().toString(), QStringLiteral("s1"));
        QCOMPARE(changed.size(), 1);
        row->setText(5, QStringLiteral("extra"));
        QCOMPARE(row->columnCount(), 6);
        QCOMPARE(row->text(4), QString());
        QCOMPARE(row->text(5), QStringLiteral("extra"));
        row->setData(0, Qt::UserRole, 52);
        QCOMPARE(row->data(0, Qt::UserRole).toInt(), 52);
        row->setIcon(0, QIcon());
        QVERIFY(row->icon(0).isNull());
        row->setData(2, Qt::ToolTipRole, QStringLiteral("tip")); // other roles as for any item
        QCOMPARE(row->data(2, Qt::ToolTipRole).toString(), QStringLiteral("tip"));
        std::unique_ptr<QTreeWidgetItem> copy(row->clone());
        QCOMPARE(copy->text(5), QStringLiteral("extra"));
        QCOMPARE(copy->data(0, Qt::UserRole).toInt(), 52);
        QCOMPARE(copy->columnCount(), 6);
        // Sorting reads the texts.
        l.addTopLevelItem(new TkvListItem({QStringLiteral("a0")}));
        l.SetSortID(1);
        l.SortItems();
        QCOMPARE(Captions(l), (QStringList{"a0", "t1"}));
    }

    void rowTextsFromUtf8_data()
    {
        QTest::addColumn<QList<QByteArray>>("cells");
        QTest::newRow("plain") << QList<QByteArray>{"t1", "public", "1,024"};
        QTest::newRow("empty cells") << QList<QByteArray>{"", "x", "", ""};
        QTest::newRow("japanese") << QList<QByteArray>{"売上", "t", "商品マスタ（2024年）"};
        QTest::newRow("four-byte") << QList<QByteArray>{"a\xF0\x9F\x98\x80" "b", "c"};
        QTest::newRow("mixed after plain") << QList<QByteArray>{"abc", "\xC3\xA9t\xC3\xA9", "z"};
    }

    // A row gathered from UTF-8 cells reads back as each cell decoded on its own, whichever the
    // mix of plain and non-ASCII cells, and its item shows the same texts.
    void rowTextsFromUtf8()
    {
        QFETCH(QList<QByteArray>, cells);
        TkvRowTexts texts;
        texts.Add(QStringLiteral("lead"));
        for (const QByteArray &c : cells)
            texts.AddUtf8(c);
        QCOMPARE(texts.Count(), cells.size() + 1);
        QCOMPARE(texts.At(0).toString(), QStringLiteral("lead"));
        for (int i = 0; i < cells.size(); ++i)
            QCOMPARE(texts.At(i + 1).toString(), QString::fromUtf8(cells[i]));
        QVERIFY(texts.At(-1).isEmpty());
        QVERIFY(texts.At(texts.Count()).isEmpty());
        TkvListItem item(std::move(texts), 3);
        QCOMPARE(item.columnCount(), cells.size() + 1);
        for (int i = 0; i < cells.size(); ++i) {
            QCOMPARE(item.text(i + 1), QString::fromUtf8(cells[i]));
            QCOMPARE(item.TextView(i + 1).toString(), QString::fromUtf8(cells[i]));
        }
        item.setText(1, QStringLiteral("changed"));
        QCOMPARE(item.text(1), QStringLiteral("changed"));
        QCOMPARE(item.text(0), QStringLiteral("lead"));
        if (cells.size() > 1)
            QCOMPARE(item.text(2), QString::fromUtf8(cells[1]));
    }

    void listStyleShowsTheSameRows()
    {
        TkvListView l;
        l.setSelectionMode(QAbstractItemView::ExtendedSelection);
        l.setContextMenuPolicy(Qt::CustomContextMenu);
        Fill(l, {{"t1", "TABLE"}, {"t2", "TABLE"}, {"t3", "VIEW"}});
        l.resize(400, 300);
        l.show();
        QVERIFY(QTest::qWaitForWindowExposed(&l));
        l.topLevelItem(1)->setSelected(true);
        QCOMPARE(l.ViewStyle(), vsReport);
        QCOMPARE(l.RowView(), &l);
        l.SetViewStyle(vsList);
        QCOMPARE(l.ViewStyle(), vsList);
        auto *lv = l.findChild<TkvListModeView *>();
        QVERIFY(lv);
        QCOMPARE(l.RowView(), lv);
        QVERIFY(lv->isVisible());
        QCOMPARE(lv->geometry(), l.rect());
        QCOMPARE(lv->viewMode(), QListView::ListMode);
        QCOMPARE(lv->flow(), QListView::TopToBottom);
        QVERIFY(lv->isWrapping());
        QCOMPARE(lv->model()->rowCount(), 3);
        QCOMPARE(lv->model()->index(2, lv->modelColumn()).data().toString(), QStringLiteral("t3"));
        // The selection is the list's: kept, and changed from either side.
        QVERIFY(lv->selectionModel()->isRowSelected(1, QModelIndex()));
        // The rows are laid out once the event loop has run.
        QTRY_VERIFY(lv->visualRect(lv->model()->index(0, 0)).isValid());
        const QRect r0 = lv->visualRect(lv->model()->index(0, 0));
        QTest::mouseClick(lv->viewport(), Qt::LeftButton, Qt::ControlModifier, r0.center());
        QCOMPARE(l.selectedItems().size(), 2);
        QVERIFY(l.topLevelItem(0)->isSelected());
        // Item signals come from the list itself.
        QSignalSpy dbl(&l, &QTreeWidget::itemDoubleClicked);
        QSignalSpy menu(&l, &QWidget::customContextMenuRequested);
        QTest::mouseDClick(lv->viewport(), Qt::LeftButton, {}, r0.center());
        QCOMPARE(dbl.size(), 1);
        QCOMPARE(dbl.at(0).at(0).value<QTreeWidgetItem *>(), l.topLevelItem(0));
        QContextMenuEvent ctx(QContextMenuEvent::Mouse, r0.center(), lv->viewport()->mapToGlobal(r0.center()));
        QApplication::sendEvent(lv->viewport(), &ctx);
        QCOMPARE(menu.size(), 1);
        QCOMPARE(l.viewport()->mapToGlobal(menu.at(0).at(0).toPoint()), lv->viewport()->mapToGlobal(r0.center()));
        // Copy and select all answer from the list-style view too.
        l.clearSelection();
        l.topLevelItem(2)->setSelected(true);
        QApplication::clipboard()->setText(QStringLiteral("before"));
        QVERIFY(QMetaObject::invokeMethod(lv, "WMCopy"));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("t3"));
        QVERIFY(QMetaObject::invokeMethod(lv, "EMSetSel", Q_ARG(int, 0), Q_ARG(int, -1)));
        QCOMPARE(l.selectedItems().size(), 3);
        // Rows rebuilt from scratch show in the list style at once.
        l.clear();
        l.setColumnCount(0);
        Fill(l, {{"n1", "TABLE"}, {"n2", "TABLE"}});
        QCOMPARE(lv->model()->rowCount(), 2);
        QCOMPARE(lv->model()->index(1, lv->modelColumn()).data().toString(), QStringLiteral("n2"));
        l.resize(500, 320);
        QCOMPARE(lv->geometry(), l.rect());
        // Back to the report: the list-style view goes, the selection stays.
        l.topLevelItem(1)->setSelected(true);
        l.SetViewStyle(vsReport);
        QCOMPARE(l.ViewStyle(), vsReport);
        QVERIFY(!l.findChild<TkvListModeView *>());
        QCOMPARE(l.selectedItems(), QList<QTreeWidgetItem *>{l.topLevelItem(1)});
        // A list closed while in the list style goes cleanly, rows, selection and all.
        {
            auto *other = new TkvListView;
            Fill(*other, {{"x1", "TABLE"}, {"x2", "TABLE"}});
            other->SetViewStyle(vsList);
            other->show();
            other->topLevelItem(0)->setSelected(true);
            other->setFocus();
            QCoreApplication::processEvents();
            delete other;
        }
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
