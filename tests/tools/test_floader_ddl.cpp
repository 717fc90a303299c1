// The COPY statements of the load window from plain values: option lines by format and server,
// names and paths quoted, file names kept in their folder, the closing message.
#include "floader_ddl.h"
#include "kvsub_options.h"
#include "kvtest.h"

#include <QtTest>

// QVariant must know both structs before addColumn and QFETCH can carry them as test data. The
// declarations have to stay at global scope, outside the namespace below, and ahead of their first
// use.
Q_DECLARE_METATYPE(TkvCopyOptions)
Q_DECLARE_METATYPE(TkvCopyServer)

namespace {

// DBVer and Real are set apart so that a row can give them different values. The rows with 999999
// do so: the same DBVer goes with 150004 and with 110012, and the two expect different lines.
TkvCopyServer server(int DBVer, int Real, bool Linux = true)
{
    TkvCopyServer s;
    s.DBVer = DBVer;
    s.ServerVersion = Real;
    s.Linux = Linux;
    return s;
}

const TkvCopyServer pg15 = server(999999, 150004);

} // namespace

// QtTest pairs each slot with the one of the same name ending in _data and runs it once per row.
// Expected scripts are spelled out line by line, so changing the order of the options breaks the
// rows as surely as changing their text.
class TestFloaderDdl : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this before each test and each data row, so an option changed by one run does
    // not reach the next.
    void init() { Option.UseLowerName = true; }

    void optionLines_data()
    {
        QTest::addColumn<TkvCopyOptions>("options");
        QTest::addColumn<TkvCopyServer>("srv");
        QTest::addColumn<bool>("load");
        QTest::addColumn<bool>("query");
        QTest::addColumn<QStringList>("expected");

        // Format is left at its default, which is text and gives no line of its own. "\\N" is a
        // backslash and an N in C++, and the expected line holds that one backslash: it is not
        // doubled inside the quotes.
        TkvCopyOptions text;
        text.Delimiter = QStringLiteral("|");
        text.Null = QStringLiteral("\\N");
        QTest::newRow("text delimiter and null") << text << pg15 << false << false
                                                 << QStringList{"DELIMITER '|'", "NULL '\\N'"};
        TkvCopyOptions oids = text;
        oids.Oids = true;
        // PostgreSQL 12 dropped OIDS from COPY. This row and the next share DBVer 999999 and
        // differ only in ServerVersion, so the choice has to follow the latter.
        QTest::newRow("oids on 15: none") << oids << pg15 << true << false << QStringList{"DELIMITER '|'", "NULL '\\N'"};
        QTest::newRow("oids on 11: kept") << oids << server(999999, 110012) << true << false
                                          << QStringList{"DELIMITER '|'", "NULL '\\N'", "OIDS"};
        // A query's result has no OIDs to copy, so the line goes even on a server that knows it.
        // load is false because a query can only be unloaded.
        QTest::newRow("oids of a query: none") << oids << server(999999, 110012) << false << true
                                               << QStringList{"DELIMITER '|'", "NULL '\\N'"};
        // Copied from oids, so the delimiter and null text are still set. The rows show that the
        // binary format drops them, not that they were empty.
        TkvCopyOptions binary = oids;
        binary.Format = cfBinary;
        binary.Encoding = QStringLiteral("utf8");
        QTest::newRow("binary: no delimiter, no null") << binary << pg15 << false << false
                                                       << QStringList{"BINARY", "ENCODING 'utf8'"};
        // COPY takes ENCODING from 9.1 on. 90018 is below that, so the encoding goes while OIDS,
        // still known there, stays.
        QTest::newRow("binary on 9.0: no encoding") << binary << server(90018, 90018) << false << false
                                                    << QStringList{"BINARY", "OIDS"};
        TkvCopyOptions csv;
        csv.Format = cfCsv;
        csv.Delimiter = QStringLiteral(";");
        csv.Header = true;
        // A single quote is doubled inside its literal, which makes four in a row: opening, two
        // for the character, closing.
        csv.Quote = QStringLiteral("'");
        csv.Escape = QStringLiteral("\\");
        // Both force options are set at once so that the direction has to choose: unloading gives
        // FORCE QUOTE and loading gives FORCE NOT NULL with its column list.
        csv.ForceQuote = true;
        csv.ForceNotNull = true;
        csv.NotNullColumns = {QStringLiteral("a"), QStringLiteral("Mixed \"Col\"")};
        QTest::newRow("csv unload") << csv << pg15 << false << false
                                    << QStringList{"CSV", "DELIMITER ';'", "HEADER", "QUOTE ''''", "ESCAPE '\\'",
                                                   "FORCE QUOTE *"};
        QTest::newRow("csv load") << csv << pg15 << true << false
                                  << QStringList{"CSV", "DELIMITER ';'", "HEADER", "QUOTE ''''", "ESCAPE '\\'",
                                                 "FORCE NOT NULL \"a\",\"Mixed \"\"Col\"\"\""};
        // One space as delimiter and two as null text both count as not given, so a space cannot
        // be chosen as the delimiter through these options.
        TkvCopyOptions blank;
        blank.Format = cfCsv;
        blank.Delimiter = QStringLiteral(" ");
        blank.Null = QStringLiteral("  ");
        blank.Header = false;
        QTest::newRow("blank texts count as empty") << blank << pg15 << false << false << QStringList{"CSV"};
        // Only the format differs from csv. Header, quote, escape and the force options are all
        // still set and must vanish, leaving the delimiter.
        TkvCopyOptions textCsvOnly = csv;
        textCsvOnly.Format = cfText;
        QTest::newRow("csv options only with csv") << textCsvOnly << pg15 << true << false << QStringList{"DELIMITER ';'"};
    }
    void optionLines()
    {
        QFETCH(TkvCopyOptions, options);
        QFETCH(TkvCopyServer, srv);
        QFETCH(bool, load);
        QFETCH(bool, query);
        QFETCH(QStringList, expected);
        QCOMPARE(KvCopyOptionLines(options, srv, load, query), expected);
    }

    // The folder comes back ending in exactly one separator, added only when it is not there yet,
    // because the file name is appended to it directly.
    void saveDir_data()
    {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<TkvCopyServer>("srv");
        QTest::addColumn<QString>("expected");
        QTest::newRow("linux") << "/var/tmp" << pg15 << "/var/tmp/";
        QTest::newRow("linux ended") << "/var/tmp/" << pg15 << "/var/tmp/";
        // From 9.1 on a plain literal takes backslashes as they are by default. Before that a
        // backslash starts an escape, so the 9.0 rows expect forward slashes.
        QTest::newRow("windows 9.1") << "C:\\tmp" << server(90100, 90100, false) << "C:\\tmp\\";
        QTest::newRow("windows 9.0") << "C:\\tmp" << server(90000, 90000, false) << "C:/tmp/";
        QTest::newRow("windows 9.0 slash") << "C:/tmp/" << server(90000, 90000, false) << "C:/tmp/";
    }
    void saveDir()
    {
        QFETCH(QString, dir);
        QFETCH(TkvCopyServer, srv);
        QFETCH(QString, expected);
        QCOMPARE(KvCopySaveDir(dir, srv), expected);
    }

    // The Part's own example: TEXT, "|" and "\N", a Windows 9.1 server, table b of schema a.
    void windowsExample()
    {
        TkvCopyOptions o;
        o.Delimiter = QStringLiteral("|");
        o.Null = QStringLiteral("\\N");
        const TkvCopyServer s = server(90100, 90100, false);
        QCOMPARE(KvUnloadTablesScript({{QStringLiteral("a"), QStringLiteral("b")}}, KvCopySaveDir(QStringLiteral("C:\\tmp"), s), o, s),
                 (QStringList{"COPY \"a\".\"b\"", "TO 'C:\\tmp\\a.b.dat'", "DELIMITER '|'", "NULL '\\N'", ";"}));
    }

    // Each row calls the builder it is about and stores the finished script, so one comparison
    // serves builders with different parameters.
    void statements_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("expected");
        TkvCopyOptions csv;
        csv.Format = cfCsv;
        csv.Header = true;
        QStringList files;
        // A double quote is treated in two ways: doubled in the identifier, replaced by an
        // underscore in the file name. Each statement repeats the options and ends in its own
        // semicolon line.
        QTest::newRow("tables")
            << KvUnloadTablesScript({{"public", "t1"}, {"Sales", "Q1 \"x\""}}, "/srv/d/", csv, pg15)
            << QStringList{"COPY \"public\".\"t1\"", "TO '/srv/d/public.t1.dat'", "CSV", "HEADER", ";",
                           "COPY \"Sales\".\"Q1 \"\"x\"\"\"", "TO '/srv/d/Sales.Q1 _x_.dat'", "CSV", "HEADER", ";"};
        QTest::newRow("columns") << KvUnloadColumnsScript({"s", "t"}, {"a", "B"}, "/d/", TkvCopyOptions(), pg15)
                                 << QStringList{"COPY \"s\".\"t\"(\"a\",\"B\")", "TO '/d/s.t.dat'", ";"};
        QTest::newRow("query") << KvUnloadQueryScript({"SELECT *", "FROM t"}, "/d/query.dat", TkvCopyOptions(), pg15)
                               << QStringList{"COPY (", "SELECT *", "FROM t", ")", "TO '/d/query.dat'", ";"};
        // A query typed as a statement of its own: its closing semicolon, on its line or on one of
        // its own, and the blank lines after it stay out of the parentheses.
        QTest::newRow("query ending in a semicolon")
            << KvUnloadQueryScript({"SELECT ';' AS s", "FROM t ; ", "", "  "}, "/d/query.dat", TkvCopyOptions(), pg15)
            << QStringList{"COPY (", "SELECT ';' AS s", "FROM t", ")", "TO '/d/query.dat'", ";"};
        // The comment line stays in the query, so the closing parenthesis needs a line of its own:
        // put after "-- the end" it would become part of the comment.
        QTest::newRow("query and a line of a semicolon")
            << KvUnloadQueryScript({"SELECT 1", "-- the end", ";", ""}, "/d/query.dat", TkvCopyOptions(), pg15)
            << QStringList{"COPY (", "SELECT 1", "-- the end", ")", "TO '/d/query.dat'", ";"};
        // The third value marks a partitioned table. PostgreSQL 15 refuses to unload one by name,
        // so the script selects from it instead; with columns, the list moves into that SELECT.
        QTest::newRow("partitioned table") << KvUnloadTablesScript({{"s", "p", true}}, "/d/", TkvCopyOptions(), pg15)
                                           << QStringList{"COPY (SELECT * FROM \"s\".\"p\")", "TO '/d/s.p.dat'", ";"};
        QTest::newRow("partitioned columns")
            << KvUnloadColumnsScript({"s", "p", true}, {"a", "B"}, "/d/", TkvCopyOptions(), pg15)
            << QStringList{"COPY (SELECT \"a\",\"B\" FROM \"s\".\"p\")", "TO '/d/s.p.dat'", ";"};
        QTest::newRow("load columns") << KvLoadScript({"s", "t"}, {"a"}, "/d/it's.dat", TkvCopyOptions(), pg15)
                                      << QStringList{"COPY \"s\".\"t\"(\"a\")", "FROM '/d/it''s.dat'", ";"};
        // No KvCopySaveDir is involved here: the load script itself turns the backslashes of the
        // path into slashes for 9.0. An empty column list gives no parentheses.
        QTest::newRow("load on 9.0") << KvLoadScript({"s", "t"}, {}, "C:\\d\\f.dat", TkvCopyOptions(), server(90000, 90000, false))
                                     << QStringList{"COPY \"s\".\"t\"", "FROM 'C:/d/f.dat'", ";"};
        // A name that looks like a quoted identifier is a real name with quotes in it.
        QTest::newRow("quoted-looking name") << KvLoadScript({"\"s\"", "t"}, {}, "/f", TkvCopyOptions(), pg15)
                                             << QStringList{"COPY \"\"\"s\"\"\".\"t\"", "FROM '/f'", ";"};
        // Injection through names and folder: everything stays inside its quotes.
        QTest::newRow("hostile") << KvUnloadTablesScript({{"x'; DROP TABLE y; --", "t\"; DROP"}}, "/d'x/", TkvCopyOptions(), pg15)
                                 << QStringList{"COPY \"x'; DROP TABLE y; --\".\"t\"\"; DROP\"",
                                                "TO '/d''x/x''; DROP TABLE y; --.t_; DROP.dat'", ";"};
    }
    void statements()
    {
        QFETCH(QStringList, script);
        QFETCH(QStringList, expected);
        QCOMPARE(script, expected);
    }

    void fileBase_data()
    {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "public" << "t" << "public.t";
        // Dots are kept and only the slashes become underscores. That is enough to leave one plain
        // file name that cannot climb out of the folder.
        QTest::newRow("parent folders") << ".." << "../../etc/passwd" << "....._.._etc_passwd";
        QTest::newRow("absolute") << "/tmp" << "x" << "_tmp.x";
        QTest::newRow("backslash and colon") << "a\\b" << "c:d" << "a_b.c_d";
        // Newline, tab and 0x7f become one underscore each; the space and the Japanese text in the
        // next row are kept.
        QTest::newRow("control characters") << "a\nb" << QString(QStringLiteral("t\tx") + QChar(0x7f)) << "a_b.t_x_";
        QTest::newRow("japanese kept") << "販売" << "表 1" << "販売.表 1";
    }
    void fileBase()
    {
        QFETCH(QString, schema);
        QFETCH(QString, table);
        QFETCH(QString, expected);
        const QString base = KvCopyFileBase(schema, table);
        QCOMPARE(base, expected);
        // Checked apart from the expected text, so a row added with a separator in its expectation
        // still fails.
        QVERIFY(!base.contains(QLatin1Char('/')));
        QVERIFY(!base.contains(QLatin1Char('\\')));
    }

    // Two tables whose cleaned names meet do not write into one file.
    void sameFileNumbered()
    {
        QStringList files;
        // The first pair meets because the slash becomes an underscore, the second because a dot
        // joins schema and table: a with b.c and a.b with c both give a.b.c. The later table of
        // each pair gets 01.
        KvUnloadTablesScript({{"a/b", "c"}, {"a_b", "c"}, {"a", "b.c"}, {"a.b", "c"}}, "/d/", TkvCopyOptions(), pg15, &files);
        QCOMPARE(files, (QStringList{"/d/a_b.c.dat", "/d/a_b.c01.dat", "/d/a.b.c.dat", "/d/a.b.c01.dat"}));
    }

    void numberedFile()
    {
        QSet<QString> taken;
        // The set is captured by reference, so names added further down are seen by the same
        // function.
        auto exists = [&taken](const QString &p) { return taken.contains(p); };
        QCOMPARE(KvCopyNumberedFile("/d/", "query", ".dat", exists), QStringLiteral("/d/query.dat"));
        taken << "/d/query.dat" << "/d/query01.dat";
        QCOMPARE(KvCopyNumberedFile("/d/", "query", ".dat", exists), QStringLiteral("/d/query02.dat"));
        // With every name reported as taken the search still ends: it returns number 100 without
        // finding a free name.
        QCOMPARE(KvCopyNumberedFile("/d/", "query", ".dat", [](const QString &) { return true; }),
                 QStringLiteral("/d/query100.dat"));
    }

    void oneByteChar_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::newRow("comma") << "," << true;
        QTest::newRow("tab") << "\t" << true;
        QTest::newRow("full-width comma") << "，" << false;
        // Half-width kana is a single byte in Shift_JIS and é is one in Latin-1, yet both are
        // refused. COPY wants a one-byte delimiter, so passing in some other encoding is not
        // enough.
        QTest::newRow("kana") << "ｱ" << false;
        QTest::newRow("two") << ",," << false;
        QTest::newRow("latin-1") << "é" << false;
    }
    void oneByteChar()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QCOMPARE(KvCopyIsOneByteChar(text), ok);
    }

    void outcome()
    {
        QCOMPARE(KvCopyOutcomeText(2, 2, {}), QStringLiteral("処理を完了しました。"));
        // Three statements, one done and one failed leave 3 - 1 - 1 = 1 not run. The line breaks
        // inside the failed statement come out as single spaces.
        const QString failed = KvCopyOutcomeText(3, 1, {{"COPY \"s\".\"t\"\r\nTO '/x/s.t.dat'\r\nCSV", "ERROR: could not open file"}});
        QVERIFY(!failed.contains(QStringLiteral("処理を完了しました。")));
        QVERIFY(failed.contains(QStringLiteral("3件のCOPY文のうち1件が失敗しました。")));
        QVERIFY(failed.contains(QStringLiteral("COPY \"s\".\"t\" TO '/x/s.t.dat'")));
        QVERIFY(failed.contains(QStringLiteral("ERROR: could not open file")));
        QVERIFY(failed.contains(QStringLiteral("1件のCOPY文は実行されませんでした。")));
        // Statements left over without a failure, 2 - 1 = 1, give that sentence alone, without the
        // message of completion.
        QCOMPARE(KvCopyOutcomeText(2, 1, {}), QStringLiteral("1件のCOPY文は実行されませんでした。"));
    }
};

KV_TEST_MAIN_CORE(TestFloaderDdl)
#include "test_floader_ddl.moc"
