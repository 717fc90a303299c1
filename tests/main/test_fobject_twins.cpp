// The connection window's list commands on objects whose names are complete quoted identifiers
// ("t", quotes included) beside their twins without quotes (t): delete, rename, paste, analyze,
// index rebuild, script output, print and grep of the list's row reach exactly the object chosen
// (its oid), and its twin stays as it was, while the session's search path is the one the user
// set (the other twin schema's), which every command leaves as it found it; an object's window
// compiles its text, unchanged or changed, under that path onto the object it read. The script
// output of every object of both schemas
// makes them again in an empty database. The objects and their kinds are those of
// kvtwins_testutil.h. The script output of a whole schema whose list order is not the order it
// can be made in (and of the sample schema), one file or a file for each object, runs through
// psql into an empty database whose sessions find no name without its schema. The execution
// window calls the chosen function, procedure or aggregate, not its twin; the program's reads and
// compiles inside the user's transaction block leave the session's path, once the block ends, as
// the server leaves it without them; every statement the program sends in these tests names the
// objects it reaches with their schemas (kvqualified_testutil.h).
#include "fanalyze.h"
#include "fdatagen.h"
#include "fexecprc.h"
#include "fdefine.h"
#include "ffield.h"
#include "fgrep.h"
#include "findexadviser_analysis.h"
#include "floader.h"
#include "fmain.h"
#include "fobject.h"
#include "fobjectcmd.h"
#include "fsql.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvsqlbld_model.h"
#include "kvsqlbld_read.h"
#include "rdata.h"
#include "kvdialogs_testutil.h"
#include "kvdump_testutil.h"
#include "kvexec_testutil.h"
#include "kvmemo.h"
#include "kvqualified_testutil.h"
#include "kvstdctl.h"
#include "kvsub_files.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_types.h"
#include "kvtest.h"
#include "kvtwins_testutil.h"
#include "kvwindowhost_testutil.h"

#include <QCheckBox>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

#include <libpq-fe.h>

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
    void refreshReachesTheChosen_data() { KvTwinRows(kvtRefresh); }
    void refreshReachesTheChosen();
    void scriptMakesTheChosenAgain_data() { KvTwinRows(kvtScript); }
    void scriptMakesTheChosenAgain();
    void printAndGrepReadTheChosen_data() { KvTwinRows(kvtPrint); }
    void printAndGrepReadTheChosen();
    void windowCompileKeepsTheChosen_data() { KvTwinRows(kvtCompile, true); }
    void windowCompileKeepsTheChosen();
    void windowChangeReachesTheChosen_data();
    void windowChangeReachesTheChosen();
    void scriptOfTheSchemasMakesThemAgain();
    void indexWithItsTableIsWrittenOnce_data();
    void indexWithItsTableIsWrittenOnce();
    void logonSchemaIsTheChosen_data();
    void logonSchemaIsTheChosen();
    void listRowOfAnOverloadNamesItsTypes_data();
    void listRowOfAnOverloadNamesItsTypes();
    void scriptOfASchemaRunsInAnEmptyDatabase_data();
    void scriptOfASchemaRunsInAnEmptyDatabase();
    void checkerFindsNamesWithoutSchemas_data();
    void checkerFindsNamesWithoutSchemas();
    void executionCallsTheChosen_data();
    void executionCallsTheChosen();
    void blockEndLeavesTheUsersPath_data();
    void blockEndLeavesTheUsersPath();
    void toolsReachTheChosen_data();
    void toolsReachTheChosen();
    void listReadsIgnoreTheUsersPath_data();
    void listReadsIgnoreTheUsersPath();
    void handedTextsReachTheChosen_data();
    void handedTextsReachTheChosen();

private:
    quint32 oidOf(int Kind, const QString &Schema, const QString &Table, const QString &Name) const
    {
        return KvTwinOid(*FDb, Kind, Schema, Table, Name);
    }
    QString defOf(int Kind, quint32 Oid, bool Copy = false) const { return KvTwinDef(*FDb, Kind, Oid, Copy); }
    // The row of the connection window's list (the tree's node of the schema and kind, shown
    // anew) that shows the object, selected alone; null when the list shows none.
    QTreeWidgetItem *listRow(int Kind, const QString &Schema, const QString &Table, const QString &Name) const;
    // The row of the list as it is that shows the object; null when none does.
    QTreeWidgetItem *findRow(int Kind, const QString &Schema, const QString &Table, const QString &Name) const;
    // The object of a list row as the list's commands take it.
    static TkvObjectRef rowRef(const QTreeWidgetItem *Row);
    // The list's reference to the object, from its row.
    TkvObjectRef ref(int Kind, const QString &Schema, const QString &Table, const QString &Name) const;
    // Drops the object the script of Ref's row made, runs Script and checks that it made the
    // object again as Def describes it, its twin untouched.
    void remakeFromScript(const TkvObjectRef &Ref, const QString &Def, const QString &Script);
    // A connection window whose logon schema is Schema (names without a schema are read there).
    TfrmObject *connect(const QString &Schema);
    // The current row's object as the list names it, through a connection window of its
    // schema whose session then takes the user's path (setUserPath); its twin kept to compare.
    // False when either cannot be had.
    bool begin(TfrmObject *&Form, TkvObjectRef &Ref);
    // The user sets the search path of the other twin schema (tw for "tw", "tw" for any other)
    // on Form's session, as in its SQL window: names without a schema find the namesakes there;
    // ahead of them the catalogue's own schema, and ahead of that a schema of views named like the
    // catalogue's tables, which no statement of the program's may read (KvShadowReads).
    void setUserPath(TfrmObject *Form, const QString &Schema);
    // Every row of the connection window's list, all its columns, in list order.
    QStringList listRows() const;
    // Runs Text in a new SQL window of Form, the bind variables given their values by name;
    // the window (its result queries read) or null when the run failed.
    TfrmSQL *runInSQLWindow(TfrmObject *Form, const QString &Text, const QMap<QString, QString> &Binds);
    // The current row's object in its definition window on the page of Mode, opened through Form.
    TkvDefineForm *openWindow(TfrmObject *Form, TOpenMode Mode);
    // Runs Command (true when it ran) and checks that the chosen relation's rows went to a new
    // file (REINDEX, REFRESH) while the twin's stayed in theirs, and the user's path kept.
    void writesANewFile(TfrmObject *Form, const TkvObjectRef &Ref, const std::function<bool()> &Command);

    std::unique_ptr<KvTestDatabase> FTemplate; // the fixture every test's FDb is a copy of
    KvUserObjects FTemplateObjects; // the user's objects of the fixture, the shadow schema's left out
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
    std::unique_ptr<KvExecCloser> FCloser;
    KvTwinWatch FTwin;
    QString FUserPath; // the search path setUserPath set, as the server shows it
    // What the program sends on the twin database's sessions, and the user's objects there.
    std::unique_ptr<KvStatementRecorder> FStatements;
    KvUserObjects FObjects;
};

namespace {

// What a definition window shows of its object's definition: its source text; for a window
// without a source page (a constraint's) the texts of its editors and boxes.
QString shownText(TkvDefineForm *W)
{
    if (W->txtSource)
        return W->txtSource->text();
    QStringList texts;
    for (TkvMemo *m : W->findChildren<TkvMemo *>())
        texts << m->objectName() + QLatin1Char('=') + m->text();
    for (QComboBox *c : W->findChildren<QComboBox *>())
        texts << c->objectName() + QLatin1Char('=') + c->currentText();
    return texts.join(QLatin1Char('\n'));
}

// The session's search path of a connection window.
QString searchPathOf(TfrmObject *Form)
{
    TkvQuery *q = Form->OpenSQL(QStringLiteral("SHOW search_path"));
    const QString path = q->AsString(0);
    Form->qryExec->Close();
    return path;
}

} // namespace

void TestFObjectTwins::initTestCase()
{
    KvSubInitialize();
    KvRegisterTwinWindows();
    KvRegisterExecProcWindow();
    // The database every test copies: the fixture, the schema dst for pastes, and views named
    // like the catalogue's tables that the program reads, for the user's path. No session stays
    // on it, so that it can be copied.
    QString error;
    FTemplate = KvTwinDatabase(QStringLiteral("twins_template"), &error);
    QCOMPARE(error, QString());
    QCOMPARE(FTemplate->exec(QStringLiteral("CREATE SCHEMA dst")), QString());
    FTemplateObjects = KvReadUserObjects(*FTemplate);
    QCOMPARE(KvMakeShadowCatalogue(*FTemplate, QStringLiteral("shadow")), QString());
}

void TestFObjectTwins::cleanupTestCase()
{
    FTemplate.reset();
    KvSubFinalize();
}

void TestFObjectTwins::init()
{
    KvResetOptions();
    // The checker's cases read statements alone: no database, no windows (the walk's time).
    if (QLatin1String(QTest::currentTestFunction()) == QLatin1String("checkerFindsNamesWithoutSchemas"))
        return;
    QVERIFY(FTemplate);
    QString error;
    FDb = KvTwinCopy(*FTemplate, QStringLiteral("twins"), &error);
    QCOMPARE(error, QString());
    FObjects = FTemplateObjects;
    FStatements = std::make_unique<KvStatementRecorder>(KvSessionsOf(*FDb));
    FHost.StartMain();
    Option.ShowDDL = false;
    Option.CloseDDL = true;
    FCloser = std::make_unique<KvExecCloser>();
}

