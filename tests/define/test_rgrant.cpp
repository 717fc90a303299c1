// The privilege frame against the server: ACL entries read as the server writes them (quoted
// role names, public), the statements of each object kind accepted by the server and read back
// as shown, grants to two roles with and without grant option, revokes, a withdrawn grant option
// that the holder passed on, hostile role and object names, the check list's tri-state rules,
// and the frame on the table window's privilege page going the compile road.
#include "fddlexec.h"
#include "fddlpreview.h"
#include "fmain.h"
#include "fobject.h"
#include "ftable.h"
#include "kvchklst.h"
#include "kvcomctrls.h"
#include "kvdialogs_testutil.h"
#include "kvmemo.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_types.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"
#include "rgrant.h"

#include <QAction>
#include <QFile>
#include <QRadioButton>
#include <QTabWidget>

namespace {

// Quotes a name as an SQL identifier by doubling embedded quotes and wrapping the result, so Bob
// "x" becomes "Bob ""x""". It quotes without looking at the name, so a plain lower-case name such
// as alice's still means the same role.
QString ident(const QString &Name)
{
    return QLatin1Char('"') + QString(Name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// Quotes text as an SQL string literal by doubling its single quotes. Where the text is itself a
// name bound for regclass or regprocedure, identifier quoting has to be in it already; this adds
// only the outer layer.
QString literal(const QString &Text)
{
    return QLatin1Char('\'') + QString(Text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// The statements of a script (each followed by a ";" line) as one text the server runs.
QString runnable(const QStringList &Script)
{
    // The ";" entries are dropped and put back as separators, so {"A", ";", "B", ";"} becomes
    // "A;\nB" with no trailing semicolon. An empty script gives an empty string.
    QStringList out;
    for (const QString &line : Script)
        if (line != QLatin1String(";"))
            out << line;
    return out.join(QStringLiteral(";\n"));
}

// Makes the selection exactly Roles, since the check list's toggles act on the selected rows. A
// missing role fails the test, but QVERIFY2 returns only from this helper: the calling test goes
// on with the rows selected so far.
void selectRoles(TfraGrant &Frame, const QStringList &Roles)
{
    Frame.lstGrant->clearSelection();
    for (const QString &r : Roles) {
        QTreeWidgetItem *item = KvListRow(Frame.lstGrant, r);
        QVERIFY2(item, qPrintable(r));
        item->setSelected(true);
    }
}

// The row's marks by privilege name, as "SELECT+" for a grant option and "SELECT" without.
QString shownPrivileges(const TfraGrant &Frame, const QString &Role)
{
    // Marks runs parallel to the kind's Names, so column c of a row belongs to Names[c]. "G" is
    // the privilege with grant option, another non-empty mark the plain privilege, and empty means
    // not held. A role that is not listed gives the same empty string as a listed role without
    // marks.
    QStringList out;
    for (const TkvGrantRow &row : Frame.Rows())
        if (row.Role == Role)
            for (int c = 0; c < Frame.Kind().Names.size(); ++c)
                if (!row.Marks[c].isEmpty())
                    out << Frame.Kind().Names[c] + (row.Marks[c] == QLatin1String("G") ? QStringLiteral("+") : QString());
    // Sorted after the "+" is attached, as serverPrivileges does, so that the two strings can be
    // compared directly.
    out.sort();
    return out.join(QLatin1Char(','));
}

// A bare window of one object kind for the frame to belong to.
struct TGrantOwner : TkvForm {
    // The object type is set before FormCreate runs. ShowData is given only schema, name and oid,
    // so this code is what tells the frame which kind it works on. Tests declare the frame after
    // its owner, which destroys the frame first.
    TGrantOwner(TfrmObject *Owner, int Code) : TkvForm(Owner)
    {
        SetObjType(Code);
        FormCreate();
    }
};

} // namespace

// Qt Test runs the slots in the order declared here, with init and cleanup around each data row.
// The tests share one database and one set of roles, so a test that grants something also takes it
// back: later ones expect to find only the owner, or the owner and public, in a default display.
class TestRGrant : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void parseAclItem_data();
    void parseAclItem();
    void serverAclTextsParse();
    void statements_data();
    void statements();
    void reregistRecreatesEveryShownPrivilege();
    void everyKindGrantsAndRevokes_data();
    void everyKindGrantsAndRevokes();
    void defaultPrivileges_data();
    void defaultPrivileges();
    void checkListTriState();
    void publicHasNoGrantOption();
    void withdrawnGrantOptionPassedOn_data();
    void withdrawnGrantOptionPassedOn();
    void tablePrivilegePageCompiles();
    void displaySwitchShowsEveryRole();

private:
    // The ACL of an object as the server explodes it, for one role: the same form as shownPrivileges.
    QString serverPrivileges(const QString &AclExpr, const QString &Role) const;
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
    // Answers what a test does not answer itself: a compile ends in its message.
    std::unique_ptr<KvDialogAnswers> FEndMessages;
    // Alice is a login role with a plain name, the team a group role without login, and the odd
    // one a login role whose name is full of ACL and SQL punctuation. FMe is the user of the
    // connection and appears in the tests as the owner of the objects.
    QString FAlice, FTeam, FOdd, FMe;
};

void TestRGrant::initTestCase()
{
    KvSubInitialize();
    KvRegisterTableWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("rgrant"));
    KV_REQUIRE_DB(*FDb);
    // Roles belong to the whole server, not to the test database, so the process id keeps parallel
    // runs apart: process 4711 gets kvg4711_alice.
    const QString tag = QString::number(QCoreApplication::applicationPid());
    FAlice = QStringLiteral("kvg%1_alice").arg(tag);
    FTeam = QStringLiteral("kvg%1_team").arg(tag);
    // Holds the characters that mean something in an ACL entry or array (quote, equals, slash,
    // comma, braces) together with a space and an upper-case letter, so a name that goes unquoted
    // anywhere changes its meaning or breaks the syntax.
    FOdd = QStringLiteral("Kv\"G\" =/,{x} %1").arg(tag);
    FMe = FDb->server().user;
    // exec is compared with an empty string throughout: anything else is shown as the failure.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE ROLE %1 LOGIN; CREATE ROLE %2 NOLOGIN; CREATE ROLE %3 LOGIN;")
                           .arg(ident(FAlice), ident(FTeam), ident(FOdd))),
             QString());
    QFile f(KvTestSourceFile(QStringLiteral("fixtures/grant_fixture.sql")));
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
    QCOMPARE(FDb->exec(QString::fromUtf8(f.readAll())), QString());
    // Overloads over a domain of the logon schema and over its twin of schema "KG".
    QCOMPARE(FDb->exec(QStringLiteral("CREATE DOMAIN kg.d AS integer; CREATE SCHEMA \"KG\"; CREATE DOMAIN \"KG\".d AS integer;"
                                      "CREATE FUNCTION kg.fd(kg.d) RETURNS integer LANGUAGE sql AS 'SELECT 1';"
                                      "CREATE FUNCTION kg.fd(\"KG\".d) RETURNS integer LANGUAGE sql AS 'SELECT 2';"
                                      "CREATE FUNCTION kg.so(integer, kg.d) RETURNS integer LANGUAGE sql AS 'SELECT 1';"
                                      "CREATE FUNCTION kg.so(integer, \"KG\".d) RETURNS integer LANGUAGE sql AS 'SELECT 2';"
                                      "CREATE FUNCTION kg.sh(integer, integer) RETURNS integer LANGUAGE sql AS 'SELECT 3';"
                                      "CREATE AGGREGATE kg.oa(ORDER BY kg.d) (SFUNC = kg.so, STYPE = integer);"
                                      "CREATE AGGREGATE kg.oa(ORDER BY \"KG\".d) (SFUNC = kg.so, STYPE = integer);"
                                      "CREATE AGGREGATE kg.pa(\"KG\".d) (SFUNC = kg.so, STYPE = integer);"
                                      "CREATE AGGREGATE kg.ha(integer ORDER BY integer) (SFUNC = kg.sh, STYPE = integer);")),
             QString());
}

