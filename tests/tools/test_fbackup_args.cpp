// The argument lists of the dump and restore programs as golden lists from tables of settings
// (names with double quotes, blanks, a leading "-" and backslashes reach the programs exactly;
// version gates; the parallel-job rule), where the programs are found and which version they
// are, what an archive is, the command text of the log and the Advanced Server list query.
#include "fbackup_args.h"
#include "kvtest.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

// Fills in settings records, hands them to the functions that build program arguments, and
// compares the returned lists whole, so a missing, extra or moved argument fails. Qt Test runs
// each slot ending in _data first and then calls the slot of the same name once per row; QFETCH
// finds the values by column name. Slots share no members: each builds its own settings, or its
// own temporary folder with stub scripts and small hand-made archives. Some checks also depend on
// the machine, which must have pg_dump on its search path. The metatype declarations let the
// settings records travel as column values.
Q_DECLARE_METATYPE(TkvDumpSettings)
Q_DECLARE_METATYPE(TkvRestoreSettings)

namespace {

// The blanks around host and port are deliberate: the expected lists hold "db.example" and "5433",
// so every row built on this logon also checks that both are trimmed.
TkvPgLogon logon()
{
    return {QStringLiteral(" db.example "), QStringLiteral("5433 "), QStringLiteral("kv"), QStringLiteral("shop")};
}

// What logon() must turn into at the start of a list. Rows with a role or another user write the
// list out in full, because --role comes between the user and -w.
const QStringList kHead{"-h", "db.example", "-p", "5433", "-U", "kv", "-w", "-v"};

QStringList L(std::initializer_list<const char *> Items)
{
    QStringList l;
    for (const char *i : Items)
        l << QString::fromUtf8(i);
    return l;
}

// Gives false when the file can't be opened, is written short or can't be made executable. The
// execute bit matters because the program search skips files without it.
bool writeExecutable(const QString &Path, const QByteArray &Text)
{
    QFile f(Path);
    if (!f.open(QIODevice::WriteOnly) || f.write(Text) != Text.size())
        return false;
    // Closing flushes the buffered text; on Linux a script still open for writing could not be
    // started.
    f.close();
    return f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

} // namespace

class TestFBackupArgs : public QObject {
    Q_OBJECT

private slots:
    // Each row copies an earlier settings record and changes only what it is about, so a change to
    // s reaches every row below.
    void dumpArguments_data()
    {
        QTest::addColumn<TkvDumpSettings>("settings");
        QTest::addColumn<QStringList>("expected");
        TkvDumpSettings s;
        s.Logon = logon();
        s.File = QStringLiteral("/srv/backup/shop.dmp");

        // Format is not set here, so this row also pins plain as the default.
        QTest::newRow("whole database, plain") << s << kHead + L({"-F", "p", "-f", "/srv/backup/shop.dmp", "-d", "shop"});

        TkvDumpSettings c = s;
        c.Format = dfCustom;
        c.Compress = QStringLiteral("9");
        c.Encoding = QStringLiteral(" utf8 ");
        c.Role = QStringLiteral("backup role");
        c.Mode = 1;
        // With Mode 1 each name becomes its own -n pair: trimmed, put in double quotes, inner
        // quotes doubled. So a"b gives "a""b" and " pad " gives "pad", while the backslash stays
        // single. The quotes also keep upper case, which pg_dump would otherwise fold to lower
        // case.
        c.Schemas = QStringList{QStringLiteral("Sales"), QStringLiteral("a\"b"), QStringLiteral("-x"), QStringLiteral("back\\slash"),
                                QStringLiteral(" pad ")};
        c.Blobs = true;
        c.Owner = true;       // plain only
        c.Tablespaces = true; // plain only
        QTest::newRow("schemas, custom, names as they are")
            << c
            << L({"-h", "db.example", "-p", "5433", "-U", "kv", "--role", "backup role", "-w", "-v", "-F", "c", "-Z", "9", "-E", "utf8", "-f",
                  "/srv/backup/shop.dmp", "-n", "\"Sales\"", "-n", "\"a\"\"b\"", "-n", "\"-x\"", "-n", "\"back\\slash\"", "-n", "\"pad\"", "-b",
                  "-d", "shop"});

        TkvDumpSettings t = s;
        t.Format = dfTar;
        t.Compress = QStringLiteral("5"); // no compression for tar
        t.Mode = 2;
        // Schema and table are quoted separately and joined by a dot outside the quotes. pg_dump
        // reads -t as a pattern; inside quotes the *, the ? and the dot of t?.u lose their special
        // meaning, so only the table of exactly that name matches.
        t.Tables = {{QStringLiteral("s1"), QStringLiteral("a\"b")},
                    {QStringLiteral("Sch Two"), QStringLiteral("Mixed Case")},
                    {QStringLiteral("s1"), QStringLiteral("-x")},
                    {QStringLiteral("s*"), QStringLiteral("t?.u")}};
        t.Grants = true;
        t.DropDataBase = true; // plain only
        QTest::newRow("tables, tar, patterns are exact names")
            << t
            << kHead + L({"-F", "t", "-f", "/srv/backup/shop.dmp", "-t", "\"s1\".\"a\"\"b\"", "-t", "\"Sch Two\".\"Mixed Case\"", "-t",
                          "\"s1\".\"-x\"", "-t", "\"s*\".\"t?.u\"", "-x", "-d", "shop"});

        TkvDumpSettings d = s;
        d.Format = dfDirectory;
        d.File = QStringLiteral("/srv/backup/shop_dir");
        d.Compress = QStringLiteral("3");
        // SecData stays off, so just two of the three --section pairs may appear.
        d.PreData = d.PostData = true;
        d.UnlogTbl = d.Securitylbl = d.Quote = d.Serializable = true;
        d.CreateDataBase = d.ColumnInserts = d.Inserts = d.DollarQuoting = d.Authorization = d.Ifexists = true;
        // Trimmed and joined with "=" into a single argument, unlike the options whose value
        // follows as a separate one.
        d.TimeOut = QStringLiteral(" 2500 ");
        QTest::newRow("directory, sections and switches")
            << d
            << kHead + L({"-F", "d", "-Z", "3", "-f", "/srv/backup/shop_dir", "--section", "pre-data", "--section", "post-data",
                          "--no-unlogged-table-data", "--no-security-labels", "--quote-all-identifiers", "--serializable-deferrable", "-C",
                          "--column-inserts", "--inserts", "--disable-dollar-quoting", "--use-set-session-authorization",
                          "--if-exists", "--lock-wait-timeout=2500", "-d", "shop"});

        TkvDumpSettings old = d;
        // Same settings as the row before; only the server version differs. Both --section pairs
        // and the four switches from --no-unlogged-table-data to --serializable-deferrable must
        // go, while --if-exists and the lock timeout stay.
        old.DBVer = 90000;
        QTest::newRow("a 9.0 server: no sections, no 9.1 switches")
            << old
            << kHead + L({"-F", "d", "-Z", "3", "-f", "/srv/backup/shop_dir", "-C", "--column-inserts", "--inserts",
                          "--disable-dollar-quoting", "--use-set-session-authorization", "--if-exists",
                          "--lock-wait-timeout=2500", "-d", "shop"});

        TkvDumpSettings p = s;
        // The assignment order here has no bearing on the result: the builder sets the order of
        // the switches, which is why --disable-triggers comes after -c.
        p.Data = p.Trigger = p.Owner = p.Tablespaces = p.DropDataBase = true;
        p.Oid = true;
        // Program versions are major * 10000 + minor from 10 on, so 110022 is 11.22. pg_dump
        // dropped -o in version 12 and stops on an unknown option, so the gate follows the program
        // and not the server.
        p.ProgramVersion = 110022;
        QTest::newRow("plain data only, dump program 11 takes -o")
            << p << kHead + L({"-F", "p", "-f", "/srv/backup/shop.dmp", "-a", "-O", "--no-tablespaces", "-c", "--disable-triggers", "-o", "-d", "shop"});
        p.ProgramVersion = 150004;
        QTest::newRow("dump program 15 never gets -o")
            << p << kHead + L({"-F", "p", "-f", "/srv/backup/shop.dmp", "-a", "-O", "--no-tablespaces", "-c", "--disable-triggers", "-d", "shop"});
        // 0 is also what KvParseProgramVersion gives for text it can't read; in that case Oid is
        // left out rather than risk a refused option.
        p.ProgramVersion = 0;
        QTest::newRow("unknown dump program never gets -o")
            << p << kHead + L({"-F", "p", "-f", "/srv/backup/shop.dmp", "-a", "-O", "--no-tablespaces", "-c", "--disable-triggers", "-d", "shop"});

        TkvDumpSettings odd = s;
        // libpq takes a database name containing "=" as a connection string. The name is therefore
        // wrapped as dbname='...' with its own quote escaped by a backslash: -odd=name's becomes
        // dbname='-odd=name\'s'.
        odd.Logon.Database = QStringLiteral("-odd=name's");
        odd.Logon.User = QStringLiteral("-me");
        QTest::newRow("a database name the program would read as a connection text")
            << odd
            << L({"-h", "db.example", "-p", "5433", "-U", "-me", "-w", "-v", "-F", "p", "-f", "/srv/backup/shop.dmp", "-d",
                  "dbname='-odd=name\\'s'"});
    }