void TestFObjectTwins::cleanup()
{
    // Every statement the program sent in the test named the objects it reached with their
    // schemas (those it made or renamed included).
    QStringList unqualified;
    QString shadow = QStringLiteral("0");
    if (FDb) {
        // The shadow schema is no object of the user's the checker looks for.
        shadow = KvShadowReads(*FDb, QStringLiteral("shadow"));
        FDb->exec(QStringLiteral("DROP SCHEMA IF EXISTS shadow CASCADE"));
    }
    if (FStatements && FDb) {
        KvUserObjects objects = FObjects;
        objects.add(KvReadUserObjects(*FDb));
        unqualified = FStatements->unqualified(objects);
    }
    FStatements.reset();
    FCloser.reset();
    CopyObjectList.clear();
    FHost.Stop();
    FDb.reset();
    QVERIFY2(unqualified.isEmpty(), qPrintable(unqualified.join(QLatin1Char('\n'))));
    // No statement of the program's read the catalogue through the user's path.
    QCOMPARE(shadow, QStringLiteral("0"));
}

QStringList TestFObjectTwins::listRows() const
{
    QStringList rows;
    QTreeWidget *list = FHost.Form->lstObject;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c)
            cells << list->topLevelItem(i)->text(c);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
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
    if (!Form)
        return false;
    setUserPath(Form, schema);
    Ref = ref(kind, schema, table, name);
    return Ref.OID != 0;
}

void TestFObjectTwins::setUserPath(TfrmObject *Form, const QString &Schema)
{
    const QString other = Schema == QLatin1String("tw") ? QStringLiteral("\"tw\"") : QStringLiteral("tw");
    Form->ExecuteSQL(QStringLiteral("SET search_path TO shadow, pg_catalog, ") + KvQuoteName(other));
    FUserPath = searchPathOf(Form);
}

TkvDefineForm *TestFObjectTwins::openWindow(TfrmObject *Form, TOpenMode Mode)
{
    QFETCH(int, kind);
    QFETCH(QString, schema);
    QFETCH(QString, table);
    QFETCH(QString, name);
    const bool routine = kind == otFunction || kind == otProcedure || kind == otAggregate;
    const quint32 oid = routine ? oidOf(kind, schema, table, name) : 0;
    return qobject_cast<TkvDefineForm *>(Form->OpenObject(kind, schema, name, Mode, false, 0, oid, table));
}

QTreeWidgetItem *TestFObjectTwins::listRow(int Kind, const QString &Schema, const QString &Table, const QString &Name) const
{
    if (!FHost.ShowList(Schema, GetObjectTypeName(quint8(Kind))))
        return nullptr;
    FHost.Form->lstObject->clearSelection();
    QTreeWidgetItem *row = findRow(Kind, Schema, Table, Name);
    if (row)
        row->setSelected(true);
    return row;
}

QTreeWidgetItem *TestFObjectTwins::findRow(int Kind, const QString &Schema, const QString &Table, const QString &Name) const
{
    const quint32 oid = oidOf(Kind, Schema, Table, Name);
    QTreeWidget *list = FHost.Form->lstObject;
    for (int i = 0; oid && i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = list->topLevelItem(i);
        // A routine's or type's row carries its oid; the other rows name the object and its table.
        const quint32 rowOid = TfrmObject::SubItem(row, 8).toUInt();
        const bool onTable = Kind == otTrigger || Kind == otConstraint || Kind == otRule;
        if (rowOid ? rowOid == oid : row->text(0) == Name && (!onTable || TfrmObject::SubItem(row, 11) == Table))
            return row;
    }
    return nullptr;
}

TkvObjectRef TestFObjectTwins::rowRef(const QTreeWidgetItem *Row)
{
    return TkvObjectRef{Row->data(0, Qt::UserRole).toInt(), TfrmObject::SubItem(Row, 0), Row->text(0), TfrmObject::SubItem(Row, 11),
                        TfrmObject::SubItem(Row, 12), TfrmObject::SubItem(Row, 8).toUInt()};
}

TkvObjectRef TestFObjectTwins::ref(int Kind, const QString &Schema, const QString &Table, const QString &Name) const
{
    const QTreeWidgetItem *row = listRow(Kind, Schema, Table, Name);
    if (!row)
        return TkvObjectRef{};
    TkvObjectRef r = rowRef(row);
    // Only routines and types carry their oid in the list: the test knows the others' too.
    if (!r.OID)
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
    QCOMPARE(searchPathOf(form), FUserPath);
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
    QCOMPARE(searchPathOf(form), FUserPath);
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
    // A table goes to another schema under its own name (as the paste offers it), with its
    // indexes under theirs; an object of a table gets a new name typed on the same table; any
    // other object goes both ways, but for an aggregate, whose copy in another schema names its
    // state function in that schema.
    const bool onTable = r.Kind == otTrigger || r.Kind == otRule;
    QList<std::pair<QString, QString>> targets; // schema and name of each copy
    if (!onTable && r.Kind != otAggregate)
        targets << std::pair{QStringLiteral("dst"), r.Name};
    if (r.Kind != otTable)
        targets << std::pair{r.Schema, QStringLiteral("pasted")};
    for (const auto &[schema, name] : targets) {
        TkvPasteRequest p;
        p.Source = r;
        p.SourceForm = CopyObjectList[0].Source;
        p.NewSchema = schema;
        p.NewName = name;
        if (r.Kind == otTable) {
            p.WithIndex = true;
            p.WithData = true;
            for (const QString &index : KvTableIndexes(form, r.Schema, r.Name))
                p.IndexNames << qMakePair(index, KvFreeIndexName(form, p.NewSchema, index, r.Name, r.Name, {r.Name}));
        }
        KvDialogAnswers yes(IDYES);
        QString error;
        QVERIFY2(KvRunPaste(form, p, &error), qPrintable(error + yes.texts.join(QLatin1Char('\n')) + FCloser->Log));
        const quint32 copy = oidOf(r.Kind, p.NewSchema, r.Table, p.NewName);
        QVERIFY2(copy != 0 && copy != r.OID, qPrintable(p.NewSchema + QLatin1Char('.') + p.NewName));
        QCOMPARE(defOf(r.Kind, copy, true), defOf(r.Kind, r.OID, true));
        QCOMPARE(oidOf(r.Kind, r.Schema, r.Table, r.Name), r.OID);
        QCOMPARE(FTwin.Changed(), QString());
        QCOMPARE(searchPathOf(form), FUserPath);
    }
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
    QCOMPARE(searchPathOf(form), FUserPath);
}

void TestFObjectTwins::rebuildReachesTheChosen()
{
    TfrmObject *form = nullptr;
    TkvObjectRef r;
    QVERIFY(begin(form, r));
    writesANewFile(form, r, [&] { return KvIndexRebuildCommand(form, {r}); });
}

// The materialized view window's REFRESH makes the rows of the chosen view again (a new file),
// the twin's file stays.
void TestFObjectTwins::refreshReachesTheChosen()
{
    TfrmObject *form = nullptr;
    TkvObjectRef r;
    QVERIFY(begin(form, r));
    auto *w = qobject_cast<TfrmMView *>(openWindow(form, omDefine));
    QVERIFY(w);
    writesANewFile(form, r, [w] { return w->actSendCommandExecute(); });
}

void TestFObjectTwins::writesANewFile(TfrmObject *Form, const TkvObjectRef &Ref, const std::function<bool()> &Command)
{
    const QString file = QStringLiteral("SELECT relfilenode FROM pg_class WHERE oid = %1");
    const QString before = FDb->scalar(file.arg(Ref.OID));
    const QString twinBefore = FTwin.Oid ? FDb->scalar(file.arg(FTwin.Oid)) : QString();
    KvDialogAnswers yes(IDYES);
    QVERIFY2(Command(), qPrintable(yes.texts.join(QLatin1Char('\n'))));
    QVERIFY(FDb->scalar(file.arg(Ref.OID)) != before);
    if (FTwin.Oid)
        QCOMPARE(FDb->scalar(file.arg(FTwin.Oid)), twinBefore);
    QCOMPARE(FTwin.Changed(), QString());
    QCOMPARE(searchPathOf(Form), FUserPath);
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
    QCOMPARE(searchPathOf(form), FUserPath);
    QString script;
    QVERIFY(KvReadTextFile(run.Path, script, GetTextEncoding()));
    remakeFromScript(r, def, script);
}

void TestFObjectTwins::remakeFromScript(const TkvObjectRef &Ref, const QString &Def, const QString &Script)
{
    // The object dropped, its script made it again as it was; the twin was never touched.
    QString drop;
    switch (Ref.Kind) {
    case otTable:
        drop = QStringLiteral("DROP TABLE {S}.{N} CASCADE");
        break;
    case otIndex:
        drop = QStringLiteral("DROP INDEX {S}.{N}");
        break;
    case otConstraint:
        drop = QStringLiteral("ALTER TABLE {S}.{T} DROP CONSTRAINT {N} CASCADE");
        break;
    case otTrigger:
        drop = QStringLiteral("DROP TRIGGER {N} ON {S}.{T}");
        break;
    case otRule:
        drop = QStringLiteral("DROP RULE {N} ON {S}.{T}");
        break;
    case otView:
        drop = QStringLiteral("DROP VIEW {S}.{N}");
        break;
    case otMView:
        drop = QStringLiteral("DROP MATERIALIZED VIEW {S}.{N}");
        break;
    case otSequence:
        drop = QStringLiteral("DROP SEQUENCE {S}.{N}");
        break;
    case otType:
        // A routine taking the composite type goes with it: it is no twin of the type.
        drop = QStringLiteral("DROP TYPE {S}.{N} CASCADE");
        break;
    default:
        // A routine by its oid, named as the server names it.
        drop = QStringLiteral("DROP ROUTINE ") + FDb->scalar(QStringLiteral("SELECT %1::regprocedure").arg(Ref.OID));
        break;
    }
    drop.replace(QStringLiteral("{S}"), KvQuoteName(Ref.Schema)).replace(QStringLiteral("{T}"), KvQuoteName(Ref.Table));
    QCOMPARE(FDb->exec(drop.replace(QStringLiteral("{N}"), KvQuoteName(Ref.Name))), QString());
    QCOMPARE(oidOf(Ref.Kind, Ref.Schema, Ref.Table, Ref.Name), 0u);
    QCOMPARE(FTwin.Changed(), QString());
    // The scripts are written for the session of the connection window: a view's query names
    // the objects of its logon schema without the schema.
    const QString error = FDb->exec(QStringLiteral("SET search_path = %1;\n%2;\nRESET search_path").arg(KvQuoteName(Ref.Schema), Script));
    QVERIFY2(error.isEmpty(), qPrintable(error + QLatin1Char('\n') + Script));
    const quint32 again = oidOf(Ref.Kind, Ref.Schema, Ref.Table, Ref.Name);
    QVERIFY(again != 0);
    QCOMPARE(defOf(Ref.Kind, again), Def);
    QCOMPARE(FTwin.Changed(), QString());
}

