// The cross-reference frame against the fixture schema: every level of both trees checked against
// what pg_depend says (named independently through pg_identify_object), node texts, the kind
// filters, the depth option, the number of statements of a fill, and opening listed objects.
#include "fmain.h"
#include "fobject.h"
#include "ftable.h"
#include "kvcomctrls.h"
#include "kvdb.h"
#include "kvdialogs_testutil.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_types.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"
#include "rcross.h"

#include <QFile>
#include <QMdiArea>
#include <QDebug>
#include <QSet>
#include <QTabWidget>
#include <QToolButton>

namespace {

// A bare window of some kind for the frame to belong to, as a definition window would be.
class BareWindow : public TkvForm {
public:
    BareWindow(TfrmObject *Owner, int Kind) : TkvForm(Owner)
    {
        SetObjType(Kind);
        Frame = new TfraCross(this, this);
        FormCreate();
        resize(900, 500);
        Frame->resize(900, 500);
    }
    TfraCross *Frame = nullptr;
};

// A kind and oid as "TABLE 16384".
QString key(const QString &Kind, quint32 Oid)
{
    return Kind + QLatin1Char(' ') + QString::number(Oid);
}

QSet<QString> childKeys(QTreeWidgetItem *Node)
{
    QSet<QString> keys;
    for (int i = 0; i < Node->childCount(); ++i) {
        const TfraCross::TRefObj o = TfraCross::NodeObject(Node->child(i));
        keys.insert(key(o.sType, o.nOid));
    }
    return keys;
}

QList<QTreeWidgetItem *> allNodes(QTreeWidget *Tree)
{
    QList<QTreeWidgetItem *> nodes;
    QList<QTreeWidgetItem *> stack;
    for (int i = 0; i < Tree->topLevelItemCount(); ++i)
        stack << Tree->topLevelItem(i);
    while (!stack.isEmpty()) {
        QTreeWidgetItem *n = stack.takeFirst();
        nodes << n;
        for (int i = 0; i < n->childCount(); ++i)
            stack << n->child(i);
    }
    return nodes;
}

QTreeWidgetItem *findNode(QTreeWidget *Tree, const QString &Text)
{
    for (QTreeWidgetItem *n : allNodes(Tree))
        if (n->text(0) == Text)
            return n;
    return nullptr;
}

int depthOf(QTreeWidgetItem *Node)
{
    int d = 0;
    for (QTreeWidgetItem *p = Node->parent(); p; p = p->parent())
        ++d;
    return d;
}

} // namespace

class TestRCross : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void treesMatchPgDepend_data();
    void treesMatchPgDepend();
    void nodeTexts_data();
    void nodeTexts();
    void filterButtons_data();
    void filterButtons();
    void depthOption();
    void statementsPerLevelNotPerNode();
    void opensTheRightObject();
    void kindWithoutWindowSaysSo();
    void tableWindowShowsItsCrossReferences();

private:
    // A bare window of Kind for the frame to belong to.
    TfraCross *frame(int Kind);
    // The (kind, oid) pairs pg_depend lists for the object, each default standing for its table
    // and each view rule for its view, restricted to the kinds the frame lists.
    QSet<QString> expected(quint32 Oid, bool References);
    // Returns the number of nodes whose children were compared.
    int checkTree(QTreeWidget *Tree, bool References);

    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
    std::unique_ptr<BareWindow> FForm;
};

void TestRCross::initTestCase()
{
    KvSubInitialize();
    KvRegisterTableWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("rcross"));
    KV_REQUIRE_DB(*FDb);
    const QString path = KvTestSourceFile(QStringLiteral("fixtures/trigger_cross_fixture.sql"));
    QFile f(path);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
    QCOMPARE(FDb->exec(QString::fromUtf8(f.readAll())), QString());
}

void TestRCross::cleanupTestCase()
{
    FDb.reset();
    KvSubFinalize();
}

void TestRCross::init()
{
    FHost.Start(*FDb, QStringLiteral("tc"));
    QVERIFY(FHost.Form);
    // After the main window has read the settings.
    Option.CrossLevel = 3;
    Option.UseLowerName = true;
}

void TestRCross::cleanup()
{
    FForm.reset();
    FHost.Stop();
}

TfraCross *TestRCross::frame(int Kind)
{
    FForm = std::make_unique<BareWindow>(FHost.Form, Kind);
    return FForm->Frame;
}

