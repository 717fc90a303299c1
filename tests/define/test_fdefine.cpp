// The base of every definition window, driven through a real window of every registered kind,
// opened through the connection window as the user opens it: the compile's checks of name and
// schema, the name a new object takes when 作成 is pressed with the focus still in the name box,
// a statement the server refuses, a cancelled preview; the delete with its question, its CASCADE
// box, its failure, the list refresh and the close; 終了 closing a window with its frame; and 終了
// of the tool windows; each window's own menu in the main menu bar while it is active.
#include "faggregate.h"
#include "fconst.h"
#include "fddlexec.h"
#include "fddlpreview.h"
#include "fdefine.h"
#include "fexecscr.h"
#include "findex.h"
#include "findexadviser.h"
#include "fmain.h"
#include "fmview.h"
#include "fobject.h"
#include "fsource.h"
#include "fsql.h"
#include "fsqlcatch.h"
#include "fsqlcrud.h"
#include "ftable.h"
#include "ftrigger.h"
#include "fview.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdoc.h"
#include "kvdialogs_testutil.h"
#include "kvexec_testutil.h"
#include "kvgrid.h"
#include "kvmemo.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_types.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QPointer>
#include <QRadioButton>
#include <QThread>
#include <QToolBar>
#include <QTreeWidget>

namespace {

// One kind of definition window and the object of the fixture it is tried on.
struct TKind {
    int Type = 0;
    QString Fixture;     // the fixture's object of the kind (schema kd)
    QString Table;       // the table of a constraint or trigger
    QString Args;        // the argument types of a routine or aggregate
    QString Drop;        // a statement that drops the fixture's object
    bool Cascade = false;    // the delete offers "CASCADE オプション"
    bool ExecWindow = false; // the compile previews its statements and runs them in the execution window
    bool Stays = false;      // the window stays on the object it made
};

const QMap<QString, TKind> &kinds()
{
    static const QMap<QString, TKind> all{
        {QStringLiteral("table"), {otTable, "gone_table", {}, {}, "DROP TABLE kd.gone_table", true, true, true}},
        {QStringLiteral("index"), {otIndex, "gone_ix", {}, {}, "DROP INDEX kd.gone_ix", false, true, true}},
        {QStringLiteral("constraint"),
         {otConstraint, "gone_ck", "items", {}, "ALTER TABLE kd.items DROP CONSTRAINT gone_ck", false, true, true}},
        {QStringLiteral("trigger"), {otTrigger, "gone_trg", "items", {}, "DROP TRIGGER gone_trg ON kd.items", true, true, true}},
        {QStringLiteral("view"), {otView, "gone_view", {}, {}, "DROP VIEW kd.gone_view", false, true, true}},
        {QStringLiteral("materialized view"),
         {otMView, "gone_mview", {}, {}, "DROP MATERIALIZED VIEW kd.gone_mview", true, false, true}},
        {QStringLiteral("function"), {otFunction, "gone_fn", {}, "integer", "DROP FUNCTION kd.gone_fn(integer)", true, false, false}},
        {QStringLiteral("procedure"),
         {otProcedure, "gone_proc", {}, "integer", "DROP PROCEDURE kd.gone_proc(integer)", true, false, false}},
        {QStringLiteral("type"), {otType, "gone_type", {}, {}, "DROP TYPE kd.gone_type", true, false, true}},
        {QStringLiteral("aggregate"),
         {otAggregate, "gone_agg", {}, "integer", "DROP AGGREGATE kd.gone_agg(integer)", true, false, false}},
    };
    return all;
}

// The kinds whose new object is written as a text on the source page.
bool isText(int Type)
{
    return Type == otView || Type == otMView || Type == otFunction || Type == otProcedure || Type == otType ||
           Type == otAggregate;
}

// The text of a new object kd.Name of a text kind, the names written as the windows write them;
// Broken: one the server refuses.
QString sourceText(int Type, const QString &Name, bool Broken)
{
    const QString sn = QuoteIdent(QStringLiteral("kd")) + QLatin1Char('.') + QuoteIdent(Name);
    switch (Type) {
    case otView:
        return QStringLiteral("CREATE VIEW ") + sn + QStringLiteral(" AS\nSELECT ") +
               (Broken ? QStringLiteral("no_such_column") : QStringLiteral("id")) + QStringLiteral(" FROM kd.items");
    case otMView:
        return QStringLiteral("CREATE MATERIALIZED VIEW ") + sn + QStringLiteral("\nAS SELECT ") +
               (Broken ? QStringLiteral("no_such_column") : QStringLiteral("id")) + QStringLiteral(" FROM kd.items");
    case otFunction:
        return QStringLiteral("CREATE FUNCTION ") + sn + QStringLiteral("(integer) RETURNS integer\nLANGUAGE sql AS 'SELECT ") +
               (Broken ? QStringLiteral("no_such_column") : QStringLiteral("$1")) + QLatin1Char('\'');
    case otProcedure:
        return QStringLiteral("CREATE PROCEDURE ") + sn + QStringLiteral("(integer)\nLANGUAGE sql AS 'SELECT ") +
               (Broken ? QStringLiteral("no_such_column") : QStringLiteral("$1")) + QLatin1Char('\'');
    case otType:
        return QStringLiteral("CREATE TYPE ") + sn + QStringLiteral(" AS (a ") +
               (Broken ? QStringLiteral("no_such_type") : QStringLiteral("integer")) + QLatin1Char(')');
    case otAggregate:
        return QStringLiteral("CREATE AGGREGATE ") + sn + QStringLiteral("(integer) (SFUNC = ") +
               (Broken ? QStringLiteral("kd.no_such_function") : QStringLiteral("kd.int_add")) +
               QStringLiteral(", STYPE = bigint, INITCOND = '0')");
    default:
        return QString();
    }
}

void kindRows()
{
    QTest::addColumn<QString>("kind");
    for (const QString &k : kinds().keys())
        QTest::newRow(qPrintable(k)) << k;
}

} // namespace

