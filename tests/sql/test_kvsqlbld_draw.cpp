// The query builder's drawing and interaction: box placement, join-line geometry, labels and hit
// test, the drawing area that grows with its boxes, reading a box's columns from the catalogue and
// a subquery's columns from the server's description of it (never by running it).
#include "fmain.h"
#include "fobject.h"
#include "fsql.h"
#include "fsqlbldc.h"
#include "fworkspace.h"
#include "kvcomctrls.h"
#include "ftablelist.h"
#include "kvdb.h"
#include "kvdialogs_testutil.h"
#include "kvgrid.h"
#include "kvmemo.h"
#include "kvsqlbld_designer.h"
#include "kvsqlbld_geom.h"
#include "kvsqlbld_read.h"
#include "kvsub_globals.h"
#include "kvsub_quote.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QLineEdit>
#include <QMdiArea>
#include <QScrollBar>
#include <QToolButton>

#include <memory>

namespace {

// Column names, a key column followed by "*".
QStringList names(const QList<TkvSQLBuildColumn> &Columns)
{
    QStringList out;
    for (const auto &c : Columns)
        out << c.Name + (c.Key ? QStringLiteral("*") : QString());
    return out;
}

} // namespace

Q_DECLARE_METATYPE(TkvJoinPoints)
Q_DECLARE_METATYPE(TkvSQLBuildConnectType)
Q_DECLARE_METATYPE(TkvSQLBuildJoinType)

class TestKvSQLBldDraw : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void joinPoints_data();
    void joinPoints();
    void itemY_data();
    void itemY();
    void hitTest_data();
    void hitTest();
    void label_data();
    void label();
    void extent();

    void tableColumns();
    void describeNeverRuns();
    void describeFailureKeepsTransaction();

    void buildByMouse();
    void hoverCursor_data();
    void hoverCursor();
    void subqueryDescribedNotRun();
    void subqueryFailureKeepsTransaction();
    void handEditGreysBoxes();
    void statementAtTheCaretOfAScript();
    void threeJoinedTables();
    void deleteJoinInDialog();
    void gridRowCommands();
    void aliasDragToGridResize();
    void dropFromObjectList();
    void statementKinds();
    void filesReadIntoShownBuilder();

private:
    std::unique_ptr<TkvConnection> connect();
    TfrmSQL *openWindow();
    QStringList rowsOf(TfrmSQL *W, const QString &Sql);
    void addFromList(TfrmSQL *W, const QStringList &Names);
    // Joins column FromColumn of box From to ToColumn of box To by dragging.
    void joinByDrag(TkvSQLBuildTableBox *From, const QString &FromColumn, TkvSQLBuildTableBox *To,
                    const QString &ToColumn);
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
};

void TestKvSQLBldDraw::initTestCase()
{
    KvSubInitialize();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("sqlbld"));
    KV_REQUIRE_DB(*FDb);
}

void TestKvSQLBldDraw::cleanupTestCase()
{
    FDb.reset();
    KvSubFinalize();
}

void TestKvSQLBldDraw::cleanup()
{
    FHost.Stop();
}

void TestKvSQLBldDraw::init()
{
    KvResetOptions();
    QCOMPARE(FDb->exec(QStringLiteral(
                 "DROP SCHEMA IF EXISTS s CASCADE; CREATE SCHEMA s;"
                 "CREATE TABLE s.dept (dept_id int, site int, name text, PRIMARY KEY (dept_id, site));"
                 "CREATE TABLE s.emp (emp_id int PRIMARY KEY, dept_id int, \"Odd Name\" text);"
                 "CREATE TABLE s.log (n int);"
                 "CREATE TABLE s.site (site_id int PRIMARY KEY, city text);"
                 "INSERT INTO s.dept VALUES (1, 1, 'A'), (2, 1, 'B'), (3, 2, 'C');"
                 "INSERT INTO s.emp VALUES (10, 1, 'x'), (11, 1, 'y'), (12, 2, 'z'), (13, NULL, 'w');"
                 "INSERT INTO s.site VALUES (1, 'Kyoto'), (2, 'Nara');"
                 "CREATE VIEW s.v_emp AS SELECT emp_id, dept_id FROM s.emp;"
                 "CREATE FUNCTION s.touch() RETURNS int LANGUAGE sql AS "
                 "$$ INSERT INTO s.log VALUES (1) RETURNING n $$;")),
             QString());
}

TfrmSQL *TestKvSQLBldDraw::openWindow()
{
    FHost.Start(*FDb, QStringLiteral("s"), QSize(1400, 1000));
    auto *w = new TfrmSQL(FHost.Form);
    if (auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget()))
        sub->showMaximized();
    w->show();
    // The pane's state is kept between windows: open it when it is closed.
    if (!w->btnShowDesign->isChecked())
        QTest::mouseClick(w->btnShowDesign, Qt::LeftButton);
    QCoreApplication::processEvents();
    if (!w->SQLDesign->isVisible())
        qWarning("the builder pane did not open");
    return w;
}

std::unique_ptr<TkvConnection> TestKvSQLBldDraw::connect()
{
    const KvServerInfo s = FDb->server();
    auto c = std::make_unique<TkvConnection>();
    c->SetParam(QStringLiteral("Server"), s.host);
    c->SetParam(QStringLiteral("Port"), s.port);
    c->SetParam(QStringLiteral("Database"), FDb->name());
    c->SetParam(QStringLiteral("User_Name"), s.user);
    c->SetParam(QStringLiteral("Password"), s.password);
    c->Open();
    return c;
}

// ---------------------------------------------------------------------------------------------
// Geometry

void TestKvSQLBldDraw::joinPoints_data()
{
    QTest::addColumn<QRect>("from");
    QTest::addColumn<int>("fromY");
    QTest::addColumn<QRect>("to");
    QTest::addColumn<int>("toY");
    QTest::addColumn<TkvJoinPoints>("expected");
    // The to-box right of the from-box: the line leaves the from-box's right edge.
    QTest::newRow("to right") << QRect(16, 16, 120, 100) << 40 << QRect(300, 50, 120, 100) << 90
                              << TkvJoinPoints{QPoint(136, 40), QPoint(152, 40), QPoint(284, 90), QPoint(300, 90)};
    // The to-box further left: from the from-box's left edge to the to-box's right edge.
    QTest::newRow("to left") << QRect(300, 16, 120, 100) << 30 << QRect(16, 200, 100, 80) << 220
                             << TkvJoinPoints{QPoint(300, 30), QPoint(284, 30), QPoint(132, 220), QPoint(116, 220)};
    // Level left edges count as "not further left": right edge to left edge.
    QTest::newRow("level") << QRect(16, 16, 120, 100) << 30 << QRect(16, 200, 120, 80) << 220
                           << TkvJoinPoints{QPoint(136, 30), QPoint(152, 30), QPoint(0, 220), QPoint(16, 220)};
}

