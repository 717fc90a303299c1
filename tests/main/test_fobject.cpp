// The connection window's session: connecting, version, search path, registration with the main
// window, statement services and closing, against the real server.
#include "fmain.h"
#include "fobject.h"
#include "fobject_schema.h"
#include "fexp.h"
#include "fsql.h"
#include "ftable.h"
#include "kvdialogs_testutil.h"
#include "kvdbgrid.h"
#include "kvmemo.h"
#include "kvcomctrls.h"
#include "kvevents.h"
#include "kvsub_codeassist.h"
#include "kvsub_codeassist_cache.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvimages.h"
#include "kvsub_options.h"
#include "kvrealinput.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTcpServer>
#include <QThread>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <unistd.h>

namespace {

// A child window that counts the connection-change messages it receives.
class Listener : public QWidget {
public:
    int dbChanges = 0;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == KvEventType(KV_WM_DBCHANGE)) {
            ++dbChanges;
            return true;
        }
        return QWidget::event(e);
    }
};

// An editor as the completion lookups see it: a fixed word left of the caret; the candidates
// are collected.
struct TAssistTarget : TkvCodeAssistTarget {
    QString word;
    QStringList items;
    bool CodeAssistOpen() const override { return false; }
    QString GetCodeAssistToken() override { return word; }
    QString CodeAssistText() const override { return word; }
    QStringList CodeAssistReserveWords() const override { return {}; }
    void CreateCodeAssist(int, int, const QString &, const QString &) override { items.clear(); }
    void AddCodeAssistItem(const QString &Caption, const QString &, int) override { items << Caption; }
    void ShowCodeAssistItems(const QString &, bool) override {}
    void CloseCodeAssist() override {}
};

} // namespace

class TestFObject : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void versionText_data();
    void versionText();
    void connectRegistersWindow();
    void missingSchemaTakesTheSessionSchema();
    void logonSchemaChoice_data();
    void logonSchemaChoice();
    void logonSchemaOfTheSession_data();
    void logonSchemaOfTheSession();
    void reconnectKeepsTheLogonSchemaRule_data();
    void reconnectKeepsTheLogonSchemaRule();
    void badPasswordLeavesNoWindow();
    void timeoutSaysSoAndAborts();
    void explicitTransactions();
    void sameKeyWindowsSelectTheirOwnSession();
    void scriptOverload_data();
    void scriptOverload();
    void openSqlWithValues();
    void catalogueLists();
    void dataTypeList();
    void verStr();
    void reloadReadsCompletionAfresh();
    void commandsAndTreeShowTheirImages();
    void lostConnectionSaidOnceAndLoggedOnAgain_data();
    void lostConnectionSaidOnceAndLoggedOnAgain();
    void failedLogonAgainIsOfferedAgain();
    void sessionLostDuringAFetchLogsOnAtTheFirstAnswer();
    void sessionLostWhileScrollingSaysWhyOnce();

private:
    TfrmObject *open(const QString &schema = QStringLiteral("public"), const QString &password = QString());
    std::unique_ptr<KvTestDatabase> FDb;
    std::unique_ptr<KvTestDatabase> FDbBare; // a database whose public schema was dropped
    KvWindowHost FHost;
};

namespace {

const char *const kLogonUser = "kvt_logon";
const char *const kLogonPassword = "kvt_logon_pw";

// The schema of the table Name as the server has it, seen from Db's own session.
QString schemaOfTable(const KvTestDatabase &Db, const QString &Name)
{
    return Db.scalar(QStringLiteral("SELECT n.nspname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                    "WHERE c.relname = '%1'")
                         .arg(Name));
}

QString quoted(QString Name)
{
    return QLatin1Char('"') + Name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

} // namespace

void TestFObject::initTestCase()
{
    KvSubInitialize();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("fobject"));
    KV_REQUIRE_DB(*FDb);
    QCOMPARE(FDb->exec(QStringLiteral("CREATE SCHEMA app; CREATE SCHEMA \"Mixed\";"
                                      "CREATE TABLE app.t1 (a int); CREATE TABLE app.t2 (a int); CREATE VIEW app.v1 AS SELECT 1 AS x;"
                                      "CREATE TYPE app.mood AS ENUM ('a', 'b'); CREATE TABLE app.date (x int);"
                                      "CREATE ROLE kvt_group NOLOGIN;")),
             QString());
    // Schemas that sort before public, and a user whose own search_path names shop.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE SCHEMA aaa; CREATE SCHEMA \"Abc\"; CREATE SCHEMA shop;"
                                      "DROP ROLE IF EXISTS %1; CREATE ROLE %1 LOGIN PASSWORD '%2';"
                                      "GRANT USAGE, CREATE ON SCHEMA shop TO %1;"
                                      "ALTER ROLE %1 IN DATABASE %3 SET search_path = shop;")
                           .arg(QLatin1String(kLogonUser), QLatin1String(kLogonPassword), quoted(FDb->name()))),
             QString());
    FDbBare = std::make_unique<KvTestDatabase>(QStringLiteral("fobject_bare"));
    KV_REQUIRE_DB(*FDbBare);
    QCOMPARE(FDbBare->exec(QStringLiteral("DROP SCHEMA public; CREATE SCHEMA zeta; CREATE SCHEMA shop;")), QString());
    KvRegisterTableWindow();
    KvRegisterExpWindow();
}

void TestFObject::cleanupTestCase()
{
    FHost.Stop();
    FDb->exec(QStringLiteral("DROP ROLE IF EXISTS kvt_group"));
    FDb->exec(QStringLiteral("DROP OWNED BY %1; DROP ROLE IF EXISTS %1").arg(QLatin1String(kLogonUser)));
    FDbBare.reset();
    FDb.reset();
    KvSubFinalize();
}

void TestFObject::init()
{
    KvResetOptions();
    FHost.StartMain();
}

void TestFObject::cleanup()
{
    FHost.Stop();
}

TfrmObject *TestFObject::open(const QString &schema, const QString &password)
{
    return FHost.Connect(*FDb, schema, QString(), password);
}

