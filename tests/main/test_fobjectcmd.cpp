// Object commands against the real server: the window and DDL dispatch by object type code, source
// backups, rename, delete, copy and paste (within one connection and across two), script output
// and analyze — including a hostile object name.
#include "fanalyze.h"
#include "fddlexec.h"
#include "fmain.h"
#include "fobject.h"
#include "fobjectcmd.h"
#include "fobjectcmd_copy.h"
#include "fobjectcmd_rows.h"
#include "fmview.h"
#include "fseq.h"
#include "fsource.h"
#include "faggregate.h"
#include "fconst.h"
#include "frule.h"
#include "ftable.h"
#include "ftrigger.h"
#include "findex.h"
#include "fview.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvdberror.h"
#include "kvdialogs_testutil.h"
#include "kvdump_testutil.h"
#include "kvexec_testutil.h"
#include "kvsub_files.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_text.h"
#include "kvshot_testutil.h"
#include "kvtest.h"
#include "kvtwins_testutil.h"
#include "kvwindowhost_testutil.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QListWidget>
#include <QMdiArea>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <iterator>

namespace {

// The line end of the files the program writes on this platform; no other CR is written.
#ifdef Q_OS_WIN
const QString kEol = QStringLiteral("\r\n");
#else
const QString kEol = QStringLiteral("\n");
#endif

// Whether every line of the bytes ends as this platform's lines do, and no CR stands elsewhere.
bool platformLineEnds(const QByteArray &Bytes)
{
    const qsizetype crlf = Bytes.count("\r\n");
    return kEol.size() == 2 ? Bytes.count('\r') == crlf && Bytes.count('\n') == crlf : !Bytes.contains('\r');
}

// The bytes of a file, empty when it cannot be read.
QByteArray fileBytes(const QString &FileName)
{
    QFile f(FileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The hostile name of the tests: quotes, a semicolon, a path climb and upper case.
const QString kHostile = QStringLiteral("../Evil\"; DROP TABLE keep; --");

// A table's DDL read through the given connection window, the way a table window lays it out:
// the CREATE line alone, the columns, a ";" line, then each index as "CREATE INDEX name" and
// "ON table ..." when the script option Index is on.
QStringList tableScript(TfrmObject *Owner, const TkvObjectRequest &r)
{
    const QString schema = r.NewSchema.isEmpty() ? r.Schema : r.NewSchema;
    const QString name = r.NewObjectName.isEmpty() ? r.ObjectName : r.NewObjectName;
    TkvQuery *q = Owner->OpenSQL(QStringLiteral("SELECT a.attname, format_type(a.atttypid, a.atttypmod) FROM pg_attribute a"
                                                " JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace"
                                                " WHERE n.nspname = :S AND c.relname = :N AND a.attnum > 0 AND NOT a.attisdropped"
                                                " ORDER BY a.attnum"),
                                 {r.Schema, r.ObjectName});
    QStringList cols;
    for (q->First(); !q->Eof(); q->Next())
        cols << QStringLiteral("    ") + KvQuoteName(q->AsString(0)) + QStringLiteral(" ") + q->AsString(1);
    Owner->qryExec->Close();
    if (cols.isEmpty())
        throw EkvDBError(QStringLiteral("table not found: ") + r.Schema + QStringLiteral(".") + r.ObjectName);
    QStringList lines{QStringLiteral("CREATE TABLE ") + KvQuoteName(schema) + QStringLiteral(".") + KvQuoteName(name), QStringLiteral("(")};
    lines << cols.join(QStringLiteral(",\n")).split(QLatin1Char('\n'));
    lines << QStringLiteral(")") << QString() << QStringLiteral(";");
    if (ScriptOption.Index) {
        TkvQuery *iq = Owner->OpenSQL(QStringLiteral("SELECT i.relname, pg_get_indexdef(i.oid) FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid"
                                                     " JOIN pg_class t ON t.oid = x.indrelid JOIN pg_namespace n ON n.oid = t.relnamespace"
                                                     " WHERE n.nspname = :S AND t.relname = :N ORDER BY 1"),
                                      {r.Schema, r.ObjectName});
        for (iq->First(); !iq->Eof(); iq->Next()) {
            const QString def = iq->AsString(1);
            lines << QStringLiteral("CREATE INDEX ") + KvQuoteName(iq->AsString(0));
            lines << QStringLiteral("ON ") + KvQuoteName(r.Schema) + QStringLiteral(".") + KvQuoteName(r.ObjectName) + def.mid(def.indexOf(QStringLiteral(" USING ")));
            lines << QStringLiteral(";");
        }
        Owner->qryExec->Close();
    }
    return lines;
}

// The rows a table holds itself (not its inheritance children's; a partitioned table's are its
// partitions'): their number and a sum of their texts.
QString rowsSum(const KvTestDatabase &Db, const QString &Table, bool Only = true)
{
    return Db.scalar(QStringLiteral("SELECT count(*) || ' ' || coalesce(md5(string_agg(t::text, E'\\n' ORDER BY t::text)), '') FROM %1%2 t")
                         .arg(Only ? QStringLiteral("ONLY ") : QString(), Table));
}

// A sequence's settings, persistence, position, privileges and comment as the catalogue has them.
QString sequenceState(const KvTestDatabase &Db, const QString &Sequence)
{
    return Db.scalar(QStringLiteral("SELECT format_type(Q.seqtypid, NULL) || ' ' || Q.seqstart || ' ' || Q.seqincrement || ' ' || Q.seqmin || ' ' || "
                                    "Q.seqmax || ' ' || Q.seqcache || ' ' || Q.seqcycle || ' ' || C.relpersistence::text || ' | ' || S.last_value || ' ' || "
                                    "S.is_called || ' | ' || coalesce(C.relacl::text, '') || ' | ' || coalesce(obj_description(C.oid, 'pg_class'), '') "
                                    "FROM %1 S, pg_class C JOIN pg_sequence Q ON Q.seqrelid = C.oid WHERE C.oid = '%1'::regclass")
                         .arg(Sequence));
}

// The column owning a sequence (its table, then the column's name), "" for none.
QString sequenceOwner(const KvTestDatabase &Db, const QString &Sequence)
{
    return Db.scalar(QStringLiteral("SELECT coalesce(string_agg(D.refobjid::regclass::text || '.' || A.attname, ','), '') FROM pg_depend D "
                                    "JOIN pg_attribute A ON A.attrelid = D.refobjid AND A.attnum = D.refobjsubid "
                                    "WHERE D.classid = 'pg_class'::regclass AND D.objid = '%1'::regclass "
                                    "AND D.refclassid = 'pg_class'::regclass AND D.deptype IN ('a', 'i')")
                         .arg(Sequence));
}

// A table's columns in their order (name, type, NOT NULL, default), its CHECK constraints and
// its inheritance parents, as the catalogue has them.
QString columnsOf(const KvTestDatabase &Db, const QString &Table)
{
    return Db.scalar(QStringLiteral("SELECT string_agg(A.attname || ' ' || format_type(A.atttypid, A.atttypmod) || CASE WHEN A.attnotnull "
                                    "THEN ' not null' ELSE '' END || coalesce(' default ' || pg_get_expr(D.adbin, D.adrelid), ''), ', ' "
                                    "ORDER BY A.attnum) FROM pg_attribute A LEFT JOIN pg_attrdef D ON D.adrelid = A.attrelid AND D.adnum = A.attnum "
                                    "WHERE A.attrelid = '%1'::regclass AND A.attnum > 0 AND NOT A.attisdropped")
                         .arg(Table));
}
QString checksOf(const KvTestDatabase &Db, const QString &Table)
{
    return Db.scalar(QStringLiteral("SELECT string_agg(conname || ' ' || pg_get_constraintdef(oid), ', ' ORDER BY conname) FROM pg_constraint "
                                    "WHERE conrelid = '%1'::regclass AND contype = 'c'")
                         .arg(Table));
}
QString parentsOf(const KvTestDatabase &Db, const QString &Table)
{
    return Db.scalar(QStringLiteral("SELECT coalesce(string_agg(inhparent::regclass::text, ', ' ORDER BY inhseqno), '') FROM pg_inherits "
                                    "WHERE inhrelid = '%1'::regclass")
                         .arg(Table));
}

// While it lives, every copy pasted is named after its original with "_c" appended, and the
// names offered for indexes are taken; Asked holds the names offered for the copies, in turn.
struct TCopyNamer {
    KvDialogAnswers Answers;
    QStringList Asked;
    TCopyNamer()
    {
        Answers.edit = [this](TkvDialogRequest &r) {
            if (r.Kind == dkInput && r.Text == QStringLiteral("新規オブジェクト名")) {
                Asked << r.Value;
                r.Value += QStringLiteral("_c");
            }
        };
    }
};

// The copy list holding one object of schema s of Source.
void copyOne(TfrmObject *Source, int Kind, const QString &Name)
{
    CopyObjectList.clear();
    TCopyObjectList entry;
    entry.ObjectType = Kind;
    entry.Schema = QStringLiteral("s");
    entry.ObjectName = Name;
    entry.Source = Source;
    CopyObjectList.push_back(entry);
}

} // namespace

Q_DECLARE_METATYPE(TkvDomainConstraint)

class TestFObjectCmd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void kindWithoutWindowIsRefused();
    void openerGetsTheKindsArguments_data();
    void openerGetsTheKindsArguments();
    void newObjectCommandOpensAnEmptyWindow();
    void windowOpenAlreadyGivesNull();
    void outputScriptEncodingAndEmptyLines();
    void backupWritesBeforeAndAfter();
    void backupNumbersAndStaysInsideTheFolder();
    void backupFailureStopsTheCompile();
    void backupAfterANewRoutine_data();
    void backupAfterANewRoutine();
    void renameEachKind_data();
    void renameEachKind();
    void renameRules();
    void deleteEachKind_data();
    void deleteEachKind();
    void deleteInPassesAndCascade();
    void deleteWithoutDropPathDoesNothing();
    void deleteCommandAsksAndReports();
    void deleteInsideATransactionKeepsItUsable();
    void copyLeavesOutIndexesAndTemporarySchemas();
    void identitySequenceComesWithItsTable();
    void copyTellsWhyItLeavesObjectsOut_data();
    void copyTellsWhyItLeavesObjectsOut();
    void ownedSequencesComeWithTheirTables_data();
    void ownedSequencesComeWithTheirTables();
    void sequencesAndTablesWrittenApartMakeTheSchemaAgain_data();
    void sequencesAndTablesWrittenApartMakeTheSchemaAgain();
    void sequenceOfAnotherSchemaKeepsItsSchema_data();
    void sequenceOfAnotherSchemaKeepsItsSchema();
    void scriptWithoutSchemasRunsInAnotherSchema_data();
    void scriptWithoutSchemasRunsInAnotherSchema();
    void pasteScriptRewrite();
    void pasteWithinOneConnection();
    void pasteAcrossTwoConnections();
    void pasteAcrossDatabasesCarriesTheRows();
    void rowCopyStoppedLeavesNothingAndKeepsTheTransaction();
    void scriptOutputFilesAndFailures();
    void scriptOutputOneFile();
    void scriptOutputNamesThatCleanAlike();
    void scriptOutputNamesDifferingInCaseOnly_data();
    void scriptOutputNamesDifferingInCaseOnly();
    void scriptOutputOverloadsShareTheirFile();
    void scriptOutputLeavesNoRowsOfAnEmptiedTable_data();
    void scriptOutputLeavesNoRowsOfAnEmptiedTable();
    void partitionRowsLeftOutAreNamed_data();
    void partitionRowsLeftOutAreNamed();
    void rowsTheCharacterSetCannotHoldLeaveTheTableUnwritten_data();
    void rowsTheCharacterSetCannotHoldLeaveTheTableUnwritten();
    void scriptWritesEachPartOnceAfterWhatItNeeds_data();
    void scriptWritesEachPartOnceAfterWhatItNeeds();
    void scriptOfAKeyAloneRunsOnItsTable_data();
    void scriptOfAKeyAloneRunsOnItsTable();
    void scriptMakesTheDomainsItsObjectsUse_data();
    void scriptMakesTheDomainsItsObjectsUse();
    void domainTextWritesItsNotNullOnce_data();
    void domainTextWritesItsNotNullOnce();
    void pastedViewReadsWhatItsOriginalReads();
    void dependencyOrder_data();
    void dependencyOrder();
    void itemFiles_data();
    void itemFiles();
    void materializedViewGrantsLikeViews();
    void deleteIgnoringErrorsEndsWithSummary();
    void pasteRefusedBeforeNamesWhenNoDDL();
    void pasteIntoTheSameSchemaProposesFreeIndexNames();
    void pasteProposesIndexNamesByWord();
    void pasteThatFailsLeavesNothing_data();
    void pasteThatFailsLeavesNothing();
    void pasteJoinsOnlyWhatWasCopied_data();
    void pasteJoinsOnlyWhatWasCopied();
    void pastedCopyKeepsItsOwner_data();
    void pastedCopyKeepsItsOwner();
    void pastedRoutineKeepsItsArgumentTypes_data();
    void pastedRoutineKeepsItsArgumentTypes();
    void pasteWithoutAPartnerMakesNoLink_data();
    void pasteWithoutAPartnerMakesNoLink();
    void pasteLeavesOutWhatTheTargetCannotHold_data();
    void pasteLeavesOutWhatTheTargetCannotHold();
    void pasteNeedsTheColumnTypesInTheTarget_data();
    void pasteNeedsTheColumnTypesInTheTarget();
    void pastedSequencesStandPastTheRows_data();
    void pastedSequencesStandPastTheRows();
    void pastedTablesDrawFromTheSequencesTheSourceDraws_data();
    void pastedTablesDrawFromTheSequencesTheSourceDraws();
    void pastedOwnedSequenceOfAnyColumnStandsWhereTheSourceStands_data();
    void pastedOwnedSequenceOfAnyColumnStandsWhereTheSourceStands();
    void sequencePastedAloneKeepsItsCommentAndPrivileges_data();
    void sequencePastedAloneKeepsItsCommentAndPrivileges();
    void pastedPartitionKeepsItsColumnOrder_data();
    void pastedPartitionKeepsItsColumnOrder();
    void pasteCopiesTheRulesStateAndComment_data();
    void pasteCopiesTheRulesStateAndComment();
    void pasteTouchesNothingItDidNotMake_data();
    void pasteTouchesNothingItDidNotMake();
    void pastedViewOfAnotherOwnerKeepsItsOwner_data();
    void pastedViewOfAnotherOwnerKeepsItsOwner();
    void pastedMaterializedViewKeepsItsIndexes_data();
    void pastedMaterializedViewKeepsItsIndexes();
    void longPasteShowsItsProgressAndStops_data();
    void longPasteShowsItsProgressAndStops();
    void pasteOnALostSessionTellsItOnce_data();
    void pasteOnALostSessionTellsItOnce();
    void copyNameReplacesTheTableAsAWord_data();
    void copyNameReplacesTheTableAsAWord();
    void copyStatementRenamesTheParts_data();
    void copyStatementRenamesTheParts();
    void pasteCarriesEveryKindOfColumn_data();
    void pasteCarriesEveryKindOfColumn();
    void pastedObjectsShowInTheTargetList_data();
    void pastedObjectsShowInTheTargetList();
    void grantsFromTheAccessLists();
    void userGrantsOfRoutinesRunOnTheServer_data();
    void userGrantsOfRoutinesRunOnTheServer();
    void scriptGrantsNameTheirObjects_data();
    void scriptGrantsNameTheirObjects();
    void indexRebuild();
    void analyzeSQLAndExistence();
    void analyzeDialog();
    void analyzeEveryTableTheDialogOffers_data();
    void analyzeEveryTableTheDialogOffers();
    void analyzeAgainAfterAFailureDeselectsTheRightRows();
    void analyzeSelectionStopsAtFailure();

private:
    std::unique_ptr<KvTestDatabase> FDb;
    std::unique_ptr<KvTestDatabase> FDb2;
    KvWindowHost FHost;
};

void TestFObjectCmd::initTestCase()
{
    KvSubInitialize();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("objcmd"));
    KV_REQUIRE_DB(*FDb);
    FDb2 = std::make_unique<KvTestDatabase>(QStringLiteral("objcmd2"));
    KV_REQUIRE_DB(*FDb2);
}

void TestFObjectCmd::cleanupTestCase()
{
    FDb.reset();
    FDb2.reset();
    KvSubFinalize();
}

void TestFObjectCmd::init()
{
    KvResetOptions();
    KvUnregisterObjectKind(otTable);
    FHost.StartMain();
    QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA IF EXISTS s CASCADE; DROP SCHEMA IF EXISTS b CASCADE; DROP TABLE IF EXISTS public.keep;"
                                      "CREATE SCHEMA s; CREATE SCHEMA b; CREATE TABLE public.keep (x int);")),
             QString());
    FHost.Form = FHost.Connect(*FDb, QStringLiteral("s"));
    QVERIFY(FHost.Form);
}

void TestFObjectCmd::cleanup()
{
    TfrmDDLExec::CreateHook() = nullptr;
    KvUnregisterObjectKind(otTable);
    KvUnregisterObjectKind(otView);
    KvUnregisterObjectKind(otSequence);
    KvUnregisterObjectKind(otFunction);
    KvUnregisterObjectKind(otAggregate);
    KvUnregisterObjectKind(otConstraint);
    KvUnregisterObjectKind(otRule);
    CopyObjectList.clear();
    FHost.Stop();
}

void TestFObjectCmd::kindWithoutWindowIsRefused()
{
    KvDialogAnswers shown;
    QVERIFY(!FHost.Form->OpenObject(otSequence, QStringLiteral("s"), QStringLiteral("q"), omDefine, false, 0, 0, QString()));
    QCOMPARE(shown.texts.size(), 1);
    QVERIFY(shown.texts[0].contains(QStringLiteral("SEQUENCE")));
    QVERIFY(shown.texts[0].contains(QStringLiteral("まだ用意されていません")));
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    QString error;
    QVERIFY(!FHost.Form->OutputScript(otSequence, QStringLiteral("s"), QStringLiteral("q"), &buf, QString(), QString(), 0, QString(), &error));
    QVERIFY(error.contains(QStringLiteral("まだ用意されていません")));
    QVERIFY(buf.data().isEmpty());
    QVERIFY(!KvHasWindowCommand(QStringLiteral("new:58")));
}

void TestFObjectCmd::openerGetsTheKindsArguments_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("registered");
    QTest::addColumn<QString>("name");
    QTest::addColumn<quint32>("oid");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("expectName");
    QTest::addColumn<quint32>("expectOid");
    QTest::addColumn<QString>("expectTable");
    QTest::newRow("function keeps its oid") << 52 << 52 << "f" << 77u << "" << "f" << 77u << "";
    QTest::newRow("package has no oid") << 53 << 53 << "p" << 77u << "" << "p" << 0u << "";
    QTest::newRow("trigger keeps its table") << 57 << 57 << "tg" << 0u << "t1" << "tg" << 0u << "t1";
    QTest::newRow("table partition opens its table") << 73 << 45 << "t1.part1" << 0u << "" << "t1" << 0u << "";
    QTest::newRow("partition without dot opens a new table") << 73 << 45 << "t1" << 0u << "" << "" << 0u << "";
    QTest::newRow("user by name opens the user window") << 3 << 2 << "u" << 0u << "" << "u" << 0u << "";
    QTest::newRow("second schema icon opens the schema window") << 126 << 4 << "s" << 0u << "" << "s" << 0u << "";
}

void TestFObjectCmd::openerGetsTheKindsArguments()
{
    QFETCH(int, kind);
    QFETCH(int, registered);
    QFETCH(QString, name);
    QFETCH(quint32, oid);
    QFETCH(QString, table);
    QFETCH(QString, expectName);
    QFETCH(quint32, expectOid);
    QFETCH(QString, expectTable);
    TkvObjectRequest got;
    QWidget marker;
    KvRegisterObjectKind(registered, [&](TfrmObject *Owner, const TkvObjectRequest &r) -> QWidget * {
        if (Owner != FHost.Form)
            return nullptr;
        got = r;
        return &marker;
    }, {});
    QCOMPARE(FHost.Form->OpenObject(kind, QStringLiteral("s"), name, omData, false, 0, oid, table), &marker);
    KvUnregisterObjectKind(registered);
    QCOMPARE(got.ObjectName, expectName);
    QCOMPARE(got.OID, expectOid);
    QCOMPARE(got.TableName, expectTable);
    QCOMPARE(got.OpenMode, omData);
    QCOMPARE(got.Schema, QStringLiteral("s"));
}

void TestFObjectCmd::newObjectCommandOpensAnEmptyWindow()
{
    TkvObjectRequest got;
    int calls = 0;
    KvRegisterObjectKind(otView, [&](TfrmObject *, const TkvObjectRequest &r) -> QWidget * {
        got = r;
        ++calls;
        return nullptr;
    }, {});
    QVERIFY(KvHasWindowCommand(QStringLiteral("new:47")));
    QVERIFY(KvRunWindowCommand(QStringLiteral("new:47"), FHost.Form));
    QCOMPARE(calls, 1);
    QVERIFY(got.ObjectName.isEmpty());
    QCOMPARE(got.Schema, QStringLiteral("s")); // the logon schema
    QCOMPARE(got.OpenMode, omDefine);
    KvUnregisterObjectKind(otView);
    QVERIFY(!KvHasWindowCommand(QStringLiteral("new:47")));
}

void TestFObjectCmd::windowOpenAlreadyGivesNull()
{
    KvDialogAnswers shown;
    KvRegisterObjectKind(otTable, [](TfrmObject *, const TkvObjectRequest &) -> QWidget * { throw EkvAbort(); }, {});
    QVERIFY(!FHost.Form->OpenObject(otTable, QStringLiteral("s"), QStringLiteral("t"), omDefine, false, 0, 0, QString()));
    QVERIFY(shown.texts.isEmpty()); // silent: the open window came to the front
    KvRegisterObjectKind(otTable, [](TfrmObject *, const TkvObjectRequest &) -> QWidget * { throw EkvDBError(QStringLiteral("boom")); }, {});
    QVERIFY(!FHost.Form->OpenObject(otTable, QStringLiteral("s"), QStringLiteral("t"), omDefine, false, 0, 0, QString()));
    QCOMPARE(shown.texts, QStringList{QStringLiteral("boom")});
}

void TestFObjectCmd::outputScriptEncodingAndEmptyLines()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.\"表\" (a int)")), QString());
    KvRegisterObjectKind(otTable, {}, tableScript);
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    QVERIFY(FHost.Form->OutputScript(otTable, QStringLiteral("s"), QStringLiteral("表"), &buf, QString(), QString(), 0, QString()));
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(buf.data().constData()), buf.data().size() / 2);
    QVERIFY(text.startsWith(QStringLiteral("CREATE TABLE \"s\".\"表\"") + kEol + QStringLiteral("(")));
    QVERIFY(text.contains(QStringLiteral(")") + kEol + kEol + QStringLiteral(";") + kEol));

    ScriptOption.NullLine = true;
    Option.Encoding = 2;
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("x.sql")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(FHost.Form->OutputScript(otTable, QStringLiteral("s"), QStringLiteral("表"), &f, QString(), QString(), 0, QString()));
    f.close();
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY(bytes.contains(QStringLiteral("\"表\"").toUtf8()));
    QVERIFY(bytes.contains((QStringLiteral(")") + kEol + QStringLiteral(";") + kEol).toUtf8()));
    QVERIFY(platformLineEnds(bytes));

    QString error;
    QVERIFY(!FHost.Form->OutputScript(otTable, QStringLiteral("s"), QStringLiteral("missing"), &buf, QString(), QString(), 0, QString(), &error));
    QVERIFY(error.contains(QStringLiteral("table not found")));
}

void TestFObjectCmd::backupWritesBeforeAndAfter()
{
    QTemporaryDir dir;
    Option.SaveBeforeSrc = Option.SaveAfterSrc = true;
    Option.SaveBeforeSrcHead = true;
    Option.SaveBeforeSrcDir = dir.path() + QStringLiteral("/before/");
    Option.SaveAfterSrcDir = dir.path() + QStringLiteral("/after/");
    Option.Encoding = 2;
    KvRegisterObjectKind(otTable, {}, tableScript);
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.t1 (a int)")), QString());
    TkvCompileTarget t;
    t.Object = {otTable, QStringLiteral("s"), QStringLiteral("t1"), QString(), 0};
    KvDialogAnswers ok(IDOK); // the compile's end message
    QVERIFY(KvCompileScript(FHost.Form, {"ALTER TABLE s.t1 ADD COLUMN b int", ";"}, t));
    QString before, after;
    QVERIFY(KvReadTextFile(dir.path() + QStringLiteral("/before/s/TABLE/t1.SQL"), before, GetTextEncoding()));
    QVERIFY(KvReadTextFile(dir.path() + QStringLiteral("/after/s/TABLE/t1.SQL"), after, GetTextEncoding()));
    QVERIFY(before.startsWith(QStringLiteral("-- ")));
    QVERIFY(before.section(kEol, 0, 0).endsWith(QStringLiteral(" 変更前ソース")));
    for (const QString &side : {QStringLiteral("before"), QStringLiteral("after")}) {
        const QByteArray bytes = fileBytes(dir.path() + QLatin1Char('/') + side + QStringLiteral("/s/TABLE/t1.SQL"));
        QVERIFY2(bytes.count('\n') > 3 && platformLineEnds(bytes), bytes.constData());
    }
    QVERIFY(!before.contains(QStringLiteral("\"b\"")));
    QVERIFY(after.startsWith(QStringLiteral("CREATE TABLE"))); // no header asked for
    QVERIFY(after.contains(QStringLiteral("\"b\" integer")));

    // A script-name table of this database gives the file its script name.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE public.names (owner varchar(255), object_name varchar(255), object_type varchar(255), script_name varchar(255));"
                                      "INSERT INTO public.names VALUES ('s', 't1', 'TABLE', 'mapped_t1.SQL');")),
             QString());
    ScriptOption.NameTable = {QStringLiteral("otherdb=public.none"), FDb->name() + QStringLiteral("=public.names")};
    QCOMPARE(FHost.Form->SourceBackupFileName(false, QStringLiteral("s"), QStringLiteral("t1"), otTable),
             dir.path() + QStringLiteral("/before/s/TABLE/mapped_t1.SQL.SQL"));
}

void TestFObjectCmd::backupNumbersAndStaysInsideTheFolder()
{
    QTemporaryDir dir;
    Option.SaveBeforeSrc = true;
    Option.SaveBeforeSrcRenum = true;
    Option.SaveBeforeSrcDir = dir.path() + QStringLiteral("/bak/");
    KvRegisterObjectKind(otTable, {}, tableScript);
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.%1 (a int)").arg(KvQuoteName(kHostile))), QString());
    for (int i = 0; i < 3; ++i)
        FHost.Form->SaveBeforeSource(QStringLiteral("s"), kHostile, otTable, -1, QString());
    QStringList files;
    QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(dir.path()).relativeFilePath(it.next());
    files.sort();
    QCOMPARE(files.size(), 3);
    for (const QString &f : files) {
        QVERIFY2(QFileInfo(f).path() == QStringLiteral("bak/s/TABLE"), qPrintable(f));
    }
    QVERIFY(files[0].endsWith(QStringLiteral("_00.SQL")));
    QVERIFY(files[2].endsWith(QStringLiteral("_02.SQL")));
    // A schema that would climb out of the root is kept inside it as well.
    const QString name = FHost.Form->SourceBackupFileName(false, QStringLiteral(".."), QStringLiteral(".."), otTable);
    QVERIFY(QDir::cleanPath(name).startsWith(QDir::cleanPath(dir.path() + QStringLiteral("/bak"))));
}

void TestFObjectCmd::backupFailureStopsTheCompile()
{
    QTemporaryDir dir;
    Option.SaveBeforeSrc = true;
    Option.SaveBeforeSrcDir = dir.path() + QStringLiteral("/");
    // No DDL writer for sequences: the backup cannot be made, so nothing is run.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE SEQUENCE s.q")), QString());
    KvDialogAnswers shown;
    bool created = false;
    TfrmDDLExec::CreateHook() = [&](TfrmDDLExec *) { created = true; };
    TkvCompileTarget t;
    t.Object = {otSequence, QStringLiteral("s"), QStringLiteral("q"), QString(), 0};
    QVERIFY(!KvCompileScript(FHost.Form, {"ALTER SEQUENCE s.q INCREMENT 5", ";"}, t));
    QVERIFY(!created);
    QCOMPARE(shown.texts.size(), 1);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT seqincrement FROM pg_sequence WHERE seqrelid = 's.q'::regclass")), QStringLiteral("1"));
}

// A routine or aggregate made by a compile has no oid before it is made: the backup after the
// change holds the one the compile made, not an overload beside it, and no error follows the
// message that the compile went well.
void TestFObjectCmd::backupAfterANewRoutine_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("before"); // made before the compile
    QTest::addColumn<QString>("create"); // what the compile makes
    QTest::addColumn<QString>("mark");   // in the new one's DDL only
    QTest::newRow("function") << int(otFunction) << QStringLiteral("nr") << QStringLiteral("FUNCTION") << QString()
                              << QStringLiteral("CREATE FUNCTION s.nr(a int) RETURNS int LANGUAGE sql AS 'SELECT a + 41'")
                              << QStringLiteral("a + 41");
    QTest::newRow("overload beside an older one")
        << int(otFunction) << QStringLiteral("nr") << QStringLiteral("FUNCTION")
        << QStringLiteral("CREATE FUNCTION s.nr(a text) RETURNS text LANGUAGE sql AS 'SELECT a || ''older'''")
        << QStringLiteral("CREATE FUNCTION s.nr(a int) RETURNS int LANGUAGE sql AS 'SELECT a + 42'") << QStringLiteral("a + 42");
    QTest::newRow("aggregate") << int(otAggregate) << QStringLiteral("na") << QStringLiteral("AGGREGATE")
                               << QStringLiteral("CREATE FUNCTION s.na_step(int, int) RETURNS int LANGUAGE sql AS 'SELECT $1 + $2'")
                               << QStringLiteral("CREATE AGGREGATE s.na(int) (SFUNC = s.na_step, STYPE = int, INITCOND = '43')")
                               << QStringLiteral("43");
}

void TestFObjectCmd::backupAfterANewRoutine()
{
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(QString, folder);
    QFETCH(QString, before);
    QFETCH(QString, create);
    QFETCH(QString, mark);
    QTemporaryDir dir;
    Option.SaveAfterSrc = true;
    Option.SaveAfterSrcDir = dir.path() + QStringLiteral("/after/");
    KvRegisterSourceWindow();
    KvRegisterAggregateWindow();
    if (!before.isEmpty())
        QCOMPARE(FDb->exec(before), QString());
    KvDialogAnswers shown;
    TkvCompileTarget t;
    t.Object = {kind, QStringLiteral("s"), name, QString(), 0};
    t.IsNew = true;
    QVERIFY(KvCompileScript(FHost.Form, {create, QStringLiteral(";")}, t));
    QCOMPARE(shown.texts, QStringList{QStringLiteral("コンパイルは正常に終了しました。")});
    QString after;
    QVERIFY(KvReadTextFile(dir.path() + QStringLiteral("/after/s/") + folder + QLatin1Char('/') + name + QStringLiteral(".SQL"),
                           after, GetTextEncoding()));
    QVERIFY2(after.contains(mark), qPrintable(after));
}

namespace {
struct KindCase {
    int kind;
    QString create;  // creates the object named %1 in schema s
    QString exists;  // counts objects named %1 in schema s
    QString args;
};
QList<KindCase> kindCases()
{
    const QString rel = QStringLiteral("SELECT count(*) FROM pg_class WHERE relnamespace = 's'::regnamespace AND relname = %1");
    const QString proc = QStringLiteral("SELECT count(*) FROM pg_proc WHERE pronamespace = 's'::regnamespace AND proname = %1");
    return {
        {otTable, QStringLiteral("CREATE TABLE s.%1 (a int)"), rel, QString()},
        {otView, QStringLiteral("CREATE VIEW s.%1 AS SELECT 1 AS a"), rel, QString()},
        {otFunction, QStringLiteral("CREATE FUNCTION s.%1(integer) RETURNS int LANGUAGE sql AS 'SELECT 1'"), proc, QStringLiteral("integer")},
        {otProcedure, QStringLiteral("CREATE PROCEDURE s.%1(integer) LANGUAGE sql AS 'SELECT 1'"), proc, QStringLiteral("integer")},
        {otSequence, QStringLiteral("CREATE SEQUENCE s.%1"), rel, QString()},
        // The list shows a foreign table as a table.
        {otTable,
         QStringLiteral("CREATE EXTENSION IF NOT EXISTS file_fdw; CREATE SERVER IF NOT EXISTS kv_objcmd_files FOREIGN DATA WRAPPER file_fdw; "
                        "CREATE FOREIGN TABLE s.%1 (a int) SERVER kv_objcmd_files OPTIONS (filename '/dev/null')"),
         rel, QString()},
    };
}
} // namespace

void TestFObjectCmd::renameEachKind_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("oldName");
    QTest::addColumn<QString>("newName");
    const QStringList names{"table", "view", "function", "procedure", "sequence", "foreign table"};
    for (int i = 0; i < names.size(); ++i) {
        QTest::newRow(qPrintable(names[i])) << i << "obj1" << "obj2";
        QTest::newRow(qPrintable(names[i] + " hostile")) << i << kHostile << QStringLiteral("../Renamed\"; x");
        QTest::newRow(qPrintable(names[i] + " to hostile")) << i << "obj1" << kHostile;
    }
}

void TestFObjectCmd::renameEachKind()
{
    QFETCH(int, index);
    QFETCH(QString, oldName);
    QFETCH(QString, newName);
    const KindCase c = kindCases()[index];
    QCOMPARE(FDb->exec(c.create.arg(KvQuoteName(oldName))), QString());
    TkvObjectRef ref{c.kind, QStringLiteral("s"), oldName, QString(), c.args, 0};
    if (c.kind == otProcedure) {
        // The list shows procedures as functions: the oid tells them apart.
        ref.Kind = otFunction;
        ref.OID = FDb->scalar(QStringLiteral("SELECT oid FROM pg_proc WHERE proname = %1").arg(QuoteLiteral(oldName))).toUInt();
    }
    QVERIFY(KvCanRename(ref, QStringLiteral("s"), FHost.Form->DBVer));
    QVERIFY(KvRenameObject(FHost.Form, ref, newName));
    QCOMPARE(FDb->scalar(c.exists.arg(QuoteLiteral(oldName))), QStringLiteral("0"));
    QCOMPARE(FDb->scalar(c.exists.arg(QuoteLiteral(newName))), QStringLiteral("1"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass('public.keep') IS NOT NULL")), QStringLiteral("t"));
}

void TestFObjectCmd::renameRules()
{
    TkvObjectRef ref{otTable, QStringLiteral("b"), QStringLiteral("t"), QString(), QString(), 0};
    QVERIFY(!KvCanRename(ref, QStringLiteral("s"), 999999)); // not the logon schema
    ref.Schema = QStringLiteral("s");
    ref.Kind = otConstraint;
    QVERIFY(!KvCanRename(ref, QStringLiteral("s"), 90100));
    QVERIFY(KvCanRename(ref, QStringLiteral("s"), 90200));
    ref.Kind = otPackage;
    QVERIFY(!KvCanRename(ref, QStringLiteral("s"), 999999));

    // With UseLowerName off a name typed in mixed case goes in lower case.
    Option.UseLowerName = false;
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.t1 (a int)")), QString());
    TkvObjectRef t{otTable, QStringLiteral("s"), QStringLiteral("t1"), QString(), QString(), 0};
    QVERIFY(KvRenameObject(FHost.Form, t, QStringLiteral("MixedCase")));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass('s.mixedcase') IS NOT NULL")), QStringLiteral("t"));
    // The same name again changes nothing.
    t.Name = QStringLiteral("mixedcase");
    QVERIFY(!KvRenameObject(FHost.Form, t, QStringLiteral("MIXEDCASE")));
}

void TestFObjectCmd::deleteEachKind_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    const QStringList names{"table", "view", "function", "procedure", "sequence", "foreign table"};
    for (int i = 0; i < names.size(); ++i) {
        QTest::newRow(qPrintable(names[i])) << i << "obj1";
        QTest::newRow(qPrintable(names[i] + " hostile")) << i << kHostile;
    }
}

void TestFObjectCmd::deleteEachKind()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    const KindCase c = kindCases()[index];
    QCOMPARE(FDb->exec(c.create.arg(KvQuoteName(name))), QString());
    TkvObjectRef ref{c.kind, QStringLiteral("s"), name, QString(), c.args, 0};
    const TkvDeleteResult r = KvDeleteObjects(FHost.Form, {ref}, false, false);
    QVERIFY2(!r.Ended, qPrintable(r.Error));
    QCOMPARE(r.Dropped.size(), 1);
    QCOMPARE(FDb->scalar(c.exists.arg(QuoteLiteral(name))), QStringLiteral("0"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass('public.keep') IS NOT NULL")), QStringLiteral("t"));
}

void TestFObjectCmd::deleteInPassesAndCascade()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.t1 (a int); CREATE VIEW s.v1 AS SELECT a FROM s.t1;")), QString());
    const TkvObjectRef table{otTable, QStringLiteral("s"), QStringLiteral("t1"), QString(), QString(), 0};
    const TkvObjectRef view{otView, QStringLiteral("s"), QStringLiteral("v1"), QString(), QString(), 0};

    // Alone and without CASCADE the table cannot go: the server's error ends the command.
    TkvDeleteResult r = KvDeleteObjects(FHost.Form, {table}, false, true);
    QVERIFY(r.Ended);
    QVERIFY(r.Error.contains(QStringLiteral("v1")));
    QCOMPARE(r.Left.size(), 1);

    // Table first, errors ignored: the view goes in the first pass, the table in the second.
    r = KvDeleteObjects(FHost.Form, {table, view}, false, true);
    QVERIFY2(!r.Ended, qPrintable(r.Error));
    QCOMPARE(r.Dropped.size(), 2);
    QCOMPARE(r.Dropped[0].Name, QStringLiteral("v1"));
    QCOMPARE(r.Dropped[1].Name, QStringLiteral("t1"));

    // Errors not ignored: the first failure ends the command.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.t1 (a int); CREATE VIEW s.v1 AS SELECT a FROM s.t1;")), QString());
    r = KvDeleteObjects(FHost.Form, {table, view}, false, false);
    QVERIFY(r.Ended);
    QVERIFY(r.Dropped.isEmpty());

    // CASCADE takes the view with the table.
    r = KvDeleteObjects(FHost.Form, {table}, true, false);
    QVERIFY2(!r.Ended, qPrintable(r.Error));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relnamespace = 's'::regnamespace")), QStringLiteral("0"));
    QVERIFY(KvDropHasCascade(otTable) && KvDropHasCascade(otMView) && KvDropHasCascade(otType) && !KvDropHasCascade(otView));
}

void TestFObjectCmd::deleteWithoutDropPathDoesNothing()
{
    const TkvObjectRef part{otTablePartition, QStringLiteral("s"), QStringLiteral("p_2024"), QString(), QString(), 0};
    QVERIFY(KvDropSQL(part, false, 150000).isEmpty());
    const TkvDeleteResult r = KvDeleteObjects(FHost.Form, {part}, false, false);
    QVERIFY(r.Dropped.isEmpty());
    QCOMPARE(r.NotDone.size(), 1);
    QVERIFY(!r.Ended);
}

void TestFObjectCmd::deleteCommandAsksAndReports()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.t1 (a int); CREATE VIEW s.v1 AS SELECT a FROM s.t1;")), QString());
    KvDialogAnswers answers(IDYES);
    answers.tick = QStringList{QStringLiteral("CASCADE オプション")};
    const QList<TkvDialogRequest> &asked = answers.requests;
    QStringList removed;
    KvDeleteCommand(FHost.Form,
                    {TkvObjectRef{otTable, QStringLiteral("s"), QStringLiteral("t1"), QString(), QString(), 0},
                     TkvObjectRef{otTablePartition, QStringLiteral("s"), QStringLiteral("p_2024"), QString(), QString(), 0}},
                    [&](const TkvObjectRef &r) { removed << r.Name; });
    QCOMPARE(asked.size(), 3);
    QCOMPARE(asked[0].Text, QStringLiteral("オブジェクトを削除しますか？"));
    QCOMPARE(asked[0].Options, (QStringList{QStringLiteral("削除時のエラーを無視する"), QStringLiteral("CASCADE オプション")}));
    QVERIFY(asked[0].Flags & MB_DEFBUTTON2);
    QVERIFY(asked[1].Text.contains(QStringLiteral("何もしませんでした")));
    QVERIFY(asked[1].Text.contains(QStringLiteral("s.p_2024")));
    QCOMPARE(asked[2].Text, QStringLiteral("オブジェクトが削除されました。"));
    QCOMPARE(removed, QStringList{QStringLiteral("t1")});
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relnamespace = 's'::regnamespace")), QStringLiteral("0"));

    // One object that cannot be dropped: the server's error, no closing message.
    answers.clear();
    removed.clear();
    KvDeleteCommand(FHost.Form, {TkvObjectRef{otView, QStringLiteral("s"), QStringLiteral("gone"), QString(), QString(), 0}},
                    [&](const TkvObjectRef &r) { removed << r.Name; });
    QCOMPARE(asked.size(), 2);
    QVERIFY(asked[0].Options.isEmpty());
    QVERIFY(asked[1].Text.contains(QStringLiteral("gone")));
    QVERIFY(removed.isEmpty());
}

