// The child-window base: owner rules and query rebinding against the real server, task button,
// page keys, the close question and the layout written at close and read at the next creation.
#include "kvdialogs_testutil.h"
#include "kvform_toast.h"
#include "kvforms.h"
#include "kvmemo.h"
#include "kvevents.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvtestwindows.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QKeyEvent>
#include <QPointer>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// An edit that counts the keys it receives (to see that a swallowed key never arrives).
class CountingEdit : public TkvStrEdit {
public:
    // Counted before the base class handles the key and whatever modifiers are held, so 0 means
    // that neither page key reached the edit.
    int pageKeys = 0;

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->key() == Qt::Key_PageDown || e->key() == Qt::Key_PageUp)
            ++pageKeys;
        TkvStrEdit::keyPressEvent(e);
    }
};

// A child window as the definition windows build one: queries on the window and inside an
// embedded frame, a page control, an edit; layout under "GUI/TESTFORM".
class TTestForm : public TkvForm {
public:
    // FormCreate() runs last because it has to find the queries and controls already in place, and
    // because a virtual call such as LoadWindowSettings() reaches this class's override only once
    // the base constructor is done. With pages 0 no tab widget is made and pagMain stays null.
    TTestForm(QObject *AOwner, int pages = 3) : TkvForm(AOwner)
    {
        qryMain = new TkvQuery(this);
        auto *frame = new QWidget(this);
        // The frame, not the window, is the parent here, so a search of the window's direct
        // children would miss this query. The tests use it to see that binding goes down into
        // nested widgets.
        qryFrame = new TkvQuery(frame);
        auto *l = new QVBoxLayout(this);
        txtName = new CountingEdit;
        l->addWidget(txtName);
        l->addWidget(frame);
        if (pages > 0) {
            pagMain = new QTabWidget;
            for (int i = 0; i < pages; ++i)
                pagMain->addTab(new QWidget, QStringLiteral("ページ%1").arg(i + 1));
            l->addWidget(pagMain);
        }
        FormCreate();
    }
    void ChangedIsNew() override { ++changedIsNewCount; }
    // Stands in for a real compile. Clearing the modified flag is the one sign of success it
    // gives, so after a Yes to the close question the form can tell success from failure by that
    // flag.
    void Compile(QObject *Sender) override
    {
        compileSender = Sender;
        if (compileSucceeds)
            SetModified(false);
    }
    void Reload(QObject *Sender) override { reloadSender = Sender; }
    void DBChange(QObject *Sender) override { dbChangeSender = Sender; }
    // The current width and height are passed as fallbacks, so a form without stored values keeps
    // the size it has. The key path and value names must match those in SaveWindowSettings().
    void LoadWindowSettings() override
    {
        ++loadCount;
        if (SettingsRegistry->OpenKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\TESTFORM"), false)) {
            resize(SettingsRegistry->GetInteger(QStringLiteral("Width"), width()),
                   SettingsRegistry->GetInteger(QStringLiteral("Height"), height()));
            SettingsRegistry->CloseKey();
        }
    }
    // The counter goes up before the key is opened, so saveCount tells that a save was requested,
    // not that the values were written.
    void SaveWindowSettings() override
    {
        ++saveCount;
        if (SettingsRegistry->OpenKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\TESTFORM"), true)) {
            SettingsRegistry->WriteInteger(QStringLiteral("Width"), width());
            SettingsRegistry->WriteInteger(QStringLiteral("Height"), height());
            SettingsRegistry->CloseKey();
        }
    }

    TkvQuery *qryMain, *qryFrame;
    CountingEdit *txtName;
    QTabWidget *pagMain = nullptr;
    int changedIsNewCount = 0, loadCount = 0, saveCount = 0;
    // False by default, so a Compile() leaves the form modified unless a test sets this first.
    bool compileSucceeds = false;
    QObject *compileSender = nullptr, *reloadSender = nullptr, *dbChangeSender = nullptr;
};

