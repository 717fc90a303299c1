// The user list against the test server: the statements of each server kind (Advanced Server as
// text only), the own user's mark, the three pages with their flags read as booleans, new and
// open, drop in passes with errors ignored, a schema dropped with CASCADE, rename in place, script
// output of users in each privilege mode with hostile names whose files never leave the folder
// (SameName honoured), backup of two selected schemas through the backup window, and a
// screenshot. Roles are server-wide: every name carries this run's suffix and goes at the end.
#include "fexp.h"
#include "fmain.h"
#include "fobject.h"
#include "fobjectcmd.h"
#include "frole.h"
#include "fschema.h"
#include "fscriptoption.h"
#include "fusrlist.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdialogs_testutil.h"
#include "kvstdctl.h"
#include "kvsub_files.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_text.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QAbstractItemView>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTabWidget>

namespace {

// Returns paths relative to Dir, sorted, so a result can be compared with an expected list
// whatever order the directory walk takes. Hidden files are included because a name that begins
// with a dot would otherwise escape the comparison.
QStringList filesUnder(const QString &Dir)
{
    QStringList files;
    QDirIterator it(Dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(Dir).relativeFilePath(it.next());
    files.sort();
    return files;
}

// A file that cannot be read gives a marker with its path instead of an empty text, so a failed
// check that prints the text shows which file was expected.
QString fileText(const QString &Path)
{
    QString text;
    if (!KvReadTextFile(Path, text, GetTextEncoding()))
        return QStringLiteral("<missing %1>").arg(Path);
    return text;
}

// Captions come from the first column, top to bottom, so the result follows the list's order and
// not the order in which rows were selected.
QStringList selectedCaptions(QTreeWidget *List)
{
    QStringList t;
    for (int i = 0; i < List->topLevelItemCount(); ++i)
        if (List->topLevelItem(i)->isSelected())
            t << List->topLevelItem(i)->text(0);
    return t;
}

// The in-place editor of the list's row being renamed; null when none is open.
QLineEdit *renameEditor(QAbstractItemView *List)
{
    // The view hides a closed editor and deletes it later, so a finished one can still be among
    // the children; only a visible one counts as open.
    for (QLineEdit *e : List->viewport()->findChildren<QLineEdit *>())
        if (e->isVisible())
            return e;
    return nullptr;
}

} // namespace

// The database connection lives for the whole run, while the window host is started and stopped
// around each test. What a test creates in the database therefore stays there for the next ones
// unless the test drops it, and roles are removed in cleanup() through FRoles.
class TestFUsrList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void statementsOfEachServer_data();
    void statementsOfEachServer();
    void ownUserName_data();
    void ownUserName();
    void pagesFlagsAndOwnUser();
    void newAndOpen();
    void dropRolesInPasses();
    void dropSchemaWithCascade();
    void renameInPlace();
    void enterEndsRenameOnly_data();
    void enterEndsRenameOnly();
    void scriptOutputOfUsers_data();
    void scriptOutputOfUsers();
    void scriptSameNameHonoured();
    void backupOfTwoSchemas();
    void screenshot();

private:
    // Gives null when no list window came up, so callers check the result before using it.
    TfrmUserList *openList();
    void showPage(TfrmUserList *W, TfrmUserList::TPage Page);
    void select(TfrmUserList *W, const QStringList &Names);
    // A role name of this run.
    QString role(const QString &Base) const { return Base + FSuffix; }
    void dropRoles();

    // Stays null until initTestCase() has got as far as creating it; dropRoles() allows for that.
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
    QString FSuffix;
    // Plain names without quotes; dropRoles() adds the quoting. A test may enter a name before the
    // role exists, or one that a rename is meant to produce, because names unknown to the server
    // are skipped.
    QStringList FRoles; // every role a test made, dropped at the end
};

// The windows have to be registered before a test runs a command that opens one: the list itself,
// and the role, schema and backup windows it leads to.
void TestFUsrList::initTestCase()
{
    KvSubInitialize();
    KvRegisterRoleWindows();
    KvRegisterSchemaWindow();
    KvRegisterExpWindow();
    KvRegisterUserListWindow();
    // The process id keeps two runs against one server apart. The suffix has only lower-case
    // letters, digits and an underscore, so a name such as kvu_login_kvul4711 can stand in SQL
    // without quotes and comes back from the catalogue unchanged.
    FSuffix = QStringLiteral("_kvul") + QString::number(QCoreApplication::applicationPid());
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("fusrlist"));
    KV_REQUIRE_DB(*FDb);
}

// The roles go first because dropping them needs the connection that FDb.reset() gives up.
void TestFUsrList::cleanupTestCase()
{
    dropRoles();
    FDb.reset();
    KvSubFinalize();
}

// Runs after each test and once more at the end of the run. It works from FRoles, so a role
// missing there stays on the server after the test database is done with.
void TestFUsrList::dropRoles()
{
    if (!FDb)
        return;
    for (const QString &r : FRoles) {
        // Quotes are needed for names such as a/b or ../x, and a quote inside a name is doubled:
        // x"y becomes "x""y".
        const QString quoted = QLatin1Char('"') + QString(r).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
        // A listed role may be gone already or may not have been made, for instance the target of
        // a rename that failed, so each one is looked up before it is dropped.
        if (FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = %1").arg(QuoteLiteral(r))) == QLatin1String("1")) {
            // PostgreSQL refuses to drop a role that still owns objects or holds privileges. DROP
            // OWNED removes both in the current database, so it has to come before DROP ROLE.
            FDb->exec(QStringLiteral("DROP OWNED BY ") + quoted);
            FDb->exec(QStringLiteral("DROP ROLE ") + quoted);
        }
    }
    FRoles.clear();
}

void TestFUsrList::init()
{
    // Tests change global options such as Option.DelErr and Option.UseLowerName; the reset keeps
    // one test's choice from reaching the next.
    KvResetOptions();
    FHost.Start(*FDb, QStringLiteral("public"));
    QVERIFY(FHost.Form && FHost.Form->dbsMain->Connected());
}

