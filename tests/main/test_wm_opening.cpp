// Every window the program registers, opened as the user opens it under an X server and window
// manager of the test's own, at the size it opens with: each input control of the page it opens
// on stands wholly in view at no less than its smallest size, none is left on a tool bar's
// extension menu ("»"), and Tab (or Shift+Tab) reaches each one the user may type into. The new
// trigger's name bar takes what is typed, the focus starting in its table box; its groups keep
// their size when the window reads the trigger again. Every modal window, opened while the column
// palette and the SQL reference stand maximized in front, stays above them with the focus when
// the user clicks the palette; a message box offers no maximize. Made narrower than its tool bar,
// a window keeps the fields of its bars in view, and a click on one lets the user type into it.
#include "fddlpreview.h"
#include "ffldlist.h"
#include "flob.h"
#include "flogon.h"
#include "fmain.h"
#include "fobject.h"
#include "fproject.h"
#include "fsqllog.h"
#include "ftrigger.h"
#include "kvcommands.h"
#include "kvdialogs_testutil.h"
#include "kvforms.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_layout.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"
#include "kvwindows.h"
#include "kvwm_testutil.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace kvwm;

namespace {

// The controls a user types into, chooses in or ticks: the part of a combo or spin box that is a
// line edit counts as the box.
bool isInputControl(const QWidget *W)
{
    if (qobject_cast<const QLineEdit *>(W))
        return !qobject_cast<const QComboBox *>(W->parentWidget()) && !qobject_cast<const QAbstractSpinBox *>(W->parentWidget())
            && !qobject_cast<const QKeySequenceEdit *>(W->parentWidget());
    return qobject_cast<const QComboBox *>(W) || qobject_cast<const QAbstractSpinBox *>(W) || qobject_cast<const QCheckBox *>(W)
        || qobject_cast<const QKeySequenceEdit *>(W)
        || qobject_cast<const QRadioButton *>(W) || qobject_cast<const QTextEdit *>(W) || qobject_cast<const QPlainTextEdit *>(W)
        || qobject_cast<const QsciScintilla *>(W) || qobject_cast<const QAbstractItemView *>(W);
}

QString nameOf(const QWidget *W)
{
    QString name = W->objectName();
    if (name.isEmpty()) {
        if (auto *b = qobject_cast<const QAbstractButton *>(W))
            name = b->text();
        else if (auto *g = qobject_cast<const QGroupBox *>(W->parentWidget()))
            name = QStringLiteral("in ") + g->title();
    }
    return QString::fromLatin1(W->metaObject()->className()) + QLatin1Char(' ') + name;
}

// Whether W belongs to Window (a window of its own or a child window of the work area), not to a
// window inside it.
bool partOf(const QWidget *W, const QWidget *Window)
{
    return W && (W == Window || (Window->isAncestorOf(W) && W->window() == Window->window()));
}

// The input controls of Window on the pages it shows.
QList<QWidget *> inputControls(QWidget *Window)
{
    QList<QWidget *> controls;
    for (QWidget *w : Window->findChildren<QWidget *>()) {
        if (!partOf(w, Window) || !isInputControl(w))
            continue;
        // A part of another control (a view inside a combo box or a date editor).
        bool part = false;
        for (QWidget *p = w->parentWidget(); p && p != Window; p = p->parentWidget())
            if (isInputControl(p))
                part = true;
        if (!part && w->isVisibleTo(Window))
            controls << w;
    }
    return controls;
}

// The tool-bar items of Window holding input controls that the bar left out for want of room.
QStringList leftOnExtensionMenus(QWidget *Window)
{
    QStringList out;
    for (QToolBar *bar : Window->findChildren<QToolBar *>()) {
        if (!partOf(bar, Window) || !bar->isVisible())
            continue;
        for (QAction *a : bar->actions()) {
            QWidget *w = bar->widgetForAction(a);
            if (!w || !a->isVisible() || qobject_cast<QToolButton *>(w) || w->isVisible())
                continue;
            QStringList held;
            if (isInputControl(w))
                held << nameOf(w);
            for (QWidget *c : inputControls(w))
                if (c != w)
                    held << nameOf(c);
            if (!held.isEmpty())
                out << QStringLiteral("on the extension menu of %1: %2").arg(bar->objectName(), held.join(QStringLiteral(", ")));
        }
    }
    return out;
}

// What of W the user does not see: a part outside its window, outside the screen or the work
// area, hidden under the edge of what holds it, or W squeezed below its smallest size.
QString hiddenPart(QWidget *W, QWidget *Window)
{
    if (!W->isVisible())
        return QStringLiteral("not shown");
    // A list or an editor shows a line at least; any other control its smallest size.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(W)) {
        const QFontMetrics fm(W->font());
        const QSize view = area->viewport()->size();
        if (view.height() < fm.height() || view.width() < 4 * fm.averageCharWidth())
            return QStringLiteral("%1x%2, its view %3x%4").arg(W->width()).arg(W->height()).arg(view.width()).arg(view.height());
    } else {
        const QSize least = W->minimumSizeHint().expandedTo(W->minimumSize());
        if (W->width() < least.width() || W->height() < least.height())
            return QStringLiteral("%1x%2, smaller than its %3x%4").arg(W->width()).arg(W->height()).arg(least.width()).arg(least.height());
    }
    // The part in view: W's rectangle cut by every widget that holds it up to its window (the
    // work area of the main window for a window in it), and by the screen.
    const QRect whole(W->mapToGlobal(QPoint(0, 0)), W->size());
    QRect seen = whole;
    QString cut;
    for (QWidget *p = W->isWindow() ? nullptr : W->parentWidget(); p; p = p->isWindow() ? nullptr : p->parentWidget()) {
        const QRect holder(p->mapToGlobal(QPoint(0, 0)), p->size());
        if (!holder.contains(seen) && cut.isEmpty())
            cut = nameOf(p);
        seen &= holder;
    }
    if (QScreen *screen = Window->screen(); screen && !screen->availableGeometry().contains(seen)) {
        if (cut.isEmpty())
            cut = QStringLiteral("the screen");
        seen &= screen->availableGeometry();
    }
    if (seen != whole)
        return QStringLiteral("%1x%2 of %3x%4 in view (cut by %5)")
            .arg(seen.width())
            .arg(seen.height())
            .arg(whole.width())
            .arg(whole.height())
            .arg(cut);
    return QString();
}

