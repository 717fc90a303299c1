// Pop-up menus opened from the keyboard, through the X server as the user presses the keys: in
// every window the program registers, each list, grid and editor with a pop-up menu opens the
// same menu on Shift+F10 as on the Menu key.
#include "fmain.h"
#include "fobject.h"
#include "fsql.h"
#include "kvcommands.h"
#include "kvdbgrid.h"
#include "kvmemo.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_options.h"
#include "kvsub_types.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"
#include "kvwindows.h"
#include "kvwm_testutil.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace kvwm;

namespace {

// The controls of Front that give a pop-up menu of their own: the lists and grids whose menu the
// window makes, the data grids and the SQL editors.
QList<QPointer<QWidget>> popupHolders(QWidget *Front)
{
    QList<QPointer<QWidget>> found;
    for (QWidget *w : Front->findChildren<QWidget *>()) {
        if (w->window() != Front->window() || !w->isVisible() || !w->isEnabled() || w->focusPolicy() == Qt::NoFocus)
            continue;
        const bool own = w->contextMenuPolicy() == Qt::CustomContextMenu ||
                         (w->contextMenuPolicy() == Qt::ActionsContextMenu && !w->actions().isEmpty());
        if ((qobject_cast<QAbstractItemView *>(w) && !qobject_cast<QHeaderView *>(w) && own) || qobject_cast<TkvCustomDBGrid *>(w) ||
            qobject_cast<TkvMemo *>(w))
            found << w;
    }
    return found;
}

// What a pop-up menu offers: its object name and its items' captions.
QString menuText(QWidget *Popup)
{
    QStringList items;
    for (QAction *a : Popup->actions())
        if (!a->isSeparator() && a->isVisible())
            items << a->text();
    return Popup->objectName() + QLatin1Char(':') + items.join(QLatin1Char('|'));
}

// Presses Key through the X server and notes the pop-up menu it opens, closed again at once (a
// menu may run its own loop until it closes): empty when none opened while the focused control
// answered the key.
QString popupOfKey(const QString &Key, int WaitMs)
{
    QString seen;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QWidget *p = QApplication::activePopupWidget()) {
            if (seen.isEmpty())
                seen = menuText(p);
            p->close();
        }
    });
    watch.start();
    pressKey(Key);
    (void)QTest::qWaitFor([&] { return !seen.isEmpty(); }, WaitMs);
    watch.stop();
    return seen;
}

// Closes the pop-up menus that are open.
void closePopups()
{
    for (int i = 0; i < 5 && QApplication::activePopupWidget(); ++i)
        QApplication::activePopupWidget()->close();
    (void)QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }, kWmWaitMs);
}

} // namespace

class TestWmPopups : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void shiftF10OpensThePopupMenuAsTheMenuKey_data();
    void shiftF10OpensThePopupMenuAsTheMenuKey();

private:
    // Each holder of Front, focused, opens a menu on the Menu key and on Shift+F10: where the two
    // differ, one line each. Walked lists the holders whose menu opened.
    QStringList checkPopupKeys(QWidget *Front, QStringList *Walked);
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
};

void TestWmPopups::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    KvSubInitialize();
    KvRegisterWindows();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("wmpopups"));
    KV_REQUIRE_DB(*FDb);
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE public.pop_a (id int PRIMARY KEY, w text);"
                                      "INSERT INTO public.pop_a VALUES (1, 'alpha'), (2, 'beta');")),
             QString());
}

void TestWmPopups::cleanupTestCase()
{
    FDb.reset();
    KvSubFinalize();
}

void TestWmPopups::init()
{
    KvResetOptions();
    FHost.Start(*FDb, QStringLiteral("public"), QSize(1100, 700));
    QVERIFY(FHost.Form);
    FHost.Main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FHost.Main.get(), kWmWaitMs));
}

void TestWmPopups::cleanup()
{
    closePopups();
    FHost.Stop();
}

void TestWmPopups::shiftF10OpensThePopupMenuAsTheMenuKey_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("connection window") << QString();
    for (const QString &c : KvWindowCommandNames())
        QTest::newRow(qPrintable(c)) << c;
    QTest::newRow("table data page") << QStringLiteral("table");
    QTest::newRow("SQL result") << QStringLiteral("sql");
}

