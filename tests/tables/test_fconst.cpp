// The constraint window against the fixture schema (its DDL builders have their own test): the
// round trip of every constraint's script into an empty database, and load, change, compile, add
// and delete of each kind against the server, with what the form does not show kept through a
// compile; another tablespace alone moves a key's index with one ALTER INDEX.
#include "fconst.h"
#include "fddlpreview.h"
#include "fmain.h"
#include "ftable.h"
#include "kvcomctrls.h"
#include "fobject.h"
#include "kvdialogs_testutil.h"
#include "kvexec_testutil.h"
#include "kvgrid.h"
#include "kvmemo.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvserverlog_testutil.h"
#include "kvtbs_testutil.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"
#include "rstorage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QListWidget>
#include <QStackedWidget>
#include <QTabWidget>

namespace {

QString fixtureSection(const QString &name)
{
    return KvFixtureSection(QStringLiteral("const_index_fixture.sql"), name);
}

// What a constraint is on the server: its definition, its attributes and its comment.
const char *const kConstraintFacts =
    "SELECT string_agg(TB.relname || '.' || CO.conname || ' ' || pg_get_constraintdef(CO.oid) || ' deferrable=' || "
    "CO.condeferrable || ' deferred=' || CO.condeferred || ' valid=' || CO.convalidated || ' noinherit=' || "
    "CO.connoinherit || ' comment=' || COALESCE(obj_description(CO.oid, 'pg_constraint'), '<none>'), E'\\n' "
    "ORDER BY TB.relname, CO.conname) FROM pg_constraint CO JOIN pg_class TB ON TB.oid = CO.conrelid "
    "JOIN pg_namespace N ON N.oid = TB.relnamespace WHERE N.nspname = 'ci' AND CO.contype IN ('p', 'u', 'f', 'c', 'x')";

QString constraintDef(const KvTestDatabase &db, const QString &table, const QString &name)
{
    return db.scalar(QStringLiteral("SELECT pg_get_constraintdef(CO.oid) FROM pg_constraint CO JOIN pg_class TB ON TB.oid = "
                                    "CO.conrelid WHERE TB.relname = %1 AND CO.conname = %2")
                         .arg(QuoteLiteral(table), QuoteLiteral(name)));
}

const QString kWeird = QStringLiteral("We;ird \"Tab\"");

} // namespace

class TestFConst : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void everyConstraintRoundTrips();
    void loadsEachKind_data();
    void loadsEachKind();
    void changeKeepsWhatTheFormDoesNotShow_data();
    void changeKeepsWhatTheFormDoesNotShow();
    void leavingAReferencedKeyBoxUnchangedKeepsTheColumns_data();
    void leavingAReferencedKeyBoxUnchangedKeepsTheColumns();
    void tabThroughADropListCellChangesNothing_data();
    void tabThroughADropListCellChangesNothing();
    void keyIndexKeepsCommentClusterAndReplicaIdentity_data();
    void keyIndexKeepsCommentClusterAndReplicaIdentity();
    void foreignKeySetsTheNamedColumnsOnly();
    void newConstraintOfEachKind_data();
    void newConstraintOfEachKind();
    void foreignGridFollowsTheReferencedIndex();
    void accessMethodsAreIndexMethods();
    void inputChecks_data();
    void inputChecks();
    void storageScriptOfKeys();
    void tablespaceChangeIsAMove_data();
    void tablespaceChangeIsAMove();
    void unchangedFormRunsNothing();
    void foreignKeyColumnsCheckedBeforeRunning_data();
    void foreignKeyColumnsCheckedBeforeRunning();
    void opensFromTheTableWindowAndDrops();
    void screenshot();

private:
    TfrmConst *open(const QString &table, const QString &name);
    TfrmConst *openNew(const QString &table);
    void compile(TfrmConst *w);
    std::unique_ptr<KvTestDatabase> FDb;
    std::unique_ptr<KvServerLog> FLog;
    KvTestTablespaces FTbs{QStringLiteral("kvk")};
    QString FMoveTo;
    KvWindowHost FHost;
    // Answers what a test does not answer itself: a compile ends in its message.
    std::unique_ptr<KvDialogAnswers> FEndMessages;
};

void TestFConst::initTestCase()
{
    KvSubInitialize();
    KvRegisterTableWindow();
    KvRegisterConstWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("fconst"));
    KV_REQUIRE_DB(*FDb);
    QVERIFY(!fixtureSection(QStringLiteral("constraints")).isEmpty());
    FLog = std::make_unique<KvServerLog>(*FDb);
    QCOMPARE(FLog->error(), QString());
    QVERIFY(FTbs.ok());
    FMoveTo = FTbs.Name(QStringLiteral("key space"));
    QVERIFY(FTbs.Make(*FDb, FMoveTo));
}