void TestRGrant::cleanupTestCase()
{
    // A role that still holds privileges or owns objects cannot be dropped, so DROP OWNED has to
    // come first, while the connection to this database exists. Without a database no roles were
    // made and there is nothing to drop.
    if (FDb && FDb->ok())
        FDb->exec(QStringLiteral("DROP OWNED BY %1, %2, %3 CASCADE; DROP ROLE %1; DROP ROLE %2; DROP ROLE %3;")
                      .arg(ident(FAlice), ident(FTeam), ident(FOdd)));
    FDb.reset();
    KvSubFinalize();
}

void TestRGrant::init()
{
    // Tests change global options such as ShowDDL and UseLowerName; resetting here keeps one
    // test's choice out of the next. The answers are in place before the host starts, so that a
    // message cannot block the run.
    KvResetOptions();
    FEndMessages = std::make_unique<KvDialogAnswers>(IDOK);
    FHost.Start(*FDb, QStringLiteral("kg"));
    QVERIFY(FHost.Form);
}

void TestRGrant::cleanup()
{
    // The hook set by the compile test captures a local variable of that test by reference, so it
    // must be gone once the test has returned, even when it failed half way. The standing answers
    // outlive the host's stop, covering messages raised while windows close.
    TfrmDDLPreview::ExecHook() = nullptr;
    FHost.Stop();
    FEndMessages.reset();
}

QString TestRGrant::serverPrivileges(const QString &AclExpr, const QString &Role) const
{
    // PUBLIC has grantee 0 and no row in pg_roles; the left join keeps it and COALESCE names it
    // public. A null ACL explodes to no rows and gives an empty string, not the built-in defaults.
    // The "C" collation matches the plain code order of the sort in shownPrivileges. A privilege
    // held from two grantors would appear twice.
    return FDb->scalar(QStringLiteral("SELECT COALESCE(string_agg(e.privilege_type || CASE WHEN e.is_grantable THEN '+' "
                                      "ELSE '' END, ',' ORDER BY e.privilege_type || CASE WHEN e.is_grantable THEN '+' "
                                      "ELSE '' END COLLATE \"C\"), '') FROM aclexplode(%1) e "
                                      "LEFT JOIN pg_roles r ON r.oid = e.grantee WHERE COALESCE(r.rolname, 'public') = %2")
                           .arg(AclExpr, literal(Role)));
}

void TestRGrant::parseAclItem_data()
{
    // An empty grantee with ok true stands for PUBLIC. In the rows with ok false the last three
    // columns are fillers, because the test returns before reading them.
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("grantee");
    QTest::addColumn<QString>("privileges");
    QTest::addColumn<QString>("grantor");
    QTest::newRow("plain") << "alice=arw/bob" << true << "alice" << "arw" << "bob";
    QTest::newRow("grant options") << "alice=r*w*X/bob" << true << "alice" << "r*w*X" << "bob";
    QTest::newRow("public") << "=r/bob" << true << "" << "r" << "bob";
    // The equals sign and slash inside the quotes belong to the name, and each doubled quote
    // stands for one. Only the "=" after the closing quote ends the grantee, leaving r as
    // privileges and bob as grantor.
    QTest::newRow("quoted grantee") << "\"A \"\"b\"\"=c/d\"=r/bob" << true << "A \"b\"=c/d" << "r" << "bob";
    QTest::newRow("quoted grantor") << "alice=U/\"x/y=z\"" << true << "alice" << "U" << "x/y=z";
    QTest::newRow("no privileges") << "alice=/bob" << true << "alice" << "" << "bob";
    QTest::newRow("no equals") << "alice" << false << "" << "" << "";
    // The opening quote takes in the rest of the text, so no equals sign is left to end the
    // grantee.
    QTest::newRow("unclosed quote") << "\"alice=r/bob" << false << "" << "" << "";
    QTest::newRow("text after grantor") << "alice=r/\"bob\"x" << false << "" << "" << "";
    // Privileges are letters, each optionally followed by a star; a comma among them makes the
    // whole entry invalid instead of being skipped.
    QTest::newRow("not a privilege") << "alice=r,w/bob" << false << "" << "" << "";
}

