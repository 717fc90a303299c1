// The generator against the server: the catalogue reads and default set types of a parent and a
// child table, runs in each mode, commit blocks in both commit modes with failing rows and
// Escape, the check of fixed values inside the user's transaction, and the test run.
#include "fdatagen_catalog.h"
#include "fdatagen_run.h"
#include "fdatagen_settings.h"
#include "kvdb.h"
#include "kvdialogs_testutil.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvtest.h"

#include <QtTest>

#include <memory>

class TestFdatagenRun : public QObject {
    Q_OBJECT
    std::unique_ptr<KvTestDatabase> FDb;
    QTemporaryDir FDataDir;

    std::unique_ptr<TkvConnection> connect()
    {
        auto c = std::make_unique<TkvConnection>();
        c->SetParam(QStringLiteral("Server"), FDb->server().host);
        c->SetParam(QStringLiteral("Port"), FDb->server().port);
        c->SetParam(QStringLiteral("Database"), FDb->name());
        c->SetParam(QStringLiteral("User_Name"), FDb->server().user);
        c->SetParam(QStringLiteral("Password"), FDb->server().password);
        c->Open();
        return c;
    }
    qint64 count(const QString &Sql) const { return FDb->scalar(Sql).toLongLong(); }

    // The child table as the window opens it in the parent mode.
    TGenTable child(TkvConnection *c, bool Master)
    {
        TGenTable t = ReadGenTable(c, QStringLiteral("dg"), QStringLiteral("child"));
        SetDefaultTypes(t, Master, ReadGenColumnNames(c, QStringLiteral("dg"), QStringLiteral("parent")),
                        QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
        return t;
    }
    static TColParams &at(TGenTable &t, const QString &Name) { return t.Columns[t.IndexOf(Name)]; }

private slots:
    void initTestCase()
    {
        KvSubInitialize();
        CommonDataDir = FDataDir.path() + QLatin1Char('/');
    }
    void cleanupTestCase() { KvSubFinalize(); }
    void init()
    {
        FDb = std::make_unique<KvTestDatabase>(QStringLiteral("fdatagen"));
        KV_REQUIRE_DB(*FDb);
        QCOMPARE(KvLoadFixture(*FDb, QStringLiteral("datagen_fixture.sql")), QString());
        Option.DataGenCommit = 50;
        Option.UpdateToCommit = true;
    }
    void cleanup() { FDb.reset(); }

    // Keys, every unique constraint, the foreign key, defaults by pg_get_expr; the default set
    // types in the parent mode.
    void catalogueAndDefaults()
    {
        auto c = connect();
        TGenTable t = child(c.get(), true);
        QCOMPARE(t.Primary, (QStringList{"parent_id", "line_no"}));
        QCOMPARE(t.Unique, (QStringList{"uid", "slug"})); // both unique constraints
        QCOMPARE(t.Foreign1, QStringList{"parent_id"});
        QCOMPARE(t.Foreign2, QStringList{"id"});
        QCOMPARE(t.MasterSchema, QStringLiteral("dg"));
        QCOMPARE(t.MasterTable, QStringLiteral("parent"));
        QVERIFY(at(t, QStringLiteral("uid")).IdentityAlways);
        QVERIFY(at(t, QStringLiteral("uid")).Default.startsWith(QLatin1String("nextval(")));
        QCOMPARE(at(t, QStringLiteral("flag")).Default, QStringLiteral("true"));
        QCOMPARE(at(t, QStringLiteral("m_nn")).Length, 8);
        QCOMPARE(at(t, QStringLiteral("m_nn")).Scale, 2);
        QCOMPARE(at(t, QStringLiteral("v_nn")).Length, 20);
        QCOMPARE(at(t, QStringLiteral("v_nn")).TypeText, QStringLiteral("character varying(20)"));

        const QList<QPair<const char *, TSetType>> expected = {
            {"parent_id", TSetType::stMaster}, {"line_no", TSetType::stSeqNum}, {"uid", TSetType::stVar},
            {"slug", TSetType::stSeqNum},      {"s_nn", TSetType::stRandNum},   {"s_n", TSetType::stNone},
            {"i_nn", TSetType::stRandNum},     {"i_n", TSetType::stNone},       {"b_nn", TSetType::stRandNum},
            {"r_nn", TSetType::stRandNum},     {"d_nn", TSetType::stRandNum},   {"m_nn", TSetType::stRandNum},
            {"m_n", TSetType::stNone},         {"c_nn", TSetType::stRandStr},   {"c_n", TSetType::stRandStr},
            {"v_nn", TSetType::stRandStr},     {"v_n", TSetType::stRandStr},    {"t_nn", TSetType::stRandStr},
            {"t_n", TSetType::stRandStr},      {"dt_nn", TSetType::stRandDate}, {"dt_n", TSetType::stNone},
            {"tm_nn", TSetType::stRandTime},   {"tm_n", TSetType::stNone},      {"ts_nn", TSetType::stRandDtTm},
            {"ts_n", TSetType::stNone},        {"flag", TSetType::stNone},      {"made", TSetType::stNone}};
        for (const auto &e : expected)
            QVERIFY2(at(t, QLatin1String(e.first)).SetType == e.second, e.first);
        QCOMPARE(at(t, QStringLiteral("parent_id")).LinkColumn, QStringLiteral("id"));
        QVERIFY(at(t, QStringLiteral("slug")).StrFull);
        QVERIFY(!at(t, QStringLiteral("line_no")).StrFull);
        QCOMPARE(at(t, QStringLiteral("t_nn")).StrDigit, QStringLiteral("100"));
        // Key and unique columns are offered no random kinds; unsupported types only 未指定.
        QVERIFY(!GenOfferedSetTypes(at(t, QStringLiteral("slug")), t, true).contains(TSetType::stRandStr));
        QCOMPARE(GenOfferedSetTypes(at(t, QStringLiteral("flag")), t, true), QList<TSetType>{TSetType::stNone});
        QVERIFY(!GenOfferedSetTypes(at(t, QStringLiteral("v_nn")), t, false).contains(TSetType::stNone));

        // Outside the parent mode the foreign-key column is a key column like the other.
        TGenTable n = child(c.get(), false);
        QCOMPARE(at(n, QStringLiteral("parent_id")).SetType, TSetType::stSeqNum);
        TGenTable p = ReadGenTable(c.get(), QStringLiteral("dg"), QStringLiteral("parent"));
        SetDefaultTypes(p, false, {}, QDateTime::currentDateTime());
        QCOMPARE(at(p, QStringLiteral("id")).SetType, TSetType::stVar);
        QCOMPARE(at(p, QStringLiteral("id")).Variable.join(QString()), QStringLiteral("nextval('dg.parent_id_seq'::regclass)"));
        QCOMPARE(at(p, QStringLiteral("code")).SetType, TSetType::stSeqNum);
        QCOMPARE(at(p, QStringLiteral("name")).SetType, TSetType::stRandStr);

        // A table whose name holds "/" and "..": its settings file stays in the folder.
        TGenTable odd = ReadGenTable(c.get(), QStringLiteral("dg"), QStringLiteral("odd/../name"));
        QCOMPARE(odd.Columns.size(), 2);
        SaveGenSettings(odd.Table, {}, odd.Columns);
        const QString path = GenSettingsPath(odd.Table);
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(QDir::cleanPath(QFileInfo(path).absolutePath()), QDir::cleanPath(CommonDataDir + QStringLiteral("DATAGEN")));
    }

    void statements()
    {
        TGenTable t;
        t.Schema = QStringLiteral("s\"x");
        t.Table = QStringLiteral("T");
        t.Primary = QStringList{"k1", "k2"};
        for (const char *n : {"k1", "k2", "a", "b", "c"}) {
            TColParams c;
            c.ColumnName = QLatin1String(n);
            t.Columns << c;
        }
        t.Columns[0].SetType = TSetType::stSeqNum;
        t.Columns[1].SetType = TSetType::stVar;
        t.Columns[1].Variable = QStringList{"now()", "  + 1,"};
        t.Columns[3].SetType = TSetType::stRandStr;
        t.Columns[4].SetType = TSetType::stLink;
        t.Columns[4].LinkTable = QStringLiteral("L");
        t.Columns[4].LinkColumn = QStringLiteral("x");
        QCOMPARE(GenInsertSQL(t), QStringLiteral("INSERT INTO \"s\"\"x\".\"T\"(\"k1\", \"k2\", \"b\", \"c\") VALUES (:COL0, now()   + 1, :COL3, :COL4)"));
        QCOMPARE(GenUpdateSQL(t), QStringLiteral("UPDATE \"s\"\"x\".\"T\" SET \"b\" = :COL3, \"c\" = :COL4"));
        QCOMPARE(GenKeySQL(t, QStringLiteral("a > 1")), QStringLiteral("SELECT \"k1\",\"k2\" FROM \"s\"\"x\".\"T\"\nWHERE a > 1"));
        QCOMPARE(GenKeyCondition(t.Primary, {QStringLiteral("1"), QStringLiteral("o'k")}),
                 QStringLiteral("\nWHERE \"k1\" = '1' AND \"k2\" = 'o''k'"));
        TColParams l2 = t.Columns[4];
        l2.LinkColumn = QStringLiteral("y");
        TColParams l3 = t.Columns[4];
        l3.LinkOwner = QStringLiteral("o");
        t.Columns << l2 << l3;
        Option.UseLowerName = false; // names quoted only where they need it
        // A link kept without its schema is the generated table's, as the window shows it.
        const QStringList links = GenLinkQueries(t.Columns, t.Schema);
        QCOMPARE(links, (QStringList{"SELECT x, y FROM \"s\"\"x\".\"L\"", "SELECT x FROM o.\"L\""}));
        // A link table and column picked from the catalogue's lists whose names are complete quoted
        // identifiers ("L", quotes included): those, not their twins.
        TColParams twin = t.Columns[4];
        twin.LinkOwner = QStringLiteral("\"o\"");
        twin.LinkTable = QStringLiteral("\"L\"");
        twin.LinkColumn = QStringLiteral("\"x\"");
        QList<TColParams> twins{twin};
        QCOMPARE(GenLinkQueries(twins, t.Schema), QStringList{"SELECT \"\"\"x\"\"\" FROM \"\"\"o\"\"\".\"\"\"L\"\"\""});
        QCOMPARE(t.Columns[5].LinkQueryTabPos, 0);
        QCOMPARE(t.Columns[5].LinkQueryColPos, 1);
        QCOMPARE(t.Columns[6].LinkQueryTabPos, 1);
        QCOMPARE(t.Columns[6].LinkQueryColPos, 0);
        // Scratch names: 19 characters of the name and the time; two in one second differ.
        const QDateTime now(QDate(2024, 3, 4), QTime(5, 6, 7));
        const QString a = GenScratchName(QStringLiteral("abcdefghijklmnopqrstuvwxyz1234"), now);
        QCOMPARE(a, QStringLiteral("abcdefghijklmnopqrs0304050607"));
        QVERIFY(GenScratchName(QStringLiteral("abcdefghijklmnopqrstuvwxyz1234"), now) != a);
    }

    // A run in each mode writes the rows asked for.
    void eachMode()
    {
        auto c = connect();
        // 通常: the foreign key takes the parent's ids from a link table.
        TGenTable t = child(c.get(), false);
        TColParams &pid = at(t, QStringLiteral("parent_id"));
        pid.SetType = TSetType::stLink;
        pid.LinkOwner = QStringLiteral("dg");
        pid.LinkTable = QStringLiteral("parent");
        pid.LinkColumn = QStringLiteral("id");
        TGenRunSettings run;
        run.Count = 30;
        QVERIFY(GenInputCheck(t, run, c.get()).Ok());
        TkvDataGenRun normal(c.get(), t, run);
        normal.Random.Seed(1);
        QStringList log;
        normal.Log = [&](const QString &l) { log << l; };
        normal.Execute();
        QVERIFY2(normal.Failed() == 0, qPrintable(log.join(QLatin1Char('\n'))));
        QCOMPARE(normal.Committed(), 30);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM dg.child")), 30);
        QCOMPARE(count(QStringLiteral("SELECT count(DISTINCT parent_id) FROM dg.child WHERE parent_id BETWEEN 1 AND 4")), 4);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM dg.child WHERE slug ~ '^0{10}\\d\\d$' AND s_nn >= 0")), 30);
        QVERIFY(log.contains(QStringLiteral("30 件のデータを確定")));
        QCOMPARE(log.last(), QStringLiteral("データ作成処理が終了しました。"));

        // Parent mode: children per parent within the counts.
        FDb->exec(QStringLiteral("DELETE FROM dg.child"));
        TGenTable m = child(c.get(), true);
        TColParams &slug = at(m, QStringLiteral("slug"));
        slug.SetType = TSetType::stVar;
        slug.Variable = QStringList{"substr(md5(random()::text), 1, 12)"};
        run.Mode = TGenMode::Master;
        run.MasterSchema = QStringLiteral("dg");
        run.MasterTable = QStringLiteral("parent");
        run.CountFrom = 2;
        run.CountTo = 2;
        QVERIFY(GenInputCheck(m, run, c.get()).Ok());
        TkvDataGenRun exact(c.get(), m, run);
        exact.Execute();
        QCOMPARE(exact.Failed(), 0);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM dg.child")), 8);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM (SELECT parent_id FROM dg.child GROUP BY 1 HAVING count(*) = 2) x")), 4);
        FDb->exec(QStringLiteral("DELETE FROM dg.child"));
        run.CountFrom = 1;
        run.CountTo = 3;
        TkvDataGenRun ranged(c.get(), m, run);
        ranged.Random.Seed(5);
        ranged.Execute();
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM (SELECT parent_id FROM dg.child GROUP BY 1 HAVING count(*) BETWEEN 1 AND 3) x")), 4);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM dg.child")), ranged.Committed());

        // Update mode: the rows of the condition change, the key columns never.
        const QString keysBefore = FDb->scalar(QStringLiteral("SELECT string_agg(parent_id || '/' || line_no, ',' ORDER BY parent_id, line_no) FROM dg.child"));
        TGenTable u = child(c.get(), false);
        for (TColParams &col : u.Columns)
            if (!u.IsPrimary(col.ColumnName))
                col.ClearSettings();
        at(u, QStringLiteral("v_n")).SetType = TSetType::stVar;
        at(u, QStringLiteral("v_n")).Variable = QStringList{"'upd'"};
        at(u, QStringLiteral("i_n")).SetType = TSetType::stSeqNum;
        at(u, QStringLiteral("i_n")).NumFrom = 100;
        at(u, QStringLiteral("i_n")).Marume = 1;
        TGenRunSettings up;
        up.Mode = TGenMode::Update;
        up.Where = QStringLiteral("line_no = 1");
        QVERIFY(GenInputCheck(u, up, c.get()).Ok());
        TkvDataGenRun update(c.get(), u, up);
        update.Execute();
        QCOMPARE(update.Failed(), 0);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM dg.child WHERE line_no = 1 AND v_n = 'upd' AND i_n >= 100")), 4);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM dg.child WHERE line_no <> 1 AND v_n = 'upd'")), 0);
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(parent_id || '/' || line_no, ',' ORDER BY parent_id, line_no) FROM dg.child")), keysBefore);
    }

    // The parent mode under a parent whose name is a complete quoted identifier: one child per row
    // of that table, none of its twin's.
    void parentNamedLikeAQuotedIdentifier()
    {
        auto c = connect();
        TGenTable t = ReadGenTable(c.get(), QStringLiteral("dg"), QStringLiteral("kid"));
        QCOMPARE(t.MasterTable, QStringLiteral("\"parent\""));
        SetDefaultTypes(t, true, ReadGenColumnNames(c.get(), QStringLiteral("dg"), t.MasterTable), QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
        QVERIFY(at(t, QStringLiteral("parent_id")).SetType == TSetType::stMaster);
        TGenRunSettings run;
        run.Mode = TGenMode::Master;
        run.MasterSchema = t.MasterSchema;
        run.MasterTable = t.MasterTable;
        run.CountFrom = 1;
        run.CountTo = 1;
        QVERIFY(GenInputCheck(t, run, c.get()).Ok());
        TkvDataGenRun gen(c.get(), t, run);
        QStringList log;
        gen.Log = [&](const QString &l) { log << l; };
        gen.Execute();
        QVERIFY2(gen.Failed() == 0, qPrintable(log.join(QLatin1Char('\n'))));
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(parent_id::text, ',' ORDER BY parent_id) FROM dg.kid")),
                 QStringLiteral("101,102"));
    }

    // 120 rows, blocks of 50, rows 60 and 120 fail their CHECK: the log and what the server
    // holds agree, in both commit modes.
    void commitBlocks_data()
    {
        QTest::addColumn<bool>("explicitMode");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<bool>("tick");
        QTest::addColumn<int>("escapeAt");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("questions");
        QTest::addColumn<QStringList>("logged");
        for (bool ex : {false, true}) {
            const QString m = ex ? QStringLiteral("explicit: ") : QStringLiteral("auto-commit: ");
            QTest::newRow(qPrintable(m + QStringLiteral("go on at each error"))) << ex << QList<int>{IDYES, IDYES} << false << 0 << 118 << 2
                << QStringList{"50 件のデータを確定", "100 件のデータを確定", "118 件のデータを確定"};
            QTest::newRow(qPrintable(m + QStringLiteral("ignore later errors"))) << ex << QList<int>{IDYES} << true << 0 << 118 << 1
                << QStringList{"50 件のデータを確定", "100 件のデータを確定", "118 件のデータを確定"};
            QTest::newRow(qPrintable(m + QStringLiteral("stop at the first error"))) << ex << QList<int>{IDNO} << false << 0 << 59 << 1
                << QStringList{"50 件のデータを確定", "59 件のデータを確定"};
            QTest::newRow(qPrintable(m + QStringLiteral("escape in the second block"))) << ex << QList<int>{} << false << 76 << 50 << 0
                << QStringList{"50 件のデータを確定", "処理を中断しました。", "50 件のデータが確定済みです。"};
            QTest::newRow(qPrintable(m + QStringLiteral("escape in the first block"))) << ex << QList<int>{} << false << 30 << 0 << 0
                << QStringList{"処理を中断しました。", "0 件のデータが確定済みです。"};
        }
    }
    void commitBlocks()
    {
        QFETCH(bool, explicitMode);
        QFETCH(QList<int>, answers);
        QFETCH(bool, tick);
        QFETCH(int, escapeAt);
        QFETCH(int, rows);
        QFETCH(int, questions);
        QFETCH(QStringList, logged);
        auto c = connect();
        Option.UpdateToCommit = !explicitMode;
        if (explicitMode) {
            // The connection window keeps a transaction open; the user has a row pending in it.
            c->Exec(QStringLiteral("BEGIN"));
            c->Exec(QStringLiteral("INSERT INTO dg.mine VALUES (1)"));
        }
        TGenTable t = ReadGenTable(c.get(), QStringLiteral("dg"), QStringLiteral("blocks"));
        for (TColParams &col : t.Columns) {
            col.SetType = TSetType::stSeqNum;
            col.NumFrom = 1;
            col.Marume = 1;
        }
        TGenRunSettings run;
        run.Count = 120;
        TkvDataGenRun r(c.get(), t, run);
        QStringList log;
        r.Log = [&](const QString &l) { log << l; };
        int polls = 0;
        r.Escape = [&] { return escapeAt > 0 && ++polls >= escapeAt; };
        KvDialogAnswers dialogs(IDYES);
        dialogs.script = answers;
        if (tick)
            dialogs.tick = QStringList{"以降のエラーを無視する"};
        r.Execute();

        QCOMPARE(dialogs.requests.size(), questions);
        for (const TkvDialogRequest &q : dialogs.requests) {
            QCOMPARE(q.Text, QStringLiteral("データ生成中にエラーが発生しました。\r\n処理を継続しますか？"));
            QCOMPARE(q.Options, QStringList{"以降のエラーを無視する"});
        }
        QCOMPARE(r.Committed(), qint64(rows));
        // Another session sees what was committed, and nothing else.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM dg.blocks")), qint64(rows));
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM dg.blocks WHERE v % 60 = 0")), 0);
        for (const QString &l : logged)
            QVERIFY2(log.contains(l), qPrintable(l + QStringLiteral(" / ") + log.join(QLatin1Char('|'))));
        // " 件のデータを確定" is never logged for rows the server does not hold.
        for (const QString &l : log)
            if (l.endsWith(QLatin1String(" 件のデータを確定")))
                QVERIFY(l.section(QLatin1Char(' '), 0, 0).toInt() <= rows);
        QCOMPARE(c->InTransaction(), explicitMode);
        if (explicitMode) {
            // The session works on: the open transaction is usable.
            c->Exec(QStringLiteral("SELECT 1"));
            if (rows == 0) // nothing committed: the user's row is still pending, not undone
                QCOMPARE(count(QStringLiteral("SELECT count(*) FROM dg.mine")), 0);
            TkvQuery q;
            q.SetConnection(c.get());
            q.SetSQL(QStringLiteral("SELECT count(*) FROM dg.mine"));
            q.Open();
            QCOMPARE(q.AsString(0), QStringLiteral("1"));
            c->Exec(QStringLiteral("ROLLBACK"));
        }
    }

    // A run in which every row fails commits nothing: the user's pending row stays pending, and
    // no " 件のデータを確定" is logged.
    void noRowNoCommit()
    {
        auto c = connect();
        Option.UpdateToCommit = false;
        c->Exec(QStringLiteral("BEGIN"));
        c->Exec(QStringLiteral("INSERT INTO dg.mine VALUES (3)"));
        TGenTable t = ReadGenTable(c.get(), QStringLiteral("dg"), QStringLiteral("blocks"));
        for (TColParams &col : t.Columns) {
            col.SetType = TSetType::stSeqNum;
            col.NumFrom = 60;
            col.Marume = 60; // every value fails the CHECK
        }
        TGenRunSettings run;
        run.Count = 75;
        TkvDataGenRun r(c.get(), t, run);
        QStringList log;
        r.Log = [&](const QString &l) { log << l; };
        int asked = 0;
        r.AskContinue = [&](const QString &, bool &IgnoreLater) {
            ++asked;
            IgnoreLater = true;
            return true;
        };
        r.Execute();
        QCOMPARE(asked, 1);
        QCOMPARE(r.Committed(), 0);
        QCOMPARE(r.Failed(), 75);
        for (const QString &l : log)
            QVERIFY(!l.endsWith(QLatin1String("件のデータを確定")));
        QVERIFY(c->InTransaction());
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM dg.mine")), 0); // not committed by the run
        TkvQuery q;
        q.SetConnection(c.get());
        q.SetSQL(QStringLiteral("SELECT count(*) FROM dg.mine"));
        q.Open();
        QCOMPARE(q.AsString(0), QStringLiteral("1")); // nor undone
    }

    // The check of fixed values commits nothing the user holds and leaves the transaction usable.
    void fixedValueCheck()
    {
        auto c = connect();
        c->Exec(QStringLiteral("BEGIN"));
        c->Exec(QStringLiteral("INSERT INTO dg.mine VALUES (2)"));
        QVERIFY(GenFixedValueWorks(c.get(), QStringLiteral("'word'")));
        QVERIFY(!GenFixedValueWorks(c.get(), QStringLiteral("word")));
        QVERIFY(GenFixedValueWorks(c.get(), QStringLiteral("(SELECT max(id) FROM dg.mine)")));
        QVERIFY(c->InTransaction());
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM dg.mine")), 0); // still uncommitted
        TkvQuery q;
        q.SetConnection(c.get());
        q.SetSQL(QStringLiteral("SELECT count(*) FROM dg.mine"));
        q.Open();
        QCOMPARE(q.AsString(0), QStringLiteral("1"));
        q.Close();
        c->Exec(QStringLiteral("ROLLBACK"));
        // Outside a transaction the check leaves none open.
        QVERIFY(!GenFixedValueWorks(c.get(), QStringLiteral("word")));
        QVERIFY(!c->InTransaction());

        TGenTable t = ReadGenTable(c.get(), QStringLiteral("dg"), QStringLiteral("mine"));
        t.Columns[0].SetType = TSetType::stVar;
        t.Columns[0].Variable = QStringList{"word"};
        TGenRunSettings run;
        run.Count = 1;
        const TGenCheck check = GenInputCheck(t, run, c.get());
        QCOMPARE(check.Message, QStringLiteral("固定値として設定された値が無効です。"));
        QCOMPARE(check.Column, 0);
    }

    // The test run: at most 100 rows, the scratch table gone, the real table unchanged, twice in
    // one second.
    void testRun()
    {
        auto c = connect();
        FDb->exec(QStringLiteral("INSERT INTO dg.blocks VALUES (1000, 1001)"));
        TGenTable t = ReadGenTable(c.get(), QStringLiteral("dg"), QStringLiteral("blocks"));
        for (TColParams &col : t.Columns) {
            col.SetType = TSetType::stSeqNum;
            col.NumFrom = 1;
            col.Marume = 1;
        }
        t.Columns[1].Marume = 60; // 1, 61, 121, ...: no CHECK failure within the first 100
        TGenRunSettings run;
        run.Count = 500;
        for (int i = 0; i < 2; ++i) {
            TkvDataGenRun r(c.get(), t, run);
            TkvQuery show;
            const TGenTestResult res = r.Test(&show);
            QCOMPARE(res.Error, QString());
            QCOMPARE(res.Rows.size(), 100);
            QCOMPARE(res.Columns, (QStringList{"id", "v"}));
            QCOMPARE(res.Rows.first().first().toString(), QStringLiteral("1"));
            QCOMPARE(show.RecordCount(), 100); // the shown rows outlive the scratch table
            QString bare = res.ScratchName.mid(1, res.ScratchName.size() - 2);
            QCOMPARE(count(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = '%1'").arg(bare)), 0);
        }
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM dg.blocks")), 1);
        QVERIFY(!c->InTransaction());

        // A failing row ends the test with its error; the scratch table is still dropped.
        t.Columns[1].Marume = 1;
        TkvDataGenRun bad(c.get(), t, run);
        const TGenTestResult res = bad.Test();
        QVERIFY(res.Error.contains(QStringLiteral("blocks_v_check")));
        QCOMPARE(res.Rows.size(), 59);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname LIKE 'blocks%' AND relkind = 'r'")), 1);

        // Update mode: at most 100 rows copied and updated on the copy alone.
        TGenRunSettings up;
        up.Mode = TGenMode::Update;
        t.Columns[1].NumFrom = 7001;
        TkvDataGenRun upd(c.get(), t, up);
        const TGenTestResult ur = upd.Test();
        QCOMPARE(ur.Rows.size(), 1);
        QCOMPARE(ur.Rows.first().at(1).toString(), QStringLiteral("7001"));
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT v FROM dg.blocks")), QStringLiteral("1001"));
    }
};

KV_TEST_MAIN(TestFdatagenRun)
#include "test_fdatagen_run.moc"