void TestFConst::cleanupTestCase()
{
    FHost.Stop();
    FDb.reset();
    FTbs.DropAll({});
    KvSubFinalize();
}

void TestFConst::init()
{
    KvResetOptions();
    FEndMessages = std::make_unique<KvDialogAnswers>(IDOK);
    QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA IF EXISTS ci CASCADE;")), QString());
    for (const char *s : {"tables", "indexes", "constraints"})
        QCOMPARE(FDb->exec(fixtureSection(QLatin1String(s))), QString());
    FHost.Start(*FDb, QStringLiteral("ci"));
    QVERIFY(FHost.Form);
    Option.UseLowerName = false;
}

void TestFConst::cleanup()
{
    TfrmDDLPreview::ExecHook() = nullptr;
    FHost.Stop();
    FEndMessages.reset();
}

TfrmConst *TestFConst::open(const QString &table, const QString &name)
{
    return FHost.Open<TfrmConst>(otConstraint, QStringLiteral("ci"), name, omDefine, 0, table);
}

TfrmConst *TestFConst::openNew(const QString &table)
{
    TkvObjectRequest r;
    r.ObjectType = otConstraint;
    r.Schema = QStringLiteral("ci");
    r.TableName = table;
    return TfrmConst::Open(FHost.Form, r);
}

void TestFConst::compile(TfrmConst *w)
{
    QVERIFY(w->actCompile->isEnabled());
    w->actCompile->trigger();
}

void TestFConst::everyConstraintRoundTrips()
{
    // Each constraint through the registered script writer into a database with the bare
    // tables; keys before the foreign keys that need them.
    const QStringList rows =
        FDb->scalar(QStringLiteral("SELECT string_agg(TB.relname || E'\\x02' || CO.conname, E'\\x01' ORDER BY "
                                   "position(CO.contype::text in 'puxcf'), CO.conname) FROM pg_constraint CO JOIN pg_class TB "
                                   "ON TB.oid = CO.conrelid JOIN pg_namespace N ON N.oid = TB.relnamespace WHERE N.nspname = "
                                   "'ci' AND CO.contype IN ('p', 'u', 'f', 'c', 'x')"))
            .split(QChar(1), Qt::SkipEmptyParts);
    QVERIFY(rows.size() >= 10);
    KvTestDatabase target(QStringLiteral("fconstrt"));
    KV_REQUIRE_DB(target);
    QCOMPARE(target.exec(fixtureSection(QStringLiteral("tables"))), QString());
    Option.UseLowerName = true;
    ScriptOption.Owner = 0;
    for (const QString &row : rows) {
        const QString table = row.section(QChar(2), 0, 0), name = row.section(QChar(2), 1);
        const QStringList script = FHost.Form->ObjectScript(otConstraint, QStringLiteral("ci"), name, QString(), QString(), 0, table);
        const QString err = target.exec(script.join(QLatin1Char('\n')));
        QVERIFY2(err.isEmpty(), qPrintable(name + QStringLiteral(": ") + err + QLatin1Char('\n') + script.join(QLatin1Char('\n'))));
    }
    const QStringList want = FDb->scalar(QLatin1String(kConstraintFacts)).split(QLatin1Char('\n'));
    const QStringList got = target.scalar(QLatin1String(kConstraintFacts)).split(QLatin1Char('\n'));
    QCOMPARE(got, want);
}

void TestFConst::loadsEachKind_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("storage");
    QTest::newRow("primary") << "parent" << "parent_pkey" << int(ckPrimary) << true;
    QTest::newRow("unique two") << "parent" << "Alt \"Key\"" << int(ckUnique) << true;
    QTest::newRow("foreign") << kWeird << "fk_full" << int(ckForeign) << false;
    QTest::newRow("check") << kWeird << "chk_two" << int(ckCheck) << false;
    QTest::newRow("exclude") << kWeird << "ex_expr" << int(ckExclude) << true;
}