void TestRGrant::parseAclItem()
{
    QFETCH(QString, item);
    QFETCH(bool, ok);
    TkvAclEntry e;
    // Only the verdict counts for a malformed entry; what the parser leaves in e after a refusal
    // is not part of the check.
    QCOMPARE(KvParseAclItem(item, e), ok);
    if (!ok)
        return;
    QFETCH(QString, grantee);
    QFETCH(QString, privileges);
    QFETCH(QString, grantor);
    QCOMPARE(e.Grantee, grantee);
    QCOMPARE(e.Privileges, privileges);
    QCOMPARE(e.Grantor, grantor);
}

void TestRGrant::serverAclTextsParse()
{
    // The server writes the entries; every one parses to the grantee, privileges and grantor
    // that aclexplode names.
    QCOMPARE(FDb->exec(QStringLiteral("GRANT SELECT, UPDATE ON kg.t TO %1 WITH GRANT OPTION; GRANT INSERT ON kg.t TO %2; "
                                      "GRANT DELETE ON kg.t TO PUBLIC; GRANT USAGE ON SCHEMA kg TO %1; "
                                      "SET ROLE %1; GRANT SELECT ON kg.t TO %3; RESET ROLE;")
                           .arg(ident(FOdd), ident(FTeam), ident(FAlice))),
             QString());
    // Character 1 separates the entries because the odd role's name contains a comma and braces,
    // which would break a comma-separated list or the array's own text form.
    const QString items = FDb->scalar(QStringLiteral("SELECT string_agg(a::text, E'\\x01') FROM unnest((SELECT relacl FROM pg_class "
                                                     "WHERE oid = 'kg.t'::regclass)) a"));
    QStringList parsed;
    for (const QString &item : items.split(QChar(1))) {
        TkvAclEntry e;
        QVERIFY2(KvParseAclItem(item, e), qPrintable(item));
        // One line per privilege letter, the star being read through KvAclMark. An entry with r*w*
        // from the owner gives role|r|owner|t and role|w|owner|t, the same form the query below
        // builds from aclexplode.
        for (QChar c : e.Privileges)
            if (c != QLatin1Char('*'))
                parsed << (e.Grantee.isEmpty() ? QStringLiteral("public") : e.Grantee) + QLatin1Char('|') + c + QLatin1Char('|') +
                              e.Grantor + QLatin1Char('|') + (KvAclMark(e.Privileges, c) == QLatin1String("G") ? "t" : "f");
    }
    parsed.sort();
    const QString expected = FDb->scalar(QStringLiteral(
        "SELECT string_agg(x, E'\\x01' ORDER BY x COLLATE \"C\") FROM (SELECT COALESCE(g.rolname, 'public') || '|' || "
        "CASE e.privilege_type WHEN 'SELECT' THEN 'r' WHEN 'UPDATE' THEN 'w' WHEN 'INSERT' THEN 'a' WHEN 'DELETE' THEN 'd' "
        "WHEN 'TRUNCATE' THEN 'D' WHEN 'REFERENCES' THEN 'x' WHEN 'TRIGGER' THEN 't' END || '|' || o.rolname || '|' || "
        "CASE WHEN e.is_grantable THEN 't' ELSE 'f' END AS x FROM aclexplode((SELECT relacl FROM pg_class "
        "WHERE oid = 'kg.t'::regclass)) e LEFT JOIN pg_roles g ON g.oid = e.grantee JOIN pg_roles o ON o.oid = e.grantor) s"));
    // The server's "C" collation orders by bytes, so the comparison is made on the UTF-8 form;
    // UTF-16 order can differ for characters outside the basic plane.
    std::sort(parsed.begin(), parsed.end(), [](const QString &a, const QString &b) { return a.toUtf8() < b.toUtf8(); });
    QCOMPARE(parsed.join(QChar(1)), expected);
    // Makes sure the odd name really took part, so that the equality above says something about
    // quoting.
    QVERIFY(parsed.join(QChar(1)).contains(FOdd + QStringLiteral("|r|")));
    // CASCADE is needed because the odd role passed SELECT on to alice; without it the server
    // refuses the revoke and kg.t keeps the grants for later tests.
    FDb->exec(QStringLiteral("REVOKE ALL ON kg.t FROM %1 CASCADE; REVOKE ALL ON kg.t FROM %2, PUBLIC; REVOKE USAGE ON SCHEMA kg FROM %1")
                  .arg(ident(FOdd), ident(FTeam)));
}

