// The user-command editor: commands created, changed, renumbered, renamed and deleted, read back
// by the menus' own reader (order, shortcut, the switches, an SQL text with line breaks, "<", "&"
// and quotes unchanged); the list order; the refusals; the change question on another row, on
// the row shown and on closing; and the menus of the main and connection windows rebuilt after
// the editor closes.
#include "fmain.h"
#include "fobject.h"
#include "fusercmd.h"
#include "fusrcmd.h"
#include "kvdialogs_testutil.h"
#include "kvdoc.h"
#include "kvmemo.h"
#include "kvstdctl.h"
#include "kvsub_guard.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"
#include "kvwindowkeys.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QToolBar>

namespace {

const QString kNasty = QStringLiteral("SELECT '<a & b>' AS \"q\"\"x\", 'it''s'\r\n"
                                      "  FROM t -- &NAME\r\n\r\n\tWHERE x < 1 && y > \"2\"");

void writeCommand(const QString &Name, int Seq, const QString &SQL = QStringLiteral("SELECT 1"), int ShortCut = 0)
{
    TkvDocElement e;
    e.Name = QStringLiteral("USERCMD");
    e.SetAttr(QStringLiteral("SEQ"), Seq);
    e.SetAttr(QStringLiteral("NAME"), Name);
    e.SetAttr(QStringLiteral("SHORTCUT"), ShortCut);
    e.SetFlag(QStringLiteral("DIALOG"), false);
    e.SetFlag(QStringLiteral("SQLWINDOW"), false);
    e.SetFlag(QStringLiteral("ERROR"), false);
    e.SetAttr(QStringLiteral("SQL"), SQL);
    KvWriteDoc(KvDocPath(TkvDocKind::UserCmd, Name), e);
}

QStringList listed(const TfrmUserCommand &Dlg)
{
    QStringList names;
    for (int i = 0; i < Dlg.lstCommand->count(); ++i)
        names << Dlg.lstCommand->item(i)->text();
    return names;
}

QStringList menuOrder()
{
    QStringList names;
    for (const TkvUserCommandItem &c : ListUserCommands())
        names << c.Name;
    return names;
}

int rowOf(const TfrmUserCommand &Dlg, const QString &Name)
{
    const auto found = Dlg.lstCommand->findItems(Name, Qt::MatchExactly);
    return found.isEmpty() ? -1 : Dlg.lstCommand->row(found.first());
}

// A click on a row of the list, as the user gives it.
void clickRow(TfrmUserCommand &Dlg, const QString &Name)
{
    QListWidgetItem *item = Dlg.lstCommand->item(rowOf(Dlg, Name));
    QTest::mouseClick(Dlg.lstCommand->viewport(), Qt::LeftButton, Qt::NoModifier,
                      Dlg.lstCommand->visualItemRect(item).center());
}

} // namespace

class TestFUsrCmd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void listOrder();
    void createEditReorderRenameDelete();
    void shortcutClearedByKeys_data();
    void shortcutClearedByKeys();
    void shortcutKeptBySave_data();
    void shortcutKeptBySave();
    void refusals();
    void unreadableFiles();
    void changeQuestionOnAnotherRow_data();
    void changeQuestionOnAnotherRow();
    void changeQuestionOnTheRowShown();
    void closeAsksToo();
    void menusRebuiltAfterTheEditor();
    void screenshot();

private:
    void show(TfrmUserCommand &Dlg);
    KvWindowHost FHost;
};

void TestFUsrCmd::initTestCase()
{
    KvSubInitialize();
    TfrmUserCommand::Register();
    // Alt and a button's letter, as the program routes it in every window.
    KvInstallWindowKeys();
}

void TestFUsrCmd::cleanupTestCase()
{
    KvSubFinalize();
}

void TestFUsrCmd::init()
{
    KvResetOptions();
    QDir(KvDocFolder(TkvDocKind::UserCmd)).removeRecursively();
}

void TestFUsrCmd::cleanup()
{
    TfrmUserCommand::ExecHook() = nullptr;
    FHost.Stop();
}

void TestFUsrCmd::show(TfrmUserCommand &Dlg)
{
    KvGuard([&Dlg] { Dlg.LoadCommandList(); });
    Dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Dlg));
}

