// The object privileges window against the test server, opened as the user opens it: objects
// selected in the connection window's list, 権限(&G), a grantee chosen, boxes clicked, 実行.
// Roles belong to the whole server: the test's roles carry a suffix of their own run (one of them
// a name with a blank and a double quote) and are dropped at the end.
// - A table of cases (a grantee holding a privilege on all, some or none of two tables, with and
//   without grant option, PUBLIC, a group role, a sequence, a function, a procedure, an
//   aggregate, a type,
//   indexes only, the owner) gives the box states, the statements sent, the message and the
//   access lists afterwards (through aclexplode), which the lower list matches row for row.
// - A GRANT made to fail after its REVOKE (an event trigger) leaves the privilege as it was, in
//   autocommit and in explicit transactions (there the user's transaction goes on).
// - The selected rows of the lower list are revoked together (CASCADE on request).
// - One window per connection; every activation reads the connection window's selection again.
// - A privilege read that fails stops with the reason; nothing is sent.
#include "fgrant.h"
#include "fmain.h"
#include "fobject.h"
#include "kvchklst.h"
#include "kvcomctrls.h"
#include "kvdb.h"
#include "kvdialogs_testutil.h"
#include "kvqualified_testutil.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_types.h"
#include "kvtest.h"
#include "kvwait.h"
#include "kvwindowhost_testutil.h"

#include <QAction>
#include <QDir>
#include <QMdiArea>
#include <QThread>

namespace {

QString ql(const QString &s) { return QuoteLiteral(s); }
QString qi(const QString &s) { return QLatin1Char('"') + QString(s).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'); }

const char *const kFixture =
    "DROP SCHEMA IF EXISTS g CASCADE; CREATE SCHEMA g; "
    "CREATE TABLE g.t1 (a int); CREATE TABLE g.t2 (a int); CREATE INDEX t1_i ON g.t1 (a); CREATE INDEX t2_i ON g.t2 (a); "
    "CREATE SEQUENCE g.q; CREATE FUNCTION g.f(x integer, y text) RETURNS integer LANGUAGE sql AS 'SELECT 1'; "
    "CREATE PROCEDURE g.p(x integer) LANGUAGE sql AS 'SELECT 1'; CREATE TYPE g.ty AS (a int); "
    "CREATE AGGREGATE g.ag(integer) (SFUNC = int4pl, STYPE = integer); "
    // Twins whose names are complete quoted identifiers.
    "CREATE TABLE g.\"\"\"t1\"\"\" (a int); "
    "CREATE FUNCTION g.\"\"\"f\"\"\"(x integer, y text) RETURNS integer LANGUAGE sql AS 'SELECT 2'; "
    // A routine over a domain of the logon schema (public).
    "DROP DOMAIN IF EXISTS public.kvd; CREATE DOMAIN public.kvd AS integer; "
    "CREATE FUNCTION g.fd(public.kvd) RETURNS integer LANGUAGE sql AS 'SELECT 3';";

// The privileges of the nine kinds that roles other than the owner hold on the named objects of
// schema g (%1: their names as literals), as "object:grantee:privilege:YES|NO" sorted; a null access list read as its defaults.
const char *const kAclState =
    "SELECT COALESCE(string_agg(x, ',' ORDER BY x), '') FROM ("
    " SELECT o.name || ':' || COALESCE(r.rolname, 'public') || ':' || a.privilege_type || ':' ||"
    "        CASE WHEN a.is_grantable THEN 'YES' ELSE 'NO' END AS x"
    " FROM (SELECT c.relname AS name, c.relowner AS owner,"
    "              COALESCE(c.relacl, acldefault((CASE c.relkind WHEN 'S' THEN 's' ELSE 'r' END)::\"char\", c.relowner)) AS acl"
    "       FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'g' AND c.relkind IN ('r', 'S')"
    "       UNION ALL SELECT p.proname, p.proowner, COALESCE(p.proacl, acldefault('f', p.proowner))"
    "       FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = 'g'"
    "       UNION ALL SELECT t.typname, t.typowner, COALESCE(t.typacl, acldefault('T', t.typowner))"
    "       FROM pg_type t JOIN pg_namespace n ON n.oid = t.typnamespace JOIN pg_class tc ON tc.oid = t.typrelid"
    "       WHERE n.nspname = 'g' AND tc.relkind = 'c') o"
    " CROSS JOIN LATERAL aclexplode(o.acl) a LEFT JOIN pg_roles r ON r.oid = a.grantee"
    " WHERE a.grantee <> o.owner AND o.name IN (%1) AND a.privilege_type IN"
    "       ('DELETE','EXECUTE','INSERT','REFERENCES','SELECT','TRIGGER','TRUNCATE','UPDATE','USAGE')) s";

// The boxes as shown: nine left boxes, a blank, nine right boxes; x ticked, ~ greyed, . clear,
// - disabled.
QString boxText(const TfrmGrant *W)
{
    auto c = [](Qt::CheckState s, bool enabled) {
        return !enabled ? QLatin1Char('-') : s == Qt::Checked ? QLatin1Char('x') : s == Qt::PartiallyChecked ? QLatin1Char('~') : QLatin1Char('.');
    };
    QString left, right;
    for (int i = 0; i < kvGrantItemCount; ++i) {
        left += c(W->chkGrant->GetStateL(i), W->chkGrant->GetItemEnabledL(i));
        right += c(W->chkGrant->GetStateR(i), W->chkGrant->GetItemEnabledR(i));
    }
    return left + QLatin1Char(' ') + right;
}

} // namespace

class TestFGrant : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void cases_data();
    void cases();
    void failingGrantLeavesPrivilege_data();
    void failingGrantLeavesPrivilege();
    void revokeRowsTogether();
    void oneWindowPerConnectionReadsSelectionOnActivation();
    void readFailureStops();
    void lostSessionToldOnce_data();
    void lostSessionToldOnce();
    void escapeStopsBeforeTheNextObject();
    void doubleClickAndLayout();

private:
    // The placeholders of a case: %A, %B and %C the quoted roles, %O the quoted owner.
    QString sql(QString Text) const;
    // Role names in a catalogue text replaced by A, B and O.
    QString named(QString Text) const;
    // The state of the named objects (the two tables by default).
    static QString aclSQL(const QStringList &Names = {"t1", "t2"})
    {
        QStringList literals;
        for (const QString &n : Names)
            literals << QuoteLiteral(n);
        return QString::fromLatin1(kAclState).arg(literals.join(QLatin1Char(',')));
    }
    QString aclState(const QStringList &Names = {"t1", "t2"}) const { return sorted(FDb->scalar(aclSQL(Names))); }
    // A comma list of catalogue rows with the role names replaced, sorted.
    QString sorted(const QString &Rows) const
    {
        QStringList rows = named(Rows).split(QLatin1Char(','), Qt::SkipEmptyParts);
        rows.sort();
        return rows.join(QLatin1Char(','));
    }
    // Selects the objects in the list of schema g and runs the connection window's 権限(&G).
    TfrmGrant *open(const QStringList &Names);
    // The lower list as "object:grantee:privilege:YES|NO" sorted, the owner's rows left out.
    QString lowerList(const TfrmGrant *W) const;
    void activate(QWidget *W);

