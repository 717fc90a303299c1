// The role and user windows against the test server. Roles belong to the whole server: every role
// of this test carries a suffix of its own run and is dropped at the end.
// - Round trip: each fixture role and user (every attribute, validity, connection limit,
//   memberships with and without admin option, schema privileges with grant options, hostile and
//   upper-case names) is written by script output, dropped and made again from that script: the
//   catalogue rows that name it are as before.
// - A user made through the window logs on with its mixed-case password, which is in none of the
//   preview, the execution log, the source backups and the server's statement log.
// - A compile from the source page keeps the password, members, settings and comment, asks when
//   something would be lost, and is refused with the server's reason for a role holding grants.
// - A password written on the source page in any form of string constant logs on (psql) and is
//   never in the server's statement log; a form that cannot be read is refused before anything
//   is sent. Roles of every attribute set come back from their source page as they were.
// - Revokes of one command succeed or fail together; procedures are revoked as procedures.
// - A grant-option box brings its privilege; the enabling follows the logged-on user's rights;
//   the input checks; delete; the double clicks go through the registry.
#include "fddlexec.h"
#include "fddlpreview.h"
#include "fmain.h"
#include "fobject.h"
#include "frole.h"
#include "kvchklst.h"
#include "kvcommands.h"
#include "kvdialogs_testutil.h"
#include "kvexec_testutil.h"
#include "kvmemo.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_types.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QBuffer>
#include <QClipboard>
#include <QDateEdit>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QTabWidget>
#include <QTimeEdit>

#include <libpq-fe.h>

namespace {

// ql makes an SQL string constant and qi an SQL identifier. A name that is cast to regrole needs
// both, as ql(qi(name)), because the cast reads the text inside the constant as an identifier.
QString ql(const QString &s) { return QuoteLiteral(s); }
// Inner quotes are doubled, so Kv"R becomes "Kv""R". The quotes around the name keep capitals and
// blanks, which PostgreSQL would otherwise fold to lower case or refuse.
QString qi(const QString &s) { return QLatin1Char('"') + QString(s).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'); }

// Whether User logs on to Db with Password; Error says why not.
bool canLogOn(const KvTestDatabase &Db, const QString &User, const QString &Password, QString *Error = nullptr)
{
    // libpq reads a connection value in single quotes with backslash escapes, so a'b is written
    // 'a\'b'. Backslashes are doubled first; the other way round, the backslashes put before the
    // quotes would be doubled as well and the quote would end the value.
    auto value = [](QString v) -> QString {
        v.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
        return QLatin1Char('\'') + v + QLatin1Char('\'');
    };
    const QByteArray info = (Db.conninfo() + QStringLiteral(" user=") + value(User) + QStringLiteral(" password=") + value(Password)).toUtf8();
    PGconn *c = PQconnectdb(info.constData());
    const bool ok = PQstatus(c) == CONNECTION_OK;
    // The message belongs to the connection object, so it is copied before PQfinish frees it.
    // PQfinish is needed after a failed logon as well, since PQconnectdb hands back an object in
    // that case too.
    if (!ok && Error)
        *Error = QString::fromUtf8(PQerrorMessage(c));
    PQfinish(c);
    return ok;
}

// What the catalogue holds of a role, the password aside: its pg_roles row, its memberships and
// the schema privileges that name it (grantee, privilege, grant option).
QString roleState(const KvTestDatabase &Db, const QString &Name)
{
    const QString n = ql(Name);
    // The three parts are joined with " | ", so a test can cut off the attributes with section().
    // A role that does not exist leaves the first part empty and the result begins with " |". Each
    // string_agg sorts its entries, so the same grants give the same text in whatever order they
    // were made. The oid is left out because a role made again gets a new one.
    return Db.scalar(QStringLiteral("SELECT row(rolsuper, rolinherit, rolcreaterole, rolcreatedb, rolcanlogin, rolreplication, "
                                    "rolconnlimit, rolvaliduntil, rolbypassrls, rolconfig)::text FROM pg_roles WHERE rolname = ") + n) +
           QStringLiteral(" | ") +
           Db.scalar(QStringLiteral("SELECT string_agg(r.rolname || ':' || a.admin_option, ',' ORDER BY r.rolname) FROM pg_auth_members a "
                                    "JOIN pg_roles r ON r.oid = a.roleid JOIN pg_roles m ON m.oid = a.member WHERE m.rolname = ") + n) +
           QStringLiteral(" | ") +
           Db.scalar(QStringLiteral("SELECT string_agg(x, ',' ORDER BY x) FROM (SELECT n.nspname || ':' || a.privilege_type || ':' || "
                                    "a.is_grantable AS x FROM pg_namespace n, aclexplode(n.nspacl) a JOIN pg_roles g ON g.oid = a.grantee "
                                    "WHERE g.rolname = ") + n + QStringLiteral(") s"));
}

// Whether User logs on to Db with Password through psql over TCP (the server asks host logons
// for their password); Output says what psql answered.
bool psqlLogsOn(const KvTestDatabase &Db, const QString &User, const QString &Password, QString *Output = nullptr)
{
    const KvServerInfo s = Db.server();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The password goes through the environment and not the arguments, so it needs no quoting and
    // does not stand on psql's command line.
    env.insert(QStringLiteral("PGPASSWORD"), Password);
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("30"));
    p.setProcessEnvironment(env);
    // -X skips any psqlrc, whose settings could alter the output, and -w forbids a password
    // prompt, so a refused password ends psql and does not leave it waiting for input. -At prints
    // the bare value, which can then be compared with User directly.
    p.start(s.pgBin + QStringLiteral("/psql"), {QStringLiteral("-X"), QStringLiteral("-w"), QStringLiteral("-At"), QStringLiteral("-h"), s.host,
                                                QStringLiteral("-p"), s.port, QStringLiteral("-U"), User, QStringLiteral("-d"), Db.name(),
                                                QStringLiteral("-c"), QStringLiteral("SELECT current_user")});
    // The wait of 120 seconds is longer than psql's connection timeout of 30, so an unreachable
    // server is reported by psql itself before this wait runs out.
    const bool finished = p.waitForFinished(120000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    if (Output)
        *Output = out + QString::fromUtf8(p.readAllStandardError());
    // Exit status and exit code say something only about a process that has ended, hence the test
    // of finished first. Comparing the printed current_user makes sure that the session really
    // belongs to User.
    return finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && out == User;
}

// The test server's log and how far it reached when a part of a test began.
struct TServerLog {
    // path has to stay declared before start: members are initialised in the order of declaration,
    // and start is taken from the size of the file that path names.
    QString path;
    qint64 start = 0;
    // The log is looked for beside the data directory the server reports, so the server has to run
    // on the machine of the test. Construct the object just before the step to be watched;
    // whatever was logged earlier stays out of since().
    explicit TServerLog(const KvTestDatabase &Db)
        : path(QFileInfo(Db.scalar(QStringLiteral("SHOW data_directory")) + QStringLiteral("/../server.log")).absoluteFilePath()),
          start(QFileInfo(path).size())
    {
    }
    // Reads from the remembered byte offset to the present end, and can be called again later for
    // a longer text. An unreadable log gives an empty string, in which nothing forbidden would be
    // found, so sourcePasswordForms also looks for statements that must be there.
    QString since() const
    {
        QFile log(path);
        if (!log.open(QIODevice::ReadOnly))
            return QString();
        log.seek(start);
        return QString::fromUtf8(log.readAll());
    }
};

// A role's row of pg_authid but its oid and name.
QString authidRow(const KvTestDatabase &Db, const QString &Name)
{
    // Unlike roleState this reads pg_authid and includes rolpassword, which takes a superuser's
    // session. Since a password hashed anew gets a new salt, an equal row before and after shows
    // that the stored verifier itself was carried over.
    return Db.scalar(QStringLiteral("SELECT row(rolsuper, rolinherit, rolcreaterole, rolcreatedb, rolcanlogin, rolreplication, "
                                    "rolbypassrls, rolconnlimit, rolpassword, rolvaliduntil)::text FROM pg_authid WHERE rolname = ") +
                     QuoteLiteral(Name));
}

} // namespace

// A test typically makes its roles by SQL through FDb, opens a window with open(), edits its
// widgets, calls compile() and then reads the catalogue again. init() and cleanup() run around
// each test and each data row, giving it a new connection window, dialog answers and execution
// closer. The database and the fixture roles of initTestCase live for the whole run, so a test
// that changes a fixture role has to put it back for the later ones.
class TestFRole : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void roundTrip_data();
    void roundTrip();
    void newUserPasswordNeverClear();
    void sourceCompileKeepsWhatDropTakes();
    void sourceCompileAsksWhatIsLost();
    void sourceCompileRefusedForGrantHolder();
    void sourceCompileUnderAnotherName();
    void revokesTogether();
    void listsLoadAndGrantOptionBringsPrivilege();
    void schemaEntriesOfSeveralGrantorsAddUp();
    void twoBoxListStatements_data();
    void twoBoxListStatements();
    void enablingFollowsLogonRights();
    void inputChecks_data();
    void inputChecks();
    void passwordTypedOverThePlaceholder_data();
    void passwordTypedOverThePlaceholder();
    void deleteAndDoubleClicks();
    void layoutAndScreenshots();
    void actionHints_data();
    void actionHints();
    void sourcePasswordForms_data();
    void sourcePasswordForms();
    void sourceRecreateKeepsAttributes_data();
    void sourceRecreateKeepsAttributes();

private:
    // Gives the bare base name until initTestCase has set FSuffix, so no role name may be built
    // before that.
    QString n(const QString &Base) const { return Base + FSuffix; }
    // Opens the window of kind 68 or 3 through the connection window, as the object list does.
    TfrmRoleBase *open(int Kind, const QString &Name, TOpenMode Mode = omDefine, TfrmObject *Via = nullptr);
    // Goes through the action as the user does. A disabled QAction ignores trigger(), in which
    // case nothing is compiled and no message appears.
    void compile(TfrmRoleBase *W) { W->actCompile->trigger(); }
    std::unique_ptr<KvTestDatabase> FDb;
    QString FSuffix;
    QStringList FRoles; // every role the test made, dropped at the end
    KvWindowHost FHost;
    // Stands in for the user at message boxes: texts collects what was shown, while answer, script
    // and tick are set by a test before the step that asks. Tests clear it just before a compile,
    // so that texts holds the messages of that step alone.
    std::unique_ptr<KvDialogAnswers> FAnswers;
    std::unique_ptr<KvExecCloser> FCloser;
    // The statements of each preview in the order shown. The size also tells how often the preview
    // came up, so zero means that the compile stopped before it.
    QStringList FPreviews;
};

