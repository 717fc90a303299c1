// The inheritance frame on the table window's partition page against a three-level inheritance
// tree and a partitioned table: the trees and summaries against the catalogue, the objects of the
// chosen table (index columns in index order), a new child table, and drops that hit exactly
// the object chosen.
#include "fmain.h"
#include "fobject.h"
#include "ftable.h"
#include "kvcomctrls.h"
#include "kvdb.h"
#include "kvdialogs_testutil.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"
#include "rpartition.h"

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {

// The tree as indented lines: two blanks per level, then the node's text.
QString treeText(QTreeWidget *tree)
{
    // Visits nodes depth first, each parent before its children, the order kTreeSQL sorts its rows
    // in, so the two texts can be compared as they are.
    QStringList lines;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        // Counts the ancestors: a top-level node has none and gets no indent, while a grandchild
        // counts two and gets four blanks, matching repeat('  ', depth) in kTreeSQL.
        int depth = 0;
        for (QTreeWidgetItem *p = (*it)->parent(); p; p = p->parent())
            ++depth;
        lines << QString(depth * 2, QLatin1Char(' ')) + (*it)->text(0);
    }
    return lines.join(QLatin1Char('\n'));
}

// Compares the first column exactly, so "touch" does not match "leaf_touch". If several nodes have
// the text, the first from the top wins; null means none has it, which the drop test uses to show
// that a table is gone.
QTreeWidgetItem *findNode(QTreeWidget *tree, const QString &text)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == text)
            return *it;
    return nullptr;
}

// The same tree from the catalogue: each table's children ordered by oid, the texts quoted.
const char *const kTreeSQL =
    "WITH RECURSIVE t(oid, path, depth) AS ("
    " SELECT c.oid, ARRAY[c.oid::bigint], 0 FROM pg_class c WHERE c.oid = '%1'::regclass"
    " UNION ALL SELECT i.inhrelid, t.path || i.inhrelid::bigint, t.depth + 1 FROM t JOIN pg_inherits i ON i.inhparent = t.oid)"
    " SELECT string_agg(repeat('  ', depth) || '\"' || n.nspname || '\".\"' || c.relname || '\"', E'\\n' ORDER BY path)"
    " FROM t JOIN pg_class c ON c.oid = t.oid JOIN pg_namespace n ON n.oid = c.relnamespace";

} // namespace

// The tests share one database and Qt Test runs them in the order declared here.
// dropsHitTheChosenObject removes leaf's trigger and its function, which objectsOfTheChosenTable
// expects to find, and newChildTable leaves "side kid" behind, so the order of the slots matters.
class TestRPartition : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void trees_data();
    void trees();
    void sharedChildInEveryParentsTree();
    void summaryMatchesTheCatalogue();
    void objectsOfTheChosenTable();
    void newChildTable();
    void dropsHitTheChosenObject();

private:
    // Gives null if the window does not open, so callers check the result before using the frame.
    TfraPartition *show(const QString &table);

    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
};