    std::unique_ptr<KvTestDatabase> FDb;
    QString FA, FB, FOwner;
    QString FC; // the twin of FB: its name in double quotes
    KvWindowHost FHost;
    std::unique_ptr<KvDialogAnswers> FAnswers;
    // What the window sends: every GRANT and REVOKE names its object with its schema.
    std::unique_ptr<KvQualifiedWatch> FQualified;
};

void TestFGrant::initTestCase()
{
    KvSubInitialize();
    KvRegisterGrantWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("fgrant"));
    KV_REQUIRE_DB(*FDb);
    const QString suffix = QStringLiteral("_") + QString::number(QDateTime::currentMSecsSinceEpoch() % 100000000, 36) +
                           QString::number(QCoreApplication::applicationPid(), 36);
    FA = QStringLiteral("kvg A\"q") + suffix;
    FB = QStringLiteral("kvg_b") + suffix;
    FC = qi(FB);
    FOwner = FDb->server().user;
    QCOMPARE(FDb->exec(QStringLiteral("CREATE ROLE %1 LOGIN; CREATE ROLE %2 NOLOGIN; CREATE ROLE %3 NOLOGIN;").arg(qi(FA), qi(FB), qi(FC))),
             QString());
}

void TestFGrant::cleanupTestCase()
{
    if (FDb && FDb->ok()) {
        FDb->exec(QStringLiteral("DROP EVENT TRIGGER IF EXISTS kv_no_grant; DROP SCHEMA IF EXISTS g CASCADE"));
        for (const QString &r : {FA, FB, FC}) {
            FDb->exec(QStringLiteral("DROP OWNED BY %1 CASCADE; DROP ROLE IF EXISTS %1").arg(qi(r)));
            QVERIFY2(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = ") + ql(r)) == QLatin1String("0"),
                     qPrintable(r));
        }
    }
    FDb.reset();
    KvSubFinalize();
}

void TestFGrant::init()
{
    Option.UseLowerName = true;
    Option.UpdateToCommit = true;
    Option.TreeData = false;
    QCOMPARE(FDb->exec(QLatin1String(kFixture)), QString());
    FAnswers = std::make_unique<KvDialogAnswers>(IDYES);
    FQualified = std::make_unique<KvQualifiedWatch>(QList<const KvTestDatabase *>{FDb.get()});
    FHost.Start(*FDb, QStringLiteral("public"), QSize(1200, 800));
    QVERIFY(FHost.Form);
}

void TestFGrant::cleanup()
{
    const QStringList unqualified = FQualified ? FQualified->unqualified() : QStringList();
    FQualified.reset();
    FHost.Stop();
    FAnswers.reset();
    Option.UpdateToCommit = true;
    QVERIFY2(unqualified.isEmpty(), qPrintable(unqualified.join(QLatin1Char('\n'))));
}

QString TestFGrant::sql(QString Text) const
{
    return Text.replace(QStringLiteral("%A"), qi(FA))
        .replace(QStringLiteral("%B"), qi(FB))
        .replace(QStringLiteral("%C"), qi(FC))
        .replace(QStringLiteral("%O"), qi(FOwner));
}

QString TestFGrant::named(QString Text) const
{
    // FC is FB in double quotes: it reads "B".
    return Text.replace(FA, QStringLiteral("A")).replace(FB, QStringLiteral("B"));
}

TfrmGrant *TestFGrant::open(const QStringList &Names)
{
    if (!FHost.ShowList(QStringLiteral("g")) || !FHost.SelectRows(Names))
        return nullptr;
    FHost.Form->mnuObjectClick(); // the commands follow the selection
    QAction *grant = FHost.Form->ObjectAction(QStringLiteral("actGrant"));
    if (!grant || !grant->isEnabled())
        return nullptr;
    grant->trigger();
    const QList<TfrmGrant *> windows = FHost.Windows<TfrmGrant>();
    return windows.isEmpty() ? nullptr : windows.last();
}

