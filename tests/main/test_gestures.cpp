// Gestures every window shares, walked over the windows the program registers: each key of the
// window in front runs one action (never two, which Qt refuses as ambiguous), the letters of the
// window's buttons, fields, pages and own menu run them before the main menu's letters (which F10
// reaches), Ctrl+PgUp and Ctrl+PgDn switch its pages, Tab reaches its tool bars, the 編集 menu
// opened by its letter acts on the focused control, Ctrl+O in an editor is "定義情報", the user command's
// key and F1 in the column palette run theirs, and Enter in a search box searches as its button;
// opening any window leaves the session's search path the one the user set; every statement the
// program sends while the windows are walked names the objects it reaches with their schemas; the
// dialogs a window opens from its own menus and tool bars answer the keys as the windows do.
#include "fconnection.h"
#include "fexecscr.h"
#include "flogon_store.h"
#include "fmain.h"
#include "fobject.h"
#include "fsql.h"
#include "fusercmd.h"
#include "fusrlist.h"
#include "rdata.h"
#include "kvcomctrls.h"
#include "kvstdctl.h"
#include "kvcommands.h"
#include "kvdbgrid.h"
#include "kvdialogs_testutil.h"
#include "kvdbgrid.h"
#include "kvdoc.h"
#include "kvgrid.h"
#include "kvforms.h"
#include "kvmemo.h"
#include "kvqualified_testutil.h"
#include "kvreg.h"
#include "kvserverlog_testutil.h"
#include "../sql/kvbuilder_testutil.h"
#include "../sql/kvstat_testutil.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_help.h"
#include "kvsub_options.h"
#include "kvsub_types.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"
#include "kvwindows.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QHeaderView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QAbstractSpinBox>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QShortcut>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QFile>
#include <QTimer>
#include <QToolButton>
#include <QToolBar>
#include <QTextEdit>
#include <QTabBar>
#include <QPlainTextEdit>
#include <QMainWindow>
#include <QLabel>
#include <QGroupBox>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QWidgetAction>
#include <QWindow>

#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <functional>

namespace {

const QKeySequence kCommandKey(QStringLiteral("Ctrl+K"));

void writeCommand(const QString &Name, const QString &SQL, const QKeySequence &Key)
{
    TkvDocElement e;
    e.Name = QStringLiteral("USERCMD");
    e.SetAttr(QStringLiteral("SEQ"), 0);
    e.SetAttr(QStringLiteral("SHORTCUT"), KeySequenceToShortCut(Key));
    e.SetFlag(QStringLiteral("DIALOG"), false);
    e.SetFlag(QStringLiteral("SQLWINDOW"), false);
    e.SetFlag(QStringLiteral("ERROR"), false);
    e.SetAttr(QStringLiteral("SQL"), SQL);
    KvWriteDoc(KvDocPath(TkvDocKind::UserCmd, Name), e);
}

// While it lives, the shortcuts a key press reaches are noted and not run, and the key presses
// themselves go nowhere: a walk over every key of a window changes nothing.
class TShortcutProbe : public QObject {
public:
    struct THit {
        QObject *Receiver;
        bool Ambiguous;
    };
    QList<THit> hits;
    TShortcutProbe() { qApp->installEventFilter(this); }
    ~TShortcutProbe() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *Watched, QEvent *e) override
    {
        if (e->type() == QEvent::Shortcut) {
            hits << THit{Watched, static_cast<QShortcutEvent *>(e)->isAmbiguous()};
            return true;
        }
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease)
            return true;
        return false;
    }
};

QString describe(QObject *o)
{
    if (auto *a = qobject_cast<QAction *>(o))
        return QStringLiteral("%1 \"%2\"").arg(a->objectName(), a->text());
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(o->metaObject()->className()), o->objectName());
}

// Every key of the actions and shortcuts of Front (a window of its own or a child window of the
// work area) and of the main window, pressed where the focus is: the keys that more than one
// action or shortcut answers, as "key: receivers".
QStringList ambiguousKeys(QWidget *Front, TfrmMain *Main)
{
    QList<QKeySequence> keys;
    auto add = [&](const QKeySequence &k) {
        if (k.count() == 1 && !keys.contains(k))
            keys << k;
    };
    for (QWidget *w : {Front, static_cast<QWidget *>(Main)}) {
        QList<QAction *> actions = w->findChildren<QAction *>();
        actions << w->actions();
        for (QAction *a : actions)
            for (const QKeySequence &k : a->shortcuts())
                add(k);
        for (QShortcut *s : w->findChildren<QShortcut *>())
            add(s->key());
    }
    QStringList wrong;
    for (const QKeySequence &k : keys) {
        QWidget *target = QApplication::focusWidget();
        if (!target || target->window() != Front->window())
            target = Front;
        TShortcutProbe probe;
        QTest::keyClick(target, k[0].key(), k[0].keyboardModifiers());
        QStringList receivers;
        bool ambiguous = false;
        for (const TShortcutProbe::THit &h : probe.hits) {
            ambiguous = ambiguous || h.Ambiguous;
            receivers << describe(h.Receiver);
        }
        if (ambiguous)
            wrong << k.toString() + QStringLiteral(": ") + receivers.join(QStringLiteral(", "));
    }
    return wrong;
}

// The item views of a window with their rows (the first column's texts): what its search showed.
QString listsOf(QWidget *W, bool AllColumns = true)
{
    QStringList out;
    for (QAbstractItemView *v : W->findChildren<QAbstractItemView *>()) {
        if (!v->isVisibleTo(W) || !v->model())
            continue;
        QAbstractItemModel *m = v->model();
        QStringList rows;
        // Every column of a row: the searched name is not always the first (an oid, a number).
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < (AllColumns ? m->columnCount() : 1); ++c)
                cells << m->index(r, c).data().toString();
            rows << cells.join(QLatin1Char(' '));
        }
        rows.sort();
        out << v->objectName() + QLatin1Char('=') + rows.join(QLatin1Char('|'));
    }
    return out.join(QLatin1Char('\n'));
}


// The letter a tool button's caption marks ("作成(&C)": C), as the user reads it under the
// caption; a null character when it marks none.
QChar captionLetter(const QToolButton *Button)
{
    QString text = Button->defaultAction() ? Button->defaultAction()->text() : Button->text();
    text.remove(QStringLiteral("&&"));
    const qsizetype at = text.indexOf(QLatin1Char('&'));
    return at >= 0 && at + 1 < text.size() && text[at + 1].isLetterOrNumber() ? text[at + 1].toUpper() : QChar();
}

// The menu of a tool button (its own or its action's), if any.
QMenu *menuOf(const QToolButton *Button)
{
    if (QMenu *menu = Button->menu())
        return menu;
    return Button->defaultAction() ? Button->defaultAction()->menu<QMenu *>() : nullptr;
}

// The menu a drop-down tool button opens when pressed; null for a button that runs a command.
QMenu *dropDownMenu(const QToolButton *Button)
{
    return Button->popupMode() == QToolButton::InstantPopup ? menuOf(Button) : nullptr;
}

// What pressing a tool button runs, counted: a drop-down button's menu opening, else its action,
// else its click.
std::unique_ptr<QSignalSpy> runsOf(QToolButton *Button)
{
    if (QMenu *menu = dropDownMenu(Button))
        return std::make_unique<QSignalSpy>(menu, &QMenu::aboutToShow);
    if (Button->defaultAction())
        return std::make_unique<QSignalSpy>(Button->defaultAction(), &QAction::triggered);
    return std::make_unique<QSignalSpy>(Button, &QToolButton::clicked);
}

// While it lives, every pop-up menu and every modal window other than Keep that opens is noted
// and closed again, so that a command run by a key comes back to the test. A modal window is
// first handed to Look (when given), which lists what is wrong with it.
class TDismisser : public QObject {
public:
    QList<QPointer<QWidget>> popups; // the menus that opened
    QStringList windows;             // the modal windows that opened
    QStringList faults;              // what Look found
    bool KeepMenus = false;          // the menus that open stay open
    explicit TDismisser(QWidget *Keep, std::function<QStringList(QWidget *)> Look = {}) : FKeep(Keep), FLook(std::move(Look))
    {
        FTimer.setInterval(20);
        connect(&FTimer, &QTimer::timeout, this, [this] {
            if (QWidget *p = QApplication::activePopupWidget(); p && !KeepMenus) {
                popups << p;
                p->close();
            } else if (QWidget *m = QApplication::activeModalWidget(); m && m != FKeep) {
                const QPointer<QWidget> alive(m);
                windows << m->windowTitle();
                if (FLook && m->isVisible()) {
                    FTimer.stop();
                    QApplication::setActiveWindow(m);
                    (void)QTest::qWaitFor([&] { return !alive || QApplication::activeWindow() == alive.data(); }, 2000);
                    if (alive)
                        faults += FLook(m);
                    FTimer.start();
                }
                if (auto *d = qobject_cast<QDialog *>(alive.data()))
                    d->reject();
                else if (alive)
                    alive->close();
            }
        });
        FTimer.start();
    }

private:
    QPointer<QWidget> FKeep;
    std::function<QStringList(QWidget *)> FLook;
    QTimer FTimer;
};

// The menu bars of W's window (the main menu bar, a window's own) that have a menu open or
// stand in keyboard mode: a letter opened them.
QStringList menuBarsInUse(QWidget *W)
{
    QStringList open;
    for (QMenuBar *bar : W->window()->findChildren<QMenuBar *>())
        if (bar->activeAction())
            open << bar->activeAction()->text();
    return open;
}

// The letter a caption marks ("実行(&E)": E), upper case; a null character when it marks none.
QChar mnemonicOf(QString Text)
{
    Text.remove(QStringLiteral("&&"));
    const qsizetype at = Text.indexOf(QLatin1Char('&'));
    return at >= 0 && at + 1 < Text.size() && Text[at + 1].isLetterOrNumber() ? Text[at + 1].toUpper() : QChar();
}

// A control other than a tool button whose caption carries a letter, and where the letter takes
// the user: a button (pressed), a label's field, a group box, a page of a page control.
struct TLetterField {
    QChar Letter;
    QString Caption;
    QPointer<QWidget> Target;
    int Tab = -1; // the page, for a tab bar
};

QList<TLetterField> letterFields(QWidget *W)
{
    QList<TLetterField> fields;
    if (!W->isVisible() || !W->isEnabled())
        return fields;
    if (auto *b = qobject_cast<QAbstractButton *>(W)) {
        if (const QChar l = mnemonicOf(b->text()); !l.isNull() && !qobject_cast<QToolButton *>(W))
            fields << TLetterField{l, b->text(), b};
    } else if (auto *l = qobject_cast<QLabel *>(W)) {
        if (const QChar c = mnemonicOf(l->text()); !c.isNull() && l->buddy())
            fields << TLetterField{c, l->text(), l->buddy()};
    } else if (auto *g = qobject_cast<QGroupBox *>(W)) {
        if (const QChar c = mnemonicOf(g->title()); !c.isNull())
            fields << TLetterField{c, g->title(), g};
    } else if (auto *t = qobject_cast<QTabBar *>(W)) {
        for (int i = 0; i < t->count(); ++i)
            if (const QChar c = mnemonicOf(t->tabText(i)); !c.isNull() && t->isTabVisible(i) && t->isTabEnabled(i))
                fields << TLetterField{c, t->tabText(i), t, i};
    }
    return fields;
}

// Whether Menu was made for Front (a menu is a window of its own: its parents are followed).
bool menuOwnedBy(const QMenu *Menu, const QWidget *Front)
{
    for (QWidget *p = Menu->parentWidget(); p; p = p->parentWidget())
        if (p == Front)
            return true;
    return false;
}

// The menu bar over Front: the main window's over a child of its work area, else one of Front's
// own.
QMenuBar *menuBarOver(QWidget *Front)
{
    if (auto *main = qobject_cast<QMainWindow *>(Front->window()); main && main != Front)
        return qobject_cast<QMenuBar *>(main->menuWidget());
    for (QMenuBar *bar : Front->findChildren<QMenuBar *>())
        if (bar->isVisible())
            return bar;
    return nullptr;
}

// Closes an open pop-up menu and takes the keys out of a menu bar.
void closeMenus()
{
    for (int i = 0; i < 5 && QApplication::activePopupWidget(); ++i)
        QApplication::activePopupWidget()->close();
    for (int i = 0; i < 5; ++i) {
        auto *bar = qobject_cast<QMenuBar *>(QApplication::focusWidget());
        if (!bar)
            break;
        QTest::keyClick(bar, Qt::Key_Escape);
    }
}

// The page control Ctrl+PgUp and Ctrl+PgDn act on: a child window's own, else the first one with
// more than one page.
QTabWidget *pageControlOf(QWidget *Front)
{
    if (auto *form = qobject_cast<TkvForm *>(Front))
        return form->PageControl();
    for (QTabWidget *t : Front->findChildren<QTabWidget *>())
        if (t->window() == Front->window() && t->count() > 1)
            return t;
    return nullptr;
}

// A control that takes Tab as its own key (an editor types it, a grid moves its cell): the
// keyboard leaves it otherwise.
bool takesTab(const QWidget *W)
{
    for (const QWidget *w = W; w && !w->isWindow(); w = w->parentWidget()) {
        if (qobject_cast<const QsciScintilla *>(w) || qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QTextEdit *>(w)
            || qobject_cast<const TkvCustomDBGrid *>(w) || qobject_cast<const TkvStringGrid *>(w))
            return true;
        if (auto *view = qobject_cast<const QAbstractItemView *>(w); view && view->tabKeyNavigation())
            return true;
    }
    return false;
}

// Whether W is a stop of the Tab order inside Scope.
bool tabStopIn(const QWidget *W, const QWidget *Scope)
{
    return W && Scope->isAncestorOf(W) && W->isVisible() && W->isEnabled() && (W->focusPolicy() & Qt::TabFocus) && !W->focusProxy();
}

// The windows of the program shown now, each standing on its own (no menu, no tip).
QSet<QWidget *> shownTopLevels()
{
    QSet<QWidget *> shown;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip)
            shown << w;
    return shown;
}

// Runs the window command Command for Form (none when empty) on the table public.gest_a; a window
// that opens modal meanwhile is handed to Look (when given) and then closed: a dialog rejected,
// any other window closed. "list:" Action ":" Caption is instead the object list's command Action
// run on the row Caption of the schema public, selected as the user selects it.
void runClosingModals(const QString &Command, TfrmObject *Form, const std::function<void(QWidget *)> &Look = {},
                      quint32 RoutineOid = 0)
{
    QTimer modal;
    modal.setInterval(20);
    QObject::connect(&modal, &QTimer::timeout, [&] {
        QWidget *m = QApplication::activeModalWidget();
        if (!m)
            return;
        const QPointer<QWidget> alive(m);
        if (Look)
            Look(m);
        if (auto *d = qobject_cast<QDialog *>(alive.data()))
            d->reject();
        else if (alive)
            alive->close();
    });
    modal.start();
    if (Command.startsWith(QLatin1String("list:"))) {
        QTreeWidgetItem *schema = Form ? KvChildNode(Form->lstTree->topLevelItem(0), QStringLiteral("public")) : nullptr;
        QTreeWidgetItem *row = schema && KvShowTreeNode(Form, schema) ? KvListRow(Form->lstObject, Command.section(QLatin1Char(':'), 2))
                                                                        : nullptr;
        QAction *action = Form ? Form->ObjectAction(Command.section(QLatin1Char(':'), 1, 1)) : nullptr;
        if (row && action) {
            Form->lstObject->clearSelection();
            Form->lstObject->setCurrentItem(row);
            row->setSelected(true);
            if (QTest::qWaitFor([&] { return action->isEnabled(); }))
                KvGuardQuiet([&] { action->trigger(); });
        }
    } else if (!Command.isEmpty()) {
        TkvWindowArgs args;
        args.Schema = QStringLiteral("public");
        args.Name = QStringLiteral("gest_a");
        args.SchemaList = QStringLiteral("public");
        if (Command == QLatin1String("actExec")) {
            // The execution window runs a routine.
            args.Name = QStringLiteral("gest_f");
            args.ObjectType = otFunction;
            args.OID = RoutineOid;
        }
        KvGuardQuiet([&] { KvRunWindowCommand(Command, Form, args); });
    }
    modal.stop();
}


// The main window's 編集 menu.
QMenu *editMenuOf(TfrmMain *Main)
{
    for (QAction *a : Main->menuBar()->actions())
        if (a->text() == QStringLiteral("編集(&E)"))
            return a->menu<QMenu *>();
    return nullptr;
}

// A control of a window that the edit commands act on, with the page it stands on.
struct TRoadControl {
    QString Kind; // "editor", "grid", "list"
    QPointer<QWidget> Control;
    QPointer<QTabWidget> Tabs; // the page control it stands on; null: it shows with the window
    int Page = -1;
};

// The first control of each kind and class that Front holds, on any page of its page controls:
// an SQL editor, a data grid with records, a list with rows (the connection window's tree and its
// object list each).
QList<TRoadControl> roadControls(QWidget *Front)
{
    QList<TRoadControl> found;
    auto has = [&](const QString &Kind, const QWidget *W) {
        for (const TRoadControl &c : found)
            if (c.Kind == Kind && c.Control && c.Control->metaObject() == W->metaObject())
                return true;
        return false;
    };
    auto scan = [&](QTabWidget *Tabs, int Page) {
        for (QWidget *w : Front->findChildren<QWidget *>()) {
            if (!w->isVisible() || !w->isEnabled() || w->focusPolicy() == Qt::NoFocus)
                continue;
            QString kind;
            if (qobject_cast<TkvMemo *>(w)) {
                kind = QStringLiteral("editor");
            } else if (auto *g = qobject_cast<TkvCustomDBGrid *>(w)) {
                if (g->LinkActive() && g->DataSet()->RecordCount() > 0)
                    kind = QStringLiteral("grid");
            } else if (auto *v = qobject_cast<QAbstractItemView *>(w)) {
                if (!qobject_cast<QHeaderView *>(v) && v->model() && v->model()->rowCount() > 0)
                    kind = QStringLiteral("list");
            }
            if (!kind.isEmpty() && !has(kind, w))
                found << TRoadControl{kind, w, Tabs, Page};
        }
    };
    scan(nullptr, -1);
    for (QTabWidget *tabs : Front->findChildren<QTabWidget *>()) {
        if (!tabs->isVisible())
            continue;
        const int was = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->isTabEnabled(i) && i != was) {
                tabs->setCurrentIndex(i);
                scan(tabs, i);
            }
        tabs->setCurrentIndex(was);
    }
    return found;
}

// A text with its tabs and line ends shown.
QString escapedText(QString Text)
{
    Text.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    Text.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    Text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return Text;
}

// The records of a grid's data set, each field as the grid shows it.
QString gridRecords(TkvCustomDBGrid *Grid)
{
    QStringList records;
    TkvQuery *q = Grid->DataSet();
    if (!q || !q->Active())
        return QString();
    for (int r = 0; r < q->RecordCount(); ++r) {
        QStringList fields;
        for (int f = 0; f < Grid->FieldCount(); ++f)
            fields << Grid->CellText(r, f);
        records << fields.join(QLatin1Char('|'));
    }
    return records.join(QLatin1Char(';'));
}

// A command a window offers of its own (an item of its menus, a button of its tool bars or a tool
// button of its own) and the way the user takes to it ("検索 > 置換...").
struct TOwnCommand {
    QPointer<QAction> Action;
    QPointer<QAbstractButton> Button; // a tool button that runs no action
    QString Path;
    bool enabled() const
    {
        return Action ? Action->isEnabled() : Button && Button->isVisible() && Button->isEnabled();
    }
    void run() const
    {
        if (Action)
            Action->trigger();
        else if (Button)
            Button->click();
    }
};

QString plainCaption(QString Text)
{
    return Text.remove(QLatin1Char('&')).trimmed();
}

// The commands Front offers of its own, each once, in the order they stand: the items of its menus
// in the menu bar over it (only the menus made for it: the main window's are walked elsewhere),
// the buttons of its tool bars and its other tool buttons, with the menus they open.
QList<TOwnCommand> ownCommands(QWidget *Front)
{
    QList<TOwnCommand> found;
    QSet<QAction *> seen;
    QSet<QString> paths;
    auto note = [&](TOwnCommand c) {
        const QString base = c.Path;
        for (int i = 2; paths.contains(c.Path); ++i)
            c.Path = base + QStringLiteral(" #%1").arg(i);
        paths << c.Path;
        found << c;
    };
    std::function<void(const QList<QAction *> &, const QString &)> add = [&](const QList<QAction *> &Actions, const QString &Path) {
        for (QAction *a : Actions) {
            if (a->isSeparator() || !a->isVisible() || seen.contains(a) || qobject_cast<QWidgetAction *>(a))
                continue;
            seen << a;
            const QString caption = plainCaption(a->text().isEmpty() ? a->toolTip() : a->text());
            const QString path = Path.isEmpty() ? caption : Path + QStringLiteral(" > ") + caption;
            if (QMenu *sub = a->menu<QMenu *>())
                add(sub->actions(), path);
            else
                note({a, nullptr, path});
        }
    };
    if (QMenuBar *bar = menuBarOver(Front))
        for (QAction *a : bar->actions())
            if (QMenu *menu = a->menu<QMenu *>(); menu && a->isVisible() && menuOwnedBy(menu, Front))
                add(menu->actions(), plainCaption(a->text()));
    for (QToolBar *tb : Front->findChildren<QToolBar *>())
        if (tb->window() == Front->window() && tb->isVisible())
            add(tb->actions(), QStringLiteral("ツールバー"));
    for (QToolButton *b : Front->findChildren<QToolButton *>()) {
        if (b->window() != Front->window() || !b->isVisible() || qobject_cast<QToolBar *>(b->parentWidget()))
            continue;
        // The arrows of a page bar, a line's clear button and the buttons of a grid's cell are
        // parts of their controls, not commands of the window.
        bool part = false;
        for (QWidget *p = b->parentWidget(); p && p != Front && !part; p = p->parentWidget())
            part = qobject_cast<QTabBar *>(p) || qobject_cast<QLineEdit *>(p) || qobject_cast<QAbstractItemView *>(p)
                   || qobject_cast<TkvStringGrid *>(p) || qobject_cast<TkvCustomDBGrid *>(p);
        if (part)
            continue;
        const QString caption = plainCaption(b->defaultAction() ? b->defaultAction()->text() : b->text().isEmpty() ? b->toolTip() : b->text());
        if (QMenu *menu = menuOf(b))
            add(menu->actions(), QStringLiteral("ボタン ") + caption);
        else if (b->defaultAction())
            add({b->defaultAction()}, QStringLiteral("ボタン"));
        else if (!caption.isEmpty())
            note({nullptr, b, QStringLiteral("ボタン > ") + caption});
    }
    return found;
}

