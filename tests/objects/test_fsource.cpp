// The source window and its script writer on a real main window and connection window against
// the routine fixture: the round trip of every unit's script into an empty database (definitions,
// type catalogue rows, grants and comments), script output without the schema touching only the
// header, loading, compiling (a failure keeps the old body; an edited type keeps its grants and
// comment), dropping exactly one overload, new units from their template, the sample viewer and
// saving to a file.
#include "fmain.h"
#include "fobject.h"
#include "fprint.h"
#include "kvappdir_testutil.h"
#include "kvdialogs_testutil.h"
#include "kvprinter.h"
#include "fsample.h"
#include "fsource.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvmemo.h"
#include "kvstdctl.h"
#include "kvsub_files.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvreg.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QTabWidget>
#include <QTemporaryDir>

#include <memory>

namespace {

struct Unit {
    int type;
    QString name;      // as the object list names it
    QString signature; // routines: for regprocedure; types: for regtype
};

// Replay order: what a unit uses comes before it.
QList<Unit> fixtureUnits()
{
    return {
        {otType, "mood", "rt.mood"},
        {otType, "pair", "rt.pair"},
        {otType, "empty_row", "rt.empty_row"},
        {otType, "placeholder", "rt.placeholder"},
        {otFunction, "time_diff", "rt.time_diff(time, time)"},
        {otType, "timespan", "rt.timespan"},
        {otType, "textspan", "rt.textspan"},
        {otFunction, "tag_in", "rt.tag_in(cstring)"},
        {otFunction, "tag_out", "rt.tag_out(rt.tag)"},
        {otType, "tag", "rt.tag"},
        {otFunction, "add", "rt.add(integer, integer)"},
        {otFunction, "add", "rt.add(text, text)"},
        {otFunction, "total", "rt.total(numeric[])"},
        {otFunction, "pairs", "rt.pairs(rt.mood, integer)"},
        {otFunction, "secret", "rt.secret()"},
        {otFunction, "Mixed Case", "rt.\"Mixed Case\"(rt.pair, integer)"},
        {otProcedure, "bump", "rt.bump(integer, integer)"},
        {otProcedure, "bump", "rt.bump(text)"},
    };
}

// What the catalogue says of a unit, in a form that does not depend on oids.
QString describe(const KvTestDatabase &Db, const Unit &U)
{
    if (U.type == otType)
        return Db.scalar(QStringLiteral(
            "SELECT row(t.typtype, t.typlen, t.typbyval, t.typcategory, t.typispreferred, t.typdelim, "
            "t.typinput::regproc::text, t.typoutput::regproc::text, t.typreceive::regproc::text, t.typsend::regproc::text, "
            "t.typalign, t.typstorage, t.typdefault, t.typcollation, t.typacl, obj_description(t.oid, 'pg_type'), "
            "(SELECT array_agg(enumlabel ORDER BY enumsortorder) FROM pg_enum WHERE enumtypid = t.oid), "
            "(SELECT array_agg(attname || ' ' || format_type(atttypid, atttypmod) || ' ' || attcollation ORDER BY attnum) "
            " FROM pg_attribute WHERE attrelid = t.typrelid AND attnum > 0 AND NOT attisdropped), "
            "(SELECT row(rngsubtype::regtype, rngsubopc, rngcollation, rngcanonical::regproc::text, rngsubdiff::regproc::text, "
            " rngmultitypid::regtype)::text FROM pg_range WHERE rngtypid = t.oid))::text "
            "FROM pg_type t WHERE t.typnamespace = 'rt'::regnamespace AND t.typname = %1").arg(QuoteLiteral(U.name)));
    return Db.scalar(QStringLiteral("SELECT row(pg_get_functiondef(p.oid), obj_description(p.oid, 'pg_proc'), p.proacl)::text "
                                    "FROM pg_proc p WHERE p.oid = '%1'::regprocedure").arg(U.signature));
}

QString fixtureText()
{
    QFile f(KvTestSourceFile(QStringLiteral("fixtures/routine_fixture.sql")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class TestFSource : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void scriptRoundTrip();
    void scriptWithoutSchemaTouchesOnlyTheHeader();
    void loadShowsTheServerDefinition();
    void compileChangesTheBody();
    void failedCompileKeepsTheOldBody();
    void editedTypeKeepsGrantsAndComment();
    void typeNotEditedIsNotMadeAgain();
    void emptyOrUnchangedSourceRunsNothing_data();
    void emptyOrUnchangedSourceRunsNothing();
    void dropHitsExactlyOneOverload_data();
    void dropHitsExactlyOneOverload();
    void newFunctionFromItsTemplate();
    void completionOffersTheRoutinesOwnArguments_data();
    void completionOffersTheRoutinesOwnArguments();
    void sampleViewerIsOnePerWindow();
    void missingSampleFileIsSaid_data();
    void missingSampleFileIsSaid();
    void samplesRunOnTheServer_data();
    void samplesRunOnTheServer();
    void saveWritesTheEditorText();
    void printHasTheTitleAndTheText();
    void packagesOnlyOnAdvancedServer_data();
    void packagesOnlyOnAdvancedServer();
    void windowAsTheUserSeesIt();
    void newWindowShowsItsNameBoxes_data();
    void newWindowShowsItsNameBoxes();
    void savedSizeStillWins();
    void returnTypeChangedThroughADropKeepsTheWindow();
    void signatureGoneAfterCompileClosesTheWindow();
    void newProcedureTemplateCompilesOnPostgreSQL();

private:
    TfrmSource *open(int type, const QString &signature, const QString &name, TOpenMode mode = omSource);
    quint32 oidOf(const QString &signature) const;
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
};

void TestFSource::initTestCase()
{
    KvSubInitialize();
    KvRegisterSourceWindow();
}

void TestFSource::cleanupTestCase()
{
    KvSubFinalize();
}

void TestFSource::init()
{
    KvResetOptions();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("fsource"));
    KV_REQUIRE_DB(*FDb);
    const QString fixture = fixtureText();
    QVERIFY(!fixture.isEmpty());
    QCOMPARE(FDb->exec(fixture), QString());
    FHost.Start(*FDb, QStringLiteral("rt"));
    QVERIFY(FHost.Form);
}

void TestFSource::cleanup()
{
    FHost.Stop();
    FDb.reset();
}

quint32 TestFSource::oidOf(const QString &signature) const
{
    return FDb->scalar(QStringLiteral("SELECT '%1'::regprocedure::oid").arg(signature)).toUInt();
}

TfrmSource *TestFSource::open(int type, const QString &signature, const QString &name, TOpenMode mode)
{
    const int oid = type == otType ? -1 : static_cast<int>(oidOf(signature));
    return FHost.Open<TfrmSource>(type, QStringLiteral("rt"), name, mode, oid);
}

void TestFSource::scriptRoundTrip()
{
    KvTestDatabase empty(QStringLiteral("fsource_rt"));
    KV_REQUIRE_DB(empty);
    QCOMPARE(empty.exec(QStringLiteral("CREATE SCHEMA rt")), QString());
    ScriptOption.Owner = 0; // every name with its schema: the empty database has no search path to rt
    for (const Unit &u : fixtureUnits()) {
        if (u.name == QLatin1String("tag_in")) {
            // A base type's input routine returns the type itself: it is declared as a shell first.
            QCOMPARE(empty.exec(QStringLiteral("CREATE TYPE rt.tag")), QString());
        }
        const TkvScriptWriter write = KvScriptWriter(u.type);
        QVERIFY(write);
        TkvObjectRequest r;
        r.ObjectType = u.type;
        r.Schema = QStringLiteral("rt");
        r.ObjectName = u.name;
        r.OID = u.type == otType ? -1 : static_cast<int>(oidOf(u.signature));
        const QStringList lines = write(FHost.Form, r);
        const QString script = lines.join(QLatin1Char('\n'));
        QVERIFY2(lines.size() > 1, qPrintable(u.signature));
        QCOMPARE(empty.exec(script), QString());
    }
    // Compared once everything is in: a base type's routines name it only once it is complete.
    for (const Unit &u : fixtureUnits()) {
        const QString made = describe(empty, u);
        QVERIFY2(!made.isEmpty(), qPrintable(u.signature));
        QCOMPARE(made, describe(*FDb, u));
    }
}

void TestFSource::scriptWithoutSchemaTouchesOnlyTheHeader()
{
    ScriptOption.Owner = 2; // never write the schema
    TkvObjectRequest r;
    r.ObjectType = otFunction;
    r.Schema = QStringLiteral("rt");
    r.ObjectName = QStringLiteral("secret");
    r.OID = static_cast<int>(oidOf(QStringLiteral("rt.secret()")));
    const QStringList lines = KvScriptWriter(otFunction)(FHost.Form, r);
    QCOMPARE(lines.first(), QStringLiteral("CREATE OR REPLACE FUNCTION secret()"));
    const QString definition = FDb->scalar(QStringLiteral("SELECT pg_get_functiondef('rt.secret()'::regprocedure)"));
    const QStringList server = definition.split(QLatin1Char('\n'));
    // Every line after the header is the server's own, the body's mentions of the schema too.
    for (int i = 1; i < server.size() && !server[i].isEmpty(); ++i)
        QCOMPARE(lines.value(i), server[i]);
    QVERIFY(lines.join(QLatin1Char('\n')).contains(QStringLiteral("RETURN 'rt.secret';")));
    QVERIFY(lines.contains(QStringLiteral("COMMENT ON FUNCTION \"secret\"() IS 'runs as its owner'")));
}

void TestFSource::loadShowsTheServerDefinition()
{
    TfrmSource *w = open(otFunction, QStringLiteral("rt.add(integer, integer)"), QStringLiteral("add"));
    QVERIFY(w);
    const QString definition = FDb->scalar(QStringLiteral("SELECT pg_get_functiondef('rt.add(integer, integer)'::regprocedure)"));
    QVERIFY(w->txtSource->text().startsWith(definition.trimmed()));
    QVERIFY(w->txtSource->text().contains(QStringLiteral("COMMENT ON FUNCTION \"rt\".\"add\"(a integer, b integer) IS 'adds, it''s simple'")));
    QCOMPARE(w->IdentityArguments(), QStringLiteral("a integer, b integer"));
    QVERIFY(!w->Modified());
    // The other overload is another window: its caption names other argument types.
    TfrmSource *other = open(otFunction, QStringLiteral("rt.add(text, text)"), QStringLiteral("add"));
    QVERIFY(other);
    QVERIFY(other != w);
    QVERIFY(w->windowTitle().contains(QStringLiteral("rt.add(")));
    QVERIFY(w->windowTitle() != other->windowTitle());
    // A type's text.
    TfrmSource *t = open(otType, QString(), QStringLiteral("mood"));
    QVERIFY(t);
    QCOMPARE(t->txtSource->text().split(QLatin1Char('\n')).mid(0, 6),
             (QStringList{"CREATE TYPE \"rt\".\"mood\"", "AS ENUM (", "    'sad',", "    'it''s',", "    'happy'", ")"}));
    QCOMPARE(t->DataType(), QStringLiteral("e"));
}

void TestFSource::compileChangesTheBody()
{
    TfrmSource *w = open(otFunction, QStringLiteral("rt.add(integer, integer)"), QStringLiteral("add"));
    QVERIFY(w);
    QString text = w->txtSource->text();
    QVERIFY(text.contains(QStringLiteral("SELECT a + b")));
    w->txtSource->setText(text.replace(QStringLiteral("SELECT a + b"), QStringLiteral("SELECT a + b + 100")));
    QVERIFY(w->Modified());
    QVERIFY(!w->actSave->isEnabled());
    KvDialogAnswers answers;
    w->actCompile->trigger();
    QCOMPARE(answers.texts, QStringList{QStringLiteral("コンパイルは正常に終了しました。")});
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT rt.add(1, 1)")), QStringLiteral("102"));
    QVERIFY(!w->Modified());
    QVERIFY(w->actSave->isEnabled());
    // Grants and comment are still there.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT obj_description('rt.add(integer, integer)'::regprocedure, 'pg_proc')")),
             QStringLiteral("adds, it's simple"));

    // A body of several lines is stored as it stands in the editor, line ends included.
    const QString body = FDb->scalar(QStringLiteral("SELECT prosrc FROM pg_proc WHERE oid = 'rt.secret()'::regprocedure"));
    const QString acl = FDb->scalar(QStringLiteral("SELECT proacl::text FROM pg_proc WHERE oid = 'rt.secret()'::regprocedure"));
    QVERIFY(acl.contains(QStringLiteral("kv_rt_reader=X*/")));
    TfrmSource *s = open(otFunction, QStringLiteral("rt.secret()"), QStringLiteral("secret"));
    QVERIFY(s);
    QString secret = s->txtSource->text();
    s->txtSource->setText(secret.replace(QStringLiteral("RETURN 'rt.secret';"), QStringLiteral("RETURN 'rt.secret!';")));
    s->actCompile->trigger();
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT rt.secret()")), QStringLiteral("rt.secret!"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT prosrc FROM pg_proc WHERE oid = 'rt.secret()'::regprocedure")),
             QString(body).replace(QStringLiteral("RETURN 'rt.secret';"), QStringLiteral("RETURN 'rt.secret!';")));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT proacl::text FROM pg_proc WHERE oid = 'rt.secret()'::regprocedure")), acl);
}