void TestKvSQLBldDraw::joinPoints()
{
    QFETCH(QRect, from);
    QFETCH(int, fromY);
    QFETCH(QRect, to);
    QFETCH(int, toY);
    QFETCH(TkvJoinPoints, expected);
    const TkvJoinPoints p = KvJoinPoints(from, fromY, to, toY);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(p[size_t(i)], expected[size_t(i)]);
}

void TestKvSQLBldDraw::itemY_data()
{
    QTest::addColumn<QRect>("item");
    QTest::addColumn<int>("client");
    QTest::addColumn<int>("y");
    QTest::newRow("visible") << QRect(0, 20, 100, 16) << 100 << 28;
    QTest::newRow("scrolled above") << QRect(0, -40, 100, 16) << 100 << 0;
    QTest::newRow("scrolled below") << QRect(0, 130, 100, 16) << 100 << 100;
    QTest::newRow("cut at bottom") << QRect(0, 90, 100, 16) << 100 << 95;
}

void TestKvSQLBldDraw::itemY()
{
    QFETCH(QRect, item);
    QFETCH(int, client);
    QFETCH(int, y);
    QCOMPARE(KvJoinItemY(item, client), y);
}

void TestKvSQLBldDraw::hitTest_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<bool>("hit");
    // The line of the "to right" case: (136,40)-(152,40)-(284,90)-(300,90).
    QTest::newRow("on first stub") << QPoint(144, 40) << true;
    QTest::newRow("start of line") << QPoint(136, 40) << true;
    QTest::newRow("end of line") << QPoint(300, 90) << true;
    QTest::newRow("on slanted middle") << QPoint(218, 65) << true;
    QTest::newRow("on last stub") << QPoint(292, 90) << true;
    QTest::newRow("a pixel beside the stub") << QPoint(144, 41) << false;
    QTest::newRow("three pixels off the middle") << QPoint(218, 68) << false;
    // Level with a horizontal stub but beyond the line's ends: not on the line.
    QTest::newRow("level with first stub, far left") << QPoint(40, 40) << false;
    QTest::newRow("level with last stub, far right") << QPoint(600, 90) << false;
    QTest::newRow("on the middle's extension") << QPoint(350, 115) << false;
    QTest::newRow("corner where stubs meet") << QPoint(152, 40) << true;
}

void TestKvSQLBldDraw::hitTest()
{
    QFETCH(QPoint, pos);
    QFETCH(bool, hit);
    const TkvJoinPoints line = KvJoinPoints(QRect(16, 16, 120, 100), 40, QRect(300, 50, 120, 100), 90);
    QCOMPARE(KvHitJoin(line, pos), hit);
    // A segment of no length is never hit, even at its own point.
    QVERIFY(!KvHitSegment(QPoint(5, 5), QPoint(5, 5), QPoint(5, 5)));
}

void TestKvSQLBldDraw::label_data()
{
    QTest::addColumn<TkvSQLBuildConnectType>("connect");
    QTest::addColumn<TkvSQLBuildJoinType>("join");
    QTest::addColumn<bool>("fromRight");
    QTest::addColumn<QString>("text");
    QTest::newRow("eq inner") << ctEQ << jtInner << false << " = ";
    QTest::newRow("ne inner from right") << ctNE << jtInner << true << " != ";
    QTest::newRow("gt") << ctGT << jtInner << false << " > ";
    QTest::newRow("gt from right swaps") << ctGT << jtInner << true << " < ";
    QTest::newRow("ge from right swaps") << ctGE << jtInner << true << " <= ";
    QTest::newRow("le from right swaps") << ctLE << jtInner << true << " >= ";
    QTest::newRow("left outer") << ctEQ << jtLeftOuter << false << " =(+)";
    QTest::newRow("left outer from right") << ctGT << jtLeftOuter << true << "(+)< ";
    QTest::newRow("right outer") << ctLT << jtRightOuter << false << "(+)< ";
    QTest::newRow("right outer from right") << ctEQ << jtRightOuter << true << " =(+)";
    QTest::newRow("full outer") << ctEQ << jtFullOuter << false << "(+)=(+)";
}

void TestKvSQLBldDraw::label()
{
    QFETCH(TkvSQLBuildConnectType, connect);
    QFETCH(TkvSQLBuildJoinType, join);
    QFETCH(bool, fromRight);
    QFETCH(QString, text);
    QCOMPARE(KvJoinLabel(connect, join, fromRight), text);
}

void TestKvSQLBldDraw::extent()
{
    const QSize minimum(1024, 1024);
    QCOMPARE(KvDrawingExtent({}, minimum), minimum);
    QCOMPARE(KvDrawingExtent({QRect(16, 16, 120, 100)}, minimum), minimum);
    // A box placed or dragged beyond 1024 pixels makes the area grow past it.
    QCOMPARE(KvDrawingExtent({QRect(16, 16, 120, 100), QRect(1500, 900, 120, 200)}, minimum),
             QSize(1500 + 120 + kDrawingMargin, 900 + 200 + kDrawingMargin));
    QCOMPARE(KvDrawingExtent({QRect(2000, 10, 100, 50)}, QSize(300, 200)), QSize(2132, 200));
}

// ---------------------------------------------------------------------------------------------
// Reading columns

void TestKvSQLBldDraw::tableColumns()
{
    auto c = connect();
    const auto dept = KvReadTableColumns(c.get(), QStringLiteral("s"), QStringLiteral("dept"), false);
    QCOMPARE(names(dept), (QStringList{"dept_id*", "site*", "name"}));
    const auto emp = KvReadTableColumns(c.get(), QStringLiteral("s"), QStringLiteral("emp"), false);
    QCOMPARE(names(emp), (QStringList{"emp_id*", "dept_id", "Odd Name"}));
    // A name the catalogue does not know gives no columns (no synonym lookup on PostgreSQL).
    QVERIFY(KvReadTableColumns(c.get(), QStringLiteral("s"), QStringLiteral("nothing"), false).isEmpty());
    // A schema name with a quote is a value, never SQL text.
    QVERIFY(KvReadTableColumns(c.get(), QStringLiteral("s' OR '1'='1"), QStringLiteral("dept"), false).isEmpty());
}