// The control of Controls that holds the focus widget F (F itself or a control it is part of).
QWidget *controlOf(QWidget *F, const QList<QWidget *> &Controls)
{
    for (QWidget *w = F; w; w = w->parentWidget())
        if (Controls.contains(w))
            return w;
    return nullptr;
}

// Whether Tab should reach W: shown, enabled and taking the focus by Tab.
bool tabStop(const QWidget *W)
{
    return W->isVisible() && W->isEnabled() && (W->focusPolicy() & Qt::TabFocus);
}

// The radio buttons W goes with: a group of exclusive buttons is one stop of the Tab order.
QList<QWidget *> tabGroup(QWidget *W, const QList<QWidget *> &Controls)
{
    auto *r = qobject_cast<QRadioButton *>(W);
    if (!r || !r->autoExclusive())
        return {W};
    QList<QWidget *> group;
    for (QWidget *c : Controls)
        if (qobject_cast<QRadioButton *>(c) && c->parentWidget() == W->parentWidget())
            group << c;
    return group;
}

// The control after W (Back: before it) in Window's Tab order that takes the focus by Tab, outside
// W; null when there is none.
QWidget *nextTabStop(QWidget *W, QWidget *Window, bool Back)
{
    QWidget *w = W;
    for (int i = 0; i < 1000; ++i) {
        w = Back ? w->previousInFocusChain() : w->nextInFocusChain();
        if (!w || w == W)
            return nullptr;
        if (partOf(w, Window) && !W->isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)
            && !w->focusProxy())
            return w;
    }
    return nullptr;
}

// Presses Tab (Back: Shift+Tab) where the focus is, again and again, until the focus comes back
// to a control it reached before: the controls of Controls it reached.
QSet<QWidget *> walkTab(QWidget *Window, const QList<QWidget *> &Controls, bool Back)
{
    QSet<QWidget *> reached;
    QList<QWidget *> order;
    if (QWidget *c = controlOf(QApplication::focusWidget(), Controls))
        reached << c;
    for (int presses = 0; presses < 200; ++presses) {
        QWidget *focus = QApplication::focusWidget();
        if (!partOf(focus, Window))
            break;
        QWidget *from = controlOf(focus, Controls) ? controlOf(focus, Controls) : focus;
        QTest::keyClick(focus, Back ? Qt::Key_Backtab : Qt::Key_Tab, Back ? Qt::ShiftModifier : Qt::NoModifier);
        QWidget *now = QApplication::focusWidget();
        if (now == focus || (now && controlOf(now, Controls) == from)) {
            // An editor takes Tab as text, a grid moves its cell: the walk goes on from the
            // control after it in the Tab order, where the user who leaves it with the mouse (or
            // Ctrl+Tab) goes on.
            now = nextTabStop(from, Window, Back);
            if (!now)
                break;
            now->setFocus(Back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
            now = QApplication::focusWidget();
        }
        QWidget *c = controlOf(now, Controls);
        if (c && reached.contains(c) && !order.isEmpty() && order.constLast() != c)
            break;
        if (c) {
            reached << c;
            order << c;
        }
    }
    return reached;
}

// What is wrong with Window as it opened: one line per control.
QStringList openingFaults(QWidget *Window)
{
    QStringList wrong = leftOnExtensionMenus(Window);
    const QList<QWidget *> controls = inputControls(Window);
    for (QWidget *c : controls) {
        const QString hidden = hiddenPart(c, Window);
        if (!hidden.isEmpty())
            wrong << nameOf(c) + QStringLiteral(": ") + hidden;
    }
    if (!wrong.isEmpty())
        return wrong;
    const QPointer<QWidget> start = QApplication::focusWidget();
    if (!partOf(start, Window))
        return {QStringLiteral("no control has the focus (it is in %1)").arg(start ? nameOf(start) + QStringLiteral(" of ") + nameOf(start->window()) : QStringLiteral("no window"))};
    // The walk back starts where the first one did: in the control that had the focus (a cell
    // editor open at the start is gone once Tab left it).
    const QPointer<QWidget> startControl = controlOf(start, controls) ? controlOf(start, controls) : start.data();
    const QString startName = nameOf(startControl);
    // Tab may make and drop widgets (a grid's cell editor): only the controls that live on are
    // looked at afterwards.
    QList<QPointer<QWidget>> alive;
    for (QWidget *c : controls)
        alive << c;
    QSet<QWidget *> reached = walkTab(Window, controls, false);
    if (!startControl)
        return {QStringLiteral("the control that had the focus is gone")};
    startControl->setFocus(Qt::OtherFocusReason);
    if (!QTest::qWaitFor([&] { return startControl && controlOf(QApplication::focusWidget(), {startControl}) == startControl; }, kWmWaitMs))
        return {QStringLiteral("the focus does not go back to %1, where it started").arg(startName)};
    reached += walkTab(Window, controls, true);
    QList<QWidget *> live;
    for (const QPointer<QWidget> &c : alive)
        if (c)
            live << c;
    for (QWidget *c : live) {
        if (!tabStop(c))
            continue;
        bool hit = false;
        for (QWidget *g : tabGroup(c, live))
            hit = hit || reached.contains(g);
        if (!hit)
            wrong << nameOf(c) + QStringLiteral(": Tab does not reach it");
    }
    return wrong;
}

// Where a window stands and how small it may be, for a failure's message.
QString placeOf(const QWidget *W)
{
    const QWidget *frame = qobject_cast<const QMdiSubWindow *>(W->parentWidget()) ? W->parentWidget() : W;
    const QRect g = frame->frameGeometry();
    const QSize least = KvMinimumSizeOf(frame);
    return QStringLiteral("window %1,%2 %3x%4, smallest %5x%6")
        .arg(g.x())
        .arg(g.y())
        .arg(g.width())
        .arg(g.height())
        .arg(least.width())
        .arg(least.height());
}

// A picture of the screen, when pictures are asked for (KV_SHOT_DIR), named Name.
void shootScreen(const QString &Name)
{
    const QString dir = qEnvironmentVariable("KV_SHOT_DIR");
    if (dir.isEmpty() || !QGuiApplication::primaryScreen())
        return;
    QDir().mkpath(dir);
    QString file = Name;
    file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]")), QStringLiteral("_"));
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QLatin1Char('/') + file + QStringLiteral(".png"));
}