// Asks the server which database the query really talks to, which a comparison of connection
// pointers can't show. The query is left open on return, and rebindOnlyOnChange relies on that
// when it checks Active().
QString CurrentDatabase(TkvQuery *q)
{
    q->SetSQL(QStringLiteral("SELECT current_database()"));
    q->Open();
    const QString name = q->AsString(0);
    return name;
}

} // namespace

class TestKvForms : public QObject {
    Q_OBJECT
private slots:
    // Runs once for the whole class. layoutReadBackAtNextCreation finalizes and initializes again
    // in the middle, and has to leave things initialized for the tests after it and for
    // cleanupTestCase().
    void initTestCase() { KvSubInitialize(); }
    void cleanupTestCase() { KvSubFinalize(); }

    void ownerFromConnectionWindow()
    {
        KvTestDatabase db;
        KV_REQUIRE_DB(db);
        // Locals are destroyed in reverse order, so the form goes before its connection window and
        // that one before the database. Keep the declarations in this order.
        TTestConnectionWindow conn(db);
        TTestForm f(&conn);
        QCOMPARE(f.OwnerForm(), static_cast<IkvConnectionWindow *>(&conn));
        QCOMPARE(f.qryMain->Connection(), conn.OwnerConnection());
        QCOMPARE(f.qryFrame->Connection(), conn.OwnerConnection()); // the frame's query too
        QCOMPARE(CurrentDatabase(f.qryFrame), db.name());
        // One load per creation, already done when the constructor returns.
        QCOMPARE(f.loadCount, 1);
        QCOMPARE(f.PageControl(), f.pagMain);
    }

    void ownerFromMainWindow()
    {
        KvTestDatabase db1, db2;
        KV_REQUIRE_DB(db1);
        KV_REQUIRE_DB(db2);
        TTestMainWindow main;
        {
            // No connection selected: no owner, queries unbound.
            TTestForm f(&main);
            QCOMPARE(f.OwnerForm(), nullptr);
            QCOMPARE(f.qryMain->Connection(), nullptr);
        }
        TTestConnectionWindow c1(db1), c2(db2);
        main.AddConnection(&c1);
        main.AddConnection(&c2);
        // Index 1 is c2, the second connection added. It is selected before the form is created
        // because the form takes its owner from the selection at that moment.
        main.FCombo->setCurrentIndex(1);
        TTestForm f(&main);
        QCOMPARE(f.OwnerForm(), static_cast<IkvConnectionWindow *>(&c2));
        QCOMPARE(CurrentDatabase(f.qryMain), db2.name());

        // A window created by that child window shares its owner.
        TTestForm child(&f);
        // The owner comes through f here, not through the main window's combo box.
        QCOMPARE(child.OwnerForm(), static_cast<IkvConnectionWindow *>(&c2));
        QCOMPARE(CurrentDatabase(child.qryFrame), db2.name());

        // Anything else gives no owner.
        QObject other;
        TTestForm none(&other);
        QCOMPARE(none.OwnerForm(), nullptr);
    }

    // A window whose connection window is destroyed without closing it first goes as well: its
    // owner reads null at once, and the window (a modified one too, nothing can be compiled
    // any more) is freed when the events come round. A script window made without a display
    // is left to the code that made it.
    void windowGoesWithItsOwner()
    {
        KvTestDatabase db;
        KV_REQUIRE_DB(db);
        // On the heap so that it can be deleted while both forms are still alive.
        auto *conn = new TTestConnectionWindow(db);
        QPointer<TTestForm> shown = new TTestForm(conn);
        shown->show();
        shown->SetModified(true);
        TTestForm text(conn);
        // Set after the constructor has finished, so whether this window is spared can't be
        // settled at creation. It has to be decided once the owner goes.
        text.SourceMode = smText;
        QCOMPARE(shown->OwnerForm(), static_cast<IkvConnectionWindow *>(conn));
        delete conn;
        // Right after the delete the window still exists with a null owner: the freeing is
        // deferred, so code still running in the window isn't left with a dead object.
        QVERIFY(shown);
        QCOMPARE(shown->OwnerForm(), nullptr);
        QCOMPARE(text.OwnerForm(), nullptr);
        // Keeps processing events until the pointer reads null or the wait times out, since the
        // freeing needs the event loop.
        QTRY_VERIFY(!shown);
        // The script window is still there (a freeing of it would free it twice here).
        QCOMPARE(text.SourceMode, smText);
    }

