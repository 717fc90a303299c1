// The rule window against the rule fixture (its DDL builders and readers have their own test):
// every rule's script output run into an empty database gives the same pg_get_ruledef texts, and
// the same firing states and comments; the
// event, INSTEAD, condition and action as loaded; the event buttons; a new rule created and
// dropped; a change compiled as drop and create keeping the rule's comment; a view's "_RETURN"
// rule replaced in place; a failed compile leaving the rule as it was; the input checks; opening
// from the registry and the main window; paste; the cross-reference page and screenshots.
#include "fddlexec.h"
#include "fmain.h"
#include "fobject.h"
#include "fobjectcmd.h"
#include "frule.h"
#include "kvcommands.h"
#include "kvdberror.h"
#include "kvdialogs_testutil.h"
#include "kvexec_testutil.h"
#include "kvmemo.h"
#include "kvcomctrls.h"
#include "kvstdctl.h"
#include "kvsub_files.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_types.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"
#include "rcross.h"

#include <QDir>
#include <QGroupBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTemporaryDir>

namespace {

// The blank, the capitals and the inner double quotes make this name unusable without quoting. As
// an identifier it goes through QuoteIdent and as a string value through QuoteLiteral, so a place
// that forgets either one fails on the server.
const QString kOddSchema = QStringLiteral("Ru \"Odd\" Sch");
// UTF-8 bytes, so uses wrap it in QString::fromUtf8 before comparing. A finished compile shows
// this message; the failed compile test checks that it is absent.
const char *const kCompiled = "コンパイルは正常に終了しました。";

// Returns the SQL of one named section of the fixture file. The tests ask for "tables", "views",
// "rules" and "views-stub".
QString fixture(const char *Section)
{
    return KvFixtureSection(QStringLiteral("rule_fixture.sql"), QLatin1String(Section));
}

// "schema|table|rule" -> pg_get_ruledef of every rule of the fixture's schemas.
QMap<QString, QString> ruleDefs(const KvTestDatabase &Db)
{
    // Character 2 divides key from definition and character 1 divides rules, because definitions
    // contain line breaks and could contain printable separators as well. The order of the rows
    // does not matter, since the map sorts by key.
    const QString all = Db.scalar(QStringLiteral(
        "SELECT string_agg(N.nspname || '|' || C.relname || '|' || R.rulename || E'\\x02' || pg_get_ruledef(R.oid), E'\\x01' "
        "ORDER BY 1) FROM pg_rewrite R JOIN pg_class C ON C.oid = R.ev_class JOIN pg_namespace N ON N.oid = C.relnamespace "
        "WHERE N.nspname IN ('ru', %1)")
                                      .arg(QuoteLiteral(kOddSchema)));
    QMap<QString, QString> m;
    // An empty answer has no parts and gives an empty map. Within a part, the key is the text
    // before the first character 2 and the definition is the rest.
    for (const QString &row : all.split(QChar(1), Qt::SkipEmptyParts))
        m.insert(row.section(QChar(2), 0, 0), row.section(QChar(2), 1));
    return m;
}

// What identifies a rule in the catalogue.
QString ruleWhere(const QString &Schema, const QString &Table, const QString &Name)
{
    // The table is quoted twice: schema and table each as an identifier, then the joined name as a
    // literal for the regclass cast. The text begins with a blank, so a caller only puts "SELECT
    // column" before it. A missing rule gives no row, but a missing table makes the cast itself
    // fail.
    return QStringLiteral(" FROM pg_rewrite R WHERE R.ev_class = %1::regclass AND R.rulename = %2")
        .arg(QuoteLiteral(QuoteIdent(Schema) + QLatin1Char('.') + QuoteIdent(Table)), QuoteLiteral(Name));
}

} // namespace

// One database serves the whole run, while the fixture schemas, the main window and the options
// are set up again by init() before each test row. Tests may therefore drop, change or add rules
// without putting them back.
class TestFRule : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void everyRuleRoundTrips();
    void scriptOutputKeepsHowRulesFireAndTheirComments();
    void loadsTheRule_data();
    void loadsTheRule();
    void newRuleEventButtonsCreateAndDelete();
    void changeKeepsTheComment();
    void viewReturnRuleCompiles();
    void failedCompileKeepsTheRule_data();
    void failedCompileKeepsTheRule();
    void sourcePageCompiles();
    void inputChecks_data();
    void inputChecks();
    void opensFromTheRegistryAndTheMainWindow();
    void scriptFollowsTheOwnerOption();
    void pasteMakesACopy();
    void crossReferencePageAndScreenshots();

private:
    // The table is part of the identity, because two tables can each have a rule of the same name.
    // The result is null when the rule is already open or cannot be loaded, and tests rely on
    // that.
    TfrmRule *open(const QString &Schema, const QString &Name, const QString &Table, TOpenMode Mode = omDefine);
    // The server's own text of the rule, or an empty string when the rule does not exist, which is
    // how the delete test sees that it is gone.
    QString def(const QString &Schema, const QString &Table, const QString &Name) const;
    // Column is an SQL expression over pg_rewrite under the alias R, such as R.oid or
    // obj_description(R.oid, 'pg_rewrite').
    QString scalar(const QString &Column, const QString &Schema, const QString &Table, const QString &Name) const;
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
    // Made last in init() and released last in cleanup(), so it is renewed for each test.
    std::unique_ptr<KvExecCloser> FCloser;
};