void TestFSource::failedCompileKeepsTheOldBody()
{
    TfrmSource *w = open(otFunction, QStringLiteral("rt.add(integer, integer)"), QStringLiteral("add"));
    QVERIFY(w);
    QString text = w->txtSource->text();
    // The first statement is good, the comment after it fails: nothing of the two stays.
    text.replace(QStringLiteral("SELECT a + b"), QStringLiteral("SELECT a + b + 7"));
    text.replace(QStringLiteral("COMMENT ON FUNCTION"), QStringLiteral("COMMENT ON FUNKTION"));
    w->txtSource->setText(text);
    KvDialogAnswers answers;
    w->actCompile->trigger();
    QCOMPARE(answers.texts.size(), 1);
    QVERIFY2(answers.texts.first().contains(QStringLiteral("FUNKTION")), qPrintable(answers.texts.first()));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT rt.add(1, 1)")), QStringLiteral("2"));
    QVERIFY(w->Modified());
    QCOMPARE(w->txtSource->text(), text);
}

void TestFSource::editedTypeKeepsGrantsAndComment()
{
    const QString acl = FDb->scalar(QStringLiteral("SELECT typacl::text FROM pg_type WHERE oid = 'rt.pair'::regtype"));
    QVERIFY(acl.contains(QStringLiteral("kv_rt_writer=U*")));
    // Nothing uses the type while it is made again.
    QCOMPARE(FDb->exec(QStringLiteral("DROP FUNCTION rt.\"Mixed Case\"(rt.pair, integer)")), QString());
    TfrmSource *w = open(otType, QString(), QStringLiteral("pair"));
    QVERIFY(w);
    QString text = w->txtSource->text();
    const int close = text.indexOf(QStringLiteral("\n)"));
    QVERIFY(close > 0);
    text.insert(close, QStringLiteral(",\n    extra date"));
    w->txtSource->setText(text);
    KvDialogAnswers answers;
    w->actCompile->trigger();
    QCOMPARE(answers.texts, QStringList{QStringLiteral("コンパイルは正常に終了しました。")});
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_attribute WHERE attrelid = "
                                        "(SELECT typrelid FROM pg_type WHERE oid = 'rt.pair'::regtype) AND attname = 'extra'")),
             QStringLiteral("1"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT typacl::text FROM pg_type WHERE oid = 'rt.pair'::regtype")), acl);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT obj_description('rt.pair'::regtype, 'pg_type')")), QStringLiteral("a pair"));
    // The editor now shows the type as it is.
    QVERIFY(w->txtSource->text().contains(QStringLiteral("extra")));
}

