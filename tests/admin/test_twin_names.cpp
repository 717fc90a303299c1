// Roles, users and tablespaces whose names are complete quoted identifiers ("r", quotes
// included) beside their twins without quotes (r). Both belong to the whole server: every name
// carries a tag of this run and is dropped at the end. For each, the definition window reaches
// exactly the object it shows (a change compiled there lands on it and not on the twin; its delete
// drops it and no other), and script output writes text that makes it again as it was after it
// was dropped, the twin untouched.
#include "fddlexec.h"
#include "fddlpreview.h"
#include "fobject.h"
#include "frole.h"
#include "ftbs.h"
#include "kvcommands.h"
#include "kvdialogs_testutil.h"
#include "kvexec_testutil.h"
#include "kvgrid.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_types.h"
#include "kvtbs_testutil.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

namespace {

QString qi(const QString &s) { return KvTbsIdent(s); }
QString ql(const QString &s) { return KvTbsLiteral(s); }

// What the catalogue holds of a role, the password aside: its pg_roles row, the roles it is a
// member of and the schema privileges it holds; empty when it is not there.
QString roleState(const KvTestDatabase &Db, const QString &Name)
{
    const QString n = ql(Name);
    if (Db.scalar(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = ") + n) != QLatin1String("1"))
        return QString();
    return Db.scalar(QStringLiteral("SELECT row(rolsuper, rolinherit, rolcreaterole, rolcreatedb, rolcanlogin, rolreplication, "
                                    "rolconnlimit, rolvaliduntil, rolconfig)::text FROM pg_roles WHERE rolname = ") + n) +
           QStringLiteral(" | ") +
           Db.scalar(QStringLiteral("SELECT string_agg(r.rolname || ':' || a.admin_option, ',' ORDER BY r.rolname) FROM pg_auth_members a "
                                    "JOIN pg_roles r ON r.oid = a.roleid JOIN pg_roles m ON m.oid = a.member WHERE m.rolname = ") + n) +
           QStringLiteral(" | ") +
           Db.scalar(QStringLiteral("SELECT string_agg(x, ',' ORDER BY x) FROM (SELECT n.nspname || ':' || a.privilege_type || ':' || "
                                    "a.is_grantable AS x FROM pg_namespace n, aclexplode(n.nspacl) a JOIN pg_roles g ON g.oid = a.grantee "
                                    "WHERE g.rolname = ") + n + QStringLiteral(") s"));
}

QString roleOid(const KvTestDatabase &Db, const QString &Name)
{
    return Db.scalar(QStringLiteral("SELECT coalesce((SELECT oid::text FROM pg_roles WHERE rolname = %1), 'none')").arg(ql(Name)));
}

// Owner, options, access list and comment of a tablespace; empty when it is not there.
QString tablespaceState(const KvTestDatabase &Db, const QString &Name)
{
    return Db.scalar(QStringLiteral(
                         "SELECT t.spcowner::regrole::text || ' | ' || pg_tablespace_location(t.oid) || ' | ' || "
                         "coalesce(array_to_string(t.spcoptions, ','), '') || ' | ' || coalesce((SELECT string_agg(e, ',' ORDER BY e COLLATE \"C\") "
                         "FROM (SELECT format('%s>%s:%s%s', a.grantor::regrole, CASE a.grantee WHEN 0 THEN 'PUBLIC' ELSE a.grantee::regrole::text END, "
                         "a.privilege_type, CASE WHEN a.is_grantable THEN '*' ELSE '' END) AS e FROM aclexplode(coalesce(t.spcacl, "
                         "acldefault('t', t.spcowner))) a) s), '<none>') || ' | ' || coalesce(shobj_description(t.oid, 'pg_tablespace'), '<null>') "
                         "FROM pg_tablespace t WHERE t.spcname = %1")
                         .arg(ql(Name)));
}

QString tablespaceOid(const KvTestDatabase &Db, const QString &Name)
{
    return Db.scalar(QStringLiteral("SELECT coalesce((SELECT oid::text FROM pg_tablespace WHERE spcname = %1), 'none')").arg(ql(Name)));
}

// A script of statements each followed by a ";" line, run one statement at a time (CREATE
// TABLESPACE runs in no transaction block); the first error, empty when every one ran.
QString runEach(const KvTestDatabase &Db, const QStringList &Lines)
{
    for (const QString &statement : Lines.join(u'\n').split(QStringLiteral("\n;"), Qt::SkipEmptyParts))
        if (!statement.trimmed().isEmpty() && statement.trimmed() != QLatin1String(";"))
            if (const QString e = Db.exec(statement); !e.isEmpty())
                return e + u'\n' + statement;
    return QString();
}

} // namespace

class TestAdminTwinNames : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void roleWindowAndScript_data();
    void roleWindowAndScript();
    void tablespaceWindowAndScript();

private:
    std::unique_ptr<KvTestDatabase> FDb;
    KvTestTablespaces FTbs{QStringLiteral("kvtwt")};
    QStringList FRoles;       // every role made here, dropped at the end
    QStringList FTablespaces; // the quoted twins (the plain ones are FTbs's)
    KvWindowHost FHost;
    std::unique_ptr<KvDialogAnswers> FUnexpected;
};

void TestAdminTwinNames::initTestCase()
{
    KvSubInitialize();
    KvRegisterRoleWindows();
    KvRegisterTablespaceWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("admintwins"));
    KV_REQUIRE_DB(*FDb);
    QVERIFY(FTbs.ok());
    QCOMPARE(KvLoadFixture(*FDb, QStringLiteral("twin_names_fixture.sql")), QString());
}

