// The database-link window over recorded catalogue rows (no Advanced Server can answer here): a
// new link's kind buttons and templates, the enabling rules, the owner rule, the password rule on
// the definition and the source page (the refusal keeps the source edits), the password masked in
// the preview, on the source page, in the headless script and in the execution log while the
// statement sent carries it, the typed password keeping its case, the connection test, and a
// screenshot of the new-object state.
#include "fddlexec.h"
#include "fddlpreview.h"
#include "fdblink.h"
#include "fmain.h"
#include "fobject.h"
#include "kvasrows_testutil.h"
#include "kvcommands.h"
#include "kvdialogs_testutil.h"
#include "kvexec_testutil.h"
#include "kvmemo.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QRadioButton>
#include <QTabWidget>

// Each test opens the window on a main form connected to a real database, while a KvRecordedServer
// supplies the link's catalogue rows and notes what was asked and executed. Texts that would go
// into dialogs are read back through KvDialogAnswers.
class TestFDBLink : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void newLinkKindsAndTemplates();
    void newLinkPreviewMasksPassword();
    void passwordKeepsItsCase();
    void storedLinkEnabling();
    void passwordRuleDefinitionPage();
    void passwordRuleSourcePage();
    void publicChangeDropsStoredForm();
    void ownerRule();
    void connectionTest_data();
    void connectionTest();
    void headlessScriptMasked();
    void executionLogMasked();
    void screenshotNewState();

private:
    // The login of the main connection. Links opened under this owner may be changed; ownerRule()
    // uses another name to reach the refusal.
    QString user() const { return FHost.Form->dbsMain->Param(QStringLiteral("User_Name")); }
    // Row holds four columns: public as t or f, libpq as 1 or 0, the remote user and the
    // connection text. There is none for the password.
    TfrmDBLink *openStored(KvRecordedServer &Server, const QString &Owner, const QString &Name, bool Public,
                           const QStringList &Row);
    // Returns the text of the last preview, or an empty text if the compile was refused before one
    // appeared. Previews, when given, receives the count for this call.
    QString compilePreview(TfrmDBLink *W, int *Previews = nullptr);

    std::unique_ptr<KvTestDatabase> FDb;
    // Started in init() and stopped in cleanup(), so each test gets its own main form; the test
    // database below it is shared by all of them.
    KvWindowHost FHost;
};

void TestFDBLink::initTestCase()
{
    KvSubInitialize();
    KvRegisterDBLinkWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("fdblink"));
    KV_REQUIRE_DB(*FDb);
}

void TestFDBLink::cleanupTestCase()
{
    // Undone in the reverse order of initTestCase(): the database goes first, the library set-up
    // last.
    FDb.reset();
    KvSubFinalize();
}

void TestFDBLink::init()
{
    // Tests change Option.ShowDDL and Option.UseLowerName without putting them back, so the
    // options are reset before every test.
    KvResetOptions();
    FHost.Start(*FDb, QStringLiteral("public"));
    // Form is checked before it is followed, and a failure in init() makes Qt Test skip the test
    // function instead of running it without a connection.
    QVERIFY(FHost.Form && FHost.Form->dbsMain->Connected());
}

void TestFDBLink::cleanup()
{
    // The hook holds references to local variables of compilePreview(). It is cleared there as
    // well; this covers a compile that leaves that method by an exception.
    TfrmDDLPreview::ExecHook() = nullptr;
    FHost.Stop();
}

TfrmDBLink *TestFDBLink::openStored(KvRecordedServer &Server, const QString &Owner, const QString &Name, bool Public,
                                    const QStringList &Row)
{
    // Recorded before the window opens, since opening asks for the definition at once. The key
    // must match what is asked, including the flag spelled "true" or "false", whereas the answer's
    // own flag column uses t and f.
    Server.Record(DBLinkDefinitionSQL(), {Owner, Name, Public ? "true" : "false"}, {Row});
    TkvDBLinkRequest r;
    r.Owner = Owner;
    r.Name = Name;
    r.Public = Public;
    return TfrmDBLink::Open(FHost.Form, r);
}

