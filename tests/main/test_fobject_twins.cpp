// The connection window's list commands on objects whose names are complete quoted identifiers
// ("t", quotes included) beside their twins without quotes (t): delete, rename, paste, analyze,
// index rebuild and script output reach exactly the object chosen (its oid), and its twin stays
// as it was. The objects and their kinds are those of kvtwins_testutil.h.
#include "fanalyze.h"
#include "fdefine.h"
#include "fmain.h"
#include "fobject.h"
#include "fobjectcmd.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvdialogs_testutil.h"
#include "kvexec_testutil.h"
#include "kvsub_files.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_types.h"
#include "kvtest.h"
#include "kvtwins_testutil.h"
#include "kvwindowhost_testutil.h"

#include <QFile>
#include <QTemporaryDir>

class TestFObjectTwins : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void deleteReachesTheChosen_data() { KvTwinRows(kvtDelete); }
    void deleteReachesTheChosen();
    void renameReachesTheChosen_data() { KvTwinRows(kvtRename); }
    void renameReachesTheChosen();
    void renameTakesTheNameAsTyped();
    void pasteCopiesTheChosen_data() { KvTwinRows(kvtPaste); }
    void pasteCopiesTheChosen();
    void analyzeReachesTheChosen_data() { KvTwinRows(kvtAnalyze); }
    void analyzeReachesTheChosen();
    void rebuildReachesTheChosen_data() { KvTwinRows(kvtRebuild); }
    void rebuildReachesTheChosen();
    void scriptMakesTheChosenAgain_data() { KvTwinRows(kvtScript); }
    void scriptMakesTheChosenAgain();
    void logonSchemaIsTheChosen_data();
    void logonSchemaIsTheChosen();
    void listRowOfAnOverloadNamesItsTypes_data();
    void listRowOfAnOverloadNamesItsTypes();

private:
    quint32 oidOf(int Kind, const QString &Schema, const QString &Table, const QString &Name) const
    {
        return KvTwinOid(*FDb, Kind, Schema, Table, Name);
    }
    QString defOf(int Kind, quint32 Oid, bool Copy = false) const { return KvTwinDef(*FDb, Kind, Oid, Copy); }
    // The list's reference to the row's object.
    TkvObjectRef ref(int Kind, const QString &Schema, const QString &Table, const QString &Name) const;
    // A connection window whose logon schema is Schema (names without a schema are read there).
    TfrmObject *connect(const QString &Schema);
    // The current row's object as the list names it, through a connection window of its
    // schema; its twin kept to compare. False when either cannot be had.
    bool begin(TfrmObject *&Form, TkvObjectRef &Ref);

    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
    std::unique_ptr<KvExecCloser> FCloser;
    KvTwinWatch FTwin;
};

void TestFObjectTwins::initTestCase()
{
    KvSubInitialize();
    KvRegisterTwinWindows();
}

void TestFObjectTwins::cleanupTestCase()
{
    KvSubFinalize();
}

void TestFObjectTwins::init()
{
    KvResetOptions();
    QString error;
    FDb = KvTwinDatabase(QStringLiteral("twins"), &error);
    QCOMPARE(error, QString());
    QCOMPARE(FDb->exec(QStringLiteral("CREATE SCHEMA dst")), QString());
    FHost.StartMain();
    Option.ShowDDL = false;
    Option.CloseDDL = true;
    FCloser = std::make_unique<KvExecCloser>();
}

void TestFObjectTwins::cleanup()
{
    FCloser.reset();
    CopyObjectList.clear();
    FHost.Stop();
    FDb.reset();
}

TfrmObject *TestFObjectTwins::connect(const QString &Schema)
{
    FHost.Form = FHost.Connect(*FDb, Schema);
    return FHost.Form;
}

bool TestFObjectTwins::begin(TfrmObject *&Form, TkvObjectRef &Ref)
{
    QFETCH(int, kind);
    QFETCH(QString, schema);
    QFETCH(QString, table);
    QFETCH(QString, name);
    if (!FTwin.Keep(*FDb))
        return false;
    Form = connect(schema);
    Ref = ref(kind, schema, table, name);
    return Form && Ref.OID != 0;
}

