// The restore window against the test server, and the round trip through both windows: a
// database, two schemas or chosen tables (a materialized view and names with double quotes, a
// leading "-", blanks, capitals and a backslash among them) backed up in each format through the
// backup window and restored through the restore window (a plain dump through psql) into an empty
// database give the same pg_dump --schema-only text and the same rows. A file that is no dump is
// reported as failed with its exit status; the enabling rules (no jobs for a tar archive, jobs or
// one transaction), the list and the settings written back only on a confirmed run.
#include "fexp.h"
#include "fimp.h"
#include "fmain.h"
#include "fobject.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdialogs_testutil.h"
#include "kvdump_testutil.h"
#include "kvmemo.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QButtonGroup>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>

namespace {

// roundTrip() loads two named sections of this file. The "tables" section goes in for every mode,
// the "extras" section for the database and schema modes.
const QString kFixture = QStringLiteral("backup_fixture.sql");

// The relations of the fixture, as SQL names.
const QStringList kRelations{QStringLiteral("s1.items"), QStringLiteral("s1.\"a\"\"b\""), QStringLiteral("s1.\"-x\""),
                             QStringLiteral("s1.item_labels"), QStringLiteral("\"Sch Two\".\"Mixed Case\""),
                             QStringLiteral("\"Sch Two\".\"back\\slash\"")};

// md5 of each relation's rows as ordered text.
QStringList rowDigests(const KvTestDatabase &Db)
{
    QStringList d;
    // Sorting by the row's own text makes the digest independent of the order in which a restore
    // put the rows back. string_agg() gives NULL for an empty table, and coalesce() turns that
    // into '' so that the whole expression does not become NULL. The relation's name in front
    // shows in a failed comparison which table differs.
    for (const QString &r : kRelations)
        d << r + QLatin1Char('=') +
                 Db.scalar(QStringLiteral("SELECT md5(coalesce(string_agg(t::text, E'\\n' ORDER BY t::text), '')) || ' ' || count(*) FROM ") +
                           r + QStringLiteral(" t"));
    return d;
}

// A file that cannot be opened gives an empty string. The caller has checked beforehand that the
// window's log text is not empty, so a missing log file cannot compare equal to it.
QString readFile(const QString &Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// The slots share one temporary folder, so the names in it must not collide: roundTrip() puts mode
// and format into its file names, and the other slots use names of their own. Databases and hosts
// are local to each slot.
class TestFImp : public QObject {
    Q_OBJECT

    QTemporaryDir FTemp;

    static void closeWindows(KvWindowHost &Host)
    {
        for (QWidget *w : Host.Windows<TkvPgToolForm>())
            static_cast<TkvForm *>(w)->CloseWindow();
        // Objects released through deleteLater() wait for an event loop, and none runs at this
        // point of a test. Delivering the deferred deletes here makes them go before the caller
        // opens the next window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Resets the global ImpOption first, so nothing a previous test saved reaches the new window.
    // A test that wants to see saved settings again must call TfrmImp::ShowWindow() itself, as the
    // end of rulesListAndSettings() does.
    TfrmImp *openRestore(TfrmObject *Form)
    {
        ImpOption = TImpOption();
        ImpOption.LogFile = FTemp.filePath(QStringLiteral("res.log"));
        KvDialogAnswers quiet;
        return TfrmImp::ShowWindow(Form);
    }

private slots:
    // QtTest runs no test function when this one fails, so a missing server shows up once here.
    // The registration of the restore window is what lets "actAdminImport" be run by name later.
    void initTestCase()
    {
        KvSubInitialize();
        KvRegisterExpWindow();
        KvRegisterImpWindow();
        QVERIFY(KvTestServer().valid());
    }

    void roundTrip_data()
    {
        // Both numbers are used directly as indexes: mode goes to TfrmExp::ShowWindow(), and
        // format is a button id and is compared with dfPlain, dfTar and dfDirectory. The order of
        // the two name arrays therefore has to follow those values. The loops give 3 x 4 = 12
        // rows; "tables, tar" is mode 2, format 2.
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("format");
        for (int mode = 0; mode < 3; ++mode) {
            static const char *const modes[] = {"database", "two schemas", "tables"};
            static const char *const formats[] = {"plain", "custom", "tar", "directory"};
            for (int format = 0; format < 4; ++format)
                QTest::addRow("%s, %s", modes[mode], formats[format]) << mode << format;
        }
    }

    void roundTrip()
    {
        QFETCH(int, mode);
        QFETCH(int, format);
        KvTestDatabase src(QStringLiteral("kvbk"));
        KvTestDatabase dst(QStringLiteral("kvrs"));
        KV_REQUIRE_DB(src);
        KV_REQUIRE_DB(dst);
        // exec() is compared with an empty string throughout: what it returns is the error text,
        // and empty means success.
        QCOMPARE(src.exec(KvFixtureSection(kFixture, QStringLiteral("tables"))), QString());
        // Tables mode dumps the tables alone: the schemas hold nothing else.
        if (mode != 2)
            QCOMPARE(src.exec(KvFixtureSection(kFixture, QStringLiteral("extras"))), QString());
        // A dump of chosen tables carries no schemas, and a restore per schema makes none.
        if (mode == 2 || (mode == 1 && format != dfPlain))
            QCOMPARE(dst.exec(QStringLiteral("CREATE SCHEMA s1; CREATE SCHEMA \"Sch Two\";")), QString());

        // Declared after both databases, so when a failed check returns early the host is
        // destroyed first and the databases it is connected to afterwards.
        KvWindowHost host;
        host.Start(src, QStringLiteral("public"));
        // Mode 1 with format 2 gives rt_1_2.dmp and the log rt_1_2_bk.log. The directory format
        // gets a bare name such as rt_1_3, because pg_dump creates a folder there.
        const QString tag = QStringLiteral("rt_%1_%2").arg(mode).arg(format);
        const QString file = FTemp.filePath(format == dfDirectory ? tag : tag + QStringLiteral(".dmp"));

        // ---- backup through the window
        ExpOption = TExpOption();
        TfrmExp *exp = nullptr;
        {
            KvDialogAnswers quiet;
            exp = TfrmExp::ShowWindow(host.Form, mode, QStringLiteral("s1\r\nSch Two\r\ns1\r\ns1\r\ns1\r\nSch Two\r\n"),
                                      QStringLiteral("items\r\nMixed Case\r\na\"b\r\n-x\r\nitem_labels\r\nback\\slash\r\n"));
        }
        QVERIFY(exp);
        // The six schema lines name just two different schemas, so repeats must have been dropped.
        // Tables mode keeps all six pairs.
        if (mode == 1)
            QCOMPARE(exp->lstSelect->topLevelItemCount(), 2);
        if (mode == 2)
            QCOMPARE(exp->lstSelect->topLevelItemCount(), 6);
        exp->rdoFormat->button(format)->click();
        exp->txtExpFile->setText(file);
        exp->chkLog->setChecked(true);
        exp->txtLogFile->setText(FTemp.filePath(tag + QStringLiteral("_bk.log")));
        {
            // Answers the confirmation with yes. The block ends before the restore, which gets an
            // answering object of its own, so last() cannot pick up a message from the other half.
            KvDialogAnswers yes(IDYES);
            exp->btnExecClick();
            QVERIFY2(yes.last() == QStringLiteral("バックアップを完了しました。"), qPrintable(yes.texts.join('|') + exp->txtLog->text()));
        }
        QCOMPARE(exp->LastRun().ExitCode, 0);
        QVERIFY(exp->txtLog->text().contains(QStringLiteral("終了コード: 0")));

        // ---- restore through the window (a plain dump through psql)
        if (format == dfPlain) {
            const KvServerInfo s = dst.server();
            QProcess psql;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // psql takes the password from the environment, so it does not stop to ask for one.
            env.insert(QStringLiteral("PGPASSWORD"), s.password);
            psql.setProcessEnvironment(env);
            const QString exe = s.pgBin.isEmpty() ? QStringLiteral("psql") : s.pgBin + QStringLiteral("/psql");
            // Without ON_ERROR_STOP psql carries on after a failed statement and still exits with
            // 0, which would make the exit code check below worthless. It is also why the schemas
            // are not created beforehand for a plain dump of two schemas: its own CREATE SCHEMA
            // would fail on them. -X keeps a personal psqlrc out of the run.
            psql.start(exe, {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", s.host, "-p", s.port, "-U", s.user, "-d", dst.name(), "-f", file});
            QVERIFY(psql.waitForFinished(120000));
            QVERIFY2(psql.exitCode() == 0, psql.readAllStandardError().constData());
        } else {
            // The host's first form is connected to the source. The restore needs a second form on
            // the empty database, since the window works on the connection of the form it is
            // opened from.
            TfrmObject *target = host.Connect(dst, QStringLiteral("public"));
            TfrmImp *imp = openRestore(target);
            QVERIFY(imp);
            QCOMPARE(imp->windowTitle(), QStringLiteral("リストア - ") + target->ConnectionKey());
            // Custom and tar share one choice because pg_restore recognises those two by itself.
            imp->rdoFormat->button(format == dfDirectory ? rfDirectory : rfCustomOrTar)->click();
            imp->txtImpFile->setText(file);
            // Tables mode also restores the whole archive: the dump holds nothing but the chosen
            // tables, so no filter is needed.
            imp->rdoMode->button(mode == 1 ? 1 : 0)->click();
            if (mode == 1) {
                for (const char *schema : {"s1", "Sch Two"}) {
                    imp->cmbSchema->setEditText(QString::fromUtf8(schema));
                    imp->btnAddUser->click();
                }
                QCOMPARE(imp->lstSchema->topLevelItemCount(), 2);
            }
            // Parallel jobs for custom files and directory archives, none for tar.
            imp->ApplyOptionRules();
            QCOMPARE(imp->txtJobNo->isEnabled(), format != dfTar);
            if (imp->txtJobNo->isEnabled())
                imp->txtJobNo->setText(QStringLiteral("2"));
            {
                KvDialogAnswers yes(IDYES);
                imp->btnExecClick();
                QVERIFY2(yes.last() == QStringLiteral("インポートを完了しました。"), qPrintable(yes.texts.join('|') + imp->txtLog->text()));
            }
            // Each listed schema is restored by a run of its own, so two schemas give two runs and
            // everything else gives one.
            QCOMPARE(imp->LastRuns().size(), mode == 1 ? 2 : 1);
            for (const TkvToolRun &r : imp->LastRuns())
                QCOMPARE(r.ExitCode, 0);
            const QString log = imp->txtLog->text();
            // The line of 200 dashes separates runs in the log, so it appears once between two
            // runs and not at all for a single one.
            QCOMPARE(log.count(QString(200, QLatin1Char('-'))), mode == 1 ? 1 : 0);
            QCOMPARE(log.contains(QStringLiteral(" -j 2 ")), format != dfTar);
        }

        // ---- the same schema text and the same rows
        for (const QString &schema : {QStringLiteral("s1"), QStringLiteral("\"Sch Two\"")}) {
            const QString before = KvDumpSchema(src, schema), after = KvDumpSchema(dst, schema);
            // Two empty dumps would compare equal. Finding a CREATE TABLE in the source's text
            // first makes the comparison below mean something.
            QVERIFY2(before.contains(QStringLiteral("CREATE TABLE")), qPrintable(before));
            QCOMPARE(after, before);
        }
        QCOMPARE(rowDigests(dst), rowDigests(src));
        // The digests of two empty tables match as well, so a known row count is checked too.
        QVERIFY(dst.scalar(QStringLiteral("SELECT count(*) FROM s1.items")).toInt() == 503);
        host.Stop();
    }

    void fileThatIsNoDumpFails()
    {
        KvTestDatabase db(QStringLiteral("kvrsf"));
        KV_REQUIRE_DB(db);
        KvWindowHost host;
        host.Start(db, QStringLiteral("public"));
        const QString bogus = FTemp.filePath(QStringLiteral("bogus.dmp"));
        {
            // The inner block closes the file, and so flushes it, before the restore reads it.
            QFile f(bogus);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("this is not a dump\n");
        }
        TfrmImp *w = openRestore(host.Form);
        QVERIFY(w);
        w->rdoMode->button(0)->click();
        w->rdoFormat->button(rfCustomOrTar)->click();
        w->txtImpFile->setText(bogus);
        const QString log = FTemp.filePath(QStringLiteral("bogus.log"));
        w->txtLogFile->setText(log);
        KvDialogAnswers yes(IDYES);
        w->btnExecClick();
        QCOMPARE(w->LastRuns().size(), 1);
        // Started together with exit code 1 tells a tool that ran and refused the file from one
        // that could not be launched at all.
        QVERIFY(w->LastRuns().first().Started);
        QCOMPARE(w->LastRuns().first().ExitCode, 1);
        QVERIFY2(yes.last().contains(QStringLiteral("失敗しました")) && yes.last().contains(QStringLiteral("終了コード 1 回目: 1")),
                 qPrintable(yes.last()));
        QVERIFY(!yes.shown(QStringLiteral("インポートを完了しました。")));
        QVERIFY(w->txtLog->text().contains(QStringLiteral("終了コード: 1")));
        QCOMPARE(readFile(log), w->txtLog->text());
        host.Stop();
    }

    void rulesListAndSettings()
    {
        KvTestDatabase db(QStringLiteral("kvrsr"));
        KV_REQUIRE_DB(db);
        KvWindowHost host;
        host.Start(db, QStringLiteral("public"));
        TfrmImp *w = openRestore(host.Form);
        QVERIFY(w);
        const KvServerInfo s = db.server();
        // The arguments each run begins with. The comparisons below are exact, so an option left
        // over from an earlier step makes them fail.
        const QStringList head{"-h", s.host, "-p", s.port, "-U", s.user, "-w", "-v", "-d", db.name()};

        // A tar archive takes no jobs; a custom file and a directory archive do.
        QByteArray tar(1024, '\0');
        // Only the marks at the start of the files are needed here: "ustar" at byte 257 of a tar
        // header, "PGDMP" at the start of a custom dump. Neither file can really be restored,
        // which the confirmed run at the end relies on.
        tar.replace(257, 5, "ustar");
        const QString tarFile = FTemp.filePath(QStringLiteral("a.tar")), customFile = FTemp.filePath(QStringLiteral("a.dmp"));
        for (const auto &f : {qMakePair(tarFile, tar), qMakePair(customFile, QByteArray("PGDMP\x01\x0e"))}) {
            QFile out(f.first);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(f.second);
        }
        w->rdoMode->button(0)->click();
        w->txtImpFile->setText(customFile);
        w->txtJobNo->setText(QStringLiteral("3"));
        // pg_restore does not accept parallel jobs together with a single transaction, so filling
        // in one has to lock the other.
        QVERIFY(!w->chkTransaction->isEnabled());
        QCOMPARE(KvRestoreRuns(w->Settings()), (QList<QStringList>{head + QStringList{"-j", "3", customFile}}));
        w->txtImpFile->setText(tarFile);
        // Emitted by hand because setText() stays silent; this is what a user's typing would
        // trigger.
        emit w->txtImpFile->textEdited(tarFile);
        QVERIFY(!w->txtJobNo->isEnabled());
        QVERIFY(w->chkTransaction->isEnabled());
        w->chkTransaction->click();
        QCOMPARE(KvRestoreRuns(w->Settings()), (QList<QStringList>{head + QStringList{"-1", tarFile}}));
        w->rdoFormat->button(rfDirectory)->click();
        QCOMPARE(w->lblImpFile->text(), QStringLiteral("フォルダ名"));
        QVERIFY(!w->txtJobNo->isEnabled()); // one transaction still chosen
        w->chkTransaction->click();
        QVERIFY(w->txtJobNo->isEnabled());
        w->txtJobNo->setText(QStringLiteral("2"));
        QVERIFY(!w->chkTransaction->isEnabled() && !w->chkTransaction->isChecked());
        w->txtImpFile->setText(FTemp.path());
        QCOMPARE(KvRestoreRuns(w->Settings()), (QList<QStringList>{head + QStringList{"-F", "d", "-j", "2", FTemp.path()}}));
        // Data only enables triggers and blocks schema only and the sections.
        w->chkData->click();
        QVERIFY(w->chkTrigger->isEnabled() && !w->chkSchema->isEnabled() && !w->chkPreData->isEnabled());
        w->chkData->click();
        w->chkPostData->click();
        QVERIFY(!w->chkData->isEnabled() && !w->chkSchema->isEnabled());
        // Undone again, like the data-only click above, so that the argument lists compared
        // further down carry no section or data option.
        w->chkPostData->click();

        // The list: a schema once; tables need a table; editing the file name empties the list.
        w->rdoFormat->button(rfCustomOrTar)->click();
        w->txtImpFile->setText(customFile);
        w->rdoMode->button(2)->click();
        // isVisibleTo() asks whether the field would show if the window did, so the answer does
        // not depend on the window being on screen.
        QVERIFY(w->txtFromTable->isVisibleTo(w));
        QCOMPARE(w->grpSchema->title(), QStringLiteral(" 対象テーブル指定 "));
        {
            KvDialogAnswers answers;
            w->cmbSchema->setEditText(QStringLiteral("s1"));
            w->btnAddUser->click();
            QCOMPARE(answers.texts, QStringList{"テーブル名を指定して下さい。"});
        }
        w->txtFromTable->setText(QStringLiteral("-x"));
        w->btnAddUser->click();
        w->btnAddUser->click();
        w->cmbSchema->setEditText(QStringLiteral("Sch Two"));
        w->txtFromTable->setText(QStringLiteral("a\"b"));
        w->btnAddUser->click();
        // Three additions leave two rows: "-x" in s1 was added twice, and the attempt without a
        // table name added nothing.
        QCOMPARE(w->lstSchema->topLevelItemCount(), 2);
        w->txtJobNo->clear();
        const QList<QStringList> runs = KvRestoreRuns(w->Settings());
        // Each row becomes a run of its own. The names travel as separate, unquoted arguments, so
        // "-x" right after -t is read as the table name and not as an option.
        QCOMPARE(runs, (QList<QStringList>{head + QStringList{"-n", "s1", "-t", "-x", customFile},
                                           head + QStringList{"-n", "Sch Two", "-t", "a\"b", customFile}}));

        // Settings go back only when a restore is confirmed.
        {
            KvDialogAnswers no(IDNO);
            w->btnExecClick();
            QCOMPARE(no.texts, QStringList{"リストアを開始します。よろしいですか？"});
        }
        QVERIFY(w->LastRuns().isEmpty());
        // The window already stands in mode 2 with two rows, but ImpOption still has the values
        // openRestore() left.
        QCOMPARE(ImpOption.Mode, 0);
        QVERIFY(ImpOption.SchemaList.isEmpty());
        {
            KvDialogAnswers yes(IDYES);
            w->btnExecClick(); // the file is no real dump: both runs fail
            QVERIFY(yes.last().contains(QStringLiteral("2 回中 2 回が失敗")));
        }
        QCOMPARE(w->LastRuns().size(), 2);
        // Saving depends on the confirmation, not on the result: both runs have just failed and
        // the settings are there all the same.
        QCOMPARE(ImpOption.Mode, 2);
        QCOMPARE(ImpOption.ImpFile, customFile);
        QCOMPARE(ImpOption.SchemaList, QStringLiteral("s1\r\nSch Two\r\n"));
        QCOMPARE(ImpOption.TableList, QStringLiteral("-x\r\na\"b\r\n"));
        // The next window shows them again.
        closeWindows(host);
        TfrmImp *again = nullptr;
        {
            KvDialogAnswers quiet;
            again = TfrmImp::ShowWindow(host.Form);
        }
        QVERIFY(again);
        QCOMPARE(again->Mode(), 2);
        QCOMPARE(again->lstSchema->topLevelItemCount(), 2);
        QCOMPARE(again->lstSchema->topLevelItem(1)->text(1), QStringLiteral("a\"b"));
        QCOMPARE(again->txtImpFile->text(), customFile);
        // Typing in the file name empties the list.
        again->txtImpFile->setText(customFile + QLatin1Char('x'));
        emit again->txtImpFile->textEdited(again->txtImpFile->text());
        QCOMPARE(again->lstSchema->topLevelItemCount(), 0);
        // One window per connection.
        {
            KvDialogAnswers quiet;
            QVERIFY(!TfrmImp::ShowWindow(host.Form));
            // The command counts as handled even though no new window results, which the count
            // below confirms.
            QVERIFY(KvRunWindowCommand(QStringLiteral("actAdminImport"), host.Form));
        }
        QCOMPARE(host.Count<TfrmImp>(), 1);
        host.Stop();
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here as well.
KV_TEST_MAIN(TestFImp)
#include "test_fimp.moc"