// The input controls standing on Window's tool bars, a bar standing on a bar included.
QList<QWidget *> barFields(QWidget *Window)
{
    QList<QWidget *> fields;
    for (QToolBar *bar : Window->findChildren<QToolBar *>()) {
        if (!partOf(bar, Window) || !bar->isVisibleTo(Window))
            continue;
        for (QAction *a : bar->actions()) {
            QWidget *w = bar->widgetForAction(a);
            if (!w || !a->isVisible() || qobject_cast<QToolButton *>(w) || qobject_cast<QToolBar *>(w))
                continue;
            QList<QWidget *> inItem = w->findChildren<QWidget *>();
            inItem << w;
            for (QWidget *c : std::as_const(inItem)) {
                // A part of a control (a combo box's line edit or list) is not a field of its own.
                bool part = !partOf(c, Window);
                for (QWidget *p = c->parentWidget(); p && p != bar && !part; p = p->parentWidget())
                    part = isInputControl(p);
                if (isInputControl(c) && !part && !fields.contains(c))
                    fields << c;
            }
        }
    }
    return fields;
}

// The width Window's widest tool bar asks for to stand on one row.
int widestBar(QWidget *Window)
{
    int widest = 0;
    for (QToolBar *bar : Window->findChildren<QToolBar *>())
        if (partOf(bar, Window) && bar->isVisibleTo(Window))
            widest = std::max(widest, bar->sizeHint().width());
    return widest;
}

} // namespace

class TestWmOpening : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void everyWindowOpensWhole_data();
    void everyWindowOpensWhole();
    void newTriggerIsNamedByKeys();
    void triggerKeepsItsGroupsWhenReadAgain();
    void windowsOpenInsideASmallWorkArea_data();
    void windowsOpenInsideASmallWorkArea();
    void sizedWindowsOpenAtTheirSize_data();
    void sizedWindowsOpenAtTheirSize();
    void modalWindowsStayAboveWindowsThatStayOnTop();
    void narrowWindowsShowTheFieldsOfTheirBars_data();
    void narrowWindowsShowTheFieldsOfTheirBars();
    void maximizedWindowWrapsItsBarsInANarrowMainWindow_data();
    void maximizedWindowWrapsItsBarsInANarrowMainWindow();

private:
    // Runs Command as the main window does and hands the window it opened to Check once the window
    // manager shows it: a modal window while it is up (closed afterwards), any other once open.
    // False when the command opened no window here.
    bool withOpenedWindow(const QString &Command, const std::function<void(QWidget *)> &Check);
    // Runs Open and hands each modal window that comes to the front meanwhile to Check (then
    // closes it: a dialog rejected, another window closed). The windows Open left open are closed
    // again. The number of modal windows.
    int withModalWindows(const std::function<void()> &Open, const std::function<void(QWidget *)> &Check);
    // What the main window hands Command's window: the table wm_a (the routine wm_f).
    TkvWindowArgs commandArgs(const QString &Command = QString()) const;
    // Closes every window but the main window, its connection window and Keep, without questions.

    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
    QTemporaryDir FData;
    QString FOldData;
};

void TestWmOpening::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    KvSubInitialize();
    QVERIFY(FData.isValid());
    FOldData = CommonDataDir;
    CommonDataDir = FData.path() + QLatin1Char('/');
    KvRegisterWindows();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("wmopen"));
    KV_REQUIRE_DB(*FDb);
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE wm_a (id int PRIMARY KEY, name text, made date);"
                                      "INSERT INTO wm_a VALUES (1, 'one', '2024-01-02');"
                                      "CREATE FUNCTION wm_trg() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;"
                                      "CREATE TRIGGER wm_t BEFORE INSERT ON wm_a FOR EACH ROW EXECUTE FUNCTION wm_trg();"
                                      "CREATE FUNCTION wm_f(a int, b text) RETURNS int LANGUAGE sql AS 'SELECT a';"
                                      "ANALYZE;")),
             QString());
    // One main window and connection for every case: each case closes what it opened.
    FHost.Start(*FDb, QStringLiteral("public"));
    QVERIFY(FHost.Form);
}

void TestWmOpening::cleanupTestCase()
{
    FHost.Stop();
    FDb.reset();
    CommonDataDir = FOldData;
    KvSubFinalize();
}

void TestWmOpening::init()
{
    KvResetOptions();
    FHost.Main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FHost.Main.get(), kWmWaitMs));
}

void TestWmOpening::cleanup()
{
    FHost.CloseAllBut({});
}


TkvWindowArgs TestWmOpening::commandArgs(const QString &Command) const
{
    TkvWindowArgs args;
    args.Schema = QStringLiteral("public");
    args.Name = QStringLiteral("wm_a");
    args.SchemaList = QStringLiteral("public");
    args.NameList = QStringLiteral("wm_a");
    // The execution window runs a routine.
    if (Command == QLatin1String("actExec")) {
        args.Name = QStringLiteral("wm_f");
        args.ObjectType = 52;
        args.OID = FDb->scalar(QStringLiteral("SELECT 'public.wm_f'::regproc::oid")).toUInt();
    }
    return args;
}

