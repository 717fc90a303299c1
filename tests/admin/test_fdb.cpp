// The server information window against the test server: the database page against
// pg_database, search and category against pg_settings, a session change seen by SHOW, ALTER
// SYSTEM SET (a list parameter among them), RESET and RESET ALL in both commit modes checked in
// pg_file_settings with the user's open transaction left as it was, a refused value, the file
// and version pages and Ctrl+C; the list-value helpers as tables.
#include "fdb.h"
#include "fmain.h"
#include "fobject.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdialogs_testutil.h"
#include "kvmemo.h"
#include "kvorder_testutil.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QAction>
#include <QClipboard>
#include <QListWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QAbstractButton>

namespace {

// Looks for an exact name in column 1 of the rows listed now. A parameter that the current search
// or category hides gives null, just like one that does not exist.
QTreeWidgetItem *parameterRow(TfrmDB *w, const QString &Name)
{
    for (int i = 0; i < w->lstParameter->topLevelItemCount(); ++i)
        if (w->lstParameter->topLevelItem(i)->text(1) == Name)
            return w->lstParameter->topLevelItem(i);
    return nullptr;
}

// Keeps the order of the list, so comparing the joined names with a sorted query result checks the
// order as well as the content.
QStringList parameterNames(TfrmDB *w)
{
    QStringList names;
    for (int i = 0; i < w->lstParameter->topLevelItemCount(); ++i)
        names << w->lstParameter->topLevelItem(i)->text(1);
    return names;
}

} // namespace

// The database lives for the whole class, while init and cleanup give each test function, and each
// of its data rows, a newly started host and connection. What ALTER SYSTEM writes belongs to the
// server and outlives both, so a test that counts file settings has to clear them first.
class TestFDB : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void splitListValue_data();
    void splitListValue();
    void alterSystemSetSQL_data();
    void alterSystemSetSQL();
    void databasePage();
    void searchAndCategory_data();
    void searchAndCategory();
    void sessionChange();
    void alterSystem_data();
    void alterSystem();
    void refusedValue();
    void versionPageAndCopy();
    void copyParameterRowByEveryRoad_data();
    void copyParameterRowByEveryRoad();

private:
    TfrmDB *openWindow();
    // The parameter page showing the parameter, selected.
    QTreeWidgetItem *selectParameter(TfrmDB *w, const QString &Name);
    // The value of the parameter in postgresql.auto.conf as the server reads it; null when none.
    QString fileSetting(const QString &Name) const;
    int fileSettingCount() const;

    // Its exec and scalar work in a session apart from the window's. The tests rely on that to
    // tell what is committed or server-wide from what only the window's session sees.
    std::unique_ptr<KvTestDatabase> FDb;
    QStringList FBeforeDatabases; // the databases before the window read its list
    KvWindowHost FHost;
};

void TestFDB::initTestCase()
{
    KvSubInitialize();
    KvRegisterDBWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("fdb"));
    KV_REQUIRE_DB(*FDb);
    // Holds the row that alterSystem inserts as the user's own work. It stays for the whole class,
    // so a test that fills it must empty it again.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE kv_mark (id integer)")), QString());
}

void TestFDB::cleanupTestCase()
{
    // The server is shared: nothing this test wrote stays in its configuration.
    if (FDb) {
        // RESET ALL only rewrites postgresql.auto.conf; the running server keeps the old values
        // until the reload that follows.
        FDb->exec(QStringLiteral("ALTER SYSTEM RESET ALL"));
        FDb->exec(QStringLiteral("SELECT pg_reload_conf()"));
    }
    // Released before KvSubFinalize, the reverse of the order in initTestCase.
    FDb.reset();
    KvSubFinalize();
}

// The options are reset before the host starts, so a commit mode set by one test does not carry
// over into the next. When the check at the end fails, Qt Test leaves out the test function
// itself.
void TestFDB::init()
{
    KvResetOptions();
    FHost.Start(*FDb, QStringLiteral("public"));
    QVERIFY(FHost.Form && FHost.Form->dbsMain->Connected());
}

void TestFDB::cleanup()
{
    FHost.Stop();
}

