// Tests of the SQL statement analyzer, the comment stripper and the (name, alias) list.
#include "kvsub_sqlparse.h"
#include "kvtest.h"

namespace {

// "name|alias" per item, so that a whole list compares in one QCOMPARE.
QStringList Pairs(const TkvParseList &list)
{
    QStringList r;
    // An item without an alias ends in a bare bar: name "b" with an empty alias becomes "b|", and
    // an INSERT value without a column becomes "|1".
    for (int i = 0; i < list.Count(); ++i)
        r << list.GetObjectName(i) + u'|' + list.GetAlias(i);
    return r;
}

// Holds what one ParseSQL call yields, error included, so that a row can also check how far the
// lists were filled before an exception.
struct TParseResult {
    // Keeps sqltNone when ParseSQL throws, because the assignment from its return value then does
    // not take place.
    TkvSQLType kind = sqltNone;
    QStringList items, tables, orderBy, where, groupBy, having;
    QString viewName;
    bool failed = false;
    // Can be empty although the parse failed: the error carries the caller's errorMessage, which
    // is empty in lenient mode. Test failed, not this text, to learn whether an error came.
    QString message;
};

// Runs ParseSQL on new lists and turns an ESQLParseError into data. errorMessage selects the mode
// as well as the text: empty is the lenient mode of code completion, anything else is strict and
// comes back as the message of the error.
TParseResult Parse(const QString &sql, const QString &errorMessage)
{
    TParseResult r;
    // Declared outside the try block so that their contents outlive an exception; parseErrors
    // compares the tables gathered up to that point.
    TkvParseList items, tables, orderBy;
    // Starts non-empty on purpose. The rows that expect an empty view name then prove that
    // ParseSQL clears the argument, which an empty start would not show.
    QString view = QStringLiteral("stale");
    try {
        // Where, groupBy and having go straight into the result, while the three pair lists are
        // converted further down.
        r.kind = ParseSQL(sql, items, tables, orderBy, r.where, r.groupBy, r.having, errorMessage, view);
    } catch (const ESQLParseError &e) {
        r.failed = true;
        r.message = e.Message();
    }
    // Stands after the catch block so that it runs for a failed parse too.
    r.items = Pairs(items);
    r.tables = Pairs(tables);
    r.orderBy = Pairs(orderBy);
    r.viewName = view;
    return r;
}

// Records the selection LocateSQLError asks for, and lets a test pretend that the user has already
// selected text.
class TFakeEditor : public TkvLineSelectable {
public:
    bool selected = false;
    // -1 means that MultiLineSelect was not called, as the line numbers used in the test are
    // positive.
    int first = -1, last = -1;
    bool HasSelectedText() const override { return selected; }
    void MultiLineSelect(int FirstLine, int LastLine) override
    {
        first = FirstLine;
        last = LastLine;
    }
};

// Being non-empty is what switches ParseSQL to strict mode; parseErrors also expects exactly this
// text back.
const QString kStrict = QStringLiteral("SQLを解析できません。");

} // namespace

class TestKvSubSqlParse : public QObject {
    Q_OBJECT

private slots:
    void parseList();
    void parseListIndexError();
    // Qt Test runs a slot with the suffix _data first and then calls the slot of the plain name
    // once for each row it made. Renaming one of the two without the other breaks the pair.
    void parseStrict_data();
    void parseStrict();
    void parseErrors_data();
    void parseErrors();
    void parseLenient();
    void parseLenientClauses_data();
    void parseLenientClauses();
    void parseLenientLongScript();
    void stripComments_data();
    void stripComments();
    void locateError();
};

// Walks one list through growth, insertion, deletion, changes in place and clearing; each step
// relies on the contents the step before it left.
void TestKvSubSqlParse::parseList()
{
    TkvParseList list;
    QCOMPARE(list.Count(), 0);
    QCOMPARE(list.Capacity(), 0);
    // Collects each new capacity as it first appears, so the whole growth sequence is compared at
    // once.
    QList<int> capacities;
    for (int i = 0; i < 77; ++i) {
        // Add returns the index of the new item, which equals i as long as items are appended at
        // the end.
        QCOMPARE(list.Add(QString::number(i), QStringLiteral("a%1").arg(i)), i);
        // The isEmpty test has to come first, since last() must not be called on an empty list.
        if (capacities.isEmpty() || capacities.last() != list.Capacity())
            capacities << list.Capacity();
    }
    // The steps are 4 up to a capacity of 12, then 16 up to 76, then a quarter of the capacity: 76
    // + 76 / 4 = 95. The 77th item is the first that does not fit into 76, which is why the loop
    // adds 77.
    QCOMPARE(capacities, (QList<int>{4, 8, 12, 28, 44, 60, 76, 95}));
    // Moves the old item 1 up to index 2 and leaves item 0 where it was.
    list.Insert(1, QStringLiteral("x"), QStringLiteral("y"));
    QCOMPARE(list.GetObjectName(1), QStringLiteral("x"));
    QCOMPARE(list.GetObjectName(2), QStringLiteral("1"));
    QCOMPARE(list.IndexOf(QStringLiteral("x"), QStringLiteral("y")), 1);
    QCOMPARE(list.IndexOf(QStringLiteral("X"), QStringLiteral("y")), -1); // case-sensitive
    // Takes the inserted pair out again, so the list is back at its 77 items with the old indexes.
    list.Delete(1);
    QCOMPARE(list.Count(), 77);
    QCOMPARE(list.GetObjectName(1), QStringLiteral("1"));
    // The last item is checked as well, to show that the whole tail moved back and not just the
    // neighbour of the gap.
    QCOMPARE(list.GetAlias(76), QStringLiteral("a76"));
    // Alias and name are set separately, and the search two lines on finds the item only if both
    // changes reached index 0.
    list.SetAlias(0, QStringLiteral("z"));
    list.SetObjectName(0, QStringLiteral("w"));
    QCOMPARE(list.IndexOf(QStringLiteral("w"), QStringLiteral("z")), 0);
    list.Add(QStringLiteral("w"), QStringLiteral("z")); // duplicates are kept
    QCOMPARE(list.Count(), 78);
    // Clear gives up the storage too: the capacity returns to 0 and does not stay at 95.
    list.Clear();
    QCOMPARE(list.Count(), 0);
    QCOMPARE(list.Capacity(), 0);
}