void TestFSource::typeNotEditedIsNotMadeAgain()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TYPE rt.lonely AS ENUM ('a', 'b')")), QString());
    const QString oid = FDb->scalar(QStringLiteral("SELECT 'rt.lonely'::regtype::oid"));
    TfrmSource *w = open(otType, QString(), QStringLiteral("lonely"));
    QVERIFY(w);
    KvDialogAnswers answers;
    w->actCompile->trigger();
    // Nothing was typed: nothing runs, and the window says so.
    QCOMPARE(answers.texts, QStringList{TkvDefineForm::NoChangeText()});
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT 'rt.lonely'::regtype::oid")), oid);
    // With its text edited it is made again (under a new oid), its labels as written.
    w->txtSource->setText(w->txtSource->text().replace(QStringLiteral("'b'"), QStringLiteral("'b',\n    'it''s'")));
    w->actCompile->trigger();
    QCOMPARE(answers.texts.size(), 2);
    QVERIFY(FDb->scalar(QStringLiteral("SELECT 'rt.lonely'::regtype::oid")) != oid);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT enum_range(NULL::rt.lonely)::text")), QStringLiteral("{a,b,it's}"));
}

// A source that is empty, blank or as loaded runs nothing: the window says that it found no
// change and stays open, the catalogue keeps the unit as it was (a new one is not made), and no
// message anywhere speaks of a success.
void TestFSource::emptyOrUnchangedSourceRunsNothing_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("signature"); // empty: a new unit
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");      // what the editor holds; "-" leaves it as loaded
    const QList<std::tuple<const char *, int, QString, QString>> units{
        {"function", otFunction, QStringLiteral("rt.add(integer, integer)"), QStringLiteral("add")},
        {"procedure", otProcedure, QStringLiteral("rt.bump(integer, integer)"), QStringLiteral("bump")},
        {"type", otType, QStringLiteral("rt.mood"), QStringLiteral("mood")},
    };
    for (const auto &[kind, type, signature, name] : units) {
        QTest::addRow("%s unchanged", kind) << type << signature << name << QStringLiteral("-");
        QTest::addRow("%s emptied", kind) << type << signature << name << QString();
        QTest::addRow("%s blank", kind) << type << signature << name << QStringLiteral("  \\n\\t\\n");
        QTest::addRow("new %s left empty", kind) << type << QString() << QStringLiteral("fresh_") + name << QString();
    }
}

