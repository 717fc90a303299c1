// The role and user DDL without a window: CREATE, ALTER and DROP for the states of the window's
// boxes and lists (a grant option always comes with its privilege), the privileges read from
// access lists, the REVOKE text, the catalogue query's server branches, what a re-create carries
// over, and the password clauses of an edited text replaced by verifiers.
#include "frole_ddl.h"
#include "kvsub_options.h"
#include "kvtest.h"

// Compares the statements built for roles and users with literal text, held as a list with one
// entry per line, so line breaks and statement order are part of what is checked. Each data
// function fills a table of rows, and the test of the same name fetches a row and makes one call.
// The metatype declarations let the structs travel through those tables, which hold values as
// QVariant. A row copies its values, so a block can go on changing its local definition for the
// next row. The state shared between tests is Option.UseLowerName, set again before each function
// and each row.
Q_DECLARE_METATYPE(TkvRoleDef)
Q_DECLARE_METATYPE(TkvRoleAttrs)
Q_DECLARE_METATYPE(TkvRoleServer)
Q_DECLARE_METATYPE(TkvRoleKeep)
Q_DECLARE_METATYPE(QList<TkvRoleObjectRow>)

namespace {

// Laid out like a SCRAM verifier, with the iteration count 4096, a salt and two keys, so
// passwordClauses can expect it to be kept unencrypted. The create, alter and carryOver rows
// expect it back character for character.
const QString kVerifier = QStringLiteral("SCRAM-SHA-256$4096:c2FsdA==$c3RvcmVk:c2VydmVy");

// The two version numbers are separate on purpose. The attribute rows vary DBVer alone:
// server(90400) still carries 150004 as its real version and yet must give the 9.4 text.
// objectQueryBranches varies the real version while DBVer stays 999999.
TkvRoleServer server(int DBVer, bool Plus = false, int Real = 150004)
{
    TkvRoleServer s;
    s.DBVer = DBVer;
    s.ServerVersion = Real;
    s.PostgresPlus = Plus;
    return s;
}

// Leaves the attributes and lists at their defaults, which the first create row shows to mean no
// box ticked. A row sets only what it is about.
TkvRoleDef role(const QString &Name, bool User = false)
{
    TkvRoleDef d;
    d.Name = Name;
    d.IsUser = User;
    return d;
}

// L and R are the two boxes of a list row: membership and admin option, or privilege and grant
// option. The Saved pair is the state before the edit, which ALTER compares with. In the schema
// lists a name comes twice, first for CREATE, then for USAGE.
TkvRoleListItem item(const QString &Name, bool L, bool R, bool SavedL = false, bool SavedR = false)
{
    return TkvRoleListItem{Name, L, R, SavedL, SavedR};
}

// Empty parts are kept, so a trailing line break would add an empty last entry, and an empty text
// would give a list of one empty string. Rows that expect no statement at all therefore use
// QStringList().
QStringList lines(const char *Text)
{
    return QString::fromUtf8(Text).split(QLatin1Char('\n'));
}

} // namespace

class TestFRoleDdl : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // drop() switches the option off and does not put it back. Without this reset the tests after
    // it would get unquoted lower-case names and fail.
    void init() { Option.UseLowerName = true; }

    void create_data();
    void create();
    void alter_data();
    void alter();
    void drop();
    void objectPrivileges_data();
    void objectPrivileges();
    void revoke();
    void objectQueryBranches();
    void carryOver_data();
    void carryOver();
    void createdName_data();
    void createdName();
    void passwordClauses_data();
    void passwordClauses();
};