TkvObjectRef TestFObjectTwins::ref(int Kind, const QString &Schema, const QString &Table, const QString &Name) const
{
    TkvObjectRef r;
    r.Kind = Kind;
    r.Schema = Schema;
    r.Name = Name;
    r.Table = Table;
    r.OID = oidOf(Kind, Schema, Table, Name);
    return r;
}

void TestFObjectTwins::deleteReachesTheChosen()
{
    TfrmObject *form = nullptr;
    TkvObjectRef r;
    QVERIFY(begin(form, r));
    // CASCADE: what depends on a table (a view, another table's foreign key) is no twin of it.
    const TkvDeleteResult result = KvDeleteObjects(form, {r}, true, false);
    QVERIFY2(!result.Ended, qPrintable(result.Error));
    QCOMPARE(result.Dropped.size(), 1);
    QCOMPARE(oidOf(r.Kind, r.Schema, r.Table, r.Name), 0u);
    QCOMPARE(FTwin.Changed(), QString());
}

void TestFObjectTwins::renameReachesTheChosen()
{
    TfrmObject *form = nullptr;
    TkvObjectRef r;
    QVERIFY(begin(form, r));
    // The caption edited in the list: "renamed" names the object renamed.
    KvDialogAnswers shown;
    QVERIFY2(KvRenameCommand(form, r, QStringLiteral("renamed")), qPrintable(shown.texts.join(QLatin1Char('\n'))));
    QCOMPARE(oidOf(r.Kind, r.Schema, r.Table, QStringLiteral("renamed")), r.OID);
    QCOMPARE(oidOf(r.Kind, r.Schema, r.Table, r.Name), 0u);
    QCOMPARE(FTwin.Changed(), QString());
}

// The new name of a rename is typed: in double quotes it keeps its case and loses the quotes;
// typed as the name it already is, nothing is done.
void TestFObjectTwins::renameTakesTheNameAsTyped()
{
    TfrmObject *form = connect(QStringLiteral("tw"));
    QVERIFY(form);
    const TkvObjectRef quoted = ref(otTable, QStringLiteral("tw"), QString(), QStringLiteral("\"t\""));
    const TkvObjectRef plain = ref(otTable, QStringLiteral("tw"), QString(), QStringLiteral("t"));
    QVERIFY(quoted.OID && plain.OID);
    KvDialogAnswers shown;
    QVERIFY(!KvRenameObject(form, plain, QStringLiteral("\"t\"")));
    QVERIFY(KvRenameObject(form, quoted, QStringLiteral("\"Renamed\"")));
    QCOMPARE(oidOf(otTable, QStringLiteral("tw"), QString(), QStringLiteral("Renamed")), quoted.OID);
    QCOMPARE(oidOf(otTable, QStringLiteral("tw"), QString(), QStringLiteral("t")), plain.OID);
    QVERIFY(shown.texts.isEmpty());
}

void TestFObjectTwins::pasteCopiesTheChosen()
{
    TfrmObject *form = nullptr;
    TkvObjectRef r;
    QVERIFY(begin(form, r));
    KvCopyObjects(form, {r});
    QCOMPARE(int(CopyObjectList.size()), 1);
    TkvPasteRequest p;
    p.Source = r;
    p.SourceForm = CopyObjectList[0].Source;
    if (r.Kind == otTable) {
        // A table goes to another schema under its own name, with its indexes under theirs.
        p.NewSchema = QStringLiteral("dst");
        p.NewName = r.Name;
        p.WithIndex = true;
        p.WithData = true;
        for (const QString &index : KvTableIndexes(form, r.Schema, r.Name))
            p.IndexNames << qMakePair(index, KvFreeIndexName(form, p.NewSchema, index, r.Name, r.Name, {r.Name}));
    } else {
        // An object of a table gets a new name typed on the same table.
        p.NewSchema = r.Schema;
        p.NewName = QStringLiteral("pasted");
    }
    KvDialogAnswers yes(IDYES);
    QString error;
    QVERIFY2(KvRunPaste(form, p, &error), qPrintable(error + yes.texts.join(QLatin1Char('\n')) + FCloser->Log));
    const quint32 copy = oidOf(r.Kind, p.NewSchema, r.Table, p.NewName);
    QVERIFY(copy != 0 && copy != r.OID);
    QCOMPARE(defOf(r.Kind, copy, true), defOf(r.Kind, r.OID, true));
    QCOMPARE(oidOf(r.Kind, r.Schema, r.Table, r.Name), r.OID);
    QCOMPARE(FTwin.Changed(), QString());
}

