// The synonym window over recorded catalogue rows (no Advanced Server can answer here; the test
// server only carries the connection window and its object list): the connection window's
// synonym command opens new windows filled in for the selected objects, the enabling rules of
// new and stored synonyms, the statements the compile would run (taken from the preview, which
// is cancelled so nothing reaches a server), the target lookup and the open command, the
// headless script, and a screenshot of the new-object state.
#include "fddlpreview.h"
#include "fmain.h"
#include "fobject.h"
#include "fsynonym.h"
#include "kvasrows_testutil.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdialogs_testutil.h"
#include "kvmemo.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QTabWidget>

namespace {

const QString kDefinition = SynonymDefinitionSQL();

QString targetSQL(TfrmObject *f)
{
    return SynonymTargetSQL(f->DBVer, f->g_bPostgresPlus, f->ServerVersion);
}

} // namespace

class TestFSynonym : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void synonymCommandOpensFilledWindows();
    void newPublicSynonymCompiles();
    void newSynonymNamesTheChosenObjects();
    void storedSynonymLoadsTargets();
    void changedSynonymRecreates();
    void sourcePageCompilesUnchanged();
    void missingSynonymSaysSo();
    void openCommandOpensEveryTarget();
    void openCommandRefusesLink();
    void headlessScript_data();
    void headlessScript();
    void screenshotNewState();

private:
    TfrmSynonym *openStored(KvRecordedServer &Server, const QString &Schema, const QString &Name,
                            const QStringList &Target, const QList<QStringList> &Kinds);
    // The preview's text of a compile, which is then cancelled; empty when no preview came.
    QString compilePreview(TfrmSynonym *W);

    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
    QList<TkvObjectRequest> FOpened;
};

void TestFSynonym::initTestCase()
{
    KvSubInitialize();
    KvRegisterSynonymWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("fsynonym"));
    KV_REQUIRE_DB(*FDb);
    // Objects for the connection window's list: the command takes tables, not indexes.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE SCHEMA hr; CREATE TABLE public.emp (id int PRIMARY KEY); "
                                      "CREATE TABLE hr.dept (id int); CREATE VIEW hr.v_dept AS SELECT id FROM hr.dept;")),
             QString());
}

void TestFSynonym::cleanupTestCase()
{
    FDb.reset();
    KvSubFinalize();
}

void TestFSynonym::init()
{
    KvResetOptions();
    FOpened.clear();
    FHost.Start(*FDb, QStringLiteral("public"));
    QVERIFY(FHost.Form && FHost.Form->dbsMain->Connected());
    // The windows the open command reaches are recorded, not built.
    for (int kind : {int(otTable), int(otFunction), int(otView)})
        KvRegisterObjectKind(kind, [this](TfrmObject *, const TkvObjectRequest &r) -> QWidget * {
            FOpened << r;
            return nullptr;
        }, {});
}

void TestFSynonym::cleanup()
{
    TfrmDDLPreview::ExecHook() = nullptr;
    for (int kind : {int(otTable), int(otFunction), int(otView)})
        KvUnregisterObjectKind(kind);
    FHost.Stop();
}

TfrmSynonym *TestFSynonym::openStored(KvRecordedServer &Server, const QString &Schema, const QString &Name,
                                      const QStringList &Target, const QList<QStringList> &Kinds)
{
    Server.Record(kDefinition, {Schema, Name}, {Target});
    Server.Record(targetSQL(FHost.Form), {Target.value(0), Target.value(1)}, Kinds);
    return FHost.Open<TfrmSynonym>(otSynonym, Schema, Name);
}

QString TestFSynonym::compilePreview(TfrmSynonym *W)
{
    Option.ShowDDL = true;
    QString text;
    TfrmDDLPreview::ExecHook() = [&text](TfrmDDLPreview *d) {
        text = d->txtLog->text();
        return int(QDialog::Rejected);
    };
    W->actCompile->trigger();
    TfrmDDLPreview::ExecHook() = nullptr;
    return text;
}

