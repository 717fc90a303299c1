// The backup window against the test server: the dump program's arguments as golden lists from a
// table of window settings (the enabling rules and the dump-program version rule among them),
// the lists of a mode and the names handed by the commands, one window per connection, the
// settings written back only on a confirmed run, a missing folder that is not created runs
// nothing, a failing run reported with its exit status, and no password in the arguments or the
// log.
#include "fexp.h"
#include "fimp.h"
#include "fmain.h"
#include "fobject.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdialogs_testutil.h"
#include "kvmemo.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvtest.h"
#include "kvwait.h"
#include "kvwindowhost_testutil.h"

#include <QAction>
#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QButtonGroup>
#include <QFile>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTimer>

namespace {

// Gives the rows of a list in their shown order. Column 0 alone is enough for the schema list; for
// the table list, columns 0 and 1 are joined with a dot, so a row reads "s1.items".
QStringList captions(TkvListView *List, bool WithTable)
{
    QStringList t;
    for (int i = 0; i < List->topLevelItemCount(); ++i)
        t << (WithTable ? List->topLevelItem(i)->text(0) + QLatin1Char('.') + List->topLevelItem(i)->text(1)
                        : List->topLevelItem(i)->text(0));
    return t;
}

// A file that cannot be opened gives a null string, which QCOMPARE treats as equal to an empty
// one.
QString readFile(const QString &Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// Each test drives a real window through its public controls and then looks at one of three
// results: the argument list built from its settings, the answers it asked for, or the files and
// LastRun() left by a run. The window is modal to nothing here, so a test can set controls one by
// one and call btnExecClick() itself.
class TestFExp : public QObject {
    Q_OBJECT

    std::unique_ptr<KvTestDatabase> FDb;
    // Started in init() and stopped in cleanup(), so a window left open by one test or data row
    // does not reach the next.
    KvWindowHost FHost;
    // One folder for the whole class, kept between tests. Files of earlier tests are still there,
    // so a test that checks for a file uses a name of its own.
    QTemporaryDir FTemp;

    // A fresh backup window with the settings record as a user's first run has it.
    TfrmExp *open(int Mode = 0, const QString &Schemas = QString(), const QString &Tables = QString())
    {
        // ExpOption is a global that a confirmed run writes to. Without this reset, the format or
        // file saved by one test would be the starting state of the next.
        ExpOption = TExpOption();
        ExpOption.ExpFile = FTemp.filePath(QStringLiteral("out.dmp"));
        ExpOption.LogFile = FTemp.filePath(QStringLiteral("bkup.log"));
        ExpOption.Oid = true; // saved on, offered only to old dump programs
        // Covers just the opening of the window and ends with this function. A test that starts a
        // run has to set up its own answers first.
        KvDialogAnswers quiet;
        return TfrmExp::ShowWindow(FHost.Form, Mode, Schemas, Tables);
    }

    // The arguments before the format switch, in the order the builder emits them: head("",
    // "kv_reader") gives -h, -p, -U with the server's user, then --role kv_reader, -w, -v. The -w
    // switch stops the dump program from prompting for a password, which would leave the run
    // waiting.
    QStringList head(const QString &User = QString(), const QString &Role = QString()) const
    {
        const KvServerInfo s = FDb->server();
        QStringList h{"-h", s.host, "-p", s.port, "-U", User.isEmpty() ? s.user : User};
        if (!Role.isEmpty())
            h << "--role" << Role;
        return h << "-w" << "-v";
    }

    // Selects by the first column or by the joined name. In the schema list "s1" finds one row; in
    // the table list the same text would select every table of that schema, so tests there pass
    // "s1.-x" and the like. The old selection is cleared first, so nothing picked earlier moves
    // along.
    void pick(TkvListView *List, const QString &Text)
    {
        List->clearSelection();
        for (int i = 0; i < List->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = List->topLevelItem(i);
            if (item->text(0) == Text || item->text(0) + QLatin1Char('.') + item->text(1) == Text)
                item->setSelected(true);
        }
    }

    void closeBackupWindows()
    {
        for (TfrmExp *w : FHost.Windows<TfrmExp>())
            w->CloseWindow();
        // Qt carries out deferred deletes when control returns to the event loop, which does not
        // happen between this call and the window count that follows. Sending them by hand makes
        // the count current.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private slots:
    void initTestCase()
    {
        KvSubInitialize();
        FDb = std::make_unique<KvTestDatabase>(QStringLiteral("kvexp"));
        KV_REQUIRE_DB(*FDb);
        // The extras section is loaded after the tables section, and exec() is compared with an
        // empty string because it returns the error text of the statement.
        QCOMPARE(FDb->exec(KvFixtureSection(QStringLiteral("backup_fixture.sql"), QStringLiteral("tables"))), QString());
        QCOMPARE(FDb->exec(KvFixtureSection(QStringLiteral("backup_fixture.sql"), QStringLiteral("extras"))), QString());
        KvRegisterExpWindow();
    }

    void init()
    {
        // Starts the host with "public" as the schema, which the main window's command later hands
        // to the backup window.
        FHost.Start(*FDb, QStringLiteral("public"));
        QVERIFY(FHost.Form);
    }

    void cleanup() { FHost.Stop(); }


    // Each step is "kind:value" and arguments() performs the steps from left to right, so their
    // order is part of the case. Format and mode values are button ids: format 0 is plain (p), 1
    // custom (c), 2 tar (t), 3 directory (d); mode 0 is the whole database, 1 schemas, 2 tables.
    void arguments_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("tail"); // after "-v", before "-d" and the database; %F the file

        QTest::newRow("plain, nothing chosen") << QStringList{} << "" << "" << QStringList{"-F", "p", "-f", "%F"};
        // The switches come out in the builder's order, not the order of the clicks: the grants
        // box is ticked last here, yet -x stands before --no-tablespaces and -c.
        QTest::newRow("plain takes the plain-only switches")
            << QStringList{"check:chkOwner", "check:chkTablespaces", "check:chkDropDataBase", "check:chkGrants"} << "" << ""
            << QStringList{"-F", "p", "-f", "%F", "-O", "-x", "--no-tablespaces", "-c"};
        // The boxes are ticked while the format is still plain, so this covers the clearing done
        // by the change of format. The compression is typed after the change, because a plain dump
        // leaves its field disabled.
        QTest::newRow("custom clears the plain-only switches")
            << QStringList{"check:chkOwner", "check:chkTablespaces", "check:chkDropDataBase", "format:1", "text:txtCompres=7"} << "" << ""
            << QStringList{"-F", "c", "-Z", "7", "-f", "%F"};
        // The same rule from the other side: the format changes first, so the later clicks find
        // the boxes disabled and do nothing. Data only and schema only are closed to custom as
        // well.
        QTest::newRow("plain-only switches cannot be ticked under custom")
            << QStringList{"format:1", "check:chkOwner", "check:chkData", "check:chkSchema", "check:chkDropDataBase"} << "" << ""
            << QStringList{"-F", "c", "-f", "%F"};
        // The 7 is accepted under custom and must be gone from the arguments after the change to
        // tar, so no -Z is expected.
        QTest::newRow("tar takes no compression")
            << QStringList{"format:1", "text:txtCompres=7", "format:2"} << "" << "" << QStringList{"-F", "t", "-f", "%F"};
        // Ticking data only is what enables the triggers box, so its step has to come first. The
        // two steps after it meet disabled boxes and leave no trace in the tail.
        QTest::newRow("data only with triggers; schema only and sections blocked")
            << QStringList{"check:chkData", "check:chkTrigger", "check:chkSchema", "check:chkPreData"} << "" << ""
            << QStringList{"-F", "p", "-f", "%F", "-a", "--disable-triggers"};
        QTest::newRow("triggers need data only") << QStringList{"check:chkTrigger"} << "" << "" << QStringList{"-F", "p", "-f", "%F"};
        QTest::newRow("schema only blocks data only")
            << QStringList{"check:chkSchema", "check:chkData", "check:chkPostData"} << "" << "" << QStringList{"-F", "p", "-f", "%F", "-s"};
        // A section and the two "only" boxes exclude each other, whichever is ticked first; the
        // rows above cover the opposite order.
        QTest::newRow("a section blocks data only and schema only")
            << QStringList{"check:chkSecData", "check:chkData", "check:chkSchema"} << "" << ""
            << QStringList{"-F", "p", "-f", "%F", "--section", "data"};
        QTest::newRow("a non-plain format clears data only and triggers")
            << QStringList{"check:chkData", "check:chkTrigger", "format:3"} << "" << "" << QStringList{"-F", "d", "-f", "%F"};
        QTest::newRow("large objects not for the whole database")
            << QStringList{"format:1", "check:chkBlobs"} << "" << "" << QStringList{"-F", "c", "-f", "%F"};
        // Choosing schemas leaves large objects out of a dump unless -b asks for them, so the box
        // is offered in this mode. The name is handed over in double quotes, since the dump
        // program reads -n as a pattern and folds unquoted letters to lower case.
        QTest::newRow("large objects with chosen schemas")
            << QStringList{"mode:1", "pick:s1", "format:1", "check:chkBlobs"} << "" << ""
            << QStringList{"-F", "c", "-f", "%F", "-n", "\"s1\"", "-b"};
        // Here the quotes matter: without them Sch Two would be looked up as sch two. Going back
        // to format 0 drops -b but keeps the chosen schema.
        QTest::newRow("large objects cleared by plain")
            << QStringList{"mode:1", "pick:Sch Two", "format:1", "check:chkBlobs", "format:0"} << "" << ""
            << QStringList{"-F", "p", "-f", "%F", "-n", "\"Sch Two\""};
        // The -o switch was removed from pg_dump in version 12, so the box depends on the version
        // that the chosen program reports.
        QTest::newRow("dump program 11 is offered OIDs")
            << QStringList{"program:11", "check:chkOid"} << "" << "" << QStringList{"-F", "p", "-f", "%F", "-o"};
        QTest::newRow("dump program 15 is not offered OIDs")
            << QStringList{"check:chkOid"} << "" << "" << QStringList{"-F", "p", "-f", "%F"};
        // "program:15" puts back the program found on this machine, whatever its version;
        // arguments() has already checked that it is 12 or newer.
        QTest::newRow("back to dump program 15 clears OIDs")
            << QStringList{"program:11", "check:chkOid", "program:15"} << "" << "" << QStringList{"-F", "p", "-f", "%F"};
        // The role is expected in the head, before -w, while -E stands between the format and the
        // file. The time-out goes through unchanged, as milliseconds: 1500 gives
        // --lock-wait-timeout=1500.
        QTest::newRow("encoding, role, time-out, other switches")
            << QStringList{"encoding:euc_jp", "role:kv_reader", "text:txtTimeOut=1500", "check:chkQuote", "check:chkInserts",
                           "check:chkIfexists", "check:chkCreateDataBase"}
            << "" << "kv_reader"
            << QStringList{"-F", "p", "-E", "euc_jp", "-f", "%F", "--quote-all-identifiers", "-C", "--inserts", "--if-exists",
                           "--lock-wait-timeout=1500"};
        QTest::newRow("another user") << QStringList{"user:kv_other"} << "kv_other" << "" << QStringList{"-F", "p", "-f", "%F"};
        // An empty "user:" clicks the current-user button, so -U must fall back to the logon user
        // although kv_other was typed before.
        QTest::newRow("the current user again empties the given one")
            << QStringList{"user:kv_other", "user:"} << "" << "" << QStringList{"-F", "p", "-f", "%F"};
    }

    // Opens a fresh window, replays the steps of the row on its controls, and compares the whole
    // argument list. Nothing is started, so the list is checked without a dump being made. A step
    // of unknown kind fails the row instead of being skipped.
    void arguments()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, user);
        QFETCH(QString, role);
        QFETCH(QStringList, tail);
        TfrmExp *w = open();
        QVERIFY(w);
        QCOMPARE(w->Mode(), 0);
        QVERIFY2(w->ProgramVersion() >= 120000, "the test machine's dump program");
        // open() saves Oid as true, so this shows that a new dump program overrides the saved
        // setting and does not merely hide the box.
        QVERIFY(!w->chkOid->isVisible() && !w->chkOid->isChecked());
        const QString fakeOld = FTemp.filePath(QStringLiteral("pg_dump11"));
        {
            // A shell script stands in for an old dump program. Its one line has the form of the
            // real version output, and it needs the execute permission because the window learns
            // the version by running it.
            QFile f(fakeOld);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\necho 'pg_dump (PostgreSQL) 11.22'\n");
            f.close();
            QVERIFY(f.setPermissions(f.permissions() | QFileDevice::ExeOwner));
        }
        // Taken before the steps, since a program step overwrites the field and "program:15" needs
        // the first value again.
        const QString realProgram = w->txtExpPgm->text();
        for (const QString &step : steps) {
            const QString kind = step.section(QLatin1Char(':'), 0, 0);
            // Everything after the first colon belongs to the value, so a value may hold colons
            // itself.
            const QString arg = step.section(QLatin1Char(':'), 1);
            if (kind == QLatin1String("check")) {
                auto *c = w->findChild<TkvCheckBox *>(arg);
                QVERIFY2(c, qPrintable(arg));
                // As a user: only a box that is offered and enabled can be ticked.
                if (!c->isHidden() && c->isEnabled())
                    c->click();
            } else if (kind == QLatin1String("format")) {
                w->rdoFormat->button(arg.toInt())->click();
            } else if (kind == QLatin1String("mode")) {
                w->rdoMode->button(arg.toInt())->click();
            } else if (kind == QLatin1String("pick")) {
                pick(w->lstAll, arg);
                w->btnIns->click();
            } else if (kind == QLatin1String("text")) {
                auto *e = w->findChild<QLineEdit *>(arg.section(QLatin1Char('='), 0, 0));
                QVERIFY2(e, qPrintable(arg));
                // setText() works on a disabled field too. Without this check the step could enter
                // a value that a user has no way to type.
                if (e->isEnabled())
                    e->setText(arg.section(QLatin1Char('='), 1));
            } else if (kind == QLatin1String("encoding")) {
                w->cmbEncoding->setCurrentText(arg);
            } else if (kind == QLatin1String("role")) {
                w->cmbRoleName->setEditText(arg);
            } else if (kind == QLatin1String("user")) {
                if (arg.isEmpty()) {
                    w->rdoUserCurrent->click();
                } else {
                    // The name field is enabled by this button, so the click has to come before
                    // the text.
                    w->rdoUserGiven->click();
                    QVERIFY(w->txtUserID->isEnabled());
                    w->txtUserID->setText(arg);
                }
            } else if (kind == QLatin1String("program")) {
                w->txtExpPgm->setText(arg == QLatin1String("11") ? fakeOld : realProgram);
                // setText() does not emit editingFinished, the signal of a user leaving the field,
                // so it is sent by hand to make the window read the version of the new program.
                emit w->txtExpPgm->editingFinished();
            } else {
                QFAIL(qPrintable(step));
            }
        }
        // The expected path is made absolute, and %F is replaced here because the temporary folder
        // is not known when the data table is built.
        const QString file = QFileInfo(w->txtExpFile->text()).absoluteFilePath();
        for (QString &t : tail)
            t.replace(QStringLiteral("%F"), file);
        // The "plain, nothing chosen" row becomes -h, -p, -U with their values, -w -v -F p -f and
        // the file, then -d and the database name.
        const QStringList expected = head(user, role) + tail + QStringList{"-d", FDb->name()};
        QCOMPARE(KvDumpArguments(w->Settings()), expected);
    }

