// The synonym window's statements and catalogue queries as text (no server, no display): CREATE
// of private and public synonyms with and without a database link, names that need quoting,
// DROP, the definition query, the target-lookup union over the object-list fragments and the
// kind shown for what the lookup found.
#include "fsynonym_ddl.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvtest.h"

// Checks the text that the synonym builders return, by exact comparison, so blanks, line splits
// and quote marks in the expected strings all count. Qt Test runs each _data method first to fill
// a table, then the method of the same name once per row, which fetches the row, calls one builder
// and compares. Nothing passes from one row to the next: the definitions are built afresh, and
// init resets the program's options before each row.
class TestFSynonymDdl : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { KvSubInitialize(); }
    void cleanupTestCase() { KvSubFinalize(); }
    void init() { KvResetOptions(); }

    void createStatement_data();
    void createStatement();
    void createStatementQuotesAsTheNamesCame_data();
    void createStatementQuotesAsTheNamesCame();
    void dropStatement_data();
    void dropStatement();
    void definitionSQL();
    void targetSQL();
    void targetSQLFunctionBranch();
    void kindText_data();
    void kindText();
};

// A row holds a definition, the two ready-made qualifiers and the statement as three items: the
// head, the FOR clause with its leading blank, and the terminator. The qualifiers come already
// quoted and with their dot, so the builder has just the names and the link left to quote.
void TestFSynonymDdl::createStatement_data()
{
    QTest::addColumn<bool>("isPublic");
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("targetSchema");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("ownPrefix");
    QTest::addColumn<QString>("targetPrefix");
    QTest::addColumn<QStringList>("expected");
    // The schema public is left out of the head, where the word PUBLIC stands for it, yet it stays
    // in the FOR clause, because there it is the schema of an ordinary table.
    QTest::newRow("public, table of public") << true << "public" << "emp" << "public" << "emp" << "" << "\"public\"." << "\"public\"."
        << QStringList{"CREATE PUBLIC SYNONYM \"emp\"", " FOR \"public\".\"emp\"", ";"};
    QTest::newRow("private through link") << false << "s" << "n" << "t" << "x" << "k" << "\"s\"." << "\"t\"."
        << QStringList{"CREATE SYNONYM \"s\".\"n\"", " FOR \"t\".\"x\"@\"k\"", ";"};
    QTest::newRow("private, no link") << false << "s" << "n" << "t" << "x" << "" << "\"s\"." << "\"t\"."
        << QStringList{"CREATE SYNONYM \"s\".\"n\"", " FOR \"t\".\"x\"", ";"};
    // Three blanks count as no link, so the result equals the row above; an "@" followed by a
    // quoted blank name would be wrong.
    QTest::newRow("blank link is none") << false << "s" << "n" << "t" << "x" << "   " << "\"s\"." << "\"t\"."
        << QStringList{"CREATE SYNONYM \"s\".\"n\"", " FOR \"t\".\"x\"", ";"};
    // The definition still carries schema s for both sides, but the text shows none: qualification
    // follows the two prefixes, not the schema fields.
    QTest::newRow("script without qualifiers") << false << "s" << "n" << "s" << "x" << "" << "" << ""
        << QStringList{"CREATE SYNONYM \"n\"", " FOR \"x\"", ";"};
    // An inner quote is doubled and the whole name then wrapped, in the name, the target and the
    // link alike: a"b becomes "a""b".
    QTest::newRow("quotes in names") << false << "s" << "a\"b" << "t" << "x\"y" << "l\"k" << "\"s\"." << "\"t\"."
        << QStringList{"CREATE SYNONYM \"s\".\"a\"\"b\"", " FOR \"t\".\"x\"\"y\"@\"l\"\"k\"", ";"};
    // Emp and EMP differ in case alone and must come out as given. The own prefix is passed but
    // must not appear, as a public synonym takes no schema.
    QTest::newRow("public ignores the own prefix") << true << "public" << "Emp" << "hr" << "EMP" << "ora" << "\"public\"." << "\"hr\"."
        << QStringList{"CREATE PUBLIC SYNONYM \"Emp\"", " FOR \"hr\".\"EMP\"@\"ora\"", ";"};
}