void TestFSynonym::synonymCommandOpensFilledWindows()
{
    KvRecordedServer server;
    TfrmObject *f = FHost.Form;
    QTreeWidgetItem *node = KvChildNode(KvChildNode(f->lstTree->topLevelItem(0), QStringLiteral("hr")), QStringLiteral("TABLE"));
    QVERIFY(node);
    QVERIFY(KvShowTreeNode(f, node));
    QTreeWidgetItem *row = KvListRow(f->lstObject, QStringLiteral("dept"));
    QVERIFY(row);
    row->setSelected(true);
    f->mnuObjectClick();
    QAction *command = f->ObjectAction(QStringLiteral("actSynonym"));
    // Synonyms are Advanced Server's: the test server (PostgreSQL) is not offered the command.
    QVERIFY(!command->isVisible() && !command->isEnabled());
    // The connection taken for an Advanced Server one, as far as the command goes.
    f->g_bPostgresPlus = true;
    f->FormActivate();
    f->mnuObjectClick();
    f->g_bPostgresPlus = false;
    QVERIFY(command->isVisible() && command->isEnabled());
    command->trigger();
    f->FormActivate();
    const QList<TfrmSynonym *> windows = FHost.Windows<TfrmSynonym>();
    QCOMPARE(windows.size(), 1);
    TfrmSynonym *w = windows.first();
    QVERIFY(w->IsNew());
    QCOMPARE(w->windowTitle(), QStringLiteral("SYNONYM - 新規"));
    QCOMPARE(w->txtName->text(), QStringLiteral("dept"));
    QCOMPARE(w->cmbSchema->currentText(), QStringLiteral("hr"));
    QCOMPARE(w->cmbTableOwner->currentText(), QStringLiteral("hr"));
    QCOMPARE(w->cmbTableName->currentText(), QStringLiteral("dept"));
    QCOMPARE(w->cmbType->currentText(), QStringLiteral("TABLE"));
    QVERIFY(!w->chkPublic->isChecked());
    QVERIFY(w->cmbSchema->isEnabled());
    // Filled in: it can be compiled at once.
    QVERIFY(w->Modified());
    QVERIFY(w->actCompile->isEnabled());
    QVERIFY(!w->actOpen->isEnabled());
    QVERIFY(!w->actDelete->isEnabled());
    QVERIFY(w->pnlName->isEnabled());
    QVERIFY(w->chkPublic->isEnabled());
    QVERIFY(!w->tabSource || !w->pagObject->isTabVisible(w->pagObject->indexOf(w->tabSource)));
    // A new synonym reads nothing from the catalogue.
    QVERIFY(server.Asked.isEmpty());
    QCOMPARE(compilePreview(w), QStringLiteral("CREATE SYNONYM \"hr\".\"dept\"\n FOR \"hr\".\"dept\"\n;"));
}

void TestFSynonym::newPublicSynonymCompiles()
{
    KvRecordedServer server;
    const TkvObjectWindowOpener open = KvObjectWindow(QStringLiteral("actSynonym"));
    QVERIFY(bool(open));
    TkvWindowArgs args;
    args.Schema = QStringLiteral("public");
    args.Name = QStringLiteral("emp");
    args.TargetKind = QStringLiteral("TABLE");
    open(FHost.Form, args);
    TfrmSynonym *w = FHost.Windows<TfrmSynonym>().value(0);
    QVERIFY(w);
    QVERIFY(w->chkPublic->isChecked());
    QVERIFY(!w->cmbSchema->isEnabled());
    QCOMPARE(w->cmbSchema->currentText(), QStringLiteral("public"));
    QVERIFY(w->actCompile->isEnabled());
    QCOMPARE(compilePreview(w), QStringLiteral("CREATE PUBLIC SYNONYM \"emp\"\n FOR \"public\".\"emp\"\n;"));
    // The preview was cancelled: the window keeps its edits and nothing ran.
    QVERIFY(w->IsNew());
    QVERIFY(w->Modified());
    QVERIFY(server.Executed.isEmpty());
    // Unchecking writes the logon schema back and makes the statement private.
    w->chkPublic->click();
    QVERIFY(w->cmbSchema->isEnabled());
    QCOMPARE(w->cmbSchema->currentText(), QStringLiteral("public"));
    w->cmbSchema->setCurrentText(QStringLiteral("hr"));
    QCOMPARE(compilePreview(w), QStringLiteral("CREATE SYNONYM \"hr\".\"emp\"\n FOR \"public\".\"emp\"\n;"));
    // The target is needed on the definition page.
    w->cmbTableName->setCurrentText(QString());
    KvDialogAnswers answers;
    QCOMPARE(compilePreview(w), QString());
    QCOMPARE(answers.last(), QStringLiteral("オブジェクト名を入力して下さい。"));
}

