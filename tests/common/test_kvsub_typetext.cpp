// Data-type text: tables of the routines' results, and the same routines over the fixture's
// columns checked against the server's own format_type() and information schema.
#include "kvtest.h"

#include "kvcatalog_testutil.h"
#include "kvsub_options.h"
#include "kvsub_typetext.h"

namespace {

// Columns of every family, beside the fixture's: arrays of user types and of sized types.
const char *const kExtraTable =
    "CREATE TABLE kvfix.more_types ("
    "  m kvfix.mood, ms kvfix.mood[], p kvfix.pair, c1 char(1), cs character(2)[],"
    "  nn numeric(12,4)[], tz time(3) with time zone[], ts timestamp(6) without time zone[],"
    "  b bit(4)[], iv interval HOUR TO MINUTE, id interval DAY, iy interval YEAR[],"
    "  ims interval MINUTE TO SECOND(1), ihs interval HOUR TO SECOND(5), i6 interval(6),"
    "  wide numeric(1000,-1000), big numeric(1000,1000), q \"char\", n name, v varchar(10485760))";

// One table column as pg_attribute and format_type() give it. name is the type written without its
// modifier, full the type with it, so varchar(40) gives "character varying", "character
// varying(40)" and typmod 44. A typmod of -1 means the column has no modifier.
struct ColumnType {
    QString column, name, full;
    int typmod = -1;
};

} // namespace

