// The tablespace window's page of stored objects against the test server: every relation of the
// tablespace with the size the server counts (also before any VACUUM) and the totals; open
// through the connection window; moves of tables, indexes and materialized views between two
// tablespaces with and without OWNED BY (through the move dialog as a user fills it); drops in
// passes with errors ignored, where only what a statement dropped leaves the list; an object that
// went with a table dropped before it is no failure; a view and a TOAST table in the selection.
#include "fmain.h"
#include "fobject.h"
#include "ftbs.h"
#include "ftbs_contents.h"
#include "ftbs_contents_ddl.h"
#include "ftable.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvdialogs_testutil.h"
#include "kvdump_testutil.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvstdctl.h"
#include "kvsub_types.h"
#include "kvtbs_testutil.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

// Answers the move dialog as a user would: the target picked or typed, the kinds ticked, the
// owners typed, then OK (or Cancel).
struct MoveDialogAnswer {
    QString Target;
    bool Tables = false, Indexes = false, MViews = false;
    QString Owners;
    bool Ok = true;
    bool Seen = false;
    QStringList Listed; // the targets the dialog offered

    void Arm()
    {
        auto *timer = new QTimer;
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer] {
            auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!d || d->objectName() != QLatin1String("frmMoveTarget"))
                return;
            timer->stop();
            timer->deleteLater();
            Seen = true;
            auto *target = d->findChild<QComboBox *>(QStringLiteral("cmbTarget"));
            for (int i = 0; target && i < target->count(); ++i)
                Listed << target->itemText(i);
            if (target)
                target->setEditText(Target);
            d->findChild<QCheckBox *>(QStringLiteral("chkTable"))->setChecked(Tables);
            d->findChild<QCheckBox *>(QStringLiteral("chkIndex"))->setChecked(Indexes);
            d->findChild<QCheckBox *>(QStringLiteral("chkMView"))->setChecked(MViews);
            d->findChild<QLineEdit *>(QStringLiteral("txtOwner"))->setText(Owners);
            if (Ok)
                d->accept();
            else
                d->reject();
        });
        timer->start();
    }
};

} // namespace

class TestFTbsContents : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void sizesBeforeVacuum();
    void openedOnContentsPage();
    void openObjects();
    void notSuperUser();
    void moves_data();
    void moves();
    void moveSameTargetAndCancel();
    void explicitTransactionKept();
    void dropInPasses();
    void dropOneFailureShown();
    void goneWithItsTable_data();
    void goneWithItsTable();
    void viewAndToastInSelection();
    void toastOpenedLeavesOtherWindowsChangeable();
    void sizesAndMoveWholeAtOpenedSize();
    void cascadeForIndexesAndSequences_data();
    void cascadeForIndexesAndSequences();
    void screenshot();

private:
    QString tbs(const QString &Key) { return FTbs.Name(Key); }
    bool makeTbs(const QString &Name) { return FTbs.Make(*FDb, Name); }
    TfrmTBS *open(const QString &Name, TOpenMode Mode = omCross)
    {
        auto *w = FHost.Open<TfrmTBS>(otTablespace, QString(), Name, Mode);
        if (w && w->pagObject->currentWidget() != w->tabContents)
            w->pagObject->setCurrentWidget(w->tabContents);
        return w;
    }
    // The tablespace of a relation as the catalogue has it (the database's own is "").
    QString where(const QString &Relation) const
    {
        return FDb->scalar(QStringLiteral("SELECT coalesce(t.spcname, '') FROM pg_class c LEFT JOIN pg_tablespace t ON t.oid = c.reltablespace "
                                          "WHERE c.oid = %1::regclass")
                               .arg(KvTbsLiteral(Relation)));
    }
    static QStringList rowTexts(QTreeWidgetItem *Row)
    {
        QStringList t;
        for (int c = 0; c < 5; ++c)
            t << Row->text(c);
        return t;
    }
    static void select(TfraTbsContents *F, const QStringList &Names)
    {
        F->lstObject->clearSelection();
        for (const QString &n : Names) {
            QTreeWidgetItem *r = KvListRow(F->lstObject, n);
            QVERIFY2(r, qPrintable(n));
            r->setSelected(true);
        }
    }

    std::unique_ptr<KvTestDatabase> FDb;
    KvTestTablespaces FTbs{QStringLiteral("kvc")};
    KvWindowHost FHost;
    QString FUser, FTbsA, FTbsB;
};

