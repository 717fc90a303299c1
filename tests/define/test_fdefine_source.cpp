// The source page of every definition window that compiles from it, against the server: a text
// ending in blank lines or comments compiles; 作成 follows the window's changes; every compile
// says how it ended (the success message once, never after a failure or when nothing was sent);
// a source emptied of statements sends nothing and says so; a source page that could not be read while the
// session was lost says so, compiles nothing and is read again once the session is back.
#include "faggregate.h"
#include "fconst.h"
#include "fddlexec.h"
#include "fddlpreview.h"
#include "fdefine.h"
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
#include "ftrigger.h"
#include "fview.h"
#include "kvcommands.h"
#include "kvdialogs_testutil.h"
#include "kvexec_testutil.h"
#include "kvmemo.h"
#include "kvserverlog_testutil.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_options.h"
#include "kvsub_types.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QLabel>
#include <QPointer>
#include <QTabWidget>
#include <QThread>

namespace {

const QString kCompiled = QStringLiteral("コンパイルは正常に終了しました。");

// A definition window with a source page, the fixture's object it is tried on, and the change the
// test makes on its source page with the query that tells whether the server has it.
struct TSourceKind {
    int Type = 0;
    QString Schema, Name, Table;
    QString From, To;      // the text replaced on the source page, and what replaces it
    QString Check;         // SQL answering Before for the object as made, After with the change
    QString Before, After;
    QString Identity;      // SQL answering the object's oid: unchanged when nothing was sent
};

// The roles of the run carry the test database's name, so that runs never meet.
QString roleName(const KvTestDatabase &Db, const QString &Kind)
{
    return QStringLiteral("src_") + Kind + QLatin1Char('_') + Db.name().toLower();
}

QList<QPair<QString, TSourceKind>> sourceKinds(const KvTestDatabase &Db)
{
    const QString role = roleName(Db, QStringLiteral("role")), user = roleName(Db, QStringLiteral("user"));
    return {
        {QStringLiteral("table"),
         {otTable, "ks", "src_t", {}, "'before'", "'after'", "SELECT obj_description('ks.src_t'::regclass, 'pg_class')", "before",
          "after", "SELECT 'ks.src_t'::regclass::oid"}},
        {QStringLiteral("index"),
         {otIndex, "ks", "src_ix", {}, "\"a\")", "\"b\")", "SELECT (pg_get_indexdef('ks.src_ix'::regclass) LIKE '%(b)')::text", "false",
          "true", "SELECT 'ks.src_ix'::regclass::oid"}},
        {QStringLiteral("constraint"),
         {otConstraint, "ks", "src_ck", "items", "'before'", "'after'",
          "SELECT obj_description(oid, 'pg_constraint') FROM pg_constraint WHERE conname = 'src_ck'", "before", "after",
          "SELECT oid FROM pg_constraint WHERE conname = 'src_ck'"}},
        {QStringLiteral("trigger"),
         {otTrigger, "ks", "src_trg", "items", "INSERT", "INSERT OR DELETE",
          "SELECT (pg_get_triggerdef(oid) LIKE '%DELETE%')::text FROM pg_trigger WHERE tgname = 'src_trg'", "false", "true",
          "SELECT oid FROM pg_trigger WHERE tgname = 'src_trg'"}},
        {QStringLiteral("view"),
         {otView, "ks", "src_v", {}, "'before'", "'after'", "SELECT (pg_get_viewdef('ks.src_v'::regclass) LIKE '%after%')::text", "false",
          "true", "SELECT 'ks.src_v'::regclass::oid"}},
        {QStringLiteral("materialized view"),
         {otMView, "ks", "src_mv", {}, "'before'", "'after'", "SELECT (pg_get_viewdef('ks.src_mv'::regclass) LIKE '%after%')::text",
          "false", "true", "SELECT 'ks.src_mv'::regclass::oid"}},
        {QStringLiteral("function"),
         {otFunction, "ks", "src_fn", {}, "'before'", "'after'", "SELECT (prosrc LIKE '%after%')::text FROM pg_proc WHERE proname = 'src_fn'",
          "false", "true", "SELECT 'ks.src_fn()'::regprocedure::oid"}},
        {QStringLiteral("aggregate"),
         {otAggregate, "ks", "src_agg", {}, "'7'", "'9'",
          "SELECT agginitval FROM pg_aggregate WHERE aggfnoid = 'ks.src_agg(integer)'::regprocedure", "7", "9",
          "SELECT 'ks.src_agg(integer)'::regprocedure::oid"}},
        {QStringLiteral("sequence"),
         {otSequence, "ks", "src_seq", {}, "INCREMENT 3", "INCREMENT 5",
          "SELECT seqincrement FROM pg_sequence WHERE seqrelid = 'ks.src_seq'::regclass", "3", "5", "SELECT 'ks.src_seq'::regclass::oid"}},
        {QStringLiteral("schema"),
         {otSchema, {}, "ks_sc", {}, "GRANT CREATE ON SCHEMA \"ks_sc\" TO ", "GRANT CREATE ON SCHEMA \"ks_sc\" TO PUBLIC, ",
          "SELECT has_schema_privilege('public', 'ks_sc', 'CREATE')::text", "false", "true",
          "SELECT 'ks_sc'::regnamespace::oid"}},
        {QStringLiteral("rule"),
         {otRule, "ks", "src_rule", "items", "ON DELETE", "ON UPDATE",
          "SELECT ev_type::text FROM pg_rewrite WHERE rulename = 'src_rule'", "4", "2",
          "SELECT oid FROM pg_rewrite WHERE rulename = 'src_rule'"}},
        {QStringLiteral("role"),
         {otRole, {}, role, {}, "CONNECTION LIMIT 3", "CONNECTION LIMIT 4",
          QStringLiteral("SELECT rolconnlimit FROM pg_roles WHERE rolname = '%1'").arg(role), "3", "4",
          QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = '%1'").arg(role)}},
        {QStringLiteral("user"),
         {otUser, {}, user, {}, "CONNECTION LIMIT 3", "CONNECTION LIMIT 4",
          QStringLiteral("SELECT rolconnlimit FROM pg_roles WHERE rolname = '%1'").arg(user), "3", "4",
          QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = '%1'").arg(user)}},
    };
}

} // namespace

class TestFDefineSource : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void trailingBlankLinesAndCommentsCompile_data();
    void trailingBlankLinesAndCommentsCompile();
    void compileFollowsTheWindowsChanges_data() { kindRows(); }
    void compileFollowsTheWindowsChanges();
    void compileSaysHowItEnded_data();
    void compileSaysHowItEnded();
    void unreadSourceSaysSoAndIsReadAgain_data() { sourceKindRows(); }
    void unreadSourceSaysSoAndIsReadAgain();
    void unreadPageSaysSoAndIsReadAgain_data() { kindRows(); }
    void unreadPageSaysSoAndIsReadAgain();
    void emptiedStatementTextSendsNothing_data();
    void emptiedStatementTextSendsNothing();

private:
    void kindRows();
    void sourceKindRows(); // the kinds whose window has a source page
    static bool hasSourcePage(const TSourceKind &K);
    const TSourceKind &kind() const;
    TkvDefineForm *open(const TSourceKind &K, TOpenMode Mode);
    // Replaces From by To in the window's source text as the user types it; false when the text
    // does not hold From (the failure says what it holds).
    bool edit(TkvDefineForm *W, const QString &From, const QString &To);
    // Ends the connection window's session from the test's own connection.
    void loseSession();
    // The DDL the connection window's session sent since the log was marked.
    QStringList sent() const;

    std::unique_ptr<KvTestDatabase> FDb;
    std::unique_ptr<KvServerLog> FLog;
    KvWindowHost FHost;
    QList<QPair<QString, TSourceKind>> FKinds;
    QString FFixture;
};

void TestFDefineSource::initTestCase()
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
    KvRegisterSequenceWindow();
    KvRegisterSchemaWindow();
    KvRegisterRuleWindow();
    KvRegisterRoleWindows();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("fdefsrc"));
    KV_REQUIRE_DB(*FDb);
    FDb->keepSession(); // every test loads the fixture and reads the catalogue anew
    FLog = std::make_unique<KvServerLog>(*FDb);
    QCOMPARE(FLog->error(), QString());
    FKinds = sourceKinds(*FDb);
}

void TestFDefineSource::cleanupTestCase()
{
    if (FDb) {
        FDb->exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(roleName(*FDb, QStringLiteral("role"))));
        FDb->exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(roleName(*FDb, QStringLiteral("user"))));
    }
    FLog.reset();
    FDb.reset();
    KvSubFinalize();
}

