// The definition-window base against the server, over the table, index and trigger windows: the
// question on leaving a page with unsaved changes is about the page being left (Yes compiles that
// page, No drops its changes, Cancel keeps them); text typed on the source page is a change that
// leaving the page, 戻す and closing the window ask about, and Yes applies the typed text; the
// trigger window's compile says it succeeded.
#include "fdefine.h"
#include "fddlexec.h"
#include "findex.h"
#include "fmain.h"
#include "fobject.h"
#include "ftable.h"
#include "ftrigger.h"
#include "kvmemo.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvdialogs_testutil.h"
#include "kvexec_testutil.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QCheckBox>
#include <QFile>
#include <QPointer>
#include <QTabWidget>

namespace {

const QString kAskCompile = QStringLiteral("情報が変更されています。コンパイルしますか？");
const QString kAskRevert = QStringLiteral("全ての変更を取り消しますか？");

enum WindowKind { wkTable, wkIndex, wkTrigger };

// Answers the compile and revert questions with Answer and every other question Yes.
struct PageAnswers : KvDialogAnswers {
    explicit PageAnswers(int Answer) : KvDialogAnswers(IDYES)
    {
        on = {{kAskCompile, Answer}, {kAskRevert, Answer}};
    }
};

} // namespace

Q_DECLARE_METATYPE(WindowKind)

class TestFDefinePages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void pageChangeAsksAboutThePageLeft_data();
    void pageChangeAsksAboutThePageLeft();
    void typedSourceIsAChange_data();
    void typedSourceIsAChange();

private:
    TkvDefineForm *open(WindowKind Kind);
    // Makes the kind's edit on the definition page.
    void editDefinition(TkvDefineForm *W, WindowKind Kind);
    // Whether the server has the definition-page edit (true) or the object as loaded (false).
    QString serverState(WindowKind Kind) const;
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
    QString FFixture;
};

