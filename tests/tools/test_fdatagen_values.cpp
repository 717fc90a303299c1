// The generator's values from a seeded generator: set type and parameters against the shape and
// range of every value made, typed NULLs, link and parent values, and repeatable runs.
#include "fdatagen_values.h"
#include "kvtest.h"

#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <functional>

// Lets QTest::addColumn and QFETCH carry a TColParams in a data table. The macro has to stand at
// global scope, so it comes before the unnamed namespace.
Q_DECLARE_METATYPE(TColParams)

namespace {

// A Length or Scale of 0 stands for a type declared without one. CharUsed is worked out from Type
// once, so changing DataType afterwards does not update it.
TColParams col(const QString &Type, TSetType Set, int Length = 0, int Scale = 0)
{
    TColParams c;
    c.ColumnName = QStringLiteral("c");
    c.DataType = Type;
    c.Length = Length;
    c.Scale = Scale;
    c.CharUsed = GenIsCharType(Type);
    c.SetType = Set;
    return c;
}

// Turns a NULL into the visible text <NULL>, so that it differs from an empty string and a pattern
// can ask for it.
QString value(const TGenValue &v) { return v ? QString::fromUtf8(*v) : QStringLiteral("<NULL>"); }

using TCheck = std::function<bool(const QString &)>;

// The group around the pattern makes both anchors hold for every alternative. Without it,
// "2016-01-31|2016-02-01" would also accept text that merely starts with the first date or ends
// with the second.
TCheck shape(const QString &Pattern)
{
    const QRegularExpression re(QStringLiteral("^(?:") + Pattern + QStringLiteral(")$"));
    return [re](const QString &v) { return re.match(v).hasMatch(); };
}

TCheck range(double Low, double High, const QString &Pattern = QStringLiteral("-?\\d+(\\.\\d+)?"))
{
    const TCheck s = shape(Pattern);
    return [=](const QString &v) { return s(v) && v.toDouble() >= Low && v.toDouble() <= High; };
}

} // namespace
// Same need as for TColParams, but TCheck must be declared first, and the unnamed namespace
// closed, before the macro can name it.
Q_DECLARE_METATYPE(TCheck)

class TestFdatagenValues : public QObject {
    Q_OBJECT
private slots:
    // The first values of the sequences, exactly.
    void sequences_data()
    {
        // Each row stores its own copy of the column, so the same variable can be altered and
        // reused for the next row.
        QTest::addColumn<TColParams>("column");
        QTest::addColumn<QStringList>("expected");
        TColParams c = col(QStringLiteral("character varying"), TSetType::stSeqNum, 8);
        // For number sequences Marume is the step: row n gets NumFrom + n * Marume, with n counted
        // from 0.
        c.NumFrom = 1;
        c.Marume = 1;
        c.StrFull = true;
        c.FlgPrefix = true;
        c.StrPrefix = QStringLiteral("AB");
        // The fill counts the prefix as part of the column length: 8 less the 2 characters of AB
        // leaves 6 digits, hence AB000001.
        QTest::newRow("zero fill with prefix") << c << QStringList{"AB000001", "AB000002", "AB000003"};
        // StrPrefix keeps its text here; the flag alone decides whether it is used.
        c.FlgPrefix = false;
        QTest::newRow("zero fill") << c << QStringList{"00000001", "00000002", "00000003"};
        c.StrFull = false;
        c.FlgPrefix = true;
        QTest::newRow("prefix alone") << c << QStringList{"AB1", "AB2", "AB3"};
        TColParams i = col(QStringLiteral("integer"), TSetType::stSeqNum);
        i.NumFrom = 1;
        i.Marume = 1;
        QTest::newRow("integer") << i << QStringList{"1", "2", "3"};
        i.NumFrom = 10;
        i.Marume = -5;
        QTest::newRow("downwards") << i << QStringList{"10", "5", "0"};
        TColParams b = col(QStringLiteral("bigint"), TSetType::stSeqNum);
        // This is 2^53, the point from which a double can no longer hold every whole number. The
        // start is exact, but adding 1 as a double would give the same number again, so the sum
        // has to be made in integers.
        b.NumFrom = 9007199254740992.0;
        b.Marume = 1;
        QTest::newRow("bigint beyond 2^53") << b << QStringList{"9007199254740992", "9007199254740993", "9007199254740994"};
        TColParams n = col(QStringLiteral("numeric"), TSetType::stSeqNum, 8, 2);
        n.NumFrom = 0.5;
        n.Marume = 0.25;
        // Trailing zeros are dropped despite the scale of 2: the third value is 1, not 1.00.
        QTest::newRow("numeric with a fractional step") << n << QStringList{"0.5", "0.75", "1"};
        TColParams t = col(QStringLiteral("time without time zone"), TSetType::stSeqTime);
        // Only the time of day reaches the value. No step is set for the time sequences: times and
        // timestamps move on by one second per row, dates by one day.
        t.DateFrom = QDateTime(QDate(1899, 12, 30), QTime(10, 0, 0));
        QTest::newRow("time") << t << QStringList{"10:00:00", "10:00:01", "10:00:02"};
        TColParams d = col(QStringLiteral("date"), TSetType::stSeqDate);
        d.DateFrom = QDateTime(QDate(2016, 1, 31), QTime(0, 0));
        QTest::newRow("date") << d << QStringList{"2016-01-31", "2016-02-01", "2016-02-02"};
        TColParams s = col(QStringLiteral("timestamp without time zone"), TSetType::stSeqDtTm);
        s.DateFrom = QDateTime(QDate(2020, 12, 31), QTime(23, 59, 59));
        // One second past the last of the year has to carry into the day, month and year together.
        QTest::newRow("timestamp") << s << QStringList{"2020-12-31 23:59:59", "2021-01-01 00:00:00", "2021-01-01 00:00:01"};
    }
    void sequences()
    {
        QFETCH(TColParams, column);
        QFETCH(QStringList, expected);
        TkvGenRandom rnd(1);
        QStringList got;
        // The row number picks the value, so each expected list is compared from row 0 on.
        for (int n = 0; n < expected.size(); ++n)
            got << value(GenerateColumnValue(column, n, {}, rnd));
        QCOMPARE(got, expected);
    }

