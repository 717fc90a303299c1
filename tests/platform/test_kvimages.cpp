// The image list: every image index gives a picture, from the icon theme where one fits and as a
// drawn badge otherwise; the desktop's own theme is followed when it sets one.
#include "kvimages.h"
#include "kvtest.h"

#include <QDirIterator>
#include <QGuiApplication>
#include <QPalette>
#include <QIcon>
#include <QTemporaryDir>

namespace {

QImage picture(const QIcon &icon, int size = 20)
{
    return icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Pixels that show something (not fully transparent).
int paintedPixels(const QImage &img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qAlpha(img.pixel(x, y)) > 0;
    return n;
}

// The Breeze files of one icon name, as Debian installs them.
QStringList breezeFiles(const QString &name)
{
    QStringList files;
    QDirIterator it(QStringLiteral("/usr/share/icons/breeze"), {name + QStringLiteral(".svg")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// A minimal desktop theme that holds one picture: a plain red "document-open".
void writeDesktopTheme(const QString &root, const QString &theme)
{
    QDir(root).mkpath(theme + QStringLiteral("/actions/22"));
    QFile index(root + QLatin1Char('/') + theme + QStringLiteral("/index.theme"));
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=Desk\nInherits=hicolor\nDirectories=actions/22\n\n"
                "[actions/22]\nSize=22\nContext=Actions\nType=Fixed\n");
    index.close();
    QFile svg(root + QLatin1Char('/') + theme + QStringLiteral("/actions/22/document-open.svg"));
    QVERIFY(svg.open(QIODevice::WriteOnly));
    svg.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"22\" height=\"22\">"
              "<rect x=\"0\" y=\"0\" width=\"22\" height=\"22\" fill=\"#ff0000\"/></svg>");
}

// Every image index the windows use: the theme picture it takes, or "" where the badge is drawn.
const struct {
    int index;
    const char *theme;
} Rows[] = {
    {0, ""}, {1, "server-database"}, {2, "user-identity"}, {3, "system-users"}, {4, "folder"},
    {5, "view-process-users"}, {6, "object-locked"}, {7, "document-export"}, {8, "document-import"},
    {9, "insert-table"}, {10, "text-x-sql"}, {11, "text-x-script"}, {12, "object-columns"},
    {13, "network-connect"}, {14, "network-disconnect"}, {15, "dialog-ok-apply"}, {16, "view-refresh"},
    {17, "document-open"}, {18, "document-save"}, {19, "edit-undo"}, {20, "edit-cut"}, {21, "edit-copy"},
    {22, "edit-paste"}, {23, "edit-find"}, {24, "system-search"}, {25, "window-duplicate"},
    {26, "view-split-top-bottom"}, {27, "view-split-left-right"}, {28, "media-playback-start"},
    {29, "go-previous"}, {30, "go-next"}, {31, "arrow-left-double"}, {32, "arrow-left"},
    {33, "arrow-right"}, {34, "arrow-right-double"}, {35, "go-up"}, {36, "go-down"}, {37, "go-top"},
    {38, "go-bottom"}, {39, "list-add"}, {40, "list-remove"}, {41, "edit-delete"},
    {42, "application-exit"}, {43, "debug-run"}, {44, "x-office-spreadsheet"}, {45, "table"},
    {46, "database-index"}, {47, ""}, {51, ""}, {52, "code-function"}, {53, ""}, {54, ""},
    {55, "code-typedef"}, {57, ""}, {58, "format-list-ordered"}, {60, "link"}, {61, ""},
    {64, "network-server-database"}, {66, ""}, {68, "group"}, {69, "drive-harddisk"}, {72, "folder"},
    {75, ""}, {76, ""}, {79, ""}, {80, ""}, {81, ""}, {82, ""}, {86, "text-x-log"}, {87, "view-grid"},
    {88, "document-edit"}, {91, "security-high"}, {92, "view-list-tree"}, {93, "help-contents"},
    {94, "server-database"}, {95, ""}, {96, "view-filter"}, {98, "document-print"},
    {99, "document-preview"}, {103, "edit-table-insert-row-below"}, {105, "media-record"},
    {106, "labplot-spreadsheet"}, {107, "speedometer"}, {115, "database-index"}, {117, "edit-clear"},
    {118, "dialog-information"}, {119, "vcs-diff"}, {120, "help-hint"}, {126, "user-home"}, {127, ""},
    {128, "gnumeric-autosum"},
};

} // namespace

class TestKvImages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void everyIndexGivesAPicture_data();
    void everyIndexGivesAPicture();
    void tableHoldsEveryIndexAndNoOther();
    void unknownIndexIsAGreyDot();
    void themeChoice_data();
    void themeChoice();
    void desktopThemeLacksAPictureOwnThemeFillsIn();
    void darkPaletteTakesLightPictures();

private:
    QTemporaryDir FDesk;
    QStringList FPaths;
};

void TestKvImages::initTestCase()
{
    // The desktop theme of these tests lives in a folder of their own, searched after the standard ones.
    QVERIFY(FDesk.isValid());
    writeDesktopTheme(FDesk.path(), QStringLiteral("kvdesk"));
    QIcon::setThemeSearchPaths(QIcon::themeSearchPaths() << FDesk.path());
    FPaths = QIcon::themeSearchPaths();
    QCOMPARE(KvSetupIconTheme(QString()), QStringLiteral("breeze"));
}

void TestKvImages::cleanup()
{
    QIcon::setThemeSearchPaths(FPaths);
    KvSetupIconTheme(QString());
}

void TestKvImages::everyIndexGivesAPicture_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("theme");
    for (const auto &r : Rows)
        QTest::addRow("%d %s", r.index, *r.theme ? r.theme : "badge") << r.index << QString::fromLatin1(r.theme);
}

