// The schema window against the test server: the script of each fixture schema run into an empty
// database gives the same owner and access list, the lists show the access list (red for a grant
// option), the two-box lists' clicks give exact statements that compile, an ALTER of owner and
// privileges compiles, a failing compile leaves the schema as it was, new schemas, the source
// page, delete, and the connection window reaching the window and the role and user windows.
#include "fschema.h"
#include "fmain.h"
#include "fobject.h"
#include "kvchklst.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvdialogs_testutil.h"
#include "kvexec_testutil.h"
#include "kvmemo.h"
#include "kvstdctl.h"
#include "kvsub_files.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QFile>
#include <QGroupBox>
#include <QTabWidget>

#include <memory>

namespace {

// Quotes a name whether it needs it or not and doubles the quotes inside it: sc "x" becomes "sc
// ""x""". The expected scripts are written this way; aclOf's output is not, see reg.
QString ident(const QString &Name)
{
    QString inner = Name;
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

// Entries sorted and joined by ",", as aclOf writes them.
QString sortedEntries(QStringList Entries)
{
    // Sorted here and not by the server, so the order does not depend on a database's collation
    // and two databases can be compared.
    Entries.sort();
    return Entries.join(QLatin1Char(','));
}

// The same for a string value: a single quote inside is doubled, so it's becomes 'it''s'.
QString literal(const QString &Text)
{
    QString inner = Text;
    inner.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

// The owner and the access list of a schema as aclexplode reads them (the defaults spelt out):
// owner " | " and one entry per grantor, grantee, privilege and grant option, sorted, joined by
// ","; "<none>" for an empty list. Empty when the schema is not there.
QString aclOf(const KvTestDatabase &Db, const QString &Schema)
{
    // A schema whose access list was never set has NULL there, and acldefault spells out what that
    // means, so it reads like one with the same rights granted. Grantee 0 is PUBLIC. One grant
    // with its option reads owner>role:CREATE*. The entries come apart by line breaks, which are
    // split again below.
    const QString row = Db.scalar(
        QStringLiteral("SELECT n.nspowner::regrole::text || ' | ' || coalesce((SELECT string_agg(format('%s>%s:%s%s', "
                       "a.grantor::regrole, CASE a.grantee WHEN 0 THEN 'PUBLIC' ELSE a.grantee::regrole::text END, "
                       "a.privilege_type, CASE WHEN a.is_grantable THEN '*' ELSE '' END), E'\\n') "
                       "FROM aclexplode(coalesce(n.nspacl, acldefault('n', n.nspowner))) a), '<none>') "
                       "FROM pg_namespace n WHERE n.nspname = %1")
            .arg(literal(Schema)));
    // No row means no schema. Returned before the search for the bar, which would give -1 and make
    // the cuts below meaningless.
    if (row.isEmpty())
        return row;
    const qsizetype bar = row.indexOf(QStringLiteral(" | "));
    // The bar's three characters stay with the owner, and only the entries behind them are sorted.
    return row.left(bar + 3) + sortedEntries(row.mid(bar + 3).split(QLatin1Char('\n')));
}

// The compact states of a definition's privileges: "role:CU*" per role with anything held.
QString heldText(const TkvSchemaDef &d)
{
    QStringList parts;
    // PUBLIC is kept as two flags without a grant option, as the server does not give grant
    // options to PUBLIC.
    if (d.PublicCreate)
        parts << QStringLiteral("PUBLIC:C");
    if (d.PublicUsage)
        parts << QStringLiteral("PUBLIC:U");
    // An entry is one privilege of one role, so a role holding both gives two parts, such as
    // mix:C* and mix:U. The parts follow the definition's own order, so two texts are equal only
    // if their definitions list the roles alike.
    for (const TkvSchemaPrivilege &p : d.Privileges)
        if (p.Held())
            parts << p.Role + QLatin1Char(':') + (p.Create ? QLatin1Char('C') : QLatin1Char('U')) +
                         (p.GrantOption ? QStringLiteral("*") : QString());
    return d.Owner + QStringLiteral(" | ") + parts.join(QLatin1Char(','));
}

} // namespace

// The roles and the fixture schemas are made once for the class, and each test gets a fresh window
// host. Role names differ from run to run, so tests use short keys: role gives the real name,
// ident or reg its quoted form, and fixed fills keys into longer texts. Tests that change a schema
// make their own at the start, while the fixture's schemas are only read. The usual path is to
// open a window, toggle boxes, compare the statements it would send, compile, and compare aclOf
// with what the boxes said.
class TestFSchema : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void scriptIntoEmptyDatabase();
    void scriptText();
    void loadShowsTheAccessList();
    void twoBoxLists_data();
    void twoBoxLists();
    void compileAlter();
    void failingCompileIsUndone();
    void newSchema();
    void newSchemaChecks();
    void sourcePageCompile();
    void deleteWithCascade();
    void reachedThroughTheConnectionWindow();
    void doubleClickOpensRoleAndUserWindows();

private:
    TfrmSchema *open(const QString &Name, TOpenMode Mode = omDefine)
    {
        // The schema argument stays empty, because for this kind the schema is the object itself
        // and goes in as the name.
        return FHost.Open<TfrmSchema>(otSchema, QString(), Name, Mode);
    }
    // The index of Role's CREATE (or USAGE) item in List; -1 when not listed.
    static int itemOf(TkvCheckListBox *List, const QString &Role, bool Create)
    {
        // A role takes two neighbouring rows, CREATE on the even one and USAGE on the odd one. For
        // the second role of a list these are rows 2 and 3.
        for (int i = 0; i < List->count(); ++i)
            if (TfrmSchema::ItemRoleName(List, i) == Role && (i % 2 == 0) == Create)
                return i;
        return -1;
    }
    // An unknown key gives an empty name and no error, so a mistyped key shows up only in the
    // check that uses it.
    QString role(const QString &Key) const { return FRoles.value(Key); }
    // The role's name as aclOf writes it (quoted only where it needs quotes).
    QString reg(const QString &Key) const
    {
        // Asked of the server, so that the quoting follows the same rule as the regrole texts in
        // aclOf. ident quotes every name and would not match them for a plain one.
        return FDb->scalar(QStringLiteral("SELECT quote_ident(%1)").arg(literal(role(Key))));
    }
    // Puts the quoted role name in place of each mark made of a key in capitals: @GRP@ becomes
    // "kvs_grp_..." with the quotes included, so a text must not add its own.
    QString fixed(QString Text) const
    {
        for (auto it = FRoles.cbegin(); it != FRoles.cend(); ++it)
            Text.replace(QLatin1Char('@') + it.key().toUpper() + QLatin1Char('@'), ident(it.value()));
        return Text;
    }

    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
    QMap<QString, QString> FRoles; // key -> real name: grp, mix, usr, odd, me
    // The roles to drop from the server at the end. The connected user is in FRoles but not here.
    QStringList FMadeRoles;
    // A plain name, one that needs quotes, one with a quote and a semicolon inside, and a schema
    // whose access list is empty.
    const QStringList FSchemas{"sc_plain", "Sch Mixed", "sc \"x\"; DROP", "sc_empty"};
};

void TestFSchema::initTestCase()
{
    KvSubInitialize();
    KvRegisterSchemaWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("fschema"));
    KV_REQUIRE_DB(*FDb);
    // Roles belong to the whole server: names of this run only.
    const QString tag = QStringLiteral("%1_%2").arg(QCoreApplication::applicationPid()).arg(QDateTime::currentMSecsSinceEpoch() % 100000);
    FRoles[QStringLiteral("grp")] = QStringLiteral("kvs_grp_%1").arg(tag);
    FRoles[QStringLiteral("mix")] = QStringLiteral("KVS Mixed %1").arg(tag);
    FRoles[QStringLiteral("usr")] = QStringLiteral("kvs_usr_%1").arg(tag);
    // Besides quotes and a blank this name has = and /, the two signs that divide grantee,
    // privileges and grantor in the text form of an access list entry. Code that cut such a text
    // at them would take the wrong name.
    FRoles[QStringLiteral("odd")] = QStringLiteral("kvs\"q\"=/x %1").arg(tag);
    // Two roles cannot log in and two can, because the window sorts them by that: the first two
    // belong in chkRole, the others in chkUser.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE ROLE %1 NOLOGIN; CREATE ROLE %2 NOLOGIN; CREATE ROLE %3 LOGIN; CREATE ROLE %4 LOGIN;")
                           .arg(ident(role("grp")), ident(role("mix")), ident(role("usr")), ident(role("odd")))),
             QString());
    // Noted only after the CREATE ROLE statements went through, and before the connected user
    // joins the keys.
    FMadeRoles = {role("grp"), role("mix"), role("usr"), role("odd")};
    FRoles[QStringLiteral("me")] = FDb->server().user;
    // Tests look for the connected user in chkUser, where only roles that can log in are listed.
    QVERIFY(FDb->scalar(QStringLiteral("SELECT rolcanlogin FROM pg_roles WHERE rolname = current_user")) == QLatin1String("t"));
    QCOMPARE(FDb->exec(fixed(KvFixtureText(QStringLiteral("schema_fixture.sql")))), QString());
}