void TestFTbsContents::initTestCase()
{
    KvSubInitialize();
    KvRegisterTablespaceWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("ftbscontents"));
    KV_REQUIRE_DB(*FDb);
    QVERIFY(FTbs.ok());
    FUser = QStringLiteral("kvc_usr_%1").arg(FTbs.Tag());
    QCOMPARE(FDb->exec(QStringLiteral("CREATE ROLE %1 LOGIN").arg(KvTbsIdent(FUser))), QString());
    FTbsA = tbs(QStringLiteral("a"));
    FTbsB = tbs(QStringLiteral("b b"));
    QVERIFY(makeTbs(FTbsA));
    QVERIFY(makeTbs(FTbsB));
    QCOMPARE(FDb->exec(QStringLiteral("GRANT CREATE ON TABLESPACE %1, %2 TO %3; CREATE SCHEMA s AUTHORIZATION %3; CREATE TABLE kv_mark (a int)")
                           .arg(KvTbsIdent(FTbsA), KvTbsIdent(FTbsB), KvTbsIdent(FUser))),
             QString());
}

void TestFTbsContents::cleanupTestCase()
{
    FHost.Stop();
    if (FDb) {
        FDb.reset();
        FTbs.DropAll({FUser});
    }
    KvSubFinalize();
}

void TestFTbsContents::init()
{
    KvResetOptions();
    Option.UseLowerName = true;
    Option.ShowDDL = false;
    FHost.Start(*FDb, QStringLiteral("public"));
    QVERIFY(FHost.Form);
}

void TestFTbsContents::cleanup()
{
    FHost.Stop();
    // Every test starts from empty tablespaces.
    FDb->exec(QStringLiteral("DROP SCHEMA IF EXISTS m CASCADE; DROP TABLE IF EXISTS big, a_ref, b_child, c_plain, lone CASCADE;"
                             "DROP VIEW IF EXISTS v_kv; DROP SEQUENCE IF EXISTS kv_seq CASCADE"));
}

void TestFTbsContents::sizesBeforeVacuum()
{
    // A table with rows, an index, and its TOAST table (in the table's tablespace); no VACUUM or
    // ANALYZE yet, so the page counts of the catalogue are all nothing.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE big (a int, t text) WITH (autovacuum_enabled = off) TABLESPACE %1;"
                                      "INSERT INTO big SELECT g, repeat('x', 50) FROM generate_series(1, 20000) g;"
                                      "INSERT INTO big VALUES (0, (SELECT string_agg(md5(g::text), '') FROM generate_series(1, 400) g))")
                           .arg(KvTbsIdent(FTbsA))),
             QString());
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT relpages FROM pg_class WHERE oid = 'big'::regclass")), QStringLiteral("0"));
    QCOMPARE(FDb->exec(QStringLiteral("CREATE INDEX big_a ON big (a) TABLESPACE %1").arg(KvTbsIdent(FTbsA))), QString());
    const QString toast = FDb->scalar(QStringLiteral("SELECT reltoastrelid::regclass::text FROM pg_class WHERE oid = 'big'::regclass"));
    QVERIFY(toast.startsWith(QStringLiteral("pg_toast.")));
    const QString toastName = toast.section(QLatin1Char('.'), 1);

    auto *w = open(FTbsA);
    QVERIFY(w);
    TfraTbsContents *f = w->fraContents;
    QCOMPARE(w->pagObject->currentWidget(), w->tabContents);
    // Every relation of the tablespace, with the bytes the server counts for it.
    const QString sizes = FDb->scalar(QStringLiteral(
        "SELECT string_agg(c.relname || '=' || pg_relation_size(c.oid), ',' ORDER BY c.relname) FROM pg_class c "
        "WHERE c.reltablespace = (SELECT oid FROM pg_tablespace WHERE spcname = %1)")
                                          .arg(KvTbsLiteral(FTbsA)));
    QStringList shown;
    double total = 0;
    for (int i = 0; i < f->lstObject->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = f->lstObject->topLevelItem(i);
        const qint64 bytes = FDb->scalar(QStringLiteral("SELECT pg_relation_size(%1::regclass)")
                                             .arg(KvTbsLiteral(row->text(2) + QLatin1Char('.') + row->text(0))))
                                 .toLongLong();
        QCOMPARE(row->text(TfraTbsContents::colSize), TbsKBText(double(bytes)));
        total += double(bytes);
        shown << row->text(0);
    }
    shown.sort();
    QStringList expected;
    for (const QString &pair : sizes.split(QLatin1Char(',')))
        expected << pair.section(QLatin1Char('='), 0, 0);
    expected.sort();
    QCOMPARE(shown, expected);
    QVERIFY(shown.contains(QStringLiteral("big")) && shown.contains(QStringLiteral("big_a")) && shown.contains(toastName));
    // The table's rows count although the catalogue's page count says nothing.
    QVERIFY(FDb->scalar(QStringLiteral("SELECT pg_relation_size('big')")).toLongLong() > 1000000);
    QVERIFY(KvListRow(f->lstObject, QStringLiteral("big"))->text(TfraTbsContents::colSize).trimmed() != QStringLiteral("0"));
    QCOMPARE(rowTexts(KvListRow(f->lstObject, toastName)).mid(1, 2), (QStringList{"TABLE", "pg_toast"}));
    QCOMPARE(rowTexts(KvListRow(f->lstObject, QStringLiteral("big_a"))).mid(1, 3),
             (QStringList{"INDEX", "public", FDb->server().user}));
    QCOMPARE(f->lblSelfUseSize->text(), TbsKBText(total));
    // The test user is a superuser: the space in every database is shown.
    QCOMPARE(f->lblAllUseSize->text(),
             TbsKBText(FDb->scalar(QStringLiteral("SELECT pg_tablespace_size(%1)").arg(KvTbsLiteral(FTbsA))).toDouble()));
    QVERIFY(f->actMoveTBS->isVisible() && f->actMoveTBS->isEnabled());
}