// Print and grep read the DDL of the list's row: print prints what remakes exactly the chosen
// object, and a grep of the selected row for the line that makes the object keeps the row (and
// drops its twin's row, whose DDL makes another object).
void TestFObjectTwins::printAndGrepReadTheChosen()
{
    TfrmObject *form = nullptr;
    TkvObjectRef r;
    QVERIFY(begin(form, r));
    QFETCH(int, kind);
    QFETCH(QString, schema);
    QFETCH(QString, table);
    QFETCH(QString, name);
    ScriptOption.Owner = 0; // every name with its schema
    ScriptOption.Index = false;
    const QString def = defOf(r.Kind, r.OID);
    QTreeWidgetItem *row = listRow(kind, schema, table, name);
    QVERIFY(row);
    const int index = form->lstObject->indexOfTopLevelItem(row);
    const QStringList printed = form->ObjectDDL(form->Row(index));
    // The line that names the object: its name as a word of its own.
    const QRegularExpression word(QStringLiteral("(^|[ .])(") + QRegularExpression::escape(KvQuoteName(r.Name)) + QLatin1Char('|') +
                                  QRegularExpression::escape(KvServerQuoted(r.Name)) + QStringLiteral(")($|[ (;])"));
    QString made;
    for (const QString &line : printed)
        if (made.isEmpty() && line.contains(word))
            made = line;
    QVERIFY2(!made.isEmpty(), qPrintable(printed.join(QLatin1Char('\n'))));
    // The twin's row in the same list is searched as well.
    if (FTwin.Oid && FTwin.Schema == schema && FTwin.Table == table) {
        QTreeWidgetItem *twin = findRow(kind, schema, table, FTwin.Name);
        QVERIFY(twin);
        twin->setSelected(true);
    }
    TfrmGrep::ExecHook() = [&made](TfrmGrep *Dialog) {
        Dialog->txtGrepWord->setText(made);
        Dialog->SetMode(0);
        Dialog->chkCharCase->setChecked(true);
        Dialog->btnOkClick();
    };
    struct Unhook {
        ~Unhook() { TfrmGrep::ExecHook() = nullptr; }
    } unhook;
    {
        KvDialogAnswers shown;
        form->actGrepExecute();
        QCOMPARE(shown.texts, QStringList{QStringLiteral("検索を完了しました。")});
    }
    QStringList kept;
    for (int i = 0; i < form->lstObject->topLevelItemCount(); ++i)
        kept << form->lstObject->topLevelItem(i)->text(0);
    QCOMPARE(kept, QStringList{r.Name});
    QCOMPARE(searchPathOf(form), FUserPath);
    remakeFromScript(r, def, printed.join(QLatin1Char('\n')));
}

// The window opened with the session's path the logon schema's shows the object's text; the
// user then sets the other twin schema's path (where a name without a schema finds a namesake) and
// compiles that text unchanged: the object is made again as it was (or kept), its twin untouched
// and the user's path kept. Opened again, the window shows the text it showed first. A table
// compiles from its definition page (its source text would make it again around a copy of its
// rows), a constraint from the only page it has.
void TestFObjectTwins::windowCompileKeepsTheChosen()
{
    QFETCH(int, kind);
    QFETCH(QString, schema);
    QFETCH(QString, table);
    QFETCH(QString, name);
    QVERIFY(FTwin.Keep(*FDb));
    TfrmObject *form = connect(schema);
    QVERIFY(form);
    const quint32 oid = oidOf(kind, schema, table, name);
    QVERIFY(oid != 0);
    const QString def = defOf(kind, oid);
    QPointer<TkvDefineForm> w = openWindow(form, omSource);
    QVERIFY(w);
    const QString read = shownText(w);
    QVERIFY(!read.trimmed().isEmpty());
    if (kind == otTable)
        w->pagObject->setCurrentIndex(0);
    setUserPath(form, schema);
    KvDialogAnswers yes(IDYES);
    w->Compile(w->actCompile);
    const QString said = yes.texts.join(QLatin1Char('\n')) + FCloser->Log;
    for (const QString &text : yes.texts)
        QVERIFY2(text == TkvDefineForm::NoChangeText() || text == QStringLiteral("コンパイルは正常に終了しました。"), qPrintable(said));
    QVERIFY2(!w->Modified(), qPrintable(said));
    const quint32 now = oidOf(kind, schema, table, name);
    QVERIFY2(now != 0, qPrintable(said));
    if (yes.shown(TkvDefineForm::NoChangeText()))
        QCOMPARE(now, oid);
    QCOMPARE(defOf(kind, now), def);
    QCOMPARE(FTwin.Changed(), QString());
    QCOMPARE(searchPathOf(form), FUserPath);
    // Opened again under the user's path (an aggregate's window closes after its text ran): the
    // text the window showed under the logon schema's.
    if (w)
        w->CloseWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(!w);
    w = openWindow(form, omSource);
    QVERIFY(w);
    QCOMPARE(shownText(w), read);
    QCOMPARE(searchPathOf(form), FUserPath);
}

// Objects with their twins and a change made in their windows once the user has set the other
// twin schema's path, in the window of every kind that compiles: Find replaced by Replace in the
// source text, or in the page's statement editor where there is no source page (a constraint);
// the comment box takes Replace when Find is empty. The object's description then holds Expect.
void TestFObjectTwins::windowChangeReachesTheChosen_data()
{
    KvTwinColumns();
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replace");
    QTest::addColumn<QString>("expect");
    const QString tw = QStringLiteral("tw"), t = QStringLiteral("t"), qt = QStringLiteral("\"t\"");
    QTest::newRow("table \"t\", comment") << int(otTable) << tw << QString() << qt << tw << QString() << t << QString()
                                          << QStringLiteral("changed") << QStringLiteral("| changed |");
    QTest::newRow("view v, comment") << int(otView) << tw << QString() << QStringLiteral("v") << tw << QString()
                                     << QStringLiteral("\"v\"") << QString() << QStringLiteral("changed")
                                     << QStringLiteral("| changed");
    QTest::newRow("trigger trg, events") << int(otTrigger) << tw << t << QStringLiteral("trg") << tw << t << QStringLiteral("\"trg\"")
                                         << QStringLiteral("BEFORE INSERT") << QStringLiteral("BEFORE INSERT OR DELETE")
                                         << QStringLiteral("INSERT OR DELETE");
    QTest::newRow("index \"i\", order") << int(otIndex) << tw << t << QStringLiteral("\"i\"") << tw << t << QStringLiteral("i")
                                        << QStringLiteral("\"\"\"c\"\"\")") << QStringLiteral("\"\"\"c\"\"\" DESC)")
                                        << QStringLiteral("DESC");
    QTest::newRow("rule r_q, condition") << int(otRule) << tw << t << QStringLiteral("r_q") << tw << t << QStringLiteral("\"r_q\"")
                                         << QStringLiteral("< 0") << QStringLiteral("< 5") << QStringLiteral("< 5");
    QTest::newRow("function \"f\", body") << int(otFunction) << tw << QString() << QStringLiteral("\"f\"") << tw << QString()
                                          << QStringLiteral("f") << QStringLiteral("a + 2") << QStringLiteral("a + 25")
                                          << QStringLiteral("a + 25");
    QTest::newRow("procedure p, body") << int(otProcedure) << tw << QString() << QStringLiteral("p") << tw << QString()
                                       << QStringLiteral("\"p\"") << QStringLiteral("SELECT a") << QStringLiteral("SELECT a + 7")
                                       << QStringLiteral("a + 7");
    QTest::newRow("aggregate \"agg\", initial value") << int(otAggregate) << tw << QString() << QStringLiteral("\"agg\"") << tw
                                                     << QString() << QStringLiteral("agg") << QStringLiteral("= '1'")
                                                     << QStringLiteral("= '4'") << QStringLiteral(" integer 4");
    QTest::newRow("materialized view mv, comment") << int(otMView) << tw << QString() << QStringLiteral("mv") << tw << QString()
                                                   << QStringLiteral("\"mv\"") << QString() << QStringLiteral("changed")
                                                   << QStringLiteral("| changed");
    QTest::newRow("sequence s, increment") << int(otSequence) << tw << QString() << QStringLiteral("s") << tw << QString()
                                           << QStringLiteral("\"s\"") << QStringLiteral("INCREMENT 1")
                                           << QStringLiteral("INCREMENT 3") << QStringLiteral(" 10 3 ");
    QTest::newRow("check ck, expression") << int(otConstraint) << tw << t << QStringLiteral("ck") << tw << t
                                          << QStringLiteral("\"ck\"") << QStringLiteral("> 0") << QStringLiteral("> 5")
                                          << QStringLiteral("> 5");
}

