// The index adviser window against the real server: the two lists after an analysis, history,
// the bind grid, creating, renaming, dropping and opening indexes, the cost test with its
// details file, the user's open transaction kept as it was, and the ways into the window.
#include "fddlexec.h"
#include "findex.h"
#include "findexadviser.h"
#include "fmain.h"
#include "fobject.h"
#include "fsql.h"
#include "fsqllog.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvdbcombo.h"
#include "kvdialogs_testutil.h"
#include "kvexec_testutil.h"
#include "kvmemo.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QAction>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

namespace {

// Finds an index node in two steps: the top-level row captioned Table, then the node captioned
// Name beneath it. Table is the caption as the list shows it, so a table the SQL must write as
// adv."order" is looked up here as adv.order. A missing node comes back as null, which dropIndex
// relies on to see that the index has left the list.
QTreeWidgetItem *child(QTreeWidget *Tree, const QString &Table, const QString &Name)
{
    return KvChildNode(KvListRow(Tree, Table), Name);
}

} // namespace

// Each slot starts from a freshly loaded fixture and a new connection, while the test database
// lasts for the whole class. Tests declare a KvDialogAnswers before driving the window, so message
// boxes are answered by script and can be inspected afterwards. Window actions are called directly
// and their effect is checked twice: in the lists, and on the server through FDb.
class TestFIndexAdviser : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void listsAfterAnalysis();
    void refusedStatementKeepsLists();
    void columnLimitZeroWarns();
    void historyNavigation();
    void bindGridAsksFirst();
    void createProposal();
    void renameProposal();
    void dropIndex();
    void twinNames();
    void keywordNames();
    void costTestWritesDetails();
    void openTransactionKept();
    void openerAnalysesText();
    void openIndexWindow();
    void followsItsConnection();

private:
    TfrmIndexAdviser *newWindow(const QString &Text);
    // A session separate from the window's own connection. A query through it therefore sees
    // committed work alone, which openTransactionKept depends on.
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
    // Created once the connection stands and released before the host stops, so its lifetime lies
    // inside that of the main window.
    std::unique_ptr<KvExecCloser> FCloser;
    // Holds the temporary directory of each run and the details file of the cost test;
    // QTemporaryDir removes it when the test object is destroyed.
    QTemporaryDir FDir;
};

// Global state comes first, then the two window registrations, then the database. The
// registrations serve openerAnalysesText, which starts the adviser by command name, and
// openIndexWindow, which expects the adviser to bring up an index window.
void TestFIndexAdviser::initTestCase()
{
    KvSubInitialize();
    TfrmIndexAdviser::Register();
    KvRegisterIndexWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("advwin"));
    KV_REQUIRE_DB(*FDb);
}

// The database object is destroyed before the global state is finalized, the reverse of the order
// in initTestCase.
void TestFIndexAdviser::cleanupTestCase()
{
    FDb.reset();
    KvSubFinalize();
}

