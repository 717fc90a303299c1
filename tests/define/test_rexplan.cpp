// The query-plan frame: plan text into entries (figures from the node's own cost group, levels
// from each line's own arrow), and real PostgreSQL plans shown as trees whose shape and figures
// match the server's own JSON form of the same plan; copy and workbook output.
#include "kvdb.h"
#include "kvdialogs_testutil.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvtest.h"
#include "kvxlsx.h"
#include "rexplan.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTreeWidget>

// Checks the plan frame in two ways. Hand-written plan lines go through ParsePlanText without a
// query, and the entries' Level, Text, Cost, Rows and Width are compared with fixed values. The
// other tests give a TfraExplan a query on a real database, let it fill its tree, then compare
// that tree with the server's JSON plan, the clipboard text or a saved workbook. Those tests share
// FConn and the tables made in initTestCase, so the connection must stay open until
// cleanupTestCase. The global Option is shared as well, and the copy tests set it before they
// click.
class TestRExplan : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void singleScan();
    void hashJoinLevels();
    void detailLineJoined();
    void createStatement();
    void relationNamedCosts();
    void initPlanFirst();
    void planningTimeLine();

    // Qt Test pairs this slot with serverPlans by its name plus "_data" and runs serverPlans once
    // for each row added here.
    void serverPlans_data();
    void serverPlans();
    void planButtonUp();
    void copyAndWorkbook();
    void commaCopyKeepsColumns();

private:
    // Owns the test database; it is made after KvSubInitialize and released before KvSubFinalize.
    std::unique_ptr<KvTestDatabase> FDb;
    // Each TfraExplan is given a pointer to this connection, so it must outlive the frames.
    TkvConnection FConn;
};

void TestRExplan::initTestCase()
{
    KvSubInitialize();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("plan"));
    KV_REQUIRE_DB(*FDb);
    // exec answers with an error text, so an empty string means success. The modulo keys give even
    // fan-out: b.a_id is g % 2000 + 1 over 4000 rows, so each id of a is met twice, and c.b_id
    // meets each id of b twice. The closing ANALYZE gives the planner statistics before plans are
    // compared.
    QCOMPARE(FDb->exec(QStringLiteral(
                 "CREATE TABLE a (id int PRIMARY KEY, x int); CREATE TABLE b (id int PRIMARY KEY, a_id int, y text);"
                 "CREATE TABLE c (id int PRIMARY KEY, b_id int, z numeric); CREATE TABLE costs (rows int, width int);"
                 "INSERT INTO a SELECT g, g % 10 FROM generate_series(1, 2000) g;"
                 "INSERT INTO b SELECT g, g % 2000 + 1, 'y' || g FROM generate_series(1, 4000) g;"
                 "INSERT INTO c SELECT g, g % 4000 + 1, g FROM generate_series(1, 8000) g;"
                 "INSERT INTO costs SELECT g, g FROM generate_series(1, 100) g; ANALYZE;")),
             QString());
    const KvServerInfo s = FDb->server();
    FConn.SetParam(QStringLiteral("Server"), s.host);
    FConn.SetParam(QStringLiteral("Port"), s.port);
    FConn.SetParam(QStringLiteral("Database"), FDb->name());
    FConn.SetParam(QStringLiteral("User_Name"), s.user);
    FConn.SetParam(QStringLiteral("Password"), s.password);
    FConn.Open();
}

void TestRExplan::cleanupTestCase()
{
    // Undoes initTestCase in reverse order. PostgreSQL refuses an ordinary drop of a database that
    // still has sessions, so the connection closes before FDb goes.
    FConn.Close();
    FDb.reset();
    KvSubFinalize();
}