QString TestFGrant::lowerList(const TfrmGrant *W) const
{
    QStringList rows;
    for (int i = 0; i < W->lstGrant->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *r = W->lstGrant->topLevelItem(i);
        if (r->text(0) == FOwner)
            continue;
        // The object column holds the quoted schema and name.
        const QString object = ExtractQuotedIdent(r->text(3).mid(r->text(3).indexOf(QLatin1Char('.')) + 1));
        rows << object + QLatin1Char(':') + r->text(0) + QLatin1Char(':') + r->text(1) + QLatin1Char(':') + r->text(2);
    }
    return sorted(rows.join(QLatin1Char(',')));
}

void TestFGrant::activate(QWidget *W)
{
    FHost.Main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FHost.Main.get()));
    FHost.Main->mdiArea->setActiveSubWindow(FHost.Main->SubWindowOf(W));
    QTRY_VERIFY(FHost.Main->mdiArea->activeSubWindow() == FHost.Main->SubWindowOf(W));
}

// ---------------------------------------------------------------------------------------------

void TestFGrant::cases_data()
{
    QTest::addColumn<QStringList>("names");    // objects selected in the connection window
    QTest::addColumn<QString>("setup");        // privileges given before the window opens
    QTest::addColumn<QString>("grantee");      // A, B, C (B's twin), public or O (the owner)
    QTest::addColumn<QString>("boxes");        // box states shown for the grantee
    QTest::addColumn<QString>("clicks");       // L<n> / R<n>: a click on the left / right box of item n
    QTest::addColumn<QStringList>("sent");     // the statements sent
    QTest::addColumn<QString>("message");      // the last message
    QTest::addColumn<QString>("after");        // the access lists afterwards

    const QString granted = QStringLiteral("権限を付与しました。"), nothing = QStringLiteral("変更箇所が見つかりませんでした。");
    const QStringList two{"t1", "t2"};
    QTest::newRow("all: grant option added")
        << two << "GRANT SELECT ON g.t1, g.t2 TO %A" << "A" << ".-..x...- .-......-" << "R4"
        << QStringList{"REVOKE SELECT ON TABLE \"g\".\"t1\" FROM %A", "GRANT SELECT ON TABLE \"g\".\"t1\" TO %A WITH GRANT OPTION",
                       "REVOKE SELECT ON TABLE \"g\".\"t2\" FROM %A", "GRANT SELECT ON TABLE \"g\".\"t2\" TO %A WITH GRANT OPTION"}
        << granted << "t1:A:SELECT:YES,t2:A:SELECT:YES";
    QTest::newRow("all with option: option withdrawn")
        << two << "GRANT SELECT, INSERT ON g.t1, g.t2 TO %A WITH GRANT OPTION" << "A" << ".-x.x...- .-x.x...-" << "R4"
        << QStringList{"REVOKE SELECT ON TABLE \"g\".\"t1\" FROM %A", "GRANT SELECT ON TABLE \"g\".\"t1\" TO %A",
                       "REVOKE SELECT ON TABLE \"g\".\"t2\" FROM %A", "GRANT SELECT ON TABLE \"g\".\"t2\" TO %A"}
        << granted << "t1:A:INSERT:YES,t1:A:SELECT:NO,t2:A:INSERT:YES,t2:A:SELECT:NO";
    QTest::newRow("some: greyed untouched, another ticked")
        << two << "GRANT SELECT ON g.t1 TO %A" << "A" << ".-..~...- .-......-" << "L2"
        << QStringList{"REVOKE INSERT ON TABLE \"g\".\"t1\" FROM %A", "GRANT INSERT ON TABLE \"g\".\"t1\" TO %A",
                       "REVOKE INSERT ON TABLE \"g\".\"t2\" FROM %A", "GRANT INSERT ON TABLE \"g\".\"t2\" TO %A"}
        << granted << "t1:A:INSERT:NO,t1:A:SELECT:NO,t2:A:INSERT:NO";
    QTest::newRow("some: greyed clicked to clear")
        << two << "GRANT SELECT ON g.t1 TO %A" << "A" << ".-..~...- .-......-" << "L4 L4"
        << QStringList{"REVOKE SELECT ON TABLE \"g\".\"t1\" FROM %A", "REVOKE SELECT ON TABLE \"g\".\"t2\" FROM %A"} << granted << "";
    QTest::newRow("some with option: greyed left, option changed")
        << two << "GRANT SELECT ON g.t1 TO %A WITH GRANT OPTION" << "A" << ".-..~...- .-..~...-" << "L4 L4 L4"
        << QStringList{} << nothing << "t1:A:SELECT:YES";
    QTest::newRow("some with option: ticked, option kept per table")
        << two << "GRANT SELECT ON g.t1 TO %A WITH GRANT OPTION" << "A" << ".-..~...- .-..~...-" << "L4"
        << QStringList{"REVOKE SELECT ON TABLE \"g\".\"t1\" FROM %A", "GRANT SELECT ON TABLE \"g\".\"t1\" TO %A WITH GRANT OPTION",
                       "REVOKE SELECT ON TABLE \"g\".\"t2\" FROM %A", "GRANT SELECT ON TABLE \"g\".\"t2\" TO %A"}
        << granted << "t1:A:SELECT:YES,t2:A:SELECT:NO";
    QTest::newRow("none: granted with option in one click")
        << two << "" << "A" << ".-......- .-......-" << "R7"
        << QStringList{"REVOKE UPDATE ON TABLE \"g\".\"t1\" FROM %A", "GRANT UPDATE ON TABLE \"g\".\"t1\" TO %A WITH GRANT OPTION",
                       "REVOKE UPDATE ON TABLE \"g\".\"t2\" FROM %A", "GRANT UPDATE ON TABLE \"g\".\"t2\" TO %A WITH GRANT OPTION"}
        << granted << "t1:A:UPDATE:YES,t2:A:UPDATE:YES";
    QTest::newRow("PUBLIC on some")
        << two << "GRANT SELECT ON g.t1 TO PUBLIC" << "public" << ".-..~...- ---------" << "L4"
        << QStringList{"REVOKE SELECT ON TABLE \"g\".\"t1\" FROM PUBLIC", "GRANT SELECT ON TABLE \"g\".\"t1\" TO PUBLIC",
                       "REVOKE SELECT ON TABLE \"g\".\"t2\" FROM PUBLIC", "GRANT SELECT ON TABLE \"g\".\"t2\" TO PUBLIC"}
        << granted << "t1:public:SELECT:NO,t2:public:SELECT:NO";
    QTest::newRow("group role, tables and a sequence")
        << QStringList{"t1", "t2", "q"} << "GRANT SELECT ON g.t1, g.q TO %B" << "B" << ".-..~.... .-......." << "L8"
        << QStringList{"REVOKE USAGE ON SEQUENCE \"g\".\"q\" FROM %B", "GRANT USAGE ON SEQUENCE \"g\".\"q\" TO %B"}
        << granted << "q:B:SELECT:NO,q:B:USAGE:NO,t1:B:SELECT:NO";
    QTest::newRow("sequence")
        << QStringList{"q"} << "GRANT USAGE ON SEQUENCE g.q TO %A" << "A" << "----.--.x ----.--.." << "L7"
        << QStringList{"REVOKE UPDATE ON SEQUENCE \"g\".\"q\" FROM %A", "GRANT UPDATE ON SEQUENCE \"g\".\"q\" TO %A"}
        << granted << "q:A:UPDATE:NO,q:A:USAGE:NO";
    QTest::newRow("function: PUBLIC's default EXECUTE revoked")
        << QStringList{"f"} << "" << "public" << "-x------- ---------" << "L1"
        << QStringList{"REVOKE EXECUTE ON FUNCTION \"g\".\"f\"(\"int4\",\"text\") FROM PUBLIC"} << granted << "";
    QTest::newRow("procedure")
        << QStringList{"p"} << "" << "A" << "-.------- -.-------" << "L1"
        << QStringList{"REVOKE EXECUTE ON PROCEDURE \"g\".\"p\"(\"int4\") FROM %A", "GRANT EXECUTE ON PROCEDURE \"g\".\"p\"(\"int4\") TO %A"}
        << granted << "p:A:EXECUTE:NO,p:public:EXECUTE:NO";
    QTest::newRow("function and procedure, held on one")
        << QStringList{"f", "p"} << "GRANT EXECUTE ON FUNCTION g.f(integer, text) TO %A" << "A" << "-~------- -.-------" << "L1"
        << QStringList{"REVOKE EXECUTE ON FUNCTION \"g\".\"f\"(\"int4\",\"text\") FROM %A",
                       "GRANT EXECUTE ON FUNCTION \"g\".\"f\"(\"int4\",\"text\") TO %A",
                       "REVOKE EXECUTE ON PROCEDURE \"g\".\"p\"(\"int4\") FROM %A", "GRANT EXECUTE ON PROCEDURE \"g\".\"p\"(\"int4\") TO %A"}
        << granted << "f:A:EXECUTE:NO,f:public:EXECUTE:NO,p:A:EXECUTE:NO,p:public:EXECUTE:NO";
    QTest::newRow("aggregate")
        << QStringList{"ag"} << "" << "A" << "-.------- -.-------" << "L1"
        << QStringList{"REVOKE EXECUTE ON FUNCTION \"g\".\"ag\"(\"int4\") FROM %A", "GRANT EXECUTE ON FUNCTION \"g\".\"ag\"(\"int4\") TO %A"}
        << granted << "ag:A:EXECUTE:NO,ag:public:EXECUTE:NO";
    // The argument's type is named with its schema, the logon schema too: the statements reach
    // the routine whatever path they run under.
    QTest::newRow("function over a domain of the logon schema")
        << QStringList{"fd"} << "" << "A" << "-.------- -.-------" << "L1"
        << QStringList{"REVOKE EXECUTE ON FUNCTION \"g\".\"fd\"(\"public\".\"kvd\") FROM %A",
                       "GRANT EXECUTE ON FUNCTION \"g\".\"fd\"(\"public\".\"kvd\") TO %A"}
        << granted << "fd:A:EXECUTE:NO,fd:public:EXECUTE:NO";
    QTest::newRow("type")
        << QStringList{"ty"} << "" << "A" << "--------. --------." << "R8"
        << QStringList{"REVOKE USAGE ON TYPE \"g\".\"ty\" FROM %A", "GRANT USAGE ON TYPE \"g\".\"ty\" TO %A WITH GRANT OPTION"}
        << granted << "ty:A:USAGE:YES,ty:public:USAGE:NO";
    // A name that is a complete quoted identifier names that object and that role, not their twins.
    QTest::newRow("twin table, twin role")
        << QStringList{"\"t1\""} << "GRANT SELECT ON g.\"\"\"t1\"\"\" TO %B; GRANT SELECT ON g.t1 TO %C" << "C"
        << ".-......- .-......-" << "L4"
        << QStringList{"REVOKE SELECT ON TABLE \"g\".\"\"\"t1\"\"\" FROM %C", "GRANT SELECT ON TABLE \"g\".\"\"\"t1\"\"\" TO %C"}
        << granted << "\"t1\":\"B\":SELECT:NO,\"t1\":B:SELECT:NO";
    QTest::newRow("twin function, twin role")
        << QStringList{"\"f\""} << "" << "C" << "-.------- -.-------" << "L1"
        << QStringList{"REVOKE EXECUTE ON FUNCTION \"g\".\"\"\"f\"\"\"(\"int4\",\"text\") FROM %C",
                       "GRANT EXECUTE ON FUNCTION \"g\".\"\"\"f\"\"\"(\"int4\",\"text\") TO %C"}
        << granted << "\"f\":\"B\":EXECUTE:NO,\"f\":public:EXECUTE:NO";
    QTest::newRow("indexes only") << QStringList{"t1_i", "t2_i"} << "GRANT SELECT ON g.t1 TO %A" << "A" << "--------- ---------" << ""
                                  << QStringList{} << nothing << "";
    QTest::newRow("a table and its index")
        << QStringList{"t1", "t1_i"} << "GRANT SELECT ON g.t1 TO %A" << "A" << ".-..~...- .-......-" << "L4"
        << QStringList{"REVOKE SELECT ON TABLE \"g\".\"t1\" FROM %A", "GRANT SELECT ON TABLE \"g\".\"t1\" TO %A"} << granted
        << "t1:A:SELECT:NO";
    QTest::newRow("owner, default privileges") << QStringList{"t1", "t2"} << "" << "O" << "x-xxxxxx- .-......-" << "" << QStringList{}
                                               << nothing << "";
    QTest::newRow("owner, privileges taken from itself")
        << QStringList{"t1", "t2"} << "REVOKE ALL ON g.t1 FROM %O" << "O" << "~-~~~~~~- .-......-" << "L0"
        << QStringList{"REVOKE DELETE ON TABLE \"g\".\"t1\" FROM %O", "GRANT DELETE ON TABLE \"g\".\"t1\" TO %O",
                       "REVOKE DELETE ON TABLE \"g\".\"t2\" FROM %O", "GRANT DELETE ON TABLE \"g\".\"t2\" TO %O"}
        << granted << "";
}

