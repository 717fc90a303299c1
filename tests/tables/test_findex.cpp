// The index window against the fixture schema (its DDL builders have their own test): which
// indexes the form can express, the round trip of every index's script into an empty database,
// and load, change, compile, move, re-create, delete, print and save against the server.
#include "fddlexec.h"
#include "fddlpreview.h"
#include "fconst.h"
#include "findex.h"
#include "ftrigger.h"
#include "fmain.h"
#include "fobject.h"
#include "fprint.h"
#include "ftable.h"
#include "kvcomctrls.h"
#include "kvdialogs_testutil.h"
#include "kvexec_testutil.h"
#include "kvmemo.h"
#include "kvnamebar_testutil.h"
#include "kvprinter.h"
#include "kvstdctl.h"
#include "kvsub_files.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"
#include "rstorage.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QPrinter>
#include <QStackedWidget>
#include <QTabWidget>

namespace {

// Returns one named section of the fixture SQL. The fixture is split into parts so that a database
// can be given the tables and constraints without the plain indexes, which everyIndexRoundTrips
// needs.
QString fixtureSection(const QString &name)
{
    return KvFixtureSection(QStringLiteral("const_index_fixture.sql"), name);
}

// Control characters serve as separators on both sides: byte 1 between rows here and as E'\x01' in
// the queries, byte 2 between a name and its definition. Index names in the fixture hold spaces,
// quotes and a semicolon, and a definition can hold a line break, so none of those could split the
// text reliably.
const char *const kSep = "\x01";

// name -> pg_get_indexdef of every index of schema ci.
QMap<QString, QString> indexDefs(const KvTestDatabase &db)
{
    // relkind 'i' is an ordinary index and 'I' a partitioned one. Indexes that back constraints
    // are included too, so two databases compare equal only if their constraints were made as
    // well.
    const QString all = db.scalar(QStringLiteral(
        "SELECT string_agg(C.relname || E'\\x02' || pg_get_indexdef(C.oid), E'\\x01' ORDER BY C.relname) "
        "FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace WHERE N.nspname = 'ci' AND C.relkind IN ('i', 'I')"));
    QMap<QString, QString> m;
    // The name is the part before the first byte 2 and the definition is all that follows it. A
    // schema without indexes gives an empty text and so an empty map.
    for (const QString &row : all.split(QLatin1String(kSep), Qt::SkipEmptyParts))
        m.insert(row.section(QChar(2), 0, 0), row.section(QChar(2), 1));
    return m;
}

} // namespace

// Drives real index windows inside a test host and takes the server's own catalogue as the measure
// of what they did. Qt Test calls initTestCase once, then init and cleanup around each test
// function and each of its data rows, so a test may alter or drop fixture objects freely. The
// database is shared by all tests, while the schema ci, the host and the options are set up anew
// each time. The usual path is to open a window, change its controls, compile through
// compileScript, and then compare pg_get_indexdef with the expected text.
class TestFIndex : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void expressibleKinds_data();
    void expressibleKinds();
    void everyIndexRoundTrips();
    void columnIndexLoadsTheCatalogue();
    void changeCompilesAsDropAndCreate();
    void tablespaceAloneIsOneAlter();
    void fixedIndexIsNeverRewritten();
    void sourcePageRecreatesTheEditedText();
    void commentClusterAndReplicaIdentityStay_data();
    void commentClusterAndReplicaIdentityStay();
    void newIndexFromTheTableWindow();
    void inputChecks_data();
    void inputChecks();
    void deleteDropsTheIndex();
    void constraintIndexIsReadOnly_data();
    void constraintIndexIsReadOnly();
    void constraintLinkOpensTheConstraint_data();
    void constraintLinkOpensTheConstraint();
    void printAndSave();
    void nameBar_data();
    void nameBar();
    void screenshot();

private:
    TfrmIndex *open(const QString &name);
    // A new index on ci.items, as the table window asks for one.
    TfrmIndex *openNew();
    // With run false the script is still returned but the preview is rejected, so the server stays
    // as it was and the window keeps its pending changes.
    QStringList compileScript(TfrmIndex *w, bool run = true);
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
    // Answers what a test does not answer itself: a compile ends in its message.
    std::unique_ptr<KvDialogAnswers> FEndMessages;
    // Holds the PDF and the saved script of printAndSave. QTemporaryDir removes the directory with
    // its content when the test object goes.
    QTemporaryDir FDir;
};

void TestFIndex::initTestCase()
{
    // The window kinds are registered before a host opens anything by object type. The constraint
    // window is needed because an index window can link to it, and the trigger window because
    // nameBar covers it.
    KvSubInitialize();
    KvRegisterTableWindow();
    KvRegisterIndexWindow();
    KvRegisterConstWindow();
    KvRegisterTriggerWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("findex"));
    KV_REQUIRE_DB(*FDb);
    QVERIFY(!fixtureSection(QStringLiteral("indexes")).isEmpty());
}

void TestFIndex::cleanupTestCase()
{
    // The database connection is released before the shared state under it is finalized.
    FDb.reset();
    KvSubFinalize();
}

void TestFIndex::init()
{
    // Tests switch options such as UseLowerName, ShowDDL and ShowStorageSource and do not put them
    // all back, so each test starts by resetting them.
    KvResetOptions();
    FEndMessages = std::make_unique<KvDialogAnswers>(IDOK);
    // Every test starts from the fixture as written.
    QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA IF EXISTS ci CASCADE;")), QString());
    // Tables come first because the other two sections refer to them. exec returns the error text,
    // so comparing with an empty QString means the section ran without error, and a failing
    // section shows its message.
    for (const char *s : {"tables", "indexes", "constraints"})
        QCOMPARE(FDb->exec(fixtureSection(QLatin1String(s))), QString());
    // The host starts after the schema has been rebuilt, so its windows never see the objects of
    // the previous test.
    FHost.Start(*FDb, QStringLiteral("ci"));
    QVERIFY(FHost.Form);
    // Names are quoted only where they need it, so the expected texts read plainly.
    Option.UseLowerName = false;
}

