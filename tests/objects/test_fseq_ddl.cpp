// The sequence's DDL builders without a window: the CREATE script of the window's states (a new
// sequence, a stored one with its position, an integer sequence, no schema prefix), the ALTER
// statement of the definition page's changes, the drop, and the NO MINVALUE / NO MAXVALUE reading
// of the catalogue's bounds.
#include "fseq_ddl.h"
#include "kvsub_options.h"
#include "kvtest.h"

// Test columns hold their values through Qt's meta-type system, so this lets TkvSeqDef travel from
// a _data() row to QFETCH. The macro specialises a Qt template and has to stand at global scope,
// ahead of the first use.
Q_DECLARE_METATYPE(TkvSeqDef)

namespace {

// The window's state for a new sequence with its defaults, in schema s.
TkvSeqDef newDefaults(const QString &Name = QStringLiteral("q"))
{
    // Flags not set here (NoMin, NoMax, OwnedNone, Cycle, WritePosition) keep the struct's own
    // initial values. The first create row relies on them: it expects NO MAXVALUE, NO MINVALUE, NO
    // CYCLE, OWNED BY NONE and no setval.
    TkvSeqDef d;
    d.Schema = QStringLiteral("s");
    d.Name = Name;
    // Already quoted and with its dot: the builder puts it before the quoted name as it stands,
    // while Schema and Name are plain text.
    d.CreatePrefix = QStringLiteral("\"s\".");
    d.DataType = QStringLiteral("bigint");
    d.Start = QStringLiteral("1");
    d.Min = QStringLiteral("1");
    d.Max = QStringLiteral("9223372036854775807");
    d.Inc = QStringLiteral("1");
    d.Cache = QStringLiteral("1");
    d.LastNo = QStringLiteral("1");
    return d;
}

// A stored sequence as loaded: ascending 1..1000, owned by s.t.id, last value 10 handed out.
TkvSeqDef stored()
{
    // Also the "before" side of every alter row, so a value changed here alters which edits count
    // as differences there.
    TkvSeqDef d = newDefaults();
    d.Max = QStringLiteral("1000");
    // Max is written only with this flag off. NoMin stays on, which is why the rows built from
    // this state say NO MINVALUE although Min holds 1.
    d.NoMax = false;
    d.OwnedNone = false;
    d.OwnedSchema = QStringLiteral("s");
    d.Table = QStringLiteral("t");
    d.Column = QStringLiteral("id");
    // Asks for the setval statement after the CREATE; LastValue and IsCalled become its second and
    // third arguments.
    d.WritePosition = true;
    d.LastValue = QStringLiteral("10");
    d.IsCalled = true;
    d.LastNo = QStringLiteral("10");
    return d;
}

} // namespace

// Qt Test runs the private slots as tests and calls init() before each data row. A slot X() gets
// its rows from X_data(), so the two names must stay in step.
class TestFSeqDdl : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { KvResetOptions(); }
    void create_data();
    void create();
    void alter_data();
    void alter();
    void drop();
    void bounds_data();
    void bounds();
};