    // Follows one window through the modes: the choice panel is hidden for the whole database, and
    // the left list is filled with schemas or tables when the mode changes.
    void listsOfTheModes()
    {
        TfrmExp *w = open();
        QVERIFY(w);
        QVERIFY(!w->pnlSelect2->isVisibleTo(w));
        w->rdoMode->button(1)->click();
        QVERIFY(w->pnlSelect2->isVisibleTo(w));
        const QStringList schemas = captions(w->lstAll, false);
        QVERIFY(schemas.contains(QStringLiteral("s1")) && schemas.contains(QStringLiteral("Sch Two")) &&
                schemas.contains(QStringLiteral("pg_catalog")) && schemas.contains(QStringLiteral("public")));
        // The list offers system schemas such as pg_catalog, but not the TOAST schema.
        QVERIFY(!schemas.contains(QStringLiteral("pg_toast")));
        w->rdoMode->button(2)->click();
        const QStringList tables = captions(w->lstAll, true);
        // These names hold a double quote, a leading dash, a space with capitals, and a backslash,
        // all of which must reach the list unaltered.
        for (const char *t : {"s1.items", "s1.a\"b", "s1.-x", "s1.item_labels", "Sch Two.Mixed Case", "Sch Two.back\\slash"})
            QVERIFY2(tables.contains(QString::fromUtf8(t)), t);
        QVERIFY(!tables.contains(QStringLiteral("s1.v_items"))); // views are not offered
        // Moving: double click, Enter and the buttons; Delete moves back.
        pick(w->lstAll, QStringLiteral("s1.-x"));
        w->MoveItems(true, false);
        // The row has left one list for the other, so a table is in exactly one of the two at this
        // point.
        QCOMPARE(captions(w->lstSelect, true), QStringList{"s1.-x"});
        QVERIFY(!captions(w->lstAll, true).contains(QStringLiteral("s1.-x")));
        w->btnInsAll->click();
        QCOMPARE(w->lstAll->topLevelItemCount(), 0);
        // Moving the rest adds it behind the row already chosen, so the order of choosing is kept.
        QCOMPARE(captions(w->lstSelect, true).first(), QStringLiteral("s1.-x"));
        w->btnDelAll->click();
        QCOMPARE(w->lstSelect->topLevelItemCount(), 0);
        // Both sides are sorted because the test asks just that no table was lost or doubled on
        // the way, not that the rows return to their old places.
        QStringList back = captions(w->lstAll, true), all = tables;
        back.sort();
        all.sort();
        QCOMPARE(back, all);
    }