void TestFSchema::cleanupTestCase()
{
    // The window host works on FDb, so it is stopped before the database goes.
    FHost.Stop();
    FDb.reset();
    // The databases that held their privileges are gone: the roles can go.
    KvTestDatabase admin(QStringLiteral("fschemadrop"));
    // DROP ROLE needs some connection, so a database of its own is opened for it. IF EXISTS is
    // needed as well: the role failingCompileIsUndone adds to the list is normally dropped by that
    // test already.
    if (admin.ok())
        for (const QString &r : std::as_const(FMadeRoles))
            admin.exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(ident(r)));
    KvSubFinalize();
}

void TestFSchema::init()
{
    KvResetOptions();
    Option.UpdateToCommit = true;
    Option.UseLowerName = true;
    FHost.Start(*FDb, QStringLiteral("public"));
    QVERIFY(FHost.Form);
}

void TestFSchema::cleanup()
{
    FHost.Stop();
}

// Runs each schema's script in a second database on the same server. Roles are shared between the
// databases of a server, so the owners and grantees named in the script exist there too.
void TestFSchema::scriptIntoEmptyDatabase()
{
    KvTestDatabase target(QStringLiteral("fschemato"));
    KV_REQUIRE_DB(target);
    for (const QString &schema : FSchemas) {
        const QStringList lines = FHost.Form->ObjectScript(otSchema, QString(), schema, QString(), QString(), 0, QString());
        // The shortest script has three lines: CREATE SCHEMA, AUTHORIZATION and the closing
        // semicolon.
        QVERIFY2(lines.size() >= 3, qPrintable(schema));
        QVERIFY(lines.first().startsWith(QStringLiteral("CREATE SCHEMA ")));
        QCOMPARE(target.exec(lines.join(QLatin1Char('\n'))), QString());
        const QString before = aclOf(*FDb, schema);
        // aclOf is empty for a schema that is not there, and two empty texts would compare as
        // equal.
        QVERIFY2(!before.isEmpty(), qPrintable(schema));
        QCOMPARE(aclOf(target, schema), before);
    }
    // What the fixture put there came through: grant options, PUBLIC, the owner's revokes.
    QVERIFY(aclOf(target, QStringLiteral("Sch Mixed")).contains(QStringLiteral(">PUBLIC:USAGE")));
    QVERIFY(aclOf(target, QStringLiteral("Sch Mixed")).contains(QStringLiteral("CREATE*")));
    // An empty list is not the same as one never set, which aclOf would show as the owner's
    // default rights. The script therefore has to take those rights away, not just write no
    // grants.
    QVERIFY(aclOf(target, QStringLiteral("sc_empty")).endsWith(QStringLiteral(" | <none>")));
    QVERIFY(!aclOf(target, QStringLiteral("sc \"x\"; DROP")).contains(reg("usr") + QStringLiteral(":CREATE")));
    // The logon schema's node has no script of its own.
    QString error;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(!FHost.Form->OutputScript(126, QString(), QStringLiteral("sc_plain"), &buffer, QString(), QString(), 0, QString(), &error));
}