void TestFDefineSource::init()
{
    KvResetOptions();
    QCOMPARE(KvLoadFixture(*FDb, QStringLiteral("define_source_fixture.sql")), QString());
    const QString role = roleName(*FDb, QStringLiteral("role")), user = roleName(*FDb, QStringLiteral("user"));
    QCOMPARE(FDb->exec(QStringLiteral("DROP ROLE IF EXISTS %1; DROP ROLE IF EXISTS %2; "
                                      "CREATE ROLE %1 NOLOGIN CONNECTION LIMIT 3; "
                                      "CREATE ROLE %2 LOGIN PASSWORD 'Src-Pass1' CONNECTION LIMIT 3")
                           .arg(role, user)),
             QString());
    FHost.Start(*FDb, QStringLiteral("ks"), QSize(1200, 800));
    QVERIFY(FHost.Form);
    // The script runs as built: no preview; the execution window closes itself after a clean run.
    Option.ShowDDL = false;
    Option.CloseDDL = true;
    Option.BackupData = false;
}

void TestFDefineSource::cleanup()
{
    FHost.Stop();
}

void TestFDefineSource::kindRows()
{
    QTest::addColumn<QString>("kind");
    for (const auto &k : std::as_const(FKinds))
        QTest::newRow(qPrintable(k.first)) << k.first;
}