// The order matters: options first, then the fixture, then the main window, and last the
// connection, which opens on the schema adv that the fixture supplies.
void TestFIndexAdviser::init()
{
    // Options are global, and some tests change them (keywordNames sets UseLowerName,
    // openTransactionKept sets UpdateToCommit), so each test begins from the defaults.
    KvResetOptions();
    // The counter is static so that each call gets its own directory: the first test uses temp1,
    // the second temp2, and no test meets files left by another.
    static int run = 0;
    Option.TempDir = FDir.path() + QStringLiteral("/temp%1/").arg(++run);
    Option.ShowDDL = false;
    Option.CloseDDL = true;
    SaveOptions();
    // The history is global too. Tests compare its size with 0, 1 and 2, which holds only when it
    // starts empty.
    SQLHistoryList.clear();
    QFile f(KvTestSourceFile(QStringLiteral("fixtures/index_adviser_fixture.sql")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // exec returns the error text, so an empty string means that the whole script ran.
    QCOMPARE(FDb->exec(QString::fromUtf8(f.readAll())), QString());
    // PostgreSQL refuses VACUUM inside a transaction block, and several statements sent together
    // form one, so this is sent apart from the fixture script. The fresh statistics matter because
    // the tests expect the planner to pick particular indexes.
    QCOMPARE(FDb->exec(QStringLiteral("VACUUM ANALYZE adv.orders")), QString());
    FHost.StartMain();
    // Set a second time because the values must hold after the main window has started, whatever
    // the start does to Option.
    Option.ShowDDL = false;
    Option.CloseDDL = true;
    FHost.Form = FHost.Connect(*FDb, QStringLiteral("adv"));
    QVERIFY(FHost.Form);
    FCloser = std::make_unique<KvExecCloser>();
}

// Qt calls this after a failed test as well, so what a test changed globally is undone here and
// not at the end of the test itself.
void TestFIndexAdviser::cleanup()
{
    FCloser.reset();
    // The hook is static and outlives the test. The lambda set by costTestWritesDetails captures
    // that function's locals by reference, so leaving it in place would let a later save write
    // through dead references.
    TfrmIndexAdviser::SaveFileHook() = nullptr;
    FHost.Stop();
    Option.UpdateToCommit = true;
}

// The window belongs to the connection of init and holds its text, but nothing is analysed until
// the test calls actExecExecute.
TfrmIndexAdviser *TestFIndexAdviser::newWindow(const QString &Text)
{
    auto *w = new TfrmIndexAdviser(FHost.Form);
    w->txtSQL->setText(Text);
    return w;
}

void TestFIndexAdviser::listsAfterAnalysis()
{
    KvDialogAnswers a(IDYES);
    TfrmIndexAdviser *w = newWindow(QStringLiteral("select * from adv.orders o\nwhere o.code = 4711 and customer = 3"));
    FHost.Main->SubWindowOf(w)->showMaximized();
    QVERIFY(w->windowTitle().startsWith(QStringLiteral("インデックスアドバイザ - ")));
    QVERIFY(w->lblNote->text().contains(QStringLiteral("実際に実行します")));
    w->actExecExecute();
    // The scripted answer would hide a stray dialog, so the list of requests must be empty; on
    // failure the texts shown are printed.
    QVERIFY2(a.requests.isEmpty(), qPrintable(a.texts.join(QLatin1Char('|'))));
    // Existing indexes: the table node with both indexes, the customer index used.
    QCOMPARE(KvListCaptions(w->lstIndex), QStringList{QStringLiteral("adv.orders")});
    QTreeWidgetItem *customer = child(w->lstIndex, QStringLiteral("adv.orders"), QStringLiteral("orders_customer_idx"));
    QTreeWidgetItem *pkey = child(w->lstIndex, QStringLiteral("adv.orders"), QStringLiteral("orders_pkey"));
    QVERIFY(customer && pkey);
    QCOMPARE(customer->text(1), QStringLiteral("NONUNIQUE INDEX"));
    QCOMPARE(customer->text(2), QStringLiteral("customer"));
    QCOMPARE(pkey->text(1), QStringLiteral("UNIQUE INDEX"));
    // The statement filters on code and customer, so the primary key's index plays no part in the
    // plan. An index that is not used is marked as such in column 3 and drawn in red.
    QCOMPARE(pkey->text(3), QStringLiteral("未使用"));
    QCOMPARE(pkey->foreground(0).color(), QColor(Qt::red));
    // Proposals: code with customer and the rotation, none created yet.
    QTreeWidgetItem *table = KvListRow(w->lstNewIndex, QStringLiteral("adv.orders"));
    QVERIFY(table);
    // Two filtered columns give two proposals, one for each order: (code, customer) and (customer,
    // code). The second takes the same base name with the number 2 appended.
    QCOMPARE(table->childCount(), 2);
    QCOMPARE(table->child(0)->text(0), QStringLiteral("IDX_orders"));
    QCOMPARE(table->child(0)->text(2), QStringLiteral("code, customer"));
    QCOMPARE(table->child(0)->text(3), QStringLiteral("未作成"));
    QCOMPARE(table->child(1)->text(0), QStringLiteral("IDX_orders2"));
    QCOMPARE(table->child(1)->text(2), QStringLiteral("customer, code"));
    // The commands follow the selection.
    QVERIFY(!w->actCreate->isEnabled());
    // A table row is a heading and not a proposal, so selecting it must leave the cost test
    // disabled; its child row enables the commands.
    w->lstNewIndex->setCurrentItem(table);
    QVERIFY(!w->actTest->isEnabled());
    w->lstNewIndex->setCurrentItem(table->child(0));
    QVERIFY(w->actCreate->isEnabled() && w->actTest->isEnabled() && w->actNameChange->isEnabled());
    QVERIFY(w->btnCreate->isEnabled());
    w->lstIndex->setCurrentItem(customer);
    QVERIFY(w->mnuIndexDelete->isEnabled());
    // The picture is written only when the environment variable is set; the checks of this test
    // are complete without it.
    const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        // grab() paints at once; only the layouts the maximising posted need to settle first.
        QCoreApplication::processEvents();
        FHost.Main->grab().save(dir + QStringLiteral("/indexadviser.png"));
    }
}

void TestFIndexAdviser::refusedStatementKeepsLists()
{
    KvDialogAnswers a(IDYES);
    TfrmIndexAdviser *w = newWindow(QStringLiteral("select * from adv.orders where code = 1"));
    w->actExecExecute();
    // One table node from a valid statement gives the later check something to lose: the refused
    // statement must leave this count at 1.
    QCOMPARE(w->lstNewIndex->topLevelItemCount(), 1);
    w->txtSQL->setText(QStringLiteral("truncate adv.orders"));
    // The refusal shows one warning and then leaves by EkvAbort, so the code after the check is
    // never reached.
    QVERIFY_THROWS_EXCEPTION(EkvAbort, w->actExecExecute());
    QCOMPARE(a.requests.size(), 1);
    QVERIFY(a.requests[0].Text.startsWith(QStringLiteral("この SQL を解析することが出来ません。")));
    QVERIFY(a.requests[0].Flags & MB_ICONWARNING);
    // The window really executes what it analyses, so the row must be looked for on the server:
    // had the truncate run, the count would be 0.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM adv.orders WHERE code = 1")), QStringLiteral("1"));
    QCOMPARE(w->lstNewIndex->topLevelItemCount(), 1);
}

void TestFIndexAdviser::columnLimitZeroWarns()
{
    KvDialogAnswers a(IDYES);
    TfrmIndexAdviser *w = newWindow(QStringLiteral("select * from adv.orders where code = 1"));
    w->txtColCount->setText(QStringLiteral("0"));
    // The limit is checked before any work is done: the abort leaves the proposal list empty and
    // no entry in the history.
    QVERIFY_THROWS_EXCEPTION(EkvAbort, w->actExecExecute());
    QCOMPARE(a.texts, QStringList{QStringLiteral("作成するインデックス列の上限数は1以上の整数で入力して下さい。")});
    QCOMPARE(w->lstNewIndex->topLevelItemCount(), 0);
    QCOMPARE(SQLHistoryList.size(), 0);
    // The limit is kept with the window's settings; a stored limit below 1 reads as 1.
    w->close();
    // A closed window is deleted by a posted event. Sending it now makes sure the old window is
    // gone before the next one reads the stored settings.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TfrmIndexAdviser *next = newWindow(QString());
    // The first window was closed with 0 in the field, and the new one shows 1. The value 3 below
    // is valid and comes back unchanged.
    QCOMPARE(next->txtColCount->text(), QStringLiteral("1"));
    next->txtColCount->setText(QStringLiteral("3"));
    next->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(newWindow(QString())->txtColCount->text(), QStringLiteral("3"));
}

void TestFIndexAdviser::historyNavigation()
{
    KvDialogAnswers a(IDYES);
    TfrmIndexAdviser *w = newWindow(QString());
    // FLog is the position in the history: -1 stands for no entry and an empty text, 0 for the
    // newest entry, and higher numbers for older ones.
    QCOMPARE(w->FLog, -1);
    // Going forward from -1 has nowhere to go and must leave the position as it is.
    w->actNextExecute();
    QCOMPARE(w->FLog, -1);
    w->txtSQL->setText(QStringLiteral("select * from adv.orders where code = 1"));
    w->actExecExecute();
    w->txtSQL->setText(QStringLiteral("select * from adv.orders where note = 'x'"));
    w->actExecExecute();
    QCOMPARE(SQLHistoryList.size(), 2);
    // With two entries, 0 is the note statement and 1 the code statement. The steps below go 0, 1,
    // 0, -1: back to the older text, forward to the newer one, then forward past it to the empty
    // text.
    QCOMPARE(w->FLog, 0);
    w->actPrevExecute();
    QCOMPARE(w->FLog, 1);
    // A text taken from the history ends with a line break that the typed one did not have.
    QCOMPARE(w->txtSQL->text(), QStringLiteral("select * from adv.orders where code = 1\n"));
    w->actNextExecute();
    QCOMPARE(w->txtSQL->text(), QStringLiteral("select * from adv.orders where note = 'x'\n"));
    w->actNextExecute();
    QCOMPARE(w->FLog, -1);
    QCOMPARE(w->txtSQL->text(), QString());
}

void TestFIndexAdviser::bindGridAsksFirst()
{
    KvDialogAnswers a(IDYES);
    TfrmIndexAdviser *w = newWindow(QStringLiteral("select * from adv.orders where code = :c"));
    FHost.Main->SubWindowOf(w)->showMaximized();
    // The first run finds the marker :c without a value, so it fills the grid, sets the status
    // text and aborts before analysing. The second run, with the grid filled in, goes through.
    QVERIFY_THROWS_EXCEPTION(EkvAbort, w->actExecExecute());
    QVERIFY(w->grdParam->isVisible());
    QCOMPARE(w->grdParam->rowCount(), 1);
    QCOMPARE(w->grdParam->item(0, 0)->text(), QStringLiteral("c"));
    QCOMPARE(FHost.Main->StatusText(), QStringLiteral("バインド変数値を入力して下さい。"));
    QCOMPARE(w->lstNewIndex->topLevelItemCount(), 0);
    // The type column picks from the connection's types that a value can be sent as.
    const QStringList types = w->TypeList();
    for (const char *t : {"integer", "bigint", "text", "date", "boolean"})
        QVERIFY2(types.contains(QLatin1String(t)), t);
    // A type offered in the list but unknown to TypeNameToFieldType could be picked and then not
    // sent, so each entry is converted, not just the five looked for above.
    for (const QString &t : types) {
        unsigned oid = 0;
        QVERIFY2(TypeNameToFieldType(t, oid), qPrintable(t));
    }
    // Column 0 holds the marker's name, column 1 its value and column 2 its type.
    w->grdParam->item(0, 1)->setText(QStringLiteral("77"));
    w->grdParam->item(0, 2)->setText(QStringLiteral("integer"));
    w->actExecExecute();
    const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QCoreApplication::processEvents();
        FHost.Main->grab().save(dir + QStringLiteral("/indexadviser-bind.png"));
    }
    QTreeWidgetItem *p = child(w->lstNewIndex, QStringLiteral("adv.orders"), QStringLiteral("IDX_orders"));
    QVERIFY(p);
    QCOMPARE(p->text(2), QStringLiteral("code"));
    // A successful run clears the request for values from the status bar.
    QCOMPARE(FHost.Main->StatusText(), QString());
    // A renamed marker clears its value and asks again.
    w->txtSQL->setText(QStringLiteral("select * from adv.orders where code = :d"));
    QVERIFY_THROWS_EXCEPTION(EkvAbort, w->actExecExecute());
    QCOMPARE(w->grdParam->item(0, 0)->text(), QStringLiteral("d"));
    // The 77 entered for c must not be carried over to d, although both markers sit in the same
    // row.
    QCOMPARE(w->grdParam->item(0, 1)->text(), QString());
}