void TestFIndex::cleanup()
{
    // The hook is static and outlives a test. The one set in constraintIndexIsReadOnly refers to a
    // local counter of that function, so it has to go before anything else here could raise a
    // preview.
    TfrmDDLPreview::ExecHook() = nullptr;
    // The windows are closed while FEndMessages still exists, so a message raised on closing gets
    // its answer instead of waiting for a user.
    FHost.Stop();
    FEndMessages.reset();
}

TfrmIndex *TestFIndex::open(const QString &name)
{
    return FHost.Open<TfrmIndex>(otIndex, QStringLiteral("ci"), name, omDefine);
}

TfrmIndex *TestFIndex::openNew()
{
    // The request carries a table but no object name, and that makes the window start as a new
    // index: IsNew() is true and the table is already chosen.
    TkvObjectRequest r;
    r.ObjectType = otIndex;
    r.Schema = QStringLiteral("ci");
    r.TableName = QStringLiteral("items");
    return TfrmIndex::Open(FHost.Form, r);
}

// Compiles the window with the preview shown and returns the script it offered.
// Without run the preview is cancelled.
QStringList TestFIndex::compileScript(TfrmIndex *w, bool run)
{
    // Filled by the hook while the trigger call below is running. It stays empty if the compile
    // ends before a preview, for example on a failed input check.
    QStringList seen;
    Option.ShowDDL = true;
    // The hook stands in for running the preview dialog: it reads the offered script and returns
    // the result code the user's button would give. Accepted lets the script run, Rejected cancels
    // it.
    TfrmDDLPreview::ExecHook() = [&seen, run](TfrmDDLPreview *p) {
        seen = p->txtLog->text().split(QLatin1Char('\n'));
        return int(run ? QDialog::Accepted : QDialog::Rejected);
    };
    w->actCompile->trigger();
    // The lambda refers to the local list, so it must be removed before this function returns.
    TfrmDDLPreview::ExecHook() = nullptr;
    Option.ShowDDL = false;
    // Trailing blank lines are cut so that a caller can compare the whole list, as
    // tablespaceAloneIsOneAlter does with the ALTER line followed by ";".
    while (!seen.isEmpty() && seen.last().trimmed().isEmpty())
        seen.removeLast();
    return seen;
}

void TestFIndex::expressibleKinds_data()
{
    // Expressible means that the form's controls can describe the index completely: plain columns
    // or expressions, btree or hash, unique or not. The rows marked false carry something there is
    // no control for, and rebuilding them from the controls would lose it.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("expressible");
    QTest::newRow("plain") << "ix_plain" << true;
    QTest::newRow("unique two") << "ix_multi" << true;
    QTest::newRow("hash") << "ix_hash" << true;
    QTest::newRow("expression") << "ix_expr" << true;
    QTest::newRow("mixed expression") << "ix_mixed_expr" << true;
    QTest::newRow("expression with multi-byte text") << "ix_kana_expr" << true;
    // The expression box holds one element a line, so an element with a line break of its own
    // could not be told from two elements.
    QTest::newRow("line break inside an element") << "ix_break_expr" << false;
    QTest::newRow("quoted columns") << "ix_quoted_cols" << true;
    // An awkward name does not make an index fixed. This row checks that the quotes, spaces and
    // semicolon in it are quoted properly along the way.
    QTest::newRow("hostile name") << "Odd \"Index\" na;me" << true;
    QTest::newRow("gist") << "ix_gist" << false;
    QTest::newRow("gin") << "ix_gin" << false;
    QTest::newRow("brin") << "ix_brin" << false;
    QTest::newRow("partial") << "ix_partial" << false;
    QTest::newRow("desc") << "ix_desc" << false;
    QTest::newRow("opclass") << "ix_opclass" << false;
    QTest::newRow("collate") << "ix_collate" << false;
    QTest::newRow("include") << "ix_include" << false;
    QTest::newRow("nulls not distinct") << "ix_nnd" << false;
    QTest::newRow("storage option") << "ix_fill" << false;
    QTest::newRow("partitioned") << "ix_part" << false;
    QTest::newRow("partition's index") << "meas_2024_d_idx" << false;
}

void TestFIndex::expressibleKinds()
{
    QFETCH(QString, name);
    QFETCH(bool, expressible);
    TfrmIndex *w = open(name);
    QVERIFY(w);
    QCOMPARE(w->Expressible(), expressible);
    QVERIFY(!w->ConstraintOwned()); // no constraint owns these
    // A fixed index offers nothing to change on the definition page and says why.
    QCOMPARE(w->chkUnique->isEnabled(), expressible);
    QCOMPARE(w->cmbIndexType->isEnabled(), expressible);
    QCOMPARE(w->lblFixed->isVisibleTo(w), !expressible);
    // Two layers of quoting: the name is first made an identifier, then the whole becomes a string
    // literal for the regclass cast. Odd "Index" na;me becomes ci."Odd ""Index"" na;me" and then
    // goes between single quotes.
    const QString def = FDb->scalar(QStringLiteral("SELECT pg_get_indexdef(%1::regclass)").arg(QuoteLiteral(QStringLiteral("ci.") + QuoteIdent(name))));
    if (!expressible)
        QVERIFY2(w->lblFixed->text().contains(def), qPrintable(w->lblFixed->text()));
    // The script always names the index by itself.
    const QStringList script = w->Script();
    // The expected name is quoted by the server, not by the client's QuoteIdent, so the check does
    // not depend on the code it tests. Because the name must follow "INDEX " directly, a
    // schema-qualified name would fail here; CREATE INDEX does not accept one.
    const QString quoted = FDb->scalar(QStringLiteral("SELECT quote_ident(%1)").arg(QuoteLiteral(name)));
    QVERIFY2(script.first().contains(QStringLiteral("INDEX ") + quoted), qPrintable(script.join('\n')));
    // Both boxes must match the server's definition for fixed indexes as well, where they are
    // disabled but still inform the user.
    QCOMPARE(w->chkHash->isChecked(), def.contains(QStringLiteral(" USING hash ")));
    QCOMPARE(w->chkUnique->isChecked(), def.startsWith(QStringLiteral("CREATE UNIQUE")));
}