void TestFRole::initTestCase()
{
    // The role windows are registered before any test runs, because open() needs their kinds and
    // roundTrip asks KvScriptWriter for their script writer.
    KvSubInitialize();
    KvRegisterRoleWindows();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("frole"));
    KV_REQUIRE_DB(*FDb);
    // The time in milliseconds modulo 100000000 repeats after about 28 hours and takes at most six
    // digits in base 36; the process id parts two runs that start in the same millisecond. The
    // suffix is kept short because PostgreSQL cuts names at 63 bytes, and a cut name would no
    // longer match the one asked for.
    FSuffix = QStringLiteral("_") + QString::number(QDateTime::currentMSecsSinceEpoch() % 100000000, 36) +
              QString::number(QCoreApplication::applicationPid(), 36);
    // The names are listed before any role is made, so cleanupTestCase also drops what a failed
    // test left behind. A test that needs a further role has to add its name here, or the role
    // stays on the server after the run.
    FRoles = {n(QStringLiteral("kvg_staff")), n(QStringLiteral("KvG Ops")), n(QStringLiteral("kvr_all")),
              n(QStringLiteral("Kv\"R; DROP ROLE x--")), n(QStringLiteral("kvu_Joe")), n(QStringLiteral("kvu \"we;ird'")),
              n(QStringLiteral("kvu_new")), n(QStringLiteral("kvu_keep")), n(QStringLiteral("kvr_member")),
              n(QStringLiteral("kvc_creator")), n(QStringLiteral("kvu_grant")), n(QStringLiteral("kvr_rev")),
              n(QStringLiteral("kvr_other")), n(QStringLiteral("kvr_lists")), n(QStringLiteral("kvu_plain")),
              n(QStringLiteral("kvr_del")), n(QStringLiteral("kvu_check")), n(QStringLiteral("kvr_ren")),
              n(QStringLiteral("Kvr Ren2")), n(QStringLiteral("kvr_shot")), n(QStringLiteral("kvr_two")),
              n(QStringLiteral("kvr_grantors")), n(QStringLiteral("kvu_pwform")), n(QStringLiteral("kva_role")),
              n(QStringLiteral("kva_user")), n(QStringLiteral("kvu_place"))};
    const QString staff = qi(n(QStringLiteral("kvg_staff"))), ops = qi(n(QStringLiteral("KvG Ops")));
    const QString all = qi(n(QStringLiteral("kvr_all"))), hostile = qi(n(QStringLiteral("Kv\"R; DROP ROLE x--")));
    const QString joe = qi(n(QStringLiteral("kvu_Joe"))), weird = qi(n(QStringLiteral("kvu \"we;ird'")));
    // The group roles come first because the later parts grant them. Each arg() belongs only to
    // the literal directly before it, so every part numbers its names from %1 again. The passwords
    // and grants matter to later tests: kvu_Joe's date, limit and grant option on "Sch One" are
    // used again by enablingFollowsLogonRights and schemaEntriesOfSeveralGrantorsAddUp.
    const QString sql =
        QStringLiteral("CREATE SCHEMA \"Sch One\"; CREATE SCHEMA plain; CREATE TABLE plain.t (a int); "
                       "CREATE PROCEDURE plain.a_proc(x integer) LANGUAGE sql AS 'SELECT 1'; CREATE TABLE plain.b_tab (a int); ") +
        QStringLiteral("CREATE ROLE %1 NOLOGIN; CREATE ROLE %2 NOLOGIN; ").arg(staff, ops) +
        QStringLiteral("CREATE ROLE %1 SUPERUSER CREATEDB CREATEROLE INHERIT REPLICATION NOLOGIN; GRANT %2 TO %1 WITH ADMIN OPTION; "
                       "GRANT %3 TO %1; GRANT CREATE ON SCHEMA \"Sch One\" TO %1 WITH GRANT OPTION; "
                       "GRANT USAGE ON SCHEMA \"Sch One\" TO %1; GRANT USAGE ON SCHEMA plain TO %1 WITH GRANT OPTION; ")
            .arg(all, staff, ops) +
        QStringLiteral("CREATE ROLE %1 NOINHERIT NOLOGIN; GRANT %2 TO %1; GRANT CREATE ON SCHEMA plain TO %1; ").arg(hostile, ops) +
        QStringLiteral("CREATE USER %1 PASSWORD 'x' CREATEDB VALID UNTIL '2031-02-03 04:05:06' CONNECTION LIMIT 7; "
                       "GRANT %2 TO %1 WITH ADMIN OPTION; GRANT USAGE ON SCHEMA \"Sch One\" TO %1 WITH GRANT OPTION; ")
            .arg(joe, staff) +
        QStringLiteral("CREATE USER %1 NOINHERIT; GRANT %2 TO %1; GRANT %3 TO %1 WITH ADMIN OPTION; ").arg(weird, staff, ops) +
        // The server's statement log records every statement of this database's sessions.
        QStringLiteral("ALTER DATABASE %1 SET log_statement = 'all';").arg(qi(FDb->name()));
    // exec() answers with the error text, so an empty string means that the whole batch went
    // through.
    QCOMPARE(FDb->exec(sql), QString());
}

void TestFRole::cleanupTestCase()
{
    if (FDb && FDb->ok()) {
        // DROP ROLE refuses a role that still holds privileges, so DROP OWNED goes first. It has
        // no IF EXISTS form, hence the DO block with its test of pg_roles. The name comes in as a
        // string constant and quote_ident turns it into an identifier for EXECUTE, which also
        // copes with the hostile names.
        for (const QString &r : std::as_const(FRoles))
            FDb->exec(QStringLiteral("DO $$BEGIN IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = %1) THEN "
                                     "EXECUTE 'DROP OWNED BY ' || quote_ident(%1) || ' CASCADE'; "
                                     "EXECUTE 'DROP ROLE ' || quote_ident(%1); END IF; END$$")
                          .arg(ql(r)));
        // A loop of its own, since QVERIFY2 leaves the function at the first failure: checked
        // within the loop above, one role that would not go would keep the ones after it from
        // being dropped.
        for (const QString &r : std::as_const(FRoles))
            QVERIFY2(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = ") + ql(r)) == QLatin1String("0"),
                     qPrintable(r));
    }
    FDb.reset();
    KvSubFinalize();
}

void TestFRole::init()
{
    FAnswers = std::make_unique<KvDialogAnswers>();
    FHost.Start(*FDb, QStringLiteral("public"));
    QVERIFY(FHost.Form);
    // Options are global and outlive a test, so they are set again here:
    // newUserPasswordNeverClear, for instance, turns ShowDDL on and UseLowerName off, which would
    // change what the next test sees.
    Option.ShowDDL = false;
    // The execution windows stay until the closer has kept their logs.
    Option.CloseDDL = false;
    Option.UseLowerName = true;
    Option.OpenMode = omDefine;
    ScriptOption.Owner = 0;
    FPreviews.clear();
    // Takes the place of the preview dialog: the text is kept and Accepted lets the statements
    // run. The hook captures this test object, so cleanup() removes it. A test that wants the
    // preview declined sets a hook of its own, as twoBoxListStatements does.
    TfrmDDLPreview::ExecHook() = [this](TfrmDDLPreview *P) {
        FPreviews << P->txtLog->text();
        return int(QDialog::Accepted);
    };
    FCloser = std::make_unique<KvExecCloser>();
}

void TestFRole::cleanup()
{
    // Tests often end with edits that were never compiled, above all when a check failed midway.
    // The marks are taken off first, so no window goes into FHost.Stop() with unsaved changes.
    for (QWidget *w : FHost.Main->ChildWindows())
        if (auto *t = qobject_cast<TkvForm *>(w))
            t->SetModified(false);
    FHost.Stop();
    TfrmDDLPreview::ExecHook() = nullptr;
    FCloser.reset();
    FAnswers.reset();
}

TfrmRoleBase *TestFRole::open(int Kind, const QString &Name, TOpenMode Mode, TfrmObject *Via)
{
    // The window works with the rights of the connection it is opened through, so a test of
    // another user's rights passes that user's connection window as Via. The schema argument stays
    // empty because roles belong to no schema. The result is null when no role window comes back,
    // for example when the object is already open.
    TfrmObject *form = Via ? Via : FHost.Form;
    return qobject_cast<TfrmRoleBase *>(form->OpenObject(Kind, QString(), Name, Mode, false, 0, 0, QString()));
}

void TestFRole::roundTrip_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("base");
    // Each row destroys and remakes a fixture role that later rows and tests use. otUserName in
    // the last row is a second kind code for users, and its script has to begin with CREATE USER
    // just as for otUser.
    QTest::newRow("group role, every attribute, memberships, schema grant options") << int(otRole) << "kvr_all";
    QTest::newRow("hostile group role") << int(otRole) << "Kv\"R; DROP ROLE x--";
    QTest::newRow("group role of members") << int(otRole) << "kvg_staff";
    QTest::newRow("upper-case user, validity, connection limit") << int(otUser) << "kvu_Joe";
    QTest::newRow("hostile user, code 3") << int(otUserName) << "kvu \"we;ird'";
}

