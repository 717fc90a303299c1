// What a window manager does with the program's windows, as tests under kvwm_run.sh look at it:
// the X server's stacking order, the modal window in front as the user sees it, and steps that
// answer it (clicks through the X server where the user sees a button).
#pragma once

#include <QAbstractButton>
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QHash>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtTest>

#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>

#include <signal.h>

// How long a test waits for the window manager to map, frame or move a window: on a machine busy
// with other work it may take longer than Qt Test's default five seconds.
constexpr int kWmWaitMs = 30000;

namespace kvwm {

// The program's windows in the X server's stacking order, bottom to top.
inline QList<WId> xStacking()
{
    QProcess p;
    p.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    p.waitForFinished(5000);
    const QString out = QString::fromLatin1(p.readAllStandardOutput());
    QList<WId> ids;
    const int hash = out.indexOf(QLatin1Char('#'));
    if (hash < 0)
        return ids;
    for (const QString &part : out.mid(hash + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const WId id = part.trimmed().toULongLong(&ok, 16);
        if (ok)
            ids << id;
    }
    return ids;
}

// The X window of a window of the program. (Asked of its native window: the X server's window is
// made anew when a window's staying on top changes before it is shown, which the widget's own
// id does not follow.)
inline WId xWindow(const QWidget *W)
{
    return W->windowHandle() ? W->windowHandle()->winId() : W->winId();
}

// The text a window shows the user: a message box's message, else its caption.
inline QString shownText(QWidget *W)
{
    QString text;
    for (QLabel *l : W->findChildren<QLabel *>(QStringLiteral("Message")))
        text += l->text();
    return text.isEmpty() ? W->windowTitle() : text;
}

// What the test saw of one window that came to the front: its text, the window it belongs to
// (objectName of its parent window), and where it stood.
struct TSeen {
    QString Text;
    QString BelongsTo;
    bool Modal = false;   // the active modal widget
    bool Focused = false; // the window with the keyboard focus
    bool OnTop = false;   // above every other window of the program in the X server's stacking
    QString describe() const
    {
        QStringList wrong;
        if (!Modal)
            wrong << QStringLiteral("not the active modal widget");
        if (!Focused)
            wrong << QStringLiteral("no focus");
        if (!OnTop)
            wrong << QStringLiteral("not on top");
        return wrong.join(QStringLiteral(", "));
    }
};

// Watches the modal window in front. Each time another one comes to the front (a question, or a
// modal window again once its question is answered), it waits until the window manager has
// shown it and given it the focus (for a while: a window it keeps behind is seen as such), notes
// what it saw, and runs the next step on it (after returning to the event loop, so a step may
// open the next modal window).
class TModalWatch : public QObject {
public:
    // What a step does to the window in front, and which windows it is for: a window it is not
    // for (the opener, in front for a moment between a question and the window that asked it)
    // is passed over for a while before the step runs on it all the same and finds it wrong.
    struct TStep {
        TStep(std::function<void(QWidget *)> Work, std::function<bool(QWidget *)> For)
            : Run(std::move(Work)), Accepts(std::move(For))
        {
        }
        // A step for whatever window is in front.
        template <class F> TStep(F Work) : Run(std::move(Work)) {}
        std::function<void(QWidget *)> Run;
        std::function<bool(QWidget *)> Accepts;
    };
    // OnFirst runs when the first window comes to the front, before the test waits for the
    // window manager.
    explicit TModalWatch(QList<TStep> Steps, std::function<void()> OnFirst = {})
        : FSteps(std::move(Steps)), FOnFirst(std::move(OnFirst))
    {
        FTimer.setInterval(20);
        connect(&FTimer, &QTimer::timeout, this, [this] { poll(); });
        FTimer.start();
    }
    QList<TSeen> Seen;
    bool done() const { return FSteps.isEmpty() && !FPending; }
    // A window shown when no step was left, closed by force so that the test ends.
    int Unexpected = 0;
    // Windows still in front a while after their step ran (the step did not reach them), closed
    // by force so that the test ends.
    QStringList Stuck;
    // When set, no step runs while it says no (for a while): a window that reads from the server
    // as it opens lets events run during the wait, and a step run then would start a statement
    // the waiting connection refuses.
    std::function<bool()> Ready;

private:
    void poll()
    {
        QWidget *w = QApplication::activeModalWidget();
        if (w && w == FLast && !FPending && FStepRan.isValid() && FStepRan.elapsed() > 20000) {
            Stuck << shownText(w);
            FStepRan.invalidate();
            if (auto *d = qobject_cast<QDialog *>(w))
                d->reject();
            else
                w->close();
            return;
        }
        if (!w || !w->isVisible() || w == FLast || FPending)
            return;
        if (FOnFirst)
            std::exchange(FOnFirst, {})();
        if (!FWaiting.isValid() || FWaitingFor != w) {
            FWaitingFor = w;
            FWaiting.start();
        }
        if (!FSteps.isEmpty() && FSteps.first().Accepts && !FSteps.first().Accepts(w) && FWaiting.elapsed() < 10000)
            return;
        if (Ready && !Ready() && FWaiting.elapsed() < 10000)
            return;
        const bool focused = QGuiApplication::focusWindow() == w->windowHandle();
        const QList<WId> stack = xStacking();
        const bool mapped = stack.contains(xWindow(w));
        if ((!focused || !mapped || !onTop(w, stack)) && FWaiting.elapsed() < 10000)
            return;
        FLast = w;
        TSeen s;
        s.Text = shownText(w);
        QWidget *parent = w->parentWidget() ? w->parentWidget()->window() : nullptr;
        s.BelongsTo = parent ? parent->objectName() : QString();
        s.Modal = QApplication::activeModalWidget() == w;
        s.Focused = focused;
        s.OnTop = mapped && onTop(w, stack);
        Seen << s;
        shoot(w);
        if (FSteps.isEmpty()) {
            ++Unexpected;
            if (auto *d = qobject_cast<QDialog *>(w))
                d->reject();
            else
                w->close();
            return;
        }
        const TStep step = FSteps.takeFirst();
        FPending = true;
        QPointer<QWidget> guard(w);
        QTimer::singleShot(0, this, [this, step, guard] {
            FPending = false;
            FStepRan.start();
            if (guard)
                step.Run(guard);
        });
    }
    // Whether W stands above every other shown window of the program.
    static bool onTop(QWidget *W, const QList<WId> &Stack)
    {
        const qsizetype mine = Stack.indexOf(xWindow(W));
        if (mine < 0)
            return false;
        for (QWidget *t : QApplication::topLevelWidgets()) {
            if (t == W || !t->isVisible() || !t->windowHandle() || t->windowType() == Qt::ToolTip || t->windowType() == Qt::Popup)
                continue;
            if (Stack.indexOf(xWindow(t)) > mine)
                return false;
        }
        return true;
    }
    // A picture of the screen with the window in front, when pictures are asked for
    // (KV_SHOT_DIR), named after the case and the window's place in it.
    void shoot(QWidget *W)
    {
        const QString dir = qEnvironmentVariable("KV_SHOT_DIR");
        if (dir.isEmpty() || !QGuiApplication::primaryScreen())
            return;
        Q_UNUSED(W);
        QDir().mkpath(dir);
        const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'))
            + QLatin1Char('_') + QString::number(Seen.size()) + QStringLiteral(".png");
        QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QLatin1Char('/') + name);
    }

    QList<TStep> FSteps;
    std::function<void()> FOnFirst;
    QTimer FTimer;
    QPointer<QWidget> FLast;
    QPointer<QWidget> FWaitingFor;
    QElapsedTimer FWaiting;
    QElapsedTimer FStepRan;
    bool FPending = false;
};

// The window manager held still (as a busy one is slow to act on a new window) until Release.
struct TWindowManagerHold {
    pid_t Pid = 0;
    TWindowManagerHold() : Pid(pid_t(qEnvironmentVariableIntValue("KV_WM_PID")))
    {
        if (Pid > 0)
            ::kill(Pid, SIGSTOP);
    }
    ~TWindowManagerHold() { Release(); }
    void Release()
    {
        if (Pid > 0)
            ::kill(Pid, SIGCONT);
        Pid = 0;
    }
};

// The shown button of a window with that caption; null when there is none.
inline QAbstractButton *shownButton(QWidget *W, const QString &Caption)
{
    for (QAbstractButton *b : W->findChildren<QAbstractButton *>())
        if (b->isVisible() && b->text() == Caption)
            return b;
    return nullptr;
}

// Steps of a case.
inline TModalWatch::TStep click(const QString &Caption)
{
    return {[Caption](QWidget *W) {
                if (QAbstractButton *b = shownButton(W, Caption))
                    QTest::mouseClick(b, Qt::LeftButton);
                else
                    QFAIL(qPrintable(QStringLiteral("no button ") + Caption + QStringLiteral(" in ") + shownText(W)));
            },
            [Caption](QWidget *W) { return W->findChild<QLabel *>(QStringLiteral("Message")) && shownButton(W, Caption); }};
}
inline const QString kYes = QStringLiteral("はい(&Y)"), kNo = QStringLiteral("いいえ(&N)"), kOk = QStringLiteral("OK");

// Clicks the button with that caption through the X server, where the user sees it: the click
// reaches the button only when no other window covers it. For a window showing Text (any window
// with such a button when Text is empty).
inline TModalWatch::TStep clickOnScreen(const QString &Caption, const QString &Text = QString())
{
    return {[Caption](QWidget *W) {
                QAbstractButton *b = shownButton(W, Caption);
                if (!b) {
                    QFAIL(qPrintable(QStringLiteral("no button ") + Caption + QStringLiteral(" in ") + shownText(W)));
                    return;
                }
                const QPoint at = b->mapToGlobal(b->rect().center());
                QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()),
                                                              QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
            },
            [Caption, Text](QWidget *W) { return shownButton(W, Caption) && (Text.isEmpty() || shownText(W).contains(Text)); }};
}