void TestFObject::versionText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("dbVer");
    QTest::addColumn<bool>("linux");
    QTest::newRow("9.4.5 linux") << "PostgreSQL 9.4.5 on x86_64-pc-linux-gnu, compiled by gcc" << 90405 << true;
    QTest::newRow("two-part version is newest") << "PostgreSQL 10.3, compiled by Visual C++ build 1800, 64-bit" << 999999 << false;
    QTest::newRow("current server") << "PostgreSQL 15.18 (Debian 15.18-0+deb12u1) on x86_64-pc-linux-gnu" << 999999 << true;
    QTest::newRow("advanced server four parts") << "EnterpriseDB 9.5.0.5 on x86_64-pc-linux-gnu, compiled by gcc" << 90500 << true;
    QTest::newRow("beta") << "PostgreSQL 9.6beta1 on x86_64-pc-linux-gnu" << 90600 << true;
    QTest::newRow("rc") << "PostgreSQL 9.5rc1 on x86_64" << 90500 << false;
    QTest::newRow("no end after token") << "PostgreSQL 9.4.5" << 999999 << false;
}

void TestFObject::versionText()
{
    QFETCH(QString, text);
    QFETCH(int, dbVer);
    QFETCH(bool, linux);
    bool lin = !linux;
    QCOMPARE(VersionNumber(ParseServerVersion(text, &lin)), dbVer);
    QCOMPARE(lin, linux);
}

void TestFObject::connectRegistersWindow()
{
    auto *other = new Listener;
    FHost.Main->AddChild(other);
    TfrmObject *f = open(QStringLiteral("app"));
    QVERIFY(f->dbsMain->Connected());
    QCOMPARE(f->DBName, FDb->name());
    QCOMPARE(f->DBVer, 999999); // "15.x" has two parts
    QVERIFY(f->ServerVersion >= 150000);
    QVERIFY(!f->g_bPostgresPlus);
    QCOMPARE(f->MYSID, f->dbsMain->BackendPID());
    const QString key = FDb->server().user + QStringLiteral(" @ ") + FDb->name() + QStringLiteral("/")
                        + FDb->server().host + QStringLiteral(":") + FDb->server().port;
    QCOMPARE(f->ConnectionKey(), key);
    QCOMPARE(f->windowTitle(), QStringLiteral("オブジェクトリスト - ") + key);
    // The combo names it and it is the current connection; every child heard of it.
    QCOMPARE(FHost.Main->cmbDBName->currentText(), key);
    QCOMPARE(FHost.Main->CurrentForm(), f);
    QCOMPARE(FHost.Main->GetDBForm(key), f);
    QCOMPARE(other->dbChanges, 1);
    // The task button carries the user and the database (each cut after 16 characters), the hint
    // the whole caption.
    QVERIFY(f->TaskButton());
    auto cut = [](const QString &Name) { return Name.size() > 16 ? Name.left(16) + QChar(0x2026) : Name; };
    QCOMPARE(f->TaskButton()->text(), cut(f->dbsMain->Param(QStringLiteral("User_Name"))) + QStringLiteral(" @ ")
                                          + cut(f->dbsMain->Param(QStringLiteral("Database"))));
    QCOMPARE(f->TaskButton()->toolTip(), f->windowTitle());
    // The search path follows the logon schema.
    QCOMPARE(f->OpenSQL(QStringLiteral("SHOW search_path"))->AsString(0), QStringLiteral("app"));
    // Closing removes the item and tells the other windows.
    FHost.Main->SubWindowOf(f)->close();
    QCOMPARE(FHost.Main->cmbDBName->count(), 0);
    QVERIFY(!FHost.Main->CurrentForm());
    QCOMPARE(other->dbChanges, 2);
}

void TestFObject::missingSchemaTakesTheSessionSchema()
{
    // "App" in another case does not exist: the session's own schema takes its place, not the
    // first name of the list.
    TfrmObject *f = open(QStringLiteral("APP"));
    QCOMPARE(f->Schema(), QStringLiteral("public"));
    QCOMPARE(f->OpenSQL(QStringLiteral("SELECT current_schema()"))->AsString(0), QStringLiteral("public"));
    QStringList schemas;
    f->GetSchemaInfo(schemas, true);
    QVERIFY(schemas.contains(QStringLiteral("pg_catalog")));
    QVERIFY(schemas.contains(QStringLiteral("information_schema")));
    QVERIFY(schemas.contains(QStringLiteral("Mixed")));
    QVERIFY(schemas.contains(QStringLiteral("app")));
}

void TestFObject::logonSchemaChoice_data()
{
    QTest::addColumn<QStringList>("schemas");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("session"); // current_schema() of the new session
    QTest::addColumn<QString>("expected");
    const QStringList withPublic{"Abc", "aaa", "information_schema", "pg_catalog", "pg_temp", "pg_toast", "public", "shop"};
    const QStringList bare{"information_schema", "pg_catalog", "pg_toast", "pg_toast_temp", "shop", "zeta"};
    QTest::newRow("given and listed") << withPublic << "shop" << "public" << "shop";
    QTest::newRow("given mixed case, listed") << withPublic << "Abc" << "public" << "Abc";
    QTest::newRow("given a system schema by name") << withPublic << "pg_catalog" << "public" << "pg_catalog";
    QTest::newRow("none given") << withPublic << "" << "public" << "public";
    QTest::newRow("given in another case") << withPublic << "SHOP" << "public" << "public";
    QTest::newRow("the user's own path") << withPublic << "" << "shop" << "shop";
    QTest::newRow("no current schema") << bare << "" << "" << "shop";
    QTest::newRow("current schema a system one") << bare << "" << "pg_catalog" << "shop";
    QTest::newRow("current schema not listed") << bare << "" << "gone" << "shop";
    QTest::newRow("only system schemas") << QStringList{"information_schema", "pg_catalog", "pg_toast"} << "" << "" << "";
    QTest::newRow("nothing listed") << QStringList() << "x" << "" << "x";
}

void TestFObject::logonSchemaChoice()
{
    QFETCH(QStringList, schemas);
    QFETCH(QString, given);
    QFETCH(QString, session);
    QFETCH(QString, expected);
    QCOMPARE(KvChooseLogonSchema(schemas, given, session), expected);
    for (const char *system : {"pg_catalog", "information_schema", "pg_toast", "pg_temp_3", "pg_toast_temp_3", "pg_temp"})
        QVERIFY2(KvIsSystemSchema(QLatin1String(system)), system);
    for (const char *own : {"public", "shop", "Abc", "pgx", "PG_CATALOG", "information"})
        QVERIFY2(!KvIsSystemSchema(QLatin1String(own)), own);
}