void TestFRole::roundTrip()
{
    QFETCH(int, kind);
    QFETCH(QString, base);
    const QString name = n(base);
    const QString before = roleState(*FDb, name);
    // An empty first part would mean that the fixture role is missing, and the comparison at the
    // end would then be about nothing.
    QVERIFY(!before.startsWith(QLatin1String(" |")));
    QVERIFY(KvScriptWriter(kind));
    // Script output of the connection window, through the registered writer.
    const QStringList script = FHost.Form->ObjectScript(kind, QString(), name, QString(), QString(), 0, QString());
    const QString text = script.join(QLatin1Char('\n'));
    // Only otRole gives CREATE ROLE; otUser and otUserName both give CREATE USER. The difference
    // matters when the script is run, since CREATE USER implies LOGIN and CREATE ROLE does not.
    QVERIFY2(text.startsWith(kind == otRole ? QStringLiteral("CREATE ROLE ") : QStringLiteral("CREATE USER ")), qPrintable(text));
    // The script leaves the password out, so a user made again from it has none. That is why
    // roleState does not compare passwords and why no later test logs on as kvu_Joe.
    QVERIFY2(!text.contains(QStringLiteral("PASSWORD")), qPrintable(text));
    // Members of a group role come back with their own scripts; the group itself keeps none.
    QString members;
    // The members have to be read before the drop, because DROP ROLE also deletes the memberships
    // other roles have in the dropped group.
    if (base == QLatin1String("kvg_staff"))
        members = FDb->scalar(QStringLiteral("SELECT string_agg(m.rolname, ',') FROM pg_auth_members a JOIN pg_roles r ON r.oid = a.roleid "
                                             "JOIN pg_roles m ON m.oid = a.member WHERE r.rolname = ") + ql(name));
    // DROP OWNED takes away the schema privileges first; DROP ROLE would be refused while they
    // exist.
    QCOMPARE(FDb->exec(QStringLiteral("DROP OWNED BY %1; DROP ROLE %1;").arg(qi(name))), QString());
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = ") + ql(name)), QStringLiteral("0"));
    QCOMPARE(FDb->exec(text), QString());
    QCOMPARE(roleState(*FDb, name), before);
    // Only the kvg_staff row gets here. The three grants repeat those of initTestCase: kvu_Joe and
    // kvr_all with admin option, the hostile user without. The other rows and tests compare
    // against just these memberships.
    if (!members.isEmpty()) {
        // Put the fixture back for the rows after this one.
        QCOMPARE(FDb->exec(QStringLiteral("GRANT %1 TO %2 WITH ADMIN OPTION; GRANT %1 TO %3; GRANT %1 TO %4 WITH ADMIN OPTION;")
                               .arg(qi(name), qi(n(QStringLiteral("kvu_Joe"))), qi(n(QStringLiteral("kvu \"we;ird'"))),
                                    qi(n(QStringLiteral("kvr_all"))))),
                 QString());
    }
}

void TestFRole::newUserPasswordNeverClear()
{
    const QString name = n(QStringLiteral("kvu_new"));
    // Both passwords mix upper and lower case, so folding would show, and the second holds both
    // kinds of quote to try the quoting. The run's suffix makes them unique, so a hit in the log
    // cannot come from another run.
    const QString first = QStringLiteral("Mixed-Case_Pw1") + FSuffix, second = QStringLiteral("Second'PW\"2") + FSuffix;
    QTemporaryDir backups;
    Option.ShowDDL = true;
    Option.SaveBeforeSrc = Option.SaveAfterSrc = true;
    Option.SaveBeforeSrcDialog = Option.SaveAfterSrcDialog = false;
    Option.SaveBeforeSrcDir = backups.path() + QStringLiteral("/before");
    Option.SaveAfterSrcDir = backups.path() + QStringLiteral("/after");
    // Upper-case names not allowed: what is typed into names goes to lower case, passwords never.
    Option.UseLowerName = false;
    const QString logPath =
        QFileInfo(FDb->scalar(QStringLiteral("SHOW data_directory")) + QStringLiteral("/../server.log")).absoluteFilePath();
    QVERIFY2(QFileInfo::exists(logPath), qPrintable(logPath));
    // Taken before the window opens, so the part of the log read at the end covers both compiles,
    // the CREATE USER and the ALTER USER.
    const qint64 logStart = QFileInfo(logPath).size();

    TfrmRoleBase *w = open(otUser, QString());
    QVERIFY(w);
    QVERIFY(w->IsUser());
    QVERIFY(w->IsNew());
    QVERIFY(w->pnlName->isEnabled());
    // Typed in capitals to see the field turn them to lower case. The base name and the base-36
    // suffix contain no capitals, so the role made has just the name listed in FRoles and is
    // dropped with the others.
    QTest::keyClicks(w->txtName, name.toUpper());
    QCOMPARE(w->txtName->text(), name.toLower());
    QTest::keyClicks(w->txtPassword1, first);
    QTest::keyClicks(w->txtPassword2, first);
    QCOMPARE(w->txtPassword1->text(), first);
    // The date and time edits of a new user start disabled, as layoutAndScreenshots checks for the
    // date; the box is ticked before they are filled in.
    w->chkPass->click();
    w->dtpLapseDate->setDate(QDate(2032, 1, 2));
    w->dtpLapseTime->setTime(QTime(3, 4, 5));
    w->txtConRest->setText(QStringLiteral("3"));
    w->chkCreateDB->click();
    compile(w);
    QCOMPARE(FPreviews.size(), 1);
    // The program computes the SCRAM verifier itself and sends that in place of the password,
    // which is what keeps the clear text out of the preview and of the server's statement log.
    QVERIFY2(FPreviews[0].contains(QStringLiteral("PASSWORD 'SCRAM-SHA-256$")), qPrintable(FPreviews[0]));
    // After the compile the window edits the role it made, so the next compile sends ALTER USER
    // and no second CREATE USER.
    QVERIFY(!w->IsNew());
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT row(rolcanlogin, rolcreatedb, rolconnlimit, to_char(rolvaliduntil, 'YYYY/MM/DD HH24:MI:SS'))::text "
                                        "FROM pg_roles WHERE rolname = ") + ql(name.toLower())),
             QStringLiteral("(t,t,3,\"2032/01/02 03:04:05\")"));
    QString error;
    QVERIFY2(canLogOn(*FDb, name.toLower(), first, &error), qPrintable(error));
    // The failing logon counts as much as the good one: it shows that the server does ask for the
    // password and that its case was kept. Were any password accepted, the check above would prove
    // nothing.
    QVERIFY(!canLogOn(*FDb, name.toLower(), first.toLower()));

    // A change of password: the source backups before and after the compile are written.
    w->txtPassword1->clear();
    w->txtPassword2->clear();
    QTest::keyClicks(w->txtPassword1, second);
    QTest::keyClicks(w->txtPassword2, second);
    compile(w);
    QCOMPARE(FPreviews.size(), 2);
    QVERIFY2(canLogOn(*FDb, name.toLower(), second, &error), qPrintable(error));
    QVERIFY(!canLogOn(*FDb, name.toLower(), first));

    // Each entry begins with the name of its place, so the first 300 characters printed on failure
    // tell where the password turned up.
    QStringList places{QStringLiteral("preview: ") + FPreviews.join(QLatin1Char('\n')), QStringLiteral("execution log: ") + FCloser->Log};
    int files = 0;
    for (QDirIterator it(backups.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        ++files;
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The backups are written in the program's text encoding: look for the password in the
        // encodings it may use.
        places << QStringLiteral("backup ") + path + QStringLiteral(": ") + QString::fromUtf8(bytes) +
                      QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    }
    // The password change has to leave at least two files, one saved before and one after the
    // compile. Without this check an empty directory would pass the search below.
    QVERIFY2(files >= 2, "the source backups were not written");
    QFile log(logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    log.seek(logStart);
    const QString serverLog = QString::fromUtf8(log.readAll());
    // The statement log did record the statements.
    QVERIFY2(serverLog.contains(QStringLiteral("CREATE USER")) && serverLog.contains(QStringLiteral("ALTER USER")), qPrintable(serverLog.right(2000)));
    places << QStringLiteral("server log: ") + serverLog;
    QVERIFY(FCloser->Log.contains(QStringLiteral("CREATE USER")));
    // The second password is looked for as typed and also with its quote doubled, the form it
    // would have inside an SQL string constant. A search for the typed form alone would miss it
    // there.
    for (const QString &place : std::as_const(places))
        for (const QString &pw : {first, second, QString(second).replace(QLatin1Char('\''), QStringLiteral("''"))})
            QVERIFY2(!place.contains(pw), qPrintable(place.left(300)));
}

void TestFRole::sourceCompileKeepsWhatDropTakes()
{
    const QString name = n(QStringLiteral("kvu_keep")), member = n(QStringLiteral("kvr_member"));
    // Compiling the source page drops the user and creates it again, and DROP USER takes all of
    // this with it: the password, the membership of kvr_member, both settings and the comment. The
    // setting with two quoted entries and the comment with quotes try the quoting of what is put
    // back.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE USER %1 PASSWORD 'Pw-Keep1'; CREATE ROLE %2; GRANT %1 TO %2 WITH ADMIN OPTION; "
                                      "ALTER ROLE %1 SET work_mem = '3MB'; ALTER ROLE %1 IN DATABASE %3 SET search_path = \"$user\", \"Sch One\"; "
                                      "COMMENT ON ROLE %1 IS 'kept ''here''';")
                           .arg(qi(name), qi(member), qi(FDb->name()))),
             QString());
    // Reads just what the source text does not carry. A setting for all databases shows '-' in
    // place of a database name, which keeps it apart from one made for this database alone. The
    // connection limit is left out, because the test changes it and expects the rest to stay.
    auto state = [&] {
        return FDb->scalar(QStringLiteral("SELECT row(shobj_description(r.oid, 'pg_authid'), (SELECT string_agg(coalesce(d.datname, '-') || ':' || "
                                          "array_to_string(s.setconfig, ';'), ',' ORDER BY 1) FROM pg_db_role_setting s LEFT JOIN pg_database d "
                                          "ON d.oid = s.setdatabase WHERE s.setrole = r.oid), (SELECT string_agg(m.rolname || ':' || a.admin_option, ',' ORDER BY m.rolname) "
                                          "FROM pg_auth_members a JOIN pg_roles m ON m.oid = a.member WHERE a.roleid = r.oid))::text "
                                          "FROM pg_roles r WHERE r.rolname = ") + ql(name));
    };
    const QString before = state();
    // Makes sure that the fixture really holds these things; otherwise two equally empty states
    // would pass as kept.
    QVERIFY2(before.contains(QStringLiteral("kept 'here'")) && before.contains(QStringLiteral("work_mem=3MB")) &&
                 before.contains(member + QStringLiteral(":t")),
             qPrintable(before));
    TfrmRoleBase *w = open(otUser, name, omSource);
    QVERIFY(w);
    QCOMPARE(w->pagObject->currentWidget(), w->tabSource);
    QString text = w->txtSource->text();
    // The later replace() relies on this wording. If it were not in the text, replace() would
    // change nothing and the compile would run with the old limit.
    QVERIFY2(text.contains(QStringLiteral("CONNECTION LIMIT -1")), qPrintable(text));
    // A PASSWORD clause without its value is refused, and the text is read again.
    w->txtSource->setText(text + QStringLiteral("\nPASSWORD"));
    w->SetModified(true);
    FAnswers->clear();
    compile(w);
    QCOMPARE(FAnswers->texts, QStringList{QStringLiteral("パスワード（PASSWORD句）を入力してください。")});
    QCOMPARE(w->txtSource->text(), text);
    // The refusal put the original text back and took off the modified mark, so the next attempt
    // starts from a clean page and sets text and mark once more.
    QVERIFY(!w->Modified());
    text.replace(QStringLiteral("CONNECTION LIMIT -1"), QStringLiteral("CONNECTION LIMIT 4"));
    w->txtSource->setText(text);
    w->SetModified(true);
    FAnswers->clear();
    compile(w);
    QVERIFY2(!FAnswers->shown(QStringLiteral("失われます")), qPrintable(FAnswers->texts.join(QLatin1Char('\n'))));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT rolconnlimit FROM pg_roles WHERE rolname = ") + ql(name)), QStringLiteral("4"));
    QCOMPARE(state(), before);
    QString error;
    // The old password still logs on though the source text never named it, so the stored verifier
    // went over to the new role.
    QVERIFY2(canLogOn(*FDb, name, QStringLiteral("Pw-Keep1"), &error), qPrintable(error));
}

