// The small text, list, variant and file-name routines.
#include "kvevents.h"
#include "kvsub_datetext.h"
#include "kvsub_options.h"
#include "kvsub_text.h"
#include "kvtest.h"

#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QLineEdit>
#include <QLocale>

#include <functional>

namespace {
// Counts the reload messages it gets, so that a test can tell which windows RefreshObjectWindows
// reached and how often.
class Receiver : public QObject {
public:
    int reloads = 0;
    bool event(QEvent *e) override
    {
        // The type is compared before the cast, because static_cast checks nothing: the event may
        // be read as a TkvMessageEvent once its type says that it is one.
        if (e->type() == KvEventType(KV_WM_RELOAD)) {
            auto *m = static_cast<TkvMessageEvent *>(e);
            // A reload with other parameters is still consumed but not counted, so it would show
            // up as a count that is too low.
            if (m->WParam() == 0 && m->LParam() == 0)
                ++reloads;
            return true;
        }
        // Everything else goes to the base class, which needs it for timers and deferred deletion.
        return QObject::event(e);
    }
};
// The three pairs of formats the date and time tests run under: the defaults, a day-first date
// with a 12-hour clock, and a month-first date of two-digit years with a clock of minutes.
void formatPairs(const std::function<void(const QString &, const QString &, const QString &)> &row)
{
    // The order of these three rows is part of the contract: callers count them from 0 and use the
    // number as an index into arrays of three expected texts. A fourth row needs a fourth entry in
    // each of those arrays.
    row(QStringLiteral("defaults"), QStringLiteral("yyyy/MM/dd"), QStringLiteral("HH:mm:ss"));
    row(QStringLiteral("day first, 12-hour"), QStringLiteral("dd/MM/yyyy"), QStringLiteral("hh:mm:ss AP"));
    row(QStringLiteral("two-digit year, minutes"), QStringLiteral("MM/dd/yy"), QStringLiteral("HH:mm"));
}
} // namespace

class TestKvSubText : public QObject {
    Q_OBJECT

private slots:
    // The grantor column is an input to SplitAclItem, not an expected result; the last two columns
    // are what it must return.
    void splitAclItem_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("grantor");
        QTest::addColumn<QString>("grantee");
        QTest::addColumn<QString>("privileges");
        // Nothing before the equals sign means everybody, reported as "public".
        QTest::newRow("public") << "=r/postgres" << "postgres" << "public" << "r";
        QTest::newRow("user") << "alice=arwdDxt/postgres" << "postgres" << "alice" << "arwdDxt";
        // The grantor in the item differs from the one passed in, and the item is split all the
        // same. The star stays with its privilege letter.
        QTest::newRow("other grantor") << "bob=r*/alice" << "postgres" << "bob" << "r*";
        QTest::newRow("other grantor public") << "=UC/someone_else" << "postgres" << "public" << "UC";
        QTest::newRow("quoted grantor") << "bob=r/\"Big Boss\"" << "Big Boss" << "bob" << "r";
        // The slash inside the quoted name must not end up in the privileges: they are "w" and
        // stop before the slash that precedes the quote.
        QTest::newRow("quoted grantor with slash") << "bob=w/\"a/b\"" << "x" << "bob" << "w";
        // The split has to pass over the equals sign inside the quotes; cutting at the first one
        // would end the name at "Mr". The outer quotes are removed.
        QTest::newRow("quoted grantee") << "\"Mr = X\"=rw/postgres" << "postgres" << "Mr = X" << "rw";
        // Inside the quotes a doubled quote stands for one, so "a""b" is the name a"b.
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