void TestFRule::initTestCase()
{
    KvSubInitialize();
    // Has to come before a test opens a window of kind otRule.
    KvRegisterRuleWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("frule"));
    KV_REQUIRE_DB(*FDb);
    // A misspelt or missing section would otherwise run as empty SQL, which succeeds, and the
    // tests would then fail far from the cause.
    QVERIFY(!fixture("rules").isEmpty());
    QVERIFY(!fixture("views-stub").isEmpty());
}

void TestFRule::cleanupTestCase()
{
    // The database goes first, while the library set up by KvSubInitialize() is still there.
    FDb.reset();
    KvSubFinalize();
}

void TestFRule::init()
{
    // The options are global and some tests change them, such as ScriptOption.Owner and OneScript,
    // so a test must not inherit the values of the one before.
    KvResetOptions();
    // Every test starts from the fixture as written.
    QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA IF EXISTS ru CASCADE; DROP SCHEMA IF EXISTS %1 CASCADE;")
                           .arg(QuoteIdent(kOddSchema))),
             QString());
    // The order follows the dependencies: views read the tables, and rules sit on tables and
    // views. exec() returns the error text, so an empty string means success.
    for (const char *s : {"tables", "views", "rules"})
        QCOMPARE(FDb->exec(fixture(s)), QString());
    FHost.Start(*FDb, QStringLiteral("ru"));
    QVERIFY(FHost.Form);
    // After the main window has read the settings.
    Option.ShowDDL = false;
    Option.CloseDDL = true;
    Option.UseLowerName = true;
    // With 0 the scripts write the table with its schema, as in "ru"."t".
    // scriptFollowsTheOwnerOption sets 2 and gets "t" alone.
    ScriptOption.Owner = 0;
    FCloser = std::make_unique<KvExecCloser>();
}

void TestFRule::cleanup()
{
    FHost.Stop();
    // The hook is static and outlives the test that sets it. Left in place, the one from
    // failedCompileKeepsTheRule would go on clearing the stop box in later tests.
    TfrmDDLExec::CreateHook() = nullptr;
    FCloser.reset();
}

TfrmRule *TestFRule::open(const QString &Schema, const QString &Name, const QString &Table, TOpenMode Mode)
{
    return FHost.Open<TfrmRule>(otRule, Schema, Name, Mode, 0, Table);
}

QString TestFRule::def(const QString &Schema, const QString &Table, const QString &Name) const
{
    return scalar(QStringLiteral("pg_get_ruledef(R.oid)"), Schema, Table, Name);
}

QString TestFRule::scalar(const QString &Column, const QString &Schema, const QString &Table, const QString &Name) const
{
    return FDb->scalar(QStringLiteral("SELECT ") + Column + ruleWhere(Schema, Table, Name));
}

void TestFRule::everyRuleRoundTrips()
{
    // Script output with every name quoted and every table qualified by its schema (the target
    // has no search path to the fixture's schemas), run into a database that holds the tables
    // and the views with stand-in queries of the same columns.
    const QMap<QString, QString> before = ruleDefs(*FDb);
    // A fixed count keeps the loop below from passing on a fixture that lost rules or did not
    // load.
    QCOMPARE(before.size(), 9);
    // CREATE VIEW makes this rule by itself, so no CREATE RULE statement stands for it, yet it has
    // to be scripted like the others.
    QVERIFY(before.contains(QStringLiteral("ru|v|_RETURN")));
    KvTestDatabase target(QStringLiteral("frulert"));
    KV_REQUIRE_DB(target);
    QCOMPARE(target.exec(fixture("tables") + fixture("views-stub")), QString());
    // The target must start out different, or the comparison at the end would prove nothing about
    // the scripts.
    QVERIFY(ruleDefs(target) != before);
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        // For "ru|t|r_several", key[0] is the schema, key[1] the table and key[2] the rule.
        // ObjectScript takes the rule second and the table last.
        const QStringList key = it.key().split(QLatin1Char('|'));
        const QStringList lines = FHost.Form->ObjectScript(otRule, key[0], key[2], QString(), QString(), 0, key[1]);
        QVERIFY2(lines.value(0).startsWith(QStringLiteral("CREATE OR REPLACE RULE ")), qPrintable(lines.join(QLatin1Char('\n'))));
        QVERIFY(!lines.join(QLatin1Char('\n')).contains(QStringLiteral("DROP RULE")));
        const QString error = target.exec(lines.join(QLatin1Char('\n')));
        QVERIFY2(error.isEmpty(), qPrintable(it.key() + QStringLiteral(": ") + error + QLatin1Char('\n') + lines.join(QLatin1Char('\n'))));
    }
    const QMap<QString, QString> after = ruleDefs(target);
    // Keys are compared before texts, so a rule that was not created, or was created under another
    // name or table, is reported as such and not as a difference in its text.
    QCOMPARE(after.keys(), before.keys());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QCOMPARE(after.value(it.key()), it.value());
}