QSet<QString> TestRCross::expected(quint32 Oid, bool References)
{
    const QString o = QString::number(Oid);
    const QString sql = QStringLiteral(
        "WITH src AS (SELECT %1::oid AS o UNION SELECT a.oid FROM pg_attrdef a WHERE a.adrelid = %1 "
        "%2), "
        "deps AS (SELECT DISTINCT %3 FROM pg_depend d JOIN src ON %4 = src.o), "
        "norm AS (SELECT CASE WHEN c = 'pg_attrdef'::regclass OR (c = 'pg_rewrite'::regclass AND "
        "(SELECT rulename FROM pg_rewrite WHERE oid = deps.o) = '_RETURN') THEN 'pg_class'::regclass::oid ELSE c END AS c, "
        "CASE WHEN c = 'pg_attrdef'::regclass THEN (SELECT adrelid FROM pg_attrdef WHERE oid = deps.o) "
        "WHEN c = 'pg_rewrite'::regclass AND (SELECT rulename FROM pg_rewrite WHERE oid = deps.o) = '_RETURN' "
        "THEN (SELECT ev_class FROM pg_rewrite WHERE oid = deps.o) ELSE o END AS o FROM deps) "
        "SELECT DISTINCT CASE i.type WHEN 'partitioned table' THEN 'TABLE' WHEN 'partitioned index' THEN 'INDEX' "
        "WHEN 'enum' THEN 'TYPE' ELSE upper(i.type) END || ' ' || n.o::text "
        "FROM norm n, LATERAL pg_identify_object(n.c, n.o, 0) i "
        "WHERE n.o <> %1 AND (i.type IN ('table', 'partitioned table', 'view', 'materialized view', 'sequence', 'index', "
        "'partitioned index', 'function', 'procedure', 'aggregate', 'trigger', 'rule') "
        "OR (i.type = 'type' AND EXISTS (SELECT 1 FROM pg_type t WHERE t.oid = n.o AND t.typtype IN ('e', 'r', 'p'))))")
        .arg(o,
             References ? QStringLiteral("UNION SELECT r.oid FROM pg_rewrite r WHERE r.ev_class = %1 AND r.rulename = '_RETURN'").arg(o)
                        : QString(),
             References ? QStringLiteral("d.refclassid AS c, d.refobjid AS o") : QStringLiteral("d.classid AS c, d.objid AS o"),
             References ? QStringLiteral("d.objid") : QStringLiteral("d.refobjid"));
    const QString rows = FDb->scalar(QStringLiteral("SELECT string_agg(x, E'\\n') FROM (") + sql + QStringLiteral(") AS q(x)"));
    const QStringList list = rows.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return QSet<QString>(list.begin(), list.end());
}

int TestRCross::checkTree(QTreeWidget *Tree, bool References)
{
    if (Tree->topLevelItemCount() != 1)
        return -1;
    int checked = 0;
    for (QTreeWidgetItem *n : allNodes(Tree)) {
        const TfraCross::TRefObj o = TfraCross::NodeObject(n);
        if (depthOf(n) < Option.CrossLevel) {
            const QSet<QString> want = expected(o.nOid, References);
            if (childKeys(n) != want) {
                qWarning() << n->text(0) << "children" << childKeys(n) << "pg_depend" << want;
                return -1;
            }
            ++checked;
        } else if (n->childCount() != 0) {
            return -1;
        }
    }
    return checked;
}

void TestRCross::treesMatchPgDepend_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("params");
    QTest::newRow("view over two tables") << int(otView) << QStringLiteral("v12") << QString() << QString();
    QTest::newRow("table with a sequence default") << int(otTable) << QStringLiteral("t1") << QString() << QString();
    QTest::newRow("sequence") << int(otSequence) << QStringLiteral("s1") << QString() << QString();
    QTest::newRow("overloaded function") << int(otFunction) << QStringLiteral("twice") << QString() << QStringLiteral("\"int4\"");
    QTest::newRow("trigger") << int(otTrigger) << QStringLiteral("t1_audit") << QStringLiteral("t1") << QString();
    QTest::newRow("wide view") << int(otView) << QStringLiteral("vwide") << QString() << QString();
    QTest::newRow("partitioned table") << int(otTable) << QStringLiteral("pt") << QString() << QString();
}

void TestRCross::treesMatchPgDepend()
{
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(QString, table);
    QFETCH(QString, params);
    TfraCross *f = frame(kind);
    f->ShowData(QStringLiteral("tc"), name, table, params);
    const TfraCross::TRefObj root = TfraCross::NodeObject(f->lstTree1->topLevelItem(0));
    QVERIFY(root.nOid != 0);
    QCOMPARE(TfraCross::NodeObject(f->lstTree2->topLevelItem(0)).nOid, root.nOid);
    const int left = checkTree(f->lstTree1, true);
    const int right = checkTree(f->lstTree2, false);
    QVERIFY(left >= 1);
    QVERIFY(right >= 1);
    // Both trees together reach below their first level.
    QVERIFY(left + right > 3);
}

