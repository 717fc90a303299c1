// The table window on a real main window and connection window against the fixture schema:
// columns, defaults, keys and dependents checked against the catalogue, partitioned tables,
// inheritance parents, the duplicate-window rule, new tables, the page-change question, the
// filter-grid carry-over, the saved layout and the number of statements of a load.
#include "fmain.h"
#include "fobject.h"
#include "ftable.h"
#include "kvdialogs_testutil.h"
#include "kvwindowhost_testutil.h"
#include "rdatapage.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvdbgrid.h"
#include "kvgrid.h"
#include "kvmemo.h"
#include "kvreg.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvtest.h"
#include "rcross.h"
#include "rdata.h"
#include "rgrant.h"
#include "rpartition.h"
#include "rstorage.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QScopeGuard>
#include <QScrollBar>

namespace {

QStringList childTexts(QTreeWidgetItem *group, int column = 0)
{
    QStringList t;
    for (int i = 0; group && i < group->childCount(); ++i)
        t << group->child(i)->text(column);
    return t;
}

QTreeWidgetItem *childNode(QTreeWidgetItem *group, const QString &name)
{
    for (int i = 0; group && i < group->childCount(); ++i)
        if (group->child(i)->text(0) == name)
            return group->child(i);
    return nullptr;
}

} // namespace

class TestFTable : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void columnsMatchTheCatalogue();
    void columnTexts_data();
    void columnTexts();
    void dependentsMatchTheCatalogue();
    void dependentTexts_data();
    void dependentTexts();
    void referencedUniqueIndexIsListed();
    void partitionedTableAndPartitionsOpen();
    void inheritanceParentsOfThisChildOnly();
    void columnCommentOnlyLeavesTheCommentEmpty();
    void toastSettingsOfferTheToastTarget();
    void sameTableTwiceBringsTheFirstToFront();
    void newTableWindows();
    void missingTableSaysSoAndOpensNothing();
    void pageChangeQuestion();
    void filterGridFollowsTheColumnNames();
    void layoutIsSaved();
    void opensMaximisedWithinTheFrame();
    void statementsDoNotGrowWithIndexColumns();
    void placesForTheLaterFrames();
    void opensFromTheObjectListAndTheNewTableButton();
    void dataPageShowsTheRows();
    void dataCommandsOpenTheDataPage();
    void dataPageWidthsKeptWhenTheWindowCloses();
    void columnNameTheCharacterSetCannotHoldIsNamed_data();
    void columnNameTheCharacterSetCannotHoldIsNamed();
    void valueTheCharacterSetCannotHoldIsNamed_data();
    void valueTheCharacterSetCannotHoldIsNamed();
    void valueInLaterRowsTheCharacterSetCannotHoldIsNamed_data();
    void valueInLaterRowsTheCharacterSetCannotHoldIsNamed();

private:
    TfrmObject *connectIn(const QString &Encoding);
    TfrmTable *open(const QString &schema, const QString &name, TOpenMode mode = omDefine);
    int tableWindows() const;
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
};

void TestFTable::initTestCase()
{
    KvSubInitialize();
    KvRegisterTableWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("ftable"));
    KV_REQUIRE_DB(*FDb);
    const QString path = KvTestSourceFile(QStringLiteral("fixtures/table_fixture.sql"));
    QFile f(path);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
    QCOMPARE(FDb->exec(QString::fromUtf8(f.readAll())), QString());
}

void TestFTable::cleanupTestCase()
{
    FDb.reset();
    KvSubFinalize();
}

void TestFTable::init()
{
    KvResetOptions();
    FHost.Start(*FDb, QStringLiteral("tf"));
    QVERIFY(FHost.Form);
}

void TestFTable::cleanup()
{
    FHost.Stop();
}

TfrmTable *TestFTable::open(const QString &schema, const QString &name, TOpenMode mode)
{
    return FHost.Open<TfrmTable>(otTable, schema, name, mode);
}

int TestFTable::tableWindows() const
{
    return FHost.Count<TfrmTable>();
}

void TestFTable::columnsMatchTheCatalogue()
{
    TfrmTable *w = open(QStringLiteral("tf"), QStringLiteral("main"));
    QVERIFY(w);
    // The catalogue's own answer, read independently: name, default, NOT NULL, comment, key.
    TkvConnection c;
    c.SetParam(QStringLiteral("Server"), FDb->server().host);
    c.SetParam(QStringLiteral("Port"), FDb->server().port);
    c.SetParam(QStringLiteral("Database"), FDb->name());
    c.SetParam(QStringLiteral("User_Name"), FDb->server().user);
    c.SetParam(QStringLiteral("Password"), FDb->server().password);
    c.Open();
    // The window's session has the logon schema on its search path, and the server writes names
    // relative to it: so does this one.
    c.Exec(QStringLiteral("SET search_path TO tf, public"));
    TkvQuery q;
    q.SetConnection(&c);
    q.SetSQL(QStringLiteral(
        "SELECT c.column_name, coalesce(c.column_default, ''), CASE WHEN c.is_nullable = 'NO' THEN '1' ELSE '' END, "
        "coalesce(col_description('tf.main'::regclass, c.ordinal_position::int), ''), "
        "CASE WHEN k.column_name IS NULL THEN '' ELSE '1' END "
        "FROM information_schema.columns c LEFT JOIN information_schema.key_column_usage k "
        "ON k.table_schema = c.table_schema AND k.table_name = c.table_name AND k.column_name = c.column_name "
        "AND k.constraint_name = 'main_pkey' "
        "WHERE c.table_schema = 'tf' AND c.table_name = 'main' ORDER BY c.ordinal_position"));
    q.Open();
    QStringList want, got;
    for (q.First(); !q.Eof(); q.Next())
        want << QStringList{q.AsString(0), q.AsString(1), q.AsString(2), q.AsString(3), q.AsString(4)}.join(QLatin1Char('|'));
    q.Close();
    // The dropped column is not among them, and the spare row stays empty.
    QCOMPARE(w->grdColumn->RowCount(), int(want.size()) + 2);
    for (int r = 1; r <= want.size(); ++r)
        got << QStringList{w->grdColumn->Cells(1, r), w->grdColumn->Cells(5, r), w->grdColumn->Cells(4, r),
                           w->grdColumn->Cells(6, r), w->grdColumn->Cells(0, r)}
                   .join(QLatin1Char('|'));
    QCOMPARE(got, want);
    QVERIFY(!want.join(QString()).contains(QStringLiteral("gone")));
    QCOMPARE(w->grdColumn->Cells(1, want.size() + 1), QString());
    // The key is marked on exactly its column although a column before it was dropped.
    QCOMPARE(w->grdColumn->Cells(0, 1), QStringLiteral("1"));
    QCOMPARE(w->FPrimary, QStringList{QStringLiteral("id")});
    QCOMPARE(w->txtComment->text(), QStringLiteral("主表"));
}

