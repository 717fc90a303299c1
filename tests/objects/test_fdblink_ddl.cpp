// The database-link statements and queries as text (no server, no display): CREATE of public and
// private OCI and libpq links with names, users and passwords that need quoting, DROP by the
// stored public state, the connection test, the catalogue queries, the connection-text templates
// and the password mask that the preview, the execution log and the source page show.
#include "fdblink_ddl.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvtest.h"

// Checks the database-link text builders, the password mask and the password reader by comparing
// their results with exact expected text. Most checks come in pairs: a function ending in _data
// fills a table of named rows, and Qt Test runs the slot of the same name once per row, where
// QFETCH picks the columns up by name and type. The remaining slots hold their cases inline. Link
// kinds cross the tables as int and are cast back to TDbLinkKind at the call. The tests share only
// the library's global state, set up once for the class.
class TestFDBLinkDdl : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { KvSubInitialize(); }
    void cleanupTestCase() { KvSubFinalize(); }
    // Runs before each test function and again before each data row, so options changed in one
    // case do not reach the next.
    void init() { KvResetOptions(); }

    void createStatement_data();
    void createStatement();
    void createStatementOfAStoredLink();
    void dropStatement_data();
    void dropStatement();
    void testSQL_data();
    void testSQL();
    void catalogueSQL();
    void usingForKind_data();
    void usingForKind();
    void mask_data();
    void mask();
    void passwords_data();
    void passwords();
};

void TestFDBLinkDdl::createStatement_data()
{
    QTest::addColumn<bool>("isPublic");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("connect");
    QTest::addColumn<QStringList>("expected");
    // The statement is a list with one clause per element, in this order, closed by an element
    // holding only ";". The kind stands directly before the connection literal, with no blank
    // between them.
    QTest::newRow("private OCI") << false << int(ptOci) << "ora" << "scott" << "tiger" << "//db:1521/orcl"
        << QStringList{"CREATE DATABASE LINK \"ora\"", "CONNECT TO \"scott\"", "IDENTIFIED BY 'tiger'", "USING OCI'//db:1521/orcl'", ";"};
    QTest::newRow("public libpq") << true << int(ptLibpq) << "pg" << "app" << "pw" << "host=h port=5432 dbname=d"
        << QStringList{"CREATE PUBLIC DATABASE LINK \"pg\"", "CONNECT TO \"app\"", "IDENTIFIED BY 'pw'",
                       "USING LIBPQ'host=h port=5432 dbname=d'", ";"};
    // The apostrophe is doubled inside the literal: it's becomes 'it''s'.
    QTest::newRow("quote in the password doubled") << false << int(ptOci) << "l" << "u" << "it's" << "//h/d"
        << QStringList{"CREATE DATABASE LINK \"l\"", "CONNECT TO \"u\"", "IDENTIFIED BY 'it''s'", "USING OCI'//h/d'", ";"};
    // Blanks at both ends belong to the password, so trimming it would store a different one.
    QTest::newRow("password kept untrimmed and in its case") << false << int(ptOci) << "l" << "u" << " PaSs " << "//h/d"
        << QStringList{"CREATE DATABASE LINK \"l\"", "CONNECT TO \"u\"", "IDENTIFIED BY ' PaSs '", "USING OCI'//h/d'", ";"};
    // Names double their double quotes, literals their single ones: a"b gives "a""b". The
    // connection text ends in a quote, so its literal ends in three: two for the doubled quote and
    // one that closes it.
    QTest::newRow("quotes in names and connection text") << false << int(ptLibpq) << "a\"b" << "u\"v" << "p" << "dbname='x y'"
        << QStringList{"CREATE DATABASE LINK \"a\"\"b\"", "CONNECT TO \"u\"\"v\"", "IDENTIFIED BY 'p'",
                       "USING LIBPQ'dbname=''x y'''", ";"};
    // A user of blanks counts as none, and the password goes with it: "p" is given, yet IDENTIFIED
    // BY is left out too.
    QTest::newRow("no user: no CONNECT TO") << false << int(ptOci) << "l" << "  " << "p" << "//h/d"
        << QStringList{"CREATE DATABASE LINK \"l\"", "USING OCI'//h/d'", ";"};
    // An empty connection text drops the whole USING clause, and ";" still closes the list.
    QTest::newRow("no connection text: no USING") << true << int(ptLibpq) << "l" << "u" << "p" << ""
        << QStringList{"CREATE PUBLIC DATABASE LINK \"l\"", "CONNECT TO \"u\"", "IDENTIFIED BY 'p'", ";"};
    // Typed names in double quotes are taken as typed.
    QTest::newRow("typed quoted identifiers") << false << int(ptOci) << "\"l\"" << "\"u\"" << "p" << ""
        << QStringList{"CREATE DATABASE LINK \"l\"", "CONNECT TO \"u\"", "IDENTIFIED BY 'p'", ";"};
}

