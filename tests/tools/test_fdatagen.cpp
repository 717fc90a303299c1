// The test-data generator window against the test server: a parent and a child table open with
// the default set types, a run in each mode writes the rows asked for, the test run shows at most
// 100 rows and leaves the table as it was, the pages follow the set types, and the table
// window's 生成(&W) opens the window.
#include "fdatagen.h"
#include "fdatagen_column.h"
#include "fdatagen_settings.h"
#include "fobject.h"
#include "ftable.h"
#include "kvcomctrls.h"
#include "kvdb.h"
#include "kvdialogs_testutil.h"
#include "kvmemo.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvsub_types.h"
#include "kvtest.h"
#include "kvwait.h"
#include "kvwindowhost_testutil.h"
#include "rdata.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QtTest>

#include <functional>

namespace {

const QString AskLoad = QStringLiteral("前回の設定値を読み込みますか？");

// Opens the window on gen.Table as the table window's command does, runs Body in it and closes
// it again.
void withWindow(TfrmObject *Owner, const QString &Table, const std::function<void(TfrmDataGenerate *)> &Body)
{
    bool ran = false;
    TfrmDataGenerate::ShownHook() = [&](TfrmDataGenerate *w) {
        struct Close {
            TfrmDataGenerate *w;
            ~Close() { w->close(); }
        } close{w};
        ran = true;
        Body(w);
    };
    TfrmDataGenerate::ShowWindow(Owner, QStringLiteral("gen"), Table);
    TfrmDataGenerate::ShownHook() = {};
    QVERIFY2(ran, "the window did not open");
}

int rowOf(TfrmDataGenerate *w, const QString &Column)
{
    for (int i = 0; i < w->lstColumn->topLevelItemCount(); ++i)
        if (w->lstColumn->topLevelItem(i)->text(0) == Column)
            return i;
    return -1;
}

QString listText(TfrmDataGenerate *w, const QString &Column, int Field)
{
    const int row = rowOf(w, Column);
    return row < 0 ? QStringLiteral("<no column>") : w->lstColumn->topLevelItem(row)->text(Field);
}

// Selects a column and chooses a set type as the user does.
void choose(TfrmDataGenerate *w, const QString &Column, const QString &Caption)
{
    w->SelectColumn(rowOf(w, Column));
    QComboBox *c = w->fraColumn->cmbSetType;
    const int i = c->findText(Caption);
    QVERIFY2(i >= 0, qPrintable(Column + QLatin1Char(' ') + Caption));
    c->setCurrentIndex(i);
    w->fraColumn->cmbSetTypeSelect();
}

void typeInto(QLineEdit *e, const QString &Text)
{
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, Text);
}

void removeSettings(const QString &Table)
{
    QFile::remove(GenSettingsPath(Table));
}

void shot(QWidget *w, const QString &Name)
{
    const QString dir = qEnvironmentVariable("KV_SHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    w->grab().save(dir + QLatin1Char('/') + Name + QStringLiteral(".png"));
}

// The settings a child run needs beyond the defaults: the time columns have no default that
// their lists offer, and a smallint takes a range that fits it.
void childSettings(TfrmDataGenerate *w)
{
    choose(w, QStringLiteral("t_nn"), QStringLiteral("乱数値(時間)"));
    w->fraColumn->dtpFromTime->setTime(QTime(9, 0, 0));
    w->fraColumn->dtpToTime->setTime(QTime(17, 0, 0));
    choose(w, QStringLiteral("ts_nn"), QStringLiteral("乱数値(日時)"));
    choose(w, QStringLiteral("sm_nn"), QStringLiteral("乱数値(数値)"));
    typeInto(w->fraColumn->txtNumFrom, QStringLiteral("1"));
    typeInto(w->fraColumn->txtNumTo, QStringLiteral("100"));
}

const char *kChildRows =
    "INSERT INTO gen.child (parent_id, seq_no, sm_nn, i_nn, bi_nn, r_nn, dp_nn, nu_nn, ch_nn, vc_nn, tx_nn, d_nn, t_nn, ts_nn) "
    "SELECT p.id, s, 1, 2, 3, 4, 5, 6, 'c', 'v', 't', date '2020-01-01', time '10:00', timestamp '2020-01-01 10:00' "
    "FROM gen.parent p, generate_series(1, 3) s";

} // namespace