void TestFDefineSource::sourceKindRows()
{
    QTest::addColumn<QString>("kind");
    for (const auto &k : std::as_const(FKinds))
        if (hasSourcePage(k.second))
            QTest::newRow(qPrintable(k.first)) << k.first;
}

bool TestFDefineSource::hasSourcePage(const TSourceKind &K)
{
    // The constraint window shows its statement in the preview only.
    return K.Type != otConstraint;
}

const TSourceKind &TestFDefineSource::kind() const
{
    static const TSourceKind none;
    QFETCH(QString, kind);
    for (const auto &k : FKinds)
        if (k.first == kind)
            return k.second;
    return none;
}

TkvDefineForm *TestFDefineSource::open(const TSourceKind &K, TOpenMode Mode)
{
    quint32 oid = 0;
    if (K.Type == otFunction || K.Type == otAggregate)
        oid = FDb->scalar(K.Identity).toUInt();
    auto *w = FHost.Open<TkvDefineForm>(K.Type, K.Schema, K.Name, Mode, oid, K.Table);
    // A window that opens on another page shows its source page when the user picks it.
    if (w && Mode == omSource && w->tabSource && w->pagObject->currentWidget() != w->tabSource)
        w->pagObject->setCurrentWidget(w->tabSource);
    return w;
}

bool TestFDefineSource::edit(TkvDefineForm *W, const QString &From, const QString &To)
{
    TkvMemo *source = W->txtSource;
    if (!source || !source->text().contains(From)) {
        qWarning("source text without %s:\n%s", qPrintable(From), source ? qPrintable(source->text()) : "(no editor)");
        return false;
    }
    const long at = long(source->text().toUtf8().indexOf(From.toUtf8()));
    source->setFocus();
    source->SendScintilla(QsciScintilla::SCI_SETSEL, at, at + long(From.toUtf8().size()));
    QTest::keyClicks(source, To);
    return source->text().contains(To);
}