    // Random values: every one of many draws has the shape and range; where the range is small,
    // both ends are reached.
    void randomValues_data()
    {
        QTest::addColumn<TColParams>("column");
        QTest::addColumn<TCheck>("check");
        // Values that must turn up at least once among the draws. It stays empty where the range
        // is too wide to promise a particular value.
        QTest::addColumn<QStringList>("mustSee");

        TColParams c = col(QStringLiteral("integer"), TSetType::stRandNum);
        c.NumFrom = 1;
        c.NumTo = 10;
        // NumTo itself is excluded for random numbers, so 10 must never appear and 9 is the
        // highest value.
        QTest::newRow("integer 1 to 10 gives 1 to 9") << c << range(1, 9, QStringLiteral("\\d")) << QStringList{"1", "9"};
        c = col(QStringLiteral("numeric"), TSetType::stRandNum, 5, 2);
        c.NumTo = 10;
        // The decimals are optional in the pattern because trailing zeros are dropped: 3, 3.5 and
        // 3.25 are all valid.
        QTest::newRow("numeric(5,2) 0 to 10") << c << range(0, 9.99, QStringLiteral("\\d(\\.\\d{1,2})?")) << QStringList{};
        c = col(QStringLiteral("integer"), TSetType::stRandNum);
        // For random numbers Marume is the unit the value is rounded to, not a step as in the
        // sequences.
        c.Marume = 5;
        QTest::newRow("rounding 5") << c << TCheck([](const QString &v) { return v.toLongLong() % 5 == 0 && v.toLongLong() >= 0; })
                                    << QStringList{};
        c = col(QStringLiteral("numeric"), TSetType::stRandNum, 6, 2);
        c.NumFrom = -5;
        c.NumTo = 5;
        c.Marume = 0.5;
        QTest::newRow("rounding 0.5 from -5") << c << TCheck([](const QString &v) {
            // Doubling turns every multiple of 0.5 into a whole number: -4.5 gives -9, with no
            // remainder. Since 5 is excluded and -5 must be seen, rounding may not push a value up
            // to the top limit.
            const double d = v.toDouble();
            return d >= -5 && d < 5 && std::fmod(d * 2, 1.0) == 0;
        }) << QStringList{"-5"};
        c = col(QStringLiteral("smallint"), TSetType::stRandNum, 0);
        // With both ends at 0 there is no range, and the type sets the limits. A value above 32767
        // would not fit a smallint.
        c.NumTo = 0;
        QTest::newRow("smallint without range stays in range") << c << range(0, 32767, QStringLiteral("\\d+")) << QStringList{};
        c.DataType = QStringLiteral("integer");
        // The highest value accepted is 2^31 - 2, one below the largest integer.
        QTest::newRow("no range: 31 bits") << c << range(0, 2147483646, QStringLiteral("\\d+")) << QStringList{};

        c = col(QStringLiteral("character varying"), TSetType::stRandStr, 20);
        c.StrType = strLetters;
        // The limit is held as text. At 5 it is tighter than the column's 20 characters, so it
        // decides.
        c.StrDigit = QStringLiteral("5");
        QTest::newRow("letters, at most 5") << c << shape(QStringLiteral("[A-Z]{1,5}")) << QStringList{};
        c.StrType = strDigits;
        // With no limit given the column length of 20 applies, and StrFull makes every value
        // exactly that long instead of at most that long.
        c.StrDigit.clear();
        c.StrFull = true;
        QTest::newRow("digits, full length") << c << shape(QStringLiteral("\\d{20}")) << QStringList{};
        c.StrType = strAlnum;
        c.StrFull = false;
        QTest::newRow("letters and digits, column length") << c << shape(QStringLiteral("[0-9A-Z]{1,20}")) << QStringList{};
        c.StrType = strFullWidth;
        // The length counts characters, not bytes: four of these take 12 bytes in UTF-8 and still
        // fit.
        c.Length = 4;
        QTest::newRow("full width") << c << shape(QStringLiteral("[０-９ぁ-んァ-ン\u3000]{1,4}")) << QStringList{};
        c.Length = 20;
        c.StrType = strUrl;
        QTest::newRow("url") << c << shape(QStringLiteral("www\\.[a-z]{3,10}(\\.com|\\.co\\.jp|\\.ne\\.jp|\\.ac\\.jp|\\.jp|\\.net)"))
                             << QStringList{};
        c.StrType = strMail;
        c.Length = 40;
        QTest::newRow("mail") << c << shape(QStringLiteral("[a-z]{2,}@[a-z]+(\\.com|\\.co\\.jp|\\.ne\\.jp|\\.ac\\.jp|\\.jp|\\.net)"))
                              << QStringList{};
        c.StrType = strPhone;
        QTest::newRow("phone") << c << TCheck([](const QString &v) {
            // Three ways to split ten digits: 2-4-4, 3-3-4 and 4-2-4. The expression is static, so
            // it is compiled once and not for each draw.
            static const QRegularExpression re(QStringLiteral(
                "^(0[346]-\\d{4}-\\d{4}|0\\d{2}-\\d{3}-\\d{4}|0\\d{3}-\\d{2}-\\d{4})$"));
            if (!re.match(v).hasMatch())
                return false;
            // No group of zeros only (the area code after its leading 0).
            QStringList g = v.split(QLatin1Char('-'));
            // The first group always begins with 0, so it is judged by the rest: 03 leaves 3 and
            // passes, while 000 leaves 00 and fails.
            g[0] = g[0].mid(1);
            for (const QString &p : g)
                if (p.count(QLatin1Char('0')) == p.size())
                    return false;
            return true;
        }) << QStringList{};
        c.StrType = strPostal;
        QTest::newRow("postal") << c << TCheck([](const QString &v) {
            return shape(QStringLiteral("\\d{3}-\\d{4}"))(v) && !v.startsWith(QLatin1String("000")) && !v.endsWith(QLatin1String("0000"));
        }) << QStringList{};
        c = col(QStringLiteral("text"), TSetType::stRandStr);
        c.StrType = strLetters;
        // A text column has no length of its own, so this is the only limit.
        c.StrDigit = QStringLiteral("100");
        QTest::newRow("text, at most 100") << c << shape(QStringLiteral("[A-Z]{1,100}")) << QStringList{};

        c = col(QStringLiteral("date"), TSetType::stRandDate);
        c.DateFrom = QDateTime(QDate(2016, 1, 31), QTime(0, 0));
        // Unlike NumTo, the last date is included, which is why both days must be seen.
        c.DateTo = QDateTime(QDate(2016, 2, 1), QTime(0, 0));
        QTest::newRow("two days") << c << shape(QStringLiteral("2016-01-31|2016-02-01")) << QStringList{"2016-01-31", "2016-02-01"};
        c = col(QStringLiteral("timestamp without time zone"), TSetType::stRandDtTm);
        c.DateFrom = QDateTime(QDate(2020, 5, 6), QTime(7, 8, 0));
        c.DateTo = QDateTime(QDate(2020, 5, 6), QTime(7, 8, 59));
        QTest::newRow("one minute") << c << shape(QStringLiteral("2020-05-06 07:08:[0-5]\\d")) << QStringList{"2020-05-06 07:08:00"};
        c = col(QStringLiteral("time without time zone"), TSetType::stRandTime);
        c.DateFrom = QDateTime(QDate(2020, 5, 6), QTime(9, 0, 0));
        c.DateTo = QDateTime(QDate(2020, 5, 6), QTime(9, 30, 0));
        // The end time counts as well, so 09:30:00 is accepted but nothing later. The date part of
        // the limits does not appear in the value.
        QTest::newRow("half an hour") << c << shape(QStringLiteral("09:([0-2]\\d:[0-5]\\d|30:00)")) << QStringList{};

        c = col(QStringLiteral("character varying"), TSetType::stIn, 10);
        c.Variable = QStringList{"a", "b", "c"};
        QTest::newRow("choice") << c << shape(QStringLiteral("[abc]")) << QStringList{"a", "b", "c"};
        c.Variable.clear();
        QTest::newRow("empty choice is NULL") << c << shape(QStringLiteral("<NULL>")) << QStringList{};
        c = col(QStringLiteral("character varying"), TSetType::stTemplate, 4);
        c.Template1 = QStringList{"xx", "yy"};
        c.Template2 = QStringList{"11", "22"};
        c.TemplateSep = QStringLiteral("-");
        // "xx-11" has 5 characters and the column takes 4, so it becomes "xx-1". The joined text
        // is cut, not its parts, which is why a single digit is left.
        QTest::newRow("templates cut to the length") << c << shape(QStringLiteral("(xx|yy)-[12]")) << QStringList{};
        c.Length = 0;
        QTest::newRow("templates, no length") << c << shape(QStringLiteral("(xx|yy)-(11|22)")) << QStringList{};

        c = col(QStringLiteral("character varying"), TSetType::stRandStr, 10);
        // NullPar is a percentage: at 100 every draw must be NULL, at 0 none may be. It applies to
        // sequences as well as to random values.
        c.NullPar = 100;
        QTest::newRow("NULL 100 on a character column") << c << shape(QStringLiteral("<NULL>")) << QStringList{};
        c = col(QStringLiteral("integer"), TSetType::stSeqNum);
        c.Marume = 1;
        c.NullPar = 100;
        QTest::newRow("NULL 100 on integer") << c << shape(QStringLiteral("<NULL>")) << QStringList{};
        c.NullPar = 0;
        QTest::newRow("NULL 0") << c << shape(QStringLiteral("\\d+")) << QStringList{};
        c.NullPar = 50;
        QTest::newRow("NULL 50") << c << shape(QStringLiteral("\\d+|<NULL>")) << QStringList{"<NULL>"};
    }
    void randomValues()
    {
        QFETCH(TColParams, column);
        QFETCH(TCheck, check);
        QFETCH(QStringList, mustSee);
        // A fixed seed makes the same draws in every run, so a failing value can be reproduced.
        TkvGenRandom rnd(42);
        QSet<QString> seen;
        // The loop counter is also the row number, so columns with a sequence get a new number
        // each time.
        for (int n = 0; n < 3000; ++n) {
            const QString v = value(GenerateColumnValue(column, n, {}, rnd));
            QVERIFY2(check(v), qPrintable(v));
            seen.insert(v);
        }
        for (const QString &m : mustSee)
            QVERIFY2(seen.contains(m), qPrintable(m));
        // Seeing <NULL> alone does not prove that values come too. In the NULL 50 row about half
        // of the 3000 draws are numbers, each different, so well over 100 distinct texts are
        // expected.
        if (column.NullPar > 0 && column.NullPar < 100) // both NULLs and values
            QVERIFY(seen.size() > 100);
    }