void TestFTbsContents::openedOnContentsPage()
{
    // The open modes of the pages the window does not have start on the stored objects; the
    // page is hidden for a new tablespace.
    auto *w = FHost.Open<TfrmTBS>(otTablespace, QString(), FTbsA, omGrant);
    QVERIFY(w);
    QCOMPARE(w->pagObject->currentWidget(), w->tabContents);
    QVERIFY(w->pagObject->isTabVisible(w->pagObject->indexOf(w->tabContents)));
    auto *n = FHost.Open<TfrmTBS>(otTablespace, QString(), QString(), omCross);
    QVERIFY(n);
    QVERIFY(!n->pagObject->isTabVisible(n->pagObject->indexOf(n->tabContents)));
    QCOMPARE(n->pagObject->currentWidget(), n->tabDefine);
}

void TestFTbsContents::openObjects()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE lone (a int) TABLESPACE %1").arg(KvTbsIdent(FTbsA))), QString());
    QList<QStringList> opened;
    KvRegisterObjectKind(
        otTable,
        [&opened](TfrmObject *, const TkvObjectRequest &r) -> QWidget * {
            opened << QStringList{QString::number(r.ObjectType), r.Schema, r.ObjectName};
            return nullptr;
        },
        {});
    auto *w = open(FTbsA);
    QVERIFY(w);
    select(w->fraContents, {"lone"});
    QVERIFY(w->fraContents->actOpenObject->isEnabled());
    {
        KvDialogAnswers answers;
        w->fraContents->actOpenObject->trigger();
    }
    KvUnregisterObjectKind(otTable);
    QCOMPARE(opened, (QList<QStringList>{{QString::number(otTable), "public", "lone"}}));
    QVERIFY(w->fraContents->lstObject->selectedItems().isEmpty());
}

void TestFTbsContents::notSuperUser()
{
    // Another user sees the relations and this database's total, not the space in every database.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE lone (a int) TABLESPACE %1; ALTER ROLE %2 PASSWORD %3")
                           .arg(KvTbsIdent(FTbsA), KvTbsIdent(FUser), KvTbsLiteral(QStringLiteral("pw_") + FTbs.Tag()))),
             QString());
    FHost.CloseAll();
    FHost.Form = FHost.Connect(*FDb, QStringLiteral("public"), FUser, QStringLiteral("pw_") + FTbs.Tag());
    QVERIFY(FHost.Form);
    auto *w = open(FTbsA);
    QVERIFY(w);
    QCOMPARE(w->fraContents->lblAllUseSize->text(), QStringLiteral("(非表示)"));
    QVERIFY(KvListRow(w->fraContents->lstObject, QStringLiteral("lone")));
    QCOMPARE(w->fraContents->lblSelfUseSize->text(), TbsKBText(FDb->scalar(QStringLiteral("SELECT sum(pg_relation_size(c.oid)) FROM pg_class c "
                                                                                          "WHERE c.reltablespace = (SELECT oid FROM pg_tablespace "
                                                                                          "WHERE spcname = %1)")
                                                                              .arg(KvTbsLiteral(FTbsA)))
                                                                   .toDouble()));
}

void TestFTbsContents::moves_data()
{
    QTest::addColumn<bool>("tables");
    QTest::addColumn<bool>("indexes");
    QTest::addColumn<bool>("mviews");
    QTest::addColumn<bool>("ownedBy");
    // The relations expected in B afterwards; the others stay in A.
    QTest::addColumn<QStringList>("moved");
    QTest::newRow("tables") << true << false << false << false << QStringList{"m.t_mine", "m.t_user"};
    QTest::newRow("indexes") << false << true << false << false << QStringList{"m.i_mine", "m.i_user"};
    QTest::newRow("materialized views") << false << false << true << false << QStringList{"m.mv_mine", "m.mv_user"};
    QTest::newRow("all three") << true << true << true << false
                               << QStringList{"m.t_mine", "m.t_user", "m.i_mine", "m.i_user", "m.mv_mine", "m.mv_user"};
    QTest::newRow("tables owned by") << true << false << false << true << QStringList{"m.t_user"};
    QTest::newRow("all owned by") << true << true << true << true << QStringList{"m.t_user", "m.i_user", "m.mv_user"};
}