QString TestFDBLink::compilePreview(TfrmDBLink *W, int *Previews)
{
    // Turns the preview step on, so that a compile which passes the checks arrives at the hook
    // below.
    Option.ShowDDL = true;
    QString text;
    int count = 0;
    // Stands in for the modal dialog: it keeps the text and answers Rejected, so the compile ends
    // there and no statement is sent.
    TfrmDDLPreview::ExecHook() = [&](TfrmDDLPreview *d) {
        text = d->txtLog->text();
        ++count;
        return int(QDialog::Rejected);
    };
    W->actCompile->trigger();
    // Has to go before the method returns, because text and count end with it.
    TfrmDDLPreview::ExecHook() = nullptr;
    // The count is set, not added up. A caller that passes the same variable several times sees
    // only the latest compile: 0 for a refusal, 1 for a preview.
    if (Previews)
        *Previews = count;
    return text;
}

// Opens a new link with the libpq kind asked for and follows the kind buttons: the connection text
// swaps templates as long as it still is one.
void TestFDBLink::newLinkKindsAndTemplates()
{
    KvRecordedServer server;
    TkvDBLinkRequest r;
    r.Owner = user();
    r.Kind = ptLibpq;
    TfrmDBLink *w = TfrmDBLink::Open(FHost.Form, r);
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("DATABASE LINK - 新規"));
    QVERIFY(w->rdoLibpq->isChecked());
    QCOMPARE(w->txtUsing->text(), QStringLiteral("host=ホスト名 port=ポート dbname=データベース名"));
    // A new link has nothing stored, so opening it must not ask the server for a definition.
    QVERIFY(server.Asked.isEmpty());
    // New: no test, no delete, no compile until something changes; the owner is fixed.
    QVERIFY(!w->actOpen->isEnabled());
    QVERIFY(!w->actDelete->isEnabled());
    QVERIFY(!w->actCompile->isEnabled());
    QVERIFY(w->pnlName->isEnabled());
    QVERIFY(!w->cmbOwner->isEnabled());
    QCOMPARE(w->cmbOwner->currentText(), user());
    // The field still holds the untouched libpq template, so the click replaces it with the OCI
    // one. The change of kind alone counts as a modification and enables the compile.
    w->rdoOci->click();
    QVERIFY(w->rdoOci->isChecked() && !w->rdoLibpq->isChecked());
    QCOMPARE(w->txtUsing->text(), QStringLiteral("//ホスト名:ポート/データベース名"));
    QVERIFY(w->Modified());
    QVERIFY(w->actCompile->isEnabled());
    // A text the user typed stays.
    w->txtUsing->setText(QStringLiteral("//db1:1521/orcl"));
    w->rdoLibpq->click();
    QCOMPARE(w->txtUsing->text(), QStringLiteral("//db1:1521/orcl"));
}

