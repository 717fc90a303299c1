// Catalogue SQL fragments: the exact texts (also the Advanced Server ones, which cannot run here)
// and, on the real server, that each fragment lists exactly the fixture's objects of its kind.
#include "kvtest.h"

#include "db/kvdb.h"
#include "kvcatalog_testutil.h"
#include "kvsub_catalogsql.h"

namespace {

// Checks the FROM and WHERE texts that GetObjectListSQL returns for an object type code, a dbVer,
// an Advanced Server flag and a serverVersion. The text tests compare them character by character
// with the literals below. The server tests have listStatement wrap them in a SELECT, listNames
// run it over one shared connection, and compare the sorted names with expected lists.
// initTestCase must first open that connection and store the server version. Passing 0 as
// serverVersion gives the base texts, so the same code can be listed in both forms and the
// differences pinned down.
const char *const kPkg90100 =
    " ( SELECT oid         AS \"oid\" , nspname   AS \"pkgname\" , nspparent AS \"pkgnamespace\""
    " , nspowner  AS \"pkgowner\" , pg_catalog.edb_get_packageheaddef(oid) AS \"pkgheadsrc\""
    " , pg_catalog.edb_get_packagebodydef(oid) AS \"pkgbodysrc\" , 'P'::char AS pkgproperties"
    " , nspacl AS \"pkgacl\" FROM pg_namespace WHERE nspparent != 0 ) ";

// Differs from kPkg90100 only in its WHERE, which also asks for nspobjecttype = 0. The expected
// switch is at dbVer 90200: 90105 still gets the shorter text.
const char *const kPkg90200 =
    " ( SELECT oid         AS \"oid\" , nspname   AS \"pkgname\" , nspparent AS \"pkgnamespace\""
    " , nspowner  AS \"pkgowner\" , pg_catalog.edb_get_packageheaddef(oid) AS \"pkgheadsrc\""
    " , pg_catalog.edb_get_packagebodydef(oid) AS \"pkgbodysrc\" , 'P'::char AS pkgproperties"
    " , nspacl AS \"pkgacl\" FROM pg_namespace WHERE (nspparent != 0) AND (nspobjecttype = 0) ) ";

// Common start of the routine fragments, codes 51, 52 and 128. It ends without a space, so
// whatever is appended has to bring its own, as kAggJoin does.
const char *const kRoutineFrom =
    " FROM pg_proc             AS Prc LEFT JOIN pg_namespace   AS Nms  ON  Prc.pronamespace    =   Nms.oid"
    " LEFT JOIN pg_type        AS Typ  ON  Prc.prorettype      =   Typ.oid"
    " LEFT JOIN pg_roles       AS TblRol  ON  TblRol.oid          =  Prc.proowner";

// As a LEFT JOIN this keeps routines that have no pg_aggregate row. Agr.aggfnoid is then null for
// them, so IS NULL picks the plain routines and IS NOT NULL picks the aggregates.
const char *const kAggJoin = " LEFT JOIN pg_aggregate   AS Agr  ON  Prc.oid             =  Agr.aggfnoid";

// These joins refer to the package sub-select as pac, so the expected texts put "AS pac" between
// the two parts.
const char *const kPackageJoins =
    " LEFT JOIN pg_namespace   AS Nms  ON  pac.pkgnamespace    = Nms.oid"
    " LEFT JOIN pg_roles       AS TblRol  ON  pac.pkgowner        = TblRol.oid";

// Gives the literals a QString type, so that expected texts can be put together with + from shared
// pieces.
QString s(const char *text) { return QString::fromUtf8(text); }

// Per kind: the object type code, the expression naming one object (routines with their argument
// types, triggers and rules with their table, so that every row is told apart) and the schema
// column its list is restricted by.
struct KindColumns {
    // Both members are SQL expressions pasted unquoted into the statement, not plain column names.
    // Their table aliases must be those the fragment of the same code defines.
    const char *name;
    const char *schema;
};

// A code without a case gets two empty strings, from which listStatement would build invalid SQL.
// Codes 53, 54, 60 and 64 are in that group, so only their texts are tested. A new code that is to
// run on the server needs an entry here first.
KindColumns columnsOf(int code)
{
    switch (code) {
    case 45: case 47: case 61: return {"TblInf.relname", "TblNsp.nspname"};
    case 46: case 58: return {"C.relname", "N.nspname"};
    case 51: case 52: case 128:
        // Overloads share a proname, so the argument types are part of the name: the two-argument
        // and three-argument floatrange functions come out as two different entries.
        return {"Prc.proname || '(' || oidvectortypes(Prc.proargtypes) || ')'", "Nms.nspname"};
    case 55: return {"T.typname", "N.nspname"};
    // PostgreSQL ends the names of its internal foreign key triggers with an oid, which differs
    // from database to database. Cutting off the trailing digits turns
    // RI_ConstraintTrigger_a_16402 into RI_ConstraintTrigger_a, which an expected list can hold.
    // Names such as emp_touch_trg are not changed.
    case 57: return {"regexp_replace(TrgInf.tgname, '_[0-9]+$', '') || '@' || TblInf.relname", "Nms.nspname"};
    case 66: return {"ConInf.conname", "ConNsp.nspname"};
    // The table is needed because the rule behind each view has the same name, _RETURN.
    case 127: return {"r.rulename || '@' || c.relname", "ns.nspname"};
    }
    return {"", ""};
}

// The statement a caller builds: its select list, the fragments and its own schema condition.
QString listStatement(int code, int dbVer, bool postgresPlus, int serverVersion)
{
    QString from, where;
    GetObjectListSQL(code, from, where, dbVer, postgresPlus, serverVersion);
    const KindColumns k = columnsOf(code);
    // The space before the WHERE text is needed because some fragments start directly with "WHERE
    // Prc.protype". Appending with AND works only while a fragment keeps its own OR terms in
    // parentheses, as the type fragment does; otherwise the schema condition would bind to the
    // last term alone.
    return QStringLiteral("SELECT ") + s(k.name) + QStringLiteral(" AS nm") + from + QLatin1Char(' ') + where
           + (where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) + s(k.schema)
           + QStringLiteral(" = :SCHEMA");
}

} // namespace