void TestFSeqDdl::create_data()
{
    QTest::addColumn<TkvSeqDef>("def");
    // One entry per clause, and a separate ";" closes each statement. The trailing space in "CYCLE
    // " and "NO CYCLE " is part of what is compared.
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("new with defaults: its 初期値 is the first number, nothing set after")
        << newDefaults()
        << QStringList{"CREATE SEQUENCE \"s\".\"q\"", "INCREMENT 1", "START 1", "NO MAXVALUE", "NO MINVALUE", "NO CYCLE ",
                       "CACHE 1", "OWNED BY NONE", ";"};
    {
        TkvSeqDef d = newDefaults();
        d.Start = QStringLiteral("-1");
        d.Inc = QStringLiteral("-1");
        // NoMax is still on, so this text is passed over and the script says NO MAXVALUE; only the
        // minimum, with its flag off below, is written as a number.
        d.Max = QStringLiteral("-1");
        d.Min = QStringLiteral("-500");
        d.NoMin = false;
        d.Cycle = true;
        d.Cache = QStringLiteral("20");
        QTest::newRow("descending, bounded below, cycling")
            << d
            << QStringList{"CREATE SEQUENCE \"s\".\"q\"", "INCREMENT -1", "START -1", "NO MAXVALUE", "MINVALUE -500", "CYCLE ",
                           "CACHE 20", "OWNED BY NONE", ";"};
    }
    {
        TkvSeqDef d = newDefaults();
        d.Inc.clear();
        d.Start.clear();
        d.Cache.clear();
        // The flag has to be off for this case: left on, it would give NO MAXVALUE whatever the
        // text. Off with an empty text, neither form is written, and the server's default applies.
        d.NoMax = false;
        d.Max.clear();
        d.NoMin = false;
        d.Min.clear();
        QTest::newRow("empty edits write no clause")
            << d << QStringList{"CREATE SEQUENCE \"s\".\"q\"", "NO CYCLE ", "OWNED BY NONE", ";"};
    }
    // START keeps the sequence's first number, 1, and setval carries the position. With true, 10
    // counts as handed out, so the next number is 11.
    QTest::newRow("stored, handed out up to 10: start value, then its position")
        << stored()
        << QStringList{"CREATE SEQUENCE \"s\".\"q\"", "INCREMENT 1", "START 1", "MAXVALUE 1000", "NO MINVALUE", "NO CYCLE ",
                       "CACHE 1", "OWNED BY \"s\".\"t\".\"id\"", ";", "SELECT setval('\"s\".\"q\"', 10, true)", ";"};
    {
        TkvSeqDef d = stored();
        // Quoted in two layers. As an identifier the double quotes are doubled, giving "It's
        // ""Q"""; inside setval's string literal the apostrophe is doubled as well, giving '"It''s
        // ""Q"""'.
        d.Name = QStringLiteral("It's \"Q\"");
        d.OwnedSchema = QStringLiteral("Other");
        d.CreatePrefix.clear();
        // With false, setval leaves 50 itself as the next number to be handed out.
        d.IsCalled = false;
        d.LastValue = QStringLiteral("50");
        QTest::newRow("set to restart at 50, quote in the name, owner in another schema, no prefix")
            << d
            << QStringList{"CREATE SEQUENCE \"It's \"\"Q\"\"\"", "INCREMENT 1", "START 1", "MAXVALUE 1000", "NO MINVALUE",
                           "NO CYCLE ", "CACHE 1", "OWNED BY \"Other\".\"t\".\"id\"", ";",
                           "SELECT setval('\"It''s \"\"Q\"\"\"', 50, false)", ";"};
    }
    {
        TkvSeqDef d = stored();
        d.DataType = QStringLiteral("integer");
        d.Max = QStringLiteral("2147483647");
        d.NoMax = true;
        // LastValue still holds 10, but with this flag off no setval follows the CREATE.
        d.WritePosition = false;
        QTest::newRow("a serial column's integer sequence")
            << d
            << QStringList{"CREATE SEQUENCE \"s\".\"q\"", "AS integer", "INCREMENT 1", "START 1", "NO MAXVALUE", "NO MINVALUE",
                           "NO CYCLE ", "CACHE 1", "OWNED BY \"s\".\"t\".\"id\"", ";"};
    }
    {
        TkvSeqDef d = newDefaults(QStringLiteral("\"q\""));
        QTest::newRow("a name that looks quoted is quoted again")
            << d
            << QStringList{"CREATE SEQUENCE \"s\".\"\"\"q\"\"\"", "INCREMENT 1", "START 1", "NO MAXVALUE", "NO MINVALUE",
                           "NO CYCLE ", "CACHE 1", "OWNED BY NONE", ";"};
    }
}

void TestFSeqDdl::create()
{
    QFETCH(TkvSeqDef, def);
    QFETCH(QStringList, lines);
    // Compares whole lists, so a clause that is extra, missing or out of order fails the row.
    QCOMPARE(KvSeqCreateSQL(def), lines);
}