void TestFDBLink::newLinkPreviewMasksPassword()
{
    KvRecordedServer server;
    TkvDBLinkRequest r;
    r.Owner = user();
    TfrmDBLink *w = TfrmDBLink::Open(FHost.Form, r);
    QVERIFY(w);
    QTest::keyClicks(w->txtName, QStringLiteral("ora"));
    QTest::keyClicks(w->txtUser, QStringLiteral("scott"));
    // The quote in the password tests the escaping: the statement must carry 'Ti''ger', and no
    // part of it may show in the preview.
    QTest::keyClicks(w->txtPassword, QStringLiteral("Ti'ger"));
    w->txtUsing->setText(QStringLiteral("//db1:1521/orcl"));
    QVERIFY(w->Modified());
    // The statement sent carries the password as typed ...
    QCOMPARE(DBLinkCreateStatement(w->Definition()),
             (QStringList{"CREATE DATABASE LINK \"ora\"", "CONNECT TO \"scott\"", "IDENTIFIED BY 'Ti''ger'", "USING OCI'//db1:1521/orcl'", ";"}));
    // ... the preview shows it masked.
    const QString shown = compilePreview(w);
    // The mask always has eight stars, while this password has six characters, so its length isn't
    // given away either.
    QCOMPARE(shown, QStringLiteral("CREATE DATABASE LINK \"ora\"\nCONNECT TO \"scott\"\nIDENTIFIED BY '********'\nUSING OCI'//db1:1521/orcl'\n;"));
    QVERIFY(!shown.contains(QStringLiteral("Ti")));
    QVERIFY(server.Executed.isEmpty());
    // Each missing value is said, in order.
    KvDialogAnswers answers;
    // The fields are emptied in the reverse of the order in which they are checked, and none is
    // filled again. Each new message therefore proves that its check comes before those of the
    // fields already empty: name, user, password, connection text.
    w->txtUsing->clear();
    compilePreview(w);
    QCOMPARE(answers.last(), QStringLiteral("接続情報を入力して下さい。"));
    w->txtPassword->clear();
    compilePreview(w);
    QCOMPARE(answers.last(), QStringLiteral("接続先パスワードを入力して下さい。"));
    w->txtUser->clear();
    compilePreview(w);
    QCOMPARE(answers.last(), QStringLiteral("接続先ユーザーIDを入力して下さい。"));
    w->txtName->clear();
    compilePreview(w);
    QCOMPARE(answers.last(), QStringLiteral("名前を入力して下さい。"));
}

void TestFDBLink::passwordKeepsItsCase()
{
    KvRecordedServer server;
    // Set before the window opens. Typed names then turn into capitals, which the user field shows
    // as SCOTT; the password and the connection text must not be converted, as case can matter in
    // both.
    Option.UseLowerName = false; // names in capitals
    TkvDBLinkRequest r;
    r.Owner = user();
    TfrmDBLink *w = TfrmDBLink::Open(FHost.Form, r);
    QVERIFY(w);
    QTest::keyClicks(w->txtUser, QStringLiteral("scott"));
    QTest::keyClicks(w->txtPassword, QStringLiteral("PaSs"));
    // Removes the template first, since the typed characters would otherwise be added to it.
    w->txtUsing->clear();
    QTest::keyClicks(w->txtUsing, QStringLiteral("host=db1 dbname=x"));
    QCOMPARE(w->txtUser->text(), QStringLiteral("SCOTT"));
    QCOMPARE(w->txtPassword->text(), QStringLiteral("PaSs"));
    QCOMPARE(w->txtUsing->text(), QStringLiteral("host=db1 dbname=x"));
}

void TestFDBLink::storedLinkEnabling()
{
    KvRecordedServer server;
    TfrmDBLink *w = openStored(server, user(), QStringLiteral("ora"), false, {"f", "0", "scott", "//db1/orcl"});
    QVERIFY(w);
    QCOMPARE(server.Asked.size(), 1);
    // The question carries owner, name and the public flag, because a private and a public link
    // may share one name.
    QCOMPARE(server.Asked[0].second, (QStringList{user(), "ora", "false"}));
    QVERIFY(w->windowTitle().startsWith(QStringLiteral("DATABASE LINK - ") + user() + QStringLiteral(".ora @ ")));
    QVERIFY(!w->chkPublic->isChecked());
    QVERIFY(w->rdoOci->isChecked());
    QCOMPARE(w->txtUser->text(), QStringLiteral("scott"));
    QCOMPARE(w->txtPassword->text(), QString()); // never read
    QCOMPARE(w->txtUsing->text(), QStringLiteral("//db1/orcl"));
    QVERIFY(!w->Modified());
    QVERIFY(!w->actCompile->isEnabled());
    QVERIFY(w->actOpen->isEnabled());
    QVERIFY(w->actDelete->isEnabled());
    // The name of a stored link is fixed. The public check box is still usable, as the next check
    // shows.
    QVERIFY(!w->pnlName->isEnabled());
    QVERIFY(w->chkPublic->isEnabled()); // a compile may make it public
    w->chkPublic->click();
    QVERIFY(w->Modified());
    QVERIFY(w->actCompile->isEnabled());
    // The connection test runs against the link as stored, so it is switched off as soon as the
    // window shows something else.
    QVERIFY(!w->actOpen->isEnabled());
    // A libpq link loads as one.
    TfrmDBLink *p = openStored(server, user(), QStringLiteral("pg"), true, {"t", "1", "app", "host=h dbname=d"});
    QVERIFY(p);
    QVERIFY(p->rdoLibpq->isChecked());
    QVERIFY(p->chkPublic->isChecked());
    // StoredPublic() tells how the link is stored, apart from the check box that the user can
    // change. The DROP must follow the stored state.
    QVERIFY(p->StoredPublic());
}

