// The schema DDL builders without a server: the CREATE script (grants, grant options, the
// owner's revoked defaults, hostile names), the ALTER statements of every box change (a grant
// option ticked alone grants, never revokes), the access-list reading and the catalogue SQL.
#include "fschema_ddl.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvtest.h"

namespace {

// A definition from a compact text: "owner|PC PU|role:CU role:cu ..." where for each role "C" or
// "U" (upper case) means held, "c*"/"u*" held with grant option, "C+" ticked right box only
// (grant option without the privilege); roles are listed in order, each with both privileges.
// Role names are separated by blanks; a "~" stands for a blank inside a name.
TkvSchemaDef def(const QString &Name, const QString &Spec, bool Explicit = false)
{
    // Empty parts are kept, so "alice||bob:" yields an empty PUBLIC field and still finds the
    // roles in the third place. value() gives an empty string for a part that is absent, so a
    // short spec is accepted.
    const QStringList parts = Spec.split(QLatin1Char('|'));
    TkvSchemaDef d;
    d.Name = Name;
    d.Owner = QString(parts.value(0)).replace(QLatin1Char('~'), QLatin1Char(' '));
    d.PublicCreate = parts.value(1).contains(QStringLiteral("PC"));
    d.PublicUsage = parts.value(1).contains(QStringLiteral("PU"));
    d.ExplicitAcl = Explicit;
    for (const QString &entry : parts.value(2).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString role = entry.section(QLatin1Char(':'), 0, 0).replace(QLatin1Char('~'), QLatin1Char(' '));
        // Only the text after the colon is searched for marks, so a C or U inside the role name
        // cannot count as a privilege.
        const QString marks = entry.section(QLatin1Char(':'), 1);
        // CREATE goes in before USAGE for each role. states() reads the list back in such pairs,
        // and applyAcl() checks the same order for AddSchemaRoles.
        for (bool create : {true, false}) {
            const QChar letter = create ? QLatin1Char('C') : QLatin1Char('U');
            TkvSchemaPrivilege p{role, create, false, false};
            // The two-character marks are tried before the bare letter, because "C*" and "C+"
            // contain "C" as well. With "C*U", CREATE matches "C*" and gets both flags, while
            // USAGE falls through to the bare "U" and is granted without the option.
            if (marks.contains(QString(letter) + QLatin1Char('+'))) {
                p.GrantOption = true;
            } else if (marks.contains(QString(letter) + QLatin1Char('*'))) {
                p.Granted = p.GrantOption = true;
            } else if (marks.contains(letter)) {
                p.Granted = true;
            }
            d.Privileges << p;
        }
    }
    return d;
}

// The states of a definition in the same compact form, for comparisons.
QString states(const TkvSchemaDef &d)
{
    QStringList roles;
    // Steps over one role at a time, two entries each. The bound i + 1 keeps the second index
    // valid, so an odd last entry would be left out rather than read past the end.
    for (int i = 0; i + 1 < d.Privileges.size(); i += 2) {
        QString marks;
        for (const TkvSchemaPrivilege &p : {d.Privileges[i], d.Privileges[i + 1]}) {
            const QChar letter = p.Create ? QLatin1Char('C') : QLatin1Char('U');
            if (p.Granted)
                marks += letter + (p.GrantOption ? QStringLiteral("*") : QString());
            else if (p.GrantOption)
                marks += letter + QStringLiteral("+");
        }
        // Blanks turn back into "~" because a blank separates the roles here. A role holding
        // nothing still appears, as "bob:", so a lost role shows up in a comparison.
        roles << QString(d.Privileges[i].Role).replace(QLatin1Char(' '), QLatin1Char('~')) + QLatin1Char(':') + marks;
    }
    QString pub;
    if (d.PublicCreate)
        pub += QStringLiteral("PC");
    if (d.PublicUsage)
        pub += (pub.isEmpty() ? QString() : QStringLiteral(" ")) + QStringLiteral("PU");
    // The "|explicit" suffix exists in this output only. def() ignores a fourth part and takes the
    // flag as an argument instead.
    return d.Owner + QLatin1Char('|') + pub + QLatin1Char('|') + roles.join(QLatin1Char(' ')) +
           (d.ExplicitAcl ? QStringLiteral("|explicit") : QString());
}

} // namespace