bool TestWmOpening::withOpenedWindow(const QString &Command, const std::function<void(QWidget *)> &Check)
{
    bool checked = false;
    const QList<QWidget *> children = FHost.Main->ChildWindows();
    // Once the window manager has mapped the window and given it the focus.
    auto look = [&](QWidget *W) {
        if (checked)
            return;
        checked = true;
        QWidget *top = W->window();
        (void)QTest::qWaitFor([&] {
            return QGuiApplication::focusWindow() == top->windowHandle() && framed(top);
        }, kWmWaitMs);
        // What the window does once it is up (its layout, a first read) is done and painted.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        top->repaint();
        Check(W);
    };
    QSet<QWidget *> before;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            before << w;
    const int modal = withModalWindows([&] { KvRunWindowCommand(Command, FHost.Form, commandArgs(Command)); }, look);
    Q_UNUSED(modal);
    if (checked)
        return true;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && !before.contains(w) && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip) {
            look(w);
            w->close();
            return true;
        }
    for (QWidget *w : FHost.Main->ChildWindows())
        if (!children.contains(w)) {
            look(w);
            return true;
        }
    return false;
}

int TestWmOpening::withModalWindows(const std::function<void()> &Open, const std::function<void(QWidget *)> &Check)
{
    int count = 0;
    QTimer modal;
    modal.setInterval(20);
    QObject::connect(&modal, &QTimer::timeout, [&] {
        QWidget *m = QApplication::activeModalWidget();
        if (!m || !m->isVisible())
            return;
        const QPointer<QWidget> alive(m);
        modal.stop();
        ++count;
        Check(m);
        // A question the window asks as it closes is answered No, not shown.
        modal.start();
        KvDialogAnswers answers(IDNO);
        if (auto *d = qobject_cast<QDialog *>(alive.data()))
            d->reject();
        else if (alive)
            alive->close();
    });
    modal.start();
    KvGuardQuiet(Open);
    modal.stop();
    return count;
}

void TestWmOpening::everyWindowOpensWhole_data()
{
    QTest::addColumn<QString>("command");
    for (const QString &c : KvWindowCommandNames())
        QTest::newRow(qPrintable(c)) << c;
}

void TestWmOpening::everyWindowOpensWhole()
{
    QFETCH(QString, command);
    QStringList wrong;
    QString seen;
    const bool opened = withOpenedWindow(command, [&](QWidget *W) {
        seen = QString::fromLatin1(W->metaObject()->className());
        shootScreen(QString::fromLatin1(QTest::currentDataTag()));
        wrong = openingFaults(W);
        if (!wrong.isEmpty())
            wrong << placeOf(W);
    });
    if (!opened)
        QSKIP("the command opened no window here");
    QVERIFY2(wrong.isEmpty(), qPrintable(seen + QStringLiteral(":\n") + wrong.join(QLatin1Char('\n'))));
}



// A new trigger is named by keys alone: the focus starts in the table box, and Shift+Tab leads
// back to the name and the schema, each taking what is typed.
void TestWmOpening::newTriggerIsNamedByKeys()
{
    QVERIFY(KvRunWindowCommand(QStringLiteral("new:57"), FHost.Form, commandArgs()));
    auto *w = qobject_cast<TfrmTrigger *>(FHost.Main->ActiveChild());
    QVERIFY(w);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget *>(w->cmbTableName), kWmWaitMs);
    const auto typeInto = [](const QString &Text) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), Text);
    };
    typeInto(QStringLiteral("wm_a"));
    QCOMPARE(w->cmbTableName->currentText(), QStringLiteral("wm_a"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget *>(w->txtName), kWmWaitMs);
    typeInto(QStringLiteral("wm_keys"));
    QCOMPARE(w->txtName->text(), QStringLiteral("wm_keys"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget *>(w->cmbSchema), kWmWaitMs);
    typeInto(QStringLiteral("public"));
    QCOMPARE(w->cmbSchema->currentText(), QStringLiteral("public"));
    for (QWidget *box : std::initializer_list<QWidget *>{w->cmbSchema, w->txtName, w->cmbTableName})
        QVERIFY2(hiddenPart(box, w).isEmpty(), qPrintable(nameOf(box) + QStringLiteral(": ") + hiddenPart(box, w)));
    w->SetModified(false);
}

// An existing trigger read again (戻す) keeps every group at its size.
void TestWmOpening::triggerKeepsItsGroupsWhenReadAgain()
{
    auto *w = FHost.Open<TfrmTrigger>(57, QStringLiteral("public"), QStringLiteral("wm_t"), omDefine, 0, QStringLiteral("wm_a"));
    QVERIFY(w);
    QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::focusWindow() == FHost.Main->windowHandle(), kWmWaitMs);
    QCOMPARE(openingFaults(w).join(QLatin1Char('\n')), QString());
    w->actRefresh->trigger();
    shootScreen(QStringLiteral("trigger_read_again"));
    QStringList wrong;
    for (QGroupBox *g : w->findChildren<QGroupBox *>())
        if (g->isVisible() && !hiddenPart(g, w).isEmpty())
            wrong << nameOf(g) + QStringLiteral(": ") + hiddenPart(g, w);
    QCOMPARE(wrong.join(QLatin1Char('\n')), QString());
    QCOMPARE(openingFaults(w).join(QLatin1Char('\n')), QString());
}