void TestFDBLink::passwordRuleDefinitionPage()
{
    KvRecordedServer server;
    TfrmDBLink *w = openStored(server, user(), QStringLiteral("ora"), false, {"f", "0", "scott", "//db1/orcl"});
    QVERIFY(w);
    w->txtUser->setText(QStringLiteral("tiger"));
    w->chkPublic->click();
    KvDialogAnswers answers;
    int previews = 0;
    // The stored password is never read, so its field is empty. Making the link again without it
    // would lose the password, hence the refusal before any preview.
    compilePreview(w, &previews);
    QCOMPARE(answers.last(), QStringLiteral("接続先パスワードを入力して下さい。"));
    QCOMPARE(previews, 0);
    QVERIFY(w->Modified());
    // Typed again: the link is made again under its stored form's DROP.
    QTest::keyClicks(w->txtPassword, QStringLiteral("new"));
    // The DROP has no PUBLIC because the stored link is private, while the CREATE takes PUBLIC
    // from the check box and the user from the edited field. The replace() puts "tiger" in place
    // of "scott" in the expected text.
    QCOMPARE(compilePreview(w, &previews), QStringLiteral("DROP DATABASE LINK \"ora\"\n;\nCREATE PUBLIC DATABASE LINK \"ora\"\n"
                                                          "CONNECT TO \"scott\"\nIDENTIFIED BY '********'\nUSING OCI'//db1/orcl'\n;")
                                               .replace(QStringLiteral("\"scott\""), QStringLiteral("\"tiger\"")));
    QCOMPARE(previews, 1);
}