void TestFConst::loadsEachKind()
{
    QFETCH(QString, table);
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(bool, storage);
    TfrmConst *w = open(table, name);
    QVERIFY(w);
    QCOMPARE(w->ConstKind(), kind);
    QCOMPARE(w->pagType->currentIndex(), kind);
    QCOMPARE(w->pagObject->isTabVisible(w->pagObject->indexOf(w->tabStorage)), storage);
    QVERIFY(!w->pnlObj->isEnabled());
    QVERIFY(!w->Modified());
    QVERIFY(w->windowTitle().startsWith(QStringLiteral("CONSTRAINT - ci.") + table + QLatin1Char('.') + name));
    // The form's own statement gives the server's definition back (checked in a rolled-back
    // transaction of a second session).
    const QStringList add = w->Script();
    const QString before = constraintDef(*FDb, table, name);
    // CASCADE: a key that foreign keys refer to cannot go otherwise.
    const QString probe = QStringLiteral("BEGIN; ALTER TABLE ci.%1 DROP CONSTRAINT %2 CASCADE;\n")
                              .arg(QuoteIdentIfNeeded(table), QuoteIdentIfNeeded(name)) +
                          add.join('\n') +
                          QStringLiteral("\nDO $$ BEGIN IF (SELECT pg_get_constraintdef(CO.oid) FROM pg_constraint CO JOIN "
                                         "pg_class TB ON TB.oid = CO.conrelid WHERE TB.relname = %1 AND CO.conname = %2) <> %3 "
                                         "THEN RAISE EXCEPTION 'changed'; END IF; END $$; ROLLBACK;")
                              .arg(QuoteLiteral(table), QuoteLiteral(name), QuoteLiteral(before));
    QCOMPARE(FDb->exec(probe), QString());
    switch (kind) {
    case ckPrimary:
    case ckUnique: {
        QStringList cols;
        for (int i = 0; i < w->lstIdxCol->count(); ++i)
            cols << w->lstIdxCol->item(i)->text();
        QCOMPARE(cols, (kind == ckPrimary ? QStringList{"id"} : QStringList{"alt", "Mixed Col"}));
        QCOMPARE(w->fraStorage->cmbTBS->currentText(), QStringLiteral("pg_default"));
        break;
    }
    case ckForeign:
        QCOMPARE(w->cmbRefSchema->currentText(), QStringLiteral("ci"));
        QCOMPARE(w->cmbRefTable->currentText(), QStringLiteral("parent"));
        QCOMPARE(w->cmbRefIndex->currentText(), QStringLiteral("parent_pkey"));
        QCOMPARE(w->grpDelete->checkedId(), 2);
        QCOMPARE(w->grpUpdate->checkedId(), 3);
        QCOMPARE(w->grdForeign->RowCount(), 2);
        QCOMPARE(w->grdForeign->Cells(0, 1), QStringLiteral("id"));
        QCOMPARE(w->grdForeign->Cells(1, 1), QStringLiteral("pid"));
        break;
    case ckCheck:
        QCOMPARE(w->txtCheck->text(), FDb->scalar(QStringLiteral("SELECT pg_get_expr(conbin, conrelid) FROM pg_constraint "
                                                                 "WHERE conname = 'chk_two'")));
        break;
    case ckExclude:
        QCOMPARE(w->cmbAccessMethod->currentText(), QStringLiteral("GIST"));
        QCOMPARE(w->grdExclude->Cells(0, 1), QStringLiteral("int4range(lo, hi)"));
        QCOMPARE(w->grdExclude->Cells(4, 1), QStringLiteral("&&"));
        QCOMPARE(w->grdExclude->Cells(0, 2), QStringLiteral("rng"));
        QCOMPARE(w->grdExclude->Cells(4, 2), QStringLiteral("-|-"));
        QCOMPARE(w->grdExclude->Cells(1, 2), QString());
        // The order cells of a GiST element cannot be chosen.
        w->grdExclude->SetCurrentCell(3, 1);
        w->grdExclude->SetCurrentCell(1, 1);
        QCOMPARE(w->grdExclude->Col(), 3);
        break;
    default: break;
    }
}

void TestFConst::changeKeepsWhatTheFormDoesNotShow_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("foreign, deferrable, match full")
        << kWeird << "fk_full"
        << "FOREIGN KEY (pid) REFERENCES ci.parent(id) MATCH FULL ON UPDATE SET NULL ON DELETE RESTRICT DEFERRABLE INITIALLY DEFERRED";
    QTest::newRow("foreign not valid") << kWeird << "Fk Code"
                                       << "FOREIGN KEY (pcode) REFERENCES ci.parent(code) ON DELETE RESTRICT NOT VALID";
    QTest::newRow("check with comment") << kWeird << "chk_two" << "CHECK ((lo > 1))";
    QTest::newRow("check not valid") << kWeird << "Chk \"q\"; drop" << "CHECK ((lo > 1)) NOT VALID";
    QTest::newRow("check no inherit") << "kid" << "kid_v_check" << "CHECK ((v > 1)) NO INHERIT";
    QTest::newRow("unique deferrable") << "parent" << "Alt \"Key\"" << "UNIQUE (alt) DEFERRABLE INITIALLY DEFERRED";
    QTest::newRow("primary include") << kWeird << "pk \"odd\"; x" << "PRIMARY KEY (id, pid) INCLUDE (k)";
    QTest::newRow("exclusion with predicate") << kWeird << "ex_rng" << "EXCLUDE USING gist (rng WITH -|-) WHERE ((k > 0))";
}

