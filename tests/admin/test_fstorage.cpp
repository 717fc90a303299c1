// The tablespace list against the test server: opened by the main window's command and the
// connection window's tree command, one per connection; every tablespace with owner, folder,
// access list, options and its size in each unit; the search over names and owners; new and
// open in the tablespace window; rename in place; drops in passes in both commit modes with the
// user's uncommitted row still uncommitted afterwards; script output into one file and one file
// per tablespace (cleaned names kept in the folder, SameName honoured).
#include "fmain.h"
#include "fobject.h"
#include "fobjectcmd.h"
#include "fscriptoption.h"
#include "fstorage.h"
#include "ftbs.h"
#include "ftbs_contents_ddl.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvdialogs_testutil.h"
#include "kvdump_testutil.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_types.h"
#include "kvtbs_testutil.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <memory>

namespace {

QString fileText(const QString &Path)
{
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing %1>").arg(Path);
    return QString::fromUtf8(f.readAll());
}

} // namespace

class TestFStorage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void openedByBothCommands();
    void listsEveryTablespace();
    void sizeUnits_data();
    void sizeUnits();
    void search();
    void newAndOpen();
    void openStopsAtAWindowOpenAlready();
    void renameInPlace();
    void drops_data();
    void drops();
    void dropInPassesIgnoringErrors();
    void scriptOneFile();
    void scriptPerObject();
    void screenshot();

private:
    QString tbs(const QString &Key) { return FTbs.Name(Key); }
    // The name of the tablespace made, empty when it could not be made.
    QString makeTbs(const QString &Key, const QString &Extra = QString())
    {
        const QString name = tbs(Key);
        const QString path = FTbs.Folder();
        if (path.isEmpty() || !FTbs.Make(*FDb, name, path, Extra))
            return QString();
        FDirOf.insert(name, path);
        return name;
    }
    bool exists(const QString &Name) const
    {
        return FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_tablespace WHERE spcname = %1").arg(KvTbsLiteral(Name))) == QLatin1String("1");
    }
    TfrmStorage *openList()
    {
        KvRunWindowCommand(QStringLiteral("actAdminStorage"), FHost.Form);
        return FHost.Windows<TfrmStorage>().value(0);
    }
    static void select(TfrmStorage *W, const QStringList &Names)
    {
        W->lstTbs->clearSelection();
        for (const QString &n : Names) {
            QTreeWidgetItem *r = KvListRow(W->lstTbs, n);
            QVERIFY2(r, qPrintable(n));
            r->setSelected(true);
        }
    }
    // Script output as the options dialog is filled in.
    void scriptOptions(const QString &Path, bool OneScript, bool Dir, bool SameName)
    {
        TfrmScriptOption::ExecHook() = [=](TfrmScriptOption *d) {
            d->txtDir->setText(Path);
            d->chkOneScript->setChecked(OneScript);
            d->chkDir->setChecked(Dir);
            d->chkSameName->setChecked(SameName);
            d->btnOkClick();
        };
    }
    // Runs the script files' statements one by one (CREATE TABLESPACE cannot run in a block).
    bool runScript(const QString &Text)
    {
        for (const QString &statement : QString(Text).remove(QLatin1Char('\r')).split(QStringLiteral("\n;"), Qt::SkipEmptyParts))
            if (!statement.trimmed().isEmpty() && !FDb->exec(statement).isEmpty())
                return false;
        return true;
    }
    QString state(const QString &Name) const
    {
        return FDb->scalar(QStringLiteral("SELECT spcowner::regrole::text || ' | ' || pg_tablespace_location(oid) || ' | ' || "
                                          "coalesce(array_to_string(spcoptions, ','), '') || ' | ' || coalesce(spcacl::text, '') "
                                          "FROM pg_tablespace WHERE spcname = %1")
                               .arg(KvTbsLiteral(Name)));
    }

    std::unique_ptr<KvTestDatabase> FDb;
    KvTestTablespaces FTbs{QStringLiteral("kvs")};
    QTemporaryDir FOut;
    KvWindowHost FHost;
    QString FTag, FUser;
    QHash<QString, QString> FDirOf;
};