// Qt Test runs initTestCase before the other slots and cleanupTestCase after them. A slot ending
// in _data supplies the rows for the slot of the same name, which runs once per row. If a check in
// initTestCase fails, the remaining tests are not run, the text tests included.
class TestKvsubCatalogSQL : public QObject {
    Q_OBJECT

private:
    // The server tests share one database holding the fixture, read through the program's own
    // data-access layer as the object lists read it.
    std::unique_ptr<KvTestDatabase> FDb;
    // Declared after FDb so that it is also destroyed before it if cleanupTestCase has not reset
    // the two.
    std::unique_ptr<TkvConnection> FConn;
    // In PostgreSQL's numeric form, where 15.4 is 150004. It holds 0 until initTestCase has
    // connected, and 0 would select the base texts.
    int FServerVersion = 0;

    // Runs the list statement for one code and returns the names sorted, with duplicates kept,
    // since several tests count them. A database error does not leave the method: its message goes
    // to error and the names read so far are returned, so callers must look at error before they
    // trust the list.
    QStringList listNames(int code, int dbVer, bool postgresPlus, int serverVersion, QString *error)
    {
        QStringList names;
        // Callers use the same string for several calls, so a message from an earlier call must
        // not survive a successful one.
        error->clear();
        TkvQuery q;
        q.SetConnection(FConn.get());
        // The SQL has to be set before ParamByName, because the SCHEMA parameter comes from the
        // :SCHEMA in its text.
        q.SetSQL(listStatement(code, dbVer, postgresPlus, serverVersion));
        try {
            // The schema condition keeps the system catalogues' own objects out of the lists,
            // which would otherwise swamp the few from kvfix.
            q.ParamByName(QStringLiteral("SCHEMA")).value = QStringLiteral("kvfix");
            q.Open();
            q.FetchAll();
            for (q.First(); !q.Eof(); q.Next())
                names << q.AsString(0);
        } catch (const EkvDBError &e) {
            *error = e.message;
        }
        // Reached after a caught error as well as after a complete read, so the query is closed in
        // both cases.
        q.Close();
        // QStringList sorts by character code, not by locale: capitals come first, then the
        // underscore, then small letters. Expected lists must be written in that order, for
        // example RI_ConstraintTrigger_c@emp before emp_touch_trg@emp, and _RETURN@emp_view before
        // emp_view_ins@emp_view.
        names.sort();
        return names;
    }

private Q_SLOTS:
    void initTestCase()
    {
        FDb = std::make_unique<KvTestDatabase>(QStringLiteral("kvcat"));
        KV_REQUIRE_DB(*FDb);
        // The loader reports failure as text, so an empty string means the fixture is in place.
        const QString err = kvLoadCatalogFixture(*FDb, KvTestSourceFile(QStringLiteral("fixtures/catalog_fixture.sql")));
        QVERIFY2(err.isEmpty(), qPrintable(err));
        const KvServerInfo srv = FDb->server();
        FConn = std::make_unique<TkvConnection>();
        FConn->SetParam(QStringLiteral("Server"), srv.host);
        FConn->SetParam(QStringLiteral("Port"), srv.port);
        FConn->SetParam(QStringLiteral("Database"), FDb->name());
        FConn->SetParam(QStringLiteral("User_Name"), srv.user);
        FConn->SetParam(QStringLiteral("Password"), srv.password);
        FConn->Open();
        FServerVersion = FConn->ServerVersion();
        // The version chooses which fragments the server tests run, so the value from the
        // data-access layer is checked against one obtained separately through the test database.
        QCOMPARE(FServerVersion, kvServerVersion(*FDb));
        // A lower version would select the forms for 9.x servers, while the expected lists include
        // a partitioned table, which needs PostgreSQL 10.
        QVERIFY(FServerVersion >= 100000);
    }

    // The connection goes first because PostgreSQL refuses to drop a database that still has a
    // session open. Resetting an empty pointer does nothing, so this also works when initTestCase
    // stopped early.
    void cleanupTestCase()
    {
        FConn.reset();
        FDb.reset();
    }

    // ---------------------------------------------------------------------------------------
    // Texts