void TestFConst::changeKeepsWhatTheFormDoesNotShow()
{
    QFETCH(QString, table);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    const QString comment = FDb->scalar(QStringLiteral("SELECT obj_description(oid, 'pg_constraint') FROM pg_constraint WHERE "
                                                       "conname = %1").arg(QuoteLiteral(name)));
    TfrmConst *w = open(table, name);
    QVERIFY(w);
    switch (w->ConstKind()) {
    case ckForeign:
        w->grpDelete->button(1)->click();
        break;
    case ckCheck:
        w->txtCheck->setText(name == QLatin1String("kid_v_check") ? QStringLiteral("v > 1") : QStringLiteral("lo > 1"));
        break;
    case ckUnique:
        w->lstIdxCol->item(1)->setSelected(true);
        w->btnDel->click();
        break;
    case ckPrimary:
        for (int i = 0; i < w->lstTabCol->count(); ++i)
            w->lstTabCol->item(i)->setSelected(w->lstTabCol->item(i)->text() == QLatin1String("pid"));
        w->btnIns->click();
        break;
    case ckExclude:
        w->grdExclude->SetEditText(4, 1, QStringLiteral("-|-"));
        break;
    default: break;
    }
    QVERIFY(w->Modified());
    compile(w);
    QCOMPARE(constraintDef(*FDb, table, name), expected);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT obj_description(oid, 'pg_constraint') FROM pg_constraint WHERE conname = %1")
                             .arg(QuoteLiteral(name))),
             comment);
    QVERIFY(!w->Modified());
}

// Leaving a box of the referenced key as it was (Tab through it, or the window opening on it)
// changes nothing: the key's columns stay and the window has nothing to compile; a box left with
// another value offers its choices again.
void TestFConst::leavingAReferencedKeyBoxUnchangedKeepsTheColumns_data()
{
    QTest::addColumn<QString>("box");
    QTest::newRow("schema") << "cmbRefSchema";
    QTest::newRow("table") << "cmbRefTable";
    QTest::newRow("key") << "cmbRefIndex";
}

void TestFConst::leavingAReferencedKeyBoxUnchangedKeepsTheColumns()
{
    QFETCH(QString, box);
    TfrmConst *w = open(kWeird, QStringLiteral("fk_full"));
    QVERIFY(w);
    const QStringList columns{w->grdForeign->Cells(0, 1), w->grdForeign->Cells(1, 1)};
    QCOMPARE(columns, (QStringList{"id", "pid"}));
    auto *combo = w->findChild<TkvComboBox *>(box);
    QVERIFY(combo && combo->lineEdit());
    for (int pass = 0; pass < 2; ++pass) {
        emit combo->lineEdit()->editingFinished();
        QCOMPARE((QStringList{w->grdForeign->Cells(0, 1), w->grdForeign->Cells(1, 1)}), columns);
        QVERIFY(!w->Modified());
    }
}

// The window's cell grid with a drop-list column (the foreign key's table columns): Tab into a
// cell of it and out again, nothing chosen, leaves the cell's value, the window unchanged and its
// statement as it was.
void TestFConst::tabThroughADropListCellChangesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("row");
    QTest::newRow("foreign key to the primary key") << "fk_full" << 1;
    QTest::newRow("foreign key to a unique key, quoted name") << "Fk Code" << 1;
}

void TestFConst::tabThroughADropListCellChangesNothing()
{
    QFETCH(QString, name);
    QFETCH(int, row);
    TfrmConst *w = open(kWeird, name);
    QVERIFY(w);
    TkvStringGrid *g = w->grdForeign;
    const int col = 1;
    QCOMPARE(g->GetEditStyles(col), geDropList);
    QVERIFY(row < g->RowCount());
    const QString value = g->Cells(col, row);
    QVERIFY(!value.isEmpty());
    const QStringList script = w->Script();
    QVERIFY(!script.isEmpty());
    FHost.Main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FHost.Main.get()));
    QTRY_VERIFY(g->isVisible());
    g->setFocus();
    g->SetCurrentCell(col - 1, row);
    QTRY_VERIFY(QApplication::focusWidget() == g || g->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_VERIFY(g->Col() == col && g->Row() == row);
    QTRY_VERIFY(QApplication::focusWidget() == g || g->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_VERIFY(g->Col() != col || g->Row() != row || !g->hasFocus());
    QCOMPARE(g->Cells(col, row), value);
    QVERIFY(!w->Modified());
    QCOMPARE(w->Script(), script);
}

void TestFConst::keyIndexKeepsCommentClusterAndReplicaIdentity_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("primary key") << "keep_pk";
    QTest::newRow("unique") << "keep_u";
}

