// The tablespace DDL builders without a server: the CREATE script (owner or none, options,
// grants, the owner's taken-away privilege, comment, hostile names and folders), the ALTER
// statements of every change (owner never empty, SET and RESET of what changed, grant options),
// the move to another folder with its undo, and the reading of access lists and options.
#include "ftbs_ddl.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvtest.h"

namespace {

// A definition from a compact text: "owner|location|random,seq|grants" where grants are
// "role:C" (held) or "role:C*" (with grant option) separated by blanks; "~" is a blank inside a
// name, "-" an empty grantee (PUBLIC); an empty option stays unset.
TkvTbsDef def(const QString &Name, const QString &Spec)
{
    // Fields are read with value(), so a spec may stop early: "kv|/d|," has no fourth field, which
    // reads as empty and gives no grants.
    const QStringList parts = Spec.split(QLatin1Char('|'));
    TkvTbsDef d = TbsNewDef(Name, parts.value(0), parts.value(1), {});
    const QStringList options = parts.value(2).split(QLatin1Char(','));
    d.SetOption(QStringLiteral("random_page_cost"), options.value(0));
    d.SetOption(QStringLiteral("seq_page_cost"), options.value(1));
    // Empty parts are skipped because splitting an empty grants field would otherwise yield one
    // entry with no name, which would count as a grantee.
    for (const QString &entry : parts.value(3).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QString role = entry.section(QLatin1Char(':'), 0, 0).replace(QLatin1Char('~'), QLatin1Char(' '));
        if (role == QLatin1String("-"))
            role.clear();
        // Everything after the first colon is the mark text. "g2:C*" gives "C*", so held and grant
        // option are both true; "g3:" gives an empty text, so the role stays in the list without
        // the privilege.
        const QString marks = entry.section(QLatin1Char(':'), 1);
        d.Grants << TkvTbsGrant{role, marks.contains(QLatin1Char('C')), marks.contains(QLatin1Char('*'))};
    }
    return d;
}

// Turns an expected script into the line list the builders return, where each statement closes
// with a line holding only ";".
QStringList lines(const QString &Text)
{
    // Splitting an empty string gives a list with one empty line, which would not equal the empty
    // list of a script with nothing to do.
    return Text.isEmpty() ? QStringList() : Text.split(QLatin1Char('\n'));
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once per row; init() runs before every such
// row.
class TestFTbsDdl : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void createScript_data();
    void createScript();
    void alterScript_data();
    void alterScript();
    void relocation();
    void relocationUndo_data();
    void relocationUndo();
    void readAcl_data();
    void readAcl();
    void readOptions();
    void dropRenameComment();
    void querySQL_data();
    void querySQL();
};

void TestFTbsDdl::init()
{
    KvResetOptions();
    // Set after the reset so that the reset cannot overwrite it.
    Option.UseLowerName = true;
}

void TestFTbsDdl::createScript_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("spec");
    QTest::addColumn<bool>("explicitAcl");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "ts1" << "kv|/srv/ts1|," << false
                           << "CREATE TABLESPACE \"ts1\"\n  OWNER \"kv\"\n  LOCATION '/srv/ts1'\n;";
    QTest::newRow("no owner: no OWNER clause") << "ts1" << "|/srv/ts1|," << false
                                               << "CREATE TABLESPACE \"ts1\"\n  LOCATION '/srv/ts1'\n;";
    // Options cannot be part of the CREATE text here; they follow as a separate ALTER, both in one
    // SET list in the order random_page_cost, seq_page_cost.
    QTest::newRow("both options: one SET") << "ts1" << "kv|/d|1.5,2" << false
                                           << "CREATE TABLESPACE \"ts1\"\n  OWNER \"kv\"\n  LOCATION '/d'\n;\n"
                                              "ALTER TABLESPACE \"ts1\"\n SET (random_page_cost = 1.5 , seq_page_cost = 2)\n;";
    // The empty random_page_cost is left out without a RESET, since a tablespace just created has
    // no earlier value to clear.
    QTest::newRow("one option, no RESET in a create") << "ts1" << "kv|/d|,0.5" << false
                                                      << "CREATE TABLESPACE \"ts1\"\n  OWNER \"kv\"\n  LOCATION '/d'\n;\n"
                                                         "ALTER TABLESPACE \"ts1\"\n SET (seq_page_cost = 0.5)\n;";
    // g3 is listed without the privilege and gets no statement. The owner kv holds it and gets
    // none either, neither GRANT nor REVOKE. The empty grantee is written as the bare keyword
    // PUBLIC, because a quoted "PUBLIC" would name a role.
    QTest::newRow("grants, grant option, PUBLIC, owner left out")
        << "ts1" << "kv|/d|,|g1:C g2:C* -:C g3: kv:C" << true
        << "CREATE TABLESPACE \"ts1\"\n  OWNER \"kv\"\n  LOCATION '/d'\n;\n"
           "GRANT CREATE ON TABLESPACE \"ts1\" TO \"g1\"\n;\n"
           "GRANT CREATE ON TABLESPACE \"ts1\" TO \"g2\" WITH GRANT OPTION\n;\n"
           "GRANT CREATE ON TABLESPACE \"ts1\" TO PUBLIC\n;";
    // A PostgreSQL owner holds CREATE by default, so an explicit list that lacks the owner has to
    // revoke it. The rows above with explicitAcl false lack the owner too, but expect no REVOKE.
    QTest::newRow("explicit list without the owner takes it away")
        << "ts1" << "kv|/d|,|g1:C" << true
        << "CREATE TABLESPACE \"ts1\"\n  OWNER \"kv\"\n  LOCATION '/d'\n;\n"
           "REVOKE CREATE ON TABLESPACE \"ts1\" FROM \"kv\"\n;\n"
           "GRANT CREATE ON TABLESPACE \"ts1\" TO \"g1\"\n;";
    // A double quote inside a name and a single quote inside the folder are doubled, so the
    // semicolons stay part of the name or the literal and do not end the statement.
    QTest::newRow("hostile names and folder")
        << "t\"s; DROP" << "o\"w~n|/tmp/a'b; x|," << false
        << "CREATE TABLESPACE \"t\"\"s; DROP\"\n  OWNER \"o\"\"w n\"\n  LOCATION '/tmp/a''b; x'\n;";
}

