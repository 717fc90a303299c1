// The connection window's object commands driven through their actions, keys and menus, on a
// real main window and connection window against the real server: enabling rules, the menus,
// the open loops, the record-count question, rename by F2, delete by the Delete key, copy in one
// window and paste in another, script output through its dialog, the full-text search, the work
// space and the shortcuts.
#include "fanalyze.h"
#include "fgrep.h"
#include "fmain.h"
#include "fobject.h"
#include "ftable.h"
#include "fview.h"
#include "fworkspace.h"
#include "fobjectcmd.h"
#include "fscriptoption.h"
#include "fusercmd.h"
#include "fdefine_report.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvdberror.h"
#include "kvdialogs_testutil.h"
#include "kvexec_testutil.h"
#include "kvdoc.h"
#include "kvstdctl.h"
#include "kvsub_files.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvrealinput.h"
#include "kvtest.h"
#include "kvwait.h"
#include "kvwindowhost_testutil.h"
#include "kvworkspace.h"
#include "kvxlsx.h"

#include <QAbstractButton>
#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <libpq-fe.h>

namespace {

// The in-place editor of a list caption.
QLineEdit *captionEditor(QTreeWidget *list)
{
    for (QLineEdit *e : list->viewport()->findChildren<QLineEdit *>())
        if (e->isVisible())
            return e;
    return nullptr;
}

QStringList selectedCaptions(QTreeWidget *list)
{
    QStringList t;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->isSelected())
            t << list->topLevelItem(i)->text(0);
    return t;
}

// A table's or view's DDL as its window would write it: the CREATE line with the table's own
// columns (the indexes a paste copies are made on them) and, for a view, the server's definition
// text.
QStringList relationScript(TfrmObject *Owner, const TkvObjectRequest &r)
{
    const QString schema = r.NewSchema.isEmpty() ? r.Schema : r.NewSchema;
    const QString name = r.NewObjectName.isEmpty() ? r.ObjectName : r.NewObjectName;
    TkvQuery *q = Owner->OpenSQL(QStringLiteral("SELECT c.relkind::text, coalesce(pg_get_viewdef(c.oid), ''),"
                                                " (SELECT string_agg(quote_ident(a.attname) || ' ' || format_type(a.atttypid, a.atttypmod), ', '"
                                                " ORDER BY a.attnum) FROM pg_attribute a WHERE a.attrelid = c.oid AND a.attnum > 0"
                                                " AND NOT a.attisdropped) FROM pg_class c"
                                                " JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = :S AND c.relname = :N"),
                                 {r.Schema, r.ObjectName});
    if (q->IsEmpty()) {
        Owner->qryExec->Close();
        throw EkvDBError(QStringLiteral("not found: ") + r.ObjectName);
    }
    const QString kind = q->AsString(0), def = q->AsString(1), columns = q->AsString(2);
    Owner->qryExec->Close();
    if (kind == QLatin1String("v"))
        return {QStringLiteral("CREATE VIEW ") + KvQuoteName(schema) + QStringLiteral(".") + KvQuoteName(name) + QStringLiteral(" AS"),
                def, QStringLiteral(";")};
    return {QStringLiteral("CREATE TABLE ") + KvQuoteName(schema) + QStringLiteral(".") + KvQuoteName(name),
            QStringLiteral("(") + columns + QStringLiteral(")"), QStringLiteral(";")};
}

} // namespace

class TestFObjectActions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void menuOrderAndCaptions();
    void enablingRules_data();
    void enablingRules();
    void treePopup_data();
    void treePopup();
    void openCommandsGoThroughOpenObject();
    void openDataTopAsksForTheCount();
    void escapeLeavesTheRestSelected();
    void renameByF2();
    void deleteByTheDeleteKey();
    void copyInOneWindowPasteInAnother();
    void pasteThatFailsInAnotherDatabaseEndsOnEscape();
    void scriptOutputThroughTheDialog();
    void scriptOutputInEachCharacterSet_data();
    void scriptOutputInEachCharacterSet();
    void objectsTheCharacterSetCannotHoldLeftOut_data();
    void objectsTheCharacterSetCannotHoldLeftOut();
    void analyzeOneSelectedTableOnItsOwn();
    void scriptOptionDialogForms();
    void grepFindsTheWord();
    void addToWorkSpace();
    void shortcutsFromTheMainWindow();
    void windowsOfOtherSubsystems();
    void reportAndCommandMenusAreCopied();
    void dialogsInsideLoopsTakeRealInput_data();
    void dialogsInsideLoopsTakeRealInput();

private:
    void show(TfrmObject *f, const QString &schema, const QString &kind);
    void select(TfrmObject *f, const QStringList &names);
    QList<TkvObjectRequest> FOpened;
    QTemporaryDir FDataDir; // the data folder of this program alone: report and command files
    std::unique_ptr<KvTestDatabase> FDb;
    std::unique_ptr<KvTestDatabase> FDb2;
    KvWindowHost FHost;
};

void TestFObjectActions::initTestCase()
{
    KvSubInitialize();
    CommonDataDir = FDataDir.path() + QLatin1Char('/');
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("objcmdw"));
    KV_REQUIRE_DB(*FDb);
    FDb2 = std::make_unique<KvTestDatabase>(QStringLiteral("objcmdw2"));
    KV_REQUIRE_DB(*FDb2);
}

void TestFObjectActions::cleanupTestCase()
{
    FDb.reset();
    FDb2.reset();
    KvSubFinalize();
}

void TestFObjectActions::init()
{
    KvResetOptions();
    WorkSpaceList.clear();
    FOpened.clear();
    QCOMPARE(FDb->exec(QStringLiteral(
                 "DROP SCHEMA IF EXISTS s CASCADE; DROP SCHEMA IF EXISTS g CASCADE; DROP TABLE IF EXISTS public.pt;"
                 "CREATE SCHEMA s; CREATE TABLE s.t1 (a int, b text); CREATE INDEX t1_a ON s.t1 (a); CREATE TABLE s.t2 (x int);"
                 "INSERT INTO s.t1 VALUES (1, 'one');"
                 "CREATE VIEW s.v AS SELECT a FROM s.t1;"
                 "CREATE FUNCTION s.f(int) RETURNS int LANGUAGE sql AS 'select 1';"
                 "CREATE FUNCTION s.f(text) RETURNS int LANGUAGE sql AS 'select 2';"
                 "CREATE TABLE public.pt (x int);"
                 "CREATE SCHEMA g; CREATE TABLE g.gt (x int); CREATE VIEW g.gv AS SELECT x FROM g.gt;")),
             QString());
    // Tables and views open in a recording window and write their DDL as their windows would.
    KvRegisterObjectKind(
        otTable,
        [this](TfrmObject *, const TkvObjectRequest &r) -> QWidget * {
            FOpened << r;
            return nullptr;
        },
        relationScript);
    KvRegisterObjectKind(otView, {}, relationScript);
    FHost.Start(*FDb, QStringLiteral("s"));
    QVERIFY(FHost.Form);
}

void TestFObjectActions::cleanup()
{
    TfrmGrep::ExecHook() = nullptr;
    TfrmScriptOption::ExecHook() = nullptr;
    TfrmAnalyze::ExecHook() = nullptr;
    KvUnregisterObjectKind(otTable);
    KvUnregisterObjectKind(otView);
    KvUnregisterObjectWindow(QStringLiteral("actExec"));
    CopyObjectList.clear();
    FHost.Stop();
}

void TestFObjectActions::show(TfrmObject *f, const QString &schema, const QString &kind)
{
    QTreeWidgetItem *node = KvChildNode(f->lstTree->topLevelItem(0), schema);
    QVERIFY2(node, qPrintable(schema));
    if (!kind.isEmpty()) {
        node = KvChildNode(node, kind);
        QVERIFY2(node, qPrintable(kind));
    }
    QVERIFY(KvShowTreeNode(f, node));
}

void TestFObjectActions::select(TfrmObject *f, const QStringList &names)
{
    f->lstObject->clearSelection();
    for (const QString &n : names) {
        QTreeWidgetItem *r = KvListRow(f->lstObject, n);
        QVERIFY2(r, qPrintable(n));
        r->setSelected(true);
    }
}

// ---------------------------------------------------------------------------------------------