// Qt Test pairs each slot with the _data slot of the same name and runs it once per row, calling
// init() before every run. dropAndComment() has no table and runs once.
class TestFSchemaDdl : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();

    void createScript_data();
    void createScript();
    void alterScript_data();
    void alterScript();
    void applyAcl_data();
    void applyAcl();
    void dropAndComment();
    void querySQL_data();
    void querySQL();
};

// Option is global and shared by all the tests. dropAndComment() switches UseLowerName off, and
// this puts it back before the next test, so the order of the slots does not matter. The reset
// comes first so that it cannot undo the setting made after it.
void TestFSchemaDdl::init()
{
    KvResetOptions();
    // Every name in double quotes, as the program writes them by default.
    Option.UseLowerName = true;
}

void TestFSchemaDdl::createScript_data()
{
    // The expected value is the whole list of script lines, with each ";" as an element of its
    // own, so a missing, extra or reordered statement fails the row.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("spec");
    QTest::addColumn<bool>("explicitAcl");
    QTest::addColumn<QStringList>("expected");
    // The owner holds nothing here either, yet no REVOKE is expected, because the access list is
    // not explicit. The explicit empty row further down has the same kind of owner entry and
    // expects two.
    QTest::newRow("new schema, no box ticked: three lines")
        << "s" << "alice||alice: bob:" << false << QStringList{"CREATE SCHEMA \"s\"", "AUTHORIZATION \"alice\"", ";"};
    QTest::newRow("default access list: the owner's privileges granted explicitly")
        << "s" << "alice||alice:CU" << false
        << QStringList{"CREATE SCHEMA \"s\"", "AUTHORIZATION \"alice\"", ";",
                       "GRANT CREATE ON SCHEMA \"s\" TO \"alice\"", ";", "GRANT USAGE ON SCHEMA \"s\" TO \"alice\"", ";"};
    QTest::newRow("PUBLIC first, then the roles in list order with their grant options")
        << "s" << "alice|PC PU|bob:C*U carol:U*" << false
        << QStringList{"CREATE SCHEMA \"s\"", "AUTHORIZATION \"alice\"", ";",
                       "GRANT CREATE ON SCHEMA \"s\" TO \"public\"", ";", "GRANT USAGE ON SCHEMA \"s\" TO \"public\"", ";",
                       "GRANT CREATE ON SCHEMA \"s\" TO \"bob\" WITH GRANT OPTION", ";",
                       "GRANT USAGE ON SCHEMA \"s\" TO \"bob\"", ";",
                       "GRANT USAGE ON SCHEMA \"s\" TO \"carol\" WITH GRANT OPTION", ";"};
    // "U+" sets GrantOption while Granted stays false, so the builder has to look at both flags to
    // arrive at this GRANT.
    QTest::newRow("a grant option ticked alone grants the privilege with it")
        << "s" << "alice||bob:U+" << false
        << QStringList{"CREATE SCHEMA \"s\"", "AUTHORIZATION \"alice\"", ";",
                       "GRANT USAGE ON SCHEMA \"s\" TO \"bob\" WITH GRANT OPTION", ";"};
    // The owner keeps USAGE but lacks CREATE, so only CREATE is revoked. The REVOKE stands before
    // all the grants, and bob, who lacks USAGE, gets no REVOKE, since that treatment is for the
    // owner alone.
    QTest::newRow("explicit access list: what the owner gave up is revoked")
        << "s" << "alice|PU|alice:U bob:C" << true
        << QStringList{"CREATE SCHEMA \"s\"", "AUTHORIZATION \"alice\"", ";",
                       "REVOKE CREATE ON SCHEMA \"s\" FROM \"alice\"", ";",
                       "GRANT USAGE ON SCHEMA \"s\" TO \"public\"", ";", "GRANT USAGE ON SCHEMA \"s\" TO \"alice\"", ";",
                       "GRANT CREATE ON SCHEMA \"s\" TO \"bob\"", ";"};
    QTest::newRow("explicit empty access list: the owner holds nothing")
        << "s" << "alice||alice:" << true
        << QStringList{"CREATE SCHEMA \"s\"", "AUTHORIZATION \"alice\"", ";",
                       "REVOKE CREATE ON SCHEMA \"s\" FROM \"alice\"", ";", "REVOKE USAGE ON SCHEMA \"s\" FROM \"alice\"", ";"};
    // The role "q" includes its own quotes. Each is doubled and an outer pair is added, which
    // makes three quotes on either side. The schema name is passed to def() as it is, with real
    // blanks, since "~" is only translated in the spec.
    QTest::newRow("upper case and hostile names are quoted, quotes doubled")
        << "Sch \"x\"; DROP" << "Mixed~Case||\"q\":C* Mixed~Case:U" << false
        << QStringList{"CREATE SCHEMA \"Sch \"\"x\"\"; DROP\"", "AUTHORIZATION \"Mixed Case\"", ";",
                       "GRANT CREATE ON SCHEMA \"Sch \"\"x\"\"; DROP\" TO \"\"\"q\"\"\" WITH GRANT OPTION", ";",
                       "GRANT USAGE ON SCHEMA \"Sch \"\"x\"\"; DROP\" TO \"Mixed Case\"", ";"};
}