class TestFDefine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void compileChecksNameAndSchema_data() { kindRows(); }
    void compileChecksNameAndSchema();
    void newObjectTakesTheTypedName_data() { kindRows(); }
    void newObjectTakesTheTypedName();
    void refusedStatementKeepsTheNewWindow_data() { kindRows(); }
    void refusedStatementKeepsTheNewWindow();
    void cancelledPreviewRunsNothing_data() { kindRows(); }
    void cancelledPreviewRunsNothing();
    void deleteAsksDropsRefreshesAndCloses_data() { kindRows(); }
    void deleteAsksDropsRefreshesAndCloses();
    void failedDropKeepsTheWindow_data() { kindRows(); }
    void failedDropKeepsTheWindow();
    void exitClosesTheFrame_data() { kindRows(); }
    void exitClosesTheFrame();
    void lostSessionCommandsEndInAMessage_data() { kindRows(); }
    void lostSessionCommandsEndInAMessage();
    void toolWindowExitLeavesNoFrame_data();
    void toolWindowExitLeavesNoFrame();
    void windowMenuInMainMenuBar_data();
    void windowMenuInMainMenuBar();
    void nameBarShowsNamesAsTheyAre_data();
    void nameBarShowsNamesAsTheyAre();
    void secondOpenBringsTheSameWindow_data();
    void secondOpenBringsTheSameWindow();

private:
    const TKind &kind() const;
    TkvDefineForm *openNew(const TKind &K);
    TkvDefineForm *openFixture(const TKind &K);
    // What the user does for a new object: writes its definition and types its name into the name
    // box, where the focus stays. A kind written as a text takes its template from a first name,
    // left once; the text is then written and the name typed again. Broken: a definition the
    // server refuses.
    void makeNew(TkvDefineForm *W, const TKind &K, const QString &Name, bool Broken);
    // The definition alone, as the user writes it; a text names the object TextName.
    void writeDefinition(TkvDefineForm *W, const TKind &K, const QString &TextName, bool Broken);
    void typeName(TkvDefineForm *W, const QString &Name);
    // Whether schema kd holds an object of the kind with that name.
    bool exists(const TKind &K, const QString &Name) const;
    // Every object of schema kd, for "nothing changed".
    QString snapshot() const;
    // Fills the connection window's list with the kind's objects of schema kd.
    void showKind(const TKind &K);
    bool listed(const QString &Name) const;
    // Ends the connection window's session from the test's own connection.
    void loseSession();
    void screenshot(const QString &Name) const;

    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
    std::unique_ptr<KvExecCloser> FCloser;
    int FPreviews = 0, FExecWindows = 0;
    int FPreviewAnswer = QDialog::Accepted;
};

void TestFDefine::initTestCase()
{
    KvSubInitialize();
    KvRegisterTableWindow();
    KvRegisterIndexWindow();
    KvRegisterConstWindow();
    KvRegisterTriggerWindow();
    KvRegisterViewWindow();
    KvRegisterMViewWindow();
    KvRegisterSourceWindow();
    KvRegisterAggregateWindow();
    TfrmSQL::Register();
    KvRegisterScriptWindow();
    TfrmIndexAdviser::Register();
    KvRegisterSQLCatchWindow();
    KvRegisterSQLCRUDWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("fdefine"));
    KV_REQUIRE_DB(*FDb);
}

void TestFDefine::cleanupTestCase()
{
    FDb.reset();
    KvSubFinalize();
}

void TestFDefine::init()
{
    KvResetOptions();
    QCOMPARE(KvLoadFixture(*FDb, QStringLiteral("define_fixture.sql")), QString());
    FHost.Start(*FDb, QStringLiteral("kd"), QSize(1200, 800));
    QVERIFY(FHost.Form);
    FHost.Main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FHost.Main.get()));
    // After the main window has read the settings: every compile that previews shows it.
    Option.ShowDDL = true;
    Option.CloseDDL = true;
    FPreviews = FExecWindows = 0;
    FPreviewAnswer = QDialog::Accepted;
    TfrmDDLPreview::ExecHook() = [this](TfrmDDLPreview *) {
        ++FPreviews;
        return FPreviewAnswer;
    };
    TfrmDDLExec::CreateHook() = [this](TfrmDDLExec *) { ++FExecWindows; };
    FCloser = std::make_unique<KvExecCloser>();
}

void TestFDefine::cleanup()
{
    FCloser.reset();
    TfrmDDLPreview::ExecHook() = nullptr;
    TfrmDDLExec::CreateHook() = nullptr;
    FHost.Stop();
}

const TKind &TestFDefine::kind() const
{
    static const TKind none;
    const QString name = QTest::currentDataTag();
    return kinds().contains(name) ? kinds().find(name).value() : none;
}

TkvDefineForm *TestFDefine::openNew(const TKind &K)
{
    return FHost.Open<TkvDefineForm>(K.Type, QStringLiteral("kd"), QString(), isText(K.Type) ? omSource : omDefine, 0, K.Table);
}

