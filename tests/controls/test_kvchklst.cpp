// The two-check list box: pair rules by mouse and Space, events, gray cycle, snapshot.
#include "kvchklst.h"
#include "kvtest.h"

class TestKvChkLst : public QObject {
    Q_OBJECT

    struct Box {
        TkvCheckListBox l;
        QSignalSpy left{&l, &TkvCheckListBox::OnClickCheckL};
        QSignalSpy right{&l, &TkvCheckListBox::OnClickCheckR};
        QStringList order;
        Box()
        {
            l.addItems({QStringLiteral("SELECT"), QStringLiteral("INSERT"), QStringLiteral("UPDATE")});
            QObject::connect(&l, &TkvCheckListBox::OnClickCheckL, &l, [this] { order << "L"; });
            QObject::connect(&l, &TkvCheckListBox::OnClickCheckR, &l, [this] { order << "R"; });
            l.resize(300, 200);
            l.show();
            l.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&l));
            l.setFocus();
        }
        // A click in the left (0) or right (1) check slot of an item.
        void Click(int row, int box)
        {
            const QRect r = l.visualRect(l.model()->index(row, 0));
            const QPoint p(r.left() + l.CheckSlotWidth() * box + l.CheckSlotWidth() / 2, r.center().y());
            QTest::mouseClick(l.viewport(), Qt::LeftButton, {}, p);
        }
        // Two quick clicks there, as the system delivers them: the second press comes as a
        // double-click.
        void DoubleClick(int row, int box)
        {
            const QRect r = l.visualRect(l.model()->index(row, 0));
            const QPoint p(r.left() + l.CheckSlotWidth() * box + l.CheckSlotWidth() / 2, r.center().y());
            QTest::mouseClick(l.viewport(), Qt::LeftButton, {}, p);
            QTest::mouseDClick(l.viewport(), Qt::LeftButton, {}, p);
            QTest::mouseRelease(l.viewport(), Qt::LeftButton, {}, p);
        }
    };

private slots:
    void rightImpliesLeft()
    {
        Box b;
        b.Click(1, 1);
        QVERIFY(b.l.GetCheckedR(1));
        QVERIFY(b.l.GetCheckedL(1));
        QCOMPARE(b.order, (QStringList{"R", "L"})); // right first
    }

    void clearingLeftClearsRight()
    {
        Box b;
        b.Click(0, 1); // both checked
        b.order.clear();
        b.Click(0, 0);
        QVERIFY(!b.l.GetCheckedL(0));
        QVERIFY(!b.l.GetCheckedR(0));
        QCOMPARE(b.order, (QStringList{"L", "R"}));
        // Checking the left box alone leaves the right one.
        b.order.clear();
        b.Click(0, 0);
        QVERIFY(b.l.GetCheckedL(0));
        QVERIFY(!b.l.GetCheckedR(0));
        QCOMPARE(b.order, QStringList{"L"});
    }

    void spaceTogglesLeftOfCurrent()
    {
        Box b;
        b.l.setCurrentRow(2);
        QTest::keyClick(&b.l, Qt::Key_Space);
        QVERIFY(b.l.GetCheckedL(2));
        QTest::keyClick(&b.l, Qt::Key_Space);
        QVERIFY(!b.l.GetCheckedL(2));
        QCOMPARE(b.left.count(), 2);
        QCOMPARE(b.right.count(), 0);
        b.Click(2, 3); // in the text: nothing
        QVERIFY(!b.l.GetCheckedL(2));
    }

    void grayedCycle()
    {
        Box b;
        b.l.SetAllowGrayed(true);
        QList<Qt::CheckState> seen;
        for (int i = 0; i < 3; ++i) {
            b.Click(0, 0);
            seen << b.l.GetStateL(0);
        }
        QCOMPARE(seen, (QList<Qt::CheckState>{Qt::PartiallyChecked, Qt::Checked, Qt::Unchecked}));
    }

    void disabledBoxesDoNotToggle()
    {
        Box b;
        b.l.SetItemEnabledL(0, false);
        b.l.setCurrentRow(0);
        b.Click(0, 0);
        QTest::keyClick(&b.l, Qt::Key_Space);
        QVERIFY(!b.l.GetCheckedL(0));
        b.l.SetItemEnabledR(1, false);
        b.Click(1, 1);
        QVERIFY(!b.l.GetCheckedR(1));
        QCOMPARE(b.left.count() + b.right.count(), 0);
        // Writing states directly applies no rule and raises no event.
        b.l.SetCheckedR(2, true);
        QVERIFY(!b.l.GetCheckedL(2));
        QCOMPARE(b.right.count(), 0);
    }

    // Each of two quick clicks on a box toggles it: the box ends as it was, the pair rule of
    // each click applied, and every toggle told.
    void quickSecondClickToggles_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<bool>("left");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("left") << 0 << false << QStringList{"L", "L"};
        QTest::newRow("right") << 1 << true << QStringList{"R", "L", "R"};
    }
    void quickSecondClickToggles()
    {
        QFETCH(int, box);
        QFETCH(bool, left);
        QFETCH(QStringList, order);
        Box b;
        b.DoubleClick(1, box);
        QCOMPARE(b.l.GetCheckedL(1), left);
        QVERIFY(!b.l.GetCheckedR(1));
        QCOMPARE(b.order, order);
    }

    void snapshot()
    {
        Box b;
        b.l.SetCheckedL(0, true);
        b.l.Save();
        QVERIFY(!b.l.IsChanged());
        b.Click(1, 0);
        QVERIFY(b.l.IsChanged());
        QVERIFY(!b.l.GetIsChangedLines(0));
        QVERIFY(b.l.GetIsChangedLines(1));
        b.Click(1, 0);
        QVERIFY(!b.l.IsChanged());
        b.l.addItem(QStringLiteral("DELETE"));
        QVERIFY(b.l.IsChanged());
        QVERIFY(b.l.GetIsChangedLines(3)); // added after Save
        QVERIFY(b.l.GetIsChangedLines(-1));
        b.l.SetItemData(3, 42);
        QCOMPARE(b.l.ItemData(3), 42);
        QCOMPARE(b.l.GetStateL(99), Qt::Unchecked);
        QVERIFY(b.l.GetItemEnabledR(99));
    }
};

KV_TEST_MAIN(TestKvChkLst)
#include "test_kvchklst.moc"
