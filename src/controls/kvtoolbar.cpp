#include "kvtoolbar.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>

void KvSetCommandButtonWidths(QToolBar *Bar)
{
    for (QAction *a : Bar->actions())
        if (auto *b = qobject_cast<QToolButton *>(Bar->widgetForAction(a)))
            b->setMinimumWidth(KvCommandButtonWidth);
}

namespace {

// The letter a button's caption marks. A tool bar shows its action's caption without the "&"
// (the button itself would take no letter), so the action's text is read.
QKeySequence captionLetter(const QToolButton *Button)
{
    return QKeySequence::mnemonic(Button->defaultAction() ? Button->defaultAction()->text() : Button->text());
}

// Alt and a letter, as a caption's letter reads; empty for any other key.
QKeySequence letterKey(const QKeyEvent *Key)
{
    const Qt::KeyboardModifiers mods =
        Key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (mods != Qt::AltModifier || Key->key() < Qt::Key_0 || Key->key() > Qt::Key_Z)
        return QKeySequence();
    return QKeySequence(QKeyCombination(mods, Qt::Key(Key->key())));
}

// The tool bar a button stands in.
QToolBar *barOf(const QToolButton *Button)
{
    for (QWidget *w = Button->parentWidget(); w; w = w->parentWidget())
        if (auto *bar = qobject_cast<QToolBar *>(w))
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

// Whether Button is one of Window's own: not inside a child window of a work area in it, nor in a
// window of its own.
bool ownButton(QWidget *Window, QToolButton *Button)
{
    if (Button->window() != Window->window())
        return false;
    for (QWidget *w = Button->parentWidget(); w && w != Window; w = w->parentWidget())
        if (qobject_cast<QMdiSubWindow *>(w))
            return false;
    return true;
}

void press(QToolButton *Button)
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

// The window whose buttons' letters the keyboard reaches now: the child of a work area the focus
// is in, else the work area's active child, else the active window; null when none (a pop-up menu
// is open, or a work area without a child is in front).
QWidget *letterWindow()
{
    QWidget *active = QApplication::activeWindow();
    if (!active || QApplication::activePopupWidget())
        return nullptr;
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

// Whether a menu of the menu bar over Window's work area answers Key: Window is a child of a work
// area and the window holding that area shows a menu whose caption marks the letter. The menu bar
// stands over every child, so its letters keep their menus whatever the child's buttons say.
bool menuBarClaims(QWidget *Window, const QKeySequence &Key)
{
    if (!Window || !qobject_cast<QMdiSubWindow *>(Window->parentWidget()))
        return false;
    // The bar of the window holding the work area, not one a child carries inside itself.
    auto *main = qobject_cast<QMainWindow *>(Window->window());
    auto *bar = main ? qobject_cast<QMenuBar *>(main->menuWidget()) : nullptr;
    if (!bar || !bar->isVisible())
        return false;
    for (QAction *a : bar->actions())
        if (a->isVisible() && a->isEnabled() && a->menu() && QKeySequence::mnemonic(a->text()) == Key)
            return true;
    return false;
}

// The tool buttons of Window that claim Key, enabled or not, in the order the window holds them.
QList<QToolButton *> letterButtons(QWidget *Window, const QKeySequence &Key)
{
    QList<QToolButton *> buttons;
    if (!Window || Key.isEmpty() || menuBarClaims(Window, Key))
        return buttons;
    for (QToolButton *b : Window->findChildren<QToolButton *>())
        if (captionLetter(b) == Key && ownButton(Window, b) && (b->isVisible() || leftOutForRoom(b)))
            buttons << b;
    return buttons;
}

// Watches every key press of the program for Alt and a letter. The key first comes as a shortcut
// override: taking it there keeps the shortcuts (the menu bar's letters among them) from seeing
// it, and the press that follows, which the focused control would otherwise type, runs the button.
class TButtonLetters : public QObject {
protected:
    bool eventFilter(QObject *Watched, QEvent *e) override
    {
        if (e->type() == QEvent::ShortcutOverride) {
            auto *k = static_cast<QKeyEvent *>(e);
            const QKeySequence key = letterKey(k);
            if (key.isEmpty() || letterButtons(letterWindow(), key).isEmpty())
                return false;
            FPending = key;
            k->accept();
            return true;
        }
        if (e->type() == QEvent::KeyPress && FPending.isEmpty()) {
            // Alt and a letter that no button and no menu took reaches the focused control as a
            // press: a text control would type the letter the user meant as a command key.
            auto *w = qobject_cast<QWidget *>(Watched);
            return w && w->testAttribute(Qt::WA_InputMethodEnabled) && !letterKey(static_cast<QKeyEvent *>(e)).isEmpty();
        }
        if (e->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(e);
            const bool mine = letterKey(k) == FPending;
            const QKeySequence key = FPending;
            FPending = QKeySequence();
            if (!mine)
                return false;
            // A held key runs the command once.
            if (!k->isAutoRepeat()) {
                const QList<QToolButton *> buttons = letterButtons(letterWindow(), key);
                // Of several buttons with the letter, the first that can run.
                for (QToolButton *b : buttons)
                    if (b->isEnabled()) {
                        press(b);
                        break;
                    }
            }
            return true;
        }
        return false;
    }

private:
    QKeySequence FPending; // the letter whose override was taken: its press comes next
};

QPointer<TButtonLetters> GButtonLetters;

} // namespace

void KvInstallButtonLetters()
{
    if (GButtonLetters || !qApp)
        return;
    GButtonLetters = new TButtonLetters;
    GButtonLetters->setParent(qApp);
    qApp->installEventFilter(GButtonLetters);
}

