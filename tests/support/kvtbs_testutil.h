// What the tablespace tests share: quoting for the statements they send themselves, and the
// user's own row that a tablespace command must leave as it was (uncommitted in the explicit
// commit mode, its transaction still open).
#pragma once

#include "fobject.h"
#include "kvdb.h"
#include "kvdump_testutil.h"
#include "kvsub_options.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

inline QString KvTbsIdent(const QString &Name)
{
    QString inner = Name;
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

inline QString KvTbsLiteral(const QString &Text)
{
    QString inner = Text;
    inner.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

// The tablespaces a test makes belong to the whole server and outlive its database: names of this
// run only (Prefix, the key and a tag of the process), folders under one temporary folder, every
// one dropped again at the end together with the test's roles.
class KvTestTablespaces {
public:
    explicit KvTestTablespaces(const QString &Prefix)
        : FPrefix(Prefix), FDirs(QDir::tempPath() + QLatin1Char('/') + Prefix + QStringLiteral("-XXXXXX")),
          FTag(QStringLiteral("%1_%2").arg(QCoreApplication::applicationPid()).arg(QDateTime::currentMSecsSinceEpoch() % 100000))
    {
    }
    bool ok() const { return FDirs.isValid(); }
    // Tells this run's names apart from another run's on the same server.
    const QString &Tag() const { return FTag; }
    // The tablespace name of Key in this run; remembered for DropAll.
    QString Name(const QString &Key)
    {
        const QString name = QStringLiteral("%1_%2_%3").arg(FPrefix, Key, FTag);
        if (!FMade.contains(name))
            FMade << name;
        return name;
    }
    // A fresh folder the server may use; empty when it cannot be made.
    QString Folder()
    {
        const QString path = FDirs.path() + QStringLiteral("/d%1").arg(++FCount);
        return KvMakeTablespaceFolder(path) ? path : QString();
    }
    // Makes the tablespace Name at Location (a fresh folder when empty) through Db's session,
    // outside any transaction, after dropping one left over; then runs Extra, statements split
    // at ";" in which $T stands for the quoted name. False when any step fails.
    bool Make(const KvTestDatabase &Db, const QString &Name, QString Location = QString(), const QString &Extra = QString())
    {
        if (Location.isEmpty() && (Location = Folder()).isEmpty())
            return false;
        Db.exec(QStringLiteral("DROP TABLESPACE IF EXISTS %1").arg(KvTbsIdent(Name)));
        if (!Db.exec(QStringLiteral("CREATE TABLESPACE %1 LOCATION %2").arg(KvTbsIdent(Name), KvTbsLiteral(Location))).isEmpty())
            return false;
        for (const QString &s : Extra.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (!Db.exec(QString(s).replace(QStringLiteral("$T"), KvTbsIdent(Name))).isEmpty())
                return false;
        return true;
    }
    // Drops every tablespace named in this run and Roles through a session of its own (call it
    // once the test's database, with the tables it kept in them, is gone).
    void DropAll(const QStringList &Roles)
    {
        KvTestDatabase admin(FPrefix + QStringLiteral("drop"));
        if (!admin.ok())
            return;
        for (const QString &t : std::as_const(FMade))
            admin.exec(QStringLiteral("DROP TABLESPACE IF EXISTS %1").arg(KvTbsIdent(t)));
        for (const QString &r : Roles)
            admin.exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(KvTbsIdent(r)));
    }

private:
    QString FPrefix;
    QTemporaryDir FDirs;
    QString FTag;
    int FCount = 0;
    QStringList FMade;
};

// The table kv_mark (a int) of the test database holds the user's row.
struct KvTbsUserRow {
    // Reconnects Host's connection window in the commit mode, then inserts the user's row (left
    // uncommitted in the explicit mode). Null when the connection is not in the mode asked for.
    static TfrmObject *Connect(KvWindowHost &Host, const KvTestDatabase &Db, bool UpdateToCommit)
    {
        Host.CloseAll();
        Option.UpdateToCommit = UpdateToCommit;
        Host.Form = Host.Connect(Db, QStringLiteral("public"));
        if (!Host.Form || Host.Form->dbsMain->InTransaction() == UpdateToCommit)
            return nullptr;
        Host.Form->ExecuteSQL(QStringLiteral("INSERT INTO kv_mark VALUES (1)"));
        return Host.Form;
    }
    // The user's row is seen by the user, and by another session only once committed; in the
    // explicit mode the transaction is still open. Rolls it back and empties the table.
    static void Check(KvWindowHost &Host, const KvTestDatabase &Db, bool UpdateToCommit)
    {
        TfrmObject *form = Host.Form;
        QVERIFY(form);
        QCOMPARE(form->dbsMain->InTransaction(), !UpdateToCommit);
        TkvQuery *q = form->OpenSQL(QStringLiteral("SELECT count(*) FROM kv_mark"));
        QCOMPARE(q->Value(0).toInt(), 1);
        q->Close();
        QCOMPARE(Db.scalar(QStringLiteral("SELECT count(*) FROM kv_mark")), UpdateToCommit ? QStringLiteral("1") : QStringLiteral("0"));
        if (!UpdateToCommit)
            form->dbsMain->Rollback();
        QCOMPARE(Db.exec(QStringLiteral("DELETE FROM kv_mark")), QString());
    }
};