void TestFTbsContents::moves()
{
    QFETCH(bool, tables);
    QFETCH(bool, indexes);
    QFETCH(bool, mviews);
    QFETCH(bool, ownedBy);
    QFETCH(QStringList, moved);
    const QString a = KvTbsIdent(FTbsA);
    QCOMPARE(FDb->exec(QStringLiteral("CREATE SCHEMA m; GRANT ALL ON SCHEMA m TO %2;"
                                      "CREATE TABLE m.t_mine (a int) TABLESPACE %1; CREATE INDEX i_mine ON m.t_mine (a) TABLESPACE %1;"
                                      "CREATE MATERIALIZED VIEW m.mv_mine TABLESPACE %1 AS SELECT 1 AS x;"
                                      "SET ROLE %2; CREATE TABLE m.t_user (a int) TABLESPACE %1; CREATE INDEX i_user ON m.t_user (a) TABLESPACE %1;"
                                      "CREATE MATERIALIZED VIEW m.mv_user TABLESPACE %1 AS SELECT 1 AS x; RESET ROLE")
                           .arg(a, KvTbsIdent(FUser))),
             QString());
    const QStringList all{"m.t_mine", "m.t_user", "m.i_mine", "m.i_user", "m.mv_mine", "m.mv_user"};
    auto *w = open(FTbsA);
    QVERIFY(w);
    for (const QString &r : all)
        QVERIFY2(KvListRow(w->fraContents->lstObject, r.section(QLatin1Char('.'), 1)), qPrintable(r));
    MoveDialogAnswer answer;
    answer.Target = FTbsB;
    answer.Tables = tables;
    answer.Indexes = indexes;
    answer.MViews = mviews;
    // A name with blanks around it and an empty item: each name counts once, trimmed.
    answer.Owners = ownedBy ? QStringLiteral(" %1 , ").arg(FUser) : QString();
    answer.Arm();
    {
        KvDialogAnswers answers;
        w->fraContents->actMoveTBS->trigger();
        QVERIFY(answer.Seen);
        QCOMPARE(answers.texts, QStringList{QStringLiteral("オブジェクトを移動しました。")});
    }
    // The dialog offers where the objects can go: not where they are, nor pg_global.
    QVERIFY2(!answer.Listed.contains(FTbsA) && answer.Listed.contains(FTbsB) && answer.Listed.contains(QStringLiteral("pg_default")),
             qPrintable(answer.Listed.join(',')));
    QVERIFY(!answer.Listed.contains(QStringLiteral("pg_global")));
    for (const QString &r : all)
        QCOMPARE(where(r) + " " + r, (moved.contains(r) ? FTbsB : FTbsA) + " " + r);
    // The page was read again: what went is no longer listed.
    for (const QString &r : moved)
        QVERIFY2(!KvListRow(w->fraContents->lstObject, r.section(QLatin1Char('.'), 1)), qPrintable(r));
    // And back again from the other tablespace's window.
    auto *wb = open(FTbsB);
    QVERIFY(wb);
    MoveDialogAnswer back = answer;
    back.Target = FTbsA;
    back.Seen = false;
    back.Listed.clear();
    back.Arm();
    {
        KvDialogAnswers answers;
        wb->fraContents->actMoveTBS->trigger();
        QVERIFY(back.Seen);
    }
    QVERIFY(back.Listed.contains(FTbsA) && !back.Listed.contains(FTbsB));
    for (const QString &r : all)
        QCOMPARE(where(r) + " " + r, FTbsA + " " + r);
}

void TestFTbsContents::moveSameTargetAndCancel()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE lone (a int) TABLESPACE %1").arg(KvTbsIdent(FTbsA))), QString());
    auto *w = open(FTbsA);
    QVERIFY(w);
    MoveDialogAnswer same;
    same.Target = FTbsA;
    same.Tables = true;
    same.Arm();
    {
        KvDialogAnswers answers;
        w->fraContents->actMoveTBS->trigger();
        QCOMPARE(answers.texts, QStringList{QStringLiteral("移動元と移動先が同じです。\r\n別のテーブルスペースを選択してください。")});
        QCOMPARE(answers.requests.first().Flags & 0xf0, unsigned(MB_ICONWARNING));
    }
    MoveDialogAnswer cancel;
    cancel.Target = FTbsB;
    cancel.Tables = true;
    cancel.Ok = false;
    cancel.Arm();
    MoveDialogAnswer noKind;
    {
        KvDialogAnswers answers;
        w->fraContents->actMoveTBS->trigger();
        QVERIFY(cancel.Seen);
        // No kind ticked: nothing happens either.
        noKind.Target = FTbsB;
        noKind.Arm();
        w->fraContents->actMoveTBS->trigger();
        QVERIFY(noKind.Seen);
        QVERIFY(answers.texts.isEmpty());
    }
    QCOMPARE(where(QStringLiteral("lone")), FTbsA);
}