void TestFConst::keyIndexKeepsCommentClusterAndReplicaIdentity()
{
    QFETCH(QString, name);
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE ci.keep (a integer NOT NULL, b integer NOT NULL, c integer NOT NULL); "
                                      "ALTER TABLE ci.keep ADD CONSTRAINT keep_pk PRIMARY KEY (a); "
                                      "ALTER TABLE ci.keep ADD CONSTRAINT keep_u UNIQUE (b); "
                                      "COMMENT ON INDEX ci.%1 IS 'the key''s index'; ALTER TABLE ci.keep CLUSTER ON %1; "
                                      "ALTER TABLE ci.keep REPLICA IDENTITY USING INDEX %1;")
                           .arg(name)),
             QString());
    const QString state = QStringLiteral(
        "SELECT coalesce(obj_description(I.indexrelid, 'pg_class'), '<none>') || '|' || I.indisclustered || '|' || "
        "I.indisreplident || '|' || C.relreplident::text FROM pg_index I JOIN pg_class C ON C.oid = I.indrelid "
        "WHERE I.indexrelid = 'ci.%1'::regclass").arg(name);
    const QString want = QStringLiteral("the key's index|true|true|i");
    QCOMPARE(FDb->scalar(state), want);

    // Dropped and added again with one more column: its index is still what the table clusters
    // on and replicates by, with its comment.
    TfrmConst *w = open(QStringLiteral("keep"), name);
    QVERIFY(w);
    for (int i = 0; i < w->lstTabCol->count(); ++i)
        w->lstTabCol->item(i)->setSelected(w->lstTabCol->item(i)->text() == QLatin1String("c"));
    w->btnIns->click();
    QVERIFY(w->Modified());
    compile(w);
    QVERIFY(!w->Modified());
    QVERIFY(constraintDef(*FDb, QStringLiteral("keep"), name).endsWith(QStringLiteral(", c)")));
    QCOMPARE(FDb->scalar(state), want);
    w->actExit->trigger();

    // Script output run after the constraint was dropped gives it all back.
    const QString def = constraintDef(*FDb, QStringLiteral("keep"), name);
    Option.UseLowerName = true;
    ScriptOption.Owner = 0;
    const QStringList script = FHost.Form->ObjectScript(otConstraint, QStringLiteral("ci"), name, QString(), QString(), 0,
                                                        QStringLiteral("keep"));
    QCOMPARE(FDb->exec(QStringLiteral("ALTER TABLE ci.keep DROP CONSTRAINT ") + name), QString());
    QVERIFY2(FDb->exec(script.join(QLatin1Char('\n'))).isEmpty(), qPrintable(script.join(QLatin1Char('\n'))));
    QCOMPARE(constraintDef(*FDb, QStringLiteral("keep"), name), def);
    QCOMPARE(FDb->scalar(state), want);
}

void TestFConst::foreignKeySetsTheNamedColumnsOnly()
{
    // A delete of the parent row sets only the key's column v to null; the tenant stays.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE ci.tp (tenant integer, id integer, PRIMARY KEY (tenant, id)); "
                                      "CREATE TABLE ci.tc (tenant integer NOT NULL, v integer, "
                                      "CONSTRAINT tc_fk FOREIGN KEY (tenant, v) REFERENCES ci.tp ON DELETE SET NULL (v));")),
             QString());
    const QString want = QStringLiteral("FOREIGN KEY (tenant, v) REFERENCES ci.tp(tenant, id) ON UPDATE CASCADE ON DELETE SET NULL (v)");
    TfrmConst *w = open(QStringLiteral("tc"), QStringLiteral("tc_fk"));
    QVERIFY(w);
    QCOMPARE(w->ConstKind(), int(ckForeign));
    w->grpUpdate->button(2)->click();
    QVERIFY(w->Modified());
    compile(w);
    QVERIFY(!w->Modified());
    QCOMPARE(constraintDef(*FDb, QStringLiteral("tc"), QStringLiteral("tc_fk")), want);
    w->actExit->trigger();
    QCOMPARE(FDb->exec(QStringLiteral("INSERT INTO ci.tp VALUES (1, 1); INSERT INTO ci.tc VALUES (1, 1); DELETE FROM ci.tp;")),
             QString());
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT tenant || '|' || coalesce(v::text, 'null') FROM ci.tc")), QStringLiteral("1|null"));

    // Script output gives the same constraint back.
    Option.UseLowerName = true;
    ScriptOption.Owner = 0;
    const QStringList script = FHost.Form->ObjectScript(otConstraint, QStringLiteral("ci"), QStringLiteral("tc_fk"), QString(),
                                                        QString(), 0, QStringLiteral("tc"));
    QCOMPARE(FDb->exec(QStringLiteral("ALTER TABLE ci.tc DROP CONSTRAINT tc_fk")), QString());
    QVERIFY2(FDb->exec(script.join(QLatin1Char('\n'))).isEmpty(), qPrintable(script.join(QLatin1Char('\n'))));
    QCOMPARE(constraintDef(*FDb, QStringLiteral("tc"), QStringLiteral("tc_fk")), want);
}