void TestRExplan::singleScan()
{
    // The leading blanks of the SQL must not count: the statement entry takes the first word as
    // typed and adds STATEMENT. It stands at level 0, so the plan's top node is at level 1.
    const auto e = ParsePlanText(QStringLiteral("  select * from t"),
                                 {QStringLiteral("Seq Scan on t  (cost=0.00..35.50 rows=2550 width=4)")});
    QCOMPARE(e.size(), 2);
    QCOMPARE(e[0].Level, 0);
    QCOMPARE(e[0].Text, QStringLiteral("select STATEMENT"));
    QCOMPARE(e[1].Level, 1);
    QCOMPARE(e[1].Text, QStringLiteral("Seq Scan on t"));
    QCOMPARE(e[1].Cost, QStringLiteral("0.00..35.50"));
    QCOMPARE(e[1].Rows, QStringLiteral("2550"));
    QCOMPARE(e[1].Width, QStringLiteral("4"));
}

void TestRExplan::hashJoinLevels()
{
    const auto e = ParsePlanText(QStringLiteral("select"),
                                 {QStringLiteral("Hash Join  (cost=1.00..2.00 rows=10 width=8)"),
                                  QStringLiteral("  Hash Cond: (a.id = b.id)"),
                                  QStringLiteral("  ->  Seq Scan on a  (cost=0.00..1.00 rows=10 width=4)"),
                                  QStringLiteral("  ->  Hash  (cost=0.50..0.50 rows=5 width=4)"),
                                  QStringLiteral("        ->  Seq Scan on b  (cost=0.00..0.50 rows=5 width=4)")});
    QList<int> levels;
    for (const auto &x : e)
        levels << x.Level;
    // The arrows stand at columns 2, 2 and 8. The first two are children of the join at level 2,
    // and the third is deeper than the Hash before it, so it gets level 3. The Hash Cond line has
    // no arrow and makes no entry, which is why five lines plus the statement give five entries.
    QCOMPARE(levels, (QList<int>{0, 1, 2, 2, 3}));
    QCOMPARE(e[4].Text, QStringLiteral("Seq Scan on b"));
}

void TestRExplan::detailLineJoined()
{
    const auto e = ParsePlanText(QStringLiteral("select"),
                                 {QStringLiteral("Seq Scan on t  (cost=0.00..41.88 rows=13 width=4)"),
                                  QStringLiteral("  Filter: (x = 1)")});
    // A detail line is added to the node above it with one blank in place of its indentation, and
    // the node's figures stay as they were.
    QCOMPARE(e[1].Text, QStringLiteral("Seq Scan on t Filter: (x = 1)"));
    QCOMPARE(e[1].Cost, QStringLiteral("0.00..41.88"));
}

void TestRExplan::createStatement()
{
    const auto e = ParsePlanText(QStringLiteral("create table x as select 1"), {QStringLiteral("Result  (cost=0.00..0.01 rows=1 width=4)")});
    // Here the first word alone is not enough: a create statement is named in full and in
    // capitals, unlike "select STATEMENT".
    QCOMPARE(e[0].Text, QStringLiteral("CREATE TABLE AS STATEMENT"));
}

void TestRExplan::relationNamedCosts()
{
    // The relation, its alias and the filter hold the words cost, rows and width outside the cost
    // group. A search for the bare words could cut the text too early or read a wrong figure.
    const auto e = ParsePlanText(QStringLiteral("select"),
                                 {QStringLiteral("Seq Scan on costs rows_widths  (cost=0.00..2.00 rows=100 width=8)"),
                                  QStringLiteral("  Filter: (rows > width)")});
    QCOMPARE(e[1].Text, QStringLiteral("Seq Scan on costs rows_widths Filter: (rows > width)"));
    QCOMPARE(e[1].Cost, QStringLiteral("0.00..2.00"));
    QCOMPARE(e[1].Rows, QStringLiteral("100"));
    QCOMPARE(e[1].Width, QStringLiteral("8"));
}

