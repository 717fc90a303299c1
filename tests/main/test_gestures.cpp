// Gestures every window shares, walked over the windows the program registers: each key of the
// window in front runs one action (never two, which Qt refuses as ambiguous), the user command's
// key and F1 in the column palette run theirs, and Enter in a search box searches as its button.
#include "fmain.h"
#include "fobject.h"
#include "fusercmd.h"
#include "kvcommands.h"
#include "kvdialogs_testutil.h"
#include "kvdbgrid.h"
#include "kvdoc.h"
#include "kvmemo.h"
#include "../sql/kvbuilder_testutil.h"
#include "../sql/kvstat_testutil.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_help.h"
#include "kvsub_options.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"
#include "kvwindows.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSet>
#include <QShortcut>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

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
    void userCommandKeyRunsInTheWindowInFront();
    void helpKeyInThePaletteOpensItsPage();
    void enterInASearchBoxSearches_data();
    void enterInASearchBoxSearches();
    void selectAllThenCopyInADataGrid_data();
    void selectAllThenCopyInADataGrid();
    void windowsAreToldApartOnTheTaskBar();

private:
    // The window a command opened: the newest window of the work area or of its own that holds
    // a widget named Part (the active child of the work area when Part is empty).
    QWidget *frontWindow() const;
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
    QTemporaryDir FData;
    QString FOldData;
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
    QCOMPARE(kvLoadStatFixture(*FDb), QString());
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE gest_a (id int PRIMARY KEY); CREATE TABLE gest_b (id int);"
                                      "CREATE TABLE other_c (id int); SELECT count(*) FROM gest_a; ANALYZE;"
                                      "CREATE TABLE gest_words (w text); INSERT INTO gest_words VALUES ('gest'), ('other');")),
             QString());
    // A statement of a user of its own, for the statement capture's user box.
    QCOMPARE(FDb->exec(QStringLiteral("DO $$BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'kvgest_user')"
                                      " THEN CREATE ROLE kvgest_user; END IF; END$$;"
                                      "GRANT SELECT ON gest_b TO kvgest_user;"
                                      "SET ROLE kvgest_user; SELECT count(*) FROM gest_b; RESET ROLE;")),
             QString());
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
    FHost.Start(*FDb, QStringLiteral("public"), QSize(1100, 760));
    QVERIFY(FHost.Form);
    QApplication::setActiveWindow(FHost.Main.get());
    QVERIFY(QTest::qWaitForWindowActive(FHost.Main.get()));
}

void TestGestures::cleanup()
{
    FHost.Stop();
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
    QFETCH(QString, command);
    KvDialogAnswers answers(IDNO);
    QStringList wrong;
    QString checked;
    // A modal window is looked at while it is up, then closed; another window once it is open.
    auto check = [&](QWidget *Front) {
        if (!Front || !checked.isEmpty())
            return;
        checked = QString::fromLatin1(Front->metaObject()->className());
        QApplication::setActiveWindow(Front->window());
        (void)QTest::qWaitFor([&] { return QApplication::activeWindow() == Front->window(); });
        wrong = ambiguousKeys(Front, FHost.Main.get());
    };
    QTimer modal;
    modal.setInterval(20);
    connect(&modal, &QTimer::timeout, this, [&] {
        QWidget *m = QApplication::activeModalWidget();
        if (!m)
            return;
        check(m);
        if (auto *d = qobject_cast<QDialog *>(m))
            d->reject();
        else
            m->close();
    });
    modal.start();
    QWidget *before = frontWindow();
    if (!command.isEmpty()) {
        TkvWindowArgs args;
        args.Schema = QStringLiteral("public");
        args.Name = QStringLiteral("gest_a");
        args.SchemaList = QStringLiteral("public");
        KvGuardQuiet([&] { KvRunWindowCommand(command, FHost.Form, args); });
    }
    modal.stop();
    QWidget *front = frontWindow();
    if (checked.isEmpty()) {
        if (command.isEmpty())
            front = FHost.Form;
        else if (front == before && front == FHost.Form)
            QSKIP("the command opened no window here (it needs a selection or an object)");
        check(front);
    }
    QVERIFY(!checked.isEmpty());
    QVERIFY2(wrong.isEmpty(), qPrintable(checked + QStringLiteral(": ") + wrong.join(QStringLiteral("; "))));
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

KV_TEST_MAIN(TestGestures)
#include "test_gestures.moc"