// Logged on with no schema (or one the database lacks), the session works where the server puts
// the user: current_schema(), a table made in the SQL window, the new-table window and the
// backup of the main window all take it; never the first system schema of the list. A schema
// given that exists is used as named.
void TestFObject::logonSchemaOfTheSession_data()
{
    QTest::addColumn<bool>("bare"); // the database without public
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no schema given") << false << "" << "" << "public";
    QTest::newRow("schema in another case") << false << "" << "SHOP" << "public";
    QTest::newRow("schema given") << false << "" << "shop" << "shop";
    QTest::newRow("mixed-case schema given") << false << "" << "Abc" << "Abc";
    QTest::newRow("no schema, the user's own search_path") << false << kLogonUser << "" << "shop";
    QTest::newRow("no schema, public dropped") << true << "" << "" << "shop";
}

void TestFObject::logonSchemaOfTheSession()
{
    QFETCH(bool, bare);
    QFETCH(QString, user);
    QFETCH(QString, given);
    QFETCH(QString, expected);
    const KvTestDatabase &db = bare ? *FDbBare : *FDb;
    TfrmObject *f = FHost.Connect(db, given, user, user.isEmpty() ? QString() : QLatin1String(kLogonPassword));
    QVERIFY(f);
    QCOMPARE(f->LogonSchema(), expected);
    QCOMPARE(f->OpenSQL(QStringLiteral("SELECT current_schema()"))->AsString(0), expected);
    f->qryExec->Close();

    // A table made in the SQL window without a schema lands in it.
    auto *sql = new TfrmSQL(f);
    sql->txtSQL->setText(QStringLiteral("create table kv_landed (a int)"));
    {
        KvDialogAnswers shown;
        sql->actExecExecute();
        QVERIFY2(!shown.texts.join(QLatin1Char('\n')).contains(QLatin1String("ERROR")), qPrintable(shown.texts.join(QLatin1Char('\n'))));
    }
    QCOMPARE(schemaOfTable(db, QStringLiteral("kv_landed")), expected);
    QCOMPARE(db.exec(QStringLiteral("DROP TABLE %1.kv_landed").arg(quoted(expected))), QString());

    // The new-table window proposes it.
    QVERIFY(f->ObjectAction(QStringLiteral("actNewTable"))->isEnabled());
    f->ObjectAction(QStringLiteral("actNewTable"))->trigger();
    QCOMPARE(FHost.Count<TfrmTable>(), 1);
    TfrmTable *table = FHost.Windows<TfrmTable>().first();
    auto *schemaBox = table->findChild<QComboBox *>(QStringLiteral("cmbSchema"));
    QVERIFY(schemaBox);
    QCOMPARE(table->Schema(), expected);
    // The box may show the name folded to lower case; it stands for the schema as named.
    QCOMPARE(table->ChosenSchema(schemaBox->currentText()), expected);

    // The main window's backup command chooses it.
    {
        KvDialogAnswers quiet;
        QVERIFY(KvRunWindowCommand(QStringLiteral("actAdminExport"), f, FHost.Main->CommandArgs(QStringLiteral("actAdminExport"))));
    }
    QCOMPARE(FHost.Count<TfrmExp>(), 1);
    TfrmExp *exp = FHost.Windows<TfrmExp>().first();
    QCOMPARE(exp->lstSelect->topLevelItemCount(), 1);
    QCOMPARE(exp->lstSelect->topLevelItem(0)->text(0), expected);
}

void TestFObject::badPasswordLeavesNoWindow()
{
    try {
        open(QStringLiteral("public"), QStringLiteral("nope"));
        QFAIL("connected with a wrong password");
    } catch (const EkvDBError &e) {
        QVERIFY(e.text().contains(QLatin1String("password authentication failed")));
    }
    QCOMPARE(FHost.Main->cmbDBName->count(), 0);
    QCOMPARE(FHost.Main->ChildWindows().size(), 0);
    QVERIFY(FHost.Main->tolTask->actions().isEmpty());
}

void TestFObject::timeoutSaysSoAndAborts()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    silent.pauseAccepting();
    KvDialogAnswers shown;
    // The connect waits at most "LoginTimeout" seconds; keep the test short by a silent listener
    // that never answers the greeting.
    try {
        new TfrmObject(FHost.Main.get(), QStringLiteral("127.0.0.1"), QString::number(silent.serverPort()), QStringLiteral("x"),
                       QStringLiteral("public"), QStringLiteral("x"), QStringLiteral("x"));
        QFAIL("connected to a silent listener");
    } catch (const EkvAbort &) {
    }
    QCOMPARE(shown.texts, QStringList{QStringLiteral("タイムアウト時間が過ぎました。")});
    QCOMPARE(FHost.Main->cmbDBName->count(), 0);
}