void TestFRoleDdl::create_data()
{
    QTest::addColumn<TkvRoleDef>("def");
    QTest::addColumn<TkvRoleServer>("srv");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("group role, no box, 9.4") << role(QStringLiteral("dev")) << server(90400)
        << lines("CREATE ROLE \"dev\"\nNOSUPERUSER\nNOCREATEDB\nNOCREATEROLE\nNOINHERIT\nNOREPLICATION\n;");
    // Only the version differs from the row before: the replication attribute came with 9.1, so a
    // 9.0 server would reject the clause.
    QTest::newRow("9.0 has no replication") << role(QStringLiteral("dev")) << server(90000)
        << lines("CREATE ROLE \"dev\"\nNOSUPERUSER\nNOCREATEDB\nNOCREATEROLE\nNOINHERIT\n;");
    {
        TkvRoleDef d = role(QStringLiteral("Adm"));
        d.Attrs.Super = d.Attrs.CreateDB = d.Attrs.CreateRole = d.Attrs.Inherit = d.Attrs.Replication = true;
        QTest::newRow("every box, 15") << d << server(999999)
            << lines("CREATE ROLE \"Adm\"\nSUPERUSER\nCREATEDB\nCREATEROLE\nINHERIT\nREPLICATION\n;");
        // Servers before 9.5 give a new superuser the catalogue-update flag, and CREATE ROLE has
        // no clause for it. A clear box therefore needs a second statement on pg_authid. There the
        // name is a string constant, 'Adm', not a quoted identifier.
        QTest::newRow("superuser without catalogue update, 9.4") << d << server(90400)
            << lines("CREATE ROLE \"Adm\"\nSUPERUSER\nCREATEDB\nCREATEROLE\nINHERIT\nREPLICATION\n;\n"
                     "UPDATE pg_authid SET rolcatupdate = FALSE WHERE rolname = 'Adm'\n;");
        d.Attrs.Catupdate = true;
        // With the box ticked the server's own default is already right, so the UPDATE goes away.
        QTest::newRow("superuser with catalogue update, 9.4") << d << server(90400)
            << lines("CREATE ROLE \"Adm\"\nSUPERUSER\nCREATEDB\nCREATEROLE\nINHERIT\nREPLICATION\n;");
    }
    {
        TkvRoleDef d = role(QStringLiteral("joe"), true);
        d.Attrs.Inherit = true;
        d.Attrs.Password = kVerifier;
        d.Attrs.HasExpiry = true;
        d.Attrs.ValidUntil = QStringLiteral("2031/02/03 04:05:06");
        d.Attrs.ConnLimit = QStringLiteral("5");
        QTest::newRow("user: password, validity, limit") << d << server(999999)
            << (lines("CREATE USER \"joe\"\nNOSUPERUSER\nNOCREATEDB\nNOCREATEROLE\nINHERIT\nNOREPLICATION") +
                QStringList{QStringLiteral("PASSWORD '") + kVerifier + QLatin1Char('\'')} +
                lines("VALID UNTIL '2031/02/03 04:05:06'\nCONNECTION LIMIT 5\n;"));
        d.Attrs.Password.clear();
        d.Attrs.HasExpiry = false;
        d.Attrs.ConnLimit.clear();
        // A user without expiry gets an explicit 'infinity', while an empty limit writes no
        // clause. The date is still in ValidUntil here, so HasExpiry decides and not the text.
        QTest::newRow("user: no password, no expiry, no limit") << d << server(999999)
            << lines("CREATE USER \"joe\"\nNOSUPERUSER\nNOCREATEDB\nNOCREATEROLE\nINHERIT\nNOREPLICATION\nVALID UNTIL 'infinity'\n;");
        // Separates a catalogue without any validity from an infinite one: with this flag the
        // VALID UNTIL line is left out even for a user.
        d.Attrs.NoValidity = true;
        QTest::newRow("user whose catalogue holds no validity") << d << server(999999)
            << lines("CREATE USER \"joe\"\nNOSUPERUSER\nNOCREATEDB\nNOCREATEROLE\nINHERIT\nNOREPLICATION\n;");
    }
    {
        TkvRoleDef d = role(QStringLiteral("dev"));
        d.Roles = {item(QStringLiteral("staff"), true, true), item(QStringLiteral("Ops"), true, false),
                   item(QStringLiteral("none"), false, false)};
        // The first "s 1" row is CREATE with both boxes and the second USAGE without a grant
        // option. For "t" the CREATE row is clear and writes nothing, while the USAGE row has only
        // the grant option ticked and still gives a full GRANT.
        d.Schemas = {item(QStringLiteral("s 1"), true, true), item(QStringLiteral("s 1"), true, false),
                     item(QStringLiteral("t"), false, false), item(QStringLiteral("t"), false, true)};
        QTest::newRow("memberships and schema privileges; a grant option brings its privilege") << d << server(999999)
            << lines("CREATE ROLE \"dev\"\nNOSUPERUSER\nNOCREATEDB\nNOCREATEROLE\nNOINHERIT\nNOREPLICATION\n;\n"
                     "GRANT \"staff\" TO \"dev\" WITH ADMIN OPTION\n;\nGRANT \"Ops\" TO \"dev\"\n;\n"
                     "GRANT CREATE ON SCHEMA \"s 1\" TO \"dev\" WITH GRANT OPTION\n;\nGRANT USAGE ON SCHEMA \"s 1\" TO \"dev\"\n;\n"
                     "GRANT USAGE ON SCHEMA \"t\" TO \"dev\" WITH GRANT OPTION\n;");
    }
    {
        TkvRoleDef d = role(QStringLiteral("link"));
        // CREATE writes all three link rights, granted or revoked, so the two left unticked appear
        // as REVOKE. The matching row in alter_data expects only the right that changed.
        d.Attrs.CreateDbLink = true;
        QTest::newRow("Advanced Server link rights") << d << server(90600, true)
            << lines("CREATE ROLE \"link\"\nNOSUPERUSER\nNOCREATEDB\nNOCREATEROLE\nNOINHERIT\nNOREPLICATION\n;\n"
                     "GRANT CREATE DATABASE LINK TO \"link\"\n;\nREVOKE CREATE PUBLIC DATABASE LINK FROM \"link\"\n;\n"
                     "REVOKE DROP PUBLIC DATABASE LINK FROM \"link\"\n;");
    }
    {
        // What no box shows is written as the catalogue holds it, only where it differs from
        // what CREATE gives a new role.
        TkvRoleDef d = role(QStringLiteral("g"));
        d.Attrs.BypassRls = true;
        d.Attrs.HasExpiry = true;
        d.Attrs.ValidUntil = QStringLiteral("2031/02/03 04:05:06");
        d.Attrs.ConnLimit = QStringLiteral("4");
        QTest::newRow("group role: bypass RLS, validity, limit") << d << server(999999)
            << lines("CREATE ROLE \"g\"\nNOSUPERUSER\nNOCREATEDB\nNOCREATEROLE\nNOINHERIT\nNOREPLICATION\nBYPASSRLS\n"
                     "VALID UNTIL '2031/02/03 04:05:06'\nCONNECTION LIMIT 4\n;");
        d.Attrs.BypassRls = false;
        d.Attrs.ValidUntil = QStringLiteral("infinity");
        d.Attrs.ConnLimit = QStringLiteral("-1");
        // For a group role a limit of -1 is what CREATE gives anyway and is left out, but
        // 'infinity' is written because HasExpiry is still set from the row above.
        QTest::newRow("group role: infinite validity, no limit") << d << server(999999)
            << lines("CREATE ROLE \"g\"\nNOSUPERUSER\nNOCREATEDB\nNOCREATEROLE\nNOINHERIT\nNOREPLICATION\nVALID UNTIL 'infinity'\n;");
        TkvRoleDef u = role(QStringLiteral("u"), true);
        u.Attrs.BypassRls = true;
        // The same -1 is written out for a user, unlike for the group role above. An empty limit
        // is the case that leaves the clause out.
        u.Attrs.ConnLimit = QStringLiteral("-1");
        QTest::newRow("user: bypass RLS") << u << server(999999)
            << lines("CREATE USER \"u\"\nNOSUPERUSER\nNOCREATEDB\nNOCREATEROLE\nNOINHERIT\nNOREPLICATION\nBYPASSRLS\n"
                     "VALID UNTIL 'infinity'\nCONNECTION LIMIT -1\n;");
    }
    // The embedded quote is doubled, so a"b becomes "a""b and the rest of the name stays inside
    // the identifier instead of starting a statement.
    QTest::newRow("hostile name") << role(QStringLiteral("a\"b; DROP ROLE x")) << server(999999)
        << lines("CREATE ROLE \"a\"\"b; DROP ROLE x\"\nNOSUPERUSER\nNOCREATEDB\nNOCREATEROLE\nNOINHERIT\nNOREPLICATION\n;");
    // The name comes as the catalogue holds it, never already quoted: its own two quotes are
    // doubled and an outer pair is added, which makes three on each side.
    QTest::newRow("a name that looks quoted is still the name") << role(QStringLiteral("\"x\"")) << server(999999)
        << lines("CREATE ROLE \"\"\"x\"\"\"\nNOSUPERUSER\nNOCREATEDB\nNOCREATEROLE\nNOINHERIT\nNOREPLICATION\n;");
}