void TestFUsrList::cleanup()
{
    // The hooks set by the script tests capture local variables by reference, so a hook must not
    // outlive its test. Clearing it here also covers a test that ended early on a failed check.
    TfrmScriptOption::ExecHook() = nullptr;
    // The windows and their connection are shut down before the roles they may be showing are
    // dropped.
    FHost.Stop();
    dropRoles();
}

TfrmUserList *TestFUsrList::openList()
{
    // Takes any dialogue raised while the window opens, so that the run does not stop to wait for
    // a user.
    KvDialogAnswers quiet;
    KvRunWindowCommand(QStringLiteral("actAdminUser"), FHost.Form);
    // value(0) yields null for an empty list, where first() would not be allowed.
    return FHost.Windows<TfrmUserList>().value(0);
}

// Leaves the page showing with freshly read rows in both cases. QTabWidget reports a change only
// when the current page really differs, so asking for the page already shown would load nothing;
// that case calls Reload() itself.
void TestFUsrList::showPage(TfrmUserList *W, TfrmUserList::TPage Page)
{
    // Indexed by TPage, so the order here must be that of the enumeration: users, roles, schemas.
    QWidget *pages[] = {W->tabUser, W->tabRole, W->tabSchema};
    if (W->pagUsrList->currentWidget() == pages[Page])
        W->Reload(W);
    else
        W->pagUsrList->setCurrentWidget(pages[Page]);
}

void TestFUsrList::select(TfrmUserList *W, const QStringList &Names)
{
    // Starts from an empty selection, so afterwards exactly the named rows are selected and
    // nothing is left from an earlier step.
    W->lstObject->clearSelection();
    for (const QString &n : Names) {
        QTreeWidgetItem *r = KvListRow(W->lstObject, n);
        QVERIFY2(r, qPrintable(n + QStringLiteral(" not in ") + KvListCaptions(W->lstObject).join(QLatin1Char(','))));
        r->setSelected(true);
    }
}

// ---------------------------------------------------------------------------------------------

void TestFUsrList::statementsOfEachServer_data()
{
    // Pages are given as TPage numbers: 0 users, 1 roles, 2 schemas. Versions are in the server's
    // numeric form, so 90400 is 9.4; 999999 lies above every version limit and picks the newest
    // form of a statement.
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("dbver");
    QTest::addColumn<bool>("plus");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("columns");
    // The placeholders are the catalogue-update column or NULL, the replication column, and the
    // three link columns of Advanced Server. NULL keeps the place of a column the server no longer
    // has, so the count stays the same: nine here, eight without replication on 9.0, and 9 + 3 =
    // 12 with the links.
    const QString users = QStringLiteral(" SELECT rolname, oid, rolsuper, rolcreatedb, rolcreaterole, rolinherit%1"
                                         ", TO_CHAR(rolvaliduntil, 'YYYY/MM/DD') || ' ' || TO_CHAR(rolvaliduntil, 'HH24:MI:SS') AS rolvaliduntil"
                                         "%2%3 FROM pg_roles WHERE rolcanlogin = True ORDER BY rolname");
    // Roles that cannot log in have no expiry column, hence one column fewer than users: 9 - 1 =
    // 8, and 8 + 3 = 11 with the link columns.
    const QString roles = QStringLiteral(" SELECT rolname, oid, rolsuper, rolcreatedb, rolcreaterole, rolinherit%1%2%3"
                                         " FROM pg_roles WHERE rolcanlogin = False ORDER BY rolname");
    const QString links = QStringLiteral(" , rolcreatedblink , rolcreatepublicdblink , roldroppublicdblink");
    QTest::newRow("users, PostgreSQL 15") << 0 << 999999 << false << users.arg(", NULL", ", rolreplication", QString()) << 9;
    QTest::newRow("users, 9.4 has rolcatupdate") << 0 << 90400 << false << users.arg(", rolcatupdate", ", rolreplication", QString()) << 9;
    QTest::newRow("users, 9.0 has no replication") << 0 << 90000 << false << users.arg(", rolcatupdate", QString(), QString()) << 8;
    QTest::newRow("users, Advanced Server") << 0 << 999999 << true << users.arg(", NULL", ", rolreplication", links) << 12;
    QTest::newRow("roles, PostgreSQL 15") << 1 << 999999 << false << roles.arg(", NULL", ", rolreplication", QString()) << 8;
    QTest::newRow("roles, Advanced Server 9.4") << 1 << 90400 << true << roles.arg(", rolcatupdate", ", rolreplication", links) << 11;
    // The left join keeps a schema in the list even when no role row matches its owner. The
    // percent sign in the LIKE pattern is not followed by a digit, so arg() leaves it alone and
    // fills in only %1.
    const QString schemas = QStringLiteral(" SELECT NS.nspname , RO.rolname FROM pg_namespace NS LEFT JOIN pg_roles RO ON RO.oid = NS.nspowner"
                                           " WHERE (NOT(NS.nspname LIKE 'pg_%') OR NS.nspname = 'pg_catalog')%1 ORDER BY 1");
    QTest::newRow("schemas, PostgreSQL") << 2 << 999999 << false << schemas.arg(QString()) << 2;
    QTest::newRow("schemas, Advanced Server leaves packages out")
        << 2 << 999999 << true << schemas.arg(QStringLiteral(" AND ( NOT((nspparent != 0) AND (nspobjecttype = 0)) )")) << 2;
    // On 9.1 the condition tests nspparent alone; the newer form above also asks for nspobjecttype
    // = 0.
    QTest::newRow("schemas, Advanced Server 9.1") << 2 << 90100 << true << schemas.arg(QStringLiteral(" AND ( NOT(nspparent != 0) )")) << 2;
}