void TestFIndex::everyIndexRoundTrips()
{
    // Every index that backs no constraint goes through the registered script writer into a
    // database holding only the tables and constraints; partitioned indexes before their parts.
    const QStringList names =
        FDb->scalar(QStringLiteral("SELECT string_agg(C.relname, E'\\x01' ORDER BY C.relispartition, C.relname) FROM pg_index I "
                                   "JOIN pg_class C ON C.oid = I.indexrelid JOIN pg_namespace N ON N.oid = C.relnamespace "
                                   "WHERE N.nspname = 'ci' AND NOT EXISTS (SELECT 1 FROM pg_constraint "
                                   "K WHERE K.conindid = I.indexrelid AND K.contype IN ('p', 'u', 'x'))"))
            .split(QLatin1String(kSep), Qt::SkipEmptyParts);
    // Guards against a query that returns too little, since the loop below would pass on an empty
    // list. One name stands for the fixed kinds, the other for names that need quoting.
    QVERIFY(names.contains(QStringLiteral("ix_gist")));
    QVERIFY(names.contains(QStringLiteral("Odd \"Index\" na;me")));
    // Script output with every name quoted and every object qualified by its schema (the
    // target database has no search path to ci).
    Option.UseLowerName = true;
    ScriptOption.Owner = 0;
    KvTestDatabase target(QStringLiteral("findexrt"));
    KV_REQUIRE_DB(target);
    QCOMPARE(target.exec(fixtureSection(QStringLiteral("tables"))), QString());
    // The constraints bring their own indexes with them. Without this section the final
    // comparison, which covers all indexes of ci, would find those names missing in the target.
    QCOMPARE(target.exec(fixtureSection(QStringLiteral("constraints"))), QString());
    for (const QString &name : names) {
        const QStringList script = FHost.Form->ObjectScript(otIndex, QStringLiteral("ci"), name, QString(), QString(), 0, QString());
        QVERIFY2(!script.isEmpty(), qPrintable(name));
        const QString err = target.exec(script.join(QLatin1Char('\n')));
        QVERIFY2(err.isEmpty(), qPrintable(name + QStringLiteral(": ") + err + QLatin1Char('\n') + script.join(QLatin1Char('\n'))));
    }
    const QMap<QString, QString> want = indexDefs(*FDb), got = indexDefs(target);
    // The names are compared first as one joined text, so a missing or extra index shows up by
    // name in the failure message before the definitions are compared one by one.
    QCOMPARE(QStringList(got.keys()).join(QLatin1Char(',')), QStringList(want.keys()).join(QLatin1Char(',')));
    for (auto it = want.cbegin(); it != want.cend(); ++it)
        QCOMPARE(got.value(it.key()), it.value());
}

void TestFIndex::columnIndexLoadsTheCatalogue()
{
    // The index keeps its columns when a column is renamed after it was made.
    QCOMPARE(FDb->exec(QStringLiteral("ALTER TABLE ci.items RENAME COLUMN \"Mixed Col\" TO \"Renamed \"\"C\"\"\"")), QString());
    TfrmIndex *w = open(QStringLiteral("ix_multi"));
    QVERIFY(w);
    QStringList cols;
    for (int i = 0; i < w->lstIdxCol->count(); ++i)
        cols << w->lstIdxCol->item(i)->text();
    // The list shows bare column names in index order. The SQL identifier "Renamed ""C""" stands
    // for the column Renamed "C", and that is what must appear, without the quoting.
    QCOMPARE(cols, (QStringList{"a", "Renamed \"C\""}));
    QCOMPARE(w->cmbTableName->currentText(), QStringLiteral("items"));
    QCOMPARE(w->cmbTableOwner->currentText(), QStringLiteral("ci"));
    // System columns have attnum below 1, and a dropped column keeps its row in pg_attribute;
    // neither may be offered for an index.
    QCOMPARE(w->lstTabCol->count(), FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_attribute WHERE attrelid = "
                                                              "'ci.items'::regclass AND attnum > 0 AND NOT attisdropped")).toInt());
    // Type 0 is an index on columns, type 1 one on expressions, the same numbers as the positions
    // in cmbIndexType.
    QCOMPARE(w->GetIndexType(), 0);
    QVERIFY(w->chkUnique->isChecked());
    // Filling the controls on load must not count as a change by the user.
    QVERIFY(!w->Modified());
    // An expression index shows one element a line.
    TfrmIndex *e = open(QStringLiteral("ix_mixed_expr"));
    QVERIFY(e);
    QCOMPARE(e->GetIndexType(), 1);
    // Called with a column number, pg_get_indexdef returns that one element. The index has three,
    // so joining elements 1 to 3 with line breaks gives exactly what the box should hold.
    QCOMPARE(e->txtFunc->text(), FDb->scalar(QStringLiteral("SELECT string_agg(pg_get_indexdef('ci.ix_mixed_expr'::regclass, k, "
                                                            "false), E'\\n' ORDER BY k) FROM generate_series(1, 3) k")));
}

void TestFIndex::changeCompilesAsDropAndCreate()
{
    TfrmIndex *w = open(QStringLiteral("ix_plain"));
    QVERIFY(w);
    QVERIFY(!w->actCompile->isEnabled());
    // Add column b, and make it unique.
    for (int i = 0; i < w->lstTabCol->count(); ++i)
        w->lstTabCol->item(i)->setSelected(w->lstTabCol->item(i)->text() == QLatin1String("b"));
    // The loop above selects b and deselects all the others, and the button then adds the
    // selection after the columns already there, so (a) becomes (a, b).
    w->btnIns->click();
    w->chkUnique->setChecked(true);
    QVERIFY(w->Modified());
    QVERIFY(w->actCompile->isEnabled());
    const QStringList script = compileScript(w);
    // The new index keeps the old name, so the DROP has to come before the CREATE.
    QCOMPARE(script.first(), QStringLiteral("DROP INDEX ci.ix_plain"));
    QVERIFY(script.contains(QStringLiteral("CREATE UNIQUE INDEX ix_plain")));
    // The result is read back from the server, so the check covers what was really made and not
    // just the text that was offered.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT pg_get_indexdef('ci.ix_plain'::regclass)")),
             QStringLiteral("CREATE UNIQUE INDEX ix_plain ON ci.items USING btree (a, b)"));
    QVERIFY(!w->Modified());
    // The window shows what it made.
    QCOMPARE(w->lstIdxCol->count(), 2);
    // Hash and unique exclude each other.
    w->chkHash->setChecked(true);
    QVERIFY(!w->chkUnique->isChecked());
}