// The shown window of the program, other than the main window, that stays on top.
inline QWidget *windowStayingOnTop()
{
    for (QWidget *t : QApplication::topLevelWidgets())
        if (t->isVisible() && (t->windowFlags() & Qt::WindowStaysOnTopHint) && t->windowType() != Qt::Popup
            && t->windowType() != Qt::ToolTip)
            return t;
    return nullptr;
}

template <class W> inline TModalWatch::TStep on(const std::function<void(W *)> &Work)
{
    return {[Work](QWidget *Window) {
                W *w = qobject_cast<W *>(Window);
                QVERIFY2(w, qPrintable(QStringLiteral("not the window expected: ") + Window->metaObject()->className()));
                Work(w);
            },
            [](QWidget *Window) { return qobject_cast<W *>(Window) != nullptr; }};
}

inline TModalWatch::TStep reject()
{
    return [](QWidget *W) {
        if (auto *d = qobject_cast<QDialog *>(W))
            d->reject();
        else
            W->close();
    };
}

// The values of a property of W's X window, as xprop lists them; none while it is not set.
inline QStringList xProperty(const QWidget *W, const char *Name)
{
    QProcess p;
    p.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(xWindow(W)), QString::fromLatin1(Name)});
    p.waitForFinished(5000);
    const QString out = QString::fromLatin1(p.readAllStandardOutput());
    const qsizetype equals = out.indexOf(QLatin1Char('='));
    QStringList values;
    if (equals >= 0)
        for (const QString &v : out.mid(equals + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
            values << v.trimmed();
    return values;
}

// The frame around W as the X server holds it: W's place on the screen grown by the borders the
// window manager says it drew (_NET_FRAME_EXTENTS); an empty rectangle while W is not framed.
// Qt keeps the frame it read last and reads it again only when the window is moved or resized, so
// a window framed without being moved can show no frame there for as long as it stays. Client,
// when given, receives W's own place as the X server holds it.
inline QRect xFrame(const QWidget *W, QRect *Client = nullptr)
{
    const QStringList sides = xProperty(W, "_NET_FRAME_EXTENTS");
    if (sides.size() != 4)
        return {};
    // Left, right, top, bottom.
    const int left = sides[0].toInt(), right = sides[1].toInt(), top = sides[2].toInt(), bottom = sides[3].toInt();
    if (left == 0 && right == 0 && top == 0 && bottom == 0)
        return {};
    QProcess p;
    p.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(xWindow(W))});
    p.waitForFinished(5000);
    const QString out = QString::fromLatin1(p.readAllStandardOutput());
    const auto field = [&out](const QString &Name) {
        const qsizetype at = out.indexOf(Name);
        if (at < 0)
            return -1;
        const qsizetype end = out.indexOf(QLatin1Char('\n'), at);
        return out.mid(at + Name.size(), end < 0 ? -1 : end - at - Name.size()).trimmed().toInt();
    };
    const int x = field(QStringLiteral("Absolute upper-left X:")), y = field(QStringLiteral("Absolute upper-left Y:"));
    const int width = field(QStringLiteral("Width:")), height = field(QStringLiteral("Height:"));
    if (width <= 0 || height <= 0)
        return {};
    if (Client)
        *Client = QRect(x, y, width, height);
    return QRect(x, y, width, height).adjusted(-left, -top, right, bottom);
}