// A work area smaller than the screen: a panel of the test's own reserves the screen's right and
// bottom edges (as a task bar does), leaving Width x Height at the top left.
class TReservedEdges {
public:
    TReservedEdges(int Width, int Height)
    {
        FPanel.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        FPanel.setGeometry(0, 0, 1, 1);
        FPanel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&FPanel, kWmWaitMs));
        const QRect screen = FPanel.screen()->geometry();
        const int right = screen.width() - Width, bottom = screen.height() - Height;
        const QString wid = QString::number(xWindow(&FPanel));
        // Left, right, top, bottom, then the start and end of each edge's strip.
        const QString partial = QStringLiteral("0,%1,0,%2,0,0,0,%3,0,0,0,%4").arg(right).arg(bottom).arg(screen.height() - 1).arg(screen.width() - 1);
        QProcess::execute(QStringLiteral("xprop"), {QStringLiteral("-id"), wid, QStringLiteral("-f"), QStringLiteral("_NET_WM_STRUT_PARTIAL"),
                                                    QStringLiteral("32c"), QStringLiteral("-set"), QStringLiteral("_NET_WM_STRUT_PARTIAL"), partial});
        QProcess::execute(QStringLiteral("xprop"), {QStringLiteral("-id"), wid, QStringLiteral("-f"), QStringLiteral("_NET_WM_STRUT"), QStringLiteral("32c"),
                                                    QStringLiteral("-set"), QStringLiteral("_NET_WM_STRUT"),
                                                    QStringLiteral("0,%1,0,%2").arg(right).arg(bottom)});
        QTRY_COMPARE_WITH_TIMEOUT(FPanel.screen()->availableGeometry(), QRect(0, 0, Width, Height), kWmWaitMs);
        FReady = true;
    }
    ~TReservedEdges()
    {
        QScreen *screen = FPanel.screen();
        FPanel.hide();
        (void)QTest::qWaitFor([&] { return screen->availableGeometry() == screen->geometry(); }, kWmWaitMs);
    }
    bool Ready() const { return FReady; }

private:
    QWidget FPanel;
    bool FReady = false;
};

void TestWmOpening::windowsOpenInsideASmallWorkArea_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QSize>("area");
    // The script name table: a modal window of its own, never placed by the program, wider than
    // the work area, then taller than it as well (its title bar would stand above the area).
    QTest::newRow("name table, narrow area") << QStringLiteral("TfrmNameTable") << QSize(800, 450);
    QTest::newRow("name table, low area") << QStringLiteral("TfrmNameTable") << QSize(1000, 400);
}

// Each window opened while the work area is smaller than the window's opening size stands wholly
// in the work area, its frame included: the user reaches its title bar, its edges and its controls.
void TestWmOpening::windowsOpenInsideASmallWorkArea()
{
    QFETCH(QString, command);
    QFETCH(QSize, area);
    TReservedEdges edges(area.width(), area.height());
    QVERIFY(edges.Ready());
    QStringList wrong, seen;
    const auto check = [&](QWidget *W) {
        QWidget *top = W->window();
        (void)QTest::qWaitFor([&] {
            return QGuiApplication::focusWindow() == top->windowHandle() && framed(top);
        }, kWmWaitMs);
        const QRect area = top->screen()->availableGeometry();
        const QRect frame = xFrame(top);
        seen << QString::fromLatin1(top->metaObject()->className());
        shootScreen(QStringLiteral("small_area_") + seen.constLast());
        if (frame.isEmpty())
            wrong << seen.constLast() + QStringLiteral(": never framed by the window manager");
        else if (!area.contains(frame))
            wrong << QStringLiteral("%1: frame %2,%3 %4x%5 outside the work area %6x%7")
                         .arg(seen.constLast())
                         .arg(frame.x())
                         .arg(frame.y())
                         .arg(frame.width())
                         .arg(frame.height())
                         .arg(area.width())
                         .arg(area.height());
    };
    QSet<QWidget *> before;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            before << w;
    withModalWindows([&] { KvRunWindowCommand(command, FHost.Form, commandArgs(command)); }, check);
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && !before.contains(w) && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip)
            check(w);
    QVERIFY2(!seen.isEmpty(), "the command opened no window");
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
}

void TestWmOpening::sizedWindowsOpenAtTheirSize_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QSize>("size");
    // No smaller than the new trigger's page needs, narrower than its name bar would make it (about
    // 900 px), and inside the test's work area: the user's choice wins.
    QTest::newRow("new trigger") << QStringLiteral("new:57") << QStringLiteral("GUI\\TRIGGER") << QSize(860, 400);
    QTest::newRow("new trigger, narrower") << QStringLiteral("new:57") << QStringLiteral("GUI\\TRIGGER") << QSize(845, 385);
}

// A window whose size the layout file holds (the user left it so) opens at exactly that size,
// neither grown to its contents nor made smaller, and keeps it once the window manager shows it.
void TestWmOpening::sizedWindowsOpenAtTheirSize()
{
    QFETCH(QString, command);
    QFETCH(QString, key);
    QFETCH(QSize, size);
    QVERIFY(SettingsRegistry);
    SettingsRegistry->DeleteKey(key);
    QVERIFY(SettingsRegistry->OpenKey(key, true));
    SettingsRegistry->WriteInteger(QStringLiteral("Width"), size.width());
    SettingsRegistry->WriteInteger(QStringLiteral("Height"), size.height());
    SettingsRegistry->CloseKey();
    QSize opened;
    const bool open = withOpenedWindow(command, [&](QWidget *W) {
        shootScreen(QStringLiteral("sized_") + QString::fromLatin1(QTest::currentDataTag()));
        opened = W->size();
    });
    // Closing the window writes its size back: later cases start from the default again.
    FHost.CloseAllBut({});
    SettingsRegistry->DeleteKey(key);
    QVERIFY(open);
    QCOMPARE(opened, size);
}