void TestRExplan::initPlanFirst()
{
    // The InitPlan's arrow stands at column 4, the main children's at 2 and 8.
    const auto e = ParsePlanText(QStringLiteral("select"),
                                 {QStringLiteral("Hash Join  (cost=1 rows=1 width=1)"),
                                  QStringLiteral("  InitPlan 1 (returns $0)"),
                                  QStringLiteral("    ->  Aggregate  (cost=2 rows=1 width=4)"),
                                  QStringLiteral("          ->  Seq Scan on c  (cost=3 rows=1 width=4)"),
                                  QStringLiteral("  ->  Seq Scan on a  (cost=4 rows=1 width=4)"),
                                  QStringLiteral("  ->  Hash  (cost=5 rows=1 width=4)"),
                                  QStringLiteral("        ->  Seq Scan on b  (cost=6 rows=1 width=4)")});
    QList<int> levels;
    for (const auto &x : e)
        levels << x.Level;
    // A level can't be worked out from the column alone. Columns 4 and 2 both mean level 2 here,
    // and columns 10 and 8 both mean level 3. What counts is which earlier arrows are still open:
    // the arrow at column 2 closes those at 4 and 10 and becomes a child of the join again.
    QCOMPARE(levels, (QList<int>{0, 1, 2, 3, 2, 2, 3}));
    QCOMPARE(e[1].Text, QStringLiteral("Hash Join InitPlan 1 (returns $0)"));
}

void TestRExplan::planningTimeLine()
{
    const auto e = ParsePlanText(QStringLiteral("select"),
                                 {QStringLiteral("Result  (cost=0.00..0.01 rows=1 width=4)"), QStringLiteral("Planning Time: 0.020 ms")});
    // The line starts at column 0 without an arrow or a cost group, yet it must not be joined to
    // the Result node as an indented detail would be. It becomes an entry of its own beside the
    // top node.
    QCOMPARE(e.size(), 3);
    QCOMPARE(e[2].Level, 1);
    QCOMPARE(e[2].Text, QStringLiteral("Planning Time: 0.020 ms"));
}

// ---------------------------------------------------------------------------------------------

namespace {
// The plan's tree as the server gives it in JSON: "Node Type [Relation] cost rows width" with
// children indented by two blanks, one line per node.
void jsonShape(const QJsonObject &Node, int Depth, QStringList &Out)
{
    // Costs get two decimals and rows none, as in the text form, so both shapes can be compared as
    // strings. A scan at depth 1 with costs 0 and 35.5, 2550 rows and width 4 gives "  Seq Scan |
    // 0.00..35.50 2550 4". serverPlans later splits on the " | " to get the type back.
    Out << QString(Depth * 2, QLatin1Char(' ')) + Node.value(QStringLiteral("Node Type")).toString() + QStringLiteral(" | ")
               + QString::number(Node.value(QStringLiteral("Startup Cost")).toDouble(), 'f', 2) + QStringLiteral("..")
               + QString::number(Node.value(QStringLiteral("Total Cost")).toDouble(), 'f', 2) + QStringLiteral(" ")
               + QString::number(Node.value(QStringLiteral("Plan Rows")).toDouble(), 'f', 0) + QStringLiteral(" ")
               + QString::number(Node.value(QStringLiteral("Plan Width")).toInt());
    // A leaf has no "Plans" key; the missing value reads as an empty array, which ends the
    // recursion.
    for (const QJsonValue &c : Node.value(QStringLiteral("Plans")).toArray())
        jsonShape(c.toObject(), Depth + 1, Out);
}

// The same from the frame's tree (below the statement node); node texts are cut to the JSON
// node type they begin with.
void treeShape(const QTreeWidgetItem *Node, int Depth, const QStringList &Types, QStringList &Out)
{
    // The longest matching type wins, since one type may begin another: "Hash Join Hash Cond: ..."
    // starts with both "Hash" and "Hash Join". If none matches, the whole text is kept and shows
    // up in the failed comparison.
    QString type = Node->text(0);
    QString best;
    for (const QString &t : Types)
        if (type.startsWith(t) && t.size() > best.size())
            best = t;
    Out << QString(Depth * 2, QLatin1Char(' ')) + (best.isEmpty() ? type : best) + QStringLiteral(" | ") + Node->text(1)
               + QStringLiteral(" ") + Node->text(2) + QStringLiteral(" ") + Node->text(3);
    // Node first, then its children in order, the same walk as jsonShape, so equal trees give
    // equal lists.
    for (int i = 0; i < Node->childCount(); ++i)
        treeShape(Node->child(i), Depth + 1, Types, Out);
}
} // namespace

