// The tablespace window against the test server, in both commit modes: a new tablespace with
// owner, options and privileges; options SET and RESET; a move of an empty tablespace to another
// folder keeps name, owner, options, privileges and comment; a move of one still in use is
// refused and changes nothing; a delete. The user's uncommitted row stays uncommitted throughout.
// Script output run after a drop gives the same catalogue row, options and access list; a
// tablespace owned by a group role keeps its owner.
#include "ftbs.h"
#include "fmain.h"
#include "fobject.h"
#include "kvchklst.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvdialogs_testutil.h"
#include "kvdump_testutil.h"
#include "kvgrid.h"
#include "kvmemo.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvtbs_testutil.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QDateTime>
#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>

#include <memory>

// Fills the fields of a TfrmTBS window from code, runs Compile or DeleteObject, and then compares
// what the server holds with a one-line text built from pg_tablespace. That text comes from
// state(), which reads either through the test's own connection, and so sees committed data, or
// through the window's session, and so sees the user's open transaction too. The database, the
// roles and the tablespace helper are made once in initTestCase and shared by the tests, while
// init and cleanup start and stop the window host around each data row. Most tests take a before
// text, act, and expect the same text back with just the intended part changed. Where KvTbsUserRow
// is used, Connect comes before the window is opened and Check comes last.
class TestFTbs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void createNew_data();
    void createNew();
    void changeOptions_data();
    void changeOptions();
    void moveEmpty_data();
    void moveEmpty();
    void moveInUse_data();
    void moveInUse();
    void deleteDrops_data();
    void deleteDrops();
    void sourcePage_data();
    void sourcePage();
    void scriptRoundTrip();
    void groupRoleOwner();
    void reachedThroughTheConnectionWindow();
    void screenshot();

private:
    QString folder() { return FTbs.Folder(); }
    QString tbs(const QString &Key) { return FTbs.Name(Key); }
    // False for an empty Location, so a folder that could not be had fails the caller's QVERIFY
    // before any statement is sent.
    bool makeTbs(const QString &Name, const QString &Location, const QString &Extra = QString())
    {
        return !Location.isEmpty() && FTbs.Make(*FDb, Name, Location, Extra);
    }
    // Owner, location, options, access list (aclexplode, sorted) and comment of a tablespace,
    // as one session sees them (the form's when given); empty when it is not there.
    QString state(const QString &Name, TfrmObject *Through = nullptr) const
    {
        const QString sql = QStringLiteral(
            "SELECT t.spcowner::regrole::text || ' | ' || pg_tablespace_location(t.oid) || ' | ' || "
            "coalesce(array_to_string(t.spcoptions, ','), '') || ' | ' || coalesce((SELECT string_agg(e, ',' ORDER BY e COLLATE \"C\") "
            "FROM (SELECT format('%s>%s:%s%s', a.grantor::regrole, CASE a.grantee WHEN 0 THEN 'PUBLIC' ELSE a.grantee::regrole::text END, "
            "a.privilege_type, CASE WHEN a.is_grantable THEN '*' ELSE '' END) AS e FROM aclexplode(coalesce(t.spcacl, "
            "acldefault('t', t.spcowner))) a) s), '<none>') || ' | ' || coalesce(shobj_description(t.oid, 'pg_tablespace'), '<null>') "
            "FROM pg_tablespace t WHERE t.spcname = %1")
                                .arg(KvTbsLiteral(Name));
        // The choice of session matters in the explicit mode: FDb cannot see what the window's
        // transaction has not committed yet.
        if (!Through)
            return FDb->scalar(sql);
        TkvQuery *q = Through->OpenSQL(sql);
        const QString row = q->IsEmpty() ? QString() : q->AsString(0);
        q->Close();
        return row;
    }
    // Spells a role as regrole::text does in state(): a name with capitals or blanks comes back in
    // double quotes, a plain lower-case one as it is.
    QString reg(const QString &Role) const { return FDb->scalar(QStringLiteral("SELECT quote_ident(%1)").arg(KvTbsLiteral(Role))); }
    // The row of a role in the check list by its exact text, or -1. Callers test for -1 before
    // they toggle, since the row number goes straight into ToggleL and ToggleR.
    static int roleItem(TkvCheckListBox *List, const QString &Role)
    {
        for (int i = 0; i < List->count(); ++i)
            if (List->item(i)->text() == Role)
                return i;
        return -1;
    }
    // The column name must stay the one the tests pass to QFETCH. The two rows run a test twice,
    // with init and cleanup around each run, but tablespaces and tables made by the first run are
    // still on the server in the second.
    static void commitModes()
    {
        QTest::addColumn<bool>("updateToCommit");
        QTest::newRow("auto-commit") << true;
        QTest::newRow("explicit transactions") << false;
    }

    // A pointer, so that cleanupTestCase can let the database go before the tablespaces, and can
    // tell by null that it was never made.
    std::unique_ptr<KvTestDatabase> FDb;
    KvTestTablespaces FTbs{QStringLiteral("kvt")};
    KvWindowHost FHost;
    QString FTag, FGrp1, FGrp2, FUser;
};