void TestFDBLink::passwordRuleSourcePage()
{
    KvRecordedServer server;
    TfrmDBLink *w = openStored(server, user(), QStringLiteral("ora"), false, {"f", "0", "scott", "//db1/orcl"});
    QVERIFY(w);
    w->pagObject->setCurrentWidget(w->tabSource);
    const QString generated = QStringLiteral("CREATE DATABASE LINK \"ora\"\nCONNECT TO \"scott\"\nIDENTIFIED BY '********'\nUSING OCI'//db1/orcl'\n;");
    // The source page is filled from the definition with the mask in the password's place, as the
    // real one isn't known.
    QCOMPARE(w->txtSource->text(), generated);
    // On this page the compile is enabled without any change, unlike on the definition page, so
    // the password check has to catch the untouched text.
    QVERIFY(w->actCompile->isEnabled());
    KvDialogAnswers answers;
    int previews = 0;
    // Unchanged: the mask would become the password.
    compilePreview(w, &previews);
    QCOMPARE(answers.last(), QStringLiteral("接続先パスワードを入力して下さい。"));
    QCOMPARE(previews, 0);
    // Edited, still with the mask or with blanks: refused, and the edits stay.
    const QString edited = QString(generated).replace(QStringLiteral("//db1/orcl"), QStringLiteral("//db2/orcl"));
    w->txtSource->setText(edited);
    QVERIFY(w->Modified());
    compilePreview(w, &previews);
    QCOMPARE(answers.last(), QStringLiteral("接続先パスワードを入力して下さい。"));
    QCOMPARE(w->txtSource->text(), edited);
    QVERIFY(w->Modified());
    // Ten blanks: a password made only of blanks counts as missing and gets the same message as
    // the mask.
    const QString blanks = QString(edited).replace(QStringLiteral("'********'"), QStringLiteral("'          '"));
    w->txtSource->setText(blanks);
    compilePreview(w, &previews);
    QCOMPARE(answers.last(), QStringLiteral("接続先パスワードを入力して下さい。"));
    QCOMPARE(w->txtSource->text(), blanks);
    // No password after IDENTIFIED BY: said, and the edits stay too.
    const QString none = QString(edited).replace(QStringLiteral("IDENTIFIED BY '********'"), QStringLiteral("IDENTIFIED BY"));
    w->txtSource->setText(none);
    compilePreview(w, &previews);
    // A different message from the one before: here the literal itself is missing after the
    // keyword, not just a usable value in it.
    QCOMPARE(answers.last(), QStringLiteral("パスワード（IDENTIFIED BY句）を入力してください。"));
    QCOMPARE(w->txtSource->text(), none);
    // None of the four compiles so far, with the text unchanged, edited, blank and without a
    // password, may reach the preview.
    QCOMPARE(previews, 0);
    // A typed password passes and is shown masked.
    w->txtSource->setText(QString(edited).replace(QStringLiteral("'********'"), QStringLiteral("'s3cret'")));
    const QString shown = compilePreview(w, &previews);
    QCOMPARE(previews, 1);
    // The window's text held 's3cret', but the preview must equal the variant with the mask. The
    // DROP for the stored link is put in front on this page too.
    QCOMPARE(shown, QStringLiteral("DROP DATABASE LINK \"ora\"\n;\n") + edited);
}

// The reverse of the change in passwordRuleDefinitionPage(): stored as public and made private, so
// PUBLIC stands in the DROP and is absent from the CREATE.
void TestFDBLink::publicChangeDropsStoredForm()
{
    KvRecordedServer server;
    TfrmDBLink *w = openStored(server, user(), QStringLiteral("pg"), true, {"t", "1", "app", "host=h"});
    QVERIFY(w);
    w->chkPublic->click();
    QTest::keyClicks(w->txtPassword, QStringLiteral("pw"));
    QCOMPARE(compilePreview(w), QStringLiteral("DROP PUBLIC DATABASE LINK \"pg\"\n;\nCREATE DATABASE LINK \"pg\"\nCONNECT TO \"app\"\n"
                                               "IDENTIFIED BY '********'\nUSING LIBPQ'host=h'\n;"));
}

void TestFDBLink::ownerRule()
{
    KvRecordedServer server;
    TfrmDBLink *w = openStored(server, QStringLiteral("someone_else"), QStringLiteral("ora"), false, {"f", "0", "scott", "//db1"});
    QVERIFY(w);
    // A password is typed so that the missing-password rule can't be what stops the compile; only
    // the foreign owner is left as the reason.
    QTest::keyClicks(w->txtPassword, QStringLiteral("pw"));
    KvDialogAnswers answers;
    int previews = 0;
    compilePreview(w, &previews);
    QCOMPARE(answers.last(), QStringLiteral("他ユーザー所有のデータベースリンクは変更できません。"));
    QCOMPARE(previews, 0);
    // It can still be deleted.
    QVERIFY(w->actDelete->isEnabled());
}