// Checks both ends of the index range, and that a rejected call leaves the list as it was.
void TestKvSubSqlParse::parseListIndexError()
{
    TkvParseList list;
    // With one item, 0 is the sole valid index and 1 is the first one past the end.
    list.Add(QStringLiteral("a"), QString());
    try {
        list.GetObjectName(1);
        QFAIL("no error for an index past the end");
    } catch (const EListError &e) {
        // The message ends with the offending index in brackets, here (1).
        QCOMPARE(e.Message(), QStringLiteral("リストのインデックスが範囲を超えています (1)"));
    }
    // A negative index is rejected like one past the end, by the setter as well as by the getter.
    QVERIFY_THROWS_EXCEPTION(EListError, list.SetAlias(-1, QString()));
    QVERIFY_THROWS_EXCEPTION(EListError, list.Delete(1));
    QCOMPARE(list.Count(), 1);
}

// Each row streams its values in the order of the addColumn calls. Note that orderBy comes after
// having, although ParseSQL takes it before where. The pair lists are written as "name|alias".
void TestKvSubSqlParse::parseStrict_data()
{
    QTest::addColumn<QString>("sql");
    // The kind travels as an int, so TkvSQLType need not be known to Qt's meta-type system.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<QStringList>("where");
    QTest::addColumn<QStringList>("groupBy");
    QTest::addColumn<QStringList>("having");
    QTest::addColumn<QStringList>("orderBy");
    QTest::addColumn<QString>("viewName");
    using L = QStringList;

    // In a select item the AS stays with the name half: "a.x AS ax" gives "a.x AS" and "ax". An
    // ORDER BY item carries its direction in the alias half.
    QTest::newRow("select with aliases")
        << "SELECT a.x AS ax, b FROM t1 a, t2 b WHERE a.id = b.id ORDER BY ax DESC" << int(sqltSelect)
        << L{"a.x AS|ax", "b|"} << L{"t1|a", "t2|b"} << L{"a.id", "=", "b.id"} << L{} << L{}
        << L{"ax|DESC"} << QString();
    // The words of the ON condition and those of WHERE land in one list, join first, with nothing
    // between them to mark the border: "b.k" is followed directly by "x".
    QTest::newRow("left outer join")
        << "SELECT * FROM a LEFT OUTER JOIN b ON a.k = b.k WHERE x > 1" << int(sqltSelect) << L{"*|"}
        << L{"a|", "b|"} << L{"a.k", "=", "b.k", "x", ">", "1"} << L{} << L{} << L{} << QString();
    // The select list keeps count(*) in one item, while HAVING is cut into words and makes "count"
    // and "(*)" of the same text.
    QTest::newRow("group by and having")
        << "SELECT d, count(*) FROM t GROUP BY d HAVING count(*) > 1" << int(sqltSelect)
        << L{"d|", "count(*)|"} << L{"t|"} << L{} << L{"d"} << L{"count", "(*)", ">", "1"} << L{}
        << QString();
    // A bracketed group and a quoted text are one piece each, blanks and commas included. The
    // comma of (1,2) is therefore not the error that a bare comma in WHERE is.
    QTest::newRow("parenthesised group and quoted text")
        << "SELECT a FROM t WHERE a IN (1,2) AND b = 'x y'" << int(sqltSelect) << L{"a|"} << L{"t|"}
        << L{"a", "IN", "(1,2)", "AND", "b", "=", "'x y'"} << L{} << L{} << L{} << QString();
    // Columns and values are paired by position, the value taking the alias half: a with 1, b with
    // 'x'.
    QTest::newRow("insert with columns")
        << "INSERT INTO t (a, b) VALUES (1, 'x')" << int(sqltInsert) << L{"a|1", "b|'x'"} << L{"t|"}
        << L{} << L{} << L{} << L{} << QString();
    // Without a column list the name halves stay empty, so "|1" is a value whose column is
    // unknown.
    QTest::newRow("insert without columns")
        << "INSERT INTO t VALUES (1, 2)" << int(sqltInsert) << L{"|1", "|2"} << L{"t|"} << L{} << L{}
        << L{} << L{} << QString();
    // The assigned value takes the alias half, the same layout as for INSERT.
    QTest::newRow("update")
        << "UPDATE t SET a = 1, b = 'x' WHERE id = 5" << int(sqltUpdate) << L{"a|1", "b|'x'"} << L{"t|"}
        << L{"id", "=", "5"} << L{} << L{} << L{} << QString();
    QTest::newRow("delete")
        << "DELETE FROM t WHERE id = 5" << int(sqltDelete) << L{} << L{"t|"} << L{"id", "=", "5"}
        << L{} << L{} << L{} << QString();
    // The lists describe the SELECT inside the view; just the kind and the view name tell it from
    // a plain query.
    QTest::newRow("create view")
        << "CREATE VIEW v AS SELECT a FROM t" << int(sqltCreateView) << L{"a|"} << L{"t|"} << L{}
        << L{} << L{} << L{} << QStringLiteral("v");
    // A text without a known statement is no error, not even in strict mode: the kind is none and
    // the lists stay empty.
    QTest::newRow("no statement keyword")
        << "VACUUM ANALYZE t" << int(sqltNone) << L{} << L{} << L{} << L{} << L{} << L{} << QString();
    QTest::newRow("lower case")
        << "select a from t where b = 1" << int(sqltSelect) << L{"a|"} << L{"t|"} << L{"b", "=", "1"}
        << L{} << L{} << L{} << QString();
    // The statement's keyword is a whole word outside quotes.
    QTest::newRow("keyword inside a word is none")
        << "xSELECT a FROM t" << int(sqltNone) << L{} << L{} << L{} << L{} << L{} << L{} << QString();
    QTest::newRow("INSERTED_ROWS is no INSERT")
        << "INSERTED_ROWS" << int(sqltNone) << L{} << L{} << L{} << L{} << L{} << L{} << QString();
    // An underscore belongs to the word, so the "insert" in my_insert_role is neither the start
    // nor the end of one.
    QTest::newRow("role name holding INSERT")
        << "CREATE ROLE my_insert_role" << int(sqltNone) << L{} << L{} << L{} << L{} << L{} << L{}
        << QString();
    // Here the word boundary alone would not help, since the quote mark stands directly before
    // "select"; text in quotes has to be passed over.
    QTest::newRow("keyword in a quoted text")
        << "COMMENT ON TABLE t IS 'select this'" << int(sqltNone) << L{} << L{} << L{} << L{} << L{}
        << L{} << QString();
    QTest::newRow("keyword in a quoted name")
        << "CREATE TABLE \"update\" (a int)" << int(sqltNone) << L{} << L{} << L{} << L{} << L{} << L{}
        << QString();
    // With OR REPLACE in between, the text is treated as the SELECT it contains: another kind than
    // for plain CREATE VIEW, and an empty view name.
    QTest::newRow("create or replace view is a select")
        << "CREATE OR REPLACE VIEW v AS SELECT a FROM t" << int(sqltSelect) << L{"a|"} << L{"t|"}
        << L{} << L{} << L{} << L{} << QString();
    // A doubled single quote ends one piece and starts the next: 'it''s' gives 'it' and 's'. Names
    // in double quotes behave differently and stay whole.
    QTest::newRow("doubled quote gives two pieces")
        << "SELECT a FROM t WHERE b = 'it''s'" << int(sqltSelect) << L{"a|"} << L{"t|"}
        << L{"b", "=", "'it'", "'s'"} << L{} << L{} << L{} << QString();
    // An operator is cut off without blanks around it, and ">=" stays together: a>=1 gives three
    // pieces.
    QTest::newRow("comparison split off in WHERE")
        << "SELECT a FROM t WHERE a>=1" << int(sqltSelect) << L{"a|"} << L{"t|"} << L{"a", ">=", "1"}
        << L{} << L{} << L{} << QString();
    // The same kind of text gives ">1" as one piece in HAVING, so code that reads the having list
    // cannot count on operators standing alone as they do in where.
    QTest::newRow("comparison not split off in HAVING")
        << "SELECT d FROM t GROUP BY d HAVING count(*)>1" << int(sqltSelect) << L{"d|"} << L{"t|"}
        << L{} << L{"d"} << L{"count", "(*)", ">1"} << L{} << QString();
    QTest::newRow("outer join mark is one piece")
        << "SELECT a FROM t, s WHERE t.k = s.k(+)" << int(sqltSelect) << L{"a|"} << L{"t|", "s|"}
        << L{"t.k", "=", "s.k", "(+)"} << L{} << L{} << L{} << QString();
    QTest::newRow("order by items")
        << "SELECT a FROM t ORDER BY a, b DESC" << int(sqltSelect) << L{"a|"} << L{"t|"} << L{} << L{}
        << L{} << L{"a|", "b|DESC"} << QString();
    // The FROM and WHERE inside the brackets feed none of the lists: table s is not reported and c
    // = 1 is part of the single piece.
    QTest::newRow("sub-query stays one piece")
        << "SELECT a FROM t WHERE a IN (SELECT b FROM s WHERE c = 1)" << int(sqltSelect) << L{"a|"}
        << L{"t|"} << L{"a", "IN", "(SELECT b FROM s WHERE c = 1)"} << L{} << L{} << L{} << QString();
    // Reading stops at the semicolon, so b does not become a second item.
    QTest::newRow("statement ends at a semicolon line")
        << "SELECT a FROM t\n; SELECT b" << int(sqltSelect) << L{"a|"} << L{"t|"} << L{} << L{} << L{}
        << L{} << QString();
    // Every join of a FROM clause is listed, with its ON condition in Where before WHERE's own.
    QTest::newRow("second and third join")
        << "SELECT * FROM a JOIN b ON a.k = b.k LEFT JOIN c ON b.j = c.j INNER JOIN d ON d.i = a.i "
           "WHERE a.x = 1"
        << int(sqltSelect) << L{"*|"} << L{"a|", "b|", "c|", "d|"}
        << L{"a.k", "=", "b.k", "b.j", "=", "c.j", "d.i", "=", "a.i", "a.x", "=", "1"} << L{} << L{}
        << L{} << QString();
    // INNER and RIGHT OUTER must not be taken for aliases: y is the alias of b although RIGHT
    // follows soon after it.
    QTest::newRow("joins with aliases")
        << "SELECT * FROM s.a x INNER JOIN b y ON x.k = y.k RIGHT OUTER JOIN c z ON z.k = y.k"
        << int(sqltSelect) << L{"*|"} << L{"s.a|x", "b|y", "c|z"}
        << L{"x.k", "=", "y.k", "z.k", "=", "y.k"} << L{} << L{} << L{} << QString();
    // CROSS JOIN has no condition, so c adds a table and nothing to where. FULL is read as part of
    // the join, not as an alias of a.
    QTest::newRow("full and cross join")
        << "SELECT * FROM a FULL JOIN b ON a.k = b.k CROSS JOIN c" << int(sqltSelect) << L{"*|"}
        << L{"a|", "b|", "c|"} << L{"a.k", "=", "b.k"} << L{} << L{} << L{} << QString();
    // After an ON condition a comma leads back to the table list; it is not the misplaced comma
    // that WHERE reports.
    QTest::newRow("table after a join's condition")
        << "SELECT * FROM a JOIN b ON a.k = b.k, c WHERE c.z = 1" << int(sqltSelect) << L{"*|"}
        << L{"a|", "b|", "c|"} << L{"a.k", "=", "b.k", "c.z", "=", "1"} << L{} << L{} << L{}
        << QString();
    // JOIN ... USING: the joined table with its alias in Tables, the columns as the join's
    // condition in Where (the table before the join paired with the joined one).
    QTest::newRow("USING, one column")
        << "SELECT * FROM a JOIN b USING (k)" << int(sqltSelect) << L{"*|"} << L{"a|", "b|"}
        << L{"a.k", "=", "b.k"} << L{} << L{} << L{} << QString();
    // Where a table has an alias, the alias qualifies the column: k becomes x.k = y.k. The bracket
    // may follow USING without a blank.
    QTest::newRow("USING, one column, aliases")
        << "SELECT x.v FROM a x JOIN b y USING(k) WHERE x.z = 1" << int(sqltSelect) << L{"x.v|"}
        << L{"a|x", "b|y"} << L{"x.k", "=", "y.k", "x.z", "=", "1"} << L{} << L{} << L{} << QString();
    // Without an alias the full table name is the qualifier, giving s.a.k. Two columns make two
    // comparisons with AND between them, and ORDER BY is still found afterwards.
    QTest::newRow("USING, two columns")
        << "SELECT * FROM s.a LEFT OUTER JOIN b USING (k, j) ORDER BY k" << int(sqltSelect) << L{"*|"}
        << L{"s.a|", "b|"} << L{"s.a.k", "=", "b.k", "AND", "s.a.j", "=", "b.j"} << L{} << L{}
        << L{"k|"} << QString();
    // Blanks around the column names in the brackets are dropped, but the blank inside the quoted
    // "J j" belongs to the name.
    QTest::newRow("USING, two columns, aliases")
        << "SELECT * FROM a x INNER JOIN b y USING ( k , \"J j\" ) WHERE y.z > 0" << int(sqltSelect)
        << L{"*|"} << L{"a|x", "b|y"}
        << L{"x.k", "=", "y.k", "AND", "x.\"J j\"", "=", "y.\"J j\"", "y.z", ">", "0"} << L{} << L{}
        << L{} << QString();
    // The left side is the table named just before the join, not the first one: c is paired with
    // y, the alias of b, and not with a.
    QTest::newRow("USING joins one after another")
        << "SELECT * FROM a JOIN b y USING (k) JOIN c USING (k, j) JOIN d ON d.i = c.i" << int(sqltSelect)
        << L{"*|"} << L{"a|", "b|y", "c|", "d|"}
        << L{"a.k", "=", "y.k", "y.k", "=", "c.k", "AND", "y.j", "=", "c.j", "d.i", "=", "c.i"} << L{}
        << L{} << L{} << QString();
    // The name after USING (...) AS belongs to the join. It becomes neither a table nor the alias
    // of b, and the comma after it still brings in c.
    QTest::newRow("USING with a join alias")
        << "SELECT * FROM a JOIN b USING (k) AS j, c WHERE j.k = c.k" << int(sqltSelect) << L{"*|"}
        << L{"a|", "b|", "c|"} << L{"a.k", "=", "b.k", "j.k", "=", "c.k"} << L{} << L{} << L{}
        << QString();
    // In a DELETE the word USING opens a table list with aliases and commas, so no column
    // comparison is made from it.
    QTest::newRow("DELETE ... USING")
        << "DELETE FROM items USING stale s, old o WHERE items.id = s.id" << int(sqltDelete) << L{}
        << L{"items|", "stale|s", "old|o"} << L{"items.id", "=", "s.id"} << L{} << L{} << L{} << QString();
    QTest::newRow("quoted table name with a blank")
        << "SELECT * FROM \"my table\" WHERE x = 1" << int(sqltSelect) << L{"*|"}
        << L{"\"my table\"|"} << L{"x", "=", "1"} << L{} << L{} << L{} << QString();
    // A table item is split into name and alias outside brackets and quotes.
    QTest::newRow("set-returning function with column aliases")
        << "SELECT g.x FROM generate_series(1, 3) g(x)" << int(sqltSelect) << L{"g.x|"}
        << L{"generate_series(1, 3)|g(x)"} << L{} << L{} << L{} << L{} << QString();
    // The blank before the last closing bracket stays in the name, as text in brackets is copied
    // unchanged and does not separate name from alias.
    QTest::newRow("VALUES list with column aliases")
        << "SELECT * FROM (VALUES (1) ) x(lb)" << int(sqltSelect) << L{"*|"} << L{"(VALUES (1) )|x(lb)"}
        << L{} << L{} << L{} << L{} << QString();
    // The commas in y(a, "b c") and the blank in 'a b' are inside brackets or quotes, so two
    // tables come out and each column list stays with its alias.
    QTest::newRow("quoted name, quoted text, column aliases")
        << "SELECT * FROM \"my t\" y(a, \"b c\"), f('a b') z(v) WHERE y.a = 1" << int(sqltSelect) << L{"*|"}
        << L{"\"my t\"|y(a, \"b c\")", "f('a b')|z(v)"} << L{"y.a", "=", "1"} << L{} << L{} << L{}
        << QString();
    QTest::newRow("joined function with column aliases")
        << "SELECT * FROM t JOIN unnest(t.arr, t.brr) u(a, b) ON u.a = t.k" << int(sqltSelect) << L{"*|"}
        << L{"t|", "unnest(t.arr, t.brr)|u(a, b)"} << L{"u.a", "=", "t.k"} << L{} << L{} << L{} << QString();
    QTest::newRow("quoted alias")
        << "SELECT * FROM t1 \"A\"" << int(sqltSelect) << L{"*|"} << L{"t1|\"A\""} << L{} << L{}
        << L{} << L{} << QString();
    // The line breaks and blanks before each comma belong to no item. Without that, "who" and
    // "DESC" would not be the last word of theirs.
    QTest::newRow("comma-first layout keeps aliases and directions")
        << "SELECT a.name who\n      ,SUM(b.amount) total\n  FROM t a\n ORDER BY who DESC\n         ,total"
        << int(sqltSelect) << L{"a.name|who", "SUM(b.amount)|total"} << L{"t|a"} << L{} << L{}
        << L{} << L{"who|DESC", "total|"} << QString();
    // A quoted name followed by a dot goes on into the column: "Ord X".amount is one name with an
    // empty alias, while "Q".b c has the alias c.
    QTest::newRow("quoted qualifier stays with its column")
        << "SELECT \"Ord X\".amount, \"Q\".b c FROM t \"Ord X\" WHERE \"Ord X\".amount > 1"
        << int(sqltSelect) << L{"\"Ord X\".amount|", "\"Q\".b|c"} << L{"t|\"Ord X\""}
        << L{"\"Ord X\".amount", ">", "1"} << L{} << L{} << L{} << QString();
    // A quoted name with doubled quotes ("""c""" names the column "c", quotes included) is one
    // name, and so is a qualified quoted name in a condition.
    QTest::newRow("doubled quotes in quoted names")
        << "SELECT t.\"\"\"c\"\"\" x, \"\"\"c\"\"\" FROM tw.\"\"\"t\"\"\" t WHERE t.\"\"\"c\"\"\" = 1 AND \"a\"\"b\" > 2 "
           "ORDER BY t.\"\"\"c\"\"\" DESC"
        << int(sqltSelect) << L{"t.\"\"\"c\"\"\"|x", "\"\"\"c\"\"\"|"} << L{"tw.\"\"\"t\"\"\"|t"}
        << L{"t.\"\"\"c\"\"\"", "=", "1", "AND", "\"a\"\"b\"", ">", "2"} << L{} << L{} << L{"t.\"\"\"c\"\"\"|DESC"} << QString();
    QTest::newRow("join on a column with doubled quotes")
        << "SELECT q.id FROM \"\"\"twin\"\"\" q JOIN twin p ON q.\"\"\"c\"\"\" = p.c" << int(sqltSelect) << L{"q.id|"}
        << L{"\"\"\"twin\"\"\"|q", "twin|p"} << L{"q.\"\"\"c\"\"\"", "=", "p.c"} << L{} << L{} << L{} << QString();
    // The blank inside the quotes does not split the condition, and the qualifier t. stays
    // attached.
    QTest::newRow("quoted column after its qualifier")
        << "SELECT a FROM t WHERE t.\"C d\" = 1" << int(sqltSelect) << L{"a|"} << L{"t|"} << L{"t.\"C d\"", "=", "1"}
        << L{} << L{} << L{} << QString();
    QTest::newRow("VALUES( right after the keyword")
        << "INSERT INTO t VALUES(1, 2)" << int(sqltInsert) << L{"|1", "|2"} << L{"t|"} << L{} << L{}
        << L{} << L{} << QString();
    // The table name ends at the bracket even without a blank. f(2, 3) counts as one value, so two
    // columns meet two values.
    QTest::newRow("column list right after the table")
        << "INSERT INTO s.t(a, b) VALUES (1, f(2, 3))" << int(sqltInsert) << L{"a|1", "b|f(2, 3)"}
        << L{"s.t|"} << L{} << L{} << L{} << L{} << QString();
    // The later AS words must not replace the view name v. The one in the select list stays in its
    // item, the one after the table is dropped.
    QTest::newRow("view body keeps its view name")
        << "CREATE VIEW v AS SELECT a AS b FROM t AS x" << int(sqltCreateView) << L{"a AS|b"}
        << L{"t|x"} << L{} << L{} << L{} << L{} << QStringLiteral("v");
    // The AS between a table and its alias names neither.
    QTest::newRow("table AS alias")
        << "SELECT o.id FROM shop.orders AS o WHERE o.id = 1" << int(sqltSelect) << L{"o.id|"}
        << L{"shop.orders|o"} << L{"o.id", "=", "1"} << L{} << L{} << L{} << QString();
    // AS is recognised in lower case too, and a quoted alias keeps its quotes both in the table
    // list and in the condition.
    QTest::newRow("joined tables AS aliases")
        << "SELECT * FROM a as x JOIN \"B c\" AS \"Y\" ON x.k = \"Y\".k" << int(sqltSelect) << L{"*|"}
        << L{"a|x", "\"B c\"|\"Y\""} << L{"x.k", "=", "\"Y\".k"} << L{} << L{} << L{} << QString();
    QTest::newRow("UPDATE ... AS alias")
        << "UPDATE s.t AS x SET a = 1 WHERE x.b = 2" << int(sqltUpdate) << L{"a|1"}
        << L{"s.t|x"} << L{"x.b", "=", "2"} << L{} << L{} << L{} << QString();
    // The word is dropped when it stands alone and unquoted; a longer name that starts with it, or
    // the quoted "AS", is a table name.
    QTest::newRow("a table named like the keyword stays")
        << "SELECT * FROM as_of x, \"AS\" y" << int(sqltSelect) << L{"*|"}
        << L{"as_of|x", "\"AS\"|y"} << L{} << L{} << L{} << L{} << QString();
    // Letters outside ASCII are part of a name, so neither the qualifier nor the blank-separated
    // alias needs quotes.
    QTest::newRow("Japanese names")
        << "SELECT 名前 氏名 FROM 社員 s WHERE s.部署 = '営業'" << int(sqltSelect) << L{"名前|氏名"}
        << L{"社員|s"} << L{"s.部署", "=", "'営業'"} << L{} << L{} << L{} << QString();
}