void TestFIndexAdviser::createProposal()
{
    KvDialogAnswers a(IDYES);
    TfrmIndexAdviser *w = newWindow(QStringLiteral("select * from adv.orders where code = 4711"));
    w->actExecExecute();
    QTreeWidgetItem *p = child(w->lstNewIndex, QStringLiteral("adv.orders"), QStringLiteral("IDX_orders"));
    QVERIFY(p);
    w->lstNewIndex->setCurrentItem(p);
    w->actCreateExecute();
    // The name has capitals, so it must be sent in quotes; unquoted, PostgreSQL would fold it to
    // idx_orders and this lookup would find nothing.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT indexdef FROM pg_indexes WHERE schemaname = 'adv' AND indexname = 'IDX_orders'")),
             QStringLiteral("CREATE INDEX \"IDX_orders\" ON adv.orders USING btree (code)"));
    // Analysed again: the index is there and used, the proposal marked created.
    QTreeWidgetItem *created = child(w->lstNewIndex, QStringLiteral("adv.orders"), QStringLiteral("IDX_orders"));
    // The node is looked up again instead of using p, because creating the index analyses the
    // statement anew and the lists are refilled.
    QVERIFY(created);
    QCOMPARE(created->text(3), QStringLiteral("作成済"));
    QCOMPARE(created->foreground(0).color(), QColor(Qt::gray));
    QCOMPARE(child(w->lstIndex, QStringLiteral("adv.orders"), QStringLiteral("IDX_orders"))->text(3), QStringLiteral("使用"));
    w->lstNewIndex->setCurrentItem(created);
    // An index that already exists can be neither created again nor tested for its cost.
    QVERIFY(!w->actCreate->isEnabled());
    QVERIFY(!w->actTest->isEnabled());
}

