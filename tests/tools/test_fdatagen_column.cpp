// The generator's column settings panel without a server: the set types offered by type, key,
// uniqueness, nullability and mode; the NULL controls; and what the controls store, shown again
// and stored back, with the list's パラメータ text.
#include "fdatagen_catalog.h"
#include "fdatagen_column.h"
#include "kvgrid.h"
#include "kvmemo.h"
#include "kvstdctl.h"
#include "kvtest.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QtTest>

#include <functional>

namespace {

enum TKey { kNone, kPrimary, kUnique };

TColParams column(const QString &Name, const QString &Type, bool NotNull, int Length = 0, int Scale = 0)
{
    TColParams c;
    c.ColumnName = Name;
    c.DataType = Type;
    c.TypeText = Length > 0 && GenIsSizedType(Type)
                     ? Type + QStringLiteral("(%1%2)").arg(Length).arg(Scale ? QStringLiteral(",%1").arg(Scale) : QString())
                     : Type;
    c.Length = Length;
    c.Scale = Scale;
    c.CharUsed = GenIsCharType(Type);
    c.NotNull = NotNull;
    return c;
}

// A table of one column under test and a neighbour to move the selection to.
TGenTable tableOf(const TColParams &Column, TKey Key)
{
    TGenTable t;
    t.Schema = QStringLiteral("s");
    t.Table = QStringLiteral("t");
    t.Columns << Column << column(QStringLiteral("other"), QStringLiteral("integer"), false);
    if (Key == kPrimary)
        t.Primary << Column.ColumnName;
    if (Key == kUnique)
        t.Unique << Column.ColumnName;
    return t;
}

const QString cNone = QStringLiteral("未指定"), cSeq = QStringLiteral("連番"), cSeqDate = QStringLiteral("連番(日付)"),
              cSeqTime = QStringLiteral("連番(時間)"), cSeqDtTm = QStringLiteral("連番(日時)"),
              cRandNum = QStringLiteral("乱数値(数値)"), cRandStr = QStringLiteral("乱数値(文字)"),
              cRandDate = QStringLiteral("乱数値(日付)"), cRandTime = QStringLiteral("乱数値(時間)"),
              cRandDtTm = QStringLiteral("乱数値(日時)"), cIn = QStringLiteral("選択値"), cVar = QStringLiteral("固定値"),
              cTemplate = QStringLiteral("テンプレート"), cLink = QStringLiteral("リンクテーブル値"),
              cMaster = QStringLiteral("親テーブル値");

void choose(TfraDataGenColumn &p, const QString &Caption)
{
    const int i = p.cmbSetType->findText(Caption);
    QVERIFY2(i >= 0, qPrintable(Caption));
    p.cmbSetType->setCurrentIndex(i);
    p.cmbSetTypeSelect();
}

// Types what a user types into an edit (textEdited follows, as with the keyboard).
void type(QLineEdit *e, const QString &Text)
{
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, Text);
}

using TSetup = std::function<void(TfraDataGenColumn &)>;

} // namespace
Q_DECLARE_METATYPE(TColParams)
Q_DECLARE_METATYPE(TKey)
Q_DECLARE_METATYPE(TSetup)

class TestFdatagenColumn : public QObject {
    Q_OBJECT
private slots:
    void offered_data();
    void offered();
    void nullPercentage();
    void roundTrip_data();
    void roundTrip();
    void controlsFollowSetType();
};