void TestFIndex::tablespaceAloneIsOneAlter()
{
    Option.ShowStorageSource = true;
    TfrmIndex *w = open(QStringLiteral("ix_hash"));
    QVERIFY(w);
    QCOMPARE(w->fraStorage->cmbTBS->currentText(), QStringLiteral("pg_default"));
    // pg_global exists on every server, so no tablespace has to be created for the test.
    // PostgreSQL accepts only shared catalogue objects in it and would refuse the index, hence
    // both compiles here cancel the preview.
    w->fraStorage->cmbTBS->setCurrentText(QStringLiteral("pg_global"));
    QVERIFY(!w->NeedsRecreate());
    QCOMPARE(compileScript(w, false), (QStringList{"ALTER INDEX ci.ix_hash SET TABLESPACE pg_global", ";"}));
    // With the uniqueness changed as well it is made again, in the new tablespace.
    w->chkHash->setChecked(false);
    // Hash is switched off first because it excludes unique. The tablespace change is still
    // pending from the cancelled preview, so this compile has to carry both changes in a single
    // CREATE.
    w->chkUnique->setChecked(true);
    QVERIFY(w->NeedsRecreate());
    const QStringList create = compileScript(w, false);
    QVERIFY2(create.first() == QStringLiteral("DROP INDEX ci.ix_hash"), qPrintable(create.join('\n')));
    QVERIFY2(create.contains(QStringLiteral("TABLESPACE pg_global")), qPrintable(create.join('\n')));
    QVERIFY(create.contains(QStringLiteral("USING btree")));
    QVERIFY(create.contains(QStringLiteral("CREATE UNIQUE INDEX ix_hash")));
}

void TestFIndex::fixedIndexIsNeverRewritten()
{
    // Each name stands for a different reason to be fixed: the access method, a WHERE clause, a
    // sort direction, INCLUDE columns and NULLS NOT DISTINCT.
    for (const char *name : {"ix_gist", "ix_partial", "ix_desc", "ix_include", "ix_nnd"}) {
        const QString n = QLatin1String(name);
        const QString before = FDb->scalar(QStringLiteral("SELECT pg_get_indexdef('ci.%1'::regclass)").arg(n));
        TfrmIndex *w = open(n);
        QVERIFY(w);
        QVERIFY(!w->Expressible());
        QCOMPARE(w->Script().first(), before);
        // Nothing on the definition page can be changed, so a compile there finds nothing.
        KvDialogAnswers ok;
        // The flag is set by hand and Compile is called directly, since the disabled controls give
        // no other way to reach this case. The compile must then report that nothing changed and
        // leave the definition alone.
        w->SetModified(true);
        w->Compile(w->actCompile);
        QVERIFY2(ok.texts.contains(QStringLiteral("変更箇所が見つかりませんでした。")), qPrintable(ok.texts.join('|')));
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT pg_get_indexdef('ci.%1'::regclass)").arg(n)), before);
        // Clearing the flag lets the window close without asking whether to save.
        w->SetModified(false);
        w->actExit->trigger();
    }
}

void TestFIndex::sourcePageRecreatesTheEditedText()
{
    TfrmIndex *w = open(QStringLiteral("ix_gist"));
    QVERIFY(w);
    // Compile works from the page that is current. For a fixed index the definition page has
    // nothing to compile, while the source page sends the text as edited.
    w->pagObject->setCurrentWidget(w->tabSource);
    QCOMPARE(w->txtSource->text().split('\n').first(), FDb->scalar(QStringLiteral("SELECT pg_get_indexdef('ci.ix_gist'::regclass)")));
    // The new text adds a WHERE clause to a gist index. The form can express neither, so this
    // shows that the edited text itself is what gets compiled.
    w->txtSource->setText(QStringLiteral("CREATE INDEX ix_gist ON ci.items USING gist (rng) WHERE (n > 5)\n;"));
    const QStringList script = compileScript(w);
    QCOMPARE(script.first(), QStringLiteral("DROP INDEX ci.ix_gist"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT pg_get_indexdef('ci.ix_gist'::regclass)")),
             QStringLiteral("CREATE INDEX ix_gist ON ci.items USING gist (rng) WHERE (n > 5)"));
    // A failing text leaves the old index in place (one transaction).
    w->txtSource->setText(QStringLiteral("CREATE INDEX ix_gist ON ci.items USING gist (no_such_column)\n;"));
    // The stopped run is ended as the user would: "中止", then yes to the question.
    KvDialogAnswers yes(IDYES);
    // Must exist before the compile starts, because compileScript does not return until the
    // stopped run has been closed. Its Log keeps the output, in which the server's error names the
    // bad column.
    KvExecCloser closer;
    compileScript(w);
    QVERIFY2(closer.Log.contains(QStringLiteral("no_such_column")), qPrintable(closer.Log));
    // The DROP had already run when the CREATE failed, so the earlier definition is still there
    // only because the whole script was rolled back.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT pg_get_indexdef('ci.ix_gist'::regclass)")),
             QStringLiteral("CREATE INDEX ix_gist ON ci.items USING gist (rng) WHERE (n > 5)"));
}