void TestFStorage::initTestCase()
{
    KvSubInitialize();
    KvRegisterTablespaceWindow();
    KvRegisterStorageWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("fstorage"));
    KV_REQUIRE_DB(*FDb);
    QVERIFY(FTbs.ok());
    FTag = FTbs.Tag();
    FUser = QStringLiteral("kvs_usr_%1").arg(FTag);
    QCOMPARE(FDb->exec(QStringLiteral("CREATE ROLE %1 LOGIN; CREATE TABLE kv_mark (a int)").arg(KvTbsIdent(FUser))), QString());
}

void TestFStorage::cleanupTestCase()
{
    FHost.Stop();
    if (FDb) {
        FDb.reset();
        FTbs.DropAll({FUser});
    }
    KvSubFinalize();
}

void TestFStorage::init()
{
    KvResetOptions();
    Option.UpdateToCommit = true;
    Option.UseLowerName = true;
    Option.ShowDDL = false;
    FHost.Start(*FDb, QStringLiteral("public"));
    QVERIFY(FHost.Form);
}

void TestFStorage::cleanup()
{
    TfrmScriptOption::ExecHook() = nullptr;
    FHost.Stop();
    FDb->exec(QStringLiteral("DROP TABLE IF EXISTS kv_in"));
}

void TestFStorage::openedByBothCommands()
{
    QAction *command = FHost.Main->Action(QStringLiteral("actAdminStorage"));
    QVERIFY(KvHasWindowCommand(QStringLiteral("actAdminStorage")));
    command->trigger();
    QCOMPARE(FHost.Count<TfrmStorage>(), 1);
    TfrmStorage *w = FHost.Windows<TfrmStorage>().first();
    const KvServerInfo s = FDb->server();
    QCOMPARE(w->windowTitle(), QStringLiteral("テーブルスペース情報 - %1 @ %2/%3:%4").arg(s.user, FDb->name(), s.host, s.port));
    QCOMPARE(w->cmbSize->currentText(), QStringLiteral("MB"));
    // The connection window's tree command (database node) reaches the same window.
    FHost.Form->FRSelected = FHost.Form->lstTree->topLevelItem(0);
    FHost.Form->popTreePopup();
    QAction *tree = FHost.Form->ObjectAction(QStringLiteral("actStorage"));
    QVERIFY(tree->isEnabled());
    tree->trigger();
    QCOMPARE(FHost.Count<TfrmStorage>(), 1);
    w->CloseWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    tree->trigger();
    QCOMPARE(FHost.Count<TfrmStorage>(), 1);
}

void TestFStorage::listsEveryTablespace()
{
    const QString name = makeTbs(QStringLiteral("row"), QStringLiteral("ALTER TABLESPACE $T OWNER TO %1;ALTER TABLESPACE $T SET (seq_page_cost = 2);"
                                                                       "GRANT CREATE ON TABLESPACE $T TO PUBLIC")
                                                            .arg(KvTbsIdent(FUser)));
    QVERIFY(!name.isEmpty());
    // Tablespaces belong to the whole server, and test programs running beside this one make
    // and drop their own meanwhile: the list holds every one there before and after it was
    // read, and nothing that was there at neither time, in name order.
    const auto names = [this] {
        return FDb->scalar(QStringLiteral("SELECT string_agg(spcname, ',' ORDER BY spcname) FROM pg_tablespace")).split(QLatin1Char(','));
    };
    const QStringList before = names();
    TfrmStorage *w = openList();
    QVERIFY(w);
    const QStringList after = names();
    const QStringList shown = KvListCaptions(w->lstTbs);
    for (const QString &n : before)
        if (after.contains(n))
            QVERIFY2(shown.contains(n), qPrintable(n));
    for (const QString &n : shown)
        QVERIFY2(before.contains(n) || after.contains(n), qPrintable(n));
    QVERIFY(shown.contains(QStringLiteral("pg_default")) && shown.contains(name));
    // In the server's name order: the names shown and read afterwards, in the same order.
    QStringList inShown, inAfter;
    for (const QString &n : shown)
        if (after.contains(n))
            inShown << n;
    for (const QString &n : after)
        if (shown.contains(n))
            inAfter << n;
    QCOMPARE(inShown, inAfter);
    QTreeWidgetItem *row = KvListRow(w->lstTbs, name);
    QVERIFY(row);
    QCOMPARE(row->text(TfrmStorage::colOwner), FUser);
    QCOMPARE(row->text(TfrmStorage::colDir), FDirOf.value(name));
    QCOMPARE(row->text(TfrmStorage::colOption), QStringLiteral("seq_page_cost=2"));
    QCOMPARE(row->text(TfrmStorage::colAcl),
             FDb->scalar(QStringLiteral("SELECT array_to_string(spcacl, ', ') FROM pg_tablespace WHERE spcname = %1").arg(KvTbsLiteral(name))));
    QVERIFY(row->text(TfrmStorage::colAcl).contains(QStringLiteral("=C/")));
    QVERIFY(!w->actOpen->isEnabled() && !w->actDelete->isEnabled() && !w->actScript->isEnabled());
    select(w, {name});
    QVERIFY(w->actOpen->isEnabled() && w->actDelete->isEnabled() && w->actScript->isEnabled());
}