// Opens the window through the same command the user has, for the host's connection window. Null
// unless exactly one such window exists afterwards, so a second one opened by mistake fails the
// caller too.
TfrmDB *TestFDB::openWindow()
{
    KvRunWindowCommand(QStringLiteral("actAdminDatabase"), FHost.Form);
    const QList<TfrmDB *> windows = FHost.Windows<TfrmDB>();
    return windows.size() == 1 ? windows.first() : nullptr;
}

// Goes the user's way: parameter page, search text, reload, then the row. The search finds parts
// of names, so "work_mem" lists "maintenance_work_mem" too, and the exact lookup picks the right
// row. The category box is left as it stands; a category chosen before could hide the parameter
// and give null.
QTreeWidgetItem *TestFDB::selectParameter(TfrmDB *w, const QString &Name)
{
    w->pagDB->setCurrentWidget(w->tabParam);
    w->txtFind->setText(Name);
    w->Reload(w);
    QTreeWidgetItem *row = parameterRow(w, Name);
    if (row)
        row->setSelected(true);
    return row;
}

// pg_file_settings reads the configuration files anew for each query, so this shows what was
// written whether or not the server has loaded it. The file is matched by the end of its path
// because the data directory differs between servers. arg replaces %1 only; the other percent sign
// is followed by a letter and stays.
QString TestFDB::fileSetting(const QString &Name) const
{
    return FDb->scalar(QStringLiteral("SELECT setting FROM pg_file_settings WHERE name = '%1' "
                                      "AND sourcefile LIKE '%postgresql.auto.conf'")
                           .arg(Name));
}

// Counts the settings in postgresql.auto.conf whatever their names, which shows that a command
// added or removed just the one it was meant for.
int TestFDB::fileSettingCount() const
{
    return FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_file_settings WHERE sourcefile LIKE '%postgresql.auto.conf'"))
        .toInt();
}

void TestFDB::splitListValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("elements");
    // The quotes belong to the notation, not to the name: the first element comes out as $user
    // without them.
    QTest::newRow("as the server shows it") << "\"$user\", public" << QStringList{"$user", "public"};
    QTest::newRow("one") << "pg_stat_statements" << QStringList{"pg_stat_statements"};
    QTest::newRow("blanks around") << "  a ,b  ,  c " << QStringList{"a", "b", "c"};
    // A comma inside quotes does not split, and the blank before the closing quote stays. Outside
    // quotes, as in the row above, surrounding blanks are dropped.
    QTest::newRow("comma and blanks in quotes") << "\"My, Schema \",x" << QStringList{"My, Schema ", "x"};
    QTest::newRow("doubled quote") << "\"a\"\"b\"" << QStringList{"a\"b"};
    QTest::newRow("blank inside a name") << "my lib, other" << QStringList{"my lib", "other"};
    // An empty text has no elements at all, while nothing between two commas, as in the next row,
    // counts as an empty element.
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("empty element") << "a,,b" << QStringList{"a", "", "b"};
}

void TestFDB::splitListValue()
{
    QFETCH(QString, value);
    QFETCH(QStringList, elements);
    QCOMPARE(KvSplitListValue(value), elements);
}

void TestFDB::alterSystemSetSQL_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("sql");
    QTest::newRow("plain value") << "work_mem" << "16MB" << "ALTER SYSTEM SET work_mem = '16MB'";
    QTest::newRow("quote doubled") << "application_name" << "it's" << "ALTER SYSTEM SET application_name = 'it''s'";
    // The server splits this parameter's text itself, so a single literal with the comma inside is
    // a valid value.
    QTest::newRow("list of another kind: one literal") << "log_destination" << "stderr,csvlog"
                                                       << "ALTER SYSTEM SET log_destination = 'stderr,csvlog'";
    // Here each element needs a literal of its own. The server would take one literal '$user,
    // public' as a single schema name containing a comma.
    QTest::newRow("search_path") << "search_path" << "\"$user\", public"
                                 << "ALTER SYSTEM SET search_path = '$user', 'public'";
    QTest::newRow("preload libraries") << "shared_preload_libraries" << "pg_stat_statements, auto_explain"
                                       << "ALTER SYSTEM SET shared_preload_libraries = 'pg_stat_statements', 'auto_explain'";
    // The statement needs something after the equals sign, so an empty list becomes one empty
    // literal rather than nothing.
    QTest::newRow("empty list") << "temp_tablespaces" << "" << "ALTER SYSTEM SET temp_tablespaces = ''";
    // The name goes in with its dot and without quotes; the value is a literal even when it is a
    // number.
    QTest::newRow("custom parameter name as listed") << "pg_stat_statements.max" << "5000"
                                                     << "ALTER SYSTEM SET pg_stat_statements.max = '5000'";
}