void TestFDBLinkDdl::createStatement()
{
    QFETCH(bool, isPublic);
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, connect);
    QFETCH(QStringList, expected);
    // The initialiser follows the member order of TkvDBLinkDef, where the name comes before the
    // kind; the table columns have them the other way round.
    const TkvDBLinkDef d{isPublic, name, TDbLinkKind(kind), user, password, connect};
    QCOMPARE(DBLinkCreateStatement(d), expected);
}

// A link and user the window read and shows unchanged are named as stored, quotes included.
void TestFDBLinkDdl::createStatementOfAStoredLink()
{
    TkvDBLinkDef d{false, QStringLiteral("\"l\""), ptLibpq, QStringLiteral("\"u\""), QStringLiteral("p"), QString()};
    d.NameRead = d.UserRead = true;
    // With both flags set, the quotes are characters of the stored name: the three characters "l"
    // have each quote doubled and are then wrapped, which gives """l""".
    QCOMPARE(DBLinkCreateStatement(d),
             (QStringList{"CREATE DATABASE LINK \"\"\"l\"\"\"", "CONNECT TO \"\"\"u\"\"\"", "IDENTIFIED BY 'p'", ";"}));
    // The flags work separately. With only UserRead cleared, the same text counts as typed, so its
    // quotes are delimiters and the clause names plain u.
    d.UserRead = false;
    QCOMPARE(DBLinkCreateStatement(d).value(1), QStringLiteral("CONNECT TO \"u\""));
}

void TestFDBLinkDdl::dropStatement_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isPublic");
    QTest::addColumn<QString>("expected");
    QTest::newRow("private") << "ora" << false << "DROP DATABASE LINK \"ora\"";
    QTest::newRow("public") << "ora" << true << "DROP PUBLIC DATABASE LINK \"ora\"";
    QTest::newRow("quote") << "a\"b" << true << "DROP PUBLIC DATABASE LINK \"a\"\"b\"";
    // DROP takes the name as stored, so quotes in it are doubled and not read as delimiters,
    // unlike a typed name in CREATE.
    QTest::newRow("quoted identifier") << "\"ora\"" << false << "DROP DATABASE LINK \"\"\"ora\"\"\"";
}

void TestFDBLinkDdl::dropStatement()
{
    QFETCH(QString, name);
    QFETCH(bool, isPublic);
    QFETCH(QString, expected);
    QCOMPARE(DBLinkDropStatement(name, isPublic), expected);
}

void TestFDBLinkDdl::testSQL_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("OCI") << "ora" << int(ptOci) << "SELECT * FROM dual@\"ora\"";
    // WHERE 0 = 1 is never true, so the query reaches across the link without fetching a row.
    QTest::newRow("libpq") << "pg" << int(ptLibpq) << "SELECT * FROM pg_tables@\"pg\" WHERE 0 = 1";
    QTest::newRow("quote") << "a\"b" << int(ptOci) << "SELECT * FROM dual@\"a\"\"b\"";
    QTest::newRow("quoted identifier") << "\"pg\"" << int(ptLibpq) << "SELECT * FROM pg_tables@\"\"\"pg\"\"\" WHERE 0 = 1";
}

void TestFDBLinkDdl::testSQL()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(QString, expected);
    QCOMPARE(DBLinkTestSQL(name, TDbLinkKind(kind)), expected);
}