void TestRCross::nodeTexts_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("references");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("nodeKind");
    // Argument types by their type names, each quoted, joined without blanks.
    QTest::newRow("function with its arguments") << int(otView) << QStringLiteral("v12") << true
                                                 << QStringLiteral("tc.twice(\"int4\")") << QStringLiteral("FUNCTION");
    QTest::newRow("table of a view") << int(otView) << QStringLiteral("v12") << true << QStringLiteral("tc.t2")
                                     << QStringLiteral("TABLE");
    QTest::newRow("enum type") << int(otView) << QStringLiteral("v12") << true << QStringLiteral("tc.mood")
                               << QStringLiteral("TYPE");
    QTest::newRow("procedure as procedure") << int(otTable) << QStringLiteral("t2") << false
                                            << QStringLiteral("tc.addrow(\"int4\")") << QStringLiteral("PROCEDURE");
    QTest::newRow("aggregate as aggregate") << int(otView) << QStringLiteral("vagg") << true
                                            << QStringLiteral("tc.total(\"int4\")") << QStringLiteral("AGGREGATE");
    QTest::newRow("trigger with its table") << int(otTable) << QStringLiteral("t1") << false
                                            << QStringLiteral("tc.t1.t1_audit") << QStringLiteral("TRIGGER");
    QTest::newRow("rule with its table") << int(otTable) << QStringLiteral("t2") << false << QStringLiteral("tc.t2.keep")
                                         << QStringLiteral("RULE");
    QTest::newRow("view using a view") << int(otView) << QStringLiteral("v12") << false << QStringLiteral("tc.vtop")
                                       << QStringLiteral("VIEW");
    QTest::newRow("routine of several arguments") << int(otView) << QStringLiteral("vwide") << true
                                                  << QStringLiteral("tc.mix(\"int4\",\"text\",\"date\",\"numeric\",\"bool\")")
                                                  << QStringLiteral("FUNCTION");
    QTest::newRow("materialized view") << int(otView) << QStringLiteral("v12") << false << QStringLiteral("tc.mv")
                                       << QStringLiteral("MATERIALIZED VIEW");
    QTest::newRow("partitioned table as table") << int(otSequence) << QStringLiteral("s1") << false
                                                << QStringLiteral("tc.pt") << QStringLiteral("TABLE");
    QTest::newRow("partitioned index as index") << int(otTable) << QStringLiteral("pt") << false
                                                << QStringLiteral("tc.pt_k") << QStringLiteral("INDEX");
    QTest::newRow("name with a dot and a parenthesis") << int(otSequence) << QStringLiteral("s1") << false
                                                       << QStringLiteral("tc.a.b(c") << QStringLiteral("TABLE");
}

void TestRCross::nodeTexts()
{
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(bool, references);
    QFETCH(QString, text);
    QFETCH(QString, nodeKind);
    TfraCross *f = frame(kind);
    f->ShowData(QStringLiteral("tc"), name, QString(), QString());
    QTreeWidget *tree = references ? f->lstTree1 : f->lstTree2;
    QTreeWidgetItem *n = findNode(tree, text);
    QVERIFY2(n, qPrintable(text));
    QCOMPARE(TfraCross::NodeObject(n).sType, nodeKind);
    QCOMPARE(n->parent(), tree->topLevelItem(0));
}

void TestRCross::filterButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("nodeKind");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::newRow("sequences") << QStringLiteral("btnTree1Seq") << QStringLiteral("SEQUENCE") << int(otView) << QStringLiteral("v12");
    QTest::newRow("tables") << QStringLiteral("btnTree1Table") << QStringLiteral("TABLE") << int(otView) << QStringLiteral("v12");
    QTest::newRow("functions") << QStringLiteral("btnTree1Func") << QStringLiteral("FUNCTION") << int(otView) << QStringLiteral("v12");
    QTest::newRow("views") << QStringLiteral("btnTree1View") << QStringLiteral("VIEW") << int(otTable) << QStringLiteral("t1");
    QTest::newRow("triggers") << QStringLiteral("btnTree1Trigger") << QStringLiteral("TRIGGER") << int(otTable) << QStringLiteral("t1");
}

void TestRCross::filterButtons()
{
    QFETCH(QString, button);
    QFETCH(QString, nodeKind);
    QFETCH(int, kind);
    QFETCH(QString, name);
    TfraCross *f = frame(kind);
    auto count = [f](const QString &k) {
        int n = 0;
        for (QTreeWidget *t : {static_cast<QTreeWidget *>(f->lstTree1), static_cast<QTreeWidget *>(f->lstTree2)})
            for (QTreeWidgetItem *i : allNodes(t))
                n += i->parent() && TfraCross::NodeObject(i).sType == k ? 1 : 0;
        return n;
    };
    f->ShowData(QStringLiteral("tc"), name, QString(), QString());
    const int before = count(nodeKind);
    QVERIFY(before > 0);
    auto *b = f->findChild<QToolButton *>(button);
    QVERIFY(b);
    QVERIFY(b->isChecked());
    b->click();
    // The switch takes effect at the next fill, not at once.
    QCOMPARE(count(nodeKind), before);
    f->ShowData(QStringLiteral("tc"), name, QString(), QString());
    QCOMPARE(count(nodeKind), 0);
    QVERIFY(allNodes(f->lstTree1).size() + allNodes(f->lstTree2).size() > 2);
    b->click();
    f->ShowData(QStringLiteral("tc"), name, QString(), QString());
    QCOMPARE(count(nodeKind), before);
}

