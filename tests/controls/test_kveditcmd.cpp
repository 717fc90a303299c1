// The edit commands on an SQL editor: find and replace with and without case, formatting of the
// selection, line jump, case, indent and comment, the macro commands' captions, the enable
// rules, and "定義情報" against the test server.
#include "kvdialogs_testutil.h"
#include "kvtest.h"

#include "kvcomctrls.h"
#include "kvdb.h"
#include "kveditcmd.h"
#include "kvgrid.h"
#include "kvmemo.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_sqlformat.h"
#include "kvsub_types.h"
#include "kvwindowkeys.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QMenuBar>
#include <QTreeWidgetItem>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

class TestKvEditCmd : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QWidget> w;
    TkvMemo *memo = nullptr;
    TkvEditCommands *cmd = nullptr;

private slots:
    void initTestCase()
    {
        w = std::make_unique<QWidget>();
        w->resize(600, 400);
        auto *lay = new QVBoxLayout(w.get());
        memo = new TkvMemo(w.get());
        lay->addWidget(memo);
        ApplyUserFonts(memo);
        cmd = new TkvEditCommands(w.get());
        w->show();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
    }
    void init()
    {
        memo->setReadOnly(false);
        memo->SetSelectionMode(smLine);
        memo->setText(QString());
        memo->setFocus();
    }
    void cleanupTestCase() { w.reset(); }

    void findNext_data()
    {
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<QList<int>>("hits");
        QTest::newRow("with case") << true << QList<int>{7};
        QTest::newRow("without case") << false << QList<int>{0, 7, 14};
    }
    void findNext()
    {
        QFETCH(bool, matchCase);
        QFETCH(QList<int>, hits);
        memo->setText(QStringLiteral("Select select SELECT"));
        memo->setCursorPosition(0, 0);
        cmd->dlgFind->SetFindText(QStringLiteral("select"));
        cmd->dlgFind->chkCase->setChecked(matchCase);
        KvDialogAnswers d;
        for (int hit : hits) {
            cmd->actEditFindNextExecute(memo);
            QCOMPARE(memo->SelStart(), hit);
            QCOMPARE(memo->SelLength(), 6);
        }
        QVERIFY(d.texts.isEmpty());
        cmd->actEditFindNextExecute(memo);
        QCOMPARE(d.texts, QStringList{"検索文字列 select は見つかりませんでした。"});
        QCOMPARE(d.requests.value(0).Flags, MB_ICONWARNING);
        // Backwards from the last hit.
        if (hits.size() > 1) {
            cmd->actEditFindPrevExecute(memo);
            QCOMPARE(memo->SelStart(), hits[hits.size() - 2]);
        }
    }

    void findDialogTakesSelection()
    {
        memo->setText(QStringLiteral("alpha beta"));
        memo->setSelection(0, 6, 0, 10);
        cmd->actEditFindExecute(memo);
        QCOMPARE(cmd->dlgFind->FindText(), QStringLiteral("beta"));
        QVERIFY(cmd->dlgFind->isVisible());
        // The dialog's own button searches in the editor it was opened for.
        memo->setCursorPosition(0, 0);
        cmd->dlgFind->btnFind->click();
        QCOMPARE(memo->selectedText(), QStringLiteral("beta"));
        cmd->dlgFind->hide();
    }

    // A search from the find dialog's button gives the keys back to the editor, found or not
    // (the message answered, by the test's answers or in its own box): the next key typed goes
    // into the editor, the dialog's text stays.
    void findDialogGivesTheFocusBack_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("box");       // the message shown in its box, else answered by the test
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QString>("typed");  // the editor's text after a key typed
        QTest::newRow("found") << "beta" << false << QStringList() << "alpha q";
        QTest::newRow("not found") << "zzz" << false << QStringList{"検索文字列 zzz は見つかりませんでした。"}
                                   << "qalpha beta";
        QTest::newRow("not found, the message in its box") << "zzz" << true << QStringList() << "qalpha beta";
    }
    void findDialogGivesTheFocusBack()
    {
        QFETCH(QString, text);
        QFETCH(bool, box);
        QFETCH(QStringList, asked);
        QFETCH(QString, typed);
        memo->setText(QStringLiteral("alpha beta"));
        memo->setCursorPosition(0, 0);
        cmd->actEditFindExecute(memo);
        TkvFindDialog *dlg = cmd->dlgFind;
        QApplication::setActiveWindow(dlg);
        QVERIFY(QTest::qWaitForWindowActive(dlg));
        dlg->SetFindText(text);
        dlg->edtFind->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dlg->edtFind));
        {
            std::unique_ptr<KvDialogAnswers> answers(box ? nullptr : new KvDialogAnswers);
            std::unique_ptr<KvModalCloser> closer(box ? new KvModalCloser : nullptr);
            QTest::mouseClick(dlg->btnFind, Qt::LeftButton);
            if (answers)
                QCOMPARE(answers->texts, asked);
        }
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(memo));
        QVERIFY(dlg->isVisible());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("q"));
        QCOMPARE(memo->text(), typed);
        QCOMPARE(dlg->FindText(), text);
        dlg->hide();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
    }

    void replaceAll_data()
    {
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("count");
        QTest::newRow("with case") << true << "Select x SELECT\n日本 x" << 2;
        QTest::newRow("without case") << false << "x x x\n日本 x" << 4;
    }
    void replaceAll()
    {
        QFETCH(bool, matchCase);
        QFETCH(QString, result);
        QFETCH(int, count);
        memo->setText(QStringLiteral("Select select SELECT\n日本 select"));
        memo->setCursorPosition(1, 2);
        cmd->dlgReplace->SetFindText(QStringLiteral("select"));
        cmd->dlgReplace->edtReplace->setText(QStringLiteral("x"));
        cmd->dlgReplace->chkCase->setChecked(matchCase);
        KvDialogAnswers d;
        cmd->actEditReplaceExecute(memo); // opens the dialog with the (empty) selection
        cmd->dlgReplace->SetFindText(QStringLiteral("select"));
        cmd->dlgReplace->btnReplaceAll->click();
        QCOMPARE(memo->text(), result);
        QCOMPARE(d.texts, QStringList{QString::number(count) + QStringLiteral("個の置換を行いました。")});
        QCOMPARE(d.requests.value(0).Flags, MB_ICONINFORMATION);
        cmd->dlgReplace->hide();
    }

    // The dialogs' labels show their letters, not an ampersand, and Alt and a label's letter puts
    // the focus into its field: the replacement typed after Alt+P is the replacement, the search
    // text stays, and replace-all replaces with it.
    void labelLettersReachTheirFields()
    {
        KvInstallWindowKeys();
        memo->setText(QStringLiteral("one two one"));
        memo->setCursorPosition(0, 0);
        cmd->actEditReplaceExecute(memo);
        TkvReplaceDialog *dlg = cmd->dlgReplace;
        QVERIFY(dlg->isVisible());
        QApplication::setActiveWindow(dlg);
        QVERIFY(QTest::qWaitForWindowActive(dlg));
        QStringList captions;
        for (QLabel *l : dlg->findChildren<QLabel *>())
            if (l->isVisible())
                captions << l->text() + (l->buddy() ? QString() : QStringLiteral(" without a field"));
        captions.sort();
        QCOMPARE(captions, (QStringList{"検索する文字列(&N):", "置換後の文字列(&P):"}));
        dlg->edtFind->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dlg->edtFind));
        dlg->edtFind->clear();
        QTest::keyClicks(dlg->edtFind, QStringLiteral("one"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::AltModifier);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dlg->edtReplace));
        dlg->edtReplace->selectAll();
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("three"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dlg->edtFind));
        QCOMPARE(dlg->FindText(), QStringLiteral("one"));
        QCOMPARE(dlg->ReplaceText(), QStringLiteral("three"));
        KvDialogAnswers d;
        dlg->btnReplaceAll->click();
        QCOMPARE(d.texts, QStringList{"2個の置換を行いました。"});
        QCOMPARE(memo->text(), QStringLiteral("three two three"));
        dlg->hide();
        // The find dialog's label alike.
        cmd->actEditFindExecute(memo);
        QApplication::setActiveWindow(cmd->dlgFind);
        QVERIFY(QTest::qWaitForWindowActive(cmd->dlgFind));
        cmd->dlgFind->chkCase->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(cmd->dlgFind->edtFind));
        cmd->dlgFind->hide();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
    }

    void replaceAllWithoutOccurrence()
    {
        memo->setText(QStringLiteral("abc"));
        cmd->dlgReplace->SetFindText(QStringLiteral("zzz"));
        cmd->dlgReplace->edtReplace->setText(QStringLiteral("y"));
        KvDialogAnswers d;
        memo->setFocus();
        cmd->ReplaceAll();
        QCOMPARE(d.texts, QStringList{"0個の置換を行いました。"});
        QCOMPARE(memo->text(), QStringLiteral("abc"));
    }

    void replaceOne_data()
    {
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<QString>("result");
        QTest::newRow("with case: selection differs in case, kept") << true << "FROM from";
        QTest::newRow("without case: selection replaced") << false << "x from";
    }
    void replaceOne()
    {
        QFETCH(bool, matchCase);
        QFETCH(QString, result);
        memo->setText(QStringLiteral("FROM from"));
        memo->setSelection(0, 0, 0, 4);
        cmd->dlgReplace->SetFindText(QStringLiteral("from"));
        cmd->dlgReplace->edtReplace->setText(QStringLiteral("x"));
        cmd->dlgReplace->chkCase->setChecked(matchCase);
        memo->setFocus();
        KvDialogAnswers d;
        cmd->ReplaceOne();
        QCOMPARE(memo->text(), result);
        // The next occurrence is selected.
        QCOMPARE(memo->selectedText(), QStringLiteral("from"));
        QVERIFY(d.texts.isEmpty());
        cmd->ReplaceOne();
        QCOMPARE(d.texts.size(), 1);
        QCOMPARE(d.texts[0], QStringLiteral("検索文字列fromは見つかりませんでした。"));
    }

    // The selection is widened to its line's start and formatted by the SQL formatter; the
    // lines outside it stay as they were.
    void formatSelection()
    {
        const QString first = QStringLiteral("-- keep me");
        const QString stmt = QStringLiteral("select a,b from t where x=1 and y=2");
        memo->setText(first + QLatin1Char('\n') + stmt + QStringLiteral("\n-- after"));
        memo->setSelection(1, 7, 1, int(stmt.size())); // starts in the middle of the line
        QString expected;
        FormatSQL(stmt, expected, FormatOption);
        QVERIFY(expected != stmt);
        QVERIFY(TkvEditCommands::OnEditorTextUpdate(memo));
        cmd->actEditFormatExecute(memo);
        QCOMPARE(memo->text(), first + QLatin1Char('\n') + expected + QStringLiteral("\n-- after"));
    }

    void formatWholeText()
    {
        const QString stmt = QStringLiteral("select 1 from dual where a=b");
        memo->setText(stmt);
        QString expected;
        FormatSQL(stmt, expected, FormatOption);
        cmd->actEditFormatExecute(memo);
        QCOMPARE(memo->text(), expected);
    }

    // A read-only editor (a DDL preview, a source shown) keeps its text, whichever road runs the
    // command, as it keeps it from the menu, where the item is off.
    void formatLeavesReadOnlyText()
    {
        const QString stmt = QStringLiteral("select a,b from t where x=1");
        memo->setText(stmt);
        memo->setReadOnly(true);
        QVERIFY(!TkvEditCommands::OnEditorTextUpdate(memo));
        cmd->actEditFormatExecute(memo);
        memo->setReadOnly(false);
        QCOMPARE(memo->text(), stmt);
    }

    void formatRefusesLongLines_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("refused");
        QTest::newRow("1000") << 1000 << false;
        QTest::newRow("1001") << 1001 << true;
    }
    void formatRefusesLongLines()
    {
        QFETCH(int, length);
        QFETCH(bool, refused);
        const QString head = QStringLiteral("select ");
        const QString text = head + QString(length - head.size(), QLatin1Char('x'));
        memo->setText(text);
        KvDialogAnswers d;
        cmd->actEditFormatExecute(memo);
        QCOMPARE(d.texts.contains(QStringLiteral("1行の文字数が1000文字を超えているため、整形できません。")), refused);
        QCOMPARE(memo->text() == text, refused);
    }

    void jumpCommand_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("message");
        QTest::newRow("line") << " 7 " << 6 << "";
        QTest::newRow("zero") << "0" << 0 << "";
        QTest::newRow("past the end") << "31" << 3 << "指定行 31 は見つかりませんでした。";
        QTest::newRow("nine digits") << "999999999" << 3 << "指定行 999999999 は見つかりませんでした。";
        // No line given: the editor stays where it is and says nothing (no message with a gap).
        QTest::newRow("empty") << "" << 3 << "";
        QTest::newRow("blanks") << "  " << 3 << "";
    }
    void jumpCommand()
    {
        QFETCH(QString, input);
        QFETCH(int, row);
        QFETCH(QString, message);
        QStringList lines;
        for (int i = 0; i < 30; ++i)
            lines << QString::number(i + 1);
        memo->setText(lines.join(QLatin1Char('\n')));
        memo->setCursorPosition(3, 0);
        KvDialogAnswers d;
        d.inputs = QStringList{input};
        cmd->actEditJumpExecute(memo);
        QCOMPARE(d.requests.value(0).Caption + QLatin1Char('|') + d.texts.value(0), QStringLiteral("行ジャンプ|指定行"));
        QCOMPARE(d.texts.value(1), message);
        QCOMPARE(memo->CaretRow(), row);
    }

    void caseCommands()
    {
        memo->setText(QStringLiteral("select Ａｂｃ from t"));
        memo->setSelection(0, 0, 0, 10);
        cmd->actEditUpperCaseExecute(memo);
        QCOMPARE(memo->text(), QStringLiteral("SELECT ＡＢＣ from t"));
        memo->selectAll(true);
        cmd->actEditLowerCaseExecute(memo);
        QCOMPARE(memo->text(), QStringLiteral("select ａｂｃ from t"));

        QLineEdit edit(w.get());
        edit.setText(QStringLiteral("abc def"));
        edit.setSelection(4, 3);
        cmd->actEditUpperCaseExecute(&edit);
        QCOMPARE(edit.text(), QStringLiteral("abc DEF"));
    }

    void indentAndComment()
    {
        memo->setText(QStringLiteral("a\nb\nc"));
        memo->setSelection(0, 0, 1, 1);
        cmd->actEditCommentExecute(memo);
        QCOMPARE(memo->text(), QStringLiteral("--a\n--b\nc"));
        cmd->actEditCommentExecute(memo);
        QCOMPARE(memo->text(), QStringLiteral("a\nb\nc"));
        memo->setSelection(1, 0, 2, 1);
        memo->setIndentationsUseTabs(false);
        memo->setIndentationWidth(4);
        cmd->actEditIndentFExecute(memo);
        QCOMPARE(memo->text(), QStringLiteral("a\n    b\n    c"));
        cmd->actEditIndentRExecute(memo);
        QCOMPARE(memo->text(), QStringLiteral("a\nb\nc"));
    }

    // The rule of "SQL整形": a text with anything but white space (blanks, tabs, line ends and
    // the full-width blank alike), an editor the user may change, line mode. The rules run four
    // times a second and at every focus change: none of them copies the text out.
    void textRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("box");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << QString() << false << false << false;
        QTest::newRow("blanks, tabs and line ends") << QStringLiteral(" \t\n \r\n ") << false << false << false;
        QTest::newRow("full-width blanks") << QStringLiteral("\u3000\n\u3000") << false << false << false;
        QTest::newRow("a word") << QStringLiteral("select 1") << false << false << true;
        QTest::newRow("a word after blank lines") << QStringLiteral("\n\n  \u3000x") << false << false << true;
        QTest::newRow("Japanese") << QStringLiteral("表") << false << false << true;
        QTest::newRow("read-only") << QStringLiteral("select 1") << true << false << false;
        QTest::newRow("box mode") << QStringLiteral("select 1") << false << true << false;
    }
    void textRule()
    {
        QFETCH(QString, text);
        QFETCH(bool, readOnly);
        QFETCH(bool, box);
        QFETCH(bool, enabled);
        memo->setText(text);
        memo->setReadOnly(readOnly);
        memo->SetSelectionMode(box ? smBox : smLine);
        const quint64 copies = memo->TextCopies();
        QCOMPARE(TkvEditCommands::OnEditorTextUpdate(memo), enabled);
        // Every rule of the update pass, as the main window runs them.
        QString caption, hint;
        TkvEditCommands::actEditUndoUpdate(memo);
        TkvEditCommands::actEditRedoUpdate(memo);
        TkvEditCommands::actEditCutUpdate(memo);
        TkvEditCommands::actEditCopyUpdate(memo);
        TkvEditCommands::actEditDeleteUpdate(memo);
        TkvEditCommands::actEditSelectAllUpdate(memo);
        TkvEditCommands::OnEditorUpdate(memo);
        TkvEditCommands::OnEditorSelectionUpdate(memo);
        TkvEditCommands::actEditReplaceUpdate(memo);
        TkvEditCommands::actEditPasteUpdate(memo);
        TkvEditCommands::actEditCommentUpdate(memo);
        TkvEditCommands::actEditMacroExecUpdate(memo);
        TkvEditCommands::actEditMacroSaveUpdate(memo, &caption, &hint);
        TkvEditCommands::actEditSelectModeChecked(memo);
        QCOMPARE(memo->TextCopies(), copies);
        // A change of the text is seen by the next pass.
        memo->setReadOnly(false);
        memo->SetSelectionMode(smLine);
        memo->setText(enabled ? QStringLiteral(" ") : QStringLiteral("x"));
        QCOMPARE(TkvEditCommands::OnEditorTextUpdate(memo), !enabled);
    }

    void updateRules()
    {
        QLineEdit edit(w.get());
        memo->setText(QStringLiteral("  "));
        QVERIFY(TkvEditCommands::OnEditorUpdate(memo));
        QVERIFY(!TkvEditCommands::OnEditorUpdate(&edit));
        QVERIFY(TkvEditCommands::OnEditorNotReadOnlyUpdate(&edit));
        QVERIFY(!TkvEditCommands::OnEditorSelectionUpdate(memo));
        QVERIFY(TkvEditCommands::OnEditorSelectionUpdate(&edit));
        QVERIFY(!TkvEditCommands::OnEditorTextUpdate(memo)); // blank text
        memo->setText(QStringLiteral("select 1"));
        QVERIFY(TkvEditCommands::OnEditorTextUpdate(memo));
        QVERIFY(TkvEditCommands::actEditCommentUpdate(memo));
        memo->SetSelectionMode(smBox);
        QVERIFY(TkvEditCommands::actEditSelectModeChecked(memo));
        QVERIFY(!TkvEditCommands::OnEditorTextUpdate(memo));
        QVERIFY(!TkvEditCommands::actEditCommentUpdate(memo)); // box mode needs a selection
        memo->selectAll(true);
        QVERIFY(TkvEditCommands::actEditCommentUpdate(memo));
        memo->SetSelectionMode(smLine);
        QApplication::clipboard()->setText(QStringLiteral("x"));
        QVERIFY(TkvEditCommands::actEditPasteUpdate(memo));
        memo->setReadOnly(true);
        QVERIFY(!TkvEditCommands::OnEditorNotReadOnlyUpdate(memo));
        QVERIFY(!TkvEditCommands::actEditPasteUpdate(memo));
        QVERIFY(!TkvEditCommands::actEditReplaceUpdate(memo));
        QVERIFY(TkvEditCommands::OnEditorUpdate(memo));
    }

    // Undo, redo, cut, delete and paste (with text on the clipboard) are enabled on every control
    // but a read-only SQL editor, copy, select all and rename on every control; each is done only
    // where the focused control can do it: no request goes to a control that has none (Qt would
    // write "No such method" to stderr).
    void commandsFollowTheFocusedControl()
    {
        static QStringList *warnings = nullptr;
        QStringList seen;
        warnings = &seen;
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType Type, const QMessageLogContext &, const QString &Text) {
            if (Type != QtDebugMsg && warnings)
                warnings->append(Text);
        });
        QMenuBar bar(w.get());
        QWidget plain(w.get());
        QLineEdit edit(w.get()), readOnly(w.get());
        readOnly.setText(QStringLiteral("fixed"));
        readOnly.setReadOnly(true);
        QComboBox combo(w.get());
        combo.setEditable(true);
        TkvListView list(w.get());
        list.setColumnCount(1);
        list.setSelectionMode(QAbstractItemView::ExtendedSelection);
        for (const char *t : {"a", "b", "c"})
            list.addTopLevelItem(new QTreeWidgetItem(QStringList{QLatin1String(t)}));
        TkvStringGrid grid(w.get());
        grid.SetColCount(2);
        grid.SetRowCount(3);
        grid.SetCells(1, 1, QStringLiteral("cell"));
        grid.SetCurrentCell(1, 1);
        memo->setText(QStringLiteral("select 1"));
        TkvMemo readOnlyMemo(w.get());
        readOnlyMemo.setText(QStringLiteral("select 2"));
        readOnlyMemo.setReadOnly(true);
        QApplication::clipboard()->setText(QStringLiteral("pasted"));

        struct TRow {
            const char *Name;
            QWidget *Control;
            bool Undo, Redo, Cut, Delete, Copy, Paste, SelectAll, Rename;
        };
        const QList<TRow> rows{
            {"menu bar", &bar, true, true, true, true, true, true, true, true},
            {"plain widget", &plain, true, true, true, true, true, true, true, true},
            {"edit", &edit, true, true, true, true, true, true, true, true},
            {"read-only edit", &readOnly, true, true, true, true, true, true, true, true},
            {"editable combo", &combo, true, true, true, true, true, true, true, true},
            {"list", &list, true, true, true, true, true, true, true, true},
            {"string grid", &grid, true, true, true, true, true, true, true, true},
            {"SQL editor", memo, true, true, true, true, true, true, true, true},
            {"read-only SQL editor", &readOnlyMemo, false, false, false, false, true, false, true, true},
        };
        for (const TRow &r : rows) {
            const QString tag = QLatin1String(r.Name);
            QCOMPARE(TkvEditCommands::actEditUndoUpdate(r.Control), r.Undo);
            QCOMPARE(TkvEditCommands::actEditRedoUpdate(r.Control), r.Redo);
            QCOMPARE(TkvEditCommands::actEditCutUpdate(r.Control), r.Cut);
            QCOMPARE(TkvEditCommands::actEditDeleteUpdate(r.Control), r.Delete);
            QCOMPARE(TkvEditCommands::actEditCopyUpdate(r.Control), r.Copy);
            QCOMPARE(TkvEditCommands::actEditPasteUpdate(r.Control), r.Paste);
            QCOMPARE(TkvEditCommands::actEditSelectAllUpdate(r.Control), r.SelectAll);
            QCOMPARE(TkvEditCommands::actEditRenameUpdate(r.Control), r.Rename);
            // Every command on every control: none may go astray.
            cmd->actEditSelectAllExecute(r.Control);
            cmd->actEditCopyExecute(r.Control);
            cmd->actEditUndoExecute(r.Control);
            cmd->actEditRedoExecute(r.Control);
            cmd->actEditCutExecute(r.Control);
            cmd->actEditPasteExecute(r.Control);
            cmd->actEditDeleteExecute(r.Control);
            QVERIFY2(seen.isEmpty(), qPrintable(tag + QStringLiteral(": ") + seen.join(QLatin1Char('|'))));
            QApplication::clipboard()->setText(QStringLiteral("pasted"));
        }
        QCOMPARE(readOnly.text(), QStringLiteral("fixed"));
        QCOMPARE(readOnlyMemo.text(), QStringLiteral("select 2"));

        // And they do it: the list copies its selected rows and selects all of them.
        list.clearSelection();
        list.topLevelItem(1)->setSelected(true);
        cmd->actEditCopyExecute(&list);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("b"));
        cmd->actEditSelectAllExecute(&list);
        QCOMPARE(list.selectedItems().size(), 3);
        // The grid copies its current cell.
        cmd->actEditCopyExecute(&grid);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("cell"));
        // An edit takes undo and redo of what was typed, and paste.
        edit.clear();
        edit.setFocus();
        QTest::keyClicks(&edit, QStringLiteral("ab"));
        cmd->actEditUndoExecute(&edit);
        QVERIFY(edit.text() != QStringLiteral("ab"));
        cmd->actEditRedoExecute(&edit);
        QCOMPARE(edit.text(), QStringLiteral("ab"));
        QApplication::clipboard()->setText(QStringLiteral("-x"));
        cmd->actEditPasteExecute(&edit);
        QCOMPARE(edit.text(), QStringLiteral("ab-x"));
        // The combo's own edit takes the paste.
        combo.setEditText(QString());
        cmd->actEditPasteExecute(&combo);
        QCOMPARE(combo.currentText(), QStringLiteral("-x"));
        QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QLatin1Char('|'))));
        qInstallMessageHandler(previous);
        warnings = nullptr;
        memo->setFocus();
    }

    void macroCommands()
    {
        QString caption, hint;
        QVERIFY(TkvEditCommands::actEditMacroSaveUpdate(memo, &caption, &hint));
        QCOMPARE(caption, QStringLiteral("マクロ記録開始"));
        QCOMPARE(hint, QStringLiteral("マクロ記録開始|キーボードマクロの記録を開始します。"));
        cmd->actEditMacroSaveExecute(memo);
        QVERIFY(TkvEditCommands::actEditMacroSaveUpdate(memo, &caption, &hint));
        QCOMPARE(caption, QStringLiteral("マクロ記録終了"));
        QCOMPARE(hint, QStringLiteral("マクロ記録終了|キーボードマクロの記録を終了します。"));
        QVERIFY(!TkvEditCommands::actEditMacroExecUpdate(memo));
        QTest::keyClicks(memo, QStringLiteral("ab"));
        cmd->actEditMacroSaveExecute(memo);
        QVERIFY(TkvEditCommands::actEditMacroExecUpdate(memo));
        cmd->actEditMacroExecExecute(memo);
        QCOMPARE(memo->text(), QStringLiteral("abab"));
        memo->setReadOnly(true);
        QVERIFY(!TkvEditCommands::actEditMacroSaveUpdate(memo, &caption, &hint));
        QCOMPARE(caption, QStringLiteral("マクロ記録開始"));
    }

    void boxSelection()
    {
        memo->setText(QStringLiteral("abcd\nefgh\nijkl"));
        cmd->actEditSelectModeExecute(memo);
        QCOMPARE(memo->SelectionMode(), smBox);
        memo->setCursorPosition(0, 1);
        QTest::keyClick(memo, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(memo, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(memo, Qt::Key_Right, Qt::ShiftModifier);
        QVERIFY(memo->SendScintilla(QsciScintillaBase::SCI_SELECTIONISRECTANGLE));
        QCOMPARE(memo->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONS), 2L);
        memo->removeSelectedText();
        QCOMPARE(memo->text(), QStringLiteral("ad\neh\nijkl"));
        cmd->actEditSelectModeExecute(memo);
        QCOMPARE(memo->SelectionMode(), smLine);
    }

    // "定義情報" opens every object of the selected name; it says why when it finds nothing.
    void openDefinition()
    {
        KvTestDatabase db;
        KV_REQUIRE_DB(db);
        QCOMPARE(db.exec(QStringLiteral("CREATE TABLE orders (id int PRIMARY KEY);"
                                        "CREATE INDEX orders_id ON orders (id);"
                                        "CREATE SCHEMA s2; CREATE TABLE s2.orders (x int);"
                                        "CREATE FUNCTION f_one(a int) RETURNS int LANGUAGE sql AS 'SELECT 1';"
                                        "CREATE AGGREGATE agg_one(int) (SFUNC = int4pl, STYPE = int);")),
                 QString());
        TkvConnection c;
        const KvServerInfo s = db.server();
        c.SetParam(QStringLiteral("Server"), s.host);
        c.SetParam(QStringLiteral("Port"), s.port);
        c.SetParam(QStringLiteral("Database"), db.name());
        c.SetParam(QStringLiteral("User_Name"), s.user);
        c.SetParam(QStringLiteral("Password"), s.password);
        c.Open();

        struct TOpened {
            int code;
            QString schema, name;
            quint32 oid;
            QString table;
        };
        QList<TOpened> opened;
        bool haveConnection = true;
        cmd->SetOpenProvider([&](TkvEditOpenContext &ctx) {
            if (!haveConnection)
                return false;
            ctx.Connection = &c;
            ctx.DefSchema = QStringLiteral("public");
            ctx.DBVer = 999999;
            ctx.ServerVersion = c.ServerVersion();
            ctx.OpenObject = [&](int code, const QString &schema, const QString &name, quint32 oid, const QString &table) {
                opened.append({code, schema, name, oid, table});
            };
            return true;
        });

        KvDialogAnswers d;
        memo->setText(QStringLiteral("select * from s2.orders"));
        memo->setSelection(0, 14, 0, 23);
        cmd->actEditOpenExecute(memo);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0].code, int(otTable));
        QCOMPARE(opened[0].schema, QStringLiteral("s2"));
        QCOMPARE(opened[0].name, QStringLiteral("orders"));
        QCOMPARE(opened[0].oid, 0u);

        opened.clear();
        memo->setText(QStringLiteral("orders_id f_one agg_one"));
        memo->setSelection(0, 0, 0, 9);
        cmd->actEditOpenExecute(memo);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0].code, int(otIndex));

        opened.clear();
        memo->setSelection(0, 10, 0, 15);
        cmd->actEditOpenExecute(memo);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0].code, int(otFunction));
        QCOMPARE(QString::number(opened[0].oid), db.scalar(QStringLiteral("SELECT 'f_one'::regproc::oid")));

        opened.clear();
        memo->setSelection(0, 16, 0, 23);
        cmd->actEditOpenExecute(memo);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0].code, int(otAggregate));
        QVERIFY(d.texts.isEmpty());

        // A name in double quotes stays part of the name: nothing found, and the user is told.
        memo->setText(QStringLiteral("\"orders\""));
        memo->selectAll(true);
        opened.clear();
        cmd->actEditOpenExecute(memo);
        QVERIFY(opened.isEmpty());
        QCOMPARE(d.texts, QStringList{"定義情報: オブジェクト \"orders\" は見つかりませんでした。"});

        haveConnection = false;
        d.clear();
        cmd->actEditOpenExecute(memo);
        QCOMPARE(d.texts, QStringList{"定義情報: 接続がありません。"});
        cmd->SetOpenProvider({});
    }

    // A routine named in the editor opens as the kind the object tree lists it under.
    void openDefinitionOfARoutine_data()
    {
        QTest::addColumn<QString>("make");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        QTest::newRow("procedure") << QStringLiteral("CREATE PROCEDURE p_one(a int) LANGUAGE sql AS 'SELECT 1'")
                                   << QStringLiteral("p_one") << int(otProcedure);
        QTest::newRow("function") << QStringLiteral("CREATE FUNCTION f_two(a int) RETURNS int LANGUAGE sql AS 'SELECT 1'")
                                  << QStringLiteral("f_two") << int(otFunction);
    }
    void openDefinitionOfARoutine()
    {
        QFETCH(QString, make);
        QFETCH(QString, name);
        QFETCH(int, code);
        KvTestDatabase db;
        KV_REQUIRE_DB(db);
        QCOMPARE(db.exec(make), QString());
        TkvConnection c;
        const KvServerInfo s = db.server();
        c.SetParam(QStringLiteral("Server"), s.host);
        c.SetParam(QStringLiteral("Port"), s.port);
        c.SetParam(QStringLiteral("Database"), db.name());
        c.SetParam(QStringLiteral("User_Name"), s.user);
        c.SetParam(QStringLiteral("Password"), s.password);
        c.Open();
        QList<std::pair<int, quint32>> opened;
        cmd->SetOpenProvider([&](TkvEditOpenContext &ctx) {
            ctx.Connection = &c;
            ctx.DefSchema = QStringLiteral("public");
            ctx.DBVer = 999999;
            ctx.ServerVersion = c.ServerVersion();
            ctx.OpenObject = [&](int code, const QString &, const QString &, quint32 oid, const QString &) {
                opened.append({code, oid});
            };
            return true;
        });
        KvDialogAnswers d;
        memo->setText(QStringLiteral("CALL public.") + name);
        memo->setSelection(0, 5, 0, memo->text().length());
        cmd->actEditOpenExecute(memo);
        cmd->SetOpenProvider({});
        QVERIFY2(d.texts.isEmpty(), qPrintable(d.texts.join(QLatin1Char('\n'))));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0].first, code);
        QCOMPARE(QString::number(opened[0].second),
                 db.scalar(QStringLiteral("SELECT oid FROM pg_proc WHERE proname = '%1'").arg(name)));
    }
};

KV_TEST_MAIN(TestKvEditCmd)
#include "test_kveditcmd.moc"
