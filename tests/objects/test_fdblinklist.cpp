// The database-link list over recorded catalogue rows (no Advanced Server can answer here): the
// command enabled only on an Advanced Server connection, one list per connection, the OCI and
// libpq pages with their statements and the PUBLIC column read as a boolean, the enabling rules,
// new and open, dropping in passes (errors ignored or not), script output through the connection
// window's writer (cleaned names in the kind's folder, no privilege output, failures reported)
// and a screenshot of the filled list.
#include "fdblink.h"
#include "fdblinklist.h"
#include "fmain.h"
#include "fobject.h"
#include "fobjectcmd.h"
#include "fscriptoption.h"
#include "kvasrows_testutil.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdialogs_testutil.h"
#include "kvstdctl.h"
#include "kvsub_files.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvtest.h"
#include "kvwait.h"
#include "kvwindowhost_testutil.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QTabWidget>

namespace {

const QList<QStringList> kOciRows{{"ora_pub", "app", "t", "scott", "//db1:1521/orcl", "16501", "0"},
                                  {"ora_priv", "app", "f", "hr", "//db2:1521/orcl", "16502", "0"},
                                  {"bad/../name", "app", "f", "x", "//db3/x", "16503", "0"}};
const QList<QStringList> kLibpqRows{{"pg_link", "app", "true", "u", "host=h dbname=d", "16601", "1"}};

QStringList rowTexts(QTreeWidgetItem *Row)
{
    QStringList t;
    for (int c = 0; c < 7; ++c)
        t << Row->text(c);
    return t;
}

QString fileText(const QString &Path)
{
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing %1>").arg(Path);
    return QString::fromUtf8(f.readAll());
}

} // namespace

class TestFDBLinkList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void commandOnlyOnAdvancedServer();
    void listsBothPages();
    void escapeStopsReading();
    void enablingAndOpen();
    void dropInPasses();
    void dropOneFailureEnds();
    void dropErrorsNotIgnored();
    void scriptOutput();
    void scriptOutputFromList();
    void screenshotFilled();

private:
    TfrmDBLinkList *openList(KvRecordedServer &Server);
    void selectAll(TfrmDBLinkList *W, const QStringList &Names);

    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
    QTemporaryDir FOut;
};

void TestFDBLinkList::initTestCase()
{
    KvSubInitialize();
    KvRegisterDBLinkWindow();
    KvRegisterDBLinkListWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("fdblinklist"));
    KV_REQUIRE_DB(*FDb);
}

void TestFDBLinkList::cleanupTestCase()
{
    FDb.reset();
    KvSubFinalize();
}

void TestFDBLinkList::init()
{
    KvResetOptions();
    FHost.Start(*FDb, QStringLiteral("public"));
    QVERIFY(FHost.Form && FHost.Form->dbsMain->Connected());
}

void TestFDBLinkList::cleanup()
{
    TfrmScriptOption::ExecHook() = nullptr;
    FHost.Stop();
}

TfrmDBLinkList *TestFDBLinkList::openList(KvRecordedServer &Server)
{
    Server.Rows.insert(DBLinkListSQL(ptOci), kOciRows);
    Server.Rows.insert(DBLinkListSQL(ptLibpq), kLibpqRows);
    KvRunWindowCommand(QStringLiteral("actAdminDBLink"), FHost.Form);
    return FHost.Windows<TfrmDBLinkList>().value(0);
}

void TestFDBLinkList::selectAll(TfrmDBLinkList *W, const QStringList &Names)
{
    W->lstObject->clearSelection();
    for (const QString &n : Names) {
        QTreeWidgetItem *r = KvListRow(W->lstObject, n);
        QVERIFY2(r, qPrintable(n));
        r->setSelected(true);
    }
}

