#include "kvwait.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace {

// The modal window that is in front now (none in a non-widget application).
QWidget *frontModal()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) ? QApplication::activeModalWidget() : nullptr;
}

// Watches input while a long loop runs: remembers Escape, swallows other user input.
// A dialog that the loop itself opens (a message, a question, an input or a file dialog) is
// in front of the window the loop was started from: its input is its own and passes untouched,
// and an Escape there answers the dialog, it does not stop the loop.
// Characters typed meanwhile are held back, not lost: they reach their window in order once
// the loop has ended (unless Escape stopped it). Command keys and clicks stay swallowed.
class EscapeFilter : public QObject {
public:
    bool escaped = false;
    int depth = 0;
    // For each nesting level, the modal window that was in front when that loop began.
    QList<QPointer<QWidget>> baseModals;
    struct THeldKey {
        QPointer<QObject> target;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString text;
    };
    QList<THeldKey> held;
    // Windows whose own input passes (TkvLiveWindow).
    QList<QPointer<QWidget>> live;

    // True when the input is meant for a live window: a control on it, or its window handle.
    bool forLiveWindow(QObject *target) const
    {
        if (live.isEmpty())
            return false;
        QWindow *handle = qobject_cast<QWindow *>(target);
        auto *widget = qobject_cast<QWidget *>(target);
        for (const QPointer<QWidget> &w : live) {
            if (!w)
                continue;
            if (widget && (widget == w || w->isAncestorOf(widget)))
                return true;
            if (handle && w->window()->windowHandle() == handle)
                return true;
        }
        return false;
    }

    // Gives the held characters to their windows, in the order they were typed.
    void release()
    {
        const QList<THeldKey> keys = std::exchange(held, {});
        if (escaped)
            return;
        for (const THeldKey &k : keys)
            if (k.target)
                QCoreApplication::postEvent(k.target, new QKeyEvent(QEvent::KeyPress, k.key, k.modifiers, k.text));
    }

    // True when the input is meant for a dialog that the loop opened (or a popup of it).
    bool forDialogOfLoop(QObject *target) const
    {
        QWidget *front = frontModal();
        if (!front || (!baseModals.isEmpty() && front == baseModals.last().data()))
            return false;
        auto *widget = qobject_cast<QWidget *>(target);
        if (!widget)
            return true; // a window handle: Qt has already kept blocked windows out
        for (QWidget *p = widget; p; p = p->parentWidget())
            if (p == front || p == QApplication::activePopupWidget())
                return true;
        return false;
    }

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override
    {
        switch (ev->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ShortcutOverride:
            break;
        default:
            return QObject::eventFilter(obj, ev);
        }
        if (forDialogOfLoop(obj))
            return QObject::eventFilter(obj, ev);
        const bool escapeKey = (ev->type() == QEvent::KeyPress || ev->type() == QEvent::KeyRelease ||
                                ev->type() == QEvent::ShortcutOverride) &&
                               static_cast<QKeyEvent *>(ev)->key() == Qt::Key_Escape;
        if (!escapeKey && forLiveWindow(obj))
            return QObject::eventFilter(obj, ev);
        if (ev->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(ev);
            if (k->key() == Qt::Key_Escape)
                escaped = true;
            else if (!k->text().isEmpty() && k->text().at(0).isPrint() &&
                     !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            {
                // A key of a window goes on to its focus widget: it is held for the widget that
                // had the focus when it was typed.
                QObject *target = obj->isWidgetType() ? obj : QApplication::focusWidget();
                held.append({target, Qt::Key(k->key()), k->modifiers(), k->text()});
            }
        }
        return true;
    }
};

EscapeFilter *filter()
{
    static EscapeFilter *f = nullptr;
    if (!f && QCoreApplication::instance())
        f = new EscapeFilter;
    return f;
}

} // namespace

void KvEscapePoll::Begin()
{
    EscapeFilter *f = filter();
    if (!f)
        return;
    f->baseModals.append(QPointer<QWidget>(frontModal()));
    if (f->depth++ == 0) {
        f->escaped = false;
        QCoreApplication::instance()->installEventFilter(f);
    }
}

void KvEscapePoll::End()
{
    EscapeFilter *f = filter();
    if (!f || f->depth == 0)
        return;
    if (!f->baseModals.isEmpty())
        f->baseModals.removeLast();
    if (--f->depth == 0) {
        QCoreApplication::instance()->removeEventFilter(f);
        f->release();
        f->escaped = false;
    }
}

bool KvEscapePoll::IsEscapePressed()
{
    EscapeFilter *f = filter();
    if (!f)
        return false;
    bool own = f->depth == 0;
    if (own)
        Begin();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    bool pressed = f->escaped;
    if (own)
        End();
    return pressed;
}

bool KvEscapePoll::EscapeSeen()
{
    EscapeFilter *f = filter();
    return f && f->depth > 0 && f->escaped;
}

void KvEscapePoll::SimulateEscape()
{
    if (EscapeFilter *f = filter())
        f->escaped = true;
}

bool IsEscapePressed()
{
    return KvEscapePoll::IsEscapePressed();
}

KvEscapeWatch::KvEscapeWatch(int IntervalMs, int EveryCalls, bool FirstAtOnce)
    : FInterval(IntervalMs), FEvery(qMax(EveryCalls, 1)), FFirst(FirstAtOnce)
{
    KvEscapePoll::Begin();
    FTimer.start();
}

KvEscapeWatch::~KvEscapeWatch()
{
    KvEscapePoll::End();
}

bool KvEscapeWatch::pressed()
{
    if (FStopped)
        return true;
    if (KvEscapePoll::EscapeSeen())
        return FStopped = true;
    if (++FCalls % FEvery != 0 && !FFirst)
        return false;
    if (!FFirst && FTimer.elapsed() < FInterval)
        return false;
    FFirst = false;
    FTimer.restart();
    FStopped = KvEscapePoll::IsEscapePressed();
    return FStopped;
}

TkvLiveWindow::TkvLiveWindow(QWidget *Window) : FWindow(Window)
{
    if (EscapeFilter *f = filter())
        f->live.append(QPointer<QWidget>(Window));
}

TkvLiveWindow::~TkvLiveWindow()
{
    if (EscapeFilter *f = filter())
        f->live.removeIf([this](const QPointer<QWidget> &w) { return !w || w.data() == FWindow; });
}

TkvWaitCursor::TkvWaitCursor(Qt::CursorShape shape)
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QGuiApplication::setOverrideCursor(QCursor(shape));
        FActive = true;
    }
}

TkvWaitCursor::~TkvWaitCursor()
{
    if (FActive)
        QGuiApplication::restoreOverrideCursor();
}