void TestFTbsContents::explicitTransactionKept()
{
    // With explicit transactions a move and a drop join the user's open transaction: nothing is
    // committed behind the user's back, and the user's own row stays uncommitted with them.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE lone (a int) TABLESPACE %1; CREATE TABLE c_plain (x int) TABLESPACE %1")
                           .arg(KvTbsIdent(FTbsA))),
             QString());
    QVERIFY(KvTbsUserRow::Connect(FHost, *FDb, false));
    auto *w = open(FTbsA);
    QVERIFY(w);
    select(w->fraContents, {"c_plain"});
    {
        KvDialogAnswers answers(IDYES);
        w->fraContents->actDelObject->trigger();
        QCOMPARE(answers.last(), QStringLiteral("オブジェクトが削除されました。"));
    }
    MoveDialogAnswer answer;
    answer.Target = FTbsB;
    answer.Tables = true;
    answer.Arm();
    {
        KvDialogAnswers answers;
        w->fraContents->actMoveTBS->trigger();
        QCOMPARE(answers.texts, QStringList{QStringLiteral("オブジェクトを移動しました。")});
    }
    // The user's session sees both; another one neither, until the user commits.
    TkvQuery *q = FHost.Form->OpenSQL(QStringLiteral("SELECT (SELECT count(*) FROM pg_class WHERE relname = 'c_plain') || ' ' || "
                                                     "(SELECT t.spcname FROM pg_class c JOIN pg_tablespace t ON t.oid = c.reltablespace "
                                                     "WHERE c.relname = 'lone')"));
    QCOMPARE(q->AsString(0), QStringLiteral("0 ") + FTbsB);
    q->Close();
    QCOMPARE(where(QStringLiteral("lone")), FTbsA);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = 'c_plain'")), QStringLiteral("1"));
    // The check rolls the user's transaction back: everything comes back with it.
    KvTbsUserRow::Check(FHost, *FDb, false);
    QCOMPARE(where(QStringLiteral("lone")), FTbsA);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = 'c_plain'")), QStringLiteral("1"));
}

void TestFTbsContents::dropInPasses()
{
    // a_ref is referenced by b_child: its drop fails until b_child is gone, in a later pass.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE a_ref (id int PRIMARY KEY) TABLESPACE %1;"
                                      "CREATE TABLE b_child (r int REFERENCES a_ref) TABLESPACE %1;"
                                      "CREATE TABLE c_plain (x int) TABLESPACE %1; CREATE TABLE lone (a int) TABLESPACE %1")
                           .arg(KvTbsIdent(FTbsA))),
             QString());
    Option.DelErr = false;
    auto *w = open(FTbsA);
    QVERIFY(w);
    TfraTbsContents *f = w->fraContents;
    select(f, {"a_ref", "b_child", "c_plain"});
    {
        KvDialogAnswers answers(IDYES);
        answers.tick = QStringList{QStringLiteral("削除時のエラーを無視する")};
        f->actDelObject->trigger();
        QCOMPARE(answers.texts.first(), QStringLiteral("オブジェクトを削除しますか？"));
        QVERIFY(answers.requests.first().Options.contains(QStringLiteral("削除時のエラーを無視する")));
        QCOMPARE(answers.last(), QStringLiteral("オブジェクトが削除されました。"));
    }
    // The box's answer is kept for the next time.
    QVERIFY(Option.DelErr);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname IN ('a_ref', 'b_child', 'c_plain')")),
             QStringLiteral("0"));
    for (const char *gone : {"a_ref", "b_child", "c_plain"})
        QVERIFY2(!KvListRow(f->lstObject, QLatin1String(gone)), gone);
    QVERIFY(KvListRow(f->lstObject, QStringLiteral("lone")));

    // Errors not ignored: the first failure ends the command, shown; the failed one and those
    // after it stay.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE a_ref (id int PRIMARY KEY) TABLESPACE %1;"
                                      "CREATE TABLE b_child (r int REFERENCES a_ref) TABLESPACE %1")
                           .arg(KvTbsIdent(FTbsA))),
             QString());
    w->Reload(w);
    QVERIFY(KvListRow(f->lstObject, QStringLiteral("a_ref")));
    select(f, {"a_ref", "b_child"});
    Option.DelErr = false;
    {
        KvDialogAnswers answers(IDYES);
        f->actDelObject->trigger();
        QVERIFY2(answers.last().contains(QStringLiteral("a_ref")), qPrintable(answers.last()));
        QCOMPARE(answers.requests.last().Flags & 0xf0, unsigned(MB_ICONERROR));
    }
    QVERIFY(KvListRow(f->lstObject, QStringLiteral("a_ref")) && KvListRow(f->lstObject, QStringLiteral("b_child")));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname IN ('a_ref', 'b_child')")), QStringLiteral("2"));
}