void TestKvSubSqlParse::parseStrict()
{
    QFETCH(QString, sql);
    QFETCH(int, kind);
    const TParseResult r = Parse(sql, kStrict);
    // Comes before the comparisons because a failed parse leaves the kind at none and some lists
    // half filled; the message says more than those differences would.
    QVERIFY2(!r.failed, qPrintable(r.message));
    QCOMPARE(int(r.kind), kind);
    // QTEST compares with the data column of the given name, so the string must match an addColumn
    // call.
    QTEST(r.items, "items");
    QTEST(r.tables, "tables");
    QTEST(r.where, "where");
    QTEST(r.groupBy, "groupBy");
    QTEST(r.having, "having");
    QTEST(r.orderBy, "orderBy");
    QTEST(r.viewName, "viewName");
}

// The message column is passed in as the mode and expected back as the text. An empty tables list
// in a row means that the error came before a table was stored.
void TestKvSubSqlParse::parseErrors_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("tables"); // what the lists hold when the error leaves
    using L = QStringList;
    // The table list is complete once WHERE is reached, so t is there although the condition
    // fails.
    QTest::newRow("unmatched )") << "SELECT a FROM t WHERE a = 1)" << kStrict << L{"t|"};
    QTest::newRow("open quote") << "SELECT a FROM t WHERE b = 'x" << kStrict << L{"t|"};
    // A quote left open is an error in lenient mode too, unlike an open bracket, which
    // parseLenient shows to be accepted there.
    QTest::newRow("open quote, lenient") << "SELECT a FROM t WHERE b = 'x" << QString() << L{"t|"};
    QTest::newRow("open (") << "SELECT a FROM t WHERE (a = 1" << kStrict << L{"t|"};
    QTest::newRow("comma in WHERE") << "SELECT a FROM t WHERE a = 1, b" << kStrict << L{"t|"};
    QTest::newRow("comma in HAVING") << "SELECT a FROM t GROUP BY a HAVING a, b" << kStrict << L{"t|"};
    QTest::newRow("WHERE after the select list") << "SELECT a WHERE b = 1" << kStrict << L{};
    QTest::newRow("ORDER after the select list") << "SELECT a ORDER BY b" << kStrict << L{};
    // The clauses have an order: after ORDER BY a HAVING is refused, although both are valid
    // words.
    QTest::newRow("HAVING after ORDER BY") << "SELECT a FROM t ORDER BY a HAVING a > 1" << kStrict << L{"t|"};
    // The error leaves before t has been stored, so the list is empty here, whereas the rows that
    // fail in WHERE still have it. The lenient mode reads the same kind of text to its end.
    QTest::newRow("UNION") << "SELECT a FROM t UNION SELECT b FROM s" << kStrict << L{};
    QTest::newRow("FOR") << "SELECT a FROM t FOR UPDATE" << kStrict << L{};
    // Two columns against three values cannot be paired by position; by then the table is already
    // in the list.
    QTest::newRow("columns and values differ") << "INSERT INTO t (a, b) VALUES (1, 2, 3)" << kStrict << L{"t|"};
    // The brackets do not shield this comma in lenient mode, while strict mode accepts the same IN
    // list. Both tables are known when the error leaves, which is what completion needs.
    QTest::newRow("comma inside IN, lenient")
        << "SELECT a FROM t, s WHERE x IN (1,2)" << QString() << L{"t|", "s|"};
}