void TestFRoleDdl::create()
{
    QFETCH(TkvRoleDef, def);
    QFETCH(TkvRoleServer, srv);
    QFETCH(QStringList, expected);
    // Comparing lists rather than one joined string makes a failure name the first line that
    // differs.
    QCOMPARE(KvRoleCreateSQL(def, srv), expected);
}

void TestFRoleDdl::alter_data()
{
    QTest::addColumn<TkvRoleDef>("def");
    QTest::addColumn<TkvRoleAttrs>("saved");
    QTest::addColumn<TkvRoleServer>("srv");
    QTest::addColumn<QStringList>("expected");

    const TkvRoleAttrs none;
    QTest::newRow("nothing changed") << role(QStringLiteral("r")) << none << server(999999) << QStringList();
    {
        // The superuser click also ticks the catalogue-update box: no update of pg_authid.
        TkvRoleDef d = role(QStringLiteral("r"));
        d.Attrs.Super = d.Attrs.Catupdate = true;
        QTest::newRow("superuser ticked, 9.4") << d << none << server(90400) << lines("ALTER ROLE \"r\"\nSUPERUSER\n;");
        d.Attrs.Catupdate = false;
        // On these servers ALTER ROLE with SUPERUSER switches the catalogue-update flag on as
        // well. The UPDATE has to follow it, since in the opposite order the flag would come back.
        QTest::newRow("superuser ticked, catalogue update cleared, 9.4") << d << none << server(90400)
            << lines("ALTER ROLE \"r\"\nSUPERUSER\n;\nUPDATE pg_authid SET rolcatupdate = FALSE WHERE rolname = 'r'\n;");
        QTest::newRow("from 9.5 never an update of pg_authid") << d << none << server(999999)
            << lines("ALTER ROLE \"r\"\nSUPERUSER\n;");
        TkvRoleAttrs saved;
        // Superuser is now the same before and after, so no ALTER ROLE is expected and the
        // catalogue-update flag is the one difference left.
        saved.Super = true;
        d.Attrs.Catupdate = true;
        QTest::newRow("catalogue update ticked alone, 9.4") << d << saved << server(90400)
            << lines("UPDATE pg_authid SET rolcatupdate = TRUE WHERE rolname = 'r'\n;");
    }
    {
        TkvRoleDef d = role(QStringLiteral("r"));
        d.Attrs.CreateDB = d.Attrs.Inherit = true;
        TkvRoleAttrs saved;
        // CREATEDB goes from off to on, CREATEROLE and REPLICATION from on to off, and INHERIT is
        // on in both and must not appear. An attribute is written only where the two states
        // differ.
        saved.CreateRole = saved.Inherit = saved.Replication = true;
        QTest::newRow("several attributes") << d << saved << server(999999)
            << lines("ALTER ROLE \"r\"\nCREATEDB\nNOCREATEROLE\nNOREPLICATION\n;");
    }
    {
        TkvRoleDef d = role(QStringLiteral("u"), true);
        TkvRoleAttrs saved;
        // Both sides hold -1 so that the limit adds no clause to the password and validity rows.
        // An empty limit against this -1 would count as cleared, yet it still writes CONNECTION
        // LIMIT -1.
        saved.ConnLimit = QStringLiteral("-1");
        d.Attrs.ConnLimit = QStringLiteral("-1");
        d.Attrs.Password = kVerifier;
        QTest::newRow("new password") << d << saved << server(999999)
            << QStringList{QStringLiteral("ALTER USER \"u\""), QStringLiteral("PASSWORD '") + kVerifier + QLatin1Char('\''),
                           QStringLiteral(";")};
        // An empty password means that none was entered: the rows from here on expect no PASSWORD
        // clause, so the role keeps the one it has.
        d.Attrs.Password.clear();
        d.Attrs.HasExpiry = true;
        d.Attrs.ValidUntil = QStringLiteral("2030/01/01 00:00:00");
        QTest::newRow("validity ticked") << d << saved << server(999999)
            << lines("ALTER USER \"u\"\nVALID UNTIL '2030/01/01 00:00:00'\n;");
        TkvRoleAttrs expiring = saved;
        expiring.HasExpiry = true;
        expiring.ValidUntil = QStringLiteral("2029/01/01 00:00:00");
        QTest::newRow("validity moved") << d << expiring << server(999999)
            << lines("ALTER USER \"u\"\nVALID UNTIL '2030/01/01 00:00:00'\n;");
        // ValidUntil still holds the 2030 date. The expected 'infinity' shows that the cleared
        // flag wins over the date left behind.
        d.Attrs.HasExpiry = false;
        QTest::newRow("validity cleared") << d << expiring << server(999999)
            << lines("ALTER USER \"u\"\nVALID UNTIL 'infinity'\n;");
        d.Attrs.ConnLimit.clear();
        QTest::newRow("connection limit cleared") << d << saved << server(999999)
            << lines("ALTER USER \"u\"\nCONNECTION LIMIT -1\n;");
        d.Attrs.ConnLimit = QStringLiteral("3");
        QTest::newRow("connection limit set") << d << saved << server(999999)
            << lines("ALTER USER \"u\"\nCONNECTION LIMIT 3\n;");
    }
    {
        TkvRoleDef d = role(QStringLiteral("r"));
        // Reads as membership kept and admin option dropped, from a state with both. The whole
        // membership is revoked and then granted again without the option, so the order matters:
        // granting first would leave the role with no membership.
        d.Roles = {item(QStringLiteral("staff"), true, false, true, true)};
        QTest::newRow("admin option cleared: revoke, then grant") << d << none << server(999999)
            << lines("REVOKE \"staff\" FROM \"r\"\n;\nGRANT \"staff\" TO \"r\"\n;");
        d.Roles = {item(QStringLiteral("staff"), false, false, true, true)};
        QTest::newRow("membership cleared") << d << none << server(999999) << lines("REVOKE \"staff\" FROM \"r\"\n;");
        // Adding the option needs no REVOKE, because a GRANT with it extends the membership that
        // exists.
        d.Roles = {item(QStringLiteral("staff"), true, true, true, false)};
        QTest::newRow("admin option ticked") << d << none << server(999999)
            << lines("GRANT \"staff\" TO \"r\" WITH ADMIN OPTION\n;");
        d.Roles = {item(QStringLiteral("staff"), false, true, false, false)};
        QTest::newRow("admin option on a clear membership grants both") << d << none << server(999999)
            << lines("GRANT \"staff\" TO \"r\" WITH ADMIN OPTION\n;");
        d.Roles = {item(QStringLiteral("staff"), true, true, true, true)};
        QTest::newRow("unchanged membership") << d << none << server(999999) << QStringList();
    }
    {
        TkvRoleDef d = role(QStringLiteral("r"));
        // The CREATE row goes from nothing to a grant option alone, which gives one GRANT with the
        // privilege included. The USAGE row loses only its option and goes through revoke and
        // grant, as the memberships do.
        d.Schemas = {item(QStringLiteral("s"), false, true), item(QStringLiteral("s"), true, false, true, true)};
        QTest::newRow("grant option ticked alone gives a grant, option cleared gives revoke and grant") << d << none
            << server(999999)
            << lines("GRANT CREATE ON SCHEMA \"s\" TO \"r\" WITH GRANT OPTION\n;\n"
                     "REVOKE USAGE ON SCHEMA \"s\" FROM \"r\"\n;\nGRANT USAGE ON SCHEMA \"s\" TO \"r\"\n;");
        // CREATE was held and is cleared, USAGE was held and stays. Only the first may produce a
        // statement.
        d.Schemas = {item(QStringLiteral("s"), false, false, true, false), item(QStringLiteral("s"), true, false, true, false)};
        QTest::newRow("privilege cleared") << d << none << server(999999) << lines("REVOKE CREATE ON SCHEMA \"s\" FROM \"r\"\n;");
    }
    {
        TkvRoleDef d = role(QStringLiteral("link"));
        d.Attrs.DropPublicDbLink = true;
        QTest::newRow("Advanced Server: changed link right only") << d << none << server(90600, true)
            << lines("GRANT DROP PUBLIC DATABASE LINK TO \"link\"\n;");
    }
}