void TestFStorage::sizeUnits_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<qint64>("divisor");
    QTest::newRow("GB") << "GB" << qint64(1024) * 1024 * 1024;
    QTest::newRow("MB") << "MB" << qint64(1024) * 1024;
    QTest::newRow("KB") << "KB" << qint64(1024);
    QTest::newRow("B") << "B" << qint64(1);
}

void TestFStorage::sizeUnits()
{
    QFETCH(QString, unit);
    QFETCH(qint64, divisor);
    // A table of a known size in its own tablespace.
    const QString name = makeTbs(QStringLiteral("size"));
    QVERIFY(!name.isEmpty());
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE kv_in (a int, t text) TABLESPACE %1; INSERT INTO kv_in SELECT g, repeat('y', 100) "
                                      "FROM generate_series(1, 30000) g")
                           .arg(KvTbsIdent(name))),
             QString());
    TfrmStorage *w = openList();
    QVERIFY(w);
    w->cmbSize->setCurrentText(unit);
    for (const QString &t : {name, QStringLiteral("pg_default"), QStringLiteral("pg_global")}) {
        const qint64 bytes = FDb->scalar(QStringLiteral("SELECT pg_tablespace_size(%1)").arg(KvTbsLiteral(t))).toLongLong();
        QVERIFY(bytes > 0);
        QTreeWidgetItem *row = KvListRow(w->lstTbs, t);
        QVERIFY2(row, qPrintable(t));
        const QString shown = row->text(TfrmStorage::colSize);
        if (t != name) {
            // The server's own tablespaces are shared with the other test programs running at the
            // same time, so their size moves between the list's read and ours: the unit and the
            // order of magnitude are what can be checked there.
            const double inUnit = double(bytes) / double(divisor);
            bool ok = false;
            const double value = shown.toDouble(&ok);
            QVERIFY2(ok || shown == QStringLiteral("0.1未満"), qPrintable(shown));
            if (ok)
                QVERIFY2(value > inUnit * 0.5 && value < inUnit * 2, qPrintable(shown));
            continue;
        }
        QCOMPARE(shown, TbsSizeText(bytes, unit));
        // The shown number is the size in the unit, to one decimal.
        const double inUnit = double(bytes) / double(divisor);
        if (unit == QLatin1String("B"))
            QCOMPARE(shown.toLongLong(), bytes);
        else if (inUnit >= 0.1)
            QVERIFY2(qAbs(shown.toDouble() - inUnit) <= 0.05 + 1e-9, qPrintable(shown));
        else
            QCOMPARE(shown, QStringLiteral("0.1未満"));
    }
    // The sizes are a superuser's to see: another user sees "(非表示)".
    FDb->exec(QStringLiteral("ALTER ROLE %1 PASSWORD %2").arg(KvTbsIdent(FUser), KvTbsLiteral(QStringLiteral("pw_") + FTag)));
    TfrmObject *other = nullptr;
    try {
        other = FHost.Connect(*FDb, QStringLiteral("public"), FUser, QStringLiteral("pw_") + FTag);
    } catch (...) {
    }
    QVERIFY(other);
    KvRunWindowCommand(QStringLiteral("actAdminStorage"), other);
    TfrmStorage *w2 = nullptr;
    for (TfrmStorage *s : FHost.Windows<TfrmStorage>())
        if (s->Owner() == other)
            w2 = s;
    QVERIFY(w2);
    QCOMPARE(KvListRow(w2->lstTbs, name)->text(TfrmStorage::colSize), QStringLiteral("(非表示)"));
}