TOwnCommand ownCommandAt(QWidget *Front, const QString &Path)
{
    for (const TOwnCommand &c : ownCommands(Front))
        if (c.Path == Path)
            return c;
    return {};
}

// Commands of a window's own that write to the database as soon as they run, without a question:
// the walk that looks for the dialogs the commands open leaves them alone, so that it changes no
// object it reaches. (The class the window is of, the command's action.)
// - A definition window's 作成(&C) sends the object's DDL to the server at once (a new object is
//   created, an existing one altered as the window shows it).
const QList<QPair<const char *, const char *>> kWritesWithoutAsking = {
    {"TkvDefineForm", "actCompile"},
};

bool writesWithoutAsking(const QWidget *Window, const TOwnCommand &Command)
{
    for (const auto &d : kWritesWithoutAsking)
        if (Window->inherits(d.first) && Command.Action && Command.Action->objectName() == QLatin1String(d.second))
            return true;
    return false;
}

// A dialog opened from a window's own command, walked over its openings: the first opening looks
// at its controls and labels, each opening presses the letters of its buttons in turn until one
// closes it, the last one presses Escape (Done).
struct TDialogWalk {
    bool Looked = false;
    int NextButton = 0;
    bool Done = false;
    QString Kind;
    QStringList Wrong;
};

// The controls of a dialog the user reaches by Tab: the enabled ones it shows (on the page it opens
// on) that are stops of its Tab order or ought to be (a button, a field, a list), not the parts of
// a control that stand for it (a combo box's editor).
QList<QWidget *> dialogStops(QWidget *Dialog)
{
    const auto control = [](const QWidget *W) {
        return (qobject_cast<const QAbstractButton *>(W) && !qobject_cast<const QToolButton *>(W)) || qobject_cast<const QLineEdit *>(W)
               || qobject_cast<const QComboBox *>(W) || qobject_cast<const QAbstractSpinBox *>(W)
               || (qobject_cast<const QAbstractItemView *>(W) && !qobject_cast<const QHeaderView *>(W))
               || qobject_cast<const QPlainTextEdit *>(W) || qobject_cast<const QTextEdit *>(W) || qobject_cast<const QsciScintilla *>(W);
    };
    QList<QWidget *> stops;
    for (QWidget *w : Dialog->findChildren<QWidget *>()) {
        if (w->window() != Dialog || !w->isVisibleTo(Dialog) || !w->isEnabled() || !((w->focusPolicy() & Qt::TabFocus) || control(w))
            || w->focusProxy())
            continue;
        bool part = false;
        for (QWidget *p = w->parentWidget(); p && p != Dialog && !part; p = p->parentWidget())
            part = qobject_cast<QComboBox *>(p) || qobject_cast<QAbstractSpinBox *>(p)
                   || (qobject_cast<QAbstractScrollArea *>(p) && !qobject_cast<QScrollArea *>(p));
        if (!part)
            stops << w;
    }
    return stops;
}

// Every place of a dialog that holds a letter: its buttons, its labels' fields, its group boxes and
// pages, its tool buttons.
QMap<QChar, QStringList> dialogLetters(QWidget *Dialog)
{
    QMap<QChar, QStringList> held;
    for (QWidget *w : Dialog->findChildren<QWidget *>()) {
        if (w->window() != Dialog || !w->isVisible())
            continue;
        if (auto *b = qobject_cast<QToolButton *>(w)) {
            if (const QChar l = captionLetter(b); !l.isNull() && b->isEnabled())
                held[l] << b->text();
            continue;
        }
        for (const TLetterField &f : letterFields(w))
            held[f.Letter] << f.Caption;
    }
    return held;
}

// The buttons of a dialog pressed by their letter, in a fixed order: each one whose letter no other
// place of the dialog holds.
QList<QPointer<QAbstractButton>> letterButtons(QWidget *Dialog)
{
    const QMap<QChar, QStringList> held = dialogLetters(Dialog);
    QList<QPointer<QAbstractButton>> buttons;
    for (QAbstractButton *b : Dialog->findChildren<QAbstractButton *>()) {
        const QChar l = mnemonicOf(b->text());
        if (b->window() == Dialog && b->isVisible() && b->isEnabled() && !qobject_cast<QToolButton *>(b) && !l.isNull()
            && held.value(l).size() == 1)
            buttons << b;
    }
    return buttons;
}
} // namespace

class TestGestures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void everyKeyRunsOneAction_data();
    void everyKeyRunsOneAction();
    void shownKeysRunTheirCommand_data();
    void shownKeysRunTheirCommand();
    void everyWindowAnswersTheSharedKeys();
    void buttonLettersOfTheImportDialog();
    void letterOfAButtonAndTheWindowsMenuPressesTheButton_data();
    void letterOfAButtonAndTheWindowsMenuPressesTheButton();
    void letterOfADisabledButtonIsTheMainMenus_data();
    void letterOfADisabledButtonIsTheMainMenus();
    void editMenuByKeyActsOnTheFocusedControl_data();
    void editMenuByKeyActsOnTheFocusedControl();
    void pasteOnTheObjectListFollowsTheCopiedObjects();
    void renameFromTheEditMenuStartsTheListsRename_data();
    void renameFromTheEditMenuStartsTheListsRename();
    void definitionKeyInTheSQLWindowOpensTheObject();
    void userCommandKeyRunsInTheWindowInFront();
    void helpKeyInThePaletteOpensItsPage();
    void enterInASearchBoxSearches_data();
    void enterInASearchBoxSearches();
    void selectAllThenCopyInADataGrid_data();
    void selectAllThenCopyInADataGrid();
    void windowsAreToldApartOnTheTaskBar();
    void everyWindowLeavesTheUsersPath_data();
    void everyWindowLeavesTheUsersPath();
    void everyWindowLeavesTheBlocksPath_data();
    void everyWindowLeavesTheBlocksPath();
    void editRoadsDoWhatTheirKeysDo_data();
    void editRoadsDoWhatTheirKeysDo();
    void editMenuStatesFollowTheControl_data();
    void editMenuStatesFollowTheControl();
    void macroKeyRunsTheMacro();
    void everyWindowOpensOnAField_data();
    void everyWindowOpensOnAField();
    void f4DropsTheListOfAListCell_data();
    void f4DropsTheListOfAListCell();
    void gridCellKeysOfTheDefinitionWindows_data();
    void gridCellKeysOfTheDefinitionWindows();
    void tabReachesEveryButtonOfTheFirstPage_data();
    void tabReachesEveryButtonOfTheFirstPage();
    void dataPageBarsAreStopsOfTheTabOrder_data();
    void dataPageBarsAreStopsOfTheTabOrder();

    void pickingTheShownItemChangesNothing_data();
    void pickingTheShownItemChangesNothing();
    void dialogsOfAWindowsOwnCommandsAnswerTheKeys_data();
    void dialogsOfAWindowsOwnCommandsAnswerTheKeys();
    void listKeysOfEveryComboBox_data();
    void listKeysOfEveryComboBox();

private:
    // Opens the window of a row of the window walks (Command's, or an existing object of Kind's
    // definition window when Kind is not 0) and runs Check on it; skips the row when nothing
    // opens here.
    void withWindowOfRow(const QString &Command, int Kind, const std::function<void(QWidget *)> &Check);
    // withWindowOfRow that says whether the window opened instead of skipping the row.
    bool openWindowOfRow(const QString &Command, int Kind, const std::function<void(QWidget *)> &Check);
    // Runs Command and hands each dialog it opens (a new modal window, or a new window that is a
    // dialog) to Look while it is up, then closes it: false when it opened none.
    bool withDialogOf(const TOwnCommand &Command, const std::function<void(QWidget *)> &Look);
    // The keys of a dialog opened from Front, one opening of it: what went wrong goes to Walk.
    void walkOwnDialog(QWidget *Front, QWidget *Dialog, TDialogWalk &Walk);
    // The rows of the grid walks: each registered window's command, and for each kind of
    // definition window the window of an existing object of that kind.
    static void definitionWindowRows();
    // Opens the window of a row of definitionWindowRows and runs Check on it (it lists what is
    // wrong, one line each, and the row fails when it lists anything); the row is skipped when
    // there is no such window here.
    void withDefinitionWindowOfRow(const std::function<QStringList(QWidget *)> &Check);
    // The window a command opened: the newest window of the work area or of its own that holds
    // a widget named Part (the active child of the work area when Part is empty).
    QWidget *frontWindow() const;
    // Opens the window of Command as the user does (the connection window itself when Command is
    // empty), makes it active and runs Check on it: on a modal window while it is up (it is closed
    // afterwards), on any other once it is open. False when the command opened no window here.
    bool withFrontWindow(const QString &Command, const std::function<void(QWidget *)> &Check);
    // withFrontWindow for the command of the test's row: Check lists what is wrong in the window,
    // one line each, and the row fails when it lists anything.
    void checkWindowOfRow(const std::function<QStringList(QWidget *)> &Check);
    // Presses Ctrl+O in each editor of Front (with a name selected where the user may type one)
    // and outside them: what went wrong, one line per editor.
    QStringList checkDefinitionKey(QWidget *Front);
    // The keys every window shares, pressed in Front (and in the dialogs its buttons open, each
    // kind once): what went wrong, one line each.
    QStringList checkWindowKeys(QWidget *Front);
    QStringList checkDialog(QWidget *Dialog);
    // Presses Alt and each letter Front holds (its tool buttons, its other controls' captions, its
    // own menus) and each letter of the main menu's menus, and walks F10 to the menus whose
    // letters the window holds: what went wrong, one line per letter.
    QStringList checkLetters(QWidget *Front);
    QStringList checkButtonLetter(QWidget *Front, QChar Letter, const QList<QPointer<QToolButton>> &Buttons);
    QStringList checkFieldLetter(QWidget *Front, QChar Letter, const QList<TLetterField> &Fields);
    QStringList checkOwnMenuLetter(QWidget *Front, QChar Letter, const QList<QPointer<QAction>> &Menus);
    QStringList checkLetterTurns(QWidget *Front, QChar Letter, const QList<QPointer<QToolButton>> &Buttons,
                                 const QList<TLetterField> &Fields, const QList<QPointer<QAction>> &Menus);
    QStringList checkMenuKey(QWidget *Front, QMenuBar *Bar, QAction *Menu);
    // Ctrl+PgDn and Ctrl+PgUp in Front.
    QStringList checkPageKeys(QWidget *Front);
    // Tab and the arrows to each button of Front's tool bars that carries no letter, and Enter;
    // given Within, only the bars inside it.
    QStringList checkBarStops(QWidget *Front, QWidget *Within = nullptr);
    bool reachBarByTab(QWidget *Front, QToolBar *Bar);
    // Closes every window but the main window and Keep, without questions.
    void closeWindowsBut(const QList<QWidget *> &Keep);
    // Makes Front the window in front (the active child of the work area, or the active window)
    // with the focus on one of its controls.
    void activateFront(const QPointer<QWidget> &Front);
    // Where a key pressed in Front goes: its control with the focus, else Front.
    QWidget *keyTarget(const QPointer<QWidget> &Front) const;
    // Runs each command of the 編集 menu that has a key, in each kind of control Front holds, by
    // its key, its menu item and its tool button, from the same state each time: what differs,
    // one line each.
    QStringList checkEditRoads(QWidget *Front, QStringList *Walked = nullptr);
    // Opens the window of a row of the edit walks (a registered command's, "table": a table's data
    // page, "sql": an SQL result, their grids editing the records) and runs Check on it; Opened
    // false when the command opened no window here.
    void withEditWindow(const QString &Command, const std::function<void(QWidget *)> &Check, bool *Opened);
    // Focuses each kind of control Front holds (a list with its first row selected) and compares
    // the 編集 menu's enabled commands with their rules: what differs, one line each.
    QStringList checkEditStates(QWidget *Front, QStringList *Walked);
    std::unique_ptr<KvTestDatabase> FDb;
    std::unique_ptr<KvServerLog> FLog; // the statements that change data
    KvWindowHost FHost;
    // What the program sends on the database's sessions during a test, and the user's objects.
    std::unique_ptr<KvStatementRecorder> FStatements;
    KvUserObjects FObjects;
    QTemporaryDir FData;
    QString FOldData;
    quint32 FRoutineOid = 0;    // public.gest_f, which the execution window runs
    QSet<QString> FDialogsSeen; // the kinds of dialog checkDialog looked at
    QMap<QString, int> FRoads;  // how often the walk took each road (for its log)
    bool FInDialog = false;
};

void TestGestures::initTestCase()
{
    KvSubInitialize();
    QVERIFY(FData.isValid());
    FOldData = CommonDataDir;
    CommonDataDir = FData.path() + QLatin1Char('/');
    KvRegisterWindows();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("kvgest"));
    KV_REQUIRE_DB(*FDb);
    FLog = std::make_unique<KvServerLog>(*FDb, QStringLiteral("mod"));
    QCOMPARE(FLog->error(), QString());
    QCOMPARE(kvLoadStatFixture(*FDb), QString());
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE gest_a (id int PRIMARY KEY); CREATE TABLE gest_b (id int);"
                                      "CREATE TABLE other_c (id int); SELECT count(*) FROM gest_a; ANALYZE;"
                                      "CREATE TABLE gest_words (w text); INSERT INTO gest_words VALUES ('gest'), ('other');"
                                      "CREATE FUNCTION gest_f(a int, b text) RETURNS int LANGUAGE sql AS 'SELECT a';")),
             QString());
    // A statement of a user of its own, for the statement capture's user box.
    QCOMPARE(FDb->exec(QStringLiteral("DO $$BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'kvgest_user')"
                                      " THEN CREATE ROLE kvgest_user; END IF; END$$;"
                                      "GRANT SELECT ON gest_b TO kvgest_user;"
                                      "SET ROLE kvgest_user; SELECT count(*) FROM gest_b; RESET ROLE;")),
             QString());
    QCOMPARE(FDb->exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS gest_other; CREATE TABLE IF NOT EXISTS gest_other.gest_a (other text)")),
             QString());
    // An object of each kind a schema holds, in a schema of their own, for the windows of
    // existing objects.
    QCOMPARE(FDb->exec(QStringLiteral(
                 "CREATE SCHEMA gest_open;"
                 "CREATE TABLE gest_open.o_table (id int CONSTRAINT o_check CHECK (id > 0));"
                 "CREATE INDEX o_index ON gest_open.o_table (id);"
                 "CREATE VIEW gest_open.o_view AS SELECT id FROM gest_open.o_table;"
                 "CREATE MATERIALIZED VIEW gest_open.o_mview AS SELECT id FROM gest_open.o_table;"
                 "CREATE SEQUENCE gest_open.o_sequence;"
                 "CREATE TYPE gest_open.o_type AS (a int);"
                 "CREATE FUNCTION gest_open.o_function(a int) RETURNS int LANGUAGE sql AS 'SELECT a';"
                 "CREATE PROCEDURE gest_open.o_procedure(a int) LANGUAGE sql AS 'SELECT a';"
                 "CREATE AGGREGATE gest_open.o_aggregate(int) (SFUNC = int4pl, STYPE = int);"
                 "CREATE FUNCTION gest_open.o_trigger_fn() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END';"
                 "CREATE TRIGGER o_trigger BEFORE INSERT ON gest_open.o_table FOR EACH ROW EXECUTE FUNCTION gest_open.o_trigger_fn();"
                 "CREATE RULE o_rule AS ON UPDATE TO gest_open.o_table DO ALSO NOTHING;")),
             QString());
    FRoutineOid = FDb->scalar(QStringLiteral("SELECT 'public.gest_f'::regproc::oid")).toUInt();
    FObjects = KvReadUserObjects(*FDb);
}

void TestGestures::cleanupTestCase()
{
    FDb.reset();
    CommonDataDir = FOldData;
    KvSubFinalize();
}

void TestGestures::init()
{
    KvResetOptions();
    QDir(KvDocFolder(TkvDocKind::UserCmd)).removeRecursively();
    // A user command with a key: the main window lists it at start.
    writeCommand(QStringLiteral("by key"), QStringLiteral("CREATE TABLE public.made_by_key (a int)"), kCommandKey);
    QCOMPARE(FDb->exec(QStringLiteral("DROP TABLE IF EXISTS public.made_by_key")), QString());
    FStatements = std::make_unique<KvStatementRecorder>(KvSessionsOf(*FDb));
    // What the user typed (in SQL windows, and the statements the statistics recorded, which the
    // index adviser takes) runs as written.
    for (const char *typed : {"SELECT id FROM gest_a", "SELECT * FROM gest_b", "SELECT count(*) FROM gest_a",
                              "SELECT count(*) FROM gest_b"})
        FStatements->userText(QString::fromLatin1(typed));
    FHost.Start(*FDb, QStringLiteral("public"), QSize(1100, 760));
    QVERIFY(FHost.Form);
    QApplication::setActiveWindow(FHost.Main.get());
    QVERIFY(QTest::qWaitForWindowActive(FHost.Main.get()));
}

void TestGestures::cleanup()
{
    // The statements of the windows and commands walked name their objects with their schemas.
    KvUserObjects objects = FObjects;
    objects.add(KvReadUserObjects(*FDb));
    const QStringList unqualified = FStatements ? FStatements->unqualified(objects) : QStringList();
    FStatements.reset();
    FHost.Stop();
    QVERIFY2(unqualified.isEmpty(), qPrintable(unqualified.join(QLatin1Char('\n'))));
}

QWidget *TestGestures::frontWindow() const
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    QWidget *active = QApplication::activeWindow();
    if (active && active != FHost.Main.get())
        return active;
    return FHost.Main->ActiveChild();
}

void TestGestures::everyKeyRunsOneAction_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("connection window") << QString();
    for (const QString &c : KvWindowCommandNames())
        QTest::newRow(qPrintable(c)) << c;
}

void TestGestures::everyKeyRunsOneAction()
{
    checkWindowOfRow([this](QWidget *Front) { return ambiguousKeys(Front, FHost.Main.get()); });
}

void TestGestures::checkWindowOfRow(const std::function<QStringList(QWidget *)> &Check)
{
    QFETCH(QString, command);
    KvDialogAnswers answers(IDNO);
    QStringList wrong;
    QString checked;
    if (!withFrontWindow(command, [&](QWidget *Front) {
            checked = QString::fromLatin1(Front->metaObject()->className());
            wrong = Check(Front);
        }))
        QSKIP("the command opened no window here (it needs a selection or an object)");
    QVERIFY(!checked.isEmpty());
    QVERIFY2(wrong.isEmpty(), qPrintable(checked + QStringLiteral(":\n") + wrong.join(QLatin1Char('\n'))));
}

bool TestGestures::withFrontWindow(const QString &Command, const std::function<void(QWidget *)> &Check)
{
    bool checked = false;
    // A modal window is looked at while it is up, then closed; another window once it is open.
    auto check = [&](QWidget *Front) {
        if (!Front || checked)
            return;
        checked = true;
        QApplication::setActiveWindow(Front->window());
        (void)QTest::qWaitFor([&] { return QApplication::activeWindow() == Front->window(); });
        Check(Front);
    };
    QWidget *before = frontWindow();
    // A window of its own that the command opens may become active only a moment later.
    const auto shownWindows = [] {
        QSet<QWidget *> shown;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip)
                shown << w;
        return shown;
    };
    const QSet<QWidget *> shownBefore = shownWindows();
    runClosingModals(Command, FHost.Form, check, FRoutineOid);
    if (checked)
        return true;
    QWidget *front = frontWindow();
    for (QWidget *w : shownWindows() - shownBefore)
        if (front == before && QTest::qWaitForWindowActive(w))
            front = w;
    if (Command.isEmpty())
        front = FHost.Form;
    else if (front == before && front == FHost.Form)
        return false;
    check(front);
    return checked;
}

void TestGestures::closeWindowsBut(const QList<QWidget *> &Keep)
{
    closeMenus();
    FHost.CloseAllBut(Keep);
}

void TestGestures::shownKeysRunTheirCommand_data()
{
    everyKeyRunsOneAction_data();
}

// In the window in front, Ctrl+O, which the editors' pop-up menu shows for "定義情報", runs that
// item in every editor and nothing elsewhere.
void TestGestures::shownKeysRunTheirCommand()
{
    checkWindowOfRow([this](QWidget *Front) { return checkDefinitionKey(Front); });
}