void TestFRoleDdl::alter()
{
    QFETCH(TkvRoleDef, def);
    QFETCH(TkvRoleAttrs, saved);
    QFETCH(TkvRoleServer, srv);
    QFETCH(QStringList, expected);
    // The saved argument covers the attributes alone. Earlier memberships and schema privileges
    // travel inside def, in the Saved fields of each list item.
    QCOMPARE(KvRoleAlterSQL(def, saved, srv), expected);
}

void TestFRoleDdl::drop()
{
    QCOMPARE(KvRoleDropSQL(false, QStringLiteral("Gr p")), lines("DROP ROLE \"Gr p\"\n;"));
    QCOMPARE(KvRoleDropSQL(true, QStringLiteral("u")), lines("DROP USER \"u\"\n;"));
    Option.UseLowerName = false;
    QCOMPARE(KvRoleDropSQL(true, QStringLiteral("u")), lines("DROP USER u\n;"));
    // Even with lower-case names left unquoted, U keeps its quotes: without them the server would
    // fold it to u and drop another user.
    QCOMPARE(KvRoleDropSQL(true, QStringLiteral("U")), lines("DROP USER \"U\"\n;"));
}

void TestFRoleDdl::objectPrivileges_data()
{
    QTest::addColumn<QList<TkvRoleObjectRow>>("rows");
    QTest::addColumn<QString>("roleName");
    QTest::addColumn<QStringList>("expected"); // text, "*" appended for a grant option

    // Default stands apart from an empty Acl: it says that the object has no access list of its
    // own, in which case the owner holds the built-in privileges. Args matters only for routines.
    auto row = [](const char *Class, const char *Owner, const char *Acl, bool Default, const char *Args = "") {
        TkvRoleObjectRow r;
        r.Class = QLatin1String(Class);
        r.Schema = QStringLiteral("s");
        r.Name = QStringLiteral("o");
        r.Owner = QString::fromUtf8(Owner);
        r.Acl = QString::fromUtf8(Acl);
        r.DefaultAcl = Default;
        r.Args = QString::fromUtf8(Args);
        return r;
    };
    QTest::newRow("own table, default privileges") << QList<TkvRoleObjectRow>{row("TABLE", "joe", "", true)} << "joe"
        << QStringList{"DELETE ON TABLE \"s\".\"o\"", "INSERT ON TABLE \"s\".\"o\"", "REFERENCES ON TABLE \"s\".\"o\"",
                       "SELECT ON TABLE \"s\".\"o\"", "TRIGGER ON TABLE \"s\".\"o\"", "TRUNCATE ON TABLE \"s\".\"o\"",
                       "UPDATE ON TABLE \"s\".\"o\""};
    QTest::newRow("own sequence, default privileges") << QList<TkvRoleObjectRow>{row("SEQUENCE", "joe", "", true)} << "joe"
        << QStringList{"SELECT ON SEQUENCE \"s\".\"o\"", "UPDATE ON SEQUENCE \"s\".\"o\"", "USAGE ON SEQUENCE \"s\".\"o\""};
    QTest::newRow("own function") << QList<TkvRoleObjectRow>{row("FUNCTION", "joe", "", true, "integer, text")} << "joe"
        << QStringList{"EXECUTE ON FUNCTION \"s\".\"o\"(integer, text)"};
    // Entries are separated by a carriage return and line feed. The owner's entry is passed over,
    // the star after X becomes the grant option, and the empty argument list still gives a pair of
    // parentheses.
    QTest::newRow("procedure") << QList<TkvRoleObjectRow>{row("PROCEDURE", "own", "own=X/own\r\njoe=X*/own", false, "")} << "joe"
        << QStringList{"EXECUTE ON PROCEDURE \"s\".\"o\"()*"};
    // The letter r is SELECT, w is UPDATE and D is TRUNCATE, where a small d would mean DELETE.
    // The star belongs to the letter before it, so only SELECT has the option. The result does not
    // follow the order of the letters.
    QTest::newRow("entry with grant options, exact case letters") << QList<TkvRoleObjectRow>{row("TABLE", "own", "joe=r*wD/own", false)}
        << "joe" << QStringList{"SELECT ON TABLE \"s\".\"o\"*", "TRUNCATE ON TABLE \"s\".\"o\"", "UPDATE ON TABLE \"s\".\"o\""};
    QTest::newRow("another's default privileges") << QList<TkvRoleObjectRow>{row("TABLE", "own", "", true)} << "joe" << QStringList();
    // The text "ann" occurs inside "joanne", so a plain substring search would wrongly find an
    // entry here. The whole grantee must match.
    QTest::newRow("ann does not take joanne's entries") << QList<TkvRoleObjectRow>{row("TABLE", "own", "joanne=r/own", false)} << "ann"
        << QStringList();
    // An entry with nothing before the equals sign belongs to PUBLIC. Only the entry that names
    // joe may count.
    QTest::newRow("PUBLIC is not shown") << QList<TkvRoleObjectRow>{row("TYPE", "own", "=U/own\r\njoe=U/own", false)} << "joe"
        << QStringList{"USAGE ON TYPE \"s\".\"o\""};
    // The equals sign inside the quotes is part of the name, and the doubled quote stands for one.
    // The separator is the equals sign after the closing quote, which leaves the letter a for
    // INSERT.
    QTest::newRow("quoted grantee") << QList<TkvRoleObjectRow>{row("TABLE", "own", "\"a\"\"b=c\"=a/own", false)} << "a\"b=c"
        << QStringList{"INSERT ON TABLE \"s\".\"o\""};
    QTest::newRow("view is written as TABLE") << QList<TkvRoleObjectRow>{row("VIEW", "own", "joe=r/own", false)} << "joe"
        << QStringList{"SELECT ON TABLE \"s\".\"o\""};
    // The first entry gives SELECT without the option. The second raises that same item to a grant
    // option, keeping its place, and adds INSERT behind it, so no privilege is listed twice.
    QTest::newRow("several grantors give one item") << QList<TkvRoleObjectRow>{row("TABLE", "own", "joe=r/own\r\njoe=r*a/bob", false)}
        << "joe" << QStringList{"SELECT ON TABLE \"s\".\"o\"*", "INSERT ON TABLE \"s\".\"o\""};
    QTest::newRow("MAINTAIN of newer servers") << QList<TkvRoleObjectRow>{row("TABLE", "own", "joe=m/own", false)} << "joe"
        << QStringList{"MAINTAIN ON TABLE \"s\".\"o\""};
}