// Fixes the exact lines and their order: the schema with its owner, PUBLIC, the roles without
// login, those with login, and the comment last.
void TestFSchema::scriptText()
{
    const QStringList lines = FHost.Form->ObjectScript(otSchema, QString(), QStringLiteral("Sch Mixed"), QString(), QString(), 0, QString());
    const QString s = QStringLiteral("\"Sch Mixed\"");
    const QString mix = ident(role("mix")), grp = ident(role("grp")), odd = ident(role("odd")), usr = ident(role("usr"));
    // Each semicolon is a line of its own, and a role's two privileges are two statements, because
    // each can have its own grant option.
    const QStringList expected{
        "CREATE SCHEMA " + s, "AUTHORIZATION " + grp, ";",
        "GRANT USAGE ON SCHEMA " + s + " TO \"public\"", ";",
        "GRANT CREATE ON SCHEMA " + s + " TO " + mix + " WITH GRANT OPTION", ";",
        "GRANT USAGE ON SCHEMA " + s + " TO " + mix + " WITH GRANT OPTION", ";",
        "GRANT CREATE ON SCHEMA " + s + " TO " + grp, ";",
        "GRANT USAGE ON SCHEMA " + s + " TO " + grp, ";",
        "GRANT CREATE ON SCHEMA " + s + " TO " + odd + " WITH GRANT OPTION", ";",
        "GRANT USAGE ON SCHEMA " + s + " TO " + usr, ";",
        "COMMENT ON SCHEMA " + s + " IS 'mixed ''case'''", ";"};
    QCOMPARE(lines, expected);
}