TkvDefineForm *TestFDefine::openFixture(const TKind &K)
{
    const quint32 oid = K.Args.isEmpty() ? 0
                                         : FDb->scalar(QStringLiteral("SELECT 'kd.%1(%2)'::regprocedure::oid").arg(K.Fixture, K.Args)).toUInt();
    return FHost.Open<TkvDefineForm>(K.Type, QStringLiteral("kd"), K.Fixture, omDefine, oid, K.Table);
}

void TestFDefine::typeName(TkvDefineForm *W, const QString &Name)
{
    W->txtName->setFocus();
    W->txtName->selectAll();
    QTest::keyClicks(W->txtName, Name);
}

void TestFDefine::makeNew(TkvDefineForm *W, const TKind &K, const QString &Name, bool Broken)
{
    if (isText(K.Type)) {
        typeName(W, QStringLiteral("first_name"));
        W->SourceEditor()->setFocus(); // the name box is left: the kind's template
        QVERIFY2(W->txtSource->text().contains(QStringLiteral("first_name")), qPrintable(W->txtSource->text()));
    }
    writeDefinition(W, K, QStringLiteral("first_name"), Broken);
    if (QTest::currentTestFailed())
        return;
    typeName(W, Name);
    QCOMPARE(W->txtName->text(), Name);
    QCOMPARE(W->focusWidget(), static_cast<QWidget *>(W->txtName));
}

void TestFDefine::writeDefinition(TkvDefineForm *W, const TKind &K, const QString &TextName, bool Broken)
{
    if (isText(K.Type)) {
        W->SourceEditor()->setText(sourceText(K.Type, TextName, Broken));
    } else {
        switch (K.Type) {
        case otTable: {
            auto *t = qobject_cast<TfrmTable *>(W);
            QVERIFY(t);
            t->grdColumn->SetEditText(1, 1, QStringLiteral("id"));
            t->grdColumn->SetEditText(2, 1, Broken ? QStringLiteral("no_such_type") : QStringLiteral("integer"));
            break;
        }
        case otIndex: {
            auto *x = qobject_cast<TfrmIndex *>(W);
            QVERIFY(x);
            x->cmbTableName->setCurrentText(QStringLiteral("items"));
            x->cmbIndexType->setCurrentIndex(1); // an expression
            x->txtFunc->setText(Broken ? QStringLiteral("(no_such_column + 1)") : QStringLiteral("(qty + 1)"));
            break;
        }
        case otConstraint: {
            auto *c = qobject_cast<TfrmConst *>(W);
            QVERIFY(c);
            QCOMPARE(c->cmbTableName->currentText(), QStringLiteral("items"));
            c->cmbConstType->setCurrentIndex(ckCheck);
            c->txtCheck->setText(Broken ? QStringLiteral("no_such_column > 0") : QStringLiteral("qty > 0"));
            break;
        }
        case otTrigger: {
            auto *t = qobject_cast<TfrmTrigger *>(W);
            QVERIFY(t);
            t->cmbTableName->setCurrentText(QStringLiteral("items"));
            t->rdoAfter->click();
            t->chkInsert->click();
            t->chkRow->click();
            t->cmbFncSkm->setCurrentText(QStringLiteral("kd"));
            t->cmbFncNm->setCurrentText(Broken ? QStringLiteral("no_such_function") : QStringLiteral("trgfn"));
            break;
        }
        default:
            QFAIL("a kind without a definition for the test");
        }
    }
    QVERIFY(W->Modified());
}

bool TestFDefine::exists(const TKind &K, const QString &Name) const
{
    QString sql;
    switch (K.Type) {
    case otConstraint: sql = QStringLiteral("SELECT count(*) FROM pg_constraint WHERE connamespace = 'kd'::regnamespace AND conname = %1"); break;
    case otTrigger:
        sql = QStringLiteral("SELECT count(*) FROM pg_trigger T JOIN pg_class C ON C.oid = T.tgrelid "
                             "WHERE C.relnamespace = 'kd'::regnamespace AND T.tgname = %1");
        break;
    case otFunction:
    case otProcedure:
    case otAggregate: sql = QStringLiteral("SELECT count(*) FROM pg_proc WHERE pronamespace = 'kd'::regnamespace AND proname = %1"); break;
    case otType: sql = QStringLiteral("SELECT count(*) FROM pg_type WHERE typnamespace = 'kd'::regnamespace AND typname = %1"); break;
    default: sql = QStringLiteral("SELECT count(*) FROM pg_class WHERE relnamespace = 'kd'::regnamespace AND relname = %1"); break;
    }
    return FDb->scalar(sql.arg(QuoteLiteral(Name))).toInt() > 0;
}

QString TestFDefine::snapshot() const
{
    return FDb->scalar(QStringLiteral(
        "SELECT concat_ws(' | ',"
        " (SELECT string_agg(relname || ':' || relkind, ',' ORDER BY relname) FROM pg_class WHERE relnamespace = 'kd'::regnamespace),"
        " (SELECT string_agg(oid::regprocedure::text, ',' ORDER BY oid::regprocedure::text) FROM pg_proc"
        "  WHERE pronamespace = 'kd'::regnamespace),"
        " (SELECT string_agg(typname, ',' ORDER BY typname) FROM pg_type WHERE typnamespace = 'kd'::regnamespace),"
        " (SELECT string_agg(conname, ',' ORDER BY conname) FROM pg_constraint WHERE connamespace = 'kd'::regnamespace),"
        " (SELECT string_agg(T.tgname, ',' ORDER BY T.tgname) FROM pg_trigger T JOIN pg_class C ON C.oid = T.tgrelid"
        "  WHERE C.relnamespace = 'kd'::regnamespace AND NOT T.tgisinternal))"));
}