    void exactText_data()
    {
        // Each row below streams its values in the order of these columns, and the types must
        // match exactly. This is why texts go through s() and an absent WHERE is written as
        // QString().
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("dbVer");
        QTest::addColumn<bool>("postgresPlus");
        QTest::addColumn<int>("serverVersion");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("where");

        // With serverVersion 0 only dbVer counts. Runs of spaces inside the literals are part of
        // the comparison, so realigning them breaks the row.
        QTest::newRow("45 table")
            << 45 << 90400 << false << 0
            << s(" FROM pg_class            AS TblInf LEFT JOIN pg_namespace   AS TblNsp  ON  TblNsp.oid          =   TblInf.relnamespace"
                 " LEFT JOIN pg_tablespace  AS TblSpe  ON  TblSpe.oid          =   TblInf.reltablespace"
                 " LEFT JOIN pg_roles       AS TblRol  ON  TblRol.oid          =  TblInf.relowner")
            << s(" WHERE  TblInf.relkind    IN  ('r', 'f', 't')");
        // From serverVersion 100000 the only change is relkind 'p', the partitioned tables.
        QTest::newRow("45 table, partitioned tables from 10")
            << 45 << 999999 << false << 100000
            << s(" FROM pg_class            AS TblInf LEFT JOIN pg_namespace   AS TblNsp  ON  TblNsp.oid          =   TblInf.relnamespace"
                 " LEFT JOIN pg_tablespace  AS TblSpe  ON  TblSpe.oid          =   TblInf.reltablespace"
                 " LEFT JOIN pg_roles       AS TblRol  ON  TblRol.oid          =  TblInf.relowner")
            << s(" WHERE  TblInf.relkind    IN  ('r', 'f', 't', 'p')");
        // The base text joins pg_description by oid alone, so one index may match descriptions
        // that belong to other catalogues.
        QTest::newRow("46 index")
            << 46 << 90400 << false << 0
            << s(" FROM pg_class            AS C LEFT JOIN pg_namespace   AS N  ON  C.relnamespace      =   N.oid"
                 " LEFT JOIN pg_index       AS I  ON  C.oid               =   I.indexrelid"
                 " LEFT JOIN pg_am          AS AM  ON  C.relam             =   AM.oid"
                 " LEFT JOIN pg_tablespace  AS T  ON  C.reltablespace     =   T.oid"
                 " LEFT JOIN pg_class       AS C2  ON  I.indrelid          =   C2.oid"
                 " LEFT JOIN pg_namespace   AS N2  ON  C2.relnamespace     =   N2.oid"
                 " LEFT JOIN pg_description AS D  ON  C.oid               =   D.objoid"
                 " LEFT JOIN pg_roles       AS TblRol  ON  TblRol.oid          =  C.relowner")
            << s(" WHERE  C.relkind         =   'i'");
        // The added conditions sit in the join's ON part, not in WHERE. An index without a
        // description therefore keeps its row, with nulls in the D columns.
        QTest::newRow("46 index on 10: own descriptions, no partitioned indexes yet")
            << 46 << 999999 << false << 100000
            << s(" FROM pg_class            AS C LEFT JOIN pg_namespace   AS N  ON  C.relnamespace      =   N.oid"
                 " LEFT JOIN pg_index       AS I  ON  C.oid               =   I.indexrelid"
                 " LEFT JOIN pg_am          AS AM  ON  C.relam             =   AM.oid"
                 " LEFT JOIN pg_tablespace  AS T  ON  C.reltablespace     =   T.oid"
                 " LEFT JOIN pg_class       AS C2  ON  I.indrelid          =   C2.oid"
                 " LEFT JOIN pg_namespace   AS N2  ON  C2.relnamespace     =   N2.oid"
                 " LEFT JOIN pg_description AS D  ON  C.oid               =   D.objoid"
                 "  AND D.classoid          =   'pg_class'::regclass  AND D.objsubid          =   0"
                 " LEFT JOIN pg_roles       AS TblRol  ON  TblRol.oid          =  C.relowner")
            << s(" WHERE  C.relkind         =   'i'");
        QTest::newRow("47 view")
            << 47 << 90400 << false << 0
            << s(" FROM pg_class            AS TblInf LEFT JOIN pg_namespace   AS TblNsp  ON  TblNsp.oid          =   TblInf.relnamespace"
                 " LEFT JOIN pg_roles       AS TblRol  ON  TblRol.oid          =  TblInf.relowner")
            << s(" WHERE  TblInf.relkind    IN  ('v')");
        // Below 9.4 the aggregate join is left out, and protype alone tells procedures from
        // functions.
        QTest::newRow("51 procedure below 9.4")
            << 51 << 90305 << true << 0 << s(kRoutineFrom) << s("WHERE Prc.protype = '1'");
        QTest::newRow("51 procedure from 9.4")
            << 51 << 90400 << true << 0 << s(kRoutineFrom) + s(kAggJoin)
            << s("WHERE Prc.protype = '1' AND Agr.aggfnoid IS NULL");
        // Version 999999 counts as later than 9.4. With the Advanced Server flag set, protype is
        // still used at 150004, where plain PostgreSQL changes to prokind.
        QTest::newRow("51 procedure, two-part version")
            << 51 << 999999 << true << 150004 << s(kRoutineFrom) + s(kAggJoin)
            << s("WHERE Prc.protype = '1' AND Agr.aggfnoid IS NULL");
        // Without the Advanced Server flag, prokind 'p' selects the procedures. The aggregate join
        // stays in the text although this WHERE does not use it.
        QTest::newRow("51 procedure of PostgreSQL 11")
            << 51 << 999999 << false << 110000 << s(kRoutineFrom) + s(kAggJoin)
            << s(" WHERE  Prc.prokind       =   'p'");
        QTest::newRow("52 function, Advanced Server below 9.4")
            << 52 << 90305 << true << 0 << s(kRoutineFrom) << s("WHERE Prc.protype = '0'");
        // There are two spaces after AND here but one in the procedure text above. The comparison
        // is exact, so the two must not be made alike.
        QTest::newRow("52 function, Advanced Server from 9.4")
            << 52 << 90400 << true << 0 << s(kRoutineFrom) + s(kAggJoin)
            << s("WHERE Prc.protype = '0' AND  Agr.aggfnoid IS NULL");
        QTest::newRow("52 function, Advanced Server 15 keeps protype")
            << 52 << 999999 << true << 150004 << s(kRoutineFrom) + s(kAggJoin)
            << s("WHERE Prc.protype = '0' AND  Agr.aggfnoid IS NULL");
        // An empty WHERE tells the caller to start its own condition with WHERE instead of AND.
        QTest::newRow("52 function below 9.4: no WHERE")
            << 52 << 90305 << false << 0 << s(kRoutineFrom) << QString();
        QTest::newRow("52 function from 9.4")
            << 52 << 90400 << false << 0 << s(kRoutineFrom) + s(kAggJoin)
            << s(" WHERE  Agr.aggfnoid      IS NULL");
        QTest::newRow("52 function of PostgreSQL 10 (no procedures)")
            << 52 << 999999 << false << 100000 << s(kRoutineFrom) + s(kAggJoin)
            << s(" WHERE  Agr.aggfnoid      IS NULL");
        // From PostgreSQL 11 pg_proc holds procedures too, so leaving out aggregates is no longer
        // enough and prokind 'p' is excluded as well.
        QTest::newRow("52 function of PostgreSQL 11")
            << 52 << 999999 << false << 110000 << s(kRoutineFrom) + s(kAggJoin)
            << s(" WHERE  Agr.aggfnoid      IS NULL AND   Prc.prokind       <>  'p'");
        QTest::newRow("53 package below 9.2")
            << 53 << 90105 << true << 0
            << s(" FROM ") + s(kPkg90100) + s("         AS pac") + s(kPackageJoins) << QString();
        QTest::newRow("53 package from 9.2")
            << 53 << 90200 << true << 0
            << s(" FROM ") + s(kPkg90200) + s("         AS pac") + s(kPackageJoins) << QString();
        // A package body has the same FROM as a package; only the WHERE differs, dropping packages
        // whose body source is null.
        QTest::newRow("54 package body, two-part version")
            << 54 << 999999 << true << 0
            << s(" FROM ") + s(kPkg90200) + s("         AS pac") + s(kPackageJoins)
            << s("WHERE pac.pkgbodysrc IS NOT null");
        // The relkind 'c' test keeps composite types made on their own and drops the row type that
        // each table brings with it. Enum, range and pseudo types are taken by typtype, and base
        // types only if their category is outside the listed ones, which also drops array types.
        // The outer parentheses hold the OR terms together when a caller appends AND.
        QTest::newRow("55 type")
            << 55 << 90400 << false << 0
            << s(" FROM pg_type             AS T LEFT JOIN pg_namespace   AS N  ON  T.typnamespace      =   N.oid"
                 " LEFT JOIN pg_class       AS C  ON  T.typrelid          =   c.oid"
                 " LEFT JOIN pg_roles       AS TblRol  ON  TblRol.oid          =  T.typowner")
            << s(" WHERE  (              C.relkind = 'c'          OR  T.typtype = 'e'          OR  T.typtype = 'r'"
                 "          OR  T.typtype = 'p'          OR  (                    T.typtype     =       'b'"
                 "                AND T.typcategory NOT IN  ('A','B','C','D','E','G','I','N','P','R','S','T','V','X')"
                 "              )        )");
        // Split right after the TrgCom join, because newer servers get one more condition there.
        // It must follow directly to belong to that join's ON part.
        const QString triggerFromHead =
            s(" FROM pg_trigger            AS TrgInf LEFT JOIN pg_class         AS TblInf   ON  TrgInf.tgrelid       =   TblInf.oid"
              " LEFT JOIN pg_class         AS RefTblInf   ON  TrgInf.tgconstrrelid =   RefTblInf.oid"
              " LEFT JOIN pg_proc          AS FncInf   ON  TrgInf.tgfoid        =   FncInf.oid"
              " LEFT JOIN pg_namespace     AS Nms   ON  TblInf.relnamespace  =   Nms.oid"
              " LEFT JOIN pg_tables        AS TblShe   ON  TblInf.relname       =   TblShe.tablename"
              "   AND Nms.nspname          =   TblShe.schemaname"
              " LEFT JOIN pg_views         AS VieShe   ON  TblInf.relname       =   VieShe.viewname"
              "   AND Nms.nspname          =   VieShe.schemaname"
              " LEFT JOIN pg_namespace     AS FncNms   ON  FncInf.pronamespace  =   FncNms.oid"
              " LEFT JOIN pg_description   AS TrgCom   ON  TrgInf.oid           =   TrgCom.Objoid");
        const QString triggerFromTail = s(" LEFT JOIN pg_roles         AS TblRol  ON  TblRol.oid            =  TblInf.relowner");
        // The base text has no WHERE, so the internal triggers that enforce foreign keys are
        // listed too.
        QTest::newRow("57 trigger") << 57 << 90400 << false << 0 << triggerFromHead + triggerFromTail << QString();
        QTest::newRow("57 trigger on 12: internal ones left out")
            << 57 << 999999 << false << 120000
            << triggerFromHead + s("   AND TrgCom.classoid      =   'pg_trigger'::regclass") + triggerFromTail
            << s(" WHERE NOT TrgInf.tgisinternal");
        // The column tgparentid exists only from PostgreSQL 13, so the text for 12 above must not
        // mention it.
        QTest::newRow("57 trigger on 13: partition clones left out")
            << 57 << 999999 << false << 130000
            << triggerFromHead + s("   AND TrgCom.classoid      =   'pg_trigger'::regclass") + triggerFromTail
            << s(" WHERE NOT TrgInf.tgisinternal AND   TrgInf.tgparentid  =   0");
        // dbVer 90400 is paired with serverVersion 150004 to show that the sequence text takes
        // nothing from the newer version.
        QTest::newRow("58 sequence")
            << 58 << 90400 << false << 150004
            << s(" FROM pg_class            AS C LEFT JOIN pg_namespace   AS N  ON  C.relnamespace      =  N.oid"
                 " LEFT JOIN pg_roles       AS TblRol  ON  TblRol.oid          =  C.relowner")
            << s(" WHERE  C.relkind         = 'S'");
        QTest::newRow("60 synonym")
            << 60 << 90400 << true << 0
            << s(" FROM pg_synonym          AS Syn LEFT JOIN pg_namespace   AS Nms  ON  Syn.synnamespace    =  Nms.oid"
                 " LEFT JOIN pg_roles       AS TblRol  ON  TblRol.oid          =  Syn.synowner")
            << QString();
        QTest::newRow("61 materialized view")
            << 61 << 90400 << false << 0
            << s(" FROM pg_class            AS TblInf LEFT JOIN pg_namespace   AS TblNsp  ON  TblNsp.oid          =   TblInf.relnamespace"
                 " LEFT JOIN pg_roles       AS TblRol  ON  TblRol.oid          =  TblInf.relowner")
            << s(" WHERE  TblInf.relkind    IN  ('m')");
        QTest::newRow("64 database link")
            << 64 << 90400 << true << 0
            << s(" FROM edb_dblink          AS Lnk LEFT JOIN pg_roles       AS Rol  ON  Rol.oid             =  Lnk.lnkowner"
                 " LEFT JOIN pg_namespace   AS Nsp  ON  Nsp.nspowner        = Rol.oid")
            << QString();
        // Contype 't' marks constraint triggers, conrelid 0 a constraint that belongs to a domain
        // and not a table, and a conparentid other than 0 a copy made for a partition.
        QTest::newRow("66 constraint")
            << 66 << 90400 << false << 150004
            << s(" FROM pg_constraint       AS ConInf LEFT JOIN pg_namespace   AS ConNsp  ON  ConNsp.oid          =   ConInf.connamespace"
                 " LEFT JOIN pg_class       AS TblInf  ON  TblInf.oid          =   ConInf.conrelid"
                 " LEFT JOIN pg_namespace   AS TblNsp  ON  TblNsp.oid          =   TblInf.relnamespace"
                 " LEFT JOIN pg_roles       AS TblRol  ON  TblRol.oid          =  TblInf.relowner")
            << s(" WHERE  ConInf.contype    <>  't' AND   ConInf.conrelid    <>  0 AND   ConInf.conparentid =   0");
        // The column conparentid arrived with PostgreSQL 11, so naming it on 10 would make the
        // statement fail.
        QTest::newRow("66 constraint on 10: no partition copies yet")
            << 66 << 999999 << false << 100000
            << s(" FROM pg_constraint       AS ConInf LEFT JOIN pg_namespace   AS ConNsp  ON  ConNsp.oid          =   ConInf.connamespace"
                 " LEFT JOIN pg_class       AS TblInf  ON  TblInf.oid          =   ConInf.conrelid"
                 " LEFT JOIN pg_namespace   AS TblNsp  ON  TblNsp.oid          =   TblInf.relnamespace"
                 " LEFT JOIN pg_roles       AS TblRol  ON  TblRol.oid          =  TblInf.relowner")
            << s(" WHERE  ConInf.contype    <>  't' AND   ConInf.conrelid    <>  0");
        // Split after the description join for the same reason as the trigger text: the classoid
        // condition has to go in between.
        const QString ruleHead =
            s(" FROM pg_rewrite          AS r LEFT JOIN pg_class       AS c  ON  c.oid               =   r.ev_class"
              " LEFT JOIN pg_namespace   AS ns  ON  ns.oid              =   c.relnamespace"
              " LEFT JOIN pg_description AS cm  ON  r.oid               =   cm.Objoid");
        const QString ruleTail = s(" LEFT JOIN pg_roles       AS TblRol  ON  TblRol.oid          =  c.relowner");
        QTest::newRow("127 rule") << 127 << 90400 << false << 0 << ruleHead + ruleTail << QString();
        // Unlike the table and trigger changes, this form already applies at serverVersion 90400.
        // _RETURN is the name PostgreSQL gives to the rule that holds a view's query.
        QTest::newRow("127 rule, view definitions left out")
            << 127 << 90400 << false << 90400
            << ruleHead + s("  AND cm.classoid         =   'pg_rewrite'::regclass") + ruleTail
            << s(" WHERE r.rulename         <>  '_RETURN'");
        // Procedures and functions do without this join below 9.4, but aggregates are recognised
        // by it, so it has to be there for older servers too.
        QTest::newRow("128 aggregate below 9.4 still joins pg_aggregate")
            << 128 << 90305 << false << 0 << s(kRoutineFrom) + s(kAggJoin)
            << s(" WHERE  Agr.aggfnoid      IS NOT NULL");
        QTest::newRow("48 has no fragments") << 48 << 999999 << true << 150004 << QString() << QString();
        QTest::newRow("56 has no fragments") << 56 << 999999 << false << 150004 << QString() << QString();
        QTest::newRow("255 has no fragments") << 255 << 90400 << false << 0 << QString() << QString();
    }