    // Values that cannot be made fail their row.
    void failingValues()
    {
        TkvGenRandom rnd(1);
        TColParams c = col(QStringLiteral("integer"), TSetType::stRandNum);
        c.Marume = 1e-20; // the rounding unit's whole part comes out 0
        QVERIFY_THROWS_EXCEPTION(EkvGenValue, GenerateColumnValue(c, 0, {}, rnd));
        c = col(QStringLiteral("text"), TSetType::stRandStr);
        c.StrType = strUrl;
        // The length limit is not a number, and the value is refused instead of being made without
        // a limit.
        c.StrDigit = QStringLiteral("abc");
        QVERIFY_THROWS_EXCEPTION(EkvGenValue, GenerateColumnValue(c, 0, {}, rnd));
        c = col(QStringLiteral("integer"), TSetType::stMaster);
        // A column name missing from the parent row is an error. That differs from a known parent
        // column that holds NULL, which passes the NULL on, as linkAndParent() shows.
        c.LinkColumn = QStringLiteral("nope");
        TGenSource s;
        s.ParentColumns = QStringList{"id"};
        s.ParentRow = {QStringLiteral("1")};
        QVERIFY_THROWS_EXCEPTION(EkvGenValue, GenerateColumnValue(c, 0, s, rnd));
    }