void TestFIndexAdviser::renameProposal()
{
    KvDialogAnswers a(IDYES);
    // Two inputs for one call of the rename command: the blanks are refused, and the second prompt
    // receives the name that is accepted.
    a.inputs = QStringList{QStringLiteral("  "), QStringLiteral("orders_code_ix")};
    TfrmIndexAdviser *w = newWindow(QStringLiteral("select * from adv.orders where code = 4711"));
    w->actExecExecute();
    QTreeWidgetItem *p = child(w->lstNewIndex, QStringLiteral("adv.orders"), QStringLiteral("IDX_orders"));
    w->lstNewIndex->setCurrentItem(p);
    w->actNameChangeExecute();
    // A blank name asks again.
    QCOMPARE(a.requests.size(), 2);
    QCOMPARE(a.requests[0].Caption, QStringLiteral("インデックス名の変更"));
    QCOMPARE(a.requests[0].Value, QStringLiteral("IDX_orders"));
    // Renaming changes the node in place without a new analysis, so p is still valid here.
    QCOMPARE(p->text(0), QStringLiteral("orders_code_ix"));
    // The caption and the proposal behind it must change together. The count on the server below
    // shows that the index was created under the new name.
    QCOMPARE(w->SelectedProposal()->Name, QStringLiteral("orders_code_ix"));
    w->actCreateExecute();
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_indexes WHERE indexname = 'orders_code_ix'")),
             QStringLiteral("1"));
}