// Every window the program registers (the connection window first), and every dialog of the
// program its buttons open, answers the keys every window shares, pressed where the focus is as
// the user presses them. The windows are opened and closed in turn on one connection.
// - Alt and a letter the window holds runs what holds it, once, and opens no menu of the main
//   menu bar: a tool button (a drop-down one opens its menu), else a button (pressed), a label
//   (its field takes the focus: a label that shows a letter has a field), a group box or a page,
//   else the window's own menu; a tool button that cannot run holds no letter the main menu
//   carries, which then opens its menu. A letter held in several places (a tool button that can run or
//   the window's own menu among them) takes the keyboard to each of them in turn and presses
//   nothing. Where the main menu bar, or the window's own menu, carries the letter too, F10 and
//   the letter reach that menu. The main menu's other letters open its menus.
// - Ctrl+PgDn and Ctrl+PgUp show the next and the previous page of the window's page control.
// - Each enabled button of its tool bars without a letter is reached by Tab and the arrow keys,
//   and Enter runs it as its click does.
void TestGestures::everyWindowAnswersTheSharedKeys()
{
    KvDialogAnswers answers(IDNO);
    QElapsedTimer took;
    took.start();
    QStringList wrong;
    QStringList walked;
    const QStringList commands = QStringList{QString()} + KvWindowCommandNames();
    for (const QString &command : commands) {
        QString kind;
        const bool opened = withFrontWindow(command, [&](QWidget *Front) {
            kind = QString::fromLatin1(Front->metaObject()->className());
            for (const QString &w : checkWindowKeys(Front))
                wrong << kind + QStringLiteral(": ") + w;
        });
        if (opened)
            walked << (command.isEmpty() ? QStringLiteral("connection window") : command) + QLatin1Char('=') + kind;
        closeWindowsBut({FHost.Form});
        if (!FHost.Main || !FHost.Form)
            QFAIL(qPrintable(QStringLiteral("the walk lost its connection window at ") + command));
    }
    // The dialogs of the main menu's commands that say they open one ("..."), where the command is
    // on, and that no registered command opened already.
    QList<QPointer<QAction>> dialogItems;
    std::function<void(QMenu *)> collect = [&](QMenu *Menu) {
        for (QAction *a : Menu->actions()) {
            if (auto *sub = a->menu<QMenu *>())
                collect(sub);
            else if (a->text().endsWith(QLatin1String("...")) && !dialogItems.contains(a))
                dialogItems << a;
        }
    };
    for (QAction *a : FHost.Main->menuBar()->actions())
        if (auto *menu = a->menu<QMenu *>())
            collect(menu);
    for (const QPointer<QAction> &item : std::as_const(dialogItems)) {
        if (!item || !item->isEnabled())
            continue;
        const QSet<QWidget *> before = shownTopLevels();
        QString kind;
        auto look = [&](QWidget *Front) {
            if (!kind.isEmpty())
                return;
            kind = QString::fromLatin1(Front->metaObject()->className());
            if (walked.join(QLatin1Char(' ')).contains(QLatin1Char('=') + kind))
                return;
            QApplication::setActiveWindow(Front->window());
            (void)QTest::qWaitFor([&] { return QApplication::activeWindow() == Front->window(); });
            for (const QString &w : checkWindowKeys(Front))
                wrong << kind + QStringLiteral(": ") + w;
        };
        {
            TDismisser modal(nullptr, [&](QWidget *M) {
                look(M);
                return QStringList();
            });
            item->trigger();
        }
        for (QWidget *w : shownTopLevels() - before)
            if (QTest::qWaitForWindowActive(w))
                look(w);
        if (!kind.isEmpty())
            walked << item->text() + QLatin1Char('=') + kind;
        closeWindowsBut({FHost.Form});
    }
    qInfo("%lld windows and %lld dialogs walked in %lld ms", qint64(walked.size()), qint64(FDialogsSeen.size()), qint64(took.elapsed()));
    qInfo("walked: %s", qPrintable(walked.join(QLatin1Char(' '))));
    qInfo("dialogs opened by their buttons: %s", qPrintable(QStringList(FDialogsSeen.values()).join(QLatin1Char(' '))));
    for (auto r = FRoads.cbegin(); r != FRoads.cend(); ++r)
        qInfo("%s: %d", qPrintable(r.key()), r.value());
    // The windows the faults were found in stand among those walked.
    for (const char *expected : {"connection window=TfrmObject", "actViewComp=TfrmComp", "actExec=TfrmExecProc",
                                 "actAdminUser=TfrmUserList", "actAdminStorage=TfrmStorage", "actToolOption=TfrmOption",
                                 "actToolEditorOption=TfrmEditorOption"})
        QVERIFY2(walked.contains(QLatin1String(expected)), qPrintable(walked.join(QLatin1Char(' '))));
    for (const QString &w : std::as_const(wrong))
        qWarning("%s", qPrintable(w));
    QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("%1 faults, listed above").arg(wrong.size())));
}

QStringList TestGestures::checkDefinitionKey(QWidget *Front)
{
    QAction *item = nullptr;
    for (QAction *a : EditorPopupMenu()->actions())
        if (a->text() == QStringLiteral("定義情報"))
            item = a;
    if (!item || item->shortcut() != QKeySequence(QStringLiteral("Ctrl+O")))
        return {QStringLiteral("the editor pop-up shows no Ctrl+O for 定義情報")};
    QStringList wrong;
    // Outside the editors the key runs nothing (no file dialog, say).
    {
        QWidget *focus = QApplication::focusWidget();
        if (!qobject_cast<TkvMemo *>(focus)) {
            TShortcutProbe probe;
            QTest::keyClick(focus && focus->window() == Front->window() ? focus : Front, Qt::Key_O,
                            Qt::ControlModifier);
            for (const TShortcutProbe::THit &h : probe.hits)
                wrong << QStringLiteral("outside an editor: ") + describe(h.Receiver);
        }
    }
    for (TkvMemo *m : Front->findChildren<TkvMemo *>()) {
        if (!m->isVisible() || !m->isEnabled())
            continue;
        m->setFocus();
        if (!QTest::qWaitFor([&] { return QApplication::focusWidget() == m; })) {
            wrong << m->objectName() + QStringLiteral(" takes no focus");
            continue;
        }
        // A name selected in an editor the user may change: the item runs; in a read-only
        // editor it is off, and the key runs nothing else.
        const bool runs = !m->isReadOnly();
        const QString text = m->text();
        if (runs) {
            m->setText(QStringLiteral("gest_b"));
            m->selectAll();
            if (!QTest::qWaitFor([&] { return item->isEnabled(); })) {
                wrong << m->objectName() + QStringLiteral(": 定義情報 stays off");
                continue;
            }
        }
        TShortcutProbe probe;
        QTest::keyClick(m, Qt::Key_O, Qt::ControlModifier);
        QStringList receivers;
        for (const TShortcutProbe::THit &h : probe.hits)
            receivers << describe(h.Receiver);
        if (runs ? (probe.hits.size() != 1 || probe.hits.first().Receiver != item) : !probe.hits.isEmpty())
            wrong << m->objectName() + QStringLiteral(": ") + receivers.join(QStringLiteral(", "));
        // The window goes on with the text it had (its commands follow the text).
        if (runs)
            m->setText(text);
    }
    return wrong;
}

QStringList TestGestures::checkLetters(QWidget *Front)
{
    TfrmMain *main = FHost.Main.get();
    const QPointer<QWidget> front(Front);
    const QString kind = QString::fromLatin1(Front->metaObject()->className());
    const bool child = Front->window() == main; // a child window of the work area
    auto activate = [&] { activateFront(front); };
    auto target = [&]() -> QWidget * { return keyTarget(front); };
    QMenuBar *bar = menuBarOver(Front);

    // What the window holds under each letter: its tool buttons, its other controls whose
    // captions Qt gives a letter, its own menus in the menu bar; and the main menu's menus.
    QStringList wrong;
    QMap<QChar, QList<QPointer<QToolButton>>> buttons;
    QMap<QChar, QList<TLetterField>> fields;
    QMap<QChar, QList<QPointer<QAction>>> ownMenus, mainMenus;
    if (child)
        activate(); // the window's own menu joins the bar while the window is active
    for (QWidget *w : Front->findChildren<QWidget *>()) {
        if (w->window() != Front->window() || !w->isVisible())
            continue;
        if (auto *b = qobject_cast<QToolButton *>(w)) {
            if (const QChar l = captionLetter(b); !l.isNull())
                buttons[l] << b;
            continue;
        }
        for (const TLetterField &f : letterFields(w))
            fields[f.Letter] << f;
        // A label that shows a letter as a caption does ("名前(&N):") leads the user to its field.
        static const QRegularExpression captionMark(QStringLiteral("\\(&[0-9A-Za-z]\\)"));
        if (auto *l = qobject_cast<QLabel *>(w); l && !l->buddy() && captionMark.match(l->text()).hasMatch())
            wrong << QStringLiteral("the label %1 shows a letter and leads to no field").arg(l->text());
    }
    if (bar)
        for (QAction *a : bar->actions()) {
            auto *menu = a->menu<QMenu *>();
            const QChar l = mnemonicOf(a->text());
            if (!menu || l.isNull() || !a->isVisible() || !a->isEnabled())
                continue;
            (menuOwnedBy(menu, Front) ? ownMenus : mainMenus)[l] << a;
        }

    // Alt and each letter the window holds: its own control wins, the main menu stays shut. A
    // tool button that cannot run holds its letter only where the main menu does not carry it.
    // The window's closing letter comes last.
    QList<QChar> letters;
    for (auto b = buttons.cbegin(); b != buttons.cend(); ++b) {
        const bool canRun = std::any_of(b.value().cbegin(), b.value().cend(), [](const QPointer<QToolButton> &t) {
            return t && t->isEnabled();
        });
        if (canRun || !mainMenus.contains(b.key()))
            letters << b.key();
    }
    for (const QChar l : fields.keys() + ownMenus.keys())
        if (!letters.contains(l))
            letters << l;
    if (letters.removeOne(QLatin1Char('X')))
        letters << QLatin1Char('X');
    // The menus the F10 road is walked to: the main menu's where the window holds their letter,
    // the window's own where a button or a control holds it (first: the window may close later).
    QList<QPointer<QAction>> byMenuKey;
    for (const QChar l : letters) {
        byMenuKey += mainMenus.value(l);
        if (buttons.contains(l) || fields.contains(l))
            byMenuKey += ownMenus.value(l);
    }
    for (const QPointer<QAction> &a : std::as_const(byMenuKey)) {
        if (!front || !a)
            break;
        activate();
        wrong += checkMenuKey(Front, bar, a);
    }
    // The main menu's letters the window holds nowhere open their menus (of several menus with
    // the letter, the bar opens one).
    for (auto m = mainMenus.cbegin(); m != mainMenus.cend() && front; ++m) {
        if (letters.contains(m.key()))
            continue;
        activate();
        QList<QWidget *> menus;
        QStringList captions;
        for (const QPointer<QAction> &a : m.value())
            if (a) {
                menus << a->menu<QMenu *>();
                captions << a->text();
            }
        ++FRoads[QStringLiteral("main menu by its letter")];
        QTest::keyClick(target(), Qt::Key(m.key().unicode()), Qt::AltModifier);
        if (!QTest::qWaitFor([&] { return menus.contains(QApplication::activePopupWidget()); }))
            wrong << QStringLiteral("Alt+%1 did not open the menu %2").arg(m.key()).arg(captions.join(QStringLiteral(" or ")));
        closeMenus();
    }
    QChar last;
    for (const QChar l : std::as_const(letters)) {
        if (!front || !front->isVisible()) {
            // A dialog's command may end it (選択(&O) takes the choice): what it holds under the
            // letters after that one is not walked here, and the log says so.
            if (FInDialog && !last.isNull())
                qInfo("%s: closed by Alt+%s, Alt+%s and after not pressed", qPrintable(kind), qPrintable(QString(last)),
                      qPrintable(QString(l)));
            else
                wrong << QStringLiteral("Alt+%1: the window closed before").arg(l);
            break;
        }
        last = l;
        activate();
        // A letter held in several places, a button that can run or the window's menu among
        // them, takes turns among them, unless one button or field alone holds it beside the
        // window's menus: then, as elsewhere, a button that can run takes its letter; where none
        // can, the letter goes on to the window's fields, then its own menu.
        const auto &claiming = buttons.value(l);
        QList<QPointer<QToolButton>> enabled;
        for (const QPointer<QToolButton> &b : claiming)
            if (b && b->isEnabled())
                enabled << b;
        const bool runs = !enabled.isEmpty();
        const qsizetype others = enabled.size() + fields.value(l).size();
        const qsizetype places = others + ownMenus.value(l).size();
        if (places > 1 && others != 1 && (runs || ownMenus.contains(l)))
            wrong += checkLetterTurns(Front, l, enabled, fields.value(l), ownMenus.value(l));
        else if (runs || (buttons.contains(l) && !fields.contains(l) && !ownMenus.contains(l)))
            wrong += checkButtonLetter(Front, l, claiming);
        else if (fields.contains(l))
            wrong += checkFieldLetter(Front, l, fields.value(l));
        else
            wrong += checkOwnMenuLetter(Front, l, ownMenus.value(l));
    }
    return wrong;
}

QStringList TestGestures::checkButtonLetter(QWidget *Front, QChar Letter, const QList<QPointer<QToolButton>> &Buttons)
{
    QStringList wrong;
    const QPointer<QWidget> front(Front);
    // Of several buttons with the letter, the first that can run runs.
    QToolButton *runs = nullptr;
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    QStringList captions;
    for (const QPointer<QToolButton> &b : Buttons) {
        if (!runs && b && b->isEnabled())
            runs = b;
        spies.push_back(runsOf(b));
        captions << (b->defaultAction() ? b->defaultAction()->text() : b->text());
    }
    const QString what = QStringLiteral("Alt+%1 (%2)").arg(Letter, captions.join(QStringLiteral(", ")));
    ++FRoads[QStringLiteral("tool button by its letter")];
    QStringList menus;
    {
        TDismisser dismiss(front->window(), [this](QWidget *Dialog) { return checkDialog(Dialog); });
        QTest::keyClick(keyTarget(front), Qt::Key(Letter.unicode()), Qt::AltModifier);
        if (QWidget *p = QApplication::activePopupWidget())
            menus << p->objectName() + QLatin1Char(' ') + p->windowTitle();
        if (front)
            menus << menuBarsInUse(front);
        // The one menu that may open is the button's own (a command may show it too).
        for (const QPointer<QWidget> &p : dismiss.popups)
            if (p && (!runs || p != menuOf(runs)))
                menus << p->objectName();
        wrong += dismiss.faults;
    }
    for (int i = 0; i < int(spies.size()); ++i) {
        const int expected = Buttons[i] && Buttons[i] == runs ? 1 : 0;
        if (spies[i]->count() != expected)
            wrong << QStringLiteral("%1: %2 ran %3 times, not %4").arg(what, captions[i]).arg(spies[i]->count()).arg(expected);
    }
    if (!menus.isEmpty())
        wrong << QStringLiteral("%1: opened the menu %2").arg(what, menus.join(QStringLiteral(", ")));
    closeMenus();
    return wrong;
}

QStringList TestGestures::checkFieldLetter(QWidget *Front, QChar Letter, const QList<TLetterField> &Fields)
{
    QStringList wrong;
    const QPointer<QWidget> front(Front);
    QStringList captions;
    for (const TLetterField &f : Fields)
        captions << f.Caption;
    const QString what = QStringLiteral("Alt+%1 (%2)").arg(Letter, captions.join(QStringLiteral(", ")));
    ++FRoads[QStringLiteral("control by its letter")];
    // A single control does what its click does; of several, the focus comes to one of them.
    const TLetterField &f = Fields.first();
    std::unique_ptr<QSignalSpy> clicked;
    auto *button = qobject_cast<QAbstractButton *>(f.Target.data());
    if (Fields.size() == 1 && button)
        clicked = std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked);
    QStringList menus;
    {
        TDismisser dismiss(front->window(), [this](QWidget *Dialog) { return checkDialog(Dialog); });
        QTest::keyClick(keyTarget(front), Qt::Key(Letter.unicode()), Qt::AltModifier);
        if (clicked)
            (void)QTest::qWaitFor([&] { return clicked->count() > 0; }, 1000);
        if (front)
            menus << menuBarsInUse(front);
        for (const QPointer<QWidget> &p : dismiss.popups)
            if (p)
                menus << p->objectName();
        wrong += dismiss.faults;
    }
    if (!menus.isEmpty())
        wrong << QStringLiteral("%1: opened the menu %2").arg(what, menus.join(QStringLiteral(", ")));
    if (clicked) {
        if (clicked->count() != 1)
            wrong << QStringLiteral("%1: the button was pressed %2 times").arg(what).arg(clicked->count());
    } else if (Fields.size() == 1 && f.Tab >= 0) {
        auto *tabs = qobject_cast<QTabBar *>(f.Target.data());
        if (tabs && tabs->currentIndex() != f.Tab)
            wrong << QStringLiteral("%1: the page %2 is not shown").arg(what, f.Caption);
    } else if (Fields.size() == 1 && f.Target) {
        auto *group = qobject_cast<QGroupBox *>(f.Target.data());
        QWidget *focus = QApplication::focusWidget();
        const bool reached = focus && (focus == f.Target || f.Target->isAncestorOf(focus) || f.Target->focusProxy() == focus);
        if (!(group && group->isCheckable()) && !reached)
            wrong << QStringLiteral("%1: the focus is in %2, not in its field %3")
                         .arg(what, focus ? describe(focus) : QStringLiteral("nothing"), describe(f.Target));
    } else {
        QWidget *focus = QApplication::focusWidget();
        bool reached = false;
        for (const TLetterField &g : Fields)
            reached = reached || (g.Target && focus && (focus == g.Target || g.Target->isAncestorOf(focus)));
        if (!reached)
            wrong << QStringLiteral("%1: the focus came to none of them").arg(what);
    }
    closeMenus();
    return wrong;
}

// A letter the window holds in several places: each press of Alt and the letter takes the
// keyboard to the next of them (the focus to a button or a control, a menu open), pressing
// nothing, until every one was reached; the next press comes back to the first.
QStringList TestGestures::checkLetterTurns(QWidget *Front, QChar Letter, const QList<QPointer<QToolButton>> &Buttons,
                                           const QList<TLetterField> &Fields, const QList<QPointer<QAction>> &Menus)
{
    struct TPlace {
        QString Name;
        std::function<bool()> Reached;
    };
    QList<TPlace> places;
    std::vector<std::unique_ptr<QSignalSpy>> runs;
    for (const QPointer<QToolButton> &b : Buttons) {
        places << TPlace{b->defaultAction() ? b->defaultAction()->text() : b->text(),
                         [b] { return b && !QApplication::activePopupWidget() && QApplication::focusWidget() == b; }};
        runs.push_back(runsOf(b));
    }
    for (const TLetterField &f : Fields) {
        places << TPlace{f.Caption, [f] {
                             QWidget *focus = QApplication::focusWidget();
                             if (!f.Target || QApplication::activePopupWidget())
                                 return false;
                             if (auto *tabs = qobject_cast<QTabBar *>(f.Target.data()))
                                 return tabs->currentIndex() == f.Tab;
                             return focus && (focus == f.Target || f.Target->isAncestorOf(focus) || f.Target->focusProxy() == focus);
                         }};
        if (auto *button = qobject_cast<QAbstractButton *>(f.Target.data()))
            runs.push_back(std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked));
    }
    for (const QPointer<QAction> &m : Menus)
        places << TPlace{m->text(), [m] { return m && QApplication::activePopupWidget() == m->menu<QMenu *>(); }};
    QStringList names;
    for (const TPlace &p : places)
        names << p.Name;
    const QString what = QStringLiteral("Alt+%1 (%2)").arg(Letter, names.join(QStringLiteral(", ")));
    ++FRoads[QStringLiteral("places taking turns by their letter")];
    const QPointer<QWidget> front(Front);
    QStringList wrong;
    QList<int> reached;
    {
        TDismisser dismiss(front->window(), [this](QWidget *Dialog) { return checkDialog(Dialog); });
        dismiss.KeepMenus = true;
        auto at = [&] {
            for (int i = 0; i < places.size(); ++i)
                if (places[i].Reached())
                    return i;
            return -1;
        };
        for (int press = 0; press <= places.size() && front; ++press) {
            QWidget *to = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : keyTarget(front);
            QTest::keyClick(to, Qt::Key(Letter.unicode()), Qt::AltModifier);
            const int last = reached.isEmpty() ? -1 : reached.last();
            int now = -1;
            if (!QTest::qWaitFor([&] { return (now = at()) >= 0 && now != last; }, 2000)) {
                wrong << QStringLiteral("%1: press %2 reached %3").arg(what).arg(press + 1).arg(now >= 0 ? places[now].Name : QStringLiteral("nothing"));
                break;
            }
            reached << now;
        }
        wrong += dismiss.faults;
        if (!dismiss.windows.isEmpty())
            wrong << QStringLiteral("%1: opened %2").arg(what, dismiss.windows.join(QStringLiteral(", ")));
    }
    if (wrong.isEmpty()) {
        const QList<int> first = reached.mid(0, places.size());
        if (QSet<int>(first.cbegin(), first.cend()).size() != places.size())
            wrong << QStringLiteral("%1: the presses did not reach every place").arg(what);
        else if (reached.last() != reached.first())
            wrong << QStringLiteral("%1: the press after the last did not come back to %2").arg(what, places[reached.first()].Name);
    }
    for (const auto &spy : runs)
        if (spy->count() != 0)
            wrong << QStringLiteral("%1: a place was pressed").arg(what);
    closeMenus();
    return wrong;
}

QStringList TestGestures::checkOwnMenuLetter(QWidget *Front, QChar Letter, const QList<QPointer<QAction>> &Menus)
{
    QList<QWidget *> menus;
    QStringList captions;
    for (const QPointer<QAction> &a : Menus)
        if (a) {
            menus << a->menu<QMenu *>();
            captions << a->text();
        }
    ++FRoads[QStringLiteral("own menu by its letter")];
    QTest::keyClick(keyTarget(Front), Qt::Key(Letter.unicode()), Qt::AltModifier);
    QStringList wrong;
    if (!QTest::qWaitFor([&] { return menus.contains(QApplication::activePopupWidget()); }))
        wrong << QStringLiteral("Alt+%1 did not open the window's menu %2").arg(Letter).arg(captions.join(QStringLiteral(" or ")));
    closeMenus();
    return wrong;
}

// F10 takes the keys into the menu bar, where the menu's letter (pressed again while another menu
// with the letter is marked) marks it and Down opens it.
QStringList TestGestures::checkMenuKey(QWidget *Front, QMenuBar *Bar, QAction *Menu)
{
    const QChar l = mnemonicOf(Menu->text());
    const QString what = QStringLiteral("F10, %1 (%2)").arg(l, Menu->text());
    ++FRoads[menuOwnedBy(Menu->menu<QMenu *>(), Front) ? QStringLiteral("own menu by F10") : QStringLiteral("main menu by F10")];
    QTest::keyClick(keyTarget(Front), Qt::Key_F10);
    if (!QTest::qWaitFor([&] { return Bar->hasFocus() && Bar->activeAction(); }, 2000)) {
        closeMenus();
        return {what + QStringLiteral(": F10 took no menu bar")};
    }
    for (int i = 0; i < Bar->actions().size() && Bar->activeAction() != Menu && !QApplication::activePopupWidget(); ++i)
        QTest::keyClick(Bar, Qt::Key(l.unicode()));
    if (!QApplication::activePopupWidget() && Bar->activeAction() == Menu)
        QTest::keyClick(Bar, Qt::Key_Down);
    const bool opened = QTest::qWaitFor([&] { return QApplication::activePopupWidget() == Menu->menu<QMenu *>(); }, 2000);
    const QString shown = QApplication::activePopupWidget() ? describe(QApplication::activePopupWidget()) : QStringLiteral("none");
    closeMenus();
    if (!opened)
        return {what + QStringLiteral(": opened ") + shown};
    return {};
}

void TestGestures::activateFront(const QPointer<QWidget> &Front)
{
    if (!Front)
        return;
    TfrmMain *main = FHost.Main.get();
    if (Front->window() == main && Front != main) {
        main->activateWindow();
        main->mdiArea->setActiveSubWindow(main->SubWindowOf(Front));
    } else {
        Front->window()->activateWindow();
    }
    (void)QTest::qWaitFor([&] { return !Front || QApplication::activeWindow() == Front->window(); });
    // The focus stays where the keys left it in the window (the main menu bar after a menu
    // closed, say); in another window it comes to one of this window's controls.
    if (!Front)
        return;
    QWidget *f = QApplication::focusWidget();
    if (auto *bar = qobject_cast<QMenuBar *>(f))
        QTest::keyClick(bar, Qt::Key_Escape);
    f = QApplication::focusWidget();
    if (!f || f->window() != Front->window() || (Front->window() == main && Front != main && !Front->isAncestorOf(f)))
        (Front->focusWidget() ? Front->focusWidget() : Front.data())->setFocus();
}