void TestRGrant::statements_data()
{
    // saved is the mark as read from the server and mark the one wanted now: empty for none, "*"
    // for the privilege, "G" for the privilege with grant option. The expected statement depends
    // on the pair, not on mark alone. cascade means that a dependent grant exists and the user
    // agreed to drop it.
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<bool>("cascade");
    QTest::addColumn<QStringList>("expected");
    const QString o = QStringLiteral(" ON TABLE kg.t ");
    QTest::newRow("new grant") << "alice" << "" << "*" << false << QStringList{"GRANT SELECT" + o + "TO alice", ";"};
    QTest::newRow("new with option") << "alice" << "" << "G" << false
                                     << QStringList{"GRANT SELECT" + o + "TO alice WITH GRANT OPTION", ";"};
    // The role already holds SELECT, and granting again with the option adds just the option, so
    // no revoke comes first.
    QTest::newRow("upgrade") << "alice" << "*" << "G" << false << QStringList{"GRANT SELECT" + o + "TO alice WITH GRANT OPTION", ";"};
    // GRANT OPTION FOR takes away only the option; a plain REVOKE would take SELECT with it.
    QTest::newRow("downgrade") << "alice" << "G" << "*" << false
                               << QStringList{"REVOKE GRANT OPTION FOR SELECT" + o + "FROM alice", ";"};
    QTest::newRow("downgrade cascading") << "alice" << "G" << "*" << true
                                         << QStringList{"REVOKE GRANT OPTION FOR SELECT" + o + "FROM alice CASCADE", ";"};
    QTest::newRow("revoke") << "alice" << "*" << "" << false << QStringList{"REVOKE SELECT" + o + "FROM alice", ";"};
    QTest::newRow("revoke cascading") << "alice" << "G" << "" << true << QStringList{"REVOKE SELECT" + o + "FROM alice CASCADE", ";"};
    QTest::newRow("public") << "public" << "" << "*" << false << QStringList{"GRANT SELECT" + o + "TO PUBLIC", ";"};
    // PostgreSQL refuses grant options for PUBLIC, so "G" on that row counts as the plain
    // privilege.
    QTest::newRow("public option ignored") << "public" << "" << "G" << false << QStringList{"GRANT SELECT" + o + "TO PUBLIC", ";"};
    // With "G" counted as "*", the saved and wanted states are equal and no statement comes out,
    // not even a repeated grant.
    QTest::newRow("public option kept") << "public" << "*" << "G" << false << QStringList{};
    QTest::newRow("unchanged") << "alice" << "G" << "G" << false << QStringList{};
    QTest::newRow("quoted role") << "Bob \"x\"" << "" << "*" << false << QStringList{"GRANT SELECT" + o + "TO \"Bob \"\"x\"\"\"", ";"};
}

void TestRGrant::statements()
{
    QFETCH(QString, role);
    QFETCH(QString, saved);
    QFETCH(QString, mark);
    QFETCH(bool, cascade);
    QFETCH(QStringList, expected);
    // The expected texts name alice without quotes, so the option that affects how names are
    // written is fixed here and not left to its default.
    Option.UseLowerName = false;
    const TkvGrantKind kind = KvGrantKind(otTable);
    const int select = int(kind.Letters.indexOf(QLatin1Char('r')));
    TkvGrantRow row;
    row.Role = role;
    // Saved and Marks start out equal and empty, which means no change in any column. Only SELECT
    // then differs, so a statement about another privilege would show up as an extra entry.
    row.Marks = row.Saved = QStringList(kind.Letters.size(), QString());
    row.Saved[select] = saved;
    row.Marks[select] = mark;
    // A dependent is written as grantor, tab, privilege, for example alice and SELECT. It has to
    // match the row's role and the withdrawn privilege for CASCADE to be added.
    const QStringList dependents = cascade ? QStringList{role + QStringLiteral("\tSELECT")} : QStringList{};
    QCOMPARE(KvGrantSource({row}, kind, KvGrantObjectText(otTable, QStringLiteral("kg"), QStringLiteral("t"), QString()), dependents,
                           cascade),
             expected);
    // Dependents without the user's leave never cascade.
    if (cascade)
        QVERIFY(!KvGrantSource({row}, kind, QStringLiteral("TABLE kg.t"), dependents, false).join(QString()).contains("CASCADE"));
}

void TestRGrant::reregistRecreatesEveryShownPrivilege()
{
    // The statements that re-issue a type's privileges, run on the type, leave the ACL as shown.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TYPE kg.again AS (a int); GRANT USAGE ON TYPE kg.again TO %1 WITH GRANT OPTION; GRANT USAGE ON TYPE kg.again TO %2")
                           .arg(ident(FOdd), ident(FTeam))),
             QString());
    TGrantOwner owner(FHost.Form, otType);
    TfraGrant frame(&owner);
    // Show mode 1 lists roles that hold nothing as well, so alice gets a row. It is set before
    // ShowData, which fills the list.
    frame.SetShowMode(1);
    frame.ShowData(QStringLiteral("kg"), QStringLiteral("again"));
    const QString acl = QStringLiteral("(SELECT typacl FROM pg_type WHERE oid = 'kg.again'::regtype)");
    QStringList shown;
    for (const QString &r : {FOdd, FTeam, FAlice, QStringLiteral("public")})
        shown << shownPrivileges(frame, r);
    // Public shows USAGE though nobody granted it here: PostgreSQL gives USAGE on a new type to
    // PUBLIC by default, and the first explicit grant writes that default into the ACL.
    QCOMPARE(shown, (QStringList{"USAGE+", "USAGE", "", "USAGE"}));
    QStringList script;
    frame.GetSourceReregist(script);
    // USAGE is the one privilege a type has, so the count asks for one statement per listed role,
    // including rows such as alice's that show no mark.
    QCOMPARE(script.count(QStringLiteral(";")), frame.Rows().size());
    // A type made again starts from its default privileges.
    // Roles are the server's: other test programs running meanwhile make and drop roles of their
    // own, which the list shows as well. Only the statements for this test's roles and PUBLIC run.
    QStringList own;
    // A role is matched as a whole word, at the end of the line or between spaces, since WITH
    // GRANT OPTION may follow it. The ";" entries match nothing and are left out; runnable puts
    // separators in again. The break keeps a line from being added twice.
    for (const QString &line : script)
        for (const QString &r : {ident(FOdd), ident(FTeam), ident(FAlice), QStringLiteral("PUBLIC")})
            if (line.endsWith(QLatin1Char(' ') + r, Qt::CaseInsensitive)
                || line.contains(QLatin1Char(' ') + r + QLatin1Char(' '), Qt::CaseInsensitive)) {
                own << line;
                break;
            }
    QVERIFY(!own.isEmpty());
    QCOMPARE(FDb->exec(QStringLiteral("DROP TYPE kg.again; CREATE TYPE kg.again AS (a int);") + runnable(own)), QString());
    // The frame was not read again, so it still shows the marks of the dropped type. The ACL is
    // looked up by name and therefore comes from the new one.
    for (const QString &r : {FOdd, FTeam, FAlice, QStringLiteral("public")})
        QCOMPARE(serverPrivileges(acl, r), shownPrivileges(frame, r));
    FDb->exec(QStringLiteral("DROP TYPE kg.again"));
}