void TestFTable::columnTexts_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("defaultText");
    QTest::newRow("varchar") << "name" << "character varying" << "40" << "'x'::character varying";
    QTest::newRow("numeric") << "price" << "numeric" << "10,2" << "0";
    QTest::newRow("timestamp") << "made" << "timestamp(3) without time zone" << "" << "now()";
    QTest::newRow("array") << "tags" << "text[]" << "" << "";
    QTest::newRow("default NULL shows empty") << "note" << "text" << "" << "";
    // The logon schema tf is on the session's search path: names in it are written bare.
    QTest::newRow("serial") << "id" << "integer" << "" << "nextval('main_id_seq'::regclass)";
}

void TestFTable::columnTexts()
{
    QFETCH(QString, column);
    QFETCH(QString, type);
    QFETCH(QString, size);
    QFETCH(QString, defaultText);
    TfrmTable *w = open(QStringLiteral("tf"), QStringLiteral("main"));
    QVERIFY(w);
    int row = -1;
    for (int r = 1; r < w->grdColumn->RowCount(); ++r)
        if (w->grdColumn->Cells(1, r) == column)
            row = r;
    QVERIFY2(row > 0, qPrintable(column));
    QCOMPARE(w->grdColumn->Cells(2, row), type);
    QCOMPARE(w->grdColumn->Cells(3, row), size);
    QCOMPARE(w->grdColumn->Cells(5, row), defaultText);
    QCOMPARE(w->grdColumn->Objects(1, row).toInt(), row);
}

void TestFTable::dependentsMatchTheCatalogue()
{
    TfrmTable *w = open(QStringLiteral("tf"), QStringLiteral("main"));
    QVERIFY(w);
    QCOMPARE(w->lstConst->topLevelItemCount(), 3);
    QCOMPARE(w->nodConstraint->text(0), QStringLiteral("CONSTRAINT"));
    QCOMPARE(w->nodIndex->text(0), QStringLiteral("INDEX"));
    QCOMPARE(w->nodTrigger->text(0), QStringLiteral("TRIGGER"));
    auto catalogue = [this](const QString &sql) {
        QStringList t = FDb->scalar(sql).split(QLatin1Char(','), Qt::SkipEmptyParts);
        t.sort();
        return t;
    };
    QStringList constraints = childTexts(w->nodConstraint);
    // The primary key comes first; the others follow by name.
    QCOMPARE(constraints.value(0), QStringLiteral("main_pkey"));
    constraints.sort();
    QCOMPARE(constraints, catalogue(QStringLiteral("SELECT string_agg(conname, ',') FROM pg_constraint "
                                                   "WHERE conrelid = 'tf.main'::regclass")));
    QStringList indexes = childTexts(w->nodIndex);
    indexes.sort();
    QCOMPARE(indexes, catalogue(QStringLiteral(
                          "SELECT string_agg(c.relname, ',') FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid "
                          "WHERE i.indrelid = 'tf.main'::regclass AND NOT EXISTS (SELECT 1 FROM pg_constraint k "
                          "WHERE k.conindid = i.indexrelid AND k.conrelid = i.indrelid)")));
    QCOMPARE(indexes, (QStringList{QStringLiteral("main_lower_name"), QStringLiteral("main_price_part")}));
    QCOMPARE(childTexts(w->nodTrigger), QStringList{QStringLiteral("main_trg")});
    QVERIFY(w->nodConstraint->isExpanded() && w->nodIndex->isExpanded() && w->nodTrigger->isExpanded());
}

void TestFTable::dependentTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("parameter");
    QTest::newRow("primary key") << "main_pkey" << "PRIMARY KEY" << "(id)";
    QTest::newRow("unique") << "main_name_key" << "UNIQUE" << "(name)";
    QTest::newRow("foreign key") << "main_ref_id_fkey" << "FOREIGN KEY" << "(ref_id) REFERENCES ref(id) ON DELETE CASCADE";
    QTest::newRow("check") << "main_price_check" << "CHECK" << "(price >= (0)::numeric)";
    QTest::newRow("check with NOT NULL") << "main_note_check" << "CHECK" << "(note IS NOT NULL)";
    QTest::newRow("exclude") << "main_room_excl" << "EXCLUDE" << "gist (room WITH &&)";
    // The expression as the server writes it (name is varchar: its cast shows).
    QTest::newRow("expression index") << "main_lower_name" << "NONUNIQUE INDEX" << "lower((name)::text)";
    QTest::newRow("partial index") << "main_price_part" << "NONUNIQUE INDEX" << "price, id";
    QTest::newRow("trigger") << "main_trg" << "TRIGGER" << "";
}

void TestFTable::dependentTexts()
{
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(QString, parameter);
    TfrmTable *w = open(QStringLiteral("tf"), QStringLiteral("main"));
    QVERIFY(w);
    TkvTreeNode *node = nullptr;
    for (TkvTreeNode *g : {w->nodConstraint, w->nodIndex, w->nodTrigger})
        if (auto *n = childNode(g, name))
            node = static_cast<TkvTreeNode *>(n);
    QVERIFY2(node, qPrintable(name));
    QCOMPARE(node->SubItems().value(0), type);
    QCOMPARE(node->SubItems().value(1), parameter);
    QCOMPARE(node->text(1), type);
}