    // A failed QCOMPARE ends the row at once, so when the FROM text differs the WHERE text is not
    // compared.
    void exactText()
    {
        QFETCH(int, code);
        QFETCH(int, dbVer);
        QFETCH(bool, postgresPlus);
        QFETCH(int, serverVersion);
        QFETCH(QString, from);
        QFETCH(QString, where);
        // Both results are emptied first, whatever they held.
        QString f = QStringLiteral("stale"), w = QStringLiteral("stale");
        GetObjectListSQL(code, f, w, dbVer, postgresPlus, serverVersion);
        QCOMPARE(f, from);
        QCOMPARE(w, where);
    }

    void packageCatalog()
    {
        // The boundary is tested from both sides. An unknown version, 0, counts as old and gets
        // the shorter condition, while 999999 counts as new.
        QCOMPARE(PackageCatalogSQL(90105), s(kPkg90100));
        QCOMPARE(PackageCatalogSQL(90200), s(kPkg90200));
        QCOMPARE(PackageCatalogSQL(999999), s(kPkg90200));
        QCOMPARE(PackageCatalogSQL(0), s(kPkg90100));
    }

    void packageElements()
    {
        // The text ends in "AS " without a name: the caller must append the alias, as
        // fragmentsCreateNoParameters does with "pe". Variables get the class 'V', and DECODE
        // turns protype '0' into 'F' and '1' into 'P'.
        QCOMPARE(PackageElementSQL(),
                 s(" ( SELECT varpackage::int8 AS \"packageoid\" , varname        AS \"eltname\""
                   " , varaccess      AS \"visibilty\" , 'V'            AS \"eltclass\""
                   " , vartype::int8  AS \"eltdatatype\" , NULL           AS \"nargs\""
                   " , NULL           AS \"argtypes\" , NULL           AS \"argmodes\""
                   " , NULL           AS \"argnames\" FROM edb_variable UNION SELECT"
                   " pronamespace::int8 AS \"packageoid\" , proname          AS \"eltname\""
                   " , proaccess        AS \"visibility\" , DECODE(protype,'0','F','1','P' ) AS \"eltclass\""
                   " , prorettype::int4 AS \"eltdatatype\" , pronargs         AS \"nargs\""
                   " , proargtypes      AS \"argtypes\" , proargmodes      AS \"argmodes\""
                   " , proargnames      AS \"argnames\" FROM pg_proc WHERE"
                   " pg_proc.pronamespace IN (SELECT oid FROM pg_namespace WHERE nspparent != 0) ) AS "));
    }