QWidget *TestGestures::keyTarget(const QPointer<QWidget> &Front) const
{
    QWidget *f = QApplication::focusWidget();
    return f && Front && f->window() == Front->window() ? f : Front.data();
}

QStringList TestGestures::checkWindowKeys(QWidget *Front)
{
    // The window stands as the user sees it before the first key.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // The letters come last: the window's closing letter is among them.
    const QPointer<QWidget> front(Front);
    QStringList wrong = checkPageKeys(Front);
    if (front)
        wrong += checkBarStops(Front);
    if (front)
        wrong += checkLetters(Front);
    return wrong;
}

QStringList TestGestures::checkDialog(QWidget *Dialog)
{
    // A dialog of the program's own, once per kind, and not one a dialog opens in turn.
    const QString kind = QString::fromLatin1(Dialog->metaObject()->className());
    if (FInDialog || !(kind.startsWith(QLatin1String("Tfrm")) || kind.startsWith(QLatin1String("Tkv"))) || FDialogsSeen.contains(kind))
        return {};
    FDialogsSeen << kind;
    FInDialog = true;
    QStringList wrong;
    for (const QString &w : checkWindowKeys(Dialog))
        wrong << QStringLiteral("in the dialog %1: %2").arg(kind, w);
    FInDialog = false;
    return wrong;
}

// Ctrl+PgDn and Ctrl+PgUp, pressed where the focus is, show the next and the previous page of the
// window's page control (the pages the window shows).
QStringList TestGestures::checkPageKeys(QWidget *Front)
{
    QTabWidget *pages = pageControlOf(Front);
    if (!pages || !pages->isVisible())
        return {};
    QList<int> shown;
    for (int i = 0; i < pages->count(); ++i)
        if (pages->isTabVisible(i) && pages->isTabEnabled(i))
            shown << i;
    if (shown.size() < 2)
        return {};
    activateFront(Front);
    const QPointer<QWidget> front(Front);
    const int was = pages->currentIndex();
    const int at = std::max(0, int(shown.indexOf(was)));
    const bool forward = at + 1 < shown.size();
    const int to = shown[forward ? at + 1 : at - 1];
    QStringList wrong;
    ++FRoads[QStringLiteral("pages by Ctrl+PgUp/PgDn")];
    QTest::keyClick(keyTarget(front), forward ? Qt::Key_PageDown : Qt::Key_PageUp, Qt::ControlModifier);
    if (!QTest::qWaitFor([&] { return pages->currentIndex() == to; }, 2000))
        wrong << QStringLiteral("Ctrl+%1 shows the page %2, not %3")
                     .arg(forward ? QStringLiteral("PgDn") : QStringLiteral("PgUp"), pages->tabText(pages->currentIndex()), pages->tabText(to));
    if (!front)
        return wrong;
    activateFront(front);
    QTest::keyClick(keyTarget(front), forward ? Qt::Key_PageUp : Qt::Key_PageDown, Qt::ControlModifier);
    if (front && !QTest::qWaitFor([&] { return pages->currentIndex() == was; }, 2000))
        wrong << QStringLiteral("Ctrl+%1 does not go back to the page %2")
                     .arg(forward ? QStringLiteral("PgUp") : QStringLiteral("PgDn"), pages->tabText(was));
    return wrong;
}

// The buttons of the window's tool bars that carry no letter are reached by Tab (the bar is a stop
// of the Tab order, its arrow keys move among its buttons) and run by Enter as by a click.
QStringList TestGestures::checkBarStops(QWidget *Front, QWidget *Within)
{
    QStringList wrong;
    const QPointer<QWidget> front(Front);
    for (QToolBar *tb : Front->findChildren<QToolBar *>()) {
        if (!front)
            break;
        const QPointer<QToolBar> bar(tb);
        if (tb->window() != Front->window() || !tb->isVisible() || qobject_cast<QMainWindow *>(tb->parentWidget()))
            continue;
        if (Within && !Within->isAncestorOf(tb))
            continue;
        for (QAction *a : tb->actions()) {
            if (!front || !bar)
                break;
            const QPointer<QToolButton> b = qobject_cast<QToolButton *>(bar->widgetForAction(a));
            if (!b || !b->isVisible() || !b->isEnabled() || !captionLetter(b).isNull())
                continue;
            const QString what = QStringLiteral("%1's button %2").arg(bar->objectName(), a->toolTip().isEmpty() ? a->text() : a->toolTip());
            activateFront(front);
            if (!reachBarByTab(Front, bar)) {
                wrong << QStringLiteral("Tab does not reach the tool bar %1").arg(bar->objectName());
                break;
            }
            for (int i = 0; i < 2 * bar->actions().size() && b && QApplication::focusWidget() != b; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
            if (!b || QApplication::focusWidget() != b) {
                wrong << what + QStringLiteral(": the arrow keys do not reach it");
                continue;
            }
            ++FRoads[QStringLiteral("tool button by Tab and Enter")];
            std::unique_ptr<QSignalSpy> runs = runsOf(b);
            {
                TDismisser dismiss(front->window(), [this](QWidget *Dialog) { return checkDialog(Dialog); });
                QTest::keyClick(b, Qt::Key_Return);
                wrong += dismiss.faults;
            }
            if (runs->count() != 1)
                wrong << what + QStringLiteral(": Enter ran it %1 times").arg(runs->count());
            closeMenus();
        }
    }
    return wrong;
}

// Tab (or Shift+Tab) from the nearest control of the window's Tab order that leaves Tab to the
// window, before (after) the bar, reaches the bar.
bool TestGestures::reachBarByTab(QWidget *Front, QToolBar *Bar)
{
    QWidget *scope = Front;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(Front->parentWidget()))
        scope = sub;
    QToolButton *stop = nullptr;
    for (QAction *a : Bar->actions())
        if (auto *b = qobject_cast<QToolButton *>(Bar->widgetForAction(a)); b && tabStopIn(b, scope))
            stop = b;
    if (!stop)
        return false;
    auto inBar = [Bar] {
        QWidget *f = QApplication::focusWidget();
        return f && f->parentWidget() == Bar && qobject_cast<QToolButton *>(f);
    };
    for (const bool back : {false, true}) {
        // The nearest stop before (after) the bar's that leaves Tab to the window.
        QWidget *from = stop;
        for (int i = 0; i < 10000; ++i) {
            from = back ? from->nextInFocusChain() : from->previousInFocusChain();
            if (!from || from == stop)
                break;
            if (tabStopIn(from, scope) && from->parentWidget() != Bar) {
                if (takesTab(from))
                    from = nullptr;
                break;
            }
        }
        if (!from || from == stop)
            continue;
        from->setFocus(Qt::OtherFocusReason);
        if (!QTest::qWaitFor([&] { return QApplication::focusWidget() == from || from->isAncestorOf(QApplication::focusWidget()); }, 1000))
            continue;
        for (int i = 0; i < 30 && !inBar(); ++i) {
            QWidget *f = QApplication::focusWidget();
            if (!f || takesTab(f))
                break;
            QTest::keyClick(f, back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        }
        if (inBar())
            return true;
    }
    return false;
}

void TestGestures::letterOfAButtonAndTheWindowsMenuPressesTheButton_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("list");   // the window's list, a row of it selected; none: its first field
    QTest::addColumn<bool>("menuFirst"); // its menu opened by F10 and the letter before
    for (const bool menuFirst : {false, true}) {
        const char *how = menuFirst ? ", its menu opened first" : "";
        QTest::addRow("user list%s", how) << "actAdminUser" << "lstObject" << menuFirst;
        QTest::addRow("tablespace list%s", how) << "actAdminStorage" << "lstTbs" << menuFirst;
        QTest::addRow("SQL window%s", how) << "actViewSQL" << "" << menuFirst;
    }
}

// In the list windows and the SQL window the tool button 開く(&O) and the window's own menu share
// their letter: Alt+O presses the button at once (a press never only moves the focus), and the
// window's menu opens by the menu bar's own road, F10 and the letter.
void TestGestures::letterOfAButtonAndTheWindowsMenuPressesTheButton()
{
    QFETCH(QString, command);
    QFETCH(QString, list);
    QFETCH(bool, menuFirst);
    KvDialogAnswers answers(IDNO);
    QVERIFY(KvRunWindowCommand(command, FHost.Form));
    QWidget *front = FHost.Main->ActiveChild();
    QVERIFY(front);
    QWidget *field = nullptr;
    if (!list.isEmpty()) {
        auto *rows = front->findChild<QTreeWidget *>(list);
        QVERIFY(rows);
        QTRY_VERIFY(rows->topLevelItemCount() > 0);
        rows->setCurrentItem(rows->topLevelItem(0));
        QVERIFY(rows->topLevelItem(0)->isSelected());
        field = rows;
    } else {
        field = front->focusWidget() ? front->focusWidget() : front->nextInFocusChain();
    }
    QAction *open = front->findChild<QAction *>(QStringLiteral("actOpen"));
    QVERIFY(open);
    QTRY_VERIFY(open->isEnabled());
    QToolButton *button = nullptr;
    for (QToolButton *b : front->findChildren<QToolButton *>())
        if (b->defaultAction() == open && b->isVisible())
            button = b;
    QVERIFY(button);
    QAction *menuItem = nullptr;
    for (QAction *a : FHost.Main->menuBar()->actions())
        if (auto *m = a->menu<QMenu *>(); m && a->isVisible() && menuOwnedBy(m, front) && mnemonicOf(a->text()) == QLatin1Char('O'))
            menuItem = a;
    QVERIFY(menuItem);
    FHost.Main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FHost.Main.get()));
    field->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), field);
    QSignalSpy opened(open, &QAction::triggered);
    if (menuFirst) {
        // F10 marks the menu bar; the letter then opens the window's menu, nothing runs.
        QTest::keyClick(field, Qt::Key_F10);
        QTRY_VERIFY(FHost.Main->menuBar()->activeAction());
        QTest::keyClick(FHost.Main->menuBar(), Qt::Key_O);
        QTRY_COMPARE(QApplication::activePopupWidget(), static_cast<QWidget *>(menuItem->menu<QMenu *>()));
        QCOMPARE(opened.count(), 0);
        closeMenus();
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), field);
    }
    {
        TDismisser dismiss(FHost.Main.get());
        QTest::keyClick(field, Qt::Key_O, Qt::AltModifier);
        QTRY_COMPARE(opened.count(), 1);
        QVERIFY(QApplication::activePopupWidget() != menuItem->menu<QMenu *>());
    }
}

void TestGestures::letterOfADisabledButtonIsTheMainMenus_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("runs"); // 実行 can run: the window is given something to run
    QTest::newRow("script window, nothing to run") << "actViewScript" << false;
    QTest::newRow("script window, a script queued") << "actViewScript" << true;
    QTest::newRow("SQL window, no statement") << "actViewSQL" << false;
    QTest::newRow("SQL window, a statement") << "actViewSQL" << true;
}

// The script window's and the SQL window's 実行(&E) shares its letter with the main menu's
// 編集(&E): while 実行 can run, Alt+E runs it and the main menu stays shut; while it cannot, the
// letter is the main menu's and opens 編集, and 実行 does not run.
void TestGestures::letterOfADisabledButtonIsTheMainMenus()
{
    QFETCH(QString, command);
    QFETCH(bool, runs);
    KvDialogAnswers answers(IDNO);
    QVERIFY(KvRunWindowCommand(command, FHost.Form));
    QWidget *front = FHost.Main->ActiveChild();
    QVERIFY(front);
    QCOMPARE(front->metaObject()->className(), command == QLatin1String("actViewSQL") ? "TfrmSQL" : "TfrmExecScript");
    auto *exec = front->findChild<QAction *>(QStringLiteral("actExec"));
    QVERIFY(exec);
    QCOMPARE(mnemonicOf(exec->text()), QLatin1Char('E'));
    if (runs) {
        if (auto *sql = qobject_cast<TfrmSQL *>(front)) {
            sql->txtSQL->setText(QStringLiteral("SELECT 1"));
        } else {
            const QString file = FData.filePath(QStringLiteral("letter.sql"));
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("SELECT 1;\n");
            f.close();
            qobject_cast<TfrmExecScript *>(front)->AddFiles({file});
        }
    }
    QTRY_COMPARE(exec->isEnabled(), runs);
    QMenu *edit = editMenuOf(FHost.Main.get());
    QVERIFY(edit);
    FHost.Main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FHost.Main.get()));
    QWidget *field = front->focusWidget() ? front->focusWidget() : front->nextInFocusChain();
    field->setFocus();
    QTRY_VERIFY(QApplication::focusWidget() && front->isAncestorOf(QApplication::focusWidget()));
    QSignalSpy ran(exec, &QAction::triggered);
    QList<QPointer<QWidget>> menus;
    {
        TDismisser dismiss(FHost.Main.get());
        dismiss.KeepMenus = true;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::AltModifier);
        if (runs) {
            QTRY_COMPARE(ran.count(), 1);
            QVERIFY(!QApplication::activePopupWidget());
            QCOMPARE(menuBarsInUse(front), QStringList());
        } else {
            QTRY_COMPARE(QApplication::activePopupWidget(), static_cast<QWidget *>(edit));
            QCOMPARE(ran.count(), 0);
        }
    }
    closeMenus();
}

// The import dialog's 取込(&I) answers Alt+I once an older version's saved connection is selected
// (nothing before), and imports it; 終了(&X) answers Alt+X.
void TestGestures::buttonLettersOfTheImportDialog()
{
    FHost.Stop();
    FHost.StartMain();
    {
        TkvRegistry older(QStringLiteral("Marlowen"), QStringLiteral("KVP"));
        QVERIFY(older.OpenKey(QStringLiteral("DATABASE\\OLD"), true));
        older.WriteString(QStringLiteral("UserID"), QStringLiteral("gest_old"));
        older.WriteString(QStringLiteral("Database"), QStringLiteral("db"));
        older.WriteString(QStringLiteral("Host"), QStringLiteral("h"));
        older.WriteString(QStringLiteral("Port"), QStringLiteral("5432"));
        older.WriteString(QStringLiteral("Schema"), QStringLiteral("public"));
        older.CloseKey();
        older.Flush();
    }
    KvDialogAnswers answers; // "接続情報を取り込みました。"
    auto imported = [] {
        for (const TkvSavedConnection &c : LoadSavedConnections())
            if (c.UserID == QStringLiteral("gest_old"))
                return true;
        return false;
    };
    QVERIFY(!imported());
    // The user presses the letters with the dialog in front; Select picks the row first.
    auto press = [](bool Select, QList<Qt::Key> Keys, bool *StayedOpen) {
        KvOnModal<TfrmConnection>([=](TfrmConnection *dlg) {
            QVERIFY(QTest::qWaitFor([dlg] { return QApplication::activeWindow() == dlg; }));
            dlg->lstUserID->setFocus();
            if (Select)
                dlg->lstUserID->topLevelItem(0)->setSelected(true);
            for (const Qt::Key k : Keys) {
                if (!dlg->isVisible())
                    *StayedOpen = false;
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dlg, k, Qt::AltModifier);
            }
            // A dialog the keys left open is closed, so that the fault fails the test.
            if (dlg->isVisible())
                dlg->reject();
        });
    };
    QList<TkvSavedConnection> list = LoadSavedConnections();
    bool stayedOpen = true;
    press(false, {Qt::Key_I, Qt::Key_X}, &stayedOpen);
    QVERIFY(!TfrmConnection::ShowWindow(list));
    QVERIFY(stayedOpen); // Alt+I with nothing selected left it open for Alt+X
    QVERIFY(!imported());
    press(true, {Qt::Key_I}, &stayedOpen);
    QVERIFY(TfrmConnection::ShowWindow(list));
    QVERIFY(imported());
}

// The edit commands of the 編集 menu opened with Alt+E are those of the control that had the
// focus: the menu bar taking the focus for its menu changes nothing.
void TestGestures::editMenuByKeyActsOnTheFocusedControl_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<QStringList>("disabled");
    // For a cell typed into: where the caret stands when すべて選択 runs ("end", "inside", or
    // "part" of the text selected), and whether Ctrl+A runs it rather than the menu's letter.
    QTest::addColumn<QString>("caret");
    QTest::addColumn<bool>("ctrlA");
    QTest::newRow("editor") << "editor"
                            << QStringList{"actEditUndo", "actEditCut", "actEditCopy", "actEditSelectAll", "actEditFind",
                                           "actEditReplace", "actEditJump", "actEditFormat", "actEditComment",
                                           "actEditMacroSave"}
                            << QStringList{"actEditUpperCase", "actEditOpen", "actEditMacroExec"} << QString() << false;
    QTest::newRow("grid") << "grid" << QStringList{"actEditCopy", "actEditSelectAll", "actEditRename"}
                          << QStringList{"actEditFind", "actEditReplace", "actEditFormat", "actEditComment"} << QString()
                          << false;
    const QStringList typedOn{"actEditCopy", "actEditSelectAll"};
    const QStringList typedOff{"actEditFind", "actEditFormat", "actEditComment"};
    for (const bool ctrlA : {false, true}) {
        const char *by = ctrlA ? "by Ctrl+A" : "by the menu";
        QTest::addRow("grid, its cell typed into, caret at the end, %s", by)
            << "typed" << typedOn << typedOff << "end" << ctrlA;
        QTest::addRow("grid, its cell typed into, caret inside, %s", by)
            << "typed" << typedOn << typedOff << "inside" << ctrlA;
        QTest::addRow("grid, its cell typed into, part selected, %s", by)
            << "typed" << typedOn << typedOff << "part" << ctrlA;
    }
    QTest::newRow("object list") << "list" << QStringList{"actEditCopy", "actEditSelectAll", "actEditRename", "actEditCut"}
                                 << QStringList{"actEditFind", "actEditFormat", "actEditComment"} << QString() << false;
}

void TestGestures::editMenuByKeyActsOnTheFocusedControl()
{
    QFETCH(QString, control);
    QFETCH(QStringList, enabled);
    QFETCH(QStringList, disabled);
    QFETCH(QString, caret);
    QFETCH(bool, ctrlA);
    KvDialogAnswers answers(IDNO);
    TfrmMain *main = FHost.Main.get();
    QWidget *focus = nullptr;
    if (control == QLatin1String("list")) {
        QVERIFY(FHost.ShowList(QStringLiteral("public")));
        QVERIFY(FHost.SelectRows({QStringLiteral("gest_a")}));
        focus = FHost.Form->lstObject;
    } else if (control == QLatin1String("grid") || control == QLatin1String("typed")) {
        // A table's data page with its records.
        QCOMPARE(FDb->exec(QStringLiteral("INSERT INTO gest_a VALUES (1), (2) ON CONFLICT DO NOTHING")), QString());
        auto *table = FHost.Open<TkvForm>(otTable, QStringLiteral("public"), QStringLiteral("gest_a"), omData);
        QVERIFY(table);
        QTRY_VERIFY((focus = table->findChild<TkvDBGridV *>()) && focus->isVisible());
    } else {
        // The query of a new view, in an editor the user may change.
        QVERIFY(KvRunWindowCommand(QStringLiteral("new:47"), FHost.Form));
        auto *memo = FHost.Main->ActiveChild()->findChild<TkvMemo *>(QStringLiteral("txtSource"));
        QVERIFY(memo && memo->isVisible() && !memo->isReadOnly());
        memo->setText(QStringLiteral("SELECT id FROM gest_a"));
        focus = memo;
    }
    main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(main));
    focus->setFocus();
    // A grid may hand the focus on to its cell editor: that is the control then.
    QTRY_VERIFY(QApplication::focusWidget() == focus || focus->isAncestorOf(QApplication::focusWidget()));
    focus = QApplication::focusWidget();
    TkvCustomDBGrid *grid = TkvCustomDBGrid::Of(focus);
    QString typed;
    int typedRecord = 0;
    if (control == QLatin1String("typed")) {
        // The cell's editor open with text typed in it, the caret left where the row puts it.
        QVERIFY(grid && focus == grid->InplaceEditor());
        QLineEdit *cell = grid->InplaceEditor();
        QVERIFY(!cell->isReadOnly());
        QTest::keyClicks(focus, QStringLiteral("78"));
        QVERIFY(grid->EditingCell());
        if (caret == QLatin1String("inside"))
            QTest::keyClick(focus, Qt::Key_Left);
        else if (caret == QLatin1String("part")) {
            QTest::keyClick(focus, Qt::Key_Left);
            QTest::keyClick(focus, Qt::Key_End, Qt::ShiftModifier);
        }
        QCOMPARE(cell->hasSelectedText(), caret == QLatin1String("part"));
        QCOMPARE(cell->cursorPosition() == cell->text().length(), caret != QLatin1String("inside"));
        typed = cell->text();
        typedRecord = grid->DataSet()->RecNo();
    }
    // Cells typed into take the text back to the server only when moving on; what moved is
    // put back for the other rows.
    auto restore = qScopeGuard([&] {
        if (!typed.isEmpty())
            FDb->exec(QStringLiteral("DELETE FROM gest_a WHERE id = %1; INSERT INTO gest_a VALUES (1), (2) "
                                     "ON CONFLICT DO NOTHING")
                          .arg(typed.toInt()));
    });
    if (ctrlA) {
        QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
    } else {
        QMenu *edit = nullptr;
        for (QAction *a : main->menuBar()->actions())
            if (a->text() == QStringLiteral("編集(&E)"))
                edit = a->menu<QMenu *>();
        QVERIFY(edit);
        QTest::keyClick(focus, Qt::Key_E, Qt::AltModifier);
        QTRY_COMPARE(QApplication::activePopupWidget(), static_cast<QWidget *>(edit));
        QStringList wrong;
        for (const QString &n : enabled)
            if (!main->Action(n)->isEnabled())
                wrong << n + QStringLiteral(" is off");
        for (const QString &n : disabled)
            if (main->Action(n)->isEnabled())
                wrong << n + QStringLiteral(" is on");
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
        // A command chosen from the menu by its letter acts on that control too: the editor's text,
        // the list's rows are all selected.
        QTest::keyClick(edit, Qt::Key_L); // すべて選択(&L)
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QTRY_COMPARE(QApplication::focusWidget(), focus);
    }
    if (auto *memo = qobject_cast<TkvMemo *>(focus))
        QCOMPARE(memo->selectedText(), memo->text());
    else if (auto *list = qobject_cast<TkvListView *>(focus))
        QCOMPARE(list->selectedItems().size(), list->topLevelItemCount());
    if (control == QLatin1String("typed") && caret != QLatin1String("end")) {
        // The cell's text, not the records.
        QVERIFY(!grid->InplaceEditor()->text().isEmpty());
        QCOMPARE(grid->InplaceEditor()->selectedText(), grid->InplaceEditor()->text());
        QCOMPARE(grid->Bookmarks().Count(), 0);
        // Nothing typed stays behind.
        QTest::keyClick(focus, Qt::Key_Escape);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(grid->DataSet()->State(), dsBrowse);
    } else if (control == QLatin1String("typed")) {
        // Every record from the first, columns all; the typed value kept in its row.
        TkvQuery *data = grid->DataSet();
        QCOMPARE(data->RecNo(), 1);
        QVERIFY(data->RecordCount() > 1);
        QCOMPARE(grid->Bookmarks().Count(), data->RecordCount());
        for (int field = 0; field < grid->FieldCount(); ++field)
            QVERIFY(grid->IsCellHighlighted(data->RecordCount() - 1, field));
        QCOMPARE(data->RowAsString(typedRecord - 1, 0), typed);
    }
}