void TestKvSQLBldDraw::describeNeverRuns()
{
    auto c = connect();
    const QStringList names = KvDescribeColumns(
        c.get(), QStringLiteral("SELECT e.emp_id AS id, s.touch() AS touched, d.name FROM s.emp e, s.dept d"));
    QCOMPARE(names, (QStringList{"id", "touched", "name"}));
    // The function that writes a row was never called.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM s.log")), QStringLiteral("0"));
    // Nor is a data-changing statement with RETURNING run.
    QCOMPARE(KvDescribeColumns(c.get(), QStringLiteral("INSERT INTO s.log VALUES (7) RETURNING n")),
             QStringList{"n"});
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM s.log")), QStringLiteral("0"));
}

void TestKvSQLBldDraw::describeFailureKeepsTransaction()
{
    auto c = connect();
    c->StartTransaction();
    c->Exec(QStringLiteral("INSERT INTO s.log VALUES (42)"));
    QString reason;
    try {
        KvDescribeColumns(c.get(), QStringLiteral("SELECT no_such_column FROM s.emp"));
    } catch (const EkvDBError &e) {
        reason = e.text();
    }
    QVERIFY2(reason.contains(QLatin1String("no_such_column")), qPrintable(reason));
    // The user's transaction is still usable and still holds its work.
    QVERIFY(c->InTransaction());
    qint64 rows = -1;
    c->Exec(QStringLiteral("SELECT * FROM s.log WHERE n = 42"), &rows);
    QCOMPARE(rows, qint64(1));
    // A statement text of two statements is refused, not run.
    reason.clear();
    try {
        KvDescribeColumns(c.get(), QStringLiteral("SELECT 1; DELETE FROM s.log"));
    } catch (const EkvDBError &e) {
        reason = e.text();
    }
    QVERIFY(!reason.isEmpty());
    c->Commit();
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM s.log")), QStringLiteral("1"));
    // Outside a transaction a failure leaves no block open behind it.
    QVERIFY_THROWS_EXCEPTION(EkvDBError, KvDescribeColumns(c.get(), QStringLiteral("SELEC 1")));
    QVERIFY(!c->InTransaction());
}

// ---------------------------------------------------------------------------------------------
// Interaction

namespace {

// The centre of a column item of a box, in the list's viewport.
QPoint itemPos(TkvSQLBuildTableBox *Box, const QString &Column)
{
    for (int i = 0; i < Box->ItemList()->count(); ++i)
        if (Box->ItemList()->item(i)->text() == Column)
            return Box->ItemList()->visualItemRect(Box->ItemList()->item(i)).center();
    return QPoint(-1, -1);
}

// Drags with the left button held, as the mouse does: press on From, move in steps, release at
// To; every event goes to the widget that got the press (the mouse grab).
void drag(QWidget *Widget, const QPoint &From, const QPoint &To)
{
    QTest::mousePress(Widget, Qt::LeftButton, {}, From);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(Widget, From + (To - From) * step / 4);
    QTest::mouseRelease(Widget, Qt::LeftButton, {}, To);
}

// Drags a widget that moves with the mouse (a box by its header): the mouse moves over the
// screen, so each position is taken from where the widget is now.
void dragMoving(QWidget *Widget, const QPoint &From, const QPoint &Delta)
{
    const QPoint start = Widget->mapToGlobal(From);
    QTest::mousePress(Widget, Qt::LeftButton, {}, From);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(Widget, Widget->mapFromGlobal(start + Delta * step / 4));
    QTest::mouseRelease(Widget, Qt::LeftButton, {}, Widget->mapFromGlobal(start + Delta));
}

// A double click as the mouse makes it: press, release, the double click, release.
void dblClick(QWidget *Widget, const QPoint &Pos)
{
    QTest::mousePress(Widget, Qt::LeftButton, {}, Pos);
    QTest::mouseRelease(Widget, Qt::LeftButton, {}, Pos);
    QTest::mouseDClick(Widget, Qt::LeftButton, {}, Pos);
    QTest::mouseRelease(Widget, Qt::LeftButton, {}, Pos);
}

QString flat(const QString &Text)
{
    return Text.simplified();
}

} // namespace

// The rows of a query on the window's own connection, each as its values joined by "|", sorted.
QStringList TestKvSQLBldDraw::rowsOf(TfrmSQL *W, const QString &Sql)
{
    TkvQuery q;
    q.SetConnection(W->OwnerConnectionForm()->dbsMain);
    q.SetReadOnly(true);
    q.SetParamCreate(false);
    q.SetFetchSize(-1);
    q.SetSQL(Sql);
    q.Open();
    QStringList rows;
    for (q.First(); !q.Eof(); q.Next()) {
        QStringList values;
        for (int i = 0; i < q.FieldCount(); ++i)
            values << (q.IsNull(i) ? QStringLiteral("<null>") : q.AsString(i));
        rows << values.join(u'|');
    }
    rows.sort();
    return rows;
}

// Adds tables through the add command and the table chooser, picking the names with the mouse
// (the first plainly, the others with Ctrl held).
void TestKvSQLBldDraw::addFromList(TfrmSQL *W, const QStringList &Names)
{
    bool seen = false;
    KvOnModal<TfrmTableList>([&](TfrmTableList *t) {
        seen = true;
        QListWidget *list = t->lstTable;
        bool first = true;
        for (const QString &n : Names) {
            const auto found = list->findItems(n, Qt::MatchExactly);
            QVERIFY2(found.size() == 1, qPrintable(n));
            list->scrollToItem(found.first());
            QTest::mouseClick(list->viewport(), Qt::LeftButton, first ? Qt::KeyboardModifiers() : Qt::ControlModifier,
                              list->visualItemRect(found.first()).center());
            first = false;
        }
        QCOMPARE(list->selectedItems().size(), Names.size());
        t->btnOk->trigger();
    });
    W->actInsTable->trigger();
    QVERIFY(seen);
}