void TestFdatagenColumn::offered_data()
{
    QTest::addColumn<TColParams>("col");
    QTest::addColumn<TKey>("key");
    QTest::addColumn<bool>("master");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("nullEnabled"); // after choosing the first offered set type but 未指定

    const QStringList randTail{cIn, cTemplate, cLink};
    QTest::newRow("nullable integer") << column("i", "integer", false) << kNone << false
                                      << (QStringList{cNone, cSeq, cVar, cRandNum} + randTail) << true;
    QTest::newRow("not null integer") << column("i", "integer", true) << kNone << false
                                      << (QStringList{cSeq, cVar, cRandNum} + randTail) << false;
    QTest::newRow("nullable varchar") << column("v", "character varying", false, 20) << kNone << false
                                      << (QStringList{cNone, cSeq, cVar, cRandStr} + randTail) << true;
    QTest::newRow("date") << column("d", "date", false) << kNone << false
                          << (QStringList{cNone, cSeqDate, cVar, cRandDate} + randTail) << true;
    QTest::newRow("time") << column("t", "time without time zone", false) << kNone << false
                          << (QStringList{cNone, cSeqTime, cVar, cRandTime} + randTail) << true;
    QTest::newRow("timestamp") << column("ts", "timestamp without time zone", false) << kNone << false
                               << (QStringList{cNone, cSeqDtTm, cVar, cRandDtTm} + randTail) << true;
    QTest::newRow("primary key") << column("k", "integer", true) << kPrimary << false << QStringList{cSeq, cVar, cLink}
                                 << false;
    QTest::newRow("primary key, parent mode") << column("k", "integer", true) << kPrimary << true
                                              << QStringList{cSeq, cVar, cLink, cMaster} << false;
    // A nullable unique column offers 未指定 but never takes NULLs.
    QTest::newRow("nullable unique") << column("u", "integer", false) << kUnique << false
                                     << QStringList{cNone, cSeq, cVar, cLink} << false;
    QTest::newRow("numeric, parent mode") << column("n", "numeric", false, 8, 2) << kNone << true
                                          << (QStringList{cNone, cSeq, cVar, cRandNum} + randTail + QStringList{cMaster})
                                          << true;
    QTest::newRow("boolean") << column("b", "boolean", false) << kNone << false << QStringList{cNone} << false;
    QTest::newRow("timestamptz") << column("z", "timestamp with time zone", false) << kNone << true << QStringList{cNone}
                                 << false;
}

void TestFdatagenColumn::offered()
{
    QFETCH(TColParams, col);
    QFETCH(TKey, key);
    QFETCH(bool, master);
    QFETCH(QStringList, expected);
    QFETCH(bool, nullEnabled);
    TGenTable t = tableOf(col, key);
    TfraDataGenColumn p;
    p.show();
    p.SelectColumn(&t, 0, master);
    QCOMPARE(p.OfferedCaptions(), expected);
    QVERIFY(p.cmbSetType->isEnabled());
    // A column on no setting has its NULL controls off.
    QVERIFY(!p.txtNull->isEnabled());
    const QString first = expected.first() == cNone && expected.size() > 1 ? expected[1] : expected.first();
    choose(p, first);
    QCOMPARE(p.txtNull->isEnabled(), nullEnabled);
    QCOMPARE(p.updNull->isEnabled(), nullEnabled);
    QCOMPARE(t.Columns[0].SetType, SetTypeOfCaption(first));

    // Without a column nothing can be chosen.
    p.SelectColumn(&t, -1, master);
    QVERIFY(!p.cmbSetType->isEnabled());
    QCOMPARE(p.cmbSetType->count(), 0);
}

// The percentage typed is kept within 0 to 100, follows the up-down and is stored; 固定値 takes
// none.
void TestFdatagenColumn::nullPercentage()
{
    TGenTable t = tableOf(column("v", "character varying", false, 20), kNone);
    TfraDataGenColumn p;
    QStringList stored;
    p.OnStored = [&](int Index) { stored << GenParamText(t.Columns[Index]); };
    p.show();
    p.SelectColumn(&t, 0, false);
    choose(p, cRandStr);
    type(p.txtNull, QStringLiteral("150"));
    QCOMPARE(p.txtNull->text(), QStringLiteral("100"));
    QCOMPARE(t.Columns[0].NullPar, 100);
    QCOMPARE(stored.last(), QStringLiteral("英字のみ NULL100%"));
    p.updNull->setValue(30);
    QCOMPARE(p.txtNull->text(), QStringLiteral("30"));
    QCOMPARE(t.Columns[0].NullPar, 30);
    choose(p, cVar);
    QVERIFY(!p.txtNull->isEnabled());
    QCOMPARE(t.Columns[0].NullPar, 0);
    QCOMPARE(p.txtNull->text(), QStringLiteral("0"));
}