// Each modal window of the registered windows, of the connection window's object commands and of
// the SQL window, opened from the main window while the SQL reference and the column palette
// stand maximized in front: it comes up above them with the focus, and a click on the palette
// where the user sees it leaves it there. A message box offers no maximize.
void TestWmOpening::modalWindowsStayAboveWindowsThatStayOnTop()
{
    QVERIFY(KvRunWindowCommand(QStringLiteral("actViewTemplate"), FHost.Form, commandArgs()));
    QWidget *reference = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((reference = windowStayingOnTop()) != nullptr, kWmWaitMs);
    reference->showMaximized();
    QTRY_VERIFY_WITH_TIMEOUT(reference->isMaximized() && xStacking().contains(xWindow(reference)), kWmWaitMs);
    QVERIFY(KvRunWindowCommand(QStringLiteral("actViewField"), FHost.Form, commandArgs()));
    QWidget *palette = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((palette = FHost.Form->FieldWindow) != nullptr && palette->isVisible(), kWmWaitMs);
    palette->showMaximized();
    QTRY_VERIFY_WITH_TIMEOUT(palette->isMaximized() && xStacking().contains(xWindow(palette)), kWmWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(xStacking().indexOf(xWindow(palette)) > xStacking().indexOf(xWindow(reference)), kWmWaitMs);

    TButtonPresses presses;
    QStringList wrong, checked;
    const auto check = [&](QWidget *M) {
        const QString name = shownText(M).left(30);
        checked << name;
        const auto inFront = [&] {
            const QList<WId> stack = xStacking();
            return QGuiApplication::focusWindow() == M->windowHandle() && !stack.isEmpty() && stack.constLast() == xWindow(M);
        };
        if (!QTest::qWaitFor(inFront, kWmWaitMs)) {
            wrong << name + QStringLiteral(": not in front as it opened");
            return;
        }
        if (shownButton(M, kOk) && M->findChild<QLabel *>(QStringLiteral("Message"))
            && allowedActions(M).contains(QStringLiteral("_NET_WM_ACTION_MAXIMIZE_HORZ")))
            wrong << name + QStringLiteral(": the message box offers maximize");
        // Where the user sees the palette: a corner of it that the modal window leaves free.
        const QRect frame = M->frameGeometry().adjusted(-8, -8, 8, 8);
        QPoint at;
        for (const QPoint &corner : {palette->rect().bottomLeft() + QPoint(40, -40), palette->rect().bottomRight() + QPoint(-40, -40),
                                     palette->rect().topRight() + QPoint(-40, 60), palette->rect().topLeft() + QPoint(40, 60)})
            if (!frame.contains(palette->mapToGlobal(corner))) {
                at = palette->mapToGlobal(corner);
                break;
            }
        if (at.isNull()) {
            wrong << name + QStringLiteral(": covers the whole palette");
            return;
        }
        const int before = presses.on(palette);
        clickAt(at);
        if (!QTest::qWaitFor([&] { return presses.on(palette) > before; }, kWmWaitMs)) {
            shootScreen(QStringLiteral("missed_") + QString::number(checked.size()));
            wrong << name + QStringLiteral(": the click at %1,%2 did not reach the palette").arg(at.x()).arg(at.y());
            return;
        }
        shootScreen(QStringLiteral("over_palette_") + QString::number(checked.size()));
        if (!QTest::qWaitFor(inFront, kWmWaitMs))
            wrong << name + QStringLiteral(": hidden or without the focus after a click on the palette");
    };
    const auto fromMain = [&](const std::function<void()> &Open) {
        FHost.Main->activateWindow();
        (void)QTest::qWaitFor([&] { return QApplication::activeWindow() == FHost.Main.get(); }, kWmWaitMs);
        withModalWindows(Open, check);
    };
    for (const QString &c : KvWindowCommandNames()) {
        if (c == QLatin1String("actViewField") || c == QLatin1String("actViewTemplate"))
            continue;
        fromMain([&] { KvRunWindowCommand(c, FHost.Form, commandArgs(c)); });
        FHost.CloseAllBut({palette, reference});
    }
    // The connection window's own dialogs on the table, the SQL window's statement list, a
    // message and an input box.
    QVERIFY(FHost.ShowList(QStringLiteral("public"), QStringLiteral("TABLE")));
    QVERIFY(FHost.SelectRows({QStringLiteral("wm_a")}));
    for (const char *action : {"actAnalyze", "actGrep", "actScript", "actPrint"})
        fromMain([&] { FHost.Form->ObjectAction(QLatin1String(action))->trigger(); });
    fromMain([&] { TfrmSQLLog::ShowWindow(FHost.Main.get()); });
    // The dialogs the definition and data windows share: the DDL preview, the column picker,
    // the large-value dialog; and the logon and the schema filter of the main and connection
    // windows.
    fromMain([&] {
        QStringList script{QStringLiteral("SELECT 1"), QStringLiteral(";")};
        TfrmDDLPreview::ShowWindow(script, QStringLiteral("public"), QStringLiteral("wm_a"));
    });
    fromMain([&] {
        QStringList fields;
        TfrmFieldList::ShowWindow(FHost.Form, QStringLiteral("public"), QStringLiteral("wm_a"), fields);
    });
    fromMain([&] {
        TLobValue value;
        value.Null = false;
        value.Data = "text";
        TfrmLob::ShowWindow(FHost.Main.get(), QStringLiteral("name"), value, false);
    });
    fromMain([&] { TfrmLogon::ShowWindow(QString(), QString(), QString(), QString(), QString(), QString(), false); });
    fromMain([&] { TfrmProject::ShowWindow(FHost.Form, QString()); });
    fromMain([&] { ShowMsg(QStringLiteral("テキストを表示します。")); });
    fromMain([&] {
        QString value;
        InputBoxEx(QStringLiteral("入力"), QStringLiteral("値"), value);
    });
    qInfo() << "modal windows:" << checked;
    QVERIFY2(checked.size() >= 20, qPrintable(checked.join(QLatin1Char('|'))));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    QVERIFY(palette->isMaximized() && reference->isMaximized());
}

void TestWmOpening::narrowWindowsShowTheFieldsOfTheirBars_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("kind");
    // Opened for the first time (no size kept for it), else opened, closed and opened again.
    QTest::addColumn<bool>("first");
    // Narrowed by a drag of its right edge through the X server, else by the program.
    QTest::addColumn<bool>("drag");
    // A panel of boxes above the window's list whose fields count as well, wrapping as a bar does.
    QTest::addColumn<QString>("panel");
    const struct {
        const char *name;
        const char *command;
        const char *kind;
        const char *panel;
    } windows[] = {
        // The database box on a bar standing on the command bar.
        {"SQL", "actViewSQL", "TfrmSQL", ""},
        // The database and schema boxes on a bar standing on the command bar.
        {"script", "actViewScript", "TfrmExecScript", ""},
        // The routine's schema and name, shown only.
        {"execution", "actExec", "TfrmExecProc", ""},
        // A list window's database box.
        {"lock", "actAdminLock", "TfrmLock", ""},
        // A definition window's schema and name.
        {"table", "new:45", "TfrmTable", ""},
        {"trigger", "new:57", "TfrmTrigger", ""},
        // The database and schema of each side, beside the boxes of the rows shown.
        {"comparison", "actViewComp", "TfrmComp", "pnlComp"},
    };
    for (const auto &w : windows) {
        const QString command = QString::fromLatin1(w.command), kind = QString::fromLatin1(w.kind), panel = QString::fromLatin1(w.panel);
        QTest::newRow(w.name) << command << kind << false << false << panel;
        QTest::addRow("%s, first opening", w.name) << command << kind << true << true << panel;
    }
    QTest::newRow("SQL, first opening, by the program") << QStringLiteral("actViewSQL") << QStringLiteral("TfrmSQL") << true << false << QString();
}

