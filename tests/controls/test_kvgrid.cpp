// The string grid: editing with real keys, Enter modes, check cells, pick-list completion,
// snapshot and change tracking.
#include "kvgrid.h"
#include "kvtest.h"
#include "kvwarnings_testutil.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QToolButton>

class TestKvGrid : public QObject {
    Q_OBJECT

    // A column grid as the table window has one: name, type (pick list), not null (check).
    struct Grid {
        TkvStringGrid g;
        QStringList before, after;
        Grid(int rows = 4)
        {
            g.SetColCount(3);
            g.SetRowCount(rows);
            g.SetHeader({QStringLiteral("列名"), QStringLiteral("データ型"), QStringLiteral("NOT NULL")});
            g.SetEditStyles(1, gePickList);
            g.SetEditStyles(2, geCheckBox);
            g.OnGetPickListitems = [](int, int, QStringList &items) {
                items << QStringLiteral("integer") << QStringLiteral("interval") << QStringLiteral("text");
            };
            g.OnBeforeSetEditText = [this](TkvStringGrid *, int c, int r, const QString &v) {
                before << QStringLiteral("%1,%2=%3").arg(c).arg(r).arg(v);
            };
            g.OnSetEditText = [this](TkvStringGrid *, int c, int r, const QString &v) {
                after << QStringLiteral("%1,%2=%3").arg(c).arg(r).arg(v);
            };
            g.resize(500, 300);
            g.show();
            g.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&g));
            g.setFocus();
            g.SetCurrentCell(0, 1);
        }
        void Type(const QString &text)
        {
            for (QChar c : text) {
                QWidget *target = QApplication::focusWidget();
                QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
            }
        }
    };

