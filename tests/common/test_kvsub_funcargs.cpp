// Routine arguments read from the real catalogue, and the signature texts made from them.
#include "kvtest.h"

#include "db/kvdb.h"
#include "kvcatalog_testutil.h"
#include "kvsub_funcargs.h"
#include "kvsub_options.h"

#include <stdexcept>

namespace {

// Checks GetFuncArguments and GetFuncArgumentsOf, which read routine arguments, and
// FuncArgumentText, which turns them into signature text, against a real PostgreSQL database. A
// fixture is loaded once, signatures are resolved to OIDs on the server, and the arguments are
// then read either through a query of a connection or through a reader that records each
// statement. Signature texts are compared with fixed strings and also handed back to the server,
// which must find the same routine. The error type here stands for a failure raised inside a
// reader. The tests share the database, the query and the global Option, so init() resets what
// they change.
struct ReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace

class TestKvsubFuncArgs : public QObject {
    Q_OBJECT

private:
    // Declared in the order of dependence: the connection opens this database and the query is
    // given a raw pointer to the connection, so each must go before the one above it.
    std::unique_ptr<KvTestDatabase> FDb;
    std::unique_ptr<TkvConnection> FConn;
    std::unique_ptr<TkvQuery> FQuery; // the caller's query that GetFuncArguments runs on
    // Filled only by reader(); reads that go through FQuery leave no trace here.
    QStringList FStatements;          // what the reader was asked to run

    // Runs the routine's statements on the test database; an error is raised as the data-access
    // layer raises it.
    TkvCatalogReader reader()
    {
        // The lambda captures this, so a reader must not outlive the test object.
        return [this](const QString &sql, const TkvCatalogParams &params) {
            // Recorded before the run, so a statement that fails is listed as well.
            FStatements << sql;
            // kvRunSql reports an error in its result, while GetFuncArguments expects a reader to
            // throw, so the error text is turned into an exception here.
            const KvSqlResult r = kvRunSql(*FDb, sql, params);
            if (!r.error.isEmpty())
                throw ReadError(r.error.toStdString());
            return r.rows;
        };
    }

    // The server's regprocedure cast resolves the signature, overloads included, so the argument
    // types must be written as SQL names them. Gives 0 when the cast fails or no row comes back.
    quint32 oidOf(const QString &signature)
    {
        const KvSqlResult r = kvRunSql(*FDb, QStringLiteral("SELECT :SIG::regprocedure::oid"),
                                       {{QStringLiteral("SIG"), signature}});
        return r.error.isEmpty() && !r.rows.isEmpty() ? r.rows[0][0].toUInt() : 0;
    }

    // The arguments as callers read them: through a query of their connection.
    FncArgArray argsOf(const QString &signature, int dbVer = 999999)
    {
        FncArgArray args;
        const quint32 oid = oidOf(signature);
        // An unresolved signature only warns and the read goes ahead with 0. Since a missing
        // routine gives an empty array, the warning is what tells this apart from a routine
        // without arguments.
        if (oid == 0)
            qWarning("no routine %s", qPrintable(signature));
        // The default version 999999 lies above every PostgreSQL version number, so the newest
        // form of the statements is used whatever server runs the tests.
        if (!GetFuncArguments(oid, FQuery.get(), args, dbVer))
            qWarning("GetFuncArguments returned false");
        return args;
    }