void TestFDefineSource::loseSession()
{
    const int pid = FHost.Form->MYSID;
    QVERIFY(pid > 0);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)), QStringLiteral("t"));
    QTRY_COMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(pid)), QStringLiteral("0"));
}

QStringList TestFDefineSource::sent() const
{
    return FLog->statements(FHost.Form->MYSID);
}

// The text ends in what the user leaves after the last statement: empty lines (Ctrl+End, Enter),
// a line comment, a block comment. The change before it goes to the server, and nothing fails.
void TestFDefineSource::trailingBlankLinesAndCommentsCompile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("tail");
    for (const auto &k : std::as_const(FKinds)) {
        if (!hasSourcePage(k.second))
            continue;
        QTest::addRow("%s, empty line", qPrintable(k.first)) << k.first << "\n";
        QTest::addRow("%s, empty lines", qPrintable(k.first)) << k.first << "\n\n  \n";
        QTest::addRow("%s, line comment", qPrintable(k.first)) << k.first << "\n-- done\n";
        QTest::addRow("%s, block comment", qPrintable(k.first)) << k.first << "\n/* done\n   here */\n";
    }
}

void TestFDefineSource::trailingBlankLinesAndCommentsCompile()
{
    QFETCH(QString, tail);
    const TSourceKind &k = kind();
    QPointer<TkvDefineForm> w = open(k, omSource);
    QVERIFY(w);
    QCOMPARE(w->pagObject->currentWidget(), static_cast<QWidget *>(w->tabSource));
    QCOMPARE(FDb->scalar(k.Check), k.Before);
    QVERIFY(edit(w, k.From, k.To));
    // Ctrl+End, then what the user types after the text.
    QTest::keyClick(w->txtSource, Qt::Key_End, Qt::ControlModifier);
    for (const QChar c : tail) {
        if (c == QLatin1Char('\n'))
            QTest::keyClick(w->txtSource, Qt::Key_Return);
        else
            QTest::keyClicks(w->txtSource, QString(c));
    }
    QVERIFY(w->Modified());
    KvDialogAnswers yes(IDYES);
    KvExecCloser closer;
    QVERIFY(w->actCompile->isEnabled());
    w->actCompile->trigger();
    const QString said = yes.texts.join(QLatin1Char('|')) + QLatin1Char('\n') + closer.Log;
    QVERIFY2(!said.contains(QStringLiteral("SQL が空です。")), qPrintable(said));
    QVERIFY2(!said.contains(KvUndoneText()), qPrintable(said));
    QVERIFY2(!said.contains(QStringLiteral("《エラー》")), qPrintable(said));
    QCOMPARE(FDb->scalar(k.Check), k.After);
    QVERIFY2(yes.texts.count(kCompiled) == 1, qPrintable(said));
}

void TestFDefineSource::compileFollowsTheWindowsChanges()
{
    const TSourceKind &k = kind();
    QPointer<TkvDefineForm> w = open(k, omDefine);
    QVERIFY(w);
    QVERIFY(!w->Modified());
    if (w->pagObject->currentWidget() == w->tabSource) {
        // The routine window is its text: 作成 stands for it always.
        QVERIFY(w->actCompile->isEnabled());
        return;
    }
    // Loaded, nothing changed: nothing to compile.
    QVERIFY(!w->actCompile->isEnabled());
    w->SetModified(true);
    w->RefreshCommands();
    QVERIFY(w->actCompile->isEnabled());
    w->SetModified(false);
    w->RefreshCommands();
    QVERIFY(!w->actCompile->isEnabled());
}