// Script output of every rule, one file, run into a database holding the tables and the views:
// each rule fires as the original does (disabled, replica, always or as made) and has its
// comment, which the CREATE alone leaves out.
void TestFRule::scriptOutputKeepsHowRulesFireAndTheirComments()
{
    // Three rules get the states D, R and A, and the others stay at O, the state a new rule has.
    // The doubled quotes put an apostrophe into the comment, so the script has to escape it again.
    QCOMPARE(FDb->exec(QStringLiteral("ALTER TABLE ru.t DISABLE RULE r_instead_nothing; ALTER TABLE ru.t ENABLE REPLICA RULE r_several;"
                                      "ALTER TABLE ru.t ENABLE ALWAYS RULE \"UPPER_Rule\"; COMMENT ON RULE v_insert ON ru.v IS 'it''s the view''s';")),
             QString());
    // Without coalesce, a rule with no comment would make its whole row null, and string_agg would
    // silently leave it out. The "C" collation fixes the order, so the texts of two databases can
    // be compared as one string.
    const QString states = QStringLiteral(
        "SELECT string_agg(N.nspname || '|' || C.relname || '|' || R.rulename || ' ' || R.ev_enabled::text || ' ' || "
        "coalesce(obj_description(R.oid, 'pg_rewrite'), '<none>'), E'\\n' ORDER BY N.nspname COLLATE \"C\", C.relname COLLATE \"C\", "
        "R.rulename COLLATE \"C\") FROM pg_rewrite R JOIN pg_class C ON C.oid = R.ev_class "
        "JOIN pg_namespace N ON N.oid = C.relnamespace WHERE N.nspname IN ('ru', %1)")
                               .arg(QuoteLiteral(kOddSchema));
    const QString before = FDb->scalar(states);
    // Checks that the ALTER and COMMENT statements took effect; otherwise two databases full of
    // default states would compare equal.
    for (const char *seen : {"ru|t|r_instead_nothing D <none>", "ru|t|r_several R <none>", "ru|t|UPPER_Rule A <none>",
                             "ru|t|r_or_nested O kept across a compile", "ru|v|v_insert O it's the view's"})
        QVERIFY2(before.contains(QString::fromUtf8(seen)), qPrintable(before));
    QList<TkvObjectRef> items;
    for (const QString &key : ruleDefs(*FDb).keys()) {
        const QStringList k = key.split(QLatin1Char('|'));
        // The reference takes the rule's name before its table, so k[2] comes ahead of k[1].
        items << TkvObjectRef{otRule, k[0], k[2], k[1], QString(), 0};
    }
    KvTestDatabase target(QStringLiteral("frulest"));
    KV_REQUIRE_DB(target);
    QCOMPARE(target.exec(fixture("tables") + fixture("views-stub")), QString());
    QTemporaryDir dir;
    ScriptOption.OneScript = true;
    // The file lies in the temporary directory and is removed with it when the test ends.
    const TkvScriptRun run{dir.filePath(QStringLiteral("rules.sql")), QString(), true};
    const TkvScriptResult result = KvOutputScripts(FHost.Form, items, run);
    QVERIFY2(result.Failed.isEmpty(), qPrintable(result.Failed.join(QLatin1Char('\n'))));
    // Written counts the rules and not the files: here there is one file but as many written as
    // there are items.
    QCOMPARE(result.Written, int(items.size()));
    QString text;
    QVERIFY(KvReadTextFile(run.Path, text, GetTextEncoding()));
    QCOMPARE(target.exec(text), QString());
    QCOMPARE(target.scalar(states), before);
}

void TestFRule::loadsTheRule_data()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("event"); // the checked event button
    QTest::addColumn<bool>("instead");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("action");
    // The server gives ((new.x OR new.y) AND new.z) and only the outermost pair may go. Losing the
    // inner pair too would leave x OR (y AND z): with x true and z false that is true, while the
    // rule's condition is false.
    QTest::newRow("nested OR keeps its meaning") << "ru" << "t" << "r_or_nested" << "rdoInsert" << false
                                                 << "(new.x OR new.y) AND new.z"
                                                 << "INSERT INTO ru.log (a, b, at)\n  VALUES (new.a, new.b, 'insert'::text);";
    QTest::newRow("INSTEAD NOTHING") << "ru" << "t" << "r_instead_nothing" << "rdoDelete" << true << "old.a < 0" << "NOTHING;";
    // The condition starts and ends with a bracket, but these two do not belong together, so
    // removing them would break it. It also has DO and WHERE inside a string, where a search for
    // the keywords must not stop. Several actions keep their enclosing brackets and the semicolon
    // after each one.
    QTest::newRow("several actions") << "ru" << "t" << "r_several" << "rdoUpdate" << true
                                     << "(new.a > ru.f(1)) OR ((new.b = 'x DO y WHERE'::text) AND (NOT new.z))"
                                     << "( INSERT INTO ru.log (a, b, at)\n  VALUES (old.a, old.b, 'before'::text);\n"
                                        " INSERT INTO ru.log (a, b, at)\n  VALUES (new.a, new.b, 'after'::text);\n"
                                        " UPDATE ru.log SET at = 'seen'::text\n  WHERE (log.a = old.a);\n);";
    // Keywords, a double quote, a semicolon and brackets stand inside quoted names and a string,
    // so the definition can only be split by following the quoting.
    QTest::newRow("hostile names") << kOddSchema << "Tab DO WHERE" << "Odd \" DO WHERE; rule" << "rdoInsert" << true
                                   << "new.\"Col ) (\" <> ') DO ('::text"
                                   << "INSERT INTO ru.\"Upper Log\" (\"DO\", \"WHERE\")\n  VALUES (new.a, new.\"Col ) (\");";
    // The action of this rule is the view's query. The expected text is asked of the server, so it
    // follows the server's own layout.
    QTest::newRow("a view's _RETURN rule") << "ru" << "v" << "_RETURN" << "rdoSelect" << true << QString()
                                           << FDb->scalar(QStringLiteral("SELECT pg_get_viewdef('ru.v'::regclass)"));
}