void TestFObjectTwins::windowChangeReachesTheChosen()
{
    QFETCH(int, kind);
    QFETCH(QString, schema);
    QFETCH(QString, table);
    QFETCH(QString, name);
    QFETCH(QString, find);
    QFETCH(QString, replace);
    QFETCH(QString, expect);
    QVERIFY(FTwin.Keep(*FDb));
    TfrmObject *form = connect(schema);
    QVERIFY(form);
    TkvDefineForm *w = openWindow(form, find.isEmpty() ? omDefine : omSource);
    QVERIFY(w);
    setUserPath(form, schema);
    if (find.isEmpty()) {
        auto *comment = w->findChild<TkvStrEdit *>(QStringLiteral("txtComment"));
        QVERIFY(comment);
        comment->setText(replace);
        w->SetModified(true);
    } else {
        // The source page, or (a constraint) the page's own statement editor.
        TkvMemo *editor = w->txtSource;
        QStringList seen;
        for (TkvMemo *m : w->findChildren<TkvMemo *>()) {
            if (editor)
                break;
            seen << m->text();
            if (m->text().contains(find) && !m->isReadOnly())
                editor = m;
        }
        QVERIFY2(editor, qPrintable(seen.join(QStringLiteral("\n--\n"))));
        const QString text = editor->text();
        QVERIFY2(text.contains(find), qPrintable(text));
        editor->setText(QString(text).replace(find, replace));
        if (editor != w->txtSource)
            w->SetModified(true);
    }
    KvDialogAnswers yes(IDYES);
    w->Compile(w->actCompile);
    const QString said = yes.texts.join(QLatin1Char('\n')) + FCloser->Log;
    QVERIFY2(yes.shown(QStringLiteral("コンパイルは正常に終了しました。")), qPrintable(said));
    const quint32 now = oidOf(kind, schema, table, name);
    QVERIFY2(now != 0, qPrintable(said));
    QVERIFY2(defOf(kind, now).contains(expect), qPrintable(defOf(kind, now) + QLatin1Char('\n') + said));
    QCOMPARE(FTwin.Changed(), QString());
    QCOMPARE(searchPathOf(form), FUserPath);
}

// The list's script output of every object of the schemas tw and "tw" (the list of each schema,
// every kind; a constraint's lines are its table's), run in an order their dependencies allow
// into an empty database, makes both schemas again as pg_dump shows them.
void TestFObjectTwins::scriptOfTheSchemasMakesThemAgain()
{
    Option.ShowLevel1 = true;
    TfrmObject *form = connect(QStringLiteral("tw"));
    QVERIFY(form);
    QList<TkvObjectRef> objects;
    for (const QString &schema : {QStringLiteral("tw"), QStringLiteral("\"tw\"")}) {
        QVERIFY(FHost.ShowList(schema));
        for (int i = 0; i < form->lstObject->topLevelItemCount(); ++i) {
            const TkvObjectRef r = rowRef(form->lstObject->topLevelItem(i));
            QCOMPARE(r.Schema, schema);
            if (r.Kind != otConstraint)
                objects << r;
        }
    }
    // The order in which the scripts can run: what an object reads comes before it.
    const QList<int> order{otType, otSequence, otFunction, otAggregate, otProcedure, otTable, otView, otMView, otIndex, otTrigger, otRule};
    const auto rank = [&](const TkvObjectRef &r) {
        // A table whose foreign key refers to another table comes after the tables.
        const bool refers = r.Kind == otTable &&
            FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_constraint WHERE contype = 'f' AND conrelid = %1")
                            .arg(oidOf(otTable, r.Schema, QString(), r.Name))) != QLatin1String("0");
        return int(order.indexOf(r.Kind)) * 2 + (refers ? 1 : 0);
    };
    for (const TkvObjectRef &r : objects)
        QVERIFY2(order.contains(r.Kind), qPrintable(QStringLiteral("kind %1: %2").arg(r.Kind).arg(r.Name)));
    std::stable_sort(objects.begin(), objects.end(), [&](const TkvObjectRef &a, const TkvObjectRef &b) { return rank(a) < rank(b); });
    for (int kind : order)
        QVERIFY2(std::any_of(objects.begin(), objects.end(), [kind](const TkvObjectRef &r) { return r.Kind == kind; }),
                 qPrintable(QStringLiteral("no object of kind %1 listed").arg(kind)));

    ScriptOption.OneScript = true;
    ScriptOption.Owner = 0;
    ScriptOption.Index = false; // the indexes are objects of the selection
    ScriptOption.Grant = false;
    ScriptOption.Insert = false;
    QTemporaryDir dir;
    TkvScriptRun run;
    run.Path = dir.filePath(QStringLiteral("schemas.sql"));
    const TkvScriptResult result = KvOutputScripts(form, objects, run);
    QVERIFY2(result.Failed.isEmpty(), qPrintable(result.Failed.join(QLatin1Char('\n'))));
    QString script;
    QVERIFY(KvReadTextFile(run.Path, script, GetTextEncoding()));

    KvTestDatabase empty(QStringLiteral("twins_made"));
    KV_REQUIRE_DB(empty);
    QCOMPARE(empty.exec(QStringLiteral("CREATE SCHEMA tw; CREATE SCHEMA \"\"\"tw\"\"\"")), QString());
    const QString error = empty.exec(QStringLiteral("SET search_path = tw;\n") + script);
    QVERIFY2(error.isEmpty(), qPrintable(error + QLatin1Char('\n') + script));
    // pg_dump reads a quote inside a quoted pattern doubled, as SQL does.
    for (const QString &pattern : {QStringLiteral("tw"), QStringLiteral("\"\"\"tw\"\"\"")}) {
        const QString made = KvDumpSchema(empty, pattern), original = KvDumpSchema(*FDb, pattern);
        QVERIFY2(original.contains(QStringLiteral("CREATE TABLE")), qPrintable(original));
        QCOMPARE(made, original);
    }
}

// An index selected together with its table, whose script writes the index already (always for
// a materialized view, with the option Index for a table), is left out of the run: the one file
// makes it once.
void TestFObjectTwins::indexWithItsTableIsWrittenOnce_data()
{
    QTest::addColumn<int>("tableKind");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("index");
    QTest::addColumn<bool>("withIndexes");
    QTest::addColumn<bool>("skipped");
    QTest::newRow("materialized view") << int(otMView) << "\"mv\"" << "\"mvi\"" << false << true;
    QTest::newRow("table, indexes with it") << int(otTable) << "t" << "\"i\"" << true << true;
    QTest::newRow("table alone") << int(otTable) << "t" << "\"i\"" << false << false;
}

void TestFObjectTwins::indexWithItsTableIsWrittenOnce()
{
    QFETCH(int, tableKind);
    QFETCH(QString, table);
    QFETCH(QString, index);
    QFETCH(bool, withIndexes);
    QFETCH(bool, skipped);
    TfrmObject *form = connect(QStringLiteral("tw"));
    QVERIFY(form);
    const TkvObjectRef t = ref(tableKind, QStringLiteral("tw"), QString(), table), i = ref(otIndex, QStringLiteral("tw"), table, index);
    QVERIFY(t.OID && i.OID);
    ScriptOption.OneScript = true;
    ScriptOption.Owner = 0;
    ScriptOption.Index = withIndexes;
    ScriptOption.Grant = false;
    QTemporaryDir dir;
    TkvScriptRun run;
    run.Path = dir.filePath(QStringLiteral("both.sql"));
    const TkvScriptResult result = KvOutputScripts(form, {t, i}, run);
    QVERIFY2(result.Failed.isEmpty(), qPrintable(result.Failed.join(QLatin1Char('\n'))));
    QCOMPARE(result.Skipped, skipped ? QStringList{QStringLiteral("tw.") + index} : QStringList());
    QString script;
    QVERIFY(KvReadTextFile(run.Path, script, GetTextEncoding()));
    const QRegularExpression made(QStringLiteral("INDEX ") + QRegularExpression::escape(KvQuoteName(index)) + QStringLiteral("\\s+ON "));
    QVERIFY2(script.count(made) == 1, qPrintable(script));
    // The file makes both again where they were dropped.
    const QString drop = tableKind == otMView ? QStringLiteral("DROP MATERIALIZED VIEW tw.%1") : QStringLiteral("DROP TABLE tw.%1 CASCADE");
    QCOMPARE(FDb->exec(drop.arg(KvQuoteName(table))), QString());
    QCOMPARE(FDb->exec(QStringLiteral("SET search_path = tw;\n%1;\nRESET search_path").arg(script)), QString());
    QVERIFY(oidOf(otIndex, QStringLiteral("tw"), table, index) != 0);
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

// A schema made from a file of the source tree (its logon schema), the list's script output of
// every object of it and of the schema itself, in one file or a file each; Before is listed ahead
// of After, which it needs.
void TestFObjectTwins::scriptOfASchemaRunsInAnEmptyDatabase_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("schema");
    QTest::addColumn<bool>("oneFile");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    const QString order = QStringLiteral("fixtures/script_order_fixture.sql"), sample = QStringLiteral("../scripts/sample.sql");
    QTest::newRow("out of order, one file") << order << QStringLiteral("so") << true << QStringLiteral("child") << QStringLiteral("colprops");
    QTest::newRow("out of order, a file each") << order << QStringLiteral("so") << false << QStringLiteral("overview") << QStringLiteral("pairs");
    QTest::newRow("sample, one file") << sample << QStringLiteral("shop") << true << QStringLiteral("order_line") << QStringLiteral("orders");
    QTest::newRow("sample, a file each") << sample << QStringLiteral("shop") << false << QStringLiteral("order_line") << QStringLiteral("orders");
}