void TestFObjectActions::menuOrderAndCaptions()
{
    QStringList names;
    for (QAction *a : FHost.Form->mnuObject->actions())
        names << (a->isSeparator() ? QStringLiteral("-") : a->menu() ? a->menu()->objectName() : a->objectName());
    QCOMPARE(names, (QStringList{"mnuNew1", "actNew", "actCopy", "actPaste", "actDelete", "actRename", "-",
                                 "actOpenDefine", "actOpenData", "actOpenDataTop", "actOpenSource", "actIndexFragment", "-",
                                 "actScript", "mnuReport", "actPrint", "actExport", "actLoad", "-", "actViewField",
                                 "actGrant", "actCross", "actMatrix", "actAnalyze", "actComment", "mnuCommand", "-",
                                 "actExec", "actSynonym", "actGrep", "actAddWorkSpace"}));
    QCOMPARE(FHost.Form->mnuObject->actions()[0]->text(), QStringLiteral("新規作成(&N)"));
    QCOMPARE(FHost.Form->mnuReport->title(), QStringLiteral("レポート出力(&X)"));
    QCOMPARE(FHost.Form->mnuCommand->title(), QStringLiteral("ユーザー定義コマンド(&U)"));
    QCOMPARE(FHost.Form->ObjectAction(QStringLiteral("actCross"))->text(), QStringLiteral("相関 - クロスリファレンス(&F)"));
    QCOMPARE(FHost.Form->ObjectAction(QStringLiteral("actAddWorkSpace"))->text(), QStringLiteral("ワークスペースに追加(&W)"));
    // The privilege command's hint: the short text as tool tip, the long one on the status bar.
    QCOMPARE(FHost.Form->ObjectAction(QStringLiteral("actGrant"))->toolTip(), QStringLiteral("権限"));
    QCOMPARE(FHost.Form->ObjectAction(QStringLiteral("actGrant"))->statusTip(), QStringLiteral("選択中のオブジェクトに権限を付与します。"));
    // The kind-specific new actions carry their kind as data, in the menu's order.
    QList<int> kinds;
    for (QAction *a : FHost.Form->mnuNew1->actions())
        kinds << a->data().toInt();
    QCOMPARE(kinds, (QList<int>{45, 46, 47, 51, 52, 53, 54, 55, 57, 58, 60, 61, 66, 127, 128}));
    QStringList tree;
    for (QAction *a : FHost.Form->popTree->actions())
        tree << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    QCOMPARE(tree, (QStringList{"actLogon", "actNew", "-", "actUser", "actStorage", "actSession", "actLock", "actDatabase",
                                "actPerform", "actDBLink", "actDBExport"}));
}

void TestFObjectActions::enablingRules_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("selection");
    QTest::addColumn<bool>("clipboard");
    QTest::addColumn<bool>("execWindow");
    // rename, open, exec, index rebuild, paste, delete
    QTest::addColumn<QList<bool>>("expected");
    QTest::newRow("nothing selected") << "TABLE" << QStringList{} << false << true
                                      << QList<bool>{false, false, false, false, false, false};
    QTest::newRow("a table") << "TABLE" << QStringList{"t1"} << false << true
                             << QList<bool>{true, true, false, false, false, true};
    QTest::newRow("an index first") << "INDEX" << QStringList{"t1_a"} << false << true
                                    << QList<bool>{true, true, false, true, false, true};
    QTest::newRow("a function with an execution window") << "FUNCTION" << QStringList{"f"} << false << true
                                                         << QList<bool>{true, true, true, false, false, true};
    QTest::newRow("a function, no execution window") << "FUNCTION" << QStringList{"f"} << false << false
                                                     << QList<bool>{true, true, false, false, false, true};
    QTest::newRow("clipboard filled, nothing selected") << "TABLE" << QStringList{} << true << false
                                                        << QList<bool>{false, false, false, false, true, false};
}

void TestFObjectActions::enablingRules()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, selection);
    QFETCH(bool, clipboard);
    QFETCH(bool, execWindow);
    QFETCH(QList<bool>, expected);
    if (execWindow)
        KvRegisterObjectWindow(QStringLiteral("actExec"), [](TfrmObject *, const TkvWindowArgs &) {});
    if (clipboard)
        CopyObjectList.push_back(TCopyObjectList{QStringLiteral("s"), QStringLiteral("t1"), otTable, 0, QString(), QString(), FHost.Form});
    show(FHost.Form, QStringLiteral("s"), kind);
    if (QTest::currentTestFailed())
        return;
    select(FHost.Form, selection);
    FHost.Form->mnuObjectClick();
    QList<bool> actual;
    for (const char *n : {"actRename", "actOpen", "actExec", "actIndexFragment", "actPaste", "actDelete"})
        actual << FHost.Form->ObjectAction(QLatin1String(n))->isEnabled();
    QCOMPARE(actual, expected);
    // A kind node (level 2 of the schema-first tree) offers the generic new action of its kind.
    QAction *actNew = FHost.Form->ObjectAction(QStringLiteral("actNew"));
    QVERIFY(actNew->isVisible());
    QVERIFY(!FHost.Form->mnuNew1->menuAction()->isVisible());
    QCOMPARE(actNew->data().toInt(), GetObjectTypeCode(kind));
    // Only the kinds whose windows exist are offered as new objects.
    QVERIFY(FHost.Form->ObjectAction(QStringLiteral("actNewTable"))->isEnabled());
    QVERIFY(!FHost.Form->ObjectAction(QStringLiteral("actNewSeq"))->isEnabled());
    // The report menu needs a selection (and items).
    QVERIFY(!FHost.Form->mnuReport->menuAction()->isEnabled());
}

void TestFObjectActions::treePopup_data()
{
    QTest::addColumn<bool>("databaseNode");
    QTest::addColumn<QStringList>("visible");
    QTest::addColumn<QStringList>("hidden");
    QTest::newRow("schema node") << false << QStringList{"actLogon", "actNew", "actDBExport"}
                                 << QStringList{"actUser", "actStorage", "actSession", "actLock", "actDatabase", "actPerform", "actDBLink"};
    QTest::newRow("database node") << true << QStringList{"actUser", "actStorage", "actSession", "actLock", "actDatabase", "actPerform", "actDBExport"}
                                   << QStringList{"actLogon", "actNew", "actDBLink"};
}

void TestFObjectActions::treePopup()
{
    QFETCH(bool, databaseNode);
    QFETCH(QStringList, visible);
    QFETCH(QStringList, hidden);
    QTreeWidgetItem *root = FHost.Form->lstTree->topLevelItem(0);
    FHost.Form->FRSelected = databaseNode ? root : KvChildNode(root, QStringLiteral("s"));
    QVERIFY(FHost.Form->FRSelected);
    FHost.Form->popTreePopup();
    for (const QString &n : visible)
        QVERIFY2(FHost.Form->ObjectAction(n)->isVisible(), qPrintable(n));
    for (const QString &n : hidden)
        QVERIFY2(!FHost.Form->ObjectAction(n)->isVisible(), qPrintable(n));
    if (!databaseNode)
        return;
    // The server windows of the tree are the main window's, for this connection; none exists yet.
    QVERIFY(!FHost.Form->ObjectAction(QStringLiteral("actUser"))->isEnabled());
    bool opened = false;
    KvRegisterWindowCommand(QStringLiteral("actAdminSession"), [&opened, this](TfrmObject *owner, const TkvWindowArgs &) { opened = owner == FHost.Form; });
    FHost.Form->popTreePopup();
    QVERIFY(FHost.Form->ObjectAction(QStringLiteral("actSession"))->isEnabled());
    FHost.Form->ObjectAction(QStringLiteral("actSession"))->trigger();
    QVERIFY(opened);
}

void TestFObjectActions::openCommandsGoThroughOpenObject()
{
    show(FHost.Form, QStringLiteral("s"), QStringLiteral("TABLE"));
    select(FHost.Form, {"t1", "t2"});
    FHost.Form->ObjectAction(QStringLiteral("actOpenDefine"))->trigger();
    QCOMPARE(FOpened.size(), 2);
    QCOMPARE(FOpened[0].ObjectName, QStringLiteral("t1"));
    QCOMPARE(FOpened[1].ObjectName, QStringLiteral("t2"));
    QCOMPARE(FOpened[0].Schema, QStringLiteral("s"));
    QCOMPARE(FOpened[0].OpenMode, omDefine);
    QVERIFY(selectedCaptions(FHost.Form->lstObject).isEmpty()); // each handled object is deselected

    FOpened.clear();
    select(FHost.Form, {"t2"});
    FHost.Form->ObjectAction(QStringLiteral("actOpenSource"))->trigger();
    QCOMPARE(FOpened.size(), 1);
    QCOMPARE(FOpened[0].OpenMode, omSource);

    // Enter and a double click open on the page the option OpenMode names.
    Option.OpenMode = omData;
    FOpened.clear();
    select(FHost.Form, {"t1"});
    FHost.Form->lstObject->setFocus();
    QTest::keyClick(FHost.Form->lstObject, Qt::Key_Return);
    QCOMPARE(FOpened.size(), 1);
    QCOMPARE(FOpened[0].OpenMode, omData);
    FOpened.clear();
    select(FHost.Form, {"t2"});
    Q_EMIT FHost.Form->lstObject->itemDoubleClicked(KvListRow(FHost.Form->lstObject, QStringLiteral("t2")), 0);
    QCOMPARE(FOpened.size(), 1);
    QCOMPARE(FOpened[0].ObjectName, QStringLiteral("t2"));

    // A kind without a window is refused with a message, and the loop goes on.
    show(FHost.Form, QStringLiteral("s"), QStringLiteral("FUNCTION"));
    FHost.Form->lstObject->selectAll();
    KvDialogAnswers shown;
    FHost.Form->ObjectAction(QStringLiteral("actOpen"))->trigger();
    QCOMPARE(shown.requests.size(), 2); // both overloads
    QVERIFY(shown.texts[0].contains(QStringLiteral("FUNCTION")));
}