void TestKvImages::everyIndexGivesAPicture()
{
    QFETCH(int, index);
    QFETCH(QString, theme);
    QVERIFY(KvHasIcon(index));
    QCOMPARE(KvIconThemeName(index), theme);
    for (int size : {16, 20, 32}) {
        const QIcon icon = KvIcon(index, size);
        QVERIFY(!icon.isNull());
        const QImage img = picture(icon, size);
        QCOMPARE(img.size(), QSize(size, size));
        // Something is drawn, and not merely a speck.
        QVERIFY2(paintedPixels(img) >= size / 2, qPrintable(QString::number(paintedPixels(img))));
    }
    QCOMPARE(KvIconFromTheme(index), !theme.isEmpty());
    const QImage shown = picture(KvIcon(index));
    if (theme.isEmpty()) {
        // The badge, not the grey dot of an unknown index.
        QVERIFY(shown != picture(KvIcon(-1)));
        return;
    }
    // The name really is one of the installed Breeze pictures, and it is that picture that shows.
    QVERIFY2(!breezeFiles(theme).isEmpty(), qPrintable(theme));
    QCOMPARE(shown, picture(QIcon::fromTheme(theme)));
}

void TestKvImages::tableHoldsEveryIndexAndNoOther()
{
    // The rows above cover the table exactly: an index added to one must be added to the other.
    QList<int> tested;
    for (const auto &r : Rows)
        tested << r.index;
    QCOMPARE(KvIconIndexes(), tested);
}

void TestKvImages::unknownIndexIsAGreyDot()
{
    for (int index : {-1, 48, 200}) {
        QVERIFY(!KvHasIcon(index));
        QVERIFY(KvIconThemeName(index).isEmpty());
        QVERIFY(!KvIconFromTheme(index));
        QVERIFY(!KvIcon(index).isNull());
    }
    QCOMPARE(picture(KvIcon(48)), picture(KvIcon(-1)));
    QVERIFY(picture(KvIcon(45)) != picture(KvIcon(-1)));
}

// Which theme is taken for what the desktop reports.
void TestKvImages::themeChoice_data()
{
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<QString>("used");
    QTest::addColumn<bool>("desktopPicture"); // the desktop theme's own document-open shows

    QTest::newRow("no theme set") << QString() << "breeze" << false;
    QTest::newRow("hicolor base only") << "hicolor" << "breeze" << false;
    QTest::newRow("theme not installed") << "no-such-theme" << "breeze" << false;
    QTest::newRow("path-like name") << "../breeze" << "breeze" << false;
    QTest::newRow("breeze chosen") << "breeze" << "breeze" << false;
    QTest::newRow("desktop theme") << "kvdesk" << "kvdesk" << true;
}

void TestKvImages::themeChoice()
{
    QFETCH(QString, desktop);
    QFETCH(QString, used);
    QFETCH(bool, desktopPicture);
    QCOMPARE(KvSetupIconTheme(desktop), used);
    QCOMPARE(QIcon::themeName(), used);
    QVERIFY(KvIconFromTheme(17));
    const QImage open = picture(KvIcon(17));
    const bool red = open.pixel(10, 10) == qRgb(255, 0, 0);
    QCOMPARE(red, desktopPicture);
    // Icons made before the choice are not handed out afterwards.
    KvSetupIconTheme(desktopPicture ? QString() : QStringLiteral("kvdesk"));
    QCOMPARE(picture(KvIcon(17)).pixel(10, 10) == qRgb(255, 0, 0), !desktopPicture);
}

void TestKvImages::desktopThemeLacksAPictureOwnThemeFillsIn()
{
    const QImage breezeTable = picture(KvIcon(45));
    const QImage badge = picture(KvIcon(47));
    QCOMPARE(KvSetupIconTheme(QStringLiteral("kvdesk")), QStringLiteral("kvdesk"));
    // "table" is not in the desktop theme: Breeze's picture shows, not the badge.
    QVERIFY(KvIconFromTheme(45));
    const QImage table = picture(KvIcon(45));
    QVERIFY(paintedPixels(table) > 0);
    QVERIFY(table != picture(KvIcon(-1)));
    QCOMPARE(table, breezeTable);
    // Kinds without a theme picture keep their badge under any theme.
    QVERIFY(!KvIconFromTheme(47));
    QCOMPARE(picture(KvIcon(47)), badge);
}

void TestKvImages::darkPaletteTakesLightPictures()
{
    const QPalette light = QGuiApplication::palette();
    const QImage onLight = picture(KvIcon(17));
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    QGuiApplication::setPalette(dark);
    const QString used = KvSetupIconTheme(QString());
    QGuiApplication::setPalette(light);
    QCOMPARE(used, QStringLiteral("breeze-dark"));
    QVERIFY(KvIconFromTheme(17));
    // The same picture drawn light: its strokes are brighter than Breeze's dark grey ones.
    const QImage onDark = picture(KvIcon(17));
    QVERIFY(onDark != onLight);
    auto brightest = [](const QImage &img) {
        int best = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qAlpha(img.pixel(x, y)) > 128)
                    best = qMax(best, qGray(img.pixel(x, y)));
        return best;
    };
    QVERIFY2(brightest(onDark) > brightest(onLight), qPrintable(QStringLiteral("%1 %2").arg(brightest(onDark)).arg(brightest(onLight))));
    // A desktop theme is followed under a dark palette too.
    QGuiApplication::setPalette(dark);
    QCOMPARE(KvSetupIconTheme(QStringLiteral("kvdesk")), QStringLiteral("kvdesk"));
    QGuiApplication::setPalette(light);
}

KV_TEST_MAIN(TestKvImages)
#include "test_kvimages.moc"
