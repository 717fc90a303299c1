// Objects whose names are complete quoted identifiers ("v", quotes included) beside their twins
// without quotes (v), against the twin fixture: for views, materialized views, sequences,
// functions, procedures, types, aggregates and schemas the definition window reaches exactly the
// object it shows (a compile of its unchanged text leaves the server as it was and the twin where
// it was; its delete drops that object and no other), and the kind's script writer and bulk
// writer write text that, run where the object was dropped, gives back the same schema dump.
// Privileges go to a role whose name is a quoted identifier beside its twin without quotes.
#include "faggregate.h"
#include "fddlexec.h"
#include "fddlpreview.h"
#include "fdefine.h"
#include "fmview.h"
#include "fschema.h"
#include "fseq.h"
#include "fsource.h"
#include "fview.h"
#include "kvbulk_testutil.h"
#include "kvcommands.h"
#include "kvdialogs_testutil.h"
#include "kvdump_testutil.h"
#include "kvexec_testutil.h"
#include "kvmemo.h"
#include "kvobjects_testutil.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvstdctl.h"
#include "kvsub_types.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QDateTime>
#include <QTabWidget>

namespace {

// Name in double quotes, inner quotes doubled: how the tests name an object in their own SQL.
QString qi(const QString &Name)
{
    return QLatin1Char('"') + QString(Name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// The object id an expression such as to_regclass(...) gives, as text; "none" when it is gone.
QString oidOf(const KvTestDatabase &Db, const QString &Expression)
{
    return Db.scalar(QStringLiteral("SELECT coalesce((%1)::oid::text, 'none')").arg(Expression));
}

// The lines of one dump the other lacks, each marked with the side that has it.
QString dumpDifference(const QString &Expected, const QString &Got)
{
    const QStringList e = Expected.split(u'\n'), g = Got.split(u'\n');
    QStringList out;
    for (const QString &l : e)
        if (!g.contains(l))
            out << QStringLiteral("- ") + l;
    for (const QString &l : g)
        if (!e.contains(l))
            out << QStringLiteral("+ ") + l;
    return out.isEmpty() ? QStringLiteral("(the same lines in another order)") : out.join(u'\n');
}

// Every schema of the fixture and of the tests (tw, "tw", twe, "twe") with what they hold.
QString dumpAll(const KvTestDatabase &Db)
{
    return KvDumpSchema(Db, QStringLiteral("*tw*"));
}

} // namespace

class TestTwinNames : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void scriptWritersNameTheObject_data();
    void scriptWritersNameTheObject();
    void windowReachesTheObject_data();
    void windowReachesTheObject();
    void newObjectInTheChosenSchema_data();
    void newObjectInTheChosenSchema();

private:
    // The fixture, the roles' privileges and the comments, as every database of the test holds them.
    QString setupText() const;
    // A database of its own holding setupText (a copy of FTemplate), its catalogue read on one
    // kept session; null (the test failed) when it cannot be made.
    std::unique_ptr<KvTestDatabase> freshDatabase(const QString &Prefix) const;

    std::unique_ptr<KvTestDatabase> FTemplate; // setupText, which no session stays on, for freshDatabase
    std::unique_ptr<KvTestDatabase> FDb;
    std::unique_ptr<KvTestDatabase> FRowDb; // a row's own database, dropped after its windows closed
    KvWindowHost FHost;
    QString FRole; // the plain role; its twin is qi(FRole) as a name
    std::unique_ptr<KvDialogAnswers> FUnexpected;
};

void TestTwinNames::initTestCase()
{
    KvSubInitialize();
    KvRegisterViewWindow();
    KvRegisterMViewWindow();
    KvRegisterSequenceWindow();
    KvRegisterSourceWindow();
    KvRegisterAggregateWindow();
    KvRegisterSchemaWindow();
    // Roles are the server's: names of this run only.
    FRole = KvBulkRoleName(QStringLiteral("kvtw"));
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("twins"));
    KV_REQUIRE_DB(*FDb);
    QCOMPARE(FDb->exec(QStringLiteral("CREATE ROLE %1 NOLOGIN; CREATE ROLE %2 NOLOGIN")
                           .arg(qi(FRole), qi(qi(FRole)))),
             QString());
    QCOMPARE(FDb->exec(setupText()), QString());
    FTemplate = std::make_unique<KvTestDatabase>(QStringLiteral("twins_template"));
    KV_REQUIRE_DB(*FTemplate);
    QCOMPARE(FTemplate->exec(setupText()), QString());
}