void TestFTable::referencedUniqueIndexIsListed()
{
    TfrmTable *w = open(QStringLiteral("tf"), QStringLiteral("ref"));
    QVERIFY(w);
    QTreeWidgetItem *n = childNode(w->nodIndex, QStringLiteral("ref_code_key"));
    QVERIFY(n);
    QCOMPARE(static_cast<TkvTreeNode *>(n)->SubItems().value(0), QStringLiteral("UNIQUE INDEX"));
    QCOMPARE(childTexts(w->nodConstraint), QStringList{QStringLiteral("ref_pkey")});
}

void TestFTable::partitionedTableAndPartitionsOpen()
{
    TfrmTable *w = open(QStringLiteral("tf"), QStringLiteral("measure"));
    QVERIFY(w);
    QCOMPARE(w->RelKind(), QStringLiteral("p"));
    QCOMPARE(w->PartitionKey(), QStringLiteral("RANGE (at)"));
    QVERIFY(!w->lblPartitionKey->isHidden());
    QVERIFY(w->lblPartitionKey->text().contains(QStringLiteral("RANGE (at)")));
    QCOMPARE(w->grdColumn->Cells(1, 2), QStringLiteral("at"));
    QCOMPARE(w->grdColumn->Cells(4, 2), QStringLiteral("1"));
    // A partitioned table keeps no storage parameters.
    QVERIFY(w->Storage()->chkAutoVacuum->isHidden());
    TfrmTable *p = open(QStringLiteral("tf"), QStringLiteral("measure_2025"));
    QVERIFY(p);
    QCOMPARE(p->RelKind(), QStringLiteral("r"));
    QVERIFY(p->lblPartitionKey->isHidden());
    // The partitioned table is no inheritance parent of its partition.
    QCOMPARE(p->Storage()->CatalogueParents(), QStringList());
}

void TestFTable::inheritanceParentsOfThisChildOnly()
{
    TfrmTable *w = open(QStringLiteral("tf"), QStringLiteral("child"));
    QVERIFY(w);
    QCOMPARE(w->Storage()->CatalogueParents(), (QStringList{QStringLiteral("\"tf\".\"parent\""), QStringLiteral("\"tf\".\"parent_b\"")}));
    QCOMPARE(w->Storage()->grdPartition->Cells(0, 1), QStringLiteral("\"tf\".\"parent\""));
    QCOMPARE(w->Storage()->grdPartition->Objects(0, 2).toInt(), 2);
    QCOMPARE(w->Storage()->grdPartition->RowCount(), 4);
    TfrmTable *w2 = open(QStringLiteral("tf2"), QStringLiteral("child"));
    QVERIFY(w2);
    QCOMPARE(w2->Storage()->CatalogueParents(), QStringList{QStringLiteral("\"tf2\".\"other_parent\"")});
}

void TestFTable::columnCommentOnlyLeavesTheCommentEmpty()
{
    TfrmTable *w = open(QStringLiteral("tf"), QStringLiteral("only_colcomment"));
    QVERIFY(w);
    QCOMPARE(w->txtComment->text(), QString());
    QCOMPARE(w->grdColumn->Cells(6, 1), QStringLiteral("column only"));
}

void TestFTable::toastSettingsOfferTheToastTarget()
{
    TfrmTable *w = open(QStringLiteral("tf"), QStringLiteral("vac"));
    QVERIFY(w);
    QCOMPARE(w->Storage()->VacuumTargetCount(), 2);
    QVERIFY(w->Storage()->chkAutoVacuum->isChecked());
    TfrmTable *plain = open(QStringLiteral("tf"), QStringLiteral("parent"));
    QVERIFY(plain);
    QCOMPARE(plain->Storage()->VacuumTargetCount(), 1);
    QVERIFY(!plain->Storage()->chkAutoVacuum->isChecked());
}

void TestFTable::sameTableTwiceBringsTheFirstToFront()
{
    TfrmTable *first = open(QStringLiteral("tf"), QStringLiteral("main"));
    QVERIFY(first);
    QCOMPARE(first->windowTitle(), QStringLiteral("TABLE - tf.main @ %1/%2:%3")
                                       .arg(FDb->name(), FDb->server().host, FDb->server().port));
    QCOMPARE(first->TaskCaption(), QStringLiteral("tf.main"));
    TfrmTable *other = open(QStringLiteral("tf"), QStringLiteral("ref"));
    QVERIFY(other);
    QCOMPARE(FHost.Main->ActiveChild(), other);
    {
        KvDialogAnswers none;
        QCOMPARE(open(QStringLiteral("tf"), QStringLiteral("main")), nullptr);
        QVERIFY2(none.texts.isEmpty(), qPrintable(none.texts.join(QLatin1Char('|'))));
    }
    QCOMPARE(tableWindows(), 2);
    QCOMPARE(FHost.Main->ActiveChild(), first);
}

void TestFTable::newTableWindows()
{
    QVERIFY(KvHasWindowCommand(QStringLiteral("new:45")));
    QVERIFY(KvRunWindowCommand(QStringLiteral("new:45"), FHost.Form));
    QVERIFY(KvRunWindowCommand(QStringLiteral("new:45"), FHost.Form));
    QCOMPARE(tableWindows(), 2);
    auto *w = qobject_cast<TfrmTable *>(FHost.Main->ActiveChild());
    QVERIFY(w);
    QVERIFY(w->IsNew());
    // The second new window is numbered, as its task button is.
    QCOMPARE(w->windowTitle(), QStringLiteral("TABLE - 新規 (2)"));
    QCOMPARE(w->TaskCaption(), QStringLiteral("新規 (2)"));
    QVERIFY(w->pnlName->isEnabled());
    QCOMPARE(w->cmbSchema->currentText(), QStringLiteral("tf"));
    for (QWidget *page : {w->tabSource, w->tabData, w->tabGrant, w->tabCross, w->tabPartition})
        QVERIFY(!w->pagObject->isTabVisible(w->pagObject->indexOf(page)));
    QVERIFY(w->pagObject->isTabVisible(w->pagObject->indexOf(w->tabStorage)));
    QCOMPARE(w->Storage()->cmbStorageType->count(), 3);
    QCOMPARE(w->Storage()->cmbStorageType->itemText(1), QStringLiteral("一時表"));
    QCOMPARE(childTexts(w->nodConstraint), QStringList());
    TfrmTable *existing = open(QStringLiteral("tf"), QStringLiteral("main"));
    QVERIFY(existing);
    QVERIFY(!existing->pnlName->isEnabled());
    QCOMPARE(existing->Storage()->cmbStorageType->count(), 2);
}

