// The rule's DDL builders and the readers of the server's rule text, without a window or a
// server: the CREATE OR REPLACE RULE lines of each control state, the DROP and COMMENT statements,
// the compile script (a view's "_RETURN" rule is never dropped), and the condition and action cut
// out of definitions as PostgreSQL 15 prints them.
#include "frule_ddl.h"
#include "kvsub_options.h"
#include "kvtest.h"

Q_DECLARE_METATYPE(TkvRuleDef)

namespace {

TkvRuleDef rule(const QString &Name, TkvRuleDef::TEvent Event, bool Instead, const QString &Where = QString(),
                const QString &Action = QString(), const QString &Prefix = QStringLiteral("\"ru\"."))
{
    TkvRuleDef d;
    d.Name = Name;
    d.TableSchemaPrefix = Prefix;
    d.Table = QStringLiteral("t");
    d.Event = Event;
    d.Instead = Instead;
    d.Where = Where;
    d.Action = Action;
    return d;
}

} // namespace

class TestFRuleDdl : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();

    void createScript_data();
    void createScript();
    void dropSource_data();
    void dropSource();
    void compileScript_data();
    void compileScript();
    void commentStatement();
    void eventCodes_data();
    void eventCodes();
    void cutDefinition_data();
    void cutDefinition();
    void unwrapCondition_data();
    void unwrapCondition();
};

void TestFRuleDdl::init()
{
    KvResetOptions();
    // Every name quoted, as the program writes them by default.
    Option.UseLowerName = true;
}

void TestFRuleDdl::createScript_data()
{
    QTest::addColumn<TkvRuleDef>("def");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("designed defaults: INSERT, ALSO, nothing typed")
        << rule(QStringLiteral("r"), TkvRuleDef::evInsert, false)
        << QStringList{"CREATE OR REPLACE RULE \"r\" AS", "ON INSERT TO \"ru\".\"t\"", "DO ", "NOTHING", ";"};
    QTest::newRow("INSTEAD with a condition and an action")
        << rule(QStringLiteral("r"), TkvRuleDef::evUpdate, true, QStringLiteral("new.a > 0"),
                QStringLiteral("INSERT INTO ru.log VALUES (new.a);"))
        << QStringList{"CREATE OR REPLACE RULE \"r\" AS", "ON UPDATE TO \"ru\".\"t\"", "WHERE", "new.a > 0", "DO INSTEAD",
                       "INSERT INTO ru.log VALUES (new.a);", ";"};
    QTest::newRow("editors of several lines, line ends of either kind")
        << rule(QStringLiteral("r"), TkvRuleDef::evDelete, false, QStringLiteral("(old.x OR old.y)\r\nAND old.z"),
                QStringLiteral("( INSERT INTO l VALUES (1);\n DELETE FROM l;\n);"))
        << QStringList{"CREATE OR REPLACE RULE \"r\" AS", "ON DELETE TO \"ru\".\"t\"", "WHERE", "(old.x OR old.y)",
                       "AND old.z", "DO ", "( INSERT INTO l VALUES (1);", " DELETE FROM l;", ");", ";"};
    QTest::newRow("the action NOTHING as the server prints it")
        << rule(QStringLiteral("r"), TkvRuleDef::evDelete, true, QString(), QStringLiteral("NOTHING;"))
        << QStringList{"CREATE OR REPLACE RULE \"r\" AS", "ON DELETE TO \"ru\".\"t\"", "DO INSTEAD", "NOTHING;", ";"};
    QTest::newRow("a view's query, the table without its schema")
        << rule(QStringLiteral("_RETURN"), TkvRuleDef::evSelect, true, QString(), QStringLiteral(" SELECT 1 AS a;"), QString())
        << QStringList{"CREATE OR REPLACE RULE \"_RETURN\" AS", "ON SELECT TO \"t\"", "DO INSTEAD", " SELECT 1 AS a;", ";"};
    TkvRuleDef odd = rule(QStringLiteral("Odd \" DO; r"), TkvRuleDef::evInsert, false, QString(), QString(),
                          QStringLiteral("\"S \"\"q\"\"\"."));
    odd.Table = QStringLiteral("Tab DO WHERE");
    QTest::newRow("hostile names") << odd
        << QStringList{"CREATE OR REPLACE RULE \"Odd \"\" DO; r\" AS", "ON INSERT TO \"S \"\"q\"\"\".\"Tab DO WHERE\"", "DO ",
                       "NOTHING", ";"};
}

void TestFRuleDdl::createScript()
{
    QFETCH(TkvRuleDef, def);
    QFETCH(QStringList, lines);
    QCOMPARE(KvRuleCreateSQL(def), lines);
}

void TestFRuleDdl::dropSource_data()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("cascade");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("plain") << "ru" << "t" << "r" << false << QStringList{"DROP RULE \"r\" ON \"ru\".\"t\"", ";"};
    QTest::newRow("CASCADE") << "ru" << "t" << "r" << true << QStringList{"DROP RULE \"r\" ON \"ru\".\"t\" CASCADE", ";"};
    QTest::newRow("hostile") << "S \"q\"" << "Tab; x" << "It's" << false
                             << QStringList{"DROP RULE \"It's\" ON \"S \"\"q\"\"\".\"Tab; x\"", ";"};
}