void TestFSchema::loadShowsTheAccessList()
{
    TfrmSchema *w = open(QStringLiteral("Sch Mixed"));
    QVERIFY(w);
    const KvServerInfo s = FDb->server();
    QCOMPARE(w->windowTitle(), QStringLiteral("SCHEMA - Sch Mixed @ %1/%2:%3").arg(FDb->name(), s.host, s.port));
    QCOMPARE(w->txtName->text(), QStringLiteral("Sch Mixed"));
    // The name of an existing schema is shown but cannot be edited; newSchema checks the opposite
    // for a new one.
    QVERIFY(!w->pnlName->isEnabled());
    QCOMPARE(w->cmbOwner->currentText(), role("grp"));
    QVERIFY(!w->chkCreate->isChecked());
    QVERIFY(w->chkUsage->isChecked());
    QCOMPARE(w->grpPublic->title(), QStringLiteral("public権限"));
    // One row of a list as it should look: left is the privilege, right its grant option.
    struct Expect {
        TkvCheckListBox *list;
        QString key;
        bool create, left, right;
    };
    // Covers the mixtures: both boxes, left only and none. The connected user does not own this
    // schema, so the CREATE row under "me" is empty.
    const QList<Expect> expect{{w->chkRole, "mix", true, true, true},  {w->chkRole, "mix", false, true, true},
                               {w->chkRole, "grp", true, true, false}, {w->chkRole, "grp", false, true, false},
                               {w->chkUser, "odd", true, true, true},  {w->chkUser, "odd", false, false, false},
                               {w->chkUser, "usr", true, false, false}, {w->chkUser, "usr", false, true, false},
                               {w->chkUser, "me", true, false, false}};
    for (const Expect &e : expect) {
        const int i = itemOf(e.list, role(e.key), e.create);
        QVERIFY2(i >= 0, qPrintable(e.key));
        // The blank behind [USAGE] belongs to the text and makes it as long as [CREATE], eight
        // characters each.
        QCOMPARE(e.list->item(i)->text(), role(e.key) + (e.create ? QStringLiteral(" [CREATE]") : QStringLiteral(" [USAGE] ")));
        QVERIFY2(e.list->GetCheckedL(i) == e.left, qPrintable(e.list->item(i)->text()));
        QVERIFY2(e.list->GetCheckedR(i) == e.right, qPrintable(e.list->item(i)->text()));
        // Red for a grant option.
        QCOMPARE(e.list->item(i)->foreground().color() == QColor(Qt::red), e.right);
    }
    // Group roles on the left, login users on the right.
    QCOMPARE(itemOf(w->chkUser, role("grp"), true), -1);
    QCOMPARE(itemOf(w->chkRole, role("usr"), true), -1);
    QVERIFY(!w->Modified());
    // On the definition page there is nothing to compile until something changes, while the source
    // page offers it at once, as checked further down.
    QVERIFY(!w->actCompile->isEnabled());
    QVERIFY(w->actDelete->isEnabled());
    QVERIFY(w->GetSourceAlter().isEmpty());
    // The source page shows the CREATE script.
    w->pagObject->setCurrentWidget(w->tabSource);
    QVERIFY(w->txtSource->text().startsWith(QStringLiteral("CREATE SCHEMA \"Sch Mixed\"\nAUTHORIZATION ")));
    QVERIFY(w->actCompile->isEnabled());
    w->pagObject->setCurrentWidget(w->tabDefine);
    FHost.Main->resize(900, 640);
    w->resize(700, 520);
    // Pictures for a person to look at, when asked for.
    if (const QString dir = qEnvironmentVariable("KV_SHOT_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        w->grab().save(dir + QStringLiteral("/schema_define.png"));
        FHost.Main->grab().save(dir + QStringLiteral("/schema_main.png"));
    }
}

void TestFSchema::twoBoxLists_data()
{
    // Clicks: "L:key:C" left box of the role's CREATE (U: USAGE), "R:..." the right box,
    // "P:C" / "P:U" PUBLIC's box. The schema is the connected user's, with the default access list.
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QStringList>("expected"); // with @KEY@ for the quoted role names
    QTest::newRow("left box") << QStringList{"L:grp:U"} << QStringList{"GRANT USAGE ON SCHEMA \"sc_two\" TO @GRP@", ";"};
    QTest::newRow("right box alone ticks the privilege too")
        << QStringList{"R:grp:C"} << QStringList{"GRANT CREATE ON SCHEMA \"sc_two\" TO @GRP@ WITH GRANT OPTION", ";"};
    // The first click ticks both boxes and the second clears the right one only, so a plain grant
    // remains.
    QTest::newRow("right box ticked and cleared: the privilege stays")
        << QStringList{"R:odd:U", "R:odd:U"} << QStringList{"GRANT USAGE ON SCHEMA \"sc_two\" TO @ODD@", ";"};
    // Clearing the left box clears the right one with it, as a grant option cannot stand without
    // its privilege. The schema is then as loaded and there is nothing to send.
    QTest::newRow("right box ticked, then left cleared: nothing") << QStringList{"R:mix:C", "L:mix:C"} << QStringList{};
    // The owner holds CREATE and USAGE by default, so both boxes start ticked and clearing one
    // gives a REVOKE.
    QTest::newRow("the owner's own privilege cleared")
        << QStringList{"L:me:U"} << QStringList{"REVOKE USAGE ON SCHEMA \"sc_two\" FROM @ME@", ";"};
    // The clicks are made in another order than the statements are expected in: PUBLIC first, then
    // chkRole from top to bottom, then chkUser.
    QTest::newRow("PUBLIC and several roles, in list order")
        << QStringList{"P:C", "R:usr:U", "L:mix:U", "R:mix:C"}
        << QStringList{"GRANT CREATE ON SCHEMA \"sc_two\" TO \"public\"", ";",
                       "GRANT CREATE ON SCHEMA \"sc_two\" TO @MIX@ WITH GRANT OPTION", ";",
                       "GRANT USAGE ON SCHEMA \"sc_two\" TO @MIX@", ";",
                       "GRANT USAGE ON SCHEMA \"sc_two\" TO @USR@ WITH GRANT OPTION", ";"};
}

// Plays the clicks on a schema with default rights, compares the statements, then compiles them
// and checks that the window reads back the states it showed before.
void TestFSchema::twoBoxLists()
{
    QFETCH(QStringList, clicks);
    QFETCH(QStringList, expected);
    // Made anew for each row, because the row before may have compiled its grants into it.
    QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA IF EXISTS sc_two; CREATE SCHEMA sc_two")), QString());
    TfrmSchema *w = open(QStringLiteral("sc_two"));
    QVERIFY(w);
    for (const QString &click : clicks) {
        // "R:usr:U" gives the box, the role's key and the privilege. PUBLIC's clicks have two
        // parts only and are dealt with before p[2] is read.
        const QStringList p = click.split(QLatin1Char(':'));
        if (p[0] == QLatin1String("P")) {
            (p[1] == QLatin1String("C") ? w->chkCreate : w->chkUsage)->click();
            continue;
        }
        TkvCheckListBox *list = w->chkRole;
        int i = itemOf(list, role(p[1]), p[2] == QLatin1String("C"));
        // A click does not say which list holds its role, so the user list is tried when the role
        // list does not have it.
        if (i < 0) {
            list = w->chkUser;
            i = itemOf(list, role(p[1]), p[2] == QLatin1String("C"));
        }
        QVERIFY2(i >= 0, qPrintable(click));
        if (p[0] == QLatin1String("L"))
            list->ToggleL(i);
        else
            list->ToggleR(i);
        // A ticked grant option always has its privilege.
        QVERIFY(!list->GetCheckedR(i) || list->GetCheckedL(i));
    }
    // Modified tells that a box was touched, not that something differs: the row that ticks and
    // clears again counts as modified although it gives no statements.
    QCOMPARE(w->Modified(), !clicks.isEmpty());
    // The marks are filled in on the joined text, which is then split again. SkipEmptyParts
    // matters for the row that expects nothing, as splitting an empty text would otherwise give
    // one empty line.
    QCOMPARE(w->GetSourceAlter(), fixed(expected.join(QLatin1Char('\n'))).split(QLatin1Char('\n'), Qt::SkipEmptyParts));
    if (expected.isEmpty())
        return;
    // The statements do what the boxes say: after the compile the window reads the same states.
    const QString shown = heldText(w->ShownDefinition());
    KvDialogAnswers yes(IDYES);
    KvExecCloser closer;
    w->Compile(w->actCompile);
    QVERIFY2(!closer.Log.contains(QStringLiteral("ERROR")), qPrintable(closer.Log));
    QVERIFY(!w->Modified());
    QCOMPARE(heldText(w->LoadedDefinition()), shown);
    QVERIFY(w->GetSourceAlter().isEmpty());
}

// Changes the owner, PUBLIC, a grant option and single privileges in one compile, and checks the
// statements, the resulting access list and the source copies written around it.
void TestFSchema::compileAlter()
{
    // The new owner to be, @MIX@, starts with both privileges and their grant options, so the
    // change of owner meets entries it already has.
    QCOMPARE(FDb->exec(fixed(QStringLiteral("DROP SCHEMA IF EXISTS sc_alter; CREATE SCHEMA sc_alter AUTHORIZATION @GRP@;"
                                            "GRANT CREATE, USAGE ON SCHEMA sc_alter TO @MIX@ WITH GRANT OPTION;"
                                            "GRANT USAGE ON SCHEMA sc_alter TO @USR@;"))),
             QString());
    // Source backups before and after the compile.
    QTemporaryDir backups;
    Option.SaveBeforeSrc = Option.SaveAfterSrc = true;
    Option.SaveBeforeSrcDir = backups.path() + QStringLiteral("/before/");
    Option.SaveAfterSrcDir = backups.path() + QStringLiteral("/after/");
    TfrmSchema *w = open(QStringLiteral("sc_alter"));
    QVERIFY(w);
    w->cmbOwner->setEditText(role("mix"));
    w->chkCreate->click();
    w->chkRole->ToggleR(itemOf(w->chkRole, role("mix"), false)); // USAGE keeps, its grant option goes
    w->chkUser->ToggleL(itemOf(w->chkUser, role("usr"), false));
    w->chkUser->ToggleR(itemOf(w->chkUser, role("odd"), true));
    QVERIFY(w->Modified());
    QVERIFY(w->actCompile->isEnabled());
    const QString s = QStringLiteral("\"sc_alter\"");
    // The owner comes first. Taking back only a grant option is written as two statements, a
    // REVOKE of USAGE and a plain GRANT of it again, so the role ends with the privilege and
    // without the option.
    QCOMPARE(w->GetSourceAlter(),
             fixed(QStringList{"ALTER SCHEMA " + s, "OWNER TO @MIX@", ";", "GRANT CREATE ON SCHEMA " + s + " TO \"public\"", ";",
                               "REVOKE USAGE ON SCHEMA " + s + " FROM @MIX@", ";", "GRANT USAGE ON SCHEMA " + s + " TO @MIX@", ";",
                               "GRANT CREATE ON SCHEMA " + s + " TO @ODD@ WITH GRANT OPTION", ";",
                               "REVOKE USAGE ON SCHEMA " + s + " FROM @USR@", ";"}
                       .join(QLatin1Char('\n')))
                 .split(QLatin1Char('\n')));
    KvDialogAnswers yes(IDYES);
    KvExecCloser closer;
    w->Compile(w->actCompile);
    QVERIFY2(!closer.Log.contains(QStringLiteral("ERROR")), qPrintable(closer.Log));
    // The new owner took the old owner's entries over; the rest as the boxes said.
    const QString mix = reg("mix");
    // (The old owner's entries and those it had granted the new one are merged by the server:
    // the new owner keeps CREATE with its grant option.)
    QCOMPARE(aclOf(*FDb, QStringLiteral("sc_alter")),
             mix + QStringLiteral(" | ") +
                 sortedEntries({mix + ">PUBLIC:CREATE", mix + ">" + mix + ":CREATE*", mix + ">" + mix + ":USAGE",
                                mix + ">" + reg("odd") + ":CREATE*"}));
    QVERIFY(!w->Modified());
    QCOMPARE(w->cmbOwner->currentText(), role("mix"));
    // The two copies are told apart by the owner in their scripts: the one made before the compile
    // names grp, the one made after it names mix.
    for (const QString &when : {QStringLiteral("before"), QStringLiteral("after")}) {
        // Searched with subfolders, so the test does not depend on how the copies are arranged
        // below the two folders.
        QDirIterator files(backups.path() + QLatin1Char('/') + when, QDir::Files, QDirIterator::Subdirectories);
        // Checked before next(), which may not be called when no file was found.
        QVERIFY2(files.hasNext(), qPrintable(when));
        QFile f(files.next());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QVERIFY2(text.contains(QStringLiteral("CREATE SCHEMA \"sc_alter\"")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("AUTHORIZATION ") + ident(role(when == QLatin1String("before") ? "grp" : "mix"))),
                 qPrintable(text));
    }
    QVERIFY(w->GetSourceAlter().isEmpty());
    QVERIFY(!FHost.Form->dbsMain->InTransaction());
}

// Several good statements come before the one that fails, so the access list can equal the old one
// only if the whole compile was taken back.
void TestFSchema::failingCompileIsUndone()
{
    QCOMPARE(FDb->exec(fixed(QStringLiteral("DROP SCHEMA IF EXISTS sc_fail; CREATE SCHEMA sc_fail;"
                                            "GRANT USAGE ON SCHEMA sc_fail TO @USR@ WITH GRANT OPTION;"))),
             QString());
    // A role for this test alone: dropping one of the shared roles would break the tests that come
    // after.
    const QString doomed = role("grp") + QStringLiteral("_doomed");
    QCOMPARE(FDb->exec(QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(ident(doomed))), QString());
    // Listed right after its creation, so it is still removed at the end if a check stops the test
    // before the DROP below.
    FMadeRoles << doomed;
    const QString before = aclOf(*FDb, QStringLiteral("sc_fail"));
    TfrmSchema *w = open(QStringLiteral("sc_fail"));
    QVERIFY(w);
    // An owner change and grants that would succeed, then a grant to a role that is gone by the
    // time the compile runs.
    w->cmbOwner->setEditText(role("grp"));
    w->chkUsage->click();
    w->chkUser->ToggleR(itemOf(w->chkUser, role("usr"), false));
    // The box can be ticked because the window read its lists while the role existed.
    w->chkRole->ToggleL(itemOf(w->chkRole, doomed, false));
    QCOMPARE(FDb->exec(QStringLiteral("DROP ROLE %1").arg(ident(doomed))), QString());
    KvDialogAnswers yes(IDYES);
    KvExecCloser closer;
    w->Compile(w->actCompile);
    QVERIFY2(closer.Log.contains(QStringLiteral("does not exist")), qPrintable(closer.Log));
    QVERIFY(yes.texts.contains(KvUndoneText()));
    QVERIFY(!yes.shown(QStringLiteral("コンパイルは正常に終了しました。")));
    // aclOf includes the owner, so this also shows that the change to grp, which was sent ahead of
    // the grants, did not stay.
    QCOMPARE(aclOf(*FDb, QStringLiteral("sc_fail")), before);
    // The edits stay for another try.
    QVERIFY(w->Modified());
    QCOMPARE(w->cmbOwner->currentText(), role("grp"));
    QVERIFY(w->chkUsage->isChecked());
    QVERIFY(!FHost.Form->dbsMain->InTransaction());
}

// From an empty window to a schema on the server: the page is filled in, compiled, and the same
// window then has to behave like one opened on an existing schema.
void TestFSchema::newSchema()
{
    auto *w = FHost.Open<TfrmSchema>(otSchema, QString(), QString());
    QVERIFY(w);
    QVERIFY(w->IsNew());
    QCOMPARE(w->windowTitle(), QStringLiteral("SCHEMA - 新規"));
    QVERIFY(w->pnlName->isEnabled());
    // There is no source to show until the schema exists.
    QVERIFY(!w->pagObject->isTabVisible(w->pagObject->indexOf(w->tabSource)));
    QVERIFY(!w->actDelete->isEnabled());
    // The connected user is the first owner; no box is ticked.
    QCOMPARE(w->cmbOwner->currentText(), FDb->server().user);
    QCOMPARE(w->GetSourceAlter(), QStringList());
    w->txtName->setText(QStringLiteral("New \"Sch\""));
    // setText does not send the signal for typing, so it is sent here to let the window take note
    // of the name.
    Q_EMIT w->txtName->textEdited(w->txtName->text());
    w->cmbOwner->setEditText(role("grp"));
    w->chkUsage->click();
    w->chkRole->ToggleR(itemOf(w->chkRole, role("mix"), true));
    w->chkUser->ToggleL(itemOf(w->chkUser, role("odd"), false));
    QVERIFY(w->actCompile->isEnabled());
    QDir().mkpath(QStringLiteral("/tmp/shots-h-schema"));
    w->grab().save(QStringLiteral("/tmp/shots-h-schema/schema_new.png"));
    KvDialogAnswers yes(IDYES);
    KvExecCloser closer;
    w->Compile(w->actCompile);
    QVERIFY2(!closer.Log.contains(QStringLiteral("ERROR")), qPrintable(closer.Log));
    const QString grp = reg("grp");
    // The owner's CREATE and USAGE are there although no box was ticked for grp, because the
    // server gives them to an owner by default. The owner is also the grantor of every entry, not
    // the user who ran the compile.
    QCOMPARE(aclOf(*FDb, QStringLiteral("New \"Sch\"")),
             grp + QStringLiteral(" | ") +
                 sortedEntries({grp + ">PUBLIC:USAGE", grp + ">" + reg("mix") + ":CREATE*",
                                grp + ">" + reg("odd") + ":USAGE", grp + ">" + grp + ":CREATE", grp + ">" + grp + ":USAGE"}));
    QVERIFY(!w->IsNew());
    QVERIFY(!w->pnlName->isEnabled());
    const KvServerInfo s = FDb->server();
    QCOMPARE(w->windowTitle(), QStringLiteral("SCHEMA - New \"Sch\" @ %1/%2:%3").arg(FDb->name(), s.host, s.port));
    QVERIFY(w->actDelete->isEnabled());
    // The name New "Sch" needs its inner quotes doubled for the server, and once more escaped for
    // C++.
    QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA \"New \"\"Sch\"\"\"")), QString());
}