void TestFRole::sourceCompileAsksWhatIsLost()
{
    // A logged-on user with CREATEROLE but not superuser cannot read the stored password: the
    // re-create says that it would be lost and asks.
    const QString name = n(QStringLiteral("kvu_check")), creator = n(QStringLiteral("kvc_creator"));
    // creator gets CREATEROLE, which lets it drop and make roles, but not superuser, which reading
    // rolpassword takes. The connection limit 2 of the other user serves as the visible sign of
    // whether a compile went through.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE USER %1 PASSWORD 'Pw-Check1' CONNECTION LIMIT 2; CREATE USER %2 CREATEROLE PASSWORD 'Creator-1';")
                           .arg(qi(name), qi(creator))),
             QString());
    // A second connection window beside the superuser's FHost.Form; passing it to open() makes the
    // role window act with the creator's rights.
    TfrmObject *other = FHost.Connect(*FDb, QStringLiteral("public"), creator, QStringLiteral("Creator-1"));
    QVERIFY(other);
    TfrmRoleBase *w = open(otUser, name, omSource, other);
    QVERIFY(w);
    QVERIFY(w->LoginCreateRole());
    QVERIFY(!w->LoginSuperUser());
    QString text = w->txtSource->text();
    text.replace(QStringLiteral("CONNECTION LIMIT 2"), QStringLiteral("CONNECTION LIMIT 9"));
    w->txtSource->setText(text);
    w->SetModified(true);
    FAnswers->clear();
    // Answers No to the question. The limit must then still be 2 and the old password must still
    // work, which shows that neither the drop nor the create was run.
    FAnswers->script = {IDNO};
    compile(w);
    QVERIFY2(FAnswers->shown(QStringLiteral("失われます")) && FAnswers->shown(QStringLiteral("パスワード")),
             qPrintable(FAnswers->texts.join(QLatin1Char('\n'))));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT rolconnlimit FROM pg_roles WHERE rolname = ") + ql(name)), QStringLiteral("2"));
    QVERIFY(canLogOn(*FDb, name, QStringLiteral("Pw-Check1")));
    // Typing a password into the text keeps nothing to lose; it is sent encrypted.
    text.replace(QStringLiteral("CONNECTION LIMIT 9"), QStringLiteral("CONNECTION LIMIT 9\nPASSWORD 'New-Pw''x'"));
    w->txtSource->setText(text);
    w->SetModified(true);
    FAnswers->clear();
    // The text now sets a password, so nothing would be lost and no question may come. The doubled
    // quote in New-Pw''x stands for one quote, hence the logon below with New-Pw'x.
    compile(w);
    QVERIFY2(!FAnswers->shown(QStringLiteral("失われます")), qPrintable(FAnswers->texts.join(QLatin1Char('\n'))));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT rolconnlimit FROM pg_roles WHERE rolname = ") + ql(name)), QStringLiteral("9"));
    QVERIFY(canLogOn(*FDb, name, QStringLiteral("New-Pw'x")));
    QVERIFY(!FCloser->Log.contains(QStringLiteral("New-Pw")));
}

void TestFRole::sourceCompileRefusedForGrantHolder()
{
    const QString name = n(QStringLiteral("kvu_grant"));
    // A privilege on a table is not among the things the re-create carries over, and it makes the
    // server refuse the DROP USER.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE USER %1; GRANT SELECT ON plain.t TO %1;").arg(qi(name))), QString());
    TfrmRoleBase *w = open(otUser, name, omSource);
    QVERIFY(w);
    QString text = w->txtSource->text();
    text.replace(QStringLiteral("NOCREATEDB"), QStringLiteral("CREATEDB"));
    w->txtSource->setText(text);
    w->SetModified(true);
    FAnswers->clear();
    compile(w);
    // Both fragments are the server's own English words, so this check needs a test server that
    // runs with English messages.
    QVERIFY2(FAnswers->shown(QStringLiteral("cannot be dropped")) && FAnswers->shown(QStringLiteral("privileges for table")),
             qPrintable(FAnswers->texts.join(QLatin1Char('\n'))));
    // No execution window was closed, so the refusal came before the statements were handed to
    // one. The two queries below confirm that attribute and grant are untouched.
    QCOMPARE(FCloser->Closed, 0);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT rolcreatedb FROM pg_roles WHERE rolname = ") + ql(name)), QStringLiteral("f"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT has_table_privilege(%1, 'plain.t', 'SELECT')").arg(ql(name))), QStringLiteral("t"));
}

void TestFRole::sourceCompileUnderAnotherName()
{
    const QString name = n(QStringLiteral("kvr_ren")), renamed = n(QStringLiteral("Kvr Ren2")), staff = n(QStringLiteral("kvg_staff"));
    // The attribute stands in the source text, while the membership and the comment do not. All
    // three have to arrive at the new name.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE ROLE %1 CREATEDB; GRANT %1 TO %2; COMMENT ON ROLE %1 IS 'moved';").arg(qi(name), qi(staff))),
             QString());
    TfrmRoleBase *w = open(otRole, name, omSource);
    QVERIFY(w);
    QString text = w->txtSource->text();
    // Checked first because replace() would silently do nothing if the text began in another way,
    // and the role would then be made again under its old name.
    QVERIFY(text.startsWith(QStringLiteral("CREATE ROLE ") + qi(name)));
    text.replace(QStringLiteral("CREATE ROLE ") + qi(name), QStringLiteral("CREATE ROLE ") + qi(renamed));
    w->txtSource->setText(text);
    w->SetModified(true);
    FAnswers->clear();
    compile(w);
    QVERIFY2(!FAnswers->shown(QStringLiteral("失われます")), qPrintable(FAnswers->texts.join(QLatin1Char('\n'))));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = ") + ql(name)), QStringLiteral("0"));
    // The joins give a row only if the new role has a member, so a lost membership shows up as an
    // empty result, and a lost comment as a gap in the row.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT row(r.rolcreatedb, shobj_description(r.oid, 'pg_authid'), m.rolname)::text FROM pg_roles r "
                                        "JOIN pg_auth_members a ON a.roleid = r.oid JOIN pg_roles m ON m.oid = a.member WHERE r.rolname = ") +
                             ql(renamed)),
             QStringLiteral("(t,moved,%1)").arg(staff));
    // The window shows the role it made.
    QCOMPARE(w->ObjectName(), renamed);
    QVERIFY2(w->windowTitle().startsWith(QStringLiteral("ROLE - ") + renamed + QStringLiteral(" @ ")), qPrintable(w->windowTitle()));
    QVERIFY(w->txtSource->text().startsWith(QStringLiteral("CREATE ROLE ") + qi(renamed)));
}

