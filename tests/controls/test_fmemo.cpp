// The comment editor: OK returns the edited text, a read-only call cannot be confirmed, the keys
// leave the editor for the window, and the window's place and size come back at the next opening.
#include "fmemo.h"
#include "kvforms.h"
#include "kvsub_globals.h"
#include "kvtest.h"

#include <QApplication>
#include "kvmemo.h"
#include <QPushButton>
#include <QTimer>
#include <functional>

namespace {
// Runs Action on the comment editor once it is showing modally.
void WhenShown(std::function<void(TfrmMemo *)> Action)
{
    // Queued before ShowWindow blocks and run by the modal window's own event loop. While another
    // window or none is active, it queues itself again.
    QTimer::singleShot(0, [Action] {
        auto *form = qobject_cast<TfrmMemo *>(QApplication::activeModalWidget());
        if (!form) {
            WhenShown(Action);
            return;
        }
        Action(form);
    });
}
} // namespace

// The string passed to ShowWindow is both input and output, so the tests check it next to the
// returned result. Each Action is queued first, because the call does not return while the window
// is open.
class TestFMemo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { KvSubInitialize(); }
    void cleanupTestCase() { KvSubFinalize(); }

    void okReturnsEditedText()
    {
        QString comment = QStringLiteral("一行目");
        bool caretAtEnd = false;
        WhenShown([&](TfrmMemo *f) {
            QCOMPARE(f->windowTitle(), QStringLiteral("文字列の編集"));
            int line = 0, index = 0;
            f->txtComment->getCursorPosition(&line, &index);
            // Both halves are needed: the last line alone would also accept a caret at its start.
            caretAtEnd = line == f->txtComment->lines() - 1 && index == int(f->txtComment->text(line).size());
            QTest::keyClick(f->txtComment, Qt::Key_Return);
            QTest::keyClicks(f->txtComment, QStringLiteral("line2"));
            QTest::mouseClick(f->btnOk, Qt::LeftButton);
        });
        QCOMPARE(TfrmMemo::ShowWindow(comment, false), mrOk);
        QVERIFY(caretAtEnd);
        // The break typed with Enter comes back as CR LF, not as a single line feed.
        QCOMPARE(comment, QStringLiteral("一行目\r\nline2"));
    }

    void cancelKeepsText()
    {
        QString comment = QStringLiteral("keep");
        WhenShown([](TfrmMemo *f) {
            QTest::keyClicks(f->txtComment, QStringLiteral("x"));
            // Sent to the window itself; keysLeaveTheEditor sends Escape to the editor, which
            // could have kept it.
            QTest::keyClick(f, Qt::Key_Escape);
        });
        QCOMPARE(TfrmMemo::ShowWindow(comment, false), mrCancel);
        QCOMPARE(comment, QStringLiteral("keep"));
    }

    // The keys that leave the window from its editor, where Tab and Enter type: Escape cancels,
    // Ctrl+Enter confirms, Ctrl+Tab takes the focus on to OK, which Space presses.
    void keysLeaveTheEditor_data()
    {
        // The keys text names the row and also picks the branch in the test, so a new row needs a
        // branch of its own there.
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("result");
        QTest::newRow("Escape") << QStringLiteral("Escape") << int(mrCancel);
        QTest::newRow("Ctrl+Enter") << QStringLiteral("Ctrl+Enter") << int(mrOk);
        QTest::newRow("Ctrl+Tab, Space") << QStringLiteral("Ctrl+Tab, Space") << int(mrOk);
    }

    void keysLeaveTheEditor()
    {
        QFETCH(QString, keys);
        QFETCH(int, result);
        // Two lines with CR LF, so confirming also shows that an existing break survives the
        // editor. The x goes to the end and gives "line1\r\nline2x".
        const QString before = QStringLiteral("line1\r\nline2");
        QString comment = before;
        bool closedByKeys = false;
        QWidget *focusAfterTab = nullptr;
        QPushButton *ok = nullptr;
        WhenShown([&](TfrmMemo *f) {
            ok = f->btnOk;
            f->txtComment->setFocus();
            // A change is typed first; without it, keeping and dropping the text would look the
            // same.
            QTest::keyClicks(f->txtComment, QStringLiteral("x"));
            if (keys == QLatin1String("Escape")) {
                QTest::keyClick(f->txtComment, Qt::Key_Escape);
            } else if (keys == QLatin1String("Ctrl+Enter")) {
                QTest::keyClick(f->txtComment, Qt::Key_Return, Qt::ControlModifier);
            } else {
                QTest::keyClick(f->txtComment, Qt::Key_Tab, Qt::ControlModifier);
                // Noted before Space is sent, because Space closes the window and with it the
                // focus. The pointers are only compared afterwards, not followed.
                focusAfterTab = f->focusWidget();
                if (focusAfterTab == f->btnOk)
                    QTest::keyClick(f->btnOk, Qt::Key_Space);
            }
            // Recorded before the fallback below closes the window. Without that fallback, a key
            // that does nothing would leave ShowWindow waiting forever.
            closedByKeys = !f->isVisible();
            if (f->isVisible())
                f->done(mrCancel);
        });
        const int shown = TfrmMemo::ShowWindow(comment, false);
        // Checked first, because the fallback also returns mrCancel and would pass for a working
        // Escape.
        QVERIFY(closedByKeys);
        if (keys.startsWith(QLatin1String("Ctrl+Tab")))
            QCOMPARE(focusAfterTab, static_cast<QWidget *>(ok));
        QCOMPARE(shown, result);
        QCOMPARE(comment, result == mrOk ? before + QStringLiteral("x") : before);
    }

    // With the second argument true the editor still takes typing, but OK is disabled, so Cancel
    // is the way out used here and the typed y is lost.
    void readOnlyCannotConfirm()
    {
        QString comment = QStringLiteral("fixed");
        // Both start as the opposite of what is expected, so an Action that did not run fails the
        // test.
        bool okEnabled = true, editable = false;
        WhenShown([&](TfrmMemo *f) {
            okEnabled = f->btnOk->isEnabled();
            editable = !f->txtComment->isReadOnly();
            QTest::keyClicks(f->txtComment, QStringLiteral("y"));
            QTest::mouseClick(f->btnOk, Qt::LeftButton); // disabled: nothing
            QTest::mouseClick(f->btnCancel, Qt::LeftButton);
        });
        QCOMPARE(TfrmMemo::ShowWindow(comment, true), mrCancel);
        QVERIFY(!okEnabled);
        QVERIFY(editable);
        QCOMPARE(comment, QStringLiteral("fixed"));
    }

    // Both openings happen in one run, so this covers writing at close and reading at opening,
    // without closing the settings in between.
    void layoutComesBack()
    {
        QString comment;
        WhenShown([](TfrmMemo *f) {
            f->resize(611, 377);
            f->move(40, 50);
            f->done(mrCancel);
        });
        TfrmMemo::ShowWindow(comment, false);
        QSize size;
        QPoint pos;
        // Position and size are taken while the second window is up, before it closes and writes
        // its own layout.
        WhenShown([&](TfrmMemo *f) {
            size = f->size();
            pos = f->pos();
            f->done(mrCancel);
        });
        TfrmMemo::ShowWindow(comment, false);
        QCOMPARE(size, QSize(611, 377));
        QCOMPARE(pos, QPoint(40, 50));
    }
};

KV_TEST_MAIN(TestFMemo)
#include "test_fmemo.moc"