void TestFTable::missingTableSaysSoAndOpensNothing()
{
    KvDialogAnswers shown;
    QCOMPARE(open(QStringLiteral("tf"), QStringLiteral("no_such_table")), nullptr);
    QCOMPARE(shown.texts, QStringList{QStringLiteral("定義情報を読み込めませんでした。")});
    QCOMPARE(tableWindows(), 0);
    // What was sent for the missing table is never taken for the next one.
    TfrmTable *w = open(QStringLiteral("tf"), QStringLiteral("main"));
    QVERIFY(w);
    QCOMPARE(w->txtComment->text(), QStringLiteral("主表"));
    QVERIFY(w->grdColumn->RowCount() > 3);
    QVERIFY(!FHost.Form->dbsMain->HasAhead());
}

void TestFTable::pageChangeQuestion()
{
    TfrmTable *w = open(QStringLiteral("tf"), QStringLiteral("main"));
    QVERIFY(w);
    QCOMPARE(w->pagObject->currentWidget(), w->tabDefine);
    w->SetModified(true);
    {
        KvDialogAnswers cancel(IDCANCEL);
        w->pagObject->setCurrentWidget(w->tabStorage);
        QCOMPARE(cancel.texts, QStringList{QStringLiteral("情報が変更されています。コンパイルしますか？")});
    }
    QCOMPARE(w->pagObject->currentWidget(), w->tabDefine);
    QVERIFY(w->Modified());
    {
        // Yes compiles: with nothing changed it says so, and the page is left.
        KvDialogAnswers yes(IDYES);
        w->pagObject->setCurrentWidget(w->tabStorage);
        QCOMPARE(yes.texts, (QStringList{QStringLiteral("情報が変更されています。コンパイルしますか？"),
                                         QStringLiteral("変更箇所が見つかりませんでした。")}));
    }
    QCOMPARE(w->pagObject->currentWidget(), w->tabStorage);
    QVERIFY(!w->Modified());
    w->pagObject->setCurrentWidget(w->tabDefine);
    w->SetModified(true);
    {
        KvDialogAnswers no(IDNO);
        w->pagObject->setCurrentWidget(w->tabStorage);
        QCOMPARE(no.texts.size(), 1);
    }
    QCOMPARE(w->pagObject->currentWidget(), w->tabStorage);
    QVERIFY(!w->Modified());
    {
        KvDialogAnswers none;
        w->pagObject->setCurrentWidget(w->tabDefine);
        QVERIFY(none.texts.isEmpty());
    }
    // Every page change reads the catalogue again.
    QCOMPARE(FDb->exec(QStringLiteral("COMMENT ON TABLE tf.main IS 'changed'")), QString());
    w->pagObject->setCurrentWidget(w->tabStorage);
    QCOMPARE(w->txtComment->text(), QStringLiteral("changed"));
    QCOMPARE(FDb->exec(QStringLiteral("COMMENT ON TABLE tf.main IS '主表'")), QString());
}

void TestFTable::filterGridFollowsTheColumnNames()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE tf.filt (id int, name text, code varchar(5))")), QString());
    TfrmTable *w = open(QStringLiteral("tf"), QStringLiteral("filt"), omData);
    QVERIFY(w);
    QCOMPARE(w->pagObject->currentWidget(), w->tabData);
    QCOMPARE(w->grdWhere->RowCount(), 4);
    QCOMPARE(w->grdWhere->Cells(0, 3), QStringLiteral("code"));
    w->grdWhere->SetCells(1, 1, QStringLiteral("7"));
    w->grdWhere->SetCells(1, 3, QStringLiteral("ab"));
    w->grdWhere->SetCells(5, 3, QStringLiteral("xy"));
    w->grdWhere->SetCells(6, 2, QStringLiteral("1 DESC"));
    w->Reload(nullptr);
    // A character column's values are quoted, a LIKE value without wild cards gets them.
    QCOMPARE(w->grdWhere->Cells(1, 1), QStringLiteral("7"));
    QCOMPARE(w->grdWhere->Cells(1, 3), QStringLiteral("'ab'"));
    QCOMPARE(w->grdWhere->Cells(5, 3), QStringLiteral("'%xy%'"));
    QCOMPARE(w->grdWhere->Cells(6, 2), QStringLiteral("1 DESC"));
    QCOMPARE(w->FShowFld, (QStringList{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("code")}));
    // A renamed column starts empty; the other cells stay with their columns.
    QCOMPARE(FDb->exec(QStringLiteral("ALTER TABLE tf.filt RENAME COLUMN code TO code2")), QString());
    w->pagObject->setCurrentWidget(w->tabDefine);
    QCOMPARE(w->grdWhere->Cells(0, 3), QStringLiteral("code2"));
    QCOMPARE(w->grdWhere->Cells(1, 3), QString());
    QCOMPARE(w->grdWhere->Cells(5, 3), QString());
    QCOMPARE(w->grdWhere->Cells(1, 1), QStringLiteral("7"));
    QCOMPARE(w->FShowFld, (QStringList{QStringLiteral("id"), QStringLiteral("name")}));
}