void TestFTbsDdl::createScript()
{
    QFETCH(QString, name);
    QFETCH(QString, spec);
    QFETCH(bool, explicitAcl);
    QFETCH(QString, expected);
    // def() turns "~" into a blank only in grantee names. It is replaced in the whole spec here so
    // that an owner can hold a blank as well; a row with "~" in its grants would be split at that
    // blank.
    TkvTbsDef d = def(name, QString(spec).replace(QLatin1Char('~'), QLatin1Char(' ')));
    d.ExplicitAcl = explicitAcl;
    QCOMPARE(TbsCreateScript(d), lines(expected));
}

void TestFTbsDdl::alterScript_data()
{
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing") << "kv|/d|1,|g1:C g2:" << "kv|/d|1,|g1:C g2:" << "";
    QTest::newRow("owner") << "kv|/d|,|" << "g1|/d|,|"
                           << "ALTER TABLESPACE \"ts\"\n OWNER TO \"g1\"\n;";
    // An emptied owner counts as no change, because OWNER TO "" would be refused by the server.
    QTest::newRow("owner emptied: no OWNER TO \"\"") << "kv|/d|,|" << "|/d|,|" << "";
    QTest::newRow("set both") << "kv|/d|,|" << "kv|/d|1.5,2|"
                              << "ALTER TABLESPACE \"ts\"\n SET (random_page_cost = 1.5 , seq_page_cost = 2)\n;";
    QTest::newRow("reset one, the other untouched") << "kv|/d|1.5,2|" << "kv|/d|1.5,|"
                                                    << "ALTER TABLESPACE \"ts\"\n RESET (seq_page_cost)\n;";
    // SET and RESET are separate statements, SET first, since one ALTER TABLESPACE takes only one
    // of the two forms.
    QTest::newRow("set one, reset other") << "kv|/d|1.5,2|" << "kv|/d|,3|"
                                          << "ALTER TABLESPACE \"ts\"\n SET (seq_page_cost = 3)\n;\n"
                                             "ALTER TABLESPACE \"ts\"\n RESET (random_page_cost)\n;";
    QTest::newRow("grant, revoke") << "kv|/d|,|g1:C g2:" << "kv|/d|,|g1: g2:C"
                                   << "REVOKE CREATE ON TABLESPACE \"ts\" FROM \"g1\"\n;\n"
                                      "GRANT CREATE ON TABLESPACE \"ts\" TO \"g2\"\n;";
    QTest::newRow("grant option ticked: grant only") << "kv|/d|,|g1:C" << "kv|/d|,|g1:C*"
                                                     << "GRANT CREATE ON TABLESPACE \"ts\" TO \"g1\" WITH GRANT OPTION\n;";
    // Granting again without the option does not remove a grant option already held in PostgreSQL,
    // so the privilege is revoked whole and then granted plain. Adding the option, as in the row
    // before, needs no REVOKE.
    QTest::newRow("grant option taken: revoke, grant") << "kv|/d|,|g1:C*" << "kv|/d|,|g1:C"
                                                       << "REVOKE CREATE ON TABLESPACE \"ts\" FROM \"g1\"\n;\n"
                                                          "GRANT CREATE ON TABLESPACE \"ts\" TO \"g1\"\n;";
    // A grantee absent from the saved list is treated as not holding the privilege before.
    QTest::newRow("new grantee not in saved") << "kv|/d|,|" << "kv|/d|,|-:C"
                                              << "GRANT CREATE ON TABLESPACE \"ts\" TO PUBLIC\n;";
}