// On the object list, whose own paste takes the objects copied there, 貼り付け is off with nothing
// on the clipboard and nothing copied, and on once objects are copied (the clipboard empty).
void TestGestures::pasteOnTheObjectListFollowsTheCopiedObjects()
{
    TfrmMain *main = FHost.Main.get();
    QAction *paste = main->Action(QStringLiteral("actEditPaste"));
    QVERIFY(FHost.ShowList(QStringLiteral("public")));
    QVERIFY(FHost.SelectRows({QStringLiteral("gest_a")}));
    TkvListView *list = FHost.Form->lstObject;
    main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(main));
    list->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(list));
    CopyObjectList.clear();
    QGuiApplication::clipboard()->clear();
    QTRY_VERIFY(!paste->isEnabled());
    // The list's own copy of the selected object.
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(CopyObjectList.size(), size_t(1));
    QCOMPARE(CopyObjectList.front().ObjectName, QStringLiteral("gest_a"));
    QGuiApplication::clipboard()->clear();
    QTRY_VERIFY(paste->isEnabled());
    CopyObjectList.clear();
    QTRY_VERIFY(!paste->isEnabled());
}

// 名前の変更 of the 編集 menu, chosen by its letter after Alt+E or run while a list of objects has
// the focus, starts the rename F2 starts on the selected row: the row's caption opens for
// editing and the name typed there renames the object on the server. On a row whose object
// cannot be renamed (not of the logon schema) the command, on as always, starts nothing.
void TestGestures::renameFromTheEditMenuStartsTheListsRename_data()
{
    QTest::addColumn<QString>("window"); // the connection window's object list, or the user list
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("start"); // "letter": Alt+E H; "action": the command itself; "F2": the list's key
    QTest::addColumn<QString>("renamed"); // true on the server after the rename; empty: none starts
    const QString table = QStringLiteral("SELECT to_regclass('public.gest_ren_t_x') IS NOT NULL");
    const QString trigger = QStringLiteral("SELECT count(*) = 1 FROM pg_trigger WHERE tgname = 'gest_ren_trg_x'"
                                           " AND tgrelid = 'public.gest_ren_t'::regclass");
    const QString schema = QStringLiteral("SELECT count(*) = 1 FROM pg_namespace WHERE nspname = 'gest_other_x'");
    QTest::newRow("table, Alt+E H") << "objects" << "public" << "TABLE" << "gest_ren_t" << "letter" << table;
    QTest::newRow("table, the action") << "objects" << "public" << "TABLE" << "gest_ren_t" << "action" << table;
    QTest::newRow("table, F2") << "objects" << "public" << "TABLE" << "gest_ren_t" << "F2" << table;
    QTest::newRow("trigger, Alt+E H") << "objects" << "public" << "TRIGGER" << "gest_ren_trg" << "letter" << trigger;
    QTest::newRow("trigger, the action") << "objects" << "public" << "TRIGGER" << "gest_ren_trg" << "action" << trigger;
    QTest::newRow("another schema's table") << "objects" << "gest_other" << "TABLE" << "gest_o" << "letter" << QString();
    QTest::newRow("user list's schema, Alt+E H") << "users" << QString() << QString() << "gest_other" << "letter" << schema;
    QTest::newRow("user list's schema, F2") << "users" << QString() << QString() << "gest_other" << "F2" << schema;
}

void TestGestures::renameFromTheEditMenuStartsTheListsRename()
{
    QFETCH(QString, window);
    QFETCH(QString, schema);
    QFETCH(QString, kind);
    QFETCH(QString, caption);
    QFETCH(QString, start);
    QFETCH(QString, renamed);
    const QString drop = QStringLiteral("DROP SCHEMA IF EXISTS gest_other, gest_other_x CASCADE;"
                                        "DROP TABLE IF EXISTS gest_ren_t, gest_ren_t_x;"
                                        "DROP FUNCTION IF EXISTS gest_ren_f();");
    QCOMPARE(FDb->exec(drop + QStringLiteral(
                                  "CREATE TABLE gest_ren_t (id int);"
                                  "CREATE FUNCTION gest_ren_f() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;"
                                  "CREATE TRIGGER gest_ren_trg BEFORE INSERT ON gest_ren_t FOR EACH ROW EXECUTE FUNCTION gest_ren_f();"
                                  "CREATE SCHEMA gest_other; CREATE TABLE gest_other.gest_o (id int);")),
             QString());
    // The tree shows the schemas there are when the window opens.
    FHost.Stop();
    FHost.Start(*FDb, QStringLiteral("public"), QSize(1100, 760));
    TfrmMain *main = FHost.Main.get();
    QAction *rename = main->Action(QStringLiteral("actEditRename"));
    TkvListView *list = nullptr;
    if (window == QLatin1String("users")) {
        KvDialogAnswers quiet;
        QVERIFY(KvRunWindowCommand(QStringLiteral("actAdminUser"), FHost.Form));
        TfrmUserList *users = FHost.Windows<TfrmUserList>().value(0);
        QVERIFY(users);
        users->pagUsrList->setCurrentWidget(users->tabSchema);
        list = users->lstObject;
        QTRY_VERIFY(KvListRow(list, caption));
        list->clearSelection();
    } else {
        QVERIFY(FHost.ShowList(schema, kind));
        list = FHost.Form->lstObject;
    }
    QTreeWidgetItem *row = KvListRow(list, caption);
    QVERIFY2(row, qPrintable(KvListCaptions(list).join(QLatin1Char(','))));
    list->clearSelection();
    list->setCurrentItem(row);
    QVERIFY(row->isSelected());
    main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(main));
    list->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(list));
    // 名前の変更 is on wherever the focus is.
    QTRY_VERIFY(rename->isEnabled());
    QWidget *front = FHost.Main->ActiveChild();
    const int frames = FHost.Frames();
    if (start == QLatin1String("F2")) {
        QTest::keyClick(list, Qt::Key_F2);
    } else if (start == QLatin1String("letter")) {
        QMenu *edit = nullptr;
        for (QAction *a : main->menuBar()->actions())
            if (a->text() == QStringLiteral("編集(&E)"))
                edit = a->menu<QMenu *>();
        QVERIFY(edit);
        QTest::keyClick(list, Qt::Key_E, Qt::AltModifier);
        QTRY_COMPARE(QApplication::activePopupWidget(), static_cast<QWidget *>(edit));
        QTest::keyClick(edit, Qt::Key_H); // 名前の変更(&H)
        QTRY_VERIFY(!QApplication::activePopupWidget());
    } else {
        rename->trigger();
    }
    if (renamed.isEmpty()) {
        QVERIFY(!FHost.Form->CaptionEditing());
        for (QLineEdit *e : list->viewport()->findChildren<QLineEdit *>())
            QVERIFY(!e->isVisible());
        QCOMPARE(FDb->exec(drop), QString());
        return;
    }
    // The caption of the row opens for editing, as on F2.
    QLineEdit *editor = nullptr;
    QTRY_VERIFY((editor = qobject_cast<QLineEdit *>(QApplication::focusWidget())) && list->isAncestorOf(editor));
    QCOMPARE(editor->text(), caption);
    editor->setText(caption + QStringLiteral("_x"));
    {
        KvDialogAnswers shown;
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(KvListRow(list, caption + QStringLiteral("_x")));
        QVERIFY2(shown.requests.isEmpty(), qPrintable(shown.texts.join(QLatin1Char('|'))));
    }
    // The Enter that ended the edit did only that: no object's window opened.
    QCOMPARE(FHost.Frames(), frames);
    QCOMPARE(FHost.Main->ActiveChild(), front);
    QCOMPARE(FDb->scalar(renamed), QStringLiteral("t"));
    QCOMPARE(FDb->exec(drop), QString());
}

// Ctrl+O with a name selected in the SQL window's editor opens that object's window, and no
// file dialog.
void TestGestures::definitionKeyInTheSQLWindowOpensTheObject()
{
    QVERIFY(KvRunWindowCommand(QStringLiteral("actViewSQL"), FHost.Form));
    auto *sql = qobject_cast<TfrmSQL *>(FHost.Main->ActiveChild());
    QVERIFY(sql);
    sql->txtSQL->setText(QStringLiteral("SELECT * FROM gest_b"));
    sql->txtSQL->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(sql->txtSQL));
    sql->txtSQL->setSelection(0, 14, 0, 20);
    QCOMPARE(sql->txtSQL->selectedText(), QStringLiteral("gest_b"));
    QTRY_VERIFY(FHost.Main->Action(QStringLiteral("actEditOpen"))->isEnabled());
    QStringList dialogs;
    {
        TDismisser dismiss(nullptr);
        QTest::keyClick(sql->txtSQL, Qt::Key_O, Qt::ControlModifier);
        dialogs = dismiss.windows;
    }
    QCOMPARE(dialogs, QStringList());
    QWidget *opened = FHost.Main->ActiveChild();
    QVERIFY(opened && opened != sql);
    QVERIFY2(opened->windowTitle().contains(QStringLiteral("gest_b")), qPrintable(opened->windowTitle()));
}

// The user command's key runs the command for the connection of the window in front, whether
// that is the connection window or a window opened from it.
void TestGestures::userCommandKeyRunsInTheWindowInFront()
{
    KvDialogAnswers answers(IDYES);
    FHost.Main->mdiArea->setActiveSubWindow(FHost.Main->SubWindowOf(FHost.Form));
    QTRY_COMPARE(FHost.Main->ActiveChild(), static_cast<QWidget *>(FHost.Form));
    FHost.Form->lstObject->setFocus();
    QTest::keyClick(FHost.Form->lstObject, Qt::Key_K, Qt::ControlModifier);
    QTRY_COMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass('public.made_by_key') IS NOT NULL")), QStringLiteral("t"));

    QCOMPARE(FDb->exec(QStringLiteral("DROP TABLE public.made_by_key")), QString());
    QVERIFY(KvRunWindowCommand(QStringLiteral("actViewSQL"), FHost.Form));
    QWidget *sql = FHost.Main->ActiveChild();
    QVERIFY(sql && sql != FHost.Form);
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == FHost.Main.get() ? focus : sql, Qt::Key_K, Qt::ControlModifier);
    QTRY_COMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass('public.made_by_key') IS NOT NULL")), QStringLiteral("t"));
}

// F1 in the column palette (a window of its own above the main window) opens the palette's page.
void TestGestures::helpKeyInThePaletteOpensItsPage()
{
    KvHelpCapture help(true);
    // The main window's help command serves the palette; it reads whether help is installed
    // when it starts.
    FHost.Stop();
    FHost.Start(*FDb, QStringLiteral("public"), QSize(1100, 760));
    QVERIFY(KvRunWindowCommand(QStringLiteral("actViewField"), FHost.Form));
    QWidget *palette = QApplication::activeWindow();
    QTRY_VERIFY((palette = QApplication::activeWindow()) && palette != FHost.Main.get());
    QCOMPARE(palette->property("HelpContext").toInt(), int(hcField));
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == palette ? focus : palette, Qt::Key_F1);
    QCOMPARE(help.Opened.size(), 1);
    QCOMPARE(help.Opened.first(), KvHelpUrl(hcField));
}

// Enter in a search or filter box (a line or an editable combo box with its history), pressed
// where the focus is as the user does, runs the search its button runs; the rows come from the
// server.
void TestGestures::enterInASearchBoxSearches_data()
{
    QTest::addColumn<QString>("command"); // empty: the connection window itself; "table": a table's data page
    QTest::addColumn<QString>("tab");     // the page the box stands on
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("button"); // a button or an action
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shows"); // what the rows found show (empty: the text)
    QTest::newRow("performance, tables") << "actAdminPerform" << "tabTblAcStat" << "txtFind" << "btnFind" << "gest" << "";
    // A statement of this test's own database (init ran it), not one another test may have run.
    QTest::newRow("statement capture") << "actViewSQLCatch" << "" << "txtFind" << "actFind" << "gest_a" << "";
    QTest::newRow("statement capture, user") << "actViewSQLCatch" << "" << "cmbUser" << "actFind" << "kvgest_user" << "";
    QTest::newRow("database parameters") << "actAdminDatabase" << "tabParam" << "txtFind" << "btnFind" << "work_mem" << "";
    QTest::newRow("storage") << "actAdminStorage" << "" << "txtFind" << "actFind" << "pg_def" << "";
    QTest::newRow("connection window") << "" << "" << "cmbFind" << "btnWhere" << "gest" << "";
    QTest::newRow("table data, condition") << "table" << "tabData" << "cmbWhere" << "btnExec" << "w = 'other'" << "other";
}

void TestGestures::enterInASearchBoxSearches()
{
    QFETCH(QString, command);
    QFETCH(QString, tab);
    QFETCH(QString, box);
    QFETCH(QString, button);
    QFETCH(QString, text);
    QFETCH(QString, shows);
    KvDialogAnswers answers(IDNO);
    QWidget *w = FHost.Form;
    if (command.isEmpty()) {
        QVERIFY(FHost.ShowList(QStringLiteral("public")));
    } else if (command == QLatin1String("table")) {
        w = FHost.Open<QWidget>(otTable, QStringLiteral("public"), QStringLiteral("gest_words"), omData);
        QVERIFY(w);
    } else {
        QVERIFY(KvRunWindowCommand(command, FHost.Form));
        QTRY_VERIFY((w = frontWindow()) && w->findChild<QWidget *>(box));
    }
    if (!tab.isEmpty()) {
        QWidget *page = w->findChild<QWidget *>(tab);
        QVERIFY(page);
        for (QWidget *p = page->parentWidget(); p; p = p->parentWidget())
            if (auto *tabs = qobject_cast<QTabWidget *>(p)) {
                tabs->setCurrentWidget(page);
                break;
            }
    }
    QWidget *boxWidget = w->findChild<QWidget *>(box);
    QVERIFY(boxWidget);
    auto *edit = qobject_cast<QLineEdit *>(boxWidget);
    if (auto *combo = qobject_cast<QComboBox *>(boxWidget))
        edit = combo->lineEdit();
    QVERIFY(edit);
    QApplication::setActiveWindow(w->window());
    QVERIFY(QTest::qWaitForWindowActive(w->window()));
    boxWidget->setFocus();
    QTRY_VERIFY(boxWidget->hasFocus());
    edit->setText(text);
    // Rows are compared by their first column (sizes and counts in others move on their own);
    // the searched text is looked for in every column.
    const QString unsearched = listsOf(w, false);
    // The key goes where the keyboard sends it: an editable combo box has the focus for its line.
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus == edit || focus == boxWidget);
    QTest::keyClick(focus, Qt::Key_Return);
    const QString byEnter = listsOf(w, false);
    // Enter searched; it did not move on.
    QCOMPARE(QApplication::focusWidget(), focus);
    if (auto *b = w->findChild<QAbstractButton *>(button))
        b->click();
    else if (auto *a = w->findChild<QAction *>(button))
        a->trigger();
    else
        QFAIL("no search button");
    const QString byButton = listsOf(w, false);
    QVERIFY2(byButton != unsearched, qPrintable(byButton)); // the search shows other rows
    QVERIFY2(listsOf(w).contains(shows.isEmpty() ? text : shows), qPrintable(listsOf(w)));
    QCOMPARE(byEnter, byButton);
}

// Ctrl+A in a data grid of a window, on the cell the user clicked (whose editor stands on it and
// takes the click), marks every record; Ctrl+C then copies them all, one line each.
void TestGestures::selectAllThenCopyInADataGrid_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("table data page") << "table";
    QTest::newRow("view data page") << "view";
    QTest::newRow("SQL result") << "sql";
}

void TestGestures::selectAllThenCopyInADataGrid()
{
    QFETCH(QString, window);
    KvDialogAnswers answers(IDNO);
    QCOMPARE(FDb->exec(QStringLiteral("CREATE OR REPLACE VIEW gest_words_v AS SELECT w FROM gest_words")), QString());
    QWidget *w = nullptr;
    if (window == QLatin1String("table")) {
        w = FHost.Open<QWidget>(otTable, QStringLiteral("public"), QStringLiteral("gest_words"), omData);
    } else if (window == QLatin1String("view")) {
        w = FHost.Open<QWidget>(otView, QStringLiteral("public"), QStringLiteral("gest_words_v"), omData);
    } else {
        QVERIFY(KvRunWindowCommand(QStringLiteral("actViewSQL"), FHost.Form));
        w = FHost.Main->ActiveChild();
        QVERIFY(w);
        auto *editor = w->findChild<TkvMemo *>(QStringLiteral("txtSQL"));
        QVERIFY(editor);
        editor->setText(QStringLiteral("SELECT w FROM public.gest_words ORDER BY w"));
        auto *run = w->findChild<QAction *>(QStringLiteral("actExec"));
        QVERIFY(run);
        run->trigger();
    }
    QVERIFY(w);
    TkvCustomDBGrid *grid = nullptr;
    QTRY_VERIFY([&] {
        for (TkvCustomDBGrid *g : w->findChildren<TkvCustomDBGrid *>())
            if (g->isVisible() && g->DataSet() && g->DataSet()->Active())
                grid = g;
        return grid != nullptr;
    }());
    QApplication::setActiveWindow(FHost.Main.get());
    QVERIFY(QTest::qWaitForWindowActive(FHost.Main.get()));
    // A click on the first record's cell, then on it again where its editor now stands, as the
    // user clicks.
    const QModelIndex cell = grid->model()->index(0, 0);
    QVERIFY(cell.isValid());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->visualRect(cell).center());
    QTRY_VERIFY(grid->InplaceEditor()->hasFocus() || grid->hasFocus());
    if (grid->InplaceEditor()->isVisible())
        QTest::mouseClick(grid->InplaceEditor(), Qt::LeftButton, Qt::NoModifier, grid->InplaceEditor()->rect().center());
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("gest\r\nother\r\n"));
}

// Two SQL windows of one connection have a button, a hint and a caption each of their own (the
// second numbered " (2)", and a third after the second closed takes 2 again); the buttons of
// table windows name the schema, so kt.t1 and public.t1 are told apart.
void TestGestures::windowsAreToldApartOnTheTaskBar()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS kt; CREATE TABLE IF NOT EXISTS kt.t1 (a int);"
                                      "CREATE TABLE IF NOT EXISTS public.t1 (a int);")),
             QString());
    auto openSQL = [this]() -> TkvForm * {
        if (!KvRunWindowCommand(QStringLiteral("actViewSQL"), FHost.Form))
            return nullptr;
        return qobject_cast<TkvForm *>(FHost.Main->ActiveChild());
    };
    TkvForm *sql1 = openSQL();
    QPointer<TkvForm> sql2 = openSQL();
    QVERIFY(sql1 && sql2 && sql1 != sql2.data());
    auto *t1 = FHost.Open<TkvForm>(otTable, QStringLiteral("kt"), QStringLiteral("t1"));
    auto *t2 = FHost.Open<TkvForm>(otTable, QStringLiteral("public"), QStringLiteral("t1"));
    QVERIFY(t1 && t2);
    QStringList texts, captions, wrong;
    for (TkvForm *f : {sql1, sql2.data(), t1, t2}) {
        QVERIFY(f->TaskButton());
        texts << f->TaskButton()->text();
        captions << f->windowTitle();
        if (f->TaskButton()->toolTip() != f->windowTitle())
            wrong << QStringLiteral("hint ") + f->TaskButton()->toolTip() + QStringLiteral(" of ") + f->windowTitle();
        if (QMdiSubWindow *s = FHost.Main->SubWindowOf(f); s && s->windowTitle() != f->windowTitle())
            wrong << QStringLiteral("frame ") + s->windowTitle() + QStringLiteral(" of ") + f->windowTitle();
    }
    QCOMPARE(wrong.join(QLatin1Char('\n')), QString());
    QCOMPARE(QSet<QString>(texts.begin(), texts.end()).size(), texts.size());
    QCOMPARE(QSet<QString>(captions.begin(), captions.end()).size(), captions.size());
    QCOMPARE(texts[1], texts[0] + QStringLiteral(" (2)"));
    QCOMPARE(captions[1], captions[0] + QStringLiteral(" (2)"));
    QVERIFY2(texts[2].contains(QStringLiteral("kt.t1")), qPrintable(texts[2]));
    QVERIFY2(texts[3].contains(QStringLiteral("public.t1")), qPrintable(texts[3]));
    sql2->CloseWindow();
    QTRY_VERIFY(!sql2);
    TkvForm *sql3 = openSQL();
    QVERIFY(sql3);
    QCOMPARE(sql3->TaskButton()->text(), texts[0] + QStringLiteral(" (2)"));
    QCOMPARE(sql1->TaskButton()->text(), texts[0]);
}

// The user sets a search path of their own (a schema holding a namesake of the table the windows
// are opened on) in the connection's session; every window the program registers, opened as its
// command opens it, leaves that path as it found it once the user is back in the connection
// window (a question or dialog it opens is answered No, closed or cancelled).
void TestGestures::everyWindowLeavesTheUsersPath_data()
{
    QTest::addColumn<QString>("command");
    for (const QString &c : KvWindowCommandNames())
        QTest::newRow(qPrintable(c)) << c;
}

void TestGestures::everyWindowLeavesTheUsersPath()
{
    QFETCH(QString, command);
    auto pathOf = [this] {
        TkvQuery *q = FHost.Form->OpenSQL(QStringLiteral("SHOW search_path"));
        const QString path = q->AsString(0);
        FHost.Form->qryExec->Close();
        return path;
    };
    FHost.Form->ExecuteSQL(QStringLiteral("SET search_path TO gest_other"));
    const QString path = pathOf();
    QCOMPARE(path, QStringLiteral("gest_other"));
    KvDialogAnswers answers(IDNO);
    runClosingModals(command, FHost.Form);
    FHost.Main->mdiArea->setActiveSubWindow(FHost.Main->SubWindowOf(FHost.Form));
    QTRY_COMPARE(FHost.Main->ActiveChild(), static_cast<QWidget *>(FHost.Form));
    QCOMPARE(pathOf(), path);
}