void TestFIndex::commentClusterAndReplicaIdentityStay_data()
{
    // Three of the four combinations are covered. The fourth, a fixed index changed on the
    // definition page, cannot occur because that page offers nothing to change.
    QTest::addColumn<QString>("create");    // the index ix_keep on ci.parent
    QTest::addColumn<bool>("expressible");
    QTest::addColumn<bool>("fromSource");   // compiled from the source page as shown
    QTest::newRow("column index, changed on the definition page")
        << "CREATE UNIQUE INDEX ix_keep ON ci.parent (code)" << true << false;
    QTest::newRow("column index, from the source page") << "CREATE UNIQUE INDEX ix_keep ON ci.parent (code)" << true << true;
    QTest::newRow("fixed index, from the source page")
        << "CREATE UNIQUE INDEX ix_keep ON ci.parent (code DESC)" << false << true;
}

void TestFIndex::commentClusterAndReplicaIdentityStay()
{
    QFETCH(QString, create);
    QFETCH(bool, expressible);
    QFETCH(bool, fromSource);
    // Dropping an index loses its comment, its cluster mark and its role as replica identity, so a
    // script that makes it again has to restore all three. The index is UNIQUE because PostgreSQL
    // requires that of a replica identity. The apostrophe in the comment checks that the text is
    // quoted again when written out.
    const QString make = create + QStringLiteral("; COMMENT ON INDEX ci.ix_keep IS 'keep it''s note'; "
                                                 "ALTER TABLE ci.parent CLUSTER ON ix_keep; "
                                                 "ALTER TABLE ci.parent REPLICA IDENTITY USING INDEX ix_keep;");
    QCOMPARE(FDb->exec(make), QString());
    // Joins the four facts into one text so that a single comparison covers them. The last part
    // comes from the table, where 'i' means that an index is its replica identity; the wanted
    // value is "keep it's note|true|true|i".
    const QString state = QStringLiteral(
        "SELECT coalesce(obj_description(I.indexrelid, 'pg_class'), '<none>') || '|' || I.indisclustered || '|' || "
        "I.indisreplident || '|' || C.relreplident::text FROM pg_index I JOIN pg_class C ON C.oid = I.indrelid "
        "WHERE I.indexrelid = 'ci.ix_keep'::regclass");
    const QString want = QStringLiteral("keep it's note|true|true|i");
    QCOMPARE(FDb->scalar(state), want);
    // The oid proves that the index really was made again. Without it the state check would also
    // pass if the compile had done nothing.
    const QString oid = FDb->scalar(QStringLiteral("SELECT 'ci.ix_keep'::regclass::oid"));

    // Made again by the window: the table still clusters on it and names it as its replica
    // identity, and its comment stays.
    TfrmIndex *w = open(QStringLiteral("ix_keep"));
    QVERIFY(w);
    QCOMPARE(w->Expressible(), expressible);
    if (fromSource) {
        w->pagObject->setCurrentWidget(w->tabSource);
        // Compile is available on the source page without any typing; the text is compiled just as
        // shown.
        QVERIFY(w->actCompile->isEnabled());
    } else {
        for (int i = 0; i < w->lstTabCol->count(); ++i)
            w->lstTabCol->item(i)->setSelected(w->lstTabCol->item(i)->text() == QLatin1String("id"));
        // Adds id after code, which makes a rebuild necessary. Columns of a replica identity index
        // must be NOT NULL, so the added column has to meet that too.
        w->btnIns->click();
        QVERIFY(w->NeedsRecreate());
    }
    const QStringList script = compileScript(w);
    QCOMPARE(script.first(), QStringLiteral("DROP INDEX ci.ix_keep"));
    QVERIFY(FDb->scalar(QStringLiteral("SELECT 'ci.ix_keep'::regclass::oid")) != oid);
    QCOMPARE(FDb->scalar(state), want);
    w->SetModified(false);
    w->actExit->trigger();

    // Script output run again after the index was dropped gives it all back.
    const QString def = FDb->scalar(QStringLiteral("SELECT pg_get_indexdef('ci.ix_keep'::regclass)"));
    Option.UseLowerName = true;
    ScriptOption.Owner = 0;
    // The script is fetched while the index still exists, because the writer takes the comment,
    // cluster mark and replica identity from the server.
    const QStringList lines = FHost.Form->ObjectScript(otIndex, QStringLiteral("ci"), QStringLiteral("ix_keep"), QString(), QString(), 0, QString());
    QCOMPARE(FDb->exec(QStringLiteral("DROP INDEX ci.ix_keep")), QString());
    QVERIFY2(FDb->exec(lines.join(QLatin1Char('\n'))).isEmpty(), qPrintable(lines.join(QLatin1Char('\n'))));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT pg_get_indexdef('ci.ix_keep'::regclass)")), def);
    QCOMPARE(FDb->scalar(state), want);
}

void TestFIndex::newIndexFromTheTableWindow()
{
    TfrmTable *t = FHost.Open<TfrmTable>(otTable, QStringLiteral("ci"), QStringLiteral("items"));
    QVERIFY(t);
    // The dependents tree opens an index in its window.
    QTreeWidgetItem *node = KvChildNode(t->nodIndex, QStringLiteral("ix_hash"));
    QVERIFY(node);
    // Emitting the signal has the effect of a double click without having to scroll to the node
    // and find its position.
    emit t->lstConst->itemDoubleClicked(node, 0);
    auto *opened = qobject_cast<TfrmIndex *>(FHost.Main->mdiArea->activeSubWindow()->widget());
    QVERIFY(opened);
    QCOMPARE(opened->ObjectName(), QStringLiteral("ix_hash"));

    TfrmIndex *w = openNew();
    QVERIFY(w);
    QVERIFY(w->IsNew());
    // The storage page stays hidden until the index exists.
    QVERIFY(!w->pagObject->isTabVisible(w->pagObject->indexOf(w->tabStorage)));
    QCOMPARE(w->cmbTableName->currentText(), QStringLiteral("items"));
    QVERIFY(w->lstTabCol->count() > 0);
    w->txtName->setText(QStringLiteral("New Ix"));
    w->cmbIndexType->setCurrentIndex(1);
    // Each line becomes one index element. The server prints a function call bare but puts any
    // other expression in parentheses, and the operator brings a pair of its own, so "(a * 2)"
    // comes back as ((a * 2)).
    w->txtFunc->setText(QStringLiteral("upper(t)\n(a * 2)"));
    const QStringList script = compileScript(w);
    QVERIFY2(!script.first().startsWith(QStringLiteral("DROP")), qPrintable(script.join('\n')));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT pg_get_indexdef('ci.\"New Ix\"'::regclass)")),
             QStringLiteral("CREATE INDEX \"New Ix\" ON ci.items USING btree (upper(t), ((a * 2)))"));
    // After the compile the same window goes on as the editor of the existing index: it is no
    // longer new, and its name and title follow what was typed.
    QVERIFY(!w->IsNew());
    QCOMPARE(w->ObjectName(), QStringLiteral("New Ix"));
    QVERIFY(w->windowTitle().startsWith(QStringLiteral("INDEX - ci.New Ix")));
}

