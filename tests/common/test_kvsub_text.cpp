// The small text, list, variant and file-name routines.
#include "kvevents.h"
#include "kvsub_options.h"
#include "kvsub_text.h"
#include "kvtest.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>

namespace {
class Receiver : public QObject {
public:
    int reloads = 0;
    bool event(QEvent *e) override
    {
        if (e->type() == KvEventType(KV_WM_RELOAD)) {
            auto *m = static_cast<TkvMessageEvent *>(e);
            if (m->WParam() == 0 && m->LParam() == 0)
                ++reloads;
            return true;
        }
        return QObject::event(e);
    }
};
} // namespace

class TestKvSubText : public QObject {
    Q_OBJECT

private slots:
    void splitAclItem_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("grantor");
        QTest::addColumn<QString>("grantee");
        QTest::addColumn<QString>("privileges");
        QTest::newRow("public") << "=r/postgres" << "postgres" << "public" << "r";
        QTest::newRow("user") << "alice=arwdDxt/postgres" << "postgres" << "alice" << "arwdDxt";
        QTest::newRow("other grantor") << "bob=r*/alice" << "postgres" << "bob" << "r*";
        QTest::newRow("other grantor public") << "=UC/someone_else" << "postgres" << "public" << "UC";
        QTest::newRow("quoted grantor") << "bob=r/\"Big Boss\"" << "Big Boss" << "bob" << "r";
        QTest::newRow("quoted grantor with slash") << "bob=w/\"a/b\"" << "x" << "bob" << "w";
        QTest::newRow("quoted grantee") << "\"Mr = X\"=rw/postgres" << "postgres" << "Mr = X" << "rw";
        QTest::newRow("quoted grantee quote") << "\"a\"\"b\"=r/postgres" << "postgres" << "a\"b" << "r";
    }

    void splitAclItem()
    {
        QFETCH(QString, item);
        QFETCH(QString, grantor);
        QFETCH(QString, grantee);
        QFETCH(QString, privileges);
        QString g, p;
        SplitAclItem(item, grantor, g, p);
        QCOMPARE(g, grantee);
        QCOMPARE(p, privileges);
    }

    void displayWidth_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::newRow("half-width kana") << "ｱA" << 2;
        QTest::newRow("full-width kana") << "アA" << 3;
        QTest::newRow("tab") << "\t" << 2;
        QTest::newRow("ascii") << "abc ~" << 5;
        QTest::newRow("empty") << "" << 0;
        // A character outside the basic plane (two UTF-16 units) is one full-width character.
        QTest::newRow("supplementary kanji") << "𠮷A" << 3;
        QTest::newRow("supplementary pair") << "𠮷野" << 4;
    }

    void displayWidth()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QCOMPARE(TextDisplayWidth(text), width);
    }

    void textToHex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxBytes");
        QTest::addColumn<QString>("hex");
        QTest::newRow("pad") << "A" << 4 << "41000000";
        QTest::newRow("cut") << "A" << 1 << "41";
        QTest::newRow("whole") << "A" << -1 << "4100";
        QTest::newRow("kanji") << "日" << -1 << "E565";
        QTest::newRow("zero") << "AB" << 0 << "";
    }

    void textToHex()
    {
        QFETCH(QString, text);
        QFETCH(int, maxBytes);
        QFETCH(QString, hex);
        QCOMPARE(TextToHex(text, maxBytes), hex);
    }

    void smallTextRoutines()
    {
        QCOMPARE(CleanFileName(QStringLiteral("public.a/b:c.ini")), QStringLiteral("public.abc.ini"));
        QCOMPARE(CleanFileName(QStringLiteral("*?\\<>\"|x")), QStringLiteral("x"));
        QCOMPARE(StripDoubleQuotes(QStringLiteral("\"")), QString());
        QCOMPARE(StripDoubleQuotes(QStringLiteral("\"ab\"")), QStringLiteral("ab"));
        QCOMPARE(StripDoubleQuotes(QStringLiteral("\"ab")), QStringLiteral("\"ab"));
        QCOMPARE(TrimWhite(QStringLiteral("\t\r\n a b \n")), QStringLiteral("a b"));
        QCOMPARE(TrimWhite(QStringLiteral("\va\v")), QStringLiteral("\va\v")); // only the four characters
        QCOMPARE(CopyRange(QStringLiteral("abcdef"), 2, 4), QStringLiteral("bcd"));
        QCOMPARE(AddPathDelimiter(QStringLiteral("/tmp")), QStringLiteral("/tmp/"));
        QCOMPARE(AddPathDelimiter(QStringLiteral("/tmp/")), QStringLiteral("/tmp/"));
        QVERIFY(StrInArray(QStringLiteral("b"), {QStringLiteral("a"), QStringLiteral("b")}));
        QVERIFY(!StrInArray(QStringLiteral("B"), {QStringLiteral("a"), QStringLiteral("b")}));
        QCOMPARE(StringsIndexOf({QStringLiteral("x"), QStringLiteral("y")}, QStringLiteral("y")), 1);
        QCOMPARE(StringsIndexOf({QStringLiteral("x")}, QStringLiteral("X")), -1);
        QCOMPARE(VarIfThen(true, 1, 2).toInt(), 1);
        QCOMPARE(VarIfThen(false, 1, 2).toInt(), 2);
    }

    void posFrom()
    {
        const QString text = QStringLiteral("abcabc");
        QCOMPARE(PosFrom(QStringLiteral("b"), text, 0), 2);
        QCOMPARE(PosFrom(QStringLiteral("b"), text, -3), 2);
        QCOMPARE(PosFrom(QStringLiteral("b"), text, 2), 5);
        QCOMPARE(PosFrom(QStringLiteral("z"), text, 0), 0);
        const QString pair = QStringLiteral("a") + QString::fromUcs4(U"😀") + QStringLiteral("b");
        // Index on the first half of a pair: the search starts after the whole pair.
        QCOMPARE(PosFrom(QStringLiteral("b"), pair, 2), 4);
        QCOMPARE(AnsiPosFrom("b", QByteArray("a\xe3\x81\x82" "b"), 1), 5);
        QCOMPARE(AnsiPosFrom("\x81", QByteArray("a\xe3\x81\x82"), 1), 0); // inside a character
        QCOMPARE(AnsiPosFrom("a", QByteArray("a"), 2), 0);
        QVERIFY(IsMultiByteChar(QStringLiteral("aあ"), 2));
        QVERIFY(!IsMultiByteChar(QStringLiteral("aあ"), 1));
    }

    void variants()
    {
        QCOMPARE(VarToIntDef(QVariant(), 5), 5);
        QCOMPARE(VarToIntDef(QStringLiteral("12"), 5), 12);
        QCOMPARE(VarToIntDef(QStringLiteral("true"), 5), 1);
        QCOMPARE(VarToIntDef(QStringLiteral("false"), 5), 0);
        QCOMPARE(VarToIntDef(QStringLiteral("x"), 5), 5);
        QCOMPARE(VarToIntDef(2.5, 0), 2); // halves to the even neighbour
        QCOMPARE(VarToFloatDef(QStringLiteral("1.5"), 0), 1.5);
        QCOMPARE(VarToFloatDef(QStringLiteral("abc"), 7.0), 7.0);
        QCOMPARE(VarToFloatDef(QVariant(), 7.0), 7.0);
        const QDateTime def(QDate(2000, 1, 1), QTime(0, 0));
        QCOMPARE(VarToDateTimeDef(QStringLiteral("2024/03/04 05:06:07"), def),
                 QDateTime(QDate(2024, 3, 4), QTime(5, 6, 7)));
        QCOMPARE(VarToDateTimeDef(QStringLiteral("soon"), def), def);
        QCOMPARE(VarToDateTimeDef(QVariant(), def), def);
    }

    void numberedFileName()
    {
        QTemporaryDir dir;
        const QString base = dir.filePath(QStringLiteral("out.xls"));
        QCOMPARE(NumberedFileName(base), base);
        QFile(base).open(QIODevice::WriteOnly);
        QFile(dir.filePath(QStringLiteral("out01.xls"))).open(QIODevice::WriteOnly);
        QCOMPARE(NumberedFileName(base), dir.filePath(QStringLiteral("out02.xls")));
    }

    void removeEmptyLines()
    {
        QStringList lines{QStringLiteral("a"), QString(), QStringLiteral(" "), QString(), QStringLiteral("b")};
        ScriptOption.NullLine = false;
        QStringList copy = lines;
        RemoveEmptyLines(copy);
        QCOMPARE(copy, lines);
        ScriptOption.NullLine = true;
        RemoveEmptyLines(copy);
        QCOMPARE(copy, (QStringList{QStringLiteral("a"), QStringLiteral(" "), QStringLiteral("b")}));
        ScriptOption.NullLine = false;
    }

    void combos()
    {
        QComboBox combo;
        combo.addItems({QStringLiteral("one"), QStringLiteral("two")});
        QCOMPARE(ComboIndexOf(&combo, QStringLiteral("two")), 1);
        QCOMPARE(ComboIndexOf(&combo, QStringLiteral("Two")), -1);
        ComboSelectText(&combo, QStringLiteral("two"));
        QCOMPARE(combo.currentIndex(), 1);
        ComboSelectText(&combo, QStringLiteral("three"));
        QCOMPARE(combo.currentIndex(), -1);
    }

    void exitActiveControlCommitsEdit()
    {
        QWidget w;
        auto *edit = new QLineEdit(&w);
        new QLineEdit(&w);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        int finished = 0;
        connect(edit, &QLineEdit::editingFinished, this, [&] { ++finished; });
        edit->setText(QStringLiteral("typed"));
        edit->setModified(true);
        ExitActiveControl();
        QCOMPARE(finished, 1);
        QVERIFY(edit->hasFocus());
    }

    void refreshObjectWindows()
    {
        Receiver a, b, other;
        SetConnectionWindowsProvider([&] { return QList<QObject *>{&a, &b}; });
        RefreshObjectWindows();
        RefreshObjectWindows();
        QCOMPARE(a.reloads, 2);
        QCOMPARE(b.reloads, 2);
        QCOMPARE(other.reloads, 0);
        SetConnectionWindowsProvider({});
        RefreshObjectWindows(); // no main window: nothing to do
    }
};

KV_TEST_MAIN(TestKvSubText)
#include "test_kvsub_text.moc"