void TestFDB::alterSystemSetSQL()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QString, sql);
    QCOMPARE(KvAlterSystemSetSQL(name, value), sql);
}

void TestFDB::databasePage()
{
    // The first of two readings, taken before the window opens; the second follows once its list
    // has been read.
    FBeforeDatabases = FDb->scalar(QStringLiteral("SELECT string_agg(datname, ',') FROM pg_database WHERE NOT datistemplate")).split(u',');
    TfrmDB *w = openWindow();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("サーバ情報 - ") + FHost.Form->ConnectionKey());
    QCOMPARE(w->pagDB->currentWidget(), w->tabDB);
    QTreeWidgetItem *root = w->lstDbList->topLevelItem(0);
    QVERIFY(root);
    QCOMPARE(root->text(0), QStringLiteral("サーバ(") + FDb->server().host + QStringLiteral(")"));
    // Every database but the templates, the logon database chosen. Other tests make and drop
    // databases meanwhile: the list holds every database there before and after the window read
    // it, and none that was in neither reading.
    QStringList listed;
    for (int i = 0; i < root->childCount(); ++i)
        listed << root->child(i)->text(0);
    const QString databases =
        QStringLiteral("SELECT string_agg(datname, ',' ORDER BY datname COLLATE \"C\") FROM pg_database WHERE NOT datistemplate");
    const QStringList after = FDb->scalar(databases).split(u',');
    // A database found in both readings has to be listed. One found in a single reading was made
    // or dropped meanwhile, so its absence proves nothing.
    for (const QString &d : std::as_const(FBeforeDatabases))
        if (after.contains(d))
            QVERIFY2(listed.contains(d), qPrintable(d));
    for (const QString &d : std::as_const(listed))
        QVERIFY2(FBeforeDatabases.contains(d) || after.contains(d), qPrintable(d));
    QVERIFY(!listed.contains(QStringLiteral("template1")));
    // In the order of their names, whatever order the catalogue holds them in.
    const QString order = kvListOrderFault(*FDb, kvChildItems(root), {{0, QStringLiteral("name")}}, QStringLiteral("c0"));
    QVERIFY2(order.isEmpty(), qPrintable(order));
    QCOMPARE(w->lstDbList->currentItem()->text(0), FDb->name());
    // The properties of pg_database; datlastsysoid is gone from 15 on, and its row with it.
    const QString props = FDb->scalar(QStringLiteral(
        "SELECT concat_ws('|', d.datname, d.oid, r.rolname, t.spcname, pg_encoding_to_char(d.encoding), d.datcollate, "
        "d.datctype, d.datconnlimit) FROM pg_database d JOIN pg_roles r ON r.oid = d.datdba "
        "JOIN pg_tablespace t ON t.oid = d.dattablespace WHERE d.datname = current_database()"));
    // The query joins the columns in the order of the labels below, so values[i] belongs to
    // labels[i]; a change to one needs the same change to the other. concat_ws leaves out nulls,
    // so a null column would move the later values up by one.
    const QStringList values = props.split(u'|');
    const QStringList labels{"データベース名", "OID", "所有者", "デフォルトテーブル空間", "エンコーディング",
                             "コーレーション", "文字型", "接続制限数"};
    const bool lastSysOid = FHost.Form->dbsMain->ServerVersion() < 150000;
    // The loop below checks the first eight rows in both cases, so on servers before 15 the extra
    // row has to come last.
    QCOMPARE(w->lstDbInfo->topLevelItemCount(), lastSysOid ? 9 : 8);
    for (int i = 0; i < labels.size(); ++i) {
        QTreeWidgetItem *row = w->lstDbInfo->topLevelItem(i);
        QCOMPARE(row->text(0), QString::number(i + 1));
        QCOMPARE(row->text(1), labels[i]);
        QCOMPARE(row->text(2), values[i]);
    }
    // Another database of the tree; the server node leaves the list empty.
    QTreeWidgetItem *postgres = KvChildNode(root, QStringLiteral("postgres"));
    QVERIFY(postgres);
    // The properties are compared straight after the change of item, with no event loop in
    // between, so the window has to fill the list within the signal.
    w->lstDbList->setCurrentItem(postgres);
    QCOMPARE(w->lstDbInfo->topLevelItem(0)->text(2), QStringLiteral("postgres"));
    w->lstDbList->setCurrentItem(root);
    QCOMPARE(w->lstDbInfo->topLevelItemCount(), 0);
}