void TestFRoleDdl::objectPrivileges()
{
    QFETCH(QList<TkvRoleObjectRow>, rows);
    QFETCH(QString, roleName);
    QFETCH(QStringList, expected);
    QStringList got;
    for (const TkvRoleObjectPriv &p : KvRoleObjectPrivileges(rows, roleName))
        got << p.Text + (p.Grant ? QStringLiteral("*") : QString());
    QCOMPARE(got, expected);
}

void TestFRoleDdl::revoke()
{
    // The privilege text goes in as it stands, in the form that objectPrivileges expects, and only
    // the role name is quoted here. The result is one string without the closing semicolon line of
    // the other statements.
    QCOMPARE(KvRoleRevokeSQL(QStringLiteral("SELECT ON TABLE \"s\".\"t\""), QStringLiteral("Jo e"), false),
             QStringLiteral("REVOKE SELECT ON TABLE \"s\".\"t\" FROM \"Jo e\""));
    QCOMPARE(KvRoleRevokeSQL(QStringLiteral("EXECUTE ON PROCEDURE \"s\".\"p\"()"), QStringLiteral("r"), true),
             QStringLiteral("REVOKE EXECUTE ON PROCEDURE \"s\".\"p\"() FROM \"r\" CASCADE"));
}

void TestFRoleDdl::objectQueryBranches()
{
    // PostgreSQL 11 and later: procedures are a class of their own, functions leave them out.
    const QString v15 = KvRoleObjectSQL(true, server(999999, false, 150004));
    QVERIFY(v15.contains(QStringLiteral("'PROCEDURE' AS cls")));
    QVERIFY(v15.contains(QStringLiteral("pr.prokind = 'p'")));
    QVERIFY(v15.contains(QStringLiteral("pr.prokind <> 'p'")));
    QVERIFY(v15.contains(QStringLiteral("'m'")));
    QVERIFY(v15.contains(QStringLiteral("'p')")));
    // The real version decides: 10 says 999999 as well, and has no procedures.
    const QString v10 = KvRoleObjectSQL(false, server(999999, false, 100012));
    QVERIFY(!v10.contains(QStringLiteral("PROCEDURE")));
    QVERIFY(!v10.contains(QStringLiteral("prokind")));
    QVERIFY(!v10.contains(QStringLiteral("'m'")));
    // Privileges on types came with 9.2, so a query for 9.1 must not ask for them.
    const QString v91 = KvRoleObjectSQL(false, server(90100, false, 90124));
    QVERIFY(!v91.contains(QStringLiteral("'TYPE'")));
    QVERIFY(!v91.contains(QStringLiteral("'p')")));
    // Advanced Server: routines by protype, packages from the package catalogue.
    const QString as = KvRoleObjectSQL(false, server(90600, true, 90600), QStringLiteral("(PKGCAT)"));
    QVERIFY(as.contains(QStringLiteral("pr.protype = '0' AND pr.pronamespace NOT IN (SELECT oid FROM (PKGCAT))")));
    QVERIFY(as.contains(QStringLiteral("pr.protype = '1' AND pr.pronamespace NOT IN (SELECT oid FROM (PKGCAT))")));
    QVERIFY(as.contains(QStringLiteral("'PACKAGE' AS cls")));
    QVERIFY(as.contains(QStringLiteral("FROM (PKGCAT) pkg")));
    QVERIFY(!as.contains(QStringLiteral("prokind")));
    // The condition on nspparent depends on the version: 9.6 also looks at nspobjecttype, 9.1 does
    // not. Plain PostgreSQL has no such column, so naming it there would make the query fail.
    QVERIFY(KvRoleSchemaSQL(server(90600, true), false).contains(QStringLiteral("NOT((ns.nspparent != 0) AND (ns.nspobjecttype = 0))")));
    QVERIFY(KvRoleSchemaSQL(server(90100, true), false).contains(QStringLiteral("NOT(ns.nspparent != 0)")));
    QVERIFY(!KvRoleSchemaSQL(server(999999), true).contains(QStringLiteral("nspparent")));
}