void TestFDefine::showKind(const TKind &K)
{
    QTreeWidgetItem *node = KvChildNode(KvChildNode(FHost.Form->lstTree->topLevelItem(0), QStringLiteral("kd")),
                                        GetObjectTypeName(K.Type));
    QVERIFY2(node, qPrintable(GetObjectTypeName(K.Type)));
    QVERIFY(KvShowTreeNode(FHost.Form, node));
}

bool TestFDefine::listed(const QString &Name) const
{
    return KvListCaptions(FHost.Form->lstObject).contains(Name);
}

void TestFDefine::screenshot(const QString &Name) const
{
    const QString dir = qEnvironmentVariable("KV_TEST_SCREENSHOTS");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QCoreApplication::processEvents();
    QVERIFY(FHost.Main->grab().save(dir + QLatin1Char('/') + Name + QStringLiteral(".png")));
}

// ---------------------------------------------------------------------------------------------

void TestFDefine::compileChecksNameAndSchema()
{
    const TKind &k = kind();
    TkvDefineForm *w = openNew(k);
    QVERIFY(w);
    QVERIFY(w->IsNew());
    // A definition without a name.
    writeDefinition(w, k, QStringLiteral("named"), false);
    if (QTest::currentTestFailed())
        return;
    const QString before = snapshot();
    {
        KvDialogAnswers shown;
        QVERIFY(w->actCompile->isEnabled());
        w->actCompile->trigger();
        QCOMPARE(shown.texts, QStringList{TkvDefineForm::NoNameText()});
        QCOMPARE(w->focusWidget(), static_cast<QWidget *>(w->txtName));
    }
    typeName(w, QStringLiteral("named"));
    w->cmbSchema->lineEdit()->clear();
    {
        KvDialogAnswers shown;
        w->actCompile->trigger();
        QCOMPARE(shown.texts, QStringList{TkvDefineForm::NoSchemaText()});
        QWidget *focus = w->focusWidget();
        QVERIFY2(focus == w->cmbSchema || w->cmbSchema->isAncestorOf(focus), qPrintable(focus ? focus->objectName() : QString()));
    }
    // Nothing was shown, run or made, and the window still describes a new object.
    QCOMPARE(FPreviews, 0);
    QCOMPARE(FExecWindows, 0);
    QCOMPARE(snapshot(), before);
    QVERIFY(w->IsNew());
    QVERIFY(w->ObjectName().isEmpty());
}