void TestFDB::searchAndCategory_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("category");
    QTest::newRow("everything") << "" << "(全て)";
    QTest::newRow("a name part") << "work_mem" << "(全て)";
    // Matches the type column, which holds "integer" in small letters, and so covers both the
    // ignored case and the search beyond the name.
    QTest::newRow("any case, other columns") << "INTEGER" << "(全て)";
    QTest::newRow("a category") << "" << "Query Tuning";
    QTest::newRow("both") << "enable" << "Query Tuning";
    // A typed percent sign stays a wildcard: this finds log_min_duration_statement, among others.
    QTest::newRow("wildcard typed") << "log_%_statement" << "(全て)";
    // No row is left; the coalesce in the comparison query turns its null into the empty text that
    // joining no names gives.
    QTest::newRow("nothing") << "no_such_parameter_at_all" << "(全て)";
}

void TestFDB::searchAndCategory()
{
    QFETCH(QString, search);
    QFETCH(QString, category);
    TfrmDB *w = openWindow();
    QVERIFY(w);
    // The categories: every category cut before its first "/", once each, after "(全て)".
    QCOMPARE(w->cmbCategory->itemText(0), QStringLiteral("(全て)"));
    // Several categories share their first part: "Query Tuning / Planner Cost Constants" and
    // "Query Tuning / Other Planner Options" count once. The entry for all of them adds one to the
    // count.
    const QString cut = FDb->scalar(QStringLiteral(
        "SELECT count(DISTINCT trim(split_part(category, '/', 1))) FROM pg_settings"));
    QCOMPARE(w->cmbCategory->count(), cut.toInt() + 1);
    // Greater than zero, since -1 means not found and 0 is the entry for all categories.
    QVERIFY(w->cmbCategory->findText(QStringLiteral("Query Tuning")) > 0);

    w->pagDB->setCurrentWidget(w->tabParam);
    w->txtFind->setText(search);
    w->cmbCategory->setCurrentIndex(w->cmbCategory->findText(category));
    w->Reload(w);
    const QString like = search.isEmpty() ? QStringLiteral("%") : QStringLiteral("%") + search + QStringLiteral("%");
    const QString cat = category == QStringLiteral("(全て)") ? QStringLiteral("%") : QStringLiteral("%") + category + QStringLiteral("%");
    // States the search a second time in plain SQL, so the window's own statement is checked
    // against the server. A null unit makes its term null, which does not keep another column from
    // matching.
    QString oracle = QStringLiteral("SELECT coalesce(string_agg(name, ',' ORDER BY name), '') FROM pg_settings WHERE "
                                    "(name ILIKE 'LIKE' OR vartype ILIKE 'LIKE' OR setting ILIKE 'LIKE' OR unit ILIKE 'LIKE' "
                                    "OR context ILIKE 'LIKE' OR category ILIKE 'LIKE') AND category LIKE 'CAT'");
    // The placeholders include their quotes. That way the LIKE operator before 'CAT' is left alone
    // and only the quoted words become literals.
    oracle.replace(QStringLiteral("'LIKE'"), QuoteLiteral(like)).replace(QStringLiteral("'CAT'"), QuoteLiteral(cat));
    const QString expected = FDb->scalar(oracle);
    QCOMPARE(parameterNames(w).join(u','), expected);
    if (w->lstParameter->topLevelItemCount() > 0) {
        // Numbers are padded with blanks to three places. The last row is trimmed before its
        // comparison because its padding depends on how many rows there are.
        QCOMPARE(w->lstParameter->topLevelItem(0)->text(0), QStringLiteral("  1"));
        QTreeWidgetItem *last = w->lstParameter->topLevelItem(w->lstParameter->topLevelItemCount() - 1);
        QCOMPARE(last->text(0).trimmed(), QString::number(w->lstParameter->topLevelItemCount()));
    }
}