void TestFDBLinkDdl::catalogueSQL()
{
    // The comparison covers every blank, including the one after :PUBLIC. The public flag is part
    // of the key along with owner and name.
    QCOMPARE(DBLinkDefinitionSQL(),
             QStringLiteral("SELECT Lnk.lnkispublic, CAST(Lnk.lnktype AS int8), Lnk.lnkuser, Lnk.lnkconnstr "
                            "FROM edb_dblink AS Lnk LEFT JOIN pg_roles AS Rol ON Rol.oid = Lnk.lnkowner "
                            "WHERE Rol.rolname = :OWNER AND Lnk.lnkname = :NAME AND Lnk.lnkispublic = :PUBLIC "));
    QCOMPARE(DBLinkByOidSQL(),
             QStringLiteral("SELECT Rol.rolname, Lnk.lnkname, Lnk.lnkispublic, CAST(Lnk.lnktype AS int8) "
                            "FROM edb_dblink AS Lnk LEFT JOIN pg_roles AS Rol ON Rol.oid = Lnk.lnkowner "
                            "WHERE Lnk.oid = CAST(:OID AS oid)"));
    // No public flag is bound here, so a private and a public link of one name can both match;
    // false sorts before true, which puts the private one first.
    QCOMPARE(DBLinkByOwnerSQL(),
             QStringLiteral("SELECT Rol.rolname, Lnk.lnkname, Lnk.lnkispublic, CAST(Lnk.lnktype AS int8) "
                            "FROM edb_dblink AS Lnk LEFT JOIN pg_roles AS Rol ON Rol.oid = Lnk.lnkowner "
                            "WHERE Rol.rolname = :OWNER AND Lnk.lnkname = :NAME ORDER BY Lnk.lnkispublic"));
    const QString list = QStringLiteral(
        "SELECT Lnk.lnkname               AS DBLINK_NAME, Rol.rolname               AS DBLINK_NAME, "
        "Lnk.lnkispublic           AS PUBLIC, Lnk.lnkuser               AS CONNECT_USER, "
        "Lnk.lnkconnstr            AS CONNECT, CAST(Lnk.oid AS int8)     AS DBLINK_OID, "
        "CAST(Lnk.lnktype AS int8) AS DBLINK_TYPE FROM edb_dblink           AS Lnk "
        "LEFT JOIN pg_roles        AS Rol  ON  Rol.oid              =  Lnk.lnkowner "
        "WHERE Lnk.lnktype         =  %1 ORDER BY 1");
    // The two lists differ only in the number put for %1: 0 for OCI and 1 for libpq. arg() returns
    // a new string, so the template serves both.
    QCOMPARE(DBLinkListSQL(ptOci), list.arg(0));
    QCOMPARE(DBLinkListSQL(ptLibpq), list.arg(1));
}

void TestFDBLinkDdl::usingForKind_data()
{
    const QString oci = QStringLiteral("//ホスト名:ポート/データベース名");
    const QString libpq = QStringLiteral("host=ホスト名 port=ポート dbname=データベース名");
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty takes OCI") << "" << int(ptOci) << oci;
    QTest::newRow("empty takes libpq") << "" << int(ptLibpq) << libpq;
    // Text that still equals the other kind's template counts as untouched and is swapped for the
    // template of the new kind.
    QTest::newRow("OCI template to libpq") << oci << int(ptLibpq) << libpq;
    QTest::newRow("libpq template to OCI") << libpq << int(ptOci) << oci;
    QTest::newRow("own template stays") << libpq << int(ptLibpq) << libpq;
    // Anything else is kept, even when it is written in the form of the other kind.
    QTest::newRow("typed text stays") << "host=db1 dbname=x" << int(ptOci) << "host=db1 dbname=x";
}

void TestFDBLinkDdl::usingForKind()
{
    QFETCH(QString, current);
    QFETCH(int, kind);
    QFETCH(QString, expected);
    QCOMPARE(DBLinkUsingForKind(current, TDbLinkKind(kind)), expected);
}