// The name is asked for before the owner, and each refusal stops the compile with exactly one
// message and without sending anything to the server.
void TestFSchema::newSchemaChecks()
{
    auto *w = FHost.Open<TfrmSchema>(otSchema, QString(), QString());
    QVERIFY(w);
    {
        KvDialogAnswers answers;
        w->Compile(w->actCompile);
        QCOMPARE(answers.texts, QStringList{QStringLiteral("名前を入力して下さい。")});
    }
    w->txtName->setText(QStringLiteral("sc_never"));
    w->cmbOwner->setEditText(QString());
    {
        KvDialogAnswers answers;
        w->Compile(w->actCompile);
        QCOMPARE(answers.texts, QStringList{QStringLiteral("オーナーを入力して下さい。")});
    }
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_namespace WHERE nspname = 'sc_never'")), QStringLiteral("0"));
    // A new schema with no box ticked is three lines.
    w->cmbOwner->setEditText(QStringLiteral("someone"));
    w->pagObject->setCurrentWidget(w->tabDefine);
    // The script is only built and not run, so it does not matter whether a role called someone
    // exists.
    QCOMPARE(SchemaCreateScript(w->ShownDefinition()), (QStringList{"CREATE SCHEMA \"sc_never\"", "AUTHORIZATION \"someone\"", ";"}));
    QVERIFY(w->IsNew());
}