// Inside a transaction block the user set a path for that transaction alone (SET LOCAL), which
// puts a schema of views named like the catalogue's tables ahead of pg_catalog; every window the
// program registers is opened as its command opens it, made the active window, run (read again;
// the SQL window runs a statement, the script window a script in a schema of its own) and closed.
// Once the block ends, by COMMIT and by ROLLBACK, the session's path is the one it had before the
// block, and no statement of the program's read the catalogue through the user's path.
void TestGestures::everyWindowLeavesTheBlocksPath_data()
{
    everyWindowLeavesTheUsersPath_data();
}

void TestGestures::everyWindowLeavesTheBlocksPath()
{
    QFETCH(QString, command);
    TfrmObject *form = FHost.Form;
    auto pathOf = [form] {
        TkvQuery *q = form->OpenSQL(QStringLiteral("SHOW search_path"));
        const QString path = q->AsString(0);
        form->qryExec->Close();
        return path;
    };
    const QString shadow = QStringLiteral("gest_shadow");
    QCOMPARE(KvMakeShadowCatalogue(*FDb, shadow), QString());
    // The shadow's views are no objects of the user's that the statements' check looks for.
    struct DropShadow {
        KvTestDatabase &Db;
        ~DropShadow() { Db.exec(QStringLiteral("DROP SCHEMA gest_shadow CASCADE")); }
    } dropShadow{*FDb};
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("gest.sql"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("DO $$BEGIN PERFORM 1; END$$\n;\n");
    }
    form->ExecuteSQL(QStringLiteral("SET search_path TO public, gest_other"));
    const QString before = pathOf();
    const auto activate = [this](QWidget *W) {
        FHost.Main->mdiArea->setActiveSubWindow(FHost.Main->SubWindowOf(W));
        return QTest::qWaitFor([&] { return FHost.Main->ActiveChild() == W; });
    };
    for (const QString &end : {QStringLiteral("COMMIT"), QStringLiteral("ROLLBACK")}) {
        form->ExecuteSQL(QStringLiteral("BEGIN"));
        form->ExecuteSQL(QStringLiteral("SET LOCAL search_path TO gest_shadow, pg_catalog, gest_other"));
        KvDialogAnswers answers(IDNO);
        const QList<QWidget *> open = FHost.Main->ChildWindows();
        runClosingModals(command, form);
        QList<QPointer<QWidget>> opened;
        for (QWidget *w : FHost.Main->ChildWindows())
            if (!open.contains(w))
                opened << w;
        for (const QPointer<QWidget> &alive : opened) {
            QWidget *w = alive.data();
            if (!w)
                continue;
            if (auto *script = qobject_cast<TfrmExecScript *>(w)) {
                // A schema of the window's own, the session's while the window is active.
                script->cmbSchema->setEditText(QStringLiteral("public"));
                script->AddFiles({file});
                QVERIFY(activate(form));
            }
            QVERIFY2(activate(w), qPrintable(w->windowTitle()));
            if (auto *sql = qobject_cast<TfrmSQL *>(w)) {
                sql->txtSQL->setText(QStringLiteral("SELECT 1"));
                sql->actExecExecute();
            } else if (auto *script = qobject_cast<TfrmExecScript *>(w)) {
                answers.answer = IDYES;
                script->actExecExecute();
                answers.answer = IDNO;
                QCOMPARE(script->ErrorCount(), 0);
            } else if (auto *f = qobject_cast<TkvForm *>(w)) {
                // As the refresh command runs it: what fails is said, as on a server without what
                // the window reads (Advanced Server's).
                KvGuardQuiet([f] { f->Reload(f); });
            }
            if (auto *f = qobject_cast<TkvForm *>(alive.data())) {
                f->SetModified(false);
                QVERIFY(f->CloseWindow());
            } else if (alive) {
                alive->close();
            }
        }
        QVERIFY(activate(form));
        form->ExecuteSQL(end);
        QCOMPARE(pathOf(), before);
    }
    QCOMPARE(KvShadowReads(*FDb, shadow), QStringLiteral("0"));
}

// Each command of the 編集 menu that has a key, run by its key, its menu item and (where the edit
// tool bar has one) its tool button, in each kind of control every window holds (an SQL editor, a
// data grid standing on a cell and with the cell's text being edited, a list), from the same
// state each time, does the same: the clipboard's text, the questions asked, the dialogs
// opened, the control's text, selection and records, and the statements the server receives.
void TestGestures::editRoadsDoWhatTheirKeysDo_data()
{
    everyKeyRunsOneAction_data();
    QTest::newRow("table data page") << QStringLiteral("table");
    QTest::newRow("SQL result, editable") << QStringLiteral("sql");
}

void TestGestures::editRoadsDoWhatTheirKeysDo()
{
    QFETCH(QString, command);
    KvDialogAnswers answers(IDNO);
    QStringList wrong, walked;
    QString checked;
    bool own = false;
    auto check = [&](QWidget *Front) {
        checked = QString::fromLatin1(Front->metaObject()->className());
        if (Front->window() != FHost.Main.get()) {
            own = true;
            return;
        }
        wrong = checkEditRoads(Front, &walked);
    };
    bool opened = false;
    withEditWindow(command, check, &opened);
    if (QTest::currentTestFailed())
        return;
    if (!opened)
        QSKIP("the command opened no window here (it needs a selection or an object)");
    if (own)
        QSKIP("a window of its own: the main window's 編集 menu and tool bar act on the main window's controls, "
              "and a click on them makes the main window active");
    QVERIFY(!checked.isEmpty());
    QVERIFY2(wrong.isEmpty(), qPrintable(checked + QStringLiteral(":\n") + wrong.join(QLatin1Char('\n'))));
    // The windows the walk must not pass by: the data grids in both states, the object list, the
    // SQL editor.
    const QStringList needed = command == QLatin1String("table") || command == QLatin1String("sql")
                                   ? QStringList{QStringLiteral("grid "), QStringLiteral("grid, editing ")}
                               : command.isEmpty() ? QStringList{QStringLiteral("list lstObject"), QStringLiteral("list lstTree")}
                               : command == QLatin1String("actViewSQL") ? QStringList{QStringLiteral("editor txtSQL")}
                                                                         : QStringList();
    for (const QString &n : needed)
        QVERIFY2(std::any_of(walked.cbegin(), walked.cend(), [&](const QString &w) { return w.startsWith(n); }),
                 qPrintable(n + QStringLiteral(" not among ") + walked.join(QLatin1Char(','))));
}

void TestGestures::withEditWindow(const QString &Command, const std::function<void(QWidget *)> &Check, bool *Opened)
{
    *Opened = false;
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS gest_roads (id int PRIMARY KEY, w text);"
                                      "TRUNCATE gest_roads; INSERT INTO gest_roads VALUES (1, 'alpha'), (2, 'beta'), (3, 'gamma');")),
             QString());
    auto editable = [](QWidget *W) {
        // The data frame's grids edit the records.
        for (TfraData *frame : W->findChildren<TfraData *>())
            if (frame->isVisible() && frame->btnUpdate->isVisible() && frame->btnUpdate->isEnabled()
                && !frame->btnUpdate->isChecked())
                frame->btnUpdate->trigger();
    };
    if (Command == QLatin1String("table")) {
        auto *w = FHost.Open<QWidget>(otTable, QStringLiteral("public"), QStringLiteral("gest_roads"), omData);
        QVERIFY(w);
        editable(w);
        Check(w);
        *Opened = true;
    } else if (Command == QLatin1String("sql")) {
        QVERIFY(KvRunWindowCommand(QStringLiteral("actViewSQL"), FHost.Form));
        auto *sql = qobject_cast<TfrmSQL *>(FHost.Main->ActiveChild());
        QVERIFY(sql);
        sql->txtSQL->setText(QStringLiteral("SELECT id, w FROM public.gest_roads ORDER BY id"));
        sql->actExecExecute();
        editable(sql);
        QVERIFY(sql->fraData->btnUpdate->isChecked());
        Check(sql);
        *Opened = true;
    } else {
        // The connection window's object list with the objects of a schema in it.
        if (Command.isEmpty())
            QVERIFY(FHost.ShowList(QStringLiteral("public")));
        *Opened = withFrontWindow(Command, Check);
    }
}

void TestGestures::editMenuStatesFollowTheControl_data()
{
    editRoadsDoWhatTheirKeysDo_data();
}

// In every window, with the focus on each kind of control it holds (an SQL editor, a data grid,
// a list with a row selected), the 編集 menu's commands are on by their rules: undo, redo, cut,
// delete and paste (text on the clipboard) unless the control is a read-only SQL editor; copy,
// select all and rename always. With nothing on the clipboard paste is off everywhere.
void TestGestures::editMenuStatesFollowTheControl()
{
    QFETCH(QString, command);
    KvDialogAnswers answers(IDNO);
    QStringList wrong, walked;
    QString checked;
    bool own = false;
    auto check = [&](QWidget *Front) {
        checked = QString::fromLatin1(Front->metaObject()->className());
        if (Front->window() != FHost.Main.get()) {
            own = true;
            return;
        }
        wrong = checkEditStates(Front, &walked);
    };
    bool opened = false;
    withEditWindow(command, check, &opened);
    if (QTest::currentTestFailed())
        return;
    if (!opened)
        QSKIP("the command opened no window here (it needs a selection or an object)");
    if (own)
        QSKIP("a window of its own: the main window's 編集 menu acts on the main window's controls");
    QVERIFY(!checked.isEmpty());
    QVERIFY2(wrong.isEmpty(), qPrintable(checked + QStringLiteral(":\n") + wrong.join(QLatin1Char('\n'))));
    // The controls the faults were found in stand among those walked.
    const QString needed = command == QLatin1String("table") || command == QLatin1String("sql") ? QStringLiteral("grid ")
                           : command == QLatin1String("actAdminStorage")                          ? QStringLiteral("list lstTbs")
                           : command == QLatin1String("actAdminUser")                             ? QStringLiteral("list lstObject")
                                                                                                  : QString();
    if (!needed.isEmpty())
        QVERIFY2(std::any_of(walked.cbegin(), walked.cend(), [&](const QString &w) { return w.startsWith(needed); }),
                 qPrintable(needed + QStringLiteral(" not among ") + walked.join(QLatin1Char(','))));
}

QStringList TestGestures::checkEditStates(QWidget *Front, QStringList *Walked)
{
    TfrmMain *main = FHost.Main.get();
    QMdiSubWindow *frame = main->SubWindowOf(Front);
    QStringList wrong;
    for (const TRoadControl &c : roadControls(Front)) {
        if (!c.Control)
            continue;
        if (frame)
            main->mdiArea->setActiveSubWindow(frame);
        if (c.Tabs)
            c.Tabs->setCurrentIndex(c.Page);
        const QString what = c.Kind + QLatin1Char(' ') + c.Control->objectName();
        if (auto *view = qobject_cast<QAbstractItemView *>(c.Control.data()); view && c.Kind == QLatin1String("list")) {
            const QModelIndex first = view->model()->index(0, 0);
            view->setCurrentIndex(first);
            view->selectionModel()->select(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
        QGuiApplication::clipboard()->setText(QStringLiteral("gest"));
        c.Control->setFocus();
        if (!QTest::qWaitFor([&] {
                QWidget *f = QApplication::focusWidget();
                return c.Control && f && (f == c.Control || c.Control->isAncestorOf(f));
            })) {
            wrong << what + QStringLiteral(": takes no focus");
            continue;
        }
        auto *memo = qobject_cast<TkvMemo *>(QApplication::focusWidget());
        const bool changes = !memo || !memo->isReadOnly();
        const QList<QPair<const char *, bool>> rules{
            {"actEditUndo", changes}, {"actEditRedo", changes},     {"actEditCut", changes},
            {"actEditDelete", changes}, {"actEditPaste", changes},  {"actEditCopy", true},
            {"actEditSelectAll", true}, {"actEditRename", true},
        };
        auto differs = [&] {
            QStringList d;
            for (const auto &r : rules)
                if (main->Action(QLatin1String(r.first))->isEnabled() != r.second)
                    d << QLatin1String(r.first) + (r.second ? QStringLiteral(" is off") : QStringLiteral(" is on"));
            return d;
        };
        (void)QTest::qWaitFor([&] { return differs().isEmpty(); });
        for (const QString &d : differs())
            wrong << what + QStringLiteral(": ") + d;
        // With nothing on the clipboard and no objects copied there is nothing to paste, also
        // where the control takes the paste key itself.
        CopyObjectList.clear();
        QGuiApplication::clipboard()->clear();
        QAction *paste = main->Action(QStringLiteral("actEditPaste"));
        if (!QTest::qWaitFor([&] { return !paste->isEnabled(); }))
            wrong << what + QStringLiteral(": actEditPaste is on with nothing to paste");
        if (Walked)
            *Walked << what;
    }
    return wrong;
}

QStringList TestGestures::checkEditRoads(QWidget *Front, QStringList *Walked)
{
    TfrmMain *main = FHost.Main.get();
    QMenu *edit = editMenuOf(main);
    if (!edit)
        return {QStringLiteral("no 編集 menu")};
    QList<QAction *> commands;
    for (QAction *a : edit->actions())
        if (!a->isSeparator() && !a->shortcut().isEmpty())
            commands << a;
    // The focus waits here before each road, so that the main window's commands follow the
    // control as the road finds it.
    QLineEdit park;
    main->statusBar()->addWidget(&park);
    park.show();
    const QString clip = QStringLiteral("7\tpasted\r\n");
    const QString text = QStringLiteral("SELECT a FROM t1\nWHERE b = 1\n");
    QHash<QWidget *, QString> baseline; // each grid's records before any road
    QMdiSubWindow *frame = main->SubWindowOf(Front);

    // Brings the control into the state of the road's start; false when the control cannot
    // stand in that state (a grid whose cell cannot be edited).
    auto prepare = [&](const TRoadControl &c, const QString &State) -> bool {
        if (!c.Control)
            return false;
        if (frame)
            main->mdiArea->setActiveSubWindow(frame);
        if (c.Tabs)
            c.Tabs->setCurrentIndex(c.Page);
        for (QDialog *d : main->findChildren<QDialog *>())
            if (d->isVisible() && !d->isModal())
                d->hide();
        park.setFocus();
        if (!QTest::qWaitFor([&] { return park.hasFocus(); }))
            return false;
        QGuiApplication::clipboard()->setText(clip);
        QWidget *w = c.Control;
        if (auto *m = qobject_cast<TkvMemo *>(w)) {
            const bool readOnly = m->isReadOnly();
            m->setReadOnly(false);
            m->setText(text);
            m->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
            // One change to undo, then "a FROM" selected.
            m->setSelection(1, 6, 1, 7);
            m->replaceSelectedText(QStringLiteral("c"));
            m->setSelection(0, 7, 0, 13);
            m->setReadOnly(readOnly);
            m->setFocus();
        } else if (auto *g = qobject_cast<TkvCustomDBGrid *>(w)) {
            TkvQuery *q = g->DataSet();
            if (q->State() != dsBrowse)
                q->Cancel();
            if (!baseline.contains(g))
                baseline.insert(g, gridRecords(g));
            if (gridRecords(g) != baseline.value(g)) {
                // The records as they were: the table's and the data set's.
                if (FDb->exec(QStringLiteral("TRUNCATE gest_roads; INSERT INTO gest_roads VALUES (1, 'alpha'), (2, 'beta'), (3, 'gamma');"))
                    != QString())
                    return false;
                q->Close();
                q->Open();
            }
            g->ClearSelection();
            const QModelIndex cell = g->model()->index(0, std::min(1, g->model()->columnCount() - 1));
            QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, g->visualRect(cell).center());
            if (!QTest::qWaitFor([&] { return g->hasFocus() || g->InplaceEditor()->hasFocus(); }))
                return false;
            if (State.endsWith(QLatin1String("editing"))) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
                if (!g->EditingCell())
                    return false;
                g->InplaceEditor()->setSelection(0, 2);
            }
            return true;
        } else if (auto *v = qobject_cast<QAbstractItemView *>(w)) {
            v->clearSelection();
            const QModelIndex first = v->model()->index(0, 0);
            v->selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            v->setFocus();
        }
        return QTest::qWaitFor([&] { return QApplication::focusWidget() == w; });
    };

    // What a road left.
    auto outcome = [&](const TRoadControl &c, const KvDialogAnswers &Asked, const TDismisser &Dismissed) {
        QStringList out;
        out << QStringLiteral("clipboard: ") + escapedText(QGuiApplication::clipboard()->text());
        out << QStringLiteral("asked: ") + escapedText(Asked.texts.join(QStringLiteral(" | ")));
        QStringList dialogs = Dismissed.windows;
        for (QDialog *d : main->findChildren<QDialog *>())
            if (d->isVisible()) {
                QStringList boxes;
                for (QLineEdit *e : d->findChildren<QLineEdit *>())
                    boxes << e->text();
                dialogs << d->windowTitle() + QLatin1Char('(') + boxes.join(QLatin1Char(',')) + QLatin1Char(')');
            }
        out << QStringLiteral("dialogs: ") + dialogs.join(QStringLiteral(", "));
        QWidget *w = c.Control;
        if (auto *m = qobject_cast<TkvMemo *>(w)) {
            out << QStringLiteral("text: ") + escapedText(m->text()) << QStringLiteral("selected: ") + escapedText(m->selectedText());
        } else if (auto *g = qobject_cast<TkvCustomDBGrid *>(w)) {
            TDBGridInplaceEdit *e = g->InplaceEditor();
            out << QStringLiteral("cell: ") + (e->isVisible() ? escapedText(e->text()) + QStringLiteral(" [") + escapedText(e->selectedText()) + QLatin1Char(']') : QString());
            out << QStringLiteral("marked: %1").arg(g->Bookmarks().Count());
            // The record the grid stands on is let go: changes written, an untouched new record dropped.
            TkvQuery *q = g->DataSet();
            KvGuardQuiet([&] {
                g->UpdateData();
                if (q->State() == dsInsert && !q->Modified())
                    q->Cancel();
                else if (q->State() != dsBrowse)
                    q->Post();
            });
            out << QStringLiteral("records: ") + escapedText(gridRecords(g));
            out << QStringLiteral("table: ") + FDb->scalar(QStringLiteral("SELECT string_agg(id || '=' || coalesce(w, '~'), ',' ORDER BY id) FROM gest_roads"));
        } else if (auto *v = qobject_cast<QAbstractItemView *>(w)) {
            QStringList rows;
            for (const QModelIndex &i : v->selectionModel()->selectedRows(0))
                rows << QString::number(i.row());
            rows.sort();
            out << QStringLiteral("selected rows: ") + rows.join(QLatin1Char(','));
        }
        out << QStringLiteral("statements: ") + escapedText(FLog->statements(FHost.Form->MYSID).join(QStringLiteral(" | ")));
        out << QStringLiteral("windows: %1, in front %2")
                   .arg(FHost.Frames())
                   .arg(main->ActiveChild() ? QString::fromLatin1(main->ActiveChild()->metaObject()->className()) : QString());
        return out.join(QLatin1Char('\n'));
    };

    QStringList wrong;
    for (const TRoadControl &c : roadControls(Front)) {
        QStringList states{c.Kind};
        if (c.Kind == QLatin1String("grid"))
            states << QStringLiteral("grid, editing");
        for (const QString &state : states) {
            const QString where = state + QLatin1Char(' ') + (c.Control ? c.Control->objectName() : QString());
            bool stands = true;
            for (QAction *a : commands) {
                QToolButton *button = nullptr;
                for (QToolButton *b : main->pnlEdit->findChildren<QToolButton *>())
                    if (b->defaultAction() == a)
                        button = b;
                QStringList roads{QStringLiteral("key"), QStringLiteral("menu")};
                if (button)
                    roads << QStringLiteral("button");
                QString byKey;
                for (const QString &road : roads) {
                    if (!prepare(c, state)) {
                        stands = false;
                        break;
                    }
                    FLog->mark();
                    KvDialogAnswers asked(IDNO);
                    TDismisser dismissed(nullptr);
                    QWidget *focus = QApplication::focusWidget();
                    if (road == QLatin1String("key"))
                        QTest::keyClick(focus, a->shortcut()[0].key(), a->shortcut()[0].keyboardModifiers());
                    else if (road == QLatin1String("menu") && a->isEnabled())
                        a->trigger(); // as a click on the item; an item that is off does nothing
                    else if (road == QLatin1String("button"))
                        QTest::mouseClick(button, Qt::LeftButton);
                    const QString result = outcome(c, asked, dismissed);
                    if (road == QLatin1String("key"))
                        byKey = result;
                    else if (result != byKey)
                        wrong << QStringLiteral("%1, %2 by %3:\n%4\n  by its key %5:\n%6")
                                     .arg(where, a->text(), road, result, a->shortcut().toString(), byKey);
                }
                if (!stands)
                    break;
            }
            if (stands && Walked)
                *Walked << where;
        }
    }
    for (QDialog *d : main->findChildren<QDialog *>())
        if (d->isVisible() && !d->isModal())
            d->hide();
    main->statusBar()->removeWidget(&park);
    return wrong;
}

// マクロ実行 carries Ctrl+M on its menu item, as the menu shows, and the key runs the recorded
// macro in an editor.
void TestGestures::macroKeyRunsTheMacro()
{
    TfrmMain *main = FHost.Main.get();
    QAction *exec = main->Action(QStringLiteral("actEditMacroExec"));
    QCOMPARE(exec->shortcut(), QKeySequence(QStringLiteral("Ctrl+M")));
    QVERIFY(editMenuOf(main)->actions().contains(exec));
    QVERIFY(KvRunWindowCommand(QStringLiteral("actViewSQL"), FHost.Form));
    auto *sql = qobject_cast<TfrmSQL *>(main->ActiveChild());
    QVERIFY(sql);
    TkvMemo *memo = sql->txtSQL;
    memo->setText(QString());
    memo->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(memo));
    QAction *record = main->Action(QStringLiteral("actEditMacroSave"));
    QTRY_VERIFY(record->isEnabled());
    record->trigger();
    QTest::keyClicks(memo, QStringLiteral("ab"));
    record->trigger();
    QCOMPARE(memo->text(), QStringLiteral("ab"));
    QTRY_VERIFY(exec->isEnabled());
    QTest::keyClick(memo, Qt::Key_M, Qt::ControlModifier);
    QCOMPARE(memo->text(), QStringLiteral("abab"));
}