void TestFGrant::cases()
{
    QFETCH(QStringList, names);
    QFETCH(QString, setup);
    QFETCH(QString, grantee);
    QFETCH(QString, boxes);
    QFETCH(QString, clicks);
    QFETCH(QStringList, sent);
    QFETCH(QString, message);
    QFETCH(QString, after);
    if (!setup.isEmpty())
        QCOMPARE(FDb->exec(sql(setup)), QString());
    const QString before = aclState(names);
    // The user works in schema g (the SQL window's SET): the window's statements name their
    // objects whatever the path, and leave it as the user set it.
    FHost.Form->ExecuteSQL(QStringLiteral("SET search_path TO g"));
    TfrmGrant *w = open(names);
    QVERIFY(w);
    QCOMPARE(int(w->Objects().size()), int(names.size()));
    // The lower list shows what the catalogue holds.
    QCOMPARE(lowerList(w), before);
    const QString role = grantee == QLatin1String("A")   ? FA
                         : grantee == QLatin1String("B") ? FB
                         : grantee == QLatin1String("C") ? FC
                         : grantee == QLatin1String("O") ? FOwner
                                                         : grantee;
    QVERIFY(w->SelectGrantee(role));
    QCOMPARE(boxText(w), boxes);
    QVERIFY(w->actExec->isEnabled());
    for (const QString &c : clicks.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        (c[0] == QLatin1Char('L') ? w->chkGrant->ToggleL(c.mid(1).toInt()) : w->chkGrant->ToggleR(c.mid(1).toInt()));
    FAnswers->clear();
    w->actExec->trigger();
    QCOMPARE(FAnswers->texts.value(0), QStringLiteral("権限を付与しますか？"));
    QStringList expected;
    for (const QString &s : std::as_const(sent))
        expected << sql(s);
    QCOMPARE(w->SentStatements(), expected);
    // The statements reached the server as the cleanup's check sees them.
    for (const QString &s : std::as_const(expected))
        QVERIFY2(FQualified->recorder().statements().contains(s), qPrintable(s));
    QCOMPARE(FAnswers->last(), message);
    QCOMPARE(aclState(names), after);
    // The window read the privileges again: the lower list and the boxes follow.
    QCOMPARE(lowerList(w), after);
    QCOMPARE(w->Grantee(), role);
    // After a run the boxes are read again; with nothing to do they stay as the user left them.
    QCOMPARE(w->Changed(), sent.isEmpty() && !clicks.isEmpty());
    QVERIFY(!w->Modified());
    QCOMPARE(FHost.Form->OpenSQL(QStringLiteral("SHOW search_path"))->AsString(0), QStringLiteral("g"));
    FHost.Form->qryExec->Close();
}

// An event trigger refuses every GRANT: the REVOKE before it is undone with it, the run stops at
// that object, and the message names the object, the statement and the reason. In explicit
// transactions the user's transaction stays open and usable, and a later successful run is
// visible to other sessions only after the user's COMMIT.
void TestFGrant::failingGrantLeavesPrivilege_data()
{
    QTest::addColumn<bool>("autoCommit");
    QTest::newRow("autocommit") << true;
    QTest::newRow("explicit transactions") << false;
}

void TestFGrant::failingGrantLeavesPrivilege()
{
    QFETCH(bool, autoCommit);
    QCOMPARE(FDb->exec(sql(QStringLiteral(
                 "GRANT SELECT ON g.t1, g.t2 TO %A; "
                 "CREATE FUNCTION g.no_grant() RETURNS event_trigger LANGUAGE plpgsql AS "
                 "$$BEGIN RAISE EXCEPTION 'no grants here'; END$$; "
                 "CREATE EVENT TRIGGER kv_no_grant ON ddl_command_start WHEN TAG IN ('GRANT') EXECUTE FUNCTION g.no_grant();"))),
             QString());
    Option.UpdateToCommit = autoCommit;
    FHost.CloseAll();
    FHost.Form = FHost.Connect(*FDb, QStringLiteral("public"));
    QVERIFY(FHost.Form);
    TfrmObject *form = FHost.Form;
    QCOMPARE(form->dbsMain->InTransaction(), !autoCommit);
    TfrmGrant *w = open({"t1", "t2"});
    QVERIFY(w);
    QVERIFY(w->SelectGrantee(FA));
    QCOMPARE(boxText(w), QStringLiteral(".-..x...- .-......-"));
    w->chkGrant->ToggleR(4);
    FAnswers->clear();
    w->actExec->trigger();
    QCOMPARE(w->SentStatements(), (QStringList{sql("REVOKE SELECT ON TABLE \"g\".\"t1\" FROM %A"),
                                               sql("GRANT SELECT ON TABLE \"g\".\"t1\" TO %A WITH GRANT OPTION")}));
    const QString msg = FAnswers->last();
    QVERIFY2(msg.startsWith(QStringLiteral("権限の付与に失敗しました。")), qPrintable(msg));
    QVERIFY2(msg.contains(QStringLiteral("TABLE \"g\".\"t1\"\n")) && msg.contains(QStringLiteral("no grants here")) &&
                 msg.contains(QStringLiteral("残りの 1 個")),
             qPrintable(msg));
    QVERIFY(!msg.contains(QStringLiteral("権限を付与しました。")));
    // Nothing changed, as the server and the window's own session see it.
    QCOMPARE(aclState(), QStringLiteral("t1:A:SELECT:NO,t2:A:SELECT:NO"));
    QCOMPARE(lowerList(w), QStringLiteral("t1:A:SELECT:NO,t2:A:SELECT:NO"));
    QCOMPARE(form->dbsMain->InTransaction(), !autoCommit);
    QCOMPARE(sorted(form->OpenSQL(aclSQL())->AsString(0)), QStringLiteral("t1:A:SELECT:NO,t2:A:SELECT:NO"));
    form->qryExec->Close();

    // Without the trigger the same change goes through.
    QCOMPARE(FDb->exec(QStringLiteral("DROP EVENT TRIGGER kv_no_grant")), QString());
    QCOMPARE(boxText(w), QStringLiteral(".-..x...- .-......-"));
    w->chkGrant->ToggleR(4);
    w->actExec->trigger();
    QCOMPARE(FAnswers->last(), QStringLiteral("権限を付与しました。"));
    QCOMPARE(sorted(form->OpenSQL(aclSQL())->AsString(0)), QStringLiteral("t1:A:SELECT:YES,t2:A:SELECT:YES"));
    form->qryExec->Close();
    if (!autoCommit) {
        // Still the user's transaction: others see it after COMMIT.
        QVERIFY(form->dbsMain->InTransaction());
        QCOMPARE(aclState(), QStringLiteral("t1:A:SELECT:NO,t2:A:SELECT:NO"));
        form->dbsMain->Commit();
    }
    QCOMPARE(aclState(), QStringLiteral("t1:A:SELECT:YES,t2:A:SELECT:YES"));
}

// Rows of the lower list go together: A's SELECT was passed on to B, so revoking it fails without
// CASCADE and A's INSERT stays too; with CASCADE both go, and B's SELECT with them.
void TestFGrant::revokeRowsTogether()
{
    QCOMPARE(FDb->exec(sql(QStringLiteral("GRANT USAGE ON SCHEMA g TO %A; GRANT SELECT ON g.t1 TO %A WITH GRANT OPTION; "
                                          "GRANT INSERT ON g.t1 TO %A; SET ROLE %A; GRANT SELECT ON g.t1 TO %B; RESET ROLE;"))),
             QString());
    TfrmGrant *w = open({"t1"});
    QVERIFY(w);
    const QString before = QStringLiteral("t1:A:INSERT:NO,t1:A:SELECT:YES,t1:B:SELECT:NO");
    QCOMPARE(lowerList(w), before);
    auto selectRows = [&] {
        w->lstGrant->clearSelection();
        for (int i = 0; i < w->lstGrant->topLevelItemCount(); ++i) {
            QTreeWidgetItem *r = w->lstGrant->topLevelItem(i);
            if (r->text(0) == FA)
                r->setSelected(true);
        }
        return w->lstGrant->selectedItems().size();
    };
    QCOMPARE(selectRows(), 2);
    FAnswers->clear();
    w->popRevoke->trigger();
    QCOMPARE(FAnswers->texts.value(0), QStringLiteral("オブジェクト権限を取り消しますか？"));
    QCOMPARE(FAnswers->options(), QStringList{QStringLiteral("CASCADE オプション")});
    QCOMPARE(w->SentStatements(), QStringList{sql("REVOKE INSERT ON TABLE \"g\".\"t1\" FROM %A")} +
                                      QStringList{sql("REVOKE SELECT ON TABLE \"g\".\"t1\" FROM %A")});
    QVERIFY2(FAnswers->last().startsWith(QStringLiteral("権限の取り消しに失敗しました。")), qPrintable(FAnswers->last()));
    QCOMPARE(aclState(), before);
    QCOMPARE(lowerList(w), before);

    // Again with CASCADE, this time by the Delete key.
    QCOMPARE(selectRows(), 2);
    FAnswers->tick = {QStringLiteral("CASCADE オプション")};
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(w->lstGrant, &del);
    QCOMPARE(w->SentStatements(), (QStringList{sql("REVOKE INSERT ON TABLE \"g\".\"t1\" FROM %A CASCADE"),
                                               sql("REVOKE SELECT ON TABLE \"g\".\"t1\" FROM %A CASCADE")}));
    QCOMPARE(FAnswers->last(), QStringLiteral("権限を取り消しました。"));
    QCOMPARE(aclState(), QString());
    QCOMPARE(lowerList(w), QString());
    // No row chosen: nothing is asked.
    FAnswers->clear();
    w->lstGrant->clearSelection();
    w->popRevoke->trigger();
    QVERIFY(FAnswers->texts.isEmpty());
}

void TestFGrant::oneWindowPerConnectionReadsSelectionOnActivation()
{
    QCOMPARE(FDb->exec(sql(QStringLiteral("GRANT SELECT ON g.t2 TO %A"))), QString());
    TfrmGrant *w = open({"t1"});
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("権限付与 - ") + FHost.Form->ConnectionKey());
    QCOMPARE(w->Objects().size(), 1);
    QCOMPARE(w->Objects()[0].Name, QStringLiteral("t1"));
    QVERIFY(w->SelectGrantee(FA));
    QCOMPARE(boxText(w), QStringLiteral(".-......- .-......-"));
    // Another selection in the connection window, then back to the privileges window.
    activate(FHost.Form);
    QVERIFY(FHost.SelectRows({"t2", "q"}));
    activate(w);
    QTRY_COMPARE(w->Objects().size(), 2);
    // In the list's order.
    QCOMPARE(w->Objects()[0].Name, QStringLiteral("q"));
    QCOMPARE(w->Objects()[1].Name, QStringLiteral("t2"));
    QCOMPARE(w->Grantee(), FA);
    QCOMPARE(boxText(w), QStringLiteral(".-..~.... .-......."));
    QCOMPARE(lowerList(w), QStringLiteral("t2:A:SELECT:NO"));
    // The command again: the same window comes to the front with the new selection.
    activate(FHost.Form);
    QVERIFY(FHost.SelectRows({"f"}));
    TfrmGrant *again = open({"f"});
    QCOMPARE(again, w);
    QCOMPARE(FHost.Count<TfrmGrant>(), 1);
    QTRY_COMPARE(w->Objects().size(), 1);
    QCOMPARE(w->Objects()[0].ObjType, int(otFunction));
    QVERIFY(w->Objects()[0].OID > 0);
}