void TestFSource::emptyOrUnchangedSourceRunsNothing()
{
    QFETCH(int, type);
    QFETCH(QString, signature);
    QFETCH(QString, name);
    QFETCH(QString, text);
    const bool isNew = signature.isEmpty();
    const Unit unit{type, name, signature};
    const QString before = isNew ? QString() : describe(*FDb, unit);
    QVERIFY(isNew || !before.isEmpty());
    TfrmSource *w = isNew ? FHost.Open<TfrmSource>(type, QStringLiteral("rt"), QString(), omSource)
                          : open(type, signature, name);
    QVERIFY(w);
    QPointer<TfrmSource> guard(w);
    const QString loaded = w->txtSource->text();
    if (isNew) {
        // The name typed fills in the template; the user empties the editor and compiles from it.
        w->txtName->setText(name);
        w->txtNameExit(false);
        w->txtSource->setFocus();
    }
    if (text != QLatin1String("-"))
        w->txtSource->setText(QString(text).replace(QStringLiteral("\\n"), QStringLiteral("\n")).replace(QStringLiteral("\\t"), QStringLiteral("\t")));
    KvDialogAnswers answers;
    w->actCompile->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(answers.texts, QStringList{TkvDefineForm::NoChangeText()});
    QVERIFY(!answers.shown(QStringLiteral("正常")));
    QVERIFY(guard);
    if (isNew) {
        QVERIFY(w->IsNew());
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT (SELECT count(*) FROM pg_proc WHERE proname = %1) + "
                                            "(SELECT count(*) FROM pg_type WHERE typname = %1)").arg(QuoteLiteral(name))),
                 QStringLiteral("0"));
    } else {
        QCOMPARE(describe(*FDb, unit), before);
        // The window shows the unit as the catalogue has it.
        QCOMPARE(w->txtSource->text(), loaded);
        QVERIFY(!w->Modified());
    }
}

