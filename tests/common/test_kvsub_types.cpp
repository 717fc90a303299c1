// Object type codes and the caption forms of the connection descriptor.
#include "kvsub_types.h"
#include "kvtest.h"

// Qt Test runs each private slot as a test, and a slot with a _data partner runs once per row of
// that partner's table. The type code tests look names up in both directions, and the caption
// tests build a TRecParam and compare the text that GetConnectionName returns for a kind and a
// shorten flag. No slot leaves state for another, so they can run alone or in any order.
class TestKvSubTypes : public QObject {
    Q_OBJECT

private slots:
    void typeCodes_data()
    {
        // Column names and types must match the QFETCH lines in typeCodes(), because Qt resolves
        // them only at run time.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        QTest::newRow("table") << "TABLE" << 45;
        QTest::newRow("lower case") << "table" << 45;
        // Lookup ignores case but does not trim: one trailing blank is enough to turn 45 into 255,
        // the result for an unknown name.
        QTest::newRow("trailing blank") << "TABLE " << 255;
        QTest::newRow("mview") << "MATERIALIZED VIEW" << 61;
        QTest::newRow("mview log") << "Materialized View Log" << 62;
        QTest::newRow("user") << "USER" << 2;
        QTest::newRow("package body") << "PACKAGE BODY" << 54;
        QTest::newRow("dblink") << "DATABASE LINK" << 64;
        QTest::newRow("rule") << "RULE" << 127;
        QTest::newRow("aggregate") << "aggregate" << 128;
        QTest::newRow("index partition") << "INDEX PARTITION" << 74;
        QTest::newRow("unknown") << "SCHEMA" << 255;
        QTest::newRow("empty") << "" << 255;
    }

    void typeCodes()
    {
        QFETCH(QString, name);
        QFETCH(int, code);
        QCOMPARE(int(GetObjectTypeCode(name)), code);
        // 255 stands for no match, so there is no name to map back to. For the other rows the
        // reverse lookup gives upper case: "table" gives 45, and 45 gives "TABLE".
        if (code != 255)
            QCOMPARE(GetObjectTypeName(quint8(code)), name.toUpper());
    }

    void typeNames()
    {
        QCOMPARE(GetObjectTypeName(3), QStringLiteral("USER"));
        QCOMPARE(GetObjectTypeName(2), QStringLiteral("USER"));
        // A null QString equals an empty one in Qt, so this accepts either form for a code without
        // a name.
        QCOMPARE(GetObjectTypeName(4), QString());
        QCOMPARE(GetObjectTypeName(71), QString());
        QCOMPARE(GetObjectTypeName(255), QString());
        QCOMPARE(GetObjectTypeName(69), QStringLiteral("TABLESPACE"));
        // Every code with a name maps back to itself, except "USER" which is 2.
        for (int c = 0; c < 256; ++c) {
            const QString n = GetObjectTypeName(quint8(c));
            // Code 3 has to be left out: it yields "USER", which maps back to 2, so the round trip
            // would compare 2 with 3.
            if (!n.isEmpty() && c != 3)
                QCOMPARE(int(GetObjectTypeCode(n)), c);
        }
    }