void TestFStorage::search()
{
    const QString alpha = makeTbs(QStringLiteral("alpha"), QStringLiteral("ALTER TABLESPACE $T OWNER TO %1").arg(KvTbsIdent(FUser)));
    const QString beta = makeTbs(QStringLiteral("beta"));
    QVERIFY(!alpha.isEmpty() && !beta.isEmpty());
    TfrmStorage *w = openList();
    QVERIFY(w);
    w->txtFind->setText(QStringLiteral("alpha_") + FTag);
    w->actFind->trigger();
    QCOMPARE(KvListCaptions(w->lstTbs), QStringList{alpha});
    // The owner's name as well: every tablespace of that owner (no name holds it).
    w->txtFind->setText(FUser);
    w->actFind->trigger();
    QCOMPARE(KvListCaptions(w->lstTbs),
             FDb->scalar(QStringLiteral("SELECT string_agg(spcname, ',' ORDER BY spcname) FROM pg_tablespace WHERE spcowner = %1::regrole")
                             .arg(KvTbsLiteral(FUser)))
                 .split(QLatin1Char(',')));
    QVERIFY(KvListCaptions(w->lstTbs).contains(alpha));
    // Matched as typed (case-sensitively): the box takes lower case.
    w->txtFind->setText(QStringLiteral("_") + FTag);
    w->actFind->trigger();
    QVERIFY(KvListCaptions(w->lstTbs).contains(alpha) && KvListCaptions(w->lstTbs).contains(beta));
    for (const QString &c : KvListCaptions(w->lstTbs))
        QVERIFY2(c.endsWith(FTag), qPrintable(c));
    QVERIFY(!KvListCaptions(w->lstTbs).contains(QStringLiteral("pg_default")));
    w->txtFind->setText(QStringLiteral("nothing_like_it_") + FTag);
    w->actFind->trigger();
    QVERIFY(KvListCaptions(w->lstTbs).isEmpty());
    // Refresh forgets the search.
    w->actRefresh->trigger();
    QVERIFY(w->txtFind->text().isEmpty());
    QVERIFY(KvListCaptions(w->lstTbs).contains(QStringLiteral("pg_default")));
    QVERIFY(KvListCaptions(w->lstTbs).contains(beta));
}

void TestFStorage::newAndOpen()
{
    const QString one = makeTbs(QStringLiteral("open1")), two = makeTbs(QStringLiteral("open2"));
    QVERIFY(!one.isEmpty() && !two.isEmpty());
    TfrmStorage *w = openList();
    QVERIFY(w);
    w->actNew->trigger();
    QCOMPARE(FHost.Count<TfrmTBS>(), 1);
    QVERIFY(FHost.Windows<TfrmTBS>().first()->IsNew());
    // Two selected, the second already open: both end up open, once each; the first row opened
    // is deselected, the second's window comes to the front and its row stays selected.
    FHost.Open<TfrmTBS>(otTablespace, QString(), two);
    QCOMPARE(FHost.Count<TfrmTBS>(), 2);
    select(w, {one, two});
    w->actOpen->trigger();
    QStringList names;
    for (TfrmTBS *t : FHost.Windows<TfrmTBS>())
        names << t->ObjectName();
    names.sort();
    QCOMPARE(names, (QStringList{QString(), one, two}));
    QCOMPARE(w->lstTbs->selectedItems().size(), 1);
    QCOMPARE(w->lstTbs->selectedItems().first()->text(0), two);
}