void TestFSchemaDdl::createScript()
{
    QFETCH(QString, name);
    QFETCH(QString, spec);
    QFETCH(bool, explicitAcl);
    QFETCH(QStringList, expected);
    QCOMPARE(SchemaCreateScript(def(name, spec, explicitAcl)), expected);
}

void TestFSchemaDdl::alterScript_data()
{
    // Both specs of a row list the same roles in the same order, so a row differs only in the
    // owner or in the marks.
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("now");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("nothing changed") << "alice|PU|bob:C*U" << "alice|PU|bob:C*U" << QStringList{};
    QTest::newRow("owner") << "alice||bob:" << "bob||bob:"
                           << QStringList{"ALTER SCHEMA \"s\"", "OWNER TO \"bob\"", ";"};
    QTest::newRow("PUBLIC CREATE ticked, USAGE cleared")
        << "alice|PU|" << "alice|PC|"
        << QStringList{"GRANT CREATE ON SCHEMA \"s\" TO \"public\"", ";", "REVOKE USAGE ON SCHEMA \"s\" FROM \"public\"", ";"};
    QTest::newRow("left box ticked") << "alice||bob:" << "alice||bob:U"
                                     << QStringList{"GRANT USAGE ON SCHEMA \"s\" TO \"bob\"", ";"};
    // One REVOKE is enough, since in PostgreSQL revoking a privilege takes its grant option away
    // too.
    QTest::newRow("left box cleared (its grant option with it)")
        << "alice||bob:C*" << "alice||bob:"
        << QStringList{"REVOKE CREATE ON SCHEMA \"s\" FROM \"bob\"", ";"};
    // The full REVOKE also removes the privilege itself, so the GRANT has to follow it. In the
    // opposite order bob would end up without USAGE.
    QTest::newRow("right box cleared: revoke, then grant without the option")
        << "alice||bob:U*" << "alice||bob:U"
        << QStringList{"REVOKE USAGE ON SCHEMA \"s\" FROM \"bob\"", ";", "GRANT USAGE ON SCHEMA \"s\" TO \"bob\"", ";"};
    QTest::newRow("right box ticked on a held privilege")
        << "alice||bob:U" << "alice||bob:U*"
        << QStringList{"GRANT USAGE ON SCHEMA \"s\" TO \"bob\" WITH GRANT OPTION", ";"};
    QTest::newRow("right box ticked alone: a grant, never a revoke")
        << "alice||bob:" << "alice||bob:C+"
        << QStringList{"GRANT CREATE ON SCHEMA \"s\" TO \"bob\" WITH GRANT OPTION", ";"};
    // "C*" and "C+" differ in the Granted flag but ask for the same thing, CREATE with grant
    // option. Comparing the flags one by one would wrongly see a cleared left box and revoke.
    QTest::newRow("right box ticked alone on a held option: no change")
        << "alice||bob:C*" << "alice||bob:C+" << QStringList{};
    // Alice goes from CU to C and loses USAGE, bob goes from U* to U and needs the REVOKE and
    // GRANT pair, and Mixed Case goes from nothing to C*U and gets two grants.
    QTest::newRow("every kind at once, in order: owner, PUBLIC, roles")
        << "alice|PC|alice:CU bob:U* Mixed~Case:"
        << "Mixed~Case||alice:C bob:U Mixed~Case:C*U"
        << QStringList{"ALTER SCHEMA \"s\"", "OWNER TO \"Mixed Case\"", ";",
                       "REVOKE CREATE ON SCHEMA \"s\" FROM \"public\"", ";",
                       "REVOKE USAGE ON SCHEMA \"s\" FROM \"alice\"", ";",
                       "REVOKE USAGE ON SCHEMA \"s\" FROM \"bob\"", ";", "GRANT USAGE ON SCHEMA \"s\" TO \"bob\"", ";",
                       "GRANT CREATE ON SCHEMA \"s\" TO \"Mixed Case\" WITH GRANT OPTION", ";",
                       "GRANT USAGE ON SCHEMA \"s\" TO \"Mixed Case\"", ";"};
}