void TestFIndexAdviser::dropIndex()
{
    KvDialogAnswers a(IDYES);
    TfrmIndexAdviser *w = newWindow(QStringLiteral("select * from adv.orders where code = 4711"));
    w->actExecExecute();
    QTreeWidgetItem *customer = child(w->lstIndex, QStringLiteral("adv.orders"), QStringLiteral("orders_customer_idx"));
    w->lstIndex->setCurrentItem(customer);
    // Answering no must leave the index on the server; the same command is then repeated with yes.
    a.answer = IDNO;
    w->mnuIndexDeleteClick();
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_indexes WHERE indexname = 'orders_customer_idx'")),
             QStringLiteral("1"));
    QCOMPARE(a.requests.last().Text, QStringLiteral("このインデックスが他のSQLで使用される場合もありますが、\r\nインデックスを削除しますか？"));
    // The second button is the default, so pressing Enter without reading does not confirm the
    // drop.
    QVERIFY(a.requests.last().Flags & MB_DEFBUTTON2);
    a.answer = IDYES;
    // The Delete key does the same.
    QTest::keyClick(w->lstIndex, Qt::Key_Delete);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_indexes WHERE indexname = 'orders_customer_idx'")),
             QStringLiteral("0"));
    QCOMPARE(a.requests.last().Text, QStringLiteral("インデックスが削除されました。"));
    // The list is brought up to date after the drop, so the node must be gone as well as the
    // index.
    QVERIFY(!child(w->lstIndex, QStringLiteral("adv.orders"), QStringLiteral("orders_customer_idx")));
}

// A table and an index whose names are complete quoted identifiers: the index made for the
// proposal is on that table, the index dropped is that one, and the twins stay.
void TestFIndexAdviser::twinNames()
{
    KvDialogAnswers a(IDYES);
    // The outer quotes delimit the identifier and each doubled quote inside stands for one, so
    // """twin""" names a table whose name is "twin" with the quotes as part of it.
    TfrmIndexAdviser *w = newWindow(QStringLiteral("select * from adv.\"\"\"twin\"\"\" where code = 4711"));
    w->actExecExecute();
    const QString table = QStringLiteral("adv.\"twin\"");
    QTreeWidgetItem *p = child(w->lstNewIndex, table, QStringLiteral("IDX_\"twin\""));
    QStringList proposals;
    // Collects the captions of the proposals for the failure message below. The size of the list
    // doubles as the index of the next child, and a missing table node ends the loop at once.
    for (QTreeWidgetItem *t = KvListRow(w->lstNewIndex, table); t && proposals.size() < t->childCount();)
        proposals << t->child(int(proposals.size()))->text(0);
    QVERIFY2(p, qPrintable(KvListCaptions(w->lstNewIndex).join(u'|') + QStringLiteral(": ") + proposals.join(u'|')));
    w->lstNewIndex->setCurrentItem(p);
    w->actCreateExecute();
    // tablename is the raw name while indexdef is written with quoting, so the expected text has
    // "twin" before the colon and the tripled quotes after it.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(tablename || ':' || indexdef, ',') FROM pg_indexes "
                                        "WHERE schemaname = 'adv' AND indexname = 'IDX_\"twin\"'")),
             QStringLiteral("\"twin\":CREATE INDEX \"IDX_\"\"twin\"\"\" ON adv.\"\"\"twin\"\"\" USING btree (code)"));

    QTreeWidgetItem *index = child(w->lstIndex, table, QStringLiteral("\"twin_ix\""));
    QVERIFY(index);
    w->lstIndex->setCurrentItem(index);
    w->mnuIndexDeleteClick();
    // Both spellings are asked for. The answer twin:twin_ix means that the quoted index is gone
    // and that its plain namesake on the table twin is untouched.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(tablename || ':' || indexname, ',' ORDER BY indexname) FROM pg_indexes "
                                        "WHERE schemaname = 'adv' AND indexname IN ('twin_ix', '\"twin_ix\"')")),
             QStringLiteral("twin:twin_ix"));
}