    // The same through a reader that records the statements.
    FncArgArray argsViaReader(const QString &signature, int dbVer = 999999)
    {
        FncArgArray args;
        // oidOf runs its own SELECT outside the reader, so FStatements holds only the statements
        // of GetFuncArguments.
        GetFuncArguments(oidOf(signature), reader(), args, dbVer);
        return args;
    }

private Q_SLOTS:
    void initTestCase()
    {
        FDb = std::make_unique<KvTestDatabase>(QStringLiteral("kvfarg"));
        KV_REQUIRE_DB(*FDb);
        // Has to come before the extra objects below, which are created in the schema kvfix that
        // this script supplies.
        const QString err = kvLoadCatalogFixture(*FDb, KvTestSourceFile(QStringLiteral("fixtures/catalog_fixture.sql")));
        QVERIFY2(err.isEmpty(), qPrintable(err));
        // Types and a schema whose names are keywords; "char" and char side by side.
        const QString keywords = FDb->exec(QStringLiteral(
            "CREATE FUNCTION kvfix.flag(x \"char\") RETURNS int LANGUAGE sql AS 'SELECT 1';"
            "CREATE FUNCTION kvfix.flag(x char) RETURNS int LANGUAGE sql AS 'SELECT 2';"
            "CREATE TYPE kvfix.\"user\" AS (id int);"
            "CREATE FUNCTION kvfix.who(u kvfix.\"user\") RETURNS int LANGUAGE sql AS 'SELECT 1';"
            "CREATE SCHEMA \"order\"; CREATE TYPE \"order\".item AS (id int);"
            "CREATE FUNCTION kvfix.where_from(i \"order\".item) RETURNS int LANGUAGE sql AS 'SELECT 1'"));
        // A failure in initTestCase makes Qt Test skip the test functions, so a broken fixture
        // doesn't show up as many wrong arguments.
        QVERIFY2(keywords.isEmpty(), qPrintable(keywords));
        const KvServerInfo srv = FDb->server();
        // The overloads taking a TkvQuery need a connection of the data-access layer; it is
        // pointed at the same test database, and its parameters have to be set before Open.
        FConn = std::make_unique<TkvConnection>();
        FConn->SetParam(QStringLiteral("Server"), srv.host);
        FConn->SetParam(QStringLiteral("Port"), srv.port);
        FConn->SetParam(QStringLiteral("Database"), FDb->name());
        FConn->SetParam(QStringLiteral("User_Name"), srv.user);
        FConn->SetParam(QStringLiteral("Password"), srv.password);
        FConn->Open();
        FQuery = std::make_unique<TkvQuery>();
        FQuery->SetConnection(FConn.get());
    }

    void cleanupTestCase()
    {
        // Query, connection, database: the reverse of their creation, so no object outlives the
        // one it works on.
        FQuery.reset();
        FConn.reset();
        FDb.reset();
    }
    void init()
    {
        // Qt Test calls init() before every data row too. Tests that turn the option on therefore
        // needn't restore it, even when a check makes them return early.
        Option.UseLowerName = false;
        FStatements.clear();
    }

    // Every field of the arguments of routines with each mode, names or none, and aggregates.
    void readsArguments_data()
    {
        QTest::addColumn<QString>("routine");
        QTest::addColumn<QStringList>("expected"); // oid type name|mode|name|order|schema|typname|format_type
        const QString fx = QStringLiteral("kvfix");
        // Joins the seven fields into one line, so that a mismatch shows the whole argument. The
        // first argument of add_one becomes integer|i|a||pg_catalog|int4|integer, where the empty
        // fourth field means it is not an ORDER BY argument.
        auto arg = [](const QString &type, const QString &mode, const QString &name, bool order,
                      const QString &schema, const QString &typname, const QString &sqlName) {
            return QStringList{type, mode, name, order ? "order" : "", schema, typname, sqlName}.join(QLatin1Char('|'));
        };
        QTest::newRow("in and out") << "kvfix.add_one(integer)"
            << QStringList{arg("integer", "i", "a", false, "pg_catalog", "int4", "integer"),
                           arg("text", "o", "b", false, "pg_catalog", "text", "text")};
        // format_type qualifies a type that is not on the search path, hence kvfix.mood in the SQL
        // name beside the bare catalogue name mood.
        QTest::newRow("inout, type of another schema") << "kvfix.swap(integer, kvfix.mood)"
            << QStringList{arg("integer", "b", "x", false, "pg_catalog", "int4", "integer"),
                           arg("kvfix.mood", "b", "y", false, fx, "mood", "kvfix.mood")};
        // An array type is stored in the catalogue under its element's name with a leading
        // underscore, so the two type names differ.
        QTest::newRow("variadic") << "kvfix.total(numeric[])"
            << QStringList{arg("numeric[]", "v", "nums", false, "pg_catalog", "_numeric", "numeric[]")};
        // PostgreSQL stores no mode array when all arguments are plain inputs; each one must then
        // still come out as mode i. The default values leave no mark in the expected fields.
        QTest::newRow("defaults, no modes") << "kvfix.greet(text, text)"
            << QStringList{arg("text", "i", "who", false, "pg_catalog", "text", "text"),
                           arg("text", "i", "greeting", false, "pg_catalog", "text", "text")};
        QTest::newRow("no arguments") << "kvfix.nothing()" << QStringList{};
        // The signature names just the input, yet the result columns are read as arguments too,
        // with mode t.
        QTest::newRow("returns table") << "kvfix.rows_of(integer)"
            << QStringList{arg("integer", "i", "n", false, "pg_catalog", "int4", "integer"),
                           arg("integer", "t", "i", false, "pg_catalog", "int4", "integer"),
                           arg("text", "t", "label", false, "pg_catalog", "text", "text")};
        QTest::newRow("procedure") << "kvfix.log_it(text, boolean)"
            << QStringList{arg("text", "i", "msg", false, "pg_catalog", "text", "text"),
                           arg("boolean", "b", "done", false, "pg_catalog", "bool", "boolean")};
        // No argument names are stored here, so the name must come out empty and not shift the
        // other fields.
        QTest::newRow("aggregate without names") << "kvfix.sum_sq(double precision)"
            << QStringList{arg("double precision", "i", "", false, "pg_catalog", "float8", "double precision")};
        // The signature is a flat list of three types. Two of them are direct arguments, so the
        // order flag starts at the third.
        QTest::newRow("ordered-set, two direct") << "kvfix.pick(double precision, text, double precision)"
            << QStringList{arg("double precision", "i", "frac", false, "pg_catalog", "float8", "double precision"),
                           arg("text", "i", "label", false, "pg_catalog", "text", "text"),
                           arg("double precision", "i", "", true, "pg_catalog", "float8", "double precision")};
        QTest::newRow("ordered-set, one direct") << "kvfix.median(double precision, double precision)"
            << QStringList{arg("double precision", "i", "", false, "pg_catalog", "float8", "double precision"),
                           arg("double precision", "i", "", true, "pg_catalog", "float8", "double precision")};
        // With zero direct arguments the flag is already set on the first one.
        QTest::newRow("ordered-set, no direct") << "kvfix.most(anyelement)"
            << QStringList{arg("anyelement", "i", "", true, "pg_catalog", "anyelement", "anyelement")};
    }