void TestFUsrList::statementsOfEachServer()
{
    QFETCH(int, page);
    QFETCH(int, dbver);
    QFETCH(bool, plus);
    QFETCH(QString, sql);
    QFETCH(int, columns);
    // Both functions are static and get the page, version and server kind as arguments, so no
    // window or connection takes part. That is what lets one test server cover versions it does
    // not have.
    const auto p = TfrmUserList::TPage(page);
    QCOMPARE(TfrmUserList::ListSQL(p, dbver, plus), sql);
    QCOMPARE(TfrmUserList::ListColumns(p, dbver, plus).size(), columns);
}

void TestFUsrList::ownUserName_data()
{
    QTest::addColumn<QString>("logon");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("own");
    // The rows show the order of preference. "JOE" stands first in the list here, yet the exact
    // match "joe" wins; the upper-case form is taken only when there is no exact match, and a
    // match that ignores case comes after that.
    QTest::newRow("same name") << "joe" << QStringList{"JOE", "joe"} << "joe";
    // The quotes are removed before comparing, and the case inside them counts: "Joe" is found
    // although "joe" comes first.
    QTest::newRow("quoted at logon") << "\"Joe\"" << QStringList{"joe", "Joe"} << "Joe";
    QTest::newRow("upper-case form") << "joe" << QStringList{"JOE", "x"} << "JOE";
    QTest::newRow("another case") << "jOe" << QStringList{"a", "Joe"} << "Joe";
    // No match gives an empty name, so no row would be marked.
    QTest::newRow("not listed") << "nobody" << QStringList{"joe"} << "";
}

void TestFUsrList::ownUserName()
{
    QFETCH(QString, logon);
    QFETCH(QStringList, listed);
    QFETCH(QString, own);
    QCOMPARE(TfrmUserList::OwnUserName(logon, listed), own);
}

void TestFUsrList::pagesFlagsAndOwnUser()
{
    const QString user = role(QStringLiteral("kvu_login"));
    const QString group = role(QStringLiteral("kvr_group"));
    FRoles << user << group;
    // exec() gives the server's error text, which is empty on success; comparing with an empty
    // string prints the reason when the setup fails.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE ROLE %1 LOGIN CREATEDB VALID UNTIL '2031-02-03 04:05:06'; CREATE ROLE %2 NOLOGIN CREATEROLE;"
                                      "CREATE SCHEMA kvs_one")
                           .arg(user, group)),
             QString());
    QVERIFY(KvHasWindowCommand(QStringLiteral("actAdminUser")));
    TfrmUserList *w = openList();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("ユーザー情報 - ") + FHost.Form->ConnectionKey());
    QCOMPARE(w->lstObject->headerItem()->text(0), QStringLiteral("ユーザー名"));
    QCOMPARE(w->lstObject->columnCount(), 9);
    // The connection's own user is marked; the others are plain users.
    QTreeWidgetItem *own = KvListRow(w->lstObject, FDb->server().user);
    QVERIFY(own);
    QCOMPARE(own->data(0, Qt::UserRole).toInt(), 3);
    QTreeWidgetItem *u = KvListRow(w->lstObject, user);
    QVERIFY(u);
    QCOMPARE(u->data(0, Qt::UserRole).toInt(), 2);
    // Columns 2 to 8 follow the statement: superuser, create database, create role, inherit,
    // catalogue update, valid until, replication. Inherit is True without being asked for because
    // it is PostgreSQL's default for a new role.
    QStringList texts;
    for (int c = 2; c < 9; ++c)
        texts << u->text(c);
    // Flags as booleans; the catalogue-update column is empty from 9.5.
    QCOMPARE(texts, (QStringList{"False", "True", "False", "True", "", "2031/02/03 04:05:06", "False"}));
    // The oid differs from run to run, so the expected value is read from the server.
    QCOMPARE(u->text(1), FDb->scalar(QStringLiteral("SELECT oid FROM pg_roles WHERE rolname = '%1'").arg(user)));
    // The group was made with NOLOGIN and so belongs on the roles page; the check at the end of
    // the next block is the counterpart for the login role.
    QVERIFY(!KvListRow(w->lstObject, group));
    QVERIFY(!w->actExport->isEnabled());

    // The connection window's command brings the same window to the front.
    FHost.Form->ObjectAction(QStringLiteral("actUser"))->trigger();
    // Still one window: the command reuses the open list instead of adding a second.
    QCOMPARE(FHost.Count<TfrmUserList>(), 1);

    showPage(w, TfrmUserList::pgRole);
    QCOMPARE(w->lstObject->headerItem()->text(0), QStringLiteral("ロール名"));
    QCOMPARE(w->lstObject->columnCount(), 8);
    QTreeWidgetItem *g = KvListRow(w->lstObject, group);
    QVERIFY(g);
    QCOMPARE(g->data(0, Qt::UserRole).toInt(), 68);
    QCOMPARE(g->text(4), QStringLiteral("True"));
    QVERIFY(!KvListRow(w->lstObject, user));

    showPage(w, TfrmUserList::pgSchema);
    QCOMPARE(w->lstObject->columnCount(), 2);
    const QStringList schemas = KvListCaptions(w->lstObject);
    QVERIFY(schemas.contains(QStringLiteral("kvs_one")) && schemas.contains(QStringLiteral("public")) && schemas.contains(QStringLiteral("pg_catalog")));
    // Names with the pg_ prefix are filtered out, with pg_catalog as the one exception.
    QVERIFY(!schemas.contains(QStringLiteral("pg_toast")));
    // The schema was created over the test's own connection, so its owner is that connection's
    // user.
    QCOMPARE(KvListRow(w->lstObject, QStringLiteral("kvs_one"))->text(1), FDb->server().user);
    select(w, {"kvs_one"});
    // Backup becomes available once a schema is selected; on the users' page above it was
    // disabled.
    QVERIFY(w->actExport->isEnabled());
}