void TestFSource::dropHitsExactlyOneOverload_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("dropped");
    QTest::addColumn<QString>("kept");
    QTest::newRow("function") << int(otFunction) << "add" << "rt.add(text, text)" << "rt.add(integer, integer)";
    QTest::newRow("procedure") << int(otProcedure) << "bump" << "rt.bump(integer, integer)" << "rt.bump(text)";
}

void TestFSource::dropHitsExactlyOneOverload()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QFETCH(QString, dropped);
    QFETCH(QString, kept);
    TfrmSource *w = open(type, dropped, name);
    QVERIFY(w);
    QPointer<TfrmSource> guard(w);
    KvDialogAnswers answers(IDYES);
    w->actDelete->trigger();
    QCOMPARE(answers.texts, (QStringList{QStringLiteral("オブジェクトを削除しますか？"), QStringLiteral("オブジェクトが削除されました。")}));
    QCOMPARE(answers.requests.first().Options, QStringList{QStringLiteral("CASCADE オプション")});
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regprocedure('%1') IS NULL").arg(dropped)), QStringLiteral("t"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regprocedure('%1') IS NULL").arg(kept)), QStringLiteral("f"));
    QTRY_VERIFY(!guard);
}

void TestFSource::newFunctionFromItsTemplate()
{
    auto *w = FHost.Open<TfrmSource>(otFunction, QStringLiteral("rt"), QString(), omSource);
    QVERIFY(w);
    QPointer<TfrmSource> guard(w);
    QVERIFY(w->IsNew());
    QVERIFY(w->pnlName->isEnabled());
    QVERIFY(w->txtSource->text().isEmpty());
    w->txtName->setText(QStringLiteral("fresh"));
    w->txtNameExit(false);
    QVERIFY(w->txtSource->text().startsWith(QStringLiteral("CREATE FUNCTION \"rt\".\"fresh\"()")));
    // Renaming afterwards changes the first line only.
    w->txtName->setText(QStringLiteral("fresher"));
    w->txtNameExit(false);
    QVERIFY(w->txtSource->text().startsWith(QStringLiteral("CREATE FUNCTION \"rt\".\"fresher\"()")));
    w->txtSource->setText(w->txtSource->text().replace(QStringLiteral("RETURNS -- 戻り値のデータ型"), QStringLiteral("RETURNS void")));
    KvDialogAnswers answers;
    w->actCompile->trigger();
    QCOMPARE(answers.texts, QStringList{QStringLiteral("コンパイルは正常に終了しました。")});
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regprocedure('rt.fresher()') IS NOT NULL")), QStringLiteral("t"));
    // A new function's window closes after its compile.
    QTRY_VERIFY(!guard);
}

void TestFSource::completionOffersTheRoutinesOwnArguments_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("signature"); // empty: a new unit
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QList<int>>("images");
    QTest::newRow("function") << int(otFunction) << "rt.pairs(rt.mood, integer)" << "pairs"
                              << QStringList{"p_mood", "p_limit"} << QList<int>{80, 80};
    QTest::newRow("in, out and inout") << int(otFunction) << "rt.\"Mixed Case\"(rt.pair, integer)" << "Mixed Case"
                                       << QStringList{"x", "y", "z"} << QList<int>{80, 81, 82};
    QTest::newRow("procedure") << int(otProcedure) << "rt.bump(integer, integer)" << "bump"
                               << QStringList{"counter", "step"} << QList<int>{82, 80};
    QTest::newRow("new function") << int(otFunction) << QString() << QString() << QStringList{} << QList<int>{};
}

// Completion asked for on an empty word in the window of an existing routine lists that
// routine's own arguments first (in 80, out 81, inout 82), then the schema's objects; the
// window of a new unit has no arguments to offer.
void TestFSource::completionOffersTheRoutinesOwnArguments()
{
    QFETCH(int, type);
    QFETCH(QString, signature);
    QFETCH(QString, name);
    QFETCH(QStringList, arguments);
    QFETCH(QList<int>, images);
    TfrmSource *w = signature.isEmpty() ? FHost.Open<TfrmSource>(type, QStringLiteral("rt"), QString(), omSource)
                                        : open(type, signature, name);
    QVERIFY(w);
    QCOMPARE(w->IsNew(), signature.isEmpty());
    TkvMemo *m = w->txtSource;
    m->setFocus();
    m->setText(m->text() + QStringLiteral("\n"));
    m->setCursorPosition(m->lines() - 1, 0);
    QTest::keyClick(m, Qt::Key_Space, Qt::ControlModifier);
    TkvCodeAssist *p = m->CodeAssist;
    QVERIFY(p);
    QCOMPARE(p->CaptionList.mid(0, arguments.size()), arguments);
    QCOMPARE(p->ImageList.mid(0, images.size()), images);
    // The objects of the schema follow; no further entry is an argument.
    QVERIFY(p->CaptionList.size() > arguments.size());
    for (int image : p->ImageList.mid(images.size()))
        QVERIFY(image != 80 && image != 81 && image != 82);
    m->CloseCodeAssist();
}