void TestFdatagenColumn::roundTrip_data()
{
    QTest::addColumn<TColParams>("col");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<TSetup>("setup");
    QTest::addColumn<QString>("params"); // the list's パラメータ text

    QTest::newRow("連番 zero-filled with prefix")
        << column("v", "character varying", false, 10) << cSeq << TSetup([](TfraDataGenColumn &p) {
               type(p.txtNumFrom, QStringLiteral("5"));
               type(p.txtMarume, QStringLiteral("2"));
               p.chkZeros->click();
               p.chkPrefix->click();
               type(p.txtPrefix, QStringLiteral("AB"));
           })
        << QStringLiteral("AB + 5～(2)");
    QTest::newRow("乱数値(数値) with range, rounding and NULLs")
        << column("n", "numeric", false, 8, 2) << cRandNum << TSetup([](TfraDataGenColumn &p) {
               type(p.txtNumFrom, QStringLiteral("-1.5"));
               type(p.txtNumTo, QStringLiteral("99.25"));
               type(p.txtMarume, QStringLiteral("0.5"));
               type(p.txtNull, QStringLiteral("20"));
           })
        << QStringLiteral("-1.5～99.25(0.5) NULL20%");
    QTest::newRow("乱数値(文字) mail") << column("v", "character varying", false, 40) << cRandStr
                                      << TSetup([](TfraDataGenColumn &p) {
                                             p.cmbStrType->setCurrentIndex(5);
                                             p.cmbStrTypeSelect();
                                         })
                                      << QStringLiteral("メールアドレス");
    QTest::newRow("乱数値(文字) digits, length") << column("v", "character varying", false, 40) << cRandStr
                                                << TSetup([](TfraDataGenColumn &p) {
                                                       p.cmbStrType->setCurrentIndex(1);
                                                       p.cmbStrTypeSelect();
                                                       type(p.txtStrDigit, QStringLiteral("12"));
                                                   })
                                                << QStringLiteral("数字のみ");
    QTest::newRow("text column without length stores 100")
        << column("x", "text", false) << cRandStr << TSetup([](TfraDataGenColumn &) {}) << QStringLiteral("英字のみ");
    QTest::newRow("選択値") << column("v", "character varying", false, 10) << cIn << TSetup([](TfraDataGenColumn &p) {
                                 p.grdIn->SetCells(0, 0, QStringLiteral("a"));
                                 p.grdIn->SetCells(0, 1, QStringLiteral(" b "));
                             })
                         << QStringLiteral("a,b");
    QTest::newRow("固定値 of two lines") << column("v", "character varying", false, 10) << cVar
                                        << TSetup([](TfraDataGenColumn &p) {
                                               p.txtVariable->setText(QStringLiteral("(SELECT 'x'\n  || 'y')"));
                                           })
                                        << QStringLiteral("(SELECT 'x'   || 'y')");
    QTest::newRow("テンプレート") << column("v", "character varying", false, 10) << cTemplate
                               << TSetup([](TfraDataGenColumn &p) {
                                      p.cmbTemplate1->setCurrentIndex(p.cmbTemplate1->findText(QStringLiteral("names")));
                                      p.cmbTemplate2->setCurrentIndex(p.cmbTemplate2->findText(QStringLiteral("towns")));
                                      type(p.txtTemplateSep, QStringLiteral("-"));
                                  })
                               << QStringLiteral("names towns");
    QTest::newRow("リンクテーブル値 with owner") << column("v", "integer", false) << cLink << TSetup([](TfraDataGenColumn &p) {
                                                 p.cmbLinkOwner->setEditText(QStringLiteral("s2"));
                                                 p.cmbLinkTable->setEditText(QStringLiteral("t2"));
                                                 p.cmbLinkColumn->setEditText(QStringLiteral("c"));
                                             })
                                             << QStringLiteral("s2.t2.c");
    // An empty owner is stored empty; shown again it reads as the table's schema.
    QTest::newRow("リンクテーブル値 without owner") << column("v", "integer", false) << cLink << TSetup([](TfraDataGenColumn &p) {
                                                    p.cmbLinkOwner->setEditText(QString());
                                                    p.cmbLinkTable->setEditText(QStringLiteral("t2"));
                                                    p.cmbLinkColumn->setEditText(QStringLiteral("c"));
                                                })
                                                << QStringLiteral("t2.c");
    QTest::newRow("親テーブル値") << column("v", "integer", false) << cMaster << TSetup([](TfraDataGenColumn &p) {
                                   p.cmbColumn->setCurrentIndex(p.cmbColumn->findText(QStringLiteral("pid")));
                                   p.OnChange();
                               })
                               << QStringLiteral("pid");
    QTest::newRow("連番(日付)") << column("d", "date", false) << cSeqDate << TSetup([](TfraDataGenColumn &p) {
                                 p.dtpFromDate->setDate(QDate(2024, 2, 29));
                             })
                             << QStringLiteral("2024/02/29～");
    QTest::newRow("乱数値(時間)") << column("t", "time without time zone", false) << cRandTime
                                 << TSetup([](TfraDataGenColumn &p) {
                                        p.dtpFromTime->setTime(QTime(8, 30, 5));
                                        p.dtpToTime->setTime(QTime(17, 0, 0));
                                    })
                                 << QStringLiteral("%1 08:30:05～%1 17:00:00");
    QTest::newRow("乱数値(日時)") << column("ts", "timestamp without time zone", false) << cRandDtTm
                                 << TSetup([](TfraDataGenColumn &p) {
                                        p.dtpFromDt->setDate(QDate(2020, 1, 1));
                                        p.dtpFromTm->setTime(QTime(1, 2, 3));
                                        p.dtpToDt->setDate(QDate(2021, 12, 31));
                                        p.dtpToTm->setTime(QTime(23, 59, 59));
                                    })
                                 << QStringLiteral("2020/01/01 01:02:03～2021/12/31 23:59:59");
}

