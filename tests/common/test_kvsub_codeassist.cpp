// The catalogue statements of the code-completion lookups, run on the test server over the
// catalogue fixture: every lookup kind finds its object and nothing else, the object list of a
// schema names every kind, the column list covers every relation kind.
#include "kvtest.h"

#include "kvcatalog_testutil.h"
#include "kvdb.h"
#include "kvsub_codeassist.h"
#include "kvsub_codeassist_cache.h"

// Statements returned by CodeAssistSQL are run against the fixture schema kvfix, and both the rows
// that come back and, in some tests, the wording of the statement are checked. initTestCase has to
// succeed first: it creates the database, loads the fixture and reads the server version that the
// later tests share. Passing that version selects the forms for the running server, passing 0 the
// base forms. compactEntries and normalizeIdent work in memory alone, while cacheKeys opens a
// connection of its own to the same database.
class TestKvSubCodeAssist : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<KvTestDatabase> FDb;
    // Stays 0 until initTestCase has read it. CodeAssistSQL takes 0 as "version unknown", so a
    // test run before that point would silently check the base texts instead.
    int FServerVersion = 0;

private slots:
    void initTestCase()
    {
        FDb = std::make_unique<KvTestDatabase>();
        KV_REQUIRE_DB(*FDb);
        const QString err = kvLoadCatalogFixture(*FDb, KvTestSourceFile(QStringLiteral("fixtures/catalog_fixture.sql")));
        QVERIFY2(err.isEmpty(), qPrintable(err));
        FServerVersion = kvServerVersion(*FDb);
    }
    void cleanupTestCase() { FDb.reset(); }

    void lookupKinds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("other"); // an object of another kind: not found by this kind
        QTest::newRow("0 table") << 0 << "emp" << "emp_view";
        // The tag of this row is compared in lookupKinds to leave out the base texts. Renaming it
        // here alone would run the row with version 0 as well, where a partitioned table is not
        // found.
        QTest::newRow("0 partitioned table") << 0 << "measure" << "emp_view";
        QTest::newRow("1 view") << 1 << "emp_view" << "emp";
        QTest::newRow("3 index") << 3 << "emp_name_ix" << "emp";
        QTest::newRow("4 function") << 4 << "add_one" << "sum_sq";
        QTest::newRow("5 type") << 5 << "mood" << "add_one";
        QTest::newRow("6 trigger") << 6 << "emp_touch_trg" << "emp";
        QTest::newRow("7 sequence") << 7 << "ticket_seq" << "emp";
        QTest::newRow("8 constraint") << 8 << "emp_dept_fk" << "emp";
        QTest::newRow("9 rule") << 9 << "emp_view_ins" << "emp";
        QTest::newRow("10 materialized view") << 10 << "dept_mview" << "emp";
        QTest::newRow("11 aggregate") << 11 << "sum_sq" << "add_one";
    }
    // For each version the same statement runs twice: once with a name of its own kind, which must
    // give exactly one row, and once with an existing object of another kind, which must give
    // none. A lookup that ignored the kind would pass the first run and fail the second.
    void lookupKinds()
    {
        QFETCH(int, kind);
        QFETCH(QString, name);
        QFETCH(QString, other);
        // With the real version (newer-server forms) and with the base texts (version unknown).
        // Partitioned tables are known to the newer-server forms only.
        const QList<int> versions = QTest::currentDataTag() == QLatin1String("0 partitioned table")
                                        ? QList<int>{FServerVersion}
                                        : QList<int>{FServerVersion, 0};
        for (int sv : versions) {
            const QString sql = CodeAssistSQL(kind, false, 999999, sv);
            // The leading blank is part of the statement text that is expected here, so trimming
            // it in CodeAssistSQL fails this test.
            QVERIFY(sql.startsWith(QLatin1Char(' ')));
            const QString owner = QStringLiteral("kvfix");
            // Binds OWNER to the schema and whatever other placeholders the statement has to the
            // object name. The parameter for the name may thus be called differently from kind to
            // kind without the table having to say so.
            auto run = [&](const QString &n) {
                QList<QPair<QString, QVariant>> params{{QStringLiteral("OWNER"), owner}};
                for (const auto &ref : ScanSQLParams(sql))
                    if (ref.name.toUpper() != QLatin1String("OWNER"))
                        params.append(qMakePair(ref.name, QVariant(n)));
                return kvRunSql(*FDb, sql, params);
            };
            const KvSqlResult hit = run(name);
            QVERIFY2(hit.error.isEmpty(), qPrintable(hit.error + QStringLiteral("\n") + sql));
            // The size is compared before rows[0] is read: a failed QCOMPARE leaves the function,
            // so an empty result is reported and not indexed.
            QCOMPARE(hit.rows.size(), 1);
            QCOMPARE(hit.rows[0][0], name);
            const KvSqlResult miss = run(other);
            // A statement that failed could also come back without rows, so the error is ruled out
            // before the empty result is taken as "not found".
            QVERIFY2(miss.error.isEmpty(), qPrintable(miss.error));
            QVERIFY(miss.rows.isEmpty());
        }
    }

    // Kind 2 stands apart from the table above because it takes one parameter, SCHNM, and no
    // OWNER. The two hits show that the statement runs, so the zero rows for pg_toast mean that
    // this schema is left out.
    void schemaLookup()
    {
        const QString sql = CodeAssistSQL(2, false, 999999, FServerVersion);
        QCOMPARE(kvRunSql(*FDb, sql, {{QStringLiteral("SCHNM"), QStringLiteral("kvfix")}}).rows.size(), 1);
        QCOMPARE(kvRunSql(*FDb, sql, {{QStringLiteral("SCHNM"), QStringLiteral("pg_catalog")}}).rows.size(), 1);
        QCOMPARE(kvRunSql(*FDb, sql, {{QStringLiteral("SCHNM"), QStringLiteral("pg_toast")}}).rows.size(), 0);
    }

    // An empty string is how CodeAssistSQL says that a kind has no lookup. Kinds 12 to 15 have a
    // text only when the second argument is true; the check with true looks at the text alone and
    // does not run it on this server.
    void advancedServerKindsEmptyOnPostgres()
    {
        for (int kind : {12, 13, 14, 15}) {
            QVERIFY(CodeAssistSQL(kind, false, 999999, FServerVersion).isEmpty());
            QVERIFY(!CodeAssistSQL(kind, true, 999999, FServerVersion).isEmpty());
        }
        // A number without a lookup, here 19, gives an empty text too. The version is left to its
        // default argument.
        QVERIFY(CodeAssistSQL(19, false, 999999).isEmpty());
    }

    // Rows of kind 16 hold the object's name, the kind word and the kind number, in that order.
    // The test collects the words in a set, which tells whether a kind is present, and builds a
    // sortable key from number and name to check the order.
    void objectsOfSchema()
    {
        const QString sql = CodeAssistSQL(16, false, 999999, FServerVersion);
        const KvSqlResult r = kvRunSql(*FDb, sql, {{QStringLiteral("OWNER"), QStringLiteral("kvfix")}});
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QSet<QString> kinds;
        QStringList order;
        for (const QStringList &row : r.rows) {
            kinds.insert(row[1]);
            // The number is padded to three digits because the keys are compared as text: "2" and
            // "11" become "002" and "011". Unpadded, "11" would sort before "2" and a correct
            // answer would look out of order.
            order << row[2].rightJustified(3, QLatin1Char('0')) + row[0];
        }
        for (const char *k : {"TABLE", "VIEW", "INDEX", "FUNCTION", "TYPE", "TRIGGER", "SEQUENCE", "CONSTRAINT", "RULE",
                              "MATERIALIZED VIEW", "AGGREGATE"})
            QVERIFY2(kinds.contains(QLatin1String(k)), k);
        // Ordered by kind number, then name.
        QStringList sorted = order;
        // QString compares by code unit, whereas the server sorts by its own rules. Names added to
        // the fixture within one kind must therefore fall in the same order under both, or the
        // comparison fails although the statement is right.
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(order, sorted);
        // Compared to the blank, so a change in the spacing of the ORDER BY clause has to be made
        // here too.
        QVERIFY(sql.endsWith(QLatin1String(" ORDER BY     ObjNo,       ObjNm")));
        // Before 9.3 neither materialized views nor aggregates are asked for.
        QVERIFY(!CodeAssistSQL(16, false, 90200).contains(QLatin1String("MATERIALIZED VIEW")));
        QVERIFY(!CodeAssistSQL(16, false, 90200).contains(QLatin1String("AGGREGATE")));
    }

    // PostgreSQL's own procedures are in the object list, as procedures and not as functions;
    // the base texts (version unknown) have no such kind.
    void proceduresOfSchema()
    {
        const KvSqlResult r = kvRunSql(*FDb, CodeAssistSQL(16, false, 999999, FServerVersion),
                                       {{QStringLiteral("OWNER"), QStringLiteral("kvfix")}});
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        // A list and not a set: if log_it came back twice, or as a function besides the procedure,
        // the comparison with the single word PROCEDURE would fail.
        QStringList kinds;
        for (const QStringList &row : r.rows)
            if (row[0] == QLatin1String("log_it"))
                kinds << row[1];
        QCOMPARE(kinds, QStringList{"PROCEDURE"});
        // Looks at the text without running it; the word may not occur anywhere in the base
        // statement.
        QVERIFY(!CodeAssistSQL(16, false, 999999, 0).contains(QLatin1String("PROCEDURE")));
    }

    // Column names stand in the order in which the list must return them. An empty key list is a
    // real expectation: kind 18 has to run without error and give no rows for that relation.
    void columnsOfRelations_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("table") << "emp" << QStringList{"emp_id", "dept_id", "name"} << QStringList{"emp_id"};
        QTest::newRow("view") << "emp_view" << QStringList{"emp_id", "name"} << QStringList{};
        QTest::newRow("materialized view") << "dept_mview" << QStringList{"dept_id", "name"} << QStringList{};
        QTest::newRow("partitioned") << "measure" << QStringList{"taken", "dept_id", "value"} << QStringList{};
        QTest::newRow("foreign") << "remote_item" << QStringList{"id"} << QStringList{};
    }
    // Kinds 17 and 18 take the same two parameters, so one list serves both statements: the first
    // returns the columns, the second those of the primary key. For emp that is three columns and
    // then emp_id alone.
    void columnsOfRelations()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, columns);
        QFETCH(QStringList, keys);
        const QList<QPair<QString, QVariant>> params{{QStringLiteral("OWNER"), QStringLiteral("kvfix")},
                                                     {QStringLiteral("TBLNM"), table}};
        const KvSqlResult r = kvRunSql(*FDb, CodeAssistSQL(17, false, 999999, FServerVersion), params);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QStringList got;
        for (const QStringList &row : r.rows)
            got << row[0];
        QCOMPARE(got, columns);
        const KvSqlResult pk = kvRunSql(*FDb, CodeAssistSQL(18, false, 999999, FServerVersion), params);
        QVERIFY2(pk.error.isEmpty(), qPrintable(pk.error));
        QStringList pkCols;
        for (const QStringList &row : pk.rows)
            pkCols << row[0];
        QCOMPARE(pkCols, keys);
    }

    // The base column list (version unknown) knows plain tables and views only.
    void baseColumnListMissesPartitionedTables()
    {
        // The same relation gives three columns in the "partitioned" row above, where the real
        // version is passed. The empty answer here therefore comes from the base text and not from
        // a missing table.
        const KvSqlResult r =
            kvRunSql(*FDb, CodeAssistSQL(17, false, 999999, 0),
                     {{QStringLiteral("OWNER"), QStringLiteral("kvfix")}, {QStringLiteral("TBLNM"), QStringLiteral("measure")}});
        QVERIFY(r.error.isEmpty());
        QVERIFY(r.rows.isEmpty());
    }

    // The remembered entries give back exactly what went in, and an object list of 15,000
    // entries stays small: captions back to back, the kind words once.
    void compactEntries()
    {
        const QStringList kinds{"TABLE", "INDEX", "CONSTRAINT"};
        TkvCodeAssistEntries e;
        QStringList captions;
        for (int i = 0; i < 15000; ++i) {
            // One caption in seven starts with a character outside Latin-1, so captions of both
            // sorts lie next to each other and a wrong offset or character width would show when
            // they are read back.
            const QString name = (i % 7 == 0 ? QStringLiteral("表_") : QStringLiteral("t_")) + QString::number(i);
            captions << name;
            // Kind and image follow i % 3: entry 0 is a TABLE with image 45, entry 1 an INDEX and
            // entry 2 a CONSTRAINT, both with -1. The loop below recomputes the same pattern.
            e.Add(name, kinds[i % 3], i % 3 == 0 ? 45 : -1);
        }
        e.Add(QString(), QString(), -1); // an empty caption (an unnamed argument) stays empty
        // Comes before Bytes is measured, so the limit at the end holds for the squeezed entries
        // and says nothing about the size while adding.
        e.Squeeze();
        QCOMPARE(e.Count(), 15001);
        for (int i = 0; i < 15000; ++i) {
            QCOMPARE(e.Caption(i), captions[i]);
            QCOMPARE(e.SubItem(i), kinds[i % 3]);
            QCOMPARE(e.Image(i), i % 3 == 0 ? 45 : -1);
        }
        // Index 15000 is the blank entry added after the loop, the last of the 15001.
        QVERIFY(e.Caption(15000).isEmpty());
        QVERIFY(e.SubItem(15000).isEmpty());
        // Per entry: its caption's characters and a dozen bytes of bookkeeping.
        qsizetype text = 0;
        for (const QString &c : captions)
            text += c.size() * 2;
        // Bookkeeping may take 15001 * 12 + 1024 = 181036 bytes beyond the captions, counted at
        // two bytes per UTF-16 unit. Writing the kind word out for each entry would need 5000 * (5
        // + 5 + 10) * 2 = 200000 bytes and so break the limit.
        QVERIFY2(e.Bytes() < text + 15001 * 12 + 1024, qPrintable(QString::number(e.Bytes())));
    }

    // Answers are told apart by kind, statement and every parameter value, and are remembered
    // only for an open connection.
    void cacheKeys()
    {
        const KvServerInfo s = FDb->server();
        TkvConnection c;
        TkvCodeAssistCache &cache = TkvCodeAssistCache::Instance();
        // The connection is not open yet, so this answer must be dropped; the next line checks
        // that asking for it gives no value.
        cache.SetFound(&c, 0, QStringLiteral("S"), {QStringLiteral("a")}, true);
        QVERIFY(!cache.Found(&c, 0, QStringLiteral("S"), {QStringLiteral("a")}).has_value());
        c.SetParam(QStringLiteral("Server"), s.host);
        c.SetParam(QStringLiteral("Port"), s.port);
        c.SetParam(QStringLiteral("Database"), FDb->name());
        c.SetParam(QStringLiteral("User_Name"), s.user);
        c.SetParam(QStringLiteral("Password"), s.password);
        c.Open();
        // Joined with "/1:" in between, both parameter lists would read "a/1:b/1:c". They are
        // stored with opposite answers, so a key that mixed them up would return the wrong one for
        // the first list.
        cache.SetFound(&c, 0, QStringLiteral("S"), {QStringLiteral("a/1:b"), QStringLiteral("c")}, true);
        cache.SetFound(&c, 0, QStringLiteral("S"), {QStringLiteral("a"), QStringLiteral("b/1:c")}, false);
        // Compared with a filled optional because Found has three outcomes: found, not found, and
        // nothing remembered. A remembered false is an answer and must not be confused with an
        // empty optional.
        QVERIFY(cache.Found(&c, 0, QStringLiteral("S"), {QStringLiteral("a/1:b"), QStringLiteral("c")}) == std::optional<bool>(true));
        QVERIFY(cache.Found(&c, 0, QStringLiteral("S"), {QStringLiteral("a"), QStringLiteral("b/1:c")}) == std::optional<bool>(false));
        QVERIFY(!cache.Found(&c, 1, QStringLiteral("S"), {QStringLiteral("a"), QStringLiteral("b/1:c")}).has_value());
        QVERIFY(!cache.Found(&c, 0, QStringLiteral("T"), {QStringLiteral("a"), QStringLiteral("b/1:c")}).has_value());
        auto list = std::make_shared<TkvCodeAssistEntries>();
        list->Add(QStringLiteral("emp"), QStringLiteral("TABLE"), 45);
        cache.SetEntries(&c, 16, QStringLiteral("S"), {QStringLiteral("public")}, list);
        // Compares pointers: the cache has to hand out the very list that was stored, not a copy
        // with equal content.
        QVERIFY(cache.Entries(&c, 16, QStringLiteral("S"), {QStringLiteral("public")}) == list);
        QVERIFY(!cache.Entries(&c, 16, QStringLiteral("S"), {QStringLiteral("other")}));
        QVERIFY(cache.Bytes(&c) > 0);
        // A statement that can change the catalogue: nothing holds any more.
        c.Exec(QStringLiteral("CREATE TEMP TABLE t (x int)"));
        QVERIFY(!cache.Found(&c, 0, QStringLiteral("S"), {QStringLiteral("a/1:b"), QStringLiteral("c")}).has_value());
        QVERIFY(!cache.Entries(&c, 16, QStringLiteral("S"), {QStringLiteral("public")}));
        // A plain query keeps the answers.
        cache.SetFound(&c, 0, QStringLiteral("S"), {QStringLiteral("a")}, true);
        c.Exec(QStringLiteral("SELECT 1"));
        QVERIFY(cache.Found(&c, 0, QStringLiteral("S"), {QStringLiteral("a")}) == std::optional<bool>(true));
        // Past the limit the answers start over instead of growing.
        for (int i = 0; i < TkvCodeAssistCache::MaxFound + 10; ++i)
            cache.SetFound(&c, 0, QStringLiteral("S"), {QString::number(i)}, true);
        // Ten more answers than MaxFound were stored under distinct keys, on top of the one kept
        // across the SELECT. A cache that merely grew would count MaxFound + 11.
        QVERIFY(cache.Count(&c) <= TkvCodeAssistCache::MaxFound + 1);
        // The cache is a process-wide instance and outlives the local connection, so the answers
        // kept under its address are dropped before c goes away.
        cache.Drop(&c);
        QCOMPARE(cache.Count(&c), 0);
    }

    // Unquoted names are folded to lower case; quoted ones keep case and blanks and lose the outer
    // quotes. A trailing semicolon goes in both cases, and a doubled inner quote becomes one:
    // "a""b"; gives a"b.
    void normalizeIdent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("result");
        QTest::newRow("plain") << "Emp" << "emp";
        QTest::newRow("semicolon") << "EMP;" << "emp";
        QTest::newRow("quoted") << "\"My Tab\"" << "My Tab";
        QTest::newRow("quoted, inner quotes") << "\"a\"\"b\";" << "a\"b";
    }
    void normalizeIdent()
    {
        QFETCH(QString, name);
        QFETCH(QString, result);
        QCOMPARE(NormalizeIdent(name), result);
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output is included after it;
// no header exists from which it could be built.
KV_TEST_MAIN_CORE(TestKvSubCodeAssist)
#include "test_kvsub_codeassist.moc"