void TestFSchemaDdl::alterScript()
{
    QFETCH(QString, saved);
    QFETCH(QString, now);
    QFETCH(QStringList, expected);
    QCOMPARE(SchemaAlterScript(def(QStringLiteral("s"), saved), def(QStringLiteral("s"), now)), expected);
}

void TestFSchemaDdl::applyAcl_data()
{
    QTest::addColumn<QStringList>("roles");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<bool>("aclIsNull");
    QTest::addColumn<QString>("expected");
    // The last name contains "=" and "/", the separators of an access-list item, so an item can
    // only be split correctly by respecting the quotes around the grantee.
    const QStringList roles{"alice", "bob", "Mixed Case", "we=ird/x"};
    QTest::newRow("no access list: the owner's two left boxes")
        << roles << QStringList{} << true << "alice||alice:CU bob: Mixed~Case: we=ird/x:";
    // Differs from the row above only in aclIsNull. An empty list means that even the owner holds
    // nothing, and it marks the definition as explicit.
    QTest::newRow("empty access list: nothing, not the defaults")
        << roles << QStringList{} << false << "alice||alice: bob: Mixed~Case: we=ird/x:|explicit";
    // An item reads grantee=privileges/grantor, a "*" belongs to the letter before it, and an
    // empty grantee is PUBLIC. Thus "bob=U*C/alice" becomes "bob:CU*", with CREATE written first
    // whatever the order in the item.
    QTest::newRow("grant options and PUBLIC")
        << roles << QStringList{"alice=UC/alice", "bob=U*C/alice", "=U/alice", "\"Mixed Case\"=C*U*/alice"} << false
        << "alice|PU|alice:CU bob:CU* Mixed~Case:C*U* we=ird/x:|explicit";
    // Bob gets U from one item and C* from another, which must merge into "C*U" instead of the
    // later item replacing the earlier. PUBLIC collects its two privileges the same way.
    QTest::newRow("privileges from two grantors add up")
        << roles << QStringList{"alice=UC/alice", "bob=U/alice", "bob=C*/\"Mixed Case\"", "=C/alice", "=U/bob"} << false
        << "alice|PC PU|alice:CU bob:C*U Mixed~Case: we=ird/x:|explicit";
    // The item for "nobody" matches no listed role and leaves no trace in the result.
    QTest::newRow("quoted grantee holding = and /, unknown grantee")
        << roles << QStringList{"\"we=ird/x\"=U*/alice", "nobody=UC/alice"} << false
        << "alice||alice: bob: Mixed~Case: we=ird/x:U*|explicit";
}

void TestFSchemaDdl::applyAcl()
{
    QFETCH(QStringList, roles);
    QFETCH(QStringList, items);
    QFETCH(bool, aclIsNull);
    QFETCH(QString, expected);
    TkvSchemaDef d;
    d.Name = QStringLiteral("s");
    d.Owner = QStringLiteral("alice");
    // The roles must be in place before the access list is applied, as the items only set flags on
    // roles already listed.
    AddSchemaRoles(d, roles);
    // Two entries per role, CREATE then USAGE. This is the layout def() builds and states() relies
    // on.
    QCOMPARE(d.Privileges.size(), roles.size() * 2);
    QVERIFY(d.Privileges[0].Create);
    QVERIFY(!d.Privileges[1].Create);
    ApplySchemaAcl(d, items, aclIsNull);
    QCOMPARE(states(d), expected);
}