    void namesHandedByTheCommands()
    {
        // The object list's command: a table, a view and a materialized view chosen; the view is
        // no table of the list, so it is dropped.
        TkvWindowArgs args;
        args.Mode = 2;
        // The two texts are read in parallel, one schema line for each name line: -x, v_items and
        // item_labels pair with s1, Mixed Case with Sch Two. The line break at the end adds no
        // fourth or fifth row of its own.
        args.SchemaList = QStringLiteral("s1\r\ns1\r\ns1\r\nSch Two\r\n");
        args.NameList = QStringLiteral("-x\r\nv_items\r\nitem_labels\r\nMixed Case\r\n");
        // This test opens the window by command and not by open(), so it resets the settings
        // record itself.
        ExpOption = TExpOption();
        {
            KvDialogAnswers quiet;
            const TkvObjectWindowOpener opener = KvObjectWindow(QStringLiteral("actExport"));
            QVERIFY(opener);
            opener(FHost.Form, args);
        }
        QCOMPARE(FHost.Count<TfrmExp>(), 1);
        TfrmExp *w = FHost.Windows<TfrmExp>().first();
        QCOMPARE(w->Mode(), 2);
        QCOMPARE(captions(w->lstSelect, true), (QStringList{"s1.-x", "s1.item_labels", "Sch Two.Mixed Case"}));
        QVERIFY(!captions(w->lstAll, true).contains(QStringLiteral("s1.-x")));
        QCOMPARE(w->windowTitle(), QStringLiteral("バックアップ - ") + FHost.Form->ConnectionKey());
        // One window per connection: the second command brings the first to the front.
        {
            KvDialogAnswers quiet;
            KvObjectWindow(QStringLiteral("actDBExport"))(FHost.Form, TkvWindowArgs{});
            // A null result tells the caller that no new window was made. The open window also
            // keeps its mode and chosen tables, as the checks below show.
            QVERIFY(!TfrmExp::ShowWindow(FHost.Form, 0, QString(), QString()));
        }
        QCOMPARE(FHost.Count<TfrmExp>(), 1);
        QCOMPARE(w->Mode(), 2);
        // The window must be gone before the next command, or that command would just raise it and
        // its arguments would have no effect.
        closeBackupWindows();
        QCOMPARE(FHost.Count<TfrmExp>(), 0);

        // The tree's command on a schema node: that schema.
        TkvWindowArgs schema;
        schema.Mode = 1;
        schema.Schema = QStringLiteral("Sch Two");
        {
            KvDialogAnswers quiet;
            KvObjectWindow(QStringLiteral("actDBExport"))(FHost.Form, schema);
        }
        QCOMPARE(FHost.Count<TfrmExp>(), 1);
        w = FHost.Windows<TfrmExp>().first();
        QCOMPARE(w->Mode(), 1);
        QCOMPARE(captions(w->lstSelect, false), QStringList{"Sch Two"});
        closeBackupWindows();
        QCOMPARE(FHost.Count<TfrmExp>(), 0);

        // The main window's command: the logon schema.
        QVERIFY(KvHasWindowCommand(QStringLiteral("actAdminExport")));
        {
            KvDialogAnswers quiet;
            // The arguments come from the main window itself, so this covers how it fills in the
            // mode and schema as well as the command.
            QVERIFY(KvRunWindowCommand(QStringLiteral("actAdminExport"), FHost.Form, FHost.Main->CommandArgs(QStringLiteral("actAdminExport"))));
        }
        w = FHost.Windows<TfrmExp>().first();
        QCOMPARE(w->Mode(), 1);
        QCOMPARE(captions(w->lstSelect, false), QStringList{"public"});
    }

