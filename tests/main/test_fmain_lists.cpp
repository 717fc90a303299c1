// The connection windows' object lists follow the definition windows: for each kind a new object
// made in its window and an old one dropped from its window show in the list of that kind (the
// rows as the list widget holds them) without any step of the user's; the kinds whose windows
// leave the lists alone send the connection windows no reload message at all.
#include "faggregate.h"
#include "fconst.h"
#include "fconst_ddl.h"
#include "fddlexec.h"
#include "findex.h"
#include "fmain.h"
#include "fmview.h"
#include "fobject.h"
#include "frole.h"
#include "frule.h"
#include "fschema.h"
#include "fseq.h"
#include "fsource.h"
#include "ftable.h"
#include "ftbs.h"
#include "ftrigger.h"
#include "fview.h"
#include "kvcomctrls.h"
#include "kvdialogs_testutil.h"
#include "kvevents.h"
#include "kvexec_testutil.h"
#include "kvgrid.h"
#include "kvmemo.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_types.h"
#include "kvtbs_testutil.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QListWidget>
#include <QPointer>

#include <memory>

namespace {

// Counts the reload messages that reach a window.
class ReloadCounter : public QObject {
public:
    // Only ever grows; the list test compares values taken at two moments instead of resetting it.
    int Count = 0;

protected:
    // Runs before the watched window gets the event. The base class returns false, so the message
    // still reaches the window; returning true would swallow it and the list would not refresh.
    bool eventFilter(QObject *Watched, QEvent *e) override
    {
        if (e->type() == KvEventType(KV_WM_RELOAD))
            ++Count;
        return QObject::eventFilter(Watched, e);
    }
};

} // namespace

class TestFMainLists : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void listsFollowCompileAndDelete_data();
    void listsFollowCompileAndDelete();
    void everyConnectionWindowIsTold();

private:
    // A new object of Kind named Name made in its window; the window as it stands afterwards
    // (null once it closed by itself).
    void makeNew(int Kind, const QString &Name);
    // The object of Kind named Name dropped through its window's delete command.
    void dropOld(int Kind, const QString &Name);
    QStringList rows() const { return KvListCaptions(FHost.Form->lstObject); }

    // Held by pointer so that cleanupTestCase can destroy the database at a chosen moment, before
    // the tablespaces and roles go. Null if initTestCase stopped before making it.
    std::unique_ptr<KvTestDatabase> FDb;
    KvTestTablespaces FTbs{QStringLiteral("kvl")};
    KvWindowHost FHost;
    // Index 0 is the role the test makes in the role window, index 1 the one that exists
    // beforehand and gets dropped.
    QStringList FRoles;
};

void TestFMainLists::initTestCase()
{
    KvSubInitialize();
    // dropOld opens windows by kind number alone, without naming a class as makeNew does, so the
    // windows for the kinds in the data table are registered first.
    KvRegisterTableWindow();
    KvRegisterIndexWindow();
    KvRegisterConstWindow();
    KvRegisterViewWindow();
    KvRegisterMViewWindow();
    KvRegisterSourceWindow();
    KvRegisterTriggerWindow();
    KvRegisterRuleWindow();
    KvRegisterAggregateWindow();
    KvRegisterSchemaWindow();
    KvRegisterSequenceWindow();
    KvRegisterRoleWindows();
    KvRegisterTablespaceWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("mainlists"));
    KV_REQUIRE_DB(*FDb);
    QVERIFY(FTbs.ok());
    // The call returns a text that is empty on success; comparing it, rather than testing it, puts
    // the error itself into the failure output.
    QCOMPARE(KvLoadFixture(*FDb, QStringLiteral("list_follow_fixture.sql")), QString());
    QVERIFY(FTbs.Make(*FDb, FTbs.Name(QStringLiteral("old"))));
    // Roles belong to the whole server, not to one database, so their names carry the run's tag.
    // The order matters: the tests read new as 0 and old as 1.
    FRoles << QStringLiteral("kvl_new_%1").arg(FTbs.Tag()) << QStringLiteral("kvl_old_%1").arg(FTbs.Tag());
    // Just the old role is created here; the new one has to come from the role window.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE ROLE %1").arg(KvTbsIdent(FRoles[1]))), QString());
}

void TestFMainLists::cleanupTestCase()
{
    // The windows work on the test database, so they are stopped before it is destroyed.
    FHost.Stop();
    if (FDb) {
        // The database goes first: PostgreSQL refuses to drop a tablespace that still holds
        // objects, or a role that still owns some.
        FDb.reset();
        FTbs.DropAll(FRoles);
    }
    KvSubFinalize();
}