    void readsArguments()
    {
        QFETCH(QString, routine);
        QFETCH(QStringList, expected);
        const FncArgArray args = argsOf(routine);
        QStringList got;
        for (const TFuncArgument &a : args) {
            // The OID is turned back into a name because the OIDs of the fixture's own types
            // differ from one database to the next. Should the lookup fail, value(0) gives an
            // empty text and the comparison below shows it.
            const QString typeName = kvRunSql(*FDb, QStringLiteral("SELECT format_type(:T::oid, NULL)"),
                                              {{QStringLiteral("T"), a.intOid}}).rows.value(0).value(0);
            got << QStringList{typeName, a.strMode, a.strArgName, a.blnOrder ? "order" : "", a.strSchema,
                               a.strTypeNaOri, a.strTypeNaCon}.join(QLatin1Char('|'));
            // Reading the catalogue leaves these two fields at their empty values.
            QVERIFY(a.strTypeNaConLen.isEmpty());
            QCOMPARE(a.intLength, 0);
        }
        // Comparing the lists as a whole also covers the number and the order of the arguments.
        QCOMPARE(got, expected);
    }

    void argumentText_data()
    {
        QTest::addColumn<QString>("routine");
        // As the rows show, 0 takes mode i, 1 takes o, 2 takes b, 3 takes v, 4 takes t, 5 takes
        // everything but o and t, and 6 takes all modes.
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("omitSchema");
        QTest::addColumn<QString>("expected");
        const QString add = QStringLiteral("kvfix.add_one(integer)");
        QTest::newRow("in") << add << 0 << "" << "int4";
        QTest::newRow("out") << add << 1 << "" << "text";
        QTest::newRow("all") << add << 6 << "" << "int4,text";
        QTest::newRow("all but out") << add << 5 << "" << "int4";
        QTest::newRow("inout only") << add << 2 << "" << "";
        const QString swap = QStringLiteral("kvfix.swap(integer, kvfix.mood)");
        // The omitted schema is public, so mood keeps its kvfix prefix. Types of pg_catalog are
        // written bare whatever schema is omitted.
        QTest::newRow("inout, qualified") << swap << 2 << "public" << "int4,kvfix.mood";
        // The same arguments with their own schema omitted: kvfix.mood shrinks to mood.
        QTest::newRow("inout, schema omitted") << swap << 5 << "kvfix" << "int4,mood";
        QTest::newRow("inout is not in") << swap << 0 << "" << "";
        const QString total = QStringLiteral("kvfix.total(numeric[])");
        // The catalogue name alone is written, without the word VARIADIC.
        QTest::newRow("variadic") << total << 3 << "" << "_numeric";
        QTest::newRow("variadic in signature") << total << 5 << "" << "_numeric";
        QTest::newRow("variadic is not in") << total << 0 << "" << "";
        QTest::newRow("no modes are in") << "kvfix.greet(text, text)" << 0 << "" << "text,text";
        QTest::newRow("nothing") << "kvfix.nothing()" << 6 << "" << "";
        const QString rows = QStringLiteral("kvfix.rows_of(integer)");
        QTest::newRow("table columns") << rows << 4 << "" << "int4,text";
        // rows_of has modes i, t, t. Filter 5 drops both table columns and keeps the single int4,
        // which is what identifies the function.
        QTest::newRow("table columns are results") << rows << 5 << "" << "int4";
        QTest::newRow("table, all") << rows << 6 << "" << "int4,int4,text";
        QTest::newRow("procedure") << "kvfix.log_it(text, boolean)" << 5 << "" << "text,bool";
        const QString pick = QStringLiteral("kvfix.pick(double precision, text, double precision)");
        // ORDER BY takes the place of the comma before the first flagged argument: two direct
        // types, then the third.
        QTest::newRow("ordered-set") << pick << 5 << "" << "float8,text ORDER BY float8";
        // No argument of pick has mode o, so the direct part is empty, but the flagged argument is
        // written all the same. The leading blank belongs to the separator and stays.
        QTest::newRow("order by whatever the filter") << pick << 1 << "" << " ORDER BY float8";
        QTest::newRow("median") << "kvfix.median(double precision, double precision)" << 6 << ""
                                << "float8 ORDER BY float8";
        QTest::newRow("no direct argument") << "kvfix.most(anyelement)" << 0 << "" << " ORDER BY anyelement";
        // A keyword is quoted also without the option that quotes every name.
        QTest::newRow("hypothetical-set") << "pg_catalog.rank(\"any\")" << 5 << "" << " ORDER BY \"any\"";
        QTest::newRow("plain aggregate") << "kvfix.sum_sq(double precision)" << 5 << "" << "float8";
    }