void TestFUsrCmd::listOrder()
{
    writeCommand(QStringLiteral("B"), 1);
    writeCommand(QStringLiteral("A"), 2);
    writeCommand(QStringLiteral("C"), 1);
    TfrmUserCommand dlg;
    dlg.LoadCommandList();
    QCOMPARE(listed(dlg), QStringList({"B", "C", "A"}));
    QCOMPARE(menuOrder(), QStringList({"B", "C", "A"}));
    // The first command is shown.
    QCOMPARE(dlg.txtName->text(), QStringLiteral("B"));
    QCOMPARE(dlg.txtSeq->text(), QStringLiteral("1"));
    QVERIFY(!dlg.Modified());
}

void TestFUsrCmd::createEditReorderRenameDelete()
{
    KvDialogAnswers answers(IDYES);
    TfrmUserCommand dlg;
    show(dlg);
    QCOMPARE(dlg.lstCommand->count(), 0);
    QVERIFY(!dlg.actSave->isEnabled() && !dlg.actAdd->isEnabled() && !dlg.actDelete->isEnabled());

    // A new command: the name typed in lower case is written in upper case.
    QTest::keyClicks(dlg.txtName, QStringLiteral("first"));
    QCOMPARE(dlg.txtName->text(), QStringLiteral("FIRST"));
    dlg.txtSeq->setText(QStringLiteral("5"));
    dlg.hotCommand->setKeySequence(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F5));
    dlg.chkDialog->click();
    dlg.chkError->click();
    dlg.txtSQL->setText(kNasty);
    QVERIFY(dlg.Modified() && dlg.actAdd->isEnabled() && !dlg.actSave->isEnabled());
    dlg.actAdd->trigger();
    QVERIFY(answers.texts.isEmpty());
    QVERIFY(!dlg.Modified());
    QCOMPARE(listed(dlg), QStringList{"FIRST"});
    const TkvUserCommand first = GetCommandValue(QStringLiteral("FIRST"));
    QCOMPARE(first.SQL, kNasty);
    QVERIFY(first.Dialog && !first.SQLWindow && first.Error);
    QCOMPARE(ListUserCommands().first().ShortCut, 24692); // 116 + 8192 + 16384
    QCOMPARE(ShortCutToKeySequence(24692), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F5));

    // A second one with a lower number comes first.
    dlg.txtName->setText(QStringLiteral("SECOND"));
    dlg.txtSeq->setText(QStringLiteral("1"));
    dlg.hotCommand->clear();
    dlg.txtSQL->setText(QStringLiteral("SELECT 2"));
    dlg.actAdd->trigger();
    QCOMPARE(listed(dlg), QStringList({"SECOND", "FIRST"}));
    QCOMPARE(menuOrder(), QStringList({"SECOND", "FIRST"}));
    QCOMPARE(GetCommandValue(QStringLiteral("FIRST")).SQL, kNasty); // the one it was typed over stays

    // Changed and saved in place; a new number reorders the list.
    clickRow(dlg, QStringLiteral("FIRST"));
    QCOMPARE(dlg.txtSQL->text(), kNasty);
    QCOMPARE(dlg.hotCommand->keySequence(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F5));
    dlg.txtSeq->setText(QStringLiteral("0"));
    dlg.txtSQL->setText(kNasty + QStringLiteral("\r\n-- more"));
    QVERIFY(dlg.actSave->isEnabled());
    dlg.actSave->trigger();
    QCOMPARE(listed(dlg), QStringList({"FIRST", "SECOND"}));
    QCOMPARE(menuOrder(), QStringList({"FIRST", "SECOND"}));
    QCOMPARE(GetCommandValue(QStringLiteral("FIRST")).SQL, kNasty + QStringLiteral("\r\n-- more"));
    QCOMPARE(dlg.lstCommand->currentItem()->text(), QStringLiteral("FIRST"));

    // A new name: save is off, add writes a second file and the old command stays.
    dlg.txtName->setText(QStringLiteral("RENAMED"));
    QVERIFY(!dlg.actSave->isEnabled());
    dlg.actAdd->trigger();
    QCOMPARE(listed(dlg), QStringList({"FIRST", "RENAMED", "SECOND"}));
    QCOMPARE(GetCommandValue(QStringLiteral("RENAMED")).SQL, kNasty + QStringLiteral("\r\n-- more"));

    // Delete after Yes (the question's default is No).
    clickRow(dlg, QStringLiteral("FIRST"));
    answers.clear();
    dlg.actDelete->trigger();
    QCOMPARE(answers.texts, QStringList{QStringLiteral("選択中のコマンドを削除しますか？")});
    QCOMPARE(answers.requests.first().Flags & 0xF00, MB_DEFBUTTON2);
    QVERIFY(!QFile::exists(KvDocPath(TkvDocKind::UserCmd, QStringLiteral("FIRST"))));
    QCOMPARE(listed(dlg), QStringList({"RENAMED", "SECOND"}));
    QCOMPARE(menuOrder(), QStringList({"RENAMED", "SECOND"}));
    // No keeps it.
    answers.answer = IDNO;
    dlg.actDelete->trigger();
    QCOMPARE(listed(dlg), QStringList({"RENAMED", "SECOND"}));

    // Undo after Yes brings back what was loaded.
    answers.answer = IDYES;
    clickRow(dlg, QStringLiteral("SECOND"));
    dlg.txtSQL->setText(QStringLiteral("SELECT 'changed'"));
    dlg.actRefresh->trigger();
    QCOMPARE(answers.last(), QStringLiteral("全ての変更を取り消しますか？"));
    QCOMPARE(dlg.txtSQL->text(), QStringLiteral("SELECT 2"));
    QVERIFY(!dlg.Modified());
}