void TestFRole::revokesTogether()
{
    const QString name = n(QStringLiteral("kvr_rev")), other = n(QStringLiteral("kvr_other"));
    // SET ROLE makes kvr_rev itself the grantor of the SELECT held by kvr_other. That dependent
    // privilege is what makes a plain REVOKE on the table fail, while the revoke on the procedure
    // could succeed alone. USAGE on the schema is there so that kvr_rev can reach the table.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE ROLE %1; CREATE ROLE %2; GRANT USAGE ON SCHEMA plain TO %1; "
                                      "GRANT EXECUTE ON PROCEDURE plain.a_proc(integer) TO %1; "
                                      "GRANT SELECT ON plain.b_tab TO %1 WITH GRANT OPTION; "
                                      "SET ROLE %1; GRANT SELECT ON plain.b_tab TO %2; RESET ROLE;")
                           .arg(qi(name), qi(other))),
             QString());
    // Counts the entries that name the role as grantee, the procedure first and the table second:
    // "1,1" means that both are held, "0,1" would mean that only the procedure was revoked.
    auto held = [&] {
        return FDb->scalar(QStringLiteral("SELECT (SELECT count(*) FROM pg_proc p, aclexplode(p.proacl) a WHERE p.proname = 'a_proc' "
                                          "AND a.grantee = %1::regrole) || ',' || (SELECT count(*) FROM pg_class c, aclexplode(c.relacl) a "
                                          "WHERE c.relname = 'b_tab' AND a.grantee = %1::regrole)")
                               .arg(ql(qi(name))));
    };
    QCOMPARE(held(), QStringLiteral("1,1"));
    TfrmRoleBase *w = open(otRole, name);
    QVERIFY(w);
    QStringList items;
    for (int i = 0; i < w->lstObj->count(); ++i)
        items << w->lstObj->item(i)->text();
    // The procedure is listed as a procedure, with its argument types.
    QCOMPARE(items.size(), 2);
    QVERIFY2(items[0].startsWith(QStringLiteral("EXECUTE ON PROCEDURE \"plain\".\"a_proc\"(")) && items[0].contains(QStringLiteral("int4")),
             qPrintable(items[0]));
    QCOMPARE(items[1], QStringLiteral("SELECT ON TABLE \"plain\".\"b_tab\""));
    // The grant option paints its line red.
    QCOMPARE(w->lstObj->item(1)->foreground().color(), QColor(Qt::red));
    w->lstObj->selectAll();
    // Without CASCADE the table's revoke fails (the role passed its grant on): nothing is revoked.
    FAnswers->clear();
    FAnswers->answer = IDYES;
    // The procedure's revoke would work by itself, so the unchanged "1,1" below is the proof that
    // it was undone along with the failing one.
    QVERIFY(!w->RevokeSelected());
    QVERIFY2(FAnswers->shown(QStringLiteral("取り消しは一つも行われず")) && FAnswers->shown(QStringLiteral("dependent privileges")),
             qPrintable(FAnswers->texts.join(QLatin1Char('\n'))));
    QVERIFY(!FAnswers->shown(QStringLiteral("権限を取り消しました。")));
    QCOMPARE(held(), QStringLiteral("1,1"));
    QCOMPARE(w->lstObj->count(), 2);
    // With CASCADE both go, in one command.
    w->lstObj->selectAll();
    FAnswers->clear();
    // Ticks the CASCADE box of the question, so the privilege that kvr_rev passed on goes too and
    // the server no longer objects.
    FAnswers->tick = {QStringLiteral("CASCADE オプション")};
    QVERIFY(w->RevokeSelected());
    // Two privileges are revoked but the message comes once, since both went in one command.
    QCOMPARE(FAnswers->texts.count(QStringLiteral("権限を取り消しました。")), 1);
    QCOMPARE(held(), QStringLiteral("0,0"));
    QCOMPARE(w->lstObj->count(), 0);
}

void TestFRole::listsLoadAndGrantOptionBringsPrivilege()
{
    const QString name = n(QStringLiteral("kvr_lists")), staff = n(QStringLiteral("kvg_staff"));
    // The role has USAGE with grant option, CREATE without, and a membership with admin option, so
    // both states of the right-hand box are there to be read and then changed.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE ROLE %1; GRANT USAGE ON SCHEMA plain TO %1 WITH GRANT OPTION; GRANT CREATE ON SCHEMA plain TO %1; "
                                      "GRANT %2 TO %1 WITH ADMIN OPTION;")
                           .arg(qi(name), qi(staff))),
             QString());
    TfrmRoleBase *w = open(otRole, name);
    QVERIFY(w);
    // Looks for the exact item text and gives -1 when it is absent. The USAGE lines end in a
    // blank, which has to be part of the text searched for.
    auto index = [&](TkvCheckListBox *List, const QString &Text) {
        for (int i = 0; i < List->count(); ++i)
            if (List->item(i)->text() == Text)
                return i;
        return -1;
    };
    // The role itself is not offered as its own group.
    QCOMPARE(index(w->chkRole, name), -1);
    const int s = index(w->chkRole, staff);
    QVERIFY(s >= 0);
    // The left box stands for the membership or privilege itself, the right one for its admin or
    // grant option.
    QVERIFY(w->chkRole->GetCheckedL(s) && w->chkRole->GetCheckedR(s));
    QCOMPARE(w->chkRole->item(s)->foreground().color(), QColor(Qt::red));
    const int create = index(w->chkSchema, QStringLiteral("plain [CREATE]")), usage = index(w->chkSchema, QStringLiteral("plain [USAGE] "));
    // Each schema takes two lines, CREATE and directly below it USAGE. The tests rely on this when
    // they reach the USAGE line as the CREATE index plus one.
    QCOMPARE(usage, create + 1);
    QVERIFY(w->chkSchema->GetCheckedL(create) && !w->chkSchema->GetCheckedR(create));
    QVERIFY(w->chkSchema->GetCheckedL(usage) && w->chkSchema->GetCheckedR(usage));
    const int one = index(w->chkSchema, QStringLiteral("Sch One [CREATE]"));
    QVERIFY(one >= 0 && !w->chkSchema->GetCheckedL(one));
    QCOMPARE(w->SchemaOfItem(one + 1), QStringLiteral("Sch One"));
    // The grant-option box of a privilege not held brings the privilege with it.
    w->chkSchema->ToggleR(one);
    QVERIFY(w->chkSchema->GetCheckedL(one));
    // Admin option and grant option cleared.
    w->chkRole->ToggleR(s);
    // Clearing a right-hand box leaves the left one ticked: the membership and the USAGE privilege
    // have to survive without their option, as the state read below shows with ":false".
    w->chkSchema->ToggleR(usage);
    QVERIFY(w->Modified());
    compile(w);
    QVERIFY(!w->Modified());
    // section() drops the first part, the attributes, and leaves memberships and schema
    // privileges. "Sch One:CREATE:true" comes from the single click on the grant-option box;
    // plain:CREATE was not touched and stays as it was.
    QCOMPARE(roleState(*FDb, name).section(QStringLiteral(" | "), 1),
             staff + QStringLiteral(":false | Sch One:CREATE:true,plain:CREATE:false,plain:USAGE:false"));
    // Reloaded from the catalogue.
    QVERIFY(w->chkSchema->GetCheckedL(one) && w->chkSchema->GetCheckedR(one));
    QVERIFY(!w->chkRole->GetCheckedR(s));
}

void TestFRole::schemaEntriesOfSeveralGrantorsAddUp()
{
    const QString name = n(QStringLiteral("kvr_grantors")), joe = n(QStringLiteral("kvu_Joe"));
    // The superuser grants CREATE, and kvu_Joe, who holds USAGE on "Sch One" with grant option,
    // grants USAGE. The schema's access list then has two entries for one grantee. The DO block at
    // the start frees a role left from an earlier attempt of its privileges, without which DROP
    // ROLE would fail.
    QCOMPARE(FDb->exec(QStringLiteral("DO $$BEGIN IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = %3) THEN "
                                      "EXECUTE 'DROP OWNED BY ' || quote_ident(%3); END IF; END$$; DROP ROLE IF EXISTS %1; CREATE ROLE %1; "
                                      "GRANT CREATE ON SCHEMA \"Sch One\" TO %1; SET ROLE %2; GRANT USAGE ON SCHEMA \"Sch One\" TO %1; RESET ROLE;")
                           .arg(qi(name), qi(joe), ql(name))),
             QString());
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_namespace n, aclexplode(n.nspacl) a WHERE n.nspname = 'Sch One' "
                                        "AND a.grantee = %1::regrole").arg(ql(qi(name)))),
             QStringLiteral("2"));
    TfrmRoleBase *w = open(otRole, name);
    QVERIFY(w);
    int create = -1;
    for (int i = 0; i < w->chkSchema->count(); ++i)
        if (w->chkSchema->item(i)->text() == QLatin1String("Sch One [CREATE]"))
            create = i;
    QVERIFY(create >= 0);
    // Reading only one of the two entries would leave one box empty. The grant options stay off,
    // since neither grant was made with one.
    QVERIFY(w->chkSchema->GetCheckedL(create) && w->chkSchema->GetCheckedL(create + 1));
    QVERIFY(!w->chkSchema->GetCheckedR(create) && !w->chkSchema->GetCheckedR(create + 1));
    // DROP OWNED takes back only what the owner granted: the other grantor's grant goes first.
    QCOMPARE(FDb->exec(QStringLiteral("SET ROLE %2; REVOKE USAGE ON SCHEMA \"Sch One\" FROM %1; RESET ROLE; DROP OWNED BY %1; DROP ROLE %1;")
                           .arg(qi(name), qi(joe))),
             QString());
}

void TestFRole::twoBoxListStatements_data()
{
    // Grants of the role before the window opens; the boxes the user clicks ("L" or "R", list
    // "role" or "schema", item text); the statements of the preview. %r, %staff and %ops stand for
    // the quoted names.
    QTest::addColumn<QString>("grants");
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("expected"); // empty: nothing changed
    // The option is not taken off on its own: the window revokes the membership whole and grants
    // it again without the option, hence two statements for one click.
    QTest::newRow("admin option cleared") << "GRANT %staff TO %r WITH ADMIN OPTION" << QStringList{"R role staff"}
                                          << "REVOKE %staff FROM %r\n;\nGRANT %staff TO %r\n;";
    QTest::newRow("membership with admin option cleared") << "GRANT %staff TO %r WITH ADMIN OPTION" << QStringList{"L role staff"}
                                                           << "REVOKE %staff FROM %r\n;";
    QTest::newRow("admin option box on a new membership") << "" << QStringList{"R role ops"} << "GRANT %ops TO %r WITH ADMIN OPTION\n;";
    QTest::newRow("grant option box on a privilege not held") << "" << QStringList{"R schema plain [USAGE] "}
                                                              << "GRANT USAGE ON SCHEMA \"plain\" TO %r WITH GRANT OPTION\n;";
    QTest::newRow("grant option cleared") << "GRANT CREATE ON SCHEMA plain TO %r WITH GRANT OPTION" << QStringList{"R schema plain [CREATE]"}
                                          << "REVOKE CREATE ON SCHEMA \"plain\" FROM %r\n;\nGRANT CREATE ON SCHEMA \"plain\" TO %r\n;";
    QTest::newRow("privilege with grant option cleared") << "GRANT USAGE ON SCHEMA \"Sch One\" TO %r WITH GRANT OPTION"
                                                         << QStringList{"L schema Sch One [USAGE] "}
                                                         << "REVOKE USAGE ON SCHEMA \"Sch One\" FROM %r\n;";
    // Two clicks bring the box back to its loaded state. The window compares with what it loaded
    // and does not record clicks, so nothing is to be sent.
    QTest::newRow("ticked and cleared again") << "" << QStringList{"L schema public [CREATE]", "L schema public [CREATE]"} << "";
    // The clicks name staff first, but the statements follow the list, where "KvG Ops" stands
    // before kvg_staff; the schema list comes after the role list.
    QTest::newRow("several, in list order") << "GRANT %ops TO %r" << QStringList{"L role staff", "L role ops", "L schema plain [CREATE]"}
                                            << "REVOKE %ops FROM %r\n;\nGRANT %staff TO %r\n;\nGRANT CREATE ON SCHEMA \"plain\" TO %r\n;";
}