void TestFGrant::readFailureStops()
{
    TfrmGrant *w = open({"t1", "t2"});
    QVERIFY(w);
    QVERIFY(w->SelectGrantee(FA));
    w->chkGrant->ToggleL(4);
    const int pid = FHost.Form->MYSID;
    QVERIFY(pid > 0);
    // The server ends the session before it answers (the window's events do not run meanwhile).
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT pg_terminate_backend(%1, 120000)").arg(pid)), QStringLiteral("t"));
    FAnswers->clear();
    w->actExec->trigger();
    // The question, then the reason the privileges could not be read; nothing was sent.
    QCOMPARE(FAnswers->texts.size(), 2);
    QVERIFY2(FAnswers->last().startsWith(QStringLiteral("権限を読み込めませんでした。\n\nTABLE \"g\".\"t1\"\n")), qPrintable(FAnswers->last()));
    QVERIFY(w->SentStatements().isEmpty());
    // Reading again stops at the first object as well, the boxes off; the window stays. The loss
    // was told by the first message: it is not told again.
    FAnswers->clear();
    QVERIFY(!w->LoadGrants());
    QCOMPARE(FAnswers->texts.size(), 0);
    QCOMPARE(boxText(w), QStringLiteral("--------- ---------"));
    QCOMPARE(w->lstGrant->topLevelItemCount(), 0);
    QCOMPARE(FHost.Count<TfrmGrant>(), 1);
    QCOMPARE(aclState(), QString());
}