void TestFObject::explicitTransactions()
{
    Option.UpdateToCommit = false;
    TfrmObject *f = open(QStringLiteral("app"));
    QVERIFY(f->dbsMain->InTransaction()); // "BEGIN" after connecting
    f->ExecuteSQL(QStringLiteral("INSERT INTO app.t1 VALUES (42)"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM app.t1")), QStringLiteral("0"));
    FHost.Main->SubWindowOf(f)->close(); // "ROLLBACK" at close
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM app.t1")), QStringLiteral("0"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                                        "AND pid <> pg_backend_pid() AND application_name <> ''")),
             QStringLiteral("0"));
}

void TestFObject::sameKeyWindowsSelectTheirOwnSession()
{
    TfrmObject *a = open(QStringLiteral("app"));
    TfrmObject *b = open(QStringLiteral("app"));
    QCOMPARE(a->ConnectionKey(), b->ConnectionKey());
    QCOMPARE(FHost.Main->cmbDBName->count(), 2);
    FHost.Main->mdiArea->setActiveSubWindow(FHost.Main->SubWindowOf(a));
    a->FormActivate();
    QCOMPARE(FHost.Main->CurrentForm(), a);
    FHost.Main->mdiArea->setActiveSubWindow(FHost.Main->SubWindowOf(b));
    b->FormActivate();
    QCOMPARE(FHost.Main->CurrentForm(), b);
    QVERIFY(FHost.Main->CurrentForm()->MYSID != a->MYSID);
}

void TestFObject::scriptOverload_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<bool>("ignoreError");
    QTest::addColumn<QString>("expectedRows"); // rows in app.t2 afterwards
    QTest::addColumn<bool>("raises");
    QTest::addColumn<int>("failures");
    QTest::newRow("three statements") << QStringList{"INSERT INTO app.t2 VALUES (1)", ";", "INSERT INTO app.t2 VALUES (2)", ";",
                                                     "INSERT INTO app.t2 VALUES (3)", ";"}
                                      << false << "3" << false << 0;
    QTest::newRow("last without separator") << QStringList{"INSERT INTO app.t2 VALUES (1)", " ; ", "INSERT INTO app.t2", "VALUES (2)"}
                                            << false << "2" << false << 0;
    QTest::newRow("blank and separator lines only") << QStringList{"", ";", "  ", ";"} << false << "0" << false << 0;
    QTest::newRow(";; is part of the statement") << QStringList{"INSERT INTO app.t2 VALUES (1)", ";;", "INSERT INTO app.t2 VALUES (2)"} << false << "2" << false << 0;
    QTest::newRow("error stops the rest") << QStringList{"INSERT INTO app.t2 VALUES (1)", ";", "INSERT INTO nowhere VALUES (1)", ";",
                                                         "INSERT INTO app.t2 VALUES (3)"}
                                          << false << "1" << true << 0;
    QTest::newRow("ignored error, all tried, failure reported")
        << QStringList{"INSERT INTO app.t2 VALUES (1)", ";", "INSERT INTO nowhere VALUES (1)", ";", "INSERT INTO app.t2 VALUES (3)"}
        << true << "2" << false << 1;
}

void TestFObject::scriptOverload()
{
    QFETCH(QStringList, script);
    QFETCH(bool, ignoreError);
    QFETCH(QString, expectedRows);
    QFETCH(bool, raises);
    QFETCH(int, failures);
    QCOMPARE(FDb->exec(QStringLiteral("TRUNCATE app.t2")), QString());
    TfrmObject *f = open(QStringLiteral("app"));
    QStringList failed;
    bool raised = false;
    try {
        f->ExecuteSQL(script, ignoreError, &failed);
    } catch (const EkvDBError &) {
        raised = true;
    }
    QCOMPARE(raised, raises);
    QCOMPARE(failed.size(), failures);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM app.t2")), expectedRows);
}

void TestFObject::openSqlWithValues()
{
    TfrmObject *f = open(QStringLiteral("app"));
    TkvQuery *q = f->OpenSQL(QStringLiteral("SELECT relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                            "WHERE n.nspname = :SCHEMA AND c.relname LIKE :NAME OR n.nspname = :schema AND false "
                                            "ORDER BY 1"),
                             {QStringLiteral("app"), QStringLiteral("t%")});
    QStringList names;
    for (q->First(); !q->Eof(); q->Next())
        names << q->AsString(0);
    QCOMPARE(names, (QStringList{"t1", "t2"}));
    QVERIFY_THROWS_EXCEPTION(EkvDBError, f->OpenSQL(QStringLiteral("SELECT :A, :B"), {QStringLiteral("1")}));
    // A SELECT through the statement service runs and is closed without reading.
    f->ExecuteSQL(QStringLiteral("SELECT * FROM generate_series(1, 100000)"));
    QVERIFY(!f->qryExec->Active());
}

void TestFObject::catalogueLists()
{
    TfrmObject *f = open(QStringLiteral("app"));
    QStringList list;
    f->GetUser(list, true);
    QVERIFY(list.contains(FDb->server().user));
    QCOMPARE(list.last(), QStringLiteral("public"));
    QVERIFY(!list.contains(QStringLiteral("kvt_group")));
    f->GetRole(list);
    QVERIFY(list.contains(QStringLiteral("kvt_group")));
    f->GetTBS(list);
    QCOMPARE(list, (QStringList{"pg_default", "pg_global"}));
    f->GetObject(list, QStringLiteral("app"), QStringLiteral("TABLE"));
    QCOMPARE(list, (QStringList{"date", "t1", "t2"}));
    f->GetObject(list, QStringLiteral("app"), QStringLiteral("VIEW"));
    QCOMPARE(list, QStringList{"v1"});
    f->GetObject(list, QString(), QStringLiteral("TABLE"));
    QVERIFY(list.isEmpty()); // "%" is compared with "=": only a schema named "%" would match
    QVERIFY_THROWS_EXCEPTION(EkvDBError, f->GetObject(list, QStringLiteral("app"), QStringLiteral("INDEX")));
}

void TestFObject::dataTypeList()
{
    TfrmObject *f = open(QStringLiteral("app"));
    QStringList types;
    f->GetDataType(types, 0);
    for (const char *t : {"integer", "text", "numeric", "serial", "bigserial", "interval DAY TO SECOND", "interval YEAR[]",
                          "time(6) with time zone", "timestamp(6) without time zone[]", "app.mood", "app.mood[]", "date"})
        QVERIFY2(types.contains(QLatin1String(t)), t);
    for (const char *t : {"trigger", "void", "record", "app.date", "app.t1", "time with time zone"})
        QVERIFY2(!types.contains(QLatin1String(t)), t);
    // Built-in types come before the user's own.
    QVERIFY(types.indexOf(QStringLiteral("text")) < types.indexOf(QStringLiteral("app.mood")));
}

void TestFObject::verStr()
{
    TfrmObject *f = open(QStringLiteral("app"));
    f->DBVer = 90400;
    QCOMPARE(f->VerStr(90400, QStringLiteral("new"), QStringLiteral("old")), QStringLiteral("new"));
    f->DBVer = 999999;
    QCOMPARE(f->VerStr(90400, QStringLiteral("new"), QStringLiteral("old")), QStringLiteral("new"));
    f->DBVer = 90305;
    QCOMPARE(f->VerStr(90400, QStringLiteral("new"), QStringLiteral("old")), QStringLiteral("old"));
}