// The New command depends on the page shown: it opens a schema window from the schemas' page and a
// user window from the users' page, each in its state for a new object. Open acts on the selected
// rows.
void TestFUsrList::newAndOpen()
{
    const QString group = role(QStringLiteral("kvr_open"));
    FRoles << group;
    QCOMPARE(FDb->exec(QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(group)), QString());
    TfrmUserList *w = openList();
    QVERIFY(w);
    showPage(w, TfrmUserList::pgRole);
    select(w, {group});
    QVERIFY(w->actOpen->isEnabled());
    w->actOpen->trigger();
    QCOMPARE(FHost.Count<TfrmRole>(), 1);
    QVERIFY(FHost.Windows<TfrmRole>().first()->windowTitle().contains(group));
    QVERIFY(selectedCaptions(w->lstObject).isEmpty()); // opened rows are deselected

    showPage(w, TfrmUserList::pgSchema);
    w->actNew->trigger();
    QCOMPARE(FHost.Count<TfrmSchema>(), 1);
    QVERIFY(FHost.Windows<TfrmSchema>().first()->IsNew());
    showPage(w, TfrmUserList::pgUser);
    w->actNew->trigger();
    QCOMPARE(FHost.Count<TfrmUser>(), 1);
    QVERIFY(FHost.Windows<TfrmUser>().first()->IsNew());
}

// Three rounds on the same roles: errors ignored, errors not ignored, and a drop with nothing in
// the way. Each round builds on what the previous one left in the server and in Option.DelErr, so
// their order matters.
void TestFUsrList::dropRolesInPasses()
{
    const QString a = role(QStringLiteral("kvr_a")), b = role(QStringLiteral("kvr_b")), c = role(QStringLiteral("kvr_c"));
    FRoles << a << b << c;
    // b is a member of a; c holds a privilege, so it cannot be dropped.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE ROLE %1; CREATE ROLE %2 IN ROLE %1; CREATE ROLE %3; CREATE TABLE kvt (x int);"
                                      "GRANT SELECT ON kvt TO %3")
                           .arg(a, b, c)),
             QString());
    TfrmUserList *w = openList();
    QVERIFY(w);
    showPage(w, TfrmUserList::pgRole);
    select(w, {a, b, c});
    {
        // IDYES confirms the question, and tick sets the named check box in it before the answer
        // is given.
        KvDialogAnswers answers(IDYES);
        answers.tick = QStringList{QStringLiteral("削除時のエラーを無視する")};
        w->actDelete->trigger();
        QCOMPARE(answers.texts.value(0), QStringLiteral("オブジェクトを削除しますか？"));
        QCOMPARE(answers.requests.value(0).Options, QStringList{QStringLiteral("削除時のエラーを無視する")});
        // What went and what stayed, with the server's reason: no success message.
        QVERIFY2(answers.last().contains(c) && !answers.last().contains(a + QStringLiteral(":")), qPrintable(answers.last()));
        QVERIFY(!answers.texts.contains(QStringLiteral("オブジェクトが削除されました。")));
    }
    QVERIFY(Option.DelErr); // the choice is kept
    // The names are joined in order, so a role that wrongly survived would show in the result:
    // with a left over it would be a's name, a comma and c's name.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(rolname, ',' ORDER BY rolname) FROM pg_roles WHERE rolname IN ('%1','%2','%3')").arg(a, b, c)), c);
    // Roles are server-wide, so the list also holds roles that are not the test's; the filter
    // leaves those with the suffix used here.
    QCOMPARE(KvListCaptions(w->lstObject).filter(QStringLiteral("_kvul")), QStringList{c});
    // The role that could not be dropped stays selected.
    QCOMPARE(selectedCaptions(w->lstObject), QStringList{c});

    // Errors not ignored: the first failure ends the command with the server's error.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE ROLE %1").arg(a)), QString());
    // Role a was created again behind the window's back; without a reload select() would not find
    // its row.
    w->Reload(w);
    select(w, {a, c});
    {
        KvDialogAnswers answers(IDYES);
        // The ticked box from the first round was remembered, so it has to be cleared here to
        // reach the other behaviour.
        answers.edit = [](TkvDialogRequest &r) {
            for (int i = 0; i < r.Options.size(); ++i)
                r.Checked[i] = false;
        };
        w->actDelete->trigger();
        QVERIFY2(answers.last().contains(c), qPrintable(answers.texts.join(QLatin1Char('|'))));
        QVERIFY(!answers.texts.contains(QStringLiteral("オブジェクトが削除されました。")));
    }
    // The cleared box is remembered just as the ticked one was.
    QVERIFY(!Option.DelErr);
    // Only c is checked: whether a went before the command stopped is left open.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = '%1'").arg(c)), QStringLiteral("1"));

    // Once its privilege is gone the role goes, with the closing message.
    QCOMPARE(FDb->exec(QStringLiteral("REVOKE ALL ON kvt FROM %1").arg(c)), QString());
    // The reload also clears away a row for a, should the last round have dropped that role.
    w->Reload(w);
    select(w, {c});
    {
        KvDialogAnswers answers(IDYES);
        w->actDelete->trigger();
        // With no failure to report, the plain closing message is the last one shown.
        QCOMPARE(answers.last(), QStringLiteral("オブジェクトが削除されました。"));
    }
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = '%1'").arg(c)), QStringLiteral("0"));
    QVERIFY(!KvListRow(w->lstObject, c));
}