void TestFObjectCmd::deleteInsideATransactionKeepsItUsable()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.t1 (a int); CREATE VIEW s.v1 AS SELECT a FROM s.t1;")), QString());
    FHost.Form->dbsMain->StartTransaction();
    const TkvDeleteResult r = KvDeleteObjects(FHost.Form,
                                              {TkvObjectRef{otTable, QStringLiteral("s"), QStringLiteral("t1"), QString(), QString(), 0},
                                               TkvObjectRef{otView, QStringLiteral("s"), QStringLiteral("v1"), QString(), QString(), 0}},
                                              false, true);
    QCOMPARE(r.Dropped.size(), 2);
    FHost.Form->dbsMain->Commit();
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relnamespace = 's'::regnamespace")), QStringLiteral("0"));
}

void TestFObjectCmd::copyLeavesOutIndexesAndTemporarySchemas()
{
    bool notTaken = false;
    const QString text = KvCopyObjects(FHost.Form,
                                       {TkvObjectRef{otTable, QStringLiteral("s"), QStringLiteral("t1"), QString(), QString(), 0},
                                        TkvObjectRef{otIndex, QStringLiteral("s"), QStringLiteral("i1"), QString(), QString(), 0},
                                        TkvObjectRef{otTable, QStringLiteral("pg_temp_3"), QStringLiteral("tmp"), QString(), QString(), 0},
                                        TkvObjectRef{otFunction, QStringLiteral("s"), QStringLiteral("f"), QString(), QStringLiteral("integer"), 42}},
                                       &notTaken);
    QVERIFY(notTaken);
    QCOMPARE(text, QStringLiteral("t1\r\ni1\r\ntmp\r\nf"));
    QCOMPARE(int(CopyObjectList.size()), 2);
    QCOMPARE(CopyObjectList[1].ObjectOID, 42);
    QCOMPARE(CopyObjectList[0].Source.data(), FHost.Form);
}

// The sequence of an identity column has no script of its own: script output run into an empty
// schema makes the table with its identity and every other sequence once, under their names;
// the copy takes it only with its table.
void TestFObjectCmd::identitySequenceComesWithItsTable()
{
    KvRegisterTableWindow();
    KvRegisterSequenceWindow();
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.colprops (c int GENERATED ALWAYS AS IDENTITY, d bigint GENERATED BY DEFAULT AS IDENTITY, n text);"
                                      "CREATE SEQUENCE s.free_seq;")),
             QString());
    const QString sequences = QStringLiteral("SELECT string_agg(relname, ',' ORDER BY relname) FROM pg_class "
                                             "WHERE relkind = 'S' AND relnamespace = 's'::regnamespace");
    const QString before = FDb->scalar(sequences);
    QCOMPARE(before, QStringLiteral("colprops_c_seq,colprops_d_seq,free_seq"));
    auto ref = [](int Kind, const char *Name) { return TkvObjectRef{Kind, QStringLiteral("s"), QLatin1String(Name), QString(), QString(), 0}; };
    // Every sequence of the schema selected with the table, the list's kinds in code order.
    const QList<TkvObjectRef> items{ref(otTable, "colprops"), ref(otSequence, "colprops_c_seq"), ref(otSequence, "colprops_d_seq"),
                                    ref(otSequence, "free_seq")};
    QTemporaryDir dir;
    ScriptOption.OneScript = true;
    ScriptOption.SameName = true;
    const TkvScriptRun run{dir.filePath(QStringLiteral("all.sql")), QString(), true};
    const TkvScriptResult r = KvOutputScripts(FHost.Form, items, run);
    QVERIFY2(r.Failed.isEmpty(), qPrintable(r.Failed.join('\n')));
    QCOMPARE(r.Written, 2);
    QCOMPARE(r.Skipped, (QStringList{"s.colprops_c_seq", "s.colprops_d_seq"}));
    QString script;
    QVERIFY(KvReadTextFile(run.Path, script, GetTextEncoding()));
    QCOMPARE(script.count(QStringLiteral("CREATE SEQUENCE")), 1);
    // Sequences first, as a script of the sequences' node and the table's node in turn: the same.
    QVERIFY(KvOutputScripts(FHost.Form, {items[1], items[2], items[3], items[0]}, run).Skipped.size() == 2);
    QString reordered;
    QVERIFY(KvReadTextFile(run.Path, reordered, GetTextEncoding()));
    QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA s CASCADE; CREATE SCHEMA s;")), QString());
    // The script names the logon schema's objects without it, as it is run there.
    QCOMPARE(FDb->exec(QStringLiteral("SET search_path TO s;\n") + reordered), QString());
    QCOMPARE(FDb->scalar(sequences), before);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(attname || ':' || attidentity::text, ',' ORDER BY attnum) FROM pg_attribute "
                                        "WHERE attrelid = 's.colprops'::regclass AND attnum > 0")),
             QStringLiteral("c:a,d:d,n:"));

    // Copy: with its table the sequence is simply not taken; alone it is left out and said so.
    bool notTaken = true;
    KvCopyObjects(FHost.Form, {items[0], items[1]}, &notTaken);
    QVERIFY(!notTaken);
    QCOMPARE(int(CopyObjectList.size()), 1);
    QCOMPARE(CopyObjectList[0].ObjectName, QStringLiteral("colprops"));
    KvCopyObjects(FHost.Form, {items[2], items[3]}, &notTaken);
    QVERIFY(notTaken);
    QCOMPARE(int(CopyObjectList.size()), 1);
    QCOMPARE(CopyObjectList[0].ObjectName, QStringLiteral("free_seq"));
}

// The copy command tells why it left objects out: an identity column's sequence alone is part of
// its column, not an index or a constraint.
void TestFObjectCmd::copyTellsWhyItLeavesObjectsOut_data()
{
    QTest::addColumn<QStringList>("items"); // "S:" a sequence, "I:" an index of schema s
    QTest::addColumn<QStringList>("told");  // the warnings shown, in order
    const QString indexes = QString::fromUtf8(KvCopyWarning), identity = QString::fromUtf8(KvIdentityCopyWarning);
    QTest::newRow("identity sequence alone") << QStringList{"S:t_id_seq"} << QStringList{identity};
    QTest::newRow("index alone") << QStringList{"I:t_pkey"} << QStringList{indexes};
    QTest::newRow("index and identity sequence") << QStringList{"I:t_pkey", "S:t_id_seq"} << QStringList{indexes, identity};
}

void TestFObjectCmd::copyTellsWhyItLeavesObjectsOut()
{
    QFETCH(QStringList, items);
    QFETCH(QStringList, told);
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.t (id int GENERATED ALWAYS AS IDENTITY PRIMARY KEY, v int)")), QString());
    QList<TkvObjectRef> selection;
    for (const QString &item : items)
        selection << TkvObjectRef{item.startsWith(QLatin1String("S:")) ? int(otSequence) : int(otIndex), QStringLiteral("s"), item.mid(2),
                                  QString(), QString(), 0};
    KvDialogAnswers answers;
    KvCopyCommand(FHost.Form, selection);
    QCOMPARE(answers.texts, told);
    QVERIFY(CopyObjectList.empty());
}

void TestFObjectCmd::ownedSequencesComeWithTheirTables_data()
{
    QTest::addColumn<QString>("setup");    // the schema s
    QTest::addColumn<QStringList>("copied"); // what a copy of every table and sequence of it takes
    QTest::newRow("serial") << "CREATE TABLE s.t (c serial, n text)" << QStringList{"t"};
    QTest::newRow("serial with settings of its own")
        << "CREATE TABLE s.t (c serial); ALTER SEQUENCE s.t_c_seq INCREMENT BY 5 MINVALUE 3 MAXVALUE 900 START WITH 7 RESTART CACHE 4 CYCLE"
        << QStringList{"t"};
    QTest::newRow("bigserial going down")
        << "CREATE TABLE s.t (c bigserial); ALTER SEQUENCE s.t_c_seq INCREMENT BY -1 MINVALUE -100 MAXVALUE -1 START WITH -1 RESTART"
        << QStringList{"t"};
    QTest::newRow("smallserial whose sequence was renamed")
        << "CREATE TABLE s.t (c smallserial); ALTER SEQUENCE s.t_c_seq RENAME TO own_seq" << QStringList{"t"};
    QTest::newRow("owned by a column under a name of its own, beside a free sequence")
        << "CREATE SEQUENCE s.q AS integer START 5; CREATE TABLE s.t (c integer NOT NULL DEFAULT nextval('s.q')); "
           "ALTER SEQUENCE s.q OWNED BY s.t.c; CREATE SEQUENCE s.free_seq INCREMENT 3"
        << QStringList{"t", "free_seq"};
    QTest::newRow("owned by a column without a default") << "CREATE TABLE s.t (c integer); CREATE SEQUENCE s.q OWNED BY s.t.c"
                                                         << QStringList{"t"};
    QTest::newRow("a serial column owning a second sequence") << "CREATE TABLE s.t (c serial); CREATE SEQUENCE s.q2 OWNED BY s.t.c"
                                                              << QStringList{"t"};
    QTest::newRow("identity with settings of its own")
        << "CREATE TABLE s.t (c integer GENERATED ALWAYS AS IDENTITY (START WITH 10 INCREMENT BY 10 MAXVALUE 1000 CACHE 5 CYCLE), "
           "d smallint GENERATED BY DEFAULT AS IDENTITY (INCREMENT BY -3))"
        << QStringList{"t"};
    QTest::newRow("identity whose sequence was renamed")
        << "CREATE TABLE s.t (c bigint GENERATED ALWAYS AS IDENTITY); ALTER SEQUENCE s.t_c_seq RENAME TO ident_seq" << QStringList{"t"};
    QTest::newRow("serial and identity sequences with privileges of their own")
        << "DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'kv_objcmd_seqr') THEN CREATE ROLE kv_objcmd_seqr NOLOGIN; "
           "END IF; END$$; CREATE TABLE s.t (c serial, d integer GENERATED ALWAYS AS IDENTITY); "
           "GRANT USAGE, SELECT ON SEQUENCE s.t_c_seq TO kv_objcmd_seqr; GRANT UPDATE ON SEQUENCE s.t_d_seq TO kv_objcmd_seqr"
        << QStringList{"t"};
    QTest::newRow("renamed table keeps its sequences' names")
        << "CREATE TABLE s.t0 (c serial, d integer GENERATED ALWAYS AS IDENTITY); ALTER TABLE s.t0 RENAME TO t"
        << QStringList{"t"};
}

void TestFObjectCmd::ownedSequencesComeWithTheirTables()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, copied);
    KvRegisterTableWindow();
    KvRegisterSequenceWindow();
    QCOMPARE(FDb->exec(setup), QString());
    const QString want = KvDumpSchema(*FDb, QStringLiteral("s"));
    QVERIFY2(want.contains(QStringLiteral("CREATE TABLE s.t ")), qPrintable(want));
    // Every table and sequence of the schema, the list's kinds in code order.
    QList<TkvObjectRef> items;
    const QStringList rows = FDb->scalar(QStringLiteral("SELECT string_agg(relkind::text || relname, ',' ORDER BY relkind DESC, relname) "
                                                        "FROM pg_class WHERE relnamespace = 's'::regnamespace AND relkind IN ('r', 'S')"))
                                 .split(QLatin1Char(','));
    for (const QString &r : rows)
        items << TkvObjectRef{r.startsWith(QLatin1Char('r')) ? int(otTable) : int(otSequence), QStringLiteral("s"), r.mid(1), QString(), QString(), 0};
    QTemporaryDir dir;
    ScriptOption.OneScript = true;
    ScriptOption.SameName = true;
    ScriptOption.Grant = true; // a sequence's privileges come with the table that makes it
    const TkvScriptRun run{dir.filePath(QStringLiteral("all.sql")), QString(), true};
    const TkvScriptResult r = KvOutputScripts(FHost.Form, items, run);
    QVERIFY2(r.Failed.isEmpty(), qPrintable(r.Failed.join('\n')));
    QString script;
    QVERIFY(KvReadTextFile(run.Path, script, GetTextEncoding()));

    // Copy: a sequence a copy of its table makes anew (every one a column owns) is not taken, and
    // with its table it is not said to be left out.
    bool notTaken = true;
    KvCopyObjects(FHost.Form, items, &notTaken);
    QVERIFY(!notTaken);
    QStringList names;
    for (const TCopyObjectList &e : CopyObjectList)
        names << e.ObjectName;
    QCOMPARE(names, copied);

    // Run into the emptied schema, the script makes it again as it was.
    QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA s CASCADE; CREATE SCHEMA s;")), QString());
    const QString error = FDb->exec(QStringLiteral("SET search_path TO s;\n") + script);
    QVERIFY2(error.isEmpty(), qPrintable(error + QStringLiteral("\n") + script));
    QCOMPARE(KvDumpSchema(*FDb, QStringLiteral("s")).split(QLatin1Char('\n')), want.split(QLatin1Char('\n')));
}

// The script of a schema's sequences and that of its tables, written apart from the object list
// (every sequence selected, then every table), run one after the other into an empty database,
// make the schema again as pg_dump shows it, privileges and comments too: the sequences' script
// neither names a table not made yet nor makes a sequence that the tables' script makes, and the
// tables' script makes a sequence its defaults read that it would otherwise wait for, so that
// either script may run first.
void TestFObjectCmd::sequencesAndTablesWrittenApartMakeTheSchemaAgain_data()
{
    QTest::addColumn<QString>("uses");          // what the schema adds: the tables' uses of the free sequence, comments
    QTest::addColumn<bool>("sequencesFirst");
    QTest::addColumn<bool>("oneFile");
    const QString defaults = QStringLiteral("ALTER TABLE s.a ALTER COLUMN f SET DEFAULT nextval('s.free_seq');"
                                            "ALTER TABLE s.b ALTER COLUMN f SET DEFAULT nextval('s.free_seq');");
    const QString comment = QStringLiteral("COMMENT ON SEQUENCE s.free_seq IS '自由な番号';");
    QTest::newRow("sequences, then tables, one file each") << defaults << true << true;
    QTest::newRow("sequences, then tables, a file for each object") << defaults << true << false;
    QTest::newRow("tables, then sequences, one file each") << QString() << false << true;
    QTest::newRow("tables, then sequences, a file for each object") << QString() << false << false;
    QTest::newRow("defaults read the free sequence, tables, then sequences, one file each") << defaults << false << true;
    QTest::newRow("defaults read the free sequence, tables, then sequences, a file for each object") << defaults << false << false;
    QTest::newRow("commented free sequence, sequences, then tables") << comment << true << true;
    QTest::newRow("commented free sequence, tables, then sequences") << comment << false << false;
    QTest::newRow("commented free sequence the defaults read, tables, then sequences") << defaults + comment << false << true;
}

void TestFObjectCmd::sequencesAndTablesWrittenApartMakeTheSchemaAgain()
{
    QFETCH(QString, uses);
    QFETCH(bool, sequencesFirst);
    QFETCH(bool, oneFile);
    KvRegisterTableWindow();
    KvRegisterSequenceWindow();
    QCOMPARE(FDb->exec(QStringLiteral(
                 "CREATE SEQUENCE s.free_seq INCREMENT 3;"
                 "CREATE TABLE s.a (id serial PRIMARY KEY, f integer);"
                 "CREATE TABLE s.b (id bigserial, k integer GENERATED ALWAYS AS IDENTITY, f bigint);"
                 "CREATE TABLE s.\"Mixed Case\" (\"Col\" integer NOT NULL, n text);"
                 "CREATE SEQUENCE s.\"Own Seq\" AS integer START 5 OWNED BY s.\"Mixed Case\".\"Col\";"
                 "ALTER TABLE s.\"Mixed Case\" ALTER COLUMN \"Col\" SET DEFAULT nextval('s.\"Own Seq\"');"
                 "COMMENT ON SEQUENCE s.\"Own Seq\" IS '列の番号';"
                 "GRANT USAGE ON SEQUENCE s.a_id_seq TO pg_monitor; GRANT SELECT ON SEQUENCE s.free_seq TO pg_monitor;") +
                 uses),
             QString());
    const QString want = KvDumpSchema(*FDb, QStringLiteral("s"));
    QVERIFY2(want.contains(QStringLiteral("OWNED BY s.\"Mixed Case\".\"Col\"")), qPrintable(want));
    Option.ShowLevel1 = true;
    FHost.Form = FHost.Connect(*FDb, QStringLiteral("s"));
    QVERIFY(FHost.Form);
    // The list's rows of one kind, as the user selects them.
    const QList<TkvObjectRef> list = FHost.ListObjects({QStringLiteral("s")});
    const auto rowsOf = [&list](int Kind) {
        QList<TkvObjectRef> rows;
        std::copy_if(list.cbegin(), list.cend(), std::back_inserter(rows), [Kind](const TkvObjectRef &r) { return r.Kind == Kind; });
        return rows;
    };
    const QList<TkvObjectRef> sequences = rowsOf(otSequence), tables = rowsOf(otTable);
    QCOMPARE(sequences.size(), 5);
    QCOMPARE(tables.size(), 3);
    ScriptOption.OneScript = oneFile;
    ScriptOption.Dir = !oneFile;
    ScriptOption.SameName = true;
    ScriptOption.Owner = 0;
    ScriptOption.Grant = true;
    ScriptOption.GrantMode = 0;
    KvTestDatabase made(QStringLiteral("objcmd_made"));
    KV_REQUIRE_DB(made);
    QCOMPARE(made.exec(QStringLiteral("CREATE SCHEMA s")), QString());
    for (const QList<TkvObjectRef> &output : sequencesFirst ? QList{sequences, tables} : QList{tables, sequences}) {
        QTemporaryDir dir;
        TkvScriptRun run;
        run.Path = oneFile ? dir.filePath(QStringLiteral("s.sql")) : dir.path() + QLatin1Char('/');
        const TkvScriptResult result = KvOutputScripts(FHost.Form, output, run);
        QVERIFY2(result.Failed.isEmpty(), qPrintable(result.Failed.join(QLatin1Char('\n'))));
        for (const QString &f : result.Files) {
            QString ran, script;
            KvReadTextFile(f, script, GetTextEncoding());
            QVERIFY2(KvRunScriptFile(made, f, &ran), qPrintable(QDir(dir.path()).relativeFilePath(f) + QStringLiteral(": ") + ran + script));
        }
    }
    QCOMPARE(KvDumpSchema(made, QStringLiteral("s")).split(QLatin1Char('\n')), want.split(QLatin1Char('\n')));
}

void TestFObjectCmd::sequenceOfAnotherSchemaKeepsItsSchema_data()
{
    QTest::addColumn<bool>("oneFile");
    QTest::addColumn<bool>("grants");
    QTest::addColumn<QString>("owner"); // a table the output does not write, owning a sequence s.t's default reads
    QTest::newRow("one file") << true << false << QString();
    QTest::newRow("a file for each object") << false << false << QString();
    QTest::newRow("one file with privileges") << true << true << QString();
    QTest::newRow("a file for each object with privileges") << false << true << QString();
    QTest::newRow("sequence owned by a table of another schema, one file") << true << false << QStringLiteral("b.keeper");
    QTest::newRow("sequence owned by a table of another schema, a file for each object") << false << true << QStringLiteral("b.keeper");
    QTest::newRow("sequence owned by another table of the same schema, one file") << true << true << QStringLiteral("s.keeper");
    QTest::newRow("sequence owned by another table of the same schema, a file for each object") << false << false << QStringLiteral("s.keeper");
}

// Written without schemas, a table's script is meant to run where the session finds the table's
// schema first; the free sequence of another schema its default reads is made in that schema
// still, with its comment and privileges, while one of the table's own schema is made bare. A
// sequence that a table the output does not write owns is made the same way, as a sequence of
// its own, since its column is not made.
void TestFObjectCmd::sequenceOfAnotherSchemaKeepsItsSchema()
{
    QFETCH(bool, oneFile);
    QFETCH(bool, grants);
    QFETCH(QString, owner);
    KvRegisterTableWindow();
    KvRegisterSequenceWindow();
    const QString owned = owner.isEmpty() ? QString()
                                          : QStringLiteral("CREATE TABLE %1 (id bigserial); COMMENT ON SEQUENCE %1_id_seq IS '持ち主の番号';"
                                                           "GRANT UPDATE ON SEQUENCE %1_id_seq TO pg_monitor;"
                                                           "ALTER TABLE s.t ADD COLUMN o bigint DEFAULT nextval('%1_id_seq');")
                                                .arg(owner);
    QCOMPARE(FDb->exec(QStringLiteral("CREATE SEQUENCE b.other_seq START 40; COMMENT ON SEQUENCE b.other_seq IS '他の番号';"
                                      "GRANT SELECT ON SEQUENCE b.other_seq TO pg_monitor; CREATE SEQUENCE s.own_seq;"
                                      "CREATE TABLE s.t (id bigint DEFAULT nextval('b.other_seq'), k bigint DEFAULT nextval('s.own_seq'), n text);") +
                       owned),
             QString());
    ScriptOption.OneScript = oneFile;
    ScriptOption.Dir = !oneFile;
    ScriptOption.SameName = true;
    ScriptOption.Owner = 2;
    ScriptOption.Grant = grants;
    ScriptOption.GrantMode = 0;
    KvTestDatabase made(QStringLiteral("objcmd_made"));
    KV_REQUIRE_DB(made);
    QCOMPARE(made.exec(QStringLiteral("CREATE SCHEMA s; CREATE SCHEMA b")), QString());
    QTemporaryDir dir;
    TkvScriptRun run;
    run.Path = oneFile ? dir.filePath(QStringLiteral("s.sql")) : dir.path() + QLatin1Char('/');
    const TkvScriptResult result = KvOutputScripts(FHost.Form, {TkvObjectRef{otTable, QStringLiteral("s"), QStringLiteral("t"), QString(), QString(), 0}}, run);
    QVERIFY2(result.Failed.isEmpty(), qPrintable(result.Failed.join(QLatin1Char('\n'))));
    QVERIFY(!result.Files.isEmpty());
    for (const QString &f : result.Files) {
        QString ran, script;
        KvReadTextFile(f, script, GetTextEncoding());
        QVERIFY2(KvRunScriptFile(made, f, &ran, QStringLiteral("s")), qPrintable(QDir(dir.path()).relativeFilePath(f) + QStringLiteral(": ") + ran + script));
    }
    QCOMPARE(columnsOf(made, QStringLiteral("s.t")), columnsOf(*FDb, QStringLiteral("s.t")));
    // The sequences of both schemas, each with its comment and, written with them, its privileges.
    const QString sequences = QStringLiteral("SELECT coalesce(string_agg(N.nspname || '.' || C.relname || ' ' || coalesce(obj_description(C.oid, 'pg_class'), '') "
                                             "|| ' ' || %1, ', ' ORDER BY N.nspname, C.relname), '') FROM pg_class C "
                                             "JOIN pg_namespace N ON N.oid = C.relnamespace WHERE C.relkind = 'S' AND N.nspname IN ('s', 'b')")
                                  .arg(grants ? QStringLiteral("coalesce(C.relacl::text, '')") : QStringLiteral("''"));
    QCOMPARE(made.scalar(sequences), FDb->scalar(sequences));
    if (!owner.isEmpty())
        QCOMPARE(sequenceOwner(made, owner + QStringLiteral("_id_seq")), QString());
}

void TestFObjectCmd::scriptWithoutSchemasRunsInAnotherSchema_data()
{
    QTest::addColumn<bool>("oneFile");
    QTest::addColumn<bool>("userBlock"); // written inside a transaction block of the user's
    QTest::addColumn<QStringList>("leftOut"); // objects of kv_src left out of the output
    QTest::addColumn<QString>("held");        // what the database run into holds of kv_src already
    QTest::newRow("one file") << true << false << QStringList() << QString();
    QTest::newRow("a file for each object") << false << false << QStringList() << QString();
    QTest::newRow("one file, inside the user's transaction") << true << true << QStringList() << QString();
    // The source schema stands where the script runs, with objects of the names the script makes
    // only where they are missing: they are missing from the schema the session makes them in.
    const QString schema = QStringLiteral("CREATE SCHEMA kv_src;");
    QTest::newRow("one file, the domain stands in the source schema")
        << true << false << QStringList() << schema + QStringLiteral("CREATE DOMAIN kv_src.posint AS integer;");
    QTest::newRow("a file for each object, the domain stands in the source schema")
        << false << false << QStringList() << schema + QStringLiteral("CREATE DOMAIN kv_src.posint AS integer;");
    QTest::newRow("one file, a sequence another schema's table reads stands in the source schema")
        << true << false << QStringList() << schema + QStringLiteral("CREATE SEQUENCE kv_src.shared_seq;");
    QTest::newRow("a file for each object, a sequence made ahead of its table stands in the source schema")
        << false << false << QStringList{QStringLiteral("free_seq")} << schema + QStringLiteral("CREATE SEQUENCE kv_src.free_seq;");
}

// Written without schemas, the objects of a schema other than the logon one run into whatever
// schema the session finds first: every default, check, generated column, index predicate, view
// body, trigger condition, rule and policy names the objects of the written schema bare, and those of another schema (the
// logon one's here) with their schema; so do an aggregate, extended statistics, a rule's firing
// state, an inheritance child's parents, a domain's base type and collation, a partition's parent
// and its index's, a foreign key's table, a typed table's type, a column's collation and the
// argument types of a routine's owner line. The session's path is the user's again afterwards.
// A domain or sequence made only where it is missing is made in that schema even where the
// source schema stands beside it holding one of the same name.
void TestFObjectCmd::scriptWithoutSchemasRunsInAnotherSchema()
{
    QFETCH(bool, oneFile);
    QFETCH(bool, userBlock);
    QFETCH(QStringList, leftOut);
    QFETCH(QString, held);
    KvRegisterTwinWindows();
    struct Unregister {
        ~Unregister()
        {
            for (int kind : {otIndex, otTrigger, otRule, otMView, otProcedure, otSchema})
                KvUnregisterObjectKind(kind);
        }
    } unregister;
    QCOMPARE(FDb->exec(QStringLiteral(
                 "DROP SCHEMA IF EXISTS kv_src CASCADE; CREATE SCHEMA kv_src;"
                 "CREATE FUNCTION s.seven() RETURNS integer LANGUAGE sql IMMUTABLE AS 'SELECT 7';"
                 "CREATE FUNCTION kv_src.positive(integer) RETURNS boolean LANGUAGE sql IMMUTABLE AS 'SELECT $1 > 0';"
                 "CREATE SEQUENCE kv_src.free_seq INCREMENT 4;"
                 "CREATE TABLE kv_src.t (id serial PRIMARY KEY, k bigint DEFAULT nextval('kv_src.free_seq'), "
                 "n integer CONSTRAINT n_positive CHECK (kv_src.positive(n)), m integer DEFAULT s.seven(), "
                 "g integer GENERATED ALWAYS AS (n + s.seven()) STORED);"
                 "CREATE INDEX t_positive ON kv_src.t (n) WHERE kv_src.positive(n);"
                 "CREATE VIEW kv_src.v AS SELECT t.id, t.n, s.seven() AS m FROM kv_src.t WHERE kv_src.positive(t.n);"
                 "CREATE FUNCTION kv_src.touch() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END';"
                 "CREATE TRIGGER t_touch BEFORE INSERT ON kv_src.t FOR EACH ROW WHEN (kv_src.positive(NEW.n)) EXECUTE FUNCTION kv_src.touch();"
                 "CREATE RULE t_kept AS ON UPDATE TO kv_src.t WHERE kv_src.positive(old.n) AND old.m = s.seven() DO INSTEAD NOTHING;"
                 "ALTER TABLE kv_src.t ENABLE ROW LEVEL SECURITY; CREATE POLICY t_seen ON kv_src.t USING (kv_src.positive(n));"
                 "ALTER TABLE kv_src.t DISABLE RULE t_kept;"
                 "CREATE STATISTICS kv_src.t_stats ON id, n FROM kv_src.t; COMMENT ON STATISTICS kv_src.t_stats IS 'together';"
                 "CREATE FUNCTION kv_src.plus(integer, integer) RETURNS integer LANGUAGE sql IMMUTABLE AS 'SELECT $1 + $2';"
                 "CREATE AGGREGATE kv_src.total(integer) (SFUNC = kv_src.plus, STYPE = integer, INITCOND = '0');"
                 "COMMENT ON AGGREGATE kv_src.total(integer) IS 'sum';"
                 "CREATE TABLE s.far (f integer); CREATE TABLE kv_src.near (p integer);"
                 "CREATE TABLE kv_src.kid (q integer) INHERITS (kv_src.near, s.far);"
                 "CREATE DOMAIN kv_src.posint AS integer CHECK (VALUE > 0); CREATE TABLE kv_src.u (r kv_src.posint);"
                 "CREATE SEQUENCE kv_src.shared_seq; CREATE TABLE s.reader (r bigint DEFAULT nextval('kv_src.shared_seq'));"
                 // A domain over a domain of the schema; a partitioned table with an index, a
                 // partition made of it, one whose columns stand in another order (made on its own
                 // and attached), keys to a table of the schema and to one of another; a partition
                 // of a table of another schema.
                 "CREATE DOMAIN kv_src.\"PosInt\" AS integer CHECK (VALUE > 0);"
                 "CREATE DOMAIN kv_src.\"SmallPos\" AS kv_src.\"PosInt\" CHECK (VALUE < 100);"
                 "CREATE TABLE kv_src.\"Customer\" (id integer PRIMARY KEY); CREATE TABLE s.region (id integer PRIMARY KEY);"
                 "CREATE TABLE kv_src.\"Events\" (at date NOT NULL, customer integer REFERENCES kv_src.\"Customer\", "
                 "region integer REFERENCES s.region, size kv_src.\"SmallPos\") PARTITION BY RANGE (at);"
                 "CREATE INDEX events_at_idx ON kv_src.\"Events\" (at);"
                 "CREATE TABLE kv_src.\"Events_2024\" PARTITION OF kv_src.\"Events\" FOR VALUES FROM ('2024-01-01') TO ('2025-01-01');"
                 "CREATE TABLE kv_src.events_2025 (region integer, size kv_src.\"SmallPos\", at date NOT NULL, customer integer);"
                 "ALTER TABLE kv_src.\"Events\" ATTACH PARTITION kv_src.events_2025 FOR VALUES FROM ('2025-01-01') TO ('2026-01-01');"
                 "CREATE TABLE s.spread (k integer) PARTITION BY LIST (k);"
                 "CREATE TABLE kv_src.spread_one PARTITION OF s.spread FOR VALUES IN (1);"
                 "CREATE TYPE kv_src.\"Pair\" AS (a integer, b integer); CREATE TABLE kv_src.pairs OF kv_src.\"Pair\";"
                 // A collation of the schema (made where the script runs) of a domain and a column.
                 "CREATE COLLATION kv_src.\"Plain\" FROM \"C\"; CREATE DOMAIN kv_src.label AS text COLLATE kv_src.\"Plain\";"
                 "CREATE TABLE kv_src.labels (t kv_src.label, u text COLLATE kv_src.\"Plain\");"
                 // A routine of another owner, whose owner line names its argument's type.
                 "DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'kv_objcmd_bareown') THEN "
                 "CREATE ROLE kv_objcmd_bareown NOLOGIN; END IF; END$$;"
                 "CREATE FUNCTION kv_src.sized(kv_src.\"SmallPos\") RETURNS integer LANGUAGE sql IMMUTABLE AS 'SELECT $1';"
                 "ALTER FUNCTION kv_src.sized(kv_src.\"SmallPos\") OWNER TO kv_objcmd_bareown;")),
             QString());
    // The schema as it is, moved to another name: every name of its own then names the other.
    const QString want = KvDumpSchema(*FDb, QStringLiteral("kv_src")).replace(QStringLiteral("kv_src"), QStringLiteral("kv_dst"));
    QVERIFY2(want.contains(QStringLiteral("kv_dst.free_seq")) && want.contains(QStringLiteral("s.seven()")) &&
                 want.contains(QStringLiteral("INHERITS (kv_dst.near, s.far)")),
             qPrintable(want));
    Option.ShowLevel1 = true;
    FHost.Form = FHost.Connect(*FDb, QStringLiteral("s"));
    QVERIFY(FHost.Form);
    QList<TkvObjectRef> list = FHost.ListObjects({QStringLiteral("kv_src")});
    list.removeIf([&leftOut](const TkvObjectRef &r) { return r.Kind == otSchema || leftOut.contains(r.Name); });
    QVERIFY(list.size() >= 5);
    ScriptOption.OneScript = oneFile;
    ScriptOption.Dir = !oneFile;
    ScriptOption.SameName = true;
    ScriptOption.Owner = 2;
    ScriptOption.Index = true;
    // The user's own path, and a transaction block of theirs.
    TkvConnection *c = FHost.Form->dbsMain;
    const auto userPath = [c] {
        TkvQuery q;
        q.SetConnection(c);
        q.SetUserText(true);
        q.SetSQL(QStringLiteral("SHOW search_path"));
        q.Open();
        const QString path = q.AsString(0);
        q.Close();
        return path;
    };
    c->ExecUserText(QStringLiteral("SET search_path TO public, b"));
    if (userBlock)
        c->StartTransaction();
    const QString before = userPath();
    QTemporaryDir dir;
    TkvScriptRun run;
    run.Path = oneFile ? dir.filePath(QStringLiteral("kv_src.sql")) : dir.path() + QLatin1Char('/');
    const TkvScriptResult result = KvOutputScripts(FHost.Form, list, run);
    QVERIFY2(result.Failed.isEmpty(), qPrintable(result.Failed.join(QLatin1Char('\n'))));
    QCOMPARE(c->InTransaction(), userBlock);
    QCOMPARE(userPath(), before);
    if (userBlock) {
        c->Rollback();
        QCOMPARE(userPath(), QStringLiteral("public, b"));
    }
    KvTestDatabase made(QStringLiteral("objcmd_made"));
    KV_REQUIRE_DB(made);
    QCOMPARE(made.exec(QStringLiteral("CREATE SCHEMA s; CREATE SCHEMA kv_dst;"
                                      "CREATE FUNCTION s.seven() RETURNS integer LANGUAGE sql IMMUTABLE AS 'SELECT 7';"
                                      "CREATE TABLE s.far (f integer);"
                                      "CREATE TABLE s.region (id integer PRIMARY KEY);"
                                      "CREATE TABLE s.spread (k integer) PARTITION BY LIST (k);"
                                      "CREATE COLLATION kv_dst.\"Plain\" FROM \"C\";") +
                           held),
             QString());
    QVERIFY(!result.Files.isEmpty());
    for (const QString &f : result.Files) {
        QString ran, script;
        KvReadTextFile(f, script, GetTextEncoding());
        QVERIFY2(KvRunScriptFile(made, f, &ran, QStringLiteral("kv_dst")), qPrintable(QDir(dir.path()).relativeFilePath(f) + QStringLiteral(": ") + ran + script));
    }
    QCOMPARE(KvDumpSchema(made, QStringLiteral("kv_dst")).split(QLatin1Char('\n')), want.split(QLatin1Char('\n')));
    QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA kv_src CASCADE")), QString());
}