// The shortcut field is set back to none by Backspace or Delete pressed alone, as a hot-key
// control is; saved, the command's file holds no key. With a modifier the key is recorded.
void TestFUsrCmd::shortcutClearedByKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("saved");
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << int(Qt::NoModifier) << 0;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << int(Qt::NoModifier) << 0;
    QTest::newRow("Ctrl+Delete") << int(Qt::Key_Delete) << int(Qt::ControlModifier) << 46 + 16384;
}

void TestFUsrCmd::shortcutClearedByKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, saved);
    writeCommand(QStringLiteral("KEYED"), 1, QStringLiteral("SELECT 1"), 24692); // Ctrl+Shift+F5
    KvDialogAnswers answers(IDYES);
    TfrmUserCommand dlg;
    show(dlg);
    QCOMPARE(dlg.hotCommand->keySequence(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F5));
    QApplication::setActiveWindow(&dlg);
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    dlg.hotCommand->setFocus();
    QTRY_VERIFY(dlg.hotCommand->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_COMPARE(dlg.hotCommand->keySequence(), ShortCutToKeySequence(saved));
    QVERIFY(dlg.Modified() && dlg.actSave->isEnabled());
    dlg.actSave->trigger();
    QCOMPARE(ListUserCommands().value(0).ShortCut, saved);
}

// The key pressed in the shortcut field is what a save writes, and after the save nothing is
// changed: not later, when the field's recording would end, nor when the focus leaves it for the
// list (a click on the command shown reloads it without a question). Alt with a button's letter,
// pressed in the field, runs the button and leaves the key as it is: Alt+X closes the window
// without a question, the saved key kept.
void TestFUsrCmd::shortcutKeptBySave_data()
{
    QTest::addColumn<bool>("saveByKey");  // 保存 by Alt+S in the field, else by a click on its button
    QTest::addColumn<bool>("clickShown"); // a click on the command shown after the save
    QTest::newRow("save clicked") << false << false;
    QTest::newRow("save by Alt+S") << true << false;
    QTest::newRow("save clicked, then the command shown clicked") << false << true;
}