void TestFObjectTwins::analyzeReachesTheChosen()
{
    TfrmObject *form = nullptr;
    TkvObjectRef r;
    QVERIFY(begin(form, r));
    // A table never analyzed counts -1 rows; ANALYZE counts them.
    const QString tuples = QStringLiteral("SELECT reltuples FROM pg_class WHERE oid = %1");
    QCOMPARE(FDb->scalar(tuples.arg(r.OID)), QStringLiteral("-1"));
    QString error;
    QCOMPARE(KvAnalyzeObjects(form, {r}, {}, &error), 1);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(FDb->scalar(tuples.arg(r.OID)), QStringLiteral("0"));
    if (FTwin.Oid)
        QCOMPARE(FDb->scalar(tuples.arg(FTwin.Oid)), QStringLiteral("-1"));
    QCOMPARE(FTwin.Changed(), QString());
}

void TestFObjectTwins::rebuildReachesTheChosen()
{
    TfrmObject *form = nullptr;
    TkvObjectRef r;
    QVERIFY(begin(form, r));
    const QString file = QStringLiteral("SELECT relfilenode FROM pg_class WHERE oid = %1");
    const QString before = FDb->scalar(file.arg(r.OID));
    const QString twinBefore = FTwin.Oid ? FDb->scalar(file.arg(FTwin.Oid)) : QString();
    KvDialogAnswers yes(IDYES);
    QVERIFY2(KvIndexRebuildCommand(form, {r}), qPrintable(yes.texts.join(QLatin1Char('\n'))));
    QVERIFY(FDb->scalar(file.arg(r.OID)) != before);
    if (FTwin.Oid)
        QCOMPARE(FDb->scalar(file.arg(FTwin.Oid)), twinBefore);
    QCOMPARE(FTwin.Changed(), QString());
}

void TestFObjectTwins::scriptMakesTheChosenAgain()
{
    TfrmObject *form = nullptr;
    TkvObjectRef r;
    QVERIFY(begin(form, r));
    const QString def = defOf(r.Kind, r.OID);
    // The list's script output into one file, indexes with the table.
    ScriptOption.OneScript = true;
    ScriptOption.Owner = 0; // every name with its schema
    ScriptOption.Index = r.Kind == otTable;
    ScriptOption.Grant = false;
    ScriptOption.Insert = false;
    QTemporaryDir dir;
    TkvScriptRun run;
    run.Path = dir.filePath(QStringLiteral("twin.sql"));
    const TkvScriptResult result = KvOutputScripts(form, {r}, run);
    QVERIFY2(result.Failed.isEmpty(), qPrintable(result.Failed.join(QLatin1Char('\n'))));
    QCOMPARE(result.Written, 1);
    QString script;
    QVERIFY(KvReadTextFile(run.Path, script, GetTextEncoding()));
    // The object dropped, its script made it again as it was; the twin was never touched.
    QString drop = r.Kind == otTable        ? QStringLiteral("DROP TABLE {S}.{N} CASCADE")
                   : r.Kind == otIndex      ? QStringLiteral("DROP INDEX {S}.{N}")
                   : r.Kind == otConstraint ? QStringLiteral("ALTER TABLE {S}.{T} DROP CONSTRAINT {N} CASCADE")
                   : r.Kind == otTrigger    ? QStringLiteral("DROP TRIGGER {N} ON {S}.{T}")
                                          : QStringLiteral("DROP RULE {N} ON {S}.{T}");
    drop.replace(QStringLiteral("{S}"), KvQuoteName(r.Schema)).replace(QStringLiteral("{T}"), KvQuoteName(r.Table));
    QCOMPARE(FDb->exec(drop.replace(QStringLiteral("{N}"), KvQuoteName(r.Name))), QString());
    QCOMPARE(FTwin.Changed(), QString());
    QCOMPARE(FDb->exec(script), QString());
    const quint32 again = oidOf(r.Kind, r.Schema, r.Table, r.Name);
    QVERIFY(again != 0);
    QCOMPARE(defOf(r.Kind, again), def);
    QCOMPARE(FTwin.Changed(), QString());
}

