// The key-assignment rules without a display: the 67 commands in their six groups, each with a
// stored shortcut of its own, and key events to the shortcut text stored or to nothing.
#include "foption_keys.h"
#include "kvsub_options.h"
#include "kvtest.h"

#include <QSet>

// QtTest runs captureKey once for each row that captureKey_data adds, while
// groupsHoldTheStoredCommands needs no rows. The table works on plain integers and strings, so a
// new key rule is tested by adding a row, without touching the checking slot.
class TestFOptionKeys : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void groupsHoldTheStoredCommands();
    void captureKey_data();
    void captureKey();
};

void TestFOptionKeys::groupsHoldTheStoredCommands()
{
    KvResetOptions();
    const auto &groups = KvShortcutGroups();
    QStringList captions;
    QSet<QString> settings;
    int count = 0;
    for (const TkvShortcutGroup &g : groups) {
        captions << g.Caption;
        for (const QString &a : g.Actions) {
            ++count;
            const QString name = KvShortcutSettingName(a);
            // FindShortcut has to know the setting name that KvShortcutSettingName derives from
            // the action name; on failure the message gives both names, so a wrong mapping can be
            // told from a missing entry.
            QVERIFY2(FindShortcut(name), qPrintable(a + QStringLiteral(" has no stored shortcut ") + name));
            // Two commands mapped to one setting would share a shortcut, and the plain count below
            // would not notice it.
            QVERIFY2(!settings.contains(name), qPrintable(name));
            settings.insert(name);
        }
    }
    QCOMPARE(captions, QStringList({QStringLiteral("ファイルメニュー"), QStringLiteral("編集メニュー"),
                                    QStringLiteral("オブジェクトリストメニュー"), QStringLiteral("表示メニュー"),
                                    QStringLiteral("管理メニュー"), QStringLiteral("ツールメニュー")}));
    // count is the number of entries in the groups. As repeated setting names were refused above,
    // settings holds 67 names too, so the next comparison asks for exactly 67 entries in
    // ShortcutList.
    QCOMPARE(count, 67);
    // Every stored shortcut belongs to one command of the page, and none is left out.
    QCOMPARE(int(settings.size()), int(ShortcutList.size()));
    QCOMPARE(groups[0].Actions.first(), QStringLiteral("actDBCommit"));
    QCOMPARE(groups[2].Actions.size(), 17);
    // The setting name is not simply the action name without "act": actDelete becomes
    // ObjectDelete, whereas actEditDelete does give EditDelete.
    QCOMPARE(KvShortcutSettingName(QStringLiteral("actDelete")), QStringLiteral("ObjectDelete"));
    QCOMPARE(KvShortcutSettingName(QStringLiteral("actEditDelete")), QStringLiteral("EditDelete"));
    QCOMPARE(KvShortcutCaption(QStringLiteral("actOpenDataTop")), QStringLiteral("データを開く(件数指定)"));
}