// The script, run as written (psql -1, stopping at the first error) into an empty database in a
// session that finds no name without its schema, makes the schema again as pg_dump shows it; the
// files of their own run one by one, each alone, in the order one file would hold them. The
// connection window's session keeps its search path.
void TestFObjectTwins::scriptOfASchemaRunsInAnEmptyDatabase()
{
    QFETCH(QString, source);
    QFETCH(QString, schema);
    QFETCH(bool, oneFile);
    QFETCH(QString, before);
    QFETCH(QString, after);
    KvTestDatabase original(QStringLiteral("sorder"));
    KV_REQUIRE_DB(original);
    QFile file(KvTestSourceFile(source));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    QCOMPARE(original.exec(QString::fromUtf8(file.readAll())), QString());

    Option.ShowLevel1 = true;
    FHost.Form = FHost.Connect(original, schema);
    TfrmObject *form = FHost.Form;
    QVERIFY(form);
    QVERIFY(FHost.ShowList(schema));
    // The whole list as Ctrl+A selects it: tables with their constraints, indexes and triggers
    // listed as objects of their own beside them, views, routines, sequences.
    QList<TkvObjectRef> objects;
    QStringList names;
    QSet<int> kinds;
    for (int i = 0; i < form->lstObject->topLevelItemCount(); ++i) {
        const TkvObjectRef r = rowRef(form->lstObject->topLevelItem(i));
        objects << r;
        names << r.Name;
        kinds.insert(r.Kind);
    }
    for (int kind : {otTable, otConstraint, otIndex, otView, otFunction})
        QVERIFY2(kinds.contains(kind), qPrintable(GetObjectTypeName(static_cast<quint8>(kind))));
    objects << TkvObjectRef{otSchema, QString(), schema, QString(), QString(), 0};
    // The list does not hold them in the order they can be made in.
    QVERIFY2(names.contains(before) && names.contains(after) && names.indexOf(before) < names.indexOf(after),
             qPrintable(names.join(QLatin1Char(' '))));

    ScriptOption.OneScript = oneFile;
    ScriptOption.Dir = !oneFile;
    ScriptOption.SameName = true;
    ScriptOption.Owner = 0; // every name with its schema
    ScriptOption.Index = false; // the indexes are objects of the list
    ScriptOption.Grant = false;
    ScriptOption.Insert = false;
    QTemporaryDir dir;
    TkvScriptRun run;
    run.Path = oneFile ? dir.filePath(QStringLiteral("schema.sql")) : dir.path() + QLatin1Char('/');
    const QString path = searchPathOf(form);
    const TkvScriptResult result = KvOutputScripts(form, objects, run);
    QVERIFY2(result.Failed.isEmpty(), qPrintable(result.Failed.join(QLatin1Char('\n'))));
    QCOMPARE(searchPathOf(form), path);

    // The files in the order the run gives: one, or an object's own file each.
    const QStringList files = result.Files;
    QCOMPARE(files.size(), oneFile ? 1 : result.Written);
    KvTestDatabase made(QStringLiteral("sorder_made"));
    KV_REQUIRE_DB(made);
    for (const QString &f : files) {
        QString output, script;
        const bool ran = KvRunScriptFile(made, f, &output);
        KvReadTextFile(f, script, GetTextEncoding());
        QVERIFY2(ran, qPrintable(QDir(dir.path()).relativeFilePath(f) + QStringLiteral(": ") + output + QLatin1Char('\n') + script));
#ifndef Q_OS_WIN
        // Lines end as this platform's do: psql would keep a CR inside a routine's body or a comment.
        QFile bytes(f);
        QVERIFY(bytes.open(QIODevice::ReadOnly));
        QVERIFY2(!bytes.readAll().contains('\r'), qPrintable(f));
#endif
    }
    const QString dumpMade = KvDumpSchema(made, schema), dumpOriginal = KvDumpSchema(original, schema);
    QVERIFY2(dumpOriginal.contains(QStringLiteral("CREATE TABLE")), qPrintable(dumpOriginal));
    QCOMPARE(dumpMade, dumpOriginal);
    QMap<QString, int> perKind;
    for (const TkvObjectRef &r : objects)
        ++perKind[r.Kind == otSchema ? QStringLiteral("SCHEMA") : GetObjectTypeName(static_cast<quint8>(r.Kind))];
    QStringList selected;
    for (auto it = perKind.cbegin(); it != perKind.cend(); ++it)
        selected << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
    qInfo().noquote() << QStringLiteral("selected: %1 (%2); written: %3, left to their tables' scripts: %4")
                             .arg(objects.size())
                             .arg(selected.join(QStringLiteral(", ")))
                             .arg(result.Written)
                             .arg(result.Skipped.join(QStringLiteral(" ")));
    qInfo().noquote() << QStringLiteral("%1 file(s) ran through psql -1 with ON_ERROR_STOP and an empty search path; pg_dump of %2: %3 lines, alike")
                             .arg(files.size())
                             .arg(schema)
                             .arg(dumpMade.count(QLatin1Char('\n')) + 1);
}

// The checker the statements of these tests pass: a name without its schema in a target, or a
// user's relation or routine named without it in a query, is found; the catalogue's own names,
// aliases, WITH queries, literals and the bodies of views and routines are not.
void TestFObjectTwins::checkerFindsNamesWithoutSchemas_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("found");
    const auto row = [](const char *Tag, const char *Sql, const QStringList &Found) { QTest::newRow(Tag) << QString::fromUtf8(Sql) << Found; };
    row("qualified query", "SELECT c.id FROM tw.t c JOIN \"\"\"tw\"\"\".\"\"\"t\"\"\" AS t ON t.id = c.id", {});
    row("catalogue query with aliases", "SELECT t.oid FROM pg_class t, pg_namespace s WHERE s.oid = t.relnamespace", {});
    row("relation in FROM", "SELECT * FROM t WHERE c = 1", {"FROM t"});
    row("quoted relation in a join", "SELECT 1 FROM tw.t JOIN \"\"\"t\"\"\" x ON true", {"JOIN \"t\""});
    row("second item of a FROM list", "SELECT 1 FROM tw.t a, v b", {"FROM v"});
    row("sub-query", "SELECT (SELECT count(*) FROM s) FROM tw.t", {"FROM s"});
    row("EXTRACT is no FROM list", "SELECT extract(year FROM t) FROM tw.t", {});
    row("WITH query", "WITH t AS (SELECT 1) SELECT * FROM t", {});
    row("call of a user routine", "SELECT * FROM f(1)", {"call of f"});
    row("qualified call", "SELECT * FROM \"tw\".\"f\"(1) AS \"f\"", {});
    row("aggregate call", "SELECT agg(5)", {"call of agg"});
    row("CALL", "CALL p(1)", {"CALL p"});
    row("INSERT", "INSERT INTO t (id) VALUES (1)", {"INTO t"});
    row("UPDATE", "UPDATE \"\"\"t\"\"\" SET c = 1", {"UPDATE \"t\""});
    row("DELETE", "DELETE FROM t WHERE id = 1", {"FROM t"});
    row("COPY", "COPY t TO '/tmp/x'", {"COPY t"});
    row("COPY of a query", "COPY (SELECT * FROM tw.t) TO '/tmp/x'", {});
    row("CREATE INDEX", "CREATE INDEX \"IDX_t\" ON t(c)", {"CREATE INDEX ON t"});
    row("CREATE INDEX qualified", "CREATE INDEX \"IDX_t\" ON tw.t(c)", {});
    row("CREATE TABLE", "CREATE TABLE made (a int REFERENCES tw.t)", {"CREATE TABLE made"});
    row("REFERENCES", "CREATE TABLE tw.made (a int REFERENCES t)", {"REFERENCES t"});
    row("CREATE RULE", "CREATE OR REPLACE RULE r AS ON UPDATE TO t WHERE old.id < 0 DO INSTEAD NOTHING", {"CREATE RULE ON t"});
    row("CREATE RULE qualified", "CREATE RULE \"pasted\" AS ON DELETE TO \"tw\".\"t\" DO INSTEAD NOTHING", {});
    row("view body is the user's", "CREATE OR REPLACE VIEW tw.v AS SELECT id FROM t", {});
    row("routine body is the user's", "CREATE FUNCTION tw.f2() RETURNS int LANGUAGE sql AS $$SELECT count(*) FROM t$$", {});
    row("ALTER TABLE", "ALTER TABLE t ADD COLUMN x int", {"ALTER TABLE t"});
    row("ALTER TRIGGER", "ALTER TRIGGER trg ON t RENAME TO x", {"ALTER TRIGGER ON t"});
    row("DROP list", "DROP TABLE tw.t, \"\"\"t\"\"\" CASCADE", {"DROP TABLE \"t\""});
    row("DROP FUNCTION", "DROP FUNCTION f(integer)", {"DROP FUNCTION f"});
    row("COMMENT ON COLUMN", "COMMENT ON COLUMN t.c IS 'x'", {"COMMENT ON COLUMN t.c"});
    row("COMMENT ON COLUMN qualified", "COMMENT ON COLUMN tw.t.c IS 'x'", {});
    row("GRANT", "GRANT SELECT ON TABLE t TO PUBLIC", {"GRANT ON t"});
    row("GRANT on a schema", "GRANT USAGE ON SCHEMA tw TO PUBLIC", {});
    row("REVOKE on a function", "REVOKE ALL ON FUNCTION \"\"\"f\"\"\"(integer) FROM PUBLIC", {"REVOKE ON \"f\""});
    row("TRUNCATE", "TRUNCATE TABLE t", {"TRUNCATE t"});
    row("ANALYZE", "ANALYZE t", {"ANALYZE t"});
    row("REFRESH", "REFRESH MATERIALIZED VIEW mv", {"REFRESH mv"});
    row("sequence literal", "SELECT nextval('s')", {"sequence literal s"});
    row("qualified sequence literal", "SELECT nextval('tw.s')", {});
    row("regclass literal", "SELECT 't'::regclass", {"::regclass t"});
    row("temporary table", "CREATE TEMP TABLE scratch (a int)", {});
    row("SET and transaction control", "SET search_path TO tw", {});
}

void TestFObjectTwins::checkerFindsNamesWithoutSchemas()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, found);
    KvUserObjects objects;
    for (const char *n : {"t", "\"t\"", "v", "s", "mv"})
        objects.Relations.insert(QString::fromUtf8(n));
    for (const char *n : {"f", "\"f\"", "p", "agg"})
        objects.Routines.insert(QString::fromUtf8(n));
    QCOMPARE(KvUnqualifiedTargets(sql, objects), found);
}