class TestFdatagen : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void opensWithDefaults_data();
    void opensWithDefaults();
    void runNormal();
    void runMaster();
    void runUpdate();
    void inputCheck();
    void failingRowsAndEscape();
    void testRun();
    void pagesOfSetTypes_data();
    void pagesOfSetTypes();
    void tableWindowCommand();

private:
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost host;
};

void TestFdatagen::initTestCase()
{
    KvSubInitialize();
    KvResetOptions();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("kvgen"));
    KV_REQUIRE_DB(*FDb);
    QCOMPARE(KvLoadFixture(*FDb, QStringLiteral("datagen_window_fixture.sql")), QString());
    host.Start(*FDb, QStringLiteral("gen"), QSize(1300, 900));
    QVERIFY(host.Form);
    KvRegisterDataGenerateWindow();
    KvRegisterTableWindow();
}

void TestFdatagen::init()
{
    removeSettings(QStringLiteral("parent"));
    removeSettings(QStringLiteral("child"));
    QCOMPARE(FDb->exec(QStringLiteral("TRUNCATE gen.child, gen.parent RESTART IDENTITY")), QString());
}

void TestFdatagen::cleanupTestCase()
{
    host.Stop();
    FDb.reset();
    KvSubFinalize();
}

void TestFdatagen::opensWithDefaults_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("setType");
    QTest::addColumn<QString>("params");
    const QString seq = QStringLiteral("連番"), randNum = QStringLiteral("乱数値(数値)"),
                  randStr = QStringLiteral("乱数値(文字)"), none = QStringLiteral("未指定"), var = QStringLiteral("固定値");
    auto row = [](const char *Table, const char *Column, const QString &Set, const QString &Params) {
        QTest::addRow("%s.%s", Table, Column) << QString::fromLatin1(Table) << QString::fromLatin1(Column) << Set << Params;
    };
    // An identity key draws from its sequence as a serial does; both unique constraints count.
    row("parent", "id", var, QStringLiteral("nextval('gen.parent_id_seq'::regclass)"));
    row("parent", "code", seq, QStringLiteral("1～(1)"));
    row("parent", "code2", seq, QStringLiteral("1～(1)"));
    row("parent", "name", randStr, QStringLiteral("英字のみ"));
    // The child opens in the parent mode: its single-column foreign key names the parent.
    row("child", "parent_id", QStringLiteral("親テーブル値"), QStringLiteral("id"));
    row("child", "seq_no", seq, QStringLiteral("1～(1)"));
    // A default names its sequence with its schema (the run writes it into its statement, which
    // must reach that sequence whatever path the session has then).
    row("child", "child_no", var, QStringLiteral("nextval('gen.child_child_no_seq'::regclass)"));
    row("child", "status", var, QStringLiteral("'new'::character varying"));
    for (const char *c : {"sm_nn", "i_nn", "bi_nn", "r_nn", "dp_nn", "nu_nn"})
        row("child", c, randNum, QString());
    for (const char *c : {"sm_n", "i_n", "bi_n", "r_n", "dp_n", "nu_n", "d_n", "t_n", "ts_n"})
        row("child", c, none, QString());
    for (const char *c : {"ch_nn", "ch_n", "vc_nn", "vc_n", "tx_nn", "tx_n"})
        row("child", c, randStr, QStringLiteral("英字のみ"));
    // Today to today: "%1" is the day the window opened on.
    row("child", "d_nn", QStringLiteral("乱数値(日付)"), QStringLiteral("%1～%1"));
    // NOT NULL time columns take the random kind of their own type (from now to now: "*").
    row("child", "t_nn", QStringLiteral("乱数値(時間)"), QStringLiteral("*"));
    row("child", "ts_nn", QStringLiteral("乱数値(日時)"), QStringLiteral("*"));
}