// Written with their rows, a partitioned table's rows are those of its partitions: a partition
// holding rows that the output leaves out has none written, and the closing message names it.
void TestFObjectCmd::partitionRowsLeftOutAreNamed_data()
{
    QTest::addColumn<QStringList>("written"); // the tables of schema s the output writes
    QTest::addColumn<QStringList>("leftOut"); // the partitions the message names
    QTest::newRow("the partitioned table alone") << QStringList{"ev"} << QStringList{"s.ev_low", "s.ev_one"};
    QTest::newRow("with one of its partitions") << QStringList{"ev", "ev_one"} << QStringList{"s.ev_low"};
    QTest::newRow("a partitioned partition without its own") << QStringList{"ev_two"} << QStringList{"s.ev_low"};
    QTest::newRow("with every partition that holds rows") << QStringList{"ev", "ev_one", "ev_low"} << QStringList();
}

void TestFObjectCmd::partitionRowsLeftOutAreNamed()
{
    QFETCH(QStringList, written);
    QFETCH(QStringList, leftOut);
    KvRegisterTableWindow();
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.ev (id integer NOT NULL, kind integer NOT NULL) PARTITION BY LIST (kind);"
                                      "CREATE TABLE s.ev_one PARTITION OF s.ev FOR VALUES IN (1);"
                                      "CREATE TABLE s.ev_two PARTITION OF s.ev FOR VALUES IN (2) PARTITION BY RANGE (id);"
                                      "CREATE TABLE s.ev_low PARTITION OF s.ev_two FOR VALUES FROM (0) TO (100);"
                                      "CREATE TABLE s.ev_three PARTITION OF s.ev FOR VALUES IN (3);"
                                      "INSERT INTO s.ev VALUES (1, 1), (2, 2), (3, 2)")),
             QString());
    QTemporaryDir dir;
    ScriptOption.OneScript = true;
    ScriptOption.SameName = true;
    ScriptOption.Insert = true;
    ScriptOption.Owner = 0;
    QList<TkvObjectRef> items;
    for (const QString &t : written)
        items << TkvObjectRef{otTable, QStringLiteral("s"), t, QString(), QString(), 0};
    const TkvScriptResult r = KvOutputScripts(FHost.Form, items, TkvScriptRun{dir.filePath(QStringLiteral("all.sql")), QString(), true});
    QVERIFY2(r.Failed.isEmpty(), qPrintable(r.Failed.join(QLatin1Char('\n'))));
    QCOMPARE(r.Written, written.size());
    const QString text = KvScriptResultText(r);
    if (leftOut.isEmpty()) {
        QCOMPARE(text, QStringLiteral("スクリプトが出力されました。"));
        return;
    }
    QVERIFY2(!text.startsWith(QStringLiteral("スクリプトが出力されました。")), qPrintable(text));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    for (const QString &p : {QStringLiteral("s.ev_one"), QStringLiteral("s.ev_low"), QStringLiteral("s.ev_three"), QStringLiteral("s.ev_two")})
        QVERIFY2(lines.contains(p) == leftOut.contains(p), qPrintable(p + QStringLiteral(": ") + text));
}

void TestFObjectCmd::rowsTheCharacterSetCannotHoldLeaveTheTableUnwritten_data()
{
    QTest::addColumn<bool>("oneScript");
    QTest::addColumn<int>("insertMode"); // 0: rows in the script; 1: a data file per table; 2: one data file
    QTest::addColumn<int>("rowsBefore"); // rows the set holds, read before the one it cannot
    QTest::newRow("a file per object") << false << 0 << 0;
    QTest::newRow("one file") << true << 0 << 0;
    QTest::newRow("one file, failing part-way") << true << 0 << 5000;
    QTest::newRow("a file per object, failing part-way") << false << 0 << 5000;
    // Past the rows read at once, so that some are written before the failure.
    QTest::newRow("a data file per table, failing part-way") << false << 1 << 5000;
    QTest::newRow("one data file, failing part-way") << false << 2 << 5000;
}

// Under a client character set that cannot hold a value of a table, its rows are not written:
// the table is counted once, as not written, the result names it, and no part of its rows is left
// in a data file. Its rows in its own file leave no file of its looking complete; its rows in a
// data file of their own leave its own file whole, and that file runs.
void TestFObjectCmd::rowsTheCharacterSetCannotHoldLeaveTheTableUnwritten()
{
    QFETCH(bool, oneScript);
    QFETCH(int, insertMode);
    QFETCH(int, rowsBefore);
    KvRegisterTableWindow();
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.first (n int); CREATE TABLE s.accent (n int, t text); CREATE TABLE s.last (n int);"
                                      "INSERT INTO s.first VALUES (1);"
                                      "INSERT INTO s.accent SELECT i, CASE WHEN i > %1 THEN 'é' ELSE 'e' END FROM generate_series(1, %1 + 1) i;"
                                      "INSERT INTO s.last VALUES (2)")
                           .arg(rowsBefore)),
             QString());
    struct Restore {
        QString was;
        ~Restore() { Option.CharacterSet = was; }
    } restore{Option.CharacterSet};
    Option.CharacterSet = QStringLiteral("SJIS");
    TfrmObject *sjis = FHost.Connect(*FDb, QStringLiteral("s"));
    QVERIFY(sjis);
    QCOMPARE(sjis->dbsMain->ClientEncoding(), QStringLiteral("SJIS"));
    QTemporaryDir dir;
    ScriptOption.Dir = false;
    ScriptOption.OneScript = oneScript;
    ScriptOption.SameName = true;
    ScriptOption.Insert = true;
    ScriptOption.InsertMode = insertMode;
    ScriptOption.Owner = 0;
    QList<TkvObjectRef> items;
    for (const QString &t : {QStringLiteral("first"), QStringLiteral("accent"), QStringLiteral("last")})
        items << TkvObjectRef{otTable, QStringLiteral("s"), t, QString(), QString(), 0};
    const QString path = oneScript ? dir.filePath(QStringLiteral("all.sql")) : dir.path() + QStringLiteral("/");
    const TkvScriptResult r = KvOutputScripts(sjis, items, TkvScriptRun{path, QString(), true});
    QCOMPARE(r.Written + r.Failed.size(), int(items.size()));
    QCOMPARE(r.Written, 2);
    QVERIFY2(r.Failed.first().startsWith(QStringLiteral("s.accent: ")), qPrintable(r.Failed.first()));
    QVERIFY2(KvScriptResultText(r).contains(QStringLiteral("\r\n") + r.Failed.first()), qPrintable(KvScriptResultText(r)));
    QString text;
    if (oneScript) {
        // The tables that could be written are whole in the one file; the result says the
        // other's rows are what is missing.
        QVERIFY2(r.Failed.first().contains(QStringLiteral("行を出力できませんでした")), qPrintable(r.Failed.first()));
        KvReadTextFile(path, text, GetTextEncoding());
        const auto insertInto = [](const QString &t) -> QString {
            return QStringLiteral("INSERT INTO ") + KvQuoteName(QStringLiteral("s")) + QLatin1Char('.') + KvQuoteName(t);
        };
        QVERIFY2(text.contains(insertInto(QStringLiteral("first"))) && text.contains(insertInto(QStringLiteral("last"))), qPrintable(text));
        QVERIFY2(!text.contains(insertInto(QStringLiteral("accent"))), qPrintable(text));
        return;
    }
    QVERIFY2(r.Failed.first().contains(QStringLiteral("行を出力できませんでした")), qPrintable(r.Failed.first()));
    QStringList written = QDir(dir.path()).entryList(QDir::Files);
    QStringList want{QStringLiteral("first.SQL"), QStringLiteral("last.SQL")};
    if (insertMode == 2)
        want << QStringLiteral("_DATA.SQL");
    if (insertMode != 0)
        want << QStringLiteral("accent.SQL");
    written.sort();
    want.sort();
    QCOMPARE(written, want);
    const QString accentFile = dir.filePath(QStringLiteral("accent.SQL"));
    QCOMPARE(r.Files.contains(accentFile), insertMode != 0);
    if (insertMode != 0) {
        // The table's own file is whole: it makes the table in a database of its own.
        KvTestDatabase made(QStringLiteral("objcmd_made"));
        KV_REQUIRE_DB(made);
        QCOMPARE(made.exec(QStringLiteral("CREATE SCHEMA s")), QString());
        QString ran, script;
        KvReadTextFile(accentFile, script, GetTextEncoding());
        QVERIFY2(KvRunScriptFile(made, accentFile, &ran), qPrintable(ran + script));
        QCOMPARE(made.scalar(QStringLiteral("SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_catalog.pg_attribute"
                                            " WHERE attrelid = 's.accent'::regclass AND attnum > 0")),
                 QStringLiteral("n,t"));
    }
    // The rows of the other tables are written where the mode puts them; of the table that
    // failed, nothing.
    int dataFiles = 0;
    QString data;
    for (QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString file = it.next();
        if (QFileInfo(file).path() == dir.path() && QFileInfo(file).fileName() != QLatin1String("_DATA.SQL"))
            continue;
        ++dataFiles;
        QVERIFY2(QFileInfo(file).fileName() != QLatin1String("accent.SQL"), qPrintable(file));
        QString text;
        KvReadTextFile(file, text, GetTextEncoding());
        data += text;
    }
    QCOMPARE(dataFiles, insertMode == 1 ? 2 : insertMode == 2 ? 1 : 0);
    const auto insertInto = [](const QString &t) -> QString {
        return QStringLiteral("INSERT INTO ") + KvQuoteName(QStringLiteral("s")) + QLatin1Char('.') + KvQuoteName(t);
    };
    if (insertMode != 0)
        QVERIFY2(data.contains(insertInto(QStringLiteral("first"))) && data.contains(insertInto(QStringLiteral("last"))),
                 qPrintable(data));
    QVERIFY2(!data.contains(insertInto(QStringLiteral("accent"))), qPrintable(data.left(2000)));
}

void TestFObjectCmd::pasteScriptRewrite()
{
    Option.UseLowerName = false;
    // A function a.f pasted as F into b: the first line makes a new function named b and the quoted F.
    QStringList out = KvPasteScript({"CREATE OR REPLACE FUNCTION a.f(x integer)", "RETURNS a.t AS $$ SELECT 1 $$", ";"}, otFunction,
                                    QStringLiteral("a"), QStringLiteral("f"), QStringLiteral("b"), QStringLiteral("F"), {});
    QCOMPARE(out[0], QStringLiteral("CREATE FUNCTION b.\"F\"(x integer)"));
    QCOMPARE(out[1], QStringLiteral("RETURNS b.t AS $$ SELECT 1 $$"));
    // A table: CREATE line rebuilt, index renamed with its ON line, the rows copied last.
    const QStringList rows{QStringLiteral("INSERT INTO b.t2 (x)"), QStringLiteral("SELECT x FROM a.t"), QStringLiteral(";")};
    out = KvPasteScript({"CREATE TABLE a.t", "(", "  x int", ")", ";", "CREATE INDEX ix", "ON a.t USING btree (x)", ";"}, otTable,
                        QStringLiteral("a"), QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("t2"),
                        {{QStringLiteral("ix"), QStringLiteral("ix2")}}, rows);
    QCOMPARE(out[0], QStringLiteral("CREATE TABLE b.t2"));
    QCOMPARE(out[5], QStringLiteral("CREATE INDEX ix2"));
    QCOMPARE(out[6], QStringLiteral("ON b.t2 USING btree (x)"));
    QCOMPARE(out.mid(out.size() - 3), rows);
    // An index as the server writes it, its name quoted only where it must be, while every name
    // the program writes is quoted; a name that only begins with the old one is another index's.
    Option.UseLowerName = true;
    out = KvPasteScript({"CREATE TABLE \"a\".\"t\"", "(", "  x int", ")", ";", "CREATE INDEX ix_x ON a.t2 USING btree (x)", ";",
                         "CREATE INDEX ix ON \"b\".\"t2\" USING btree (x)", ";"},
                        otTable, QStringLiteral("a"), QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("t2"),
                        {{QStringLiteral("ix"), QStringLiteral("ix2")}, {QStringLiteral("ix2"), QStringLiteral("ix3")}});
    QCOMPARE(out[5], QStringLiteral("CREATE INDEX ix_x ON a.t2 USING btree (x)"));
    QCOMPARE(out[7], QStringLiteral("CREATE INDEX \"ix2\" ON \"b\".\"t2\" USING btree (x)"));
    Option.UseLowerName = false;
    // A hostile new name stays one quoted identifier.
    out = KvPasteScript({"CREATE VIEW a.v", "AS SELECT 1", ";"}, otView, QStringLiteral("a"), QStringLiteral("v"), QStringLiteral("b"), kHostile, {});
    QCOMPARE(out[0], QStringLiteral("CREATE VIEW b.") + KvQuoteName(kHostile));
}

void TestFObjectCmd::pasteWithinOneConnection()
{
    KvDialogAnswers shown;
    KvRegisterObjectKind(otTable, {}, tableScript);
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.src (a int, b text); CREATE INDEX src_a ON s.src (a); INSERT INTO s.src VALUES (1, 'x'), (2, 'y');")),
             QString());
    KvCopyObjects(FHost.Form, {TkvObjectRef{otTable, QStringLiteral("s"), QStringLiteral("src"), QString(), QString(), 0}});
    TkvPasteRequest r;
    r.Source = TkvObjectRef{CopyObjectList[0].ObjectType, CopyObjectList[0].Schema, CopyObjectList[0].ObjectName, QString(), QString(), 0};
    r.SourceForm = CopyObjectList[0].Source;
    r.NewSchema = QStringLiteral("b");
    r.NewName = kHostile;
    r.WithIndex = true;
    r.WithData = true;
    QCOMPARE(KvTableIndexes(FHost.Form, QStringLiteral("s"), QStringLiteral("src")), QStringList{QStringLiteral("src_a")});
    r.IndexNames = {{QStringLiteral("src_a"), QStringLiteral("copy_a")}};
    QString error;
    QVERIFY2(KvRunPaste(FHost.Form, r, &error), qPrintable(error));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM b.%1").arg(KvQuoteName(kHostile))), QStringLiteral("2"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass('b.copy_a') IS NOT NULL")), QStringLiteral("t"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass('public.keep') IS NOT NULL")), QStringLiteral("t"));
    // The script options are the user's again.
    QVERIFY(!ScriptOption.Index);
    QCOMPARE(ScriptOption.Owner, 1);
}

void TestFObjectCmd::pasteAcrossTwoConnections()
{
    KvDialogAnswers shown;
    KvRegisterObjectKind(otTable, {}, tableScript);
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.only_here (a int, c date); INSERT INTO s.only_here VALUES (1, now());")), QString());
    QCOMPARE(FDb2->exec(QStringLiteral("DROP SCHEMA IF EXISTS t CASCADE; CREATE SCHEMA t;")), QString());
    TfrmObject *other = FHost.Connect(*FDb2, QStringLiteral("s"));
    QVERIFY(other);
    KvCopyObjects(FHost.Form, {TkvObjectRef{otTable, QStringLiteral("s"), QStringLiteral("only_here"), QString(), QString(), 0}});
    TkvPasteRequest r;
    r.Source = TkvObjectRef{otTable, QStringLiteral("s"), QStringLiteral("only_here"), QString(), QString(), 0};
    r.SourceForm = CopyObjectList[0].Source;
    r.NewSchema = QStringLiteral("t");
    r.NewName = QStringLiteral("copied");
    r.WithData = true;
    QString error;
    // The table exists only in the first database: the paste reads it there and creates it in the
    // second, and its rows follow.
    QVERIFY2(KvRunPaste(other, r, &error), qPrintable(error));
    QCOMPARE(FDb2->scalar(QStringLiteral("SELECT string_agg(attname || ' ' || format_type(atttypid, atttypmod), ',' ORDER BY attnum) FROM pg_attribute"
                                         " WHERE attrelid = 't.copied'::regclass AND attnum > 0")),
             QStringLiteral("a integer,c date"));
    QCOMPARE(FDb2->scalar(QStringLiteral("SELECT count(*) FROM t.copied")), QStringLiteral("1"));
    QCOMPARE(FDb2->scalar(QStringLiteral("SELECT a || ' ' || c FROM t.copied")), FDb->scalar(QStringLiteral("SELECT a || ' ' || c FROM s.only_here")));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass('t.copied') IS NULL")), QStringLiteral("t"));
}

namespace {
// A table of awkward values: identities (one always generated), a generated column, bytea with
// zero, backslash and quote bytes, json kept as typed, arrays with NULLs and quotes, text with
// tabs, line breaks, backslashes and quotes, empty texts and NULLs; gaps in the numbering.
const char *const kMixedTable =
    "CREATE TABLE s.mixed (id int GENERATED ALWAYS AS IDENTITY PRIMARY KEY, n bigint GENERATED BY DEFAULT AS IDENTITY,"
    " b bytea, j json, jb jsonb, a int[], ta text[], t text, g text GENERATED ALWAYS AS (upper(t)) STORED, d numeric);"
    "INSERT INTO s.mixed (b, j, jb, a, ta, t, d)"
    " SELECT CASE WHEN i % 7 = 0 THEN NULL ELSE decode(md5(i::text) || '005c27', 'hex') END,"
    "  ('{\"k\" :  ' || i || ', \"s\": \"tab\\there\"}')::json, jsonb_build_object('i', i, 'q', E'a\"b\\\\c'),"
    "  CASE WHEN i % 5 = 0 THEN NULL ELSE ARRAY[i, NULL, -i] END, ARRAY['a,b', E'q\"uote', NULL, E'back\\\\slash', ''],"
    "  CASE WHEN i % 11 = 0 THEN NULL WHEN i % 3 = 0 THEN '' ELSE E'line1\\nline2\\ttab\\\\back''quote ' || i END, i / 7.0"
    " FROM generate_series(1, 2600) i;"
    "DELETE FROM s.mixed WHERE id % 100 = 0;";

const char *const kMixedSum = "SELECT md5(string_agg(x::text, ',' ORDER BY x.id)) || ' ' || count(*) FROM %1 x";
} // namespace

void TestFObjectCmd::pasteAcrossDatabasesCarriesTheRows()
{
    KvDialogAnswers shown;
    KvRegisterTableWindow();
    QCOMPARE(FDb->exec(QString::fromUtf8(kMixedTable)), QString());
    QCOMPARE(FDb2->exec(QStringLiteral("DROP SCHEMA IF EXISTS t CASCADE; CREATE SCHEMA t;")), QString());
    TfrmObject *other = FHost.Connect(*FDb2, QStringLiteral("s"));
    QVERIFY(other);
    KvCopyObjects(FHost.Form, {TkvObjectRef{otTable, QStringLiteral("s"), QStringLiteral("mixed"), QString(), QString(), 0}});
    QCOMPARE(int(CopyObjectList.size()), 1);
    TkvPasteRequest r;
    r.Source = TkvObjectRef{otTable, QStringLiteral("s"), QStringLiteral("mixed"), QString(), QString(), 0};
    r.SourceForm = CopyObjectList[0].Source;
    r.NewSchema = QStringLiteral("t");
    r.NewName = QStringLiteral("copied");
    r.WithData = true;
    // The script has no INSERT ... SELECT: it would read a table of the target database.
    TkvPasteRequest check = r;
    check.TargetForm = other;
    QVERIFY(!KvPasteInOneDatabase(check));
    for (const QString &line : KvPasteObjectScript(check))
        QVERIFY2(!line.startsWith(QStringLiteral("INSERT")), qPrintable(line));
    QString error;
    QVERIFY2(KvRunPaste(other, r, &error), qPrintable(error));
    const QString source = FDb->scalar(QString::fromUtf8(kMixedSum).arg(QStringLiteral("s.mixed")));
    QVERIFY(source.endsWith(QStringLiteral(" 2574")));
    QCOMPARE(FDb2->scalar(QString::fromUtf8(kMixedSum).arg(QStringLiteral("t.copied"))), source);
    // NULLs stayed NULL and empty texts empty.
    QCOMPARE(FDb2->scalar(QStringLiteral("SELECT count(*) FILTER (WHERE b IS NULL) || ' ' || count(*) FILTER (WHERE t = '') FROM t.copied")),
             FDb->scalar(QStringLiteral("SELECT count(*) FILTER (WHERE b IS NULL) || ' ' || count(*) FILTER (WHERE t = '') FROM s.mixed")));
    // The numbering goes on after the copied rows: a new row gets a key of its own.
    QCOMPARE(FDb2->exec(QStringLiteral("INSERT INTO t.copied (t) VALUES ('new')")), QString());
    QCOMPARE(FDb2->scalar(QStringLiteral("SELECT id || ' ' || n FROM t.copied WHERE t = 'new'")), QStringLiteral("2600 2600"));
    // The source session was only read, and no transaction is left open on either side.
    QVERIFY(!FHost.Form->dbsMain->InTransaction());
    QVERIFY(!other->dbsMain->InTransaction());
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass('t.copied') IS NULL")), QStringLiteral("t"));
}

void TestFObjectCmd::rowCopyStoppedLeavesNothingAndKeepsTheTransaction()
{
    QCOMPARE(FDb->exec(QString::fromUtf8(kMixedTable)), QString());
    QCOMPARE(FDb2->exec(QStringLiteral("DROP SCHEMA IF EXISTS t CASCADE; CREATE SCHEMA t;"
                                       "CREATE TABLE t.copied (id int GENERATED ALWAYS AS IDENTITY PRIMARY KEY, t text);")),
             QString());
    TfrmObject *other = FHost.Connect(*FDb2, QStringLiteral("s"));
    QVERIFY(other);
    // The user's transactions on both sides stay open and usable, and hold none of the rows.
    other->dbsMain->StartTransaction();
    other->dbsMain->Exec(QStringLiteral("INSERT INTO t.copied (id, t) OVERRIDING SYSTEM VALUE VALUES (0, 'mine')"));
    FHost.Form->dbsMain->StartTransaction();
    // The progress: the rows counted first, then after each block the rows written.
    QList<QPair<qint64, qint64>> seen;
    bool stopped = false;
    try {
        KvCopyTableRows(FHost.Form->dbsMain, QStringLiteral("s.mixed"), other->dbsMain, QStringLiteral("t.copied"), [&](qint64 Rows, qint64 Total) {
            seen << qMakePair(Rows, Total);
            return seen.size() == 3;
        }, 400);
    } catch (const TkvRowCopyStopped &e) {
        stopped = true;
        QCOMPARE(e.Rows, qint64(800));
    }
    QVERIFY(stopped);
    QCOMPARE(seen, (QList<QPair<qint64, qint64>>{{0, 2574}, {400, 2574}, {800, 2574}}));
    QVERIFY(other->dbsMain->InTransaction());
    QVERIFY(FHost.Form->dbsMain->InTransaction());
    qint64 returned = -1;
    other->dbsMain->Exec(QStringLiteral("SELECT * FROM t.copied"), &returned);
    QCOMPARE(returned, qint64(1));
    FHost.Form->dbsMain->Exec(QStringLiteral("SELECT 1"), &returned);
    QCOMPARE(returned, qint64(1));
    // Run to its end, the copy goes inside the user's block: the user's commit keeps it.
    QCOMPARE(KvCopyTableRows(FHost.Form->dbsMain, QStringLiteral("s.mixed"), other->dbsMain, QStringLiteral("t.copied")), qint64(2574));
    QCOMPARE(FDb2->scalar(QStringLiteral("SELECT count(*) FROM t.copied")), QStringLiteral("0"));
    other->dbsMain->Commit();
    FHost.Form->dbsMain->Rollback();
    QCOMPARE(FDb2->scalar(QStringLiteral("SELECT count(*) || ' ' || max(id) FROM t.copied")), QStringLiteral("2575 2599"));
    QCOMPARE(FDb2->scalar(QStringLiteral("SELECT md5(string_agg(id || t, ',' ORDER BY id)) FROM t.copied WHERE t IS NOT NULL AND id > 0")),
             FDb->scalar(QStringLiteral("SELECT md5(string_agg(id || t, ',' ORDER BY id)) FROM s.mixed WHERE t IS NOT NULL AND id > 0")));
}

// A view of the source's logon schema pasted through a session of another logon schema (where a
// table of the same name lives) reads the table its original reads; both sessions keep their
// search paths.
void TestFObjectCmd::pastedViewReadsWhatItsOriginalReads()
{
    KvDialogAnswers shown;
    KvRegisterViewWindow();
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.items (a int); INSERT INTO s.items VALUES (1), (2), (3);"
                                      "CREATE VIEW s.v AS SELECT a FROM s.items;")),
             QString());
    QCOMPARE(FDb2->exec(QStringLiteral("DROP SCHEMA IF EXISTS s CASCADE; DROP SCHEMA IF EXISTS t CASCADE; CREATE SCHEMA s; CREATE SCHEMA t;"
                                       "CREATE TABLE s.items (a int); INSERT INTO s.items VALUES (1), (2), (3);"
                                       "CREATE TABLE t.items (a int); INSERT INTO t.items VALUES (9);")),
             QString());
    TfrmObject *other = FHost.Connect(*FDb2, QStringLiteral("t"));
    QVERIFY(other);
    KvCopyObjects(FHost.Form, {TkvObjectRef{otView, QStringLiteral("s"), QStringLiteral("v"), QString(), QString(), 0}});
    TkvPasteRequest r;
    r.Source = TkvObjectRef{otView, QStringLiteral("s"), QStringLiteral("v"), QString(), QString(), 0};
    r.SourceForm = CopyObjectList[0].Source;
    r.NewSchema = QStringLiteral("t");
    r.NewName = QStringLiteral("v_copy");
    QString error;
    QVERIFY2(KvRunPaste(other, r, &error), qPrintable(error));
    QCOMPARE(FDb2->scalar(QStringLiteral("SELECT count(*) FROM t.v_copy")), QStringLiteral("3"));
    QCOMPARE(FDb2->scalar(QStringLiteral("SELECT string_agg(DISTINCT D.refobjid::regclass::text, ',') FROM pg_depend D "
                                         "JOIN pg_rewrite R ON R.oid = D.objid WHERE R.ev_class = 't.v_copy'::regclass "
                                         "AND D.refobjid <> R.ev_class")),
             QStringLiteral("s.items"));
    for (TfrmObject *form : {FHost.Form, other}) {
        TkvQuery *q = form->OpenSQL(QStringLiteral("SHOW search_path"));
        const QString path = q->AsString(0);
        form->qryExec->Close();
        QCOMPARE(path, form == other ? QStringLiteral("t") : QStringLiteral("s"));
    }
}

void TestFObjectCmd::scriptOutputFilesAndFailures()
{
    KvRegisterObjectKind(otTable, {}, tableScript);
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.%1 (a int primary key); CREATE INDEX plain_ix ON s.%1 (a); CREATE SEQUENCE s.q;")
                           .arg(KvQuoteName(kHostile))),
             QString());
    const QString pkey = FDb->scalar(QStringLiteral("SELECT conname FROM pg_constraint WHERE contype = 'p' AND connamespace = 's'::regnamespace"));
    QTemporaryDir dir;
    ScriptOption.Dir = true;
    TkvScriptRun run{dir.path() + QStringLiteral("/out/"), QString(), true};
    QList<int> deselected;
    const TkvScriptResult r = KvOutputScripts(FHost.Form,
                                              {TkvObjectRef{otTable, QStringLiteral("s"), kHostile, QString(), QString(), 0},
                                               TkvObjectRef{otIndex, QStringLiteral("s"), pkey, QString(), QString(), 0},
                                               TkvObjectRef{otSequence, QStringLiteral("s"), QStringLiteral("q"), QString(), QString(), 0}},
                                              run, [&](int i) { deselected << i; });
    QCOMPARE(r.Written, 1);
    QCOMPARE(r.Skipped.size(), 1); // the primary key's index comes with its table
    QCOMPARE(r.Failed.size(), 1);  // no DDL writer for sequences yet
    QVERIFY(r.Failed[0].startsWith(QStringLiteral("s.q: ")));
    QCOMPARE(deselected, (QList<int>{0, 1, 2}));
    const QString text = KvScriptResultText(r);
    QVERIFY(!text.startsWith(QStringLiteral("スクリプトが出力されました。")));
    QVERIFY(text.contains(QStringLiteral("s.q")));
    QStringList files;
    QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(dir.path()).relativeFilePath(it.next());
    QCOMPARE(files.size(), 1);
    QVERIFY2(QFileInfo(files[0]).path() == QStringLiteral("out/s/TABLE"), qPrintable(files[0]));
    QString content;
    QVERIFY(KvReadTextFile(dir.filePath(files[0]), content, GetTextEncoding()));
    QVERIFY(content.contains(KvQuoteName(kHostile)));
    // The kinds-first tree puts the kind folder first.
    run.SchemaFirst = false;
    QVERIFY(KvScriptFileName(FHost.Form, TkvObjectRef{otTable, QStringLiteral("s"), QStringLiteral("t"), QString(), QString(), 0}, run)
                .endsWith(QStringLiteral("/out/TABLE/s/t.SQL")));
    ScriptOption.Dir = false;
    QVERIFY(KvScriptFileName(FHost.Form, TkvObjectRef{otPackageBody, QStringLiteral("s"), QStringLiteral("p"), QString(), QString(), 0}, run)
                .endsWith(QStringLiteral("/out/pB.SQL")));
    QCOMPARE(KvScriptResultText(TkvScriptResult{2, {}, {}, false, {}, {}}), QStringLiteral("スクリプトが出力されました。"));
}

void TestFObjectCmd::scriptOutputOneFile()
{
    KvRegisterObjectKind(otTable, {}, tableScript);
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.t1 (a int); CREATE TABLE s.t2 (b int);")), QString());
    QTemporaryDir dir;
    ScriptOption.OneScript = true;
    ScriptOption.SameName = true;
    const TkvScriptRun run{dir.filePath(QStringLiteral("all.sql")), QString(), true};
    const QList<TkvObjectRef> items{TkvObjectRef{otTable, QStringLiteral("s"), QStringLiteral("t1"), QString(), QString(), 0},
                                    TkvObjectRef{otTable, QStringLiteral("s"), QStringLiteral("t2"), QString(), QString(), 0}};
    auto count = [&]() {
        QString text;
        KvReadTextFile(run.Path, text, GetTextEncoding());
        return text.count(QStringLiteral("CREATE TABLE"));
    };
    QCOMPARE(KvOutputScripts(FHost.Form, items, run).Written, 2);
    QCOMPARE(count(), 2);
    QCOMPARE(KvOutputScripts(FHost.Form, items, run).Written, 2);
    QCOMPARE(count(), 2); // replaced
    ScriptOption.SameName = false;
    KvOutputScripts(FHost.Form, items, run);
    QCOMPARE(count(), 4); // appended
}

// Objects whose names clean to the same file name get files of their own; no name starts with ".".
void TestFObjectCmd::scriptOutputNamesThatCleanAlike()
{
    KvRegisterObjectKind(otTable, {}, tableScript);
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.\"x?\" (a int); CREATE TABLE s.\"x*\" (b int); CREATE TABLE s.\".hidden\" (c int);"
                                      "CREATE TABLE s.\"X\" (d int); CREATE TABLE s.\"x\" (e int);")),
             QString());
    QTemporaryDir dir;
    ScriptOption.Dir = false;
    ScriptOption.OneScript = false;
    ScriptOption.SameName = true;
    const TkvScriptRun run{dir.path() + QStringLiteral("/"), QString(), true};
    const QStringList names{QStringLiteral("x?"), QStringLiteral("x*"), QStringLiteral(".hidden"), QStringLiteral("X"), QStringLiteral("x")};
    QList<TkvObjectRef> items;
    for (const QString &n : names)
        items << TkvObjectRef{otTable, QStringLiteral("s"), n, QString(), QString(), 0};
    const TkvScriptResult r = KvOutputScripts(FHost.Form, items, run);
    QVERIFY2(r.Failed.isEmpty(), qPrintable(r.Failed.join(QLatin1Char('\n'))));
    QCOMPARE(r.Written, 5);
    QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    // "x" keeps its name; "X", "x?" and "x*" give the same file name but for case or the characters
    // cleaned away: each carries a mark of its own spelling.
    QCOMPARE(files.size(), 5);
    QVERIFY2(QRegularExpression(QStringLiteral("^X_[0-9a-f]{8}\\.SQL$")).match(files[0]).hasMatch(), qPrintable(files[0]));
    QCOMPARE(files.mid(1, 2), (QStringList{"_hidden.SQL", "x.SQL"}));
    for (const QString &f : files.mid(3))
        QVERIFY2(QRegularExpression(QStringLiteral("^x_[0-9a-f]{8}\\.SQL$")).match(f).hasMatch(), qPrintable(f));
    // Each file holds one object's DDL, each object is in one file.
    QStringList columns;
    for (const QString &f : files) {
        QString text;
        QVERIFY(KvReadTextFile(dir.filePath(f), text, GetTextEncoding()));
        QCOMPARE(text.count(QStringLiteral("CREATE TABLE")), 1);
        columns << text.section(QStringLiteral("    "), 1, 1).section(QLatin1Char(' '), 0, 0).remove(QLatin1Char('"'));
    }
    columns.sort();
    QCOMPARE(columns, (QStringList{"a", "b", "c", "d", "e"}));
    // A second run replaces the same files instead of adding more.
    QCOMPARE(KvOutputScripts(FHost.Form, items, run).Written, 5);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 5);
}

// Tables whose names differ in case only each get a file of their own, named alike whatever the
// order they are written in and whatever else is written with them: the one with lower case first
// keeps its name, the others carry a mark of their spelling; a name without such a twin keeps its
// own. The file of a table's rows, written apart, is named as its script file.
void TestFObjectCmd::scriptOutputNamesDifferingInCaseOnly_data()
{
    QTest::addColumn<QStringList>("names"); // tables of schema s beside s.other
    QTest::addColumn<QStringList>("plain"); // those whose files keep their names
    QTest::newRow("lower and upper case") << QStringList{"twin", "TWIN"} << QStringList{"twin"};
    QTest::newRow("lower, capitalized and upper case") << QStringList{"TWIN", "twin", "Twin"} << QStringList{"twin"};
    QTest::newRow("capitalized and upper case") << QStringList{"TWIN", "Twin"} << QStringList{"Twin"};
    QTest::newRow("a table named as a numbered name") << QStringList{"t", "T", "T_2"} << QStringList{"t", "T_2"};
    QTest::newRow("names that clean alike") << QStringList{"a/b", "a\\b"} << QStringList{"a/b"};
    QTest::newRow("names that clean alike beside a numbered name") << QStringList{"a/b", "a\\b", "ab_2"} << QStringList{"a/b", "ab_2"};
    QTest::newRow("names that clean alike beside their cleaned name") << QStringList{"a\\b", "AB", "ab", "a/b"} << QStringList{"ab"};
    // A table named as another's name with the mark of its spelling.
    const QString marked = QStringLiteral("T_") + QString::fromLatin1(QCryptographicHash::hash("T", QCryptographicHash::Sha1).toHex().left(8));
    QTest::newRow("a table named as a marked name") << QStringList{"t", "T", marked} << QStringList{"t", marked};
}

void TestFObjectCmd::scriptOutputNamesDifferingInCaseOnly()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, plain);
    KvRegisterTableWindow(); // its writer of rows
    KvRegisterObjectKind(otTable, {}, tableScript);
    const QStringList all = QStringList{QStringLiteral("other")} + names;
    // Each table's column is named after the table, so that a file tells whose it is; its one
    // row holds a number of its own, so that a file of rows tells whose they are.
    const auto numberOf = [&all](const QString &Name) { return QString::number(7770000 + all.indexOf(Name)); };
    for (const QString &n : all)
        QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.%1 (%2 int); INSERT INTO s.%1 VALUES (%3)")
                               .arg(KvQuoteName(n), KvQuoteName(QStringLiteral("c_") + n), numberOf(n))),
                 QString());
    ScriptOption.Dir = false;
    ScriptOption.OneScript = false;
    ScriptOption.SameName = true;
    ScriptOption.Insert = true;
    ScriptOption.InsertMode = 1;
    // The file of each table, written in the given order; a file of rows not named as its
    // table's script file is told as such.
    const auto filesOf = [&](const QStringList &Order) {
        QTemporaryDir dir;
        QList<TkvObjectRef> items;
        for (const QString &n : Order)
            items << TkvObjectRef{otTable, QStringLiteral("s"), n, QString(), QString(), 0};
        const TkvScriptResult r = KvOutputScripts(FHost.Form, items, TkvScriptRun{dir.path() + QStringLiteral("/"), QString(), true});
        QMap<QString, QString> fileOf;
        if (!r.Failed.isEmpty() || r.Written != Order.size()) {
            fileOf.insert(QString(), r.Failed.join(QLatin1Char('\n')));
            return fileOf;
        }
        for (const QString &f : QDir(dir.path()).entryList(QDir::Files)) {
            QString text;
            KvReadTextFile(dir.filePath(f), text, GetTextEncoding());
            for (const QString &n : Order)
                if (text.contains(KvQuoteName(QStringLiteral("c_") + n) + QLatin1Char(' ')))
                    fileOf.insert(n, fileOf.contains(n) ? QStringLiteral("more than one file") : f);
        }
        const QDir rows(dir.filePath(QStringLiteral("s/DATA")));
        QSet<QString> withRows;
        for (const QString &f : rows.entryList(QDir::Files)) {
            QString text;
            KvReadTextFile(rows.filePath(f), text, GetTextEncoding());
            for (const QString &n : Order)
                if (text.contains(numberOf(n))) {
                    withRows.insert(n);
                    if (fileOf.value(n) != f)
                        fileOf.insert(n, QStringLiteral("rows in ") + f + QStringLiteral(", script in ") + fileOf.value(n));
                }
        }
        for (const QString &n : Order)
            if (!withRows.contains(n))
                fileOf.insert(n, QStringLiteral("no file of rows"));
        return fileOf;
    };
    QStringList reversed = all;
    std::reverse(reversed.begin(), reversed.end());
    const QMap<QString, QString> files = filesOf(all);
    QCOMPARE(files.keys(), [&all] { QStringList k = all; k.sort(); return k; }());
    QCOMPARE(filesOf(reversed), files);
    QCOMPARE(files.value(QStringLiteral("other")), QStringLiteral("other.SQL"));
    QSet<QString> lower;
    for (const QString &n : names) {
        lower.insert(files.value(n).toLower());
        if (plain.contains(n))
            QCOMPARE(files.value(n), CleanFileName(n) + QStringLiteral(".SQL"));
        else
            QVERIFY2(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(CleanFileName(n)) + QStringLiteral("_[0-9a-f]{8,}\\.SQL$"))
                         .match(files.value(n))
                         .hasMatch(),
                     qPrintable(files.value(n)));
        // Written alone, a table's files are named as they are beside the others.
        QCOMPARE(filesOf({n}).value(n), files.value(n));
    }
    QCOMPARE(lower.size(), names.size()); // apart where case does not count either
}

