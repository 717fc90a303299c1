// Window bounds from the settings: kept when they can be shown, fitted onto the primary screen
// when they lie off every screen, never below the window's smallest size.
#include "kvsub_globals.h"
#include "kvsub_layout.h"
#include "kvtest.h"

#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

// Checks how window bounds and sizes kept in the settings are applied when they no longer suit the
// screen or the window. Qt Test runs a slot that has a twin ending in _data once per row of that
// twin. The tests with real widgets use a key of their own under TEST, so they do not disturb one
// another's values. They reach the store through SettingsRegistry, which is why initTestCase has
// to open it first and cleanupTestCase closes it at the end.
class TestKvSubLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void fitOnScreen_data();
    void fitOnScreen();
    void storedBoundsOfAWindowAreFitted();
    void sizeKeptOnlyWhenNormal_data();
    void sizeKeptOnlyWhenNormal();
    void storedSizeNeverBelowTheSmallest_data();
    void storedSizeNeverBelowTheSmallest();
};

void TestKvSubLayout::initTestCase()
{
    KvSubInitialize();
    QVERIFY(QGuiApplication::primaryScreen());
}

void TestKvSubLayout::cleanupTestCase()
{
    KvSubFinalize();
}

void TestKvSubLayout::fitOnScreen_data()
{
    // The rows are built from the area of the primary screen, so they hold for whatever resolution
    // the test runs on.
    const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
    QTest::addColumn<QRect>("stored");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<bool>("kept");
    QTest::newRow("on the screen") << QRect(a.left() + 10, a.top() + 10, 300, 200) << QSize(100, 80) << true;
    // With the left edge at right() - 150, a strip 151 pixels wide stays visible out of 600. That
    // is enough for the bounds to be kept as they are.
    QTest::newRow("mostly off the right edge, top edge still reachable")
        << QRect(a.right() - 150, a.top() + 20, 600, 300) << QSize(100, 80) << true;
    QTest::newRow("far right of every screen") << QRect(a.right() + 3000, a.top() + 10, 300, 200) << QSize(100, 80) << false;
    QTest::newRow("above and left of every screen") << QRect(-5000, -4000, 300, 200) << QSize(100, 80) << false;
    // The top is 500 above the screen and the height is 400, so the last row of the window lies
    // 101 pixels above the first row of the screen.
    QTest::newRow("title bar above the screen") << QRect(a.left() + 10, a.top() - 500, 300, 400) << QSize(100, 80) << false;
    // Three times the screen in both directions cannot be kept and contained at once, so for this
    // row fitOnScreen checks only that the result lies inside the screen.
    QTest::newRow("larger than the screen and off it") << QRect(a.right() + 10, a.top(), a.width() * 3, a.height() * 3)
                                                       << QSize(100, 80) << false;
    // The position is good and only the size is wrong: 5 by 3 grows to 240 by 160 while the top
    // left corner stays.
    QTest::newRow("below the smallest size") << QRect(a.left() + 10, a.top() + 10, 5, 3) << QSize(240, 160) << true;
}