void TestFDefineSource::compileSaysHowItEnded_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("outcome"); // "compiled", "failed", "emptied"
    for (const auto &k : std::as_const(FKinds))
        for (const char *o : {"compiled", "failed", "emptied"}) {
            if (hasSourcePage(k.second))
                QTest::addRow("%s, %s", qPrintable(k.first), o) << k.first << QString::fromLatin1(o);
        }
}

void TestFDefineSource::compileSaysHowItEnded()
{
    QFETCH(QString, outcome);
    const TSourceKind &k = kind();
    QPointer<TkvDefineForm> w = open(k, omSource);
    QVERIFY(w);
    QCOMPARE(w->pagObject->currentWidget(), static_cast<QWidget *>(w->tabSource));
    const QString identity = FDb->scalar(k.Identity);
    QVERIFY(!identity.isEmpty());
    if (outcome == QLatin1String("compiled"))
        QVERIFY(edit(w, k.From, k.To));
    else if (outcome == QLatin1String("failed"))
        QVERIFY(edit(w, k.From, k.To + QStringLiteral(" )( no such syntax")));
    else {
        // Everything replaced by a comment: no statement is left.
        w->txtSource->setFocus();
        w->txtSource->selectAll();
        QTest::keyClicks(w->txtSource, QStringLiteral("-- nothing here"));
        QTest::keyClick(w->txtSource, Qt::Key_Return);
        QCOMPARE(w->txtSource->text().trimmed(), QStringLiteral("-- nothing here"));
    }
    FLog->mark();
    KvDialogAnswers yes(IDYES);
    KvExecCloser closer;
    QVERIFY(w->actCompile->isEnabled());
    w->actCompile->trigger();
    const QString said = yes.texts.join(QLatin1Char('|')) + QLatin1Char('\n') + closer.Log;
    if (outcome == QLatin1String("compiled")) {
        QCOMPARE(FDb->scalar(k.Check), k.After);
        QVERIFY2(yes.texts.count(kCompiled) == 1, qPrintable(said));
        return;
    }
    QVERIFY2(!yes.texts.contains(kCompiled), qPrintable(said));
    QCOMPARE(FDb->scalar(k.Check), k.Before);
    if (outcome == QLatin1String("emptied")) {
        // Nothing was sent (never a drop): the object is the one it was, no DDL is in the
        // server's log.
        QVERIFY2(yes.texts == QStringList{TkvDefineForm::NoChangeText()}, qPrintable(said));
        QCOMPARE(FDb->scalar(k.Identity), identity);
        QVERIFY2(sent().isEmpty(), qPrintable(sent().join(QLatin1Char('\n'))));
        QVERIFY(w);
        QVERIFY(!w->Modified());
    }
}