void TestFTbsDdl::alterScript()
{
    QFETCH(QString, saved);
    QFETCH(QString, now);
    QFETCH(QString, expected);
    QCOMPARE(TbsAlterScript(def(QStringLiteral("ts"), saved), def(QStringLiteral("ts"), now)), lines(expected));
}

// The new tablespace is completed under a temporary name before the old one is dropped, and the
// rename comes last because the old name is free only after the drop.
void TestFTbsDdl::relocation()
{
    TkvTbsDef d = def(QStringLiteral("ts"), QStringLiteral("kv|/new|1.5,|g1:C*"));
    d.HasComment = true;
    d.Comment = QStringLiteral("it's here");
    const TkvTbsRelocation r = TbsRelocation(d, QStringLiteral("kv_move_x"));
    QCOMPARE(r.Script, lines(QStringLiteral("CREATE TABLESPACE \"kv_move_x\"\n  OWNER \"kv\"\n  LOCATION '/new'\n;\n"
                                            "ALTER TABLESPACE \"kv_move_x\"\n SET (random_page_cost = 1.5)\n;\n"
                                            "GRANT CREATE ON TABLESPACE \"kv_move_x\" TO \"g1\" WITH GRANT OPTION\n;\n"
                                            "COMMENT ON TABLESPACE \"kv_move_x\" IS 'it''s here'\n;\n"
                                            "DROP TABLESPACE \"ts\"\n;\n"
                                            "ALTER TABLESPACE \"kv_move_x\" RENAME TO \"ts\"\n;")));
    // DropAt is a statement index counted from 0, not a line index: CREATE 0, SET 1, GRANT 2,
    // COMMENT 3, DROP 4, RENAME 5.
    QCOMPARE(r.DropAt, 4);
}

void TestFTbsDdl::relocationUndo_data()
{
    // The number of statements that succeeded before the failure. The script under test is CREATE
    // 0, SET 1, DROP 2, RENAME 3, so 2 means that the DROP itself failed.
    QTest::addColumn<int>("ran");
    QTest::addColumn<bool>("dropsNew");
    QTest::newRow("create failed") << 0 << false;
    QTest::newRow("options failed") << 1 << true;
    QTest::newRow("old one in use") << 2 << true;
    // With the old tablespace dropped, the temporary one is the only one left, so the undo must
    // not drop it.
    QTest::newRow("rename failed: the old one is gone") << 3 << false;
}

void TestFTbsDdl::relocationUndo()
{
    QFETCH(int, ran);
    QFETCH(bool, dropsNew);
    const TkvTbsRelocation r = TbsRelocation(def(QStringLiteral("ts"), QStringLiteral("kv|/new|1,|")), QStringLiteral("tmp"));
    QCOMPARE(r.DropAt, 2);
    QCOMPARE(r.Undo(ran), dropsNew ? TbsDropScript(QStringLiteral("tmp")) : QStringList());
}

void TestFTbsDdl::readAcl_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<bool>("aclNull");
    QTest::addColumn<QString>("expected"); // role:C / role:C* per grant, in order
    // A null list means the server's defaults apply: the offered roles stay unheld and the owner
    // is not added.
    QTest::newRow("null") << QStringList() << true << "g1: g2:";
    // kv comes last although it is first in the items, because g1 and g2 are already in the
    // definition and other grantees are appended.
    QTest::newRow("plain and grant option")
        << QStringList{"kv=C/kv", "g1=C/kv", "g2=C*/kv"} << false << "g1:C g2:C* kv:C";
    // An item is grantee=privileges/grantor, and an empty grantee is PUBLIC. Inside a quoted name
    // "=" and "/" do not separate, and a doubled quote stands for one, so the last item is the
    // role q"x=C/y.
    QTest::newRow("public and quoted names")
        << QStringList{"=C/kv", "\"a b\"=C*/kv", "\"q\"\"x=C/y\"=C/kv"} << false << "g1: g2: -:C a~b:C* q\"x=C/y:C";
    QTest::newRow("other letters ignored") << QStringList{"g1=U/kv"} << false << "g1: g2:";
}