// Compiling from the source page drops the schema and makes it again from the text. First this
// succeeds and must keep the comment and the grants; then a table inside the schema stops the
// drop.
void TestFSchema::sourcePageCompile()
{
    QCOMPARE(FDb->exec(fixed(QStringLiteral("DROP SCHEMA IF EXISTS sc_src CASCADE; CREATE SCHEMA sc_src;"
                                            "COMMENT ON SCHEMA sc_src IS 'kept, it''s said';"
                                            "GRANT USAGE ON SCHEMA sc_src TO @MIX@ WITH GRANT OPTION;"))),
             QString());
    // Kept to tell the two ways apart: a schema made again gets a new oid, one that was merely
    // altered keeps it.
    const QString oid = FDb->scalar(QStringLiteral("SELECT oid FROM pg_namespace WHERE nspname = 'sc_src'"));
    TfrmSchema *w = open(QStringLiteral("sc_src"), omSource);
    QVERIFY(w);
    QCOMPARE(w->pagObject->currentWidget(), w->tabSource);
    QVERIFY(w->actCompile->isEnabled());
    // The added GRANT follows the script the window wrote itself, which already holds the comment
    // and the grant to mix, so the compile repeats those as well.
    w->txtSource->setText(w->txtSource->text() + fixed(QStringLiteral("\nGRANT CREATE ON SCHEMA sc_src TO @USR@\n;")));
    QVERIFY(w->Modified());
    {
        KvDialogAnswers yes(IDYES);
        KvExecCloser closer;
        w->Compile(w->actCompile);
        QVERIFY2(!closer.Log.contains(QStringLiteral("ERROR")), qPrintable(closer.Log));
    }
    QVERIFY(FDb->scalar(QStringLiteral("SELECT oid FROM pg_namespace WHERE nspname = 'sc_src'")) != oid);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT obj_description(oid, 'pg_namespace') FROM pg_namespace WHERE nspname = 'sc_src'")),
             QStringLiteral("kept, it's said"));
    const QString acl = aclOf(*FDb, QStringLiteral("sc_src"));
    QVERIFY2(acl.contains(reg("mix") + QStringLiteral(":USAGE*")), qPrintable(acl));
    QVERIFY2(acl.contains(reg("usr") + QStringLiteral(":CREATE")), qPrintable(acl));
    QVERIFY(!w->Modified());

    // A schema with objects cannot be dropped to be made again: the server says why and nothing
    // changes.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE sc_src.t (a int)")), QString());
    // The oid of the schema as made by the first compile. If it is unchanged after the second, the
    // drop did not take place.
    const QString oid2 = FDb->scalar(QStringLiteral("SELECT oid FROM pg_namespace WHERE nspname = 'sc_src'"));
    w->txtSource->setText(w->txtSource->text() + QStringLiteral("\nGRANT CREATE ON SCHEMA sc_src TO PUBLIC\n;"));
    KvDialogAnswers yes(IDYES);
    KvExecCloser closer;
    w->Compile(w->actCompile);
    QVERIFY2(closer.Log.contains(QStringLiteral("depend")), qPrintable(closer.Log));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT oid FROM pg_namespace WHERE nspname = 'sc_src'")), oid2);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE oid = 'sc_src.t'::regclass")), QStringLiteral("1"));
    QCOMPARE(aclOf(*FDb, QStringLiteral("sc_src")), acl);
    // The text with the refused GRANT stays in the window as an unsaved change.
    QVERIFY(w->Modified());
    QVERIFY(!FHost.Form->dbsMain->InTransaction());
}