void TestTwinNames::cleanupTestCase()
{
    // The other databases of the test are gone: the roles hold privileges in this one only.
    const QString roles = qi(FRole) + QStringLiteral(", ") + qi(qi(FRole));
    FTemplate.reset();
    KvBulkTearDown(FHost, FDb, {QStringLiteral("DROP OWNED BY ") + roles, QStringLiteral("DROP ROLE ") + roles});
}

void TestTwinNames::init()
{
    KvResetOptions();
    FUnexpected = std::make_unique<KvDialogAnswers>(IDCANCEL);
}

void TestTwinNames::cleanup()
{
    TfrmDDLPreview::ExecHook() = nullptr;
    FHost.Stop();
    FRowDb.reset();
    const QStringList unexpected = FUnexpected->texts;
    FUnexpected.reset();
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QLatin1Char('|'))));
}

QString TestTwinNames::setupText() const
{
    const QString plain = qi(FRole), quoted = qi(qi(FRole));
    return KvFixtureText(QStringLiteral("twin_names_fixture.sql")) + QStringLiteral(R"(
CREATE SCHEMA twe;
CREATE SCHEMA """twe""";
COMMENT ON SCHEMA """twe""" IS 'quoted twe';
GRANT USAGE ON SCHEMA """twe""" TO %2;
COMMENT ON VIEW tw."""v""" IS 'quoted v';
COMMENT ON COLUMN tw."""v"""."""c""" IS 'quoted c';
COMMENT ON VIEW tw.v IS 'plain v';
COMMENT ON MATERIALIZED VIEW tw."""mv""" IS 'quoted mv';
COMMENT ON FUNCTION tw."""f"""(integer) IS 'quoted f';
COMMENT ON FUNCTION tw.f(integer) IS 'plain f';
COMMENT ON PROCEDURE tw."""p"""(integer) IS 'quoted p';
COMMENT ON TYPE tw."""en""" IS 'quoted en';
COMMENT ON TYPE tw.ty IS 'plain ty';
COMMENT ON AGGREGATE tw."""agg"""(integer) IS 'quoted agg';
GRANT EXECUTE ON FUNCTION tw."""f"""(integer) TO %2;
GRANT EXECUTE ON FUNCTION tw.f(integer) TO %1;
GRANT EXECUTE ON PROCEDURE tw."""p"""(integer) TO %2 WITH GRANT OPTION;
GRANT EXECUTE ON FUNCTION tw.g(tw."""ty""") TO %2;
REVOKE ALL ON TYPE tw."""en""" FROM PUBLIC;
GRANT USAGE ON TYPE tw."""en""" TO %2;
GRANT USAGE ON TYPE tw.en TO %1;
GRANT USAGE ON TYPE tw."""ty""" TO %2;
GRANT USAGE ON TYPE tw.ty TO %1;
GRANT EXECUTE ON FUNCTION tw."""agg"""(integer) TO %2;
)")
        .arg(plain, quoted);
}

std::unique_ptr<KvTestDatabase> TestTwinNames::freshDatabase(const QString &Prefix) const
{
    if (!FTemplate) {
        QTest::qFail("no template database", __FILE__, __LINE__);
        return nullptr;
    }
    auto db = std::make_unique<KvTestDatabase>(Prefix, FTemplate->name());
    if (!db->ok()) {
        QTest::qFail(qPrintable(QStringLiteral("test database: ") + db->error()), __FILE__, __LINE__);
        return nullptr;
    }
    db->keepSession();
    return db;
}