namespace {

// The output pane's value of a node of the execution window ("name : value"); null when none.
QString executionOutput(const TfrmExecProc *W, const QString &Node)
{
    const QString head = Node + QStringLiteral(" : ");
    for (const QString &line : W->txtOutput->toPlainText().split(QLatin1Char('\n')))
        if (line.startsWith(head))
            return line.mid(head.size()).trimmed();
    return QString();
}

} // namespace

// The execution window of a function, a procedure and an aggregate of the twins, opened through a
// connection window of the chosen one's schema once the user has set the other twin schema's path
// (where the same name finds its namesake): the call names the chosen one with its schema and
// shows its result, and the user's path is kept.
void TestFObjectTwins::executionCallsTheChosen_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("node");  // the argument typed, and the node whose value is compared
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("resultNode");
    QTest::addColumn<QString>("expected");
    const QString tw = QStringLiteral("tw"), qtw = QStringLiteral("\"tw\"");
    QTest::newRow("function \"tw\".f") << int(otFunction) << qtw << "f" << "a" << "1" << "RESULT" << "4";
    QTest::newRow("function tw.f") << int(otFunction) << tw << "f" << "a" << "1" << "RESULT" << "2";
    QTest::newRow("function tw.\"f\"") << int(otFunction) << tw << "\"f\"" << "a" << "1" << "RESULT" << "3";
    QTest::newRow("procedure \"tw\".px") << int(otProcedure) << qtw << "px" << "a" << "1" << "a" << "31";
    QTest::newRow("procedure tw.px") << int(otProcedure) << tw << "px" << "a" << "1" << "a" << "11";
    QTest::newRow("aggregate \"tw\".agg") << int(otAggregate) << qtw << "agg" << "$1" << "5" << "RESULT" << "105";
    QTest::newRow("aggregate tw.agg") << int(otAggregate) << tw << "agg" << "$1" << "5" << "RESULT" << "5";
    QTest::newRow("aggregate tw.\"agg\"") << int(otAggregate) << tw << "\"agg\"" << "$1" << "5" << "RESULT" << "6";
}

void TestFObjectTwins::executionCallsTheChosen()
{
    QFETCH(int, kind);
    QFETCH(QString, schema);
    QFETCH(QString, name);
    QFETCH(QString, node);
    QFETCH(QString, value);
    QFETCH(QString, resultNode);
    QFETCH(QString, expected);
    // Procedures and an aggregate of the schema "tw" beside their namesakes in tw, each with a
    // result of its own.
    QCOMPARE(FDb->exec(QStringLiteral(
                 "CREATE PROCEDURE tw.px(INOUT a integer) LANGUAGE plpgsql AS $$BEGIN a := a + 10; END$$;"
                 "CREATE PROCEDURE \"\"\"tw\"\"\".px(INOUT a integer) LANGUAGE plpgsql AS $$BEGIN a := a + 30; END$$;"
                 "CREATE AGGREGATE \"\"\"tw\"\"\".agg(integer) (SFUNC = tw.sfunc, STYPE = integer, INITCOND = '100')")),
             QString());
    const quint32 oid = oidOf(kind, schema, QString(), name);
    QVERIFY(oid != 0);
    TfrmObject *form = connect(schema);
    QVERIFY(form);
    setUserPath(form, schema);
    const TkvObjectWindowOpener opener = KvObjectWindow(QStringLiteral("actExec"));
    QVERIFY(opener);
    TkvWindowArgs args;
    args.Schema = schema;
    args.Name = name;
    args.ObjectType = kind;
    args.OID = oid;
    opener(form, args);
    auto *w = qobject_cast<TfrmExecProc *>(FHost.Main->ActiveChild());
    QVERIFY(w);
    QTreeWidgetItem *n = KvListRow(w->lstParam, node);
    QVERIFY2(n, qPrintable(KvListCaptions(w->lstParam).join(QLatin1Char(' '))));
    w->lstParam->setCurrentItem(n);
    QVERIFY(w->txtParam->isVisible());
    w->txtParam->selectAll();
    QTest::keyClicks(w->txtParam, value);
    KvDialogAnswers answers;
    w->btnExecClick();
    const QString said = answers.texts.join(QLatin1Char('\n')) + QLatin1Char('\n') + w->LastStatement();
    QVERIFY2(w->wExecStatus == TfrmExecProc::esEndComplite, qPrintable(said));
    QCOMPARE(executionOutput(w, resultNode), expected);
    QVERIFY2(w->LastStatement().contains(KvQuoteName(schema) + QLatin1Char('.') + KvQuoteName(name) + QLatin1Char('(')),
             qPrintable(w->LastStatement()));
    QCOMPARE(searchPathOf(form), FUserPath);
}

// The user's statements around the program's work (definition reads, one of them with every name
// qualified, and a compile, at "*"): the session's path is set for the session, for the
// transaction (SET LOCAL) or inside a block that commits or rolls back, with savepoints. Once
// the block has ended, the session's path is the one the server gives for the same statements
// without the program's; inside the block the program's work leaves the path the user had.
void TestFObjectTwins::blockEndLeavesTheUsersPath_data()
{
    QTest::addColumn<QStringList>("statements");
    const QString set = QStringLiteral("SET search_path TO public"), begin = QStringLiteral("BEGIN"), commit = QStringLiteral("COMMIT"),
                  rollback = QStringLiteral("ROLLBACK"), work = QStringLiteral("*"),
                  local = QStringLiteral("SET LOCAL search_path TO pg_catalog"), twin = QStringLiteral("SET search_path TO \"\"\"tw\"\"\"");
    QTest::newRow("session path, no block") << QStringList{set, work};
    QTest::newRow("session path, block committed") << QStringList{set, begin, work, commit};
    QTest::newRow("session path, block rolled back") << QStringList{set, begin, work, rollback};
    QTest::newRow("SET LOCAL, committed") << QStringList{set, begin, local, work, commit};
    QTest::newRow("SET LOCAL, rolled back") << QStringList{set, begin, local, work, rollback};
    QTest::newRow("SET in the block, committed") << QStringList{set, begin, twin, work, commit};
    QTest::newRow("SET in the block, rolled back") << QStringList{set, begin, twin, work, rollback};
    QTest::newRow("SET and SET LOCAL in the block, committed") << QStringList{set, begin, twin, local, work, commit};
    QTest::newRow("SET after the work, committed") << QStringList{set, begin, work, twin, commit};
    QTest::newRow("SET after the work, rolled back") << QStringList{set, begin, work, twin, rollback};
    QTest::newRow("SET LOCAL in a savepoint rolled back to")
        << QStringList{set, begin, QStringLiteral("SAVEPOINT a"), local, work, QStringLiteral("ROLLBACK TO SAVEPOINT a"), commit};
    QTest::newRow("SET in a savepoint released")
        << QStringList{set, begin, QStringLiteral("SAVEPOINT a"), twin, work, QStringLiteral("RELEASE SAVEPOINT a"), commit};
    QTest::newRow("work in a savepoint of the user's, rolled back to")
        << QStringList{set, begin, twin, QStringLiteral("SAVEPOINT a"), work, QStringLiteral("ROLLBACK TO SAVEPOINT a"), commit};
}

void TestFObjectTwins::blockEndLeavesTheUsersPath()
{
    QFETCH(QStringList, statements);
    // What the server leaves without the program: the user's statements alone in a session of
    // their own.
    QString expected;
    {
        PGconn *c = PQconnectdb(FDb->conninfo().toUtf8().constData());
        QVERIFY(PQstatus(c) == CONNECTION_OK);
        for (const QString &st : statements) {
            if (st == QLatin1String("*"))
                continue;
            PGresult *r = PQexec(c, st.toUtf8().constData());
            QVERIFY2(PQresultStatus(r) == PGRES_COMMAND_OK, PQresultErrorMessage(r));
            PQclear(r);
        }
        PGresult *r = PQexec(c, "SHOW search_path");
        QVERIFY(PQresultStatus(r) == PGRES_TUPLES_OK);
        expected = QString::fromUtf8(PQgetvalue(r, 0, 0));
        PQclear(r);
        PQfinish(c);
    }
    Option.UpdateToCommit = true; // the user opens the blocks
    TfrmObject *form = connect(QStringLiteral("tw"));
    QVERIFY(form);
    for (const QString &st : statements) {
        if (st != QLatin1String("*")) {
            form->ExecuteSQL(st);
            continue;
        }
        const QString before = searchPathOf(form);
        // A definition read: the view opened on its source page; a compile of its text unchanged.
        QPointer<TkvDefineForm> w =
            qobject_cast<TkvDefineForm *>(form->OpenObject(otView, QStringLiteral("tw"), QStringLiteral("v"), omSource, false, 0, 0, QString()));
        QVERIFY(w);
        QVERIFY(!shownText(w).trimmed().isEmpty());
        QCOMPARE(searchPathOf(form), before);
        KvDialogAnswers yes(IDYES);
        w->Compile(w->actCompile);
        QVERIFY2(yes.shown(QStringLiteral("コンパイルは正常に終了しました。")) || yes.shown(TkvDefineForm::NoChangeText()),
                 qPrintable(yes.texts.join(QLatin1Char('\n')) + FCloser->Log));
        QCOMPARE(searchPathOf(form), before);
        w->CloseWindow();
        // A read that names every object with its schema: the rule's window.
        KvDialogAnswers said;
        QPointer<TkvDefineForm> rule = qobject_cast<TkvDefineForm *>(
            form->OpenObject(otRule, QStringLiteral("tw"), QStringLiteral("r_q"), omDefine, false, 0, 0, QStringLiteral("t")));
        QVERIFY(rule);
        QVERIFY2(said.texts.isEmpty(), qPrintable(said.texts.join(QLatin1Char('\n'))));
        QCOMPARE(searchPathOf(form), before);
        rule->CloseWindow();
    }
    QVERIFY(!form->dbsMain->InTransaction());
    QCOMPARE(searchPathOf(form), expected);
}