void TestFRoleDdl::carryOver_data()
{
    QTest::addColumn<TkvRoleKeep>("keep");
    QTest::addColumn<bool>("textSetsPassword");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("lost");

    TkvRoleKeep all;
    all.HasPassword = true;
    all.PasswordVerifier = kVerifier;
    // Members are roles that belong to r, while LoginGroups are roles that r belongs to, so the
    // two GRANTs run in opposite directions. The flag in each pair is the admin option.
    all.Members = {qMakePair(QStringLiteral("m1"), true), qMakePair(QStringLiteral("M 2"), false)};
    all.LoginGroups = {qMakePair(QStringLiteral("boss"), false)};
    all.HasComment = true;
    all.Comment = QStringLiteral("it's a role");
    // An empty database name means a setting for the role everywhere; a name adds IN DATABASE. The
    // search_path value must be split and each element quoted alone, because a single constant
    // around the whole list would name one schema.
    all.Settings = {qMakePair(QString(), QStringLiteral("work_mem=64MB")),
                    qMakePair(QStringLiteral("Db 1"), QStringLiteral("search_path=\"$user\", \"My S\", public"))};
    const QStringList rest = lines("GRANT \"r\" TO \"m1\" WITH ADMIN OPTION\n;\nGRANT \"r\" TO \"M 2\"\n;\nGRANT \"boss\" TO \"r\"\n;\n"
                                   "COMMENT ON ROLE \"r\" IS 'it''s a role'\n;\nALTER ROLE \"r\" SET work_mem TO '64MB'\n;\n"
                                   "ALTER ROLE \"r\" IN DATABASE \"Db 1\" SET search_path TO '$user', 'My S', 'public'\n;");
    QTest::newRow("everything, password readable") << all << false
        << QStringList{QStringLiteral("ALTER ROLE \"r\" PASSWORD '") + kVerifier + QLatin1Char('\''), QStringLiteral(";")} + rest
        << QStringList();
    // Only the flag differs from the row before. The kept verifier is left out, since writing it
    // afterwards would overwrite the password that the text has just set.
    QTest::newRow("the text sets its own password") << all << true << rest << QStringList();
    // HasPassword stays true while the verifier is empty: there was a password, but it cannot be
    // written back. The other statements still come, and the loss is reported through the list.
    TkvRoleKeep unreadable = all;
    unreadable.PasswordVerifier.clear();
    QTest::newRow("password not readable: said to be lost") << unreadable << false << rest << QStringList{QStringLiteral("パスワード")};
    QTest::newRow("nothing to keep") << TkvRoleKeep() << false << QStringList() << QStringList();
}