void TestFStorage::openStopsAtAWindowOpenAlready()
{
    const QString one = makeTbs(QStringLiteral("stop1")), two = makeTbs(QStringLiteral("stop2")), three = makeTbs(QStringLiteral("stop3"));
    QVERIFY(!one.isEmpty() && !two.isEmpty() && !three.isEmpty());
    TfrmStorage *w = openList();
    QVERIFY(w);
    w->Reload(w);
    auto *open = FHost.Open<TfrmTBS>(otTablespace, QString(), two);
    QVERIFY(open);
    // Something else in front: the open window has to come to the front itself.
    FHost.Main->mdiArea->setActiveSubWindow(FHost.Main->SubWindowOf(w));
    select(w, {one, two, three});
    w->actOpen->trigger();
    // The first opens, the second's window comes to the front, the third is not opened.
    QStringList names;
    for (TfrmTBS *t : FHost.Windows<TfrmTBS>())
        names << t->ObjectName();
    QCOMPARE(names, (QStringList{two, one}));
    QCOMPARE(FHost.Main->ActiveChild(), static_cast<QWidget *>(open));
    // The rows not opened stay selected.
    QStringList selected;
    for (QTreeWidgetItem *r : w->lstTbs->selectedItems())
        selected << r->text(0);
    selected.sort();
    QCOMPARE(selected, (QStringList{two, three}));
}

void TestFStorage::renameInPlace()
{
    const QString name = makeTbs(QStringLiteral("ren"));
    const QString taken = makeTbs(QStringLiteral("taken"));
    QVERIFY(!name.isEmpty() && !taken.isEmpty());
    const QString renamed = tbs(QStringLiteral("renamed"));
    TfrmStorage *w = openList();
    QVERIFY(w);
    select(w, {name});
    QTreeWidgetItem *row = KvListRow(w->lstTbs, name);
    // The caption typed into the list's editor and Enter pressed, as a user does.
    const auto type = [w](const QString &Text) {
        QLineEdit *editor = nullptr;
        for (QLineEdit *e : w->lstTbs->viewport()->findChildren<QLineEdit *>())
            if (e->isVisible())
                editor = e;
        if (!editor)
            return false;
        editor->setText(Text);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        return true;
    };
    // The same text: nothing runs.
    QVERIFY(w->StartRename());
    {
        KvDialogAnswers answers;
        QVERIFY(type(name));
        QVERIFY(answers.texts.isEmpty());
    }
    QVERIFY(exists(name));
    // A name that is taken: the server's refusal, the old caption kept.
    QVERIFY(w->StartRename());
    {
        KvDialogAnswers answers;
        QVERIFY(type(taken));
        QVERIFY2(answers.shown(QStringLiteral("already exists")), qPrintable(answers.texts.join('\n')));
    }
    QCOMPARE(row->text(0), name);
    QVERIFY(exists(name));
    // A new name: renamed on the server and in the list.
    QVERIFY(w->StartRename());
    {
        KvDialogAnswers answers;
        QVERIFY(type(renamed));
        QVERIFY(answers.texts.isEmpty());
    }
    QCOMPARE(row->text(0), renamed);
    QVERIFY(exists(renamed));
    QVERIFY(!exists(name));
    // F2 starts it as well; Escape leaves the caption.
    select(w, {renamed});
    w->lstTbs->setFocus();
    QTest::keyClick(w->lstTbs, Qt::Key_F2);
    QVERIFY(row->flags() & Qt::ItemIsEditable);
}

void TestFStorage::drops_data()
{
    QTest::addColumn<bool>("updateToCommit");
    QTest::newRow("auto-commit") << true;
    QTest::newRow("explicit transactions") << false;
}