void TestRGrant::everyKindGrantsAndRevokes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("oidSql");  // the routine's oid, empty for others
    QTest::addColumn<QString>("aclExpr"); // where the server keeps the ACL the statements change
    // These helpers quote twice: the name arrives with its identifier quotes and literal wraps it
    // for the cast. The hostile table becomes '"K g""s"."Tab; DROP TABLE kg.t; --"'::regclass.
    auto rel = [](const QString &r) { return QStringLiteral("(SELECT relacl FROM pg_class WHERE oid = %1::regclass)").arg(literal(r)); };
    auto typ = [](const QString &t) { return QStringLiteral("(SELECT typacl FROM pg_type WHERE oid = %1::regtype)").arg(literal(t)); };
    auto proc = [](const QString &p) {
        return QStringLiteral("(SELECT proacl FROM pg_proc WHERE oid = %1::regprocedure)").arg(literal(p));
    };
    QTest::newRow("table") << int(otTable) << "kg" << "t" << "" << rel("kg.t");
    QTest::newRow("partitioned table") << int(otTable) << "kg" << "pt" << "" << rel("kg.pt");
    QTest::newRow("foreign table") << int(otTable) << "kg" << "ft" << "" << rel("kg.ft");
    // If either name went into a statement unquoted, its semicolon would end the statement and the
    // rest would drop kg.t. The test looks for kg.t at its end.
    QTest::newRow("hostile names") << int(otTable) << "K g\"s" << "Tab; DROP TABLE kg.t; --" << ""
                                   << rel("\"K g\"\"s\".\"Tab; DROP TABLE kg.t; --\"");
    QTest::newRow("view") << int(otView) << "kg" << "v" << "" << rel("kg.v");
    QTest::newRow("materialized view") << int(otMView) << "kg" << "mv" << "" << rel("kg.mv");
    QTest::newRow("sequence") << int(otSequence) << "kg" << "s" << "" << rel("kg.s");
    // A routine's name does not identify it when overloads exist, so routine rows carry a
    // signature from which the test gets the oid.
    QTest::newRow("function") << int(otFunction) << "kg" << "f" << "kg.f(int,text)" << proc("kg.f(int,text)");
    QTest::newRow("procedure") << int(otProcedure) << "kg" << "p" << "kg.p(int)" << proc("kg.p(int)");
    QTest::newRow("aggregate") << int(otAggregate) << "kg" << "agg" << "kg.agg(int)" << proc("kg.agg(int)");
    // The statements name the argument types so that they reach the routine under any path.
    QTest::newRow("function over a domain of its schema") << int(otFunction) << "kg" << "fd" << "kg.fd(kg.d)"
                                                          << proc("kg.fd(kg.d)");
    QTest::newRow("function over the twin domain") << int(otFunction) << "kg" << "fd" << "kg.fd(\"KG\".d)"
                                                   << proc("kg.fd(\"KG\".d)");
    // An aggregate is named by its argument types alone, direct ones first, without ORDER BY.
    QTest::newRow("ordered-set aggregate over a domain of its schema")
        << int(otAggregate) << "kg" << "oa" << "kg.oa(kg.d)" << proc("kg.oa(kg.d)");
    QTest::newRow("ordered-set aggregate over the twin domain")
        << int(otAggregate) << "kg" << "oa" << "kg.oa(\"KG\".d)" << proc("kg.oa(\"KG\".d)");
    QTest::newRow("aggregate over the twin domain") << int(otAggregate) << "kg" << "pa" << "kg.pa(\"KG\".d)"
                                                    << proc("kg.pa(\"KG\".d)");
    // Declared as (integer ORDER BY integer), but regprocedure wants the flat list of argument
    // types, direct ones first, hence kg.ha(integer, integer).
    QTest::newRow("ordered-set aggregate with a direct argument")
        << int(otAggregate) << "kg" << "ha" << "kg.ha(integer, integer)" << proc("kg.ha(integer, integer)");
    QTest::newRow("composite type") << int(otType) << "kg" << "comp" << "" << typ("kg.comp");
    QTest::newRow("enum") << int(otType) << "kg" << "en" << "" << typ("kg.en");
    QTest::newRow("range") << int(otType) << "kg" << "rng" << "" << typ("kg.rng");
    // The window shows rng_multi, yet the ACL is read from kg.rng: privileges of a multirange are
    // those of its range type, so the statements have to take effect there.
    QTest::newRow("multirange") << int(otType) << "kg" << "rng_multi" << "" << typ("kg.rng");
    QTest::newRow("domain") << int(otType) << "kg" << "dom" << "" << typ("kg.dom");
}