    void dumpArguments()
    {
        QFETCH(TkvDumpSettings, settings);
        QFETCH(QStringList, expected);
        QCOMPARE(KvDumpArguments(settings), expected);
    }

    void dumpFileIsAbsolute()
    {
        // A relative name starting with "-" could pass for an option; made absolute it starts with
        // the folder instead.
        TkvDumpSettings s;
        s.Logon = logon();
        s.File = QStringLiteral("-rel.dmp");
        const QStringList a = KvDumpArguments(s);
        // Should -f be absent, indexOf gives -1 and this reads element 0, "-h", so the comparison
        // still fails.
        const QString file = a.value(a.indexOf(QStringLiteral("-f")) + 1);
        QCOMPARE(file, QDir::current().absoluteFilePath(QStringLiteral("-rel.dmp")));
    }

    // The expected value is a list of lists: one inner list for each start of the restore program,
    // in order. The archive comes last in each, without an option of its own.
    void restoreRuns_data()
    {
        QTest::addColumn<TkvRestoreSettings>("settings");
        QTest::addColumn<QList<QStringList>>("expected");
        const QStringList head = kHead + L({"-d", "shop"});
        TkvRestoreSettings s;
        s.Logon = logon();
        s.File = QStringLiteral("/srv/backup/shop.dmp");
        // The copies below inherit the four jobs; rows about something else have to clear them.
        s.Jobs = QStringLiteral("4");
        QTest::newRow("whole custom file with jobs") << s << QList<QStringList>{head + L({"-j", "4", "/srv/backup/shop.dmp"})};

        TkvRestoreSettings tar = s;
        // pg_restore can't work in parallel on a tar archive, so -j is dropped although Jobs still
        // says 4.
        tar.TarFile = true;
        QTest::newRow("a tar file takes no jobs") << tar << QList<QStringList>{head + L({"/srv/backup/shop.dmp"})};

        TkvRestoreSettings dir = s;
        dir.Format = rfDirectory;
        dir.File = QStringLiteral("/srv/backup/shop_dir");
        dir.Tablespaces = true; // custom or tar only
        QTest::newRow("a directory archive takes jobs")
            << dir << QList<QStringList>{head + L({"-F", "d", "-j", "4", "/srv/backup/shop_dir"})};

        TkvRestoreSettings one = s;
        // pg_restore refuses -1 together with several jobs. With both set, neither is passed; once
        // Jobs is cleared, -1 appears.
        one.Transaction = true;
        QTest::newRow("jobs and one transaction: neither") << one << QList<QStringList>{head + L({"/srv/backup/shop.dmp"})};
        one.Jobs.clear();
        QTest::newRow("one transaction without jobs") << one << QList<QStringList>{head + L({"-1", "/srv/backup/shop.dmp"})};

        TkvRestoreSettings sw = s;
        sw.Jobs.clear();
        sw.Role = QStringLiteral("r");
        sw.PreData = sw.SecData = sw.PostData = true;
        sw.Data = sw.Trigger = sw.Owner = sw.Grants = sw.Tablespaces = sw.Securitylbl = true;
        sw.CreateDataBase = sw.Clean = sw.NoData = sw.Authorization = sw.Ifexists = sw.Error = true;
        QTest::newRow("every switch")
            << sw
            << QList<QStringList>{L({"-h", "db.example", "-p", "5433", "-U", "kv", "--role", "r", "-w", "-v", "-d", "shop", "--section",
                                     "pre-data", "--section", "data", "--section", "post-data", "-a", "-O", "-x", "--no-tablespaces",
                                     "--no-security-labels", "-C", "-c", "--disable-triggers", "--no-data-for-failed-tables",
                                     "--use-set-session-authorization", "--if-exists", "-e", "/srv/backup/shop.dmp"})};
        // The three --section pairs go at 90100, but --no-security-labels stays, since that gate
        // lies lower.
        sw.DBVer = 90100;
        QTest::newRow("a 9.1 server: no sections")
            << sw
            << QList<QStringList>{L({"-h", "db.example", "-p", "5433", "-U", "kv", "--role", "r", "-w", "-v", "-d", "shop", "-a", "-O", "-x",
                                     "--no-tablespaces", "--no-security-labels", "-C", "-c", "--disable-triggers",
                                     "--no-data-for-failed-tables", "--use-set-session-authorization", "--if-exists", "-e",
                                     "/srv/backup/shop.dmp"})};

        TkvRestoreSettings schemas = s;
        schemas.Jobs.clear();
        schemas.Mode = 1;
        // Names are trimmed but not quoted, unlike for the dump: pg_restore compares -n and -t
        // with the plain name, so added quotes would match nothing.
        schemas.Items = {{QStringLiteral(" a "), QString()}, {QStringLiteral("Sch \"Two\""), QString()}};
        QTest::newRow("one run per schema")
            << schemas
            << QList<QStringList>{head + L({"-n", "a", "/srv/backup/shop.dmp"}), head + L({"-n", "Sch \"Two\"", "/srv/backup/shop.dmp"})};

        TkvRestoreSettings tables = schemas;
        tables.Mode = 2;
        // Mode 2 puts schema and table into the same run. A table called -x is passed unchanged as
        // the value after -t.
        tables.Items = {{QStringLiteral("s1"), QStringLiteral("-x")}, {QStringLiteral("Sch Two"), QStringLiteral("a\"b\\c")}};
        QTest::newRow("one run per table, names exact")
            << tables
            << QList<QStringList>{head + L({"-n", "s1", "-t", "-x", "/srv/backup/shop.dmp"}),
                                  head + L({"-n", "Sch Two", "-t", "a\"b\\c", "/srv/backup/shop.dmp"})};
    }

