/*
 * Creates a PostgreSQL database for each KvTestDatabase object and drops it again in the
 * destructor. The server comes from environment variables, and statements run through libpq. exec
 * and scalar take a connection from openSession and must hand it back through doneWith, which
 * closes it or, after keepSession, resets it for the next call. The fixture functions read SQL
 * text below the folder in KV_TEST_SOURCE_DIR, and KvLoadFixture passes it to exec, where an empty
 * result means success.
 */
#include "kvtest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QAtomicInt>

#include <libpq-fe.h>

namespace {

QString env(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

PGconn *connectTo(const KvServerInfo &s, const QString &db, QString *error)
{
    // These arrays must live until the connect call returns, since vals holds only pointers into
    // them.
    QByteArray host = s.host.toUtf8(), port = s.port.toUtf8(), user = s.user.toUtf8(),
               pw = s.password.toUtf8(), dbn = db.toUtf8();
    const char *keys[] = {"host", "port", "user", "password", "dbname", "connect_timeout", nullptr};
    const char *vals[] = {host.constData(), port.constData(), user.constData(), pw.constData(),
                          dbn.constData(), "10", nullptr};
    // The last argument 0 keeps dbname a plain name, not parsed as a connection string.
    PGconn *c = PQconnectdbParams(keys, vals, 0);
    if (PQstatus(c) != CONNECTION_OK) {
        *error = QString::fromUtf8(PQerrorMessage(c)).trimmed();
        // A failed connection still has to be freed, and only after its message has been copied.
        PQfinish(c);
        return nullptr;
    }
    PQsetNoticeProcessor(c, [](void *, const char *) {}, nullptr);
    return c;
}

// Returns the server's message, empty on success. Several statements in one text run as one
// transaction unless the text controls transactions itself, and only the last result is looked at.
// *first stays untouched on an error, no rows or NULL.
QString run(PGconn *c, const QString &sql, QString *first = nullptr)
{
    PGresult *r = PQexec(c, sql.toUtf8().constData());
    QString err;
    ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
        err = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
    else if (first && st == PGRES_TUPLES_OK && PQntuples(r) > 0 && !PQgetisnull(r, 0, 0))
        *first = QString::fromUtf8(PQgetvalue(r, 0, 0));
    PQclear(r);
    return err;
}

// Removed when the test program exits, with whatever the program wrote there.
std::unique_ptr<QTemporaryDir> settingsDir;

} // namespace

KvServerInfo KvTestServer()
{
    KvServerInfo s;
    s.host = env("KV_TEST_HOST");
    s.port = env("KV_TEST_PORT");
    s.user = env("KV_TEST_USER");
    s.password = env("KV_TEST_PASSWORD");
    s.pgBin = env("KV_TEST_PGBIN");
    return s;
}

KvTestDatabase::KvTestDatabase(const QString &prefix, const QString &Template)
{
    FServer = KvTestServer();
    if (!FServer.valid()) {
        FError = QStringLiteral("no test server: run the tests through scripts/test.sh "
                                "(KV_TEST_HOST/KV_TEST_PORT/KV_TEST_USER are not set)");
        return;
    }
    // Shared by all objects of the process, while the process id separates programs running at
    // once: prefix "Tbs" in process 4711 gives tbs_4711_0, then tbs_4711_1.
    static QAtomicInt counter;
    FName = QStringLiteral("%1_%2_%3").arg(prefix.toLower()).arg(QCoreApplication::applicationPid())
                .arg(counter.fetchAndAddRelaxed(1));
    PGconn *c = connectTo(FServer, QStringLiteral("postgres"), &FError);
    if (!c)
        return;
    // The copy file by file: on the test server (fsync off) it takes a fraction of the time the
    // copy through the write-ahead log takes (the default from version 15 on).
    const QString strategy = PQserverVersion(c) >= 150000 ? QStringLiteral(" STRATEGY file_copy") : QString();
    if (Template.isEmpty()) {
        FError = run(c, QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE template0 ENCODING 'UTF8'%2").arg(FName, strategy));
    } else {
        // A quote inside a quoted identifier is doubled: a"b is sent as "a""b".
        QString inner = Template;
        inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        FError = run(c, QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE \"%2\"%3").arg(FName, inner, strategy));
    }
    PQfinish(c);
    FOk = FError.isEmpty();
}

KvTestDatabase::~KvTestDatabase()
{
    if (FSession)
        PQfinish(FSession);
    // Without a database made by this object there is nothing to drop.
    if (!FOk)
        return;
    QString err;
    if (PGconn *c = connectTo(FServer, QStringLiteral("postgres"), &err)) {
        // FORCE ends sessions still connected, which would otherwise make the drop fail.
        run(c, QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(FName));
        PQfinish(c);
    }
}

void KvTestDatabase::keepSession()
{
    FKeep = true;
}

PGconn *KvTestDatabase::openSession(QString *Error) const
{
    if (!FKeep)
        return connectTo(FServer, FName, Error);
    // Opened on first use; after a failed attempt FSession stays null, so the next call tries
    // again.
    if (!FSession)
        FSession = connectTo(FServer, FName, Error);
    return FSession;
}

void KvTestDatabase::doneWith(PGconn *Session) const
{
    // Without a kept session FSession is null, so the connection is closed here.
    if (Session != FSession) {
        PQfinish(Session);
        return;
    }
    // The kept session made as a new one for the next call; one that broke is opened anew.
    if (PQstatus(Session) == CONNECTION_OK && PQtransactionStatus(Session) != PQTRANS_IDLE)
        run(Session, QStringLiteral("ROLLBACK"));
    // DISCARD ALL is refused inside a transaction block, hence the rollback before it. It clears
    // settings, temporary tables and prepared statements, so no call sees leftovers of the one
    // before.
    if (PQstatus(Session) != CONNECTION_OK || !run(Session, QStringLiteral("DISCARD ALL")).isEmpty()) {
        PQfinish(Session);
        FSession = nullptr;
    }
}

QString KvTestDatabase::exec(const QString &sql) const
{
    QString err;
    PGconn *c = openSession(&err);
    if (!c)
        return err;
    err = run(c, sql);
    doneWith(c);
    return err;
}

QString KvTestDatabase::scalar(const QString &sql) const
{
    QString err, value;
    PGconn *c = openSession(&err);
    if (!c)
        return QString();
    err = run(c, sql, &value);
    doneWith(c);
    // An error, NULL and no rows all give an empty string.
    return err.isEmpty() ? value : QString();
}

QString KvTestDatabase::conninfo() const
{
    return QStringLiteral("host=%1 port=%2 user=%3 password=%4 dbname=%5")
        .arg(FServer.host, FServer.port, FServer.user, FServer.password, FName);
}

void KvIsolateSettings()
{
    // Only the first call has an effect. It must come before the program creates its QSettings
    // objects, as setPath does not change existing ones.
    if (!settingsDir) {
        settingsDir = std::make_unique<QTemporaryDir>();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir->path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir->path());
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("Marlowen"));
        QCoreApplication::setApplicationName(QStringLiteral("KVP2R"));
    }
}