void TestRPartition::initTestCase()
{
    KvSubInitialize();
    KvRegisterTableWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("rpart"));
    KV_REQUIRE_DB(*FDb);
    QFile f(KvTestSourceFile(QStringLiteral("fixtures/aggregate_exec_fixture.sql")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // exec hands back the error text, empty on success; comparing it with an empty string puts the
    // server's message into the test log when the fixture fails to load.
    QCOMPARE(FDb->exec(QString::fromUtf8(f.readAll())), QString());
}

void TestRPartition::cleanupTestCase()
{
    FDb.reset();
    KvSubFinalize();
}

void TestRPartition::init()
{
    // The options are global and outlive a test, so they are reset before the one setting this
    // test class needs is made and before the window starts.
    KvResetOptions();
    Option.UpdateToCommit = true;
    FHost.Start(*FDb, QStringLiteral("ex"));
    // A failed check in init keeps Qt Test from running the test function, so the tests can rely
    // on a started window.
    QVERIFY(FHost.Form);
}

void TestRPartition::cleanup()
{
    FHost.Stop();
}

TfraPartition *TestRPartition::show(const QString &table)
{
    TfrmTable *w = FHost.Open<TfrmTable>(otTable, QStringLiteral("ex"), table);
    if (!w)
        return nullptr;
    // The tests read the frame's trees as soon as this function returns, so bringing the page to
    // the front has to fill them before control comes back here.
    w->pagObject->setCurrentWidget(w->tabPartition);
    return w->fraPartition;
}

void TestRPartition::trees_data()
{
    // The window opens on the table, while root is the topmost ancestor the query starts from. The
    // mid row therefore needs the frame to climb to base as well as descend to leaf.
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("root");
    QTest::newRow("middle of three levels") << "mid" << "ex.base";
    QTest::newRow("leaf of three levels") << "leaf" << "ex.base";
    QTest::newRow("root") << "base" << "ex.base";
    // PostgreSQL records partitions in pg_inherits just as it does inheritance children, so the
    // same query serves both kinds of tree.
    QTest::newRow("partitioned table") << "measure" << "ex.measure";
    QTest::newRow("partition") << "measure_2025" << "ex.measure";
}

void TestRPartition::trees()
{
    QFETCH(QString, table);
    QFETCH(QString, root);
    TfraPartition *f = show(table);
    QVERIFY(f);
    // The query sorts by the array of oids from the root down. A parent's path is a prefix of its
    // children's and sorts first, and subtrees stay together: {10}, {10,20}, {10,20,40}, {10,30}
    // puts 40 under 20 before 30 appears.
    const QString expected = FDb->scalar(QString::fromLatin1(kTreeSQL).arg(root));
    // Two line breaks mean at least three nodes. Without this check an empty query result would
    // match an empty tree and the test would pass without comparing anything.
    QVERIFY(expected.count(QLatin1Char('\n')) >= 2);
    QCOMPARE(treeText(f->lstTables), expected);
    // The window's own table is the chosen one, drawn in blue; it cannot be dropped from here.
    QTreeWidgetItem *current = f->lstTables->currentItem();
    QVERIFY(current);
    QCOMPARE(current->text(0), QStringLiteral("\"ex\".\"%1\"").arg(table));
    QCOMPARE(current->foreground(0).color(), QColor(Qt::blue));
    QVERIFY(!f->actDeleteTable->isEnabled());
    QCOMPARE(f->lblSelTable->text(), current->text(0));
    // The picture is only for looking at: the result of save is ignored, so it has no bearing on
    // whether the row passes.
    if (table == QLatin1String("mid"))
        f->window()->grab().save(QStringLiteral("/tmp/kv_partition.png"));
}

// A table with two parents: the tree of each parent holds it, with its own children.
void TestRPartition::sharedChildInEveryParentsTree()
{
    QCOMPARE(FDb->exec(QStringLiteral("DROP TABLE IF EXISTS ex.mi_one, ex.mi_two, ex.mi_both, ex.mi_grand CASCADE;"
                                      "CREATE TABLE ex.mi_one (a int); CREATE TABLE ex.mi_two (b int);"
                                      "CREATE TABLE ex.mi_both () INHERITS (ex.mi_one, ex.mi_two);"
                                      "CREATE TABLE ex.mi_grand () INHERITS (ex.mi_both);")),
             QString());
    TfraPartition *f = show(QStringLiteral("mi_both"));
    QVERIFY(f);
    // The query walks down from a single root, so it runs once per parent. mi_both and mi_grand
    // come back both times, which makes six lines for four tables.
    const QString one = FDb->scalar(QString::fromLatin1(kTreeSQL).arg(QStringLiteral("ex.mi_one")));
    const QString two = FDb->scalar(QString::fromLatin1(kTreeSQL).arg(QStringLiteral("ex.mi_two")));
    // Spelling out one tree by hand checks the query itself, so the comparison below cannot pass
    // merely because the query and the frame both miss the grandchild.
    QCOMPARE(two, QStringLiteral("\"ex\".\"mi_two\"\n  \"ex\".\"mi_both\"\n    \"ex\".\"mi_grand\""));
    QCOMPARE(treeText(f->lstTables), one + QLatin1Char('\n') + two);
    // Each copy of a table carries its summary.
    for (QTreeWidgetItemIterator it(f->lstTables); *it; ++it)
        QVERIFY2(!(*it)->text(2).isEmpty(), qPrintable((*it)->text(0)));
    // Dropping the two parents with CASCADE takes mi_both and mi_grand along, leaving the shared
    // database as the later tests expect it.
    QCOMPARE(FDb->exec(QStringLiteral("DROP TABLE ex.mi_one, ex.mi_two CASCADE;")), QString());
}

void TestRPartition::summaryMatchesTheCatalogue()
{
    TfraPartition *f = show(QStringLiteral("mid"));
    QVERIFY(f);
    for (QTreeWidgetItemIterator it(f->lstTables); *it; ++it) {
        auto *n = static_cast<TkvTreeNode *>(*it);
        // No quotes are added around the two parts, and regclass folds an unquoted name to lower
        // case and rejects a blank in it. This runs before newChildTable adds "side kid" to the
        // same tree.
        const QString rel = n->data(0, TfraPartition::SchemaRole).toString() + QLatin1Char('.') +
                            n->data(0, TfraPartition::NameRole).toString();
        // The fields are oid, primary key mark, number of constraints, indexes that back no
        // constraint, triggers that are not internal, and the database's default tablespace. For
        // base the index count is 1, not 2, because the index behind its primary key is left out.
        const QString expected = FDb->scalar(QStringLiteral(
            "SELECT concat_ws('|', c.oid, CASE WHEN EXISTS (SELECT 1 FROM pg_constraint k WHERE k.conrelid = c.oid AND k.contype = 'p') "
            "THEN '○' ELSE '－' END, (SELECT count(*) FROM pg_constraint k WHERE k.conrelid = c.oid), "
            "(SELECT count(*) FROM pg_index i WHERE i.indrelid = c.oid AND i.indexrelid NOT IN "
            "(SELECT conindid FROM pg_constraint WHERE conrelid = c.oid)), "
            "(SELECT count(*) FROM pg_trigger t WHERE t.tgrelid = c.oid AND NOT t.tgisinternal), "
            "(SELECT t.spcname FROM pg_database d JOIN pg_tablespace t ON t.oid = d.dattablespace WHERE d.datname = current_database())) "
            "FROM pg_class c WHERE c.oid = '%1'::regclass").arg(rel));
        QVERIFY(!expected.isEmpty());
        QCOMPARE(n->SubItems().join(QLatin1Char('|')), expected);
    }
    // The fixture's base has its primary key and an index; the leaf its own index and trigger.
    QCOMPARE(static_cast<TkvTreeNode *>(findNode(f->lstTables, QStringLiteral("\"ex\".\"base\"")))->SubItems().value(1),
             QStringLiteral("○"));
    QCOMPARE(static_cast<TkvTreeNode *>(findNode(f->lstTables, QStringLiteral("\"ex\".\"leaf\"")))->SubItems().value(4),
             QStringLiteral("1"));
}

void TestRPartition::objectsOfTheChosenTable()
{
    TfraPartition *f = show(QStringLiteral("mid"));
    QVERIFY(f);
    // The window stays on mid while leaf is chosen, so what follows shows that the object list
    // goes by the tree's current node and not by the window's table.
    f->lstTables->setCurrentItem(findNode(f->lstTables, QStringLiteral("\"ex\".\"leaf\"")));
    QCOMPARE(f->lblSelTable->text(), QStringLiteral("\"ex\".\"leaf\""));
    auto texts = [](TkvTreeNode *group, int column) {
        QStringList t;
        for (int i = 0; i < group->childCount(); ++i)
            t << group->child(i)->text(column);
        return t;
    };
    // If leaf had no constraints this would fail rather than pass: splitting an empty text gives a
    // list with one empty string, not an empty list. That also makes first() below safe to call.
    QCOMPARE(texts(f->ConstGroup(), 0),
             FDb->scalar(QStringLiteral("SELECT string_agg(conname, ',' ORDER BY conname) FROM pg_constraint "
                                        "WHERE conrelid = 'ex.leaf'::regclass"))
                 .split(QLatin1Char(',')));
    QCOMPARE(texts(f->ConstGroup(), 2).first(), QStringLiteral("CHECK"));
    // Index columns in the index's order (z before id), not in column order.
    QCOMPARE(texts(f->IndexGroup(), 0), QStringList{QStringLiteral("leaf_z_id")});
    QCOMPARE(texts(f->IndexGroup(), 3), QStringList{QStringLiteral("\"z\",\"id\"")});
    QCOMPARE(texts(f->IndexGroup(), 2), QStringList{QStringLiteral("NONUNIQUE INDEX")});
    // The trigger and the function it runs are separate rows of this group, told apart by column
    // 2; the drop test picks the function's row by its text.
    QCOMPARE(texts(f->TriggerGroup(), 0), (QStringList{QStringLiteral("leaf_touch"), QStringLiteral("touch")}));
    QCOMPARE(texts(f->TriggerGroup(), 2), (QStringList{QStringLiteral("TRIGGER"), QStringLiteral("T.FUNCTION")}));
    // Base: the primary key first, then the other constraints by name.
    f->lstTables->setCurrentItem(findNode(f->lstTables, QStringLiteral("\"ex\".\"base\"")));
    QCOMPARE(texts(f->ConstGroup(), 2).first(), QStringLiteral("PRIMARY KEY"));
    QCOMPARE(texts(f->ConstGroup(), 3).first(), QStringLiteral("(id)"));
    QCOMPARE(texts(f->IndexGroup(), 3), QStringList{QStringLiteral("\"note\",\"id\"")});
}

void TestRPartition::newChildTable()
{
    TfraPartition *f = show(QStringLiteral("leaf"));
    QVERIFY(f);
    // The window is open on leaf but side is chosen, so the inhparent check below can tell whether
    // the new table inherits from the chosen node or from the window's table.
    f->lstTables->setCurrentItem(findNode(f->lstTables, QStringLiteral("\"ex\".\"side\"")));
    QVERIFY(f->actNewTable->isEnabled());
    QString proposed;
    // The handler is set up before NewChildTable because that call runs the dialog modally and
    // returns only once it is closed.
    KvOnModal<QDialog>([&proposed](QDialog *d) {
        auto *name = d->findChild<QLineEdit *>(QStringLiteral("txtName"));
        proposed = name->text();
        // The blank makes this a name that SQL accepts only in quotes, so the table is made only
        // if the statement quotes what was typed.
        name->setText(QStringLiteral("side kid"));
        d->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    });
    KvDialogAnswers answers(IDYES);
    f->NewChildTable();
    QCOMPARE(proposed, QStringLiteral("side_"));
    QVERIFY2(answers.texts.isEmpty(), qPrintable(answers.texts.join('\n')));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT inhparent::regclass::text FROM pg_inherits WHERE inhrelid = 'ex.\"side kid\"'::regclass")),
             QStringLiteral("ex.side"));
    // The lists are read again: the new table is in the tree under its parent.
    QTreeWidgetItem *kid = findNode(f->lstTables, QStringLiteral("\"ex\".\"side kid\""));
    QVERIFY(kid);
    QCOMPARE(kid->parent()->text(0), QStringLiteral("\"ex\".\"side\""));
    QCOMPARE(FDb->scalar(QString::fromLatin1(kTreeSQL).arg(QStringLiteral("ex.base"))), treeText(f->lstTables));

    // A partitioned parent refuses classic children: the server's message is shown.
    TfraPartition *m = show(QStringLiteral("measure"));
    QVERIFY(m);
    // The proposed name is accepted as it stands, so the parent is the only thing the server has
    // to object to.
    KvOnModal<QDialog>([](QDialog *d) { d->findChild<QPushButton *>(QStringLiteral("btnOK"))->click(); });
    KvDialogAnswers refused(IDYES);
    m->NewChildTable();
    QCOMPARE(refused.texts.size(), 1);
    QVERIFY2(refused.texts.first().contains(QStringLiteral("partitioned")), qPrintable(refused.texts.first()));
}