void TestFSource::sampleViewerIsOnePerWindow()
{
    const QString build = KvTestBuildDir();
    QVERIFY2(!build.isEmpty(), "KV_TEST_BUILD_DIR names the build folder");
    const KvAppDirScope installed(build);
    QString expected;
    QVERIFY(KvReadTextFile(build + TfrmSample::SampleFileName(otFunction), expected, TkvTextEncoding(TkvTextEncoding::Utf8)));
    QVERIFY(expected.contains(QStringLiteral("CREATE OR REPLACE FUNCTION")));
    TfrmSource *w = open(otFunction, QStringLiteral("rt.total(numeric[])"), QStringLiteral("total"));
    QVERIFY(w);
    w->actSample->trigger();
    auto *viewer = qobject_cast<TfrmSample *>(w->SampleWindow.data());
    QVERIFY(viewer);
    QCOMPARE(viewer->windowTitle(), QStringLiteral("FUNCTION - サンプル"));
    QCOMPARE(viewer->txtSample->text(), expected);
    QVERIFY(viewer->txtSample->isReadOnly());
    QVERIFY(viewer->grab().save(QStringLiteral("/tmp/kv_fsample.png")));
    // The user's own file in the data folder comes first; a second press reloads the same viewer.
    QVERIFY(QDir().mkpath(CommonDataDir + QStringLiteral("sample")));
    const QString file = CommonDataDir + TfrmSample::SampleFileName(otFunction);
    QVERIFY(KvWriteTextFile(file, QStringLiteral("-- 自作のサンプル\nSELECT 1;\n"), GetTextEncoding(), false));
    w->actSample->trigger();
    QCOMPARE(w->SampleWindow.data(), static_cast<QWidget *>(viewer));
    QCOMPARE(viewer->txtSample->text(), QStringLiteral("-- 自作のサンプル\nSELECT 1;\n"));
    QFile::remove(file);
    viewer->close();
    QTRY_VERIFY(!w->SampleWindow);
    w->actSample->trigger();
    QVERIFY(w->SampleWindow);
    // A kind without a text says so and leaves no viewer.
    QPointer<QWidget> slot;
    KvDialogAnswers answers;
    TfrmSample::ShowWindowAgr(w, slot, otFunction);
    QCOMPARE(answers.texts, QStringList{QStringLiteral("ファイルが見つかりません。")});
    QTRY_VERIFY(!slot);
}

// With no sample file in the data folder nor beside the program, the viewer says the file is
// missing and none stays open.
void TestFSource::missingSampleFileIsSaid_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("name");
    QTest::newRow("function") << int(otFunction) << "rt.total(numeric[])" << "total";
    QTest::newRow("type") << int(otType) << "rt.pair" << "pair";
}

void TestFSource::missingSampleFileIsSaid()
{
    QFETCH(int, type);
    QFETCH(QString, signature);
    QFETCH(QString, name);
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    const KvAppDirScope nothingInstalled(empty.path() + QLatin1Char('/'));
    QFile::remove(CommonDataDir + TfrmSample::SampleFileName(type));
    TfrmSource *w = open(type, signature, name);
    QVERIFY(w);
    KvDialogAnswers answers;
    w->actSample->trigger();
    QCOMPARE(answers.texts, QStringList{QStringLiteral("ファイルが見つかりません。")});
    QCOMPARE(answers.requests.first().Flags & MB_ICONWARNING, unsigned(MB_ICONWARNING));
    QTRY_VERIFY(!w->SampleWindow);
}

void TestFSource::samplesRunOnTheServer_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("procedure") << int(otProcedure);
    QTest::newRow("function") << int(otFunction);
    QTest::newRow("type") << int(otType);
}

// The samples installed beside the program run as they are.
void TestFSource::samplesRunOnTheServer()
{
    QFETCH(int, type);
    const QString build = KvTestBuildDir();
    QVERIFY2(!build.isEmpty(), "KV_TEST_BUILD_DIR names the build folder");
    QString sample;
    QVERIFY(KvReadTextFile(build + TfrmSample::SampleFileName(type), sample, TkvTextEncoding(TkvTextEncoding::Utf8)));
    QVERIFY(!sample.isEmpty());
    QCOMPARE(FDb->exec(sample), QString());
}

void TestFSource::saveWritesTheEditorText()
{
    TfrmSource *w = open(otType, QString(), QStringLiteral("timespan"));
    QVERIFY(w);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.sql"));
    QVERIFY(w->SaveToFile(file));
    QString text;
    QVERIFY(KvReadTextFile(file, text, GetTextEncoding()));
    QCOMPARE(text, w->txtSource->text());
    QVERIFY(text.contains(QStringLiteral("SUBTYPE_DIFF = rt.time_diff")));
}