    void connectionNames_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("shorten");
        QTest::addColumn<QString>("params"); // empty or the parameter list
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << false << "" << "postgres @ db/srv:5432";
        // The full text has 22 characters, over the limit of 12, so its first ten, "postgres @",
        // stay and the ellipsis follows.
        QTest::newRow("0 short") << 0 << true << "" << "postgres @…";
        QTest::newRow("1") << 1 << false << "" << "postgres @ db/srv:5432:public";
        QTest::newRow("2") << 2 << false << "" << "public @ db/srv:5432";
        QTest::newRow("3") << 3 << false << "" << "public.obj @ db/srv:5432";
        // With an empty parameter list the parentheses go too, which makes this caption the same
        // as that of kind 3.
        QTest::newRow("4 no params") << 4 << false << "" << "public.obj @ db/srv:5432";
        QTest::newRow("4 params") << 4 << false << "integer, text" << "public.obj(integer, text) @ db/srv:5432";
        QTest::newRow("5") << 5 << false << "" << "public.tbl.obj @ db/srv:5432";
        QTest::newRow("6") << 6 << false << "" << "obj @ db/srv:5432";
        QTest::newRow("7") << 7 << false << "" << "";
        // An empty caption stays empty when shortened; no lone ellipsis appears.
        QTest::newRow("7 short") << 7 << true << "" << "";
    }

    void connectionNames()
    {
        QFETCH(int, kind);
        QFETCH(bool, shorten);
        QFETCH(QString, params);
        QFETCH(QString, text);
        const TRecParam p = MakeRecParam(QStringLiteral("srv"), QStringLiteral("db"), QStringLiteral("public"),
                                         QStringLiteral("5432"), QStringLiteral("postgres"), QStringLiteral("pw"),
                                         QStringLiteral("obj"), params, QStringLiteral("tbl"));
        QCOMPARE(GetConnectionName(p, quint8(kind), shorten), text);
        // Runs only once the text has matched, so it guards the table itself: a new row whose
        // expected caption contains the password fails here. Keep "pw" out of the other sample
        // values.
        QVERIFY(!GetConnectionName(p, quint8(kind), shorten).contains(QLatin1String("pw")));
    }

    void shortening()
    {
        // Only the four fields that a kind 6 caption uses are filled in; the rest keep their
        // defaults.
        TRecParam p;
        p.strObjNm = QStringLiteral("x");
        p.strDB = QStringLiteral("d");
        p.strServer = QStringLiteral("s");
        p.strPort = QStringLiteral("1234");
        // "x @ d/s:1234" has 12 characters: unchanged.
        QCOMPARE(GetConnectionName(p, 6, true), QStringLiteral("x @ d/s:1234"));
        p.strPort = QStringLiteral("12345"); // 13 characters: 10 and the ellipsis
        const QString s = GetConnectionName(p, 6, true);
        QCOMPARE(s, QStringLiteral("x @ d/s:12…"));
        // The limit and the cut differ: 12 characters pass whole, while 13 shrink to 11, ten kept
        // plus an ellipsis that is a single UTF-16 unit.
        QCOMPARE(s.size(), 11);
    }

    // Names with characters outside the basic plane (two UTF-16 units each, as in 𠮷田): the
    // limit counts characters, and the cut never splits one.
    void shorteningCountsCharacters_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("text");
        // 12 characters (14 units): unchanged.
        QTest::newRow("twelve characters") << "𠮷𠮷" << "𠮷𠮷 @ d/s:123";
        // The tenth character is a supplementary one: kept whole.
        QTest::newRow("cut after a pair") << "abcdefghi𠮷" << "abcdefghi𠮷…";
        // The cut falls inside the pairs when units are counted.
        QTest::newRow("cut among pairs") << "𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷" << "𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷…";
    }

    void shorteningCountsCharacters()
    {
        QFETCH(QString, object);
        QFETCH(QString, text);
        const TRecParam p = MakeRecParam(QStringLiteral("s"), QStringLiteral("d"), QString(), QStringLiteral("123"),
                                         QString(), QString(), object, QString(), QString());
        const QString s = GetConnectionName(p, 6, true);
        QCOMPARE(s, text);
        // Ten units of "abcdefghi𠮷" would be nine letters and half a surrogate pair, which is not
        // valid UTF-16.
        QVERIFY(s.isValidUtf16());
    }

    void recordOrder()
    {
        // All nine arguments are strings, so the compiler cannot notice two swapped ones. A
        // different digit in each shows it: server and database exchanged would join to
        // "213456789".
        const TRecParam p = MakeRecParam(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                         QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
                                         QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"));
        QCOMPARE(QStringList({p.strServer, p.strDB, p.strSchema, p.strPort, p.strUserNm, p.strPassword,
                              p.strObjNm, p.strParamNm, p.strTblNm}).join(QString()),
                 QStringLiteral("123456789"));
        const TkvWorkSpace w;
        // A fresh workspace starts with 45, the code that typeCodes() expects for "TABLE".
        QCOMPARE(w.ObjectType, 45);
        QCOMPARE(w.oid, 0u); // no routine: object ids are unsigned, 0 is none
    }
};

// Since the Q_OBJECT class is defined in a .cpp file, the moc output has to be included after it,
// or its meta-object code would not be linked in.
KV_TEST_MAIN_CORE(TestKvSubTypes)
#include "test_kvsub_types.moc"