void TestFConst::newConstraintOfEachKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("primary") << int(ckPrimary) << "PRIMARY KEY (\"Mixed Col\")";
    QTest::newRow("unique") << int(ckUnique) << "UNIQUE (\"Mixed Col\")";
    QTest::newRow("check") << int(ckCheck) << "CHECK ((\"Mixed Col\" > 0))";
    QTest::newRow("foreign") << int(ckForeign) << "FOREIGN KEY (\"Mixed Col\") REFERENCES ci.parent(id) ON DELETE CASCADE";
    QTest::newRow("exclude") << int(ckExclude) << "EXCLUDE USING btree (\"Mixed Col\" WITH =)";
}

void TestFConst::newConstraintOfEachKind()
{
    QFETCH(int, kind);
    QFETCH(QString, expected);
    TfrmConst *w = openNew(QStringLiteral("items"));
    QVERIFY(w);
    QVERIFY(w->IsNew());
    QVERIFY(w->pnlObj->isEnabled());
    QCOMPARE(w->cmbTableName->currentText(), QStringLiteral("items"));
    w->txtName->setText(QStringLiteral("new_c"));
    w->cmbConstType->setCurrentIndex(kind);
    switch (kind) {
    case ckPrimary:
    case ckUnique:
        for (int i = 0; i < w->lstTabCol->count(); ++i)
            w->lstTabCol->item(i)->setSelected(w->lstTabCol->item(i)->text() == QLatin1String("Mixed Col"));
        w->btnIns->click();
        break;
    case ckCheck:
        w->txtCheck->setText(QStringLiteral("\"Mixed Col\" > 0 -- positive"));
        break;
    case ckForeign:
        w->cmbRefSchema->setCurrentText(QStringLiteral("ci"));
        w->cmbRefTable->setCurrentText(QStringLiteral("parent"));
        w->FillRefIndexes();
        QVERIFY(w->cmbRefIndex->findText(QStringLiteral("parent_pkey")) >= 0);
        w->cmbRefIndex->setCurrentText(QStringLiteral("parent_pkey"));
        w->RebuildForeignGrid();
        w->grdForeign->SetEditText(1, 1, QStringLiteral("Mixed Col"));
        w->grpDelete->button(2)->click();
        break;
    case ckExclude:
        w->cmbAccessMethod->setCurrentText(QStringLiteral("BTREE"));
        w->grdExclude->SetEditText(0, 1, QStringLiteral("Mixed Col"));
        w->grdExclude->SetEditText(4, 1, QStringLiteral("="));
        break;
    default: break;
    }
    compile(w);
    QCOMPARE(constraintDef(*FDb, QStringLiteral("items"), QStringLiteral("new_c")), expected);
    QVERIFY(!w->IsNew());
    QVERIFY(w->windowTitle().startsWith(QStringLiteral("CONSTRAINT - ci.items.new_c")));
}

void TestFConst::foreignGridFollowsTheReferencedIndex()
{
    TfrmConst *w = openNew(kWeird);
    QVERIFY(w);
    w->cmbConstType->setCurrentIndex(ckForeign);
    // Leaving the schema offers its tables, leaving the table its unique indexes.
    w->cmbRefSchema->setCurrentText(QStringLiteral("ci"));
    emit w->cmbRefSchema->lineEdit()->editingFinished();
    QVERIFY(w->cmbRefTable->findText(QStringLiteral("parent")) >= 0);
    QVERIFY(w->cmbRefTable->findText(kWeird) >= 0);
    w->cmbRefTable->setCurrentText(QStringLiteral("parent"));
    emit w->cmbRefTable->lineEdit()->editingFinished();
    QStringList offered;
    for (int i = 0; i < w->cmbRefIndex->count(); ++i)
        offered << w->cmbRefIndex->itemText(i);
    QCOMPARE(offered, (QStringList{"Alt \"Key\"", "parent_code_key", "parent_pkey"}));
    w->cmbRefIndex->setCurrentText(QStringLiteral("Alt \"Key\""));
    emit w->cmbRefIndex->lineEdit()->editingFinished();
    QCOMPARE(w->grdForeign->RowCount(), 3);
    QCOMPARE(w->grdForeign->Cells(0, 1), QStringLiteral("alt"));
    QCOMPARE(w->grdForeign->Cells(0, 2), QStringLiteral("Mixed Col"));
    QCOMPARE(w->grdForeign->Cells(1, 1), QString());
}

void TestFConst::accessMethodsAreIndexMethods()
{
    TfrmConst *w = openNew(QStringLiteral("items"));
    QVERIFY(w);
    w->cmbConstType->setCurrentIndex(ckExclude);
    QStringList methods;
    for (int i = 0; i < w->cmbAccessMethod->count(); ++i)
        methods << w->cmbAccessMethod->itemText(i);
    const QStringList server =
        FDb->scalar(QStringLiteral("SELECT string_agg(upper(amname), ',' ORDER BY amname) FROM pg_am WHERE amtype = 'i'"))
            .split(QLatin1Char(','));
    QCOMPARE(methods, server);
    QVERIFY(methods.contains(QStringLiteral("GIST")));
    QVERIFY(!methods.contains(QStringLiteral("HEAP")));
}