    // Link values come from the link row, parent values from the parent row by column name; an
    // empty link table gives NULL.
    void linkAndParent()
    {
        TkvGenRandom rnd(3);
        TColParams l = col(QStringLiteral("integer"), TSetType::stLink);
        // Both positions count from 0: table 1 is the second entry of LinkRows and column 1 its
        // second value, hence 42.
        l.LinkQueryTabPos = 1;
        l.LinkQueryColPos = 1;
        TGenSource s;
        s.LinkRows = {{}, {QStringLiteral("a"), QStringLiteral("42")}};
        s.ParentColumns = QStringList{"id", "code"};
        // Names and values are matched by position, so both lists need the same order and length.
        // The value of code is NULL.
        s.ParentRow = {QStringLiteral("7"), std::nullopt};
        QCOMPARE(value(GenerateColumnValue(l, 0, s, rnd)), QStringLiteral("42"));
        // Entry 0 is an empty row, so column position 1 lies past its end. That has to give NULL
        // and not a read beyond the list.
        l.LinkQueryTabPos = 0;
        QCOMPARE(value(GenerateColumnValue(l, 0, s, rnd)), QStringLiteral("<NULL>"));
        TColParams m = col(QStringLiteral("integer"), TSetType::stMaster);
        m.LinkColumn = QStringLiteral("id");
        QCOMPARE(value(GenerateColumnValue(m, 0, s, rnd)), QStringLiteral("7"));
        m.LinkColumn = QStringLiteral("code");
        QCOMPARE(value(GenerateColumnValue(m, 0, s, rnd)), QStringLiteral("<NULL>"));
    }