void TestFIndex::inputChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("hash");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QString>("message");
    // Each row breaks one rule and satisfies the rest, so the message shows which check fired. The
    // first row, for instance, has a column but no name.
    QTest::newRow("no name") << "" << 0 << false << QStringList{"a"} << "名前を入力して下さい。";
    QTest::newRow("no columns") << "x1" << 0 << false << QStringList{} << "インデックス列を指定して下さい。";
    QTest::newRow("hash two columns") << "x1" << 0 << true << QStringList{"a", "b"} << "ハッシュ使用時は1項目のみ指定して下さい。";
    QTest::newRow("blank expression") << "x1" << 1 << false << QStringList{} << "式列を指定して下さい。";
}

void TestFIndex::inputChecks()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(bool, hash);
    QFETCH(QStringList, columns);
    QFETCH(QString, message);
    TfrmIndex *w = openNew();
    QVERIFY(w);
    w->txtName->setText(name);
    w->cmbIndexType->setCurrentIndex(kind);
    w->chkHash->setChecked(hash);
    for (int i = 0; i < w->lstTabCol->count(); ++i)
        w->lstTabCol->item(i)->setSelected(columns.contains(w->lstTabCol->item(i)->text()));
    w->btnIns->click();
    // Blanks and a line break count as no expression. The text is set in all rows but matters only
    // for kind 1, since kind 0 takes its elements from the column list.
    w->txtFunc->setText(QStringLiteral("  \n"));
    KvDialogAnswers ok;
    w->actCompile->trigger();
    // Comparing the whole list also shows that exactly one message came up and no later step added
    // another.
    QCOMPARE(ok.texts, QStringList{message});
    QVERIFY(w->IsNew());
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = 'x1'")), QStringLiteral("0"));
}

void TestFIndex::deleteDropsTheIndex()
{
    TfrmIndex *w = open(QStringLiteral("Odd \"Index\" na;me"));
    QVERIFY(w);
    QVERIFY(w->actDelete->isEnabled());
    {
        // Lives in its own block so that the answer "no" is gone before the answer "yes" is put in
        // place below.
        KvDialogAnswers no(IDNO);
        w->actDelete->trigger();
    }
    // to_regclass returns NULL for an unknown name, where a cast to regclass would raise an error,
    // so an empty result can be read as "does not exist".
    QVERIFY(!FDb->scalar(QStringLiteral("SELECT to_regclass('ci.\"Odd \"\"Index\"\" na;me\"')")).isEmpty());
    KvDialogAnswers yes(IDYES);
    w->actDelete->trigger();
    QVERIFY(yes.texts.contains(QStringLiteral("オブジェクトが削除されました。")));
    QVERIFY(FDb->scalar(QStringLiteral("SELECT to_regclass('ci.\"Odd \"\"Index\"\" na;me\"')")).isEmpty());
    // The table is still there.
    QVERIFY(!FDb->scalar(QStringLiteral("SELECT to_regclass('ci.\"We;ird \"\"Tab\"\"\"')")).isEmpty());
}

void TestFIndex::constraintIndexIsReadOnly_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("table");
    // The index carries the name of its constraint, so one name column serves both for opening the
    // index and for checking the constraint.
    QTest::newRow("primary key") << "parent_pkey" << "ci.parent";
    QTest::newRow("unique") << "parent_code_key" << "ci.parent";
    QTest::newRow("unique, quoted name") << "Alt \"Key\"" << "ci.parent";
    QTest::newRow("exclusion") << "ex_rng" << "ci.We;ird \"Tab\"";
}