    void rebindOnlyOnChange()
    {
        KvTestDatabase db1, db2;
        KV_REQUIRE_DB(db1);
        KV_REQUIRE_DB(db2);
        TTestConnectionWindow c1(db1), c2(db2);
        TTestForm f(&c1);
        QCOMPARE(CurrentDatabase(f.qryMain), db1.name());
        // CurrentDatabase() left the query open. Without an open query the checks below could not
        // tell a rebinding from doing nothing.
        QVERIFY(f.qryMain->Active());
        f.SetOwnerForm(&c1); // the same owner: nothing is closed
        QVERIFY(f.qryMain->Active());
        f.SetOwnerForm(&c2); // another: closed and rebound
        // Closed at once by the owner change and not reopened. The next CurrentDatabase() call
        // opens it on the new connection.
        QVERIFY(!f.qryMain->Active());
        QCOMPARE(f.qryMain->Connection(), c2.OwnerConnection());
        QCOMPARE(CurrentDatabase(f.qryMain), db2.name());
        QCOMPARE(CurrentDatabase(f.qryFrame), db2.name());
    }

    void activateSelectsConnection()
    {
        KvTestDatabase db1, db2;
        KV_REQUIRE_DB(db1);
        KV_REQUIRE_DB(db2);
        TTestMainWindow main;
        TTestConnectionWindow c1(db1), c2(db2);
        main.AddConnection(&c1);
        main.AddConnection(&c2);
        main.FCombo->setCurrentIndex(1);
        TTestForm f(&c1);
        f.CreateTaskButton();
        TTestForm g(&c2);
        g.CreateTaskButton();
        // Creating a task button also presses it, so the later form's button is down and the
        // earlier one's has come up.
        QVERIFY(g.TaskButton()->isChecked());
        QVERIFY(!f.TaskButton()->isChecked()); // one pressed button in the group
        // The spy is set up after both forms exist, so it counts only what Activate() causes. The
        // index goes from 1 to 0 and yet no signal may arrive.
        QSignalSpy changed(main.FCombo, &QComboBox::currentIndexChanged);
        f.Activate();
        QCOMPARE(main.FCombo->currentIndex(), 0);
        QCOMPARE(changed.count(), 0); // only the selection changes, no change handler runs
        QVERIFY(f.TaskButton()->isChecked());
        QVERIFY(!g.TaskButton()->isChecked());
    }

