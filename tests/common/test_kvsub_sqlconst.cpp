// String constants read to their values: every row is also given to the server, whose value (as
// UTF-8 bytes) or refusal the reading must match, with standard_conforming_strings on and off.
// Words are found outside comments, quoted identifiers and constants.
#include "kvsub_sqlconst.h"
#include "kvtest.h"

#include <libpq-fe.h>

namespace {

// Compares the program's reading of string constants with the server's. serverReading opens a
// session for one constant and returns its value in hexadecimal or the error; readsAsTheServer
// holds that against KvReadStringConstant, so most rows need no expected value. The other tests
// cover texts that are no string constant and the search for words outside constants. initTestCase
// creates the database that the readings connect to.
struct TServerReading {
    bool ok = false;
    QString hex;   // the value's UTF-8 bytes in hexadecimal
    // Holds the server's message, or a text starting with "<no connection>", by which the caller
    // tells a failed connection from a refused constant.
    QString error;
};

// What the server makes of Constant in a session whose standard_conforming_strings is Conforming
// from the start (a SET in the same query text would come too late: the text is read first).
TServerReading serverReading(const KvTestDatabase &Db, const QString &Constant, bool Conforming)
{
    TServerReading r;
    // Nothing is added for the conforming case, which therefore relies on the setting being on by
    // default in the test database.
    const QString info =
        Db.conninfo() + (Conforming ? QString() : QStringLiteral(" options='-c standard_conforming_strings=off'"));
    PGconn *c = PQconnectdb(info.toUtf8().constData());
    if (PQstatus(c) != CONNECTION_OK) {
        r.error = QStringLiteral("<no connection> ") + QString::fromUtf8(PQerrorMessage(c));
        // libpq wants PQfinish also for a connection that failed, as the object is allocated
        // either way. The message is copied before that.
        PQfinish(c);
        return r;
    }
    // The line break ends a line comment that Constant may finish with. Hexadecimal keeps control
    // characters and multi-byte text exact on the way back: x arrives as 78.
    const QByteArray sql = (QStringLiteral("SELECT encode(convert_to(") + Constant + QStringLiteral("\n, 'UTF8'), 'hex')")).toUtf8();
    PGresult *res = PQexec(c, sql.constData());
    r.ok = PQresultStatus(res) == PGRES_TUPLES_OK;
    if (r.ok)
        r.hex = QString::fromLatin1(PQgetvalue(res, 0, 0));
    else
        r.error = QString::fromUtf8(PQresultErrorMessage(res));
    // The texts behind PQgetvalue and PQresultErrorMessage belong to the result, so they are
    // copied into r before it is cleared.
    PQclear(res);
    PQfinish(c);
    return r;
}

} // namespace

class TestKvSubSqlConst : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void readsAsTheServer_data();
    void readsAsTheServer();
    void notAConstant_data();
    void notAConstant();
    void wordPositions_data();
    void wordPositions();

private:
    // One database serves all rows, while each reading opens a session of its own, since the
    // setting must hold from the start of the session.
    std::unique_ptr<KvTestDatabase> FDb;
};

void TestKvSubSqlConst::initTestCase()
{
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("sqlconst"));
    KV_REQUIRE_DB(*FDb);
}

