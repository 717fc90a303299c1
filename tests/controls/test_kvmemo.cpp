// The SQL editor control without a server: the completion token, the code-assist request on its
// keys, word selection, Jump, the shared keyboard macro, the caret settings and the popup's quoting.
#include "kvtest.h"

#include "kvevents.h"
#include "kvdbgrid.h"
#include "kveditcmd.h"
#include "kvgrid.h"
#include "kvmemo.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvwindowkeys.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Counts the code-assist requests that reach it and keeps the last position.
class TRequestCounter : public QWidget {
public:
    int count = 0;
    QPoint pos;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == KvEventType(KV_WM_CODEASSIST)) {
            ++count;
            pos = static_cast<TkvMessageEvent *>(e)->CaretPos();
            return true;
        }
        return QWidget::event(e);
    }
};

void typeIme(QWidget *w, const QString &text)
{
    QInputMethodEvent e;
    e.setCommitString(text);
    QCoreApplication::sendEvent(w, &e);
}

// A key press that types one character (as a keyboard layout would send it).
void typeChar(QWidget *w, const QString &ch)
{
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, ch);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, ch);
    QCoreApplication::sendEvent(w, &release);
}

} // namespace

class TestKvMemo : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TRequestCounter> w;
    TkvMemo *memo = nullptr;

    // A point a little inside the character at a position of the editor's text.
    QPoint pointAt(long pos) const
    {
        return QPoint(int(memo->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, pos)) + 2,
                      int(memo->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, pos)) + 4);
    }