// A synonym made for a list row names the row's object exactly, and its own schema is the one
// chosen in the schema box: "emp" and "hr" (quotes included) beside emp and hr. The synonym's own
// name is the user's: as typed.
void TestFSynonym::newSynonymNamesTheChosenObjects()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE SCHEMA \"\"\"hr\"\"\"")), QString());
    KvRecordedServer server;
    const TkvObjectWindowOpener open = KvObjectWindow(QStringLiteral("actSynonym"));
    QVERIFY(bool(open));
    TkvWindowArgs args;
    args.Schema = QStringLiteral("public");
    args.Name = QStringLiteral("\"emp\"");
    args.TargetKind = QStringLiteral("TABLE");
    open(FHost.Form, args);
    TfrmSynonym *w = FHost.Windows<TfrmSynonym>().value(0);
    QVERIFY(w);
    QCOMPARE(compilePreview(w), QStringLiteral("CREATE PUBLIC SYNONYM \"emp\"\n FOR \"public\".\"\"\"emp\"\"\"\n;"));
    w->chkPublic->click();
    if (w->cmbSchema->OnDropDown)
        w->cmbSchema->OnDropDown();
    const int hr = w->cmbSchema->findText(QStringLiteral("\"hr\""));
    QVERIFY(hr >= 0);
    w->cmbSchema->setCurrentIndex(hr);
    QCOMPARE(compilePreview(w), QStringLiteral("CREATE SYNONYM \"\"\"hr\"\"\".\"emp\"\n FOR \"public\".\"\"\"emp\"\"\"\n;"));
    FHost.CloseAll();
    QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA \"\"\"hr\"\"\"")), QString());
}

void TestFSynonym::storedSynonymLoadsTargets()
{
    KvRecordedServer server;
    TfrmSynonym *w = openStored(server, QStringLiteral("hr"), QStringLiteral("s_emp"), {"public", "emp", ""},
                                {{"TABLE", "16400"}, {"FUNCTION", "16410"}});
    QVERIFY(w);
    QCOMPARE(server.Asked.size(), 2);
    QCOMPARE(server.Asked[0].first, kDefinition);
    QCOMPARE(server.Asked[0].second, (QStringList{"hr", "s_emp"}));
    QCOMPARE(server.Asked[1].first, targetSQL(FHost.Form));
    QCOMPARE(server.Asked[1].second, (QStringList{"public", "emp"}));
    QVERIFY(w->windowTitle().startsWith(QStringLiteral("SYNONYM - hr.s_emp @ ")));
    QCOMPARE(w->cmbTableOwner->currentText(), QStringLiteral("public"));
    QCOMPARE(w->cmbTableName->currentText(), QStringLiteral("emp"));
    QCOMPARE(w->cmbType->currentText(), QStringLiteral("(複数の参照先があります)"));
    QCOMPARE(w->TargetKinds(), (QStringList{"TABLE", "FUNCTION"}));
    QCOMPARE(w->TargetOIDs(), (QStringList{"16400", "16410"}));
    // Stored and unchanged: open and delete, no compile; schema, name and public box fixed.
    QVERIFY(!w->Modified());
    QVERIFY(!w->actCompile->isEnabled());
    QVERIFY(w->actOpen->isEnabled());
    QVERIFY(w->actDelete->isEnabled());
    QVERIFY(w->actRefresh->isEnabled());
    QVERIFY(!w->pnlName->isEnabled());
    QVERIFY(!w->chkPublic->isEnabled());
    // An edit: compile on, open off.
    w->cmbDBLink->setCurrentText(QStringLiteral("ora"));
    QVERIFY(w->Modified());
    QVERIFY(w->actCompile->isEnabled());
    QVERIFY(!w->actOpen->isEnabled());
    // The same synonym again brings the window to the front.
    QVERIFY(!FHost.Open<TfrmSynonym>(otSynonym, QStringLiteral("hr"), QStringLiteral("s_emp")));
    QCOMPARE(FHost.Count<TfrmSynonym>(), 1);
}