// Every window the program registers opens with the keyboard in one of its fields (a box, a list,
// a grid, an editor), so that Space or Enter pressed first never runs a button of its tool bar
// (削除 of an existing object, 実行 of a routine or a tool): the window each command opens, the
// window of a new object of each kind among them, and the definition window of an existing
// object of each kind (the first the connection window lists of the kind; the users, roles,
// tablespaces and schemas by a name the server has).
namespace {

// The rows of the window walks: a name, the registered command that opens the window (empty for
// an existing object's definition window) and the kind of that object (0 for a command's window).
struct TWindowRow {
    QString Name, Command;
    int Kind = 0;
};

QList<TWindowRow> windowRows()
{
    QList<TWindowRow> rows;
    for (const QString &c : KvWindowCommandNames()) {
        rows.append({c, c, 0});
        if (c.startsWith(QLatin1String("new:")))
            rows.append({QStringLiteral("open:") + c.mid(4), QString(), c.mid(4).toInt()});
    }
    // The object list's own commands on the object selected there, which open their windows by
    // roads of their own.
    rows.append({QStringLiteral("object list, 実行 on a function"), QStringLiteral("list:actExec:gest_f"), 0});
    rows.append({QStringLiteral("object list, ロード on a table"), QStringLiteral("list:actLoad:gest_a"), 0});
    rows.append({QStringLiteral("object list, バックアップ on a table"), QStringLiteral("list:actExport:gest_a"), 0});
    return rows;
}

} // namespace

void TestGestures::everyWindowOpensOnAField_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("kind");
    for (const TWindowRow &r : windowRows())
        QTest::newRow(qPrintable(r.Name)) << r.Command << r.Kind;
}

void TestGestures::everyWindowOpensOnAField()
{
    QFETCH(QString, command);
    QFETCH(int, kind);
    KvDialogAnswers answers(IDNO);
    // What is wrong with where the keyboard stands in Front: empty when it is in a field.
    auto check = [](QWidget *Front) -> QString {
        const QPointer<QWidget> front(Front);
        auto focus = [&]() -> QWidget * {
            QWidget *f = QApplication::focusWidget();
            return f && front && front->isAncestorOf(f) ? f : nullptr;
        };
        (void)QTest::qWaitFor([&] { return focus() != nullptr; });
        if (!front)
            return QStringLiteral("the window closed");
        const QString window = QString::fromLatin1(front->metaObject()->className());
        QWidget *f = focus();
        if (!f)
            return window + QStringLiteral(": the focus is not in the window");
        auto isField = [](QWidget *W) {
            return qobject_cast<QLineEdit *>(W) || qobject_cast<QComboBox *>(W) || qobject_cast<QAbstractSpinBox *>(W)
                   || qobject_cast<QAbstractItemView *>(W) || qobject_cast<QsciScintilla *>(W)
                   || qobject_cast<QPlainTextEdit *>(W) || qobject_cast<QTextEdit *>(W);
        };
        // A page tab bar will do where the page shown holds no field the keyboard could take.
        auto noFieldShown = [&] {
            const QList<QWidget *> all = front->findChildren<QWidget *>();
            return std::none_of(all.begin(), all.end(), [&](QWidget *W) {
                return isField(W) && W->isVisible() && W->isEnabled() && (W->focusPolicy() & Qt::TabFocus);
            });
        };
        const bool field = isField(f) || (qobject_cast<QTabBar *>(f) && noFieldShown());
        if (!field || !f->isVisible() || !f->isEnabled()) {
            const auto *b = qobject_cast<QAbstractButton *>(f);
            return window + QStringLiteral(": the focus is on ") + describe(f) + (b ? QLatin1Char(' ') + b->text() : QString());
        }
        return QString();
    };
    QString wrong;
    bool checked = false;
    withWindowOfRow(command, kind, [&](QWidget *Front) {
        checked = true;
        wrong = check(Front);
    });
    if (QTest::currentTestFailed() || !checked)
        return;
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void TestGestures::definitionWindowRows()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("kind");
    for (const TWindowRow &r : windowRows())
        QTest::newRow(qPrintable(r.Name)) << r.Command << r.Kind;
}

void TestGestures::withDefinitionWindowOfRow(const std::function<QStringList(QWidget *)> &Check)
{
    QFETCH(QString, command);
    QFETCH(int, kind);
    KvDialogAnswers answers(IDNO);
    withWindowOfRow(command, kind, [&](QWidget *Front) {
        const QStringList wrong = Check(Front);
        QVERIFY2(wrong.isEmpty(), qPrintable(QString::fromLatin1(Front->metaObject()->className()) + QStringLiteral(":\n") +
                                             wrong.join(QLatin1Char('\n'))));
    });
}

void TestGestures::f4DropsTheListOfAListCell_data()
{
    definitionWindowRows();
}

// In every window the program registers, a new object's and an existing object's, F4 in a cell
// of a grid that offers a drop-down list (a column's type, a foreign key's columns, the builder's
// sort) drops the list as Alt+Down does. A grid on a page or in a pane not shown is shown for the
// check; a cell that takes no input there is passed by.
void TestGestures::f4DropsTheListOfAListCell()
{
    int checkedCells = 0;
    bool ran = false;
    const auto check = [&checkedCells, &ran](QWidget *Front) {
        ran = true;
        QStringList wrong;
        for (TkvStringGrid *g : Front->findChildren<TkvStringGrid *>()) {
            for (int c = 0; c < g->ColCount(); ++c) {
                const TkvGridEditStyle style = g->GetEditStyles(c);
                if (style != gePickList && style != geDropList)
                    continue;
                for (QWidget *w = g; w && w != Front; w = w->parentWidget()) {
                    if (auto *stack = qobject_cast<QStackedWidget *>(w->parentWidget()))
                        stack->setCurrentWidget(w);
                    else if (w->isHidden())
                        w->show();
                }
                const QString cell = QStringLiteral("%1, column %2 \"%3\"").arg(describe(g)).arg(c).arg(g->Cells(c, 0));
                if (!QTest::qWaitFor([g] { return g->isVisible(); })) {
                    wrong << cell + QStringLiteral(": the grid could not be shown");
                    continue;
                }
                for (int r = g->FixedRows(); r < g->RowCount(); ++r) {
                    g->setFocus();
                    g->SetCurrentCell(c, r);
                    QPointer<TkvInplaceEditor> e = g->InplaceEditor();
                    if (!e || !e->isVisible()) {
                        QTest::keyClick(g, Qt::Key_F2);
                        e = g->InplaceEditor();
                    }
                    if (!e || !e->isVisible() || e->isReadOnly())
                        continue; // the cell takes no input here
                    // The cell's list as Alt+Down drops it: a cell without one here is passed by.
                    QTest::keyClick(e, Qt::Key_Down, Qt::AltModifier);
                    if (!e || !e->ListVisible())
                        continue;
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                    if (!e || e->ListVisible()) {
                        wrong << cell + QStringLiteral(": Escape left the list open");
                        break;
                    }
                    ++checkedCells;
                    QTest::keyClick(e, Qt::Key_F4);
                    if (!e || !e->ListVisible())
                        wrong << cell + QStringLiteral(": F4 did not drop the list");
                    else
                        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                    break; // one cell of the column
                }
            }
        }
        return wrong;
    };
    withDefinitionWindowOfRow(check);
    if (!ran || QTest::currentTestFailed())
        return;
    if (checkedCells == 0)
        QSKIP("the window holds no cell with a drop-down list");
}

void TestGestures::withWindowOfRow(const QString &Command, int Kind, const std::function<void(QWidget *)> &Check)
{
    if (Kind == 0) {
        if (!withFrontWindow(Command, Check))
            QSKIP("the command opened no window here (it needs a selection or an object)");
        return;
    }
    if (!openWindowOfRow(Command, Kind, Check) && !QTest::currentTestFailed())
        QSKIP("the server holds no object of this kind here");
}

bool TestGestures::openWindowOfRow(const QString &Command, int Kind, const std::function<void(QWidget *)> &Check)
{
    if (Kind == 0)
        return withFrontWindow(Command, Check);
    TkvObjectRef ref{Kind, QString(), QString(), QString(), QString(), 0};
    if (Kind == otUser || Kind == otUserName)
        ref.Name = FDb->server().user;
    else if (Kind == otRole)
        ref.Name = QStringLiteral("kvgest_user");
    else if (Kind == otTablespace)
        ref.Name = QStringLiteral("pg_default");
    else if (Kind == otSchema)
        ref.Name = QStringLiteral("gest_open");
    else
        for (const TkvObjectRef &r : FHost.ListObjects({QStringLiteral("gest_open")}))
            if (r.Kind == Kind) {
                ref = r;
                break;
            }
    if (ref.Name.isEmpty())
        return false;
    QPointer<QWidget> front = FHost.Open(Kind, ref.Schema, ref.Name, omDefine, ref.OID, ref.Table);
    [&] {
        QVERIFY(front);
        QTRY_COMPARE(FHost.Main->ActiveChild(), front.data());
    }();
    if (QTest::currentTestFailed())
        return false;
    Check(front);
    return true;
}

void TestGestures::pickingTheShownItemChangesNothing_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("altDown"); // the list opened by Alt+Down, else by Space
    for (const TWindowRow &r : windowRows()) {
        QTest::newRow(qPrintable(r.Name + QStringLiteral(", Space"))) << r.Command << r.Kind << false;
        QTest::newRow(qPrintable(r.Name + QStringLiteral(", Alt+Down"))) << r.Command << r.Kind << true;
    }
}

// In every window, each combo box the window shows when it opens, its list opened from the
// keyboard and the item it shows picked again by Enter: the window is not marked changed and
// sends no statement. Space opens the list of a box the user cannot type in; in one the user
// can, it types.
void TestGestures::pickingTheShownItemChangesNothing()
{
    QFETCH(QString, command);
    QFETCH(int, kind);
    QFETCH(bool, altDown);
    KvDialogAnswers answers(IDNO);
    QStringList wrong;
    int picked = 0;
    bool checked = false;
    withWindowOfRow(command, kind, [&](QWidget *Front) {
        checked = true;
        const QPointer<QWidget> front(Front);
        const QString window = QString::fromLatin1(Front->metaObject()->className());
        QList<QPointer<QComboBox>> boxes;
        for (QComboBox *c : Front->findChildren<QComboBox *>())
            if (c->isVisible() && c->isEnabled() && (c->focusPolicy() & Qt::TabFocus) && c->count() > 0
                && c->currentIndex() >= 0 && c->currentText() == c->itemText(c->currentIndex())
                && (altDown || !c->isEditable()))
                boxes << c;
        for (const QPointer<QComboBox> &c : boxes) {
            if (!front || !c || !c->isVisible() || !c->isEnabled())
                continue;
            const QString name = window + QLatin1Char(' ') + c->objectName() + QStringLiteral(" (")
                                 + c->currentText() + QLatin1Char(')');
            auto *form = qobject_cast<TkvForm *>(front.data());
            const bool modified = form && form->Modified();
            const QString text = c->currentText();
            // What the window's other boxes show: a pick that changes nothing leaves them too.
            const auto shown = [&] {
                QMap<QString, QString> texts;
                for (QComboBox *b : front->findChildren<QComboBox *>())
                    if (b != c && b->isVisible())
                        texts.insert(b->objectName(), b->currentText());
                for (QLineEdit *e : front->findChildren<QLineEdit *>())
                    if (e->isVisible() && !qobject_cast<QComboBox *>(e->parentWidget()))
                        texts.insert(e->objectName(), e->text());
                return texts;
            };
            const QMap<QString, QString> before = shown();
            c->setFocus(Qt::TabFocusReason);
            if (!QTest::qWaitFor([&] { return c && c->hasFocus(); })) {
                wrong << name + QStringLiteral(": takes no focus");
                continue;
            }
            if (altDown)
                QTest::keyClick(c, Qt::Key_Down, Qt::AltModifier);
            else
                QTest::keyClick(c, Qt::Key_Space);
            if (!QTest::qWaitFor([&] { return c && c->view()->isVisible(); })) {
                wrong << name + QStringLiteral(": its list does not open");
                continue;
            }
            // A list filled when it drops down reads it then: what counts is what the pick sends.
            FStatements->clear();
            QTest::keyClick(c->view(), Qt::Key_Return);
            if (!QTest::qWaitFor([&] { return !c || !c->view()->isVisible(); }))
                wrong << name + QStringLiteral(": its list stays open");
            ++picked;
            if (!front || !c) {
                wrong << name + QStringLiteral(": the window closed");
                break;
            }
            if (c->currentText() != text)
                wrong << name + QStringLiteral(": shows ") + c->currentText();
            const QMap<QString, QString> after = shown();
            for (auto i = before.cbegin(); i != before.cend(); ++i)
                if (after.value(i.key(), i.value()) != i.value())
                    wrong << name + QStringLiteral(": ") + i.key() + QStringLiteral(" shows ") + after.value(i.key())
                                 + QStringLiteral(" instead of ") + i.value();
            if (form && form->Modified() != modified)
                wrong << name + QStringLiteral(": the window is marked changed");
            const QStringList sent = FStatements->statements();
            if (!sent.isEmpty())
                wrong << name + QStringLiteral(": sent ") + sent.join(QStringLiteral("; ")).simplified().left(400);
        }
    });
    if (QTest::currentTestFailed() || !checked)
        return;
    if (picked == 0)
        QSKIP("the window shows no combo box to pick from here");
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
}

void TestGestures::listKeysOfEveryComboBox_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("everyPage"); // the boxes of each page, else those the window opens on
    // The dialogs of the options and of the editor's options are walked page by page.
    const QStringList optionDialogs{QStringLiteral("actToolOption"), QStringLiteral("actToolEditorOption")};
    QStringList commands;
    for (const TWindowRow &r : windowRows()) {
        QTest::newRow(qPrintable(r.Name)) << r.Command << r.Kind << optionDialogs.contains(r.Command);
        commands << r.Command;
    }
    for (const QString &d : optionDialogs)
        QVERIFY2(commands.contains(d), qPrintable(d));
}

// In every window, each combo box the window shows when it opens (in the options dialogs, each
// page's), the keys typed to the window as the user types them: F4 and Alt+Down drop the box's
// list down and close it again (the item it marks taken), and Enter on the open list closes it;
// the list stays closed and the focus stays in the box after each of them.
void TestGestures::listKeysOfEveryComboBox()
{
    QFETCH(QString, command);
    QFETCH(int, kind);
    QFETCH(bool, everyPage);
    KvDialogAnswers answers(IDNO);
    QStringList wrong;
    int walked = 0;
    // The keys on one box of the window: what goes wrong is listed in wrong.
    const auto checkBox = [&wrong, &walked](const QPointer<QComboBox> &c, const QString &name) {
        const auto listOpen = [&c] { return c && c->view()->isVisible(); };
        const auto press = [&c](Qt::Key Key, Qt::KeyboardModifiers Modifiers) {
            if (c && c->window()->windowHandle())
                QTest::keyClick(c->window()->windowHandle(), Key, Modifiers);
        };
        const auto keepsFocus = [&](const QString &After) {
            if (!c)
                wrong << name + QStringLiteral(": gone after ") + After;
            else if (QApplication::focusWidget() != c)
                wrong << name + QStringLiteral(": after ") + After + QStringLiteral(" the focus is on ")
                             + (QApplication::focusWidget() ? describe(QApplication::focusWidget()) : QStringLiteral("nothing"));
            return c && QApplication::focusWidget() == c;
        };
        const auto closeList = [&c] {
            if (c && c->view()->isVisible())
                c->hidePopup();
        };
        c->setFocus(Qt::TabFocusReason);
        if (!QTest::qWaitFor([&] { return c && c->hasFocus(); })) {
            wrong << name + QStringLiteral(": takes no focus");
            return;
        }
        const struct {
            Qt::Key Key;
            Qt::KeyboardModifiers Modifiers;
            QString Name;
        } drops[] = {{Qt::Key_F4, Qt::NoModifier, QStringLiteral("F4")},
                     {Qt::Key_Down, Qt::AltModifier, QStringLiteral("Alt+Down")}};
        for (const auto &drop : drops) {
            press(drop.Key, drop.Modifiers);
            if (!QTest::qWaitFor(listOpen)) {
                // A box with nothing to list drops nothing down.
                if (c && c->count() > 0)
                    wrong << name + QStringLiteral(": ") + drop.Name + QStringLiteral(" does not open its list");
                closeList();
                return;
            }
            press(drop.Key, drop.Modifiers);
            if (!QTest::qWaitFor([&] { return !listOpen(); }))
                wrong << name + QStringLiteral(": ") + drop.Name + QStringLiteral(" on the open list leaves it open");
            if (!keepsFocus(drop.Name + QStringLiteral(" on the open list"))) {
                closeList();
                return;
            }
        }
        ++walked;
        press(Qt::Key_F4, Qt::NoModifier);
        if (QTest::qWaitFor(listOpen)) {
            press(Qt::Key_Return, Qt::NoModifier);
            if (!QTest::qWaitFor([&] { return !listOpen(); }))
                wrong << name + QStringLiteral(": Enter on the open list leaves it open");
            keepsFocus(QStringLiteral("Enter on the open list"));
        }
        closeList();
    };
    bool checked = false;
    withWindowOfRow(command, kind, [&](QWidget *Front) {
        checked = true;
        const QPointer<QWidget> front(Front);
        const QString window = QString::fromLatin1(Front->metaObject()->className());
        const QPointer<QTabWidget> pages = everyPage ? pageControlOf(Front) : nullptr;
        QSet<QComboBox *> seen;
        for (int page = 0; front && (page == 0 || (pages && page < pages->count())); ++page) {
            if (pages) {
                if (!pages->isTabEnabled(page) || !pages->isTabVisible(page))
                    continue;
                pages->setCurrentIndex(page);
            }
            QList<QPointer<QComboBox>> boxes;
            for (QComboBox *c : Front->findChildren<QComboBox *>())
                if (c->isVisible() && c->isEnabled() && c->focusPolicy() != Qt::NoFocus && !seen.contains(c))
                    boxes << c;
            for (const QPointer<QComboBox> &c : boxes) {
                if (!front || !c || !c->isVisible() || !c->isEnabled())
                    continue;
                seen << c;
                checkBox(c, window + QLatin1Char(' ') + describe(c));
            }
        }
    });
    if (QTest::currentTestFailed() || !checked)
        return;
    if (walked == 0 && wrong.isEmpty())
        QSKIP("the window shows no combo box with a list here");
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
}

void TestGestures::gridCellKeysOfTheDefinitionWindows_data()
{
    definitionWindowRows();
}

// In every window the program registers, a new object's and an existing object's, the keys of
// the definition grids' cells: Ctrl+Enter in a cell with an ellipsis button (a column's comment
// or default value) opens the dialog a click on the button opens, and Enter at the last column
// of a grid that keeps its editor shown leaves the cursor on that cell.
void TestGestures::gridCellKeysOfTheDefinitionWindows()
{
    int checkedCells = 0;
    bool ran = false;
    // The class of the modal dialog Act opens (closed at once), empty when it opens none.
    const auto dialogOf = [](const std::function<void()> &Act) {
        QString seen;
        QTimer closer;
        closer.setInterval(10);
        const QPointer<QWidget> before = QApplication::activeModalWidget(); // the window itself may be one
        QObject::connect(&closer, &QTimer::timeout, [&seen, &before] {
            QWidget *m = QApplication::activeModalWidget();
            if (!m || m == before || !m->isVisible())
                return;
            seen = QString::fromLatin1(m->metaObject()->className());
            if (auto *d = qobject_cast<QDialog *>(m))
                d->reject();
            else
                m->close();
        });
        closer.start();
        Act();
        return seen;
    };
    const auto check = [&checkedCells, &ran, &dialogOf](QWidget *Front) {
        ran = true;
        QStringList wrong;
        for (TkvStringGrid *g : Front->findChildren<TkvStringGrid *>()) {
            QList<int> columns;
            for (int c = 0; c < g->ColCount(); ++c)
                if (g->GetEditStyles(c) == geEllipsis)
                    columns << c;
            const bool lastColumn = g->GridMode() == geAccess && g->ColCount() > 0 && g->RowCount() > g->FixedRows() + 1;
            if (columns.isEmpty() && !lastColumn)
                continue;
            for (QWidget *w = g; w && w != Front; w = w->parentWidget()) {
                if (auto *stack = qobject_cast<QStackedWidget *>(w->parentWidget()))
                    stack->setCurrentWidget(w);
                else if (w->isHidden())
                    w->show();
            }
            if (!QTest::qWaitFor([g] { return g->isVisible(); })) {
                wrong << describe(g) + QStringLiteral(": the grid could not be shown");
                continue;
            }
            // The cell's editor: a grid that keeps its editor shown opens it when the cursor
            // moves there, F2 opens it otherwise (null when the cell takes no input here).
            const auto editorOf = [g](int c, int r) -> TkvInplaceEditor * {
                g->setFocus();
                const bool moved = g->Col() != c || g->Row() != r;
                g->SetCurrentCell(c, r);
                const auto ready = [g, c, r] {
                    TkvInplaceEditor *e = g->InplaceEditor();
                    return e && e->isVisible() && e->Col() == c && e->Row() == r;
                };
                if (g->GridMode() == geAccess && moved)
                    (void)QTest::qWaitFor(ready);
                if (!ready())
                    QTest::keyClick(g, Qt::Key_F2);
                return ready() ? g->InplaceEditor() : nullptr;
            };
            for (int c : columns) {
                const QString cell = QStringLiteral("%1, column %2 \"%3\"").arg(describe(g)).arg(c).arg(g->Cells(c, 0));
                for (int r = g->FixedRows(); r < g->RowCount(); ++r) {
                    QPointer<TkvInplaceEditor> e = editorOf(c, r);
                    if (!e || e->isReadOnly())
                        continue;
                    QToolButton *button = nullptr;
                    for (QToolButton *b : e->findChildren<QToolButton *>())
                        if (b->isVisible())
                            button = b;
                    if (!button) {
                        wrong << cell + QStringLiteral(": the cell shows no button");
                        break;
                    }
                    const QString clicked = dialogOf([button] { QTest::mouseClick(button, Qt::LeftButton); });
                    if (clicked.isEmpty())
                        continue; // the button opens nothing on this row
                    if (!e || !e->isVisible()) {
                        e = editorOf(c, r);
                        if (!e)
                            break;
                    }
                    e->setFocus();
                    const QString keyed = dialogOf([&e] { QTest::keyClick(e, Qt::Key_Return, Qt::ControlModifier); });
                    ++checkedCells;
                    if (keyed != clicked)
                        wrong << cell + QStringLiteral(": Ctrl+Enter opened \"%1\", the button \"%2\"").arg(keyed, clicked);
                    break; // one cell of the column
                }
            }
            if (!lastColumn)
                continue;
            const int last = g->ColCount() - 1, row = g->FixedRows();
            QWidget *target = g;
            if (g->GetEditStyles(last) != geCheckBox && g->GetEditStyles(last) != geViewCheckBox) {
                target = editorOf(last, row);
                if (!target)
                    continue;
            } else {
                g->setFocus();
                g->SetCurrentCell(last, row);
            }
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Return);
            ++checkedCells;
            if (g->Col() != last || g->Row() != row)
                wrong << QStringLiteral("%1: Enter at the last column went from row %2 to column %3, row %4")
                             .arg(describe(g)).arg(row).arg(g->Col()).arg(g->Row());
        }
        return wrong;
    };
    withDefinitionWindowOfRow(check);
    if (!ran || QTest::currentTestFailed())
        return;
    if (checkedCells == 0)
        QSKIP("the window holds no grid cell these keys act on");
}

