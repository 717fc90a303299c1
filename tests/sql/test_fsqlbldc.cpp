// The query builder's join dialog over a model whose boxes were read from the server: the dialog
// shows both sides' columns, the comparison and the kind of the join; "OK" writes the choices
// back (the statement then gives the rows of a hand-written join of that kind), "キャンセル"
// changes nothing, "削除" removes the join from the model; a join read back from text keeps its
// outer kind through the dialog; the "(+)" notation has no full join.
#include "fsqlbldc.h"
#include "ftablelist.h"
#include "kvbuilder_testutil.h"
#include "kvdb.h"
#include "kvsqlbld_model.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_help.h"
#include "kvsub_options.h"
#include "kvsub_types.h"

#include <QScopeGuard>

#include <QButtonGroup>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

// The columns of the boxes as the server lists them (primary-key columns marked).
class TServerCatalog : public TkvSQLBuildCatalog {
public:
    // Form is only borrowed: the catalog runs its queries through it and must not outlive it.
    explicit TServerCatalog(TfrmObject *Form) : FForm(Form) {}
    QString LogonSchema() const override { return FForm->LogonSchema(); }
    QList<TkvSQLBuildColumn> ReadColumns(const QString &Schema, const QString &Name) override
    {
        QList<TkvSQLBuildColumn> columns;
        // System columns have an attnum below 1, and dropped columns stay in pg_attribute, so both
        // are filtered out. ANY over indkey marks every column of a multi-column primary key, not
        // just the first. Ordering by attnum gives the order of the table's definition, which the
        // tests compare against.
        TkvQuery *q = FForm->OpenSQL(
            QStringLiteral("SELECT a.attname, format_type(a.atttypid, a.atttypmod), "
                           "EXISTS (SELECT 1 FROM pg_index i WHERE i.indrelid = c.oid AND i.indisprimary "
                           "AND a.attnum = ANY (i.indkey)) "
                           "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
                           "JOIN pg_namespace n ON n.oid = c.relnamespace "
                           "WHERE n.nspname = :SCHEMA AND c.relname = :NAME AND a.attnum > 0 AND NOT a.attisdropped "
                           "ORDER BY a.attnum"),
            {Schema, Name});
        // The select list is name, type, key, but the struct takes name, key, type, hence the
        // indexes 0, 2, 1. The EXISTS result is read as text, where PostgreSQL writes true as "t".
        for (q->First(); !q->Eof(); q->Next())
            columns << TkvSQLBuildColumn{q->AsString(0), q->AsString(2) == QLatin1String("t"), q->AsString(1)};
        // The rows have been copied into the list by now, so nothing returned depends on the open
        // query.
        FForm->qryExec->Close();
        return columns;
    }
    // Boxes of subqueries are not part of these tests: say so, never pretend.
    bool DescribeQuery(const QString &, QList<TkvSQLBuildColumn> &, QString &Error) override
    {
        Error = QStringLiteral("subqueries are not read in the join dialog's tests");
        return false;
    }

private:
    // Not owned. cleanup() therefore drops the catalog before it stops the host that provides this
    // form.
    TfrmObject *FForm;
};

// Runs Action on the next join dialog; the dialog is closed afterwards even when a check in
// Action failed, so a failing test never waits for a dialog nobody closes.
void onJoinDialog(std::function<void(TfrmSQLBldConnect *)> Action)
{
    // Call this before ShowWindow, which blocks until the dialog is closed. Action is captured by
    // value because this function has returned by the time the dialog appears; whatever Action
    // itself captures by reference must live until ShowWindow returns.
    KvOnModal<TfrmSQLBldConnect>([Action](TfrmSQLBldConnect *w) {
        // A failing QCOMPARE only returns from Action, so the guard is what closes the dialog
        // then. When Action has already closed it with a button, the visibility check keeps
        // reject() from running on top of that result.
        const auto close = qScopeGuard([w] {
            if (w->isVisible())
                w->reject();
        });
        Action(w);
    });
}

// Keeps the order of the box, so a comparison also fails when the right columns are listed in the
// wrong order.
QStringList comboItems(const TkvComboBox *Box)
{
    QStringList t;
    for (int i = 0; i < Box->count(); ++i)
        t << Box->itemText(i);
    return t;
}

// The rows of a query, sorted: joins give their rows in any order.
QStringList rowsOf(TfrmObject *Form, const QString &SQL)
{
    // Sorting keeps duplicates, so two results are equal only if each row also occurs the same
    // number of times.
    QStringList rows = KvQueryRows(Form, SQL);
    rows.sort();
    return rows;
}

} // namespace