void TestFTbs::initTestCase()
{
    KvSubInitialize();
    KvRegisterTablespaceWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("ftbs"));
    KV_REQUIRE_DB(*FDb);
    QVERIFY(FTbs.ok());
    // Roles belong to the whole server too: names of this run only.
    FTag = FTbs.Tag();
    FGrp1 = QStringLiteral("kvt_grp1_%1").arg(FTag);
    // Capitals and blanks make this name need double quotes in SQL, unlike FGrp1; each statement
    // that uses it has to go through KvTbsIdent.
    FGrp2 = QStringLiteral("KVT Grp2 %1").arg(FTag);
    FUser = QStringLiteral("kvt_usr_%1").arg(FTag);
    // An empty text from exec stands for success. The two groups have NOLOGIN and the user LOGIN,
    // which is what the owner list is tested on in createNew and groupRoleOwner.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE ROLE %1 NOLOGIN; CREATE ROLE %2 NOLOGIN; CREATE ROLE %3 LOGIN;"
                                      "CREATE TABLE kv_mark (a int)")
                           .arg(KvTbsIdent(FGrp1), KvTbsIdent(FGrp2), KvTbsIdent(FUser))),
             QString());
}

void TestFTbs::cleanupTestCase()
{
    FHost.Stop();
    if (FDb) {
        // Tables in the tablespaces go with the database.
        FDb.reset();
        // Roles are handed over here, not dropped with the database: the server refuses to drop a
        // role that still owns a tablespace or has privileges on one.
        FTbs.DropAll({FGrp1, FGrp2, FUser});
    }
    KvSubFinalize();
}

void TestFTbs::init()
{
    KvResetOptions();
    // Tests that do not call KvTbsUserRow::Connect run with these values, that is, in auto-commit.
    Option.UpdateToCommit = true;
    Option.UseLowerName = true;
    Option.ShowDDL = false;
    FHost.Start(*FDb, QStringLiteral("public"));
    // A failure in init makes Qt Test skip the test function, so the tests may use FHost.Form
    // without checking it again.
    QVERIFY(FHost.Form);
}

void TestFTbs::cleanup()
{
    FHost.Stop();
}

void TestFTbs::createNew_data()
{
    commitModes();
}