void TestFTable::layoutIsSaved()
{
    // A work area with room for the size (a window never opens larger than the area).
    FHost.Main->resize(1280, 960);
    QCoreApplication::processEvents();
    TfrmTable *w = open(QStringLiteral("tf"), QStringLiteral("main"));
    QVERIFY(w);
    QMdiSubWindow *sw = FHost.Main->SubWindowOf(w);
    QVERIFY(sw);
    sw->resize(900, 640);
    QCoreApplication::processEvents();
    const QSize size = w->size();
    const int constHeight = w->pnlConst->height();
    QVERIFY(sw->close());
    QVERIFY(SettingsRegistry->OpenKey(QStringLiteral("GUI\\TABLE"), false));
    QCOMPARE(SettingsRegistry->GetInteger(QStringLiteral("Width"), -1), size.width());
    QCOMPARE(SettingsRegistry->GetInteger(QStringLiteral("Height"), -1), size.height());
    QCOMPARE(SettingsRegistry->GetInteger(QStringLiteral("ConstHeight"), -1), constHeight);
    SettingsRegistry->CloseKey();
    TfrmTable *again = open(QStringLiteral("tf"), QStringLiteral("main"));
    QVERIFY(again);
    QCOMPARE(again->size(), size);
}

// With a maximised table window in front, the next table window (and the same one opened again)
// opens maximised: its frame is the work area and its pages fill the frame.
void TestFTable::opensMaximisedWithinTheFrame()
{
    FHost.Main->resize(1100, 760);
    TfrmTable *first = open(QStringLiteral("tf"), QStringLiteral("main"));
    QVERIFY(first);
    FHost.Main->SubWindowOf(first)->showMaximized();
    QWidget *area = FHost.Main->mdiArea->viewport();
    // Checked as the window stands when it has opened, before anything else is done.
    auto fills = [&](TfrmTable *w) {
        QMdiSubWindow *sw = FHost.Main->SubWindowOf(w);
        if (!sw || !sw->isMaximized())
            return QStringLiteral("not maximised");
        if (sw->geometry() != area->rect())
            return QStringLiteral("frame %1x%2, area %3x%4").arg(sw->width()).arg(sw->height()).arg(area->width()).arg(area->height());
        if (w->geometry() != sw->contentsRect())
            return QStringLiteral("window %1x%2 in %3x%4").arg(w->width()).arg(w->height()).arg(sw->contentsRect().width()).arg(sw->contentsRect().height());
        const QRect pages(w->pagObject->mapTo(w, QPoint(0, 0)), w->pagObject->size());
        if (pages.right() < w->width() - 12 || pages.bottom() < w->height() - 12)
            return QStringLiteral("pages end at %1,%2 in %3x%4").arg(pages.right()).arg(pages.bottom()).arg(w->width()).arg(w->height());
        return QString();
    };
    QCoreApplication::processEvents();
    QCOMPARE(fills(first), QString());
    TfrmTable *second = open(QStringLiteral("tf"), QStringLiteral("ref"));
    QVERIFY(second);
    QCOMPARE(fills(second), QString());
    QVERIFY(FHost.Main->SubWindowOf(second)->close());
    TfrmTable *again = open(QStringLiteral("tf"), QStringLiteral("ref"));
    QVERIFY(again);
    QCOMPARE(fills(again), QString());
    QCoreApplication::processEvents();
    const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    FHost.Main->grab().save((dir.isEmpty() ? QDir::tempPath() : dir) + QStringLiteral("/kv_table_maximised.png"));
}

void TestFTable::statementsDoNotGrowWithIndexColumns()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE tf.narrow (a int, b int, c int, d int, e int, f int);"
                                      "CREATE INDEX narrow_a ON tf.narrow (a);"
                                      "CREATE TABLE tf.wide (a int, b int, c int, d int, e int, f int);"
                                      "CREATE INDEX wide_all ON tf.wide (a, b, c, d, e, f);"
                                      "CREATE INDEX wide_more ON tf.wide (f, e, d, c, b);")),
             QString());
    // The open sends the definition's statements once (all at once, while the window is made):
    // never more than a reload, and no answer is left waiting afterwards.
    quint64 opened = 0;
    auto reloadCount = [this, &opened](const QString &name) {
        const quint64 start = FHost.Form->dbsMain->StatementCount();
        TfrmTable *w = open(QStringLiteral("tf"), name);
        if (!w)
            return quint64(0);
        opened = FHost.Form->dbsMain->StatementCount() - start;
        if (FHost.Form->dbsMain->HasAhead())
            return quint64(0);
        const quint64 before = FHost.Form->dbsMain->StatementCount();
        w->Reload(nullptr);
        return FHost.Form->dbsMain->StatementCount() - before;
    };
    const quint64 narrow = reloadCount(QStringLiteral("narrow"));
    QCOMPARE(opened, narrow);
    const quint64 wide = reloadCount(QStringLiteral("wide"));
    QCOMPARE(opened, wide);
    QVERIFY(narrow > 0);
    QCOMPARE(wide, narrow);
}