    // Changes the same three settings twice, each time away from the defaults. Closing the window
    // and answering no must both leave ExpOption alone; answering yes writes all three.
    void settingsWrittenOnlyOnAConfirmedRun()
    {
        TfrmExp *w = open();
        QVERIFY(w);
        const QString before = ExpOption.ExpFile;
        const QString target = FTemp.filePath(QStringLiteral("confirmed.dmp"));
        w->txtExpFile->setText(target);
        w->rdoFormat->button(dfCustom)->click();
        w->chkGrants->click();
        w->CloseWindow();
        QCOMPARE(ExpOption.ExpFile, before);
        QCOMPARE(ExpOption.Format, 0);
        QVERIFY(!ExpOption.Grants);

        // Opened without open(), which would reset ExpOption and so wipe out anything the closed
        // window had written.
        w = TfrmExp::ShowWindow(FHost.Form, 0, QString(), QString());
        QVERIFY(w);
        w->txtExpFile->setText(target);
        w->rdoFormat->button(dfCustom)->click();
        w->chkGrants->click();
        {
            KvDialogAnswers no(IDNO);
            w->btnExecClick();
            // The list of texts has one entry, so a refusal ends the run with no further question.
            QCOMPARE(no.texts, QStringList{"バックアップを開始します。よろしいですか？"});
        }
        QVERIFY(!w->LastRun().Started);
        QCOMPARE(ExpOption.ExpFile, before);
        {
            KvDialogAnswers yes(IDYES);
            w->btnExecClick();
            QCOMPARE(yes.last(), QStringLiteral("バックアップを完了しました。"));
        }
        QCOMPARE(w->LastRun().ExitCode, 0);
        QCOMPARE(ExpOption.ExpFile, target);
        QCOMPARE(ExpOption.Format, int(dfCustom));
        QVERIFY(ExpOption.Grants);
        // The kind is read from the written archive, which proves that the format reached the dump
        // program and not just the settings record.
        QCOMPARE(KvArchiveKind(target), akCustom);
    }