void TestFDB::sessionChange()
{
    TfrmDB *w = openWindow();
    QVERIFY(w);
    // A parameter the session cannot change offers no change.
    QVERIFY(selectParameter(w, QStringLiteral("max_connections")));
    // The server takes max_connections only at its start, so no SET could succeed.
    QVERIFY(!w->actChangeParam->isEnabled());
    QTreeWidgetItem *row = selectParameter(w, QStringLiteral("work_mem"));
    QVERIFY(row);
    QVERIFY(w->actChangeParam->isEnabled());
    const QString before = row->text(3);
    {
        // The block limits the answers to this one command; the next block starts with answers and
        // records of its own.
        KvDialogAnswers answers;
        answers.inputs << QStringLiteral("12345");
        w->actChangeParam->trigger();
        QCOMPARE(answers.texts, QStringList{QStringLiteral("work_memの値を変更します。")});
        // The dialog has to open with the value the list showed, not empty.
        QCOMPARE(answers.requests.first().Value, before);
    }
    TkvQuery *q = FHost.Form->OpenSQL(QStringLiteral("SHOW work_mem"));
    // 12345 is chosen so that the unit stays kB: it is no multiple of 1024, whereas 16384 would be
    // shown as 16MB.
    QCOMPARE(q->AsString(0), QStringLiteral("12345kB"));
    q->Close();
    // The row is looked up again after the command. The list shows the bare number, without the
    // unit that SHOW adds.
    QCOMPARE(parameterRow(w, QStringLiteral("work_mem"))->text(3), QStringLiteral("12345"));
    // Only this session: another sees the server's value.
    QVERIFY(FDb->scalar(QStringLiteral("SHOW work_mem")) != QStringLiteral("12345kB"));
    // Cancel changes nothing.
    {
        KvDialogAnswers answers(IDCANCEL);
        selectParameter(w, QStringLiteral("work_mem"));
        w->actChangeParam->trigger();
    }
    q = FHost.Form->OpenSQL(QStringLiteral("SHOW work_mem"));
    // Still the value from the first change, so the cancelled dialog neither set a new one nor put
    // the old one back.
    QCOMPARE(q->AsString(0), QStringLiteral("12345kB"));
    q->Close();
}

void TestFDB::alterSystem_data()
{
    QTest::addColumn<bool>("updateToCommit");
    QTest::newRow("auto-commit") << true;
    QTest::newRow("explicit transactions") << false;
}