// One database serves the whole run, while the form, catalog and model are renewed for every test
// and every data row. The tests only read from the tables, so the row counts they expect hold in
// any order of execution.
class TestFSQLBldConnect : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void showsTheJoin();
    void helpButton_data();
    void helpButton();
    void okWritesTheJoin_data();
    void okWritesTheJoin();
    void cancelChangesNothing();
    void deleteRemovesTheJoin();
    void readBackOuterJoinKeepsItsKind();
    void hostileNames();
    void oracleNotationHasNoFullJoin();
    void looksRight();

private:
    // A SELECT design of orders and lines joined on id = order_id, showing both tables' columns.
    void buildDesign(bool Oracle = false);
    // Made once in initTestCase() and shared by all tests.
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
    std::unique_ptr<TServerCatalog> FCatalog;
    std::unique_ptr<TkvSQLDesignModel> FModel;
    // These and FJoin point into FModel, which owns them. They are valid only after buildDesign()
    // and until the model is reset in cleanup().
    TkvSQLBuildTable *FOrders = nullptr, *FLines = nullptr;
    TkvSQLBuildConnect *FJoin = nullptr;
};

void TestFSQLBldConnect::initTestCase()
{
    KvSubInitialize();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("sqlbldc"));
    KV_REQUIRE_DB(*FDb);
    const QString fixture = KvBuilderFixture();
    QVERIFY(!fixture.isEmpty());
    QCOMPARE(FDb->exec(fixture + QStringLiteral("\nINSERT INTO bq.lines VALUES (1, 1, 'pen'), (1, 2, 'ink');"
                                                "ALTER TABLE bq.lines DROP CONSTRAINT lines_order_id_fkey;"
                                                "INSERT INTO bq.lines VALUES (9, 1, 'lost');")),
             QString());
}

// The database goes first, while the library's global state is still there.
void TestFSQLBldConnect::cleanupTestCase()
{
    FDb.reset();
    KvSubFinalize();
}

// Options are reset before the form starts, so settings changed by one test do not reach the next.
void TestFSQLBldConnect::init()
{
    KvResetOptions();
    FHost.Start(*FDb, QStringLiteral("bq"));
    QVERIFY(FHost.Form);
    FCatalog = std::make_unique<TServerCatalog>(FHost.Form);
}

// Reverse order of use: the model holds a pointer to the catalog, and the catalog one to the
// host's form.
void TestFSQLBldConnect::cleanup()
{
    FModel.reset();
    FCatalog.reset();
    FHost.Stop();
}

// Needs the catalog made in init(). The design selects orders.id and lines.item, the same two
// columns as the hand-written statements, so that rows can be compared directly.
void TestFSQLBldConnect::buildDesign(bool Oracle)
{
    FModel = std::make_unique<TkvSQLDesignModel>();
    // Set before the tables are added, so that the boxes can get their columns from the server.
    FModel->SetCatalog(FCatalog.get());
    FModel->SetOracleOuterJoin(Oracle);
    FOrders = FModel->AddTable(QStringLiteral("orders"));
    FLines = FModel->AddTable(QStringLiteral("lines"));
    QVERIFY(FOrders && FLines);
    QCOMPARE(FOrders->Columns().size(), 4);
    FJoin = FModel->AddConnect(FOrders, FLines, QStringLiteral("id"), QStringLiteral("order_id"));
    FModel->AddColumnsToGrid(FOrders, {QStringLiteral("id")}, false);
    FModel->AddColumnsToGrid(FLines, {QStringLiteral("item")}, false);
    FModel->DesignToSQL();
}