// The view lies in public but reads from kvs_drop.t. The dependency therefore crosses the schema's
// border, and its disappearance shows that CASCADE reached beyond the schema itself.
void TestFUsrList::dropSchemaWithCascade()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE SCHEMA kvs_drop; CREATE TABLE kvs_drop.t (a int); CREATE VIEW public.kvs_v AS SELECT a FROM kvs_drop.t")),
             QString());
    TfrmUserList *w = openList();
    QVERIFY(w);
    showPage(w, TfrmUserList::pgSchema);
    select(w, {"kvs_drop"});
    // Without CASCADE the server refuses; the schema stays in the list.
    {
        KvDialogAnswers answers(IDYES);
        w->actDelete->trigger();
        // For schemas the question offers CASCADE in place of the ignore-errors box that roles
        // get.
        QCOMPARE(answers.requests.value(0).Options, QStringList{QStringLiteral("CASCADE オプション")});
        QVERIFY2(answers.last().contains(QStringLiteral("kvs_drop")), qPrintable(answers.last()));
    }
    QVERIFY(KvListRow(w->lstObject, QStringLiteral("kvs_drop")));
    {
        KvDialogAnswers answers(IDYES);
        answers.tick = QStringList{QStringLiteral("CASCADE オプション")};
        w->actDelete->trigger();
        QCOMPARE(answers.last(), QStringLiteral("オブジェクトが削除されました。"));
    }
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_namespace WHERE nspname = 'kvs_drop'")), QStringLiteral("0"));
    // to_regclass gives NULL for a relation that does not exist, where a cast to regclass would
    // raise an error.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass('public.kvs_v') IS NULL")), QStringLiteral("t"));
    QVERIFY(!KvListRow(w->lstObject, QStringLiteral("kvs_drop")));
    // Checks the statement without a server: the quote in A"b is doubled inside the quoted name,
    // giving "A""b".
    QCOMPARE(KvDropSQL(TkvObjectRef{otSchema, QString(), QStringLiteral("A\"b"), QString(), QString(), 0}, true, 150000),
             QStringLiteral("DROP SCHEMA \"A\"\"b\" CASCADE"));
}

// Covers a rename that succeeds and one the server refuses. The first starts with F2, the second
// through lstObjectEditing(), and both end with Enter in the editor.
void TestFUsrList::renameInPlace()
{
    Option.UseLowerName = false;
    const QString old = role(QStringLiteral("kvr_old")), renamed = role(QStringLiteral("kvr_new")), taken = role(QStringLiteral("kvr_taken"));
    // Both the old and the new name are listed, so cleanup() removes the role whether or not the
    // rename got through.
    FRoles << old << renamed << taken;
    QCOMPARE(FDb->exec(QStringLiteral("CREATE ROLE %1; CREATE ROLE %2").arg(old, taken)), QString());
    TfrmUserList *w = openList();
    QVERIFY(w);
    showPage(w, TfrmUserList::pgRole);
    select(w, {old});
    w->lstObject->setFocus();
    QTest::keyClick(w->lstObject, Qt::Key_F2);
    QLineEdit *editor = renameEditor(w->lstObject);
    QVERIFY(editor);
    QCOMPARE(editor->text(), old);
    // Typed in capitals, sent in lower case while upper-case names are not allowed.
    editor->setText(renamed.toUpper());
    {
        KvDialogAnswers shown;
        QTest::keyClick(editor, Qt::Key_Return);
        // The list may be brought up to date only after the key event has returned, so the check
        // repeats until the new caption appears or the time runs out.
        QTRY_VERIFY(KvListRow(w->lstObject, renamed));
        // A successful rename shows no message.
        QVERIFY2(shown.texts.isEmpty(), qPrintable(shown.texts.join(QLatin1Char('|'))));
    }
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = '%1'").arg(renamed)), QStringLiteral("1"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = '%1'").arg(old)), QStringLiteral("0"));

    // A name that is taken: the error is shown and the caption stays.
    select(w, {renamed});
    // The name is taken on purpose: taken was created together with old at the start and still
    // exists.
    w->lstObjectEditing();
    editor = renameEditor(w->lstObject);
    QVERIFY(editor);
    editor->setText(taken);
    {
        KvDialogAnswers shown;
        QTest::keyClick(editor, Qt::Key_Return);
        // Waits for exactly one message, the server's refusal, before its text is examined.
        QTRY_COMPARE(shown.texts.size(), 1);
        QVERIFY(shown.texts[0].contains(taken));
    }
    QVERIFY(KvListRow(w->lstObject, renamed));
    // The expected text is built with KvQuoteName, so it follows the quoting rules in force and
    // tests only the shape of the statement and the keyword for each kind.
    QCOMPARE(KvRenameSQL(TkvObjectRef{otUser, QString(), QStringLiteral("a b"), QString(), QString(), 0}, QStringLiteral("c"), 150000),
             QStringLiteral("ALTER USER ") + KvQuoteName(QStringLiteral("a b")) + QStringLiteral(" RENAME TO ") + KvQuoteName(QStringLiteral("c")));
    QCOMPARE(KvRenameSQL(TkvObjectRef{otSchema, QString(), QStringLiteral("s"), QString(), QString(), 0}, QStringLiteral("t"), 150000),
             QStringLiteral("ALTER SCHEMA ") + KvQuoteName(QStringLiteral("s")) + QStringLiteral(" RENAME TO ") + KvQuoteName(QStringLiteral("t")));
}

// The Enter that ends an in-place rename ends it only: the renamed object's window does not open
// as well (Enter on a row that is not being renamed opens it).
void TestFUsrList::enterEndsRenameOnly_data()
{
    // One row per kind of object that is tried; create and drop carry the SQL that differs between
    // them.
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("create"); // %1 stands for the name
    QTest::addColumn<QString>("drop");
    QTest::newRow("role") << int(TfrmUserList::pgRole) << QStringLiteral("CREATE ROLE %1") << QStringLiteral("DROP ROLE IF EXISTS %1");
    QTest::newRow("schema") << int(TfrmUserList::pgSchema) << QStringLiteral("CREATE SCHEMA %1") << QStringLiteral("DROP SCHEMA IF EXISTS %1");
}