// A table and a column named like keywords ("order", "user"), with the option that writes
// lower-case names bare: the index made for the proposal names them in quotes and stands on that
// column.
void TestFIndexAdviser::keywordNames()
{
    // Set after init has reset the options and before the window builds any SQL. Names written
    // bare would make order and user syntax errors, so keywords need quotes despite this setting.
    Option.UseLowerName = false;
    KvDialogAnswers a(IDYES);
    TfrmIndexAdviser *w = newWindow(QStringLiteral("select * from adv.\"order\" o where o.\"user\" = 4711"));
    w->actExecExecute();
    // Captions show the bare names; the quotes belong to the generated SQL.
    QTreeWidgetItem *p = child(w->lstNewIndex, QStringLiteral("adv.order"), QStringLiteral("IDX_order"));
    QVERIFY2(p, qPrintable(KvListCaptions(w->lstNewIndex).join(u'|')));
    QCOMPARE(p->text(2), QStringLiteral("user"));
    w->lstNewIndex->setCurrentItem(p);
    w->actCreateExecute();
    QVERIFY2(!a.shown(QStringLiteral("ERROR")), qPrintable(a.texts.join(u'|')));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT indexdef FROM pg_indexes WHERE schemaname = 'adv' AND indexname = 'IDX_order'")),
             QStringLiteral("CREATE INDEX \"IDX_order\" ON adv.\"order\" USING btree (\"user\")"));
}

void TestFIndexAdviser::costTestWritesDetails()
{
    KvDialogAnswers a(IDYES);
    // Ticks the box with this caption when a dialog offers it, which asks for the details to be
    // saved.
    a.tick = QStringList{QStringLiteral("詳細情報を保存する。")};
    const QString file = FDir.path() + QStringLiteral("/details.txt");
    QString suggested;
    // Takes the place of the file dialog: it records the name the window suggests and returns the
    // path to write to.
    TfrmIndexAdviser::SaveFileHook() = [&](QWidget *, const QString &s) {
        suggested = s;
        return file;
    };
    TfrmIndexAdviser *w = newWindow(QStringLiteral("select * from adv.orders\nwhere code = 98765"));
    w->actExecExecute();
    w->lstNewIndex->setCurrentItem(child(w->lstNewIndex, QStringLiteral("adv.orders"), QStringLiteral("IDX_orders")));
    // Counted before the test and compared at the end, because the index built for the measurement
    // must not remain.
    const int indexes = FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_indexes WHERE schemaname = 'adv'")).toInt();
    w->actTestExecute();
    QVERIFY(a.requests.size() >= 2);
    QVERIFY(a.requests[0].Text.startsWith(QStringLiteral("作成前と作成後でコストを比較します。")));
    const TkvCostTestResult &r = w->LastCostTest();
    // The index name in the second plan shows that the index existed while the plan was made and
    // that the planner chose it.
    QVERIFY2(r.After.join(QLatin1Char('\n')).contains(QStringLiteral("IDX_orders")), qPrintable(r.After.join(QLatin1Char('\n'))));
    // The first request is the question before the test and the second is the result, which
    // carries the box for saving the details.
    QCOMPARE(a.requests[1].Text, KvCleanMessage(CostTestMessage(r)));
    QCOMPARE(a.requests[1].Options, QStringList{QStringLiteral("詳細情報を保存する。")});
    QVERIFY(QRegularExpression(QStringLiteral("^Index_Adviser_\\d{14}\\.txt$")).match(suggested).hasMatch());
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    // The statement has two lines and is written as two, under its heading.
    QCOMPARE(lines.mid(0, 3), (QStringList{QStringLiteral("[ SQL ]"), QStringLiteral("select * from adv.orders"),
                                           QStringLiteral("where code = 98765")}));
    QVERIFY(lines.contains(QStringLiteral("CREATE INDEX \"IDX_orders\" ON adv.orders(code)")));
    QVERIFY(lines.contains(QStringLiteral("[ インデックス作成後 ]")));
    QVERIFY(lines.contains(QStringLiteral("Total runtime: ") + r.Difference + QStringLiteral("  ms")));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_indexes WHERE schemaname = 'adv'")).toInt(), indexes);
}