void TestFRule::loadsTheRule()
{
    QFETCH(QString, schema);
    QFETCH(QString, table);
    QFETCH(QString, name);
    QFETCH(QString, event);
    QFETCH(bool, instead);
    QFETCH(QString, where);
    QFETCH(QString, action);
    TfrmRule *w = open(schema, name, table);
    QVERIFY(w);
    // Comparing each button's state with its name checks both that the right one is on and that
    // the other three are off.
    for (TkvRadioButton *b : {w->rdoSelect, w->rdoInsert, w->rdoUpdate, w->rdoDelete})
        QCOMPARE(b->isChecked(), b->objectName() == event);
    QCOMPARE(w->rdoInstead->isChecked(), instead);
    QCOMPARE(w->rdoAlso->isChecked(), !instead);
    QCOMPARE(w->txtWhere->text(), where);
    QCOMPARE(w->txtAction->text(), action);
    // A SELECT rule can have no condition and is always INSTEAD.
    const bool select = event == QLatin1String("rdoSelect");
    QCOMPARE(w->txtWhere->isEnabled(), !select);
    QCOMPARE(w->rdoAlso->isEnabled(), !select);
    // The name panel is open only for a new rule; an existing one cannot be renamed or moved to
    // another table here.
    QVERIFY(!w->pnlName->isEnabled());
    // Loading changes nothing.
    QVERIFY(!w->Modified());
    QVERIFY(!w->actCompile->isEnabled());
    QVERIFY(w->actDelete->isEnabled());
    QVERIFY(w->windowTitle().startsWith(QStringLiteral("RULE - ") + schema + QLatin1Char('.') + table + QLatin1Char('.') + name +
                                        QStringLiteral(" @ ")));
}