    void argumentText()
    {
        QFETCH(QString, routine);
        QFETCH(int, filter);
        QFETCH(QString, omitSchema);
        QFETCH(QString, expected);
        QCOMPARE(FuncArgumentText(argsOf(routine), filter, omitSchema), expected);
    }

    // Names are quoted as QuoteIdent decides; with UseLowerName on, every one of them.
    void argumentTextQuotes()
    {
        Option.UseLowerName = true;
        // Schema and type are quoted one by one with the dot between them; a single pair of quotes
        // around both would name a type with a dot in its name.
        QCOMPARE(FuncArgumentText(argsOf(QStringLiteral("kvfix.swap(integer, kvfix.mood)")), 6, QString()),
                 QStringLiteral("\"int4\",\"kvfix\".\"mood\""));
        // Only the names are quoted; ORDER BY stays a keyword.
        QCOMPARE(FuncArgumentText(argsOf(QStringLiteral("kvfix.median(double precision, double precision)")), 5,
                                  QString()),
                 QStringLiteral("\"float8\" ORDER BY \"float8\""));
    }

    // The signature text (every argument but the results) names the routine on the server, as
    // DROP, ALTER and GRANT use it.
    void signatureNamesTheRoutine_data()
    {
        // The word DROP needs for this sort of routine; PostgreSQL refuses DROP FUNCTION on an
        // aggregate or a procedure.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("routine");
        // nothing() and emp_touch() cover the empty signature, where the parentheses are left with
        // no text between them.
        for (const char *r : {"add_one(integer)", "swap(integer, kvfix.mood)", "total(numeric[])",
                              "greet(text, text)", "nothing()", "rows_of(integer)", "emp_touch()"})
            QTest::newRow(r) << "FUNCTION" << QStringLiteral("kvfix.") + QLatin1String(r);
        QTest::newRow("log_it") << "PROCEDURE" << "kvfix.log_it(text, boolean)";
        for (const char *r : {"sum_sq(double precision)", "pick(double precision, text, double precision)",
                              "median(double precision, double precision)", "most(anyelement)"})
            QTest::newRow(r) << "AGGREGATE" << QStringLiteral("kvfix.") + QLatin1String(r);
    }