// A table written with its rows in files apart, emptied since, has no file of rows after a run into
// the same folder that overwrites: running the folder does not bring the rows back. Other files of
// the folder of rows stay.
void TestFObjectCmd::scriptOutputLeavesNoRowsOfAnEmptiedTable_data()
{
    QTest::addColumn<bool>("folders");
    QTest::newRow("without folders") << false;
    QTest::newRow("with folders") << true;
}

void TestFObjectCmd::scriptOutputLeavesNoRowsOfAnEmptiedTable()
{
    QFETCH(bool, folders);
    KvRegisterTableWindow(); // its writer of rows
    KvRegisterObjectKind(otTable, {}, tableScript);
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.t (a int); INSERT INTO s.t VALUES (4242001);"
                                      "CREATE TABLE s.u (b int); INSERT INTO s.u VALUES (4242002);")),
             QString());
    ScriptOption.Dir = folders;
    ScriptOption.OneScript = false;
    ScriptOption.SameName = true;
    ScriptOption.Insert = true;
    ScriptOption.InsertMode = 1;
    QTemporaryDir dir;
    const TkvScriptRun run{dir.path() + QStringLiteral("/"), QString(), true};
    const QList<TkvObjectRef> items{TkvObjectRef{otTable, QStringLiteral("s"), QStringLiteral("t"), QString(), QString(), 0}};
    // What the folder's files of rows hold, and which of them there are.
    const QDir rows(dir.filePath(QStringLiteral("s/DATA")));
    const auto rowsText = [&rows] {
        QString all;
        for (const QString &f : rows.entryList(QDir::Files)) {
            QString text;
            KvReadTextFile(rows.filePath(f), text, GetTextEncoding());
            all += text;
        }
        return all;
    };
    QCOMPARE(KvOutputScripts(FHost.Form, items, run).Written, 1);
    QVERIFY2(rowsText().contains(QStringLiteral("4242001")), qPrintable(rowsText()));
    // Another table's rows, written by another run, are not this run's to remove.
    QCOMPARE(KvOutputScripts(FHost.Form, {TkvObjectRef{otTable, QStringLiteral("s"), QStringLiteral("u"), QString(), QString(), 0}}, run).Written, 1);
    const QStringList before = rows.entryList(QDir::Files);
    QCOMPARE(before.size(), 2);

    QCOMPARE(FDb->exec(QStringLiteral("DELETE FROM s.t")), QString());
    const TkvScriptResult r = KvOutputScripts(FHost.Form, items, run);
    QVERIFY2(r.Failed.isEmpty(), qPrintable(r.Failed.join(QLatin1Char('\n'))));
    QCOMPARE(r.Written, 1);
    QVERIFY2(!rowsText().contains(QStringLiteral("4242001")), qPrintable(rowsText()));
    QVERIFY(rowsText().contains(QStringLiteral("4242002")));
    QCOMPARE(rows.entryList(QDir::Files).size(), 1);
}

// The overloads of one function, one file per object without folders, go into the one file named
// after the function: appended while SameName is off, written afresh by each run while it is on.
void TestFObjectCmd::scriptOutputOverloadsShareTheirFile()
{
    KvRegisterObjectKind(otFunction, {}, [](TfrmObject *Owner, const TkvObjectRequest &r) {
        TkvQuery *q = Owner->OpenSQL(QStringLiteral("SELECT pg_get_functiondef(CAST(:O AS oid))"), {QString::number(r.OID)});
        const QString def = q->AsString(0);
        Owner->qryExec->Close();
        QStringList lines = def.trimmed().split(QLatin1Char('\n'));
        lines << QStringLiteral(";");
        return lines;
    });
    QCOMPARE(FDb->exec(QStringLiteral("CREATE FUNCTION s.order_count(int) RETURNS int LANGUAGE sql AS 'SELECT 1';"
                                      "CREATE FUNCTION s.order_count(text) RETURNS int LANGUAGE sql AS 'SELECT 2';")),
             QString());
    const QStringList oids =
        FDb->scalar(QStringLiteral("SELECT string_agg(oid::text, ',' ORDER BY oid) FROM pg_proc WHERE proname = 'order_count'"))
            .split(QLatin1Char(','));
    QCOMPARE(oids.size(), 2);
    QList<TkvObjectRef> items;
    for (const QString &oid : oids)
        items << TkvObjectRef{otFunction, QStringLiteral("s"), QStringLiteral("order_count"), QString(), QString(), oid.toUInt()};
    QTemporaryDir dir;
    ScriptOption.Dir = false;
    ScriptOption.OneScript = false;
    ScriptOption.SameName = false;
    const TkvScriptRun run{dir.path() + QStringLiteral("/"), QString(), true};
    const auto bodies = [&]() {
        QString text;
        if (!KvReadTextFile(dir.filePath(QStringLiteral("order_count.SQL")), text, GetTextEncoding()))
            return QStringList{QStringLiteral("no file")};
        QStringList found;
        for (const QString &line : text.split(kEol))
            if (line.contains(QStringLiteral("SELECT ")))
                found << line.trimmed();
        return found;
    };
    TkvScriptResult r = KvOutputScripts(FHost.Form, items, run);
    QVERIFY2(r.Failed.isEmpty(), qPrintable(r.Failed.join(QLatin1Char('\n'))));
    QCOMPARE(r.Written, 2);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("order_count.SQL")});
    QCOMPARE(bodies(), (QStringList{QStringLiteral("AS $function$SELECT 1$function$"), QStringLiteral("AS $function$SELECT 2$function$")}));
    // A second run appends.
    QCOMPARE(KvOutputScripts(FHost.Form, items, run).Written, 2);
    QCOMPARE(bodies().size(), 4);
    // With SameName the run starts the file afresh and still writes both.
    ScriptOption.SameName = true;
    QCOMPARE(KvOutputScripts(FHost.Form, items, run).Written, 2);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("order_count.SQL")});
    QCOMPARE(bodies(), (QStringList{QStringLiteral("AS $function$SELECT 1$function$"), QStringLiteral("AS $function$SELECT 2$function$")}));
}

// The order one script file writes objects in: each after what it needs; among those free to
// come, by rank, then position; objects that need one another are taken by rank and position.
// A primary key written alone (its table not selected), with its index's storage, makes the key
// again on its table: on a plain table naming the database's default tablespace, on a
// partitioned one (which refuses that name) naming none.
// The whole list of a schema, in one file and in a file each, runs into an empty database and
// makes the schema again, every part of a table once and after what it needs: a policy that reads
// a table whose name comes after its own, an exclusion constraint (whose index is a row of the
// list), a foreign key's comment, a routine's privileges (privileges written too), the properties
// of a view's and a materialized view's columns.
void TestFObjectCmd::scriptWritesEachPartOnceAfterWhatItNeeds_data()
{
    QTest::addColumn<QString>("objects");
    QTest::addColumn<QString>("written"); // a statement the files hold once
    const QString policy = QStringLiteral(
        "CREATE TABLE s.a_dept (id integer PRIMARY KEY); CREATE TABLE s.b_emp (id integer, dept integer);"
        "ALTER TABLE s.a_dept ENABLE ROW LEVEL SECURITY;"
        "CREATE POLICY staffed ON s.a_dept USING (EXISTS (SELECT 1 FROM s.b_emp e WHERE e.dept = a_dept.id));");
    const QString exclusion = QStringLiteral("CREATE TABLE s.booking (during tsrange, CONSTRAINT booking_no_overlap EXCLUDE USING gist (during WITH &&));");
    const QString key = QStringLiteral(
        "CREATE TABLE s.b_parent (id integer PRIMARY KEY);"
        "CREATE TABLE s.a_child (id integer, parent integer, CONSTRAINT a_child_parent_fk FOREIGN KEY (parent) REFERENCES s.b_parent (id));"
        "COMMENT ON CONSTRAINT a_child_parent_fk ON s.a_child IS '親';");
    const QString routine = QStringLiteral(
        "CREATE FUNCTION s.twice(p_value integer) RETURNS integer LANGUAGE sql AS 'SELECT p_value * 2';"
        "REVOKE ALL ON FUNCTION s.twice(integer) FROM PUBLIC; GRANT EXECUTE ON FUNCTION s.twice(integer) TO pg_monitor;");
    QTest::newRow("policy reading a later table") << policy << QStringLiteral("CREATE POLICY staffed");
    QTest::newRow("exclusion constraint") << exclusion << QStringLiteral("booking_no_overlap");
    QTest::newRow("comment on a foreign key") << key << QStringLiteral("COMMENT ON CONSTRAINT");
    QTest::newRow("routine privileges") << routine << QStringLiteral("TO \"pg_monitor\"");
    // What the CREATE of a view cannot hold of its columns.
    const QString base = QStringLiteral("CREATE TABLE s.base (code text, n integer);");
    QTest::newRow("materialized view column statistics")
        << base + QStringLiteral("CREATE MATERIALIZED VIEW s.mv_base AS SELECT code, n FROM s.base;"
                                 "ALTER MATERIALIZED VIEW s.mv_base ALTER COLUMN code SET STATISTICS 10;")
        << QStringLiteral("SET STATISTICS 10");
    QTest::newRow("materialized view column storage, options and compression")
        << base + QStringLiteral("CREATE MATERIALIZED VIEW s.mv_base AS SELECT code, n FROM s.base;"
                                 "ALTER MATERIALIZED VIEW s.mv_base ALTER COLUMN code SET STORAGE MAIN;"
                                 "ALTER MATERIALIZED VIEW s.mv_base ALTER COLUMN n SET (n_distinct = 5);"
                                 "ALTER MATERIALIZED VIEW s.mv_base ALTER COLUMN code SET COMPRESSION pglz;")
        << QStringLiteral("n_distinct");
    QTest::newRow("view column default")
        << base + QStringLiteral("CREATE VIEW s.v_detail AS SELECT code FROM s.base; ALTER VIEW s.v_detail ALTER COLUMN code SET DEFAULT 'x';")
        << QStringLiteral("SET DEFAULT 'x'");
}

void TestFObjectCmd::scriptWritesEachPartOnceAfterWhatItNeeds()
{
    QFETCH(QString, objects);
    QFETCH(QString, written);
    KvRegisterTwinWindows();
    struct Unregister {
        ~Unregister()
        {
            for (int kind : {otIndex, otTrigger, otRule, otMView, otProcedure, otSchema})
                KvUnregisterObjectKind(kind);
        }
    } unregister;
    QCOMPARE(FDb->exec(objects), QString());
    Option.ShowLevel1 = true;
    FHost.Form = FHost.Connect(*FDb, QStringLiteral("s"));
    QVERIFY(FHost.Form);
    const QList<TkvObjectRef> list = FHost.ListObjects({QStringLiteral("s")});
    QVERIFY(list.size() >= 2); // the objects and the schema
    ScriptOption.SameName = true;
    ScriptOption.Owner = 0;
    ScriptOption.Grant = true;
    ScriptOption.GrantMode = 0;
    for (const bool oneFile : {true, false}) {
        ScriptOption.OneScript = oneFile;
        ScriptOption.Dir = !oneFile;
        QTemporaryDir dir;
        TkvScriptRun run;
        run.Path = oneFile ? dir.filePath(QStringLiteral("s.sql")) : dir.path() + QLatin1Char('/');
        const TkvScriptResult result = KvOutputScripts(FHost.Form, list, run);
        QVERIFY2(result.Failed.isEmpty(), qPrintable(result.Failed.join(QLatin1Char('\n'))));
        KvTestDatabase made(QStringLiteral("objcmd_made"));
        KV_REQUIRE_DB(made);
        QString all;
        for (const QString &f : result.Files) {
            QString output, script;
            KvReadTextFile(f, script, GetTextEncoding());
            all += script;
            QVERIFY2(KvRunScriptFile(made, f, &output), qPrintable(QDir(dir.path()).relativeFilePath(f) + QStringLiteral(": ") + output + script));
        }
        QCOMPARE(all.count(written), 1);
        QCOMPARE(KvDumpSchema(made, QStringLiteral("s")), KvDumpSchema(*FDb, QStringLiteral("s")));
    }
}

// The list shows no domain: the script of a schema's list, or of objects that use domains, makes
// every domain they use ahead of them (a domain's base domain too), with its checks, default,
// NOT NULL, collation, comments and privileges, and says it is complete. Run into an empty
// database, it makes the schema again as pg_dump shows it.
void TestFObjectCmd::scriptMakesTheDomainsItsObjectsUse_data()
{
    QTest::addColumn<QString>("objects");
    QTest::addColumn<QStringList>("selected"); // the rows written ("" for the schema's whole list)
    QTest::addColumn<bool>("oneFile");
    const QString table = QStringLiteral(
        "CREATE DOMAIN s.posint AS integer DEFAULT 1 NOT NULL CONSTRAINT posint_positive CHECK (VALUE > 0);"
        "ALTER DOMAIN s.posint ADD CONSTRAINT posint_small CHECK (VALUE < 1000000) NOT VALID;"
        "COMMENT ON DOMAIN s.posint IS '正の数'; COMMENT ON CONSTRAINT posint_positive ON DOMAIN s.posint IS '正';"
        "REVOKE ALL ON DOMAIN s.posint FROM PUBLIC; GRANT USAGE ON DOMAIN s.posint TO pg_monitor WITH GRANT OPTION;"
        "CREATE DOMAIN s.code AS text COLLATE \"C\";"
        "CREATE TABLE s.t (id s.posint, codes s.code[]);");
    const QString over = QStringLiteral(
        "CREATE DOMAIN s.posint AS integer CHECK (VALUE > 0); CREATE DOMAIN s.small AS s.posint CONSTRAINT small_max CHECK (VALUE < 100);"
        "CREATE TABLE s.t (n s.small);");
    const QString composite = QStringLiteral("CREATE DOMAIN s.posint AS integer CHECK (VALUE > 0); CREATE TYPE s.pair AS (a s.posint, b text);");
    const QString routine = QStringLiteral(
        "CREATE DOMAIN s.posint AS integer CHECK (VALUE > 0);"
        "CREATE FUNCTION s.twice(p s.posint) RETURNS s.posint LANGUAGE sql AS 'SELECT (p * 2)::s.posint';");
    QTest::newRow("schema list with a table using domains, one file") << table << QStringList() << true;
    QTest::newRow("schema list with a table using domains, a file each") << table << QStringList() << false;
    QTest::newRow("table alone, one file") << table << QStringList{QStringLiteral("t")} << true;
    QTest::newRow("table alone, a file each") << table << QStringList{QStringLiteral("t")} << false;
    QTest::newRow("domain over another domain, one file") << over << QStringList{QStringLiteral("t")} << true;
    QTest::newRow("domain over another domain, a file each") << over << QStringList{QStringLiteral("t")} << false;
    QTest::newRow("composite type attribute, one file") << composite << QStringList{QStringLiteral("pair")} << true;
    QTest::newRow("composite type attribute, a file each") << composite << QStringList{QStringLiteral("pair")} << false;
    QTest::newRow("routine argument and result, one file") << routine << QStringList{QStringLiteral("twice")} << true;
    QTest::newRow("schema list with a domain nothing uses, a file each")
        << QStringLiteral("CREATE DOMAIN s.spare AS date; CREATE TABLE s.u (d date);") << QStringList() << false;
}

void TestFObjectCmd::scriptMakesTheDomainsItsObjectsUse()
{
    QFETCH(QString, objects);
    QFETCH(QStringList, selected);
    QFETCH(bool, oneFile);
    KvRegisterTwinWindows();
    struct Unregister {
        ~Unregister()
        {
            for (int kind : {otIndex, otTrigger, otRule, otMView, otProcedure, otSchema})
                KvUnregisterObjectKind(kind);
        }
    } unregister;
    QCOMPARE(FDb->exec(objects), QString());
    Option.ShowLevel1 = true;
    FHost.Form = FHost.Connect(*FDb, QStringLiteral("s"));
    QVERIFY(FHost.Form);
    QList<TkvObjectRef> list = FHost.ListObjects({QStringLiteral("s")});
    if (!selected.isEmpty())
        list.removeIf([&selected](const TkvObjectRef &r) { return !selected.contains(r.Name); });
    QCOMPARE(list.isEmpty(), false);
    ScriptOption.OneScript = oneFile;
    ScriptOption.Dir = !oneFile;
    ScriptOption.SameName = true;
    ScriptOption.Owner = 0;
    ScriptOption.Grant = true;
    ScriptOption.GrantMode = 0;
    QTemporaryDir dir;
    TkvScriptRun run;
    run.Path = oneFile ? dir.filePath(QStringLiteral("s.sql")) : dir.path() + QLatin1Char('/');
    const TkvScriptResult result = KvOutputScripts(FHost.Form, list, run);
    QCOMPARE(KvScriptResultText(result), QStringLiteral("スクリプトが出力されました。"));
    KvTestDatabase made(QStringLiteral("objcmd_made"));
    KV_REQUIRE_DB(made);
    if (!selected.isEmpty())
        QCOMPARE(made.exec(QStringLiteral("CREATE SCHEMA s")), QString());
    for (const QString &f : result.Files) {
        QString output, script;
        KvReadTextFile(f, script, GetTextEncoding());
        QVERIFY2(KvRunScriptFile(made, f, &output), qPrintable(QDir(dir.path()).relativeFilePath(f) + QStringLiteral(": ") + output + script));
    }
    QCOMPARE(KvDumpSchema(made, QStringLiteral("s")).split(QLatin1Char('\n')), KvDumpSchema(*FDb, QStringLiteral("s")).split(QLatin1Char('\n')));
}

// The text of a domain from what the catalogue holds of it: before PostgreSQL 17 its NOT NULL is
// a mark of pg_type alone; from 17 it is a row of pg_constraint with a name too, written once,
// with that name, where the plain NOT NULL stood.
void TestFObjectCmd::domainTextWritesItsNotNullOnce_data()
{
    QTest::addColumn<bool>("notNull"); // pg_type.typnotnull
    QTest::addColumn<QList<TkvDomainConstraint>>("constraints");
    QTest::addColumn<QStringList>("lines");
    const TkvDomainConstraint positive{QStringLiteral("d_positive"), QLatin1Char('c'), QStringLiteral("CHECK ((VALUE > 0))"), true, QString(), false};
    const TkvDomainConstraint small{QStringLiteral("d_small"), QLatin1Char('c'), QStringLiteral("CHECK ((VALUE < 100)) NOT VALID"), false,
                                    QStringLiteral("小さい"), true};
    QTest::newRow("named NOT NULL")
        << true << QList<TkvDomainConstraint>{{QStringLiteral("d_required"), QLatin1Char('n'), QStringLiteral("NOT NULL"), true, QString(), false}}
        << QStringList{"CREATE DOMAIN s.d AS integer", "DEFAULT 1", "CONSTRAINT \"d_required\" NOT NULL", ";"};
    QTest::newRow("NOT NULL of the name the server gives")
        << true << QList<TkvDomainConstraint>{{QStringLiteral("d_not_null"), QLatin1Char('n'), QStringLiteral("NOT NULL"), true, QString(), false}}
        << QStringList{"CREATE DOMAIN s.d AS integer", "DEFAULT 1", "CONSTRAINT \"d_not_null\" NOT NULL", ";"};
    QTest::newRow("NOT NULL with a comment among checks")
        << true
        << QList<TkvDomainConstraint>{positive,
                                      {QStringLiteral("Must Have"), QLatin1Char('n'), QStringLiteral("NOT NULL"), true, QStringLiteral("必須"), true},
                                      small}
        << QStringList{"CREATE DOMAIN s.d AS integer",
                       "DEFAULT 1",
                       "CONSTRAINT \"Must Have\" NOT NULL",
                       "CONSTRAINT \"d_positive\" CHECK ((VALUE > 0))",
                       ";",
                       "ALTER DOMAIN s.d ADD CONSTRAINT \"d_small\" CHECK ((VALUE < 100)) NOT VALID",
                       ";",
                       "COMMENT ON CONSTRAINT \"Must Have\" ON DOMAIN s.d IS '必須'",
                       ";",
                       "COMMENT ON CONSTRAINT \"d_small\" ON DOMAIN s.d IS '小さい'",
                       ";"};
    QTest::newRow("no NOT NULL, checks only")
        << false << QList<TkvDomainConstraint>{positive}
        << QStringList{"CREATE DOMAIN s.d AS integer", "DEFAULT 1", "CONSTRAINT \"d_positive\" CHECK ((VALUE > 0))", ";"};
    QTest::newRow("NOT NULL held by pg_type alone, before 17")
        << true << QList<TkvDomainConstraint>{positive}
        << QStringList{"CREATE DOMAIN s.d AS integer", "DEFAULT 1", "NOT NULL", "CONSTRAINT \"d_positive\" CHECK ((VALUE > 0))", ";"};
}

void TestFObjectCmd::domainTextWritesItsNotNullOnce()
{
    QFETCH(bool, notNull);
    QFETCH(QList<TkvDomainConstraint>, constraints);
    QFETCH(QStringList, lines);
    TkvDomainDef def;
    def.Base = QStringLiteral("integer");
    def.Default = QStringLiteral("1");
    def.HasDefault = true;
    def.NotNull = notNull;
    QCOMPARE(KvDomainLines(QStringLiteral("s.d"), def, constraints), lines);
}

void TestFObjectCmd::scriptOfAKeyAloneRunsOnItsTable_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("tablespace");
    QTest::newRow("plain table") << "CREATE TABLE s.k (a int, CONSTRAINT k_pkey PRIMARY KEY (a))" << true;
    QTest::newRow("partitioned table") << "CREATE TABLE s.k (a int, CONSTRAINT k_pkey PRIMARY KEY (a)) PARTITION BY RANGE (a);"
                                          "CREATE TABLE s.k1 PARTITION OF s.k FOR VALUES FROM (0) TO (10)"
                                       << false;
}

void TestFObjectCmd::scriptOfAKeyAloneRunsOnItsTable()
{
    QFETCH(QString, table);
    QFETCH(bool, tablespace);
    KvRegisterConstWindow();
    QCOMPARE(FDb->exec(table), QString());
    const QString keys = QStringLiteral("SELECT string_agg(C.conrelid::regclass || ' ' || C.conname || ' ' || pg_get_constraintdef(C.oid), ', '"
                                        " ORDER BY C.conrelid::regclass::text) FROM pg_constraint C JOIN pg_namespace N ON N.oid = C.connamespace"
                                        " WHERE N.nspname = 's' AND C.contype = 'p'");
    const QString before = FDb->scalar(keys);
    ScriptOption.OneScript = true;
    ScriptOption.Owner = 0;
    ScriptOption.Storage = true;
    ScriptOption.Grant = false;
    QTemporaryDir dir;
    const TkvScriptRun run{dir.filePath(QStringLiteral("key.sql")), QString(), true};
    const TkvObjectRef key{otConstraint, QStringLiteral("s"), QStringLiteral("k_pkey"), QStringLiteral("k"), QString(), 0};
    const TkvScriptResult r = KvOutputScripts(FHost.Form, {key}, run);
    QVERIFY2(r.Failed.isEmpty(), qPrintable(r.Failed.join(QLatin1Char('\n'))));
    QCOMPARE(r.Written, 1);
    QString script;
    QVERIFY(KvReadTextFile(run.Path, script, GetTextEncoding()));
    QCOMPARE(script.contains(QStringLiteral("TABLESPACE")), tablespace);
    QCOMPARE(FDb->exec(QStringLiteral("ALTER TABLE s.k DROP CONSTRAINT k_pkey")), QString());
    QVERIFY(FDb->scalar(keys).isEmpty());
    QCOMPARE(FDb->exec(script), QString());
    QCOMPARE(FDb->scalar(keys), before);
}

void TestFObjectCmd::dependencyOrder_data()
{
    QTest::addColumn<QList<int>>("ranks");
    QTest::addColumn<QList<int>>("needs"); // pairs: object, object it needs
    QTest::addColumn<QList<int>>("order");
    QTest::newRow("rank and position") << QList<int>{2, 1, 2, 0} << QList<int>{} << QList<int>{3, 1, 0, 2};
    QTest::newRow("a need goes before rank") << QList<int>{0, 0, 1} << QList<int>{0, 1, 1, 2} << QList<int>{2, 1, 0};
    QTest::newRow("a chain against the list") << QList<int>{1, 1, 1, 1} << QList<int>{0, 1, 1, 2, 2, 3} << QList<int>{3, 2, 1, 0};
    QTest::newRow("what is free waits for nothing") << QList<int>{1, 1, 0} << QList<int>{0, 2} << QList<int>{2, 0, 1};
    // 0 and 1 need each other: 0 goes first by position, 1 follows as soon as it is free, and 2,
    // which needs 1, after it.
    QTest::newRow("a cycle") << QList<int>{1, 1, 1, 0} << QList<int>{0, 1, 1, 0, 2, 1} << QList<int>{3, 0, 1, 2};
    QTest::newRow("itself and repeated") << QList<int>{0, 0} << QList<int>{0, 0, 0, 1, 0, 1} << QList<int>{1, 0};
}

void TestFObjectCmd::dependencyOrder()
{
    QFETCH(QList<int>, ranks);
    QFETCH(QList<int>, needs);
    QFETCH(QList<int>, order);
    QList<QPair<int, int>> pairs;
    for (int i = 0; i + 1 < needs.size(); i += 2)
        pairs << qMakePair(needs[i], needs[i + 1]);
    QCOMPARE(KvDependencyOrder(ranks, pairs), order);
}

// The files of a script of a file each: a part of a table that needs what a later file makes is
// written in that file; the files run in the order their fixed items need.
void TestFObjectCmd::itemFiles_data()
{
    QTest::addColumn<QList<int>>("groups");  // each item's group
    QTest::addColumn<QList<int>>("movable"); // the movable items
    QTest::addColumn<QList<int>>("needs");   // pairs: item, item it needs
    QTest::addColumn<QList<int>>("groupOrder");
    QTest::addColumn<QList<int>>("files");   // each item's file (its group's)
    // Items 0 and 1 are tables A and B; 2 is A's policy reading B.
    QTest::newRow("a part that reads a later table") << QList<int>{0, 1, 0} << QList<int>{2} << QList<int>{2, 0, 2, 1}
                                                    << QList<int>{0, 1} << QList<int>{0, 1, 1};
    // Each table's policy reads the other table: no order of the tables' files holds both
    // policies, the later file holds both.
    QTest::newRow("parts that read each other's tables") << QList<int>{0, 1, 0, 1} << QList<int>{2, 3}
                                                         << QList<int>{2, 0, 2, 1, 3, 1, 3, 0} << QList<int>{0, 1} << QList<int>{0, 1, 1, 1};
    // B's key needs A: B's file runs after A's, and A's part that reads B goes with B.
    QTest::newRow("a fixed need orders the files") << QList<int>{0, 1, 0} << QList<int>{2} << QList<int>{1, 0, 2, 1}
                                                   << QList<int>{0, 1} << QList<int>{0, 1, 1};
    // The list puts A first, but A's table reads B: B's file first; a part of A that reads B
    // stays with A.
    QTest::newRow("against the list") << QList<int>{0, 1, 0} << QList<int>{2} << QList<int>{0, 1, 2, 1}
                                      << QList<int>{1, 0} << QList<int>{0, 1, 0};
    // A part needs a part of another group that moved later still: it follows it.
    QTest::newRow("a part after a moved part") << QList<int>{0, 1, 2, 0, 1} << QList<int>{3, 4}
                                               << QList<int>{3, 4, 4, 2, 3, 0} << QList<int>{0, 1, 2} << QList<int>{0, 1, 2, 2, 2};
}

void TestFObjectCmd::itemFiles()
{
    QFETCH(QList<int>, groups);
    QFETCH(QList<int>, movable);
    QFETCH(QList<int>, needs);
    QFETCH(QList<int>, groupOrder);
    QFETCH(QList<int>, files);
    QList<TkvScriptItem> items(groups.size());
    int groupCount = 0;
    for (int i = 0; i < groups.size(); ++i) {
        items[i].Group = groups[i];
        items[i].Movable = movable.contains(i);
        items[i].Rank = items[i].Movable ? kvRankPolicy : KvScriptKindRank(otTable);
        groupCount = std::max(groupCount, groups[i] + 1);
    }
    for (int i = 0; i + 1 < needs.size(); i += 2)
        items[needs[i]].Needs << needs[i + 1];
    const TkvItemFiles placed = KvScriptItemFiles(items, QList<int>(groupCount, KvScriptKindRank(otTable)));
    QCOMPARE(placed.GroupOrder, groupOrder);
    QCOMPARE(placed.FileOfItem, files);
    // Within the files, every item comes after what it needs.
    const QList<int> order = KvScriptItemOrder(items);
    for (int i = 0; i + 1 < needs.size(); i += 2)
        QVERIFY(order.indexOf(needs[i + 1]) < order.indexOf(needs[i]));
}

void TestFObjectCmd::materializedViewGrantsLikeViews()
{
    const QString role = FDb->name() + QStringLiteral("_m");
    QCOMPARE(FDb->exec(QStringLiteral("DROP ROLE IF EXISTS %1; CREATE ROLE %1 NOLOGIN;"
                                      "CREATE VIEW s.v AS SELECT 1 AS a; CREATE MATERIALIZED VIEW s.mv AS SELECT 1 AS a;"
                                      "GRANT SELECT ON s.v TO %1; GRANT SELECT ON s.mv TO %1;")
                           .arg(role)),
             QString());
    ScriptOption.Owner = 0;
    auto grants = [&](const QString &name, const QString &cls) {
        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        FHost.Form->OutputGrant(QStringLiteral("s"), name, &buf, 1, cls, QString());
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(buf.data().constData()), buf.data().size() / 2)
            .split(kEol, Qt::SkipEmptyParts);
    };
    const QStringList view = grants(QStringLiteral("v"), GetObjectTypeName(otView));
    const QStringList mview = grants(QStringLiteral("mv"), GetObjectTypeName(otMView));
    QVERIFY(view.contains("GRANT SELECT ON TABLE \"s\".\"v\" TO " + QuoteIdent(role)));
    QVERIFY(!mview.isEmpty());
    QStringList expected = view;
    expected.replaceInStrings(QStringLiteral("\"s\".\"v\""), QStringLiteral("\"s\".\"mv\""));
    QCOMPARE(mview, expected);
    FDb->exec(QStringLiteral("DROP MATERIALIZED VIEW s.mv; DROP VIEW s.v; DROP ROLE %1;").arg(role));
}

// With errors ignored, the end says what was dropped and what was not, and why.
void TestFObjectCmd::deleteIgnoringErrorsEndsWithSummary()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.t1 (a int); CREATE VIEW s.keepme AS SELECT a FROM s.t1; CREATE TABLE s.t2 (b int);")),
             QString());
    KvDialogAnswers answers(IDYES);
    answers.tick = QStringList{QStringLiteral("削除時のエラーを無視する")};
    const QStringList &texts = answers.texts;
    QStringList removed;
    KvDeleteCommand(FHost.Form,
                    {TkvObjectRef{otTable, QStringLiteral("s"), QStringLiteral("t1"), QString(), QString(), 0},
                     TkvObjectRef{otTable, QStringLiteral("s"), QStringLiteral("t2"), QString(), QString(), 0}},
                    [&](const TkvObjectRef &r) { removed << r.Name; });
    QCOMPARE(removed, QStringList{QStringLiteral("t2")});
    QCOMPARE(texts.size(), 2);
    const QString summary = texts[1];
    QVERIFY2(summary.startsWith(QStringLiteral("削除したオブジェクト: 1 件\r\ns.t2\r\n")), qPrintable(summary));
    QVERIFY2(summary.contains(QStringLiteral("削除できなかったオブジェクト: 1 件\r\ns.t1: ")), qPrintable(summary));
    QVERIFY2(summary.contains(QStringLiteral("keepme")), qPrintable(summary)); // the server's reason
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass('s.t1') IS NOT NULL AND to_regclass('s.t2') IS NULL")), QStringLiteral("t"));
}

// Paste finds out that the DDL cannot be made before it asks for a new name.
void TestFObjectCmd::pasteRefusedBeforeNamesWhenNoDDL()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE SEQUENCE s.q;")), QString());
    copyOne(FHost.Form, otSequence, QStringLiteral("q"));
    KvDialogAnswers answers;
    const QList<TkvDialogRequest> &asked = answers.requests;
    QCOMPARE(KvPasteCommand(FHost.Form, QStringLiteral("s")), 0);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].Kind, dkMessage);
    QVERIFY2(asked[0].Text.startsWith(QStringLiteral("s.q: ")), qPrintable(asked[0].Text));
    CopyObjectList.clear();
}

// A table pasted into its own schema: each index name proposed is free there (its indexes keep
// their names, so the old ones would fail with "already exists"), and the copy is made with them.
void TestFObjectCmd::pasteIntoTheSameSchemaProposesFreeIndexNames()
{
    // The table window's writer: the key comes with the table under the name typed for its index.
    KvRegisterTableWindow();
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.t (a int PRIMARY KEY, b int); CREATE INDEX t_b ON s.t (b);"
                                      "CREATE INDEX \"by b\" ON s.t (b); CREATE TABLE s.t2_b (x int);")),
             QString());
    copyOne(FHost.Form, otTable, QStringLiteral("t"));
    KvDialogAnswers answers;
    answers.inputs = QStringList{QStringLiteral("t2")};
    QCOMPARE(KvPasteCommand(FHost.Form, QStringLiteral("s")), 1);
    QStringList offered;
    for (const TkvDialogRequest &r : answers.requests)
        if (r.Kind == dkInput && r.Text == QStringLiteral("新規インデックス名"))
            offered << r.Value;
    // "t_b" with the table's name replaced would be "t2_b", a table already: a number follows.
    QCOMPARE(offered, (QStringList{QStringLiteral("by b_2"), QStringLiteral("t2_b_2"), QStringLiteral("t2_pkey")}));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(indexname, ',' ORDER BY indexname) FROM pg_indexes "
                                        "WHERE schemaname = 's' AND tablename = 't2'")),
             QStringLiteral("by b_2,t2_b_2,t2_pkey"));
    CopyObjectList.clear();
    // The proposal stays within the server's 63 bytes.
    const QString longName = QString(62, QLatin1Char('i'));
    QCOMPARE(FDb->exec(QStringLiteral("CREATE INDEX %1 ON s.t (a)").arg(longName)), QString());
    QCOMPARE(KvFreeIndexName(FHost.Form, QStringLiteral("s"), longName, QStringLiteral("t"), QStringLiteral("t"), {}),
             QString(61, QLatin1Char('i')) + QStringLiteral("_2"));
}

// The name proposed for an index of a table pasted into its own schema holds the new table's name
// where the old one stood as a word of the index's name, never where it was only a part of a word.
void TestFObjectCmd::pasteProposesIndexNamesByWord()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.x (a int, b int); CREATE INDEX xi_renamed ON s.x (a); CREATE INDEX x_b ON s.x (b);")),
             QString());
    QCOMPARE(KvFreeIndexName(FHost.Form, QStringLiteral("s"), QStringLiteral("xi_renamed"), QStringLiteral("x"), QStringLiteral("x_copy"), {}),
             QStringLiteral("xi_renamed_2"));
    QCOMPARE(KvFreeIndexName(FHost.Form, QStringLiteral("s"), QStringLiteral("x_b"), QStringLiteral("x"), QStringLiteral("x_copy"), {}),
             QStringLiteral("x_copy_b"));
}

// A paste is one transaction: when a statement of its script is refused (an index name typed
// that another relation of the target schema has), or the rows of another database cannot be
// written (the target's referenced table lacks their keys), nothing of the copy stays, its
// partitions and the rows already written included, and the user is told it was all undone.
void TestFObjectCmd::pasteThatFailsLeavesNothing_data()
{
    QTest::addColumn<bool>("otherDatabase");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("inputs"); // the copy's name, then its indexes'
    QTest::newRow("a statement refused") << false << "part" << QStringList{"part2", "taken", "part2_pkey"};
    QTest::newRow("rows refused in another database") << true << "child" << QStringList{"child2"};
}