void TestFObjectActions::openDataTopAsksForTheCount()
{
    show(FHost.Form, QStringLiteral("s"), QStringLiteral("TABLE"));
    Option.DefTopRecord = 100;
    select(FHost.Form, {"t1"});
    {
        KvDialogAnswers answer(IDOK);
        answer.edit = [](TkvDialogRequest &r) {
            r.Value = QStringLiteral("500");
            r.Checked[0] = true;
        };
        FHost.Form->ObjectAction(QStringLiteral("actOpenDataTop"))->trigger();
        QCOMPARE(answer.requests.size(), 1);
        QCOMPARE(answer.requests[0].Caption, QStringLiteral("データを開く(件数指定)"));
        QCOMPARE(answer.requests[0].Text, QStringLiteral("レコード件数"));
        QCOMPARE(answer.requests[0].Options, QStringList{QStringLiteral("既定値にする")});
        QVERIFY(answer.requests[0].Numeric);
    }
    QCOMPARE(Option.DefTopRecord, 500);
    QCOMPARE(FOpened.size(), 1);
    QCOMPARE(FOpened[0].OpenMode, omData);
    QCOMPARE(FOpened[0].DefTopRecord, 500);

    // An empty answer opens with 0 rows and leaves the default alone, even with the box ticked.
    FOpened.clear();
    select(FHost.Form, {"t2"});
    {
        KvDialogAnswers answer(IDOK);
        answer.edit = [](TkvDialogRequest &r) {
            r.Value.clear();
            r.Checked[0] = true;
        };
        FHost.Form->ObjectAction(QStringLiteral("actOpenDataTop"))->trigger();
    }
    QCOMPARE(Option.DefTopRecord, 500);
    QCOMPARE(FOpened.size(), 1);
    QCOMPARE(FOpened[0].DefTopRecord, 0);

    // Cancel ends the command: nothing opens.
    FOpened.clear();
    select(FHost.Form, {"t2"});
    {
        KvDialogAnswers answer(IDCANCEL);
        FHost.Form->ObjectAction(QStringLiteral("actOpenDataTop"))->trigger();
    }
    QVERIFY(FOpened.isEmpty());
    QCOMPARE(selectedCaptions(FHost.Form->lstObject), QStringList{QStringLiteral("t2")});
}

void TestFObjectActions::escapeLeavesTheRestSelected()
{
    show(FHost.Form, QStringLiteral("s"), QStringLiteral("TABLE"));
    select(FHost.Form, {"t1", "t2"});
    KvUnregisterObjectKind(otTable);
    KvRegisterObjectKind(otTable, [this](TfrmObject *, const TkvObjectRequest &r) -> QWidget * {
        FOpened << r;
        KvEscapePoll::SimulateEscape();
        return nullptr;
    }, relationScript);
    FHost.Form->ObjectAction(QStringLiteral("actOpenDefine"))->trigger();
    QCOMPARE(FOpened.size(), 1);
    QCOMPARE(selectedCaptions(FHost.Form->lstObject), QStringList{QStringLiteral("t2")});
}

void TestFObjectActions::renameByF2()
{
    Option.UseLowerName = false;
    show(FHost.Form, QStringLiteral("s"), QStringLiteral("TABLE"));
    select(FHost.Form, {"t2"});
    FHost.Form->lstObject->setFocus();
    QTest::keyClick(FHost.Form->lstObject, Qt::Key_F2);
    QVERIFY(FHost.Form->CaptionEditing());
    QLineEdit *editor = captionEditor(FHost.Form->lstObject);
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("t2"));
    // With UseLowerName off the typed name is sent in lower case.
    editor->setText(QStringLiteral("T2_Renamed"));
    {
        KvDialogAnswers shown;
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!FHost.Form->CaptionEditing()); // the editor commits once the key is handled
        QVERIFY2(shown.requests.isEmpty(), qPrintable(shown.texts.join(QLatin1Char('|'))));
    }
    QVERIFY2(KvListRow(FHost.Form->lstObject, QStringLiteral("t2_renamed")), qPrintable(KvListCaptions(FHost.Form->lstObject).join(QLatin1Char(','))));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass('s.t2_renamed') IS NOT NULL")), QStringLiteral("t"));
    QVERIFY(KvListRow(FHost.Form->lstObject, QStringLiteral("t2_renamed")));
    QVERIFY(!KvListRow(FHost.Form->lstObject, QStringLiteral("T2_Renamed")));

    // A name the server refuses keeps the caption and shows the error.
    select(FHost.Form, {"t2_renamed"});
    QTest::keyClick(FHost.Form->lstObject, Qt::Key_F2);
    editor = captionEditor(FHost.Form->lstObject);
    QVERIFY(editor);
    editor->setText(QStringLiteral("t1"));
    {
        KvDialogAnswers shown;
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!FHost.Form->CaptionEditing());
        QCOMPARE(shown.requests.size(), 1);
        QVERIFY(shown.texts[0].contains(QStringLiteral("t1")));
    }
    QVERIFY(KvListRow(FHost.Form->lstObject, QStringLiteral("t2_renamed")));

    // Objects of another schema than the logon schema cannot be renamed.
    show(FHost.Form, QStringLiteral("public"), QStringLiteral("TABLE"));
    select(FHost.Form, {"pt"});
    FHost.Form->mnuObjectClick();
    QTest::keyClick(FHost.Form->lstObject, Qt::Key_F2);
    QVERIFY(!FHost.Form->CaptionEditing());
    QVERIFY(!captionEditor(FHost.Form->lstObject));
}

void TestFObjectActions::deleteByTheDeleteKey()
{
    show(FHost.Form, QStringLiteral("s"), QStringLiteral("TABLE"));
    select(FHost.Form, {"t2"});
    FHost.Form->lstObject->setFocus();
    {
        KvDialogAnswers no(IDNO);
        QTest::keyClick(FHost.Form->lstObject, Qt::Key_Delete);
        QCOMPARE(no.texts, QStringList{QStringLiteral("オブジェクトを削除しますか？")});
    }
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass('s.t2') IS NOT NULL")), QStringLiteral("t"));
    // In the list style (一覧) the key reaches the window's command from the view that shows the rows.
    FHost.Main->SetListStyle(false);
    FHost.Form->lstObject->setFocus();
    QVERIFY(FHost.Form->lstObject->RowView() != FHost.Form->lstObject);
    {
        KvDialogAnswers no(IDNO);
        QTest::keyClick(FHost.Form->lstObject->RowView(), Qt::Key_Delete);
        QCOMPARE(no.texts, QStringList{QStringLiteral("オブジェクトを削除しますか？")});
    }
    FHost.Main->SetListStyle(true);
    FHost.Form->lstObject->setFocus();
    {
        KvDialogAnswers yes(IDYES);
        QTest::keyClick(FHost.Form->lstObject, Qt::Key_Delete);
        QCOMPARE(yes.texts, (QStringList{QStringLiteral("オブジェクトを削除しますか？"), QStringLiteral("オブジェクトが削除されました。")}));
        // A table may be dropped with CASCADE.
        QCOMPARE(yes.requests[0].Options, QStringList{QStringLiteral("CASCADE オプション")});
    }
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass('s.t2') IS NULL")), QStringLiteral("t"));
    QCOMPARE(KvListCaptions(FHost.Form->lstObject), QStringList{QStringLiteral("t1")});

    // A table with a dependent view goes with CASCADE ticked, through the menu's action.
    select(FHost.Form, {"t1"});
    {
        KvDialogAnswers yes(IDYES);
        yes.edit = [](TkvDialogRequest &r) {
            if (r.Kind == dkQuestion)
                r.Checked[0] = true;
        };
        FHost.Form->ObjectAction(QStringLiteral("actDelete"))->trigger();
    }
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relnamespace = 's'::regnamespace AND relname IN ('t1', 'v')")),
             QStringLiteral("0"));
    QVERIFY(KvListCaptions(FHost.Form->lstObject).isEmpty());
}

void TestFObjectActions::copyInOneWindowPasteInAnother()
{
    QCOMPARE(FDb2->exec(QStringLiteral("DROP SCHEMA IF EXISTS t CASCADE; CREATE SCHEMA t;")), QString());
    TfrmObject *other = FHost.Connect(*FDb2, QStringLiteral("t"));
    QVERIFY(other);
    show(FHost.Form, QStringLiteral("s"), QStringLiteral("TABLE"));
    select(FHost.Form, {"t1", "t2"});
    FHost.Form->mnuObjectClick();
    other->mnuObjectClick();
    QVERIFY(!other->ObjectAction(QStringLiteral("actPaste"))->isEnabled());
    FHost.Form->ObjectAction(QStringLiteral("actCopy"))->trigger();
    QCOMPARE(int(CopyObjectList.size()), 2);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("t1\r\nt2"));
    other->mnuObjectClick();
    QVERIFY(other->ObjectAction(QStringLiteral("actPaste"))->isEnabled());

    // The paste goes into the schema selected in the other window's tree.
    QTreeWidgetItem *schemaT = KvChildNode(other->lstTree->topLevelItem(0), QStringLiteral("t"));
    QVERIFY(schemaT);
    other->lstTree->setCurrentItem(schemaT);
    QCOMPARE(other->PasteTargetSchema(), QStringLiteral("t"));
    KvDialogAnswers answers(IDOK);
    answers.edit = [](TkvDialogRequest &r) {
        if (r.Text == QStringLiteral("新規オブジェクト名")) {
            r.Value += QStringLiteral("_copy");
            r.Checked[1] = false; // the rows cannot follow into another database
        }
    };
    // A statement of the paste that fails leaves its log open for the user: closed here, so that
    // the failure shows in the checks below.
    KvExecCloser closer;
    other->ObjectAction(QStringLiteral("actPaste"))->trigger();
    QVERIFY2(answers.texts.contains(QStringLiteral("新規オブジェクト名")), qPrintable(answers.texts.join(QLatin1Char('|'))));
    QVERIFY2(closer.Log.isEmpty(), qPrintable(closer.Log));
    // t1's index comes along, made on the copy in the other database.
    QCOMPARE(FDb2->scalar(QStringLiteral("SELECT indrelid::regclass::text FROM pg_index WHERE indexrelid = to_regclass('t.t1_a')")),
             QStringLiteral("t.t1_copy"));
    // The source was read through the first window's connection: the tables exist only there.
    QCOMPARE(FDb2->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relnamespace = 't'::regnamespace"
                                         " AND relname IN ('t1_copy', 't2_copy')")),
             QStringLiteral("2"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass('t1_copy') IS NULL AND to_regclass('s.t1_copy') IS NULL")),
             QStringLiteral("t"));
}

