// Window messages, the Escape poll of long loops, and the wait cursor.
#include "kvevents.h"
#include "kvtest.h"
#include "kvwait.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

class Receiver : public QWidget {
public:
    QList<int> messages;
    QList<QPoint> positions;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() >= QEvent::User + KV_WM_DBCHANGE && e->type() <= QEvent::User + KV_WM_CODEASSIST) {
            auto *m = static_cast<TkvMessageEvent *>(e);
            messages << m->Message();
            positions << m->CaretPos();
            return true;
        }
        return QWidget::event(e);
    }
};

} // namespace

class TestKvWait : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void messagesSentAndPosted();
    void escapeStopsLoopAndOtherInputIsHeldBack();
    void escapeBeforeLoopIsNotCarriedOver();
    void charactersTypedDuringLoopFollowInOrder();
    void dialogOpenedInsideLoopTakesItsInput_data();
    void dialogOpenedInsideLoopTakesItsInput();
    void waitCursorRestoredOnException();
};

void TestKvWait::messagesSentAndPosted()
{
    Receiver r;
    QVERIFY(KvSendMessage(&r, KV_WM_DBCHANGE));
    KvPostMessage(&r, KV_WM_CODEASSIST, 120, 34);
    QCOMPARE(r.messages, QList<int>{KV_WM_DBCHANGE}); // the posted one waits for the loop
    QCoreApplication::processEvents();
    QCOMPARE(r.messages, (QList<int>{KV_WM_DBCHANGE, KV_WM_CODEASSIST}));
    QCOMPARE(r.positions.last(), QPoint(120, 34));
    QCOMPARE(int(KvEventType(KV_WM_RELOAD)), QEvent::User + 0x8002);
}

void TestKvWait::escapeStopsLoopAndOtherInputIsHeldBack()
{
    QLineEdit edit;
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    edit.setFocus();
    KvEscapePoll::Begin();
    int done = 0;
    for (; done < 1000; ++done) {
        if (done == 3) {
            // The user types a letter, then presses Escape, while the loop runs.
            QCoreApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
            QCoreApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        }
        if (IsEscapePressed())
            break;
    }
    KvEscapePoll::End();
    QCOMPARE(done, 3);
    QCOMPARE(edit.text(), QString()); // the letter did not reach the window mid-operation
    // After the loop, input flows again.
    QTest::keyClick(&edit, Qt::Key_B);
    QCOMPARE(edit.text(), QStringLiteral("b"));
}

// Characters typed while a loop runs reach their window in order once it has ended; a command
// key typed meanwhile does not.
void TestKvWait::charactersTypedDuringLoopFollowInOrder()
{
    QLineEdit edit;
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    edit.setFocus();
    KvEscapePoll::Begin();
    for (int done = 0; done < 4; ++done) {
        if (done == 1) {
            QCoreApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
            QCoreApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_B, Qt::ShiftModifier, QStringLiteral("B")));
            QCoreApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, QStringLiteral("\x1a")));
        }
        if (done == 2)
            QCoreApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_Period, Qt::NoModifier, QStringLiteral(".")));
        QVERIFY(!IsEscapePressed());
    }
    QCOMPARE(edit.text(), QString()); // nothing reached the window mid-operation
    KvEscapePoll::End();
    QCoreApplication::processEvents();
    QCOMPARE(edit.text(), QStringLiteral("aB."));
}

void TestKvWait::escapeBeforeLoopIsNotCarriedOver()
{
    KvEscapePoll::Begin();
    KvEscapePoll::SimulateEscape();
    QVERIFY(IsEscapePressed());
    KvEscapePoll::End();
    KvEscapePoll::Begin();
    QVERIFY(!IsEscapePressed()); // a new loop starts clean
    KvEscapePoll::End();
}

void TestKvWait::dialogOpenedInsideLoopTakesItsInput_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("typed and accepted by Return") << true;
    QTest::newRow("cancelled by Escape") << false;
}

// A dialog that the loop opens gets its keys and clicks; an Escape there answers the dialog and
// does not stop the loop; the input of the window behind stays held back.
void TestKvWait::dialogOpenedInsideLoopTakesItsInput()
{
    QFETCH(bool, accept);
    QLineEdit behind;
    behind.show();
    QVERIFY(QTest::qWaitForWindowExposed(&behind));
    KvEscapePoll::Begin();
    QString typed;
    int result = -1;
    {
        QDialog dlg(&behind);
        dlg.setModal(true);
        auto *edit = new QLineEdit(&dlg);
        auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
        connect(box, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
        connect(box, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
        auto *layout = new QVBoxLayout(&dlg);
        layout->addWidget(edit);
        layout->addWidget(box);
        QTimer::singleShot(50, &dlg, [&] {
            QTest::mouseClick(edit, Qt::LeftButton);
            QTest::keyClicks(edit, QStringLiteral("xyz"));
            QTest::keyClick(&behind, Qt::Key_Q); // the window behind still gets nothing
            QTest::keyClick(edit, accept ? Qt::Key_Return : Qt::Key_Escape);
        });
        QTimer::singleShot(3000, &dlg, [&] { dlg.done(99); }); // input lost: end instead of hanging
        result = dlg.exec();
        typed = edit->text();
    }
    const bool escaped = IsEscapePressed();
    KvEscapePoll::End();
    QCOMPARE(result, accept ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(typed, QStringLiteral("xyz"));
    QVERIFY(!escaped);
    QCOMPARE(behind.text(), QString());
}

void TestKvWait::waitCursorRestoredOnException()
{
    QVERIFY(!QGuiApplication::overrideCursor());
    try {
        TkvWaitCursor outer;
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            TkvWaitCursor inner(Qt::BusyCursor);
            QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
        }
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        throw std::runtime_error("failed");
    } catch (const std::runtime_error &) {
    }
    QVERIFY(!QGuiApplication::overrideCursor());
}

KV_TEST_MAIN(TestKvWait)
#include "test_kvwait.moc"