void TestFConst::inputChecks_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("no name") << int(ckCheck) << "" << "名前を入力して下さい。";
    QTest::newRow("no columns") << int(ckUnique) << "x" << "列を指定して下さい。";
    QTest::newRow("no referenced table") << int(ckForeign) << "x" << "親テーブルを設定して下さい。";
}

void TestFConst::inputChecks()
{
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(QString, message);
    TfrmConst *w = openNew(QStringLiteral("items"));
    QVERIFY(w);
    w->cmbConstType->setCurrentIndex(kind);
    w->txtName->setText(name);
    w->txtCheck->setText(QStringLiteral("a > 0"));
    w->cmbRefTable->setCurrentText(QString());
    KvDialogAnswers ok;
    w->Compile(w->actCompile);
    QCOMPARE(ok.texts, QStringList{message});
    QVERIFY(w->IsNew());
}

void TestFConst::storageScriptOfKeys()
{
    Option.ShowStorageSource = true;
    QCOMPARE(TfrmConst::GetStorageScript(FHost.Form, QStringLiteral("ci"), QStringLiteral("parent_pkey"), QStringLiteral("parent"), smShow),
             QStringList{QStringLiteral("        USING INDEX TABLESPACE pg_default")});
    QVERIFY(TfrmConst::GetStorageScript(FHost.Form, QStringLiteral("ci"), QStringLiteral("chk_two"), kWeird, smShow).isEmpty());
    // The script shows USING INDEX with the tablespace for an existing key.
    TfrmConst *w = open(QStringLiteral("parent"), QStringLiteral("parent_code_key"));
    QVERIFY(w);
    const QStringList s = w->Script();
    QVERIFY2(s.contains(QStringLiteral("USING INDEX")) && s.contains(QStringLiteral("TABLESPACE pg_default")), qPrintable(s.join('\n')));
}

void TestFConst::tablespaceChangeIsAMove_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("name");
    QTest::newRow("primary key a foreign key refers to") << "parent" << "parent_pkey";
    QTest::newRow("unique key a NOT VALID foreign key refers to") << "parent" << "parent_code_key";
    QTest::newRow("primary key with INCLUDE, odd name") << kWeird << "pk \"odd\"; x";
    QTest::newRow("exclusion with a predicate") << kWeird << "ex_rng";
}

void TestFConst::tablespaceChangeIsAMove()
{
    QFETCH(QString, table);
    QFETCH(QString, name);
    Option.ShowStorageSource = true;
    const QString tablespaceOf = QStringLiteral("SELECT coalesce(T.spcname, '') FROM pg_constraint CO JOIN pg_class I ON I.oid = CO.conindid "
                                                "LEFT JOIN pg_tablespace T ON T.oid = I.reltablespace WHERE CO.conname = %1")
                                     .arg(QuoteLiteral(name));
    QCOMPARE(FDb->scalar(tablespaceOf), QString());
    const QString facts = FDb->scalar(QLatin1String(kConstraintFacts));
    TfrmConst *w = open(table, name);
    QVERIFY(w);
    w->pagObject->setCurrentWidget(w->tabStorage);
    QCOMPARE(w->fraStorage->cmbTBS->currentText(), QStringLiteral("pg_default"));
    // There, and back to the database's own when the box is emptied.
    for (const QString &target : {FMoveTo, QString()}) {
        w->fraStorage->cmbTBS->setCurrentText(target);
        QVERIFY(w->Modified());
        FLog->mark();
        {
            KvDialogAnswers no(IDNO);
            KvExecCloser closer;
            compile(w);
            for (const TkvDialogRequest &r : no.requests)
                QVERIFY2((r.Flags & 0x0f) == MB_OK, qPrintable(r.Text));
        }
        const QStringList sent = FLog->statements(FHost.Form->MYSID);
        QCOMPARE(sent.size(), 1);
        // ALTER INDEX ci.<the constraint's index> SET TABLESPACE <target>, names quoted or not.
        const QRegularExpression expected(QStringLiteral("^ALTER INDEX \"?ci\"?\\.(%1|%2) SET TABLESPACE %3$")
                                              .arg(QRegularExpression::escape(name), QRegularExpression::escape(KvTbsIdent(name)),
                                                   target.isEmpty() ? QStringLiteral("\"?pg_default\"?")
                                                                    : QRegularExpression::escape(KvTbsIdent(target))));
        QVERIFY2(expected.match(sent.first().trimmed()).hasMatch(), qPrintable(sent.first()));
        QCOMPARE(FDb->scalar(tablespaceOf), target);
        // Every constraint is as it was, the foreign keys that refer to a key too.
        QCOMPARE(FDb->scalar(QLatin1String(kConstraintFacts)), facts);
        QVERIFY(!w->Modified());
    }
}