// A table whose column type the other database lacks cannot be made there: the log of the run
// stays open with the failure, and the user's Escape ends the paste with nothing left behind.
void TestFObjectActions::pasteThatFailsInAnotherDatabaseEndsOnEscape()
{
    // The copy's name is taken in the other database: the server refuses the copy as it runs.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.moody (m text); INSERT INTO s.moody VALUES ('calm');")), QString());
    QCOMPARE(FDb2->exec(QStringLiteral("DROP SCHEMA IF EXISTS t CASCADE; CREATE SCHEMA t; CREATE TABLE t.moody_copy (x integer);")),
             QString());
    TfrmObject *other = FHost.Connect(*FDb2, QStringLiteral("t"));
    QVERIFY(other);
    show(FHost.Form, QStringLiteral("s"), QStringLiteral("TABLE"));
    select(FHost.Form, {"moody"});
    FHost.Form->ObjectAction(QStringLiteral("actCopy"))->trigger();
    QCOMPARE(int(CopyObjectList.size()), 1);
    other->lstTree->setCurrentItem(KvChildNode(other->lstTree->topLevelItem(0), QStringLiteral("t")));
    QCOMPARE(other->PasteTargetSchema(), QStringLiteral("t"));
    other->mnuObjectClick();
    KvDialogAnswers answers(IDOK);
    answers.edit = [](TkvDialogRequest &r) {
        if (r.Text == QStringLiteral("新規オブジェクト名"))
            r.Value += QStringLiteral("_copy");
    };
    int escapes = 0;
    QString log;
    KvExecCloser closer([&](TfrmDDLExec *w) {
        ++escapes;
        log = w->txtLog->text();
        QWidget *focus = w->focusWidget() ? w->focusWidget() : w;
        QTest::keyClick(focus, Qt::Key_Escape);
    });
    other->ObjectAction(QStringLiteral("actPaste"))->trigger();
    QCOMPARE(escapes, 1);
    QCOMPARE(closer.Closed, 0); // Escape closed the log, not the closer's button
    QVERIFY(!TfrmDDLExec::Current());
    QVERIFY2(log.contains(QStringLiteral("《エラー》")), qPrintable(log));
    QVERIFY2(answers.texts.contains(KvUndoneText()), qPrintable(answers.texts.join(QLatin1Char('|'))));
    // The table that stood there is as it was.
    QCOMPARE(FDb2->scalar(QStringLiteral("SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_attribute "
                                         "WHERE attrelid = 't.moody_copy'::regclass AND attnum > 0 AND NOT attisdropped")),
             QStringLiteral("x"));
    QCOMPARE(FDb2->scalar(QStringLiteral("SELECT count(*) FROM t.moody_copy")), QStringLiteral("0"));
}

void TestFObjectActions::scriptOutputThroughTheDialog()
{
    show(FHost.Form, QStringLiteral("s"), QStringLiteral("TABLE"));
    select(FHost.Form, {"t1", "t2"});
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("out"));
    QString caption, button;
    TfrmScriptOption::ExecHook() = [&](TfrmScriptOption *d) {
        caption = d->windowTitle();
        button = d->btnOk->text();
        d->txtDir->setText(folder); // no final "/": the dialog adds it
        d->chkOneScript->setChecked(false);
        d->chkDir->setChecked(false);
        d->cmbNameTable->setEditText(QString());
        d->btnOkClick();
    };
    KvDialogAnswers shown;
    FHost.Form->ObjectAction(QStringLiteral("actScript"))->trigger();
    QCOMPARE(caption, QStringLiteral("スクリプト出力"));
    QCOMPARE(button, QStringLiteral("開始"));
    QCOMPARE(ScriptOption.Path, folder + QStringLiteral("/"));
    QCOMPARE(shown.texts, QStringList{QStringLiteral("スクリプトが出力されました。")});
    QStringList files;
    QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(dir.path()).relativeFilePath(it.next());
    files.sort();
    QCOMPARE(files, (QStringList{QStringLiteral("out/t1.SQL"), QStringLiteral("out/t2.SQL")}));
    QString text;
    QVERIFY(KvReadTextFile(dir.filePath(QStringLiteral("out/t1.SQL")), text, GetTextEncoding()));
    // Every script file begins as pg_dump's output does; the table's statement follows.
    QVERIFY2(text.startsWith(QStringLiteral("SET check_function_bodies = false")), qPrintable(text));
    QVERIFY2(text.mid(text.indexOf(QLatin1Char(';')) + 1).trimmed().startsWith(
                 QStringLiteral("CREATE TABLE ") + KvQuoteName(QStringLiteral("s")) + QStringLiteral(".") + KvQuoteName(QStringLiteral("t1"))),
             qPrintable(text));
    QVERIFY(selectedCaptions(FHost.Form->lstObject).isEmpty());

    // Cancel writes nothing and keeps the selection.
    select(FHost.Form, {"t1"});
    TfrmScriptOption::ExecHook() = [](TfrmScriptOption *d) { d->reject(); };
    QDir(folder).removeRecursively();
    FHost.Form->ObjectAction(QStringLiteral("actScript"))->trigger();
    QVERIFY(!QDir(folder).exists());
    QCOMPARE(selectedCaptions(FHost.Form->lstObject), QStringList{QStringLiteral("t1")});
}

// Script output of a schema whose objects have full-width names, on a connection in EUC_JP or
// SJIS: the list shows the names as they are, every object is written, and the files hold what a
// connection in UTF8 writes.
void TestFObjectActions::scriptOutputInEachCharacterSet_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::newRow("EUC_JP") << "EUC_JP";
    QTest::newRow("SJIS") << "SJIS";
}

void TestFObjectActions::scriptOutputInEachCharacterSet()
{
    QFETCH(QString, encoding);
    KvRegisterTableWindow();
    KvRegisterViewWindow();
    QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA IF EXISTS fw CASCADE; CREATE SCHEMA fw;"
                                      "CREATE TABLE fw.ＡＢＣ表 (番号 int PRIMARY KEY, 氏名 varchar(10) DEFAULT 'ソ');"
                                      "COMMENT ON TABLE fw.ＡＢＣ表 IS '表の説明～';"
                                      "CREATE TABLE fw.plain (x int);"
                                      "CREATE VIEW fw.ソース一覧 AS SELECT 番号, 氏名 FROM fw.ＡＢＣ表 WHERE 氏名 <> '能';")),
             QString());
    FHost.Form->ShowTree(); // the schema is newer than the connection window
    // Meanwhile runs between the list and the output, as another session would.
    const auto output = [&](TfrmObject *f, const QString &folder, const std::function<void()> &meanwhile = {}) {
        QMap<QString, QString> files;
        show(f, QStringLiteral("fw"), QString());
        files.insert(QStringLiteral("(list)"), KvListCaptions(f->lstObject).join(QLatin1Char(',')));
        f->lstObject->selectAll();
        if (meanwhile)
            meanwhile();
        TfrmScriptOption::ExecHook() = [&](TfrmScriptOption *d) {
            d->txtDir->setText(folder);
            d->chkOneScript->setChecked(false);
            d->chkDir->setChecked(false);
            d->cmbNameTable->setEditText(QString());
            d->btnOkClick();
        };
        KvDialogAnswers shown;
        f->ObjectAction(QStringLiteral("actScript"))->trigger();
        files.insert(QStringLiteral("(message)"), shown.texts.join(QLatin1Char('\n')));
        for (const QString &name : QDir(folder).entryList(QDir::Files)) {
            QString text;
            KvReadTextFile(QDir(folder).filePath(name), text, GetTextEncoding());
            files.insert(name, text);
        }
        return files;
    };
    QTemporaryDir dir;
    const QMap<QString, QString> utf8 = output(FHost.Form, dir.filePath(QStringLiteral("utf8")));
    QCOMPARE(utf8.value(QStringLiteral("(message)")), QStringLiteral("スクリプトが出力されました。"));
    for (const QString &name : {QStringLiteral("ＡＢＣ表"), QStringLiteral("plain"), QStringLiteral("ソース一覧")})
        QVERIFY2(utf8.value(QStringLiteral("(list)")).split(QLatin1Char(',')).contains(name), qPrintable(utf8.value(QStringLiteral("(list)"))));
    for (const QString &name : {QStringLiteral("ＡＢＣ表.SQL"), QStringLiteral("plain.SQL"), QStringLiteral("ソース一覧.SQL")})
        QVERIFY2(utf8.contains(name), qPrintable(utf8.keys().join(QLatin1Char(','))));
    QVERIFY(utf8.value(QStringLiteral("ＡＢＣ表.SQL")).contains(QStringLiteral("'表の説明～'")));

    const QString kept = Option.CharacterSet;
    struct Restore {
        QString was;
        ~Restore() { Option.CharacterSet = was; }
    } restore{kept};
    Option.CharacterSet = encoding;
    TfrmObject *other = FHost.Connect(*FDb, QStringLiteral("s"));
    QVERIFY(other);
    QCOMPARE(other->OpenSQL(QStringLiteral("SELECT current_setting('client_encoding')"))->AsString(0), encoding);
    other->qryExec->Close();
    const QMap<QString, QString> encoded = output(other, dir.filePath(QStringLiteral("encoded")));
    // The same list, the same message, the same files holding the same text.
    for (auto it = utf8.cbegin(); it != utf8.cend(); ++it)
        QCOMPARE(encoded.value(it.key()), it.value());
    QCOMPARE(encoded.keys(), utf8.keys());

    // An object dropped after the list was shown, and one whose comment the set cannot hold: the
    // rest is written, and the closing message names both and never says the output succeeded.
    const QMap<QString, QString> partial = output(other, dir.filePath(QStringLiteral("partial")), [&] {
        QCOMPARE(FDb->exec(QStringLiteral("DROP VIEW fw.ソース一覧; COMMENT ON TABLE fw.plain IS '😀';")), QString());
    });
    const QString message = partial.value(QStringLiteral("(message)"));
    QVERIFY2(!message.contains(QStringLiteral("スクリプトが出力されました。")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("fw.ソース一覧")) && message.contains(QStringLiteral("fw.plain")), qPrintable(message));
    QCOMPARE(partial.value(QStringLiteral("ＡＢＣ表.SQL")), utf8.value(QStringLiteral("ＡＢＣ表.SQL")));
    QVERIFY2(!partial.contains(QStringLiteral("ソース一覧.SQL")) && !partial.contains(QStringLiteral("plain.SQL")),
             qPrintable(partial.keys().join(QLatin1Char(','))));
}

