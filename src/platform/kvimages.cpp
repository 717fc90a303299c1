#include "kvimages.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iterator>

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSettings>

namespace {

constexpr QRgb Blue = 0xff2d6cdf, Grey = 0xff5b6b7f, Green = 0xff3d8b5a, Red = 0xffb04a4a,
               Brown = 0xff8a6d3b, Purple = 0xff6b5b9a, Orange = 0xffb05a3c, Steel = 0xff4a7fb0;

struct Picture {
    int index;
    const char *theme; // freedesktop or Breeze icon name; nullptr: always the badge
    const char *text;  // one or two characters drawn on the badge (UTF-8)
    QRgb color;
    bool round;
};

// Image index -> picture, ascending. Object kinds keep their type codes as indexes. Kinds that no
// theme tells apart (view, trigger, rule, ...) keep their badges, so a tree of mixed kinds stays
// readable; so does the program's own mark (0).
constexpr Picture Pictures[] = {
    {0, nullptr, "K", Blue, false},                              // the program
    {1, "server-database", "S", Grey, false},                    // server, database
    {2, "user-identity", "U", Green, true},                      // a user
    {3, "system-users", "U", Green, true},                       // users (the logged-on user)
    {4, "folder", "NS", Brown, false},                           // schema
    {5, "view-process-users", "SE", Purple, true},               // sessions
    {6, "object-locked", "LK", Orange, true},                    // locks
    {7, "document-export", "BK", Steel, false},                  // backup
    {8, "document-import", "RS", Steel, false},                  // restore, import
    {9, "insert-table", "LD", Steel, false},                     // load into a table
    {10, "text-x-sql", "SQ", Blue, false},                       // SQL window
    {11, "text-x-script", "SC", Blue, false},                    // script window
    {12, "object-columns", "列", Blue, false},                   // tables and columns
    {13, "network-connect", "+", Green, true},                   // log on
    {14, "network-disconnect", "-", Red, true},                  // log off
    {15, "dialog-ok-apply", "C", Green, false},                  // commit, create
    {16, "view-refresh", "R", Red, false},                       // rollback, revert, refresh
    {17, "document-open", "開", Grey, false},                    // open
    {18, "document-save", "出", Grey, false},                    // save, output
    {19, "edit-undo", "戻", Grey, false},
    {20, "edit-cut", "切", Grey, false},
    {21, "edit-copy", "写", Grey, false},
    {22, "edit-paste", "貼", Grey, false},
    {23, "edit-find", "?", Grey, true},
    {24, "system-search", "G", Grey, true},                      // search in all sources
    {25, "window-duplicate", "▤", Grey, false},                  // cascade
    {26, "view-split-top-bottom", "☰", Grey, false},             // tile one above another
    {27, "view-split-left-right", "Ⅲ", Grey, false},             // tile side by side
    {28, "media-playback-start", "▶", Green, true},              // run
    {29, "go-previous", "←", Grey, false},
    {30, "go-next", "→", Grey, false},
    {31, "arrow-left-double", "«", Grey, false},                 // move all to the left list
    {32, "arrow-left", "‹", Grey, false},                        // move to the left list
    {33, "arrow-right", "›", Grey, false},                       // move to the right list
    {34, "arrow-right-double", "»", Grey, false},                // move all to the right list
    {35, "go-up", "↑", Grey, false},
    {36, "go-down", "↓", Grey, false},
    {37, "go-top", "⤒", Grey, false},                            // first row
    {38, "go-bottom", "⤓", Grey, false},                         // last row
    {39, "list-add", "+", Grey, false},                          // insert a row
    {40, "list-remove", "-", Grey, false},                       // delete a row
    {41, "edit-delete", "×", Red, true},
    {42, "application-exit", "終", Grey, false},                 // close the window
    {43, "debug-run", "試", Green, false},                       // test
    {44, "x-office-spreadsheet", "XL", Green, false},            // spreadsheet output
    {45, "table", "T", Blue, false},
    {46, "database-index", "I", Brown, false},
    {47, nullptr, "V", Green, false},                            // view
    {51, nullptr, "P", Purple, false},                           // procedure
    {52, "code-function", "F", Purple, false},
    {53, nullptr, "PK", Purple, false},                          // package
    {54, nullptr, "PB", Purple, false},                          // package body
    {55, "code-typedef", "Ty", Brown, false},                    // type
    {57, nullptr, "Tg", Orange, false},                          // trigger
    {58, "format-list-ordered", "Sq", Brown, false},             // sequence
    {60, "link", "Sy", Grey, false},                             // synonym
    {61, nullptr, "MV", Green, false},                           // materialized view
    {64, "network-server-database", "DL", Grey, false},          // database link
    {66, nullptr, "Co", Orange, false},                          // constraint
    {68, "group", "R", Green, true},                             // role
    {69, "drive-harddisk", "TS", Brown, false},                  // tablespace
    {72, "folder", "□", Grey, false},                            // category
    {75, nullptr, "↓", Grey, false},                             // schema-first tree
    {76, nullptr, "↓", Brown, false},                            // kind-first tree
    {79, nullptr, "=", Purple, true},                            // routine result
    {80, nullptr, "I", Purple, true},                            // input argument
    {81, nullptr, "O", Purple, true},                            // output argument
    {82, nullptr, "IO", Purple, true},                           // input-output argument
    {86, "text-x-log", "記", Grey, false},                       // log
    {87, "view-grid", "▦", Grey, false},                         // grid layout
    {88, "document-edit", "更", Grey, false},                    // update, edit
    {91, "security-high", "権", Green, false},                   // privileges
    {92, "view-list-tree", "参", Grey, false},                   // cross reference
    {93, "help-contents", "参", Blue, false},                    // SQL reference
    {94, "server-database", "DB", Blue, true},                   // connection
    {95, nullptr, "DB", Brown, true},                            // schema level of the tree
    {96, "view-filter", "W", Grey, false},                       // condition
    {98, "document-print", "印", Grey, false},
    {99, "document-preview", "例", Grey, false},                 // sample
    {103, "edit-table-insert-row-below", "生", Steel, false},    // data generation
    {105, "media-record", "捕", Purple, false},                  // SQL capture
    {106, "labplot-spreadsheet", "表", Purple, false},           // table access matrix
    {107, "speedometer", "性", Purple, false},                   // performance
    {115, "database-index", "I", Brown, false},                  // index of a constraint
    {117, "edit-clear", "×", Grey, false},                       // clear the condition
    {118, "dialog-information", "i", Steel, true},               // has a description
    {119, "vcs-diff", "比", Steel, false},                       // compare
    {120, "help-hint", "IA", Steel, false},                      // index adviser
    {126, "user-home", "NS", Blue, false},                       // logon schema
    {127, nullptr, "Ru", Orange, false},                         // rule
    {128, "gnumeric-autosum", "Ag", Purple, false},              // aggregate
};

constexpr bool ascending()
{
    for (std::size_t i = 1; i < std::size(Pictures); ++i)
        if (Pictures[i - 1].index >= Pictures[i].index)
            return false;
    return true;
}
static_assert(ascending(), "the picture table is searched by halves and must stay in index order");

const Picture *findPicture(int index)
{
    const auto end = std::end(Pictures);
    const auto it = std::lower_bound(std::begin(Pictures), end, index,
                                     [](const Picture &p, int i) { return p.index < i; });
    return it != end && it->index == index ? it : nullptr;
}

struct Made {
    QIcon icon;
    bool fromTheme = false;
};

struct ThemeState {
    bool ready = false;
    QString ownTheme;             // Breeze or Breeze Dark: the program's own choice
    bool followsDesktop = false;  // the desktop's theme is in use, the own one stands behind it
    QHash<quint64, Made> made;    // (index, size) -> icon
};

ThemeState &state()
{
    static ThemeState s;
    return s;
}

// The folders where desktops install icon themes (~/.icons, the icons folder of XDG_DATA_HOME and
// of each XDG_DATA_DIRS entry, /usr/share/icons), so that installed themes are found even where
// the platform plugin reports no search path (offscreen, a bare X server).
QStringList standardIconFolders()
{
    QStringList dirs{QDir::homePath() + QStringLiteral("/.icons")};
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    dirs << dataHome + QStringLiteral("/icons");
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString &d : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        dirs << d + QStringLiteral("/icons");
    // Debian installs the themes here; a sandbox's XDG_DATA_DIRS may leave it out.
    dirs << QStringLiteral("/usr/share/icons");
    return dirs;
}

// The folder of an installed theme (the one holding its index.theme), empty when absent.
QString themeFolder(const QString &theme)
{
    if (theme.isEmpty() || theme.contains(QLatin1Char('/')))
        return QString();
    for (const QString &path : QIcon::themeSearchPaths()) {
        const QString dir = path + QLatin1Char('/') + theme;
        if (QFileInfo::exists(dir + QStringLiteral("/index.theme")))
            return dir;
    }
    return QString();
}

// A picture of the own theme (and the themes it inherits) read from its files directly: used for
// the names the desktop's theme lacks, since Qt looks no further than the desktop theme's parents.
// Qt's SVG engine keeps one file per icon, so the one drawn nearest to tool-bar size is taken.
QIcon ownThemeIcon(const QString &name)
{
    constexpr int wanted = 22;
    QStringList themes{state().ownTheme};
    for (int t = 0; t < themes.size(); ++t) {
        const QString dir = themeFolder(themes[t]);
        if (dir.isEmpty())
            continue;
        QSettings index(dir + QStringLiteral("/index.theme"), QSettings::IniFormat);
        const QStringList subdirs = index.value(QStringLiteral("Icon Theme/Directories")).toStringList();
        for (const QString &parent : index.value(QStringLiteral("Icon Theme/Inherits")).toStringList())
            if (!themes.contains(parent))
                themes << parent;
        QString best;
        int bestDistance = INT_MAX;
        for (const QString &sub : subdirs) {
            if (index.value(sub + QStringLiteral("/Scale"), 1).toInt() != 1)
                continue;
            for (const char *suffix : {".svg", ".png"}) {
                const QString file = dir + QLatin1Char('/') + sub + QLatin1Char('/') + name + QLatin1String(suffix);
                if (!QFileInfo::exists(file))
                    continue;
                const int distance = std::abs(index.value(sub + QStringLiteral("/Size"), 0).toInt() - wanted);
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = file;
                }
                break;
            }
        }
        if (!best.isEmpty())
            return QIcon(best);
    }
    return QIcon();
}

