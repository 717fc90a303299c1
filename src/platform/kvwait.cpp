#include "kvwait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>

namespace {

// Watches input while a long loop runs: remembers Escape, swallows other user input.
class EscapeFilter : public QObject {
public:
    bool escaped = false;
    int depth = 0;

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override
    {
        switch (ev->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(ev)->key() == Qt::Key_Escape)
                escaped = true;
            return true;
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ShortcutOverride:
            return true;
        default:
            return QObject::eventFilter(obj, ev);
        }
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
    if (--f->depth == 0) {
        QCoreApplication::instance()->removeEventFilter(f);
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

void KvEscapePoll::SimulateEscape()
{
    if (EscapeFilter *f = filter())
        f->escaped = true;
}

bool IsEscapePressed()
{
    return KvEscapePoll::IsEscapePressed();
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