void TestGestures::tabReachesEveryButtonOfTheFirstPage_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("load window") << "actAdminLoad";
    QTest::newRow("load window of the connection") << "actLoad";
    QTest::newRow("backup window") << "actAdminExport";
}

// Tab, pressed on and on from the control the window opens on, reaches every enabled button of
// the window's first page, those standing between its two lists included (a radio button is
// reached through the checked one of its group, the arrows moving on from there).
void TestGestures::tabReachesEveryButtonOfTheFirstPage()
{
    checkWindowOfRow([](QWidget *Front) {
        QStringList wrong;
        QTabWidget *pages = pageControlOf(Front);
        if (!pages)
            return QStringList{QStringLiteral("the window shows no pages")};
        pages->setCurrentIndex(0);
        QWidget *page = pages->widget(0);
        QWidget *scope = Front;
        if (auto *sub = qobject_cast<QMdiSubWindow *>(Front->parentWidget()))
            scope = sub;
        QWidget *start = QApplication::focusWidget();
        if (!start || !scope->isAncestorOf(start)) {
            for (QWidget *w : page->findChildren<QWidget *>())
                if (tabStopIn(w, scope)) {
                    w->setFocus(Qt::TabFocusReason);
                    break;
                }
            start = QApplication::focusWidget();
        }
        if (!start || !scope->isAncestorOf(start))
            return QStringList{QStringLiteral("no control of the window has the focus")};
        QSet<QWidget *> reached{start};
        for (QWidget *f = start; f && !takesTab(f);) {
            QTest::keyClick(f, Qt::Key_Tab);
            f = QApplication::focusWidget();
            if (!f || reached.contains(f))
                break;
            reached << f;
        }
        for (QAbstractButton *b : page->findChildren<QAbstractButton *>()) {
            if (!b->isVisible() || !b->isEnabled() || qobject_cast<QRadioButton *>(b))
                continue;
            if (!reached.contains(b))
                wrong << QStringLiteral("Tab does not reach %1 \"%2\"").arg(describe(b), b->toolTip());
        }
        return wrong;
    });
}

bool TestGestures::withDialogOf(const TOwnCommand &Command, const std::function<void(QWidget *)> &Look)
{
    const QSet<QWidget *> before = shownTopLevels();
    const QPointer<QWidget> keep = QApplication::activeModalWidget(); // the window itself may be one
    QList<QPointer<QWidget>> looked;
    auto look = [&](QWidget *D) {
        const QPointer<QWidget> alive(D);
        looked << alive;
        QApplication::setActiveWindow(D);
        (void)QTest::qWaitFor([&] { return !alive || QApplication::activeWindow() == alive.data(); });
        if (alive && alive->isVisible())
            Look(alive);
        if (auto *d = qobject_cast<QDialog *>(alive.data()); d && d->isVisible())
            d->reject();
        else if (alive && alive->isVisible())
            alive->close();
    };
    QTimer modal;
    modal.setInterval(20);
    QObject::connect(&modal, &QTimer::timeout, [&] {
        QWidget *m = QApplication::activeModalWidget();
        if (!m || m == keep || !m->isVisible() || before.contains(m) || looked.contains(m))
            return;
        modal.stop();
        look(m);
        modal.start();
    });
    modal.start();
    KvGuardQuiet([&] { Command.run(); });
    modal.stop();
    for (QWidget *w : shownTopLevels() - before)
        if (qobject_cast<QDialog *>(w) && w->isVisible() && !looked.contains(w))
            look(w);
    return !looked.isEmpty();
}

void TestGestures::walkOwnDialog(QWidget *Front, QWidget *Dialog, TDialogWalk &Walk)
{
    const QPointer<QWidget> dialog(Dialog);
    Walk.Kind = QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(Dialog->metaObject()->className()), Dialog->windowTitle());
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QStringList &wrong = Walk.Wrong;
    if (!Walk.Looked) {
        Walk.Looked = true;
        // It stands above the window it was opened from.
        bool above = false;
        for (QWidget *p = Dialog->parentWidget(); p && !above; p = p->parentWidget())
            above = p == Front || p == Front->window();
        if (!above && Dialog->windowHandle() && Front->window()->windowHandle())
            above = Dialog->windowHandle()->transientParent() == Front->window()->windowHandle();
        if (!above)
            wrong << QStringLiteral("it does not stand above the window it was opened from");
        // Every control of the page it opens on is in sight and reached by Tab, pressed on and on
        // from where the dialog opens (an editor keeps Tab for its text: the walk goes on from the
        // control after it).
        const QList<QWidget *> stops = dialogStops(Dialog);
        for (QWidget *w : stops) {
            bool scrolled = false;
            for (QWidget *p = w->parentWidget(); p && p != Dialog && !scrolled; p = p->parentWidget())
                scrolled = qobject_cast<QScrollArea *>(p);
            if (!scrolled && (!w->isVisible() || w->visibleRegion().isEmpty()))
                wrong << QStringLiteral("%1 is out of sight").arg(describe(w));
        }
        QWidget *start = QApplication::focusWidget();
        if (!start || start->window() != Dialog) {
            wrong << QStringLiteral("no control has the focus when it opens");
            if (!stops.isEmpty())
                stops.first()->setFocus(Qt::TabFocusReason);
            start = QApplication::focusWidget();
        }
        QList<QWidget *> reached;
        for (QWidget *f = start; f && f->window() == Dialog && !reached.contains(f);) {
            reached << f;
            if (takesTab(f)) {
                QWidget *next = f->nextInFocusChain();
                while (next && next != f && (!stops.contains(next) || f->isAncestorOf(next)))
                    next = next->nextInFocusChain();
                if (!next || next == f)
                    break;
                next->setFocus(Qt::TabFocusReason);
            } else {
                QTest::keyClick(f, Qt::Key_Tab);
            }
            f = QApplication::focusWidget();
        }
        for (QWidget *w : stops) {
            const bool isReached = std::any_of(reached.cbegin(), reached.cend(), [w](QWidget *r) {
                if (r == w || w->isAncestorOf(r))
                    return true;
                // A radio button is reached through the checked one of its group.
                auto *radio = qobject_cast<QRadioButton *>(w);
                return radio && qobject_cast<QRadioButton *>(r) && r->parentWidget() == w->parentWidget();
            });
            if (!isReached)
                wrong << QStringLiteral("Tab does not reach %1%2")
                             .arg(describe(w), qobject_cast<QAbstractButton *>(w)
                                                   ? QStringLiteral(" \"%1\"").arg(static_cast<QAbstractButton *>(w)->text())
                                                   : QString());
        }
        // A letter leads to one place only; a label's letter takes the focus to its field.
        const QMap<QChar, QStringList> held = dialogLetters(Dialog);
        for (auto h = held.cbegin(); h != held.cend(); ++h)
            if (h.value().size() > 1)
                wrong << QStringLiteral("the letter %1 is held by %2").arg(h.key()).arg(h.value().join(QStringLiteral(", ")));
        static const QRegularExpression captionMark(QStringLiteral("\\(&[0-9A-Za-z]\\)"));
        for (QLabel *l : Dialog->findChildren<QLabel *>()) {
            if (l->window() != Dialog || !l->isVisible())
                continue;
            if (!l->buddy()) {
                if (captionMark.match(l->text()).hasMatch())
                    wrong << QStringLiteral("the label %1 shows a letter and leads to no field").arg(l->text());
                continue;
            }
            const QChar letter = mnemonicOf(l->text());
            const QPointer<QWidget> buddy = l->buddy();
            if (letter.isNull() || held.value(letter).size() != 1 || !buddy->isVisible() || !buddy->isEnabled())
                continue;
            if (!dialog || !dialog->isVisible())
                break;
            QTest::keyClick(keyTarget(dialog), Qt::Key(letter.unicode()), Qt::AltModifier);
            const auto atBuddy = [&] {
                QWidget *f = QApplication::focusWidget();
                return buddy && f && (f == buddy || buddy->isAncestorOf(f) || buddy->focusProxy() == f);
            };
            if (!QTest::qWaitFor(atBuddy, 2000))
                wrong << QStringLiteral("Alt+%1 (%2): the focus is in %3, not in its field %4")
                             .arg(letter)
                             .arg(l->text(), QApplication::focusWidget() ? describe(QApplication::focusWidget()) : QStringLiteral("nothing"),
                                  buddy ? describe(buddy) : QString());
        }
    }
    // The buttons by their letters, in turn, as a click presses them: a check box turns, a radio
    // button is chosen, キャンセル closes the dialog. A button that closes it ends this opening.
    const QList<QPointer<QAbstractButton>> buttons = letterButtons(Dialog);
    for (; Walk.NextButton < buttons.size() && dialog && dialog->isVisible(); ++Walk.NextButton) {
        const QPointer<QAbstractButton> b = buttons[Walk.NextButton];
        if (!b || !b->isVisible() || !b->isEnabled())
            continue;
        const QChar letter = mnemonicOf(b->text());
        const QString what = QStringLiteral("Alt+%1 (%2)").arg(letter).arg(b->text());
        const bool was = b->isChecked();
        const bool cancel = b->text().startsWith(QStringLiteral("キャンセル"));
        QSignalSpy clicked(b.data(), &QAbstractButton::clicked);
        {
            // What the button opens in turn is closed again.
            TDismisser nested(dialog);
            QApplication::setActiveWindow(dialog);
            (void)QTest::qWaitFor([&] { return !dialog || QApplication::activeWindow() == dialog.data(); });
            QTest::keyClick(keyTarget(dialog), Qt::Key(letter.unicode()), Qt::AltModifier);
            if (!QTest::qWaitFor([&] { return clicked.count() > 0; }, 3000))
                wrong << what + QStringLiteral(": the button was not pressed");
            if (cancel && !QTest::qWaitFor([&] { return !dialog || !dialog->isVisible(); }, 3000))
                wrong << what + QStringLiteral(": the dialog stays open");
        }
        if (clicked.count() > 1)
            wrong << what + QStringLiteral(": the button was pressed %1 times").arg(clicked.count());
        if (b && b->isCheckable() && clicked.count() == 1
            && (qobject_cast<QRadioButton *>(b.data()) ? !b->isChecked() : b->isChecked() == was))
            wrong << what + QStringLiteral(": the button did not turn as a click turns it");
        if (!dialog || !dialog->isVisible()) {
            ++Walk.NextButton;
            return;
        }
    }
    if (!dialog || !dialog->isVisible())
        return;
    // Escape closes a dialog. A modal tool window of the program's own (a TkvForm, not a dialog)
    // keeps Escape for stopping its run and is closed by its 終了 command instead.
    if (qobject_cast<QDialog *>(dialog.data())) {
        QApplication::setActiveWindow(dialog);
        (void)QTest::qWaitFor([&] { return !dialog || QApplication::activeWindow() == dialog.data(); });
        QTest::keyClick(keyTarget(dialog), Qt::Key_Escape);
        if (!QTest::qWaitFor([&] { return !dialog || !dialog->isVisible(); }, 3000))
            wrong << QStringLiteral("Escape does not close it");
    }
    Walk.Done = true;
}

void TestGestures::dialogsOfAWindowsOwnCommandsAnswerTheKeys_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("path"); // the window's own command that opens the dialog
    // Which of a window's own commands open a dialog is seen by running each of them once, with
    // the window open as the walks open it.
    KvDialogAnswers answers(IDNO);
    FHost.Start(*FDb, QStringLiteral("public"), QSize(1100, 760));
    QApplication::setActiveWindow(FHost.Main.get());
    for (const TWindowRow &r : windowRows()) {
        QStringList paths;
        int next = 0;
        bool progress = true;
        // A command that closes the window ends an opening; the next opening goes on after it.
        while (progress && (paths.isEmpty() ? next == 0 : next < paths.size())) {
            progress = false;
            const bool opened = openWindowOfRow(r.Command, r.Kind, [&](QWidget *Front) {
                const QPointer<QWidget> front(Front);
                activateFront(front);
                if (paths.isEmpty())
                    for (const TOwnCommand &c : ownCommands(Front))
                        paths << c.Path;
                for (; next < paths.size() && front; ++next) {
                    progress = true;
                    activateFront(front);
                    const TOwnCommand c = ownCommandAt(front, paths[next]);
                    if (!c.enabled() || writesWithoutAsking(front, c))
                        continue;
                    QString seen;
                    withDialogOf(c, [&](QWidget *D) {
                        if (seen.isEmpty())
                            seen = QString::fromLatin1(D->metaObject()->className());
                    });
                    // The program's own dialogs: Qt's file dialog is Qt's.
                    if (seen.startsWith(QLatin1String("Tfrm")) || seen.startsWith(QLatin1String("Tkv")))
                        QTest::newRow(qPrintable(r.Name + QStringLiteral(" / ") + paths[next])) << r.Command << r.Kind << paths[next];
                    closeWindowsBut({FHost.Form, front.data(), front ? front->window() : nullptr});
                }
            });
            if (!opened)
                break;
            closeWindowsBut({FHost.Form});
        }
    }
    FHost.Stop();
}

// Every dialog a window opens from its own menus, tool bars and tool buttons answers the keys: it
// stands above that window, every control of the page it opens on is in sight and reached by Tab,
// a label's letter takes the focus to its field, a button's letter presses it as a click does
// (キャンセル closes the dialog), no letter leads to two places, and Escape closes it. A dialog
// that a button closes is opened again for the next buttons. Each row is a window and one of its
// commands that opened a dialog when the rows were made.
void TestGestures::dialogsOfAWindowsOwnCommandsAnswerTheKeys()
{
    QFETCH(QString, command);
    QFETCH(int, kind);
    QFETCH(QString, path);
    KvDialogAnswers answers(IDNO);
    TDialogWalk walk;
    bool offered = true;
    withWindowOfRow(command, kind, [&](QWidget *Front) {
        const QPointer<QWidget> front(Front);
        while (front && !walk.Done) {
            activateFront(front);
            const TOwnCommand c = ownCommandAt(front, path);
            if (!c.enabled()) {
                offered = false;
                break;
            }
            const int was = walk.NextButton;
            const bool looked = walk.Looked;
            if (!withDialogOf(c, [&](QWidget *D) {
                    if (!walk.Done)
                        walkOwnDialog(front, D, walk);
                })
                || (looked && walk.NextButton == was && !walk.Done))
                break;
            closeWindowsBut({FHost.Form, front.data(), front ? front->window() : nullptr});
        }
    });
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(offered, "the window does not offer the command");
    QVERIFY2(walk.Looked, "the command opened no dialog");
    QVERIFY2(walk.Done, qPrintable(walk.Kind + QStringLiteral(": the walk did not come to its end\n") + walk.Wrong.join(QLatin1Char('\n'))));
    QVERIFY2(walk.Wrong.isEmpty(), qPrintable(walk.Kind + QStringLiteral(":\n") + walk.Wrong.join(QLatin1Char('\n'))));
}

void TestGestures::dataPageBarsAreStopsOfTheTabOrder_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("conditions"); // the condition grid shown
    QTest::addColumn<bool>("writable");   // the data may be edited
    QTest::newRow("table data page, condition grid shown") << "table" << true << true;
    QTest::newRow("table data page, condition grid hidden") << "table" << false << true;
    QTest::newRow("view data page") << "view" << true << false;
    QTest::newRow("materialized view data page") << "mview" << true << false;
    QTest::newRow("SQL result") << "sql" << false << true;
}

// The tool bars of a data page (the data's own bar, and the condition panel's of a table or a
// view) are stops of the window's Tab order: Tab from the page's tab passes through each of them
// before a grid takes the key for its cells, and Shift+Tab goes back through them to the tab.
// Every button of a bar stands on it (none left out for room), the arrows move along each bar
// and Enter runs its button as a click does: Enter on the edit-mode button turns edit mode over.
void TestGestures::dataPageBarsAreStopsOfTheTabOrder()
{
    QFETCH(QString, window);
    QFETCH(bool, conditions);
    QFETCH(bool, writable);
    KvDialogAnswers answers(IDNO);
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS public.gest_bars (w text);"
                                      "TRUNCATE public.gest_bars; INSERT INTO public.gest_bars VALUES ('a'), ('b');"
                                      "CREATE OR REPLACE VIEW public.gest_bars_v AS SELECT w FROM public.gest_bars;"
                                      "CREATE MATERIALIZED VIEW IF NOT EXISTS public.gest_bars_mv AS SELECT w FROM public.gest_bars;")),
             QString());
    QPointer<QWidget> front;
    if (window == QLatin1String("table")) {
        front = FHost.Open<QWidget>(otTable, QStringLiteral("public"), QStringLiteral("gest_bars"), omData);
    } else if (window == QLatin1String("view")) {
        front = FHost.Open<QWidget>(otView, QStringLiteral("public"), QStringLiteral("gest_bars_v"), omData);
    } else if (window == QLatin1String("mview")) {
        front = FHost.Open<QWidget>(otMView, QStringLiteral("public"), QStringLiteral("gest_bars_mv"), omData);
    } else {
        QVERIFY(KvRunWindowCommand(QStringLiteral("actViewSQL"), FHost.Form));
        front = FHost.Main->ActiveChild();
        QVERIFY(front);
        auto *editor = front->findChild<TkvMemo *>(QStringLiteral("txtSQL"));
        QVERIFY(editor);
        editor->setText(QStringLiteral("SELECT w FROM public.gest_bars ORDER BY w"));
        auto *run = front->findChild<QAction *>(QStringLiteral("actExec"));
        QVERIFY(run);
        run->trigger();
    }
    QVERIFY(front);
    TfraData *frame = nullptr;
    QTRY_VERIFY([&] {
        for (TfraData *f : front->findChildren<TfraData *>())
            if (f->isVisible() && f->qryData->Active())
                frame = f;
        return frame != nullptr;
    }());
    QTRY_COMPARE(FHost.Main->ActiveChild(), front.data());
    // The page the data stands on, and the tab that shows it.
    QWidget *page = frame->parentWidget();
    QVERIFY(page);
    QTabBar *tab = nullptr;
    for (QWidget *p = page; p && p != front && !tab; p = p->parentWidget())
        if (auto *pages = qobject_cast<QTabWidget *>(p))
            tab = pages->findChild<QTabBar *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(tab && tab->isVisible());
    if (auto *shown = page->findChild<QAction *>(QStringLiteral("btnWhere"))) {
        shown->setChecked(conditions);
        QTRY_COMPARE(page->findChild<TkvStringGrid *>(QStringLiteral("grdWhere"))->isVisible(), conditions);
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QList<QToolBar *> bars;
    for (QToolBar *b : page->findChildren<QToolBar *>())
        if (b->isVisible())
            bars << b;
    QVERIFY(bars.contains(frame->tolLeft));
    QCOMPARE(bars.size(), window == QLatin1String("sql") ? 1 : 2);
    QStringList wrong;
    // The bars settle their rows once they stand: each button within its bar.
    auto leftOut = [&bars] {
        QStringList out;
        for (QToolBar *bar : std::as_const(bars))
            for (QAction *a : bar->actions())
                if (QWidget *w = bar->widgetForAction(a);
                    a->isVisible() && !a->isSeparator() && !(w && w->isVisible() && bar->rect().contains(w->geometry())))
                    out << QStringLiteral("%1 leaves %2 out for room").arg(bar->objectName(), a->toolTip());
        return out;
    };
    (void)QTest::qWaitFor([&] { return leftOut().isEmpty(); });
    wrong += leftOut();
    auto barOfFocus = [&bars]() -> QToolBar * {
        QWidget *f = QApplication::focusWidget();
        auto *bar = f ? qobject_cast<QToolBar *>(f->parentWidget()) : nullptr;
        return bars.contains(bar) ? bar : nullptr;
    };
    // Tab from the page's tab, on until a grid takes the key (or the focus comes round).
    activateFront(front);
    tab->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(tab));
    QSet<QToolBar *> forward, backward;
    QWidget *last = tab;
    QSet<QWidget *> passed{tab};
    for (int i = 0; i < 200; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *f = QApplication::focusWidget();
        if (!f || takesTab(f) || passed.contains(f))
            break;
        passed << f;
        last = f;
        if (QToolBar *bar = barOfFocus())
            forward << bar;
    }
    // Shift+Tab from the last stop before the grids, back to the tab.
    last->setFocus(Qt::BacktabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), last);
    if (QToolBar *bar = barOfFocus())
        backward << bar;
    passed = {last};
    for (int i = 0; i < 200 && QApplication::focusWidget() != tab; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QWidget *f = QApplication::focusWidget();
        if (!f || takesTab(f) || passed.contains(f))
            break;
        passed << f;
        if (QToolBar *bar = barOfFocus())
            backward << bar;
    }
    for (QToolBar *bar : std::as_const(bars)) {
        if (!forward.contains(bar))
            wrong << QStringLiteral("Tab from the page's tab does not reach %1").arg(bar->objectName());
        if (!backward.contains(bar))
            wrong << QStringLiteral("Shift+Tab back to the page's tab does not pass %1").arg(bar->objectName());
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    wrong = checkBarStops(front, page);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    QVERIFY(front && frame);

    // Enter on a button reached by Tab and the arrows does what its click does: the grid switch
    // shows the other grid; the edit-mode button, where it is on, turns edit mode over where the
    // data may be edited and leaves it off where it may not.
    auto pressByKeys = [&](QAction *Action) {
        auto *button = qobject_cast<QToolButton *>(frame->tolLeft->widgetForAction(Action));
        QVERIFY(button);
        activateFront(front);
        QVERIFY(reachBarByTab(front, frame->tolLeft));
        for (int i = 0; i < 2 * frame->tolLeft->actions().size() && QApplication::focusWidget() != button; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(button));
        QTest::keyClick(button, Qt::Key_Return);
    };
    const QWidget *grid = frame->VisibleGrid();
    pressByKeys(frame->btnGridType);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY(frame->VisibleGrid() != grid);
    if (frame->btnUpdate->isEnabled()) {
        const bool before = frame->EditMode();
        pressByKeys(frame->btnUpdate);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE(frame->EditMode(), writable && !before);
    }
}

KV_TEST_MAIN(TestGestures)
#include "test_gestures.moc"