// ALTER SYSTEM cannot run inside a transaction block. In the explicit mode the connection has one
// open with the user's row in it, so the command must neither fail because of it nor commit or
// roll it back. The test inserts that row first, runs every ALTER SYSTEM command of the window,
// and then looks at the row from both sessions.
void TestFDB::alterSystem()
{
    QFETCH(bool, updateToCommit);
    // The main window reads the settings: the option is set after it.
    FHost.CloseAll();
    Option.UpdateToCommit = updateToCommit;
    FHost.Form = FHost.Connect(*FDb, QStringLiteral("public"));
    TfrmObject *form = FHost.Form;
    QVERIFY(form && form->dbsMain->Connected());
    // In the explicit mode a transaction is already open right after connecting, before any
    // statement of the test.
    QCOMPARE(form->dbsMain->InTransaction(), !updateToCommit);
    // The counts further down expect an empty file, and settings from an earlier run may still be
    // in it.
    QCOMPARE(FDb->exec(QStringLiteral("ALTER SYSTEM RESET ALL")), QString());
    QCOMPARE(FDb->exec(QStringLiteral("SELECT pg_reload_conf()")), QString());
    // The user's own work, not committed in the explicit mode.
    form->ExecuteSQL(QStringLiteral("INSERT INTO kv_mark VALUES (1)"));
    // Counts in the user's own session, which sees the row whether it is committed or not; the
    // count through FDb sees it only once committed.
    auto ownRows = [form] {
        TkvQuery *q = form->OpenSQL(QStringLiteral("SELECT count(*) FROM kv_mark"));
        const int n = q->Value(0).toInt();
        q->Close();
        return n;
    };

    TfrmDB *w = openWindow();
    QVERIFY(w);
    QVERIFY(w->actAlterSystem->isVisible());
    QVERIFY(w->pagDB->isTabVisible(w->pagDB->indexOf(w->tabAutoConf)));
    // SET of a list parameter: its elements, as the server shows the value.
    QVERIFY(selectParameter(w, QStringLiteral("search_path")));
    QVERIFY(w->actAlterSystem->isEnabled());
    {
        KvDialogAnswers answers;
        answers.inputs << QStringLiteral("\"$user\", public");
        w->actAlterSystem->trigger();
        QCOMPARE(answers.texts, QStringList{QStringLiteral("search_pathの値を変更します。")});
    }
    // The server joins the elements into one value and quotes those that need it: $user gets its
    // quotes back, public does without.
    QCOMPARE(fileSetting(QStringLiteral("search_path")), QStringLiteral("\"$user\", public"));
    // A plain parameter as one literal.
    QVERIFY(selectParameter(w, QStringLiteral("log_min_duration_statement")));
    {
        KvDialogAnswers answers;
        answers.inputs << QStringLiteral("-1");
        w->actAlterSystem->trigger();
    }
    QCOMPARE(fileSetting(QStringLiteral("log_min_duration_statement")), QStringLiteral("-1"));
    // Exactly the two parameters set so far, so neither command wrote anything else.
    QCOMPARE(fileSettingCount(), 2);
    // The list the command shows afterwards holds the new value (this session has taken the
    // reload in before the list was read), at once and without 最新.
    QVERIFY(selectParameter(w, QStringLiteral("log_min_duration_statement")));
    {
        KvDialogAnswers answers;
        answers.inputs << QStringLiteral("4321");
        w->actAlterSystem->trigger();
    }
    QCOMPARE(parameterRow(w, QStringLiteral("log_min_duration_statement"))->text(3), QStringLiteral("4321"));
    // 4321 is no whole number of seconds, so SHOW keeps it in milliseconds.
    QCOMPARE(form->OpenSQL(QStringLiteral("SHOW log_min_duration_statement"))->AsString(0), QStringLiteral("4321ms"));
    form->qryExec->Close();
    // The file page shows what was written.
    w->pagDB->setCurrentWidget(w->tabAutoConf);
    // The command sent two literals, but the file holds them as one, with the quoted name inside.
    QVERIFY2(w->txtAutoConfData->text().contains(QStringLiteral("search_path = '\"$user\", public'")),
             qPrintable(w->txtAutoConfData->text()));

    // RESET of one, after its question.
    QVERIFY(selectParameter(w, QStringLiteral("search_path")));
    {
        KvDialogAnswers answers(IDNO);
        w->actAlterSystemReset->trigger();
        QCOMPARE(answers.texts, QStringList{QStringLiteral("search_path の\r\nALTER SYSTEM 設定を削除しますか？")});
    }
    // Answering no leaves both settings in the file.
    QCOMPARE(fileSettingCount(), 2);
    {
        KvDialogAnswers answers(IDYES);
        w->actAlterSystemReset->trigger();
    }
    // Null because no row for the name is left; the other setting has to survive the reset of this
    // one.
    QVERIFY(fileSetting(QStringLiteral("search_path")).isNull());
    QCOMPARE(fileSetting(QStringLiteral("log_min_duration_statement")), QStringLiteral("4321"));
    // RESET ALL.
    {
        KvDialogAnswers answers(IDYES);
        w->actAlterSystemResetAll->trigger();
        QCOMPARE(answers.texts, QStringList{QStringLiteral("全ての ALTER SYSTEM 設定を削除しますか？")});
    }
    QCOMPARE(fileSettingCount(), 0);

    // The user's transaction: still open in the explicit mode, its row still there and still
    // not committed (another session does not see it).
    QCOMPARE(form->dbsMain->InTransaction(), !updateToCommit);
    QCOMPARE(ownRows(), 1);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM kv_mark")), updateToCommit ? QStringLiteral("1") : QStringLiteral("0"));
    if (!updateToCommit)
        form->dbsMain->Rollback();
    // Needed for the next data row, which expects to count one row again. In the auto-commit mode
    // this removes the committed row; in the explicit mode the rollback has already taken it away.
    QCOMPARE(FDb->exec(QStringLiteral("DELETE FROM kv_mark")), QString());
}