void TestFdatagen::opensWithDefaults()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, setType);
    QFETCH(QString, params);
    KvDialogAnswers answers(IDYES);
    const QDate openedOn = QDate::currentDate();
    withWindow(host.Form, table, [&](TfrmDataGenerate *w) {
        QCOMPARE(w->windowTitle(), QStringLiteral("データ生成ツール"));
        QCOMPARE(w->txtName->text(), table);
        QCOMPARE(listText(w, column, 3), setType);
        if (params.contains(QLatin1String("%1"))) {
            // The day before or after, across midnight.
            const QString shown = listText(w, column, 4);
            const QString day = openedOn.toString(QStringLiteral("yyyy/MM/dd"));
            QCOMPARE(shown, shown == params.arg(day) ? params.arg(day) : params.arg(QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"))));
        } else if (params == QLatin1String("*"))
            QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d(:\\d\\d)?～"))
                        .match(listText(w, column, 4))
                        .hasMatch());
        else
            QCOMPARE(listText(w, column, 4), params);
        QCOMPARE(w->lstColumn->topLevelItem(0)->isSelected(), true);
        if (table == QLatin1String("child")) {
            QVERIFY(w->rdoMaster->isChecked());
            QCOMPARE(w->cmbMasterSchema->currentText(), QStringLiteral("gen"));
            QCOMPARE(w->cmbMasterTable->currentText(), QStringLiteral("parent"));
            QCOMPARE(w->MasterColumns(), (QStringList{"id", "code", "code2", "name"}));
            QCOMPARE(listText(w, QStringLiteral("i_nn"), 2), QStringLiteral("Y"));
            QCOMPARE(listText(w, QStringLiteral("vc_n"), 1), QStringLiteral("character varying(20)"));
        } else {
            QVERIFY(w->rdoNormal->isChecked());
            QVERIFY(!w->cmbMasterTable->isEnabled());
        }
    });
    // No settings file yet: nothing was offered.
    QVERIFY(!answers.shown(AskLoad));
}

void TestFdatagen::runNormal()
{
    KvDialogAnswers answers(IDYES);
    withWindow(host.Form, QStringLiteral("parent"), [&](TfrmDataGenerate *w) {
        typeInto(w->txtCount, QStringLiteral("25"));
        QVERIFY(w->btnExecClick());
        QCOMPARE(w->pagGenerate->currentWidget(), w->tabLog);
        QVERIFY(w->txtLog->text().contains(QStringLiteral("25 件のデータを確定")));
        shot(w, QStringLiteral("run-log"));
    });
    QVERIFY(answers.shown(QStringLiteral("データを生成します。よろしいですか？")));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM gen.parent")), QStringLiteral("25"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(DISTINCT code) FROM gen.parent")), QStringLiteral("25"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT max(id) - min(id) FROM gen.parent")), QStringLiteral("24"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT min(code) || '-' || max(code) FROM gen.parent")),
             QStringLiteral("0000000001-0000000025"));

    // Opened again, the window offers the settings of the run and reads them back.
    answers.clear();
    withWindow(host.Form, QStringLiteral("parent"), [&](TfrmDataGenerate *w) {
        QCOMPARE(w->txtCount->text(), QStringLiteral("25"));
        QCOMPARE(listText(w, QStringLiteral("code"), 3), QStringLiteral("連番"));
    });
    QVERIFY(answers.shown(AskLoad));
}

void TestFdatagen::runMaster()
{
    QCOMPARE(FDb->exec(QStringLiteral("INSERT INTO gen.parent (code) SELECT 'p' || g FROM generate_series(1, 8) g")), QString());
    KvDialogAnswers answers(IDYES);
    withWindow(host.Form, QStringLiteral("child"), [&](TfrmDataGenerate *w) {
        QVERIFY(w->rdoMaster->isChecked());
        typeInto(w->txtCountFrom, QStringLiteral("1"));
        typeInto(w->txtCountTo, QStringLiteral("3"));
        childSettings(w);
        QVERIFY(w->btnExecClick());
        QVERIFY2(!w->txtLog->text().contains(QStringLiteral("ERROR")), qPrintable(w->txtLog->text()));
    });
    QVERIFY(!answers.shown(QStringLiteral("エラーが発生しました")));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM gen.parent p WHERE NOT EXISTS "
                                      "(SELECT 1 FROM gen.child c WHERE c.parent_id = p.id)")),
             QStringLiteral("0"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM (SELECT parent_id FROM gen.child GROUP BY parent_id "
                                      "HAVING count(*) NOT BETWEEN 1 AND 3) x")),
             QStringLiteral("0"));
    // Children are numbered from 1 under each parent, and the defaults filled the rest.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM gen.child GROUP BY parent_id HAVING min(seq_no) <> 1 "
                                      "UNION ALL SELECT 0 LIMIT 1")),
             QStringLiteral("0"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM gen.child WHERE status <> 'new' OR sm_nn NOT BETWEEN 1 AND 100 "
                                      "OR t_nn NOT BETWEEN '09:00' AND '17:00'")),
             QStringLiteral("0"));
}