    // Width is counted in half-width columns, not in characters.
    void displayWidth_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        // Half-width kana takes one column like a Latin letter: 1 + 1 = 2. The full-width form in
        // the next row gives 2 + 1 = 3.
        QTest::newRow("half-width kana") << "ｱA" << 2;
        QTest::newRow("full-width kana") << "アA" << 3;
        // A tab counts as two columns wherever it stands.
        QTest::newRow("tab") << "\t" << 2;
        QTest::newRow("ascii") << "abc ~" << 5;
        QTest::newRow("empty") << "" << 0;
        // A character outside the basic plane (two UTF-16 units) is one full-width character.
        QTest::newRow("supplementary kanji") << "𠮷A" << 3;
        // Counting UTF-16 units would see three here; the two characters take 2 + 2 = 4 columns.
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
        // The text is written as UTF-16, low byte first, so "A" is 41 00, and zeros fill it up to
        // the four bytes asked for.
        QTest::newRow("pad") << "A" << 4 << "41000000";
        // The limit counts bytes and not characters, so it may cut a character in half.
        QTest::newRow("cut") << "A" << 1 << "41";
        // -1 means the whole text, neither padded nor cut.
        QTest::newRow("whole") << "A" << -1 << "4100";
        // The character is U+65E5, and its low byte E5 comes first.
        QTest::newRow("kanji") << "日" << -1 << "E565";
        // Zero is a real limit and gives an empty text; it must not be confused with -1.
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
        // The characters a file name may not hold are left out without a replacement; the dots
        // stay, the one before the extension included.
        QCOMPARE(CleanFileName(QStringLiteral("public.a/b:c.ini")), QStringLiteral("public.abc.ini"));
        QCOMPARE(CleanFileName(QStringLiteral("*?\\<>\"|x")), QStringLiteral("x"));
        // A single quote mark gives an empty text, a case that a plain removal of the first and
        // last character has to allow for.
        QCOMPARE(StripDoubleQuotes(QStringLiteral("\"")), QString());
        QCOMPARE(StripDoubleQuotes(QStringLiteral("\"ab\"")), QStringLiteral("ab"));
        // The quotes go as a pair: without a closing one the text stays as it is.
        QCOMPARE(StripDoubleQuotes(QStringLiteral("\"ab")), QStringLiteral("\"ab"));
        QCOMPARE(TrimWhite(QStringLiteral("\t\r\n a b \n")), QStringLiteral("a b"));
        QCOMPARE(TrimWhite(QStringLiteral("\va\v")), QStringLiteral("\va\v")); // only the four characters
        // Both positions count from 1 and both ends are included: 2 to 4 gives three characters.
        QCOMPARE(CopyRange(QStringLiteral("abcdef"), 2, 4), QStringLiteral("bcd"));
        QCOMPARE(AddPathDelimiter(QStringLiteral("/tmp")), QStringLiteral("/tmp/"));
        // A delimiter that is already there is not doubled.
        QCOMPARE(AddPathDelimiter(QStringLiteral("/tmp/")), QStringLiteral("/tmp/"));
        QVERIFY(StrInArray(QStringLiteral("b"), {QStringLiteral("a"), QStringLiteral("b")}));
        // The comparison is case-sensitive, as it is in StringsIndexOf below.
        QVERIFY(!StrInArray(QStringLiteral("B"), {QStringLiteral("a"), QStringLiteral("b")}));
        // Counts from 0 and reports -1 for a missing text, unlike PosFrom, which counts from 1 and
        // reports 0.
        QCOMPARE(StringsIndexOf({QStringLiteral("x"), QStringLiteral("y")}, QStringLiteral("y")), 1);
        QCOMPARE(StringsIndexOf({QStringLiteral("x")}, QStringLiteral("X")), -1);
        QCOMPARE(VarIfThen(true, 1, 2).toInt(), 1);
        QCOMPARE(VarIfThen(false, 1, 2).toInt(), 2);
    }

    // Positions count from 1 and 0 means not found. The last argument is the position after which
    // the search starts, so passing the previous hit finds the next one.
    void posFrom()
    {
        const QString text = QStringLiteral("abcabc");
        QCOMPARE(PosFrom(QStringLiteral("b"), text, 0), 2);
        // A negative start is treated as 0.
        QCOMPARE(PosFrom(QStringLiteral("b"), text, -3), 2);
        // The first b is at position 2, so the search goes on behind it and finds the one at 5.
        QCOMPARE(PosFrom(QStringLiteral("b"), text, 2), 5);
        QCOMPARE(PosFrom(QStringLiteral("z"), text, 0), 0);
        // In UTF-16 units: a at 1, the two halves of the emoji at 2 and 3, b at 4.
        const QString pair = QStringLiteral("a") + QString::fromUcs4(U"😀") + QStringLiteral("b");
        // Index on the first half of a pair: the search starts after the whole pair.
        QCOMPARE(PosFrom(QStringLiteral("b"), pair, 2), 4);
        // Counts bytes: a is 1, the three-byte character 2 to 4, b is 5. The literal is split
        // before "b" because b is a hex digit and would otherwise be read as part of the \x82
        // escape.
        QCOMPARE(AnsiPosFrom("b", QByteArray("a\xe3\x81\x82" "b"), 1), 5);
        QCOMPARE(AnsiPosFrom("\x81", QByteArray("a\xe3\x81\x82"), 1), 0); // inside a character
        // The start lies beyond the one-byte text; the answer is "not found", not an error.
        QCOMPARE(AnsiPosFrom("a", QByteArray("a"), 2), 0);
        // The position counts from 1, so 2 is the kana and 1 the Latin letter.
        QVERIFY(IsMultiByteChar(QStringLiteral("aあ"), 2));
        QVERIFY(!IsMultiByteChar(QStringLiteral("aあ"), 1));
    }

    // Each conversion gives the passed default for an empty variant and for text it cannot read.
    void variants()
    {
        QCOMPARE(VarToIntDef(QVariant(), 5), 5);
        QCOMPARE(VarToIntDef(QStringLiteral("12"), 5), 12);
        // The words for truth values are read as numbers too; the default of 5 shows that 1 and 0
        // do not come from it.
        QCOMPARE(VarToIntDef(QStringLiteral("true"), 5), 1);
        QCOMPARE(VarToIntDef(QStringLiteral("false"), 5), 0);
        QCOMPARE(VarToIntDef(QStringLiteral("x"), 5), 5);
        QCOMPARE(VarToIntDef(2.5, 0), 2); // halves to the even neighbour
        QCOMPARE(VarToFloatDef(QStringLiteral("1.5"), 0), 1.5);
        QCOMPARE(VarToFloatDef(QStringLiteral("abc"), 7.0), 7.0);
        QCOMPARE(VarToFloatDef(QVariant(), 7.0), 7.0);
        // A date unlike those in the texts below, so a result taken from the default can be told
        // from one that was read.
        const QDateTime def(QDate(2000, 1, 1), QTime(0, 0));
        QCOMPARE(VarToDateTimeDef(QStringLiteral("2024/03/04 05:06:07"), def),
                 QDateTime(QDate(2024, 3, 4), QTime(5, 6, 7)));
        QCOMPARE(VarToDateTimeDef(QStringLiteral("soon"), def), def);
        QCOMPARE(VarToDateTimeDef(QVariant(), def), def);
    }

    void numberedFileName()
    {
        // The directory and the files made in it are removed when this goes out of scope.
        QTemporaryDir dir;
        const QString base = dir.filePath(QStringLiteral("out.xls"));
        // A name that is not taken comes back unchanged, without a number.
        QCOMPARE(NumberedFileName(base), base);
        // Opening for writing creates the file, and the temporary QFile closes it at the end of
        // the statement. An empty file is enough, since its existence is what counts.
        QFile(base).open(QIODevice::WriteOnly);
        QFile(dir.filePath(QStringLiteral("out01.xls"))).open(QIODevice::WriteOnly);
        // out.xls and out01.xls are taken, so the number goes on to 02. It has two digits and
        // stands before the extension.
        QCOMPARE(NumberedFileName(base), dir.filePath(QStringLiteral("out02.xls")));
    }

    // RemoveEmptyLines acts depending on the global ScriptOption.NullLine: false leaves the list
    // alone, true takes the empty lines out.
    void removeEmptyLines()
    {
        // Holds two truly empty lines and one with a single blank, because the two kinds are
        // treated differently.
        QStringList lines{QStringLiteral("a"), QString(), QStringLiteral(" "), QString(), QStringLiteral("b")};
        ScriptOption.NullLine = false;
        QStringList copy = lines;
        RemoveEmptyLines(copy);
        QCOMPARE(copy, lines);
        ScriptOption.NullLine = true;
        RemoveEmptyLines(copy);
        // The line with one blank is kept, so empty means a length of zero and not merely nothing
        // visible.
        QCOMPARE(copy, (QStringList{QStringLiteral("a"), QStringLiteral(" "), QStringLiteral("b")}));
        // ScriptOption is shared by the tests of this process, so the option is switched off again
        // for those that follow.
        ScriptOption.NullLine = false;
    }

    void combos()
    {
        QComboBox combo;
        combo.addItems({QStringLiteral("one"), QStringLiteral("two")});
        QCOMPARE(ComboIndexOf(&combo, QStringLiteral("two")), 1);
        // Another case is another text here: "Two" is not found.
        QCOMPARE(ComboIndexOf(&combo, QStringLiteral("Two")), -1);
        ComboSelectText(&combo, QStringLiteral("two"));
        QCOMPARE(combo.currentIndex(), 1);
        ComboSelectText(&combo, QStringLiteral("three"));
        // A text that is not in the list clears the selection; the earlier "two" must not stay
        // selected.
        QCOMPARE(combo.currentIndex(), -1);
    }

    // ExitActiveControl has to make the focused field commit its text as if the user had left it,
    // and the focus has to be back in the field afterwards.
    void exitActiveControlCommitsEdit()
    {
        QWidget w;
        auto *edit = new QLineEdit(&w);
        // A second field gives the focus somewhere else to go. Both fields belong to w and are
        // deleted with it.
        new QLineEdit(&w);
        w.show();
        // A widget gets the keyboard focus only while its window is active, so the test waits for
        // that before setting it.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        int finished = 0;
        connect(edit, &QLineEdit::editingFinished, this, [&] { ++finished; });
        edit->setText(QStringLiteral("typed"));
        // setText clears the modified flag, so the flag is set afterwards to make the text look
        // typed.
        edit->setModified(true);
        ExitActiveControl();
        // Exactly one signal: the way out of the field and back must not commit the text twice.
        QCOMPARE(finished, 1);
        QVERIFY(edit->hasFocus());
    }

    void refreshObjectWindows()
    {
        // a and b are handed out by the provider below; other is not and shows that nothing is
        // sent to objects outside its list.
        Receiver a, b, other;
        // The lambda refers to local objects, so it must not stay registered after this function
        // ends.
        SetConnectionWindowsProvider([&] { return QList<QObject *>{&a, &b}; });
        // Called twice to show that each call delivers its own message and that two in a row are
        // not merged into one.
        RefreshObjectWindows();
        RefreshObjectWindows();
        QCOMPARE(a.reloads, 2);
        QCOMPARE(b.reloads, 2);
        QCOMPARE(other.reloads, 0);
        // Takes the provider with the references to a and b away before they are destroyed.
        SetConnectionWindowsProvider({});
        RefreshObjectWindows(); // no main window: nothing to do
    }

    void dateTimeText_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<uint>("oid");
        QTest::addColumn<QString>("dateFormat");
        QTest::addColumn<QString>("timeFormat");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("edited"); // the text offered for editing
        // One server text with what it must look like under each of the three format pairs. The
        // index into shown and edited is the position of the pair in formatPairs.
        struct Case {
            const char *server;
            unsigned oid;
            const char *shown[3];
            // Differs from shown where the format hides something: 26 becomes 2026 so that the
            // century is not lost, and under HH:mm the time 13:14:15 is written in full. Seconds
            // that are zero may stay hidden, as reading fills them in again.
            const char *edited[3];
        };
        // Fraction, zone and era follow the formatted text. With a 24-hour clock the zone comes
        // directly after the time, "13:14:15.5+09"; after an AM or PM mark a blank goes before it,
        // "01:14:15.5 PM +09". The fraction stands before the mark. A fraction also brings hidden
        // seconds back: under HH:mm, 13:14:15.5 shows whole, since .5 behind the minutes would be
        // read wrongly.
        const Case cases[] = {
            {"2026-03-04 13:14:15.123456", KvOidTimestamp,
             {"2026/03/04 13:14:15.123456", "04/03/2026 01:14:15.123456 PM", "03/04/26 13:14:15.123456"},
             {"2026/03/04 13:14:15.123456", "04/03/2026 01:14:15.123456 PM", "03/04/2026 13:14:15.123456"}},
            {"2026-03-04 13:14:15", KvOidTimestamp,
             {"2026/03/04 13:14:15", "04/03/2026 01:14:15 PM", "03/04/26 13:14"},
             {"2026/03/04 13:14:15", "04/03/2026 01:14:15 PM", "03/04/2026 13:14:15"}},
            {"2026-03-04 00:00:00", KvOidTimestamp,
             {"2026/03/04 00:00:00", "04/03/2026 12:00:00 AM", "03/04/26 00:00"},
             {"2026/03/04 00:00:00", "04/03/2026 12:00:00 AM", "03/04/2026 00:00"}},
            {"2026-03-04 13:14:15.5+09", KvOidTimestampTz,
             {"2026/03/04 13:14:15.5+09", "04/03/2026 01:14:15.5 PM +09", "03/04/26 13:14:15.5+09"},
             {"2026/03/04 13:14:15.5+09", "04/03/2026 01:14:15.5 PM +09", "03/04/2026 13:14:15.5+09"}},
            {"0500-03-04 05:06:07.25+09:18:59 BC", KvOidTimestampTz,
             {"0500/03/04 05:06:07.25+09:18:59 BC", "04/03/0500 05:06:07.25 AM +09:18:59 BC", "03/04/00 05:06:07.25+09:18:59 BC"},
             {"0500/03/04 05:06:07.25+09:18:59 BC", "04/03/0500 05:06:07.25 AM +09:18:59 BC", "03/04/0500 05:06:07.25+09:18:59 BC"}},
            {"2026-03-04", KvOidDate, {"2026/03/04", "04/03/2026", "03/04/26"}, {"2026/03/04", "04/03/2026", "03/04/2026"}},
            {"0044-03-15 BC", KvOidDate, {"0044/03/15 BC", "15/03/0044 BC", "03/15/44 BC"},
             {"0044/03/15 BC", "15/03/0044 BC", "03/15/0044 BC"}},
            {"13:14:15.5", KvOidTime, {"13:14:15.5", "01:14:15.5 PM", "13:14:15.5"}, {"13:14:15.5", "01:14:15.5 PM", "13:14:15.5"}},
            {"12:00:00", KvOidTime, {"12:00:00", "12:00:00 PM", "12:00"}, {"12:00:00", "12:00:00 PM", "12:00"}},
            {"01:02:03-05:30", KvOidTimeTz, {"01:02:03-05:30", "01:02:03 AM -05:30", "01:02-05:30"},
             {"01:02:03-05:30", "01:02:03 AM -05:30", "01:02:03-05:30"}},
            // The end of the day has no hour of the 12-hour clock: it shows on the 24-hour one,
            // without a mark, and not as the midnight it follows.
            {"24:00:00", KvOidTime, {"24:00:00", "24:00:00", "24:00"}, {"24:00:00", "24:00:00", "24:00"}},
            {"24:00:00+09", KvOidTimeTz, {"24:00:00+09", "24:00:00+09", "24:00+09"},
             {"24:00:00+09", "24:00:00+09", "24:00+09"}},
            {"00:00:00", KvOidTime, {"00:00:00", "12:00:00 AM", "00:00"}, {"00:00:00", "12:00:00 AM", "00:00"}},
            {"00:00:00+09", KvOidTimeTz, {"00:00:00+09", "12:00:00 AM +09", "00:00+09"},
             {"00:00:00+09", "12:00:00 AM +09", "00:00+09"}},
            // What the ISO style does not give is shown as the server wrote it.
            {"infinity", KvOidTimestamp, {"infinity", "infinity", "infinity"}, {"infinity", "infinity", "infinity"}},
            {"04.03.2026", KvOidDate, {"04.03.2026", "04.03.2026", "04.03.2026"}, {"04.03.2026", "04.03.2026", "04.03.2026"}},
        };
        for (const Case &c : cases) {
            // Starts again at 0 for each case, in step with the rows formatPairs makes.
            int pair = 0;
            formatPairs([&](const QString &name, const QString &date, const QString &time) {
                // The name joins the server text and the format pair, so a failing row tells which
                // of the three formats it ran under.
                QTest::newRow(qPrintable(QString::fromLatin1(c.server) + QStringLiteral(", ") + name))
                    << QString::fromLatin1(c.server) << uint(c.oid) << date << time << QString::fromLatin1(c.shown[pair])
                    << QString::fromLatin1(c.edited[pair]);
                // Comes last in the lambda, after both arrays have been read with the current
                // index.
                ++pair;
            });
        }
        // 12-hour formats of other shapes: the mark's blank goes with it, the other fields stay.
        const QString iso = QStringLiteral("yyyy/MM/dd");
        const QString markFirst = QStringLiteral("AP h:mm"), minutes = QStringLiteral("h:mm AP");
        // 24:00 belongs to no half of the day, so the mark is left out together with the blank
        // that parted it from the hour: "24:00" and not " 24:00".
        QTest::newRow("24:00:00, mark first") << "24:00:00" << uint(KvOidTime) << iso << markFirst << "24:00" << "24:00";
        // Midnight at the start of the day does have a mark and is hour 12 on this clock.
        QTest::newRow("00:00:00, mark first") << "00:00:00" << uint(KvOidTime) << iso << markFirst << "AM 12:00"
                                              << "AM 12:00";
        // With the mark gone the zone follows the time directly. The noon row below keeps its mark
        // and therefore the blank before the zone.
        QTest::newRow("24:00:00+09, minutes") << "24:00:00+09" << uint(KvOidTimeTz) << iso << minutes << "24:00+09"
                                              << "24:00+09";
        QTest::newRow("12:00:00+09, minutes") << "12:00:00+09" << uint(KvOidTimeTz) << iso << minutes
                                              << "12:00 PM +09" << "12:00 PM +09";
    }

    // A value shows in the user's formats, the parts they cannot hold (fraction, zone, era) after
    // them; the text offered for editing holds the whole value and reads back as exactly it.
    void dateTimeText()
    {
        QFETCH(QString, server);
        QFETCH(uint, oid);
        QFETCH(QString, dateFormat);
        QFETCH(QString, timeFormat);
        QFETCH(QString, shown);
        QFETCH(QString, edited);
        // A QLocale made without arguments is a copy of the current default, kept here to be put
        // back.
        const QLocale before;
        // The C locale fixes the marks as AM and PM; under the locale of the machine they could be
        // other words and the expected texts would not match.
        QLocale::setDefault(QLocale::c());
        const QString shownNow = KvDateTimeDisplayText(server, oid, dateFormat, timeFormat);
        // The last argument asks for the text offered for editing in place of the one shown in the
        // grid.
        const QString editedNow = KvDateTimeDisplayText(server, oid, dateFormat, timeFormat, true);
        TKvDateTimeParts parts;
        // False for texts such as "infinity" or "04.03.2026", which are not split into parts; for
        // those the way back is not checked.
        const bool iso = KvReadServerDateTime(server, oid, parts);
        const QString readBack = KvDateTimeFromDisplayText(editedNow, oid, dateFormat, timeFormat);
        // Put back before the first comparison, because a failing QCOMPARE returns at once and
        // would leave the C locale to the tests that follow.
        QLocale::setDefault(before);
        QCOMPARE(shownNow, shown);
        QCOMPARE(editedNow, edited);
        if (iso) {
            // The text offered for editing must lead back to the server's text, fraction, zone and
            // era included, so that opening and closing an editor changes nothing.
            QCOMPARE(readBack, server);
            // Splitting the server's text into parts and writing them out again must give the same
            // characters.
            QCOMPARE(KvServerDateTimeText(parts, oid), server);
        }
    }

    void dateTimeTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<uint>("oid");
        QTest::addColumn<QString>("dateFormat");
        QTest::addColumn<QString>("timeFormat");
        QTest::addColumn<QString>("server"); // empty: the text goes to the server as typed
        const QString iso = QStringLiteral("yyyy/MM/dd"), dmy = QStringLiteral("dd/MM/yyyy"), mdy = QStringLiteral("MM/dd/yy");
        const QString t24 = QStringLiteral("HH:mm:ss"), t12 = QStringLiteral("hh:mm:ss AP"), hm = QStringLiteral("HH:mm");
        // The format decides the order and not the number of digits: 4/3 is the fourth of March.
        QTest::newRow("day first, one digit each") << "4/3/2026" << uint(KvOidDate) << dmy << t24 << "2026-03-04";
        QTest::newRow("day first, dashes") << "04-03-2026" << uint(KvOidDate) << dmy << t24 << "2026-03-04";
        // The year stands where the format wants the day, so the text does not follow the format
        // and is left to the server.
        QTest::newRow("ISO into a day-first column") << "2026-03-04" << uint(KvOidDate) << dmy << t24 << "";
        // The fields are in the order of the format; that the separators are dashes and not
        // slashes does not matter.
        QTest::newRow("ISO into the defaults") << "2026-03-04 13:14:15.123456" << uint(KvOidTimestamp) << iso << t24
                                               << "2026-03-04 13:14:15.123456";
        // The fields fit the format, but the date does not exist. It is not moved into March.
        QTest::newRow("no such day") << "31/02/2026" << uint(KvOidDate) << dmy << t24 << "";
        // Two digits: the year of that ending within fifty years of this one.
        QTest::newRow("two-digit year") << "03/04/26" << uint(KvOidDate) << mdy << hm << "2026-03-04";
        // Four digits are taken as written although the format shows two, so the century can be
        // chosen by typing it.
        QTest::newRow("two-digit year, written whole") << "03/04/1926" << uint(KvOidDate) << mdy << hm << "1926-03-04";
        QTest::newRow("two-digit year, four shown") << "5/6/24" << uint(KvOidDate) << dmy << t24 << "2024-06-05";
        // Leading zeros make it a four-digit year: 0024 is the year 24, while 24 in the row above
        // is 2024.
        QTest::newRow("four-digit year of the first century") << "5/6/0024" << uint(KvOidDate) << dmy << t24 << "0024-06-05";
        QTest::newRow("zone typed") << "2026/03/04 13:14:15.5-03:30" << uint(KvOidTimestampTz) << iso << t24
                                    << "2026-03-04 13:14:15.5-03:30";
        // No zone is added to the result; the server then uses that of the session.
        QTest::newRow("no zone typed: the session's") << "2026/03/04 13:14:15" << uint(KvOidTimestampTz) << iso << t24
                                                      << "2026-03-04 13:14:15";
        // The missing time is filled in as midnight.
        QTest::newRow("a date alone for a time stamp") << "2026/03/04" << uint(KvOidTimestamp) << iso << t24
                                                       << "2026-03-04 00:00:00";
        // The mark is read in lower case too, and the era comes last, after the mark.
        QTest::newRow("before Christ, 12-hour") << "04/03/0500 05:06:07.25 am BC" << uint(KvOidTimestamp) << dmy << t12
                                                << "0500-03-04 05:06:07.25 BC";
        // Hour 12 with AM is hour 0, so 12:30 becomes 00:30.
        QTest::newRow("half past midnight") << "12:30:00 AM" << uint(KvOidTime) << dmy << t12 << "00:30:00";
        QTest::newRow("afternoon") << "01:30:00 pm" << uint(KvOidTime) << dmy << t12 << "13:30:00";
        // An hour above 12 contradicts its mark, so the text is passed on as typed and not read as
        // one o'clock.
        QTest::newRow("thirteen o'clock on a 12-hour clock") << "13:30:00 PM" << uint(KvOidTime) << dmy << t12 << "";
        // The one time a 12-hour format accepts without a mark, matching the way such a value is
        // shown.
        QTest::newRow("end of the day on a 12-hour clock") << "24:00" << uint(KvOidTime) << dmy
                                                           << QStringLiteral("h:mm AP") << "24:00:00";
        QTest::newRow("end of the day with a zone, 12-hour clock") << "24:00:00-03:30" << uint(KvOidTimeTz) << dmy
                                                                   << t12 << "24:00:00-03:30";
        // The end of the day has no mark, so one typed with it is not read.
        QTest::newRow("end of the day with a mark") << "24:00:00 AM" << uint(KvOidTime) << dmy << t12 << "";
        // Without a mark 11:00 could be morning or evening, and neither is assumed.
        QTest::newRow("an hour without its mark, 12-hour clock") << "11:00:00" << uint(KvOidTime) << dmy << t12 << "";
        // Typing more than the clock shows loses nothing: seconds and fraction are read although
        // the format stops at minutes.
        QTest::newRow("seconds a minutes clock does not show") << "13:14:15.5" << uint(KvOidTime) << mdy << hm
                                                               << "13:14:15.5";
        QTest::newRow("minutes alone") << "13:14" << uint(KvOidTime) << mdy << hm << "13:14:00";
        // The fraction is written without its trailing zeros, as the server does: .500 becomes .5.
        QTest::newRow("trailing zeros of a fraction") << "13:14:15.500" << uint(KvOidTime) << iso << t24 << "13:14:15.5";
        QTest::newRow("words") << "tomorrow" << uint(KvOidDate) << iso << t24 << "";
        // An AM/PM mark typed after the time, with or without a blank, against the zone or not:
        // read with its mark and the zone's own sign, whichever clock the format has.
        const QString h = QStringLiteral("H:mm");
        // The minus is the sign of the zone and not a separator: 11:55 PM becomes 23:55 and the
        // zone stays -03:30.
        QTest::newRow("PM against the zone, 24-hour clock") << "11:55PM-03:30" << uint(KvOidTimeTz) << iso << h
                                                            << "23:55:00-03:30";
        QTest::newRow("AM against the zone, 24-hour clock") << "11:54 AM-03:30" << uint(KvOidTimeTz) << iso << h
                                                            << "11:54:00-03:30";
        QTest::newRow("PM, blank, zone, 24-hour clock") << "11:56 PM -03:30" << uint(KvOidTimeTz) << iso << h
                                                        << "23:56:00-03:30";
        // Without a mark the minus directly after the minutes still starts the zone.
        QTest::newRow("zone against the minutes") << "11:55-03:30" << uint(KvOidTimeTz) << iso << h << "11:55:00-03:30";
        QTest::newRow("PM against the zone, 12-hour clock") << "11:55:00PM-03:30" << uint(KvOidTimeTz) << iso << t12
                                                            << "23:55:00-03:30";
        QTest::newRow("PM against the zone, time stamp") << "2026/03/04 11:55PM-03:30" << uint(KvOidTimestampTz) << iso
                                                         << h << "2026-03-04 23:55:00-03:30";
        // Hour 12 with "am" becomes 00 even though the format itself has no mark.
        QTest::newRow("am on a 24-hour clock, no zone") << "12:10 am" << uint(KvOidTime) << iso << h << "00:10:00";
        // A time typed with its mark, in English or as the program shows it (午前, 午後), its
        // seconds left out or not, with a zone or not: read on that clock whatever the time format.
        for (const QString &f : {t12, QStringLiteral("h:mm AP"), t24}) {
            // Kept in a variable because constData points into it; the row lambda uses it for as
            // long as the loop body runs.
            const QByteArray in = f.toLatin1();
            // The same texts are added once for each time format, so the format goes into the row
            // name to keep the names apart.
            const auto row = [&in](const char *what) -> QTestData & { return QTest::addRow("%s, %s", what, in.constData()); };
            row("midnight, Japanese mark, no seconds") << QStringLiteral("12:00 午前") << uint(KvOidTime) << iso << f
                                                       << "00:00:00";
            // Noon is hour 12 with the afternoon mark and stays 12; adding twelve hours to it
            // would give 24.
            row("noon, Japanese mark, no seconds") << QStringLiteral("12:00 午後") << uint(KvOidTime) << iso << f
                                                   << "12:00:00";
            // 1 + 12 = 13, and the blank between the mark and the zone is dropped in the server's
            // text.
            row("afternoon, Japanese mark, zone") << QStringLiteral("1:05 午後 +09") << uint(KvOidTimeTz) << iso << f
                                                  << "13:05:00+09";
            row("midnight, Japanese mark, seconds") << QStringLiteral("12:00:00 午前") << uint(KvOidTime) << iso << f
                                                    << "00:00:00";
            row("midnight, English mark, no seconds") << "12:00 AM" << uint(KvOidTime) << iso << f << "00:00:00";
            row("afternoon, Japanese mark, time stamp") << QStringLiteral("2026/03/04 1:05 午後") << uint(KvOidTimestamp)
                                                        << iso << f << "2026-03-04 13:05:00";
        }
        // The end of the day without a mark: read where the format's fields hold it, else left to
        // the server as typed.
        QTest::newRow("end of the day, 12-hour clock with seconds") << "24:00" << uint(KvOidTime) << iso << t12 << "";
        // The format has a seconds field that the text leaves out, and for the end of the day it
        // is not filled in. With h:mm AP, where no seconds are expected, the same "24:00" is read.
        QTest::newRow("end of the day, 24-hour clock with seconds") << "24:00" << uint(KvOidTime) << iso << t24 << "";
    }

    // What the user types is read with the user's formats; a text that does not follow them goes
    // to the server as it stands.
    void dateTimeTyped()
    {
        QFETCH(QString, typed);
        QFETCH(uint, oid);
        QFETCH(QString, dateFormat);
        QFETCH(QString, timeFormat);
        QFETCH(QString, server);
        const QLocale before;
        // Under the C locale the Japanese marks are not those of the locale, so the rows that use
        // them show that reading does not depend on it.
        QLocale::setDefault(QLocale::c());
        const QString read = KvDateTimeFromDisplayText(typed, oid, dateFormat, timeFormat);
        QLocale::setDefault(before);
        QCOMPARE(read, server);
    }

    void dateTimeTypedOver_data()
    {
        QTest::addColumn<QString>("dateFormat");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<uint>("oid");
        QTest::addColumn<QString>("current"); // the server's text of the value typed over, empty for none
        QTest::addColumn<QString>("server");
        const QString dmy = QStringLiteral("dd/MM/yyyy");
        // Streams the date format first, so each row goes on with the typed text. The explicit
        // reference type is needed: without it the lambda would return a copy of the QTestData and
        // the values streamed after it would miss the row.
        const auto newRow = [](const char *name, const QString &dateFormat = QStringLiteral("dd.MM.yy")) -> QTestData & {
            return QTest::newRow(name) << dateFormat;
        };
        // 60 takes the century of the value it replaces, giving 1960. The seconds were not typed
        // and become 00; the 07 of the old value is not carried over.
        newRow("1960 edited") << "01.01.60 10:01" << uint(KvOidTimestamp) << "1960-01-01 10:00:07"
                              << "1960-01-01 10:01:00";
        newRow("44 BC edited") << "16.03.44 BC" << uint(KvOidDate) << "0044-03-15 BC" << "0044-03-16 BC";
        newRow("44 BC new") << "16.03.44 BC" << uint(KvOidDate) << "" << "0044-03-16 BC";
        // A value of the other era lends no century: 44 BC stays year 44 and does not become 1944
        // BC.
        newRow("44 BC over a date of our era") << "16.03.44 BC" << uint(KvOidDate) << "1960-01-01"
                                               << "0044-03-16 BC";
        // The century is the one of the old value even when it lies in the future: 50 over 2150
        // gives 2150.
        newRow("2150 edited") << "02.03.50" << uint(KvOidDate) << "2150-03-01" << "2150-03-02";
        // The century holds for any ending: 24 over 1960 is 1924, though the same digits for a new
        // value mean 2024.
        newRow("another ending over 1960") << "01.01.24" << uint(KvOidDate) << "1960-01-01" << "1924-01-01";
        newRow("four digits over 1960") << "01.01.2024" << uint(KvOidDate) << "1960-01-01" << "2024-01-01";
        newRow("1999 new") << "01.01.99" << uint(KvOidDate) << "" << "1999-01-01";
        newRow("2024 new") << "01.01.24 10:01" << uint(KvOidTimestamp) << "" << "2024-01-01 10:01:00";
        // Infinity has no century to take, so the year is read as for a new value.
        newRow("over infinity") << "01.01.24" << uint(KvOidDate) << "infinity" << "2024-01-01";
        // A date typed with a time of day: the day in the formats, the time dropped.
        newRow("date and midnight over 1960") << "05.08.60 0:00" << uint(KvOidDate) << "1960-05-08"
                                              << "1960-08-05";
        newRow("date and afternoon over 1960") << "05.08.60 3:00 pm" << uint(KvOidDate) << "1960-05-08"
                                               << "1960-08-05";
        newRow("full year and midnight over 1960") << "05.08.1960 0:00" << uint(KvOidDate) << "1960-05-08"
                                                   << "1960-08-05";
        newRow("date alone over 1960") << "05.08.60" << uint(KvOidDate) << "1960-05-08" << "1960-08-05";
        // The time is dropped only if it is one: hour 25 makes the whole text unreadable, the date
        // included.
        newRow("date and an hour past the day") << "05.08.60 25:00" << uint(KvOidDate) << "1960-05-08" << "";
        // The year comes first, against the day-first format, so the text is not read although its
        // time alone would be fine.
        newRow("ISO date and time") << "1960-08-05 3:00" << uint(KvOidDate) << "1960-05-08" << "";
        // Before Christ, typed over a value of that era: the century that value has.
        newRow("144 BC edited") << "16.03.44 BC" << uint(KvOidDate) << "0144-03-15 BC" << "0144-03-16 BC";
        // Within the same era the century carries over: 44 BC typed over a value of 144 BC means
        // 144 BC.
        newRow("144 BC, time edited") << "15.03.44 10:01 BC" << uint(KvOidTimestamp) << "0144-03-15 10:00:00 BC"
                                      << "0144-03-15 10:01:00 BC";
        // A format showing four digits, a year typed short: the same rule; three or four digits
        // are the year written.
        newRow("two digits over 2024, four shown", dmy) << "5/6/24" << uint(KvOidDate) << "2024-04-07" << "2024-06-05";
        newRow("two digits over 1960, four shown", dmy) << "5/6/61" << uint(KvOidDate) << "1960-01-01" << "1961-06-05";
        // A single digit follows the rule for two: 9 over 2024 is 2009.
        newRow("one digit over 2024, four shown", dmy) << "5/6/9" << uint(KvOidDate) << "2024-04-07" << "2009-06-05";
        newRow("four digits over 2024, four shown", dmy) << "5/6/0024" << uint(KvOidDate) << "2024-04-07" << "0024-06-05";
        // Three digits are a year in full, here 124, and the century of 2024 does not enter into
        // it.
        newRow("three digits over 2024, four shown", dmy) << "5/6/124" << uint(KvOidDate) << "2024-04-07" << "0124-06-05";
        newRow("144 BC edited, four shown", dmy) << "16/03/44 BC" << uint(KvOidDate) << "0144-03-15 BC" << "0144-03-16 BC";
        newRow("44 BC new, four shown", dmy) << "16/03/44 BC" << uint(KvOidDate) << "" << "0044-03-16 BC";
        // Typing 0044 is the way to leave the century of the old value; the two digits 44 would
        // have given 144 BC.
        newRow("four digits BC over 144 BC", dmy) << "16/03/0044 BC" << uint(KvOidDate) << "0144-03-15 BC" << "0044-03-16 BC";
    }

    // A year typed with two digits over a value takes that value's century, the one its shown
    // two digits hide; a new value takes the years about this one; a year before Christ is the
    // year written.
    void dateTimeTypedOver()
    {
        QFETCH(QString, dateFormat);
        QFETCH(QString, typed);
        QFETCH(uint, oid);
        QFETCH(QString, current);
        QFETCH(QString, server);
        // The time format is the same in all rows, so just the date format varies. An empty
        // current stands for a new value without anything to take a century from.
        const QString read = KvDateTimeFromDisplayText(typed, oid, dateFormat, QStringLiteral("H:mm"), current);
        QCOMPARE(read, server);
    }

    void dateTimeMarkAgainstZone_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("against");
        QTest::newRow("PM against the zone") << "2026-03-04 11:55PM-03:30" << true;
        QTest::newRow("am against the zone") << "11:55am+05" << true;
        // The dotted spelling counts as a mark too, its last dot touching the zone.
        QTest::newRow("P.M. against the zone") << "11:55 P.M.-03:30" << true;
        // The blank is what makes the difference: mark and zone are then two words.
        QTest::newRow("blank before the zone") << "11:55 PM -03:30" << false;
        QTest::newRow("no mark") << "11:55-03:30" << false;
        // Letters after the time are not enough; they have to be a mark followed directly by a
        // signed zone.
        QTest::newRow("a zone's name") << "11:55 JST" << false;
    }

    // A mark against a zone that no format reads is told apart: the server would take the two
    // as one zone and turn its sign.
    void dateTimeMarkAgainstZone()
    {
        QFETCH(QString, typed);
        QFETCH(bool, against);
        QCOMPARE(KvDateTimeMarkAgainstZone(typed), against);
    }

    void dateTimeWidth_data()
    {
        QTest::addColumn<uint>("oid");
        QTest::addColumn<int>("typeMod");
        QTest::addColumn<QString>("dateFormat");
        QTest::addColumn<QString>("timeFormat");
        QTest::addColumn<QString>("widest"); // the longest text a value of the column shows (a time one too)
        // The first index is the type in the array below, the second the format pair. Only the
        // length of each text is compared, so the sample date matters just for its number of
        // digits. The era is counted in each of them, as any of these types can hold a date before
        // Christ.
        const char *const widest[][3] = {
            {"2026/12/28 23:59:59.999999 BC", "28/12/2026 11:59:59.999999 PM BC", "12/28/26 23:59:59.999999 BC"},
            {"2026/12/28 23:59:59 BC", "28/12/2026 11:59:59 PM BC", "12/28/26 23:59 BC"},
            {"2026/12/28 23:59:59.999+09:30 BC", "28/12/2026 11:59:59.999 PM +09:30 BC", "12/28/26 23:59:59.999+09:30 BC"},
            {"2026/12/28 BC", "28/12/2026 BC", "12/28/26 BC"},
        };
        // The type modifier is the number of fraction digits: -1 means none was declared and six
        // are allowed for, 0 leaves the fraction out, 3 allows three. Without a fraction the HH:mm
        // format needs no room for seconds either.
        const struct {
            unsigned oid;
            int mod;
            const char *name;
        } types[] = {{KvOidTimestamp, -1, "timestamp"}, {KvOidTimestamp, 0, "timestamp(0)"},
                     {KvOidTimestampTz, 3, "timestamptz(3)"}, {KvOidDate, -1, "date"}};
        // The bound has to match the number of entries in both arrays above, which are read with
        // the same index.
        for (int t = 0; t < 4; ++t) {
            int pair = 0;
            formatPairs([&](const QString &name, const QString &date, const QString &time) {
                QTest::newRow(qPrintable(QLatin1String(types[t].name) + QStringLiteral(", ") + name))
                    << uint(types[t].oid) << types[t].mod << date << time << QString::fromLatin1(widest[t][pair]);
                ++pair;
            });
        }
    }

    // A column is as wide as the longest text its values show in the user's formats.
    void dateTimeWidth()
    {
        QFETCH(uint, oid);
        QFETCH(int, typeMod);
        QFETCH(QString, dateFormat);
        QFETCH(QString, timeFormat);
        QFETCH(QString, widest);
        const QLocale before;
        // The width depends on the length of the AM and PM marks, so the locale is fixed while it
        // is measured and put back before the comparison.
        QLocale::setDefault(QLocale::c());
        const int width = KvDateTimeDisplayWidth(oid, typeMod, dateFormat, timeFormat);
        QLocale::setDefault(before);
        QCOMPARE(width, int(widest.size()));
    }

    // The picker takes Qt's own notation for the mark, so AM/PM in a user's format has to be
    // rewritten before Qt sees it.
    void dateTimeFormatForThePicker()
    {
        QCOMPARE(KvQtDateTimeFormat(QStringLiteral("hh:mm:ss AM/PM")), QStringLiteral("hh:mm:ss AP"));
        // The case is kept: a lower-case am/pm turns into ap, which makes Qt write the mark in
        // lower case.
        QCOMPARE(KvQtDateTimeFormat(QStringLiteral("h:mm am/pm")), QStringLiteral("h:mm ap"));
        // Text in single quotes is literal in a Qt format and must stay untouched, even where it
        // looks like a mark.
        QCOMPARE(KvQtDateTimeFormat(QStringLiteral("HH:mm 'AM/PM'")), QStringLiteral("HH:mm 'AM/PM'"));
        QCOMPARE(KvQtDateTimeFormat(QStringLiteral("yyyy/MM/dd")), QStringLiteral("yyyy/MM/dd"));
    }
};

// The tests create widgets, and Qt needs a QApplication before the first one is made. The moc
// output follows because the class is defined in this .cpp file.
KV_TEST_MAIN(TestKvSubText)
#include "test_kvsub_text.moc"