// One object of every kind the object windows write: its kind, name, the expression of its
// object id (its twin's), the hand-written drop that takes it out of a copy of the database and
// what that drop took with it, written again by hand.
void TestTwinNames::scriptWritersNameTheObject_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("oid");
    QTest::addColumn<QString>("drop");
    QTest::addColumn<QString>("restore");
    QTest::newRow("view \"v\"") << int(otView) << "\"v\"" << "to_regclass('tw.\"\"\"v\"\"\"')"
                                << "DROP VIEW tw.\"\"\"v\"\"\"" << "";
    QTest::newRow("view v reading \"t\"") << int(otView) << "v" << "to_regclass('tw.v')" << "DROP VIEW tw.v" << "";
    QTest::newRow("materialized view \"mv\"") << int(otMView) << "\"mv\"" << "to_regclass('tw.\"\"\"mv\"\"\"')"
                                              << "DROP MATERIALIZED VIEW tw.\"\"\"mv\"\"\"" << "";
    QTest::newRow("sequence \"s\"") << int(otSequence) << "\"s\"" << "to_regclass('tw.\"\"\"s\"\"\"')"
                                    << "DROP SEQUENCE tw.\"\"\"s\"\"\"" << "";
    QTest::newRow("function \"f\"") << int(otFunction) << "\"f\"" << "to_regprocedure('tw.\"\"\"f\"\"\"(integer)')"
                                    << "DROP FUNCTION tw.\"\"\"f\"\"\"(integer)" << "";
    QTest::newRow("function f") << int(otFunction) << "f" << "to_regprocedure('tw.f(integer)')"
                                << "DROP FUNCTION tw.f(integer)" << "";
    QTest::newRow("procedure \"p\"") << int(otProcedure) << "\"p\"" << "to_regprocedure('tw.\"\"\"p\"\"\"(integer)')"
                                     << "DROP PROCEDURE tw.\"\"\"p\"\"\"(integer)" << "";
    QTest::newRow("function g of type \"ty\"") << int(otFunction) << "g" << "to_regprocedure('tw.g(tw.\"\"\"ty\"\"\")')"
                                               << "DROP FUNCTION tw.g(tw.\"\"\"ty\"\"\")" << "";
    QTest::newRow("enum \"en\"") << int(otType) << "\"en\"" << "to_regtype('tw.\"\"\"en\"\"\"')"
                                 << "DROP TYPE tw.\"\"\"en\"\"\"" << "";
    QTest::newRow("enum en") << int(otType) << "en" << "to_regtype('tw.en')" << "DROP TYPE tw.en" << "";
    QTest::newRow("composite \"ty\"") << int(otType) << "\"ty\"" << "to_regtype('tw.\"\"\"ty\"\"\"')"
                                      << "DROP TYPE tw.\"\"\"ty\"\"\" CASCADE"
                                      << "CREATE FUNCTION tw.g(x tw.\"\"\"ty\"\"\") RETURNS integer LANGUAGE sql AS 'SELECT 1';"
                                         "GRANT EXECUTE ON FUNCTION tw.g(tw.\"\"\"ty\"\"\") TO {quoted role}";
    QTest::newRow("composite ty with attribute \"b\"") << int(otType) << "ty" << "to_regtype('tw.ty')" << "DROP TYPE tw.ty CASCADE"
                                                       << "CREATE FUNCTION tw.g(x tw.ty) RETURNS integer LANGUAGE sql AS 'SELECT 2'";
    QTest::newRow("aggregate \"agg\"") << int(otAggregate) << "\"agg\"" << "to_regprocedure('tw.\"\"\"agg\"\"\"(integer)')"
                                       << "DROP AGGREGATE tw.\"\"\"agg\"\"\"(integer)" << "";
}