void TestFTbsContents::dropOneFailureShown()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE a_ref (id int PRIMARY KEY) TABLESPACE %1;"
                                      "CREATE TABLE b_child (r int REFERENCES a_ref)")
                           .arg(KvTbsIdent(FTbsA))),
             QString());
    Option.DelErr = true;
    auto *w = open(FTbsA);
    QVERIFY(w);
    select(w->fraContents, {"a_ref"});
    KvDialogAnswers answers(IDYES);
    w->fraContents->actDelObject->trigger();
    // One object: its failure is said although errors are ignored, and it stays.
    QVERIFY2(answers.last().contains(QStringLiteral("a_ref")), qPrintable(answers.last()));
    QVERIFY(!answers.shown(QStringLiteral("オブジェクトが削除されました。")));
    QVERIFY(KvListRow(w->fraContents->lstObject, QStringLiteral("a_ref")));
}

void TestFTbsContents::goneWithItsTable_data()
{
    QTest::addColumn<bool>("inTbsA"); // false: in the database's own tablespace (a sequence has no other)
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("names"); // the table first, then what its drop takes along
    QTest::newRow("its index") << true << "CREATE TABLE a_ref (id int) TABLESPACE %1; CREATE INDEX a_ref_id_idx ON a_ref (id) TABLESPACE %1"
                               << QStringList{"a_ref", "a_ref_id_idx"};
    QTest::newRow("its serial column's sequence") << false << "CREATE TABLE a_ref (id serial)" << QStringList{"a_ref", "a_ref_id_seq"};
}

void TestFTbsContents::goneWithItsTable()
{
    QFETCH(bool, inTbsA);
    QFETCH(QString, setup);
    QFETCH(QStringList, names);
    QCOMPARE(FDb->exec(setup.arg(KvTbsIdent(FTbsA))), QString());
    const QString dbTbs = FDb->scalar(QStringLiteral("SELECT t.spcname FROM pg_database d JOIN pg_tablespace t ON t.oid = d.dattablespace "
                                                     "WHERE d.datname = current_database()"));
    Option.DelErr = false;
    auto *w = open(inTbsA ? FTbsA : dbTbs);
    QVERIFY(w);
    TfraTbsContents *f = w->fraContents;
    select(f, names);
    // The list has the table first: its drop comes first.
    for (qsizetype i = 1; i < names.size(); ++i)
        QVERIFY(f->lstObject->indexOfTopLevelItem(KvListRow(f->lstObject, names[i - 1])) <
                f->lstObject->indexOfTopLevelItem(KvListRow(f->lstObject, names[i])));
    {
        KvDialogAnswers answers(IDYES);
        f->actDelObject->trigger();
        QCOMPARE(answers.last(), QStringLiteral("オブジェクトが削除されました。"));
    }
    for (const QString &name : names) {
        QVERIFY2(!KvListRow(f->lstObject, name), qPrintable(name));
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = %1").arg(KvTbsLiteral(name))), QStringLiteral("0"));
    }
}