void TestFUsrCmd::shortcutKeptBySave()
{
    QFETCH(bool, saveByKey);
    QFETCH(bool, clickShown);
    writeCommand(QStringLiteral("CMD1"), 1, QStringLiteral("SELECT 1"), 24692); // Ctrl+Shift+F5
    KvDialogAnswers answers(IDYES);
    TfrmUserCommand dlg;
    show(dlg);
    QApplication::setActiveWindow(&dlg);
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    const QKeySequence pressed(Qt::CTRL | Qt::SHIFT | Qt::Key_F7);
    auto *field = dlg.hotCommand->findChild<QLineEdit *>();
    QVERIFY(field);
    auto clickIntoField = [&dlg] {
        QTest::mouseClick(dlg.hotCommand, Qt::LeftButton);
        QTRY_VERIFY(dlg.hotCommand->hasFocus());
    };

    clickRow(dlg, QStringLiteral("CMD1"));
    clickIntoField();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F7, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(dlg.hotCommand->keySequence(), pressed);
    QVERIFY(dlg.Modified() && dlg.actSave->isEnabled());
    if (saveByKey)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
    else
        QTest::mouseClick(dlg.tolCommand->widgetForAction(dlg.actSave), Qt::LeftButton);
    QCOMPARE(ListUserCommands().value(0).ShortCut, 24694); // 118 + 8192 + 16384
    QVERIFY(answers.texts.isEmpty());
    // The field shows the key as one that is done with.
    QTRY_COMPARE(field->text(), pressed.toString(QKeySequence::NativeText));
    QCOMPARE(dlg.hotCommand->keySequence(), pressed);
    QVERIFY(!dlg.Modified());
    QVERIFY(!dlg.actSave->isEnabled() && !dlg.actAdd->isEnabled() && !dlg.actRefresh->isEnabled());

    if (clickShown) {
        clickRow(dlg, QStringLiteral("CMD1"));
        QVERIFY(answers.texts.isEmpty());
        QVERIFY(!dlg.Modified());
        QVERIFY(!dlg.actSave->isEnabled() && !dlg.actAdd->isEnabled() && !dlg.actRefresh->isEnabled());
        QCOMPARE(dlg.hotCommand->keySequence(), pressed);
        clickIntoField();
    }
    QVERIFY(dlg.hotCommand->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_X, Qt::AltModifier);
    QTRY_VERIFY(!dlg.isVisible());
    QVERIFY(answers.texts.isEmpty());
    QCOMPARE(ListUserCommands().value(0).ShortCut, 24694);
}

void TestFUsrCmd::refusals()
{
    writeCommand(QStringLiteral("TAKEN"), 1);
    writeCommand(QStringLiteral("MINE"), 2);
    KvDialogAnswers answers(IDYES);
    TfrmUserCommand dlg;
    show(dlg);
    clickRow(dlg, QStringLiteral("MINE"));
    // The name of another command (any letter case) is refused by add.
    dlg.txtName->setText(QStringLiteral("taken"));
    dlg.actAdd->trigger();
    QCOMPARE(answers.texts, QStringList{QStringLiteral("同名のコマンドが既に存在しています。")});
    QCOMPARE(GetCommandValue(QStringLiteral("TAKEN")).SQL, QStringLiteral("SELECT 1"));
    // Nothing is written without a name or an SQL text, nor with a separator in the name.
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("  "), QStringLiteral("名前を入力して下さい。")},
        {QStringLiteral("NEW"), QStringLiteral("ＳＱＬ文を入力して下さい。")},
        {QStringLiteral("../OUT"), QStringLiteral("コマンド名に \"/\" は使用できません。")}};
    for (const auto &c : cases) {
        answers.clear();
        dlg.txtName->setText(c.first);
        dlg.txtSQL->setText(c.second.startsWith(QStringLiteral("ＳＱＬ")) ? QStringLiteral(" \r\n ") : QStringLiteral("SELECT 3"));
        dlg.actAdd->trigger();
        QCOMPARE(answers.texts, QStringList{c.second});
        QCOMPARE(KvDocItems(TkvDocKind::UserCmd), QStringList({"MINE", "TAKEN"}));
    }
    QVERIFY(!QFile::exists(KvDocFolder(TkvDocKind::UserCmd) + QStringLiteral("../OUT.cmd")));
}