void TestAdminTwinNames::cleanupTestCase()
{
    FHost.Stop();
    if (FDb) {
        for (const QString &r : std::as_const(FRoles))
            FDb->exec(QStringLiteral("DROP OWNED BY %1").arg(qi(r)));
        FDb.reset();
    }
    {
        KvTestDatabase admin(QStringLiteral("kvtwtdrop"));
        if (admin.ok())
            for (const QString &t : std::as_const(FTablespaces))
                admin.exec(QStringLiteral("DROP TABLESPACE IF EXISTS %1").arg(qi(t)));
    }
    FTbs.DropAll(FRoles);
    KvSubFinalize();
}

void TestAdminTwinNames::init()
{
    KvResetOptions();
    Option.UseLowerName = true;
    Option.ShowDDL = false;
    ScriptOption.Owner = 0;
    FUnexpected = std::make_unique<KvDialogAnswers>(IDCANCEL);
    FHost.Start(*FDb, QStringLiteral("public"));
    QVERIFY(FHost.Form);
    TfrmDDLPreview::ExecHook() = [](TfrmDDLPreview *) { return int(QDialog::Accepted); };
}

void TestAdminTwinNames::cleanup()
{
    TfrmDDLPreview::ExecHook() = nullptr;
    FHost.Stop();
    const QStringList unexpected = FUnexpected->texts;
    FUnexpected.reset();
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QLatin1Char('|'))));
}

void TestAdminTwinNames::roleWindowAndScript_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("stem");
    QTest::newRow("role") << int(otRole) << "kvtwr";
    QTest::newRow("user") << int(otUser) << "kvtwu";
}

void TestAdminTwinNames::roleWindowAndScript()
{
    QFETCH(int, kind);
    QFETCH(QString, stem);
    // The twins, each a member of its own twin group and holding privileges on its own twin schema.
    const QString plain = stem + u'_' + FTbs.Tag(), quoted = qi(plain);
    const QString group = plain + QStringLiteral("_g"), quotedGroup = qi(group);
    FRoles << plain << quoted << group << quotedGroup;
    const QString login = kind == otUser ? QStringLiteral("LOGIN") : QStringLiteral("NOLOGIN");
    QCOMPARE(FDb->exec(QStringLiteral("CREATE ROLE %1 NOLOGIN; CREATE ROLE %2 NOLOGIN; CREATE ROLE %3 %5 CONNECTION LIMIT 3; "
                                      "CREATE ROLE %4 %5 CREATEDB; GRANT %1 TO %3; GRANT %2 TO %4 WITH ADMIN OPTION; "
                                      "GRANT USAGE ON SCHEMA tw TO %3; GRANT CREATE ON SCHEMA \"\"\"tw\"\"\" TO %4 WITH GRANT OPTION")
                           .arg(qi(group), qi(quotedGroup), qi(plain), qi(quoted), login)),
             QString());
    const QString twinState = roleState(*FDb, plain), twinOid = roleOid(*FDb, plain);
    const QString before = roleState(*FDb, quoted);
    QVERIFY(before.contains(quotedGroup + QStringLiteral(":t")));

    // Script output writes the quoted one; dropped, it comes back from the script as it was.
    const QStringList script = FHost.Form->ObjectScript(kind, QString(), quoted, QString(), QString(), 0, QString());
    QCOMPARE(FDb->exec(QStringLiteral("DROP OWNED BY %1; DROP ROLE %1").arg(qi(quoted))), QString());
    QCOMPARE(roleState(*FDb, quoted), QString());
    QVERIFY2(FDb->exec(script.join(u'\n')).isEmpty(), qPrintable(FDb->exec(script.join(u'\n')) + u'\n' + script.join(u'\n')));
    QCOMPARE(roleState(*FDb, quoted), before);
    QCOMPARE(roleState(*FDb, plain), twinState);
    QCOMPARE(roleOid(*FDb, plain), twinOid);

    // A change made in its window lands on it.
    auto *w = qobject_cast<TfrmRoleBase *>(FHost.Form->OpenObject(kind, QString(), quoted, omDefine, false, 0, 0, QString()));
    QVERIFY(w);
    QVERIFY(w->chkCreateDB->isChecked());
    w->chkCreateDB->click();
    QVERIFY(w->Modified());
    {
        KvDialogAnswers yes(IDYES);
        KvExecCloser closer;
        w->actCompile->trigger();
        QVERIFY2(!w->Modified(), qPrintable(yes.texts.join(u'|') + closer.Log));
    }
    QCOMPARE(roleState(*FDb, quoted), QString(before).replace(QStringLiteral("(f,t,f,t,"), QStringLiteral("(f,t,f,f,")));
    QCOMPARE(roleState(*FDb, plain), twinState);

    // Its delete drops it and leaves the twin.
    QCOMPARE(FDb->exec(QStringLiteral("DROP OWNED BY %1").arg(qi(quoted))), QString());
    {
        KvDialogAnswers yes(IDYES);
        QVERIFY2(w->DeleteObject(), qPrintable(yes.texts.join(u'|')));
    }
    QCOMPARE(roleOid(*FDb, quoted), QStringLiteral("none"));
    QCOMPARE(roleOid(*FDb, plain), twinOid);
    QCOMPARE(roleState(*FDb, plain), twinState);
}