void TestFTbsContents::viewAndToastInSelection()
{
    // Views and TOAST tables without a tablespace of their own are listed for the database's.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE big (a int, t text); CREATE VIEW v_kv AS SELECT 1 AS x")), QString());
    const QString dbTbs = FDb->scalar(QStringLiteral("SELECT t.spcname FROM pg_database d JOIN pg_tablespace t ON t.oid = d.dattablespace "
                                                     "WHERE d.datname = current_database()"));
    const QString toast = FDb->scalar(QStringLiteral("SELECT reltoastrelid::regclass::text FROM pg_class WHERE oid = 'big'::regclass"))
                              .section(QLatin1Char('.'), 1);
    auto *w = open(dbTbs);
    QVERIFY(w);
    TfraTbsContents *f = w->fraContents;
    QCOMPARE(KvListRow(f->lstObject, QStringLiteral("v_kv"))->text(TfraTbsContents::colType), QStringLiteral("VIEW"));
    // A TOAST table alone: nothing to drop.
    select(f, {toast});
    QVERIFY(f->actOpenObject->isEnabled());
    QVERIFY(!f->actDelObject->isEnabled());
    select(f, {toast, "v_kv"});
    QVERIFY(f->actDelObject->isEnabled());
    {
        KvDialogAnswers answers(IDYES);
        f->actDelObject->trigger();
        // Only the view was asked for and dropped.
        QCOMPARE(answers.last(), QStringLiteral("オブジェクトが削除されました。"));
        QVERIFY(answers.requests.first().Options.isEmpty());
    }
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = 'v_kv'")), QStringLiteral("0"));
    QVERIFY(!KvListRow(f->lstObject, QStringLiteral("v_kv")));
    QVERIFY(KvListRow(f->lstObject, toast));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = %1").arg(KvTbsLiteral(toast))), QStringLiteral("1"));
    // A view that is gone already: the statement fails and the row stays (nothing is removed
    // without a statement that dropped it).
    QCOMPARE(FDb->exec(QStringLiteral("CREATE VIEW v_kv AS SELECT 1 AS x")), QString());
    w->Reload(w);
    QCOMPARE(FDb->exec(QStringLiteral("DROP VIEW v_kv")), QString());
    select(f, {"v_kv"});
    {
        KvDialogAnswers answers(IDYES);
        f->actDelObject->trigger();
        QVERIFY(!answers.shown(QStringLiteral("オブジェクトが削除されました。")));
    }
    QVERIFY(KvListRow(f->lstObject, QStringLiteral("v_kv")));
}

void TestFTbsContents::toastOpenedLeavesOtherWindowsChangeable()
{
    // A TOAST table opened from the page shows in a table window that changes nothing; the
    // tablespace window (and any other window) stays as changeable as it was.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE big (a int, t text) TABLESPACE %1").arg(KvTbsIdent(FTbsA))), QString());
    const QString toast = FDb->scalar(QStringLiteral("SELECT reltoastrelid::regclass::text FROM pg_class WHERE oid = 'big'::regclass"))
                              .section(QLatin1Char('.'), 1);
    KvRegisterTableWindow();
    auto *w = open(FTbsA);
    QVERIFY(w);
    select(w->fraContents, {toast});
    w->fraContents->actOpenObject->trigger();
    const QList<TfrmTable *> tables = FHost.Windows<TfrmTable>();
    QCOMPARE(tables.size(), 1);
    TfrmTable *t = tables.first();
    QCOMPARE(t->ObjectName(), toast);
    QVERIFY(!t->actDelete->isEnabled());
    // Back on the tablespace window's definition: its commands are there, and a change is
    // asked about when the page is left.
    w->pagObject->setCurrentWidget(w->tabDefine);
    QVERIFY(w->actDelete->isEnabled());
    w->txtDir->setText(w->txtDir->text() + QStringLiteral("x"));
    w->SetModified(true);
    w->RefreshCommands();
    QVERIFY(w->actCompile->isEnabled());
    {
        KvDialogAnswers cancel(IDCANCEL);
        w->pagObject->setCurrentWidget(w->tabContents);
        QCOMPARE(cancel.texts, QStringList{QStringLiteral("情報が変更されています。コンパイルしますか？")});
    }
    QCOMPARE(w->pagObject->currentWidget(), w->tabDefine);
    w->SetModified(false);
    // The TOAST table's window still changes nothing after the other window's load.
    w->Reload(w);
    t->RefreshCommands();
    QVERIFY(!t->actDelete->isEnabled());
    KvUnregisterObjectKind(otTable);
}

void TestFTbsContents::sizesAndMoveWholeAtOpenedSize()
{
    // At the size the window opens, the page's captions, sizes and its move button are shown
    // whole inside the window, none over another.
    auto *w = open(FTbsA);
    QVERIFY(w);
    QMdiSubWindow *frame = FHost.Main->SubWindowOf(w);
    QVERIFY(frame);
    QTRY_VERIFY(w->fraContents->btnMoveTBS->isVisible());
    QWidget *panel = w->fraContents->pnlLeft;
    QList<QWidget *> parts;
    for (QLabel *l : panel->findChildren<QLabel *>())
        parts << l;
    parts << w->fraContents->btnMoveTBS;
    QCOMPARE(parts.size(), 7);
    for (QWidget *p : parts) {
        const QString what = p->objectName() + QLatin1Char(' ') +
                             (qobject_cast<QLabel *>(p) ? qobject_cast<QLabel *>(p)->text() : w->fraContents->btnMoveTBS->text());
        QTRY_VERIFY2(p->width() >= p->sizeHint().width(), qPrintable(what));
        QVERIFY2(panel->rect().contains(p->geometry()), qPrintable(what));
        // Inside the window as it opens, not cut off beyond its right edge.
        QVERIFY2(w->rect().contains(QRect(p->mapTo(w, QPoint(0, 0)), p->size())), qPrintable(what));
        for (QWidget *o : parts)
            QVERIFY2(o == p || !o->geometry().intersects(p->geometry()), qPrintable(what));
    }
}