// A window with fields on its tool bars, made as narrow as it may be and narrower than its widest
// bar, as the user may make it: each field stays wholly in view (on a further row of the bar, not
// behind the bar's extension button, nor past the bar's end), and a click on an enabled one
// through the X server, where the user sees it, lets the user type into it; so with the fields of a
// panel of boxes that wraps as a bar does. The first time a window opens it is as wide as its bars
// on one row, and the user may make it narrower at once, as on any later opening, where it opens
// at the size it had.
void TestWmOpening::narrowWindowsShowTheFieldsOfTheirBars()
{
    QFETCH(QString, command);
    QFETCH(QString, kind);
    QFETCH(bool, first);
    QFETCH(bool, drag);
    QFETCH(QString, panel);
    QVERIFY(SettingsRegistry);
    if (first) {
        // No window has a size kept for it.
        SettingsRegistry->DeleteKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI"));
    } else {
        QVERIFY2(withOpenedWindow(command, [](QWidget *) {}), "the command opened no window");
        FHost.CloseAllBut({});
    }
    QStringList wrong;
    QString seen;
    int fieldCount = 0;
    const bool opened = withOpenedWindow(command, [&](QWidget *W) {
        seen = QString::fromLatin1(W->metaObject()->className());
        // The fields of its bars, and of its panel of boxes.
        const auto fields = [&] {
            QList<QWidget *> out = barFields(W);
            if (QWidget *p = panel.isEmpty() ? nullptr : W->findChild<QWidget *>(panel))
                for (QWidget *c : inputControls(p))
                    if (qobject_cast<QComboBox *>(c) || qobject_cast<QLineEdit *>(c) || qobject_cast<QAbstractSpinBox *>(c))
                        out << c;
            return out;
        };
        fieldCount = int(fields().size());
        QWidget *frame = qobject_cast<QMdiSubWindow *>(W->parentWidget()) ? W->parentWidget() : W->window();
        // The frame reads the window's least size afresh, as it does after any change of what the
        // window holds.
        W->updateGeometry();
        QCoreApplication::sendPostedEvents();
        const int around = frame->width() - W->width();
        int bar = widestBar(W);
        if (QWidget *p = panel.isEmpty() ? nullptr : W->findChild<QWidget *>(panel))
            bar = std::max(bar, p->sizeHint().width());
        if (first && KvSizeStored(W)) {
            wrong << QStringLiteral("the window opened at a size kept for it, not for the first time");
            return;
        }
        if (first && W->width() < bar)
            wrong << QStringLiteral("the window opened %1 px wide, narrower than its bar on one row (%2 px)").arg(W->width()).arg(bar);
        const int width = std::max(KvMinimumSizeOf(frame).width(), around + bar / 2);
        if (width >= around + bar) {
            wrong << QStringLiteral("the window cannot be made narrower than its bar (%1 px, smallest %2 px)").arg(bar).arg(width);
            return;
        }
        if (drag) {
            if (!qobject_cast<QMdiSubWindow *>(frame)) {
                wrong << QStringLiteral("not a window of the work area: no edge of its own to drag");
                return;
            }
            // The pointer on the right edge, where the frame offers to size the window, and the
            // edge dragged to where the window is that wide.
            const QPoint edge = frame->mapToGlobal(QPoint(frame->width() - 2, frame->height() / 2));
            movePointerTo(edge);
            if (!QTest::qWaitFor([&] { return frame->cursor().shape() == Qt::SizeHorCursor; }, kWmWaitMs))
                wrong << QStringLiteral("the right edge at %1,%2 offers no sizing").arg(edge.x()).arg(edge.y());
            dragFromTo(edge, edge - QPoint(frame->width() - width, 0));
        } else {
            frame->resize(width, frame->height());
        }
        // As narrow as asked, or as its least width, should that be larger than it was seen above.
        const auto narrowed = [&] { return std::max(width, KvMinimumSizeOf(frame).width()); };
        if (!QTest::qWaitFor([&] { return frame->width() == narrowed(); }, kWmWaitMs))
            wrong << QStringLiteral("the window stays %1 px wide, not %2").arg(frame->width()).arg(narrowed());
        if (frame->width() >= around + bar)
            wrong << QStringLiteral("the window stays as wide as its bar (%1 px): %2 px").arg(bar).arg(frame->width());
        // The bars settle their rows once the window has its new width.
        const auto hidden = [&] {
            QStringList out = leftOnExtensionMenus(W);
            for (QWidget *f : fields())
                if (const QString where = hiddenPart(f, W); !where.isEmpty())
                    out << nameOf(f) + QStringLiteral(": ") + where;
            return out;
        };
        (void)QTest::qWaitFor([&] { return hidden().isEmpty(); }, kWmWaitMs);
        shootScreen(QStringLiteral("narrow_") + seen);
        wrong << hidden();
        if (!wrong.isEmpty()) {
            wrong << placeOf(W);
            return;
        }
        TButtonPresses presses;
        for (QWidget *f : fields()) {
            if (!f->isEnabled())
                continue;
            // The press has reached the window before the test looks (the field may have had the
            // focus already).
            const int before = presses.on(W->window());
            clickAt(f->mapToGlobal(f->rect().center()));
            (void)QTest::qWaitFor([&] { return presses.on(W->window()) > before; }, kWmWaitMs);
            // A click on a list box drops its list: the user closes it again.
            (void)QTest::qWaitFor([&] { return QApplication::activePopupWidget() || controlOf(QApplication::focusWidget(), {f}); },
                                  kWmWaitMs);
            if (QWidget *p = QApplication::activePopupWidget())
                p->close();
            if (!QTest::qWaitFor([&] { return controlOf(QApplication::focusWidget(), {f}) == f; }, kWmWaitMs)) {
                wrong << nameOf(f) + QStringLiteral(": a click does not give it the focus");
                continue;
            }
            auto *edit = qobject_cast<QLineEdit *>(f);
            if (auto *combo = qobject_cast<QComboBox *>(f))
                edit = combo->lineEdit();
            if (!edit || edit->isReadOnly())
                continue;
            edit->selectAll();
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("typed"));
            if (!edit->text().contains(QLatin1String("typed"), Qt::CaseInsensitive))
                wrong << QStringLiteral("%1 reads \"%2\" after typing").arg(nameOf(f), edit->text());
        }
        if (!wrong.isEmpty())
            wrong << placeOf(W);
    });
    QVERIFY2(opened, "the command opened no window");
    QCOMPARE(seen, kind);
    QVERIFY2(fieldCount > 0, "no field on the window's bars");
    QVERIFY2(wrong.isEmpty(), qPrintable(seen + QStringLiteral(":\n") + wrong.join(QLatin1Char('\n'))));
}

