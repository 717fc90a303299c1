// The script output options against the test server: the enabling rules of both forms, the
// chooser's file or folder, a name-table text of blanks that removes the database's entry without
// a test, and the settings form that never changes the recorded tables.
#include "fmain.h"
#include "fnametbl.h"
#include "fobject.h"
#include "fscriptoption.h"
#include "kvdialogs_testutil.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

// The tests share one database, while init() and cleanup() give each of them reset options and a
// freshly started window host, whose Form owns the dialogs built here.
class TestFScriptOption : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        KvSubInitialize();
        FDb = std::make_unique<KvTestDatabase>(QStringLiteral("fscriptoption"));
        KV_REQUIRE_DB(*FDb);
    }
    void cleanupTestCase()
    {
        // The database is released before KvSubFinalize, the reverse of the order in which
        // initTestCase set them up.
        FDb.reset();
        KvSubFinalize();
    }
    void init()
    {
        KvResetOptions();
        // Recorded name tables are cleared too, so an entry set by one test cannot be loaded into
        // the dialog of the next.
        ScriptOption.NameTable.clear();
        FHost.Start(*FDb, QStringLiteral("public"));
        QVERIFY(FHost.Form);
    }
    void cleanup()
    {
        // The hook is shared by the whole program and the tests' lambdas capture locals by
        // reference, so it must be gone before another dialog runs.
        TfrmScriptOption::ExecHook() = nullptr;
        FHost.Stop();
    }

    void enablingRules()
    {
        // The editor's button needs a text and the editor registered.
        KvRegisterNameTableWindow();
        TfrmScriptOption d(FHost.Form);
        d.LoadOption();
        d.chkOneScript->setChecked(false);
        // setChecked does not emit clicked(), so the rules are applied by hand here; after the
        // click() calls below the dialog has to react by itself.
        d.UpdateControls();
        d.cmbNameTable->setEditText(QStringLiteral("   "));
        QVERIFY(!d.btnNameTable->isEnabled());
        // No UpdateControls follows: the change of text alone has to switch the button on.
        d.cmbNameTable->setEditText(QStringLiteral("public.names"));
        QVERIFY(d.btnNameTable->isEnabled());
        QVERIFY(d.cmbNameTable->isEnabled() && d.lblNameTable->isEnabled());
        // One file: no sub-folders and no table of names.
        d.chkOneScript->click();
        QVERIFY(!d.chkDir->isEnabled() && !d.chkDir->isChecked());
        QVERIFY(!d.cmbNameTable->isEnabled());
        d.chkOneScript->click();
        QVERIFY(d.chkDir->isEnabled() && d.cmbNameTable->isEnabled());
        // The modes of data and privileges follow their boxes.
        d.chkInsert->setChecked(false);
        d.chkGrant->setChecked(true);
        d.UpdateControls();
        QVERIFY(!d.rdoInsert->isEnabled());
        QVERIFY(d.rdoGrant->isEnabled());
    }

    void chooserOffersFileOrFolder()
    {
        TfrmScriptOption d(FHost.Form);
        d.LoadOption();
        QString asked;
        bool file = false;
        const auto saved = TfrmScriptOption::ChoosePath();
        TfrmScriptOption::ChoosePath() = [&](const QString &Current, bool OneFile) {
            asked = Current;
            file = OneFile;
            return QStringLiteral("/tmp/chosen");
        };
        d.chkOneScript->setChecked(true);
        // For one file the closing separator is cut before the chooser sees the path:
        // "/tmp/all.sql/" is asked for as "/tmp/all.sql".
        d.txtDir->setText(QStringLiteral("/tmp/all.sql/"));
        d.btnDialogClick();
        QCOMPARE(asked, QStringLiteral("/tmp/all.sql"));
        QVERIFY(file);
        QCOMPARE(d.txtDir->text(), QStringLiteral("/tmp/chosen"));
        d.chkOneScript->setChecked(false);
        d.btnDialogClick();
        QVERIFY(!file);
        TfrmScriptOption::ChoosePath() = saved;
    }

    // One file asked for with a folder as the place (empty, ending in a separator, or an existing
    // folder): the run form says a file name is wanted and stays open; a file name starts it.
    void oneFileWantsAFileName_data()
    {
        QTest::addColumn<QString>("path"); // "<dir>" stands for an existing folder
        QTest::addColumn<bool>("accepted");
        QTest::newRow("blank") << "  " << false;
        QTest::newRow("ends with a separator") << "/tmp/out/" << false;
        // QTemporaryDir's path has no closing separator, so only a look at the disk can tell that
        // this is a folder.
        QTest::newRow("existing folder") << "<dir>" << false;
        QTest::newRow("file in an existing folder") << "<dir>/all.sql" << true;
    }
    void oneFileWantsAFileName()
    {
        QFETCH(QString, path);
        QFETCH(bool, accepted);
        QTemporaryDir dir;
        path.replace(QStringLiteral("<dir>"), dir.path());
        // A known earlier path shows afterwards whether the refused dialog left the stored option
        // alone.
        ScriptOption.Path = QStringLiteral("/tmp/before/");
        // The hook plays the user: it fills in the form and presses OK, and ShowWindow's result
        // tells whether the form accepted.
        TfrmScriptOption::ExecHook() = [&](TfrmScriptOption *d) {
            d->chkOneScript->setChecked(true);
            d->txtDir->setText(path);
            d->btnOkClick();
        };
        QString chosen, table;
        KvDialogAnswers answers;
        QCOMPARE(TfrmScriptOption::ShowWindow(FHost.Form, chosen, table), accepted);
        if (accepted) {
            QVERIFY2(answers.texts.isEmpty(), qPrintable(answers.texts.join(QLatin1Char('|'))));
            // An accepted file name comes back unchanged, with no separator added, both to the
            // caller and in the option.
            QCOMPARE(chosen, path);
            QCOMPARE(ScriptOption.Path, path);
        } else {
            QCOMPARE(answers.texts, QStringList{QStringLiteral("スクリプトを一つにまとめる場合は、出力先にファイル名を指定して下さい。")});
            QCOMPARE(ScriptOption.Path, QStringLiteral("/tmp/before/"));
        }
    }

    void blankNameTableRemovesTheEntry()
    {
        SetScriptNameTable(FDb->name(), QStringLiteral("public.old_names"));
        bool loaded = false;
        TfrmScriptOption::ExecHook() = [&](TfrmScriptOption *d) {
            loaded = d->cmbNameTable->currentText() == QLatin1String("public.old_names");
            d->txtDir->setText(QStringLiteral("/tmp/out"));
            d->chkOneScript->setChecked(false);
            d->cmbNameTable->setEditText(QStringLiteral("   "));
            d->btnOkClick();
        };
        // The table starts as "x", so finding it empty afterwards proves that ShowWindow wrote the
        // result.
        QString path, table = QStringLiteral("x");
        KvDialogAnswers answers;
        QVERIFY(TfrmScriptOption::ShowWindow(FHost.Form, path, table));
        QVERIFY(loaded);
        QVERIFY2(answers.texts.isEmpty(), qPrintable(answers.texts.join(QLatin1Char('|')))); // nothing tested
        QCOMPARE(table, QString());
        QCOMPARE(ScriptNameTable(FDb->name()), QString());
        QVERIFY(ScriptOption.NameTable.isEmpty());
    }

    void settingsFormKeepsTheTables()
    {
        // ShowWindow without arguments opens the settings form; the entry recorded here must
        // outlive its OK.
        SetScriptNameTable(FDb->name(), QStringLiteral("public.names"));
        TfrmScriptOption::ExecHook() = [&](TfrmScriptOption *d) {
            QVERIFY(!d->cmbNameTable->isEnabled() && !d->btnNameTable->isEnabled() && !d->lblNameTable->isEnabled());
            d->txtDir->setText(QStringLiteral("/tmp/o"));
            d->btnOkClick();
        };
        QVERIFY(TfrmScriptOption::ShowWindow());
        QCOMPARE(ScriptNameTable(FDb->name()), QStringLiteral("public.names"));
        // A folder is stored with a closing separator: "/tmp/o" becomes "/tmp/o/".
        QCOMPARE(ScriptOption.Path, QStringLiteral("/tmp/o/"));
    }

private:
    // Held by pointer so that cleanupTestCase can release it before KvSubFinalize, not when the
    // test object dies.
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
};

KV_TEST_MAIN(TestFScriptOption)
#include "test_fscriptoption.moc"