void TestFRuleDdl::dropSource()
{
    QFETCH(QString, schema);
    QFETCH(QString, table);
    QFETCH(QString, name);
    QFETCH(bool, cascade);
    QFETCH(QStringList, lines);
    QCOMPARE(KvRuleDropSource(schema, table, name, cascade), lines);
}

void TestFRuleDdl::compileScript_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<QStringList>("lines");
    const QStringList create{"CREATE OR REPLACE RULE x AS", "ON INSERT TO ru.t", "DO ", "NOTHING", ";"};
    QTest::newRow("new rule: the create alone") << "r" << true << create;
    QTest::newRow("stored rule: dropped first, without CASCADE")
        << "r" << false << QStringList{"DROP RULE \"r\" ON \"ru\".\"t\"", ";"} + create;
    QTest::newRow("a view's _RETURN rule is never dropped") << "_RETURN" << false << create;
    QTest::newRow("a name merely like it is dropped")
        << "_return" << false << QStringList{"DROP RULE \"_return\" ON \"ru\".\"t\"", ";"} + create;
}

void TestFRuleDdl::compileScript()
{
    QFETCH(QString, name);
    QFETCH(bool, isNew);
    QFETCH(QStringList, lines);
    const QStringList create{"CREATE OR REPLACE RULE x AS", "ON INSERT TO ru.t", "DO ", "NOTHING", ";"};
    QCOMPARE(KvRuleCompileScript(QStringLiteral("ru"), QStringLiteral("t"), name, isNew, create), lines);
}

void TestFRuleDdl::commentStatement()
{
    QCOMPARE(KvRuleCommentSQL(QStringLiteral("ru"), QStringLiteral("t \"x\""), QStringLiteral("r"), QStringLiteral("it's kept")),
             (QStringList{"COMMENT ON RULE \"r\" ON \"ru\".\"t \"\"x\"\"\" IS 'it''s kept'", ";"}));
}

void TestFRuleDdl::eventCodes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("known");
    QTest::addColumn<QString>("keyword");
    QTest::newRow("1") << "1" << true << "SELECT";
    QTest::newRow("2") << "2" << true << "UPDATE";
    QTest::newRow("3") << "3" << true << "INSERT";
    QTest::newRow("4") << "4" << true << "DELETE";
    QTest::newRow("other") << "5" << false << QString();
}

void TestFRuleDdl::eventCodes()
{
    QFETCH(QString, code);
    QFETCH(bool, known);
    QFETCH(QString, keyword);
    TkvRuleDef::TEvent e = TkvRuleDef::evInsert;
    QCOMPARE(KvRuleEventOfCode(code, e), known);
    if (known)
        QCOMPARE(KvRuleEventKeyword(e), keyword);
}