void TestRGrant::everyKindGrantsAndRevokes()
{
    QFETCH(int, code);
    QFETCH(QString, schema);
    QFETCH(QString, name);
    QFETCH(QString, oidSql);
    QFETCH(QString, aclExpr);
    TGrantOwner owner(FHost.Form, code);
    TfraGrant frame(&owner);
    frame.SetShowMode(1);
    // Relations and types are found by schema and name and pass 0. For a routine the oid picks the
    // overload, such as kg.fd(kg.d) as against kg.fd("KG".d).
    const quint32 oid = oidSql.isEmpty() ? 0 : FDb->scalar(QStringLiteral("SELECT %1::regprocedure::oid").arg(literal(oidSql))).toUInt();
    frame.ShowData(schema, name, oid);
    const int k = int(frame.Kind().Names.size());
    QVERIFY(k > 0);
    for (const QString &r : {FAlice, FTeam, FOdd})
        QVERIFY2(KvListRow(frame.lstGrant, r), qPrintable(r));

    // Two login roles get every privilege with grant option, the group role every privilege.
    selectRoles(frame, {FAlice, FOdd});
    // The right-hand box stands for the grant option. None of the selected rows holds anything
    // yet, so one toggle per column sets "G" on both rows.
    for (int c = 0; c < k; ++c)
        frame.chkGrant->ToggleR(c);
    selectRoles(frame, {FTeam});
    for (int c = 0; c < k; ++c)
        frame.chkGrant->ToggleL(c);
    QVERIFY(frame.IsChanged());
    QStringList script;
    QVERIFY(frame.GetSource(script));
    // One statement per role and privilege, not merged ones: three roles times k privileges. A
    // type has one privilege, so its script holds 3 statements.
    QCOMPARE(script.count(QStringLiteral(";")), 3 * k);
    QCOMPARE(FDb->exec(runnable(script)), QString());

    frame.ShowData(schema, name, oid);
    // Reading again makes the server's state the saved one. A difference here would mean that a
    // mark was written differently from how it is read back.
    QVERIFY(!frame.IsChanged());
    QStringList all, plain;
    for (const QString &p : frame.Kind().Names) {
        all << p + QLatin1Char('+');
        plain << p;
    }
    all.sort();
    plain.sort();
    for (const QString &r : {FAlice, FOdd}) {
        QCOMPARE(shownPrivileges(frame, r), all.join(QLatin1Char(',')));
        QCOMPARE(serverPrivileges(aclExpr, r), shownPrivileges(frame, r));
    }
    QCOMPARE(shownPrivileges(frame, FTeam), plain.join(QLatin1Char(',')));
    QCOMPARE(serverPrivileges(aclExpr, FTeam), shownPrivileges(frame, FTeam));

    // Revoking everything from the three rows.
    selectRoles(frame, {FAlice, FTeam, FOdd});
    // The three rows hold every privilege, so the left box is fully ticked and one toggle clears
    // it, for plain marks and grant options alike. A grayed box would have been ticked instead.
    for (int c = 0; c < k; ++c)
        frame.chkGrant->ToggleL(c);
    // The list still holds the grants of the first round, which must not run again with the
    // revokes.
    script.clear();
    QVERIFY(frame.GetSource(script));
    QCOMPARE(FDb->exec(runnable(script)), QString());
    frame.ShowData(schema, name, oid);
    for (const QString &r : {FAlice, FTeam, FOdd}) {
        QCOMPARE(shownPrivileges(frame, r), QString());
        QCOMPARE(serverPrivileges(aclExpr, r), QString());
    }
    // The fixture is still whole: no name reached the server as SQL of its own.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass('kg.t') IS NOT NULL")), QStringLiteral("t"));
}

void TestRGrant::defaultPrivileges_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("oidSql");
    // PostgreSQL gives PUBLIC EXECUTE on functions and USAGE on types by default, but nothing on
    // tables or sequences.
    QTest::addColumn<bool>("publicToo");
    QTest::newRow("table") << int(otTable) << "v" << "" << false;
    QTest::newRow("sequence") << int(otSequence) << "s" << "" << false;
    QTest::newRow("function") << int(otFunction) << "f" << "kg.f(int,text)" << true;
    QTest::newRow("type") << int(otType) << "en" << "" << true;
}

void TestRGrant::defaultPrivileges()
{
    // An object without an ACL: the owner holds everything (public too for routines and types),
    // and the default display shows only those rows.
    QFETCH(int, code);
    QFETCH(QString, name);
    QFETCH(QString, oidSql);
    QFETCH(bool, publicToo);
    TGrantOwner owner(FHost.Form, code);
    TfraGrant frame(&owner);
    const quint32 oid = oidSql.isEmpty() ? 0 : FDb->scalar(QStringLiteral("SELECT %1::regprocedure::oid").arg(literal(oidSql))).toUInt();
    frame.ShowData(QStringLiteral("kg"), name, oid);
    // The list is compared in order, the owner first and public after it. An extra role fails the
    // test too, which is why grants left over from other tests would show here.
    QStringList expected{FMe};
    if (publicToo)
        expected << QStringLiteral("public");
    QCOMPARE(KvListCaptions(frame.lstGrant), expected);
    QStringList plain = frame.Kind().Names;
    plain.sort();
    for (const QString &r : expected)
        QCOMPARE(shownPrivileges(frame, r), plain.join(QLatin1Char(',')));
}

void TestRGrant::checkListTriState()
{
    Option.UseLowerName = false;
    QCOMPARE(FDb->exec(QStringLiteral("GRANT SELECT ON kg.v TO %1 WITH GRANT OPTION; GRANT INSERT ON kg.v TO %2")
                           .arg(ident(FAlice), ident(FTeam))),
             QString());
    TGrantOwner owner(FHost.Form, otView);
    TfraGrant frame(&owner);
    frame.ShowData(QStringLiteral("kg"), QStringLiteral("v"));
    // With no row selected there is nothing for a toggle to act on, so the check list stays
    // disabled until roles are chosen.
    QVERIFY(!frame.chkGrant->isEnabled());
    const int select = int(frame.Kind().Letters.indexOf(QLatin1Char('r')));
    const int insert = int(frame.Kind().Letters.indexOf(QLatin1Char('a')));
    selectRoles(frame, {FAlice, FTeam});
    QVERIFY(frame.chkGrant->isEnabled());
    // Alice alone holds SELECT and its option, the team alone INSERT. A box is grayed when the
    // selected rows disagree, so these three are partly checked.
    QCOMPARE(frame.chkGrant->GetStateL(select), Qt::PartiallyChecked);
    QCOMPARE(frame.chkGrant->GetStateR(select), Qt::PartiallyChecked);
    QCOMPARE(frame.chkGrant->GetStateL(insert), Qt::PartiallyChecked);
    // Ticking INSERT gives both rows INSERT and leaves alice's SELECT grant option alone.
    frame.chkGrant->ToggleL(insert);
    QCOMPARE(shownPrivileges(frame, FAlice), QStringLiteral("INSERT,SELECT+"));
    QCOMPARE(shownPrivileges(frame, FTeam), QStringLiteral("INSERT"));
    // An edit in the frame has to reach the owning window, which otherwise would not know that it
    // has something to compile.
    QVERIFY(owner.Modified());
    // Ticking the grayed SELECT gives both rows SELECT, still without touching alice's option.
    frame.chkGrant->ToggleL(select);
    QCOMPARE(shownPrivileges(frame, FAlice), QStringLiteral("INSERT,SELECT+"));
    QCOMPARE(shownPrivileges(frame, FTeam), QStringLiteral("INSERT,SELECT"));
    QStringList script;
    QVERIFY(frame.GetSource(script));
    // Four marks are set but only two differ from what was saved: alice's SELECT+ and the team's
    // INSERT were there before and produce nothing.
    QCOMPARE(script, (QStringList{QStringLiteral("GRANT INSERT ON TABLE kg.v TO ") + FAlice, ";",
                                  QStringLiteral("GRANT SELECT ON TABLE kg.v TO ") + FTeam, ";"}));
    FDb->exec(QStringLiteral("REVOKE ALL ON kg.v FROM %1, %2 CASCADE").arg(ident(FAlice), ident(FTeam)));
}