    void missingFolderDeclinedRunsNothing()
    {
        TfrmExp *w = open();
        QVERIFY(w);
        const QString folder = FTemp.filePath(QStringLiteral("not/yet"));
        w->txtExpFile->setText(folder + QStringLiteral("/db.dmp"));
        w->txtLog->setText(QStringLiteral("earlier log"));
        {
            KvDialogAnswers answers;
            // Answers are used in order: yes to starting the backup, no to creating the folder.
            // The size check below makes sure that no third question follows.
            answers.script = {IDYES, IDNO};
            w->btnExecClick();
            QCOMPARE(answers.texts.size(), 2);
            QVERIFY(answers.texts[1].contains(QStringLiteral("フォルダを作成しますがよろしいですか？")));
        }
        QVERIFY(!w->LastRun().Started);
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(!QFileInfo::exists(FTemp.filePath(QStringLiteral("db.dmp"))));
        // Looks in the temporary and the current folder too, so a dump written elsewhere under the
        // same file name would be noticed.
        QVERIFY(!QFileInfo::exists(QDir::current().filePath(QStringLiteral("db.dmp"))));
        QCOMPARE(w->txtLog->text(), QStringLiteral("earlier log"));
        // The start was confirmed, but the run was called off at the folder question, so the
        // settings must not be written back either.
        QVERIFY(ExpOption.ExpFile != w->txtExpFile->text());
        // Yes makes the folder and the dump goes there.
        {
            // Yes now answers both questions, and the missing folders "not" and "not/yet" are made
            // in one go.
            KvDialogAnswers yes(IDYES);
            w->btnExecClick();
        }
        QCOMPARE(w->LastRun().ExitCode, 0);
        QVERIFY(QFileInfo(folder + QStringLiteral("/db.dmp")).size() > 0);
    }