void TestFIndexAdviser::openTransactionKept()
{
    // A session with its own open transaction and a row not yet committed.
    FHost.CloseAll();
    // Must be set before connecting: the check below finds a transaction open on the new
    // connection before any statement has been run.
    Option.UpdateToCommit = false;
    FHost.Form = FHost.Connect(*FDb, QStringLiteral("adv"));
    QVERIFY(FHost.Form->dbsMain->InTransaction());
    FHost.Form->ExecuteSQL(QStringLiteral("INSERT INTO adv.items VALUES (9001, 4, 4, 4)"));
    KvDialogAnswers a(IDYES);
    TfrmIndexAdviser *w = newWindow(QStringLiteral("select * from adv.orders where code = 555"));
    w->actExecExecute();
    w->lstNewIndex->setCurrentItem(child(w->lstNewIndex, QStringLiteral("adv.orders"), QStringLiteral("IDX_orders")));
    w->actTestExecute();
    QVERIFY(w->LastCostTest().After.join(QLatin1Char('\n')).contains(QStringLiteral("IDX_orders")));
    // Still the user's transaction, the row present in it and invisible outside.
    QVERIFY(FHost.Form->dbsMain->InTransaction());
    qint64 rows = -1;
    // Asked through the window's own connection, which sees its uncommitted row; the same question
    // through FDb must give 0.
    FHost.Form->dbsMain->Exec(QStringLiteral("SELECT 1 FROM adv.items WHERE id = 9001"), &rows);
    QCOMPARE(rows, 1);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM adv.items WHERE id = 9001")), QStringLiteral("0"));
    // Another session sees no index either, so the cost test has not committed the one it made.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_indexes WHERE indexname = 'IDX_orders'")), QStringLiteral("0"));
    FHost.Form->dbsMain->Commit();
    // The row arrives only if the transaction was still sound: PostgreSQL turns the commit of a
    // failed transaction into a rollback.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM adv.items WHERE id = 9001")), QStringLiteral("1"));
}

void TestFIndexAdviser::openerAnalysesText()
{
    KvDialogAnswers a(IDYES);
    // The main window's command opens an empty window for the current connection.
    QAction *command = FHost.Main->Action(QStringLiteral("actToolIndexAdviser"));
    QVERIFY(command);
    QCOMPARE(command->text(), QStringLiteral("インデックスアドバイザ(&I)"));
    // The command works for the current connection, so that must be the one from init before it is
    // triggered.
    QCOMPARE(FHost.Main->CurrentForm(), FHost.Form);
    command->trigger();
    TfrmIndexAdviser *empty = nullptr;
    for (QWidget *c : FHost.Main->ChildWindows())
        if (auto *x = qobject_cast<TfrmIndexAdviser *>(c))
            empty = x;
    QVERIFY(empty);
    QCOMPARE(empty->OwnerConnectionForm(), FHost.Form);
    QVERIFY(empty->txtSQL->text().isEmpty());
    QVERIFY(!empty->actExec->isEnabled());
    empty->close();
    // Deletes the empty window now, so that the search further down cannot find it in place of the
    // new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QVERIFY(KvHasWindowCommand(QStringLiteral("actToolIndexAdviser")));
    TkvWindowArgs args;
    args.Text = QStringLiteral("select * from adv.orders where code = 42");
    // With a text in the arguments the window analyses at once; the proposal is there without the
    // test running anything.
    QVERIFY(KvRunWindowCommand(QStringLiteral("actToolIndexAdviser"), FHost.Form, args));
    TfrmIndexAdviser *w = nullptr;
    for (QWidget *c : FHost.Main->ChildWindows())
        if (auto *x = qobject_cast<TfrmIndexAdviser *>(c))
            w = x;
    QVERIFY(w);
    QCOMPARE(w->txtSQL->text(), args.Text);
    QVERIFY(child(w->lstNewIndex, QStringLiteral("adv.orders"), QStringLiteral("IDX_orders")));
    // The analysed text went into the history.
    QCOMPARE(SQLHistoryList.size(), 1);

    // A captured statement with numbered placeholders asks for their values in the grid.
    args.Text = QStringLiteral("select * from adv.orders where code = $1 and customer = $2");
    QVERIFY(KvRunWindowCommand(QStringLiteral("actToolIndexAdviser"), FHost.Form, args));
    TfrmIndexAdviser *second = nullptr;
    // The first window is still open, so it is skipped to find the one just made.
    for (QWidget *c : FHost.Main->ChildWindows())
        if (auto *x = qobject_cast<TfrmIndexAdviser *>(c); x && x != w)
            second = x;
    QVERIFY(second);
    // $1 and $2 become the named markers :p1 and :p2, which the grid can list. Nothing has been
    // analysed yet, as both values are missing.
    QCOMPARE(second->txtSQL->text(), QStringLiteral("select * from adv.orders where code = :p1 and customer = :p2"));
    QCOMPARE(second->grdParam->rowCount(), 2);
    QCOMPARE(second->lstNewIndex->topLevelItemCount(), 0);
    // Two columns are allowed here so that the proposal may hold both code and customer.
    second->txtColCount->setText(QStringLiteral("2"));
    second->grdParam->item(0, 1)->setText(QStringLiteral("5"));
    second->grdParam->item(1, 1)->setText(QStringLiteral("5"));
    second->actExecExecute();
    QTreeWidgetItem *p = child(second->lstNewIndex, QStringLiteral("adv.orders"), QStringLiteral("IDX_orders"));
    QVERIFY(p);
    QCOMPARE(p->text(2), QStringLiteral("code, customer"));
}

