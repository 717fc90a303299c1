// The statements and texts of the stored-objects page and the tablespace list without a server:
// the move statements for every choice of kinds and owners, the OWNED BY list, the page's KB text
// and the list's size text in every unit, and which relations the page offers for a drop.
#include "ftbs_contents_ddl.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvtest.h"

// Checks generated SQL and display texts against literal expectations, with no database
// connection. Qt Test pairs each slot with the function of the same name ending in _data and runs
// the slot once per row, fetching columns by name; listSQL has no table and checks fragments
// directly. The library is set up once before the first test and torn down after the last, while
// init runs before each row, so the global options start the same for all of them.
class TestFTbsContentsDDL : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { KvSubInitialize(); }
    void cleanupTestCase() { KvSubFinalize(); }
    void init()
    {
        KvResetOptions();
        // Must follow the reset, which could otherwise overwrite it. The expected statements keep
        // the capitals of Dst and Bob under this setting.
        Option.UseLowerName = false;
    }

    void moveStatements_data();
    void moveStatements();
    void sizeText_data();
    void sizeText();
    void kbText_data();
    void kbText();
    void droppable_data();
    void droppable();
    void listSQL();
};

void TestFTbsContentsDDL::moveStatements_data()
{
    // Rows stream their values in the order of these columns, and each value's type must match its
    // column and the QFETCH in the slot, or Qt Test aborts at run time.
    QTest::addColumn<bool>("tables");
    QTest::addColumn<bool>("indexes");
    QTest::addColumn<bool>("mviews");
    QTest::addColumn<QString>("owners");
    QTest::addColumn<QStringList>("expected");
    // With no kind chosen the result is an empty list, not a list holding an empty statement.
    QTest::newRow("nothing") << false << false << false << QString() << QStringList();
    QTest::newRow("tables") << true << false << false << QString()
                            << QStringList{"ALTER TABLE ALL IN TABLESPACE src SET TABLESPACE \"Dst x\""};
    // The lists are compared element by element, so the order tables, indexes, materialized views
    // is part of what is checked.
    QTest::newRow("all three in order") << true << true << true << QString()
                                        << QStringList{"ALTER TABLE ALL IN TABLESPACE src SET TABLESPACE \"Dst x\"",
                                                       "ALTER INDEX ALL IN TABLESPACE src SET TABLESPACE \"Dst x\"",
                                                       "ALTER MATERIALIZED VIEW ALL IN TABLESPACE src SET TABLESPACE \"Dst x\""};
    // Blanks around a name are trimmed, and a plain lower-case name stays unquoted.
    QTest::newRow("one owner") << false << true << false << QStringLiteral("  alice  ")
                               << QStringList{"ALTER INDEX ALL IN TABLESPACE src OWNED BY alice SET TABLESPACE \"Dst x\""};
    // A comma inside double quotes doesn't split: the input yields alice, Bob and x,y, and the two
    // empty entries at the end are dropped. Bob gains quotes for its capital.
    QTest::newRow("owners quoted name by name") << false << false << true << QStringLiteral("alice, Bob,\"x,y\" ,,")
                                                << QStringList{"ALTER MATERIALIZED VIEW ALL IN TABLESPACE src OWNED BY alice,\"Bob\",\"x,y\""
                                                               " SET TABLESPACE \"Dst x\""};
    // A semicolon is no separator here, so the whole text becomes one quoted identifier within a
    // single statement.
    QTest::newRow("an owner that tries to end the statement") << true << false << false << QStringLiteral("a; DROP TABLE t")
                                                              << QStringList{"ALTER TABLE ALL IN TABLESPACE src OWNED BY \"a; DROP TABLE t\""
                                                                             " SET TABLESPACE \"Dst x\""};
}

void TestFTbsContentsDDL::moveStatements()
{
    QFETCH(bool, tables);
    QFETCH(bool, indexes);
    QFETCH(bool, mviews);
    QFETCH(QString, owners);
    QFETCH(QStringList, expected);
    QCOMPARE(TbsMoveStatements(QStringLiteral("src"), QStringLiteral("Dst x"), tables, indexes, mviews, owners), expected);
}