void TestFConst::unchangedFormRunsNothing()
{
    TfrmConst *w = open(QStringLiteral("parent"), QStringLiteral("parent_pkey"));
    QVERIFY(w);
    w->pagObject->setCurrentWidget(w->tabStorage);
    // Changed and changed back: the key a foreign key refers to is neither dropped nor moved.
    const QString shown = w->fraStorage->cmbTBS->currentText();
    w->fraStorage->cmbTBS->setCurrentText(FMoveTo);
    w->fraStorage->cmbTBS->setCurrentText(shown);
    QVERIFY(w->Modified());
    FLog->mark();
    {
        KvDialogAnswers no(IDNO);
        KvExecCloser closer;
        compile(w);
        QCOMPARE(no.texts, QStringList{QStringLiteral("変更箇所が見つかりませんでした。")});
    }
    QCOMPARE(FLog->statements(FHost.Form->MYSID), QStringList());
}

// The window opens in a box, not in the key's column grid (whose cell editor would take a stray
// key as the column's name), and a column of the key that is not one of the table's is refused
// before anything is sent: the constraint is not dropped.
void TestFConst::foreignKeyColumnsCheckedBeforeRunning_data()
{
    QTest::addColumn<QString>("column");
    QTest::newRow("a space") << " ";
    QTest::newRow("emptied") << "";
    QTest::newRow("not a column of the table") << "nosuch";
}

void TestFConst::foreignKeyColumnsCheckedBeforeRunning()
{
    QFETCH(QString, column);
    const QString before = constraintDef(*FDb, kWeird, QStringLiteral("fk_full"));
    TfrmConst *w = open(kWeird, QStringLiteral("fk_full"));
    QVERIFY(w);
    QCOMPARE(w->ConstKind(), int(ckForeign));
    // Where the keyboard stands once the window is in front.
    QTRY_VERIFY(w->focusWidget() && w->isAncestorOf(w->focusWidget()));
    QWidget *focus = w->focusWidget();
    QVERIFY2(focus != w->grdForeign && !w->grdForeign->isAncestorOf(focus), focus->metaObject()->className());
    QCOMPARE(w->grdForeign->Cells(1, 1), QStringLiteral("pid"));
    w->grdForeign->SetEditText(1, 1, column);
    QCOMPARE(w->grdForeign->Cells(1, 1), column);
    QVERIFY(w->Modified());
    FLog->mark();
    KvDialogAnswers ok;
    KvExecCloser closer; // a script that did run ends without waiting for the user
    w->Compile(w->actCompile);
    QCOMPARE(ok.texts, QStringList{QStringLiteral("テーブル項目名を設定して下さい。")});
    QCOMPARE(FLog->statements(FHost.Form->MYSID), QStringList());
    QCOMPARE(constraintDef(*FDb, kWeird, QStringLiteral("fk_full")), before);
}

void TestFConst::opensFromTheTableWindowAndDrops()
{
    TfrmTable *t = FHost.Open<TfrmTable>(otTable, QStringLiteral("ci"), kWeird);
    QVERIFY(t);
    QTreeWidgetItem *node = KvChildNode(t->nodConstraint, QStringLiteral("Chk \"q\"; drop"));
    QVERIFY(node);
    emit t->lstConst->itemDoubleClicked(node, 0);
    auto *w = qobject_cast<TfrmConst *>(FHost.Main->mdiArea->activeSubWindow()->widget());
    QVERIFY(w);
    QCOMPARE(w->ObjectName(), QStringLiteral("Chk \"q\"; drop"));
    QCOMPARE(w->ConstKind(), int(ckCheck));
    QVERIFY(w->actDelete->isEnabled());
    KvDialogAnswers yes(IDYES);
    w->actDelete->trigger();
    QVERIFY(yes.texts.contains(QStringLiteral("オブジェクトが削除されました。")));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_constraint WHERE conname = 'Chk \"q\"; drop'")), QStringLiteral("0"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_constraint WHERE conname = 'chk_two'")), QStringLiteral("1"));
}

void TestFConst::screenshot()
{
    for (const char *name : {"fk_full", "ex_expr"}) {
        TfrmConst *w = open(kWeird, QLatin1String(name));
        QVERIFY(w);
        FHost.Main->mdiArea->activeSubWindow()->resize(760, 460);
        QCoreApplication::processEvents();
        QVERIFY(w->grab().save(QDir::temp().filePath(QStringLiteral("kv_fconst_%1.png").arg(QLatin1String(name)))));
    }
}

KV_TEST_MAIN(TestFConst)
#include "test_fconst.moc"