    void signatureNamesTheRoutine()
    {
        QFETCH(QString, kind);
        QFETCH(QString, routine);
        Option.UseLowerName = true;
        // Only the name is taken from the test's own signature; the argument list sent to the
        // server comes from FuncArgumentText.
        const QString name = routine.left(routine.indexOf(QLatin1Char('(')));
        const QString text = FuncArgumentText(argsOf(routine), amfNotOut, QStringLiteral("public"));
        // For pick this gives DROP AGGREGATE kvfix.pick("float8","text" ORDER BY "float8")
        // CASCADE. CASCADE keeps dependent objects from blocking the drop, and ROLLBACK brings
        // everything back for the later rows and tests.
        const QString drop = QStringLiteral("BEGIN; DROP %1 %2(%3) CASCADE; ROLLBACK").arg(kind, name, text);
        QVERIFY2(FDb->exec(drop).isEmpty(), qPrintable(drop + QStringLiteral(": ") + FDb->exec(drop)));
    }

    // A type whose name is a keyword names exactly that type, with or without the option that
    // quotes every name: "char" is not char (character), and a type named "user" is no keyword.
    void signatureWithKeywordTypeNames_data()
    {
        QTest::addColumn<bool>("quoteAll");
        QTest::addColumn<QString>("routine");
        QTest::addColumn<QString>("omitSchema");
        // Each of the four routines gets two rows, and the tag keeps their names distinct.
        for (bool all : {false, true}) {
            const QString tag = all ? QStringLiteral(", every name quoted") : QString();
            QTest::newRow(qPrintable("\"char\" beside char" + tag)) << all << "kvfix.flag(\"char\")" << "public";
            // The catalogue name of character is bpchar, so the text has to lead to this overload
            // and not to the one taking "char".
            QTest::newRow(qPrintable("char beside \"char\"" + tag)) << all << "kvfix.flag(character)" << "public";
            // With kvfix omitted the type stands alone, the case where a bare user would be read
            // as the keyword.
            QTest::newRow(qPrintable("own type named user" + tag)) << all << "kvfix.who(kvfix.\"user\")" << "kvfix";
            // Here the schema is the keyword, so the part before the dot is what must be quoted.
            QTest::newRow(qPrintable("schema named order" + tag))
                << all << "kvfix.where_from(\"order\".item)" << "public";
        }
    }

    void signatureWithKeywordTypeNames()
    {
        QFETCH(bool, quoteAll);
        QFETCH(QString, routine);
        QFETCH(QString, omitSchema);
        Option.UseLowerName = quoteAll;
        const quint32 oid = oidOf(routine);
        // Needed for the last check: an unresolved routine has OID 0, and a read-back that yields
        // no number also converts to 0, so two failures would compare as equal.
        QVERIFY(oid > 0);
        const QString text = FuncArgumentText(argsOf(routine), amfNotOut, omitSchema);
        // The server reads the signature back, with the omitted schema on the search path.
        QString signature = routine.left(routine.indexOf(QLatin1Char('('))) + QLatin1Char('(') + text + QLatin1Char(')');
        // The signature goes inside a single-quoted SQL literal, so single quotes in it are
        // doubled. The double quotes around names pass unchanged.
        signature.replace(QLatin1Char('\''), QLatin1String("''"));
        // SET comes first so that a type written without its schema can be found: for who, the
        // type user is looked up in kvfix.
        const QString found = FDb->scalar(QStringLiteral("SET search_path TO %1, public; SELECT CAST('%2' AS regprocedure)::oid")
                                              .arg(omitSchema, signature));
        // The OIDs are compared rather than the texts, because flag has two overloads and a
        // wrongly quoted type could resolve to the other one.
        QVERIFY2(found.toUInt() == oid, qPrintable(text));
    }