void TestFSynonym::changedSynonymRecreates()
{
    KvRecordedServer server;
    TfrmSynonym *w = openStored(server, QStringLiteral("hr"), QStringLiteral("s_emp"), {"public", "emp", ""}, {{"TABLE", "1"}});
    QVERIFY(w);
    QCOMPARE(w->cmbType->currentText(), QStringLiteral("TABLE"));
    w->cmbDBLink->setCurrentText(QStringLiteral("ora"));
    QCOMPARE(compilePreview(w), QStringLiteral("DROP SYNONYM \"hr\".\"s_emp\"\n;\nCREATE SYNONYM \"hr\".\"s_emp\"\n FOR "
                                               "\"public\".\"emp\"@\"ora\"\n;"));
    // A public synonym is dropped as one.
    TfrmSynonym *p = openStored(server, QStringLiteral("public"), QStringLiteral("emp"), {"hr", "emp", ""}, {});
    QVERIFY(p);
    QVERIFY(p->chkPublic->isChecked());
    QCOMPARE(p->cmbType->currentText(), QString());
    p->cmbTableName->setCurrentText(QStringLiteral("employees"));
    QCOMPARE(compilePreview(p), QStringLiteral("DROP PUBLIC SYNONYM \"emp\"\n;\nCREATE PUBLIC SYNONYM \"emp\"\n FOR "
                                               "\"hr\".\"employees\"\n;"));
}

void TestFSynonym::sourcePageCompilesUnchanged()
{
    KvRecordedServer server;
    TfrmSynonym *w = openStored(server, QStringLiteral("hr"), QStringLiteral("s_emp"), {"public", "emp", ""}, {{"TABLE", "1"}});
    QVERIFY(w);
    w->pagObject->setCurrentWidget(w->tabSource);
    QCOMPARE(w->txtSource->text(), QStringLiteral("CREATE SYNONYM \"hr\".\"s_emp\"\n FOR \"public\".\"emp\"\n;"));
    QVERIFY(!w->Modified());
    // The source page compiles whether or not it was edited.
    QVERIFY(w->actCompile->isEnabled());
    QVERIFY(w->actOpen->isEnabled());
    QCOMPARE(compilePreview(w), QStringLiteral("DROP SYNONYM \"hr\".\"s_emp\"\n;\nCREATE SYNONYM \"hr\".\"s_emp\"\n FOR "
                                               "\"public\".\"emp\"\n;"));
}

void TestFSynonym::missingSynonymSaysSo()
{
    KvRecordedServer server;
    KvDialogAnswers answers;
    QVERIFY(!FHost.Open<TfrmSynonym>(otSynonym, QStringLiteral("hr"), QStringLiteral("gone")));
    QCOMPARE(answers.last(), QStringLiteral("定義情報を読み込めませんでした。"));
    QCOMPARE(FHost.Count<TfrmSynonym>(), 0);
}

void TestFSynonym::openCommandOpensEveryTarget()
{
    KvRecordedServer server;
    TfrmSynonym *w = openStored(server, QStringLiteral("hr"), QStringLiteral("s_emp"), {"public", "emp", ""},
                                {{"TABLE", "16400"}, {"FUNCTION", "16410"}});
    QVERIFY(w);
    Option.OpenMode = omSource;
    w->actOpen->trigger();
    QCOMPARE(FOpened.size(), 2);
    QCOMPARE(FOpened[0].ObjectType, int(otTable));
    QCOMPARE(FOpened[0].Schema, QStringLiteral("public"));
    QCOMPARE(FOpened[0].ObjectName, QStringLiteral("emp"));
    QCOMPARE(FOpened[0].OID, 0u);
    QCOMPARE(FOpened[0].OpenMode, omSource);
    QCOMPARE(FOpened[1].ObjectType, int(otFunction));
    QCOMPARE(FOpened[1].OID, 16410u); // the exact routine
}