void TestFSynonymDdl::createStatement()
{
    QFETCH(bool, isPublic);
    QFETCH(QString, schema);
    QFETCH(QString, name);
    QFETCH(QString, targetSchema);
    QFETCH(QString, target);
    QFETCH(QString, link);
    QFETCH(QString, ownPrefix);
    QFETCH(QString, targetPrefix);
    QFETCH(QStringList, expected);
    // The read flags are not among the values given here; the next test sets them itself.
    const TkvSynonymDef d{isPublic, schema, name, targetSchema, target, link};
    QCOMPARE(SynonymCreateStatement(d, ownPrefix, targetPrefix), expected);
}

// Names that are complete quoted identifiers: taken as the user typed them, or as the catalogue
// holds them (quotes included) when the window read them and they were left unchanged.
void TestFSynonymDdl::createStatementQuotesAsTheNamesCame_data()
{
    QTest::addColumn<bool>("read");
    QTest::addColumn<QStringList>("expected");
    // A typed "n" is already a quoted identifier, so it goes into the statement as it is, without
    // a second pair of quotes.
    QTest::newRow("typed") << false << QStringList{"CREATE SYNONYM s.\"n\"", " FOR x.\"t\"@\"k\"", ";"};
    // Read from the catalogue, the two quotes belong to the name itself. Each is doubled and a
    // pair is put round the result, so the three characters "n" become """n""".
    QTest::newRow("read from the catalogue")
        << true << QStringList{"CREATE SYNONYM s.\"\"\"n\"\"\"", " FOR x.\"\"\"t\"\"\"@\"\"\"k\"\"\"", ";"};
}

void TestFSynonymDdl::createStatementQuotesAsTheNamesCame()
{
    QFETCH(bool, read);
    QFETCH(QStringList, expected);
    TkvSynonymDef d{false, "s", "\"n\"", "x", "\"t\"", "\"k\""};
    // The three flags take the row's value together, so a row is either wholly typed or wholly
    // read.
    d.NameRead = d.TargetRead = d.LinkRead = read;
    // The prefixes are bare here and come out bare, which shows that the builder copies them
    // without quoting.
    QCOMPARE(SynonymCreateStatement(d, QStringLiteral("s."), QStringLiteral("x.")), expected);
}

// Unlike the CREATE builder, this one gets the schema and no prefix, so it quotes the schema
// itself. The result is one string with no terminator.
void TestFSynonymDdl::dropStatement_data()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("private") << "s" << "n" << "DROP SYNONYM \"s\".\"n\"";
    QTest::newRow("public") << "public" << "n" << "DROP PUBLIC SYNONYM \"n\"";
    // Only the exact text marks a public synonym.
    QTest::newRow("PUBLIC in capitals is a schema") << "PUBLIC" << "n" << "DROP SYNONYM \"PUBLIC\".\"n\"";
    QTest::newRow("quotes") << "s\"x" << "n\"y" << "DROP SYNONYM \"s\"\"x\".\"n\"\"y\"";
    // The catalogue's names that are complete quoted identifiers keep their quotes.
    QTest::newRow("quoted identifiers") << "\"s\"" << "\"n\"" << "DROP SYNONYM \"\"\"s\"\"\".\"\"\"n\"\"\"";
    // With public the schema is dropped from the text, and the name is quoted by the same rule as
    // in the row above.
    QTest::newRow("public, quoted identifier") << "public" << "\"n\"" << "DROP PUBLIC SYNONYM \"\"\"n\"\"\"";
}

void TestFSynonymDdl::dropStatement()
{
    QFETCH(QString, schema);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(SynonymDropStatement(schema, name), expected);
}