void TestFdatagen::runUpdate()
{
    QCOMPARE(FDb->exec(QStringLiteral("INSERT INTO gen.parent (code) SELECT 'p' || g FROM generate_series(1, 4) g")), QString());
    QCOMPARE(FDb->exec(QString::fromLatin1(kChildRows)), QString());
    const QString rowsSql = QStringLiteral("SELECT string_agg(c::text, '|' ORDER BY parent_id, seq_no) FROM gen.child c");
    const QString keysSql = QStringLiteral("SELECT string_agg(parent_id || ':' || seq_no, ',' ORDER BY parent_id, seq_no) "
                                           "FROM gen.child");
    const QString otherRows = QStringLiteral("SELECT string_agg(c::text, '|' ORDER BY parent_id, seq_no) FROM gen.child c "
                                             "WHERE seq_no <> 2");
    const QString keys = FDb->scalar(keysSql), others = FDb->scalar(otherRows);
    const QString childNos = FDb->scalar(QStringLiteral("SELECT string_agg(child_no::text, ',' ORDER BY parent_id) FROM gen.child "
                                                      "WHERE seq_no = 2"));
    KvDialogAnswers answers(IDYES);
    withWindow(host.Form, QStringLiteral("child"), [&](TfrmDataGenerate *w) {
        // A column on 親テーブル値 gets no setting outside the parent mode.
        choose(w, QStringLiteral("vc_n"), QStringLiteral("親テーブル値"));
        w->rdoUpdate->click();
        QCOMPARE(listText(w, QStringLiteral("vc_n"), 3), QString());
        QCOMPARE(w->Table().Columns[rowOf(w, QStringLiteral("vc_n"))].SetType, TSetType::stNone);
        QVERIFY(w->txtWhere->isEnabled());
        QVERIFY(!w->txtCountFrom->isEnabled());
        // 親テーブル値 is not offered outside the parent mode.
        w->SelectColumn(rowOf(w, QStringLiteral("vc_n")));
        QVERIFY(!w->fraColumn->OfferedCaptions().contains(QStringLiteral("親テーブル値")));
        w->txtWhere->setText(QStringLiteral("seq_no = 2"));
        childSettings(w);
        QVERIFY(w->btnExecClick());
        QVERIFY(w->txtLog->text().contains(QStringLiteral("4 件のデータを確定")));
    });
    QVERIFY(answers.shown(QStringLiteral("データを更新します。よろしいですか？")));
    // Keys untouched, rows outside the condition unchanged, and the fixed value (the serial's
    // nextval) assigned anew to the rows within it.
    QCOMPARE(FDb->scalar(keysSql), keys);
    QCOMPARE(FDb->scalar(otherRows), others);
    QVERIFY(FDb->scalar(QStringLiteral("SELECT string_agg(child_no::text, ',' ORDER BY parent_id) FROM gen.child "
                                     "WHERE seq_no = 2")) != childNos);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM gen.child WHERE seq_no = 2 AND sm_nn BETWEEN 1 AND 100 "
                                      "AND t_nn BETWEEN '09:00' AND '17:00'")),
             QStringLiteral("4"));
}

// A failed check names the column, selects it and runs nothing.
void TestFdatagen::inputCheck()
{
    KvDialogAnswers answers(IDYES);
    withWindow(host.Form, QStringLiteral("parent"), [&](TfrmDataGenerate *w) {
        QVERIFY(!w->btnExecClick());
        QCOMPARE(answers.last(), QStringLiteral("作成件数を入力して下さい。"));
        typeInto(w->txtCount, QStringLiteral("-5"));
        QCOMPARE(w->txtCount->text(), QStringLiteral("5"));
        choose(w, QStringLiteral("name"), QStringLiteral("固定値"));
        w->fraColumn->txtVariable->setText(QStringLiteral("bare_word"));
        w->SelectColumn(0);
        QVERIFY(!w->btnTestClick());
        QCOMPARE(answers.last(), QStringLiteral("固定値として設定された値が無効です。"));
        QCOMPARE(w->lstColumn->currentItem()->text(0), QStringLiteral("name"));
        QCOMPARE(w->pagGenerate->currentWidget(), w->tabOption);
        w->fraColumn->txtVariable->setText(QStringLiteral("'quoted'"));
        w->rdoUpdate->click();
        QVERIFY(w->btnExecClick());
    });
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM gen.parent")), QStringLiteral("0"));
}