// The table-driven tests feed fixed names and modifiers to the routines. The tests whose names end
// in MatchesServer or MatchesInformationSchema read real columns from FDb and compare the
// routines' text with what the server reports. They share the tables made by initTestCase and the
// global Option.UseLowerName, which init() sets again before each test.
class TestKvsubTypeText : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<KvTestDatabase> FDb;

    // Reads the live columns of a schema-qualified table in attnum order, which is the order of
    // their declaration. After an SQL error it warns and returns the rows it has; the callers
    // notice through their checks on the number of columns.
    QList<ColumnType> columnsOf(const QString &table)
    {
        // format_type with a NULL modifier gives the bare type name the routines expect as input,
        // and with atttypmod the finished text they are measured against. System columns have
        // attnum below 1, and dropped columns stay in pg_attribute, so both are filtered out.
        const KvSqlResult r = kvRunSql(
            *FDb,
            QStringLiteral("SELECT attname, format_type(atttypid, NULL), atttypmod, format_type(atttypid, atttypmod)"
                           " FROM pg_attribute WHERE attrelid = :TBL::regclass AND attnum > 0"
                           " AND NOT attisdropped ORDER BY attnum"),
            {{QStringLiteral("TBL"), table}});
        if (!r.error.isEmpty())
            qWarning("%s", qPrintable(r.error));
        QList<ColumnType> out;
        for (const QStringList &row : r.rows)
            out << ColumnType{row[0], row[1], row[3], row[2].toInt()};
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        FDb = std::make_unique<KvTestDatabase>(QStringLiteral("kvtype"));
        KV_REQUIRE_DB(*FDb);
        QString err = kvLoadCatalogFixture(*FDb, KvTestSourceFile(QStringLiteral("fixtures/catalog_fixture.sql")));
        QVERIFY2(err.isEmpty(), qPrintable(err));
        // This must follow the fixture, because the table lies in its schema kvfix and uses its
        // types mood and pair. The column numeric(1000,-1000) needs PostgreSQL 15 or later, the
        // first version to take a negative scale.
        err = FDb->exec(QString::fromUtf8(kExtraTable));
        QVERIFY2(err.isEmpty(), qPrintable(err));
    }

    void cleanupTestCase() { FDb.reset(); }
    // Qt Test runs this before each test function and each data row, so a test may switch
    // UseLowerName off and leave it off, even when a failed check makes it return early.
    void init() { Option.UseLowerName = true; }

    // Pins the contents of the type name lists that the other routines' results are sorted by. A
    // name added to a list has to come with its array form, and the count here has to grow with
    // it.
    void familyLists()
    {
        QCOMPARE(CharTypeNames.size(), 8);
        QCOMPARE(LengthTypeNames.size(), 24);
        QCOMPARE(NumericTypeNames.size(), 2);
        QCOMPARE(NumberTypeNames.size(), 16);
        QCOMPARE(PseudoTypeNames.size(), 14);
        QCOMPARE(TimeTypeNames.size(), 8);
        QCOMPARE(IntervalTypeNames.size(), 2);
        QCOMPARE(BitTypeNames.size(), 4);
        // Every family but the pseudo-types holds each type also as its array type.
        for (const QStringList *list : {&CharTypeNames, &LengthTypeNames, &NumericTypeNames, &NumberTypeNames,
                                        &TimeTypeNames, &IntervalTypeNames, &BitTypeNames}) {
            for (const QString &name : *list) {
                // A count of 1 rules out duplicates, which the size checks above would not tell
                // from a missing name.
                QCOMPARE(list->count(name), 1);
                if (!name.endsWith(QStringLiteral("[]")))
                    QVERIFY2(list->contains(name + QStringLiteral("[]")), qPrintable(name));
            }
        }
        // In this list the interval fields are part of the name, whereas columnsOf() gives plain
        // "interval" and leaves the fields in the modifier.
        QVERIFY(LengthTypeNames.contains(QStringLiteral("interval HOUR TO SECOND[]")));
        // Names are matched as spelled: neither the internal name bpchar nor a capitalised NUMERIC
        // counts as a member, so callers must pass the server's own lower-case spelling.
        QVERIFY(!CharTypeNames.contains(QStringLiteral("bpchar")));
        QVERIFY(!NumericTypeNames.contains(QStringLiteral("NUMERIC")));
        QVERIFY(PseudoTypeNames.contains(QStringLiteral("record[]")));
        // PostgreSQL has an array type for record but none for void, so the pseudo-types are left
        // out of the pairing check above.
        QVERIFY(!PseudoTypeNames.contains(QStringLiteral("void[]")));
    }

    // Rows for FormatTypeText: first where the modifier goes in the text, then how names are
    // quoted. They run with UseLowerName on, as init() leaves it.
    void formatTypeText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("typmod");
        QTest::addColumn<QString>("expected");
        QTest::newRow("numeric, no modifier") << "numeric" << -1 << "numeric";
        // A numeric modifier is (precision << 16 | scale) + 4. Here 655366 - 4 = 655362, which is
        // 10 * 65536 + 2: precision 10, scale 2.
        QTest::newRow("numeric(10,2)") << "numeric" << 655366 << "numeric(10,2)";
        // The same precision with scale 0: 655364 - 4 = 10 * 65536. The zero is written out here,
        // while TypmodText leaves it away for the same modifier.
        QTest::newRow("numeric(10,0) keeps the scale") << "numeric" << 655364 << "numeric(10,0)";
        // The scale is an 11-bit signed number. 198658 - 4 = 3 * 65536 + 2046, and 2046 - 2048 =
        // -2.
        QTest::newRow("numeric(3,-2)") << "numeric" << 198658 << "numeric(3,-2)";
        // An array column carries the modifier of its elements, and the brackets go after the
        // parentheses.
        QTest::newRow("numeric[]") << "numeric[]" << 655366 << "numeric(10,2)[]";
        // The high 16 bits of an interval modifier are a mask of fields and the low 16 bits the
        // precision. 0x1C08 combines DAY 0x0008, HOUR 0x0400, MINUTE 0x0800 and SECOND 0x1000; the
        // low half gives 3.
        QTest::newRow("interval day to second(3)") << "interval" << 0x1C080003 << "interval DAY TO SECOND (3)";
        // 0x7FFF in the high half stands for the full range, so no field is named and the
        // precision follows the type directly.
        QTest::newRow("interval(2)[]") << "interval[]" << 0x7FFF0002 << "interval (2)[]";
        // 0xFFFF in the low half means that no precision was given, so nothing follows the fields.
        QTest::newRow("interval year to month") << "interval" << 0x0006FFFF << "interval YEAR TO MONTH";
        // A low half of 0 is a real precision of zero and must be written, unlike 0xFFFF.
        QTest::newRow("interval second(0)") << "interval" << 0x10000000 << "interval SECOND (0)";
        // The mask 0x0001 matches none of the known fields. The text falls back to the bare type,
        // and the precision of 1 in the low half is dropped with it.
        QTest::newRow("interval unknown modifier") << "interval" << 0x00010001 << "interval";
        QTest::newRow("bit varying(8)") << "bit varying" << 8 << "bit varying(8)";
        QTest::newRow("bit(4)[]") << "bit[]" << 4 << "bit(4)[]";
        // Character types store the length plus 4, so 44 gives 40; the bit types above store the
        // length as it is, so 8 stays 8.
        QTest::newRow("character varying(40)") << "character varying" << 44 << "character varying(40)";
        QTest::newRow("character(1)[]") << "character[]" << 5 << "character(1)[]";
        // The precision belongs after the first word, not at the end: the server's grammar takes
        // time(3) with time zone but no precision after "zone".
        QTest::newRow("time(3) with time zone") << "time with time zone" << 3 << "time(3) with time zone";
        QTest::newRow("timestamp(6) without time zone[]")
            << "timestamp without time zone[]" << 6 << "timestamp(6) without time zone[]";
        QTest::newRow("text") << "text" << -1 << "text";
        QTest::newRow("double precision") << "double precision" << -1 << "double precision";
        // A name without a schema comes back as it was passed, even with UseLowerName on. Quotes
        // are added to qualified names.
        QTest::newRow("bare upper-case name stays") << "Mood" << -1 << "Mood";
        QTest::newRow("quoted \"char\" keeps its quotes") << "\"char\"" << -1 << "\"char\"";
        QTest::newRow("quoted bare name array") << "\"Mood\"[]" << -1 << "\"Mood\"[]";
        QTest::newRow("qualified, quoted") << "kvfix.mood" << -1 << "\"kvfix\".\"mood\"";
        // The parts are unquoted before they are quoted again, so "Mood" does not end up with
        // doubled quotes, and the brackets stay outside them.
        QTest::newRow("qualified array, quotes redone") << "kvfix.\"Mood\"[]" << -1 << "\"kvfix\".\"Mood\"[]";
        // A name whose quotes are part of it ("mood", quotes included) keeps them: mood is its twin.
        QTest::newRow("qualified, name in quotes") << "kvfix.\"\"\"mood\"\"\"" << -1 << "\"kvfix\".\"\"\"mood\"\"\"";
        QTest::newRow("schema in quotes, array") << "\"\"\"kvfix\"\"\".mood[]" << -1 << "\"\"\"kvfix\"\"\".\"mood\"[]";
        // The split into schema and name has to skip the dot inside the quotes; cutting at the
        // first dot would break "a.b" apart.
        QTest::newRow("qualified, dot inside quotes") << "\"a.b\".mood" << -1 << "\"a.b\".\"mood\"";
    }

    void formatTypeText()
    {
        QFETCH(QString, name);
        QFETCH(int, typmod);
        QFETCH(QString, expected);
        QCOMPARE(FormatTypeText(name, typmod), expected);
    }

    // With UseLowerName off only the names that need quotes get them, as format_type writes.
    void formatTypeTextBareNames()
    {
        // No need to set this back at the end, since init() does so before the next test.
        Option.UseLowerName = false;
        QCOMPARE(FormatTypeText(QStringLiteral("kvfix.mood"), -1), QStringLiteral("kvfix.mood"));
        QCOMPARE(FormatTypeText(QStringLiteral("kvfix.\"Mood\"[]"), -1), QStringLiteral("kvfix.\"Mood\"[]"));
        // The blank in the schema name still calls for quotes, while the plain name pair loses
        // none and gains none.
        QCOMPARE(FormatTypeText(QStringLiteral("\"my schema\".pair"), -1), QStringLiteral("\"my schema\".pair"));
    }

    // Over every column of the fixture: where the text means the same as the server's (all but
    // the interval qualifiers, which are written in capitals with a blank before the precision)
    // it is the server's text; and every text declares the same type again.
    void formatTypeTextMatchesServer()
    {
        // Both tables' columns later go into one table, so a column added to kExtraTable needs a
        // name that dept does not use, and one that can be written without quotes.
        const QList<ColumnType> cols = columnsOf(QStringLiteral("kvfix.dept")) + columnsOf(QStringLiteral("kvfix.more_types"));
        QVERIFY(cols.size() > 30);
        // format_type() quotes a name where it must be quoted, so the direct comparison needs the
        // option off.
        Option.UseLowerName = false;
        QStringList decls;
        int compared = 0;
        for (const ColumnType &c : cols) {
            const QString text = FormatTypeText(c.name, c.typmod);
            // The prefix also covers interval arrays. Intervals are left out of the comparison but
            // still declared below, where the server itself judges their text.
            if (!c.name.startsWith(QStringLiteral("interval"))) {
                QCOMPARE(text, c.full);
                ++compared;
            }
            decls << c.column + QLatin1Char(' ') + text;
        }
        // Keeps the test from passing on a nearly empty column list, where the loop would have
        // compared little.
        QVERIFY(compared > 20);
        // The quoted forms (UseLowerName on) declare the same types too.
        Option.UseLowerName = true;
        // The suffix _q keeps these names apart from the first half, because both halves are
        // declared in the same CREATE TABLE.
        for (const ColumnType &c : cols)
            decls << c.column + QStringLiteral("_q ") + FormatTypeText(c.name, c.typmod);
        const QString err = FDb->exec(QStringLiteral("CREATE TABLE kvfix.roundtrip (") + decls.join(QStringLiteral(", "))
                                      + QLatin1Char(')'));
        QVERIFY2(err.isEmpty(), qPrintable(err));
        const QList<ColumnType> again = columnsOf(QStringLiteral("kvfix.roundtrip"));
        // Two declarations per column, the unquoted forms first and the quoted ones after them in
        // the same order.
        QCOMPARE(again.size(), 2 * cols.size());
        for (int i = 0; i < again.size(); ++i) {
            // The remainder maps the second half back onto the originals: with 35 columns,
            // again[35] is checked against cols[0]. This relies on columnsOf() returning the
            // columns in the order they were declared.
            const ColumnType &orig = cols[i % cols.size()];
            // Comparing the server's full text covers type and modifier at once. An interval
            // written as DAY TO SECOND (3) passes when the server reads it back as day to
            // second(3).
            QVERIFY2(again[i].full == orig.full, qPrintable(again[i].column + QStringLiteral(": ") + again[i].full
                                                           + QStringLiteral(" vs ") + orig.full));
        }
        QCOMPARE(FDb->exec(QStringLiteral("DROP TABLE kvfix.roundtrip")), QString());
    }

    // Rows for IntervalTypeText, which names the fields and leaves the precision out. The high
    // half of each modifier is a sum of MONTH 0x0002, YEAR 0x0004, DAY 0x0008, HOUR 0x0400, MINUTE
    // 0x0800 and SECOND 0x1000.
    void intervalTypeText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("typmod");
        QTest::addColumn<QString>("expected");
        QTest::newRow("day to second(3)") << "interval" << 0x1C080003 << "interval DAY TO SECOND";
        QTest::newRow("no modifier") << "interval" << -1 << "interval";
        // The full range 0x7FFF names no field, and the precision of 2 is not shown, so the name
        // comes back unchanged.
        QTest::newRow("(2)[] has no field") << "interval[]" << 0x7FFF0002 << "interval[]";
        QTest::newRow("month") << "interval" << 0x0002FFFF << "interval MONTH";
        QTest::newRow("year[]") << "interval[]" << 0x0004FFFF << "interval YEAR[]";
        QTest::newRow("year to month") << "interval" << 0x0006FFFF << "interval YEAR TO MONTH";
        QTest::newRow("day") << "interval" << 0x0008FFFF << "interval DAY";
        QTest::newRow("hour") << "interval" << 0x0400FFFF << "interval HOUR";
        // 0x0408 is HOUR 0x0400 plus DAY 0x0008. The larger unit is written first, whatever its
        // place in the mask.
        QTest::newRow("day to hour") << "interval" << 0x0408FFFF << "interval DAY TO HOUR";
        QTest::newRow("minute") << "interval" << 0x0800FFFF << "interval MINUTE";
        QTest::newRow("hour to minute") << "interval" << 0x0C00FFFF << "interval HOUR TO MINUTE";
        // 0x0C08 also has the HOUR bit set, but a range is written with its two ends alone.
        QTest::newRow("day to minute") << "interval" << 0x0C08FFFF << "interval DAY TO MINUTE";
        QTest::newRow("second") << "interval" << 0x1000FFFF << "interval SECOND";
        // The same text as for 0x1000FFFF above: a given precision changes nothing here and has to
        // be fetched with TypmodText.
        QTest::newRow("second(6)") << "interval" << 0x10000006 << "interval SECOND";
        QTest::newRow("minute to second") << "interval" << 0x1800FFFF << "interval MINUTE TO SECOND";
        QTest::newRow("minute to second(1)") << "interval" << 0x18000001 << "interval MINUTE TO SECOND";
        QTest::newRow("hour to second") << "interval" << 0x1C00FFFF << "interval HOUR TO SECOND";
        QTest::newRow("hour to second(5)") << "interval" << 0x1C000005 << "interval HOUR TO SECOND";
        QTest::newRow("day to second") << "interval" << 0x1C08FFFF << "interval DAY TO SECOND";
        // Interval precision ends at 6. With 7 in the low half the whole modifier is rejected, so
        // the valid mask 0x1C08 is ignored too.
        QTest::newRow("precision 7 is no modifier") << "interval" << 0x1C080007 << "interval";
    }

    void intervalTypeText()
    {
        QFETCH(QString, name);
        QFETCH(int, typmod);
        QFETCH(QString, expected);
        QCOMPARE(IntervalTypeText(name, typmod), expected);
    }

    // The server writes the same fields in lower case, with the precision after them.
    void intervalTypeTextMatchesServer()
    {
        // One digit is enough, as an interval's precision runs from 0 to 6. Removing it turns
        // "interval day to second(3)" into "interval day to second", which is what the lowered
        // routine text should be.
        static const QRegularExpression precision(QStringLiteral("\\(\\d\\)"));
        int compared = 0;
        for (const ColumnType &c : columnsOf(QStringLiteral("kvfix.dept")) + columnsOf(QStringLiteral("kvfix.more_types"))) {
            if (!IntervalTypeNames.contains(c.name))
                continue;
            QString server = c.full;
            server.remove(precision);
            QCOMPARE(IntervalTypeText(c.name, c.typmod).toLower(), server);
            ++compared;
        }
        // kExtraTable holds six interval columns, so this fails unless dept contributes at least
        // two more.
        QVERIFY(compared >= 8);
    }

    // Rows for TypmodText, which returns the bare content of the parentheses, or an empty text
    // when there is nothing to put in them.
    void typmodText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("typmod");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no modifier") << "character varying" << -1 << "";
        // A scale of 0 is left out, so numeric(10,0) gives "10" and not "10,0".
        QTest::newRow("numeric(10,0)") << "numeric" << 655364 << "10";
        QTest::newRow("numeric(10,2)") << "numeric" << 655366 << "10,2";
        QTest::newRow("numeric(3,-2)") << "numeric" << 198658 << "3,-2";
        // -1000 & 0x7FF is 1048, the 11-bit form; read back as signed it is 1048 - 2048 = -1000.
        // The + binds tighter than the stream operator, so the 4 is added before the value goes
        // into the row.
        QTest::newRow("numeric(1000,-1000)[]") << "numeric[]" << ((1000 << 16) | (-1000 & 0x7FF)) + 4 << "1000,-1000";
        // The largest scale, 1000, lies below 1024, so its sign bit is clear and it is not taken
        // for a negative one.
        QTest::newRow("numeric(1000,1000)") << "numeric" << ((1000 << 16) | 1000) + 4 << "1000,1000";
        QTest::newRow("interval day to second(3)") << "interval" << 0x1C080003 << "3";
        // Zero is a valid precision and gives "0"; the empty result is kept for 0xFFFF, as the
        // next two rows show.
        QTest::newRow("interval(0)[]") << "interval[]" << 0x7FFF0000 << "0";
        QTest::newRow("interval second") << "interval" << 0x1000FFFF << "";
        QTest::newRow("interval year") << "interval" << 0x0004FFFF << "";
        QTest::newRow("bit(8)") << "bit" << 8 << "8";
        QTest::newRow("bit varying(16)[]") << "bit varying[]" << 16 << "16";
        QTest::newRow("time(3) with time zone") << "time with time zone" << 3 << "3";
        // A modifier of 0 is a precision too. A test for "greater than zero" instead of "not -1"
        // would lose it.
        QTest::newRow("timestamp(0)") << "timestamp without time zone" << 0 << "0";
        QTest::newRow("character varying(40)") << "character varying" << 44 << "40";
        QTest::newRow("character(1)") << "character" << 5 << "1";
    }

    void typmodText()
    {
        QFETCH(QString, name);
        QFETCH(int, typmod);
        QFETCH(QString, expected);
        QCOMPARE(TypmodText(name, typmod), expected);
    }

    // The size of every sized column as the information schema reports it, read by
    // ColumnSizeText (which writes a numeric scale of 0, where TypmodText leaves it out).
    void typmodTextMatchesInformationSchema()
    {
        // Pairs each modifier with the sizes that the information schema derives from it. Arrays
        // are left out because the schema reports their data_type as ARRAY and gives no size for
        // them.
        const KvSqlResult r = kvRunSql(
            *FDb,
            QStringLiteral("SELECT format_type(a.atttypid, NULL), a.atttypmod,"
                           "       c.character_maximum_length, c.numeric_precision, c.numeric_scale,"
                           "       c.datetime_precision"
                           " FROM pg_attribute a JOIN information_schema.columns c"
                           "   ON c.table_schema = 'kvfix' AND c.table_name = :TBL AND c.column_name = a.attname"
                           " WHERE a.attrelid = ('kvfix.' || :TBL)::regclass AND a.attnum > 0"
                           "   AND a.atttypmod <> -1 AND c.data_type <> 'ARRAY'"),
            {{QStringLiteral("TBL"), QStringLiteral("dept")}});
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        // Turns a null text into an empty QVariant, so that ColumnSizeText sees a missing value
        // and not a text of length zero.
        auto field = [](const QString &v) { return v.isNull() ? QVariant() : QVariant(v); };
        int compared = 0;
        for (const QStringList &row : r.rows) {
            const QString name = row[0];
            const QString text = TypmodText(name, row[1].toInt());
            if (CharTypeNames.contains(name) || NumericTypeNames.contains(name)) {
                QString size = ColumnSizeText(name, field(row[2]), field(row[3]), field(row[4]));
                // Brings the two notations together: for numeric(5,0) ColumnSizeText writes "5,0",
                // which is cut to the "5" of TypmodText. A scale such as 10 is not touched,
                // because the comma must stand right before the 0.
                if (size.endsWith(QStringLiteral(",0")))
                    size.chop(2);
                QCOMPARE(text, size);
            } else if (TimeTypeNames.contains(name)) {
                QCOMPARE(text, row[5]);
            } else if (BitTypeNames.contains(name)) {
                QCOMPARE(text, row[2]);
            } else {
                // A column with a modifier outside these families is passed over and does not
                // count.
                continue;
            }
            ++compared;
        }
        // An exact number, so that no family drops out unnoticed. It has to be changed when dept
        // gains or loses a sized column that is not an array.
        QCOMPARE(compared, 9);
    }

    void columnSizeText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("length");
        QTest::addColumn<QVariant>("precision");
        QTest::addColumn<QVariant>("scale");
        QTest::addColumn<QString>("expected");
        // An invalid QVariant plays the part of an SQL null in the rows below.
        const QVariant null;
        QTest::newRow("numeric(10,0)") << "numeric" << null << QVariant(10) << QVariant(0) << "10,0";
        QTest::newRow("numeric(3,-2)") << "numeric" << null << QVariant(3) << QVariant(-2) << "3,-2";
        // The precision decides: without it a scale of 0 alone yields no text.
        QTest::newRow("numeric without precision") << "numeric" << null << null << QVariant(0) << "";
        QTest::newRow("numeric without scale") << "numeric[]" << null << QVariant(7) << null << "7";
        // The information schema of PostgreSQL 15 reports the 11-bit form of a negative scale.
        QTest::newRow("numeric(3,-2) as 2046") << "numeric" << null << QVariant(3) << QVariant(2046) << "3,-2";
        // 1048 is at least 1024, so it is read as 1048 - 2048 = -1000, while the 1000 in the next
        // row stays positive.
        QTest::newRow("numeric(1000,-1000) as 1048") << "numeric" << null << QVariant(1000) << QVariant(1048) << "1000,-1000";
        QTest::newRow("numeric(1000,1000)") << "numeric" << null << QVariant(1000) << QVariant(1000) << "1000,1000";
        // The length wins for a character type; the precision of 99 is there to show that it is
        // ignored.
        QTest::newRow("varchar(40)") << "character varying" << QVariant(40) << QVariant(99) << null << "40";
        QTest::newRow("varchar") << "character varying" << null << null << null << "";
        QTest::newRow("char[] from text") << "char[]" << QVariant(QStringLiteral("3")) << null << null << "3";
        // bpchar is missing from CharTypeNames, so its size is not shown even though a length is
        // given.
        QTest::newRow("bpchar is not a list name") << "bpchar" << QVariant(5) << QVariant(5) << null << "";
        QTest::newRow("bit by precision") << "bit" << QVariant(8) << QVariant(8) << null << "8";
        // Here the fields come as part of the name, and the precision is still found.
        QTest::newRow("interval day to second") << "interval DAY TO SECOND" << null << QVariant(3) << null << "3";
        QTest::newRow("interval without precision") << "interval" << null << null << null << "";
        // The information schema reports 32 bits for an integer, but the type takes no size, so
        // the text has to be empty.
        QTest::newRow("integer") << "integer" << null << QVariant(32) << QVariant(0) << "";
    }

    void columnSizeText()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, length);
        QFETCH(QVariant, precision);
        QFETCH(QVariant, scale);
        QFETCH(QString, expected);
        QCOMPARE(ColumnSizeText(name, length, precision, scale), expected);
        // The further field and text some callers pass change nothing.
        QCOMPARE(ColumnSizeText(name, length, precision, scale, QVariant(77), QStringLiteral("C")), expected);
    }

    // Over the information schema's own columns of the fixture table.
    void columnSizeTextMatchesInformationSchema()
    {
        const KvSqlResult r = kvRunSql(
            *FDb,
            QStringLiteral("SELECT column_name, data_type, character_maximum_length, numeric_precision, numeric_scale"
                           " FROM information_schema.columns WHERE table_schema = 'kvfix' AND table_name = 'dept'"));
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        // Keyed by column name, since the query sets no order for its rows.
        QHash<QString, QString> sizes;
        for (const QStringList &row : r.rows) {
            auto field = [](const QString &v) { return v.isNull() ? QVariant() : QVariant(v); };
            sizes.insert(row[0], ColumnSizeText(row[1], field(row[2]), field(row[3]), field(row[4])));
        }
        QCOMPARE(sizes.value(QStringLiteral("name")), QStringLiteral("40"));
        QCOMPARE(sizes.value(QStringLiteral("code")), QStringLiteral("3"));
        QCOMPARE(sizes.value(QStringLiteral("budget")), QStringLiteral("10,2"));
        QCOMPARE(sizes.value(QStringLiteral("ratio")), QStringLiteral("5,0"));
        // Holds for both ways a server may report this scale, as -2 or as 2046.
        QCOMPARE(sizes.value(QStringLiteral("rounded")), QStringLiteral("3,-2"));
        QCOMPARE(sizes.value(QStringLiteral("anynum")), QString());
        QCOMPARE(sizes.value(QStringLiteral("dept_id")), QString());
        QCOMPARE(sizes.value(QStringLiteral("note")), QString());
    }
};

// The .moc file is included below because the Q_OBJECT class is defined in a source file and not
// in a header.
KV_TEST_MAIN_CORE(TestKvsubTypeText)
#include "test_kvsub_typetext.moc"