void TestFTbsContentsDDL::sizeText_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("expected");
    // -1 is the marker the list query selects when the size isn't read, so it must not be
    // formatted as a number.
    QTest::newRow("hidden") << qint64(-1) << "MB" << QStringLiteral("(非表示)");
    // 51200 / 1048576 is about 0.05, which one decimal would show as 0.0; the text keeps it
    // distinct from a true zero.
    QTest::newRow("MB below 0.1") << qint64(51200) << "MB" << QStringLiteral("0.1未満");
    QTest::newRow("MB nothing") << qint64(0) << "MB" << QStringLiteral("0");
    QTest::newRow("MB 1.5") << qint64(1572864) << "MB" << QStringLiteral("1.5");
    // The qint64 comes first so the product, 5242880000, is computed in 64 bits.
    QTest::newRow("MB no grouping") << qint64(5000) * 1024 * 1024 << "MB" << QStringLiteral("5000.0");
    // Bytes are printed whole, without a decimal, even beyond 32 bits.
    QTest::newRow("B as it is") << qint64(12345678901) << "B" << QStringLiteral("12345678901");
    QTest::newRow("B nothing") << qint64(0) << "B" << QStringLiteral("0");
    QTest::newRow("KB") << qint64(2048) << "KB" << QStringLiteral("2.0");
    // 100 / 1024 is about 0.098, just under the limit.
    QTest::newRow("KB below 0.1") << qint64(100) << "KB" << QStringLiteral("0.1未満");
    QTest::newRow("GB beyond 32 bits") << qint64(3) * 1024 * 1024 * 1024 + qint64(512) * 1024 * 1024 << "GB" << QStringLiteral("3.5");
    QTest::newRow("GB small") << qint64(8) * 1024 * 1024 << "GB" << QStringLiteral("0.1未満");
}

void TestFTbsContentsDDL::sizeText()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, unit);
    QFETCH(QString, expected);
    QCOMPARE(TbsSizeText(bytes, unit), expected);
}

void TestFTbsContentsDDL::kbText_data()
{
    // The column is double, so rows need literals such as 0.0; a plain 0 would be an int and
    // mismatch.
    QTest::addColumn<double>("bytes");
    QTest::addColumn<QString>("expected");
    // Texts are right-aligned to 12 characters, with the grouping commas counted in the width.
    QTest::newRow("nothing") << 0.0 << QStringLiteral("           0");
    // 1536 / 1024 is 1.5, which rounds to 2 rather than being cut to 1.
    QTest::newRow("rounded") << 1536.0 << QStringLiteral("           2");
    QTest::newRow("grouped") << 1234567.0 * 1024 << QStringLiteral("   1,234,567");
    QTest::newRow("above 2 GiB") << 5.0 * 1024 * 1024 * 1024 << QStringLiteral("   5,242,880");
}

void TestFTbsContentsDDL::kbText()
{
    QFETCH(double, bytes);
    QFETCH(QString, expected);
    QCOMPARE(TbsKBText(bytes), expected);
}

void TestFTbsContentsDDL::droppable_data()
{
    QTest::addColumn<QString>("relkind");
    QTest::addColumn<QString>("schema");
    QTest::addColumn<bool>("expected");
    QTest::newRow("table") << "r" << "public" << true;
    QTest::newRow("view") << "v" << "public" << true;
    // Both the table and the index in pg_toast are refused.
    QTest::newRow("toast table") << "t" << "pg_toast" << false;
    QTest::newRow("toast index") << "i" << "pg_toast" << false;
}

void TestFTbsContentsDDL::droppable()
{
    QFETCH(QString, relkind);
    QFETCH(QString, schema);
    QFETCH(bool, expected);
    QCOMPARE(TbsCanDropRelation(relkind, schema), expected);
}

void TestFTbsContentsDDL::listSQL()
{
    // The size only for superusers; the search only when there is one; older servers read the
    // location from the catalogue's own column.
    QVERIFY(TbsListSQL(150000, true, false).contains(QStringLiteral("pg_tablespace_size(t.spcname)")));
    // The constant keeps the use_size column in the result, so the reader finds it either way.
    QVERIFY(TbsListSQL(150000, false, false).contains(QStringLiteral(" -1 AS \"use_size\"")));
    QVERIFY(!TbsListSQL(150000, true, false).contains(QStringLiteral(":kensaku")));
    QVERIFY(TbsListSQL(150000, true, true).contains(QStringLiteral("( rolname LIKE :kensaku )")));
    // 90100 is PostgreSQL 9.1; spclocation was removed from pg_tablespace in 9.2.
    QVERIFY(TbsListSQL(90100, true, false).contains(QStringLiteral(" t.spclocation,")));
    // The page's size is the server's count of bytes, never pages times 8192.
    QVERIFY(TbsContentsSQL(150000).contains(QStringLiteral("pg_relation_size(c.oid)")));
    QVERIFY(!TbsContentsSQL(150000).contains(QStringLiteral("relpages")));
    QVERIFY(TbsContentsSQL(150000).contains(QStringLiteral("WHEN relkind='p' THEN 'TABLE'")));
    // Partitioned tables, relkind p, arrived in PostgreSQL 10, so the branch is left out for 9.6.
    QVERIFY(!TbsContentsSQL(90600).contains(QStringLiteral("relkind='p'")));
}

// The Q_OBJECT class is defined in a .cpp, so its moc output has to be included after it.
KV_TEST_MAIN(TestFTbsContentsDDL)
#include "test_ftbs_contents_ddl.moc"
