// What the tablespace tests share: quoting for the statements they send themselves, and the
// user's own row that a tablespace command must leave as it was (uncommitted in the explicit
// commit mode, its transaction still open).
#pragma once

#include "fobject.h"
#include "kvdb.h"
#include "kvsub_options.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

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