void TestFRule::newRuleEventButtonsCreateAndDelete()
{
    // An empty name opens the window for a new rule.
    auto *w = FHost.Open<TfrmRule>(otRule, QStringLiteral("ru"), QString());
    QVERIFY(w);
    QVERIFY(w->IsNew());
    QCOMPARE(w->windowTitle(), QStringLiteral("RULE - 新規"));
    QVERIFY(w->pnlName->isEnabled());
    QVERIFY(!w->actDelete->isEnabled());
    // A rule that is not on the server yet has no source and no references to show. The source
    // page is checked again after the compile, when it must be visible.
    QVERIFY(!w->pagObject->isTabVisible(w->pagObject->indexOf(w->tabSource)));
    QVERIFY(!w->pagObject->isTabVisible(w->pagObject->indexOf(w->tabCross)));
    // An editable combo box passes the focus to its inner line edit, so a child that has the focus
    // counts as well.
    QVERIFY(w->focusWidget() == w->cmbTable || w->cmbTable->isAncestorOf(w->focusWidget()));
    // The designed defaults: INSERT, ALSO, nothing typed.
    QVERIFY(w->rdoInsert->isChecked());
    QVERIFY(w->rdoAlso->isChecked());
    w->cmbTable->setCurrentText(QStringLiteral("t"));
    // KvRuleCreateSQL does no checking: the empty name comes out as "". An empty action becomes
    // NOTHING, an empty condition writes no WHERE line, and ALSO leaves "DO " without a further
    // word.
    QCOMPARE(KvRuleCreateSQL(w->Definition()),
             (QStringList{"CREATE OR REPLACE RULE \"\" AS", "ON INSERT TO \"ru\".\"t\"", "DO ", "NOTHING", ";"}));

    // SELECT names the rule "_RETURN", makes it INSTEAD and takes its condition away.
    QTest::keyClicks(w->txtWhere, QStringLiteral("new.a > 0"));
    w->rdoSelect->click();
    QCOMPARE(w->txtName->text(), QStringLiteral("_RETURN"));
    QVERIFY(w->rdoInstead->isChecked());
    QVERIFY(!w->rdoAlso->isEnabled());
    QVERIFY(!w->txtWhere->isEnabled());
    // The typed condition is erased and not merely disabled, so it cannot slip into the statement
    // of a SELECT rule.
    QCOMPARE(w->txtWhere->text(), QString());
    QVERIFY(w->Modified());
    // INSERT again: ALSO and the condition come back, INSTEAD stays.
    w->rdoInsert->click();
    QVERIFY(w->rdoAlso->isEnabled());
    QVERIFY(w->txtWhere->isEnabled());
    QVERIFY(w->rdoInstead->isChecked());

    w->txtName->setText(QStringLiteral("Made Here"));
    // Needed because INSTEAD stayed on after the visit to SELECT; without this click the created
    // rule would read DO INSTEAD.
    w->rdoAlso->click();
    QTest::keyClicks(w->txtWhere, QStringLiteral("(new.x OR new.y) AND new.z"));
    // Typed with neither a column list nor a closing semicolon. The server adds (a, b, at) and the
    // ::text cast, as the definition below shows.
    w->txtAction->setText(QStringLiteral("INSERT INTO ru.log VALUES (new.a, new.b, 'made')"));
    QVERIFY(w->actCompile->isEnabled());
    {
        // The object answers the dialogs and collects their texts for as long as it lives. The
        // block ends it before the next one, with another answer, is made.
        KvDialogAnswers shown;
        w->actCompile->trigger();
        QVERIFY2(shown.texts.contains(QString::fromUtf8(kCompiled)), qPrintable(shown.texts.join(QLatin1Char('|'))));
    }
    QCOMPARE(def(QStringLiteral("ru"), QStringLiteral("t"), QStringLiteral("Made Here")),
             QStringLiteral("CREATE RULE \"Made Here\" AS\n    ON INSERT TO ru.t\n   WHERE ((new.x OR new.y) AND new.z) DO  "
                            "INSERT INTO ru.log (a, b, at)\n  VALUES (new.a, new.b, 'made'::text);"));
    QVERIFY(!w->IsNew());
    QVERIFY(!w->Modified());
    QVERIFY(w->windowTitle().startsWith(QStringLiteral("RULE - ru.t.Made Here @ ")));
    QVERIFY(!w->pnlName->isEnabled());
    QVERIFY(w->pagObject->isTabVisible(w->pagObject->indexOf(w->tabSource)));
    QVERIFY(w->actDelete->isEnabled());
    // The window shows the rule as the server has it now.
    QCOMPARE(w->txtWhere->text(), QStringLiteral("(new.x OR new.y) AND new.z"));

    // Delete: asked with the CASCADE box; No keeps the rule, Yes with the box ticked drops it.
    {
        KvDialogAnswers no(IDNO);
        w->actDelete->trigger();
        QCOMPARE(no.texts, QStringList{QStringLiteral("オブジェクトを削除しますか？")});
        QCOMPARE(no.options(), QStringList{QStringLiteral("CASCADE オプション")});
    }
    QVERIFY(!def(QStringLiteral("ru"), QStringLiteral("t"), QStringLiteral("Made Here")).isEmpty());
    // Turns null by itself if the window is destroyed, so the last check never touches a deleted
    // object.
    QPointer<TfrmRule> alive(w);
    {
        KvDialogAnswers yes(IDYES);
        yes.tick << QStringLiteral("CASCADE オプション");
        w->actDelete->trigger();
        QVERIFY(yes.texts.contains(QStringLiteral("オブジェクトが削除されました。")));
    }
    QVERIFY(def(QStringLiteral("ru"), QStringLiteral("t"), QStringLiteral("Made Here")).isEmpty());
    // Windows released with deleteLater() go only when this event is handled, and no event loop is
    // running here. The next line accepts a window that is gone or merely hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!alive || !alive->isVisible());
}

void TestFRule::changeKeepsTheComment()
{
    // Kept to tell a rule that was dropped and created, which gets a new oid, from one replaced in
    // place, which keeps it.
    const QString oid = scalar(QStringLiteral("R.oid"), QStringLiteral("ru"), QStringLiteral("t"), QStringLiteral("r_or_nested"));
    TfrmRule *w = open(QStringLiteral("ru"), QStringLiteral("r_or_nested"), QStringLiteral("t"));
    QVERIFY(w);
    // The quotes are part of the search text, so only the string 'insert' changes and the INSERT
    // keyword stays.
    w->txtAction->setText(w->txtAction->text().replace(QStringLiteral("'insert'"), QStringLiteral("'changed'")));
    QVERIFY(w->Modified());
    KvDialogAnswers shown;
    w->actCompile->trigger();
    QVERIFY2(shown.texts.contains(QString::fromUtf8(kCompiled)), qPrintable(shown.texts.join(QLatin1Char('|'))));
    QCOMPARE(def(QStringLiteral("ru"), QStringLiteral("t"), QStringLiteral("r_or_nested")),
             QStringLiteral("CREATE RULE r_or_nested AS\n    ON INSERT TO ru.t\n   WHERE ((new.x OR new.y) AND new.z) DO  "
                            "INSERT INTO ru.log (a, b, at)\n  VALUES (new.a, new.b, 'changed'::text);"));
    // Dropped and made again, with its comment back on it.
    QVERIFY(scalar(QStringLiteral("R.oid"), QStringLiteral("ru"), QStringLiteral("t"), QStringLiteral("r_or_nested")) != oid);
    // Dropping a rule removes its comment as well, so finding it here shows that the compile put
    // it back.
    QCOMPARE(scalar(QStringLiteral("obj_description(R.oid, 'pg_rewrite')"), QStringLiteral("ru"), QStringLiteral("t"),
                    QStringLiteral("r_or_nested")),
             QStringLiteral("kept across a compile"));
    QVERIFY(!w->Modified());
    QVERIFY(w->txtAction->text().contains(QStringLiteral("'changed'")));
}

