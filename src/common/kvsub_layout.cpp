#include "kvsub_layout.h"

#include "kvsub_globals.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

namespace {

bool isField(const QWidget *W)
{
    return qobject_cast<const QLineEdit *>(W) || qobject_cast<const QComboBox *>(W) || qobject_cast<const QAbstractSpinBox *>(W);
}

// Whether one of the bar's shown items is, or holds, an input field.
bool holdsField(const QToolBar *Bar)
{
    for (QAction *a : Bar->actions()) {
        QWidget *w = Bar->widgetForAction(a);
        if (!w || !a->isVisible() || qobject_cast<QToolButton *>(w))
            continue;
        if (isField(w))
            return true;
        for (const QWidget *c : w->findChildren<QWidget *>())
            if (isField(c) && !c->isHidden())
                return true;
    }
    return false;
}

// Marks a tool bar whose smallest length this file keeps, and one it watches.
const char *const kFieldRoom = "kvFieldRoom";
const char *const kFieldRoomWatched = "kvFieldRoomWatched";
// Marks a window opened at a size read from the layout file, and the main window.
const char *const kSizeStored = "kvSizeStored";
const char *const kNeverFitted = "kvNeverFitted";
// Marks a window that stands at the size it opened with: its bars' fields took their room as it
// opened and hold its smallest size no longer, so the user may make it narrower at once.
const char *const kOpenedAtSize = "kvOpenedAtSize";

// The window W belongs to as the user sees it: the window of the work area it lies in (the widget
// a sub-window of the work area holds), else its own window.
const QWidget *windowOf(const QWidget *W)
{
    for (const QWidget *w = W; w; w = w->parentWidget())
        if (w->isWindow() || qobject_cast<const QMdiSubWindow *>(w->parentWidget()))
            return w;
    return nullptr;
}

bool marked(const QWidget *W, const char *Mark)
{
    const QWidget *w = windowOf(W);
    return w && w->property(Mark).toBool();
}

// The frame the user sizes W's window by: the sub-window of the work area that holds it, else its
// own window.
QWidget *frameOf(const QWidget *W)
{
    const QWidget *w = windowOf(W);
    if (!w)
        return nullptr;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget()))
        return sub;
    return w->isWindow() ? const_cast<QWidget *>(w) : nullptr;
}

// Keeps a tool bar's smallest length at the length of all its items while it holds a field, and
// while its window stands at a size of its own: a maximized window takes the size of what holds
// it (the work area), and its bars wrap there instead of making the work area scroll sideways.
class TkvFieldRoom : public QObject {
public:
    explicit TkvFieldRoom(QToolBar *Bar) : QObject(Bar), FBar(Bar) { Bar->installEventFilter(this); }

    static void Update(QToolBar *Bar)
    {
        QWidget *frame = frameOf(Bar);
        // Maximized and restored again, the window's frame says so (watched once it is known).
        TkvFieldRoom *room = nullptr;
        for (QObject *c : Bar->children())
            if (!room)
                room = dynamic_cast<TkvFieldRoom *>(c);
        if (room && room->FFrame != frame) {
            if (room->FFrame)
                room->FFrame->removeEventFilter(room);
            room->FFrame = frame;
            if (frame)
                frame->installEventFilter(room);
        }
        const bool maximized = frame && frame->isMaximized();
        const bool keep = holdsField(Bar) && !KvSizeStored(Bar) && !KvNeverFitted(Bar) && !marked(Bar, kOpenedAtSize) && !maximized;
        const bool kept = Bar->property(kFieldRoom).toBool();
        if (!keep && !kept)
            return;
        // The bar's size hint is the length of all its items in one row (or column).
        const bool across = Bar->orientation() == Qt::Horizontal;
        const int length = keep ? (across ? Bar->sizeHint().width() : Bar->sizeHint().height()) : 0;
        Bar->setProperty(kFieldRoom, keep);
        if (across && Bar->minimumWidth() != length)
            Bar->setMinimumWidth(length);
        else if (!across && Bar->minimumHeight() != length)
            Bar->setMinimumHeight(length);
        // Let go, the bar settles again and takes back its own least length (its widest field),
        // below which its window is not made narrower.
        if (!keep)
            QCoreApplication::postEvent(Bar, new QEvent(QEvent::LayoutRequest));
        // A sub-window maximized while the room held it stays as wide as the room was: once its
        // layout has its new least size, it takes the work area again. Restored, it comes back at
        // the size it had, which may be narrower than the room its bars hold again: it widens to it.
        if (auto *sub = qobject_cast<QMdiSubWindow *>(frame); sub && (maximized || keep) && !sub->isMinimized()) {
            QPointer<QMdiSubWindow> fit(sub);
            QMetaObject::invokeMethod(
                sub,
                [fit] {
                    if (!fit || !fit->parentWidget())
                        return;
                    if (fit->isMaximized()) {
                        if (fit->geometry() != fit->parentWidget()->contentsRect())
                            fit->setGeometry(fit->parentWidget()->contentsRect());
                    } else if (!fit->isMinimized() && fit->width() < fit->minimumSizeHint().width()) {
                        fit->resize(fit->minimumSizeHint().width(), fit->height());
                    }
                },
                Qt::QueuedConnection);
        }
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        // The bar's items changed (added, shown or hidden, resized): its layout asks again.
        if (Watched == FBar && (Event->type() == QEvent::LayoutRequest || Event->type() == QEvent::Show))
            Update(FBar);
        else if (Watched != FBar && Event->type() == QEvent::WindowStateChange)
            Update(FBar);
        return false;
    }

private:
    QToolBar *FBar;
    QPointer<QWidget> FFrame; // the frame watched for its state
};

} // namespace