void TestRPartition::dropsHitTheChosenObject()
{
    // An overload of the trigger function that must survive the drop.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE FUNCTION ex.touch(integer) RETURNS integer LANGUAGE sql AS 'SELECT 1';"
                                      "CREATE TABLE ex.doomed () INHERITS (ex.mid)")),
             QString());
    TfraPartition *f = show(QStringLiteral("mid"));
    QVERIFY(f);
    f->lstTables->setCurrentItem(findNode(f->lstTables, QStringLiteral("\"ex\".\"leaf\"")));
    QTreeWidgetItem *fn = findNode(f->lstConst, QStringLiteral("touch"));
    QVERIFY(fn);
    f->lstConst->setCurrentItem(fn);
    {
        // The block ends this collector's life before the next one starts, so each list of texts
        // covers a single drop.
        KvDialogAnswers answers(IDYES);
        // PostgreSQL refuses to drop a function that a trigger still uses unless CASCADE is given;
        // the count of 0 for leaf_touch below shows that the trigger went with it.
        answers.tickAll = true;
        QVERIFY(f->DeleteSelectedObject());
        QCOMPARE(answers.texts, QStringList{QStringLiteral("オブジェクトを削除しますか？")});
    }
    // regprocedure writes the argument types, so the result tells the surviving ex.touch(integer)
    // from the dropped function without arguments.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(oid::regprocedure::text, ',') FROM pg_proc WHERE proname = 'touch'")),
             QStringLiteral("ex.touch(integer)"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_trigger WHERE tgname = 'leaf_touch'")), QStringLiteral("0"));

    // The table chosen in the tree is dropped; the lists are read again.
    f->lstTables->setCurrentItem(findNode(f->lstTables, QStringLiteral("\"ex\".\"doomed\"")));
    QVERIFY(f->actDeleteTable->isEnabled());
    {
        KvDialogAnswers answers(IDYES);
        QVERIFY(f->DeleteSelectedTable());
    }
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = 'doomed'")), QStringLiteral("0"));
    QVERIFY(!findNode(f->lstTables, QStringLiteral("\"ex\".\"doomed\"")));
    QVERIFY(findNode(f->lstTables, QStringLiteral("\"ex\".\"leaf\"")));

    // The window's own table and its objects are not dropped from the frame.
    f->lstTables->setCurrentItem(findNode(f->lstTables, QStringLiteral("\"ex\".\"mid\"")));
    QVERIFY(!f->actDeleteTable->isEnabled());
    KvDialogAnswers none(IDYES);
    // Called directly, past the disabled action, the method must refuse by itself. The empty list
    // of texts further down shows that both refusals come before any question is put to the user.
    QVERIFY(!f->DeleteSelectedTable());
    f->lstConst->setCurrentItem(f->ConstGroup()->child(0));
    QVERIFY(!f->DeleteSelectedObject());
    QVERIFY(none.texts.isEmpty());
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_constraint WHERE conrelid = 'ex.mid'::regclass")),
             QStringLiteral("1"));
}

// The moc file is included because the Q_OBJECT class is defined in this source file and not in a
// header.
KV_TEST_MAIN(TestRPartition)
#include "test_rpartition.moc"