    void restoreRuns()
    {
        QFETCH(TkvRestoreSettings, settings);
        QFETCH(QList<QStringList>, expected);
        QCOMPARE(KvRestoreRuns(settings), expected);
    }

    // The folder name comes from the server version: 160002 leads to 16/bin, and 90624 to 9.6/bin
    // because versions before 10 have two-part major numbers.
    void findsProgramOfServerVersion()
    {
        QTemporaryDir base;
        QVERIFY(QDir(base.path()).mkpath(QStringLiteral("16/bin")));
        QVERIFY(QDir(base.path()).mkpath(QStringLiteral("9.6/bin")));
        const QString own16 = base.filePath(QStringLiteral("16/bin/pg_dump"));
        const QString own96 = base.filePath(QStringLiteral("9.6/bin/pg_dump"));
        QVERIFY(writeExecutable(own16, "#!/bin/sh\n"));
        QVERIFY(writeExecutable(own96, "#!/bin/sh\n"));
        QCOMPARE(KvFindPgProgram(QStringLiteral("pg_dump"), 160002, base.path()), own16);
        QCOMPARE(KvFindPgProgram(QStringLiteral("pg_dump"), 90624, base.path()), own96);
        // No folder of that version: the search path's program.
        const QString onPath = QStandardPaths::findExecutable(QStringLiteral("pg_dump"));
        QVERIFY2(!onPath.isEmpty(), "the test machine has pg_dump on its search path");
        QCOMPARE(KvFindPgProgram(QStringLiteral("pg_dump"), 150004, base.path()), onPath);
        // Found neither in a version folder nor on the search path: the result is an empty string.
        QCOMPARE(KvFindPgProgram(QStringLiteral("pg_no_such_program"), 150004, base.path()), QString());
        // The machine's own layout for the test server's version.
        const int server = 150000;
        // Checked only where this layout exists; elsewhere the test passes without it.
        if (QFileInfo::exists(QStringLiteral("/usr/lib/postgresql/15/bin/pg_restore")))
            QCOMPARE(KvFindPgProgram(QStringLiteral("pg_restore"), server), QStringLiteral("/usr/lib/postgresql/15/bin/pg_restore"));
    }