void TestFOptionKeys::captureKey_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("action"); // 0 ignore, 1 clear, 2 assign
    QTest::addColumn<QString>("text");
    const int none = int(Qt::NoModifier), ctrl = int(Qt::ControlModifier), shift = int(Qt::ShiftModifier),
              alt = int(Qt::AltModifier);
    // A letter or digit needs a modifier to be taken, and Shift by itself is enough, as the
    // Shift+Z row shows.
    QTest::newRow("A alone") << int(Qt::Key_A) << none << 0 << QString();
    QTest::newRow("digit alone") << int(Qt::Key_5) << none << 0 << QString();
    QTest::newRow("Ctrl+A") << int(Qt::Key_A) << ctrl << 2 << QStringLiteral("Ctrl+A");
    QTest::newRow("Shift+Z") << int(Qt::Key_Z) << shift << 2 << QStringLiteral("Shift+Z");
    QTest::newRow("Ctrl+Alt+0") << int(Qt::Key_0) << (ctrl | alt) << 2 << QStringLiteral("Ctrl+Alt+0");
    QTest::newRow("Ctrl+Shift+K") << int(Qt::Key_K) << (ctrl | shift) << 2 << QStringLiteral("Ctrl+Shift+K");
    QTest::newRow("F1") << int(Qt::Key_F1) << none << 2 << QStringLiteral("F1");
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << shift << 2 << QStringLiteral("Shift+F10");
    // Function keys are taken without a modifier, but F11 and F12 are not, and Ctrl does not help
    // F12.
    QTest::newRow("F11") << int(Qt::Key_F11) << none << 0 << QString();
    QTest::newRow("Ctrl+F12") << int(Qt::Key_F12) << ctrl << 0 << QString();
    QTest::newRow("Delete alone") << int(Qt::Key_Delete) << none << 2 << QStringLiteral("Del");
    QTest::newRow("Ctrl+Delete") << int(Qt::Key_Delete) << ctrl << 2 << QStringLiteral("Ctrl+Del");
    // Clear and ignore both leave the text empty, so only the action column (1 against 0) tells
    // them apart.
    QTest::newRow("Space clears") << int(Qt::Key_Space) << none << 1 << QString();
    QTest::newRow("Ctrl+Space clears") << int(Qt::Key_Space) << ctrl << 1 << QString();
    QTest::newRow("comma 188") << int(Qt::Key_Comma) << ctrl << 2 << QStringLiteral("Ctrl+,");
    QTest::newRow("minus 189 alone") << int(Qt::Key_Minus) << none << 2 << QStringLiteral("-");
    QTest::newRow("at 192") << int(Qt::Key_At) << ctrl << 2 << QStringLiteral("Ctrl+@");
    QTest::newRow("bracket 219") << int(Qt::Key_BracketLeft) << alt << 2 << QStringLiteral("Alt+[");
    QTest::newRow("slash 191 refused") << int(Qt::Key_Slash) << ctrl << 0 << QString();
    QTest::newRow("caret 222 refused") << int(Qt::Key_AsciiCircum) << ctrl << 0 << QString();
    QTest::newRow("underscore 226 refused") << int(Qt::Key_Underscore) << ctrl << 0 << QString();
    QTest::newRow("Insert refused") << int(Qt::Key_Insert) << ctrl << 0 << QString();
    QTest::newRow("cursor key refused") << int(Qt::Key_Down) << ctrl << 0 << QString();
    QTest::newRow("Enter refused") << int(Qt::Key_Return) << none << 0 << QString();
    QTest::newRow("modifier key alone") << int(Qt::Key_Control) << ctrl << 0 << QString();
    // The key code is the same as for the digit in the main block; only the KeypadModifier bit in
    // the modifiers marks it, so a check of the key code alone would let it through.
    QTest::newRow("keypad digit refused") << int(Qt::Key_1) << (ctrl | int(Qt::KeypadModifier)) << 0 << QString();
    // The shifted digit counts as its digit key: with Shift it is accepted.
    QTest::newRow("Shift+1 as !") << int(Qt::Key_Exclam) << shift << 2 << QStringLiteral("Shift+!");
}

void TestFOptionKeys::captureKey()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, action);
    QFETCH(QString, text);
    const TkvKeyCapture c = KvCaptureKey(key, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(int(c.Action), action);
    QCOMPARE(c.Text, text);
    if (c.Action == TkvKeyAction::Assign) {
        // The text reads back as the same one key combination.
        const QKeySequence seq = QKeySequence::fromString(c.Text, QKeySequence::PortableText);
        // A QKeySequence can hold several combinations parted by commas, so a text such as
        // "Ctrl+," has to be read as one combination whose key is the comma.
        QCOMPARE(seq.count(), 1);
        QCOMPARE(seq.toString(QKeySequence::PortableText), c.Text);
    }
}

// The class with Q_OBJECT is declared in this .cpp file, so the moc output is included below;
// without it the meta-object through which QtTest finds the slots would be missing.
KV_TEST_MAIN(TestFOptionKeys)
#include "test_foption_keys.moc"