void TestKvSubSqlConst::readsAsTheServer_data()
{
    // The text: blanks or a comment, the constant, then "|" and what follows it.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("conforming");
    // Text is decoded as UTF-8 and conforming is the default, so only the rows that need the
    // setting off name it.
    auto row = [](const char *Name, const char *Text, bool Conforming = true) {
        QTest::newRow(Name) << QString::fromUtf8(Text) << Conforming;
    };
    row("plain, doubled quote", " 'Se''cret' |");
    row("plain, backslashes are characters", "'C:\\temp\\n' |");
    // With backslashes escaping, the value is a'b, a line break and one backslash; the quote after
    // the first backslash does not end the constant.
    row("plain, backslashes escape while not conforming", "'a\\'b\\n\\\\' |", false);
    row("plain, continued over lines and a comment line", "'Clear-'\n  -- more\n\t 'Pw-9' |");
    // The bar stands before the second constant: the server gets 'a' alone, while the reader sees
    // both and must stop after the first.
    row("plain, another constant on the same line is no continuation", "'a' |'b'");
    row("plain, after a comment", "/* a /* nested */ one */ -- and a line\n 'x' |");
    row("E, quotes and control characters", "E'it\\'s\\b\\f\\r\\n\\t\\\\x''y' |");
    // Escapes of different lengths: \x41 is A, \x4g is the byte 4 followed by g, \101 is A, \60 is
    // 0, and \q and \v are just their letters.
    row("e, octal, hexadecimal and plain escapes", "e'\\x41\\x4g\\101\\60\\q\\v' |");
    row("E, unicode escapes and a surrogate pair", "E'\\u00e9\\U0001F600\\uD83D\\uDE00' |");
    row("E, octal bytes of one character", "E'\\303\\251' |");
    // The bytes C3 and A9 form one character only when joined, so UTF-8 cannot be checked for each
    // part by itself.
    row("E, hexadecimal bytes continued in the next constant", "E'\\xC3'\n'\\xA9\\'' |");
    row("E, a backslash before a character outside the BMP", "E'\\\U0001F600' |");
    row("E, short unicode escape", "E'\\u12' |");
    row("E, broken surrogate pair", "E'\\uD83Dx' |");
    row("E, surrogate pair split by a continuation", "E'\\uD83D'\n'\\uDE00' |");
    row("E, second half alone", "E'\\uDE00' |");
    row("E, code point zero", "E'\\u0000' |");
    row("E, code point too large", "E'\\U00110000' |");
    row("E, zero byte", "E'\\x00' |");
    row("E, byte that is no UTF-8", "E'\\xff' |");
    // Octal 777 is 511, more than a byte holds. As in the other rows for broken escapes, no
    // outcome is written down: the server decides it.
    row("E, octal beyond a byte", "E'\\777' |");
    row("U&, four and six digits", "U&'d\\0061t\\+000061' |");
    row("U&, own escape character", "U&'d!0061t!!' UESCAPE '!' |");
    row("u&, lower case, comment before uescape", "u&'x#0041' /* c */ uescape E'#' |");
    row("U&, escape character in a dollar constant", "U&'x!0041' UESCAPE $$!$$ |");
    row("U&, surrogate pair", "U&'\\D83D\\DE00' |");
    row("U&, escape joined across a continuation", "U&'\\00'\n'41' |");
    row("U&, short escape", "U&'\\12' |");
    row("U&, code point zero", "U&'\\0000' |");
    row("U&, two escape characters", "U&'x' UESCAPE 'ab' |");
    row("U&, plus as escape character", "U&'x' UESCAPE '+' |");
    row("U&, hexadecimal digit as escape character", "U&'x' UESCAPE 'a' |");
    row("U&, uescape of a unicode constant", "U&'x' UESCAPE U&'!' |");
    row("U&, not conforming", "U&'x' |", false);
    row("dollar", "$$a'b\\c$$ |");
    // Tags are case-sensitive, so neither $$ nor $tAg$ closes the constant, and the value is
    // x$$y$tAg$z.
    row("dollar with a tag", "$tag$x$$y$tAg$z$tag$ |");
    row("dollar, not continued", "$$a$$ |\n'b'");
    row("unterminated", "'abc |");
    row("unterminated after a doubled quote", "'ab'' |");
    row("unterminated E", "E'abc\\' |");
    row("unterminated dollar", "$q$abc |");
}