void TestFUsrCmd::unreadableFiles()
{
    writeCommand(QStringLiteral("GOOD"), 3);
    QFile bad(KvDocFolder(TkvDocKind::UserCmd) + QStringLiteral("BROKEN.cmd"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("<KVDOC KVDOC-VERSION=\"2\"><USERCMD SEQ=\"9\"");
    bad.close();
    QFile later(KvDocFolder(TkvDocKind::UserCmd) + QStringLiteral("LATER.cmd"));
    QVERIFY(later.open(QIODevice::WriteOnly));
    later.write("<KVDOC KVDOC-VERSION=\"3\"><USERCMD SEQ=\"9\" SQL=\"x\"/></KVDOC>");
    later.close();
    KvDialogAnswers answers;
    TfrmUserCommand dlg;
    show(dlg);
    // Both are listed with number 0, before the readable one.
    QCOMPARE(listed(dlg), QStringList({"BROKEN", "LATER", "GOOD"}));
    QCOMPARE(answers.texts, QStringList{QStringLiteral("指定されたファイルの形式を認識できません。")});
    answers.clear();
    clickRow(dlg, QStringLiteral("LATER"));
    QCOMPARE(answers.texts, QStringList{QStringLiteral("このバージョンのファイルには対応していません。")});
    QCOMPARE(dlg.txtSQL->text(), QString());
    answers.clear();
    clickRow(dlg, QStringLiteral("GOOD"));
    QVERIFY(answers.texts.isEmpty());
    QCOMPARE(dlg.txtSeq->text(), QStringLiteral("3"));
}

void TestFUsrCmd::changeQuestionOnAnotherRow_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("shown");    // the command shown afterwards
    QTest::addColumn<QString>("alphaSQL"); // ALPHA's file afterwards
    QTest::addColumn<QString>("editor");   // the editor's text afterwards
    QTest::newRow("cancel keeps the edits") << IDCANCEL << QStringLiteral("ALPHA") << QStringLiteral("SELECT 1")
                                            << QStringLiteral("SELECT 'edited'");
    QTest::newRow("no drops them") << IDNO << QStringLiteral("BETA") << QStringLiteral("SELECT 1") << QStringLiteral("SELECT 1");
    QTest::newRow("yes saves them") << IDYES << QStringLiteral("BETA") << QStringLiteral("SELECT 'edited'")
                                    << QStringLiteral("SELECT 1");
}

void TestFUsrCmd::changeQuestionOnAnotherRow()
{
    QFETCH(int, answer);
    QFETCH(QString, shown);
    QFETCH(QString, alphaSQL);
    QFETCH(QString, editor);
    writeCommand(QStringLiteral("ALPHA"), 1);
    writeCommand(QStringLiteral("BETA"), 2);
    KvDialogAnswers answers(answer);
    TfrmUserCommand dlg;
    show(dlg);
    QCOMPARE(dlg.txtName->text(), QStringLiteral("ALPHA"));
    dlg.txtSQL->setText(QStringLiteral("SELECT 'edited'"));
    clickRow(dlg, QStringLiteral("BETA"));
    QCOMPARE(answers.texts, QStringList{QStringLiteral("情報が変更されています。登録しますか？")});
    QCOMPARE(answers.requests.first().Flags & 0x0F, MB_YESNOCANCEL);
    QCOMPARE(dlg.txtName->text(), shown);
    QCOMPARE(dlg.lstCommand->currentItem()->text(), shown);
    QCOMPARE(GetCommandValue(QStringLiteral("ALPHA")).SQL, alphaSQL);
    QCOMPARE(dlg.txtSQL->text(), editor);
    QCOMPARE(dlg.Modified(), answer == IDCANCEL);
}

void TestFUsrCmd::changeQuestionOnTheRowShown()
{
    writeCommand(QStringLiteral("ALPHA"), 1);
    KvDialogAnswers answers(IDCANCEL);
    TfrmUserCommand dlg;
    show(dlg);
    // Without edits a click on the row shown asks nothing.
    clickRow(dlg, QStringLiteral("ALPHA"));
    QVERIFY(answers.texts.isEmpty());
    dlg.txtSQL->setText(QStringLiteral("SELECT 'unsaved'"));
    clickRow(dlg, QStringLiteral("ALPHA"));
    QCOMPARE(answers.texts, QStringList{QStringLiteral("情報が変更されています。登録しますか？")});
    QCOMPARE(dlg.txtSQL->text(), QStringLiteral("SELECT 'unsaved'"));
    QVERIFY(dlg.Modified());
    answers.answer = IDYES;
    clickRow(dlg, QStringLiteral("ALPHA"));
    QCOMPARE(GetCommandValue(QStringLiteral("ALPHA")).SQL, QStringLiteral("SELECT 'unsaved'"));
    QCOMPARE(dlg.txtSQL->text(), QStringLiteral("SELECT 'unsaved'"));
    QVERIFY(!dlg.Modified());
    // Yes with the name of another command is refused, and the edits stay.
    writeCommand(QStringLiteral("OTHER"), 4);
    dlg.LoadCommandList();
    dlg.txtName->setText(QStringLiteral("OTHER"));
    answers.clear();
    clickRow(dlg, QStringLiteral("ALPHA"));
    QCOMPARE(answers.texts, QStringList({QStringLiteral("情報が変更されています。登録しますか？"),
                                         QStringLiteral("同名のコマンドが既に存在しています。")}));
    QCOMPARE(GetCommandValue(QStringLiteral("OTHER")).SQL, QStringLiteral("SELECT 1"));
    QCOMPARE(dlg.txtName->text(), QStringLiteral("OTHER"));
}

void TestFUsrCmd::closeAsksToo()
{
    writeCommand(QStringLiteral("ALPHA"), 1);
    KvDialogAnswers answers(IDCANCEL);
    TfrmUserCommand dlg;
    show(dlg);
    dlg.txtSQL->setText(QStringLiteral(""));
    dlg.actExit->trigger();
    QCOMPARE(answers.texts, QStringList{QStringLiteral("情報が変更されています。登録しますか？")});
    QVERIFY(dlg.isVisible());
    // Yes with a check failing keeps the window open.
    answers.answer = IDYES;
    answers.clear();
    dlg.actExit->trigger();
    QCOMPARE(answers.last(), QStringLiteral("ＳＱＬ文を入力して下さい。"));
    QVERIFY(dlg.isVisible());
    answers.answer = IDNO;
    dlg.actExit->trigger();
    QVERIFY(!dlg.isVisible());
    QCOMPARE(GetCommandValue(QStringLiteral("ALPHA")).SQL, QStringLiteral("SELECT 1"));
}

void TestFUsrCmd::menusRebuiltAfterTheEditor()
{
    auto db = std::make_unique<KvTestDatabase>(QStringLiteral("fusrcmd"));
    KV_REQUIRE_DB(*db);
    writeCommand(QStringLiteral("OLD"), 7);
    FHost.Start(*db, QStringLiteral("public"));
    QVERIFY(FHost.Main->Action(QStringLiteral("actToolCommandSetup"))->isEnabled());
    TfrmUserCommand::ExecHook() = [](TfrmUserCommand *dlg) {
        KvDialogAnswers answers(IDYES);
        dlg->txtName->setText(QStringLiteral("NEW & <ONE>"));
        dlg->txtSeq->setText(QStringLiteral("2"));
        dlg->hotCommand->setKeySequence(QKeySequence(Qt::ALT | Qt::Key_9));
        dlg->txtSQL->setText(kNasty);
        dlg->actAdd->trigger();
        dlg->lstCommand->setCurrentRow(rowOf(*dlg, QStringLiteral("OLD")));
        dlg->actDelete->trigger();
        QCOMPARE(listed(*dlg), QStringList{"NEW & <ONE>"});
    };
    FHost.Main->Action(QStringLiteral("actToolCommandSetup"))->trigger();
    TfrmUserCommand::ExecHook() = nullptr;
    // The main window's menu and the connection window's copy hold the new command only.
    auto items = [](QMenu *Menu) {
        QStringList names;
        for (QAction *a : Menu->actions()) {
            if (a->isSeparator())
                break;
            names << a->property("kvCaption").toString() + QLatin1Char('|') + a->shortcut().toString(QKeySequence::PortableText)
                         + QLatin1Char('|') + QString::number(a->data().toInt());
        }
        return names;
    };
    QCOMPARE(items(FHost.Main->mnuCommandMenu), QStringList{QStringLiteral("NEW & <ONE>|Alt+9|2")});
    // The connection window's copy shows the key beside its caption but does not own it: one
    // live shortcut per key.
    QCOMPARE(items(FHost.Form->mnuCommand), QStringList{QStringLiteral("NEW & <ONE>||2")});
    QVERIFY(FHost.Form->mnuCommand->actions().value(0)->text().endsWith(QStringLiteral("\tAlt+9")));
    QCOMPARE(GetCommandValue(QStringLiteral("NEW & <ONE>")).SQL, kNasty);
    FHost.Stop();
}

void TestFUsrCmd::screenshot()
{
    writeCommand(QStringLiteral("TABLE_COUNT"), 1, QStringLiteral("SELECT count(*)\r\n  FROM &OWNER.&NAME"), 0x4000 | 0x74);
    writeCommand(QStringLiteral("VACUUM_ONE"), 2, QStringLiteral("VACUUM ANALYZE &OWNER.&NAME"));
    const QString dir = qEnvironmentVariable("KV_SHOT_DIR");
    TfrmUserCommand dlg;
    ApplyUserFonts(dlg.txtSQL);
    show(dlg);
    const QImage image = dlg.grab().toImage();
    QVERIFY(!image.isNull() && image.width() > 400);
    if (!dir.isEmpty())
        QVERIFY(image.save(dir + QStringLiteral("/usercmd.png")));
}

KV_TEST_MAIN(TestFUsrCmd)
#include "test_fusrcmd.moc"