void TestFRole::twoBoxListStatements()
{
    QFETCH(QString, grants);
    QFETCH(QStringList, clicks);
    QFETCH(QString, expected);
    const QString name = n(QStringLiteral("kvr_two")), staff = n(QStringLiteral("kvg_staff")), ops = n(QStringLiteral("KvG Ops"));
    auto names = [&](QString t) {
        return t.replace(QStringLiteral("%staff"), qi(staff)).replace(QStringLiteral("%ops"), qi(ops)).replace(QStringLiteral("%r"), qi(name));
    };
    // All rows use the same role, so each one starts by stripping and dropping the role of the row
    // before. Grants left over would appear as ticked boxes and change the expected statements.
    QCOMPARE(FDb->exec(QStringLiteral("DO $$BEGIN IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = %2) THEN "
                                      "EXECUTE 'DROP OWNED BY ' || quote_ident(%2); END IF; END$$; DROP ROLE IF EXISTS %1; CREATE ROLE %1;")
                           .arg(qi(name), ql(name))),
             QString());
    if (!grants.isEmpty())
        QCOMPARE(FDb->exec(names(grants)), QString());
    TfrmRoleBase *w = open(otRole, name);
    QVERIFY(w);
    for (const QString &click : std::as_const(clicks)) {
        // The first word is the box, the second the list, and all that follows is the item text.
        // Taking the rest whole keeps inner and trailing blanks, so "L schema Sch One [USAGE] "
        // gives "Sch One [USAGE] ".
        const QString box = click.section(QLatin1Char(' '), 0, 0), list = click.section(QLatin1Char(' '), 1, 1);
        QString text = click.section(QLatin1Char(' '), 2);
        TkvCheckListBox *l = list == QLatin1String("role") ? w->chkRole : w->chkSchema;
        if (list == QLatin1String("role"))
            text = text == QLatin1String("staff") ? staff : ops;
        int at = -1;
        for (int i = 0; i < l->count(); ++i)
            if (l->item(i)->text() == text)
                at = i;
        QVERIFY2(at >= 0, qPrintable(text));
        if (box == QLatin1String("L"))
            l->ToggleL(at);
        else
            l->ToggleR(at);
    }
    // The preview shows the statements; declining it runs nothing.
    Option.ShowDDL = true;
    // Replaces the accepting hook of init(), which comes back for the next row. As the preview is
    // declined, the state compared at the end has to equal the one read before the compile.
    TfrmDDLPreview::ExecHook() = [this](TfrmDDLPreview *P) {
        FPreviews << P->txtLog->text();
        return int(QDialog::Rejected);
    };
    const QString before = roleState(*FDb, name);
    FAnswers->clear();
    compile(w);
    // With no difference to send, the preview does not open at all and the window says that no
    // change was found.
    if (expected.isEmpty()) {
        QCOMPARE(FPreviews.size(), 0);
        QCOMPARE(FAnswers->texts, QStringList{QStringLiteral("変更箇所が見つかりませんでした。")});
    } else {
        QCOMPARE(FPreviews.size(), 1);
        // The preview may use CR LF line ends and blank space at its edges; both are evened out so
        // that only the statements are compared.
        QCOMPARE(FPreviews[0].trimmed().replace(QStringLiteral("\r\n"), QStringLiteral("\n")), names(expected));
    }
    QCOMPARE(roleState(*FDb, name), before);
}

void TestFRole::enablingFollowsLogonRights()
{
    const QString plain = n(QStringLiteral("kvu_plain"));
    QCOMPARE(FDb->exec(QStringLiteral("CREATE USER %1 PASSWORD 'Plain-1';").arg(qi(plain))), QString());
    TfrmObject *other = FHost.Connect(*FDb, QStringLiteral("public"), plain, QStringLiteral("Plain-1"));
    QVERIFY(other);
    // An ordinary user's own window: attributes, validity and connection limit are locked, and
    // only the two password edits are open.
    TfrmRoleBase *own = open(otUser, plain, omDefine, other);
    QVERIFY(own);
    for (QWidget *c : std::initializer_list<QWidget *>{own->chkSuperUser, own->chkCreateDB, own->chkCreateRole, own->chkSucParRole,
                                                       own->chkReplication, own->chkPass, own->txtConRest, own->dtpLapseDate})
        QVERIFY2(!c->isEnabled(), qPrintable(c->objectName()));
    QVERIFY(own->txtPassword1->isEnabled() && own->txtPassword2->isEnabled());
    // In another user's window the password is locked too, yet the values are still loaded and
    // shown. They are those given to kvu_Joe in initTestCase, so they also depend on roundTrip
    // having restored that user faithfully.
    TfrmRoleBase *another = open(otUser, n(QStringLiteral("kvu_Joe")), omDefine, other);
    QVERIFY(another);
    QVERIFY(!another->txtPassword1->isEnabled());
    // Booleans read as booleans: the fixture's attributes are ticked.
    QVERIFY(another->chkCreateDB->isChecked());
    QVERIFY(another->chkSucParRole->isChecked());
    QVERIFY(another->chkPass->isChecked());
    QCOMPARE(another->dtpLapseDate->date(), QDate(2031, 2, 3));
    QCOMPARE(another->dtpLapseTime->time(), QTime(4, 5, 6));
    QCOMPARE(another->txtConRest->text(), QStringLiteral("7"));
    // The superuser's session may change everything.
    TfrmRoleBase *all = open(otRole, n(QStringLiteral("kvr_all")));
    QVERIFY(all);
    QVERIFY(all->chkSuperUser->isEnabled() && all->chkSuperUser->isChecked() && all->chkReplication->isChecked());
    QVERIFY(!all->chkCatupdate->isVisible() && !all->grpPpasPrivilege->isVisible());
    // A box ticked and cleared again changes nothing: said, and read again.
    all->chkCreateDB->click();
    all->chkCreateDB->click();
    QVERIFY(all->Modified());
    FAnswers->clear();
    compile(all);
    QCOMPARE(FAnswers->texts, QStringList{QStringLiteral("変更箇所が見つかりませんでした。")});
    QVERIFY(!all->Modified());
}

void TestFRole::inputChecks_data()
{
    QTest::addColumn<QString>("password1");
    QTest::addColumn<QString>("password2");
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QString>("message"); // empty: compiled
    QTest::newRow("no password") << "" << "" << "-1" << "パスワードを入力して下さい。";
    QTest::newRow("no confirmation") << "Ab1" << "" << "-1" << "パスワードを入力して下さい。";
    // The two entries differ only in the case of one letter, so a comparison that ignored case
    // would let them pass.
    QTest::newRow("passwords differ in case") << "Ab1" << "ab1" << "-1" << "パスワードが一致しません。";
    QTest::newRow("fraction as limit") << "Ab1" << "Ab1" << "1.5" << "接続制限数は整数を入力して下さい。";
    // A lone minus is taken as -1, PostgreSQL's value for no limit, and the field shows "-1" after
    // the compile.
    QTest::newRow("minus alone is -1") << "Ab1" << "Ab1" << "-" << "";
}

void TestFRole::inputChecks()
{
    QFETCH(QString, password1);
    QFETCH(QString, password2);
    QFETCH(QString, limit);
    QFETCH(QString, message);
    const QString name = n(QStringLiteral("kvu_check"));
    // Removes the user left by the row before, or by sourceCompileAsksWhatIsLost, which uses the
    // same name. It holds no privileges, so a plain DROP ROLE is enough.
    FDb->exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(qi(name)));
    TfrmRoleBase *w = open(otUser, QString());
    QVERIFY(w);
    w->txtName->setText(name);
    w->txtPassword1->setText(password1);
    w->txtPassword2->setText(password2);
    w->txtConRest->setText(limit);
    w->SetModified(true);
    FAnswers->clear();
    compile(w);
    if (message.isEmpty()) {
        QVERIFY2(!w->IsNew(), qPrintable(FAnswers->texts.join(QLatin1Char('\n'))));
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT rolconnlimit FROM pg_roles WHERE rolname = ") + ql(name)), QStringLiteral("-1"));
        QCOMPARE(w->txtConRest->text(), QStringLiteral("-1"));
    } else {
        // Exactly one message may come, the window has to stay in its new state, and no role may
        // exist; a failed check must stop the compile before anything is sent.
        QCOMPARE(FAnswers->texts, QStringList{message});
        QVERIFY(w->IsNew());
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = ") + ql(name)), QStringLiteral("0"));
    }
}

// An existing user's password edits show a placeholder of ten blanks. A new password typed into
// them is the password, however the caret came to stand in the placeholder (a click, End): the
// user logs on with what was typed, not with the blanks before it.
void TestFRole::passwordTypedOverThePlaceholder_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("password");
    QTest::newRow("clicked at the end") << "click" << "New Pw1";
    QTest::newRow("End key") << "end" << "Second pw";
    QTest::newRow("clicked at the start") << "start" << "third";
    QTest::newRow("pasted at the end") << "paste" << "Pasted-4";
}