    // For the directory format the field names a folder that the dump program is to create. Each
    // bad name must give exactly one message, so the check comes before the question whether to
    // start.
    void directoryNameChecks()
    {
        TfrmExp *w = open();
        QVERIFY(w);
        w->rdoFormat->button(dfDirectory)->click();
        QCOMPARE(w->lblExpFile->text(), QStringLiteral("フォルダ名"));
        QVERIFY(QDir(FTemp.path()).mkpath(QStringLiteral("exists")));
        // In order: no name at all, a last part with a dot that looks like a file name, and a
        // folder that is already there, given with a slash at its end.
        struct {
            QString text, message;
        } cases[] = {{QString(), QStringLiteral("出力フォルダ名を入力して下さい。")},
                     {FTemp.filePath(QStringLiteral("dump.dir")), QStringLiteral("directoryはフォルダ名を入力して下さい。")},
                     {FTemp.filePath(QStringLiteral("exists/")), QStringLiteral("指定したフォルダは既に存在しています。")}};
        for (const auto &c : cases) {
            w->txtExpFile->setText(c.text);
            KvDialogAnswers answers(IDYES);
            w->btnExecClick();
            QCOMPARE(answers.texts, QStringList{c.message});
            QVERIFY(!w->LastRun().Started);
        }
        // A dotted folder above the dump's own folder is fine.
        QVERIFY(QDir(FTemp.path()).mkpath(QStringLiteral("my.backups")));
        const QString dir = FTemp.filePath(QStringLiteral("my.backups/dump_dir"));
        w->txtExpFile->setText(dir + QLatin1Char('/'));
        {
            KvDialogAnswers yes(IDYES);
            w->btnExecClick();
            QCOMPARE(yes.last(), QStringLiteral("バックアップを完了しました。"));
        }
        // The slash at the end is taken off in the field itself. The dot in my.backups does no
        // harm, because the dot rule applies to the last part of the path.
        QCOMPARE(w->txtExpFile->text(), dir);
        QCOMPARE(KvArchiveKind(dir), akDirectory);
    }

    void failingRunReportsItsStatus()
    {
        TfrmExp *w = open();
        QVERIFY(w);
        // The process id makes the name one that the server will not have, so the dump program
        // logs on and then fails when it tries to take the role.
        const QString role = QStringLiteral("kv_no_such_role_%1").arg(QCoreApplication::applicationPid());
        w->cmbRoleName->setEditText(role);
        w->txtExpFile->setText(FTemp.filePath(QStringLiteral("failing.dmp")));
        const QString log = FTemp.filePath(QStringLiteral("failing.log"));
        w->txtLogFile->setText(log);
        KvDialogAnswers yes(IDYES);
        w->btnExecClick();
        QVERIFY(w->LastRun().Started);
        // A program that ended by itself gives its own status, here 1; a run that was stopped
        // gives -1, as the Escape test shows.
        QCOMPARE(w->LastRun().ExitCode, 1);
        QVERIFY2(yes.last().contains(QStringLiteral("失敗しました（終了コード 1）")), qPrintable(yes.last()));
        QVERIFY(yes.last().contains(log));
        QVERIFY(!yes.shown(QStringLiteral("完了しました")));
        const QString text = w->txtLog->text();
        QVERIFY2(text.contains(role) && text.contains(QStringLiteral("終了コード: 1")), qPrintable(text));
        // The log file and the log page must hold the same text, including the final line with the
        // exit status.
        QCOMPARE(readFile(log), text);
        QCOMPARE(w->pagMain->currentWidget(), w->tabLog);
    }

    void missingProgramIsNotStarted()
    {
        TfrmExp *w = open();
        QVERIFY(w);
        w->txtExpPgm->setText(FTemp.filePath(QStringLiteral("no-such-pg_dump")));
        KvDialogAnswers yes(IDYES);
        w->btnExecClick();
        // One text and no start question: the program is checked first. The page with the program
        // field is then brought to the front.
        QCOMPARE(yes.texts, QStringList{"使用ツールが存在しません。"});
        QCOMPARE(w->pagMain->currentWidget(), w->tabOption);
        w->txtExpPgm->clear();
        // The answers object collects texts across runs, so the first message is removed before
        // the second check.
        yes.clear();
        w->btnExecClick();
        QCOMPARE(yes.texts, QStringList{"使用ツールを選択して下さい。"});
    }