void TestFSeqDdl::alter_data()
{
    QTest::addColumn<TkvSeqDef>("now");
    QTest::addColumn<QStringList>("lines");
    const QString head = QStringLiteral("ALTER SEQUENCE \"s\".\"q\"");

    // No difference gives an empty list, not a bare ALTER SEQUENCE head, which the server would
    // reject.
    QTest::newRow("nothing changed") << stored() << QStringList();
    {
        TkvSeqDef d = stored();
        d.LastNo = QStringLiteral("500");
        QTest::newRow("only the last number: no clause (it is set, not altered)") << d << QStringList();
    }
    {
        TkvSeqDef d = stored();
        // An emptied cache is written as 1, even though the stored value is 1 too: the texts "1"
        // and "" differ. An emptied increment, further down, writes nothing.
        d.Cache.clear();
        QTest::newRow("cache emptied") << d << QStringList{head, "CACHE 1", ";"};
    }
    {
        TkvSeqDef d = stored();
        d.Cache = QStringLiteral("30");
        QTest::newRow("cache") << d << QStringList{head, "CACHE 30", ";"};
    }
    {
        TkvSeqDef d = stored();
        d.NoMax = true;
        QTest::newRow("NoMaxValue ticked") << d << QStringList{head, "NO MAXVALUE", ";"};
    }
    {
        TkvSeqDef d = stored();
        d.Max = QStringLiteral("2000");
        d.Min = QStringLiteral("5"); // NoMinValue still ticked: no clause
        QTest::newRow("maximum edited") << d << QStringList{head, "MAXVALUE 2000", ";"};
    }
    {
        TkvSeqDef d = stored();
        d.NoMin = false;
        d.Min = QStringLiteral("-5");
        d.Inc = QStringLiteral("5");
        d.Cycle = true;
        QTest::newRow("increment, minimum, cycle")
            << d << QStringList{head, "INCREMENT 5", "MINVALUE -5", "CYCLE ", ";"};
    }
    {
        TkvSeqDef d = stored();
        d.LastNo = QStringLiteral("70");
        d.Inc = QStringLiteral("2");
        QTest::newRow("last number with the increment: no RESTART") << d << QStringList{head, "INCREMENT 2", ";"};
    }
    {
        // The new range 1200..2000 leaves out both the stored start 1 and the last value 10.
        // PostgreSQL checks both against the new bounds, so START and RESTART have to go in the
        // same statement.
        TkvSeqDef d = stored();
        d.LastNo = QStringLiteral("1500");
        d.Max = QStringLiteral("2000");
        d.NoMin = false;
        d.Min = QStringLiteral("1200");
        QTest::newRow("last number with a range past the start: START and RESTART beside it")
            << d << QStringList{head, "MAXVALUE 2000", "MINVALUE 1200", "START 1500", "RESTART 1500", ";"};
    }
    {
        // The start 1 still lies within 1..800, so only RESTART is added.
        TkvSeqDef d = stored();
        d.LastNo = QStringLiteral("700");
        d.Max = QStringLiteral("800");
        QTest::newRow("last number with a range around the start: RESTART beside it")
            << d << QStringList{head, "MAXVALUE 800", "RESTART 700", ";"};
    }
    {
        TkvSeqDef d = stored();
        d.LastNo.clear();
        d.NoMax = true;
        QTest::newRow("last number emptied with a new range: no RESTART") << d << QStringList{head, "NO MAXVALUE", ";"};
    }
    {
        TkvSeqDef d = stored();
        d.Inc.clear();
        QTest::newRow("increment emptied: no clause") << d << QStringList();
    }
    {
        TkvSeqDef d = stored();
        // Table and Column still name t.id; the flag outranks them.
        d.OwnedNone = true;
        QTest::newRow("NONE ticked") << d << QStringList{head, "OWNED BY NONE", ";"};
    }
    {
        TkvSeqDef d = stored();
        d.Table = QStringLiteral("T2");
        d.Column = QStringLiteral("c");
        QTest::newRow("another column") << d << QStringList{head, "OWNED BY \"s\".\"T2\".\"c\"", ";"};
    }
}

void TestFSeqDdl::alter()
{
    QFETCH(TkvSeqDef, now);
    QFETCH(QStringList, lines);
    // The first argument is the state as loaded, the second the edited one; swapped, the clauses
    // would carry the old values.
    QCOMPARE(KvSeqAlterSQL(stored(), now), lines);
}