// The completion answers remembered for a connection follow objects made by other sessions, and
// the reload request (F5) of the connection window reads them afresh; closing the window drops
// them.
void TestFObject::reloadReadsCompletionAfresh()
{
    Option.CodeAssist = true;
    TfrmObject *f = open(QStringLiteral("app"));
    TkvConnection *c = f->dbsMain;
    TkvQuery q;
    q.SetConnection(c);
    TAssistTarget t;
    t.word = QStringLiteral("app.");
    auto lookup = [&](quint64 *statements) {
        t.items.clear();
        const quint64 before = c->StatementCount();
        ShowCodeAssist(&t, nullptr, &q, f->Schema(), f->DBVer, f->g_bPostgresPlus, 0, 0, f->ServerVersion);
        *statements = c->StatementCount() - before;
        return t.items;
    };
    quint64 n = 0;
    QVERIFY(lookup(&n).contains(QStringLiteral("t1")));
    QVERIFY(n > 0);
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE app.made_elsewhere (a int)")), QString());
    // What is remembered is checked against the catalogue when the popup opens: another session's
    // new table shows without a reload.
    QVERIFY(lookup(&n).contains(QStringLiteral("made_elsewhere")));
    QVERIFY(n > 0);
    QVERIFY(KvSendMessage(f, KV_WM_RELOAD));
    QVERIFY(lookup(&n).contains(QStringLiteral("made_elsewhere")));
    QVERIFY(n > 0);
    QCOMPARE(FDb->exec(QStringLiteral("DROP TABLE app.made_elsewhere")), QString());
    QVERIFY(TkvCodeAssistCache::Instance().Count(c) > 0);
    q.SetConnection(nullptr);
    FHost.Main->SubWindowOf(f)->close();
    QCOMPARE(TkvCodeAssistCache::Instance().Count(c), 0);
}