// On a connection in EUC_JP or SJIS, an object whose name (or comment) the set cannot hold does
// not fail the whole list: every other object is listed, and one message names the objects left
// out, whether the server refuses the first rows read or later ones.
void TestFObjectActions::objectsTheCharacterSetCannotHoldLeftOut_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("make");
    QTest::addColumn<QString>("leftOut");
    QTest::addColumn<bool>("inBlock"); // listed inside a transaction block of the user's
    const QString emojiTable = QStringLiteral("CREATE TABLE cs.\"表😀\" (a int)");
    QTest::newRow("table name, EUC_JP") << "EUC_JP" << emojiTable << "cs.表😀" << false;
    QTest::newRow("table name, SJIS") << "SJIS" << emojiTable << "cs.表😀" << false;
    QTest::newRow("table name, EUC_JP, in the user's block") << "EUC_JP" << emojiTable << "cs.表😀" << true;
    QTest::newRow("comment, EUC_JP") << "EUC_JP" << "CREATE TABLE cs.noted (n int); COMMENT ON TABLE cs.noted IS '😀'"
                                     << "cs.noted" << false;
    QTest::newRow("view name after the first rows read, EUC_JP")
        << "EUC_JP"
        << "DO $$ BEGIN FOR i IN 1..250 LOOP EXECUTE pg_catalog.format('CREATE TABLE cs.m_%s (x int)', i); END LOOP; END $$;"
           "CREATE VIEW cs.\"ビュー😀\" AS SELECT 1 AS one"
        << "cs.ビュー😀" << false;
}

void TestFObjectActions::objectsTheCharacterSetCannotHoldLeftOut()
{
    QFETCH(QString, encoding);
    QFETCH(QString, make);
    QFETCH(QString, leftOut);
    QFETCH(bool, inBlock);
    QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA IF EXISTS cs CASCADE; CREATE SCHEMA cs;"
                                      "CREATE TABLE cs.ＡＢＣ表 (番号 int); CREATE TABLE cs.plain (x int);") + make),
             QString());
    const auto dropAtExit = qScopeGuard([this] { FDb->exec(QStringLiteral("DROP SCHEMA IF EXISTS cs CASCADE")); });
    FHost.Form->ShowTree(); // the schema is newer than the connection window
    struct Restore {
        QString was;
        ~Restore() { Option.CharacterSet = was; }
    } restore{Option.CharacterSet};
    Option.CharacterSet = encoding;
    TfrmObject *other = FHost.Connect(*FDb, QStringLiteral("s"));
    QVERIFY(other);
    QCOMPARE(other->dbsMain->ClientEncoding(), encoding);
    if (inBlock)
        other->dbsMain->ExecUserText(QStringLiteral("BEGIN"));
    const auto endBlock = qScopeGuard([&] {
        try {
            if (inBlock)
                other->dbsMain->ExecUserText(QStringLiteral("ROLLBACK"));
        } catch (const EkvDBError &e) {
            qWarning("ROLLBACK failed: %s", qPrintable(e.text()));
        }
    });
    KvDialogAnswers shown;
    const auto list = [&] {
        try {
            show(other, QStringLiteral("cs"), QString());
        } catch (const EkvDBError &e) {
            QFAIL(qPrintable(e.text()));
        }
    };
    list();
    if (QTest::currentTestFailed())
        return;
    const QStringList listed = KvListCaptions(other->lstObject);
    for (const QString &name : {QStringLiteral("ＡＢＣ表"), QStringLiteral("plain")})
        QVERIFY2(listed.contains(name), qPrintable(listed.join(QLatin1Char(','))));
    const QString name = leftOut.mid(leftOut.indexOf(QLatin1Char('.')) + 1);
    QVERIFY2(!listed.contains(name), qPrintable(listed.join(QLatin1Char(','))));
    if (make.contains(QLatin1String("cs.m_")))
        QCOMPARE(listed.filter(QRegularExpression(QStringLiteral("^m_\\d+$"))).size(), 250);
    QCOMPARE(shown.texts.size(), 1);
    const QString message = shown.texts.first();
    QVERIFY2(message.contains(QStringLiteral("クライアントの文字セット(") + encoding + QStringLiteral(")で表せない")),
             qPrintable(message));
    QVERIFY2(message.contains(leftOut), qPrintable(message));
    // Shown again, the list is the same and says so again; the user's block goes on.
    list();
    QCOMPARE(KvListCaptions(other->lstObject), listed);
    QCOMPARE(shown.texts.size(), 2);
    QCOMPARE(PQtransactionStatus(other->dbsMain->Handle()), inBlock ? PQTRANS_INTRANS : PQTRANS_IDLE);
}

// One selected table: the analyze dialog offers that table, with its columns to choose from; with
// two selected it analyzes the selection.
void TestFObjectActions::analyzeOneSelectedTableOnItsOwn()
{
    QCOMPARE(FDb->exec(QStringLiteral("INSERT INTO s.t2 SELECT g FROM generate_series(1, 20) g;")), QString());
    show(FHost.Form, QStringLiteral("s"), QStringLiteral("TABLE"));
    select(FHost.Form, {"t1"});
    bool only = false, comboOn = false, columnOn = false;
    QString table;
    QStringList columns;
    TfrmAnalyze::ExecHook() = [&](TfrmAnalyze *d) {
        only = d->Only();
        table = d->cmbTableName->currentText();
        comboOn = d->cmbTableName->isEnabled();
        columnOn = d->chkColumn->isEnabled();
        d->chkColumn->setChecked(true);
        for (int i = 0; i < d->lstColumn->count(); ++i)
            columns << d->lstColumn->item(i)->text();
        if (d->lstColumn->count() == 2)
            d->lstColumn->item(1)->setCheckState(Qt::Checked);
        d->btnOkClick();
    };
    KvDialogAnswers shown;
    FHost.Form->ObjectAction(QStringLiteral("actAnalyze"))->trigger();
    QVERIFY(only);
    QCOMPARE(table, QStringLiteral("t1"));
    QVERIFY(comboOn);
    QVERIFY(columnOn);
    QCOMPARE(columns, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    QCOMPARE(shown.texts, QStringList{QStringLiteral("統計情報の収集が完了しました。")});
    // Only the ticked column was analyzed.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(attname, ',') FROM pg_stats WHERE schemaname = 's' AND tablename = 't1'")),
             QStringLiteral("b"));

    // Two selected: the selection is analyzed whole.
    shown.clear();
    select(FHost.Form, {"t1", "t2"});
    QString multi;
    TfrmAnalyze::ExecHook() = [&](TfrmAnalyze *d) {
        multi = d->Only() ? QStringLiteral("single") : d->cmbTableName->currentText();
        d->btnOkClick();
    };
    FHost.Form->ObjectAction(QStringLiteral("actAnalyze"))->trigger();
    QCOMPARE(multi, QStringLiteral("(複数選択)"));
    QCOMPARE(shown.texts, QStringList{QStringLiteral("統計情報の収集が完了しました。")});
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(tablename || '.' || attname, ',' ORDER BY tablename, attname) FROM pg_stats"
                                        " WHERE schemaname = 's' AND tablename IN ('t1', 't2')")),
             QStringLiteral("t1.a,t1.b,t2.x"));
    QVERIFY(selectedCaptions(FHost.Form->lstObject).isEmpty());
}