void TestFUsrList::enterEndsRenameOnly()
{
    QFETCH(int, page);
    QFETCH(QString, create);
    QFETCH(QString, drop);
    Option.UseLowerName = false;
    const QString old = role(QStringLiteral("kve_old")), renamed = role(QStringLiteral("kve_new"));
    // Roles are left to cleanup(); FRoles holds roles only, so schemas are dropped by the guard
    // below.
    if (page == TfrmUserList::pgRole)
        FRoles << old << renamed;
    // Runs on every way out, including the early return of a failed check. Both names are dropped
    // because the failure may come before or after the rename, and IF EXISTS covers the one that
    // is not there.
    const auto dropBoth = qScopeGuard([&] {
        if (page != TfrmUserList::pgRole) {
            FDb->exec(drop.arg(old));
            FDb->exec(drop.arg(renamed));
        }
    });
    QCOMPARE(FDb->exec(create.arg(old)), QString());
    TfrmUserList *w = openList();
    QVERIFY(w);
    showPage(w, TfrmUserList::TPage(page));
    select(w, {old});
    w->lstObject->setFocus();
    // Taken with the list already open, so any difference later comes from a window opened by the
    // Enter key.
    const int frames = FHost.Frames();
    QTest::keyClick(w->lstObject, Qt::Key_F2);
    QLineEdit *editor = renameEditor(w->lstObject);
    QVERIFY(editor);
    editor->setText(renamed);
    {
        KvDialogAnswers shown;
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(KvListRow(w->lstObject, renamed));
        QVERIFY2(shown.texts.isEmpty(), qPrintable(shown.texts.join(QLatin1Char('|'))));
    }
    // Compared once the renamed row has appeared, that is, after the Enter has been acted on.
    QCOMPARE(FHost.Frames(), frames);
    QVERIFY(!KvListRow(w->lstObject, old));

    // Enter on the row itself still opens its window.
    select(w, {renamed});
    w->lstObject->setFocus();
    QTest::keyClick(w->lstObject, Qt::Key_Return);
    // Exactly one more than before: the object's own window.
    QTRY_COMPARE(FHost.Frames(), frames + 1);
}

void TestFUsrList::scriptOutputOfUsers_data()
{
    // mode is the id of the button in the dialogue's privilege group: 0 puts privileges in the
    // user's script, 1 in a separate folder, 2 in one shared file. dir asks for a folder per kind
    // of object.
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("dir");
    QTest::addColumn<QStringList>("files"); // %1 stands for the run's suffix
    QTest::addColumn<QString>("grantFile"); // where the privileges of "a/b" go
    // File names for the three users of the test: a/b loses its slash and becomes ab, ../x becomes
    // __x and .x becomes _x, each leading dot turning into an underscore. The names stay distinct,
    // so no script overwrites another.
    const QStringList own{"ab%1.SQL", "__x%1.SQL", "_x%1.SQL"};
    QStringList inUser;
    for (const QString &f : own)
        inUser << QStringLiteral("USER/") + f;
    QTest::newRow("privileges in the user's script") << 0 << false << own << "ab%1.SQL";
    QTest::newRow("privileges in the user's script, kind folder") << 0 << true << inUser << "USER/ab%1.SQL";
    // In this mode each user gets a second file under GRANT, including the third one, who holds no
    // privilege: 3 + 3 = 6 files.
    QStringList separate = own;
    for (const QString &f : own)
        separate << QStringLiteral("GRANT/") + f;
    QTest::newRow("privileges in a folder of their own") << 1 << false << separate << "GRANT/ab%1.SQL";
    // One _GRANT.SQL is shared by the three users, which makes 3 + 1 = 4 files; with a folder per
    // kind it lies inside USER.
    QTest::newRow("privileges in one file") << 2 << false << (QStringList(own) << "_GRANT.SQL") << "_GRANT.SQL";
    QTest::newRow("privileges in one file, kind folder") << 2 << true << (QStringList(inUser) << "USER/_GRANT.SQL") << "USER/_GRANT.SQL";
}