void TestFMainLists::init()
{
    // The options are global and init runs before every data row, so one row's settings cannot
    // leak into the next.
    KvResetOptions();
    Option.ShowDDL = false;
    Option.UseLowerName = true;
    Option.OpenMode = omDefine;
    // Every kind has its node in the tree.
    for (bool TkvOption::*show : {&TkvOption::ShowTable, &TkvOption::ShowIndex, &TkvOption::ShowView, &TkvOption::ShowFunc,
                                  &TkvOption::ShowTrigger, &TkvOption::ShowSeq, &TkvOption::ShowMView, &TkvOption::ShowConst,
                                  &TkvOption::ShowRule, &TkvOption::ShowAgrg})
        Option.*show = true;
    FHost.Start(*FDb, QStringLiteral("lf"));
    // A failure here makes Qt Test skip the test function, which would otherwise use the null Form
    // in rows().
    QVERIFY(FHost.Form);
}

void TestFMainLists::cleanup()
{
    FHost.Stop();
}

// Each case opens the kind's window, fills in the least it needs and leaves it in window; the
// shared end compiles it. A failed check returns from this helper alone, so a caller that must
// stop has to ask QTest::currentTestFailed().
void TestFMainLists::makeNew(int Kind, const QString &Name)
{
    // Lives until the function returns, so it covers questions asked during opening as well as
    // compiling; the texts it gathers explain a failed compile.
    KvDialogAnswers yes(IDYES);
    KvExecCloser closer;
    TkvObjectRequest r;
    r.ObjectType = Kind;
    r.Schema = QStringLiteral("lf");
    r.OpenMode = omDefine;
    TkvDefineForm *window = nullptr;
    switch (Kind) {
    case otTable: {
        auto *w = TfrmTable::Open(FHost.Form, r);
        QVERIFY(w);
        // Key clicks pass through the widget's keyboard handling, which setText bypasses.
        QTest::keyClicks(w->txtName, Name);
        // The second index is the grid row: both calls fill row 1, giving the table one column "a"
        // of type integer.
        w->grdColumn->SetCells(1, 1, QStringLiteral("a"));
        w->grdColumn->SetCells(2, 1, QStringLiteral("integer"));
        window = w;
        break;
    }
    case otIndex: {
        r.TableName = QStringLiteral("base");
        auto *w = TfrmIndex::Open(FHost.Form, r);
        QVERIFY(w);
        w->txtName->setText(Name);
        // Sets the selection state of every item, so anything selected beforehand is cleared and
        // the insert button acts on column "a" alone.
        for (int i = 0; i < w->lstTabCol->count(); ++i)
            w->lstTabCol->item(i)->setSelected(w->lstTabCol->item(i)->text() == QLatin1String("a"));
        w->btnIns->click();
        window = w;
        break;
    }
    case otConstraint: {
        r.TableName = QStringLiteral("base");
        auto *w = TfrmConst::Open(FHost.Form, r);
        QVERIFY(w);
        w->txtName->setText(Name);
        w->cmbConstType->setCurrentIndex(ckCheck);
        // PostgreSQL checks existing rows when a CHECK constraint is added, so a row of base with
        // a = -1 or less would make this compile fail.
        w->txtCheck->setText(QStringLiteral("a > -1"));
        window = w;
        break;
    }
    case otTrigger: {
        auto *w = TfrmTrigger::Open(FHost.Form, r);
        QVERIFY(w);
        w->txtName->setText(Name);
        w->cmbTableName->setCurrentText(QStringLiteral("base"));
        // click() emits the clicked signal as a user's press does; setChecked() would not.
        // Together the three clicks ask for an AFTER INSERT row trigger.
        w->rdoAfter->click();
        w->chkInsert->click();
        w->chkRow->click();
        w->cmbFncSkm->setCurrentText(QStringLiteral("lf"));
        w->cmbFncNm->setCurrentText(QStringLiteral("trgfn"));
        window = w;
        break;
    }
    case otRule: {
        auto *w = TfrmRule::Open(FHost.Form, r);
        QVERIFY(w);
        w->cmbTable->setCurrentText(QStringLiteral("base"));
        w->txtName->setText(Name);
        window = w;
        break;
    }
    case otSequence: {
        auto *w = TfrmSeq::Open(FHost.Form, r);
        QVERIFY(w);
        QTest::keyClicks(w->txtName, Name);
        window = w;
        break;
    }
    case otView:
    case otMView: {
        // The two windows are different classes, and the conditional operator needs one common
        // type, hence the casts to their shared base.
        TkvViewForm *w = Kind == otView ? static_cast<TkvViewForm *>(TfrmView::Open(FHost.Form, r))
                                        : static_cast<TkvViewForm *>(TfrmMView::Open(FHost.Form, r));
        QVERIFY(w);
        w->txtName->setText(Name);
        // setText does not move the focus, so the leave handler is called by hand. It comes before
        // the next line because that one appends to whatever the source then holds.
        w->txtNameExit(false);
        w->txtSource->setText(w->txtSource->text() + QStringLiteral(" 1 AS x"));
        window = w;
        break;
    }
    case otFunction: {
        r.OpenMode = omSource;
        auto *w = TfrmSource::Open(FHost.Form, r);
        QVERIFY(w);
        w->txtName->setText(Name);
        w->txtNameExit(false);
        // Replaces the whole source. The name is written into the statement again and has to match
        // txtName, as the test looks for it in the list.
        w->txtSource->setText(QStringLiteral("CREATE FUNCTION \"lf\".\"%1\"() RETURNS int LANGUAGE sql AS 'SELECT 2'").arg(Name));
        window = w;
        break;
    }
    case otAggregate: {
        auto *w = TfrmAggregate::Open(FHost.Form, r);
        QVERIFY(w);
        w->txtName->setText(Name);
        w->txtNameExit();
        // int4pl adds two integers, so state and input types are both integer. With no initial
        // value the first non-null input becomes the state, and the aggregate sums its column.
        w->txtSource->setText(QStringLiteral("CREATE AGGREGATE \"lf\".\"%1\"(integer)\n(\n  SFUNC = int4pl\n, STYPE = integer\n)").arg(Name));
        window = w;
        break;
    }
    case otSchema: {
        // A schema lies in no other schema, so the "lf" set above is removed; tablespaces and
        // roles do the same.
        r.Schema.clear();
        auto *w = TfrmSchema::Open(FHost.Form, r);
        QVERIFY(w);
        QTest::keyClicks(w->txtName, Name);
        window = w;
        break;
    }
    case otTablespace: {
        r.Schema.clear();
        auto *w = TfrmTBS::Open(FHost.Form, r);
        QVERIFY(w);
        const QString folder = FTbs.Folder();
        QVERIFY(!folder.isEmpty());
        QTest::keyClicks(w->txtName, Name);
        w->txtDir->setText(folder);
        window = w;
        break;
    }
    case otRole: {
        r.Schema.clear();
        auto *w = TfrmRole::Open(FHost.Form, r);
        QVERIFY(w);
        QTest::keyClicks(w->txtName, Name);
        window = w;
        break;
    }
    default:
        QFAIL("no window for the kind");
    }
    // Proves the window did not open an existing object; the final check relies on this state
    // changing.
    QVERIFY(window->IsNew());
    // The window may delete itself during the compile. QPointer then turns null, where the plain
    // pointer would dangle.
    QPointer<TkvDefineForm> guard(window);
    // Triggering a disabled action does nothing, so without this check the failure would show up
    // later and less clearly.
    QVERIFY(window->actCompile->isEnabled());
    window->actCompile->trigger();
    // A new function or aggregate window closes after its compile; every other one shows the
    // object it made.
    QVERIFY2(!guard || !guard->IsNew(), qPrintable(yes.texts.join(QLatin1Char('\n')) + closer.Log));
}