void TestFTable::placesForTheLaterFrames()
{
    TfrmTable *w = open(QStringLiteral("tf"), QStringLiteral("main"));
    QVERIFY(w);
    // The source page holds the editor of the table's DDL once it is shown; the privilege,
    // cross-reference, partition and data pages hold their frames once each page is shown.
    QVERIFY(!w->PagePlaceholder(w->tabSource));
    QVERIFY(!w->txtSource);
    w->pagObject->setCurrentWidget(w->tabSource);
    QVERIFY(w->txtSource);
    QCOMPARE(w->txtSource->parentWidget(), w->tabSource);
    QCOMPARE(w->txtSource->text(), w->GetSourceCreate().join(QLatin1Char('\n')));
    // Made late, it still takes the user's editor settings.
    QVERIFY(EditorMacroList());
    QCOMPARE(w->txtSource->MacroList(), EditorMacroList());
    QCOMPARE(w->txtSource->ReserveWords(), ReserveWordList);
    w->pagObject->setCurrentWidget(w->tabDefine);
    QVERIFY(!w->fraGrant);
    w->pagObject->setCurrentWidget(w->tabGrant);
    QVERIFY(w->fraGrant);
    QCOMPARE(w->PageFrame(w->tabGrant), static_cast<QWidget *>(w->fraGrant));
    QVERIFY(w->fraGrant->Loaded());
    QVERIFY(!w->fraCross);
    w->pagObject->setCurrentWidget(w->tabCross);
    QVERIFY(w->fraCross);
    QCOMPARE(w->PageFrame(w->tabCross), static_cast<QWidget *>(w->fraCross));
    QVERIFY(!w->fraPartition);
    w->pagObject->setCurrentWidget(w->tabPartition);
    QVERIFY(w->fraPartition);
    QCOMPARE(w->PageFrame(w->tabPartition), static_cast<QWidget *>(w->fraPartition));
    QVERIFY(!w->PagePlaceholder(w->tabPartition));
    QVERIFY(!w->fraData);
    w->pagObject->setCurrentWidget(w->tabData);
    QVERIFY(w->fraData);
    QCOMPARE(w->PageFrame(w->tabData), static_cast<QWidget *>(w->fraData));
    QVERIFY(!w->PagePlaceholder(w->tabData));
    auto *frame = new QLabel(QStringLiteral("frame"));
    w->SetGrantFrame(frame);
    QCOMPARE(w->PageFrame(w->tabGrant), frame);
    QVERIFY(!w->PagePlaceholder(w->tabGrant));
    // The filter grid stays above the frame.
    QVERIFY(w->pnlWhere->parentWidget() == w->tabData);
    QVERIFY(w->pnlWhere->isAncestorOf(w->grdWhere));
    // Deleting asks first (not from the data page); No leaves the table.
    QVERIFY(!w->actDelete->isEnabled());
    w->pagObject->setCurrentWidget(w->tabDefine);
    {
        KvDialogAnswers no(IDNO);
        QVERIFY(w->actDelete->isEnabled());
        w->actDelete->trigger();
        QCOMPARE(no.texts, QStringList{QStringLiteral("オブジェクトを削除しますか？")});
    }
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE oid = 'tf.main'::regclass")), QStringLiteral("1"));
    // The table's DDL is written by the window itself: it compiles once something changed.
    QVERIFY(!w->actCompile->isEnabled());
    w->SetModified(true);
    w->UpdateCommands();
    QVERIFY(w->actCompile->isEnabled());
    w->SetModified(false);
    QCOMPARE(w->actCompile->text(), QStringLiteral("作成(&C)"));
    QCOMPARE(w->actDelete->text(), QStringLiteral("削除(&D)"));
    QCOMPARE(w->actRefresh->text(), QStringLiteral("戻す(&R)"));
    QCOMPARE(w->actExit->text(), QStringLiteral("終了(&X)"));
}

void TestFTable::opensFromTheObjectListAndTheNewTableButton()
{
    QTreeWidgetItem *node = KvChildNode(KvChildNode(FHost.Form->lstTree->topLevelItem(0), QStringLiteral("tf")), QStringLiteral("TABLE"));
    QVERIFY(node);
    QVERIFY(KvShowTreeNode(FHost.Form, node));
    // Enter on a row.
    QTreeWidgetItem *row = KvListRow(FHost.Form->lstObject, QStringLiteral("ref"));
    QVERIFY2(row, qPrintable(KvListCaptions(FHost.Form->lstObject).join(QLatin1Char(','))));
    FHost.Form->lstObject->clearSelection();
    row->setSelected(true);
    FHost.Form->lstObject->setCurrentItem(row);
    FHost.Form->lstObject->setFocus();
    QTest::keyClick(FHost.Form->lstObject, Qt::Key_Return);
    auto *w = qobject_cast<TfrmTable *>(FHost.Main->ActiveChild());
    QVERIFY(w);
    QCOMPARE(w->ObjectName(), QStringLiteral("ref"));
    // A double click on a partitioned table.
    QTreeWidgetItem *part = KvListRow(FHost.Form->lstObject, QStringLiteral("measure"));
    QVERIFY(part);
    FHost.Form->lstObject->clearSelection();
    part->setSelected(true);
    Q_EMIT FHost.Form->lstObject->itemDoubleClicked(part, 0);
    w = qobject_cast<TfrmTable *>(FHost.Main->ActiveChild());
    QVERIFY(w);
    QCOMPARE(w->ObjectName(), QStringLiteral("measure"));
    QCOMPARE(tableWindows(), 2);
    // The main window's new-table button.
    FHost.Main->cmbDBNameChange();
    QAction *btn = FHost.Main->Action(QStringLiteral("btnNewTable"));
    QVERIFY(btn);
    QVERIFY(btn->isEnabled());
    btn->trigger();
    w = qobject_cast<TfrmTable *>(FHost.Main->ActiveChild());
    QVERIFY(w);
    QVERIFY(w->IsNew());
    QCOMPARE(tableWindows(), 3);
}

void TestFTable::dataPageShowsTheRows()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE tf.rows (id int PRIMARY KEY, name text, qty int);"
                                      "INSERT INTO tf.rows SELECT i, 'n' || i, i % 3 FROM generate_series(1, 30) i;")),
             QString());
    TfrmTable *w = open(QStringLiteral("tf"), QStringLiteral("rows"), omData);
    QVERIFY(w);
    QCOMPARE(w->pagObject->currentWidget(), w->tabData);
    TkvQuery *q = w->fraData->qryData;
    QVERIFY(q->Active());
    QCOMPARE(w->fraData->TableName(), QStringLiteral("tf.rows"));
    q->FetchAll();
    QCOMPARE(q->RecordCount(), 30);
    // Row limit, filter grid and the free condition with OR (kept inside its parentheses).
    w->txtRecord->setText(QStringLiteral("5"));
    w->grdWhere->SetCells(3, 1, QStringLiteral("10")); // id >= 10
    w->grdWhere->SetCells(6, 1, QStringLiteral("1 desc"));
    w->cmbWhere->setEditText(QStringLiteral("qty = 0 OR id = 3"));
    w->btnExec->trigger();
    q->FetchAll();
    QStringList ids;
    for (int r = 0; r < q->RecordCount(); ++r)
        ids << q->RowAsString(r, 0);
    QCOMPARE(ids, (QStringList{"30", "27", "24", "21", "18"}));
    QCOMPARE(w->grdWhere->Cells(6, 1), QStringLiteral("1 DESC"));
    QCOMPARE(w->cmbWhere->itemText(0), QStringLiteral("qty = 0 OR id = 3"));
    // A bad row limit says so and runs nothing.
    {
        KvDialogAnswers ok(IDOK);
        w->txtRecord->setText(QStringLiteral("0"));
        w->btnExec->trigger();
        QCOMPARE(ok.texts, QStringList{QStringLiteral("表示件数には1以上の整数を入力して下さい。")});
    }
    // The SELECT to the clipboard.
    w->txtRecord->clear();
    {
        KvDialogAnswers ok(IDOK);
        w->btnExecSQLClick();
    }
    QVERIFY(QGuiApplication::clipboard()->text().startsWith(
        QStringLiteral("SELECT \"id\", \"name\", \"qty\" FROM \"tf\".\"rows\" WHERE \"id\" >= 10 AND (qty = 0 OR id = 3")));
    // Both grids show the page.
    w->show();
    QApplication::processEvents();
    const QString dir = qEnvironmentVariable("KV_SHOT_DIR");
    if (!dir.isEmpty())
        w->grab().save(dir + QStringLiteral("/table_data_v.png"));
    w->fraData->btnGridTypeClick();
    QApplication::processEvents();
    QVERIFY(w->fraData->grdData2->isVisible());
    if (!dir.isEmpty())
        w->grab().save(dir + QStringLiteral("/table_data_h.png"));
}