void TestFSeqDdl::drop()
{
    // The apostrophe stays single here, because the name stands in a quoted identifier and not in
    // a string literal.
    QCOMPARE(KvSeqDropSQL(QStringLiteral("s"), QStringLiteral("it's")), (QStringList{"DROP SEQUENCE \"s\".\"it's\"", ";"}));
    // currval, nextval and setval take the sequence as a parameter, never in their text.
    for (const QString &sql : {KvSeqCurrvalSQL(), KvSeqNextvalSQL(), KvSeqSetvalSQL()})
        QVERIFY2(sql.contains(QStringLiteral("CAST(:SEQ AS regclass)")) && !sql.contains(QLatin1Char('\'')), qPrintable(sql));
    // PostgreSQL 10 moved a sequence's parameters into the pg_sequence catalogue. For 9.6 (90600)
    // they are read from the sequence itself, whose name is passed in already quoted.
    QVERIFY(KvSeqDefinitionSQL(150000, QStringLiteral("\"s\".\"q\"")).contains(QStringLiteral("pg_sequence S")));
    QVERIFY(KvSeqDefinitionSQL(90600, QStringLiteral("\"s\".\"q\"")).contains(QStringLiteral("FROM \"s\".\"q\" Q")));
}

void TestFSeqDdl::bounds_data()
{
    QTest::addColumn<QString>("inc");
    QTest::addColumn<QString>("min");
    QTest::addColumn<QString>("max");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("noMin");
    QTest::addColumn<bool>("noMax");
    QTest::newRow("ascending defaults") << "1" << "1" << "9223372036854775807" << "bigint" << 150000 << true << true;
    QTest::newRow("ascending bounded") << "1" << "0" << "100" << "bigint" << 150000 << false << false;
    QTest::newRow("descending defaults") << "-1" << "-9223372036854775808" << "-1" << "bigint" << 150000 << true << true;
    // Servers before PostgreSQL 10 used -(2^63 - 1) as the default minimum of a descending
    // sequence. The same number on version 150000, in the next row, is a bound the user chose.
    QTest::newRow("descending, old servers' lowest, on an old server")
        << "-1" << "-9223372036854775807" << "-1" << "bigint" << 90600 << true << true;
    QTest::newRow("descending, a minimum of its own above the lowest")
        << "-1" << "-9223372036854775807" << "-1" << "bigint" << 150000 << false << true;
    QTest::newRow("descending to the 64-bit lowest, on an old server")
        << "-1" << "-9223372036854775808" << "-1" << "bigint" << 90600 << true << true;
    QTest::newRow("integer descending to its lowest") << "-1" << "-2147483648" << "-1" << "integer" << 150000 << true << true;
    QTest::newRow("integer descending, one above") << "-1" << "-2147483647" << "-1" << "integer" << 150000 << false << true;
    QTest::newRow("descending bounded") << "-1" << "-100" << "-2" << "bigint" << 150000 << false << false;
    QTest::newRow("integer at its largest") << "1" << "1" << "2147483647" << "integer" << 150000 << true << true;
    // The same maximum as in the row above, but the type decides: for bigint 2147483647 is a real
    // limit.
    QTest::newRow("bigint at the integer's largest") << "1" << "1" << "2147483647" << "bigint" << 150000 << true << false;
    QTest::newRow("smallint descending") << "-2" << "-32768" << "-1" << "smallint" << 150000 << true << true;
    // An increment beyond 32 bits still counts as ascending.
    QTest::newRow("increment beyond 32 bits") << "4294967296" << "1" << "9223372036854775807" << "bigint" << 150000 << true << true;
    // -4294967296 is -2^32, whose low 32 bits are all zero. Cut to 32 bits it would lose its sign,
    // and the sequence would no longer read as descending.
    QTest::newRow("descending beyond 32 bits") << "-4294967296" << "-9223372036854775808" << "-1" << "bigint" << 150000 << true << true;
}

void TestFSeqDdl::bounds()
{
    QFETCH(QString, inc);
    QFETCH(QString, min);
    QFETCH(QString, max);
    QFETCH(QString, type);
    QFETCH(int, version);
    QFETCH(bool, noMin);
    QFETCH(bool, noMax);
    // Only the minimum is judged by server version, since the old default differs there alone.
    QCOMPARE(KvSeqNoMin(inc, min, type, version), noMin);
    QCOMPARE(KvSeqNoMax(inc, max, type), noMax);
}

// The .moc include follows because the Q_OBJECT class is defined in this source file; its
// generated code needs the full class definition above it.
KV_TEST_MAIN_CORE(TestFSeqDdl)
#include "test_fseq_ddl.moc"
