// The column picker against the real server: columns read from the catalogue, chosen by keys and
// buttons, quoted names, version branches, layout written at close and read at the next opening.
#include "ffldlist.h"
#include "kvforms.h"
#include "kvimages.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvtestwindows.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <functional>

namespace {
// Hands the column picker to Action once it is the active modal window. Call it before ShowWindow,
// which does not return until the window closes; locals that Action holds by reference must live
// until then, as they do in the tests below.
void WhenShown(std::function<void(TfrmFieldList *)> Action)
{
    // A zero timer fires on the next pass of an event loop, and that loop is the one the modal
    // window runs, so the Action works on a live form.
    QTimer::singleShot(0, [Action] {
        auto *form = qobject_cast<TfrmFieldList *>(QApplication::activeModalWidget());
        if (!form) {
            // No picker is up yet, so the same Action is queued for another pass instead of being
            // dropped.
            WhenShown(Action);
            return;
        }
        Action(form);
    });
}

// Row texts from top to bottom, so a comparison with an expected list checks the order of the
// columns as well as their names.
QStringList Texts(const TkvListBox *l)
{
    QStringList t;
    for (int i = 0; i < l->count(); ++i)
        t << l->item(i)->text();
    return t;
}

// "Mixed Name" needs quotes as an SQL identifier, and the dropped column stays in PostgreSQL's
// catalogue marked as dropped, so the picker has to leave it out. mv and pt are kinds of relation
// other than a plain table.
const char *const Fixture =
    "CREATE SCHEMA s1;"
    "CREATE TABLE s1.t1 (id integer, \"Mixed Name\" text, note text, dropped int, last_col date);"
    "ALTER TABLE s1.t1 DROP COLUMN dropped;"
    "CREATE MATERIALIZED VIEW s1.mv AS SELECT id, note FROM s1.t1;"
    "CREATE TABLE s1.pt (k int, v text) PARTITION BY RANGE (k);";
} // namespace