    // The fragments hold "::" casts and quoted texts but no parameter of their own: a caller's
    // query creates only the parameters of its own conditions.
    void fragmentsCreateNoParameters()
    {
        // These are the codes that have fragments; 48, 56 and 255 would fail the check for a
        // non-empty FROM. With two server versions and both flag values, 64 combinations are
        // scanned.
        for (int code : {45, 46, 47, 51, 52, 53, 54, 55, 57, 58, 60, 61, 64, 66, 127, 128}) {
            for (int serverVersion : {0, 150004}) {
                for (bool postgresPlus : {false, true}) {
                    QString from, where;
                    GetObjectListSQL(code, from, where, 999999, postgresPlus, serverVersion);
                    QVERIFY(!from.isEmpty());
                    // The texts are joined with a space as in listStatement, so the scanner sees
                    // what a caller would pass. Reading '::regclass' as a parameter named regclass
                    // would fail here.
                    QVERIFY2(ScanSQLParams(from + QLatin1Char(' ') + where).empty(), qPrintable(from + where));
                }
            }
        }
        QVERIFY(ScanSQLParams(PackageCatalogSQL(999999)).empty());
        QVERIFY(ScanSQLParams(PackageElementSQL() + QStringLiteral("pe")).empty());
        // The counterpart to the empty results above: the scanner does find a real parameter, and
        // it finds exactly one in a trigger statement that also contains casts and quoted
        // patterns.
        const auto params = ScanSQLParams(listStatement(57, 999999, false, 150004));
        QCOMPARE(int(params.size()), 1);
        QCOMPARE(params.front().name, QStringLiteral("SCHEMA"));
    }

