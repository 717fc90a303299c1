// Messages, questions and input: the text clean-up, the flags and results, the test seam, and
// the real dialogs driven through their buttons and check boxes.
#include "kvsub_msg.h"
#include "kvtest.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// Runs f on the next modal dialog once it is shown.
void OnModal(std::function<void(QWidget *)> f)
{
    // The timer has no parent and frees itself once a dialog has been found. OnModal must be
    // called before the function that opens the dialog, because that function blocks and the timer
    // then fires from the dialog's own event loop.
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, f] {
        // Until a modal widget exists a tick does nothing, and the next one looks again 20 ms
        // later.
        if (QWidget *w = QApplication::activeModalWidget()) {
            // Stopped before f runs, since f may process events and a further tick would call it a
            // second time. The timer is deleted later because its own signal is still being
            // delivered.
            timer->stop();
            timer->deleteLater();
            f(w);
            // A failed check inside f must not leave the dialog waiting for an answer.
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
                d->done(8);
        }
    });
    timer->start();
}

} // namespace

// Tests the message functions in two ways. A TkvDialogHookScope answers in place of the dialog for
// as long as it lives, and its function sees the request and may change it. OnModal lets the real
// dialog open and works it through its named child widgets. Both kinds of callback capture local
// variables by reference, which holds because the call under test returns before those variables
// end.
class TestKvSubMsg : public QObject {
    Q_OBJECT

private slots:
    // ShowMsg and AskWithOptions are given no caption, so the tests expect this display name as
    // the window title.
    void initTestCase() { QApplication::setApplicationDisplayName(QStringLiteral("Kelvane for Postgres")); }