void TestRGrant::publicHasNoGrantOption()
{
    TGrantOwner owner(FHost.Form, otTable);
    TfraGrant frame(&owner);
    // Public holds nothing on a table by default, so it has a row to select only in the mode that
    // lists every role.
    frame.SetShowMode(1);
    frame.ShowData(QStringLiteral("kg"), QStringLiteral("t"));
    selectRoles(frame, {QStringLiteral("public")});
    for (int c = 0; c < frame.Kind().Names.size(); ++c)
        QVERIFY(!frame.chkGrant->GetItemEnabledR(c));
    // The box is enabled as soon as one selected role can hold the option; the toggle then has to
    // treat public differently from alice.
    selectRoles(frame, {QStringLiteral("public"), FAlice});
    for (int c = 0; c < frame.Kind().Names.size(); ++c)
        QVERIFY(frame.chkGrant->GetItemEnabledR(c));
    // Both get SELECT; only alice the option.
    const int select = int(frame.Kind().Letters.indexOf(QLatin1Char('r')));
    frame.chkGrant->ToggleR(select);
    QCOMPARE(shownPrivileges(frame, QStringLiteral("public")), QStringLiteral("SELECT"));
    QCOMPARE(shownPrivileges(frame, FAlice), QStringLiteral("SELECT+"));
    QStringList script;
    QVERIFY(frame.GetSource(script));
    // The server rejects WITH GRANT OPTION for PUBLIC, so running without an error shows that the
    // clause was written for alice only.
    QCOMPARE(FDb->exec(runnable(script)), QString());
    QCOMPARE(serverPrivileges(QStringLiteral("(SELECT relacl FROM pg_class WHERE oid = 'kg.t'::regclass)"), QStringLiteral("public")),
             QStringLiteral("SELECT"));
    FDb->exec(QStringLiteral("REVOKE ALL ON kg.t FROM PUBLIC, %1 CASCADE").arg(ident(FAlice)));
}

void TestRGrant::withdrawnGrantOptionPassedOn_data()
{
    QTest::addColumn<bool>("whole");  // withdraw the privilege itself, not only the option
    QTest::addColumn<int>("answer");  // to the cascade question
    QTest::newRow("option, declined") << false << int(IDNO);
    QTest::newRow("option, cascaded") << false << int(IDYES);
    QTest::newRow("privilege, declined") << true << int(IDNO);
    QTest::newRow("privilege, cascaded") << true << int(IDYES);
}

void TestRGrant::withdrawnGrantOptionPassedOn()
{
    QFETCH(bool, whole);
    QFETCH(int, answer);
    const QString acl = QStringLiteral("(SELECT relacl FROM pg_class WHERE oid = 'kg.mv'::regclass)");
    // Alice makes the last grant under SET ROLE, which records her as grantor; granted by the
    // owner, it would not depend on her option. She needs USAGE on the schema to reach the view at
    // all.
    QCOMPARE(FDb->exec(QStringLiteral("GRANT USAGE ON SCHEMA kg TO %1; GRANT SELECT ON kg.mv TO %1 WITH GRANT OPTION; "
                                      "GRANT SELECT ON kg.mv TO %2 WITH GRANT OPTION; "
                                      "SET ROLE %1; GRANT SELECT ON kg.mv TO %3; RESET ROLE;")
                           .arg(ident(FAlice), ident(FOdd), ident(FTeam))),
             QString());
    TGrantOwner owner(FHost.Form, otMView);
    TfraGrant frame(&owner);
    frame.ShowData(QStringLiteral("kg"), QStringLiteral("mv"));
    const int select = int(frame.Kind().Letters.indexOf(QLatin1Char('r')));
    // Alice passed SELECT on, the other role did not: both lose the option (or the privilege).
    selectRoles(frame, {FAlice, FOdd});
    // Both rows hold SELECT with the option, so both boxes are fully ticked. Toggling the left one
    // clears the mark, toggling the right one leaves the plain privilege.
    if (whole)
        frame.chkGrant->ToggleL(select);
    else
        frame.chkGrant->ToggleR(select);
    // Installed after the setup to give this row's answer in place of the standing one, and to
    // collect the question's text.
    KvDialogAnswers answers(answer);
    QStringList script;
    const bool go = frame.GetSource(script);
    // One question covers both rows, and it names only the role whose grant would be lost. The odd
    // role never passed SELECT on and must not be mentioned.
    QCOMPARE(answers.texts.size(), 1);
    QVERIFY(answers.texts[0].contains(FAlice + QStringLiteral(" : SELECT")));
    QVERIFY(!answers.texts[0].contains(FOdd));
    if (answer != IDYES) {
        // Declining abandons the whole script, including the odd role's change that needed no
        // cascade, so half of an edit cannot be run.
        QVERIFY(!go);
        QVERIFY(script.isEmpty());
        QCOMPARE(serverPrivileges(acl, FTeam), QStringLiteral("SELECT"));
    } else {
        QVERIFY(go);
        const QString all = script.join(QLatin1Char('\n'));
        // Two statements are expected to withdraw something, but only alice's may carry CASCADE;
        // the odd role's has no dependents to justify it.
        QCOMPARE(all.count(QStringLiteral("CASCADE")), 1);
        QCOMPARE(FDb->exec(runnable(script)), QString());
        QCOMPARE(serverPrivileges(acl, FAlice), whole ? QString() : QStringLiteral("SELECT"));
        QCOMPARE(serverPrivileges(acl, FOdd), whole ? QString() : QStringLiteral("SELECT"));
        // What alice granted went with her option.
        QCOMPARE(serverPrivileges(acl, FTeam), QString());
        frame.ShowData(QStringLiteral("kg"), QStringLiteral("mv"));
        QCOMPARE(shownPrivileges(frame, FAlice), serverPrivileges(acl, FAlice));
    }
    // After a declined question alice's grant to the team still exists, so CASCADE is needed here.
    // It also removes the team's entry, which is why that role is not listed.
    FDb->exec(QStringLiteral("REVOKE ALL ON kg.mv FROM %1, %2 CASCADE; REVOKE USAGE ON SCHEMA kg FROM %1")
                  .arg(ident(FAlice), ident(FOdd)));
}