private slots:
    void initTestCase()
    {
        w = std::make_unique<TRequestCounter>();
        w->resize(600, 400);
        auto *lay = new QVBoxLayout(w.get());
        memo = new TkvMemo(w.get());
        lay->addWidget(memo);
        ReserveWordList.clear();
        AddDefaultReserveWords(ReserveWordList);
        ApplyUserFonts(memo);
        w->show();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
    }
    void init()
    {
        memo->setReadOnly(false);
        memo->setText(QString());
        memo->setFocus();
        w->count = 0;
    }
    void cleanupTestCase() { w.reset(); }

    void token_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("p");
        QTest::addColumn<QString>("token");
        QTest::newRow("name and period") << "SELECT emp." << 11 << "emp.";
        QTest::newRow("two names and periods") << "SELECT public.emp." << 18 << "public.emp.";
        QTest::newRow("partly typed") << "SELECT em" << 9 << "em";
        QTest::newRow("qualified prefix") << "FROM sales.ord" << 14 << "sales.ord";
        QTest::newRow("after blank") << "SELECT " << 7 << "";
        QTest::newRow("after parenthesis") << "count(" << 6 << "";
        QTest::newRow("period at row start") << "." << 1 << ".";
        QTest::newRow("period after blank") << "a ." << 3 << ".";
        // A quoted name keeps its quotes: it may hold blanks, periods and quotes of its own.
        QTest::newRow("quoted name") << "SELECT \"Emp\"." << 13 << "\"Emp\".";
        QTest::newRow("quoted name with a blank") << "SELECT \"Ord X\"." << 15 << "\"Ord X\".";
        QTest::newRow("quoted name with quotes") << "SELECT tw.\"\"\"t\"\"\"." << 18 << "tw.\"\"\"t\"\"\".";
        QTest::newRow("quoted qualifier, plain name") << "SELECT \"\"\"tw\"\"\".t." << 18 << "\"\"\"tw\"\"\".t.";
        QTest::newRow("quoted qualifier, prefix") << "WHERE \"a.b\".\"C d\".x" << 19 << "\"a.b\".\"C d\".x";
        QTest::newRow("unclosed quote") << "SELECT x\"." << 10 << "";
        QTest::newRow("two delimiters") << "x(\"." << 4 << "";
        QTest::newRow("caret at start") << "abc" << 0 << "";
        QTest::newRow("Japanese name") << "SELECT 社員." << 10 << "社員.";
    }
    void token()
    {
        QFETCH(QString, row);
        QFETCH(int, p);
        QFETCH(QString, token);
        QCOMPARE(TkvMemo::CodeAssistTokenOf(row, p), token);
    }

    // The token read from the editor at its caret, also after multi-byte text.
    void tokenAtCaret()
    {
        memo->setText(QStringLiteral("-- 日本語\nSELECT 社員.名"));
        memo->setCursorPosition(1, 11);
        QCOMPARE(memo->GetCodeAssistToken(), QStringLiteral("社員.名"));
    }

    void requestKeys_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("text");
        QTest::newRow("period") << false << int(Qt::Key_Period) << 0 << 1 << "abc.";
        QTest::newRow("period read-only") << true << int(Qt::Key_Period) << 0 << 0 << "abc";
        QTest::newRow("ctrl space") << false << int(Qt::Key_Space) << int(Qt::ControlModifier) << 1 << "abc";
        QTest::newRow("ctrl space read-only") << true << int(Qt::Key_Space) << int(Qt::ControlModifier) << 0 << "abc";
        QTest::newRow("F6") << false << int(Qt::Key_F6) << 0 << 1 << "abc";
        QTest::newRow("F6 read-only") << true << int(Qt::Key_F6) << 0 << 1 << "abc";
        QTest::newRow("other key") << false << int(Qt::Key_X) << 0 << 0 << "abcx";
    }
    void requestKeys()
    {
        QFETCH(bool, readOnly);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, requests);
        QFETCH(QString, text);
        memo->setText(QStringLiteral("abc"));
        memo->setCursorPosition(0, 3);
        memo->setReadOnly(readOnly);
        QTest::keyClick(memo, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(w->count, requests);
        QCOMPARE(memo->text(), text);
        if (requests)
            QCOMPARE(w->pos, memo->CaretPixelPos());
    }

    void requestGoesToOwnerSet()
    {
        TRequestCounter frame;
        memo->SetCodeAssistOwner(&frame);
        QTest::keyClick(memo, Qt::Key_F6);
        memo->SetCodeAssistOwner(nullptr);
        QCOMPARE(frame.count, 1);
        QCOMPARE(w->count, 0);
    }

    void doubleClickSelectsWord_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("selected");
        QTest::newRow("inside name") << 9 << "public";
        QTest::newRow("after period") << 17 << "orders";
        QTest::newRow("blank between words") << 7 << "";
    }
    void doubleClickSelectsWord()
    {
        QFETCH(int, column);
        QFETCH(QString, selected);
        memo->setText(QStringLiteral("SELECT  public.orders x"));
        const long pos = memo->positionFromLineIndex(0, column);
        const QPoint pt(int(memo->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, pos)) + 2,
                        int(memo->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, pos)) + 4);
        QTest::mouseDClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, pt);
        QCOMPARE(memo->selectedText(), selected);
    }

    void jump_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("row");
        QTest::newRow("middle") << 50 << 49;
        QTest::newRow("first") << 1 << 0;
        QTest::newRow("zero") << 0 << 0;
        QTest::newRow("negative") << -7 << 0;
        QTest::newRow("last") << 100 << 99;
        QTest::newRow("past the end") << 500 << 99;
    }
    void jump()
    {
        QFETCH(int, line);
        QFETCH(int, row);
        QStringList lines;
        for (int i = 1; i <= 100; ++i)
            lines << QStringLiteral("line %1").arg(i);
        memo->setText(lines.join(QLatin1Char('\n')));
        memo->Jump(line);
        QCOMPARE(memo->CaretRow(), row);
        QCOMPARE(memo->CaretCol(), 0);
        QVERIFY(row >= memo->firstVisibleLine());
        QVERIFY(row < memo->firstVisibleLine() + memo->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN));
    }

    // Left and Right at the edges of a line by the setting "NextLine" (and the free caret): the
    // caret crosses to the neighbouring line only when the setting allows it.
    void arrowAtLineEdge_data()
    {
        QTest::addColumn<bool>("nextLine");
        QTest::addColumn<bool>("freeCaret");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("line");    // caret before the key
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("anchor");  // anchor on the caret's line, -1: no selection
        QTest::addColumn<int>("toLine");  // caret after the key
        QTest::addColumn<int>("toIndex");
        QTest::addColumn<int>("toVirtual"); // blank columns past the line end
        QTest::addColumn<QString>("selected");
        const int R = Qt::Key_Right, L = Qt::Key_Left, N = Qt::NoModifier, S = Qt::ShiftModifier;
        // Text: "abc" / "de" / "fgh"
        QTest::newRow("on, Right at end") << true << false << R << N << 0 << 3 << -1 << 1 << 0 << 0 << "";
        QTest::newRow("off, Right at end") << false << false << R << N << 0 << 3 << -1 << 0 << 3 << 0 << "";
        QTest::newRow("on, Shift+Right at end") << true << false << R << S << 0 << 3 << -1 << 1 << 0 << 0 << "\n";
        QTest::newRow("off, Shift+Right at end") << false << false << R << S << 0 << 3 << -1 << 0 << 3 << 0 << "";
        QTest::newRow("off, Shift+Right at end keeps selection")
            << false << false << R << S << 0 << 3 << 1 << 0 << 3 << 0 << "bc";
        QTest::newRow("off, Right inside") << false << false << R << N << 1 << 1 << -1 << 1 << 2 << 0 << "";
        QTest::newRow("off, Right collapses selection at end")
            << false << false << R << N << 0 << 3 << 1 << 0 << 3 << 0 << "";
        QTest::newRow("off, Right at end of text") << false << false << R << N << 2 << 3 << -1 << 2 << 3 << 0 << "";
        QTest::newRow("on, Left at start") << true << false << L << N << 1 << 0 << -1 << 0 << 3 << 0 << "";
        QTest::newRow("off, Left at start") << false << false << L << N << 1 << 0 << -1 << 1 << 0 << 0 << "";
        QTest::newRow("on, Shift+Left at start") << true << false << L << S << 1 << 0 << -1 << 0 << 3 << 0 << "\n";
        QTest::newRow("off, Shift+Left at start") << false << false << L << S << 1 << 0 << -1 << 1 << 0 << 0 << "";
        QTest::newRow("off, Left inside") << false << false << L << N << 2 << 2 << -1 << 2 << 1 << 0 << "";
        QTest::newRow("off, free caret, Right at end goes past it")
            << false << true << R << N << 1 << 2 << -1 << 1 << 2 << 1 << "";
        QTest::newRow("on, free caret, Right at end goes past it")
            << true << true << R << N << 1 << 2 << -1 << 1 << 2 << 1 << "";
        QTest::newRow("off, free caret, Left at start") << false << true << L << N << 1 << 0 << -1 << 1 << 0 << 0 << "";
        QTest::newRow("on, free caret, Left at start") << true << true << L << N << 1 << 0 << -1 << 0 << 3 << 0 << "";
    }
    void arrowAtLineEdge()
    {
        QFETCH(bool, nextLine);
        QFETCH(bool, freeCaret);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, line);
        QFETCH(int, index);
        QFETCH(int, anchor);
        QFETCH(int, toLine);
        QFETCH(int, toIndex);
        QFETCH(int, toVirtual);
        QFETCH(QString, selected);
        TkvEditorOption o;
        o.NextLine = nextLine;
        o.FreeCaret = freeCaret;
        memo->ApplyEditorOption(o, ReserveWordList);
        memo->setText(QStringLiteral("abc\nde\nfgh"));
        if (anchor >= 0)
            memo->setSelection(line, anchor, line, index);
        else
            memo->setCursorPosition(line, index);
        QTest::keyClick(memo, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        int l = -1, i = -1;
        memo->getCursorPosition(&l, &i);
        ApplyUserFonts(memo);
        QCOMPARE(l, toLine);
        QCOMPARE(i, toIndex);
        const long main = memo->SendScintilla(QsciScintillaBase::SCI_GETMAINSELECTION);
        QCOMPARE(int(memo->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONNCARETVIRTUALSPACE, main)), toVirtual);
        QCOMPARE(memo->selectedText(), selected);
    }

    // "SelMove": a press inside the selection starts dragging it only when the setting allows
    // it; otherwise it places the caret at the point as a press elsewhere does.
    void pressInsideSelection_data()
    {
        QTest::addColumn<bool>("selMove");
        QTest::addColumn<QString>("afterPress");
        QTest::newRow("drag allowed") << true << "abc";
        QTest::newRow("drag not allowed") << false << "";
    }
    void pressInsideSelection()
    {
        QFETCH(bool, selMove);
        QFETCH(QString, afterPress);
        TkvEditorOption o;
        o.SelMove = selMove;
        memo->ApplyEditorOption(o, ReserveWordList);
        memo->setText(QStringLiteral("SELECT abc FROM t"));
        memo->setSelection(0, 7, 0, 10);
        const long at = memo->positionFromLineIndex(0, 8);
        QTest::mousePress(memo->viewport(), Qt::LeftButton, Qt::NoModifier, pointAt(at));
        const QString held = memo->selectedText();
        QTest::mouseRelease(memo->viewport(), Qt::LeftButton, Qt::NoModifier, pointAt(at));
        ApplyUserFonts(memo);
        // Scintilla keeps the selection while the press may turn into a drag.
        QCOMPARE(held, afterPress);
        // A click without moving places the caret at the point either way.
        QCOMPARE(memo->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), at);
        QVERIFY(!memo->hasSelectedText());
    }

    // With "SelMove" off, pressing inside the selection and moving selects from the press
    // point; the selected text stays where it is.
    void dragWithoutSelMove()
    {
        TkvEditorOption o;
        o.SelMove = false;
        memo->ApplyEditorOption(o, ReserveWordList);
        const QString text = QStringLiteral("SELECT abc FROM t");
        memo->setText(text);
        memo->setSelection(0, 7, 0, 10);
        const long from = memo->positionFromLineIndex(0, 8);
        const long to = memo->positionFromLineIndex(0, 14);
        QTest::mousePress(memo->viewport(), Qt::LeftButton, Qt::NoModifier, pointAt(from));
        for (long p = from + 1; p <= to; ++p) {
            QMouseEvent move(QEvent::MouseMove, pointAt(p), memo->viewport()->mapToGlobal(pointAt(p)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(memo->viewport(), &move);
        }
        QTest::mouseRelease(memo->viewport(), Qt::LeftButton, Qt::NoModifier, pointAt(to));
        ApplyUserFonts(memo);
        QCOMPARE(memo->text(), text);
        QCOMPARE(memo->SendScintilla(QsciScintillaBase::SCI_GETANCHOR), from);
        QCOMPARE(memo->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), to);
        QCOMPARE(memo->selectedText(), QStringLiteral("bc FRO"));
    }

    void multiLineSelectCountsCharacters()
    {
        memo->setText(QStringLiteral("日本語\nabc"));
        memo->MultiLineSelect(2, 6);
        QCOMPARE(memo->selectedText(), QStringLiteral("語\nab"));
        QCOMPARE(memo->SelStart(), 2);
        QCOMPARE(memo->SelLength(), 4);
        memo->LineSelectable()->MultiLineSelect(1, 1);
        QCOMPARE(memo->selectedText(), QStringLiteral("abc"));
    }

    void undoMessage()
    {
        memo->setText(QString());
        QTest::keyClicks(memo, QStringLiteral("ab"));
        memo->WMUndo(0);
        QVERIFY(memo->text().size() < 2);
        memo->WMUndo(1);
        QCOMPARE(memo->text(), QStringLiteral("ab"));
        memo->setReadOnly(true);
        memo->WMUndo(0);
        QCOMPARE(memo->text(), QStringLiteral("ab"));
    }

    // A keyboard macro recorded in one editor replays in another through the shared list,
    // with ordinary keys, keys typing Japanese characters and input-method commits.
    void macroRecordAndReplay()
    {
        TkvMemo other(w.get());
        ApplyUserFonts(&other);
        QCOMPARE(other.MacroList(), memo->MacroList());
        TkvMacroList *list = memo->MacroList();
        QVERIFY(list);

        memo->BeginRec();
        QCOMPARE(list->Status(), msRecording);
        QTest::keyClicks(memo, QStringLiteral("select "));
        typeChar(memo, QStringLiteral("社"));
        typeChar(memo, QStringLiteral("員"));
        typeIme(memo, QStringLiteral("テーブル"));
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClick(memo, Qt::Key_Home, Qt::ShiftModifier);
        QTest::keyClicks(memo, QStringLiteral("end"));
        memo->EndRec();
        QCOMPARE(list->Status(), msWaiting);
        const QString recorded = memo->text();
        QCOMPARE(recorded, QStringLiteral("select 社員テーブル\nend"));

        other.setText(QString());
        other.setFocus();
        other.Execute();
        QCOMPARE(list->Status(), msWaiting);
        QCOMPARE(other.text(), recorded);

        // A second replay types the same again.
        other.Execute();
        QCOMPARE(other.text(), QStringLiteral("select 社員テーブル\nendselect 社員テーブル\nend"));
    }

    // A key that runs a command (the edit menu's paste and undo, a command of the window the
    // editor sits in) is part of the recording like any other key: replayed in another editor,
    // the macro runs the command again at the same point of the typing, and gives the text the
    // recorded run gave.
    void macroRecordsCommandKeys_data()
    {
        QTest::addColumn<QKeyCombination>("key");
        QTest::addColumn<bool>("commandsOn");
        QTest::addColumn<QString>("typed");
        QTest::newRow("paste") << QKeyCombination(Qt::CTRL | Qt::Key_V) << true << "a[clip]b";
        QTest::newRow("undo") << QKeyCombination(Qt::CTRL | Qt::Key_Z) << true << "b";
        QTest::newRow("window command") << QKeyCombination(Qt::CTRL | Qt::Key_K) << true << "a<K>b";
        // A command that is off leaves its key to the editor: recorded once, replayed once.
        QTest::newRow("paste, the command off") << QKeyCombination(Qt::CTRL | Qt::Key_V) << false << "a[clip]b";
        // A key with Ctrl that no command has moves the caret, on replay as well.
        QTest::newRow("editor key with Ctrl") << QKeyCombination(Qt::CTRL | Qt::Key_Left) << true << "ba";
    }
    void macroRecordsCommandKeys()
    {
        QFETCH(QKeyCombination, key);
        QFETCH(bool, commandsOn);
        QFETCH(QString, typed);
        // The commands as the main window gives them: its edit commands act on the control that
        // has the focus.
        TkvEditCommands edit(w.get());
        QAction paste(w.get()), undo(w.get()), command(w.get());
        paste.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
        undo.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
        command.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
        connect(&paste, &QAction::triggered, &edit, [&] { edit.actEditPasteExecute(TkvEditCommands::ActiveControl()); });
        connect(&undo, &QAction::triggered, &edit, [&] { edit.actEditUndoExecute(TkvEditCommands::ActiveControl()); });
        connect(&command, &QAction::triggered, this, [] {
            if (auto *m = qobject_cast<TkvMemo *>(QApplication::focusWidget()))
                m->insert(QStringLiteral("<K>")), m->setCursorPosition(0, m->text().size());
        });
        for (QAction *a : {&paste, &undo, &command})
            a->setEnabled(commandsOn);
        w->addActions({&paste, &undo, &command});
        QApplication::clipboard()->setText(QStringLiteral("[clip]"));

        TkvMemo other(w.get());
        ApplyUserFonts(&other);
        other.show();
        TkvMacroList *list = memo->MacroList();
        memo->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), memo);
        memo->BeginRec();
        QTest::keyClick(memo, Qt::Key_A);
        QTest::keyClick(memo, key.key(), key.keyboardModifiers());
        QTest::keyClick(memo, Qt::Key_B);
        memo->EndRec();
        QCOMPARE(memo->text(), typed);

        other.setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), &other);
        other.Execute();
        QCOMPARE(list->Status(), msWaiting);
        QCOMPARE(other.text(), typed);
        w->removeAction(&paste);
        w->removeAction(&undo);
        w->removeAction(&command);
    }

    void macroStates()
    {
        TkvMacroList *list = memo->MacroList();
        memo->BeginRec();
        memo->CancelRec();
        QCOMPARE(list->Status(), msNone);
        QCOMPARE(list->Count(), 0);
        // Nothing to replay: nothing happens.
        memo->setText(QStringLiteral("x"));
        memo->Execute();
        QCOMPARE(memo->text(), QStringLiteral("x"));
        QCOMPARE(list->Status(), msNone);

        memo->BeginRec();
        QTest::keyClick(memo, Qt::Key_A);
        {
            // An editor that goes while recording ends the recording; it stays available.
            TkvMemo gone;
            gone.SetMacroList(list);
        }
        QCOMPARE(list->Status(), msWaiting);
        QCOMPARE(list->Count(), 1); // key presses only; releases are not recorded
    }

    // A mark is shown exactly when its colour is set; reserved words take their colour.
    void editorSettings()
    {
        TkvEditorOption o;
        o.CRColor = clNone;
        o.ReserveColor = 0x0000FF; // red (blue, green, red from high to low byte)
        TkvMemo m;
        m.ApplyEditorOption(o, {QStringLiteral("SELECT")});
        QVERIFY(!m.EolMarkColor().isValid());
        QCOMPARE(m.lexer()->color(QsciLexerSQL::Keyword), QColor(255, 0, 0));
        QCOMPARE(QByteArray(m.lexer()->keywords(1)), QByteArray("select"));
        QVERIFY(m.marginLineNumbers(0));
        o.CRColor = 0x808000;
        o.ShowRecNo = false;
        o.TabSize = 4;
        m.ApplyEditorOption(o, {});
        QCOMPARE(m.EolMarkColor(), QColor(0, 0x80, 0x80)); // teal, in its own colour
        QVERIFY(!m.marginLineNumbers(0));
        QCOMPARE(m.tabWidth(), 4);
    }

    // The line-number bar is wide enough for the last line's number in the bar's own font, and
    // widens as lines are added (six and seven digits, small and large fonts).
    void lineNumbersFit_data()
    {
        QTest::addColumn<int>("fontSize");
        QTest::addColumn<int>("lines");
        QTest::newRow("small font, 9 lines") << 9 << 9;
        QTest::newRow("large font, 9 lines") << 22 << 9;
        QTest::newRow("small font, 577358 lines") << 9 << 577358;
        QTest::newRow("large font, 577358 lines") << 22 << 577358;
        QTest::newRow("large font, 1200000 lines") << 22 << 1200000;
    }
    void lineNumbersFit()
    {
        QFETCH(int, fontSize);
        QFETCH(int, lines);
        TkvEditorOption o;
        o.FontName = QStringLiteral("DejaVu Sans Mono");
        o.FontSize = fontSize;
        o.ShowRecNo = true;
        TkvMemo m;
        m.ApplyEditorOption(o, {});
        m.resize(400, 300);
        m.show();
        QString text;
        text.reserve(lines * 2);
        for (int i = 1; i < lines; ++i)
            text += QStringLiteral("x\n");
        text += QLatin1Char('x');
        m.setText(text);
        QCOMPARE(m.lines(), lines);
        // The number is drawn right-aligned with a few pixels of padding on its right.
        const QByteArray number = QByteArray::number(lines);
        const long needed = m.SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH, QsciScintillaBase::STYLE_LINENUMBER,
                                            number.constData()) + 3;
        QVERIFY2(m.marginWidth(0) >= needed,
                 qPrintable(QStringLiteral("bar %1 px, number %2 needs %3 px").arg(m.marginWidth(0)).arg(lines).arg(needed)));
        // Typing more lines at the end widens it too.
        m.SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
        const int more = lines < 10 ? 1 : lines < 1000000 ? 1000000 - lines : 0;
        if (more > 0) {
            m.append(QStringLiteral("\ny").repeated(more));
            const QByteArray last = QByteArray::number(m.lines());
            const long wider = m.SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH, QsciScintillaBase::STYLE_LINENUMBER,
                                               last.constData()) + 3;
            QTRY_VERIFY(m.marginWidth(0) >= wider);
        }
        o.ShowRecNo = false;
        m.ApplyEditorOption(o, {});
        QCOMPARE(m.marginWidth(0), 0);
    }

    // The user's settings by control class: editors the editor settings, the program's string
    // grid its keyboard mode only, other string grids and the data grids the data font, the
    // record-per-column grid also its column width; anything else nothing.
    void applyUserFontsByClass_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("family"); // expected font family, empty: unchanged
        QTest::addColumn<int>("letters");    // DataColWidthH
        QTest::newRow("plain memo") << "plain" << "DejaVu Sans Mono" << 20;
        QTest::newRow("SQL editor") << "memo" << "DejaVu Sans Mono" << 20;
        QTest::newRow("program's string grid") << "stringgrid" << "" << 20;
        QTest::newRow("other string grid") << "table" << "Noto Sans Mono CJK JP" << 20;
        QTest::newRow("record-per-row grid") << "gridv" << "Noto Sans Mono CJK JP" << 20;
        QTest::newRow("record-per-column grid, 20") << "gridh" << "Noto Sans Mono CJK JP" << 20;
        QTest::newRow("record-per-column grid, 7") << "gridh" << "Noto Sans Mono CJK JP" << 7;
        QTest::newRow("other control") << "edit" << "" << 20;
    }
    void applyUserFontsByClass()
    {
        QFETCH(QString, kind);
        QFETCH(QString, family);
        QFETCH(int, letters);
        const TkvEditorOption savedEditor = EditorOption;
        const TkvOption savedOption = Option;
        EditorOption.FontName = QStringLiteral("DejaVu Sans Mono");
        EditorOption.FontSize = 15;
        EditorOption.ShowRuler = true;
        Option.DataFontName = QStringLiteral("Noto Sans Mono CJK JP");
        Option.DataFontSize = 13;
        Option.DataColWidthH = letters;
        std::unique_ptr<QWidget> w;
        if (kind == QLatin1String("plain"))
            w = std::make_unique<QPlainTextEdit>();
        else if (kind == QLatin1String("memo"))
            w = std::make_unique<TkvMemo>();
        else if (kind == QLatin1String("stringgrid"))
            w = std::make_unique<TkvStringGrid>();
        else if (kind == QLatin1String("table"))
            w = std::make_unique<QTableWidget>(3, 3);
        else if (kind == QLatin1String("gridv"))
            w = std::make_unique<TkvDBGridV>();
        else if (kind == QLatin1String("gridh"))
            w = std::make_unique<TkvDBGridH>();
        else
            w = std::make_unique<QLineEdit>();
        const QFont before = w->font();
        ApplyUserFonts(w.get());
        EditorOption = savedEditor;
        Option = savedOption;
        QFont shown = w->font();
        if (auto *m = qobject_cast<TkvMemo *>(w.get())) {
            shown = m->lexer()->defaultFont();
            QCOMPARE(m->MacroList(), EditorMacroList());
            QVERIFY(m->Ruler());
        }
        if (family.isEmpty()) {
            QCOMPARE(shown, before);
        } else {
            QCOMPARE(shown.family(), family);
            QCOMPARE(shown.pointSize(), family == QLatin1String("DejaVu Sans Mono") ? 15 : 13);
        }
        if (auto *g = qobject_cast<TkvStringGrid *>(w.get()))
            QCOMPARE(g->GridMode(), geAccess);
        if (auto *h = qobject_cast<TkvDBGridH *>(w.get()))
            QCOMPARE(h->DefaultColWidth(), QFontMetrics(shown).horizontalAdvance(QString(letters, QLatin1Char('A'))));
    }

    // The ruler sits above the text, numbered every RulerSize columns, and follows the
    // horizontal scroll; the line-end marks are drawn in their own colour.
    void rulerAndLineEndMarks()
    {
        TkvEditorOption o;
        o.FontName = QStringLiteral("DejaVu Sans Mono");
        o.ShowRuler = true;
        o.RulerSize = 10;
        o.CRColor = 0x0000FF; // red
        QWidget top;
        auto *lay = new QVBoxLayout(&top);
        auto *m = new TkvMemo(&top);
        lay->addWidget(m);
        m->ApplyEditorOption(o, ReserveWordList);
        m->setText(QStringLiteral("SELECT empno, ename\n  FROM emp\n WHERE sal > 1000;"));
        top.resize(480, 160);
        top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&top));
        QWidget *ruler = m->Ruler();
        QVERIFY(ruler && ruler->isVisible());
        QCOMPARE(m->RulerSize(), 10);
        QVERIFY(ruler->geometry().bottom() < m->viewport()->geometry().top());
        QCOMPARE(ruler->width(), m->viewport()->width());
        // Line-end marks in red right of the first line's text, once the editor has drawn them.
        const long end = m->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, 0);
        const int x = int(m->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, end));
        const int lh = int(m->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0));
        auto redMarks = [&] {
            const QImage img = m->viewport()->grab().toImage();
            int red = 0;
            for (int yy = 0; yy < lh; ++yy)
                for (int xx = x; xx < x + 2 * m->ColumnWidth() && xx < img.width(); ++xx) {
                    const QColor c = img.pixelColor(xx, yy);
                    if (c.red() > 150 && c.green() < 100 && c.blue() < 100)
                        ++red;
                }
            return red;
        };
        QTRY_VERIFY(redMarks() > 0);
        m->grab().save(QStringLiteral("/tmp/kvmemo_ruler.png"));
        // The scale moves with the text.
        const int before = m->ColumnX(10);
        m->SendScintilla(QsciScintillaBase::SCI_SETXOFFSET, 3 * m->ColumnWidth());
        QCOMPARE(m->ColumnX(10), before - 3 * m->ColumnWidth());
        // Hidden again: no ruler, the text goes back to the top.
        o.ShowRuler = false;
        o.CRColor = clNone;
        m->ApplyEditorOption(o, ReserveWordList);
        QVERIFY(!m->Ruler());
        QCOMPARE(m->viewport()->geometry().top(), m->frameWidth());
    }

    // The end-of-file mark stands right of the last line's text in its colour, the caret line is
    // underlined in its colour, and both go when their colour is cleared.
    void endOfFileAndUnderlineMarks()
    {
        TkvEditorOption o;
        o.FontName = QStringLiteral("DejaVu Sans Mono");
        o.CRColor = clNone;
        o.EOFColor = 0xFF0000; // blue
        o.ULColor = 0x00C000;  // green
        QWidget top;
        auto *lay = new QVBoxLayout(&top);
        auto *m = new TkvMemo(&top);
        lay->addWidget(m);
        m->ApplyEditorOption(o, ReserveWordList);
        m->setText(QStringLiteral("SELECT 1\nFROM t"));
        m->setCursorPosition(0, 3);
        top.resize(480, 160);
        top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&top));
        const int lh = int(m->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0));
        auto count = [&](const QRect &r, auto isColour) {
            const QImage img = m->viewport()->grab().toImage();
            int n = 0;
            for (int y = std::max(0, r.top()); y <= r.bottom() && y < img.height(); ++y)
                for (int x = std::max(0, r.left()); x <= r.right() && x < img.width(); ++x)
                    n += isColour(img.pixelColor(x, y)) ? 1 : 0;
            return n;
        };
        auto blue = [](const QColor &c) { return c.blue() > 150 && c.red() < 100 && c.green() < 100; };
        auto green = [](const QColor &c) { return c.green() > 120 && c.red() < 100 && c.blue() < 100; };
        const long end = m->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
        const int ex = int(m->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, end));
        const int ey = int(m->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, end));
        const QRect eofArea(ex, ey, 6 * m->ColumnWidth(), lh);
        const QRect firstLineBottom(0, lh - 2, m->viewport()->width(), 3);
        const QRect secondLineBottom(0, 2 * lh - 2, m->viewport()->width(), 3);
        QTRY_VERIFY(count(eofArea, blue) > 0);
        m->grab().save(QDir::tempPath() + QStringLiteral("/kvmemo_eof_underline.png"));
        QTRY_VERIFY(count(firstLineBottom, green) > m->viewport()->width() / 2);
        // The underline follows the caret.
        m->setCursorPosition(1, 1);
        QTRY_VERIFY(count(secondLineBottom, green) > m->viewport()->width() / 2);
        QTRY_COMPARE(count(firstLineBottom, green), 0);
        // Cleared colours draw nothing.
        o.EOFColor = clNone;
        o.ULColor = clNone;
        m->ApplyEditorOption(o, ReserveWordList);
        QTRY_COMPARE(count(eofArea, blue), 0);
        QTRY_COMPARE(count(secondLineBottom, green), 0);
    }

    void popupQuoting_data()
    {
        QTest::addColumn<bool>("useLowerName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("inserted");
        QTest::newRow("lower, option off") << false << "emp" << "emp";
        // A plain lower-case name goes in as it stands whatever UseLowerName says.
        QTest::newRow("lower, option on") << true << "emp" << "emp";
        QTest::newRow("lower Japanese, option on") << true << "社員" << "社員";
        QTest::newRow("statement text, option on") << true << "x;drop table t" << "\"x;drop table t\"";
        QTest::newRow("digit first") << true << "1st" << "\"1st\"";
        QTest::newRow("mixed case") << false << "Emp" << "\"Emp\"";
        QTest::newRow("blank") << false << "my table" << "\"my table\"";
        // A name read from the catalogue that looks like a quoted identifier is quoted once more.
        QTest::newRow("already quoted") << false << "\"My Table\"" << "\"\"\"My Table\"\"\"";
        QTest::newRow("quotes part of the name, option on") << true << "\"twin\"" << "\"\"\"twin\"\"\"";
        QTest::newRow("reserved word") << true << "SELECT" << "SELECT";
        QTest::newRow("all columns") << true << "*" << "*";
        QTest::newRow("hyphen") << false << "a-b" << "\"a-b\"";
    }
    void popupQuoting()
    {
        QFETCH(bool, useLowerName);
        QFETCH(QString, name);
        QFETCH(QString, inserted);
        Option.UseLowerName = useLowerName;
        QCOMPARE(TkvCodeAssist::QuotedName(name, memo->ReserveWords()), inserted);
        Option.UseLowerName = true;
    }

    // Every way the text changes sends textChanged once the change is done (the handlers read
    // the new text), at once for the calls and events that make it, and by the return to the
    // event loop for a change made through a raw editor message; moving the caret or selecting
    // sends nothing.
    void textChangedAfterEveryKindOfChange_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("changes");
        QTest::addColumn<bool>("atOnce");
        for (const char *c : {"key", "input method", "setText", "append", "insert", "insertAt", "replaceSelectedText",
                              "removeSelectedText", "cut", "paste", "undo", "redo", "indent", "unindent", "clear",
                              "comment lines", "upper case"})
            QTest::newRow(c) << QString::fromLatin1(c) << true << true;
        QTest::newRow("raw editor message") << QStringLiteral("raw") << true << false;
        QTest::newRow("caret move") << QStringLiteral("caret") << false << true;
        QTest::newRow("select all") << QStringLiteral("select all") << false << true;
    }
    void textChangedAfterEveryKindOfChange()
    {
        QFETCH(QString, change);
        QFETCH(bool, changes);
        QFETCH(bool, atOnce);
        const QString start = QStringLiteral("select a\n\tfrom t");
        memo->setText(start);
        memo->setCursorPosition(1, 7);
        QApplication::clipboard()->setText(QStringLiteral("p"));
        if (change == QLatin1String("undo") || change == QLatin1String("redo")) {
            typeChar(memo, QStringLiteral("x"));
            if (change == QLatin1String("redo"))
                memo->undo();
        }
        QCoreApplication::processEvents();
        QStringList seen;
        const auto c = connect(memo, &QsciScintilla::textChanged, this, [&] { seen << memo->QsciScintilla::text(); });
        const QHash<QString, std::function<void()>> actions = {
            {QStringLiteral("key"), [&] { typeChar(memo, QStringLiteral("x")); }},
            {QStringLiteral("input method"), [&] { typeIme(memo, QStringLiteral("日本")); }},
            {QStringLiteral("setText"), [&] { memo->setText(QStringLiteral("y")); }},
            {QStringLiteral("append"), [&] { memo->append(QStringLiteral("\nz")); }},
            {QStringLiteral("insert"), [&] { memo->insert(QStringLiteral("q")); }},
            {QStringLiteral("insertAt"), [&] { memo->insertAt(QStringLiteral("w "), 1, 0); }},
            {QStringLiteral("replaceSelectedText"),
             [&] {
                 memo->setSelection(0, 0, 0, 6);
                 memo->replaceSelectedText(QStringLiteral("SELECT"));
             }},
            {QStringLiteral("removeSelectedText"),
             [&] {
                 memo->setSelection(0, 6, 0, 8);
                 memo->removeSelectedText();
             }},
            {QStringLiteral("cut"),
             [&] {
                 memo->setSelection(1, 1, 1, 5);
                 memo->cut();
             }},
            {QStringLiteral("paste"), [&] { memo->paste(); }},
            {QStringLiteral("undo"), [&] { memo->undo(); }},
            {QStringLiteral("redo"), [&] { memo->redo(); }},
            {QStringLiteral("indent"), [&] { memo->indent(0); }},
            {QStringLiteral("unindent"), [&] { memo->unindent(1); }},
            {QStringLiteral("clear"), [&] { memo->clear(); }},
            {QStringLiteral("comment lines"),
             [&] {
                 memo->setSelection(0, 0, 1, 3);
                 memo->SelCommentOut();
             }},
            {QStringLiteral("upper case"),
             [&] {
                 memo->setSelection(0, 0, 0, 6);
                 memo->SelUpperCase();
             }},
            {QStringLiteral("raw"), [&] { memo->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 2UL, "!!"); }},
            {QStringLiteral("caret"), [&] { memo->setCursorPosition(0, 2); }},
            {QStringLiteral("select all"), [&] { memo->selectAll(true); }},
        };
        QVERIFY(actions.contains(change));
        const QString before = memo->QsciScintilla::text();
        actions.value(change)();
        const QString after = memo->QsciScintilla::text();
        if (!changes) {
            QCoreApplication::processEvents();
            QCOMPARE(after, before);
            QCOMPARE(seen, QStringList());
        } else {
            QVERIFY(after != before);
            if (atOnce)
                QVERIFY(!seen.isEmpty());
            else
                QTRY_VERIFY(!seen.isEmpty());
            // Never before the change, always with the text it made.
            QVERIFY(!seen.contains(before));
            QCOMPARE(seen.last(), after);
        }
        disconnect(c);
    }

    // Text typed over a selection replaces it and leaves no selection behind: what asks the
    // editor for its selection (running the selected statement, copy, the edit menu) sees none,
    // and is told so.
    void typingOverASelectionEndsIt_data()
    {
        QTest::addColumn<QString>("change");
        for (const char *c : {"key", "input method", "Delete", "Backspace", "Return"})
            QTest::newRow(c) << QString::fromLatin1(c);
    }
    void typingOverASelectionEndsIt()
    {
        QFETCH(QString, change);
        memo->setText(QStringLiteral("SELECT 301"));
        memo->setFocus();
        QSignalSpy copy(memo, &QsciScintilla::copyAvailable);
        memo->selectAll(true);
        QVERIFY(memo->hasSelectedText());
        QCOMPARE(copy.size(), 1);
        QCOMPARE(copy.takeFirst().value(0).toBool(), true);
        if (change == QLatin1String("key"))
            typeChar(memo, QStringLiteral("x"));
        else if (change == QLatin1String("input method"))
            typeIme(memo, QStringLiteral("日本"));
        else if (change == QLatin1String("Delete"))
            QTest::keyClick(memo, Qt::Key_Delete);
        else if (change == QLatin1String("Backspace"))
            QTest::keyClick(memo, Qt::Key_Backspace);
        else
            QTest::keyClick(memo, Qt::Key_Return);
        QVERIFY(memo->QsciScintilla::text() != QStringLiteral("SELECT 301"));
        QVERIFY(!memo->hasSelectedText());
        QCOMPARE(memo->selectedText(), QString());
        QCOMPARE(copy.size(), 1);
        QCOMPARE(copy.takeFirst().value(0).toBool(), false);
    }

    // An editor that shows nothing new paints nothing: the marks drawn over the text repaint
    // only when the text, the caret or the scroll position moved (a repaint of theirs repaints
    // the text below them, which must not start the next).
    void noRepaintWhileNothingChanges_data()
    {
        QTest::addColumn<int>("crColor");
        QTest::addColumn<int>("eofColor");
        QTest::addColumn<int>("ulColor");
        QTest::addColumn<int>("blankColor");
        QTest::addColumn<bool>("ruler");
        QTest::newRow("line-end marks") << 0x0000FF << int(clNone) << int(clNone) << int(clNone) << false;
        QTest::newRow("end of file and caret line") << int(clNone) << 0xFF0000 << 0x00C000 << int(clNone) << false;
        QTest::newRow("blanks") << int(clNone) << int(clNone) << int(clNone) << 0x808080 << false;
        QTest::newRow("ruler and all marks") << 0x0000FF << 0xFF0000 << 0x00C000 << 0x808080 << true;
        QTest::newRow("ruler alone") << int(clNone) << int(clNone) << int(clNone) << int(clNone) << true;
    }
    void noRepaintWhileNothingChanges()
    {
        QFETCH(int, crColor);
        QFETCH(int, eofColor);
        QFETCH(int, ulColor);
        QFETCH(int, blankColor);
        QFETCH(bool, ruler);
        TkvEditorOption o;
        o.FontName = QStringLiteral("DejaVu Sans Mono");
        o.CRColor = crColor;
        o.EOFColor = eofColor;
        o.ULColor = ulColor;
        o.SemiSpaceColor = blankColor;
        o.ShowRuler = ruler;
        QWidget top;
        auto *lay = new QVBoxLayout(&top);
        auto *m = new TkvMemo(&top);
        lay->addWidget(m);
        m->ApplyEditorOption(o, ReserveWordList);
        m->setText(QStringLiteral("SELECT empno, ename\n  FROM emp\n WHERE sal > 1000;"));
        int paints = 0;
        connect(m, &QsciScintillaBase::SCN_PAINTED, m, [&] { ++paints; });
        top.resize(480, 160);
        top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&top));
        QTRY_VERIFY(paints > 0);
        // The first repaints settle; then a turn of the event loop passes without one.
        bool quiet = false;
        for (int round = 0; round < 20 && !quiet; ++round) {
            const int before = paints;
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            quiet = paints == before;
        }
        QVERIFY2(quiet, qPrintable(QStringLiteral("%1 repaints without a change").arg(paints)));
        // A change still repaints the marks with the text.
        const int before = paints;
        m->append(QStringLiteral("\n-- more"));
        QTRY_VERIFY(paints > before);
    }

    // The text the completion reads its aliases from: the statement around the caret, not the
    // whole script.
    void codeAssistTextIsTheStatementAtTheCaret_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("expected");
        const QString script = QStringLiteral("select a from t1 x;\nselect e.\n  from emp e\n where 1 = 1;\nselect b from t2 y;");
        QTest::newRow("middle statement, first line") << script << 1 << QStringLiteral("select e.\n  from emp e\n where 1 = 1;");
        QTest::newRow("middle statement, last line") << script << 3 << QStringLiteral("select e.\n  from emp e\n where 1 = 1;");
        QTest::newRow("first statement") << script << 0 << QStringLiteral("select a from t1 x;");
        QTest::newRow("last statement") << script << 4 << QStringLiteral("select b from t2 y;");
        QTest::newRow("no semicolons") << QStringLiteral("select e.\nfrom emp e") << 0 << QStringLiteral("select e.\nfrom emp e");
        QTest::newRow("empty") << QString() << 0 << QString();
    }
    void codeAssistTextIsTheStatementAtTheCaret()
    {
        QFETCH(QString, text);
        QFETCH(int, row);
        QFETCH(QString, expected);
        memo->setText(text);
        memo->setCursorPosition(row, 0);
        const quint64 copies = memo->TextCopies();
        QCOMPARE(memo->CodeAssistText(), expected);
        QCOMPARE(memo->TextCopies(), copies);
    }

    // The editor's accessible gives assistive tools the text, the caret and the selection in
    // the offsets of a QString.
    void accessibleText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret"); // offset in the QString
        QTest::newRow("ASCII") << QStringLiteral("select 1\nfrom t") << 9;
        QTest::newRow("Japanese") << QStringLiteral("社員を選ぶ\n表") << 6;
        QTest::newRow("outside the BMP") << QStringLiteral("a😀b c") << 3;
    }
    void accessibleText()
    {
        QFETCH(QString, text);
        QFETCH(int, caret);
        memo->setText(text);
        memo->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, long(text.left(caret).toUtf8().size()));
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(memo);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::EditableText);
        QAccessibleTextInterface *t = iface->textInterface();
        QVERIFY(t);
        QCOMPARE(t->characterCount(), int(text.size()));
        QCOMPARE(t->text(0, int(text.size())), text);
        QCOMPARE(t->text(1, caret), text.mid(1, caret - 1));
        QCOMPARE(t->cursorPosition(), caret);
        t->setSelection(0, 1, caret);
        QCOMPARE(t->selectionCount(), 1);
        int from = -1, to = -1;
        t->selection(0, &from, &to);
        QCOMPARE(from, 1);
        QCOMPARE(to, caret);
        QCOMPARE(memo->selectedText(), text.mid(1, caret - 1));
        QCOMPARE(iface->text(QAccessible::Value), text);
    }

    // Alt and a letter is a command key: where no button or menu claims it, a text control types
    // nothing (the letter alone still types).
    void altLetterTypesNothing_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("typed");
        for (const char *c : {"editor", "line edit", "editable combo", "plain text"}) {
            QTest::addRow("%s, Alt+C", c) << QString::fromLatin1(c) << int(Qt::AltModifier) << QString();
            QTest::addRow("%s, Alt+7", c) << QString::fromLatin1(c) << int(Qt::AltModifier) << QString();
            QTest::addRow("%s, C", c) << QString::fromLatin1(c) << 0 << QStringLiteral("c");
        }
    }
    void altLetterTypesNothing()
    {
        QFETCH(QString, control);
        QFETCH(int, modifiers);
        QFETCH(QString, typed);
        KvInstallWindowKeys();
        QWidget host;
        auto *lay = new QVBoxLayout(&host);
        QWidget *input = nullptr;
        std::function<QString()> text;
        if (control == QLatin1String("editor")) {
            auto *m = new TkvMemo(&host);
            input = m;
            text = [m] { return m->text(); };
        } else if (control == QLatin1String("line edit")) {
            auto *e = new QLineEdit(&host);
            input = e;
            text = [e] { return e->text(); };
        } else if (control == QLatin1String("editable combo")) {
            auto *c = new QComboBox(&host);
            c->setEditable(true);
            input = c;
            text = [c] { return c->currentText(); };
        } else {
            auto *p = new QPlainTextEdit(&host);
            input = p;
            text = [p] { return p->toPlainText(); };
        }
        lay->addWidget(input);
        host.show();
        QApplication::setActiveWindow(&host);
        QVERIFY(QTest::qWaitForWindowActive(&host));
        input->setFocus();
        QTRY_VERIFY(input->hasFocus() || (input->focusProxy() && input->focusProxy()->hasFocus()));
        const bool seven = QString::fromLatin1(QTest::currentDataTag()).endsWith(QLatin1String("7"));
        QTest::keyClick(QApplication::focusWidget(), seven ? Qt::Key_7 : Qt::Key_C, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(text(), typed);
    }
};

KV_TEST_MAIN(TestKvMemo)
#include "test_kvmemo.moc"