// Rows failing the CHECK ask the question once when its box is ticked, and the other rows stay;
// Escape pressed in the middle of a run ends it with what was committed.
void TestFdatagen::failingRowsAndEscape()
{
    QCOMPARE(FDb->exec(QStringLiteral("INSERT INTO gen.parent (code) SELECT 'p' || g FROM generate_series(1, 3) g")), QString());
    const QString ask = QStringLiteral("データ生成中にエラーが発生しました。\r\n処理を継続しますか？");
    {
        KvDialogAnswers answers(IDYES);
        answers.tick << QStringLiteral("以降のエラーを無視する");
        withWindow(host.Form, QStringLiteral("child"), [&](TfrmDataGenerate *w) {
            typeInto(w->txtCountFrom, QStringLiteral("2"));
            typeInto(w->txtCountTo, QStringLiteral("2"));
            childSettings(w);
            // The first child of every parent gets 0, which the CHECK refuses.
            choose(w, QStringLiteral("seq_no"), QStringLiteral("連番"));
            typeInto(w->fraColumn->txtNumFrom, QStringLiteral("0"));
            typeInto(w->fraColumn->txtMarume, QStringLiteral("1"));
            QVERIFY(w->btnExecClick());
            QVERIFY(w->txtLog->text().contains(QStringLiteral("child_seq_positive")));
            QVERIFY(w->txtLog->text().contains(QStringLiteral("3 件のデータを確定")));
        });
        QCOMPARE(answers.texts.count(ask), 1);
        QCOMPARE(answers.options(), QStringList{QStringLiteral("以降のエラーを無視する")});
    }
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) || ':' || min(seq_no) || ':' || max(seq_no) FROM gen.child")),
             QStringLiteral("3:1:1"));

    // Escape pressed while the first error is asked (its box ticked) ends the run: the block in
    // progress is undone and nothing further is written. The settings of the run above are read
    // back.
    QCOMPARE(FDb->exec(QStringLiteral("DELETE FROM gen.child; "
                                      "INSERT INTO gen.parent (code) SELECT 'q' || g FROM generate_series(1, 37) g")),
             QString());
    KvDialogAnswers answers(IDYES);
    answers.tick << QStringLiteral("以降のエラーを無視する");
    answers.edit = [&](TkvDialogRequest &r) {
        if (r.Text == ask)
            KvEscapePoll::SimulateEscape();
    };
    withWindow(host.Form, QStringLiteral("child"), [&](TfrmDataGenerate *w) {
        QCOMPARE(listText(w, QStringLiteral("seq_no"), 4), QStringLiteral("(1)"));
        QVERIFY(w->btnExecClick());
        QVERIFY2(w->txtLog->text().contains(QStringLiteral("処理を中断しました。")), qPrintable(w->txtLog->text()));
        QVERIFY(!w->txtLog->text().contains(QStringLiteral("件のデータを確定\n")));
    });
    QVERIFY(answers.shown(QStringLiteral("前回の設定値を読み込みますか？")));
    QCOMPARE(answers.texts.count(ask), 1);
    // Of 80 rows (40 parents, 2 children each, 40 of them good) none stays.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM gen.child")), QStringLiteral("0"));
}