void KvKeepToolBarFields(QToolBar *Bar)
{
    if (!Bar || qobject_cast<QMainWindow *>(Bar->parentWidget()))
        return;
    if (!Bar->property(kFieldRoomWatched).toBool()) {
        Bar->setProperty(kFieldRoomWatched, true);
        new TkvFieldRoom(Bar);
    }
    TkvFieldRoom::Update(Bar);
}

void KvGiveFieldsRoom(QWidget *Window)
{
    if (!Window)
        return;
    for (QToolBar *bar : Window->findChildren<QToolBar *>())
        KvKeepToolBarFields(bar);
    // Once the window has settled at its opening size (after the showing and sizing now under
    // way), the room goes back: the window keeps the width it opened at, and from then on the
    // user may narrow it down to its widest field, the bars wrapping.
    QPointer<QWidget> opened(Window);
    QMetaObject::invokeMethod(
        Window,
        [opened] {
            if (!opened)
                return;
            QList<QToolBar *> bars;
            for (QToolBar *bar : opened->findChildren<QToolBar *>())
                if (bar->property(kFieldRoom).toBool())
                    bars << bar;
            // The frame as wide as the room once more, should the bars have grown meanwhile.
            QWidget *frame = frameOf(opened);
            if (frame && !bars.isEmpty() && !frame->isMaximized() && !frame->isMinimized() && !frame->isFullScreen()) {
                if (QLayout *layout = opened->layout())
                    layout->activate();
                const int least = KvMinimumSizeOf(frame).width();
                if (frame->width() < least)
                    frame->resize(least, frame->height());
            }
            for (QToolBar *bar : opened->findChildren<QToolBar *>())
                if (QWidget *w = const_cast<QWidget *>(windowOf(bar)))
                    w->setProperty(kOpenedAtSize, true);
            opened->setProperty(kOpenedAtSize, true);
            for (QToolBar *bar : std::as_const(bars))
                TkvFieldRoom::Update(bar);
            // The frame reads the window's least size afresh: it may hold the room's.
            opened->updateGeometry();
        },
        Qt::QueuedConnection);
}

void KvMarkSizeStored(QWidget *Window)
{
    if (!Window || Window->property(kSizeStored).toBool())
        return;
    Window->setProperty(kSizeStored, true);
    // The room its bars' fields took goes back: the stored size is the window's own.
    for (QToolBar *bar : Window->findChildren<QToolBar *>())
        if (bar->property(kFieldRoom).toBool())
            TkvFieldRoom::Update(bar);
    if (Window->isWindow())
        if (QLayout *layout = Window->layout())
            layout->activate();
}

void KvMarkNeverFitted(QWidget *Window)
{
    if (Window)
        Window->setProperty(kNeverFitted, true);
}

void KvMarkSizeStoredIfKept(QWidget *Window)
{
    if (SettingsRegistry && (SettingsRegistry->ValueExists(QStringLiteral("Width")) || SettingsRegistry->ValueExists(QStringLiteral("Height"))))
        KvMarkSizeStored(Window);
}

bool KvSizeStored(const QWidget *W)
{
    return marked(W, kSizeStored);
}

bool KvNeverFitted(const QWidget *W)
{
    return marked(W, kNeverFitted);
}