void TestFTable::dataCommandsOpenTheDataPage()
{
    QTreeWidgetItem *node = KvChildNode(KvChildNode(FHost.Form->lstTree->topLevelItem(0), QStringLiteral("tf")), QStringLiteral("TABLE"));
    QVERIFY(node);
    QVERIFY(KvShowTreeNode(FHost.Form, node));
    QTreeWidgetItem *row = KvListRow(FHost.Form->lstObject, QStringLiteral("ref"));
    QVERIFY(row);
    FHost.Form->lstObject->clearSelection();
    row->setSelected(true);
    FHost.Form->lstObject->setCurrentItem(row);
    // "データ(件数指定)": the count goes into the row-count box.
    FHost.Form->OpenSelected(omData, 2);
    auto *w = qobject_cast<TfrmTable *>(FHost.Main->ActiveChild());
    QVERIFY(w);
    QCOMPARE(w->pagObject->currentWidget(), w->tabData);
    QCOMPARE(w->txtRecord->text(), QStringLiteral("2"));
    QVERIFY(w->fraData->qryData->Active());
    QVERIFY(w->fraData->qryData->SQL().endsWith(QLatin1String("\nLIMIT 2")));
}

// The widths the user gave the data page's columns are kept when the window is closed with
// "終了(&X)", and the next data page of the table opens with them: each column its own, also
// columns whose names differ only in case or hold what ends a key.
void TestFTable::dataPageWidthsKeptWhenTheWindowCloses()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE tf.widths (id int PRIMARY KEY, name text, \"v\" text, \"V\" text, "
                                      "\"a=b c\" text, \"[w]\" text)")),
             QString());
    TfrmTable *w = open(QStringLiteral("tf"), QStringLiteral("widths"), omData);
    QVERIFY(w);
    QVERIFY(w->fraData->qryData->Active());
    const QString file = w->fraData->ColumnWidthFile();
    QVERIFY(!file.isEmpty());
    QFile::remove(file);
    const QList<int> widths{137, 61, 83, 95, 112};
    for (int i = 0; i < widths.size(); ++i)
        w->fraData->grdData1->Columns()[i + 1].SetWidth(widths[i]);
    w->actExit->trigger();
    QTRY_VERIFY(QFile::exists(file));
    QTRY_COMPARE(tableWindows(), 0);
    TfrmTable *again = open(QStringLiteral("tf"), QStringLiteral("widths"), omData);
    QVERIFY(again);
    QVERIFY(again->fraData->qryData->Active());
    for (int i = 0; i < widths.size(); ++i)
        QCOMPARE(again->fraData->grdData1->Columns()[i + 1].Width(), widths[i]);
}

// A further connection window on the test database whose session is in Encoding.
TfrmObject *TestFTable::connectIn(const QString &Encoding)
{
    const QString was = Option.CharacterSet;
    Option.CharacterSet = Encoding;
    const auto restore = qScopeGuard([&] { Option.CharacterSet = was; });
    return FHost.Connect(*FDb, QStringLiteral("tf"));
}

// On a connection in SJIS or EUC_JP, a table whose name the set holds but one of whose column
// names it cannot does not open with the server's words: one message names the table and the
// column, and the connection goes on opening other tables.
void TestFTable::columnNameTheCharacterSetCannotHoldIsNamed_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("column");
    QTest::newRow("SJIS, accented letter") << "SJIS" << "é";
    QTest::newRow("EUC_JP, emoji") << "EUC_JP" << "列😀";
}

void TestFTable::columnNameTheCharacterSetCannotHoldIsNamed()
{
    QFETCH(QString, encoding);
    QFETCH(QString, column);
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE tf.名前表 (id int, \"%1\" text, 備考 text)").arg(column)), QString());
    const auto dropAtExit = qScopeGuard([this] { FDb->exec(QStringLiteral("DROP TABLE IF EXISTS tf.名前表")); });
    TfrmObject *other = connectIn(encoding);
    QVERIFY(other);
    QCOMPARE(other->dbsMain->ClientEncoding(), encoding);
    KvDialogAnswers shown;
    QCOMPARE(other->OpenObject(otTable, QStringLiteral("tf"), QStringLiteral("名前表"), omDefine, false, 0, 0, QString()),
             nullptr);
    QCOMPARE(shown.texts.size(), 1);
    const QString message = shown.texts.first();
    for (const QString &part : QStringList{QStringLiteral("クライアントの文字セット(") + encoding + QStringLiteral(")で表せない"),
                                QStringLiteral("tf.名前表"), column})
        QVERIFY2(message.contains(part), qPrintable(message));
    QVERIFY2(!message.contains(QLatin1String("has no equivalent")), qPrintable(message));
    QVERIFY2(!message.contains(QStringLiteral("備考")), qPrintable(message));
    QCOMPARE(tableWindows(), 0);
    auto *main = qobject_cast<TfrmTable *>(
        other->OpenObject(otTable, QStringLiteral("tf"), QStringLiteral("main"), omDefine, false, 0, 0, QString()));
    QVERIFY(main);
    QCOMPARE(main->txtComment->text(), QStringLiteral("主表"));
    QCOMPARE(shown.texts.size(), 1);
}