void TestFRole::passwordTypedOverThePlaceholder()
{
    QFETCH(QString, road);
    QFETCH(QString, password);
    const QString name = n(QStringLiteral("kvu_place"));
    FDb->exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(qi(name)));
    QCOMPARE(FDb->exec(QStringLiteral("CREATE USER %1 PASSWORD 'old'").arg(qi(name))), QString());
    TfrmRoleBase *w = open(otUser, name);
    QVERIFY(w);
    QVERIFY(!w->IsNew());
    // Mouse clicks and key events give and need the real keyboard focus, which a widget gets only
    // in an active window.
    FHost.Main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FHost.Main.get()));
    for (TkvStrEdit *e : {w->txtPassword1, w->txtPassword2}) {
        QCOMPARE(e->text(), QString(10, QLatin1Char(' ')));
        if (road == QLatin1String("click") || road == QLatin1String("paste")) {
            // Four pixels from the right edge lies beyond the ten blanks, so the caret lands
            // behind the last of them. The "start" row clicks two pixels from the left edge and
            // puts it before the first.
            QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(e->width() - 4, e->height() / 2));
        } else if (road == QLatin1String("start")) {
            QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(2, e->height() / 2));
        } else {
            e->setFocus();
            QTest::keyClick(e, Qt::Key_End);
        }
        QTRY_VERIFY(e->hasFocus());
        // With a selection, typing would replace the blanks by itself and the test would prove
        // nothing. The edit has to drop the placeholder although the caret merely stands in it.
        QVERIFY(!e->hasSelectedText());
        if (road == QLatin1String("paste")) {
            // Pasting puts the whole text in at once and not key by key, so it is tried as a way
            // of its own.
            QApplication::clipboard()->setText(password);
            QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(e, password);
        }
        QCOMPARE(e->text(), password);
    }
    QVERIFY(w->Modified());
    FAnswers->clear();
    compile(w);
    QVERIFY2(!FAnswers->shown(QStringLiteral("パスワード")), qPrintable(FAnswers->texts.join(QLatin1Char('\n'))));
    QString error;
    QVERIFY2(canLogOn(*FDb, name, password, &error), qPrintable(error));
    // Ten blanks before the password is just what would be stored if the placeholder had stayed in
    // the edit, so this logon has to fail.
    QVERIFY(!canLogOn(*FDb, name, QString(10, QLatin1Char(' ')) + password));
    QVERIFY(!canLogOn(*FDb, name, QStringLiteral("old")));
}

void TestFRole::deleteAndDoubleClicks()
{
    const QString name = n(QStringLiteral("kvr_del")), staff = n(QStringLiteral("kvg_staff"));
    QCOMPARE(FDb->exec(QStringLiteral("CREATE ROLE %1; GRANT %2 TO %1;").arg(qi(name), qi(staff))), QString());
    TfrmRoleBase *w = open(otRole, name);
    QVERIFY(w);
    QVERIFY(w->windowTitle().startsWith(QStringLiteral("ROLE - ") + name + QStringLiteral(" @ ")));
    QVERIFY(!w->pnlName->isEnabled());
    // The same role opened again comes to the front: no second window.
    QCOMPARE(open(otRole, name), nullptr);
    QCOMPARE(FHost.Count<TfrmRole>(), 1);
    // The membership list opens the group role's window; the schema list the schema window,
    // whatever window registered itself for schemas.
    int s = -1;
    for (int i = 0; i < w->chkRole->count(); ++i)
        if (w->chkRole->item(i)->text() == staff)
            s = i;
    QVERIFY(s >= 0);
    // Called with the row of kvg_staff. The count rises from 1 to 2 because the group role opens
    // in its own window beside the first.
    w->OpenRoleOfItem(s);
    QCOMPARE(FHost.Count<TfrmRole>(), 2);
    QCOMPARE(FHost.Windows<TfrmRole>().last()->ObjectName(), staff);
    TkvObjectRequest asked;
    KvRegisterObjectKind(otSchema, [&](TfrmObject *, const TkvObjectRequest &R) -> QWidget * {
        asked = R;
        return nullptr;
    }, {});
    // Row 3 exists because each schema takes two lines and the database has at least "Sch One",
    // plain and public. The check for a name that is not empty keeps two empty strings from
    // passing as equal.
    w->OpenSchemaOfItem(3);
    KvUnregisterObjectKind(otSchema);
    QCOMPARE(asked.ObjectName, w->SchemaOfItem(3));
    QVERIFY(!asked.ObjectName.isEmpty());
    // Delete: the question, the drop, the message, the window closes.
    FAnswers->clear();
    FAnswers->answer = IDYES;
    // The window may be deleted or only hidden, and perhaps not until later events are handled.
    // The QPointer turns null on deletion, so the wait further down can test both without touching
    // a dead object.
    QPointer<TfrmRoleBase> alive(w);
    w->actDelete->trigger();
    QVERIFY(FAnswers->shown(QStringLiteral("オブジェクトを削除しますか？")));
    QVERIFY(FAnswers->shown(QStringLiteral("オブジェクトが削除されました。")));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = ") + ql(name)), QStringLiteral("0"));
    QTRY_VERIFY(!alive || !alive->isVisible());
    // Script output of a role that is gone writes nothing and shows nothing.
    FAnswers->clear();
    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QString error;
    // The role was dropped just above. The call has to return false, leave the buffer empty and
    // open no message box; a reason can go only through the error argument.
    QVERIFY(!FHost.Form->OutputScript(otRole, QString(), name, &buffer, QString(), QString(), 0, QString(), &error));
    QCOMPARE(buffer.size(), 0);
    QVERIFY(FAnswers->texts.isEmpty());
}

void TestFRole::layoutAndScreenshots()
{
    FHost.Main->resize(1280, 800);
    TfrmRoleBase *user = open(otUser, n(QStringLiteral("kvu_Joe")));
    QVERIFY(user);
    TfrmRoleBase *role = open(otRole, n(QStringLiteral("kvr_all")));
    QVERIFY(role);
    for (TfrmRoleBase *w : {user, role}) {
        QWidget *frame = FHost.Main->SubWindowOf(w);
        QVERIFY(frame);
        // The user window gets 40 pixels more, as it has a left panel that the role window lacks
        // (pnlLeft is null there, checked further down).
        frame->resize(w->IsUser() ? 820 : 780, 560);
        // The new size reaches the panels through posted events, so the widths are read only after
        // these have been handled.
        QApplication::processEvents();
        // The three lists share the page's width.
        const int a = w->pnlRoleBack->width(), b = w->pnlSchemaBack->width(), c = w->pnlObjBack->width();
        // Two pixels of difference are allowed, since a width need not divide evenly: 800 pixels
        // in three parts give 267, 267 and 266.
        QVERIFY2(qAbs(a - b) <= 2 && qAbs(b - c) <= 2, qPrintable(QStringLiteral("%1 %2 %3").arg(a).arg(b).arg(c)));
        // Pictures are written only when KV_SHOT_DIR is set; without it the same sizes and widgets
        // are checked and no file is made.
        const QString dir = qEnvironmentVariable("KV_SHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            QVERIFY(frame->grab().save(dir + (w->IsUser() ? QStringLiteral("/user.png") : QStringLiteral("/role.png"))));
        }
    }
    // A role holding object privileges, the grant option in red, and a new user.
    const QString shot = n(QStringLiteral("kvr_shot"));
    QCOMPARE(FDb->exec(QStringLiteral("CREATE ROLE %1; GRANT SELECT, UPDATE ON plain.t TO %1 WITH GRANT OPTION; "
                                      "GRANT INSERT ON plain.b_tab TO %1; GRANT EXECUTE ON PROCEDURE plain.a_proc(integer) TO %1;")
                           .arg(qi(shot))),
             QString());
    TfrmRoleBase *objects = open(otRole, shot);
    QVERIFY(objects);
    // Each privilege has a line of its own: SELECT and UPDATE on plain.t, INSERT on plain.b_tab
    // and EXECUTE on the procedure make four.
    QCOMPARE(objects->lstObj->count(), 4);
    TfrmRoleBase *fresh = open(otRole, QString());
    QVERIFY(fresh);
    TfrmRoleBase *freshUser = open(otUser, QString());
    QVERIFY(freshUser);
    for (TfrmRoleBase *w : {objects, freshUser}) {
        QWidget *frame = FHost.Main->SubWindowOf(w);
        frame->resize(820, 560);
        QApplication::processEvents();
        const QString dir = qEnvironmentVariable("KV_SHOT_DIR");
        if (!dir.isEmpty())
            QVERIFY(frame->grab().save(dir + (w == objects ? QStringLiteral("/role-objects.png") : QStringLiteral("/user-new.png"))));
    }
    QVERIFY(freshUser->txtPassword1->text().isEmpty());
    QCOMPARE(freshUser->txtConRest->text(), QStringLiteral("-1"));
    QVERIFY(!freshUser->dtpLapseDate->isEnabled());
    QCOMPARE(user->pnlSchemaBack->objectName(), QStringLiteral("pnlSysBack"));
    QVERIFY(user->pnlLeft && !role->pnlLeft);
    QVERIFY(user->windowTitle().startsWith(QStringLiteral("USER - ") + n(QStringLiteral("kvu_Joe")) + QStringLiteral(" @ ")));
    // A new role window is always possible, and its caption says so.
    QCOMPARE(fresh->windowTitle(), QStringLiteral("ROLE - 新規"));
    // A role that does not exist yet has no source to show, so the tab is hidden along with its
    // page.
    QVERIFY(!fresh->pagObject->isTabVisible(fresh->pagObject->indexOf(fresh->tabSource)));
    QCOMPARE(fresh->lstObj->count(), 0);
}


void TestFRole::actionHints_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("hint");
    const struct {
        const char *action, *hint;
    } hints[] = {
        {"actCompile", "現在の設定値を元にオブジェクトを作成・修正します。"},
        {"actRefresh", "表示中の情報を変更前の状態に戻します。"},
        {"actDelete", "オブジェクトを削除します。"},
        {"actExit", "画面を閉じます。"},
    };
    // Two kinds with four actions each make eight rows. addRow builds its tag printf-style from
    // narrow strings, whereas the hints are UTF-8 bytes and go through fromUtf8.
    for (int kind : {int(otRole), int(otUser)})
        for (const auto &h : hints)
            QTest::addRow("%s %s", kind == otRole ? "role" : "user", h.action) << kind << QString::fromUtf8(h.action)
                                                                               << QString::fromUtf8(h.hint);
}

void TestFRole::actionHints()
{
    QFETCH(int, kind);
    QFETCH(QString, action);
    QFETCH(QString, hint);
    TfrmRoleBase *w = open(kind, QString());
    QVERIFY(w);
    // The action is found by its object name, which therefore has to match the first column. A
    // window without a role name is enough here, so no role has to be made.
    QAction *a = w->findChild<QAction *>(action);
    QVERIFY(a);
    // The short and the long hint are the same text.
    QCOMPARE(a->toolTip(), hint);
    QCOMPARE(a->statusTip(), hint);
}