// A session the server ended is told once, whichever command of the window meets it: its
// message says so with the server's words, and the connection window's offer to log on again
// only asks. Yes logs on again.
void TestFGrant::lostSessionToldOnce_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("message"); // how the message that tells the loss begins
    QTest::newRow("activation reads the privileges") << "activate" << QStringLiteral("権限を読み込めませんでした。");
    QTest::newRow("実行") << "execute" << QStringLiteral("権限を読み込めませんでした。");
    QTest::newRow("権限の取消 of a row") << "revoke" << QStringLiteral("権限の取り消しに失敗しました。");
}

void TestFGrant::lostSessionToldOnce()
{
    QFETCH(QString, road);
    QFETCH(QString, message);
    QCOMPARE(FDb->exec(sql(QStringLiteral("GRANT SELECT ON g.t1 TO %A"))), QString());
    TfrmGrant *w = open({"t1"});
    QVERIFY(w);
    QVERIFY(w->SelectGrantee(FA));
    w->chkGrant->ToggleL(2);
    for (int i = 0; i < w->lstGrant->topLevelItemCount(); ++i)
        if (w->lstGrant->topLevelItem(i)->text(0) == FA)
            w->lstGrant->topLevelItem(i)->setSelected(true);
    QCOMPARE(w->lstGrant->selectedItems().size(), 1);
    const int pid = FHost.Form->MYSID;
    QVERIFY(pid > 0);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)), QStringLiteral("t"));
    QTRY_COMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(pid)), QStringLiteral("0"));
    FAnswers->clear();
    if (road == QLatin1String("activate")) {
        activate(FHost.Form);
        activate(w);
    } else if (road == QLatin1String("execute")) {
        w->actExec->trigger();
    } else {
        w->popRevoke->trigger();
    }
    const QString offer = QStringLiteral("同じ設定で再接続しますか？");
    QTRY_VERIFY_WITH_TIMEOUT(FAnswers->shown(offer), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(FHost.Form->dbsMain->Connected() && !FHost.Form->dbsMain->Lost(), 10000);
    const QString all = FAnswers->texts.join(QStringLiteral("\n|"));
    // The loss and the server's words once, in the command's message; the offer only asks.
    QCOMPARE(all.count(QStringLiteral("terminating connection due to administrator command")), 1);
    QCOMPARE(FAnswers->texts.filter(offer).size(), 1);
    const QString told = FAnswers->texts.filter(QStringLiteral("terminating connection")).value(0);
    QVERIFY2(told.startsWith(message), qPrintable(all));
    QVERIFY2(told.contains(QStringLiteral("データベースとの接続が切断されました。")), qPrintable(all));
    QVERIFY2(FAnswers->texts.filter(offer).first().endsWith(QStringLiteral("データベースとの接続が切断されています。") + offer),
             qPrintable(all));
    // Nothing was granted or revoked.
    QCOMPARE(aclState({"t1"}), QStringLiteral("t1:A:SELECT:NO"));
}