void TestFSQLBldConnect::showsTheJoin()
{
    buildDesign();
    // Built directly instead of through ShowWindow, so the widgets can be examined without a modal
    // loop.
    TfrmSQLBldConnect w(FJoin);
    QCOMPARE(w.windowTitle(), QStringLiteral("結合"));
    QCOMPARE(w.grpTable1->title(), QStringLiteral(" orders の列選択 "));
    QCOMPARE(w.grpTable2->title(), QStringLiteral(" lines の列選択 "));
    // The columns of each side without "*", the join's columns chosen.
    QCOMPARE(comboItems(w.cmbColumn1), (QStringList{"id", "Customer Name", "amount", "ordered"}));
    QCOMPARE(comboItems(w.cmbColumn2), (QStringList{"order_id", "line_no", "item"}));
    QCOMPARE(w.cmbColumn1->currentText(), QStringLiteral("id"));
    QCOMPARE(w.cmbColumn2->currentText(), QStringLiteral("order_id"));
    // The button ids in both groups are the enum values themselves, which is why the other tests
    // can pick a button by ctGT or jtLeftOuter.
    QCOMPARE(w.grpConnectType->checkedId(), int(ctEQ));
    QCOMPARE(w.grpJoinType->checkedId(), int(jtInner));
    QStringList operators;
    for (QAbstractButton *b : w.grpConnectType->buttons())
        operators << b->text();
    QCOMPARE(operators, (QStringList{"＝", "＞", ">=", "＜", "<=", "!="}));
    QVERIFY(w.grpJoinType->button(jtLeftOuter)->text().contains(QStringLiteral("LEFT JOIN")));
    // The left and right choices name the table concerned, so the user need not remember which box
    // is on which side.
    QVERIFY(w.grpJoinType->button(jtLeftOuter)->text().contains(QStringLiteral("orders")));
    QVERIFY(w.grpJoinType->button(jtRightOuter)->text().contains(QStringLiteral("lines")));
    QVERIFY(w.grpJoinType->button(jtFullOuter)->isEnabled());
}

void TestFSQLBldConnect::helpButton_data()
{
    QTest::addColumn<bool>("installed");
    QTest::newRow("pages beside the program") << true;
    QTest::newRow("no pages") << false;
}

void TestFSQLBldConnect::helpButton()
{
    // The capture is in place before the dialog is built, since the button's state is checked
    // right after construction.
    QFETCH(bool, installed);
    // The source tree's help folder stands for the installed one.
    KvHelpCapture help(installed);
    buildDesign();
    TfrmSQLBldConnect w(FJoin);
    // Without a page to open the button is disabled rather than doing nothing.
    QCOMPARE(w.btnHelp->isEnabled(), installed);
    if (!installed)
        return;
    w.btnHelp->click();
    QCOMPARE(help.Opened.size(), 1);
    QCOMPARE(help.Opened.first().fileName(), QStringLiteral("sqltools.html"));
    QCOMPARE(help.Opened.first().fragment(), QStringLiteral("join"));
    // A link to a missing anchor would still open the page, only at its top, so the page's text is
    // searched for the id as well.
    QFile page(help.Opened.first().toLocalFile());
    QVERIFY(page.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(page.readAll()).contains(QStringLiteral("id=\"join\"")));
}

// The kinds differ in their rows: order 1 has pen and ink, the other order has no lines, and the
// line "lost" has no order. With "=" inner gives 2 rows, left 3, right 3 and full 4.
void TestFSQLBldConnect::okWritesTheJoin_data()
{
    QTest::addColumn<int>("joinType");
    QTest::addColumn<int>("connectType");
    QTest::addColumn<QString>("handWritten");
    QTest::newRow("inner") << int(jtInner) << int(ctEQ)
                           << "SELECT o.id, l.item FROM bq.orders o JOIN bq.lines l ON o.id = l.order_id";
    QTest::newRow("left") << int(jtLeftOuter) << int(ctEQ)
                          << "SELECT o.id, l.item FROM bq.orders o LEFT JOIN bq.lines l ON o.id = l.order_id";
    QTest::newRow("right") << int(jtRightOuter) << int(ctEQ)
                           << "SELECT o.id, l.item FROM bq.orders o RIGHT JOIN bq.lines l ON o.id = l.order_id";
    QTest::newRow("full") << int(jtFullOuter) << int(ctEQ)
                          << "SELECT o.id, l.item FROM bq.orders o FULL JOIN bq.lines l ON o.id = l.order_id";
    QTest::newRow("left, greater") << int(jtLeftOuter) << int(ctGT)
                                   << "SELECT o.id, l.item FROM bq.orders o LEFT JOIN bq.lines l ON o.id > l.order_id";
    // Here 4 rows match: order 1 with "lost", and the other order with all three lines.
    QTest::newRow("inner, not equal") << int(jtInner) << int(ctNE)
                                      << "SELECT o.id, l.item FROM bq.orders o JOIN bq.lines l ON o.id <> l.order_id";
}