void TestFSchemaDdl::dropAndComment()
{
    // The parentheses around each QStringList are needed because the preprocessor would otherwise
    // split the macro arguments at the commas inside the braces.
    QCOMPARE(SchemaDropScript(QStringLiteral("Sch x"), false), (QStringList{"DROP SCHEMA \"Sch x\"", ";"}));
    QCOMPARE(SchemaDropScript(QStringLiteral("s"), true), (QStringList{"DROP SCHEMA \"s\" CASCADE", ";"}));
    // The comment text is an SQL string literal, so its single quote is doubled, whereas names use
    // double quotes.
    QCOMPARE(SchemaCommentScript(QStringLiteral("s"), QStringLiteral("it's")),
             (QStringList{"COMMENT ON SCHEMA \"s\" IS 'it''s'", ";"}));
    // Bare lower-case names while the option is off.
    Option.UseLowerName = false;
    QCOMPARE(SchemaDropScript(QStringLiteral("s"), false), (QStringList{"DROP SCHEMA s", ";"}));
    // With the option off, the owner and PUBLIC lose their quotes as well as the schema name.
    QCOMPARE(SchemaCreateScript(def(QStringLiteral("s"), QStringLiteral("alice|PU|"))),
             (QStringList{"CREATE SCHEMA s", "AUTHORIZATION alice", ";", "GRANT USAGE ON SCHEMA s TO public", ";"}));
}

void TestFSchemaDdl::querySQL_data()
{
    QTest::addColumn<bool>("plus");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("tail");
    QTest::newRow("PostgreSQL") << false << 150000 << "WHERE ns.nspname = :SCHEMA";
    // The two Advanced Server rows sit on either side of the change of filter: 90100 is 9.1, and
    // 90200 is exactly 9.2, the first version to test nspobjecttype too. Plain PostgreSQL gets no
    // such filter.
    QTest::newRow("Advanced Server before 9.2") << true << 90100 << "WHERE ns.nspname = :SCHEMA AND ( NOT(nspparent != 0) )";
    QTest::newRow("Advanced Server 9.2 and later")
        << true << 90200 << "WHERE ns.nspname = :SCHEMA AND ( NOT((nspparent != 0) AND (nspobjecttype = 0)) )";
}

void TestFSchemaDdl::querySQL()
{
    QFETCH(bool, plus);
    QFETCH(int, version);
    QFETCH(QString, tail);
    const QString sql = SchemaQuerySQL(plus, version);
    QVERIFY2(sql.endsWith(tail), qPrintable(sql));
    // The select list is the same for all rows. nullacl is needed beside lenacl because
    // array_length gives NULL for an empty array as well as for a missing one, and ApplySchemaAcl
    // treats the two differently. The LEFT JOIN keeps the schema's row even when no role matches
    // its owner.
    QVERIFY(sql.startsWith(QStringLiteral(" SELECT ro.rolname , array_to_string(ns.nspacl, '\r\n') AS \"stracl\" , "
                                          "array_length(ns.nspacl, 1) AS \"lenacl\" , ns.nspacl IS NULL AS \"nullacl\" "
                                          "FROM pg_namespace \"ns\" LEFT JOIN pg_roles \"ro\" ON ns.nspowner = ro.oid ")));
    // The flag picks the roles by whether they can log in: false lists those that cannot, true
    // those that can. Neither call depends on the row's data.
    QCOMPARE(SchemaRoleListSQL(false), QStringLiteral("SELECT rolname FROM pg_roles WHERE rolcanlogin = False ORDER BY 1"));
    QCOMPARE(SchemaRoleListSQL(true), QStringLiteral("SELECT rolname FROM pg_roles WHERE rolcanlogin = True ORDER BY 1"));
}

// The Q_OBJECT class is defined in this .cpp file, so its moc output has to be included here,
// after the class definition.
KV_TEST_MAIN_CORE(TestFSchemaDdl)
#include "test_fschema_ddl.moc"