void TestFDefine::newObjectTakesTheTypedName()
{
    const TKind &k = kind();
    QPointer<TkvDefineForm> w = openNew(k);
    QVERIFY(w);
    QPointer<QMdiSubWindow> frame = FHost.Main->SubWindowOf(w);
    QVERIFY(frame);
    makeNew(w, k, QStringLiteral("typed_name"), false);
    if (QTest::currentTestFailed())
        return;
    KvDialogAnswers answers(IDYES);
    w->actCompile->trigger();
    QVERIFY2(exists(k, QStringLiteral("typed_name")), qPrintable(answers.texts.join(QLatin1Char('|')) + FCloser->Log));
    QVERIFY(!exists(k, QStringLiteral("first_name")));
    QCOMPARE(FPreviews, k.ExecWindow ? 1 : 0);
    QCOMPARE(FExecWindows, k.ExecWindow ? 1 : 0);
    // Every compile says it succeeded, with or without the execution window.
    QCOMPARE(answers.texts, QStringList{QStringLiteral("コンパイルは正常に終了しました。")});
    if (k.Stays) {
        QVERIFY(w);
        QVERIFY(!w->IsNew());
        QCOMPARE(w->ObjectName(), QStringLiteral("typed_name"));
        QVERIFY(!w->Modified());
        QVERIFY2(w->windowTitle().contains(QStringLiteral(".typed_name @ ")), qPrintable(w->windowTitle()));
        QCOMPARE(frame->windowTitle(), w->windowTitle());
        if (k.Type == otView || k.Type == otTable)
            screenshot(QStringLiteral("define-compiled-") + QString(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
    } else {
        // A window that cannot show what its text made closes with its frame.
        QTRY_VERIFY(!w);
        QTRY_VERIFY(!frame);
    }
}

void TestFDefine::refusedStatementKeepsTheNewWindow()
{
    const TKind &k = kind();
    QPointer<TkvDefineForm> w = openNew(k);
    QVERIFY(w);
    makeNew(w, k, QStringLiteral("typed_name"), true);
    if (QTest::currentTestFailed())
        return;
    const QString before = snapshot();
    const QString caption = w->windowTitle();
    KvDialogAnswers answers(IDYES); // the stopped run is ended
    w->actCompile->trigger();
    // Nothing was committed, and the window keeps the edits of a new object without a name.
    QCOMPARE(snapshot(), before);
    QVERIFY(w);
    QVERIFY(w->IsNew());
    QVERIFY(w->ObjectName().isEmpty());
    QVERIFY(w->Modified());
    QCOMPARE(w->windowTitle(), caption);
    QVERIFY(caption.endsWith(QStringLiteral(" - 新規")));
    QCOMPARE(w->txtName->text(), QStringLiteral("typed_name"));
    // The failure was said: in the execution window's log, or in a message.
    QVERIFY(!answers.texts.contains(QStringLiteral("コンパイルは正常に終了しました。")));
    if (k.ExecWindow)
        QVERIFY2(FCloser->Log.contains(QStringLiteral("《エラー》")), qPrintable(FCloser->Log));
    else
        QVERIFY2(answers.texts.size() == 1 && answers.texts[0].contains(QStringLiteral("no_such")),
                 qPrintable(answers.texts.join(QLatin1Char('|'))));
}

void TestFDefine::cancelledPreviewRunsNothing()
{
    const TKind &k = kind();
    FPreviewAnswer = QDialog::Rejected;
    QPointer<TkvDefineForm> w = openNew(k);
    QVERIFY(w);
    makeNew(w, k, QStringLiteral("typed_name"), false);
    if (QTest::currentTestFailed())
        return;
    const QString before = snapshot();
    KvDialogAnswers answers(IDYES);
    w->actCompile->trigger();
    if (k.ExecWindow) {
        QCOMPARE(FPreviews, 1);
        QCOMPARE(FExecWindows, 0);
        QVERIFY(answers.texts.isEmpty());
        QCOMPARE(snapshot(), before);
        QVERIFY(w);
        QVERIFY(w->IsNew());
        QVERIFY(w->ObjectName().isEmpty());
        QVERIFY(w->Modified());
    } else {
        // A kind that runs its text at once shows no preview to cancel: the object is made.
        QCOMPARE(FPreviews, 0);
        QVERIFY(exists(k, QStringLiteral("typed_name")));
    }
}

void TestFDefine::deleteAsksDropsRefreshesAndCloses()
{
    const TKind &k = kind();
    showKind(k);
    QVERIFY2(listed(k.Fixture), qPrintable(KvListCaptions(FHost.Form->lstObject).join(QLatin1Char(','))));
    QPointer<TkvDefineForm> w = openFixture(k);
    QVERIFY(w);
    QVERIFY(!w->IsNew());
    QVERIFY(w->actDelete->isEnabled());
    QPointer<QMdiSubWindow> frame = FHost.Main->SubWindowOf(w);
    QVERIFY(frame);
    const int frames = FHost.Frames();
    const bool tellsLists = w->TellsListsAfterDelete();
    {
        KvDialogAnswers no(IDNO);
        w->actDelete->trigger();
        QCOMPARE(no.texts, QStringList{QStringLiteral("オブジェクトを削除しますか？")});
        QCOMPARE(no.options(), k.Cascade ? QStringList{QStringLiteral("CASCADE オプション")} : QStringList());
    }
    QVERIFY(exists(k, k.Fixture));
    QVERIFY(w);
    QVERIFY(frame);
    {
        KvDialogAnswers yes(IDYES);
        w->actDelete->trigger();
        QCOMPARE(yes.texts, (QStringList{QStringLiteral("オブジェクトを削除しますか？"), QStringLiteral("オブジェクトが削除されました。")}));
    }
    QVERIFY(!exists(k, k.Fixture));
    QTRY_VERIFY(!w);
    QTRY_VERIFY(!frame);
    QCOMPARE(FHost.Frames(), frames - 1);
    // The windows that tell the lists after a delete leave them without the object at once;
    // the table and aggregate windows tell nobody, and the list learns it when it is read again.
    if (tellsLists) {
        QVERIFY2(!listed(k.Fixture), qPrintable(KvListCaptions(FHost.Form->lstObject).join(QLatin1Char(','))));
    } else {
        QVERIFY(listed(k.Fixture));
        showKind(k);
        QVERIFY2(!listed(k.Fixture), qPrintable(KvListCaptions(FHost.Form->lstObject).join(QLatin1Char(','))));
    }
}

void TestFDefine::failedDropKeepsTheWindow()
{
    const TKind &k = kind();
    QPointer<TkvDefineForm> w = openFixture(k);
    QVERIFY(w);
    QPointer<QMdiSubWindow> frame = FHost.Main->SubWindowOf(w);
    const int frames = FHost.Frames();
    // Another session drops the object while the window shows it.
    QCOMPARE(FDb->exec(k.Drop), QString());
    KvDialogAnswers yes(IDYES);
    w->actDelete->trigger();
    QCOMPARE(yes.texts.size(), 2);
    QCOMPARE(yes.texts[0], QStringLiteral("オブジェクトを削除しますか？"));
    QVERIFY2(yes.texts[1].contains(k.Fixture), qPrintable(yes.texts[1]));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(w);
    QVERIFY(frame);
    QCOMPARE(FHost.Frames(), frames);
}

void TestFDefine::exitClosesTheFrame()
{
    const TKind &k = kind();
    QPointer<TkvDefineForm> w = openFixture(k);
    QVERIFY(w);
    QPointer<QMdiSubWindow> frame = FHost.Main->SubWindowOf(w);
    QVERIFY(frame);
    const int frames = FHost.Frames();
    QCOMPARE(w->actExit->text(), QStringLiteral("終了(&X)"));
    // A window with changes asks first; Cancel keeps it in its frame.
    w->SetModified(true);
    {
        KvDialogAnswers cancel(IDCANCEL);
        w->actExit->trigger();
        QCOMPARE(cancel.texts, QStringList{QStringLiteral("情報が変更されています。コンパイルしますか？")});
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(w);
    QVERIFY(frame);
    QCOMPARE(FHost.Frames(), frames);
    // No: the window closes unchanged, and its frame with it.
    {
        KvDialogAnswers no(IDNO);
        w->actExit->trigger();
    }
    QTRY_VERIFY(!w);
    QTRY_VERIFY(!frame);
    QCOMPARE(FHost.Frames(), frames - 1);
    QVERIFY(exists(k, k.Fixture));
}

void TestFDefine::loseSession()
{
    const int pid = FHost.Form->MYSID;
    QVERIFY(pid > 0);
    // The server ends the session before it answers (the window's events do not run meanwhile).
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT pg_terminate_backend(%1, 120000)").arg(pid)), QStringLiteral("t"));
}

// The window's session ends under it (the server restarted, say): 作成 of a changed window, every
// other command of the window and every page change end in a message; no failure leaves the
// command (an exception out of a slot would end the test), and the window stays.
void TestFDefine::lostSessionCommandsEndInAMessage()
{
    const TKind &k = kind();
    QPointer<TkvDefineForm> w = openFixture(k);
    QVERIFY(w);
    // A change the compile has to write; for the table one that makes it ask whether the table
    // must be made anew (its storage page never shown).
    if (k.Type == otTable) {
        auto *t = qobject_cast<TfrmTable *>(w.data());
        QVERIFY(t);
        t->grdColumn->SetEditText(1, 1, QStringLiteral("renamed"));
    } else if (isText(k.Type)) {
        w->SourceEditor()->append(QStringLiteral("\n"));
    } else {
        writeDefinition(w, k, k.Fixture, false);
    }
    w->SetModified(true);
    w->RefreshCommands();
    QVERIFY(w->actCompile->isEnabled());
    // Questions are answered No (the offer to log on again included), messages OK; a dialog of
    // a command (print, save, preview) is closed as it shows.
    KvDialogAnswers answers(IDNO);
    KvModalCloser closer;
    loseSession();

    w->actCompile->trigger();
    QVERIFY(w);

    QList<QPointer<QAction>> actions;
    for (QAction *a : w->findChildren<QAction *>())
        if (a != w->actExit && !a->menu())
            actions << a;
    for (const QPointer<QAction> &a : std::as_const(actions)) {
        if (!w)
            break;
        if (a && a->isEnabled())
            a->trigger();
    }
    QVERIFY(w);
    for (int i = 0; w && i < w->pagObject->count(); ++i)
        w->pagObject->setCurrentIndex(i);
    QVERIFY(w);
    // The loss was said, and logging on again offered.
    QTRY_VERIFY_WITH_TIMEOUT(answers.shown(QStringLiteral("同じ設定で再接続しますか？")), 10000);
    QVERIFY2(answers.shown(QStringLiteral("データベースとの接続が切断され")), qPrintable(answers.texts.join(QLatin1Char('|'))));
    w->SetModified(false);
    w->actExit->trigger();
    QTRY_VERIFY(!w);
}

void TestFDefine::toolWindowExitLeavesNoFrame_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("SQL") << "actViewSQL";
    QTest::newRow("script") << "actViewScript";
    QTest::newRow("index adviser") << "actToolIndexAdviser";
    QTest::newRow("statement capture") << "actViewSQLCatch";
    QTest::newRow("access matrix") << "actViewSQLCRUD";
}

void TestFDefine::toolWindowExitLeavesNoFrame()
{
    QFETCH(QString, command);
    KvDialogAnswers unexpected;
    const int frames = FHost.Frames();
    QVERIFY(KvRunWindowCommand(command, FHost.Form));
    QCOMPARE(FHost.Frames(), frames + 1);
    QPointer<QMdiSubWindow> frame = FHost.Main->mdiArea->subWindowList(QMdiArea::CreationOrder).last();
    QVERIFY(frame);
    QPointer<QWidget> w = frame->widget();
    QVERIFY(w);
    QVERIFY(w != FHost.Form);
    auto *exit = w->findChild<QAction *>(QStringLiteral("actExit"));
    QVERIFY(exit);
    QCOMPARE(exit->text(), QStringLiteral("終了(&X)"));
    exit->trigger();
    QTRY_VERIFY(!frame);
    QVERIFY(!w);
    QCOMPARE(FHost.Frames(), frames);
    QVERIFY2(unexpected.texts.isEmpty(), qPrintable(unexpected.texts.join(QLatin1Char('|'))));
    screenshot(QStringLiteral("define-exit-") + QString(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
}

void TestFDefine::windowMenuInMainMenuBar_data()
{
    // How the window opens (a kind of the fixture, or a main-window command), its menu's caption
    // (none: the window has no menu of its own) and the menu's items ("-" a separator).
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("items");
    const QString compile = QStringLiteral("作成(&C)"), drop = QStringLiteral("削除(&D)"), sep = QStringLiteral("-"),
                  print = QStringLiteral("印刷(&P)"), save = QStringLiteral("ファイル保存(&S)"),
                  generate = QStringLiteral("生成(&W)");
    QTest::newRow("table") << "table" << "TABLE(&O)" << QStringList{compile, drop, generate, sep, print};
    QTest::newRow("index") << "index" << "INDEX(&O)" << QStringList{compile, drop, sep, print, save};
    QTest::newRow("constraint") << "constraint" << "CONSTRAINT(&O)" << QStringList{compile, drop};
    QTest::newRow("trigger") << "trigger" << "TRIGGER(&O)" << QStringList{compile, drop};
    QTest::newRow("view") << "view" << "VIEW(&O)" << QStringList{compile, drop, generate, sep, print, save};
    QTest::newRow("materialized view") << "materialized view" << "MATERIALIZED VIEW(&O)" << QStringList{compile, drop};
    QTest::newRow("function") << "function" << "FUNCTION(&O)" << QStringList{compile, drop, sep, print, save};
    QTest::newRow("procedure") << "procedure" << "PROCEDURE(&O)" << QStringList{compile, drop, sep, print, save};
    QTest::newRow("type") << "type" << "TYPE(&O)" << QStringList{compile, drop, sep, print, save};
    QTest::newRow("aggregate") << "aggregate" << "AGGREGATE(&O)" << QStringList{compile, drop};
    QTest::newRow("SQL") << "actViewSQL" << "SQL実行(&O)"
                         << QStringList{QStringLiteral("実行(&E)"), sep, QStringLiteral("前(&P)"), QStringLiteral("次(&N)"),
                                        QStringLiteral("履歴(&L)"), sep, QStringLiteral("開く(&O)"), QStringLiteral("保存(&S)")};
    QTest::newRow("script") << "actViewScript" << "スクリプト実行(&O)" << QStringList{QStringLiteral("実行(&E)")};
    QTest::newRow("statement capture") << "actViewSQLCatch" << "SQLキャッチ(&O)"
                                       << QStringList{QStringLiteral("表示(&V)"), QStringLiteral("クリア(&C)"), sep,
                                                      QStringLiteral("Excel出力"), QStringLiteral("クリップボード出力")};
    QTest::newRow("access matrix") << "actViewSQLCRUD" << "テーブルアクセス表(&O)"
                                   << QStringList{QStringLiteral("表示(&V)"), QStringLiteral("クリア(&D)"), sep,
                                                  QStringLiteral("Excel出力"), QStringLiteral("クリップボード出力")};
    QTest::newRow("index adviser") << "actToolIndexAdviser" << QString() << QStringList();
}

void TestFDefine::windowMenuInMainMenuBar()
{
    QFETCH(QString, open);
    QFETCH(QString, caption);
    QFETCH(QStringList, items);
    KvDialogAnswers unexpected;
    TfrmMain *m = FHost.Main.get();
    QMdiArea *area = m->mdiArea;
    // The window, opened as the user opens it.
    QPointer<TkvForm> w;
    if (kinds().contains(open)) {
        w = openFixture(kinds()[open]);
    } else {
        QVERIFY(KvRunWindowCommand(open, FHost.Form));
        w = qobject_cast<TkvForm *>(area->subWindowList(QMdiArea::CreationOrder).last()->widget());
    }
    QVERIFY(w);
    const auto titles = [m] {
        QStringList t;
        for (QAction *a : m->menuBar()->actions())
            t << a->text();
        return t;
    };
    const QStringList plain = [&] {
        QStringList t = titles();
        t.removeAll(caption);
        t.removeAll(QStringLiteral("オブジェクトリスト(&O)"));
        return t;
    }();

    area->setActiveSubWindow(m->SubWindowOf(w));
    QTRY_VERIFY(w->IsActiveChild());
    QMenu *menu = w->FormMenu();
    if (caption.isEmpty()) {
        QVERIFY(!menu);
        QTRY_VERIFY(!m->MergedMenu());
        QCOMPARE(titles(), plain);
    } else {
        QVERIFY(menu);
        QTRY_COMPARE(m->MergedMenu(), menu);
        QCOMPARE(menu->title(), caption);
        // Once, between 編集 and 表示, and nowhere inside the window.
        const QStringList t = titles();
        QCOMPARE(t.count(caption), 1);
        QCOMPARE(t.indexOf(caption), t.indexOf(QStringLiteral("編集(&E)")) + 1);
        QCOMPARE(t.indexOf(caption) + 1, t.indexOf(QStringLiteral("表示(&V)")));
        QVERIFY(!w->findChild<QMenuBar *>());
        QStringList captions;
        for (QAction *a : menu->actions()) {
            captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
            // Every item is the window's own command, so it is enabled as the tool bar shows it.
            if (a->isSeparator())
                continue;
            bool owned = false;
            for (QObject *o = a->parent(); o && !owned; o = o->parent())
                owned = o == w;
            QVERIFY2(owned, qPrintable(a->text()));
        }
        // Report definitions that other tests of the run saved add their items after a separator.
        const QStringList reports = captions.mid(items.size());
        QCOMPARE(captions.mid(0, items.size()), items);
        if (!reports.isEmpty()) {
            QCOMPARE(reports.first(), QStringLiteral("-"));
            const QStringList defined = KvDocItems(TkvDocKind::XlsDef);
            for (const QString &r : reports.mid(1))
                QVERIFY2(defined.contains(r), qPrintable(r));
        }
        const QString dir = qEnvironmentVariable("KV_TEST_SCREENSHOTS");
        if (!dir.isEmpty() && QGuiApplication::platformName() == QLatin1String("xcb")) {
            // The menu dropped down from the main menu bar, as the user sees it.
            QDir().mkpath(dir);
            m->menuBar()->setActiveAction(menu->menuAction());
            QTRY_VERIFY(menu->isVisible());
            // A picture of the screen: the menu is mapped and its painting has reached the screen.
            QVERIFY(QTest::qWaitForWindowExposed(menu));
            QCoreApplication::processEvents();
            QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(
                dir + QStringLiteral("/menu-") + QString(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')) +
                QStringLiteral(".png")));
            menu->hide();
        }
    }

    // The connection window active: its own menu in place of the window's.
    area->setActiveSubWindow(m->SubWindowOf(FHost.Form));
    QTRY_VERIFY(!w->IsActiveChild());
    QTRY_COMPARE(m->MergedMenu(), FHost.Form->mnuObject);
    if (menu)
        QVERIFY(!m->menuBar()->actions().contains(menu->menuAction()));
    QVERIFY(!titles().contains(caption) || caption.isEmpty());
    // Active again, then closed: the menu goes with the window.
    area->setActiveSubWindow(m->SubWindowOf(w));
    QTRY_COMPARE(m->MergedMenu(), menu);
    w->SetModified(false);
    QVERIFY(w->CloseWindow());
    QTRY_VERIFY(!w);
    QTRY_COMPARE(m->MergedMenu(), FHost.Form->mnuObject);
    QCOMPARE(titles().count(QStringLiteral("オブジェクトリスト(&O)")), 1);
    if (!caption.isEmpty())
        QVERIFY(!titles().contains(caption));
    QVERIFY2(unexpected.texts.isEmpty(), qPrintable(unexpected.texts.join(QLatin1Char('|'))));
}

void TestFDefine::nameBarShowsNamesAsTheyAre_data()
{
    QTest::addColumn<bool>("upperNames"); // the option that allows upper-case names (on by default)
    QTest::addColumn<QString>("schema");   // what the schema box shows
    QTest::addColumn<QString>("name");
    QTest::newRow("upper-case names allowed") << true << "Mixed Case" << "Seq \"Q\"";
    QTest::newRow("names folded") << false << "mixed case" << "Seq \"Q\"";
}

void TestFDefine::nameBarShowsNamesAsTheyAre()
{
    // The bar of a stored object shows its schema and name in the case the catalogue has them
    // while upper-case names are allowed; only without that option are the schema and table
    // boxes folded to lower case.
    QFETCH(bool, upperNames);
    QFETCH(QString, schema);
    QFETCH(QString, name);
    Option.UseLowerName = upperNames;
    QToolBar bar;
    const TkvNameBar b = KvAddNameBar(&bar, QStringLiteral("Mixed Case"), QStringLiteral("Seq \"Q\""), {},
                                      {.TableWidth = 100});
    QCOMPARE(b.Schema->currentText(), schema);
    QCOMPARE(b.Name->text(), name);
    b.Table->setCurrentText(QStringLiteral("Items"));
    QCOMPARE(b.Table->currentText(), upperNames ? QStringLiteral("Items") : QStringLiteral("items"));
}

// Opening an object whose window is open brings that window back, for every kind; overloads of
// one name whose argument types are domains of one name in twin schemas (tw and "TW") are objects
// of their own, each with its own window.
void TestFDefine::secondOpenBringsTheSameWindow_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("objects"); // names, a routine's with its argument types
    for (auto k = kinds().cbegin(); k != kinds().cend(); ++k)
        QTest::newRow(qPrintable(k.key())) << k->Type << k->Table
                                           << QStringList{k->Args.isEmpty() ? k->Fixture : k->Fixture + '(' + k->Args + ')'};
    QTest::newRow("functions over twin domains") << int(otFunction) << QString()
                                                 << QStringList{"tf(tw.d)", "tf(\"TW\".d)"};
    QTest::newRow("ordered-set aggregates over twin domains") << int(otAggregate) << QString()
                                                              << QStringList{"ta(tw.d)", "ta(\"TW\".d)"};
}

void TestFDefine::secondOpenBringsTheSameWindow()
{
    QFETCH(int, type);
    QFETCH(QString, table);
    QFETCH(QStringList, objects);
    QCOMPARE(FDb->exec(QStringLiteral(
                 "DROP SCHEMA IF EXISTS tw CASCADE; DROP SCHEMA IF EXISTS \"TW\" CASCADE;"
                 "CREATE SCHEMA tw; CREATE SCHEMA \"TW\"; CREATE DOMAIN tw.d AS integer; CREATE DOMAIN \"TW\".d AS integer;"
                 "CREATE FUNCTION kd.tf(tw.d) RETURNS integer LANGUAGE sql AS 'SELECT 1';"
                 "CREATE FUNCTION kd.tf(\"TW\".d) RETURNS integer LANGUAGE sql AS 'SELECT 2';"
                 "CREATE FUNCTION kd.ta_step(integer, tw.d) RETURNS integer LANGUAGE sql AS 'SELECT $1';"
                 "CREATE FUNCTION kd.ta_step(integer, \"TW\".d) RETURNS integer LANGUAGE sql AS 'SELECT $1';"
                 "CREATE AGGREGATE kd.ta(ORDER BY tw.d) (SFUNC = kd.ta_step, STYPE = integer, INITCOND = '0');"
                 "CREATE AGGREGATE kd.ta(ORDER BY \"TW\".d) (SFUNC = kd.ta_step, STYPE = integer, INITCOND = '0');")),
             QString());
    QList<QPointer<TkvDefineForm>> windows;
    QList<quint32> oids;
    const auto openOne = [&](const QString &object, quint32 oid) {
        return FHost.Open<TkvDefineForm>(type, QStringLiteral("kd"), object.section(QLatin1Char('('), 0, 0), omDefine, oid,
                                         table);
    };
    for (const QString &object : objects) {
        const quint32 oid = object.contains(QLatin1Char('('))
                                ? FDb->scalar(QStringLiteral("SELECT 'kd.%1'::regprocedure::oid").arg(object)).toUInt()
                                : 0;
        QVERIFY2(!object.contains(QLatin1Char('(')) || oid != 0, qPrintable(object));
        TkvDefineForm *w = openOne(object, oid);
        QVERIFY2(w, qPrintable(object));
        QVERIFY2(!windows.contains(w), qPrintable(object));
        windows << w;
        oids << oid;
    }
    const int frames = FHost.Frames();
    for (int i = 0; i < objects.size(); ++i) {
        QVERIFY(openOne(objects[i], oids[i]) == nullptr);
        QCOMPARE(FHost.Frames(), frames);
        QCOMPARE(FHost.Main->ActiveChild(), static_cast<QWidget *>(windows[i].data()));
        if (oids[i] != 0)
            QCOMPARE(windows[i]->Id().OID, oids[i]);
    }
    QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA tw CASCADE; DROP SCHEMA \"TW\" CASCADE;")), QString());
}

KV_TEST_MAIN(TestFDefine)
#include "test_fdefine.moc"