void TestFSQLBldConnect::okWritesTheJoin()
{
    QFETCH(int, joinType);
    QFETCH(int, connectType);
    QFETCH(QString, handWritten);
    buildDesign();
    const QString before = FModel->DesignToSQL();
    // Shows that the action really ran; otherwise the checks inside it could be skipped unnoticed.
    bool seen = false;
    onJoinDialog([&](TfrmSQLBldConnect *w) {
        seen = true;
        QCOMPARE(TfrmSQLBldConnect::Current(), w);
        w->grpJoinType->button(joinType)->click();
        w->grpConnectType->button(connectType)->click();
        w->btnOk->click();
    });
    QVERIFY(TfrmSQLBldConnect::ShowWindow(FJoin));
    QVERIFY(seen);
    QCOMPARE(TfrmSQLBldConnect::Current(), nullptr);
    QCOMPARE(int(FJoin->JoinType), joinType);
    QCOMPARE(int(FJoin->ConnectType), connectType);
    const QString sql = FModel->DesignToSQL();
    // The row "inner" with "=" chooses what the design already has, so only the other rows must
    // change the statement.
    if (joinType != jtInner || connectType != ctEQ)
        QVERIFY(sql != before);
    if (joinType == jtLeftOuter)
        QVERIFY2(sql.contains(QStringLiteral("LEFT")), qPrintable(sql));
    // buildDesign() was called without the Oracle notation, so outer joins have to be written as
    // JOIN clauses.
    QVERIFY2(!sql.contains(QStringLiteral("(+)")), qPrintable(sql));
    // The statement gives the rows of the hand-written join of that kind.
    QCOMPARE(rowsOf(FHost.Form, sql), rowsOf(FHost.Form, handWritten));
}

void TestFSQLBldConnect::cancelChangesNothing()
{
    buildDesign();
    const QString before = FModel->DesignToSQL();
    // Kind, comparison and column are all changed first, so that a dialog writing to the join
    // before OK would be noticed.
    onJoinDialog([](TfrmSQLBldConnect *w) {
        w->grpJoinType->button(jtFullOuter)->click();
        w->grpConnectType->button(ctLT)->click();
        w->cmbColumn1->setCurrentText(QStringLiteral("amount"));
        w->btnCancel->click();
    });
    QVERIFY(!TfrmSQLBldConnect::ShowWindow(FJoin));
    QCOMPARE(FModel->Connects().size(), 1);
    QCOMPARE(FJoin->JoinType, jtInner);
    QCOMPARE(FJoin->ConnectType, ctEQ);
    QCOMPARE(FJoin->FromColumn, QStringLiteral("id"));
    QCOMPARE(FModel->DesignToSQL(), before);
    // Closing the window is the same.
    onJoinDialog([](TfrmSQLBldConnect *w) {
        w->grpJoinType->button(jtLeftOuter)->click();
        w->close();
    });
    QVERIFY(!TfrmSQLBldConnect::ShowWindow(FJoin));
    QCOMPARE(FJoin->JoinType, jtInner);
}

void TestFSQLBldConnect::deleteRemovesTheJoin()
{
    buildDesign();
    QVERIFY(FModel->DesignToSQL().contains(QStringLiteral("order_id")));
    onJoinDialog([](TfrmSQLBldConnect *w) { w->btnDelete->click(); });
    // Deleting counts as a change, so ShowWindow returns true as it does for OK; only cancelling
    // or closing gives false.
    QVERIFY(TfrmSQLBldConnect::ShowWindow(FJoin));
    // The join has left the model, so the pointer must not be used again.
    FJoin = nullptr;
    QVERIFY(FModel->Connects().isEmpty());
    QCOMPARE(FModel->Tables().size(), 2);
    const QString sql = FModel->DesignToSQL();
    QVERIFY2(!sql.contains(QStringLiteral("order_id")), qPrintable(sql));
    // Without the join every pair of rows comes back.
    QCOMPARE(rowsOf(FHost.Form, sql).size(), 6);
}