void TestTwinNames::scriptWritersNameTheObject()
{
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(QString, oid);
    QFETCH(QString, drop);
    QFETCH(QString, restore);
    restore.replace(QStringLiteral("{quoted role}"), qi(qi(FRole)));
    FHost.Start(*FDb, QStringLiteral("tw"));
    QVERIFY(FHost.Form);
    ScriptOption.Owner = 0; // names always qualified
    TkvObjectRequest request;
    request.ObjectType = kind;
    request.Schema = QStringLiteral("tw");
    request.ObjectName = name;
    if (kind == otFunction || kind == otProcedure || kind == otAggregate)
        request.OID = oidOf(*FDb, oid).toUInt();
    QVERIFY(oidOf(*FDb, oid) != QLatin1String("none"));
    const QString expected = dumpAll(*FDb);
    QVERIFY(!expected.startsWith(QLatin1Char('<')));

    const QStringList single = KvScriptWriter(kind)(FHost.Form, request);
    const QList<TkvBulkScript> bulk = KvBulkScriptWriter(kind)(FHost.Form, {request});
    QCOMPARE(bulk.size(), 1);
    QVERIFY2(bulk.first().Error.isEmpty(), qPrintable(bulk.first().Error));
    for (const auto &[writer, lines] : {std::pair{QStringLiteral("script writer"), single},
                                        std::pair{QStringLiteral("bulk writer"), bulk.first().Lines}}) {
        // The object dropped from a copy and written again from the script.
        std::unique_ptr<KvTestDatabase> target = freshDatabase(QStringLiteral("twinsrt"));
        QVERIFY(target);
        QCOMPARE(target->exec(drop), QString());
        QCOMPARE(oidOf(*target, oid), QStringLiteral("none"));
        const QString text = kvobj::scriptText(lines, QStringLiteral("tw"));
        QVERIFY2(target->exec(text).isEmpty(), qPrintable(writer + u'\n' + target->exec(text) + u'\n' + text));
        if (!restore.isEmpty())
            QCOMPARE(target->exec(restore), QString());
        const QString got = dumpAll(*target);
        QVERIFY2(got == expected, qPrintable(writer + QStringLiteral(" wrote:\n") + text + QStringLiteral("\ndump differs:\n") +
                                             dumpDifference(expected, got)));
    }
}

// The object a window shows and its twin: kind, schema, name, the expressions of both object ids,
// and whether the unchanged text replaces the object in place (same id) or makes it again.
void TestTwinNames::windowReachesTheObject_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("oid");
    QTest::addColumn<QString>("twin");
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("view") << int(otView) << "tw" << "\"v\"" << "to_regclass('tw.\"\"\"v\"\"\"')" << "to_regclass('tw.v')" << true;
    QTest::newRow("materialized view") << int(otMView) << "tw" << "\"mv\"" << "to_regclass('tw.\"\"\"mv\"\"\"')"
                                       << "to_regclass('tw.mv')" << false;
    QTest::newRow("sequence") << int(otSequence) << "tw" << "\"s\"" << "to_regclass('tw.\"\"\"s\"\"\"')" << "to_regclass('tw.s')"
                              << false;
    QTest::newRow("function") << int(otFunction) << "tw" << "\"f\"" << "to_regprocedure('tw.\"\"\"f\"\"\"(integer)')"
                              << "to_regprocedure('tw.f(integer)')" << true;
    QTest::newRow("procedure") << int(otProcedure) << "tw" << "\"p\"" << "to_regprocedure('tw.\"\"\"p\"\"\"(integer)')"
                               << "to_regprocedure('tw.p(integer)')" << true;
    QTest::newRow("function of a quoted type") << int(otFunction) << "tw" << "g" << "to_regprocedure('tw.g(tw.\"\"\"ty\"\"\")')"
                                               << "to_regprocedure('tw.g(tw.ty)')" << true;
    QTest::newRow("type") << int(otType) << "tw" << "\"en\"" << "to_regtype('tw.\"\"\"en\"\"\"')" << "to_regtype('tw.en')" << false;
    QTest::newRow("aggregate") << int(otAggregate) << "tw" << "\"agg\"" << "to_regprocedure('tw.\"\"\"agg\"\"\"(integer)')"
                               << "to_regprocedure('tw.agg(integer)')" << false;
    QTest::newRow("schema") << int(otSchema) << "" << "\"twe\"" << "to_regnamespace('\"\"\"twe\"\"\"')"
                            << "to_regnamespace('twe')" << false;
}