// The window's reader depends on the column order, schema then name then link, and on the
// parameter names :AOWNER and :ANAME. The doubled blanks in the join are part of the compared
// text.
void TestFSynonymDdl::definitionSQL()
{
    QCOMPARE(SynonymDefinitionSQL(),
             QStringLiteral("SELECT Syn.synobjschema, Syn.synobjname, Syn.synlink FROM pg_catalog.pg_synonym AS Syn "
                            "LEFT JOIN pg_namespace AS Nms ON  Syn.synnamespace =  Nms.oid "
                            "WHERE Nms.nspname = :AOWNER AND Syn.synname = :ANAME"));
}

// Seven SELECTs joined by UNION, each giving its kind as a constant beside the oid. One lookup by
// schema and name thus tells both what the target is and whether several kinds share the name.
void TestFSynonymDdl::targetSQL()
{
    // Advanced Server 15: the function branch keeps functions (protype 0) that are no aggregates.
    const QString expected = QStringLiteral(
        "SELECT 'TABLE' AS \"OBJECT_TYPE\", TblInf.oid AS \"OBJECT_OID\"  FROM pg_class            AS TblInf LEFT JOIN pg_namespace   AS TblNsp  ON  TblNsp.oid          =   TblInf.relnamespace LEFT JOIN pg_tablespace  AS TblSpe  ON  TblSpe.oid          =   TblInf.reltablespace LEFT JOIN pg_roles       AS TblRol  ON  TblRol.oid          =  TblInf.relowner  WHERE  TblInf.relkind    IN  ('r', 'f', 't', 'p') AND TblNsp.nspname = :SCHEMA AND TblInf.relname = :TBLNAME UNION "
        "SELECT 'VIEW' AS \"OBJECT_TYPE\", TblInf.oid AS \"OBJECT_OID\"  FROM pg_class            AS TblInf LEFT JOIN pg_namespace   AS TblNsp  ON  TblNsp.oid          =   TblInf.relnamespace LEFT JOIN pg_roles       AS TblRol  ON  TblRol.oid          =  TblInf.relowner  WHERE  TblInf.relkind    IN  ('v') AND TblNsp.nspname = :SCHEMA AND TblInf.relname = :TBLNAME UNION "
        "SELECT 'SEQUENCE' AS \"OBJECT_TYPE\", C.oid AS \"OBJECT_OID\"  FROM pg_class            AS C LEFT JOIN pg_namespace   AS N  ON  C.relnamespace      =  N.oid LEFT JOIN pg_roles       AS TblRol  ON  TblRol.oid          =  C.relowner  WHERE  C.relkind         = 'S' AND N.nspname = :SCHEMA AND C.relname = :TBLNAME UNION "
        "SELECT 'PROCEDURE' AS \"OBJECT_TYPE\", Prc.oid AS \"OBJECT_OID\"  FROM pg_proc             AS Prc LEFT JOIN pg_namespace   AS Nms  ON  Prc.pronamespace    =   Nms.oid LEFT JOIN pg_type        AS Typ  ON  Prc.prorettype      =   Typ.oid LEFT JOIN pg_roles       AS TblRol  ON  TblRol.oid          =  Prc.proowner LEFT JOIN pg_aggregate   AS Agr  ON  Prc.oid             =  Agr.aggfnoid  WHERE  Prc.prokind       =   'p' AND Nms.nspname = :SCHEMA AND Prc.proname = :TBLNAME UNION "
        "SELECT 'FUNCTION' AS \"OBJECT_TYPE\", Prc.oid AS \"OBJECT_OID\"  FROM pg_proc             AS Prc LEFT JOIN pg_namespace   AS Nms  ON  Prc.pronamespace    =   Nms.oid LEFT JOIN pg_type        AS Typ  ON  Prc.prorettype      =   Typ.oid LEFT JOIN pg_roles       AS TblRol  ON  TblRol.oid          =  Prc.proowner LEFT JOIN pg_aggregate   AS Agr  ON  Prc.oid             =  Agr.aggfnoid WHERE Prc.protype = '0' AND  Agr.aggfnoid IS NULL AND Nms.nspname = :SCHEMA AND Prc.proname = :TBLNAME UNION "
        "SELECT 'TYPE' AS \"OBJECT_TYPE\", T.oid AS \"OBJECT_OID\"  FROM pg_type             AS T LEFT JOIN pg_namespace   AS N  ON  T.typnamespace      =   N.oid LEFT JOIN pg_class       AS C  ON  T.typrelid          =   c.oid LEFT JOIN pg_roles       AS TblRol  ON  TblRol.oid          =  T.typowner  WHERE  (              C.relkind = 'c'          OR  T.typtype = 'e'          OR  T.typtype = 'r'          OR  T.typtype = 'p'          OR  (                    T.typtype     =       'b'                AND T.typcategory NOT IN  ('A','B','C','D','E','G','I','N','P','R','S','T','V','X')              )        ) AND N.nspname = :SCHEMA AND T.typname = :TBLNAME UNION "
        "SELECT 'SYNONYM' AS \"OBJECT_TYPE\", Syn.oid AS \"OBJECT_OID\"  FROM pg_synonym          AS Syn LEFT JOIN pg_namespace   AS Nms  ON  Syn.synnamespace    =  Nms.oid LEFT JOIN pg_roles       AS TblRol  ON  TblRol.oid          =  Syn.synowner WHERE Nms.nspname = :SCHEMA AND Syn.synname = :TBLNAME ");
    // The second argument picks the function branch: true gives the protype test expected above,
    // false the prokind test checked in the next method. The other two arguments are equal in both
    // calls.
    QCOMPARE(SynonymTargetSQL(999999, true, 150000), expected);
}

