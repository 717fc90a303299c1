// The order of the lists' names: the short road for plain names gives exactly the order of the
// locale's collator, and is not taken where the collation orders plain names otherwise.
#include "kvlistsort.h"

#include <QCollator>
#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>

namespace {

int sign(int v)
{
    return (v > 0) - (v < 0);
}

QCollator collatorOf(const QLocale &locale)
{
    QCollator c(locale);
    c.setCaseSensitivity(Qt::CaseSensitive);
    return c;
}

// Texts of the plain characters with a few others mixed in, some beginning another.
QStringList namesFrom(quint32 seed, int count)
{
    static const QString alphabet = QStringLiteral("_0123456789abcdefghijklmnopqrstuvwxyz");
    static const QString others = QStringLiteral("A Z$-.é表テ");
    QRandomGenerator g(seed);
    QStringList names;
    for (int i = 0; i < count; ++i) {
        QString s = !names.isEmpty() && g.bounded(3) == 0 ? names.last().left(g.bounded(int(names.last().size()) + 1)) : QString();
        const int n = g.bounded(0, 8);
        for (int k = 0; k < n; ++k)
            s += g.bounded(12) == 0 ? others[g.bounded(int(others.size()))] : alphabet[g.bounded(int(alphabet.size()))];
        names << s;
    }
    return names;
}

} // namespace

class TestKvListSort : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void plainTexts_data();
    void plainTexts();
    void pairs_data();
    void pairs();
    void sameOrderAsCollator_data();
    void sameOrderAsCollator();
};

void TestKvListSort::plainTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("plain");
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("name") << QStringLiteral("t1_pkey") << true;
    QTest::newRow("underscore first") << QStringLiteral("_x9") << true;
    QTest::newRow("upper case") << QStringLiteral("Emp") << false;
    QTest::newRow("dollar") << QStringLiteral("a$b") << false;
    QTest::newRow("space") << QStringLiteral("a b") << false;
    QTest::newRow("accent") << QStringLiteral("café") << false;
    QTest::newRow("kana") << QStringLiteral("テーブル") << false;
    QTest::newRow("hyphen") << QStringLiteral("a-b") << false;
}

void TestKvListSort::plainTexts()
{
    QFETCH(QString, text);
    QFETCH(bool, plain);
    QCOMPARE(TkvListCollator::Plain(text), plain);
}

void TestKvListSort::pairs_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    // Underscore before digits before letters (the byte order has the digits first), a prefix
    // first, the digits as characters; and texts that are not plain on the collator's own road.
    for (const auto &[a, b] : {std::pair{"a_b", "a0"}, {"a0", "aa"}, {"t1", "t10"}, {"t10", "t9"}, {"t1_pkey", "t10"},
                               {"t1_pkey", "t1_pkey"}, {"", "a"}, {"abc", "ab"}, {"emp", "Emp"}, {"Emp", "emq"},
                               {"a$", "a_"}, {"テ", "a"}, {"measure", "measure_2024"}, {"x_", "x"}})
        QTest::addRow("%s, %s", a, b) << QString::fromUtf8(a) << QString::fromUtf8(b);
}

void TestKvListSort::pairs()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    for (const QLocale &l : {QLocale(QLocale::Japanese, QLocale::Japan), QLocale(QLocale::English, QLocale::UnitedStates), QLocale::c()}) {
        QLocale::setDefault(l);
        const TkvListCollator c;
        const QCollator reference = collatorOf(l);
        QCOMPARE(sign(c.Compare(a, b)), sign(reference.compare(a, b)));
        QCOMPARE(sign(c.Compare(b, a)), sign(reference.compare(b, a)));
    }
}

void TestKvListSort::sameOrderAsCollator_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<bool>("plainOrder");
    QTest::newRow("Japanese") << QLocale(QLocale::Japanese, QLocale::Japan) << true;
    QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << true;
    // The C locale orders by character code ('_' after the digits), Danish sorts "aa" after "z".
    QTest::newRow("C") << QLocale::c() << false;
    QTest::newRow("Danish") << QLocale(QLocale::Danish, QLocale::Denmark) << false;
}

void TestKvListSort::sameOrderAsCollator()
{
    QFETCH(QLocale, locale);
    QFETCH(bool, plainOrder);
    QLocale::setDefault(locale);
    const TkvListCollator c;
    QCOMPARE(c.PlainOrder(), plainOrder);
    const QCollator reference = collatorOf(locale);
    const QStringList names = namesFrom(20261214, 4000);
    // Every neighbouring pair compares alike, and a stable sort gives the same order.
    for (qsizetype i = 1; i < names.size(); ++i)
        QCOMPARE(sign(c.Compare(names[i - 1], names[i])), sign(reference.compare(names[i - 1], names[i])));
    QStringList mine = names, theirs = names;
    std::stable_sort(mine.begin(), mine.end(), [&](const QString &x, const QString &y) { return c.Compare(x, y) < 0; });
    std::stable_sort(theirs.begin(), theirs.end(), [&](const QString &x, const QString &y) { return reference.compare(x, y) < 0; });
    QCOMPARE(mine, theirs);
}

QTEST_GUILESS_MAIN(TestKvListSort)
#include "test_kvlistsort.moc"