void TestFDBLink::connectionTest_data()
{
    QTest::addColumn<bool>("libpq");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("message");
    // Each kind is tried with a query that fits the other side: dual for OCI, and pg_tables with a
    // condition that is never true for libpq, which needs the connection but returns no rows.
    QTest::newRow("OCI connects") << false << "" << "SELECT * FROM dual@\"ora\"" << "接続可能です。";
    QTest::newRow("libpq connects") << true << "" << "SELECT * FROM pg_tables@\"ora\" WHERE 0 = 1" << "接続可能です。";
    // On failure the server's text follows the fixed sentence after an empty line, with CR LF line
    // ends.
    QTest::newRow("fails") << false << "could not connect" << "SELECT * FROM dual@\"ora\""
                           << "下記エラーにより接続に失敗しました。\r\n\r\ncould not connect";
}

void TestFDBLink::connectionTest()
{
    QFETCH(bool, libpq);
    QFETCH(QString, error);
    QFETCH(QString, sql);
    QFETCH(QString, message);
    KvRecordedServer server;
    TfrmDBLink *w = openStored(server, user(), QStringLiteral("ora"), false, {"f", libpq ? "1" : "0", "u", "x"});
    QVERIFY(w);
    // Opening the window has already asked for the definition. Clearing the list makes the
    // comparison below show the test's own statement alone.
    server.Asked.clear();
    // Only the expected statement can fail. In the rows that connect, error is empty, which means
    // no failure.
    server.Fail = [&](const QString &SQL) { return SQL == sql ? error : QString(); };
    KvDialogAnswers answers;
    w->actOpen->trigger();
    QCOMPARE(server.AskedSQL(), QStringList{sql});
    QCOMPARE(answers.last(), message);
    // Modified: no test.
    w->txtUser->setText(QStringLiteral("v"));
    w->chkPublic->click();
    QVERIFY(!w->actOpen->isEnabled());
}

void TestFDBLink::headlessScriptMasked()
{
    KvRecordedServer server;
    // The answer to the object id gives owner, name, public flag and kind. With these the
    // definition is then asked for, so the "t" here leads to the row recorded under "true".
    server.Record(DBLinkByOidSQL(), {"4711"}, {{"app", "ora", "t", "0"}});
    // For owner and name the recorded answer is the private link, so the script must come from the
    // definition under "false", although a public link of the same name is recorded too.
    server.Record(DBLinkByOwnerSQL(), {"app", "ora"}, {{"app", "ora", "f", "1"}});
    server.Record(DBLinkDefinitionSQL(), {"app", "ora", "true"}, {{"t", "0", "scott", "//db1"}});
    server.Record(DBLinkDefinitionSQL(), {"app", "ora", "false"}, {{"f", "1", "u", "host=h"}});
    // By object id: the public OCI link.
    QCOMPARE(FHost.Form->ObjectScript(otDBLink, QStringLiteral("app"), QStringLiteral("ora"), QString(), QString(), 4711, QString()),
             (QStringList{"CREATE PUBLIC DATABASE LINK \"ora\"", "CONNECT TO \"scott\"", "IDENTIFIED BY '********'", "USING OCI'//db1'", ";"}));
    // By owner and name (source backups): the private one first.
    QCOMPARE(FHost.Form->ObjectScript(otDBLink, QStringLiteral("app"), QStringLiteral("ora"), QString(), QString(), 0, QString()),
             (QStringList{"CREATE DATABASE LINK \"ora\"", "CONNECT TO \"u\"", "IDENTIFIED BY '********'", "USING LIBPQ'host=h'", ";"}));
    // Nothing is recorded for this name. A link that isn't found must raise an exception, so that
    // a caller can't mistake an empty script for a result.
    bool raised = false;
    try {
        FHost.Form->ObjectScript(otDBLink, QStringLiteral("app"), QStringLiteral("gone"), QString(), QString(), 0, QString());
    } catch (const std::exception &) {
        raised = true;
    }
    QVERIFY(raised);
}