void TestFSynonymDdl::targetSQLFunctionBranch()
{
    // Only the function branch follows the server kind; every branch binds the same two names.
    const QString plain = SynonymTargetSQL(999999, false, 150000);
    QVERIFY(plain.contains(QStringLiteral("WHERE  Agr.aggfnoid      IS NULL AND   Prc.prokind       <>  'p' AND Nms.nspname = :SCHEMA AND Prc.proname = :TBLNAME UNION ")));
    // PostgreSQL's own pg_proc has no protype column, so naming it there would make the whole
    // union fail.
    QVERIFY(!plain.contains(QStringLiteral("protype")));
    QCOMPARE(plain.count(QStringLiteral(":SCHEMA")), 7);
    QCOMPARE(plain.count(QStringLiteral(":TBLNAME")), 7);
    // Six separators for seven branches: the last one must not be followed by a dangling UNION.
    QCOMPARE(plain.count(QStringLiteral("UNION ")), 6);
}

// The rule by number of kinds found: none gives an empty text, one gives its name if the box lists
// it, and two give a fixed text saying that there are several targets.
void TestFSynonymDdl::kindText_data()
{
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << QStringList{} << "";
    QTest::newRow("one table") << QStringList{"TABLE"} << "TABLE";
    QTest::newRow("one synonym") << QStringList{"SYNONYM"} << "SYNONYM";
    QTest::newRow("table and function") << QStringList{"TABLE", "FUNCTION"} << "(複数の参照先があります)";
    // A single kind outside SynonymTargetKinds gives an empty text, not its own name.
    QTest::newRow("kind the box does not list") << QStringList{"PACKAGE"} << "";
}

void TestFSynonymDdl::kindText()
{
    QFETCH(QStringList, kinds);
    QFETCH(QString, expected);
    QCOMPARE(SynonymTargetKindText(kinds), expected);
    // The order is checked too, and it is not the union's: SEQUENCE is third in the query but
    // sixth here.
    QCOMPARE(SynonymTargetKinds(), (QStringList{"TABLE", "VIEW", "PROCEDURE", "FUNCTION", "TYPE", "SEQUENCE", "SYNONYM"}));
}

// The class with Q_OBJECT is declared in this source file, so the generated moc file has to be
// included after it.
KV_TEST_MAIN_CORE(TestFSynonymDdl)
#include "test_fsynonym_ddl.moc"