void TestFDB::refusedValue()
{
    TfrmDB *w = openWindow();
    QVERIFY(w);
    QVERIFY(selectParameter(w, QStringLiteral("work_mem")));
    // The time at which the server last loaded its configuration; it changes with each reload.
    const QString loaded = FDb->scalar(QStringLiteral("SELECT pg_conf_load_time()"));
    {
        KvDialogAnswers answers;
        answers.inputs << QStringLiteral("not a size");
        w->actAlterSystem->trigger();
        QCOMPARE(answers.texts.size(), 2); // the value asked, the server's refusal
        QVERIFY2(answers.texts[1].contains(QStringLiteral("work_mem")), qPrintable(answers.texts[1]));
        // The mask keeps the icon bits of the message box flags, so the buttons asked for do not
        // matter.
        QCOMPARE(answers.requests[1].Flags & 0xf0, unsigned(MB_ICONERROR));
    }
    // Nothing written, and the configuration was not reloaded.
    QVERIFY(fileSetting(QStringLiteral("work_mem")).isNull());
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT pg_conf_load_time()")), loaded);
}

void TestFDB::versionPageAndCopy()
{
    TfrmDB *w = openWindow();
    QVERIFY(w);
    w->pagDB->setCurrentWidget(w->tabVersion);
    // The lines below are checked by position, so a line added to the page changes this count and
    // their indexes.
    QCOMPARE(w->lstVersion->count(), 10);
    QVERIFY(w->lstVersion->item(0)->text().startsWith(QStringLiteral("バージョン      ：PostgreSQL ")));
    QCOMPARE(w->lstVersion->item(1)->text(), QString());
    QCOMPARE(w->lstVersion->item(5)->text(),
             QStringLiteral("Dataディレクトリ：") + FDb->scalar(QStringLiteral("SHOW data_directory")));
    QCOMPARE(w->lstVersion->item(7)->text(), QStringLiteral("接続設定ファイル：") + FDb->scalar(QStringLiteral("SHOW hba_file")));

    // Ctrl+C on a parameter: number, name, type and value.
    QTreeWidgetItem *row = selectParameter(w, QStringLiteral("work_mem"));
    QVERIFY(row);
    // Emptied first, so a key press that copies nothing fails the comparison instead of finding an
    // older text.
    QApplication::clipboard()->clear();
    QApplication::setActiveWindow(FHost.Main.get());
    w->lstParameter->setFocus();
    QTest::keyClick(w->lstParameter, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(),
             row->text(0) + QStringLiteral("\twork_mem\tinteger\t") + row->text(3));
}

// The Edit menu's コピー and the main tool bar's copy button copy what Ctrl+C copies on a
// parameter: the row's number, name, type and value.
void TestFDB::copyParameterRowByEveryRoad_data()
{
    QTest::addColumn<QString>("road");
    QTest::newRow("key") << "key";
    QTest::newRow("menu") << "menu";
    QTest::newRow("tool button") << "button";
}

void TestFDB::copyParameterRowByEveryRoad()
{
    QFETCH(QString, road);
    TfrmDB *w = openWindow();
    QVERIFY(w);
    QTreeWidgetItem *row = selectParameter(w, QStringLiteral("work_mem"));
    QVERIFY(row);
    QApplication::setActiveWindow(FHost.Main.get());
    w->lstParameter->setFocus();
    // Focus can arrive with a later event, so this waits for it; the copy has to start from the
    // list.
    QTRY_VERIFY(w->lstParameter->hasFocus());
    // A road that does nothing leaves this text in place and fails at the end.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QAction *copy = FHost.Main->Action(QStringLiteral("actEditCopy"));
    QVERIFY(copy);
    if (road == QLatin1String("key")) {
        QTest::keyClick(w->lstParameter, Qt::Key_C, Qt::ControlModifier);
    } else if (road == QLatin1String("menu")) {
        copy->trigger();
    } else {
        // A bar without the action gives no widget, which the cast turns into null; a hidden
        // button is passed over because the user could not click it.
        QAbstractButton *button = nullptr;
        for (QToolBar *bar : FHost.Main->findChildren<QToolBar *>())
            if (auto *b = qobject_cast<QAbstractButton *>(bar->widgetForAction(copy)); b && b->isVisible())
                button = b;
        QVERIFY(button);
        // Clicked with the mouse rather than triggered, so anything the press itself does, such as
        // moving the focus, is part of the test.
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QCOMPARE(QApplication::clipboard()->text(), row->text(0) + QStringLiteral("\twork_mem\tinteger\t") + row->text(3));
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it.
KV_TEST_MAIN(TestFDB)
#include "test_fdb.moc"