void TestRExplan::serverPlans_data()
{
    QTest::addColumn<QString>("sql");
    // The subquery doesn't depend on the outer row, so the server plans it as an InitPlan, listed
    // before the join's own children.
    QTest::newRow("initplan first") << "select * from a join b on b.a_id = a.id where a.x > (select avg(z) from c)";
    // "materialized" keeps the CTE as a subtree of its own instead of letting it be folded into
    // the outer query.
    QTest::newRow("cte") << "with t as materialized (select b_id, count(*) n from c group by b_id) select * from t join b on b.id = t.b_id where t.n > 1";
    QTest::newRow("three tables") << "select a.x, b.y, c.z from a join b on b.a_id = a.id join c on c.b_id = b.id where c.z < 100";
    QTest::newRow("relation named costs") << "select * from costs where rows > width and width < (select count(*) from costs)";
    // An exists under "or" can't be turned into a join, so it stays a subplan of the scan.
    QTest::newRow("subplan") << "select * from a where exists (select 1 from b where b.a_id = a.id and b.y like 'y1%') or a.x = 3";
}

void TestRExplan::serverPlans()
{
    QFETCH(QString, sql);
    TfraExplan f;
    f.qryPlan->SetConnection(&FConn);
    f.SetSQL(sql);
    f.ShowPlan();
    QCOMPARE(f.lstPlan->topLevelItemCount(), 1);
    QTreeWidgetItem *root = f.lstPlan->topLevelItem(0);
    QCOMPARE(root->text(0), sql.section(QLatin1Char(' '), 0, 0) + QStringLiteral(" STATEMENT"));
    // The statement node must have just the plan's top node below it, as treeShape starts from
    // that single child.
    QCOMPARE(root->childCount(), 1);

    TkvQuery q;
    q.SetConnection(&FConn);
    q.SetSQL(QStringLiteral("EXPLAIN (FORMAT JSON) ") + sql);
    q.Open();
    // The server answers with an array of one object, whose "Plan" member is the top node.
    const QJsonObject plan = QJsonDocument::fromJson(q.AsString(0).toUtf8()).array().at(0).toObject().value(QStringLiteral("Plan")).toObject();
    QStringList expected, types, actual;
    // The types come from this very plan: "  Seq Scan | 0.00..35.50 2550 4" is trimmed and cut at
    // the first " | " to "Seq Scan".
    jsonShape(plan, 0, expected);
    for (const QString &l : expected)
        types << l.trimmed().section(QStringLiteral(" | "), 0, 0);
    // Text names of JSON node types that the text form spells otherwise.
    types << QStringLiteral("HashAggregate") << QStringLiteral("GroupAggregate") << QStringLiteral("Hash Right")
          << QStringLiteral("Hash Left");
    treeShape(root->child(0), 0, types, actual);
    // The JSON form names each of these nodes "Aggregate" and gives the strategy apart, so the
    // text names are brought to that word before comparing.
    for (QString &l : actual)
        for (const char *from : {"HashAggregate", "GroupAggregate"})
            l.replace(QLatin1String(from), QStringLiteral("Aggregate"));
    QCOMPARE(actual, expected);
    // jsonShape writes one line even for an empty object, so a second line shows that a real tree
    // was compared.
    QVERIFY(expected.size() >= 2);
}