void TestRGrant::tablePrivilegePageCompiles()
{
    Option.ShowDDL = true;
    Option.UseLowerName = false;
    QString previewed;
    // Stands in for showing the preview: it keeps the text and accepts, so the compile goes on to
    // run the statements without anyone at the screen.
    TfrmDDLPreview::ExecHook() = [&](TfrmDDLPreview *d) {
        previewed = d->txtLog->text();
        return int(QDialog::Accepted);
    };
    TfrmTable *w = FHost.Open<TfrmTable>(otTable, QStringLiteral("kg"), QStringLiteral("t"), omGrant);
    QVERIFY(w);
    // Opening with omGrant has to land on the privilege page with its real frame built and loaded,
    // not on a placeholder that waits for the first visit.
    QCOMPARE(w->pagObject->currentWidget(), w->tabGrant);
    QVERIFY(w->fraGrant);
    QCOMPARE(w->PageFrame(w->tabGrant), static_cast<QWidget *>(w->fraGrant));
    QVERIFY(!w->PagePlaceholder(w->tabGrant));
    QVERIFY(w->fraGrant->Loaded());
    QCOMPARE(KvListCaptions(w->fraGrant->lstGrant), QStringList{FMe});
    // Read as an implication: if the compile action is enabled, the window must be able to
    // compile.
    QVERIFY(!w->actCompile->isEnabled() || w->CanCompile());

    w->fraGrant->SetShowMode(1);
    // The window has already loaded the page, so setting the mode is followed by the handler of
    // the radio buttons, which shows the list anew.
    w->fraGrant->rdoShowModeClick();
    QVERIFY(KvListRow(w->fraGrant->lstGrant, FOdd));
    const int select = int(w->fraGrant->Kind().Letters.indexOf(QLatin1Char('r')));
    const int update = int(w->fraGrant->Kind().Letters.indexOf(QLatin1Char('w')));
    selectRoles(*w->fraGrant, {FOdd});
    w->fraGrant->chkGrant->ToggleR(select);
    selectRoles(*w->fraGrant, {FTeam});
    w->fraGrant->chkGrant->ToggleL(update);
    QVERIFY(w->Modified());
    QVERIFY(w->actCompile->isEnabled());
    // The action runs to its end inside trigger, so the previewed text and the server's ACL can be
    // checked right after it. The odd name appears quoted in the preview and the team's bare.
    w->actCompile->trigger();
    QVERIFY(previewed.contains(QStringLiteral("GRANT SELECT ON TABLE kg.t TO ") + ident(FOdd) + QStringLiteral(" WITH GRANT OPTION")));
    QVERIFY(previewed.contains(QStringLiteral("GRANT UPDATE ON TABLE kg.t TO ") + FTeam));
    const QString acl = QStringLiteral("(SELECT relacl FROM pg_class WHERE oid = 'kg.t'::regclass)");
    QCOMPARE(serverPrivileges(acl, FOdd), QStringLiteral("SELECT+"));
    QCOMPARE(serverPrivileges(acl, FTeam), QStringLiteral("UPDATE"));
    // The window read the page again: the marks are the saved state now.
    QVERIFY(!w->Modified());
    QVERIFY(!w->fraGrant->IsChanged());
    QCOMPARE(shownPrivileges(*w->fraGrant, FOdd), QStringLiteral("SELECT+"));
    FDb->exec(QStringLiteral("REVOKE ALL ON kg.t FROM %1, %2 CASCADE").arg(ident(FOdd), ident(FTeam)));
}

void TestRGrant::displaySwitchShowsEveryRole()
{
    TfrmTable *w = FHost.Open<TfrmTable>(otTable, QStringLiteral("kg"), QStringLiteral("pt"), omGrant);
    QVERIFY(w && w->fraGrant);
    QCOMPARE(KvListCaptions(w->fraGrant->lstGrant), QStringList{FMe});
    // Clicks the real button, so the connection from button to list is tested as well, where the
    // compile test calls the handler itself.
    w->fraGrant->rdoShowMode1->click();
    const QStringList every = KvListCaptions(w->fraGrant->lstGrant);
    // Checked by membership, not by equality, because the server may have roles of its own or of
    // other test programs. Switching back has to give exactly the owner again.
    for (const QString &r : {FMe, FAlice, FOdd, QStringLiteral("public"), FTeam})
        QVERIFY2(every.contains(r), qPrintable(r));
    // Login roles and public come before the group roles.
    QVERIFY(every.indexOf(QStringLiteral("public")) < every.indexOf(FTeam));
    w->fraGrant->rdoShowMode0->click();
    QCOMPARE(KvListCaptions(w->fraGrant->lstGrant), QStringList{FMe});
    // A picture of the page for a person to look at, when asked for.
    if (const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR"); !dir.isEmpty()) {
        w->fraGrant->rdoShowMode1->click();
        w->grab().save(dir + QStringLiteral("/rgrant_page.png"));
    }
}

KV_TEST_MAIN(TestRGrant)
#include "test_rgrant.moc"