void TestFDBLinkList::commandOnlyOnAdvancedServer()
{
    QAction *command = FHost.Main->Action(QStringLiteral("actAdminDBLink"));
    FHost.Main->ShowServerButtons(FHost.Form->DBVer, false);
    QVERIFY(!command->isEnabled());
    FHost.Main->ShowServerButtons(FHost.Form->DBVer, true);
    QVERIFY(command->isEnabled());
    QVERIFY(KvHasWindowCommand(QStringLiteral("actAdminDBLink")));
}

void TestFDBLinkList::listsBothPages()
{
    KvRecordedServer server;
    TfrmDBLinkList *w = openList(server);
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("データベースリンク情報 - ") + FHost.Form->ConnectionKey());
    QCOMPARE(server.AskedSQL(), QStringList{DBLinkListSQL(ptOci)});
    QCOMPARE(w->lstObject->columnCount(), 5);
    QCOMPARE(w->lstObject->headerItem()->text(2), QStringLiteral("PUBLIC"));
    QCOMPARE(w->lstObject->topLevelItemCount(), 3);
    // The flag as the server writes it ("t", "true") is a boolean; the column says True or False.
    QCOMPARE(rowTexts(KvListRow(w->lstObject, QStringLiteral("ora_pub"))),
             (QStringList{"ora_pub", "app", "True", "scott", "//db1:1521/orcl", "16501", "0"}));
    QCOMPARE(KvListRow(w->lstObject, QStringLiteral("ora_priv"))->text(2), QStringLiteral("False"));
    // One list per connection.
    KvRunWindowCommand(QStringLiteral("actAdminDBLink"), FHost.Form);
    QCOMPARE(FHost.Count<TfrmDBLinkList>(), 1);
    // The libpq page reads its own kind.
    w->pagDBLinkList->setCurrentWidget(w->tabLibpq);
    QCOMPARE(server.AskedSQL().last(), DBLinkListSQL(ptLibpq));
    QCOMPARE(w->PageKind(), ptLibpq);
    QCOMPARE(w->lstObject->parentWidget(), w->tabLibpq);
    QCOMPARE(KvListCaptions(w->lstObject), QStringList{"pg_link"});
    QCOMPARE(KvListRow(w->lstObject, QStringLiteral("pg_link"))->text(2), QStringLiteral("True"));
    // A failing read leaves the list empty and says why.
    server.Fail = [](const QString &) { return QStringLiteral("relation \"edb_dblink\" does not exist"); };
    KvDialogAnswers answers;
    w->actRefresh->trigger();
    QCOMPARE(w->lstObject->topLevelItemCount(), 0);
    QVERIFY(answers.shown(QStringLiteral("edb_dblink")));
}

void TestFDBLinkList::escapeStopsReading()
{
    KvRecordedServer server;
    TfrmDBLinkList *w = openList(server);
    QVERIFY(w);
    QCOMPARE(w->lstObject->topLevelItemCount(), 3);
    QTimer::singleShot(0, [] { KvEscapePoll::SimulateEscape(); });
    w->actRefresh->trigger();
    QVERIFY(w->lstObject->topLevelItemCount() < 3);
    QVERIFY(w->lstObject->updatesEnabled());
    // Read again without Escape: every row.
    w->actRefresh->trigger();
    QCOMPARE(w->lstObject->topLevelItemCount(), 3);
}