void TestFSchema::deleteWithCascade()
{
    QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA IF EXISTS \"Sc Del\" CASCADE; CREATE SCHEMA \"Sc Del\";"
                                      "CREATE TABLE \"Sc Del\".t (a int)")),
             QString());
    TfrmSchema *w = open(QStringLiteral("Sc Del"));
    QVERIFY(w);
    {
        KvDialogAnswers answers(IDYES);
        // Answered with yes but with the option left unticked, so the server refuses because of
        // the table inside.
        QVERIFY(!w->DeleteObject());
        QCOMPARE(answers.options(), QStringList{QStringLiteral("CASCADE オプション")});
        QVERIFY(answers.last().contains(QStringLiteral("depend")));
    }
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_namespace WHERE nspname = 'Sc Del'")), QStringLiteral("1"));
    KvDialogAnswers answers(IDYES);
    // Ticks the one option offered, CASCADE, which lets the table go together with the schema.
    answers.tickAll = true;
    QVERIFY(w->DeleteObject());
    QCOMPARE(answers.texts.first(), QStringLiteral("オブジェクトを削除しますか？"));
    QCOMPARE(answers.texts.last(), QStringLiteral("オブジェクトが削除されました。"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_namespace WHERE nspname = 'Sc Del'")), QStringLiteral("0"));
    // The window may need a few rounds of the event loop to go away, so the check is repeated
    // until it holds. w is only compared here, not followed, as the window may be deleted by then.
    QTRY_VERIFY(!FHost.Main->ChildWindows().contains(w));
}

void TestFSchema::reachedThroughTheConnectionWindow()
{
    // The logon schema's node (126) and any other schema's (4) open the same window, once.
    QVERIFY(KvObjectOpener(otSchema));
    QVERIFY(KvScriptWriter(otSchema));
    auto *w = FHost.Open<TfrmSchema>(126, QString(), QStringLiteral("sc_plain"));
    QVERIFY(w);
    // The window is already open, so asking again under the other number gives no new one, and the
    // count stays at 1.
    QVERIFY(!FHost.Open<TfrmSchema>(otSchema, QString(), QStringLiteral("sc_plain")));
    QCOMPARE(FHost.Count<TfrmSchema>(), 1);
    QCOMPARE(w->cmbOwner->currentText(), FDb->server().user);
    // Default access list: the owner's two left boxes.
    QVERIFY(w->chkUser->GetCheckedL(itemOf(w->chkUser, role("me"), true)));
    QVERIFY(w->chkUser->GetCheckedL(itemOf(w->chkUser, role("me"), false)));
    // Script output writes through the window built invisibly.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QString error;
    QVERIFY2(FHost.Form->OutputScript(otSchema, QString(), QStringLiteral("Sch Mixed"), &buffer, QString(), QString(), 0, QString(), &error),
             qPrintable(error));
    const QByteArray bytes = buffer.data();
    // The script is written as UTF-16, two bytes to a unit, so half the byte count is the length
    // of the text.
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    QVERIFY(text.startsWith(QStringLiteral("CREATE SCHEMA \"Sch Mixed\"") + KvLineBreak()));
    // A schema that is gone is said, not written empty.
    QVERIFY(!FHost.Form->OutputScript(otSchema, QString(), QStringLiteral("sc_none"), &buffer, QString(), QString(), 0, QString(), &error));
    // The reason is handed back through error, as script output has no window of its own in which
    // to show a message.
    QVERIFY(error.contains(QStringLiteral("定義情報を読み込めませんでした。")));
    // A missing schema does not open.
    {
        KvDialogAnswers answers;
        QVERIFY(!FHost.Open<TfrmSchema>(otSchema, QString(), QStringLiteral("sc_none")));
        QCOMPARE(answers.texts, QStringList{QStringLiteral("定義情報を読み込めませんでした。")});
    }
    // The refused opening left no half-built window behind.
    QCOMPARE(FHost.Count<TfrmSchema>(), 1);
    // The tree's popup on the logon schema's node offers a new schema.
    QTreeWidgetItem *logon = KvChildNode(FHost.Form->lstTree->topLevelItem(0), QStringLiteral("public"));
    QVERIFY(logon);
    // Stands for a click on the node; the popup's actions are then set up for whatever is
    // selected.
    FHost.Form->FRSelected = logon;
    FHost.Form->popTreePopup();
    QAction *actNew = FHost.Form->ObjectAction(QStringLiteral("actNew"));
    QVERIFY(actNew->isVisible());
    // The action carries the number of the node's kind, here 126 and not otSchema, and opening
    // under that number has to lead to the same window.
    QCOMPARE(actNew->data().toInt(), 126);
    QVERIFY(actNew->isEnabled());
    actNew->trigger();
    QCOMPARE(FHost.Count<TfrmSchema>(), 2);
    QVERIFY(FHost.Windows<TfrmSchema>().last()->IsNew());
}

// First sends the double-click signal by hand to see what is asked for, then uses real mouse
// events to see where in a row a double click counts as one.
void TestFSchema::doubleClickOpensRoleAndUserWindows()
{
    TfrmSchema *w = open(QStringLiteral("Sch Mixed"));
    QVERIFY(w);
    const int mix = itemOf(w->chkRole, role("mix"), false);
    const int usr = itemOf(w->chkUser, role("usr"), true);
    {
        // Without role and user windows the connection window says so.
        KvDialogAnswers answers;
        emit w->chkRole->itemDoubleClicked(w->chkRole->item(mix));
        emit w->chkUser->itemDoubleClicked(w->chkUser->item(usr));
        QCOMPARE(answers.texts, (QStringList{QStringLiteral("ROLE の定義ウィンドウはまだ用意されていません。"),
                                             QStringLiteral("USER の定義ウィンドウはまだ用意されていません。")}));
    }
    // With them registered, the double click reaches them with the role's name.
    QList<TkvObjectRequest> asked;
    // These openers only note the request and make no window. They hold a reference to the local
    // list asked, so they must not stay registered after this test.
    for (int kind : {int(otRole), int(otUser)})
        KvRegisterObjectKind(
            kind, [&asked](TfrmObject *, const TkvObjectRequest &r) -> QWidget * { asked << r; return nullptr; }, {});
    // Set so that the requests can be checked for carrying the user's choice of page, which is
    // compared near the end.
    Option.OpenMode = omSource;
    emit w->chkRole->itemDoubleClicked(w->chkRole->item(mix));
    emit w->chkUser->itemDoubleClicked(w->chkUser->item(usr));
    QCOMPARE(asked.size(), 2);
    // With the mouse: two quick clicks on a box are two clicks on it (nothing opens); on the
    // name they open the window.
    const int grp = itemOf(w->chkRole, role("grp"), true);
    w->chkRole->scrollToItem(w->chkRole->item(grp));
    const QRect r = w->chkRole->visualRect(w->chkRole->model()->index(grp, 0));
    // Each row begins with two boxes of this width and the name follows. With a width of 20, x =
    // 10 hits the left box, 30 the right one, and 70 lies on the name.
    const int slot = w->chkRole->CheckSlotWidth();
    // What the window system sends for a double click: a click, then the double click.
    auto doubleClick = [&](int x) {
        const QPoint at(r.left() + x, r.center().y());
        QTest::mouseClick(w->chkRole->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(w->chkRole->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(w->chkRole->viewport(), Qt::LeftButton, {}, at);
    };
    for (const int x : {slot / 2, slot + slot / 2}) {
        // Two clicks toggle a box twice, so the states must end as they began. If only one of them
        // counted, the box would come out changed.
        const bool left = w->chkRole->GetCheckedL(grp), right = w->chkRole->GetCheckedR(grp);
        doubleClick(x);
        QCOMPARE(w->chkRole->GetCheckedL(grp), left);
        QCOMPARE(w->chkRole->GetCheckedR(grp), right);
    }
    // Still the two requests from the signals sent by hand, so the double clicks on the boxes
    // opened nothing.
    QCOMPARE(asked.size(), 2);
    doubleClick(3 * slot + 10);
    // Unregistered ahead of the remaining checks, so that one of them failing cannot skip it.
    KvUnregisterObjectKind(otRole);
    KvUnregisterObjectKind(otUser);
    QCOMPARE(asked.size(), 3);
    // The third request is the one made by mouse; the first two came from the signals, the role
    // list first and then the user list.
    QCOMPARE(asked[2].ObjectName, role("grp"));
    QCOMPARE(asked[0].ObjectType, int(otRole));
    QCOMPARE(asked[0].ObjectName, role("mix"));
    QCOMPARE(asked[0].OpenMode, omSource);
    QCOMPARE(asked[1].ObjectType, int(otUser));
    QCOMPARE(asked[1].ObjectName, role("usr"));
}

KV_TEST_MAIN(TestFSchema)
#include "test_fschema.moc"
