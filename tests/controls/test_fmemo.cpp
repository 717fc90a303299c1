// The comment editor: OK returns the edited text, a read-only call cannot be confirmed, and the
// window's place and size come back at the next opening.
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
            caretAtEnd = line == f->txtComment->lines() - 1 && index == int(f->txtComment->text(line).size());
            QTest::keyClick(f->txtComment, Qt::Key_Return);
            QTest::keyClicks(f->txtComment, QStringLiteral("line2"));
            QTest::mouseClick(f->btnOk, Qt::LeftButton);
        });
        QCOMPARE(TfrmMemo::ShowWindow(comment, false), mrOk);
        QVERIFY(caretAtEnd);
        QCOMPARE(comment, QStringLiteral("一行目\r\nline2"));
    }

    void cancelKeepsText()
    {
        QString comment = QStringLiteral("keep");
        WhenShown([](TfrmMemo *f) {
            QTest::keyClicks(f->txtComment, QStringLiteral("x"));
            QTest::keyClick(f, Qt::Key_Escape);
        });
        QCOMPARE(TfrmMemo::ShowWindow(comment, false), mrCancel);
        QCOMPARE(comment, QStringLiteral("keep"));
    }

    void readOnlyCannotConfirm()
    {
        QString comment = QStringLiteral("fixed");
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