void TestFDBLinkList::enablingAndOpen()
{
    KvRecordedServer server;
    TfrmDBLinkList *w = openList(server);
    QVERIFY(w);
    QVERIFY(w->actNew->isEnabled());
    QVERIFY(w->actRefresh->isEnabled());
    QVERIFY(!w->actOpen->isEnabled());
    QVERIFY(!w->actScript->isEnabled());
    QVERIFY(!w->actDelete->isEnabled());
    selectAll(w, {"ora_pub", "ora_priv"});
    QVERIFY(w->actOpen->isEnabled());
    QVERIFY(w->actScript->isEnabled());
    QVERIFY(w->actDelete->isEnabled());
    // Open: one window per selected link, with its public state, the item deselected.
    const QString user = FHost.Form->dbsMain->Param(QStringLiteral("User_Name"));
    server.Record(DBLinkDefinitionSQL(), {"app", "ora_pub", "true"}, {{"t", "0", "scott", "//db1"}});
    server.Record(DBLinkDefinitionSQL(), {"app", "ora_priv", "false"}, {{"f", "0", "hr", "//db2"}});
    w->actOpen->trigger();
    const QList<TfrmDBLink *> links = FHost.Windows<TfrmDBLink>();
    QCOMPARE(links.size(), 2);
    QVERIFY(links[0]->StoredPublic() != links[1]->StoredPublic());
    QVERIFY(w->lstObject->selectedItems().isEmpty());
    // New on the libpq page: a libpq link of the connection's user.
    w->pagDBLinkList->setCurrentWidget(w->tabLibpq);
    w->actNew->trigger();
    TfrmDBLink *n = FHost.Windows<TfrmDBLink>().value(2);
    QVERIFY(n);
    QVERIFY(n->IsNew());
    QVERIFY(n->rdoLibpq->isChecked());
    QCOMPARE(n->cmbOwner->currentText(), user);
    QCOMPARE(n->txtUsing->text(), DBLinkTemplate(ptLibpq));
}

void TestFDBLinkList::dropInPasses()
{
    KvRecordedServer server;
    TfrmDBLinkList *w = openList(server);
    QVERIFY(w);
    // ora_pub cannot go while ora_priv is there.
    server.Fail = [&server](const QString &SQL) {
        if (SQL == DBLinkDropStatement(QStringLiteral("ora_pub"), true) &&
            !server.Executed.contains(DBLinkDropStatement(QStringLiteral("ora_priv"), false)))
            return QStringLiteral("link in use");
        return QString();
    };
    selectAll(w, {"ora_pub", "ora_priv", "bad/../name"});
    KvDialogAnswers answers;
    answers.answer = IDYES;
    answers.tick << QStringLiteral("削除時のエラーを無視する");
    w->actDelete->trigger();
    QCOMPARE(answers.options(), QStringList{"削除時のエラーを無視する"});
    QCOMPARE(server.Executed, (QStringList{"DROP DATABASE LINK \"bad/../name\"", "DROP DATABASE LINK \"ora_priv\"",
                                            "DROP PUBLIC DATABASE LINK \"ora_pub\""}));
    QCOMPARE(w->lstObject->topLevelItemCount(), 0);
    QCOMPARE(answers.last(), QStringLiteral("オブジェクトが削除されました。"));
    QVERIFY(Option.DelErr);
}

void TestFDBLinkList::dropOneFailureEnds()
{
    KvRecordedServer server;
    TfrmDBLinkList *w = openList(server);
    QVERIFY(w);
    server.Fail = [](const QString &SQL) { return SQL.contains(QStringLiteral("ora_priv")) ? QStringLiteral("refused") : QString(); };
    selectAll(w, {"ora_priv"});
    KvDialogAnswers answers;
    answers.answer = IDYES;
    answers.tickAll = true;
    w->actDelete->trigger();
    // One link: its error ends the command, whatever the box says; no final message.
    QCOMPARE(answers.last(), QStringLiteral("refused"));
    QVERIFY(!answers.shown(QStringLiteral("オブジェクトが削除されました。")));
    QVERIFY(KvListRow(w->lstObject, QStringLiteral("ora_priv")));
    // Several, errors ignored, one always refused: the others go; the pass after them finds the
    // refused link alone, so its error ends the command.
    answers.clear();
    selectAll(w, {"ora_priv", "ora_pub"});
    w->actDelete->trigger();
    QCOMPARE(KvListCaptions(w->lstObject), (QStringList{"bad/../name", "ora_priv"}));
    QVERIFY(KvListRow(w->lstObject, QStringLiteral("ora_priv"))->isSelected());
    QCOMPARE(answers.last(), QStringLiteral("refused"));
    QVERIFY(!answers.shown(QStringLiteral("オブジェクトが削除されました。")));
    // Several refused in a pass that drops nothing: they stay selected and the message names them.
    server.Fail = [](const QString &) { return QStringLiteral("refused"); };
    answers.clear();
    selectAll(w, {"ora_priv", "bad/../name"});
    w->actDelete->trigger();
    QCOMPARE(w->lstObject->selectedItems().size(), 2);
    QVERIFY2(answers.last().startsWith(QStringLiteral("削除できなかったオブジェクト: 2 件")), qPrintable(answers.last()));
    QVERIFY(answers.last().contains(QStringLiteral("ora_priv: refused")));
    QVERIFY(!answers.shown(QStringLiteral("オブジェクトが削除されました。")));
}