void TestFObjectCmd::pasteThatFailsLeavesNothing()
{
    QFETCH(bool, otherDatabase);
    QFETCH(QString, table);
    QFETCH(QStringList, inputs);
    KvRegisterTableWindow();
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.part (at date, v int, PRIMARY KEY (at)) PARTITION BY RANGE (at);"
                                      "CREATE TABLE s.part_a PARTITION OF s.part FOR VALUES FROM ('2020-01-01') TO ('2021-01-01');"
                                      "CREATE INDEX part_v ON s.part (v); INSERT INTO s.part VALUES ('2020-02-02', 1);"
                                      "CREATE TABLE s.parent (id int PRIMARY KEY); INSERT INTO s.parent VALUES (1), (2);"
                                      "CREATE TABLE s.child (id int, parent_id int REFERENCES s.parent); INSERT INTO s.child VALUES (1, 1), (2, 2);"
                                      "CREATE TABLE b.taken (x int);")),
             QString());
    KvTestDatabase &target = otherDatabase ? *FDb2 : *FDb;
    if (otherDatabase)
        QCOMPARE(FDb2->exec(QStringLiteral("DROP SCHEMA IF EXISTS s CASCADE; DROP SCHEMA IF EXISTS b CASCADE; CREATE SCHEMA s; CREATE SCHEMA b;"
                                           "CREATE TABLE s.parent (id int PRIMARY KEY); CREATE TABLE b.taken (x int);")),
                 QString());
    TfrmObject *form = otherDatabase ? FHost.Connect(*FDb2, QStringLiteral("s")) : FHost.Form;
    QVERIFY(form);
    const QString relations = QStringLiteral("SELECT string_agg(relname, ',' ORDER BY relname) FROM pg_class WHERE relnamespace = 'b'::regnamespace");
    const QString before = target.scalar(relations);
    copyOne(FHost.Form, otTable, table);
    KvDialogAnswers answers;
    answers.inputs = inputs;
    KvExecCloser closer;
    QCOMPARE(KvPasteCommand(form, QStringLiteral("b")), 0);
    QVERIFY2(answers.shown(KvUndoneText()), qPrintable(answers.texts.join(QLatin1Char('\n')) + closer.Log));
    QCOMPARE(target.scalar(relations), before);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM s.%1").arg(table)), table == QLatin1String("part") ? QStringLiteral("1") : QStringLiteral("2"));
    QVERIFY(!form->dbsMain->InTransaction());
}

// A copy joins no table that was not copied, in another schema of the same database (where the
// original's parent stands) or in another database (where a table of the parent's name has
// nothing to do with it): a child pasted alone is a table of its own with every column and CHECK
// (the log says why); pasted with its parent, which is pasted first whatever the order of the
// selection, it inherits from the parent's copy. Every copy holds its original's own rows, not
// those of its children. A child pasted without its parent, with a table its key refers to, refers
// to that table's copy.
void TestFObjectCmd::pasteJoinsOnlyWhatWasCopied_data()
{
    QTest::addColumn<bool>("otherDatabase");
    QTest::addColumn<QStringList>("copied"); // the tables of schema s copied, in the selection's order
    QTest::addColumn<QString>("more");       // what the source holds besides the fixture
    const QString maker = QStringLiteral("CREATE TABLE s.maker (id int PRIMARY KEY); INSERT INTO s.maker VALUES (2), (4);"
                                         "ALTER TABLE s.car ADD CONSTRAINT car_maker FOREIGN KEY (doors) REFERENCES s.maker");
    for (const bool other : {false, true}) {
        const QString where = other ? QStringLiteral(", another database") : QStringLiteral(", another schema");
        QTest::newRow(qPrintable(QStringLiteral("parent alone") + where)) << other << QStringList{QStringLiteral("vehicle")} << QString();
        QTest::newRow(qPrintable(QStringLiteral("child alone") + where)) << other << QStringList{QStringLiteral("car")} << QString();
        QTest::newRow(qPrintable(QStringLiteral("child with its parent") + where))
            << other << QStringList{QStringLiteral("car"), QStringLiteral("vehicle")} << QString();
        QTest::newRow(qPrintable(QStringLiteral("child with a table its key refers to") + where))
            << other << QStringList{QStringLiteral("car"), QStringLiteral("maker")} << maker;
    }
    QTest::newRow("child of two parents alone, another schema")
        << false << QStringList{QStringLiteral("car")} << QStringLiteral("CREATE TABLE s.wheeled (wheels int); ALTER TABLE s.car ADD wheels int; ALTER TABLE s.car INHERIT s.wheeled;");
    // The child's column merged with the parent's stored generated one: its own, and generated.
    QTest::newRow("child holding its parent's generated column as its own, with its parent, another schema")
        << false << QStringList{QStringLiteral("car"), QStringLiteral("vehicle")}
        << QStringLiteral("DROP TABLE s.car; ALTER TABLE s.vehicle ADD twice int GENERATED ALWAYS AS (id * 2) STORED;"
                          "CREATE TABLE s.car (doors int DEFAULT 4, twice int) INHERITS (s.vehicle);"
                          "INSERT INTO s.car (id, name, doors) VALUES (4, 'sedan', 4), (5, 'coupe', 2);");
}

void TestFObjectCmd::pasteJoinsOnlyWhatWasCopied()
{
    QFETCH(bool, otherDatabase);
    QFETCH(QStringList, copied);
    QFETCH(QString, more);
    KvRegisterTableWindow();
    // The execution window stays with its log once the paste has run.
    Option.CloseDDL = false;
    QCOMPARE(FDb->exec(KvFixtureText(QStringLiteral("paste_links_fixture.sql")) + more), QString());
    KvTestDatabase &target = otherDatabase ? *FDb2 : *FDb;
    const QString namesake = QStringLiteral("s.vehicle");
    if (otherDatabase)
        QCOMPARE(FDb2->exec(QStringLiteral("DROP SCHEMA IF EXISTS s CASCADE; DROP SCHEMA IF EXISTS b CASCADE; CREATE SCHEMA s; CREATE SCHEMA b;"
                                           "CREATE TABLE s.vehicle (kind text, made date); INSERT INTO s.vehicle VALUES ('bus', '2001-02-03');")),
                 QString());
    const auto sources = [&]() -> QString {
        return rowsSum(*FDb, QStringLiteral("s.vehicle")) + QLatin1Char('|') + rowsSum(*FDb, QStringLiteral("s.vehicle"), false) +
               QLatin1Char('|') + rowsSum(*FDb, QStringLiteral("s.car")) + QLatin1Char('|') + columnsOf(*FDb, QStringLiteral("s.vehicle"));
    };
    const auto other = [&]() -> QString { return columnsOf(*FDb2, namesake) + QLatin1Char('|') + rowsSum(*FDb2, namesake, false); };
    const QString sourcesBefore = sources(), otherBefore = otherDatabase ? other() : QString();
    TfrmObject *form = otherDatabase ? FHost.Connect(*FDb2, QStringLiteral("b")) : FHost.Form;
    QVERIFY(form);
    QList<TkvObjectRef> selection;
    for (const QString &name : copied)
        selection << TkvObjectRef{otTable, QStringLiteral("s"), name, QString(), QString(), 0};
    KvCopyObjects(FHost.Form, selection);
    TCopyNamer namer;
    KvExecCloser closer;
    QVERIFY2(KvPasteCommand(form, QStringLiteral("b")) == int(copied.size()), qPrintable(closer.Log + namer.Answers.texts.join(QLatin1Char('\n'))));

    for (const QString &name : copied)
        QCOMPARE(rowsSum(target, QStringLiteral("b.") + name + QStringLiteral("_c")), rowsSum(*FDb, QStringLiteral("s.") + name));
    const bool withParent = copied.contains(QStringLiteral("vehicle"));
    if (copied.contains(QStringLiteral("car"))) {
        // The parents of the original the paste did not copy.
        QStringList left;
        for (const QString &parent : FDb->scalar(QStringLiteral("SELECT string_agg(N.nspname || '.' || C.relname, ',' ORDER BY I.inhseqno) "
                                                                "FROM pg_inherits I JOIN pg_class C ON C.oid = I.inhparent "
                                                                "JOIN pg_namespace N ON N.oid = C.relnamespace WHERE I.inhrelid = 's.car'::regclass"))
                                         .split(QLatin1Char(','))) {
            const QString name = parent.section(QLatin1Char('.'), 1);
            if (!copied.contains(name))
                left << KvQuoteName(parent.section(QLatin1Char('.'), 0, 0)) + QLatin1Char('.') + KvQuoteName(name);
        }
        QCOMPARE(parentsOf(target, QStringLiteral("b.car_c")), withParent ? QStringLiteral("b.vehicle_c") : QString());
        QCOMPARE(columnsOf(target, QStringLiteral("b.car_c")), columnsOf(*FDb, QStringLiteral("s.car")));
        QCOMPARE(checksOf(target, QStringLiteral("b.car_c")), checksOf(*FDb, QStringLiteral("s.car")));
        QVERIFY2(closer.Log.contains(QStringLiteral("-- 親テーブル ") + left.join(QStringLiteral(", ")) + QStringLiteral(" はコピーしないため")) == !withParent,
                 qPrintable(closer.Log));
        // The user is told, after the paste, of the parents the copy does not inherit from.
        bool told = false;
        for (const QString &text : std::as_const(namer.Answers.texts))
            told = told || (text.contains(KvQuoteName(QStringLiteral("b")) + QLatin1Char('.') + KvQuoteName(QStringLiteral("car_c"))) &&
                            text.contains(left.join(QStringLiteral(", "))));
        QVERIFY2(told == !left.isEmpty(), qPrintable(namer.Answers.texts.join(QLatin1Char('\n'))));
    }
    if (copied.contains(QStringLiteral("maker")))
        QCOMPARE(target.scalar(QStringLiteral("SELECT string_agg(confrelid::regclass::text, ',') FROM pg_constraint WHERE conrelid = 'b.car_c'::regclass "
                                              "AND contype = 'f'")),
                 QStringLiteral("b.maker_c"));
    if (copied.size() == 2 && withParent) {
        QCOMPARE(namer.Asked, (QStringList{QStringLiteral("vehicle"), QStringLiteral("car")}));
        // The child's columns are the parent's copy's, as the original's are its parent's.
        const QString local = QStringLiteral("SELECT string_agg(attname || ' ' || attislocal || ' ' || attinhcount || ' ' || attgenerated::text, ', ' ORDER BY attnum) "
                                             "FROM pg_attribute WHERE attrelid = '%1'::regclass AND attnum > 0");
        QCOMPARE(target.scalar(local.arg(QStringLiteral("b.car_c"))), FDb->scalar(local.arg(QStringLiteral("s.car"))));
        QCOMPARE(rowsSum(target, QStringLiteral("b.vehicle_c"), false), rowsSum(*FDb, QStringLiteral("s.vehicle"), false));
    }
    // Nothing that was not copied changed.
    QCOMPARE(sources(), sourcesBefore);
    if (otherDatabase)
        QCOMPARE(other(), otherBefore);
}

// A pasted table, sequence, view or routine is owned by its original's owner wherever the session
// may give it (a superuser, or a member of that role), and the privileges its owner holds stay the
// owner's; where the session may not, the copy is the session's, its owner's privileges go with
// it, and the paste tells which owner it could not keep.
void TestFObjectCmd::pastedCopyKeepsItsOwner_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("otherDatabase");
    QTest::addColumn<bool>("mixedCase");   // the owner's name needs quotes
    QTest::addColumn<QString>("session");  // who pastes: "" the test user, "member" a member of the owner, "stranger" none
    QTest::addColumn<bool>("kept");
    QTest::newRow("table, same database, another schema") << int(otTable) << false << false << QString() << true;
    QTest::newRow("table, quoted role, same database") << int(otTable) << false << true << QString() << true;
    QTest::newRow("table, another database") << int(otTable) << true << true << QString() << true;
    QTest::newRow("table, another database, member of the owner") << int(otTable) << true << false << QStringLiteral("member") << true;
    QTest::newRow("table, role the session cannot give") << int(otTable) << true << false << QStringLiteral("stranger") << false;
    QTest::newRow("sequence, same database") << int(otSequence) << false << true << QString() << true;
    QTest::newRow("sequence, role the session cannot give") << int(otSequence) << true << false << QStringLiteral("stranger") << false;
    QTest::newRow("view, same database") << int(otView) << false << true << QString() << true;
    QTest::newRow("function, another database, member of the owner") << int(otFunction) << true << false << QStringLiteral("member") << true;
    QTest::newRow("function, role the session cannot give") << int(otFunction) << true << false << QStringLiteral("stranger") << false;
    QTest::newRow("function, role the session cannot give, same database") << int(otFunction) << false << false << QStringLiteral("stranger") << false;
    QTest::newRow("procedure, role the session cannot give") << int(otProcedure) << true << false << QStringLiteral("stranger") << false;
    QTest::newRow("aggregate, role the session cannot give") << int(otAggregate) << false << false << QStringLiteral("stranger") << false;
    QTest::newRow("type, another database, member of the owner") << int(otType) << true << true << QStringLiteral("member") << true;
    QTest::newRow("type, role the session cannot give") << int(otType) << true << false << QStringLiteral("stranger") << false;
}

void TestFObjectCmd::pastedCopyKeepsItsOwner()
{
    QFETCH(int, kind);
    QFETCH(bool, otherDatabase);
    QFETCH(bool, mixedCase);
    QFETCH(QString, session);
    QFETCH(bool, kept);
    KvRegisterTableWindow();
    KvRegisterSequenceWindow();
    KvRegisterViewWindow();
    KvRegisterSourceWindow();
    KvRegisterAggregateWindow();
    const QString suffix = QString::number(QCoreApplication::applicationPid(), 36) + QLatin1Char('_') +
                           QString::number(QDateTime::currentMSecsSinceEpoch() % 100000000, 36);
    const QString owner = (mixedCase ? QStringLiteral("kvo Mixed \"Role_") : QStringLiteral("kvo_w_")) + suffix;
    const QString reader = QStringLiteral("kvo_r_") + suffix, paster = QStringLiteral("kvo_p_") + suffix;
    const QString password = QStringLiteral("Pw-") + suffix;
    KvTestDatabase &target = otherDatabase ? *FDb2 : *FDb;
    // The roles are the server's: dropped with what they own and hold in both databases.
    struct TRoles {
        QList<const KvTestDatabase *> Dbs;
        QStringList Names;
        ~TRoles()
        {
            for (const QString &r : Names)
                for (const KvTestDatabase *db : Dbs)
                    db->exec(QStringLiteral("DROP OWNED BY %1 CASCADE").arg(KvQuoteName(r)));
            for (const QString &r : Names)
                Dbs.first()->exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(KvQuoteName(r)));
        }
    } roles{{FDb.get(), FDb2.get()}, {owner, reader, paster}};
    QCOMPARE(FDb->exec(QStringLiteral("CREATE ROLE %1; CREATE ROLE %2; CREATE ROLE %3 LOGIN PASSWORD %4;")
                           .arg(KvQuoteName(owner), KvQuoteName(reader), KvQuoteName(paster), QuoteLiteral(password))),
             QString());
    if (otherDatabase)
        QCOMPARE(FDb2->exec(QStringLiteral("DROP SCHEMA IF EXISTS s CASCADE; DROP SCHEMA IF EXISTS b CASCADE; CREATE SCHEMA s; CREATE SCHEMA b;")), QString());
    if (!session.isEmpty())
        QCOMPARE(target.exec(QStringLiteral("GRANT USAGE, CREATE ON SCHEMA b TO %1").arg(KvQuoteName(paster))), QString());
    if (session == QLatin1String("member"))
        QCOMPARE(target.exec(QStringLiteral("GRANT %1 TO %2; GRANT CREATE ON SCHEMA b TO %1").arg(KvQuoteName(owner), KvQuoteName(paster))), QString());
    const QString o = KvQuoteName(owner), r = KvQuoteName(reader);
    // The object's name, what reads its owner and what reads its privileges (a view's copy is
    // made without its privileges); a routine's and a type's privileges each by its holder and
    // its grantor, the object's owner named "owner".
    QString name, privileges, ownerOf = QStringLiteral("SELECT pg_get_userbyid(relowner) FROM pg_class WHERE oid = '%1'::regclass");
    const QString ownerRelative = QStringLiteral(
        "SELECT coalesce(string_agg(CASE WHEN X.grantee = %2 THEN 'owner' ELSE coalesce(G.rolname, 'PUBLIC') END || ' ' || X.privilege_type "
        "|| ' by ' || CASE WHEN X.grantor = %2 THEN 'owner' ELSE R.rolname END || CASE WHEN X.is_grantable THEN ' with grant option' ELSE '' END, "
        "', ' ORDER BY 1), '-') FROM %1 CROSS JOIN aclexplode(%3) X LEFT JOIN pg_roles G ON G.oid = X.grantee "
        "LEFT JOIN pg_roles R ON R.oid = X.grantor WHERE %4");
    bool relative = false; // privileges read by ownerRelative
    quint32 oid = 0;
    if (kind == otView) {
        name = QStringLiteral("v");
        QCOMPARE(FDb->exec(QStringLiteral("CREATE VIEW s.v AS SELECT 1 AS one; ALTER VIEW s.v OWNER TO %1;").arg(o)), QString());
    } else if (kind == otFunction || kind == otProcedure || kind == otAggregate) {
        const QString word = kind == otProcedure ? QStringLiteral("PROCEDURE") : QStringLiteral("FUNCTION");
        name = QStringLiteral("f");
        const QString make = kind == otFunction ? QStringLiteral("CREATE FUNCTION s.f(x int) RETURNS int LANGUAGE sql AS 'SELECT x';")
                             : kind == otProcedure ? QStringLiteral("CREATE PROCEDURE s.f(x int) LANGUAGE sql AS 'SELECT x';")
                                                   : QStringLiteral("CREATE AGGREGATE s.f(int) (SFUNC = int4pl, STYPE = int);");
        QCOMPARE(FDb->exec(make + QStringLiteral("ALTER %1 s.f(int) OWNER TO %2; REVOKE ALL ON %3 s.f(int) FROM PUBLIC;"
                                                 "GRANT EXECUTE ON %3 s.f(int) TO %4 WITH GRANT OPTION; REVOKE EXECUTE ON %3 s.f(int) FROM %2;")
                                      .arg(kind == otAggregate ? QStringLiteral("AGGREGATE") : word, o, word, r)),
                 QString());
        oid = FDb->scalar(QStringLiteral("SELECT 's.f(int)'::regprocedure::oid")).toUInt();
        ownerOf = QStringLiteral("SELECT pg_get_userbyid(proowner) FROM pg_proc WHERE oid = '%1(int)'::regprocedure");
        relative = true;
        privileges = ownerRelative.arg(QStringLiteral("pg_proc P"), QStringLiteral("P.proowner"), QStringLiteral("coalesce(P.proacl, acldefault('f', P.proowner))"),
                                       QStringLiteral("P.oid = '%1(int)'::regprocedure"));
    } else if (kind == otType) {
        name = QStringLiteral("mood");
        QCOMPARE(FDb->exec(QStringLiteral("CREATE TYPE s.mood AS ENUM ('sad', 'ok'); ALTER TYPE s.mood OWNER TO %1; REVOKE ALL ON TYPE s.mood FROM PUBLIC;"
                                          "GRANT USAGE ON TYPE s.mood TO %2; REVOKE USAGE ON TYPE s.mood FROM %1;")
                               .arg(o, r)),
                 QString());
        ownerOf = QStringLiteral("SELECT pg_get_userbyid(typowner) FROM pg_type WHERE oid = '%1'::regtype");
        relative = true;
        privileges = ownerRelative.arg(QStringLiteral("pg_type T"), QStringLiteral("T.typowner"), QStringLiteral("coalesce(T.typacl, acldefault('T', T.typowner))"),
                                       QStringLiteral("T.oid = '%1'::regtype"));
    } else if (kind == otTable) {
        name = QStringLiteral("t");
        QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.t (a int, b text); INSERT INTO s.t VALUES (1, 'x'); ALTER TABLE s.t OWNER TO %1;"
                                          "REVOKE DELETE ON s.t FROM %1; GRANT UPDATE (b) ON s.t TO %1; GRANT SELECT ON s.t TO %2;")
                               .arg(o, r)),
                 QString());
        privileges = QStringLiteral("SELECT coalesce(C.relacl::text, '') || ' ' || coalesce((SELECT string_agg(A.attname || A.attacl::text, ' ' ORDER BY A.attnum) "
                                    "FROM pg_attribute A WHERE A.attrelid = C.oid AND A.attacl IS NOT NULL), '') FROM pg_class C WHERE C.oid = '%1'::regclass");
    } else if (kind == otSequence) {
        name = QStringLiteral("q");
        QCOMPARE(FDb->exec(QStringLiteral("CREATE SEQUENCE s.q; ALTER SEQUENCE s.q OWNER TO %1; REVOKE UPDATE ON s.q FROM %1; GRANT SELECT ON s.q TO %2;")
                               .arg(o, r)),
                 QString());
        privileges = QStringLiteral("SELECT coalesce(C.relacl::text, '') FROM pg_class C WHERE C.oid = '%1'::regclass");
    }
    TfrmObject *form = session.isEmpty() ? (otherDatabase ? FHost.Connect(*FDb2, QStringLiteral("b")) : FHost.Form)
                                         : FHost.Connect(target, QStringLiteral("b"), paster, password);
    QVERIFY(form);
    const QString me = session.isEmpty() ? target.scalar(QStringLiteral("SELECT current_user")) : paster;
    KvCopyObjects(FHost.Form, {TkvObjectRef{kind, QStringLiteral("s"), name, QString(), QString(), oid}});
    TCopyNamer namer;
    KvExecCloser closer;
    QVERIFY2(KvPasteCommand(form, QStringLiteral("b")) == 1, qPrintable(closer.Log + namer.Answers.texts.join(QLatin1Char('\n'))));
    const QString copy = QStringLiteral("b.") + name + QStringLiteral("_c");
    QCOMPARE(target.scalar(ownerOf.arg(copy)), kept ? owner : me);
    // The privileges as the original has them, the owner's with whoever owns the copy.
    if (relative) {
        const QString original = FDb->scalar(privileges.arg(QStringLiteral("s.") + name));
        // The owner has given up its own privileges and holds those it gave.
        QVERIFY2(original.contains(QStringLiteral(" by owner")) && !original.contains(QRegularExpression(QStringLiteral("(^|, )owner "))),
                 qPrintable(original));
        QCOMPARE(target.scalar(privileges.arg(copy)), original);
    } else if (!privileges.isEmpty()) {
        QString expected = FDb->scalar(privileges.arg(QStringLiteral("s.") + name));
        if (!kept) {
            QVERIFY(!mixedCase); // an access list writes a plain name as it is
            expected.replace(owner + QLatin1Char('='), me + QLatin1Char('=')).replace(QLatin1Char('/') + owner, QLatin1Char('/') + me);
        }
        QCOMPARE(target.scalar(privileges.arg(copy)), expected);
    }
    // The owner it could not keep is told, with the copy.
    bool told = false;
    for (const QString &text : std::as_const(namer.Answers.texts))
        told = told || (text.contains(KvQuoteName(QStringLiteral("b")) + QLatin1Char('.') + KvQuoteName(name + QStringLiteral("_c"))) &&
                        text.contains(KvQuoteName(owner)));
    QVERIFY2(told == !kept, qPrintable(namer.Answers.texts.join(QLatin1Char('\n'))));
}

// A procedure or function pasted into another schema, of the same database or another one where
// its argument types stand too, is made under the name typed for it (one with a blank as well),
// with its argument types as its original names them, and holds its original's privileges and
// comment; the original's schema is left as it was.
void TestFObjectCmd::pastedRoutineKeepsItsArgumentTypes_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("otherDatabase");
    QTest::addColumn<QString>("name");    // the original, in schema "MySch"
    QTest::addColumn<QString>("args");    // its argument types, as a signature names them
    QTest::addColumn<QString>("make");    // makes it
    QTest::addColumn<QString>("newName"); // the name typed for the copy, pasted into schema pst
    const QString proc = QStringLiteral("CREATE PROCEDURE \"MySch\".\"Proc X\"(IN n int) LANGUAGE sql AS 'SELECT n';");
    const QString blank = QStringLiteral("CREATE FUNCTION \"MySch\".\"f Sp\"(n int) RETURNS int LANGUAGE sql AS 'SELECT n';");
    const QString mood = QStringLiteral("CREATE FUNCTION \"MySch\".\"fMood\"(a \"MySch\".\"Mood\", b other.oenum) RETURNS text "
                                        "LANGUAGE sql AS 'SELECT a::text || b::text';");
    const QString moodArgs = QStringLiteral("(\"MySch\".\"Mood\", other.oenum)");
    for (const bool other : {false, true}) {
        const QString where = other ? QStringLiteral(", another database") : QStringLiteral(", same database");
        QTest::newRow(qPrintable(QStringLiteral("procedure with a blank in its name") + where))
            << int(otProcedure) << other << "Proc X" << "(int)" << proc << "Proc Y";
        QTest::newRow(qPrintable(QStringLiteral("function with a blank in its name") + where))
            << int(otFunction) << other << "f Sp" << "(int)" << blank << "f Sp";
        QTest::newRow(qPrintable(QStringLiteral("function with argument types of its own schema and another") + where))
            << int(otFunction) << other << "fMood" << moodArgs << mood << "fMood";
    }
}

void TestFObjectCmd::pastedRoutineKeepsItsArgumentTypes()
{
    QFETCH(int, kind);
    QFETCH(bool, otherDatabase);
    QFETCH(QString, name);
    QFETCH(QString, args);
    QFETCH(QString, make);
    QFETCH(QString, newName);
    KvRegisterSourceWindow();
    Option.CloseDDL = false;
    KvTestDatabase &target = otherDatabase ? *FDb2 : *FDb;
    const QString drop = QStringLiteral("DROP SCHEMA IF EXISTS \"MySch\" CASCADE; DROP SCHEMA IF EXISTS pst CASCADE; DROP SCHEMA IF EXISTS other CASCADE;");
    struct Drop {
        QList<KvTestDatabase *> Dbs;
        QString Sql;
        ~Drop()
        {
            for (KvTestDatabase *db : Dbs)
                db->exec(Sql);
        }
    } dropped{{FDb.get(), FDb2.get()}, drop};
    const QString schemas = drop + QStringLiteral("CREATE SCHEMA \"MySch\"; CREATE SCHEMA pst; CREATE SCHEMA other;"
                                                  "CREATE TYPE \"MySch\".\"Mood\" AS ENUM ('sad', 'ok'); CREATE TYPE other.oenum AS ENUM ('x');");
    const QString word = kind == otProcedure ? QStringLiteral("PROCEDURE") : QStringLiteral("FUNCTION");
    const QString original = QStringLiteral("\"MySch\".") + KvQuoteName(name) + args;
    QCOMPARE(FDb->exec(schemas + QStringLiteral("DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'kv_objcmd_seqr') THEN "
                                                "CREATE ROLE kv_objcmd_seqr NOLOGIN; END IF; END$$;") +
                       make + QStringLiteral("REVOKE ALL ON %1 %2 FROM PUBLIC; GRANT EXECUTE ON %1 %2 TO kv_objcmd_seqr; COMMENT ON %1 %2 IS 'one';")
                                  .arg(word, original)),
             QString());
    if (otherDatabase)
        QCOMPARE(FDb2->exec(schemas), QString());
    // Its privileges and comment; "-" for none, empty when there is no such routine.
    const QString state = QStringLiteral("SELECT coalesce(P.proacl::text, '-') || ' ' || coalesce(obj_description(P.oid, 'pg_proc'), '-') "
                                         "FROM pg_proc P WHERE P.oid = to_regprocedure(%1)");
    const QString held = FDb->scalar(state.arg(QuoteLiteral(original)));
    QVERIFY2(held.contains(QStringLiteral("kv_objcmd_seqr=X/")) && held.endsWith(QStringLiteral(" one")), qPrintable(held));
    const QStringList sourceSchema{QStringLiteral("-n"), QStringLiteral("\"MySch\"")};
    const QString before = KvDumpSchema(*FDb, QString(), false, sourceSchema);
    QVERIFY2(before.contains(KvQuoteName(name)), qPrintable(before));
    const quint32 oid = FDb->scalar(QStringLiteral("SELECT to_regprocedure(%1)::oid").arg(QuoteLiteral(original))).toUInt();
    QVERIFY(oid);
    KvCopyObjects(FHost.Form, {TkvObjectRef{kind, QStringLiteral("MySch"), name, QString(), QString(), oid}});
    TfrmObject *form = otherDatabase ? FHost.Connect(*FDb2, QStringLiteral("pst")) : FHost.Form;
    QVERIFY(form);
    KvDialogAnswers answers;
    answers.inputs = {newName};
    KvExecCloser closer;
    QVERIFY2(KvPasteCommand(form, QStringLiteral("pst")) == 1, qPrintable(answers.texts.join(QLatin1Char('\n')) + closer.Log));
    QVERIFY2(!closer.Log.contains(QStringLiteral("ERROR")), qPrintable(closer.Log));
    // The copy takes its arguments' types where the original's stand.
    QCOMPARE(target.scalar(state.arg(QuoteLiteral(QStringLiteral("pst.") + KvQuoteName(newName) + args))), held);
    QCOMPARE(KvDumpSchema(*FDb, QString(), false, sourceSchema), before);
    QVERIFY(!form->dbsMain->InTransaction());
}

// A paste with rows leaves the sequences that the copies' integer columns draw from past every
// row copied, whichever table the rows went into (a parent's sequence drawn from by its children
// too); a sequence owned by a column of another type is left as it is made, and the paste
// carries the rows.
void TestFObjectCmd::pastedSequencesStandPastTheRows_data()
{
    QTest::addColumn<bool>("otherDatabase");
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("copied"); // the tables of schema s, in the selection's order
    QTest::addColumn<QString>("numbered");   // the copy whose next row must take a fresh number, "" for none
    const QString owned = QStringLiteral("CREATE TABLE s.\"Tab One\" (id int, \"名前\" text); CREATE SEQUENCE s.\"Owned Seq\";"
                                         "ALTER SEQUENCE s.\"Owned Seq\" OWNED BY s.\"Tab One\".\"名前\";"
                                         "INSERT INTO s.\"Tab One\" VALUES (1, 'あ'), (2, 'い');");
    const QString family = QStringLiteral("CREATE TABLE s.par (pid serial PRIMARY KEY, v int);"
                                          "CREATE TABLE s.ch1 () INHERITS (s.par); CREATE TABLE s.ch2 () INHERITS (s.par);"
                                          "INSERT INTO s.par (v) VALUES (1), (2); INSERT INTO s.ch1 (v) VALUES (3), (4);"
                                          "INSERT INTO s.ch2 (v) VALUES (5), (6);");
    // The first child copied holds the highest numbers: the one copied after it moves nothing back.
    const QString first = QStringLiteral("CREATE TABLE s.par (pid serial PRIMARY KEY, v int);"
                                         "CREATE TABLE s.ch1 () INHERITS (s.par); CREATE TABLE s.ch2 () INHERITS (s.par);"
                                         "INSERT INTO s.par (v) VALUES (1), (2); INSERT INTO s.ch2 (v) VALUES (3), (4);"
                                         "INSERT INTO s.ch1 (v) VALUES (5), (6);");
    for (const bool other : {false, true}) {
        const QString where = other ? QStringLiteral(", another database") : QStringLiteral(", another schema");
        QTest::newRow(qPrintable(QStringLiteral("sequence owned by a text column") + where))
            << other << owned << QStringList{QStringLiteral("Tab One")} << QString();
        QTest::newRow(qPrintable(QStringLiteral("parent with children holding higher values") + where))
            << other << family << QStringList{QStringLiteral("par"), QStringLiteral("ch1"), QStringLiteral("ch2")} << QStringLiteral("b.par_c");
        QTest::newRow(qPrintable(QStringLiteral("parent with the first child copied holding the highest values") + where))
            << other << first << QStringList{QStringLiteral("par"), QStringLiteral("ch1"), QStringLiteral("ch2")} << QStringLiteral("b.par_c");
    }
}

void TestFObjectCmd::pastedSequencesStandPastTheRows()
{
    QFETCH(bool, otherDatabase);
    QFETCH(QString, fixture);
    QFETCH(QStringList, copied);
    QFETCH(QString, numbered);
    KvRegisterTableWindow();
    Option.CloseDDL = false;
    QCOMPARE(FDb->exec(fixture), QString());
    KvTestDatabase &target = otherDatabase ? *FDb2 : *FDb;
    if (otherDatabase)
        QCOMPARE(FDb2->exec(QStringLiteral("DROP SCHEMA IF EXISTS s CASCADE; DROP SCHEMA IF EXISTS b CASCADE; CREATE SCHEMA s; CREATE SCHEMA b;")),
                 QString());
    TfrmObject *form = otherDatabase ? FHost.Connect(*FDb2, QStringLiteral("b")) : FHost.Form;
    QVERIFY(form);
    QList<TkvObjectRef> selection;
    for (const QString &name : copied)
        selection << TkvObjectRef{otTable, QStringLiteral("s"), name, QString(), QString(), 0};
    KvCopyObjects(FHost.Form, selection);
    TCopyNamer namer;
    KvExecCloser closer;
    QVERIFY2(KvPasteCommand(form, QStringLiteral("b")) == int(copied.size()), qPrintable(closer.Log + namer.Answers.texts.join(QLatin1Char('\n'))));

    for (const QString &name : copied)
        QCOMPARE(rowsSum(target, KvQuoteName(QStringLiteral("b")) + QLatin1Char('.') + KvQuoteName(name + QStringLiteral("_c"))),
                 rowsSum(*FDb, KvQuoteName(QStringLiteral("s")) + QLatin1Char('.') + KvQuoteName(name)));
    if (numbered.isEmpty())
        return;
    // The copies' rows, the children's among them, all stand below the next number.
    const QString highest = target.scalar(QStringLiteral("SELECT max(pid) FROM %1").arg(numbered));
    QVERIFY(!highest.isEmpty());
    const QString next = target.scalar(QStringLiteral("INSERT INTO %1 (v) VALUES (9) RETURNING pid").arg(numbered));
    QVERIFY2(next.toLongLong() > highest.toLongLong(), qPrintable(next + QStringLiteral(" <= ") + highest));
}

// A sequence a copied column owns is the copy's own: made anew with the original's settings,
// privileges and comment, owned by the copy's column, standing where the original stands after
// the rows. A sequence no copied table owns (a free one, a parent's serial sequence drawn from
// by a child pasted alone) is drawn from as the original draws: in the same database it is that
// very sequence, left as it is; in another database one sequence of its name, settings,
// privileges, comment and position is made in the target schema, for every copy drawing from it.
void TestFObjectCmd::pastedTablesDrawFromTheSequencesTheSourceDraws_data()
{
    QTest::addColumn<bool>("otherDatabase");
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("copied"); // the tables of schema s, each with an integer column id, in the selection's order
    QTest::addColumn<QString>("original");   // the sequence the originals' id draws from
    QTest::addColumn<QString>("drawn");      // the sequence the copies' id draws from
    QTest::addColumn<QString>("owner");      // the column owning it in the target, "" for none
    QTest::addColumn<QString>("made");       // the sequences of schema b in the target after the paste
    QTest::addColumn<QStringList>("sequences"); // the sequences of schema s copied as well, after the tables
    const QString role = QStringLiteral("DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'kv_objcmd_seqr') THEN "
                                        "CREATE ROLE kv_objcmd_seqr NOLOGIN; END IF; END$$;");
    const QString child = QStringLiteral("CREATE TABLE s.par (id serial PRIMARY KEY, v int); CREATE TABLE s.kid (w int) INHERITS (s.par);"
                                         "INSERT INTO s.par (v) VALUES (1), (2); INSERT INTO s.kid (v, w) VALUES (3, 3), (4, 4);"
                                         "GRANT SELECT ON SEQUENCE s.par_id_seq TO kv_objcmd_seqr; COMMENT ON SEQUENCE s.par_id_seq IS 'par numbers';");
    const QString shared = QStringLiteral("CREATE SEQUENCE s.shared AS integer START 10 INCREMENT 5 MAXVALUE 100000;"
                                          "CREATE TABLE s.t1 (id int DEFAULT nextval('s.shared'), v int);"
                                          "CREATE TABLE s.t2 (v int, id int DEFAULT nextval('s.shared'));"
                                          "INSERT INTO s.t1 (v) VALUES (1), (2); INSERT INTO s.t2 (v) VALUES (3);"
                                          "GRANT USAGE ON SEQUENCE s.shared TO kv_objcmd_seqr; COMMENT ON SEQUENCE s.shared IS 'shared numbers';");
    const QString owned = QStringLiteral("CREATE SEQUENCE s.num_seq AS integer INCREMENT 3;"
                                         "CREATE TABLE s.num (id int NOT NULL DEFAULT nextval('s.num_seq'), v int);"
                                         "ALTER SEQUENCE s.num_seq OWNED BY s.num.id; INSERT INTO s.num (v) VALUES (1), (2), (3);"
                                         "GRANT USAGE ON SEQUENCE s.num_seq TO kv_objcmd_seqr; COMMENT ON SEQUENCE s.num_seq IS 'numbers';");
    QTest::newRow("child alone, another schema") << false << role + child << QStringList{QStringLiteral("kid")} << "s.par_id_seq"
                                                 << "s.par_id_seq" << "s.par.id" << "" << QStringList();
    QTest::newRow("child alone, another database") << true << role + child << QStringList{QStringLiteral("kid")} << "s.par_id_seq"
                                                   << "b.par_id_seq" << "" << "par_id_seq" << QStringList();
    QTest::newRow("two tables sharing a free sequence, another database")
        << true << role + shared << QStringList{QStringLiteral("t1"), QStringLiteral("t2")} << "s.shared" << "b.shared" << "" << "shared" << QStringList();
    QTest::newRow("free unlogged sequence, another database")
        << true << role + QStringLiteral("CREATE UNLOGGED SEQUENCE s.loose AS integer START 4 CYCLE MAXVALUE 50000;"
                                         "CREATE TABLE s.t1 (id int DEFAULT nextval('s.loose'), v int); INSERT INTO s.t1 (v) VALUES (1), (2);"
                                         "COMMENT ON SEQUENCE s.loose IS 'loose numbers';")
        << QStringList{QStringLiteral("t1")} << "s.loose" << "b.loose" << "" << "loose" << QStringList();
    for (const bool other : {false, true})
        QTest::newRow(qPrintable(QStringLiteral("sequence owned by a column its default draws from") +
                                 (other ? QStringLiteral(", another database") : QStringLiteral(", another schema"))))
            << other << role + owned << QStringList{QStringLiteral("num")} << "s.num_seq" << "b.num_c_seq" << "b.num_c.id" << "num_c_seq"
            << QStringList();
    // A free sequence copied with the table drawing from it: the copy draws from the sequence's copy.
    for (const bool other : {false, true})
        QTest::newRow(qPrintable(QStringLiteral("free sequence copied with its table") +
                                 (other ? QStringLiteral(", another database") : QStringLiteral(", another schema"))))
            << other << role + shared << QStringList{QStringLiteral("t1")} << "s.shared" << "b.shared_c" << "" << "shared_c"
            << QStringList{QStringLiteral("shared")};
}

