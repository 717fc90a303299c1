// The keys every window answers alike (Alt and a letter, F10, Shift+F10, Ctrl+PgUp and
// Ctrl+PgDn, the keys of a combo box's open list), watched program-wide by one event filter.
#include "kvwindowkeys.h"

#include "kvforms.h"
#include "kvstdctl.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

namespace {

// Alt and a letter or digit, as a caption's letter reads; empty for any other key.
QKeySequence letterKey(const QKeyEvent *Key)
{
    const Qt::KeyboardModifiers mods =
        Key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (mods != Qt::AltModifier || Key->key() < Qt::Key_0 || Key->key() > Qt::Key_Z)
        return QKeySequence();
    return QKeySequence(QKeyCombination(mods, Qt::Key(Key->key())));
}

// F10 alone.
bool isMenuKey(const QKeyEvent *Key)
{
    return Key->key() == Qt::Key_F10 && (Key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Shift+F10 alone, the keyboard's other road to a control's pop-up menu beside the Menu key.
bool isPopupKey(const QKeyEvent *Key)
{
    return Key->key() == Qt::Key_F10 && (Key->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier;
}

// Whether the control takes the key itself (a key-assignment list records it): asked as the
// shortcut machinery asks it.
bool takesKey(QWidget *Control, const QKeyEvent *Key)
{
    QKeyEvent ask(QEvent::ShortcutOverride, Key->key(), Key->modifiers());
    ask.ignore();
    QCoreApplication::sendEvent(Control, &ask);
    return ask.isAccepted();
}

// Asks the control for its pop-up menu as the Menu key asks it: at its current item or caret,
// the request going up to its parents where it has none.
void requestPopupMenu(QWidget *Control)
{
    const QPoint at = Control->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QContextMenuEvent request(QContextMenuEvent::Keyboard, at, Control->mapToGlobal(at), Qt::NoModifier);
    QCoreApplication::sendEvent(Control, &request);
}

// Ctrl+PgUp (-1) or Ctrl+PgDn (1), whatever Shift or Alt is held with it; 0 for any other key.
int pageStep(const QKeyEvent *Key)
{
    if (!(Key->modifiers() & Qt::ControlModifier) || (Key->modifiers() & Qt::MetaModifier))
        return 0;
    return Key->key() == Qt::Key_PageUp ? -1 : Key->key() == Qt::Key_PageDown ? 1 : 0;
}

// The letter a tool button's caption marks. A tool bar shows its action's caption without the "&"
// (the button itself would take no letter), so the action's text is read.
QKeySequence captionLetter(const QToolButton *Button)
{
    return QKeySequence::mnemonic(Button->defaultAction() ? Button->defaultAction()->text() : Button->text());
}

// The tool bar a widget stands in.
QToolBar *barOf(const QWidget *W)
{
    for (QWidget *p = W->parentWidget(); p; p = p->parentWidget())
        if (auto *bar = qobject_cast<QToolBar *>(p))
            return bar;
    return nullptr;
}

// Whether the button's bar left it out for want of room: it is then on the bar's extension menu,
// and still the window's.
bool leftOutForRoom(QToolButton *Button)
{
    QToolBar *bar = barOf(Button);
    if (!bar || !bar->isVisible())
        return false;
    auto *extension = bar->findChild<QWidget *>(QStringLiteral("qt_toolbar_ext_button"), Qt::FindDirectChildrenOnly);
    if (!extension || !extension->isVisible())
        return false;
    for (QAction *a : bar->actions())
        if (bar->widgetForAction(a) == Button)
            return a->isVisible() && (!Button->defaultAction() || Button->defaultAction()->isVisible());
    return false;
}

// Whether W is one of Window's own: not inside a child window of a work area in it, nor in a
// window of its own.
bool partOf(QWidget *Window, const QWidget *W)
{
    if (W->window() != Window->window())
        return false;
    for (QWidget *p = W->parentWidget(); p && p != Window; p = p->parentWidget())
        if (qobject_cast<QMdiSubWindow *>(p))
            return false;
    return true;
}

// Whether a menu belongs to Window: it was made for it (a menu is a window of its own, so its
// parents are followed past it).
bool ownMenu(QWidget *Window, const QMenu *Menu)
{
    for (QWidget *p = Menu->parentWidget(); p; p = p->parentWidget())
        if (p == Window)
            return true;
    return false;
}

// The menu bar over Window: the main window's, which stands over every child of its work area,
// or the bar of a window of its own.
QMenuBar *menuBarOf(QWidget *Window)
{
    if (!Window)
        return nullptr;
    if (auto *main = qobject_cast<QMainWindow *>(Window->window()))
        if (auto *bar = qobject_cast<QMenuBar *>(main->menuWidget()); bar && bar->isVisible())
            return bar;
    for (QMenuBar *bar : Window->window()->findChildren<QMenuBar *>())
        if (bar->isVisible() && partOf(Window->window(), bar))
            return bar;
    return nullptr;
}

// A widget the user sees and may use now.
bool usable(const QWidget *W)
{
    return W->isVisible() && W->isEnabled();
}

// What in Window marks Key in its caption and can take it now. A disabled tool button claims
// nothing: its letter is then the main menu's (or the window's other controls').
struct TLetterClaims {
    QList<QToolButton *> Buttons; // tool buttons that can run
    QList<QWidget *> Fields;      // buttons, labels with a field, group boxes and the tab bars of pages
    QList<int> Tabs;              // for a tab bar among Fields, its page; -1 for the others
    QList<QAction *> Menus;       // the window's own menus in the menu bar
    bool MainMenu = false;        // a menu of the menu bar that is not the window's
    void add(QWidget *Field, int Tab = -1)
    {
        Fields << Field;
        Tabs << Tab;
    }
};

TLetterClaims letterClaims(QWidget *Window, const QKeySequence &Key)
{
    TLetterClaims c;
    if (!Window || Key.isEmpty())
        return c;
    for (QWidget *w : Window->findChildren<QWidget *>()) {
        if (!partOf(Window, w))
            continue;
        if (auto *b = qobject_cast<QToolButton *>(w)) {
            if (captionLetter(b) == Key && b->isEnabled() && (b->isVisible() || leftOutForRoom(b)))
                c.Buttons << b;
            continue;
        }
        if (!usable(w))
            continue;
        // The controls whose captions Qt gives a letter of its own.
        if (auto *b = qobject_cast<QAbstractButton *>(w)) {
            if (QKeySequence::mnemonic(b->text()) == Key)
                c.add(b);
        } else if (auto *l = qobject_cast<QLabel *>(w)) {
            if (l->buddy() && QKeySequence::mnemonic(l->text()) == Key)
                c.add(l);
        } else if (auto *g = qobject_cast<QGroupBox *>(w)) {
            if (QKeySequence::mnemonic(g->title()) == Key)
                c.add(g);
        } else if (auto *t = qobject_cast<QTabBar *>(w)) {
            for (int i = 0; i < t->count(); ++i)
                if (t->isTabEnabled(i) && t->isTabVisible(i) && QKeySequence::mnemonic(t->tabText(i)) == Key)
                    c.add(t, i);
        }
    }
    if (QMenuBar *bar = menuBarOf(Window)) {
        for (QAction *a : bar->actions()) {
            auto *menu = a->menu<QMenu *>();
            if (!menu || !a->isVisible() || !a->isEnabled() || QKeySequence::mnemonic(a->text()) != Key)
                continue;
            if (ownMenu(Window, menu))
                c.Menus << a;
            else
                c.MainMenu = true;
        }
    }
    return c;
}

// Whether the window must route the letter itself: Qt knows nothing of the tool buttons' letters
// (a bar shows its actions' captions without them), and between the window's own letters and the
// menu bar's Qt would take turns or open the menu.
bool routedHere(const TLetterClaims &C)
{
    if (!C.Buttons.isEmpty())
        return true;
    if (!C.Fields.isEmpty())
        return C.MainMenu || !C.Menus.isEmpty();
    return !C.Menus.isEmpty() && C.MainMenu;
}

void pressButton(QToolButton *Button)
{
    if (!Button->isEnabled())
        return;
    QMenu *menu = Button->menu();
    if (!menu && Button->defaultAction())
        menu = Button->defaultAction()->menu<QMenu *>();
    const bool dropDown = menu && Button->popupMode() == QToolButton::InstantPopup;
    if (Button->isVisible()) {
        if (dropDown)
            Button->showMenu();
        else
            Button->click();
        return;
    }
    // On the bar's extension menu: the command runs as the button would run it.
    if (dropDown) {
        QToolBar *bar = barOf(Button);
        menu->exec(bar->mapToGlobal(QPoint(bar->width(), bar->height())));
    } else {
        Button->click();
    }
}

// The control a caption's letter takes the user to.
QWidget *letterTarget(QWidget *Field)
{
    if (auto *l = qobject_cast<QLabel *>(Field))
        return l->buddy();
    return Field;
}

// Reaches a control as Qt's own letter reaches it: a button is pressed, a label gives the focus
// to its field, a group box is ticked or gives the focus to its first control, a page is shown.
// Ambiguous (several controls with the letter): the focus only.
void reachField(QWidget *Field, int Tab, bool Ambiguous)
{
    if (auto *t = qobject_cast<QTabBar *>(Field)) {
        t->setCurrentIndex(Tab);
        if (Ambiguous && t->focusPolicy() != Qt::NoFocus)
            t->setFocus(Qt::ShortcutFocusReason);
        return;
    }
    if (auto *g = qobject_cast<QGroupBox *>(Field)) {
        if (g->isCheckable() && !Ambiguous) {
            g->setChecked(!g->isChecked());
            g->setFocus(Qt::ShortcutFocusReason);
            return;
        }
        for (QWidget *w = g->nextInFocusChain(); w && w != g && g->isAncestorOf(w); w = w->nextInFocusChain())
            if (usable(w) && (w->focusPolicy() & Qt::TabFocus)) {
                w->setFocus(Qt::ShortcutFocusReason);
                return;
            }
        return;
    }
    QWidget *target = letterTarget(Field);
    if (!target)
        return;
    if (target->focusPolicy() != Qt::NoFocus)
        target->setFocus(Qt::ShortcutFocusReason);
    if (auto *b = qobject_cast<QAbstractButton *>(target); b && !Ambiguous)
        b->animateClick();
}

// The places that hold a letter in a window, in the order its presses reach them: the tool
// buttons that can run, the other controls whose captions mark it, the window's own menus.
struct THolder {
    QToolButton *Button = nullptr;
    QWidget *Field = nullptr;
    int Tab = -1;
    QAction *Menu = nullptr;
};

QList<THolder> holdersOf(const TLetterClaims &C)
{
    QList<THolder> list;
    for (QToolButton *b : C.Buttons)
        if (b->isEnabled())
            list << THolder{b, nullptr, -1, nullptr};
    for (int i = 0; i < C.Fields.size(); ++i)
        list << THolder{nullptr, C.Fields[i], C.Tabs[i], nullptr};
    // One control alone beside the window's own menus runs as if the letter were its only: a press
    // never ends at a button without pressing it. The menus are reached by the menu bar's own
    // road (F10 or Alt, then the letter).
    if (list.size() == 1)
        return list;
    for (QAction *a : C.Menus)
        list << THolder{nullptr, nullptr, -1, a};
    return list;
}

// Whether the keyboard stands at the holder now: the focus in its control, its page shown, its
// menu open.
bool standsAt(const THolder &H)
{
    if (H.Menu)
        return H.Menu->menu() && QApplication::activePopupWidget() == H.Menu->menu();
    QWidget *focus = QApplication::focusWidget();
    if (!focus || QApplication::activePopupWidget())
        return false;
    if (H.Button)
        return focus == H.Button;
    if (auto *t = qobject_cast<QTabBar *>(H.Field); t && t->currentIndex() != H.Tab)
        return false;
    QWidget *t = letterTarget(H.Field);
    return t && (t == focus || t->isAncestorOf(focus) || t->focusProxy() == focus);
}

// Closes the open menus, the menu bar's marked one among them.
void closePopups(QMenuBar *Bar)
{
    for (int i = 0; i < 10 && QApplication::activePopupWidget(); ++i)
        QApplication::activePopupWidget()->close();
    if (Bar && Bar->activeAction())
        Bar->setActiveAction(nullptr);
}

// Whether the window holds the letter in more than one place: each press then moves on to the
// next of them, as Qt's ambiguous letters do.
bool takesTurns(const TLetterClaims &C)
{
    return holdersOf(C).size() > 1;
}

// Runs what the window holds under the letter, by the order of the claims. LeftMenu: the window's
// menu the letter's own Alt closed (a menu closes as Alt goes down), where the keyboard stood.
void runLetter(QMenuBar *Bar, const TLetterClaims &C, const QAction *LeftMenu)
{
    const QList<THolder> holders = holdersOf(C);
    // Held in one place: the letter does what the caption's letter does there (a button runs, a
    // field is reached, the menu opens).
    if (holders.size() == 1) {
        const THolder &h = holders.first();
        if (h.Button)
            pressButton(h.Button);
        else if (h.Field)
            reachField(h.Field, h.Tab, false);
        else if (Bar)
            Bar->setActiveAction(h.Menu);
        return;
    }
    if (holders.isEmpty())
        return;
    // Held in several: each press takes the keyboard on to the next of them, as Windows and Qt do
    // with a letter that two captions mark, and presses nothing; Enter or Space then presses the
    // button reached, and the menu reached is open.
    int at = -1;
    for (int i = 0; i < holders.size(); ++i)
        if (LeftMenu ? holders[i].Menu == LeftMenu : standsAt(holders[i]))
            at = i;
    const THolder &next = holders[(at + 1) % int(holders.size())];
    closePopups(Bar);
    if (next.Menu) {
        if (Bar)
            Bar->setActiveAction(next.Menu);
    } else if (next.Field) {
        reachField(next.Field, next.Tab, true);
    } else if (next.Button->isVisible()) {
        next.Button->setFocus(Qt::ShortcutFocusReason);
    } else {
        // On the bar's extension menu, out of the focus's reach: it runs as it would alone.
        pressButton(next.Button);
    }
}

// The page control Ctrl+PgUp and Ctrl+PgDn act on in Window: a child window's own (the first it
// holds), else the first page control with more than one page.
QTabWidget *pageControlOf(QWidget *Window)
{
    if (auto *form = qobject_cast<TkvForm *>(Window))
        return form->PageControl();
    for (QTabWidget *t : Window->findChildren<QTabWidget *>())
        if (partOf(Window, t) && t->count() > 1)
            return t;
    return nullptr;
}

// The next page the user can see (Step 1) or the previous one (-1); none past either end.
void switchPage(QWidget *Window, int Step)
{
    QTabWidget *pages = pageControlOf(Window);
    if (!pages || pages->count() <= 1)
        return;
    pages->setFocus();
    for (int i = pages->currentIndex() + Step; i >= 0 && i < pages->count(); i += Step)
        if (pages->isTabVisible(i) && pages->isTabEnabled(i)) {
            pages->setCurrentIndex(i);
            return;
        }
}

// The window in front in the active window, a pop-up menu open or not.
QWidget *windowInFront(QWidget *active)
{
    QWidget *focus = QApplication::focusWidget();
    // The menu bar in keyboard mode takes the letters for its menus; once it has left that mode
    // it may keep the focus, standing for no control.
    if (auto *bar = qobject_cast<QMenuBar *>(focus)) {
        if (bar->activeAction())
            return nullptr;
        focus = nullptr;
    }
    if (focus && focus->window() == active)
        for (QWidget *w = focus; w && w != active; w = w->parentWidget())
            if (auto *sub = qobject_cast<QMdiSubWindow *>(w))
                return sub->widget();
    // A window with a work area: its active child, also while the focus stands elsewhere in it
    // (the work space, the tool bars).
    if (auto *area = active->findChild<QMdiArea *>()) {
        QMdiSubWindow *sub = area->activeSubWindow();
        return sub && !sub->isMinimized() ? sub->widget() : nullptr;
    }
    return active;
}

// The window whose controls the keyboard reaches now: the child of a work area the focus is in,
// else the work area's active child, else the active window; null when a pop-up menu is open, the
// menu bar takes the keys, or a work area without a child is in front.
QWidget *keyboardWindow()
{
    QWidget *active = QApplication::activeWindow();
    if (!active || QApplication::activePopupWidget())
        return nullptr;
    return windowInFront(active);
}

// The window whose letter Key is: the window in front; while one of its own menus is open that
// a letter of several places opened, that window still (the letter's next press moves on from
// the menu, where the menu would take it for one of its items).
QWidget *letterWindow(const QKeySequence &Key)
{
    if (QWidget *window = keyboardWindow())
        return window;
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QWidget *active = QApplication::activeWindow();
    if (!menu || !active)
        return nullptr;
    QWidget *window = windowInFront(active);
    const TLetterClaims c = letterClaims(window, Key);
    for (QAction *a : c.Menus)
        if (a->menu() == menu && takesTurns(c))
            return window;
    return nullptr;
}

// A letter typed while the menu bar takes the keys (after F10, or Alt alone) that more than one of
// its menus carries: the next of them after the marked one is marked, as Windows does, and Enter
// or Down opens it (the bar alone would open the first, or nothing once another is marked).
bool markNextMenu(QMenuBar *Bar, const QKeyEvent *Key)
{
    if (!Bar->hasFocus() || !Bar->activeAction() || QApplication::activePopupWidget() ||
        (Key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) || Key->text().size() != 1)
        return false;
    const QKeySequence letter = QKeySequence::mnemonic(QStringLiteral("&") + Key->text());
    QList<QAction *> menus;
    for (QAction *a : Bar->actions())
        if (a->isVisible() && a->isEnabled() && !a->isSeparator() && QKeySequence::mnemonic(a->text()) == letter)
            menus << a;
    if (menus.size() < 2)
        return false;
    const QList<QAction *> shown = [Bar] {
        QList<QAction *> list;
        for (QAction *a : Bar->actions())
            if (a->isVisible() && !a->isSeparator())
                list << a;
        return list;
    }();
    const int at = int(shown.indexOf(Bar->activeAction()));
    QAction *target = menus.first();
    for (QAction *m : menus)
        if (shown.indexOf(m) > at) {
            target = m;
            break;
        }
    // The bar marks its neighbours by the arrow keys without opening them.
    for (int i = 0; i < shown.size() && Bar->activeAction() != target; ++i) {
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QCoreApplication::sendEvent(Bar, &right);
    }
    return true;
}

// Watches every key press of the program. A key first comes as a shortcut override: taking it
// there keeps the shortcuts (the menu bar's letters among them) from seeing it, and the press that
// follows, which the focused control would otherwise take, runs what the window holds.
class TWindowKeys : public QObject {
protected:
    bool eventFilter(QObject *Watched, QEvent *e) override
    {
        altAlone(e);
        leftMenu(e);
        // The open list of any combo box: F4 and Alt+Down close it as Enter does, and Enter
        // leaves the focus in the box.
        if (KvListCloseKey(Watched, e))
            return true;
        if (e->type() == QEvent::Hide && qobject_cast<QMenu *>(Watched))
            menuClosed();
        if (e->type() == QEvent::ShortcutOverride) {
            auto *k = static_cast<QKeyEvent *>(e);
            if (!claim(k))
                return false;
            FPending = QKeyCombination(k->modifiers(), Qt::Key(k->key()));
            k->accept();
            return true;
        }
        if (e->type() != QEvent::KeyPress)
            return false;
        auto *k = static_cast<QKeyEvent *>(e);
        if (auto *bar = qobject_cast<QMenuBar *>(Watched)) {
            if (markNextMenu(bar, k))
                return true;
            // Escape leaves the bar for the control the keys came from.
            if (k->key() == Qt::Key_Escape && bar == FMenuBar && !QApplication::activePopupWidget() && leaveMenuBar())
                return true;
        }
        if (FPending == QKeyCombination()) {
            // Shift+F10 that no command took opens the focused control's pop-up menu, as the
            // Menu key does, unless the control takes the key itself.
            if (isPopupKey(k) && Watched == QApplication::focusWidget() && !QApplication::activePopupWidget()) {
                auto *control = static_cast<QWidget *>(Watched);
                if (control->isEnabled() && !takesKey(control, k)) {
                    if (!k->isAutoRepeat())
                        requestPopupMenu(control);
                    return true;
                }
            }
            // Alt and a letter that nothing took reaches the focused control as a press: a text
            // control would type the letter the user meant as a command key.
            auto *w = qobject_cast<QWidget *>(Watched);
            return w && w->testAttribute(Qt::WA_InputMethodEnabled) && !letterKey(k).isEmpty();
        }
        const bool mine = QKeyCombination(k->modifiers(), Qt::Key(k->key())) == FPending;
        FPending = QKeyCombination();
        if (!mine)
            return false;
        // A held letter runs the command once; a held page key goes on turning the pages.
        if (!k->isAutoRepeat() || pageStep(k) != 0)
            run(k);
        return true;
    }

private:
    // The menu open as Alt goes down (which closes it), for a letter that follows: the letter
    // moves on from that menu. Any other key forgets it.
    void leftMenu(const QEvent *e)
    {
        if (e->type() != QEvent::KeyPress)
            return;
        const auto *k = static_cast<const QKeyEvent *>(e);
        if (k->key() == Qt::Key_Alt) {
            if (!k->isAutoRepeat())
                if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget()))
                    FLeftMenu = menu->menuAction();
        } else if (letterKey(k).isEmpty()) {
            FLeftMenu = nullptr;
        }
    }

    // Alt pressed and let go with nothing between takes the keys into the menu bar, or out of it
    // again, as F10 does.
    void altAlone(const QEvent *e)
    {
        switch (e->type()) {
        // Every key comes as a shortcut override first, also one a shortcut then takes.
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress: {
            const auto *k = static_cast<const QKeyEvent *>(e);
            if (k->key() != Qt::Key_Alt)
                FAltAlone = false;
            else if (!k->isAutoRepeat() && e->type() == QEvent::KeyPress)
                FAltAlone = !(k->modifiers() & ~(Qt::AltModifier | Qt::KeypadModifier));
            break;
        }
        case QEvent::KeyRelease: {
            const auto *k = static_cast<const QKeyEvent *>(e);
            if (k->key() != Qt::Key_Alt || !FAltAlone)
                break;
            FAltAlone = false;
            if (QMenuBar *bar = menuBarOf(menuWindow()); bar && !QApplication::activePopupWidget()) {
                if (bar->hasFocus() && bar->activeAction())
                    leaveMenuBar();
                else
                    enterMenuBar(bar);
            }
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::FocusOut:
            FAltAlone = false;
            break;
        default:
            break;
        }
    }

    // Whether the key is one this filter routes now.
    bool claim(const QKeyEvent *Key) const
    {
        QWidget *window = keyboardWindow();
        if (const QKeySequence letter = letterKey(Key); !letter.isEmpty()) {
            QWidget *holder = letterWindow(letter);
            return holder && routedHere(letterClaims(holder, letter));
        }
        if (isMenuKey(Key))
            return menuBarOf(menuWindow()) != nullptr;
        if (pageStep(Key) != 0)
            return window && (qobject_cast<TkvForm *>(window) || pageControlOf(window));
        return false;
    }

    void run(const QKeyEvent *Key)
    {
        QWidget *window = keyboardWindow();
        if (const QKeySequence letter = letterKey(Key); !letter.isEmpty()) {
            if (QWidget *holder = letterWindow(letter))
                runLetter(menuBarOf(holder), letterClaims(holder, letter), FLeftMenu);
            FLeftMenu = nullptr;
        } else if (isMenuKey(Key)) {
            if (QMenuBar *bar = menuBarOf(menuWindow()))
                enterMenuBar(bar);
        } else if (const int step = pageStep(Key); step && window) {
            switchPage(window, step);
        }
    }

    // The window whose menu bar F10 reaches: the window in front, or the active window where the
    // focus stands outside any child (the work space, a tool bar).
    static QWidget *menuWindow()
    {
        if (QApplication::activePopupWidget())
            return nullptr;
        QWidget *window = keyboardWindow();
        return window ? window : QApplication::activeWindow();
    }

    // Takes the keyboard into the menu bar, its first menu marked: each menu then opens by its
    // letter, Down or Enter, Left and Right mark the neighbours, Escape gives the focus back to
    // the control the keys came from, as after a command run from a menu. (Qt takes a bar into
    // this mode on Alt alone only where the platform's theme asks for it.)
    void enterMenuBar(QMenuBar *Bar)
    {
        if (Bar->hasFocus() && Bar->activeAction())
            return;
        QAction *first = nullptr;
        for (QAction *a : Bar->actions())
            if (!first && a->isVisible() && a->isEnabled() && a->menu())
                first = a;
        if (!first)
            return;
        QWidget *focus = QApplication::focusWidget();
        FMenuReturn = focus != Bar ? focus : nullptr;
        FMenuBar = Bar;
        // The bar marks the menu under the mouse without opening it.
        const QPoint at = Bar->actionGeometry(first).center();
        QMouseEvent move(QEvent::MouseMove, at, Bar->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Bar, &move);
        Bar->setFocus(Qt::MenuBarFocusReason);
    }

    bool leaveMenuBar()
    {
        const QPointer<QWidget> back = FMenuReturn;
        QMenuBar *bar = FMenuBar;
        FMenuReturn = nullptr;
        FMenuBar = nullptr;
        // Leaving the focus, the bar unmarks its menu.
        if (back && back->isVisible()) {
            back->setFocus(Qt::MenuBarFocusReason);
            return true;
        }
        if (bar)
            bar->clearFocus();
        return bar != nullptr;
    }

    // A menu closed: when it ran a command (or a click closed it), the bar marks nothing any more
    // and the keys go back where they came from; Escape leaves its menu marked.
    void menuClosed()
    {
        if (!FMenuBar)
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (FMenuBar && FMenuBar->hasFocus() && !FMenuBar->activeAction() && !QApplication::activePopupWidget())
                    leaveMenuBar();
            },
            Qt::QueuedConnection);
    }

    QKeyCombination FPending; // the key whose override was taken: its press comes next
    QPointer<QAction> FLeftMenu; // the menu Alt closed, see leftMenu
    bool FAltAlone = false;   // Alt is down and no other key or button was pressed since
    QPointer<QMenuBar> FMenuBar;  // the bar F10 (or Alt alone) took the keys into
    QPointer<QWidget> FMenuReturn; // the control they came from
};

QPointer<TWindowKeys> GWindowKeys;

} // namespace

namespace {
class TkvOpeningFocus : public QObject {
protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() != QEvent::Show || !Watched->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(Watched);
        const bool window = w->isWindow() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip
                            && !qobject_cast<QMainWindow *>(w);
        if (!window && !qobject_cast<QMdiSubWindow *>(w->parentWidget()))
            return false;
        // Only the first show: a window shown again keeps the focus the user left in it.
        static const char *const kOpened = "kvOpeningFocusDone";
        if (w->property(kOpened).toBool())
            return false;
        w->setProperty(kOpened, true);
        KvFocusFirstField(w);
        return false;
    }
};

TkvOpeningFocus *GOpeningFocus = nullptr;
} // namespace

void KvInstallOpeningFocus()
{
    if (GOpeningFocus || !qApp)
        return;
    GOpeningFocus = new TkvOpeningFocus;
    GOpeningFocus->setParent(qApp);
    qApp->installEventFilter(GOpeningFocus);
}

void KvInstallWindowKeys()
{
    if (GWindowKeys || !qApp)
        return;
    GWindowKeys = new TWindowKeys;
    GWindowKeys->setParent(qApp);
    qApp->installEventFilter(GWindowKeys);
}