void TestFDBLinkList::dropErrorsNotIgnored()
{
    KvRecordedServer server;
    TfrmDBLinkList *w = openList(server);
    QVERIFY(w);
    server.Fail = [](const QString &SQL) { return SQL.contains(QStringLiteral("bad/")) ? QStringLiteral("refused") : QString(); };
    selectAll(w, {"bad/../name", "ora_priv"});
    KvDialogAnswers answers;
    answers.answer = IDYES; // the box stays clear
    w->actDelete->trigger();
    QCOMPARE(answers.last(), QStringLiteral("refused"));
    QVERIFY(server.Executed.isEmpty());
    QCOMPARE(w->lstObject->topLevelItemCount(), 3);
    QVERIFY(!Option.DelErr);
    // No is no.
    answers.answer = IDNO;
    server.Fail = nullptr;
    w->actDelete->trigger();
    QVERIFY(server.Executed.isEmpty());
}

void TestFDBLinkList::scriptOutput()
{
    KvRecordedServer server;
    server.Record(DBLinkByOidSQL(), {"16501"}, {{"app", "ora_pub", "t", "0"}});
    server.Record(DBLinkByOidSQL(), {"16503"}, {{"app", "bad/../name", "f", "0"}});
    server.Record(DBLinkDefinitionSQL(), {"app", "ora_pub", "true"}, {{"t", "0", "scott", "//db1"}});
    server.Record(DBLinkDefinitionSQL(), {"app", "bad/../name", "false"}, {{"f", "0", "x", "//db3"}});
    ScriptOption.OneScript = false;
    ScriptOption.Dir = true;
    ScriptOption.Grant = true; // a link writes no privileges
    TkvScriptRun run;
    run.Path = FOut.path() + QStringLiteral("/out");
    const QList<TkvObjectRef> refs{{otDBLink, "app", "ora_pub", "", "", 16501},
                                   {otDBLink, "app", "bad/../name", "", "", 16503},
                                   {otDBLink, "app", "gone", "", "", 16599}};
    const TkvScriptResult r = KvOutputScripts(FHost.Form, refs, run);
    QCOMPARE(r.Written, 2);
    QCOMPARE(r.Failed.size(), 1);
    QVERIFY(r.Failed.first().startsWith(QStringLiteral("app.gone: ")));
    // A link whose script could not be written is never reported as written.
    QVERIFY(KvScriptResultText(r) != QStringLiteral("スクリプトが出力されました。"));
    const QString folder = run.Path + QStringLiteral("/DATABASE LINK/");
    QCOMPARE(fileText(folder + QStringLiteral("ora_pub.SQL")),
             KvLinesText(KvScriptHeader() + QStringList{QStringLiteral("CREATE PUBLIC DATABASE LINK \"ora_pub\""), QStringLiteral("CONNECT TO \"scott\""),
                          QStringLiteral("IDENTIFIED BY '********'"), QStringLiteral("USING OCI'//db1'"), QStringLiteral(";")}));
    // The name's "/" and ".." never leave the folder.
    const QStringList files = QDir(folder).entryList(QDir::Files);
    QCOMPARE(files.size(), 2);
    for (const QString &f : files)
        QVERIFY2(!f.contains(QLatin1Char('/')), qPrintable(f));
    QCOMPARE(QDir(run.Path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"DATABASE LINK"});
    // Only the links were read: no privilege query reached the server.
    for (const QString &sql : server.AskedSQL())
        QVERIFY2(sql.contains(QStringLiteral("edb_dblink")), qPrintable(sql));
}