void TestTwinNames::windowReachesTheObject()
{
    QFETCH(int, kind);
    QFETCH(QString, schema);
    QFETCH(QString, name);
    QFETCH(QString, oid);
    QFETCH(QString, twin);
    QFETCH(bool, inPlace);
    // Every row changes the server: a database of its own.
    FRowDb = freshDatabase(QStringLiteral("twinswin"));
    QVERIFY(FRowDb);
    KvTestDatabase *db = FRowDb.get();
    const QString before = dumpAll(*db);
    const QString objectOid = oidOf(*db, oid), twinOid = oidOf(*db, twin);
    QVERIFY(objectOid != QLatin1String("none") && twinOid != QLatin1String("none") && objectOid != twinOid);
    FHost.Start(*db, QStringLiteral("tw"));
    QVERIFY(FHost.Form);
    // The execution window stays until the closer has seen its run.
    Option.CloseDDL = false;
    const bool routine = kind == otFunction || kind == otProcedure || kind == otAggregate;

    auto *w = FHost.Open<TkvDefineForm>(kind, schema, name, omSource, routine ? objectOid.toUInt() : 0);
    QVERIFY(w);
    QVERIFY(w->txtSource);
    w->pagObject->setCurrentWidget(w->tabSource);
    QVERIFY(!w->txtSource->text().trimmed().isEmpty());
    {
        // The text as the window wrote it, compiled as if the user had typed it.
        w->txtSource->setText(w->txtSource->text());
        TfrmDDLPreview::ExecHook() = [](TfrmDDLPreview *) { return int(QDialog::Accepted); };
        KvDialogAnswers yes(IDYES);
        KvExecCloser closer;
        w->Compile(w->actCompile);
        // It ran (through the execution window or at once) and succeeded: nothing is left to compile.
        QVERIFY2(closer.Closed > 0 || yes.shown(QStringLiteral("コンパイルは正常に終了しました。")),
                 qPrintable(yes.texts.join(u'|') + u'\n' + closer.Log));
        QVERIFY2(!w->Modified(), qPrintable(yes.texts.join(u'|') + u'\n' + closer.Log));
    }
    QCOMPARE(oidOf(*db, twin), twinOid);
    if (inPlace)
        QCOMPARE(oidOf(*db, oid), objectOid);
    else
        QVERIFY(oidOf(*db, oid) != QLatin1String("none"));
    const QString after = dumpAll(*db);
    QVERIFY2(after == before, qPrintable(dumpDifference(before, after)));
    FHost.CloseAll();
    FHost.Form = FHost.Connect(*db, QStringLiteral("tw"));

    // Delete from a window opened again (a re-made object has another id).
    const QString nowOid = oidOf(*db, oid);
    w = FHost.Open<TkvDefineForm>(kind, schema, name, omDefine, routine ? nowOid.toUInt() : 0);
    QVERIFY(w);
    {
        KvDialogAnswers yes(IDYES);
        QVERIFY2(w->DeleteObject(), qPrintable(yes.texts.join(u'|')));
    }
    QCOMPARE(oidOf(*db, oid), QStringLiteral("none"));
    QCOMPARE(oidOf(*db, twin), twinOid);
}