void TestFRule::viewReturnRuleCompiles()
{
    // The opposite of changeKeepsTheComment: a view cannot lose its "_RETURN" rule, so here the
    // oid has to be the same afterwards.
    const QString oid = scalar(QStringLiteral("R.oid"), QStringLiteral("ru"), QStringLiteral("v"), QStringLiteral("_RETURN"));
    TfrmRule *w = open(QStringLiteral("ru"), QStringLiteral("_RETURN"), QStringLiteral("v"));
    QVERIFY(w);
    // Makes sure that the replacement below finds its text. Without a match it would change
    // nothing, and the compile would prove nothing.
    QVERIFY(w->txtAction->text().contains(QStringLiteral("(t.a > 0)")));
    w->txtAction->setText(w->txtAction->text().replace(QStringLiteral("(t.a > 0)"), QStringLiteral("(t.a > 5)")));
    KvDialogAnswers shown;
    w->actCompile->trigger();
    QVERIFY2(shown.texts.contains(QString::fromUtf8(kCompiled)), qPrintable(shown.texts.join(QLatin1Char('|'))));
    QVERIFY(!shown.texts.contains(KvUndoneText()));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT pg_get_viewdef('ru.v'::regclass)")),
             QStringLiteral(" SELECT t.a,\n    t.b\n   FROM ru.t\n  WHERE ((t.a > 5) AND (t.x OR t.y));"));
    // Replaced in place: the same rule with its comment.
    QCOMPARE(scalar(QStringLiteral("R.oid"), QStringLiteral("ru"), QStringLiteral("v"), QStringLiteral("_RETURN")), oid);
    QCOMPARE(scalar(QStringLiteral("obj_description(R.oid, 'pg_rewrite')"), QStringLiteral("ru"), QStringLiteral("v"),
                    QStringLiteral("_RETURN")),
             QStringLiteral("the view's query"));
    QVERIFY(!w->Modified());
    QVERIFY(w->rdoSelect->isChecked());
    QVERIFY(w->txtAction->text().contains(QStringLiteral("(t.a > 5)")));
}

void TestFRule::failedCompileKeepsTheRule_data()
{
    QTest::addColumn<bool>("stopAtError");
    QTest::newRow("run stopped at the error") << true;
    QTest::newRow("stop box cleared") << false;
}

// Both rows must end alike: whether the run halts at the failing CREATE or goes on to what follows
// it, the DROP that came before has to be undone.
void TestFRule::failedCompileKeepsTheRule()
{
    QFETCH(bool, stopAtError);
    const QString before = def(QStringLiteral("ru"), QStringLiteral("t"), QStringLiteral("r_or_nested"));
    const QString oid = scalar(QStringLiteral("R.oid"), QStringLiteral("ru"), QStringLiteral("t"), QStringLiteral("r_or_nested"));
    TfrmRule *w = open(QStringLiteral("ru"), QStringLiteral("r_or_nested"), QStringLiteral("t"));
    QVERIFY(w);
    // The run window is created inside the compile, so the box can only be reached through the
    // hook, which gets the new window.
    if (!stopAtError)
        TfrmDDLExec::CreateHook() = [](TfrmDDLExec *x) { x->chkErrorStop->setChecked(false); };
    // The drop runs, the create fails on the server.
    const QString action = QStringLiteral("INSERT INTO ru.no_such_table VALUES (new.a);");
    w->txtAction->setText(action);
    // Answers Yes to whatever the failing run asks, so that the test does not wait on a dialog.
    KvDialogAnswers shown(IDYES);
    w->actCompile->trigger();
    QVERIFY2(shown.texts.contains(KvUndoneText()), qPrintable(shown.texts.join(QLatin1Char('|'))));
    QVERIFY(!shown.texts.contains(QString::fromUtf8(kCompiled)));
    QCOMPARE(def(QStringLiteral("ru"), QStringLiteral("t"), QStringLiteral("r_or_nested")), before);
    // An equal definition could also come from a rule made anew. The equal oid shows that the DROP
    // was rolled back.
    QCOMPARE(scalar(QStringLiteral("R.oid"), QStringLiteral("ru"), QStringLiteral("t"), QStringLiteral("r_or_nested")), oid);
    QCOMPARE(scalar(QStringLiteral("obj_description(R.oid, 'pg_rewrite')"), QStringLiteral("ru"), QStringLiteral("t"),
                    QStringLiteral("r_or_nested")),
             QStringLiteral("kept across a compile"));
    // The window keeps the edits.
    QVERIFY(w->Modified());
    QCOMPARE(w->txtAction->text(), action);
}

