/*
 * Shows an SQL reference read from versioned text files: a tree of categories and entries on the
 * left, the text of the chosen entry on the right. ShowWindow picks the file for the server
 * version, and LoadTemplate splits it into FTplData and notes the title lines in FIndex.
 * BuildTemplateTree makes the nodes, drops those that miss the search text and calls ShowNode.
 * Entry nodes hold only a line number into FTplData, so the tree must be rebuilt whenever that
 * list changes. GetEntryText turns a node into text and, through CollectEntries, adds the entries
 * it refers to in angle brackets.
 */
#include "ftmplate.h"

#include "fobject.h"
#include "kvcommands.h"
#include "kvforms.h"
#include "kvmemo.h"
#include "kvreg.h"
#include "kvsub_files.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_layout.h"
#include "kvwait.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("SQL リファレンス");
const QString kGuiKey = QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\TEMPLATE");
// A line that starts with this opens a category, and the rest of it is the name. BuildTemplateTree
// cuts the three characters by number, so a change of length has to be made there too.
const QString kCategory = QStringLiteral("%%%");
// The bracket and the blank after it together mark a title; a line with the bracket alone is
// ordinary text. titleOf counts on the length of two.
const QString kTitleOpen = QStringLiteral("【 ");
const QString kTitleClose = QStringLiteral(" 】");
constexpr int kTitleMarker = 1;
// Category nodes do not carry this role, and its absence is how they are told from entries.
constexpr int kLineRole = Qt::UserRole + 1; // an entry node's title line in FTplData

bool isTitle(const QString &Line)
{
    return Line.startsWith(kTitleOpen);
}

bool isCategory(const QString &Line)
{
    return Line.startsWith(kCategory);
}

// For "【 DROP TABLE 】" the closing mark is found at 12, so the ten characters from 2 on give "DROP
// TABLE". Without a closing mark the rest of the line is the title.
QString titleOf(const QString &Line)
{
    const int end = int(Line.indexOf(kTitleClose, 2));
    return (end < 0 ? Line.mid(2) : Line.mid(2, end - 2)).trimmed();
}

QIcon image(int Index)
{
    IkvMainWindow *m = KvMainWindow();
    return m ? m->ImageIcon(Index) : QIcon();
}

} // namespace

TfrmTemplate::TfrmTemplate(QWidget *Parent) : QWidget(Parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmTemplate"));
    // The window deletes itself when closed, so it has to be created with new, and nobody may keep
    // using the pointer after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kCaption);
    setWindowIcon(image(93));
    resize(820, 560);

    pnlLeft = new QWidget;
    pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
    pnlLeft->setMinimumWidth(30);
    pnlTop = new QWidget(pnlLeft);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    txtFind = new QLineEdit(pnlTop);
    txtFind->setObjectName(QStringLiteral("txtFind"));
    txtFind->setClearButtonEnabled(true);
    cmbVersion = new QComboBox(pnlTop);
    cmbVersion->setObjectName(QStringLiteral("cmbVersion"));
    auto *top = new QHBoxLayout(pnlTop);
    top->setContentsMargins(2, 2, 2, 2);
    top->addWidget(new QLabel(QStringLiteral("検索"), pnlTop));
    top->addWidget(txtFind, 1);
    top->addWidget(new QLabel(QStringLiteral("Ver."), pnlTop));
    top->addWidget(cmbVersion);
    lstTemplate = new QTreeWidget(pnlLeft);
    lstTemplate->setObjectName(QStringLiteral("lstTemplate"));
    lstTemplate->setHeaderHidden(true);
    lstTemplate->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstTemplate->setSelectionBehavior(QAbstractItemView::SelectRows);
    auto *left = new QVBoxLayout(pnlLeft);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    left->addWidget(pnlTop);
    left->addWidget(lstTemplate, 1);

    txtSQL = new TkvMemo;
    txtSQL->setObjectName(QStringLiteral("txtSQL"));
    ApplyUserFonts(txtSQL);
    txtSQL->setReadOnly(true);
    // Title lines stand out: a pale band and a mark in the margin.
    txtSQL->setMarginWidth(1, 12);
    txtSQL->markerDefine(QsciScintilla::Background, kTitleMarker);
    txtSQL->setMarkerBackgroundColor(QColor(0xdd, 0xe8, 0xff), kTitleMarker);

    spl1 = new QSplitter(Qt::Horizontal, this);
    spl1->setObjectName(QStringLiteral("spl1"));
    spl1->addWidget(pnlLeft);
    spl1->addWidget(txtSQL);
    spl1->setStretchFactor(1, 1);
    spl1->setSizes({260, 560});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(spl1);

    connect(cmbVersion, &QComboBox::currentIndexChanged, this, [this] { KvGuard([this] { LoadTemplate(); }); });
    // BuildTemplateTree blocks this signal while it works and calls ShowNode itself; the
    // connection serves the user's own moves in the tree.
    connect(lstTemplate, &QTreeWidget::currentItemChanged, this, [this] { KvGuard([this] { ShowNode(); }); });
    connect(txtFind, &QLineEdit::returnPressed, this, [this] { KvGuard([this] { BuildTemplateTree(); }); });
    // Lets eventFilter see the search box lose the focus, the second way besides Enter to start a
    // search.
    txtFind->installEventFilter(this);
}