private slots:
    // The window's own cell drawing runs after the grid's, for every data cell, in the cell.
    void drawCellHook()
    {
        Grid t;
        QSet<QPair<int, int>> cells;
        t.g.OnDrawCell = [&](TkvStringGrid *, int c, int r, QPainter *p, const QRect &rect, bool) {
            cells.insert({c, r});
            if (c == 1 && r == 2)
                p->fillRect(rect.adjusted(0, 0, 40, 40), QColor(0, 0xC0, 0)); // clipped to the cell
        };
        t.g.viewport()->update();
        // grab() paints every cell at once; what the grid posted is handled first.
        QCoreApplication::processEvents();
        const QImage img = t.g.viewport()->grab().toImage();
        QVERIFY(cells.contains({0, 1}));
        QVERIFY(cells.contains({2, 3})); // the check-box column as well
        QVERIFY(!cells.contains({0, 0})); // the header row is no data cell
        const QRect r = t.g.visualRect(t.g.model()->index(1, 1));
        QCOMPARE(img.pixelColor(r.center()), QColor(0, 0xC0, 0));
        QVERIFY(img.pixelColor(r.center() + QPoint(0, r.height())) != QColor(0, 0xC0, 0));
    }

    // Drags over the grid and over its open editor reach the window's handlers at the place in
    // the data area; a drop is handed on only where the drag was accepted.
    void dragAndDrop()
    {
        Grid t;
        QList<QPoint> over, dropped;
        QObject *source = nullptr;
        t.g.OnDragOver = [&](TkvStringGrid *, QObject *s, int x, int y, bool &accept) {
            over << QPoint(x, y);
            source = s;
            accept = t.g.indexAt(QPoint(x, y)).column() == 0;
        };
        t.g.OnDragDrop = [&](TkvStringGrid *, QObject *, int x, int y) { dropped << QPoint(x, y); };
        QMimeData mime;
        mime.setText(QStringLiteral("col"));
        const QRect name = t.g.visualRect(t.g.model()->index(1, 0));
        const QRect type = t.g.visualRect(t.g.model()->index(1, 1));
        // (Moves and drops go where the entering drag was accepted.)
        QDragEnterEvent onName(name.center(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(t.g.viewport(), &onName);
        QCOMPARE(over.size(), 1);
        QVERIFY(onName.isAccepted());
        QCOMPARE(over.last(), name.center());
        QDragEnterEvent onType(type.center(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(t.g.viewport(), &onType);
        QVERIFY(!onType.isAccepted());
        QVERIFY(source == nullptr); // not from a widget of this program
        // Over the open editor: the same handler, in data-area coordinates.
        t.g.SetCurrentCell(0, 2);
        t.Type(QStringLiteral("x"));
        QVERIFY(t.g.InplaceEditor());
        TkvInplaceEditor *ed = t.g.InplaceEditor();
        QDragEnterEvent enter(QPoint(3, 3), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(ed, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(3, 3), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(ed, &drop);
        QCOMPARE(dropped.size(), 1);
        QCOMPARE(dropped.last(), ed->mapTo(t.g.viewport(), QPoint(3, 3)));
    }

    void headerIsRowZero()
    {
        Grid t;
        QCOMPARE(t.g.RowCount(), 4);
        QCOMPARE(t.g.Header(), (QStringList{"列名", "データ型", "NOT NULL"}));
        QCOMPARE(t.g.Cells(0, 0), QStringLiteral("列名"));
        QCOMPARE(t.g.Row(), 1);
    }

    void typingEditsACell()
    {
        Grid t;
        t.Type(QStringLiteral("id"));
        QVERIFY(t.g.InplaceEditor());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // leaving commits
        QCOMPARE(t.g.Cells(0, 1), QStringLiteral("id"));
        QCOMPARE(t.before, QStringList{"0,1=id"});
        QCOMPARE(t.after, QStringList{"0,1=id"});
        QCOMPARE(t.g.Col(), 1);
    }

    void excelEnterMovesRows()
    {
        Grid t;
        t.g.SetGridMode(geExcel);
        t.Type(QStringLiteral("a"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(t.g.Cells(0, 1), QStringLiteral("a"));
        QCOMPARE(t.g.Row(), 2);
        QTest::keyClick(&t.g, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(t.g.Row(), 1);
        QTest::keyClick(&t.g, Qt::Key_Return, Qt::ShiftModifier); // row 1: stays
        QCOMPARE(t.g.Row(), 1);
        t.g.SetRow(3);
        QTest::keyClick(&t.g, Qt::Key_Return); // last row: stays
        QCOMPARE(t.g.Row(), 3);
    }

    void accessEnterMovesColumns()
    {
        Grid t;
        t.g.SetGridMode(geAccess);
        t.Type(QStringLiteral("x"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(t.g.Cells(0, 1), QStringLiteral("x"));
        QCOMPARE(t.g.Col(), 1);
        QTRY_VERIFY(t.g.InplaceEditor()); // the editor is always shown
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left); // whole (empty) text: moves
        QCOMPARE(t.g.Col(), 0);
        // At the last column Enter keeps the cell.
        t.g.SetCurrentCell(2, 1);
        QTest::keyClick(&t.g, Qt::Key_Return);
        QCOMPARE(t.g.Row(), 1);
        QCOMPARE(t.g.Col(), 2);
        // So it does from the open editor of a text cell there.
        t.g.SetEditStyles(2, geSimple);
        t.g.SetCurrentCell(1, 2);
        t.g.SetCurrentCell(2, 2);
        QTRY_VERIFY(t.g.InplaceEditor() && t.g.InplaceEditor()->Col() == 2 && t.g.InplaceEditor()->hasFocus());
        t.Type(QStringLiteral("y"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(t.g.Cells(2, 2), QStringLiteral("y"));
        QCOMPARE(t.g.Row(), 2);
        QCOMPARE(t.g.Col(), 2);
    }

    // Ctrl+Enter in the editor of a cell with an ellipsis button presses the button, in every
    // mode: the window's one button handler runs, as a click runs it, and the cell stays.
    void ctrlEnterPressesTheEllipsisButton_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("access") << int(geAccess);
        QTest::newRow("excel") << int(geExcel);
        QTest::newRow("normal") << int(geNormal);
    }
    void ctrlEnterPressesTheEllipsisButton()
    {
        QFETCH(int, mode);
        Grid t;
        t.g.SetEditStyles(0, geEllipsis);
        QStringList pressed;
        t.g.OnEditButtonClick = [&pressed](TkvStringGrid *Sender) {
            pressed << QStringLiteral("%1,%2").arg(Sender->Col()).arg(Sender->Row());
        };
        t.g.SetGridMode(TkvGridEditorMode(mode));
        t.g.SetCurrentCell(0, 2);
        if (mode != geAccess)
            QTest::keyClick(&t.g, Qt::Key_F2);
        QTRY_VERIFY(t.g.InplaceEditor() && t.g.InplaceEditor()->isVisible() && t.g.InplaceEditor()->hasFocus());
        QPointer<TkvInplaceEditor> editor = t.g.InplaceEditor();
        // The click first.
        const QList<QToolButton *> buttons = editor->findChildren<QToolButton *>();
        QCOMPARE(buttons.size(), 1);
        QTest::mouseClick(buttons.first(), Qt::LeftButton);
        QCOMPARE(pressed, QStringList{QStringLiteral("0,2")});
        QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(pressed, (QStringList{QStringLiteral("0,2"), QStringLiteral("0,2")}));
        QCOMPARE(t.g.Row(), 2);
        QCOMPARE(t.g.Col(), 0);
        QVERIFY(editor && editor->isVisible());
    }

    // Keys typed after the cursor moved to another row go to the cell the cursor stands on, also
    // those that still reach the editor of the row it left: that row keeps what was typed into it
    // before the move.
    void keysAfterARowChangeGoToTheCurrentCell()
    {
        Grid t(5);
        t.g.SetGridMode(geAccess);
        t.g.SetCurrentCell(0, 3);
        QTRY_VERIFY(t.g.InplaceEditor() && t.g.InplaceEditor()->hasFocus());
        t.Type(QStringLiteral("q\u5168"));
        QPointer<TkvInplaceEditor> old = t.g.InplaceEditor();
        t.g.InsertRow(3);
        t.g.SetRow(3);
        QWidget *target = old.data();
        QVERIFY(target);
        for (QChar c : QStringLiteral("abc")) {
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
            target = QApplication::focusWidget();
        }
        QTRY_VERIFY(t.g.InplaceEditor() && t.g.InplaceEditor()->hasFocus());
        QCOMPARE(t.g.InplaceEditor()->Row(), 3);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(t.g.Cells(0, 3), QStringLiteral("abc"));
        QCOMPARE(t.g.Cells(0, 4), QStringLiteral("q\u5168"));
    }

    // A character typed on a cell whose editor is read-only (a view's column name) is dropped:
    // the cell keeps its text and the grid goes on; the editable cell beside it takes typing.
    void characterOnAReadOnlyCellIsDropped_data()
    {
        QTest::addColumn<bool>("throughEditor"); // the key reaches the editor first, or the grid
        QTest::newRow("key to the grid") << false;
        QTest::newRow("key to the open editor") << true;
    }

    void characterOnAReadOnlyCellIsDropped()
    {
        QFETCH(bool, throughEditor);
        Grid t;
        t.g.SetGridMode(geAccess);
        t.g.SetCells(0, 2, QStringLiteral("id"));
        t.g.OnShowEditor = [](TkvStringGrid *, int ACol, int, TkvInplaceEditor *Editor) {
            if (Editor)
                Editor->setReadOnly(ACol == 0);
        };
        t.g.SetCurrentCell(0, 2);
        QTRY_VERIFY(t.g.InplaceEditor() && t.g.InplaceEditor()->isVisible());
        QVERIFY(t.g.InplaceEditor()->isReadOnly());
        QWidget *target = throughEditor ? static_cast<QWidget *>(t.g.InplaceEditor()) : static_cast<QWidget *>(&t.g);
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_Q, QStringLiteral("q"), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_Space, QStringLiteral(" "), Qt::NoModifier);
        QCOMPARE(t.g.Cells(0, 2), QStringLiteral("id"));
        QCOMPARE(t.g.InplaceEditor()->text(), QStringLiteral("id"));
        QVERIFY(t.before.isEmpty());
        t.g.SetCurrentCell(1, 2);
        QTRY_VERIFY(t.g.InplaceEditor() && !t.g.InplaceEditor()->isReadOnly());
        t.g.InplaceEditor()->setFocus();
        t.Type(QStringLiteral("int"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY2(t.g.Cells(1, 2).startsWith(QStringLiteral("int")), qPrintable(t.g.Cells(1, 2)));
    }

    // Escape in the Access mode (the mode of the definition windows) writes what was typed into
    // its cell, through the edit-text path, and the editor stays with that text.
    void accessEscapeKeepsTypedText()
    {
        Grid t;
        t.g.SetGridMode(geAccess);
        t.Type(QStringLiteral("code"));
        QTRY_VERIFY(t.g.InplaceEditor());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        QCOMPARE(t.g.Cells(0, 1), QStringLiteral("code"));
        QCOMPARE(t.before, QStringList{"0,1=code"});
        QVERIFY(t.g.InplaceEditor());
        QCOMPARE(t.g.InplaceEditor()->text(), QStringLiteral("code"));
    }

    // Enter in the editor is the grid's own key in the Access mode and in a plain cell of the Excel
    // mode: the typed value goes to its own cell once, and nothing of the editor that was left
    // commits or closes anything afterwards (no warning of an editor that is not the view's, and
    // the editor shown next stays with its text).
    void enterCommitsOnlyItsOwnCell_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("row");
        QTest::newRow("access") << int(geAccess) << QStringList{"0,1=a", "1,1=integer"} << 2 << 1;
        QTest::newRow("excel") << int(geExcel) << QStringList{"0,1=a", "0,2=b"} << 0 << 3;
    }
    void enterCommitsOnlyItsOwnCell()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, written);
        QFETCH(int, col);
        QFETCH(int, row);
        KvQtWarningWatch warnings(KvEditorWarningParts());
        Grid t;
        t.g.SetGridMode(TkvGridEditorMode(mode));
        t.Type(QStringLiteral("a"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        t.Type(mode == geAccess ? QStringLiteral("i") : QStringLiteral("b"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QCOMPARE(t.after, written);
        QCOMPARE(t.g.Col(), col);
        QCOMPARE(t.g.Row(), row);
        QCOMPARE(warnings.seen, QStringList());
        // Cells nobody typed into stay empty.
        for (int r = 1; r < t.g.RowCount(); ++r)
            for (int c = 0; c < 2; ++c)
                if (!written.contains(QStringLiteral("%1,%2=").arg(c).arg(r) + t.g.Cells(c, r)))
                    QCOMPARE(t.g.Cells(c, r), QString());
    }

    // The rows an editor stood on are read anew (reset) or go (fewer rows): the text typed into it
    // is written nowhere, and closing it warns of no editor that is not the view's.
    void aGoneRowTakesItsEditorsTextWithIt_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("rows read anew") << "reset";
        QTest::newRow("fewer rows") << "fewer";
    }
    void aGoneRowTakesItsEditorsTextWithIt()
    {
        QFETCH(QString, change);
        KvQtWarningWatch warnings(KvEditorWarningParts());
        Grid t;
        t.g.SetGridMode(geAccess);
        t.g.SetCurrentCell(0, 3);
        QCoreApplication::processEvents();
        t.Type(QStringLiteral("zz"));
        QVERIFY(t.g.InplaceEditor());
        QCOMPARE(t.g.InplaceEditor()->text(), QStringLiteral("zz"));
        if (change == QLatin1String("reset"))
            t.g.reset();
        else
            t.g.SetRowCount(2);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QCOMPARE(t.after, QStringList());
        for (int r = 1; r < t.g.RowCount(); ++r)
            for (int c = 0; c < t.g.ColCount(); ++c)
                QVERIFY2(t.g.Cells(c, r) != QLatin1String("zz"), qPrintable(QStringLiteral("%1,%2").arg(c).arg(r)));
        QCOMPARE(warnings.seen, QStringList());
    }

    // An editor belongs to the cell it was opened on: rows deleted, inserted or moved around it
    // carry it with its row (what it holds is written there, kept open on it, or dropped with the
    // row), and what is typed next goes to the cell the cursor stands on, never to a row the
    // editor was not opened on.
    void rowChangesKeepTheEditorOnItsCell_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("final");
        QTest::newRow("delete a row above") << "delete 1" << QStringList{"b", "zz", "d"} << QStringList{"yy", "zz", "d"};
        QTest::newRow("delete the edited row") << "delete 3" << QStringList{"a", "b", "d"} << QStringList{"a", "b", "yy"};
        QTest::newRow("insert a row above") << "insert 2" << QStringList{"a", "", "b", "c", "d"} << QStringList{"a", "", "b", "zzyy", "d"};
        QTest::newRow("move the edited row up") << "move 2" << QStringList{"a", "zz", "b", "d"} << QStringList{"a", "yy", "b", "d"};
        QTest::newRow("move the edited row down") << "move 4" << QStringList{"a", "b", "d", "zz"} << QStringList{"a", "b", "d", "yy"};
    }
    void rowChangesKeepTheEditorOnItsCell()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, names);
        QFETCH(QStringList, final);
        Grid t(5);
        const QStringList start{"a", "b", "c", "d"};
        for (int r = 1; r <= 4; ++r)
            t.g.SetCells(0, r, start[r - 1]);
        t.g.SetGridMode(geAccess);
        t.g.SetCurrentCell(0, 3);
        QTRY_VERIFY(t.g.InplaceEditor() && t.g.InplaceEditor()->hasFocus());
        t.Type(QStringLiteral("zz"));
        const int at = change.section(QLatin1Char(' '), 1).toInt();
        if (change.startsWith(QLatin1String("delete")))
            t.g.DeleteRow(at);
        else if (change.startsWith(QLatin1String("insert")))
            t.g.InsertRow(at);
        else
            t.g.MoveRow(3, at);
        const auto column = [&t] {
            QStringList list;
            for (int r = 1; r < t.g.RowCount(); ++r)
                list << t.g.Cells(0, r);
            return list;
        };
        QTRY_VERIFY(t.g.InplaceEditor() && t.g.InplaceEditor()->hasFocus());
        QCOMPARE(t.g.InplaceEditor()->Row(), t.g.Row());
        QCOMPARE(t.g.InplaceEditor()->Col(), t.g.Col());
        QCOMPARE(column(), names);
        t.Type(QStringLiteral("yy"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(column(), final);
    }

    void normalEnterStays()
    {
        Grid t;
        QTest::keyClick(&t.g, Qt::Key_Return);
        QCOMPARE(t.g.Row(), 1);
        QCOMPARE(t.g.Col(), 0);
    }

    void pickListCompletion()
    {
        Grid t;
        t.g.SetCurrentCell(1, 1);
        t.Type(QStringLiteral("INTE"));
        TkvInplaceEditor *e = t.g.InplaceEditor();
        QVERIFY(e);
        QCOMPARE(e->text(), QStringLiteral("integer")); // first entry with that beginning
        QCOMPARE(e->selectedText(), QStringLiteral("ger"));
        QCOMPARE(e->cursorPosition(), 4);
        t.Type(QStringLiteral("rv"));
        QCOMPARE(e->text(), QStringLiteral("interval"));
        QCOMPARE(e->selectedText(), QStringLiteral("al"));
        t.Type(QStringLiteral("z")); // no entry: stays as typed
        QCOMPARE(e->text(), QStringLiteral("intervz"));
    }

    // A typed name that is itself an entry stays as typed, whatever longer entries begin with it,
    // by Enter as by Escape in the Access mode.
    void pickListKeepsAnEntryTypedWhole_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::newRow("int4 Enter") << "int4" << int(Qt::Key_Return);
        QTest::newRow("INT8 Escape") << "INT8" << int(Qt::Key_Escape);
    }
    void pickListKeepsAnEntryTypedWhole()
    {
        QFETCH(QString, typed);
        QFETCH(int, key);
        Grid t;
        t.g.OnGetPickListitems = [](int, int, QStringList &items) {
            items << QStringLiteral("int4multirange") << QStringLiteral("int8multirange") << QStringLiteral("int4")
                  << QStringLiteral("int4range") << QStringLiteral("int8");
        };
        t.g.SetGridMode(geAccess);
        t.g.SetCurrentCell(1, 1);
        QTRY_VERIFY(t.g.InplaceEditor() && t.g.InplaceEditor()->hasFocus());
        t.Type(typed);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QCOMPARE(t.g.Cells(1, 1), typed.toLower());
    }

    // The list drops down by Down (outside the Access mode), F4 or Alt+Down; Enter takes the
    // entry marked in it, and so does the key that dropped it (F4 or Alt+Down), which closes it
    // again. The keys go to the window as the user types them.
    void pickListDropDown_data()
    {
        QTest::addColumn<int>("openKey");
        QTest::addColumn<int>("openModifiers");
        QTest::addColumn<int>("closeKey");
        QTest::addColumn<int>("closeModifiers");
        QTest::newRow("Down, Enter") << int(Qt::Key_Down) << int(Qt::NoModifier) << int(Qt::Key_Return)
                                     << int(Qt::NoModifier);
        QTest::newRow("F4, F4") << int(Qt::Key_F4) << int(Qt::NoModifier) << int(Qt::Key_F4) << int(Qt::NoModifier);
        QTest::newRow("Alt+Down, Alt+Down") << int(Qt::Key_Down) << int(Qt::AltModifier) << int(Qt::Key_Down)
                                            << int(Qt::AltModifier);
    }
    void pickListDropDown()
    {
        QFETCH(int, openKey);
        QFETCH(int, openModifiers);
        QFETCH(int, closeKey);
        QFETCH(int, closeModifiers);
        Grid t;
        int picked = -1;
        t.g.OnSelectListItems = [&](TkvStringGrid *, int, int, int index) { picked = index; };
        t.g.SetCurrentCell(1, 2);
        QTest::keyClick(&t.g, Qt::Key_F2);
        TkvInplaceEditor *e = t.g.InplaceEditor();
        QVERIFY(e);
        QTRY_VERIFY(e->hasFocus());
        QWindow *window = t.g.window()->windowHandle();
        QTest::keyClick(window, Qt::Key(openKey), Qt::KeyboardModifiers(openModifiers)); // opens the list
        QTRY_VERIFY(e->ListVisible());
        QTest::keyClick(window, Qt::Key_Down);
        QTest::keyClick(window, Qt::Key(closeKey), Qt::KeyboardModifiers(closeModifiers));
        QTRY_VERIFY(!e->ListVisible());
        QVERIFY(!QApplication::activePopupWidget());
        QCOMPARE(picked, 1);
        QCOMPARE(e->text(), QStringLiteral("interval"));
        QVERIFY(e->hasFocus());
    }

    // A dropped list closes on a press outside it, as a combo box's list does, wherever the press
    // is (another cell, the header, the editor's own arrow), and the cell keeps its text.
    void pickListClosesOnAClickOutside_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("another cell") << "cell";
        QTest::newRow("header") << "header";
        QTest::newRow("arrow") << "arrow";
    }
    void pickListClosesOnAClickOutside()
    {
        QFETCH(QString, where);
        Grid t;
        t.g.SetCells(1, 2, QStringLiteral("text"));
        t.g.SetCurrentCell(1, 2);
        QTest::keyClick(&t.g, Qt::Key_F2);
        // A click on another cell may close the editor as well.
        QPointer<TkvInplaceEditor> e = t.g.InplaceEditor();
        QVERIFY(e);
        QTest::keyClick(e, Qt::Key_Down); // opens the list
        QVERIFY(e->ListVisible());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up); // a row marked, not taken
        // Clicked through the window system, as the user clicks: the pop-up sees the press first.
        const auto click = [&t](QWidget *W, const QPoint &Pos) {
            QTest::mouseClick(t.g.window()->windowHandle(), Qt::LeftButton, {}, W->mapTo(t.g.window(), Pos));
        };
        if (where == QLatin1String("cell")) {
            click(t.g.viewport(), t.g.visualRect(t.g.model()->index(2, 0)).center());
        } else if (where == QLatin1String("header")) {
            QHeaderView *h = t.g.horizontalHeader();
            click(h->viewport(), QPoint(h->sectionViewportPosition(0) + 5, h->height() / 2));
        } else {
            auto *arrow = e->findChild<QToolButton *>();
            QVERIFY(arrow && arrow->isVisible());
            click(arrow, arrow->rect().center());
        }
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QVERIFY(!e || !e->ListVisible());
        QCOMPARE(e ? e->text() : t.g.Cells(1, 2), QStringLiteral("text"));
        QCOMPARE(t.g.Cells(1, 2), QStringLiteral("text"));
    }

    void checkCellsToggle()
    {
        Grid t;
        t.g.SetCurrentCell(2, 1);
        QTest::keyClick(&t.g, Qt::Key_X);
        QVERIFY(t.g.GetChecked(2, 1));
        QCOMPARE(t.g.Cells(2, 1), QStringLiteral("1"));
        QTest::keyClick(&t.g, Qt::Key_Space);
        QVERIFY(!t.g.GetChecked(2, 1));
        QCOMPARE(t.after, (QStringList{"2,1=1", "2,1="})); // through the edit-text path
        // A mouse press in a check cell toggles it.
        const QRect r = t.g.visualRect(t.g.model()->index(1, 2));
        QTest::mouseClick(t.g.viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(t.g.Row(), 2);
        QVERIFY(t.g.GetChecked(2, 2));
        // A view-only check column never toggles; "2" is drawn grayed but reads unchecked.
        t.g.SetEditStyles(2, geViewCheckBox);
        t.g.SetCells(2, 3, QStringLiteral("2"));
        t.g.SetCurrentCell(2, 3);
        QTest::keyClick(&t.g, Qt::Key_X);
        QCOMPARE(t.g.Cells(2, 3), QStringLiteral("2"));
        QVERIFY(!t.g.GetChecked(2, 3));
        // Other columns ignore SetChecked.
        t.g.SetChecked(0, 3, true);
        QCOMPARE(t.g.Cells(0, 3), QString());
    }

    void snapshotAndChanges()
    {
        Grid t;
        t.g.SetCells(0, 1, QStringLiteral("id"));
        t.g.SetCells(1, 1, QStringLiteral("integer"));
        t.g.SetCells(0, 2, QStringLiteral("name"));
        t.g.Save();
        QCOMPARE(t.g.SaveRowCount(), 4);
        QVERIFY(!t.g.IsChanged());
        // The user renames the second column.
        t.g.SetCurrentCell(0, 2);
        QTest::keyClick(&t.g, Qt::Key_F2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        t.Type(QStringLiteral("title"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(t.g.Cells(0, 2), QStringLiteral("title"));
        QVERIFY(t.g.IsChanged());
        QVERIFY(t.g.GetIsChangedCell(0, 2));
        QVERIFY(!t.g.GetIsChangedCell(1, 2));
        QVERIFY(t.g.GetIsChangedRow(2));
        QVERIFY(!t.g.GetIsChangedRow(1));
        QVERIFY(t.g.GetIsChangedCol(0));
        QVERIFY(!t.g.GetIsChangedCol(1));
        QCOMPARE(t.g.GetSaveCells(0, 2), QStringLiteral("name"));
        QCOMPARE(t.g.GetSaveCols(0), (QStringList{"列名", "id", "name", ""}));
        QCOMPARE(t.g.GetSaveCells(0, 9), QString());
        QVERIFY(t.g.GetIsNull(0, 3));

        // A row added after Save: changed cells only where it has text.
        t.g.SetCells(0, 2, QStringLiteral("name"));
        QVERIFY(!t.g.IsChanged());
        t.g.InsertRow(4);
        QVERIFY(t.g.IsChanged());
        QVERIFY(t.g.GetIsChangedCol(1)); // the row count changed
        QVERIFY(!t.g.GetIsChangedCell(0, 4));
        t.g.SetCells(0, 4, QStringLiteral("x"));
        QVERIFY(t.g.GetIsChangedCell(0, 4));
        // Insert one row and delete another: changed only when some text differs.
        t.g.DeleteRow(4);
        t.g.Save();
        t.g.InsertRow(1);
        t.g.DeleteRow(4); // the empty last row
        QVERIFY(t.g.IsChanged()); // "id" moved down a row
        t.g.DeleteRow(1);
        t.g.InsertRow(4);
        QVERIFY(!t.g.IsChanged());
        // Save on a smaller grid drops the extra saved rows.
        t.g.SetRowCount(2);
        t.g.Save();
        QCOMPARE(t.g.SaveRowCount(), 2);
        QCOMPARE(t.g.GetSaveRows(3), QStringList());
    }

    void rowsAndColumns()
    {
        Grid t;
        t.g.SetCells(0, 1, QStringLiteral("a"));
        t.g.SetObjects(0, 1, 7);
        t.g.SetCells(0, 2, QStringLiteral("b"));
        t.g.MoveRow(1, 3);
        QCOMPARE(t.g.Cells(0, 3), QStringLiteral("a"));
        QCOMPARE(t.g.Objects(0, 3).toInt(), 7); // objects move with their cells
        QCOMPARE(t.g.Cells(0, 1), QStringLiteral("b"));
        t.g.InsertCol(0);
        QCOMPARE(t.g.ColCount(), 4);
        QCOMPARE(t.g.GetEditStyles(0), geSimple);
        QCOMPARE(t.g.GetEditStyles(3), geCheckBox); // the style stays with its column
        QCOMPARE(t.g.Col(), 0);
        QCOMPARE(t.g.Cells(1, 1), QStringLiteral("b"));
        t.g.Clear();
        QCOMPARE(t.g.RowCount(), 2);
        QCOMPARE(t.g.Cells(1, 1), QString());
        QCOMPARE(t.g.Cells(1, 0), QStringLiteral("列名")); // the header stays
        QCOMPARE(t.g.Row(), 1);
        QCOMPARE(t.g.Col(), 0);
    }

    void copyCurrentCell()
    {
        Grid t;
        t.g.SetCells(0, 2, QStringLiteral("コピー"));
        t.g.SetCurrentCell(0, 2);
        t.g.WMCopy();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("コピー"));
    }

    void selectCellOnEntering()
    {
        Grid t;
        QList<QPoint> selected;
        t.g.OnSelectCell = [&](TkvStringGrid *, int c, int r, bool &) { selected << QPoint(c, r); };
        t.g.clearFocus();
        QVERIFY(!t.g.hasFocus());
        t.g.setFocus();
        QVERIFY(t.g.hasFocus());
        QVERIFY(selected.contains(QPoint(0, 1)));
    }
};

KV_TEST_MAIN(TestKvGrid)
#include "test_kvgrid.moc"