    // Worked values: 15.4 is 15 * 10000 + 4 = 150004, and 9.6.24 is 9 * 10000 + 6 * 100 + 24 =
    // 90624. The package version in brackets must not disturb the result, and a missing minor
    // number counts as 0.
    void programVersion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("version");
        QTest::newRow("15") << "pg_dump (PostgreSQL) 15.4 (Debian 15.4-1.pgdg120+1)" << 150004;
        QTest::newRow("11") << "pg_dump (PostgreSQL) 11.22" << 110022;
        QTest::newRow("9.6") << "pg_restore (PostgreSQL) 9.6.24" << 90624;
        QTest::newRow("17 development") << "pg_dump (PostgreSQL) 17devel" << 170000;
        QTest::newRow("not a version") << "bash: pg_dump: command not found" << 0;
    }

    void programVersion()
    {
        QFETCH(QString, text);
        QFETCH(int, version);
        QCOMPARE(KvParseProgramVersion(text), version);
    }

    void programVersionAskedOfTheProgram()
    {
        QTemporaryDir dir;
        const QString fake = dir.filePath(QStringLiteral("pg_dump"));
        QVERIFY(writeExecutable(fake, "#!/bin/sh\necho 'pg_dump (PostgreSQL) 11.22'\n"));
        QCOMPARE(KvPgProgramVersion(fake), 110022);
        // Depends on the machine: with an 11.22 pg_dump on the search path this would fail.
        QVERIFY(!KvDumpProgramTakesOids(KvPgProgramVersion(QStandardPaths::findExecutable(QStringLiteral("pg_dump")))));
        QVERIFY(KvDumpProgramTakesOids(KvPgProgramVersion(fake)));
        // A program that can't be started yields 0, the same as unreadable output.
        QCOMPARE(KvPgProgramVersion(dir.filePath(QStringLiteral("missing"))), 0);
    }