void TestFRule::sourcePageCompiles()
{
    TfrmRule *w = open(QStringLiteral("ru"), QStringLiteral("r_instead_nothing"), QStringLiteral("t"), omSource);
    QVERIFY(w);
    QCOMPARE(w->pagObject->currentWidget(), w->tabSource);
    // The action is loaded with its own semicolon and the script adds its closing one, hence the
    // two in a row; the server takes the second as an empty statement.
    QCOMPARE(w->txtSource->text(), QStringLiteral("CREATE OR REPLACE RULE \"r_instead_nothing\" AS\nON DELETE TO \"ru\".\"t\"\n"
                                                  "WHERE\nold.a < 0\nDO INSTEAD\nNOTHING;\n;"));
    // On this page Compile is available without a change, unlike on the definition page, where
    // loadsTheRule finds it disabled.
    QVERIFY(w->actCompile->isEnabled());
    QVERIFY(!w->Modified());
    w->txtSource->setText(w->txtSource->text().replace(QStringLiteral("old.a < 0"), QStringLiteral("old.a < -5 OR old.b IS NULL")));
    // Marks the replaced text as edited, as typing would.
    w->txtSource->setModified(true);
    KvDialogAnswers shown;
    w->actCompile->trigger();
    QVERIFY2(shown.texts.contains(QString::fromUtf8(kCompiled)), qPrintable(shown.texts.join(QLatin1Char('|'))));
    // The server rewrites the condition in its own form: -5 becomes '-5'::integer, and each side
    // of the OR gets brackets. The text is compared in that form and not as it was entered.
    QCOMPARE(def(QStringLiteral("ru"), QStringLiteral("t"), QStringLiteral("r_instead_nothing")),
             QStringLiteral("CREATE RULE r_instead_nothing AS\n    ON DELETE TO ru.t\n   WHERE ((old.a < '-5'::integer) OR (old.b IS NULL)) "
                            "DO INSTEAD NOTHING;"));
}

void TestFRule::inputChecks_data()
{
    // Holds the object name of the input to empty, which findChild looks up in the window.
    QTest::addColumn<QString>("clear");
    QTest::addColumn<QString>("message");
    QTest::newRow("table") << QStringLiteral("cmbTable") << QStringLiteral("テーブル名を入力して下さい。");
    QTest::newRow("name") << QStringLiteral("txtName") << QStringLiteral("名前を入力して下さい。");
    QTest::newRow("schema") << QStringLiteral("cmbSchema") << QStringLiteral("スキーマ名を入力して下さい。");
}

void TestFRule::inputChecks()
{
    QFETCH(QString, clear);
    QFETCH(QString, message);
    auto *w = FHost.Open<TfrmRule>(otRule, QStringLiteral("ru"), QString());
    QVERIFY(w);
    // Name, table and schema are filled first, so that the one cleared below is the only reason
    // for the refusal.
    w->txtName->setText(QStringLiteral("checked_one"));
    w->cmbTable->setCurrentText(QStringLiteral("t"));
    QWidget *c = w->findChild<QWidget *>(clear);
    QVERIFY(c);
    if (auto *e = qobject_cast<QLineEdit *>(c))
        e->clear();
    else if (auto *cb = qobject_cast<QComboBox *>(c))
        cb->setCurrentText(QString());
    KvDialogAnswers shown;
    // Called directly, since trigger() does nothing while an action is disabled; this way the
    // checks run whatever state the button is in.
    w->Compile(w->actCompile);
    // Exactly one message: the check that fails ends the compile, and no further dialog follows.
    QCOMPARE(shown.texts, QStringList{message});
    QVERIFY(w->focusWidget() == c || c->isAncestorOf(w->focusWidget()));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_rewrite WHERE rulename = 'checked_one'")), QStringLiteral("0"));
    QVERIFY(w->IsNew());
}

void TestFRule::opensFromTheRegistryAndTheMainWindow()
{
    QVERIFY(KvHasWindowCommand(QStringLiteral("new:127")));
    // The main window's new-rule button.
    QAction *button = FHost.Main->Action(QStringLiteral("btnNewRule"));
    QVERIFY(button);
    QVERIFY(button->isEnabled());
    button->trigger();
    QCOMPARE(FHost.Count<TfrmRule>(), 1);
    QVERIFY(FHost.Windows<TfrmRule>().first()->IsNew());

    TfrmRule *w = open(QStringLiteral("ru"), QStringLiteral("r_several"), QStringLiteral("t"));
    QVERIFY(w);
    // The same rule again brings the open window to the front.
    QVERIFY(!open(QStringLiteral("ru"), QStringLiteral("r_several"), QStringLiteral("t")));
    // Still two, the new rule's window and this one, so the second request did not leave another
    // window behind.
    QCOMPARE(FHost.Count<TfrmRule>(), 2);
    // An equally named rule of another table is another window.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE RULE r_several AS ON DELETE TO ru.log DO ALSO NOTHING")), QString());
    // Rule names are unique only within a table, so looking for an open window by schema and name
    // alone would wrongly find the one of ru.t.
    TfrmRule *other = open(QStringLiteral("ru"), QStringLiteral("r_several"), QStringLiteral("log"));
    QVERIFY(other);
    QVERIFY(other != w);
    QVERIFY(other->rdoDelete->isChecked());
    QCOMPARE(FHost.Count<TfrmRule>(), 3);
    // A rule that is not there says so and opens nothing.
    KvDialogAnswers shown;
    QVERIFY(!open(QStringLiteral("ru"), QStringLiteral("no_such_rule"), QStringLiteral("t")));
    QCOMPARE(shown.texts, QStringList{QStringLiteral("定義情報を読み込めませんでした。")});
}