void TestWmOpening::maximizedWindowWrapsItsBarsInANarrowMainWindow_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("kind");
    QTest::newRow("SQL") << QStringLiteral("actViewSQL") << QStringLiteral("TfrmSQL");
    QTest::newRow("table") << QStringLiteral("new:45") << QStringLiteral("TfrmTable");
}

// A window maximized in a main window made narrow takes the work area's width and height and
// wraps its bars there: the work area does not scroll, and every field of the bars is in view.
// Restored, it is again as wide as its bars' fields.
void TestWmOpening::maximizedWindowWrapsItsBarsInANarrowMainWindow()
{
    QFETCH(QString, command);
    QFETCH(QString, kind);
    TfrmMain *main = FHost.Main.get();
    const QRect before = main->geometry();
    const int width = std::max(480, KvMinimumSizeOf(main).width());
    const int height = std::max(760, KvMinimumSizeOf(main).height());
    main->resize(width, height);
    QVERIFY(QTest::qWaitFor([&] { return main->width() == width && main->height() == height; }, kWmWaitMs));
    QStringList wrong;
    QString seen;
    const bool opened = withOpenedWindow(command, [&](QWidget *W) {
        seen = QString::fromLatin1(W->metaObject()->className());
        QMdiSubWindow *sw = main->SubWindowOf(W);
        if (!sw) {
            wrong << QStringLiteral("not a window of the work area");
            return;
        }
        sw->showMaximized();
        QMdiArea *area = main->mdiArea;
        const auto state = [&] {
            QStringList out = leftOnExtensionMenus(W);
            // A bar standing on a bar and left out hides its fields from both checks below.
            if (barFields(W).isEmpty())
                out << QStringLiteral("no field of the bars is shown");
            if (area->horizontalScrollBar()->isVisible())
                out << QStringLiteral("the work area scrolls sideways: the window is %1 px wide in %2 px").arg(sw->width()).arg(area->viewport()->width());
            if (area->verticalScrollBar()->isVisible())
                out << QStringLiteral("the work area scrolls up and down: the window is %1 px high in %2 px").arg(sw->height()).arg(area->viewport()->height());
            for (QWidget *f : barFields(W)) {
                if (const QString where = hiddenPart(f, W); !where.isEmpty())
                    out << nameOf(f) + QStringLiteral(": ") + where;
                // Not lying under another control of the window (one the window has not yet
                // moved down below its wrapped bar).
                QWidget *at = QApplication::widgetAt(f->mapToGlobal(f->rect().center()));
                if (at != f && !f->isAncestorOf(at))
                    out << nameOf(f) + QStringLiteral(": under ") + (at ? nameOf(at) : QStringLiteral("nothing"));
            }
            return out;
        };
        (void)QTest::qWaitFor([&] { return sw->isMaximized() && state().isEmpty(); }, kWmWaitMs);
        main->repaint();
        shootScreen(QStringLiteral("maximized_narrow_") + seen);
        wrong << state();
        // Restored, and the main window made wide again: the window is no narrower than its
        // bars' fields, none of which is cut off.
        sw->showNormal();
        main->resize(std::max(1100, width), main->height());
        const auto restored = [&] {
            QStringList out;
            if (sw->width() < sw->minimumSizeHint().width())
                out << QStringLiteral("restored %1 px wide, narrower than its least %2 px").arg(sw->width()).arg(sw->minimumSizeHint().width());
            for (QWidget *f : barFields(W))
                if (const QString where = hiddenPart(f, W); !where.isEmpty())
                    out << QStringLiteral("restored: ") + nameOf(f) + QStringLiteral(": ") + where;
            return out;
        };
        (void)QTest::qWaitFor([&] { return !sw->isMaximized() && main->width() >= 1100 && restored().isEmpty(); }, kWmWaitMs);
        shootScreen(QStringLiteral("restored_") + seen);
        wrong << restored();
    });
    main->setGeometry(before);
    QVERIFY2(opened, "the command opened no window");
    QCOMPARE(seen, kind);
    QVERIFY2(wrong.isEmpty(), qPrintable(seen + QStringLiteral(":\n") + wrong.join(QLatin1Char('\n'))));
}

KV_TEST_MAIN(TestWmOpening)
#include "test_wm_opening.moc"