void TestFMainLists::dropOld(int Kind, const QString &Name)
{
    QString table;
    quint32 oid = 0;
    // PostgreSQL keeps these names unique per table, not per schema, so the name alone does not
    // identify the object.
    if (Kind == otConstraint || Kind == otTrigger || Kind == otRule)
        table = QStringLiteral("base");
    // Functions can be overloaded, so the oid is looked up by full signature: lf.fn_old() for the
    // function, lf.ag_old(integer) for the aggregate.
    if (Kind == otFunction || Kind == otAggregate)
        oid = FDb->scalar(QStringLiteral("SELECT 'lf.%1(%2)'::regprocedure::oid").arg(Name, Kind == otAggregate ? QStringLiteral("integer") : QString()))
                  .toUInt();
    const bool global = Kind == otSchema || Kind == otTablespace || Kind == otRole;
    auto *w = FHost.Open<TkvDefineForm>(Kind, global ? QString() : QStringLiteral("lf"), Name, omDefine, oid, table);
    QVERIFY2(w, qPrintable(Name));
    // DeleteObject() is called directly below and bypasses the action, so its enabled state is
    // checked separately.
    QVERIFY(w->actDelete->isEnabled());
    KvDialogAnswers yes(IDYES);
    QVERIFY2(w->DeleteObject(), qPrintable(yes.texts.join(QLatin1Char('\n'))));
}