    void outputArrivesAsItComesAndEscapeStops()
    {
        TfrmExp *w = open();
        QVERIFY(w);
        // A program that writes a line, then works on without end.
        const QString slow = FTemp.filePath(QStringLiteral("slow_dump"));
        {
            QFile f(slow);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The script ends at once when asked for --version, so reading the version does not
            // hang. The line goes to stderr, where pg_dump writes its messages. With exec, sleep
            // takes the place of the shell, so stopping the process stops the sleep too and no
            // child is left behind.
            f.write("#!/bin/sh\n[ \"$1\" = --version ] && exit 0\necho \"first line\" >&2\nexec sleep 30\n");
            f.close();
            QVERIFY(f.setPermissions(f.permissions() | QFileDevice::ExeOwner));
        }
        w->txtExpPgm->setText(slow);
        w->txtExpFile->setText(FTemp.filePath(QStringLiteral("slow.dmp")));
        QString seenWhileRunning;
        bool running = false;
        // Escape once the program's first line has arrived in the log.
        QTimer poll;
        // btnExecClick() does not return while the program runs, so this code is reached only if
        // the window handles events during the run. Once running is set, later ticks do nothing
        // and Escape is sent a single time.
        connect(&poll, &QTimer::timeout, w, [&] {
            if (!running && w->txtLog->text().contains(QStringLiteral("first line"))) {
                running = w->Running();
                seenWhileRunning = w->txtLog->text();
                KvEscapePoll::SimulateEscape();
            }
        });
        poll.start(20);
        KvDialogAnswers yes(IDYES);
        w->btnExecClick();
        poll.stop();
        QVERIFY(running);
        QVERIFY2(seenWhileRunning.contains(QStringLiteral("first line")), qPrintable(seenWhileRunning));
        QVERIFY(w->LastRun().Started);
        // There is no exit status for a stopped program: -1 stands for that in LastRun(), and the
        // log says so in words instead of a number.
        QCOMPARE(w->LastRun().ExitCode, -1);
        QVERIFY2(yes.last().contains(QStringLiteral("中止されたか異常終了しました")), qPrintable(yes.last()));
        QVERIFY(w->txtLog->text().contains(QStringLiteral("終了コード: なし")));
    }

    // A partitioned table chosen alone backs up with its partitions, so with its rows; a partition
    // chosen too is named once.
    void partitionedTableKeepsItsRows()
    {
        // Two levels of partitions: p2024 is a partition and is itself split into p2024_odd and
        // p2024_even, while P 2025 lies in another schema. IF NOT EXISTS and TRUNCATE let the
        // statements run again with the same three rows as a result.
        QCOMPARE(FDb->exec(QStringLiteral(
                     "CREATE TABLE IF NOT EXISTS s1.\"Parted\" (k int, d date, t text) PARTITION BY RANGE (d);"
                     "CREATE TABLE IF NOT EXISTS s1.p2024 PARTITION OF s1.\"Parted\" FOR VALUES FROM ('2024-01-01') TO ('2025-01-01')"
                     " PARTITION BY LIST (k);"
                     "CREATE TABLE IF NOT EXISTS s1.p2024_odd PARTITION OF s1.p2024 FOR VALUES IN (1, 3);"
                     "CREATE TABLE IF NOT EXISTS s1.p2024_even PARTITION OF s1.p2024 FOR VALUES IN (2, 4);"
                     "CREATE TABLE IF NOT EXISTS \"Sch Two\".\"P 2025\" PARTITION OF s1.\"Parted\" FOR VALUES FROM ('2025-01-01') TO ('2026-01-01');"
                     "TRUNCATE s1.\"Parted\";"
                     "INSERT INTO s1.\"Parted\" VALUES (1, '2024-02-01', 'odd row'), (2, '2024-03-01', 'even row'), (3, '2025-04-01', 'late row')")),
                 QString());
        TfrmExp *w = open(2, QStringLiteral("s1\r\ns1\r\n"), QStringLiteral("Parted\r\np2024_odd\r\n"));
        QVERIFY(w);
        QCOMPARE(captions(w->lstSelect, true), (QStringList{"s1.Parted", "s1.p2024_odd"}));
        // Each partition after its table, by name as the server sorts bytes.
        const QList<QPair<QString, QString>> expected{{"s1", "Parted"}, {"Sch Two", "P 2025"}, {"s1", "p2024"}, {"s1", "p2024_even"},
                                                     {"s1", "p2024_odd"}};
        // The list on screen keeps the two chosen tables, and Settings() expands them to five.
        // Parted brings in all its partitions, so p2024_odd, chosen as well, is not added again.
        // In byte order a capital P sorts before a small p, which puts P 2025 ahead of p2024.
        QCOMPARE(w->Settings().Tables, expected);
        const QString file = FTemp.filePath(QStringLiteral("parted.sql"));
        w->txtExpFile->setText(file);
        KvDialogAnswers yes(IDYES);
        w->btnExecClick();
        QCOMPARE(w->LastRun().ExitCode, 0);
        const QString dump = readFile(file);
        // The default plain format writes rows as tab-separated text, so they can be found in the
        // file. One row lies in each of the three lowest partitions: odd, even and 2025.
        for (const char *row : {"1\t2024-02-01\todd row", "2\t2024-03-01\teven row", "3\t2025-04-01\tlate row"})
            QVERIFY2(dump.contains(QString::fromUtf8(row)), row);
    }