namespace {

// Restarts the server the test runs against (fast shutdown: every session ends with the
// server's notice) and waits until it accepts connections again. Empty on success, else why.
QString restartServer(const KvTestDatabase &Db)
{
    const QString dataDir = Db.scalar(QStringLiteral("SHOW data_directory"));
    if (dataDir.isEmpty())
        return QStringLiteral("the server did not name its data folder");
    const QString bin = qEnvironmentVariable("KV_TEST_PGBIN");
    if (bin.isEmpty())
        return QStringLiteral("KV_TEST_PGBIN is not set");
    // The server goes on writing to the log it was started with (the test script keeps it beside
    // the data folder), not to this program's pipe.
    const QString startLog = QFileInfo(dataDir + QStringLiteral("/../server.log")).absoluteFilePath();
    const QString log = QFileInfo::exists(startLog) ? startLog : dataDir + QStringLiteral("/restart.log");
    QStringList command{bin + QStringLiteral("/pg_ctl"), QStringLiteral("restart"), QStringLiteral("-D"), dataDir,
                        QStringLiteral("-l"), log, QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"),
                        QStringLiteral("-t"), QStringLiteral("60")};
    // pg_ctl runs as the owner of the data folder (the test script starts the server as
    // "postgres" when it runs as root).
    const QString owner = QFileInfo(dataDir).owner();
    if (geteuid() == 0 && !owner.isEmpty() && owner != QLatin1String("root"))
        command = QStringList{QStringLiteral("runuser"), QStringLiteral("-u"), owner, QStringLiteral("--")} + command;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(command.takeFirst(), command);
    if (!p.waitForFinished(90000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("pg_ctl restart failed: ") + QString::fromLocal8Bit(p.readAll());
    QElapsedTimer t;
    t.start();
    while (Db.scalar(QStringLiteral("SELECT 1")) != QLatin1String("1")) {
        if (t.elapsed() > 60000)
            return QStringLiteral("the server did not accept connections after its restart");
        QThread::msleep(100);
    }
    return QString();
}

} // namespace

// The server ends the window's session (its backend terminated from another session, or the
// server restarted) while an SQL window of the connection holds typed text: one message in
// Japanese with the server's reason (and not libpq's generic lines when the server gave one), a
// list that says it could not be read, a later command that says nothing more of the same loss
// but offers again to log on, and one answer that logs on again with the same settings; the SQL
// window keeps its text and works on the new session.
void TestFObject::lostConnectionSaidOnceAndLoggedOnAgain_data()
{
    QTest::addColumn<bool>("restart");
    QTest::addColumn<bool>("detailed");            // the list of one kind with its detail columns
    QTest::addColumn<QStringList>("firstAnswers"); // the loss message, then the offer: no
    QTest::addColumn<QStringList>("laterAnswers"); // a later command: the offer only: yes
    // The machine busy for a moment once the loss is found: the offer is due before the message
    // that tells the loss has opened its window.
    QTest::addColumn<bool>("busy");
    QTest::newRow("backend terminated") << false << false << QStringList{"key:Return", "click:いいえ(&N)"}
                                        << QStringList{"click:はい(&Y)"} << false;
    QTest::newRow("backend terminated, detailed list") << false << true << QStringList{"key:Return", "click:いいえ(&N)"}
                                                       << QStringList{"key:Space"} << false;
    QTest::newRow("server restarted") << true << false << QStringList{"key:Return", "click:いいえ(&N)"}
                                      << QStringList{"click:はい(&Y)"} << false;
    QTest::newRow("backend terminated, machine busy") << false << false << QStringList{"key:Return", "click:いいえ(&N)"}
                                                      << QStringList{"click:はい(&Y)"} << true;
}

void TestFObject::lostConnectionSaidOnceAndLoggedOnAgain()
{
    QFETCH(bool, restart);
    QFETCH(bool, detailed);
    QFETCH(QStringList, firstAnswers);
    QFETCH(QStringList, laterAnswers);
    QFETCH(bool, busy);
    Option.TreeData = detailed;
    TfrmObject *f = open(QStringLiteral("app"));
    QVERIFY(f);
    QTreeWidgetItem *app = KvChildNode(f->lstTree->topLevelItem(0), QStringLiteral("app"));
    QVERIFY(app);
    if (detailed) {
        app = KvChildNode(app, QStringLiteral("TABLE"));
        QVERIFY(app);
    }
    QVERIFY(KvShowTreeNode(f, app));
    QVERIFY(KvListCaptions(f->lstObject).contains(QStringLiteral("t1")));
    auto *sql = new TfrmSQL(f);
    QPointer<TfrmSQL> sqlAlive(sql);
    sql->txtSQL->setFocus();
    QTest::keyClicks(sql->txtSQL, QStringLiteral("SELECT 'typed before' AS kept"));
    QCOMPARE(sql->txtSQL->text(), QStringLiteral("SELECT 'typed before' AS kept"));
    const int pid = f->MYSID;
    QVERIFY(pid > 0);

    if (restart) {
        const QString restarted = restartServer(*FDb);
        QVERIFY2(restarted.isEmpty(), qPrintable(restarted));
    } else {
        // The server ends the session before it answers (the window's events do not run meanwhile).
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT pg_terminate_backend(%1, 120000)").arg(pid)), QStringLiteral("t"));
    }

    {
        RealInput input(firstAnswers);
        // Connected after the window's own handler, which asks for the offer in a moment.
        const QMetaObject::Connection slow =
            busy ? connect(f->dbsMain, &TkvConnection::connectionLost, f, [] { QThread::msleep(150); }) : QMetaObject::Connection();
        f->RunListCommand([f] { f->ShowObject(false); });
        disconnect(slow);
        QTRY_VERIFY_WITH_TIMEOUT(input.done(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 20000);
        QVERIFY2(input.stuck + input.unexpected == 0, qPrintable(input.texts.join(QLatin1Char('|'))));
        QCOMPARE(input.texts.size(), 2);
        QVERIFY2(input.texts[0].startsWith(QStringLiteral("データベースとの接続が切断されました。")), qPrintable(input.texts[0]));
        QCOMPARE(input.texts[0].count(QStringLiteral("データベースとの接続が切断されました。")), 1);
        // The server's own words are beside it.
        QVERIFY2(input.texts[0].contains(QStringLiteral("terminating connection due to administrator command")) ||
                     (restart && input.texts[0].contains(QStringLiteral("server closed the connection"))),
                 qPrintable(input.texts[0]));
        // The server's reason once; libpq's own lines only when the server gave no reason.
        if (input.texts[0].contains(QStringLiteral("terminating connection due to administrator command"))) {
            QCOMPARE(input.texts[0].count(QStringLiteral("terminating connection due to administrator command")), 1);
            QVERIFY2(!input.texts[0].contains(QStringLiteral("server closed the connection")), qPrintable(input.texts[0]));
        }
        QVERIFY2(input.texts[1].contains(QStringLiteral("同じ設定で再接続しますか？")), qPrintable(input.texts[1]));
    }
    QVERIFY(f->dbsMain->Lost());
    QVERIFY(!f->ObjectCountText().contains(QStringLiteral("個のオブジェクト")));
    QCOMPARE(f->ObjectCountText(), QStringLiteral("データベースとの接続が切断されたため、一覧を読み込めませんでした。"));
    f->SetDefMessage();
    FHost.Main->SubWindowOf(f)->raise();
    FHost.Main->grab().save(QDir::temp().filePath(restart ? QStringLiteral("kv_connection_restart.png") : QStringLiteral("kv_connection_lost.png")));

    // A later command says nothing more of the loss told already (not the old error again, no
    // second box of the same loss), and offers again to log on; yes does it with the same settings.
    {
        RealInput input(laterAnswers);
        f->RunListCommand([f] { f->ShowObject(false); });
        QTRY_VERIFY_WITH_TIMEOUT(input.done(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(f->dbsMain->Connected() && !f->dbsMain->Lost(), 10000);
        QVERIFY2(input.stuck + input.unexpected == 0, qPrintable(input.texts.join(QLatin1Char('|'))));
        QCOMPARE(input.texts.size(), 1);
        QVERIFY2(input.texts[0].endsWith(QStringLiteral("データベースとの接続が切断されています。同じ設定で再接続しますか？")),
                 qPrintable(input.texts[0]));
    }
    QTRY_VERIFY(KvListCaptions(f->lstObject).contains(QStringLiteral("t1")));
    QVERIFY(f->MYSID > 0 && f->MYSID != pid);
    QCOMPARE(f->ObjectCountText().left(1), QString::number(f->lstObject->topLevelItemCount()).left(1));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(f->MYSID)), QStringLiteral("1"));
    // The same settings: the logon schema is the search path again.
    TkvQuery *q = f->OpenSQL(QStringLiteral("SELECT current_schemas(false)::text"));
    QCOMPARE(q->AsString(0), QStringLiteral("{app}"));
    f->qryExec->Close();
    // The SQL window is still there, with its text, on the window's new session.
    QVERIFY(sqlAlive);
    QCOMPARE(sql->txtSQL->text(), QStringLiteral("SELECT 'typed before' AS kept"));
    QCOMPARE(sql->OwnerConnectionForm(), f);
    {
        KvDialogAnswers shown;
        sql->actExecExecute();
        QCOMPARE(shown.texts, QStringList());
        TkvQuery *result = sql->ResultQuery(0);
        QVERIFY(result && result->Active());
        QCOMPARE(result->AsString(0), QStringLiteral("typed before"));
    }
    // Other sessions find the server as before.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM app.t1")), QStringLiteral("0"));
}

// A logon again that fails (the server cannot be reached at that moment) leaves the session lost,
// not closed for good: the next command offers the logon again, and it succeeds once the server
// can be reached, without the window being closed and its windows lost.
void TestFObject::failedLogonAgainIsOfferedAgain()
{
    TfrmObject *f = open(QStringLiteral("app"));
    QVERIFY(f);
    const int pid = f->MYSID;
    QVERIFY(pid > 0);
    const QString port = f->dbsMain->Param(QStringLiteral("Port"));
    KvDialogAnswers shown(IDYES);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)), QStringLiteral("t"));
    QTRY_COMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(pid)), QStringLiteral("0"));
    // Nothing listens where the window logs on when the user answers yes.
    f->dbsMain->SetParam(QStringLiteral("Port"), QStringLiteral("1"));
    f->RunListCommand([f] { f->ShowObject(false); });
    QTRY_VERIFY(shown.shown(QStringLiteral("再接続できませんでした。")));
    QVERIFY(!f->dbsMain->Connected());
    f->dbsMain->SetParam(QStringLiteral("Port"), port);
    shown.clear();
    f->RunListCommand([f] { f->ShowObject(false); });
    QTRY_VERIFY(f->dbsMain->Connected());
    QVERIFY2(shown.shown(QStringLiteral("同じ設定で再接続しますか？")), qPrintable(shown.texts.join(QLatin1Char('|'))));
    QVERIFY(!shown.shown(QStringLiteral("データベースに接続されていません。")));
    QVERIFY(f->MYSID > 0 && f->MYSID != pid);
}