void TestFRuleDdl::cutDefinition_data()
{
    QTest::addColumn<QString>("definition");
    QTest::addColumn<bool>("select");
    QTest::addColumn<bool>("instead");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("action");
    // Texts as PostgreSQL 15's pg_get_ruledef prints them.
    QTest::newRow("ALSO with nested OR: only the enclosing pair goes")
        << "CREATE RULE r_or_nested AS\n    ON INSERT TO ru.t\n   WHERE ((new.x OR new.y) AND new.z) DO  INSERT INTO ru.log (a, b, at)\n"
           "  VALUES (new.a, new.b, 'insert'::text);"
        << false << false << "(new.x OR new.y) AND new.z"
        << "INSERT INTO ru.log (a, b, at)\n  VALUES (new.a, new.b, 'insert'::text);";
    QTest::newRow("INSTEAD NOTHING with a condition")
        << "CREATE RULE r_instead_nothing AS\n    ON DELETE TO ru.t\n   WHERE (old.a < 0) DO INSTEAD NOTHING;" << false << true
        << "old.a < 0" << "NOTHING;";
    QTest::newRow("several actions, words in a literal")
        << "CREATE RULE r_several AS\n    ON UPDATE TO ru.t\n   WHERE ((new.a > ru.f(1)) OR ((new.b = 'x DO y WHERE'::text) AND (NOT new.z))) "
           "DO INSTEAD ( INSERT INTO ru.log (a, b, at)\n  VALUES (old.a, old.b, 'before'::text);\n UPDATE ru.log SET at = 'seen'::text\n"
           "  WHERE (log.a = old.a);\n);"
        << false << true << "(new.a > ru.f(1)) OR ((new.b = 'x DO y WHERE'::text) AND (NOT new.z))"
        << "( INSERT INTO ru.log (a, b, at)\n  VALUES (old.a, old.b, 'before'::text);\n UPDATE ru.log SET at = 'seen'::text\n"
           "  WHERE (log.a = old.a);\n);";
    QTest::newRow("no condition, the action's own WHERE stays in it")
        << "CREATE RULE \"UPPER_Rule\" AS\n    ON DELETE TO ru.t DO  DELETE FROM ru.\"Upper Log\"\n  WHERE (\"Upper Log\".\"DO\" = old.a);"
        << false << false << QString() << "DELETE FROM ru.\"Upper Log\"\n  WHERE (\"Upper Log\".\"DO\" = old.a);";
    QTest::newRow("names and literals holding DO, WHERE and parentheses")
        << "CREATE RULE \"Odd \"\" DO WHERE; rule\" AS\n    ON INSERT TO \"Ru \"\"Odd\"\" Sch\".\"Tab DO WHERE\"\n"
           "   WHERE (new.\"Col ) (\" <> ') DO ('::text) DO INSTEAD  INSERT INTO ru.\"Upper Log\" (\"DO\", \"WHERE\")\n"
           "  VALUES (new.a, new.\"Col ) (\");"
        << false << true << "new.\"Col ) (\" <> ') DO ('::text"
        << "INSERT INTO ru.\"Upper Log\" (\"DO\", \"WHERE\")\n  VALUES (new.a, new.\"Col ) (\");";
    QTest::newRow("a function call enclosed whole")
        << "CREATE RULE r AS\n    ON INSERT TO t\n   WHERE (new.a > f(1)) DO  NOTHING;" << false << false << "new.a > f(1)"
        << "NOTHING;";
    QTest::newRow("terms in parentheses each keep theirs")
        << "CREATE RULE r AS\n    ON INSERT TO t\n   WHERE ((new.a > 0) AND (new.b < 1)) DO  NOTHING;" << false << false
        << "(new.a > 0) AND (new.b < 1)" << "NOTHING;";
    QTest::newRow("a bare boolean condition")
        << "CREATE RULE r AS\n    ON INSERT TO t\n   WHERE new.x DO INSTEAD NOTHING;" << false << true << "new.x" << "NOTHING;";
    QTest::newRow("other spacing and line breaks around DO INSTEAD")
        << "CREATE RULE r AS ON UPDATE TO t WHERE (new.a = 1)\nDO\n  INSTEAD\n\tUPDATE t SET a = 2;" << false << true << "new.a = 1"
        << "UPDATE t SET a = 2;";
    QTest::newRow("lower-case keywords") << "create rule r as on insert to t where (new.a = 1) do instead nothing;" << false << true
                                         << "new.a = 1" << "nothing;";
    QTest::newRow("an ALSO action that begins with a word like INSTEAD is kept whole")
        << "CREATE RULE r AS\n    ON INSERT TO t DO  INSERT INTO instead_log VALUES (1);" << false << false << QString()
        << "INSERT INTO instead_log VALUES (1);";
    QTest::newRow("a view's query is the action whole")
        << " SELECT t.a,\n    t.b\n   FROM ru.t\n  WHERE ((t.a > 0) AND (t.x OR t.y));" << true << true << QString()
        << " SELECT t.a,\n    t.b\n   FROM ru.t\n  WHERE ((t.a > 0) AND (t.x OR t.y));";
}

void TestFRuleDdl::cutDefinition()
{
    QFETCH(QString, definition);
    QFETCH(bool, select);
    QFETCH(bool, instead);
    QFETCH(QString, where);
    QFETCH(QString, action);
    const TkvRuleParts parts = KvRuleCutDefinition(definition, select, instead);
    QCOMPARE(parts.Where, where);
    QCOMPARE(parts.Action, action);
}

void TestFRuleDdl::unwrapCondition_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("unwrapped");
    QTest::newRow("one pair") << "(new.a > 0)" << "new.a > 0";
    QTest::newRow("nested OR keeps its group") << "((new.x OR new.y) AND new.z)" << "(new.x OR new.y) AND new.z";
    QTest::newRow("only one pair goes") << "((new.a > 0))" << "(new.a > 0)";
    QTest::newRow("two groups: nothing") << "(new.x OR new.y) AND (new.z OR new.w)" << "(new.x OR new.y) AND (new.z OR new.w)";
    QTest::newRow("a call at the start: nothing") << "f(new.a) AND (new.b)" << "f(new.a) AND (new.b)";
    QTest::newRow("parentheses in a literal") << "(new.b = ')(')" << "new.b = ')('";
    QTest::newRow("a literal's parenthesis does not close the pair") << "(new.b = ')') OR (new.c = '(')"
                                                                     << "(new.b = ')') OR (new.c = '(')";
    QTest::newRow("a quoted name's parenthesis") << "(new.\"Col ) (\" = 1)" << "new.\"Col ) (\" = 1";
    QTest::newRow("blanks around") << "  (new.a)\n" << "new.a";
    QTest::newRow("unbalanced stays") << "(new.a" << "(new.a";
    QTest::newRow("empty") << "" << "";
}

void TestFRuleDdl::unwrapCondition()
{
    QFETCH(QString, condition);
    QFETCH(QString, unwrapped);
    QCOMPARE(KvRuleUnwrapCondition(condition), unwrapped);
}

KV_TEST_MAIN_CORE(TestFRuleDdl)
#include "test_frule_ddl.moc"