QString KvTestSettingsDir()
{
    return settingsDir ? settingsDir->path() : QString();
}

bool KvTestDatabase::withTableLocked(const QString &Table, const std::function<void()> &Work) const
{
    PGconn *other = PQconnectdb(conninfo().toUtf8().constData());
    struct Finish {
        PGconn *c;
        ~Finish() { PQfinish(c); }
    } finish{other};
    if (PQstatus(other) != CONNECTION_OK)
        return false;
    PQclear(PQexec(other, "BEGIN"));
    // The lock conflicts even with a plain SELECT and lasts until the transaction ends. Table goes
    // in as written, so the caller quotes it where needed.
    PGresult *lock = PQexec(other, ("LOCK TABLE " + Table + " IN ACCESS EXCLUSIVE MODE").toUtf8().constData());
    const bool locked = PQresultStatus(lock) == PGRES_COMMAND_OK;
    PQclear(lock);
    if (locked) {
        // Ends the transaction when the block is left, also by an exception from Work, and before
        // finish closes the connection.
        struct Release {
            PGconn *c;
            ~Release() { PQclear(PQexec(c, "ROLLBACK")); }
        } release{other};
        Work();
    }
    return locked;
}

QString KvTestSourceFile(const QString &RelativePath)
{
    const QString dir = qEnvironmentVariable("KV_TEST_SOURCE_DIR");
    if (dir.isEmpty())
        return QString();
    return QDir::cleanPath(QDir(dir).filePath(RelativePath));
}

QString KvFixtureText(const QString &File)
{
    QFile f(KvTestSourceFile(QStringLiteral("fixtures/") + File));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString KvFixtureSection(const QString &File, const QString &Name)
{
    const QString all = KvFixtureText(File);
    // The newline belongs to the mark, so that asking for "a" does not find the section "ab".
    const QString mark = QStringLiteral("-- @") + Name + QLatin1Char('\n');
    const int at = all.indexOf(mark);
    if (at < 0)
        return QString();
    const int end = all.indexOf(QStringLiteral("-- @"), at + mark.size());
    // In "-- @a\nX;\n-- @b\n" the mark has 6 characters and the next one starts at 9, so the 3
    // characters "X;\n" are returned. The last section runs to the end of the text.
    return all.mid(at + mark.size(), end < 0 ? -1 : end - at - mark.size());
}

QString KvLoadFixture(const KvTestDatabase &Db, const QString &File)
{
    const QString text = KvFixtureText(File);
    // A missing file and an empty one are both reported as unreadable.
    if (text.isEmpty())
        return QStringLiteral("cannot read the fixture ") + File;
    return Db.exec(text);
}