    // ---------------------------------------------------------------------------------------
    // On the server

    void listsFixture_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("45 table") << 45
            << QStringList{"dept", "emp", "measure", "measure_2024", "remote_item"};
        QTest::newRow("46 index") << 46
            << QStringList{"dept_pkey", "emp_name_ix", "emp_pkey", "measure_2024_taken_idx", "measure_taken_ix"};
        QTest::newRow("47 view") << 47 << QStringList{"emp_view"};
        QTest::newRow("51 procedure") << 51 << QStringList{"log_it(text, boolean)"};
        // Creating a range type also creates its constructor functions, which explains the two
        // floatrange and three floatmultirange entries. The procedure log_it and the four
        // aggregates must not appear here; they have their own rows.
        QTest::newRow("52 function") << 52
            << QStringList{"add_one(integer)", "emp_touch()",
                           "floatmultirange()", "floatmultirange(kvfix.floatrange)", "floatmultirange(kvfix.floatrange[])",
                           "floatrange(double precision, double precision)",
                           "floatrange(double precision, double precision, text)",
                           "greet(text, text)", "nothing()", "os_add(double precision[], double precision)",
                           "os_pick(double precision[], double precision, text, double precision)",
                           "rows_of(integer)", "swap(integer, kvfix.mood)", "total(numeric[])"};
        // The multirange type that comes with floatrange is absent because its typtype is 'm',
        // which the type fragment does not select.
        QTest::newRow("55 type") << 55 << QStringList{"floatrange", "mood", "pair"};
        // The trigger on measure is cloned onto the partition measure_2024, but only the one on
        // the parent is expected.
        QTest::newRow("57 trigger") << 57 << QStringList{"emp_touch_trg@emp", "measure_touch_trg@measure"};
        QTest::newRow("58 sequence") << 58 << QStringList{"ticket_seq"};
        QTest::newRow("61 materialized view") << 61 << QStringList{"dept_mview"};
        QTest::newRow("66 constraint") << 66
            << QStringList{"dept_budget_ck", "dept_pkey", "emp_dept_fk", "emp_pkey", "measure_dept_fk"};
        QTest::newRow("127 rule") << 127 << QStringList{"emp_view_ins@emp_view"};
        QTest::newRow("128 aggregate") << 128
            << QStringList{"median(double precision, double precision)", "most(anyelement)",
                           "pick(double precision, text, double precision)", "sum_sq(double precision)"};
    }

    // With the real server version every fragment lists exactly the fixture's objects of its
    // kind, each once.
    void listsFixture()
    {
        QFETCH(int, code);
        QFETCH(QStringList, expected);
        QString error;
        // "15.4"-style versions have two parts, so the connection's DBVer is 999999.
        const QStringList names = listNames(code, 999999, false, FServerVersion, &error);
        // Checked before the names, because a failed query also returns a short or empty list, and
        // the comparison would then hide the server's message.
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(names, expected);
    }

    void baseTextsMissObjects_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("45 without the partitioned table") << 45
            << QStringList{"dept", "emp", "measure_2024", "remote_item"};
        QTest::newRow("46 without the partitioned index") << 46
            << QStringList{"dept_pkey", "emp_name_ix", "emp_pkey", "measure_2024_taken_idx"};
        // The base text leaves out only aggregates, so log_it shows up among the functions.
        QTest::newRow("52 with the procedure") << 52
            << QStringList{"add_one(integer)", "emp_touch()",
                           "floatmultirange()", "floatmultirange(kvfix.floatrange)", "floatmultirange(kvfix.floatrange[])",
                           "floatrange(double precision, double precision)",
                           "floatrange(double precision, double precision, text)",
                           "greet(text, text)", "log_it(text, boolean)", "nothing()",
                           "os_add(double precision[], double precision)",
                           "os_pick(double precision[], double precision, text, double precision)",
                           "rows_of(integer)", "swap(integer, kvfix.mood)", "total(numeric[])"};
        // Each foreign key has two action triggers (_a) on the referenced table and two check
        // triggers (_c) on the referencing one. Two keys point to dept, emp_dept_fk and
        // measure_dept_fk, so it appears 2 x 2 = 4 times. With the oids cut off the names are
        // equal, and the repeats must stay in the list.
        QTest::newRow("57 with internal and cloned triggers") << 57
            << QStringList{"RI_ConstraintTrigger_a@dept", "RI_ConstraintTrigger_a@dept",
                           "RI_ConstraintTrigger_a@dept", "RI_ConstraintTrigger_a@dept",
                           "RI_ConstraintTrigger_c@emp", "RI_ConstraintTrigger_c@emp",
                           "RI_ConstraintTrigger_c@measure", "RI_ConstraintTrigger_c@measure",
                           "RI_ConstraintTrigger_c@measure_2024", "RI_ConstraintTrigger_c@measure_2024",
                           "emp_touch_trg@emp", "measure_touch_trg@measure", "measure_touch_trg@measure_2024"};
        // The copy of the foreign key on measure_2024 has the parent's name, so measure_dept_fk is
        // expected twice.
        QTest::newRow("66 with the partition's copy") << 66
            << QStringList{"dept_budget_ck", "dept_pkey", "emp_dept_fk", "emp_pkey", "measure_dept_fk",
                           "measure_dept_fk"};
        QTest::newRow("127 with the views' definitions") << 127
            << QStringList{"_RETURN@dept_mview", "_RETURN@emp_view", "emp_view_ins@emp_view"};
    }

    // The texts without the server version are those written for 9.x servers: this is what the
    // newer-server forms above mend.
    void baseTextsMissObjects()
    {
        QFETCH(int, code);
        QFETCH(QStringList, expected);
        QString error;
        // Same call as in listsFixture except for serverVersion 0, so a difference between the two
        // lists comes from the fragment text alone.
        const QStringList names = listNames(code, 999999, false, 0, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(names, expected);
    }

    // The procedure fragment of the base texts names Advanced Server's protype column.
    void baseProcedureNeedsAdvancedServer()
    {
        QString error;
        // The returned names are ignored; what counts is that the server rejects the statement and
        // that its message names the column.
        listNames(51, 999999, false, 0, &error);
        QVERIFY(error.contains(QStringLiteral("protype")));
    }

    // A description is keyed by object oid and catalogue; oids repeat across catalogues, so a
    // description of another catalogue's object with the same oid must not double a row.
    void foreignDescriptionsDoNotDoubleRows_data()
    {
        QTest::addColumn<int>("code");
        // Holds an SQL expression, not a number: the oid is only known on the server, so the text
        // is pasted into the INSERT and the DELETE.
        QTest::addColumn<QString>("objectOid");
        QTest::addColumn<QString>("expectedName");
        QTest::newRow("46 index") << 46 << "'kvfix.emp_name_ix'::regclass::oid" << "emp_name_ix";
        // Triggers have no counterpart to the regclass cast, hence the sub-select. It must give a
        // single row, which rules out measure_touch_trg: that name also exists on the partition.
        QTest::newRow("57 trigger")
            << 57 << "(SELECT oid FROM pg_trigger WHERE tgname = 'emp_touch_trg')" << "emp_touch_trg@emp";
        QTest::newRow("127 rule")
            << 127 << "(SELECT oid FROM pg_rewrite WHERE rulename = 'emp_view_ins')" << "emp_view_ins@emp_view";
    }

    void foreignDescriptionsDoNotDoubleRows()
    {
        QFETCH(int, code);
        QFETCH(QString, objectOid);
        QFETCH(QString, expectedName);
        // Stands for an object of pg_proc that has the same oid (as after oid wrap-around).
        const QString add = QStringLiteral("INSERT INTO pg_description (objoid, classoid, objsubid, description)"
                                           " VALUES (%1, 'pg_proc'::regclass, 0, 'same oid, other catalogue')")
                                .arg(objectOid);
        const QString remove = QStringLiteral("DELETE FROM pg_description WHERE objoid = %1"
                                              " AND classoid = 'pg_proc'::regclass").arg(objectOid);
        // exec returns the error text, so an empty string means the row was added.
        QCOMPARE(FDb->exec(add), QString());
        QString error;
        const QStringList base = listNames(code, 999999, false, 0, &error);
        // Saved because the next listNames call clears error. The check itself waits until the
        // added row has been deleted.
        const QString baseError = error;
        const QStringList mended = listNames(code, 999999, false, FServerVersion, &error);
        // The row is deleted before any result is checked. A failing check leaves the function at
        // once, and a row left behind would double names in later tests.
        QCOMPARE(FDb->exec(remove), QString());
        QVERIFY2(baseError.isEmpty(), qPrintable(baseError));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Two rows mean the object's own description plus the added one. An object without its own
        // would give just one row through the LEFT JOIN, so the fixture objects used here must
        // have a description.
        QCOMPARE(base.count(expectedName), 2);
        QCOMPARE(mended.count(expectedName), 1);
    }

    // The callers' statements: the fragment's WHERE takes the caller's condition with "AND", an
    // empty one with "WHERE"; every code that lists objects on PostgreSQL runs on this server.
    void everyPostgresFragmentRuns_data()
    {
        QTest::addColumn<int>("code");
        // Codes 53, 54, 60 and 64 are left out: their fragments read Advanced Server catalogues,
        // and columnsOf has no entry for them.
        for (int code : {45, 46, 47, 51, 52, 55, 57, 58, 61, 66, 127, 128})
            QTest::newRow(qPrintable(QString::number(code))) << code;
    }

    void everyPostgresFragmentRuns()
    {
        QFETCH(int, code);
        // The values stand for a server below 9.4, one from 9.4 on and a two-part version. The
        // real server version is passed each time, so the statement has to run whichever dbVer
        // comes with it.
        for (int dbVer : {90305, 90400, 999999}) {
            QString error;
            const QStringList names = listNames(code, dbVer, false, FServerVersion, &error);
            QVERIFY2(error.isEmpty(), qPrintable(QString::number(dbVer) + QStringLiteral(": ") + error));
            // A statement can run without error and still select nothing, so at least one name is
            // required; the exact lists are left to listsFixture.
            QVERIFY(!names.isEmpty());
        }
    }
};

// The class uses Q_OBJECT inside a .cpp file, so its moc output has to be included after the class
// definition, as the last line does.
KV_TEST_MAIN_CORE(TestKvsubCatalogSQL)
#include "test_kvsub_catalogsql.moc"
