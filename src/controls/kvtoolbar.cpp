// Shared shape of the windows' tool bars: button widths, and bars that wrap.
#include "kvtoolbar.h"

#include <QAction>
#include <QApplication>
#include <QLayout>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

void KvSetCommandButtonWidths(QToolBar *Bar)
{
    for (QAction *a : Bar->actions())
        if (auto *b = qobject_cast<QToolButton *>(Bar->widgetForAction(a)))
            b->setMinimumWidth(KvCommandButtonWidth);
}

namespace {

// The control a bar's stop of the Tab order stands before (KvSetToolBarTabStopBefore).
const char *const kTabStopBefore = "kvTabStopBefore";

// A tool bar of one of the program's windows (not one docked in a main window, which keeps Qt's
// ways), as the keyboard and a narrow window reach it:
// - it wraps where its items do not fit beside each other (an upright one: under each other): its
//   layout then takes the state that shows every item row after row, an upright bar's column
//   after column (the "expanded" state a docked bar takes while its extension button is pressed),
//   and the bar takes the height of its rows (the width of its columns); the extension button
//   stays out of sight, nothing being left for it to show. Where they fit, the bar stands on one
//   row as any bar does, its extension button hidden;
// - it is one stop of the window's Tab order, after the window's other controls (so the focus a
//   window starts with stays on its fields): Tab reaches one of its buttons, the arrow keys along
//   the bar, Home and End move among them, Enter or Space presses the one with the focus (a
//   drop-down button opens its menu; Down across a horizontal bar opens a button's menu).
class TWindowBar : public QObject {
public:
    explicit TWindowBar(QToolBar *Bar) : QObject(Bar), FBar(Bar)
    {
        FExtension = Bar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"), Qt::FindDirectChildrenOnly);
        Bar->installEventFilter(this);
        later();
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *e) override
    {
        if (!ours())
            return false;
        if (Watched == FBar) {
            switch (e->type()) {
            // The bar folds its rows back when the mouse leaves it (a docked bar's pressed
            // extension button works so): this one keeps them.
            case QEvent::Leave:
                return true;
            // Shown, its buttons are: the bar takes its stop at once, before the first key.
            case QEvent::Show:
                takeButtons();
                later();
                break;
            case QEvent::Resize:
            case QEvent::LayoutRequest:
            case QEvent::ActionAdded:
            case QEvent::ActionChanged:
            case QEvent::ActionRemoved:
            case QEvent::DynamicPropertyChange:
                later();
                break;
            default:
                break;
            }
            return false;
        }
        auto *button = qobject_cast<QToolButton *>(Watched);
        if (!button || !FButtons.contains(button))
            return false;
        if (e->type() == QEvent::ShortcutOverride) {
            // The keys that move among the buttons and press them are the bar's, not a window's
            // shortcut (the connection window's Enter opens the selected objects).
            if (ownKey(static_cast<QKeyEvent *>(e))) {
                e->accept();
                return true;
            }
        } else if (e->type() == QEvent::FocusIn) {
            takeStop(button);
        } else if (e->type() == QEvent::EnabledChange || e->type() == QEvent::HideToParent || e->type() == QEvent::ShowToParent) {
            later();
        } else if (e->type() == QEvent::KeyPress) {
            return key(button, static_cast<QKeyEvent *>(e));
        }
        return false;
    }

private:
    // A bar docked in a main window keeps Qt's ways.
    bool ours() const { return !qobject_cast<QMainWindow *>(FBar->parentWidget()); }

    bool expanded() const { return FExtension && FExtension->isChecked(); }

    void setExpanded(bool Expanded)
    {
        if (!FBar->layout() || expanded() == Expanded)
            return;
        QMetaObject::invokeMethod(FBar->layout(), "setExpanded", Qt::DirectConnection, Q_ARG(bool, Expanded));
        // Outside a main window the layout places its items again only when asked.
        FBar->layout()->invalidate();
    }