void TestFMainLists::listsFollowCompileAndDelete_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("oldName");
    // Whether the window tells the connection windows after a compile and after a delete.
    QTest::addColumn<bool>("afterCompile");
    QTest::addColumn<bool>("afterDelete");
    // True makes the test wait for the list to change; false makes it demand that the reload count
    // stay put. A dropped table therefore expects no message, though a compiled one does.
    QTest::newRow("table") << int(otTable) << "t_new" << "t_old" << true << false;
    QTest::newRow("index") << int(otIndex) << "ix_new" << "ix_old" << true << true;
    QTest::newRow("constraint") << int(otConstraint) << "ck_new" << "ck_old" << true << true;
    QTest::newRow("trigger") << int(otTrigger) << "tr_new" << "tr_old" << true << true;
    QTest::newRow("rule") << int(otRule) << "ru_new" << "ru_old" << true << true;
    QTest::newRow("sequence") << int(otSequence) << "sq_new" << "sq_old" << true << true;
    QTest::newRow("view") << int(otView) << "v_new" << "v_old" << true << true;
    QTest::newRow("materialized view") << int(otMView) << "mv_new" << "mv_old" << true << true;
    QTest::newRow("function") << int(otFunction) << "fn_new" << "fn_old" << true << true;
    QTest::newRow("aggregate") << int(otAggregate) << "ag_new" << "ag_old" << true << false;
    QTest::newRow("schema") << int(otSchema) << "lf_new" << "lf_old" << false << false;
    // Left empty because these names carry the run's tag; the test body fills them in, as it does
    // for the role.
    QTest::newRow("tablespace") << int(otTablespace) << "" << "" << false << false;
    QTest::newRow("role") << int(otRole) << "" << "" << false << false;
}

void TestFMainLists::listsFollowCompileAndDelete()
{
    QFETCH(int, kind);
    QFETCH(QString, newName);
    QFETCH(QString, oldName);
    QFETCH(bool, afterCompile);
    QFETCH(bool, afterDelete);
    if (kind == otTablespace) {
        newName = FTbs.Name(QStringLiteral("new"));
        oldName = FTbs.Name(QStringLiteral("old"));
    } else if (kind == otRole) {
        newName = FRoles[0];
        oldName = FRoles[1];
    }
    // The connection window lists the kind's objects of the schema (a kind the list does not
    // show: the tables), as after the user's click on the tree node.
    const bool listed = kind != otSchema && kind != otTablespace && kind != otRole;
    QVERIFY(FHost.ShowList(QStringLiteral("lf"), GetObjectTypeName(quint8(listed ? kind : otTable))));
    if (listed) {
        // Without this starting state the later checks would prove nothing: the new name could
        // already be listed, or the old one already gone.
        QVERIFY2(rows().contains(oldName), qPrintable(rows().join(',')));
        QVERIFY(!rows().contains(newName));
    }
    ReloadCounter reloads;
    // Installed after ShowList, so reloads caused by setting up the list are not counted.
    FHost.Form->installEventFilter(&reloads);

    makeNew(kind, newName);
    if (QTest::currentTestFailed())
        return;
    if (afterCompile) {
        // Keeps the event loop running while it waits, so messages still queued can arrive and
        // refresh the list.
        QTRY_VERIFY2(rows().contains(newName), qPrintable(rows().join(',')));
        QVERIFY(rows().contains(oldName));
    } else {
        QCOMPARE(reloads.Count, 0);
    }
    // Compiling may already have raised the count. For a table, one message after the compile
    // gives 1 here, and the delete must leave it at 1.
    const int beforeDelete = reloads.Count;

    dropOld(kind, oldName);
    if (QTest::currentTestFailed())
        return;
    if (afterDelete) {
        QTRY_VERIFY2(!rows().contains(oldName), qPrintable(rows().join(',')));
        QVERIFY(rows().contains(newName));
    } else {
        QCOMPARE(reloads.Count, beforeDelete);
    }
    FHost.Form->removeEventFilter(&reloads);
}

void TestFMainLists::everyConnectionWindowIsTold()
{
    // A second connection window on the same database, showing the sequences: it follows a
    // compile made through the first one.
    TfrmObject *first = FHost.Form;
    TfrmObject *second = FHost.Connect(*FDb, QStringLiteral("lf"));
    QVERIFY(second);
    // ShowList and rows() work on FHost.Form, so it points to the second window while that one is
    // prepared, then back to the first so that makeNew opens its window from there.
    FHost.Form = second;
    QVERIFY(FHost.ShowList(QStringLiteral("lf"), GetObjectTypeName(otSequence)));
    QVERIFY(!rows().contains(QStringLiteral("sq_other")));
    FHost.Form = first;
    makeNew(otSequence, QStringLiteral("sq_other"));
    // Reads the second window's list directly, since rows() now looks at the first.
    QTRY_VERIFY(KvListCaptions(second->lstObject).contains(QStringLiteral("sq_other")));
}

KV_TEST_MAIN(TestFMainLists)
#include "test_fmain_lists.moc"