void TestFObjectTwins::logonSchemaIsTheChosen_data()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("twin");
    QTest::newRow("\"tw\"") << QStringLiteral("\"tw\"") << QStringLiteral("tw");
    QTest::newRow("tw") << QStringLiteral("tw") << QStringLiteral("\"tw\"");
}

void TestFObjectTwins::logonSchemaIsTheChosen()
{
    QFETCH(QString, schema);
    QFETCH(QString, twin);
    TfrmObject *form = connect(schema);
    QVERIFY(form);
    // The session reads names without a schema in the logon schema, and the list lets only
    // its objects be renamed.
    TkvQuery *q = form->OpenSQL(QStringLiteral("SELECT current_schema()"));
    QCOMPARE(q->AsString(0), schema);
    form->qryExec->Close();
    QCOMPARE(form->LogonSchema(), schema);
    const TkvObjectRef own{otTable, schema, QStringLiteral("t"), QString(), QString(), 0};
    const TkvObjectRef other{otTable, twin, QStringLiteral("t"), QString(), QString(), 0};
    QVERIFY(KvCanRename(own, form->LogonSchema(), form->DBVer));
    QVERIFY(!KvCanRename(other, form->LogonSchema(), form->DBVer));
}

// The list's row of a routine carries the argument types that name exactly it among its
// overloads: g(tw."ty") beside g(tw.ty), for the logon schema and another one.
void TestFObjectTwins::listRowOfAnOverloadNamesItsTypes_data()
{
    QTest::addColumn<QString>("logon");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("twinType");
    QTest::newRow("quoted type, logon schema") << "tw" << "tw.\"\"\"ty\"\"\"" << "tw.ty";
    QTest::newRow("plain type, logon schema") << "tw" << "tw.ty" << "tw.\"\"\"ty\"\"\"";
    QTest::newRow("quoted type, other schema") << "\"tw\"" << "tw.\"\"\"ty\"\"\"" << "tw.ty";
}

void TestFObjectTwins::listRowOfAnOverloadNamesItsTypes()
{
    QFETCH(QString, logon);
    QFETCH(QString, type);
    QFETCH(QString, twinType);
    const QString oidSql = QStringLiteral("SELECT oid FROM pg_proc WHERE proname = 'g' AND proargtypes[0] = %1::regtype");
    const QString oid = FDb->scalar(oidSql.arg(QuoteLiteral(type))), twin = FDb->scalar(oidSql.arg(QuoteLiteral(twinType)));
    QVERIFY(!oid.isEmpty() && !twin.isEmpty());
    TfrmObject *form = connect(logon);
    QVERIFY(form);
    QTreeWidgetItem *node = KvChildNode(KvChildNode(form->lstTree->topLevelItem(0), QStringLiteral("tw")), QStringLiteral("FUNCTION"));
    QVERIFY(node);
    form->lstTree->setCurrentItem(node);
    form->ShowObject(false);
    QTreeWidgetItem *row = nullptr;
    for (int i = 0; i < form->lstObject->topLevelItemCount(); ++i)
        if (TfrmObject::SubItem(form->lstObject->topLevelItem(i), 8) == oid)
            row = form->lstObject->topLevelItem(i);
    QVERIFY(row);
    QCOMPARE(row->text(0), QStringLiteral("g"));
    // The row as the list's delete takes it, the oid left out: the types alone must tell.
    const TkvObjectRef ref{otFunction, TfrmObject::SubItem(row, 0), row->text(0), TfrmObject::SubItem(row, 11),
                           TfrmObject::SubItem(row, 12), 0};
    const TkvDeleteResult result = KvDeleteObjects(form, {ref}, false, false);
    QVERIFY2(!result.Ended, qPrintable(result.Error + QStringLiteral(" / ") + ref.ArgTypes));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_proc WHERE oid = %1").arg(oid)), QStringLiteral("0"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_proc WHERE oid = %1").arg(twin)), QStringLiteral("1"));
}

KV_TEST_MAIN(TestFObjectTwins)
#include "test_fobject_twins.moc"