bool KvReachableOnScreen(const QRect &Frame)
{
    // The strip along the top edge is where the window is grabbed to move it.
    const QRect grip(Frame.left(), Frame.top(), Frame.width(), qMin(Frame.height(), 30));
    for (const QScreen *s : QGuiApplication::screens()) {
        const QRect seen = s->availableGeometry().intersected(grip);
        if (seen.width() >= qMin(grip.width(), 80) && seen.height() >= qMin(grip.height(), 10))
            return true;
    }
    return false;
}

QSize KvMinimumSizeOf(const QWidget *Window)
{
    const QSize set = Window->minimumSize();
    return set.isEmpty() ? Window->minimumSizeHint().expandedTo(QSize(0, 0)) : set;
}

QRect KvFitOnScreen(const QRect &Stored, const QSize &Minimum)
{
    QRect r(Stored.topLeft(), Stored.size().expandedTo(Minimum).expandedTo(QSize(1, 1)));
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary)
        return r;
    if (KvReachableOnScreen(r))
        return r;
    const QRect avail = primary->availableGeometry();
    r.setSize(r.size().boundedTo(avail.size()).expandedTo(Minimum));
    r.moveCenter(avail.center());
    r.moveTopLeft(QPoint(qMax(r.left(), avail.left()), qMax(r.top(), avail.top())));
    return r;
}

void KvLoadWindowBounds(QWidget *Window, const QString &Key)
{
    if (!SettingsRegistry || !SettingsRegistry->KeyExists(Key) || !SettingsRegistry->OpenKey(Key, false))
        return;
    const QRect r(SettingsRegistry->GetInteger(QStringLiteral("Left"), Window->x()),
                  SettingsRegistry->GetInteger(QStringLiteral("Top"), Window->y()),
                  SettingsRegistry->GetInteger(QStringLiteral("Width"), Window->width()),
                  SettingsRegistry->GetInteger(QStringLiteral("Height"), Window->height()));
    KvMarkSizeStoredIfKept(Window);
    SettingsRegistry->CloseKey();
    const QRect fitted = Window->isWindow() ? KvFitOnScreen(r, KvMinimumSizeOf(Window))
                                            : QRect(r.topLeft(), r.size().expandedTo(KvMinimumSizeOf(Window)));
    Window->move(fitted.topLeft());
    Window->resize(fitted.size());
}

bool KvWindowIsNormal(const QWidget *Window)
{
    const auto *sub = qobject_cast<const QMdiSubWindow *>(Window->parentWidget());
    const QWidget *w = sub ? static_cast<const QWidget *>(sub) : Window;
    return !(w->isMaximized() || w->isMinimized());
}

void KvReadWindowSize(QWidget *Window)
{
    if (!KvWindowIsNormal(Window))
        return;
    KvMarkSizeStoredIfKept(Window);
    // Never below the window's smallest size: a stored size smaller than its contents allow (an
    // older layout, a damaged value) would leave a frame nothing fits in.
    const QSize minimum = Window->minimumSize().expandedTo(Window->minimumSizeHint());
    Window->resize(qMax(SettingsRegistry->GetInteger(QStringLiteral("Width"), Window->width()), minimum.width()),
                   qMax(SettingsRegistry->GetInteger(QStringLiteral("Height"), Window->height()), minimum.height()));
}

void KvWriteWindowSize(const QWidget *Window)
{
    if (!KvWindowIsNormal(Window))
        return;
    SettingsRegistry->WriteInteger(QStringLiteral("Width"), Window->width());
    SettingsRegistry->WriteInteger(QStringLiteral("Height"), Window->height());
}

void KvLoadWindowSize(QWidget *Window, const QString &Key)
{
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(Key, true))
        return;
    KvReadWindowSize(Window);
    SettingsRegistry->CloseKey();
}

void KvSaveWindowSize(const QWidget *Window, const QString &Key)
{
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(Key, true))
        return;
    KvWriteWindowSize(Window);
    SettingsRegistry->CloseKey();
}

void KvSaveWindowBounds(const QWidget *Window, const QString &Key)
{
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(Key, true))
        return;
    SettingsRegistry->WriteInteger(QStringLiteral("Left"), Window->x());
    SettingsRegistry->WriteInteger(QStringLiteral("Top"), Window->y());
    SettingsRegistry->WriteInteger(QStringLiteral("Width"), Window->width());
    SettingsRegistry->WriteInteger(QStringLiteral("Height"), Window->height());
    SettingsRegistry->CloseKey();
}