void TestKvSQLBldDraw::buildByMouse()
{
    TfrmSQL *w = openWindow();
    TkvSQLDesigner *d = w->SQLDesign;
    QVERIFY(d->isVisible());
    addFromList(w, {"dept", "emp"});
    QCOMPARE(d->Model()->Tables().size(), 2);
    TkvSQLBuildTableBox *a = d->BoxOf(d->Model()->Tables()[0]);
    TkvSQLBuildTableBox *b = d->BoxOf(d->Model()->Tables()[1]);
    QVERIFY(a && b);
    QCOMPARE(a->HeaderPanel()->text(), QStringLiteral("s.dept"));
    QCOMPARE(b->HeaderPanel()->text(), QStringLiteral("s.emp"));
    QCOMPARE(a->AliasEdit()->text(), QStringLiteral("a"));
    QCOMPARE(b->AliasEdit()->text(), QStringLiteral("b"));
    // Key columns are bold; "*" comes first in a SELECT.
    QCOMPARE(a->ItemList()->item(0)->text(), QStringLiteral("*"));
    QVERIFY(a->ItemList()->item(1)->data(TListBoxEx::KeyRole).toBool());
    QVERIFY(a->ItemList()->item(2)->data(TListBoxEx::KeyRole).toBool());
    QVERIFY(!a->ItemList()->item(3)->data(TListBoxEx::KeyRole).toBool());
    // The second box is placed 150 pixels right of the first.
    QCOMPARE(b->pos(), a->pos() + QPoint(150, 0));
    // Two tables without a join: every pairing.
    QCOMPARE(rowsOf(w, w->txtSQL->text()).size(), 12);

    // A double click on a column puts it into the grid.
    dblClick(a->ItemList()->viewport(), itemPos(a, "name"));
    dblClick(b->ItemList()->viewport(), itemPos(b, "emp_id"));
    QCOMPARE(w->grdColumn->Cells(gcField, 1), QStringLiteral("a.") + QuoteIdent(QStringLiteral("name")));
    QCOMPARE(w->grdColumn->Cells(gcField, 2), QStringLiteral("b.") + QuoteIdent(QStringLiteral("emp_id")));
    QCOMPARE(rowsOf(w, w->txtSQL->text()), rowsOf(w, "SELECT d.name, e.emp_id FROM s.dept d CROSS JOIN s.emp e"));

    // Drag dept.dept_id onto emp.dept_id: a join.
    const QPoint target = a->ItemList()->viewport()->mapFromGlobal(
        b->ItemList()->viewport()->mapToGlobal(itemPos(b, "dept_id")));
    drag(a->ItemList()->viewport(), itemPos(a, "dept_id"), target);
    QCOMPARE(d->Model()->Connects().size(), 1);
    TkvSQLBuildConnect *join = d->Model()->Connects()[0];
    QCOMPARE(join->FromTable, a->Table());
    QCOMPARE(join->ToTable, b->Table());
    QCOMPARE(join->FromColumn, QStringLiteral("dept_id"));
    QCOMPARE(join->ToColumn, QStringLiteral("dept_id"));
    const QStringList inner = rowsOf(w, "SELECT d.name, e.emp_id FROM s.dept d JOIN s.emp e ON d.dept_id = e.dept_id");
    QCOMPARE(inner.size(), 3);
    QCOMPARE(rowsOf(w, w->txtSQL->text()), inner);
    // A drop on "*" makes nothing.
    drag(a->ItemList()->viewport(), itemPos(a, "site"),
         a->ItemList()->viewport()->mapFromGlobal(b->ItemList()->viewport()->mapToGlobal(itemPos(b, "*"))));
    QCOMPARE(d->Model()->Connects().size(), 1);

    // The line runs from the right edge of the dept box to the left edge of the emp box, level
    // with the two columns.
    TkvJoinPoints p = d->ConnectPoints(join);
    QCOMPARE(p[0].x(), a->geometry().right() + 1);
    QCOMPARE(p[3].x(), b->x());
    int fromY = 0;
    QVERIFY(a->ColumnY("dept_id", d->Surface(), fromY));
    QCOMPARE(p[0].y(), fromY);

    // A double click on the line opens the join editor; making it a LEFT JOIN keeps the dept
    // without employees.
    int edits = 0;
    KvOnModal<TfrmSQLBldConnect>([&](TfrmSQLBldConnect *dlg) {
        ++edits;
        QAbstractButton *leftJoin = dlg->grpJoinType->button(jtLeftOuter);
        QVERIFY(leftJoin);
        QTest::mouseClick(leftJoin, Qt::LeftButton);
        QTest::mouseClick(dlg->btnOk, Qt::LeftButton);
    });
    const QPoint onLine = (p[1] + p[2]) / 2;
    dblClick(d->Surface(), onLine);
    QCOMPARE(edits, 1);
    QCOMPARE(join->JoinType, jtLeftOuter);
    QVERIFY2(flat(w->txtSQL->text()).contains(QLatin1String("LEFT")), qPrintable(w->txtSQL->text()));
    const QStringList left = rowsOf(w, "SELECT d.name, e.emp_id FROM s.dept d LEFT JOIN s.emp e ON d.dept_id = e.dept_id");
    QCOMPARE(left.size(), 4);
    QCOMPARE(rowsOf(w, w->txtSQL->text()), left);
    // A double click beside the line opens nothing.
    dblClick(d->Surface(), onLine + QPoint(0, 40));
    QCOMPARE(TfrmSQLBldConnect::Current(), nullptr);
    QCOMPARE(edits, 1);

    // Move the emp box by its header: the line follows, the text stays.
    const QString text = w->txtSQL->text();
    const QPoint before = b->pos();
    dragMoving(b, QPoint(30, 8), QPoint(200, 120));
    QCOMPARE(b->pos(), before + QPoint(200, 120));
    QCOMPARE(b->Table()->Bounds(), b->geometry());
    p = d->ConnectPoints(join);
    QCOMPARE(p[3].x(), b->x());
    QVERIFY(b->ColumnY("dept_id", d->Surface(), fromY));
    QCOMPARE(p[3].y(), fromY);
    QCOMPARE(w->txtSQL->text(), text);
    // Dragged far out, the drawing area grows with it and scrolls to it.
    dragMoving(b, QPoint(30, 8), QPoint(1400, 0));
    QVERIFY(b->x() > 1400);
    QVERIFY(d->Surface()->width() >= b->geometry().right() + kDrawingMargin);
    QCoreApplication::processEvents();
    QVERIFY(d->horizontalScrollBar()->maximum() >= d->Surface()->width() - d->viewport()->width());
    QVERIFY(d->horizontalScrollBar()->maximum() > 0);

    // Select the dept box by its header and remove it: its join and grid row go too.
    QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(30, 8));
    QCOMPARE(d->Selected(), a->Table());
    QVERIFY(w->actDelTable->isEnabled());
    w->actDelTable->trigger();
    QCOMPARE(d->Model()->Tables().size(), 1);
    QVERIFY(d->Model()->Connects().isEmpty());
    QVERIFY(!flat(w->txtSQL->text()).contains(QLatin1String("dept\"")));
    QCOMPARE(rowsOf(w, w->txtSQL->text()), rowsOf(w, "SELECT e.emp_id FROM s.emp e"));
    QVERIFY(!w->actDelTable->isEnabled());
}