    // Below 9.4 no aggregate details are read: every argument is a plain one.
    void olderServerReadsNoOrderByPart()
    {
        // 90305 stands for server 9.3.5. It is only passed as an argument, so the statement for
        // old servers still runs on the test server. The recording reader is used because the
        // statement text is checked below.
        const FncArgArray args = argsViaReader(QStringLiteral("kvfix.pick(double precision, text, double precision)"), 90305);
        QCOMPARE(args.size(), 3);
        // With a current version the same routine gives float8,text ORDER BY float8; without the
        // aggregate details the third type follows a comma.
        QCOMPARE(FuncArgumentText(args, 5, QString()), QStringLiteral("float8,text,float8"));
        QVERIFY(!FStatements.first().contains(QStringLiteral("pg_aggregate")));
    }

    // The statement reads the three arrays one element per line.
    void statementText()
    {
        // The arguments are dropped; only the recorded statements matter here.
        argsViaReader(QStringLiteral("kvfix.add_one(integer)"));
        // One statement for the routine, then one for all of its types.
        QCOMPARE(FStatements.size(), 2);
        const QString first = FStatements[0];
        QVERIFY(first.startsWith(QStringLiteral(" SELECT Prc.oid,       CASE          WHEN Prc.proallargtypes IS NULL")));
        // The separator is a real carriage return and line feed inside the SQL literal, not the
        // escape letters.
        QVERIFY(first.contains(QStringLiteral("array_to_string(Prc.proargmodes, '\r\n')")));
        QVERIFY(first.endsWith(QStringLiteral(" WHERE  Prc.oid = :OID ORDER BY     Prc.proname")));
        // One SELECT per argument type, joined by UNION ALL, each with its own numbered parameter:
        // add_one has two arguments, hence OID0 and OID1.
        QCOMPARE(FStatements[1],
                 QStringLiteral(" SELECT NA.nspname      , TY.typname      , format_type(TY.oid, null)"
                                " FROM pg_type TY LEFT JOIN pg_namespace NA ON TY.typnamespace = NA.oid"
                                " WHERE TY.oid = :OID0 UNION ALL"
                                " SELECT NA.nspname      , TY.typname      , format_type(TY.oid, null)"
                                " FROM pg_type TY LEFT JOIN pg_namespace NA ON TY.typnamespace = NA.oid"
                                " WHERE TY.oid = :OID1"));
    }

    // A routine that is not there gives an empty array (and still true); the old contents go.
    void missingRoutine()
    {
        // Starts from a filled array; an empty one could not show that the old contents are
        // cleared.
        FncArgArray args = argsOf(QStringLiteral("kvfix.add_one(integer)"));
        QCOMPARE(args.size(), 2);
        // OID 1 belongs to no routine. True therefore means that the read went through, not that
        // the routine exists.
        QVERIFY(GetFuncArguments(1, FQuery.get(), args, 999999));
        QVERIFY(args.isEmpty());
        FStatements.clear();
        QVERIFY(GetFuncArguments(1, reader(), args, 999999));
        // Without a routine there are no types to look up, so the second statement is never sent.
        QCOMPARE(FStatements.size(), 1);
    }