// The window manager has framed W, and the toolkit has caught up with it: it has read the frame,
// or it knows where the frame put W (it may never do both: the window manager need not tell it).
inline bool framed(const QWidget *W)
{
    QRect client;
    return !xFrame(W, &client).isEmpty() && (W->frameGeometry() != W->geometry() || W->geometry() == client);
}

// The actions the window manager offers on a window of the program (_NET_WM_ALLOWED_ACTIONS:
// "_NET_WM_ACTION_MAXIMIZE_HORZ", ...).
inline QStringList allowedActions(const QWidget *W)
{
    return xProperty(W, "_NET_WM_ALLOWED_ACTIONS");
}

// Counts the mouse-button presses the X server delivers to each window of the program, before
// the toolkit looks at them (a press on a window a modal one blocks goes no further): a press
// the window manager let through to a window has been acted on by it (focus, raise) already.
class TButtonPresses : public QAbstractNativeEventFilter {
public:
    TButtonPresses() { qApp->installNativeEventFilter(this); }
    ~TButtonPresses() override { qApp->removeNativeEventFilter(this); }
    int on(const QWidget *W) const { return FPresses.value(quint32(xWindow(W))); }
    bool nativeEventFilter(const QByteArray &Type, void *Message, qintptr *) override
    {
        if (Type != "xcb_generic_event_t")
            return false;
        // The X protocol's ButtonPress event (code 4) names the window it went to at byte 12; the
        // input extension's (a generic event, code 35, of type 4), which the toolkit asks for
        // instead, at byte 24.
        const auto *bytes = static_cast<const unsigned char *>(Message);
        std::uint16_t type = 0;
        std::memcpy(&type, bytes + 8, sizeof type);
        qsizetype at = -1;
        if ((bytes[0] & 0x7f) == 4)
            at = 12;
        else if ((bytes[0] & 0x7f) == 35 && type == 4)
            at = 24;
        if (at < 0)
            return false;
        std::uint32_t window = 0;
        std::memcpy(&window, bytes + at, sizeof window);
        ++FPresses[window];
        return false;
    }

private:
    QHash<quint32, int> FPresses;
};