void TestRExplan::planButtonUp()
{
    TfraExplan f;
    f.qryPlan->SetConnection(&FConn);
    // Before a plan is read the pane says how to get one.
    QVERIFY(!f.lblNoPlan->isHidden());
    // The frame is never shown in this test, so isVisible() would be false throughout; isHidden()
    // tells what was hidden explicitly.
    QVERIFY(f.lstPlan->isHidden());
    QVERIFY(f.lblNoPlan->text().contains(QStringLiteral("SQL を実行すると")));
    f.SetSQL(QStringLiteral("select 1"));
    f.btnPlan->setChecked(false);
    // The pane keeps its place with the button up: the buttons stay where they were.
    QVERIFY(!f.pnlPlan->isHidden());
    QVERIFY(f.lblNoPlan->isHidden() && f.lstPlan->isHidden());
    QVERIFY(!f.btnCopy->isEnabled());
    QVERIFY(!f.btnExcel->isEnabled());
    // With the button up, ShowData must leave the tree empty; the same call after the button is
    // checked fills it.
    f.ShowData();
    QCOMPARE(f.lstPlan->topLevelItemCount(), 0);
    f.btnPlan->setChecked(true);
    f.ShowData();
    QCOMPARE(f.lstPlan->topLevelItemCount(), 1);
    QVERIFY(!f.lstPlan->isHidden());
    QVERIFY(f.lblNoPlan->isHidden());
    QCOMPARE(f.lstPlan->headerItem()->text(2), QStringLiteral("ROWS"));
    // The operation and cost columns hold their texts.
    const QTreeWidgetItem *scan = f.lstPlan->topLevelItem(0)->child(0) ? f.lstPlan->topLevelItem(0)->child(0) : f.lstPlan->topLevelItem(0);
    const QFontMetrics fm(f.lstPlan->font());
    QVERIFY(f.lstPlan->columnWidth(1) >= fm.horizontalAdvance(scan->text(1)));
    QVERIFY(f.lstPlan->columnWidth(0) >= 180);
    // An error of the EXPLAIN reaches the caller; the tree is usable again.
    f.SetSQL(QStringLiteral("select nosuch"));
    QVERIFY_THROWS_EXCEPTION(EkvDBError, f.ShowPlan());
    // A tree left with updates off would no longer repaint, so they must be on again even when
    // ShowPlan ends by an exception.
    QVERIFY(f.lstPlan->updatesEnabled());
}

void TestRExplan::copyAndWorkbook()
{
    TfraExplan f;
    f.qryPlan->SetConnection(&FConn);
    f.SetSQL(QStringLiteral("select * from costs where rows > 1"));
    f.ShowPlan();
    // Must exist before the click, as it answers the dialogs with IDYES and collects their texts.
    KvDialogAnswers asked(IDYES);
    asked.tickAll = true; // commas
    Option.PasteDialog = true;
    f.btnCopyClick();
    QCOMPARE(asked.texts, (QStringList{QStringLiteral("結果をクリップボードにコピーしますか？"),
                               QStringLiteral("クリップボードに出力しました。")}));
    // The ticked box is kept in the global options, so the choice outlasts this frame.
    QCOMPARE(Option.PasteColumn, 1);
    const QStringList rows = QApplication::clipboard()->text().split(QStringLiteral("\r\n"));
    // The statement has no figures, but its three empty fields are still written, so each row
    // keeps four columns.
    QCOMPARE(rows[0], QStringLiteral("select STATEMENT,,,"));
    QVERIFY2(rows[1].startsWith(QStringLiteral("  ┗Seq Scan on costs Filter: (rows > 1),0.00..")), qPrintable(rows[1]));

    QTemporaryDir dir;
    // QTemporaryDir makes only its own folder, so WriteWorkbook has to create "plan" itself.
    const QString file = dir.path() + QStringLiteral("/plan/EXECUTEPLAN.xlsx");
    f.WriteWorkbook(file);
    auto book = TkvXlsxBook::OpenTemplate(file);
    // The sheet index counts from 0, rows and columns from 1. Row 1 is the header, row 2 the
    // statement and row 3 the first node; workbook column 3 is tree column 2.
    QCOMPARE(book->Cell(0, 1, 1).toString(), QStringLiteral("操作"));
    QCOMPARE(book->Cell(0, 1, 3).toString(), QStringLiteral("ROWS"));
    QCOMPARE(book->Cell(0, 2, 1).toString(), QStringLiteral("select STATEMENT"));
    QVERIFY(book->Cell(0, 3, 1).toString().startsWith(QStringLiteral("  ┗Seq Scan on costs")));
    QCOMPARE(book->Cell(0, 3, 3).toString(), f.lstPlan->topLevelItem(0)->child(0)->text(2));
}