void TestFSQLBldConnect::readBackOuterJoinKeepsItsKind()
{
    FModel = std::make_unique<TkvSQLDesignModel>();
    FModel->SetCatalog(FCatalog.get());
    // The table names carry no schema; they are found through "bq", which init() passes to the
    // host. The same text is also run as it stands to get the expected rows.
    const QString text = QStringLiteral("SELECT a.id, b.item FROM orders a LEFT JOIN lines b ON a.id = b.order_id");
    QVERIFY(FModel->SQLToDesign(text));
    QCOMPARE(FModel->Connects().size(), 1);
    TkvSQLBuildConnect *join = FModel->Connects().first();
    QCOMPARE(join->JoinType, jtLeftOuter);
    onJoinDialog([](TfrmSQLBldConnect *w) {
        // Checked before OK is clicked: if the dialog had not taken over the outer kind, OK would
        // write back a different one.
        QCOMPARE(w->grpJoinType->checkedId(), int(jtLeftOuter));
        w->btnOk->click();
    });
    QVERIFY(TfrmSQLBldConnect::ShowWindow(join));
    QCOMPARE(join->JoinType, jtLeftOuter);
    const QString sql = FModel->DesignToSQL();
    QCOMPARE(rowsOf(FHost.Form, sql), rowsOf(FHost.Form, text));
    QCOMPARE(rowsOf(FHost.Form, sql).size(), 3); // the order without lines is kept
}

void TestFSQLBldConnect::hostileNames()
{
    // The names hold a dot or are reserved words. They must appear plain in the dialog and in the
    // join's fields, yet be quoted in the statement, or the server would split "a.b" or reject
    // "select".
    FModel = std::make_unique<TkvSQLDesignModel>();
    FModel->SetCatalog(FCatalog.get());
    // Named as the table chooser hands them over.
    TkvSQLBuildTable *ab = FModel->AddTable(TkvChosenTable{QStringLiteral("bq"), QStringLiteral("a.b"), otTable}.QuotedName());
    TkvSQLBuildTable *sel = FModel->AddTable(TkvChosenTable{QStringLiteral("bq"), QStringLiteral("select"), otTable}.QuotedName());
    QCOMPARE(ab->TableName(), QStringLiteral("a.b"));
    QCOMPARE(sel->TableName(), QStringLiteral("select"));
    TkvSQLBuildConnect *join = FModel->AddConnect(ab, sel, QStringLiteral("x"), QStringLiteral("from"));
    FModel->AddColumnsToGrid(ab, {QStringLiteral("y.z")}, false);
    onJoinDialog([](TfrmSQLBldConnect *w) {
        QCOMPARE(w->grpTable1->title(), QStringLiteral(" a.b の列選択 "));
        QCOMPARE(comboItems(w->cmbColumn1), (QStringList{"x", "y.z"}));
        QCOMPARE(comboItems(w->cmbColumn2), (QStringList{"from", "where"}));
        w->grpJoinType->button(jtLeftOuter)->click();
        w->btnOk->click();
    });
    QVERIFY(TfrmSQLBldConnect::ShowWindow(join));
    QCOMPARE(join->FromColumn, QStringLiteral("x"));
    QCOMPARE(join->ToColumn, QStringLiteral("from"));
    const QString sql = FModel->DesignToSQL();
    // Running both statements proves the quoting, since a wrongly quoted name would not give the
    // rows of the hand-written join.
    QCOMPARE(rowsOf(FHost.Form, sql),
             rowsOf(FHost.Form, QStringLiteral("SELECT a.\"y.z\" FROM bq.\"a.b\" a LEFT JOIN bq.\"select\" s ON a.x = s.\"from\"")));
}

void TestFSQLBldConnect::oracleNotationHasNoFullJoin()
{
    buildDesign(true);
    // Set before the dialog is built, because the constructor takes its choices from the join.
    FJoin->JoinType = jtRightOuter;
    TfrmSQLBldConnect w(FJoin);
    QVERIFY(!w.grpJoinType->button(jtFullOuter)->isEnabled());
    QVERIFY(w.grpJoinType->button(jtLeftOuter)->isEnabled());
    QCOMPARE(w.grpJoinType->checkedId(), int(jtRightOuter));
    w.grpJoinType->button(jtLeftOuter)->click();
    // Writes the choices back without a modal loop; the dialog was never shown here.
    w.StoreConnect();
    QCOMPARE(FJoin->JoinType, jtLeftOuter);
}

void TestFSQLBldConnect::looksRight()
{
    buildDesign();
    FJoin->JoinType = jtLeftOuter;
    TfrmSQLBldConnect w(FJoin);
    w.show();
    // Waits until the window system has shown the window, so that the picture is of a laid-out
    // dialog.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Only the saving is checked; the looks are for a person to judge from the picture, which each
    // run overwrites.
    QVERIFY(w.grab().save(QStringLiteral("/tmp/kv_sqlbldc.png")));
}

// The class with Q_OBJECT is declared in a .cpp file, so the moc output has to be included after
// it for the slots to be found and linked.
KV_TEST_MAIN(TestFSQLBldConnect)
#include "test_fsqlbldc.moc"