void TestFTbsContents::cascadeForIndexesAndSequences_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<bool>("inTbsA"); // false: in the database's own tablespace (a sequence has no other)
    // What depends on the object (gone with CASCADE): a foreign key on the unique index, a
    // column default on the sequence.
    QTest::addColumn<QString>("dependent");
    QTest::newRow("index alone") << "a_ref_id_key" << true
                                 << "SELECT count(*) FROM pg_constraint WHERE conname = 'b_child_r_fkey'";
    QTest::newRow("sequence alone") << "kv_seq" << false
                                    << "SELECT count(*) FROM pg_attrdef WHERE adrelid = 'c_plain'::regclass";
}

void TestFTbsContents::cascadeForIndexesAndSequences()
{
    QFETCH(QString, object);
    QFETCH(bool, inTbsA);
    QFETCH(QString, dependent);
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE a_ref (id int) TABLESPACE %1;"
                                      "CREATE UNIQUE INDEX a_ref_id_key ON a_ref (id) TABLESPACE %1;"
                                      "CREATE TABLE b_child (r int REFERENCES a_ref (id)) TABLESPACE %1;"
                                      "CREATE SEQUENCE kv_seq; CREATE TABLE c_plain (x int DEFAULT nextval('kv_seq'))")
                           .arg(KvTbsIdent(FTbsA))),
             QString());
    QCOMPARE(FDb->scalar(dependent), QStringLiteral("1"));
    const QString dbTbs = FDb->scalar(QStringLiteral("SELECT t.spcname FROM pg_database d JOIN pg_tablespace t ON t.oid = d.dattablespace "
                                                     "WHERE d.datname = current_database()"));
    auto *w = open(inTbsA ? FTbsA : dbTbs);
    QVERIFY(w);
    select(w->fraContents, {object});
    // Without CASCADE the server refuses: something depends on it.
    {
        KvDialogAnswers answers(IDYES);
        w->fraContents->actDelObject->trigger();
        QCOMPARE(answers.requests.first().Options, QStringList{QStringLiteral("CASCADE オプション")});
        QVERIFY(!answers.shown(QStringLiteral("オブジェクトが削除されました。")));
    }
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = %1").arg(KvTbsLiteral(object))), QStringLiteral("1"));
    select(w->fraContents, {object});
    {
        KvDialogAnswers answers(IDYES);
        answers.tick = QStringList{QStringLiteral("CASCADE オプション")};
        w->fraContents->actDelObject->trigger();
        QCOMPARE(answers.last(), QStringLiteral("オブジェクトが削除されました。"));
    }
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = %1").arg(KvTbsLiteral(object))), QStringLiteral("0"));
    QCOMPARE(FDb->scalar(dependent), QStringLiteral("0"));
    QVERIFY(!KvListRow(w->fraContents->lstObject, object));
}

void TestFTbsContents::screenshot()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE big (a int, t text) TABLESPACE %1; INSERT INTO big SELECT g, 'x' FROM generate_series(1, 5000) g;"
                                      "CREATE INDEX big_a ON big (a) TABLESPACE %1")
                           .arg(KvTbsIdent(FTbsA))),
             QString());
    QTemporaryDir own;
    const QString shots = qEnvironmentVariableIsEmpty("KV_SHOT_DIR") ? own.path() : qEnvironmentVariable("KV_SHOT_DIR");
    auto *w = open(FTbsA);
    QVERIFY(w);
    FHost.Main->resize(1000, 700);
    FHost.Main->SubWindowOf(w)->resize(760, 470);
    // grab() paints at once; the layouts the resizes posted settle first.
    QCoreApplication::processEvents();
    QDir().mkpath(shots);
    QVERIFY(w->grab().save(shots + QStringLiteral("/tbs-contents.png")));
    w->pagObject->setCurrentWidget(w->tabDefine);
    QCoreApplication::processEvents();
    QVERIFY(w->grab().save(shots + QStringLiteral("/tbs-define-with-contents.png")));
    // The move dialog as it comes up.
    auto *timer = new QTimer;
    QImage dialogShot;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [&dialogShot, timer] {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!d)
            return;
        timer->stop();
        timer->deleteLater();
        QCoreApplication::processEvents();
        dialogShot = d->grab().toImage();
        d->reject();
    });
    timer->start();
    w->pagObject->setCurrentWidget(w->tabContents);
    w->fraContents->actMoveTBS->trigger();
    QVERIFY(!dialogShot.isNull());
    QVERIFY(dialogShot.save(shots + QStringLiteral("/tbs-move-dialog.png")));
}

KV_TEST_MAIN(TestFTbsContents)
#include "test_ftbs_contents.moc"