void TestKvSQLBldDraw::joinByDrag(TkvSQLBuildTableBox *From, const QString &FromColumn, TkvSQLBuildTableBox *To,
                                  const QString &ToColumn)
{
    QWidget *source = From->ItemList()->viewport();
    const QPoint target = source->mapFromGlobal(To->ItemList()->viewport()->mapToGlobal(itemPos(To, ToColumn)));
    drag(source, itemPos(From, FromColumn), target);
}

void TestKvSQLBldDraw::hoverCursor_data()
{
    QTest::addColumn<QPoint>("offset"); // from the middle of the line's slanted part
    QTest::addColumn<int>("segment");   // 0: middle of P0-P1, 1: of P1-P2, 2: of P2-P3
    QTest::addColumn<bool>("hand");
    QTest::newRow("on the first stub") << QPoint(0, 0) << 0 << true;
    QTest::newRow("on the middle") << QPoint(0, 0) << 1 << true;
    QTest::newRow("on the last stub") << QPoint(0, 0) << 2 << true;
    QTest::newRow("four pixels below the middle") << QPoint(0, 4) << 1 << false;
    // Level with a horizontal stub but past the line's end: the free area, no hand.
    QTest::newRow("level with the first stub, far left") << QPoint(-300, 0) << 0 << false;
    QTest::newRow("level with the last stub, far right") << QPoint(300, 0) << 2 << false;
}