void TestFTbs::createNew()
{
    QFETCH(bool, updateToCommit);
    QVERIFY(KvTbsUserRow::Connect(FHost, *FDb, updateToCommit));
    // The test leaves its tablespace standing, so the two modes use two names.
    const QString name = tbs(updateToCommit ? QStringLiteral("new_a") : QStringLiteral("new_e"));
    const QString dir = folder();
    QVERIFY(!dir.isEmpty());
    auto *w = FHost.Open<TfrmTBS>(otTablespace, QString(), QString());
    QVERIFY(w);
    QVERIFY(w->IsNew());
    QCOMPARE(w->windowTitle(), QStringLiteral("TABLESPACE - 新規"));
    QVERIFY(w->pnlName->isEnabled());
    // The connected user is the preset owner; a login user is chosen.
    QCOMPARE(w->cmbOwner->currentText(), FDb->server().user);
    QVERIFY(w->cmbOwner->findText(FUser) >= 0);
    // For a new tablespace a NOLOGIN role is not offered. groupRoleOwner has the exception, a
    // tablespace that such a role owns already.
    QVERIFY(w->cmbOwner->findText(FGrp1) < 0);
    w->txtName->setText(name);
    w->cmbOwner->setCurrentIndex(w->cmbOwner->findText(FUser));
    w->txtDir->setText(dir);
    // Column 1 holds the value and the second argument picks the option: row 1 is random_page_cost
    // and row 2 is seq_page_cost, as the catalogue text expected below shows.
    w->grdTbsOption->SetEditText(1, 1, QStringLiteral("1.5"));
    w->grdTbsOption->SetEditText(1, 2, QStringLiteral("0.75"));
    const int g1 = roleItem(w->chkRole, FGrp1), g2 = roleItem(w->chkRole, FGrp2);
    QVERIFY(g1 >= 0 && g2 >= 0);
    // The left box is the privilege and the right one its grant option: FGrp1 ends with CREATE,
    // FGrp2, ticked on both sides, with CREATE*.
    w->chkRole->ToggleL(g1);
    w->chkRole->ToggleL(g2);
    w->chkRole->ToggleR(g2);
    QVERIFY(w->Modified());
    {
        // Answers yes to the dialogs for as long as it lives. The block keeps its texts to this
        // one command, so last() is the command's closing message.
        KvDialogAnswers answers(IDYES);
        w->Compile(w->actCompile);
        QVERIFY2(!answers.shown(QStringLiteral("ERROR")) && !answers.shown(QStringLiteral("エラー")), qPrintable(answers.texts.join('\n')));
        QCOMPARE(answers.last(), QStringLiteral("コンパイルは正常に終了しました。"));
    }
    // The tablespace is there for every session, committed whatever the mode.
    const QString u = reg(FUser);
    // The grantor is the new owner in each entry, not the connected superuser. The third entry is
    // the owner's own default privilege, which the server writes out once anything is granted. The
    // quoted FGrp2 entry and the plain ones have to be sorted here because state() sorts them too.
    QStringList acl{u + ">" + reg(FGrp2) + ":CREATE*", u + ">" + reg(FGrp1) + ":CREATE", u + ">" + u + ":CREATE"};
    acl.sort();
    QCOMPARE(state(name), u + " | " + dir + " | random_page_cost=1.5,seq_page_cost=0.75 | " + acl.join(QLatin1Char(',')) + " | <null>");
    // After a successful Compile the same window stands for an existing tablespace, and its name
    // can no longer be edited.
    QVERIFY(!w->IsNew());
    QVERIFY(!w->pnlName->isEnabled());
    QCOMPARE(w->cmbOwner->currentText(), FUser);
    // g1 and g2 are row numbers from before the Compile; they hold as long as the role list comes
    // back in the same order.
    QVERIFY(w->chkRole->GetCheckedR(g2));
    QVERIFY(!w->chkRole->GetCheckedR(g1) && w->chkRole->GetCheckedL(g1));
    QCOMPARE(w->grdTbsOption->Cells(1, 1), QStringLiteral("1.5"));
    KvTbsUserRow::Check(FHost, *FDb, updateToCommit);
}

void TestFTbs::changeOptions_data()
{
    commitModes();
}

void TestFTbs::changeOptions()
{
    QFETCH(bool, updateToCommit);
    const QString name = tbs(QStringLiteral("opt"));
    // effective_io_concurrency is set here because the grid has no row for it, so the window must
    // leave it alone without showing it.
    QVERIFY(makeTbs(name, folder(), QStringLiteral("ALTER TABLESPACE %1 SET (random_page_cost = 3, effective_io_concurrency = 7)").arg(KvTbsIdent(name))));
    QVERIFY(KvTbsUserRow::Connect(FHost, *FDb, updateToCommit));
    auto *w = FHost.Open<TfrmTBS>(otTablespace, QString(), name);
    QVERIFY(w);
    QCOMPARE(w->grdTbsOption->Cells(1, 1), QStringLiteral("3"));
    QCOMPARE(w->grdTbsOption->Cells(1, 2), QString());
    // RESET of one, SET of the other; the option the grid does not show stays.
    w->grdTbsOption->SetEditText(1, 1, QString());
    w->grdTbsOption->SetEditText(1, 2, QStringLiteral("2.5"));
    QVERIFY(w->Modified());
    {
        KvDialogAnswers answers(IDYES);
        w->Compile(w->actCompile);
        QVERIFY2(!answers.shown(QStringLiteral("ERROR")), qPrintable(answers.texts.join('\n')));
    }
    QVERIFY(!w->Modified());
    // Parts count from 0: owner, folder, options, access list, comment. Part 2 is the options.
    const QString options = state(name, FHost.Form).section(QStringLiteral(" | "), 2, 2);
    // The order follows from how the server rewrites the list:
    // random_page_cost=3,effective_io_concurrency=7 loses its first entry to the RESET, and the
    // newly SET seq_page_cost=2.5 is appended at the end.
    QCOMPARE(options, QStringLiteral("effective_io_concurrency=7,seq_page_cost=2.5"));
    QCOMPARE(w->grdTbsOption->Cells(1, 1), QString());
    QCOMPARE(w->grdTbsOption->Cells(1, 2), QStringLiteral("2.5"));
    // In the explicit mode the change is part of the user's transaction, like every other
    // window's; committed with it.
    if (!updateToCommit)
        QCOMPARE(state(name).section(QStringLiteral(" | "), 2, 2), QStringLiteral("random_page_cost=3,effective_io_concurrency=7"));
    else
        QCOMPARE(state(name).section(QStringLiteral(" | "), 2, 2), options);
    // Last on purpose: in the explicit mode the check rolls the user's transaction back, and the
    // option change read above would go with it.
    KvTbsUserRow::Check(FHost, *FDb, updateToCommit);
}