void TestFSynonym::openCommandRefusesLink()
{
    KvRecordedServer server;
    TfrmSynonym *w = openStored(server, QStringLiteral("hr"), QStringLiteral("s_ora"), {"scott", "emp", "ora"}, {});
    QVERIFY(w);
    QCOMPARE(w->cmbDBLink->currentText(), QStringLiteral("ora"));
    KvDialogAnswers answers;
    w->actOpen->trigger();
    QCOMPARE(answers.last(), QStringLiteral("データベースリンクを使用したシノニムについては、\r\n参照オブジェクトを開くことは出来ません。"));
    QVERIFY(FOpened.isEmpty());
}

void TestFSynonym::headlessScript_data()
{
    QTest::addColumn<int>("owner");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("always qualified") << 0 << QStringList{"CREATE SYNONYM \"hr\".\"s_emp\"", " FOR \"public\".\"emp\"@\"ora\"", ";"};
    QTest::newRow("qualified when another schema") << 1 << QStringList{"CREATE SYNONYM \"s_emp\"", " FOR \"public\".\"emp\"@\"ora\"", ";"};
    QTest::newRow("never qualified") << 2 << QStringList{"CREATE SYNONYM \"s_emp\"", " FOR \"emp\"@\"ora\"", ";"};
}

void TestFSynonym::headlessScript()
{
    QFETCH(int, owner);
    QFETCH(QStringList, expected);
    KvRecordedServer server;
    server.Record(kDefinition, {"hr", "s_emp"}, {{"public", "emp", "ora"}});
    ScriptOption.Owner = owner;
    const QStringList lines = FHost.Form->ObjectScript(otSynonym, QStringLiteral("hr"), QStringLiteral("s_emp"), QString(),
                                                       QString(), 0, QString());
    QCOMPARE(lines, expected);
    // A synonym the catalogue does not have is an error, not an empty script.
    bool raised = false;
    try {
        FHost.Form->ObjectScript(otSynonym, QStringLiteral("hr"), QStringLiteral("gone"), QString(), QString(), 0, QString());
    } catch (const std::exception &) {
        raised = true;
    }
    QVERIFY(raised);
}

void TestFSynonym::screenshotNewState()
{
    KvRecordedServer server;
    TkvWindowArgs args;
    args.Schema = QStringLiteral("hr");
    args.Name = QStringLiteral("dept");
    args.TargetKind = QStringLiteral("TABLE");
    KvObjectWindow(QStringLiteral("actSynonym"))(FHost.Form, args);
    TfrmSynonym *w = FHost.Windows<TfrmSynonym>().value(0);
    QVERIFY(w);
    FHost.Main->resize(1000, 600);
    // The size of the picture; grab() paints at once, the layouts the resizes posted settle first.
    QWidget *frame = w->parentWidget() ? w->parentWidget() : w;
    frame->resize(900, 360);
    QCoreApplication::processEvents();
    // What the picture shows: the new synonym on its definition page, every control of the page
    // in sight inside the window.
    QCOMPARE(w->pagObject->currentWidget(), w->tabDefine);
    for (QWidget *c : QList<QWidget *>{w->chkPublic, w->cmbTableOwner, w->cmbType, w->cmbTableName, w->cmbDBLink}) {
        QTRY_VERIFY2(c->isVisible(), qPrintable(c->objectName()));
        QVERIFY2(w->rect().contains(QRect(c->mapTo(w, QPoint(0, 0)), c->size())), qPrintable(c->objectName()));
    }
    const QString dir = qEnvironmentVariable("KV_SHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        QVERIFY(frame->grab().save(dir + QStringLiteral("/synonym_new.png")));
    }
    QVERIFY(!w->grab().isNull());
}

KV_TEST_MAIN(TestFSynonym)
#include "test_fsynonym.moc"