    void cleanMessage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // The prefix goes together with the blank after it, which leaves ": ". A text that is
        // exactly ": " is replaced by the fixed error text.
        QTest::newRow("prefix then colon") << "[AnyDAC][Phys][PG][libpq] : " << "ERROR: SQL構文エラー";
        QTest::newRow("colon only") << ": " << "ERROR: SQL構文エラー";
        // A colon without its blank, or with one in front as in the next row, is not that exact
        // text and stays.
        QTest::newRow("colon alone") << ":" << ":";
        QTest::newRow("blank colon") << " : " << " : ";
        // Both prefixes go, each with its following blank: "a " and "b" join to "a b" with a
        // single blank between them.
        QTest::newRow("prefix twice") << "[AnyDAC][Phys][PG][libpq] a [AnyDAC][Phys][PG][libpq] b" << "a b";
        // The prefix is matched by exact case, so this text is left whole.
        QTest::newRow("prefix other case") << "[anydac][Phys][PG][libpq] x" << "[anydac][Phys][PG][libpq] x";
        QTest::newRow("plain") << "オブジェクトを削除しますか？" << "オブジェクトを削除しますか？";
    }

    void cleanMessage()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(KvCleanMessage(text), shown);
        QString seen;
        TkvDialogHookScope hook([&](TkvDialogRequest &r) {
            seen = r.Text;
            return IDOK;
        });
        // ShowMsg has to clean the text by itself, so the request must already hold the cleaned
        // form.
        QCOMPARE(ShowMsg(text, MB_OK), IDOK);
        QCOMPARE(seen, shown);
    }

    void format_data()
    {
        QTest::addColumn<QString>("fmt");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<QString>("text");
        QTest::newRow("s") << "%sを入力して下さい。" << QVariantList{QStringLiteral("定義タイプ")} << "定義タイプを入力して下さい。";
        QTest::newRow("d s") << "%d件 %s" << QVariantList{12, QStringLiteral("x")} << "12件 x";
        // A width pads on the left, so 42 in five places gets three blanks. A minus sign pads on
        // the right, so "ab" in four places gets two.
        QTest::newRow("width") << "[%5d][%-4s]" << QVariantList{42, QStringLiteral("ab")} << "[   42][ab  ]";
        QTest::newRow("percent") << "100%%" << QVariantList{} << "100%";
        QTest::newRow("float") << "%.2f" << QVariantList{2.5} << "2.50";
        // The number before the colon picks the argument, counted from 0, so the second one is
        // printed first.
        QTest::newRow("index") << "%1:s %0:s" << QVariantList{QStringLiteral("a"), QStringLiteral("b")} << "b a";
        // Hexadecimal digits come out in upper case, unlike %x in C.
        QTest::newRow("hex") << "%x" << QVariantList{255} << "FF";
    }

    void format()
    {
        QFETCH(QString, fmt);
        QFETCH(QVariantList, args);
        QFETCH(QString, text);
        QCOMPARE(KvFormat(fmt, args), text);
        QString seen;
        TkvDialogHookScope hook([&](TkvDialogRequest &r) {
            seen = r.Text;
            return IDOK;
        });
        // The arguments are put in before the request is made, so the hook sees the finished text
        // and not the pattern.
        ShowMsgFmt(fmt, args, MB_OK);
        QCOMPARE(seen, text);
    }

    void hookSeesTheDialog()
    {
        TkvDialogRequest seen;
        TkvDialogHookScope hook([&](TkvDialogRequest &r) {
            seen = r;
            return IDNO;
        });
        QCOMPARE(ShowMsg(QStringLiteral("全ての変更を取り消しますか？"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2), IDNO);
        QCOMPARE(seen.Kind, dkMessage);
        QCOMPARE(seen.Caption, QStringLiteral("Kelvane for Postgres"));
        // MB_YESNO is 4, MB_ICONQUESTION is 32 and MB_DEFBUTTON2 is 256, together 292. The flags
        // reach the request unchanged.
        QCOMPARE(seen.Flags, 292u);
        QVERIFY(seen.Options.isEmpty());
    }

    void hookAnswersCheckBoxes()
    {
        bool cascade = false, other = true;
        TkvDialogRequest seen;
        TkvDialogHookScope hook([&](TkvDialogRequest &r) {
            // Copied before the answers are set, so seen keeps the states the boxes started with.
            seen = r;
            r.Checked[0] = true;
            r.Checked[1] = false;
            return IDYES;
        });
        // Each option pairs a label with a pointer to its bool. The bool gives the first state and
        // receives the answer, and the order of the list is the order of Options and Checked.
        const int result = AskWithOptions(QStringLiteral("オブジェクトを削除しますか？"), MB_YESNO | MB_ICONQUESTION,
                                          {{QStringLiteral("CASCADE オプション"), &cascade},
                                           {QStringLiteral("削除時のエラーを無視する"), &other}});
        QCOMPARE(result, IDYES);
        QCOMPARE(seen.Kind, dkQuestion);
        QCOMPARE(seen.Options, (QStringList{QStringLiteral("CASCADE オプション"), QStringLiteral("削除時のエラーを無視する")}));
        QCOMPARE(seen.Checked, (QList<bool>{false, true})); // the first states
        QCOMPARE(cascade, true);
        QCOMPARE(other, false);
    }

    void hookAnswersInput()
    {
        QString value = QStringLiteral("old");
        bool box = false;
        {
            TkvDialogHookScope hook([&](TkvDialogRequest &r) {
                // The inner function returns nothing because a failing QCOMPARE executes a plain
                // return, which would not compile in a hook that returns an int.
                [&] { QCOMPARE(r.Kind, dkInput); QCOMPARE(r.Caption, QStringLiteral("名前の変更")); QCOMPARE(r.Value, QStringLiteral("old")); }();
                r.Value = QStringLiteral("new name");
                r.Checked[0] = true;
                return IDCANCEL;
            });
            QVERIFY(!InputBoxEx(QStringLiteral("名前の変更"), QStringLiteral("新しい名前"), value, {{QStringLiteral("box"), &box}}));
        }
        // Cancelled: nothing changed, even though the box was ticked.
        QCOMPARE(value, QStringLiteral("old"));
        QCOMPARE(box, false);
        {
            // The same answers as before, this time ended with IDOK, so only the result decides
            // whether value and box are written. The block above has already removed the first
            // hook.
            TkvDialogHookScope hook([&](TkvDialogRequest &r) {
                r.Value = QStringLiteral("new name");
                r.Checked[0] = true;
                return IDOK;
            });
            QVERIFY(InputBoxEx(QStringLiteral("名前の変更"), QStringLiteral("新しい名前"), value, {{QStringLiteral("box"), &box}}));
        }
        QCOMPARE(value, QStringLiteral("new name"));
        QCOMPARE(box, true);
    }

    void realQuestionReturnsCheckBoxValues()
    {
        bool cascade = false, keep = true;
        QString defaultButton, iconName;
        OnModal([&](QWidget *dlg) {
            QCOMPARE(dlg->windowTitle(), QStringLiteral("Kelvane for Postgres"));
            // Buttons are named after the result they give: Button7 is IDNO and Button6 is IDYES.
            auto *def = dlg->findChild<QPushButton *>(QStringLiteral("Button7"));
            QVERIFY(def && def->isDefault()); // MB_DEFBUTTON2: "No" is the default
            QVERIFY(dlg->findChild<QLabel *>(QStringLiteral("Icon")));
            auto *c0 = dlg->findChild<QCheckBox *>(QStringLiteral("Check0"));
            auto *c1 = dlg->findChild<QCheckBox *>(QStringLiteral("Check1"));
            QVERIFY(c0 && c1);
            QCOMPARE(c0->text(), QStringLiteral("CASCADE オプション"));
            QCOMPARE(c0->isChecked(), false);
            QCOMPARE(c1->isChecked(), true);
            // A click flips the box, so the first goes from off to on and the second from on to
            // off.
            c0->click();
            c1->click();
            dlg->findChild<QPushButton *>(QStringLiteral("Button6"))->click();
        });
        const int result = AskWithOptions(QStringLiteral("オブジェクトを削除しますか？"), 292,
                                          {{QStringLiteral("CASCADE オプション"), &cascade},
                                           {QStringLiteral("保持"), &keep}});
        QCOMPARE(result, IDYES);
        QCOMPARE(cascade, true);
        QCOMPARE(keep, false);
    }

    void realMessageButtons_data()
    {
        QTest::addColumn<uint>("flags");
        QTest::addColumn<QList<int>>("buttons");
        QTest::addColumn<int>("escape"); // result of Escape, 0 when Escape does nothing
        // With OK as the only button, Escape counts as OK. Otherwise it works only where there is
        // a Cancel button.
        QTest::newRow("ok") << uint(MB_OK) << QList<int>{IDOK} << IDOK;
        QTest::newRow("okcancel") << uint(MB_OKCANCEL) << QList<int>{IDOK, IDCANCEL} << IDCANCEL;
        QTest::newRow("abortretryignore") << uint(MB_ABORTRETRYIGNORE) << QList<int>{IDABORT, IDRETRY, IDIGNORE} << 0;
        QTest::newRow("yesnocancel") << uint(MB_YESNOCANCEL) << QList<int>{IDYES, IDNO, IDCANCEL} << IDCANCEL;
        QTest::newRow("yesno") << uint(MB_YESNO) << QList<int>{IDYES, IDNO} << 0;
        QTest::newRow("retrycancel") << uint(MB_RETRYCANCEL) << QList<int>{IDRETRY, IDCANCEL} << IDCANCEL;
    }

    void realMessageButtons()
    {
        QFETCH(uint, flags);
        QFETCH(QList<int>, buttons);
        QFETCH(int, escape);
        OnModal([&](QWidget *dlg) {
            const auto found = dlg->findChildren<QPushButton *>();
            // The count rules out extra buttons, and the loop after it rules out wrong ones.
            QCOMPARE(found.size(), buttons.size());
            for (int id : buttons)
                QVERIFY(dlg->findChild<QPushButton *>(QStringLiteral("Button%1").arg(id)));
            QVERIFY(!dlg->findChild<QLabel *>(QStringLiteral("Icon"))); // ShowMsg without icon bits
            QTest::keyClick(dlg, Qt::Key_Escape);
            if (escape == 0) {
                QVERIFY(dlg->isVisible()); // Escape does nothing here: press the last button
                dlg->findChild<QPushButton *>(QStringLiteral("Button%1").arg(buttons.last()))->click();
            }
        });
        const int result = ShowMsg(QStringLiteral("text"), flags);
        // For MB_YESNO the escape value is 0, so the last button was pressed and IDNO is expected.
        QCOMPARE(result, escape ? escape : buttons.last());
    }

    // The underlined letter of a button answers without Alt, as in a Windows message box; a
    // letter no button underlines does nothing.
    void letterAnswersTheMessage_data()
    {
        QTest::addColumn<uint>("flags");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expected"); // 0: the letter does nothing
        QTest::newRow("yes") << uint(MB_YESNO) << int(Qt::Key_Y) << IDYES;
        QTest::newRow("no") << uint(MB_YESNO) << int(Qt::Key_N) << IDNO;
        QTest::newRow("no of three") << uint(MB_YESNOCANCEL) << int(Qt::Key_N) << IDNO;
        QTest::newRow("retry") << uint(MB_ABORTRETRYIGNORE) << int(Qt::Key_R) << IDRETRY;
        QTest::newRow("ignore") << uint(MB_ABORTRETRYIGNORE) << int(Qt::Key_I) << IDIGNORE;
        QTest::newRow("abort") << uint(MB_ABORTRETRYIGNORE) << int(Qt::Key_A) << IDABORT;
        QTest::newRow("no such letter") << uint(MB_YESNO) << int(Qt::Key_X) << 0;
        QTest::newRow("ok has none") << uint(MB_OKCANCEL) << int(Qt::Key_O) << 0;
    }

    void letterAnswersTheMessage()
    {
        QFETCH(uint, flags);
        QFETCH(int, key);
        QFETCH(int, expected);
        bool stillOpen = false;
        OnModal([&](QWidget *dlg) {
            // A typed key goes to the widget with the focus, so the letter is sent there and has
            // to work from it as well. The dialog itself is used when nothing has the focus.
            QWidget *focused = QApplication::focusWidget();
            QTest::keyClick(focused ? focused : dlg, Qt::Key(key));
            stillOpen = dlg->isVisible();
            // The dialog has to be ended or ShowMsg would not return. The result -1 belongs to no
            // button and is not checked afterwards.
            if (stillOpen) // press No / Cancel / the last button to end it
                static_cast<QDialog *>(dlg)->done(-1);
        });
        const int result = ShowMsg(QStringLiteral("text"), flags);
        QCOMPARE(stillOpen, expected == 0);
        if (expected)
            QCOMPARE(result, expected);
    }

    void realInputBox()
    {
        bool box = false;
        QString value = QStringLiteral("12");
        OnModal([&](QWidget *dlg) {
            QCOMPARE(dlg->windowTitle(), QStringLiteral("件数"));
            auto *edit = dlg->findChild<QLineEdit *>(QStringLiteral("Edit"));
            QVERIFY(edit);
            QCOMPARE(edit->maxLength(), 9);
            QCOMPARE(edit->selectedText(), QStringLiteral("12"));
            edit->clear();
            // The letter, the first point and the minus sign are refused and the second point is
            // taken. The limit of nine characters is reached at the 8, so 9012 is dropped and
            // 123.45678 remains.
            QTest::keyClicks(edit, QStringLiteral("1a2.3.4-56789012"));
            QCOMPARE(edit->text(), QStringLiteral("123.45678"));
            dlg->findChild<QCheckBox *>(QStringLiteral("Check0"))->click();
            dlg->findChild<QPushButton *>(QStringLiteral("ButtonOK"))->click();
        });
        QVERIFY(InputBoxEx(QStringLiteral("件数"), QStringLiteral("件数を入力して下さい。"), value,
                           {{QStringLiteral("全件"), &box}}, true));
        QCOMPARE(value, QStringLiteral("123.45678"));
        QCOMPARE(box, true);

        OnModal([&](QWidget *dlg) {
            auto *edit = dlg->findChild<QLineEdit *>(QStringLiteral("Edit"));
            // The limit of nine belongs to number input. With the last argument false the field
            // takes 255 characters.
            QCOMPARE(edit->maxLength(), 255);
            edit->setText(QStringLiteral("changed"));
            // The box starts ticked from the first dialog. This click clears it, and Cancel must
            // leave the caller's true in place.
            dlg->findChild<QCheckBox *>(QStringLiteral("Check0"))->click();
            dlg->findChild<QPushButton *>(QStringLiteral("ButtonCancel"))->click();
        });
        QVERIFY(!InputBoxEx(QStringLiteral("名前"), QStringLiteral("名前"), value, {{QStringLiteral("x"), &box}}, false));
        QCOMPARE(value, QStringLiteral("123.45678"));
        QCOMPARE(box, true);
    }

    void aveCharSize()
    {
        const QSize s = GetAveCharSize(QApplication::font());
        // The exact size depends on the font of the machine, so only its proportions are checked.
        QVERIFY(s.width() > 0 && s.height() >= s.width());
    }
};

KV_TEST_MAIN(TestKvSubMsg)
#include "test_kvsub_msg.moc"