void TestFDBLink::executionLogMasked()
{
    // The execution log shows what the window's masking shows; the server gets the text as sent.
    KvRecordedServer server;
    TkvDBLinkRequest r;
    r.Owner = user();
    TfrmDBLink *w = TfrmDBLink::Open(FHost.Form, r);
    QVERIFY(w);
    // The window masks what stands in this field, so the secret has to be typed before ShownText()
    // is used.
    QTest::keyClicks(w->txtPassword, QStringLiteral("Zq9secret"));
    // The callback keeps a plain pointer to the window, which therefore has to stay open until the
    // run below has ended.
    const auto shown = [w](const QString &Text) { return w->ShownText(Text); };
    // Both statements contain the password: the first succeeds, and the second fails on a missing
    // table, so the masking is tried on the text of an error as well.
    QStringList script{QStringLiteral("SELECT 'Zq9secret' AS p"), QStringLiteral(";"),
                       QStringLiteral("SELECT 'Zq9secret' AS p FROM no_such_table"), QStringLiteral(";")};
    KvDialogAnswers answers;
    // With the stop on errors switched off, the failure is expected to be counted and not to break
    // off the run.
    TfrmDDLExec::CreateHook() = [](TfrmDDLExec *e) { e->chkErrorStop->setChecked(false); };
    KvExecCloser closer;
    int errors = 0;
    try {
        errors = TfrmDDLExec::ShowWindow(FHost.Form, script, false, shown);
    } catch (const EkvAbort &) {
        // An abort gives -1, which can't be confused with the one error that is expected.
        errors = -1;
    }
    // The log is examined only after this wait, and the hook is removed once the run no longer
    // needs it.
    TfrmDDLExec::WaitProc();
    TfrmDDLExec::CreateHook() = nullptr;
    QCOMPARE(errors, 1);
    QVERIFY2(closer.Log.contains(QStringLiteral("《正常終了》")), qPrintable(closer.Log));
    QVERIFY2(closer.Log.contains(QStringLiteral("no_such_table")), qPrintable(closer.Log));
    QVERIFY2(!closer.Log.contains(QStringLiteral("Zq9secret")), qPrintable(closer.Log));
    // Together with the line before it: the password is absent because it was masked, not because
    // the statements were left out of the log.
    QVERIFY(closer.Log.contains(QStringLiteral("********")));
}

void TestFDBLink::screenshotNewState()
{
    KvRecordedServer server;
    TkvDBLinkRequest r;
    r.Owner = user();
    TfrmDBLink *w = TfrmDBLink::Open(FHost.Form, r);
    QVERIFY(w);
    // The size of the picture; grab() paints at once, the layouts the resize posted settle first.
    QWidget *frame = w->parentWidget() ? w->parentWidget() : w;
    frame->resize(900, 380);
    QCoreApplication::processEvents();
    // What the picture shows: the new link on its definition page, every control of the page in
    // sight inside the window.
    QCOMPARE(w->pagObject->currentWidget(), w->tabDefine);
    for (QWidget *c : QList<QWidget *>{w->chkPublic, w->rdoOci, w->rdoLibpq, w->txtUser, w->txtPassword, w->txtUsing}) {
        QTRY_VERIFY2(c->isVisible(), qPrintable(c->objectName()));
        // The control's rectangle is mapped into the window's coordinates and must lie wholly
        // inside, so a control cut off at this size fails under its object name.
        QVERIFY2(w->rect().contains(QRect(c->mapTo(w, QPoint(0, 0)), c->size())), qPrintable(c->objectName()));
    }
    // The picture is written only if this variable names a folder, which is created when needed.
    // The layout checks above run either way.
    const QString dir = qEnvironmentVariable("KV_SHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        QVERIFY(frame->grab().save(dir + QStringLiteral("/dblink_new.png")));
    }
    // Painting is tried even when no picture is saved.
    QVERIFY(!w->grab().isNull());
}

KV_TEST_MAIN(TestFDBLink)
#include "test_fdblink.moc"