void TestFTbsDdl::readAcl()
{
    QFETCH(QStringList, items);
    QFETCH(bool, aclNull);
    QFETCH(QString, expected);
    TkvTbsDef d = TbsNewDef(QStringLiteral("ts"), QStringLiteral("kv"), QStringLiteral("/d"), {QStringLiteral("g1"), QStringLiteral("g2")});
    ApplyTbsAcl(d, items, aclNull);
    QCOMPARE(d.ExplicitAcl, !aclNull);
    QStringList got;
    // Writes the grants back in the notation of def(), with "~" for a blank, so that joining the
    // entries by blanks stays unambiguous.
    for (const TkvTbsGrant &g : d.Grants)
        got << (g.Role.isEmpty() ? QStringLiteral("-") : QString(g.Role).replace(QLatin1Char(' '), QLatin1Char('~')))
                   + QLatin1Char(':') + (g.Granted ? QStringLiteral("C") : QString()) + (g.GrantOption ? QStringLiteral("*") : QString());
    QCOMPARE(got.join(QLatin1Char(' ')), expected);
}

void TestFTbsDdl::readOptions()
{
    TkvTbsDef d = TbsNewDef(QStringLiteral("ts"), QStringLiteral("kv"), QStringLiteral("/d"), {});
    // "junk" has no "=" and is dropped. The three options counted below are the unset
    // random_page_cost, seq_page_cost and effective_io_concurrency.
    ApplyTbsOptions(d, {QStringLiteral("seq_page_cost=2.5"), QStringLiteral("effective_io_concurrency=3"), QStringLiteral("junk")});
    QCOMPARE(d.OptionValue(QStringLiteral("random_page_cost")), QString());
    QCOMPARE(d.OptionValue(QStringLiteral("seq_page_cost")), QStringLiteral("2.5"));
    // An option the grid does not show is kept and written again.
    QCOMPARE(d.Options.size(), 3);
    QCOMPARE(TbsOptionScript(d.Name, d.Options, false),
             lines(QStringLiteral("ALTER TABLESPACE \"ts\"\n SET (seq_page_cost = 2.5 , effective_io_concurrency = 3)\n;")));
    // The last argument asks for a RESET of the unset options. mid(3) skips the three lines of the
    // SET statement checked just before.
    QCOMPARE(TbsOptionScript(d.Name, d.Options, true).mid(3),
             lines(QStringLiteral("ALTER TABLESPACE \"ts\"\n RESET (random_page_cost)\n;")));
}

void TestFTbsDdl::dropRenameComment()
{
    QCOMPARE(TbsDropScript(QStringLiteral("a\"b")), lines(QStringLiteral("DROP TABLESPACE \"a\"\"b\"\n;")));
    QCOMPARE(TbsRenameScript(QStringLiteral("x"), QStringLiteral("y")), lines(QStringLiteral("ALTER TABLESPACE \"x\" RENAME TO \"y\"\n;")));
    QCOMPARE(TbsCommentScript(QStringLiteral("x"), QStringLiteral("a'b")), lines(QStringLiteral("COMMENT ON TABLESPACE \"x\" IS 'a''b'\n;")));
}

void TestFTbsDdl::querySQL_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("location");
    // PostgreSQL 9.2 removed the spclocation column and added pg_tablespace_location(), so 90200
    // is the first version number that must use the function.
    QTest::newRow("9.1: the column") << 90100 << "t.spclocation AS spclocation";
    QTest::newRow("9.2 on: the function") << 90200 << "pg_tablespace_location(t.oid) AS spclocation";
    QTest::newRow("10 on") << 999999 << "pg_tablespace_location(t.oid) AS spclocation";
}

void TestFTbsDdl::querySQL()
{
    QFETCH(int, version);
    QFETCH(QString, location);
    const QString sql = TbsQuerySQL(version);
    QVERIFY(sql.contains(location));
    QVERIFY(sql.contains(QStringLiteral(":spcname")));
    // The two lists do not overlap: pg_user shows only roles that can log in, and this query takes
    // the ones that cannot.
    QCOMPARE(TbsRoleListSQL(), QStringLiteral("SELECT rolname FROM pg_roles WHERE rolcanlogin = False ORDER BY 1"));
    QCOMPARE(TbsUserListSQL(), QStringLiteral("SELECT usename FROM pg_user ORDER BY 1"));
}

KV_TEST_MAIN_CORE(TestFTbsDdl)
#include "test_ftbs_ddl.moc"