// The tools that reach a table the user names, each on a table of one twin schema through a
// connection window of that schema once the user has set the other twin schema's path: the data
// page's rows and their changes, the query builder's statement, the index adviser's plan and trial
// index (of the user's statement naming the table without its schema, as the logon schema's),
// the test-data generator and the unload and load reach the chosen table; its twin stays as it was.
void TestFObjectTwins::toolsReachTheChosen_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("schema");
    for (const char *tool : {"data page", "query builder", "index adviser", "test data", "unload and load"})
        for (const QString &schema : {QStringLiteral("tw"), QStringLiteral("\"tw\"")})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(tool), schema))) << QString::fromLatin1(tool) << schema;
}

void TestFObjectTwins::toolsReachTheChosen()
{
    QFETCH(QString, tool);
    QFETCH(QString, schema);
    const QString twin = schema == QLatin1String("tw") ? QStringLiteral("\"tw\"") : QStringLiteral("tw");
    // Tables of both schemas with rows of their own: w (two rows in tw, three in "tw"), an empty
    // copy w2 and g for the generator.
    for (const QString &s : {QStringLiteral("tw"), QStringLiteral("\"tw\"")}) {
        const QString q = KvQuoteName(s);
        const QString rows = s == QLatin1String("tw") ? QStringLiteral("(1, 1), (2, 1)") : QStringLiteral("(10, 1), (11, 1), (12, 1)");
        QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE %1.w (id integer PRIMARY KEY, k integer); INSERT INTO %1.w VALUES %2;"
                                          "CREATE TABLE %1.w2 (id integer PRIMARY KEY, k integer);"
                                          "CREATE TABLE %1.g (id integer PRIMARY KEY, v text)")
                               .arg(q, rows)),
                 QString());
    }
    auto rowsOf = [this](const QString &Schema, const QString &Table) {
        return FDb->scalar(QStringLiteral("SELECT coalesce(string_agg(id || ':' || k, ',' ORDER BY id), '') FROM %1.%2")
                               .arg(KvQuoteName(Schema), Table));
    };
    auto countOf = [this](const QString &Schema, const QString &Table) {
        return FDb->scalar(QStringLiteral("SELECT count(*) FROM %1.%2").arg(KvQuoteName(Schema), Table)).toInt();
    };
    const QString twinRows = rowsOf(twin, QStringLiteral("w"));
    const QString chosenRows = rowsOf(schema, QStringLiteral("w"));
    TfrmObject *form = connect(schema);
    QVERIFY(form);
    setUserPath(form, schema);
    KvDialogAnswers yes(IDYES);

    if (tool == QLatin1String("data page")) {
        auto *w = qobject_cast<QWidget *>(form->OpenObject(otTable, schema, QStringLiteral("w"), omData, false, 0, 0, QString()));
        QVERIFY(w);
        auto *frame = w->findChild<TfraData *>();
        QVERIFY(frame && frame->qryData->Active());
        TkvQuery &q = *frame->qryData;
        q.FetchAll();
        QStringList shown;
        for (int r = 0; r < q.RecordCount(); ++r)
            shown << frame->CellText(r, 0) + QLatin1Char(':') + frame->CellText(r, 1);
        QCOMPARE(shown.join(QLatin1Char(',')), chosenRows);
        frame->btnInsClick();
        QCOMPARE(q.State(), dsInsert);
        q.SetValue(0, 50);
        q.SetValue(1, 5);
        frame->btnFirstClick();
        QCOMPARE(q.State(), dsBrowse);
        QCOMPARE(rowsOf(schema, QStringLiteral("w")), chosenRows + QStringLiteral(",50:5"));
    } else if (tool == QLatin1String("query builder")) {
        // The table added by its name alone, as the chooser and the user's text name a table of
        // the logon schema; the statement written runs in the user's session.
        TkvSQLBuildConnCatalog catalog;
        catalog.SetConnection(form->dbsMain, false);
        TkvSQLDesignModel m;
        m.SetCatalog(&catalog);
        TkvSQLBuildTable *t = m.AddTable(QStringLiteral("w"));
        QVERIFY(t);
        QCOMPARE(t->TableSchema(), schema);
        m.AddColumnsToGrid(t, {QStringLiteral("id"), QStringLiteral("k")}, false);
        const QString text = m.DesignToSQL();
        QStringList got;
        TkvQuery *q = form->OpenSQL(text);
        for (q->First(); !q->Eof(); q->Next())
            got << q->AsString(0) + QLatin1Char(':') + q->AsString(1);
        form->qryExec->Close();
        got.sort();
        QStringList want = chosenRows.split(QLatin1Char(','));
        want.sort();
        QVERIFY2(got == want, qPrintable(text + QStringLiteral("\n") + got.join(QLatin1Char(','))));
    } else if (tool == QLatin1String("index adviser")) {
        const QString statement = QStringLiteral("SELECT * FROM w WHERE k = 1");
        FStatements->userText(statement);
        const TkvAdviserResult r = AnalyzeStatement(form->dbsMain, {statement}, form->LogonSchema(), 3);
        const QString plan = r.PlanLines.join(QLatin1Char('\n'));
        // The plan read the chosen table's rows.
        QVERIFY2(plan.contains(QStringLiteral("rows=%1 loops").arg(countOf(schema, QStringLiteral("w")))), qPrintable(plan));
        QVERIFY(!r.Proposals.empty());
        const TkvAdviserProposal &proposal = r.Proposals.front();
        QCOMPARE(proposal.Schema, schema);
        QCOMPARE(proposal.Table, QStringLiteral("w"));
        const qsizetype sent = FStatements->statements().size();
        const TkvCostTestResult cost = RunCostTest(form->dbsMain, {statement}, proposal);
        // The trial index was made on the chosen table (and undone), the plans timed its rows.
        const QStringList trial = FStatements->statements().mid(sent);
        QVERIFY2(trial.contains(ProposalDDL(proposal)), qPrintable(trial.join(QLatin1Char('\n'))));
        QVERIFY(ProposalDDL(proposal).contains(QStringLiteral(" ON ") + KvQuoteName(schema) + QLatin1Char('.')));
        const QString after = cost.After.join(QLatin1Char('\n'));
        QVERIFY2(after.contains(QStringLiteral("rows=%1 loops").arg(countOf(schema, QStringLiteral("w")))), qPrintable(after));
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_indexes WHERE tablename = 'w'")), QStringLiteral("2"));
    } else if (tool == QLatin1String("test data")) {
        QTemporaryDir data;
        const QString oldData = CommonDataDir;
        CommonDataDir = data.path() + QLatin1Char('/');
        bool ran = false;
        TfrmDataGenerate::ShownHook() = [&](TfrmDataGenerate *w) {
            ran = true;
            w->txtCount->setFocus();
            w->txtCount->selectAll();
            QTest::keyClick(w->txtCount, Qt::Key_Backspace);
            QTest::keyClicks(w->txtCount, QStringLiteral("3"));
            w->btnExecClick();
            w->close();
        };
        TfrmDataGenerate::ShowWindow(form, schema, QStringLiteral("g"));
        TfrmDataGenerate::ShownHook() = {};
        CommonDataDir = oldData;
        QVERIFY(ran);
        QCOMPARE(countOf(schema, QStringLiteral("g")), 3);
        QCOMPARE(countOf(twin, QStringLiteral("g")), 0);
    } else if (tool == QLatin1String("unload and load")) {
        // A folder the server (another user) may write into.
        QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/kvtwin-XXXXXX"));
        QVERIFY(folder.isValid());
        QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                 QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther |
                                                 QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup);
        TfrmLoader *w = TfrmLoader::ShowWindow(form, schema + QStringLiteral("\r\n"), QStringLiteral("w\r\n"));
        QVERIFY(w);
        w->show();
        w->pagMain->setCurrentWidget(w->tabUnload);
        w->txtSaveDir->setText(folder.path());
        w->rdoOutput->button(0)->click();
        QVERIFY2(w->btnExecClick(), qPrintable(yes.texts.join(QLatin1Char('\n')) + FCloser->Log));
        const QStringList files = QDir(folder.path()).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        w->pagMain->setCurrentWidget(w->tabLoad);
        w->txtDataFile->setText(folder.path() + QLatin1Char('/') + files.first());
        w->rdoInput->button(0)->click();
        w->cmbSchemaFrom->setEditText(schema);
        w->cmbTableFrom->setEditText(QStringLiteral("w2"));
        QVERIFY2(w->btnExecClick(), qPrintable(yes.texts.join(QLatin1Char('\n')) + FCloser->Log));
        QCOMPARE(rowsOf(schema, QStringLiteral("w2")), chosenRows);
        QCOMPARE(rowsOf(twin, QStringLiteral("w2")), QString());
        w->close();
    }
    QCOMPARE(rowsOf(twin, QStringLiteral("w")), twinRows);
    QCOMPARE(searchPathOf(form), FUserPath);
}

// The connection window's list of every node of the tree (the database, each twin schema, each
// kind of them), with the detailed columns and without, and the column palette on a table: under
// the user's path (a schema of views named like the catalogue's tables ahead of pg_catalog), or
// beside temporary views of those names in the session (which a path that does not name pg_temp
// searches first), the rows are those shown under the path the program logged on with.
void TestFObjectTwins::listReadsIgnoreTheUsersPath_data()
{
    QTest::addColumn<bool>("temporary");
    QTest::newRow("schema ahead of pg_catalog") << false;
    QTest::newRow("temporary views of the session") << true;
}