void TestFSource::printHasTheTitleAndTheText()
{
    TfrmSource *w = open(otFunction, QStringLiteral("rt.secret()"), QStringLiteral("secret"));
    QVERIFY(w);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("secret.pdf"));
    QPrinter *p = PrinterInfo()->Printer();
    p->setOutputFormat(QPrinter::PdfFormat);
    p->setOutputFileName(pdf);
    p->setPageSize(QPageSize(QPageSize::A4));
    PrinterInfo()->Refresh();
    w->PrintProc();
    QVERIFY(PrintData()->PageCount() >= 1);
    TfrmPrint dlg;
    dlg.FTitle = QStringLiteral("secret");
    dlg.PrintPages();
    const QString text = KvRunProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY2(text.contains(QStringLiteral("rt.secret")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("SECURITY DEFINER")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("RETURN 'rt.secret';")), qPrintable(text));
}

void TestFSource::packagesOnlyOnAdvancedServer_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::newRow("package") << int(otPackage) << "pkg";
    QTest::newRow("package body") << int(otPackageBody) << "pkg";
    QTest::newRow("new package") << int(otPackage) << "";
}

void TestFSource::packagesOnlyOnAdvancedServer()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    KvDialogAnswers answers;
    QVERIFY(!FHost.Form->OpenObject(type, QStringLiteral("rt"), name, omSource, false, 0, 0, QString()));
    QCOMPARE(answers.texts, QStringList{QStringLiteral("パッケージは Advanced Server の接続でのみ扱えます。")});
    QString error;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(!FHost.Form->OutputScript(type, QStringLiteral("rt"), QStringLiteral("pkg"), &buffer, QString(), QString(), 0, QString(), &error));
    QCOMPARE(error, QStringLiteral("パッケージは Advanced Server の接続でのみ扱えます。"));
}

void TestFSource::windowAsTheUserSeesIt()
{
    TfrmSource *w = open(otFunction, QStringLiteral("rt.secret()"), QStringLiteral("secret"));
    QVERIFY(w);
    QCOMPARE(w->pagObject->tabText(0), QStringLiteral("ソース"));
    QCOMPARE(w->pagObject->tabText(1), QStringLiteral("権限"));
    QCOMPARE(w->pagObject->tabText(2), QStringLiteral("相関"));
    QVERIFY(!w->pnlName->isEnabled());
    if (auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget()))
        sub->resize(900, 520);
    QApplication::processEvents();
    QVERIFY(w->grab().save(QStringLiteral("/tmp/kv_fsource.png")));
}

void TestFSource::newWindowShowsItsNameBoxes_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("function") << int(otFunction);
    QTest::newRow("procedure") << int(otProcedure);
    QTest::newRow("type") << int(otType);
}

// A new unit is named in the boxes at the end of the command bar: the window opens wide enough
// to show them, not with the boxes cut off or folded away behind the bar's extension button.
void TestFSource::newWindowShowsItsNameBoxes()
{
    QFETCH(int, type);
    // No size saved by an earlier window: the default size is what is looked at.
    if (SettingsRegistry)
        SettingsRegistry->DeleteKey(QStringLiteral("GUI\\SOURCE"));
    auto *w = FHost.Open<TfrmSource>(type, QStringLiteral("rt"), QString(), omSource);
    QVERIFY(w);
    QVERIFY(w->IsNew());
    QTRY_VERIFY(w->isVisible());
    for (QWidget *box : {static_cast<QWidget *>(w->cmbSchema), static_cast<QWidget *>(w->txtName)}) {
        QTRY_VERIFY2(box->isVisible(), qPrintable(box->objectName()));
        const QRect r(box->mapTo(w, QPoint(0, 0)), box->size());
        QVERIFY2(w->rect().contains(r), qPrintable(box->objectName() + QStringLiteral(" at ") + QString::number(r.left()) +
                                                  QLatin1Char('+') + QString::number(r.width()) + QStringLiteral(" in ") +
                                                  QString::number(w->width())));
    }
}

// A size the user left the window at is the one it opens with.
void TestFSource::savedSizeStillWins()
{
    QVERIFY(SettingsRegistry);
    QVERIFY(SettingsRegistry->OpenKey(QStringLiteral("GUI\\SOURCE"), true));
    // Narrower than the default: the user's choice, even where the bar does not fit. (Low enough
    // to fit the test main window's work area, which bounds a child window's height.)
    SettingsRegistry->WriteInteger(QStringLiteral("Width"), 700);
    SettingsRegistry->WriteInteger(QStringLiteral("Height"), 360);
    SettingsRegistry->CloseKey();
    auto *w = FHost.Open<TfrmSource>(otFunction, QStringLiteral("rt"), QString(), omSource);
    QVERIFY(w);
    QCOMPARE(w->size(), QSize(700, 360));
    // Closing writes the size back: the windows of later tests start from the default again.
    FHost.CloseAll();
    SettingsRegistry->DeleteKey(QStringLiteral("GUI\\SOURCE"));
}