void TestKvSubLayout::fitOnScreen()
{
    QFETCH(QRect, stored);
    QFETCH(QSize, minimum);
    QFETCH(bool, kept);
    const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect r = KvFitOnScreen(stored, minimum);
    // The smallest size holds for both outcomes, whether the bounds are kept or moved.
    QVERIFY(r.width() >= minimum.width() && r.height() >= minimum.height());
    if (kept) {
        QCOMPARE(r.topLeft(), stored.topLeft());
        // expandedTo takes the larger value per dimension, so a stored size above the minimum must
        // come back unchanged.
        QCOMPARE(r.size(), stored.size().expandedTo(minimum));
    } else {
        QVERIFY2(a.contains(r), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
        if (stored.width() <= a.width() && stored.height() <= a.height())
            QCOMPARE(r.size(), stored.size()); // only moved
    }
}

void TestKvSubLayout::storedBoundsOfAWindowAreFitted()
{
    const QString key = QStringLiteral("\\Software\\Marlowen\\KVP2R\\TEST\\Bounds");
    QVERIFY(SettingsRegistry->OpenKey(key, true));
    // The position is off every screen and the size is below the minimum, so both corrections are
    // needed in one load.
    SettingsRegistry->WriteInteger(QStringLiteral("Left"), 40000);
    SettingsRegistry->WriteInteger(QStringLiteral("Top"), -30000);
    SettingsRegistry->WriteInteger(QStringLiteral("Width"), 2);
    SettingsRegistry->WriteInteger(QStringLiteral("Height"), 2);
    SettingsRegistry->CloseKey();
    QWidget w;
    w.setMinimumSize(320, 200);
    // Unlike KvReadWindowSize, this call is given the key itself, so the key is closed beforehand.
    KvLoadWindowBounds(&w, key);
    const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(w.size(), QSize(320, 200));
    QVERIFY(a.contains(QRect(w.pos(), w.size())));
}

void TestKvSubLayout::sizeKeptOnlyWhenNormal_data()
{
    QTest::addColumn<bool>("inWorkArea");
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<bool>("written");
    QTest::newRow("top-level window, normal") << false << false << true;
    QTest::newRow("top-level window, maximized") << false << true << false;
    QTest::newRow("window in the work area, normal") << true << false << true;
    // The window inside a maximized frame is not maximized itself: its frame tells.
    QTest::newRow("window in the work area, frame maximized") << true << true << false;
}

void TestKvSubLayout::sizeKeptOnlyWhenNormal()
{
    QFETCH(bool, inWorkArea);
    QFETCH(bool, maximized);
    QFETCH(bool, written);
    const QString key = QStringLiteral("\\Software\\Marlowen\\KVP2R\\TEST\\Size");
    // Values left in the key by an earlier row would look like a size written by this one.
    SettingsRegistry->DeleteKey(key);
    QMdiArea area;
    area.resize(900, 700);
    auto *w = new QWidget;
    w->resize(333, 222);
    QMdiSubWindow *sub = nullptr;
    if (inWorkArea) {
        sub = area.addSubWindow(w);
        area.show();
        sub->show();
        // The frame takes part of the 350 by 260, so the size of w is not known in advance. It is
        // read back as shown further down and compared with that.
        sub->resize(350, 260);
    } else {
        w->show();
    }
    // In the work area the frame is maximized, not the widget inside it.
    if (maximized)
        sub ? sub->showMaximized() : w->showMaximized();
    // Lets the pending show, resize and state events arrive before the state and size are read.
    QApplication::processEvents();
    QCOMPARE(KvWindowIsNormal(w), !maximized);
    const QSize shown = w->size();
    QVERIFY(SettingsRegistry->OpenKey(key, true));
    KvWriteWindowSize(w);
    SettingsRegistry->CloseKey();
    // Nothing written leaves no key at all.
    const bool stored = SettingsRegistry->OpenKey(key, false);
    // A missing key and a key without the values both end as -1 by -1, a size that no shown window
    // has.
    const QSize read = stored ? QSize(SettingsRegistry->GetInteger(QStringLiteral("Width"), -1),
                                      SettingsRegistry->GetInteger(QStringLiteral("Height"), -1))
                              : QSize(-1, -1);
    if (stored)
        SettingsRegistry->CloseKey();
    QCOMPARE(read, written ? shown : QSize(-1, -1));
    // Read back into a normal window of another size.
    if (written) {
        QWidget other;
        other.resize(100, 100);
        QVERIFY(SettingsRegistry->OpenKey(key, false));
        // Reads Width and Height from whichever key is open at the moment, so the key must be
        // opened before the call and closed after it.
        KvReadWindowSize(&other);
        SettingsRegistry->CloseKey();
        QCOMPARE(other.size(), shown);
    }
    // A widget in the work area belongs to its frame and goes with area, while a top-level one has
    // no parent to delete it.
    if (!inWorkArea)
        delete w;
}

void TestKvSubLayout::storedSizeNeverBelowTheSmallest_data()
{
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<QSize>("read");
    QTest::newRow("far below") << QSize(27, 35) << QSize(300, 200);
    // Width and height are raised separately: 120 becomes 300, and the 500 stays.
    QTest::newRow("too narrow") << QSize(120, 500) << QSize(300, 500);
    QTest::newRow("large enough") << QSize(640, 480) << QSize(640, 480);
}

// A window whose contents need 300 by 200 pixels opens at least that large, whatever was stored.
void TestKvSubLayout::storedSizeNeverBelowTheSmallest()
{
    QFETCH(QSize, stored);
    QFETCH(QSize, read);
    const QString key = QStringLiteral("\\Software\\Marlowen\\KVP2R\\TEST\\Smallest");
    QVERIFY(SettingsRegistry->OpenKey(key, true));
    SettingsRegistry->WriteInteger(QStringLiteral("Width"), stored.width());
    SettingsRegistry->WriteInteger(QStringLiteral("Height"), stored.height());
    SettingsRegistry->CloseKey();
    QMdiArea area;
    area.resize(900, 700);
    auto *w = new QWidget;
    auto *lay = new QVBoxLayout(w);
    // Without margins the layout needs exactly what inner needs, so the limit for w is 300 by 200
    // and no minimum is set on w itself.
    lay->setContentsMargins(0, 0, 0, 0);
    auto *inner = new QWidget(w);
    inner->setMinimumSize(300, 200);
    lay->addWidget(inner);
    QMdiSubWindow *sub = area.addSubWindow(w);
    area.show();
    sub->show();
    QVERIFY(SettingsRegistry->OpenKey(key, false));
    KvReadWindowSize(w);
    SettingsRegistry->CloseKey();
    // The size of the contents counts here, not that of the frame around them.
    QCOMPARE(w->size(), read);
    SettingsRegistry->DeleteKey(key);
}

KV_TEST_MAIN(TestKvSubLayout)
#include "test_kvsub_layout.moc"