void TestRCross::depthOption()
{
    for (int level : {1, 2}) {
        Option.CrossLevel = level;
        TfraCross *f = frame(otView);
        f->ShowData(QStringLiteral("tc"), QStringLiteral("v12"), QString(), QString());
        int deepest = 0;
        for (QTreeWidgetItem *n : allNodes(f->lstTree1) + allNodes(f->lstTree2))
            deepest = qMax(deepest, depthOf(n));
        QCOMPARE(deepest, level);
        QVERIFY(checkTree(f->lstTree1, true) >= 1);
        QVERIFY(checkTree(f->lstTree2, false) >= 1);
    }
}

void TestRCross::statementsPerLevelNotPerNode()
{
    // A fill costs the root look-up and, per level of each tree, the dependencies, their
    // resolution and the type names: not one statement per node or per argument.
    TfraCross *f = frame(otView);
    const quint64 before = FHost.Form->dbsMain->StatementCount();
    f->ShowData(QStringLiteral("tc"), QStringLiteral("vwide"), QString(), QString());
    const quint64 used = FHost.Form->dbsMain->StatementCount() - before;
    const int nodes = allNodes(f->lstTree1).size() + allNodes(f->lstTree2).size();
    QVERIFY2(used <= quint64(1 + 2 * Option.CrossLevel * 3), qPrintable(QString::number(used)));
    QVERIFY2(quint64(nodes) > used, qPrintable(QStringLiteral("%1 nodes, %2 statements").arg(nodes).arg(used)));
}

void TestRCross::opensTheRightObject()
{
    TfraCross *f = frame(otSequence);
    f->ShowData(QStringLiteral("tc"), QStringLiteral("s1"), QString(), QString());
    QTreeWidgetItem *n = findNode(f->lstTree2, QStringLiteral("tc.a.b(c"));
    QVERIFY(n);
    f->lstTree2->setCurrentItem(n);
    f->popOpenClick(f->lstTree2);
    TfrmTable *w = nullptr;
    for (QWidget *c : FHost.Main->ChildWindows())
        if (auto *t = qobject_cast<TfrmTable *>(c))
            w = t;
    QVERIFY(w);
    QCOMPARE(w->ObjectName(), QStringLiteral("a.b(c"));
    QCOMPARE(w->Schema(), QStringLiteral("tc"));
    // The root node opens nothing.
    f->lstTree2->setCurrentItem(f->lstTree2->topLevelItem(0));
    f->popOpenClick(f->lstTree2);
    QCOMPARE(FHost.Count<TfrmTable>(), 1);
}

void TestRCross::kindWithoutWindowSaysSo()
{
    KvUnregisterObjectKind(otFunction);
    TfraCross *f = frame(otView);
    f->ShowData(QStringLiteral("tc"), QStringLiteral("v12"), QString(), QString());
    QTreeWidgetItem *n = findNode(f->lstTree1, QStringLiteral("tc.twice(\"int4\")"));
    QVERIFY(n);
    f->lstTree1->setCurrentItem(n);
    KvDialogAnswers m;
    f->popOpenClick(f->lstTree1);
    QCOMPARE(m.texts.size(), 1);
    QVERIFY2(m.texts.first().startsWith(QStringLiteral("FUNCTION ")), qPrintable(m.texts.first()));
}

void TestRCross::tableWindowShowsItsCrossReferences()
{
    TfrmTable *w = FHost.Open<TfrmTable>(otTable, QStringLiteral("tc"), QStringLiteral("t1"), omCross);
    QVERIFY(w);
    QCOMPARE(w->pagObject->currentWidget(), w->tabCross);
    QVERIFY(w->fraCross);
    QCOMPARE(w->PageFrame(w->tabCross), static_cast<QWidget *>(w->fraCross));
    QCOMPARE(w->fraCross->lstTree1->topLevelItem(0)->text(0), QStringLiteral("tc.t1"));
    QVERIFY(findNode(w->fraCross->lstTree1, QStringLiteral("tc.s1")));
    QVERIFY(findNode(w->fraCross->lstTree2, QStringLiteral("tc.v12")));
    w->grab().save(QStringLiteral("/tmp/h2/table_cross.png"));
}

KV_TEST_MAIN(TestRCross)
#include "test_rcross.moc"