void TestFObjectTwins::listReadsIgnoreTheUsersPath()
{
    QFETCH(bool, temporary);
    Option.ShowLevel0 = true;
    Option.ShowLevel1 = true;
    TfrmObject *form = connect(QStringLiteral("tw"));
    QVERIFY(form);
    QTreeWidgetItem *database = form->lstTree->topLevelItem(0);
    QVERIFY(database);
    QList<QTreeWidgetItem *> nodes{database};
    for (const QString &schema : {QStringLiteral("tw"), QStringLiteral("\"tw\"")}) {
        QTreeWidgetItem *node = KvChildNode(database, schema);
        QVERIFY(node);
        nodes << node;
        for (int i = 0; i < node->childCount(); ++i)
            nodes << node->child(i);
    }
    const auto walk = [&](const std::function<void(const QString &Key)> &Look) {
        for (bool detailed : {true, false}) {
            Option.TreeData = detailed;
            for (QTreeWidgetItem *n : nodes) {
                QVERIFY(KvShowTreeNode(form, n));
                const QString parent = n->parent() ? n->parent()->text(0) + QLatin1Char('/') : QString();
                Look(parent + n->text(0) + (detailed ? QStringLiteral(" (detailed)") : QString()));
            }
        }
    };
    // The palette's tables of the schema and the columns of the table t.
    const auto paletteRows = [form] {
        QStringList rows;
        TfrmField *palette = TfrmField::ShowWindow(form, QStringLiteral("tw"), QStringLiteral("t"));
        if (!palette)
            return rows;
        for (int i = 0; i < palette->lstTable->count(); ++i)
            rows << QStringLiteral("table ") + palette->lstTable->item(i)->text();
        for (int i = 0; i < palette->lstColumn->topLevelItemCount(); ++i) {
            QStringList cells;
            for (int c = 0; c < palette->lstColumn->columnCount(); ++c)
                cells << palette->lstColumn->topLevelItem(i)->text(c);
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    };
    QMap<QString, QStringList> plain;
    walk([&](const QString &Key) { plain[Key] = listRows(); });
    QVERIFY(!plain.value(QStringLiteral("tw/TABLE (detailed)")).isEmpty());
    const QStringList palette = paletteRows();
    QVERIFY(palette.contains(QStringLiteral("table t")));
    QVERIFY(palette.filter(QStringLiteral("table ")).size() < palette.size());
    if (temporary) {
        const QString views = QStringLiteral(
            "DO $$DECLARE t text; BEGIN FOREACH t IN ARRAY ARRAY['pg_class', 'pg_namespace', 'pg_proc', 'pg_attribute', "
            "'pg_constraint', 'pg_index', 'pg_trigger', 'pg_description', 'pg_type', 'pg_tables', 'pg_views', 'pg_roles'] LOOP "
            "EXECUTE pg_catalog.format('CREATE TEMP VIEW %I AS SELECT %s FROM pg_catalog.%I WHERE false', t, "
            "(SELECT pg_catalog.string_agg(pg_catalog.quote_ident(attname), ', ' ORDER BY attnum) FROM pg_catalog.pg_attribute "
            "WHERE attrelid = pg_catalog.to_regclass('pg_catalog.' || t) AND attnum > 0 AND NOT attisdropped "
            "AND atttypid <> 'pg_catalog.anyarray'::pg_catalog.regtype), t); END LOOP; END$$");
        FStatements->userText(views);
        form->ExecuteSQL(views);
        FUserPath = searchPathOf(form);
    } else {
        setUserPath(form, QStringLiteral("tw"));
    }
    // The views made are objects of the session's temporary schema, which the database's list
    // shows beside the others.
    const auto listed = [this, temporary] {
        QStringList rows = listRows();
        if (temporary)
            rows.removeIf([](const QString &Row) { return Row.section(QLatin1Char('|'), 1, 1).startsWith(QLatin1String("pg_temp_")); });
        return rows;
    };
    walk([&](const QString &Key) { QVERIFY2(listed() == plain.value(Key), qPrintable(Key)); });
    QCOMPARE(paletteRows(), palette);
    QCOMPARE(searchPathOf(form), FUserPath);
}

TfrmSQL *TestFObjectTwins::runInSQLWindow(TfrmObject *Form, const QString &Text, const QMap<QString, QString> &Binds)
{
    auto *w = new TfrmSQL(Form);
    w->txtSQL->setText(Text);
    KvDialogAnswers answers;
    w->actExecExecute();
    if (!w->grdParam->isHidden()) {
        // The first run asked for the bind variables' values.
        for (int r = 0; r < w->grdParam->rowCount(); ++r)
            w->grdParam->item(r, 1)->setText(Binds.value(w->grdParam->item(r, 0)->text()));
        w->actExecExecute();
    }
    return w->SQLCount() > 0 && w->ResultQuery(0) ? w : nullptr;
}

// The texts the program hands the user to run, on a table of one twin schema through a connection
// window of that schema once the user has set the path of the other (where the name alone finds
// the namesake): the column palette's SELECT, INSERT and UPDATE and the rows of the script output
// (written with the schema only where the name alone does not find the table), run in the SQL
// window, reach the chosen table (its oid) and leave its twin as it was.
void TestFObjectTwins::handedTextsReachTheChosen_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("schema");
    for (const char *text : {"SELECT", "INSERT", "UPDATE", "script rows"})
        for (const QString &schema : {QStringLiteral("tw"), QStringLiteral("\"tw\"")})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(text), schema))) << QString::fromLatin1(text) << schema;
}

void TestFObjectTwins::handedTextsReachTheChosen()
{
    QFETCH(QString, text);
    QFETCH(QString, schema);
    const QString twin = schema == QLatin1String("tw") ? QStringLiteral("\"tw\"") : QStringLiteral("tw");
    for (const QString &s : {QStringLiteral("tw"), QStringLiteral("\"tw\"")}) {
        const QString rows = s == QLatin1String("tw") ? QStringLiteral("(1, 1), (2, 1)") : QStringLiteral("(10, 1), (11, 1), (12, 1)");
        QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE %1.w (id integer PRIMARY KEY, k integer); INSERT INTO %1.w VALUES %2")
                               .arg(KvQuoteName(s), rows)),
                 QString());
    }
    auto rowsOf = [this](const QString &Schema) {
        return FDb->scalar(QStringLiteral("SELECT coalesce(string_agg(id || ':' || k, ',' ORDER BY id), '') FROM %1.w").arg(KvQuoteName(Schema)));
    };
    const QString chosenRows = rowsOf(schema), twinRows = rowsOf(twin);
    const quint32 oid = oidOf(otTable, schema, QString(), QStringLiteral("w"));
    TfrmObject *form = connect(schema);
    QVERIFY(form);
    setUserPath(form, schema);
    QString handed;
    QString expected = chosenRows;
    if (text == QLatin1String("script rows")) {
        const TkvObjectRef r = ref(otTable, schema, QString(), QStringLiteral("w"));
        QVERIFY(r.OID);
        ScriptOption.OneScript = true;
        ScriptOption.Owner = 1; // the schema where it is not the logon schema
        ScriptOption.Insert = true;
        ScriptOption.InsertMode = 0;
        ScriptOption.Index = false;
        ScriptOption.Grant = false;
        QTemporaryDir dir;
        TkvScriptRun run;
        run.Path = dir.filePath(QStringLiteral("w.sql"));
        const TkvScriptResult result = KvOutputScripts(form, {r}, run);
        QVERIFY2(result.Failed.isEmpty(), qPrintable(result.Failed.join(QLatin1Char('\n'))));
        QString script;
        QVERIFY(KvReadTextFile(run.Path, script, GetTextEncoding()));
        QStringList inserts;
        for (const QString &line : script.split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("INSERT INTO")))
                inserts << line.trimmed();
        QCOMPARE(inserts.size(), int(chosenRows.count(QLatin1Char(',')) + 1));
        handed = inserts.join(QStringLiteral("\n;\n"));
        QCOMPARE(FDb->exec(QStringLiteral("DELETE FROM %1.w").arg(KvQuoteName(schema))), QString());
    } else {
        TfrmField *palette = TfrmField::ShowWindow(form, schema, QStringLiteral("w"));
        QVERIFY(palette);
        QCOMPARE(palette->SelectedTables(), QStringList{QStringLiteral("w")});
        if (text == QLatin1String("SELECT")) {
            QVERIFY(palette->SelectText(handed));
        } else {
            // The columns to give values: both for a new row, k for a change of the first row.
            for (int i = 0; i < palette->lstColumn->topLevelItemCount(); ++i) {
                QTreeWidgetItem *item = palette->lstColumn->topLevelItem(i);
                item->setSelected(text == QLatin1String("INSERT") || item->text(0) == QLatin1String("k"));
            }
            if (text == QLatin1String("INSERT")) {
                QVERIFY(palette->InsertText(handed));
                expected += QStringLiteral(",50:5");
            } else {
                QVERIFY(palette->UpdateText(handed));
                expected.replace(0, expected.indexOf(QLatin1Char(',')), chosenRows.section(QLatin1Char(':'), 0, 0) + QStringLiteral(":9"));
            }
        }
    }
    FStatements->userText(handed);
    const QString first = chosenRows.section(QLatin1Char(':'), 0, 0);
    TfrmSQL *sql = runInSQLWindow(form, handed, {{QStringLiteral("id"), text == QLatin1String("INSERT") ? QStringLiteral("50") : first},
                                                 {QStringLiteral("k"), text == QLatin1String("INSERT") ? QStringLiteral("5") : QStringLiteral("9")}});
    QVERIFY2(sql, qPrintable(handed));
    if (text == QLatin1String("SELECT")) {
        // The rows came from the chosen table: its oid, its rows.
        TkvQuery *q = sql->ResultQuery(0);
        QVERIFY(q->FieldCount() > 0);
        QCOMPARE(q->Fields().front().tableOid, oid);
        q->FetchAll();
        QCOMPARE(q->RecordCount(), int(chosenRows.count(QLatin1Char(',')) + 1));
    }
    QCOMPARE(rowsOf(schema), expected);
    QCOMPARE(rowsOf(twin), twinRows);
    QCOMPARE(oidOf(otTable, schema, QString(), QStringLiteral("w")), oid);
    QCOMPARE(searchPathOf(form), FUserPath);
}

KV_TEST_MAIN(TestFObjectTwins)
#include "test_fobject_twins.moc"