// On a connection in SJIS or EUC_JP, the data page of a table one of whose values the set
// cannot hold says which column and which row hold it, and the window stays to be used: a
// condition that leaves that row out shows the other rows.
void TestFTable::valueTheCharacterSetCannotHoldIsNamed_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("id"); // the row that holds it, written in that place of the page
    QTest::newRow("SJIS, accented letter, second row") << "SJIS" << "café" << 2;
    QTest::newRow("EUC_JP, emoji, last row") << "EUC_JP" << "😀" << 4;
}

void TestFTable::valueTheCharacterSetCannotHoldIsNamed()
{
    QFETCH(QString, encoding);
    QFETCH(QString, value);
    QFETCH(int, id);
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE tf.値表 (id int PRIMARY KEY, 名前 text, 備考 text);"
                                      "INSERT INTO tf.値表 SELECT i, '名' || i, CASE WHEN i = %2 THEN '%1' ELSE 'メモ' END "
                                      "FROM generate_series(1, 4) i")
                           .arg(value)
                           .arg(id)),
             QString());
    const auto dropAtExit = qScopeGuard([this] { FDb->exec(QStringLiteral("DROP TABLE IF EXISTS tf.値表")); });
    TfrmObject *other = connectIn(encoding);
    QVERIFY(other);
    KvDialogAnswers shown;
    auto *w = qobject_cast<TfrmTable *>(
        other->OpenObject(otTable, QStringLiteral("tf"), QStringLiteral("値表"), omData, false, 0, 0, QString()));
    QVERIFY(w);
    QCOMPARE(shown.texts.size(), 1);
    const QString message = shown.texts.first();
    for (const QString &part : QStringList{QStringLiteral("クライアントの文字セット(") + encoding + QStringLiteral(")で表せない"),
                                QStringLiteral("\"備考\""), QStringLiteral("%1 行目").arg(id)})
        QVERIFY2(message.contains(part), qPrintable(message));
    QVERIFY2(!message.contains(QStringLiteral("\"名前\"")), qPrintable(message));
    QVERIFY2(!message.contains(QLatin1String("has no equivalent")), qPrintable(message));
    // The page goes on: a condition without that row shows the others.
    w->cmbWhere->setEditText(QStringLiteral("id <> %1").arg(id));
    w->btnExec->trigger();
    TkvQuery *q = w->fraData->qryData;
    QVERIFY(q->Active());
    q->FetchAll();
    QCOMPARE(q->RecordCount(), 3);
    QCOMPARE(shown.texts.size(), 1);
}

// The same on a value in a row past the first ones read: the page opens, and reading on (the
// grid scrolled to its end, or the last record asked for) names the column and the row that
// hold it, while the rows read before stay to be used.
void TestFTable::valueInLaterRowsTheCharacterSetCannotHoldIsNamed_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("scroll"); // true: the grid reads on; false: the last record is asked for
    QTest::newRow("SJIS, accented letter, grid scrolled") << "SJIS" << "café" << true;
    QTest::newRow("EUC_JP, emoji, last record") << "EUC_JP" << "😀" << false;
}

void TestFTable::valueInLaterRowsTheCharacterSetCannotHoldIsNamed()
{
    QFETCH(QString, encoding);
    QFETCH(QString, value);
    QFETCH(bool, scroll);
    const int rows = 150, id = 120;
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE tf.後値表 (id int PRIMARY KEY, 名前 text, 備考 text);"
                                      "INSERT INTO tf.後値表 SELECT i, '名' || i, CASE WHEN i = %2 THEN '%1' ELSE 'メモ' END "
                                      "FROM generate_series(1, %3) i")
                           .arg(value)
                           .arg(id)
                           .arg(rows)),
             QString());
    const auto dropAtExit = qScopeGuard([this] { FDb->exec(QStringLiteral("DROP TABLE IF EXISTS tf.後値表")); });
    TfrmObject *other = connectIn(encoding);
    QVERIFY(other);
    KvDialogAnswers shown;
    auto *w = qobject_cast<TfrmTable *>(
        other->OpenObject(otTable, QStringLiteral("tf"), QStringLiteral("後値表"), omData, false, 0, 0, QString()));
    QVERIFY(w);
    TkvQuery *q = w->fraData->qryData;
    QVERIFY(q->Active());
    QCOMPARE(shown.texts.size(), 0);
    const int first = q->RecordCount();
    QVERIFY(first > 0 && first < id);
    if (scroll) {
        TkvDBGridV *grid = w->fraData->grdData1;
        QTRY_VERIFY((grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum()),
                     q->AllFetched() || !shown.texts.isEmpty()));
    } else {
        w->fraData->btnLast->trigger();
    }
    QTRY_COMPARE(shown.texts.size(), 1);
    const QString message = shown.texts.first();
    for (const QString &part : QStringList{QStringLiteral("クライアントの文字セット(") + encoding + QStringLiteral(")で表せない"),
                                QStringLiteral("\"備考\""), QStringLiteral("%1 行目").arg(id)})
        QVERIFY2(message.contains(part), qPrintable(message));
    QVERIFY2(!message.contains(QStringLiteral("\"名前\"")), qPrintable(message));
    QVERIFY2(!message.contains(QLatin1String("has no equivalent")), qPrintable(message));
    // The rows read before stay: the first of them is there to be read.
    QVERIFY(q->Active());
    QVERIFY(q->RecordCount() >= first);
    QVERIFY(q->RecordCount() < id);
    q->First();
    QCOMPARE(q->AsString(QStringLiteral("名前")), QStringLiteral("名1"));
    QCOMPARE(shown.texts.size(), 1);
}

KV_TEST_MAIN(TestFTable)
#include "test_ftable.moc"