void TestFObjectCmd::pastedTablesDrawFromTheSequencesTheSourceDraws()
{
    QFETCH(bool, otherDatabase);
    QFETCH(QString, fixture);
    QFETCH(QStringList, copied);
    QFETCH(QString, original);
    QFETCH(QString, drawn);
    QFETCH(QString, owner);
    QFETCH(QString, made);
    QFETCH(QStringList, sequences);
    KvRegisterTableWindow();
    KvRegisterSequenceWindow();
    Option.CloseDDL = false;
    QCOMPARE(FDb->exec(fixture), QString());
    KvTestDatabase &target = otherDatabase ? *FDb2 : *FDb;
    if (otherDatabase)
        QCOMPARE(FDb2->exec(QStringLiteral("DROP SCHEMA IF EXISTS s CASCADE; DROP SCHEMA IF EXISTS b CASCADE; CREATE SCHEMA s; CREATE SCHEMA b;")),
                 QString());
    const auto state = sequenceState;
    const QString originalBefore = state(*FDb, original);
    QVERIFY(!originalBefore.isEmpty());
    TfrmObject *form = otherDatabase ? FHost.Connect(*FDb2, QStringLiteral("b")) : FHost.Form;
    QVERIFY(form);
    QList<TkvObjectRef> selection;
    for (const QString &name : copied)
        selection << TkvObjectRef{otTable, QStringLiteral("s"), name, QString(), QString(), 0};
    for (const QString &name : sequences)
        selection << TkvObjectRef{otSequence, QStringLiteral("s"), name, QString(), QString(), 0};
    KvCopyObjects(FHost.Form, selection);
    TCopyNamer namer;
    KvExecCloser closer;
    QVERIFY2(KvPasteCommand(form, QStringLiteral("b")) == int(copied.size() + sequences.size()),
             qPrintable(closer.Log + namer.Answers.texts.join(QLatin1Char('\n'))));

    // The original's sequence is left as it was.
    QCOMPARE(state(*FDb, original), originalBefore);
    QCOMPARE(target.scalar(QStringLiteral("SELECT coalesce(string_agg(relname, ',' ORDER BY relname), '') FROM pg_class "
                                          "WHERE relnamespace = 'b'::regnamespace AND relkind = 'S'")),
             made);
    // The sequence drawn from stands where the original stands, with its privileges and comment.
    QCOMPARE(state(target, drawn), originalBefore);
    QCOMPARE(target.scalar(QStringLiteral("SELECT coalesce(string_agg(D.refobjid::regclass::text || '.' || A.attname, ','), '') FROM pg_depend D "
                                          "JOIN pg_attribute A ON A.attrelid = D.refobjid AND A.attnum = D.refobjsubid "
                                          "WHERE D.classid = 'pg_class'::regclass AND D.objid = '%1'::regclass "
                                          "AND D.refclassid = 'pg_class'::regclass AND D.deptype IN ('a', 'i')")
                                .arg(drawn)),
             owner);
    for (const QString &name : copied) {
        const QString copy = QStringLiteral("b.") + name + QStringLiteral("_c");
        QCOMPARE(rowsSum(target, copy), rowsSum(*FDb, QStringLiteral("s.") + name));
        // The copy's default draws from that sequence: a new row takes its next number, past the rows.
        QCOMPARE(target.scalar(QStringLiteral("SELECT string_agg(CAST(D.refobjid AS regclass)::text, ',') FROM pg_attrdef F "
                                              "JOIN pg_attribute A ON A.attrelid = F.adrelid AND A.attnum = F.adnum "
                                              "JOIN pg_depend D ON D.classid = 'pg_attrdef'::regclass AND D.objid = F.oid "
                                              "AND D.refclassid = 'pg_class'::regclass JOIN pg_class S ON S.oid = D.refobjid AND S.relkind = 'S' "
                                              "WHERE F.adrelid = '%1'::regclass AND A.attname = 'id'")
                                    .arg(copy)),
                 drawn);
        const QString highest = target.scalar(QStringLiteral("SELECT max(id) FROM %1").arg(copy));
        const QString next = target.scalar(QStringLiteral("INSERT INTO %1 (v) VALUES (9) RETURNING id").arg(copy));
        QCOMPARE(target.scalar(QStringLiteral("SELECT last_value FROM %1").arg(drawn)), next);
        QVERIFY2(next.toLongLong() > highest.toLongLong(), qPrintable(next + QStringLiteral(" <= ") + highest));
    }
}

// When a table of the selection cannot be pasted (a table of its copy's name stands in the
// target), what another copy has that names it (a key, a policy) is not made: under the
// original's name it would refer to the source table (same database) or to a namesake (another
// database). What names only tables that were pasted is made between their copies. The user is
// told which table was not pasted and what was left out for it, a policy among them (its table's
// row security stays on). When the links between the copies fail (a key to a copy pasted without
// its rows), the copies stand without them and the message says so, with the server's error.
void TestFObjectCmd::pasteWithoutAPartnerMakesNoLink_data()
{
    QTest::addColumn<bool>("otherDatabase");
    QTest::addColumn<QStringList>("copied"); // the tables of schema s, in the selection's order
    QTest::addColumn<QString>("refused");    // the table whose copy's name is taken in the target
    QTest::addColumn<QString>("bare");       // the table pasted without its rows
    QTest::addColumn<QStringList>("links");  // what the copies' keys and policies name
    QTest::addColumn<QStringList>("told");   // what one message says
    QTest::addColumn<QStringList>("untold"); // what no message says
    const QString maker = KvQuoteName(QStringLiteral("s")) + QLatin1Char('.') + KvQuoteName(QStringLiteral("maker"));
    const QString carCopy = KvQuoteName(QStringLiteral("b")) + QLatin1Char('.') + KvQuoteName(QStringLiteral("car_c"));
    const QString saleCopy = KvQuoteName(QStringLiteral("b")) + QLatin1Char('.') + KvQuoteName(QStringLiteral("sale_c"));
    for (const bool other : {false, true}) {
        const QString where = other ? QStringLiteral(", another database") : QStringLiteral(", another schema");
        QTest::newRow(qPrintable(QStringLiteral("partner refused") + where))
            << other << QStringList{QStringLiteral("car"), QStringLiteral("maker")} << QStringLiteral("maker") << QString() << QStringList()
            << QStringList{maker, carCopy + QStringLiteral(" の制約 ") + KvQuoteName(QStringLiteral("car_maker"))} << QStringList();
        QTest::newRow(qPrintable(QStringLiteral("one of three refused") + where))
            << other << QStringList{QStringLiteral("sale"), QStringLiteral("shop"), QStringLiteral("maker")} << QStringLiteral("maker") << QString()
            << QStringList{QStringLiteral("b.sale_c -> b.shop_c")}
            << QStringList{maker, saleCopy + QStringLiteral(" の制約 ") + KvQuoteName(QStringLiteral("sale_maker")),
                           saleCopy + QStringLiteral(" のポリシー ") + KvQuoteName(QStringLiteral("sale_seen")), QStringLiteral("行単位セキュリティ")}
            << QStringList{QStringLiteral("sale_shop")};
        QTest::newRow(qPrintable(QStringLiteral("partner without its rows") + where))
            << other << QStringList{QStringLiteral("car"), QStringLiteral("maker")} << QString() << QStringLiteral("maker") << QStringList()
            << QStringList{QStringLiteral("テーブルは貼り付けましたが"), QStringLiteral("外部キー"), QStringLiteral("car_maker")}
            << QStringList{KvUndoneText()};
    }
}

void TestFObjectCmd::pasteWithoutAPartnerMakesNoLink()
{
    QFETCH(bool, otherDatabase);
    QFETCH(QStringList, copied);
    QFETCH(QString, refused);
    QFETCH(QString, bare);
    QFETCH(QStringList, links);
    QFETCH(QStringList, told);
    QFETCH(QStringList, untold);
    KvRegisterTableWindow();
    QCOMPARE(FDb->exec(KvFixtureText(QStringLiteral("paste_links_fixture.sql"))
                       + QStringLiteral("CREATE TABLE s.maker (id int PRIMARY KEY); INSERT INTO s.maker VALUES (2), (4);"
                                        "ALTER TABLE s.car ADD CONSTRAINT car_maker FOREIGN KEY (doors) REFERENCES s.maker;"
                                        "CREATE TABLE s.shop (id int PRIMARY KEY); INSERT INTO s.shop VALUES (1), (2);"
                                        "CREATE TABLE s.sale (id int, shop int CONSTRAINT sale_shop REFERENCES s.shop, "
                                        "maker int CONSTRAINT sale_maker REFERENCES s.maker); INSERT INTO s.sale VALUES (1, 1, 2), (2, 2, 4);"
                                        "ALTER TABLE s.sale ENABLE ROW LEVEL SECURITY;"
                                        "CREATE POLICY sale_seen ON s.sale USING (maker IN (SELECT id FROM s.maker));")),
             QString());
    KvTestDatabase &target = otherDatabase ? *FDb2 : *FDb;
    if (otherDatabase)
        QCOMPARE(FDb2->exec(QStringLiteral("DROP SCHEMA IF EXISTS s CASCADE; DROP SCHEMA IF EXISTS b CASCADE; CREATE SCHEMA s; CREATE SCHEMA b;"
                                           "CREATE TABLE s.maker (id int PRIMARY KEY); INSERT INTO s.maker VALUES (2), (4);")),
                 QString());
    // The refused table's copy: its name is taken.
    if (!refused.isEmpty())
        QCOMPARE(target.exec(QStringLiteral("CREATE TABLE b.%1_c (x int)").arg(refused)), QString());
    const QString referring = QStringLiteral("SELECT count(*) FROM pg_constraint WHERE confrelid = 's.maker'::regclass");
    const QString before = FDb->scalar(referring), namesakeBefore = otherDatabase ? FDb2->scalar(referring) : QString();
    TfrmObject *form = otherDatabase ? FHost.Connect(*FDb2, QStringLiteral("b")) : FHost.Form;
    QVERIFY(form);
    QList<TkvObjectRef> selection;
    for (const QString &name : copied)
        selection << TkvObjectRef{otTable, QStringLiteral("s"), name, QString(), QString(), 0};
    KvCopyObjects(FHost.Form, selection);
    TCopyNamer namer;
    const auto named = namer.Answers.edit;
    namer.Answers.edit = [&bare, named](TkvDialogRequest &r) {
        if (r.Kind == dkInput && !bare.isEmpty() && r.Value == bare)
            if (const qsizetype at = r.Options.indexOf(QStringLiteral("テーブルデータも含める")); at >= 0 && at < r.Checked.size())
                r.Checked[at] = false;
        named(r);
    };
    KvExecCloser closer;
    const int pasted = KvPasteCommand(form, QStringLiteral("b"));
    const QString said = closer.Log + namer.Answers.texts.join(QLatin1Char('\n'));
    QVERIFY2(pasted == int(copied.size()) - (refused.isEmpty() ? 0 : 1), qPrintable(said));
    for (const QString &name : copied) {
        if (name == refused)
            continue;
        const QString copy = QStringLiteral("b.") + name + QStringLiteral("_c");
        QCOMPARE(rowsSum(target, copy), name == bare ? QStringLiteral("0 ") : rowsSum(*FDb, QStringLiteral("s.") + name));
        // Row security stays as the original has it.
        const QString security = QStringLiteral("SELECT relrowsecurity FROM pg_class WHERE oid = '%1'::regclass");
        QCOMPARE(target.scalar(security.arg(copy)), FDb->scalar(security.arg(QStringLiteral("s.") + name)));
    }
    // What the copies' keys, policies, rules and triggers name beside their own tables.
    const QString linksMade = target.scalar(QStringLiteral(
        "SELECT string_agg(DISTINCT format('%s.%s -> %s.%s', ON_.nspname, O.relname, RN.nspname, R.relname), E'\\n') FROM pg_depend D "
        "JOIN pg_class O ON O.oid = CASE D.classid WHEN 'pg_constraint'::regclass THEN (SELECT conrelid FROM pg_constraint WHERE oid = D.objid) "
        "WHEN 'pg_policy'::regclass THEN (SELECT polrelid FROM pg_policy WHERE oid = D.objid) "
        "WHEN 'pg_rewrite'::regclass THEN (SELECT ev_class FROM pg_rewrite WHERE oid = D.objid) "
        "WHEN 'pg_trigger'::regclass THEN (SELECT tgrelid FROM pg_trigger WHERE oid = D.objid) END "
        "JOIN pg_namespace ON_ ON ON_.oid = O.relnamespace JOIN pg_class R ON R.oid = D.refobjid AND R.relkind IN ('r', 'p') "
        "JOIN pg_namespace RN ON RN.oid = R.relnamespace WHERE D.refclassid = 'pg_class'::regclass AND R.oid <> O.oid "
        "AND ON_.nspname = 'b'"));
    QCOMPARE(linksMade, links.join(QLatin1Char('\n')));
    QCOMPARE(FDb->scalar(referring), before);
    if (otherDatabase)
        QCOMPARE(FDb2->scalar(referring), namesakeBefore);
    bool all = false;
    for (const QString &text : namer.Answers.texts) {
        bool each = true;
        for (const QString &part : told)
            each = each && text.contains(part);
        all = all || each;
    }
    QVERIFY2(all, qPrintable(said));
    for (const QString &part : untold)
        QVERIFY2(!namer.Answers.shown(part), qPrintable(said));
}

// A table or view pasted into another database whose trigger or check calls a function that is not
// there, whose rule or policy reads a table that is not there, or whose foreign key refers to a
// table that is not there, is made without that part, with its rows; the user is told of each
// part left out, by the copy's name. A trigger whose function the same paste makes, whatever the
// order of the selection, calls the function's copy; a foreign key to a table the same paste
// makes refers to its copy, one to a table the target holds refers to that table.
void TestFObjectCmd::pasteLeavesOutWhatTheTargetCannotHold_data()
{
    QTest::addColumn<QString>("make");      // in the source, beside the empty schema s
    QTest::addColumn<QStringList>("copied"); // kind and name of each object of s copied, in the selection's order
    QTest::addColumn<QString>("part");      // what the target's catalogue holds of the part, about the copy b.x_c
    QTest::addColumn<QString>("holds");     // what it must hold
    QTest::addColumn<QString>("told");      // the sentence one message holds; "" none tells of a part left out
    QTest::addColumn<QString>("target");    // in the target, beside the empty schema b
    const QString function = QStringLiteral("CREATE FUNCTION kv_lack.f() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;");
    const QString table = QStringLiteral("CREATE TABLE s.x (id int); INSERT INTO s.x VALUES (1), (2);");
    const QString triggers = QStringLiteral("SELECT count(*) FROM pg_trigger WHERE tgrelid = 'b.x_c'::regclass AND NOT tgisinternal");
    const QString copy = KvQuoteName(QStringLiteral("b")) + QLatin1Char('.') + KvQuoteName(QStringLiteral("x_c"));
    const QString lacking = KvQuoteName(QStringLiteral("kv_lack")) + QLatin1Char('.');
    QTest::newRow("table with a trigger whose function is missing")
        << function + table + QStringLiteral("CREATE TRIGGER trg BEFORE INSERT ON s.x FOR EACH ROW EXECUTE FUNCTION kv_lack.f();")
        << QStringList{QStringLiteral("table:x")} << triggers << QStringLiteral("0")
        << copy + QStringLiteral(": トリガー ") + KvQuoteName(QStringLiteral("trg")) + QStringLiteral(" は関数 ") + lacking + KvQuoteName(QStringLiteral("f")) +
               QStringLiteral("() がないため作成しません。") << QString();
    QTest::newRow("view with an INSTEAD OF trigger whose function is missing")
        << function + QStringLiteral("CREATE VIEW s.x AS SELECT 1 AS id;"
                                     "CREATE TRIGGER trg INSTEAD OF INSERT ON s.x FOR EACH ROW EXECUTE FUNCTION kv_lack.f();")
        << QStringList{QStringLiteral("view:x")} << triggers << QStringLiteral("0")
        << copy + QStringLiteral(": トリガー ") + KvQuoteName(QStringLiteral("trg")) + QStringLiteral(" は関数 ") + lacking + KvQuoteName(QStringLiteral("f")) +
               QStringLiteral("() がないため作成しません。") << QString();
    QTest::newRow("table with a rule reading a missing table")
        << QStringLiteral("CREATE TABLE kv_lack.log (id int);") + table +
               QStringLiteral("CREATE RULE r AS ON DELETE TO s.x DO ALSO INSERT INTO kv_lack.log VALUES (OLD.id);")
        << QStringList{QStringLiteral("table:x")}
        << QStringLiteral("SELECT count(*) FROM pg_rewrite WHERE ev_class = 'b.x_c'::regclass") << QStringLiteral("0")
        << copy + QStringLiteral(": ルール ") + KvQuoteName(QStringLiteral("r")) + QStringLiteral(" は ") + lacking + KvQuoteName(QStringLiteral("log")) +
               QStringLiteral(" がないため作成しません。") << QString();
    QTest::newRow("table with a policy reading a missing table")
        << QStringLiteral("CREATE TABLE kv_lack.log (id int);") + table +
               QStringLiteral("ALTER TABLE s.x ENABLE ROW LEVEL SECURITY; CREATE POLICY p ON s.x USING (id IN (SELECT id FROM kv_lack.log));"
                              "COMMENT ON POLICY p ON s.x IS 'seen';")
        << QStringList{QStringLiteral("table:x")}
        << QStringLiteral("SELECT count(*) FROM pg_policy WHERE polrelid = 'b.x_c'::regclass") << QStringLiteral("0")
        << copy + QStringLiteral(": ポリシー ") + KvQuoteName(QStringLiteral("p")) + QStringLiteral(" は ") + lacking + KvQuoteName(QStringLiteral("log")) +
               QStringLiteral(" がないため作成しません。") << QString();
    QTest::newRow("table with a trigger whose function is pasted along")
        << QStringLiteral("CREATE FUNCTION s.f() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;") + table +
               QStringLiteral("CREATE TRIGGER trg BEFORE INSERT ON s.x FOR EACH ROW EXECUTE FUNCTION s.f();")
        << QStringList{QStringLiteral("table:x"), QStringLiteral("function:f")}
        << QStringLiteral("SELECT string_agg(T.tgname || ' ' || N.nspname || '.' || P.proname, ',') FROM pg_trigger T JOIN pg_proc P ON P.oid = T.tgfoid "
                          "JOIN pg_namespace N ON N.oid = P.pronamespace WHERE T.tgrelid = 'b.x_c'::regclass AND NOT T.tgisinternal")
        << QStringLiteral("trg b.f_c") << QString() << QString();
    // A composite foreign key with ON DELETE SET NULL of one of its columns, and a comment.
    const QString order =
        QStringLiteral("CREATE TABLE s.x (id int PRIMARY KEY CHECK (id > 0), tenant int, cust int, CONSTRAINT \"Order_tc_fk\" FOREIGN KEY (tenant, cust) "
                       "REFERENCES %1 (tenant, \"CustId\") ON DELETE SET NULL (cust)); INSERT INTO s.x VALUES (1, 1, 1), (2, 1, NULL);"
                       "COMMENT ON CONSTRAINT \"Order_tc_fk\" ON s.x IS 'tc';");
    const QString tenantCust = QStringLiteral("CREATE TABLE %1 (tenant int, \"CustId\" int, PRIMARY KEY (tenant, \"CustId\")); INSERT INTO %1 VALUES (1, 1);");
    const QString constraints = QStringLiteral("SELECT string_agg(contype::text || coalesce(' ' || nullif(confrelid, 0)::regclass::text || ' ' || "
                                               "confdelsetcols::text, ''), ',' ORDER BY contype::text) FROM pg_constraint WHERE conrelid = 'b.x_c'::regclass");
    const QString tenantCustName = KvQuoteName(QStringLiteral("kv_lack")) + QLatin1Char('.') + KvQuoteName(QStringLiteral("TenantCust"));
    QTest::newRow("table with a foreign key to a table missing")
        << tenantCust.arg(tenantCustName) + order.arg(tenantCustName) << QStringList{QStringLiteral("table:x")} << constraints << QStringLiteral("c,p")
        << copy + QStringLiteral(": 外部キー ") + KvQuoteName(QStringLiteral("Order_tc_fk")) + QStringLiteral(" は参照先 ") + tenantCustName +
               QStringLiteral(" がないため作成しません。")
        << QString();
    QTest::newRow("table with an initially deferred foreign key to a table missing")
        << tenantCust.arg(tenantCustName) +
               QStringLiteral("CREATE TABLE s.x (id int PRIMARY KEY CHECK (id > 0), tenant int, cust int); INSERT INTO s.x VALUES (1, 1, 1), (2, 1, NULL);"
                              "ALTER TABLE s.x ADD CONSTRAINT \"Order_tc_fk\" FOREIGN KEY (tenant, cust) REFERENCES %1 (tenant, \"CustId\") "
                              "DEFERRABLE INITIALLY DEFERRED; COMMENT ON CONSTRAINT \"Order_tc_fk\" ON s.x IS 'tc';")
                   .arg(tenantCustName)
        << QStringList{QStringLiteral("table:x")} << constraints << QStringLiteral("c,p")
        << copy + QStringLiteral(": 外部キー ") + KvQuoteName(QStringLiteral("Order_tc_fk")) + QStringLiteral(" は参照先 ") + tenantCustName +
               QStringLiteral(" がないため作成しません。")
        << QString();
    QTest::newRow("table with a check calling a function missing")
        << QStringLiteral("CREATE FUNCTION kv_lack.ok(int) RETURNS boolean LANGUAGE sql IMMUTABLE AS 'SELECT $1 > 0';"
                          "CREATE TABLE s.x (id int PRIMARY KEY, CONSTRAINT x_ok CHECK (kv_lack.ok(id)), CONSTRAINT x_small CHECK (id < 100));"
                          "INSERT INTO s.x VALUES (1), (2); COMMENT ON CONSTRAINT x_ok ON s.x IS 'ok';")
        << QStringList{QStringLiteral("table:x")}
        << QStringLiteral("SELECT string_agg(conname, ',' ORDER BY conname) FROM pg_constraint WHERE conrelid = 'b.x_c'::regclass AND contype = 'c'")
        << QStringLiteral("x_small")
        << copy + QStringLiteral(": 検査制約 ") + KvQuoteName(QStringLiteral("x_ok")) + QStringLiteral(" は関数 ") + lacking + KvQuoteName(QStringLiteral("ok")) +
               QStringLiteral("(integer) がないため作成しません。")
        << QString();
    QTest::newRow("table with a foreign key to a table pasted along")
        << tenantCust.arg(QStringLiteral("s.y")) + order.arg(QStringLiteral("s.y")) << QStringList{QStringLiteral("table:x"), QStringLiteral("table:y")}
        << constraints << QStringLiteral("c,f b.y_c {3},p") << QString() << QString();
    QTest::newRow("table with a foreign key to a table the target holds")
        << tenantCust.arg(tenantCustName) + order.arg(tenantCustName) << QStringList{QStringLiteral("table:x")} << constraints
        << QStringLiteral("c,f kv_lack.\"TenantCust\" {3},p") << QString()
        << QStringLiteral("CREATE SCHEMA kv_lack;") + tenantCust.arg(tenantCustName);
}

void TestFObjectCmd::pasteLeavesOutWhatTheTargetCannotHold()
{
    QFETCH(QString, make);
    QFETCH(QStringList, copied);
    QFETCH(QString, part);
    QFETCH(QString, holds);
    QFETCH(QString, told);
    QFETCH(QString, target);
    KvRegisterTableWindow();
    KvRegisterViewWindow();
    KvRegisterSourceWindow();
    KvRegisterTriggerWindow();
    KvRegisterRuleWindow();
    Option.CloseDDL = false;
    QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA IF EXISTS kv_lack CASCADE; CREATE SCHEMA kv_lack;") + make), QString());
    QCOMPARE(FDb2->exec(QStringLiteral("DROP SCHEMA IF EXISTS s CASCADE; DROP SCHEMA IF EXISTS b CASCADE; DROP SCHEMA IF EXISTS kv_lack CASCADE;"
                                       "CREATE SCHEMA b;") + target),
             QString());
    TfrmObject *form = FHost.Connect(*FDb2, QStringLiteral("b"));
    QVERIFY(form);
    QList<TkvObjectRef> selection;
    for (const QString &entry : copied) {
        const QString kind = entry.section(QLatin1Char(':'), 0, 0), name = entry.section(QLatin1Char(':'), 1);
        if (kind == QLatin1String("function"))
            selection << TkvObjectRef{otFunction, QStringLiteral("s"), name, QString(), QString(),
                                      FDb->scalar(QStringLiteral("SELECT 's.%1'::regproc::oid").arg(name)).toUInt()};
        else
            selection << TkvObjectRef{kind == QLatin1String("view") ? otView : otTable, QStringLiteral("s"), name, QString(), QString(), 0};
    }
    KvCopyObjects(FHost.Form, selection);
    TCopyNamer namer;
    KvExecCloser closer;
    const int pasted = KvPasteCommand(form, QStringLiteral("b"));
    const QString said = closer.Log + namer.Answers.texts.join(QLatin1Char('\n'));
    QVERIFY2(pasted == int(copied.size()), qPrintable(said));
    for (const QString &entry : copied)
        if (entry.startsWith(QLatin1String("table:")))
            QCOMPARE(rowsSum(*FDb2, QStringLiteral("b.") + entry.section(QLatin1Char(':'), 1) + QStringLiteral("_c")),
                     rowsSum(*FDb, QStringLiteral("s.") + entry.section(QLatin1Char(':'), 1)));
    QCOMPARE(FDb2->scalar(QStringLiteral("SELECT to_regclass('b.x_c') IS NOT NULL")), QStringLiteral("t"));
    QCOMPARE(FDb2->scalar(part), holds);
    if (told.isEmpty())
        QVERIFY2(!namer.Answers.shown(QStringLiteral("作成しません")), qPrintable(said));
    else
        QVERIFY2(std::any_of(namer.Answers.texts.cbegin(), namer.Answers.texts.cend(), [&told](const QString &t) { return t.contains(told); }),
                 qPrintable(said));
    QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA kv_lack CASCADE")), QString());
}

// A table pasted into another database that lacks a type its columns use (an enum of a schema
// the target lacks, a domain, the element type of an array of a composite type) is not pasted, nor
// is anything else of the paste: the message names each type lacking and the tables using it,
// and the target database is as it was. With the types there, the paste is made.
void TestFObjectCmd::pasteNeedsTheColumnTypesInTheTarget_data()
{
    QTest::addColumn<QString>("make");   // in the source's schema kv_lack and s (which holds s.plain and s.x)
    QTest::addColumn<QString>("target"); // in the target, beside an empty schema b
    QTest::addColumn<QStringList>("told"); // what the message names; empty: the paste is made
    const QString x = KvQuoteName(QStringLiteral("s")) + QLatin1Char('.') + KvQuoteName(QStringLiteral("x"));
    const QString mood = QStringLiteral("CREATE TYPE kv_lack.mood AS ENUM ('ok', 'bad');");
    QTest::newRow("enum of a schema the target lacks")
        << mood + QStringLiteral("CREATE TABLE s.x (id int, m kv_lack.mood); INSERT INTO s.x VALUES (1, 'ok');") << QString()
        << QStringList{KvQuoteName(QStringLiteral("kv_lack")) + QLatin1Char('.') + KvQuoteName(QStringLiteral("mood")), x};
    QTest::newRow("domain the target lacks")
        << QStringLiteral("CREATE DOMAIN s.positive AS int CHECK (VALUE > 0); CREATE TABLE s.x (id s.positive); INSERT INTO s.x VALUES (3);")
        << QStringLiteral("CREATE SCHEMA s;")
        << QStringList{KvQuoteName(QStringLiteral("s")) + QLatin1Char('.') + KvQuoteName(QStringLiteral("positive")), x};
    QTest::newRow("array of a composite type the target lacks")
        << QStringLiteral("CREATE TYPE kv_lack.pair AS (a int, b int); CREATE TABLE s.x (id int, p kv_lack.pair[]); INSERT INTO s.x VALUES (1, '{\"(1,2)\"}');")
        << QStringLiteral("CREATE SCHEMA kv_lack;")
        << QStringList{KvQuoteName(QStringLiteral("kv_lack")) + QLatin1Char('.') + KvQuoteName(QStringLiteral("pair")), x};
    QTest::newRow("enum the target holds")
        << mood + QStringLiteral("CREATE TABLE s.x (id int, m kv_lack.mood); INSERT INTO s.x VALUES (1, 'ok');")
        << QStringLiteral("CREATE SCHEMA kv_lack;") + mood << QStringList();
}

void TestFObjectCmd::pasteNeedsTheColumnTypesInTheTarget()
{
    QFETCH(QString, make);
    QFETCH(QString, target);
    QFETCH(QStringList, told);
    KvRegisterTableWindow();
    Option.CloseDDL = false;
    QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA IF EXISTS kv_lack CASCADE; CREATE SCHEMA kv_lack; CREATE TABLE s.plain (id int);"
                                      "INSERT INTO s.plain VALUES (7);") +
                       make),
             QString());
    QCOMPARE(FDb2->exec(QStringLiteral("DROP SCHEMA IF EXISTS s CASCADE; DROP SCHEMA IF EXISTS b CASCADE; DROP SCHEMA IF EXISTS kv_lack CASCADE;"
                                       "CREATE SCHEMA b;") +
                        target),
             QString());
    const QString before = KvDumpSchema(*FDb2, QString());
    TfrmObject *form = FHost.Connect(*FDb2, QStringLiteral("b"));
    QVERIFY(form);
    // The table that could be made comes first.
    KvCopyObjects(FHost.Form, {TkvObjectRef{otTable, QStringLiteral("s"), QStringLiteral("plain"), QString(), QString(), 0},
                               TkvObjectRef{otTable, QStringLiteral("s"), QStringLiteral("x"), QString(), QString(), 0}});
    TCopyNamer namer;
    KvExecCloser closer;
    const int pasted = KvPasteCommand(form, QStringLiteral("b"));
    const QString said = closer.Log + namer.Answers.texts.join(QLatin1Char('\n'));
    if (told.isEmpty()) {
        QVERIFY2(pasted == 2, qPrintable(said));
        QCOMPARE(rowsSum(*FDb2, QStringLiteral("b.x_c")), rowsSum(*FDb, QStringLiteral("s.x")));
        QCOMPARE(rowsSum(*FDb2, QStringLiteral("b.plain_c")), rowsSum(*FDb, QStringLiteral("s.plain")));
    } else {
        QVERIFY2(pasted == 0, qPrintable(said));
        QVERIFY2(std::any_of(namer.Answers.texts.cbegin(), namer.Answers.texts.cend(),
                             [&told](const QString &t) { return std::all_of(told.cbegin(), told.cend(), [&t](const QString &w) { return t.contains(w); }); }),
                 qPrintable(said));
        QCOMPARE(KvDumpSchema(*FDb2, QString()).split(QLatin1Char('\n')), before.split(QLatin1Char('\n')));
    }
    QVERIFY(!form->dbsMain->InTransaction());
    QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA kv_lack CASCADE")), QString());
}

// A partition whose columns stand in another order than its parent's keeps its order in the copy
// (a partition made PARTITION OF its parent would take the parent's), and so does one in its
// parent's order; the rows go to the partitions they came from.
// A sequence a copied column owns stands where the original stands, whatever the column's type:
// a column that is no integer (a text built around the number, a numeric) takes no move past the
// rows, and its copy's next row must not take a number a copied row holds.
void TestFObjectCmd::pastedOwnedSequenceOfAnyColumnStandsWhereTheSourceStands_data()
{
    QTest::addColumn<bool>("otherDatabase");
    QTest::addColumn<QString>("column"); // the owning column's type and default
    QTest::addColumn<bool>("withSequence"); // the sequence is copied with its table
    const QString text = QStringLiteral("text DEFAULT 'C' || nextval('s.t_id_seq')");
    const QString numeric = QStringLiteral("numeric DEFAULT nextval('s.t_id_seq')");
    for (const bool other : {false, true}) {
        const QString where = other ? QStringLiteral(", another database") : QStringLiteral(", another schema");
        QTest::newRow(qPrintable(QStringLiteral("text column") + where)) << other << text << false;
        QTest::newRow(qPrintable(QStringLiteral("numeric column") + where)) << other << numeric << false;
    }
    QTest::newRow("numeric column, copied with its sequence, another schema") << false << numeric << true;
}

void TestFObjectCmd::pastedOwnedSequenceOfAnyColumnStandsWhereTheSourceStands()
{
    QFETCH(bool, otherDatabase);
    QFETCH(QString, column);
    QFETCH(bool, withSequence);
    KvRegisterTableWindow();
    KvRegisterSequenceWindow();
    Option.CloseDDL = false;
    QCOMPARE(FDb->exec(QStringLiteral("CREATE SEQUENCE s.t_id_seq INCREMENT 2; CREATE TABLE s.t (id %1 PRIMARY KEY, v int);"
                                      "ALTER SEQUENCE s.t_id_seq OWNED BY s.t.id; INSERT INTO s.t (v) VALUES (1), (2), (3);")
                           .arg(column)),
             QString());
    KvTestDatabase &target = otherDatabase ? *FDb2 : *FDb;
    if (otherDatabase)
        QCOMPARE(FDb2->exec(QStringLiteral("DROP SCHEMA IF EXISTS s CASCADE; DROP SCHEMA IF EXISTS b CASCADE; CREATE SCHEMA s; CREATE SCHEMA b;")),
                 QString());
    const QString original = sequenceState(*FDb, QStringLiteral("s.t_id_seq"));
    QVERIFY(!original.isEmpty());
    TfrmObject *form = otherDatabase ? FHost.Connect(*FDb2, QStringLiteral("b")) : FHost.Form;
    QVERIFY(form);
    QList<TkvObjectRef> selection{TkvObjectRef{otTable, QStringLiteral("s"), QStringLiteral("t"), QString(), QString(), 0}};
    if (withSequence)
        selection << TkvObjectRef{otSequence, QStringLiteral("s"), QStringLiteral("t_id_seq"), QString(), QString(), 0};
    KvCopyObjects(FHost.Form, selection);
    TCopyNamer namer;
    KvExecCloser closer;
    QVERIFY2(KvPasteCommand(form, QStringLiteral("b")) == 1, qPrintable(closer.Log + namer.Answers.texts.join(QLatin1Char('\n'))));
    // The copy's sequence belongs to the copy's column: the log says nothing of a sequence made
    // without its column.
    QVERIFY2(!closer.Log.contains(QStringLiteral("どの列にも属さないシーケンス")), qPrintable(closer.Log));

    QCOMPARE(rowsSum(target, QStringLiteral("b.t_c")), rowsSum(*FDb, QStringLiteral("s.t")));
    const QString copy = target.scalar(QStringLiteral("SELECT D.objid::regclass::text FROM pg_depend D JOIN pg_class S ON S.oid = D.objid "
                                                      "AND S.relkind = 'S' WHERE D.classid = 'pg_class'::regclass "
                                                      "AND D.refclassid = 'pg_class'::regclass AND D.refobjid = 'b.t_c'::regclass AND D.deptype = 'a'"));
    QVERIFY(!copy.isEmpty());
    QCOMPARE(sequenceOwner(target, copy), QStringLiteral("b.t_c.id"));
    QCOMPARE(sequenceState(target, copy), original);
    // The copy's next row takes a number none of the copied rows holds.
    QCOMPARE(target.exec(QStringLiteral("INSERT INTO b.t_c (v) VALUES (9)")), QString());
    QCOMPARE(target.scalar(QStringLiteral("SELECT count(*) FROM b.t_c")), QStringLiteral("4"));
}

// A sequence pasted alone is made with its settings, position, comment and privileges; one a
// column owns is made a sequence of its own, its table not being copied.
void TestFObjectCmd::sequencePastedAloneKeepsItsCommentAndPrivileges_data()
{
    QTest::addColumn<bool>("otherDatabase");
    QTest::addColumn<QString>("schema"); // where it is pasted
    QTest::addColumn<bool>("owned");     // whether a column of the source owns it
    for (const bool owned : {false, true}) {
        const QString what = owned ? QStringLiteral("sequence a column owns") : QStringLiteral("free sequence");
        QTest::newRow(qPrintable(what + QStringLiteral(", another schema"))) << false << QStringLiteral("b") << owned;
        QTest::newRow(qPrintable(what + QStringLiteral(", the same schema name in another database"))) << true << QStringLiteral("s") << owned;
    }
}

void TestFObjectCmd::sequencePastedAloneKeepsItsCommentAndPrivileges()
{
    QFETCH(bool, otherDatabase);
    QFETCH(QString, schema);
    QFETCH(bool, owned);
    KvRegisterSequenceWindow();
    Option.CloseDDL = false;
    QCOMPARE(FDb->exec(QStringLiteral("DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'kv_objcmd_seqr') THEN "
                                      "CREATE ROLE kv_objcmd_seqr NOLOGIN; END IF; END$$;"
                                      "CREATE SEQUENCE s.q AS integer START 10 INCREMENT 5 MAXVALUE 100000 CACHE 3;"
                                      "SELECT nextval('s.q'), nextval('s.q'); GRANT USAGE ON SEQUENCE s.q TO kv_objcmd_seqr;"
                                      "COMMENT ON SEQUENCE s.q IS 'numbers';") +
                           (owned ? QStringLiteral("CREATE TABLE s.t (id int DEFAULT nextval('s.q')); ALTER SEQUENCE s.q OWNED BY s.t.id;")
                                  : QString())),
             QString());
    KvTestDatabase &target = otherDatabase ? *FDb2 : *FDb;
    if (otherDatabase)
        QCOMPARE(FDb2->exec(QStringLiteral("DROP SCHEMA IF EXISTS s CASCADE; DROP SCHEMA IF EXISTS b CASCADE; CREATE SCHEMA s; CREATE SCHEMA b;")),
                 QString());
    const QString original = sequenceState(*FDb, QStringLiteral("s.q"));
    QVERIFY(!original.isEmpty());
    TfrmObject *form = otherDatabase ? FHost.Connect(*FDb2, schema) : FHost.Form;
    QVERIFY(form);
    bool notTaken = true;
    KvCopyObjects(FHost.Form, {TkvObjectRef{otSequence, QStringLiteral("s"), QStringLiteral("q"), QString(), QString(), 0}}, &notTaken);
    QVERIFY(!notTaken);
    TCopyNamer namer;
    KvExecCloser closer;
    QVERIFY2(KvPasteCommand(form, schema) == 1, qPrintable(closer.Log + namer.Answers.texts.join(QLatin1Char('\n'))));

    const QString copy = schema + QStringLiteral(".q_c");
    QCOMPARE(sequenceState(target, copy), original);
    QCOMPARE(sequenceOwner(target, copy), QString());
    // The log tells why the copy of a sequence a column owns belongs to no column.
    QCOMPARE(closer.Log.contains(QStringLiteral("-- シーケンス \"s\".\"q\" を所有する列 \"t\".\"id\" はコピーしないため、"
                                                "どの列にも属さないシーケンスとして作成します。")),
             owned);
    // The original is left as it was.
    QCOMPARE(sequenceState(*FDb, QStringLiteral("s.q")), original);
    QCOMPARE(sequenceOwner(*FDb, QStringLiteral("s.q")), owned ? QStringLiteral("s.t.id") : QString());
}