void TestKvSubSqlConst::readsAsTheServer()
{
    QFETCH(QString, text);
    QFETCH(bool, conforming);
    // The first bar marks the end of the constant, so no row can have a bar inside its constant.
    const qsizetype bar = text.indexOf(QLatin1Char('|'));
    QVERIFY(bar > 0);
    const QString sql = text.left(bar) + text.mid(bar + 1);
    // The reader gets the text on both sides of the bar, the server only the part before it;
    // reading too far then shows as a different value or end.
    const TkvSqlConstant c = KvReadStringConstant(sql, 0, conforming);
    QVERIFY(c.Start >= 0);
    const TServerReading server = serverReading(*FDb, sql.left(bar), conforming);
    // Without this check a lost connection would pass for a refusal by the server.
    QVERIFY2(!server.error.startsWith(QLatin1String("<no connection>")), qPrintable(server.error));
    if (server.ok) {
        QVERIFY2(c.Error.isEmpty(), qPrintable(c.Error));
        QCOMPARE(c.Value.toUtf8().toHex(), server.hex.toLatin1());
        // The constant ends where the server's reading of it ends.
        QCOMPARE(sql.left(c.End).trimmed(), sql.left(bar).trimmed());
        // The word search must agree on where constants and comments end: an x inside one of them
        // is not to be reported as a word.
        QCOMPARE(KvSqlWordPositions(sql.left(c.End), u"x", conforming), QList<qsizetype>());
    } else {
        // The wording of the two errors may differ. What counts is that both refuse, and that no
        // partly read value is returned.
        QVERIFY2(!c.Error.isEmpty(), qPrintable(QStringLiteral("read as ") + c.Value + QStringLiteral("; the server: ") + server.error));
        QVERIFY(c.Value.isEmpty());
    }
}

void TestKvSubSqlConst::notAConstant_data()
{
    QTest::addColumn<QString>("text");
    // Bit strings and national character constants also have a letter before the quote, but are
    // not read as string constants here.
    QTest::newRow("bit string") << "B'0101'";
    QTest::newRow("hexadecimal bit string") << "x'1f'";
    QTest::newRow("national character") << "N'x'";
    QTest::newRow("word") << "abc 'x'";
    QTest::newRow("NULL") << "NULL";
    QTest::newRow("quoted identifier") << "\"x\"";
    QTest::newRow("parameter") << "$1";
    QTest::newRow("nothing but a comment") << "-- 'x'";
    QTest::newRow("nothing") << "";
}

void TestKvSubSqlConst::notAConstant()
{
    QFETCH(QString, text);
    const TkvSqlConstant c = KvReadStringConstant(text, 0, true);
    // A start of -1 means that no constant begins the text. A broken constant differs from that:
    // it has a start and an error.
    QCOMPARE(c.Start, qsizetype(-1));
    QVERIFY(c.Value.isEmpty());
}

void TestKvSubSqlConst::wordPositions_data()
{
    // The word is found where the text writes "Password"; "PASSWORD" stands where it is no word.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("conforming");
    QTest::newRow("words and decoys")
        << "CREATE USER u Password 'x' -- PASSWORD\n/* PASSWORD /* PASSWORD */ */ COMMENT ON ROLE u IS 'PASSWORD ''PASSWORD';\n"
           "ALTER ROLE \"PASSWORD\" Password $$PASSWORD$$; password_encryption PASSWORDs x.PASSWORD\n" << true;
    QTest::newRow("E'' quote escaped, then a word")
        << "SELECT E'\\' PASSWORD', $t$ PASSWORD $t$, U&'PASSWORD' UESCAPE '!' ,Password'x'" << true;
    // This row and the next begin with the same characters. With backslashes escaping, the
    // constant runs on over PASSWORD; without, it ends right after the backslash.
    QTest::newRow("backslash escapes while not conforming") << "'a\\' PASSWORD' Password E'x'" << false;
    QTest::newRow("backslash is a character while conforming") << "'a\\' Password 'PASSWORD'" << true;
    // The second part has no E of its own but continues an E constant, so its backslash still
    // escapes the quote.
    QTest::newRow("a continuation is read as its first constant") << "E'a'\n'\\' PASSWORD' Password\n'PASSWORD'" << true;
}

void TestKvSubSqlConst::wordPositions()
{
    QFETCH(QString, text);
    QFETCH(bool, conforming);
    QList<qsizetype> expected;
    // This search is case-sensitive and so skips the PASSWORD decoys, while the function under
    // test is given the word in lower case and has to find it in mixed case.
    for (qsizetype at = text.indexOf(QLatin1String("Password")); at >= 0; at = text.indexOf(QLatin1String("Password"), at + 1))
        expected << at;
    // A row without the word would expect an empty list and could pass without testing anything.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(KvSqlWordPositions(text, u"password", conforming), expected);
}

KV_TEST_MAIN_CORE(TestKvSubSqlConst)
#include "test_kvsub_sqlconst.moc"