    // The backup and restore windows open big enough for every control of every page: no check
    // box cut short, no edit squeezed, whatever the fonts make of the designed size.
    void pagesFitAtOpeningSize_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::newRow("backup") << false;
        QTest::newRow("restore") << true;
    }

    void pagesFitAtOpeningSize()
    {
        QFETCH(bool, restore);
        // Both windows share this base class, which has the pages and CloseWindow(), so one loop
        // serves both.
        TkvPgToolForm *w = nullptr;
        {
            KvDialogAnswers quiet;
            if (restore) {
                ImpOption = TImpOption();
                w = TfrmImp::ShowWindow(FHost.Form);
            } else {
                w = open();
            }
        }
        QVERIFY(w);
        // A failed QVERIFY returns from the test at once. The destructor closes the window on that
        // way out as well as at the normal end.
        struct Close {
            TkvPgToolForm *w;
            ~Close() { w->CloseWindow(); QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
        } close{w};
        for (int page = 0; page < w->pagMain->count(); ++page) {
            w->pagMain->setCurrentIndex(page);
            QWidget *tab = w->pagMain->widget(page);
            // A page gets its geometry once it is shown, and activating its layout afterwards
            // applies any pending sizes. Measuring earlier would give sizes from before the
            // layout.
            QTRY_VERIFY(tab->isVisible());
            tab->layout()->activate();
            for (QWidget *c : tab->findChildren<QWidget *>()) {
                if (!c->isVisibleTo(tab) || !(qobject_cast<QAbstractButton *>(c) || qobject_cast<QLineEdit *>(c)
                                               || qobject_cast<QComboBox *>(c))
                    || qobject_cast<QComboBox *>(c->parentWidget())) // a combo's own edit
                    continue;
                // For a button or check box this hint includes the text, so a control narrower
                // than it would cut its caption.
                const QSize need = c->minimumSizeHint();
                // Names the page, the control and its caption, so a failure in this loop can be
                // traced to one control.
                const QString what = w->pagMain->tabText(page) + QLatin1Char(' ') + c->objectName() + QLatin1Char(' ')
                                     + (qobject_cast<QAbstractButton *>(c) ? qobject_cast<QAbstractButton *>(c)->text() : QString());
                QVERIFY2(c->width() >= need.width() && c->height() >= need.height(),
                         qPrintable(what + QStringLiteral(": %1x%2 < %3x%4").arg(c->width()).arg(c->height()).arg(need.width()).arg(need.height())));
            }
        }
    }

    void passwordNeverInArgumentsOrLog()
    {
        const QString password = FDb->server().password;
        // With an empty password the contains() checks below would match any text, so the test
        // needs a server that has one.
        QVERIFY2(!password.isEmpty(), "the test server asks for a password");
        // A table with a double quote in its name, so that the same run also covers quoting in the
        // logged command.
        TfrmExp *w = open(2, QStringLiteral("s1"), QStringLiteral("a\"b"));
        QVERIFY(w);
        QCOMPARE(w->lstSelect->topLevelItemCount(), 1);
        w->txtExpFile->setText(FTemp.filePath(QStringLiteral("pw.dmp")));
        const QString log = FTemp.filePath(QStringLiteral("pw.log"));
        w->txtLogFile->setText(log);
        KvDialogAnswers yes(IDYES);
        w->btnExecClick();
        // It logged on (the server wants the password), yet no argument and no log line has it.
        QCOMPARE(w->LastRun().ExitCode, 0);
        QVERIFY(!KvDumpArguments(w->Settings()).join(QLatin1Char(' ')).contains(password));
        QVERIFY(!w->txtLog->text().contains(password));
        QVERIFY(!readFile(log).contains(password));
        // The log begins with the command line, program first, which is the place where a password
        // among the arguments would show up.
        QVERIFY(w->txtLog->text().startsWith(w->txtExpPgm->text() + QStringLiteral(" -h ")));
        // Two layers of quoting: the quote inside a"b is doubled for the SQL name, giving "a""b",
        // and the whole pattern is then put in single quotes as a shell would need it.
        QVERIFY(w->txtLog->text().contains(QStringLiteral("-t '\"s1\".\"a\"\"b\"'")));
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source and not in
// a header.
KV_TEST_MAIN(TestFExp)
#include "test_fexp.moc"