// A new object's text names the schema chosen from the schema box exactly: the schema "tw"
// (quotes included) of the box's list, not tw, both when the text is first written and when the
// box changes afterwards. Body completes the text so that it compiles; Made is the object's id
// expression in "tw", Twin the same name in tw.
void TestTwinNames::newObjectInTheChosenSchema_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("schemaLater");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("made");
    QTest::addColumn<QString>("twin");
    const QString rel = QStringLiteral("to_regclass('%1.\"nw\"')");
    const QString fn = QStringLiteral("to_regprocedure('%1.\"nw\"(integer)')");
    const QString quotedTw = QStringLiteral("\"\"\"tw\"\"\"");
    for (bool later : {false, true}) {
        const QString when = later ? QStringLiteral(", schema chosen afterwards") : QString();
        QTest::newRow(qPrintable(QStringLiteral("view") + when))
            << int(otView) << later << " AS\nSELECT" << " AS\nSELECT 1 AS x" << rel.arg(quotedTw) << rel.arg("tw");
        QTest::newRow(qPrintable(QStringLiteral("materialized view") + when))
            << int(otMView) << later << "\nAS SELECT" << "\nAS SELECT 1 AS x" << rel.arg(quotedTw) << rel.arg("tw");
        QTest::newRow(qPrintable(QStringLiteral("function") + when))
            << int(otFunction) << later << "() /* (引数, 引数...) */\nRETURNS -- 戻り値のデータ型"
            << "(a integer)\nRETURNS integer" << fn.arg(quotedTw) << fn.arg("tw");
        QTest::newRow(qPrintable(QStringLiteral("aggregate") + when))
            << int(otAggregate) << later << "() /* (引数, 引数...) */"
            << "(integer) (SFUNC = tw.sfunc, STYPE = integer)" << fn.arg(quotedTw) << fn.arg("tw");
    }
}

void TestTwinNames::newObjectInTheChosenSchema()
{
    QFETCH(int, kind);
    QFETCH(bool, schemaLater);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, made);
    QFETCH(QString, twin);
    FRowDb = freshDatabase(QStringLiteral("twinsnew"));
    QVERIFY(FRowDb);
    KvTestDatabase *db = FRowDb.get();
    FHost.Start(*db, QStringLiteral("tw"));
    QVERIFY(FHost.Form);
    Option.CloseDDL = false;
    const QString quoted = QStringLiteral("\"tw\"");
    auto *w = FHost.Open<TkvDefineForm>(kind, QStringLiteral("tw"), QString(),
                                        kind == otFunction ? omSource : omDefine);
    QVERIFY(w);
    QVERIFY(w->IsNew());
    QVERIFY(w->cmbSchema->findText(quoted) >= 0);
    auto leave = [&](bool schemaBox) {
        if (auto *v = qobject_cast<TkvViewForm *>(w))
            v->txtNameExit(schemaBox);
        else if (auto *f = qobject_cast<TfrmSource *>(w))
            f->txtNameExit(schemaBox);
        else if (auto *a = qobject_cast<TfrmAggregate *>(w))
            a->txtNameExit();
    };
    if (!schemaLater)
        w->cmbSchema->setCurrentIndex(w->cmbSchema->findText(quoted));
    w->txtName->setText(QStringLiteral("nw"));
    leave(false);
    if (schemaLater) {
        QVERIFY2(w->txtSource->text().contains(QStringLiteral("\"tw\".\"nw\"")), qPrintable(w->txtSource->text()));
        w->cmbSchema->setFocus();
        w->cmbSchema->setCurrentIndex(w->cmbSchema->findText(quoted));
        leave(true);
    }
    QString text = w->txtSource->text();
    const QString head = QStringLiteral("\"\"\"tw\"\"\".\"nw\"");
    QVERIFY2(text.contains(head + from), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("\"tw\".\"nw\"")), qPrintable(text));
    // Of an aggregate's three forms the first header alone is kept, completed.
    if (kind == otAggregate)
        text = text.mid(text.indexOf(QStringLiteral("CREATE AGGREGATE"))).section(QLatin1Char('\n'), 0, 0);
    text.replace(from, to);
    w->txtSource->setText(text);
    TfrmDDLPreview::ExecHook() = [](TfrmDDLPreview *) { return int(QDialog::Accepted); };
    KvDialogAnswers yes(IDYES);
    KvExecCloser closer;
    w->Compile(w->actCompile);
    QVERIFY2(oidOf(*db, made) != QLatin1String("none"), qPrintable(text + u'\n' + yes.texts.join(u'|') + u'\n' + closer.Log));
    QCOMPARE(oidOf(*db, twin), QStringLiteral("none"));
}

KV_TEST_MAIN(TestTwinNames)
#include "test_twin_names.moc"