void TestFDefinePages::initTestCase()
{
    KvSubInitialize();
    KvRegisterTableWindow();
    KvRegisterIndexWindow();
    KvRegisterTriggerWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("fdefine"));
    KV_REQUIRE_DB(*FDb);
    QFile f(KvTestSourceFile(QStringLiteral("fixtures/define_page_fixture.sql")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    FFixture = QString::fromUtf8(f.readAll());
}

void TestFDefinePages::cleanupTestCase()
{
    FDb.reset();
    KvSubFinalize();
}

void TestFDefinePages::init()
{
    KvResetOptions();
    Option.ShowDDL = false; // the script runs as built
    QCOMPARE(FDb->exec(FFixture), QString());
    FHost.Start(*FDb, QStringLiteral("dp"));
    QVERIFY(FHost.Form);
}

void TestFDefinePages::cleanup()
{
    FHost.Stop();
}

TkvDefineForm *TestFDefinePages::open(WindowKind Kind)
{
    const int type = Kind == wkTable ? otTable : Kind == wkIndex ? otIndex : otTrigger;
    const QString name = Kind == wkTable ? QStringLiteral("t") : Kind == wkIndex ? QStringLiteral("t_a") : QStringLiteral("t_trg");
    QWidget *w = FHost.Form->OpenObject(type, QStringLiteral("dp"), name, omDefine, false, 0, 0,
                                        Kind == wkTable ? QString() : QStringLiteral("t"));
    return qobject_cast<TkvDefineForm *>(w);
}

void TestFDefinePages::editDefinition(TkvDefineForm *W, WindowKind Kind)
{
    switch (Kind) {
    case wkTable: {
        TkvStrEdit *comment = qobject_cast<TfrmTable *>(W)->txtComment;
        comment->selectAll();
        QTest::keyClicks(comment, QStringLiteral("after"));
        break;
    }
    case wkIndex: qobject_cast<TfrmIndex *>(W)->chkUnique->click(); break;
    case wkTrigger: qobject_cast<TfrmTrigger *>(W)->chkDelete->click(); break;
    }
}

QString TestFDefinePages::serverState(WindowKind Kind) const
{
    switch (Kind) {
    case wkTable: return FDb->scalar(QStringLiteral("SELECT obj_description('dp.t'::regclass, 'pg_class')"));
    case wkIndex: return FDb->scalar(QStringLiteral("SELECT indisunique::text FROM pg_index WHERE indexrelid = 'dp.t_a'::regclass"));
    case wkTrigger:
        return FDb->scalar(QStringLiteral("SELECT (pg_get_triggerdef(oid) LIKE '%DELETE%')::text FROM pg_trigger WHERE tgname = 't_trg'"));
    }
    return QString();
}

void TestFDefinePages::pageChangeAsksAboutThePageLeft_data()
{
    QTest::addColumn<WindowKind>("kind");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("before"); // the server's state as loaded
    QTest::addColumn<QString>("edited"); // and with the edit
    const struct {
        const char *name;
        WindowKind kind;
        const char *before, *edited;
    } kinds[] = {{"table", wkTable, "before", "after"}, {"index", wkIndex, "false", "true"}, {"trigger", wkTrigger, "false", "true"}};
    for (const auto &k : kinds) {
        QTest::addRow("%s, Yes", k.name) << k.kind << int(IDYES) << QString::fromLatin1(k.before) << QString::fromLatin1(k.edited);
        QTest::addRow("%s, No", k.name) << k.kind << int(IDNO) << QString::fromLatin1(k.before) << QString::fromLatin1(k.edited);
        QTest::addRow("%s, Cancel", k.name) << k.kind << int(IDCANCEL) << QString::fromLatin1(k.before) << QString::fromLatin1(k.edited);
    }
}

void TestFDefinePages::pageChangeAsksAboutThePageLeft()
{
    QFETCH(WindowKind, kind);
    QFETCH(int, answer);
    QFETCH(QString, before);
    QFETCH(QString, edited);
    TkvDefineForm *w = open(kind);
    QVERIFY(w);
    QWidget *define = w->pagObject->currentWidget();
    QVERIFY(define != w->tabSource);
    editDefinition(w, kind);
    QVERIFY(w->Modified());
    PageAnswers answers(answer);
    KvExecCloser closer;
    w->pagObject->setCurrentWidget(w->tabSource);
    QCOMPARE(answers.texts.value(0), kAskCompile);
    switch (answer) {
    case IDYES:
        // The definition page's edit is what went to the server, and the window moved on.
        QCOMPARE(serverState(kind), edited);
        QVERIFY(!w->Modified());
        QCOMPARE(w->pagObject->currentWidget(), w->tabSource);
        QVERIFY(!answers.texts.contains(TkvDefineForm::NoChangeText()));
        if (kind == wkTrigger)
            QVERIFY2(answers.texts.contains(QStringLiteral("コンパイルは正常に終了しました。")), qPrintable(answers.texts.join(QLatin1Char('|'))));
        break;
    case IDNO:
        QCOMPARE(serverState(kind), before);
        QVERIFY(!w->Modified());
        QCOMPARE(w->pagObject->currentWidget(), w->tabSource);
        break;
    default:
        // Nothing ran; the window stays on the page with the edit.
        QCOMPARE(answers.texts.size(), 1);
        QCOMPARE(serverState(kind), before);
        QVERIFY(w->Modified());
        QCOMPARE(w->pagObject->currentWidget(), define);
        switch (kind) {
        case wkTable: QCOMPARE(qobject_cast<TfrmTable *>(w)->txtComment->text(), QStringLiteral("after")); break;
        case wkIndex: QVERIFY(qobject_cast<TfrmIndex *>(w)->chkUnique->isChecked()); break;
        case wkTrigger: QVERIFY(qobject_cast<TfrmTrigger *>(w)->chkDelete->isChecked()); break;
        }
        break;
    }
}

void TestFDefinePages::typedSourceIsAChange_data()
{
    QTest::addColumn<WindowKind>("kind");
    QTest::addColumn<QString>("action"); // "page", "close", "revert"
    QTest::addColumn<QString>("from");   // the text replaced in the source ...
    QTest::addColumn<QString>("to");     // ... by the typed one
    QTest::addColumn<QString>("check");  // SQL that tells whether the typed text is on the server
    const QString table = QStringLiteral("SELECT (obj_description('dp.t'::regclass, 'pg_class') = 'typed')::text");
    const QString index = QStringLiteral("SELECT (pg_get_indexdef('dp.t_a'::regclass) LIKE '%(b)')::text");
    const QString trigger = QStringLiteral("SELECT (pg_get_triggerdef(oid) LIKE '%DELETE%')::text FROM pg_trigger WHERE tgname = 't_trg'");
    for (const QString &action : {QStringLiteral("page"), QStringLiteral("close"), QStringLiteral("revert")}) {
        QTest::addRow("table, %s", qPrintable(action)) << wkTable << action << "'before'" << "'typed'" << table;
        QTest::addRow("index, %s", qPrintable(action)) << wkIndex << action << "\"a\")" << "\"b\")" << index;
        QTest::addRow("trigger, %s", qPrintable(action)) << wkTrigger << action << "INSERT" << "INSERT OR DELETE" << trigger;
    }
}

void TestFDefinePages::typedSourceIsAChange()
{
    QFETCH(WindowKind, kind);
    QFETCH(QString, action);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, check);
    Option.BackupData = false;
    TkvDefineForm *w = open(kind);
    QVERIFY(w);
    QWidget *define = w->pagObject->currentWidget();
    w->pagObject->setCurrentWidget(w->tabSource);
    QVERIFY(!w->Modified());
    TkvMemo *source = w->txtSource;
    QVERIFY(source);
    QVERIFY2(source->text().contains(from), qPrintable(source->text()));
    // Typed as a user types: the caret after the text, the old text taken away, the new one keyed in.
    const long at = long(source->text().toUtf8().indexOf(from.toUtf8()));
    source->SendScintilla(QsciScintilla::SCI_SETSEL, at, at + long(from.toUtf8().size()));
    QTest::keyClicks(source, to);
    const QString typed = source->text();
    QVERIFY2(typed.contains(to), qPrintable(typed));
    QVERIFY(w->Modified());
    QCOMPARE(FDb->scalar(check), QStringLiteral("false"));

    const QPointer<TkvDefineForm> alive(w);
    if (action == QLatin1String("revert")) {
        // 戻す asks; No keeps the typed text.
        PageAnswers no(IDNO);
        w->actRefresh->trigger();
        QCOMPARE(no.texts, QStringList{kAskRevert});
        QVERIFY(w->Modified());
        QCOMPARE(source->text(), typed);
        QCOMPARE(FDb->scalar(check), QStringLiteral("false"));
        return;
    }
    PageAnswers yes(IDYES);
    KvExecCloser closer;
    if (action == QLatin1String("page"))
        w->pagObject->setCurrentWidget(define);
    else
        w->CloseWindow();
    QCOMPARE(yes.texts.value(0), kAskCompile);
    // Yes compiled the typed text.
    QCOMPARE(FDb->scalar(check), QStringLiteral("true"));
    if (action == QLatin1String("close")) {
        QCoreApplication::processEvents();
        QVERIFY(!alive || !alive->isVisible());
    } else {
        QVERIFY(!w->Modified());
        QCOMPARE(w->pagObject->currentWidget(), define);
    }
}

KV_TEST_MAIN(TestFDefinePages)
#include "test_fdefine_pages.moc"