    // A row holds one value per column that takes a parameter: not for no setting or a fixed
    // value, not for key columns in the update mode. The same seed makes the same rows.
    void rowsAndSeed()
    {
        TGenTable t;
        t.Primary = QStringList{"k"};
        TColParams k = col(QStringLiteral("integer"), TSetType::stSeqNum);
        k.ColumnName = QStringLiteral("k");
        k.Marume = 1;
        TColParams f = col(QStringLiteral("integer"), TSetType::stVar);
        f.Variable = QStringList{"1"};
        TColParams none = col(QStringLiteral("integer"), TSetType::stNone);
        TColParams r = col(QStringLiteral("character varying"), TSetType::stRandStr, 30);
        // Only k and r take a parameter, so a normal row has two values: index 0 is k and index 1
        // is r, not the positions in Columns.
        t.Columns = {k, f, none, r};
        // Both generators start from the same seed but advance separately, so the extra draws from
        // a further down do not disturb b.
        TkvGenRandom a(99), b(99);
        const TGenRow ra = GenerateValues(t, TGenMode::Normal, 5, {}, a);
        QCOMPARE(int(ra.size()), 2);
        // No start is set for k, so it counts from 0: row 5 with a step of 1 gives 5.
        QCOMPARE(value(ra[0]), QStringLiteral("5"));
        // In the update mode the key k finds the row and takes no new value, which leaves r alone.
        QCOMPARE(int(GenerateValues(t, TGenMode::Update, 5, {}, a).size()), 1);
        const TGenRow rb = GenerateValues(t, TGenMode::Normal, 5, {}, b);
        QCOMPARE(value(rb[1]), value(ra[1]));
        // Drawing again from b for the same row number gives another text, so random values depend
        // on the generator's state and not on the row.
        QVERIFY(value(ra[1]) != value(GenerateValues(t, TGenMode::Normal, 5, {}, b)[1]));
    }
};

// As in the settings test, the class with Q_OBJECT sits in a .cpp, so its moc output is included
// after it.
KV_TEST_MAIN_CORE(TestFdatagenValues)
#include "test_fdatagen_values.moc"
