// Input controls driven with real key events: focus movement, saved values, the numeric filter.
#include "kvstdctl.h"
#include "kvtest.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>

class TestKvStdCtl : public QObject {
    Q_OBJECT

    // A small window: edit, numeric edit, editable combo, drop-down-list combo, check box, radio.
    struct Form {
        QWidget w;
        TkvStrEdit *edit;
        TkvNumEdit *num;
        TkvComboBox *combo;
        TkvComboBox *list;
        TkvCheckBox *check;
        TkvRadioButton *radio;
        Form()
        {
            auto *l = new QVBoxLayout(&w);
            l->addWidget(edit = new TkvStrEdit);
            l->addWidget(num = new TkvNumEdit);
            l->addWidget(combo = new TkvComboBox);
            l->addWidget(list = new TkvComboBox);
            l->addWidget(check = new TkvCheckBox(QStringLiteral("有効")));
            l->addWidget(radio = new TkvRadioButton(QStringLiteral("選択")));
            combo->addItems({QStringLiteral("a"), QStringLiteral("b")});
            list->setEditable(false);
            list->addItems({QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")});
            w.show();
            w.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&w));
        }
    };

private slots:
    void enterMovesToNextControl()
    {
        Form f;
        QList<QWidget *> order{f.edit, f.num, f.combo, f.list, f.check, f.radio};
        f.edit->setFocus();
        for (int i = 0; i + 1 < order.size(); ++i) {
            QCOMPARE(QApplication::focusWidget(), order[i]);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }
        QCOMPARE(QApplication::focusWidget(), f.radio);
    }