// Escape is asked before each object: pressed at once, nothing is sent and the message says how
// far the run came.
void TestFGrant::escapeStopsBeforeTheNextObject()
{
    TfrmGrant *w = open({"t1", "t2"});
    QVERIFY(w);
    QVERIFY(w->SelectGrantee(FA));
    w->chkGrant->ToggleL(4);
    FAnswers->clear();
    QTimer::singleShot(0, [] { KvEscapePoll::SimulateEscape(); });
    w->actExec->trigger();
    QVERIFY(w->SentStatements().isEmpty());
    QCOMPARE(FAnswers->last(), QStringLiteral("[ESC]キーで中断しました。2 個中 0 個のオブジェクトの権限を変更しました。"));
    QCOMPARE(aclState(), QString());
    // The boxes were read again: the click is gone.
    QCOMPARE(boxText(w), QStringLiteral(".-......- .-......-"));
}

void TestFGrant::doubleClickAndLayout()
{
    QCOMPARE(FDb->exec(sql(QStringLiteral("GRANT SELECT, UPDATE ON g.t1 TO %A WITH GRANT OPTION; GRANT SELECT ON g.t2 TO %B; "
                                          "GRANT INSERT ON g.t2 TO PUBLIC"))),
             QString());
    TfrmGrant *w = open({"t1", "t2", "q", "f"});
    QVERIFY(w);
    // The grantees: login roles and public (the own user marked), then the group roles.
    QStringList kinds;
    int publicRow = -1, mine = -1, group = -1;
    for (int i = 0; i < w->lstUser->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *r = w->lstUser->topLevelItem(i);
        kinds << r->text(1);
        if (r->text(0) == QLatin1String("public"))
            publicRow = i;
        if (r->text(0) == FOwner)
            mine = i;
        if (r->text(0) == FB)
            group = i;
    }
    QVERIFY(publicRow >= 0 && mine >= 0 && group > publicRow);
    QCOMPARE(kinds.indexOf(QStringLiteral("ROLE")), publicRow + 1);
    QCOMPARE(w->lstUser->topLevelItem(mine)->data(0, Qt::UserRole).toInt(), 3);
    QCOMPARE(w->lstUser->topLevelItem(group)->data(0, Qt::UserRole).toInt(), int(otRole));
    QCOMPARE(w->chkGrant->count(), kvGrantItemCount);
    QCOMPARE(w->chkGrant->item(1)->text(), QStringLiteral("EXECUTE(プログラム実行権)"));
    QVERIFY(!w->actExec->isEnabled());
    // 実行 without a grantee says so.
    w->lstUser->clearSelection();
    FAnswers->clear();
    w->Compile(nullptr);
    QCOMPARE(FAnswers->texts, QStringList{QStringLiteral("ユーザーを選択して下さい。")});
    // A double click on a grantee opens its window through the registry (none is registered
    // here: the connection window says so); on public nothing happens.
    QVERIFY(w->SelectGrantee(FA));
    w->chkGrant->ToggleL(0);
    QVERIFY(w->Changed());
    QVERIFY(!w->Modified());
    FAnswers->clear();
    emit w->lstUser->itemDoubleClicked(w->lstUser->topLevelItem(publicRow), 0);
    QVERIFY(FAnswers->texts.isEmpty());

    QWidget *frame = FHost.Main->SubWindowOf(w);
    QVERIFY(frame);
    frame->resize(900, 560);
    QApplication::processEvents();
    QCOMPARE(w->pnlGrant->height(), 209);
    QCOMPARE(w->chkGrant->width(), 217);
    const QString dir = qEnvironmentVariable("KV_SHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        QVERIFY(frame->grab().save(dir + QStringLiteral("/grant.png")));
    }
    // Closing with a clicked box asks nothing and grants nothing.
    const QString before = aclState();
    FAnswers->clear();
    QVERIFY(w->Changed());
    QVERIFY(w->CloseWindow());
    QVERIFY(FAnswers->texts.isEmpty());
    QCOMPARE(aclState(), before);
}

KV_TEST_MAIN(TestFGrant)
#include "test_fgrant.moc"