void TestAdminTwinNames::tablespaceWindowAndScript()
{
    const QString plain = FTbs.Name(QStringLiteral("t")), quoted = qi(plain);
    FTablespaces << quoted;
    QVERIFY(FTbs.Make(*FDb, plain, QString(), QStringLiteral("ALTER TABLESPACE $T SET (seq_page_cost = 2);COMMENT ON TABLESPACE $T IS 'plain'")));
    QVERIFY(FTbs.Make(*FDb, quoted, QString(),
                      QStringLiteral("ALTER TABLESPACE $T SET (random_page_cost = 3);COMMENT ON TABLESPACE $T IS 'quoted';"
                                     "GRANT CREATE ON TABLESPACE $T TO PUBLIC")));
    const QString twinState = tablespaceState(*FDb, plain), twinOid = tablespaceOid(*FDb, plain);
    const QString before = tablespaceState(*FDb, quoted);
    QVERIFY(before.endsWith(QStringLiteral("quoted")));

    // Script output, the tablespace dropped and made again from it (its folder is empty again).
    const QStringList script = FHost.Form->ObjectScript(otTablespace, QString(), quoted, QString(), QString(), 0, QString());
    QCOMPARE(FDb->exec(QStringLiteral("DROP TABLESPACE %1").arg(qi(quoted))), QString());
    QCOMPARE(tablespaceState(*FDb, quoted), QString());
    QCOMPARE(runEach(*FDb, script), QString());
    QCOMPARE(tablespaceState(*FDb, quoted), before);
    QCOMPARE(tablespaceState(*FDb, plain), twinState);
    QCOMPARE(tablespaceOid(*FDb, plain), twinOid);

    // A change of an option in its window lands on it.
    auto *w = FHost.Open<TfrmTBS>(otTablespace, QString(), quoted);
    QVERIFY(w);
    QCOMPARE(w->grdTbsOption->Cells(1, 1), QStringLiteral("3"));
    w->grdTbsOption->SetEditText(1, 1, QStringLiteral("4"));
    QVERIFY(w->Modified());
    {
        KvDialogAnswers yes(IDYES);
        KvExecCloser closer;
        w->Compile(w->actCompile);
        QVERIFY2(!w->Modified(), qPrintable(yes.texts.join(u'|') + closer.Log));
    }
    QCOMPARE(tablespaceState(*FDb, quoted), QString(before).replace(QStringLiteral("random_page_cost=3"), QStringLiteral("random_page_cost=4")));
    QCOMPARE(tablespaceState(*FDb, plain), twinState);

    // Its delete drops it and leaves the twin.
    {
        KvDialogAnswers yes(IDYES);
        QVERIFY2(w->DeleteObject(), qPrintable(yes.texts.join(u'|')));
    }
    QCOMPARE(tablespaceOid(*FDb, quoted), QStringLiteral("none"));
    QCOMPARE(tablespaceOid(*FDb, plain), twinOid);
    QCOMPARE(tablespaceState(*FDb, plain), twinState);
}

KV_TEST_MAIN(TestAdminTwinNames)
#include "test_twin_names.moc"