void TestFRole::sourcePasswordForms_data()
{
    // The line added to a user's source page ("%1" stands for a mark of the row, which the
    // server's log must never show), the password it sets ("" for none) and, for a text the
    // program refuses, a part of its message.
    QTest::addColumn<QString>("clause");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("E") << "PASSWORD E'Clear-Pw-9%1'" << "Clear-Pw-9%1" << "";
    // After the C++ escapes the text is E'Pw\x41\\\'...': \x41 is A, the doubled backslash is one
    // backslash and \' is a quote, which gives PwA\' before the mark.
    QTest::newRow("E with escapes") << "PASSWORD E'Pw\\x41\\\\\\'%1'" << "PwA\\'%1" << "";
    QTest::newRow("E continued on the next line") << "PASSWORD E'Pw\\u00e9-'\n  -- the rest\n  '%1'" << "Pwé-%1" << "";
    QTest::newRow("U&") << "PASSWORD U&'Pw\\0042-%1'" << "PwB-%1" << "";
    // With UESCAPE '!' the exclamation mark takes the place of the backslash: !0043 is the letter
    // C and !! a single exclamation mark, so the password begins PwC!-.
    QTest::newRow("U& with UESCAPE") << "PASSWORD U&'Pw!0043!!-%1' UESCAPE '!'" << "PwC!-%1" << "";
    QTest::newRow("dollar") << "PASSWORD $$Pw$D'-%1$$" << "Pw$D'-%1" << "";
    // The tag $pw$ lets $$ stand inside the constant as plain characters; only the same tag ends
    // it.
    QTest::newRow("dollar with a tag") << "PASSWORD $pw$Pw$$E-%1$pw$" << "Pw$$E-%1" << "";
    // SQL joins two string constants only when a line break lies between them. A reader that
    // stopped at the first would set a password without the mark.
    QTest::newRow("adjacent constants") << "PASSWORD 'Pw-F-'\n'%1'" << "Pw-F-%1" << "";
    QTest::newRow("plain, doubled quote") << "PASSWORD 'Pw''G-%1'" << "Pw'G-%1" << "";
    QTest::newRow("NULL keeps its meaning") << "PASSWORD NULL" << "" << "";
    QTest::newRow("refused: bytes that are no UTF-8") << "PASSWORD E'Pw\\xffH-%1'" << "" << "UTF-8";
    QTest::newRow("refused: no constant") << "PASSWORD Pw-I-%1" << "" << "文字列定数か NULL";
    QTest::newRow("refused: unterminated") << "PASSWORD 'Pw-J-%1" << "" << "閉じていません";
    QTest::newRow("refused: two escape characters") << "PASSWORD U&'Pw-K-%1' UESCAPE 'ab'" << "" << "UESCAPE";
}

void TestFRole::sourcePasswordForms()
{
    QFETCH(QString, clause);
    QFETCH(QString, password);
    QFETCH(QString, refusal);
    const QString name = n(QStringLiteral("kvu_pwform")), old = QStringLiteral("Old-Pw-1");
    // A mark of its own per row, in no role name.
    const QString mark = QStringLiteral("Mk") + QString::number(qHash(QString::fromUtf8(QTest::currentDataTag())), 36) + FSuffix;
    // Rows without a %1, such as the one with NULL, come through arg() unchanged.
    clause = clause.arg(mark);
    password = password.arg(mark);
    QCOMPARE(FDb->exec(QStringLiteral("DROP ROLE IF EXISTS %1; CREATE USER %1 PASSWORD %2;").arg(qi(name), ql(old))), QString());
    // Kept to tell the two outcomes apart: after a good compile the stored value has to differ
    // from it, after a refusal it has to be the same.
    const QString verifier = FDb->scalar(QStringLiteral("SELECT rolpassword FROM pg_authid WHERE rolname = ") + ql(name));
    QVERIFY(verifier.startsWith(QLatin1String("SCRAM-SHA-256$")));
    TfrmRoleBase *w = open(otUser, name, omSource);
    QVERIFY(w);
    QString text = w->txtSource->text();
    QVERIFY2(text.endsWith(QLatin1String("\n;")) && !text.contains(QLatin1String("PASSWORD")), qPrintable(text));
    // Takes off the closing semicolon but leaves the line break before it, so the clause gets a
    // line of its own: "...\n;" becomes "...\nPASSWORD NULL\n;".
    text.chop(1);
    text += clause + QStringLiteral("\n;");
    w->txtSource->setText(text);
    w->SetModified(true);
    // Made after the role and just before the compile, so only what the compile and the logons
    // after it cause is searched.
    const TServerLog log(*FDb);
    FAnswers->clear();
    compile(w);
    QString output;
    if (refusal.isEmpty()) {
        // Nothing to lose, nothing refused: the role was made again with the password of the text,
        // and the compile says so.
        QCOMPARE(FAnswers->texts, QStringList{QStringLiteral("コンパイルは正常に終了しました。")});
        QCOMPARE(FCloser->Closed, 1);
        const QString stored = FDb->scalar(QStringLiteral("SELECT coalesce(rolpassword, '<none>') FROM pg_authid WHERE rolname = ") + ql(name));
        QVERIFY(stored != verifier);
        if (password.isEmpty()) {
            QCOMPARE(stored, QStringLiteral("<none>"));
        } else {
            QVERIFY2(stored.startsWith(QLatin1String("SCRAM-SHA-256$")), qPrintable(stored));
            QVERIFY2(psqlLogsOn(*FDb, name, password, &output), qPrintable(output));
        }
        // Holds for the NULL row as well: a user without a stored password cannot log on with the
        // old one.
        QVERIFY2(!psqlLogsOn(*FDb, name, old, &output), qPrintable(output));
    } else {
        // Refused before anything was sent: the role and its password are as they were, and the
        // text stays for the user to mend.
        QCOMPARE(FAnswers->texts.size(), 1);
        QVERIFY2(FAnswers->shown(refusal), qPrintable(FAnswers->texts.join(QLatin1Char('\n'))));
        QCOMPARE(FCloser->Closed, 0);
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT rolpassword FROM pg_authid WHERE rolname = ") + ql(name)), verifier);
        QVERIFY2(psqlLogsOn(*FDb, name, old, &output), qPrintable(output));
        // Unlike a PASSWORD clause with no value, which makes the window read the source again
        // (sourceCompileKeepsWhatDropTakes), these refusals leave the typed text in place.
        QCOMPARE(w->txtSource->text(), text);
    }
    // The statement log holds the statements, never the password in any form.
    const QString serverLog = log.since();
    if (refusal.isEmpty())
        QVERIFY2(serverLog.contains(QStringLiteral("DROP USER")) && serverLog.contains(QStringLiteral("CREATE USER")),
                 qPrintable(serverLog.right(3000)));
    // The mark is part of the password in each row that has one and has no quotes or escapes in
    // it, so this one search finds the password however it was written.
    QVERIFY2(!serverLog.contains(mark), qPrintable(serverLog.right(3000)));
    QVERIFY(!FCloser->Log.contains(mark));
}

void TestFRole::sourceRecreateKeepsAttributes_data()
{
    // A role made with these words, then compiled unchanged from its source page.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("words");
    QTest::newRow("role, every attribute") << int(otRole) << "SUPERUSER NOINHERIT CREATEROLE CREATEDB REPLICATION BYPASSRLS";
    QTest::newRow("role, bypass RLS alone") << int(otRole) << "BYPASSRLS";
    QTest::newRow("role, validity and connection limit") << int(otRole) << "CONNECTION LIMIT 5 VALID UNTIL '2031-02-03 04:05:06'";
    // 'infinity' is a stored date of its own and not the same as no validity, so the row catches a
    // re-create that drops the clause or turns it into an ordinary date.
    QTest::newRow("role, infinite validity and a password") << int(otRole) << "VALID UNTIL 'infinity' PASSWORD 'Grp-Pw-1'";
    QTest::newRow("role, nothing") << int(otRole) << "";
    QTest::newRow("user, bypass RLS, password, validity, limit")
        << int(otUser) << "BYPASSRLS NOINHERIT PASSWORD 'Usr-Pw-1' VALID UNTIL '2032-01-02 03:04:05' CONNECTION LIMIT 3";
    QTest::newRow("user, every attribute, no password") << int(otUser) << "SUPERUSER CREATEDB CREATEROLE REPLICATION BYPASSRLS";
    QTest::newRow("user, infinite validity") << int(otUser) << "VALID UNTIL 'infinity' PASSWORD 'Usr-Pw-2'";
}

void TestFRole::sourceRecreateKeepsAttributes()
{
    QFETCH(int, kind);
    QFETCH(QString, words);
    const QString name = n(kind == otRole ? QStringLiteral("kva_role") : QStringLiteral("kva_user"));
    // words is put in as it stands and may be empty, which leaves a plain CREATE ROLE or CREATE
    // USER with the server's defaults.
    QCOMPARE(FDb->exec(QStringLiteral("DROP ROLE IF EXISTS %1; CREATE %2 %1 %3;")
                           .arg(qi(name), kind == otRole ? QStringLiteral("ROLE") : QStringLiteral("USER"), words)),
             QString());
    const QString before = authidRow(*FDb, name);
    QVERIFY(!before.isEmpty());
    TfrmRoleBase *w = open(kind, name, omSource);
    QVERIFY(w);
    // Nothing was edited and the modified mark is not set, yet the compile has to be possible.
    // Were the action disabled, trigger() would do nothing and the unchanged row below would pass
    // for the wrong reason.
    QVERIFY(w->actCompile->isEnabled());
    FAnswers->clear();
    compile(w);
    // Nothing is lost, so nothing is asked; the compile says how it ended.
    QCOMPARE(FAnswers->texts, QStringList{QStringLiteral("コンパイルは正常に終了しました。")});
    // One execution window ran, so the role really was made again and the equal row is not just
    // the old one left alone.
    QCOMPARE(FCloser->Closed, 1);
    // The row includes the password verifier, so a role that has a password keeps it to the letter
    // and one without stays without.
    QCOMPARE(authidRow(*FDb, name), before);
}

KV_TEST_MAIN(TestFRole)
#include "test_frole.moc"