void TestFObjectActions::scriptOptionDialogForms()
{
    // The main window's settings form: registered, enabled, no script-name table.
    QAction *settings = FHost.Main->Action(QStringLiteral("actToolScriptOption"));
    QVERIFY(settings->isEnabled());
    bool shown = false;
    TfrmScriptOption::ExecHook() = [&](TfrmScriptOption *d) {
        shown = true;
        QCOMPARE(d->windowTitle(), QStringLiteral("スクリプト出力オプション"));
        QCOMPARE(d->btnOk->text(), QStringLiteral("OK"));
        QVERIFY(!d->cmbNameTable->isEnabled());
        QVERIFY(!d->btnNameTable->isEnabled());
        // One file: no sub-folders and no folder "/" added.
        d->chkOneScript->click();
        QVERIFY(!d->chkDir->isChecked());
        QVERIFY(!d->chkDir->isEnabled());
        d->txtDir->setText(QStringLiteral("/tmp/all.sql"));
        d->chkGrant->click();
        d->btnOkClick();
    };
    settings->trigger();
    QVERIFY(shown);
    QVERIFY(ScriptOption.OneScript);
    QVERIFY(ScriptOption.Grant);
    QCOMPARE(ScriptOption.Path, QStringLiteral("/tmp/all.sql"));

    // The run form tests the script-name table before it goes on.
    ScriptOption.OneScript = false;
    QString path, table;
    KvDialogAnswers answers;
    bool accepted = true;
    TfrmScriptOption::ExecHook() = [&](TfrmScriptOption *d) {
        QVERIFY(d->cmbNameTable->isEnabled());
        d->txtDir->setText(QStringLiteral("/tmp/x"));
        d->cmbNameTable->setEditText(QStringLiteral("s.no_such_table"));
        d->btnOkClick();
        accepted = d->result() == QDialog::Accepted;
        if (!accepted) {
            QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.names (owner varchar(255), object_name varchar(255),"
                                              " object_type varchar(255), script_name varchar(255))")),
                     QString());
            d->cmbNameTable->setEditText(QStringLiteral("s.names"));
            d->btnOkClick();
        }
    };
    QVERIFY(TfrmScriptOption::ShowWindow(FHost.Form, path, table));
    QVERIFY(!accepted);
    QCOMPARE(answers.requests.size(), 1);
    QVERIFY(answers.texts[0].startsWith(QStringLiteral("名前TBL名が無効です。")));
    QCOMPARE(path, QStringLiteral("/tmp/x/"));
    QCOMPARE(table, QStringLiteral("s.names"));
    QCOMPARE(ScriptNameTable(FDb->name()), QStringLiteral("s.names"));

    // An empty folder is not taken for the root of the file system.
    TfrmScriptOption::ExecHook() = [](TfrmScriptOption *d) {
        d->txtDir->setText(QStringLiteral("  "));
        d->cmbNameTable->setEditText(QString());
        d->btnOkClick();
    };
    QVERIFY(!TfrmScriptOption::ShowWindow(FHost.Form, path, table));
    QCOMPARE(path, QStringLiteral("/tmp/x/"));
    QCOMPARE(ScriptNameTable(FDb->name()), QStringLiteral("s.names")); // cancelled: nothing stored
}

void TestFObjectActions::grepFindsTheWord()
{
    show(FHost.Form, QStringLiteral("g"), QString()); // the schema node lists its tables and views
    QCOMPARE(KvListCaptions(FHost.Form->lstObject).size(), 2);
    int startMode = -1;
    TfrmGrep::ExecHook() = [&](TfrmGrep *d) {
        startMode = d->Mode();
        d->txtGrepWord->setText(QStringLiteral("select"));
        d->btnOkClick();
    };
    KvDialogAnswers shown;
    FHost.Form->ObjectAction(QStringLiteral("actGrep"))->trigger();
    QCOMPARE(startMode, 1); // nothing selected: the listed objects
    QCOMPARE(KvListCaptions(FHost.Form->lstObject), QStringList{QStringLiteral("gv")});
    QCOMPARE(shown.texts, QStringList{QStringLiteral("検索を完了しました。")});

    // With a selection the scope starts at the selected objects; case-sensitive "select" is not
    // in the server's "SELECT".
    show(FHost.Form, QStringLiteral("g"), QString());
    select(FHost.Form, {"gv"});
    TfrmGrep::ExecHook() = [&](TfrmGrep *d) {
        startMode = d->Mode();
        d->txtGrepWord->setText(QStringLiteral("select"));
        d->chkCharCase->setChecked(true);
        d->btnOkClick();
    };
    FHost.Form->ObjectAction(QStringLiteral("actGrep"))->trigger();
    QCOMPARE(startMode, 0);
    QVERIFY(KvListCaptions(FHost.Form->lstObject).isEmpty());

    // The selected objects as the scope while nothing is selected: nothing is searched, and the
    // list stays as it was.
    show(FHost.Form, QStringLiteral("g"), QString());
    TfrmGrep::ExecHook() = [&](TfrmGrep *d) {
        d->SetMode(0);
        d->txtGrepWord->setText(QStringLiteral("select"));
        d->btnOkClick();
    };
    const qsizetype before0 = shown.requests.size();
    FHost.Form->ObjectAction(QStringLiteral("actGrep"))->trigger();
    QCOMPARE(KvListCaptions(FHost.Form->lstObject).size(), 2);
    QCOMPARE(shown.texts.mid(before0), QStringList{QStringLiteral("検索を完了しました。")});

    // An empty word is refused in the dialog.
    TfrmGrep::ExecHook() = [&](TfrmGrep *d) {
        d->txtGrepWord->setText(QStringLiteral("  "));
        d->btnOkClick();
        QCOMPARE(d->result(), int(QDialog::Rejected));
    };
    const qsizetype before = shown.requests.size();
    FHost.Form->ObjectAction(QStringLiteral("actGrep"))->trigger();
    QCOMPARE(shown.texts.mid(before), QStringList{QStringLiteral("検索する文字列を指定して下さい。")});

    // Objects whose DDL cannot be written are named, not silently passed over.
    show(FHost.Form, QStringLiteral("s"), QString());
    TfrmGrep::ExecHook() = [](TfrmGrep *d) {
        d->txtGrepWord->setText(QStringLiteral("t1"));
        d->btnOkClick();
    };
    const qsizetype before2 = shown.requests.size();
    FHost.Form->ObjectAction(QStringLiteral("actGrep"))->trigger();
    const QStringList last = shown.texts.mid(before2);
    QCOMPARE(last.size(), 1);
    QVERIFY(last[0].startsWith(QStringLiteral("検索を完了しました。")));
    QVERIFY(last[0].contains(QStringLiteral("s.f")));
    QVERIFY(KvListCaptions(FHost.Form->lstObject).contains(QStringLiteral("t1")));
    QVERIFY(KvListCaptions(FHost.Form->lstObject).contains(QStringLiteral("v"))); // its SELECT names t1
    QVERIFY(!KvListCaptions(FHost.Form->lstObject).contains(QStringLiteral("t2")));
}

void TestFObjectActions::addToWorkSpace()
{
    show(FHost.Form, QStringLiteral("s"), QStringLiteral("FUNCTION"));
    QList<QTreeWidgetItem *> overloads;
    for (int i = 0; i < FHost.Form->lstObject->topLevelItemCount(); ++i)
        overloads << FHost.Form->lstObject->topLevelItem(i);
    QCOMPARE(overloads.size(), 2);
    overloads[0]->setSelected(true);
    QAction *add = FHost.Form->ObjectAction(QStringLiteral("actAddWorkSpace"));
    add->trigger();
    add->trigger();
    QCOMPARE(int(WorkSpaceList.size()), 1);
    // The main window's work space shows the new entry at once.
    QCOMPARE(FHost.Main->lstWorkSpace->topLevelItemCount(), 1);
    QCOMPARE(WorkSpaceList[0].Connect, FHost.Form->ConnectionKey());
    QCOMPARE(WorkSpaceList[0].oid, TfrmObject::SubItem(overloads[0], 8).toUInt());
    overloads[1]->setSelected(true);
    add->trigger();
    QCOMPARE(int(WorkSpaceList.size()), 2);
    QCOMPARE(FHost.Main->lstWorkSpace->topLevelItemCount(), 2);
    // The entries were stored.
    WorkSpaceList.clear();
    LoadWorkSpace();
    QCOMPARE(int(WorkSpaceList.size()), 2);
}