// A session logged on again after the server ended it follows the rule of the first logon: the
// session's own schema when none was given, the schema given while it exists, and the path stays
// when the user rolls the new session's transaction back.
void TestFObject::reconnectKeepsTheLogonSchemaRule_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<bool>("explicitTransactions"); // UpdateToCommit off
    QTest::addColumn<bool>("droppedWhileAway");     // the logon schema is dropped before the logon
    QTest::addColumn<QString>("expected");
    QTest::newRow("no schema given") << "" << false << false << "public";
    QTest::newRow("schema given, explicit transactions") << "shop" << true << false << "shop";
    QTest::newRow("no schema given, explicit transactions") << "" << true << false << "public";
    QTest::newRow("logon schema dropped while away") << "kv_gone" << false << true << "public";
}

void TestFObject::reconnectKeepsTheLogonSchemaRule()
{
    QFETCH(QString, given);
    QFETCH(bool, explicitTransactions);
    QFETCH(bool, droppedWhileAway);
    QFETCH(QString, expected);
    Option.UpdateToCommit = !explicitTransactions;
    if (droppedWhileAway)
        QCOMPARE(FDb->exec(QStringLiteral("CREATE SCHEMA %1").arg(given)), QString());
    TfrmObject *f = open(given);
    QVERIFY(f);
    QCOMPARE(f->LogonSchema(), droppedWhileAway ? given : expected);
    const int pid = f->MYSID;
    QVERIFY(pid > 0);
    KvDialogAnswers shown(IDNO); // no offer of the window interferes with the one below
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)), QStringLiteral("t"));
    QTRY_COMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(pid)), QStringLiteral("0"));
    if (droppedWhileAway)
        QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA %1").arg(given)), QString());

    f->Reconnect();
    QVERIFY(f->dbsMain->Connected() && f->MYSID != pid);
    QCOMPARE(f->LogonSchema(), expected);
    QCOMPARE(f->dbsMain->InTransaction(), explicitTransactions);
    // The user's first ROLLBACK in the new session keeps the path.
    if (explicitTransactions)
        f->ExecuteSQL(QStringLiteral("ROLLBACK"));
    QCOMPARE(f->OpenSQL(QStringLiteral("SELECT current_schema()"))->AsString(0), expected);
    f->qryExec->Close();
    auto *sql = new TfrmSQL(f);
    sql->txtSQL->setText(QStringLiteral("create table kv_again (a int)"));
    sql->actExecExecute();
    QCOMPARE(f->OpenSQL(QStringLiteral("SELECT n.nspname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                       "WHERE c.relname = 'kv_again'"))
                 ->AsString(0),
             expected);
    f->qryExec->Close();
    f->ExecuteSQL(QStringLiteral("DROP TABLE kv_again"));
    if (explicitTransactions)
        f->ExecuteSQL(QStringLiteral("COMMIT"));
    // Nothing failed and no loss was told on the way.
    const QString said = shown.texts.join(QLatin1Char('\n'));
    QVERIFY2(!said.contains(QLatin1String("ERROR")) && !said.contains(QStringLiteral("切断")), qPrintable(said));
}

// The session ends while an SQL window is still fetching the rows of a large result: the fetch
// reports the loss, the rows read are marked as not all of them, and the one "yes" to the offer
// logs on again (the stream left behind on the dead session does not stop the close).
// The session ends while the user scrolls through a large result whose rows are fetched as they
// come into view: the failure is said once, with the reason, inside the scrolling (nothing leaves
// the event handler), the rows read are marked as cut short, and the offer to log on follows.
void TestFObject::sessionLostWhileScrollingSaysWhyOnce()
{
    TfrmObject *f = open(QStringLiteral("app"));
    QVERIFY(f);
    auto *sql = new TfrmSQL(f);
    sql->txtSQL->setText(QStringLiteral("SELECT g, repeat('x', 40) AS pad FROM generate_series(1, 1000000) g"));
    KvDialogAnswers answers(IDNO);
    sql->actExecExecute();
    QCOMPARE(answers.texts, QStringList());
    TkvQuery *q = sql->ResultQuery(0);
    QVERIFY(q && q->Active() && !q->AllFetched());
    const int pid = f->MYSID;
    // The server ends the session before it answers (the window's events do not run meanwhile).
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT pg_terminate_backend(%1, 120000)").arg(pid)), QStringLiteral("t"));
    // Scrolled to the end again and again, as the user drags the scroll bar down; the rows
    // already on their way arrive first.
    TkvDBGridV *g = sql->ResultGrid(0);
    for (int i = 0; i < 5000 && !q->AllFetched(); ++i) {
        g->verticalScrollBar()->setValue(g->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
    }
    QVERIFY(q->AllFetched());
    QVERIFY(q->CutShort());
    QVERIFY(q->RecordCount() < 1000000);
    QTRY_VERIFY_WITH_TIMEOUT(answers.shown(QStringLiteral("同じ設定で再接続しますか？")), 10000);
    QCOMPARE(answers.texts.size(), 2);
    const QString lost = QStringLiteral("データベースとの接続が切断されました。");
    QVERIFY2(answers.texts[0].startsWith(lost) && answers.texts[0].size() > lost.size() + 10, qPrintable(answers.texts[0]));
    QCOMPARE(answers.texts.join(QString()).count(lost), 1);
    // Further scrolling asks for nothing more.
    g->verticalScrollBar()->setValue(0);
    g->verticalScrollBar()->setValue(g->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    QCOMPARE(answers.texts.size(), 2);
}

void TestFObject::sessionLostDuringAFetchLogsOnAtTheFirstAnswer()
{
    TfrmObject *f = open(QStringLiteral("app"));
    QVERIFY(f);
    auto *sql = new TfrmSQL(f);
    sql->txtSQL->setText(QStringLiteral("SELECT g, repeat('x', 40) AS pad FROM generate_series(1, 1000000) g"));
    KvDialogAnswers answers(IDYES);
    sql->actExecExecute();
    QCOMPARE(answers.texts, QStringList());
    TkvQuery *q = sql->ResultQuery(0);
    QVERIFY(q && q->Active());
    QVERIFY(!q->AllFetched());
    const int pid = f->MYSID;
    // The server ends the session before it answers (the window's events do not run meanwhile).
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT pg_terminate_backend(%1, 120000)").arg(pid)), QStringLiteral("t"));
    bool raised = false;
    try {
        q->FetchAll();
    } catch (const EkvDBError &) {
        raised = true;
    }
    QVERIFY(raised);
    QVERIFY(q->AllFetched());
    QVERIFY(q->CutShort());
    QVERIFY(q->RecordCount() < 1000000);
    QVERIFY(f->dbsMain->Lost());
    QTRY_VERIFY_WITH_TIMEOUT(answers.shown(QStringLiteral("同じ設定で再接続しますか？")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(f->dbsMain->Connected() && !f->dbsMain->Lost(), 10000);
    QVERIFY2(!answers.shown(QStringLiteral("再接続できませんでした")), qPrintable(answers.texts.join(QLatin1Char('|'))));
    QCOMPARE(answers.texts.filter(QStringLiteral("同じ設定で再接続しますか？")).size(), 1);
    QVERIFY(f->MYSID > 0 && f->MYSID != pid);
    // The window runs on the new session.
    answers.clear();
    sql->txtSQL->setText(QStringLiteral("SELECT 'again' AS word"));
    sql->actExecExecute();
    QCOMPARE(answers.texts, QStringList());
    QCOMPARE(sql->ResultQuery(0)->AsString(0), QStringLiteral("again"));
}

KV_TEST_MAIN(TestFObject)
#include "test_fobject.moc"

// Every picture the main window, its tool bars, menus and the object tree show is one of the image
// list's own, never the grey dot of an index the list does not know. The pictures are kept beside
// the test program for a look at them.
void TestFObject::commandsAndTreeShowTheirImages()
{
    QCOMPARE(FDb->exec(QStringLiteral(
                 "CREATE SCHEMA icons; CREATE TABLE icons.t (a int PRIMARY KEY, b int CHECK (b > 0));"
                 "CREATE INDEX t_b ON icons.t (b); CREATE VIEW icons.v AS SELECT a FROM icons.t;"
                 "CREATE MATERIALIZED VIEW icons.mv AS SELECT a FROM icons.t; CREATE SEQUENCE icons.s;"
                 "CREATE TYPE icons.ty AS (x int); CREATE FUNCTION icons.f() RETURNS trigger LANGUAGE plpgsql AS "
                 "'BEGIN RETURN NEW; END'; CREATE TRIGGER tg BEFORE INSERT ON icons.t FOR EACH ROW EXECUTE FUNCTION icons.f();"
                 "CREATE RULE r AS ON UPDATE TO icons.v DO INSTEAD NOTHING;"
                 "CREATE AGGREGATE icons.ag (int) (SFUNC = int4pl, STYPE = int);")),
             QString());
    const QImage dot = KvIcon(-1).pixmap(20).toImage();
    auto known = [&](const QIcon &icon) { return !icon.isNull() && icon.pixmap(20).toImage() != dot; };

    TfrmObject *f = open(QStringLiteral("icons"));
    FHost.Main->resize(1280, 800);
    QCoreApplication::processEvents();
    int pictures = 0;
    QStringList unknown;
    for (QAction *a : FHost.Main->findChildren<QAction *>() + f->findChildren<QAction *>()) {
        if (a->icon().isNull())
            continue;
        ++pictures;
        if (!known(a->icon()))
            unknown << a->objectName() + QLatin1Char(' ') + a->text();
    }
    for (QToolButton *b : FHost.Main->findChildren<QToolButton *>()) {
        if (!b->icon().isNull() && !known(b->icon()))
            unknown << b->objectName() + QLatin1Char(' ') + b->toolTip();
    }
    // Every node of the tree: database, schemas, kinds.
    QList<QTreeWidgetItem *> nodes{f->lstTree->topLevelItem(0)};
    QVERIFY(nodes.first());
    f->lstTree->expandAll();
    QSet<int> kinds;
    for (int i = 0; i < nodes.size(); ++i) {
        QTreeWidgetItem *n = nodes[i];
        kinds << n->data(0, Qt::UserRole).toInt();
        if (!known(n->icon(0)))
            unknown << n->text(0);
        for (int c = 0; c < n->childCount(); ++c)
            nodes << n->child(c);
    }
    QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(QStringLiteral(", "))));
    QVERIFY(pictures > 40);
    // The database, the logon schema and the kinds made above all stand in the tree.
    for (int kind : {1, 126, 45, 46, 47, 52, 55, 57, 58, 61, 66, 127, 128})
        QVERIFY2(kinds.contains(kind), qPrintable(QString::number(kind)));

    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/icons_sample");
    QDir().mkpath(dir);
    QVERIFY(FHost.Main->grab().save(dir + QStringLiteral("/main.png")));
    QVERIFY(f->lstTree->grab().save(dir + QStringLiteral("/tree.png")));
    const auto menus = FHost.Main->menuBar()->findChildren<QMenu *>();
    int saved = 0;
    for (QMenu *m : menus) {
        if (m->title() != QStringLiteral("ファイル(&F)") && m->title() != QStringLiteral("管理(&A)")
            && m->title() != QStringLiteral("ツール(&T)"))
            continue;
        m->adjustSize();
        saved += m->grab().save(dir + QStringLiteral("/menu%1.png").arg(saved));
    }
    QCOMPARE(saved, 3);
    FHost.Main->mdiArea->closeAllSubWindows();
    FDb->exec(QStringLiteral("DROP SCHEMA icons CASCADE"));
}