void TestFUsrList::scriptOutputOfUsers()
{
    QFETCH(int, mode);
    QFETCH(bool, dir);
    QFETCH(QStringList, files);
    QFETCH(QString, grantFile);
    // The first two users receive a privilege on the table below, the third none. The slashes and
    // dots make quotes necessary wherever these names stand in SQL.
    const QStringList users{QStringLiteral("a/b") + FSuffix, QStringLiteral("../x") + FSuffix, QStringLiteral(".x") + FSuffix};
    for (const QString &u : users) {
        FRoles << u;
        QCOMPARE(FDb->exec(QStringLiteral("CREATE ROLE \"%1\" LOGIN").arg(u)), QString());
    }
    // The rows of this test share one database, so the table of the previous row is dropped first;
    // its privileges go with it.
    QCOMPARE(FDb->exec(QStringLiteral("DROP TABLE IF EXISTS kvt_script; CREATE TABLE kvt_script (x int); GRANT SELECT ON kvt_script TO \"%1\"; GRANT UPDATE ON kvt_script TO \"%2\"")
                           .arg(users[0], users[1])),
             QString());
    TfrmUserList *w = openList();
    QVERIFY(w);
    select(w, users);
    QTemporaryDir temp;
    // The output goes one level below the temporary folder. A script written to out/../x would
    // then still land inside the temporary folder, where the listing further down finds it.
    const QString out = temp.filePath(QStringLiteral("out"));
    // Takes the place of showing the dialogue: it fills in the controls and presses OK, so the
    // values go through the dialogue's own handling.
    TfrmScriptOption::ExecHook() = [&](TfrmScriptOption *d) {
        d->txtDir->setText(out);
        d->chkOneScript->setChecked(false);
        d->chkDir->setChecked(dir);
        d->chkSameName->setChecked(true);
        d->chkGrant->setChecked(true);
        d->grpGrant->button(mode)->setChecked(true);
        d->cmbNameTable->setEditText(QString());
        d->btnOkClick();
    };
    {
        KvDialogAnswers shown;
        w->actScript->trigger();
        // Compares the whole list of messages, so an extra warning or error fails the test too.
        QCOMPARE(shown.texts, QStringList{QStringLiteral("スクリプトが出力されました。")});
    }
    QStringList expected;
    for (const QString &f : files)
        expected << QStringLiteral("out/") + f.arg(FSuffix);
    // filesUnder() sorts its result, so the expected list has to be in the same order.
    expected.sort();
    // Nothing left the folder: every file of the temporary folder is one of these.
    QCOMPARE(filesUnder(temp.path()), expected);
    const QString own = fileText(out + QLatin1Char('/') + (dir ? QStringLiteral("USER/") : QString()) + QStringLiteral("ab%1.SQL").arg(FSuffix));
    // Either form of the statement is accepted; what matters is that the name appears unaltered,
    // slash included, although the file name dropped it.
    QVERIFY2(own.contains(QStringLiteral("CREATE USER \"a/b%1\"").arg(FSuffix)) || own.contains(QStringLiteral("CREATE ROLE \"a/b%1\"").arg(FSuffix)),
             qPrintable(own));
    const QString grants = fileText(out + QLatin1Char('/') + grantFile.arg(FSuffix));
    // Looks at the start and end of a line and for the table name in between, so a schema name
    // before the table makes no difference. The line has to end with the quoted user name, which
    // means a terminator, if there is one, stands on a line of its own.
    const auto hasGrant = [&grants](const QString &Privilege, const QString &User) {
        for (const QString &line : grants.split(KvLineBreak()))
            if (line.startsWith(QStringLiteral("GRANT ") + Privilege + QStringLiteral(" ON TABLE ")) && line.contains(QStringLiteral("kvt_script"))
                && line.endsWith(QStringLiteral(" TO \"") + User + QLatin1Char('"')))
                return true;
        return false;
    };
    QVERIFY2(hasGrant(QStringLiteral("SELECT"), users[0]), qPrintable(grants));
    // One shared file holds the privileges of every user.
    if (mode == 2)
        QVERIFY2(hasGrant(QStringLiteral("UPDATE"), users[1]), qPrintable(grants));
    // Once privileges go elsewhere, the user's own script must not repeat them.
    if (mode != 0)
        QVERIFY2(!own.contains(QStringLiteral("GRANT SELECT")), qPrintable(own));
    // Rows are deselected after their scripts are written, as they are after being opened.
    QVERIFY(selectedCaptions(w->lstObject).isEmpty());
}

void TestFUsrList::scriptSameNameHonoured()
{
    const QString user = role(QStringLiteral("kvu_same"));
    FRoles << user;
    QCOMPARE(FDb->exec(QStringLiteral("CREATE ROLE %1 LOGIN; CREATE TABLE kvt_same (x int); GRANT SELECT ON kvt_same TO %1").arg(user)), QString());
    TfrmUserList *w = openList();
    QVERIFY(w);
    QTemporaryDir temp;
    // The hook below holds this by reference, so changing it later changes what the next run puts
    // in the check box.
    bool sameName = false;
    TfrmScriptOption::ExecHook() = [&](TfrmScriptOption *d) {
        d->txtDir->setText(temp.path());
        d->chkOneScript->setChecked(false);
        d->chkDir->setChecked(false);
        d->chkSameName->setChecked(sameName);
        d->chkGrant->setChecked(true);
        // Uses the single shared file, since that one and the user's own script are both watched
        // for growth.
        d->grpGrant->button(2)->setChecked(true);
        d->cmbNameTable->setEditText(QString());
        d->btnOkClick();
    };
    const QString grant = QStringLiteral("GRANT SELECT ON TABLE");
    // The row is selected anew each time because writing a script clears the selection.
    auto run = [&] {
        select(w, {user});
        KvDialogAnswers shown;
        w->actScript->trigger();
        QCOMPARE(shown.last(), QStringLiteral("スクリプトが出力されました。"));
    };
    // The pair holds the number of grant statements in the shared file and the number of times the
    // user's name occurs in the user's own script.
    const auto counts = [&] {
        return qMakePair(fileText(temp.filePath(QStringLiteral("_GRANT.SQL"))).count(grant),
                         fileText(temp.filePath(user + QStringLiteral(".SQL"))).count(user));
    };
    // Without SameName the files are written at their end, so they grow with every run.
    run();
    const auto once = counts();
    // Just one grant is expected, while the name may occur several times in the script. Its count
    // has to be above zero, otherwise the doubling below would hold for 0 = 2 * 0 and prove
    // nothing.
    QVERIFY(once.first == 1 && once.second > 0);
    run();
    // If the first run gave (1, 3), the second must give (2, 6).
    QCOMPARE(counts(), qMakePair(2 * once.first, 2 * once.second));
    // With SameName the run writes them afresh.
    sameName = true;
    run();
    // The third run starts from the doubled files, so getting back to the first count shows that
    // the old content was replaced in both files.
    QCOMPARE(counts(), once);

    // With a folder per kind every shared file the run begins is written afresh, not only the
    // first object's.
    const QString group = role(QStringLiteral("kvr_same"));
    FRoles << group;
    QCOMPARE(FDb->exec(QStringLiteral("CREATE ROLE %1; GRANT UPDATE ON kvt_same TO %1").arg(group)), QString());
    // This part calls the output function directly without the dialogue, so the folder-per-kind
    // option is set by hand.
    ScriptOption.Dir = true;
    const TkvScriptRun byKind{temp.path() + QStringLiteral("/kinds/"), QString(), true};
    // Two kinds of object mean two shared files, USER/_GRANT.SQL and ROLE/_GRANT.SQL, begun by the
    // first and the second object.
    const QList<TkvObjectRef> both{{otUser, QString(), user, QString(), QString(), 0}, {otRole, QString(), group, QString(), QString(), 0}};
    // The first pass creates the files, the second must overwrite them. If the role's shared file
    // were appended to, its grant would be counted twice below.
    for (int i = 0; i < 2; ++i) {
        const TkvScriptResult r = KvOutputScripts(FHost.Form, both, byKind);
        QVERIFY2(r.Failed.isEmpty(), qPrintable(r.Failed.join(QLatin1Char('\n'))));
    }
    QCOMPARE(fileText(byKind.Path + QStringLiteral("USER/_GRANT.SQL")).count(grant), 1);
    QCOMPARE(fileText(byKind.Path + QStringLiteral("ROLE/_GRANT.SQL")).count(QStringLiteral("GRANT UPDATE ON TABLE")), 1);
    // The full listing also shows that no shared file was written outside the two folders.
    QCOMPARE(filesUnder(byKind.Path),
             (QStringList{QStringLiteral("ROLE/_GRANT.SQL"), QStringLiteral("ROLE/") + group + QStringLiteral(".SQL"),
                          QStringLiteral("USER/_GRANT.SQL"), QStringLiteral("USER/") + user + QStringLiteral(".SQL")}));
}

