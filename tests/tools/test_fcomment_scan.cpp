// The comment check's scanner: which lines of a program's DDL are listed, in which state each
// starts, how a line is coloured, and tabs expanded by display width.
#include "fcomment_scan.h"
#include "kvtest.h"

#include <QtTest>

using Spans = QList<TkvCommentSpan>;
Q_DECLARE_METATYPE(TkvCommentSpan)

namespace {
QList<int> lineNumbers(const QList<TkvCommentLine> &Lines)
{
    QList<int> n;
    for (const TkvCommentLine &l : Lines)
        n << l.Line;
    return n;
}
TkvCommentSpan code(const QString &t) { return {t, false}; }
TkvCommentSpan note(const QString &t) { return {t, true}; }
} // namespace

class TestFCommentScan : public QObject {
    Q_OBJECT
private slots:
    void listedLines_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QList<int>>("lines");
        QTest::addColumn<QList<int>>("startStates");
        QTest::newRow("line comment after code")
            << "CREATE FUNCTION f() RETURNS int AS $$\nBEGIN\n  RETURN 1; -- one\nEND\n$$ LANGUAGE plpgsql;"
            << QList<int>{3} << QList<int>{0};
        QTest::newRow("block over three lines")
            << "a\nb\nx /* start\n  middle\nend */ y\nz" << QList<int>{3, 4, 5} << QList<int>{0, 1, 1};
        QTest::newRow("block on one line") << "x /* c */ y\nz" << QList<int>{1} << QList<int>{0};
        QTest::newRow("dashes in a literal") << "SELECT 'a--b';\nSELECT '/*';" << QList<int>{} << QList<int>{};
        QTest::newRow("dashes in a quoted name") << "SELECT \"a--b\" FROM t;" << QList<int>{} << QList<int>{};
        QTest::newRow("comment after a literal") << "SELECT 'x' -- note" << QList<int>{1} << QList<int>{0};
        QTest::newRow("line comment ends with its line") << "-- a\nb\n" << QList<int>{1} << QList<int>{0};
        QTest::newRow("block closer alone") << "/*\n*/\nq" << QList<int>{1, 2} << QList<int>{0, 1};
        QTest::newRow("slash star slash stays open") << "a /*/ b\nc\n" << QList<int>{1, 2, 3} << QList<int>{0, 1, 1};
        QTest::newRow("unclosed block to the end") << "x\n/* open\ny" << QList<int>{2, 3} << QList<int>{0, 1};
        QTest::newRow("quote inside a comment is no quote") << "-- it's\nSELECT 1 -- b" << QList<int>{1, 2}
                                                            << QList<int>{0, 0};
    }
    void listedLines()
    {
        QFETCH(QString, program);
        QFETCH(QList<int>, lines);
        QFETCH(QList<int>, startStates);
        const QList<TkvCommentLine> found = KvCommentLines(program.split(QLatin1Char('\n')));
        QCOMPARE(lineNumbers(found), lines);
        QList<int> states;
        for (const TkvCommentLine &l : found)
            states << l.StartState;
        QCOMPARE(states, startStates);
    }

    // A program that leaves a block comment open does not colour the next one.
    void freshPerProgram()
    {
        const QList<TkvCommentLine> first = KvCommentLines({QStringLiteral("a"), QStringLiteral("/* never closed")});
        QCOMPARE(lineNumbers(first), QList<int>{2});
        const QList<TkvCommentLine> second = KvCommentLines({QStringLiteral("plain"), QStringLiteral("code -- n")});
        QCOMPARE(lineNumbers(second), QList<int>{2});
        QCOMPARE(second[0].StartState, int(csNormal));
    }

    void spans_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("start");
        QTest::addColumn<Spans>("expected");
        QTest::newRow("code then line comment") << "  RETURN 1; -- one" << 0 << Spans{code("  RETURN 1; "), note("-- one")};
        QTest::newRow("block inside") << "x /* c */ y" << 0 << Spans{code("x "), note("/* c */"), code(" y")};
        QTest::newRow("inside a block from the start") << "  middle" << 1 << Spans{note("  middle")};
        QTest::newRow("block end then code") << "end */ y -- z" << 1 << Spans{note("end */"), code(" y "), note("-- z")};
        QTest::newRow("literal dashes") << "'a--b' -- c" << 0 << Spans{code("'a--b' "), note("-- c")};
        QTest::newRow("quoted name") << "\"/*\" x" << 0 << Spans{code("\"/*\" x")};
        QTest::newRow("slash star slash") << "/*/ x" << 0 << Spans{note("/*/ x")};
        QTest::newRow("carriage return ends") << "a -- b\r\n" << 0 << Spans{code("a "), note("-- b")};
        QTest::newRow("tab after ascii") << "ab\t-- c" << 0 << Spans{code("ab      "), note("-- c")};
        QTest::newRow("tab after wide chars") << "日本\tx" << 0 << Spans{code("日本    x")};
        QTest::newRow("tab after half-width kana") << "ｱｲ\tx" << 0 << Spans{code("ｱｲ      x")};
        QTest::newRow("tab in comment") << "--\tz" << 0 << Spans{note("--      z")};
    }
    void spans()
    {
        QFETCH(QString, line);
        QFETCH(int, start);
        QFETCH(Spans, expected);
        const Spans got = KvCommentSpans(line, start, 8);
        if (got != expected) {
            QStringList g;
            for (const TkvCommentSpan &s : got)
                g << (s.Comment ? "G[" : "B[") + s.Text + "]";
            QFAIL(qPrintable(g.join(u' ')));
        }
    }

    void tabSpaces_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("spaces");
        QTest::newRow("empty") << "" << 4 << 4;
        QTest::newRow("three ascii") << "abc" << 4 << 1;
        QTest::newRow("at a stop") << "abcd" << 4 << 4;
        QTest::newRow("wide counts two") << "あ" << 4 << 2;
        QTest::newRow("wide and ascii") << "漢字a" << 4 << 3;
        QTest::newRow("after a tab") << "a\tb" << 4 << 3;
        QTest::newRow("full-width letter") << "Ａ" << 8 << 6;
        QTest::newRow("accented latin is narrow") << "é" << 8 << 7;
        QTest::newRow("surrogate pair wide") << QString::fromUcs4(U"\U00020BB7") << 8 << 6;
    }
    void tabSpaces()
    {
        QFETCH(QString, before);
        QFETCH(int, width);
        QFETCH(int, spaces);
        QCOMPARE(KvTabSpaces(before, width), spaces);
    }
};

KV_TEST_MAIN_CORE(TestFCommentScan)
#include "test_fcomment_scan.moc"