    void taskCaption_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shown");
        QTest::newRow("short") << QStringLiteral("テーブル - ab") << QStringLiteral("テーブル - ab");
        // Four kana, three characters for " - " and six letters make 13, one over the limit. The
        // first 12 are kept and an ellipsis is added. Length is counted in characters, so kana
        // weigh the same as letters.
        QTest::newRow("japanese 13") << QStringLiteral("テーブル - abcdef") << QStringLiteral("テーブル - abcde…");
        // The limit itself: 12 characters pass unchanged, and the next row with 13 is cut.
        QTest::newRow("exactly 12") << QStringLiteral("123456789012") << QStringLiteral("123456789012");
        QTest::newRow("13") << QStringLiteral("1234567890123") << QStringLiteral("123456789012…");
    }
    void taskCaption()
    {
        QFETCH(QString, caption);
        QFETCH(QString, shown);
        TTestMainWindow main;
        TTestForm f(nullptr);
        f.SetTaskCaption(caption); // no button yet: nothing
        QCOMPARE(f.TaskCaption(), QString());
        f.setWindowTitle(QStringLiteral("ビュー - public.v1"));
        f.CreateTaskButton();
        // The hint holds the full window title, uncut, and follows later title changes. The
        // button's caption is set separately through SetTaskCaption().
        QCOMPARE(f.TaskButton()->toolTip(), QStringLiteral("ビュー - public.v1"));
        f.SetTaskCaption(caption);
        QCOMPARE(f.TaskCaption(), shown);
        f.setWindowTitle(QStringLiteral("別のキャプション"));
        QCOMPARE(f.TaskButton()->toolTip(), QStringLiteral("別のキャプション"));
    }

    // The second SetIsNew(false) changes nothing but must still notify, so three calls give a
    // count of 3. A shortcut for equal values would break this.
    void isNewAlwaysNotifies()
    {
        TTestForm f(nullptr);
        f.SetIsNew(false);
        f.SetIsNew(false);
        f.SetIsNew(true);
        QCOMPARE(f.changedIsNewCount, 3);
        QVERIFY(f.IsNew());
    }

    // The handlers' effects are checked straight after each send, without processing events, so
    // delivery has to be synchronous. The form passes itself as the sender.
    void messages()
    {
        TTestForm f(nullptr);
        QVERIFY(KvSendMessage(&f, KV_WM_DBCHANGE));
        QCOMPARE(f.dbChangeSender, &f);
        QVERIFY(KvSendMessage(&f, KV_WM_RELOAD));
        QCOMPARE(f.reloadSender, &f);
    }

    // Ctrl switches the pages whatever Shift or Alt is held with it.
    void pageKeys_data()
    {
        QTest::addColumn<int>("extra");
        QTest::newRow("Ctrl") << int(Qt::NoModifier);
        QTest::newRow("Ctrl+Shift") << int(Qt::ShiftModifier);
        QTest::newRow("Ctrl+Alt") << int(Qt::AltModifier);
        QTest::newRow("Ctrl+Shift+Alt") << int(Qt::ShiftModifier | Qt::AltModifier);
    }
    void pageKeys()
    {
        QFETCH(int, extra);
        const Qt::KeyboardModifiers mods = Qt::ControlModifier | Qt::KeyboardModifiers(extra);
        TTestForm f(nullptr);
        f.show();
        f.activateWindow();
        // Focus and key delivery depend on the window being active, so the test waits for that
        // before it sets the focus.
        QVERIFY(QTest::qWaitForWindowActive(&f));
        f.txtName->setFocus();
        QCOMPARE(f.pagMain->currentIndex(), 0);
        QTest::keyClick(f.txtName, Qt::Key_PageDown, mods);
        QCOMPARE(f.pagMain->currentIndex(), 1);
        // From here on the keys go to whatever has the focus, because switching pages may move it.
        // The index runs 0, 1, 2, stays at 2 on the last page, then goes back to 1.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, mods);
        QCOMPARE(f.pagMain->currentIndex(), 2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, mods);
        QCOMPARE(f.pagMain->currentIndex(), 2); // no wrapping
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, mods);
        QCOMPARE(f.pagMain->currentIndex(), 1);
        QCOMPARE(f.txtName->pageKeys, 0);
    }

    void pageKeysSwallowedWithOnePage_data()
    {
        QTest::addColumn<int>("pages");
        // The null pagMain case: the key handling must cope with a form that has no tab widget and
        // still swallow the keys.
        QTest::newRow("no page control") << 0;
        QTest::newRow("one page") << 1;
    }
    void pageKeysSwallowedWithOnePage()
    {
        QFETCH(int, pages);
        TTestForm f(nullptr, pages);
        f.show();
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        f.txtName->setFocus();
        QTest::keyClick(f.txtName, Qt::Key_PageDown, Qt::ControlModifier);
        QTest::keyClick(f.txtName, Qt::Key_PageUp, Qt::ControlModifier);
        QCOMPARE(f.txtName->pageKeys, 0);
        // The swallowed keys must not move the focus either.
        QCOMPARE(QApplication::focusWidget(), f.txtName);
        // Also proves that the counter works, so the 0 above isn't just an edit that receives
        // nothing.
        QTest::keyClick(f.txtName, Qt::Key_PageDown); // without Ctrl it arrives
        QCOMPARE(f.txtName->pageKeys, 1);
    }

    void closeQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("compileSucceeds");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("compiled");
        // The form closes although it is still modified, and Compile() is never called.
        QTest::newRow("No closes without compiling") << IDNO << false << true << false;
        // compileSucceeds is true here so that the form staying open can be put down to the answer
        // and not to a failed compile.
        QTest::newRow("Cancel keeps it") << IDCANCEL << true << false << false;
        QTest::newRow("Yes, compile fails: kept") << IDYES << false << false << true;
        QTest::newRow("Yes, compile succeeds: closed") << IDYES << true << true << true;
    }
    void closeQuestion()
    {
        QFETCH(int, answer);
        QFETCH(bool, compileSucceeds);
        QFETCH(bool, closes);
        QFETCH(bool, compiled);
        // Answers the message box with the given button and records its text, so close() doesn't
        // wait for a user.
        KvDialogAnswers asked(answer);
        // Made with new because a closed form deletes itself. The QPointer turns null when that
        // happens.
        QPointer<TTestForm> f = new TTestForm(nullptr);
        f->show();
        f->SetModified(true);
        f->compileSucceeds = compileSucceeds;
        const bool closed = f->close();
        QCOMPARE(asked.texts, QStringList{QStringLiteral("情報が変更されています。コンパイルしますか？")});
        QCOMPARE(closed, closes);
        // Reading the form after a successful close is valid here: its deletion is only posted and
        // has not run yet. These checks must stay above the sendPostedEvents() call.
        QCOMPARE(f->compileSender != nullptr, compiled);
        QCOMPARE(f->saveCount, closes ? 1 : 0); // the layout is written only on a real close
        // Deferred deletes are not carried out by ordinary event processing at this level, so they
        // are asked for by type.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(f.isNull(), closes); // a closed window is freed
        // Frees the form in the rows where it stayed open. In the others the pointer is null and
        // delete does nothing.
        delete f.data();
    }

    void unmodifiedOrToastClosesWithoutAsking()
    {
        // With Cancel as the answer, a question asked by mistake would also make CloseQuery()
        // return false.
        KvDialogAnswers asked(IDCANCEL);
        TTestForm f(nullptr);
        // The form lives on the stack, so it must not be deleted by a close.
        f.setAttribute(Qt::WA_DeleteOnClose, false);
        QVERIFY(f.CloseQuery());
        f.SetModified(true);
        KvSetToastWindow(&f, true);
        // The form is modified at this point, so the toast mark alone lets it through.
        QVERIFY(f.CloseQuery());
        QVERIFY(asked.texts.isEmpty());
        // The mark is the window's own: another modified window still asks.
        TTestForm g(nullptr);
        g.setAttribute(Qt::WA_DeleteOnClose, false);
        g.SetModified(true);
        QVERIFY(!g.CloseQuery());
        QCOMPARE(asked.texts.size(), 1);
    }

    void layoutReadBackAtNextCreation()
    {
        // Removes a layout left by an earlier run or by another test here that closed a form, so
        // the size read back can only come from this one.
        SettingsRegistry->DeleteKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\TESTFORM"));
        {
            auto *f = new TTestForm(nullptr);
            f->show();
            // A size set by hand, which the load must restore. Both numbers are compared at the
            // end.
            f->resize(432, 321);
            QVERIFY(f->close());
        }
        // Frees the closed form before the shared state it may use is torn down below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Written to the settings file, then read by a fresh store as a new run would.
        SettingsRegistry->Flush();
        KvSubFinalize();
        KvSubInitialize();
        TTestForm g(nullptr);
        QCOMPARE(g.size(), QSize(432, 321));
    }

    void activationInsideWorkArea()
    {
        KvTestDatabase db1, db2;
        KV_REQUIRE_DB(db1);
        KV_REQUIRE_DB(db2);
        TTestMainWindow main;
        TTestConnectionWindow c1(db1), c2(db2);
        main.AddConnection(&c1);
        main.AddConnection(&c2);
        // Declared after the connection windows so that it is destroyed first and takes the
        // remaining form with it while that form's owner still exists.
        QMdiArea area;
        auto *f1 = new TTestForm(&c1);
        auto *f2 = new TTestForm(&c2);
        QMdiSubWindow *s1 = area.addSubWindow(f1);
        QMdiSubWindow *s2 = area.addSubWindow(f2);
        area.resize(600, 400);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        // No direct call to Activate() here: the work area's own activation has to reach the form
        // and move the combo box to its connection, 0 for c1 and 1 for c2.
        area.setActiveSubWindow(s1);
        QCOMPARE(main.FCombo->currentIndex(), 0);
        area.setActiveSubWindow(s2);
        QCOMPARE(main.FCombo->currentIndex(), 1);
        // Closing the sub-window closes (and frees) the child window.
        QPointer<TTestForm> p2 = f2;
        QVERIFY(s2->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(p2.isNull());
        // Closing one sub-window must not write the layout of another that stays open.
        QCOMPARE(f1->saveCount, 0);
    }

    void editsLoseCaseConversion_data()
    {
        QTest::addColumn<bool>("useLowerName");
        QTest::newRow("UserUpperName on") << true;
        QTest::newRow("UserUpperName off") << false;
    }
    void editsLoseCaseConversion()
    {
        QFETCH(bool, useLowerName);
        const bool saved = Option.UseLowerName;
        Option.UseLowerName = useLowerName;
        struct CaseForm : TkvForm {
            TkvStrEdit *txtName;
            TkvComboBox *cmbSchema;
            CaseForm() : TkvForm(nullptr)
            {
                auto *frame = new QWidget(this); // inside an embedded frame as well
                txtName = new TkvStrEdit(frame);
                // Lower case is set before FormCreate(), which is expected to put it back to
                // normal when UseLowerName is on and to leave it alone when off.
                txtName->SetCharCase(ecLowerCase);
                cmbSchema = new TkvComboBox(this);
                cmbSchema->SetCharCase(ecLowerCase);
                FormCreate();
            }
        } f;
        // Restored before the checks, so they show what the form took over at creation and not the
        // current global value.
        Option.UseLowerName = saved;
        QCOMPARE(f.UseLowerName(), useLowerName);
        QCOMPARE(f.txtName->CharCase(), useLowerName ? ecNormal : ecLowerCase);
        QCOMPARE(f.cmbSchema->CharCase(), useLowerName ? ecNormal : ecLowerCase);
        f.txtName->setFocus();
        QTest::keyClicks(f.txtName, QStringLiteral("AbC"));
        // Typing shows that the setting has an effect: "AbC" stays as typed without conversion and
        // becomes "abc" with it.
        QCOMPARE(f.txtName->text(), useLowerName ? QStringLiteral("AbC") : QStringLiteral("abc"));
    }

    // Every editor of a child window, also one on an embedded frame, takes the user's editor
    // settings and the one shared keyboard macro at creation.
    void editorsTakeUserSettings()
    {
        const TkvEditorOption saved = EditorOption;
        EditorOption.FontName = QStringLiteral("Noto Sans Mono CJK JP");
        EditorOption.FontSize = 17;
        // The low byte 0x80 is red, so the lexer's colour is expected as QColor(0x80, 0, 0). In
        // the next value the high byte 0xE0 is blue, giving QColor(0xFF, 0xFF, 0xE0).
        EditorOption.FontColor = 0x000080; // dark red (blue, green, red from high to low byte)
        EditorOption.Color = 0xE0FFFF;     // light yellow
        struct EditorForm : TkvForm {
            explicit EditorForm(QObject *owner) : TkvForm(owner)
            {
                auto *frame = new QWidget(this);
                onFrame = new TkvMemo(frame);
                onWindow = new TkvMemo(this);
                FormCreate();
            }
            TkvMemo *onFrame;
            TkvMemo *onWindow;
        } form(nullptr);
        // The editors already have their settings from FormCreate(), so the global can go back
        // before anything is compared.
        EditorOption = saved;
        for (TkvMemo *m : {form.onFrame, form.onWindow}) {
            QCOMPARE(m->lexer()->defaultFont().family(), QStringLiteral("Noto Sans Mono CJK JP"));
            QCOMPARE(m->lexer()->defaultFont().pointSize(), 17);
            QCOMPARE(m->lexer()->defaultColor(), QColor(0x80, 0, 0));
            QCOMPARE(m->lexer()->defaultPaper(), QColor(0xFF, 0xFF, 0xE0));
            // Compares the list object itself. Sharing it is what lets one editor replay what
            // another recorded.
            QCOMPARE(m->MacroList(), EditorMacroList());
        }
        // A keystroke recorded in one editor is replayed by the other.
        form.onWindow->BeginRec();
        QTest::keyClicks(form.onWindow, QStringLiteral("ab"));
        form.onWindow->EndRec();
        // Emptied first, so the "ab" found afterwards can only come from the replay.
        form.onFrame->setText(QString());
        form.onFrame->Execute();
        QCOMPARE(form.onFrame->text(), QStringLiteral("ab"));
    }

    void schemaPrefix_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("owner");
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("def");
        QTest::addColumn<QString>("prefix");
        // In show mode the owner setting is ignored: 2 would drop the prefix in text mode, and a
        // schema equal to the default would drop it with 1, yet "public." is expected.
        QTest::newRow("show always") << int(smShow) << 2 << "public" << "public" << "public.";
        QTest::newRow("show blank") << int(smShow) << 0 << "   " << "x" << "";
        QTest::newRow("text 0") << int(smText) << 0 << "s1" << "s1" << "s1.";
        // The schema is trimmed before the comparison, so " s1 " equals the default s1 and needs
        // no prefix.
        QTest::newRow("text 1 same") << int(smText) << 1 << " s1 " << "s1" << "";
        // The comparison is case-sensitive, so S1 is not the default s1. The name is quoted
        // because PostgreSQL folds unquoted names to lower case.
        QTest::newRow("text 1 case") << int(smText) << 1 << "S1" << "s1" << "\"S1\".";
        QTest::newRow("text 1 other") << int(smText) << 1 << "s2" << "s1" << "s2.";
        QTest::newRow("text 2") << int(smText) << 2 << "s2" << "s1" << "";
        // A blank schema gives an empty prefix, not a lone dot, even with the setting that
        // otherwise writes one.
        QTest::newRow("text 0 blank") << int(smText) << 0 << " " << "s1" << "";
    }
    void schemaPrefix()
    {
        QFETCH(int, mode);
        QFETCH(int, owner);
        QFETCH(QString, schema);
        QFETCH(QString, def);
        QFETCH(QString, prefix);
        const bool lower = Option.UseLowerName;
        // With this option off, plain lower-case names such as s2 stay unquoted, which the
        // expected prefixes in the table depend on.
        Option.UseLowerName = false; // quote only what needs it
        ScriptOption.Owner = owner;
        TTestForm f(nullptr);
        f.SourceMode = TSourceMode(mode);
        QCOMPARE(f.GetSchemaPrefix(schema, def), prefix);
        // Only for text mode with owner 1: there an object's own schema counts as the default, so
        // no prefix is written for it.
        if (mode == smText && owner == 1)
            QCOMPARE(f.GetOwnSchemaPrefix(schema), QString());
        Option.UseLowerName = lower;
    }
};

KV_TEST_MAIN(TestKvForms)
#include "test_kvforms.moc"