void TestKvSubSqlParse::parseErrors()
{
    QFETCH(QString, sql);
    QFETCH(QString, message);
    const TParseResult r = Parse(sql, message);
    // Must be checked by itself: for the lenient rows the expected message is empty, and that is
    // also what a parse without an error leaves in r.message.
    QVERIFY(r.failed);
    QCOMPARE(r.message, message);
    QTEST(r.tables, "tables");
}

void TestKvSubSqlParse::parseLenient()
{
    TParseResult r = Parse(QStringLiteral("SELECT a FROM t SELECT b FROM s"), QString());
    QVERIFY(!r.failed);
    QCOMPARE(int(r.kind), int(sqltSelect));
    // A second SELECT without a semicolon starts a new statement whose parts are added to the same
    // lists.
    QCOMPARE(r.items, (QStringList{"a|", "b|"}));
    QCOMPARE(r.tables, (QStringList{"t|", "s|"}));

    // An open parenthesis is no error while the user is still typing.
    r = Parse(QStringLiteral("SELECT a FROM t WHERE f(x"), QString());
    QVERIFY(!r.failed);
    QCOMPARE(r.tables, QStringList{"t|"});

    // A USING list is read whole, also where a comma would end an item in this mode.
    r = Parse(QStringLiteral("SELECT a FROM t x JOIN s y USING (k, j) WHERE y."), QString());
    QVERIFY(!r.failed);
    QCOMPARE(r.tables, (QStringList{"t|x", "s|y"}));
    // The two USING comparisons come first, then the unfinished "y." exactly as typed.
    QCOMPARE(r.where, (QStringList{"x.k", "=", "y.k", "AND", "x.j", "=", "y.j", "y."}));

    // A comma inside a table item's brackets separates no tables; where a bracket before FROM
    // is still open, the commas of the table list do.
    r = Parse(QStringLiteral("SELECT * FROM generate_series(1, 3) g(x), (VALUES (1, 2)) v(a, b), t2 y WHERE y."),
              QString());
    QVERIFY(!r.failed);
    QCOMPARE(r.tables, (QStringList{"generate_series(1, 3)|g(x)", "(VALUES (1, 2))|v(a, b)", "t2|y"}));
    r = Parse(QStringLiteral("SELECT f(a FROM t1 a, t2 b WHERE b."), QString());
    QVERIFY(!r.failed);
    // The bracket of f( is still open when FROM comes, so the names are split by commas all the
    // same and each gets its alias.
    QCOMPARE(r.tables, (QStringList{"t1|a", "t2|b"}));

    // The same text in strict mode keeps going over the second SELECT.
    r = Parse(QStringLiteral("SELECT a FROM t WHERE f(x"), kStrict);
    QVERIFY(r.failed);
}