// The third schema is there as a control: it is not selected and must be absent from the dump.
// "Kvs B2" has capitals and a space, so it reaches the dump correctly only if its name is quoted
// on the way.
void TestFUsrList::backupOfTwoSchemas()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE SCHEMA kvs_b1; CREATE TABLE kvs_b1.t1 (a int); CREATE SCHEMA \"Kvs B2\"; CREATE TABLE \"Kvs B2\".t2 (b int);"
                                      "CREATE SCHEMA kvs_b3; CREATE TABLE kvs_b3.t3 (c int)")),
             QString());
    QTemporaryDir temp;
    // These settings are global, so they are set back to their defaults first; the dump and the
    // log then go to the temporary folder, which is removed with the test.
    ExpOption = TExpOption();
    ExpOption.ExpFile = temp.filePath(QStringLiteral("schemas.sql"));
    ExpOption.LogFile = temp.filePath(QStringLiteral("bkup.log"));
    TfrmUserList *w = openList();
    QVERIFY(w);
    select(w, {FDb->server().user});
    QVERIFY(!w->actExport->isEnabled()); // users: no backup
    showPage(w, TfrmUserList::pgSchema);
    select(w, {"kvs_b1", "Kvs B2"});
    QVERIFY(w->actExport->isEnabled());
    {
        KvDialogAnswers quiet;
        w->actExport->trigger();
    }
    QCOMPARE(FHost.Count<TfrmExp>(), 1);
    TfrmExp *exp = FHost.Windows<TfrmExp>().first();
    QCOMPARE(exp->Mode(), 1);
    QStringList chosen;
    for (int i = 0; i < exp->lstSelect->topLevelItemCount(); ++i)
        chosen << exp->lstSelect->topLevelItem(i)->text(0);
    // Sorted because the order in the window is not under test; capitals sort before small
    // letters, so "Kvs B2" comes first.
    chosen.sort();
    QCOMPARE(chosen, (QStringList{"Kvs B2", "kvs_b1"}));
    exp->txtExpFile->setText(ExpOption.ExpFile);
    {
        KvDialogAnswers yes(IDYES);
        exp->btnExecClick();
        QCOMPARE(yes.last(), QStringLiteral("バックアップを完了しました。"));
    }
    // The message alone is not relied on: the exit code of the run and then the file itself are
    // checked as well.
    QCOMPARE(exp->LastRun().ExitCode, 0);
    QFile dump(ExpOption.ExpFile);
    QVERIFY(dump.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(dump.readAll());
    // A plain lower-case name is written without quotes in the dump, the other one with them.
    QVERIFY(text.contains(QStringLiteral("CREATE SCHEMA kvs_b1;")));
    QVERIFY(text.contains(QStringLiteral("CREATE SCHEMA \"Kvs B2\";")));
    QVERIFY(text.contains(QStringLiteral("CREATE TABLE \"Kvs B2\".t2")));
    QVERIFY(!text.contains(QStringLiteral("kvs_b3")));
}

void TestFUsrList::screenshot()
{
    const QString user = role(QStringLiteral("kvu_shot"));
    FRoles << user;
    QCOMPARE(FDb->exec(QStringLiteral("CREATE ROLE %1 LOGIN CREATEDB").arg(user)), QString());
    TfrmUserList *w = openList();
    QVERIFY(w);
    select(w, {user});
    // The size of the picture; grab() paints at once, the layouts the resize posted settle first.
    QWidget *frame = w->parentWidget() ? w->parentWidget() : w;
    // When the list sits inside a surrounding window, that one is resized and pictured, so its
    // frame is in the image too.
    frame->resize(980, 360);
    QCoreApplication::processEvents();
    // What the picture shows: the users' page with its list inside the window.
    QCOMPARE(w->Page(), TfrmUserList::pgUser);
    QCOMPARE(w->lstObject->parentWidget(), w->tabUser);
    QTRY_VERIFY(w->lstObject->isVisible());
    // The list's rectangle is converted to the window's coordinates; a list that reached past the
    // edge would be cut off in the picture and fails here.
    QVERIFY(w->rect().contains(QRect(w->lstObject->mapTo(w, QPoint(0, 0)), w->lstObject->size())));
    const QString dir = qEnvironmentVariable("KV_SHOT_DIR");
    // Pictures are saved only when the variable names a folder; an ordinary run checks the layout
    // and leaves no files behind.
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        QVERIFY(frame->grab().save(dir + QStringLiteral("/userlist.png")));
        FHost.Main->resize(1100, 600);
        // The main window has just been given a new size, so its layout has to settle before it is
        // painted.
        QCoreApplication::processEvents();
        QVERIFY(FHost.Main->grab().save(dir + QStringLiteral("/userlist_main.png")));
    }
    // Paints the window in every run, with or without a folder for pictures.
    QVERIFY(!w->grab().isNull());
}

// The class with Q_OBJECT is defined in this .cpp file, so the generated moc code has to be
// included after it; without that include the test would not link.
KV_TEST_MAIN(TestFUsrList)
#include "test_fusrlist.moc"