// Closing deletes the window, so this is where its bounds get stored; the widget's geometry can
// still be read here.
TfrmTemplate::~TfrmTemplate()
{
    saveLayout();
}

QString TfrmTemplate::TemplateDir()
{
    return AppDir;
}

// Names must run from oldest to newest, as ShowWindow sorts them: the last serves as the newest
// and the first as the oldest. An unknown server version, 0 or less, gets the newest file, and an
// empty list gives an empty name.
QString TfrmTemplate::VersionFileFor(const QStringList &Names, int ServerVersion)
{
    if (Names.isEmpty())
        return QString();
    if (ServerVersion <= 0)
        return Names.last();
    // Since version 10 the major version is one number; before it, two ("9.6").
    const int major = ServerVersion / 10000;
    // 160004 gives "16"; 90624 gives 9 and 906 % 100 = 6, so "9.6".
    const QString wanted = major >= 10 ? QString::number(major)
                                       : QStringLiteral("%1.%2").arg(major).arg(ServerVersion / 100 % 100);
    if (Names.contains(wanted))
        return wanted;
    QString best;
    double bestNumber = -1;
    // Without an exact match, takes the highest number that is not above the server's: for 15 and
    // the files 9.6, 14 and 16 that is 14. Names that are not numbers are passed over.
    for (const QString &n : Names) {
        bool ok = false;
        const double v = n.toDouble(&ok);
        if (ok && v <= wanted.toDouble() && v > bestNumber) {
            best = n;
            bestNumber = v;
        }
    }
    // A server older than every file: the oldest file is the nearest.
    return best.isEmpty() ? Names.first() : best;
}

// Opens a new window on each call and returns without waiting for it to close. Without a main
// window it has no parent.
TfrmTemplate *TfrmTemplate::ShowWindow(const QString &SelectWord, int ServerVersion)
{
    IkvMainWindow *m = KvMainWindow();
    auto *w = new TfrmTemplate(dynamic_cast<QWidget *>(m));
    // The reference files beside the program, by version.
    QStringList names;
    // completeBaseName cuts only the last suffix, so "9.6.tpl" gives "9.6"; baseName would give
    // "9".
    for (const QFileInfo &f : QDir(TemplateDir()).entryInfoList({QStringLiteral("*.tpl")}, QDir::Files))
        names << f.completeBaseName();
    // Two numeric names are compared as numbers, which puts 9.6 before 10; as text, "10" would
    // come first. VersionFileFor relies on this order.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        bool okA = false, okB = false;
        const double x = a.toDouble(&okA), y = b.toDouble(&okB);
        return okA && okB ? x < y : a < b;
    });
    // Set before LoadTemplate, because building the tree reads the search text from the box.
    w->txtFind->setText(SelectWord.trimmed());
    {
        // Filling the box and choosing the version would each start LoadTemplate through the
        // signal; blocked, the file is read once, by the call below.
        const QSignalBlocker block(w->cmbVersion);
        w->cmbVersion->addItems(names);
        w->cmbVersion->setCurrentText(VersionFileFor(names, ServerVersion));
    }
    w->LoadTemplate();
    w->loadLayout();
    w->show();
    w->txtFind->setFocus();
    return w;
}

void KvRegisterTemplateWindow()
{
    // The text of the command becomes the search word. Without an owner the version is 0, which
    // selects the newest file.
    KvRegisterWindowCommand(QStringLiteral("actViewTemplate"), [](TfrmObject *Owner, const TkvWindowArgs &Args) {
        TfrmTemplate::ShowWindow(Args.Text, Owner ? Owner->ServerVersion : 0);
    });
}

// ---------------------------------------------------------------------------------------------