// Lenient mode (the code completion) lists every table with its alias whatever clause follows
// the table list: nothing after it is taken for a table or a condition.
void TestKvSubSqlParse::parseLenientClauses_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<QStringList>("where");
    using L = QStringList;
    QTest::newRow("LIMIT") << "SELECT x. FROM t x LIMIT 5" << L{"t|x"} << L{};
    QTest::newRow("OFFSET") << "SELECT x. FROM t x OFFSET 10" << L{"t|x"} << L{};
    QTest::newRow("FETCH FIRST") << "SELECT x. FROM t x FETCH FIRST 3 ROWS ONLY" << L{"t|x"} << L{};
    // Strict mode refuses FOR; here it merely ends the table list, and the x after OF is not
    // listed a second time.
    QTest::newRow("FOR UPDATE") << "SELECT x. FROM t x FOR UPDATE OF x NOWAIT" << L{"t|x"} << L{};
    QTest::newRow("WHERE, then LIMIT") << "SELECT * FROM t x WHERE x.a = 1 LIMIT 1" << L{"t|x"}
                                       << L{"x.a", "=", "1"};
    // The tables of both branches are gathered, and UNION is not taken for an alias, as t already
    // has x. The condition comes from the second branch.
    QTest::newRow("UNION, both branches") << "SELECT x. FROM t x UNION ALL SELECT y.b FROM s y WHERE y.c = 2"
                                          << L{"t|x", "s|y"} << L{"y.c", "=", "2"};
    QTest::newRow("INTERSECT") << "SELECT a FROM t x INTERSECT SELECT b FROM s y" << L{"t|x", "s|y"} << L{};
    QTest::newRow("EXCEPT") << "SELECT a FROM t x EXCEPT SELECT b FROM s y" << L{"t|x", "s|y"} << L{};
    QTest::newRow("RETURNING") << "DELETE FROM t x WHERE x.a = 1 RETURNING x.b" << L{"t|x"} << L{"x.a", "=", "1"};
    // The table inside the WITH brackets is listed without an alias, but the query name w is not.
    // The unfinished "y." is kept as the condition.
    QTest::newRow("WITH query before the statement")
        << "WITH w AS (SELECT a FROM t) SELECT * FROM s y WHERE y." << L{"t|", "s|y"} << L{"y."};
    // The bracket after AS contains ORDER BY x.a; nothing of it may end up among the tables or the
    // conditions.
    QTest::newRow("WINDOW") << "SELECT rank() OVER w FROM t x WINDOW w AS (ORDER BY x.a)" << L{"t|x"} << L{};
}