void TestFObjectCmd::pastedPartitionKeepsItsColumnOrder_data()
{
    QTest::addColumn<bool>("otherDatabase");
    QTest::newRow("another schema") << false;
    QTest::newRow("another database") << true;
}

void TestFObjectCmd::pastedPartitionKeepsItsColumnOrder()
{
    QFETCH(bool, otherDatabase);
    KvRegisterTableWindow();
    QCOMPARE(FDb->exec(KvFixtureText(QStringLiteral("paste_links_fixture.sql"))), QString());
    if (otherDatabase)
        QCOMPARE(FDb2->exec(QStringLiteral("DROP SCHEMA IF EXISTS b CASCADE; CREATE SCHEMA b;")), QString());
    KvTestDatabase &target = otherDatabase ? *FDb2 : *FDb;
    TfrmObject *form = otherDatabase ? FHost.Connect(*FDb2, QStringLiteral("b")) : FHost.Form;
    QVERIFY(form);
    KvCopyObjects(FHost.Form, {TkvObjectRef{otTable, QStringLiteral("s"), QStringLiteral("reading"), QString(), QString(), 0}});
    TCopyNamer namer;
    KvExecCloser closer;
    QVERIFY2(KvPasteCommand(form, QStringLiteral("b")) == 1, qPrintable(closer.Log + namer.Answers.texts.join(QLatin1Char('\n'))));
    // Each partition by its bound, with its columns in their order.
    const QString partitions = QStringLiteral(
        "SELECT string_agg(pg_get_expr(C.relpartbound, C.oid) || ': ' || (SELECT string_agg(A.attname, ',' ORDER BY A.attnum) FROM pg_attribute A "
        "WHERE A.attrelid = C.oid AND A.attnum > 0 AND NOT A.attisdropped), E'\\n' ORDER BY pg_get_expr(C.relpartbound, C.oid)) "
        "FROM pg_inherits I JOIN pg_class C ON C.oid = I.inhrelid WHERE I.inhparent = '%1'::regclass");
    const QString original = FDb->scalar(partitions.arg(QStringLiteral("s.reading")));
    QVERIFY2(original.contains(QStringLiteral("FOR VALUES FROM (0) TO (100): value,place,at")), qPrintable(original));
    QCOMPARE(target.scalar(partitions.arg(QStringLiteral("b.reading_c"))), original);
    QCOMPARE(rowsSum(target, QStringLiteral("b.reading_c"), false), rowsSum(*FDb, QStringLiteral("s.reading"), false));
}

// The rules of a pasted table keep in the copy how they fire (one is disabled) and their comments.
void TestFObjectCmd::pasteCopiesTheRulesStateAndComment_data()
{
    QTest::addColumn<bool>("otherDatabase");
    QTest::newRow("another schema") << false;
    QTest::newRow("another database") << true;
}

void TestFObjectCmd::pasteCopiesTheRulesStateAndComment()
{
    QFETCH(bool, otherDatabase);
    KvRegisterTableWindow();
    KvRegisterRuleWindow();
    QCOMPARE(FDb->exec(KvFixtureText(QStringLiteral("paste_links_fixture.sql"))), QString());
    // The rule writes into a table of the same name there.
    if (otherDatabase)
        QCOMPARE(FDb2->exec(QStringLiteral("DROP SCHEMA IF EXISTS s CASCADE; DROP SCHEMA IF EXISTS b CASCADE; CREATE SCHEMA s; CREATE SCHEMA b;"
                                           "CREATE TABLE s.ledger_log (id int, note text);")),
                 QString());
    KvTestDatabase &target = otherDatabase ? *FDb2 : *FDb;
    TfrmObject *form = otherDatabase ? FHost.Connect(*FDb2, QStringLiteral("b")) : FHost.Form;
    QVERIFY(form);
    KvCopyObjects(FHost.Form, {TkvObjectRef{otTable, QStringLiteral("s"), QStringLiteral("ledger"), QString(), QString(), 0}});
    TCopyNamer namer;
    KvExecCloser closer;
    QVERIFY2(KvPasteCommand(form, QStringLiteral("b")) == 1, qPrintable(closer.Log + namer.Answers.texts.join(QLatin1Char('\n'))));
    const QString rules = QStringLiteral("SELECT string_agg(pg_get_ruledef(R.oid) || ' ' || R.ev_enabled::text || ' / ' || "
                                         "coalesce(obj_description(R.oid, 'pg_rewrite'), '<none>'), E'\\n' ORDER BY R.rulename) "
                                         "FROM pg_rewrite R WHERE R.ev_class = '%1'::regclass");
    QString expected = FDb->scalar(rules.arg(QStringLiteral("s.ledger")));
    QVERIFY2(expected.contains(QStringLiteral(" O / every entry is logged")) && expected.contains(QStringLiteral(" D / <none>")), qPrintable(expected));
    expected.replace(QStringLiteral("TO s.ledger "), QStringLiteral("TO b.ledger_c "));
    QCOMPARE(target.scalar(rules.arg(QStringLiteral("b.ledger_c"))), expected);
}

// An object pasted into a schema that holds one of its original's name. Under a new name every
// statement of the paste is about the copy: it gets the original's privileges, comment and firing
// state, and the namesake is left as it was. Under the namesake's own name the paste is refused
// and undone, as a table's is, and the namesake keeps its definition.
void TestFObjectCmd::pasteTouchesNothingItDidNotMake_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("make");    // made in s and in b: %S the schema, %V a value of its own
    QTest::addColumn<QString>("dress");   // what only the original in s has
    QTest::addColumn<QString>("state");   // its privileges, comment, firing state: %S schema, %N name
    QTest::addColumn<QString>("newName"); // the name typed for the copy, pasted into b
    QTest::addColumn<QString>("drop");    // drops the copy in b: %N its name
    const QString role = QStringLiteral("DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'kv_objcmd_seqr') THEN "
                                        "CREATE ROLE kv_objcmd_seqr NOLOGIN; END IF; END$$;");
    const QString proc = QStringLiteral("SELECT coalesce(P.proacl::text, '-') || ' ' || coalesce(obj_description(P.oid, 'pg_proc'), '-') "
                                        "FROM pg_proc P WHERE P.pronamespace = '%S'::regnamespace AND P.proname = '%N'");
    const QString type = QStringLiteral("SELECT coalesce(T.typacl::text, '-') || ' ' || coalesce(obj_description(T.oid, 'pg_type'), '-') "
                                        "FROM pg_type T WHERE T.typnamespace = '%S'::regnamespace AND T.typname = '%N'");
    const QString relation = QStringLiteral("SELECT coalesce(C.relacl::text, '-') || ' ' || coalesce(obj_description(C.oid, 'pg_class'), '-') "
                                            "FROM pg_class C WHERE C.relnamespace = '%S'::regnamespace AND C.relname = '%N'");
    // A view's, with its triggers and rules (but _RETURN), how each fires and its comment, its
    // columns' privileges, and their statistics targets, storage, options and defaults.
    const QString viewState = QStringLiteral(
        "SELECT coalesce(C.relacl::text, '-') || ' ' || coalesce(obj_description(C.oid, 'pg_class'), '-') || ' | ' || "
        "coalesce((SELECT string_agg(T.tgname || ' ' || T.tgtype || ' ' || T.tgenabled::text || ' ' || T.tgfoid::regproc::text || ' ' || "
        "coalesce(obj_description(T.oid, 'pg_trigger'), '-'), ', ' ORDER BY T.tgname) FROM pg_trigger T WHERE T.tgrelid = C.oid), '-') || ' | ' || "
        "coalesce((SELECT string_agg(R.rulename || ' ' || R.ev_type::text || ' ' || R.is_instead || ' ' || "
        "coalesce(obj_description(R.oid, 'pg_rewrite'), '-'), ', ' ORDER BY R.rulename) FROM pg_rewrite R "
        "WHERE R.ev_class = C.oid AND R.rulename <> '_RETURN'), '-') "
        "|| ' | ' || coalesce((SELECT string_agg(A.attname || ' ' || A.attacl::text, ', ' ORDER BY A.attnum) FROM pg_attribute A "
        "WHERE A.attrelid = C.oid AND A.attacl IS NOT NULL), '-') "
        "|| ' | ' || (SELECT string_agg(A.attname || ' ' || A.attstattarget || ' ' || A.attstorage::text || ' ' || "
        "coalesce(A.attoptions::text, '-') || ' ' || coalesce(pg_get_expr(D.adbin, D.adrelid), '-'), ', ' ORDER BY A.attnum) "
        "FROM pg_attribute A LEFT JOIN pg_attrdef D ON D.adrelid = A.attrelid AND D.adnum = A.attnum "
        "WHERE A.attrelid = C.oid AND A.attnum > 0) "
        "FROM pg_class C WHERE C.relnamespace = '%S'::regnamespace AND C.relname = '%N'");
    const QString trigger = QStringLiteral("SELECT T.tgenabled::text || ' ' || coalesce(obj_description(T.oid, 'pg_trigger'), '-') "
                                           "FROM pg_trigger T WHERE T.tgrelid = '%S.base'::regclass AND T.tgname = '%N'");
    const QString function = QStringLiteral("CREATE FUNCTION %S.f() RETURNS int LANGUAGE sql AS 'SELECT %V';");
    const QString functionDress = role + QStringLiteral("REVOKE ALL ON FUNCTION s.f() FROM PUBLIC; GRANT EXECUTE ON FUNCTION s.f() TO kv_objcmd_seqr;"
                                                        "COMMENT ON FUNCTION s.f() IS 'one';");
    const QString view = QStringLiteral("CREATE VIEW %S.v AS SELECT %V AS a;");
    const QString viewDress = role + QStringLiteral("GRANT SELECT ON s.v TO kv_objcmd_seqr; GRANT UPDATE (a) ON s.v TO kv_objcmd_seqr;"
                                                    "COMMENT ON VIEW s.v IS 'one'; ALTER VIEW s.v ALTER COLUMN a SET DEFAULT 7;"
                                                    "CREATE FUNCTION s.v_ins() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NULL; END$$;"
                                                    "CREATE TRIGGER v_ins INSTEAD OF INSERT ON s.v FOR EACH ROW EXECUTE FUNCTION s.v_ins();"
                                                    "COMMENT ON TRIGGER v_ins ON s.v IS 'inserts';"
                                                    "CREATE RULE v_del AS ON DELETE TO s.v DO INSTEAD NOTHING; COMMENT ON RULE v_del ON s.v IS 'deletes';");
    const QString base = QStringLiteral("CREATE TABLE %S.base (a int); CREATE FUNCTION %S.trg_fn() RETURNS trigger LANGUAGE plpgsql "
                                        "AS $$BEGIN RETURN NEW; END$$; CREATE TRIGGER tr BEFORE INSERT ON %S.base FOR EACH ROW "
                                        "EXECUTE FUNCTION %S.trg_fn();");
    const QString triggerDress = QStringLiteral("ALTER TABLE s.base %1 TRIGGER tr; COMMENT ON TRIGGER tr ON s.base IS 'fires';");
    QTest::newRow("function") << int(otFunction) << "f" << function << functionDress << proc << "f_c" << "DROP FUNCTION b.%N()";
    QTest::newRow("function onto its namesake") << int(otFunction) << "f" << function << functionDress << proc << "f" << "";
    QTest::newRow("procedure") << int(otProcedure) << "p" << "CREATE PROCEDURE %S.p() LANGUAGE sql AS 'SELECT %V';"
                               << role + "REVOKE ALL ON PROCEDURE s.p() FROM PUBLIC; GRANT EXECUTE ON PROCEDURE s.p() TO kv_objcmd_seqr;"
                                         "COMMENT ON PROCEDURE s.p() IS 'one';"
                               << proc << "p_c" << "DROP PROCEDURE b.%N()";
    QTest::newRow("aggregate") << int(otAggregate) << "agg" << "CREATE AGGREGATE %S.agg(int) (SFUNC = int4pl, STYPE = int, INITCOND = '%V');"
                               << role + "REVOKE ALL ON FUNCTION s.agg(int) FROM PUBLIC; GRANT EXECUTE ON FUNCTION s.agg(int) TO kv_objcmd_seqr;"
                                         "COMMENT ON AGGREGATE s.agg(int) IS 'one';"
                               << proc << "agg_c" << "DROP AGGREGATE b.%N(int)";
    QTest::newRow("enum type") << int(otType) << "mood" << "CREATE TYPE %S.mood AS ENUM ('v%V');"
                               << role + "REVOKE ALL ON TYPE s.mood FROM PUBLIC; GRANT USAGE ON TYPE s.mood TO kv_objcmd_seqr; COMMENT ON TYPE s.mood IS 'one';"
                               << type << "Mood2" << "DROP TYPE b.\"%N\"";
    QTest::newRow("sequence") << int(otSequence) << "q" << "CREATE SEQUENCE %S.q START %V;"
                              << role + "GRANT USAGE ON SEQUENCE s.q TO kv_objcmd_seqr; COMMENT ON SEQUENCE s.q IS 'one';"
                              << relation << "q_c" << "DROP SEQUENCE b.%N";
    QTest::newRow("view") << int(otView) << "v" << view << viewDress << viewState << "v_c" << "DROP VIEW b.%N";
    QTest::newRow("view onto its namesake") << int(otView) << "v" << view << viewDress << viewState << "v" << "";
    QTest::newRow("materialized view") << int(otMView) << "mv" << "CREATE MATERIALIZED VIEW %S.mv AS SELECT %V AS a;"
                                       << role + "GRANT SELECT (a) ON s.mv TO kv_objcmd_seqr; COMMENT ON MATERIALIZED VIEW s.mv IS 'one';"
                                          "ALTER MATERIALIZED VIEW s.mv ALTER COLUMN a SET STATISTICS 50;"
                                          "ALTER MATERIALIZED VIEW s.mv ALTER COLUMN a SET (n_distinct = 5);"
                                       << viewState << "mv_c" << "DROP MATERIALIZED VIEW b.%N";
    QTest::newRow("table") << int(otTable) << "tb" << "CREATE TABLE %S.tb (a int DEFAULT %V);"
                           << role + "GRANT SELECT ON s.tb TO kv_objcmd_seqr; COMMENT ON TABLE s.tb IS 'one';"
                           << relation << "tb_c" << "DROP TABLE b.%N";
    QTest::newRow("disabled trigger") << int(otTrigger) << "tr" << base << triggerDress.arg(QStringLiteral("DISABLE")) << trigger << "tr_c"
                                      << "DROP TRIGGER %N ON b.base";
    QTest::newRow("replica trigger") << int(otTrigger) << "tr" << base << triggerDress.arg(QStringLiteral("ENABLE REPLICA")) << trigger << "tr_c"
                                     << "DROP TRIGGER %N ON b.base";
    QTest::newRow("always trigger") << int(otTrigger) << "tr" << base << triggerDress.arg(QStringLiteral("ENABLE ALWAYS")) << trigger << "tr_c"
                                    << "DROP TRIGGER %N ON b.base";
}

void TestFObjectCmd::pasteTouchesNothingItDidNotMake()
{
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(QString, make);
    QFETCH(QString, dress);
    QFETCH(QString, state);
    QFETCH(QString, newName);
    QFETCH(QString, drop);
    KvRegisterSourceWindow();
    KvRegisterAggregateWindow();
    KvRegisterSequenceWindow();
    KvRegisterViewWindow();
    KvRegisterMViewWindow();
    KvRegisterTableWindow();
    KvRegisterTriggerWindow();
    KvRegisterRuleWindow();
    Option.CloseDDL = false;
    const auto made = [&](const QString &Schema, const QString &Value) {
        return QString(make).replace(QStringLiteral("%S"), Schema).replace(QStringLiteral("%V"), Value);
    };
    QCOMPARE(FDb->exec(made(QStringLiteral("s"), QStringLiteral("1")) + made(QStringLiteral("b"), QStringLiteral("2")) + dress), QString());
    const auto stateOf = [&](const QString &Schema, const QString &Name) {
        return FDb->scalar(QString(state).replace(QStringLiteral("%S"), Schema).replace(QStringLiteral("%N"), Name));
    };
    const QString original = stateOf(QStringLiteral("s"), name);
    QVERIFY2(original.contains(QStringLiteral(" one")) || original.contains(QStringLiteral(" fires")), qPrintable(original));
    const QStringList schemas{QStringLiteral("-n"), QStringLiteral("s"), QStringLiteral("-n"), QStringLiteral("b")};
    const QString before = KvDumpSchema(*FDb, QString(), false, schemas);
    const QString oid = kind == otFunction || kind == otProcedure || kind == otAggregate
        ? FDb->scalar(QStringLiteral("SELECT oid FROM pg_proc WHERE pronamespace = 's'::regnamespace AND proname = '%1'").arg(name))
        : QStringLiteral("0");
    const QString table = kind == otTrigger ? QStringLiteral("base") : QString();
    KvCopyObjects(FHost.Form, {TkvObjectRef{kind, QStringLiteral("s"), name, table, QString(), oid.toUInt()}});
    QCOMPARE(int(CopyObjectList.size()), 1);
    KvDialogAnswers answers;
    answers.inputs = {newName};
    KvExecCloser closer;
    const bool clash = newName == name;
    QCOMPARE(KvPasteCommand(FHost.Form, QStringLiteral("b")), clash ? 0 : 1);
    if (clash) {
        QVERIFY2(answers.shown(KvUndoneText()), qPrintable(answers.texts.join(QLatin1Char('\n')) + closer.Log));
    } else {
        QVERIFY2(!closer.Log.contains(QStringLiteral("ERROR")), qPrintable(closer.Log));
        QCOMPARE(stateOf(QStringLiteral("b"), newName), original);
        QCOMPARE(FDb->exec(QString(drop).replace(QStringLiteral("%N"), newName)), QString());
    }
    QVERIFY(!FHost.Form->dbsMain->InTransaction());
    QCOMPARE(KvDumpSchema(*FDb, QString(), false, schemas), before);
}

// A view of another owner pasted by a session that may give it that owner keeps it, and holds on
// the copy what it holds on the original; the others hold what they hold on the original.
void TestFObjectCmd::pastedViewOfAnotherOwnerKeepsItsOwner_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("make");
    QTest::newRow("view") << int(otView) << "CREATE VIEW s.v AS SELECT 1 AS a;";
    QTest::newRow("materialized view") << int(otMView) << "CREATE MATERIALIZED VIEW s.v AS SELECT 1 AS a;";
}

void TestFObjectCmd::pastedViewOfAnotherOwnerKeepsItsOwner()
{
    QFETCH(int, kind);
    QFETCH(QString, make);
    KvRegisterViewWindow();
    KvRegisterMViewWindow();
    KvRegisterTriggerWindow();
    KvRegisterRuleWindow();
    Option.CloseDDL = false;
    QCOMPARE(FDb->exec(QStringLiteral("DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'kv_objcmd_seqr') THEN "
                                      "CREATE ROLE kv_objcmd_seqr NOLOGIN; END IF; END$$;") +
                       make + QStringLiteral("ALTER TABLE s.v OWNER TO kv_objcmd_seqr; GRANT SELECT ON s.v TO PUBLIC;")),
             QString());
    KvCopyObjects(FHost.Form, {TkvObjectRef{kind, QStringLiteral("s"), QStringLiteral("v"), QString(), QString(), 0}});
    KvDialogAnswers answers;
    answers.inputs = {QStringLiteral("v_c")};
    KvExecCloser closer;
    QVERIFY2(KvPasteCommand(FHost.Form, QStringLiteral("b")) == 1, qPrintable(answers.texts.join(QLatin1Char('\n')) + closer.Log));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT pg_get_userbyid(relowner) FROM pg_class WHERE oid = 'b.v_c'::regclass")),
             QStringLiteral("kv_objcmd_seqr"));
    // Each privilege by its holder: the owner, PUBLIC or a role.
    const QString privileges = QStringLiteral(
        "SELECT string_agg(p, ', ' ORDER BY p) FROM (SELECT CASE WHEN X.grantee = C.relowner THEN 'owner' ELSE coalesce(R.rolname, 'PUBLIC') END "
        "|| ' ' || X.privilege_type AS p FROM pg_class C CROSS JOIN aclexplode(C.relacl) X LEFT JOIN pg_roles R ON R.oid = X.grantee "
        "WHERE C.oid = '%1'::regclass) z");
    const QString original = FDb->scalar(privileges.arg(QStringLiteral("s.v")));
    QVERIFY2(original.contains(QStringLiteral("owner SELECT")) && original.contains(QStringLiteral("PUBLIC SELECT")), qPrintable(original));
    QCOMPARE(FDb->scalar(privileges.arg(QStringLiteral("b.v_c"))), original);
}

// A materialized view pasted into another schema or another database keeps every index of its
// original (unique and plain, with their comments and the one it is clustered on), each named
// after the copy where the view's name stands in it: the schema pasted into then dumps as the
// original's, with the schema's and the view's names its own, and the copy refreshes
// concurrently on its unique index.
void TestFObjectCmd::pastedMaterializedViewKeepsItsIndexes_data()
{
    QTest::addColumn<bool>("otherDatabase");
    QTest::addColumn<QString>("name");    // the original, as the catalogue names it
    QTest::addColumn<QString>("newName"); // the name typed for the copy
    QTest::newRow("same database, another schema") << false << "mv" << "mv";
    QTest::newRow("another database") << true << "mv" << "mv";
    QTest::newRow("quoted names, same database, renamed") << false << "Stock MV" << "\"Stock MV2\"";
    QTest::newRow("quoted names, another database, renamed") << true << "Stock MV" << "\"Stock MV2\"";
}

void TestFObjectCmd::pastedMaterializedViewKeepsItsIndexes()
{
    QFETCH(bool, otherDatabase);
    QFETCH(QString, name);
    QFETCH(QString, newName);
    KvRegisterMViewWindow();
    KvRegisterIndexWindow();
    Option.CloseDDL = false;
    KvTestDatabase &target = otherDatabase ? *FDb2 : *FDb;
    struct Drop {
        QList<KvTestDatabase *> Dbs;
        ~Drop()
        {
            for (KvTestDatabase *db : Dbs)
                db->exec(QStringLiteral("DROP SCHEMA IF EXISTS kv_mvsrc CASCADE; DROP SCHEMA IF EXISTS kv_mvdst CASCADE;"));
        }
    } drop{{FDb.get(), FDb2.get()}};
    const QString v = QStringLiteral("kv_mvsrc.") + KvQuoteName(name);
    const QString unique = KvQuoteName(name + QStringLiteral("_id")), plain = KvQuoteName(name + QStringLiteral("_Grp"));
    QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA IF EXISTS kv_mvsrc CASCADE; DROP SCHEMA IF EXISTS kv_mvdst CASCADE;"
                                      "CREATE SCHEMA kv_mvsrc; CREATE MATERIALIZED VIEW %1 AS SELECT g AS id, g % 3 AS \"Grp\" FROM generate_series(1, 9) g;"
                                      "CREATE UNIQUE INDEX %2 ON %1 (id); CREATE INDEX %3 ON %1 (\"Grp\", id DESC);"
                                      "COMMENT ON INDEX kv_mvsrc.%2 IS '一意'; COMMENT ON INDEX kv_mvsrc.%3 IS 'グループ';"
                                      "ALTER MATERIALIZED VIEW %1 CLUSTER ON %3;")
                           .arg(v, unique, plain)),
             QString());
    QCOMPARE(target.exec(QStringLiteral("DROP SCHEMA IF EXISTS kv_mvdst CASCADE; CREATE SCHEMA kv_mvdst;")), QString());
    // The original's schema as it dumps, moved to the copy's schema and the copy's name.
    const QString copyName = KvIdentifierValue(newName);
    const QString want = KvDumpSchema(*FDb, QStringLiteral("kv_mvsrc"))
                             .replace(QStringLiteral("kv_mvsrc"), QStringLiteral("kv_mvdst"))
                             .replace(QRegularExpression(QStringLiteral("(?<![A-Za-z0-9])") + QRegularExpression::escape(name) +
                                                         QStringLiteral("(?![A-Za-z0-9])")),
                                      copyName);
    QVERIFY2(want.contains(QStringLiteral("CREATE UNIQUE INDEX ")) && want.contains(QStringLiteral("COMMENT ON INDEX ")) &&
                 want.contains(QStringLiteral(" CLUSTER ON ")),
             qPrintable(want));
    TfrmObject *form = otherDatabase ? FHost.Connect(*FDb2, QStringLiteral("kv_mvdst")) : FHost.Form;
    QVERIFY(form);
    KvCopyObjects(FHost.Form, {TkvObjectRef{otMView, QStringLiteral("kv_mvsrc"), name, QString(), QString(), 0}});
    QCOMPARE(int(CopyObjectList.size()), 1);
    KvDialogAnswers answers;
    answers.inputs = {newName};
    KvExecCloser closer;
    QVERIFY2(KvPasteCommand(form, QStringLiteral("kv_mvdst")) == 1, qPrintable(answers.texts.join(QLatin1Char('\n')) + closer.Log));
    QCOMPARE(KvDumpSchema(target, QStringLiteral("kv_mvdst")).split(QLatin1Char('\n')), want.split(QLatin1Char('\n')));
    QCOMPARE(target.exec(QStringLiteral("REFRESH MATERIALIZED VIEW CONCURRENTLY kv_mvdst.%1")
                             .arg(KvQuoteName(copyName))),
             QString());
    QCOMPARE(target.scalar(QStringLiteral("SELECT count(*) FROM kv_mvdst.%1").arg(KvQuoteName(copyName))), QStringLiteral("9"));
}

// A paste whose rows take long (another database's rows, read there and written here) runs in
// the execution window: while the rows are copied the window is open with "中止(&A)" and the
// status bar counts them (" / ", " [ESC]キーを押すと処理を中断"). "中止(&A)" (after its question)
// and Escape stop it, and the whole paste is undone.
void TestFObjectCmd::longPasteShowsItsProgressAndStops_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("中止(&A)") << false;
    QTest::newRow("Escape") << true;
}

void TestFObjectCmd::longPasteShowsItsProgressAndStops()
{
    QFETCH(bool, escape);
    KvRegisterTableWindow();
    // Rows for a few hundred blocks: the copy is far from its end when it is stopped.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.big (id int PRIMARY KEY, t text);"
                                      "INSERT INTO s.big SELECT i, md5(i::text) FROM generate_series(1, 100000) i;")),
             QString());
    QCOMPARE(FDb2->exec(QStringLiteral("DROP SCHEMA IF EXISTS b CASCADE; CREATE SCHEMA b;")), QString());
    TfrmObject *other = FHost.Connect(*FDb2, QStringLiteral("b"));
    QVERIFY(other);
    KvCopyObjects(FHost.Form, {TkvObjectRef{otTable, QStringLiteral("s"), QStringLiteral("big"), QString(), QString(), 0}});
    TCopyNamer namer;
    namer.Answers.on.insert(QStringLiteral("処理を中断しますか？"), IDYES);
    // Closes the window that the Escape road leaves open with its log.
    KvExecCloser closer;
    // Once the status bar counts the rows: what the window offers (and pictures of it), then the
    // stop.
    QString progress, logThen;
    bool stopOffered = false;
    KvShotDir shots;
    QTimer watch;
    watch.setInterval(0);
    connect(&watch, &QTimer::timeout, this, [&] {
        TfrmDDLExec *w = TfrmDDLExec::Current();
        const QString status = FHost.Main->StatusText();
        if (!progress.isEmpty() || !w || !w->isVisible() || !status.contains(QStringLiteral(" / ")))
            return;
        progress = status;
        stopOffered = w->btnCancel->isEnabled() && w->btnCancel->text() == QStringLiteral("中止(&A)");
        logThen = w->txtLog->text();
        KvSaveShot(FHost.Main.get(), shots.file(QStringLiteral("paste_rows_main.png")));
        KvSaveShot(w, shots.file(QStringLiteral("paste_rows_window.png")));
        if (escape)
            QTest::keyClick(w, Qt::Key_Escape);
        else
            w->btnCancel->click();
    });
    watch.start();
    const int pasted = KvPasteCommand(other, QStringLiteral("b"));
    watch.stop();
    QVERIFY2(!progress.isEmpty(), qPrintable(QStringLiteral("no count of rows while the window was open; pasted %1").arg(pasted)));
    const QRegularExpressionMatch count = QRegularExpression(QStringLiteral("^(\\d+) / 100000 \\[ESC\\]キーを押すと処理を中断$")).match(progress);
    QVERIFY2(count.hasMatch(), qPrintable(progress));
    QVERIFY(count.captured(1).toInt() < 100000);
    QVERIFY(stopOffered);
    QVERIFY2(logThen.contains(QStringLiteral("-- \"s\".\"big\" の行をコピー元の接続から読み、ここでコピーします。")), qPrintable(logThen));
    QCOMPARE(pasted, 0);
    // Nothing of the copy stays, neither session is left in a transaction, no window is left and
    // the status bar counts the list's objects again.
    QCOMPARE(FDb2->scalar(QStringLiteral("SELECT to_regclass('b.big_c') IS NULL")), QStringLiteral("t"));
    QVERIFY(!other->dbsMain->InTransaction());
    QVERIFY(!FHost.Form->dbsMain->InTransaction());
    QVERIFY(!TfrmDDLExec::Current());
    QVERIFY2(!FHost.Main->StatusText().contains(QStringLiteral("[ESC]")), qPrintable(FHost.Main->StatusText()));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM s.big")), QStringLiteral("100000"));
    if (escape) {
        QVERIFY2(closer.Log.contains(QStringLiteral("行のコピーが中断されました。")), qPrintable(closer.Log));
        QVERIFY(namer.Answers.shown(KvUndoneText()));
    } else {
        QCOMPARE(namer.Answers.questions(), QStringList{QStringLiteral("処理を中断しますか？")});
    }
}

// A paste of several objects whose session is lost (the window pasted into, the one copied
// from, or one window that is both) tells the loss once, with the server's reason, asks for no
// further name, and leaves the window's one offer to log on again, which does not tell it again.
void TestFObjectCmd::pasteOnALostSessionTellsItOnce_data()
{
    QTest::addColumn<bool>("otherDatabase"); // pasted into a window of another database
    QTest::addColumn<bool>("sourceLost");    // the window copied from loses its session, else the one pasted into
    QTest::newRow("one window") << false << true;
    QTest::newRow("the window pasted into") << true << false;
    QTest::newRow("the window copied from") << true << true;
}

void TestFObjectCmd::pasteOnALostSessionTellsItOnce()
{
    QFETCH(bool, otherDatabase);
    QFETCH(bool, sourceLost);
    KvRegisterTableWindow();
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.t1 (a int); CREATE TABLE s.t2 (a int); CREATE TABLE s.t3 (a int);")), QString());
    if (otherDatabase)
        QCOMPARE(FDb2->exec(QStringLiteral("DROP SCHEMA IF EXISTS b CASCADE; CREATE SCHEMA b;")), QString());
    TfrmObject *target = otherDatabase ? FHost.Connect(*FDb2, QStringLiteral("b")) : FHost.Form;
    QVERIFY(target);
    CopyObjectList.clear();
    for (const char *name : {"t1", "t2", "t3"}) {
        TCopyObjectList entry;
        entry.ObjectType = otTable;
        entry.Schema = QStringLiteral("s");
        entry.ObjectName = QString::fromLatin1(name);
        entry.Source = FHost.Form;
        CopyObjectList.push_back(entry);
    }
    TfrmObject *lostForm = sourceLost ? FHost.Form : target;
    const int pid = lostForm->MYSID;
    QVERIFY(pid > 0);
    KvDialogAnswers answers(IDNO); // the offer to log on again is declined
    answers.inputs = QStringList{QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3")};
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)), QStringLiteral("t"));
    QTRY_COMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(pid)), QStringLiteral("0"));
    {
        KvExecCloser closer;
        QCOMPARE(KvPasteCommand(target, QStringLiteral("b")), 0);
    }
    QTRY_VERIFY2(answers.shown(QStringLiteral("同じ設定で再接続しますか？")), qPrintable(answers.texts.join(QLatin1Char('|'))));
    const auto count = [&](const QString &Part) {
        return int(std::count_if(answers.texts.cbegin(), answers.texts.cend(), [&](const QString &t) { return t.contains(Part); }));
    };
    QVERIFY2(count(QStringLiteral("terminating connection due to administrator command")) == 1, qPrintable(answers.texts.join(QLatin1Char('|'))));
    QVERIFY2(count(QStringLiteral("同じ設定で再接続しますか？")) == 1, qPrintable(answers.texts.join(QLatin1Char('|'))));
    // No name is asked for an object that cannot be made any more.
    QVERIFY2(count(QStringLiteral("新規オブジェクト名")) <= 1, qPrintable(answers.texts.join(QLatin1Char('|'))));
    KvTestDatabase &made = otherDatabase ? *FDb2 : *FDb;
    QCOMPARE(made.scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relnamespace = 'b'::regnamespace")), QStringLiteral("0"));
}

void TestFObjectCmd::copyNameReplacesTheTableAsAWord_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("copy");
    QTest::addColumn<QString>("expected");
    QTest::newRow("key") << "t_pkey" << "t" << "t2" << "t2_pkey";
    QTest::newRow("part of a word") << "xi_renamed" << "x" << "x_copy" << "xi_renamed";
    QTest::newRow("partition") << "measure_2024" << "measure" << "m2" << "m2_2024";
    QTest::newRow("inside") << "ix_order_line_product" << "order_line" << "ol" << "ix_ol_product";
    QTest::newRow("at the end") << "seq_of_t" << "t" << "u" << "seq_of_u";
    QTest::newRow("first as a word") << "tt_t_idx" << "t" << "u" << "tt_u_idx";
    QTest::newRow("none") << "by b" << "t" << "u" << "by b";
    QTest::newRow("blank and case") << "Order Line Price" << "Order Line" << "OL" << "OL Price";
}

void TestFObjectCmd::copyNameReplacesTheTableAsAWord()
{
    QFETCH(QString, name);
    QFETCH(QString, table);
    QFETCH(QString, copy);
    QFETCH(QString, expected);
    QCOMPARE(KvCopyName(name, table, copy), expected);
}