// The session ends while the window shows another page (or, for the routine window, its text);
// the source page, then shown or read again, cannot be read: it says so, compiles nothing, and
// shows the object's text once the session is back.
void TestFDefineSource::unreadSourceSaysSoAndIsReadAgain()
{
    const TSourceKind &k = kind();
    QPointer<TkvDefineForm> w = open(k, omDefine);
    QVERIFY(w);
    const QString identity = FDb->scalar(k.Identity);
    const QString before = FDb->scalar(k.Check);
    // Messages OK, the offer to log on again No: the test logs on again itself.
    KvDialogAnswers answers(IDNO);
    loseSession();
    if (w->pagObject->currentWidget() == w->tabSource)
        w->actRefresh->trigger();
    else
        w->pagObject->setCurrentWidget(w->tabSource);
    QVERIFY(w);
    QCOMPARE(w->pagObject->currentWidget(), static_cast<QWidget *>(w->tabSource));
    QVERIFY2(answers.shown(QStringLiteral("データベースとの接続が切断され")), qPrintable(answers.texts.join(QLatin1Char('|'))));
    // The page says that its text could not be read.
    auto *notice = w->tabSource->findChild<QLabel *>(QStringLiteral("lblSourceUnread"));
    QVERIFY(notice);
    QVERIFY(notice->isVisibleTo(w->tabSource));
    QCOMPARE(notice->text(), TkvDefineForm::SourceUnreadText());
    QVERIFY(!w->txtSource || w->txtSource->text().trimmed().isEmpty()); // an editor made on first fill has none yet

    // The blank page compiles nothing, whatever the session's state.
    answers.clear();
    FLog->mark();
    KvGuard([&] { w->Compile(w->actCompile); });
    QVERIFY(w);
    QVERIFY2(answers.texts.contains(TkvDefineForm::SourceUnreadText()), qPrintable(answers.texts.join(QLatin1Char('|'))));
    QCOMPARE(FDb->scalar(k.Identity), identity);
    QCOMPARE(FDb->scalar(k.Check), before);

    // The session back: the page reads the object's text again by itself.
    FHost.Form->Reconnect();
    QTRY_VERIFY(!notice->isVisibleTo(w->tabSource));
    QVERIFY2(w->txtSource->text().contains(k.From), qPrintable(w->txtSource->text()));
    QVERIFY(!w->Modified());
    // And that text compiles as any other.
    QVERIFY(edit(w, k.From, k.To));
    KvDialogAnswers yes(IDYES);
    KvExecCloser closer;
    w->actCompile->trigger();
    QCOMPARE(FDb->scalar(k.Check), k.After);
}

// The session ends while a window shows the page it opens on; that page, read again, cannot be
// read: it says so (the source page as above, a definition page above its controls), compiles
// nothing, and is read again once the session is back.
void TestFDefineSource::unreadPageSaysSoAndIsReadAgain()
{
    const TSourceKind &k = kind();
    QPointer<TkvDefineForm> w = open(k, omDefine);
    QVERIFY(w);
    QWidget *page = w->pagObject->currentWidget();
    const bool source = page == w->tabSource;
    const QString identity = FDb->scalar(k.Identity);
    const QString before = FDb->scalar(k.Check);
    KvDialogAnswers answers(IDNO);
    loseSession();
    w->actRefresh->trigger();
    QVERIFY(w);
    QCOMPARE(w->pagObject->currentWidget(), page);
    QVERIFY2(answers.shown(QStringLiteral("データベースとの接続が切断され")), qPrintable(answers.texts.join(QLatin1Char('|'))));
    QVERIFY(w->PageUnread(page));
    auto *notice = page->findChild<QLabel *>(source ? QStringLiteral("lblSourceUnread") : QStringLiteral("lblDefineUnread"));
    QVERIFY(notice);
    QVERIFY(notice->isVisibleTo(page));
    QCOMPARE(notice->text(), source ? TkvDefineForm::SourceUnreadText() : TkvDefineForm::DefineUnreadText());
    // A statement text on the page (the constraint's CHECK expression) shows nothing either.
    TkvMemo *check = w->findChild<TkvMemo *>(QStringLiteral("txtCheck"));
    if (check)
        QVERIFY2(check->text().isEmpty(), qPrintable(check->text()));

    // The page compiles nothing, whatever its controls hold.
    answers.clear();
    w->SetModified(true);
    KvGuard([&] { w->Compile(w->actCompile); });
    QVERIFY(w);
    QVERIFY2(answers.texts == QStringList{notice->text()}, qPrintable(answers.texts.join(QLatin1Char('|'))));
    QCOMPARE(FDb->scalar(k.Identity), identity);
    QCOMPARE(FDb->scalar(k.Check), before);

    // The session back: the page is read again by itself and says nothing more.
    FHost.Form->Reconnect();
    QTRY_VERIFY(!w->PageUnread(page));
    QVERIFY(!notice->isVisibleTo(page));
    QVERIFY(!w->Modified());
    if (check)
        QVERIFY2(check->text().contains(QStringLiteral("a >= 0")), qPrintable(check->text()));
}