void TestFStorage::drops()
{
    QFETCH(bool, updateToCommit);
    const QString one = makeTbs(updateToCommit ? QStringLiteral("dra1") : QStringLiteral("dre1"));
    const QString two = makeTbs(updateToCommit ? QStringLiteral("dra2") : QStringLiteral("dre2"));
    QVERIFY(!one.isEmpty() && !two.isEmpty());
    QVERIFY(KvTbsUserRow::Connect(FHost, *FDb, updateToCommit));
    TfrmStorage *w = openList();
    QVERIFY(w);
    select(w, {one, two});
    {
        KvDialogAnswers answers(IDYES);
        w->actDelete->trigger();
        QCOMPARE(answers.texts.first(), QStringLiteral("オブジェクトを削除しますか？"));
        QVERIFY2(!answers.shown(QStringLiteral("transaction block")), qPrintable(answers.texts.join('\n')));
        QCOMPARE(answers.last(), QStringLiteral("オブジェクトが削除されました。"));
    }
    QVERIFY(!exists(one));
    QVERIFY(!exists(two));
    QVERIFY(!KvListRow(w->lstTbs, one) && !KvListRow(w->lstTbs, two));
    KvTbsUserRow::Check(FHost, *FDb, updateToCommit);
}

void TestFStorage::dropInPassesIgnoringErrors()
{
    // One tablespace still holds a table: its drop fails; the other goes.
    const QString used = makeTbs(QStringLiteral("used"));
    const QString empty = makeTbs(QStringLiteral("empty"));
    QVERIFY(!used.isEmpty() && !empty.isEmpty());
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE kv_in (a int) TABLESPACE %1").arg(KvTbsIdent(used))), QString());
    QVERIFY(KvTbsUserRow::Connect(FHost, *FDb, false));
    Option.DelErr = false;
    TfrmStorage *w = openList();
    QVERIFY(w);
    select(w, {used, empty});
    {
        KvDialogAnswers answers(IDYES);
        answers.tick = QStringList{QStringLiteral("削除時のエラーを無視する")};
        w->actDelete->trigger();
        QVERIFY(answers.requests.first().Options.contains(QStringLiteral("削除時のエラーを無視する")));
        // What went and what stayed, and why.
        QVERIFY2(answers.last().contains(empty) && answers.last().contains(used) && answers.last().contains(QStringLiteral("not empty")),
                 qPrintable(answers.last()));
        QVERIFY(!answers.shown(QStringLiteral("オブジェクトが削除されました。")));
    }
    QVERIFY(exists(used));
    QVERIFY(!exists(empty));
    QVERIFY(KvListRow(w->lstTbs, used) && KvListRow(w->lstTbs, used)->isSelected());
    QVERIFY(!KvListRow(w->lstTbs, empty));
    KvTbsUserRow::Check(FHost, *FDb, false);
}

void TestFStorage::scriptOneFile()
{
    const QString one = makeTbs(QStringLiteral("s1"), QStringLiteral("ALTER TABLESPACE $T SET (random_page_cost = 1.5);"
                                                                     "GRANT CREATE ON TABLESPACE $T TO %1")
                                                          .arg(KvTbsIdent(FUser)));
    const QString two = makeTbs(QStringLiteral("s2"), QStringLiteral("ALTER TABLESPACE $T OWNER TO %1").arg(KvTbsIdent(FUser)));
    QVERIFY(!one.isEmpty() && !two.isEmpty());
    const QString file = FOut.path() + QStringLiteral("/one/all.sql");
    QDir().mkpath(QFileInfo(file).path());
    const QString before1 = state(one), before2 = state(two);
    TfrmStorage *w = openList();
    QVERIFY(w);
    scriptOptions(file, true, false, true);
    select(w, {one, two});
    {
        KvDialogAnswers answers;
        w->actScript->trigger();
        QCOMPARE(answers.last(), QStringLiteral("スクリプトが出力されました。"));
    }
    QVERIFY(w->lstTbs->selectedItems().isEmpty());
    const QString text = fileText(file);
    // Both, in list order.
    QVERIFY2(text.indexOf(QStringLiteral("CREATE TABLESPACE ") + KvTbsIdent(one)) >= 0, qPrintable(text));
    QVERIFY(text.indexOf(QStringLiteral("CREATE TABLESPACE ") + KvTbsIdent(one)) < text.indexOf(QStringLiteral("CREATE TABLESPACE ") + KvTbsIdent(two)));
    // SameName on: a second run writes the file afresh; off: it adds to it.
    select(w, {one, two});
    {
        KvDialogAnswers answers;
        w->actScript->trigger();
    }
    QCOMPARE(fileText(file), text);
    scriptOptions(file, true, false, false);
    select(w, {one});
    {
        KvDialogAnswers answers;
        w->actScript->trigger();
    }
    QCOMPARE(fileText(file).count(QStringLiteral("CREATE TABLESPACE ") + KvTbsIdent(one)), 2);
    // The file makes the same tablespaces again.
    for (const QString &t : {one, two})
        QCOMPARE(FDb->exec(QStringLiteral("DROP TABLESPACE %1").arg(KvTbsIdent(t))), QString());
    QVERIFY(runScript(text));
    QCOMPARE(state(one), before1);
    QCOMPARE(state(two), before2);
}