// The statements of a table's script, as the writers and pg_dump give them, for its copy: the
// parts named with their schema, an index or key named alone where its statement names it, a
// sequence a default names in a literal; what belongs to something else stays.
void TestFObjectCmd::copyStatementRenamesTheParts_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("expected");
    const auto q = [](const char *Name) { return KvQuoteName(QString::fromUtf8(Name)); };
    const QString t = q("dst") + QStringLiteral(".") + q("c2");
    QTest::newRow("index") << "CREATE INDEX customer_name_ix ON fx.customer USING btree (name)"
                           << QStringLiteral("CREATE INDEX %1 ON %2 USING btree (name)").arg(q("c2_name_ix"), t);
    QTest::newRow("unique index, quoted") << "CREATE UNIQUE INDEX \"customer_email_key\" ON \"fx\".\"customer\" USING btree (email)"
                                          << QStringLiteral("CREATE UNIQUE INDEX %1 ON %2 USING btree (email)").arg(q("c2_email_key"), t);
    QTest::newRow("partitioned index") << "CREATE INDEX mc_val_ix ON ONLY fx.measure USING btree (val)"
                                       << QStringLiteral("CREATE INDEX %1 ON ONLY %2.%3 USING btree (val)").arg(q("m2_val_ix"), q("dst"), q("m2"));
    QTest::newRow("attached") << "ALTER INDEX fx.mc_val_ix ATTACH PARTITION fx.measure_2024_val_idx"
                              << QStringLiteral("ALTER INDEX %1.%2 ATTACH PARTITION %1.%3").arg(q("dst"), q("m2_val_ix"), q("m2_2024_val_idx"));
    QTest::newRow("partition") << "CREATE TABLE \"fx\".\"measure_2024\" PARTITION OF \"fx\".\"measure\"\nFOR VALUES FROM ('2024-01-01') TO ('2025-01-01')"
                               << QStringLiteral("CREATE TABLE %1.%2 PARTITION OF %1.%3\nFOR VALUES FROM ('2024-01-01') TO ('2025-01-01')")
                                      .arg(q("dst"), q("m2_2024"), q("m2"));
    QTest::newRow("default") << "    \"no\" integer DEFAULT nextval('fx.ticket_seq'::regclass) NOT NULL,"
                             << QStringLiteral("    \"no\" integer DEFAULT nextval(%1::regclass) NOT NULL,").arg(QuoteLiteral(q("dst") + QStringLiteral(".") + q("c2_seq")));
    QTest::newRow("key") << "    CONSTRAINT \"customer_pkey\" PRIMARY KEY (customer_id),"
                         << QStringLiteral("    CONSTRAINT %1 PRIMARY KEY (customer_id),").arg(q("c2_pkey"));
    QTest::newRow("cluster") << "ALTER TABLE fx.customer CLUSTER ON customer_name_ix" << QStringLiteral("ALTER TABLE %1 CLUSTER ON %2").arg(t, q("c2_name_ix"));
    QTest::newRow("replica identity") << "ALTER TABLE ONLY fx.customer REPLICA IDENTITY USING INDEX customer_email_key"
                                      << QStringLiteral("ALTER TABLE ONLY %1 REPLICA IDENTITY USING INDEX %2").arg(t, q("c2_email_key"));
    QTest::newRow("column") << "COMMENT ON COLUMN fx.customer.rank IS 'fx.customer'"
                            << QStringLiteral("COMMENT ON COLUMN %1.rank IS 'fx.customer'").arg(t);
    QTest::newRow("routine and other table stay") << "CHECK (fx.customer_rank(1) > 0 AND fx.orders.x > 0) -- fx.customer"
                                                  << "CHECK (fx.customer_rank(1) > 0 AND fx.orders.x > 0) -- fx.customer";
    QTest::newRow("sequence") << "ALTER SEQUENCE fx.ticket_seq OWNED BY fx.customer.no"
                              << QStringLiteral("ALTER SEQUENCE %1.%2 OWNED BY %3.no").arg(q("dst"), q("c2_seq"), t);
    QTest::newRow("owner's privileges") << "REVOKE ALL ON TABLE fx.customer FROM fx_owner"
                                        << QStringLiteral("REVOKE ALL ON TABLE %1 FROM %2").arg(t, q("me"));
    QTest::newRow("another role's") << "GRANT UPDATE (note) ON TABLE fx.customer TO reader"
                                    << QStringLiteral("GRANT UPDATE (note) ON TABLE %1 TO reader").arg(t);
    QTest::newRow("key storage") << "    CONSTRAINT customer_email_key UNIQUE (email) USING INDEX TABLESPACE customer_name_ix"
                                 << QStringLiteral("    CONSTRAINT %1 UNIQUE (email) USING INDEX TABLESPACE customer_name_ix").arg(q("c2_email_key"));
    QTest::newRow("table") << "CREATE TABLE \"fx\".\"customer\"\n(\n    \"id\"      integer GENERATED ALWAYS AS IDENTITY (START WITH 10 INCREMENT BY 5) NOT NULL,\n    \"no\"  integer DEFAULT nextval('\"fx\".\"ticket_seq\"'::regclass) NOT NULL,\n    \"issued\" timestamp(0) without time zone DEFAULT '2026-01-01 00:00:00'::timestamp without time zone,\n    CONSTRAINT \"customer_pkey\" PRIMARY KEY (id) WITH (fillfactor = '90')\n        USING INDEX TABLESPACE \"pg_default\"\n)\nTABLESPACE \"kvkeep_space_4428_3201\""
                           << QStringLiteral("CREATE TABLE %1\n(\n    \"id\"      integer GENERATED ALWAYS AS IDENTITY (START WITH 10 INCREMENT BY 5) NOT NULL,\n    \"no\"  integer DEFAULT nextval(%2::regclass) NOT NULL,\n    \"issued\" timestamp(0) without time zone DEFAULT '2026-01-01 00:00:00'::timestamp without time zone,\n    CONSTRAINT %3 PRIMARY KEY (id) WITH (fillfactor = '90')\n        USING INDEX TABLESPACE \"pg_default\"\n)\nTABLESPACE \"kvkeep_space_4428_3201\"").arg(t, QuoteLiteral(q("dst") + QStringLiteral(".") + q("c2_seq")), q("c2_pkey"));
    QTest::newRow("body") << "CREATE TRIGGER t BEFORE INSERT ON fx.customer FOR EACH ROW EXECUTE FUNCTION fx.f($$fx.customer$$)"
                          << QStringLiteral("CREATE TRIGGER t BEFORE INSERT ON %1 FOR EACH ROW EXECUTE FUNCTION fx.f($$fx.customer$$)").arg(t);
    QTest::newRow("policy reading its own table") << "CREATE POLICY p ON fx.customer USING ((EXISTS ( SELECT 1\n   FROM fx.orders o\n  WHERE (o.customer_id = customer.id))))"
                                                  << QStringLiteral("CREATE POLICY p ON %1 USING ((EXISTS ( SELECT 1\n   FROM fx.orders o\n  WHERE (o.customer_id = %2.id))))").arg(t, q("c2"));
    QTest::newRow("policy reading another table") << "CREATE POLICY p ON fx.customer USING ((id IN ( SELECT orders.customer_id\n   FROM fx.orders)))"
                                                  << QStringLiteral("CREATE POLICY p ON %1 USING ((id IN ( SELECT orders.customer_id\n   FROM fx.orders)))").arg(t);
    QTest::newRow("rule writing a copied table") << "CREATE RULE r AS ON DELETE TO fx.measure DO ALSO UPDATE fx.customer SET rank = (customer.rank + 1)"
                                                 << QStringLiteral("CREATE RULE r AS ON DELETE TO %1.%2 DO ALSO UPDATE %3 SET rank = (%4.rank + 1)").arg(q("dst"), q("m2"), t, q("c2"));
}

void TestFObjectCmd::copyStatementRenamesTheParts()
{
    QFETCH(QString, statement);
    QFETCH(QString, expected);
    TkvCopyNames names;
    const auto part = [&](const char *Old, const char *New) {
        names.Objects.insert(TkvSchemaName(QStringLiteral("fx"), QString::fromUtf8(Old)), TkvSchemaName(QStringLiteral("dst"), QString::fromUtf8(New)));
    };
    part("customer", "c2");
    part("customer_name_ix", "c2_name_ix");
    part("customer_email_key", "c2_email_key");
    part("customer_pkey", "c2_pkey");
    part("ticket_seq", "c2_seq");
    part("measure", "m2");
    part("measure_2024", "m2_2024");
    part("mc_val_ix", "m2_val_ix");
    part("measure_2024_val_idx", "m2_2024_val_idx");
    names.Constraints.insert(QStringLiteral("customer_pkey"), QStringLiteral("c2_pkey"));
    names.Constraints.insert(QStringLiteral("customer_email_key"), QStringLiteral("c2_email_key"));
    names.Roles.insert(QStringLiteral("fx_owner"), QStringLiteral("me"));
    QCOMPARE(KvCopyStatement(statement, names), expected);
}

// A table with an identity column that is always generated, a serial column, a stored generated
// column and an index, pasted with its indexes and rows through the paste command (the table
// window writing its script): into another schema and into its own (where the index names typed
// in place of the old ones are the only free ones), and into another database. The rows come
// over as they are, the generated column computed again, the copy's indexes carry the names
// typed, and its own sequences go on after the copied rows.
void TestFObjectCmd::pasteCarriesEveryKindOfColumn_data()
{
    QTest::addColumn<bool>("otherDatabase");
    QTest::addColumn<QString>("target");
    QTest::newRow("same database, another schema") << false << "b";
    QTest::newRow("same database, its own schema") << false << "s";
    QTest::newRow("another database") << true << "t";
}

void TestFObjectCmd::pasteCarriesEveryKindOfColumn()
{
    QFETCH(bool, otherDatabase);
    QFETCH(QString, target);
    KvRegisterTableWindow();
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.kinds (id int GENERATED ALWAYS AS IDENTITY PRIMARY KEY, n serial, label text,"
                                      " up text GENERATED ALWAYS AS (upper(label)) STORED);"
                                      "CREATE INDEX kinds_label ON s.kinds (label);"
                                      "INSERT INTO s.kinds (label) SELECT 'x' || i FROM generate_series(1, 5) i;")),
             QString());
    KvTestDatabase &targetDb = otherDatabase ? *FDb2 : *FDb;
    if (otherDatabase)
        QCOMPARE(FDb2->exec(QStringLiteral("DROP SCHEMA IF EXISTS t CASCADE; CREATE SCHEMA t;")), QString());
    TfrmObject *form = otherDatabase ? FHost.Connect(*FDb2, QStringLiteral("s")) : FHost.Form;
    QVERIFY(form);
    copyOne(FHost.Form, otTable, QStringLiteral("kinds"));
    KvDialogAnswers answers;
    // The new table's name, then a name for each index in name order.
    answers.inputs = QStringList{QStringLiteral("kc"), QStringLiteral("kc_label"), QStringLiteral("kc_pkey")};
    KvExecCloser closer; // a statement that fails ends the run
    QVERIFY2(KvPasteCommand(form, target) == 1, qPrintable(closer.Log + answers.texts.join(QLatin1Char('\n'))));
    const QString copy = target + QStringLiteral(".kc");
    const QString rows = QStringLiteral("SELECT count(*) || ' ' || md5(string_agg(id || '/' || n || '/' || label || '/' || up, ',' ORDER BY id)) FROM %1");
    QCOMPARE(targetDb.scalar(rows.arg(copy)), FDb->scalar(rows.arg(QStringLiteral("s.kinds"))));
    QCOMPARE(targetDb.scalar(QStringLiteral("SELECT string_agg(indexname, ',' ORDER BY indexname) FROM pg_indexes WHERE schemaname = '%1' "
                                            "AND tablename = 'kc'").arg(target)),
             QStringLiteral("kc_label,kc_pkey"));
    // The copy numbers a new row after the copied ones, and computes its generated column.
    QCOMPARE(targetDb.exec(QStringLiteral("INSERT INTO %1 (label) VALUES ('new')").arg(copy)), QString());
    QCOMPARE(targetDb.scalar(QStringLiteral("SELECT id || ' ' || n || ' ' || up FROM %1 WHERE label = 'new'").arg(copy)),
             QStringLiteral("6 6 NEW"));
    // The original keeps its rows, its indexes and its own numbering.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(indexname, ',' ORDER BY indexname) FROM pg_indexes WHERE schemaname = 's' "
                                        "AND tablename = 'kinds'")),
             QStringLiteral("kinds_label,kinds_pkey"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM s.kinds")), QStringLiteral("5"));
}

// The connection window pasted into lists the new table at once, without the user clicking its
// tree node again: pasted within one connection, and from another connection's copy.
void TestFObjectCmd::pastedObjectsShowInTheTargetList_data()
{
    QTest::addColumn<bool>("otherConnection");
    QTest::newRow("same connection") << false;
    QTest::newRow("another connection") << true;
}

void TestFObjectCmd::pastedObjectsShowInTheTargetList()
{
    QFETCH(bool, otherConnection);
    KvRegisterObjectKind(otTable, {}, tableScript);
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.t (a int);")), QString());
    TfrmObject *target = otherConnection ? FHost.Connect(*FDb, QStringLiteral("s")) : FHost.Form;
    QVERIFY(target);
    QVERIFY(KvShowTreeNode(target, KvChildNode(target->lstTree->topLevelItem(0), QStringLiteral("s"))));
    QVERIFY(KvListRow(target->lstObject, QStringLiteral("t")));
    QVERIFY(!KvListRow(target->lstObject, QStringLiteral("t_copy")));
    copyOne(FHost.Form, otTable, QStringLiteral("t"));
    KvDialogAnswers answers;
    answers.inputs = QStringList{QStringLiteral("t_copy")};
    QCOMPARE(KvPasteCommand(target, QStringLiteral("s")), 1);
    CopyObjectList.clear();
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass('s.t_copy') IS NOT NULL")), QStringLiteral("t"));
    QTRY_VERIFY(KvListRow(target->lstObject, QStringLiteral("t_copy")));
    QVERIFY(KvListRow(target->lstObject, QStringLiteral("t")));
}

// The script of a table, a view, a materialized view and two overloads of a function, written
// by their own windows' writers with the privileges beside them, is run into an empty schema:
// every GRANT line reaches the object its DDL made, so the copies carry the privileges of the
// originals, those the owner gave up and those PUBLIC lost among them. Names hold quotes, dots,
// spaces and upper case.
void TestFObjectCmd::scriptGrantsNameTheirObjects_data()
{
    QTest::addColumn<int>("owner");      // the script option: 0 schema named, 1 left out for the default schema, 2 left out
    QTest::addColumn<QString>("schema"); // where the originals live
    QTest::addColumn<bool>("named");     // whether the script names the schema
    const QString hostile = QStringLiteral("Sch \"x\".y Z");
    QTest::newRow("schema named") << 0 << hostile << true;
    QTest::newRow("schema left out") << 2 << hostile << false;
    QTest::newRow("default schema left out") << 1 << QStringLiteral("s") << false;
    QTest::newRow("other schema named") << 1 << hostile << true;
}

void TestFObjectCmd::scriptGrantsNameTheirObjects()
{
    QFETCH(int, owner);
    QFETCH(QString, schema);
    QFETCH(bool, named);
    KvRegisterTableWindow();
    KvRegisterViewWindow();
    KvRegisterMViewWindow();
    KvRegisterSourceWindow();
    const QString role = FDb->name() + QStringLiteral("_g \"R\".x");
    const QString r = QuoteIdent(role), sch = QuoteIdent(schema);
    const QString table = QStringLiteral("Tab \"1\".x y"), view = QStringLiteral("View.v \"2\""), mview = QStringLiteral("MV \"3\""),
                  function = QStringLiteral("Fn \"4\".f");
    const QString t = sch + QLatin1Char('.') + QuoteIdent(table), v = sch + QLatin1Char('.') + QuoteIdent(view),
                  m = sch + QLatin1Char('.') + QuoteIdent(mview), f = sch + QLatin1Char('.') + QuoteIdent(function);
    QCOMPARE(FDb->exec(QStringLiteral("DROP OWNED BY %1; DROP ROLE %1;").arg(r)).isEmpty() || true, true);
    QCOMPARE(FDb->exec(QStringLiteral("CREATE ROLE %1 NOLOGIN;").arg(r) +
                       (schema == QLatin1String("s") ? QString() : QStringLiteral("CREATE SCHEMA %1;").arg(sch)) +
                       QStringLiteral("CREATE TABLE %1 (a int, \"B b\" text);"
                                      "CREATE VIEW %2 AS SELECT a FROM %1;"
                                      "CREATE MATERIALIZED VIEW %3 AS SELECT a FROM %1;"
                                      "CREATE FUNCTION %4(a int, b text, c varchar[]) RETURNS int LANGUAGE sql AS 'SELECT 1';"
                                      "CREATE FUNCTION %4(a int) RETURNS int LANGUAGE sql AS 'SELECT 2';"
                                      "GRANT SELECT ON %1 TO %5 WITH GRANT OPTION; GRANT UPDATE, TRUNCATE ON %1 TO %5;"
                                      "REVOKE TRUNCATE, REFERENCES ON %1 FROM CURRENT_USER;"
                                      "GRANT SELECT ON %2 TO %5; GRANT INSERT ON %2 TO PUBLIC;"
                                      "GRANT SELECT ON %3 TO %5 WITH GRANT OPTION;"
                                      "GRANT EXECUTE ON FUNCTION %4(int, text, varchar[]) TO %5 WITH GRANT OPTION;"
                                      "REVOKE EXECUTE ON FUNCTION %4(int, text, varchar[]) FROM PUBLIC;")
                           .arg(t, v, m, f, r)),
             QString());
    struct Drop {
        KvTestDatabase &Db;
        QString Role, Schema;
        ~Drop()
        {
            Db.exec(QStringLiteral("DROP SCHEMA IF EXISTS kv_copy CASCADE; DROP SCHEMA IF EXISTS kv_orig CASCADE;") +
                    (Schema == QLatin1String("s") ? QString() : QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE;").arg(QuoteIdent(Schema))) +
                    QStringLiteral("DROP OWNED BY %1; DROP ROLE %1;").arg(QuoteIdent(Role)));
        }
    } drop{*FDb, role, schema};
    const auto oidOf = [&](const QString &signature) {
        return FDb->scalar(QStringLiteral("SELECT %1::regprocedure::oid").arg(QuoteLiteral(signature))).toUInt();
    };
    const QList<TkvObjectRef> items{
        TkvObjectRef{otTable, schema, table, QString(), QString(), 0},
        TkvObjectRef{otView, schema, view, QString(), QString(), 0},
        TkvObjectRef{otMView, schema, mview, QString(), QString(), 0},
        TkvObjectRef{otFunction, schema, function, QString(), QString(), oidOf(f + QStringLiteral("(int, text, varchar[])"))},
        TkvObjectRef{otFunction, schema, function, QString(), QString(), oidOf(f + QStringLiteral("(int)"))},
    };
    QTemporaryDir dir;
    ScriptOption.Owner = owner;
    ScriptOption.OneScript = true;
    ScriptOption.SameName = true;
    ScriptOption.Grant = true;
    ScriptOption.Index = false;
    ScriptOption.Insert = false;
    const TkvScriptRun run{dir.filePath(QStringLiteral("all.sql")), QString(), true};
    const TkvScriptResult written = KvOutputScripts(FHost.Form, items, run);
    QVERIFY2(written.Failed.isEmpty(), qPrintable(written.Failed.join(QLatin1Char('\n'))));
    QCOMPARE(written.Written, 5);
    QString script;
    QVERIFY(KvReadTextFile(run.Path, script, GetTextEncoding()));
    QVERIFY2(script.contains(QStringLiteral("GRANT ")), qPrintable(script));

    // The originals move away where the script names their schema; an empty schema of the same
    // name takes the copies. Else the copies go to an empty schema of another name.
    QString target = QStringLiteral("kv_copy"), originals = schema;
    if (named) {
        QCOMPARE(FDb->exec(QStringLiteral("ALTER SCHEMA %1 RENAME TO kv_orig; CREATE SCHEMA %1;").arg(sch)), QString());
        target = schema;
        originals = QStringLiteral("kv_orig");
    } else {
        QCOMPARE(FDb->exec(QStringLiteral("CREATE SCHEMA kv_copy")), QString());
    }
    const QString ran = FDb->exec(QStringLiteral("SET search_path TO %1;\n").arg(QuoteIdent(target)) + script);
    QVERIFY2(ran.isEmpty(), qPrintable(ran + QStringLiteral("\n") + script));

    // The privileges as they take effect (no list: the kind's defaults), per object.
    const auto privileges = [&](const QString &inSchema) {
        return FDb->scalar(QStringLiteral(
            "SELECT string_agg(x, ' | ' ORDER BY x) FROM ("
            " SELECT c.relname || ': ' || array_to_string(ARRAY(SELECT a::text FROM unnest(coalesce(c.relacl, acldefault('r', c.relowner))) a ORDER BY 1), ',') AS x"
            " FROM pg_class c WHERE c.relnamespace = %1::regnamespace AND c.relkind IN ('r', 'v', 'm')"
            " UNION ALL"
            " SELECT p.proname || '(' || pg_get_function_identity_arguments(p.oid) || '): ' ||"
            " array_to_string(ARRAY(SELECT a::text FROM unnest(coalesce(p.proacl, acldefault('f', p.proowner))) a ORDER BY 1), ',')"
            " FROM pg_proc p WHERE p.pronamespace = %1::regnamespace) q").arg(QuoteLiteral(QuoteIdent(inSchema))));
    };
    const QString before = privileges(originals);
    QVERIFY2(before.contains(role.left(8)) && before.count(QStringLiteral(": ")) == 5, qPrintable(before));
    QCOMPARE(privileges(target), before);
}

void TestFObjectCmd::indexRebuild()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.t1 (a int); CREATE INDEX %1 ON s.t1 (a);").arg(KvQuoteName(kHostile))), QString());
    const QList<TkvObjectRef> items{TkvObjectRef{otIndex, QStringLiteral("s"), kHostile, QString(), QString(), 0},
                                    TkvObjectRef{otTable, QStringLiteral("s"), QStringLiteral("t1"), QString(), QString(), 0}};
    QCOMPARE(KvIndexRebuildScript(items), (QStringList{QStringLiteral("REINDEX INDEX \"s\".") + KvQuoteName(kHostile), QStringLiteral(";")}));
    const QString before = FDb->scalar(QStringLiteral("SELECT relfilenode FROM pg_class WHERE relname = %1").arg(QuoteLiteral(kHostile)));
    KvDialogAnswers yes(IDYES);
    int refilled = 0;
    QVERIFY(KvIndexRebuildCommand(FHost.Form, items, [&]() { ++refilled; }));
    QCOMPARE(refilled, 1);
    QCOMPARE(yes.texts.last(), QStringLiteral("再構築が完了しました。"));
    QVERIFY(FDb->scalar(QStringLiteral("SELECT relfilenode FROM pg_class WHERE relname = %1").arg(QuoteLiteral(kHostile))) != before);

    // A missing index: the failure is reported and the list is not refilled.
    yes.clear();
    QVERIFY(!KvIndexRebuildCommand(FHost.Form, {TkvObjectRef{otIndex, QStringLiteral("s"), QStringLiteral("gone"), QString(), QString(), 0}},
                                   [&]() { ++refilled; }));
    QCOMPARE(refilled, 1);
    QCOMPARE(yes.texts.size(), 3);
    QCOMPARE(yes.texts[1], QStringLiteral("再構築に失敗しました。"));
    QVERIFY(yes.texts[2].contains(QStringLiteral("gone")));
}

void TestFObjectCmd::grantsFromTheAccessLists()
{
    const QString role = FDb->name() + QStringLiteral("_r");
    const QString owner = FDb->server().user;
    QCOMPARE(FDb->exec(QStringLiteral("DROP ROLE IF EXISTS %1; CREATE ROLE %1 NOLOGIN;"
                                      "CREATE TABLE s.plain (a int); CREATE TABLE s.granted (a int);"
                                      "GRANT SELECT ON s.granted TO %1 WITH GRANT OPTION; GRANT UPDATE ON s.granted TO %1;"
                                      "CREATE FUNCTION s.f(integer, text) RETURNS int LANGUAGE sql AS 'SELECT 1';")
                           .arg(role)),
             QString());
    ScriptOption.Owner = 0;
    auto grants = [&](const QString &name, const QString &cls, const QString &oid, int mode = 1) {
        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        FHost.Form->OutputGrant(mode == 1 ? QStringLiteral("s") : role, name, &buf, mode, cls, oid);
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(buf.data().constData()), buf.data().size() / 2)
            .split(kEol, Qt::SkipEmptyParts);
    };
    const QString o = QuoteIdent(owner);
    // No access list (the defaults): nothing, as pg_dump writes, so the object made from the
    // script has none either.
    QCOMPARE(grants(QStringLiteral("plain"), QStringLiteral("TABLE"), QString()), QStringList());
    const QStringList g = grants(QStringLiteral("granted"), QStringLiteral("TABLE"), QString());
    QVERIFY(g.contains("GRANT SELECT ON TABLE \"s\".\"granted\" TO " + QuoteIdent(role) + " WITH GRANT OPTION"));
    QVERIFY(g.contains("GRANT UPDATE ON TABLE \"s\".\"granted\" TO " + QuoteIdent(role)));
    QVERIFY(g.contains("GRANT DELETE ON TABLE \"s\".\"granted\" TO " + o));
    const QString oid = FDb->scalar(QStringLiteral("SELECT 's.f(integer, text)'::regprocedure::oid"));
    QCOMPARE(grants(QStringLiteral("f"), QStringLiteral("FUNCTION"), oid), QStringList());
    QCOMPARE(FDb->exec(QStringLiteral("REVOKE EXECUTE ON FUNCTION s.f(integer, text) FROM PUBLIC")), QString());
    QCOMPARE(grants(QStringLiteral("f"), QStringLiteral("FUNCTION"), oid),
             (QStringList{"REVOKE ALL ON FUNCTION \"s\".\"f\"(\"int4\",\"text\") FROM PUBLIC", ";",
                          "REVOKE ALL ON FUNCTION \"s\".\"f\"(\"int4\",\"text\") FROM " + o, ";",
                          "GRANT EXECUTE ON FUNCTION \"s\".\"f\"(\"int4\",\"text\") TO " + o, ";"}));
    // Every object of one user: only the grants to that user.
    const QStringList mine = grants(QStringLiteral("%"), QString(), QString(), 2);
    QCOMPARE(mine, (QStringList{"GRANT SELECT ON TABLE \"s\".\"granted\" TO " + QuoteIdent(role) + " WITH GRANT OPTION", ";",
                                "GRANT UPDATE ON TABLE \"s\".\"granted\" TO " + QuoteIdent(role), ";"}));

    // Script output with privileges: into the object's own script, or into one grant file.
    KvRegisterObjectKind(otTable, {}, tableScript);
    QTemporaryDir dir;
    ScriptOption.Grant = true;
    ScriptOption.Dir = true;
    const TkvScriptRun run{dir.path() + QStringLiteral("/"), QString(), true};
    const QList<TkvObjectRef> items{TkvObjectRef{otTable, QStringLiteral("s"), QStringLiteral("granted"), QString(), QString(), 0}};
    TkvScriptResult r = KvOutputScripts(FHost.Form, items, run);
    QVERIFY2(r.Failed.isEmpty(), qPrintable(r.Failed.join(QLatin1Char('\n'))));
    QString text;
    QVERIFY(KvReadTextFile(dir.path() + QStringLiteral("/s/TABLE/granted.SQL"), text, GetTextEncoding()));
    // The file begins as every script does, with its table's CREATE next.
    QVERIFY2(text.startsWith(KvScriptHeader().join(kEol) + kEol + QStringLiteral("CREATE TABLE")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("GRANT UPDATE ON TABLE \"s\".\"granted\" TO ") + QuoteIdent(role) + kEol + QStringLiteral(";") + kEol));
    ScriptOption.GrantMode = 2;
    r = KvOutputScripts(FHost.Form, items, run);
    QVERIFY(r.Failed.isEmpty());
    QVERIFY(KvReadTextFile(dir.path() + QStringLiteral("/s/_GRANT.SQL"), text, GetTextEncoding()));
    QVERIFY(!text.contains(QStringLiteral("CREATE TABLE")));
    QVERIFY(text.contains(QStringLiteral("GRANT SELECT ON TABLE")));
    FDb->exec(QStringLiteral("DROP TABLE s.granted; DROP ROLE %1;").arg(role));
}

void TestFObjectCmd::userGrantsOfRoutinesRunOnTheServer_data()
{
    QTest::addColumn<QString>("make");  // %1 = the role
    QTest::addColumn<QString>("grant"); // the statement the script must hold
    QTest::newRow("procedure granted to the user")
        << QStringLiteral("CREATE PROCEDURE s.p(a integer) LANGUAGE sql AS 'SELECT 1'; REVOKE ALL ON PROCEDURE s.p(integer) FROM PUBLIC;"
                          "GRANT EXECUTE ON PROCEDURE s.p(integer) TO %1;")
        << QStringLiteral("GRANT EXECUTE ON PROCEDURE \"s\".\"p\"(\"int4\") TO %1");
    QTest::newRow("procedure owned by the user")
        << QStringLiteral("CREATE PROCEDURE s.p(a integer) LANGUAGE sql AS 'SELECT 1'; ALTER PROCEDURE s.p(integer) OWNER TO %1;")
        << QStringLiteral("GRANT EXECUTE ON PROCEDURE \"s\".\"p\"(\"int4\") TO %1");
    QTest::newRow("function granted to the user")
        << QStringLiteral("CREATE FUNCTION s.f(a integer) RETURNS int LANGUAGE sql AS 'SELECT 1'; REVOKE ALL ON FUNCTION s.f(integer) FROM PUBLIC;"
                          "GRANT EXECUTE ON FUNCTION s.f(integer) TO %1;")
        << QStringLiteral("GRANT EXECUTE ON FUNCTION \"s\".\"f\"(\"int4\") TO %1");
}

// The grants of one user (the user list's script) are statements the server takes: a procedure
// of PostgreSQL 11 and later is granted as a procedure.
void TestFObjectCmd::userGrantsOfRoutinesRunOnTheServer()
{
    QFETCH(QString, make);
    QFETCH(QString, grant);
    const QString role = FDb->name() + QStringLiteral("_u");
    QCOMPARE(FDb->exec(QStringLiteral("DROP ROLE IF EXISTS %1; CREATE ROLE %1 NOLOGIN;").arg(role) + make.arg(role)), QString());
    ScriptOption.Owner = 0;
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    FHost.Form->OutputGrant(role, QStringLiteral("%"), &buf, 2, QString(), QString());
    const QString script =
        QString::fromUtf16(reinterpret_cast<const char16_t *>(buf.data().constData()), buf.data().size() / 2);
    const QStringList lines = script.split(kEol, Qt::SkipEmptyParts);
    QVERIFY2(lines.contains(grant.arg(QuoteIdent(role))), qPrintable(script));
    // Every statement of the script runs.
    QString statements;
    for (const QString &line : lines)
        statements += line == QLatin1String(";") ? QStringLiteral(";\n") : line;
    const QString ran = FDb->exec(statements);
    QVERIFY2(ran.isEmpty(), qPrintable(ran + QStringLiteral("\n") + statements));
    FDb->exec(QStringLiteral("DROP SCHEMA s CASCADE; CREATE SCHEMA s; DROP ROLE %1;").arg(role));
}

void TestFObjectCmd::analyzeSQLAndExistence()
{
    Option.UseLowerName = false;
    QCOMPARE(KvAnalyzeSQL(QStringLiteral("s"), QStringLiteral("T1"), {QStringLiteral("a"), QStringLiteral("B")}),
             QStringLiteral("ANALYZE s.\"T1\" (a,\"B\")"));
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.t1 (a int); CREATE MATERIALIZED VIEW s.mv AS SELECT 1 AS x; CREATE VIEW s.v AS SELECT 1 AS x;")),
             QString());
    QVERIFY(KvAnalyzeTableExists(FHost.Form, QStringLiteral("s"), QStringLiteral("t1")));
    QVERIFY(KvAnalyzeTableExists(FHost.Form, QStringLiteral("s"), QStringLiteral("mv")));
    QVERIFY(!KvAnalyzeTableExists(FHost.Form, QStringLiteral("s"), QStringLiteral("v")));
    QVERIFY(!KvAnalyzeTableExists(FHost.Form, QStringLiteral("s"), QStringLiteral("nothing")));
}

void TestFObjectCmd::analyzeDialog()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.t1 (a int, b int); INSERT INTO s.t1 SELECT g, g FROM generate_series(1, 50) g;"
                                      "CREATE MATERIALIZED VIEW s.mv AS SELECT 1 AS x;")),
             QString());
    KvDialogAnswers shown;
    QStringList combo, columns;
    TfrmAnalyze::ExecHook() = [&](TfrmAnalyze *d) {
        for (int i = 0; i < d->cmbTableName->count(); ++i)
            combo << d->cmbTableName->itemText(i);
        d->chkColumn->setChecked(true);
        for (int i = 0; i < d->lstColumn->count(); ++i)
            columns << d->lstColumn->item(i)->text();
        d->btnOkClick(); // no column ticked
        d->lstColumn->item(1)->setCheckState(Qt::Checked);
        d->btnOkClick();
    };
    TfrmAnalyze::ShowWindow(FHost.Form, QStringLiteral("s"), QStringLiteral("t1"));
    TfrmAnalyze::ExecHook() = nullptr;
    QCOMPARE(combo, (QStringList{QStringLiteral("t1"), QStringLiteral("mv")}));
    QCOMPARE(columns, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    QCOMPARE(shown.texts, (QStringList{QStringLiteral("列を指定してください。"), QStringLiteral("統計情報の収集が完了しました。")}));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(attname, ',') FROM pg_stats WHERE schemaname = 's' AND tablename = 't1'")),
             QStringLiteral("b"));

    // A function selected alone: no table to choose.
    shown.clear();
    TfrmAnalyze::ExecHook() = [](TfrmAnalyze *d) { d->btnOkClick(); };
    TfrmAnalyze::ShowWindow(FHost.Form, QStringLiteral("s"), QStringLiteral("somefunction"));
    TfrmAnalyze::ExecHook() = nullptr;
    QCOMPARE(shown.texts, QStringList{QStringLiteral("テーブルを指定してください。")});
}

void TestFObjectCmd::analyzeEveryTableTheDialogOffers_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("table");
    QTest::newRow("partitioned table")
        << QStringLiteral("CREATE TABLE s.pt (a int, b int) PARTITION BY RANGE (a);"
                          "CREATE TABLE s.pt_1 PARTITION OF s.pt FOR VALUES FROM (0) TO (1000);"
                          "INSERT INTO s.pt SELECT g, g FROM generate_series(1, 50) g;")
        << QStringLiteral("pt");
    QTest::newRow("foreign table")
        << QStringLiteral("CREATE EXTENSION IF NOT EXISTS file_fdw; CREATE SERVER kv_an_srv FOREIGN DATA WRAPPER file_fdw;"
                          "CREATE FOREIGN TABLE s.ft (a int, b int) SERVER kv_an_srv OPTIONS (filename '/dev/null', format 'csv');")
        << QStringLiteral("ft");
    QTest::newRow("name that needs quotes")
        << QStringLiteral("CREATE TABLE s.\"Mixed Case\" (a int, b int); INSERT INTO s.\"Mixed Case\" VALUES (1, 1);")
        << QStringLiteral("Mixed Case");
}

// A table the dialog lists can be chosen, its columns offered and analysed.
void TestFObjectCmd::analyzeEveryTableTheDialogOffers()
{
    QFETCH(QString, setup);
    QFETCH(QString, table);
    QCOMPARE(FDb->exec(setup), QString());
    KvDialogAnswers shown;
    QStringList combo, columns;
    TfrmAnalyze::ExecHook() = [&](TfrmAnalyze *d) {
        for (int i = 0; i < d->cmbTableName->count(); ++i)
            combo << d->cmbTableName->itemText(i);
        d->chkColumn->setChecked(true);
        for (int i = 0; i < d->lstColumn->count(); ++i)
            columns << d->lstColumn->item(i)->text();
        if (d->lstColumn->count() > 1)
            d->lstColumn->item(1)->setCheckState(Qt::Checked);
        d->btnOkClick();
    };
    TfrmAnalyze::ShowWindow(FHost.Form, QStringLiteral("s"), table);
    TfrmAnalyze::ExecHook() = nullptr;
    FDb->exec(QStringLiteral("DROP SCHEMA s CASCADE; CREATE SCHEMA s; DROP SERVER IF EXISTS kv_an_srv;"));
    QVERIFY2(combo.contains(table), qPrintable(combo.join(QLatin1Char(','))));
    QCOMPARE(columns, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    QCOMPARE(shown.texts, QStringList{QStringLiteral("統計情報の収集が完了しました。")});
}

void TestFObjectCmd::analyzeSelectionStopsAtFailure()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.%1 (a int); INSERT INTO s.%1 VALUES (1); CREATE TABLE s.t3 (a int); INSERT INTO s.t3 VALUES (1);"
                                      "CREATE VIEW s.v AS SELECT 1 AS x; CREATE SEQUENCE s.q; CREATE FUNCTION s.f() RETURNS int LANGUAGE sql AS 'SELECT 1';")
                           .arg(KvQuoteName(kHostile))),
             QString());
    KvDialogAnswers shown;
    QList<int> deselected;
    bool modeless = false;
    TfrmAnalyze::ExecHook() = [&](TfrmAnalyze *d) {
        modeless = !d->Only() && !d->cmbTableName->isEnabled() && d->cmbTableName->currentText() == QStringLiteral("(複数選択)");
        d->btnOkClick();
    };
    TfrmAnalyze::ShowWindow(FHost.Form, QString(), QString(),
                            {TkvObjectRef{otTable, QStringLiteral("s"), kHostile, QString(), QString(), 0},
                             TkvObjectRef{otFunction, QStringLiteral("s"), QStringLiteral("f"), QString(), QString(), 0},
                             TkvObjectRef{otTable, QStringLiteral("s"), QStringLiteral("t3"), QString(), QString(), 0}},
                            [&](int i) { deselected << i; });
    TfrmAnalyze::ExecHook() = nullptr;
    QVERIFY(modeless);
    QCOMPARE(deselected, QList<int>{0});
    QCOMPARE(shown.texts.size(), 1);
    QVERIFY(shown.texts[0].startsWith(QStringLiteral("統計情報の集計に失敗しました。\r\n")));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_stats WHERE schemaname = 's' AND tablename = %1").arg(QuoteLiteral(kHostile))),
             QStringLiteral("1"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_stats WHERE schemaname = 's' AND tablename = 't3'")), QStringLiteral("0"));

    // Views and sequences analyze without error; each kind is tried on the server.
    shown.clear();
    QString error;
    QCOMPARE(KvAnalyzeObjects(FHost.Form,
                              {TkvObjectRef{otView, QStringLiteral("s"), QStringLiteral("v"), QString(), QString(), 0},
                               TkvObjectRef{otTable, QStringLiteral("s"), QStringLiteral("t3"), QString(), QString(), 0}},
                              {}, &error),
             2);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

// After a failure the dialog stays open; starting again goes on from the failed object and takes
// exactly the objects it analysed out of the list's selection.
void TestFObjectCmd::analyzeAgainAfterAFailureDeselectsTheRightRows()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.t1 (a int); CREATE TABLE s.t3 (a int);")), QString());
    KvDialogAnswers shown;
    QList<int> deselected;
    TfrmAnalyze::ExecHook() = [&](TfrmAnalyze *d) {
        d->btnOkClick(); // s.t2 does not exist yet
        QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.t2 (a int);")), QString());
        d->btnOkClick();
    };
    TfrmAnalyze::ShowWindow(FHost.Form, QString(), QString(),
                            {TkvObjectRef{otTable, QStringLiteral("s"), QStringLiteral("t1"), QString(), QString(), 0},
                             TkvObjectRef{otTable, QStringLiteral("s"), QStringLiteral("t2"), QString(), QString(), 0},
                             TkvObjectRef{otTable, QStringLiteral("s"), QStringLiteral("t3"), QString(), QString(), 0}},
                            [&](int i) { deselected << i; });
    TfrmAnalyze::ExecHook() = nullptr;
    QCOMPARE(deselected, (QList<int>{0, 1, 2}));
    QCOMPARE(shown.texts.size(), 2);
    QVERIFY(shown.texts[0].startsWith(QStringLiteral("統計情報の集計に失敗しました。\r\n")));
    QCOMPARE(shown.texts[1], QStringLiteral("統計情報の収集が完了しました。"));
}

KV_TEST_MAIN(TestFObjectCmd)
#include "test_fobjectcmd.moc"