void TestFDBLinkDdl::mask_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The mask has a fixed width, so it does not show the password's length. The USING literal
    // must stay readable.
    QTest::newRow("literal") << "CONNECT TO \"u\"\nIDENTIFIED BY 'tiger'\nUSING OCI'//h/d'"
                             << "CONNECT TO \"u\"\nIDENTIFIED BY '********'\nUSING OCI'//h/d'";
    // A doubled quote does not end the literal, so ;x is hidden as well.
    QTest::newRow("doubled quote inside") << "IDENTIFIED BY 'it''s;x'\n;" << "IDENTIFIED BY '********'\n;";
    QTest::newRow("lower case, next line") << "identified by\n'pw'" << "identified by\n'********'";
    // In an E string the backslash escapes the quote, so the literal runs to the last quote; the E
    // disappears with it.
    QTest::newRow("escape string") << "IDENTIFIED BY E'a\\'b' USING" << "IDENTIFIED BY '********' USING";
    QTest::newRow("quoted name") << "IDENTIFIED BY \"Pw\"" << "IDENTIFIED BY '********'";
    QTest::newRow("bare word") << "IDENTIFIED BY secret USING" << "IDENTIFIED BY '********' USING";
    // Without a closing quote, everything up to the end of the text is hidden.
    QTest::newRow("unterminated literal") << "IDENTIFIED BY 'abc" << "IDENTIFIED BY '********'";
    QTest::newRow("two clauses") << "IDENTIFIED BY 'a' x IDENTIFIED BY 'b'" << "IDENTIFIED BY '********' x IDENTIFIED BY '********'";
    QTest::newRow("in an error's statement line") << "LINE 3: IDENTIFIED BY 'tiger'" << "LINE 3: IDENTIFIED BY '********'";
    QTest::newRow("nothing to mask") << "DROP DATABASE LINK \"l\"" << "DROP DATABASE LINK \"l\"";
    // SQL joins literals separated by a line break into one, so both pieces go under a single
    // mask. The line break before USING stays.
    QTest::newRow("pieces across lines") << "IDENTIFIED BY 'ab'\n'cd'\nUSING OCI'//h/d'" << "IDENTIFIED BY '********'\nUSING OCI'//h/d'";
    QTest::newRow("pieces on one line") << "IDENTIFIED BY 'x' 'y'" << "IDENTIFIED BY '********'";
    QTest::newRow("dollar quoted with a blank") << "IDENTIFIED BY $$a b$$ USING" << "IDENTIFIED BY '********' USING";
    // Whether a backslash escapes the quote depends on the kind of string and the server setting.
    // The mask takes the longer reading, up to the last quote, so b is not left showing.
    QTest::newRow("backslash before a quote") << "IDENTIFIED BY 'a\\' b'\n;" << "IDENTIFIED BY '********'\n;";
}

void TestFDBLinkDdl::mask()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(KvMaskLinkPassword(text), expected);
    // The mask text includes its single quotes, so it replaces a whole literal.
    QCOMPARE(KvLinkPasswordMask(), QStringLiteral("'********'"));
}

void TestFDBLinkDdl::passwords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("complete");
    // Passwords come back decoded: outer quotes removed and doubled quotes made single.
    QTest::newRow("typed") << "IDENTIFIED BY 'it''s'" << QStringList{"it's"} << true;
    // The mask is returned like any other password, so a caller has to compare the text to
    // recognise it.
    QTest::newRow("mask") << "IDENTIFIED BY '********'" << QStringList{"********"} << true;
    QTest::newRow("ten blanks") << "IDENTIFIED BY '          '" << QStringList{"          "} << true;
    // A clause without a password adds nothing to the list and clears the flag.
    QTest::newRow("nothing after") << "CONNECT TO u\nIDENTIFIED BY\n;" << QStringList{} << false;
    // USING is read as the next clause, not as a bare-word password.
    QTest::newRow("nothing before USING") << "IDENTIFIED BY\nUSING OCI'//h'" << QStringList{} << false;
    // The list is empty here too, but with no clause nothing is lacking, so the flag stays true;
    // only the flag tells the two cases apart.
    QTest::newRow("no clause") << "CREATE DATABASE LINK l USING OCI'x'" << QStringList{} << true;
    // Pieces are decoded and joined: ab and c''d give abc'd.
    QTest::newRow("pieces across lines") << "IDENTIFIED BY 'ab'\n'c''d'\nUSING OCI'x'" << QStringList{"abc'd"} << true;
}

void TestFDBLinkDdl::passwords()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QFETCH(bool, complete);
    // Starts as the opposite of the expected value, so the last check fails if KvLinkPasswords
    // leaves the flag unwritten.
    bool c = !complete;
    QCOMPARE(KvLinkPasswords(text, &c), expected);
    QCOMPARE(c, complete);
}

KV_TEST_MAIN_CORE(TestFDBLinkDdl)
#include "test_fdblink_ddl.moc"