void TfrmTemplate::LoadTemplate()
{
    // Emptied before the read, so that after a failure no title or line of the previous file can
    // be found.
    FTplData.clear();
    FIndex.clear();
    const QString name = cmbVersion->currentText();
    QString text;
    const QString file = QDir(TemplateDir()).filePath(name + QStringLiteral(".tpl"));
    if (name.isEmpty() || !KvReadTextFile(file, text, TkvTextEncoding(TkvTextEncoding::Utf8))) {
        // Nothing to list: the window says which file it looked for.
        lstTemplate->clear();
        txtSQL->setText(name.isEmpty() ? QStringLiteral("SQL リファレンスのファイル (*.tpl) が見つかりません。\n") + QDir::toNativeSeparators(TemplateDir())
                                       : QStringLiteral("SQL リファレンスのファイルを読み込めませんでした。\n") + QDir::toNativeSeparators(file));
        return;
    }
    // With the carriage returns gone, files with Windows and with Unix line ends split into the
    // same lines.
    text.remove(QLatin1Char('\r'));
    FTplData = text.split(QLatin1Char('\n'));
    // FIndex keeps the titles in file order, each with the number of its line in FTplData.
    for (int i = 0; i < FTplData.size(); ++i)
        if (isTitle(FTplData[i]))
            FIndex.append({titleOf(FTplData[i]), i});
    BuildTemplateTree();
}