QIcon drawBadge(const Picture &g, int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(1, 1, size - 2, size - 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(g.color));
    if (g.round)
        p.drawEllipse(r);
    else
        p.drawRoundedRect(r, size / 5.0, size / 5.0);
    const QString text = QString::fromUtf8(g.text);
    QFont f;
    f.setBold(true);
    f.setPixelSize(text.size() > 1 ? size * 9 / 20 : size * 12 / 20);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, text);
    p.end();
    return QIcon(pm);
}

const Made &make(int index, int size)
{
    ThemeState &s = state();
    if (!s.ready)
        KvSetupIconTheme(QIcon::themeName());
    const quint64 key = (quint64(quint32(index)) << 32) | quint32(size);
    if (auto it = s.made.constFind(key); it != s.made.constEnd())
        return *it;
    static const Picture unknown{-1, nullptr, "•", 0xff8a8f99, true};
    const Picture *pic = findPicture(index);
    Made m;
    if (pic && pic->theme) {
        const QString name = QString::fromLatin1(pic->theme);
        if (QIcon::hasThemeIcon(name))
            m.icon = QIcon::fromTheme(name);
        else if (s.followsDesktop)
            m.icon = ownThemeIcon(name);
        m.fromTheme = !m.icon.isNull();
    }
    if (!m.fromTheme)
        m.icon = drawBadge(pic ? *pic : unknown, size);
    return *s.made.insert(key, m);
}

} // namespace