void TestFIndexAdviser::openIndexWindow()
{
    KvDialogAnswers a(IDYES);
    TfrmIndexAdviser *w = newWindow(QStringLiteral("select * from adv.orders where customer = 1"));
    w->actExecExecute();
    // Enter acts on the current node, so the index has to be selected before the key is sent.
    w->lstIndex->setCurrentItem(child(w->lstIndex, QStringLiteral("adv.orders"), QStringLiteral("orders_customer_idx")));
    // Enter opens the index window of the selected index.
    QTest::keyClick(w->lstIndex, Qt::Key_Return);
    TfrmIndex *index = nullptr;
    for (QWidget *c : FHost.Main->ChildWindows())
        if (auto *x = qobject_cast<TfrmIndex *>(c))
            index = x;
    QVERIFY2(index, qPrintable(a.texts.join(QLatin1Char('|'))));
    QVERIFY2(index->windowTitle().contains(QStringLiteral("orders_customer_idx")), qPrintable(index->windowTitle()));
}

// The test defined below still runs: Qt finds test functions through the class's slots, not
// through their place among the definitions.
KV_TEST_MAIN(TestFIndexAdviser)
// The connection combo lists the main window's connections; the one chosen titles the window,
// a connection it left may close without it, and its own connection's going closes it.
void TestFIndexAdviser::followsItsConnection()
{
    // Both connections go to the same database and differ in schema, which is enough to give them
    // different captions in the combo.
    auto *second = FHost.Connect(*FDb, QStringLiteral("public"));
    auto *w = new TfrmIndexAdviser(FHost.Form);
    // A QPointer turns null when its window is deleted, so the end of the window can be checked
    // without touching a dead pointer.
    QPointer<TfrmIndexAdviser> guard(w);
    QCOMPARE(w->OwnerConnectionForm(), FHost.Form);
    QCOMPARE(w->cmbDBName->count(), 2);
    QCOMPARE(w->cmbDBName->currentText(), KvConnectionText(FHost.Form, 1));
    QCOMPARE(w->windowTitle(), QStringLiteral("インデックスアドバイザ - ") + KvConnectionText(FHost.Form, 0));
    QVERIFY(KvConnectionText(FHost.Form, 1) != KvConnectionText(second, 1));

    const int other = w->cmbDBName->findText(KvConnectionText(second, 1));
    QVERIFY(other >= 0);
    w->cmbDBName->setCurrentIndex(other);
    // The handler is called directly, so the switch does not hang on whether setting the index
    // from code triggers it.
    w->cmbDBNameChange();
    QCOMPARE(w->OwnerConnectionForm(), second);

    FHost.Main->SubWindowOf(FHost.Form)->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Retried while events are processed, since the combo may drop the closed connection a little
    // later. The window itself must survive, as it now belongs to the second connection.
    QTRY_COMPARE(w->cmbDBName->count(), 1);
    QVERIFY(guard);
    QCOMPARE(w->OwnerConnectionForm(), second);

    FHost.Main->SubWindowOf(second)->close();
    // Closing the connection the window belongs to takes the window with it, again allowing for
    // events still to be delivered.
    QTRY_VERIFY(!guard);
}

#include "test_findexadviser.moc"