    void archiveKind()
    {
        QTemporaryDir dir;
        auto write = [&](const QString &Name, const QByteArray &Bytes) {
            QFile f(dir.filePath(Name));
            return f.open(QIODevice::WriteOnly) && f.write(Bytes) == Bytes.size();
        };
        // The length is given because the bytes contain a zero, where a plain C string would end.
        QVERIFY(write(QStringLiteral("custom.dmp"), QByteArray("PGDMP\x01\x0e\x00", 8) + QByteArray(100, 'x')));
        QByteArray tar(1024, '\0');
        // The tar header carries its "ustar" mark at offset 257; replacing five bytes by five
        // keeps the block at 1024.
        tar.replace(257, 5, "ustar");
        QVERIFY(write(QStringLiteral("archive.tar"), tar));
        QVERIFY(write(QStringLiteral("plain.sql"), "--\n-- PostgreSQL database dump\n--\n"));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("dir")));
        // A folder counts as an archive through its toc.dat; the folder without one must come out
        // as unknown.
        QVERIFY(write(QStringLiteral("dir/toc.dat"), "PGDMP"));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("empty")));
        QCOMPARE(KvArchiveKind(dir.filePath(QStringLiteral("custom.dmp"))), akCustom);
        QCOMPARE(KvArchiveKind(dir.filePath(QStringLiteral("archive.tar"))), akTar);
        QCOMPARE(KvArchiveKind(dir.filePath(QStringLiteral("plain.sql"))), akUnknown);
        QCOMPARE(KvArchiveKind(dir.filePath(QStringLiteral("dir"))), akDirectory);
        QCOMPARE(KvArchiveKind(dir.filePath(QStringLiteral("empty"))), akUnknown);
        QCOMPARE(KvArchiveKind(dir.filePath(QStringLiteral("missing"))), akUnknown);
    }

    void environmentCarriesThePassword()
    {
        const QProcessEnvironment env = KvPgToolEnvironment(QStringLiteral("pa ss'word"));
        QCOMPARE(env.value(QStringLiteral("PGPASSWORD")), QStringLiteral("pa ss'word"));
        QCOMPARE(env.value(QStringLiteral("PATH")), qEnvironmentVariable("PATH"));
        // An empty password leaves PGPASSWORD as inherited; when it is not set at all, both sides
        // are empty.
        QVERIFY(KvPgToolEnvironment(QString()).value(QStringLiteral("PGPASSWORD")) == qEnvironmentVariable("PGPASSWORD"));
    }

    void commandLineText()
    {
        // Only arguments that need it are quoted. A single quote closes the text, is added escaped
        // and reopens it, so it's becomes 'it'\''s'; an empty argument shows as '' so that it
        // stays visible.
        QCOMPARE(KvCommandLineText(QStringLiteral("/usr/bin/pg_dump"),
                                   {QStringLiteral("-n"), QStringLiteral("\"a\"\"b\""), QStringLiteral("-f"), QStringLiteral("/tmp/my dir/x.dmp"),
                                    QStringLiteral("it's"), QString()}),
                 QStringLiteral("/usr/bin/pg_dump -n '\"a\"\"b\"' -f '/tmp/my dir/x.dmp' 'it'\\''s' ''"));
    }

    void listQueries()
    {
        // The high version with false shows that the package condition hangs on the flag, not on
        // the version alone.
        QCOMPARE(KvBackupSchemaListSQL(999999, false),
                 QStringLiteral("SELECT nspname FROM pg_namespace WHERE (NOT(nspname LIKE 'pg_%') OR nspname = 'pg_catalog') ORDER BY 1"));
        // Advanced Server leaves out the schemas that stand for packages.
        QCOMPARE(KvBackupSchemaListSQL(90200, true),
                 QStringLiteral("SELECT nspname FROM pg_namespace WHERE (NOT(nspname LIKE 'pg_%') OR nspname = 'pg_catalog')"
                                " AND ( NOT((nspparent != 0) AND (nspobjecttype = 0)) ) ORDER BY 1"));
        // Below 90200 the condition does without nspobjecttype and leaves out every schema that
        // has a parent.
        QCOMPARE(KvBackupSchemaListSQL(90100, true),
                 QStringLiteral("SELECT nspname FROM pg_namespace WHERE (NOT(nspname LIKE 'pg_%') OR nspname = 'pg_catalog')"
                                " AND ( NOT(nspparent != 0) ) ORDER BY 1"));
        // Materialized views, relkind 'm', exist from PostgreSQL 9.3, so the second half of the
        // query may appear only from 90300.
        QVERIFY(!KvBackupTableListSQL(90200).contains(QStringLiteral("UNION")));
        QVERIFY(KvBackupTableListSQL(90300).contains(QStringLiteral("relkind    IN  ('m')")));
        // The 43 entries include the empty first one, which stands for no -E argument.
        QCOMPARE(KvDumpEncodingNames().size(), 43);
        QCOMPARE(KvDumpEncodingNames().first(), QString());
        QCOMPARE(KvDumpEncodingNames().value(1), QStringLiteral("big5"));
        QCOMPARE(KvDumpEncodingNames().last(), QStringLiteral("win1258"));
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so the generated moc code has to be included
// after it or linking fails.
KV_TEST_MAIN_CORE(TestFBackupArgs)
#include "test_fbackup_args.moc"