void TestFTbs::moveEmpty_data()
{
    commitModes();
}

void TestFTbs::moveEmpty()
{
    QFETCH(bool, updateToCommit);
    // The blank and the double quotes have to survive every statement of the move; in SQL the name
    // is written with each inner quote doubled. The comment text below does the same for
    // apostrophes.
    const QString name = tbs(QStringLiteral("mv \"x\""));
    const QString from = folder(), to = folder();
    QVERIFY(makeTbs(name, from,
                    QStringLiteral("ALTER TABLESPACE %1 OWNER TO %2;ALTER TABLESPACE %1 SET (seq_page_cost = 0.5);"
                                   "GRANT CREATE ON TABLESPACE %1 TO %3 WITH GRANT OPTION;GRANT CREATE ON TABLESPACE %1 TO %4;"
                                   "GRANT CREATE ON TABLESPACE %1 TO PUBLIC;COMMENT ON TABLESPACE %1 IS 'the ''old'' one'")
                        .arg(KvTbsIdent(name), KvTbsIdent(FUser), KvTbsIdent(FGrp1), KvTbsIdent(FGrp2))));
    const QString before = state(name);
    // Makes sure the PUBLIC grant is in the text at all; otherwise the comparison after the move
    // could pass without having covered it.
    QVERIFY(before.contains(QStringLiteral(">PUBLIC:CREATE")));
    QVERIFY(KvTbsUserRow::Connect(FHost, *FDb, updateToCommit));
    auto *w = FHost.Open<TfrmTBS>(otTablespace, QString(), name);
    QVERIFY(w);
    QCOMPARE(w->txtDir->text(), from);
    QCOMPARE(w->cmbOwner->currentText(), FUser);
    w->SetFolder(to);
    // PostgreSQL has no statement that changes a tablespace's folder, so another folder means a
    // drop and a new CREATE, with everything else put back afterwards.
    QVERIFY(w->NeedsRecreate());
    {
        KvDialogAnswers answers(IDYES);
        w->Compile(w->actCompile);
        QVERIFY2(!answers.shown(QStringLiteral("ERROR")), qPrintable(answers.texts.join('\n')));
    }
    QString expected = before;
    // The separators on both sides limit the replacement to the whole folder part, so a path that
    // is merely the start of another one, or occurs in the comment, is not touched.
    expected.replace(QStringLiteral(" | ") + from + QStringLiteral(" | "), QStringLiteral(" | ") + to + QStringLiteral(" | "));
    QCOMPARE(state(name), expected);
    // Unlike the option change in changeOptions, a move shows the same to both sessions in either
    // mode.
    QCOMPARE(state(name, FHost.Form), expected);
    // No tablespace with such a name may be left over. pg_tablespace is shared by the whole
    // server, so one left by another database would be counted as well.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_tablespace WHERE spcname LIKE 'kv_move_%'")), QStringLiteral("0"));
    QCOMPARE(w->txtDir->text(), to);
    QVERIFY(!w->Modified());
    KvTbsUserRow::Check(FHost, *FDb, updateToCommit);
}

void TestFTbs::moveInUse_data()
{
    commitModes();
}