void TestFdatagen::testRun()
{
    QCOMPARE(FDb->exec(QStringLiteral("INSERT INTO gen.parent (code) VALUES ('keep')")), QString());
    const QString before = FDb->scalar(QStringLiteral("SELECT string_agg(relname, ',' ORDER BY relname) FROM pg_class c "
                                                    "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE nspname = 'gen'"));
    KvDialogAnswers answers(IDYES);
    withWindow(host.Form, QStringLiteral("parent"), [&](TfrmDataGenerate *w) {
        typeInto(w->txtCount, QStringLiteral("500"));
        // The identity key and the unique code start above the row that is there.
        choose(w, QStringLiteral("id"), QStringLiteral("連番"));
        typeInto(w->fraColumn->txtNumFrom, QStringLiteral("1000"));
        typeInto(w->fraColumn->txtMarume, QStringLiteral("1"));
        QVERIFY2(w->btnTestClick(), qPrintable(answers.texts.join(QLatin1Char('|'))));
        QVERIFY(w->fraData->isVisible());
        QVERIFY(!w->txtLog->isVisible());
        QCOMPARE(w->pagGenerate->currentWidget(), w->tabLog);
        QVERIFY(w->fraData->qryData->Active());
        QCOMPARE(w->fraData->qryData->RecordCount(), 100);
        QCOMPARE(w->fraData->qryData->FieldCount(), 4);
        QVERIFY(w->fraData->VisibleGrid()->isVisible());
        QCOMPARE(w->fraData->CellText(0, 0), QStringLiteral("1000"));
        QCOMPARE(w->fraData->CellText(99, 0), QStringLiteral("1099"));
        QVERIFY(!w->fraData->qryData->CanModify());
        shot(w, QStringLiteral("test-run"));
        // A second test run at once gets a scratch table of its own.
        QVERIFY(w->btnTestClick());
        QCOMPARE(w->fraData->qryData->RecordCount(), 100);
    });
    QVERIFY(answers.shown(QStringLiteral("データ生成のテストを行い")));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(code, ',') FROM gen.parent")), QStringLiteral("keep"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(relname, ',' ORDER BY relname) FROM pg_class c "
                                      "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE nspname = 'gen'")),
             before);
    QCOMPARE(FDb->scalar(QStringLiteral("SHOW client_encoding")), QStringLiteral("UTF8"));
}

void TestFdatagen::pagesOfSetTypes_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("page");
    const QList<std::tuple<const char *, const char *, const char *>> rows{
        {"vc_n", "未指定", "tabNone"},          {"i_n", "連番", "tabNumber"},
        {"d_n", "連番(日付)", "tabDate"},       {"t_n", "連番(時間)", "tabTime"},
        {"ts_n", "連番(日時)", "tabDtTm"},      {"i_n", "乱数値(数値)", "tabNumber"},
        {"vc_n", "乱数値(文字)", "tabStr"},     {"d_n", "乱数値(日付)", "tabDate"},
        {"t_n", "乱数値(時間)", "tabTime"},     {"ts_n", "乱数値(日時)", "tabDtTm"},
        {"vc_n", "選択値", "tabIn"},            {"vc_n", "固定値", "tabVariable"},
        {"vc_n", "テンプレート", "tabTemplate"}, {"vc_n", "リンクテーブル値", "tabLinkColumn"},
        {"vc_n", "親テーブル値", "tabMasterColumn"}};
    int n = 0;
    for (const auto &[column, caption, page] : rows)
        QTest::addRow("%02d %s", n++, page) << QString::fromLatin1(column) << QString::fromUtf8(caption)
                                           << QString::fromLatin1(page);
}

// Each set type shows its own page (and the window is photographed on it when asked).
void TestFdatagen::pagesOfSetTypes()
{
    QFETCH(QString, column);
    QFETCH(QString, caption);
    QFETCH(QString, page);
    KvDialogAnswers answers(IDYES);
    withWindow(host.Form, QStringLiteral("child"), [&](TfrmDataGenerate *w) {
        choose(w, column, caption);
        QCOMPARE(w->fraColumn->pagSetType->currentWidget()->objectName(), page);
        QCOMPARE(listText(w, column, 3), caption);
        shot(w, QStringLiteral("page-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
    });
}

// The table window's 生成(&W) opens the window on its table.
void TestFdatagen::tableWindowCommand()
{
    KvDialogAnswers answers(IDYES);
    QWidget *table = host.Open(otTable, QStringLiteral("gen"), QStringLiteral("parent"));
    QVERIFY(table);
    auto *act = table->findChild<QAction *>(QStringLiteral("actDataGenerate"));
    QVERIFY(act);
    QVERIFY(act->isEnabled());
    QString opened;
    TfrmDataGenerate::ShownHook() = [&](TfrmDataGenerate *w) {
        opened = w->cmbSchema->currentText() + QLatin1Char('.') + w->txtName->text();
        w->close();
    };
    act->trigger();
    TfrmDataGenerate::ShownHook() = {};
    QCOMPARE(opened, QStringLiteral("gen.parent"));
    QVERIFY(!TfrmDataGenerate::Current());
}

KV_TEST_MAIN(TestFdatagen)
#include "test_fdatagen.moc"