void TestFRule::scriptFollowsTheOwnerOption()
{
    // Qualified never: the ON line names the table alone; the script never holds the DROP.
    ScriptOption.Owner = 2;
    const QStringList lines =
        FHost.Form->ObjectScript(otRule, QStringLiteral("ru"), QStringLiteral("r_instead_nothing"), QString(), QString(), 0, QStringLiteral("t"));
    // The list is compared whole, so a DROP line, a schema prefix or a different split into lines
    // would fail.
    QCOMPARE(lines, (QStringList{"CREATE OR REPLACE RULE \"r_instead_nothing\" AS", "ON DELETE TO \"t\"", "WHERE", "old.a < 0",
                                 "DO INSTEAD", "NOTHING;", ";"}));
    // A rule that is gone is an error, never an empty script.
    QVERIFY_THROWS_EXCEPTION(EkvDBError, FHost.Form->ObjectScript(otRule, QStringLiteral("ru"), QStringLiteral("gone"), QString(),
                                                                      QString(), 0, QStringLiteral("t")));
}

void TestFRule::pasteMakesACopy()
{
    // The rule's comment goes with it.
    QCOMPARE(FDb->exec(QStringLiteral("COMMENT ON RULE r_several ON ru.t IS 'several actions, one comment'")), QString());
    // The request has a new schema and a new name but no new table, so the copy is made on the
    // source's table, ru.t.
    TkvPasteRequest r;
    r.Source = TkvObjectRef{otRule, QStringLiteral("ru"), QStringLiteral("r_several"), QStringLiteral("t"), QString(), 0};
    r.SourceForm = FHost.Form;
    r.NewSchema = QStringLiteral("ru");
    r.NewName = QStringLiteral("r_copy");
    QString error;
    KvDialogAnswers shown;
    QVERIFY2(KvRunPaste(FHost.Form, r, &error), qPrintable(error));
    // The expected text is the original's with only the name exchanged, so a difference in event,
    // condition or actions would show.
    QString expected = def(QStringLiteral("ru"), QStringLiteral("t"), QStringLiteral("r_several"));
    expected.replace(QStringLiteral("CREATE RULE r_several AS"), QStringLiteral("CREATE RULE r_copy AS"));
    QCOMPARE(def(QStringLiteral("ru"), QStringLiteral("t"), QStringLiteral("r_copy")), expected);
    QCOMPARE(scalar(QStringLiteral("obj_description(R.oid, 'pg_rewrite')"), QStringLiteral("ru"), QStringLiteral("t"), QStringLiteral("r_copy")),
             QStringLiteral("several actions, one comment"));
}

void TestFRule::crossReferencePageAndScreenshots()
{
    TfrmRule *w = open(QStringLiteral("ru"), QStringLiteral("r_several"), QStringLiteral("t"), omCross);
    QVERIFY(w);
    QCOMPARE(w->pagObject->currentWidget(), w->tabCross);
    QVERIFY(w->fraCross);
    QCOMPARE(w->fraCross->lstTree1->topLevelItem(0)->text(0), QStringLiteral("ru.t.r_several"));
    QStringList uses;
    // Only the direct children of the top item are read: the objects that the rule itself uses.
    for (int i = 0; i < w->fraCross->lstTree1->topLevelItem(0)->childCount(); ++i)
        uses << w->fraCross->lstTree1->topLevelItem(0)->child(i)->text(0);
    QVERIFY2(uses.contains(QStringLiteral("ru.log")), qPrintable(uses.join(QLatin1Char(' '))));
    // The function is listed with its arguments, so only the start up to the bracket is matched.
    // It must appear once; its single use is in the rule's condition.
    QVERIFY2(uses.filter(QRegularExpression(QStringLiteral("^ru\\.f\\("))).size() == 1, qPrintable(uses.join(QLatin1Char(' '))));
    FHost.Main->resize(1100, 760);
    w->parentWidget()->resize(860, 600);
    // A fixed folder under the system's temporary directory, not removed afterwards, so the
    // pictures can be looked at. A later run writes over them.
    const QString dir = QDir::temp().filePath(QStringLiteral("kv_frule"));
    QDir().mkpath(dir);
    // Pending layout and paint events are handled before the picture is taken. A failed QVERIFY
    // leaves only the lambda: the failure is recorded, but the test goes on with the next picture.
    auto shot = [&](QWidget *Window, const QString &Name) {
        QCoreApplication::processEvents();
        QVERIFY(Window->grab().save(dir + QLatin1Char('/') + Name + QStringLiteral(".png")));
    };
    shot(w, QStringLiteral("cross"));
    w->pagObject->setCurrentWidget(w->tabDefine);
    shot(w, QStringLiteral("define"));
    w->pagObject->setCurrentWidget(w->tabSource);
    // The window was opened on the cross-reference page, so this checks that the source text is
    // there after changing pages as well.
    QVERIFY(w->txtSource->text().startsWith(QStringLiteral("CREATE OR REPLACE RULE \"r_several\" AS\nON UPDATE TO \"ru\".\"t\"")));
    shot(w, QStringLiteral("source"));
    TfrmRule *view = open(QStringLiteral("ru"), QStringLiteral("_RETURN"), QStringLiteral("v"));
    QVERIFY(view);
    view->parentWidget()->resize(860, 600);
    shot(view, QStringLiteral("return"));
    auto *fresh = FHost.Open<TfrmRule>(otRule, QStringLiteral("ru"), QString());
    QVERIFY(fresh);
    fresh->parentWidget()->resize(860, 600);
    shot(fresh, QStringLiteral("new"));
    shot(FHost.Main.get(), QStringLiteral("main"));
}

KV_TEST_MAIN(TestFRule)
#include "test_frule.moc"