// The controls a user set are stored; showing the record again after another column was shown
// and storing it back gives the same record and the same list text.
void TestFdatagenColumn::roundTrip()
{
    QFETCH(TColParams, col);
    QFETCH(QString, caption);
    QFETCH(TSetup, setup);
    QFETCH(QString, params);
    // "%1" is the day the column was set up on: the day before or after, across midnight.
    const QString pattern = params;
    const QDate setUpOn = QDate::currentDate();
    TGenTable t = tableOf(col, kNone);
    TfraDataGenColumn p;
    p.SetContext(nullptr, QStringLiteral("s"));
    p.SetMasterColumns({QStringLiteral("pid"), QStringLiteral("pname")});
    p.SetTemplateNames({QStringLiteral("names"), QStringLiteral("towns")});
    p.show();
    p.SelectColumn(&t, 0, true);
    choose(p, caption);
    setup(p);
    p.StoreColumnParams();
    const TColParams first = t.Columns[0];
    if (pattern.contains(QLatin1String("%1"))) {
        params = pattern.arg(setUpOn.toString(QStringLiteral("yyyy/MM/dd")));
        if (GenParamText(first) != params)
            params = pattern.arg(QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")));
    }
    QCOMPARE(first.SetType, SetTypeOfCaption(caption));
    QCOMPARE(GenParamText(first), params);

    p.SelectColumn(&t, 1, true);
    p.SelectColumn(&t, 0, true);
    QCOMPARE(p.cmbSetType->currentText(), caption);
    p.StoreColumnParams();
    TColParams again = t.Columns[0];
    if (first.SetType == TSetType::stLink && first.LinkOwner.isEmpty()) {
        QCOMPARE(again.LinkOwner, QStringLiteral("s"));
        QCOMPARE(GenParamText(again), QStringLiteral("s.") + params);
        again.LinkOwner.clear();
    }
    QCOMPARE(GenParamText(again), params);
    QCOMPARE(again.SetType, first.SetType);
    QCOMPARE(again.NullPar, first.NullPar);
    QCOMPARE(again.NumFrom, first.NumFrom);
    QCOMPARE(again.NumTo, first.NumTo);
    QCOMPARE(again.Marume, first.Marume);
    QCOMPARE(again.StrType, first.StrType);
    QCOMPARE(again.StrFull, first.StrFull);
    QCOMPARE(again.StrDigit, first.StrDigit);
    QCOMPARE(again.FlgPrefix, first.FlgPrefix);
    QCOMPARE(again.StrPrefix, first.StrPrefix);
    QCOMPARE(again.DateFrom, first.DateFrom);
    if (first.SetType == TSetType::stRandDate || first.SetType == TSetType::stRandTime || first.SetType == TSetType::stRandDtTm)
        QCOMPARE(again.DateTo, first.DateTo);
    QCOMPARE(again.Variable, first.Variable);
    QCOMPARE(again.TemplateName1, first.TemplateName1);
    QCOMPARE(again.TemplateName2, first.TemplateName2);
    QCOMPARE(again.TemplateSep, first.TemplateSep);
    QCOMPARE(again.LinkOwner, first.LinkOwner);
    QCOMPARE(again.LinkTable, first.LinkTable);
    QCOMPARE(again.LinkColumn, first.LinkColumn);

    if (caption == cRandStr && col.DataType == QLatin1String("text"))
        QCOMPARE(first.StrDigit, QStringLiteral("100"));
    if (caption == cRandStr && params == QStringLiteral("数字のみ"))
        QCOMPARE(first.StrDigit, QStringLiteral("12"));
    if (caption == cIn)
        QCOMPARE(first.Variable, (QStringList{QStringLiteral("a"), QStringLiteral(" b ")}));
}

// Which page and which controls each set type shows.
void TestFdatagenColumn::controlsFollowSetType()
{
    TGenTable t = tableOf(column("v", "character varying", false, 10), kNone);
    TfraDataGenColumn p;
    p.show();
    p.SelectColumn(&t, 0, false);

    choose(p, cSeq);
    QCOMPARE(p.pagSetType->currentWidget(), p.tabNumber);
    QVERIFY(!p.txtNumTo->isEnabled());
    QCOMPARE(p.lblMarume->text(), QStringLiteral("増分値"));
    QVERIFY(p.chkZeros->isVisible());
    // The prefix belongs to character columns.
    QVERIFY(p.chkPrefix->isVisible());
    QVERIFY(!p.txtPrefix->isEnabled());

    choose(p, cRandStr);
    QCOMPARE(p.pagSetType->currentWidget(), p.tabStr);
    p.chkStrFull->click();
    QVERIFY(!p.txtStrDigit->isEnabled());
    QVERIFY(t.Columns[0].StrFull);
    // URL: no length, no filling.
    p.cmbStrType->setCurrentIndex(4);
    p.cmbStrTypeSelect();
    QVERIFY(!p.txtStrDigit->isVisible());
    QVERIFY(!p.chkStrFull->isVisible());
    QCOMPARE(t.Columns[0].StrType, 4);

    choose(p, cNone);
    QCOMPARE(p.pagSetType->currentWidget(), p.tabNone);
    QVERIFY(!p.txtNull->isEnabled());
    QCOMPARE(t.Columns[0].SetType, TSetType::stNone);

    choose(p, cVar);
    QCOMPARE(p.pagSetType->currentWidget(), p.tabVariable);
    choose(p, cIn);
    QCOMPARE(p.pagSetType->currentWidget(), p.tabIn);
    // Typing into the last row of the value grid adds an empty row.
    p.grdIn->SetCells(0, 0, QStringLiteral("x"));
    QCOMPARE(p.grdIn->RowCount(), 2);
    QCOMPARE(t.Columns[0].Variable, QStringList{QStringLiteral("x")});

    choose(p, cTemplate);
    QCOMPARE(p.pagSetType->currentWidget(), p.tabTemplate);
    choose(p, cLink);
    QCOMPARE(p.pagSetType->currentWidget(), p.tabLinkColumn);

    // A numeric column: 連番 then 乱数値(数値) renames the label back.
    TGenTable n = tableOf(column("i", "integer", false), kNone);
    p.SelectColumn(&n, 0, false);
    choose(p, cSeq);
    QVERIFY(!p.chkZeros->isEnabled());
    QVERIFY(!p.chkPrefix->isVisible());
    choose(p, cRandNum);
    QVERIFY(p.txtNumTo->isEnabled());
    QCOMPARE(p.lblMarume->text(), QStringLiteral("丸め単位"));
}

KV_TEST_MAIN(TestFdatagenColumn)
#include "test_fdatagen_column.moc"
