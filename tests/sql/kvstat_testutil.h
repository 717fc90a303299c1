// What the tests of the statement capture window, the table access matrix and the performance
// window share: the fixture with the statistics extension, its statistics reset, and menu lookups.
#pragma once

#include "kvtest.h"

#include <QAction>
#include <QMenu>
#include <QTest>

// Loads the fixture into the test database; returns the error text, empty on success.
inline QString kvLoadStatFixture(const KvTestDatabase &Db)
{
    return KvLoadFixture(Db, QStringLiteral("sqlcatch_fixture.sql"));
}

// Resets this database's statistics alone (other test programs keep theirs); the error text.
inline QString kvResetStatistics(const KvTestDatabase &Db)
{
    return Db.exec(QStringLiteral("SELECT public.pg_stat_statements_reset(0, (SELECT oid FROM pg_database"
                                  " WHERE datname = current_database()), 0)"));
}

// How many times the extension has dropped its least used statements to make room for new ones
// (all databases of the server count: the suite's programs share one server); -1 when unread.
inline qlonglong kvStatEvictions(const KvTestDatabase &Db)
{
    bool ok = false;
    const qlonglong n = Db.scalar(QStringLiteral("SELECT dealloc FROM public.pg_stat_statements_info")).toLongLong(&ok);
    return ok ? n : -1;
}

// Said beside a failed test: a statement the test ran may have been dropped by the extension,
// not missed by the window, when the server ran out of room for statements meanwhile.
inline void kvExplainStatEvictions(const KvTestDatabase &Db, qlonglong Before)
{
    const qlonglong after = kvStatEvictions(Db);
    if (QTest::currentTestFailed() && after != Before)
        qWarning("pg_stat_statements dropped statements to make room while this test ran (%lld times before,"
                 " %lld after): the test server's pg_stat_statements.max is too small for the suite",
                 Before, after);
}

// The captions of a menu's items in order, "-" for a separator.
inline QStringList kvMenuCaptions(const QMenu *Menu)
{
    QStringList captions;
    for (const QAction *a : Menu->actions())
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return captions;
}

// The item of a menu with that caption; null when there is none.
inline QAction *kvMenuItem(const QMenu *Menu, const QString &Caption)
{
    for (QAction *a : Menu->actions())
        if (!a->isSeparator() && a->text() == Caption)
            return a;
    return nullptr;
}