void TestFTbs::moveInUse()
{
    QFETCH(bool, updateToCommit);
    // The table made below stays until the database goes and keeps its tablespace from being
    // dropped, so the second mode needs another name for both.
    const QString name = tbs(updateToCommit ? QStringLiteral("use_a") : QStringLiteral("use_e"));
    const QString from = folder(), to = folder();
    QVERIFY(makeTbs(name, from, QStringLiteral("GRANT CREATE ON TABLESPACE %1 TO %2").arg(KvTbsIdent(name), KvTbsIdent(FGrp1))));
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE kv_in_%1 (a int) TABLESPACE %2").arg(updateToCommit ? "a" : "e", KvTbsIdent(name))), QString());
    const QString before = state(name);
    QVERIFY(KvTbsUserRow::Connect(FHost, *FDb, updateToCommit));
    auto *w = FHost.Open<TfrmTBS>(otTablespace, QString(), name);
    QVERIFY(w);
    w->SetFolder(to);
    // An option is changed along with the folder: the refusal must hold back this part too, which
    // the comparison with before covers.
    w->grdTbsOption->SetEditText(1, 1, QStringLiteral("2"));
    {
        KvDialogAnswers answers(IDYES);
        w->Compile(w->actCompile);
        // The server's refusal, as an error.
        QVERIFY2(answers.shown(QStringLiteral("is not empty")), qPrintable(answers.texts.join('\n')));
        // The mask keeps the icon bits of the message box flags and drops the button bits, so the
        // check holds whatever buttons the box has.
        QCOMPARE(answers.requests.last().Flags & 0xf0, unsigned(MB_ICONERROR));
    }
    QCOMPARE(state(name), before);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_tablespace WHERE spcname LIKE 'kv_move_%'")), QStringLiteral("0"));
    // The server makes a subfolder of its own in a tablespace's folder; one found here would mean
    // that a tablespace had been left behind in the new place.
    QVERIFY(QDir(to).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    // The window keeps what was typed.
    QVERIFY(w->Modified());
    QCOMPARE(w->txtDir->text(), to);
    KvTbsUserRow::Check(FHost, *FDb, updateToCommit);
}

void TestFTbs::deleteDrops_data()
{
    commitModes();
}

void TestFTbs::deleteDrops()
{
    QFETCH(bool, updateToCommit);
    const QString name = tbs(QStringLiteral("del"));
    QVERIFY(makeTbs(name, folder()));
    QVERIFY(KvTbsUserRow::Connect(FHost, *FDb, updateToCommit));
    auto *w = FHost.Open<TfrmTBS>(otTablespace, QString(), name);
    QVERIFY(w);
    {
        KvDialogAnswers answers(IDYES);
        QVERIFY(w->DeleteObject());
        QCOMPARE(answers.texts.first(), QStringLiteral("オブジェクトを削除しますか？"));
        QCOMPARE(answers.last(), QStringLiteral("オブジェクトが削除されました。"));
    }
    // DROP TABLESPACE cannot run in a transaction block, so the row is gone for the test's own
    // connection in the explicit mode too.
    QCOMPARE(state(name), QString());
    KvTbsUserRow::Check(FHost, *FDb, updateToCommit);
}

void TestFTbs::sourcePage_data()
{
    commitModes();
}

void TestFTbs::sourcePage()
{
    // The source page makes the tablespace again from its text; a text that fails brings the
    // tablespace back as it was.
    QFETCH(bool, updateToCommit);
    const QString name = tbs(QStringLiteral("src"));
    const QString dir = folder();
    QVERIFY(makeTbs(name, dir,
                    QStringLiteral("ALTER TABLESPACE %1 SET (seq_page_cost = 4);GRANT CREATE ON TABLESPACE %1 TO %2;"
                                   "COMMENT ON TABLESPACE %1 IS 'src'")
                        .arg(KvTbsIdent(name), KvTbsIdent(FGrp1))));
    const QString before = state(name);
    QVERIFY(KvTbsUserRow::Connect(FHost, *FDb, updateToCommit));
    auto *w = FHost.Open<TfrmTBS>(otTablespace, QString(), name);
    QVERIFY(w);
    w->pagObject->setCurrentWidget(w->tabSource);
    QVERIFY(w->txtSource->text().contains(QStringLiteral("COMMENT ON TABLESPACE")));
    const QString good = w->txtSource->text();
    // The extra GRANT names a role that does not exist and stands after a text that is complete in
    // itself, so with the statements run in order it is the last one that fails.
    w->txtSource->setText(good + QStringLiteral("\nGRANT CREATE ON TABLESPACE %1 TO kvt_nobody_at_all\n;").arg(KvTbsIdent(name)));
    {
        KvDialogAnswers answers(IDYES);
        w->Compile(w->actCompile);
        QVERIFY2(answers.shown(QStringLiteral("kvt_nobody_at_all")), qPrintable(answers.texts.join('\n')));
    }
    QCOMPARE(state(name), before);
    // replace changes the string in place, hence the copy of good. The script writes the option
    // with blanks around the equals sign, the catalogue without; if the script's spelling changes,
    // nothing is replaced here and the last comparison fails.
    w->txtSource->setText(QString(good).replace(QStringLiteral("seq_page_cost = 4"), QStringLiteral("seq_page_cost = 5")));
    {
        KvDialogAnswers answers(IDYES);
        w->Compile(w->actCompile);
        QVERIFY2(!answers.shown(QStringLiteral("ERROR")), qPrintable(answers.texts.join('\n')));
    }
    QCOMPARE(state(name), QString(before).replace(QStringLiteral("seq_page_cost=4"), QStringLiteral("seq_page_cost=5")));
    KvTbsUserRow::Check(FHost, *FDb, updateToCommit);
}

void TestFTbs::scriptRoundTrip()
{
    const QString name = tbs(QStringLiteral("rt"));
    const QString dir = folder();
    // The REVOKE takes the owner's own default CREATE away, so the access list has no entry for
    // FUser as grantee. The script has to repeat this as well, or the default would bring the
    // entry back.
    QVERIFY(makeTbs(name, dir,
                    QStringLiteral("ALTER TABLESPACE %1 OWNER TO %2;ALTER TABLESPACE %1 SET (random_page_cost = 1.25, seq_page_cost = 2, "
                                   "effective_io_concurrency = 4);GRANT CREATE ON TABLESPACE %1 TO %3 WITH GRANT OPTION;"
                                   "GRANT CREATE ON TABLESPACE %1 TO %4;REVOKE CREATE ON TABLESPACE %1 FROM %2;"
                                   "COMMENT ON TABLESPACE %1 IS 'round'")
                        .arg(KvTbsIdent(name), KvTbsIdent(FUser), KvTbsIdent(FGrp2), KvTbsIdent(FGrp1))));
    const QString before = state(name);
    const QStringList lines = FHost.Form->ObjectScript(otTablespace, QString(), name, QString(), QString(), 0, QString());
    // The script must really carry the grants and the options before the tablespace is dropped and
    // made again from it.
    QVERIFY(lines.join('\n').contains(QStringLiteral("GRANT CREATE ON TABLESPACE")));
    QVERIFY(lines.join('\n').contains(QStringLiteral(" SET (")));
    // The server removes its own subfolder but leaves the empty folder, so the script can create
    // the tablespace in the same place.
    QCOMPARE(FDb->exec(QStringLiteral("DROP TABLESPACE %1").arg(KvTbsIdent(name))), QString());
    QCOMPARE(state(name), QString());
    // One statement at a time: CREATE TABLESPACE cannot run in a transaction block.
    for (const QString &statement : lines.join('\n').split(QStringLiteral("\n;"), Qt::SkipEmptyParts))
        if (!statement.trimmed().isEmpty())
            QCOMPARE(FDb->exec(statement), QString());
    QCOMPARE(state(name), before);
}

void TestFTbs::groupRoleOwner()
{
    const QString name = tbs(QStringLiteral("grpown"));
    QVERIFY(makeTbs(name, folder(), QStringLiteral("ALTER TABLESPACE %1 OWNER TO %2").arg(KvTbsIdent(name), KvTbsIdent(FGrp2))));
    auto *w = FHost.Open<TfrmTBS>(otTablespace, QString(), name);
    QVERIFY(w);
    // The owner is offered and shown although it cannot log in; its source names it.
    QCOMPARE(w->cmbOwner->currentText(), FGrp2);
    w->pagObject->setCurrentWidget(w->tabSource);
    QVERIFY2(w->txtSource->text().contains(QStringLiteral("  OWNER ") + KvTbsIdent(FGrp2)), qPrintable(w->txtSource->text()));
    // Compile on the source page would run the page's text, so the definition page has to be in
    // front before the option is changed.
    w->pagObject->setCurrentWidget(w->tabDefine);
    // Any other change keeps the owner.
    w->grdTbsOption->SetEditText(1, 2, QStringLiteral("3"));
    {
        KvDialogAnswers answers(IDYES);
        w->Compile(w->actCompile);
        QVERIFY2(!answers.shown(QStringLiteral("ERROR")), qPrintable(answers.texts.join('\n')));
    }
    // The separator is part of the comparison, so a role whose name merely begins with the
    // expected one does not pass.
    QVERIFY(state(name).startsWith(reg(FGrp2) + QStringLiteral(" | ")));
    QCOMPARE(w->cmbOwner->currentText(), FGrp2);
}

void TestFTbs::reachedThroughTheConnectionWindow()
{
    // Both were registered by KvRegisterTablespaceWindow in initTestCase; the opener and the
    // script writer are looked up by the kind of object.
    QVERIFY(KvObjectOpener(otTablespace));
    QVERIFY(KvScriptWriter(otTablespace));
    const QString name = tbs(QStringLiteral("reach"));
    QVERIFY(makeTbs(name, folder()));
    auto *w = FHost.Open<TfrmTBS>(otTablespace, QString(), name);
    QVERIFY(w);
    const KvServerInfo s = FDb->server();
    QCOMPARE(w->windowTitle(), QStringLiteral("TABLESPACE - %1 @ %2/%3:%4").arg(name, FDb->name(), s.host, s.port));
    // One window per tablespace.
    QVERIFY(!FHost.Open<TfrmTBS>(otTablespace, QString(), name));
    QCOMPARE(FHost.Count<TfrmTBS>(), 1);
    // A tablespace that is gone: no window.
    {
        KvDialogAnswers answers;
        QVERIFY(!FHost.Open<TfrmTBS>(otTablespace, QString(), QStringLiteral("kvt_none_") + FTag));
    }
    // Empty folder: said, nothing run.
    w->txtDir->clear();
    w->SetFolder(QString());
    KvDialogAnswers answers(IDYES);
    w->Compile(w->actCompile);
    // The whole list is compared: this message is the only box, so neither a question nor a
    // success message came with it.
    QCOMPARE(answers.texts, QStringList{QStringLiteral("ディレクトリを入力して下さい。")});
}

void TestFTbs::screenshot()
{
    // The pages as a user sees them: into KV_SHOT_DIR when given (to be looked at), else a
    // folder of the test's own.
    QTemporaryDir own;
    // The temporary folder goes with its pictures when own leaves scope; they outlast the test
    // only with KV_SHOT_DIR set.
    const QString shots = qEnvironmentVariableIsEmpty("KV_SHOT_DIR") ? own.path() : qEnvironmentVariable("KV_SHOT_DIR");
    const QString name = tbs(QStringLiteral("shot"));
    QVERIFY(makeTbs(name, folder(),
                    QStringLiteral("ALTER TABLESPACE %1 SET (random_page_cost = 1.1);GRANT CREATE ON TABLESPACE %1 TO %2 WITH GRANT OPTION")
                        .arg(KvTbsIdent(name), KvTbsIdent(FGrp1))));
    auto *w = FHost.Open<TfrmTBS>(otTablespace, QString(), name);
    QVERIFY(w);
    FHost.Main->resize(1000, 700);
    FHost.Main->show();
    FHost.Main->SubWindowOf(w)->resize(700, 470);
    // grab() paints at once; the layouts the resizes posted settle first.
    QCoreApplication::processEvents();
    // A folder given in KV_SHOT_DIR need not exist yet, and save does not create it.
    QDir().mkpath(shots);
    const QImage define = w->grab().toImage();
    QVERIFY(define.save(shots + QStringLiteral("/tbs-define.png")));
    w->pagObject->setCurrentWidget(w->tabSource);
    QCoreApplication::processEvents();
    const QImage source = w->grab().toImage();
    QVERIFY(source.save(shots + QStringLiteral("/tbs-source.png")));
    // Two equal pictures would mean that the page switch had not reached the screen before the
    // second grab.
    QVERIFY(define != source);
}

// The class with Q_OBJECT is declared in this source, so its moc output has to be included here,
// after the class.
KV_TEST_MAIN(TestFTbs)
#include "test_ftbs.moc"