void TestFStorage::scriptPerObject()
{
    const QString plain = makeTbs(QStringLiteral("p1"));
    // A name that would leave the folder as a path: cleaned, kept inside.
    const QString odd = makeTbs(QStringLiteral("x/../../esc"));
    QVERIFY(!plain.isEmpty() && !odd.isEmpty());
    const QString dir = FOut.path() + QStringLiteral("/per");
    TfrmStorage *w = openList();
    QVERIFY(w);
    scriptOptions(dir, false, true, true);
    select(w, {plain, odd});
    {
        KvDialogAnswers answers;
        w->actScript->trigger();
        QCOMPARE(answers.last(), QStringLiteral("スクリプトが出力されました。"));
    }
    // The kind's folder alone (a tablespace has no schema).
    QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"TABLESPACE"});
    const QStringList files = QDir(dir + QStringLiteral("/TABLESPACE")).entryList(QDir::Files);
    QCOMPARE(files.size(), 2);
    QVERIFY(files.contains(plain + QStringLiteral(".SQL")));
    for (const QString &f : files) {
        QVERIFY2(!f.contains(QLatin1Char('/')), qPrintable(f));
        const QString text = fileText(dir + QStringLiteral("/TABLESPACE/") + f);
        // Every script file begins as pg_dump's output does; the tablespace's statement follows.
        QVERIFY2(text.startsWith(QStringLiteral("SET check_function_bodies = false")), qPrintable(text));
        QVERIFY2(text.mid(text.indexOf(QLatin1Char(';')) + 1).trimmed().startsWith(QStringLiteral("CREATE TABLESPACE ")), qPrintable(text));
    }
    QVERIFY(fileText(dir + QStringLiteral("/TABLESPACE/") + plain + QStringLiteral(".SQL")).contains(KvTbsIdent(plain)));
    QVERIFY(!QFileInfo::exists(FOut.path() + QStringLiteral("/esc.SQL")));
    // Without the kind's folder: straight into the output folder.
    const QString flat = FOut.path() + QStringLiteral("/flat");
    scriptOptions(flat, false, false, true);
    select(w, {plain});
    {
        KvDialogAnswers answers;
        w->actScript->trigger();
    }
    QCOMPARE(QDir(flat).entryList(QDir::Files), QStringList{plain + QStringLiteral(".SQL")});
}

void TestFStorage::screenshot()
{
    QVERIFY(!makeTbs(QStringLiteral("shot"), QStringLiteral("ALTER TABLESPACE $T SET (random_page_cost = 1.1);"
                                                            "GRANT CREATE ON TABLESPACE $T TO %1")
                                                 .arg(KvTbsIdent(FUser)))
                 .isEmpty());
    QTemporaryDir own;
    const QString shots = qEnvironmentVariableIsEmpty("KV_SHOT_DIR") ? own.path() : qEnvironmentVariable("KV_SHOT_DIR");
    TfrmStorage *w = openList();
    QVERIFY(w);
    w->cmbSize->setCurrentText(QStringLiteral("KB"));
    FHost.Main->resize(1200, 700);
    FHost.Main->SubWindowOf(w)->resize(1000, 420);
    // grab() paints at once; the layouts the resizes posted settle first.
    QCoreApplication::processEvents();
    QDir().mkpath(shots);
    QVERIFY(w->grab().save(shots + QStringLiteral("/storage-list.png")));
}

KV_TEST_MAIN(TestFStorage)
#include "test_fstorage.moc"