void TestKvSQLBldDraw::hoverCursor()
{
    QFETCH(QPoint, offset);
    QFETCH(int, segment);
    QFETCH(bool, hand);
    TfrmSQL *w = openWindow();
    TkvSQLDesigner *d = w->SQLDesign;
    QCOMPARE(w->AddDesignTables({"s.dept", "s.emp"}), 2);
    TkvSQLBuildTableBox *a = d->BoxOf(d->Model()->Tables()[0]);
    TkvSQLBuildTableBox *b = d->BoxOf(d->Model()->Tables()[1]);
    // Far enough apart for a long line, the emp box lower.
    dragMoving(b, QPoint(30, 8), QPoint(350, 60));
    joinByDrag(a, "dept_id", b, "dept_id");
    QCOMPARE(d->Model()->Connects().size(), 1);
    const TkvJoinPoints p = d->ConnectPoints(d->Model()->Connects()[0]);
    const QPoint at = (p[size_t(segment)] + p[size_t(segment + 1)]) / 2 + offset;
    // The mouse passing over the free area of the drawing.
    QMouseEvent move(QEvent::MouseMove, at, d->Surface()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(d->Surface(), &move);
    QCOMPARE(d->Surface()->cursor().shape() == Qt::PointingHandCursor, hand);
    QCOMPARE(d->ConnectAt(at) != nullptr, hand);
}

void TestKvSQLBldDraw::subqueryDescribedNotRun()
{
    TfrmSQL *w = openWindow();
    TkvSQLDesigner *d = w->SQLDesign;
    const QString sub = QStringLiteral("(SELECT e.emp_id AS id, s.touch() AS touched FROM s.emp e)");
    w->txtSQL->setText(QStringLiteral("SELECT x.id FROM ") + sub + QStringLiteral(" x"));
    // Pressing on the drawing's free area gives it the focus, which reads the text back.
    QTest::mouseClick(d->Surface(), Qt::LeftButton, {}, QPoint(900, 600));
    QCOMPARE(d->Model()->Tables().size(), 1);
    TkvSQLBuildTableBox *box = d->BoxOf(d->Model()->Tables()[0]);
    QVERIFY(box);
    QCOMPARE(box->HeaderPanel()->text(), sub);
    QStringList items;
    for (int i = 0; i < box->ItemList()->count(); ++i)
        items << box->ItemList()->item(i)->text();
    QCOMPARE(items, (QStringList{"*", "id", "touched"}));
    // The function that writes a row was never called.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM s.log")), QStringLiteral("0"));
    QCOMPARE(w->grdColumn->Cells(gcField, 1), QStringLiteral("x.id"));
}

void TestKvSQLBldDraw::subqueryFailureKeepsTransaction()
{
    TfrmSQL *w = openWindow();
    TkvSQLDesigner *d = w->SQLDesign;
    TkvConnection *c = w->OwnerConnectionForm()->dbsMain;
    c->Exec(QStringLiteral("BEGIN"));
    c->Exec(QStringLiteral("INSERT INTO s.log VALUES (5)"));
    KvDialogAnswers shown;
    w->txtSQL->setText(QStringLiteral("SELECT x.* FROM (SELECT nope FROM s.emp) x"));
    QTest::mouseClick(d->Surface(), Qt::LeftButton, {}, QPoint(900, 600));
    // The box stays with "*" only, and the user is told why.
    QCOMPARE(d->Model()->Tables().size(), 1);
    TkvSQLBuildTableBox *box = d->BoxOf(d->Model()->Tables()[0]);
    QCOMPARE(box->ItemList()->count(), 1);
    QCOMPARE(box->ItemList()->item(0)->text(), QStringLiteral("*"));
    QCOMPARE(shown.texts.size(), 1);
    QVERIFY2(shown.texts[0].contains(QLatin1String("nope")), qPrintable(shown.texts[0]));
    // The user's transaction is intact and still holds its row.
    QVERIFY(c->InTransaction());
    qint64 rows = -1;
    c->Exec(QStringLiteral("SELECT * FROM s.log WHERE n = 5"), &rows);
    QCOMPARE(rows, qint64(1));
    c->Exec(QStringLiteral("ROLLBACK"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM s.log")), QStringLiteral("0"));
}

void TestKvSQLBldDraw::handEditGreysBoxes()
{
    TfrmSQL *w = openWindow();
    TkvSQLDesigner *d = w->SQLDesign;
    QCOMPARE(w->AddDesignTables({"s.dept"}), 1);
    TkvSQLBuildTableBox *a = d->BoxOf(d->Model()->Tables()[0]);
    QVERIFY(a->isEnabled());
    // A hand edit puts the drawing out of step: its boxes grey out.
    w->txtSQL->setText(QStringLiteral("SELECT e.emp_id FROM s.emp e"));
    QVERIFY(!a->isEnabled());
    // Back on the drawing, the text is read back: a box of emp, in step again.
    QTest::mouseClick(d->Surface(), Qt::LeftButton, {}, QPoint(900, 600));
    QCOMPARE(d->Model()->Tables().size(), 1);
    TkvSQLBuildTableBox *e = d->BoxOf(d->Model()->Tables()[0]);
    QCOMPARE(e->HeaderPanel()->text(), QStringLiteral("s.emp"));
    QVERIFY(e->isEnabled());
    QCOMPARE(w->grdColumn->Cells(gcField, 1), QStringLiteral("e.emp_id"));
}

// In a script the builder reads the statement at the caret and writes it back in its place, as
// one step of the editor's undo; the other statements stay as they were. The drawing has the
// pane's room less a few rows of the column grid.
void TestKvSQLBldDraw::statementAtTheCaretOfAScript()
{
    TfrmSQL *w = openWindow();
    TkvSQLDesigner *d = w->SQLDesign;
    QVERIFY(w->pnlDesign->height() > w->grdColumn->height());
    const QString head = QStringLiteral("SELECT 1;\n\n");
    const QString tail = QStringLiteral("\n\nUPDATE s.dept SET name = name\n;\nDELETE FROM s.site");
    const QString script = head + QStringLiteral("SELECT e.emp_id FROM s.emp e;") + tail;
    w->txtSQL->setText(script);
    w->txtSQL->setCursorPosition(2, 10);
    QTest::mouseClick(d->Surface(), Qt::LeftButton, {}, QPoint(900, 600));
    QCOMPARE(d->Model()->Tables().size(), 1);
    QCOMPARE(d->BoxOf(d->Model()->Tables()[0])->HeaderPanel()->text(), QStringLiteral("s.emp"));
    QCOMPARE(w->AddDesignTables({"s.dept"}), 1);
    const QString text = w->txtSQL->text();
    QVERIFY2(text.startsWith(head), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral(";") + tail), qPrintable(text));
    const QString statement = text.mid(head.size(), text.size() - head.size() - tail.size() - 1);
    // The tables of the logon schema written without it.
    QVERIFY2(statement.contains(QStringLiteral("\"emp\" e")) && statement.contains(QStringLiteral("\"dept\"")), qPrintable(statement));
    QVERIFY2(!statement.contains(QLatin1Char(';')), qPrintable(statement));
    // One undo gives the script back.
    w->txtSQL->undo();
    QCOMPARE(w->txtSQL->text(), script);
}

void TestKvSQLBldDraw::threeJoinedTables()
{
    TfrmSQL *w = openWindow();
    TkvSQLDesigner *d = w->SQLDesign;
    addFromList(w, {"dept", "emp", "site"});
    QCOMPARE(d->Model()->Tables().size(), 3);
    TkvSQLBuildTableBox *dept = d->BoxOf(d->Model()->Tables()[0]);
    TkvSQLBuildTableBox *emp = d->BoxOf(d->Model()->Tables()[1]);
    TkvSQLBuildTableBox *site = d->BoxOf(d->Model()->Tables()[2]);
    // Spread them out: dept in the middle, emp to its lower right, site below left.
    dragMoving(dept, QPoint(30, 8), QPoint(300, 0));
    dragMoving(emp, QPoint(30, 8), QPoint(450, 44));
    dragMoving(site, QPoint(30, 8), QPoint(-300, 100));
    QVERIFY(site->x() < dept->x());
    QVERIFY(dept->x() < emp->x());
    joinByDrag(dept, "dept_id", emp, "dept_id");
    joinByDrag(site, "site_id", dept, "site");
    QCOMPARE(d->Model()->Connects().size(), 2);
    dblClick(dept->ItemList()->viewport(), itemPos(dept, "name"));
    dblClick(emp->ItemList()->viewport(), itemPos(emp, "Odd Name"));
    dblClick(site->ItemList()->viewport(), itemPos(site, "city"));
    QCOMPARE(rowsOf(w, w->txtSQL->text()),
             rowsOf(w, "SELECT d.name, e.\"Odd Name\", s.city FROM s.dept d JOIN s.emp e ON d.dept_id = e.dept_id "
                       "JOIN s.site s ON s.site_id = d.site"));
    // The line from site to dept leaves site's right edge, as site lies left of dept.
    const TkvJoinPoints p = d->ConnectPoints(d->Model()->Connects()[1]);
    QCOMPARE(p[0].x(), site->geometry().right() + 1);
    QCOMPARE(p[3].x(), dept->x());
    // A taller drawing for the picture: all three boxes in view.
    w->splSQL->setSizes({700, 100});
    w->splBuild->setSizes({560, 140});
    w->splDesign->setSizes({400, 160});
    QCoreApplication::processEvents();
    QVERIFY2(d->viewport()->rect().contains(site->geometry().translated(-d->horizontalScrollBar()->value(),
                                                                        -d->verticalScrollBar()->value())),
             qPrintable(QStringLiteral("viewport %1, site %2").arg(d->viewport()->height()).arg(site->geometry().bottom())));
    QVERIFY(w->grab().save(QStringLiteral("/tmp/kv_sqlbld_three.png")));
}

void TestKvSQLBldDraw::deleteJoinInDialog()
{
    TfrmSQL *w = openWindow();
    TkvSQLDesigner *d = w->SQLDesign;
    QCOMPARE(w->AddDesignTables({"s.dept", "s.emp"}), 2);
    TkvSQLBuildTableBox *a = d->BoxOf(d->Model()->Tables()[0]);
    TkvSQLBuildTableBox *b = d->BoxOf(d->Model()->Tables()[1]);
    joinByDrag(a, "dept_id", b, "dept_id");
    QCOMPARE(d->Model()->Connects().size(), 1);
    QVERIFY(flat(w->txtSQL->text()).contains(QLatin1String("dept_id")));
    const TkvJoinPoints p = d->ConnectPoints(d->Model()->Connects()[0]);
    // "キャンセル" changes nothing.
    const QString before = w->txtSQL->text();
    KvOnModal<TfrmSQLBldConnect>([](TfrmSQLBldConnect *dlg) { QTest::mouseClick(dlg->btnCancel, Qt::LeftButton); });
    dblClick(d->Surface(), (p[1] + p[2]) / 2);
    QCOMPARE(d->Model()->Connects().size(), 1);
    QCOMPARE(w->txtSQL->text(), before);
    // "削除" removes the join; the line and the condition go.
    KvOnModal<TfrmSQLBldConnect>([](TfrmSQLBldConnect *dlg) { QTest::mouseClick(dlg->btnDelete, Qt::LeftButton); });
    dblClick(d->Surface(), (p[1] + p[2]) / 2);
    QVERIFY(d->Model()->Connects().isEmpty());
    QVERIFY(!flat(w->txtSQL->text()).contains(QLatin1String("dept_id")));
    QCOMPARE(d->ConnectAt((p[1] + p[2]) / 2), nullptr);
    QCOMPARE(rowsOf(w, w->txtSQL->text()).size(), 12);
}

void TestKvSQLBldDraw::gridRowCommands()
{
    TfrmSQL *w = openWindow();
    TkvSQLDesigner *d = w->SQLDesign;
    QCOMPARE(w->AddDesignTables({"s.dept"}), 1);
    TkvSQLBuildTableBox *a = d->BoxOf(d->Model()->Tables()[0]);
    for (const char *c : {"dept_id", "site", "name"})
        dblClick(a->ItemList()->viewport(), itemPos(a, c));
    auto fields = [w] {
        QStringList f;
        for (int r = 1; r < w->grdColumn->RowCount(); ++r)
            f << w->grdColumn->Cells(gcField, r);
        return f;
    };
    const QString id = QStringLiteral("a.") + QuoteIdent("dept_id"), site = QStringLiteral("a.") + QuoteIdent("site"),
                  name = QStringLiteral("a.") + QuoteIdent("name");
    QCOMPARE(fields(), (QStringList{id, site, name, ""}));
    // Up on the third row: name before site, in the grid and in the select list.
    w->grdColumn->SetRow(3);
    QTest::mouseClick(w->btnUpColumn, Qt::LeftButton);
    QCOMPARE(fields(), (QStringList{id, name, site, ""}));
    QCOMPARE(w->grdColumn->Row(), 2);
    QCOMPARE(rowsOf(w, w->txtSQL->text()), rowsOf(w, "SELECT dept_id, name, site FROM s.dept"));
    // Down on the first row.
    w->grdColumn->SetRow(1);
    QTest::mouseClick(w->btnDownColumn, Qt::LeftButton);
    QCOMPARE(fields(), (QStringList{name, id, site, ""}));
    QCOMPARE(rowsOf(w, w->txtSQL->text()), rowsOf(w, "SELECT name, dept_id, site FROM s.dept"));
    // Down on the last data row and up on the first do nothing: the input row never moves.
    w->grdColumn->SetRow(3);
    QTest::mouseClick(w->btnDownColumn, Qt::LeftButton);
    w->grdColumn->SetRow(1);
    QTest::mouseClick(w->btnUpColumn, Qt::LeftButton);
    QCOMPARE(fields(), (QStringList{name, id, site, ""}));
    // Delete the second row.
    w->grdColumn->SetRow(2);
    QTest::mouseClick(w->btnDelColumn, Qt::LeftButton);
    QCOMPARE(fields(), (QStringList{name, site, ""}));
    QCOMPARE(rowsOf(w, w->txtSQL->text()), rowsOf(w, "SELECT name, site FROM s.dept"));
    // Insert before the first: an empty row, which writes nothing.
    w->grdColumn->SetRow(1);
    QTest::mouseClick(w->btnInsColumn, Qt::LeftButton);
    QCOMPARE(fields(), (QStringList{"", name, site, ""}));
    QCOMPARE(w->grdColumn->Cells(gcShow, 2), QStringLiteral("1"));
    // Deleting on the input row keeps it.
    w->grdColumn->SetRow(4);
    QTest::mouseClick(w->btnDelColumn, Qt::LeftButton);
    QCOMPARE(fields(), (QStringList{"", name, site, ""}));
}

void TestKvSQLBldDraw::aliasDragToGridResize()
{
    TfrmSQL *w = openWindow();
    TkvSQLDesigner *d = w->SQLDesign;
    QCOMPARE(w->AddDesignTables({"s.dept"}), 1);
    TkvSQLBuildTableBox *a = d->BoxOf(d->Model()->Tables()[0]);
    // A column dragged onto the grid becomes a row.
    QWidget *source = a->ItemList()->viewport();
    QWidget *grid = w->grdColumn->viewport();
    drag(source, itemPos(a, "name"), source->mapFromGlobal(grid->mapToGlobal(QPoint(40, 10))));
    QCOMPARE(w->grdColumn->Cells(gcField, 1), QStringLiteral("a.") + QuoteIdent("name"));
    QCOMPARE(w->grdColumn->Cells(gcShow, 1), QStringLiteral("1"));
    // Typing a new alias renames the prefixes in the grid and the text.
    QTest::mouseClick(a->AliasEdit(), Qt::LeftButton);
    a->AliasEdit()->selectAll();
    QTest::keyClicks(a->AliasEdit(), QStringLiteral("dd"));
    QCOMPARE(w->grdColumn->Cells(gcField, 1), QStringLiteral("dd.") + QuoteIdent("name"));
    QVERIFY2(flat(w->txtSQL->text()).contains(QLatin1String("dd.")), qPrintable(w->txtSQL->text()));
    QCOMPARE(rowsOf(w, w->txtSQL->text()), rowsOf(w, "SELECT name FROM s.dept"));
    // Dragging the bottom-right corner of the frame resizes the box; the model follows.
    const QSize before = a->size();
    dragMoving(a, QPoint(a->width() - 2, a->height() - 2), QPoint(60, 40));
    QCOMPARE(a->size(), before + QSize(60, 40));
    QCOMPARE(a->Table()->Bounds(), a->geometry());
    // The top edge is a sizing border too: dragging it down makes the box shorter, its bottom
    // stays; the top-left corner takes both edges.
    const QRect g1 = a->geometry();
    dragMoving(a, QPoint(a->width() / 2, 1), QPoint(0, 30));
    QCOMPARE(a->geometry(), g1.adjusted(0, 30, 0, 0));
    QCOMPARE(a->Table()->Bounds(), a->geometry());
    const QRect g2 = a->geometry();
    dragMoving(a, QPoint(1, 1), QPoint(20, -10));
    QCOMPARE(a->geometry(), g2.adjusted(20, -10, 0, 0));
    QCOMPARE(d->Model()->Tables().size(), 1);
}

void TestKvSQLBldDraw::dropFromObjectList()
{
    TfrmSQL *w = openWindow();
    TkvSQLDesigner *d = w->SQLDesign;
    TfrmObject *f = w->OwnerConnectionForm();
    QVERIFY(w->DesignDragOver(f->lstObject));
    QVERIFY(w->DesignDragOver(FHost.Main->lstWorkSpace));
    QVERIFY(!w->DesignDragOver(f->lstTree));
    QVERIFY(!w->DesignDragOver(w->grdColumn));
    auto showKind = [f](const QString &kind) {
        QTreeWidgetItem *node = KvChildNode(KvChildNode(f->lstTree->topLevelItem(0), QStringLiteral("s")), kind);
        QVERIFY2(node, qPrintable(kind));
        {
            const QSignalBlocker quiet(f->lstTree);
            f->lstTree->setCurrentItem(node);
        }
        f->ShowObject(false);
    };
    // A function is no table: nothing is added.
    showKind(QStringLiteral("FUNCTION"));
    QTreeWidgetItem *fn = KvListRow(f->lstObject, QStringLiteral("touch"));
    QVERIFY(fn);
    fn->setSelected(true);
    QCOMPARE(w->DesignDragDrop(f->lstObject), 0);
    QVERIFY(d->Model()->Tables().isEmpty());
    // A view and a table become boxes, with their schema.
    showKind(QStringLiteral("VIEW"));
    KvListRow(f->lstObject, QStringLiteral("v_emp"))->setSelected(true);
    QCOMPARE(w->DesignDragDrop(f->lstObject), 1);
    showKind(QStringLiteral("TABLE"));
    KvListRow(f->lstObject, QStringLiteral("dept"))->setSelected(true);
    QCOMPARE(w->DesignDragDrop(f->lstObject), 1);
    QCOMPARE(d->Model()->Tables().size(), 2);
    QCOMPARE(d->BoxOf(d->Model()->Tables()[0])->HeaderPanel()->text(), QStringLiteral("s.v_emp"));
    QCOMPARE(d->BoxOf(d->Model()->Tables()[1])->HeaderPanel()->text(), QStringLiteral("s.dept"));
    QCOMPARE(d->Model()->Tables()[0]->Items(), (QStringList{"*", "emp_id", "dept_id"}));
    QCOMPARE(rowsOf(w, w->txtSQL->text()).size(), 12);
}

void TestKvSQLBldDraw::statementKinds()
{
    TfrmSQL *w = openWindow();
    TkvSQLDesigner *d = w->SQLDesign;
    QCOMPARE(w->AddDesignTables({"s.dept"}), 1);
    TkvSQLBuildTableBox *a = d->BoxOf(d->Model()->Tables()[0]);
    dblClick(a->ItemList()->viewport(), itemPos(a, "name"));
    auto kindAction = [w](const char *text) {
        for (QAction *act : w->popSQLType->actions())
            if (act->text() == QLatin1String(text))
                return act;
        return static_cast<QAction *>(nullptr);
    };
    // CREATE VIEW asks for the name and keeps the drawing.
    {
        KvDialogAnswers prompts;
        prompts.inputs = QStringList{QStringLiteral("v_dept")};
        kindAction("CREATE VIEW")->trigger();
        QCOMPARE(prompts.texts, QStringList{"ビュー名"});
    }
    QCOMPARE(d->Model()->SQLType(), sqltCreateView);
    QCOMPARE(d->Model()->Tables().size(), 1);
    QVERIFY2(flat(w->txtSQL->text()).startsWith(QLatin1String("CREATE VIEW")), qPrintable(w->txtSQL->text()));
    QVERIFY(flat(w->txtSQL->text()).contains(QLatin1String("v_dept")));
    // A second table may be added to a view; back to SELECT keeps both.
    QVERIFY(w->actInsTable->isEnabled());
    kindAction("SELECT")->trigger();
    QCOMPARE(d->Model()->SQLType(), sqltSelect);
    QCOMPARE(d->Model()->Tables().size(), 1);
    QCOMPARE(rowsOf(w, w->txtSQL->text()), rowsOf(w, "SELECT name FROM s.dept"));
    // UPDATE starts afresh: no boxes, no grid rows, no text; its alias edit is off.
    kindAction("UPDATE")->trigger();
    QCOMPARE(d->Model()->SQLType(), sqltUpdate);
    QVERIFY(d->Model()->Tables().isEmpty());
    QCOMPARE(w->txtSQL->text(), QString());
    QCOMPARE(w->AddDesignTables({"s.dept", "s.emp"}), 1);
    QVERIFY(!d->BoxOf(d->Model()->Tables()[0])->AliasEdit()->isEnabled());
    // Only one table for UPDATE: the add command is off now.
    QVERIFY(!w->actInsTable->isEnabled());
    QVERIFY2(flat(w->txtSQL->text()).startsWith(QLatin1String("UPDATE")), qPrintable(w->txtSQL->text()));
}

void TestKvSQLBldDraw::filesReadIntoShownBuilder()
{
    TfrmSQL *w = openWindow();
    TkvSQLDesigner *d = w->SQLDesign;
    QTemporaryDir dir;
    auto write = [&dir](const QString &name, const QString &text) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        f.write(text.toUtf8());
        return f.fileName();
    };
    const QString one = write("one.sql", "SELECT e.emp_id FROM s.emp e");
    const QString two = write("two.sql", "SELECT d.name FROM s.dept d");
    QVERIFY(!one.isEmpty() && !two.isEmpty());
    w->LoadFiles({one});
    QCOMPARE(d->Model()->Tables().size(), 1);
    QCOMPARE(d->BoxOf(d->Model()->Tables()[0])->HeaderPanel()->text(), QStringLiteral("s.emp"));
    QVERIFY(d->BoxOf(d->Model()->Tables()[0])->isEnabled());
    // With the pane hidden, a loaded file leaves the builder alone.
    QTest::mouseClick(w->btnShowDesign, Qt::LeftButton);
    QVERIFY(!w->pnlBuild->isVisible());
    w->LoadFiles({two});
    QCOMPARE(d->BoxOf(d->Model()->Tables()[0])->HeaderPanel()->text(), QStringLiteral("s.emp"));
    // Shown again, the builder reads the text.
    QTest::mouseClick(w->btnShowDesign, Qt::LeftButton);
    QCOMPARE(d->Model()->Tables().size(), 1);
    QCOMPARE(d->BoxOf(d->Model()->Tables()[0])->HeaderPanel()->text(), QStringLiteral("s.dept"));
}

KV_TEST_MAIN(TestKvSQLBldDraw)
#include "test_kvsqlbld_draw.moc"