// Returns a position in FIndex, not a line number. Case is ignored, and of several entries with
// the same title the first one is found.
int TfrmTemplate::indexOfTitle(const QString &Title) const
{
    for (int i = 0; i < FIndex.size(); ++i)
        if (FIndex[i].Title.compare(Title, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Index is a position in FIndex; one out of range gives an empty list. The entry itself comes
// first. If A refers to B and C, and B to C and A, the result for A is A, B, C.
QList<int> TfrmTemplate::CollectEntries(int Index) const
{
    QList<int> gathered;
    // Depth first over an explicit stack: the references of an entry are visited in the order
    // they are written; an entry already gathered is not visited again, so cycles end.
    std::function<void(int)> visit = [&](int i) {
        if (i < 0 || i >= FIndex.size() || gathered.contains(i))
            return;
        // Noted before its references are followed, so an entry that leads back to itself is found
        // in the list and ends there.
        gathered << i;
        // The body of an entry runs from the line after its title to the next title or category,
        // or to the end of the file.
        for (int l = FIndex[i].Line + 1; l < FTplData.size(); ++l) {
            const QString &line = FTplData[l];
            if (isTitle(line) || isCategory(line))
                break;
            int from = 0;
            for (;;) {
                const int open = int(line.indexOf(QLatin1Char('<'), from));
                if (open < 0)
                    break;
                const int close = int(line.indexOf(QLatin1Char('>'), open + 1));
                if (close < 0)
                    break;
                // The search goes on just behind the opening bracket and not behind the closing
                // one. In "a < b <expr>" the first try yields "b <expr", which is no title, and
                // the second still finds "expr".
                from = open + 1;
                const int j = indexOfTitle(line.mid(open + 1, close - open - 1).trimmed());
                if (j >= 0)
                    visit(j);
            }
        }
    };
    visit(Index);
    return gathered;
}

// Lines is emptied first, so a null node or a category leaves it empty.
void TfrmTemplate::GetEntryText(QTreeWidgetItem *Node, QStringList &Lines) const
{
    Lines.clear();
    if (!Node || Node->data(0, kLineRole).isNull())
        return; // a category
    const int line = Node->data(0, kLineRole).toInt();
    int index = -1;
    // Turns the node's line number back into a position in FIndex. If none matches, index stays -1
    // and CollectEntries returns nothing.
    for (int i = 0; i < FIndex.size() && index < 0; ++i)
        if (FIndex[i].Line == line)
            index = i;
    for (int i : CollectEntries(index)) {
        Lines << FTplData[FIndex[i].Line];
        for (int l = FIndex[i].Line + 1; l < FTplData.size(); ++l) {
            if (isTitle(FTplData[l]) || isCategory(FTplData[l]))
                break;
            Lines << FTplData[l];
        }
    }
}

void TfrmTemplate::BuildTemplateTree()
{
    TkvWaitCursor wait;
    // Without the block, clearing the tree, deleting nodes and setting the current item could run
    // ShowNode on a half-built tree.
    const QSignalBlocker block(lstTemplate);
    lstTemplate->setUpdatesEnabled(false);
    // Turns painting on again on each way out, also at the early return for an empty tree.
    struct Restore {
        QTreeWidget *t;
        ~Restore() { t->setUpdatesEnabled(true); }
    } restore{lstTemplate};

    lstTemplate->clear();
    txtSQL->clear();
    QTreeWidgetItem *category = nullptr;
    for (int i = 0; i < FTplData.size(); ++i) {
        const QString &line = FTplData[i];
        if (isCategory(line)) {
            // A category is expanded once its entries are in: here when the next one begins, and
            // after the loop for the last.
            if (category)
                category->setExpanded(true);
            category = new QTreeWidgetItem(lstTemplate, {line.mid(3).trimmed()});
            category->setIcon(0, image(72));
        } else if (isTitle(line)) {
            // Entries that stand before the first category go to the top level.
            auto *entry = category ? new QTreeWidgetItem(category, {titleOf(line)}) : new QTreeWidgetItem(lstTemplate, {titleOf(line)});
            entry->setIcon(0, image(93));
            entry->setData(0, kLineRole, i);
        }
    }
    if (category)
        category->setExpanded(true);

    // The search text as typed, compared without regard to case.
    const QString find = txtFind->text().trimmed();
    // Kept untrimmed, because eventFilter compares it with the raw text of the box.
    FFoundText = txtFind->text();
    if (!find.isEmpty()) {
        QList<QTreeWidgetItem *> entries;
        // The entries are gathered first and deleted afterwards, so that the iterator does not
        // walk a tree that is losing nodes. Categories are not gathered and stay, even when no
        // entry is left under them.
        for (QTreeWidgetItemIterator it(lstTemplate); *it; ++it)
            if (!(*it)->data(0, kLineRole).isNull())
                entries << *it;
        QStringList lines;
        for (int i = int(entries.size()) - 1; i >= 0; --i) {
            GetEntryText(entries[i], lines);
            // The text searched includes the entries referred to, so an entry also stays when the
            // word occurs only in one of those. Deleting an item takes it out of the tree.
            if (!lines.join(QLatin1Char('\n')).contains(find, Qt::CaseInsensitive))
                delete entries[i];
        }
    }
    if (lstTemplate->topLevelItemCount() == 0)
        return;
    QTreeWidgetItem *chosen = lstTemplate->topLevelItem(0);
    lstTemplate->scrollToItem(chosen, QAbstractItemView::PositionAtTop);
    // Prefers the first node, category or entry, whose own title holds the search text; if the
    // word occurs in bodies alone, the first top-level node stays chosen.
    if (!find.isEmpty())
        for (QTreeWidgetItemIterator it(lstTemplate); *it; ++it)
            if ((*it)->text(0).contains(find, Qt::CaseInsensitive)) {
                chosen = *it;
                break;
            }
    lstTemplate->setCurrentItem(chosen);
    ShowNode();
}

void TfrmTemplate::ShowNode()
{
    QTreeWidgetItem *node = lstTemplate->currentItem();
    if (!node)
        return;
    QStringList lines;
    GetEntryText(node, lines);
    txtSQL->setText(lines.join(QLatin1Char('\n')));
    txtSQL->markerDeleteAll(kTitleMarker);
    // Row i of Lines is row i of the memo, since the text was joined with line feeds. Titles of
    // the entries referred to are marked as well.
    for (int i = 0; i < lines.size(); ++i)
        if (isTitle(lines[i]))
            txtSQL->markerAdd(i, kTitleMarker);
    txtSQL->setCursorPosition(0, 0);
    txtSQL->ensureLineVisible(0);
    if (!lines.isEmpty())
        lstTemplate->scrollToItem(node);
}

// A search with Enter has already updated FFoundText, so leaving the box afterwards does not build
// the tree twice. The event is passed on, as the box needs it too.
bool TfrmTemplate::eventFilter(QObject *Watched, QEvent *Event)
{
    // Leaving the search box after a change filters the tree again.
    if (Watched == txtFind && Event->type() == QEvent::FocusOut && txtFind->text() != FFoundText)
        KvGuard([this] { BuildTemplateTree(); });
    return QWidget::eventFilter(Watched, Event);
}

// Missing values fall back to the present place and size, so the first opening uses the size from
// the constructor.
void TfrmTemplate::loadLayout()
{
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(kGuiKey, true))
        return;
    KvMarkSizeStoredIfKept(this);
    // The normal place first, also for a window that opens maximized: restored, it goes there.
    move(SettingsRegistry->GetInteger(QStringLiteral("Left"), x()), SettingsRegistry->GetInteger(QStringLiteral("Top"), y()));
    resize(SettingsRegistry->GetInteger(QStringLiteral("Width"), width()),
           SettingsRegistry->GetInteger(QStringLiteral("Height"), height()));
    if (SettingsRegistry->GetInteger(QStringLiteral("WindowState"), 0) == 2)
        setWindowState(Qt::WindowMaximized);
    SettingsRegistry->CloseKey();
}

void TfrmTemplate::saveLayout()
{
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(kGuiKey, true))
        return;
    const bool maximized = windowState() & Qt::WindowMaximized;
    SettingsRegistry->WriteInteger(QStringLiteral("WindowState"), maximized ? 2 : 0);
    // Closed maximized, the window stores only its state. A stored 820 x 560 stays, and the next
    // window opens maximized and returns to that size when restored.
    if (!maximized) {
        SettingsRegistry->WriteInteger(QStringLiteral("Left"), x());
        SettingsRegistry->WriteInteger(QStringLiteral("Top"), y());
        SettingsRegistry->WriteInteger(QStringLiteral("Width"), width());
        SettingsRegistry->WriteInteger(QStringLiteral("Height"), height());
    }
    SettingsRegistry->CloseKey();
}