void TestFRoleDdl::carryOver()
{
    QFETCH(TkvRoleKeep, keep);
    QFETCH(bool, textSetsPassword);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, lost);
    QStringList gotLost;
    // The call fills gotLost through its last argument, so the second comparison has to come after
    // it.
    QCOMPARE(KvRoleCarryOverSQL(QStringLiteral("r"), keep, textSetsPassword, gotLost), expected);
    QCOMPARE(gotLost, lost);
}

void TestFRoleDdl::createdName_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::newRow("quoted") << "CREATE ROLE \"Ab\"\"c\"\nSUPERUSER\n;" << "Ab\"c";
    // An unquoted name folds to lower case as on the server, so Joe gives joe. The quoted row
    // above keeps its case and turns the doubled quote into one.
    QTest::newRow("plain folds") << "  create user Joe\n;" << "joe";
    QTest::newRow("group") << "CREATE GROUP g1;" << "g1";
    QTest::newRow("none") << "ALTER ROLE x SUPERUSER;" << "";
}

void TestFRoleDdl::createdName()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QCOMPARE(KvRoleCreatedName(text), name);
}

void TestFRoleDdl::passwordClauses_data()
{
    // Encrypt writes the password it is given in angle brackets; expected is empty when the text
    // is refused, and error then names a part of the message.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("conforming");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("setsPassword");
    QTest::addColumn<QString>("error");
    auto row = [](const char *Name, const QString &Text, const QString &Expected, bool Sets = true, bool Conforming = true,
                  const char *Error = "") {
        QTest::newRow(Name) << Text << Conforming << Expected << Sets << QString::fromUtf8(Error);
    };
    // The callback receives Se'cret with a single quote, and its result is quoted again, which
    // doubles it. The text around the constant stays as it was.
    row("clear password, doubled quote", "CREATE USER u\nPASSWORD 'Se''cret'\n;", "CREATE USER u\nPASSWORD '<Se''cret>'\n;");
    row("lower-case keyword", "alter user u password 'x' valid until 'infinity'",
        "alter user u password '<x>' valid until 'infinity'");
    row("scram verifier kept", QStringLiteral("PASSWORD '") + kVerifier + QLatin1Char('\''),
        QStringLiteral("PASSWORD '") + kVerifier + QLatin1Char('\''));
    row("md5 verifier kept", "PASSWORD 'md5d41d8cd98f00b204e9800998ecf8427e'", "PASSWORD 'md5d41d8cd98f00b204e9800998ecf8427e'");
    // The verifier is recognised by its value, not by how it is quoted: it is not encrypted again,
    // but the constant is rewritten in plain quotes.
    row("verifier in a dollar constant", QStringLiteral("PASSWORD $$") + kVerifier + QStringLiteral("$$;"),
        QStringLiteral("PASSWORD '") + kVerifier + QStringLiteral("';"));
    row("PASSWORD NULL decides the password too", "CREATE ROLE r\nPASSWORD NULL\n;", "CREATE ROLE r\nPASSWORD NULL\n;");
    row("PASSWORD null before a comment", "CREATE ROLE r PASSWORD null--x\n;", "CREATE ROLE r PASSWORD null--x\n;");
    row("no clause", "CREATE ROLE r\n;", "CREATE ROLE r\n;", false);
    // In the text itself the constant is E'Clear\\Pw\'9', which stands for Clear\Pw'9. The E is
    // dropped in the result, where the backslash is an ordinary character and only the quote is
    // doubled.
    row("E, escapes", "CREATE USER u\nPASSWORD E'Clear\\\\Pw\\'9'\n;", "CREATE USER u\nPASSWORD '<Clear\\Pw''9>'\n;");
    row("U&", "PASSWORD U&'Cl\\0065ar' LOGIN", "PASSWORD '<Clear>' LOGIN");
    // The UESCAPE part belongs to the constant and must go with it; left behind, it would follow a
    // plain constant and break the statement.
    row("U& with its own escape character", "PASSWORD U&'Cl!0065ar' UESCAPE '!'\nLOGIN", "PASSWORD '<Clear>'\nLOGIN");
    row("dollar", "PASSWORD $$a'b$$ LOGIN", "PASSWORD '<a''b>' LOGIN");
    row("dollar with a tag", "PASSWORD $pw$a$$b$pw$;", "PASSWORD '<a$$b>';");
    // Constants separated by white space with a line break are one constant in SQL. The callback
    // must get the joined value in a single call, or part of the password would stay in clear.
    row("continued over lines", "PASSWORD 'Clear-'\n  'Pw-9'\nLOGIN", "PASSWORD '<Clear-Pw-9>'\nLOGIN");
    row("comment between keyword and value", "PASSWORD /* pw */ 'x'", "PASSWORD /* pw */ '<x>'");
    // With the setting off, the backslash hides the quote after it and the value is a'b. In the
    // next row the setting is on, so the backslash is the last character and the quote after it
    // ends the constant.
    row("backslashes escape while not conforming", "PASSWORD 'a\\'b'", "PASSWORD '<a''b>'", true, false);
    row("backslashes are characters while conforming", "PASSWORD 'a\\'", "PASSWORD '<a\\>'");
    // Only the last clause is a real one. The earlier ones lie in a line comment, a quoted name, a
    // block comment and a string constant, and all of them must come through unchanged.
    row("decoys in comments, constants and names",
        "-- PASSWORD 'c1'\nCREATE ROLE \"PASSWORD\" /* PASSWORD 'c2' */;\nCOMMENT ON ROLE r IS 'PASSWORD ''c3''';\n"
        "ALTER ROLE r PASSWORD 'real';",
        "-- PASSWORD 'c1'\nCREATE ROLE \"PASSWORD\" /* PASSWORD 'c2' */;\nCOMMENT ON ROLE r IS 'PASSWORD ''c3''';\n"
        "ALTER ROLE r PASSWORD '<real>';");
    row("every clause", "CREATE USER a PASSWORD E'1';\nALTER USER a ENCRYPTED PASSWORD $$2$$;",
        "CREATE USER a PASSWORD '<1>';\nALTER USER a ENCRYPTED PASSWORD '<2>';");
    // Refused: nothing of the text may go.
    row("unterminated", "PASSWORD 'abc\n;", "", false, true, "文字列定数が閉じていません");
    row("bad unicode escape", "PASSWORD E'\\u12'", "", false, true, "Unicode エスケープ");
    row("bytes that are no UTF-8", "PASSWORD E'\\xff'", "", false, true, "UTF-8");
    row("bad escape character", "PASSWORD U&'x' UESCAPE 'ab'", "", false, true, "UESCAPE");
    row("U& while not conforming", "PASSWORD U&'x'", "", false, false, "standard_conforming_strings");
    row("no constant", "CREATE USER u\nPASSWORD Clear-Pw\n;", "", false, true, "文字列定数か NULL");
    row("a bit string is no string", "PASSWORD B'0101'", "", false, true, "文字列定数か NULL");
    row("the second clause unreadable", "CREATE USER a PASSWORD 'ok';\nALTER USER a PASSWORD E'\\uD83D';", "", false, true, "2 行目");
    // The conforming flag describes the state before the text runs. Once the SET has run, the
    // backslash in 'a\'b' would be read differently, so the flag no longer tells where the
    // constant ends.
    row("the text changes how constants read", "SET standard_conforming_strings = off;\nCREATE USER a PASSWORD 'a\\'b';", "", false,
        true, "standard_conforming_strings");
}

void TestFRoleDdl::passwordClauses()
{
    QFETCH(QString, text);
    QFETCH(bool, conforming);
    QFETCH(QString, expected);
    QFETCH(bool, setsPassword);
    QFETCH(QString, error);
    // Angle brackets in place of real encryption make the result predictable: they show exactly
    // which clear text was decoded, and their absence shows that a verifier was left alone.
    const TkvRolePasswordClauses r = KvRoleEncryptPasswordClauses(text, conforming, [](const QString &Clear) -> QString {
        return QLatin1Char('<') + Clear + QLatin1Char('>');
    });
    // Checked for refused texts too, where the expected value is empty, so nothing can be sent by
    // mistake. SetsPassword is compared only when there is no error.
    QCOMPARE(r.Text, expected);
    if (error.isEmpty()) {
        QVERIFY2(r.Error.isEmpty(), qPrintable(r.Error));
        QCOMPARE(r.SetsPassword, setsPassword);
    } else {
        QVERIFY2(r.Error.contains(error), qPrintable(r.Error));
        QVERIFY(r.Error.contains(QStringLiteral("PASSWORD")));
    }
}

KV_TEST_MAIN_CORE(TestFRoleDdl)
#include "test_frole_ddl.moc"