void TestWmPopups::shiftF10OpensThePopupMenuAsTheMenuKey()
{
    QFETCH(QString, command);
    QStringList wrong, walked;
    QString checked;
    auto check = [&](QWidget *Front) {
        if (!checked.isEmpty())
            return;
        checked = QString::fromLatin1(Front->metaObject()->className());
        wrong = checkPopupKeys(Front, &walked);
    };
    // A modal window is looked at while it is up, then closed.
    QTimer modal;
    modal.setInterval(20);
    connect(&modal, &QTimer::timeout, this, [&] {
        QWidget *m = QApplication::activeModalWidget();
        if (!m || !m->isVisible())
            return;
        const QPointer<QWidget> alive(m);
        modal.stop();
        check(m);
        if (auto *d = qobject_cast<QDialog *>(alive.data()))
            d->reject();
        else if (alive)
            alive->close();
        modal.start();
    });
    QWidget *before = FHost.Main->ActiveChild();
    QSet<QWidget *> shownBefore;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            shownBefore << w;
    modal.start();
    if (command == QLatin1String("table")) {
        QWidget *w = FHost.Open<QWidget>(otTable, QStringLiteral("public"), QStringLiteral("pop_a"), omData);
        QVERIFY(w);
        check(w);
    } else if (command == QLatin1String("sql")) {
        QVERIFY(KvRunWindowCommand(QStringLiteral("actViewSQL"), FHost.Form));
        auto *sql = qobject_cast<TfrmSQL *>(FHost.Main->ActiveChild());
        QVERIFY(sql);
        sql->txtSQL->setText(QStringLiteral("SELECT id, w FROM public.pop_a ORDER BY id"));
        sql->actExecExecute();
        check(sql);
    } else if (command.isEmpty()) {
        QVERIFY(FHost.ShowList(QStringLiteral("public")));
        check(FHost.Form);
    } else {
        TkvWindowArgs args;
        args.Schema = QStringLiteral("public");
        args.Name = QStringLiteral("pop_a");
        args.SchemaList = QStringLiteral("public");
        KvGuardQuiet([&] { KvRunWindowCommand(command, FHost.Form, args); });
        if (checked.isEmpty()) {
            QWidget *front = FHost.Main->ActiveChild();
            if (front == before)
                front = nullptr;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (!front && w->isVisible() && !shownBefore.contains(w) && w->windowType() != Qt::Popup &&
                    w->windowType() != Qt::ToolTip && activateAsUser(w))
                    front = w;
            if (front)
                check(front);
        }
    }
    modal.stop();
    if (checked.isEmpty())
        QSKIP("the command opened no window here (it needs a selection or an object)");
    QVERIFY2(wrong.isEmpty(), qPrintable(checked + QStringLiteral(":\n") + wrong.join(QLatin1Char('\n'))));
    // The list the fault was found in stands among those walked.
    if (command == QLatin1String("actViewComp"))
        QVERIFY2(walked.join(QLatin1Char(',')).contains(QLatin1String("lstComp")), qPrintable(walked.join(QLatin1Char(','))));
}

QStringList TestWmPopups::checkPopupKeys(QWidget *Front, QStringList *Walked)
{
    QStringList wrong;
    const QPointer<QWidget> front(Front);
    TfrmMain *main = FHost.Main.get();
    for (const QPointer<QWidget> &holder : popupHolders(Front)) {
        if (!front || !holder || !holder->isVisible())
            continue;
        const QString what = QString::fromLatin1(holder->metaObject()->className()) + QLatin1Char(' ') + holder->objectName();
        if (Front->window() == main && Front != main)
            main->mdiArea->setActiveSubWindow(main->SubWindowOf(Front));
        if (!Front->window()->isActiveWindow() && !activateAsUser(Front->window())) {
            wrong << what + QStringLiteral(": its window is not active");
            continue;
        }
        // A list stands on its first row, selected.
        if (auto *view = qobject_cast<QAbstractItemView *>(holder.data()); view && view->model() && view->model()->rowCount() > 0 &&
                                                                           !qobject_cast<TkvCustomDBGrid *>(view)) {
            const QModelIndex first = view->model()->index(0, 0);
            view->setCurrentIndex(first);
            view->selectionModel()->select(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
        holder->setFocus(Qt::OtherFocusReason);
        if (!QTest::qWaitFor([&] {
                QWidget *f = QApplication::focusWidget();
                return holder && f && (f == holder || holder->isAncestorOf(f));
            }, kWmWaitMs)) {
            wrong << what + QStringLiteral(": takes no focus");
            continue;
        }
        // The Menu key first: what it opens is the control's menu (a control that opens none
        // where it stands is passed by).
        const QString byMenuKey = popupOfKey(QStringLiteral("Menu"), 3000);
        closePopups();
        if (byMenuKey.isEmpty() || !holder)
            continue;
        const QString byShiftF10 = popupOfKey(QStringLiteral("shift+F10"), 5000);
        closePopups();
        if (byShiftF10 != byMenuKey)
            wrong << what + QStringLiteral(": Shift+F10 opened \"%1\", the Menu key \"%2\"").arg(byShiftF10, byMenuKey);
        if (Walked)
            *Walked << what;
    }
    return wrong;
}

KV_TEST_MAIN(TestWmPopups)
#include "test_wm_popups.moc"