void TestFObjectActions::shortcutsFromTheMainWindow()
{
    for (TkvShortcut &s : ShortcutList) {
        if (s.Name == QLatin1String("ObjectOpen"))
            s.Key = QKeySequence(QStringLiteral("Ctrl+Shift+O"));
        if (s.Name == QLatin1String("EditRename"))
            s.Key = QKeySequence(QStringLiteral("Ctrl+Shift+R"));
        if (s.Name == QLatin1String("ObjectGrep"))
            s.Key = QKeySequence(QStringLiteral("Ctrl+Shift+G"));
    }
    FHost.Main->ApplyShortcuts(); // every connection window copies them
    QCOMPARE(FHost.Form->ObjectAction(QStringLiteral("actOpen"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+O")));
    QCOMPARE(FHost.Form->ObjectAction(QStringLiteral("actRename"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+R")));
    QCOMPARE(FHost.Form->ObjectAction(QStringLiteral("actGrep"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+G")));
    QVERIFY(FHost.Form->ObjectAction(QStringLiteral("actDelete"))->shortcut().isEmpty()); // as the main window's actEditDelete

    // The list runs its commands by their shortcuts.
    show(FHost.Form, QStringLiteral("s"), QStringLiteral("TABLE"));
    select(FHost.Form, {"t1"});
    FHost.Form->lstObject->setFocus();
    QTest::keyClick(FHost.Form->lstObject, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(FOpened.size(), 1);

    // Copy takes the main window's Ctrl+C in the list; the find box keeps Ctrl+C for itself.
    FHost.Form->mnuObjectClick();
    QCOMPARE(FHost.Form->ObjectAction(QStringLiteral("actCopy"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+C")));
    select(FHost.Form, {"t2"});
    QTest::keyClick(FHost.Form->lstObject, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(int(CopyObjectList.size()), 1);
    QCOMPARE(CopyObjectList[0].ObjectName, QStringLiteral("t2"));
    QFocusEvent toFind(QEvent::FocusIn);
    QApplication::sendEvent(FHost.Form->cmbFind, &toFind);
    QVERIFY(FHost.Form->ObjectAction(QStringLiteral("actCopy"))->shortcut().isEmpty());
    QVERIFY(FHost.Form->ObjectAction(QStringLiteral("actPaste"))->shortcut().isEmpty());
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(FHost.Form->lstObject, &in);
    QCOMPARE(FHost.Form->ObjectAction(QStringLiteral("actPaste"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+V")));
}

void TestFObjectActions::windowsOfOtherSubsystems()
{
    show(FHost.Form, QStringLiteral("s"), QStringLiteral("FUNCTION"));
    FHost.Form->lstObject->selectAll();
    FHost.Form->mnuObjectClick();
    // Without their windows the commands stay off.
    for (const char *n : {"actExec", "actMatrix", "actGrant", "actComment", "actExport", "actLoad", "actSynonym"})
        QVERIFY2(!FHost.Form->ObjectAction(QLatin1String(n))->isEnabled(), n);
    // With the execution window: one per selected routine, with its object id.
    QList<TkvWindowArgs> calls;
    KvRegisterObjectWindow(QStringLiteral("actExec"), [&calls](TfrmObject *, const TkvWindowArgs &a) { calls << a; });
    FHost.Form->mnuObjectClick();
    QVERIFY(FHost.Form->ObjectAction(QStringLiteral("actExec"))->isEnabled());
    FHost.Form->ObjectAction(QStringLiteral("actExec"))->trigger();
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls[0].Name, QStringLiteral("f"));
    QCOMPARE(calls[0].ObjectType, int(otFunction));
    QVERIFY(calls[0].OID > 0);
    QVERIFY(calls[0].OID != calls[1].OID);
}

void TestFObjectActions::reportAndCommandMenusAreCopied()
{
    // The main window's menus (filled by their own routines) are copied up to their separator.
    auto *commands = FHost.Main->findChild<QMenu *>(QStringLiteral("mnuCommandMenu"));
    QVERIFY(commands);
    QAction *cmd = new QAction(QStringLiteral("vacuum all"), commands);
    cmd->setProperty("kvCaption", QStringLiteral("vacuum all"));
    commands->insertAction(commands->actions().first(), cmd);
    // What the main window says after reading its menus again.
    Q_EMIT FHost.Main->commandListChanged();
    QCOMPARE(FHost.Form->mnuCommand->actions().size(), 1);
    QCOMPARE(FHost.Form->mnuCommand->actions()[0]->text(), QStringLiteral("vacuum all"));
    FHost.Form->mnuObjectClick();
    QVERIFY(FHost.Form->mnuCommand->menuAction()->isEnabled());
}

// ---------------------------------------------------------------------------------------------
// A dialog opened while a loop of the window watches for Escape takes its input as any dialog
// does: keys and clicks reach it, Escape answers it (it does not stop the loop), and the loop
// goes on or stops as the answer says.

void TestFObjectActions::dialogsInsideLoopsTakeRealInput_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("expectedDialogs");
    QTest::addColumn<QStringList>("leftSelected");

    const QStringList none;
    QTest::newRow("open by Enter, OK by Return") << "enter" << QStringList{"key:Return", "key:Return"} << 2 << none;
    QTest::newRow("open by Enter, OK by Space") << "enter" << QStringList{"key:Space", "key:Space"} << 2 << none;
    QTest::newRow("open by Enter, Escape answers, loop goes on") << "enter" << QStringList{"key:Escape", "key:Escape"} << 2 << none;
    QTest::newRow("open by Enter, OK clicked") << "enter" << QStringList{"click:OK", "click:OK"} << 2 << none;
    QTest::newRow("open data, OK clicked") << "actOpenData" << QStringList{"click:OK", "key:Return"} << 2 << none;
    QTest::newRow("execute, yes goes on, no stops") << "actExec" << QStringList{"click:はい(&Y)", "click:いいえ(&N)"} << 2
                                                    << QStringList{"f"};
    QTest::newRow("execute, no at once stops") << "actExec" << QStringList{"click:いいえ(&N)"} << 1 << QStringList{"f", "f"};
    QTest::newRow("cross reference, message ends the command") << "actCross" << QStringList{"key:Return"} << 1
                                                               << QStringList{"t1", "t2"};
    QTest::newRow("delete, asked and told") << "actDelete" << QStringList{"click:はい(&Y)", "key:Return"} << 2 << none;
    QTest::newRow("script output, notes answered") << "actScript" << QStringList{"key:Space", "click:OK", "key:Return"} << 3
                                                   << none;
    QTest::newRow("grep, notes answered") << "actGrep" << QStringList{"key:Return", "key:Escape", "click:OK"} << 3 << none;
    // The print dialog's preview runs the loop (each object's note answered), then the preview
    // window is closed with Escape.
    QTest::newRow("print, notes answered, preview closed") << "actPrint"
                                                           << QStringList{"click:プレビュー", "key:Return", "click:OK", "key:Escape"}
                                                           << 4 << none;
    // The DDL is made once to see that it can be, before the name is asked for, and again with it.
    QTest::newRow("paste, name typed, notes answered") << "actPaste" << QStringList{"key:Return", "type:t3", "key:Return"} << 3
                                                       << none;
    // Reports through a report definition of the data folder and the table's own report writer:
    // the folder or file is typed into the real file dialog ("%DIR%" stands for the output
    // folder), the closing message is answered; a cancelled file dialog ends the command.
    QTest::newRow("report per table, folder typed") << "report:file" << QStringList{"type:%DIR%", "key:Return"} << 2 << none;
    QTest::newRow("report per table, file dialog cancelled") << "report:file" << QStringList{"key:Escape"} << 1
                                                             << QStringList{"t1", "t2"};
    QTest::newRow("report in one workbook, file typed") << "report:book" << QStringList{"type:%DIR%/book.xlsx", "click:OK"}
                                                        << 2 << none;
    // User commands defined in the data folder, run on every selected table.
    QTest::newRow("user command, asked, yes runs it") << "command:asked" << QStringList{"click:はい(&Y)", "key:Return"} << 2
                                                      << none;
    QTest::newRow("user command, asked, no runs nothing") << "command:asked" << QStringList{"click:いいえ(&N)"} << 1
                                                          << QStringList{"t1", "t2"};
    QTest::newRow("user command, error message stops the loop") << "command:stop" << QStringList{"key:Space"} << 1
                                                                << QStringList{"t2"};
    QTest::newRow("user command, errors listed after the loop") << "command:errors" << QStringList{"click:OK"} << 1
                                                                << QStringList{"t1"};
}

void TestFObjectActions::dialogsInsideLoopsTakeRealInput()
{
    QFETCH(QString, command);
    QFETCH(QStringList, steps);
    QFETCH(int, expectedDialogs);
    QFETCH(QStringList, leftSelected);

    // A table's DDL comes with a note that must be answered before the loop goes on, as a
    // definition window's question would.
    const auto notingScript = [](TfrmObject *Owner, const TkvObjectRequest &r) {
        ShowMsg(r.ObjectName + QStringLiteral(" の注意"), MB_ICONWARNING);
        return relationScript(Owner, r);
    };
    KvUnregisterObjectKind(otTable);
    if (command != QLatin1String("enter") && command != QLatin1String("actOpenData") && command != QLatin1String("actCross"))
        KvRegisterObjectKind(otTable, {}, notingScript);
    int executed = 0;
    KvRegisterObjectWindow(QStringLiteral("actExec"), [&executed](TfrmObject *, const TkvWindowArgs &) {
        if (ShowMsg(QStringLiteral("実行しますか？"), MB_YESNO | MB_ICONQUESTION) != IDYES)
            throw EkvAbort();
        ++executed;
    });
    QTemporaryDir dir;
    TfrmScriptOption::ExecHook() = [&dir](TfrmScriptOption *d) {
        d->txtDir->setText(dir.path());
        d->chkOneScript->setChecked(false);
        d->chkDir->setChecked(false);
        d->cmbNameTable->setEditText(QString());
        d->btnOkClick();
    };
    TfrmGrep::ExecHook() = [](TfrmGrep *d) {
        d->txtGrepWord->setText(QStringLiteral("integer")); // a word of both tables' scripts
        d->btnOkClick();
    };
    // Report definitions and user commands as the setup windows write them; the main window
    // reads them into its menus, and the connection window copies those.
    const QString writeErr = FDb->exec(QStringLiteral("DROP TABLE IF EXISTS public.cmdlog; CREATE TABLE public.cmdlog (name text)"));
    QCOMPARE(writeErr, QString());
    Option.UpdateToCommit = true; // each command commits: the server shows its effect at once
    const bool isReport = command.startsWith(QLatin1String("report:"));
    const bool isCommand = command.startsWith(QLatin1String("command:"));
    if (isReport) {
        TkvDocElement x;
        x.Name = QStringLiteral("XLSDEF");
        x.SetAttr(QStringLiteral("TYPE"), QStringLiteral("TABLE"));
        x.SetAttr(QStringLiteral("OUTPUTTYPE"), command == QLatin1String("report:book") ? 1 : 0);
        x.SetAttr(QStringLiteral("BODYTOP"), 3);
        TkvDocElement h;
        h.Name = QStringLiteral("HEADER");
        h.SetAttr(QStringLiteral("NAME"), QStringLiteral("TABLENAME"));
        h.SetAttr(QStringLiteral("ROW"), 1);
        h.SetAttr(QStringLiteral("COL"), 1);
        TkvDocElement b;
        b.Name = QStringLiteral("BODY");
        b.SetAttr(QStringLiteral("NAME"), QStringLiteral("COLUMNNAME"));
        b.SetAttr(QStringLiteral("ROW"), 1);
        b.SetAttr(QStringLiteral("COL"), 1);
        x.Children << h << b;
        QDir(KvDocFolder(TkvDocKind::XlsDef)).removeRecursively();
        KvWriteDoc(KvDocPath(TkvDocKind::XlsDef, QStringLiteral("tables")), x);
        KvRegisterTableReports();
        FHost.Main->SetReportList();
    }
    if (isCommand) {
        TkvDocElement e;
        e.Name = QStringLiteral("USERCMD");
        e.SetFlag(QStringLiteral("DIALOG"), command == QLatin1String("command:asked"));
        e.SetFlag(QStringLiteral("ERROR"), command == QLatin1String("command:errors"));
        // t2 fails in "stop", t1 in "errors"; every other table is logged.
        const QString failing = command == QLatin1String("command:errors") ? QStringLiteral("t1") : QStringLiteral("t2");
        e.SetAttr(QStringLiteral("SQL"),
                  command == QLatin1String("command:asked")
                      ? QStringLiteral("INSERT INTO public.cmdlog VALUES ('&NAME')")
                      : QStringLiteral("INSERT INTO public.cmdlog SELECT '&NAME' WHERE 1 / (CASE WHEN '&NAME' = '%1' THEN 0 ELSE 1 END) = 1")
                            .arg(failing));
        QDir(KvDocFolder(TkvDocKind::UserCmd)).removeRecursively();
        KvWriteDoc(KvDocPath(TkvDocKind::UserCmd, QStringLiteral("logit")), e);
        FHost.Main->SetCommandList();
    }
    struct ForgetWriters {
        ~ForgetWriters() { RegisterReportWriters(otTable, {}, {}); }
    } forgetWriters;
    for (QString &step : steps)
        step.replace(QStringLiteral("%DIR%"), dir.path());

    // The user works in the front window.
    FHost.Main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FHost.Main.get()));
    if (command == QLatin1String("actExec")) {
        show(FHost.Form, QStringLiteral("s"), QStringLiteral("FUNCTION"));
        FHost.Form->lstObject->selectAll();
    } else if (command == QLatin1String("actPaste")) {
        show(FHost.Form, QStringLiteral("s"), QStringLiteral("TABLE"));
        select(FHost.Form, {"t2"});
        FHost.Form->ObjectAction(QStringLiteral("actCopy"))->trigger();
        FHost.Form->lstTree->setCurrentItem(KvChildNode(FHost.Form->lstTree->topLevelItem(0), QStringLiteral("s")));
        FHost.Form->mnuObjectClick();
    } else {
        QCOMPARE(FDb->exec(QStringLiteral("DROP VIEW s.v")), QString()); // t1 can be dropped alone
        show(FHost.Form, QStringLiteral("s"), QStringLiteral("TABLE"));
        select(FHost.Form, {"t1", "t2"});
    }

    RealInput input(steps);
    FHost.Form->lstObject->setFocus();
    if (command == QLatin1String("enter")) {
        QTest::keyClick(FHost.Form->lstObject, Qt::Key_Return);
    } else if (isReport || isCommand) {
        FHost.Form->mnuObjectClick();
        QMenu *menu = isReport ? FHost.Form->mnuReport : FHost.Form->mnuCommand;
        QVERIFY(menu->menuAction()->isEnabled());
        QCOMPARE(menu->actions().size(), 1);
        menu->actions().first()->trigger();
    } else {
        FHost.Form->ObjectAction(command)->trigger();
    }

    QVERIFY2(input.done(), qPrintable(input.texts.join(QLatin1Char('|'))));
    QVERIFY2(input.stuck == 0 && input.unexpected == 0, qPrintable(input.texts.join(QLatin1Char('|'))));
    QCOMPARE(input.texts.size(), expectedDialogs);
    // Paste, grep and delete refill or rebuild the list; their results are checked below.
    if (command != QLatin1String("actPaste") && command != QLatin1String("actGrep") && command != QLatin1String("actDelete"))
        QCOMPARE(selectedCaptions(FHost.Form->lstObject), leftSelected);
    if (command == QLatin1String("enter") || command == QLatin1String("actOpenData"))
        for (const QString &t : input.texts)
            QVERIFY2(t.contains(QStringLiteral("TABLE の定義ウィンドウはまだ用意されていません。")), qPrintable(t));
    if (command == QLatin1String("actExec"))
        QCOMPARE(executed, steps.first() == QStringLiteral("click:はい(&Y)") ? 1 : 0);
    if (command == QLatin1String("actDelete")) {
        QCOMPARE(input.texts.last(), QStringLiteral("オブジェクトが削除されました。"));
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname IN ('t1', 't2')")), QStringLiteral("0"));
    }
    if (command == QLatin1String("actPrint"))
        QCOMPARE(input.texts.mid(1, 2), (QStringList{QStringLiteral("t1 の注意"), QStringLiteral("t2 の注意")}));
    if (command == QLatin1String("actScript")) {
        QCOMPARE(input.texts.mid(0, 2), (QStringList{QStringLiteral("t1 の注意"), QStringLiteral("t2 の注意")}));
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("t1.SQL"))));
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("t2.SQL"))));
    }
    if (command == QLatin1String("actGrep")) {
        QCOMPARE(input.texts.last(), QStringLiteral("検索を完了しました。"));
        QCOMPARE(KvListCaptions(FHost.Form->lstObject), (QStringList{QStringLiteral("t1"), QStringLiteral("t2")}));
    }
    if (command == QLatin1String("actPaste"))
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass('s.t3') IS NOT NULL")), QStringLiteral("t"));
    if (command == QLatin1String("report:file")) {
        const bool written = steps.size() > 1;
        const QStringList expectedFiles = written ? QStringList{"t1.xlsx", "t2.xlsx"} : QStringList();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), expectedFiles);
        if (written) {
            QCOMPARE(input.texts.last(), QStringLiteral("tables の出力が完了しました。"));
            auto book = TkvXlsxBook::OpenTemplate(dir.filePath(QStringLiteral("t2.xlsx")));
            QVERIFY(book);
            QCOMPARE(book->Cell(book->ActiveSheet(), 1, 1).toString(), QStringLiteral("t2"));
            QCOMPARE(book->Cell(book->ActiveSheet(), 3, 1).toString(), QStringLiteral("x"));
        }
    }
    if (command == QLatin1String("report:book")) {
        QCOMPARE(input.texts.last(), QStringLiteral("tables の出力が完了しました。"));
        auto book = TkvXlsxBook::OpenTemplate(dir.filePath(QStringLiteral("book.xlsx")));
        QVERIFY(book);
        QStringList sheets;
        for (int i = 0; i < book->SheetCount(); ++i)
            sheets << book->SheetName(i) + QLatin1Char('=') + book->Cell(i, 3, 1).toString();
        QCOMPARE(sheets, (QStringList{"s.t1=a", "s.t2=x"}));
    }
    if (isCommand) {
        const QString logged = FDb->scalar(QStringLiteral("SELECT coalesce(string_agg(name, ',' ORDER BY name), '') FROM public.cmdlog"));
        if (command == QLatin1String("command:asked")) {
            const bool yes = steps.first() == QStringLiteral("click:はい(&Y)");
            QCOMPARE(input.texts.first(), QStringLiteral("logit を実行しますか？"));
            QCOMPARE(logged, yes ? QStringLiteral("t1,t2") : QString());
            if (yes)
                QCOMPARE(input.texts.last(), QStringLiteral("コマンドを実行しました。"));
        } else if (command == QLatin1String("command:stop")) {
            QVERIFY2(input.texts.first().contains(QStringLiteral("division by zero")), qPrintable(input.texts.first()));
            QCOMPARE(logged, QStringLiteral("t1"));
        } else {
            QVERIFY2(input.texts.first().contains(QStringLiteral("s.t1")), qPrintable(input.texts.first()));
            QVERIFY2(!input.texts.first().contains(QStringLiteral("s.t2")), qPrintable(input.texts.first()));
            QCOMPARE(logged, QStringLiteral("t2"));
        }
    }
    // Input flows to the window again once the command is over.
    QVERIFY(!QApplication::activeModalWidget());
    QLineEdit after;
    after.show();
    QTest::keyClicks(&after, QStringLiteral("ab"));
    QCOMPARE(after.text(), QStringLiteral("ab"));
}

KV_TEST_MAIN(TestFObjectActions)
#include "test_fobject_actions.moc"