// An index a constraint owns is changed and dropped through the constraint (the server refuses
// to drop it alone): the window shows it, names the constraint and opens its window, and
// refuses compile and delete with a message that says so.
void TestFIndex::constraintIndexIsReadOnly()
{
    QFETCH(QString, name);
    QFETCH(QString, table);
    const QString before = FDb->scalar(
        QStringLiteral("SELECT pg_get_indexdef(%1::regclass)").arg(QuoteLiteral(QStringLiteral("ci.") + QuoteIdent(name))));
    QVERIFY(!before.isEmpty());
    TfrmIndex *w = open(name);
    QVERIFY(w);
    QVERIFY(w->ConstraintOwned());
    QCOMPARE(w->ConstraintName(), name);
    // Nothing to change: the definition page, the storage frame, the commands.
    for (QWidget *c : std::initializer_list<QWidget *>{w->cmbIndexType, w->chkUnique, w->chkHash, w->lstIdxCol, w->lstTabCol,
                                                       w->btnIns, w->btnDel, w->fraStorage})
        QVERIFY2(!c->isEnabled(), qPrintable(c->objectName()));
    QVERIFY(w->txtFunc->isReadOnly());
    QVERIFY(!w->actCompile->isEnabled());
    QVERIFY(!w->actDelete->isEnabled());
    // The label names the constraint and its table, and links to it.
    QVERIFY(w->lblFixed->isVisibleTo(w));
    const QString text = w->lblFixed->text();
    // The label holds HTML, so names appear in it escaped: Alt "Key" is found as Alt
    // &quot;Key&quot;. The message box further down is plain text and is searched for the bare
    // name.
    QVERIFY2(text.contains(QStringLiteral("制約 ") + name.toHtmlEscaped()), qPrintable(text));
    QVERIFY2(text.contains(table.toHtmlEscaped()), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("<a href=")), qPrintable(text));
    // The source page shows the definition and takes no typing.
    w->pagObject->setCurrentWidget(w->tabSource);
    QVERIFY(w->txtSource);
    QVERIFY(w->txtSource->isReadOnly());
    QVERIFY(!w->actCompile->isEnabled());
    QVERIFY2(w->txtSource->text().contains(QStringLiteral("INDEX")), qPrintable(w->txtSource->text()));
    // A compile that comes another way (the close question, say) says why and runs nothing.
    {
        KvDialogAnswers ok;
        // With ShowDDL on, a compile that got as far as a script would show the preview and be
        // counted. Zero therefore means that it was refused before that.
        int previews = 0;
        Option.ShowDDL = true;
        TfrmDDLPreview::ExecHook() = [&previews](TfrmDDLPreview *) {
            ++previews;
            return int(QDialog::Accepted);
        };
        w->Compile(w->actCompile);
        QCOMPARE(previews, 0);
        QCOMPARE(ok.texts.size(), 1);
        QVERIFY2(ok.texts[0].contains(QStringLiteral("制約 ") + name) && ok.texts[0].contains(QStringLiteral("変更できません")),
                 qPrintable(ok.texts[0]));
        QCOMPARE(ok.requests[0].Flags, MB_ICONWARNING);
    }
    // Delete goes nowhere either.
    {
        KvDialogAnswers yes(IDYES);
        w->actDelete->trigger();
        // A "yes" is ready in case a question comes up, and the empty list shows that none did:
        // triggering a disabled QAction does nothing.
        QVERIFY(yes.texts.isEmpty());
    }
    QCOMPARE(FDb->scalar(
                 QStringLiteral("SELECT pg_get_indexdef(%1::regclass)").arg(QuoteLiteral(QStringLiteral("ci.") + QuoteIdent(name)))),
             before);
    // The link opens the constraint's window.
    const int frames = FHost.Frames();
    w->OpenConstraint();
    QCOMPARE(FHost.Frames(), frames + 1);
    QCOMPARE(FHost.Count<TfrmConst>(), 1);
    QCOMPARE(FHost.Windows<TfrmConst>().first()->ObjectName(), name);
}

void TestFIndex::constraintLinkOpensTheConstraint_data()
{
    QTest::addColumn<QString>("road");
    QTest::newRow("click") << "click";
    QTest::newRow("its letter") << "letter";
    QTest::newRow("Tab, then Enter") << "Return";
    QTest::newRow("Tab, then Space") << "Space";
}

// The link to the constraint that owns the index opens its window by each road the user has:
// a click, its letter, or Tab to it and Enter or Space; once each.
void TestFIndex::constraintLinkOpensTheConstraint()
{
    QFETCH(QString, road);
    const QString name = QStringLiteral("parent_pkey");
    TfrmIndex *w = open(name);
    QVERIFY(w);
    QVERIFY(w->ConstraintOwned());
    // Without an active window there is no focus widget, and the keyboard roads below depend on
    // the focus.
    FHost.Main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FHost.Main.get()));
    w->pagObject->setCurrentWidget(w->tabDefine);
    QTRY_VERIFY(w->lblFixed->isVisible());
    // The control Tab leaves just before the link.
    QWidget *before = w->lblFixed->previousInFocusChain();
    // Walks the focus chain backwards past controls that are hidden, disabled, not reachable by
    // Tab or outside this window. The chain is a ring, so arriving back at the label means that no
    // such control exists, which the check after the loop catches.
    while (before != w->lblFixed
           && !(before->isVisible() && before->isEnabled() && (before->focusPolicy() & Qt::TabFocus) && w->isAncestorOf(before)))
        before = before->previousInFocusChain();
    QVERIFY(before != w->lblFixed);
    before->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), before);
    const int frames = FHost.Frames();
    if (road == QLatin1String("click")) {
        // What the label does with a click on its link.
        Q_EMIT w->lblFixed->linkActivated(QStringLiteral("constraint"));
    } else if (road == QLatin1String("letter")) {
        // Alt+K is sent to the control that has the focus, not to the label, because the letter
        // has to work from elsewhere in the window.
        QTest::keyClick(before, Qt::Key_K, Qt::AltModifier);
    } else {
        QTest::keyClick(before, Qt::Key_Tab);
        // The focus has to land on the label itself before the second key is sent. The cast gives
        // both sides the same type, as the comparison macro requires.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->lblFixed));
        QTest::keyClick(w->lblFixed, road == QLatin1String("Space") ? Qt::Key_Space : Qt::Key_Return);
    }
    QTRY_COMPARE(FHost.Count<TfrmConst>(), 1);
    // Exactly one more frame: a road that fired the link twice must not leave a second window
    // behind.
    QCOMPARE(FHost.Frames(), frames + 1);
    QCOMPARE(FHost.Windows<TfrmConst>().first()->ObjectName(), name);
}

void TestFIndex::printAndSave()
{
    TfrmIndex *w = open(QStringLiteral("ix_multi"));
    QVERIFY(w);
    QVERIFY(w->actPrint->isEnabled());
    const QString pdf = FDir.path() + QStringLiteral("/ix.pdf");
    PrintOption.FontName = QStringLiteral("Noto Sans Mono CJK JP");
    // The shared printer is pointed at a PDF file before Refresh and before the definition is
    // printed, so the pages end up in a file that pdftotext can read back.
    QPrinter *p = PrinterInfo()->Printer();
    p->setOutputFormat(QPrinter::PdfFormat);
    p->setOutputFileName(pdf);
    p->setResolution(300);
    PrinterInfo()->Refresh();
    w->PrintDefinition();
    // The dialog is created but never shown; PrintPages is called directly, so no user input is
    // needed.
    TfrmPrint dlg;
    dlg.PrintPages();
    const QString text = KvRunProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY2(text.contains(QStringLiteral("ci.ix_multi")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("CREATE UNIQUE INDEX ix_multi")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("(a, \"Mixed Col\")")), qPrintable(text));

    const QString file = FDir.path() + QStringLiteral("/sub/ix_multi.sql");
    // A folder of its own is made so that the check on Option.FileDir below shows that the option
    // follows the folder of the saved file.
    QDir().mkpath(FDir.path() + QStringLiteral("/sub"));
    KvDialogAnswers ok;
    QVERIFY(w->SaveScript(file));
    QString saved;
    // Read back with the encoding set in the options, the one a saved script is expected to be in.
    QVERIFY(KvReadTextFile(file, saved, GetTextEncoding()));
    QCOMPARE(saved.trimmed(), w->Script().join('\n'));
    QCOMPARE(ok.texts, QStringList{QStringLiteral("スクリプトが出力されました。")});
    QCOMPARE(Option.FileDir, FDir.path() + QStringLiteral("/sub"));
    // A modified window offers no output.
    w->chkUnique->setChecked(false);
    QVERIFY(!w->actPrint->isEnabled());
}