void TestKvSubSqlParse::parseLenientClauses()
{
    QFETCH(QString, sql);
    const TParseResult r = Parse(sql, QString());
    // The message of a lenient error is empty, so a failure shows the tables found up to then.
    QVERIFY2(!r.failed, qPrintable(r.tables.join(u',')));
    QTEST(r.tables, "tables");
    QTEST(r.where, "where");
}

void TestKvSubSqlParse::parseLenientLongScript()
{
    // Every statement restarts the analysis; a long script must not exhaust the stack.
    QString sql;
    // Large enough that one nested call per statement would show up as a stack overflow; the text
    // is analysed in a single ParseSQL call.
    const int count = 20000;
    for (int i = 0; i < count; ++i)
        sql += QStringLiteral("SELECT c%1 FROM t%1 ").arg(i);
    const TParseResult r = Parse(sql, QString());
    QVERIFY(!r.failed);
    QCOMPARE(r.items.size(), count);
    QCOMPARE(r.tables.size(), count);
    // The numbering starts at 0, so the last table is t19999, and its alias is empty.
    QCOMPARE(r.tables.last(), QStringLiteral("t%1|").arg(count - 1));
}

void TestKvSubSqlParse::stripComments_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("firstOnly");
    QTest::addColumn<QStringList>("expected");
    using L = QStringList;
    // Remarks and blank lines go at the two ends of the text. Between SELECT 1 and SELECT 2 they
    // stay, as "REM kept" and the blank line after it show. Case, leading blanks and a tab after
    // the word do not matter.
    QTest::newRow("remark lines at both ends")
        << L{"", "REM hello", "  rem", "REMARK\tx", "SELECT 1", "REM kept", "", "SELECT 2", "REMARK", "  "}
        << false << L{"SELECT 1", "REM kept", "", "SELECT 2"};
    QTest::newRow("words that only start with REM")
        << L{"REMARKS a", "REMOVE b"} << false << L{"REMARKS a", "REMOVE b"};
    QTest::newRow("lines are trimmed") << L{"   SELECT 1   ", "\tFROM t"} << false << L{"SELECT 1", "FROM t"};
    // The text is cut at the first semicolon, the mark itself included, and the lines after it are
    // dropped.
    QTest::newRow("first statement only")
        << L{"SELECT 1; SELECT 2", "SELECT 3"} << true << L{"SELECT 1"};
    QTest::newRow("all statements") << L{"SELECT 1; SELECT 2"} << false << L{"SELECT 1; SELECT 2"};
    QTest::newRow("semicolon in quotes")
        << L{"SELECT ';' FROM t; x", "y"} << true << L{"SELECT ';' FROM t"};
    // The blank before the comment survives, although lines are trimmed otherwise: the expected
    // text is "SELECT 1 " with its last blank.
    QTest::newRow("semicolon in a line comment")
        << L{"SELECT 1 -- a; b", "FROM t;", "z"} << true << L{"SELECT 1 ", "FROM t"};
    // If the apostrophe in the comment opened a quote, the semicolon on the next line would count
    // as quoted and the statement would not end there.
    QTest::newRow("apostrophe in a comment")
        << L{"SELECT a -- it's", "FROM t; x"} << true << L{"SELECT a ", "FROM t"};
    // A line that lies wholly inside the comment becomes an empty line and is not removed, so the
    // lines below keep their numbers.
    QTest::newRow("block comment over three lines")
        << L{"SELECT a /* one", "two", "three */ FROM t"} << false << L{"SELECT a ", "", " FROM t"};
    // The semicolon in the comment ends nothing. The blanks on both sides of the comment remain,
    // which gives two in a row.
    QTest::newRow("block comment in a line")
        << L{"SELECT /* x; */ a FROM t; b"} << true << L{"SELECT  a FROM t"};
    // The quote state carries over from line to line: it opens in the first, closes after b in the
    // second, and from there on comment and semicolon count again.
    QTest::newRow("quote closed before a comment")
        << L{"SELECT 'a", "b' /* c */ FROM t; x", "y"} << true << L{"SELECT 'a", "b'  FROM t"};
    QTest::newRow("comment marks in double quotes")
        << L{"SELECT \"a--b\" FROM t"} << false << L{"SELECT \"a--b\" FROM t"};
    QTest::newRow("only remarks") << L{"REM a", "", "REMARK b"} << true << L{};
}

void TestKvSubSqlParse::stripComments()
{
    QFETCH(QStringList, lines);
    QFETCH(bool, firstOnly);
    // Changes the list in place, so the comparison below reads the same variable.
    StripSQLComments(lines, firstOnly);
    QTEST(lines, "expected");
}

// The given line range 3 to 5 reaches the editor unchanged, unless the editor already has a
// selection.
void TestKvSubSqlParse::locateError()
{
    TFakeEditor editor;
    LocateSQLError(&editor, nullptr, QStringLiteral("u"), 3, 5, QStringLiteral("ERROR: syntax error"));
    QCOMPARE(editor.first, 3);
    QCOMPARE(editor.last, 5);

    TFakeEditor selected;
    selected.selected = true;
    LocateSQLError(&selected, nullptr, QStringLiteral("u"), 3, 5, QStringLiteral("ERROR"));
    QCOMPARE(selected.first, -1); // an existing selection is left alone
}

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included here,
// after the class definition.
KV_TEST_MAIN_CORE(TestKvSubSqlParse)
#include "test_kvsub_sqlparse.moc"