// A result type cannot be replaced: the text drops the function and makes it again, with a new
// oid. The window stays on the function under its signature and reads it again.
void TestFSource::returnTypeChangedThroughADropKeepsTheWindow()
{
    const quint32 before = oidOf(QStringLiteral("rt.add(integer, integer)"));
    TfrmSource *w = open(otFunction, QStringLiteral("rt.add(integer, integer)"), QStringLiteral("add"));
    QVERIFY(w);
    QPointer<TfrmSource> guard(w);
    const QString caption = w->windowTitle();
    w->txtSource->setText(QStringLiteral("DROP FUNCTION rt.add(integer, integer)\n;\n"
                                         "CREATE FUNCTION rt.add(a integer, b integer DEFAULT 1) RETURNS bigint\n"
                                         "    LANGUAGE sql IMMUTABLE AS $$SELECT (a + b)::bigint * 10$$\n;"));
    KvDialogAnswers answers;
    w->actCompile->trigger();
    QCOMPARE(answers.texts, QStringList{QStringLiteral("コンパイルは正常に終了しました。")});
    const quint32 after = oidOf(QStringLiteral("rt.add(integer, integer)"));
    QVERIFY(after != 0);
    QVERIFY(after != before);
    QVERIFY(guard);
    QCOMPARE(w->OID(), after);
    QCOMPARE(w->windowTitle(), caption);
    QVERIFY(!w->Modified());
    QVERIFY2(w->txtSource->text().contains(QStringLiteral("RETURNS bigint")), qPrintable(w->txtSource->text()));
    QVERIFY(w->txtSource->text().contains(QStringLiteral("* 10")));
    // Reading it again and compiling once more go to the new routine as well.
    KvDialogAnswers again;
    w->actRefresh->trigger();
    QVERIFY(w->txtSource->text().contains(QStringLiteral("RETURNS bigint")));
    w->txtSource->setText(w->txtSource->text().replace(QStringLiteral("* 10"), QStringLiteral("* 20")));
    w->actCompile->trigger();
    QCOMPARE(again.texts, QStringList{QStringLiteral("コンパイルは正常に終了しました。")});
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT rt.add(1, 1)")), QStringLiteral("40"));
}

// A text that drops the routine and makes another signature leaves nothing for the window: it
// says so and closes instead of staying on an oid that is gone.
void TestFSource::signatureGoneAfterCompileClosesTheWindow()
{
    TfrmSource *w = open(otFunction, QStringLiteral("rt.add(text, text)"), QStringLiteral("add"));
    QVERIFY(w);
    QPointer<TfrmSource> guard(w);
    w->txtSource->setText(QStringLiteral("DROP FUNCTION rt.add(text, text)\n;\n"
                                         "CREATE FUNCTION rt.add(a text, b text, c text) RETURNS text\n"
                                         "    LANGUAGE sql AS $$SELECT a || b || c$$\n;"));
    KvDialogAnswers answers;
    w->actCompile->trigger();
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regprocedure('rt.add(text, text)') IS NULL")), QStringLiteral("t"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT rt.add('a', 'b', 'c')")), QStringLiteral("abc"));
    QVERIFY(!answers.texts.isEmpty());
    QCOMPARE(answers.texts.first(), QStringLiteral("コンパイルは正常に終了しました。"));
    QVERIFY(!answers.texts.contains(QStringLiteral("定義情報を読み込めませんでした。")));
    QTRY_VERIFY(!guard);
}

// PostgreSQL 11 and later make procedures with their own CREATE PROCEDURE: the template of a
// new procedure is that form and compiles as it stands.
void TestFSource::newProcedureTemplateCompilesOnPostgreSQL()
{
    if (FHost.Form->dbsMain->ServerVersion() < 110000)
        QSKIP("procedures exist from PostgreSQL 11 on");
    auto *w = FHost.Open<TfrmSource>(otProcedure, QStringLiteral("rt"), QString(), omSource);
    QVERIFY(w);
    QPointer<TfrmSource> guard(w);
    w->txtName->setText(QStringLiteral("fresh_proc"));
    w->txtNameExit(false);
    const QString text = w->txtSource->text();
    QVERIFY2(text.startsWith(QStringLiteral("CREATE PROCEDURE \"rt\".\"fresh_proc\"()")), qPrintable(text));
    KvDialogAnswers answers;
    w->actCompile->trigger();
    QCOMPARE(answers.texts, QStringList{QStringLiteral("コンパイルは正常に終了しました。")});
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT prokind FROM pg_proc WHERE oid = to_regprocedure('rt.fresh_proc()')")),
             QStringLiteral("p"));
    QCOMPARE(FDb->exec(QStringLiteral("CALL rt.fresh_proc()")), QString());
    QTRY_VERIFY(!guard);
}

KV_TEST_MAIN(TestFSource)
#include "test_fsource.moc"