QString KvSetupIconTheme(const QString &DesktopTheme)
{
    ThemeState &s = state();
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString &dir : standardIconFolders())
        if (!paths.contains(dir))
            paths << dir;
    QIcon::setThemeSearchPaths(paths);

    // Breeze's pictures are drawn in dark grey; a dark palette takes its light variant.
    const bool dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    s.ownTheme = dark && !themeFolder(QStringLiteral("breeze-dark")).isEmpty() ? QStringLiteral("breeze-dark")
                                                                                : QStringLiteral("breeze");
    // "hicolor" is the freedesktop base every system has: a desktop that reports it chose nothing.
    s.followsDesktop = !DesktopTheme.isEmpty() && DesktopTheme != QLatin1String("hicolor") &&
                       DesktopTheme != s.ownTheme && !themeFolder(DesktopTheme).isEmpty();
    if (s.followsDesktop) {
        QIcon::setThemeName(DesktopTheme);
        QIcon::setFallbackThemeName(s.ownTheme);
    } else {
        QIcon::setThemeName(s.ownTheme);
    }
    s.made.clear();
    s.ready = true;
    return QIcon::themeName();
}

bool KvHasIcon(int index)
{
    return findPicture(index) != nullptr;
}

QList<int> KvIconIndexes()
{
    QList<int> list;
    for (const Picture &p : Pictures)
        list << p.index;
    return list;
}

QString KvIconThemeName(int index)
{
    const Picture *p = findPicture(index);
    return p && p->theme ? QString::fromLatin1(p->theme) : QString();
}

bool KvIconFromTheme(int index)
{
    return make(index, 20).fromTheme;
}

QIcon KvIcon(int index, int size)
{
    return make(index, size).icon;
}