// Clicks the X server's pointer at Where (global coordinates) as the user does.
inline void clickAt(const QPoint &Where)
{
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(Where.x()), QString::number(Where.y()),
                                                  QStringLiteral("click"), QStringLiteral("1")});
}

// Moves the X server's pointer to Where (global coordinates) as the user does, no button held.
inline void movePointerTo(const QPoint &Where)
{
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(Where.x()), QString::number(Where.y())});
}

// Drags with the X server's pointer as the user does: presses the left button at From, moves to
// To (by way of a point a little off From, so that the drag starts before it ends) and lets go.
inline void dragFromTo(const QPoint &From, const QPoint &To)
{
    const QPoint start = From + QPoint(To.x() < From.x() ? -4 : To.x() > From.x() ? 4 : 0, To.y() < From.y() ? -4 : To.y() > From.y() ? 4 : 0);
    const auto at = [](const QPoint &P) { return QStringList{QString::number(P.x()), QString::number(P.y())}; };
    QStringList args{QStringLiteral("mousemove")};
    args << at(From) << QStringLiteral("mousedown") << QStringLiteral("1") << QStringLiteral("mousemove") << at(start)
         << QStringLiteral("mousemove") << at(To) << QStringLiteral("mouseup") << QStringLiteral("1");
    QProcess::execute(QStringLiteral("xdotool"), args);
}

// Double-clicks the X server's pointer at Where (global coordinates) as the user does.
inline void doubleClickAt(const QPoint &Where)
{
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(Where.x()), QString::number(Where.y()),
                                                  QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                                                  QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("1")});
}

// Presses a key on the X server's keyboard (xdotool's names: "Escape", "ctrl+Return").
inline void pressKey(const QString &Key)
{
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), Key});
}

// Makes W the active window as the user does from a task bar: a pager's request, which the window
// manager grants. (The program's own request may be refused as focus stealing while the user's
// last click, in another window, is recent; nothing asks again then.) True once Qt sees W active.
inline bool activateAsUser(QWidget *W)
{
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(xWindow(W))});
    return QTest::qWaitFor([W] { return W->isActiveWindow(); }, kWmWaitMs);
}

} // namespace kvwm