    // A window of the work area is a window of its own for the keys that move the focus: from its
    // last control they go round to its first and back, never to another window's control or to
    // a control of the main window (its database combo, say).
    void movesStayInsideTheWindow_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("to");
        QTest::newRow("Enter in the last") << 1 << int(Qt::Key_Return) << 0;
        QTest::newRow("Down in the last") << 1 << int(Qt::Key_Down) << 0;
        QTest::newRow("Right at the end of the last") << 1 << int(Qt::Key_Right) << 0;
        QTest::newRow("Up in the first") << 0 << int(Qt::Key_Up) << 1;
        QTest::newRow("Left at the start of the first") << 0 << int(Qt::Key_Left) << 1;
    }
    void movesStayInsideTheWindow()
    {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, to);
        QWidget main;
        auto *l = new QVBoxLayout(&main);
        auto *combo = new TkvComboBox; // a control of the main window around the work area
        l->addWidget(combo);
        auto *area = new QMdiArea;
        l->addWidget(area);
        auto *after = new TkvStrEdit;
        l->addWidget(after);
        QList<TkvStrEdit *> edits[2];
        for (auto &window : edits) {
            auto *w = new QWidget;
            auto *wl = new QVBoxLayout(w);
            for (int i = 0; i < 2; ++i)
                wl->addWidget(window.emplace_back(new TkvStrEdit));
            area->addSubWindow(w)->show();
        }
        main.resize(600, 500);
        main.show();
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        for (int round = 0; round < 2; ++round) {
            // The front window and the one behind it.
            area->setActiveSubWindow(area->subWindowList().at(round));
            edits[round][from]->setFocus();
            QCOMPARE(QApplication::focusWidget(), edits[round][from]);
            QTest::keyClick(edits[round][from], Qt::Key(key));
            QCOMPARE(QApplication::focusWidget(), edits[round][to]);
        }
    }

    void enterWithoutWantReturnsStays()
    {
        Form f;
        f.edit->SetWantReturns(false);
        f.edit->setFocus();
        QSignalSpy ret(f.edit, &QLineEdit::returnPressed);
        QTest::keyClick(f.edit, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), f.edit);
        QCOMPARE(ret.count(), 1); // the edit's own handling saw the key
        f.check->SetWantReturns(false);
        f.check->setFocus();
        QTest::keyClick(f.check, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), f.check);
    }

    void arrowsInEdit()
    {
        Form f;
        f.num->setText(QStringLiteral("123"));
        f.edit->setText(QStringLiteral("abc"));
        f.edit->setFocus();
        f.edit->setCursorPosition(1);
        QTest::keyClick(f.edit, Qt::Key_Right); // caret 2: stays
        QCOMPARE(QApplication::focusWidget(), f.edit);
        QTest::keyClick(f.edit, Qt::Key_Right); // caret 3 = end
        QCOMPARE(QApplication::focusWidget(), f.edit);
        QTest::keyClick(f.edit, Qt::Key_Right); // at the end: next control
        QCOMPARE(QApplication::focusWidget(), f.num);
        QTest::keyClick(f.num, Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), f.edit);
        QTest::keyClick(f.edit, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), f.num);
        // The numeric edit selected its whole text on entry: Left does not leave.
        QVERIFY(f.num->hasSelectedText());
        QTest::keyClick(f.num, Qt::Key_Left);
        QCOMPARE(QApplication::focusWidget(), f.num);
        f.num->setCursorPosition(0);
        QTest::keyClick(f.num, Qt::Key_Left);
        QCOMPARE(QApplication::focusWidget(), f.edit);
        // Right at the end leaves even with text selected.
        f.edit->setSelection(1, 2);
        QCOMPARE(f.edit->cursorPosition(), 3);
        QTest::keyClick(f.edit, Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), f.num);
        // WantArrow off: Down is the edit's own.
        f.edit->SetWantArrow(false);
        f.edit->setFocus();
        QTest::keyClick(f.edit, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), f.edit);
    }

    void arrowsInCombos()
    {
        Form f;
        f.list->setCurrentIndex(0);
        f.list->setFocus();
        QTest::keyClick(f.list, Qt::Key_Down); // Up/Down change the item
        QCOMPARE(QApplication::focusWidget(), f.list);
        QCOMPARE(f.list->currentIndex(), 1);
        QTest::keyClick(f.list, Qt::Key_Right); // a drop-down list always leaves
        QCOMPARE(QApplication::focusWidget(), f.check);
        QCOMPARE(f.list->currentIndex(), 1);
        f.list->setFocus();
        QTest::keyClick(f.list, Qt::Key_Left);
        QCOMPARE(QApplication::focusWidget(), f.combo);
        // Editable combo: Left leaves only at the start with nothing selected.
        f.combo->setEditText(QStringLiteral("xy"));
        f.combo->lineEdit()->setCursorPosition(1);
        QTest::keyClick(f.combo, Qt::Key_Left);
        QCOMPARE(QApplication::focusWidget(), f.combo);
        QTest::keyClick(f.combo, Qt::Key_Left);
        QCOMPARE(QApplication::focusWidget(), f.num);
    }

    // The key that drops a combo box's list down closes it again and takes the item marked in it,
    // as Enter takes it: the box shows that item, tells of the pick and keeps the focus. The keys
    // go to the window as the user types them, so that they reach the list while it is down.
    void listClosesWithTheKeyThatDropsIt_data()
    {
        QTest::addColumn<bool>("editable");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("drop-down list, F4") << false << int(Qt::Key_F4) << int(Qt::NoModifier);
        QTest::newRow("drop-down list, Alt+Down") << false << int(Qt::Key_Down) << int(Qt::AltModifier);
        QTest::newRow("editable, F4") << true << int(Qt::Key_F4) << int(Qt::NoModifier);
        QTest::newRow("editable, Alt+Down") << true << int(Qt::Key_Down) << int(Qt::AltModifier);
    }
    void listClosesWithTheKeyThatDropsIt()
    {
        QFETCH(bool, editable);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        Form f;
        TkvComboBox *box = editable ? f.combo : f.list;
        box->clear();
        box->addItems({QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")});
        box->setCurrentIndex(0);
        box->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), box);
        QList<int> picked;
        connect(box, &QComboBox::activated, box, [&picked](int Index) { picked << Index; });
        QWindow *window = f.w.windowHandle();
        const auto press = [window](int Key, int Modifiers) {
            QTest::keyClick(window, Qt::Key(Key), Qt::KeyboardModifiers(Modifiers));
        };
        for (int round = 1; round <= 2; ++round) {
            press(key, modifiers);
            QTRY_VERIFY(box->view()->isVisible());
            QCOMPARE(QApplication::activePopupWidget(), box->view()->window());
            press(Qt::Key_Down, Qt::NoModifier); // marks the next item
            press(key, modifiers);
            QTRY_VERIFY(!QApplication::activePopupWidget());
            QVERIFY(!box->view()->isVisible());
            QCOMPARE(box->currentIndex(), round);
            QCOMPARE(box->currentText(), box->itemText(round));
            QCOMPARE(picked.size(), round);
            QCOMPARE(picked.last(), round);
            QCOMPARE(QApplication::focusWidget(), box);
        }
    }

    void savedValueAndChanges()
    {
        Form f;
        f.edit->setText(QStringLiteral("Name"));
        f.edit->Save();
        QVERIFY(!f.edit->IsChanged());
        f.edit->setFocus();
        f.edit->selectAll();
        QTest::keyClicks(f.edit, QStringLiteral("name"));
        QCOMPARE(f.edit->text(), QStringLiteral("name"));
        QVERIFY(f.edit->IsChanged()); // letter case alone counts
        QTest::keyClick(f.edit, Qt::Key_Backspace);
        QTest::keyClick(f.edit, Qt::Key_Backspace);
        QTest::keyClick(f.edit, Qt::Key_Backspace);
        QTest::keyClick(f.edit, Qt::Key_Backspace);
        QTest::keyClicks(f.edit, QStringLiteral("   "));
        QVERIFY(f.edit->IsNull());

        f.check->setTristate(true);
        f.check->setCheckState(Qt::PartiallyChecked);
        f.check->Save();
        f.check->setFocus();
        QTest::keyClick(f.check, Qt::Key_Space);
        QVERIFY(f.check->checkState() != Qt::PartiallyChecked);
        QVERIFY(f.check->IsChanged());

        f.radio->Save();
        f.radio->setFocus();
        QTest::keyClick(f.radio, Qt::Key_Space);
        QVERIFY(f.radio->isChecked());
        QVERIFY(f.radio->IsChanged());

        f.list->setCurrentIndex(0);
        f.list->Save();
        f.list->setFocus();
        QTest::keyClick(f.list, Qt::Key_Down);
        QVERIFY(f.list->IsChanged());
        QTest::keyClick(f.list, Qt::Key_Up);
        QVERIFY(!f.list->IsChanged());
    }

    void autoSaveOnFocus()
    {
        Form f;
        f.edit->SetAutoSave(true);
        f.edit->setText(QStringLiteral("before"));
        QVERIFY(f.edit->IsChanged()); // nothing saved yet
        f.num->setFocus();
        f.edit->setFocus();
        QVERIFY(!f.edit->IsChanged());
        QTest::keyClicks(f.edit, QStringLiteral("x"));
        QVERIFY(f.edit->IsChanged());
        QTest::keyClick(f.edit, Qt::Key_Return); // leave
        QCOMPARE(QApplication::focusWidget(), f.num);
        f.edit->setFocus();                       // next visit starts clean
        QVERIFY(!f.edit->IsChanged());
        QCOMPARE(f.edit->SaveValue(), QStringLiteral("beforex"));
    }

    void numericFilter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("allowMinus");
        QTest::addColumn<QString>("result");
        QTest::newRow("digits") << "12a3" << false << "123";
        QTest::newRow("last period") << "1.2.3" << false << "12.3";
        QTest::newRow("minus off") << "12-3" << false << "123";
        QTest::newRow("minus on") << "12-3" << true << "-123";
        QTest::newRow("two minus") << "-1-2" << true << "-12";
        QTest::newRow("full width") << QStringLiteral("１2") << false << "2";
    }
    void numericFilter()
    {
        QFETCH(QString, typed);
        QFETCH(bool, allowMinus);
        QFETCH(QString, result);
        Form f;
        f.num->SetAllowMinus(allowMinus);
        f.num->setFocus();
        for (QChar c : typed) // typed one key at a time, also characters without a key code
            QTest::sendKeyEvent(QTest::Click, f.num, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QCOMPARE(f.num->text(), result);
        f.num->setText(typed); // the program's own texts pass the same filter
        QCOMPARE(f.num->text(), result);
    }

    void numericValues()
    {
        TkvNumEdit e;
        QCOMPARE(e.ValueInt(), 0);
        e.setText(QStringLiteral("2.5"));
        QCOMPARE(e.ValueInt(), 2);
        e.setText(QStringLiteral("3.5"));
        QCOMPARE(e.ValueInt(), 4);
        QCOMPARE(e.ValueFloat(), 3.5);
        e.setText(QString());
        e.SetValueInt(0);
        QCOMPARE(e.text(), QString()); // empty stays empty for 0
        e.SetValueInt(7);
        QCOMPARE(e.text(), QStringLiteral("7"));
        e.SetValueInt(0);
        QCOMPARE(e.text(), QStringLiteral("0"));
        e.SetValueFloat(1.25);
        QCOMPARE(e.text(), QStringLiteral("1.25"));
    }

    // A number written to the edit shows as its decimal digits, however large or small.
    void numericValueWritten_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("allowMinus");
        QTest::addColumn<QString>("shown");
        QTest::newRow("fraction") << 1234.5 << false << QStringLiteral("1234.5");
        QTest::newRow("large") << 1e20 << false << QStringLiteral("100000000000000000000");
        QTest::newRow("small") << 0.00001 << false << QStringLiteral("0.00001");
        QTest::newRow("small negative") << -0.00002 << true << QStringLiteral("-0.00002");
    }
    void numericValueWritten()
    {
        QFETCH(double, value);
        QFETCH(bool, allowMinus);
        QFETCH(QString, shown);
        TkvNumEdit e;
        e.SetAllowMinus(allowMinus);
        e.setText(QStringLiteral("1"));
        e.SetValueFloat(value);
        QCOMPARE(e.text(), shown);
        QCOMPARE(e.ValueFloat(), value);
    }

    void disabledEditShowsButtonFace()
    {
        TkvStrEdit e;
        e.setEnabled(false);
        QCOMPARE(e.palette().color(QPalette::Base), QApplication::palette().color(QPalette::Button));
        e.setEnabled(true);
        QCOMPARE(e.palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));
    }

    void wantTabsKeepsTab()
    {
        Form f;
        f.edit->SetWantTabs(true);
        f.edit->setFocus();
        QTest::keyClick(f.edit, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.edit);
        f.edit->SetWantTabs(false);
        QTest::keyClick(f.edit, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.num);
    }

    void listBoxSelectAll()
    {
        TkvListBox l;
        l.addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        l.EMSetSel(0, -1);
        QCOMPARE(l.selectedItems().size(), 0); // single selection: nothing
        l.setSelectionMode(QAbstractItemView::ExtendedSelection);
        l.EMSetSel(0, -1);
        QCOMPARE(l.selectedItems().size(), 3);
    }
};

KV_TEST_MAIN(TestKvStdCtl)
#include "test_kvstdctl.moc"