// A definition page's statement text (a CHECK expression, an index's expressions) emptied or left
// with a comment only: nothing is sent (never the drop), the window says nothing changed (the
// index window asks for its expressions when they are blank, as it always has) and shows the
// object as it is again.
void TestFDefineSource::emptiedStatementTextSendsNothing_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("editor");   // the editor's object name
    QTest::addColumn<QString>("typed");    // what replaces its text
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("definition"); // SQL answering the object's definition and oid
    QTest::addColumn<QString>("shownAgain"); // what the editor shows when read again ("" when not read again)
    const QString ck = QStringLiteral("SELECT pg_get_constraintdef(oid) || oid FROM pg_constraint WHERE conname = 'src_ck'");
    const QString ix = QStringLiteral("SELECT pg_get_indexdef('ks.src_ix_expr'::regclass) || 'ks.src_ix_expr'::regclass::oid");
    const QString noChange = TkvDefineForm::NoChangeText();
    QTest::newRow("CHECK emptied") << int(otConstraint) << "src_ck" << "items" << "txtCheck" << "" << noChange << ck
                                   << "a >= 0";
    QTest::newRow("CHECK blank lines") << int(otConstraint) << "src_ck" << "items" << "txtCheck" << "\n\n" << noChange << ck
                                       << "a >= 0";
    QTest::newRow("CHECK line comment only") << int(otConstraint) << "src_ck" << "items" << "txtCheck" << "-- none" << noChange
                                             << ck << "a >= 0";
    QTest::newRow("CHECK block comment only") << int(otConstraint) << "src_ck" << "items" << "txtCheck" << "/* none */"
                                              << noChange << ck << "a >= 0";
    QTest::newRow("index expressions comment only") << int(otIndex) << "src_ix_expr" << QString() << "txtFunc" << "-- none"
                                                    << noChange << ix << "a + b";
    QTest::newRow("index expressions emptied") << int(otIndex) << "src_ix_expr" << QString() << "txtFunc" << ""
                                               << QStringLiteral("式列を指定して下さい。") << ix << "";
}

void TestFDefineSource::emptiedStatementTextSendsNothing()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QFETCH(QString, table);
    QFETCH(QString, editor);
    QFETCH(QString, typed);
    QFETCH(QString, said);
    QFETCH(QString, definition);
    QFETCH(QString, shownAgain);
    const QString before = FDb->scalar(definition);
    QVERIFY(!before.isEmpty());
    QPointer<TkvDefineForm> w = FHost.Open<TkvDefineForm>(type, QStringLiteral("ks"), name, omDefine, 0, table);
    QVERIFY(w);
    auto *memo = w->findChild<TkvMemo *>(editor);
    QVERIFY(memo);
    QVERIFY(memo->isVisibleTo(w));
    memo->setFocus();
    memo->selectAll();
    QTest::keyClick(memo, Qt::Key_Delete);
    for (const QChar c : typed) {
        if (c == QLatin1Char('\n'))
            QTest::keyClick(memo, Qt::Key_Return);
        else
            QTest::keyClicks(memo, QString(c));
    }
    QCOMPARE(memo->text(), typed);
    QVERIFY(w->Modified());
    FLog->mark();
    KvDialogAnswers yes(IDYES);
    KvExecCloser closer;
    QVERIFY(w->actCompile->isEnabled());
    w->actCompile->trigger();
    QVERIFY(w);
    QVERIFY2(yes.texts == QStringList{said}, qPrintable(yes.texts.join(QLatin1Char('|')) + QLatin1Char('\n') + closer.Log));
    QCOMPARE(FDb->scalar(definition), before);
    QVERIFY2(sent().isEmpty(), qPrintable(sent().join(QLatin1Char('\n'))));
    if (!shownAgain.isEmpty()) {
        QVERIFY(!w->Modified());
        QVERIFY2(memo->text().contains(shownAgain), qPrintable(memo->text()));
    }
}

KV_TEST_MAIN(TestFDefineSource)
#include "test_fdefine_source.moc"