void TestFDBLinkList::scriptOutputFromList()
{
    KvRecordedServer server;
    TfrmDBLinkList *w = openList(server);
    QVERIFY(w);
    server.Record(DBLinkByOidSQL(), {"16502"}, {{"app", "ora_priv", "f", "0"}});
    server.Record(DBLinkDefinitionSQL(), {"app", "ora_priv", "false"}, {{"f", "0", "hr", "//db2"}});
    const QString out = FOut.path() + QStringLiteral("/list");
    TfrmScriptOption::ExecHook() = [&](TfrmScriptOption *d) {
        d->txtDir->setText(out);
        d->chkOneScript->setChecked(false);
        d->chkDir->setChecked(false);
        d->btnOkClick();
    };
    selectAll(w, {"ora_priv"});
    KvDialogAnswers answers;
    w->actScript->trigger();
    QCOMPARE(answers.last(), QStringLiteral("スクリプトが出力されました。"));
    QCOMPARE(fileText(out + QStringLiteral("/ora_priv.SQL")),
             KvLinesText(KvScriptHeader() + QStringList{QStringLiteral("CREATE DATABASE LINK \"ora_priv\""), QStringLiteral("CONNECT TO \"hr\""),
                          QStringLiteral("IDENTIFIED BY '********'"), QStringLiteral("USING OCI'//db2'"), QStringLiteral(";")}));
    QVERIFY(w->lstObject->selectedItems().isEmpty());
    // A link the server no longer has: said, not reported as written.
    selectAll(w, {"ora_pub"});
    w->actScript->trigger();
    QVERIFY(answers.last() != QStringLiteral("スクリプトが出力されました。"));
    QVERIFY(answers.last().contains(QStringLiteral("app.ora_pub")));
}

void TestFDBLinkList::screenshotFilled()
{
    KvRecordedServer server;
    TfrmDBLinkList *w = openList(server);
    QVERIFY(w);
    selectAll(w, {"ora_priv"});
    // The size of the picture; grab() paints at once, the layouts the resize posted settle first.
    QWidget *frame = w->parentWidget() ? w->parentWidget() : w;
    frame->resize(820, 320);
    QCoreApplication::processEvents();
    // What the picture shows: the OCI page's list inside the window with every link of it in
    // sight, none scrolled away below.
    QCOMPARE(w->pagDBLinkList->currentWidget(), w->tabOci);
    QTRY_VERIFY(w->lstObject->isVisible());
    QVERIFY(w->rect().contains(QRect(w->lstObject->mapTo(w, QPoint(0, 0)), w->lstObject->size())));
    QCOMPARE(w->lstObject->topLevelItemCount(), int(kOciRows.size()));
    for (int i = 0; i < w->lstObject->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = w->lstObject->topLevelItem(i);
        const QRect r = w->lstObject->visualItemRect(row);
        QVERIFY2(r.top() >= 0 && r.bottom() < w->lstObject->viewport()->height(), qPrintable(row->text(0)));
    }
    const QString dir = qEnvironmentVariable("KV_SHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        QVERIFY(frame->grab().save(dir + QStringLiteral("/dblinklist_filled.png")));
    }
    QVERIFY(!w->grab().isNull());
}

KV_TEST_MAIN(TestFDBLinkList)
#include "test_fdblinklist.moc"
