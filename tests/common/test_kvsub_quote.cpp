// Identifier and literal quoting, including hostile names, and expressions in parentheses,
// checked against the real server.
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvtest.h"

// Checks the quoting functions in two ways: rows compare the returned text with an expected one,
// and the server tests create, read back and drop objects under the quoted names. A method ending
// in _data fills the rows for the slot named before that ending, which fetches the columns by
// name. The tests share the global Option.UseLowerName: a test that depends on it sets it before
// calling the quoting functions, and cleanup puts it back. Each server test makes its own
// KvTestDatabase and passes it to KV_REQUIRE_DB before the first statement.
class TestKvSubQuote : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after every row, also after a failed one, so a row that turned the option
    // off cannot change the result of the next test.
    void cleanup() { Option.UseLowerName = true; }

    void quoteIdent_data()
    {
        // The start of a row's name, "on" or "off", repeats the first column, so a failure report
        // tells which setting was in force.
        QTest::addColumn<bool>("useLowerName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("on: lower") << true << "abc" << "\"abc\"";
        // With the option on, a name that already is a well-formed quoted identifier comes back
        // unchanged instead of being quoted a second time.
        QTest::newRow("on: quoted kept") << true << "\"My Tbl\"" << "\"My Tbl\"";
        QTest::newRow("on: empty") << true << "" << "\"\"";
        // With the option off, quotes appear just where the name needs them; a plain lower-case
        // name stays bare.
        QTest::newRow("off: lower") << false << "abc" << "abc";
        QTest::newRow("off: upper") << false << "Abc" << "\"Abc\"";
        QTest::newRow("off: all upper") << false << "ABC" << "\"ABC\"";
        QTest::newRow("off: minus") << false << "a-b" << "\"a-b\"";
        QTest::newRow("off: blank") << false << "a b" << "\"a b\"";
        QTest::newRow("off: equals") << false << "x=y" << "\"x=y\"";
        QTest::newRow("off: at") << false << "a@b" << "\"a@b\"";
        QTest::newRow("off: parens") << false << "f(x)" << "\"f(x)\"";
        QTest::newRow("off: full-width parens") << false << "a（b）" << "\"a（b）\"";
        // U+F8F3 is a private-use character, so the name is put together from its code instead of
        // being typed into the source.
        QTest::newRow("off: mark") << false << QStringLiteral("a") + QChar(0xF8F3) + QStringLiteral("b")
                                   << QStringLiteral("\"a") + QChar(0xF8F3) + QStringLiteral("b\"");
        QTest::newRow("off: leading blank") << false << " abc" << "\" abc\"";
        QTest::newRow("off: trailing blank") << false << "abc " << "\"abc \"";
        QTest::newRow("off: full-width letters") << false << "ｔａｂｌｅ" << "ｔａｂｌｅ";
        // The test for upper case goes beyond ASCII: the full-width capitals are quoted, while the
        // full-width small letters above and the Japanese name below, which has no case, stay
        // bare.
        QTest::newRow("off: full-width upper") << false << "ＴＡＢＬＥ" << "\"ＴＡＢＬＥ\"";
        QTest::newRow("off: japanese") << false << "売上" << "売上";
        QTest::newRow("off: semicolon") << false << "a;drop table x" << "\"a;drop table x\"";
        // A quote inside the name is doubled and the whole is wrapped: the three characters a"b
        // become the six characters "a""b".
        QTest::newRow("off: inner quote") << false << "a\"b" << "\"a\"\"b\"";
        QTest::newRow("off: semicolon no blank") << false << "t;drop" << "\"t;drop\"";
        QTest::newRow("off: single quote") << false << "o'brien" << "\"o'brien\"";
        QTest::newRow("off: backslash") << false << "a\\b" << "\"a\\b\"";
        QTest::newRow("off: dot") << false << "a.b" << "\"a.b\"";
        QTest::newRow("off: comma") << false << "a,b" << "\"a,b\"";
        QTest::newRow("off: digit first") << false << "1abc" << "\"1abc\"";
        QTest::newRow("off: dollar inside") << false << "a$1_b" << "a$1_b";
        QTest::newRow("off: underscore first") << false << "_t1" << "_t1";
        // Position matters for a dollar sign and for a digit: a$1_b stays bare, but $a and 1abc
        // are quoted because they cannot begin a bare identifier.
        QTest::newRow("off: dollar first") << false << "$a" << "\"$a\"";
        QTest::newRow("off: lower keyword") << false << "user" << "\"user\"";
        QTest::newRow("off: lower with digits") << false << "t5000_a" << "t5000_a";
        QTest::newRow("off: tab inside") << false << "a\tb" << "\"a\tb\"";
        QTest::newRow("off: upper after lower") << false << "aB" << "\"aB\"";
        QTest::newRow("off: empty") << false << "" << "\"\"";
        QTest::newRow("on: inner quote") << true << "x\"y" << "\"x\"\"y\"";
        // A leading quote without its partner does not make a quoted name. It is taken as a
        // character of the name, so it is doubled and the whole is wrapped, giving three quotes
        // before abc.
        QTest::newRow("on: leading unbalanced quote") << true << "\"abc" << "\"\"\"abc\"";
        // The text begins with a complete quoted identifier but goes on after it. Accepting it as
        // already quoted would let the rest run as a statement, so the whole text becomes one
        // name.
        QTest::newRow("on: quote then statement") << true << "\"x\";drop table t;--" << "\"\"\"x\"\";drop table t;--\"";
        // The quote in the middle is not doubled, so the outer quotes do not count as quoting
        // either, and all three are doubled. The next row differs in that one quote and comes back
        // unchanged.
        QTest::newRow("on: quote inner single quote") << true << "\"a\"b\"" << "\"\"\"a\"\"b\"\"\"";
        QTest::newRow("on: well-formed doubled") << true << "\"a\"\"b\"" << "\"a\"\"b\"";
        // Two quotes hold no name between them, so they are read as a name of two quote
        // characters: doubled to four and wrapped to six. An empty name, in contrast, gives just
        // the two wrapping quotes.
        QTest::newRow("on: only quotes") << true << "\"\"" << "\"\"\"\"\"\"";
        QTest::newRow("on: lone quote") << true << "\"" << "\"\"\"\"";
    }

    void quoteIdent()
    {
        QFETCH(bool, useLowerName);
        QFETCH(QString, name);
        QFETCH(QString, quoted);
        Option.UseLowerName = useLowerName;
        QCOMPARE(QuoteIdent(name), quoted);
        // The expected text also serves as input for IsQuotedIdent, which must say yes for a text
        // that starts with a quote, except for a bare pair of quotes: no for abc, yes for "abc",
        // no for "".
        QCOMPARE(IsQuotedIdent(quoted), quoted.startsWith(QLatin1Char('"')) && quoted != QLatin1String("\"\""));
    }

    void hostileNamesOnTheServer_data()
    {
        QTest::addColumn<QString>("name");
        // The table called victim is created by the test itself. If the name got out of its
        // quotes, the DROP in it would hit that table and the last check would notice.
        QTest::newRow("semicolon") << "t;drop table victim;--";
        QTest::newRow("leading quote") << "\"abc";
        QTest::newRow("quote statement") << "\"x\";drop table victim;--";
        // Unquoted, the server would fold this name to mixedcase and the search for the exact
        // relname would find nothing.
        QTest::newRow("upper") << "MixedCase";
        // The blanks at both ends belong to the name and must survive the quoting.
        QTest::newRow("blanks") << " two words ";
        QTest::newRow("full width") << "表（全角）";
        QTest::newRow("single quote") << "o'brien";
        QTest::newRow("backslash") << "a\\b";
        QTest::newRow("semicolon no blank") << "t;drop";
        QTest::newRow("comment") << "a--b";
        QTest::newRow("digit first") << "1abc";
    }

    void hostileNamesOnTheServer()
    {
        // Whatever the name, the quoted form creates exactly that name and nothing else runs.
        QFETCH(QString, name);
        KvTestDatabase db;
        KV_REQUIRE_DB(db);
        // exec is compared with an empty text, which stands for a statement that ran without an
        // error.
        QCOMPARE(db.exec(QStringLiteral("CREATE TABLE victim (x int)")), QString());
        // Both settings must name the same table. The DROP at the end of a pass is what lets the
        // next pass create it again.
        for (bool lower : {true, false}) {
            Option.UseLowerName = lower;
            // None of the rows is a well-formed quoted identifier, so QuoteIdent takes each as a
            // raw name and the table can be looked up under the row's text itself.
            const QString sql = QStringLiteral("CREATE TABLE public.%1 (x int)").arg(QuoteIdent(name));
            QCOMPARE(db.exec(sql), QString());
            QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = %1 AND relkind = 'r'")
                                   .arg(QuoteLiteral(name))),
                     QStringLiteral("1"));
            // Reading the literal back by itself tells a fault in QuoteLiteral from one in
            // QuoteIdent, since the count above depends on both.
            QCOMPARE(db.scalar(QStringLiteral("SELECT %1").arg(QuoteLiteral(name))), name);
            QCOMPARE(db.exec(QStringLiteral("DROP TABLE public.%1").arg(QuoteIdent(name))), QString());
        }
        // The count can be read only while victim still exists, and zero shows that nothing was
        // inserted into it.
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM victim")), QStringLiteral("0"));
    }

    // A name read from the catalogue (KvQuoteName, KvQuoteEdited while unchanged) names exactly
    // that name, also one that looks quoted beside its twin; a typed one (QuoteIdent) names what
    // KvTypedName says; KvServerQuoted writes what quote_ident writes, and KvSplitDottedName takes
    // the server's dotted names apart.
    void catalogueNamesOnTheServer_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "t";
        // As typed text this means the table t, as a catalogue name it means a name of three
        // characters, quotes included. The rows that look quoted are there to keep these two
        // readings apart.
        QTest::newRow("quoted twin") << "\"t\"";
        QTest::newRow("quoted upper") << "\"T\"";
        QTest::newRow("doubled inner quote") << "\"a\"\"b\"";
        QTest::newRow("quoted with blanks around") << " \"x\" ";
        QTest::newRow("quoted dot") << "\"a.b\"";
        QTest::newRow("upper") << "MixedCase";
        QTest::newRow("leading quote only") << "\"abc";
        QTest::newRow("quote statement") << "\"x\";drop table victim;--";
    }

    void catalogueNamesOnTheServer()
    {
        QFETCH(QString, name);
        KvTestDatabase db;
        KV_REQUIRE_DB(db);
        QCOMPARE(db.scalar(QStringLiteral("SELECT quote_ident(%1)").arg(QuoteLiteral(name))), KvServerQuoted(name));
        // The second part has a dot inside its quotes, so a split at every dot would give too many
        // pieces. The row "quoted dot" puts one into the first part as well.
        const QString dotted = db.scalar(QStringLiteral("SELECT quote_ident(%1) || '.' || quote_ident('x.y')").arg(QuoteLiteral(name)));
        QCOMPARE(KvSplitDottedName(dotted), (QStringList{name, QStringLiteral("x.y")}));
        // The schema is made once, before the option is set, and is used in both passes, so
        // KvQuoteName has to name the same schema under either setting.
        QCOMPARE(db.exec(QStringLiteral("CREATE SCHEMA %1").arg(KvQuoteName(name))), QString());
        for (bool lower : {true, false}) {
            Option.UseLowerName = lower;
            // The name is quoted twice: as an identifier, because the cast to regnamespace parses
            // its text like one, and then as a literal around that. string_agg lists every
            // relation in the schema, so a leftover table would show up as a second name.
            const QString relname = QStringLiteral("SELECT string_agg(relname, ',') FROM pg_class WHERE relnamespace = %1::regnamespace")
                                        .arg(QuoteLiteral(KvQuoteName(name)));
            // The same text for both arguments stands for a name left unchanged, which must keep
            // its catalogue meaning; the next check reads it back exactly.
            QCOMPARE(db.exec(QStringLiteral("CREATE TABLE %1.%2 (x int)").arg(KvQuoteName(name), KvQuoteEdited(name, name))), QString());
            QCOMPARE(db.scalar(relname), name);
            // The server's own form of schema.table, quoted again.
            QCOMPARE(db.exec(QStringLiteral("DROP TABLE %1").arg(KvRequoteDottedName(KvServerQuoted(name) + QLatin1Char('.') + KvServerQuoted(name)))),
                     QString());
            // With an empty second argument the name counts as edited, so it is read as typed
            // text: the table gets the name that KvTypedName gives, which can differ from the
            // row's text.
            QCOMPARE(db.exec(QStringLiteral("CREATE TABLE %1.%2 (x int)").arg(KvQuoteName(name), KvQuoteEdited(name, QString()))),
                     QString());
            QCOMPARE(db.scalar(relname), KvTypedName(name));
            // QuoteIdent must reach the table that KvQuoteEdited created from the typed name.
            // Dropping it also empties the schema, which the list of relation names in the next
            // pass relies on.
            QCOMPARE(db.exec(QStringLiteral("DROP TABLE %1.%2").arg(KvQuoteName(name), QuoteIdent(name))), QString());
        }
    }

    // A name that is a keyword where a name stands (a table called user, a column called order)
    // is quoted as the server quotes it, so that completion and the program's own SQL name it.
    void keywordsAsTheServerQuotesThem()
    {
        KvTestDatabase db;
        KV_REQUIRE_DB(db);
        // Both queries sort by the bare word, so entry i of one list belongs to entry i of the
        // other. The blank is a usable separator because no keyword contains one.
        const QStringList words = db.scalar(QStringLiteral("SELECT string_agg(word, ' ' ORDER BY word) FROM pg_get_keywords()"))
                                      .split(QLatin1Char(' '));
        // Guards against an empty or cut list, with which the loop below would compare next to
        // nothing and still pass.
        QVERIFY(words.contains(QStringLiteral("user")) && words.contains(QStringLiteral("name")));
        const QStringList quoted = db.scalar(QStringLiteral("SELECT string_agg(quote_ident(word), ' ' ORDER BY word) FROM pg_get_keywords()"))
                                       .split(QLatin1Char(' '));
        // QCOMPARE leaves the function on failure, so the loop cannot index past the end of the
        // shorter list.
        QCOMPARE(quoted.size(), words.size());
        for (qsizetype i = 0; i < words.size(); ++i)
            QCOMPARE(KvServerQuoted(words[i]), quoted[i]);
        // A table named user reached through the quoted name, not the user function.
        QCOMPARE(db.exec(QStringLiteral("CREATE TABLE public.%1 (\"order\" int); INSERT INTO public.%1 VALUES (7)").arg(KvServerQuoted(QStringLiteral("user")))),
                 QString());
        // Bare, user would be the function that returns the current role and order would be a
        // syntax error. The 7 can come only from the quoted column of the quoted table.
        QCOMPARE(db.scalar(QStringLiteral("SELECT %1 FROM %2").arg(KvServerQuoted(QStringLiteral("order")), KvServerQuoted(QStringLiteral("user")))),
                 QStringLiteral("7"));
    }

    // A name the server reads as a keyword is written in quotes by the quoting of catalogue names
    // and of typed names whatever UseLowerName says, so the statement stays valid and names that
    // object (a type called "char" is not char). An unreserved keyword is a plain name to the
    // server and stays bare with the option off.
    void keywordNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("quotedOff"); // with UseLowerName off
        QTest::newRow("reserved user") << "user" << "\"user\"";
        QTest::newRow("reserved order") << "order" << "\"order\"";
        QTest::newRow("reserved desc") << "desc" << "\"desc\"";
        QTest::newRow("column-name keyword char") << "char" << "\"char\"";
        QTest::newRow("column-name keyword between") << "between" << "\"between\"";
        QTest::newRow("type-function-name keyword left") << "left" << "\"left\"";
        QTest::newRow("type-function-name keyword collation") << "collation" << "\"collation\"";
        // The two settings differ here: name stays bare with the option off, but is written "name"
        // with it on.
        QTest::newRow("unreserved keyword name") << "name" << "name";
        // Without quotes the server would fold this to order, which is a reserved word; the
        // capital letter alone already calls for quotes.
        QTest::newRow("upper case keyword") << "Order" << "\"Order\"";
        QTest::newRow("quote inside keyword") << "us\"er" << "\"us\"\"er\"";
        // A keyword counts only as the whole word, so a name that merely begins with user stays
        // bare.
        QTest::newRow("keyword with suffix") << "users" << "users";
        QTest::newRow("non-ASCII") << "売上" << "売上";
    }

    void keywordNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, quotedOff);
        KvTestDatabase db;
        KV_REQUIRE_DB(db);
        for (bool lower : {true, false}) {
            Option.UseLowerName = lower;
            // With the option on every name is wrapped and its inner quotes are doubled, so the
            // expected text is built here: us"er becomes "us""er". With it off the row's own
            // column decides.
            const QString want = lower ? QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"')
                                       : quotedOff;
            QCOMPARE(KvQuoteName(name), want);
            QCOMPARE(QuoteIdent(name), want);
            // section drops everything up to the first dot, because the option also affects how
            // public is written. No row has a dot in its name, so what remains is the whole second
            // part.
            QCOMPARE(KvQuoteDottedName(QStringLiteral("public.") + name).section(QLatin1Char('.'), 1), want);
            // The server takes it as a table and a column name and reads back exactly that name.
            const QString q = KvQuoteName(name);
            // One marker stands for both the table and the column, so the name is tried in both
            // positions, and again after INSERT INTO.
            QCOMPARE(db.exec(QStringLiteral("CREATE TABLE public.%1 (%1 int); INSERT INTO public.%1 VALUES (5)").arg(q)), QString());
            QCOMPARE(db.scalar(QStringLiteral("SELECT %1 FROM public.%1").arg(q)), QStringLiteral("5"));
            // The query filters by schema and kind but not by name, so it counts on this being the
            // one ordinary table in public. The DROP below keeps that true for the next pass.
            QCOMPARE(db.scalar(QStringLiteral("SELECT relname FROM pg_class WHERE relnamespace = 'public'::regnamespace AND relkind = 'r'")),
                     name);
            QCOMPARE(db.exec(QStringLiteral("DROP TABLE public.%1").arg(q)), QString());
        }
    }

    // With UseLowerName off a catalogue name is written as the server's quote_ident writes it, for
    // every keyword the server knows; the type called "char" stays that type.
    void keywordNamesAsTheServerWritesThem()
    {
        KvTestDatabase db;
        KV_REQUIRE_DB(db);
        // The server's quote_ident adds quotes only where they are needed, so its output can be
        // compared directly only with the option off.
        Option.UseLowerName = false;
        const QStringList words = db.scalar(QStringLiteral("SELECT string_agg(word, ' ' ORDER BY word) FROM pg_get_keywords()"))
                                      .split(QLatin1Char(' '));
        const QStringList quoted = db.scalar(QStringLiteral("SELECT string_agg(quote_ident(word), ' ' ORDER BY word) FROM pg_get_keywords()"))
                                       .split(QLatin1Char(' '));
        QCOMPARE(quoted.size(), words.size());
        for (qsizetype i = 0; i < words.size(); ++i) {
            QCOMPARE(KvQuoteName(words[i]), quoted[i]);
            // A keyword contains no quotes, so a typed name and a catalogue name mean the same
            // here and both functions must give one text.
            QCOMPARE(QuoteIdent(words[i]), quoted[i]);
        }
        QCOMPARE(db.exec(QStringLiteral("CREATE TABLE public.kw (c pg_catalog.%1)").arg(KvQuoteName(QStringLiteral("char")))), QString());
        // format_type shows the one-byte internal type with its quotes and the ordinary char as
        // character(1), so the result tells which of the two the column got.
        QCOMPARE(db.scalar(QStringLiteral("SELECT format_type(atttypid, atttypmod) FROM pg_attribute WHERE attrelid = 'public.kw'::regclass AND attname = 'c'")),
                 QStringLiteral("\"char\""));
    }

    void quoteLiteral_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << "abc" << "'abc'";
        QTest::newRow("apostrophe") << "O'Brien" << "'O''Brien'";
        QTest::newRow("empty") << "" << "''";
        // One apostrophe is doubled and then wrapped, which makes four.
        QTest::newRow("only quote") << "'" << "''''";
    }

    void quoteLiteral()
    {
        QFETCH(QString, text);
        QFETCH(QString, quoted);
        QCOMPARE(QuoteLiteral(text), quoted);
    }

    void quoteIdentList_data()
    {
        QTest::addColumn<bool>("useLowerName");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("commaText");
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<QString>("quoted");
        // The comma rows pass an empty delimiter, the dotted rows pass commaText as false. Each
        // item is quoted by itself: Col A needs quotes, colb does not.
        QTest::newRow("comma list") << false << "Col A,colb" << true << "" << "\"Col A\",colb";
        QTest::newRow("comma list on") << true << "a,b" << true << "" << "\"a\",\"b\"";
        // A comma inside quotes does not separate items, so this list has two of them, not three.
        QTest::newRow("quoted item with comma") << false << "\"x,y\",z" << true << "" << "\"x,y\",z";
        QTest::newRow("dotted") << false << "public.My Table" << false << "." << "public.\"My Table\"";
        // A text in which the delimiter does not occur comes back untouched, although its blank
        // and capitals would get quotes as an item of a list.
        QTest::newRow("no delimiter") << false << "My Table" << false << "." << "My Table";
        QTest::newRow("quoted dotted") << false << "\"a.b\".c" << false << "." << "\"a.b\".c";
        QTest::newRow("dotted on") << true << "s.t" << false << "." << "\"s\".\"t\"";
    }

    void quoteIdentList()
    {
        QFETCH(bool, useLowerName);
        QFETCH(QString, text);
        QFETCH(bool, commaText);
        QFETCH(QString, delimiter);
        QFETCH(QString, quoted);
        Option.UseLowerName = useLowerName;
        QCOMPARE(QuoteIdentList(text, commaText, delimiter), quoted);
    }

    void extractQuotedIdent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("bare");
        QTest::newRow("bare") << "abc" << "abc";
        QTest::newRow("quoted") << "\"My Tbl\"" << "My Tbl";
        QTest::newRow("doubled") << "\"a\"\"b\"" << "a\"b";
        // Reading stops at the first closing quote, so the second part of a dotted name is
        // dropped.
        QTest::newRow("first pair only") << "\"a\".\"b\"" << "a";
        // Without a closing quote the name runs to the end of the text.
        QTest::newRow("unterminated") << "\"abc" << "abc";
        // Quotes are undone only if the text starts with one; otherwise it is returned as it
        // stands, quotes included.
        QTest::newRow("inner quote not first") << "a\"b\"" << "a\"b\"";
    }

    void extractQuotedIdent()
    {
        QFETCH(QString, name);
        QFETCH(QString, bare);
        QCOMPARE(ExtractQuotedIdent(name), bare);
    }

    void parenthesised_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("one");
        QTest::newRow("one") << "(a > 0)" << true;
        QTest::newRow("blanks around") << "  ((a > 0) AND (b > 0))\n" << true;
        // The text starts with an opening and ends with a closing parenthesis, but the first group
        // closes before the end. Looking at the two ends alone would get this wrong.
        QTest::newRow("two groups") << "(b > 0) AND (id > 0)" << false;
        QTest::newRow("bare") << "a > 0" << false;
        // Parentheses inside constants do not count. The rows below ask the same of quoted names,
        // comments and dollar quotes.
        QTest::newRow("paren in literal") << "(a <> ')') OR (b = '(')" << false;
        QTest::newRow("literal inside") << "(a <> ')(')" << true;
        QTest::newRow("quoted name") << "(\"x)\" > 0)" << true;
        // A comment after the closing parenthesis counts as further text, so this is not one
        // group.
        QTest::newRow("trailing comment") << "(a > 0) -- positive" << false;
        QTest::newRow("block comment") << "(a > 0 /* ) */)" << true;
        QTest::newRow("dollar quote") << "($$)$$ = ')')" << true;
        // The backslash keeps the constant open past the second quote, so the parenthesis after it
        // is still text.
        QTest::newRow("escape string") << "(E'\\')' <> '')" << true;
        // The open comment swallows the closing parenthesis, which leaves the group unclosed.
        QTest::newRow("unterminated comment") << "(a /* )" << false;
        QTest::newRow("groups side by side") << "(a)(b)" << false;
        QTest::newRow("closing in a comment") << "(a > 0 -- )" << false;
    }

    void parenthesised()
    {
        QFETCH(QString, text);
        QFETCH(bool, one);
        QCOMPARE(KvIsOneParenthesised(text), one);
    }

    void parenthesisedClause_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("clause");
        QTest::newRow("bare") << "1 < 2" << "(1 < 2)";
        // A text that is one group already is trimmed but gets no second pair of parentheses.
        QTest::newRow("one group, blanks around") << "  (1 < 2)\n" << "(1 < 2)";
        QTest::newRow("two groups") << "(1 < 2) AND (2 < 3)" << "((1 < 2) AND (2 < 3))";
        // The line break before the added parenthesis ends the comment; on the same line the
        // parenthesis would become part of it.
        QTest::newRow("comment at the end") << "1 < 2 -- note" << "(1 < 2 -- note\n)";
        QTest::newRow("comment, then blank lines") << "1 < 2 -- note\n  \n" << "(1 < 2 -- note\n)";
        // The comment is ended by a line break of its own, so none is added before the closing
        // parenthesis.
        QTest::newRow("comment in the middle") << "1 < 2 -- a\nAND 2 < 3" << "(1 < 2 -- a\nAND 2 < 3)";
        QTest::newRow("group and comment") << "(1 < 2) -- note" << "((1 < 2) -- note\n)";
        // Two dashes on the last line bring the line break even when they stand in a constant,
        // where it does no harm.
        QTest::newRow("dashes in a literal") << "'a--b' = 'a--b'" << "('a--b' = 'a--b'\n)";
        QTest::newRow("dollar quote") << "$$)$$ = ')'" << "($$)$$ = ')')";
    }

    void parenthesisedClause()
    {
        // The clause reads as one expression on the server: nothing after it is swallowed.
        QFETCH(QString, text);
        QFETCH(QString, clause);
        // The text is compared before the database is opened; the server then confirms that the
        // clause also works as SQL.
        QCOMPARE(KvParenthesised(text), clause);
        KvTestDatabase db;
        KV_REQUIRE_DB(db);
        // Each clause is true, so the result is t only if the condition after it is read too and
        // the added parenthesis was not lost in a comment.
        QCOMPARE(db.scalar(QStringLiteral("SELECT ") + clause + QStringLiteral(" AND 'after' = 'after'")), QStringLiteral("t"));
    }
};

// The class is declared in a .cpp file, so the .moc file included next supplies the meta-object
// code that Q_OBJECT asks for.
KV_TEST_MAIN_CORE(TestKvSubQuote)
#include "test_kvsub_quote.moc"