    // The rows and the buttons are settled once the bar has its size and its actions.
    void later()
    {
        if (FPending)
            return;
        FPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                FPending = false;
                if (!ours())
                    return;
                fit();
                takeButtons();
            },
            Qt::QueuedConnection);
    }

    // Wraps the bar where its items no longer fit on one row (an upright bar: in one column), and
    // stands it on one row again where they do: on one row the layout hides what does not fit and
    // shows its extension button; row after row (column after column) it shows every item. Both
    // break the first row alike, so the bar settles at once.
    void fit()
    {
        if (!FBar->layout() || !FExtension)
            return;
        // Along the bar and across it: a horizontal bar's rows are as wide as the bar, an upright
        // bar's columns as tall as it.
        const bool horizontal = FBar->orientation() == Qt::Horizontal;
        const auto along = [horizontal](const QSize &Size) { return horizontal ? Size.width() : Size.height(); };
        // Shown while the bar wraps (the layout shows it in that state), it stays out of sight.
        if (FExtension->maximumSize() != QSize(0, 0))
            FExtension->setMaximumSize(0, 0);
        // A bar is never shorter than its longest item, so a field is never squeezed below its
        // size nor cut at the bar's end: a narrowed window wraps it on to a row of its own, and
        // the window is no narrower than that row. A bar standing on another bar as one of its
        // items counts as long as it may wrap; it wraps inside the room it has.
        int first = -1, widest = 0;
        for (QAction *a : FBar->actions())
            if (QWidget *w = FBar->widgetForAction(a); w && a->isVisible()) {
                // The layout's own least length counts the first item at its least size.
                if (first < 0)
                    first = along(w->minimumSizeHint().expandedTo(w->minimumSize()));
                const QSize want = qobject_cast<QToolBar *>(w) ? w->minimumSizeHint() : w->sizeHint();
                widest = std::max(widest, along(want.expandedTo(w->minimumSize())));
            }
        const QMargins margins = FBar->layout()->contentsMargins();
        // Beside its margins the layout keeps the bar's frame and the room between items at both ends.
        const QStyle *style = FBar->style();
        const int handle = (FBar->isMovable() ? style->pixelMetric(QStyle::PM_ToolBarHandleExtent, nullptr, FBar) : 0)
                           + 2 * (style->pixelMetric(QStyle::PM_ToolBarFrameWidth, nullptr, FBar)
                                  + style->pixelMetric(QStyle::PM_ToolBarItemSpacing, nullptr, FBar));
        const int ends = horizontal ? margins.left() + margins.right() : margins.top() + margins.bottom();
        const int least = first < 0 ? 0
                                    : std::max(along(FBar->layout()->minimumSize()) - first + widest,
                                               widest + ends + handle);
        if (along(FBar->minimumSize()) != least)
            horizontal ? FBar->setMinimumWidth(least) : FBar->setMinimumHeight(least);
        // How far the items reach across the bar.
        int reach = 0;
        for (QWidget *w : FBar->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w->isVisibleTo(FBar) && w != FExtension.data())
                reach = std::max(reach, (horizontal ? w->geometry().bottom() : w->geometry().right()) + 1);
        const int extent = reach + (horizontal ? margins.bottom() : margins.right());
        // One row needs no more than the bar asks for anyway.
        const bool rows = reach > 0 && extent > (horizontal ? FBar->sizeHint().height() : FBar->sizeHint().width());
        const auto setAcross = [this, horizontal](int Extent) {
            if ((horizontal ? FBar->minimumHeight() : FBar->minimumWidth()) != Extent)
                horizontal ? FBar->setMinimumHeight(Extent) : FBar->setMinimumWidth(Extent);
        };
        if (!expanded() && FExtension->isVisibleTo(FBar)) {
            setExpanded(true);
            return;
        }
        if (expanded() && !rows) {
            setExpanded(false);
            setAcross(0);
            return;
        }
        setAcross(expanded() && rows ? extent : 0);
    }

    // The bar's buttons in its order.
    QList<QToolButton *> buttons() const
    {
        QList<QToolButton *> list;
        for (QAction *a : FBar->actions())
            if (auto *b = qobject_cast<QToolButton *>(FBar->widgetForAction(a)))
                list << b;
        return list;
    }

    static bool usable(const QToolButton *B) { return B->isVisible() && B->isEnabled(); }

    // The widget the window's Tab order ends with, seen from Scope (the window, or a child window
    // of a work area, inside which Tab goes round).
    static QWidget *lastInChain(QWidget *Scope, const QList<QToolButton *> &Except)
    {
        QWidget *last = nullptr;
        QWidget *w = Scope;
        for (int guard = 0; guard < 100000; ++guard) {
            w = w->nextInFocusChain();
            if (!w || w == Scope)
                break;
            auto *button = qobject_cast<QToolButton *>(w);
            if (Scope->isAncestorOf(w) && !(button && Except.contains(button)))
                last = w;
        }
        return last;
    }

    static QWidget *scopeOf(QWidget *W)
    {
        for (QWidget *p = W->parentWidget(); p; p = p->parentWidget())
            if (p->isWindow() || p->windowType() == Qt::SubWindow)
                return p;
        return W->window();
    }

    // New buttons of the bar are watched and put at the end of the Tab order; one of them takes
    // the bar's stop.
    void takeButtons()
    {
        const QList<QToolButton *> list = buttons();
        bool added = false;
        for (QToolButton *b : list)
            if (!FButtons.contains(b)) {
                FButtons << b;
                b->installEventFilter(this);
                added = true;
            }
        FButtons.removeIf([&list](const QPointer<QToolButton> &b) { return !b || !list.contains(b.data()); });
        if (QWidget *before = FBar->property(kTabStopBefore).value<QPointer<QWidget>>()) {
            placeBefore(list, before);
        } else if (added) {
            QWidget *scope = scopeOf(FBar);
            QWidget *after = lastInChain(scope, list);
            for (QToolButton *b : list)
                if (after) {
                    QWidget::setTabOrder(after, b);
                    after = b;
                }
        }
        QToolButton *stop = FStop && list.contains(FStop.data()) && usable(FStop) ? FStop.data() : nullptr;
        for (QToolButton *b : list)
            if (!stop && usable(b))
                stop = b;
        for (QToolButton *b : list)
            b->setFocusPolicy(b == stop ? Qt::TabFocus : Qt::NoFocus);
        FStop = stop;
    }

    // Whether the buttons stand together, in their order, right before Control in the Tab order
    // (nothing that takes the focus between).
    static bool standBefore(const QList<QToolButton *> &List, QWidget *Control)
    {
        int at = 0;
        QWidget *w = List.first();
        for (int guard = 0; guard < 100000 && w; ++guard) {
            if (at < List.size() && w == List[at])
                ++at;
            else if (w == Control)
                return at == List.size();
            else if (w->focusPolicy() != Qt::NoFocus)
                return false;
            w = w->nextInFocusChain();
            if (w == List.first())
                return false;
        }
        return false;
    }

    // Moves the buttons right before Control in the Tab order: after the nearest control before it
    // that takes the focus.
    static void placeBefore(const QList<QToolButton *> &List, QWidget *Control)
    {
        if (List.isEmpty() || standBefore(List, Control))
            return;
        QWidget *after = Control->previousInFocusChain();
        for (int guard = 0; guard < 100000 && after && after != Control; ++guard) {
            auto *button = qobject_cast<QToolButton *>(after);
            if (after->focusPolicy() != Qt::NoFocus && !(button && List.contains(button)))
                break;
            after = after->previousInFocusChain();
        }
        if (!after || after == Control)
            return;
        // Qt orders only widgets that take the focus; the bar's buttons take it but by its stop.
        for (QToolButton *b : List)
            b->setFocusPolicy(Qt::TabFocus);
        for (QToolButton *b : List) {
            QWidget::setTabOrder(after, b);
            after = b;
        }
    }

    void takeStop(QToolButton *Button)
    {
        if (FStop == Button)
            return;
        if (FStop)
            FStop->setFocusPolicy(Qt::NoFocus);
        FStop = Button;
        Button->setFocusPolicy(Qt::TabFocus);
    }

    bool ownKey(const QKeyEvent *Key) const
    {
        if ((Key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        switch (Key->key()) {
        case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_Home: case Qt::Key_End:
        case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Space:
            return true;
        default:
            return false;
        }
    }

    bool key(QToolButton *Button, const QKeyEvent *Key)
    {
        if ((Key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        const QList<QToolButton *> list = buttons();
        QList<QToolButton *> usableList;
        for (QToolButton *b : list)
            if (usable(b))
                usableList << b;
        const int at = int(usableList.indexOf(Button));
        const bool upright = FBar->orientation() == Qt::Vertical;
        QToolButton *to = nullptr;
        switch (Key->key()) {
        case Qt::Key_Up:
            if (!upright)
                return false;
            Q_FALLTHROUGH();
        case Qt::Key_Left:
            to = at > 0 ? usableList[at - 1] : usableList.value(usableList.size() - 1);
            break;
        case Qt::Key_Down:
            if (!upright)
                return press(Button, true);
            Q_FALLTHROUGH();
        case Qt::Key_Right:
            to = at >= 0 && at + 1 < usableList.size() ? usableList[at + 1] : usableList.value(0);
            break;
        case Qt::Key_Home:
            to = usableList.value(0);
            break;
        case Qt::Key_End:
            to = usableList.value(usableList.size() - 1);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return press(Button, false);
        default:
            return false;
        }
        if (to) {
            takeStop(to);
            to->setFocus(Qt::TabFocusReason);
        }
        return true;
    }

    // Enter runs the button (a drop-down one opens its menu); Down opens the menu of a button
    // that has one.
    static bool press(QToolButton *Button, bool MenuOnly)
    {
        QMenu *menu = Button->menu();
        if (!menu && Button->defaultAction())
            menu = Button->defaultAction()->menu<QMenu *>();
        if (menu && (MenuOnly || Button->popupMode() == QToolButton::InstantPopup)) {
            Button->showMenu();
            return true;
        }
        if (MenuOnly)
            return false;
        Button->click();
        return true;
    }

    QToolBar *FBar;
    QPointer<QToolButton> FExtension;
    QList<QPointer<QToolButton>> FButtons;
    QPointer<QToolButton> FStop; // the button the bar's Tab stop is on
    bool FPending = false;
};

// Marks a bar that has its TWindowBar.
const char *const kBarTaken = "kvWindowBar";

// Gives every tool bar of the program its ways as it is first shown.
class TWindowBars : public QObject {
protected:
    bool eventFilter(QObject *Watched, QEvent *e) override
    {
        if (e->type() == QEvent::Polish)
            if (auto *bar = qobject_cast<QToolBar *>(Watched); bar && !bar->property(kBarTaken).toBool()) {
                bar->setProperty(kBarTaken, true);
                new TWindowBar(bar);
            }
        return false;
    }
};

QPointer<TWindowBars> GWindowBars;

} // namespace

void KvInstallWindowToolBars()
{
    if (GWindowBars || !qApp)
        return;
    GWindowBars = new TWindowBars;
    GWindowBars->setParent(qApp);
    qApp->installEventFilter(GWindowBars);
}

void KvSetToolBarTabStopBefore(QToolBar *Bar, QWidget *Control)
{
    if (!Bar)
        return;
    Bar->setProperty(kTabStopBefore, QVariant::fromValue(QPointer<QWidget>(Control)));
}