// The fields of one line of comma-separated text, quoted fields read as a spreadsheet reads them.
static QStringList csvFields(const QString &Line)
{
    // Starting with one empty field makes n separating commas give n + 1 fields, empty ones
    // included.
    QStringList fields{QString()};
    bool quoted = false;
    for (int i = 0; i < Line.size(); ++i) {
        const QChar c = Line[i];
        // The doubled quote must be tested before the single one, or it would toggle the state
        // twice and vanish. "Scan on ""Odd, Name""",5 gives two fields: Scan on "Odd, Name" and 5.
        // The length check lets a closing quote end the line.
        if (quoted && c == QLatin1Char('"') && i + 1 < Line.size() && Line[i + 1] == QLatin1Char('"')) {
            fields.last() += c;
            ++i;
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (c == QLatin1Char(',') && !quoted) {
            fields << QString();
        } else {
            fields.last() += c;
        }
    }
    return fields;
}

// A plan whose nodes hold commas (a sort key of two columns) and quotes (a quoted relation name),
// copied as comma-separated text: each row reads back as the node's text and its three figures.
void TestRExplan::commaCopyKeepsColumns()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS \"Odd, Name\" (k int, v text)")), QString());
    TfraExplan f;
    f.qryPlan->SetConnection(&FConn);
    // The two sort columns put a comma in the Sort node's text, and the table's name brings both
    // quotes and a comma.
    f.SetSQL(QStringLiteral("select * from b join \"Odd, Name\" o on o.k = b.id order by b.a_id, b.y"));
    f.ShowPlan();
    KvDialogAnswers asked(IDYES);
    asked.tickAll = true; // commas
    Option.PasteDialog = true;
    f.btnCopyClick();
    QStringList rows = QApplication::clipboard()->text().split(QStringLiteral("\r\n"));
    // Each copied row ends with a line break, so the split leaves an empty last piece; it is taken
    // off before rows are counted against nodes.
    QCOMPARE(rows.takeLast(), QString());
    QList<QTreeWidgetItem *> nodes;
    // Lists parents before children, the order of the copied rows. It is a std::function because
    // the lambda calls itself.
    std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *n) {
        nodes << n;
        for (int i = 0; i < n->childCount(); ++i)
            walk(n->child(i));
    };
    walk(f.lstPlan->topLevelItem(0));
    QCOMPARE(rows.size(), nodes.size());
    bool comma = false, quote = false;
    for (int i = 0; i < rows.size(); ++i) {
        const QStringList fields = csvFields(rows[i]);
        QCOMPARE(fields.size(), 4);
        // Takes off the indentation and branch sign of the copy: "  ┗Sort ..." becomes "Sort ...",
        // the node's own text.
        QCOMPARE(fields[0].trimmed().remove(QStringLiteral("┗")), nodes[i]->text(0));
        for (int c = 1; c < 4; ++c)
            QCOMPARE(fields[c], nodes[i]->text(c));
        comma = comma || nodes[i]->text(0).contains(QLatin1Char(','));
        quote = quote || nodes[i]->text(0).contains(QLatin1Char('"'));
    }
    // The planner chooses the nodes, so this makes sure that a comma and a quote really occurred
    // and the quoting was put to use.
    QVERIFY(comma && quote);
}

KV_TEST_MAIN(TestRExplan)
#include "test_rexplan.moc"