class TestFFldList : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test, so the settings are shared by all of them. layoutComesBack
    // closes and reopens them itself, which leaves them open again for cleanupTestCase.
    void initTestCase() { KvSubInitialize(); }
    void cleanupTestCase() { KvSubFinalize(); }

    // Traces one column there and back. Available starts as id, note, last_col and chosen as Mixed
    // Name. Enter makes chosen Mixed Name, note; Delete leaves note; the add button then gives
    // note, Mixed Name, which is the order handed back in fields.
    void chooseWithKeysAndButtons()
    {
        KvTestDatabase db;
        KV_REQUIRE_DB(db);
        QCOMPARE(db.exec(QString::fromLatin1(Fixture)), QString());
        TTestConnectionWindow conn(db);
        QStringList fields{QStringLiteral("\"Mixed Name\"")}; // quoted form starts chosen
        QStringList available, chosen;
        QString caption;
        WhenShown([&](TfrmFieldList *f) {
            caption = f->windowTitle();
            available = Texts(f->lstField);
            chosen = Texts(f->lstSelect);
            // Enter in the available list adds the selected column.
            f->lstField->setFocus();
            // Row 1 is note because "Mixed Name" starts in the other list; with it still here, row
            // 1 would be another column.
            f->lstField->setCurrentRow(1); // note
            QTest::keyClick(f->lstField, Qt::Key_Return);
            // Delete in the chosen list removes "Mixed Name" again, then "追加" puts it back last.
            f->lstSelect->setFocus();
            // The column just added went below the one already chosen, so "Mixed Name" is still
            // row 0.
            f->lstSelect->setCurrentRow(0);
            QTest::keyClick(f->lstSelect, Qt::Key_Delete);
            // The button works on the selection, so rows left selected by the earlier keys are
            // cleared to let just one column move.
            f->lstField->clearSelection();
            // A column taken back is appended to the available list, not put back at its table
            // position, so the last row is "Mixed Name".
            f->lstField->item(f->lstField->count() - 1)->setSelected(true);
            QTest::mouseClick(f->btnAdd, Qt::LeftButton);
            QTest::mouseClick(f->btnOk, Qt::LeftButton);
        });
        // Returns only after the queued Action has pressed OK, so the captured lists and the
        // caption are filled by the time they are compared.
        QCOMPARE(TfrmFieldList::ShowWindow(&conn, QStringLiteral("s1"), QStringLiteral("t1"), fields), mrOk);
        // Table order, without the dropped column and without the one that starts chosen.
        QCOMPARE(available, (QStringList{"id", "note", "last_col"}));
        QCOMPARE(chosen, QStringList{"Mixed Name"});
        QCOMPARE(fields, (QStringList{"note", "Mixed Name"})); // plain names, displayed order
        const KvServerInfo s = db.server();
        // Host and port depend on the machine the test runs on, so the expected caption is built
        // from the running server's own data.
        QCOMPARE(caption, QStringLiteral("項目一覧 - s1.t1 @ %1/%2:%3").arg(db.name(), s.host, s.port));
    }

    // Passing all four columns of the table counts as no choice: the window opens with them all
    // available and none chosen. OK with an empty choice then leaves the caller's list alone, down
    // to the quotes around "Mixed Name", instead of emptying it.
    void allChosenStartsEmpty()
    {
        KvTestDatabase db;
        KV_REQUIRE_DB(db);
        QCOMPARE(db.exec(QString::fromLatin1(Fixture)), QString());
        TTestConnectionWindow conn(db);
        QStringList fields{"id", "\"Mixed Name\"", "note", "last_col"};
        const QStringList before = fields;
        QStringList available, chosen;
        WhenShown([&](TfrmFieldList *f) {
            available = Texts(f->lstField);
            chosen = Texts(f->lstSelect);
            QTest::mouseClick(f->btnOk, Qt::LeftButton); // nothing chosen
        });
        QCOMPARE(TfrmFieldList::ShowWindow(&conn, QStringLiteral("s1"), QStringLiteral("t1"), fields), mrOk);
        QCOMPARE(available, (QStringList{"id", "Mixed Name", "note", "last_col"}));
        QVERIFY(chosen.isEmpty());
        QCOMPARE(fields, before);
        // "全て追加" then "閉じる(&X)" leaves the list as it was too.
        WhenShown([](TfrmFieldList *f) {
            QTest::mouseClick(f->btnAllAdd, Qt::LeftButton);
            QCOMPARE(f->lstField->count(), 0);
            QTest::mouseClick(f->btnAllDel, Qt::LeftButton);
            QCOMPARE(f->lstSelect->count(), 0);
            QTest::mouseClick(f->btnCancel, Qt::LeftButton);
        });
        // The same fields go in a second time, which also shows that the first OK left them usable
        // as input.
        QCOMPARE(TfrmFieldList::ShowWindow(&conn, QStringLiteral("s1"), QStringLiteral("t1"), fields), mrCancel);
        QCOMPARE(fields, before);
    }

    // Each move button's arrow points from the list it takes columns from to the list it fills.
    void moveButtonsPointTheWayColumnsGo_data()
    {
        // Buttons are named by object name because the test looks them up with findChild; pictures
        // are named by their theme name and turned into an image index later.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("picture");
        QTest::newRow("全て追加") << "btnAllAdd" << "arrow-right-double";
        QTest::newRow("追加") << "btnAdd" << "arrow-right";
        QTest::newRow("削除") << "btnDel" << "arrow-left";
        QTest::newRow("全て削除") << "btnAllDel" << "arrow-left-double";
    }
    void moveButtonsPointTheWayColumnsGo()
    {
        QFETCH(QString, button);
        QFETCH(QString, picture);
        // Stays -1 when no index has that theme name, so an unknown picture stops the test by name
        // before any window is opened.
        int image = -1;
        for (const int i : KvIconIndexes())
            if (KvIconThemeName(i) == picture)
                image = i;
        QVERIFY2(image >= 0, qPrintable(picture));
        KvTestDatabase db;
        KV_REQUIRE_DB(db);
        QCOMPARE(db.exec(QString::fromLatin1(Fixture)), QString());
        TTestConnectionWindow conn(db);
        QStringList fields;
        bool chosenOnTheRight = false;
        QImage shown, expected;
        WhenShown([&](TfrmFieldList *f) {
            // A right arrow means "add" only while the chosen list stands wholly to the right of
            // the available one, so the layout is checked together with the pictures.
            chosenOnTheRight = f->lstSelect->x() > f->lstField->x() + f->lstField->width();
            // With no such button, shown stays a null image and the last comparison fails instead
            // of the test crashing.
            QToolButton *b = f->findChild<QToolButton *>(button);
            if (b)
                shown = b->icon().pixmap(16, 16).toImage();
            // Both icons are drawn at 16 by 16, so the images can be compared pixel by pixel.
            expected = KvIcon(image).pixmap(16, 16).toImage();
            f->done(mrCancel);
        });
        TfrmFieldList::ShowWindow(&conn, QStringLiteral("s1"), QStringLiteral("t1"), fields);
        QVERIFY(chosenOnTheRight);
        // Two null images would compare equal, so the expected one has to be real.
        QVERIFY(!expected.isNull());
        QCOMPARE(shown, expected);
    }

    // The numbers follow the server's form, 90300 for 9.3.0. 90299 is the highest number below it,
    // so the two mv rows sit on both sides of the limit.
    void versionBranches_data()
    {
        QTest::addColumn<int>("dbver");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("materialized view, 9.3") << 90300 << "mv" << QStringList{"id", "note"};
        QTest::newRow("materialized view, 9.2") << 90299 << "mv" << QStringList{};
        QTest::newRow("partitioned table") << 90600 << "pt" << QStringList{"k", "v"};
    }
    void versionBranches()
    {
        QFETCH(int, dbver);
        QFETCH(QString, table);
        QFETCH(QStringList, columns);
        KvTestDatabase db;
        KV_REQUIRE_DB(db);
        QCOMPARE(db.exec(QString::fromLatin1(Fixture)), QString());
        TTestConnectionWindow conn(db);
        // Only the number that the window reads is changed; the server stays the same. An empty
        // list for mv at 90299 therefore comes from the window's choice of query, not from a
        // missing view.
        conn.FDBVer = dbver;
        QStringList fields, shown;
        WhenShown([&](TfrmFieldList *f) {
            shown = Texts(f->lstField);
            f->done(mrCancel);
        });
        TfrmFieldList::ShowWindow(&conn, QStringLiteral("s1"), table, fields);
        QCOMPARE(shown, columns);
    }

    // An exception from the column query has to reach the caller, and the layout must be written
    // on the way out. No Action is queued, since the call is expected to end without a window to
    // drive.
    void failingQueryStillWritesLayout()
    {
        KvTestDatabase db;
        KV_REQUIRE_DB(db);
        TTestConnectionWindow conn(db);
        // Removed first, so that finding the key afterwards proves that this very call wrote it.
        SettingsRegistry->DeleteKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\FIELDLIST"));
        conn.OwnerConnection()->Close(); // the query cannot run
        QStringList fields;
        bool raised = false;
        try {
            TfrmFieldList::ShowWindow(&conn, QStringLiteral("s1"), QStringLiteral("t1"), fields);
        } catch (const std::exception &) {
            raised = true;
        }
        QVERIFY(raised);
        QVERIFY(SettingsRegistry->KeyExists(QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\FIELDLIST")));
    }

    // The first opening sets a size and closes; the second, after the settings have been closed
    // and read again, has to show it.
    void layoutComesBack()
    {
        KvTestDatabase db;
        KV_REQUIRE_DB(db);
        QCOMPARE(db.exec(QString::fromLatin1(Fixture)), QString());
        TTestConnectionWindow conn(db);
        QStringList fields;
        WhenShown([](TfrmFieldList *f) {
            f->resize(640, 450);
            f->done(mrCancel);
        });
        TfrmFieldList::ShowWindow(&conn, QStringLiteral("s1"), QStringLiteral("t1"), fields);
        // Written out before the settings are torn down, so that the reopened ones hold the size
        // from the first window.
        SettingsRegistry->Flush();
        KvSubFinalize(); // a new run reads the settings file again
        KvSubInitialize();
        QSize size;
        int listWidth = 0, panelWidth = 0;
        // Sizes are read while the window is up, since the form is out of reach once ShowWindow
        // has returned.
        WhenShown([&](TfrmFieldList *f) {
            size = f->size();
            panelWidth = f->pnlMain->width();
            listWidth = f->lstField->width();
            f->done(mrCancel);
        });
        TfrmFieldList::ShowWindow(&conn, QStringLiteral("s1"), QStringLiteral("t1"), fields);
        QCOMPARE(size, QSize(640, 450));
        // The list width follows from the panel: a panel 640 wide gives 640 / 2 - 40 = 280.
        QCOMPARE(listWidth, panelWidth / 2 - 40);
    }
};

KV_TEST_MAIN(TestFFldList)
#include "test_ffldlist.moc"