    // Many routines at once: each one's arguments as the one-by-one reading gives them, a routine
    // that is not there left out, and two statements for any number of routines.
    void manyAtOnce()
    {
        const QStringList routines{QStringLiteral("kvfix.add_one(integer)"), QStringLiteral("kvfix.swap(integer, kvfix.mood)"),
                                   QStringLiteral("kvfix.total(numeric[])"), QStringLiteral("kvfix.greet(text, text)"),
                                   QStringLiteral("kvfix.nothing()"), QStringLiteral("kvfix.rows_of(integer)"),
                                   QStringLiteral("kvfix.log_it(text, boolean)"), QStringLiteral("kvfix.sum_sq(double precision)"),
                                   QStringLiteral("kvfix.pick(double precision, text, double precision)"),
                                   QStringLiteral("kvfix.median(double precision, double precision)"),
                                   QStringLiteral("kvfix.most(anyelement)")};
        // The leading 1 is the routine that isn't there; the real ones follow from index 1.
        QList<quint32> oids{1};
        for (const QString &r : routines)
            oids << oidOf(r);
        // A signature that fails to resolve would put 0 in the list and pass for one more missing
        // routine.
        QVERIFY(!oids.contains(0));
        // Flattens an array to one text for comparison. Raw type OIDs will do here, as both
        // readings come from the same database.
        auto text = [](const FncArgArray &Args) {
            QStringList out;
            for (const TFuncArgument &a : Args)
                out << QStringList{QString::number(a.intOid), a.strMode, a.strArgName, a.blnOrder ? "order" : "",
                                   a.strSchema, a.strTypeNaOri, a.strTypeNaCon}.join(QLatin1Char('|'));
            return out.join(QLatin1Char(';'));
        };
        QHash<quint32, FncArgArray> many;
        // A stale entry under a key that is not asked for; it has to be gone after the call.
        many.insert(42, {});
        GetFuncArgumentsOf(oids, FQuery.get(), many, 999999);
        QVERIFY(!FQuery->Active());
        // Eleven entries for twelve OIDs. nothing() must have an entry with an empty array, while
        // neither 1 nor the stale 42 may have one.
        QCOMPARE(many.size(), routines.size());
        QVERIFY(!many.contains(1));
        // many.value() gives an empty array for an absent key too, so for nothing() it is the size
        // check above that proves the entry is there.
        for (quint32 oid : oids.mid(1)) {
            FncArgArray one;
            QVERIFY(GetFuncArguments(oid, FQuery.get(), one, 999999));
            QCOMPARE(text(many.value(oid)), text(one));
        }
        // The first list holds the missing OID and add_one, the second all twelve; both must cost
        // two statements.
        for (const QList<quint32> &some : {oids.mid(0, 2), oids}) {
            FStatements.clear();
            GetFuncArgumentsOf(some, reader(), many, 999999);
            QCOMPARE(FStatements.size(), 2);
        }
    }

    // The caller's query gets the routine's statements and is left closed.
    void queryIsReplacedAndClosed()
    {
        // Leaves the query open on another statement, so the call has to close it and replace its
        // SQL.
        FQuery->SetSQL(QStringLiteral("SELECT 1 AS one"));
        FQuery->Open();
        FncArgArray args;
        QVERIFY(GetFuncArguments(oidOf(QStringLiteral("kvfix.add_one(integer)")), FQuery.get(), args, 999999));
        QCOMPARE(args.size(), 2);
        QVERIFY(!FQuery->Active());
        // The type lookup is the last statement run, and its text stays in the query.
        QVERIFY(FQuery->SQL().contains(QStringLiteral("format_type(TY.oid, null)")));
    }

    // A database error reaches the caller with the query closed; the arguments stay as they were.
    void errorsPropagate()
    {
        FncArgArray args = argsOf(QStringLiteral("kvfix.add_one(integer)"));
        // The return type is spelled out because the body only throws; it would otherwise be
        // deduced as void and not fit TkvCatalogReader.
        const TkvCatalogReader failing = [](const QString &, const TkvCatalogParams &) -> TkvCatalogRows {
            throw ReadError("server gone");
        };
        QVERIFY_THROWS_EXCEPTION(ReadError, GetFuncArguments(16384, failing, args, 999999));
        // The two old arguments survive, so a new result may replace the caller's array only once
        // the reading has succeeded.
        QCOMPARE(args.size(), 2);

        // A connection of its own, because its session is about to be ended and the shared FConn
        // is needed by other tests.
        TkvConnection other;
        const KvServerInfo srv = FDb->server();
        other.SetParam(QStringLiteral("Server"), srv.host);
        other.SetParam(QStringLiteral("Port"), srv.port);
        other.SetParam(QStringLiteral("Database"), FDb->name());
        other.SetParam(QStringLiteral("User_Name"), srv.user);
        other.SetParam(QStringLiteral("Password"), srv.password);
        other.Open();
        // Declared after the connection, so it is destroyed first.
        TkvQuery q;
        q.SetConnection(&other);
        // The session ends under the query: the statement fails on the server side.
        QCOMPARE(kvRunSql(*FDb, QStringLiteral("SELECT pg_terminate_backend(:PID)"),
                          {{QStringLiteral("PID"), other.BackendPID()}}).error, QString());
        // The same rule on the query path: the error is the data-access layer's own type, and it
        // must pass through after the query has been closed.
        QVERIFY_THROWS_EXCEPTION(EkvDBError, GetFuncArguments(16384, &q, args, 999999));
        QVERIFY(!q.Active());
        QCOMPARE(args.size(), 2);
    }
};

KV_TEST_MAIN_CORE(TestKvsubFuncArgs)
#include "test_kvsub_funcargs.moc"