// The schema and name bar of the windows of the table family: a new object's bar is open, its
// schema box lists the schemas (the trigger's reads them when it drops down) and what is typed
// goes to lower case, the focus in the first box; an existing object's bar is closed and lists
// nothing.
void TestFIndex::nameBar_data()
{
    // One row for a new and one for an existing object of each window kind. focus names the box a
    // new window starts in and is empty for existing objects; tableBox tells whether the table's
    // box sits in the name bar itself.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<int>("schemaWidth");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("tableBox");
    QTest::newRow("new table") << int(otTable) << QString() << QString() << true << 140 << "txtName" << false;
    QTest::newRow("table") << int(otTable) << "items" << QString() << false << 140 << QString() << false;
    QTest::newRow("new index") << int(otIndex) << QString() << "items" << true << 120 << "txtName" << false;
    QTest::newRow("index") << int(otIndex) << "ix_plain" << "items" << false << 120 << QString() << false;
    QTest::newRow("new constraint") << int(otConstraint) << QString() << "parent" << true << 100 << "cmbTableName"
                                    << true;
    QTest::newRow("constraint") << int(otConstraint) << "parent_code_key" << "parent" << false << 100 << QString()
                                << true;
    // The only new object with listed false, because the trigger's schema box is still empty until
    // it drops down.
    QTest::newRow("new trigger") << int(otTrigger) << QString() << "items" << false << 120 << "cmbTableName" << true;
    QTest::newRow("trigger") << int(otTrigger) << "tr_items" << "items" << false << 120 << QString() << true;
}

void TestFIndex::nameBar()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QFETCH(QString, table);
    QFETCH(bool, listed);
    QFETCH(int, schemaWidth);
    QFETCH(QString, focus);
    QFETCH(bool, tableBox);
    // Supplies a second schema for the list and a trigger for the last row. init drops only ci, so
    // the schema other survives from one row to the next and needs IF NOT EXISTS, while the
    // function and trigger go with ci.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS other; "
                                      "CREATE FUNCTION ci.trg() RETURNS trigger LANGUAGE plpgsql AS "
                                      "'BEGIN RETURN NEW; END'; "
                                      "CREATE TRIGGER tr_items BEFORE INSERT ON ci.items FOR EACH ROW "
                                      "EXECUTE FUNCTION ci.trg();")),
             QString());
    auto *w = FHost.Open<TkvDefineForm>(type, QStringLiteral("ci"), name, omDefine, 0, table);
    QVERIFY(w);
    // Pictures are taken only when the variable names a folder. Spaces in the row's tag become
    // underscores, so "new index" is saved as name_bar_new_index.png.
    if (qEnvironmentVariableIsSet("KV_SCREENSHOT_DIR")) {
        // Wide enough for the whole command bar.
        FHost.Main->mdiArea->activeSubWindow()->resize(1300, 420);
        QCoreApplication::processEvents();
        w->grab().save(qEnvironmentVariable("KV_SCREENSHOT_DIR") + QStringLiteral("/name_bar_%1.png")
                                                                      .arg(QString::fromLatin1(QTest::currentDataTag())
                                                                               .replace(QLatin1Char(' '), QLatin1Char('_'))));
    }
    KvCheckNameBar(w, QStringLiteral("ci"), name, schemaWidth, {QStringLiteral("other"), QStringLiteral("ci")}, listed);
    // A failed check inside the helper returns from the helper alone, so the failure has to be
    // tested here to stop this row.
    if (QTest::currentTestFailed())
        return;
    auto *tableName = w->findChild<TkvComboBox *>(QStringLiteral("cmbTableName"));
    // Two conditions in one: the box must exist and must sit directly in the name bar. The index
    // window has such a box too, but outside the bar, so its rows expect false.
    QCOMPARE(tableName && tableName->parentWidget() == w->pnlName, tableBox);
    if (tableBox)
        QCOMPARE(tableName->currentText(), table);
    if (!name.isEmpty())
        return;
    // "Other" is typed with a capital so that the change to lower case can be seen.
    KvCheckNewNameBar(w, w->findChild<QWidget *>(focus), QStringLiteral("Other"));
    // The typing has modified the new window; clearing the flag keeps the close in cleanup from
    // asking about it.
    w->SetModified(false);
}

void TestFIndex::screenshot()
{
    // One index that the form can express and one fixed index, so that the pictures show the page
    // both with and without the explaining label.
    for (const char *name : {"ix_multi", "ix_gist"}) {
        TfrmIndex *w = open(QLatin1String(name));
        QVERIFY(w);
        FHost.Main->mdiArea->activeSubWindow()->resize(720, 420);
        // Lets the new size and layout take effect before the window is grabbed.
        QCoreApplication::processEvents();
        const QString file = QDir::temp().filePath(QStringLiteral("kv_findex_%1.png").arg(QLatin1String(name)));
        QVERIFY(w->grab().save(file));
    }
}

// The class with Q_OBJECT is declared in a .cpp, so the moc output has to be included after it;
// without that the meta-object code would be missing at link time.
KV_TEST_MAIN(TestFIndex)
#include "test_findex.moc"
